// The XML engine's parser: expat tokenizes, this file validates and builds the element tree.
#include "xml/xml_parser.h"

#include <expat.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "osapi/osapi_utility.h"
#include "xml/xml_grammar.hpp"
#include "xml/xml_log.hpp"
#include "xml/xml_object_impl.hpp"

// Turns XML text into a tree of elements: expat delivers tags and text, each start tag is checked
// against a compiled grammar, and registered tag classes create and fill the elements. Both parse
// calls go through runParse, which prepares the grammar and feeds a Session that lives for one
// parse. The Session keeps a stack with one Frame per open tag and a list of the elements it
// created. The first failure is recorded and stops expat; runParse then logs it and removes the
// created elements. Classes and variables are set up before a parse and stay in the parser's state
// between parses.
#define VOX_XML_PARSER_INITIALIZED_MARK 0x58505253u

// The C++ members behind the plain C parser record, which is cleared with memset and so can hold
// only a pointer to them.
struct VOXXMLParserState {
    // Keyed by a copy of the tag. The classes are not owned: deleting the state leaves them alone,
    // and unregistering hands the pointer back.
    std::map<std::string, VOXXMLExtensionClass *> classes;
    // Consulted by substitute before the environment; the entries last over several parses.
    std::map<std::string, std::string> variables;
    // Backs the version pointer in the public record, so that pointer has to be reset or set anew
    // whenever this string changes.
    std::string lastVersion;
    // The text the grammar below was compiled from; prepareGrammar replaces both together. Holding
    // shared pointers keeps them alive after sharedGrammar has dropped its entry.
    std::shared_ptr<const std::string> grammarText;
    std::shared_ptr<const voxxml::Grammar> grammar;
    // True while runParse works, so that a callback cannot start a second parse on the same
    // parser.
    bool parsing = false;
};

