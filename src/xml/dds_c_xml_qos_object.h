/* Entity QoS elements of XML QoS documents (participant_qos, topic_qos, publisher_qos,
 * subscriber_qos, datawriter_qos, datareader_qos, participant_factory_qos and their synonyms), the
 * modification entries that let multiple inheritance be replayed, and the QoS profile element
 * (qos_profile) that groups them. */
#ifndef redevadi_xml_dds_c_xml_qos_object_h
#define redevadi_xml_dds_c_xml_qos_object_h

#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "xml/dds_c_xml_object.h"

typedef enum {
    DDS_XML_PARTICIPANT_QOS = 0,
    DDS_XML_TOPIC_QOS = 1,
    DDS_XML_PUBLISHER_QOS = 2,
    DDS_XML_SUBSCRIBER_QOS = 3,
    DDS_XML_DATAWRITER_QOS = 4,
    DDS_XML_DATAREADER_QOS = 5,
    DDS_XML_PARTICIPANT_FACTORY_QOS = 6
} DDS_XMLQosKind;

#define DDS_XML_QOS_KIND_COUNT 7
#define DDS_XML_QOS_MAX_DEPTH 10
#define DDS_XML_QOS_POLICY_SLOTS 64


/* The policies a QoS element holds. Every kind shares this one layout, so a policy sits at the
 * same location whatever the kind and a topic element's entries replay onto a writer or reader
 * unchanged. The policy handlers fill it; the entity records take their values from it. */
struct DDS_XMLQosPayload {
    struct DDS_DurabilityQosPolicy durability;
    struct DDS_DeadlineQosPolicy deadline;
    struct DDS_ReliabilityQosPolicy reliability;
    struct DDS_HistoryQosPolicy history;
};

/* Copy kinds of a modification entry. */
typedef enum {
    DDS_XML_QOS_COPY_FIELD = 0,
    DDS_XML_QOS_COPY_STRING = 1
} DDS_XMLQosCopyKind;

struct DDS_XMLQosModificationEntryList;

/* One field that a document set: where it lies in the payload, its width and how it is copied. */
struct DDS_XMLQosModificationEntry {
    struct DDS_XMLQosModificationEntryList *list;
    struct DDS_XMLQosModificationEntry *next;
    struct DDS_XMLQosModificationEntry *prev;
    DDS_UnsignedShort offset;
    DDS_UnsignedShort width;
    DDS_Octet copy_kind;
};

struct DDS_XMLQosModificationEntryList {
    struct DDS_XMLQosModificationEntry *first;
    struct DDS_XMLQosModificationEntry *last;
    int32_t count;
};

struct DDS_XMLQos;
typedef void (*DDS_XMLQosEndTagHandler)(struct DDS_XMLQos *self, const char *tag, const char *text,
                                        DDS_XMLContext *context);

struct DDS_XMLQos {
    DDS_XMLObject base;
    /* Open child elements inside the element. */
    DDS_UnsignedLong depth;
    char *topic_filter;
    DDS_Long current_policy_id;
    /* Code of the nested element open at each depth (slot depth - 2). */
    DDS_Long element_codes[DDS_XML_QOS_MAX_DEPTH - 1];
    DDS_XMLQosEndTagHandler end_tag_handler;
    DDS_Boolean is_default_qos;
    DDS_UnsignedLong inherit;
    DDS_XMLQosKind qos_kind;
    DDS_Octet policy_seen[DDS_XML_QOS_POLICY_SLOTS];
    DDS_Long policy_line[DDS_XML_QOS_POLICY_SLOTS];
    struct DDS_XMLQosPayload qos;
    struct DDS_XMLQosModificationEntryList modifications;
    /* Location of the current policy inside qos. */
    DDS_UnsignedShort base_offset;
    struct DDS_XMLObjectNodeList bases;
    DDS_UnsignedLong in_base_name;
    DDS_UnsignedLong duration_sec_set;
    DDS_UnsignedLong duration_nanosec_set;
};

/* qos_profile: its bases (attribute base first, then the base_name list) and the QoS elements. */
struct DDS_XMLQosProfile {
    DDS_XMLObject base;
    DDS_Boolean is_default_qos;
    DDS_UnsignedLong in_base_name;
    struct DDS_XMLObjectNodeList bases;
};

DDS_EXTERN_C_BEGIN

/* Canonical tag of each kind, indexed by kind. */
extern DDSCDllVariable const char *const DDS_XML_QOS_KIND_NAMES[DDS_XML_QOS_KIND_COUNT];

DDSCDllExport void DDS_XMLQosPayload_initialize(struct DDS_XMLQosPayload *self);
DDSCDllExport void DDS_XMLQosPayload_finalize(struct DDS_XMLQosPayload *self);
DDSCDllExport DDS_Boolean DDS_XMLQosPayload_copy(struct DDS_XMLQosPayload *dst,
                                                 const struct DDS_XMLQosPayload *src);
DDSCDllExport DDS_Boolean DDS_XMLQosPayload_equals(const struct DDS_XMLQosPayload *left,
                                                   const struct DDS_XMLQosPayload *right);

/* Tag class operations of the entity QoS elements. */
DDSCDllExport DDS_XMLObject *DDS_XMLQos_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                            const char **attr, DDS_XMLContext *context);
DDSCDllExport DDS_Boolean DDS_XMLQos_initialize(struct DDS_XMLQos *self, DDS_XMLExtensionClass *extension_class,
                                                DDS_XMLObject *parent, const char *name, const char *base_name,
                                                const char *topic_filter, DDS_Boolean is_default_qos,
                                                DDS_Boolean is_default_participant_factory_profile);
