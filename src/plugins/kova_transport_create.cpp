/* Builtin transport plug-ins made from property lists, and the WAN port mappings' JSON form. */
#include <cstdlib>
#include <cstring>

#include "common/dds_log.h"
#include "dave/transport/dave_transport_engine.h"
#include "domain/dds_c_domain_participant_configurator_impl.h"
#include "json/json_parser.h"
#include "redevadi/plugins/kova_transport_support.h"

namespace {

// Turns property lists into transport plug-ins and JSON text into an array of WAN port mappings.
// Each plug-in creator starts from a default record, lets a setup function fill it from the
// properties, copies the result into engine settings and asks the engine for the plug-in. The
// record and its allocation info are cleaned up on success and failure alike, and a null plug-in
// reports failure. The three UDP creators share one routine selected by a kind value, while shared
// memory has its own. The JSON parser works separately, placing the default mapping first and the
// listed mappings after it.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_KOVA_TRANSPORT;

enum class UdpKind { V4, V4Wan, V6 };

// The kind selects the default record, the error text, the setup function and the settings type
// together. A new kind needs a branch in each of these choices, because the final alternative of
// the conditionals is taken for whatever is not V4 or V4Wan.
KOVA_Transport_Plugin *createUdp(UdpKind kind, const DDS_PropertyQosPolicy *properties, const char *prefix)
{
    KOVA_Transport_UDP_Property_t record = kind == UdpKind::V4      ? KOVA_TRANSPORT_UDPV4_PROPERTY_DEFAULT
                                           : kind == UdpKind::V4Wan ? KOVA_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT
                                                                    : KOVA_TRANSPORT_UDPV6_PROPERTY_DEFAULT;
    KOVA_Transport_PropertyAllocationInfo owned;
    // Zeroed before setup because cleanup receives this structure even when setup fails, and must
    // not see indeterminate contents.
    std::memset(&owned, 0, sizeof(owned));
    const char *failure = kind == UdpKind::V4      ? "UDPv4 Transport: Properties not properly set"
                          : kind == UdpKind::V4Wan ? "UDPv4_WAN Transport: Properties not properly set"
                                                   : "UDPv6 Transport: Properties not properly set";
    const DDS_Long parsed = kind == UdpKind::V4 ? KOVA_Transport_setupUDPv4Property(&record, &owned, properties, prefix)
                            : kind == UdpKind::V4Wan
                                    ? KOVA_Transport_setupUDPv4WanProperty(&record, &owned, properties, prefix)
                                    : KOVA_Transport_setupUDPv6Property(&record, &owned, properties, prefix);
    // Setup signals failure with a negative result; zero and positive values both continue.
    // Cleanup still runs, since setup may have stopped part way.
    if (parsed < 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, failure);
        KOVA_Transport_cleanupUDPProperty(&record, &owned);
        return nullptr;
    }
    KOVA_Transport_Plugin *plugin = nullptr;
    if (kind == UdpKind::V4Wan) {
        DAVEUdpWanTransportSettings settings;
        // If the record cannot be converted to WAN settings, the plug-in stays null and control
        // still falls through to the cleanup, so the caller sees a plain creation failure.
        if (DDS_DomainParticipantConfigurator_wan_settings_from_property(&settings, &record)) {
            plugin = vox::dave::newUdpWanTransportPlugin(settings, record.parent.classid,
                                                         record.parent.address_bit_count,
                                                         record.parent.thread_name_prefix);
        }
    } else {
        DAVEUdpTransportSettings settings;
        std::memset(&settings, 0, sizeof(settings));
        DDS_DomainParticipantConfigurator_udp_settings_from_property(&settings, &record);
        // V4 and V6 share this engine call and differ in the boolean argument and in the record's
        // class id, address bit count and thread name prefix.
        plugin = vox::dave::newUdpTransportPlugin(settings, kind == UdpKind::V6, record.parent.classid,
                                                  record.parent.address_bit_count, record.parent.thread_name_prefix);
    }
    // Cleanup has to follow plug-in creation, because the engine call reads the settings and the
    // thread name prefix derived from this record.
    KOVA_Transport_cleanupUDPProperty(&record, &owned);
    return plugin;
}

}  // namespace

