/* The builtin transports' property records: defaults, and their set-up from name-value properties. */
#include "redevadi/domain/dds_c_transport_builtin.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "domain/dds_c_domain_participant_plugin_support.h"
#include "redevadi/qos/dds_c_property_validation.h"
#include "dave/qos/dave_property_names_list.h"
#include "dave/qos/dave_property_table.h"
#include "osapi/osapi_process.h"
#include "osapi/osapi_shared_memory.h"
#include "common/dds_c_rtps_app_id_generator.h"
#include "zizo/zizo_string.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Limit for "parent.thread_name_prefix"; the built-in fallback text has exactly this many
// characters.
constexpr std::size_t kThreadNamePrefixMax = 8;

// The initializer is positional, so its values must follow the order in which the structure
// declares its members; a member added in the middle would shift the rest. The five parameters are
// what differs between transports.
constexpr KOVA_Transport_Property_t parentDefault(DDS_Long classId, DDS_Long bits, DDS_Long bitmap, DDS_Long gather,
                                                  DDS_Long sizeMax)
{
    return KOVA_Transport_Property_t{classId, bits,    bitmap,  gather,  sizeMax,   nullptr, 0,       nullptr,
                                     0,       nullptr, 0,       nullptr, 0,         {0, 0, 0}, nullptr, -1};
}

// Starts from a zeroed record, so members not named here, such as public_address and the comm
// ports list, begin as null or 0. The parameters carry what differs between the UDP transports;
// the remaining values are common to them.
constexpr KOVA_Transport_UDP_Property_t udpDefault(DDS_Long classId, DDS_Long bits, DDS_Long sizeMax,
                                                   DDS_Long multicast, DDS_Long checksum, DDS_Long overhead,
                                                   DDS_Long portOffset, DDS_UnsignedLong pingPeriod)
{
    KOVA_Transport_UDP_Property_t p{};
    p.parent = parentDefault(classId, bits, 0, 16, sizeMax);
    p.send_socket_buffer_size = 131072;
    p.recv_socket_buffer_size = 131072;
    p.unicast_enabled = 1;
    p.multicast_enabled = multicast;
    p.multicast_ttl = 1;
    p.multicast_loopback_disabled = 0;
    p.ignore_loopback_interface = -1;
    p.ignore_nonup_interfaces = 1;
    p.ignore_nonrunning_interfaces = 1;
    p.send_blocking = KOVA_TRANSPORT_UDP_BLOCKING_ALWAYS;
    p.use_checksum = checksum;
    p.transport_priority_mapping_high = 255;
    p.send_ping = 1;
    p.interface_poll_period = 500;
    p.reuse_multicast_receive_resource = 1;
    p.protocol_overhead_max = overhead;
    p.join_multicast_group_timeout = 5000;
    p.port_offset = portOffset;
    p.binding_ping_period = pingPeriod;
    return p;
}

constexpr KOVA_Transport_Shmem_Property_t shmemDefault()
{
    KOVA_Transport_Shmem_Property_t p{};
    // A bit count may be negative. shmemHostAndNetworkAddress uses its magnitude: -96 gives 96 / 8
    // = 12 octets.
    p.parent = parentDefault(KOVA_TRANSPORT_CLASSID_SHMEM, -96, KOVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED, 1024,
                             65536);
    p.received_message_count_max = 64;
    p.receive_buffer_size = 1048576;
    // Octets 12 to 15 hold an IPv4 address and the twelve before them stay zero, the same layout
    // that debuggingAddress writes.
    p.udp_debugging_address[12] = 239;
    p.udp_debugging_address[13] = 255;
    p.udp_debugging_address[14] = 1;
    p.udp_debugging_address[15] = 2;
    p.udp_debugging_port = 7399;
    p.segment_key_offset = 4194304;
    p.segment_key_factor = 1;
    p.semaphore_key_offset = 8388608;
    p.semaphore_key_factor = 1;
    p.mutex_key_offset = 11534336;
    p.mutex_key_factor = 1;
    p.max_allowed_writer_duration_ms = 1000;
    // A starting level: the set-up raises it when shared-memory mutexes are robust, and chooses it
    // afresh when a minimum version is given.
    p.compatibility_level = 2;
    return p;
}

// ---- Reading one list ----

/* The entries the participant adds to every transport's list ("prefix" names the prefix for
 * messages): read by the set-ups, but no settings of a transport. */
constexpr const char *kAdded[] = {"prefix", "thread_name_prefix", "property_validation_action",
                                  "participant_guid_prefix", "parent.domain_participant_ptr"};

// Compares by hand because std::strcmp cannot run at compile time, where the constructor of Key
// calls this.
constexpr bool isAdded(const char *name)
{
    for (const char *added : kAdded) {
        const char *a = added;
        const char *n = name;
        while (*a != '\0' && *a == *n) {
            ++a;
            ++n;
        }
        // Both strings must end together: "prefix" does not match "prefixes", since the name still
        // has characters left when the entry ends.
        if (*a == '\0' && *n == '\0') {
            return true;
        }
    }
    return false;
}

/* The transports whose set-up reads a key (DAVE_PROPERTY_* bits of the known-names table). */
constexpr int kParentKeys =
        DAVE_PROPERTY_UDPV4 | DAVE_PROPERTY_UDPV6 | DAVE_PROPERTY_UDPV4_WAN | DAVE_PROPERTY_SHMEM;
// A key read with this set has to be known for the three UDP transports together, because one
// set-up function serves them all.
constexpr int kUdpKeys = DAVE_PROPERTY_UDPV4 | DAVE_PROPERTY_UDPV6 | DAVE_PROPERTY_UDPV4_WAN;
constexpr int kShmemKeys = DAVE_PROPERTY_SHMEM;

/* A key a set-up reads, checked when this file compiles: the property validation of each of the
 * transports knows it (or it is an entry the participant adds), so that validating the names of a
 * list never refuses a setting the set-up would take from it. */
