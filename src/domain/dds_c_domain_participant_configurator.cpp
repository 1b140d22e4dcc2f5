/* The participant's transport configurator component. */
#include "domain/dds_c_domain_participant_configurator_impl.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "dave/transport/dave_netio_configurator.h"
#include "netio/netio_locator.h"
#include "netio/netio_plugin.h"
#include "netio/transport_address.h"
#include "osapi/osapi_library.h"
#include "osapi/osapi_scope.hpp"
#include "domain/dds_c_domain_participant_plugin_support.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_property_validation.h"
#include "zizo/zizo_name_search.h"
#include "zizo/zizo_string.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr const char *kCompatibleLocatorKey = "dds.transport.use_510_compatible_locator_kinds";
constexpr const char *kLoadPluginsKey = "dds.transport.load_plugins";
constexpr const char *kReceivePollProperty = "dds.transport.receive_poll_time_usec";
// Length of the slot arrays for custom and discovery plug-ins. Name lists are cut to this size
// before their index is used as a slot number.
constexpr std::size_t kPluginMax = DDS_DOMAINPARTICIPANT_CONFIGURATOR_PLUGIN_MAX;

// Declared here because finalize, which comes earlier than the definition, has to call it.
void cleanupDiscoveryPlugins(DDS_DomainParticipantConfigurator *self);

/* The names of a comma-separated plug-in list, empty ones left out. */
std::vector<std::string> splitNames(const char *value)
{
    // The value must not be null. Blanks are kept: "a,,b" gives a and b, but "a, b" gives a second
    // name that starts with a blank, and the property keys built from that name carry the blank as
    // well.
    std::vector<std::string> names;
    std::string current;
    for (const char *c = value;; ++c) {
        // The terminator takes the same branch as a comma, so the last name is pushed before the
        // loop ends.
        if (*c == ',' || *c == '\0') {
            if (!current.empty()) {
                names.push_back(current);
            }
            current.clear();
            if (*c == '\0') {
                break;
            }
        } else {
            current += *c;
        }
    }
    return names;
}

/* The component of a participant: the one in its record. */
DDS_DomainParticipantConfigurator *componentOf(DDS_DomainParticipant *participant)
{
    return participant != nullptr ? DDS_DomainParticipant_get_configuratorI(participant) : nullptr;
}

/* One builtin kind: its record, the class ids a caller's record may carry, its name in messages. */
struct Kind {
    // Points into the component itself, so a copy through it reads or writes the live record.
    // Kinds with a single class id repeat it in both accepted entries, which lets checkRecord test
    // two entries without a special case.
    void *record;
    std::size_t size;
    DDS_Long accepted[2];
    const char *name;
};

// Maps one kind bit to its record. A mask with several bits set matches no case and gives false,
// as does an unknown bit; out is then left untouched.
bool kindOf(DDS_DomainParticipantConfigurator *self, DDS_TransportBuiltinKindMask kind, Kind *out)
{
    switch (kind) {
    case DDS_TRANSPORTBUILTIN_UDPv4:
        *out = {&self->udpv4_property, sizeof(self->udpv4_property),
                {KOVA_TRANSPORT_CLASSID_UDPv4, KOVA_TRANSPORT_CLASSID_UDPv4}, "udpv4"};
        return true;
    case DDS_TRANSPORTBUILTIN_SHMEM:
        *out = {&self->shmem_property, sizeof(self->shmem_property),
                {KOVA_TRANSPORT_CLASSID_SHMEM, KOVA_TRANSPORT_CLASSID_SHMEM_510}, "shmem"};
        return true;
    case DDS_TRANSPORTBUILTIN_INTRA:
        *out = {&self->intra_property, sizeof(self->intra_property),
                {KOVA_TRANSPORT_CLASSID_INTRA, KOVA_TRANSPORT_CLASSID_INTRA}, "intra"};
        return true;
    case DDS_TRANSPORTBUILTIN_UDPv6:
        *out = {&self->udpv6_property, sizeof(self->udpv6_property),
                {KOVA_TRANSPORT_CLASSID_UDPv6, KOVA_TRANSPORT_CLASSID_UDPv6_510}, "udpv6"};
        return true;
    case DDS_TRANSPORTBUILTIN_UDPv4_WAN:
        *out = {&self->udpv4_wan_property, sizeof(self->udpv4_wan_property),
                {KOVA_TRANSPORT_CLASSID_UDPv4_WAN, KOVA_TRANSPORT_CLASSID_UDPv4_WAN}, "udpv4_wan"};
        return true;
    default:
        return false;
    }
}

// Shared gate of the property getter and setter. It fills kind on the way, so after DDS_RETCODE_OK
// the caller can copy kind->size bytes at once. The order matters: the class id can be read only
// after the null test, and judged only once the kind is known.
DDS_ReturnCode_t checkRecord(DDS_DomainParticipantConfigurator *self, DDS_TransportBuiltinKindMask builtin_kind,
                             const void *property, const char *nullMessage, Kind *kind)
{
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, nullMessage);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!kindOf(self, builtin_kind, kind)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "builtin_transport_kind_in is invalid");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The caller's record is read through its common leading part, so even a record meant purely
    // as output for the getter must have its class id set beforehand. A record that was not
    // initialized is refused here, before a copy of the wrong size could be made.
    const DDS_Long classId = static_cast<const KOVA_Transport_Property_t *>(property)->classid;
    if (classId != kind->accepted[0] && classId != kind->accepted[1]) {
        DDSLog_exception(kSubmodule, DDS_LOG_TRANSPORT_PROPERTIES_NOT_INITIALIZED_ERROR_s, kind->name);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// Linear search in which the first entry with the name wins. Null means the property is absent, or
// that there is no policy at all, and callers use this to choose their default. The pointer
// belongs to the sequence and must not outlive it.
const char *valueOf(const DDS_PropertyQosPolicy *properties, const char *key)
{
    if (properties == nullptr) {
        return nullptr;
    }
    // The sequence accessors take a non-const sequence; nothing is changed through this pointer.
    auto *seq = const_cast<DDS_PropertySeq *>(&properties->value);
    const DDS_Long length = DDS_PropertySeq_get_length(seq);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
        if (p->name != nullptr && std::strcmp(p->name, key) == 0) {
            // A property that is present without a value gives a non-null result, so callers still
            // see it as given.
            return p->value != nullptr ? p->value : "";
        }
    }
    return nullptr;
}

// Finds the fragment anywhere in the text, not just at its start, so a plug-in name with something
// in front of "dds.transport." is still recognised.
bool containsIgnoringCase(const std::string &text, const char *fragment)
{
    const std::size_t n = std::strlen(fragment);
    // Written as a sum because size() - n would wrap around for a fragment longer than the text;
    // as it stands the loop simply does not run.
    for (std::size_t i = 0; i + n <= text.size(); ++i) {
        if (ZIZOString_inCompare(text.c_str() + i, fragment, n) == 0) {
            return true;
        }
    }
    return false;
}

/* The participant liveliness lease in milliseconds, one day at most. */
long long leaseMilliseconds(const DDS_Duration_t *lease)
{
    constexpr long long kDay = 86400000;
    // A missing, negative or larger lease, which includes an infinite one, counts as one day. The
    // range test also bounds the seconds before they are multiplied.
    if (lease == nullptr || lease->sec < 0 || lease->sec > 86400) {
        return kDay;
    }
    // For 100 s and 500000000 ns this gives 100000 + 500 = 100500. The final cap matters for
    // exactly 86400 s plus a fraction, which passes the test above yet exceeds a day.
    const long long ms = static_cast<long long>(lease->sec) * 1000 + lease->nanosec / 1000000;
    return ms > kDay ? kDay : ms;
}

// Turns the property's interface list into the comma-separated text the engine settings hold, so
// eth0 and eth1 become "eth0,eth1". A null list or a length of zero leaves an empty text.
void joinInterfaces(char *out, std::size_t size, char **list, DDS_Long length)
{
    std::string joined;
    for (DDS_Long i = 0; list != nullptr && i < length; ++i) {
        if (!joined.empty()) {
            joined += ',';
        }
        joined += list[i];
    }
    // The names are passed as data and not as the format, so a percent sign in one of them has no
    // effect. The result is cut to the size of the array and terminated.
    std::snprintf(out, size, "%s", joined.c_str());
}

}  // namespace

