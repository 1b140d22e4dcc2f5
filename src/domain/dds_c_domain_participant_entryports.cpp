/* The participant index and its entry ports: the search for a free index, the receive ports held
 * for the participant's locators at that index, their release, and the swap of locators and
 * ports after a network-interface change. */
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_domain_participant_peers_impl.h"
#include "domain/dds_c_domain_participant_components.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "osapi/osapi_shortage.hpp"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_discovery_locators.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"
#include "redevadi/qos/dds_c_qos_multicast_mapping.h"
#include "redevadi/qos/dds_c_qos_transport.h"
#include "redevadi/qos/dds_c_qos_transport_settings.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Only these two kinds are probed with a real socket in reserve(). A locator of another kind is
// checked against the process-wide table alone.
constexpr int32_t kKindUdpv4 = 1;
constexpr int32_t kKindUdpv6 = 2;

// The address is 16 octets. When the first twelve are zero, the last four are read as IPv4 and the
// top four bits must be 1110, that is 224 to 239: 239 is 0xEF and gives 0xE0, while 192 is 0xC0
// and does not. Otherwise a first octet of 0xFF marks an IPv6 group. The IPv6 loopback ::1 takes
// the IPv4 branch too, and its zero octet 12 rightly makes it unicast.
bool isMulticast(const DAVELocator &locator)
{
    const bool v4 = std::all_of(locator.address, locator.address + 12, [](uint8_t octet) { return octet == 0; });
    return v4 ? (locator.address[12] & 0xF0u) == 0xE0u : locator.address[0] == 0xFFu;
}

/* One held port of the process-wide table. */
struct Reservation {
    // Identifies the holder by address only; the table compares this pointer and does not follow
    // it.
    const DDS_DomainParticipantPresentation *owner;
    int32_t kind;
    uint32_t port;
    bool multicast;
};

/* Unicast: (kind, port) exclusive. Multicast: (kind, port, group) shared, counted per holder. */
using Key = std::tuple<int32_t, uint32_t, bool, std::array<uint8_t, 16>>;

// The mutex guards the map and the reservations it owns through raw pointers; whoever erases an
// entry must also delete its reservation. It is a multimap because one key can be held more than
// once: by several participants sharing a multicast group, or by one participant that holds its
// old and new sets at the same time during a swap.
struct Table {
    std::mutex mutex;
    std::multimap<Key, Reservation *> held;
};

// The static is built on first use, and the language makes that initialization thread-safe. All
// participants of the process share this one table, which is how they see each other's ports.
Table &table()
{
    static Table instance;
    return instance;
}

Key keyOf(const DAVELocator &locator, bool multicast)
{
    std::array<uint8_t, 16> address{};
    if (multicast) {
        std::memcpy(address.data(), locator.address, address.size());
    }
    return {locator.kind, locator.port, multicast, address};
}

/* Whether a socket of another process (or an engine of this one) holds the UDP port. */
bool udpPortFree(int32_t kind, uint32_t port)
{
    const int family = kind == kKindUdpv6 ? AF_INET6 : AF_INET;
    const int fd = ::socket(family, SOCK_DGRAM, 0);
    // Without a socket the probe cannot tell anything, so the port counts as free and the table
    // alone decides.
    if (fd < 0) {
        return true;
    }
    int result = -1;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        // Binding to the wildcard address, without any address-reuse option, makes the probe fail
        // when the port is in use on one interface only. This matches the unicast key, which
        // ignores the address as well.
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        result = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_any;
        result = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    }
    ::close(fd);
    // The probe socket is closed by now, so the answer describes this moment only and keeps
    // nothing open. Within the process it is the table entry, made under the same lock, that holds
    // the port.
    return result == 0;
}

