/* The domain participant's life: creation in a fixed assembly order with the fixed unwind, enabling,
 * destruction, the QoS operations and delete_contained_entities.
 *
 * Assembly order: worker, GUID prefix, thread factory adapter, concurrency, (security), thread
 * participant id, database, transport configurator, presentation (the core participant, whose
 * user object is the record), the record itself, service, flow controllers, discovery, (builtin
 * entities, secure channel), liveliness, locator ping, (monitoring), the factory's default profile.
 * A failure at any step shuts every component down before it is finalized; each shutdown and
 * finalize accepts a component that was never or only partly initialized. */
#include "domain/kova_utility_diagnostics_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_entity_monitoring.h"
#include "domain/dds_c_profile_defaults.hpp"
#include <string>
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/domain/dds_c_domain_participant_durable_subscription.h"
#include "redevadi/domain/dds_c_service_request_channel.h"
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_discovery_component.h"
#include "domain/dds_c_domain_participant_teardown.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_factory_profiles.h"
#include "xml/dds_c_xml_object.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "domain/dds_c_domain_participant_service_qos.h"

#include <arpa/inet.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_activity.h"
#include "common/dds_c_rtps_app_id_generator.h"
#include "common/dds_log.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "topic/dds_c_topic_impl.h"
#include "redevadi/common/dds_c_retcode.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_thread.h"
#include "dave/writer/dave_flow_controller.h"
#include "dave/participant/dave_participant.h"
#include "osapi/osapi_shortage.hpp"
#include "osapi/osapi_utility.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_property_validation.h"
#include "zizo/zizo_worker.h"

namespace {

// Upper bound of the notification delay, in milliseconds: one minute. onNetworkInterfaceChanged
// sleeps for the delay on the thread that calls it, so this also caps how long one event can hold
// that thread.
constexpr DDS_Long kMaxNotificationDelay = 60000;

DDS_Entity *entityOf(DDS_DomainParticipant *self)
{
    // The entity has to stay the first member of the record. narrow and the entity callbacks turn
    // a DDS_Entity pointer back into the participant with reinterpret_cast, which is right only
    // while both have the same address.
    return &self->entity;
}

/* The GUID prefix words by the wire protocol's auto-id kind; false (logged) when a word cannot be
 * had. */
bool makeGuidPrefix(const char *function, DDS_DomainParticipantGlobals *globals, const DDS_WireProtocolQosPolicy &wire,
                    DDS_UnsignedLong prefix[3])
{
    // The three words are settled one by one: a word given in the QoS is used, a word left at zero
    // is filled in by the auto-id kind. A prefix can therefore mix both, such as a given host id
    // with a generated application id.
    DDS_RtpsAppIdGenerator *generator = DDS_DomainParticipantGlobals_get_rtps_app_id_generatorI(globals);
    DDS_UnsignedLong generated[3] = {0, 0, 0};
    // The generator hands out all twelve octets in one call, so they are fetched once before the
    // loop and the words taken from them belong to the same identifier.
    if (wire.rtps_auto_id_kind == DDS_RTPS_AUTO_ID_FROM_UUID) {
        DDS_Octet octets[DDS_RTPS_GUID_PREFIX_LENGTH];
        if (generator == nullptr || !DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(generator, octets)) {
            return false;
        }
        for (int word = 0; word < 3; ++word) {
            // The first octet becomes the most significant one, whatever the byte order of the
            // machine: 0x0A, 0x0B, 0x0C, 0x0D gives 0x0A0B0C0D.
            // DDS_DomainParticipant_get_instance_handleI takes words apart in the same order.
            generated[word] = (static_cast<DDS_UnsignedLong>(octets[word * 4]) << 24) |
                              (static_cast<DDS_UnsignedLong>(octets[word * 4 + 1]) << 16) |
                              (static_cast<DDS_UnsignedLong>(octets[word * 4 + 2]) << 8) |
                              static_cast<DDS_UnsignedLong>(octets[word * 4 + 3]);
        }
    }
    const DDS_UnsignedLong given[3] = {wire.rtps_host_id, wire.rtps_app_id, wire.rtps_instance_id};
    const char *invalid[3] = {"invalid rtps_auto_id_kind", "invalid rtps_app_id", "invalid rtps_instance_id"};
    const bool fromMac = wire.rtps_auto_id_kind == DDS_RTPS_AUTO_ID_FROM_MAC;
    for (int word = 0; word < 3; ++word) {
        // Zero means "not given". A given word skips the switch below, so an unknown auto-id kind
        // is refused only when at least one word was left at zero.
        if (given[word] != 0) {
            prefix[word] = given[word];
            if (word == 2 && generator != nullptr) {
                /* A given instance id shares its low octet with the hardware-address counter: a
                 * value that fits in the low octet takes the counter's upper part, one whose low
                 * octet is 0 takes the counter's low octet. */
                const DDS_UnsignedLong counter = DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(generator);
                // With a counter of 0x00012345, a given 0x07 becomes 0x00012307 and a given 0xAB00
                // becomes 0xAB45. A given 0x1234 fits neither case and is used unchanged. Zero
                // can't arrive here, since the outer test has already sent it to the switch.
                if (fromMac && given[word] <= 0xFFu) {
                    prefix[word] = (counter & ~0xFFu) | (given[word] & 0xFFu);
                } else if (fromMac && (given[word] & 0xFFu) == 0) {
                    prefix[word] = given[word] | (counter & 0xFFu);
                }
            }
            continue;
        }
        switch (wire.rtps_auto_id_kind) {
        case DDS_RTPS_AUTO_ID_FROM_IP:
        case DDS_RTPS_AUTO_ID_FROM_MAC:
            // Both kinds need the generator. It is looked at only here, so a prefix given in full
            // doesn't depend on having one.
            if (generator == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s,
                                    "GUID prefix generator");
                return false;
            }
            if (fromMac) {
                prefix[word] = word == 0   ? DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(generator)
                               : word == 1 ? DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(generator)
                                           : DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(generator);
            } else {
                prefix[word] = word == 0   ? DDS_RtpsAppIdGenerator_get_rtps_host_id(generator)
                               : word == 1 ? DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id(generator)
                                           : DDS_RtpsAppIdGenerator_generate_rtps_instance_id(generator);
            }
            break;
        case DDS_RTPS_AUTO_ID_FROM_UUID:
            prefix[word] = generated[word];
            break;
        // Reached by a kind the switch doesn't know. The message depends on the first word left at
        // zero, not on the kind itself.
        default:
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, invalid[word]);
            return false;
        }
    }
    return true;
}

/* The thread participant id (at most 5 characters) used in the names of the core's threads. */
void makeThreadParticipantId(const DDS_DomainParticipantQos &qos, DDS_Long domain_id, DDS_UnsignedLong instance_id,
                             char id[6])
{
    // Three sources are tried in order: the participant's name, the domain with the participant
    // id, and the low digits of the instance id. The id array has six places, five characters and
    // the NUL, and each snprintf below is bounded to that size.
    const char *name = qos.participant_name.name;
    if (name != nullptr && name[0] != '\0') {
        const size_t length = std::strlen(name);
        if (length > 5) {
            // A long name keeps its first three and last two characters, so names that differ only
            // in a trailing number stay apart: "Sensor12" gives "Sen12" and "Sensor13" gives
            // "Sen13".
            std::snprintf(id, 6, "%c%c%c%c%c", name[0], name[1], name[2], name[length - 2], name[length - 1]);
        } else {
            std::snprintf(id, 6, "%.05s", name);
        }
        return;
    }
    char text[32];
    if (qos.wire_protocol.participant_id >= 0) {
        // Three digits for the domain and two for the participant: domain 3 with participant 7
        // gives "00307". Larger numbers widen the text and the cut below drops its end, so domain
        // 1000 with participant 5 gives "100005" and then "10000".
        std::snprintf(text, sizeof(text), "%.03d%.02d", static_cast<int>(domain_id),
                      static_cast<int>(qos.wire_protocol.participant_id));
        std::snprintf(id, 6, "%.5s", text);
        return;
    }
    std::snprintf(text, sizeof(text), "%.05u", static_cast<unsigned>(instance_id));
    const size_t length = std::strlen(text);
    // The last digits are kept because they change fastest from one instance to the next: 1234567
    // gives "34567", while 42 was already padded to "00042".
    std::snprintf(id, 6, "%s", text + (length > 5 ? length - 5 : 0));
}

void copyLimits(DDS_DomainParticipantResourceLimitCopies &out, const DDS_DomainParticipantResourceLimitsQosPolicy &in)
{
    // The record keeps its own copies because the QoS belongs to the caller. Some are read again
    // later in this code: get_qosI reports max_partitions and two of the property string lengths
    // from here, and set_qos compares a new max_partitions with the stored one.
    out.participant_user_data_max_length = in.participant_user_data_max_length;
    out.topic_data_max_length = in.topic_data_max_length;
    out.publisher_group_data_max_length = in.publisher_group_data_max_length;
    out.subscriber_group_data_max_length = in.subscriber_group_data_max_length;
    out.writer_user_data_max_length = in.writer_user_data_max_length;
    out.reader_user_data_max_length = in.reader_user_data_max_length;
    out.max_endpoint_groups = in.max_endpoint_groups;
    out.max_endpoint_group_cumulative_characters = in.max_endpoint_group_cumulative_characters;
    out.max_partitions = in.max_partitions;
    out.max_partition_cumulative_characters = in.max_partition_cumulative_characters;
    out.channel_seq_max_length = in.channel_seq_max_length;
    out.channel_filter_expression_max_length = in.channel_filter_expression_max_length;
    out.participant_property_string_max_length = in.participant_property_string_max_length;
    out.participant_property_list_max_length = in.participant_property_list_max_length;
    out.transport_info_list_max_length = in.transport_info_list_max_length;
    out.writer_property_string_max_length = in.writer_property_string_max_length;
    out.writer_property_list_max_length = in.writer_property_list_max_length;
    out.reader_property_string_max_length = in.reader_property_string_max_length;
    out.reader_property_list_max_length = in.reader_property_list_max_length;
    out.writer_data_tag_string_max_length = in.writer_data_tag_string_max_length;
    out.writer_data_tag_list_max_length = in.writer_data_tag_list_max_length;
    out.reader_data_tag_string_max_length = in.reader_data_tag_string_max_length;
    out.reader_data_tag_list_max_length = in.reader_data_tag_list_max_length;
}