namespace voxxml {
namespace {

const char *const SOURCE_STRING = "XML string";

// Tests for the four characters XML counts as white space; a text of length 0 is blank.
bool isBlankText(const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string &text)
{
    const char *blanks = " \t\r\n";
    const std::size_t start = text.find_first_not_of(blanks);
    // With nothing but blanks there is no end position to compute with, so the empty result is
    // returned here.
    if (start == std::string::npos) {
        return std::string();
    }
    const std::size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

// Folds only the letters A to Z, so the result does not depend on the locale.
bool equalsIgnoreCase(const std::string &left, const char *right)
{
    const std::size_t length = std::strlen(right);
    if (left.size() != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        char a = left[i];
        char b = right[i];
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

// The characters a variable name may have inside "$(...)"; anything else before the closing
// parenthesis makes substitute keep the text as written.
bool isVariableNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// One element being read.
struct Frame {
    std::string tag;
    const ElementDecl *decl = nullptr;  // NULL: not constrained by the grammar
    // A tag without a class of its own takes over the object of the enclosing frame, so several
    // frames can share one object while only one of them opened it.
    VOXXMLObject *object = nullptr;     // innermost element object for this element's content
    bool ownObject = false;             // object is this element's own (created or reopened)
    bool reopened = false;
    bool standIn = false;               // top element standing for the parse's parent
    bool allowText = true;
    std::string text;
    // The part of text that trimming at the end keeps: up to its last character that is not blank.
    std::size_t keptLength = 0;
    // The object's engine words before this element opened it.
    void *savedOpenParse = nullptr;
    int32_t savedOpenDepth = 0;
    int32_t savedOpenFlags = 0;
    VOXBoolean savedContentNotProcessed = 0;

    // Keeps the engine words of `opened`, which this element opens or stands for.
    void saveOpenState(const VOXXMLObject *opened)
    {
        // The element may already be open in an outer parse. These values are put back by
        // closeObject, so that parse finds its own state again.
        savedOpenParse = opened->openParse;
        savedOpenDepth = opened->openDepth;
        savedOpenFlags = opened->openFlags;
        savedContentNotProcessed = opened->contentNotProcessed;
    }
};

// The state of one parse. runParse creates it on the stack, and expat's handlers reach it through
// the user data pointer set in create.
class Session {
public:
    Session(VOXXMLParser *parser, const Grammar *grammar, VOXXMLObject *parent, const char *source)
        : parser_(parser), grammar_(grammar), parent_(parent), source_(source)
    {
    }
    ~Session()
    {
        if (xml_ != nullptr) {
            XML_ParserFree(xml_);
        }
    }
    // Not copyable: expat holds a pointer to this object, and a copy would free the same tokenizer
    // twice.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool create();
    bool feed(const char *data, std::size_t length, bool last);
    bool finish();
    void fail(int kind, const std::string &text);
    int line() const { return xml_ != nullptr ? static_cast<int>(XML_GetCurrentLineNumber(xml_)) : 0; }
    int errorKind() const { return errorKind_; }
    // A parse under an existing parent returns that parent, not the element it created; only a
    // parse without one returns its own top element.
    VOXXMLObject *root() const { return parent_ != nullptr ? parent_ : root_; }
    void rollback();
    void logFailure() const;

private:
    static void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attr);
    static void XMLCALL onEnd(void *data, const XML_Char *name);
    static void XMLCALL onText(void *data, const XML_Char *text, int length);
    static void XMLCALL onInstruction(void *data, const XML_Char *target, const XML_Char *value);
    static void XMLCALL onEntityDecl(void *data, const XML_Char *name, int isParameter,
                                     const XML_Char *value, int valueLength, const XML_Char *base,
                                     const XML_Char *systemId, const XML_Char *publicId,
                                     const XML_Char *notation);
    static void XMLCALL onSkippedEntity(void *data, const XML_Char *name, int isParameter);

    void startElement(const char *name, const char **attr);
    void endElement(const char *name);
    bool substitute(const std::string &in, std::string &out, std::size_t limit);
    const std::string *anyCaseChild(const Frame &parentFrame, const char *tag) const;
    bool validate(const char *tag, Frame &frame, const Frame *parentFrame,
                  std::vector<std::string> &attributes);
    bool checkCallback(const char *what, const std::string &tag);
    void openObject(Frame &frame, VOXXMLObject *object, int32_t flags);
    void closeObject(Frame &frame);

    VOXXMLParser *parser_;
    // NULL when the caller passes no document type definition; validate then accepts everything.
    const Grammar *grammar_;
    VOXXMLObject *parent_;
    const char *source_;
    XML_Parser xml_ = nullptr;
    VOXXMLObject *root_ = nullptr;
    std::vector<Frame> stack_;
    // In order of creation, so an element stands before those created inside it; rollback relies
    // on this.
    std::vector<VOXXMLObject *> created_;
    // Counts over all calls of feed, so the limit holds for a document given in pieces.
    std::size_t bytes_ = 0;
    int errorKind_ = VOX_XML_PARSER_ERROR_NONE;
    // Taken at the moment of failure, since the tokenizer's position can change before the message
    // is logged.
    int errorLine_ = 0;
    std::string errorText_;
};

bool Session::create()
{
    // No encoding is forced, so expat takes it from the document.
    xml_ = XML_ParserCreate(nullptr);
    if (xml_ == nullptr) {
        fail(VOX_XML_PARSER_ERROR_LIMIT, "out of memory creating the tokenizer");
        return false;
    }
    // The handlers are static functions, and this pointer is how they find the session.
    XML_SetUserData(xml_, this);
    XML_SetElementHandler(xml_, &Session::onStart, &Session::onEnd);
    XML_SetCharacterDataHandler(xml_, &Session::onText);
    XML_SetProcessingInstructionHandler(xml_, &Session::onInstruction);
    XML_SetEntityDeclHandler(xml_, &Session::onEntityDecl);
    XML_SetSkippedEntityHandler(xml_, &Session::onSkippedEntity);
    // External entities and the external subset are never read.
    XML_SetParamEntityParsing(xml_, XML_PARAM_ENTITY_PARSING_NEVER);
#if defined(XML_DTD) && XML_MAJOR_VERSION >= 2 && \
        (XML_MINOR_VERSION > 4 || (XML_MINOR_VERSION == 4 && XML_MICRO_VERSION >= 0))
    // Entity expansion may not exceed ten times the input once the output passes 1024 * 1024 =
    // 1048576 bytes. feed reports that expat error as a limit, not as a syntax error.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(xml_, 10.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(xml_, 1024 * 1024);
#endif
    return true;
}

bool Session::feed(const char *data, std::size_t length, bool last)
{
    if (errorKind_ != VOX_XML_PARSER_ERROR_NONE) {
        return false;
    }
    // Counted before expat sees the piece, so one that passes the limit is not tokenized at all. A
    // document of exactly the maximum length is accepted.
    bytes_ += length;
    if (bytes_ > VOX_XML_PARSER_MAX_DOCUMENT_LENGTH) {
        fail(VOX_XML_PARSER_ERROR_LIMIT, "document longer than " +
                                         std::to_string(VOX_XML_PARSER_MAX_DOCUMENT_LENGTH) + " bytes");
        return false;
    }
    // Feed in slices that fit expat's int length.
    std::size_t offset = 0;
    // The body runs once even for length 0: the closing call of parseFromString has no data and
    // still must tell expat that the document ends.
    do {
        // The largest slice is 2^30 bytes. A length of 2^30 + 5 goes in as 2^30 and then 5 bytes,
        // and only the second slice can be marked final.
        const std::size_t slice = length - offset > (1u << 30) ? (1u << 30) : length - offset;
        const bool final = last && offset + slice == length;
        if (XML_Parse(xml_, data + offset, static_cast<int>(slice), final ? 1 : 0) == XML_STATUS_ERROR) {
            // A handler that calls fail also makes XML_Parse return an error. The recorded reason
            // is kept then, and expat's own code is used only when there is none.
            if (errorKind_ == VOX_XML_PARSER_ERROR_NONE) {
                errorLine_ = line();
                errorKind_ = XML_GetErrorCode(xml_) == XML_ERROR_AMPLIFICATION_LIMIT_BREACH
                                     ? VOX_XML_PARSER_ERROR_LIMIT : VOX_XML_PARSER_ERROR_SYNTAX;
                errorText_ = XML_ErrorString(XML_GetErrorCode(xml_));
            }
            return false;
        }
        offset += slice;
    } while (offset < length);
    return errorKind_ == VOX_XML_PARSER_ERROR_NONE;
}

bool Session::finish()
{
    // Elements still open after the last piece mean that the document was cut short.
    if (errorKind_ == VOX_XML_PARSER_ERROR_NONE && !stack_.empty()) {
        fail(VOX_XML_PARSER_ERROR_SYNTAX, "unexpected end of document");
    }
    return errorKind_ == VOX_XML_PARSER_ERROR_NONE;
}

void Session::fail(int kind, const std::string &text)
{
    // The first failure wins; later ones are mostly its consequences and would hide the cause.
    if (errorKind_ != VOX_XML_PARSER_ERROR_NONE) {
        return;
    }
    errorKind_ = kind;
    errorText_ = text;
    errorLine_ = line();
    if (xml_ != nullptr) {
        // The stop cannot be resumed. Expat may still deliver a few events after it, which is why
        // the handlers test errorKind_ first.
        XML_StopParser(xml_, XML_FALSE);
    }
}

void Session::logFailure() const
{
    if (errorKind_ == VOX_XML_PARSER_ERROR_NONE) {
        return;
    }
    // An input failure concerns the source and not a place in it, so the message carries no line
    // number.
    if (errorKind_ == VOX_XML_PARSER_ERROR_INPUT) {
        VOXLog_exceptionTemplate(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "%s: %s\n", source_, errorText_.c_str());
        return;
    }
    VOXLog_exceptionTemplate(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                             "%s, line %d: %s\n", source_, errorLine_, errorText_.c_str());
}

// Deletes every element created by this parse (children before their parents) and closes the
// elements still open.
void Session::rollback()
{
    while (!stack_.empty()) {
        // Closing writes to the open elements, so it has to happen before the loop below frees
        // them.
        closeObject(stack_.back());
        stack_.pop_back();
    }
    // Freeing a parent first would free its descendants with it and leave their entries here
    // pointing at freed records. freeDOM also unlinks each element, so elements that existed
    // before lose only what this parse added.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        VOXXMLParser_freeDOM(parser_, *it);
    }
    created_.clear();
    root_ = nullptr;
}

void Session::openObject(Frame &frame, VOXXMLObject *object, int32_t flags)
{
    frame.object = object;
    frame.ownObject = true;
    // Saved before the next three lines overwrite the same fields.
    frame.saveOpenState(object);
    object->openParse = this;
    // The frame is pushed after this call, so the value is the number of enclosing tags: 0 for the
    // top element.
    object->openDepth = static_cast<int32_t>(stack_.size());
    // 1 marks a reopened element, 0 a new one.
    object->openFlags = flags;
}

void Session::closeObject(Frame &frame)
{
    // A frame that merely shares the enclosing object must not restore it: the end of an inner tag
    // would otherwise close an element that is still being read.
    if (!frame.ownObject && !frame.standIn) {
        return;
    }
    VOXXMLObject *object = frame.object;
    object->openParse = frame.savedOpenParse;
    object->openDepth = frame.savedOpenDepth;
    object->openFlags = frame.savedOpenFlags;
    object->contentNotProcessed = frame.savedContentNotProcessed;
    // With both flags cleared, a second call on the same frame does nothing.
    frame.ownObject = false;
    frame.standIn = false;
}

// The start and end callbacks return nothing, so their error flag is turned into a failure of the
// parse here, after each of those calls.
bool Session::checkCallback(const char *what, const std::string &tag)
{
    if (parser_->context.error != 0) {
        fail(VOX_XML_PARSER_ERROR_CALLBACK, std::string(what) + " <" + tag + "> failed");
        return false;
    }
    return true;
}

// Copies the input and replaces each "$(name)". With X set to 1, "a$(X)b" has its reference at 1,
// its name at 3 and its parenthesis at 4, and gives "a1b". A value is appended without being
// scanned again, so a reference inside it stays as text.
bool Session::substitute(const std::string &in, std::string &out, std::size_t limit)
{
    out.clear();
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::size_t start = in.find("$(", pos);
        if (start == std::string::npos) {
            out.append(in, pos, std::string::npos);
            break;
        }
        out.append(in, pos, start - pos);
        std::size_t end = start + 2;
        while (end < in.size() && isVariableNameChar(in[end])) {
            ++end;
        }
        // Covers "$()", a name with other characters such as "$(a b)", and a missing parenthesis.
        // Only "$(" is copied and the scan goes on right behind it, so a later reference is still
        // found.
        if (end == start + 2 || end >= in.size() || in[end] != ')') {
            // Not a reference: kept as written.
            out.append("$(");
            pos = start + 2;
            continue;
        }
        const std::string name = in.substr(start + 2, end - start - 2);
        // The parser's own variables come first, so they override the environment; a name found in
        // neither fails the parse.
        const auto found = parser_->state->variables.find(name);
        if (found != parser_->state->variables.end()) {
            out += found->second;
        } else {
            // A value too long for the buffer is refused by the reader (and reported there).
            std::vector<char> buffer(VOX_XML_PARSER_MAX_ATTRIBUTE_LENGTH + 1, '\0');
            if (VOXOsapi_envVarOrFileGet(buffer.data(), buffer.size(), name.c_str(), nullptr, ',', ',') ==
                nullptr) {
                fail(VOX_XML_PARSER_ERROR_VARIABLE, "configuration variable '" + name + "' is not defined");
                return false;
            }
            out += buffer.data();
        }
        // Tested after each replacement, so a text that repeats a long value stops growing soon
        // after it passes the limit.
        if (out.size() > limit) {
            fail(VOX_XML_PARSER_ERROR_LIMIT, "text longer than " + std::to_string(limit) +
                                             " bytes after replacing variables");
            return false;
        }
        pos = end + 1;
    }
    // Covers the text behind the last reference, and input that has no reference at all.
    if (out.size() > limit) {
        fail(VOX_XML_PARSER_ERROR_LIMIT, "text longer than " + std::to_string(limit) + " bytes");
        return false;
    }
    return true;
}

// The parent's child name that tag spells in other letter case, where the parent sits below the
// element of a class whose handlers compare tags without regard to case; NULL otherwise.
const std::string *Session::anyCaseChild(const Frame &parentFrame, const char *tag) const
{
    const VOXXMLObject *owner = parentFrame.object;
    // Leaves out the frame of the class's own element, whose direct children must match exactly.
    // Only frames below it, which share its object without owning it, get the looser match.
    if (owner == nullptr || parentFrame.ownObject || parentFrame.standIn || owner->extensionClass == nullptr ||
        !owner->extensionClass->childTagsAnyCase || parentFrame.decl == nullptr) {
        return nullptr;
    }
    for (const std::string &child : parentFrame.decl->children) {
        if (child.size() != std::strlen(tag)) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < child.size() && same; ++i) {
            // The casts are needed because tolower is undefined for negative values, which a plain
            // char can hold for bytes above 127.
            same = std::tolower(static_cast<unsigned char>(child[i])) == std::tolower(static_cast<unsigned char>(tag[i]));
        }
        if (same) {
            // Points at the spelling inside the grammar, which validate then uses to find the
            // declaration.
            return &child;
        }
    }
    return nullptr;
}

// Checks the element against the grammar; fills attributes (name, value, ...) with defaults.
bool Session::validate(const char *tag, Frame &frame, const Frame *parentFrame,
                       std::vector<std::string> &attributes)
{
    if (grammar_ == nullptr || grammar_->empty()) {
        return true;
    }
    const ElementDecl *parentDecl = parentFrame != nullptr ? parentFrame->decl : nullptr;
    const std::string *declared = nullptr;
    if (parentDecl != nullptr) {
        if (parentDecl->kind == ContentKind::Empty) {
            fail(VOX_XML_PARSER_ERROR_GRAMMAR, "element <" + parentFrame->tag +
                                               "> must be empty, found <" + tag + ">");
            return false;
        }
        // Only membership is checked. The order and the number of children in the content model
        // are not enforced here.
        if (parentDecl->kind != ContentKind::Any && parentDecl->children.count(tag) == 0) {
            declared = anyCaseChild(*parentFrame, tag);
            if (declared == nullptr) {
                fail(VOX_XML_PARSER_ERROR_GRAMMAR, "element <" + std::string(tag) +
                                                   "> is not allowed in <" + parentFrame->tag + ">");
                return false;
            }
        }
    }
    // The declaration is found under the grammar's spelling, while the callbacks and messages keep
    // the tag as the document wrote it.
    frame.decl = grammar_->find(declared != nullptr ? *declared : std::string(tag));
    if (frame.decl == nullptr) {
        // Names that a parent's content model mentions without a declaration hold anything.
        if (parentDecl == nullptr) {
            // Only the top element has to be declared. Below it, an undeclared element is accepted
            // when its parent lists it, takes any content or is undeclared itself.
            if (parentFrame == nullptr) {
                fail(VOX_XML_PARSER_ERROR_GRAMMAR, "element <" + std::string(tag) + "> is not declared");
                return false;
            }
        }
        frame.allowText = true;
        return true;
    }
    // For the other kinds of content onText accepts nothing but blanks between the children.
    frame.allowText = frame.decl->kind == ContentKind::Mixed || frame.decl->kind == ContentKind::Any;
    for (std::size_t i = 0; i < attributes.size(); i += 2) {
        const std::string &name = attributes[i];
        // Namespace declarations need no entry in the grammar; they pass unchecked and stay in the
        // list handed to the callbacks.
        if (name == "xmlns" || name.compare(0, 6, "xmlns:") == 0) {
            continue;
        }
        const AttributeDecl *attribute = frame.decl->findAttribute(name);
        if (attribute == nullptr) {
            fail(VOX_XML_PARSER_ERROR_GRAMMAR, "attribute '" + name + "' is not declared for element <" +
                                               tag + ">");
            return false;
        }
        if (attribute->type != AttributeType::Text) {
            // Written back into the list, so both the checks below and the callbacks see the value
            // without its outer blanks. Plain text attributes keep theirs.
            attributes[i + 1] = trimmed(attributes[i + 1]);
        }
        const std::string &value = attributes[i + 1];
        if (attribute->type == AttributeType::Enumeration) {
            bool known = false;
            for (const auto &allowed : attribute->values) {
                known = known || allowed == value;
            }
            if (!known) {
                fail(VOX_XML_PARSER_ERROR_GRAMMAR, "value '" + value + "' of attribute '" + name +
                                                   "' of element <" + tag + "> is not allowed");
                return false;
            }
        } else if (attribute->type == AttributeType::NameToken && !isNameToken(value)) {
            fail(VOX_XML_PARSER_ERROR_GRAMMAR, "value '" + value + "' of attribute '" + name +
                                               "' of element <" + tag + "> is not a name token");
            return false;
        }
        // Compares the value after variables were replaced and, for types other than text, after
        // trimming.
        if (attribute->presence == AttributePresence::Fixed && value != attribute->defaultValue) {
            fail(VOX_XML_PARSER_ERROR_GRAMMAR, "attribute '" + name + "' of element <" + tag +
                                               "> must be '" + attribute->defaultValue + "'");
            return false;
        }
    }
    // A second pass for attributes the document left out. The loop runs over the declaration, so
    // the list can grow while it goes on.
    for (const auto &attribute : frame.decl->attributes) {
        bool present = false;
        for (std::size_t i = 0; i < attributes.size() && !present; i += 2) {
            present = attributes[i] == attribute.name;
        }
        if (present) {
            continue;
        }
        if (attribute.presence == AttributePresence::Required) {
            fail(VOX_XML_PARSER_ERROR_GRAMMAR, "attribute '" + attribute.name +
                                               "' is required in element <" + tag + ">");
            return false;
        }
        if (attribute.presence == AttributePresence::Default ||
            attribute.presence == AttributePresence::Fixed) {
            // Added as the grammar spells it: startElement replaced variables before this call, so
            // a reference in a default value is not resolved.
            attributes.push_back(attribute.name);
            attributes.push_back(attribute.defaultValue);
        }
    }
    return true;
}

// Handles one start tag: replaces variables, checks the grammar, then picks one of four ways: pass
// the tag to the enclosing element's handler, let the top element stand for the given parent,
// reopen an earlier element, or create a new one. Each way that succeeds pushes one frame, which
// endElement takes off again.
void Session::startElement(const char *tag, const char **attr)
{
    if (errorKind_ != VOX_XML_PARSER_ERROR_NONE) {
        return;
    }
    // Tested before the push, so the stack can reach the maximum depth but not pass it.
    if (stack_.size() >= VOX_XML_PARSER_MAX_DEPTH) {
        fail(VOX_XML_PARSER_ERROR_LIMIT, "elements nested deeper than " +
                                         std::to_string(VOX_XML_PARSER_MAX_DEPTH));
        return;
    }
    std::vector<std::string> attributes;
    // Variables are replaced in values only; attribute names are taken as written.
    for (std::size_t i = 0; attr[i] != nullptr && attr[i + 1] != nullptr; i += 2) {
        std::string value;
        if (!substitute(attr[i + 1], value, VOX_XML_PARSER_MAX_ATTRIBUTE_LENGTH)) {
            return;
        }
        attributes.emplace_back(attr[i]);
        attributes.push_back(std::move(value));
    }
    // Points into stack_ and becomes invalid when a frame is pushed, so nothing may use it after a
    // push.
    const Frame *parentFrame = stack_.empty() ? nullptr : &stack_.back();
    Frame frame;
    frame.tag = tag;
    if (parentFrame == nullptr) {
        // The version the document declares, kept for the caller's version check.
        const ElementDecl *decl = grammar_ != nullptr ? grammar_->find(tag) : nullptr;
        const AttributeDecl *versionDecl = decl != nullptr ? decl->findAttribute("version") : nullptr;
        const char *version = nullptr;
        for (std::size_t i = 0; i < attributes.size(); i += 2) {
            if (attributes[i] == "version") {
                version = attributes[i + 1].c_str();
            }
        }
        // Only a default or fixed declaration has a value to fall back on; a required or optional
        // version that is missing leaves none.
        if (version == nullptr && versionDecl != nullptr &&
            versionDecl->presence != AttributePresence::Implied &&
            versionDecl->presence != AttributePresence::Required) {
            version = versionDecl->defaultValue.c_str();
        }
        if (version != nullptr) {
            // Recorded before validate runs, so the caller can still read the version of a
            // document that the grammar refuses.
            parser_->state->lastVersion = version;
            parser_->lastVersion.version = parser_->state->lastVersion.c_str();
        }
    }
    if (!validate(tag, frame, parentFrame, attributes)) {
        return;
    }
    // Built only after validate, because adding defaults can move the strings. The pointers are
    // valid until this method returns, so a callback has to copy what it wants to keep.
    std::vector<const char *> list;
    list.reserve(attributes.size() + 2);
    for (const auto &item : attributes) {
        list.push_back(item.c_str());
    }
    // Two NULLs end the list as a full pair, so reading a name together with its value stays
    // within the array at the end as well.
    list.push_back(nullptr);
    list.push_back(nullptr);

    VOXXMLObject *innermost = parentFrame != nullptr ? parentFrame->object : parent_;
    VOXXMLExtensionClass *cls = VOXXMLParser_findExtensionClass(parser_, tag);
    // A document's top element needs a registered class that allows this, even when it is going to
    // stand for an existing parent.
    if (parentFrame == nullptr && (cls == nullptr || !cls->topLevel)) {
        fail(VOX_XML_PARSER_ERROR_GRAMMAR, "element <" + std::string(tag) +
                                           "> cannot be the top element of a document");
        return;
    }
    // A tag without a class is content of the innermost element: that element's class gets the
    // start tag, and the new frame shares its object.
    if (cls == nullptr) {
        frame.object = innermost;
        stack_.push_back(std::move(frame));
        if (innermost != nullptr && innermost->extensionClass != nullptr) {
            innermost->extensionClass->onStartTag(innermost, tag, list.data(), &parser_->context);
            checkCallback("start tag", tag);
        }
        return;
    }
    // The document's top element is the given parent itself, so none is created and no callback
    // runs for it. Its children are added to the parent; in include mode the tags may even differ.
    if (parentFrame == nullptr && parent_ != nullptr &&
        (parser_->includeMode || std::strcmp(parent_->tagName, tag) == 0)) {
        frame.object = parent_;
        frame.standIn = true;
        frame.saveOpenState(parent_);
        stack_.push_back(std::move(frame));
        return;
    }
    if (cls->reopenable && innermost != nullptr) {
        const char *name = VOXXMLHelper_getAttribute(list.data(), "name");
        // The name index answers most start tags: no element of that name, or the first one being
        // a child with this tag. Only a name shared with another element needs the scan.
        VOXXMLObject *start = innermost->firstChild;
        if (name != nullptr && name[0] != '\0') {
            VOXXMLObject *first = VOXXMLObject_lookUpChild(innermost, name);
            if (first == nullptr) {
                // No visible element has this name, so the scan is skipped and a new element is
                // created.
                start = nullptr;
            } else if (first->parent == innermost && std::strcmp(first->tagName, tag) == 0) {
                // Example: the children are an "a" and then a "b", both named "X". For a tag "b"
                // the index returns the "a", so start stays at the first child and the scan finds
                // the "b".
                start = first;
            }
        }
        for (VOXXMLObject *child = start; name != nullptr && child != nullptr;
             child = child->nextSibling) {
            if (child->name != nullptr && std::strcmp(child->name, name) == 0 &&
                std::strcmp(child->tagName, tag) == 0) {
                openObject(frame, child, 1);
                frame.reopened = true;
                // Set after openObject, which has just saved the earlier value for closeObject to
                // restore.
                child->contentNotProcessed = 1;
                stack_.push_back(std::move(frame));
                return;
            }
        }
    }
    VOXXMLObject *object = cls->newObject(cls, innermost, list.data(), &parser_->context);
    if (object == nullptr || parser_->context.error != 0) {
        if (object != nullptr) {
            // The object is not in created_ yet, so rollback would miss it and it has to be freed
            // here.
            VOXXMLParser_freeDOM(parser_, object);
        }
        fail(VOX_XML_PARSER_ERROR_CALLBACK, "element <" + std::string(tag) + "> could not be created");
        return;
    }
    if (innermost != nullptr) {
        // The newObject callback may leave the parent unset, and it is filled in here. An object
        // that names another parent, or is linked already, is refused.
        if (object->parent == nullptr) {
            object->parent = innermost;
        }
        if (object->parent != innermost || !VOXXMLObject_addChild(innermost, object)) {
            VOXXMLParser_freeDOM(parser_, object);
            fail(VOX_XML_PARSER_ERROR_CALLBACK, "element <" + std::string(tag) + "> could not be linked");
            return;
        }
    } else {
        // Without an enclosing element or a given parent, this is the top of a new tree and the
        // result of the parse.
        root_ = object;
    }
    // Listed only once it is linked; from here on rollback is responsible for it.
    created_.push_back(object);
    object->saveExcluded = parser_->includeMode ? 1 : 0;
    object->contentNotProcessed = 0;
    openObject(frame, object, 0);
    stack_.push_back(std::move(frame));
}

// Replaces variables in the collected text and hands it to the end tag callback, then closes the
// frame. The tag is not compared with the frame, since expat itself reports tags that do not
// match.
void Session::endElement(const char *tag)
{
    if (errorKind_ != VOX_XML_PARSER_ERROR_NONE || stack_.empty()) {
        return;
    }
    Frame &frame = stack_.back();
    std::string text;
    // Trimmed before the replacement, so blanks that come from a variable's value are kept. The
    // limit applies again to the longer text.
    if (!substitute(trimmed(frame.text), text, VOX_XML_PARSER_MAX_TEXT_LENGTH)) {
        return;
    }
    VOXXMLObject *object = frame.object;
    if (!frame.standIn && object != nullptr && object->extensionClass != nullptr) {
        object->extensionClass->onEndTag(object, tag, text.c_str(), &parser_->context);
        // On failure the frame stays on the stack, and rollback closes it.
        if (!checkCallback("end tag", tag)) {
            return;
        }
    }
    // frame refers to the top of the stack, so it has to be closed before the pop.
    closeObject(frame);
    stack_.pop_back();
}

// Like onEnd, only recovers the session from the user data and passes the call on.
void XMLCALL Session::onStart(void *data, const XML_Char *name, const XML_Char **attr)
{
    static_cast<Session *>(data)->startElement(name, attr);
}

void XMLCALL Session::onEnd(void *data, const XML_Char *name)
{
    static_cast<Session *>(data)->endElement(name);
}

// Expat may deliver one run of text in several calls, so the pieces are collected in the frame
// until the end tag.
void XMLCALL Session::onText(void *data, const XML_Char *text, int length)
{
    auto *self = static_cast<Session *>(data);
    if (self->errorKind_ != VOX_XML_PARSER_ERROR_NONE || self->stack_.empty() || length <= 0) {
        return;
    }
    Frame &frame = self->stack_.back();
    std::string_view chunk(text, static_cast<std::size_t>(length));
    if (!frame.allowText) {
        // Only blanks may stand between the children of such an element; none of it is kept.
        if (!isBlankText(text, chunk.size())) {
            self->fail(VOX_XML_PARSER_ERROR_GRAMMAR, "text is not allowed in element <" + frame.tag + ">");
        }
        return;
    }
    // The text is trimmed at the end tag, so only what lies between its first and last character
    // that is not blank counts against the limit: leading blanks are dropped here, trailing ones
    // count once text follows them.
    const char *const blanks = " \t\r\n";
    if (frame.text.empty()) {
        const std::size_t first = chunk.find_first_not_of(blanks);
        if (first == std::string_view::npos) {
            return;
        }
        chunk.remove_prefix(first);
    }
    const std::size_t last = chunk.find_last_not_of(blanks);
    if (last != std::string_view::npos) {
        // Example: the frame holds "ab" and the chunk is " c" followed by two blanks. The last
        // character that counts is at index 1, so the kept length is 2 + 1 + 1 = 4, the length of
        // "ab c".
        frame.keptLength = frame.text.size() + last + 1;
        if (frame.keptLength > VOX_XML_PARSER_MAX_TEXT_LENGTH) {
            self->fail(VOX_XML_PARSER_ERROR_LIMIT, "text of element <" + frame.tag + "> longer than " +
                                                   std::to_string(VOX_XML_PARSER_MAX_TEXT_LENGTH) + " bytes");
            return;
        }
    }
    frame.text.append(chunk);
}

// Sets the document's byte base format from where the instruction stands; a later one replaces it,
// and runParse resets it for each parse.
void XMLCALL Session::onInstruction(void *data, const XML_Char *target, const XML_Char *value)
{
    auto *self = static_cast<Session *>(data);
    if (std::strcmp(target, "vox-baseformat") != 0) {
        return;  // vox-qos_snippet and any other instruction are accepted and ignored
    }
    const std::string format = trimmed(value != nullptr ? value : "");
    if (equalsIgnoreCase(format, "HEX")) {
        self->parser_->context.byteBaseFormat = VOX_XML_BASE_FORMAT_HEX;
    } else if (equalsIgnoreCase(format, "DEC")) {
        self->parser_->context.byteBaseFormat = VOX_XML_BASE_FORMAT_DEC;
    } else {
        self->fail(VOX_XML_PARSER_ERROR_GRAMMAR, "vox-baseformat must be HEX or DEC, not '" + format + "'");
    }
}

// Fails the parse at the declaration itself, before any reference can be expanded. Predefined
// entities such as &amp; need no declaration and still work.
void XMLCALL Session::onEntityDecl(void *data, const XML_Char *name, int, const XML_Char *, int,
                                   const XML_Char *, const XML_Char *, const XML_Char *,
                                   const XML_Char *)
{
    static_cast<Session *>(data)->fail(VOX_XML_PARSER_ERROR_LIMIT, "entity declarations are not allowed ('" +
                                                                   std::string(name) + "')");
}

// When a document refers to an external subset, expat passes an undeclared entity here instead of
// raising an error. Without this the reference would drop out of the text unnoticed.
void XMLCALL Session::onSkippedEntity(void *data, const XML_Char *name, int)
{
    static_cast<Session *>(data)->fail(VOX_XML_PARSER_ERROR_SYNTAX, "reference to undeclared entity '" +
                                                                    std::string(name) + "'");
}

// The text of a document type definition given in pieces, compared without joining the pieces
// (a parse only joins them to compile a definition it has not seen).
struct DtdPieces {
    // Borrowed from the caller of the parse. prepareGrammar refuses NULL pieces and fills in
    // length as the sum of their lengths, on which sameText depends.
    const char **pieces;
    int count;
    std::size_t length;

