/* Entity name, service, profile and per-entity protocol policies. Conventions of the policy
 * family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_entity_name_h
#define redevadi_dds_c_qos_entity_name_h

#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/common/dds_c_string_sequences.h"

/* Declares plain C policy records and the functions that default, copy, compare and save them as
   XML, plus conversions to and from the core's own records for the name and service policies. The
   core types are only named here, since pointers are enough for these prototypes and callers need
   not know their layout. Names take the most care: buffers are set up on both sides first, names
   are then copied in either direction, and the core side is released by its own finalize call. The
   service kind crosses as a plain number, and the protocol policies carry one flag each. */
struct DAVEEntityNameQosPolicy;
struct DAVEServiceQosPolicy;
struct DAVEParticipantProperty;
struct DAVEEndpointProperty;

/* Longest name or role name, in characters. */
#define DDS_ENTITY_NAME_MAX_LENGTH 255

/* Name and role name (owned, may be NULL) announced with the entity. */
struct DDS_EntityNameQosPolicy {
    /* Because the record owns this string, plain struct assignment would leave two records owning
       the same memory; use DDS_EntityNameQosPolicy_copy instead. NULL means no name, and it also
       means there is no buffer for a name coming back from the core. */
    char *name;
    /* Held in its own allocation under the same rules as name, so either string can be NULL while
       the other is set. */
    char *role_name;
};
typedef struct DDS_EntityNameQosPolicy DDS_EntityNameQosPolicy;

/* The infrastructure service that owns the entity, if any. */
typedef DDS_QOS_ENUM(DDS_ServiceQosPolicyKind) {
    /* The values are written out, so a kind inserted later cannot silently renumber the others.
       With 0 for no service, a zero-filled record reads as an entity that no service owns. */
    DDS_NO_SERVICE_QOS = 0,
    DDS_PERSISTENCE_SERVICE_QOS = 1,
    DDS_QUEUING_SERVICE_QOS = 2,
    DDS_ROUTING_SERVICE_QOS = 3,
    DDS_RECORDING_SERVICE_QOS = 4,
    DDS_REPLAY_SERVICE_QOS = 5,
    DDS_DATABASE_INTEGRATION_SERVICE_QOS = 6,
    DDS_WEB_INTEGRATION_SERVICE_QOS = 7,
    DDS_MONITORING_SERVICE_QOS = 8
} DDS_ServiceQosPolicyKind;

/* Holds no memory, only the enum, which is why the functions below include no finalize for it. */
struct DDS_ServiceQosPolicy {
    DDS_ServiceQosPolicyKind kind;
};
typedef struct DDS_ServiceQosPolicy DDS_ServiceQosPolicy;

/* Where the participant factory finds XML QoS profiles. */
struct DDS_ProfileQosPolicy {
    /* The three string sequences in this record manage memory of their own, so the record has to
       go through initialize before use and finalize afterwards; assigning it as a whole would
       share their buffers. */
    struct DDS_StringSeq string_profile;
    struct DDS_StringSeq url_profile;
    /* The three ignore_*_profile flags are independent of one another: each switches off one
       source, so setting one leaves the other two in force. */
    DDS_Boolean ignore_user_profile;
    DDS_Boolean ignore_environment_profile;
    DDS_Boolean ignore_resource_profile;
    /* A sequence like string_profile, so it too must be covered when the record is copied,
       compared or finalized. */
    struct DDS_StringSeq string_profile_dtd;
    DDS_Boolean ignore_is_default_qos_attribute;
};
typedef struct DDS_ProfileQosPolicy DDS_ProfileQosPolicy;

/* The four protocol records have the same single member but stay separate types, so the compiler
   rejects, for example, a topic's policy passed to a publisher function. */
struct DDS_PublisherProtocolQosPolicy {
    DDS_Boolean vendor_specific_entity;
};
typedef struct DDS_PublisherProtocolQosPolicy DDS_PublisherProtocolQosPolicy;
struct DDS_SubscriberProtocolQosPolicy {
    DDS_Boolean vendor_specific_entity;
};
typedef struct DDS_SubscriberProtocolQosPolicy DDS_SubscriberProtocolQosPolicy;
struct DDS_TopicProtocolQosPolicy {
    DDS_Boolean vendor_specific_entity;
};
typedef struct DDS_TopicProtocolQosPolicy DDS_TopicProtocolQosPolicy;
/* Unlike its three siblings, this record has no finalize function below; its flag needs no
   release. */
struct DDS_DomainParticipantProtocolQosPolicy {
    DDS_Boolean vendor_specific_entity;
};
typedef struct DDS_DomainParticipantProtocolQosPolicy DDS_DomainParticipantProtocolQosPolicy;

/* Gives the functions C linkage, so that C and C++ callers link to the same symbols. The matching
   end macro must stay after the last prototype. */
DDS_EXTERN_C_BEGIN

