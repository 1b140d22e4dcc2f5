/*
 * Turns discovery peer strings into descriptors, and creates, copies, checks, compares, saves and
 * releases the policy that holds those strings. DDS_DiscoveryQosPolicy_parsePeerDescriptorString
 * resets a descriptor and hands the text to the RTPS or the participant parser, and both finish by
 * copying the locator. DDS_DiscoveryQosPolicy_get_default joins the two halves: it fills the
 * initial peers from the environment, a file or a built-in list, then parses them to find the
 * multicast receive addresses. The string lists must be initialized before they are copied into or
 * finalized. Calls share one piece of mutable state, an atomic flag that caches whether the peers
 * file exists.
 */
#include "redevadi/qos/dds_c_qos_discovery.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "qos/qos_policy_impl.hpp"
#include "dave/transport/dave_netio_configurator.h"
#include "netio/transport_address.h"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;

extern "C" {
const char DDS_DISCOVERY_PEER_DESCRIPTOR_SEPARATOR = '@';
const char DDS_DISCOVERY_PEER_DESCRIPTOR_RTPS_PORT_SEPARATOR = ':';
// The parser compares exactly four characters against this string, so a change of its length must
// be matched there.
const char *const DDS_DISCOVERY_PEER_DESCRIPTOR_RTPS_STRING = "rtps";
}

