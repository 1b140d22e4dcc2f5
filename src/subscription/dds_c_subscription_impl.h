/* The subscriber and data-reader records and the library-internal operations the participant,
 * the typed readers and the other subscription files use.
 *
 * Each record lies at the start of the user-object area the core reserves with its core object
 * (a reader group for a subscriber, a reader endpoint for a reader); the application's user object
 * follows at the record's size rounded up to the participant's user-object alignment. The core
 * frees the area and calls the finalizer registered for the kind. */
#ifndef redevadi_subscription_dds_c_subscription_impl_h
#define redevadi_subscription_dds_c_subscription_impl_h

#include "redevadi/qos/dds_c_qos_participant_threads.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_qos_user_object.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/topic/dds_c_topic.h"
#include "domain/dds_c_entity_impl.h"

struct DAVEPsGroup;
struct DAVEEntity;
struct DAVEPsEndpoint;
struct DAVEPsReader;
struct DAVEPsReaderQos;
struct DAVETypePlugin;
struct DAVEPsListener;
struct DAVEPsServiceProperty;
struct DAVEBuiltinChannelForwarder;
struct ZIZOWorker;
struct DDS_DataReaderQos;
struct DDS_DataReaderListener;
struct DDS_MonitoringListener;
struct DAVEPsGroupIterator;

struct DDS_SubscriberImpl {
    struct DDS_EntityImpl entity;                    /* first: a subscriber is an entity */
    struct DAVEPsGroup *pres_subscriber;             /* the core reader group */
    struct DAVEEntity *status_entity;                /* carries the status condition (owned) */
    struct DDS_DataReaderQos *default_datareader_qos;   /* owned */
    struct DDS_ExclusiveAreaQosPolicy exclusive_area_qos;   /* fixed at creation */
    DDS_Boolean vendor_specific_entity;                     /* fixed at creation */
    char *default_profile_name;
    char *default_profile_library_name;
    char *default_library_name;
    char *default_datareader_qos_library;            /* the profile the default reader QoS is */
    char *default_datareader_qos_profile;            /*   bound to, while ..._from_profile */
    DDS_Boolean default_datareader_qos_from_profile;
    DDS_Boolean initialized;                         /* set last in construction */
    struct DDS_SubscriberListener listener;          /* inside the entity's area */
    DDS_StatusMask listener_mask;
    /* The participant's monitoring hooks while monitoring runs (not owned; NULL otherwise). */
    const struct DDS_MonitoringListener *monitoring_listener;
};

/* The plug-in of a reader's type with the data it attached for the reader. */
struct DDS_DataReaderTypeSupportI {
    struct DAVETypePlugin *plugin;
    void *participant_data;
    void *endpoint_data;
    DDS_Long key_kind;
};

struct DDS_DataReaderImpl {
    struct DDS_EntityImpl entity;                    /* first: a reader is an entity */
    struct DAVEPsReader *pres_reader;                /* the core reader */
    struct DAVEEntity *status_entity;                /* carries the status condition (owned) */
    DDS_Subscriber *subscriber;
    DDS_TopicDescription *topic_description;         /* holds a user reference */
    /* The type plug-in of the topic's type, attached for this reader (owned): samples are made,
     * filled and copied through it. */
    struct DDS_DataReaderTypeSupportI *type_support;
    struct DDS_DataReaderQos *qos;                   /* owned: the QoS as created or last set */
    struct DDS_DataReaderListener listener;          /* changed inside the entity's area */
    /* Even while `listener` is whole, odd while a change stores it; read without the area by the
     * listener forwarders (redevadi::subscription::loadListener). */
    DDS_UnsignedLongLong listener_version;
    DDS_StatusMask listener_mask;
    DDS_Boolean initialized;                         /* set last in construction */
    /* Set (atomically) once the reader was found enabled, which it then stays: the reads, takes
     * and loan returns that find it set ask the core no more. */
    DDS_Boolean enabled_seen;
    /* Set while DDS_DataReader_deleteI runs: the core frees the reader's samples after the
     * record's finalizer, so the type support they need is released by the destroy itself. */
    DDS_Boolean destroying;
    /* Topic queries made so far (the next one's counter is this plus one); advanced atomically. */
    DDS_UnsignedLongLong topic_query_counter;
};