// Copies the fields that plain UDP and WAN have in common and marks the transport enabled. It does
// not touch receiveBufferSize or clear the structure first: callers start from zeroed settings and
// add the buffer size themselves. Both pointers must be non-null.
void DDS_DomainParticipantConfigurator_udp_settings_from_property(DAVEUdpTransportSettings *settings,
                                                                  const KOVA_Transport_UDP_Property_t *property)
{
    DAVEUdpTransportSettings &out = *settings;
    const KOVA_Transport_UDP_Property_t &p = *property;
    out.enabled = 1;
    out.messageSizeMax = p.parent.message_size_max;
    out.sendSocketBufferSize = p.send_socket_buffer_size;
    out.receiveSocketBufferSize = p.recv_socket_buffer_size;
    out.multicastEnabled = p.multicast_enabled;
    out.multicastTtl = p.multicast_ttl;
    out.multicastLoopbackDisabled = p.multicast_loopback_disabled;
    out.transportPriorityMask = p.transport_priority_mask;
    out.transportPriorityMappingLow = p.transport_priority_mapping_low;
    out.transportPriorityMappingHigh = p.transport_priority_mapping_high;
    joinInterfaces(out.allowInterfaces, sizeof(out.allowInterfaces), p.parent.allow_interfaces_list,
                   p.parent.allow_interfaces_list_length);
}

// Builds the WAN settings on top of the common UDP ones. On false the structure may be partly
// filled, so the caller has to drop it; setup_builtin_transports does so by failing as a whole.
DDS_Boolean DDS_DomainParticipantConfigurator_wan_settings_from_property(DAVEUdpWanTransportSettings *settings,
                                                                         const KOVA_Transport_UDP_Property_t *property)
{
    if (settings == nullptr || property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, settings == nullptr ? "settings" : "property");
        return DDS_BOOLEAN_FALSE;
    }
    DAVEUdpWanTransportSettings &out = *settings;
    const KOVA_Transport_UDP_Property_t &p = *property;
    // mappingCount has to start at zero because the loop below uses it as the write index, and a
    // missing public address has to read as 0.
    std::memset(&out, 0, sizeof(out));
    DDS_DomainParticipantConfigurator_udp_settings_from_property(&out.udp, &p);
    // Overrides what the common copy just took from the property, so it must stay after that call.
    // WAN settings come out without multicast whatever the property says.
    out.udp.multicastEnabled = 0;
    if (p.public_address != nullptr && p.public_address[0] != '\0') {
        vox::netio::Address address{};
        bool v6 = false;
        // The address must parse, be IPv4 and differ from 0.0.0.0. Zero is refused because
        // publicAddress uses 0 for no address given, and the two could not be told apart later.
        if (!vox::netio::parseAddress(p.public_address, &address, &v6) || v6 ||
            vox::netio::ipv4OfAddress(address) == 0) {
            DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_ss, "public_address", p.public_address);
            return DDS_BOOLEAN_FALSE;
        }
        out.publicAddress = vox::netio::ipv4OfAddress(address);
    }
    // One more than the array holds is allowed, since the first mapping goes to defaultMapping.
    // This bound is what keeps the write to mappings below inside the array.
    if (p.comm_ports_list_count > DAVE_TRANSPORT_WAN_MAPPING_MAX + 1) {
        DDSLog_exception(kSubmodule, VOX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss, "comm_ports", "at most 65 mappings");
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; p.comm_ports_list != nullptr && i < p.comm_ports_list_count; ++i) {
        const KOVA_Transport_UDP_WAN_CommPortsMappingInfo &m = p.comm_ports_list[i];
        const DAVEUdpWanPortMapping mapping{m.rtps, m.host, m.public_port};
        // With three entries, the first becomes the default mapping, the other two land in
        // mappings[0] and mappings[1], and mappingCount ends at 2.
        if (i == 0) {
            out.hasDefaultMapping = 1;
            out.defaultMapping = mapping;
        } else {
            out.mappings[out.mappingCount++] = mapping;
        }
    }
    out.portOffset = p.port_offset;
    out.bindingPingPeriodMs = p.binding_ping_period;
    out.bindingMappingExpirationMs = p.binding_ping_mapping_expiration;
    const DDS_UnsignedLong *prefix = p.parent.participant_guid_prefix;
    // Folds the three prefix words, 12 bytes, into the 8 bytes of wanId: the first two are
    // combined with exclusive or and the third is kept whole. Participants that differ in the
    // third word alone therefore still get different ids.
    const uint32_t words[2] = {prefix[0] ^ prefix[1], prefix[2]};
    for (int w = 0; w < 2; ++w) {
        for (int b = 0; b < 4; ++b) {
            // Writes the most significant byte first, independent of the host's byte order:
            // 0x01020304 is stored as 01 02 03 04. The index w * 4 + b runs from 0 to 7.
            out.wanId[w * 4 + b] = static_cast<uint8_t>(words[w] >> (24 - 8 * b));
        }
    }
    return DDS_BOOLEAN_TRUE;
}

namespace {

// Leaves receiveBufferSize to the caller, which takes it from the receiver pool straight
// afterwards.
void toEngine(DAVEUdpTransportSettings &out, const KOVA_Transport_UDP_Property_t &p)
{
    DDS_DomainParticipantConfigurator_udp_settings_from_property(&out, &p);
}

/* The receiver pool's size of a UDP receive buffer (0: automatic, the transport's largest
 * message); never less than that message, which the transports' set-up checks. */
int32_t receiveBufferSize(const DDS_DomainParticipantConfigurator *self)
{
    return self->receiver_pool_buffer_size != DDS_LENGTH_AUTO ? self->receiver_pool_buffer_size : 0;
}

/* The transport's properties without the prefix, with the thread name prefix and the validation
 * action added: the list its set-up reads. */
DDS_ReturnCode_t collect(const DDS_PropertyQosPolicy *properties, const char *prefix, const char *threadPrefix,
                         DDS_Long action, DDS_PropertyQosPolicy *out)
{
    // The caller initializes out beforehand and finalizes it in every case, including after an
    // error, because entries may already have been added by then.
    DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
            const_cast<DDS_PropertyQosPolicy *>(properties), &out->value, prefix, DDS_BOOLEAN_TRUE);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_ss, prefix, " properties from transport properties plugin");
        return rc;
    }
    if (DDS_PropertySeq_get_length(&out->value) <= 1) {
        return DDS_RETCODE_OK;  // nothing but the "prefix" entry: the record stays as it is
    }
    // Added after the length test on purpose. If it came earlier, the list would look non-empty
    // for a transport without properties, and callers use the length to decide whether there is
    // anything to parse.
    rc = DDS_PropertyQosPolicyHelper_add_property(out, "thread_name_prefix", threadPrefix, DDS_BOOLEAN_FALSE);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "thread_name_prefix property");
        return rc;
    }
    if (!DDS_PropertyQosPolicy_add_property_validation_action(out, action)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ADD_FAILURE_s, "property_validation_action property");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Copies the immutable parts of the QoS and gives each builtin transport its default record. No
// transport is set up here; that waits for enable, so the application can change the records in
// between with set_builtin_transport_property.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_initialize(DDS_DomainParticipantConfigurator *self,
                                                              DDS_DomainParticipant *participant,
                                                              const DDS_DomainParticipantQos *qos, ZIZOWorker *worker)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Everything starts at zero so that finalize can undo a failure below: empty slots are skipped
    // there and state reads as not enabled. A component already in use has to be finalized before
    // it comes here again.
    std::memset(self, 0, sizeof(*self));
    self->builtin_mask = qos->transport_builtin.mask;
    self->receiver_pool_buffer_size = qos->receiver_pool.buffer_size;
    self->remote_participant_incremental_count = qos->resource_limits.remote_participant_allocation.incremental_count;
    self->wire_protocol = qos->wire_protocol;
    // Created here and kept until finalize, across any number of enable and disable calls.
    self->netio_configurator = VOXNetioConfigurator_new();
    if (self->netio_configurator == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "pluggable transports configurator");
        DDS_DomainParticipantConfigurator_finalize(self, worker);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Whole-record copies of the library defaults, class id included. They stay in force for a
    // transport that gets neither a record from the application nor properties in the QoS.
    self->intra_property = KOVA_TRANSPORT_INTRA_PROPERTY_DEFAULT;
    self->shmem_property = KOVA_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
    self->udpv4_property = KOVA_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
    self->udpv4_wan_property = KOVA_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT;
    self->udpv6_property = KOVA_TRANSPORT_UDPV6_PROPERTY_DEFAULT;
    self->participant = participant;
    return DDS_RETCODE_OK;
}

