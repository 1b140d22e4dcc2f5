/* The record behind every participant handle and the records of its components.
 *
 * The record lives in the user-object storage of the core participant, which the presentation
 * component creates; it begins with the entity head, whose exclusive area is the participant's
 * table area. Each component is held by value; the participant is the only caller of the
 * components' lifecycle operations, always with the calling thread's worker, and every shutdown
 * and finalize accepts a record that was never initialized or was initialized only in part. */
#ifndef redevadi_domain_dds_c_domain_participant_record_h
#define redevadi_domain_dds_c_domain_participant_record_h

#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "dave/common/dave_types.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_thread_factory.h"
#include "domain/dds_c_entity_impl.h"
#include "domain/dds_c_domain_participant_configurator_impl.h"
#include "domain/dds_c_domain_participant_flow_controllers_impl.h"
#include "domain/dds_c_domain_participant_factory_impl.h"

struct ZIZOWorker;
struct ZIZOWorkerFactory;
struct ZIZOExclusiveArea;
struct DAVEParticipant;
struct DAVEPsService;
struct DAVEEntity;
struct DAVENetworkInterfaceChange;
struct DDS_DomainParticipantGlobals;
struct VOXClock;
struct DDS_ThreadFactoryAdapter;
struct VOXNetioConfigurator;
struct DDS_LocatorSeq;
struct DDS_GUID_t;
struct VOXOsapiThreadFactory;

/* ---- Concurrency: the participant's exclusive areas ----------------------------------------- */

struct DDS_DomainParticipantConcurrency {
    DDS_Boolean use_shared_exclusive_area;
    struct ZIZOExclusiveArea *table_ea;       /* DP_TABLE_EA: entity lock and tables */
    struct ZIZOExclusiveArea *record_ea;      /* DP_RECORD_EA: records, every topic */
    struct ZIZOExclusiveArea *remote_ea;      /* DP_REMOTE_EA */
    struct ZIZOExclusiveArea *blocking_ea;    /* DP_BLOCKING_EA */
    struct ZIZOExclusiveArea *database_ea;    /* DP_DB_EA */
    struct ZIZOExclusiveArea *transport_eas[3];   /* table, table, NETIO_RECEIVER_EA */
    DDS_Long publisher_level;
    DDS_Long subscriber_level;
    DDS_Long level;                           /* as given at creation, AUTO included */
};

/* ---- Database: the core's active database of the participant and its thread --------------- */

struct DDS_DomainParticipantDatabaseListener;
struct VOXEventSmartTimer;
struct VOXEventActiveDatabase;
struct VOXOsapiSemaphore;

struct DDS_DomainParticipantDatabase {
    struct VOXEventSmartTimer *smart_timer;
    struct VOXOsapiSemaphore *shutdown_semaphore;    /* given when the database thread ends */
    struct VOXEventActiveDatabase *active_database;
    const struct DDS_DomainParticipantFactoryThreadListener *thread_listener;   /* borrowed; may be NULL */
    struct DDS_DomainParticipantDatabaseListener *listener;
    struct DDS_Duration_t shutdown_timeout;
};

/* ---- Presentation: the core participant and the policies that cannot change once it exists --- */

/* One reserved entry port (a receive port held for a locator): empty is {NULL, -1, 0}. */
struct DDS_DomainParticipantEntryPort {
    void *handle;
    DDS_Long id;
    DDS_Long word;
};

/* The entry ports of one locator list, one slot per locator. */
struct DDS_DomainParticipantEntryPortSet {
    DDS_Long count;
    struct DDS_DomainParticipantEntryPort slots[16];
};