extern "C" {

// Reads one mapping object in two stages: all members are collected first, and the output is
// written only once none has failed. A false return therefore leaves the output untouched.
DDS_Boolean KOVA_Transport_CommPortsHelper_parseJsonMappingNode(KOVA_Transport_UDP_WAN_CommPortsMappingInfo *mapping_out,
                                                                const VOXJSONObject *node)
{
    if (mapping_out == nullptr || node == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    struct Member {
        const char *name;
        const char *failure;
    };
    // The order fixes the indexes used below: 0 is rtps, 1 is host and 2 is public in both arrays.
    static const Member kMembers[] = {
            {"rtps", "rtps node value"}, {"host", "host node value"}, {"public", "public node value"}};
    int64_t values[3] = {0, 0, 0};
    bool present[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const VOXJSONObject *child = VOXJSONObject_getChildByName(node, kMembers[i].name);
        // A missing member is not an error. Its value stays 0, and its presence flag stays false,
        // which matters only for the public port.
        if (child == nullptr) {
            continue;
        }
        if (!VOXJSONObject_getIntValue(child, &values[i])) {
            DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, kMembers[i].failure);
            return DDS_BOOLEAN_FALSE;
        }
        present[i] = true;
    }
    mapping_out->rtps = static_cast<DDS_Long>(values[0]);
    // Only the low 16 bits are kept, without a range error: 7400 stays 7400, while 70000 becomes
    // 4464.
    mapping_out->host = static_cast<DDS_UnsignedShort>(values[1] & 0xFFFF);
    // An omitted public port takes the host port, so host 7400 alone gives 7400 for both. The test
    // is on presence, not value, so an explicit 0 remains 0.
    mapping_out->public_port = present[2] ? static_cast<DDS_UnsignedShort>(values[2] & 0xFFFF) : mapping_out->host;
    return DDS_BOOLEAN_TRUE;
}

// On success the caller receives a calloc-allocated array and its count, which is at least 1. Once
// the arguments pass the null check, a failure leaves the outputs at null and 0.
DDS_Boolean KOVA_Transport_CommPortsHelper_parseJson(KOVA_Transport_UDP_WAN_CommPortsMappingInfo **list_out,
                                                     DDS_Long *count_out, const char *json)
{
    if (list_out == nullptr || count_out == nullptr || json == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "comm_ports");
        return DDS_BOOLEAN_FALSE;
    }
    *count_out = 0;
    *list_out = nullptr;
    VOXJSONObject *root = VOXJSONParser_parse_ex(json, std::strlen(json));
    if (root == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_ss, "parse JSON string: ", json);
        return DDS_BOOLEAN_FALSE;
    }
    KOVA_Transport_UDP_WAN_CommPortsMappingInfo *list = nullptr;
    DDS_Long count = 0;
    bool ok = true;
    // Both nodes are looked up inside the parsed tree, so they may be used only until the root is
    // deleted. The default node is required, whereas mappings may be absent.
    const VOXJSONObject *defaultNode = VOXJSONObject_getChildByName(root, "default");
    const VOXJSONObject *mappings = VOXJSONObject_getChildByName(root, "mappings");
    if (defaultNode == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "default comm_ports");
        ok = false;
    }
    // Zero when mappings is absent or an earlier step failed, which also keeps the loop below from
    // running.
    const uint32_t m = ok && mappings != nullptr ? VOXJSONObject_getChildCount(mappings) : 0;
    if (ok) {
        // One extra element holds the default mapping, so two listed mappings need three elements.
        // The widening to size_t comes before the addition, so the sum is not computed in 32 bits.
        list = static_cast<KOVA_Transport_UDP_WAN_CommPortsMappingInfo *>(
                std::calloc(static_cast<std::size_t>(m) + 1, sizeof(KOVA_Transport_UDP_WAN_CommPortsMappingInfo)));
        if (list == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "commPortsList");
            ok = false;
        }
    }
    if (ok && !KOVA_Transport_CommPortsHelper_parseJsonMappingNode(&list[0], defaultNode)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "parse default node");
        ok = false;
    }
    if (ok) {
        count = 1;
    }
    // Element i is written to list[i + 1], since count starts at 1 and grows by one per parsed
    // element. The first failure ends the loop through ok.
    for (uint32_t i = 0; ok && i < m; ++i) {
        const VOXJSONObject *element = VOXJSONObject_getChildAt(mappings, i);
        if (element == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "get child");
            ok = false;
        } else if (!KOVA_Transport_CommPortsHelper_parseJsonMappingNode(&list[count], element)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "parse default node");
            ok = false;
        } else {
            ++count;
        }
    }
    // Success and failure both pass here, so the tree is released exactly once, after the last
    // read of its nodes.
    VOXJSONObject_delete(root);
    if (!ok) {
        // Drops a partly filled list as a whole; when nothing was allocated the pointer is null,
        // which free accepts.
        std::free(list);
        return DDS_BOOLEAN_FALSE;
    }
    *list_out = list;
    *count_out = count;
    return DDS_BOOLEAN_TRUE;
}