// Tears down in dependency order and accepts a null component. It also serves as the error path of
// initialize, so it copes with a component that has no configurator yet.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_finalize(DDS_DomainParticipantConfigurator *self, ZIZOWorker *worker)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    cleanupDiscoveryPlugins(self);
    // Must run before the configurator is deleted, because custom plug-ins are uninstalled through
    // it. The null plug-in stands for all of them.
    DDS_DomainParticipantConfigurator_cleanup_custom_transports(self, nullptr, worker);
    DDS_DomainParticipantConfigurator_cleanup_builtin_transports(self, worker);
    if (self->netio_configurator != nullptr) {
        VOXNetioConfigurator_delete(self->netio_configurator, worker);
    }
    // Leaves null pointers and state 0 behind, so the fields hold no pointer to anything just
    // deleted.
    std::memset(self, 0, sizeof(*self));
    return DDS_RETCODE_OK;
}

// Writes back only the parts of the QoS this component keeps and leaves the rest of qos as it was.
// The wire protocol is stored as well but is not returned here.
void DDS_DomainParticipantConfigurator_get_qos(const DDS_DomainParticipantConfigurator *self,
                                               DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        return;
    }
    qos->transport_builtin.mask = self->builtin_mask;
    qos->receiver_pool.buffer_size = self->receiver_pool_buffer_size;
    DDS_DomainParticipantConfigurator_get_qos_policy_resource_limits(self, &qos->resource_limits);
}

void DDS_DomainParticipantConfigurator_get_qos_policy_resource_limits(
        const DDS_DomainParticipantConfigurator *self, DDS_DomainParticipantResourceLimitsQosPolicy *resource_limits)
{
    if (self != nullptr && resource_limits != nullptr) {
        resource_limits->remote_participant_allocation.incremental_count = self->remote_participant_incremental_count;
    }
}

// Accepts or refuses a new QoS without storing anything, as all three settings are fixed from
// initialize on. It stops at the first difference, so one call logs one policy at most.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_set_qos(DDS_DomainParticipantConfigurator *self,
                                                           const DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_Long current = self->remote_participant_incremental_count;
    const DDS_Long next = qos->resource_limits.remote_participant_allocation.incremental_count;
    // All negative counts are treated as the same setting: going from -1 to -2 passes, from -1 to
    // 4 or from 4 to 8 does not. An accepted negative value is not stored, so get_qos keeps
    // returning the first one.
    if ((current < 0) != (next < 0) || (current >= 0 && current != next)) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, "remote_participant_allocation.incremental_count");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (qos->transport_builtin.mask != self->builtin_mask) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, "transport_builtin");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (qos->receiver_pool.buffer_size != self->receiver_pool_buffer_size) {
        DDSLog_exception(kSubmodule, DDS_LOG_IMMUTABLE_POLICY_s, "receiver pool buffer size");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    return DDS_RETCODE_OK;
}

// The caller's record must already carry a class id of the requested kind and be as large as that
// kind's structure, since the copy takes its size from the kind and not from the caller.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_get_builtin_transport_property(
        DDS_DomainParticipantConfigurator *self, DDS_TransportBuiltinKindMask builtin_kind, void *property)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Kind kind{};
    const DDS_ReturnCode_t rc =
            checkRecord(self, builtin_kind, property, "builtin_transport_property_inout must be non-NULL", &kind);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // A flat copy: pointers inside the record, such as the interface list, still refer to the
    // component's data and must not be freed by the caller. The class id is overwritten too, so
    // the caller can get back the 5.1.0 variant.
    std::memcpy(property, kind.record, kind.size);
    return DDS_RETCODE_OK;
}

