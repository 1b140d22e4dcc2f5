/* The domain participant: the entity through which an application joins one domain, and the
 * participant factory's operations that create, delete, find and list participants and keep the
 * default participant QoS.
 *
 * A participant is created disabled by DDS_DomainParticipantFactory_create_participant_disabled
 * and put on the network by DDS_Entity_enable; DDS_DomainParticipantFactory_create_participant
 * does both when the factory QoS autoenables created entities. */
#ifndef redevadi_dds_c_domain_participant_h
#define redevadi_dds_c_domain_participant_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_status.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/domain/dds_c_domain_participant_status.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"

/* Domain ids run from 0 to this value. */
#define DDS_DOMAIN_ID_MAX 2147483647

/* A status callback of a contained entity: the listener data of the part it belongs to, the entity
 * whose status changed and the status record of that status kind. */
typedef void (*DDS_DomainParticipantListener_StatusCallback)(void *listener_data, DDS_Entity *entity,
                                                             const void *status);
/* A callback that carries no status record (data available, data on readers). */
typedef void (*DDS_DomainParticipantListener_EventCallback)(void *listener_data, DDS_Entity *entity);

/* The participant's listener: the last resort of the listener cascade for the statuses of the
 * topics, writers and readers it contains, and the receiver of its own statuses. Four parts, each
 * led by the listener data handed to its callbacks: the participant part (data only, its callback
 * is the last field), the topic part, the publisher part (a data-writer listener) and the
 * subscriber part (a data-reader listener and on_data_on_readers). A NULL callback means the
 * status is not delivered; a status set in the listener mask needs its callback. */
struct DDS_DomainParticipantListener {
    void *listener_data;
    /* topic part */
    void *topic_listener_data;
    DDS_DomainParticipantListener_StatusCallback on_inconsistent_topic;
    /* publisher part */
    void *publisher_listener_data;
    DDS_DomainParticipantListener_StatusCallback on_offered_deadline_missed;
    DDS_DomainParticipantListener_StatusCallback on_offered_incompatible_qos;
    DDS_DomainParticipantListener_StatusCallback on_liveliness_lost;
    DDS_DomainParticipantListener_StatusCallback on_publication_matched;
    DDS_DomainParticipantListener_StatusCallback on_reliable_writer_cache_changed;
    DDS_DomainParticipantListener_StatusCallback on_reliable_reader_activity_changed;
    DDS_DomainParticipantListener_StatusCallback on_destination_unreachable;
    DDS_DomainParticipantListener_StatusCallback on_data_request;
    DDS_DomainParticipantListener_StatusCallback on_data_return;
    DDS_DomainParticipantListener_StatusCallback on_sample_removed;
    DDS_DomainParticipantListener_StatusCallback on_instance_replaced;
    DDS_DomainParticipantListener_StatusCallback on_application_acknowledgment;
    DDS_DomainParticipantListener_StatusCallback on_service_request_accepted;
    DDS_DomainParticipantListener_StatusCallback on_empty_virtual_writer;
    /* subscriber part */
    void *subscriber_listener_data;
    DDS_DomainParticipantListener_StatusCallback on_requested_deadline_missed;
    DDS_DomainParticipantListener_StatusCallback on_requested_incompatible_qos;
    DDS_DomainParticipantListener_StatusCallback on_sample_rejected;
    DDS_DomainParticipantListener_StatusCallback on_liveliness_changed;
    DDS_DomainParticipantListener_EventCallback on_data_available;
    DDS_DomainParticipantListener_StatusCallback on_subscription_matched;
    DDS_DomainParticipantListener_StatusCallback on_sample_lost;
    DDS_DomainParticipantListener_EventCallback on_data_on_readers;
    /* participant part */
    DDS_DomainParticipantListener_StatusCallback on_invalid_local_identity_status_advance_notice;
};
typedef struct DDS_DomainParticipantListener DDS_DomainParticipantListener;

/* The initial value: no listener data, no callback. */
#define DDS_DomainParticipantListener_INITIALIZER \
    { NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, \
      NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL }

DDS_EXTERN_C_BEGIN

/* Element type of DDS_DomainParticipantSeq. */
typedef DDS_DomainParticipant *DDS_DomainParticipantPtr;
DDS_SEQUENCE(DDS_DomainParticipantSeq, DDS_DomainParticipantPtr)

/* ---- Factory: creation, deletion, look-up ----------------------------------------------------- */

/* A new participant on the domain, enabled when the factory QoS autoenables created entities.
 * qos: a record or DDS_PARTICIPANT_QOS_DEFAULT (the factory's default participant QoS); listener
 * may be NULL. NULL on any failure (bad argument, inconsistent QoS, a domain id outside the port
 * mapping, a failure to start), with nothing left behind. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant(
        DDS_DomainParticipantFactory *self, DDS_Long domain_id, const struct DDS_DomainParticipantQos *qos,
        const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask);
/* The same, never enabled. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_disabled(
        DDS_DomainParticipantFactory *self, DDS_Long domain_id, const struct DDS_DomainParticipantQos *qos,
        const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask);
/* The participant QoS of a named profile (NULL profile name: the default profile and its library;
 * NULL library name: the default library). */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_with_profile(
        DDS_DomainParticipantFactory *self, DDS_Long domain_id, const char *library_name, const char *profile_name,
        const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask);
