// The library's XML parser: builtin tag classes, document record, file, string and URL sources.
#include "xml/dds_c_xml_parser.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cdr/cdr_md5.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "xml/dds_c_xml_dtd.h"
#include "xml/dds_c_xml_parser_impl.hpp"
#include "xml/dds_c_xml_qos_object.h"
#include "xml/dds_c_xml_application.h"
#include "xml/dds_c_xml_typecode.h"
#include "osapi/osapi_scope.hpp"
#include "zizo/zizo_string.h"

namespace {

// Picks the user data pointer each builtin class is created with: nothing, the parser itself, or
// the type_parse_context embedded in it. The last two are addresses inside or of the parser
// record, so the record must stay in place for as long as its classes exist.
enum class UserData { None, Parser, TypeContext };
// Selects the element methods of a class in methodsOf. Qos has a second effect: registration makes
// the child tags of those classes match in any letter case.
enum class Kind { Plain, Dds, UserEnv, Include, Qos, Profile, Library, Type, App };

// One row of the table that drives both registration and unregistration of the builtin tags. The
// two flags are handed unchanged to DDS_XMLExtensionClass_new, in this order.
struct BuiltinClass {
    const char *tag;
    UserData data;
    bool first;
    bool second;
    Kind kind;
    // Creation failure message; NULL: the "!create XML class extension" form.
    const char *creationMessage;
};

// TAG must be a string literal, because the message is built by joining adjacent literals:
// "topic_qos" gives the message "XML class extension <topic_qos>".
#define QOS_ROW(TAG) {TAG, UserData::None, false, false, Kind::Qos, "XML class extension <" TAG ">"}

// Classes are created and registered in row order. The number of rows must equal
// DDS_XML_BUILTIN_CLASS_COUNT: extra rows do not compile, while a missing row would leave an entry
// with a null tag that the strcmp loops below would then read. Long and short QoS names, such as
// writer_qos and datawriter_qos, are separate classes and need a row each.
const BuiltinClass BUILTIN_CLASSES[DDS_XML_BUILTIN_CLASS_COUNT] = {
        {"dds", UserData::None, false, true, Kind::Dds, "XML class extension <dds>"},
        {"qos_library", UserData::None, true, false, Kind::Library, "XML class extension <qos_library>"},
        QOS_ROW("participant_qos"),
        QOS_ROW("domain_participant_qos"),
        QOS_ROW("topic_qos"),
        QOS_ROW("publisher_qos"),
        QOS_ROW("subscriber_qos"),
        QOS_ROW("writer_qos"),
        QOS_ROW("datawriter_qos"),
        QOS_ROW("reader_qos"),
        QOS_ROW("datareader_qos"),
        {"qos_profile", UserData::Parser, false, false, Kind::Profile, "XML class extension <qos_profile>"},
        QOS_ROW("participant_factory_qos"),
        {"domain_library", UserData::None, true, false, Kind::App, "XML class extension DomainLibrary"},
        {"domain", UserData::None, false, false, Kind::App, "XML class extension Domain"},
        {"register_type", UserData::None, false, false, Kind::App, "XML class extension RegisterType"},
        {"topic", UserData::None, false, false, Kind::App, "XML class extension Topic"},
        {"domain_participant_library", UserData::None, true, false, Kind::App, nullptr},
        {"participant_library", UserData::None, false, false, Kind::App, nullptr},
        {"application", UserData::None, false, false, Kind::App, "XML class extension Application"},
        {"domain_participant", UserData::None, false, false, Kind::App, "XML class extension Participant"},
        {"publisher", UserData::None, false, false, Kind::App, "XML class extension Publisher"},
        {"subscriber", UserData::None, false, false, Kind::App, "XML class extension Subscriber"},
        {"data_writer", UserData::None, false, false, Kind::App, "XML class extension DataWriter"},
        {"data_reader", UserData::None, false, false, Kind::App, "XML class extension DataReader"},
        {"configuration_variables", UserData::Parser, true, false, Kind::UserEnv,
         "XML class extension <configuration_variables>"},
        {"type_library", UserData::TypeContext, true, false, Kind::Type, "XML class extension <type_library>"},
        {"types", UserData::TypeContext, true, true, Kind::Type, "XML class extension <types>"},
        {"module", UserData::None, true, false, Kind::Type, "XML class extension <module>"},
        {"enum", UserData::None, true, false, Kind::Type, "XML class extension <enum>"},
        {"bitset", UserData::None, true, false, Kind::Type, "XML class extension <bitset>"},
        {"struct", UserData::TypeContext, true, false, Kind::Type, "XML class extension <struct>"},
        {"valuetype", UserData::TypeContext, true, false, Kind::Type, "XML class extension <valuetype>"},
        {"sparse_valuetype", UserData::TypeContext, true, false, Kind::Type,
         "XML class extension <sparse_valuetype>"},
        {"union", UserData::TypeContext, true, false, Kind::Type, "XML class extension <union>"},
        {"typedef", UserData::TypeContext, true, false, Kind::Type, "XML class extension <typedef>"},
        {"const", UserData::None, true, false, Kind::Type, "XML class extension <const>"},
        {"include", UserData::TypeContext, false, false, Kind::Include, "XML class extension <include>"},
};

// The element methods a class of each kind is made with.
struct ElementMethods {
    // The member order matters, since methodsOf fills this record with positional brace lists.
    VOXXMLOnStartTagFunction onStartTag;
    VOXXMLOnEndTagFunction onEndTag;
    VOXXMLNewObjectFunction create;
    VOXXMLDeleteObjectFunction destroy;
    // Null for classes whose elements are not written back; DDS_XMLObject_save writes nothing for
    // them.
    VOXXMLSaveFunction save;
};

// Type and application tags ask their own modules for methods by tag name, and the other kinds
// have a fixed set here. A type or application tag that its module does not know falls through to
// the plain element methods, so registration still succeeds for it.
ElementMethods methodsOf(Kind kind, const char *tag)
{
    DDS_XMLElementMethods element{};
    // The kind is tested before each lookup, so a tag is offered only to the module of its own
    // kind.
    if ((kind == Kind::Type && DDS_XMLTypeElement_get_methods(tag, &element)) ||
        (kind == Kind::App && DDS_XMLApplicationElement_get_methods(tag, &element))) {
        return {element.on_start_tag, element.on_end_tag, element.create, element.destroy, element.save};
    }
    switch (kind) {
    case Kind::Dds:
        return {DDS_XMLDds_on_start_tag, DDS_XMLDds_on_end_tag, DDS_XMLDds_new, DDS_XMLDds_delete, DDS_XMLDds_save};
    case Kind::UserEnv:
        return {DDS_XMLUserEnv_onStartTag, DDS_XMLUserEnv_onEndTag, DDS_XMLUserEnv_new, DDS_XMLUserEnv_delete,
                nullptr};
    case Kind::Include:
        return {DDS_XMLInclude_on_start_tag, DDS_XMLInclude_on_end_tag, DDS_XMLInclude_new, DDS_XMLInclude_delete,
                DDS_XMLInclude_save};
    case Kind::Qos:
        return {DDS_XMLQos_on_start_tag, DDS_XMLQos_on_end_tag, DDS_XMLQos_new, DDS_XMLQos_delete, DDS_XMLQos_save};
    case Kind::Profile:
        return {DDS_XMLQosProfile_on_start_tag, DDS_XMLQosProfile_on_end_tag, DDS_XMLQosProfile_new,
                DDS_XMLQosProfile_delete, DDS_XMLQosProfile_save};
    case Kind::Library:
        return {DDS_XMLQosLibrary_on_start_tag, DDS_XMLQosLibrary_on_end_tag, DDS_XMLQosLibrary_new,
                DDS_XMLQosLibrary_delete, DDS_XMLQosLibrary_save};
    // These kinds are listed in place of a default label, so a compiler that checks switches over
    // enums can point out a newly added kind that is not handled here.
    case Kind::Plain:
    case Kind::Type:
    case Kind::App:
        break;
    }
    // The plain set has no save method, so plain elements stay in the tree but are left out when
    // it is saved.
    return {DDS_XMLPlainElement_on_start_tag, DDS_XMLPlainElement_on_end_tag, DDS_XMLPlainElement_new,
            DDS_XMLPlainElement_delete, nullptr};
}

#undef QOS_ROW

// Both the mark and the engine state must be set. DDS_XMLParser_initialize_w_params calls this
// before it clears the record, so the memory given to it must already have defined contents, such
// as all zeros or a parser that is in use.
bool isParserInitialized(const DDS_XMLParser *self)
{
    return self != nullptr && self->base.initializedMark != 0 && self->base.state != nullptr;
}

// Takes the method name from the caller, so that the log names the public operation that failed
// and not this helper.
void logFileError(const char *method, const char *path)
{
    DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_OPEN_FILE_TEMPLATE, "%s\n",
                                path != nullptr ? path : "(null)");
}