// Replaces the whole record of one kind, not single fields, so callers normally read it with the
// getter, change it and write it back.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_set_builtin_transport_property(
        DDS_DomainParticipantConfigurator *self, DDS_TransportBuiltinKindMask builtin_kind, const void *property)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // enable has already turned the records into engine settings, so a change now would have no
    // effect. After disable the state is 0 again and the call is accepted.
    if (self->state == 1) {
        DDSLog_exception(kSubmodule, DDS_LOG_DEBUG_s, "ERROR: builtin transports already registered");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Kind kind{};
    const DDS_ReturnCode_t rc =
            checkRecord(self, builtin_kind, property, "builtin_transport_property_in must be non-NULL", &kind);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // A flat copy as in the getter: the component now holds the caller's pointers, and what they
    // refer to has to stay alive for as long as the record uses it.
    std::memcpy(kind.record, property, kind.size);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_transport_property(DDS_DomainParticipant *self,
                                                                      DDS_TransportBuiltinKindMask builtin_kind,
                                                                      void *property)
{
    // A null participant and a participant without a configurator end in the same error. The
    // property itself is not tested here; checkRecord does that.
    DDS_DomainParticipantConfigurator *component = self != nullptr ? componentOf(self) : nullptr;
    if (component == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipantConfigurator_get_builtin_transport_property(component, builtin_kind, property);
}

DDS_ReturnCode_t DDS_DomainParticipant_set_builtin_transport_property(DDS_DomainParticipant *self,
                                                                      DDS_TransportBuiltinKindMask builtin_kind,
                                                                      const void *property)
{
    DDS_DomainParticipantConfigurator *component = self != nullptr ? componentOf(self) : nullptr;
    if (component == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Tested before the component's own checks, so a null property is reported as a bad parameter
    // even when the transports are already registered and the state would be refused.
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "builtin_transport_property_in must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipantConfigurator_set_builtin_transport_property(component, builtin_kind, property);
}

// Catches misspelt variants of the compatibility key. It only logs, has no result and does not
// stop the set-up, which then runs as though the odd property were absent.
void DDS_DomainParticipantConfigurator_validate_compatible_locator_property(const DDS_PropertyQosPolicy *properties)
{
    if (properties == nullptr) {
        return;
    }
    const char *valid[] = {kCompatibleLocatorKey, ""};
    auto *seq = const_cast<DDS_PropertySeq *>(&properties->value);
    const DDS_Long length = DDS_PropertySeq_get_length(seq);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
        // Looks only at names holding both fragments. "dds.transport.use_510_locators" would be
        // checked and reported, while other transport properties pass without a word.
        if (p->name == nullptr || std::strstr(p->name, "_510_") == nullptr ||
            std::strstr(p->name, "dds.transport") == nullptr) {
            continue;
        }
        int isValid = 0;
        int32_t index = -1;
        int32_t distance = INT32_MAX;
        ZIZOString_validateName(p->name, valid, &isValid, &index, &distance);
        if (!isValid) {
            DDSLog_exception(kSubmodule, VOX_LOG_UNEXPECTED_PROPERTY_ssss, "", p->name, "", kCompatibleLocatorKey);
        }
    }
}

// Turns the mask, the records and the QoS properties into engine_settings; the transports
// themselves are made later from those. Properties win over the record, and the record over the
// library defaults. An early error return leaves partial results behind, which enable removes by
// calling disable.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_builtin_transports(DDS_DomainParticipantConfigurator *self,
                                                                            const DDS_PropertyQosPolicy *properties,
                                                                            const DDS_Duration_t *lease,
                                                                            const char *thread_participant_id,
                                                                            ZIZOWorker *)
{
    // Cleared even when the mask is empty, so nothing enabled by an earlier run survives.
    std::memset(&self->engine_settings, 0, sizeof(self->engine_settings));
    const DDS_TransportBuiltinKindMask mask = self->builtin_mask;
    // Choosing no builtin transport is valid and succeeds. This differs from the check at the end,
    // where transports were asked for and none was set up.
    if (mask == 0) {
        return DDS_RETCODE_OK;
    }
    char threadPrefix[DAVE_TRANSPORT_THREAD_PREFIX_SIZE];
    // At most five characters of the id are used, so "12345678" gives "rTr12345". A text that had
    // to be cut is not an error, as snprintf returns a negative value only when formatting itself
    // fails.
    if (std::snprintf(threadPrefix, sizeof(threadPrefix), "rTr%.05s",
                      thread_participant_id != nullptr ? thread_participant_id : "") < 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "Builtin Transport thread name prefix");
        return DDS_RETCODE_ERROR;
    }
    std::snprintf(self->engine_settings.threadNamePrefix, sizeof(self->engine_settings.threadNamePrefix), "%s",
                  threadPrefix);
    // How long the receive threads poll before they sleep, in microseconds (0 to 1000); when not
    // given, each transport keeps its own default (shared memory polls briefly, UDP does not).
    const DDS_Property_t *pollProperty =
            properties != nullptr ? DDS_PropertyQosPolicyHelper_lookup_property(
                                            const_cast<DDS_PropertyQosPolicy *>(properties), kReceivePollProperty)
                                  : nullptr;
    const char *poll = pollProperty != nullptr ? pollProperty->value : nullptr;
    // A property without a value counts as not given.
    if (poll != nullptr) {
        DDS_Long microseconds = -1;
        // The whole enable fails on a bad value; there is no fallback to the default. The variable
        // starts at -1, outside the accepted range.
        if (!ZIZOString_strToLong(poll, &microseconds) || microseconds < 0 || microseconds > 1000) {
            DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, kReceivePollProperty);
            return DDS_RETCODE_ERROR;
        }
        self->engine_settings.receivePollMicroseconds = microseconds;
        // Needed because a poll time of 0 is a valid choice, and without this flag it would look
        // the same as no property at all.
        self->engine_settings.receivePollGiven = 1;
    }

    /* Locator kinds of 5.1.0: from the minimum compatibility version, overridden by the property. */
    DDS_ProductVersion_t version{};
    DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(
            properties, &version, (mask & DDS_TRANSPORTBUILTIN_SHMEM) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    const DDS_ProductVersion_t v520 = {5, 2, 0, 0};
    // A version of all zeros means none was given. It has to be excluded, or it would compare as
    // lower than 5.2.0 and switch the old locator kinds on.
    const bool versionSet = (version.major | version.minor | version.release | version.revision) != 0;
    bool compatible510 = versionSet && DDS_ProductVersion_compare(&version, &v520) < 0;
    DDS_DomainParticipantConfigurator_validate_compatible_locator_property(properties);
    if (const char *text = valueOf(properties, kCompatibleLocatorKey)) {
        VOXBoolean flag = VOX_FALSE;
        // The property decides in both directions: a true value turns compatibility on without any
        // version, a false one turns it off even for 5.1.0. Text that is not a boolean is logged
        // and counts as off, but does not fail the set-up.
        if (ZIZOString_strToBoolean(text, &flag)) {
            compatible510 = flag != VOX_FALSE;
        } else {
            DDSLog_exception(kSubmodule, DDS_LOG_TRANSPORT_INVALID_PROPERTY_VALUE_s, kCompatibleLocatorKey);
            compatible510 = false;
        }
    }

    // Exceptions are the default; the call below may replace it from the properties. The result is
    // handed to every transport's list so that all validate in the same way.
    DDS_Long action = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
    DDS_PropertyQosPolicy_parse_property_validation_action(&action, properties);

    // One row for each transport that has its own property prefix. sizeName is the name used when
    // the message size conflicts with the receiver pool; shared memory has none and so skips that
    // check.
    struct Step {
        DDS_TransportBuiltinKindMask bit;
        const char *prefix;
        const char *alias;
        const char *sizeName;
    };
    static const Step kSteps[] = {
            {DDS_TRANSPORTBUILTIN_SHMEM, "dds.transport.shmem.builtin", "builtin.shmem", nullptr},
            {DDS_TRANSPORTBUILTIN_UDPv4, "dds.transport.UDPv4.builtin", "builtin.udpv4",
             "builtin_udpv4_transport_property.parent.message_size_max"},
            {DDS_TRANSPORTBUILTIN_UDPv4_WAN, "dds.transport.UDPv4_WAN.builtin", "builtin.udpv4_wan",
             "builtin_udpv4_transport_property.parent.message_size_max"},
            {DDS_TRANSPORTBUILTIN_UDPv6, "dds.transport.UDPv6.builtin", "builtin.udpv6",
             "builtin_udpv6_transport_property.parent.message_size_max"},
    };
    // Done before the properties are parsed, so the set-up functions already see the final class
    // id. When compatibility is off nothing is reset: a record that the application supplied with
    // a 5.1.0 class id keeps it.
    if (compatible510) {
        self->shmem_property.parent.classid = KOVA_TRANSPORT_CLASSID_SHMEM_510;
        self->udpv6_property.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv6_510;
    }
    std::size_t installed = 0;
    for (const Step &step : kSteps) {
        if ((mask & step.bit) == 0) {
            continue;
        }
        // A fresh list for each transport, finalized at a single place below. Until then errors
        // are carried in rc and not returned directly, so that no path leaves the loop without
        // releasing the list.
        DDS_PropertyQosPolicy list;
        DDS_PropertyQosPolicy_initialize(&list);
        DDS_ReturnCode_t rc = collect(properties, step.prefix, threadPrefix, action, &list);
        // More than one entry means collect found real properties for the transport; with the
        // "prefix" entry alone there is nothing to parse and nothing to add.
        if (rc == DDS_RETCODE_OK && step.bit == DDS_TRANSPORTBUILTIN_UDPv4_WAN &&
            DDS_PropertySeq_get_length(&list.value) > 1) {
            // Receives the looked-up number but is not used; only whether the lookup succeeded
            // matters. A value given by the user stays in the list as it is.
            DDS_Long expiration = 0;
            if (!DDS_PropertyQosPolicyHelper_lookup_integer_property(&list, &expiration,
                                                                     "binding_ping_mapping_expiration")) {
                char text[32];
                // The participant's lease becomes the default lifetime of a binding mapping: a
                // lease of 100 s is entered as "100000". It is added to the list as text, so it
                // passes through the same parser as a value given by the user.
                std::snprintf(text, sizeof(text), "%lld", leaseMilliseconds(lease));
                if (DDS_PropertyQosPolicyHelper_assert_property(&list, "binding_ping_mapping_expiration", text,
                                                                DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
                    DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "'%s' property",
                                             "binding_ping_mapping_expiration");
                    rc = DDS_RETCODE_ERROR;
                }
            }
        }
        // Without properties the record is left alone, be it the default or one set by the
        // application.
        if (rc == DDS_RETCODE_OK && DDS_PropertySeq_get_length(&list.value) > 1) {
            DDS_Long parsed = 0;
            const char *text = "";
            switch (step.bit) {
            case DDS_TRANSPORTBUILTIN_SHMEM:
                // Shared memory takes more input than the UDP kinds: the wire protocol, the global
                // application id generator and the compatibility version. The ownership structure
                // passed to each set-up function goes to the matching cleanup function later.
                parsed = KOVA_Transport_setupShmemProperty(
                        &self->shmem_property, &self->shmem_ownership, &list, &self->wire_protocol,
                        DDS_DomainParticipantGlobals_get_rtps_app_id_generatorI(
                                DDS_DomainParticipantGlobals_get_instanceI()),
                        &version);
                text = "shared memory transport properties.";
                break;
            case DDS_TRANSPORTBUILTIN_UDPv4:
                parsed = KOVA_Transport_setupUDPv4Property(&self->udpv4_property, &self->udpv4_ownership, &list,
                                                           nullptr);
                text = "udpv4 transport properties.";
                break;
            case DDS_TRANSPORTBUILTIN_UDPv4_WAN:
                parsed = KOVA_Transport_setupUDPv4WanProperty(&self->udpv4_wan_property, &self->udpv4_wan_ownership,
                                                              &list, nullptr);
                text = "udpv4 WAN transport properties.";
                break;
            default:
                parsed = KOVA_Transport_setupUDPv6Property(&self->udpv6_property, &self->udpv6_ownership, &list,
                                                           nullptr);
                text = "udpv6 transport properties.";
                break;
            }
            if (parsed < 0) {
                DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_s, text);
                rc = DDS_RETCODE_ERROR;
            }
        }
        DDS_PropertyQosPolicy_finalize(&list);
        // Transports handled in earlier rounds stay in engine_settings on this return. The caller
        // treats the error as final for the whole set-up and cleans all of them up.
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        // Checked after parsing, because the properties may have changed message_size_max. An
        // automatic pool size follows the largest message, so it cannot conflict.
        if (step.sizeName != nullptr && self->receiver_pool_buffer_size != DDS_LENGTH_AUTO) {
            const KOVA_Transport_UDP_Property_t &udp = step.bit == DDS_TRANSPORTBUILTIN_UDPv4 ? self->udpv4_property
                                                       : step.bit == DDS_TRANSPORTBUILTIN_UDPv6
                                                               ? self->udpv6_property
                                                               : self->udpv4_wan_property;
            // With a pool buffer of 9216 and a message size of 65507 the set-up fails, because a
            // received message would not fit into the buffer. Equal sizes are accepted.
            if (udp.parent.message_size_max > self->receiver_pool_buffer_size) {
                DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_POLICIES_ss, step.sizeName,
                                 "participant_qos.receiver_pool.buffer_size");
                return DDS_RETCODE_INCONSISTENT_POLICY;
            }
        }
        /* The engine makes the transports; a kind it has no transport for is skipped. */
        switch (step.bit) {
        case DDS_TRANSPORTBUILTIN_SHMEM:
            self->engine_settings.shmem.enabled = 1;
            self->engine_settings.shmem.messageSizeMax = self->shmem_property.parent.message_size_max;
            self->engine_settings.shmem.receivedMessageCountMax = self->shmem_property.received_message_count_max;
            self->engine_settings.shmem.receiveBufferSize = self->shmem_property.receive_buffer_size;
            break;
        case DDS_TRANSPORTBUILTIN_UDPv4:
            toEngine(self->engine_settings.udpv4, self->udpv4_property);
            // Has to follow toEngine, which leaves this field alone. The size was compared with
            // the largest message just above.
            self->engine_settings.udpv4.receiveBufferSize = receiveBufferSize(self);
            break;
        case DDS_TRANSPORTBUILTIN_UDPv6:
            toEngine(self->engine_settings.udpv6, self->udpv6_property);
            self->engine_settings.udpv6.receiveBufferSize = receiveBufferSize(self);
            break;
        case DDS_TRANSPORTBUILTIN_UDPv4_WAN:
            // The WAN conversion can fail on the public address or the port mappings, unlike the
            // plain UDP copies. The detail is logged there; this message adds which transport it
            // was.
            if (!DDS_DomainParticipantConfigurator_wan_settings_from_property(&self->engine_settings.udpv4Wan,
                                                                             &self->udpv4_wan_property)) {
                DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_s, "udpv4 WAN transport properties.");
                return DDS_RETCODE_ERROR;
            }
            self->engine_settings.udpv4Wan.udp.receiveBufferSize = receiveBufferSize(self);
            break;
        default:
            DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_TRANSPORT_PLUGINS_s, step.alias);
            continue;
        }
        // Lists the kinds in the order of kSteps without gaps: a mask of shared memory and UDPv6
        // puts them in entries 0 and 1.
        self->builtin_plugins[installed++] = step.bit;
    }
    // Intra has no row in kSteps, so no properties are read for it and it does not count in
    // installed.
    if ((mask & DDS_TRANSPORTBUILTIN_INTRA) != 0) {
        self->engine_settings.intraEnabled = 1;
    }
    if (installed == 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_TRANSPORT_PLUGINS_s, "*. Failed to create builtin transports.");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Releases what the set-up functions attached to the records, then clears the results of the