/* OK (also for NULL); PRECONDITION_NOT_MET while the participant still holds entities (it is then
 * out of the factory's list and no longer on the network); ILLEGAL_OPERATION inside a listener. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory *self,
                                                                              DDS_DomainParticipant *participant);
/* The most recently created participant of the domain (vendor-specific participants excepted). */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant(
        DDS_DomainParticipantFactory *self, DDS_Long domain_id);
/* The most recently created participant of that exact name. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant_by_name(
        DDS_DomainParticipantFactory *self, const char *participant_name);
/* The participant whose builtin-topic key (its GUID as four words) is the given one. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(
        DDS_DomainParticipantFactory *self, const struct DDS_BuiltinTopicKey_t *key);
/* The local entity of that builtin-topic key: a participant for a participant key (last word
 * 0x1C1); for other keys the entity inside the participant of the same prefix. */
DDSCDllExport DDS_Entity *DDS_DomainParticipantFactory_lookup_entity(DDS_DomainParticipantFactory *self,
                                                                    const struct DDS_BuiltinTopicKey_t *key);
/* The participant's builtin-topic key. */
/* The time of the participant's external clock (the clock that stamps samples it writes). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_current_time(DDS_DomainParticipant *self,
                                                                      struct DDS_Time_t *current_time);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_topic_key(DDS_DomainParticipant *self,
                                                                          struct DDS_BuiltinTopicKey_t *key);
/* Every participant, newest first. A sequence that owns its buffer grows; one that does not and is
 * too short gets the first ones and OUT_OF_RESOURCES. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participants(DDS_DomainParticipantFactory *self,
                                                                            struct DDS_DomainParticipantSeq *participants);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_count(DDS_DomainParticipantFactory *self,
                                                                                 DDS_Long *count);

/* ---- Factory: default participant QoS and default profile ------------------------------------- */

/* DDS_PARTICIPANT_QOS_DEFAULT restores the built-in default. INCONSISTENT_POLICY (and the old
 * default kept) for an inconsistent record. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos(
        DDS_DomainParticipantFactory *self, const struct DDS_DomainParticipantQos *qos);
/* Deep copy into an initialized record; loads the QoS profiles first when they are not loaded. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_default_participant_qos(
        DDS_DomainParticipantFactory *self, struct DDS_DomainParticipantQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos_with_profile(
        DDS_DomainParticipantFactory *self, const char *library_name, const char *profile_name);
/* The participant QoS of a profile (NULL names: the defaults) into an initialized record; loads the
 * QoS profiles first when they are not loaded. ERROR, with qos unchanged, when the names designate
 * nothing; the built-in default for an element of another kind. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_qos_from_profile(
        DDS_DomainParticipantFactory *self, struct DDS_DomainParticipantQos *qos, const char *library_name,
        const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_library(DDS_DomainParticipantFactory *self,
                                                                               const char *library_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_profile(DDS_DomainParticipantFactory *self,
                                                                               const char *library_name,
                                                                               const char *profile_name);
/* The names the factory's QoS provider keeps (NULL: none); no profile is loaded by these. */
DDSCDllExport const char *DDS_DomainParticipantFactory_get_default_library(DDS_DomainParticipantFactory *self);
DDSCDllExport const char *DDS_DomainParticipantFactory_get_default_profile(DDS_DomainParticipantFactory *self);
DDSCDllExport const char *DDS_DomainParticipantFactory_get_default_profile_library(
        DDS_DomainParticipantFactory *self);
/* Loads the QoS profiles when they are not loaded yet; reload reads every source again; unload
 * drops the loaded tree (the default names and QoS stay, and the next operation that needs
 * profiles loads them again). A failed load or reload is DDS_RETCODE_ERROR. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profiles(DDS_DomainParticipantFactory *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_reload_profiles(DDS_DomainParticipantFactory *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_unload_profiles(DDS_DomainParticipantFactory *self);

/* ---- Participant ------------------------------------------------------------------------------ */

DDSCDllExport DDS_Entity *DDS_DomainParticipant_as_entity(DDS_DomainParticipant *self);
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipant_narrow(DDS_Entity *entity);

DDSCDllExport DDS_Long DDS_DomainParticipant_get_domain_id(DDS_DomainParticipant *self);
/* The counters of corrupted messages the participant received (total, change since the last read)
 * and the time of the last one; every read restarts the change count. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_participant_protocol_status(
        DDS_DomainParticipant *self, struct DDS_DomainParticipantProtocolStatus *status);
/* The participant's factory (the singleton when none is recorded). */
DDSCDllExport DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factory(
        DDS_DomainParticipant *self);