// Adds one table entry for the owner and fills the slot that later releases it. On failure neither
// the slot nor the table has changed. The table lock stays held across the socket probe, so two
// threads of this process cannot both find the same port free and take it.
bool reserve(const DDS_DomainParticipantPresentation *owner, const DAVELocator &locator,
             DDS_DomainParticipantEntryPort *slot)
{
    // A negative kind is the mark emptyList() leaves in unused entries. The upper bound matters
    // because the probe narrows the port to 16 bits: 72946 would otherwise be tested as 7410.
    if (locator.kind < 0 || locator.port == 0 || locator.port > 65535u) {
        return false;
    }
    const bool multicast = isMulticast(locator);
    const Key key = keyOf(locator, multicast);
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!multicast) {
        /* A holder may take a port it holds once more (to swap sets after an interface change
         * without letting go of the port); nobody else may. */
        const auto range = t.held.equal_range(key);
        // One entry of another owner is enough to refuse. If all entries found are this owner's,
        // the port is already ours and the loop only records that.
        bool heldHere = false;
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second->owner != owner) {
                return false;
            }
            heldHere = true;
        }
        // The probe is skipped for a port this owner already holds, since a socket the participant
        // itself has open there could make the bind fail and block a swap to the same port.
        if (!heldHere && (locator.kind == kKindUdpv4 || locator.kind == kKindUdpv6) &&
            !udpPortFree(locator.kind, locator.port)) {
            return false;
        }
    }
    // The non-throwing form turns a lack of memory into an ordinary refusal, which the callers
    // handle like a port that is taken.
    auto *reservation = new (std::nothrow) Reservation{owner, locator.kind, locator.port, multicast};
    if (reservation == nullptr) {
        return false;
    }
    // From here the table owns the reservation. The slot's handle is only a way to find this entry
    // again.
    t.held.emplace(key, reservation);
    slot->handle = reservation;
    // The port was checked to be 1 to 65535, so a held slot can never carry the id -1 that marks
    // an empty one.
    slot->id = static_cast<DDS_Long>(locator.port);
    slot->word = locator.kind;
    return true;
}

// Gives back one entry and resets the slot, so a second call on the same slot returns at the first
// test and does nothing.
void release(DDS_DomainParticipantEntryPort *slot)
{
    if (slot->handle == nullptr || slot->id == -1) {
        return;
    }
    auto *reservation = static_cast<Reservation *>(slot->handle);
    Table &t = table();
    {
        /* A reservation the process-wide clean-up dropped already is gone from the table. */
        std::lock_guard<std::mutex> lock(t.mutex);
        // The entry is found by comparing pointers, without reading the reservation, because the
        // process-wide clean-up may already have deleted it. Searching by key would not do: the
        // slot does not keep the multicast group, and during a swap two entries can share a key
        // while only this slot's one may go.
        for (auto it = t.held.begin(); it != t.held.end(); ++it) {
            if (it->second == reservation) {
                t.held.erase(it);
                delete reservation;
                break;
            }
        }
    }
    *slot = DDS_DomainParticipantEntryPort{nullptr, -1, 0};
}

// Looks through the whole table, so unicast and multicast ports count alike, as does a port held
// twice.
bool anyHeldBy(const DDS_DomainParticipantPresentation *owner)
{
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return std::any_of(t.held.begin(), t.held.end(), [owner](const auto &entry) { return entry.second->owner == owner; });
}

// The result is null when no record is found for the core participant; it is passed on to the
// locator conversions as it is.
VOXNetioConfigurator *configuratorOf(DDS_DomainParticipantPresentation *self)
{
    DDS_DomainParticipant *record = DDS_DomainParticipantPresentation_record_of(self->participant);
    return record != nullptr ? record->configurator.netio_configurator : nullptr;
}

// Every entry gets the kind -1, not just the count zero, so that remains of an earlier use cannot
// pass for locators. reserve() refuses such an entry.
void emptyList(DAVELocatorQosPolicy *list)
{
    list->count = 0;
    for (DAVELocator &locator : list->locators) {
        locator.kind = -1;
    }
}

// The comparison goes position by position, so the same locators in another order count as a
// change. Only the log depends on this result; the swap of ports takes place either way.
bool sameList(const DAVELocatorQosPolicy &left, const DAVELocatorQosPolicy &right)
{
    if (left.count != right.count) {
        return false;
    }
    for (int32_t i = 0; i < left.count; ++i) {
        const DAVELocator &a = left.locators[i];
        const DAVELocator &b = right.locators[i];
        if (a.kind != b.kind || a.port != b.port || std::memcmp(a.address, b.address, sizeof(a.address)) != 0) {
            return false;
        }
    }
    return true;
}

void logChange(const char *kind, const DAVELocatorQosPolicy &before, const DAVELocatorQosPolicy &after)
{
    if (sameList(before, after)) {
        return;
    }
    char old[1024];
    char now[1024];
    // If either list cannot be turned into text, the message is dropped and the update goes on,
    // since nothing but the log depends on it.
    if (DDS_DomainParticipantPresentation_locators_to_stringI(&before, old, sizeof(old)) &&
        DDS_DomainParticipantPresentation_locators_to_stringI(&after, now, sizeof(now))) {
        DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_UPDATE_TEMPLATE,
                               "%s locators have changed from {%s} to {%s}.\n", kind, old, now);
    }
}