const DDS_Property_t *lookupProperty(const DDS_DomainParticipantQos &qos, const char *name)
{
    // The helper takes a non-const policy, hence the cast. The callers here treat a NULL result as
    // "property not set" and keep their default.
    return DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&qos.property), name);
}

/* The participant properties the record keeps (creation step "the record", items 5 to 8). */
bool parseRecordProperties(const char *function, DDS_DomainParticipant *self, const DDS_DomainParticipantQos &qos)
{
    // -1 stands for "no overhead configured". The default is stored before the lookup, so a
    // missing property leaves it in place.
    self->rtps_overhead = -1;
    if (const DDS_Property_t *p = lookupProperty(qos, "dds.participant.protocol.rtps_overhead"); p != nullptr) {
        int32_t value = 0;
        // A property that is present without a value is treated like one that isn't a number:
        // creation fails, and the default isn't used silently.
        if (p->value == nullptr || !VOXOsapiUtility_strtol(p->value, &value)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_PARSER_NUMERIC_CONVERSION_FAILURE_ss,
                                "participantRtpsOverhead", p->value != nullptr ? p->value : "");
            return false;
        }
        // Negative numbers all become -1, so later code has a single value to test: "-20" is
        // stored as -1, "48" as 48.
        self->rtps_overhead = value < 0 ? -1 : value;
    }
    // 0 means no delay: onNetworkInterfaceChanged sleeps only for a value above 0.
    self->network_interface_event_notification_delay = 0;
    const char *delayName = "dds.domain_participant.network_interface_event_notification_delay";
    if (const DDS_Property_t *p = lookupProperty(qos, delayName); p != nullptr) {
        int32_t value = 0;
        if (p->value == nullptr || !VOXOsapiUtility_strtol(p->value, &value)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_PARSER_NUMERIC_CONVERSION_FAILURE_ss,
                                "eventNotificationDelay", p->value != nullptr ? p->value : "");
            return false;
        }
        // Comparing as unsigned checks both ends at once. -1 turns into 4294967295 and is refused
        // together with 60001, while 0 and 60000 pass.
        if (static_cast<uint32_t>(value) > static_cast<uint32_t>(kMaxNotificationDelay)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_PARSER_FAILURE_ss, delayName,
                                "Valid range [0, 60000]");
            return false;
        }
        self->network_interface_event_notification_delay = value;
    }
    // The third argument after the policy and the result names the property, the last gives the
    // value for when it is absent, so announcements aren't forced unless asked for.
    DDS_Boolean force = DDS_BOOLEAN_FALSE;
    DDS_PropertyQosPolicyHelper_lookup_boolean_property(
            const_cast<DDS_PropertyQosPolicy *>(&qos.property), &force,
            "dds.participant.discovery_config.force_endpoint_announcement_on_ip_mobility_event", DDS_BOOLEAN_FALSE);
    self->force_endpoint_announcement_on_ip_mobility = force;
    if (!DDS_PropertyQosPolicy_parse_property_validation_action(&self->property_validation_action, &qos.property)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_PARSER_FAILURE_s,
                            "dds.participant.property_validation_action");
        return false;
    }
    if (qos.participant_name.name != nullptr) {
        // The record needs a copy of its own, since the QoS may be gone once creation returns.
        // freeRecordStrings releases it, and set_qos replaces it when the name changes.
        self->name = DDS_String_dup(qos.participant_name.name);
        if (self->name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                                static_cast<int>(std::strlen(qos.participant_name.name)));
            return false;
        }
    }
    return true;
}

void freeRecordStrings(DDS_DomainParticipant *self)
{
    DDS_DomainParticipant_finalize_default_entity_qosI(self);
    // The strings the record owns. A new owned string field has to be added to this list as well,
    // because creation's unwind and destruction both rely on it and free no string of the record
    // elsewhere.
    char **strings[] = {&self->name,
                        &self->default_library_name,
                        &self->default_profile_name,
                        &self->default_profile_library_name,
                        &self->topic_library_name,
                        &self->topic_profile_name,
                        &self->writer_library_name,
                        &self->writer_profile_name,
                        &self->reader_library_name,
                        &self->reader_profile_name};
    for (char **slot : strings) {
        DDS_String_free(*slot);
        *slot = nullptr;
    }
}

/* Everything creation or destruction takes down after the core participant has stopped, in the
 * fixed order. The copies are kept in storage of the caller because the record itself goes with
 * the core participant. */
struct Teardown {
    // The braces empty each component record. Creation's unwind may run before a component's step
    // was reached and then hands such an empty record to its shutdown and finalize functions.
    DDS_DomainParticipantPresentation presentation {};
    DDS_DomainParticipantDiscovery discovery {};
    DDS_DomainParticipantLiveliness liveliness {};
    DDS_DomainParticipantLocatorPing locatorPing {};
    DDS_DomainParticipantConfigurator configurator {};
    DDS_DomainParticipantDatabase database {};
    DDS_DomainParticipantConcurrency concurrency {};
    // Owned: both creation's unwind and destroyI delete it near the end, after the components
    // whose threads may have come from it.
    DDS_ThreadFactoryAdapter *adapter = nullptr;
    void *security = nullptr;       /* the security adapter's local state (dds_c_domain_participant_trust.h) */
    void *secureChannel = nullptr;
};

/* The secure channel's samples and the security plug-ins, after everything that used them. */
void releaseSecurity(Teardown &local, ZIZOWorker *worker)
{
    const DDS_DomainParticipantTrustHooks *trust = DDS_DomainParticipant_get_trust_hooksI();
    // Either pointer is enough to call release. When the secure channel can't be created, the
    // security state exists without a channel and still has to be given back.
    if (trust != nullptr && (local.security != nullptr || local.secureChannel != nullptr)) {
        trust->release(local.security, local.secureChannel, worker);
    }
    // Cleared so that a second call with the same Teardown finds nothing to release.
    local.secureChannel = nullptr;
    local.security = nullptr;
}

}  // namespace

extern "C" {

// ---- Record accessors -------------------------------------------------------------------------

DDS_Entity *DDS_DomainParticipant_as_entity(DDS_DomainParticipant *self)
{
    return self != nullptr ? entityOf(self) : nullptr;
}

DDS_DomainParticipant *DDS_DomainParticipant_narrow(DDS_Entity *entity)
{
    // Two marks identify a participant: it has no participant above it, and its enable function is
    // the one DDS_DomainParticipant_createI installed. The cast below is valid only because of the
    // second test, so the function pointer passed to DDS_Entity_initializeI must not change
    // without this line.
    if (entity == nullptr || entity->_participant != nullptr || entity->_enableFnc != &DDS_DomainParticipant_enableI) {
        return nullptr;
    }
    return reinterpret_cast<DDS_DomainParticipant *>(entity);
}

DDS_Long DDS_DomainParticipant_get_domain_id(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        // 0 is also an ordinary domain id, so a caller can tell this failure from a real answer
        // only by checking the pointer beforehand.
        return 0;
    }
    return self->domain_id;
}

DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factory(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DDS_DomainParticipant_get_participant_factoryI(self);
}

DDS_DomainParticipantFactoryNode *DDS_DomainParticipant_get_participant_node(DDS_DomainParticipant *self)
{
    // No NULL check: the caller has to pass a live participant. The node is part of the record and
    // goes away with it.
    return &self->factory_node;
}