/* The QoS, assembled from what the participant's parts hold. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_qos(DDS_DomainParticipant *self,
                                                            struct DDS_DomainParticipantQos *qos);
/* Mutable policies take effect; a change of an immutable one gives IMMUTABLE_POLICY and leaves it
 * as it was; an inconsistent record gives INCONSISTENT_POLICY. DDS_PARTICIPANT_QOS_DEFAULT applies
 * the factory's default participant QoS. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_qos(DDS_DomainParticipant *self,
                                                            const struct DDS_DomainParticipantQos *qos);
/* Adds the property, or replaces the value of the one of that name, through set_qos. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_property(DDS_DomainParticipant *self,
                                                                 const char *property_name, const char *value,
                                                                 DDS_Boolean propagate);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_qos_with_profile(DDS_DomainParticipant *self,
                                                                         const char *library_name,
                                                                         const char *profile_name);

/* listener NULL removes it. BAD_PARAMETER when the mask names a status the listener has no callback
 * for; ILLEGAL_OPERATION inside a listener callback that may not change it. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_listener(DDS_DomainParticipant *self,
                                                                 const struct DDS_DomainParticipantListener *listener,
                                                                 DDS_StatusMask mask);
/* A copy of the listener (all zero for a NULL participant or when none is set). */
DDSCDllExport struct DDS_DomainParticipantListener DDS_DomainParticipant_get_listener(DDS_DomainParticipant *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_listenerX(DDS_DomainParticipant *self,
                                                                  struct DDS_DomainParticipantListener *listener);

/* Deletes every publisher, subscriber, topic and other entity the participant holds. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_contained_entities(DDS_DomainParticipant *self);

/* ---- Default QoS of the entities a participant creates ----
 * The topic, writer and reader defaults are a stored record or a profile reference (set with the
 * _with_profile forms) resolved on every read with the topic name given (NULL: none); the
 * publisher and subscriber defaults are records. Setting a record (or the kind's DEFAULT
 * sentinel, which restores the built-in default) checks its consistency first. NULL names in the
 * _with_profile forms take the participant's (else the factory's) default profile and library. */
struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos(DDS_DomainParticipant *self,
                                                                           struct DDS_TopicQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                                       struct DDS_TopicQos *qos,
                                                                                       const char *topic_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_publisher_qos(DDS_DomainParticipant *self,
                                                                               struct DDS_PublisherQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                                struct DDS_SubscriberQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos(DDS_DomainParticipant *self,
                                                                                struct DDS_DataWriterQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(
        DDS_DomainParticipant *self, struct DDS_DataWriterQos *qos, const char *topic_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos(DDS_DomainParticipant *self,
                                                                                struct DDS_DataReaderQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(
        DDS_DomainParticipant *self, struct DDS_DataReaderQos *qos, const char *topic_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_topic_qos(DDS_DomainParticipant *self,
                                                                           const struct DDS_TopicQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos(DDS_DomainParticipant *self,
                                                                               const struct DDS_PublisherQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                                const struct DDS_SubscriberQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_datawriter_qos(DDS_DomainParticipant *self,
                                                                                const struct DDS_DataWriterQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_datareader_qos(DDS_DomainParticipant *self,
                                                                                const struct DDS_DataReaderQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_topic_qos_with_profile(DDS_DomainParticipant *self,
                                                                                        const char *library_name,
                                                                                        const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos_with_profile(
        DDS_DomainParticipant *self, const char *library_name, const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos_with_profile(
        DDS_DomainParticipant *self, const char *library_name, const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_datawriter_qos_with_profile(
        DDS_DomainParticipant *self, const char *library_name, const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_datareader_qos_with_profile(
        DDS_DomainParticipant *self, const char *library_name, const char *profile_name);
/* The participant's default library and profile (NULL forgets them: the factory's apply again). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_library(DDS_DomainParticipant *self,
                                                                         const char *library_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_default_profile(DDS_DomainParticipant *self,
                                                                         const char *library_name,
                                                                         const char *profile_name);
/* The effective names (the participant's, else the factory's), borrowed; NULL when none. */
DDSCDllExport const char *DDS_DomainParticipant_get_default_library(DDS_DomainParticipant *self);
DDSCDllExport const char *DDS_DomainParticipant_get_default_profile(DDS_DomainParticipant *self);
DDSCDllExport const char *DDS_DomainParticipant_get_default_profile_library(DDS_DomainParticipant *self);
/* Whether the writer (reader) default is a profile reference, and copies of its names (the
 * caller's old strings are freed; NULL when not from a profile). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(
        DDS_DomainParticipant *self, DDS_Boolean *from_profile, char **library_name, char **profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_default_datareader_qos_profile_infoI(
        DDS_DomainParticipant *self, DDS_Boolean *from_profile, char **library_name, char **profile_name);

DDS_EXTERN_C_END

#endif