// set-up. It is reached from disable and from finalize, so it can run twice in a row or without
// any set-up before it.
void DDS_DomainParticipantConfigurator_cleanup_builtin_transports(DDS_DomainParticipantConfigurator *self, ZIZOWorker *)
{
    if (self == nullptr) {
        return;
    }
    KOVA_Transport_cleanupShmemProperty(&self->shmem_property, &self->shmem_ownership);
    KOVA_Transport_cleanupUDPv4Property(&self->udpv4_property, &self->udpv4_ownership);
    KOVA_Transport_cleanupUDPv4WanProperty(&self->udpv4_wan_property, &self->udpv4_wan_ownership);
    KOVA_Transport_cleanupUDPv6Property(&self->udpv6_property, &self->udpv6_ownership);
    // Cleared only after the cleanup calls above have used them. A second run then starts from
    // structures that no longer claim anything from the first.
    std::memset(&self->shmem_ownership, 0, sizeof(self->shmem_ownership));
    std::memset(&self->udpv4_ownership, 0, sizeof(self->udpv4_ownership));
    std::memset(&self->udpv4_wan_ownership, 0, sizeof(self->udpv4_wan_ownership));
    std::memset(&self->udpv6_ownership, 0, sizeof(self->udpv6_ownership));
    std::memset(self->builtin_plugins, 0, sizeof(self->builtin_plugins));
    std::memset(&self->engine_settings, 0, sizeof(self->engine_settings));
}