const char *DDS_DomainParticipant_get_nameI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The string still belongs to the record. set_qos frees it when the name changes, so callers
    // that keep it longer need a copy.
    return self->name;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_topic_key(DDS_DomainParticipant *self, DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr) {
        // A NULL participant answers ERROR, while a NULL key below answers BAD_PARAMETER.
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_ERROR;
    }
    if (key == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "key");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The key is the participant's GUID, four words read from the core participant at the time of
    // the call.
    DDS_DomainParticipantPresentation_get_guid(&self->presentation, key->value);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DomainParticipant_is_vendor_specificI(DDS_DomainParticipant *self)
{
    return self != nullptr && self->vendor_specific != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_DomainParticipant_get_participant_indexI(DDS_DomainParticipant *self)
{
    // Until the participant is enabled this is the id from the QoS, possibly negative for "choose
    // one". Enabling replaces it with the index the core participant reports.
    return self->participant_index;
}

DDS_Boolean DDS_DomainParticipant_is_fully_enabledI(DDS_DomainParticipant *self)
{
    // This asks the record, not the core: during ENABLING the answer is still false, although
    // DDS_DomainParticipant_is_enabledI may already say true once the core participant has
    // started.
    return self->enabled_status == DDS_DOMAIN_PARTICIPANT_ENABLED ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_DomainParticipantConfigurator *DDS_DomainParticipant_get_configuratorI(DDS_DomainParticipant *self)
{
    return self != nullptr ? &self->configurator : nullptr;
}

DDS_DomainParticipantFlowControllers *DDS_DomainParticipant_get_flow_controllersI(DDS_DomainParticipant *self)
{
    return self != nullptr ? &self->flow_controllers : nullptr;
}

DAVEParticipant *DDS_DomainParticipant_get_presentation_participantI(DDS_DomainParticipant *self)
{
    return self != nullptr ? self->presentation.participant : nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_set_workerI(DDS_DomainParticipant *self, ZIZOWorker *worker)
{
    // Works without a participant too: with a NULL self, or a record that has no globals yet, the
    // process-wide instance is used.
    DDS_DomainParticipantGlobals *globals =
            self != nullptr && self->globals != nullptr ? self->globals : DDS_DomainParticipantGlobals_get_instanceI();
    return DDS_DomainParticipantGlobals_set_worker_per_threadI(globals, worker) == 0 ? DDS_RETCODE_OK
                                                                                     : DDS_RETCODE_ERROR;
}

// ---- Creation -------------------------------------------------------------------------------------

DDS_DomainParticipant *DDS_DomainParticipant_createI(
        DDS_DomainParticipantFactory *factory, DDS_Long domain_id, const DDS_DomainParticipantQos *qos,
        const DDS_DomainParticipantListener *listener, DDS_StatusMask mask, DDS_DomainParticipantGlobals *globals,
        const void *thread_listener, VOXOsapiThreadFactory *database_thread_factory,
        VOXOsapiThreadFactory *event_thread_factory, VOXOsapiThreadFactory *receive_thread_factory,
        VOXOsapiThreadFactory *async_thread_factory)
{
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    /* 1. Worker. */
    ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(globals);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "worker");
        return nullptr;
    }
    /* 2. What the thread is doing, for log lines; creation logs in the discovery category. */
    const dds::ActivityScope activity(nullptr, DDS_ACTIVITY_CREATE_e, "DP");
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_DISCOVERY);
    /* Local component records, empty. */
    Teardown local;
    local.concurrency.level = -1;
    DDS_DomainParticipant *participant = nullptr;
    // Becomes true only when the builtin flow controllers were created, so that unwind doesn't try
    // to delete what isn't there.
    bool builtinFlowControllers = false;
    DDS_PropertyQosPolicy tokenBuckets;
    // Has to come before the first step that can fail, because unwind finalizes this policy on
    // every path.
    DDS_PropertyQosPolicy_initialize(&tokenBuckets);
    // The order is fixed: events, receiving, asynchronous publishing. Step 15 picks index 2 for
    // the paced flow controllers.
    VOXOsapiThreadFactory *threadFactories[3] = {event_thread_factory, receive_thread_factory, async_thread_factory};
    char threadParticipantId[6] = "#####";
    // Filled by step 3, possibly changed by the security plug-ins in step 6, and read by steps 8
    // and 11. These steps can't be reordered without handing out an outdated prefix.
    DDS_UnsignedLong prefix[3] = {0, 0, 0};

    // The single way out once something has been built. It captures by reference, so it sees how
    // far creation got, and it returns NULL so that a failed step can simply return its result.
    // Failures in here are logged and the rest still runs, because nobody gets a second chance to
    // release what remains.
    auto unwind = [&]() -> DDS_DomainParticipant * {
        /* The core participant stops first; then each component is shut down before it is
         * finalized. */
        if (local.presentation.participant != nullptr &&
            DDS_DomainParticipantPresentation_preShutdown(&local.presentation, worker) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                                "DAVEParticipant preShutdown");
        }
        // The local copies are used, not those in the record: a component that fails in its own
        // initialization has not been copied into the record yet.
        if (DDS_DomainParticipantDiscovery_shutdownI(&local.discovery, worker) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "discovery");
        }
        if (builtinFlowControllers && participant != nullptr &&
            DDS_DomainParticipant_deleteBuiltinFlowControllersI(participant) != 0) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                "builtin flow controllers");
        }
        // participant is set in step 12, so a failure before that skips the parts that live in the
        // record.
        if (participant != nullptr) {
            DDS_DomainParticipant_unregister_builtin_filtersI(participant, worker);
        }
        DDS_DomainParticipantLocatorPing_shutdownI(&local.locatorPing, worker);
        DDS_DomainParticipantLiveliness_shutdownI(&local.liveliness, worker);
        if (participant != nullptr) {
            DDS_DomainParticipant_finalizeMonitoringI(participant);
        }
        if (DDS_DomainParticipantPresentation_wakeup(&local.presentation, worker) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                "presentation participant (wakeup)");
        }
        // The service is built directly inside the record and has no local copy. It must therefore
        // be taken down while the record still exists, which means before the presentation is
        // finalized.
        if (participant != nullptr && DDS_DomainParticipantService_prefinalize(&participant->service, worker) !=
                                              DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                "DDS participant (prefinalize)");
        }
        if (DDS_DomainParticipantPresentation_prefinalize(&local.presentation, worker) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                "presentation participant (prefinalize)");
        }
        // Comes after the core participant's prefinalize, because that participant was given this
        // configurator at its initialization.
        if (DDS_DomainParticipantConfigurator_finalize(&local.configurator, worker) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                "transport configurator");
        }
        if (DDS_DomainParticipantDatabase_prefinalize(&local.database, worker) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "shut down database");
        }
        if (participant != nullptr) {
            // The last uses of the record. The presentation's finalize below takes the core
            // participant away and the record with it, so nothing after it may touch participant.
            DDS_DomainParticipantService_finalize(&participant->service, worker);
            DDS_DomainParticipantFlowControllers_finalize(&participant->flow_controllers);
            freeRecordStrings(participant);
        }
        if (DDS_DomainParticipantPresentation_finalize(&local.presentation, worker) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                                "presentation participant");
        }
        DDS_DomainParticipantLocatorPing_finalizeI(&local.locatorPing, worker);
        DDS_DomainParticipantLiveliness_finalizeI(&local.liveliness, worker);
        DDS_DomainParticipantDiscovery_finalizeI(&local.discovery, worker);
        // The core participant works on this database, so it can only go once the presentation is
        // gone.
        if (DDS_DomainParticipantDatabase_finalize(&local.database, worker) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "database");
        }
        // The exclusive areas were lent to the database, the liveliness and the locator ping, so
        // they are released after all of these.
        DDS_DomainParticipantConcurrency_finalize(&local.concurrency,
                                                  DDS_DomainParticipantGlobals_get_worker_factoryI());
        if (local.adapter != nullptr) {
            DDS_ThreadFactoryAdapter_delete(local.adapter);
        }
        releaseSecurity(local, worker);
        // Pairs with the initialization at the top. The successful path does the same just before
        // it returns.
        DDS_PropertyQosPolicy_finalize(&tokenBuckets);
        return nullptr;
    };

    /* The QoS the participant is made from, at local-status level. */
    DDS_DomainParticipantQos_log(qos);
    /* 3. GUID prefix. */
    if (!makeGuidPrefix(__func__, globals, qos->wire_protocol, prefix)) {
        return unwind();
    }
    /* 4. Thread factory adapter over the factory's thread factory. */
    if (DDS_DomainParticipantFactory_lockI(factory) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return unwind();
    }
    // The factory's setting is read and wrapped while the factory is locked, so another thread
    // can't replace it halfway. The lock isn't held any longer than that.
    const DDS_ThreadFactory threadFactory = DDS_DomainParticipantFactory_get_thread_factory(factory);
    local.adapter = DDS_ThreadFactoryAdapter_fromThreadFactory(&threadFactory);
    // Only logged: the adapter may have been made all the same, and its own check below decides
    // whether creation goes on.
    if (DDS_DomainParticipantFactory_unlockI(factory) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unblock factory");
    }
    if (local.adapter == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "thread factory adapter");
        return unwind();
    }
    for (VOXOsapiThreadFactory *&slot : threadFactories) {
        // A thread factory passed by the caller is kept. Only an empty slot falls back to the
        // adapter, and the reference in the loop is what writes it back into the array.
        if (slot == nullptr) {
            slot = DDS_ThreadFactoryAdapter_asOsapiFactory(local.adapter);
        }
    }
    /* 5. Concurrency. */
    if (DDS_DomainParticipantConcurrency_initialize(&local.concurrency,
                                                    DDS_DomainParticipantGlobals_get_worker_factoryI(),
                                                    &qos->exclusive_area) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "concurrency");
        return unwind();
    }
    /* 6. The security plug-ins, when the QoS names them: they may adjust the GUID prefix. */
    if (DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&qos->property),
                                                    "com.vox.serv.load_plugin") != nullptr) {
        // Naming a plug-in in a process that has no trust hooks fails creation. The participant is
        // not made without the security that was asked for.
        const DDS_DomainParticipantTrustHooks *trust = DDS_DomainParticipant_get_trust_hooksI();
        // The prefix is passed as an array that the callee may change, which is why the thread
        // participant id and the core participant are made from it only afterwards.
        local.security = trust != nullptr ? trust->create_state(qos, domain_id, prefix, worker) : nullptr;
        if (local.security == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "security plugins");
            return unwind();
        }
    }
    /* 7. The clocks: the internal one times the core's events, the external one stamps what the
     * application writes. A clock property that names no clock the process has fails creation,
     * rather than a participant whose every time query fails. */
    VOXClock *internalClock = DDS_DomainParticipant_get_internal_clockI(qos, globals);
    if (internalClock == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "internal clock");
        return unwind();
    }
    VOXClock *externalClock = DDS_DomainParticipant_get_external_clockI(qos, globals);
    if (externalClock == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "external clock");
        return unwind();
    }
    /* 8. Thread participant id. */
    makeThreadParticipantId(*qos, domain_id, prefix[2], threadParticipantId);
    /* 9. Database. */
    if (DDS_DomainParticipantDatabase_initialize(
                &local.database, threadParticipantId, &qos->database, local.concurrency.database_ea,
                DDS_DomainParticipantGlobals_get_worker_factoryI(),
                static_cast<const DDS_DomainParticipantFactoryThreadListener *>(thread_listener),
                database_thread_factory != nullptr ? database_thread_factory
                                                   : DDS_ThreadFactoryAdapter_asOsapiFactory(local.adapter),
                worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "database");
        return unwind();
    }
    /* 10. Transport configurator. */
    if (DDS_DomainParticipantConfigurator_initialize(&local.configurator, nullptr, qos, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "transport configurator");
        return unwind();
    }
    /* 11. Presentation: the core participant, whose user object is the record. */
    if (DDS_DomainParticipantPresentation_initialize(&local.presentation, factory, domain_id, qos, prefix,
                                                     threadParticipantId, qos->wire_protocol.participant_id >= 0,
                                                     listener != nullptr, mask, &local.concurrency,
                                                     &local.configurator,
                                                     DDS_DomainParticipantDatabase_get_active_database(&local.database),
                                                     internalClock, externalClock, threadFactories,
                                                     worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "presentation participant");
        return unwind();
    }
    /* The factory's thread listener hears every engine thread start and stop, as it hears the
     * database thread's. */
    DAVEThreadHooks threadHooks{};
    // threadHooks is declared outside this block because step 15 passes it on to the flow
    // controllers. Without a listener it stays empty there.
    if (thread_listener != nullptr) {
        const auto *threadListener = static_cast<const DDS_DomainParticipantFactoryThreadListener *>(thread_listener);
        threadHooks = DAVEThreadHooks{threadListener->on_started, threadListener->on_started_param,
                                      threadListener->on_stopped, threadListener->on_stopped_param};
        if (!DAVEParticipant_setThreadHooks(local.presentation.participant, &threadHooks)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "thread listener");
            return unwind();
        }
    }
    /* 12. The record. */
    DDS_DomainParticipantDatabase_set_pres_participant(&local.database, local.presentation.participant);
    // The record isn't allocated here: its storage comes with the core participant. That is why it
    // first appears at this step and why it ends when the presentation is finalized.
    participant = DDS_DomainParticipantPresentation_get_record(&local.presentation);
    if (participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant core storage");
        return unwind();
    }
    // Makes the record usable as a DDS_Entity. The four functions are how generic entity code
    // reaches this participant, and table_ea becomes the area behind its entity lock.
    DDS_Entity_initializeI(entityOf(participant), factory, &DDS_DomainParticipant_enableI,
                           &DDS_DomainParticipant_get_status_changesI, &DDS_DomainParticipant_is_enabledI,
                           &DDS_DomainParticipant_get_instance_handleI,
                           DDS_DomainParticipantPresentation_get_entity(&local.presentation),
                           DDS_DomainParticipantPresentation_get_user_object(&local.presentation),
                           local.concurrency.table_ea);
    if (listener != nullptr) {
        DDS_DomainParticipant_store_listenerI(participant, listener, mask);
    }
    // The listener gets the record as its data, so a network change reported through it can find
    // its participant.
    participant->network_interface_listener.listener_data = participant;
    participant->domain_id = domain_id;
    participant->globals = globals;
    // These are copies of the component records, made so that the participant's operations and
    // destroyI can reach the components. While creation is still running, unwind keeps working
    // from the local ones.
    participant->concurrency = local.concurrency;
    participant->database = local.database;
    participant->configurator = local.configurator;
    // The configurator was initialized in step 10 with a NULL participant, since the record didn't
    // exist then. The link is added now, in the record's copy.
    participant->configurator.participant = participant;
    participant->presentation = local.presentation;
    participant->vendor_specific = qos->protocol.vendor_specific_entity ? 1 : 0;
    participant->user_object_qos = qos->user_object;
    participant->use_shared_exclusive_area = qos->exclusive_area.use_shared_exclusive_area;
    copyLimits(participant->limits, qos->resource_limits);
    // Runs once the record is in place because it stores into it. If it fails halfway, a name
    // already copied is released through unwind and freeRecordStrings.
    if (!parseRecordProperties(__func__, participant, *qos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant");
        return unwind();
    }
    // A negative id means that the core participant picks an index when it is enabled; until then
    // the negative value stays here.
    participant->participant_index = qos->wire_protocol.participant_id;
    participant->enabled_builtin_channels = qos->discovery_config.enabled_builtin_channels;
    participant->destroying = 0;
    // A participant is created disabled. DDS_DomainParticipant_enableI does its work only from
    // this state.
    participant->enabled_status = DDS_DOMAIN_PARTICIPANT_DISABLED;
    /* The security plug-ins and the secure channel's samples. */
    if (local.security != nullptr) {
        // No NULL check is needed: a non-NULL local.security could only have come from these hooks
        // in step 6.
        const DDS_DomainParticipantTrustHooks *trust = DDS_DomainParticipant_get_trust_hooksI();
        local.secureChannel = trust->create_channel(local.presentation.participant, worker);
        if (local.secureChannel == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "secure channel");
            return unwind();
        }
        // Both pointers are stored before attach runs, since attach receives the participant. The
        // local copies stay valid too, so a failed attach is still cleaned up by unwind.
        participant->trust_plugins = local.security;
        participant->secure_channel = local.secureChannel;
        if (!trust->attach(local.security, participant, local.presentation.participant, worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "security layer");
            return unwind();
        }
    }
    if (DDS_DomainParticipant_initialize_default_entity_qosI(participant, qos) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "default entity QoS");
        return unwind();
    }
    /* 13. The GUID the core settled on. */
    DDS_DomainParticipantPresentation_get_guid(&participant->presentation, participant->guid);
    /* Log lines of the participant's operations name it by GUID, name (as created: the entry
     * keeps a pointer, which must not change under a thread printing it) and domain. */
    std::snprintf(participant->activity_name, sizeof(participant->activity_name), "%s",
                  participant->name != nullptr ? participant->name : "");
    // The entry holds pointers into the record, not copies, so it follows the record's lifetime.
    // The name goes through activity_name because self->name may be freed by a later set_qos.
    dds::setEntityActivityContext(&participant->entity, VOX_ADVLOG_CONTEXT_TEMPLATE_GUID_NA_DO_gsd,
                                  static_cast<void *>(participant->guid),
                                  static_cast<const char *>(participant->activity_name),
                                  static_cast<int>(participant->domain_id));
    /* 14. Publish-subscribe service. */
    if (DDS_DomainParticipantService_initialize(&participant->service, &participant->presentation, qos, worker) !=
        DDS_RETCODE_OK) {
        // The service was given the presentation inside the record, not the local one: local lives
        // on the stack and is gone when creation returns, while the service goes on.
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "initialize publish/subscribe service");
        return unwind();
    }
    // Without a listener the service isn't told of one. The mask is the same that was stored with
    // the listener above.
    if (listener != nullptr &&
        DDS_DomainParticipantService_set_listener(&participant->service, DDS_BOOLEAN_TRUE, mask, worker) !=
                DDS_RETCODE_OK) {
        return unwind();
    }
    /* 15. Flow controllers: the builtin ones and those of the token-bucket properties. */
    if (DDS_DomainParticipantFlowControllers_initialize(&participant->flow_controllers, participant) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "flow controller");
        return unwind();
    }
    /* The paced controllers' thread comes from the asynchronous-publishing thread factory. */
    if (!DAVEFlowControllerRegistry_setThreadFactory(participant->flow_controllers.registry, threadFactories[2],
                                                     &threadHooks, DDS_DomainParticipantGlobals_get_worker_factoryI())) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "flow controller thread factory");
        return unwind();
    }
    // The thread factory and the limit are set before the first controller is created, so that
    // both already apply to the builtin ones.
    DAVEFlowControllerRegistry_setLimit(participant->flow_controllers.registry,
                                        qos->resource_limits.flow_controller_allocation.max_count);
    if (DDS_DomainParticipant_createBuiltinFlowControllersI(participant) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "flow controller");
        return unwind();
    }
    // Only now may unwind delete them. Set earlier, the flag would send it after controllers that
    // were never made.
    builtinFlowControllers = true;
    // Collects the properties whose names begin with this prefix into tokenBuckets. With none of
    // them the policy stays empty, and the setup below has nothing to add.
    if (DDS_PropertyQosPolicyHelper_get_properties(const_cast<DDS_PropertyQosPolicy *>(&qos->property),
                                                   &tokenBuckets.value, "dds.flow_controller.token_bucket.") !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s,
                         "flow controller properties from property qos");
        return unwind();
    }
    // Runs after the builtin controllers exist. set_qos calls the same function with the new
    // properties, so it has to cope with controllers that are already there.
    if (DDS_DomainParticipant_setup_flow_controllers(participant, &tokenBuckets) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "setup flow controllers");
        return unwind();
    }
    /* The builtin content-filter classes. */
    if (DDS_DomainParticipant_register_builtin_filtersI(participant, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "builtin content filters");
        DDS_DomainParticipant_unregister_builtin_filtersI(participant, worker);
        return unwind();
    }
    /* 16. Discovery. */
    if (DDS_DomainParticipantDiscovery_initialize(&local.discovery, domain_id, participant, qos, worker) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "discovery");
        return unwind();
    }
    // Initialized into the local record first and copied only on success, so unwind can shut down
    // a partly initialized discovery. The liveliness below follows the same pattern.
    participant->discovery = local.discovery;
    /* 17. The builtin entities record is initialized here once the builtin topics exist.
     * 18. Security completion and the secure channel likewise. */
    /* 19. Liveliness. */
    if (DDS_DomainParticipantLiveliness_initialize(&local.liveliness, qos, local.presentation.participant,
                                                   local.concurrency.table_ea, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "builtin liveliness support");
        return unwind();
    }
    participant->liveliness = local.liveliness;
    /* 20. Locator ping, with the service-request channel and locator reachability on. */
    if ((participant->enabled_builtin_channels & 0x3u) == 0x3u &&
        !local.presentation.locator_reachability_disabled) {
        // Both low bits of the channel mask are needed: 0x3 or 0x7 gets here, 0x1 or 0x2 alone
        // doesn't. enableI repeats this condition, and the two have to change together, or a ping
        // that was never initialized would be enabled.
        if (DDS_DomainParticipantLocatorPing_initialize(&local.locatorPing, qos, local.presentation.participant,
                                                        local.concurrency.table_ea, worker) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "builtin locator ping support");
            return unwind();
        }
    }
    // Copied whether or not the ping was initialized. When it was skipped the record gets the
    // empty one, which the shutdown and finalize functions accept.
    participant->locator_ping = local.locatorPing;
    /* 21. The monitoring component (a library the properties name). */
    if (DDS_DomainParticipant_initializeMonitoringI(participant, qos) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "builtin monitoring support");
        return unwind();
    }
    /* 22. The adapter, the factory's default profile and the creation message. */
    participant->thread_factory_adapter = local.adapter;
    // The adapter now belongs to the record, and destroyI picks it up from there. The message
    // comes last, so a participant that failed on the way is never logged as created.
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATE_TEMPLATE,
                           "Local participant (GUID: 0x%08X,0x%08X,0x%08X:0x%08X).\n",
                           static_cast<unsigned>(participant->guid[0]), static_cast<unsigned>(participant->guid[1]),
                           static_cast<unsigned>(participant->guid[2]), static_cast<unsigned>(participant->guid[3]));
    /* The factory's default QoS profile sets the participant's default publisher and subscriber QoS
     * and profile names here once those entity kinds exist. */
    /* 23. Done. */
    DDS_PropertyQosPolicy_finalize(&tokenBuckets);
    return participant;
}