    bool sameText(const std::string &text) const
    {
        // Equal total lengths keep each comparison below inside text. How the text is split does
        // not matter: "ab" and "c" match "abc", with 2 bytes compared at offset 0 and 1 at offset
        // 2.
        if (text.size() != length) {
            return false;
        }
        std::size_t offset = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t size = std::strlen(pieces[i]);
            if (std::memcmp(text.data() + offset, pieces[i], size) != 0) {
                return false;
            }
            offset += size;
        }
        return true;
    }
    std::string joined() const
    {
        std::string text;
        text.reserve(length);
        for (int i = 0; i < count; ++i) {
            text += pieces[i];
        }
        return text;
    }
};

// The compiled grammar of a document type definition. Every parser of the process reads the same
// few definitions (QoS profiles, types), so the last ones compiled are kept and shared: making a
// parser and reading a small document does not compile the definition again. Grammars are never
// changed once compiled.
struct CompiledDtd {
    // Both pointers are NULL when the definition could not be compiled.
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const Grammar> grammar;
};

// Looks for the text among the kept grammars and compiles it when it is not there. The lock covers
// only the list and not the compiling, so a slow definition does not hold up other threads; two
// threads may then compile the same text, and each gets a valid result.
CompiledDtd sharedGrammar(const DtdPieces &dtd, std::string &error)
{
    using Kept = CompiledDtd;
    constexpr std::size_t KEPT = 8;
    static std::mutex mutex;
    static std::list<Kept> kept;  // most recent first
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (dtd.sameText(*it->text)) {
                // Moves the entry to the front without copying it, so the one at the back is the
                // one unused for longest.
                kept.splice(kept.begin(), kept, it);
                return kept.front();
            }
        }
    }
    auto text = std::make_shared<const std::string>(dtd.joined());
    auto grammar = std::make_shared<Grammar>();
    // A failed definition is not kept, so it is compiled, and reported, again at the next attempt.
    if (!grammar->parse(*text, error)) {
        return Kept{};
    }
    std::lock_guard<std::mutex> lock(mutex);
    kept.push_front(Kept{text, grammar});
    if (kept.size() > KEPT) {
        // Dropping an entry does not end a grammar in use: each parser that took it holds its own
        // shared pointer.
        kept.pop_back();
    }
    // The copy is made while the lock is still held, so no other thread can move or drop the entry
    // in between.
    return kept.front();
}