template <int Transports>
struct Key {
    // Not explicit, so a string literal converts by itself in calls such as r.value("prefix").
    // Being consteval, it runs during compilation, and reaching the throw makes the build fail at
    // the call that used the unknown key.
    consteval Key(const char *key) : text(key)
    {
        if (!isAdded(key) && !vox::dave::property::isSettingOfEach("", key, Transports)) {
            throw "a key the set-up reads is missing from DAVE_PROPERTY_TRANSPORT_SUFFIX_LIST";
        }
    }
    const char *text;
};

// Reads typed settings out of one property list. A missing key counts as success and leaves the
// member with the value it had, so defaults survive and calls can be chained with &&. The count
// grows with each setting applied and becomes the set-up's return value.
template <int Transports>
class Reader {
public:
    using KeyType = Key<Transports>;

    // Keeps both pointers without copying, so the list and the prefix must outlive the reader.
    Reader(const DDS_PropertyQosPolicy *list, const char *prefix) : list_(list), prefix_(prefix) {}

    // Searches from the start of the list, so the first entry with the name wins when there are
    // duplicates. An entry whose value is null is returned as "", which leaves a null result to
    // mean that the key is absent.
    const char *value(KeyType key) const
    {
        if (list_ == nullptr) {
            return nullptr;
        }
        // With the prefix "a.b" and the key "send_ping", the name looked for is "a.b.send_ping";
        // with a null prefix it is the key alone.
        std::string name = prefix_ != nullptr ? std::string(prefix_) + "." + key.text : std::string(key.text);
        // The sequence functions take a non-const pointer; the list is read here and not changed.
        auto *seq = const_cast<DDS_PropertySeq *>(&list_->value);
        const DDS_Long length = DDS_PropertySeq_get_length(seq);
        for (DDS_Long i = 0; i < length; ++i) {
            const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
            if (p->name != nullptr && name == p->name) {
                return p->value != nullptr ? p->value : "";
            }
        }
        return nullptr;
    }

    /* Each reader: false (logged) on a bad value; counts a key it applies. */
    bool integer(KeyType key, DDS_Long *member)
    {
        const char *text = value(key);
        if (text == nullptr) {
            return true;
        }
        // Parsed into a local first, so a bad text leaves the member as it was.
        int32_t v = 0;
        if (!ZIZOString_strToLong(text, &v)) {
            return fail(key, text);
        }
        *member = v;
        ++count;
        return true;
    }
    bool unsignedInteger(KeyType key, DDS_UnsignedLong *member)
    {
        const char *text = value(key);
        if (text == nullptr) {
            return true;
        }
        uint32_t v = 0;
        if (!ZIZOString_strToUnsignedLong(text, &v)) {
            return fail(key, text);
        }
        *member = v;
        ++count;
        return true;
    }
    bool boolean(KeyType key, DDS_Long *member)
    {
        const char *text = value(key);
        if (text == nullptr) {
            return true;
        }
        // Converted separately because the member is a DDS_Long that should hold exactly 1 or 0.
        VOXBoolean v = VOX_FALSE;
        if (!ZIZOString_strToBoolean(text, &v)) {
            return fail(key, text);
        }
        *member = v != VOX_FALSE ? 1 : 0;
        ++count;
        return true;
    }
    /* An integer, or one of the symbolic names (compared as `ignoreCase` says). */
    bool symbolic(KeyType key, DDS_Long *member, std::initializer_list<std::pair<const char *, DDS_Long>> names,
                  bool ignoreCase)
    {
        const char *text = value(key);
        if (text == nullptr) {
            return true;
        }
        for (const auto &[name, v] : names) {
            if ((ignoreCase ? ZIZOString_iCompare(text, name) : std::strcmp(text, name)) == 0) {
                *member = v;
                ++count;
                return true;
            }
        }
        // The text is none of the names, so it has to be a number. integer() looks the key up
        // again and does its own counting and logging, so the setting is counted once.
        return integer(key, member);
    }
    // Returns false so that callers can log and fail in one expression. The message gives the name
    // as the list spells it, prefix included.
    bool fail(KeyType key, const char *text)
    {
        std::string name = prefix_ != nullptr ? std::string(prefix_) + "." + key.text : std::string(key.text);
        DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_ss, name.c_str(), text);
        return false;
    }

    // Open to the set-ups, which start it from the parent's count and add to it for the settings
    // they read by hand.
    DDS_Long count = 0;
    const DDS_PropertyQosPolicy *list() const { return list_; }
    const char *prefix() const { return prefix_; }

private:
    const DDS_PropertyQosPolicy *list_;
    const char *prefix_;
};

/* A comma-separated interface list into an owned array. */
bool interfaceList(Reader<kParentKeys> &r, Key<kParentKeys> key, Key<kParentKeys> fallback, char ***list,
                   DDS_Long *length, DDS_Long *owned)
{
    const DDS_DomainParticipantPluginSupport *support = DDS_DomainParticipant_get_plugin_supportI();
    // The plug-in support does the parsing. It is handed the address of the count along with the
    // list, its length and the ownership flag that cleanup tests later. Without support, the
    // set-up fails even if the property list names no interfaces.
    if (support == nullptr || !support->parse_interface_list(length, list, &r.count, owned, r.list(), r.prefix(),
                                                             key.text, fallback.text)) {
        DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_s, fallback.text);
        return false;
    }
    return true;
}

// Uses the same plug-in support that produced the list, since that side decided how it was
// allocated.
void freeInterfaceList(char ***list, DDS_Long *length)
{
    if (const DDS_DomainParticipantPluginSupport *support = DDS_DomainParticipant_get_plugin_supportI()) {
        support->finalize_interface_list(list, length);
    }
}

// Stores an owned copy of the text. With truncate set, "abcdefghij" is kept as "abcdefgh" and a
// warning is logged; without it, the text is taken at full length.
bool setThreadNamePrefix(KOVA_Transport_Property_t *self, const char *text, bool truncate)
{
    std::string kept = text;
    if (truncate && kept.size() > kThreadNamePrefixMax) {
        kept.resize(kThreadNamePrefixMax);
        DDSLog_warn(kSubmodule, VOX_LOG_TRUNCATED_STRING_sds, text, static_cast<int>(kThreadNamePrefixMax),
                    kept.c_str());
    }
    // The previous string is released here, so the member must hold null or a string the record
    // owns. The parent set-up clears it first for that reason.
    DDS_String_free(self->thread_name_prefix);
    self->thread_name_prefix = DDS_String_dup(kept.c_str());
    if (self->thread_name_prefix == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "truncate parent.thread_name_prefix");
        return false;
    }
    return true;
}

