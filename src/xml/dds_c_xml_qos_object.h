/* Entity QoS elements of XML QoS documents (participant_qos, topic_qos, publisher_qos,
 * subscriber_qos, datawriter_qos, datareader_qos, participant_factory_qos and their synonyms), the
 * modification entries that let multiple inheritance be replayed, and the QoS profile element
 * (qos_profile) that groups them. */
#ifndef redevadi_xml_dds_c_xml_qos_object_h
#define redevadi_xml_dds_c_xml_qos_object_h

#include "redevadi/qos/dds_c_data_tag.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_async.h"
#include "redevadi/qos/dds_c_qos_availability.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/qos/dds_c_qos_discovery.h"
#include "redevadi/qos/dds_c_qos_discovery_config.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_logging.h"
#include "redevadi/qos/dds_c_qos_monitoring.h"
#include "redevadi/qos/dds_c_qos_multicast_mapping.h"
#include "redevadi/qos/dds_c_qos_multichannel.h"
#include "redevadi/qos/dds_c_qos_participant_limits.h"
#include "redevadi/qos/dds_c_qos_participant_threads.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "redevadi/qos/dds_c_qos_publish_mode.h"
#include "redevadi/qos/dds_c_qos_representation.h"
#include "redevadi/qos/dds_c_qos_resource_limits_endpoint.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "redevadi/qos/dds_c_qos_transport.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"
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
/* Longest tag kept for the path of open elements inside a policy; longer tags match nothing. */
#define DDS_XML_QOS_TAG_MAX 64
#define DDS_XML_QOS_PATH_MAX 256


/* The policies a QoS element holds. Every kind shares this one layout, so a policy sits at the
 * same location whatever the kind and a topic element's entries replay onto a writer or reader
 * unchanged. The policy handlers fill it; the entity records take their values from it. */
struct DDS_XMLQosPayload {
    /* Topic, writer and reader delivery policies. */
    struct DDS_DurabilityQosPolicy durability;
    struct DDS_DeadlineQosPolicy deadline;
    struct DDS_ReliabilityQosPolicy reliability;
    struct DDS_HistoryQosPolicy history;
    struct DDS_DurabilityServiceQosPolicy durability_service;
    struct DDS_LatencyBudgetQosPolicy latency_budget;
    struct DDS_LivelinessQosPolicy liveliness;
    struct DDS_DestinationOrderQosPolicy destination_order;
    struct DDS_ResourceLimitsQosPolicy resource_limits;
    struct DDS_TransportPriorityQosPolicy transport_priority;
    struct DDS_LifespanQosPolicy lifespan;
    struct DDS_OwnershipQosPolicy ownership;
    struct DDS_TypeConsistencyEnforcementQosPolicy type_consistency;
    /* Writer policies. */
    struct DDS_OwnershipStrengthQosPolicy ownership_strength;
    struct DDS_WriterDataLifecycleQosPolicy writer_data_lifecycle;
    struct DDS_DataWriterResourceLimitsQosPolicy writer_resource_limits;
    struct DDS_DataWriterTransferModeQosPolicy transfer_mode;
    struct DDS_PublishModeQosPolicy publish_mode;
    struct DDS_TopicQueryDispatchQosPolicy topic_query_dispatch;
    struct DDS_BatchQosPolicy batch;
    struct DDS_DataWriterProtocolQosPolicy datawriter_protocol;
    /* Writer and reader policies. */
    struct DDS_AvailabilityQosPolicy availability;
    struct DDS_TransportSelectionQosPolicy transport_selection;
    struct DDS_ServiceQosPolicy service;
    /* Reader policies. */
    struct DDS_TimeBasedFilterQosPolicy time_based_filter;
    struct DDS_ReaderDataLifecycleQosPolicy reader_data_lifecycle;
    struct DDS_DataReaderResourceLimitsQosPolicy reader_resource_limits;
    struct DDS_DataReaderProtocolQosPolicy datareader_protocol;
    /* The entity name of any kind (participant, publisher, subscriber, writer or reader). */
    struct DDS_EntityNameQosPolicy entity_name;
    /* Publisher and subscriber policies. */
    struct DDS_PresentationQosPolicy presentation;
    struct DDS_EntityFactoryQosPolicy entity_factory;
    struct DDS_AsynchronousPublisherQosPolicy asynchronous_publisher;
    struct DDS_ExclusiveAreaQosPolicy exclusive_area;
    struct DDS_PublisherProtocolQosPolicy publisher_protocol;
    struct DDS_SubscriberProtocolQosPolicy subscriber_protocol;
    struct DDS_TopicProtocolQosPolicy topic_protocol;
    struct DDS_PartitionQosPolicy partition;
    /* Participant policies. */
    struct DDS_DomainParticipantResourceLimitsQosPolicy participant_resource_limits;
    struct DDS_DomainParticipantProtocolQosPolicy participant_protocol;
    struct DDS_WireProtocolQosPolicy wire_protocol;
    struct DDS_TransportBuiltinQosPolicy transport_builtin;
    struct DDS_DiscoveryQosPolicy discovery;
    struct DDS_EventQosPolicy event;
    struct DDS_ReceiverPoolQosPolicy receiver_pool;
    struct DDS_DatabaseQosPolicy database;
    struct DDS_TypeSupportQosPolicy type_support;
    /* Participant factory policies. */
    struct DDS_LoggingQosPolicy logging;
    /* Free-form data and name/value lists. */
    struct DDS_UserDataQosPolicy user_data;
    struct DDS_TopicDataQosPolicy topic_data;
    struct DDS_GroupDataQosPolicy group_data;
    struct DDS_PropertyQosPolicy property;
    struct DDS_DataTags data_tags;
    /* Transport lists. */
    struct DDS_TransportUnicastQosPolicy unicast;
    struct DDS_TransportMulticastQosPolicy multicast;
    struct DDS_MultiChannelQosPolicy multi_channel;
    struct DDS_TransportEncapsulationQosPolicy encapsulation;
    struct DDS_DataRepresentationQosPolicy representation;
    struct DDS_TransportMulticastMappingQosPolicy multicast_mapping;
    struct DDS_DiscoveryConfigQosPolicy discovery_config;
    struct DDS_MonitoringQosPolicy monitoring;
};

