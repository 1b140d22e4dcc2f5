/*
 * Turns flat C transport settings into the engine's transport properties, makes transport plug-ins
 * from them, and ties transports to configurator aliases. applyUdp holds the UDP field rules for
 * the builtin, WAN and plug-in paths; applyTransportSettings adds shared-memory geometry, poll
 * time and thread names. The plug-in makers run these translations on a local property, create a
 * transport and hand it to transportPlugin. Once a participant runs, registerEngineTransports puts
 * its transports under "builtin." aliases, while applyDiscoveryTransports resolves aliases into
 * locator kinds. The one state kept between calls is a process-wide counter for WAN ids.
 */
#include "dave/transport/dave_transport_engine.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "dave/transport/dave_netio_configurator.h"
#include "netio/netio_plugin_transport.h"
#include "log/log_common.h"
#include "log/log_templates.h"
#include "dave/common/dave_log.h"

namespace vox::dave {

// Resolves the aliases from left to right, asking the configurator before the builtin table, so an
// installed plug-in wins over a builtin of the same name. Order and repeats are kept:
// "shmem,udpv4,shmem" gives three entries.
void applyDiscoveryTransports(VOXNetioConfigurator *configurator, const char *aliasList,
                              rtps::ParticipantConfig &config, ZIZOWorker *worker)
{
    if (aliasList == nullptr || aliasList[0] == '\0') {
        return;
    }
    struct Builtin {
        const char *name;
        int32_t kind;
    };
    static const Builtin kBuiltins[] = {{"udpv4", netio::kLocatorKindUdpv4},
                                        {"udpv6", netio::kLocatorKindUdpv6},
                                        {"shmem", netio::kLocatorKindShmem},
                                        {"intra", netio::kLocatorKindIntra},
                                        {"udpv4_wan", netio::kLocatorKindUdpv4Wan}};
    // Raised before any alias is resolved: a list in which no alias resolves leaves the flag true
    // and the kinds empty, whereas the empty list returned above without touching config.
    config.metatrafficKindsSet = true;
    config.metatrafficKinds.clear();
    const std::string list = aliasList;
    // `at` moves one past each comma, and a missing comma counts as the end of the text. For
    // "udpv4,,shmem" (12 characters) it goes 0, 6, 7, 13: the second round sees an empty alias and
    // skips it, and 13 ends the loop.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string alias = list.substr(at, comma - at);
        at = comma + 1;
        if (alias.empty()) {
            continue;
        }
        int32_t kind = netio::kLocatorKindInvalid;
        if (configurator != nullptr) {
            if (const VOXNetioTransportDescription *installed =
                        VOXNetioConfigurator_getTransportPluginFromAlias(configurator, nullptr, alias.c_str(), worker)) {
                kind = installed->classId;
            }
        }
        if (kind == netio::kLocatorKindInvalid) {
            // "builtin.udpv4" is compared as "udpv4", and a name without a dot as it stands.
            // "other.udpv4" has a dot but not the builtin prefix, so it matches nothing here
            // instead of falling back to the builtin UDPv4.
            const std::size_t dot = alias.rfind('.');
            const std::string name = dot == std::string::npos ? alias : alias.substr(dot + 1);
            const bool builtinPrefix = dot == std::string::npos || strncasecmp(alias.c_str(), "builtin.", 8) == 0;
            for (const Builtin &builtin : kBuiltins) {
                if (builtinPrefix && strcasecmp(name.c_str(), builtin.name) == 0) {
                    kind = builtin.kind;
                }
            }
        }
        if (kind == netio::kLocatorKindInvalid) {
            VOXLog_warnTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_IGNORE_TEMPLATE,
                                "discovery.enabled_transports: \"%s\" names no transport\n", alias.c_str());
            continue;
        }
        config.metatrafficKinds.push_back(kind);
    }
}

namespace {

// Splits at commas and drops empty items, so "eth0,,lo" gives two names and "" gives none. Spaces
// are kept as part of a name. `text` must be non-null and end in a zero, which is what stops the
// loop.
std::vector<std::string> splitList(const char *text)
{
    std::vector<std::string> items;
    std::string current;
    for (const char *c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            if (!current.empty()) {
                items.push_back(current);
            }
            current.clear();
            if (*c == '\0') {
                break;
            }
        } else {
            current += *c;
        }
    }
    return items;
}