// Forgets which profiles the document marked as default. Only the two pointers are reset; the
// profiles themselves stay in the tree and can still be looked up.
void clearDefaultProfiles(DDS_XMLObject *root)
{
    // The tag test guards the cast below: only a root made by the dds class has the larger
    // DDS_XMLDds record behind it.
    if (root != nullptr && std::strcmp(root->tagName, "dds") == 0) {
        auto *dds = reinterpret_cast<DDS_XMLDds *>(root);
        dds->default_qos_profile = nullptr;
        dds->default_participant_factory_profile = nullptr;
    }
}

// Lets the URL code tell a file that is absent, which may be skipped, from one that is present but
// does not parse, which is an error.
bool canOpen(const char *path)
{
    // Tested before fopen because opening a named pipe for reading can block until a writer
    // appears.
    if (!ddsxml::isRegularFile(path)) {
        return false;
    }
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// The pieces of a document type definition given as a string sequence: none, which selects the
// compiled-in grammar, when the sequence is empty.
bool dtdPieces(const char *method, DDS_StringSeq *dtd, std::vector<const char *> &pieces)
{
    // The vector receives pointers to the strings and not their text, so the sequence must stay
    // unchanged until the parse that uses the pieces has returned.
    if (dtd == nullptr) {
        DDSLog_exceptionFor(method, DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "string_profile_dtd");
        return false;
    }
    // The raw unsigned length is checked before it is read as a signed DDS_Long below, so an
    // excessive length is refused before any memory is reserved for it.
    if (dtd->_length > static_cast<DDS_UnsignedLong>(DDS_XML_UNBOUNDED_MAX)) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                    "Length of string_profile_dtd (%u) exceeds %u.\n", dtd->_length,
                                    static_cast<unsigned>(DDS_XML_UNBOUNDED_MAX));
        return false;
    }
    const DDS_Long count = DDS_StringSeq_get_length(dtd);
    // The callers are C functions, so an allocation failure is turned into a log entry and a false
    // result here instead of passing through them as an exception.
    try {
        pieces.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc &) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                    "string_profile_dtd pieces (%lu bytes)\n",
                                    static_cast<unsigned long>(count) * sizeof(const char *));
        return false;
    }
    // The capacity was reserved above, so push_back does not reallocate and cannot throw in this
    // loop.
    for (DDS_Long i = 0; i < count; ++i) {
        pieces.push_back(DDS_StringSeq_get(dtd, i));
    }
    return true;
}

}  // namespace

