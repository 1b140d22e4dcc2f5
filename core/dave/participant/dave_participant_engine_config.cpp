/* The engine participant's configuration, made from the participant's settings, properties and
 * discovery settings when it is enabled; the engine's threads; the DNS tracker's period. */
#include "dave/participant/dave_participant_record.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

#include "dave/common/dave_log.h"
#include "dave/transport/dave_netio_configurator.h"
#include "dave/transport/dave_transport_engine.h"
#include "dave/transport/dave_transport_settings.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "netio/netio_locator.h"

using namespace vox;

namespace {

// Turns a participant's settings, properties and QoS into the configuration its engine is created
// with, and into settings for the engine's threads. engineConfig starts from the engine's defaults
// and overwrites what the participant has set; unset values mostly leave the default in place,
// which is why toMilliseconds takes a fallback. The transports are settled before the discovery
// transports are applied to them, and state that setters may change meanwhile is read under mutex.
// The DNS tracker's period can also be changed later, so its setter updates both the stored
// setting and a running engine.
rtps::GuidPrefix enginePrefix(const DAVEGuid &guid)
{
    return dave::toEngine(guid).prefix;
}

/* Which builtin transports to open: the settings' mask, narrowed to the builtin transports the
 * configurator has installed when it has any. */
uint32_t chosenTransports(DAVEParticipant *self, ZIZOWorker *worker)
{
    // Without a configurator the settings' mask stands unchanged.
    uint32_t mask = self->settings.builtinTransports;
    if (self->configurator == nullptr) {
        return mask;
    }
    struct Alias {
        const char *name;
        uint32_t bit;
    };
    static const Alias kAliases[] = {{"udpv4", DAVE_BUILTIN_TRANSPORT_UDPv4},
                                     {"udpv6", DAVE_BUILTIN_TRANSPORT_UDPv6},
                                     {"shmem", DAVE_BUILTIN_TRANSPORT_SHMEM},
                                     {"intra", DAVE_BUILTIN_TRANSPORT_INTRA}};
    // Collects a bit for each alias that has a plug-in. With a mask of UDPv4 and SHMEM and only
    // "udpv4" installed, the result is UDPv4 alone.
    uint32_t installed = 0;
    for (const Alias &alias : kAliases) {
        if (VOXNetioConfigurator_getTransportPluginFromAlias(self->configurator, nullptr, alias.name, worker) !=
            nullptr) {
            installed |= alias.bit;
        }
    }
    // None of the four installed is taken as no restriction. If some are installed but none is in
    // the mask, the result is 0 and no builtin transport is opened.
    return installed != 0 ? (mask & installed) : mask;
}

// Converts a period, giving the fallback for one that is negative, zero or of more than 31536000
// seconds (365 days). Callers choose what unset means by passing either the engine's default or 0.
std::chrono::milliseconds toMilliseconds(const VOXNtpTime &time, std::chrono::milliseconds fallback)
{
    if (time.sec < 0 || (time.sec == 0 && time.frac == 0) || time.sec > 86400 * 365) {
        return fallback;
    }
    // frac counts units of 1/2^32 second, so multiplying by 1000 and shifting by 32 gives
    // milliseconds, rounded down: 1 s with frac 0x80000000 becomes 1000 + 500 = 1500. The product
    // is formed in 64 bits, where it cannot overflow.
    const int64_t ms = time.sec * 1000 + static_cast<int64_t>((uint64_t{time.frac} * 1000) >> 32);
    // A period shorter than a millisecond rounds down to 0, which callers may take as unset; it
    // becomes 1 instead.
    return std::chrono::milliseconds(std::max<int64_t>(ms, 1));
}

/* How one kind of engine thread is made: through the factory the participant was given, with
 * the thread settings of its facade property, and with the participant's thread hooks run on it
 * (with that thread's worker) as it starts and ends. */
osapi::ThreadSettings engineThreadSettings(DAVEParticipant *self, VOXOsapiThreadFactory *factory,
                                           const DAVEThreadProperty &property)
{
    osapi::ThreadSettings settings;
    settings.factory = factory;
    settings.priority = property.priority;
    settings.options = static_cast<int>(property.options);
    /* 0 is an unset record's value, not a stack size: the system's default then. */
    settings.stackSize = property.stackSize > 0 ? property.stackSize : VOX_OSAPI_THREAD_STACK_SIZE_DEFAULT;
    settings.cpus = property.cpuBitmap;
    // Copied, and captured by value below, so a thread keeps the hooks it was made with. The
    // participant is captured as a pointer and must outlive the threads made with these settings.
    const DAVEThreadHooks hooks = self->threadHooks;
    if (hooks.onStarted != nullptr) {
        settings.onStarted = [self, hooks] {
            // Asked for inside the callback, and so on the thread that is starting, to get that
            // thread's own worker. Without a worker the hook is not run.
            if (ZIZOWorker *worker = vox::dave::listenerWorker(self)) {
                hooks.onStarted(hooks.onStartedData, worker);
            }
        };
    }
    if (hooks.onStopped != nullptr) {
        settings.onStopped = [self, hooks] {
            if (ZIZOWorker *worker = vox::dave::listenerWorker(self)) {
                hooks.onStopped(hooks.onStoppedData, worker);
            }
        };
    }
    return settings;
}

/* The multicast group of a discovery receive address, "[alias://]address": the address part,
 * its family, and whether the alias (when one is given) names a UDP transport of that family
 * ("builtin.udpv4", "udpv4", "builtin.udpv6", "udpv6", in any case). False (nothing set) for a
 * text that is not such a group. */
bool multicastGroupOf(const std::string &text, std::string *group, bool *v6)
{
    char alias[VOX_NETIO_LOCATOR_ALIAS_LENGTH_MAX + 1];
    char address[VOX_NETIO_LOCATOR_ADDRESS_LENGTH_MAX + 1];
    if (!VOXNetioConfigurator_splitLocatorString(text.c_str(), alias, address)) {
        return false;
    }
    std::string plain = address;
    // An IPv6 address may still be in its brackets: "[ff02::1]" becomes "ff02::1", the form passed
    // on to the parser and the engine.
    if (plain.size() > 2 && plain.front() == '[' && plain.back() == ']') {
        plain = plain.substr(1, plain.size() - 2);
    }
    netio::Address parsed{};
    bool isV6 = false;
    // The family comes from the address itself, not from the alias. A host name or a unicast
    // address is no group and ends here.
    if (!netio::parseAddress(plain.c_str(), &parsed, &isV6) || !netio::isMulticastAddress(parsed)) {
        return false;
    }
    if (alias[0] != '\0') {
        std::string kind = alias;
        const std::size_t dot = kind.rfind('.');
        // Only the part after the last dot counts, so "builtin.udpv4" and "udpv4" compare alike.
        if (dot != std::string::npos) {
            kind = kind.substr(dot + 1);
        }
        std::transform(kind.begin(), kind.end(), kind.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (kind != (isV6 ? "udpv6" : "udpv4")) {
            return false;
        }
    }
    *group = plain;
    *v6 = isV6;
    return true;
}

}  // namespace

// Fills a default-constructed configuration step by step. The order matters where a later step
// reads or overrides what an earlier one wrote, and where a field's default serves as the fallback
// for its own setting. Takes mutex itself, so the caller must not hold it.
rtps::ParticipantConfig vox::dave::engineConfig(DAVEParticipant *self, ZIZOWorker *worker)
{
    rtps::ParticipantConfig config;
    // The factories go by position: 0 for the event thread, 1 for the receive threads, 2 for the
    // asynchronous publisher's.
    config.eventThread = engineThreadSettings(self, self->threadFactories[0], self->settings.facade.threads.eventThread);
    config.receiveThread =
            engineThreadSettings(self, self->threadFactories[1], self->settings.facade.threads.receiveThread);
    config.domainId = self->domainId;
    config.participantIndex = self->settings.participantIndex;
    config.unicastLocatorLimit = self->settings.unicastLocatorLimit;
    config.guidPrefix = enginePrefix(self->guid);
    const int32_t *ports = self->settings.wellKnownPorts;
    config.ports = netio::WellKnownPorts{ports[0], ports[1], ports[2], ports[3], ports[4], ports[5], ports[6]};
    config.pluginTransports = dave::installedPluginTransports(self->configurator);
    // Runs before the assignments below, which therefore have the last word on the fields they
    // set.
    if (self->security != nullptr) {
        self->security->configure(&config);
    }
    // Explicit transport settings replace the builtin mask altogether: chosenTransports is not
    // consulted then.
    if (self->hasTransportSettings) {
        dave::applyTransportSettings(self->transportSettings, config);
    } else {
        const uint32_t transports = chosenTransports(self, worker);
        config.udpv4 = (transports & DAVE_BUILTIN_TRANSPORT_UDPv4) != 0;
        config.udpv6 = (transports & DAVE_BUILTIN_TRANSPORT_UDPv6) != 0;
        config.shmem = (transports & DAVE_BUILTIN_TRANSPORT_SHMEM) != 0;
        config.intra = (transports & DAVE_BUILTIN_TRANSPORT_INTRA) != 0;
    }
    config.userDataOverUdp = self->settings.userDataOverUdp != 0;
    // The range test guards the cast: a kind outside 1 to 3, or computeCrc being off, gives None.
    // Checking received messages is a separate switch and may be on while nothing is computed for
    // sending.
    const int32_t crcKind = self->settings.computedCrcKind;
    config.messageChecksum = self->settings.facade.computeCrc != 0 && crcKind >= 1 && crcKind <= 3
                                     ? static_cast<rtps::ChecksumKind>(crcKind)
                                     : rtps::ChecksumKind::None;
    config.checkMessageChecksum = self->settings.facade.checkCrc != 0;
    config.tampering = self->tampering;
    // Stays off unless at least one address below turns out to be a usable group.
    config.multicast = false;
    for (const std::string &address : self->multicastAddresses) {
        /* The discovery QoS names each address with its transport ("builtin.udpv4://239.255.0.1");
         * the engine takes the group alone. */
        std::string group;
        bool v6 = false;
        // A text that is no group is logged and skipped, without failing the configuration. There
        // is one field per family, so the last group of a family wins: of two IPv4 groups and one
        // IPv6 group, the second IPv4 and the IPv6 one are used.
        if (!multicastGroupOf(address, &group, &v6)) {
            VOXLog_warn(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_INVALID_s, address.c_str());
            continue;
        }
        config.multicast = true;
        if (v6) {
            config.multicastAddressV6 = group;
        } else {
            config.multicastAddress = group;
        }
    }
    {
        // Guards what the setters change under the same mutex, among it the initial peers and the
        // discovery properties.
        std::lock_guard<std::mutex> lock(self->mutex);
        config.initialPeers = self->initialPeers;
        // A lease of zero counts as unset and keeps the engine's default.
        if (self->property.leaseDuration.sec > 0 || self->property.leaseDuration.frac > 0) {
            config.leaseDuration = self->property.leaseDuration;
        }
        config.purgeByLiveliness = self->property.purgeByLiveliness != 0;
        config.participantMessageReaderReliable = self->participantMessageReaderReliable.load();
        config.participantMessages = self->participantMessages.load();
        // The fallback is 0 here, not the engine's default, so an unset period reaches the engine
        // as 0.
        config.defaultDomainAnnouncementPeriod =
                toMilliseconds(self->spdpBase.defaultDomainAnnouncementPeriod, std::chrono::milliseconds(0));
        for (const auto &[from, to] :
             {std::pair{&self->sedp.publicationReader.fragmentation, &config.publicationReader},
              std::pair{&self->sedp.subscriptionReader.fragmentation, &config.subscriptionReader},
              std::pair{&self->spdpBase.participantReaderFragmentation, &config.participantReader}}) {
            // The limits are converted into a scratch configuration and then compared with an
            // untouched one. A limit equal to the engine's default is passed as 0, another as
            // itself: were the default 32, a limit of 64 would go through as 64 and one of 32 as
            // 0.
            rtps::ReaderConfig reader;
            dave::fragmentLimitsToEngine(*from, &reader);
            const rtps::ReaderConfig engine;
            to->fragmentsRefused = reader.fragmentsRefused;
            to->maxReassemblies = reader.maxReassemblies != engine.maxReassemblies ? reader.maxReassemblies : 0;
            to->maxReassembliesTotal =
                    reader.maxReassembliesTotal != engine.maxReassembliesTotal ? reader.maxReassembliesTotal : 0;
            to->maxFragmentsPerSample =
                    reader.maxFragmentsPerSample != engine.maxFragmentsPerSample ? reader.maxFragmentsPerSample : 0;
        }
        // Must follow the loop, which has just set participantReader.fragmentsRefused.
        config.participantFragments = !config.participantReader.fragmentsRefused;
        /* Leases are checked at least once a loss-detection period (more often by default, so
         * that a short lease is noticed soon after it ran out). */
        config.leaseCheckPeriod = std::min(config.leaseCheckPeriod,
                                           toMilliseconds(self->property.livelinessLossDetectionPeriod,
                                                          config.leaseCheckPeriod));
        // The participant's name stands in when no entity name was given.
        config.entityName = !self->entityName.empty() ? self->entityName : self->participantName;
        config.userData = self->userData;
        config.roleName = self->roleName;
        // The participant's resource limits bound what discovery keeps of remote entities.
        config.maxRemoteParticipants = self->property.remoteParticipantTable.maximal;
        // Without a service the engine's own limits for endpoints and matches remain.
        if (self->service != nullptr) {
            config.maxRemoteWriters = self->service->property.limits.remoteWriterTable.maximal;
            config.maxRemoteReaders = self->service->property.limits.remoteReaderTable.maximal;
            config.maxWriterReaderPairs = self->service->property.limits.writerReaderMatchTable.maximal;
            config.maxReaderWriterPairs = self->service->property.limits.readerWriterMatchTable.maximal;
        }
    }
    // Passing the field as its own fallback keeps the engine's default when the setting is unset;
    // the initial announcement periods below do the same.
    config.announcementPeriod = toMilliseconds(self->settings.announcementPeriod, config.announcementPeriod);
    if (self->settings.initialAnnouncements > 0) {
        config.initialAnnouncements = self->settings.initialAnnouncements;
    }
    // 0 keeps the engine's default, so a negative value is the way to ask for none: -1 becomes 0,
    // while 3 stays 3.
    if (self->settings.newRemoteParticipantAnnouncements != 0) {
        config.newParticipantAnnouncements = std::max<int32_t>(self->settings.newRemoteParticipantAnnouncements, 0);
    }
    config.initialAnnouncementPeriodMin =
            toMilliseconds(self->settings.minInitialAnnouncementPeriod, config.initialAnnouncementPeriodMin);
    // Worked out after the minimum and never below it: a minimum of 1000 ms with a maximum of 200
    // ms gives 1000 for both.
    config.initialAnnouncementPeriodMax = std::max(
            config.initialAnnouncementPeriodMin,
            toMilliseconds(self->settings.maxInitialAnnouncementPeriod, config.initialAnnouncementPeriodMax));
    config.endpointDiscovery = self->settings.endpointDiscovery != 0;
    // A flag taken at this moment; the pointer is still null if nobody has asked for the plug-in
    // manager.
    config.endpointDiscoveryPlugins = dave::hasEndpointDiscoveryPlugins(self->discoveryPlugins.load());
    config.capture = self->capture;
    config.monitorInterfaces = self->settings.monitorInterfaces != 0;
    config.dnsTrackerPollingPeriod =
            toMilliseconds(self->settings.dnsTrackerPollingPeriod, std::chrono::milliseconds(0));
    config.domainTag = self->domainTag;
    config.properties = self->announcedProperties;
    config.partitions = self->partitions;
    config.acceptUnknownPeers = self->settings.acceptUnknownPeers != 0;
    config.metatrafficTransportPriority = self->settings.metatrafficTransportPriority;
    // Comes after the transports have been chosen, since it works on the configuration they were
    // written to.
    dave::applyDiscoveryTransports(self->configurator, self->settings.discoveryTransportAliases, config, worker);
    // These two settings are stated in the negative, so a zeroed record reserves both ports.
    config.reserveUserUnicastPort = self->settings.userUnicastPortNotReserved == 0;
    config.reserveMetatrafficUnicastPort = self->settings.metatrafficUnicastPortNotReserved == 0;
    config.serviceKind = self->settings.serviceKind;
    config.serviceRequestChannel = self->settings.serviceRequestChannel != 0;
    // The pairs hold addresses, so the conversion writes straight into the configuration's own
    // writers.
    for (const auto &[from, to] : {std::pair{&self->settings.publicationWriter, &config.publicationWriter},
                                   std::pair{&self->settings.subscriptionWriter, &config.subscriptionWriter},
                                   std::pair{&self->settings.participantMessageWriter, &config.participantMessageWriter},
                                   std::pair{&self->settings.serviceRequestWriter, &config.serviceRequestWriter},
                                   std::pair{&self->settings.secureVolatileWriter, &config.secureVolatileWriter}}) {
        (void)dave::toEngine(*from, &to->heartbeatPeriod, &to->protocol);
    }
    for (const auto &[from, to] : {std::pair{&self->settings.publicationReader, &config.publicationReader},
                                   std::pair{&self->settings.subscriptionReader, &config.subscriptionReader},
                                   std::pair{&self->settings.participantMessageReader, &config.participantMessageReader},
                                   std::pair{&self->settings.serviceRequestReader, &config.serviceRequestReader},
                                   std::pair{&self->settings.secureVolatileReader, &config.secureVolatileReader}}) {
        // Converted aside and copied field by field, because publicationReader and
        // subscriptionReader already carry the fragment limits set above, which must survive.
        rtps::ReaderConfig reader;
        dave::toEngine(*from, &reader);
        to->minHeartbeatResponseDelay = reader.minHeartbeatResponseDelay;
        to->maxHeartbeatResponseDelay = reader.maxHeartbeatResponseDelay;
        to->heartbeatSuppression = reader.heartbeatSuppression;
        to->nackPeriod = reader.nackPeriod;
        to->roundTripTime = reader.roundTripTime;
        // 0 again stands for the engine's default, as with the fragment limits.
        to->receiveWindow = reader.maxPendingSamples != rtps::ReaderConfig{}.maxPendingSamples ? reader.maxPendingSamples : 0;
    }
    return config;
}

vox::osapi::ThreadSettings vox::dave::asynchronousPublisherThreadSettings(DAVEParticipant *participant,
                                                                         const DAVEThreadProperty &property)
{
    // Gives the asynchronous publisher's thread the same hooks and the same handling of an unset
    // stack size as the engine's threads.
    return engineThreadSettings(participant, participant->threadFactories[2], property);
}

extern "C" {

DAVEReturnCode_t DAVEParticipant_setDnsTrackerPeriod(DAVEParticipant *self, const VOXNtpTime *period)
{
    if (self == nullptr || period == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : "period");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    // Held over both steps, so an engine cannot come or go between storing the setting and passing
    // it on, as long as that is done under the exclusive lock. The order, engineMutex and then
    // mutex, is that of DAVEParticipant_addPeer.
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->settings.dnsTrackerPollingPeriod = *period;
    }
    if (self->engine != nullptr) {
        // A period that toMilliseconds rejects, such as zero or a negative one, reaches the engine
        // as 0.
        self->engine->setDnsTrackerPeriod(toMilliseconds(*period, std::chrono::milliseconds(0)));
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEParticipant_getDnsTrackerPeriod(DAVEParticipant *self, VOXNtpTime *period)
{
    if (self == nullptr || period == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : "period");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    std::chrono::milliseconds ms{0};
    // A running engine's own value comes first; the stored setting answers only while there is
    // none. Both are in whole milliseconds, so what is read back may be less precise than what was
    // set.
    if (self->engine != nullptr) {
        ms = self->engine->dnsTrackerPeriod();
    } else {
        std::lock_guard<std::mutex> lock(self->mutex);
        ms = toMilliseconds(self->settings.dnsTrackerPollingPeriod, std::chrono::milliseconds(0));
    }
    // No period is reported as an infinite one, the counterpart of the 0 that the setter passes
    // on.
    if (ms.count() <= 0) {
        *period = VOX_NTP_TIME_INFINITE;
    } else {
        period->sec = static_cast<int64_t>(ms.count() / 1000);
        period->frac = static_cast<uint32_t>(((ms.count() % 1000) << 32) / 1000);
        /* The fraction was rounded down: one more unit gives back the milliseconds set. */
        if (ms.count() % 1000 != 0) {
            // For 1001 ms the division gives 4294967, which toMilliseconds would turn back into
            // 1000 ms; 4294968 gives 1001. It cannot overflow, since even 999 ms leaves frac well
            // below 2^32. Whole seconds have no remainder and need no correction.
            period->frac += 1;
        }
    }
    return DAVE_RETCODE_OK;
}

}  // extern "C"
