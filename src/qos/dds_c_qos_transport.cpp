/*
 * Implements the C functions behind three QoS policies: wire protocol, transport selection and
 * builtin transports. RTPS ports are derived by the core from a copy made in toCore, and checkPort
 * then tests the 64-bit result. Transport selection holds a string sequence that is turned into
 * one comma-separated alias list and back, while the builtin policy holds a bit mask that a table
 * maps to aliases and XML words. The save functions take an optional base, skip a policy that
 * compares equal to it, and write nothing once the context has failed. A selection policy must be
 * initialized before it is copied or finalized.
 */
#include "redevadi/qos/dds_c_qos_transport.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dave/qos/dave_qos_participant.h"
#include "qos/qos_policy_impl.hpp"
#include "dave/transport/dave_netio_configurator.h"
#include "netio/netio_locator.h"

using namespace redevadi::qos;

extern "C" {
// Filled by position: base 7400, domain gain 250, participant gain 2, then the offsets for builtin
// multicast 0, builtin unicast 10, user multicast 1 and user unicast 11. By the RTPS formula,
// domain 1 and participant 3 give the builtin unicast port 7400 + 250 * 1 + 2 * 3 + 10 = 7666.
const struct DDS_RtpsWellKnownPorts_t DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS = {7400, 250, 2, 0, 10, 1,
                                                                                                 11};
// Here the participant gain of 1000 exceeds the domain gain of 10. The participant limit in
// DDS_WireProtocolQosPolicy_is_consistentI therefore does not apply to this record, as it is
// tested only when the domain gain is the larger one.
const struct DDS_RtpsWellKnownPorts_t DDS_VOX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS = {
        7400, 10, 1000, 2, 0, 1, 3};
// kBuiltinTransports points at these constants, so a changed text alters both the alias lists that
// are built and the aliases that are accepted.
const char *const DDS_TRANSPORTBUILTIN_UDPv4_ALIAS = "builtin.udpv4";
const char *const DDS_TRANSPORTBUILTIN_SHMEM_ALIAS = "builtin.shmem";
const char *const DDS_TRANSPORTBUILTIN_INTRA_ALIAS = "builtin.intra";
const char *const DDS_TRANSPORTBUILTIN_UDPv6_ALIAS = "builtin.udpv6";
const char *const DDS_TRANSPORTBUILTIN_UDPv4_WAN_ALIAS = "builtin.udpv4_wan";
}

namespace {

// The port formula lives in the core's RTPS engine; the policy's record is its public form.
vox::netio::WellKnownPorts toCore(const DDS_RtpsWellKnownPorts_t &ports)
{
    // Filled by position, so the order must follow the declaration of vox::netio::WellKnownPorts.
    // Two swapped offsets would still compile and would give wrong ports without any message.
    return {ports.port_base,
            ports.domain_id_gain,
            ports.participant_id_gain,
            ports.builtin_multicast_port_offset,
            ports.builtin_unicast_port_offset,
            ports.user_multicast_port_offset,
            ports.user_unicast_port_offset};
}

// Logged through a "%s" format by both validity checks, so the text itself is not read as a
// format.
constexpr const char *kPositiveValues =
        "'rtps_well_known_ports' values must be greater than 0 (except offsets, which can also be equal to 0).";

// A port must fit in 31 bits (so a negative one fails); above 16 bits it only warns.
bool checkPort(const char *function, int64_t port, const char *what, const char *overflowFormat,
               const DDS_RtpsWellKnownPorts_t &ports, DDS_Long offset, bool withParticipantGain)
{
    // The unsigned cast folds two tests into one: -1 becomes 18446744073709551615 and fails like a
    // value above 2147483647, while 2147483647 itself still passes.
    if (static_cast<uint64_t>(port) > 2147483647ull) {
        // The arguments must match the %llu conversions in overflowFormat: four for unicast, which
        // includes the participant gain, and three for multicast. A flag that does not fit its
        // format would make the log call read the wrong arguments.
        if (withParticipantGain) {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, overflowFormat, static_cast<unsigned long long>(ports.port_base),
                                        static_cast<unsigned long long>(ports.domain_id_gain),
                                        static_cast<unsigned long long>(ports.participant_id_gain),
                                        static_cast<unsigned long long>(offset));
        } else {
            DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, overflowFormat, static_cast<unsigned long long>(ports.port_base),
                                        static_cast<unsigned long long>(ports.domain_id_gain), static_cast<unsigned long long>(offset));
        }
        return false;
    }
    // 65535 passes without a message and 65536 is the first value to warn. The low 16 bits show
    // what a UDP or TCP transport would be left with, for example 70000 & 0xffff = 4464.
    if (port > 0xffff) {
        DDSLog_warnTemplateFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "The RTPS protocol uses 32-bit port numbers. The TCP/IP protocol uses 16-bit "
                               "instead. Even though the %s port calculation based in your 'rtps_well_known_ports' values is "
                               "correct for RTPS, the resulting port number (%llu) is not valid for the UPD and TCP transports. "
                               "The port will be truncated to 16-bits (%hu) if you use any of these transports.",
                               what, static_cast<unsigned long long>(port), static_cast<unsigned short>(port & 0xffff));
    }
    return true;
}

