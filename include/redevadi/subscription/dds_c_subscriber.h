/* Subscribers: the entity that groups data readers, gives them a default reader QoS, an exclusive
 * area and a listener, and the participant's operations that create, delete, list and find
 * subscribers and readers.
 *
 * A subscriber stands on one core reader group and lives in that group's user-object area; it is
 * created disabled and enabled by DDS_Entity_enable, or at once when the participant is enabled
 * and its entity-factory policy autoenables created entities. */
#ifndef redevadi_dds_c_subscriber_h
#define redevadi_dds_c_subscriber_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_status.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/subscription/dds_c_subscription_fwd.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscription_seq.h"
#include "redevadi/topic/dds_c_topic.h"

struct DDS_SubscriberQos;
struct DDS_DataReaderQos;
struct DDS_TopicQos;
struct DDS_BuiltinTopicKey_t;

typedef void (*DDS_SubscriberListener_DataOnReadersCallback)(void *listener_data, DDS_Subscriber *subscriber);

/* A subscriber's listener: the reader part (for the readers of the subscriber that have no
 * listener of their own for a status) and data-on-readers. */
struct DDS_SubscriberListener {
    struct DDS_DataReaderListener as_datareaderlistener;
    DDS_SubscriberListener_DataOnReadersCallback on_data_on_readers;
};
typedef struct DDS_SubscriberListener DDS_SubscriberListener;

#define DDS_SubscriberListener_INITIALIZER { DDS_DataReaderListener_INITIALIZER, NULL }

DDS_EXTERN_C_BEGIN

/* ---- The participant's subscribers ------------------------------------------------------------- */

/* A new subscriber, enabled when the participant is enabled and autoenables created entities.
 * qos: a record or DDS_SUBSCRIBER_QOS_DEFAULT (the participant's default subscriber QoS); listener
 * may be NULL. NULL on failure, with nothing left behind. */
DDSCDllExport DDS_Subscriber *DDS_DomainParticipant_create_subscriber(DDS_DomainParticipant *self,
                                                                     const struct DDS_SubscriberQos *qos,
                                                                     const struct DDS_SubscriberListener *listener,
                                                                     DDS_StatusMask mask);
/* The same, never enabled; *need_enable (may be NULL) says whether it is to be enabled now. */
DDSCDllExport DDS_Subscriber *DDS_DomainParticipant_create_subscriber_disabledI(
        DDS_DomainParticipant *self, DDS_Boolean *need_enable, const struct DDS_SubscriberQos *qos,
        const struct DDS_SubscriberListener *listener, DDS_StatusMask mask);
/* OK; BAD_PARAMETER for NULL; PRECONDITION_NOT_MET for a subscriber of another participant or one
 * that still has readers. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_subscriber(DDS_DomainParticipant *self,
                                                                      DDS_Subscriber *subscriber);
/* Deletes every subscriber of the participant with its readers and their conditions. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_subscribersI(DDS_DomainParticipant *self);
/* The implicit subscriber, created (and enabled when the participant autoenables) on first need. */
DDSCDllExport DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriber(DDS_DomainParticipant *self);
DDSCDllExport DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriberI(DDS_DomainParticipant *self,
                                                                            DDS_Boolean *created,
                                                                            DDS_Boolean *need_enable,
                                                                            DDS_Boolean create);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_implicit_subscriberI(DDS_DomainParticipant *self,
                                                                       DDS_Subscriber *subscriber);
DDSCDllExport void DDS_DomainParticipant_set_implicit_subscriber_nullI(DDS_DomainParticipant *self);
/* Readers through the implicit subscriber. */
DDSCDllExport DDS_DataReader *DDS_DomainParticipant_create_datareader(
        DDS_DomainParticipant *self, DDS_TopicDescription *topic_description, const struct DDS_DataReaderQos *qos,
        const struct DDS_DataReaderListener *listener, DDS_StatusMask mask);
DDSCDllExport DDS_DataReader *DDS_DomainParticipant_create_datareader_with_profile(
        DDS_DomainParticipant *self, DDS_TopicDescription *topic_description, const char *library_name,
        const char *profile_name, const struct DDS_DataReaderListener *listener, DDS_StatusMask mask);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_datareader(DDS_DomainParticipant *self,
                                                                      DDS_DataReader *reader);

/* Fills the sequence with the participant's subscribers (an owned sequence grows; one holding a
 * buffer it does not own keeps its maximum: OUT_OF_RESOURCES when they do not fit). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_subscribers(DDS_DomainParticipant *self,
                                                                    struct DDS_SubscriberSeq *subscribers);
/* The first subscriber whose subscriber_name is the given name, else NULL. */
DDSCDllExport DDS_Subscriber *DDS_DomainParticipant_lookup_subscriber_by_name(DDS_DomainParticipant *self,
                                                                             const char *subscriber_name);
/* "subscriber::reader", or a reader name alone for the implicit subscriber. */
DDSCDllExport DDS_DataReader *DDS_DomainParticipant_lookup_datareader_by_name(DDS_DomainParticipant *self,
                                                                             const char *datareader_full_name);

/* ---- The subscriber ---------------------------------------------------------------------------- */