struct DDS_DomainParticipantPresentation {
    struct DAVEParticipant *participant;      /* first: the core participant */
    struct DAVEEntity *entity;                /* carries the participant's status condition */
    DDS_Long domain_id;
    char thread_participant_id[6];
    DDS_Boolean participant_index_specified;
    DDS_Boolean entryports_reserved;
    DDS_Boolean locator_reachability_disabled;
    struct DDS_TransportUnicastQosPolicy default_unicast;
    struct DDS_TransportMulticastMappingQosPolicy multicast_mapping;
    struct DDS_DiscoveryQosPolicy discovery;
    struct DDS_RtpsWellKnownPorts_t rtps_well_known_ports;
    DDS_RtpsReservedPortKindMask rtps_reserved_port_mask;
    /* The mutable policies as last accepted, for what the core does not report back. */
    struct DDS_DomainParticipantQos *accepted;
    /* The most unicast locators computed per list ("dds.domain_participant.
     * max_announced_locator_list_size", 0 to 16). */
    DDS_Long max_announced_locator_list_size;
    /* The participant's locators as the index reservation (or the core's enabling) computed them,
     * and the entry ports reserved for them (dds_c_domain_participant_entryports.cpp). */
    struct DAVELocatorQosPolicy default_unicast_locators;
    struct DAVELocatorQosPolicy metatraffic_unicast_locators;
    struct DAVELocatorQosPolicy default_multicast_locators;
    struct DAVELocatorQosPolicy metatraffic_multicast_locators;
    struct DDS_DomainParticipantEntryPort metatraffic_multicast_entryport;
    struct DDS_DomainParticipantEntryPort user_multicast_entryport;
    struct DDS_DomainParticipantEntryPortSet metatraffic_unicast_entryports;
    struct DDS_DomainParticipantEntryPortSet user_unicast_entryports;
};

/* ---- Publish-subscribe service, discovery, liveliness, locator ping -------------------------- */

struct DDS_DomainParticipantService {
    struct DAVEPsService *service;            /* the core service, borrowed from the core participant */
    DDS_Long writer_property_string_max_length;
    DDS_Long reader_property_string_max_length;
};

struct DDS_DomainParticipantDiscovery {
    DDS_Boolean spdp_enabled;                 /* participant discovery runs (simple participant discovery) */
    DDS_Boolean sedp_enabled;                 /* endpoint discovery runs */
    struct DDS_DiscoveryConfigQosPolicy discovery_config;   /* as accepted last */
    DDS_Boolean initialized;
    /* Peers given by host name are accepted: the DNS tracker polls (a finite period was set at
     * creation or since); never cleared. */
    DDS_Boolean dns_tracker_active;
    struct DAVEParticipant *participant;      /* the core participant, which runs discovery */
    DDS_Long domain_id;
};

struct DAVEInterParticipant;
struct DAVELocatorPingChannel;

struct DDS_DomainParticipantLiveliness {
    struct DAVEInterParticipant *inter_participant;   /* the core's participant-liveliness channel */
    DDS_Long inter_participant_data_max_length;
};

struct DDS_DomainParticipantLocatorPing {
    struct DAVELocatorPingChannel *channel;           /* NULL when the participant runs none */
};

/* ---- The participant --------------------------------------------------------------------------- */

/* The node of the factory's participant list (newest first). */
struct DDS_DomainParticipantFactoryNode {
    struct DDS_DomainParticipantFactoryList *list;
    struct DDS_DomainParticipantFactoryNode *next;
    struct DDS_DomainParticipantFactoryNode *prev;
    DDS_DomainParticipant *participant;
    DDS_Long domain_id;
};

struct DDS_DomainParticipantFactoryList {
    struct DDS_DomainParticipantFactoryNode *head;
    struct DDS_DomainParticipantFactoryNode *tail;
    DDS_Long count;
};

/* Copies of the resource limits other parts read, fixed at creation. */
struct DDS_DomainParticipantResourceLimitCopies {
    DDS_Long participant_user_data_max_length;
    DDS_Long topic_data_max_length;
    DDS_Long publisher_group_data_max_length;
    DDS_Long subscriber_group_data_max_length;
    DDS_Long writer_user_data_max_length;
    DDS_Long reader_user_data_max_length;
    DDS_Long max_endpoint_groups;
    DDS_Long max_endpoint_group_cumulative_characters;
    DDS_Long max_partitions;
    DDS_Long max_partition_cumulative_characters;
    DDS_Long channel_seq_max_length;
    DDS_Long channel_filter_expression_max_length;
    DDS_Long participant_property_string_max_length;
    DDS_Long participant_property_list_max_length;
    DDS_Long transport_info_list_max_length;
    DDS_Long writer_property_string_max_length;
    DDS_Long writer_property_list_max_length;
    DDS_Long reader_property_string_max_length;
    DDS_Long reader_property_list_max_length;
    DDS_Long writer_data_tag_string_max_length;
    DDS_Long writer_data_tag_list_max_length;
    DDS_Long reader_data_tag_string_max_length;
    DDS_Long reader_data_tag_list_max_length;
};