/* Copy kinds of a modification entry. */
typedef enum {
    DDS_XML_QOS_COPY_FIELD = 0,
    DDS_XML_QOS_COPY_STRING = 1,
    /* One property of a property list; the entry's width holds the property's index. */
    DDS_XML_QOS_COPY_PROPERTY = 2,
    DDS_XML_QOS_COPY_STRING_SEQ = 3,
    DDS_XML_QOS_COPY_OCTET_SEQ = 4,
    DDS_XML_QOS_COPY_LONG_SEQ = 5,
    DDS_XML_QOS_COPY_ENDPOINT_GROUP_SEQ = 6,
    DDS_XML_QOS_COPY_TRANSPORT_UNICAST_SETTINGS_SEQ = 7,
    DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_MAPPING_SEQ = 8,
    DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_SETTINGS_SEQ = 9,
    DDS_XML_QOS_COPY_CHANNEL_SETTINGS_SEQ = 10,
    DDS_XML_QOS_COPY_TRANSPORT_ENCAPSULATION_SETTINGS_SEQ = 11,
    DDS_XML_QOS_COPY_TAG_SEQ = 12,
    DDS_XML_QOS_COPY_DATA_REPRESENTATION_ID_SEQ = 13,
    /* The typed properties of a participant element (builtin transport settings), asserted into
     * the property list of the QoS the entry is applied to. */
    DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ = 14,
    /* Metric selections: replayed by appending to the selections already held. */
    DDS_XML_QOS_COPY_METRIC_SELECTION_SEQ = 15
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

/* What a QoS element needs only while it is parsed: allocated with the element and let go when
 * its end tag has been handled (each profile of a document keeps its QoS elements for good). */
struct DDS_XMLQosParseState {
    /* Code of the nested element open at each depth (slot depth - 2). */
    DDS_Long element_codes[DDS_XML_QOS_MAX_DEPTH - 1];
    DDS_Octet policy_seen[DDS_XML_QOS_POLICY_SLOTS];
    DDS_Long policy_line[DDS_XML_QOS_POLICY_SLOTS];
    /* Tags of the open elements, by depth (1: the policy), and the path of the element that has
     * just closed relative to its policy ("a/b/c"), for the handlers. */
    char open_tags[DDS_XML_QOS_MAX_DEPTH + 1][DDS_XML_QOS_TAG_MAX];
    char closed_path[DDS_XML_QOS_PATH_MAX];
    /* The last name of the property and data-tag lists (see nv_value). */
    char nv_name[2048];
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
    DDS_XMLQosEndTagHandler end_tag_handler;
    DDS_Boolean is_default_qos;
    DDS_UnsignedLong inherit;
    DDS_XMLQosKind qos_kind;
    /* While the element is parsed (NULL once it has closed). */
    struct DDS_XMLQosParseState *parse;
    struct DDS_XMLQosPayload qos;
    struct DDS_XMLQosModificationEntryList modifications;
    /* Location of the current policy inside qos. */
    DDS_UnsignedShort base_offset;
    struct DDS_XMLObjectNodeList bases;
    DDS_UnsignedLong in_base_name;
    DDS_UnsignedLong duration_sec_set;
    DDS_UnsignedLong duration_nanosec_set;
    /* The list of the current policy was emptied (or keeps its inherited items). */
    DDS_UnsignedLong sequence_started;
    /* One bit per nesting level of record lists: the record of that level is open. */
    DDS_UnsignedLong sequence_item_open;
    /* Name/value pairs of the property and data-tag lists: the last name (parse->nv_name), the
     * last value (owned), whether a name waits for its value, and the propagate flag of the
     * current property. */
    char *nv_value;
    DDS_Boolean nv_name_pending;
    /* The element that opened last carried a true xsi:nil: a string it gives is left NULL. */
    DDS_Boolean nil_pending;
    DDS_Boolean nv_propagate;
    /* Settings of the builtin transports of a participant element, as properties; merged into
     * the payload's property list when the element ends. item_pending: the interface list or
     * comm_ports record being assembled in nv_value has no item yet. */
    struct DDS_PropertyQosPolicy typed_properties;
    DDS_Boolean item_pending;
    DDS_Boolean logging_set;
    DDS_Boolean monitoring_set;
    DDS_Boolean entity_factory_set;
    DDS_Boolean initial_peers_set;
    DDS_Boolean multicast_receive_addresses_set;
    /* Longest chain of bases below the element (0 without bases). */
    DDS_Long inheritance_depth;
    /* An entity QoS record a reader of the tree built from qos and handed out as the tree's own
     * (the provider's default participant QoS), freed through view_delete with the element;
     * NULL until built. */
    void *view;
    void (*view_delete)(void *view);
};

/* qos_profile: its bases (attribute base first, then the base_name list) and the QoS elements. */
struct DDS_XMLQosProfile {
    DDS_XMLObject base;
    DDS_Boolean is_default_qos;
    DDS_UnsignedLong in_base_name;
    struct DDS_XMLObjectNodeList bases;
    /* Longest chain of bases below the profile or below one of its QoS elements (0 without). */
    DDS_Long inheritance_depth;
};

DDS_EXTERN_C_BEGIN

/* Canonical tag of each kind, indexed by kind. */
extern DDSCDllVariable const char *const DDS_XML_QOS_KIND_NAMES[DDS_XML_QOS_KIND_COUNT];

DDSCDllExport void DDS_XMLQosPayload_initialize(struct DDS_XMLQosPayload *self);
/* The payload an element of the given kind starts from: the defaults above with the entity's own
 * defaults where they differ (a writer's reliable delivery, its source-timestamp tolerance and
 * lifecycle, and the representation each kind defaults to). */
DDSCDllExport void DDS_XMLQosPayload_initialize_for_kind(struct DDS_XMLQosPayload *self, DDS_XMLQosKind kind);
/* The policies a topic shares with its writers and readers, copied from src over dst; FALSE when
 * a copy fails. */
DDSCDllExport DDS_Boolean DDS_XMLQosPayload_copy_topic_policies(struct DDS_XMLQosPayload *dst,
                                                               const struct DDS_XMLQosPayload *src);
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
/* The payload of a participant_factory_qos element (NULL, with a message, for NULL or another
 * kind) and, when flags is given, which of its factory policies the document set. */
struct DDS_XMLParticipantFactoryQosSetFlags {
    DDS_Boolean entity_factory_set;
    DDS_Boolean logging_set;
    DDS_Boolean monitoring_set;
};
DDSCDllExport const struct DDS_XMLQosPayload *DDS_XMLParticipantFactoryQos_get_dds_qos(
        struct DDS_XMLQos *self, struct DDS_XMLParticipantFactoryQosSetFlags *flags);
/* The scratch element of a resolution: initializeQosOnly clears self and makes it an element of
 * the kind of tag (FALSE, with a message, for a tag of no kind) holding the default payload;
 * copyQosOnly copies the payload and the set flags of an element of the same kind (FALSE, with a
 * message, for another kind or a failed copy); finalizeQosOnly releases the payload. */
DDSCDllExport DDS_Boolean DDS_XMLQos_initializeQosOnly(struct DDS_XMLQos *self, const char *tag, DDS_Boolean inherit);
DDSCDllExport DDS_Boolean DDS_XMLQos_copyQosOnly(struct DDS_XMLQos *self, const struct DDS_XMLQos *source,
                                                DDS_Boolean copy_back);
DDSCDllExport void DDS_XMLQos_finalizeQosOnly(struct DDS_XMLQos *self);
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

/* Policy end-tag handlers, one per policy element: each receives the end tags inside its policy
 * (the path of the closed element relative to the policy is in closed_path). */
#define DDS_XML_QOS_DECLARE_HANDLER(NAME) \
    DDSCDllExport void DDS_XMLQos_onEnd##NAME##Element(struct DDS_XMLQos *self, const char *tag, const char *text, \
                                                       DDS_XMLContext *context);