// Loads the plug-ins named in the load_plugins property and registers them with the participant.
// Each name is also the prefix of that plug-in's own properties. On an error the plug-ins loaded
// so far stay in their slots, and enable removes them through disable. Without the property there
// is nothing to do.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_custom_transports(DDS_DomainParticipantConfigurator *self,
                                                                           DDS_DomainParticipant *participant,
                                                                           const DDS_PropertyQosPolicy *properties,
                                                                           const char *thread_participant_id,
                                                                           ZIZOWorker *worker)
{
    const char *value = valueOf(properties, kLoadPluginsKey);
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    std::vector<std::string> names = splitNames(value);
    // The index in names is also the slot in custom_plugins and custom_libraries, so the list must
    // not be longer than those arrays. Names past the limit are dropped from the end.
    if (names.size() > kPluginMax) {
        DDSLog_warn(kSubmodule, VOX_LOG_ANY_s,
                    "More transport plugins specified than allowed. Only allowed number of plugins will be loaded.");
        names.resize(kPluginMax);
    }
    DDS_ProductVersion_t version{};
    DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(properties, &version, DDS_BOOLEAN_TRUE);
    DDS_Long action = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
    DDS_PropertyQosPolicy_parse_property_validation_action(&action, properties);
    char threadPrefix[DAVE_TRANSPORT_THREAD_PREFIX_SIZE];
    if (std::snprintf(threadPrefix, sizeof(threadPrefix), "rTr%.05s",
                      thread_participant_id != nullptr ? thread_participant_id : "") < 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "Transport thread name prefix");
        return DDS_RETCODE_ERROR;
    }
    static const char *const kBuiltinInstances[] = {"dds.transport.UDPv4.builtin", "dds.transport.UDPv4_WAN.builtin",
                                                    "dds.transport.UDPv6.builtin", "dds.transport.shmem.builtin"};
    KOVA_Transport_Address_t address;
    std::memset(&address, 0, sizeof(address));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        // Builtin transports are set up from the mask, so naming an instance of one here is
        // refused. That name is logged and skipped without failing the others; its slot stays
        // empty and later names keep their own index.
        bool builtin = false;
        for (const char *instance : kBuiltinInstances) {
            builtin = builtin || containsIgnoringCase(name, instance);
        }
        if (builtin) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_s,
                             "ERROR: Cannot specify builtin transport instance in dds.transport.load_plugins");
            continue;
        }
        enum { kUdpv4Wan, kUdpv4, kUdpv6, kShmem, kCustom } kind = kCustom;
        const char *kindText = "custom transport plugin";
        // The WAN test has to come before the UDPv4 one, because "dds.transport.UDPv4" is also
        // contained in "dds.transport.UDPv4_WAN" and would claim those names. A name that matches
        // none of the four stays custom.
        if (containsIgnoringCase(name, "dds.transport.UDPv4_WAN")) {
            kind = kUdpv4Wan;
            kindText = "UDPv4_WAN transport plugin";
        } else if (containsIgnoringCase(name, "dds.transport.UDPv4")) {
            kind = kUdpv4;
            kindText = "UDPv4 transport plugin";
        } else if (containsIgnoringCase(name, "dds.transport.UDPv6")) {
            kind = kUdpv6;
            kindText = "UDPv6 transport plugin";
        } else if (containsIgnoringCase(name, "dds.transport.shmem")) {
            kind = kShmem;
            kindText = "shmem transport plugin";
        }
        /* A custom plug-in: its create function, from a pointer or a library. */
        VOXNetioPlugin *(*create)(KOVA_Transport_Address_t *, const DDS_PropertyQosPolicy *) = nullptr;
        if (kind == kCustom) {
            const std::string pointerKey = name + ".create_function_ptr";
            // A function pointer takes precedence: when it is given, the library properties are
            // not read and no library is opened.
            if (const char *pointer = valueOf(properties, pointerKey.c_str())) {
                char *end = nullptr;
                // strtoull sets errno on overflow but does not reset it on success, so an older
                // value would look like a failure.
                errno = 0;
                // Base 0 accepts both hexadecimal text with 0x and plain decimal.
                const unsigned long long value = std::strtoull(pointer, &end, 0);
                void *function = reinterpret_cast<void *>(static_cast<uintptr_t>(value));
                // Refuses a value out of range, text without any digits, trailing characters as in
                // "0x1000z", and a null address. The result is going to be called, so a partly
                // parsed number must not get through.
                if (errno != 0 || end == pointer || *end != '\0' || function == nullptr) {
                    DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s,
                                     "transport plugin create function pointer from property");
                    return DDS_RETCODE_ERROR;
                }
                create = reinterpret_cast<decltype(create)>(function);
            } else {
                const std::string libraryKey = name + ".library";
                const char *library = valueOf(properties, libraryKey.c_str());
                if (library == nullptr) {
                    DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s,
                                     "transport plugin library from property. Check that your transport plugin "
                                     "prefix begins with \"dds.transport.\"");
                    return DDS_RETCODE_ERROR;
                }
                VOXOsapiLibrary *handle = VOXOsapiLibrary_open(library, 2);
                if (handle == nullptr) {
                    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "failed to load library");
                    return DDS_RETCODE_ERROR;
                }
                // Stored at once, before the symbol is looked up, so that the cleanup after any
                // later error finds the library and closes it.
                self->custom_libraries[i] = handle;
                const std::string functionKey = name + ".create_function";
                const char *function = valueOf(properties, functionKey.c_str());
                if (function == nullptr) {
                    DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "transport plugin create function from property");
                    return DDS_RETCODE_ERROR;
                }
                void *symbol = VOXOsapiLibrary_getSymbolAddress(handle, function);
                if (symbol == nullptr) {
                    DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "pointer to transport plugin create function");
                    return DDS_RETCODE_ERROR;
                }
                create = reinterpret_cast<decltype(create)>(symbol);
            }
        }
        /* The plug-in's settings: its properties without the name, and what the participant adds. */
        DDS_PropertyQosPolicy settings;
        DDS_PropertyQosPolicy_initialize(&settings);
        // Runs at the end of each round of the loop and on each return inside it, so the error
        // paths below need no release of their own.
        const vox::osapi::ScopeExit finalizeSettings([&settings] { DDS_PropertyQosPolicy_finalize(&settings); });
        DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
                const_cast<DDS_PropertyQosPolicy *>(properties), &settings.value, name.c_str(), DDS_BOOLEAN_TRUE);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_ss, name.c_str(), " properties from transport properties plugin");
            return rc;
        }
        char pointerText[32];
        // The participant travels as pointer text because properties hold only strings. The
        // plug-in has to turn it back into a pointer within the same process.
        std::snprintf(pointerText, sizeof(pointerText), "%p", static_cast<void *>(participant));
        rc = DDS_PropertyQosPolicyHelper_add_property(&settings, "parent.domain_participant_ptr", pointerText,
                                                      DDS_BOOLEAN_TRUE);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "parent.domain_participant_ptr property");
            return rc;
        }
        rc = DDS_PropertyQosPolicyHelper_add_property(&settings, "thread_name_prefix", threadPrefix, DDS_BOOLEAN_FALSE);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "thread_name_prefix property");
            return rc;
        }
        // Passes the participant's validation mode on, so that the plug-in treats unknown
        // properties as the builtin transports do.
        if (!DDS_PropertyQosPolicy_add_property_validation_action(&settings, action)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ADD_FAILURE_s, "property_validation_action property");
            return DDS_RETCODE_ERROR;
        }
        // The four known kinds are created through this table and fail without it. A custom
        // plug-in is created by its own function, but still needs the table further down to be
        // registered.
        const DDS_DomainParticipantPluginSupport *support = DDS_DomainParticipant_get_plugin_supportI();
        VOXNetioPlugin *plugin = nullptr;
        switch (kind) {
        case kUdpv4:
            plugin = support != nullptr ? support->create_udpv4(&address, &settings) : nullptr;
            break;
        case kUdpv4Wan:
            plugin = support != nullptr ? support->create_udpv4_wan(&address, &settings) : nullptr;
            break;
        case kUdpv6:
            plugin = support != nullptr ? support->create_udpv6(&address, &settings) : nullptr;
            break;
        case kShmem:
            plugin = support != nullptr ? support->create_shmem(&address, &settings, &version) : nullptr;
            break;
        case kCustom:
            // create was set in the custom branch above, where each path that does not return
            // stores a non-null function. The plug-in gets the same address and settings arguments
            // as the known kinds.
            plugin = create(&address, &settings);
            break;
        }
        // From here until the registration succeeds this function owns the plug-in, so each error
        // return below calls delete_plugin first. Its library is still open in the slot at that
        // time, so the code being called is still loaded.
        if (plugin == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, kindText);
            return DDS_RETCODE_ERROR;
        }
        /* Aliases: the name's ".aliases", else the part after its first "dds.transport.". */
        DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
        const vox::osapi::ScopeExit finalizeAliases([&aliases] { DDS_StringSeq_finalize(&aliases); });
        const std::string aliasesKey = name + ".aliases";
        std::string single;
        if (const char *list = valueOf(properties, aliasesKey.c_str())) {
            if (DDS_StringSeq_from_delimited_string(&aliases, list, ',') != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "aliases from property qos");
                plugin->delete_plugin(plugin);
                return DDS_RETCODE_ERROR;
            }
        } else {
            // Starts as the full name and stays so when the marker is not found. For
            // "dds.transport.tcp.tcp1" the alias becomes "tcp.tcp1".
            single = name;
            // 14 is the length of "dds.transport.", used both for the comparison and for skipping
            // past it. The comparison ignores case, and the break keeps the first match if the
            // marker occurs twice.
            for (std::size_t k = 0; k + 14 <= name.size(); ++k) {
                if (ZIZOString_inCompare(name.c_str() + k, "dds.transport.", 14) == 0) {
                    single = name.substr(k + 14);
                    break;
                }
            }
            if (DDS_StringSeq_from_delimited_string(&aliases, single.c_str(), ',') != DDS_RETCODE_OK) {
                DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_SET_TEMPLATE, "%s\n", "Length in alias sequence");
                plugin->delete_plugin(plugin);
                return DDS_RETCODE_ERROR;
            }
        }
        const std::string addressKey = name + ".network_address";
        // Read after creation, so text given here replaces whatever address the create function
        // left in the same variable, and the result is used for the registration.
        if (const char *text = valueOf(properties, addressKey.c_str())) {
            if (!KOVA_Transport_Address_from_string(text, address.network_ordered_value)) {
                DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "network_address from property qos");
                plugin->delete_plugin(plugin);
                return DDS_RETCODE_ERROR;
            }
        }
        // The support table is tested once more because a custom plug-in can get this far without
        // it.
        if (support == nullptr || !support->register_transport(participant, plugin, &aliases, &address)) {
            DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_TRANSPORT_PLUGINS_s, "custom transports");
            plugin->delete_plugin(plugin);
            return DDS_RETCODE_ERROR;
        }
        // Recorded only after registration. From now on cleanup_custom_transports removes the
        // plug-in, and delete_plugin must no longer be called on it directly.
        self->custom_plugins[i] = plugin;
        /* From here on the library closes after the plug-in is deleted. */
        if (self->custom_libraries[i] != nullptr &&
            VOXNetioConfigurator_attachTransportPluginLibrary(
                    self->netio_configurator, plugin, static_cast<VOXOsapiLibrary *>(self->custom_libraries[i]))) {
            // The configurator has taken the library over, so the slot is emptied to keep the
            // cleanup from closing it a second time. If attaching fails the slot keeps the handle,
            // and the cleanup closes it after the plug-in is gone.
            self->custom_libraries[i] = nullptr;
        }
        (void) worker;
    }
    return DDS_RETCODE_OK;
}