/* ---- Entity name ---- */
DDSCDllExport void DDS_EntityNameQosPolicy_initialize(struct DDS_EntityNameQosPolicy *self);
DDSCDllExport void DDS_EntityNameQosPolicy_get_default(struct DDS_EntityNameQosPolicy *self);
/* Covers the policy's strings only, including buffers that setup_presentation_policyI gave it. The
   core record's buffers are released separately. */
DDSCDllExport void DDS_EntityNameQosPolicy_finalize(struct DDS_EntityNameQosPolicy *self);
/* Duplicating the strings takes memory that can run out, and the returned pointer is the only
   result a caller can test. */
DDSCDllExport struct DDS_EntityNameQosPolicy *DDS_EntityNameQosPolicy_copy(struct DDS_EntityNameQosPolicy *dst,
                                                                           const struct DDS_EntityNameQosPolicy *src);
/* Comparing the records bytewise would not do: two policies with the same text normally hold
   different pointers. */
DDSCDllExport DDS_Boolean DDS_EntityNameQosPolicy_equals(const struct DDS_EntityNameQosPolicy *a,
                                                         const struct DDS_EntityNameQosPolicy *b);
/* FALSE (no message) when a name is longer than DDS_ENTITY_NAME_MAX_LENGTH; NULL is consistent. */
DDSCDllExport DDS_Boolean DDS_EntityNameQosPolicy_is_consistentI(const struct DDS_EntityNameQosPolicy *self);
/* element: "participant_name", "publisher_name", "subscriber_name", "publication_name" or
 * "subscription_name". */
DDSCDllExport void DDS_EntityNameQosPolicy_save(const char *element, const struct DDS_EntityNameQosPolicy *self,
                                                const struct DDS_EntityNameQosPolicy *base,
                                                struct VOXXMLSaveContext *context);
/* Gives every NULL string of the policy and of the core record a buffer of max_length + 1 bytes.
 * 0, or 1 (warning) when an allocation fails. */
DDSCDllExport DDS_Long DDS_EntityNameQosPolicy_setup_presentation_policyI(struct DDS_EntityNameQosPolicy *self,
                                                                          struct DAVEEntityNameQosPolicy *core,
                                                                          DDS_Long max_length);
/* Takes only the core record, since the policy's buffers stay with the policy. Sizes must agree
   across the calls: setup with max_length 255 gives 256 bytes, the 255 characters plus the
   terminator, which is just what to_presentation_qos_policy requires, whereas 63 would give only
   64 bytes. Setup fills NULL strings only, so an existing shorter buffer keeps its size. A string
   borrowed by the core record still belongs to the policy, which must outlive that use. */
DDSCDllExport DDS_Long DDS_EntityNameQosPolicy_finalize_presentation_policyI(struct DAVEEntityNameQosPolicy *core);
/* Copies into the core's buffers (prepared with at least DDS_ENTITY_NAME_MAX_LENGTH + 1 bytes);
 * a core record without a buffer borrows the policy's string. 1 for a name that is too long. */
DDSCDllExport DDS_Long DDS_EntityNameQosPolicy_to_presentation_qos_policy(const struct DDS_EntityNameQosPolicy *self,
                                                                          struct DAVEEntityNameQosPolicy *core);
/* Copies into the policy's buffers, growing a buffer that is too small. 1 when the policy has no
 * buffer for a name, or for a name that is too long. */
DDSCDllExport DDS_Long DDS_EntityNameQosPolicy_from_presentation_qos_policy(struct DDS_EntityNameQosPolicy *self,
                                                                            const struct DAVEEntityNameQosPolicy *core);
/* Returns nothing, so unlike from_presentation_qos_policy it cannot tell the caller that a name
   was not taken over. */
DDSCDllExport void DDS_EntityNameQosPolicy_from_participant_property(struct DDS_EntityNameQosPolicy *self,
                                                                     const struct DAVEParticipantProperty *property);
/* The endpoint counterpart of the participant version above, likewise without a result to check. */
DDSCDllExport void DDS_EntityNameQosPolicy_from_endpoint_property(struct DDS_EntityNameQosPolicy *self,
                                                                  const struct DAVEEndpointProperty *property);

/* ---- Service ---- */
DDSCDllExport void DDS_ServiceQosPolicy_get_default(struct DDS_ServiceQosPolicy *self);
/* Needs no result, because copying one enum value allocates nothing. */
DDSCDllExport void DDS_ServiceQosPolicy_copy(struct DDS_ServiceQosPolicy *dst, const struct DDS_ServiceQosPolicy *src);
DDSCDllExport DDS_Boolean DDS_ServiceQosPolicy_equals(const struct DDS_ServiceQosPolicy *a,
                                                      const struct DDS_ServiceQosPolicy *b);
/* The core's kind is a separate numbering passed as DDS_Long, so convert here rather than cast.
   The kind comes back through the pointer and the status through the return value, which keeps
   kind 0 distinct from a failure. */
DDSCDllExport DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_service_kind(DDS_ServiceQosPolicyKind kind,
                                                                                 DDS_Long *core_kind);
/* The reverse mapping. A DDS_Long can hold numbers that match no enumerator, so check the return
   code before using kind. */
