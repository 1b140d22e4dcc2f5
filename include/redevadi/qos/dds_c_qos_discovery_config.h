/* Discovery configuration: liveliness and announcements of the participant, the discovery
 * plug-ins and builtin channels, and the protocol, limits and publish mode of every builtin reader
 * and writer; the limits record of the builtin discovery readers. Conventions of the policy
 * family: see dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_discovery_config_h
#define redevadi_dds_c_qos_discovery_config_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_async.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "redevadi/qos/dds_c_qos_publish_mode.h"
#include "redevadi/qos/dds_c_qos_timing.h"

struct DAVEPsReaderFragmentationResourceLimits;
struct DAVEBuiltinReaderProperty;
struct DAVESpdpBaseProperty;
struct DAVESpdpProperty;
struct DAVESpdp2Property;
struct DAVESedpProperty;
struct DAVELivelinessProperty;
struct DAVEParticipantServiceProperty;
struct DAVEParticipantProperty;
struct VOXXMLSaveContext;

/* Tables and fragmentation limits of a builtin discovery reader. */
struct DDS_BuiltinTopicReaderResourceLimits_t {
    DDS_Long initial_samples;
    DDS_Long max_samples;
    DDS_Long initial_infos;
    DDS_Long max_infos;
    DDS_Long initial_outstanding_reads;
    DDS_Long max_outstanding_reads;
    DDS_Long max_samples_per_read;
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
};
typedef struct DDS_BuiltinTopicReaderResourceLimits_t DDS_BuiltinTopicReaderResourceLimits_t;
typedef struct DDS_BuiltinTopicReaderResourceLimits_t DDS_BuiltinTopicReaderResourceLimits;

/* Fragmentation limits of the participant-proxy reader. */
struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t {
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
};
typedef struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t DDS_BuiltinTopicReaderFragmentationResourceLimits_t;

typedef DDS_QOS_ENUM(DDS_RemoteParticipantPurgeKind) {
    DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE = 0,
    DDS_NO_REMOTE_PARTICIPANT_PURGE = 1
} DDS_RemoteParticipantPurgeKind;

/* Discovery plug-ins (builtin_discovery_plugins). */
typedef DDS_Long DDS_DiscoveryConfigBuiltinPluginKindMask;
#define DDS_DISCOVERYCONFIG_BUILTIN_SPDP 0x1
#define DDS_DISCOVERYCONFIG_BUILTIN_SEDP 0x2
#define DDS_DISCOVERYCONFIG_BUILTIN_EDS 0x4
#define DDS_DISCOVERYCONFIG_BUILTIN_DPSE 0x8
#define DDS_DISCOVERYCONFIG_BUILTIN_SPDP2 0x10
#define DDS_DISCOVERYCONFIG_BUILTIN_SDP (DDS_DISCOVERYCONFIG_BUILTIN_SPDP | DDS_DISCOVERYCONFIG_BUILTIN_SEDP)
#define DDS_DISCOVERYCONFIG_BUILTIN_SDP2 (DDS_DISCOVERYCONFIG_BUILTIN_SPDP2 | DDS_DISCOVERYCONFIG_BUILTIN_SEDP)
#define DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE 0
#define DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT DDS_DISCOVERYCONFIG_BUILTIN_SDP

/* Builtin service channels (enabled_builtin_channels): none, the service-request channel, all. */
typedef DDS_Long DDS_DiscoveryConfigBuiltinChannelKindMask;
#define DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL 3
#define DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL (-1)
#define DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE 0
#define DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL

struct DDS_DiscoveryConfigQosPolicy {
    struct DDS_Duration_t participant_liveliness_lease_duration;
    struct DDS_Duration_t participant_liveliness_assert_period;
    struct DDS_Duration_t participant_announcement_period;  /* DDS_DURATION_AUTO: the assert period */
    DDS_RemoteParticipantPurgeKind remote_participant_purge_kind;
    struct DDS_Duration_t max_liveliness_loss_detection_period;
    DDS_Long initial_participant_announcements;
    DDS_Long new_remote_participant_announcements;
    struct DDS_Duration_t min_initial_participant_announcement_period;
    struct DDS_Duration_t max_initial_participant_announcement_period;
    struct DDS_BuiltinTopicReaderResourceLimits_t participant_reader_resource_limits;
    struct DDS_RtpsReliableReaderProtocol_t publication_reader;
    struct DDS_BuiltinTopicReaderResourceLimits_t publication_reader_resource_limits;
    struct DDS_RtpsReliableReaderProtocol_t subscription_reader;
    struct DDS_BuiltinTopicReaderResourceLimits_t subscription_reader_resource_limits;
    struct DDS_RtpsReliableWriterProtocol_t publication_writer;
    struct DDS_WriterDataLifecycleQosPolicy publication_writer_data_lifecycle;
    struct DDS_RtpsReliableWriterProtocol_t subscription_writer;
    struct DDS_WriterDataLifecycleQosPolicy subscription_writer_data_lifecycle;
    DDS_Long endpoint_plugin_redundancy_level;
    DDS_DiscoveryConfigBuiltinPluginKindMask builtin_discovery_plugins;
    DDS_DiscoveryConfigBuiltinChannelKindMask enabled_builtin_channels;
    DDS_ReliabilityQosPolicyKind participant_message_reader_reliability_kind;
    struct DDS_RtpsReliableReaderProtocol_t participant_message_reader;
    struct DDS_RtpsReliableWriterProtocol_t participant_message_writer;
    struct DDS_PublishModeQosPolicy publication_writer_publish_mode;
    struct DDS_PublishModeQosPolicy subscription_writer_publish_mode;
    struct DDS_AsynchronousPublisherQosPolicy asynchronous_publisher;
    struct DDS_Duration_t default_domain_announcement_period;  /* INFINITE: none */
    DDS_Boolean ignore_default_domain_announcements;
    struct DDS_RtpsReliableWriterProtocol_t service_request_writer;
    struct DDS_WriterDataLifecycleQosPolicy service_request_writer_data_lifecycle;
    struct DDS_PublishModeQosPolicy service_request_writer_publish_mode;
    struct DDS_RtpsReliableReaderProtocol_t service_request_reader;
    struct DDS_Duration_t locator_reachability_assert_period;
    struct DDS_Duration_t locator_reachability_lease_duration;
    struct DDS_Duration_t locator_reachability_change_detection_period;
    struct DDS_RtpsReliableWriterProtocol_t secure_volatile_writer;
    struct DDS_PublishModeQosPolicy secure_volatile_writer_publish_mode;
    struct DDS_RtpsReliableReaderProtocol_t secure_volatile_reader;
    DDS_Long endpoint_type_object_lb_serialization_threshold;
    struct DDS_Duration_t dns_tracker_polling_period;  /* INFINITE: no DNS tracking */
    struct DDS_PublishModeQosPolicy participant_configuration_writer_publish_mode;
    struct DDS_RtpsReliableWriterProtocol_t participant_configuration_writer;
    struct DDS_WriterDataLifecycleQosPolicy participant_configuration_writer_data_lifecycle;
    struct DDS_RtpsReliableReaderProtocol_t participant_configuration_reader;
    struct DDS_BuiltinTopicReaderResourceLimits_t participant_configuration_reader_resource_limits;
    DDS_Boolean sedp_rely_on_spdp_only;
    struct DDS_LatencyBudgetQosPolicy publication_writer_latency_budget;
    DDS_Boolean publication_writer_push_on_write;
    struct DDS_LatencyBudgetQosPolicy subscription_writer_latency_budget;
    DDS_Boolean subscription_writer_push_on_write;
    struct DDS_RtpsReliableWriterProtocol_t participant_state_writer;
    struct DDS_LatencyBudgetQosPolicy participant_state_writer_latency_budget;
    DDS_Boolean participant_state_writer_push_on_write;
    struct DDS_PublishModeQosPolicy participant_state_writer_publish_mode;
    struct DDS_RtpsReliableReaderProtocol_t participant_proxy_reader;
    struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t participant_proxy_reader_fragmentation_resource_limits;
};
typedef struct DDS_DiscoveryConfigQosPolicy DDS_DiscoveryConfigQosPolicy;

DDS_EXTERN_C_BEGIN

/* ---- Builtin-topic reader limits ---- */
DDSCDllExport void DDS_BuiltinTopicReaderResourceLimits_get_default(struct DDS_BuiltinTopicReaderResourceLimits_t *self);
DDSCDllExport DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_consistent(
        const struct DDS_BuiltinTopicReaderResourceLimits_t *self);
/* The same record (two NULLs too) is equal, one NULL is not; with report the first difference is
 * logged as an immutable-policy error naming the field ("NULL parameter" for a NULL). */
DDSCDllExport DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(
        const struct DDS_BuiltinTopicReaderResourceLimits_t *a, const struct DDS_BuiltinTopicReaderResourceLimits_t *b,
        DDS_Boolean report);
/* Fills the fragmentation limits of a core reader; the growth increment is left as it was. */
DDSCDllExport void DDS_BuiltinTopicReaderResourceLimits_to_PRESPsReaderFragmentationResourceLimits(
        const struct DDS_BuiltinTopicReaderResourceLimits_t *self,
        struct DAVEPsReaderFragmentationResourceLimits *core);