// ---- Enabling -------------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipant_enableI(DDS_Entity *entity)
{
    // The entity is the first member of the record, so the same address serves for both.
    DDS_DomainParticipant *self = reinterpret_cast<DDS_DomainParticipant *>(entity);
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The worker belongs to the calling thread, so it is fetched anew on each call and not kept in
    // the record.
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_DISCOVERY);
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_ENABLE);
    /* Legality first: inside a callback the entity lock below would be refused anyway, with a
     * less telling message. */
    if (!DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Held from here until the status is final, so two threads can't enable the participant at
    // once: the second waits and then finds the status changed.
    DDS_ReturnCode_t result = DDS_Entity_lock(entity);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_LOCK_TEMPLATE, "%s",
                                 "DomainParticipant");
        return result;
    }
    // Enabling twice is not an error. The test also covers ENABLING, so a call that comes in while
    // the steps below are running returns OK without starting them again.
    if (self->enabled_status != DDS_DOMAIN_PARTICIPANT_DISABLED) {
        DDS_Entity_unlock(entity);
        return DDS_RETCODE_OK;
    }
    // The record says DISABLED, so the core must say the same. When they disagree, the steps below
    // would start components that already run.
    if (DDS_DomainParticipant_is_enabledI(entity)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INCONSISTENT_FAILURE_TEMPLATE, "%s",
                                 "DDS_Entity_is_enabledX is true but _enabledStatus is DISABLED");
        DDS_Entity_unlock(entity);
        return DDS_RETCODE_ERROR;
    }
    self->enabled_status = DDS_DOMAIN_PARTICIPANT_ENABLING;
    // Remembered so that the failure message can tell whether a resource ran out during this call.
    // With a count of 4 here and 5 at the end, the message also names the last shortage.
    const uint64_t shortages = vox::osapi::shortageCount();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    bool contained = false;
    // Names the step that failed, for the one message at the end. It stays NULL for failures that
    // log a message of their own.
    const char *failed = nullptr;
    // The steps below work from the QoS as the components report it now, which includes changes
    // made by set_qos since creation. From here on each step runs only if those before it
    // succeeded.
    result = DDS_DomainParticipant_get_qosI(self, &qos, DDS_BOOLEAN_TRUE);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "participant QoS");
        // Whatever the cause, the caller sees a shortage of resources here.
        result = DDS_RETCODE_OUT_OF_RESOURCES;
    }
    /* Transports: the configurator chooses them; the core participant starts them. */
    if (result == DDS_RETCODE_OK && self->configurator.state != 1) {
        /* The transports chosen here (engine_settings) are handed to the core participant
         * right before it starts (presentation enable). */
        result = DDS_DomainParticipantConfigurator_enable(&self->configurator, &qos.property,
                                                          &qos.discovery_config.participant_liveliness_lease_duration,
                                                          self->presentation.thread_participant_id, worker);
        if (result != DDS_RETCODE_OK) {
            failed = "transport configurator";
        }
    }
    /* The network-interface listener is installed on the transports and the participant index
     * with its entry ports is reserved by the core participant when it starts. */
    if (result == DDS_RETCODE_OK) {
        // Done before discovery is enabled, so the peers are reported by the time discovery
        // starts.
        DDS_DomainParticipantDiscovery_report_initial_peersI(&self->discovery,
                                                             &self->presentation.discovery.initial_peers);
        result = DDS_DomainParticipantDiscovery_enableI(&self->discovery, worker);
        if (result != DDS_RETCODE_OK) {
            failed = "discovery";
        }
    }
    if (result == DDS_RETCODE_OK) {
        // Filled in by the presentation: whether the entities already made in this participant are
        // to be enabled together with it. It decides about enable_all_entities, the builtin
        // entities and the monitoring notification further down.
        DDS_Boolean enableContained = DDS_BOOLEAN_FALSE;
        result = DDS_DomainParticipantPresentation_enable(&self->presentation, &qos, &self->configurator,
                                                          &enableContained, worker);
        if (result != DDS_RETCODE_OK) {
            failed = "participant";
            /* The core participant did not start (no usable transport, no participant index):
             * the transports are chosen again by the next enable. */
            if (DDS_DomainParticipantConfigurator_disable(&self->configurator, worker) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "disable transport configurator");
            }
        } else {
            contained = enableContained != 0;
            // The QoS may have left the index open. From now on the record holds the one in use,
            // which get_qosI reports and set_qos compares with.
            self->participant_index = DDS_DomainParticipantPresentation_get_participant_index(&self->presentation,
                                                                                             self->participant_index);
        }
    }
    if (result == DDS_RETCODE_OK) {
        result = DDS_DomainParticipantService_enable(&self->service, worker);
        if (result != DDS_RETCODE_OK) {
            failed = "service";
        }
    }
    /* The builtin entities (the meta subscriber and the service-request channel's reader and
     * writer, with their secure twins under security) are made once the entity lock is given
     * back, unless the properties leave them to the application: making them takes the builtin
     * entities' lock, which is always taken before an entity's own. The same property leaves
     * the secure channel disabled. */
    DDS_Boolean autoBuiltin = DDS_BOOLEAN_TRUE;
    // The variable holds true before the call and true is also passed as the default, so only an
    // explicit property turns the builtin entities off.
    DDS_PropertyQosPolicyHelper_lookup_boolean_property(&qos.property, &autoBuiltin,
                                                        "dds.domain_participant.auto_enable_builtin_entities",
                                                        DDS_BOOLEAN_TRUE);
    /* The secure channel is enabled here once it exists. */
    if (result == DDS_RETCODE_OK) {
        DDS_Boolean autoLiveliness = DDS_BOOLEAN_TRUE;
        DDS_PropertyQosPolicyHelper_lookup_boolean_property(&qos.property, &autoLiveliness,
                                                            "dds.domain_participant.auto_enable_liveliness",
                                                            DDS_BOOLEAN_TRUE);
        // Switched off by its property, the liveliness stays initialized but idle, and that isn't
        // a failure.
        if (autoLiveliness) {
            result = DDS_DomainParticipantLiveliness_enableI(&self->liveliness, worker);
            if (result != DDS_RETCODE_OK) {
                failed = "liveliness";
            }
        }
    }
    if (result == DDS_RETCODE_OK && (self->enabled_builtin_channels & 0x3u) == 0x3u &&
        !self->presentation.locator_reachability_disabled) {
        // Guarded by the same condition as its initialization in DDS_DomainParticipant_createI, so
        // the record here is never an empty one.
        result = DDS_DomainParticipantLocatorPing_enableI(&self->locator_ping, worker);
        if (result != DDS_RETCODE_OK) {
            failed = "locator ping";
        }
    }
    // The hooks are used without a check because a secure channel exists only when creation got it
    // from them.
    if (result == DDS_RETCODE_OK && autoBuiltin && self->secure_channel != nullptr &&
        DDS_DomainParticipant_get_trust_hooksI()->enable_channel(self->secure_channel, worker) != 0) {
        result = DDS_RETCODE_ERROR;
        failed = "trust plugins channel";
    }
    // Comes after the participant's own parts are running, because the contained entities depend
    // on them. It leaves failed at NULL, since its message is written right here.
    if (result == DDS_RETCODE_OK && contained &&
        DDS_DomainParticipantPresentation_enable_all_entities(&self->presentation, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "enable");
        result = DDS_RETCODE_ERROR;
    }
    if (failed != nullptr) {
        /* What ran out, when something did: the cause, not a symptom such as a full domain. */
        const std::string cause = vox::osapi::shortageCount() != shortages
                                          ? std::string(failed) + ": " + vox::osapi::lastShortage()
                                          : std::string(failed);
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ENABLE_FAILURE_s, cause.c_str());
    }
    // The status leaves ENABLING on both paths while the lock is still held, so no other thread
    // sees it outside this call.
    if (result == DDS_RETCODE_OK) {
        DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ENABLE_TEMPLATE,
                               "Local participant (GUID: 0x%08X,0x%08X,0x%08X:0x%08X).\n",
                               static_cast<unsigned>(self->guid[0]), static_cast<unsigned>(self->guid[1]),
                               static_cast<unsigned>(self->guid[2]), static_cast<unsigned>(self->guid[3]));
        self->enabled_status = DDS_DOMAIN_PARTICIPANT_ENABLED;
        DDS_DomainParticipant_startGlobalNetworkCaptureI(self, &qos.property);
    } else {
        /* After the core participant started, the transports stay chosen and a later enable
         * continues from there. */
        self->enabled_status = DDS_DOMAIN_PARTICIPANT_DISABLED;
    }
    // The name is needed after the QoS has been finalized and the lock given back, so it is copied
    // now. A separate flag is kept because an empty string can't tell a missing name from an empty
    // one.
    const std::string monitoringName = qos.participant_name.name != nullptr ? qos.participant_name.name : "";
    const bool named = qos.participant_name.name != nullptr;
    DDS_DomainParticipantQos_finalize(&qos);
    if (DDS_Entity_unlock(entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    // Runs without the entity lock and only after the participant itself is enabled. The flag says
    // whether the builtin entities are enabled along with the contained ones.
    if (result == DDS_RETCODE_OK && autoBuiltin &&
        DDS_DomainParticipant_enable_builtin_entitiesI(self, contained ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) !=
                DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ENABLE_FAILURE_s, "builtin entities");
        result = DDS_RETCODE_ERROR;
    }
    /* Without the entity lock (the monitoring mutex comes first): register with the monitoring
     * library, alone or with the entities enabled together with the participant. */
    if (result == DDS_RETCODE_OK) {
        // Monitoring hears of the participant only after each earlier step has succeeded, first
        // through the hook, then about the entities enabled with it, and last through the
        // registration.
        DDS_MONITORING_CALL_HOOK(self, participant_enable_after, entity);
        if (contained) {
            DDS_DomainParticipantMonitoring_participantNotifyEnableContainedEntities(
                    DDS_DomainParticipant_get_monitoringI(self), self);
        }
        DDS_DomainParticipant_registerWithMonitoringI(self, contained, named ? monitoringName.c_str() : nullptr,
                                                      __func__);
    }
    return result;
}