// Words for the XML form of rtps_auto_id_kind. A kind without an entry makes
// DDS_WireProtocolQosPolicy_save fail, so a new kind needs a line here and a new upper bound in
// the consistency check.
constexpr EnumText kAutoIdKindTexts[] = {
    {DDS_RTPS_AUTO_ID_FROM_IP, "RTPS_AUTO_ID_FROM_IP"},
    {DDS_RTPS_AUTO_ID_FROM_MAC, "RTPS_AUTO_ID_FROM_MAC"},
    {DDS_RTPS_AUTO_ID_FROM_UUID, "RTPS_AUTO_ID_FROM_UUID"},
};

// Pairs an XML element name with each port member so that saveMembers can handle them as a table.
// A new port member needs an entry here as well as a place in toCore.
const Member kPortMembers[] = {
    longMember("port_base", &DDS_RtpsWellKnownPorts_t::port_base),
    longMember("domain_id_gain", &DDS_RtpsWellKnownPorts_t::domain_id_gain),
    longMember("participant_id_gain", &DDS_RtpsWellKnownPorts_t::participant_id_gain),
    longMember("builtin_multicast_port_offset", &DDS_RtpsWellKnownPorts_t::builtin_multicast_port_offset),
    longMember("builtin_unicast_port_offset", &DDS_RtpsWellKnownPorts_t::builtin_unicast_port_offset),
    longMember("user_multicast_port_offset", &DDS_RtpsWellKnownPorts_t::user_multicast_port_offset),
    longMember("user_unicast_port_offset", &DDS_RtpsWellKnownPorts_t::user_unicast_port_offset),
};

// The member as the 32-bit word it is: a record filled by an application may hold any value,
// which the C++ enumeration type cannot represent.
DDS_Long autoIdKindOf(const DDS_WireProtocolQosPolicy &policy)
{
    DDS_Long kind;
    // Copies sizeof(DDS_Long) bytes, so the enumeration must be stored in a word of that size. The
    // result can be negative or unknown; callers compare it, look it up or pass it on as a number.
    std::memcpy(&kind, &policy.rtps_auto_id_kind, sizeof(kind));
    return kind;
}

bool portsEqual(const DDS_RtpsWellKnownPorts_t &a, const DDS_RtpsWellKnownPorts_t &b)
{
    // Comparing bytes works while the record is made of integers with no padding between them. A
    // member that brought padding in could make equal records look different.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Writes one id unless it matches the base or the save has already failed. A null base means there
// is nothing to compare with, so the id is written.
void saveRtpsId(const char *name, DDS_UnsignedLong value, const DDS_UnsignedLong *base, VOXXMLSaveContext *context)
{
    if (saveFailed(context) || (base != nullptr && *base == value)) {
        return;
    }
    // The automatic value gets its word, other ids go out in hexadecimal. The helpers receive a
    // null base because the comparison has already been made above.
    if (value == DDS_RTPS_AUTO_ID) {
        DDS_XMLHelper_save_string(name, "RTPS_AUTO_ID", nullptr, DDS_BOOLEAN_FALSE, context);
    } else {
        DDS_XMLHelper_save_unsigned_long_as_hex(name, value, nullptr, context);
    }
}

// Ties a bit of rtps_reserved_port_mask to its XML word. The order of the table below is the order
// of the words in the saved text.
struct ReservedPortName {
    DDS_Long bit;
    const char *name;
};
constexpr ReservedPortName kReservedPortNames[] = {
    {DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST, "RTPS_RESERVED_PORT_BUILTIN_UNICAST"},
    {DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST, "RTPS_RESERVED_PORT_BUILTIN_MULTICAST"},
    {DDS_RTPS_RESERVED_PORT_USER_UNICAST, "RTPS_RESERVED_PORT_USER_UNICAST"},
    {DDS_RTPS_RESERVED_PORT_USER_MULTICAST, "RTPS_RESERVED_PORT_USER_MULTICAST"},
};

// One row links a mask bit to the names it goes by. alias points at the exported constant instead
// of repeating its text, and shortName is the form without the prefix that
// DDS_TransportBuiltinQosPolicy_fromStringSeq also accepts.
struct BuiltinTransport {
    DDS_Long bit;
    const char *const *alias;
    const char *shortName;
    const char *xmlWord;  // NULL: never written
};
// In the order the aliases go into an alias list.
const BuiltinTransport kBuiltinTransports[] = {
    {DDS_TRANSPORTBUILTIN_INTRA, &DDS_TRANSPORTBUILTIN_INTRA_ALIAS, "intra", nullptr},
    {DDS_TRANSPORTBUILTIN_SHMEM, &DDS_TRANSPORTBUILTIN_SHMEM_ALIAS, "shmem", "SHMEM"},
    {DDS_TRANSPORTBUILTIN_UDPv4, &DDS_TRANSPORTBUILTIN_UDPv4_ALIAS, "udpv4", "UDPv4"},
    {DDS_TRANSPORTBUILTIN_UDPv4_WAN, &DDS_TRANSPORTBUILTIN_UDPv4_WAN_ALIAS, "udpv4_wan", "UDPv4_WAN"},
    {DDS_TRANSPORTBUILTIN_UDPv6, &DDS_TRANSPORTBUILTIN_UDPv6_ALIAS, "udpv6", "UDPv6"},
};

}  // namespace