// Expects three unsigned numbers separated by commas: "1,2,3" fills the three words of the prefix
// with 1, 2 and 3 and counts as one setting. When the key is missing, the words already in the
// record stay.
bool guidPrefix(Reader<kParentKeys> &r, KOVA_Transport_Property_t *self)
{
    const char *text = r.value("participant_guid_prefix");
    if (text == nullptr) {
        return true;
    }
    /* The value is copied into a buffer of 33 octets. */
    if (std::strlen(text) > 32) {
        // Reports the room available and the room needed, terminator included: a value of 40
        // characters logs 33 and 41.
        DDSLog_exception(kSubmodule, VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, 33, static_cast<int>(std::strlen(text) + 1));
        return false;
    }
    std::string parts[3];
    std::string copy = text;
    const auto first = copy.find(',');
    // Searches for the second comma just when there was a first. std::string::npos + 1 wraps round
    // to 0, so without this test the search would start again from the beginning.
    const auto second = first == std::string::npos ? std::string::npos : copy.find(',', first + 1);
    if (second == std::string::npos) {
        return r.fail("participant_guid_prefix", text);
    }
    parts[0] = copy.substr(0, first);
    parts[1] = copy.substr(first + 1, second - first - 1);
    // Takes everything behind the second comma, so any further comma ends up in the text that is
    // given to the number parser.
    parts[2] = copy.substr(second + 1);
    for (int i = 0; i < 3; ++i) {
        uint32_t v = 0;
        if (!ZIZOString_strToUnsignedLong(parts[i].c_str(), &v)) {
            return r.fail("participant_guid_prefix", text);
        }
        self->participant_guid_prefix[i] = v;
    }
    ++r.count;
    return true;
}

/* The names of a plug-in's list against the core's tables for its class, as the list's validation
 * action says. */
bool validateNames(const DDS_PropertyQosPolicy *list, const char *const *valid, const char *const *privateSuffixes)
{
    // A list can ask for a different action. SKIP ends the function before a single name is
    // compared; the other actions are handed on to the suffix check, which applies them.
    DDS_Long action = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
    if (!DDS_PropertyQosPolicy_parse_property_validation_action(&action, list)) {
        DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_s, "property_validation_action");
        return false;
    }
    if (action == DDS_PROPERTY_VALIDATION_ACTION_SKIP) {
        return true;
    }
    // Made without a prefix because the "prefix" entry stands in the list under that bare name.
    Reader<kParentKeys> r(list, nullptr);
    const char *prefix = r.value("prefix");
    // A temporary copy of the list without the entries the participant adds. Those are no
    // transport settings, and the check should see just names that are meant as such.
    DDS_PropertyQosPolicy settings;
    DDS_PropertyQosPolicy_initialize(&settings);
    auto *seq = const_cast<DDS_PropertySeq *>(&list->value);
    const DDS_Long length = DDS_PropertySeq_get_length(seq);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(seq, i);
        if (p->name != nullptr && !isAdded(p->name) &&
            DDS_PropertyQosPolicyHelper_add_property(&settings, p->name, p->value != nullptr ? p->value : "",
                                                     p->propagate) != DDS_RETCODE_OK) {
            // The temporary list owns its entries, so this early return has to release it as well.
            DDS_PropertyQosPolicy_finalize(&settings);
            DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "plugin properties");
            return false;
        }
    }
    // The result is kept in a variable so that the temporary list can be finalized before either
    // return.
    const bool valid_names = DDS_PropertyQosPolicy_validate_plugin_property_suffixes(
            &settings, prefix != nullptr ? prefix : "", valid, privateSuffixes, nullptr, action);
    DDS_PropertyQosPolicy_finalize(&settings);
    if (!valid_names) {
        DDSLog_exception(kSubmodule, VOX_LOG_INCONSISTENT_PROPERTY_s, prefix != nullptr ? prefix : "");
        return false;
    }
    return true;
}

/* A UDP set-up failing after its parent set-up leaves no comm ports list behind. */
DDS_Long failUdp(KOVA_Transport_UDP_Property_t *self, KOVA_Transport_PropertyAllocationInfo *owned)
{
    // The pointer and count are cleared but the flag is not. A later
    // KOVA_Transport_cleanupUDPProperty then passes null to std::free, which does nothing.
    if (owned->comm_ports_allocated) {
        std::free(self->comm_ports_list);
        self->comm_ports_list = nullptr;
        self->comm_ports_list_count = 0;
    }
    // The common failure value, returned from here so that a caller can release and fail in one
    // statement.
    return -1;
}