DDS_EXTERN_C_BEGIN

/* ---- Subscriber internals ---------------------------------------------------------------------- */

/* A disabled subscriber over a new core reader group; qos must be resolved and consistent.
 * *need_enable (may be NULL) is TRUE when the participant is enabled and autoenables.
 * object_kind: 0 for an application subscriber (a user or vendor-specific reader group as the
 * QoS says), else the RTPS entity kind of the participant's own subscriber. */
DDSCDllExport DDS_Subscriber *DDS_Subscriber_createI(DDS_Boolean *need_enable, DDS_DomainParticipant *participant,
                                                    const struct DDS_SubscriberQos *qos,
                                                    DDS_Boolean vendor_specific,
                                                    const struct DDS_SubscriberListener *listener,
                                                    DDS_StatusMask mask, DDS_Long object_kind,
                                                    const struct DDS_MonitoringListener *monitoring_listener,
                                                    struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_enableI(DDS_Entity *self);
/* Destroys the core group (refused while it has readers); OK for NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_destroyI(DDS_Subscriber *self);
/* The finalizer the core calls for a reader group's user object. */
DDSCDllExport void DDS_Subscriber_finalizeI(void *finalizers, void *record, void *arg);
DDSCDllExport DDS_Subscriber *DDS_Subscriber_get_facadeI(struct DAVEPsGroup *group);
DDSCDllExport struct DAVEPsGroup *DDS_Subscriber_get_presentation_subscriberI(DDS_Subscriber *self);
DDSCDllExport DDS_Boolean DDS_Subscriber_isInitialized(DDS_Subscriber *self);
DDSCDllExport DDS_Long DDS_Subscriber_get_record_sizeI(void);
/* The subscriber's listener forwarding table (the reader part and data-on-readers). */
extern DDSCDllVariable const struct DAVEPsListener DDS_Subscriber_PRESENTATION_LISTENER;

/* ---- Subscriber entity functions and queries --------------------------------------------------- */

DDSCDllExport DDS_Boolean DDS_Subscriber_is_enabledI(DDS_Entity *self);
DDSCDllExport DDS_StatusMask DDS_Subscriber_get_status_changesI(DDS_Entity *self);
DDSCDllExport DDS_InstanceHandle_t DDS_Subscriber_get_instance_handleI(DDS_Entity *self);
/* The size and alignment of a subscriber's area (record and the application's user object). */
DDSCDllExport DDS_Long DDS_Subscriber_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_Subscriber_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings);
/* Forgets the participant's monitoring hooks (monitoring stopped). */
DDSCDllExport void DDS_Subscriber_unset_monitoring_listenerI(DDS_Subscriber *self);
/* Whether the subscriber is its participant's builtin, respectively implicit, subscriber. */
DDSCDllExport DDS_Boolean DDS_Subscriber_is_builtinI(DDS_Subscriber *self);
DDSCDllExport DDS_Boolean DDS_Subscriber_is_implicitI(DDS_Subscriber *self);
/* Whether the subscriber is the participant's builtin subscriber, and the registration of a
 * builtin reader with the participant's discovery (FALSE for a reader of no builtin topic). */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_builtin_subscriberI(DDS_DomainParticipant *self,
                                                                      DDS_Subscriber *subscriber);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_register_builtin_readerI(DDS_DomainParticipant *self,
                                                                        DDS_DataReader *reader);

/* DDS_DataReader_set_listener without its check of the listener against the mask: for the
 * library's own callers that hand on a table whose statuses they do not choose. */