namespace ddsxml {

// False for null, for a path that does not exist, and for directories, devices and pipes. stat
// follows symbolic links, so a link to a regular file is accepted.
bool isRegularFile(const char *path)
{
    struct stat info;
    return path != nullptr && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Adds a hint to the log after a failed parse and has no effect on the result. It speaks up only
// for grammar errors, where a document written for another release is a likely cause, and stays
// silent when the document declared no version.
void versionCheck(VOXXMLParser *parser, const char *method)
{
    if (VOXXMLParser_getLastErrorKind(parser) != VOX_XML_PARSER_ERROR_GRAMMAR) {
        return;
    }
    const VOXXMLVersionInfo *info = VOXXMLParser_getLastXmlVersion(parser);
    if (info == nullptr || info->version == nullptr) {
        return;
    }
    DDS_ProductVersion_t version = {0, 0, 0, 0};
    DDS_ProductVersion_get_vaviva_version(&version);
    char library[32];
    // Only three numbers of the product version take part; the fourth field of the record is left
    // out of the text.
    if (std::snprintf(library, sizeof(library), "%d.%d.%d", version.major, version.minor, version.release) <= 0) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                    "Product version string\n");
        return;
    }
    // The comparison is between texts, not numbers. With a library at 2.1.0, a document that
    // declares "2.1" gets the message although the numbers agree as far as they go.
    if (std::strcmp(info->version, library) != 0) {
        DDSLog_exceptionTemplateFor(method, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILURE_TEMPLATE,
                                    "The version declared in this file ('%s') is different from the version of "
                                    "VOX Data Distribution Service ('%s'). If these versions are not compatible, "
                                    "that incompatibility could be the cause of the parsing error\n",
                                    info->version, library);
    }
}

// Writes the directory of the file into a buffer whose size is not passed: it must hold
// DDS_XML_FILE_PATH_MAX bytes. Failure is logged but not returned, so parsing goes on with an
// empty directory.
void setCurrentFilePath(char *currentFilePath, const char *file)
{
    // Emptied first, so each early return leaves a valid empty string and not the directory of the
    // previous file.
    currentFilePath[0] = '\0';
    if (!VOXOsapiUtility_isGetFilePathSupported()) {
        return;
    }
    char path[DDS_XML_FILE_PATH_MAX];
    std::FILE *stream = std::fopen(file, "rb");
    // The path buffer is filled only when this is true, which is why it is not read before the
    // check of known below.
    const bool known = stream != nullptr && VOXOsapiUtility_getFilePath(stream, path, sizeof(path));
    if (stream != nullptr) {
        std::fclose(stream);
    }
    if (!known) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "Path of current file '%s'.\n", file);
        return;
    }
    // Included files are looked up next to this one: keep its directory with the final separator.
    char *slash = std::strrchr(path, '/');
    // A path without a slash has no directory to keep, and the result stays empty.
    if (slash != nullptr) {
        slash[1] = '\0';
        // The extra 2 covers the slash and the terminator. For "/etc/dds/qos.xml" the last slash
        // is at index 8, so 10 bytes are copied: the nine characters of "/etc/dds/" and the zero.
        std::memcpy(currentFilePath, path, static_cast<std::size_t>(slash - path) + 2);
    }
}

// Chooses the compiled-in grammar when the caller gave none. The count is changed through the
// reference along with the returned pointer, so callers must run this before they pass the count
// on.
const char **defaultDtd(const char **dtd, int &count, bool typeFile)
{
    // Both conditions are needed: a null array with a nonzero count is a caller's mistake, which
    // the parse functions refuse before they get here.
    if (dtd == nullptr && count == 0) {
        count = DDS_XML_DTD_PIECE_COUNT;
        return typeFile ? DDS_XML_TYPECODE_DTD : DDS_XML_DTD;
    }
    return dtd;
}

}  // namespace ddsxml

extern "C" {

// ---- Element of the tag classes not built yet -------------------------------------------------

DDS_XMLObject *DDS_XMLPlainElement_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                       const char **attr, DDS_XMLContext *context)
{
    // Makes an element that has only the common part: a name taken from its attribute and no base.
    // Failure is reported twice, by the null result and by context->error.
    DDS_XMLObject *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_XMLObject)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLObject)));
        context->error = 1;
        return nullptr;
    }
    if (!DDS_XMLObject_initialize(self, extension_class, parent, VOXXMLHelper_getAttribute(attr, "name"),
                                  nullptr)) {
        // Initialization failed, so there is nothing to finalize and only the memory is released.
        VOXOsapiHeap_freeStructure(self);
        context->error = 1;
        return nullptr;
    }
    return self;
}

