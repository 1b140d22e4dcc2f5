// Included type files (include) and the type-only parser that reads them.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "xml/dds_c_xml_converters.h"
#include "xml/dds_c_xml_dtd.h"
#include "xml/dds_c_xml_parser_impl.hpp"
#include "xml/dds_c_xml_typecode.h"
#include "xml/xml_save_context.h"

namespace {

// Included files nest through the C stack (each level is a parse inside a callback); the depth is
// bounded so that a chain of distinct files cannot exhaust it.
const int MAX_INCLUDE_DEPTH = 64;
// Counts per thread because the nesting it guards consumes that thread's own stack; parses running
// in other threads do not add to it.
thread_local int g_includeDepth = 0;

// Both createOwnClasses and the unregistering walk this table, so a tag added here is created,
// registered and removed together. The position of a tag is also its slot in type_classes.
const char *const TYPE_TAGS[] = {"types", "module", "enum", "bitset", "struct", "valuetype",
                                 "sparse_valuetype", "union", "typedef", "const", "include"};
// Must equal the number of entries in TYPE_TAGS and stay below DDS_XML_TYPE_CLASS_SLOTS: readers
// of type_classes stop at the first null slot.
const int TYPE_TAG_COUNT = 11;

// Asks about the file's kind before opening it, since opening a pipe or a device can block or have
// side effects. The trial open then shows that this process can read it, so an unreadable file
// counts as absent and the search moves on.
bool fileExists(const std::string &path)
{
    if (!ddsxml::isRegularFile(path.c_str())) {
        return false;
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// The file an include names, searched next to the including file, then along the include
// directories; the name as written when none exists.
std::string resolveInclude(const DDS_XMLTypeParseContext *context, const char *file)
{
    static const char *const METHOD = "DDS_XMLInclude_initialize";
    // The directory already ends with its separator, so the name is appended directly: "/a/b/" and
    // "t.xml" give "/a/b/t.xml". An empty directory, as in a parse from a string, skips this step.
    if (context->current_file_path[0] != '\0') {
        const std::string candidate = std::string(context->current_file_path) + file;
        // size() leaves out the terminator, so the longest accepted path has DDS_XML_FILE_PATH_MAX
        // - 1 characters. A longer one is only warned about, and the include directories still get
        // their turn.
        if (candidate.size() >= DDS_XML_FILE_PATH_MAX) {
            DDSLog_messageTemplateFor(METHOD, VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                      "Resolved path for file '%s'.\n", file);
        } else if (fileExists(candidate)) {
            return candidate;
        }
    }
    // The list ends with a null pointer and may itself be null. Its order is the priority: the
    // first directory holding the file wins. Entries carry no final separator of their own, so one
    // is put in: "/inc" and "t.xml" give "/inc/t.xml".
    for (const char **dir = context->include_directories; dir != nullptr && *dir != nullptr; ++dir) {
        const std::string candidate = std::string(*dir) + "/" + file;
        if (candidate.size() >= DDS_XML_FILE_PATH_MAX) {
            DDSLog_messageTemplateFor(METHOD, VOX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                      "Resolved path for file '%s' with include path '%s' (path too long, should "
                                      "be less than %d bytes)\n", file, *dir, DDS_XML_FILE_PATH_MAX);
            continue;
        }
        if (fileExists(candidate)) {
            return candidate;
        }
    }
    // Nothing matched, so the name goes on as written; an absolute name normally ends up here. If
    // it cannot be opened either, the nested parse reports the failure.
    return file;
}

// Fills type_classes in the order of TYPE_TAGS. On failure it returns at once and leaves the
// classes made so far in their slots; the registering method that called it deletes them.
bool createOwnClasses(DDS_XMLTypeCodeParser *self)
{
    for (int i = 0; i < TYPE_TAG_COUNT; ++i) {
        const char *tag = TYPE_TAGS[i];
        const bool include = std::strcmp(tag, "include") == 0;
        // These tags receive the length limits of type_settings as user data. The include class
        // gets the whole context instead, and module, enum, bitset and const get none.
        const bool settings = std::strcmp(tag, "types") == 0 || std::strcmp(tag, "struct") == 0 ||
                              std::strcmp(tag, "valuetype") == 0 || std::strcmp(tag, "sparse_valuetype") == 0 ||
                              std::strcmp(tag, "union") == 0 || std::strcmp(tag, "typedef") == 0;
        // Plain element handlers are the starting values, so a tag for which
        // DDS_XMLTypeElement_get_methods sets nothing still has working callbacks. The lookup must
        // therefore come after this line.
        DDS_XMLElementMethods methods{DDS_XMLPlainElement_on_start_tag, DDS_XMLPlainElement_on_end_tag,
                                      DDS_XMLPlainElement_new, DDS_XMLPlainElement_delete, nullptr};
        DDS_XMLTypeElement_get_methods(tag, &methods);
        // The pointers lead into self, so the classes must not be used after this parser is gone.
        // A nested parser that borrows them keeps working with the context and settings of the
        // parser that created them, not with its own copies.
        void *userData = include ? static_cast<void *>(&self->context)
                         : settings ? static_cast<void *>(&self->type_settings) : nullptr;
        self->type_classes[i] =
                include ? DDS_XMLExtensionClass_new(tag, userData, 0, 0, DDS_XMLInclude_on_start_tag,
                                                    DDS_XMLInclude_on_end_tag, DDS_XMLInclude_new,
                                                    DDS_XMLInclude_delete, nullptr)
                        : DDS_XMLExtensionClass_new(tag, userData, 1, std::strcmp(tag, "types") == 0 ? 1 : 0,
                                                    methods.on_start_tag, methods.on_end_tag, methods.create,
                                                    methods.destroy, methods.save);
        if (self->type_classes[i] == nullptr) {
            const std::string message = std::string("XML class extension <") + tag + ">";
            DDSLog_exception(DDS_SUBMODULE_MASK_XML,
                             VOX_LOG_CREATE_s, message.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

// ---- include ------------------------------------------------------------------------------------

DDS_Boolean DDS_XMLInclude_initialize(DDS_XMLInclude *self, DDS_XMLExtensionClass *extension_class,
                                      DDS_XMLObject *parent, const char **attr, DDS_XMLContext *context)
{
    // Runs while the enclosing document is still being parsed: it records the file attribute,
    // finds the file, and parses it at once under the same parent. When it returns true, the
    // included content has been read or the file was already in the list.
    if (self == nullptr || context == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "context");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->base.initializedMark == VOX_XML_OBJECT_INITIALIZED_MARK) {
        return DDS_BOOLEAN_TRUE;
    }
    // Clears file as well, so that a failure before the name is copied does not make finalize free
    // a stray pointer.
    std::memset(self, 0, sizeof(*self));
    if (!DDS_XMLObject_initialize(&self->base, extension_class, parent, VOXXMLHelper_getAttribute(attr, "name"),
                                  nullptr)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                 "XML include object\n");
        return DDS_BOOLEAN_FALSE;
    }
    // Usable only once the base object is initialized, because finalize ignores an object without
    // the mark. It also sets the error of the running parse, so the enclosing document fails
    // together with its include.
    auto fail = [&]() {
        context->error = 1;
        DDS_XMLInclude_finalize(self);
        return DDS_BOOLEAN_FALSE;
    };
    const char *file = VOXXMLHelper_getAttribute(attr, "file");
    if (file == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "Parse error at line %d: Attribute '%s' is required\n",
                                 DDS_XMLContext_get_current_line_number(context), "file");
        return fail();
    }
    // The length leaves out the terminator, which the copy below adds by taking length + 1 bytes.
    const std::size_t length = std::strlen(file);
    if (!VOXOsapiHeap_allocateString(&self->file, length)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "duplicate filename (%lu bytes)\n", static_cast<unsigned long>(length));
        return fail();
    }
    std::memcpy(self->file, file, length + 1);
    // The context of the parser that created the include class. Nested parsers borrow that class,
    // so each level of a chain reads and updates this one context, including its current directory
    // and file list.
    auto *typeContext = static_cast<DDS_XMLTypeParseContext *>(VOXXMLExtensionClass_getUserData(extension_class));
    if (typeContext == nullptr || typeContext->file_list == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "user_data");
        return fail();
    }
    // The resolved path, not the written name, goes into the list: the same name included from two
    // directories may mean two different files.
    const std::string resolved = resolveInclude(typeContext, file);
    DDS_Boolean alreadyParsed = DDS_BOOLEAN_FALSE;
    if (!DDS_XMLFileInfoList_assertFile(typeContext->file_list, &alreadyParsed, resolved.c_str())) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE,
                                 "File '%s' in file info list\n", resolved.c_str());
        return fail();
    }
    // A listed file counts as success without a second parse. This ends cycles: when a.xml
    // includes b.xml and b.xml includes a.xml again, the second mention of a.xml stops here. It
    // also keeps a file shared by two includes from defining its types twice.
    if (alreadyParsed) {
        return DDS_BOOLEAN_TRUE;
    }
    // The counter holds the levels already running, so values 0 to 63 pass and 64 nested parses
    // can be active; the next one is refused. The list check above cannot bound this, since it
    // stops only repeated files.
    if (g_includeDepth >= MAX_INCLUDE_DEPTH) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "Error in include file '%s' at line %d: includes nested deeper than %d\n",
                                 resolved.c_str(), DDS_XMLContext_get_current_line_number(context),
                                 MAX_INCLUDE_DEPTH);
        return fail();
    }
    // Saved because the included file may lie in another directory. Its own includes must resolve
    // from there, while those following it in the enclosing file must again resolve from the old
    // directory. Every way out after this point has to put the saved path back.
    char savedPath[DDS_XML_FILE_PATH_MAX];
    std::memcpy(savedPath, typeContext->current_file_path, sizeof(savedPath));
    ddsxml::setCurrentFilePath(typeContext->current_file_path, resolved.c_str());
    // Created after the directory is changed, because the new parser copies the path out of this
    // context. It takes over the class set and the file list of the context, so no second set is
    // built and repeats are recognised across all levels.
    DDS_XMLTypeCodeParser *typeParser = DDS_XMLTypeCodeParser_new_w_include_class_info(typeContext);
    if (typeParser == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                 "XML type definition parser\n");
        std::memcpy(typeContext->current_file_path, savedPath, sizeof(savedPath));
        return fail();
    }
    // Has to be set before the parse starts, as it changes how the parser treats the document it
    // is about to read.
    VOXXMLParser_setIncludeMode(&typeParser->base, 1);
    // The parent is open in the running parse; the nested parse starts from a clean state.
    void *savedParse = parent != nullptr ? parent->openParse : nullptr;
    const int32_t savedDepth = parent != nullptr ? parent->openDepth : 0;
    const int32_t savedFlags = parent != nullptr ? parent->openFlags : 0;
    // The nested parse works on the same parent object, so the open state is put aside here and
    // brought back right after the call, before the result is looked at. A failed include thus
    // also leaves the parent as the outer parse expects it.
    if (parent != nullptr) {
        parent->openParse = nullptr;
        parent->openDepth = 0;
        parent->openFlags = 0;
    }
    ++g_includeDepth;
    // Uses the type grammar explicitly, so an included file may hold only type definitions
    // whatever the grammar of the enclosing document. The topic name of the running parse is
    // passed on.
    DDS_XMLObject *result = VOXXMLParser_parseFromFile(&typeParser->base, DDS_XML_TYPECODE_DTD,
                                                       DDS_XML_DTD_PIECE_COUNT, resolved.c_str(), parent,
                                                       context->currentTopicName);
    --g_includeDepth;
    if (parent != nullptr) {
        parent->openParse = savedParse;
        parent->openDepth = savedDepth;
        parent->openFlags = savedFlags;
    }
    // Deleting the nested parser leaves the borrowed classes and the shared file list alone; the
    // outer parse goes on using both. Below, the result is only tested for null.
    DDS_XMLTypeCodeParser_delete(typeParser);
    std::memcpy(typeContext->current_file_path, savedPath, sizeof(savedPath));
    if (result == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                 "Error in include file '%s' at line %d\n", resolved.c_str(),
                                 DDS_XMLContext_get_current_line_number(context));
        return fail();
    }
    return DDS_BOOLEAN_TRUE;
}