/* Setting the listener as set_listener does, with the mask-none warning chosen by the caller;
 * the get forms copy the stored listener only (no hook, no lock). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_listenerI(DDS_DataReader *self,
                                                            const struct DDS_DataReaderListener *listener,
                                                            DDS_StatusMask mask, DDS_Boolean warn_if_empty);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_listenerXI(DDS_DataReader *self,
                                                             struct DDS_DataReaderListener *listener);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_set_listenerI(DDS_Subscriber *self,
                                                            const struct DDS_SubscriberListener *listener,
                                                            DDS_StatusMask mask, DDS_Boolean warn_if_empty);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_get_listenerXI(DDS_Subscriber *self,
                                                             struct DDS_SubscriberListener *listener);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_set_listener_uncheckedI(DDS_DataReader *self,
                                                                      const struct DDS_DataReaderListener *listener,
                                                                      DDS_StatusMask mask);

/* ---- Reader creation, lookup and iteration ----------------------------------------------------- */

/* A disabled reader of the subscriber; *need_enable (may be NULL) tells the caller to enable it. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_create_datareader_disabledI(DDS_Subscriber *self, DDS_Boolean *need_enable,
                                                                        DDS_TopicDescription *topic_description,
                                                                        const struct DDS_DataReaderQos *qos,
                                                                        const struct DDS_DataReaderListener *listener,
                                                                        DDS_StatusMask mask);
/* A disabled reader of a builtin topic with the builtin readers' QoS (reliable, transient local,
 * the last sample); no listener. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_create_builtin_datareader_disabledI(
        DDS_Subscriber *self, DDS_Boolean *autoenable, DDS_TopicDescription *topic_description,
        DDS_DomainParticipant *participant, const char *topic_name);
/* The reader of the topic; on the builtin subscriber a builtin topic's reader is made (disabled)
 * when topic_description is given and there is none: *created and *autoenable (may be NULL) say
 * so. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_lookup_datareaderI(DDS_Subscriber *self, DDS_Boolean *created,
                                                               DDS_Boolean *autoenable,
                                                               DDS_TopicDescription *topic_description,
                                                               const char *topic_name);
/* Iteration over the subscriber's readers: begin (with the count), next until NULL (*result OK
 * at the end; with state_filter only readers with samples in the masks), end after every begin. */
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_begin_get_datareadersI(DDS_Subscriber *self,
                                                                    struct DAVEPsGroupIterator **iterator,
                                                                    DDS_Long *count);
DDSCDllExport DDS_DataReader *DDS_Subscriber_get_next_readerI(DDS_Subscriber *self, DDS_ReturnCode_t *result,
                                                             struct DAVEPsGroupIterator *iterator,
                                                             DDS_Boolean state_filter,
                                                             DDS_SampleStateMask sample_states,
                                                             DDS_ViewStateMask view_states,
                                                             DDS_InstanceStateMask instance_states);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_end_get_datareadersI(DDS_Subscriber *self,
                                                                  struct DAVEPsGroupIterator *iterator);
/* A reader on the topic of that name (made and enabled when the participant has none), and its
 * deletion together with the topic; function_name and description only name them in log lines. */
DDSCDllExport DDS_DataReader *DDS_Subscriber_assert_topic_and_create_datareaderI(
        DDS_Subscriber *self, const char *function_name, const char *description, const char *topic_name,
        const char *type_name, const struct DDS_DataReaderQos *qos, const struct DDS_DataReaderListener *listener,
        DDS_StatusMask mask);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_release_topic_and_delete_datareaderI(DDS_Subscriber *self,
                                                                                  const char *function_name,
                                                                                  const char *description,
                                                                                  DDS_DataReader *reader);

/* ---- Reader internals -------------------------------------------------------------------------- */

/* Topic queries (dds_c_topic_query.cpp): the service's enable and finalize hooks for them, the
 * announcement of a newly enabled reader's queries, and the builtin-channel forwarder that turns
 * a received topic-query request into the core's form. */
DDSCDllExport VOXBoolean DDS_DataReader_enable_topic_queryI(void *data, void *record, void *argument);
DDSCDllExport void DDS_DataReader_finalize_topic_query(void *data, void *record, void *argument);
DDSCDllExport void DDS_DataReader_enable_topic_queriesI(DDS_DataReader *self);
extern DDSCDllVariable const struct DAVEBuiltinChannelForwarder DDS_BUILTIN_CHANNEL_FORWARDER;