DDSCDllExport void DDS_BuiltinTopicReaderResourceLimits_save(const char *name,
                                                             const struct DDS_BuiltinTopicReaderResourceLimits_t *self,
                                                             const struct DDS_BuiltinTopicReaderResourceLimits_t *base,
                                                             struct VOXXMLSaveContext *context);
/* The participant-proxy fragmentation limits into the fragmentation limits of a core reader. */
DDSCDllExport void DDS_DiscoveryQosPolicy_readerFragmentationResourceLimitsSetup(
        const struct DDS_BuiltinTopicReaderFragmentationResourceLimits_t *limits,
        struct DAVEBuiltinReaderProperty *property);

/* ---- Discovery configuration ---- */
/* The defaults; the six publish modes hold the constant default flow-controller name. */
DDSCDllExport void DDS_DiscoveryConfigQosPolicy_initialize(struct DDS_DiscoveryConfigQosPolicy *self);
DDSCDllExport void DDS_DiscoveryConfigQosPolicy_finalize(struct DDS_DiscoveryConfigQosPolicy *self);
/* Finalizes, then the defaults, with an unlimited heartbeat-retry count for the participant-state
 * writer. */
DDSCDllExport void DDS_DiscoveryConfigQosPolicy_get_default(struct DDS_DiscoveryConfigQosPolicy *self);
/* Every member; a flow-controller name or thread CPU list that cannot be copied goes unreported.
 * NULL (logged) for a NULL argument. */
DDSCDllExport struct DDS_DiscoveryConfigQosPolicy *DDS_DiscoveryConfigQosPolicy_copy(
        struct DDS_DiscoveryConfigQosPolicy *dst, const struct DDS_DiscoveryConfigQosPolicy *src);
DDSCDllExport DDS_Boolean DDS_DiscoveryConfigQosPolicy_equals(const struct DDS_DiscoveryConfigQosPolicy *a,
                                                              const struct DDS_DiscoveryConfigQosPolicy *b);
/* participant (may be NULL) and properties (the participant's property policy, may be NULL) go to
 * the publish-mode checks; properties is also read for the discovery plug-in rules. */
DDSCDllExport DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_consistent(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                                     DDS_DomainParticipant *participant,
                                                                     struct DDS_PropertyQosPolicy *properties);
/* INFINITE, or 1 s to one year inclusive. */
DDSCDllExport DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(
        const struct DDS_Duration_t *period);

/* ---- Conversions to the core's discovery records ----
 * properties: the participant's property policy (may be NULL); participant: the participant whose
 * flow controllers the builtin writers' publish modes name (NULL: only synchronous publication). */
/* 0, or 1 when a property override is refused (fields set so far stay set). */
DDSCDllExport int DDS_DiscoveryConfigQosPolicy_to_spdp_base_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                                     struct DAVESpdpBaseProperty *property,
                                                                     struct DDS_PropertyQosPolicy *properties);
DDSCDllExport int DDS_DiscoveryConfigQosPolicy_to_spdp_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                                struct DAVESpdpProperty *property,
                                                                struct DDS_PropertyQosPolicy *properties,
                                                                DDS_DomainParticipant *participant);
DDSCDllExport int DDS_DiscoveryConfigQosPolicy_to_spdp2_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                                 struct DAVESpdp2Property *property,
                                                                 struct DDS_PropertyQosPolicy *properties,
                                                                 DDS_DomainParticipant *participant);
DDSCDllExport int DDS_DiscoveryConfigQosPolicy_to_sedp_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                                struct DAVESedpProperty *property,
                                                                struct DDS_PropertyQosPolicy *properties,
                                                                DDS_DomainParticipant *participant);
DDSCDllExport int DDS_DiscoveryConfigQosPolicy_to_liveliness_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                                      struct DAVELivelinessProperty *property);
DDSCDllExport void DDS_DiscoveryConfigQosPolicy_to_service_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                                    struct DAVEParticipantServiceProperty *property);
DDSCDllExport void DDS_DiscoveryConfigQosPolicy_from_service_property(
        struct DDS_DiscoveryConfigQosPolicy *self, const struct DAVEParticipantServiceProperty *property);
DDSCDllExport void DDS_DiscoveryConfigQosPolicy_to_participant_property(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                                        struct DAVEParticipantProperty *property);
DDSCDllExport void DDS_DiscoveryConfigQosPolicy_from_participant_property(
        struct DDS_DiscoveryConfigQosPolicy *self, const struct DAVEParticipantProperty *property);

/* The element "discovery_config"; print_private also writes the members kept in comments. */
DDSCDllExport void DDS_DiscoveryConfigQosPolicy_save(const struct DDS_DiscoveryConfigQosPolicy *self,
                                                     const struct DDS_DiscoveryConfigQosPolicy *base,
                                                     DDS_Boolean print_private, struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