// The address parameter is unnamed and never written, so callers get no network address from this
// function or from its WAN and V6 counterparts.
KOVA_Transport_Plugin *KOVA_Transport_UDPv4_create_from_properties_with_prefix(KOVA_Transport_Address_t *,
                                                                               const DDS_PropertyQosPolicy *properties,
                                                                               const char *prefix)
{
    return createUdp(UdpKind::V4, properties, prefix);
}

KOVA_Transport_Plugin *KOVA_Transport_UDPv4_WAN_create_from_properties_with_prefix(
        KOVA_Transport_Address_t *, const DDS_PropertyQosPolicy *properties, const char *prefix)
{
    return createUdp(UdpKind::V4Wan, properties, prefix);
}

KOVA_Transport_Plugin *KOVA_Transport_UDPv6_create_from_properties_with_prefix(KOVA_Transport_Address_t *,
                                                                               const DDS_PropertyQosPolicy *properties,
                                                                               const char *prefix)
{
    return createUdp(UdpKind::V6, properties, prefix);
}

// Passes a null prefix on to the setup function; callers that need their own prefix use the longer
// variant.
KOVA_Transport_Plugin *KOVA_Transport_UDPv4_create(KOVA_Transport_Address_t *network_address_out,
                                                   const DDS_PropertyQosPolicy *properties)
{
    return KOVA_Transport_UDPv4_create_from_properties_with_prefix(network_address_out, properties, nullptr);
}

KOVA_Transport_Plugin *KOVA_Transport_UDPv4_WAN_create(KOVA_Transport_Address_t *network_address_out,
                                                       const DDS_PropertyQosPolicy *properties)
{
    return KOVA_Transport_UDPv4_WAN_create_from_properties_with_prefix(network_address_out, properties, nullptr);
}

KOVA_Transport_Plugin *KOVA_Transport_UDPv6_create(KOVA_Transport_Address_t *network_address_out,
                                                   const DDS_PropertyQosPolicy *properties)
{
    return KOVA_Transport_UDPv6_create_from_properties_with_prefix(network_address_out, properties, nullptr);
}

// Follows the same sequence as the UDP path, but also hands the minimum product version to the
// setup function.
KOVA_Transport_Plugin *KOVA_Transport_Shmem_create(KOVA_Transport_Address_t *, const DDS_PropertyQosPolicy *properties,
                                                   const DDS_ProductVersion_t *minimum_version)
{
    KOVA_Transport_Shmem_Property_t record = KOVA_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
    KOVA_Transport_PropertyAllocationInfo owned;
    std::memset(&owned, 0, sizeof(owned));
    if (KOVA_Transport_setupShmemProperty(&record, &owned, properties, nullptr, nullptr, minimum_version) < 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "Shared Memory Transport: Properties not properly set");
        KOVA_Transport_cleanupShmemProperty(&record, &owned);
        return nullptr;
    }
    DAVEShmemTransportSettings settings;
    // Clears the settings first, so any field not assigned below reaches the engine as zero.
    std::memset(&settings, 0, sizeof(settings));
    settings.enabled = 1;
    settings.messageSizeMax = record.parent.message_size_max;
    settings.receivedMessageCountMax = record.received_message_count_max;
    settings.receiveBufferSize = record.receive_buffer_size;
    KOVA_Transport_Plugin *plugin = vox::dave::newShmemTransportPlugin(
            settings, record.parent.classid, record.parent.address_bit_count, record.parent.thread_name_prefix);
    KOVA_Transport_cleanupShmemProperty(&record, &owned);
    return plugin;
}

}  // extern "C"