DDSCDllExport DDS_Entity *DDS_Subscriber_as_entity(DDS_Subscriber *self);
DDSCDllExport DDS_DomainParticipant *DDS_Subscriber_get_participant(DDS_Subscriber *self);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_get_qos(DDS_Subscriber *self, struct DDS_SubscriberQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_set_qos(DDS_Subscriber *self, const struct DDS_SubscriberQos *qos);
/* A copy of the installed listener (every callback NULL for a NULL subscriber or none installed). */
DDSCDllExport struct DDS_SubscriberListener DDS_Subscriber_get_listener(DDS_Subscriber *self);
/* Delivers now, to the subscriber's listener, the statuses of the mask that changed (for tools). */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_call_listenerT(DDS_Subscriber *self, DDS_StatusMask mask);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_get_listenerX(DDS_Subscriber *self,
                                                            struct DDS_SubscriberListener *listener);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_set_listener(DDS_Subscriber *self,
                                                           const struct DDS_SubscriberListener *listener,
                                                           DDS_StatusMask mask);
/* TRUE when the mask's data-on-readers status and every reader status find their callbacks in the
 * listener (as DDS_DataReader_check_listener_maskI; a NULL listener or a mask of 0 always passes). */
DDSCDllExport DDS_Boolean DDS_Subscriber_check_listener_maskI(const struct DDS_SubscriberListener *listener,
                                                              DDS_StatusMask mask, DDS_Boolean warn_if_mask_none);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_begin_access(DDS_Subscriber *self);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_end_access(DDS_Subscriber *self);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_notify_datareaders(DDS_Subscriber *self);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos(DDS_Subscriber *self,
                                                                         struct DDS_DataReaderQos *qos);
/* The default reader QoS for a topic of that name: while the default is bound to a profile, the
 * profile's reader QoS whose topic filter matches the name (NULL: no topic). */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos_w_topic_name(
        DDS_Subscriber *self, struct DDS_DataReaderQos *qos, const char *topic_name);
/* DDS_DATAREADER_QOS_DEFAULT restores the built-in reader defaults (and unbinds a profile). */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_set_default_datareader_qos(DDS_Subscriber *self,
                                                                         const struct DDS_DataReaderQos *qos);

/* The default library and profile: a NULL profile or library name in the profile operations below
 * stands for them. set_default_profile with a NULL library takes the default library. A library or
 * profile that no loaded document defines is refused with ERROR; NULL clears, and the getters then
 * return the participant's names. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_set_default_library(DDS_Subscriber *self, const char *library_name);
DDSCDllExport const char *DDS_Subscriber_get_default_library(DDS_Subscriber *self);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_set_default_profile(DDS_Subscriber *self, const char *library_name,
                                                                  const char *profile_name);
DDSCDllExport const char *DDS_Subscriber_get_default_profile(DDS_Subscriber *self);
DDSCDllExport const char *DDS_Subscriber_get_default_profile_library(DDS_Subscriber *self);
/* Binds the default reader QoS to a profile, resolved per topic at each use. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_set_default_datareader_qos_with_profile(DDS_Subscriber *self,
                                                                                      const char *library_name,
                                                                                      const char *profile_name);
DDSCDllExport DDS_DataReader *DDS_Subscriber_create_datareader_with_profile(
        DDS_Subscriber *self, DDS_TopicDescription *topic_description, const char *library_name,
        const char *profile_name, const struct DDS_DataReaderListener *listener, DDS_StatusMask mask);
/* The subscriber's GUID as its builtin-topic key. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_get_builtin_topic_key(DDS_Subscriber *self,
                                                                    struct DDS_BuiltinTopicKey_t *key);
/* The subscriber's reader whose GUID is the key, else NULL. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_lookup_datareader_by_builtin_topic_key(
        DDS_Subscriber *self, const struct DDS_BuiltinTopicKey_t *key);
/* Copies the topic-level policies of the topic QoS into the reader QoS. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_copy_from_topic_qos(DDS_Subscriber *self,
                                                                  struct DDS_DataReaderQos *datareader_qos,
                                                                  const struct DDS_TopicQos *topic_qos);
/* Replaces the subscriber's QoS by the profile's (either name NULL: the defaults above). */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_set_qos_with_profile(DDS_Subscriber *self, const char *library_name,
                                                                   const char *profile_name);
/* A new subscriber with the profile's subscriber QoS (either name NULL: the participant's defaults). */
DDSCDllExport DDS_Subscriber *DDS_DomainParticipant_create_subscriber_with_profile(
        DDS_DomainParticipant *self, const char *library_name, const char *profile_name,
        const struct DDS_SubscriberListener *listener, DDS_StatusMask mask);

/* A new reader of the topic description (a topic or content-filtered topic of the subscriber's
 * participant). qos: a record, DDS_DATAREADER_QOS_DEFAULT (the subscriber's default) or
 * DDS_DATAREADER_QOS_USE_TOPIC_QOS. NULL on failure. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_create_datareader(DDS_Subscriber *self, DDS_TopicDescription *topic_description,
                                                               const struct DDS_DataReaderQos *qos,
                                                               const struct DDS_DataReaderListener *listener,
                                                               DDS_StatusMask mask);
/* OK; BAD_PARAMETER for NULL; PRECONDITION_NOT_MET for a reader of another subscriber, or one
 * with outstanding loans or conditions. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_delete_datareader(DDS_Subscriber *self, DDS_DataReader *reader);
/* Deletes every reader of the subscriber with its conditions. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_delete_contained_entities(DDS_Subscriber *self);
/* The first reader of the subscriber on that topic name, else NULL. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_lookup_datareader(DDS_Subscriber *self, const char *topic_name);
DDSCDllExport DDS_DataReader *DDS_Subscriber_lookup_datareader_by_name(DDS_Subscriber *self,
                                                                      const char *datareader_name);
/* The readers of the subscriber (all of them with the ANY masks). */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_get_all_datareaders(DDS_Subscriber *self,
                                                                  struct DDS_DataReaderSeq *readers);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_get_datareaders(DDS_Subscriber *self, struct DDS_DataReaderSeq *readers,
                                                              DDS_SampleStateMask sample_states,
                                                              DDS_ViewStateMask view_states,
                                                              DDS_InstanceStateMask instance_states);

DDS_EXTERN_C_END

#endif