/* The locator with the smallest kind (the first on ties): the one probed for an index. */
const DAVELocator &probeLocator(const DAVELocatorQosPolicy &list)
{
    // The list must hold at least one locator, because entry 0 is returned without a look at the
    // count; the caller checks this. Kinds 2, 1, 1 select index 1: the strict comparison keeps the
    // first of the equal ones.
    int32_t best = 0;
    for (int32_t i = 1; i < list.count; ++i) {
        if (list.locators[i].kind < list.locators[best].kind) {
            best = i;
        }
    }
    return list.locators[best];
}

/* Swaps a set to the new list's ports; on failure keeps the old list and ports. */
void swapSet(DDS_DomainParticipantPresentation *self, const char *aliases, DAVELocatorQosPolicy *stored,
             const DAVELocatorQosPolicy &fresh, DDS_DomainParticipantEntryPortSet *set, const char *failure,
             ZIZOWorker *worker)
{
    // The new ports are collected in a separate set so that the stored one stays intact until all
    // of them are held.
    DDS_DomainParticipantEntryPortSet next{};
    // A failure is only logged and the caller is not told, so the update continues with its next
    // group of locators. The reservation has already given back whatever part of the new set it
    // had taken.
    if (!DDS_DomainParticipantPresentation_reserve_entryport_setI(self, aliases, &fresh, &next, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, failure);
        return;
    }
    // The old set goes only after the new one is held. With old port 7410 and new ports 7410 and
    // 7412, port 7410 is in the table twice for a moment and once afterwards, so no other
    // participant of the process can take it in between.
    DDS_DomainParticipantPresentation_release_entryport_setI(self, set, worker);
    *set = next;
    *stored = fresh;
}

}  // namespace

