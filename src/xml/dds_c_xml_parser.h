/* The library's XML parser: the core engine with the builtin tag classes, the compiled-in document
 * type definition, the record of the documents read during one top-level parse (by content digest),
 * the context of type definitions, profile sources given as URL groups and lists; the root element
 * (dds), configuration variables and included type files with the type-only parser. */
#ifndef redevadi_xml_dds_c_xml_parser_h
#define redevadi_xml_dds_c_xml_parser_h

#include "redevadi/common/dds_c_string_sequences.h"
#include "xml/dds_c_xml_object.h"
#include "xml/xml_parser.h"

/* Both DDS_XMLParser and DDS_XMLTypeCodeParser size their type_classes array with this, and
   DDS_XMLTypeParseContext passes such an array on as a bare pointer without a length. The two
   arrays therefore have to keep the same size. */
#define DDS_XML_TYPE_CLASS_SLOTS 12
#define DDS_XML_BUILTIN_CLASS_COUNT 38
/* Sizes current_file_path, which lies inside the context itself. With the terminating null
   counted, the longest path that fits has 511 characters. */
#define DDS_XML_FILE_PATH_MAX 512
/* Sizes the entries array inside DDS_XMLFileInfoList, so raising it enlarges every list by that
   many records, whether they are used or not. */
#define DDS_XML_FILE_INFO_PREALLOCATED 32
#define DDS_XML_FILE_INFO_LIST_MARK 123456
/* Equals 2^31 - 1, the largest value a signed 32-bit integer can hold. Adding even one to it, say
   for a terminating null, overflows, so size calculations need a wider type or a check first. */
#define DDS_XML_UNBOUNDED_MAX 2147483647

/* Declared ahead because each record points back to its list, while the list embeds an array of
   records and so needs the full record type first. */
struct DDS_XMLFileInfoList;

/* A node of a doubly linked chain. Nodes refer to each other and to their list by address, so a
   node that is linked in must not be moved or copied to another place. */
struct DDS_XMLFileInfo {
    struct DDS_XMLFileInfoList *list;
    struct DDS_XMLFileInfo *next;
    struct DDS_XMLFileInfo *prev;
    /* A node inside the list's entries array shares the list's storage and cannot be freed by
       itself; a node allocated separately has to be. Code that removes nodes must keep the two
       kinds apart. */
    int32_t preallocated;
    /* Raw bytes, not a string: a zero byte may occur anywhere, so compare all 16 with memcmp
       rather than a string function. As the key is the content and not the path, two identical
       copies under different file names count as one document. */
    unsigned char digest[16];
};

/* Documents already read during the current top-level parse, identified by content digest. */
struct DDS_XMLFileInfoList {
    int32_t initialized;
    /* Records embedded in the list itself. Since the chain may point into this array, copying the
       structure by assignment would leave the copy linked to the records of the original. */
    struct DDS_XMLFileInfo entries[DDS_XML_FILE_INFO_PREALLOCATED];
    int32_t preallocated_in_use;
    struct DDS_XMLFileInfo *first;
    struct DDS_XMLFileInfo *last;
    int32_t count;
};

/* User data of the type-definition classes and of the include class. */
struct DDS_XMLTypeParseContext {
    DDS_Long unbounded_string_max_length;
    DDS_Long unbounded_sequence_max_length;
    /* No count travels with this array, so its end has to be recognizable from the array itself.
       The two slots of include_directory_list in DDS_XMLParser leave room for one directory and an
       end marker. */
    const char **include_directories;
    /* Held by value, so a copied context has its own path text, whereas the directories, classes
       and file list are pointers that a copy would share with the original. */
    char current_file_path[DDS_XML_FILE_PATH_MAX];
    DDS_XMLExtensionClass **type_classes;
    struct DDS_XMLFileInfoList *file_list;
};

struct DDS_XMLParser {
    /* The engine is embedded rather than pointed to. DDS_XMLUserEnv_onEndTag gets the whole parser
       as class user data and passes the address of this member when it adds a variable. */
    struct VOXXMLParser base;
    DDS_XMLExtensionClass *type_classes[DDS_XML_TYPE_CLASS_SLOTS];
    char *include_directory;
    const char *include_directory_list[2];
    struct DDS_XMLFileInfoList *file_list;
    /* Part of the parser's own memory, so its address is valid just as long as the parser is.
       Classes that carry it as user data must not be used after the parser is gone. */
    struct DDS_XMLTypeParseContext type_parse_context;
    DDS_Long ignore_is_default_qos_attribute;
    /* Numbers the QoS elements made for inherited profiles. */
    DDS_Long artificial_object_count;
};