/* An IPv4 address goes to the last four octets of the transport address, an IPv6 one fills it. */
bool debuggingAddress(const char *text, DDS_Octet address[16])
{
    // inet_pton accepts numeric addresses and resolves no host names. Text that is neither IPv4
    // nor IPv6 gives false and leaves the address unchanged.
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text, &v4) == 1) {
        // Clears all sixteen octets first, so nothing of an earlier IPv6 address remains in front
        // of the four that are written.
        std::memset(address, 0, 16);
        std::memcpy(address + 12, &v4, 4);
        return true;
    }
    if (inet_pton(AF_INET6, text, &v6) == 1) {
        std::memcpy(address, &v6, 16);
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

// The size limit and the protocol overhead belong together: 65507 + 28 = 65535. Changing one calls
// for a look at the other.
const KOVA_Transport_UDP_Property_t KOVA_TRANSPORT_UDPV4_PROPERTY_DEFAULT =
        udpDefault(KOVA_TRANSPORT_CLASSID_UDPv4, 32, 65507, 1, 1, 28, 0, 0);
// Differs from plain UDPv4 in its 128 address bits, multicast being off, a port offset of 125 and
// a binding ping period of 1000.
const KOVA_Transport_UDP_Property_t KOVA_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT =
        udpDefault(KOVA_TRANSPORT_CLASSID_UDPv4_WAN, 128, 65507, 0, 1, 28, 125, 1000);
// The larger overhead lowers the size limit to match: 65487 + 48 = 65535. The checksum setting is
// 0 here, unlike in the two UDPv4 records.
const KOVA_Transport_UDP_Property_t KOVA_TRANSPORT_UDPV6_PROPERTY_DEFAULT =
        udpDefault(KOVA_TRANSPORT_CLASSID_UDPv6, 128, 65487, 1, 0, 48, 0, 0);
const KOVA_Transport_Shmem_Property_t KOVA_TRANSPORT_SHMEM_PROPERTY_DEFAULT = shmemDefault();
const KOVA_Transport_Intra_Property_t KOVA_TRANSPORT_INTRA_PROPERTY_DEFAULT = {
        parentDefault(KOVA_TRANSPORT_CLASSID_INTRA, 0, 0, 16, 9216)};

// Lays the list's settings over the values already in the record, so the caller fills in the
// transport's defaults first. Returns the number of settings applied, or -1. A failure can come
// after some members have been changed or lists allocated; `owned` records which interface lists
// need freeing.
DDS_Long KOVA_Transport_setupParentTransportProperty(KOVA_Transport_Property_t *self,
                                                     KOVA_Transport_PropertyAllocationInfo *owned,
                                                     const DDS_PropertyQosPolicy *list, const char *prefix)
{
    if (self == nullptr || owned == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "property" : "allocation");
        return -1;
    }
    Reader<kParentKeys> r(list, prefix);
    if (!r.integer("parent.classid", &self->classid)) {
        return -1;
    }
    // Read into a local so that the range check comes before the store: 200 is refused and the
    // record keeps its old count.
    DDS_Long bits = self->address_bit_count;
    if (!r.integer("parent.address_bit_count", &bits)) {
        return -1;
    }
    if (bits < -128 || bits > 128) {
        DDSLog_exception(kSubmodule, VOX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss, "parent.address_bit_count", "[-128, 128]");
        return -1;
    }
    self->address_bit_count = bits;
    // The bitmap names must match exactly, while the size names further down are compared without
    // regard to case. Both members also take a plain number, since symbolic() falls back to
    // integer().
    if (!r.symbolic("parent.properties_bitmap", &self->properties_bitmap,
                    {{"TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED", KOVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED},
                     {"KOVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED", KOVA_TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED},
                     {"TRANSPORT_PROPERTY_BITMAP_DEFAULT", KOVA_TRANSPORT_PROPERTIES_BITMAP_DEFAULT},
                     {"KOVA_TRANSPORT_PROPERTIES_BITMAP_DEFAULT", KOVA_TRANSPORT_PROPERTIES_BITMAP_DEFAULT}},
                    false) ||
        !r.integer("parent.gather_send_buffer_count_max", &self->gather_send_buffer_count_max) ||
        !r.symbolic("parent.message_size_max", &self->message_size_max,
                    {{"UDPV4_MESSAGE_SIZE_MAX_DEFAULT", 65507},
                     {"KOVA_TRANSPORT_UDPV4_MESSAGE_SIZE_MAX_DEFAULT", 65507},
                     {"UDPV4_PAYLOAD_SIZE_MAX", 65507},
                     {"KOVA_TRANSPORT_UDPV4_PAYLOAD_SIZE_MAX", 65507}},
                    true)) {
        return -1;
    }
    // Each list has its own ownership flag. If a later one fails, the flags of the earlier ones
    // are already set and tell cleanup what to free.
    if (!interfaceList(r, "parent.allow_interfaces", "parent.allow_interfaces_list", &self->allow_interfaces_list,
                       &self->allow_interfaces_list_length, &owned->allow_interfaces_list_allocated) ||
        !interfaceList(r, "parent.deny_interfaces", "parent.deny_interfaces_list", &self->deny_interfaces_list,
                       &self->deny_interfaces_list_length, &owned->deny_interfaces_list_allocated) ||
        !interfaceList(r, "parent.allow_multicast_interfaces", "parent.allow_multicast_interfaces_list",
                       &self->allow_multicast_interfaces_list, &self->allow_multicast_interfaces_list_length,
                       &owned->allow_multicast_interfaces_list_allocated) ||
        !interfaceList(r, "parent.deny_multicast_interfaces", "parent.deny_multicast_interfaces_list",
                       &self->deny_multicast_interfaces_list, &self->deny_multicast_interfaces_list_length,
                       &owned->deny_multicast_interfaces_list_allocated)) {
        return -1;
    }
    /* The thread name prefix is always an owned string after a successful set-up. */
    self->thread_name_prefix = nullptr;
    // Three sources in order of precedence: the transport's own setting, cut to 8 characters; the
    // participant's entry, at full length; then a fixed text. The fixed text does not come from
    // the list, so it is not counted.
    if (const char *text = r.value("parent.thread_name_prefix")) {
        if (!setThreadNamePrefix(self, text, true)) {
            return -1;
        }
        ++r.count;
    } else if (const char *text2 = r.value("thread_name_prefix")) {
        if (!setThreadNamePrefix(self, text2, false)) {
            return -1;
        }
        ++r.count;
    } else if (!setThreadNamePrefix(self, "rTr#####", false)) {
        return -1;
    }
    // Both symbolic names for an unlimited number of interfaces store -1 and are matched without
    // regard to case.
    if (!guidPrefix(r, self) ||
        !r.symbolic("parent.max_interface_count", &self->max_interface_count,
                    {{"DDS_LENGTH_UNLIMITED", -1}, {"LENGTH_UNLIMITED", -1}}, true)) {
        return -1;
    }
    return r.count;
}