DDS_XML_QOS_DECLARE_HANDLER(Durability)
DDS_XML_QOS_DECLARE_HANDLER(DurabilityService)
DDS_XML_QOS_DECLARE_HANDLER(Deadline)
DDS_XML_QOS_DECLARE_HANDLER(LatencyBudget)
DDS_XML_QOS_DECLARE_HANDLER(Liveliness)
DDS_XML_QOS_DECLARE_HANDLER(Reliability)
DDS_XML_QOS_DECLARE_HANDLER(DestinationOrder)
DDS_XML_QOS_DECLARE_HANDLER(History)
DDS_XML_QOS_DECLARE_HANDLER(ResourceLimits)
DDS_XML_QOS_DECLARE_HANDLER(TransportPriority)
DDS_XML_QOS_DECLARE_HANDLER(Lifespan)
DDS_XML_QOS_DECLARE_HANDLER(Ownership)
DDS_XML_QOS_DECLARE_HANDLER(TypeConsistency)
DDS_XML_QOS_DECLARE_HANDLER(OwnershipStrength)
DDS_XML_QOS_DECLARE_HANDLER(UserWriterDataLifecycle)
DDS_XML_QOS_DECLARE_HANDLER(DataWriterResourceLimits)
DDS_XML_QOS_DECLARE_HANDLER(DataWriterTransferMode)
DDS_XML_QOS_DECLARE_HANDLER(PublishMode)
DDS_XML_QOS_DECLARE_HANDLER(TopicQuery)
DDS_XML_QOS_DECLARE_HANDLER(Batch)
DDS_XML_QOS_DECLARE_HANDLER(DataWriterProtocol)
DDS_XML_QOS_DECLARE_HANDLER(Availability)
DDS_XML_QOS_DECLARE_HANDLER(TransportSelection)
DDS_XML_QOS_DECLARE_HANDLER(Service)
DDS_XML_QOS_DECLARE_HANDLER(TimeBasedFilter)
DDS_XML_QOS_DECLARE_HANDLER(ReaderDataLifecycle)
DDS_XML_QOS_DECLARE_HANDLER(DataReaderResourceLimits)
DDS_XML_QOS_DECLARE_HANDLER(DataReaderProtocol)
DDS_XML_QOS_DECLARE_HANDLER(EntityName)
DDS_XML_QOS_DECLARE_HANDLER(Presentation)
DDS_XML_QOS_DECLARE_HANDLER(EntityFactory)
DDS_XML_QOS_DECLARE_HANDLER(AsynchronousPublisher)
DDS_XML_QOS_DECLARE_HANDLER(ExclusiveArea)
DDS_XML_QOS_DECLARE_HANDLER(PublisherProtocol)
DDS_XML_QOS_DECLARE_HANDLER(SubscriberProtocol)
DDS_XML_QOS_DECLARE_HANDLER(TopicProtocol)
DDS_XML_QOS_DECLARE_HANDLER(Partition)
DDS_XML_QOS_DECLARE_HANDLER(ParticipantResourceLimits)
DDS_XML_QOS_DECLARE_HANDLER(DomainParticipantProtocol)
DDS_XML_QOS_DECLARE_HANDLER(WireProtocol)
DDS_XML_QOS_DECLARE_HANDLER(TransportBuiltin)
DDS_XML_QOS_DECLARE_HANDLER(Discovery)
DDS_XML_QOS_DECLARE_HANDLER(Event)
DDS_XML_QOS_DECLARE_HANDLER(ReceiverPool)
DDS_XML_QOS_DECLARE_HANDLER(Database)
DDS_XML_QOS_DECLARE_HANDLER(TypeSupport)
DDS_XML_QOS_DECLARE_HANDLER(Logging)
DDS_XML_QOS_DECLARE_HANDLER(UserData)
DDS_XML_QOS_DECLARE_HANDLER(TopicData)
DDS_XML_QOS_DECLARE_HANDLER(GroupData)
DDS_XML_QOS_DECLARE_HANDLER(Property)
DDS_XML_QOS_DECLARE_HANDLER(DataTag)
DDS_XML_QOS_DECLARE_HANDLER(TransportUnicast)
DDS_XML_QOS_DECLARE_HANDLER(TransportMulticast)
DDS_XML_QOS_DECLARE_HANDLER(LocatorFilter)
DDS_XML_QOS_DECLARE_HANDLER(TransportEncapsulation)
DDS_XML_QOS_DECLARE_HANDLER(DataRepresentation)
DDS_XML_QOS_DECLARE_HANDLER(TransportMulticastMapping)
DDS_XML_QOS_DECLARE_HANDLER(DiscoveryConfig)
DDS_XML_QOS_DECLARE_HANDLER(Monitoring)
/* Start tags inside transport_builtin: interface lists and the comm_ports text. */
DDSCDllExport void DDS_XMLQos_onStartTransportBuiltinChild(struct DDS_XMLQos *self, const char *tag,
                                                           DDS_XMLContext *context);
