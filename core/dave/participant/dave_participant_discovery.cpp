/* What the participant knows and tells of other participants: peers, the remote participants and
 * endpoints discovery found, the entities it ignores, its announcements and liveliness, and its
 * discovery plug-ins and properties. */
#include "dave/participant/dave_participant_record.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dave/common/dave_log.h"
#include "dave/discovery/dave_peers.h"
#include "rtps/rtps_dns_tracker.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "osapi/osapi_object.h"

namespace vox::dave {

// Reads and changes what a participant knows of others, mostly by asking its engine participant.
// Functions that use the engine directly hold engineMutex shared and test engine for null first,
// as it is absent before enabling and after shutdown. State kept on the participant itself
// (initial peers, discovery properties, the plug-in manager) is guarded by mutex, taken after
// engineMutex where both are needed. Peers therefore have two homes: initialPeers while there is
// no engine, the engine afterwards. Remote participants are handed out as a snapshot, read through
// a begin, next, end sequence that the caller must complete.
void fillRemoteInfo(const disc::ParticipantData &data, DAVERemoteParticipantInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    info->guid = toDave(data.guid);
    // -1 tells a participant that announced no domain apart from one in domain 0.
    info->domainId = data.hasDomainId ? static_cast<int32_t>(data.domainId) : -1;
    info->leaseDuration = data.leaseDuration;
    info->vendorId[0] = data.vendorId[0];
    info->vendorId[1] = data.vendorId[1];
    // Unknown unless the participant announced it.
    info->productVersion = DAVEProductVersion{0xFF, 0xFF, 0xFF, 0xFF};
    if (data.hasProductVersion) {
        info->productVersion = DAVEProductVersion{data.productVersion[0], data.productVersion[1],
                                                  data.productVersion[2], data.productVersion[3]};
    }
    // A name that does not fit is cut to leave the last byte alone; that byte is still zero from
    // the memset, so the copy is terminated whatever its length.
    const std::size_t nameLength = std::min<std::size_t>(data.entityName.size(), sizeof(info->name) - 1);
    std::memcpy(info->name, data.entityName.data(), nameLength);
    toDave(data.metatrafficUnicast, &info->metatrafficUnicastLocators);
    toDave(data.defaultUnicast, &info->defaultUnicastLocators);
}

DISCPluginManager *discoveryPluginsOf(DAVEParticipant *participant)
{
    // Reads without the mutex and never creates the manager: the acquire load pairs with the
    // release store in DAVEParticipant_getDiscoveryPluginManager, so a non-null pointer leads to a
    // finished object. NULL until that function has made one.
    return participant != nullptr ? participant->discoveryPlugins.load(std::memory_order_acquire) : nullptr;
}

// Replaces the contents of out with the remote writers or the remote readers. Without an engine
// the list is empty and the result still true; false means only that memory ran out. With
// participantLocators, an endpoint that announced no unicast locators is given its participant's
// default ones.
bool remoteEndpoints(DAVEParticipant *participant, bool writers, std::vector<disc::EndpointData> *out,
                     bool participantLocators)
{
    try {
        std::vector<disc::EndpointData> all;
        {
            // Held just for the copy and the owner lookups; the filtering below works on the copy
            // and needs no lock.
            std::shared_lock<std::shared_mutex> lock(participant->engineMutex);
            if (participant->engine != nullptr) {
                all = participant->engine->remoteEndpoints();
                for (disc::EndpointData &endpoint : all) {
                    disc::ParticipantData owner;
                    // The cheap tests come first, so the owner is looked up only for endpoints of
                    // the wanted kind that lack locators. If the owner is unknown the endpoint
                    // keeps its empty list.
                    if (participantLocators && endpoint.isWriter() == writers && endpoint.unicast.empty() &&
                        participant->engine->remoteParticipant(endpoint.guid.prefix, &owner)) {
                        endpoint.unicast = owner.defaultUnicast;
                    }
                }
            }
        }
        // Cleared only once the engine's list is copied, so running out of memory during that copy
        // leaves the caller's list as it was.
        out->clear();
        for (disc::EndpointData &endpoint : all) {
            if (endpoint.isWriter() == writers) {
                out->push_back(std::move(endpoint));
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool ignoreWithPlace(DAVEParticipant *participant, rtps::Participant &engine, IgnoredKind kind, const rtps::Guid &key,
                     const std::function<bool()> &ignore)
{
    // Held across both the table change and the engine call, so that the two stay in step when
    // several threads ignore entities. The callback runs under this lock and must not call
    // ignoreWithPlace again, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(participant->ignoredMutex);
    auto &table = participant->ignored;
    const auto same = [&](const auto &entry) { return entry.first == kind && entry.second == key; };
    // A repeated request takes no second place and succeeds even when the table is full. The
    // engine is still asked, and its refusal here leaves the existing entry alone.
    if (std::any_of(table.begin(), table.end(), same)) {
        return ignore();
    }
    // A negative maximal means no limit. With maximal 2 and two entries, a third entity needs one
    // of them replaced; with maximal 0 there is nothing to replace and a new entity is refused.
    const int32_t maximal = participant->property.ignoredEntityTable.maximal;
    if (maximal >= 0 && table.size() >= static_cast<std::size_t>(maximal)) {
        // Not alive: its participant left or went silent (a topic's entry names no entity that
        // can be ignored no more, and keeps its place).
        auto replaced = table.end();
        // Under other policies replaced stays at the end, which leads to the refusal below. The
        // participant's own prefix is excluded because its own endpoints never appear among the
        // remote participants and would otherwise look dead.
        if (participant->property.ignoredEntityReplacementKind == DAVE_IGNORED_ENTITY_REPLACEMENT_NOT_ALIVE_FIRST) {
            replaced = std::find_if(table.begin(), table.end(), [&](const auto &entry) {
                const rtps::GuidPrefix &prefix = entry.second.prefix;
                disc::ParticipantData known;
                return entry.first != IgnoredKind::Topic && prefix != engine.guidPrefix() &&
                       !engine.ignoredParticipantAlive(prefix) && !engine.remoteParticipant(prefix, &known);
            });
        }
        if (replaced == table.end()) {
            VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "ignored entities: the participant's limit of %d is reached\n", maximal);
            return false;
        }
        // The engine must stop ignoring the old entity before its entry goes, since the entry
        // holds the key and erase invalidates the iterator. The search skipped topics, so what is
        // not a participant here is an endpoint.
        if (replaced->first == IgnoredKind::Participant) {
            (void) engine.unignoreParticipant(replaced->second.prefix);
        } else {
            (void) engine.unignoreEndpoint(replaced->second);
        }
        table.erase(replaced);
    }
    // The place is taken before the engine is asked: if memory runs out here, the engine does not
    // yet ignore an entity that the table fails to count.
    try {
        table.emplace_back(kind, key);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!ignore()) {
        // The last entry is still the one just added, because ignoredMutex has been held since.
        table.pop_back();
        return false;
    }
    return true;
}

void setParticipantMessageReaderReliable(DAVEParticipant *participant, bool reliable)
{
    if (participant != nullptr) {
        participant->participantMessageReaderReliable.store(reliable);
    }
}

void setParticipantMessages(DAVEParticipant *participant, bool run)
{
    if (participant != nullptr) {
        participant->participantMessages.store(run);
    }
}

}  // namespace vox::dave

using namespace vox;

extern "C" {

VOXBoolean DAVEParticipant_announce(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || !self->enabled.load(std::memory_order_acquire)) {
        return VOX_FALSE;
    }
    // The enabled flag was read without this lock, so the engine is tested again under it. Holding
    // it shared lets such calls run side by side while keeping out whoever takes it exclusively.
    std::shared_lock<std::shared_mutex> lock(self->engineMutex);
    if (self->engine == nullptr) {
        return VOX_FALSE;
    }
    self->engine->announce();
    return VOX_TRUE;
}

VOXBoolean DAVEPsService_getRemoteEndpointUnicastLocators(DAVEPsService *self, DAVELocatorQosPolicy *list,
                                                          const DAVEGuid *guid, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || list == nullptr || guid == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : list == nullptr ? "list" : "guid");
        return VOX_FALSE;
    }
    // Emptied before the checks that can fail, so a caller that overlooks a false result finds no
    // stale locators.
    list->count = 0;
    DAVEParticipant *participant = self->participant;
    if (participant == nullptr) {
        return VOX_FALSE;
    }
    std::shared_lock<std::shared_mutex> lock(participant->engineMutex);
    if (participant->engine == nullptr) {
        return VOX_FALSE;
    }
    const rtps::Guid wanted = vox::dave::toEngine(*guid);
    disc::EndpointData remote;
    if (!participant->engine->remoteEndpoint(wanted, &remote)) {
        return VOX_FALSE;  // not a known remote endpoint
    }
    if (!remote.unicast.empty()) {
        return vox::dave::toDave(remote.unicast, list) ? VOX_TRUE : VOX_FALSE;
    }
    /* An endpoint that announced no locators of its own is reached at its participant's. */
    disc::ParticipantData owner;
    if (participant->engine->remoteParticipant(wanted.prefix, &owner)) {
        return vox::dave::toDave(owner.defaultUnicast, list) ? VOX_TRUE : VOX_FALSE;
    }
    // The endpoint is known but its participant is not: this succeeds with an empty list, so a
    // true result does not promise a locator.
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_updateLocators(DAVEParticipant *self, VOXBoolean announceEndpoints, VOXBoolean *changed,
                                          ZIZOWorker * /*worker*/)
{
    // Set before the early returns, so it is defined on failure too. The result says whether the
    // engine was asked; changed says whether the locators moved.
    if (changed != nullptr) {
        *changed = VOX_FALSE;
    }
    if (self == nullptr || !self->enabled.load(std::memory_order_acquire)) {
        return VOX_FALSE;
    }
    std::shared_lock<std::shared_mutex> lock(self->engineMutex);
    if (self->engine == nullptr) {
        return VOX_FALSE;
    }
    const bool moved = self->engine->updateLocators(announceEndpoints != VOX_FALSE);
    if (changed != nullptr) {
        *changed = moved ? VOX_TRUE : VOX_FALSE;
    }
    return VOX_TRUE;
}

// -1 means there is no engine to ask, which keeps it distinct from 0, no initial announcements
// left.
int32_t DAVEParticipant_getRemainingAnnouncementCount(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || !self->enabled.load(std::memory_order_acquire)) {
        return -1;
    }
    std::shared_lock<std::shared_mutex> lock(self->engineMutex);
    return self->engine != nullptr ? self->engine->initialAnnouncementsLeft() : -1;
}

VOXBoolean DAVEParticipant_updateLocalEndpointLocators(DAVEParticipant *self, const DAVEGuid *endpoint,
                                                      VOXBoolean announce, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || endpoint == nullptr || !self->enabled.load(std::memory_order_acquire)) {
        return VOX_FALSE;
    }
    std::shared_lock<std::shared_mutex> lock(self->engineMutex);
    // False covers both a missing engine and an engine that did not update the endpoint; the
    // caller cannot tell them apart.
    return self->engine != nullptr && self->engine->updateEndpointLocators(dave::toEngine(*endpoint), announce != VOX_FALSE)
                   ? VOX_TRUE
                   : VOX_FALSE;
}