namespace {

// Serves both as the environment variable's name and as the file's name. As a relative path, the
// file is looked up in the process's current directory.
constexpr const char *kPeersName = "KOVA_DISCOVERY_PEERS";
// Bounds the stack copy of the text before '@', which needs one more byte for the terminator.
constexpr std::size_t kIndexPartLengthMax = 63;
constexpr std::size_t kLocatorLengthMax = DDS_DISCOVERY_PEER_DESCRIPTOR_LOCATOR_SIZE - 1;
constexpr DDS_Long kMulticastAddressesMax = 4;

// Whether the peers file exists: 0 not yet known, 1 present, -1 absent.
std::atomic<DDS_Long> g_fileExistsFlag {0};

// Digit and white-space classes of the POSIX locale, whatever the process's locale.
bool isDigit(char c) { return DDS_DiscoveryQosPolicy_isdigit(c) != 0; }
bool isSpace(char c) { return DDS_DiscoveryQosPolicy_isspace(c) != 0; }

// Stops at the terminator without a length check, because '\0' is not in the white-space class.
const char *skipSpace(const char *p)
{
    while (isSpace(*p)) {
        ++p;
    }
    return p;
}

// A decimal number that begins with a digit and fits in 32 bits; *p moves past it.
bool readNumber(const char **p, DDS_Long *value)
{
    // strtol would itself skip white space and accept a sign. Demanding a digit first keeps those
    // out, so the parsed value cannot be negative.
    if (!isDigit(**p)) {
        return false;
    }
    // strtol sets errno on overflow but does not clear it on success, so a stale value would look
    // like a failure.
    errno = 0;
    char *end = nullptr;
    const long parsed = std::strtol(*p, &end, 10);
    // errno catches a number too large for long. The second test matters where long has 64 bits:
    // 2147483648 parses there without an error but does not fit in DDS_Long.
    if (errno != 0 || parsed > INT32_MAX) {
        return false;
    }
    *value = static_cast<DDS_Long>(parsed);
    *p = end;
    // Both outputs are written just before this point, so a failed read leaves the caller's
    // position and value as they were.
    return true;
}

// "N", "[N]" or "[A-B]" with optional white space and one leading '+'.
bool parseIndexPart(const char *text, DDS_Long *min, DDS_Long *max)
{
    // The bare and bracketed forms differ in meaning: "3" gives the range 0 to 3, "[3]" gives 3 to
    // 3, and "[1-4]" gives 1 to 4. The outputs are set only on success, so a failure keeps the
    // range the caller had.
    const char *p = skipSpace(text);
    // White space is skipped before the sign but not after it, so " +5" is accepted and "+ 5" is
    // not.
    if (*p == '+') {
        ++p;
    }
    if (*p == '[') {
        p = skipSpace(p + 1);
        DDS_Long low = 0;
        if (!readNumber(&p, &low)) {
            return false;
        }
        p = skipSpace(p);
        if (*p == ']') {
            *min = low;
            *max = low;
            return true;
        }
        if (*p != '-') {
            return false;
        }
        p = skipSpace(p + 1);
        DDS_Long high = 0;
        if (!readNumber(&p, &high)) {
            return false;
        }
        p = skipSpace(p);
        if (*p != ']') {
            return false;
        }
        *min = low;
        *max = high;
        return true;
    }
    DDS_Long high = 0;
    if (!readNumber(&p, &high)) {
        return false;
    }
    // In the bare form only white space may follow the number, so "5x" is refused.
    if (*skipSpace(p) != '\0') {
        return false;
    }
    *min = 0;
    *max = high;
    return true;
}

// Both parsers end here. The view may be a slice of a longer string, so the terminator is added by
// hand and the log call passes an explicit length. The caller's name is passed in so that the log
// line names the parser. An empty locator is accepted, and one that is too long leaves the field
// unchanged.
bool copyLocator(DDS_DiscoveryPeerDescriptor *descriptor, std::string_view locator, const char *function)
{
    if (locator.size() > kLocatorLengthMax) {
        DDSLog_plainFor(function, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                        "%s: locator string too long: %.*s\n", function, static_cast<int>(locator.size()),
                        locator.data());
        return false;
    }
    std::memcpy(descriptor->locator, locator.data(), locator.size());
    descriptor->locator[locator.size()] = '\0';
    return true;
}

// Sets the values that hold when the text does not say otherwise: participant indexes 0 to 4,
// which is five candidates, and port -1 for a descriptor without a port.
void resetDescriptor(DDS_DiscoveryPeerDescriptor *descriptor)
{
    descriptor->kind = DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_PARTICIPANT;
    descriptor->port = -1;
    descriptor->participant_index_min = 0;
    descriptor->participant_index_max = 4;
    descriptor->locator[0] = '\0';
}

// Takes a 16-byte address. An IPv6 multicast address starts with 0xff. An IPv4 address sits in the
// last four bytes after twelve zero bytes, and its multicast block is 224 to 239: 239 is 0xef,
// whose high half is 0xe0, while 127 is 0x7f and fails the test.
bool isMulticast(const uint8_t *address)
{
    if (address[0] == 0xff) {
        return true;
    }
    for (int i = 0; i < 12; ++i) {
        if (address[i] != 0) {
            return false;
        }
    }
    return (address[12] & 0xf0) == 0xe0;
}

// The locator text of a peer when it names a multicast address; NULL otherwise.
bool multicastLocatorOf(const char *peer, DDS_DiscoveryPeerDescriptor *descriptor)
{
    // The result is a flag, and the text itself is left in descriptor->locator for the caller to
    // copy. The limit of 0 turns off the participant index limit, which has no bearing on the
    // address.
    if (peer == nullptr || DDS_DiscoveryQosPolicy_parsePeerDescriptorString(descriptor, peer, 0) != DDS_RETCODE_OK) {
        return false;
    }
    char alias[VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX + 1];
    char address[VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX + 1];
    uint8_t octets[16];
    // The order matters: the split fills the address that is converted next, and the octets are
    // examined only after a successful conversion.
    return VOXNetioConfigurator_splitLocatorString(descriptor->locator, alias, address) &&
           KOVA_Transport_Address_from_string(address, octets) && isMulticast(octets);
}

DDS_ReturnCode_t setBuiltinPeers(DDS_StringSeq *peers)
{
    // Log lines from this helper carry the name of the public operation that calls it.
    constexpr const char *function = "DDS_DiscoveryQosPolicy_get_default";
    if (!DDS_StringSeq_ensure_length(peers, 3, 3)) {
        DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd,
                       "initial_peers", 3);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    const char *const entries[3][2] = {{"builtin.udpv4", "239.255.0.1"},
                                       {DDS_TRANSPORTBUILTIN_UDPv4_ALIAS, "127.0.0.1"},
                                       {DDS_TRANSPORTBUILTIN_SHMEM_ALIAS, ""}};
    for (DDS_Long i = 0; i < 3; ++i) {
        char text[64];
        const char *alias = entries[i][0];
        const int written = std::snprintf(text, sizeof(text), "%s%s%s", alias, alias[0] != '\0' ? "://" : "",
                                          entries[i][1]);
        // snprintf returns the length it needed, so a result of 64 or more means the text was cut.
        // Such an entry is refused instead of being stored in part.
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof(text)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_STRING_COPY_FAILED);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (DDS_String_replace(DDS_StringSeq_get_reference(peers, i), text) == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_STRING_COPY_FAILED);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parseParticipantPeerDescriptor(struct DDS_DiscoveryPeerDescriptor *descriptor,
                                                                      const char *text, DDS_Long index_limit)
{
    const char *const function = __func__;
    const std::string_view whole(text);
    const std::size_t at = whole.find(DDS_DISCOVERY_PEER_DESCRIPTOR_SEPARATOR);
    // Without a separator the whole text is the locator, and the index range already in the
    // descriptor stays.
    if (at == std::string_view::npos) {
        return copyLocator(descriptor, whole, function) ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
    }
    const std::string_view indexPart = whole.substr(0, at);
    if (indexPart.size() > kIndexPartLengthMax) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, static_cast<int>(kIndexPartLengthMax),
                         static_cast<int>(indexPart.size()));
        return DDS_RETCODE_ERROR;
    }
    // Nothing before the '@' is allowed and keeps the current range. Otherwise the part is copied
    // out, because the index parser relies on a terminator to know where it ends.
    if (!indexPart.empty()) {
        char buffer[kIndexPartLengthMax + 1];
        std::memcpy(buffer, indexPart.data(), indexPart.size());
        buffer[indexPart.size()] = '\0';
        if (!parseIndexPart(buffer, &descriptor->participant_index_min, &descriptor->participant_index_max)) {
            DDSLog_plainFor(__func__, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                            "%s: unrecognized participant id descriptor format. Expected: %s\n",
                            "DDS_DiscoveryQosPolicy_parseParticipantIndexDescriptor", "[id_max-id_min] || id");
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                             "parse participant index descriptor");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    // A limit of 0 or less means no limit. Going over it is logged but is not an error: parsing
    // goes on with a replaced range. The minimum is reset too, since it may itself lie above the
    // limit: "[5-7]" with a limit of 4 becomes 0 to 4, not 5 to 4.
    if (index_limit > 0 && descriptor->participant_index_max > index_limit) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_LOCATOR_PARTICIPANT_INDEX_LIMIT_TOO_HIGH_sd, text,
                         index_limit);
        descriptor->participant_index_min = 0;
        descriptor->participant_index_max = index_limit;
    }
    return copyLocator(descriptor, whole.substr(at + 1), function) ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor(struct DDS_DiscoveryPeerDescriptor *descriptor,
                                                               const char *text_after_separator)
{
    const char *const function = __func__;
    const std::string_view text(text_after_separator);
    // The search runs from the end because "://" holds a colon too. If the port is left out, that
    // colon is the one found, and the number check below refuses the "//..." that follows it.
    const std::size_t colon = text.rfind(DDS_DISCOVERY_PEER_DESCRIPTOR_RTPS_PORT_SEPARATOR);
    if (colon == std::string_view::npos) {
        DDSLog_plainFor(function, VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                        "%s: RTPS peer descriptor must specify a port. Found: %s\n", function,
                        text_after_separator);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const char *portText = text_after_separator + colon + 1;
    errno = 0;
    char *end = nullptr;
    const long port = std::strtol(portText, &end, 10);
    // Refuses an absent number, trailing characters, overflow of long, and values that would
    // change when narrowed to 32 bits.
    if (end == portText || *end != '\0' || errno != 0 || port < INT32_MIN || port > INT32_MAX) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_STRING_FORMAT_ss, "port descriptor ", portText);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and fails like any port
    // above 65534.
    if (static_cast<uint32_t>(port) > 65534u) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_STRING_FORMAT_ss, "port out of range: ",
                         portText);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    descriptor->port = static_cast<DDS_Long>(port);
    return copyLocator(descriptor, text.substr(0, colon), function) ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
}