/* Replaces the bytes of target by those of an octet text; records nothing. */
/* Handlers of records that several policies hold. Each takes the end tag of one child of the
 * record into target and records its entries at the record's members relative to the current
 * base offset: a caller whose record is not at the start of its policy moves base_offset onto the
 * record for the call. The DDS_Long handlers give 1 when the tag was one of the record's values
 * (stored, or refused with the context's error flag set) and 0 for any other tag, including the
 * end of one of the record's durations; element_name is not used. */
DDSCDllExport DDS_Long DDS_XMLQos_onAllocationSettingsElement(struct DDS_XMLQos *self,
                                                              struct DDS_AllocationSettings_t *settings,
                                                              const char *tag, const char *text,
                                                              DDS_XMLContext *context);
DDSCDllExport DDS_Long DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(
        struct DDS_XMLQos *self, struct DDS_RtpsReliableReaderProtocol_t *target, const char *tag, const char *text,
        const char *element_name, DDS_XMLContext *context);
DDSCDllExport DDS_Long DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(
        struct DDS_XMLQos *self, struct DDS_RtpsReliableWriterProtocol_t *target, const char *tag, const char *text,
        const char *element_name, DDS_XMLContext *context);
DDSCDllExport DDS_Long DDS_XMLQos_onEndWriterDataLifecycleElement(struct DDS_XMLQos *self,
                                                                  struct DDS_WriterDataLifecycleQosPolicy *target,
                                                                  const char *tag, const char *text,
                                                                  DDS_XMLContext *context);