/* What the transports call when the host's interfaces change. */
struct DDS_DomainParticipantNetworkInterfaceListener {
    void *listener_data;
    void (*on_interface_changed)(void *listener_data, struct ZIZOWorker *worker);
};

/* enabled_status */
#define DDS_DOMAIN_PARTICIPANT_DISABLED 0
#define DDS_DOMAIN_PARTICIPANT_ENABLED  1
#define DDS_DOMAIN_PARTICIPANT_ENABLING 2

/* The transport utilization samples the monitoring hook takes of the participant: per metric group
 * 21 + 3k (k 0 to 7) the time of the previous sample and the counter sum then. */
struct DDS_DomainParticipantMonitoringStateEntry {
    int64_t sec;
    uint32_t frac;
    uint64_t sum;
};
struct DDS_DomainParticipantMonitoringState {
    struct DDS_DomainParticipantMonitoringStateEntry entries[8];
};

struct DDS_DomainParticipantImpl {
    struct DDS_EntityImpl entity;                           /* first: a participant is an entity */
    /* The default topic, publisher, subscriber, writer and reader QoS join here with the entity
     * kinds that use them. */
    struct DDS_DomainParticipantFlowControllers flow_controllers;   /* default property, controllers */
    void *implicit_publisher;
    void *implicit_subscriber;
    DDS_Long domain_id;
    struct DDS_DomainParticipantService service;
    struct DDS_DomainParticipantDiscovery discovery;
    struct DDS_DomainParticipantLiveliness liveliness;
    struct DDS_DomainParticipantLocatorPing locator_ping;
    void *trust_plugins;            /* the security plug-in suite; NULL while security is off */
    void *secure_channel;           /* the security builtin channel; NULL while security is off */
    void *monitoring;               /* the monitoring component's library object; NULL when none */
    struct DDS_UserObjectQosPolicy user_object_qos;
    DDS_Boolean use_shared_exclusive_area;
    struct DDS_DomainParticipantResourceLimitCopies limits;
    DDS_Long rtps_overhead;
    DDS_Long network_interface_event_notification_delay;   /* milliseconds */
    DDS_Boolean force_endpoint_announcement_on_ip_mobility;
    DDS_Long property_validation_action;
    char *name;
    DDS_UnsignedLong enabled_builtin_channels;
    struct DDS_DomainParticipantGlobals *globals;
    struct DDS_DomainParticipantConcurrency concurrency;
    struct DDS_DomainParticipantDatabase database;
    struct DDS_DomainParticipantConfigurator configurator;
    struct DDS_DomainParticipantPresentation presentation;
    struct DDS_DomainParticipantListener listener;
    void *remote_endpoint_config_listener[3];
    DDS_UnsignedLong guid[4];
    void *remote_endpoint_config_listener_user_data;
    struct DDS_DomainParticipantNetworkInterfaceListener network_interface_listener;
    void *builtin;                  /* the builtin entities record; NULL until builtin topics exist */
    char activity_name[64];         /* the name as created, for the activity-context entry */
    DDS_Long participant_index;     /* requested (-1 automatic); the reserved one once enabled */
    struct DDS_DomainParticipantFactoryNode factory_node;
    DDS_Long sql_filter_registered;
    DDS_Long stringmatch_filter_registered;
    DDS_Long priority_filter_registered;
    DDS_Long sync_filter_registered;
    char *default_library_name;
    char *default_profile_name;
    char *default_profile_library_name;
    char *topic_library_name;
    char *topic_profile_name;
    DDS_Boolean topic_from_profile;
    char *writer_library_name;
    char *writer_profile_name;
    DDS_Boolean writer_from_profile;
    char *reader_library_name;
    char *reader_profile_name;
    DDS_Boolean reader_from_profile;
    DDS_Long monitoring_listener_set;
    DDS_Long vendor_specific;
    void *durable_subscription_publisher;
    void *durable_subscription_writer;
    void *durable_subscription_topic;
    struct DDS_ThreadFactoryAdapter *thread_factory_adapter;
    DDS_Long destroying;
    DDS_Long enabled_status;
    /* The QoS the participant's entities get when created with a default sentinel; the topic,
     * writer and reader ones stand while the kind's from-profile flag above is clear. */
    struct DDS_TopicQos default_topic_qos;
    struct DDS_PublisherQos default_publisher_qos;
    struct DDS_SubscriberQos default_subscriber_qos;
    struct DDS_DataWriterQos default_datawriter_qos;
    struct DDS_DataReaderQos default_datareader_qos;
    DDS_Boolean default_entity_qos_set;   /* the five records above are initialized */
    DDS_StatusMask listener_mask;   /* the statuses `listener` takes (readers read its reader part) */
    struct DDS_DomainParticipantMonitoringState monitoring_state;   /* zero at creation */
};