// Entry point for text of either kind. Only a null descriptor leaves nothing written. In the other
// cases the descriptor is reset first, so after a failure it holds defaults plus whatever was
// parsed before the error. Empty or null text returns DDS_RETCODE_ERROR, whereas a malformed
// locator or port returns DDS_RETCODE_BAD_PARAMETER.
DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parsePeerDescriptorString(struct DDS_DiscoveryPeerDescriptor *descriptor,
                                                                 const char *text, DDS_Long index_limit)
{
    if (descriptor == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "descriptor");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    resetDescriptor(descriptor);
    if (text == nullptr || text[0] == '\0') {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INVALID_s, "empty peer descriptor");
        return DDS_RETCODE_ERROR;
    }
    const char *at = std::strchr(text, DDS_DISCOVERY_PEER_DESCRIPTOR_SEPARATOR);
    DDS_ReturnCode_t result;
    // The '@' is required as well as the prefix, so a plain "rtps" without a separator is taken as
    // a participant locator.
    if (at != nullptr && std::strncmp(text, DDS_DISCOVERY_PEER_DESCRIPTOR_RTPS_STRING, 4) == 0) {
        descriptor->kind = DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_RTPS;
        result = DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor(descriptor, at + 1);
    } else {
        descriptor->kind = DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_PARTICIPANT;
        result = DDS_DiscoveryQosPolicy_parseParticipantPeerDescriptor(descriptor, text, index_limit);
    }
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_STRING_FORMAT_ss, "peer descriptor ", text);
    }
    return result;
}