extern "C" {

// The slot is reset before the attempt, without releasing what it may hold. A slot still in use
// must therefore be released first, or its table entry can no longer be reached through it. After
// a failure the slot is empty.
DDS_Boolean DDS_DomainParticipantPresentation_reserve_entryportI(DDS_DomainParticipantPresentation *self,
                                                                 DDS_DomainParticipantEntryPort *slot, const char *,
                                                                 const DAVELocator *locator, ZIZOWorker *)
{
    if (self == nullptr || slot == nullptr || locator == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *slot = DDS_DomainParticipantEntryPort{nullptr, -1, 0};
    return reserve(self, *locator, slot) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_DomainParticipantPresentation_release_entryportI(DDS_DomainParticipantPresentation *,
                                                          DDS_DomainParticipantEntryPort *slot, ZIZOWorker *)
{
    if (slot != nullptr) {
        release(slot);
    }
}

// Takes all ports of the list or none. The set's count is overwritten at the start, so ports it
// still holds have to be released before the call.
DDS_Boolean DDS_DomainParticipantPresentation_reserve_entryport_setI(DDS_DomainParticipantPresentation *self,
                                                                     const char *aliases,
                                                                     const DAVELocatorQosPolicy *list,
                                                                     DDS_DomainParticipantEntryPortSet *set,
                                                                     ZIZOWorker *worker)
{
    if (self == nullptr || list == nullptr || set == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    set->count = 0;
    // Limits the loop to the size of a locator list even if the count given is larger.
    const int32_t count = std::min<int32_t>(list->count, DAVE_LOCATOR_LIST_MAX);
    for (int32_t i = 0; i < count; ++i) {
        if (!DDS_DomainParticipantPresentation_reserve_entryportI(self, &set->slots[i], aliases, &list->locators[i],
                                                                  worker)) {
            // The count covers only the slots filled so far. If the third of three locators is
            // refused, it is 2, slots 0 and 1 are released, and the set ends up empty.
            DDS_DomainParticipantPresentation_release_entryport_setI(self, set, worker);
            return DDS_BOOLEAN_FALSE;
        }
        ++set->count;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DomainParticipantPresentation_release_entryport_setI(DDS_DomainParticipantPresentation *,
                                                              DDS_DomainParticipantEntryPortSet *set, ZIZOWorker *)
{
    if (set == nullptr) {
        return;
    }
    // The second bound keeps the loop within 16 slots whatever the count says.
    for (int32_t i = 0; i < set->count && i < 16; ++i) {
        release(&set->slots[i]);
    }
    // With the count back at zero, releasing the same set again does nothing.
    set->count = 0;
}

// The metatraffic and user halves can be released separately. Neither half touches the stored
// locator lists or the participant index, and ports that were never held are skipped because their
// slots are empty.
void DDS_DomainParticipantPresentation_release_participant_index_meta_entryports(
        DDS_DomainParticipantPresentation *self, ZIZOWorker *worker)
{
    DDS_DomainParticipantPresentation_release_entryport_setI(self, &self->metatraffic_unicast_entryports, worker);
    DDS_DomainParticipantPresentation_release_entryportI(self, &self->metatraffic_multicast_entryport, worker);
}

void DDS_DomainParticipantPresentation_release_participant_index_user_entryports(
        DDS_DomainParticipantPresentation *self, ZIZOWorker *worker)
{
    DDS_DomainParticipantPresentation_release_entryport_setI(self, &self->user_unicast_entryports, worker);
    DDS_DomainParticipantPresentation_release_entryportI(self, &self->user_multicast_entryport, worker);
}

void DDS_DomainParticipantPresentation_release_participant_index_entryports(DDS_DomainParticipantPresentation *self,
                                                                            ZIZOWorker *worker)
{
    DDS_DomainParticipantPresentation_release_participant_index_meta_entryports(self, worker);
    DDS_DomainParticipantPresentation_release_participant_index_user_entryports(self, worker);
}

// Releases nothing itself; it waits until other code has given back all of this participant's
// table entries. It returns at once when none are left, and otherwise gives up after 300 checks of
// 125 ms, about 37.5 seconds. The table lock is taken anew for each check and is not held during
// the sleep, so releases can proceed.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_wait_for_released_entryports(DDS_DomainParticipantPresentation *self,
                                                                               DDS_Long, ZIZOWorker *)
{
    bool active = true;
    for (int check = 0; check < 300; ++check) {
        active = anyHeldBy(self);
        if (!active) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(125));
    }
    return active ? DDS_RETCODE_TIMEOUT : DDS_RETCODE_OK;
}

// A negative index on entry asks for a search from 0 upwards; any other value tries that index
// alone. The multicast ports do not depend on the index and are taken once before the loop, then
// each pass computes the unicast locators for one index and tries to hold their ports. The first
// index whose ports can all be held wins, and only then are the index and the unicast lists
// written.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_reserve_participant_index_entryports(
        DDS_DomainParticipantPresentation *self, DDS_Long *participant_index, ZIZOWorker *worker)
{
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    const DDS_RtpsWellKnownPorts_t &ports = self->rtps_well_known_ports;
    // With a gain of 0 the ports would no longer differ between participants or between domains,
    // and a search over indexes would try the same ports again and again.
    if (ports.participant_id_gain < 1 || ports.domain_id_gain < 1) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                 "Gains of wire_protocol.rtps_well_known_ports should be higher than 0\n");
        return DDS_RETCODE_ERROR;
    }
    VOXNetioConfigurator *configurator = configuratorOf(self);
    const DDS_Long domain = self->domain_id;
    const DDS_RtpsReservedPortKindMask mask = self->rtps_reserved_port_mask;
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = "";
    DAVELocatorQosPolicy metaMulticast;
    emptyList(&metaMulticast);
    if (DDS_DiscoveryQosPolicy_to_multicast_locators(&self->discovery, &metaMulticast, 4, domain, &ports,
                                                     configurator, aliases, worker) != DDS_RETCODE_OK) {
        DDSLog_warnTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "!determine multicast transport locators\n");
        return DDS_RETCODE_ERROR;
    }
    if (metaMulticast.count > 0) {
        // User multicast uses the same group as metatraffic multicast and differs only in its
        // port. With base 7400, domain gain 250, domain 1 and offset 1, that port is 7400 + 250 +
        // 1 = 7651. Only the first multicast locator gets entry ports.
        DAVELocator userMulticast = metaMulticast.locators[0];
        userMulticast.port = static_cast<uint32_t>(ports.port_base + ports.domain_id_gain * domain +
                                                   ports.user_multicast_port_offset);
        // The reserved-port mask decides only whether the port is held. The locators are computed
        // and stored even when the bit is off.
        if ((mask & DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST) != 0 &&
            !DDS_DomainParticipantPresentation_reserve_entryportI(self, &self->metatraffic_multicast_entryport, aliases,
                                                                  &metaMulticast.locators[0], worker)) {
            return DDS_RETCODE_ERROR;
        }
        if ((mask & DDS_RTPS_RESERVED_PORT_USER_MULTICAST) != 0 &&
            !DDS_DomainParticipantPresentation_reserve_entryportI(self, &self->user_multicast_entryport, aliases,
                                                                  &userMulticast, worker)) {
            // The metatraffic port was taken just before and must not stay held for an attempt
            // that ends here. If the mask left it out, its slot is empty and this does nothing.
            DDS_DomainParticipantPresentation_release_entryportI(self, &self->metatraffic_multicast_entryport, worker);
            return DDS_RETCODE_ERROR;
        }
    }
    self->metatraffic_multicast_locators = metaMulticast;
    // Decided once, before the loop, because the index the caller passed is overwritten on
    // success. For a given index the loop's first and last value are equal, so it runs at most
    // once.
    const bool automatic = *participant_index < 0;
    const DDS_Long last = automatic ? DDS_DomainParticipantPresentation_get_max_participant_indexI(&ports)
                                    : *participant_index;
    // A search must hold at least one unicast port even if the mask asks for none; otherwise
    // nothing would mark the index as taken and the next participant would choose it too. A fixed
    // index with neither unicast bit set holds no unicast port.
    const bool reserveUnicast = automatic || (mask & (DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST |
                                                      DDS_RTPS_RESERVED_PORT_USER_UNICAST)) != 0;
    /* A port that cannot be opened because the process ran out of descriptors, memory or threads
     * ends the search: every other index would fail alike, and the domain is not full. */
    const uint64_t shortages = vox::osapi::shortageCount();
    // Compares against the count noted before the first index, so a shortage at any point of the
    // search is noticed. It is asked only after a reservation has failed, to tell a lack of
    // resources from a port in use.
    const auto outOfResources = [shortages]() {
        if (vox::osapi::shortageCount() == shortages) {
            return false;
        }
        DDSLog_exceptionTemplateFor(operation, kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                    "No participant index reserved: %s\n", vox::osapi::lastShortage().c_str());
        return true;
    };
    for (DDS_Long index = automatic ? 0 : *participant_index; index <= last; ++index) {
        // An index whose ports are not valid ends the whole search with an error instead of moving
        // on to the next one.
        if (!DDS_RtpsWellKnownPorts_isUnicastValid(&ports, domain, index)) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                     "wire_protocol.rtps_well_known_ports\n");
            return DDS_RETCODE_ERROR;
        }
        // Unicast ports depend on the index, so both unicast lists start empty again in each pass.
        // They stay local until the index is settled.
        DAVELocatorQosPolicy metaUnicast;
        emptyList(&metaUnicast);
        if (DDS_DiscoveryQosPolicy_to_unicast_locators(&self->discovery, &metaUnicast,
                                                       self->max_announced_locator_list_size, domain, index, &ports,
                                                       configurator, aliases, worker) != DDS_RETCODE_OK) {
            DDSLog_warnTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "!determine unicast transport locators\n");
            return DDS_RETCODE_ERROR;
        }
        if (reserveUnicast && metaUnicast.count > 0) {
            if ((mask & DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST) != 0) {
                if (!DDS_DomainParticipantPresentation_reserve_entryport_setI(
                            self, aliases, &metaUnicast, &self->metatraffic_unicast_entryports, worker)) {
                    if (outOfResources()) {
                        return DDS_RETCODE_OUT_OF_RESOURCES;
                    }
                    DDSLog_warnTemplate(kSubmodule, VOX_LOG_EMPTY_TEMPLATE, "%s", "Trying next port...\n");
                    // No clean-up is needed before the next index: the set reservation has already
                    // released its part, and the user ports of this index have not been tried yet.
                    continue;
                }
            } else if ((mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) == 0) {
                /* Neither unicast kind is to be held: one port probes whether the index is free. */
                self->metatraffic_unicast_entryports.count = 0;
                // Only a search gets here, since a fixed index without unicast bits skips the
                // whole block. One port is enough to keep two participants from settling on the
                // same index.
                if (!DDS_DomainParticipantPresentation_reserve_entryportI(
                            self, &self->metatraffic_unicast_entryports.slots[0], aliases, &probeLocator(metaUnicast),
                            worker)) {
                    if (outOfResources()) {
                        return DDS_RETCODE_OUT_OF_RESOURCES;
                    }
                    continue;
                }
                // Counting the probe port as a set of one lets the ordinary release of the
                // metatraffic set free it later.
                self->metatraffic_unicast_entryports.count = 1;
            }
        }
        DAVELocatorQosPolicy userUnicast;
        emptyList(&userUnicast);
        if (DDS_TransportUnicastQosPolicy_to_default_locators(&self->default_unicast, &userUnicast,
                                                              self->max_announced_locator_list_size, domain, index,
                                                              &ports, aliases, configurator, DDS_BOOLEAN_FALSE,
                                                              worker) != DDS_RETCODE_OK) {
            DDSLog_warnTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s", "!determine unicast transport locators\n");
            return DDS_RETCODE_ERROR;
        }
        if (reserveUnicast && (mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) != 0 && userUnicast.count > 0 &&
            !DDS_DomainParticipantPresentation_reserve_entryport_setI(self, aliases, &userUnicast,
                                                                      &self->user_unicast_entryports, worker)) {
            // The metatraffic ports of this index must go before the next one is tried, or they
            // would stay held for an index not taken. With base 7400, offsets 10 and 11 and a
            // participant gain of 2 on domain 0, index 0 needs 7410 and 7411; if 7411 is taken,
            // 7410 is released and index 1 tries 7412 and 7413.
            DDS_DomainParticipantPresentation_release_entryport_setI(self, &self->metatraffic_unicast_entryports,
                                                                     worker);
            if (outOfResources()) {
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            DDSLog_warnTemplate(kSubmodule, VOX_LOG_EMPTY_TEMPLATE, "%s", "Trying next port...\n");
            continue;
        }
        // Without a unicast locator of either kind there is nothing to hold or announce for the
        // index. The separate return code lets the caller tell this from a failed search, and the
        // index stays as it was passed in.
        if (metaUnicast.count == 0 && userUnicast.count == 0) {
            return DDS_RETCODE_NO_DATA;
        }
        // A search always ends up here, because the value passed in was negative. An index given
        // by the caller already matches, so it is neither written nor logged.
        if (index != *participant_index) {
            *participant_index = index;
            DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_ENABLE_TEMPLATE,
                                   "Reserved participant index %d on domain %d\n", static_cast<int>(index),
                                   static_cast<int>(domain));
        }
        // The unicast lists are stored only now that the ports are settled, so an index that was
        // tried and dropped leaves no trace in them.
        self->default_unicast_locators = userUnicast;
        self->metatraffic_unicast_locators = metaUnicast;
        self->entryports_reserved = DDS_BOOLEAN_TRUE;
        return DDS_RETCODE_OK;
    }
    // Reached when the loop ran out of indexes because each one had a port that could not be held,
    // or at once after a fixed index was refused.
    DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "%s", "No index available for participant\n");
    return DDS_RETCODE_ERROR;
}

