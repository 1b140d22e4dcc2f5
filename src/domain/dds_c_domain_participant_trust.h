/* What the participant asks of the security plug-in adapter. The adapter (src/security) sits above
 * the participant and installs these operations when the library loads; the participant keeps the
 * adapter's local security state and secure channel only as the opaque pointers of its record
 * (trust_plugins and secure_channel), and reaches them through the operations here. */
#ifndef redevadi_domain_dds_c_domain_participant_trust_h
#define redevadi_domain_dds_c_domain_participant_trust_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_domain_fwd.h"

struct DAVEParticipant;
struct ZIZOWorker;
struct DDS_DomainParticipantQos;
struct DDS_PropertyQosPolicy;
struct DDS_TopicQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;

DDS_EXTERN_C_BEGIN

struct DDS_DomainParticipantTrustHooks {
    /* Loads the plug-ins the QoS names and sets up the local security state (the plug-ins may
     * adjust the three-word GUID prefix); NULL on failure. */
    void *(*create_state)(const struct DDS_DomainParticipantQos *qos, DDS_Long domain_id, DDS_UnsignedLong *prefix,
                          struct ZIZOWorker *worker);
    /* The secure channel's sample pools for the core participant; NULL on failure. */
    void *(*create_channel)(struct DAVEParticipant *core, struct ZIZOWorker *worker);
    /* Attaches the security layer the core runs to the participant (whose record holds the state
     * and channel by now); FALSE on failure. */
    DDS_Boolean (*attach)(void *state, DDS_DomainParticipant *participant, struct DAVEParticipant *core,
                          struct ZIZOWorker *worker);
    /* Enables the secure channel; 0 on success. */
    int (*enable_channel)(void *channel, struct ZIZOWorker *worker);
    /* Gives the secure channel's samples back, detaches the security layer and releases the local
     * state, in that order (either may be NULL). */
    void (*release)(void *state, void *channel, struct ZIZOWorker *worker);
    /* Hands changed properties to the plug-ins of a secure participant: OK, ERROR or
     * NOT_ALLOWED_BY_SECURITY (OK without security). */
    DDS_ReturnCode_t (*setup_secure_properties)(DDS_DomainParticipant *participant,
                                                struct DDS_PropertyQosPolicy *properties, struct ZIZOWorker *worker);
    /* Whether the permissions let the participant have the topic, a writer or a reader on it
     * (always TRUE without security). */
    DDS_Boolean (*check_create_topic)(DDS_DomainParticipant *participant, const char *topic_name,
                                      const struct DDS_TopicQos *qos, struct ZIZOWorker *worker);
    DDS_Boolean (*check_local_writer)(DDS_DomainParticipant *participant, const char *topic_name,
                                      DDS_Publisher *publisher, const struct DDS_DataWriterQos *qos,
                                      struct ZIZOWorker *worker);
    DDS_Boolean (*check_local_reader)(DDS_DomainParticipant *participant, const char *topic_name,
                                      DDS_Subscriber *subscriber, const struct DDS_DataReaderQos *qos,
                                      struct ZIZOWorker *worker);
    /* The security-attribute flags of the local state. */
    DDS_UnsignedLong (*attributes_mask)(const void *state);
    /* Whether key regeneration is on (the attribute flag), whether the plug-ins offer it at all, and
     * its trigger (FALSE when it failed). */
    DDS_Boolean (*key_revision_enabled)(const void *state);
    DDS_Boolean (*key_revision_supported)(const void *state);
    DDS_Boolean (*revise_keys)(void *state);
    /* Whether the layer protects the submessages or payloads of the participant's writer (or
     * reader) of the topic. */
    DDS_Boolean (*endpoint_protected)(const void *state, const char *topic_name, DDS_Boolean is_writer);
    /* What the access control says a reader of the topic protects: 2 the key, 1 the payload, 0
     * neither (OK), or the refusal logged (ERROR). */
    DDS_ReturnCode_t (*topic_protection_kind)(const void *state, const char *topic_name, DDS_Long *kind);
    /* The generic-message channel's samples as the builtin channel forwarder hands them over: the
     * selector is the message kind (-1 in creation and deletion: a data holder), the context the
     * trust channel's sample source (the channel and the template to copy, if any). Creation gives
     * NULL on failure; the transforms TRUE on success. */
    void *(*channel_create_sample)(DDS_Long selector, void *context, struct ZIZOWorker *worker);
    void (*channel_delete_sample)(DDS_Long selector, void *context, void *sample, struct ZIZOWorker *worker);
    DDS_Boolean (*channel_sample_from_pres)(void *sample, const void *pres_sample);
    DDS_Boolean (*channel_sample_to_pres)(void *pres_sample, const void *sample);
    /* The security state of a new local reader with the given object id: its endpoint security
     * attributes' masks and plug-in attributes (all 0 without security), the properties given
     * back at once. FALSE (logged) when the access control refuses the reader or fails. */
    DDS_Boolean (*local_reader_security_state)(DDS_DomainParticipant *participant, const char *topic_name,
                                               const struct DDS_SubscriberQos *subscriber_qos,
                                               const struct DDS_DataReaderQos *qos, DDS_UnsignedLong object_id,
                                               DDS_UnsignedLong *mask, DDS_UnsignedLong *plugin_attributes,
                                               DDS_UnsignedLong *required_mask, DDS_UnsignedLong *supported_mask,
                                               struct ZIZOWorker *worker);
};

/* Installs the adapter's operations (once, when the library loads). */
DDSCDllExport void DDS_DomainParticipant_set_trust_hooksI(const struct DDS_DomainParticipantTrustHooks *hooks);
/* The installed operations; NULL while none are. */
DDSCDllExport const struct DDS_DomainParticipantTrustHooks *DDS_DomainParticipant_get_trust_hooksI(void);

DDSCDllExport DDS_Boolean DDS_DomainParticipant_isSecurityEnabled(DDS_DomainParticipant *self);

DDS_EXTERN_C_END

#endif