DDSCDllExport DDS_ReturnCode_t DDS_DataReader_enableI(DDS_Entity *self);
DDSCDllExport void DDS_DataReader_finalizeI(void *finalizers, void *record, void *arg);
DDSCDllExport DDS_DataReader *DDS_DataReader_get_facadeI(struct DAVEPsReader *reader);
DDSCDllExport struct DAVEPsReader *DDS_DataReader_get_presentation_readerI(DDS_DataReader *self);
DDSCDllExport DDS_Long DDS_DataReader_get_record_sizeI(void);
/* The size and alignment of a reader's area (record and the application's user object). */
DDSCDllExport DDS_Long DDS_DataReader_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_DataReader_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings);
/* Removes the reader from its subscriber and the core: PRECONDITION_NOT_MET with outstanding loans
 * or conditions. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_deleteI(DDS_DataReader *self);
/* The object id a new reader of the topic gets (see DDS_DataReader_createI); 0 on failure. */
DDSCDllExport DDS_UnsignedLong DDS_DataReader_generateObjectId(DDS_Subscriber *subscriber,
                                                               DDS_TopicDescription *topic_description,
                                                               DDS_UnsignedLong requested_kind,
                                                               const struct DDS_DataReaderProtocolQosPolicy *protocol);
/* 0 (none), 1 (payload) or 2 (key) protection of the reader's data. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_get_data_protection_kindI(DDS_DataReader *self,
                                                                        DDS_Long *protection_kind);
/* Sets the reader's status condition to the statuses the core holds raised for it. */
DDSCDllExport void DDS_DataReader_refresh_status_conditionI(DDS_DataReader *self, struct ZIZOWorker *worker);
/* The reader's forwarding table, installed with the reader listener's mask: each slot finds the
 * reader and calls its listener. */
extern DDSCDllVariable const struct DAVEPsListener DDS_DataReader_PRESENTATION_LISTENER;
/* The reader part of the participant's service table (reader events and data on readers, to the
 * participant listener's subscriber part); the service table takes it with the writer part. */
extern DDSCDllVariable const struct DAVEPsListener DDS_DomainParticipant_READER_PRESENTATION_LISTENER;

/* Sizes the service's areas for subscriber, reader and condition records (with the application's
 * user objects) and installs their finalizers. */
DDSCDllExport DDS_Boolean DDS_Subscription_setup_service_propertyI(struct DAVEPsServiceProperty *property,
                                                                   const struct DDS_UserObjectQosPolicy *user_object);

/* ---- Read and query condition internals ---------------------------------------------------------- */

DDSCDllExport DDS_Long DDS_ReadCondition_get_record_sizeI(void);
DDSCDllExport void DDS_ReadCondition_finalizeI(void *finalizers, void *record, void *arg);

/* Fills the core reader QoS from a reader QoS (texts and octets lent from `self`). `type_mask`:
 * the representations the reader's type allows, against which the ids it lists are resolved (an
 * id the type refuses or an unknown one becomes the type's choice; AUTO accepts XCDR and XCDR2). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qosI(const struct DDS_DataReaderQos *self,
                                                                      struct DAVEPsReaderQos *core,
                                                                      DDS_DataRepresentationMask type_mask);
/* The reader's multicast policy with an automatic first setting (address "AUTOMATIC", or empty
 * with the automatic kind) resolved: one setting whose address the participant's multicast
 * mapping chooses for the topic, at the first setting's port; any other policy copied. `resolved`
 * is initialized and owned by the caller. */
struct DDS_TransportMulticastQosPolicy;
struct DDS_TransportSelectionQosPolicy;
struct DDS_TransportUnicastQosPolicy;
struct DDS_TransportEncapsulationQosPolicy;
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_resolve_multicastI(
        const struct DDS_TransportMulticastQosPolicy *multicast, struct DDS_TransportMulticastQosPolicy *resolved,
        const char *topic_name, DDS_DomainParticipant *participant);