// Compiles the grammar of the pieces, reusing the last one when the text is the same.
const Grammar *prepareGrammar(VOXXMLParser *self, const char **dtd, int dtdCount, int &errorKind)
{
    errorKind = VOX_XML_PARSER_ERROR_NONE;
    // No definition is not an error: the result is NULL with errorKind left at none, which is how
    // the caller tells this from a failure.
    if (dtd == nullptr || dtdCount <= 0) {
        return nullptr;
    }
    DtdPieces pieces{dtd, dtdCount, 0};
    for (int i = 0; i < dtdCount; ++i) {
        if (dtd[i] == nullptr) {
            errorKind = VOX_XML_PARSER_ERROR_INPUT;
            VOXLog_exceptionTemplate(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                     "piece %d of the document type definition is NULL\n", i);
            return nullptr;
        }
        pieces.length += std::strlen(dtd[i]);
    }
    VOXXMLParserState *state = self->state;
    // The parser's own last grammar is tried first, which needs no lock and no search.
    if (state->grammar != nullptr && pieces.sameText(*state->grammarText)) {
        return state->grammar.get();
    }
    std::string error;
    CompiledDtd compiled = sharedGrammar(pieces, error);
    // Assigned on failure too: both become NULL, so the next parse cannot mistake the earlier
    // grammar for this definition's.
    state->grammar = compiled.grammar;
    state->grammarText = compiled.text;
    if (state->grammar == nullptr) {
        errorKind = VOX_XML_PARSER_ERROR_DTD;
        VOXLog_exceptionTemplate(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "document type definition: %s\n", error.c_str());
        return nullptr;
    }
    return state->grammar.get();
}

