/* XML object model of the library: the element record and tag class of the core engine seen under
 * their library names, the element operations with argument checks, and the list node used for
 * lists of elements (base and ancestor lists). */
#ifndef redevadi_xml_dds_c_xml_object_h
#define redevadi_xml_dds_c_xml_object_h

#include "redevadi/common/dds_c_basic_types.h"
#include "xml/xml_object.h"

typedef struct VOXXMLObject DDS_XMLObject;
typedef struct VOXXMLExtensionClass DDS_XMLExtensionClass;
typedef struct VOXXMLContext DDS_XMLContext;

/* Prefix of the names of the elements made for inherited profiles. */
#define DDS_XML_ARTIFICIALLY_CREATED_PREFIX "_vox_dds_artificially_created_"

struct DDS_XMLObjectNodeList;

struct DDS_XMLObjectNode {
    struct DDS_XMLObjectNodeList *list;
    struct DDS_XMLObjectNode *next;
    struct DDS_XMLObjectNode *prev;
    DDS_XMLObject *obj;
    int32_t flag;
};

struct DDS_XMLObjectNodeList {
    struct DDS_XMLObjectNode *first;
    struct DDS_XMLObjectNode *last;
    int32_t count;
};

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_Boolean DDS_XMLObject_initialize(DDS_XMLObject *self, DDS_XMLExtensionClass *extension_class,
                                                   DDS_XMLObject *parent, const char *name,
                                                   const char *base_name);
DDSCDllExport void DDS_XMLObject_finalize(DDS_XMLObject *self);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_lookup(DDS_XMLObject *self, const char *name);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_lookup_child(DDS_XMLObject *self, const char *child_name);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_first_child_with_tag(DDS_XMLObject *self, const char *tag);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_next_sibling_with_tag(DDS_XMLObject *self, const char *tag);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_prev_sibling_with_tag(DDS_XMLObject *self, const char *tag);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_first_child(DDS_XMLObject *self);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_last_child(DDS_XMLObject *self);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_next_sibling(DDS_XMLObject *self);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_prev_sibling(DDS_XMLObject *self);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_parent(DDS_XMLObject *self);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_root(DDS_XMLObject *self);
DDSCDllExport DDS_XMLObject *DDS_XMLObject_get_base(DDS_XMLObject *self);
DDSCDllExport int DDS_XMLObject_get_child_count(DDS_XMLObject *self);
DDSCDllExport const char *DDS_XMLObject_get_tag_name(DDS_XMLObject *self);
DDSCDllExport const char *DDS_XMLObject_get_name(DDS_XMLObject *self);
DDSCDllExport const char *DDS_XMLObject_get_fully_qualified_name(DDS_XMLObject *self);
/* Writes the element through its class's save (nothing when the element is save-excluded or its
 * class has no save). */
DDSCDllExport void DDS_XMLObject_save(DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
/* Saves every child in document order one level deeper. */
DDSCDllExport void DDS_XMLObject_save_children(DDS_XMLObject *self, struct VOXXMLSaveContext *dst);

/* Tags compared case-insensitively after mapping writer_qos, reader_qos and participant_qos to
 * their long forms. */
DDSCDllExport DDS_Boolean DDS_XMLObject_is_matching_tag(const char *tag1, const char *tag2);
/* TRUE for the tags that may serve as a QoS base. */
DDSCDllExport DDS_Boolean DDS_XMLObject_check_valid_base_tag(DDS_XMLObject *self);
DDSCDllExport DDS_Boolean DDS_XMLObject_isArtificiallyCreated(DDS_XMLObject *self);

DDSCDllExport struct DDS_XMLObjectNode *DDS_XMLObjectNode_new(DDS_XMLObject *obj);
DDSCDllExport void DDS_XMLObjectNode_delete(struct DDS_XMLObjectNode *self);
/* Appends a node at the end of a list. */
DDSCDllExport void DDS_XMLObjectNode_append(struct DDS_XMLObjectNodeList *list, struct DDS_XMLObjectNode *node);
/* Unlinks and frees every node of the list. */
DDSCDllExport void DDS_XMLObjectNode_cleanup_list(struct DDS_XMLObjectNodeList *list);

DDSCDllExport DDS_XMLExtensionClass *DDS_XMLExtensionClass_new(
        const char *tag_name, void *user_data, DDS_Boolean first_flag, DDS_Boolean second_flag,
        VOXXMLOnStartTagFunction on_start_tag_fcn, VOXXMLOnEndTagFunction on_end_tag_fcn,
        VOXXMLNewObjectFunction new_object_fcn, VOXXMLDeleteObjectFunction delete_object_fcn,
        VOXXMLSaveFunction save_fcn);
DDSCDllExport DDS_Boolean DDS_XMLExtensionClass_initialize(
        DDS_XMLExtensionClass *self, const char *tag_name, void *user_data, DDS_Boolean first_flag,
        DDS_Boolean second_flag, VOXXMLOnStartTagFunction on_start_tag_fcn,
        VOXXMLOnEndTagFunction on_end_tag_fcn, VOXXMLNewObjectFunction new_object_fcn,
        VOXXMLDeleteObjectFunction delete_object_fcn, VOXXMLSaveFunction save_fcn);
DDSCDllExport void DDS_XMLExtensionClass_finalize(DDS_XMLExtensionClass *self);
DDSCDllExport void DDS_XMLExtensionClass_delete(DDS_XMLExtensionClass *self);
DDSCDllExport const char *DDS_XMLExtensionClass_get_tag_name(DDS_XMLExtensionClass *self);
DDSCDllExport void *DDS_XMLExtensionClass_get_user_data(DDS_XMLExtensionClass *self);

DDS_EXTERN_C_END

#endif
