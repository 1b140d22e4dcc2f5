/* The discovery plug-in manager of a participant (dave_discovery_plugin.h): registered plug-ins,
 * their cookies and what they asserted, the engine's events handed to their listeners, and the
 * assert and remove operations carried out on the engine. */
#include "dave/discovery/dave_discovery_plugin.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/discovery/dave_discovery_plugin_impl.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "osapi/osapi_time.h"

// Connects discovery plug-ins to a participant's engine in both directions. Going out, an engine
// event is turned into a temporary record or GUID key and passed to the matching listener slot of
// each plug-in in a snapshot of the manager's lists. Coming in, an assert call converts the
// plug-in's record, runs it on the engine and then notes the GUID with its cookie, so that a later
// by-cookie call can find it. The manager's mutex guards the plug-in lists and each plug-in's
// mutex guards its cookies and asserted map; event callbacks run with neither held. Plug-ins must
// be registered before the participant is enabled.
struct DISCCookieHandle {
    DISCCookie_t value;
};

namespace {

using vox::dave::toDave;
using vox::dave::toEngine;
namespace disc = vox::disc;
namespace rtps = vox::rtps;

// The reason pointer is optional, so callers may pass null when the boolean result is enough. It
// is written on failure paths only; after a success it still holds whatever the caller had there.
void setReason(int32_t *reason, int32_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

/* What the two plug-in kinds share: their participant, listener data and user data, cookies and
 * the remote entities they asserted with the cookie each was tagged with (NULL: none). */
struct PluginState {
    DAVEParticipant *participant = nullptr;
    // Handed back to the listener's event callbacks and to the compare function, and tested by the
    // match function when plug-ins are unregistered. It stays the registering caller's to release
    // until a deleter is set.
    void *listenerData = nullptr;
    void (*listenerDataDeleter)(void *) = nullptr;
    // Copied from the listener at registration. It answers 0 for equal cookies, as memcmp does;
    // null selects the byte comparison.
    DISCPluginListener_CompareCookiesFunction compare = nullptr;
    // Not recursive, and it is held while the compare function runs, so a compare function must
    // not call a cookie, assert or remove operation of the same plug-in.
    mutable std::mutex mutex;
    void *userData = nullptr;
    // Each handle is allocated on its own so that its address, which is what callers hold as the
    // handle, stays the same when the vector grows or another cookie is erased.
    std::vector<std::unique_ptr<DISCCookieHandle>> cookies;
    // Keyed by full GUID, so one entity has one tag at a time. The pointers are borrowed from the
    // cookies vector and must be cleared before the cookie they name is destroyed; dropCookie does
    // this.
    std::map<rtps::Guid, DISCCookieHandle *> asserted;

    bool sameCookie(const DISCCookie_t &left, const DISCCookie_t &right) const
    {
        // A listener's own comparison takes precedence over the bytes. With it, two cookies whose
        // bytes differ can still count as one, for example when only part of the value identifies
        // the source.
        if (compare != nullptr) {
            return compare(listenerData, &left, &right) == 0;
        }
        return std::memcmp(&left, &right, sizeof(left)) == 0;
    }

    PluginState() = default;
    // A copy would hold the same listener data and run the deleter on it a second time, so
    // plug-ins are moved about only through their unique_ptr.
    PluginState(const PluginState &) = delete;
    PluginState &operator=(const PluginState &) = delete;
    // Runs when the plug-in is unregistered, when the manager is deleted, or when a registration
    // fails halfway. In that last case no deleter has been set yet, so the listener data is left
    // to the caller.
    ~PluginState()
    {
        if (listenerDataDeleter != nullptr) {
            listenerDataDeleter(listenerData);
        }
    }
};

}  // namespace

// The handle given to applications is this object itself. Deriving from PluginState lets the
// cookie helpers serve both plug-in kinds through a base pointer, while the listener structure
// stays specific to the kind.
struct DISCParticipantDiscoveryPlugin : PluginState {
    DISCParticipantDiscoveryListener listener{};
};

struct DISCEndpointDiscoveryPlugin : PluginState {
    DISCEndpointDiscoveryListener listener{};
};

// Owns the plug-ins of both kinds. Deleting it destroys them, which runs their listener data
// deleters.
struct DISCPluginManager {
    DAVEParticipant *participant = nullptr;
    // Covers the two vectors only; what is inside a plug-in has its own mutex. Mutable so that the
    // const snapshot and count functions can lock it.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<DISCParticipantDiscoveryPlugin>> participantPlugins;
    std::vector<std::unique_ptr<DISCEndpointDiscoveryPlugin>> endpointPlugins;

    /* The plug-ins as now registered (they live as long as the manager). */
    std::vector<DISCParticipantDiscoveryPlugin *> participantSnapshot() const
    {
        // Copying the pointers lets the event functions call listeners after the lock is released,
        // so a callback may ask the manager for its plug-in counts without deadlocking. The
        // pointers do not own anything: a plug-in must not be unregistered while a snapshot is in
        // use, and unregistering is refused while the participant is enabled.
        std::vector<DISCParticipantDiscoveryPlugin *> out;
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &plugin : participantPlugins) {
            out.push_back(plugin.get());
        }
        return out;
    }
    std::vector<DISCEndpointDiscoveryPlugin *> endpointSnapshot() const
    {
        std::vector<DISCEndpointDiscoveryPlugin *> out;
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &plugin : endpointPlugins) {
            out.push_back(plugin.get());
        }
        return out;
    }
};