DDS_Boolean DDS_DiscoveryQosPolicy_appendLocatorPortString(struct DDS_DiscoveryPeerDescriptor *descriptor)
{
    char scratch[128];
    std::snprintf(scratch, sizeof(scratch), "%c%d", DDS_DISCOVERY_PEER_DESCRIPTOR_RTPS_PORT_SEPARATOR,
                  static_cast<int>(descriptor->port));
    const std::size_t used = std::strlen(descriptor->locator);
    const std::size_t added = std::strlen(scratch);
    if (used + added > kLocatorLengthMax) {
        return DDS_BOOLEAN_FALSE;
    }
    // The extra byte carries the terminator, for which kLocatorLengthMax has already left room.
    std::memcpy(descriptor->locator + used, scratch, added + 1);
    return DDS_BOOLEAN_TRUE;
}

// Parses the peers in order and stops at the first RTPS one. A peer that does not parse also ends
// the search, with a false result, so peers after it are not looked at. A null entry counts as one
// that does not parse.
DDS_Boolean DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(const struct DDS_DiscoveryQosPolicy *self,
                                                                DDS_Long index_limit)
{
    auto *peers = const_cast<DDS_StringSeq *>(&self->initial_peers);  // the accessors take no const record
    const DDS_Long length = DDS_StringSeq_get_length(peers);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *peer = DDS_StringSeq_get(peers, i);
        DDS_DiscoveryPeerDescriptor descriptor;
        if (DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, peer, index_limit) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                     "initial peer %s", peer != nullptr ? peer : "(null)");
            return DDS_BOOLEAN_FALSE;
        }
        if (descriptor.kind == DDS_DISCOVERY_PEER_DESCRIPTOR_KIND_RTPS) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Sets up the three string lists, which copy and finalize rely on, and gives the other fields