void DDS_XMLPlainElement_delete(DDS_XMLObject *self)
{
    if (self == nullptr) {
        return;
    }
    // The contents must be released before the record that points to them is freed.
    VOXXMLObject_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

// Deliberately empty, like the end handler: for these tags the name attribute, read when the
// element is created, is the only input that is used.
void DDS_XMLPlainElement_on_start_tag(DDS_XMLObject *, const char *, const char **, DDS_XMLContext *)
{
}

void DDS_XMLPlainElement_on_end_tag(DDS_XMLObject *, const char *, const char *, DDS_XMLContext *)
{
}

// ---- Builtin tag classes ----------------------------------------------------------------------

DDS_Boolean DDS_XMLParser_register_builtin_extensions(DDS_XMLParser *parser)
{
    // Works in three passes: create every class, note the type classes in type_classes, then
    // register them all. Creating first means that running out of memory is found before any class
    // of this call is registered with the engine.
    const char *const METHOD = __func__;
    if (parser == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "parser");
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(parser->type_classes, 0, sizeof(parser->type_classes));
    DDS_XMLExtensionClass *classes[DDS_XML_BUILTIN_CLASS_COUNT] = {};
    int typeSlot = 0;
    for (int i = 0; i < DDS_XML_BUILTIN_CLASS_COUNT; ++i) {
        const BuiltinClass &row = BUILTIN_CLASSES[i];
        // Turns the row's symbolic choice into an address in this particular parser, which is why
        // the table itself can be constant and shared by all parsers.
        void *userData = row.data == UserData::Parser ? static_cast<void *>(parser)
                         : row.data == UserData::TypeContext ? static_cast<void *>(&parser->type_parse_context)
                                                             : nullptr;
        const ElementMethods m = methodsOf(row.kind, row.tag);
        classes[i] = DDS_XMLExtensionClass_new(row.tag, userData, row.first, row.second, m.onStartTag, m.onEndTag,
                                               m.create, m.destroy, m.save);
        if (classes[i] != nullptr && row.kind == Kind::Qos) {
            // The policy handlers compare the tags of the elements inside a policy without regard to
            // case, so the grammar takes those elements in any letter case too.
            VOXXMLExtensionClass_setChildTagsAnyCase(classes[i], VOX_TRUE);
        }
        if (classes[i] == nullptr) {
            if (row.creationMessage != nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATE_s, row.creationMessage);
            } else if (DDSLog_enabled(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_XML)) {
                VOXLogParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__,
                                                  __LINE__, METHOD, "%s:!create XML class extension %s\n",
                                                  METHOD, row.tag);
            }
            // No class made by this call is registered yet, so this cannot reach them and the loop
            // below deletes them: a failure at i = 3 frees classes 0, 1 and 2.
            DDS_XMLParser_unregister_builtin_extensions(parser);
            for (int j = 0; j < i; ++j) {
                DDS_XMLExtensionClass_delete(classes[j]);
            }
            std::memset(parser->type_classes, 0, sizeof(parser->type_classes));
            return DDS_BOOLEAN_FALSE;
        }
    }
    // The type-definition classes, in the order nested type parsers register them.
    static const char *const TYPE_TAGS[] = {"types", "module", "enum", "bitset", "struct", "valuetype",
                                            "sparse_valuetype", "union", "typedef", "const", "include"};
    // The outer loop runs over TYPE_TAGS, so the slots follow that list and not the table: "types"
    // lands in slot 0 and "include" in slot 10. The slots borrow the classes and do not own them.
    // A tag added to the list needs a further slot in type_classes.
    for (const char *tag : TYPE_TAGS) {
        for (int i = 0; i < DDS_XML_BUILTIN_CLASS_COUNT; ++i) {
            if (std::strcmp(BUILTIN_CLASSES[i].tag, tag) == 0) {
                parser->type_classes[typeSlot++] = classes[i];
            }
        }
    }
    // Registration hands a class over to the parser, and from then on it is released through
    // unregistration.
    for (int i = 0; i < DDS_XML_BUILTIN_CLASS_COUNT; ++i) {
        if (!VOXXMLParser_registerExtensionClass(&parser->base, classes[i])) {
            if (DDSLog_enabled(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_XML)) {
                VOXLogParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__,
                                                  __LINE__, METHOD, "Error registering the extension %s\n",
                                                  BUILTIN_CLASSES[i].tag);
            }
            DDS_XMLParser_unregister_builtin_extensions(parser);
            // Ownership is split at i. If class 5 fails, the call above has already deleted 0 to
            // 4, and this loop deletes 5 and the rest. Starting at 0 would free the registered
            // ones twice.
            for (int j = i; j < DDS_XML_BUILTIN_CLASS_COUNT; ++j) {
                DDS_XMLExtensionClass_delete(classes[j]);
            }
            // The slots point at classes that have just been deleted, so they must not be left in
            // place.
            std::memset(parser->type_classes, 0, sizeof(parser->type_classes));
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLParser_unregister_builtin_extensions(DDS_XMLParser *parser)
{
    // Removes and deletes each class registered under a builtin tag; classes with other tags stay
    // with the parser. The pointers in type_classes are not reset here, so the caller must clear
    // them, as the registration failure paths and finalize do.
    if (parser == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "parser");
        return;
    }
    for (int i = 0; i < DDS_XML_BUILTIN_CLASS_COUNT; ++i) {
        // "types" goes before "type_library".
        const char *tag = BUILTIN_CLASSES[i].tag;
        // The table lists "type_library" before "types", so swapping the two names as the loop
        // meets them reverses their order without a second table.
        if (std::strcmp(tag, "type_library") == 0) {
            tag = "types";
        } else if (std::strcmp(tag, "types") == 0) {
            tag = "type_library";
        }
        DDS_XMLExtensionClass *cls = VOXXMLParser_unregisterExtensionClass(&parser->base, tag);
        // A tag that is not registered is skipped, which lets this run on a parser that is only
        // partly set up.
        if (cls != nullptr) {
            DDS_XMLExtensionClass_delete(cls);
        }
    }
}

DDS_Boolean DDS_XMLParser_register_extension_class(DDS_XMLParser *self, DDS_XMLExtensionClass *extension)
{
    // Adds a class made by the caller. On failure the class is not deleted here, so it remains the
    // caller's to release.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (extension == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "extension");
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXXMLParser_registerExtensionClass(&self->base, extension)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "Error registering extension");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLExtensionClass *DDS_XMLParser_unregister_extension_class(DDS_XMLParser *self, const char *tagName)
{
    // Detaches the class without deleting it. The caller receives it and must delete it, as the
    // builtin unregistration above does.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (tagName == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "tagName");
        return nullptr;
    }
    return VOXXMLParser_unregisterExtensionClass(&self->base, tagName);
}

DDS_XMLExtensionClass *DDS_XMLParser_find_extension_class(DDS_XMLParser *self, const char *tagName)
{
    // Only looks the class up: it stays registered, so the caller must not delete the result.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (tagName == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "tagName");
        return nullptr;
    }
    return VOXXMLParser_findExtensionClass(&self->base, tagName);
}

// ---- Document record --------------------------------------------------------------------------

