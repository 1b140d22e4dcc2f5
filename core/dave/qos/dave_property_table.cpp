// Builds the property tables of dave_property_table.h at compile time from the lists of
// dave_property_names_list.h, so that a new name is added in one place only.
#include "dave/qos/dave_property_table.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "dave/qos/dave_property_names_list.h"

namespace {

// Compile-time counterpart of strcmp, which cannot be relied on in a constant expression. The loop
// ends at a's terminator or at the first difference, and b ending first counts as a difference, so
// neither string is read past its end. For "ab" and "abc" it stops at a's terminator and returns 0
// - 99 = -99.
constexpr int compareText(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // The casts give strcmp's unsigned byte order. Where char is signed, a byte of 0x80 or more
    // would otherwise sort before ASCII and break a search that uses strcmp.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}
constexpr bool sameText(const char *a, const char *b) { return compareText(a, b) == 0; }

// ---- Names and prefixes per entity kind ----

struct PrefixRow {
    int kinds;
    const char *prefix;
};
// A row can carry several entity kinds as bits of kinds and then lands in the table of each.
// isPublic is compared for equality with 0 or 1, so another value would keep the name out of both
// the public and the private tables. mutability goes into kNoPluginAttributes.
struct NameRow {
    int kinds;
    int isPublic;
    const char *name;
    int mutability;
};
// Each list entry expands to one initializer with its own comma; a comma after the last one is
// allowed in a braced list.
#define DAVE_PREFIX_ROW(KINDS, PREFIX) PrefixRow {KINDS, PREFIX},
#define DAVE_NAME_ROW(KINDS, PUBLIC, NAME, MUTABILITY) NameRow {KINDS, PUBLIC, NAME, MUTABILITY},
constexpr PrefixRow kPrefixes[] = {DAVE_PROPERTY_PREFIX_LIST(DAVE_PREFIX_ROW)};
constexpr NameRow kNames[] = {DAVE_PROPERTY_NAME_LIST(DAVE_NAME_ROW)};

constexpr std::size_t countPrefixes(int kind)
{
    return static_cast<std::size_t>(
            std::count_if(std::begin(kPrefixes), std::end(kPrefixes), [kind](const PrefixRow &r) { return (r.kinds & kind) != 0; }));
}
// Kind is a template argument because the array size needs countPrefixes(Kind) as a constant
// expression, which a function parameter cannot give. The extra element holds the terminator.
template <int Kind>
constexpr auto prefixesOf()
{
    std::array<const char *, countPrefixes(Kind) + 1> out {};
    std::size_t n = 0;
    for (const PrefixRow &row : kPrefixes) {
        // Must stay the same test as in countPrefixes. A looser test would write past the array,
        // which constant evaluation rejects at compile time; a stricter one would leave null
        // pointers after the terminator.
        if ((row.kinds & Kind) != 0) {
            out[n++] = row.prefix;
        }
    }
    // With three matching rows, n is 3 here and the array has four elements, so the empty string
    // fills the last one.
    out[n] = "";
    return out;
}

constexpr std::size_t countNames(int kind, int isPublic)
{
    return static_cast<std::size_t>(std::count_if(std::begin(kNames), std::end(kNames), [=](const NameRow &r) {
        return (r.kinds & kind) != 0 && r.isPublic == isPublic;
    }));
}
// Counts, then fills, like prefixesOf, with the filter of countNames. The names keep the order of
// the list; they are not sorted like the attribute arrays below.
template <int Kind, int Public>
constexpr auto namesOf()
{
    std::array<const char *, countNames(Kind, Public) + 1> out {};
    std::size_t n = 0;
    for (const NameRow &row : kNames) {
        if ((row.kinds & Kind) != 0 && row.isPublic == Public) {
            out[n++] = row.name;
        }
    }
    out[n] = "";
    return out;
}

// These arrays have static storage duration, so the pointers to them exported at the end stay
// valid for the whole run.
constexpr auto kParticipantPrefixes = prefixesOf<DAVE_PROPERTY_P>();
constexpr auto kWriterPrefixes = prefixesOf<DAVE_PROPERTY_W>();
constexpr auto kReaderPrefixes = prefixesOf<DAVE_PROPERTY_R>();
constexpr auto kParticipantPublic = namesOf<DAVE_PROPERTY_P, 1>();
constexpr auto kWriterPublic = namesOf<DAVE_PROPERTY_W, 1>();
constexpr auto kReaderPublic = namesOf<DAVE_PROPERTY_R, 1>();
constexpr auto kParticipantPrivate = namesOf<DAVE_PROPERTY_P, 0>();
constexpr auto kWriterPrivate = namesOf<DAVE_PROPERTY_W, 0>();
constexpr auto kReaderPrivate = namesOf<DAVE_PROPERTY_R, 0>();

// ---- Plug-in suffixes ----

constexpr int kUdpv4 = DAVE_PROPERTY_UDPV4;
constexpr int kUdpv6 = DAVE_PROPERTY_UDPV6;
constexpr int kShmem = DAVE_PROPERTY_SHMEM;
// This mask comes from transportRows instead of the plain constant. The filters below accept a row
// that shares at least one bit with the mask, so a mask of several bits selects the rows of all of
// them.
constexpr int kUdpv4Wan = vox::dave::property::transportRows(DAVE_PROPERTY_UDPV4_WAN);

using TransportSuffixRow = vox::dave::property::TransportSettingRow;
// A reference to the array, not a pointer, keeps its bound, which std::begin, std::end and the
// range loops need.
constexpr const auto &kTransportSuffixes = vox::dave::property::kTransportSettings;

constexpr std::size_t countTransportSuffixes(int transport, int isPublic)
{
    return static_cast<std::size_t>(
            std::count_if(std::begin(kTransportSuffixes), std::end(kTransportSuffixes), [=](const TransportSuffixRow &r) {
                return (r.transports & transport) != 0 && r.isPublic == isPublic;
            }));
}
// The third use of the count-then-fill scheme: the row test must agree with
// countTransportSuffixes. A suffix shared by two transports is listed once in the table of each.
template <int Transport, int Public>
constexpr auto transportSuffixesOf()
{
    std::array<const char *, countTransportSuffixes(Transport, Public) + 1> out {};
    std::size_t n = 0;
    for (const TransportSuffixRow &row : kTransportSuffixes) {
        if ((row.transports & Transport) != 0 && row.isPublic == Public) {
            out[n++] = row.suffix;
        }
    }
    out[n] = "";
    return out;
}

constexpr auto kUdpv4Public = transportSuffixesOf<kUdpv4, 1>();
constexpr auto kUdpv4Private = transportSuffixesOf<kUdpv4, 0>();
constexpr auto kUdpv6Public = transportSuffixesOf<kUdpv6, 1>();
constexpr auto kUdpv6Private = transportSuffixesOf<kUdpv6, 0>();
constexpr auto kUdpv4WanPublic = transportSuffixesOf<kUdpv4Wan, 1>();
constexpr auto kUdpv4WanPrivate = transportSuffixesOf<kUdpv4Wan, 0>();
constexpr auto kShmemPublic = transportSuffixesOf<kShmem, 1>();
constexpr auto kShmemPrivate = transportSuffixesOf<kShmem, 0>();

// Rows are keyed by a kind text, not by a bit mask, so each row belongs to one kind and is
// selected with sameText.
struct PluginSuffixRow {
    const char *kind;
    const char *suffix;
};
#define DAVE_LOADED_SUFFIX(SUFFIX) SUFFIX,
#define DAVE_PLUGIN_SUFFIX_ROW(KIND, SUFFIX) PluginSuffixRow {KIND, SUFFIX},
constexpr const char *kLoadedSuffixes[] = {DAVE_PROPERTY_LOADED_PLUGIN_SUFFIX_LIST(DAVE_LOADED_SUFFIX)};
constexpr PluginSuffixRow kPluginSuffixes[] = {DAVE_PROPERTY_PLUGIN_SUFFIX_LIST(DAVE_PLUGIN_SUFFIX_ROW)};

constexpr std::size_t countPluginSuffixes(const char *kind)
{
    return static_cast<std::size_t>(std::count_if(std::begin(kPluginSuffixes), std::end(kPluginSuffixes),
                                                   [=](const PluginSuffixRow &r) { return sameText(r.kind, kind); }));
}

// The suffixes of a plug-in kind: how it is loaded (when Loaded), then its own settings.
template <bool Loaded>
struct PluginSuffixes {
    // N is the number of suffixes without the terminator. The caller has to supply it, because
    // kind is a function parameter and cannot size the array; the two macros below work it out.
    template <std::size_t N>
    static constexpr auto of(const char *kind)
    {
        std::array<const char *, N + 1> out {};
        std::size_t n = 0;
        // The loading suffixes come first and are the same for each loaded kind. With two of them
        // and three rows of the kind's own, N is 5, the own rows start at index 2 and the
        // terminator sits at index 5.
        if constexpr (Loaded) {
            for (const char *suffix : kLoadedSuffixes) {
                out[n++] = suffix;
            }
        }
        for (const PluginSuffixRow &row : kPluginSuffixes) {
            if (sameText(row.kind, kind)) {
                out[n++] = row.suffix;
            }
        }
        out[n] = "";
        return out;
    }
};
// KIND is expanded twice so that the size and the row filter use the same text. Calling the
// template by hand with differing texts could leave null elements or fail to compile.
#define DAVE_LOADED_PLUGIN_SUFFIXES(KIND) \
    PluginSuffixes<true>::of<std::size(kLoadedSuffixes) + countPluginSuffixes(KIND)>(KIND)
#define DAVE_OWN_PLUGIN_SUFFIXES(KIND) PluginSuffixes<false>::of<countPluginSuffixes(KIND)>(KIND)

// The text must match the kind column of the plug-in suffix list exactly, including case. A
// misspelt kind still compiles and yields just the loading suffixes.
constexpr auto kTcpv4Public = DAVE_LOADED_PLUGIN_SUFFIXES("TCPV4");
constexpr auto kTcpv6Public = DAVE_LOADED_PLUGIN_SUFFIXES("TCPV6");
constexpr auto kTlsv4Public = DAVE_LOADED_PLUGIN_SUFFIXES("TLSV4");
constexpr auto kDtlsPublic = DAVE_LOADED_PLUGIN_SUFFIXES("DTLS");
constexpr auto kDiscoveryPublic = DAVE_LOADED_PLUGIN_SUFFIXES("ZAZEVIZEVURE");
constexpr auto kSecurityPublic = DAVE_LOADED_PLUGIN_SUFFIXES("SECURITY");
constexpr auto kMonitoringPublic = DAVE_LOADED_PLUGIN_SUFFIXES("MONITORING");
// These two kinds take no loading suffixes; their records below also have an empty create
// function. A misspelt kind here would give an empty table.
constexpr auto kWriterHistoryPublic = DAVE_OWN_PLUGIN_SUFFIXES("WRITER_HISTORY");
constexpr auto kFlowControllerPublic = DAVE_OWN_PLUGIN_SUFFIXES("FLOW_CONTROLLER");
// Stands in for a missing private table: a walk to the empty string ends at once, and the records
// pair it with a count of 0.
constexpr std::array<const char *, 1> kNoSuffixes = {""};

// Leaves out the terminator: an array of four elements counts as 3. This is correct because the
// builders above fill each element before the last.
template <std::size_t N>
constexpr int32_t countOf(const std::array<const char *, N> &) { return static_cast<int32_t>(N - 1); }

// ---- Mutability ----

constexpr bool attributeLess(const DAVEPropertyAttribute &a, const DAVEPropertyAttribute &b)
{
    return compareText(a.name, b.name) < 0;
}

// Takes each row of the name list, whatever its entity kinds and whether public or private. Rows
// are not merged, so a name listed twice appears twice. There is no terminator, hence the separate
// count exported below.
constexpr auto kNoPluginAttributes = [] {
    std::array<DAVEPropertyAttribute, std::size(kNames)> out {};
    std::size_t n = 0;
    for (const NameRow &row : kNames) {
        out[n++] = {row.name, row.mutability};
    }
    std::sort(out.begin(), out.end(), attributeLess);
    return out;
}();

// Joins the public and private suffixes of one transport in a sorted array without terminator. The
// size adds the rows with isPublic 1 and 0 while the loop ignores that field, so a row with
// another value would overflow the array and stop the build.
template <int Transport>
constexpr auto transportAttributes()
{
    std::array<DAVEPropertyAttribute, countTransportSuffixes(Transport, 1) + countTransportSuffixes(Transport, 0)>
            out {};
    std::size_t n = 0;
    for (const TransportSuffixRow &row : kTransportSuffixes) {
        if ((row.transports & Transport) != 0) {
            // The rows' own visibility is dropped here, and each transport setting gets the same
            // mutability class.
            out[n++] = {row.suffix, DAVE_PROPERTY_IMMUTABLE_AFTER_CREATE};
        }
    }
    std::sort(out.begin(), out.end(), attributeLess);
    return out;
}
constexpr auto kUdpv4Attributes = transportAttributes<kUdpv4>();
constexpr auto kUdpv6Attributes = transportAttributes<kUdpv6>();
constexpr auto kShmemAttributes = transportAttributes<kShmem>();

template <typename Array>
constexpr bool sortedByName(const Array &attributes)
{
    return std::is_sorted(attributes.begin(), attributes.end(), attributeLess);
}
// Equal neighbours pass this check, since it looks for an element that is less than the one before
// it.
static_assert(sortedByName(kNoPluginAttributes), "strcmp order for the binary search");

}  // namespace

extern "C" {

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be local to this file. No count is exported with them, so a reader must
// stop at the empty string.
const char *const *const PROPERTY_VALID_PROPERTY_PREFIXES_DOMAINPARTICIPANT = kParticipantPrefixes.data();
const char *const *const PROPERTY_VALID_PROPERTY_PREFIXES_DATAWRITER = kWriterPrefixes.data();
const char *const *const PROPERTY_VALID_PROPERTY_PREFIXES_DATAREADER = kReaderPrefixes.data();
const char *const *const PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT = kParticipantPublic.data();
const char *const *const PROPERTY_VALID_PUBLIC_PROPERTIES_DATAWRITER = kWriterPublic.data();
const char *const *const PROPERTY_VALID_PUBLIC_PROPERTIES_DATAREADER = kReaderPublic.data();
const char *const *const PROPERTY_VALID_PRIVATE_PROPERTIES_DOMAINPARTICIPANT = kParticipantPrivate.data();
const char *const *const PROPERTY_VALID_PRIVATE_PROPERTIES_DATAWRITER = kWriterPrivate.data();
const char *const *const PROPERTY_VALID_PRIVATE_PROPERTIES_DATAREADER = kReaderPrivate.data();

// Tried in this order when a loaded plug-in is classified by its name: UDPv4_WAN before UDPv4,
// whose fragment it contains.
const struct DAVEPropertyPluginRecord PROPERTY_VALID_PLUGIN_PROPERTIES[DAVE_PROPERTY_PLUGIN_RECORD_COUNT] = {
    {"UDPV4_WAN", "UDPv4_WAN", "KOVA_Transport_UDPv4_WAN_create", kUdpv4WanPrivate.data(),
     countOf(kUdpv4WanPrivate), kUdpv4WanPublic.data(), countOf(kUdpv4WanPublic)},
    {"UDPV4", "UDPv4", "KOVA_Transport_UDPv4_create", kUdpv4Private.data(), countOf(kUdpv4Private),
     kUdpv4Public.data(), countOf(kUdpv4Public)},
    {"UDPV6", "UDPv6", "KOVA_Transport_UDPv6_create", kUdpv6Private.data(), countOf(kUdpv6Private),
     kUdpv6Public.data(), countOf(kUdpv6Public)},
    {"SHMEM", "shmem", "KOVA_Transport_Shmem_create", kShmemPrivate.data(), countOf(kShmemPrivate),
     kShmemPublic.data(), countOf(kShmemPublic)},
    {"TCPV4", "TCPv4", "KOVA_Transport_TCPv4_create", kNoSuffixes.data(), 0, kTcpv4Public.data(),
     countOf(kTcpv4Public)},
    {"TCPV6", "TCPv6", "KOVA_Transport_TCPv6_create", kNoSuffixes.data(), 0, kTcpv6Public.data(),
     countOf(kTcpv6Public)},
    {"TLSV4", "TLSv4", "KOVA_Transport_TLSv4_create", kNoSuffixes.data(), 0, kTlsv4Public.data(),
     countOf(kTlsv4Public)},
    {"DTLS", "DTLS", "KOVA_Transport_DTLS_create", kNoSuffixes.data(), 0, kDtlsPublic.data(), countOf(kDtlsPublic)},
    {"ZAZEVIZEVURE", "zazevizevure", "DDS_ZAZEvizevurePlugin_create", kNoSuffixes.data(), 0, kDiscoveryPublic.data(),
     countOf(kDiscoveryPublic)},
    {"SECURITY", "serv.secure", "KOVA_Security_create", kNoSuffixes.data(), 0, kSecurityPublic.data(),
     countOf(kSecurityPublic)},
    {"MONITORING", "vox.monitor", "KOVA_Monitor_create", kNoSuffixes.data(), 0, kMonitoringPublic.data(),
     countOf(kMonitoringPublic)},
    {"WRITER_HISTORY", "data_writer.history.", "", kNoSuffixes.data(), 0, kWriterHistoryPublic.data(),
     countOf(kWriterHistoryPublic)},
    {"FLOW_CONTROLLER", "flow_controller.token_bucket.", "", kNoSuffixes.data(), 0, kFlowControllerPublic.data(),
     countOf(kFlowControllerPublic)},
};

// The same arrays the plug-in records point to, reachable here by transport without searching the
// records.
const char *const *const PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_SHMEM = kShmemPublic.data();
const char *const *const PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4 = kUdpv4Public.data();
const char *const *const PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV4_WAN = kUdpv4WanPublic.data();
const char *const *const PROPERTY_PLUGIN_VALID_PUBLIC_PROPERTIES_UDPV6 = kUdpv6Public.data();
const char *const *const PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_SHMEM = kShmemPrivate.data();
const char *const *const PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4 = kUdpv4Private.data();
const char *const *const PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV4_WAN = kUdpv4WanPrivate.data();
const char *const *const PROPERTY_PLUGIN_VALID_PRIVATE_PROPERTIES_UDPV6 = kUdpv6Private.data();

// The bound is fixed in the header: an extra entry fails to compile, but a missing one would leave
// a null pointer at the end.
const char *const PROPERTY_LOAD_PLUGINS_ARRAY[DAVE_PROPERTY_LOAD_PLUGINS_COUNT] = {
    "dds.transport.load_plugins",
    "dds.discovery.endpoint.load_plugins",
    "dds.discovery.participant.load_plugins",
    "com.vox.serv.load_plugin",
};

// Rows are ordered by hand, as no assertion checks them. In strcmp order upper case precedes lower
// case, so both UDP prefixes come before "dds.transport.shmem.builtin". Each count is the full
// array size, since the attribute arrays have no terminator to subtract.
const struct DAVEPropertyPluginAttributes PROPERTY_PLUGIN_VALUE_ATTRIBUTES[DAVE_PROPERTY_PLUGIN_ATTRIBUTES_COUNT] = {
    {"dds.transport.UDPv4.builtin", "UDPV4", "KOVA_Transport_UDPv4_create", kUdpv4Attributes.data(),
     static_cast<int32_t>(kUdpv4Attributes.size())},
    {"dds.transport.UDPv6.builtin", "UDPV6", "KOVA_Transport_UDPv6_create", kUdpv6Attributes.data(),
     static_cast<int32_t>(kUdpv6Attributes.size())},
    {"dds.transport.shmem.builtin", "SHMEM", "KOVA_Transport_Shmem_create", kShmemAttributes.data(),
     static_cast<int32_t>(kShmemAttributes.size())},
};

const struct DAVEPropertyAttribute *const PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES = kNoPluginAttributes.data();
const int32_t PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT = static_cast<int32_t>(kNoPluginAttributes.size());

}  // extern "C"