// their starting values. It adds no peers; DDS_DiscoveryQosPolicy_get_default does that after
// calling this.
void DDS_DiscoveryQosPolicy_initialize(struct DDS_DiscoveryQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_StringSeq_initialize(&self->enabled_transports);
    DDS_StringSeq_initialize(&self->initial_peers);
    DDS_StringSeq_initialize(&self->multicast_receive_addresses);
    self->metatraffic_transport_priority = 0;
    self->accept_unknown_peers = DDS_BOOLEAN_TRUE;
    self->enable_endpoint_discovery = DDS_BOOLEAN_TRUE;
}

void DDS_DiscoveryQosPolicy_finalize(struct DDS_DiscoveryQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // A list that cannot be finalized is logged and the loop goes on, so one failure does not keep
    // the remaining lists from being released.
    for (DDS_StringSeq *seq : {&self->enabled_transports, &self->initial_peers, &self->multicast_receive_addresses}) {
        if (!DDS_StringSeq_finalize(seq)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
        }
    }
}

// The lists are copied first because those copies can fail, and the plain fields last. On a null
// result self may hold some new lists beside its old plain fields, so it should not be taken as
// unchanged. The lists of self must already be initialized.
struct DDS_DiscoveryQosPolicy *DDS_DiscoveryQosPolicy_copy(struct DDS_DiscoveryQosPolicy *self,
                                                           const struct DDS_DiscoveryQosPolicy *from)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "from");
        return nullptr;
    }
    if (DDS_StringSeq_copy(&self->enabled_transports, &from->enabled_transports) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "enabled_transports");
        return nullptr;
    }
    if (DDS_StringSeq_copy(&self->initial_peers, &from->initial_peers) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "initial_peers");
        return nullptr;
    }
    if (DDS_StringSeq_copy(&self->multicast_receive_addresses, &from->multicast_receive_addresses) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "multicast_receive_addresses");
        return nullptr;
    }
    self->metatraffic_transport_priority = from->metatraffic_transport_priority;
    self->accept_unknown_peers = from->accept_unknown_peers;
    self->enable_endpoint_discovery = from->enable_endpoint_discovery;
    return self;
}

// Checks the lists without parsing their entries, and stops at the first problem. Empty strings
// are refused in enabled_transports and multicast_receive_addresses, while initial_peers is
// checked for null strings only.
DDS_Boolean DDS_DiscoveryQosPolicy_is_consistentI(const struct DDS_DiscoveryQosPolicy *self)
{
    const char *const function = __func__;  // the lines name this operation, not the lambda
    auto fail = [&](const char *text) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s, text);
        return DDS_BOOLEAN_FALSE;
    };
    if (DDS_StringSeq_contains_null_strings(&self->enabled_transports)) {
        return fail("enabled_transports (null string)");
    }
    if (DDS_StringSeq_contains_empty_strings(&self->enabled_transports)) {
        return fail("enabled_transports (empty string)");
    }
    if (DDS_StringSeq_contains_null_strings(&self->multicast_receive_addresses)) {
        return fail("multicast_receive_addresses (null string)");
    }
    if (DDS_StringSeq_contains_empty_strings(&self->multicast_receive_addresses)) {
        return fail("multicast_receive_addresses (empty string)");
    }
    // Four receive addresses pass and a fifth makes the policy inconsistent. The cast is there
    // because the length accessor takes no const list.
    if (DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&self->multicast_receive_addresses)) >
        kMulticastAddressesMax) {
        return fail("multicast_receive_addresses length");
    }
    if (DDS_StringSeq_contains_null_strings(&self->initial_peers)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                 "The initial_peers sequence cannot contain a null string.");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Compares field by field and keeps the name of the first difference, so a report names one field