// Needs a record that was cleared or initialized before, since it reads the mark from it.
bool isInitialized(const VOXXMLParser *self)
{
    return self != nullptr && self->initializedMark == VOX_XML_PARSER_INITIALIZED_MARK &&
           self->state != nullptr;
}

// Runs one parse: `read` feeds the session. Returns the root or NULL.
template <typename Reader>
VOXXMLObject *runParse(VOXXMLParser *self, const char **dtd, int dtdCount, VOXXMLObject *parent,
                       const char *topicName, const char *source, Reader read)
{
    // A callback can get here by parsing with the parser that called it. It is refused because the
    // context and the state belong to the parse that is running.
    if (self->state->parsing) {
        VOXLog_exceptionTemplate(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_PRECONDITION_TEMPLATE,
                                 "the parser is already reading a document\n");
        return nullptr;
    }
    int grammarError = VOX_XML_PARSER_ERROR_NONE;
    // Prepared before the parsing flag is set, so the early return below has nothing to reset.
    const Grammar *grammar = prepareGrammar(self, dtd, dtdCount, grammarError);
    if (grammarError != VOX_XML_PARSER_ERROR_NONE) {
        self->lastErrorKind = grammarError;
        return nullptr;
    }
    self->state->parsing = true;
    self->state->lastVersion.clear();
    // Reset together with the string it pointed into, so a document without a version leaves NULL
    // and not that of the previous parse.
    self->lastVersion.version = nullptr;
    Session session(self, grammar, parent, source);
    // Points at a local object, so it has to be cleared before this function returns; callbacks
    // use it to ask for the current line.
    self->context.parser = &session;
    self->context.error = 0;
    self->context.currentTopicName = topicName;
    self->context.byteBaseFormat = VOX_XML_BASE_FORMAT_UNDECLARED;
    bool ok = false;
    try {
        // Each step runs only when the one before it succeeded.
        ok = session.create() && read(session) && session.finish();
    } catch (...) {
        session.fail(VOX_XML_PARSER_ERROR_LIMIT, "out of memory");
    }
    VOXXMLObject *root = nullptr;
    if (ok) {
        root = session.root();
        self->lastErrorKind = VOX_XML_PARSER_ERROR_NONE;
    } else {
        session.logFailure();
        // Takes out what the parse created, so a given parent is not left with new elements from
        // half a document.
        session.rollback();
        self->lastErrorKind = session.errorKind();
    }
    // Cleared after the rollback, so a delete callback that runs there can still ask for the line.
    self->context.parser = nullptr;
    self->state->parsing = false;
    return root;
}

}  // namespace
}  // namespace voxxml