/* The root element. */
struct DDS_XMLDds {
    /* Has to stay the first member: new returns the address of base as the element, and delete
       casts that pointer back to the whole structure, which works because both share one address. */
    DDS_XMLObject base;
    /* Created by DDS_XMLDds_initialize and released by DDS_XMLDds_finalize, which casts it to
       DDS_XMLTypes. It is owned by the root and is not one of its child elements. */
    void *detached_types;
    /* Both default profile pointers start as null and are borrowed: finalizing the root clears
       them without releasing the objects they point to. */
    DDS_XMLObject *default_qos_profile;
    DDS_XMLObject *default_participant_factory_profile;
};

/* configuration_variables: the name and value read so far. */
struct DDS_XMLUserEnv {
    /* First member for the same reason as in DDS_XMLDds: the tag callbacks receive a DDS_XMLObject
       pointer and cast it to this type. */
    DDS_XMLObject base;
    /* An owned heap string. It is null until the first name is read and becomes an empty string
       after an element has been added, so a test for a missing name has to cover both states. */
    char *name;
    /* Owned like name. It may still be null when a name is present, in which case the variable is
       added with an empty value. */
    char *value;
};

/* include: the file attribute as written. */
struct DDS_XMLInclude {
    DDS_XMLObject base;
    char *file;
};

struct DDS_XMLTypeSettings {
    DDS_Long unbounded_string_max_length;
    DDS_Long unbounded_sequence_max_length;
};

/* Reads type files: knows only the type-definition tags. */
struct DDS_XMLTypeCodeParser {
    /* Embedded in the same way as in DDS_XMLParser, but the two structures differ after
       type_classes, so a pointer to one must not be cast to the other. */
    struct VOXXMLParser base;
    DDS_XMLExtensionClass *type_classes[DDS_XML_TYPE_CLASS_SLOTS];
    int32_t borrowed_classes;
    struct DDS_XMLTypeSettings type_settings;
    struct DDS_XMLTypeParseContext context;
    struct DDS_XMLFileInfoList *own_file_list;
};

/* Gives the functions below C linkage, matching the extern "C" block around their definitions. As
   a result none of them can be overloaded. */
DDS_EXTERN_C_BEGIN

DDSCDllExport struct DDS_XMLParser *DDS_XMLParser_new_w_params(DDS_Long ignore_is_default_qos_attribute);
DDSCDllExport struct DDS_XMLParser *DDS_XMLParser_new(void);
DDSCDllExport DDS_Boolean DDS_XMLParser_initialize_w_params(struct DDS_XMLParser *self,
                                                            DDS_Long ignore_is_default_qos_attribute);
DDSCDllExport DDS_Boolean DDS_XMLParser_initialize(struct DDS_XMLParser *self);
DDSCDllExport void DDS_XMLParser_finalize(struct DDS_XMLParser *self);
DDSCDllExport void DDS_XMLParser_delete(struct DDS_XMLParser *self);

/* The type definition is passed as an array of dtd_count strings, not as one text;
   DDS_XMLParser_parse_from_string takes the document in the same form through xml_str and
   xml_count. */
DDSCDllExport DDS_XMLObject *DDS_XMLParser_parse_from_file(struct DDS_XMLParser *self, const char **dtd_str,
                                                           int dtd_count, const char *file_path,
                                                           DDS_XMLObject *root);
DDSCDllExport DDS_XMLObject *DDS_XMLParser_parse_from_string(struct DDS_XMLParser *self, const char **dtd_str,
                                                             int dtd_count, const char **xml_str,
                                                             int xml_count, DDS_XMLObject *root);
/* The document type definition as a string sequence; an empty sequence selects DDS_XML_DTD. */
DDSCDllExport DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndFile(
        struct DDS_XMLParser *self, struct DDS_StringSeq *string_profile_dtd, const char *file_path,
        DDS_XMLObject *root);
DDSCDllExport DDS_XMLObject *DDS_XMLParser_parseFromStringProfileDtdAndString(
        struct DDS_XMLParser *self, struct DDS_StringSeq *string_profile_dtd, const char **xml_str, int xml_count,
        DDS_XMLObject *root);
DDSCDllExport DDS_XMLObject *DDS_XMLParser_parse_from_url_list(struct DDS_XMLParser *self,
                                                               const char **dtd_str, int dtd_count,
                                                               const char *url_list, DDS_XMLObject *root);