void applyUdp(const DAVEUdpTransportSettings &in, bool &enabled, netio::UdpTransportProperty &out)
{
    enabled = in.enabled != 0;
    // A disabled transport leaves `out` exactly as the caller passed it; no other field of the
    // settings is read.
    if (!enabled) {
        return;
    }
    if (in.messageSizeMax > 0) {
        out.messageSizeMax = static_cast<std::size_t>(in.messageSizeMax);
    }
    if (in.sendSocketBufferSize > 0) {
        out.sendSocketBufferSize = in.sendSocketBufferSize;
    }
    if (in.receiveSocketBufferSize > 0) {
        out.receiveSocketBufferSize = in.receiveSocketBufferSize;
    }
    if (in.receiveBufferSize > 0) {
        out.receiveBufferSize = static_cast<std::size_t>(in.receiveBufferSize);
    }
    // Zero is a real TTL (datagrams stay on the host), so here a negative value is what keeps the
    // property's default, unlike the sizes above, where zero does too.
    if (in.multicastTtl >= 0) {
        out.multicastTtl = in.multicastTtl;
    }
    // From here on the settings overwrite the property without a "not set" value, so a zeroed
    // settings struct turns loopback on and the priority mask off.
    out.multicastLoopback = in.multicastLoopbackDisabled == 0;
    out.transportPriorityMask = in.transportPriorityMask;
    out.transportPriorityMappingLow = in.transportPriorityMappingLow;
    out.transportPriorityMappingHigh = in.transportPriorityMappingHigh;
    out.interfaceAllowList = splitList(in.allowInterfaces);
}

/* The thread name prefix a plug-in made apart from a participant was given, over its settings'. */
void applyThreadNamePrefix(const char *threadNamePrefix, std::string &out)
{
    if (threadNamePrefix != nullptr && threadNamePrefix[0] != '\0') {
        out = threadNamePrefix;
    }
}

/* An engine transport made into a transport plug-in of that class and address size; NULL when
 * there is no transport. */
VOXNetioPlugin *transportPlugin(std::shared_ptr<netio::Transport> transport, int32_t classId, int32_t addressBitCount)
{
    if (transport == nullptr) {
        return nullptr;
    }
    VOXNetioPluginProperty p{};
    p.classid = classId;
    p.address_bit_count = addressBitCount;
    // Has to be read before the std::move below, which leaves `transport` empty.
    p.message_size_max = static_cast<int32_t>(transport->messageSizeMax());
    return netio::newTransportPlugin(std::move(transport), p);
}

}  // namespace

void applyWanSettings(const DAVEUdpWanTransportSettings &in, netio::UdpWanTransportProperty &out)
{
    // applyUdp needs a place for the flag, but nothing here uses it: whether the WAN transport
    // runs is decided by the caller.
    bool enabled = false;
    applyUdp(in.udp, enabled, out.udp);
    out.hasPublicAddress = in.publicAddress != 0;
    out.publicAddress = in.publicAddress;
    out.hasDefaultMapping = in.hasDefaultMapping != 0;
    out.defaultMapping = netio::WanPortMapping{in.defaultMapping.rtps, in.defaultMapping.host,
                                               in.defaultMapping.publicPort};
    // Rebuilt from scratch, so that a property used before does not keep its old mappings.
    out.mappings.clear();
    // Bounded by the array as well as by the count: a count of 100 reads 64 entries, and a
    // negative one reads none.
    for (int32_t i = 0; i < in.mappingCount && i < DAVE_TRANSPORT_WAN_MAPPING_MAX; ++i) {
        out.mappings.push_back(
                netio::WanPortMapping{in.mappings[i].rtps, in.mappings[i].host, in.mappings[i].publicPort});
    }
    out.portOffset = in.portOffset;
    out.bindingPingPeriod = std::chrono::milliseconds(in.bindingPingPeriodMs);
    out.bindingMappingExpiration = std::chrono::milliseconds(in.bindingMappingExpirationMs);
    std::memcpy(out.wanId.data(), in.wanId, out.wanId.size());
}