DDS_Boolean DDS_XMLFileInfoList_initialize(DDS_XMLFileInfoList *self)
{
    // Prepares an empty list whose embedded entries are ready for use.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A list that carries the mark keeps its entries, so a second call does not lose them. The
    // field is read before the memset, so the memory must have defined contents beforehand.
    if (self->initialized == DDS_XML_FILE_INFO_LIST_MARK) {
        return DDS_BOOLEAN_TRUE;
    }
    std::memset(self, 0, sizeof(*self));
    // This flag tells clear which entries are part of the list record and must not be passed to
    // the heap.
    for (auto &entry : self->entries) {
        entry.preallocated = 1;
    }
    self->initialized = DDS_XML_FILE_INFO_LIST_MARK;
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLFileInfoList_clear(DDS_XMLFileInfoList *self)
{
    // Empties the list but leaves the mark set, so the list can be filled again at once. Calling
    // it on null or on an unmarked list does nothing.
    if (self == nullptr || self->initialized != DDS_XML_FILE_INFO_LIST_MARK) {
        return;
    }
    while (self->first != nullptr) {
        DDS_XMLFileInfo *entry = self->first;
        // The next pointer is taken before the entry is reset and possibly freed.
        self->first = entry->next;
        entry->list = nullptr;
        entry->next = nullptr;
        entry->prev = nullptr;
        if (!entry->preallocated) {
            VOXOsapiHeap_freeStructure(entry);
        }
    }
    self->last = nullptr;
    self->count = 0;
    // Makes the embedded entries available again, so the next document starts without heap
    // allocations.
    self->preallocated_in_use = 0;
}

void DDS_XMLFileInfoList_finalize(DDS_XMLFileInfoList *self)
{
    // Clearing is enough, because entries from the heap are the only memory the list owns apart
    // from itself.
    DDS_XMLFileInfoList_clear(self);
}

DDS_XMLFileInfoList *DDS_XMLFileInfoList_new(void)
{
    DDS_XMLFileInfoList *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_XMLFileInfoList)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLFileInfoList)));
        return nullptr;
    }
    if (!DDS_XMLFileInfoList_initialize(self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s,
                         "XML file info list");
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_XMLFileInfoList_delete(DDS_XMLFileInfoList *self)
{
    if (self == nullptr) {
        return;
    }
    // Entries on the heap must go first, since they can be reached only through the list.
    DDS_XMLFileInfoList_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

DDS_Boolean DDS_XMLFileInfoList_assertFile(DDS_XMLFileInfoList *self, DDS_Boolean *already_parsed,
                                           const char *file_path)
{
    // Records a file by the MD5 digest of its bytes, not by its path. The same file reached by two
    // paths, or an identical copy, therefore counts as already parsed. TRUE means that the check
    // worked, also for a repeated file; only already_parsed tells the two cases apart.
    const char *const METHOD = __func__;
    if (self == nullptr || already_parsed == nullptr || file_path == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : already_parsed == nullptr ? "already_parsed"
                                                                                       : "file_path");
        return DDS_BOOLEAN_FALSE;
    }
    *already_parsed = DDS_BOOLEAN_FALSE;
    // Only regular files are read: a device or a pipe could block or never end.
    std::FILE *file = ddsxml::isRegularFile(file_path) ? std::fopen(file_path, "rb") : nullptr;
    if (file == nullptr) {
        logFileError(METHOD, file_path);
        return DDS_BOOLEAN_FALSE;
    }
    VOXCdrMD5Context md5;
    VOXCdrMD5_init(&md5);
    unsigned char block[1024];
    for (;;) {
        const std::size_t count = std::fread(block, 1, sizeof(block), file);
        VOXCdrMD5_append(&md5, block, static_cast<uint32_t>(count));
        // A block that is not full means end of file or a read error, and ferror separates them. A
        // file of 2500 bytes is read as 1024, 1024 and 452; one of exactly 2048 needs a third read
        // that returns 0.
        if (count < sizeof(block)) {
            if (std::ferror(file)) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "read file");
                std::fclose(file);
                return DDS_BOOLEAN_FALSE;
            }
            break;
        }
    }
    // A failing close counts as failure too, and it happens before the list is touched, so no
    // entry is left for such a file.
    if (std::fclose(file) != 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_CLOSE_FILE_TEMPLATE, "%s\n",
                                 file_path);
        return DDS_BOOLEAN_FALSE;
    }
    unsigned char digest[16];
    VOXCdrMD5_finish(&md5, digest);
    // A plain search over the list, which is meant to hold the few files of one document.
    for (DDS_XMLFileInfo *entry = self->first; entry != nullptr; entry = entry->next) {
        if (std::memcmp(entry->digest, digest, sizeof(digest)) == 0) {
            *already_parsed = DDS_BOOLEAN_TRUE;
            return DDS_BOOLEAN_TRUE;
        }
    }
    DDS_XMLFileInfo *entry = nullptr;
    // Embedded entries are used up first and the heap only after that. preallocated_in_use is both
    // the number taken and the index of the next free one; it goes back to zero only in clear.
    if (self->preallocated_in_use < DDS_XML_FILE_INFO_PREALLOCATED) {
        entry = &self->entries[self->preallocated_in_use++];
    } else if (!VOXOsapiHeap_allocateStructure(&entry, DDS_XMLFileInfo)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLFileInfo)));
        return DDS_BOOLEAN_FALSE;
    }
    std::memcpy(entry->digest, digest, sizeof(digest));
    entry->list = self;
    entry->next = nullptr;
    entry->prev = self->last;
    // Appends at the end. In an empty list last is null, and the entry becomes the first one as
    // well.
    if (self->last != nullptr) {
        self->last->next = entry;
    } else {
        self->first = entry;
    }
    self->last = entry;
    ++self->count;
    return DDS_BOOLEAN_TRUE;
}

// ---- Parser -----------------------------------------------------------------------------------