// Does nothing for null or for an object without the initialized mark, which lets the failure
// paths call it without first checking how far the set-up came. The memory of the object itself
// stays with the caller.
void DDS_XMLInclude_finalize(DDS_XMLInclude *self)
{
    if (self == nullptr || self->base.initializedMark != VOX_XML_OBJECT_INITIALIZED_MARK) {
        return;
    }
    VOXOsapiHeap_freeString(self->file);
    self->file = nullptr;
    VOXXMLObject_finalize(&self->base);
}

// The create callback of the include class. Since initialization parses the included file,
// creating the element is what pulls in its content. Returns null after a failure that has been
// logged.
DDS_XMLObject *DDS_XMLInclude_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                  const char **attr, DDS_XMLContext *context)
{
    DDS_XMLInclude *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_XMLInclude)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "DDS_XMLInclude (%lu bytes)\n", static_cast<unsigned long>(sizeof(DDS_XMLInclude)));
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    if (!DDS_XMLInclude_initialize(self, extension_class, parent, attr, context)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                 "XML include object\n");
        // Only the memory is left to release: a failed initialization has already finalized
        // whatever it had set up.
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    // Handing out the address of the base and casting it back in delete and save works only while
    // base is the first member of DDS_XMLInclude.
    return &self->base;
}

