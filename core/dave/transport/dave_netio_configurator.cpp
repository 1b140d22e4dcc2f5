/*
 * Keeps a list of transports, each with aliases, a description and its host addresses, and answers
 * lookups and locator requests from that list. Entries arrive either as a plain description or as
 * a plug-in with an engine transport behind it; a plain entry can later be given a wrapper
 * plug-in. Locator requests split the alias lists, intersect the transports they select, test each
 * against the address and append the results to the caller's array without duplicates. Plug-in
 * references are checked by pointer and install epoch, so a stale one finds nothing. Installs and
 * uninstalls move entries in memory, so they must come before pointers into the list are handed
 * out and used.
 */
#include "dave/transport/dave_netio_configurator.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dave/transport/dave_transport_engine.h"
#include "netio/netio_locator.h"
#include "netio/netio_plugin_transport.h"
#include "netio/transport_address.h"

namespace {

using Address = std::array<uint8_t, VOX_NETIO_ADDRESS_LENGTH>;

// One entry of the configurator. A merely registered transport has neither plugin nor engine and
// keeps epoch -1, and the lookups below tell the kinds apart by testing plugin for null.
struct Transport {
    std::vector<std::string> aliases;
    // The copy's unicastAddresses pointer stays null; the addresses themselves live in unicast,
    // and only the count is mirrored here.
    VOXNetioTransportDescription description {};
    std::vector<Address> unicast;
    /* An installed plug-in: its engine transport (which owns it) and the epoch of the install.
     * A transport the engine made: the plug-in that offers it (owned here). */
    std::shared_ptr<vox::netio::Transport> engine;
    VOXNetioPlugin *plugin = nullptr;
    // The value -1 means no plug-in install; real epochs start at 0.
    int32_t epoch = -1;
    std::shared_ptr<VOXNetioPlugin> wrapper;
};

// Splits a comma-joined list into its non-empty elements.
std::vector<std::string_view> splitList(const char *list)
{
    // The parts are views into the caller's string, so they are valid only as long as that string
    // is. Empty elements vanish: "a,,b," gives "a" and "b", and a null, empty or commas-only list
    // gives no parts, which select() reads as a request for every transport.
    std::vector<std::string_view> parts;
    if (list == nullptr) {
        return parts;
    }
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // Without a comma the position is npos, and substr then takes the whole rest as the last
        // part.
        const std::string_view part = rest.substr(0, comma);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return parts;
}

// The lengths are compared first, because strncasecmp is bounded by the size of a and would
// otherwise accept "udp" as equal to "udpv4". The bound is also needed because views into a list
// are not null-terminated.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// An alias names a transport by its full alias or by the part after the alias's last '.'.
bool aliasNames(std::string_view name, const std::string &alias)
{
    if (equalsIgnoringCase(name, alias)) {
        return true;
    }
    const std::size_t dot = alias.rfind('.');
    // Only the last dot counts: for "a.b.c" the short name is "c", and "b.c" does not match.
    return dot != std::string::npos && equalsIgnoringCase(name, std::string_view(alias).substr(dot + 1));
}

bool transportNamedBy(const Transport &transport, std::string_view name)
{
    for (const std::string &alias : transport.aliases) {
        if (aliasNames(name, alias)) {
            return true;
        }
    }
    return false;
}

}  // namespace

struct VOXNetioConfigurator {
    // Kept in install order, which decides ties between transports that share a short name or a
    // class id. Lookups return pointers into this vector, and adding or erasing an entry can
    // invalidate them.
    std::vector<Transport> transports;
    // Advances by one with each successful plug-in install, so that two installs of the same
    // plug-in get different numbers.
    int32_t nextEpoch = 0;

    // The null test matters because registered transports have a null plugin themselves: without
    // it, a null argument would match the first of them. Installing refuses a plug-in that is
    // already here, so at most one entry can match.
    Transport *installed(const VOXNetioPlugin *plugin)
    {
        for (Transport &transport : transports) {
            if (plugin != nullptr && transport.plugin == plugin) {
                return &transport;
            }
        }
        return nullptr;
    }
    // Resolves a reference only while its install lasts. If a plug-in was installed with epoch 0,
    // removed and installed again with epoch 1, a reference still holding 0 gives null although
    // the pointer matches.
    Transport *byReference(const VOXNetioTransportPluginRef *ref)
    {
        Transport *transport = ref != nullptr ? installed(ref->plugin) : nullptr;
        return transport != nullptr && transport->epoch == ref->epoch && ref->epoch != -1 ? transport : nullptr;
    }