DDS_Boolean DDS_DomainParticipant_is_enabledI(DDS_Entity *entity)
{
    DDS_DomainParticipant *self = reinterpret_cast<DDS_DomainParticipant *>(entity);
    // The core participant's answer, which can differ from enabled_status for a moment during
    // enabling. enableI compares the two before it starts.
    return DDS_DomainParticipantPresentation_is_enabled(&self->presentation);
}

DDS_InstanceHandle_t DDS_DomainParticipant_get_instance_handleI(DDS_Entity *entity)
{
    DDS_DomainParticipant *self = reinterpret_cast<DDS_DomainParticipant *>(entity);
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DDS_UnsignedLong guid[4];
    DDS_DomainParticipantPresentation_get_guid(&self->presentation, guid);
    // Each word is written most significant octet first, so 0x01020304 becomes 01 02 03 04. The
    // four words fill the 16 octets, and the handle is the same on every machine.
    for (int word = 0; word < 4; ++word) {
        handle.value[word * 4] = static_cast<DDS_Octet>(guid[word] >> 24);
        handle.value[word * 4 + 1] = static_cast<DDS_Octet>(guid[word] >> 16);
        handle.value[word * 4 + 2] = static_cast<DDS_Octet>(guid[word] >> 8);
        handle.value[word * 4 + 3] = static_cast<DDS_Octet>(guid[word]);
    }
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

DDS_StatusMask DDS_DomainParticipant_get_status_changesI(DDS_Entity *entity)
{
    DDS_DomainParticipant *self = reinterpret_cast<DDS_DomainParticipant *>(entity);
    return DDS_DomainParticipantPresentation_get_status_changes(&self->presentation,
                                                                DDS_DomainParticipant_get_workerI(self));
}

DDS_DomainParticipant *DDS_DomainParticipant_get_facadeI(DAVEParticipant *core_participant)
{
    // The way back from the core participant to the record, for callbacks that receive only the
    // former.
    return DDS_DomainParticipantPresentation_record_of(core_participant);
}

void DDS_DomainParticipant_onNetworkInterfaceChanged(DDS_DomainParticipant *self, void * /*plugin*/,
                                                     const DAVENetworkInterfaceChange *change,
                                                     DDS_Boolean /*refresh_remote*/)
{
    DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_s, "network change detected");
    if (self == nullptr || change == nullptr) {
        return;
    }
    /* The delay and the destroying flag are read under the entity lock that destruction and
     * set_qos take; the monitor thread stops before the record goes. */
    DDS_Long delay = 0;
    // The lock is taken twice, with the sleep in between. Holding it while sleeping would block
    // destruction and set_qos for up to a minute.
    if (DDS_Entity_lock(entityOf(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOCK_ENTITY_FAILURE);
        return;
    }
    const bool destroying = self->destroying != 0;
    delay = self->network_interface_event_notification_delay;
    DDS_Entity_unlock(entityOf(self));
    if (destroying) {
        return;
    }
    // Only a new address is worth waiting for, since an interface may need time before it can be
    // used. Other changes are handled at once, whatever the delay.
    if (delay > 0 && change->kind == DAVE_NETWORK_INTERFACE_ADDRESS_ADDED) {
        char text[72] = "";
        const bool v4 = change->v6 == 0;
        // The address field has 16 octets. An IPv4 address sits in the last four, hence the offset
        // of 12; an IPv6 address uses all of them.
        inet_ntop(v4 ? AF_INET : AF_INET6, v4 ? change->address + 12 : change->address, text, sizeof(text));
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_ss,
                       "Network change notification delayed for address", text);
        // The delay is split into whole seconds and remaining milliseconds: 2500 gives 2 and 500.
        // The largest remainder, 999, multiplied by the factor is 4290617088, which still fits in
        // 32 bits.
        const VOXNtpTime pause{delay / 1000, static_cast<uint32_t>(delay % 1000) * 4294912u};
        VOXOsapiThread_sleep(&pause);
    }
    if (DDS_Entity_lock(entityOf(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOCK_ENTITY_FAILURE);
        return;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "worker");
    } else if (self->destroying == 0 && DDS_DomainParticipant_is_enabledI(entityOf(self))) {
        /* The participant's locators from the interfaces there are now, then those of its
         * writers and readers, announced again where they changed (or all of them when the
         * participant forces endpoint announcements on address changes). */
        if (DDS_DomainParticipant_update_local_endpoint_locatorsI(self, DDS_BOOLEAN_FALSE, worker) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_PARTICIPANT_UPDATE_LOCATORS_FAILURE_s,
                             "update endpoint locators");
        }
    }
    if (DDS_Entity_unlock(entityOf(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
}

DDS_ReturnCode_t DDS_DomainParticipant_update_local_endpoint_locatorsI(DDS_DomainParticipant *self,
                                                                      DDS_Boolean enabling, ZIZOWorker *worker)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (enabling) {
        /* Enabling computes the locators from the interfaces of that moment, and every endpoint
         * is announced with them when it is enabled: nothing to redo. */
        return DDS_RETCODE_OK;
    }
    // The second argument decides how far the announcements go: true announces every endpoint
    // again, false only those whose locators changed. It comes from the property read in
    // parseRecordProperties.
    if (!DAVEParticipant_updateLocators(self->presentation.participant,
                                        self->force_endpoint_announcement_on_ip_mobility ? VOX_TRUE : VOX_FALSE,
                                        nullptr, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_PARTICIPANT_UPDATE_LOCATORS_FAILURE_s,
                         "participant locators");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// ---- Destruction ----------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipant_destroyI(DDS_DomainParticipant *self, DDS_DomainParticipantFactory *factory)
{
    // Destroying nothing succeeds, so callers needn't check first.
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t result = DDS_Entity_lock(entityOf(self));
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOCK_ENTITY_FAILURE);
        return result;
    }
    // Set under the lock so that onNetworkInterfaceChanged sees it either before its delay or
    // after it. An update that already holds the lock is finished before the flag is set.
    self->destroying = 1;
    if (DDS_Entity_unlock(entityOf(self)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    /* The entities the participant made for itself go first: the durable-subscription channel,
     * then the implicit publisher and subscriber. The first that cannot be deleted (one still
     * holding the application's writers or readers) ends destruction with its code, before the
     * participant leaves the factory's list. */
    result = DDS_DomainParticipant_delete_durable_subscription_entitiesI(self);
    // Skipped when the deletion before it failed, so the code that comes back is that of the first
    // refusal. A NULL pointer means that the application never used the implicit publisher, or
    // that delete_contained_entities already removed it.
    if (result == DDS_RETCODE_OK && self->implicit_publisher != nullptr) {
        result = DDS_DomainParticipant_delete_publisher(self, static_cast<DDS_Publisher *>(self->implicit_publisher));
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "default publisher");
        }
    }
    if (result == DDS_RETCODE_OK && self->implicit_subscriber != nullptr) {
        result = DDS_DomainParticipant_delete_subscriber(self, static_cast<DDS_Subscriber *>(self->implicit_subscriber));
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "default subscriber");
        }
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "default");
        return result;
    }
    DDS_DomainParticipantFactory_remove_participant_node(factory, self);
    /* Quiesce: the core participant stops being announced and discovering. */
    if (DDS_DomainParticipantPresentation_preShutdown(&self->presentation, worker) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s",
                                 "DAVE participant");
        return DDS_RETCODE_ERROR;
    }
    // Discovery stops before the entities are checked and dismantled, so that no remote
    // participant is taken in while they go.
    result = DDS_DomainParticipantDiscovery_shutdownI(&self->discovery, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "discovery");
        return result;
    }
    if (DDS_DomainParticipant_deleteBuiltinFlowControllersI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "builtin flow controllers");
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantLocatorPing_shutdownI(&self->locator_ping, worker);
    DDS_DomainParticipantLiveliness_shutdownI(&self->liveliness, worker);
    /* The builtin discovery entities are the participant's own: they go first. */
    if (DDS_DomainParticipant_delete_builtin_entitiesI(self) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "builtin entities");
    }
    /* Preconditions: no publisher, subscriber or topic left. */
    result = DDS_DomainParticipantService_checkShutdownPrecondition(&self->service, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                         "service checkShutdownPrecondition");
    } else {
        result = DDS_DomainParticipantPresentation_checkShutdownPrecondition(&self->presentation, worker);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                             "presentation participant checkShutdownPrecondition");
        }
    }
    // Both checks come together here: the more precise message is already in the log, and this one
    // names the participant as a whole.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                         "DDS participant (checkShutdownPrecondition)");
        return result;
    }
    /* The application's filter classes, then the builtin ones with their settings. */
    if (DDS_DomainParticipant_unregister_all_content_filtersI(self) != DDS_RETCODE_OK ||
        DDS_DomainParticipant_unregister_builtin_filtersI(self, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "content filters");
    }
    // While the record is still complete, since monitoring is reached through it.
    DDS_DomainParticipant_finalizeMonitoringI(self);
    /* Dismantle: copies of the component records outlive the record, which goes with the core
     * participant. */
    Teardown local;
    // Plain copies that refer to the same components as the record. From here on local is what
    // gets dismantled, and it stays valid after the record has gone.
    local.presentation = self->presentation;
    local.discovery = self->discovery;
    local.liveliness = self->liveliness;
    local.locatorPing = self->locator_ping;
    local.configurator = self->configurator;
    local.database = self->database;
    local.concurrency = self->concurrency;
    local.adapter = self->thread_factory_adapter;
    local.security = self->trust_plugins;
    local.secureChannel = self->secure_channel;
    if (DDS_DomainParticipantPresentation_wakeup(&local.presentation, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                         "presentation participant (wakeup)");
    }
    // The service and the other parts inside the record come first, then the core participant that
    // holds the record.
    result = DDS_DomainParticipant_prefinalizeI(self, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "DDS participant (prefinalize)");
        return result;
    }
    result = DDS_DomainParticipantPresentation_prefinalize(&local.presentation, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s,
                         "presentation participant (prefinalize)");
        return result;
    }
    // The core participant was set up with this configurator, so it is finalized only after the
    // prefinalize above.
    if (DDS_DomainParticipantConfigurator_finalize(&local.configurator, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "transport configurator");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipantDatabase_prefinalize(&local.database, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "shut down database");
    }
    (void) DDS_DomainParticipant_finalizeI(self, worker);
    // From here to freeRecordStrings are the last steps that may use self. What the record owns
    // has to be released now, because its memory goes with the core participant in the next step.
    DDS_DomainParticipant_free_builtin_entitiesI(self);
    DDS_DomainParticipantFlowControllers_finalize(&self->flow_controllers);
    freeRecordStrings(self);
    /* The record ends here. */
    if (DDS_DomainParticipantPresentation_finalize(&local.presentation, worker) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "%s",
                                 "presentation participant");
    }
    // Only local is used from here on: self points to memory that no longer belongs to the
    // participant.
    DDS_DomainParticipantLocatorPing_finalizeI(&local.locatorPing, worker);
    DDS_DomainParticipantLiveliness_finalizeI(&local.liveliness, worker);
    DDS_DomainParticipantDiscovery_finalizeI(&local.discovery, worker);
    // After the core participant, which kept its tables in this database.
    if (DDS_DomainParticipantDatabase_finalize(&local.database, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "database");
        return DDS_RETCODE_ERROR;
    }
    // The exclusive areas outlive the components that were given them: database, liveliness and
    // locator ping are finalized by now.
    DDS_DomainParticipantConcurrency_finalize(&local.concurrency, DDS_DomainParticipantGlobals_get_worker_factoryI());
    if (local.adapter != nullptr) {
        DDS_ThreadFactoryAdapter_delete(local.adapter);
    }
    releaseSecurity(local, worker);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_delete_contained_entities(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_CONTAINED);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // Hooks installed on the factory can watch this operation and even stop it. Without a listener
    // both function pointers stay NULL and the operation runs alone.
    DDS_EntityListener *hooks = DDS_DomainParticipantFactory_get_entity_listener(
            DDS_DomainParticipant_get_participant_factoryI(self));
    typedef void *(*BeforeHook)(DDS_DomainParticipant *, DDS_Long *, void *);
    typedef void (*AfterHook)(DDS_DomainParticipant *, DDS_Long, void *, void *);
    // The table stores generic function pointers, which are cast back to the type they are called
    // with. A hook has to be registered with exactly these parameters, as the compiler can't check
    // it. Slot 6 runs before the deletion, slot 7 after it.
    BeforeHook before = hooks != nullptr ? reinterpret_cast<BeforeHook>(hooks->contained_hooks[6]) : nullptr;
    AfterHook after = hooks != nullptr ? reinterpret_cast<AfterHook>(hooks->contained_hooks[7]) : nullptr;
    // A DDS_Long and not a DDS_ReturnCode_t because the before hook takes a DDS_Long pointer to
    // it. It is converted back on return.
    DDS_Long result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    VOX_MonitoringResourceHandle monitored = VOX_MONITORING_RESOURCE_HANDLE_NIL;
    if (!DDS_DomainParticipant_is_operation_legalI(self, self->entity._ea, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    } else {
        /* The monitoring library stops sampling the children before they go. */
        DDS_Entity_pauseMonitoringChildrenI(&self->entity, &monitored);
        if (before != nullptr) {
            // The hook can veto the deletion by storing a code other than OK in result. What it
            // returns is passed unchanged to the after hook.
            cookie = before(self, &result, hooks->listener_data);
        }
        DDS_MONITORING_CALL_HOOK(self, participant_delete_contained_entities_before, &self->entity);
        DDS_DomainParticipantMonitoring_participantNotifyDeleteContainedEntities(
                DDS_DomainParticipant_get_monitoringI(self), self);
        // After a veto nothing is deleted, but the monitoring handle is still released and the
        // after hook still runs.
        if (result == DDS_RETCODE_OK) {
            /* The builtin discovery entities first (made again on demand), then the readers,
             * through their own deletion: it releases what each holds. */
            if (DDS_DomainParticipant_delete_builtin_entitiesI(self) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "builtin entities");
            }
            // Readers go before writers, and both before the topics, since DDS refuses to delete a
            // topic that is still used by an endpoint.
            DDS_DomainParticipant_delete_subscribersI(self);
            result = DDS_DomainParticipant_delete_publishersI(self);
            if (result != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "publishers");
            }
        }
        if (result == DDS_RETCODE_OK) {
            // Takes away what the two calls above left behind. The topics follow only when this
            // has succeeded.
            result = DDS_DomainParticipantPresentation_destroy_all_entities(&self->presentation, worker);
            if (result != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "contained entities");
            } else if ((result = DDS_DomainParticipant_delete_contained_topicsI(self)) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "topics");
            }
            // The implicit publisher and subscriber were deleted with the others. Cleared, the
            // pointers make destroyI skip them and not delete them a second time.
            self->implicit_publisher = nullptr;
            self->implicit_subscriber = nullptr;
            // Deleted with the other publishers and topics: made again on the next durable
            // subscription.
            self->durable_subscription_writer = nullptr;
            self->durable_subscription_publisher = nullptr;
            self->durable_subscription_topic = nullptr;
        }
        // Closes what DDS_Entity_pauseMonitoringChildrenI opened, so it runs on every path that
        // called it, whatever the result.
        DDS_Entity_deleteMonitoringChildrenI(&monitored);
    }
    // Also runs when the operation was illegal and the before hook was never called; the cookie is
    // NULL then. hooks can't be NULL here, since after was read from it.
    if (after != nullptr) {
        after(self, result, cookie, hooks->listener_data);
    }
    return static_cast<DDS_ReturnCode_t>(result);
}