DDS_Boolean DDS_XMLParser_initialize_w_params(DDS_XMLParser *self, DDS_Long ignore_is_default_qos_attribute)
{
    // Builds the parser in a fixed order: engine, type context, file list, builtin classes. Each
    // failure path undoes the steps before it and clears the record, so a failed parser reads as
    // uninitialized and can be tried again.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // A parser already set up is left as it is, so a different flag value in a second call has no
    // effect.
    if (isParserInitialized(self)) {
        return DDS_BOOLEAN_TRUE;
    }
    std::memset(self, 0, sizeof(*self));
    if (!VOXXMLParser_initialize(&self->base)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "parser");
        return DDS_BOOLEAN_FALSE;
    }
    // When nonzero, the default profiles of each parsed document are dropped after a successful
    // parse.
    self->ignore_is_default_qos_attribute = ignore_is_default_qos_attribute;
    DDS_XMLTypeParseContext &context = self->type_parse_context;
    context.unbounded_string_max_length = DDS_XML_UNBOUNDED_MAX;
    context.unbounded_sequence_max_length = DDS_XML_UNBOUNDED_MAX;
    // The context points at arrays inside this same record, so a parser must not be copied or
    // moved in memory once it is initialized.
    context.include_directories = self->include_directory_list;
    context.current_file_path[0] = '\0';
    context.type_classes = self->type_classes;
    self->file_list = DDS_XMLFileInfoList_new();
    if (self->file_list == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATE_s, "XML include file info list");
        VOXXMLParser_finalize(&self->base);
        std::memset(self, 0, sizeof(*self));
        return DDS_BOOLEAN_FALSE;
    }
    // The context shares the parser's list and does not own it; the parser alone deletes it.
    context.file_list = self->file_list;
    if (!DDS_XMLParser_register_builtin_extensions(self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "Error registering builtin XML extensions");
        // Registration has already deleted its own classes when it fails, so only the list and the
        // engine part are left to undo.
        DDS_XMLFileInfoList_delete(self->file_list);
        VOXXMLParser_finalize(&self->base);
        std::memset(self, 0, sizeof(*self));
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLParser_initialize(DDS_XMLParser *self)
{
    // Zero keeps the default profiles that documents declare.
    return DDS_XMLParser_initialize_w_params(self, 0);
}

void DDS_XMLParser_finalize(DDS_XMLParser *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!isParserInitialized(self)) {
        return;
    }
    // Comes first because unregistration needs the engine part, which is taken down further on.
    DDS_XMLParser_unregister_builtin_extensions(self);
    VOXOsapiHeap_freeString(self->include_directory);
    DDS_XMLFileInfoList_delete(self->file_list);
    VOXXMLParser_finalize(&self->base);
    // Zeroing the record makes a second finalize return early and allows the parser to be
    // initialized again.
    std::memset(self, 0, sizeof(*self));
}

DDS_XMLParser *DDS_XMLParser_new_w_params(DDS_Long ignore_is_default_qos_attribute)
{
    // Allocates the record and initializes it in place; it cannot be built elsewhere and copied
    // in, since it holds pointers into itself.
    DDS_XMLParser *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_XMLParser)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLParser)));
        return nullptr;
    }
    if (!DDS_XMLParser_initialize_w_params(self, ignore_is_default_qos_attribute)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "parser");
        // A failed initialization has already released what it acquired, so only the record itself
        // is freed.
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_XMLParser *DDS_XMLParser_new(void)
{
    return DDS_XMLParser_new_w_params(0);
}

void DDS_XMLParser_delete(DDS_XMLParser *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Finalize does nothing on a parser that is not initialized, so the record is freed in either
    // case.
    DDS_XMLParser_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

DDS_XMLObject *DDS_XMLParser_parse_from_file(DDS_XMLParser *self, const char **dtd_str, int dtd_count,
                                             const char *file_path, DDS_XMLObject *root)
{
    // Sets up the include directory and the list of seen files for this document before handing it
    // to the engine. A given root is passed on so that the document can be added to an existing
    // tree, which is how the URL functions collect several files.
    const char *const METHOD = __func__;
    if (!isParserInitialized(self) || file_path == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Null with a count of zero asks for the compiled-in grammar; null with any other count is
    // refused because there are no pieces to read.
    if (dtd_str == nullptr && dtd_count != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    // The list entry points into this string, so both are reset together. Otherwise a later
    // failure would leave the type context with a freed directory.
    VOXOsapiHeap_freeString(self->include_directory);
    self->include_directory = nullptr;
    self->include_directory_list[0] = nullptr;
    const std::size_t length = std::strlen(file_path);
    if (!VOXOsapiHeap_allocateString(&self->include_directory, length)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "include path (%lu bytes)\n", static_cast<unsigned long>(length));
        return nullptr;
    }
    // One byte more than the length is copied, which brings the terminator along.
    std::memcpy(self->include_directory, file_path, length + 1);
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_XML, VOX_LOG_GET_TEMPLATE,
                           "Loading file: %s\n", file_path);
    char *slash = std::strrchr(self->include_directory, '/');
    char *backslash = std::strrchr(self->include_directory, '\\');
    // Both separators are accepted and the later one wins: "conf/qos.xml" is cut to "conf/". The
    // separator is kept so that a file name can be appended directly.
    char *last = slash > backslash ? slash : backslash;
    if (last != nullptr) {
        last[1] = '\0';
        self->include_directory_list[0] = self->include_directory;
    } else {
        // A bare file name has no directory part, so the string is dropped and the list stays
        // empty.
        VOXOsapiHeap_freeString(self->include_directory);
        self->include_directory = nullptr;
    }
    // The list is kept per document: without this, a file loaded by an earlier call would be taken
    // for a repeated one.
    DDS_XMLFileInfoList_clear(self->file_list);
    DDS_Boolean alreadyParsed = DDS_BOOLEAN_FALSE;
    // The main file is entered before any include is read, so a document that includes itself can
    // be recognized. The alreadyParsed result is not needed, as the list has just been emptied.
    if (!DDS_XMLFileInfoList_assertFile(self->file_list, &alreadyParsed, file_path)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                 "file into XML file info list\n");
        return nullptr;
    }
    ddsxml::setCurrentFilePath(self->type_parse_context.current_file_path, file_path);
    // Kept as a statement of its own because it may change dtd_count, and the new value must be in
    // place before the call below reads it.
    const char **dtd = ddsxml::defaultDtd(dtd_str, dtd_count, false);
    DDS_XMLObject *result = VOXXMLParser_parseFromFile(&self->base, dtd, dtd_count, file_path, root, nullptr);
    if (result == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "File: %s\n",
                                 file_path);
        // Runs right after the failure, while the engine still holds the error kind and the
        // version of this document.
        ddsxml::versionCheck(&self->base, METHOD);
        return nullptr;
    }
    if (self->ignore_is_default_qos_attribute) {
        clearDefaultProfiles(result);
    }
    return result;
}