extern "C" {

VOXBoolean VOXXMLParser_initialize(VOXXMLParser *self)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    // Overwrites the whole record, so a parser that is initialized already has to be finalized
    // first or its state is lost.
    std::memset(self, 0, sizeof(*self));
    self->state = new (std::nothrow) VOXXMLParserState();
    if (self->state == nullptr) {
        VOXLog_exception(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_INIT_FAILURE_s, "XML parser");
        return VOX_FALSE;
    }
    // Written last: the other functions refuse a record without the mark.
    self->initializedMark = VOX_XML_PARSER_INITIALIZED_MARK;
    return VOX_TRUE;
}

// Frees the parser's state only. Registered classes and finished trees stay with the caller, while
// the version pointer given out earlier becomes invalid.
void VOXXMLParser_finalize(VOXXMLParser *self)
{
    if (!voxxml::isInitialized(self)) {
        return;
    }
    delete self->state;
    std::memset(self, 0, sizeof(*self));
}

VOXBoolean VOXXMLParser_registerExtensionClass(VOXXMLParser *self, VOXXMLExtensionClass *extensionClass)
{
    if (!voxxml::isInitialized(self) || extensionClass == nullptr || extensionClass->tagName == nullptr) {
        return VOX_FALSE;
    }
    try {
        // emplace does not replace: a second class for the same tag gives VOX_FALSE and the first
        // stays registered.
        return self->state->classes.emplace(extensionClass->tagName, extensionClass).second ? VOX_TRUE
                                                                                             : VOX_FALSE;
    } catch (...) {
        return VOX_FALSE;
    }
}