// Keeps the participant index and recomputes its locators in three rounds: default unicast,
// metatraffic unicast, metatraffic multicast. Each round swaps list and ports together, then the
// core participant is told. A failed conversion returns at once and leaves the earlier rounds in
// place, while ports that cannot be held are only logged and that round keeps its old list.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_update_participant_locatorsI(DDS_DomainParticipantPresentation *self,
                                                                                DDS_DomainParticipant *participant,
                                                                                DDS_Long participant_index,
                                                                                ZIZOWorker *worker)
{
    if (self == nullptr || participant_index < 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "participant_index");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXNetioConfigurator *configurator = configuratorOf(self);
    const DDS_RtpsWellKnownPorts_t &ports = self->rtps_well_known_ports;
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = "";
    DAVELocatorQosPolicy fresh;
    emptyList(&fresh);
    DDS_ReturnCode_t result = DDS_TransportUnicastQosPolicy_to_default_locators(
            &self->default_unicast, &fresh, DAVE_LOCATOR_LIST_MAX, self->domain_id, participant_index, &ports, nullptr,
            configurator, DDS_BOOLEAN_FALSE, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "default unicast locators");
        return result;
    }
    logChange("Default unicast", self->default_unicast_locators, fresh);
    swapSet(self, aliases, &self->default_unicast_locators, fresh, &self->user_unicast_entryports,
            "default unicast entryports", worker);
    // The same list serves all three rounds. It has to be emptied each time so that locators of
    // the round before cannot end up in the next one.
    emptyList(&fresh);
    result = DDS_DiscoveryQosPolicy_to_unicast_locators(&self->discovery, &fresh, DAVE_LOCATOR_LIST_MAX,
                                                        self->domain_id, participant_index, &ports, configurator,
                                                        aliases, worker);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "metatraffic unicast locators");
        return result;
    }
    logChange("Metatraffic unicast", self->metatraffic_unicast_locators, fresh);
    swapSet(self, aliases, &self->metatraffic_unicast_locators, fresh, &self->metatraffic_unicast_entryports,
            "metatraffic unicast entryports", worker);
    emptyList(&fresh);
    if (DDS_DiscoveryQosPolicy_to_multicast_locators(&self->discovery, &fresh, 4, self->domain_id, &ports,
                                                     configurator, aliases, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "metatraffic multicast locators");
        return DDS_RETCODE_ERROR;
    }
    logChange("Metatraffic multicast", self->metatraffic_multicast_locators, fresh);
    emptyList(&self->default_multicast_locators);
    if (fresh.count > 0) {
        DDS_DomainParticipantEntryPort next{nullptr, -1, 0};
        // Same order as in swapSet(): take the new port, then release the old one. Multicast
        // entries are shared, so taking the group already held just adds a second entry, and the
        // release removes the older one.
        if (DDS_DomainParticipantPresentation_reserve_entryportI(self, &next, aliases, &fresh.locators[0], worker)) {
            DDS_DomainParticipantPresentation_release_entryportI(self, &self->metatraffic_multicast_entryport, worker);
            self->metatraffic_multicast_entryport = next;
            self->metatraffic_multicast_locators = fresh;
        } else {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "metatraffic multicast entryports");
        }
    }
    /* The engine recomputes and announces its own locators from the same interfaces. */
    if (self->participant != nullptr && DAVEParticipant_isEnabled(self->participant) &&
        !DAVEParticipant_updateLocators(self->participant,
                                        participant != nullptr && participant->force_endpoint_announcement_on_ip_mobility
                                                ? VOX_TRUE
                                                : VOX_FALSE,
                                        nullptr, worker)) {
        // The swaps above are not undone; lists and entry ports already have their new values when
        // this error is returned.
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "participant QoS");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantDiscovery_finalizePluginsI(DDS_Boolean participant_plugins_used,
                                                    DDS_Boolean endpoint_plugins_used)
{
    /* The participant index search of participant discovery holds its entry ports in the
     * process-wide table: what no participant released is dropped. Endpoint discovery keeps no
     * process-wide state of its own here (it lives in each core participant). */
    (void) endpoint_plugins_used;
    if (!participant_plugins_used) {
        return;
    }
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Slots that still point to these reservations are not reset here. A later release() does not
    // find its pointer in the table and just empties the slot.
    for (auto &entry : t.held) {
        delete entry.second;
    }
    // Must happen under the same lock as the deletions, so that no other thread can meet an entry
    // whose reservation is gone.
    t.held.clear();
}

}  // extern "C"