DDS_XMLObject *DDS_XMLParser_parse_from_string(DDS_XMLParser *self, const char **dtd_str, int dtd_count,
                                               const char **xml_str, int xml_count, DDS_XMLObject *root)
{
    const char *const METHOD = __func__;
    // Like parsing from a file, but text has no place on disk, so no include directory is set. The
    // document may come in several pieces, and at least one is required.
    if (!isParserInitialized(self) || xml_str == nullptr || xml_count <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (dtd_str == nullptr && dtd_count != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    // A directory left from an earlier file must go, or includes in this text would be looked up
    // next to that unrelated file.
    VOXOsapiHeap_freeString(self->include_directory);
    self->include_directory = nullptr;
    self->include_directory_list[0] = nullptr;
    self->type_parse_context.current_file_path[0] = '\0';
    const char **dtd = ddsxml::defaultDtd(dtd_str, dtd_count, false);
    DDS_XMLObject *result = VOXXMLParser_parseFromString(&self->base, dtd, dtd_count, xml_str, xml_count, root,
                                                         nullptr);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "Error parsing string");
        ddsxml::versionCheck(&self->base, METHOD);
        return nullptr;
    }
    if (self->ignore_is_default_qos_attribute) {
        clearDefaultProfiles(result);
    }
    return result;
}

DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndFile(DDS_XMLParser *self,
                                                              struct DDS_StringSeq *string_profile_dtd,
                                                              const char *file_path, DDS_XMLObject *root)
{
    // The vector lives until this function returns, so the piece pointers stay valid for the whole
    // parse.
    std::vector<const char *> pieces;
    if (!dtdPieces("DDS_XMLParser_parseFromStringProfileDtdAndFile", string_profile_dtd, pieces)) {
        return nullptr;
    }
    // An empty vector may still return a non-null data pointer, and defaultDtd picks the
    // compiled-in grammar only for null with zero, so null is passed explicitly.
    return DDS_XMLParser_parse_from_file(self, pieces.empty() ? nullptr : pieces.data(),
                                         static_cast<int>(pieces.size()), file_path, root);
}

DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndString(DDS_XMLParser *self,
                                                                struct DDS_StringSeq *string_profile_dtd,
                                                                const char **xml_str, int xml_count,
                                                                DDS_XMLObject *root)
{
    std::vector<const char *> pieces;
    if (!dtdPieces("DDS_XMLParser_parseFromStringProfileDtdAndString", string_profile_dtd, pieces)) {
        return nullptr;
    }
    // As in the file variant, an empty sequence must arrive as null with zero to select the
    // compiled-in grammar.
    return DDS_XMLParser_parse_from_string(self, pieces.empty() ? nullptr : pieces.data(),
                                           static_cast<int>(pieces.size()), xml_str, xml_count, root);
}

}  // extern "C"