// even if several differ. Two null policies are equal, and a null one differs from a real one
// without a log line. A new policy field needs its own branch here, or a change to it would go
// unnoticed.
DDS_Boolean DDS_DiscoveryQosPolicy_is_equalI(const struct DDS_DiscoveryQosPolicy *left,
                                             const struct DDS_DiscoveryQosPolicy *right, DDS_Boolean report)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const char *difference = nullptr;
    if (!DDS_StringSeq_equals(&left->enabled_transports, &right->enabled_transports)) {
        difference = "enabled_transports";
    } else if (!DDS_StringSeq_equals(&left->multicast_receive_addresses, &right->multicast_receive_addresses)) {
        difference = "multicast_receive_addresses";
    } else if (!DDS_StringSeq_equals(&left->initial_peers, &right->initial_peers)) {
        difference = "initial_peers";
    } else if (left->metatraffic_transport_priority != right->metatraffic_transport_priority) {
        difference = "transport_priority";
    } else if (left->accept_unknown_peers != right->accept_unknown_peers) {
        difference = "accept_unknown_peers";
    } else if (left->enable_endpoint_discovery != right->enable_endpoint_discovery) {
        difference = "enable_endpoint_discovery";
    }
    if (difference == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (report) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, difference);
    }
    return DDS_BOOLEAN_FALSE;
}