namespace {

/* How many locators an endpoint may announce: the participant's setting, or the list's own size. */
DDS_Long announcedLocatorCapacity(const DDS_DomainParticipantPresentation &presentation)
{
    // Zero or a negative setting means no limit of the participant's own, and the size of the list
    // applies.
    return presentation.max_announced_locator_list_size > 0 ? presentation.max_announced_locator_list_size
                                                            : DAVE_LOCATOR_LIST_MAX;
}

}  // namespace

namespace {

/* The alias list of an endpoint's enabled transports, logged when it cannot be made. */
DDS_ReturnCode_t aliasListOf(const struct DDS_StringSeq *enabled_transports,
                             char (&aliases)[DDS_TRANSPORT_ALIAS_LIST_SIZE])
{
    // The buffer is passed as a reference to an array, so the compiler accepts only one of exactly
    // the size the conversion expects.
    const DDS_ReturnCode_t result = DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, enabled_transports);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
    }
    return result;
}

}  // namespace

extern "C" {

// Converts an endpoint's unicast policy with the participant's domain, index and well-known ports.
// The result therefore depends on the participant index, which has to be settled before the call,
// and it goes stale when that index changes.
DDS_ReturnCode_t DDS_DomainParticipant_endpoint_unicast_locatorsI(DDS_DomainParticipant *self,
                                                                  const struct DDS_StringSeq *enabled_transports,
                                                                  const struct DDS_TransportUnicastQosPolicy *unicast,
                                                                  DDS_Boolean builtin,
                                                                  struct DAVELocatorQosPolicy *unicast_out)
{
    if (self == nullptr || enabled_transports == nullptr || unicast == nullptr || unicast_out == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = "";
    if (const DDS_ReturnCode_t result = aliasListOf(enabled_transports, aliases); result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_DomainParticipantPresentation &presentation = self->presentation;
    return DDS_TransportUnicastQosPolicy_to_default_locators(
            unicast, unicast_out, announcedLocatorCapacity(presentation), presentation.domain_id,
            self->participant_index, &presentation.rtps_well_known_ports, aliases,
            DDS_DomainParticipant_get_netio_configuratorI(self), builtin, DDS_DomainParticipant_get_workerI(self));
}

// Chooses which unicast policy applies. The endpoint's own wins if it has settings or if the
// endpoint lists enabled transports, even with empty settings. Otherwise the participant's default
// applies, but only if it has settings and the endpoint is not builtin. Null means that neither
// applies. The pointer returned refers to the caller's policy or to the participant's record, so
// it must not be freed and lives no longer than they do.
const struct DDS_TransportUnicastQosPolicy *DDS_DomainParticipant_endpoint_unicast_policyI(
        DDS_DomainParticipant *self, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportUnicastQosPolicy *unicast, DDS_Boolean builtin)
{
    // The casts are there because the length functions take non-const sequences; only lengths are
    // read.
    auto *own = const_cast<DDS_TransportUnicastQosPolicy *>(unicast);
    if (DDS_TransportUnicastSettingsSeq_get_length(&own->value) > 0 ||
        DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(enabled_transports)) > 0) {
        return unicast;
    }
    DDS_TransportUnicastQosPolicy *participant = &self->presentation.default_unicast;
    return !builtin && DDS_TransportUnicastSettingsSeq_get_length(&participant->value) > 0 ? participant : nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_endpoint_multicast_locatorsI(
        DDS_DomainParticipant *self, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportMulticastQosPolicy *multicast, struct DAVELocatorQosPolicy *multicast_out)
{
    if (self == nullptr || enabled_transports == nullptr || multicast == nullptr || multicast_out == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = "";
    if (const DDS_ReturnCode_t result = aliasListOf(enabled_transports, aliases); result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_DomainParticipantPresentation &presentation = self->presentation;
    // The capacity of 1 limits an endpoint to a single multicast locator here, unlike the unicast
    // list, which uses the participant's setting.
    return DDS_TransportMulticastQosPolicy_to_locators(multicast, multicast_out, 1, presentation.domain_id,
                                                       &presentation.rtps_well_known_ports, aliases,
                                                       DDS_DomainParticipant_get_netio_configuratorI(self),
                                                       DDS_DomainParticipant_get_workerI(self));
}

// Looks the topic name up in the participant's multicast mapping. The status of that lookup is
// passed on unchanged, so the caller has to check it before using the settings.
DDS_ReturnCode_t DDS_DomainParticipant_multicast_settings_for_topicI(DDS_DomainParticipant *self,
                                                                    const char *topic_name,
                                                                    struct DDS_TransportMulticastSettings_t *out)
{
    if (self == nullptr || topic_name == nullptr || out == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "topic_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(&self->presentation.multicast_mapping,
                                                                               topic_name, out);
}

DDS_ReturnCode_t DDS_DomainParticipant_apply_encapsulationsI(
        DDS_DomainParticipant *self, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportEncapsulationQosPolicy *encapsulation, struct DAVELocatorQosPolicy *unicast_out,
        struct DAVELocatorQosPolicy *multicast_out)
{
    // The multicast list is left out of this check on purpose: it may be null, and is replaced
    // further down.
    if (self == nullptr || enabled_transports == nullptr || encapsulation == nullptr || unicast_out == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Without encapsulation settings both lists stay exactly as the caller filled them, and the
    // transport names are not even converted, so a bad name is not reported from here.
    if (DDS_TransportEncapsulationSettingsSeq_get_length(
                const_cast<DDS_TransportEncapsulationSettingsSeq *>(&encapsulation->value)) == 0) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipantPresentation &presentation = self->presentation;
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = "";
    DDS_ReturnCode_t result = DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, enabled_transports);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    const DDS_Long capacity = announcedLocatorCapacity(presentation);
    /* A writer has no multicast locators: an empty list stands in for them. */
    DAVELocatorQosPolicy noMulticast{};
    return DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
            encapsulation, unicast_out, capacity, multicast_out != nullptr ? multicast_out : &noMulticast,
            presentation.domain_id, self->participant_index, &presentation.rtps_well_known_ports, aliases,
            DDS_DomainParticipant_get_netio_configuratorI(self), DDS_DomainParticipant_get_workerI(self));
}

// Turns a channel's multicast settings into locators, using the enabled transports of the
// endpoint's selection. Unlike the endpoint's own multicast locators, of which there is at most
// one, a channel may get as many as the participant's announced-locator capacity allows.
DDS_ReturnCode_t DDS_DomainParticipant_resolve_channel_locatorsI(DDS_DomainParticipant *self,
                                                                const struct DDS_TransportSelectionQosPolicy *selection,
                                                                const struct DDS_TransportMulticastSettingsSeq *settings,
                                                                struct DAVELocatorQosPolicy *out)
{
    if (self == nullptr || selection == nullptr || settings == nullptr || out == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "settings");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Emptied before anything can fail, so a bad transport list leaves the caller with no locators
    // instead of old ones. Only the null check above returns with the list untouched.
    emptyList(out);
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = "";
    const DDS_ReturnCode_t result =
            DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases, &selection->enabled_transports);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_DomainParticipantPresentation &presentation = self->presentation;
    const DDS_Long capacity = announcedLocatorCapacity(presentation);
    return DDS_TransportMulticastSettingsSeq_to_locators(
            settings, out, capacity, presentation.domain_id, &presentation.rtps_well_known_ports, aliases,
            DDS_DomainParticipant_get_netio_configuratorI(self), DDS_BOOLEAN_FALSE,
            DDS_DomainParticipant_get_workerI(self), "DDS_ChannelSettingsSeq_to_presentation_sequence");
}

}  // extern "C"