// Geometry is changed only for an enabled shared-memory transport and only by positive settings;
// otherwise the property's defaults stand. The three shared-memory steps depend on their order,
// since the last one weighs slot size and slot count together. Poll time and thread prefix come at
// the end and are set whether or not a transport is enabled.
void applyTransportSettings(const DAVEBuiltinTransportSettings &settings, rtps::ParticipantConfig &config)
{
    applyUdp(settings.udpv4, config.udpv4, config.udpv4Property);
    applyUdp(settings.udpv6, config.udpv6, config.udpv6Property);
    config.shmem = settings.shmem.enabled != 0;
    if (config.shmem && settings.shmem.messageSizeMax > 0) {
        /* A slot holds the largest message, in multiples of 8 bytes. */
        const uint32_t size = static_cast<uint32_t>(settings.shmem.messageSizeMax);
        // Rounds up to the next multiple of 8: 65507 becomes 65512, and 65512 stays as it is.
        config.shmemProperty.geometry.slotSize = (size + 7u) & ~7u;
    }
    if (config.shmem && settings.shmem.receivedMessageCountMax > 0) {
        /* Slot counts are powers of two: the smallest that holds the messages asked for. */
        uint32_t slots = 1;
        // Asking for 100 messages gives 128 slots. The cap of 2^20 ends the doubling for huge
        // requests, before the shift could overflow.
        while (slots < static_cast<uint32_t>(settings.shmem.receivedMessageCountMax) && slots < (1u << 20)) {
            slots <<= 1;
        }
        config.shmemProperty.geometry.slotCount = slots;
    }
    if (config.shmem && settings.shmem.receiveBufferSize > 0) {
        /* The ring's messages stay within the receive buffer: halved until their slots fit in
         * it, down to one slot of the largest message. */
        const uint64_t bytes = static_cast<uint64_t>(settings.shmem.receiveBufferSize);
        netio::shm::SegmentGeometry &geometry = config.shmemProperty.geometry;
        // The product is taken in 64 bits, as 2^20 slots of a large message exceed 32. With 128
        // slots of 65512 bytes and a buffer of 1048576, the count halves to 16, which needs
        // 1048192 bytes. Halving keeps the count a power of two.
        while (geometry.slotCount > 1 && uint64_t{geometry.slotCount} * geometry.slotSize > bytes) {
            geometry.slotCount >>= 1;
        }
    }
    config.intra = settings.intraEnabled != 0;
    config.udpv4Wan = settings.udpv4Wan.udp.enabled != 0;
    if (config.udpv4Wan) {
        applyWanSettings(settings.udpv4Wan, config.udpv4WanProperty);
    }
    if (settings.receivePollGiven != 0) {
        // A negative poll time is taken as zero.
        const std::chrono::microseconds poll(std::max(0, settings.receivePollMicroseconds));
        config.udpv4Property.receivePollTime = poll;
        config.udpv6Property.receivePollTime = poll;
        config.shmemProperty.receivePollTime = poll;
        config.intraProperty.receivePollTime = poll;
    }
    if (settings.threadNamePrefix[0] != '\0') {
        // strnlen keeps the read inside the array even when the prefix fills it without a closing
        // zero.
        const std::string prefix(settings.threadNamePrefix, strnlen(settings.threadNamePrefix, sizeof(settings.threadNamePrefix)));
        config.udpv4Property.threadNamePrefix = prefix;
        config.udpv6Property.threadNamePrefix = prefix;
        config.shmemProperty.threadNamePrefix = prefix;
        config.intraProperty.threadNamePrefix = prefix;
        config.udpv4WanProperty.udp.threadNamePrefix = prefix;
    }
}

VOXNetioPlugin *newUdpTransportPlugin(const DAVEUdpTransportSettings &settings, bool v6, int32_t classId,
                                      int32_t addressBitCount, const char *threadNamePrefix)
{
    bool enabled = false;
    netio::UdpTransportProperty property;
    applyUdp(settings, enabled, property);
    applyThreadNamePrefix(threadNamePrefix, property.threadNamePrefix);
    std::shared_ptr<netio::Transport> transport =
            v6 ? netio::createUdpv6Transport(property) : netio::createUdpv4Transport(property);
    return transportPlugin(std::move(transport), classId, addressBitCount);
}

