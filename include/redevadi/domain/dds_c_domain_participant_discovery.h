/* What a participant knows of the others on its domain: the handles of the discovered
 * participants, topics, publications and subscriptions; ignoring and banishing remote entities;
 * asserting the participant's liveliness; and a text snapshot of what it discovered. */
#ifndef redevadi_domain_dds_c_domain_participant_discovery_h
#define redevadi_domain_dds_c_domain_participant_discovery_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"

struct DDS_ParticipantBuiltinTopicData;
struct DDS_TopicBuiltinTopicData;
struct DDS_PublicationBuiltinTopicData;
struct DDS_SubscriptionBuiltinTopicData;
struct DDS_Duration_t;
struct DDS_BuiltinTopicKey_t;
struct DDS_EntityImpl;

DDS_EXTERN_C_BEGIN

/* Handles of the remote participants discovered completely (or, partially, those whose
 * discovery is not complete yet). A sequence that owns its buffer grows to the count; one that
 * does not is filled up to its maximum and gets OUT_OF_RESOURCES when that is too small. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participants(
        DDS_DomainParticipant *self, struct DDS_InstanceHandleSeq *participant_handles);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_partially_discovered_participants(
        DDS_DomainParticipant *self, struct DDS_InstanceHandleSeq *participant_handles);
/* Those whose authenticated subject name is the given one (none without authentication). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participants_from_subject_name(
        DDS_DomainParticipant *self, struct DDS_InstanceHandleSeq *participant_handles, const char *subject_name);
/* The participant's own topics, then the topics of remote endpoints that none of its own names. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_topics(DDS_DomainParticipant *self,
                                                                          struct DDS_InstanceHandleSeq *topic_handles);
/* Handles of the remote writers (publications) and readers (subscriptions) discovered. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_publications(DDS_DomainParticipant *self,
                                                                     struct DDS_InstanceHandleSeq *publication_handles,
                                                                     DDS_Boolean include_contained_entities);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_subscriptions(
        DDS_DomainParticipant *self, struct DDS_InstanceHandleSeq *subscription_handles,
        DDS_Boolean include_contained_entities);
/* What a discovered participant, topic, publication or subscription announced, by its handle
 * (from the listings above or from a sample's information). A participant handle must name a
 * participant (BAD_PARAMETER otherwise); PRECONDITION_NOT_MET for a participant that is not (or
 * no longer) discovered; BAD_PARAMETER for an unknown publication or subscription; the data of a
 * remote topic is UNSUPPORTED (only its endpoints are announced). The sample's strings and
 * sequences are grown as needed; the caller finalizes the sample as usual. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participant_data(
        DDS_DomainParticipant *self, struct DDS_ParticipantBuiltinTopicData *participant_data,
        const DDS_InstanceHandle_t *participant_handle);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_topic_data(
        DDS_DomainParticipant *self, struct DDS_TopicBuiltinTopicData *topic_data, const DDS_InstanceHandle_t *topic_handle);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_publication_data(
        DDS_DomainParticipant *self, struct DDS_PublicationBuiltinTopicData *publication_data,
        const DDS_InstanceHandle_t *publication_handle);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_subscription_data(
        DDS_DomainParticipant *self, struct DDS_SubscriptionBuiltinTopicData *subscription_data,
        const DDS_InstanceHandle_t *subscription_handle);
/* TRUE when the handle names an entity of this participant. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_contains_entity(DDS_DomainParticipant *self,
                                                                const DDS_InstanceHandle_t *a_handle);

/* Ignoring: from then on the participant behaves as if the remote entity did not exist. An
 * ignored participant's traffic is dropped on receipt (no samples, no discovery of its
 * endpoints) and its matches end; an ignored publication or subscription is unmatched and not
 * matched again; an ignored topic's remote endpoints are neither. There is no undoing. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_ignore_participant(DDS_DomainParticipant *self,
                                                                       const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_ignore_topic(DDS_DomainParticipant *self,
                                                                 const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_ignore_publication(DDS_DomainParticipant *self,
                                                                       const DDS_InstanceHandle_t *handle);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_ignore_subscription(DDS_DomainParticipant *self,
                                                                        const DDS_InstanceHandle_t *handle);
/* Ignores the remote participant (with security it would also renew the participant's keys;
 * without it banishing is ignoring). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_banish_participant(DDS_DomainParticipant *self,
                                                                       const DDS_InstanceHandle_t *handle);
/* Renews the keys so that the ignored participants can read nothing more: PRECONDITION_NOT_MET
 * without security. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_banish_ignored_participants(DDS_DomainParticipant *self);
/* Resumes endpoint discovery with a remote participant (a participant handle; BAD_PARAMETER
 * otherwise). Endpoint discovery is never held back here, so this only checks. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_resume_endpoint_discovery(
        DDS_DomainParticipant *self, const DDS_InstanceHandle_t *remote_participant_handle);
/* Asserts the liveliness of the participant's manual-by-participant writers. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_assert_liveliness(DDS_DomainParticipant *self);

/* Appends a text snapshot of the participant and of the participants it discovered to the file
 * named (opened as given, for appending; never through a shell), or prints it through the
 * logger when file_name is NULL. An empty name is refused (BAD_PARAMETER). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_take_discovery_snapshot(DDS_DomainParticipant *self,
                                                                            const char *file_name);

/* The authenticated subject name of a discovered participant, into subject_name (room for
 * *subject_name_size characters with the terminator). Participants are not authenticated here:
 * UNSUPPORTED for a participant discovered, PRECONDITION_NOT_MET for one that is not;
 * BAD_PARAMETER for a NULL, NIL or non-participant handle or a NULL size. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participant_subject_name(
        DDS_DomainParticipant *self, char *subject_name, DDS_UnsignedLong *subject_name_size,
        const DDS_InstanceHandle_t *discovered_participant_handle);

/* The short id (at most five characters) that the participant's thread names carry; "#####" for
 * a NULL participant. */