DDSCDllExport DDS_Long DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(
        struct DDS_XMLQos *self, struct DDS_DataWriterShmemRefTransferModeSettings *target, const char *tag,
        const char *text, const char *element_name, DDS_XMLContext *context);
/* One of the children mask, priority, stack_size, cpu_list, element (an item of cpu_list),
 * cpu_rotation and num_uses of a thread-settings element into target; defaults gives the stack
 * size that THREAD_STACK_SIZE_DEFAULT stands for. Another tag changes nothing. */
DDSCDllExport DDS_Boolean DDS_XMLQos_onEndThreadSettingsElement(struct DDS_XMLQos *self,
                                                                struct DDS_ThreadSettings_t *target,
                                                                const struct DDS_ThreadSettings_t *defaults,
                                                                const char *tag, const char *text,
                                                                DDS_XMLContext *context);
/* The text of a mask element into mask; FALSE, with the context's error flag set, for a word that
 * names no thread kind. */
DDSCDllExport DDS_Boolean DDS_XMLQos_onEndThreadSettingsKindMaskElement(struct DDS_XMLQos *self,
                                                                        DDS_ThreadSettingsKindMask *mask,
                                                                        const char *tag, const char *text,
                                                                        DDS_XMLContext *context);
/* Exactly count comma-separated numbers into count bytes (the low 8 bits of each); further pieces
 * are ignored. FALSE, with the context's error flag set, for a text of 2048 characters or more,
 * fewer pieces or a piece that is no number; the bytes read before stay. Records nothing. */