/* Reports through three channels: the return code, the found flag and the tree in root_out. A
   caller should look at the return code before relying on the other two. */
DDSCDllExport DDS_ReturnCode_t DDS_XMLParser_parse_from_url_group(
        struct DDS_XMLParser *self, DDS_XMLObject **root_out, DDS_Boolean *found, const char **dtd_str,
        int dtd_count, const char *url_group, DDS_XMLObject *root, DDS_Boolean required);
/* Elements keep a pointer to their extension class, so free a tree while the parser and the
   classes it was built with still exist. */
DDSCDllExport void DDS_XMLParser_free_dom(struct DDS_XMLParser *self, DDS_XMLObject *dom);
DDSCDllExport const struct VOXXMLVersionInfo *DDS_XMLParser_get_last_xml_version(struct DDS_XMLParser *self);

DDSCDllExport DDS_Boolean DDS_XMLParser_register_extension_class(struct DDS_XMLParser *self,
                                                                 DDS_XMLExtensionClass *extension);
/* Hands back the class instead of a success flag, so the caller still has a pointer to it once it
   is no longer registered. */
DDSCDllExport DDS_XMLExtensionClass *DDS_XMLParser_unregister_extension_class(struct DDS_XMLParser *self,
                                                                              const char *tagName);
DDSCDllExport DDS_XMLExtensionClass *DDS_XMLParser_find_extension_class(struct DDS_XMLParser *self,
                                                                        const char *tagName);
DDSCDllExport DDS_Boolean DDS_XMLParser_register_builtin_extensions(struct DDS_XMLParser *parser);
DDSCDllExport void DDS_XMLParser_unregister_builtin_extensions(struct DDS_XMLParser *parser);

DDSCDllExport struct DDS_XMLFileInfoList *DDS_XMLFileInfoList_new(void);
DDSCDllExport DDS_Boolean DDS_XMLFileInfoList_initialize(struct DDS_XMLFileInfoList *self);
DDSCDllExport void DDS_XMLFileInfoList_finalize(struct DDS_XMLFileInfoList *self);
DDSCDllExport void DDS_XMLFileInfoList_delete(struct DDS_XMLFileInfoList *self);
DDSCDllExport void DDS_XMLFileInfoList_clear(struct DDS_XMLFileInfoList *self);
/* The return value tells whether the check itself worked, and already_parsed carries its answer,
   so read the flag after a true result. The path merely locates the document, because records are
   matched by content digest. */
DDSCDllExport DDS_Boolean DDS_XMLFileInfoList_assertFile(struct DDS_XMLFileInfoList *self,
                                                         DDS_Boolean *already_parsed, const char *file_path);

/* Root element and configuration variables. */
DDSCDllExport DDS_XMLObject *DDS_XMLDds_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                            const char **attr, DDS_XMLContext *context);
/* Finalizes the object and then frees its memory block, so use it for objects made by
   DDS_XMLDds_new. An object in storage of the caller's own pairs DDS_XMLDds_initialize with
   DDS_XMLDds_finalize instead. */
DDSCDllExport void DDS_XMLDds_delete(DDS_XMLObject *self);
DDSCDllExport DDS_Boolean DDS_XMLDds_initialize(struct DDS_XMLDds *self, DDS_XMLExtensionClass *extension_class,
                                                DDS_XMLObject *parent, const char *name);
DDSCDllExport void DDS_XMLDds_finalize(struct DDS_XMLDds *self);
DDSCDllExport void DDS_XMLDds_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr,
                                           DDS_XMLContext *context);
DDSCDllExport void DDS_XMLDds_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                         DDS_XMLContext *context);
/* Returns nothing; dst->error is where an earlier failure shows, and once it is set this function
   writes no output. */
DDSCDllExport void DDS_XMLDds_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
/* The result is borrowed from the root and may be null when no default profile has been set, so
   check it before use. */
DDSCDllExport DDS_XMLObject *DDS_XMLDds_get_default_qos_profile(struct DDS_XMLDds *self);
DDSCDllExport DDS_XMLObject *DDS_XMLDds_get_default_participant_factory_profile(struct DDS_XMLDds *self);
/* The result is really a DDS_XMLTypes that belongs to the root. The caller must not delete it or
   keep it beyond the life of the root. */
DDSCDllExport void *DDS_XMLDds_getTypesObject(struct DDS_XMLDds *self);