/* The reader's receive locators: its own unicast ones when it names unicast settings or transports
 * (DDS_LOG_UNICAST_TRANSPORT_LOCATORS on failure), the multicast ones of the resolved multicast
 * policy (DDS_LOG_MULTICAST_TRANSPORT_LOCATORS) and, with `use_encapsulation`, its encapsulations
 * on them (DDS_LOG_ENABLED_TRANSPORT_ALIASES). Used at creation and when the participant
 * recomputes its endpoints' locators. OK or the failing step's code. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
        struct DAVEPsReaderQos *core_qos, const struct DDS_TransportSelectionQosPolicy *transport_selection,
        const struct DDS_TransportUnicastQosPolicy *unicast, const struct DDS_TransportMulticastQosPolicy *resolved_multicast,
        const struct DDS_TransportEncapsulationQosPolicy *encapsulation, DDS_DomainParticipant *participant,
        DDS_Boolean meta_entity, DDS_Boolean use_encapsulation);
/* The whole core reader QoS of a reader of `topic_name`: the policies
 * (DDS_DataReaderQos_to_presentation_qosI), the multicast policy resolved into `resolved_multicast`
 * (initialized, the caller's), the receive locators and the required groups. OK or the first
 * failure's code after its message; call DDS_DataReaderQos_free_presentation_qosI in any case. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qos(
        const struct DDS_DataReaderQos *qos, struct DDS_TransportMulticastQosPolicy *resolved_multicast,
        struct DAVEPsReaderQos *core_qos, const char *topic_name, DDS_DomainParticipant *participant,
        DDS_UnsignedLong object_id, DDS_TopicDescription *topic_description);
/* Frees what the conversion allocated in the core QoS (the required-group list) and sets it NULL;
 * safe after a conversion that stopped early and when called twice. */
DDSCDllExport void DDS_DataReaderQos_free_presentation_qosI(struct DAVEPsReaderQos *core_qos);
/* The core reader of a new reader of the subscriber, the record's QoS `qos` resolved and
 * consistent: its object id (DDS_DataReader_generateObjectId with `requested_kind`), its core QoS
 * with the multicast policy resolved into `resolved_multicast` (initialized, the caller's), the
 * endpoint security attributes the participant's security gives it, the topic type's plug-in
 * attached for it (handed to the caller in *type_support, to keep and detach) and, for a
 * content-filtered topic, the topic's filter. *core_autoenable: whether the core asks to enable
 * it. `requested_mask` is the application's mask before any listener hook changed it (the core
 * takes `mask` alone). NULL after logging, with nothing left behind. */
DDSCDllExport struct DAVEPsReader *DDS_DataReader_create_presentation_readerI(
        struct DDS_TransportMulticastQosPolicy *resolved_multicast, DDS_Boolean *core_autoenable,
        DDS_Subscriber *subscriber, DDS_TopicDescription *topic_description, const struct DDS_DataReaderQos *qos,
        const struct DDS_DataReaderListener *listener, DDS_StatusMask mask, DDS_StatusMask requested_mask,
        DDS_UnsignedLong requested_kind, struct DDS_DataReaderTypeSupportI **type_support);
/* A new disabled reader of the subscriber; qos resolved and consistent. */
DDSCDllExport DDS_DataReader *DDS_DataReader_createI(DDS_Boolean *need_enable, DDS_Subscriber *subscriber,
                                                    DDS_TopicDescription *topic_description,
                                                    const struct DDS_DataReaderQos *qos,
                                                    const struct DDS_DataReaderListener *listener,
                                                    DDS_StatusMask mask);

/* A state mask toward the core: the ANY value becomes all ones, any other keeps only its kinds'
 * bits (`kinds` is the OR of the defined kinds). */
DDSCDllExport DDS_UnsignedLong DDS_StateMask_to_presentation_maskI(DDS_UnsignedLong mask, DDS_UnsignedLong any,
                                                                  DDS_UnsignedLong kinds);

DDS_EXTERN_C_END

#endif