// Returns the class, so the caller can delete it. Elements of that class still point at it and
// have to be gone before then.
VOXXMLExtensionClass *VOXXMLParser_unregisterExtensionClass(VOXXMLParser *self, const char *tagName)
{
    if (!voxxml::isInitialized(self) || tagName == nullptr) {
        return nullptr;
    }
    const auto found = self->state->classes.find(tagName);
    if (found == self->state->classes.end()) {
        return nullptr;
    }
    VOXXMLExtensionClass *cls = found->second;
    self->state->classes.erase(found);
    return cls;
}

VOXXMLExtensionClass *VOXXMLParser_findExtensionClass(const VOXXMLParser *self, const char *tagName)
{
    if (!voxxml::isInitialized(self) || tagName == nullptr) {
        return nullptr;
    }
    const auto found = self->state->classes.find(tagName);
    return found != self->state->classes.end() ? found->second : nullptr;
}

VOXXMLObject *VOXXMLParser_parseFromFile(VOXXMLParser *self, const char **dtd, int dtdCount,
                                         const char *path, VOXXMLObject *parent, const char *topicName)
{
    if (!voxxml::isInitialized(self) || path == nullptr) {
        VOXLog_exception(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        if (voxxml::isInitialized(self)) {
            self->lastErrorKind = VOX_XML_PARSER_ERROR_INPUT;
        }
        return nullptr;
    }
    try {
        return voxxml::runParse(self, dtd, dtdCount, parent, topicName, path, [&](voxxml::Session &session) {
            // Only regular files: a device or a pipe could block or never end.
            struct stat info;
            if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
                session.fail(VOX_XML_PARSER_ERROR_INPUT, "cannot open the file");
                return false;
            }
            // The document limit is judged on the file's size before anything is read.
            if (static_cast<uint64_t>(info.st_size) > VOX_XML_PARSER_MAX_DOCUMENT_LENGTH) {
                session.fail(VOX_XML_PARSER_ERROR_LIMIT, "document longer than " +
                                                         std::to_string(VOX_XML_PARSER_MAX_DOCUMENT_LENGTH) +
                                                         " bytes (file of " + std::to_string(info.st_size) +
                                                         " bytes)");
                return false;
            }
            std::FILE *file = std::fopen(path, "rb");
            if (file == nullptr) {
                session.fail(VOX_XML_PARSER_ERROR_INPUT, "cannot open the file");
                return false;
            }
            // Read whole and fed in one piece, as a string is: fed in slices, a token longer than
            // a slice (a large comment or text) would be scanned again from its start for every
            // slice, which is quadratic in its length. One byte past the limit is room to notice
            // a file that grew after the size was taken.
            std::vector<char> buffer(static_cast<std::size_t>(info.st_size) + 1);
            std::size_t total = 0;
            bool ok = true;
            for (;;) {
                if (total == buffer.size()) {
                    // A full buffer of this size holds one byte more than the limit, which is
                    // enough for feed to refuse it.
                    if (buffer.size() > VOX_XML_PARSER_MAX_DOCUMENT_LENGTH) {
                        break;  // the feed below reports the limit
                    }
                    buffer.resize(std::min<std::size_t>(buffer.size() * 2, VOX_XML_PARSER_MAX_DOCUMENT_LENGTH + 1));
                }
                const std::size_t count = std::fread(buffer.data() + total, 1, buffer.size() - total, file);
                total += count;
                if (count == 0) {
                    // A count of 0 means either the end of the file or an error; a short read just
                    // continues the loop.
                    if (std::ferror(file)) {
                        session.fail(VOX_XML_PARSER_ERROR_INPUT, "cannot read the file");
                        ok = false;
                    }
                    break;
                }
            }
            std::fclose(file);
            return ok && session.feed(buffer.data(), total, true);
        });
    } catch (...) {
        // Reached by exceptions outside runParse's own try block, for example while a grammar is
        // compiled. Resetting the flag keeps the next parse from being refused.
        self->state->parsing = false;
        self->context.parser = nullptr;
        self->lastErrorKind = VOX_XML_PARSER_ERROR_LIMIT;
        VOXLog_exception(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, "out of memory");
        return nullptr;
    }
}