void DDS_XMLInclude_delete(DDS_XMLObject *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_XMLInclude_finalize(reinterpret_cast<DDS_XMLInclude *>(self));
    VOXOsapiHeap_freeStructure(self);
}

// Nothing is left to do at the tags, since the file was read when the element was created. The
// class is still given both callbacks.
void DDS_XMLInclude_on_start_tag(DDS_XMLObject *, const char *, const char **, DDS_XMLContext *)
{
}

void DDS_XMLInclude_on_end_tag(DDS_XMLObject *, const char *, const char *, DDS_XMLContext *)
{
}

// Writes the include back as a reference, with the name as it stood in the attribute rather than
// the resolved path, so the output does not depend on where the file was found. The included
// content is not written here. After an earlier error in dst it does nothing.
void DDS_XMLInclude_save(const DDS_XMLObject *object, struct VOXXMLSaveContext *dst)
{
    const auto *self = reinterpret_cast<const DDS_XMLInclude *>(object);
    if (self == nullptr || dst == nullptr || dst->error || self->base.saveExcluded) {
        return;
    }
    VOXXMLSaveContext_indent(dst);
    VOXXMLSaveContext_freeform(dst, "<%s file=\"%s\"/>\n", "include", self->file != nullptr ? self->file : "");
}

// ---- Type-only parser -------------------------------------------------------------------------