DDS_EXTERN_C_BEGIN

/* ---- Concurrency ------------------------------------------------------------------------------- */

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConcurrency_initialize(
        struct DDS_DomainParticipantConcurrency *self, struct ZIZOWorkerFactory *worker_factory,
        const struct DDS_ExclusiveAreaQosPolicy *policy);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConcurrency_finalize(
        struct DDS_DomainParticipantConcurrency *self, struct ZIZOWorkerFactory *worker_factory);
DDSCDllExport void DDS_DomainParticipantConcurrency_get_qos(const struct DDS_DomainParticipantConcurrency *self,
                                                            struct DDS_ExclusiveAreaQosPolicy *policy);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantConcurrency_set_qos(
        const struct DDS_DomainParticipantConcurrency *self, const struct DDS_ExclusiveAreaQosPolicy *policy);

/* ---- Exclusive areas the participant lends to its entities --------------------------------- */

/* The area of every topic (DP_RECORD_EA) and of the remote-endpoint records (DP_REMOTE_EA). */
DDSCDllExport struct ZIZOExclusiveArea *DDS_DomainParticipant_get_topic_exclusive_areaI(DDS_DomainParticipant *self);
DDSCDllExport struct ZIZOExclusiveArea *DDS_DomainParticipant_get_remote_endpoint_exclusive_areaI(
        DDS_DomainParticipant *self);
/* A publisher's or subscriber's own area: the table area when the participant or the entity's
 * QoS shares one, else a new area of the QoS's level (automatic: 30 for publishers, 20 for
 * subscribers). NULL (logged) when it cannot be made. */
DDSCDllExport struct ZIZOExclusiveArea *DDS_DomainParticipant_get_publisher_exclusive_areaI(
        DDS_DomainParticipant *self, DDS_Boolean use_shared_exclusive_area, DDS_Long level);
DDSCDllExport struct ZIZOExclusiveArea *DDS_DomainParticipant_get_subscriber_exclusive_areaI(
        DDS_DomainParticipant *self, DDS_Boolean use_shared_exclusive_area, DDS_Long level);
DDSCDllExport struct ZIZOExclusiveArea *DDS_DomainParticipant_get_ref_counting_exclusive_area(
        DDS_DomainParticipant *self, DDS_Long level, const char *name, DDS_Boolean use_shared_exclusive_area);
/* Gives back an area from the getters above (the table area is left alone). */
DDSCDllExport void DDS_DomainParticipant_return_publisher_exclusive_areaI(DDS_DomainParticipant *self,
                                                                          struct ZIZOExclusiveArea *ea);