// Compares quietly, since a difference is an ordinary answer here and not an error to log.
DDS_Boolean DDS_DiscoveryQosPolicy_equals(const struct DDS_DiscoveryQosPolicy *left,
                                          const struct DDS_DiscoveryQosPolicy *right)
{
    return DDS_DiscoveryQosPolicy_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

void DDS_DiscoveryQosPolicy_save(const struct DDS_DiscoveryQosPolicy *self, const struct DDS_DiscoveryQosPolicy *base,
                                 struct VOXXMLSaveContext *context)
{
    // A policy equal to its base writes nothing, not even an empty block. A null base means there
    // is nothing to compare with, so the block is always written unless the context has already
    // failed.
    if (saveFailed(context) || (base != nullptr && DDS_DiscoveryQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("discovery", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_string_seq("enabled_transports", &self->enabled_transports,
                                  base != nullptr ? &base->enabled_transports : nullptr, DDS_BOOLEAN_FALSE, context);
    // Every initial peer, and the context owner's additional ones, whatever the base holds.
    DDS_XMLHelper_save_tag("initial_peers", DDS_XML_TAG_OPEN_BLOCK, context);
    // Passes null as each element's base, so a peer is not measured against the base policy's
    // list.
    auto savePeers = [context](const DDS_StringSeq *peers) {
        auto *list = const_cast<DDS_StringSeq *>(peers);
        const DDS_Long length = DDS_StringSeq_get_length(list);
        for (DDS_Long i = 0; i < length; ++i) {
            DDS_XMLHelper_save_string("element", DDS_StringSeq_get(list, i), nullptr, DDS_BOOLEAN_FALSE, context);
        }
    };
    savePeers(&self->initial_peers);
    if (context->additionalInitialPeers != nullptr) {
        savePeers(static_cast<const DDS_StringSeq *>(context->additionalInitialPeers));
    }
    DDS_XMLHelper_save_tag("initial_peers", DDS_XML_TAG_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_string_seq("multicast_receive_addresses", &self->multicast_receive_addresses,
                                  base != nullptr ? &base->multicast_receive_addresses : nullptr, DDS_BOOLEAN_FALSE,
                                  context);
    DDS_XMLHelper_save_long("metatraffic_transport_priority", self->metatraffic_transport_priority,
                            base != nullptr ? &base->metatraffic_transport_priority : nullptr, DDS_BOOLEAN_FALSE,
                            context);
    DDS_XMLHelper_save_bool("accept_unknown_peers", self->accept_unknown_peers,
                            base != nullptr ? &base->accept_unknown_peers : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_bool("enable_endpoint_discovery", self->enable_endpoint_discovery,
                            base != nullptr ? &base->enable_endpoint_discovery : nullptr, DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_tag("discovery", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Overrides the cached answer. Passing 0 makes the next DDS_DiscoveryQosPolicy_get_default look
// for the file again, while 1 or -1 settles the matter without a look.
void DDS_DiscoveryQosPolicy_setFileExistsFlag(DDS_Long flag)
{
    g_fileExistsFlag.exchange(flag, std::memory_order_relaxed);
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_get_default(struct DDS_DiscoveryQosPolicy *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The file is looked up once and the answer is kept, so a file created or removed later is not
    // noticed until the flag is set back to 0. Relaxed ordering is enough because the flag
    // publishes no other data; threads that arrive together may each do the lookup.
    if (g_fileExistsFlag.load(std::memory_order_relaxed) == 0) {
        // Only a regular file counts: the name must not make the library read a device or a pipe.
        struct stat info {};
        const bool present = ::stat(kPeersName, &info) == 0 && S_ISREG(info.st_mode);
        g_fileExistsFlag.store(present ? 1 : -1, std::memory_order_relaxed);
    }
    // Must come before the peers are read, because the calls below fill lists that have to be
    // initialized already.
    DDS_DiscoveryQosPolicy_initialize(self);
    const bool useFile = g_fileExistsFlag.load(std::memory_order_relaxed) == 1;
    // The file name is passed only when the file is known to be present. Any result other than OK
    // leads to the built-in peers, so having neither a variable nor a file is not an error.
    if (DDS_StringSeq_from_environment_variable_or_file(&self->initial_peers, kPeersName,
                                                        useFile ? kPeersName : nullptr, ',', ';') != DDS_RETCODE_OK) {
        const DDS_ReturnCode_t result = setBuiltinPeers(&self->initial_peers);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    // The multicast receive addresses are the multicast initial peers, in peer order.
    auto *peers = &self->initial_peers;
    const DDS_Long length = DDS_StringSeq_get_length(peers);
    DDS_Long multicastCount = 0;
    DDS_DiscoveryPeerDescriptor descriptor;
    {
        // Peers that do not parse are left out silently here.
        for (DDS_Long i = 0; i < length; ++i) {
            if (multicastLocatorOf(DDS_StringSeq_get(peers, i), &descriptor)) {
                ++multicastCount;
            }
        }
    }
    // Failing to size this list is only a warning: the call still returns OK, with the initial
    // peers already in place.
    if (!DDS_StringSeq_ensure_length(&self->multicast_receive_addresses, multicastCount, multicastCount)) {
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_SET_MAXIMUM_FAILED_sd, "multicast_receive_addresses",
                    static_cast<int>(multicastCount));
        return DDS_RETCODE_OK;
    }
    DDS_Long stored = 0;
    // The scan ends once every counted address is stored, so peers after the last multicast one
    // are not parsed again. The shared descriptor can be reused because each parse resets it.
    for (DDS_Long i = 0; i < length && stored < multicastCount; ++i) {
        if (multicastLocatorOf(DDS_StringSeq_get(peers, i), &descriptor)) {
            DDS_String_replace(DDS_StringSeq_get_reference(&self->multicast_receive_addresses, stored++),
                               descriptor.locator);
        }
    }
    return DDS_RETCODE_OK;
}

// No buffer size is passed on, so the caller must provide an alias_list large enough for all the
// enabled transports' aliases.
DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_enabled_transport_plugin_aliases(const struct DDS_DiscoveryQosPolicy *self,
                                                                          char *alias_list)
{
    return DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(alias_list, &self->enabled_transports);
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_from_enabled_transport_plugin_aliases(struct DDS_DiscoveryQosPolicy *self,
                                                                            const char *alias_list)
{
    return DDS_TransportSelectionQosPolicy_StringSeq_from_AliasList(&self->enabled_transports, alias_list);
}

// Takes a plain char of any value, including a negative one, which the standard isdigit does not
// allow.
DDS_Boolean DDS_DiscoveryQosPolicy_isdigit(char c)
{
    return c >= '0' && c <= '9' ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DiscoveryQosPolicy_isspace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