// Frees the interface lists whose flags the set-up raised. A list that came with the defaults has
// no flag and is left alone.
void KOVA_Transport_cleanupParentTransportProperty(KOVA_Transport_Property_t *self,
                                                   KOVA_Transport_PropertyAllocationInfo *owned)
{
    if (self == nullptr || owned == nullptr) {
        return;
    }
    if (owned->allow_interfaces_list_allocated) {
        freeInterfaceList(&self->allow_interfaces_list, &self->allow_interfaces_list_length);
    }
    if (owned->deny_interfaces_list_allocated) {
        freeInterfaceList(&self->deny_interfaces_list, &self->deny_interfaces_list_length);
    }
    if (owned->allow_multicast_interfaces_list_allocated) {
        freeInterfaceList(&self->allow_multicast_interfaces_list, &self->allow_multicast_interfaces_list_length);
    }
    if (owned->deny_multicast_interfaces_list_allocated) {
        freeInterfaceList(&self->deny_multicast_interfaces_list, &self->deny_multicast_interfaces_list_length);
    }
    // Has no ownership flag, because a successful set-up leaves an owned string here. A caller
    // must not put a borrowed string into this member before cleanup.
    DDS_String_free(self->thread_name_prefix);
    self->thread_name_prefix = nullptr;
}

// Serves the UDP transports: parent settings first, then name validation, then the UDP settings in
// turn. Returns the number of settings applied, parent's included, or -1. class_id selects the
// validation tables and the extra names for send_blocking; it is not stored in the record.
DDS_Long KOVA_Transport_setupUDPProperty(KOVA_Transport_UDP_Property_t *self,
                                         KOVA_Transport_PropertyAllocationInfo *owned,
                                         const DDS_PropertyQosPolicy *list, const char *prefix, DDS_Long class_id)
{
    // A null record is passed on as a null parent, which the parent set-up logs and refuses. After
    // this check the code below can use `self` and `owned` without testing them.
    const DDS_Long parent = KOVA_Transport_setupParentTransportProperty(self != nullptr ? &self->parent : nullptr,
                                                                        owned, list, prefix);
    if (parent < 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_s, "parent properties");
        return -1;
    }
    Reader<kUdpKeys> r(list, prefix);
    // Continues from the parent's count, so the result covers both parts.
    r.count = parent;
    // Without a prefix the list holds bare names, among them the entries the participant adds.
    // Then the "prefix" entry is counted and the names are validated; with a prefix both steps are
    // left out.
    if (prefix == nullptr) {
        if (r.value("prefix") != nullptr) {
            ++r.count;
        }
        const char *const *valid = nullptr;
        const char *const *privateSuffixes = nullptr;
        if (class_id == KOVA_TRANSPORT_CLASSID_UDPv4) {
            valid = PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4;
            privateSuffixes = PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4;
        } else if (class_id == KOVA_TRANSPORT_CLASSID_UDPv4_WAN) {
            valid = PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4_WAN;
            privateSuffixes = PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4_WAN;
        } else if (class_id == KOVA_TRANSPORT_CLASSID_UDPv6 || class_id == KOVA_TRANSPORT_CLASSID_UDPv6_510) {
            // The two UDPv6 class ids share one pair of tables. A class id that matches none of
            // the branches leaves `valid` null, and validation is skipped.
            valid = PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV6;
            privateSuffixes = PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV6;
        }
        if (valid != nullptr && !validateNames(list, valid, privateSuffixes)) {
            return failUdp(self, owned);
        }
    }
    std::initializer_list<std::pair<const char *, DDS_Long>> blocking = {
            {"TRANSPORT_BLOCKING_ALWAYS", 1}, {"KOVA_TRANSPORT_UDP_BLOCKING_ALWAYS", 1},
            {"TRANSPORT_BLOCKING_NEVER", 0},  {"KOVA_TRANSPORT_UDP_BLOCKING_NEVER", 0}};
    // A vector, because names for the class are added to the four common ones: the UDPv4 names for
    // the plain and WAN transports, the UDPv6 names for UDPv6. Other class ids keep the common
    // four.
    std::vector<std::pair<const char *, DDS_Long>> blockingNames(blocking);
    if (class_id == KOVA_TRANSPORT_CLASSID_UDPv4 || class_id == KOVA_TRANSPORT_CLASSID_UDPv4_WAN) {
        blockingNames.push_back({"KOVA_TRANSPORT_UDPV4_BLOCKING_ALWAYS", 1});
        blockingNames.push_back({"KOVA_TRANSPORT_UDPV4_BLOCKING_NEVER", 0});
    } else if (class_id == KOVA_TRANSPORT_CLASSID_UDPv6) {
        blockingNames.push_back({"KOVA_TRANSPORT_UDPV6_BLOCKING_ALWAYS", 1});
        blockingNames.push_back({"KOVA_TRANSPORT_UDPV6_BLOCKING_NEVER", 0});
    }
    // The chain stops at the first bad value, with the settings before it already stored.
    // ignore_loopback_interface is read as an integer because its default is -1, which a boolean
    // could not express.
    bool ok = r.integer("send_socket_buffer_size", &self->send_socket_buffer_size) &&
              r.integer("recv_socket_buffer_size", &self->recv_socket_buffer_size) &&
              r.boolean("unicast_enabled", &self->unicast_enabled) &&
              r.boolean("multicast_enabled", &self->multicast_enabled) &&
              r.integer("multicast_ttl", &self->multicast_ttl) &&
              r.boolean("multicast_loopback_disabled", &self->multicast_loopback_disabled) &&
              r.integer("ignore_loopback_interface", &self->ignore_loopback_interface) &&
              r.boolean("ignore_nonup_interfaces", &self->ignore_nonup_interfaces) &&
              r.boolean("ignore_nonrunning_interfaces", &self->ignore_nonrunning_interfaces) &&
              r.boolean("no_zero_copy", &self->no_zero_copy);
    if (ok) {
        // Not read with symbolic(), which would take any integer. Here "1" matches the first entry
        // and "0" the first one with value 0, while "2" matches none and fails.
        if (const char *text = r.value("send_blocking")) {
            bool found = false;
            for (const auto &[name, v] : blockingNames) {
                if (std::strcmp(text, name) == 0 || (std::strcmp(text, v == 1 ? "1" : "0") == 0)) {
                    self->send_blocking = v;
                    found = true;
                    break;
                }
            }
            // fail() logs and returns false, so `ok` ends up equal to `found`.
            ok = found || r.fail("send_blocking", text);
            r.count += found ? 1 : 0;
        }
    }
    // Does nothing if an earlier step has failed: && then skips the whole chain, and the record
    // keeps its values for these members.
    ok = ok && r.boolean("enable_v4mapped", &self->enable_v4mapped) &&
         r.boolean("use_checksum", &self->use_checksum) &&
         r.unsignedInteger("transport_priority_mask", &self->transport_priority_mask) &&
         r.integer("transport_priority_mapping_low", &self->transport_priority_mapping_low) &&
         r.integer("transport_priority_mapping_high", &self->transport_priority_mapping_high) &&
         r.integer("send_ping", &self->send_ping) &&
         r.boolean("force_interface_poll_detection", &self->force_interface_poll_detection) &&
         r.unsignedInteger("interface_poll_period", &self->interface_poll_period) &&
         r.boolean("reuse_multicast_receive_resource", &self->reuse_multicast_receive_resource) &&
         r.integer("protocol_overhead_max", &self->protocol_overhead_max) &&
         r.boolean("disable_interface_tracking", &self->disable_interface_tracking);
    if (ok) {
        if (const char *text = r.value("public_address")) {
            // Duplicated before the old string is released, so running out of memory leaves the
            // record with its previous address.
            char *copy = DDS_String_dup(text);
            if (copy == nullptr) {
                DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "ERROR: Out of resources for public_address. ");
                return failUdp(self, owned);
            }
            // The flag tells an address this record owns from one that came with the defaults,
            // which must not be freed here.
            if (owned->public_address_allocated) {
                DDS_String_free(self->public_address);
            }
            self->public_address = copy;
            owned->public_address_allocated = 1;
            ++r.count;
        }
        if (const char *text = r.value("comm_ports")) {
            int32_t port = 0;
            KOVA_Transport_UDP_WAN_CommPortsMappingInfo *mappings = nullptr;
            DDS_Long count = 0;
            // Two forms are accepted. A plain number such as "7400" makes one mapping with 7400 as
            // the rtps, host and public port. Any other text goes to the plug-in support's parser,
            // which fills in the list and its length.
            if (ZIZOString_strToLong(text, &port)) {
                // Allocated with calloc because the list is released with std::free in several
                // places. A list from the parser takes the same route, so it has to come from the
                // same allocator.
                mappings = static_cast<KOVA_Transport_UDP_WAN_CommPortsMappingInfo *>(
                        std::calloc(1, sizeof(KOVA_Transport_UDP_WAN_CommPortsMappingInfo)));
                if (mappings == nullptr) {
                    DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "commPortsList");
                    return failUdp(self, owned);
                }
                mappings->rtps = port;
                mappings->host = static_cast<DDS_UnsignedShort>(port);
                mappings->public_port = static_cast<DDS_UnsignedShort>(port);
                count = 1;
            } else if (DDS_DomainParticipant_get_plugin_supportI() == nullptr ||
                       !DDS_DomainParticipant_get_plugin_supportI()->parse_comm_ports(&mappings, &count, text)) {
                (void) r.fail("comm_ports", text);
                return failUdp(self, owned);
            }
            // The old list is released after the new one has been built, and just when the record
            // owns it.
            if (owned->comm_ports_allocated) {
                std::free(self->comm_ports_list);
            }
            self->comm_ports_list = mappings;
            self->comm_ports_list_count = count;
            owned->comm_ports_allocated = 1;
            ++r.count;
        }
    }
    if (ok) {
        // The listener's address arrives as the text of a number, which is turned back into a
        // pointer.
        if (const char *text = r.value("wan_listener_ptr")) {
            char *end = nullptr;
            // std::strtoull sets errno on overflow but does not clear it on success, so an old
            // value would look like a failure below.
            errno = 0;
            // Base 0 lets the text choose the notation: "31", "0x1f" and "037" all give 31.
            const unsigned long long v = std::strtoull(text, &end, 0);
            // Refuses an empty text, characters left after the number, a value too large for the
            // type, and one too large for a pointer on this platform.
            if (*text == '\0' || *end != '\0' || errno != 0 || v > UINTPTR_MAX) {
                (void) r.fail("wan_listener_ptr", text);
                return failUdp(self, owned);
            }
            // The record refers to the listener without owning it; the cleanup functions leave it
            // alone.
            self->wan_listener = reinterpret_cast<void *>(static_cast<uintptr_t>(v));
            ++r.count;
        }
    }
    ok = ok && r.unsignedInteger("join_multicast_group_timeout", &self->join_multicast_group_timeout) &&
         r.integer("port_offset", &self->port_offset) &&
         r.unsignedInteger("binding_ping_period", &self->binding_ping_period);
    if (ok) {
        if (const char *text = r.value("binding_ping_mapping_expiration")) {
            uint32_t v = 0;
            // Stores and counts like unsignedInteger(), but reports a bad value through the
            // conversion template message, which names the key without its prefix.
            if (!ZIZOString_strToUnsignedLong(text, &v)) {
                DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CONVERT_TEMPLATE, "'%s' value",
                                         "binding_ping_mapping_expiration");
                ok = false;
            } else {
                self->binding_ping_mapping_expiration = v;
                ++r.count;
            }
        }
    }
    ok = ok && r.boolean("gather_detailed_statistics", &self->gather_detailed_statistics);
    // The common exit for failures recorded in `ok`; the steps that return early call failUdp
    // themselves.
    if (!ok) {
        return failUdp(self, owned);
    }
    return r.count;
}