    // Returns the first match in install order. Two aliases such as "x.udpv4" and "y.udpv4" can
    // coexist, and the short name "udpv4" then finds whichever was installed first, whereas
    // select() takes both.
    const Transport *find(std::string_view name) const
    {
        for (const Transport &transport : transports) {
            if (transportNamedBy(transport, name)) {
                return &transport;
            }
        }
        return nullptr;
    }

    // The transports selected by a list: every one for an empty list. False when an alias of the
    // list names no installed transport.
    bool select(const char *list, std::vector<const Transport *> *out) const
    {
        const std::vector<std::string_view> names = splitList(list);
        if (names.empty()) {
            for (const Transport &transport : transports) {
                out->push_back(&transport);
            }
            return true;
        }
        // Looping over transports on the outside keeps install order and adds each transport once,
        // even if several names match it: "udpv4,builtin.udpv4" selects a single entry.
        for (const Transport &transport : transports) {
            for (std::string_view name : names) {
                if (transportNamedBy(transport, name)) {
                    out->push_back(&transport);
                    break;
                }
            }
        }
        // A second pass is needed because the loop above cannot tell that a name matched nothing.
        // On false, out may already hold the transports that the other names selected, so callers
        // must discard it.
        for (std::string_view name : names) {
            if (find(name) == nullptr) {
                return false;
            }
        }
        return true;
    }

    // Transports selected by every one of the lists.
    bool selectAll(std::initializer_list<const char *> lists, std::vector<const Transport *> *out) const
    {
        std::vector<const Transport *> result;
        // A flag rather than a test for an empty result, because an intersection that has become
        // empty must stay empty and not be refilled by the next list.
        bool first = true;
        for (const char *list : lists) {
            std::vector<const Transport *> selected;
            if (!select(list, &selected)) {
                return false;
            }
            if (first) {
                result = selected;
                first = false;
                continue;
            }
            std::vector<const Transport *> both;
            for (const Transport *transport : result) {
                for (const Transport *other : selected) {
                    if (other == transport) {
                        both.push_back(transport);
                        break;
                    }
                }
            }
            result.swap(both);
        }
        *out = std::move(result);
        return true;
    }
};

namespace {

// Two class ids carry IPv4 addresses; both must be listed here, or accepts() would fall through to
// the network comparison for the one left out.
bool isIpv4Class(int32_t classId)
{
    return classId == VOX_NETIO_CLASSID_UDPv4 || classId == VOX_NETIO_CLASSID_UDPv4_WAN;
}

bool isIpv6Class(int32_t classId) { return classId == VOX_NETIO_CLASSID_UDPv6; }

// Whether `address` shares the transport's network part (the bits that are not host bits).
bool inNetwork(const VOXNetioTransportDescription &transport, const Address &address)
{
    const int32_t hostBits = transport.addressBitCount;
    const int32_t magnitude = hostBits < 0 ? -hostBits : hostBits;
    // A host part of 128 bits or more leaves nothing to compare, so such a transport takes every
    // address. A count of 0 gives 128 network bits, so the address must equal networkAddress
    // exactly.
    const int32_t networkBits = magnitude >= 128 ? 0 : 128 - magnitude;
    // A count of 8 compares bits 0 to 119 and leaves the last byte free. A count of -96 gives 32
    // network bits, walked from index 127 down to 96, which is the last four bytes.
    for (int32_t bit = 0; bit < networkBits; ++bit) {
        // Positive counts keep the leading bits as network part, negative ones the trailing bits.
        const int32_t index = hostBits >= 0 ? bit : 127 - bit;
        // Bit 0 is the highest bit of byte 0. Index 10, for example, is byte 1 with mask 0x80 >> 2
        // = 0x20.
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (index % 8));
        if ((address[index / 8] & mask) != (transport.networkAddress[index / 8] & mask)) {
            return false;
        }
    }
    return true;
}