extern "C" {

// The result is 64 bits wide so that checkPort can still see a value too large for a port. Nothing
// is validated here and self must not be null. With the interoperable record, domain 1 gives 7400
// + 250 * 1 + 0 = 7650.
DDS_LongLong DDS_RtpsWellKnownPorts_get_metatraffic_multicast_port(const struct DDS_RtpsWellKnownPorts_t *self,
                                                                   DDS_Long domain_id)
{
    return vox::netio::metatrafficMulticastPort(toCore(*self), domain_id);
}

// Differs from the metatraffic port by its offset alone: the interoperable record gives 7651 for
// domain 1. No participant index takes part, so the participants of a domain share the port.
DDS_LongLong DDS_RtpsWellKnownPorts_get_user_multicast_port(const struct DDS_RtpsWellKnownPorts_t *self,
                                                            DDS_Long domain_id)
{
    return vox::netio::userMulticastPort(toCore(*self), domain_id);
}

// Each step of the participant index adds participant_id_gain. In domain 0 the interoperable
// record gives 7410 to participant 0 and 7412 to participant 1.
DDS_LongLong DDS_RtpsWellKnownPorts_get_metatraffic_unicast_port(const struct DDS_RtpsWellKnownPorts_t *self,
                                                                 DDS_Long domain_id, DDS_Long participant_index)
{
    return vox::netio::metatrafficUnicastPort(toCore(*self), domain_id, participant_index);
}

// Takes the numbers that a participant gain of 2 leaves free between the metatraffic ports: 7411
// for participant 0 and 7413 for participant 1 in domain 0 of the interoperable record.
DDS_LongLong DDS_RtpsWellKnownPorts_get_user_unicast_port(const struct DDS_RtpsWellKnownPorts_t *self,
                                                          DDS_Long domain_id, DDS_Long participant_index)
{
    return vox::netio::userUnicastPort(toCore(*self), domain_id, participant_index);
}

// Tests the settings first and the two derived ports after them, and stops at the first failure,
// which is logged. The multicast offsets are left to DDS_RtpsWellKnownPorts_isMulticastValid. A
// port above 65535 only warns, so the result is still true.
DDS_Boolean DDS_RtpsWellKnownPorts_isUnicastValid(const struct DDS_RtpsWellKnownPorts_t *self, DDS_Long domain_id,
                                                  DDS_Long participant_index)
{
    // Taken here so that checkPort logs under the name of this operation and not its own.
    const char *const function = __func__;
    if (self->port_base <= 0 || self->domain_id_gain <= 0 || self->participant_id_gain <= 0 ||
        self->builtin_unicast_port_offset < 0 || self->user_unicast_port_offset < 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 kPositiveValues);
        return DDS_BOOLEAN_FALSE;
    }
    const int64_t builtin = DDS_RtpsWellKnownPorts_get_metatraffic_unicast_port(self, domain_id, participant_index);
    if (!checkPort(function, builtin, "builtin unicast",
                   "Detected a potential overflow in the builtin unicast port calculation. Check the "
                   "'rtps_well_known_ports' values:\n\tport_base: %llu\n\tdomain_id_gain: %llu\n\tparticipant_id_gain: "
                   "%llu\n\tbuiltin_unicast_port_offset: %llu",
                   *self, self->builtin_unicast_port_offset, true)) {
        return DDS_BOOLEAN_FALSE;
    }
    const int64_t user = DDS_RtpsWellKnownPorts_get_user_unicast_port(self, domain_id, participant_index);
    if (!checkPort(function, user, "user unicast",
                   "Detected a potential overflow in the user unicast port calculation. Check the "
                   "'rtps_well_known_ports' values:\n\tport_base: %llu\n\tdomain_id_gain: %llu\n\tparticipant_id_gain: "
                   "%llu\n\tuser_unicast_port_offset: %llu",
                   *self, self->user_unicast_port_offset, true)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// participant_id_gain is neither tested nor logged, because multicast ports do not depend on it.
// The builtin port is checked before the user port, and self must not be null.
DDS_Boolean DDS_RtpsWellKnownPorts_isMulticastValid(const struct DDS_RtpsWellKnownPorts_t *self, DDS_Long domain_id)
{
    const char *const function = __func__;
    if (self->port_base <= 0 || self->domain_id_gain <= 0 || self->builtin_multicast_port_offset < 0 ||
        self->user_multicast_port_offset < 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 kPositiveValues);
        return DDS_BOOLEAN_FALSE;
    }
    const int64_t builtin = DDS_RtpsWellKnownPorts_get_metatraffic_multicast_port(self, domain_id);
    if (!checkPort(function, builtin, "builtin multicast",
                   "Detected a potential overflow in the builtin multicast port calculation. Check the "
                   "'rtps_well_known_ports' values:\n\tport_base: %llu\n\tdomain_id_gain: %llu\n\t"
                   "builtin_multicast_port_offset: %llu",
                   *self, self->builtin_multicast_port_offset, false)) {
        return DDS_BOOLEAN_FALSE;
    }
    const int64_t user = DDS_RtpsWellKnownPorts_get_user_multicast_port(self, domain_id);
    if (!checkPort(function, user, "user multicast",
                   "Detected a potential overflow in the user multicast port calculation. Check the "
                   "'rtps_well_known_ports' values:\n\tport_base: %llu\n\tdomain_id_gain: %llu\n\t"
                   "user_multicast_port_offset: %llu",
                   *self, self->user_multicast_port_offset, false)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Assigns members without releasing anything, so it can run on fresh memory. A participant_id of
// -1 is exempt from the participant limit in the consistency check, and the port record set here
// passes that check: its unicast offsets 10 and 11 differ by 1, which is below both gains.
void DDS_WireProtocolQosPolicy_get_default(struct DDS_WireProtocolQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->participant_id = -1;
    self->rtps_host_id = DDS_RTPS_AUTO_ID;
    self->rtps_app_id = DDS_RTPS_AUTO_ID;
    self->rtps_instance_id = DDS_RTPS_AUTO_ID;
    self->rtps_well_known_ports = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    self->rtps_reserved_port_mask = DDS_RTPS_RESERVED_PORT_MASK_DEFAULT;
    self->rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_UUID;
    self->compute_crc = DDS_BOOLEAN_FALSE;
    self->check_crc = DDS_BOOLEAN_FALSE;
}

// The order of the tests matters: the gains must be known to be positive before one divides the
// other, and the offsets must be non-negative before they are subtracted. The first broken rule is
// logged and ends the check. self must not be null.
DDS_Boolean DDS_WireProtocolQosPolicy_is_consistentI(const struct DDS_WireProtocolQosPolicy *self, DDS_Long domain_id)
{
    const DDS_RtpsWellKnownPorts_t &p = self->rtps_well_known_ports;
    const char *const function = __func__;  // the lines name this operation, not the lambda
    auto fail = [&](const char *text) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, text);
        return DDS_BOOLEAN_FALSE;
    };
    if (p.port_base <= 0) {
        return fail("port_base > 0");
    }
    // Without this test a participant gain of 0 would cause a division by zero in the next one.
    if (p.domain_id_gain <= 0 || p.participant_id_gain <= 0) {
        return fail("X_id_gain > 0");
    }
    // Keeps a participant inside the port range of its domain. With gains 250 and 2 the limit is
    // 250 / 2 = 125: index 124 passes, but 125 would add 250 and land on the ports of the next
    // domain. An index of -1 has no number to test yet.
    if (p.domain_id_gain > p.participant_id_gain && self->participant_id != -1 &&
        self->participant_id >= p.domain_id_gain / p.participant_id_gain) {
        return fail("participant_index < (domain_id_gain / participant_id_gain)");
    }
    const DDS_Long offsets[] = {p.builtin_multicast_port_offset, p.builtin_unicast_port_offset,
                                p.user_multicast_port_offset, p.user_unicast_port_offset};
    for (DDS_Long offset : offsets) {
        if (offset < 0) {
            return fail("X_port_offset >= 0");
        }
    }
    // Visits each of the six pairs once. For participant index 0, two equal offsets would put two
    // kinds of traffic on the same port.
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if (offsets[i] == offsets[j]) {
                return fail("X_port_offset unique");
            }
        }
    }
    // The offsets are not negative here, so their differences fit.
    if (p.domain_id_gain <= std::abs(p.builtin_multicast_port_offset - p.user_multicast_port_offset)) {
        // With a domain gain of 250 and multicast offsets 0 and 250, the user port of domain 0 and
        // the builtin port of domain 1 would both be port_base + 250.
        return fail("domain_id_gain > abs(builtin_multicast_port_offset - user_multicast_port_offset)");
    }
    if (p.domain_id_gain <= std::abs(p.builtin_unicast_port_offset - p.user_unicast_port_offset)) {
        return fail("domain_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)");
    }
    // Keeps neighbouring participants apart. Offsets 10 and 11 pass with a gain of 2, but a gain
    // of 1 would give the user port of participant 0 and the builtin port of participant 1 the
    // same number, port_base + 11 in domain 0.
    if (p.participant_id_gain <= std::abs(p.builtin_unicast_port_offset - p.user_unicast_port_offset)) {
        return fail("participant_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)");
    }
    // The cast turns a negative kind into a large number, so one upper bound rejects both sides.
    // This relies on DDS_RTPS_AUTO_ID_FROM_UUID being the highest kind.
    if (static_cast<uint32_t>(autoIdKindOf(*self)) > DDS_RTPS_AUTO_ID_FROM_UUID) {
        return fail("rtps_auto_id_kind should be DDS_RTPS_AUTO_ID_FROM_IP, DDS_RTPS_AUTO_ID_FROM_MAC or "
                    "DDS_RTPS_AUTO_ID_FROM_UUID");
    }
    // A domain_id of -1 means that no domain is known, so no port can be derived and this step is
    // skipped. On failure the line logged here adds the policy member to the detail already logged
    // by the port check.
    if (domain_id != -1 && !DDS_RtpsWellKnownPorts_isMulticastValid(&p, domain_id)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 "wire_protocol.rtps_well_known_ports");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Two null pointers count as equal, one null pointer as different. A differing participant_id is