// Releases the UDP members first and the parent's last. The address and the ports list are freed
// just when their flags say the record owns them, so defaults are not touched.
void KOVA_Transport_cleanupUDPProperty(KOVA_Transport_UDP_Property_t *self, KOVA_Transport_PropertyAllocationInfo *owned)
{
    if (self == nullptr || owned == nullptr) {
        return;
    }
    if (owned->public_address_allocated) {
        DDS_String_free(self->public_address);
        self->public_address = nullptr;
    }
    if (owned->comm_ports_allocated) {
        std::free(self->comm_ports_list);
        self->comm_ports_list = nullptr;
        self->comm_ports_list_count = 0;
    }
    KOVA_Transport_cleanupParentTransportProperty(&self->parent, owned);
}

// The class id brings in the UDPv4 tables and the UDPv4 names for send_blocking. The record should
// already hold the UDPv4 defaults, since settings missing from the list keep the values found
// there.
DDS_Long KOVA_Transport_setupUDPv4Property(KOVA_Transport_UDP_Property_t *self, KOVA_Transport_PropertyAllocationInfo *owned,
                                           const DDS_PropertyQosPolicy *list, const char *prefix)
{
    return KOVA_Transport_setupUDPProperty(self, owned, list, prefix, KOVA_TRANSPORT_CLASSID_UDPv4);
}

