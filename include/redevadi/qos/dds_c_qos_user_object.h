/* The USER_OBJECT policy of a participant: per entity kind, the bytes an application adds behind
 * the library's own record in the entity's user-object area, and their alignment. Conventions of
 * the policy family: see dds_c_qos_policy.h. The records own no memory and are copied by
 * assignment, so there is no initialize, finalize or copy. */
#ifndef redevadi_dds_c_qos_user_object_h
#define redevadi_dds_c_qos_user_object_h

#include "redevadi/qos/dds_c_qos_policy.h"

struct DAVEParticipantProperty;
struct DAVEParticipantServiceProperty;

/* The settings of one entity kind. */
struct DDS_UserObjectSettings_t {
    DDS_Long size;      /* 0: no added bytes */
    DDS_Long alignment; /* 8 */
};
typedef struct DDS_UserObjectSettings_t DDS_UserObjectSettings_t;
typedef struct DDS_UserObjectSettings_t DDS_UserObjectSettings;

/* XML element "user_object"; each member name is also its element name. */
struct DDS_UserObjectQosPolicy {
    struct DDS_UserObjectSettings_t participant_user_object;
    struct DDS_UserObjectSettings_t topic_user_object;
    struct DDS_UserObjectSettings_t content_filtered_topic_user_object;
    struct DDS_UserObjectSettings_t publisher_user_object;
    struct DDS_UserObjectSettings_t data_writer_user_object;
    struct DDS_UserObjectSettings_t subscriber_user_object;
    struct DDS_UserObjectSettings_t data_reader_user_object;
    struct DDS_UserObjectSettings_t read_condition_user_object;
    struct DDS_UserObjectSettings_t query_condition_user_object;
    struct DDS_UserObjectSettings_t index_condition_user_object;
    struct DDS_UserObjectSettings_t flow_controller_user_object;
};
typedef struct DDS_UserObjectQosPolicy DDS_UserObjectQosPolicy;

/* The sizes in bytes of the library's own record of each entity kind, in the policy's member
 * order. The entity code supplies them; the totals handed to the core are these plus the
 * application's bytes. */
struct DDS_UserObjectRecordSizesI {
    DDS_Long participant;
    DDS_Long topic;
    DDS_Long content_filtered_topic;
    DDS_Long publisher;
    DDS_Long data_writer;
    DDS_Long subscriber;
    DDS_Long data_reader;
    DDS_Long read_condition;
    DDS_Long query_condition;
    DDS_Long index_condition;
    DDS_Long flow_controller;
};

DDS_EXTERN_C_BEGIN

/* Size 0, alignment 8. */
DDSCDllExport void DDS_UserObjectSettings_get_defaultI(struct DDS_UserObjectSettings_t *self);
DDSCDllExport DDS_Boolean DDS_UserObjectSettings_equals(const struct DDS_UserObjectSettings_t *a,
                                                        const struct DDS_UserObjectSettings_t *b);
/* size not negative; alignment 1 or a power of two from 2 to 1024. */
DDSCDllExport DDS_Boolean DDS_UserObjectSettings_is_consistentI(const struct DDS_UserObjectSettings_t *self);
/* The element `name` with "size" and "alignment", each only when it differs from the base's. */
DDSCDllExport void DDS_UserObjectSettings_save(const char *name, const struct DDS_UserObjectSettings_t *self,
                                               const struct DDS_UserObjectSettings_t *base,
                                               struct VOXXMLSaveContext *context);
/* The size of an entity's user-object area: record_size alone for a size of 0, otherwise the
 * size plus record_size rounded up to the alignment; -1 for a negative size, alignment or
 * record size, a zero alignment with added bytes, or a total above 2147483647. */
DDSCDllExport DDS_Long DDS_UserObjectSettings_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *self,
                                                                    DDS_Long record_size);
/* 8 for a size below 1, otherwise the larger of the alignment and 8. */
DDSCDllExport DDS_Long DDS_UserObjectSettings_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *self);

DDSCDllExport void DDS_UserObjectQosPolicy_get_default(struct DDS_UserObjectQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_UserObjectQosPolicy_equals(const struct DDS_UserObjectQosPolicy *a,
                                                         const struct DDS_UserObjectQosPolicy *b);
/* Checks the members in the order participant, topic, publisher, data writer, subscriber, data
 * reader, content-filtered topic, read, query and index condition, flow controller; the first
 * failure logs the settings' message and then the member's name. */
DDSCDllExport DDS_Boolean DDS_UserObjectQosPolicy_is_consistentI(const struct DDS_UserObjectQosPolicy *self);
/* The element "user_object" (inside a comment when as_comment is set); nothing when base is
 * given and equal. */
DDSCDllExport void DDS_UserObjectQosPolicy_save(const struct DDS_UserObjectQosPolicy *self,
                                                const struct DDS_UserObjectQosPolicy *base, DDS_Boolean as_comment,
                                                struct VOXXMLSaveContext *context);

/* Store the totals of the participant, topic, content-filtered topic and flow controller into
 * the participant property (the other four kinds into the service property), each size before it
 * is tested; FALSE with one message at the first negative total, later words untouched. */
DDSCDllExport DDS_Boolean DDS_UserObjectQosPolicy_to_participant_propertyI(
        const struct DDS_UserObjectQosPolicy *self, struct DAVEParticipantProperty *property,
        const struct DDS_UserObjectRecordSizesI *sizes);
DDSCDllExport DDS_Boolean DDS_UserObjectQosPolicy_to_service_propertyI(
        const struct DDS_UserObjectQosPolicy *self, struct DAVEParticipantServiceProperty *property,
        const struct DDS_UserObjectRecordSizesI *sizes);
/* Copy the core's words back unchanged: the result holds totals, not the values first given. */
DDSCDllExport void DDS_UserObjectQosPolicy_from_participant_property(struct DDS_UserObjectQosPolicy *self,
                                                                     const struct DAVEParticipantProperty *property);
DDSCDllExport void DDS_UserObjectQosPolicy_from_service_property(
        struct DDS_UserObjectQosPolicy *self, const struct DAVEParticipantServiceProperty *property);
/* Whether two policies agree on the fourteen words of the service property: each word equal, or
 * one policy's word equal to the total the other's settings give. */
DDSCDllExport DDS_Boolean DDS_UserObjectQosPolicy_is_service_qos_equalI(const struct DDS_UserObjectQosPolicy *a,
                                                                        const struct DDS_UserObjectQosPolicy *b,
                                                                        const struct DDS_UserObjectRecordSizesI *sizes);

/* The same three with the sizes of this library's own entity records: TRUE when every total
 * could be computed (or the policies agree). */
DDSCDllExport DDS_Boolean DDS_UserObjectQosPolicy_to_participant_property(const struct DDS_UserObjectQosPolicy *self,
                                                                          struct DAVEParticipantProperty *property);
DDSCDllExport DDS_Boolean DDS_UserObjectQosPolicy_to_service_property(const struct DDS_UserObjectQosPolicy *self,
                                                                      struct DAVEParticipantServiceProperty *property);
DDSCDllExport DDS_Boolean DDS_UserObjectQosPolicy_is_service_qos_equal(const struct DDS_UserObjectQosPolicy *a,
                                                                       const struct DDS_UserObjectQosPolicy *b);

DDS_EXTERN_C_END

#endif