namespace {

/* Groups nest only as an alternative that is itself a bracketed group; no configuration needs
 * more than a few levels, and the bound keeps a hostile text ("[[[[...") from exhausting the
 * stack. */
constexpr int kMaxUrlGroupNesting = 16;

// Strips spaces and tabs only; a line break counts as part of the text. The result is a view into
// the same characters, so it is valid only as long as they are.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

/* One URL group, read from a view of the caller's text (a group's alternatives are views into
 * it, never copies); depth counts the groups around it. */
DDS_ReturnCode_t parseUrlGroup(DDS_XMLParser *self, DDS_XMLObject **root_out, DDS_Boolean *foundFlag,
                               const char **dtd_str, int dtd_count, std::string_view text, DDS_XMLObject *root,
                               DDS_Boolean required, int depth)
{
    // Written out because __func__ would put the name of this internal function into the log, not
    // that of the public one.
    static const char *const METHOD = "DDS_XMLParser_parse_from_url_group";
    DDS_XMLObject *current = root;
    // root_out is optional. The malformed text errors return without calling this, so the caller's
    // variable then keeps its old value.
    auto setOut = [&](DDS_XMLObject *value) {
        if (root_out != nullptr) {
            *root_out = value;
        }
    };
    // Only the front is trimmed here, so that the tests on the first character work. A bare path
    // is trimmed at both ends further down.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '[') {
        // The last bracket is searched for, so an inner group stays whole inside the outer one.
        // Whatever follows that bracket is ignored.
        const std::size_t close = text.rfind(']');
        if (close == std::string_view::npos) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "malformed url");
            return DDS_RETCODE_ERROR;
        }
        // The outermost group has depth 0, so 16 groups within each other are accepted and the
        // 17th is refused.
        if (depth >= kMaxUrlGroupNesting) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s,
                             "malformed url: groups nested deeper than 16 levels");
            return DDS_RETCODE_ERROR;
        }
        std::string_view rest = text.substr(1, close - 1);
        bool more = true;
        while (more && !*foundFlag) {
            const std::size_t bar = rest.find('|');
            more = bar != std::string_view::npos;
            const std::string_view alternative = trimmed(more ? rest.substr(0, bar) : rest);
            if (more) {
                rest.remove_prefix(bar + 1);
            }
            // Starts out as the present tree, so an alternative that loads nothing leaves it
            // unchanged.
            DDS_XMLObject *grown = current;
            // Each alternative is optional by itself, since a missing file only means that the
            // next one is tried. Whether the group as a whole must succeed is decided after the
            // loop.
            const DDS_ReturnCode_t rc = parseUrlGroup(self, &grown, foundFlag, dtd_str, dtd_count, alternative,
                                                      current, DDS_BOOLEAN_FALSE, depth + 1);
            // A file that exists but does not parse ends the group with an error; the remaining
            // alternatives are no substitute for it.
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "load profile");
                setOut(nullptr);
                return rc;
            }
            current = grown;
        }
        setOut(current);
        if (!*foundFlag && required) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "open profiles file");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // The file marker takes precedence: text that contains both markers is treated as a file.
    const std::size_t fileMarker = text.find("file://");
    const std::size_t stringMarker = text.find("str://\"");
    if (fileMarker == std::string_view::npos && stringMarker != std::string_view::npos) {
        const std::string_view start = text.substr(stringMarker + 7);
        const std::size_t end = start.rfind('"');
        if (end == std::string_view::npos) {
            DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "Malformed xml url");
            return DDS_RETCODE_ERROR;
        }
        // The view is not terminated by a zero, and the parser takes C strings, so the text has to
        // be copied.
        std::string xml;
        try {
            xml.assign(start.substr(0, end));
        } catch (...) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "out of resources: xmlString");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        const char *pieces[] = {xml.c_str()};
        current = DDS_XMLParser_parse_from_string(self, dtd_str, dtd_count, pieces, 1, current);
        setOut(current);
        if (current == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "load profile");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    const std::string path(fileMarker != std::string_view::npos ? text.substr(fileMarker + 7) : trimmed(text));
    // Empty text ends up here too: an empty path cannot be opened, so when it is optional it loads
    // nothing and returns OK with the tree unchanged.
    if (!canOpen(path.c_str())) {
        if (required) {
            logFileError(METHOD, path.c_str());
            return DDS_RETCODE_ERROR;
        }
        setOut(current);
        return DDS_RETCODE_OK;
    }
    *foundFlag = DDS_BOOLEAN_TRUE;
    // The flag is set before the parse, so it reports that a file was there even when its contents
    // then fail to parse.
    current = DDS_XMLParser_parse_from_file(self, dtd_str, dtd_count, path.c_str(), current);
    setOut(current);
    if (current == nullptr) {
        DDSLog_exceptionFor(METHOD, DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s,
                         fileMarker != std::string_view::npos ? "load profiles" : "Malformed xml url");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_XMLParser_parse_from_url_group(DDS_XMLParser *self, DDS_XMLObject **root_out,
                                                    DDS_Boolean *found, const char **dtd_str, int dtd_count,
                                                    const char *url_group, DDS_XMLObject *root,
                                                    DDS_Boolean required)
{
    // The local flag stands in when the caller does not ask for the result, so the code below can
    // use the pointer without testing it.
    DDS_Boolean localFound = DDS_BOOLEAN_FALSE;
    DDS_Boolean *foundFlag = found != nullptr ? found : &localFound;
    *foundFlag = DDS_BOOLEAN_FALSE;
    if (self == nullptr || url_group == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "url_group");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The text is passed as a view of the caller's string, which must stay unchanged during the
    // call.
    return parseUrlGroup(self, root_out, foundFlag, dtd_str, dtd_count, url_group, root, required, 0);
}

DDS_XMLObject *DDS_XMLParser_parse_from_url_list(DDS_XMLParser *self, const char **dtd_str, int dtd_count,
                                                 const char *url_list, DDS_XMLObject *root)
{
    // Loads each element of a list separated by semicolons into one tree, passing the tree grown
    // so far on to the next. Each element is a URL group of its own: "a.xml;[b.xml|c.xml]" loads
    // a.xml and then the first of the other two that can be opened.
    if (self == nullptr || url_list == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "url_list");
        return nullptr;
    }
    // A trailing ';' yields one more, empty, element, which loads nothing.
    DDS_StringSeq urls = DDS_SEQUENCE_INITIALIZER;
    // Declared before the sequence is filled, so its strings are released on every return path,
    // including a split that fails halfway.
    const vox::osapi::ScopeExit finalizeUrls([&urls] { DDS_StringSeq_finalize(&urls); });
    if (DDS_StringSeq_from_delimited_string(&urls, url_list, ';') != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "load profiles form url group");
        return nullptr;
    }
    DDS_XMLObject *current = root;
    const DDS_Long count = DDS_StringSeq_get_length(&urls);
    for (DDS_Long i = 0; i < count; ++i) {
        const char *element = DDS_StringSeq_get(&urls, i);
        DDS_XMLObject *grown = current;
        // Elements are optional, so missing files are passed over silently, while a malformed
        // element or a file that does not parse ends the whole list. A null element is read as
        // empty text.
        if (DDS_XMLParser_parse_from_url_group(self, &grown, nullptr, dtd_str, dtd_count,
                                               element != nullptr ? element : "", current,
                                               DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_FAILURE_s, "load profiles form url group");
            return nullptr;
        }
        current = grown;
    }
    // With a null root and no element loaded this is null, the same value as after an error, so a
    // caller who starts without a tree cannot tell the two apart by the result.
    return current;
}

void DDS_XMLParser_free_dom(DDS_XMLParser *self, DDS_XMLObject *dom)
{
    // Releases a tree through the engine part of the parser. That part is not checked here, so
    // trees must be freed before the parser is finalized.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    VOXXMLParser_freeDOM(&self->base, dom);
}

const VOXXMLVersionInfo *DDS_XMLParser_get_last_xml_version(DDS_XMLParser *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Returns the record that versionCheck compares. The pointer, and the version text inside it,
    // can be null, so both must be tested before use.
    return VOXXMLParser_getLastXmlVersion(&self->base);
}

}  // extern "C"