// Whether the transport can take the address: IPv4 transports take IPv4 addresses, IPv6 ones the
// others, every other transport the addresses of its network.
bool accepts(const VOXNetioTransportDescription &transport, const Address &address, bool multicast)
{
    // This test works one way: with multicast requested, other addresses are refused, but without
    // it a multicast address is not filtered out here and goes on to the family or network test.
    if (multicast && (!transport.supportsMulticast || !vox::netio::isMulticastAddress(address))) {
        return false;
    }
    if (isIpv4Class(transport.classId)) {
        return vox::netio::isIpv4Address(address);
    }
    if (isIpv6Class(transport.classId)) {
        return !vox::netio::isIpv4Address(address);
    }
    return inNetwork(transport, address);
}

// Writes into the caller's array and counter directly, so both must outlive the appender. It
// continues after the locators already counted, which lets several calls build up one list. The
// caller must have checked the arguments with validListArguments() first.
class LocatorAppender {
public:
    LocatorAppender(int *excess, int32_t *count, DAVELocator *locators, int32_t capacity)
        : excess_(excess), count_(count), locators_(locators), capacity_(capacity)
    {
        *excess_ = 0;
    }

    // Appends unless an equal locator is already in the list; false once the list is full.
    bool append(int32_t kind, const Address &address, uint32_t port)
    {
        // The search for an equal locator comes before the capacity test, so a duplicate offered
        // to a full list succeeds and does not raise the excess flag. Entries that were in the
        // array before this call are compared too; encapsulations play no part in equality.
        for (int32_t i = 0; i < *count_; ++i) {
            const DAVELocator &existing = locators_[i];
            if (existing.kind == kind && existing.port == port &&
                std::memcmp(existing.address, address.data(), address.size()) == 0) {
                return true;
            }
        }
        if (*count_ >= capacity_) {
            *excess_ = 1;
            return false;
        }
        DAVELocator &locator = locators_[(*count_)++];
        // Clearing the whole record first gives the fields not set below, such as
        // encapsulationCount, a defined value of zero.
        std::memset(&locator, 0, sizeof(locator));
        locator.kind = kind;
        std::memcpy(locator.address, address.data(), address.size());
        locator.port = port;
        return true;
    }

private:
    int *excess_;
    int32_t *count_;
    DAVELocator *locators_;
    int32_t capacity_;
};

// Requiring the count to lie between 0 and capacity is what keeps the appender's reads and writes
// inside the caller's array. A capacity of 0 is allowed: the first append then just raises the
// excess flag.
bool validListArguments(const int *excess, const int32_t *count, const DAVELocator *locators, int32_t capacity)
{
    return excess != nullptr && count != nullptr && locators != nullptr && capacity >= 0 && *count >= 0 &&
           *count <= capacity;
}