// logged when report is set; the comparisons after it stay silent.
DDS_Boolean DDS_WireProtocolQosPolicy_is_equalI(const struct DDS_WireProtocolQosPolicy *left,
                                                const struct DDS_WireProtocolQosPolicy *right, DDS_Boolean report)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (left->participant_id != right->participant_id) {
        if (report) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, "participant_id");
        }
        return DDS_BOOLEAN_FALSE;
    }
    const bool equal = portsEqual(left->rtps_well_known_ports, right->rtps_well_known_ports) &&
                       left->rtps_host_id == right->rtps_host_id && left->rtps_app_id == right->rtps_app_id &&
                       left->rtps_instance_id == right->rtps_instance_id &&
                       autoIdKindOf(*left) == autoIdKindOf(*right) &&
                       left->compute_crc == right->compute_crc && left->check_crc == right->check_crc;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_WireProtocolQosPolicy_equals(const struct DDS_WireProtocolQosPolicy *left,
                                             const struct DDS_WireProtocolQosPolicy *right)
{
    return DDS_WireProtocolQosPolicy_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

// The whole record is compared before the tag is opened, so unchanged ports do not leave an empty
// block behind.
void DDS_WireProtocolPolicy_saveRtpsWellKnownPorts(const struct DDS_RtpsWellKnownPorts_t *self,
                                                   const struct DDS_RtpsWellKnownPorts_t *base,
                                                   struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || (base != nullptr && portsEqual(*self, *base))) {
        return;
    }
    DDS_XMLHelper_save_tag("rtps_well_known_ports", DDS_XML_TAG_OPEN_BLOCK, context);
    saveMembers("DDS_WireProtocolPolicy_saveRtpsWellKnownPorts", "rtps_well_known_ports", kPortMembers, self, base,
                context);
    DDS_XMLHelper_save_tag("rtps_well_known_ports", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Rejects a null name because it becomes the XML tag. A null base is allowed and means that the
// value is written without a comparison.
void DDS_WireProtocolPolicy_saveRtpsId(const char *name, DDS_UnsignedLong value, const DDS_UnsignedLong *base,
                                       struct VOXXMLSaveContext *context)
{
    if (name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "name");
        return;
    }
    saveRtpsId(name, value, base, context);
}

// Uses the same rules as the other ids under a fixed tag. The value comes from the caller, as it
// is not read from the wire protocol policy.
void DDS_WireProtocolQosPolicy_saveRtpsObjectId(DDS_UnsignedLong value, const DDS_UnsignedLong *base,
                                                struct VOXXMLSaveContext *context)
{
    saveRtpsId("rtps_object_id", value, base, context);
}

// Works on two levels: the block is left out when the policy compares equal to base, and inside
// the block the members are handled one by one against their own base member.
void DDS_WireProtocolQosPolicy_save(const struct DDS_WireProtocolQosPolicy *self,
                                    const struct DDS_WireProtocolQosPolicy *base, struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || (base != nullptr && DDS_WireProtocolQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("wire_protocol", DDS_XML_TAG_OPEN_BLOCK, context);
    // The address of a base member is taken only when base is not null. A null pointer tells the
    // helper that there is nothing to compare with.
    DDS_XMLHelper_save_long("participant_id", self->participant_id, base != nullptr ? &base->participant_id : nullptr,
                            DDS_BOOLEAN_FALSE, context);
    saveRtpsId("rtps_host_id", self->rtps_host_id, base != nullptr ? &base->rtps_host_id : nullptr, context);
    saveRtpsId("rtps_app_id", self->rtps_app_id, base != nullptr ? &base->rtps_app_id : nullptr, context);
    saveRtpsId("rtps_instance_id", self->rtps_instance_id, base != nullptr ? &base->rtps_instance_id : nullptr,
               context);
    DDS_WireProtocolPolicy_saveRtpsWellKnownPorts(&self->rtps_well_known_ports,
                                                  base != nullptr ? &base->rtps_well_known_ports : nullptr, context);
    // The mask is compared here because the helper only sees the finished text. Bits for builtin
    // unicast and user unicast together give "RTPS_RESERVED_PORT_BUILTIN_UNICAST |
    // RTPS_RESERVED_PORT_USER_UNICAST".
    if (base == nullptr || base->rtps_reserved_port_mask != self->rtps_reserved_port_mask) {
        std::string names;
        for (const ReservedPortName &entry : kReservedPortNames) {
            if ((self->rtps_reserved_port_mask & entry.bit) != 0) {
                names += names.empty() ? "" : " | ";
                names += entry.name;
            }
        }
        DDS_XMLHelper_save_string("rtps_reserved_port_mask", names.c_str(), nullptr, DDS_BOOLEAN_FALSE, context);
    }
    if (base == nullptr || autoIdKindOf(*base) != autoIdKindOf(*self)) {
        const char *text = enumText(kAutoIdKindTexts, autoIdKindOf(*self));
        // A kind without a word cannot be written. The error flag marks the save as failed, and
        // the return leaves the wire_protocol tag open, so a caller has to look at the flag before
        // it uses the output.
        if (text == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, "rtps_auto_id_kind");
            context->error = 1;
            return;
        }
        DDS_XMLHelper_save_string("rtps_auto_id_kind", text, nullptr, DDS_BOOLEAN_FALSE, context);
    }
    DDS_XMLHelper_save_bool("compute_crc", self->compute_crc, base != nullptr ? &base->compute_crc : nullptr,
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("check_crc", self->check_crc, base != nullptr ? &base->check_crc : nullptr,
                            DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("wire_protocol", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Carries over the ids, the id kind and the CRC flags. participant_id, the ports and the reserved
// port mask take no part in this step.
DDS_ReturnCode_t DDS_WireProtocolQosPolicy_to_facade_property(const struct DDS_WireProtocolQosPolicy *self,
                                                              struct DAVEParticipantFacadeProperty *facade)
{
    facade->autoIdKind = autoIdKindOf(*self);
    facade->hostId = self->rtps_host_id;
    facade->appId = self->rtps_app_id;
    facade->instanceId = self->rtps_instance_id;
    // Only the value 1 switches a flag on; another value such as 2 becomes 0.
    facade->computeCrc = self->compute_crc == 1 ? 1 : 0;
    facade->checkCrc = self->check_crc == 1 ? 1 : 0;
    return DDS_RETCODE_OK;
}

// Members that the facade does not carry keep what they had in self, so self should already hold a
// complete policy.
DDS_ReturnCode_t DDS_WireProtocolQosPolicy_from_facade_property(struct DDS_WireProtocolQosPolicy *self,
                                                                const struct DAVEParticipantFacadeProperty *facade)
{
    // Copied as bytes because the facade's number may be no valid enumerator. The length comes
    // from the source, so both members must have the same size.
    std::memcpy(&self->rtps_auto_id_kind, &facade->autoIdKind, sizeof(facade->autoIdKind));
    self->rtps_host_id = facade->hostId;
    self->rtps_app_id = facade->appId;
    self->rtps_instance_id = facade->instanceId;
    self->compute_crc = facade->computeCrc == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->check_crc = facade->checkCrc == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

/* ---- Alias lists, selection and builtin transports ---------------------------------------------- */

DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(char *alias_list,
                                                                          const struct DDS_StringSeq *aliases)
{
    // The size is fixed here and not passed in, so alias_list must have room for
    // DDS_TRANSPORT_ALIAS_LIST_SIZE characters, including the terminator.
    const DDS_ReturnCode_t result =
            DDS_StringSeq_to_delimited_string(aliases, alias_list, DDS_TRANSPORT_ALIAS_LIST_SIZE, ',');
    if (result != DDS_RETCODE_OK) {
        // Leaves an empty string, not a cut-off list whose last alias might be wrong.
        alias_list[0] = '\0';
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_EXCEEDED_ALIAS_LIST_CAPACITY_ds,
                    DDS_TRANSPORT_ALIAS_LIST_SIZE - 1, alias_list);
    }
    return result;
}

DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_StringSeq_from_AliasList(struct DDS_StringSeq *aliases,
                                                                          const char *alias_list)
{
    // A null list means there is nothing to convert: the sequence keeps its contents and the call
    // succeeds.
    if (alias_list == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DDS_StringSeq_from_delimited_string(aliases, alias_list, ',');
}

void DDS_TransportSelectionQosPolicy_initialize(struct DDS_TransportSelectionQosPolicy *self)
{
    DDS_StringSeq_initialize(&self->enabled_transports);
}

// There is no return value, so a sequence that cannot be finalized shows up only in the log.
void DDS_TransportSelectionQosPolicy_finalize(struct DDS_TransportSelectionQosPolicy *self)
{
    if (!DDS_StringSeq_finalize(&self->enabled_transports)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

// Returns self on success and null on failure, so the result doubles as the status. A failed
// sequence copy adds no line of its own here.
struct DDS_TransportSelectionQosPolicy *DDS_TransportSelectionQosPolicy_copy(
        struct DDS_TransportSelectionQosPolicy *self, const struct DDS_TransportSelectionQosPolicy *from)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "from");
        return nullptr;
    }
    return DDS_StringSeq_copy(&self->enabled_transports, &from->enabled_transports) != nullptr ? self : nullptr;
}

// The pointer comparison covers an object compared with itself, and also two null pointers. A
// single null pointer is not handled, so otherwise both must be valid.
DDS_Boolean DDS_TransportSelectionQosPolicy_is_equalI(const struct DDS_TransportSelectionQosPolicy *left,
                                                      const struct DDS_TransportSelectionQosPolicy *right,
                                                      DDS_Boolean log)
{
    if (left == right || DDS_StringSeq_equals(&left->enabled_transports, &right->enabled_transports)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (log) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, "enabled_transports");
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TransportSelectionQosPolicy_equals(const struct DDS_TransportSelectionQosPolicy *left,
                                                   const struct DDS_TransportSelectionQosPolicy *right)
{
    return DDS_TransportSelectionQosPolicy_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

// Null entries are ruled out first, so the test for empty ones is reached only when the sequence
// holds real strings.
DDS_Boolean DDS_TransportSelectionQosPolicy_is_consistentI(const struct DDS_TransportSelectionQosPolicy *self)
{
    if (DDS_StringSeq_contains_null_strings(&self->enabled_transports)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                         "enabled_transports (null string)");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_StringSeq_contains_empty_strings(&self->enabled_transports)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                         "enabled_transports (empty string)");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportSelectionQosPolicy_save(const struct DDS_TransportSelectionQosPolicy *self,
                                          const struct DDS_TransportSelectionQosPolicy *base,
                                          struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || (base != nullptr && DDS_TransportSelectionQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("transport_selection", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_string_seq("enabled_transports", &self->enabled_transports,
                                  base != nullptr ? &base->enabled_transports : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("transport_selection", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// alias_list must have the full DDS_TRANSPORT_ALIAS_LIST_SIZE characters, since the conversion it
// calls assumes that size.
DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_to_presentation_qos_policy(
        const struct DDS_TransportSelectionQosPolicy *self, char *alias_list)
{
    return DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(alias_list, &self->enabled_transports);
}

DDS_ReturnCode_t DDS_TransportSelectionQosPolicy_from_presentation_qos_policy(
        struct DDS_TransportSelectionQosPolicy *self, const char *alias_list)
{
    return DDS_TransportSelectionQosPolicy_StringSeq_from_AliasList(&self->enabled_transports, alias_list);
}

// Builds the list in table order, so a mask with UDPv4 and SHMEM names shared memory first. The
// append call is given no size, so the caller must supply a large enough buffer. After an error
// the buffer can hold the aliases added so far.
DDS_ReturnCode_t DDS_TransportBuiltinQosPolicy_to_alias_list(const struct DDS_TransportBuiltinQosPolicy *self,
                                                             char *alias_list)
{
    // Appending needs a terminated string to start from; this also makes a mask of 0 give an empty
    // list.
    alias_list[0] = '\0';
    for (const BuiltinTransport &transport : kBuiltinTransports) {
        if ((self->mask & transport.bit) != 0 && !VOXNetioAliasList_appendFromString(alias_list, *transport.alias)) {
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// Accepts the full alias or the short name in any letter case, so "SHMEM" and "builtin.shmem" set
// the same bit. Repeated aliases do no harm because bits are combined with OR. An empty sequence
// succeeds with mask 0.
DDS_Boolean DDS_TransportBuiltinQosPolicy_fromStringSeq(struct DDS_TransportBuiltinQosPolicy *self,
                                                        const struct DDS_StringSeq *aliases)
{
    self->mask = 0;
    auto *list = const_cast<DDS_StringSeq *>(aliases);  // the accessors take no const record
    const DDS_Long length = DDS_StringSeq_get_length(list);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *alias = DDS_StringSeq_get(list, i);
        // Zero stands for "no match yet", which works because a real transport has a non-zero bit.
        // A null entry keeps it at zero and is rejected as unknown.
        DDS_Long bit = 0;
        for (const BuiltinTransport &transport : kBuiltinTransports) {
            if (alias != nullptr &&
                (strcasecmp(alias, *transport.alias) == 0 || strcasecmp(alias, transport.shortName) == 0)) {
                bit = transport.bit;
                break;
            }
        }
        if (bit == 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_ss,
                             "Unknown built-in transport alias: ", alias != nullptr ? alias : "(null)");
            // The mask keeps the bits of the aliases before the unknown one, so it should not be
            // used after a false result.
            return DDS_BOOLEAN_FALSE;
        }
        self->mask |= bit;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportBuiltinQosPolicy_equals(const struct DDS_TransportBuiltinQosPolicy *left,
                                                 const struct DDS_TransportBuiltinQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->mask == right->mask ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// A mask that holds no more than the in-process bit is saved as MASK_NONE, since that transport
// adds no word.
void DDS_TransportBuiltinQosPolicy_save(const struct DDS_TransportBuiltinQosPolicy *self,
                                        const struct DDS_TransportBuiltinQosPolicy *base,
                                        struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || (base != nullptr && DDS_TransportBuiltinQosPolicy_equals(self, base))) {
        return;
    }
    // The words in the order UDPv4, UDPv4_WAN, SHMEM, UDPv6; the in-process transport is never
    // written.
    static const DDS_Long order[] = {DDS_TRANSPORTBUILTIN_UDPv4, DDS_TRANSPORTBUILTIN_UDPv4_WAN,
                                     DDS_TRANSPORTBUILTIN_SHMEM, DDS_TRANSPORTBUILTIN_UDPv6};
    std::string words;
    for (DDS_Long bit : order) {
        if ((self->mask & bit) == 0) {
            continue;
        }
        // Looks up the word by bit. Do not add the in-process transport to the order list: its
        // xmlWord is null and cannot be appended to a string.
        for (const BuiltinTransport &transport : kBuiltinTransports) {
            if (transport.bit == bit) {
                words += words.empty() ? "" : " | ";
                words += transport.xmlWord;
            }
        }
    }
    DDS_XMLHelper_save_tag("transport_builtin", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_string("mask", words.empty() ? "MASK_NONE" : words.c_str(), nullptr, DDS_BOOLEAN_FALSE,
                              context);
    DDS_XMLHelper_save_tag("transport_builtin", DDS_XML_TAG_CLOSE_BLOCK, context);
}

}  // extern "C"