// With a null plug-in it empties all slots, otherwise only the slot holding that plug-in. Slots
// are cleared as they are handled, so a repeated call finds nothing left to do for them.
void DDS_DomainParticipantConfigurator_cleanup_custom_transports(DDS_DomainParticipantConfigurator *self,
                                                                 VOXNetioPlugin *plugin, ZIZOWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    // Runs from the last slot to the first, the reverse of loading. The decrement sits in the
    // condition because an unsigned index could not be tested for falling below zero.
    for (std::size_t i = kPluginMax; i-- > 0;) {
        if (self->custom_plugins[i] != nullptr && (plugin == nullptr || plugin == self->custom_plugins[i])) {
            VOXNetioTransportPluginRef ref{nullptr, -1, 0};
            // The plug-in is looked up first because uninstalling works on a reference and not on
            // the plug-in pointer. One the configurator does not know is passed over without a
            // message.
            if (VOXNetioConfigurator_queryTransportPlugin(self->netio_configurator, nullptr, nullptr, &ref,
                                                          self->custom_plugins[i], worker) &&
                !VOXNetioConfigurator_uninstallTransportPlugin(self->netio_configurator, &ref, worker)) {
                DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "uninstall transport plugin");
            }
            // Cleared even if uninstalling failed: the failure is logged, and the plug-in is not
            // tried again by a later call.
            self->custom_plugins[i] = nullptr;
        }
        // Comes after the uninstall, since the plug-in's code lives in the library. When a single
        // plug-in is removed, the second condition keeps the libraries of slots that still hold a
        // plug-in open.
        if (self->custom_libraries[i] != nullptr && (plugin == nullptr || self->custom_plugins[i] == nullptr)) {
            VOXOsapiLibrary_close(static_cast<VOXOsapiLibrary *>(self->custom_libraries[i]));
            self->custom_libraries[i] = nullptr;
        }
    }
}

// Removes one plug-in, whether it was loaded from the properties or installed by the application.
// The null test is essential: passed on to cleanup_custom_transports, a null plug-in would remove
// all of them.
void DDS_DomainParticipantConfigurator_uninstall_transport_plugin(DDS_DomainParticipantConfigurator *self,
                                                                  VOXNetioPlugin *plugin, ZIZOWorker *worker)
{
    if (self == nullptr || plugin == nullptr) {
        return;
    }
    for (VOXNetioPlugin *custom : self->custom_plugins) {
        // Goes through the slot cleanup so that the slot is emptied and its library closed along
        // with it. Uninstalling it directly would leave a stale pointer for disable to find.
        if (custom == plugin) {
            DDS_DomainParticipantConfigurator_cleanup_custom_transports(self, plugin, worker);
            return;
        }
    }
    /* A plug-in installed by the application: the configurator drops it. */
    VOXNetioTransportPluginRef ref{nullptr, -1, 0};
    if (VOXNetioConfigurator_queryTransportPlugin(self->netio_configurator, nullptr, nullptr, &ref, plugin, worker)) {
        (void) VOXNetioConfigurator_uninstallTransportPlugin(self->netio_configurator, &ref, worker);
    }
}

// Hands the listener to the custom plug-ins, last slot first, so it makes sense only once enable
// has filled the slots. It stops at the first refusal; plug-ins that accepted before then keep the
// listener.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_transports_listener(DDS_DomainParticipantConfigurator *self,
                                                                            const VOXNetioPluginListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    for (std::size_t i = kPluginMax; i-- > 0;) {
        VOXNetioPlugin *plugin = self->custom_plugins[i];
        // Registering a listener is optional for a plug-in: one without the function is passed
        // over and does not count as an error.
        if (plugin != nullptr && plugin->register_listener != nullptr && !plugin->register_listener(plugin, listener)) {
            DDSLog_exception(kSubmodule, DDS_LOG_TRANSPORT_REGISTER_LISTENER_FAILURE_s, "custom");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"

/* ---- Discovery plug-ins ------------------------------------------------------------------------- */

namespace {

/* Loads the plug-ins one list names (endpoint or participant kind) and registers them. */
DDS_ReturnCode_t loadDiscoveryPlugins(const char *function, DDS_DomainParticipantConfigurator *self,
                                      const DDS_PropertyQosPolicy *properties, bool endpoint)
{
    // Works like the loading of custom transports, for either of two lists with their own property
    // and slot arrays. Each error is logged under the name given in function, so messages show the
    // public caller. Whatever was loaded before an error stays in its slot for
    // cleanupDiscoveryPlugins.
    const char *value = valueOf(properties, endpoint ? "dds.discovery.endpoint.load_plugins"
                                                     : "dds.discovery.participant.load_plugins");
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    std::vector<std::string> names;
    try {
        names = splitNames(value);
    } catch (const std::bad_alloc &) {
        DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s,
                            endpoint ? "endpoint-discovery plugins to load from property qos"
                                     : "participant-discovery plugins to load from property qos");
        return DDS_RETCODE_ERROR;
    }
    // As with transports, the position in the list is the slot number in both arrays, so it must
    // stay below kPluginMax.
    if (names.size() > kPluginMax) {
        DDSLog_warnFor(function, kSubmodule, VOX_LOG_ANY_s,
                       "More discovery plugins specified than allowed. Only allowed number of plugins will be loaded.");
        names.resize(kPluginMax);
    }
    DDS_Long action = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
    DDS_PropertyQosPolicy_parse_property_validation_action(&action, properties);
    // These choices pick the arrays of one kind, and the rest of the function works on them
    // without caring which. cleanupDiscoveryPlugins makes the same choice, so the two have to stay
    // in step.
    void **plugins = endpoint ? self->endpoint_discovery_plugins : self->participant_discovery_plugins;
    void **libraries = endpoint ? self->endpoint_discovery_libraries : self->participant_discovery_libraries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        void *create = nullptr;
        const std::string pointerKey = name + ".create_function_ptr";
        if (const char *pointer = valueOf(properties, pointerKey.c_str())) {
            char *end = nullptr;
            // Reset for the same reason as for transports: strtoull reports overflow through errno
            // and leaves it alone otherwise.
            errno = 0;
            const unsigned long long address = std::strtoull(pointer, &end, 0);
            void *entry = reinterpret_cast<void *>(static_cast<uintptr_t>(address));
            // The text must be one complete, non-null number, as the resulting address is used as
            // a function.
            if (errno != 0 || end == pointer || *end != '\0' || entry == nullptr) {
                DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s,
                                    "discovery plugin create function pointer from property");
                return DDS_RETCODE_ERROR;
            }
            create = entry;
        } else {
            const std::string libraryKey = name + ".library";
            const char *library = valueOf(properties, libraryKey.c_str());
            if (library == nullptr) {
                DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s, libraryKey.c_str());
                return DDS_RETCODE_ERROR;
            }
            VOXOsapiLibrary *handle = VOXOsapiLibrary_open(library, 2);
            if (handle == nullptr) {
                DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "failed to load library");
                return DDS_RETCODE_ERROR;
            }
            // Kept in its slot from the moment it is open, so a missing or unknown create function
            // still gets the library closed through disable.
            libraries[i] = handle;
            const std::string functionKey = name + ".create_function";
            const char *symbolName = valueOf(properties, functionKey.c_str());
            if (symbolName == nullptr) {
                DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s, functionKey.c_str());
                return DDS_RETCODE_ERROR;
            }
            void *symbol = VOXOsapiLibrary_getSymbolAddress(handle, symbolName);
            if (symbol == nullptr) {
                DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s,
                                    "pointer to discovery plugin create function");
                return DDS_RETCODE_ERROR;
            }
            create = symbol;
        }
        DDS_PropertyQosPolicy settings;
        DDS_PropertyQosPolicy_initialize(&settings);
        // Releases the settings on every way out of this round, including the error returns below.
        // The plug-in is created while they are still alive.
        const vox::osapi::ScopeExit finalizeSettings([&settings] { DDS_PropertyQosPolicy_finalize(&settings); });
        DDS_ReturnCode_t rc = DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
                const_cast<DDS_PropertyQosPolicy *>(properties), &settings.value, name.c_str(), DDS_BOOLEAN_FALSE);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_ss, name.c_str(),
                                " properties from discovery properties plugin");
            return rc;
        }
        if (!DDS_PropertyQosPolicy_add_property_validation_action(&settings, action)) {
            DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_ADD_FAILURE_s, "property_validation_action property");
            return DDS_RETCODE_ERROR;
        }
        // Endpoint plug-ins alone are told which participant they belong to, as pointer text valid
        // within this process. Participant plug-ins get no such property.
        if (endpoint) {
            char pointerText[32];
            std::snprintf(pointerText, sizeof(pointerText), "%p", static_cast<void *>(self->participant));
            if (DDS_PropertyQosPolicyHelper_add_property(&settings, "domain_participant_ptr", pointerText,
                                                         DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
                DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_ADD_FAILURE_s, "domain_participant_ptr");
                return DDS_RETCODE_ERROR;
            }
        }
        const DDS_DomainParticipantPluginSupport *support = DDS_DomainParticipant_get_plugin_supportI();
        // The entry is kept as an untyped pointer up to here because the two kinds are created
        // differently; the flag tells the support table which one it is.
        void *plugin = support != nullptr ? support->create_discovery_plugin(
                                                    create, endpoint ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, &settings)
                                          : nullptr;
        // This also covers a missing support table, so support can be used below without another
        // test.
        if (plugin == nullptr) {
            DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_CREATION_FAILURE_s, "custom discovery plugin");
            return DDS_RETCODE_ERROR;
        }
        // Stored before registration, so that a plug-in whose registration fails is still deleted
        // by the cleanup. The cleanup then also calls unregister for it.
        plugins[i] = plugin;
        rc = support->register_discovery_plugin(self->participant, plugin,
                                                endpoint ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "register custom discovery plugin");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