DDSCDllExport void DDS_DomainParticipant_return_subscriber_exclusive_areaI(DDS_DomainParticipant *self,
                                                                           struct ZIZOExclusiveArea *ea);
DDSCDllExport void DDS_DomainParticipant_return_ref_counting_exclusive_area(DDS_DomainParticipant *self,
                                                                            struct ZIZOExclusiveArea *ea);
/* The user-object policy given at creation (every entity constructor sizes its user object by it). */
DDSCDllExport void DDS_DomainParticipant_get_user_object_qosI(DDS_DomainParticipant *self,
                                                              struct DDS_UserObjectQosPolicy *policy);

/* ---- Components of the participant, for the operations that live with them ---------------- */

DDSCDllExport struct DDS_DomainParticipantConfigurator *DDS_DomainParticipant_get_configuratorI(
        DDS_DomainParticipant *self);
DDSCDllExport struct DDS_DomainParticipantFlowControllers *DDS_DomainParticipant_get_flow_controllersI(
        DDS_DomainParticipant *self);

/* ---- Participant internals ----------------------------------------------------------------------- */

/* Assembles a disabled participant; NULL after the unwind on any failure. thread_listener may be
 * NULL; each NULL thread factory becomes the participant's adapter over the factory's one. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipant_createI(
        DDS_DomainParticipantFactory *factory, DDS_Long domain_id, const struct DDS_DomainParticipantQos *qos,
        const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask,
        struct DDS_DomainParticipantGlobals *globals, const void *thread_listener,
        struct VOXOsapiThreadFactory *database_thread_factory, struct VOXOsapiThreadFactory *event_thread_factory,
        struct VOXOsapiThreadFactory *receive_thread_factory, struct VOXOsapiThreadFactory *async_thread_factory);
/* OK for NULL; PRECONDITION_NOT_MET while entities remain (the participant then stays, shut down). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_destroyI(DDS_DomainParticipant *self,
                                                              DDS_DomainParticipantFactory *factory);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_enableI(DDS_Entity *self);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_fully_enabledI(DDS_DomainParticipant *self);
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipant_get_facadeI(struct DAVEParticipant *core_participant);
/* An address of the host appeared or went (called on the engine's interface-monitor thread): an
 * enabled participant that is not being destroyed announces itself again with the locators its
 * transports now have; with the notification delay property an added address is reported that
 * much later. `plugin` (the reporting transport) is not read; `refresh_remote`: the remote
 * endpoints' locators are refreshed too (the engine keeps what the remotes announce, so nothing
 * is left to do for them). */
DDSCDllExport void DDS_DomainParticipant_onNetworkInterfaceChanged(DDS_DomainParticipant *self, void *plugin,
                                                                   const struct DAVENetworkInterfaceChange *change,
                                                                   DDS_Boolean refresh_remote);
DDSCDllExport struct DAVEParticipant *DDS_DomainParticipant_get_presentation_participantI(
        DDS_DomainParticipant *self);
DDSCDllExport struct DDS_DomainParticipantFactoryNode *DDS_DomainParticipant_get_participant_node(
        DDS_DomainParticipant *self);
DDSCDllExport const char *DDS_DomainParticipant_get_nameI(DDS_DomainParticipant *self);
/* The participant's components, for the other parts of the library. */
DDSCDllExport struct DAVEPsService *DDS_DomainParticipant_get_publish_subscribe_serviceI(DDS_DomainParticipant *self);
DDSCDllExport struct VOXEventActiveDatabase *DDS_DomainParticipant_get_active_databaseI(DDS_DomainParticipant *self);
DDSCDllExport struct DDS_RtpsWellKnownPorts_t *DDS_DomainParticipant_get_rtps_well_known_portsI(
        DDS_DomainParticipant *self);
DDSCDllExport struct DDS_DomainParticipantMonitoringState *DDS_DomainParticipant_get_monitoring_state(
        DDS_DomainParticipant *self);
/* The builtin endpoints the participant announces; without `secure`, those of the builtin secure
 * channels are left out. 0 for a NULL participant (logged) or before it is enabled. */