DDSCDllExport void DDS_XMLQos_finalize(struct DDS_XMLQos *self);
DDSCDllExport void DDS_XMLQos_delete(DDS_XMLObject *self);
DDSCDllExport void DDS_XMLQos_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr,
                                           DDS_XMLContext *context);
DDSCDllExport void DDS_XMLQos_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                         DDS_XMLContext *context);

/* The payload of an element of the given kind; NULL (with a message) for NULL or another kind. */
DDSCDllExport const struct DDS_XMLQosPayload *DDS_XMLQos_get_dds_qos(struct DDS_XMLQos *self, DDS_XMLQosKind kind);
DDSCDllExport const char *DDS_XMLQos_get_topic_filter(struct DDS_XMLQos *self);
DDSCDllExport DDS_Boolean DDS_XMLQos_is_participant_qos(const char *tag);
DDSCDllExport DDS_Boolean DDS_XMLQos_is_writer_qos(const char *tag);
DDSCDllExport DDS_Boolean DDS_XMLQos_is_reader_qos(const char *tag);
DDSCDllExport DDS_Boolean DDS_XMLQos_is_tag_of_kind(const char *tag, DDS_XMLQosKind kind);
/* Kind of a QoS tag (synonyms included); -1 for any other tag. */
DDSCDllExport int DDS_XMLQos_kind_of_tag(const char *tag);

/* Modification entries: offset is relative to the current policy (base_offset is added). */
DDSCDllExport void DDS_XMLQos_createModificationEntry(struct DDS_XMLQos *self, DDS_UnsignedShort offset,
                                                      DDS_UnsignedShort width, DDS_Octet copy_kind);
DDSCDllExport DDS_Boolean DDS_XMLQos_compareLastModificationEntry(struct DDS_XMLQos *self, DDS_UnsignedShort offset,
                                                                  DDS_UnsignedShort width, DDS_Octet copy_kind);

/* Resolution. */
DDSCDllExport DDS_Boolean DDS_XMLQos_applyModificationChanges(struct DDS_XMLQos *dst, struct DDS_XMLQos *src,
                                                              DDS_Boolean apply_properties);
DDSCDllExport DDS_Boolean DDS_XMLQos_getResolvedQos(struct DDS_XMLQos *dst, struct DDS_XMLObjectNodeList *ancestors);
DDSCDllExport DDS_Boolean DDS_XMLQos_populateAncestors(struct DDS_XMLQos *self, struct DDS_XMLObjectNodeList *list,
                                                       const char *tag, const char *topic_filter,
                                                       DDS_Boolean allow_topic_bases, DDS_Boolean apply_properties);
DDSCDllExport struct DDS_XMLQos *DDS_XMLQos_getBaseQos(struct DDS_XMLQos *self, DDS_Boolean *error);
DDSCDllExport DDS_Boolean DDS_XMLQos_checkValidBaseTag(DDS_XMLObject *self, DDS_XMLObject *base);
DDSCDllExport DDS_Boolean DDS_XMLQos_is_inheritance_loop(DDS_XMLObject *self, DDS_XMLObject *base);
/* Replays the ancestors of self (tag, filter) onto self; used at the element's and at the
 * profile's end tag. */
DDSCDllExport DDS_Boolean DDS_XMLQos_resolve(struct DDS_XMLQos *self, DDS_XMLObject *walk_from,
                                             DDS_Boolean profile_walk);

/* Policy end-tag handlers. */
DDSCDllExport void DDS_XMLQos_onEndDurabilityElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                     DDS_XMLContext *context);
DDSCDllExport void DDS_XMLQos_onEndDeadlineElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                   DDS_XMLContext *context);
DDSCDllExport void DDS_XMLQos_onEndReliabilityElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                      DDS_XMLContext *context);
DDSCDllExport void DDS_XMLQos_onEndHistoryElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                  DDS_XMLContext *context);
/* Shared by handlers: the sec/nanosec children of a duration at the given location of the
 * current policy. Returns TRUE when the tag was one of them. */
DDSCDllExport DDS_Boolean DDS_XMLQos_onEndDurationChild(struct DDS_XMLQos *self, struct DDS_Duration_t *duration,
                                                        DDS_UnsignedShort offset, const char *tag,
                                                        const char *text, DDS_XMLContext *context);

/* qos_profile tag class. */
DDSCDllExport DDS_XMLObject *DDS_XMLQosProfile_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                                   const char **attr, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLQosProfile_delete(DDS_XMLObject *self);
DDSCDllExport void DDS_XMLQosProfile_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr,
                                                  DDS_XMLContext *context);
DDSCDllExport void DDS_XMLQosProfile_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                                DDS_XMLContext *context);
DDSCDllExport DDS_Boolean DDS_XMLQosProfile_populate_ancestors(DDS_XMLObject *profile,
                                                               struct DDS_XMLObjectNodeList *list, const char *tag,
                                                               const char *topic_filter,
                                                               DDS_Boolean allow_topic_bases,
                                                               DDS_Boolean apply_properties);
/* The QoS element of kind K for the topic name (NULL: none) of the profile, made from its bases
 * when it has no such element; NULL with *failed set when nothing resolves. */
DDSCDllExport struct DDS_XMLQos *DDS_XMLQosProfile_get_generic_dds_qos_filtered(DDS_XMLObject *profile,
                                                                               DDS_XMLQosKind kind,
                                                                               const char *topic_name,
                                                                               DDS_Boolean *failed);

/* Saving: what each element holds, as XML that reads back to the same QoS. Builtin libraries
 * and the elements made for inherited profiles are not written. */
DDSCDllExport DDS_Boolean DDS_XMLQosLibrary_is_builtin_libraryI(const char *name);
DDSCDllExport void DDS_XMLQosLibrary_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLQosProfile_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLQos_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);

DDS_EXTERN_C_END

#endif