DDSCDllExport DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_service_kind(DDS_ServiceQosPolicyKind *kind,
                                                                                   DDS_Long core_kind);
/* Works on whole policy records, where the function pair above converts a bare kind. */
DDSCDllExport DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_qos_policy(const struct DDS_ServiceQosPolicy *self,
                                                                               struct DAVEServiceQosPolicy *core);
DDSCDllExport DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_qos_policy(
        struct DDS_ServiceQosPolicy *self, const struct DAVEServiceQosPolicy *core);
DDSCDllExport void DDS_ServiceQosPolicy_save(const struct DDS_ServiceQosPolicy *self,
                                             const struct DDS_ServiceQosPolicy *base, DDS_Boolean commented,
                                             struct VOXXMLSaveContext *context);

/* ---- Profile ---- */
DDSCDllExport void DDS_ProfileQosPolicy_initialize(struct DDS_ProfileQosPolicy *self);
/* Needed for the three string sequences; the flags hold nothing to release. */
DDSCDllExport void DDS_ProfileQosPolicy_finalize(struct DDS_ProfileQosPolicy *self);
/* Has to duplicate sequence contents, which can fail for lack of memory, hence a result where the
   service copy has none. */
DDSCDllExport struct DDS_ProfileQosPolicy *DDS_ProfileQosPolicy_copy(struct DDS_ProfileQosPolicy *dst,
                                                                     const struct DDS_ProfileQosPolicy *src);
DDSCDllExport DDS_Boolean DDS_ProfileQosPolicy_equals(const struct DDS_ProfileQosPolicy *a,
                                                      const struct DDS_ProfileQosPolicy *b);
DDSCDllExport void DDS_ProfileQosPolicy_save(const struct DDS_ProfileQosPolicy *self,
                                             const struct DDS_ProfileQosPolicy *base, DDS_Boolean commented,
                                             struct VOXXMLSaveContext *context);

/* ---- Protocol policies of publishers, subscribers, topics and participants ---- */
DDSCDllExport void DDS_PublisherProtocolQosPolicy_get_default(struct DDS_PublisherProtocolQosPolicy *self);
/* The record owns no memory, so this has no string or sequence to release. */
DDSCDllExport void DDS_PublisherProtocolQosPolicy_finalize(struct DDS_PublisherProtocolQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_PublisherProtocolQosPolicy_equals(const struct DDS_PublisherProtocolQosPolicy *a,
                                                                const struct DDS_PublisherProtocolQosPolicy *b);
/* commented and print_private are adjacent arguments of the same type, so swapping them compiles
   without complaint; check their order at each call. */
DDSCDllExport void DDS_PublisherProtocolQosPolicy_save(const struct DDS_PublisherProtocolQosPolicy *self,
                                                       const struct DDS_PublisherProtocolQosPolicy *base,
                                                       DDS_Boolean commented, DDS_Boolean print_private,
                                                       struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_SubscriberProtocolQosPolicy_get_default(struct DDS_SubscriberProtocolQosPolicy *self);
DDSCDllExport void DDS_SubscriberProtocolQosPolicy_finalize(struct DDS_SubscriberProtocolQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_SubscriberProtocolQosPolicy_equals(const struct DDS_SubscriberProtocolQosPolicy *a,
                                                                 const struct DDS_SubscriberProtocolQosPolicy *b);
DDSCDllExport void DDS_SubscriberProtocolQosPolicy_save(const struct DDS_SubscriberProtocolQosPolicy *self,
                                                        const struct DDS_SubscriberProtocolQosPolicy *base,
                                                        DDS_Boolean commented, DDS_Boolean print_private,
                                                        struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_TopicProtocolQosPolicy_get_default(struct DDS_TopicProtocolQosPolicy *self);
DDSCDllExport void DDS_TopicProtocolQosPolicy_finalize(struct DDS_TopicProtocolQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_TopicProtocolQosPolicy_equals(const struct DDS_TopicProtocolQosPolicy *a,
                                                            const struct DDS_TopicProtocolQosPolicy *b);
/* Writes "protocol" (perhaps empty) whenever the policy differs from the base. */
DDSCDllExport void DDS_TopicProtocolQosPolicy_save(const struct DDS_TopicProtocolQosPolicy *self,
                                                   const struct DDS_TopicProtocolQosPolicy *base,
                                                   DDS_Boolean commented, DDS_Boolean print_private,
                                                   struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_DomainParticipantProtocolQosPolicy_get_default(
        struct DDS_DomainParticipantProtocolQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_DomainParticipantProtocolQosPolicy_equals(
        const struct DDS_DomainParticipantProtocolQosPolicy *a, const struct DDS_DomainParticipantProtocolQosPolicy *b);
/* Has no print_private argument, unlike the other three protocol saves, so a call copied from one
   of those must drop it. */
DDSCDllExport void DDS_DomainParticipantProtocolQosPolicy_save(const struct DDS_DomainParticipantProtocolQosPolicy *self,
                                                               const struct DDS_DomainParticipantProtocolQosPolicy *base,
                                                               DDS_Boolean commented,
                                                               struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