// Validates against the WAN tables but accepts the same send_blocking names as plain UDPv4.
DDS_Long KOVA_Transport_setupUDPv4WanProperty(KOVA_Transport_UDP_Property_t *self,
                                              KOVA_Transport_PropertyAllocationInfo *owned,
                                              const DDS_PropertyQosPolicy *list, const char *prefix)
{
    return KOVA_Transport_setupUDPProperty(self, owned, list, prefix, KOVA_TRANSPORT_CLASSID_UDPv4_WAN);
}

// Uses the UDPv6 tables and accepts the UDPv6 names for send_blocking instead of the UDPv4 ones.
DDS_Long KOVA_Transport_setupUDPv6Property(KOVA_Transport_UDP_Property_t *self, KOVA_Transport_PropertyAllocationInfo *owned,
                                           const DDS_PropertyQosPolicy *list, const char *prefix)
{
    return KOVA_Transport_setupUDPProperty(self, owned, list, prefix, KOVA_TRANSPORT_CLASSID_UDPv6);
}

// The UDP cleanups share one body: the flags in `owned` already say what there is to free, so the
// class makes no difference.
void KOVA_Transport_cleanupUDPv4Property(KOVA_Transport_UDP_Property_t *self, KOVA_Transport_PropertyAllocationInfo *owned)
{
    KOVA_Transport_cleanupUDPProperty(self, owned);
}

void KOVA_Transport_cleanupUDPv4WanProperty(KOVA_Transport_UDP_Property_t *self,
                                            KOVA_Transport_PropertyAllocationInfo *owned)
{
    KOVA_Transport_cleanupUDPProperty(self, owned);
}

void KOVA_Transport_cleanupUDPv6Property(KOVA_Transport_UDP_Property_t *self, KOVA_Transport_PropertyAllocationInfo *owned)
{
    KOVA_Transport_cleanupUDPProperty(self, owned);
}

/* The shared-memory set-up's host id and network address: "host_id" when given, else by the wire
 * protocol's automatic-id kind (the host's unique id for the UUID kind, which may itself become the
 * network address); an address still unset is generated from the class id and the host id. */
static bool shmemHostAndNetworkAddress(KOVA_Transport_Shmem_Property_t *self, Reader<kShmemKeys> &r,
                                       const DDS_WireProtocolQosPolicy *wire, DDS_RtpsAppIdGenerator *generator,
                                       const DDS_ProductVersion_t *minimum_version)
{
    // Stays 0 when no source below supplies a host id, for example without a wire policy or a
    // generator.
    DDS_UnsignedLong hostId = 0;
    if (r.value("host_id") != nullptr) {
        // An explicit host id ends the search for one: neither the wire policy nor the generator
        // is consulted.
        if (!r.unsignedInteger("host_id", &hostId)) {
            return false;
        }
    } else if (wire != nullptr) {
        if (wire->rtps_auto_id_kind == DDS_RTPS_AUTO_ID_FROM_UUID) {
            uint8_t uuid[16] = {};
            VOXOsapiHost_getUniqueId(uuid);
            DDS_Long uuidIsAddress = 0;
            // An explicit setting decides first. Without it a minimum version decides, provided
            // one is given; otherwise the unique id is not taken as the whole address.
            if (r.value("use_530_from_uuid_locator") != nullptr) {
                if (!r.boolean("use_530_from_uuid_locator", &uuidIsAddress)) {
                    return false;
                }
            } else if (minimum_version != nullptr && (minimum_version->major | minimum_version->minor |
                                                      minimum_version->release | minimum_version->revision) != 0) {
                const DDS_ProductVersion_t v60 = {6, 0, 0, 0};
                uuidIsAddress = DDS_ProductVersion_compare(minimum_version, &v60) < 0 ? 1 : 0;
                ++r.count;
            }
            if (uuidIsAddress != 0) {
                // Copies all 16 octets, whatever the address bit count says.
                std::memcpy(self->network_address, uuid, sizeof(uuid));
            } else {
                DDS_Long octets = self->parent.address_bit_count;
                // Turns the bit count into whole octets whatever its sign: -96 gives 12, 128 gives
                // 16. The cap at 16 keeps the copies below within the address array.
                octets = (octets < 0 ? -octets : octets) / 8;
                octets = octets > 16 ? 16 : octets;
                // In this mode the address is taken from the participant's GUID prefix, not from
                // the host's unique id.
                if (self->address_mode == 2) {
                    uint8_t prefix[12];
                    for (int word = 0; word < 3; ++word) {
                        const DDS_UnsignedLong value = self->parent.participant_guid_prefix[word];
                        // Writes each word with its most significant octet first, so the result
                        // does not depend on the machine's byte order: 0x01020304 becomes 1, 2, 3,
                        // 4.
                        prefix[4 * word] = static_cast<uint8_t>(value >> 24);
                        prefix[4 * word + 1] = static_cast<uint8_t>(value >> 16);
                        prefix[4 * word + 2] = static_cast<uint8_t>(value >> 8);
                        prefix[4 * word + 3] = static_cast<uint8_t>(value);
                    }
                    // The prefix has 12 octets while the address part may have 16, so the copy
                    // stops at 12.
                    std::memcpy(self->network_address, prefix, static_cast<size_t>(octets > 12 ? 12 : octets));
                } else if (uuid[0] == 127 && uuid[1] == 0 && uuid[2] == 0 && uuid[3] == 1) {
                    // A unique id that starts with the loopback address would be the same on many
                    // hosts. The generator's host id is taken instead, and an address still unset
                    // gets it further down.
                    hostId = generator != nullptr ? DDS_RtpsAppIdGenerator_get_rtps_host_id(generator) : 0;
                } else {
                    std::memcpy(self->network_address, uuid, static_cast<size_t>(octets));
                }
            }
        } else if (wire->rtps_auto_id_kind == DDS_RTPS_AUTO_ID_FROM_MAC) {
            hostId = generator != nullptr ? DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(generator) : 0;
        } else {
            // A configured host id wins; 0 counts as not configured and hands the choice to the
            // generator, if there is one.
            hostId = wire->rtps_host_id != 0 ? wire->rtps_host_id
                                             : (generator != nullptr ? DDS_RtpsAppIdGenerator_get_rtps_host_id(generator)
                                                                     : 0);
        }
    }
    // An address of sixteen zero octets counts as unset. One copied above, or already in the
    // record before the call, is kept, and the host id is then not used.
    static const uint8_t kUnset[16] = {};
    if (std::memcmp(self->network_address, kUnset, sizeof(kUnset)) == 0) {
        /* The default network address of the class: the host id in the last word of the 96-bit
         * network part (octets 8 to 11), the rest zero. */
        self->network_address[8] = static_cast<uint8_t>(hostId >> 24);
        // Most significant octet first: the host id 0x0A0B0C0D fills octets 8 to 11 with 0x0A,
        // 0x0B, 0x0C and 0x0D.
        self->network_address[9] = static_cast<uint8_t>(hostId >> 16);
        self->network_address[10] = static_cast<uint8_t>(hostId >> 8);
        self->network_address[11] = static_cast<uint8_t>(hostId);
    }
    return true;
}