VOXBoolean DAVEParticipant_assertLiveliness(DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    return dave::withEngine(self, [](auto &engine) { engine.assertLiveliness(); }) ? VOX_TRUE : VOX_FALSE;
}

DAVEReturnCode_t DAVEParticipant_addPeer(DAVEParticipant *self, const char *descriptor, int32_t *locatorCount,
                                         ZIZOWorker * /*worker*/)
{
    if (self == nullptr || descriptor == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : "descriptor");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    // Kept until the return, so the answer to whether there is an engine still holds when the peer
    // is appended: a thread needing the lock exclusively cannot come in between. On the path
    // without an engine locatorCount is not written.
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    if (self->engine != nullptr) {
        return dave::addPeer(*self->engine, descriptor, locatorCount);
    }
    rtps::PeerDescriptor parsed;
    // Either form will do, a host peer or a plain peer descriptor. Parsing serves only to refuse a
    // malformed text now; it is the text itself that is stored, for engineConfig to pass on.
    if (!rtps::parseHostPeerDescriptor(descriptor, nullptr) && !rtps::parsePeerDescriptor(descriptor, &parsed)) {
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    try {
        // Duplicates are not looked for: adding the same text twice stores it twice.
        self->initialPeers.emplace_back(descriptor);
    } catch (const std::bad_alloc &) {
        return DAVE_RETCODE_OUT_OF_RESOURCES;
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEParticipant_removePeer(DAVEParticipant *self, const char *descriptor, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || descriptor == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", self == nullptr ? "self" : "descriptor");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    if (self->engine != nullptr) {
        return dave::removePeer(*self->engine, descriptor);
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Compares the whole text, so a peer must be named exactly as it was added; another spelling
    // of the same address is not found. Only the first match goes: of two equal entries one
    // remains.
    auto found = std::find(self->initialPeers.begin(), self->initialPeers.end(), std::string(descriptor));
    if (found == self->initialPeers.end()) {
        return DAVE_RETCODE_NOT_FOUND;
    }
    self->initialPeers.erase(found);
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEParticipant_setDiscoveryProperties(DAVEParticipant *self, const DAVESpdpBaseProperty *spdpBase,
                                                        const DAVESedpProperty *sedp)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "self");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    // The same mutex that engineConfig holds while it reads both records, so it sees each one
    // whole. They are only stored here; a null argument leaves its record unchanged.
    std::lock_guard<std::mutex> lock(self->mutex);
    if (spdpBase != nullptr) {
        self->spdpBase = *spdpBase;
    }
    if (sedp != nullptr) {
        self->sedp = *sedp;
    }
    return DAVE_RETCODE_OK;
}

// Fills the caller's parallel arrays up to maximum and returns the full number of destinations,
// which may be larger. With 5 destinations and maximum 2, indexes 0 and 1 are written and 5
// returned; maximum 0 just counts. A null array is skipped, and -1 means there is no engine.
int32_t DAVEParticipant_getAnnouncementDestinations(DAVEParticipant *self, int32_t maximum, int32_t *kinds,
                                                   uint32_t *ports, uint8_t (*addresses)[16])
{
    if (self == nullptr) {
        return -1;
    }
    std::shared_lock<std::shared_mutex> engineLock(self->engineMutex);
    if (self->engine == nullptr) {
        return -1;
    }
    const std::vector<netio::Locator> destinations = self->engine->announcementDestinations();
    const int32_t count = static_cast<int32_t>(std::min<std::size_t>(destinations.size(), INT32_MAX));
    for (int32_t i = 0; i < count && i < maximum; ++i) {
        if (kinds != nullptr) {
            kinds[i] = destinations[static_cast<std::size_t>(i)].kind;
        }
        if (ports != nullptr) {
            ports[i] = destinations[static_cast<std::size_t>(i)].port;
        }
        if (addresses != nullptr) {
            std::memcpy(addresses[i], destinations[static_cast<std::size_t>(i)].address.data(), 16);
        }
    }
    return count;
}

int32_t DAVEParticipant_getPeerCount(DAVEParticipant *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Counts only initialPeers. A peer that DAVEParticipant_addPeer handed to a running engine is
    // not in that list.
    return static_cast<int32_t>(self->initialPeers.size());
}

// Copies the remote participants into an iterator that the caller gives back with
// DAVEParticipant_endGetRemoteParticipants. Without an engine the snapshot is empty and the call
// still succeeds. On failure neither iterator nor count is written.
VOXBoolean DAVEParticipant_beginGetRemoteParticipants(DAVEParticipant *self, DAVERemoteParticipantIterator **iterator,
                                                      int32_t *count, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr) {
        return VOX_FALSE;
    }
    // Owned by the smart pointer until release, so each early return frees it.
    osapi::HeapPtr<DAVERemoteParticipantIterator> snapshot(osapi::heapNew<DAVERemoteParticipantIterator>());
    if (snapshot == nullptr) {
        return VOX_FALSE;
    }
    try {
        std::shared_lock<std::shared_mutex> lock(self->engineMutex);
        if (self->engine != nullptr) {
            snapshot->items = self->engine->remoteParticipants();
        }
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    if (count != nullptr) {
        *count = static_cast<int32_t>(snapshot->items.size());
    }
    *iterator = snapshot.release();
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_getNextRemoteParticipant(DAVEParticipant *self, void * /*unused*/,
                                                    DAVERemoteParticipantIterator *iterator,
                                                    DAVERemoteParticipantInfo *remote, ZIZOWorker * /*worker*/)
{
    // False marks the end of the snapshot as well as a null argument. No lock is needed for the
    // items, as they are copies, but the position is plain state: one iterator belongs to one
    // thread at a time.
    if (self == nullptr || iterator == nullptr || remote == nullptr || iterator->next >= iterator->items.size()) {
        return VOX_FALSE;
    }
    dave::fillRemoteInfo(iterator->items[iterator->next++], remote);
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_endGetRemoteParticipants(DAVEParticipant * /*self*/,
                                                    DAVERemoteParticipantIterator *iterator, ZIZOWorker * /*worker*/)
{
    osapi::heapDelete(iterator);
    return VOX_TRUE;
}

}  // extern "C"

DISCPluginManager *DAVEParticipant_getDiscoveryPluginManager(DAVEParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    // Makes creation happen once: of two threads asking first at the same time, the second waits
    // and finds the manager the first one stored. dave::newDiscoveryPluginManager runs under this
    // lock.
    std::lock_guard<std::mutex> lock(self->mutex);
    DISCPluginManager *manager = self->discoveryPlugins.load(std::memory_order_acquire);
    if (manager == nullptr) {
        manager = dave::newDiscoveryPluginManager(self);
        // If creation gave null, null is stored and returned, and the next call tries again.
        self->discoveryPlugins.store(manager, std::memory_order_release);
    }
    return manager;
}