DDS_Boolean DDS_XMLTypeCodeParser_register_builtin_extensions(DDS_XMLTypeCodeParser *self,
                                                              DDS_XMLExtensionClass **classes)
{
    // Taken here as a variable for the log call further down, which passes the method name itself.
    const char *const METHOD = __func__;
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Unused slots must be null: the registering loop below, and a nested parser borrowing this
    // array, both take the first null as the end.
    std::memset(self->type_classes, 0, sizeof(self->type_classes));
    if (classes != nullptr) {
        // Remembers who owns the classes. Borrowed ones are registered with this parser but
        // deleted by their creator, which must outlive this parser.
        self->borrowed_classes = 1;
        // Stops one slot early so that the last one stays null and the array keeps its end mark
        // even when the given list is longer.
        for (int i = 0; i < DDS_XML_TYPE_CLASS_SLOTS - 1 && classes[i] != nullptr; ++i) {
            self->type_classes[i] = classes[i];
        }
    } else {
        self->borrowed_classes = 0;
        if (!createOwnClasses(self)) {
            // Covers a partly filled array, as createOwnClasses may stop at any tag. Nothing is
            // registered yet, so the classes can be deleted directly.
            for (DDS_XMLExtensionClass *&cls : self->type_classes) {
                if (cls != nullptr) {
                    DDS_XMLExtensionClass_delete(cls);
                    cls = nullptr;
                }
            }
            return DDS_BOOLEAN_FALSE;
        }
    }
    for (int i = 0; i < DDS_XML_TYPE_CLASS_SLOTS && self->type_classes[i] != nullptr; ++i) {
        if (!VOXXMLParser_registerExtensionClass(&self->base, self->type_classes[i])) {
            if (DDSLog_enabled(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_XML)) {
                VOXLogParamString_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__,
                                                  METHOD, "Error registering the extension %s\n",
                                                  self->type_classes[i]->tagName);
            }
            // Classes not registered yet are deleted here; the registered ones on unregistering.
            if (!self->borrowed_classes) {
                // Starts at i because the class that failed is not registered either. Slots before
                // i are left to the unregistering call; deleting them here too would free them
                // twice.
                for (int j = i; j < DDS_XML_TYPE_CLASS_SLOTS; ++j) {
                    if (self->type_classes[j] != nullptr) {
                        DDS_XMLExtensionClass_delete(self->type_classes[j]);
                        self->type_classes[j] = nullptr;
                    }
                }
            }
            DDS_XMLTypeCodeParser_unregister_builtin_extensions(self);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLTypeCodeParser_unregister_builtin_extensions(DDS_XMLTypeCodeParser *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Goes by tag and deletes what the parser hands back, not what type_classes holds, so a class
    // that did not get registered is not touched. A tag without a class yields null, which makes a
    // second call harmless.
    for (const char *tag : TYPE_TAGS) {
        DDS_XMLExtensionClass *cls = VOXXMLParser_unregisterExtensionClass(&self->base, tag);
        if (cls != nullptr && !self->borrowed_classes) {
            DDS_XMLExtensionClass_delete(cls);
        }
    }
    std::memset(self->type_classes, 0, sizeof(self->type_classes));
}

// Builds a parser from the settings of another one. A file list or class set present in the
// context is shared and must outlive the new parser; a missing one is created and owned here. Null
// comes back after a logged failure, with everything undone.
DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new_w_include_class_info(const DDS_XMLTypeParseContext *context)
{
    if (context == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "context");
        return nullptr;
    }
    DDS_XMLTypeCodeParser *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_XMLTypeCodeParser)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_XMLTypeCodeParser)));
        return nullptr;
    }
    if (!VOXXMLParser_initialize(&self->base)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "parser");
        // The base did not come up, so there is nothing to finalize and only the memory is freed.
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    // The limits are kept twice: type_settings is what this parser's own type classes read, and
    // context is what a nested parser copies from.
    self->type_settings.unbounded_string_max_length = context->unbounded_string_max_length;
    self->type_settings.unbounded_sequence_max_length = context->unbounded_sequence_max_length;
    self->context.unbounded_string_max_length = context->unbounded_string_max_length;
    self->context.unbounded_sequence_max_length = context->unbounded_sequence_max_length;
    self->context.include_directories = context->include_directories;
    std::memcpy(self->context.current_file_path, context->current_file_path, DDS_XML_FILE_PATH_MAX);
    // Ends the path even if the copied array held no terminator, since later code treats it as a
    // string.
    self->context.current_file_path[DDS_XML_FILE_PATH_MAX - 1] = '\0';
    bool ok = true;
    // own_file_list is set only when the list is created here, and finalize relies on that: a list
    // taken from the context stays with its owner.
    if (context->file_list != nullptr) {
        self->context.file_list = context->file_list;
    } else {
        self->own_file_list = DDS_XMLFileInfoList_new();
        if (self->own_file_list == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_CREATE_s, "XML include file info list");
            ok = false;
        }
        self->context.file_list = self->own_file_list;
    }
    // A null class set makes the registering method create its own. Without a file list the step
    // is skipped, because an include could not be processed.
    if (ok && !DDS_XMLTypeCodeParser_register_builtin_extensions(self, context->type_classes)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "Error registering builtin XML extensions");
        ok = false;
    }
    // From here on, includes met by this parser pass its classes to their nested parsers instead
    // of building new ones.
    self->context.type_classes = self->type_classes;
    if (!ok) {
        DDS_XMLTypeCodeParser_finalize(self);
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_INIT_FAILURE_s, "parser");
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new(DDS_Long unbounded_string_max_length,
                                                 DDS_Long unbounded_sequence_max_length,
                                                 const char **include_directories, DDS_XMLExtensionClass **classes)
{
    DDS_XMLTypeParseContext context;
    // The zeros matter: a null file list makes the new parser own one, and the empty path means no
    // including file is known yet.
    std::memset(&context, 0, sizeof(context));
    context.unbounded_string_max_length = unbounded_string_max_length;
    context.unbounded_sequence_max_length = unbounded_sequence_max_length;
    context.include_directories = include_directories;
    context.type_classes = classes;
    return DDS_XMLTypeCodeParser_new_w_include_class_info(&context);
}