namespace {

/* ---- Cookies ------------------------------------------------------------------------------------ */

VOXBoolean assertCookie(PluginState *self, int32_t *reason, DISCCookieHandle **handle, const DISCCookie_t *value)
{
    if (self == nullptr || handle == nullptr || value == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const auto &cookie : self->cookies) {
        if (self->sameCookie(cookie->value, *value)) {
            *handle = cookie.get();
            return VOX_TRUE;
        }
    }
    // The nothrow form reports exhaustion as null, but growing the vector below can still throw.
    // Both are turned into OUT_OF_RESOURCES, since no exception may leave through the C functions
    // that call this.
    auto cookie = std::unique_ptr<DISCCookieHandle>(new (std::nothrow) DISCCookieHandle{*value});
    if (cookie == nullptr) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    try {
        self->cookies.push_back(std::move(cookie));
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    *handle = self->cookies.back().get();
    return VOX_TRUE;
}

/* Under the plug-in's mutex: forgets a cookie; what was asserted with it stays, untagged. */
void dropCookie(PluginState *self, std::vector<std::unique_ptr<DISCCookieHandle>>::iterator it)
{
    // The tags have to be cleared before the erase frees the handle. A tag left behind would
    // dangle, and a later cookie allocated at the same address would appear to own entities that
    // were never asserted with it.
    for (auto &[guid, cookie] : self->asserted) {
        if (cookie == it->get()) {
            cookie = nullptr;
        }
    }
    self->cookies.erase(it);
}

// Looks for the handle by address and never reads through it, so a handle that belongs to another
// plug-in, or one no longer in the list, is answered with NOT_FOUND. Entities asserted with the
// cookie stay in the engine.
VOXBoolean removeCookie(PluginState *self, int32_t *reason, DISCCookieHandle *handle)
{
    if (self == nullptr || handle == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto it = std::find_if(self->cookies.begin(), self->cookies.end(),
                           [&](const auto &cookie) { return cookie.get() == handle; });
    if (it == self->cookies.end()) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    dropCookie(self, it);
    return VOX_TRUE;
}

// The same as removeCookie but found by value, with the equality assertCookie uses, so a caller
// that did not keep the handle can remove the cookie by presenting an equal value.
VOXBoolean removeCookieByValue(PluginState *self, int32_t *reason, const DISCCookie_t *value)
{
    if (self == nullptr || value == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto it = std::find_if(self->cookies.begin(), self->cookies.end(),
                           [&](const auto &cookie) { return self->sameCookie(cookie->value, *value); });
    if (it == self->cookies.end()) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    dropCookie(self, it);
    return VOX_TRUE;
}

/* Whether the handle is one of the plug-in's cookies (NULL is: no cookie). */
bool ownCookie(PluginState *self, DISCCookieHandle *handle)
{
    // Asserting without a cookie is allowed, so null passes here. The by-cookie removals must
    // reject null themselves, because in the asserted map null marks every untagged entity.
    if (handle == nullptr) {
        return true;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return std::any_of(self->cookies.begin(), self->cookies.end(),
                       [&](const auto &cookie) { return cookie.get() == handle; });
}

// Called only after the engine has accepted the entity, so a refused assert leaves no entry.
// Asserting the same GUID again overwrites its tag: first with cookie A and then with null leaves
// it untagged, and a removal by A no longer reaches it.
void remember(PluginState *self, const rtps::Guid &guid, DISCCookieHandle *cookie)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    try {
        self->asserted[guid] = cookie;
    } catch (const std::bad_alloc &) {
        // Still asserted; only the by-cookie operations will not find it.
    }
}

// Erasing a GUID that is not in the map does nothing, so callers need not check whether this
// plug-in asserted it.
void forget(PluginState *self, const rtps::Guid &guid)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    self->asserted.erase(guid);
}

/* The entities of one kind (writers, readers or participants) asserted with the cookie. */
template <typename Pick>
std::vector<rtps::Guid> assertedWith(PluginState *self, DISCCookieHandle *cookie, Pick pick)
{
    std::vector<rtps::Guid> out;
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const auto &[guid, tag] : self->asserted) {
        if (tag == cookie && pick(guid)) {
            out.push_back(guid);
        }
    }
    return out;
}

/* ---- Engine operations -------------------------------------------------------------------------- */

/* Runs an engine operation that answers true or false; NOT_ENABLED without an engine. */
template <typename Op>
VOXBoolean onEngine(DAVEParticipant *participant, int32_t *reason, int32_t refusal, Op op)
{
    // Filled in by the lambda through a reference. It is looked at only when withEngine reports
    // that there was an engine to run on.
    bool done = false;
    if (!vox::dave::withEngine(participant, [&](rtps::Participant &engine) { done = op(engine); })) {
        setReason(reason, DAVE_RETCODE_NOT_ENABLED);
        return VOX_FALSE;
    }
    if (!done) {
        setReason(reason, refusal);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

// Serves writers and readers alike, since both record types have the same participantGuid, guid
// and parameter members. The steps go from cheap checks through conversion and consistency checks
// to the engine, and the tag is stored last, so a failure at any step leaves the asserted map as
// it was.
template <typename Record>
VOXBoolean assertEndpoint(DISCEndpointDiscoveryPlugin *self, int32_t *reason, const Record *data,
                          DISCCookieHandle *cookie, bool writer)
{
    if (self == nullptr || data == nullptr || data->parameter == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if (!ownCookie(self, cookie)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    disc::EndpointData endpoint;
    // The conversion builds the engine's record and may run out of memory, so the exception is
    // caught here and becomes a return code before it can reach the C caller.
    try {
        if (!vox::dave::endpointToEngine(data->participantGuid, data->guid, *data->parameter, &endpoint)) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // The kind is checked on the converted record: a reader's GUID passed to the
    // assertRemoteWriter function fails here. The endpoint must also share its participant's GUID
    // prefix, because pluginsRemoteParticipantLost finds a lost participant's endpoints by prefix
    // alone.
    if (endpoint.isWriter() != writer || endpoint.guid.prefix != endpoint.participantGuid.prefix) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const rtps::Guid guid = endpoint.guid;
    if (!onEngine(self->participant, reason, DAVE_RETCODE_PRECONDITION_NOT_MET,
                  [&](rtps::Participant &engine) { return engine.assertRemoteEndpoint(endpoint); })) {
        return VOX_FALSE;
    }
    remember(self, guid, cookie);
    return VOX_TRUE;
}

// The public functions pass `withdrawn` as true for remove and false for unregister; here it only
// travels on to the engine. The GUID need not have been asserted by this plug-in, as the asserted
// map is not consulted.
VOXBoolean removeEndpoint(DISCEndpointDiscoveryPlugin *self, int32_t *reason, const DAVEGuid *guid, bool writer,
                          bool withdrawn)
{
    if (self == nullptr || guid == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const rtps::Guid endpoint = toEngine(*guid);
    // The kind is read from the entity id, so passing a reader's GUID to a writer function is a
    // BAD_PARAMETER and touches neither the map nor the engine.
    if (rtps::isWriterEntity(endpoint.entityId) != writer) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Done before the engine is asked, so the tag is gone even when the answer is NOT_FOUND. With
    // the tag gone, a later by-cookie removal does not try this endpoint again.
    forget(self, endpoint);
    return onEngine(self->participant, reason, DAVE_RETCODE_NOT_FOUND,
                    [&](rtps::Participant &engine) { return engine.removeRemoteEndpoint(endpoint, withdrawn); });
}

/* Every endpoint of one kind asserted with the cookie: all are removed even when some are gone
 * already (those count as removed). */
VOXBoolean removeEndpointsByCookie(DISCEndpointDiscoveryPlugin *self, int32_t *reason, DISCCookieHandle *cookie,
                                   bool writers, bool withdrawn)
{
    // Null is refused here although ownCookie accepts it: it would match every endpoint asserted
    // without a cookie and remove them all. The null test on self has to come first, since
    // ownCookie locks its mutex.
    if (self == nullptr || cookie == nullptr || !ownCookie(self, cookie)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const std::vector<rtps::Guid> doomed =
            assertedWith(self, cookie, [&](const rtps::Guid &guid) { return rtps::isWriterEntity(guid.entityId) == writers; });
    for (const rtps::Guid &guid : doomed) {
        forget(self, guid);
    }
    // The operation always answers true, so the ERROR code is never used and the only failure left
    // is NOT_ENABLED. A cookie with no endpoints of this kind is a success that removes nothing.
    return onEngine(self->participant, reason, DAVE_RETCODE_ERROR, [&](rtps::Participant &engine) {
        for (const rtps::Guid &guid : doomed) {
            (void) engine.removeRemoteEndpoint(guid, withdrawn);
        }
        return true;
    });
}

// Serves both the remove and the unregister function. The engine is given only the prefix, which
// identifies the participant, so the entity id in the caller's GUID has no influence.
VOXBoolean removeParticipant(DISCParticipantDiscoveryPlugin *self, int32_t *reason, const DAVEGuid *guid)
{
    if (self == nullptr || guid == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const rtps::Guid participant = toEngine(*guid);
    // The key is rebuilt from the prefix and the fixed participant entity id, so the entry is
    // found even when the caller passed the GUID of some other entity of that participant.
    forget(self, rtps::Guid{participant.prefix, rtps::kEntityIdParticipant});
    return onEngine(self->participant, reason, DAVE_RETCODE_NOT_FOUND,
                    [&](rtps::Participant &engine) { return engine.removeRemoteParticipant(participant.prefix); });
}

VOXBoolean removeParticipantsByCookie(DISCParticipantDiscoveryPlugin *self, int32_t *reason, DISCCookieHandle *cookie)
{
    if (self == nullptr || cookie == nullptr || !ownCookie(self, cookie)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Participant plug-ins store only participants in their asserted map, so the filter has
    // nothing to exclude and accepts each GUID.
    const std::vector<rtps::Guid> doomed = assertedWith(self, cookie, [](const rtps::Guid &) { return true; });
    for (const rtps::Guid &guid : doomed) {
        forget(self, guid);
    }
    return onEngine(self->participant, reason, DAVE_RETCODE_ERROR, [&](rtps::Participant &engine) {
        for (const rtps::Guid &guid : doomed) {
            (void) engine.removeRemoteParticipant(guid.prefix);
        }
        return true;
    });
}

/* ---- Events ------------------------------------------------------------------------------------- */

DISCSourceInfo sourceOf(const rtps::Guid &guid)
{
    return DISCSourceInfo{toDave(guid), vox::osapi::wallClockNow()};
}

/* A participant record of the data, released when it goes out of scope. */
class ParticipantRecord {
public:
    explicit ParticipantRecord(const disc::ParticipantData &data)
    {
        DAVEParticipantParameter_initialize(&parameter_);
        record_.guid = toDave(data.guid);
        record_.parameter = &parameter_;
        record_.partialConfiguration = 0;
        // Catching here lets the constructor finish. If the exception left it, the destructor
        // would not run and whatever had already been put into the parameter would not be
        // finalized.
        try {
            filled_ = vox::dave::fillParticipantFromEngine(data, &parameter_);
        } catch (const std::bad_alloc &) {
            filled_ = false;
        }
    }
    ~ParticipantRecord() { DAVEParticipantParameter_finalize(&parameter_); }
    // The record holds a pointer to the parameter inside the same object; a copy would point into
    // the original and finalize shared contents twice.
    ParticipantRecord(const ParticipantRecord &) = delete;
    ParticipantRecord &operator=(const ParticipantRecord &) = delete;
    // Null stands for a record that could not be filled. The event functions then skip the event
    // for all plug-ins and do not show them a partial record.
    const DISCBuiltinTopicParticipantData *get() const { return filled_ ? &record_ : nullptr; }

private:
    DAVEParticipantParameter parameter_{};
    DISCBuiltinTopicParticipantData record_{};
    bool filled_ = false;
};

// The endpoint counterpart of ParticipantRecord, with two views over one parameter, because
// writers and readers are announced through different record types. Both views are set whatever
// the endpoint's kind; the caller picks the right one, and must test filled() first because the
// view accessors do not.
class EndpointRecord {
public:
    explicit EndpointRecord(const disc::EndpointData &data)
    {
        DAVEEndpointParameter_initialize(&parameter_);
        try {
            filled_ = vox::dave::fillEndpointFromEngine(data, &parameter_);
        } catch (const std::bad_alloc &) {
            filled_ = false;
        }
        publication_ = DISCBuiltinTopicPublicationData{toDave(data.participantGuid), toDave(data.guid), &parameter_};
        subscription_ = DISCBuiltinTopicSubscriptionData{toDave(data.participantGuid), toDave(data.guid), &parameter_};
    }
    ~EndpointRecord() { DAVEEndpointParameter_finalize(&parameter_); }
    EndpointRecord(const EndpointRecord &) = delete;
    EndpointRecord &operator=(const EndpointRecord &) = delete;
    bool filled() const { return filled_; }
    const DISCBuiltinTopicPublicationData *publication() const { return &publication_; }
    const DISCBuiltinTopicSubscriptionData *subscription() const { return &subscription_; }

private:
    DAVEEndpointParameter parameter_{};
    DISCBuiltinTopicPublicationData publication_{};
    DISCBuiltinTopicSubscriptionData subscription_{};
    bool filled_ = false;
};

}  // namespace

namespace vox::dave {

// Answers null when memory runs out. The event functions accept a null manager and do nothing, so
// a participant without one needs no special handling when it reports events.
DISCPluginManager *newDiscoveryPluginManager(DAVEParticipant *participant)
{
    auto *manager = new (std::nothrow) DISCPluginManager;
    if (manager != nullptr) {
        manager->participant = participant;
    }
    return manager;
}

void deleteDiscoveryPluginManager(DISCPluginManager *manager) { delete manager; }

bool hasEndpointDiscoveryPlugins(const DISCPluginManager *manager)
{
    if (manager == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(manager->mutex);
    return !manager->endpointPlugins.empty();
}

// Reaches both plug-in kinds, participant plug-ins first and then endpoint plug-ins, each group in
// registration order. A listener slot left null is skipped without affecting the others.
void pluginsLocalParticipantEnabled(DISCPluginManager *manager, const disc::ParticipantData &data, ZIZOWorker *worker)
{
    if (manager == nullptr) {
        return;
    }
    const ParticipantRecord record(data);
    if (record.get() == nullptr) {
        return;
    }
    for (auto *plugin : manager->participantSnapshot()) {
        if (plugin->listener.onAfterLocalParticipantEnabled != nullptr) {
            plugin->listener.onAfterLocalParticipantEnabled(plugin, manager->participant, record.get(),
                                                            plugin->listenerData, worker);
        }
    }
    for (auto *plugin : manager->endpointSnapshot()) {
        if (plugin->listener.onAfterLocalParticipantEnabled != nullptr) {
            plugin->listener.onAfterLocalParticipantEnabled(plugin, manager->participant, record.get(),
                                                            plugin->listenerData, worker);
        }
    }
}

void pluginsLocalParticipantChanged(DISCPluginManager *manager, const disc::ParticipantData &data, ZIZOWorker *worker)
{
    if (manager == nullptr) {
        return;
    }
    // Changes go to participant plug-ins only. The snapshot is taken before the record so that
    // nothing is converted or allocated when no such plug-in is registered.
    const auto plugins = manager->participantSnapshot();
    if (plugins.empty()) {
        return;
    }
    const ParticipantRecord record(data);
    if (record.get() == nullptr) {
        return;
    }
    const DISCSourceInfo source = sourceOf(data.guid);
    for (auto *plugin : plugins) {
        if (plugin->listener.onAfterLocalParticipantChanged != nullptr) {
            plugin->listener.onAfterLocalParticipantChanged(plugin, manager->participant, record.get(),
                                                            plugin->listenerData, &source, worker);
        }
    }
}

// Passes only the GUID key, so no record is built and the event cannot be lost to a shortage of
// memory in the conversion. Both kinds are told, in the same order as when the participant was
// enabled.
void pluginsLocalParticipantDeleted(DISCPluginManager *manager, const rtps::Guid &guid)
{
    if (manager == nullptr) {
        return;
    }
    const DAVEGuid key = toDave(guid);
    for (auto *plugin : manager->participantSnapshot()) {
        if (plugin->listener.onBeforeLocalParticipantDeleted != nullptr) {
            plugin->listener.onBeforeLocalParticipantDeleted(plugin, manager->participant, &key, plugin->listenerData);
        }
    }
    for (auto *plugin : manager->endpointSnapshot()) {
        if (plugin->listener.onBeforeLocalParticipantDeleted != nullptr) {
            plugin->listener.onBeforeLocalParticipantDeleted(plugin, manager->participant, &key, plugin->listenerData);
        }
    }
}

// Not limited to participants found by other means: the record and source are built the same way
// for whatever the engine reports. The endpoint callback's result is discarded, so one plug-in
// cannot keep the event from the next.
void pluginsRemoteParticipantEnabled(DISCPluginManager *manager, const disc::ParticipantData &data, ZIZOWorker *worker)
{
    if (manager == nullptr) {
        return;
    }
    const ParticipantRecord record(data);
    if (record.get() == nullptr) {
        return;
    }
    const DISCSourceInfo source = sourceOf(data.guid);
    for (auto *plugin : manager->participantSnapshot()) {
        if (plugin->listener.onAfterRemoteParticipantEnabled != nullptr) {
            plugin->listener.onAfterRemoteParticipantEnabled(plugin, manager->participant, record.get(), &source,
                                                             plugin->listenerData, worker);
        }
    }
    for (auto *plugin : manager->endpointSnapshot()) {
        if (plugin->listener.onAfterRemoteParticipantEnabled != nullptr) {
            (void) plugin->listener.onAfterRemoteParticipantEnabled(plugin, manager->participant, record.get(),
                                                                    &source, plugin->listenerData, worker);
        }
    }
}

void pluginsRemoteParticipantLost(DISCPluginManager *manager, const rtps::Guid &guid, bool expired)
{
    if (manager == nullptr) {
        return;
    }
    const DAVEGuid key = toDave(guid);
    const DISCSourceInfo source = sourceOf(guid);
    // Participant plug-ins only lose their entry here and get no callback; the loss is reported to
    // the endpoint plug-ins below.
    for (auto *plugin : manager->participantSnapshot()) {
        forget(plugin, rtps::Guid{guid.prefix, rtps::kEntityIdParticipant});
    }
    for (auto *plugin : manager->endpointSnapshot()) {
        {
            /* Its endpoints went with it. */
            std::lock_guard<std::mutex> lock(plugin->mutex);
            // Matching on the prefix removes writers and readers alike. Erasing from a map
            // invalidates the erased iterator, so the loop continues from the one erase returns
            // and steps forward itself only when the entry is kept.
            for (auto it = plugin->asserted.begin(); it != plugin->asserted.end();) {
                it = it->first.prefix == guid.prefix ? plugin->asserted.erase(it) : std::next(it);
            }
        }
        // A participant that left by itself gives two calls, unregistered and then deleted with
        // expired 0. One whose lease ran out, with expired true, gives only the deleted call, with
        // 1.
        if (!expired && plugin->listener.onBeforeRemoteParticipantUnregistered != nullptr) {
            plugin->listener.onBeforeRemoteParticipantUnregistered(plugin, manager->participant, &key, 1, 0, &source,
                                                                   plugin->listenerData);
        }
        if (plugin->listener.onBeforeRemoteParticipantDeleted != nullptr) {
            plugin->listener.onBeforeRemoteParticipantDeleted(plugin, manager->participant, &key, expired ? 1 : 0,
                                                              &source, plugin->listenerData);
        }
    }
}

// Tells participant plug-ins only, and leaves the asserted maps as they are; their entries go when
// the participant is removed or lost.
void pluginsRemoteParticipantIgnored(DISCPluginManager *manager, const rtps::Guid &guid)
{
    if (manager == nullptr) {
        return;
    }
    const DAVEGuid key = toDave(guid);
    for (auto *plugin : manager->participantSnapshot()) {
        if (plugin->listener.onBeforeRemoteParticipantIgnored != nullptr) {
            plugin->listener.onBeforeRemoteParticipantIgnored(plugin, manager->participant, &key, plugin->listenerData);
        }
    }
}

}  // namespace vox::dave

namespace {

/* A local writer's or reader's record handed to one listener slot of every endpoint plug-in
 * (the writer's or the reader's, by the endpoint's kind). */
template <typename WriterSlot, typename ReaderSlot>
void localEndpointEvent(DISCPluginManager *manager, const disc::EndpointData &data, ZIZOWorker *worker,
                        WriterSlot DISCEndpointDiscoveryListener::*writerSlot,
                        ReaderSlot DISCEndpointDiscoveryListener::*readerSlot)
{
    if (manager == nullptr) {
        return;
    }
    const auto plugins = manager->endpointSnapshot();
    if (plugins.empty()) {
        return;
    }
    const EndpointRecord record(data);
    if (!record.filled()) {
        return;
    }
    const DISCSourceInfo source = sourceOf(data.guid);
    for (auto *plugin : plugins) {
        // The kind is tested again in the second branch because the first also fails for a writer
        // whose slot is null. With a plain else, that writer would be handed to the reader
        // callback as a subscription.
        if (data.isWriter() && plugin->listener.*writerSlot != nullptr) {
            (plugin->listener.*writerSlot)(plugin, manager->participant, record.publication(), &source,
                                           plugin->listenerData, worker);
        } else if (!data.isWriter() && plugin->listener.*readerSlot != nullptr) {
            (plugin->listener.*readerSlot)(plugin, manager->participant, record.subscription(), &source,
                                           plugin->listenerData, worker);
        }
    }
}

}  // namespace

namespace vox::dave {

void pluginsLocalEndpointEnabled(DISCPluginManager *manager, const disc::EndpointData &data, ZIZOWorker *worker)
{
    localEndpointEvent(manager, data, worker, &DISCEndpointDiscoveryListener::onAfterLocalWriterEnabled,
                       &DISCEndpointDiscoveryListener::onAfterLocalReaderEnabled);
}

void pluginsLocalEndpointChanged(DISCPluginManager *manager, const disc::EndpointData &data, ZIZOWorker *worker)
{
    localEndpointEvent(manager, data, worker, &DISCEndpointDiscoveryListener::onAfterLocalWriterChanged,
                       &DISCEndpointDiscoveryListener::onAfterLocalReaderChanged);
}

// Unlike the enabled and changed events, this one has just a GUID to work from, so the kind comes
// from its entity id and no record is filled.
void pluginsLocalEndpointDeleted(DISCPluginManager *manager, const rtps::Guid &guid)
{
    if (manager == nullptr) {
        return;
    }
    const DAVEGuid key = toDave(guid);
    const DISCSourceInfo source = sourceOf(guid);
    const bool writer = rtps::isWriterEntity(guid.entityId);
    for (auto *plugin : manager->endpointSnapshot()) {
        auto callback = writer ? plugin->listener.onAfterLocalWriterDeleted : plugin->listener.onAfterLocalReaderDeleted;
        if (callback != nullptr) {
            callback(plugin, manager->participant, &key, &source, plugin->listenerData);
        }
    }
}

}  // namespace vox::dave

namespace {

// Clears the record without looking at it, so a parameter it already owns must be finalized
// beforehand or it is lost. Without `allocate` the parameter stays null for the caller to supply.
// When the allocation fails the record is left zeroed, and finalizing it is then harmless.
template <typename Record>
VOXBoolean initializeEndpointRecord(Record *self, VOXBoolean allocate)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    std::memset(self, 0, sizeof(*self));
    if (allocate) {
        self->parameter = new (std::nothrow) DAVEEndpointParameter;
        if (self->parameter == nullptr) {
            return VOX_FALSE;
        }
        DAVEEndpointParameter_initialize(self->parameter);
    }
    return VOX_TRUE;
}

// Pass `release` only for a parameter obtained through the allocating form of the initializer,
// because it is freed with delete. Without it the contents are finalized but the memory and the
// pointer remain with their owner.
template <typename Record>
void finalizeEndpointRecord(Record *self, VOXBoolean release)
{
    if (self == nullptr || self->parameter == nullptr) {
        return;
    }
    DAVEEndpointParameter_finalize(self->parameter);
    if (release) {
        delete self->parameter;
        // Makes a second call return at the null check above, so a released parameter is not
        // finalized or deleted again.
        self->parameter = nullptr;
    }
}

}  // namespace

extern "C" {

// Refused with null once the participant is enabled, so a plug-in present in the lists was there
// before the enabled event. The returned pointer belongs to the manager and must not be deleted by
// the caller.
DISCParticipantDiscoveryPlugin *DISCPluginManager_registerParticipantDiscoveryPlugin(
        DISCPluginManager *self, const DISCParticipantDiscoveryListener *listener, void *listenerData,
        ZIZOWorker * /*worker*/)
{
    if (self == nullptr || listener == nullptr || vox::dave::participantIsEnabled(self->participant)) {
        return nullptr;
    }
    auto plugin = std::unique_ptr<DISCParticipantDiscoveryPlugin>(new (std::nothrow) DISCParticipantDiscoveryPlugin);
    if (plugin == nullptr) {
        return nullptr;
    }
    plugin->participant = self->participant;
    // The listener structure is copied, so the caller's may go away after this call. The listener
    // data is kept as a pointer only and must outlive the plug-in or be given a deleter.
    plugin->listener = *listener;
    plugin->listenerData = listenerData;
    plugin->compare = listener->compareCookies;
    std::lock_guard<std::mutex> lock(self->mutex);
    try {
        // If the vector cannot grow, the unique_ptr still owns the plug-in and destroys it on
        // return.
        self->participantPlugins.push_back(std::move(plugin));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return self->participantPlugins.back().get();
}

// Same rules as for participant plug-ins, but stored in the list that receives endpoint events and
// that hasEndpointDiscoveryPlugins looks at.
DISCEndpointDiscoveryPlugin *DISCPluginManager_registerEndpointDiscoveryPlugin(DISCPluginManager *self,
                                                                               const DISCEndpointDiscoveryListener *listener,
                                                                               void *listenerData, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || listener == nullptr || vox::dave::participantIsEnabled(self->participant)) {
        return nullptr;
    }
    auto plugin = std::unique_ptr<DISCEndpointDiscoveryPlugin>(new (std::nothrow) DISCEndpointDiscoveryPlugin);
    if (plugin == nullptr) {
        return nullptr;
    }
    plugin->participant = self->participant;
    plugin->listener = *listener;
    plugin->listenerData = listenerData;
    plugin->compare = listener->compareCookies;
    std::lock_guard<std::mutex> lock(self->mutex);
    try {
        self->endpointPlugins.push_back(std::move(plugin));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return self->endpointPlugins.back().get();
}

// Removes the plug-ins of both kinds whose listener data the match function accepts, and returns
// how many. With two participant plug-ins and one endpoint plug-in matching it returns 3; 0 means
// none matched, and -1 means the call was refused for a null argument or an enabled participant.
int32_t DISCPluginManager_unregisterPlugins(DISCPluginManager *self, VOXBoolean (*match)(void *, void *), void *param)
{
    if (self == nullptr || match == nullptr || vox::dave::participantIsEnabled(self->participant)) {
        return -1;
    }
    // Declared outside the locked block so that the plug-ins are destroyed on return, after the
    // mutex is released. Their listener data deleters run then and may call back into the manager.
    std::vector<std::unique_ptr<DISCParticipantDiscoveryPlugin>> doomedParticipants;
    std::vector<std::unique_ptr<DISCEndpointDiscoveryPlugin>> doomedEndpoints;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        const auto split = [&](auto &from, auto &to) {
            for (auto it = from.begin(); it != from.end();) {
                // Called with the manager's mutex held, so the match function must not register,
                // unregister or count plug-ins on this manager.
                if (match((*it)->listenerData, param)) {
                    to.push_back(std::move(*it));
                    it = from.erase(it);
                } else {
                    ++it;
                }
            }
        };
        split(self->participantPlugins, doomedParticipants);
        split(self->endpointPlugins, doomedEndpoints);
    }
    return static_cast<int32_t>(doomedParticipants.size() + doomedEndpoints.size());
}

int32_t DISCPluginManager_getNumberOfEndpointPlugins(const DISCPluginManager *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<int32_t>(self->endpointPlugins.size());
}

int32_t DISCPluginManager_getNumberOfParticipantPlugins(const DISCPluginManager *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<int32_t>(self->participantPlugins.size());
}

// User data is a plain pointer for the application's use, separate from the listener data. Setting
// a new one does not release the old, and the plug-in's destructor does not touch it either.
void DISCParticipantDiscoveryPlugin_setUserData(DISCParticipantDiscoveryPlugin *self, void *data)
{
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->userData = data;
    }
}

void *DISCParticipantDiscoveryPlugin_getUserData(const DISCParticipantDiscoveryPlugin *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->userData;
}

void DISCEndpointDiscoveryPlugin_setUserData(DISCEndpointDiscoveryPlugin *self, void *data)
{
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->userData = data;
    }
}

void *DISCEndpointDiscoveryPlugin_getUserData(const DISCEndpointDiscoveryPlugin *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->userData;
}

// Hands ownership of the listener data to the plug-in, whose destructor calls the deleter with it.
// Setting null gives the ownership back to the caller.
void DISCParticipantDiscoveryPlugin_setListenerDataDeleter(DISCParticipantDiscoveryPlugin *self,
                                                           void (*deleter)(void *listenerData))
{
    if (self != nullptr) {
        self->listenerDataDeleter = deleter;
    }
}

void DISCEndpointDiscoveryPlugin_setListenerDataDeleter(DISCEndpointDiscoveryPlugin *self,
                                                        void (*deleter)(void *listenerData))
{
    if (self != nullptr) {
        self->listenerDataDeleter = deleter;
    }
}

VOXBoolean DISCParticipantDiscoveryPlugin_assertCookie(DISCParticipantDiscoveryPlugin *self, int32_t *reason,
                                                       DISCCookieHandle **handle, const DISCCookie_t *value,
                                                       ZIZOWorker * /*worker*/)
{
    return assertCookie(self, reason, handle, value);
}

VOXBoolean DISCParticipantDiscoveryPlugin_removeCookie(DISCParticipantDiscoveryPlugin *self, int32_t *reason,
                                                       DISCCookieHandle *handle, ZIZOWorker * /*worker*/)
{
    return removeCookie(self, reason, handle);
}

VOXBoolean DISCParticipantDiscoveryPlugin_removeCookieByValue(DISCParticipantDiscoveryPlugin *self, int32_t *reason,
                                                              const DISCCookie_t *value, ZIZOWorker * /*worker*/)
{
    return removeCookieByValue(self, reason, value);
}

VOXBoolean DISCEndpointDiscoveryPlugin_assertCookie(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                    DISCCookieHandle **handle, const DISCCookie_t *value,
                                                    ZIZOWorker * /*worker*/)
{
    return assertCookie(self, reason, handle, value);
}

VOXBoolean DISCEndpointDiscoveryPlugin_removeCookie(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                    DISCCookieHandle *handle, ZIZOWorker * /*worker*/)
{
    return removeCookie(self, reason, handle);
}

VOXBoolean DISCEndpointDiscoveryPlugin_removeCookieByValue(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                           const DISCCookie_t *value, ZIZOWorker * /*worker*/)
{
    return removeCookieByValue(self, reason, value);
}

// Follows the same course as assertEndpoint: check, convert, assert on the engine, then tag. The
// flags, source and worker arguments have no effect on the result.
VOXBoolean DISCParticipantDiscoveryPlugin_assertRemoteParticipantFull(
        int32_t /*flags*/, DISCParticipantDiscoveryPlugin *self, int32_t *reason,
        const DISCBuiltinTopicParticipantData *data, const DISCSourceInfo * /*source*/, DISCCookieHandle *cookie,
        int32_t /*unused*/, ZIZOWorker * /*worker*/)
{
    // The order matters, since ownCookie locks the mutex inside self and must not be reached with
    // a null one. A null cookie is accepted and leaves the participant untagged.
    if (self == nullptr || data == nullptr || data->parameter == nullptr || !ownCookie(self, cookie)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    disc::ParticipantData participant;
    try {
        if (!vox::dave::participantToEngine(data->guid, *data->parameter, &participant)) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    if (!onEngine(self->participant, reason, DAVE_RETCODE_PRECONDITION_NOT_MET,
                  [&](rtps::Participant &engine) { return engine.assertRemoteParticipant(participant); })) {
        return VOX_FALSE;
    }
    // Tagged under the GUID of the converted record, which is the one the engine was given.
    remember(self, participant.guid, cookie);
    return VOX_TRUE;
}

VOXBoolean DISCParticipantDiscoveryPlugin_removeRemoteParticipant(DISCParticipantDiscoveryPlugin *self, int32_t *reason,
                                                                  const DAVEGuid *guid, const DISCSourceInfo * /*source*/,
                                                                  ZIZOWorker * /*worker*/)
{
    return removeParticipant(self, reason, guid);
}

/* The engine keeps no state that tells an unregistered participant from a removed one: both are
 * forgotten and reported gone (not expired). */
VOXBoolean DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(DISCParticipantDiscoveryPlugin *self,
                                                                      int32_t *reason, const DAVEGuid *guid,
                                                                      const DISCSourceInfo * /*source*/,
                                                                      ZIZOWorker * /*worker*/)
{
    return removeParticipant(self, reason, guid);
}

// Removing and unregistering by cookie both end in the same helper, so they behave alike, as the
// single-participant pair does.
VOXBoolean DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(DISCParticipantDiscoveryPlugin *self,
                                                                           int32_t *reason, DISCCookieHandle *cookie,
                                                                           const DISCSourceInfo * /*source*/,
                                                                           ZIZOWorker * /*worker*/)
{
    return removeParticipantsByCookie(self, reason, cookie);
}

VOXBoolean DISCParticipantDiscoveryPlugin_unregisterRemoteParticipantsByCookie(DISCParticipantDiscoveryPlugin *self,
                                                                               int32_t *reason, DISCCookieHandle *cookie,
                                                                               const DISCSourceInfo * /*source*/,
                                                                               ZIZOWorker * /*worker*/)
{
    return removeParticipantsByCookie(self, reason, cookie);
}

// The last argument fixes the expected kind, so a record whose GUID names a reader is rejected
// with BAD_PARAMETER.
VOXBoolean DISCEndpointDiscoveryPlugin_assertRemoteWriter(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                          const DISCBuiltinTopicPublicationData *data,
                                                          const DISCSourceInfo * /*source*/, DISCCookieHandle *cookie,
                                                          ZIZOWorker * /*worker*/)
{
    return assertEndpoint(self, reason, data, cookie, true);
}

VOXBoolean DISCEndpointDiscoveryPlugin_assertRemoteReader(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                          const DISCBuiltinTopicSubscriptionData *data,
                                                          const DISCSourceInfo * /*source*/, DISCCookieHandle *cookie,
                                                          ZIZOWorker * /*worker*/)
{
    return assertEndpoint(self, reason, data, cookie, false);
}

VOXBoolean DISCEndpointDiscoveryPlugin_removeRemoteWriter(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                          const DAVEGuid *guid, const DISCSourceInfo * /*source*/,
                                                          ZIZOWorker * /*worker*/)
{
    return removeEndpoint(self, reason, guid, true, true);
}

// Differs from removeRemoteWriter only in the last argument, false in place of true, which tells
// the engine that the endpoint was not withdrawn.
VOXBoolean DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                              const DAVEGuid *guid, const DISCSourceInfo * /*source*/,
                                                              ZIZOWorker * /*worker*/)
{
    return removeEndpoint(self, reason, guid, true, false);
}

VOXBoolean DISCEndpointDiscoveryPlugin_removeRemoteReader(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                          const DAVEGuid *guid, const DISCSourceInfo * /*source*/,
                                                          ZIZOWorker * /*worker*/)
{
    return removeEndpoint(self, reason, guid, false, true);
}

VOXBoolean DISCEndpointDiscoveryPlugin_unregisterRemoteReader(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                              const DAVEGuid *guid, const DISCSourceInfo * /*source*/,
                                                              ZIZOWorker * /*worker*/)
{
    return removeEndpoint(self, reason, guid, false, false);
}

// The two flags are the kind and `withdrawn`, in that order. Readers asserted with the same cookie
// are left in place, with their tags, for removeRemoteReadersByCookie.
VOXBoolean DISCEndpointDiscoveryPlugin_removeRemoteWritersByCookie(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                                   DISCCookieHandle *cookie,
                                                                   const DISCSourceInfo * /*source*/,
                                                                   ZIZOWorker * /*worker*/)
{
    return removeEndpointsByCookie(self, reason, cookie, true, true);
}

VOXBoolean DISCEndpointDiscoveryPlugin_removeRemoteReadersByCookie(DISCEndpointDiscoveryPlugin *self, int32_t *reason,
                                                                   DISCCookieHandle *cookie,
                                                                   const DISCSourceInfo * /*source*/,
                                                                   ZIZOWorker * /*worker*/)
{
    return removeEndpointsByCookie(self, reason, cookie, false, true);
}

VOXBoolean DISCEndpointDiscoveryPlugin_unregisterRemoteWritersByCookie(DISCEndpointDiscoveryPlugin *self,
                                                                       int32_t *reason, DISCCookieHandle *cookie,
                                                                       const DISCSourceInfo * /*source*/,
                                                                       ZIZOWorker * /*worker*/)
{
    return removeEndpointsByCookie(self, reason, cookie, true, false);
}

VOXBoolean DISCEndpointDiscoveryPlugin_unregisterRemoteReadersByCookie(DISCEndpointDiscoveryPlugin *self,
                                                                       int32_t *reason, DISCCookieHandle *cookie,
                                                                       const DISCSourceInfo * /*source*/,
                                                                       ZIZOWorker * /*worker*/)
{
    return removeEndpointsByCookie(self, reason, cookie, false, false);
}

// The participant version of initializeEndpointRecord, with the same rules; it is written out
// because the parameter type and its initializer differ.
VOXBoolean DISCBuiltinTopicParticipantDataPluginSupport_initializeDataEx(DISCBuiltinTopicParticipantData *self,
                                                                         VOXBoolean allocate)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    std::memset(self, 0, sizeof(*self));
    if (allocate) {
        self->parameter = new (std::nothrow) DAVEParticipantParameter;
        if (self->parameter == nullptr) {
            return VOX_FALSE;
        }
        DAVEParticipantParameter_initialize(self->parameter);
    }
    return VOX_TRUE;
}

// A null record or parameter is ignored, so this can follow a failed or non-allocating
// initialization. Use `release` only when the parameter came from the allocating initializer.
void DISCBuiltinTopicParticipantDataPluginSupport_finalizeDataEx(DISCBuiltinTopicParticipantData *self,
                                                                 VOXBoolean release)
{
    if (self == nullptr || self->parameter == nullptr) {
        return;
    }
    DAVEParticipantParameter_finalize(self->parameter);
    if (release) {
        delete self->parameter;
        self->parameter = nullptr;
    }
}


VOXBoolean DISCBuiltinTopicPublicationDataPluginSupport_initializeData_ex(DISCBuiltinTopicPublicationData *self,
                                                                          VOXBoolean allocate)
{
    return initializeEndpointRecord(self, allocate);
}

void DISCBuiltinTopicPublicationDataPluginSupport_finalizeData_ex(DISCBuiltinTopicPublicationData *self,
                                                                  VOXBoolean release)
{
    finalizeEndpointRecord(self, release);
}

VOXBoolean DISCBuiltinTopicSubscriptionDataPluginSupport_initializeData_ex(DISCBuiltinTopicSubscriptionData *self,
                                                                           VOXBoolean allocate)
{
    return initializeEndpointRecord(self, allocate);
}

void DISCBuiltinTopicSubscriptionDataPluginSupport_finalizeData_ex(DISCBuiltinTopicSubscriptionData *self,
                                                                   VOXBoolean release)
{
    finalizeEndpointRecord(self, release);
}

}  // extern "C"
