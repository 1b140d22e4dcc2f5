// Reading of document type definitions (element and attribute-list declarations).
#include "xml/xml_grammar.hpp"

#include <cstring>

namespace voxxml {
namespace {

bool isNameChar(char c)
{
    // Where char is signed, a byte such as 0xC3 would be negative and fail the 0x80 test.
    // Accepting those bytes keeps multi-byte UTF-8 letters within a word.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == ':' || u == '.' || u == '-' || u >= 0x80;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A cursor over the text being parsed. It holds a reference, so the string must outlive it, and
// pos_ must never pass the text's size, because compare and substr throw beyond that.
class Reader {
public:
    explicit Reader(const std::string &text) : text_(text) {}

    void skipBlanks()
    {
        while (pos_ < text_.size() && isBlank(text_[pos_])) {
            ++pos_;
        }
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    bool startsWith(const char *prefix) const
    {
        // Near the end compare sees a shorter piece, so "<!" does not match "<!--".
        return text_.compare(pos_, std::strlen(prefix), prefix) == 0;
    }
    void advance(std::size_t n) { pos_ = pos_ + n > text_.size() ? text_.size() : pos_ + n; }
    // The end reads as '\0', which lets callers test for a character without a bounds check; for
    // the same reason consume must not be asked for '\0'.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool consume(char c)
    {
        if (peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // A name (or name token; a leading '#' is kept so that #PCDATA and #REQUIRED read as words).
    std::string word()
    {
        const std::size_t start = pos_;
        if (peek() == '#') {
            ++pos_;
        }
        // Nothing is consumed and the result is empty when no name character stands here, which
        // callers take as a missing name.
        while (pos_ < text_.size() && isNameChar(text_[pos_])) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }
    bool skipPast(const char *marker)
    {
        // Without the marker the cursor goes to the end of the text, so nothing after an
        // unterminated construct is read as a declaration.
        const std::size_t found = text_.find(marker, pos_);
        if (found == std::string::npos) {
            pos_ = text_.size();
            return false;
        }
        pos_ = found + std::strlen(marker);
        return true;
    }
    // Reads a literal up to the same quote that opened it, so the other kind may appear inside. On
    // failure neither the cursor nor value changes.
    bool quoted(std::string &value)
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'') {
            return false;
        }
        const std::size_t end = text_.find(quote, pos_ + 1);
        if (end == std::string::npos) {
            return false;
        }
        // For "ab" at position 0 the closing quote is at 3: two characters are taken from position
        // 1, and the cursor moves to 4.
        value = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        return true;
    }
    std::size_t position() const { return pos_; }

private:
    const std::string &text_;
    std::size_t pos_ = 0;
};

// Reads either a keyword or a parenthesized group. A group is flattened to the set of names in it:
// (a,(b|c)*) gives a, b and c, with order, nesting and repetition dropped.
bool readContentModel(Reader &reader, ElementDecl &decl, std::string &error)
{
    reader.skipBlanks();
    if (reader.peek() != '(') {
        const std::string keyword = reader.word();
        if (keyword == "EMPTY") {
            decl.kind = ContentKind::Empty;
        } else if (keyword == "ANY") {
            decl.kind = ContentKind::Any;
        } else {
            error = "unknown content model '" + keyword + "'";
            return false;
        }
        return true;
    }
    decl.kind = ContentKind::Children;
    // The first character is known to be '(', so depth becomes 1 before any ')' can lower it. For
    // (a,(b|c)*) it goes 1, 2, 1, 0, and only the 0 ends the model.
    int depth = 0;
    while (!reader.atEnd()) {
        const char c = reader.peek();
        if (c == '(') {
            ++depth;
            reader.advance(1);
        } else if (c == ')') {
            --depth;
            reader.advance(1);
            if (depth == 0) {
                // An occurrence mark after the outermost ')' belongs to the model; left unread, it
                // would stand where parse expects '>'.
                reader.consume('*') || reader.consume('+') || reader.consume('?');
                return true;
            }
        } else if (c == '|' || c == ',' || c == '*' || c == '+' || c == '?' || isBlank(c)) {
            // Separators and marks are passed over wherever they stand, since only the names are
            // kept.
            reader.advance(1);
        } else if (c == '#' || isNameChar(c)) {
            const std::string name = reader.word();
            if (name == "#PCDATA") {
                // Names are still collected after this, so (#PCDATA|b)* gives Mixed with b among
                // the children.
                decl.kind = ContentKind::Mixed;
            } else if (name.empty() || name[0] == '#') {
                error = "unexpected '" + name + "' in a content model";
                return false;
            } else {
                decl.children.insert(name);
            }
        } else {
            error = std::string("unexpected character '") + c + "' in a content model";
            return false;
        }
    }
    error = "unterminated content model";
    return false;
}

// Reads one name, type and default, and stops right after them; parse skips the blanks and looks
// for '>' or the next attribute. Errors name the attribute, and parse puts the element in front.
bool readAttribute(Reader &reader, AttributeDecl &attribute, std::string &error)
{
    attribute.name = reader.word();
    if (attribute.name.empty()) {
        error = "attribute name expected";
        return false;
    }
    reader.skipBlanks();
    if (reader.consume('(')) {
        attribute.type = AttributeType::Enumeration;
        // For (yes|no) the first pass stores yes and consumes '|', the second stores no and leaves
        // at ')'. An empty list or a trailing '|' is refused, because the word after it is empty.
        for (int guard = 0; guard < 100000; ++guard) {
            reader.skipBlanks();
            const std::string value = reader.word();
            if (value.empty()) {
                error = "enumerated value expected for attribute '" + attribute.name + "'";
                return false;
            }
            attribute.values.push_back(value);
            reader.skipBlanks();
            if (reader.consume(')')) {
                break;
            }
            if (!reader.consume('|')) {
                error = "'|' or ')' expected for attribute '" + attribute.name + "'";
                return false;
            }
        }
    } else {
        const std::string type = reader.word();
        // These types all become Text, so the declaration no longer tells an ID from CDATA.
        // NMTOKENS is here and not with NMTOKEN because its blank-separated list would fail
        // isNameToken.
        if (type == "CDATA" || type == "ID" || type == "IDREF" || type == "IDREFS" ||
            type == "ENTITY" || type == "ENTITIES" || type == "NMTOKENS") {
            attribute.type = AttributeType::Text;
        } else if (type == "NMTOKEN") {
            attribute.type = AttributeType::NameToken;
        } else {
            error = "unknown type '" + type + "' of attribute '" + attribute.name + "'";
            return false;
        }
    }
    reader.skipBlanks();
    if (reader.peek() == '#') {
        const std::string keyword = reader.word();
        // #REQUIRED and #IMPLIED carry no literal, so both return before one is read and
        // defaultValue stays empty.
        if (keyword == "#REQUIRED") {
            attribute.presence = AttributePresence::Required;
            return true;
        }
        if (keyword == "#IMPLIED") {
            attribute.presence = AttributePresence::Implied;
            return true;
        }
        if (keyword != "#FIXED") {
            error = "unknown default '" + keyword + "' of attribute '" + attribute.name + "'";
            return false;
        }
        // #FIXED goes on to the literal below, which holds the fixed value; quoted does not skip
        // blanks itself.
        attribute.presence = AttributePresence::Fixed;
        reader.skipBlanks();
    } else {
        attribute.presence = AttributePresence::Default;
    }
    if (!reader.quoted(attribute.defaultValue)) {
        error = "default value expected for attribute '" + attribute.name + "'";
        return false;
    }
    return true;
}

}  // namespace

// The pointer refers into the attributes vector, so adding an attribute can invalidate it.
const AttributeDecl *ElementDecl::findAttribute(const std::string &name) const
{
    for (const auto &attribute : attributes) {
        if (attribute.name == name) {
            return &attribute;
        }
    }
    return nullptr;
}

bool isNameToken(const std::string &value)
{
    // An empty value would otherwise pass the loop without a test and count as a token.
    if (value.empty()) {
        return false;
    }
    for (char c : value) {
        if (!isNameChar(c)) {
            return false;
        }
    }
    return true;
}

// Takes one comment, instruction or declaration per pass until only blanks are left. Earlier
// declarations are dropped first, and a failure keeps those read before it, so the grammar is
// complete only after true.
bool Grammar::parse(const std::string &text, std::string &error)
{
    elements_.clear();
    Reader reader(text);
    for (;;) {
        reader.skipBlanks();
        if (reader.atEnd()) {
            return true;
        }
        // Taken before anything is consumed, so the error for unexpected text gives the offset
        // where it starts.
        const std::size_t at = reader.position();
        if (reader.startsWith("<!--")) {
            if (!reader.skipPast("-->")) {
                error = "unterminated comment";
                return false;
            }
        } else if (reader.startsWith("<?")) {
            if (!reader.skipPast("?>")) {
                error = "unterminated processing instruction";
                return false;
            }
        } else if (reader.startsWith("<!ELEMENT")) {
            // 9 is the length of "<!ELEMENT", and of "<!ATTLIST" below.
            reader.advance(9);
            reader.skipBlanks();
            const std::string name = reader.word();
            if (name.empty()) {
                error = "element name expected";
                return false;
            }
            // The entry may already exist from an earlier attribute list, whose attributes are
            // kept. Only hasContentModel shows a real second declaration.
            ElementDecl &decl = elements_[name];
            if (decl.hasContentModel) {
                error = "element '" + name + "' declared twice";
                return false;
            }
            decl.children.clear();
            if (!readContentModel(reader, decl, error)) {
                error = "element '" + name + "': " + error;
                return false;
            }
            decl.hasContentModel = true;
            reader.skipBlanks();
            if (!reader.consume('>')) {
                error = "'>' expected after the declaration of element '" + name + "'";
                return false;
            }
        } else if (reader.startsWith("<!ATTLIST")) {
            reader.advance(9);
            reader.skipBlanks();
            const std::string name = reader.word();
            if (name.empty()) {
                error = "element name expected in an attribute list";
                return false;
            }
            // An attribute list may come before its element or without one. It then makes an entry
            // with no content model, which find does not return although empty() counts it.
            ElementDecl &decl = elements_[name];
            for (;;) {
                reader.skipBlanks();
                if (reader.consume('>')) {
                    break;
                }
                // Without this test, text ending inside the list would be reported as a missing
                // attribute name.
                if (reader.atEnd()) {
                    error = "unterminated attribute list of '" + name + "'";
                    return false;
                }
                AttributeDecl attribute;
                if (!readAttribute(reader, attribute, error)) {
                    error = "attribute list of '" + name + "': " + error;
                    return false;
                }
                // The first declaration of an attribute is binding.
                if (decl.findAttribute(attribute.name) == nullptr) {
                    decl.attributes.push_back(std::move(attribute));
                }
            }
        } else if (reader.startsWith("<!ENTITY")) {
            error = "entity declarations are not supported";
            return false;
        } else {
            // Other markup ends up here too, such as <!NOTATION or a %name; reference.
            error = "unexpected text at offset " + std::to_string(at);
            return false;
        }
    }
}

// An element known only from an attribute list counts as undeclared. The pointer stays valid until
// the next parse clears the map or the Grammar is destroyed.
const ElementDecl *Grammar::find(const std::string &name) const
{
    const auto found = elements_.find(name);
    return found != elements_.end() && found->second.hasContentModel ? &found->second : nullptr;
}

}  // namespace voxxml