/* Unregisters and deletes the loaded discovery plug-ins (endpoint ones first, last slot first) and
 * closes their libraries. */
void cleanupDiscoveryPlugins(DDS_DomainParticipantConfigurator *self)
{
    // Used by disable and by finalize. Emptied slots make a second run a no-op.
    const DDS_DomainParticipantPluginSupport *support = DDS_DomainParticipant_get_plugin_supportI();
    for (int kind = 0; kind < 2; ++kind) {
        const bool endpoint = kind == 0;
        void **plugins = endpoint ? self->endpoint_discovery_plugins : self->participant_discovery_plugins;
        void **libraries = endpoint ? self->endpoint_discovery_libraries : self->participant_discovery_libraries;
        for (std::size_t i = kPluginMax; i-- > 0;) {
            /* A plug-in is only ever loaded through the installed plug-in support. */
            if (plugins[i] != nullptr && support != nullptr) {
                (void) support->unregister_discovery_plugin(self->participant, plugins[i]);
                // False is reported as a missing delete function. The slot is emptied all the same
                // and the library is still closed below.
                if (!support->delete_discovery_plugin(plugins[i], endpoint ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)) {
                    DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                     endpoint ? "KOVA_Discovery_EndpointPlugin.delete_plugin function not defined"
                                              : "KOVA_Discovery_ParticipantPlugin.delete_plugin function not defined");
                }
                plugins[i] = nullptr;
            }
            // Outside the plug-in test on purpose: a library whose create function was missing or
            // failed has no plug-in but still has to be closed. It comes after the deletion, which
            // runs code from that library.
            if (libraries[i] != nullptr) {
                VOXOsapiLibrary_close(static_cast<VOXOsapiLibrary *>(libraries[i]));
                libraries[i] = nullptr;
            }
        }
    }
}

}  // namespace

extern "C" {

// Sets up builtin transports, custom transports and the two kinds of discovery plug-in, in that
// order, with each step run only if the ones before it succeeded. The outcome is all or nothing:
// any failure ends in disable, after which enable can be tried again.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_enable(DDS_DomainParticipantConfigurator *self,
                                                          const DDS_PropertyQosPolicy *properties,
                                                          const DDS_Duration_t *lease, const char *thread_participant_id,
                                                          ZIZOWorker *worker)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A second call succeeds without reading its arguments, so changed properties take effect only
    // after a disable.
    if (self->state == 1) {
        return DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t rc =
            DDS_DomainParticipantConfigurator_setup_builtin_transports(self, properties, lease, thread_participant_id,
                                                                       worker);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_TRANSPORT_PLUGINS_s, "builtin transports");
    } else {
        rc = DDS_DomainParticipantConfigurator_setup_custom_transports(self, self->participant, properties,
                                                                      thread_participant_id, worker);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_TRANSPORT_PLUGINS_s, "custom transports");
        }
    }
    // Endpoint-discovery plug-ins first, then participant-discovery ones; either failing is an error.
    for (const bool endpoint : {true, false}) {
        // The test of rc comes first, so after an earlier failure no discovery plug-in is loaded.
        // __func__ makes the messages of the shared loader appear under the name of this function.
        if (rc == DDS_RETCODE_OK && loadDiscoveryPlugins(__func__, self, properties, endpoint) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                             endpoint ? "load endpoint-discovery plugins" : "load participant-discovery plugins");
            // Replaces the loader's own code, so callers see the same general error for whichever
            // discovery step failed.
            rc = DDS_RETCODE_ERROR;
        }
    }
    if (rc != DDS_RETCODE_OK) {
        // Covers a failure at any point, because each part of the cleanup skips what was not set
        // up.
        DDS_DomainParticipantConfigurator_disable(self, worker);
        return rc;
    }
    // Set last, once everything is in place. From here on set_builtin_transport_property refuses
    // changes.
    self->state = 1;
    return DDS_RETCODE_OK;
}

// Undoes enable in the reverse order of its main steps, and also serves as its error path. The
// configurator, the participant pointer and the stored QoS values are kept, which is what
// separates it from finalize and allows another enable.
DDS_ReturnCode_t DDS_DomainParticipantConfigurator_disable(DDS_DomainParticipantConfigurator *self, ZIZOWorker *worker)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    cleanupDiscoveryPlugins(self);
    DDS_DomainParticipantConfigurator_cleanup_custom_transports(self, nullptr, worker);
    DDS_DomainParticipantConfigurator_cleanup_builtin_transports(self, worker);
    // Allows both a new enable and changes to the builtin records again.
    self->state = 0;
    return DDS_RETCODE_OK;
}

namespace {

// Finds the transport a locator string refers to by its alias part. Null stands for a missing
// argument, a string that cannot be split and an alias without a transport alike; the callers
// decide whether that deserves a message.
const VOXNetioTransportDescription *transportOfLocator(VOXNetioConfigurator *configurator, const char *locator,
                                                       ZIZOWorker *worker)
{
    if (configurator == nullptr || locator == nullptr) {
        return nullptr;
    }
    // One extra byte in each buffer leaves room for the terminator. The split fills both, though
    // only the alias is used afterwards.
    char alias[VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX + 1];
    char address[VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX + 1];
    if (!VOXNetioConfigurator_splitLocatorString(locator, alias, address)) {
        return nullptr;
    }
    return VOXNetioConfigurator_getTransportPluginFromAlias(configurator, nullptr, alias, worker);
}

}  // namespace

// The answer depends only on the transport's class and not on the locator's text beyond its alias.
// A locator whose transport is not found gives false without any message, unlike the function
// below.
DDS_Boolean DDS_DomainParticipantConfigurator_isLocatorStringWithPortSuffix(VOXNetioConfigurator *configurator,
                                                                            const char *locator, ZIZOWorker *worker)
{
    const VOXNetioTransportDescription *transport = transportOfLocator(configurator, locator, worker);
    if (transport == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const int32_t id = transport->classId;
    return id == 8 || id == 9 || id == 10 || id == 11 || id == KOVA_TRANSPORT_CLASSID_UDPv4_WAN ? DDS_BOOLEAN_TRUE
                                                                                                : DDS_BOOLEAN_FALSE;
}

// True for the WAN transport alone. The false result is ambiguous: it means either another
// transport or none found, and only the second case is logged.
DDS_Boolean DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(VOXNetioConfigurator *configurator,
                                                                                    const char *locator,
                                                                                    ZIZOWorker *worker)
{
    const VOXNetioTransportDescription *transport = transportOfLocator(configurator, locator, worker);
    if (transport == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "transport plugin for locator: %s\n",
                                 locator != nullptr ? locator : "(null)");
        return DDS_BOOLEAN_FALSE;
    }
    return transport->classId == KOVA_TRANSPORT_CLASSID_UDPv4_WAN ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The configurator still belongs to the component: callers must not delete it, and the pointer is
// valid only until finalize.
VOXNetioConfigurator *DDS_DomainParticipantConfigurator_get_netio_configurator(DDS_DomainParticipantConfigurator *self)
{
    return self != nullptr ? self->netio_configurator : nullptr;
}

}  // extern "C"