DDSCDllExport DDS_Boolean DDS_XMLQos_onEndOctetArrayElement(struct DDS_XMLQos *self, DDS_Long count,
                                                            unsigned char *bytes, const char *tag, const char *text,
                                                            DDS_XMLContext *context);
/* The name and value children of the property and data-tag lists: 1 when the tag was taken or is
 * neither; 0 after a reported failure (a second name, a value without a name, a text too long). */
DDSCDllExport DDS_Long DDS_XMLQos_parseNameOrValue(struct DDS_XMLQos *self, const char *tag, const char *text,
                                                   DDS_XMLContext *context);
DDSCDllExport void DDS_XMLQos_onEndOctetSequenceElement(struct DDS_XMLQos *self, struct DDS_OctetSeq *target,
                                                        const char *tag, const char *text, DDS_XMLContext *context);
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
/* qos_library: the element object alone, named by its name attribute. NULL, with the context's
 * error flag set, when it cannot be made. */
DDSCDllExport DDS_XMLObject *DDS_XMLQosLibrary_new(DDS_XMLExtensionClass *extension_class, DDS_XMLObject *parent,
                                                  const char **attr, DDS_XMLContext *context);
DDSCDllExport DDS_Boolean DDS_XMLQosLibrary_initialize(DDS_XMLObject *self, DDS_XMLExtensionClass *extension_class,
                                                      DDS_XMLObject *parent, const char *name);
DDSCDllExport void DDS_XMLQosLibrary_finalize(DDS_XMLObject *self);
DDSCDllExport void DDS_XMLQosLibrary_delete(DDS_XMLObject *self);
DDSCDllExport void DDS_XMLQosLibrary_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attr,
                                                  DDS_XMLContext *context);
DDSCDllExport void DDS_XMLQosLibrary_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                                DDS_XMLContext *context);
DDSCDllExport DDS_Boolean DDS_XMLQosLibrary_is_builtin_libraryI(const char *name);
DDSCDllExport void DDS_XMLQosLibrary_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
/* TRUE when candidate is the profile itself (a profile may not be its own base). */
DDSCDllExport DDS_Boolean DDS_XMLQosProfile_is_inheritance_loop(DDS_XMLObject *profile, DDS_XMLObject *candidate);
/* The QoS element of tag (the canonical tag of a kind) that a profile with bases but no element
 * of that kind gets: made from the ancestors' QoS for topic_name (or none) and added to the
 * profile. NULL when the profile has no such ancestor or the element cannot be made. */
DDSCDllExport struct DDS_XMLQos *DDS_XMLQosProfile_create_artificial_inherited_object(DDS_XMLObject *profile,
                                                                                   const char *tag,
                                                                                   const char *topic_name);
DDSCDllExport void DDS_XMLQosProfile_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);
DDSCDllExport void DDS_XMLQos_save(const DDS_XMLObject *self, struct VOXXMLSaveContext *dst);

DDS_EXTERN_C_END

#endif