DDSCDllExport DDS_UnsignedLong DDS_DomainParticipant_get_builtin_endpoint_mask(DDS_DomainParticipant *self,
                                                                              DDS_Boolean secure);
/* The size (-1: too large or negative settings) and alignment of the participant record with the
 * user object the settings ask for behind it. */
DDSCDllExport DDS_Long DDS_DomainParticipant_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_DomainParticipant_calculate_total_alignmentI(
        const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_vendor_specificI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_participant_indexI(DDS_DomainParticipant *self);
/* After an interface change: recomputes the participant's unicast locators and those of its
 * writers and readers, announcing again those that changed (every endpoint when
 * force_endpoint_announcement_on_ip_mobility is set). With `enabling` set (the participant is
 * being enabled and its locators were just computed) nothing is redone. */
/* The core transport configurator of the participant (NULL when it has none). */
DDSCDllExport struct VOXNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(DDS_DomainParticipant *self);
/* Whether a transport of the class (1: UDPv4, 2: UDPv6, ...) is installed in the participant. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_transport_enabled(DDS_DomainParticipant *self, DDS_Long class_id);
/* The unicast receive locators of a writer or reader from its unicast policy and enabled transports,
 * with the participant's locator limit, domain, index, well-known ports and transports
 * (DDS_TransportUnicastQosPolicy_to_default_locators; `builtin` takes the metatraffic port). An
 * empty policy gives the participant's locators of the enabled transports. Unknown aliases:
 * DDS_LOG_ENABLED_TRANSPORT_ALIASES and their result. */
struct DDS_StringSeq;
struct DDS_TransportUnicastQosPolicy;
struct DDS_TransportMulticastQosPolicy;
struct DDS_TransportMulticastSettings_t;
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_endpoint_unicast_locatorsI(
        DDS_DomainParticipant *self, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportUnicastQosPolicy *unicast, DDS_Boolean builtin,
        struct DAVELocatorQosPolicy *unicast_out);
/* The unicast policy an endpoint's locators are made from: its own when it names settings or
 * transports; otherwise, for a user endpoint, the participant's `default_unicast` when that names
 * settings; NULL when neither does (the endpoint then keeps the participant's locators). */
DDSCDllExport const struct DDS_TransportUnicastQosPolicy *DDS_DomainParticipant_endpoint_unicast_policyI(
        DDS_DomainParticipant *self, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportUnicastQosPolicy *unicast, DDS_Boolean builtin);
/* The multicast receive locators of a reader from its (resolved) multicast policy
 * (DDS_TransportMulticastQosPolicy_to_locators with the participant's values; nothing for a
 * unicast-only policy). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_endpoint_multicast_locatorsI(
        DDS_DomainParticipant *self, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportMulticastQosPolicy *multicast, struct DAVELocatorQosPolicy *multicast_out);
/* The multicast setting the participant's multicast mapping chooses for a topic. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_multicast_settings_for_topicI(
        DDS_DomainParticipant *self, const char *topic_name, struct DDS_TransportMulticastSettings_t *out);
/* A writer's or reader's transport encapsulations applied to its receive locators (an empty
 * unicast list first takes the participant's unicast locators of the endpoint's transports;
 * multicast_out NULL for writers). Nothing changes for an empty policy. The conversion's result
 * (an unknown transport alias: DDS_RETCODE_ERROR). */
struct DDS_TransportEncapsulationQosPolicy;
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_apply_encapsulationsI(
        DDS_DomainParticipant *self, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportEncapsulationQosPolicy *encapsulation, struct DAVELocatorQosPolicy *unicast_out,
        struct DAVELocatorQosPolicy *multicast_out);
/* The locators of one channel of a multi-channel writer, from its multicast settings (an entry
 * without a port takes the user multicast port of the participant's domain). */
struct DDS_TransportMulticastSettingsSeq;
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_resolve_channel_locatorsI(
        DDS_DomainParticipant *self, const struct DDS_TransportSelectionQosPolicy *selection,
        const struct DDS_TransportMulticastSettingsSeq *settings, struct DAVELocatorQosPolicy *out);
/* The unicast locators at which the remote writer or reader is reached (its own, or its
 * participant's default ones); FALSE (logged) when it is not known. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_getRemoteEndpointUnicastLocators(DDS_DomainParticipant *self,
                                                                                 struct DDS_LocatorSeq *locators,
                                                                                 const struct DDS_GUID_t *remote);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_update_local_endpoint_locatorsI(DDS_DomainParticipant *self,
                                                                                   DDS_Boolean enabling,
                                                                                   struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_qosI(DDS_DomainParticipant *self,
                                                             struct DDS_DomainParticipantQos *qos,
                                                             DDS_Boolean prepare_buffers);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_listenerI(DDS_DomainParticipant *self,
                                                                  const struct DDS_DomainParticipantListener *listener,
                                                                  DDS_StatusMask mask, DDS_Boolean warn_if_empty);
/* The clock a comma-separated list of "monotonic", "realtime" and "system" names first (the first
 * the process holds), and the participant's external and internal clocks for a QoS (see
 * dds_c_domain_participant_clock.cpp); NULL when none is available. */
DDSCDllExport struct VOXClock *DDS_DomainParticipant_get_clock_from_stringI(
        const struct DDS_DomainParticipantGlobals *globals, const char *text);
DDSCDllExport struct VOXClock *DDS_DomainParticipant_get_external_clockI(
        const struct DDS_DomainParticipantQos *qos, const struct DDS_DomainParticipantGlobals *globals);
DDSCDllExport struct VOXClock *DDS_DomainParticipant_get_internal_clockI(
        const struct DDS_DomainParticipantQos *qos, const struct DDS_DomainParticipantGlobals *globals);
/* The two fixed tables through which the core reaches the participant's listener: the
 * participant table (its own status and inconsistent topics) and the publish-subscribe service
 * table (writer, reader and subscriber statuses). */
struct DAVEParticipantListener;
struct DAVEPsListener;
DDSCDllExport const struct DAVEParticipantListener *DDS_DomainParticipant_get_topic_listener(void);
DDSCDllExport const struct DAVEPsListener *DDS_DomainParticipant_get_presentation_listener(void);
/* Hands the core's message-generator tampering listener (dave_participant.h) to the participant's
 * facade unchanged: NULL removes it. BAD_PARAMETER for a NULL participant, ERROR without a core
 * participant. */
struct DAVEMessageTamperingListener;
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_tampering_listener(
        DDS_DomainParticipant *self, const struct DAVEMessageTamperingListener *listener);
/* Copies of the stored listener in and out, safe against the core's threads reading it while it
 * changes (a NULL listener clears it). */
DDSCDllExport void DDS_DomainParticipant_get_listenerXI(DDS_DomainParticipant *self,
                                                        struct DDS_DomainParticipantListener *listener);
DDSCDllExport void DDS_DomainParticipant_store_listenerI(DDS_DomainParticipant *self,
                                                         const struct DDS_DomainParticipantListener *listener,
                                                         DDS_StatusMask mask);
/* TRUE when every status of the mask has its callback (a NULL listener always passes). */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_check_listener_maskI(
        const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask, DDS_Boolean warn_if_empty,
        struct ZIZOWorker *worker);
/* Remote participants discovery has found and not lost; -1 when they cannot be listed. */
DDSCDllExport DDS_Long DDS_DomainParticipant_get_discovered_participant_countI(DDS_DomainParticipant *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_set_workerI(DDS_DomainParticipant *self,
                                                                 struct ZIZOWorker *worker);

/* ---- Factory internals used by the participant ------------------------------------------------ */

DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_disabledI(
        DDS_DomainParticipantFactory *self, DDS_Boolean *autoenable, DDS_Long domain_id,
        const struct DDS_DomainParticipantQos *qos, const struct DDS_DomainParticipantListener *listener,
        DDS_StatusMask mask, struct VOXOsapiThreadFactory *database_thread_factory,
        struct VOXOsapiThreadFactory *event_thread_factory, struct VOXOsapiThreadFactory *receive_thread_factory,
        struct VOXOsapiThreadFactory *async_thread_factory, DDS_Boolean builtin, DDS_Boolean filters);
DDSCDllExport void DDS_DomainParticipantFactory_remove_participant_node(DDS_DomainParticipantFactory *self,
                                                                       DDS_DomainParticipant *participant);
DDSCDllExport DDS_Long DDS_DomainParticipantFactory_load_participant_countI(DDS_DomainParticipantFactory *self);
/* Loads the QoS profiles when they are not loaded (reload FALSE) or again; with reset_qos the
 * default participant-factory profile is applied to the factory QoS too. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profilesI(DDS_DomainParticipantFactory *self,
                                                                          DDS_Boolean reload,
                                                                          DDS_Boolean reset_qos);
/* Checks (without a domain) and stores a default participant QoS; DDS_PARTICIPANT_QOS_DEFAULT
 * stands for the library's built-in default. Called with the factory mutex held. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qosI(
        DDS_DomainParticipantFactory *self, const struct DDS_DomainParticipantQos *qos);
/* With the factory mutex held: the default participant QoS becomes the participant QoS of the
 * loaded documents' default QoS element, when there is one (else nothing changes). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_reset_default_participant_qosI(
        DDS_DomainParticipantFactory *self);

/* ---- Values fixed at creation (no check: valid from the end of creation until destruction) ---- */

/* Copies of resource_limits members. */
DDSCDllExport DDS_Long DDS_DomainParticipant_get_participant_user_data_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_topic_data_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_publisher_group_data_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_writer_user_data_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_reader_user_data_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_max_partitionsI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_max_partition_cumulative_charactersI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_channel_seq_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_participant_property_list_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_participant_property_string_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_transport_info_list_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_writer_property_list_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_writer_property_string_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_reader_property_list_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_reader_property_string_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_endpoint_group_seq_max_lengthI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_endpoint_group_seq_string_max_lengthI(DDS_DomainParticipant *self);
/* discovery_config.enabled_builtin_channels. */
DDSCDllExport DDS_UnsignedLong DDS_DomainParticipant_get_enabled_builtin_channelsI(DDS_DomainParticipant *self);
/* TRUE when every bit of the service-request channel is enabled. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_service_request_channel_enabledI(DDS_DomainParticipant *self);
/* The RTPS overhead ("dds.participant.protocol.rtps_overhead"; -1: not configured) and the property
 * validation action, as read at creation. */
DDSCDllExport DDS_Long DDS_DomainParticipant_get_participant_max_rtps_overheadI(DDS_DomainParticipant *self);
DDSCDllExport DDS_Long DDS_DomainParticipant_get_property_validation_actionI(DDS_DomainParticipant *self);

/* Fills a protocol status from the core's interpreter statistics. BAD_PARAMETER for NULL. */
struct DAVEInterpreterStatistics;
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantProtocolStatus_from_mig_status(
        struct DDS_DomainParticipantProtocolStatus *self, const struct DAVEInterpreterStatistics *statistics);
/* The protocol status; `clear` restarts the core's change count. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_participant_protocol_status_ex(
        DDS_DomainParticipant *self, struct DDS_DomainParticipantProtocolStatus *status, DDS_Boolean clear);

/* ---- Default entity QoS --------------------------------------------------------------------- */

/* The built-in defaults of the five kinds, then what the factory's default QoS profile gives: a
 * whole QoS profile the publisher and subscriber QoS and a reference to it for the topic, writer
 * and reader; an element of one kind that kind's default alone. A participant whose QoS (may be
 * NULL) has "vox.monitoring2.participant" true takes no profile. Undone by
 * DDS_DomainParticipant_finalize_default_entity_qosI. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_initialize_default_entity_qosI(
        DDS_DomainParticipant *self, const struct DDS_DomainParticipantQos *qos);
DDSCDllExport void DDS_DomainParticipant_finalize_default_entity_qosI(DDS_DomainParticipant *self);

DDS_EXTERN_C_END

#endif