// The pieces form one document and a tag may continue from one into the next. The length limit
// counts them together.
VOXXMLObject *VOXXMLParser_parseFromString(VOXXMLParser *self, const char **dtd, int dtdCount,
                                           const char **text, int textCount, VOXXMLObject *parent,
                                           const char *topicName)
{
    if (!voxxml::isInitialized(self) || text == nullptr || textCount <= 0) {
        VOXLog_exception(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, "bad parameter");
        if (voxxml::isInitialized(self)) {
            self->lastErrorKind = VOX_XML_PARSER_ERROR_INPUT;
        }
        return nullptr;
    }
    try {
        return voxxml::runParse(self, dtd, dtdCount, parent, topicName, voxxml::SOURCE_STRING,
                                [&](voxxml::Session &session) {
            for (int i = 0; i < textCount; ++i) {
                if (text[i] == nullptr) {
                    session.fail(VOX_XML_PARSER_ERROR_INPUT, "text piece " + std::to_string(i) + " is NULL");
                    return false;
                }
                // Not marked as last, even for the final piece; the call after the loop ends the
                // document.
                if (!session.feed(text[i], std::strlen(text[i]), false)) {
                    return false;
                }
            }
            return session.feed("", 0, true);
        });
    } catch (...) {
        self->state->parsing = false;
        self->context.parser = nullptr;
        self->lastErrorKind = VOX_XML_PARSER_ERROR_LIMIT;
        VOXLog_exception(VOXXMLLog, VOX_XML_SUBMODULE_MASK_PARSER, VOX_LOG_ANY_FAILURE_s, "out of memory");
        return nullptr;
    }
}

void VOXXMLParser_freeDOM(VOXXMLParser *self, VOXXMLObject *root)
{
    (void) self;
    if (root == nullptr) {
        return;
    }
    if (root->parent != nullptr) {
        VOXXMLObject_removeChild(root->parent, root);
        // removeChild leaves this pointer set. Clearing it keeps the later finalize from turning
        // to the parent again.
        root->parent = nullptr;
    }
    // Post-order walk without recursion: descend to a leaf, free it, go back to its parent.
    VOXXMLObject *node = root;
    for (;;) {
        // For a root R with children A and B the order is A, B, R: after each leaf the walk
        // returns to the parent and descends again to its new first child.
        while (node->firstChild != nullptr) {
            node = node->firstChild;
        }
        // Read before the node is freed. The root yields NULL, which ends the loop.
        VOXXMLObject *parent = node == root ? nullptr : node->parent;
        if (parent != nullptr) {
            // The walk depends on this: with the node still linked, the next descent would reach
            // freed memory.
            VOXXMLObject_removeChild(parent, node);
        }
        node->parent = nullptr;
        VOXXMLExtensionClass *cls = node->extensionClass;
        if (cls != nullptr && cls->deleteObject != nullptr) {
            // The callback has to finalize and free the record itself. Without one, only the texts
            // and the index are released below.
            cls->deleteObject(node);
        } else {
            VOXXMLObject_finalize(node);
        }
        if (parent == nullptr) {
            break;
        }
        node = parent;
    }
}

// Points into the parser. The version in it is NULL when the last document gave none, and its text
// lasts until the next parse or finalize.
const VOXXMLVersionInfo *VOXXMLParser_getLastXmlVersion(const VOXXMLParser *self)
{
    return voxxml::isInitialized(self) ? &self->lastVersion : nullptr;
}

int VOXXMLParser_getLastErrorKind(const VOXXMLParser *self)
{
    // An uninitialized parser has no stored result, so it reports an input error.
    return voxxml::isInitialized(self) ? self->lastErrorKind : VOX_XML_PARSER_ERROR_INPUT;
}

// Stays in force until it is changed; a parse does not reset it. While on, the top element stands
// for any given parent, and new elements are marked as not to be saved.
void VOXXMLParser_setIncludeMode(VOXXMLParser *self, VOXBoolean includeMode)
{
    if (voxxml::isInitialized(self)) {
        self->includeMode = includeMode ? 1 : 0;
    }
}

VOXBoolean VOXXMLParser_addUserEnvironmentVariable(VOXXMLParser *self, const char *name, const char *value)
{
    if (!voxxml::isInitialized(self) || name == nullptr || name[0] == '\0') {
        return VOX_FALSE;
    }
    try {
        // Replaces an earlier value of the same name. A NULL value still defines the variable, so
        // the environment is not asked for it.
        self->state->variables[name] = value != nullptr ? value : "";
        return VOX_TRUE;
    } catch (...) {
        return VOX_FALSE;
    }
}

int VOXXMLContext_getCurrentLineNumber(const VOXXMLContext *context)
{
    if (context == nullptr || context->parser == nullptr) {
        return 0;
    }
    // The cast relies on runParse, which stores a Session in this field and clears it at the end
    // of the parse.
    return static_cast<const voxxml::Session *>(context->parser)->line();
}

}  // extern "C"