// Applies the parent settings, validates the names, reads the shared-memory settings, then settles
// the compatibility level and the network address. Keys are looked up without a prefix. Returns
// the number of settings applied, or -1; KOVA_Transport_cleanupShmemProperty releases what the
// parent set-up allocated.
DDS_Long KOVA_Transport_setupShmemProperty(KOVA_Transport_Shmem_Property_t *self,
                                           KOVA_Transport_PropertyAllocationInfo *owned,
                                           const DDS_PropertyQosPolicy *list, const DDS_WireProtocolQosPolicy *wire,
                                           DDS_RtpsAppIdGenerator *generator,
                                           const DDS_ProductVersion_t *minimum_version)
{
    // Also the null check for this function: a null record or allocation info comes back as -1,
    // before `self` is used directly.
    const DDS_Long parent = KOVA_Transport_setupParentTransportProperty(self != nullptr ? &self->parent : nullptr,
                                                                        owned, list, nullptr);
    if (parent < 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_PARSER_FAILURE_s, "parent properties");
        return -1;
    }
    Reader<kShmemKeys> r(list, nullptr);
    r.count = parent;
    // The entry is no setting of the transport, but it is one the set-up makes use of, so it is
    // included in the count.
    if (r.value("prefix") != nullptr) {
        ++r.count;
    }
    // Runs on every call, unlike in the UDP set-up, because this list comes without a prefix
    // argument.
    if (!validateNames(list, PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_SHMEM, PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_SHMEM)) {
        return -1;
    }
    // As in the UDP set-up, the first bad value ends the chain and earlier members keep what was
    // read.
    bool ok = r.integer("received_message_count_max", &self->received_message_count_max) &&
              r.integer("receive_buffer_size", &self->receive_buffer_size) &&
              r.integer("segmentKeyOffset", &self->segment_key_offset) &&
              r.integer("segmentKeyFactor", &self->segment_key_factor) &&
              r.integer("semaphoreKeyOffset", &self->semaphore_key_offset) &&
              r.integer("semaphoreKeyFactor", &self->semaphore_key_factor) &&
              r.integer("mutexKeyOffset", &self->mutex_key_offset) &&
              r.integer("mutexKeyFactor", &self->mutex_key_factor) &&
              r.boolean("enable_udp_debugging", &self->enable_udp_debugging);
    // The debugging address and port matter just when debugging is on. Otherwise both keys are
    // passed over: their values are not parsed, and they do not add to the count.
    if (ok && self->enable_udp_debugging) {
        if (const char *text = r.value("udp_debugging_address")) {
            if (!debuggingAddress(text, self->udp_debugging_address)) {
                DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "resolve UDP debugging IP address");
                return -1;
            }
            ++r.count;
        }
        ok = r.unsignedInteger("udp_debugging_port", &self->udp_debugging_port);
    }
    ok = ok && r.unsignedInteger("maxAllowedWriterDurationMillisec", &self->max_allowed_writer_duration_ms);
    if (!ok) {
        return -1;
    }
    /* Robust shared-memory mutexes need the level that knows them. */
    const bool robust = VOXOsapiSharedMemorySemMutex_useRobustMutex() != VOX_FALSE;
    // Applies with or without a minimum version: the default level 2 becomes 5, and a level
    // already above 4 is kept.
    if (robust && self->compatibility_level <= 4) {
        self->compatibility_level = 5;
    }
    // The four parts combined with | give 0 just when every one of them is 0, and such a version
    // is treated as not given.
    if (minimum_version != nullptr &&
        (minimum_version->major | minimum_version->minor | minimum_version->release | minimum_version->revision) != 0) {
        const DDS_ProductVersion_t v61 = {6, 1, 0, 0};
        const DDS_ProductVersion_t v4554 = {4, 5, 54, 0};
        if (robust) {
            self->compatibility_level = 5;
        } else if (DDS_ProductVersion_compare(minimum_version, &v61) >= 0) {
            self->compatibility_level = 4;
        } else if (DDS_ProductVersion_compare(minimum_version, &v4554) >= 0) {
            self->compatibility_level = 2;
        } else {
            self->compatibility_level = 1;
        }
        ++r.count;
    }
    // Has to follow the parent set-up, because it reads the address bit count and the GUID prefix
    // that the list may have changed.
    if (!shmemHostAndNetworkAddress(self, r, wire, generator, minimum_version)) {
        return -1;
    }
    return r.count;
}

// Tests the record here because the address of its parent member is needed; a null `owned` is
// caught by the parent cleanup.
void KOVA_Transport_cleanupShmemProperty(KOVA_Transport_Shmem_Property_t *self, KOVA_Transport_PropertyAllocationInfo *owned)
{
    if (self != nullptr) {
        KOVA_Transport_cleanupParentTransportProperty(&self->parent, owned);
    }
}

}  // extern "C"