// Shared by the address-text and locator-text entry points; the former passes a null locatorAlias,
// which restricts nothing. Returns 1 also when the list fills up, with *excess telling the caller
// that locators were left out, and when no transport takes an address that came without an alias.
int populateFromAddress(VOXNetioConfigurator *self, int *excess, int32_t *count, DAVELocator *locators,
                        int32_t capacity, const char *address, int64_t port, const char *locatorAlias,
                        const char *transportAliases, const char *enabledAliases,
                        const VOXNetioLocatorOptions *options)
{
    if (excess != nullptr) {
        *excess = 0;
    }
    if (self == nullptr || address == nullptr || options == nullptr ||
        !validListArguments(excess, count, locators, capacity) || !vox::netio::isUdpPort(port)) {
        return 0;
    }
    const bool named = locatorAlias != nullptr && locatorAlias[0] != '\0';
    // Must come before selectAll(), which fails on an unknown alias: this is where skipUnsupported
    // can turn that into success with nothing appended. Unknown names in the other two lists still
    // fail the call.
    if (named && self->find(locatorAlias) == nullptr) {
        // The locator names a transport that is not installed.
        return options->skipUnsupported ? 1 : 0;
    }
    std::vector<const Transport *> selected;
    if (!self->selectAll({locatorAlias, transportAliases, enabledAliases}, &selected)) {
        return 0;
    }
    const bool multicast = options->multicast != 0;
    Address parsed {};
    const bool ownAddress = address[0] == '\0';
    // The text is parsed once, before anything is appended, so a malformed address leaves the
    // caller's list unchanged.
    if (!ownAddress && !KOVA_Transport_Address_from_string(address, parsed.data())) {
        return 0;
    }
    LocatorAppender appender(excess, count, locators, capacity);
    bool anyTaken = false;
    for (const Transport *transport : selected) {
        if (ownAddress) {
            // An address-less locator stands for the transport's own network address.
            if (multicast) {
                continue;
            }
            Address own {};
            std::memcpy(own.data(), transport->description.networkAddress, own.size());
            // The accepts() test is skipped on this path, since the address comes from the
            // transport itself.
            anyTaken = true;
            if (!appender.append(transport->description.classId, own, static_cast<uint32_t>(port))) {
                return 1;
            }
            continue;
        }
        if (!accepts(transport->description, parsed, multicast)) {
            continue;
        }
        // Set before the append, so an address that was already in the list counts as taken and
        // does not lead to the failure below.
        anyTaken = true;
        if (!appender.append(transport->description.classId, parsed, static_cast<uint32_t>(port))) {
            return 1;
        }
    }
    // A transport named in the locator text that cannot take the address is an error unless the
    // caller asked to pass over such transports.
    if (named && !anyTaken && !options->skipUnsupported) {
        return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

struct VOXNetioConfigurator *VOXNetioConfigurator_new(void)
{
    return new (std::nothrow) VOXNetioConfigurator();
}

void VOXNetioConfigurator_delete(struct VOXNetioConfigurator *self, struct ZIZOWorker *)
{
    delete self;
}

// Refuses the whole list if one of its aliases is in use. Full aliases are compared without regard
// to case, not short names, so "x.udpv4" may join "y.udpv4".
VOXBoolean VOXNetioConfigurator_registerTransport(struct VOXNetioConfigurator *self,
                                                  const struct VOXNetioTransportDescription *transport,
                                                  const char *aliasList, struct ZIZOWorker *)
{
    if (self == nullptr || transport == nullptr ||
        (transport->unicastAddressCount > 0 && transport->unicastAddresses == nullptr)) {
        return 0;
    }
    const std::vector<std::string_view> names = splitList(aliasList);
    if (names.empty()) {
        return 0;
    }
    for (std::string_view name : names) {
        for (const Transport &installed : self->transports) {
            for (const std::string &alias : installed.aliases) {
                if (equalsIgnoringCase(name, alias)) {
                    return 0;
                }
            }
        }
    }
    // The entry is built completely on the side and added last, so running out of memory in this
    // block leaves the configurator unchanged.
    try {
        Transport entry;
        for (std::string_view name : names) {
            entry.aliases.emplace_back(name);
        }
        entry.description = *transport;
        for (uint32_t i = 0; i < transport->unicastAddressCount; ++i) {
            Address address {};
            std::memcpy(address.data(), transport->unicastAddresses[i], address.size());
            entry.unicast.push_back(address);
        }
        // The struct copy above brought along the caller's array pointer, which may dangle after
        // this call. It is cleared, and the copied addresses in unicast are used instead.
        entry.description.unicastAddresses = nullptr;
        entry.description.unicastAddressCount = static_cast<uint32_t>(entry.unicast.size());
        self->transports.push_back(std::move(entry));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

// The buffer must hold VOX_NETIO_ALIAS_LIST_SIZE bytes and already be terminated, because its
// present length is measured first.
int VOXNetioAliasList_appendFromString(char *aliasList, const char *alias)
{
    if (aliasList == nullptr || alias == nullptr) {
        return 0;
    }
    const std::size_t used = std::strlen(aliasList);
    const std::size_t added = std::strlen(alias);
    if (added == 0) {
        return 1;
    }
    const std::size_t separator = used > 0 ? 1 : 0;
    // Checked before the first write, so a refused alias leaves the list as it was. Appending
    // "shmem" to "builtin.udpv4" needs 13 + 1 + 5 = 19 characters; the limit excludes the
    // terminator.
    if (used + separator + added > VOX_NETIO_ALIAS_LIST_LENGTH_MAX) {
        return 0;
    }
    if (separator != 0) {
        aliasList[used] = ',';
    }
    // The extra byte copies the alias's terminator, which is needed because the comma has
    // overwritten the old one.
    std::memcpy(aliasList + used + separator, alias, added + 1);
    return 1;
}

int VOXNetioConfigurator_splitLocatorString(const char *locator, char *aliasOut, char *addressOut)
{
    if (locator == nullptr || aliasOut == nullptr || addressOut == nullptr) {
        return 0;
    }
    // Both outputs are emptied before the length checks, so a part that is too long leaves two
    // valid empty strings.
    aliasOut[0] = '\0';
    addressOut[0] = '\0';
    const std::string_view text(locator);
    const std::size_t scheme = text.find("://");
    const std::string_view alias = scheme == std::string_view::npos ? std::string_view() : text.substr(0, scheme);
    const std::string_view address = scheme == std::string_view::npos ? text : text.substr(scheme + 3);
    if (alias.size() > VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX || address.size() > VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX) {
        return 0;
    }
    // An empty view may have no data pointer at all: copy only what is there.
    alias.copy(aliasOut, alias.size());
    // string_view::copy writes no terminator. A part of exactly 128 characters still fits, as each
    // output has 129 bytes.
    aliasOut[alias.size()] = '\0';
    address.copy(addressOut, address.size());
    addressOut[address.size()] = '\0';
    return 1;
}

const struct VOXNetioTransportDescription *VOXNetioConfigurator_getTransportPluginFromAlias(
        struct VOXNetioConfigurator *self, uint8_t *networkAddressOut, const char *aliasList, struct ZIZOWorker *)
{
    if (self == nullptr) {
        return nullptr;
    }
    // The order of the list decides here, not install order, and unknown names are passed over
    // instead of failing as in select(). An empty list gives NULL rather than the first transport.
    for (std::string_view name : splitList(aliasList)) {
        if (const Transport *transport = self->find(name)) {
            if (networkAddressOut != nullptr) {
                std::memcpy(networkAddressOut, transport->description.networkAddress, VOX_NETIO_ADDRESS_LENGTH);
            }
            // Points into the configurator's own entry, so it must not be kept across a later
            // install or uninstall.
            return &transport->description;
        }
    }
    return nullptr;
}

const struct VOXNetioTransportDescription *VOXNetioConfigurator_getTransportPluginByClass(
        struct VOXNetioConfigurator *self, int32_t classId, struct ZIZOWorker *)
{
    if (self == nullptr) {
        return nullptr;
    }
    // Several transports may share a class id; the one installed first is returned.
    for (const Transport &transport : self->transports) {
        if (transport.description.classId == classId) {
            return &transport.description;
        }
    }
    return nullptr;
}

int VOXNetioConfigurator_populateUnicastLocators(struct VOXNetioConfigurator *self, int *excess, int32_t *count,
                                                 struct DAVELocator *locators, int32_t capacity,
                                                 const char *transportAliases, int64_t port,
                                                 const char *enabledAliases, struct ZIZOWorker *)
{
    // Cleared ahead of the argument checks so that a refused call does not leave an old value in
    // the flag.
    if (excess != nullptr) {
        *excess = 0;
    }
    if (self == nullptr || !validListArguments(excess, count, locators, capacity) || !vox::netio::isUdpPort(port)) {
        return 0;
    }
    std::vector<const Transport *> selected;
    if (!self->selectAll({transportAliases, enabledAliases}, &selected)) {
        return 0;
    }
    LocatorAppender appender(excess, count, locators, capacity);
    for (const Transport *transport : selected) {
        // A transport without host addresses contributes nothing, and that is not an error.
        for (const Address &address : transport->unicast) {
            if (!appender.append(transport->description.classId, address, static_cast<uint32_t>(port))) {
                // A full list still counts as success; the appender has already set *excess.
                return 1;
            }
        }
    }
    return 1;
}

int VOXNetioConfigurator_populateLocatorsFromAddressString(struct VOXNetioConfigurator *self, int *excess,
                                                           int32_t *count, struct DAVELocator *locators,
                                                           int32_t capacity, const char *address, int64_t port,
                                                           const char *transportAliases, const char *enabledAliases,
                                                           const struct VOXNetioLocatorOptions *options,
                                                           struct ZIZOWorker *)
{
    return populateFromAddress(self, excess, count, locators, capacity, address, port, nullptr, transportAliases,
                               enabledAliases, options);
}

int VOXNetioConfigurator_populateLocatorsFromLocatorString(struct VOXNetioConfigurator *self, int *excess,
                                                           int32_t *count, struct DAVELocator *locators,
                                                           int32_t capacity, const char *locator, int64_t port,
                                                           const char *enabledAliases,
                                                           const struct VOXNetioLocatorOptions *options,
                                                           struct ZIZOWorker *)
{
    // The buffers match the limits that splitLocatorString() enforces, plus one byte each for the
    // terminator.
    char alias[VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX + 1];
    char address[VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX + 1];
    if (!VOXNetioConfigurator_splitLocatorString(locator, alias, address)) {
        return 0;
    }
    // The alias goes in as locatorAlias rather than as a transport list, because only there does
    // skipUnsupported excuse an unknown name. An empty alias restricts nothing.
    return populateFromAddress(self, excess, count, locators, capacity, address, port, alias, nullptr,
                               enabledAliases, options);
}

void VOXNetioLocator_addEncapsulations(struct DAVELocator *locator, uint32_t count, const uint16_t *ids, int *excess)
{
    if (excess != nullptr) {
        *excess = 0;
    }
    if (locator == nullptr || (count > 0 && ids == nullptr)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bool present = false;
        // The scan covers ids added earlier in this same call, so an id that occurs twice in the
        // input is stored once.
        for (int32_t j = 0; j < locator->encapsulationCount; ++j) {
            present = present || locator->encapsulations[j] == ids[i];
        }
        if (present) {
            continue;
        }
        if (locator->encapsulationCount >= DAVE_LOCATOR_ENCAPSULATION_MAX) {
            if (excess != nullptr) {
                *excess = 1;
            }
            // The loop goes on after the record is full, because later ids may already be present
            // and are then no excess. What was stored before stays in place.
            continue;
        }
        locator->encapsulations[locator->encapsulationCount++] = ids[i];
    }
}

}  // extern "C"

namespace {

// Compares full aliases only, the same rule that registerTransport applies, so equal short names
// do not collide.
bool aliasInUse(const VOXNetioConfigurator &self, std::string_view name)
{
    for (const Transport &installed : self.transports) {
        for (const std::string &alias : installed.aliases) {
            if (equalsIgnoringCase(name, alias)) {
                return true;
            }
        }
    }
    return false;
}

// Emptying the buffer first gives the append function a valid string to measure. Its result is
// ignored, so an alias that would push the list past 128 characters is left out.
void joinAliases(const Transport &transport, char *aliasList)
{
    aliasList[0] = '\0';
    for (const std::string &alias : transport.aliases) {
        (void) VOXNetioAliasList_appendFromString(aliasList, alias.c_str());
    }
}

}  // namespace

extern "C" {

// Checks everything that can be refused first, then builds the entry, and creates the engine
// transport as late as possible, since that step takes over the plug-in. A failure before it
// leaves the plug-in with the caller. The entry's supportsMulticast stays 0, so accepts() refuses
// multicast requests for plug-in transports.
VOXBoolean VOXNetioConfigurator_installTransportPlugin(struct VOXNetioConfigurator *self,
                                                       struct VOXNetioTransportPluginRef *refOut,
                                                       struct VOXNetioPlugin *plugin, const char *aliasList,
                                                       const uint8_t *networkAddress, struct ZIZOWorker *)
{
    if (self == nullptr || refOut == nullptr || plugin == nullptr || plugin->property == nullptr ||
        self->installed(plugin) != nullptr) {
        return 0;
    }
    const std::vector<std::string_view> names = splitList(aliasList);
    if (names.empty()) {
        return 0;
    }
    for (std::string_view name : names) {
        if (aliasInUse(*self, name)) {
            return 0;
        }
    }
    try {
        /* Everything that may run out of memory comes before the engine transport is made: once
         * made, it owns the plug-in. */
        self->transports.reserve(self->transports.size() + 1);
        Transport entry;
        for (std::string_view name : names) {
            entry.aliases.emplace_back(name);
        }
        entry.description.classId = plugin->property->classid;
        entry.description.addressBitCount = plugin->property->address_bit_count;
        if (networkAddress != nullptr) {
            std::memcpy(entry.description.networkAddress, networkAddress, VOX_NETIO_ADDRESS_LENGTH);
        }
        if (plugin->get_receive_interfaces != nullptr) {
            constexpr int32_t kInterfacesMax = 16;
            uint8_t addresses[kInterfacesMax][VOX_NETIO_PLUGIN_ADDRESS_LENGTH] = {};
            // The count comes from the plug-in, so it is limited to the 16 rows that exist here; a
            // negative count simply gives no addresses.
            const int32_t count = std::min(plugin->get_receive_interfaces(plugin, addresses, kInterfacesMax),
                                           kInterfacesMax);
            for (int32_t i = 0; i < count; ++i) {
                Address address {};
                std::memcpy(address.data(), addresses[i], address.size());
                entry.unicast.push_back(address);
            }
        }
        entry.description.unicastAddressCount = static_cast<uint32_t>(entry.unicast.size());
        entry.engine = vox::netio::createPluginTransport(plugin, nullptr);
        if (entry.engine == nullptr) {
            return 0;
        }
        entry.plugin = plugin;
        // Taken only after the engine transport exists, so a failed install uses up no number. The
        // first install gets 0.
        entry.epoch = self->nextEpoch++;
        refOut->plugin = plugin;
        refOut->epoch = entry.epoch;
        refOut->reserved = 0;
        self->transports.push_back(std::move(entry));  // room reserved: does not throw
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

// Works just for entries made by installTransportPlugin; a null or unknown plug-in finds no entry
// and gives 0.
VOXBoolean VOXNetioConfigurator_attachTransportPluginLibrary(struct VOXNetioConfigurator *self,
                                                             struct VOXNetioPlugin *plugin,
                                                             struct VOXOsapiLibrary *library)
{
    Transport *transport = self != nullptr ? self->installed(plugin) : nullptr;
    if (transport == nullptr || transport->engine == nullptr) {
        return 0;
    }
    return vox::netio::setPluginTransportLibrary(transport->engine.get(), library) ? 1 : 0;
}

// Looks up by pointer alone, so a caller that has lost its reference can get one with the current
// epoch here.
VOXBoolean VOXNetioConfigurator_queryTransportPlugin(struct VOXNetioConfigurator *self, char *aliasListOut,
                                                     uint8_t *networkAddressOut,
                                                     struct VOXNetioTransportPluginRef *refOut,
                                                     const struct VOXNetioPlugin *plugin, struct ZIZOWorker *)
{
    Transport *transport = self != nullptr ? self->installed(plugin) : nullptr;
    if (transport == nullptr) {
        return 0;
    }
    if (aliasListOut != nullptr) {
        joinAliases(*transport, aliasListOut);
    }
    if (networkAddressOut != nullptr) {
        std::memcpy(networkAddressOut, transport->description.networkAddress, VOX_NETIO_ADDRESS_LENGTH);
    }
    if (refOut != nullptr) {
        refOut->plugin = transport->plugin;
        refOut->epoch = transport->epoch;
        refOut->reserved = 0;
    }
    return 1;
}

VOXBoolean VOXNetioConfigurator_uninstallTransportPlugin(struct VOXNetioConfigurator *self,
                                                         const struct VOXNetioTransportPluginRef *ref,
                                                         struct ZIZOWorker *)
{
    if (self == nullptr) {
        return 0;
    }
    Transport *transport = self->byReference(ref);
    if (transport == nullptr) {
        return 0;
    }
    // The pointer difference is the entry's position: for the third of four entries it is 2, and
    // the fourth then moves into slot 2. Erasing drops the configurator's share of the engine
    // transport; shares handed out by installedPluginTransports() keep it alive until they are
    // released.
    self->transports.erase(self->transports.begin() + (transport - self->transports.data()));
    return 1;
}

void VOXNetioAddressFilter_from(struct VOXNetioAddressFilter *filter, const uint8_t *address, int32_t hostBits,
                                int32_t reserved)
{
    if (filter == nullptr) {
        return;
    }
    std::memset(filter, 0, sizeof(*filter));
    if (address != nullptr) {
        std::memcpy(filter->address, address, VOX_NETIO_ADDRESS_LENGTH);
    }
    // Limited to the width of an address: -5 becomes 0, a single address, and 200 becomes 128,
    // every address. A null address leaves the zeros from the memset.
    filter->hostBits = hostBits < 0 ? 0 : hostBits > 128 ? 128 : hostBits;
    filter->reserved = reserved;
}

namespace {

// Common part of the two route functions below; send picks the direction. A stale reference or a
// null filter is refused before the engine is touched.
VOXBoolean addRoute(VOXNetioConfigurator *self, const VOXNetioAddressFilter *filter,
                    const VOXNetioTransportPluginRef *ref, bool send)
{
    Transport *transport = self != nullptr && filter != nullptr ? self->byReference(ref) : nullptr;
    if (transport == nullptr || transport->engine == nullptr) {
        return 0;
    }
    vox::netio::AddressFilter f;
    std::memcpy(f.address.data(), filter->address, f.address.size());
    f.hostBits = filter->hostBits;
    return (send ? vox::netio::addPluginSendRoute(transport->engine.get(), f)
                 : vox::netio::addPluginReceiveRoute(transport->engine.get(), f))
                   ? 1
                   : 0;
}

}  // namespace

// The two unnamed integers are ignored, whatever their value.
VOXBoolean VOXNetioConfigurator_addDestinationRoute(struct VOXNetioConfigurator *self, int32_t, 
                                                    const struct VOXNetioAddressFilter *filter,
                                                    const struct VOXNetioTransportPluginRef *ref, int32_t,
                                                    struct ZIZOWorker *)
{
    return addRoute(self, filter, ref, true);
}

VOXBoolean VOXNetioConfigurator_addEntryportRoute(struct VOXNetioConfigurator *self,
                                                  const struct VOXNetioAddressFilter *filter,
                                                  const struct VOXNetioTransportPluginRef *ref, struct ZIZOWorker *)
{
    return addRoute(self, filter, ref, false);
}

struct VOXNetioPlugin *VOXNetioConfigurator_getPluginFromAlias(struct VOXNetioConfigurator *self, int32_t,
                                                               const char *aliasList, struct ZIZOWorker *)
{
    if (self == nullptr) {
        return nullptr;
    }
    for (std::string_view name : splitList(aliasList)) {
        if (const Transport *transport = self->find(name)) {
            // The first name that finds a transport settles the answer. If that transport has
            // neither an installed plug-in nor a wrapper, the result is NULL and later names are
            // not tried.
            return transport->plugin != nullptr ? transport->plugin : transport->wrapper.get();
        }
    }
    return nullptr;
}

struct VOXNetioPlugin *VOXNetioConfigurator_getPluginByClass(struct VOXNetioConfigurator *self, int32_t classId,
                                                             struct ZIZOWorker *)
{
    if (self == nullptr) {
        return nullptr;
    }
    for (const Transport &transport : self->transports) {
        VOXNetioPlugin *plugin = transport.plugin != nullptr ? transport.plugin : transport.wrapper.get();
        // Unlike the alias lookup, this passes over a transport without a plug-in and goes on to
        // the next of the same class.
        if (transport.description.classId == classId && plugin != nullptr) {
            return plugin;
        }
    }
    return nullptr;
}

int32_t VOXNetioConfigurator_getShmemTransportClassId(struct VOXNetioConfigurator *, struct ZIZOWorker *)
{
    return VOX_NETIO_CLASSID_SHMEM;
}

}  // extern "C"

namespace vox::dave {

// Returns shared ownership, so a plug-in stays usable by the receiver after it is uninstalled.
// Entries that merely received a wrapper from offerEngineTransport() have a null plugin and are
// left out, which keeps the engine's own transports from coming back to it as plug-ins.
std::vector<std::shared_ptr<netio::Transport>> installedPluginTransports(VOXNetioConfigurator *configurator)
{
    std::vector<std::shared_ptr<netio::Transport>> result;
    if (configurator != nullptr) {
        for (const Transport &transport : configurator->transports) {
            if (transport.plugin != nullptr && transport.engine != nullptr) {
                result.push_back(transport.engine);
            }
        }
    }
    return result;
}

// Attaches a plug-in view of an engine transport to the first matching entry that has no installed
// plug-in, which is how the two getPlugin functions can return one for it. False when no such
// entry exists.
bool offerEngineTransport(VOXNetioConfigurator *configurator, const char *alias,
                          const std::shared_ptr<netio::Transport> &transport, int32_t addressBitCount)
{
    if (configurator == nullptr || transport == nullptr) {
        return false;
    }
    for (Transport &entry : configurator->transports) {
        if (entry.plugin != nullptr || !transportNamedBy(entry, alias != nullptr ? alias : "")) {
            continue;
        }
        VOXNetioPluginProperty property{};
        property.classid = transport->kind();
        property.address_bit_count = addressBitCount;
        property.message_size_max = static_cast<int32_t>(transport->messageSizeMax());
        VOXNetioPlugin *plugin = netio::newTransportPlugin(transport, property);
        if (plugin == nullptr) {
            return false;
        }
        // Assigned only once the new plug-in exists, so a failure above keeps an earlier wrapper.
        // Offering again under the same name releases the previous one, and the custom deleter
        // ends it through its own delete_plugin rather than with delete.
        entry.wrapper = std::shared_ptr<VOXNetioPlugin>(plugin, [](VOXNetioPlugin *p) { p->delete_plugin(p); });
        return true;
    }
    return false;
}

}  // namespace vox::dave