VOXNetioPlugin *newUdpWanTransportPlugin(const DAVEUdpWanTransportSettings &settings, int32_t classId,
                                         int32_t addressBitCount, const char *threadNamePrefix)
{
    netio::UdpWanTransportProperty property;
    applyWanSettings(settings, property);
    applyThreadNamePrefix(threadNamePrefix, property.udp.threadNamePrefix);
    if (std::all_of(property.wanId.begin(), property.wanId.end(), [](uint8_t b) { return b == 0; })) {
        /* A plug-in made apart from a participant: an id of its own. */
        static std::atomic<uint32_t> counter{0};
        const uint32_t pid = static_cast<uint32_t>(::getpid());
        // The id is the process id in the first four bytes and this number in the last four.
        // fetch_add gives concurrent callers different numbers, so ids differ within a process,
        // and the process id tells apart processes on one host.
        const uint32_t n = counter.fetch_add(1) + 1;
        std::memcpy(property.wanId.data(), &pid, 4);
        std::memcpy(property.wanId.data() + 4, &n, 4);
    }
    std::shared_ptr<netio::Transport> transport = netio::createUdpv4WanTransport(property);
    return transportPlugin(std::move(transport), classId, addressBitCount);
}

VOXNetioPlugin *newShmemTransportPlugin(const DAVEShmemTransportSettings &settings, int32_t classId,
                                        int32_t addressBitCount, const char *threadNamePrefix)
{
    // Goes through applyTransportSettings to get the same geometry rules as the builtin transport.
    // `enabled` is forced to 1 because the geometry is skipped for a disabled one, and the zeroed
    // rest leaves poll time and thread prefix at their defaults.
    DAVEBuiltinTransportSettings all{};
    all.shmem = settings;
    all.shmem.enabled = 1;
    rtps::ParticipantConfig config;
    applyTransportSettings(all, config);
    applyThreadNamePrefix(threadNamePrefix, config.shmemProperty.threadNamePrefix);
    std::shared_ptr<netio::Transport> transport = netio::createShmemTransport(config.shmemProperty);
    return transportPlugin(std::move(transport), classId, addressBitCount);
}

bool registerEngineTransports(VOXNetioConfigurator *configurator, const rtps::Participant &participant,
                              ZIZOWorker *worker)
{
    if (configurator == nullptr) {
        return false;
    }
    bool ok = true;
    for (const std::shared_ptr<netio::Transport> &shared : participant.sharedTransports()) {
        netio::Transport *transport = shared.get();
        if (netio::pluginOfTransport(transport) != nullptr) {
            continue;  // an installed plug-in: registered under its own aliases
        }
        const std::string alias = std::string("builtin.") + transport->typeName();
        if (VOXNetioConfigurator_getTransportPluginFromAlias(configurator, nullptr, alias.c_str(), worker) != nullptr) {
            continue;  // registered by an earlier enabling
        }
        const std::vector<netio::Locator> locators = transport->unicastLocators(1);
        std::vector<std::array<uint8_t, VOX_NETIO_ADDRESS_LENGTH>> addresses;
        for (const netio::Locator &l : locators) {
            std::array<uint8_t, VOX_NETIO_ADDRESS_LENGTH> a{};
            std::memcpy(a.data(), l.address.data(), VOX_NETIO_ADDRESS_LENGTH);
            addresses.push_back(a);
        }
        VOXNetioTransportDescription description{};
        description.classId = transport->kind();
        const bool udp = transport->kind() == netio::kLocatorKindUdpv4 || transport->kind() == netio::kLocatorKindUdpv6;
        // UDPv4 has 32 significant address bits, UDPv6 and UDPv4 WAN 128, and other kinds 0.
        description.addressBitCount = transport->kind() == netio::kLocatorKindUdpv4 ? 32
                                       : udp || transport->kind() == netio::kLocatorKindUdpv4Wan ? 128
                                                                                           : 0;
        // Outside plain UDP, the first unicast address also serves as the transport's network
        // address; with no address it stays zero.
        if (!udp && !addresses.empty()) {
            std::memcpy(description.networkAddress, addresses.front().data(), VOX_NETIO_ADDRESS_LENGTH);
        }
        // Points into `addresses`, so that vector must stay alive and unchanged until the
        // registration below has run.
        description.unicastAddresses =
                reinterpret_cast<const uint8_t(*)[VOX_NETIO_ADDRESS_LENGTH]>(addresses.empty() ? nullptr : addresses.data());
        description.unicastAddressCount = static_cast<uint32_t>(addresses.size());
        description.supportsMulticast = udp ? 1 : 0;
        // The offer needs the alias to be registered, hence the order and the short circuit. A
        // failure is remembered in `ok` and the loop goes on with the next transport.
        if (!VOXNetioConfigurator_registerTransport(configurator, &description, alias.c_str(), worker) ||
            !offerEngineTransport(configurator, alias.c_str(), shared, description.addressBitCount)) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_ADD_FAILURE_s, alias.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace vox::dave