DDSCDllExport const char *DDS_DomainParticipant_get_thread_participant_id(DDS_DomainParticipant *self);

/* Prints a table of what the participant discovered to standard output: 0 the remote
 * participants, 1 the remote writers, 2 the remote readers. FALSE (logged) for another table, a
 * NULL participant or one that is not enabled. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_print_table(DDS_DomainParticipant *self, DDS_Long table);

/* Adds a discovery peer ("address", "N@address", "[A-B]@address", "rtps@address:port"): its
 * locators become announcement destinations of the enabled participant. BAD_PARAMETER for NULL,
 * "" or a malformed descriptor, ERROR (without an active DNS tracker) for a host name that does
 * not resolve, NOT_ENABLED before enabling. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_add_peer(DDS_DomainParticipant *self, const char *peer_desc_string);
/* Removes a discovery peer: its locators stop being announcement destinations and the remote
 * participants reached through them are forgotten. Codes as for add_peer. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_remove_peer(DDS_DomainParticipant *self,
                                                                 const char *peer_desc_string);

/* How often peers given by host name are resolved again: 1 second to one year, or
 * DDS_DURATION_INFINITE (each name is resolved once). BAD_PARAMETER for another period. A finite
 * period once set lets add_peer take names that do not resolve yet. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_dns_tracker_polling_period(
        DDS_DomainParticipant *self, const struct DDS_Duration_t *polling_period);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_dns_tracker_polling_period(
        DDS_DomainParticipant *self, struct DDS_Duration_t *polling_period);
/* The local entity (topic, publisher, subscriber, data writer or data reader) whose builtin-topic
 * key this is; NULL for a participant key, an unknown kind or no such entity. */
DDSCDllExport struct DDS_EntityImpl *DDS_DomainParticipant_lookup_entity(DDS_DomainParticipant *self,
                                                             const struct DDS_BuiltinTopicKey_t *key);

DDS_EXTERN_C_END

#endif