DDSCDllExport DDS_XMLObject *DDS_XMLUserEnv_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                                const char **attr, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLUserEnv_delete(DDS_XMLObject *self);
DDSCDllExport DDS_Boolean DDS_XMLUserEnv_initialize(struct DDS_XMLUserEnv *self,
                                                    DDS_XMLExtensionClass *extension_class,
                                                    DDS_XMLObject *parent, const char *name);
DDSCDllExport void DDS_XMLUserEnv_finalize(struct DDS_XMLUserEnv *self);
DDSCDllExport void DDS_XMLUserEnv_onStartTag(DDS_XMLObject *self, const char *tag, const char **attr,
                                             DDS_XMLContext *context);
/* Does the work of the configuration_variables element: the closing name and value tags store
   text, and the closing element tag turns the stored pair into a variable of the parser. */
DDSCDllExport void DDS_XMLUserEnv_onEndTag(DDS_XMLObject *self, const char *tag, const char *text,
                                           DDS_XMLContext *context);

/* Included type files and the type-only parser. */
DDSCDllExport DDS_XMLObject *DDS_XMLInclude_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                                const char **attr, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLInclude_delete(DDS_XMLObject *self);
/* Receives the raw attribute array rather than a ready name as DDS_XMLDds_initialize does, since
   this element also has a file attribute to read. */
DDSCDllExport DDS_Boolean DDS_XMLInclude_initialize(struct DDS_XMLInclude *self,
                                                    DDS_XMLExtensionClass *extension_class,
                                                    DDS_XMLObject *parent, const char **attr,
                                                    DDS_XMLContext *context);
DDSCDllExport void DDS_XMLInclude_finalize(struct DDS_XMLInclude *self);
DDSCDllExport void DDS_XMLInclude_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr,
                                               DDS_XMLContext *context);
DDSCDllExport void DDS_XMLInclude_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                             DDS_XMLContext *context);
DDSCDllExport void DDS_XMLInclude_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);

DDSCDllExport struct DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new(DDS_Long unbounded_string_max_length,
                                                                      DDS_Long unbounded_sequence_max_length,
                                                                      const char **include_directories,
                                                                      DDS_XMLExtensionClass **classes);
/* Takes limits, directories, classes and file list in one context. Because the context refers to
   the file list by pointer, a nested parser can work on the same record of documents as the parser
   that reached the include. */
DDSCDllExport struct DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new_w_include_class_info(
        const struct DDS_XMLTypeParseContext *context);
DDSCDllExport void DDS_XMLTypeCodeParser_finalize(struct DDS_XMLTypeCodeParser *self);
DDSCDllExport void DDS_XMLTypeCodeParser_delete(struct DDS_XMLTypeCodeParser *self);
DDSCDllExport DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_file(struct DDS_XMLTypeCodeParser *self,
                                                                   const char **dtd_str, int dtd_count,
                                                                   const char *file, DDS_XMLObject *parent,
                                                                   const char *topic_name);
DDSCDllExport DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_string(struct DDS_XMLTypeCodeParser *self,
                                                                     const char **dtd_str, int dtd_count,
                                                                     const char **xml_str, int xml_count,
                                                                     DDS_XMLObject *parent,
                                                                     const char *topic_name);
DDSCDllExport void DDS_XMLTypeCodeParser_free_dom(struct DDS_XMLTypeCodeParser *self, DDS_XMLObject *dom);
DDSCDllExport DDS_Boolean DDS_XMLTypeCodeParser_register_builtin_extensions(struct DDS_XMLTypeCodeParser *self,
                                                                            DDS_XMLExtensionClass **classes);
DDSCDllExport void DDS_XMLTypeCodeParser_unregister_builtin_extensions(struct DDS_XMLTypeCodeParser *self);

/* Element of the tag classes whose own behaviour is not built yet: it keeps its name and its place
 * in the tree. */
DDSCDllExport DDS_XMLObject *DDS_XMLPlainElement_new(DDS_XMLExtensionClass *extension_class,
                                                     DDS_XMLObject *parent, const char **attr,
                                                     DDS_XMLContext *context);
DDSCDllExport void DDS_XMLPlainElement_delete(DDS_XMLObject *self);
DDSCDllExport void DDS_XMLPlainElement_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr,
                                                    DDS_XMLContext *context);
DDSCDllExport void DDS_XMLPlainElement_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                                  DDS_XMLContext *context);

/* Declarations added after this point would get C++ linkage and no longer match definitions placed
   in an extern "C" block. */
DDS_EXTERN_C_END

#endif