void DDS_XMLTypeCodeParser_finalize(DDS_XMLTypeCodeParser *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // A parser whose base is not initialized has no registered classes to look up, so there is
    // nothing to take apart.
    if (self->base.initializedMark == 0) {
        return;
    }
    DDS_XMLFileInfoList_delete(self->own_file_list);
    self->own_file_list = nullptr;
    // Must come before the base is finalized, as the classes are looked up through it.
    DDS_XMLTypeCodeParser_unregister_builtin_extensions(self);
    VOXXMLParser_finalize(&self->base);
}

void DDS_XMLTypeCodeParser_delete(DDS_XMLTypeCodeParser *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_XMLTypeCodeParser_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

// Parses a top-level type file. The include directories are searched first and the path as written
// is the fallback, whereas an include looks next to its including file first.
DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_file(DDS_XMLTypeCodeParser *self, const char **dtd_str,
                                                     int dtd_count, const char *file, DDS_XMLObject *parent,
                                                     const char *topic_name)
{
    if (self == nullptr || file == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (dtd_str == nullptr && dtd_count != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    std::string path = file;
    for (const char **dir = self->context.include_directories; dir != nullptr && *dir != nullptr; ++dir) {
        // The 1 stands for the separator. With a directory of 10 and a name of 20 characters the
        // path has 31, which must fit in DDS_XML_FILE_PATH_MAX - 1. Unlike in resolveInclude, a
        // path that is too long ends the parse instead of moving to the next directory.
        if (std::strlen(*dir) + std::strlen(file) + 1 > DDS_XML_FILE_PATH_MAX - 1) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "filename is too long: %s%s\n", *dir, file);
            return nullptr;
        }
        const std::string candidate = std::string(*dir) + "/" + file;
        if (fileExists(candidate)) {
            path = candidate;
            break;
        }
    }
    // Only an own list is cleared; a shared one still describes the parse it belongs to. Clearing
    // lets a parser be used again for files it has read before, and entering the top-level file
    // first makes an include that leads back to it count as already parsed.
    if (self->own_file_list != nullptr) {
        DDS_XMLFileInfoList_clear(self->own_file_list);
        DDS_Boolean alreadyParsed = DDS_BOOLEAN_FALSE;
        if (!DDS_XMLFileInfoList_assertFile(self->own_file_list, &alreadyParsed, path.c_str())) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ASSERT_FAILURE_s, "file info");
            return nullptr;
        }
    }
    // Uses the path that was found, so that includes resolve from the directory the file was
    // really read from. Must be set before the parse, which processes the includes as it meets
    // them.
    ddsxml::setCurrentFilePath(self->context.current_file_path, path.c_str());
    // Replaces a missing grammar and changes dtd_count to match, so it has to run before the count
    // is passed to the parse.
    const char **dtd = ddsxml::defaultDtd(dtd_str, dtd_count, true);
    DDS_XMLObject *result = VOXXMLParser_parseFromFile(&self->base, dtd, dtd_count, path.c_str(), parent, topic_name);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "Error parsing XML");
    }
    return result;
}

DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_string(DDS_XMLTypeCodeParser *self, const char **dtd_str,
                                                       int dtd_count, const char **xml_str, int xml_count,
                                                       DDS_XMLObject *parent, const char *topic_name)
{
    if (self == nullptr || xml_str == nullptr || xml_count <= 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (dtd_str == nullptr && dtd_count != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    // A string has no directory. Emptying the path drops the one left by an earlier parse from a
    // file, so includes are looked up in the include directories and then as written.
    self->context.current_file_path[0] = '\0';
    const char **dtd = ddsxml::defaultDtd(dtd_str, dtd_count, true);
    DDS_XMLObject *result = VOXXMLParser_parseFromString(&self->base, dtd, dtd_count, xml_str, xml_count, parent,
                                                         topic_name);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ANY_s, "Error parsing XML");
    }
    return result;
}

// Frees a tree through the parser's base, so it has to be called while the parser still exists,
// before DDS_XMLTypeCodeParser_delete.
void DDS_XMLTypeCodeParser_free_dom(DDS_XMLTypeCodeParser *self, DDS_XMLObject *dom)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (dom == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_BAD_PARAMETER_s, "DOM");
        return;
    }
    VOXXMLParser_freeDOM(&self->base, dom);
}

}  // extern "C"