// ---- QoS ------------------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipant_get_qosI(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos,
                                               DDS_Boolean prepare_buffers)
{
    // No NULL checks: the public DDS_DomainParticipant_get_qos makes them. enableI calls this
    // function directly while it holds the entity lock.
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    /* The presentation component writes the whole record (what the core holds and what was
     * accepted last); the parts other components hold are written over it. */
    const DDS_ReturnCode_t result =
            DDS_DomainParticipantPresentation_get_qos(&self->presentation, self, qos, prepare_buffers, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "participant QoS");
        return result;
    }
    // These have to follow the call above, which fills in the whole QoS: in the other order it
    // would write over the values of the components.
    DDS_DomainParticipantConcurrency_get_qos(&self->concurrency, &qos->exclusive_area);
    DDS_DomainParticipantDatabase_get_qos(&self->database, &qos->database, worker);
    DDS_DomainParticipantConfigurator_get_qos(&self->configurator, qos);
    DDS_DomainParticipantDiscovery_get_qosI(&self->discovery, qos);
    DDS_DomainParticipantLiveliness_get_qosI(&self->liveliness, qos);
    // The index in use, not the one asked for at creation. A QoS read here and passed back to
    // set_qos therefore passes its check for an unchanged index.
    qos->wire_protocol.participant_id = self->participant_index;
    qos->user_object = self->user_object_qos;
    // These limits come from the copies made at creation by copyLimits. The comparison of
    // max_partitions in set_qos uses the same copy, so an unmodified QoS is accepted.
    qos->resource_limits.max_partitions = self->limits.max_partitions;
    qos->resource_limits.writer_property_string_max_length = self->limits.writer_property_string_max_length;
    qos->resource_limits.reader_property_string_max_length = self->limits.reader_property_string_max_length;
    qos->protocol.vendor_specific_entity = self->vendor_specific != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_qos(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_QOS);
    return DDS_DomainParticipant_get_qosI(self, qos, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_qos(DDS_DomainParticipant *self, const DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    // The work is done on a copy: the caller's QoS is const, and the user-object policy is
    // overwritten below. It is initialized before anything can fail because the end of the
    // function finalizes it on every path.
    DDS_DomainParticipantQos copy;
    DDS_DomainParticipantQos_initialize(&copy);
    DDS_PropertyQosPolicy tokenBuckets;
    DDS_PropertyQosPolicy_initialize(&tokenBuckets);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The address is compared, not the contents. Only the exported default object itself asks for
    // the factory's default; a copy of it is taken as an ordinary QoS.
    if (qos == &DDS_PARTICIPANT_QOS_DEFAULT) {
        result = DDS_DomainParticipantFactory_get_default_participant_qos(
                DDS_DomainParticipant_get_participant_factoryI(self), &copy);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "Default DDS_DomainParticipantQos");
        }
    } else {
        result = DDS_DomainParticipantQos_copy(&copy, qos);
    }
    // The checks form a chain in which each step needs those before it to have succeeded. Steps
    // that can only refuse a change are placed early, so that most bad values are caught before
    // the core participant takes any.
    if (result == DDS_RETCODE_OK) {
        DDS_DomainParticipantQos_log(&copy);
        result = DDS_DomainParticipantQos_is_consistentI(&copy, self, -1);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_QOS);
        }
    }
    if (result == DDS_RETCODE_OK) {
        /* The user-object policy is the participant's for good. */
        copy.user_object = self->user_object_qos;
        result = DDS_DomainParticipantConcurrency_set_qos(&self->concurrency, &copy.exclusive_area);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "exclusive_area");
        }
    }
    if (result == DDS_RETCODE_OK) {
        result = DDS_DomainParticipantDatabase_set_qos(&self->database, &copy.database, worker);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "database");
        }
    }
    if (result == DDS_RETCODE_OK) {
        result = DDS_DomainParticipantConfigurator_set_qos(&self->configurator, &copy);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "transport configuration QoS");
        }
    }
    if (result == DDS_RETCODE_OK) {
        /* The publish-subscribe service was sized once: a change of its part is refused
         * before the core takes anything. */
        result = DDS_DomainParticipantService_set_qos(&self->service, &copy);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "publish/subscribe service QoS");
        }
    }
    if (result == DDS_RETCODE_OK) {
        // Discovery only checks here. Its values are applied further down by
        // DDS_DomainParticipantDiscovery_set_qosI, after the core participant and the index check
        // have agreed.
        result = DDS_DomainParticipantDiscovery_check_qosI(&self->discovery, &copy);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "discovery QoS");
        }
    }
    /* The security plug-ins see the new properties first and may refuse them. */
    if (result == DDS_RETCODE_OK) {
        const DDS_DomainParticipantTrustHooks *trust = DDS_DomainParticipant_get_trust_hooksI();
        // Without trust hooks there is nobody to object, which counts as agreement.
        result = trust != nullptr ? trust->setup_secure_properties(self, &copy.property, worker) : DDS_RETCODE_OK;
    }
    if (result == DDS_RETCODE_OK) {
        // The first step that hands the new values to the core participant, which is why the
        // refusals above come before it.
        result = DDS_DomainParticipantPresentation_set_qos(&self->presentation, &copy, worker);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "participant QoS");
        }
    }
    if (result == DDS_RETCODE_OK) {
        // There are three cases: no new name removes the old one, an equal name keeps the string
        // and its address, and a different one replaces it.
        const char *newName = copy.participant_name.name;
        if (newName == nullptr) {
            DDS_String_free(self->name);
            self->name = nullptr;
        } else if (self->name == nullptr || std::strcmp(newName, self->name) != 0) {
            // The copy is made before the old name is freed, so running out of memory leaves the
            // participant with its old name.
            char *name = DDS_String_dup(newName);
            if (name == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d,
                                 static_cast<int>(std::strlen(newName)));
                result = DDS_RETCODE_ERROR;
            } else {
                DDS_String_free(self->name);
                self->name = name;
            }
        }
    }
    /* The immutable values the record holds come after the name: a refused index or partition
     * limit leaves the changes made so far, the name among them, in place. */
    if (result == DDS_RETCODE_OK && copy.wire_protocol.participant_id >= 0 &&
        copy.wire_protocol.participant_id != self->participant_index) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s,
                         "immutable policy: discovery QoS (participant_index)");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    }
    // Runs after the index check, so discovery never takes values from a QoS that asks for another
    // index. With index 3 in use, a requested -1 or 3 arrives here and 4 doesn't.
    if (result == DDS_RETCODE_OK) {
        DDS_DomainParticipantDiscovery_set_qosI(&self->discovery, &copy);
    }
    // The limit was fixed at creation. The comparison is exact, so a smaller value is refused as
    // well as a larger one.
    if (result == DDS_RETCODE_OK && copy.resource_limits.max_partitions != self->limits.max_partitions) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s,
                         "immutable policy: resource_limits QoS (max_partitions)");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (result == DDS_RETCODE_OK) {
        // The same prefix and the same setup function as in creation, so token-bucket properties
        // mean the same in both places. Here they are the last thing applied.
        if (DDS_PropertyQosPolicyHelper_get_properties(&copy.property, &tokenBuckets.value,
                                                       "dds.flow_controller.token_bucket.") != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s,
                             "flow controller properties from property qos");
            result = DDS_RETCODE_ERROR;
        } else if (DDS_DomainParticipant_setup_flow_controllers(self, &tokenBuckets) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "setup flow controllers");
            result = DDS_RETCODE_ERROR;
        }
    }
    // Reached on every path past the NULL checks, which is why the steps above carry result along
    // and don't return early.
    DDS_PropertyQosPolicy_finalize(&tokenBuckets);
    DDS_DomainParticipantQos_finalize(&copy);
    if (result == DDS_RETCODE_OK) {
        // Monitoring is told only of a change that went through completely.
        DDS_MONITORING_CALL_HOOK(self, participant_qos_change_after, &self->entity);
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_set_property(DDS_DomainParticipant *self, const char *property_name,
                                                   const char *value, DDS_Boolean propagate)
{
    if (self == nullptr || property_name == nullptr || value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : property_name == nullptr ? "property_name" : "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_PROPERTY);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    // One property is changed by reading the whole QoS, editing it and setting it again. The new
    // value thus passes the same checks as any other QoS change, including those of the security
    // plug-ins.
    DDS_ReturnCode_t result = DDS_DomainParticipant_get_qos(self, &qos);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "participant QoS");
        result = DDS_RETCODE_ERROR;
    } else if (DDS_PropertyQosPolicyHelper_assert_property(&qos.property, property_name, value, propagate) !=
               DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ASSERT_FAILURE_ss, "property with name", property_name);
        result = DDS_RETCODE_ERROR;
    } else {
        // The code of set_qos is passed on as it is, while a failure to read the QoS or to edit
        // the property is reported as plain ERROR.
        result = DDS_DomainParticipant_set_qos(self, &qos);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "DomainParticipant QoS");
        }
    }
    // The property has been set or refused by now, so trouble in the cleanup is only a warning and
    // doesn't change the result.
    if (DDS_DomainParticipantQos_finalize(&qos) != DDS_RETCODE_OK) {
        DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_FINALIZE_FAILURE_s, "participant qos");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_set_qos_with_profile(DDS_DomainParticipant *self, const char *library_name,
                                                           const char *profile_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    /* Missing names take the participant's defaults (its own, else the factory's). */
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipant_get_participant_factoryI(self);
    // Initialized up front because it is finalized at the end even when no profile was found.
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    {
        // The profiles have to be loaded before the names are resolved and looked up.
        if (DDS_DomainParticipantFactory_load_profilesI(factory, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) !=
            DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
            result = DDS_RETCODE_ERROR;
        }
        if (result == DDS_RETCODE_OK) {
            // The two names are passed by address and may be replaced by defaults. The lookup and
            // the log messages below use the resolved ones.
            result = redevadi::domain::resolveNames(__func__, DDS_SUBMODULE_MASK_DOMAIN,
                                                    redevadi::domain::participantDefaultNames(self), &library_name,
                                                    &profile_name);
        }
        if (result == DDS_RETCODE_OK) {
            if (DDS_DomainParticipantFactory_lockI(factory) != 0) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
                result = DDS_RETCODE_ERROR;
            } else {
                const DDS_DomainParticipantFactoryProfileSupport *profiles =
                        DDS_DomainParticipantFactory_get_profile_supportI();
                // The object belongs to the factory's provider, so it is used only while the
                // factory is locked. By the time the lock is released, its values have been
                // written into the local qos.
                DDS_XMLObject *object = profiles->lookup_object(factory->qosProvider, library_name, profile_name);
                if (object == nullptr) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name,
                                     profile_name);
                    result = DDS_RETCODE_ERROR;
                } else if (profiles->participant_qos_of_object(object, &qos) != DDS_RETCODE_OK) {
                    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                             "Participant QoS from profile");
                    result = DDS_RETCODE_ERROR;
                }
                // Runs after a failed lookup too, since the lock was taken. A failure to release
                // it counts as an error, and the QoS is then not applied.
                if (DDS_DomainParticipantFactory_unlockI(factory) != 0) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unblock factory");
                    result = DDS_RETCODE_ERROR;
                }
            }
        }
    }
    if (result == DDS_RETCODE_OK) {
        // Applied after the factory's lock has been given back. The local qos is not the exported
        // default object, so set_qos takes its contents as they are and runs the usual checks on
        // them.
        result = DDS_DomainParticipant_set_qos(self, &qos);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "qos");
        }
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return result;
}

}  // extern "C"
