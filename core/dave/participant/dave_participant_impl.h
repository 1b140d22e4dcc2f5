/* Private records of the presentation layer's participant, service, groups and endpoints.
 *
 * Locks: every table here is guarded by a private std::mutex of its owner (a leaf: held for a few
 * instructions, never across a call out of the presentation layer, a listener or hook call, or an
 * engine call). The service's all-groups lock (a recursive mutex) is taken before a table mutex
 * and only by group creation, deletion and DAVEPsService_lockAllGroups. Listener and hook calls
 * are made with no lock of this layer or the engine held. */
#ifndef daduvoriraz_dave_participant_impl_h
#define daduvoriraz_dave_participant_impl_h

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dave/participant/dave_database.h"
#include "dave/service/dave_group.h"
#include "dave/participant/dave_participant.h"
#include "dave/service/dave_service.h"
#include "event/event_thread.h"
#include "rtps/rtps_participant.h"
#include "rtps/rtps_security.h"

struct DAVEPsReader;
struct DAVEEntity;

namespace vox::dave {

/* A block of the tagged heap holding a back pointer to its owner and then the user object,
 * zero-filled and aligned as asked. */
class UserObjectArea {
public:
    UserObjectArea() = default;
    ~UserObjectArea() { release(); }
    UserObjectArea(const UserObjectArea &) = delete;
    UserObjectArea &operator=(const UserObjectArea &) = delete;

    /* A size of 0 gives no area (and succeeds). False when the heap refuses or the values are
     * bad (negative size, alignment not a power of two). */
    bool allocate(void *owner, int32_t size, int32_t alignment);
    void release();
    void *get() const { return userObject_; }
    /* The owner stored in front of a user object made here. */
    static void *ownerOf(const void *userObject);

private:
    unsigned char *block_ = nullptr;
    void *userObject_ = nullptr;
};

/* Records retired while iterations were open: freed when the last one ends. */
struct Retirable {
    bool dead = false;
};

/* How a thread of asynchronous publishing is made: through the participant's asynchronous
 * publishing thread factory, with `property` and the participant's thread hooks. */
osapi::ThreadSettings asynchronousPublisherThreadSettings(DAVEParticipant *participant,
                                                          const DAVEThreadProperty &property);
/* The threads a user writer group may have: the one that sends its asynchronous writers' data
 * (asynchronous_publisher.thread), the one that flushes its writers' batches on their flush delay
 * (asynchronous_batch_thread) and the one that sends its writers' topic-query replies
 * (topic_query_publication_thread). */
enum class PublisherThreadKind { Write = 0, Batch = 1, TopicQuery = 2 };
/* A thread of a user writer group, made at the first call (nullptr: the group disables that kind
 * of thread, is not a user writer group, or the thread cannot be made). */
event::EventThread *publisherThread(DAVEPsGroup *group, PublisherThreadKind kind = PublisherThreadKind::Write);

/* The samples the participant's asynchronous writers let go and that are not sent yet, bounded by
 * the participant's outstanding_asynchronous_sample_allocation.max_count (`max` < 0: no bound).
 * Shared with the writers' asynchronous states, which may end after the participant's service. */
struct OutstandingSamples {
    std::mutex mutex;
    std::condition_variable freed;
    int32_t max = -1;
    int64_t count = 0;

    /* Takes a place, waiting up to `limit` for one; false when none freed in time. */
    bool acquire(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!freed.wait_for(lock, limit, [&] { return max < 0 || count < max; })) {
            return false;
        }
        ++count;
        return true;
    }
    /* Takes a place past the bound: for samples accepted before (released from a hold). */
    void add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
    }
    void release(int64_t places)
    {
        if (places <= 0) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            count = count > places ? count - places : 0;
        }
        freed.notify_all();
    }
};

/* A listener table of the service, a group or an endpoint. Changed only under the service's
 * `table` mutex, between the two steps of the service's listenerVersion; a status dispatch reads
 * it without the mutex and keeps what it read only when the version was even before the read
 * and unchanged after it, so that it never pairs one listener's slot with another's param. */
struct ListenerTable {
    std::atomic<uint32_t> mask{0};  // 0 without a listener
    std::atomic<void *> param{nullptr};
    std::atomic<DAVEPsListenerFunction> slots[DAVE_PS_LISTENER_SLOT_COUNT]{};
};

/* The status changes of a group or an endpoint. The one a read or take consumes (a reader's
 * data available, its subscriber's data on readers) turns on with nearly every sample received
 * and off with every take: it has a flag of its own, so that the take clears it by a plain
 * store, not a read-modify-write of a word shared with other statuses. Storing a constant races
 * with another store as a read-modify-write of one bit does: the flag ends as the later of them.
 * A take clears it inside its reader's mutex, after which an arrival whose sample it did not see
 * sets it again (ordered after the clear by that mutex; a subscriber's flag races with the
 * arrivals of its other readers as the read-modify-writes did). A reader raises its data
 * available under its mutex too (raiseHeld); every other raise is sequentially consistent, and
 * only a load when the flag is set already: a listener installed meanwhile is found by the
 * raise's dispatch, or finds the flag set when it looks for pending statuses. The other
 * statuses share a word changed by read-modify-writes. */
class StatusChanges {
public:
    static constexpr uint32_t kConsumed = DAVE_STATUS_DATA_AVAILABLE | DAVE_STATUS_DATA_ON_READERS;

    uint32_t load() const noexcept { return others_.load() | dataAvailable_.load() | dataOnReaders_.load(); }
    /* Raises the given statuses. */
    void raise(uint32_t bits) noexcept
    {
        raiseFlag(dataAvailable_, bits & DAVE_STATUS_DATA_AVAILABLE);
        raiseFlag(dataOnReaders_, bits & DAVE_STATUS_DATA_ON_READERS);
        if ((bits & ~kConsumed) != 0) {
            others_.fetch_or(bits & ~kConsumed);
        }
    }
    /* Clears the statuses not in `keep`; returns the changes as they were (each status as it
     * was when it was cleared). */
    uint32_t fetch_and(uint32_t keep) noexcept
    {
        const uint32_t clear = ~keep;
        const uint32_t others = (clear & ~kConsumed) != 0 ? others_.fetch_and(keep | kConsumed) : others_.load();
        return (others & ~kConsumed) | takeFlag(dataAvailable_, clear & DAVE_STATUS_DATA_AVAILABLE) |
               takeFlag(dataOnReaders_, clear & DAVE_STATUS_DATA_ON_READERS);
    }
    /* Raises the status a read or take consumes, by a plain store: the caller is the reader
     * that received the data and holds its mutex, as the reads and takes that clear it and
     * the look for pending statuses of DAVEPsReader_callListener do (a listener installed
     * before that look is found by the arrival's dispatch, which comes after the mutex). */
    void raiseHeld(uint32_t bit) noexcept
    {
        std::atomic<uint32_t> &flag = bit == DAVE_STATUS_DATA_AVAILABLE ? dataAvailable_ : dataOnReaders_;
        if (flag.load(std::memory_order_relaxed) == 0) {
            flag.store(bit, std::memory_order_release);
        }
    }
    /* Clears the status a read or take consumes, by a plain store and only when it is set: the
     * caller holds the mutex of the reader that consumed it (see above). */
    void consume(uint32_t bit) noexcept
    {
        std::atomic<uint32_t> &flag = bit == DAVE_STATUS_DATA_AVAILABLE ? dataAvailable_ : dataOnReaders_;
        if (flag.load(std::memory_order_relaxed) != 0) {
            flag.store(0, std::memory_order_release);
        }
    }

private:
    static void raiseFlag(std::atomic<uint32_t> &flag, uint32_t bit) noexcept
    {
        if (bit != 0 && flag.load() == 0) {
            flag.store(bit);
        }
    }
    static uint32_t takeFlag(std::atomic<uint32_t> &flag, uint32_t bit) noexcept
    {
        return bit != 0 ? flag.exchange(0) : flag.load();
    }

    std::atomic<uint32_t> others_{0};
    // Each 0 or its status bit, so that the changes are the three words or-ed together.
    std::atomic<uint32_t> dataAvailable_{0};
    std::atomic<uint32_t> dataOnReaders_{0};
};

}  // namespace vox::dave

struct DAVEPsEndpoint : vox::dave::Retirable {
    DAVEPsGroup *group = nullptr;
    int32_t type = 0;  // DAVE_PS_GROUP_TYPE_*
    DAVEGuid guid{};
    std::string topicName;
    std::string typeName;
    std::string entityName;
    std::atomic<bool> enabled{false};
    vox::dave::StatusChanges statusChanges;
    // The library's status condition entity that mirrors statusChanges (may be NULL).
    std::atomic<DAVEEntity *> statusEntity{nullptr};
    vox::dave::ListenerTable listener;
    vox::dave::UserObjectArea userObject;
    // A reader's history (dave_reader.h), set once at creation; NULL for other endpoints.
    DAVEPsReader *reader = nullptr;
};

struct DAVEPsGroup : vox::dave::Retirable {
    DAVEPsService *service = nullptr;
    int32_t kind = 0;
    int32_t type = 0;  // DAVE_PS_GROUP_TYPE_*
    bool builtin = false;
    DAVEGuid guid{};
    ZIZOExclusiveArea *ea = nullptr;
    std::atomic<bool> enabled{false};
    vox::dave::StatusChanges statusChanges;
    // The library's status condition entity that mirrors statusChanges (may be NULL).
    std::atomic<DAVEEntity *> statusEntity{nullptr};
    // Guarded by the service's table mutex.
    DAVEPresentationQosPolicy presentation{};
    // Whether `presentation` orders access across instances (ordered access of topic or group
    // scope): stored with it, so that every read or take finds it without the table mutex.
    std::atomic<bool> orderedAcrossInstances{false};
    std::string partition;
    bool hasPartition = false;
    std::vector<uint8_t> groupData;
    int32_t autoenable = 1;
    int32_t vendorSpecific = 0;
    std::string entityName;
    std::string roleName;
    vox::dave::ListenerTable listener;
    std::vector<DAVEPsEndpoint *> endpoints;  // live ones, in creation order
    int32_t openIterators = 0;
    vox::dave::UserObjectArea userObject;
    // A writer group's asynchronous publishing settings (the current ones: a thread is made with
    // those current when it is made), and its threads by PublisherThreadKind (each made at its
    // first user, stopped as the group is destroyed). Both guarded by asyncThreadMutex.
    DAVEAsynchronousPublisherQosPolicy asynchronousPublisher{};
    mutable std::mutex asyncThreadMutex;
    std::unique_ptr<vox::event::EventThread> asyncThreads[3];
    bool asyncThreadGone[3] = {};  // stopped, or could not be made: never made (again)
};

/* A snapshot iteration over groups or endpoints. */
struct DAVEPsServiceIterator {
    std::vector<void *> items;
    std::size_t next = 0;
    bool endpoints = false;
};
struct DAVEPsGroupIterator {
    std::vector<DAVEPsEndpoint *> items;
    std::size_t next = 0;
};

struct DAVEPsService {
    DAVEParticipant *participant = nullptr;
    DAVEPsServiceProperty property{};
    std::atomic<bool> enabled{false};
    std::atomic<bool> shutDown{false};
    std::recursive_mutex allGroups;
    mutable std::mutex table;
    // Guarded by `table`.
    std::vector<DAVEPsGroup *> groups;  // live ones, in creation order
    std::vector<DAVEPsGroup *> retiredGroups;
    std::vector<DAVEPsEndpoint *> retiredEndpoints;
    int32_t openIterators = 0;
    uint32_t nextGroupKey = 1;
    uint32_t nextEndpointKey = 1;
    vox::dave::ListenerTable listener;
    /* Steps by one as a listener table of the service, a group or an endpoint begins to change
     * (odd while it changes) and again as it is done; see ListenerTable. */
    std::atomic<uint64_t> listenerVersion{0};
    /* Every status bit that the service's, a group's or an endpoint's listener mask has held
     * since the service was made (it only grows, set before the listener is stored): a status
     * outside it has no listener to call, which a dispatch tells without taking `table`. */
    std::atomic<uint32_t> listenedStatuses{0};
    DAVEPsServiceStatusListener statusListener{};
    bool hasStatusListener = false;
    /* The listener calls running now and whose listener (the service, a group or an endpoint)
     * each calls. A listener change waits for the calls that had begun when it waits, so that
     * once it returns the old listener and its data are no longer in use. A call claims a free
     * slot (its owner from null to kPendingListenerOwner, then the owner it found) before it
     * reads the listener tables, without `table`; it gives the slot back by stepping the slot's
     * generation and clearing its owner. When every slot is taken the call is recorded in
     * listenersInCall with its number instead, both under `table`. */
    struct ListenerCall {
        std::atomic<const void *> owner{nullptr};
        std::atomic<uint64_t> generation{0};  // written only by the slot's holder
    };
    static constexpr std::size_t kListenerCallSlots = 8;
    ListenerCall listenerCallSlots[kListenerCallSlots];
    std::vector<std::pair<const void *, uint64_t>> listenersInCall;
    uint64_t listenerCallsBegun = 0;  // guarded by `table`, numbers the calls in listenersInCall
    std::condition_variable listenerCallEnded;
    /* The threads waiting on listenerCallEnded (changed under `table`): a call that ends takes
     * `table` to notify only when it sees one waiting (a waiter also looks again every
     * millisecond, for a call that ended unseen as the wait began). */
    std::atomic<uint32_t> listenerCallWaiters{0};
    /* Writer-history plug-ins by name (guarded by `table`); the plug-ins are the caller's. */
    std::map<std::string, void *> writerHistoryPlugins;
    /* The asynchronous samples of the participant's writers waiting to be sent. */
    std::shared_ptr<vox::dave::OutstandingSamples> outstandingSamples =
            std::make_shared<vox::dave::OutstandingSamples>();

    /* Frees retired records when no iteration is open; returns them to free outside the lock. */
    void collectRetired(std::vector<DAVEPsGroup *> *groupsOut, std::vector<DAVEPsEndpoint *> *endpointsOut);
};

namespace vox::dave {
class EngineListener : public rtps::ParticipantListener {
public:
    explicit EngineListener(DAVEParticipant *owner) : owner_(owner) {}
    void onParticipantDiscovered(const disc::ParticipantData &data) override;
    void onParticipantLost(const rtps::Guid &guid, bool expired) override;
    void onNetworkInterfaceChanged(const netio::InterfaceChange &change) override;
    /* A remote endpoint on the name of a local topic with another type is an inconsistent topic. */
    void onEndpointDiscovered(const disc::EndpointData &data) override;
    /* Changes and departures go to the builtin-topic readers (dave_discovery_data.h). */
    void onParticipantChanged(const disc::ParticipantData &data) override;
    void onEndpointChanged(const disc::EndpointData &data) override;
    void onEndpointLost(const rtps::Guid &guid, bool withdrawn) override;
    /* Remote topic announcements go to the topic reader. */
    void onTopicDiscovered(const disc::TopicData &data) override;
    void onTopicChanged(const disc::TopicData &data) override;
    void onTopicLost(const disc::TopicData &data, bool withdrawn) override;
    /* Local user endpoints, for the discovery plug-ins (dave_discovery_plugin.h). */
    void onLocalEndpointEnabled(const disc::EndpointData &data) override;
    void onLocalEndpointDeleted(const rtps::Guid &guid) override;
    /* A local user endpoint or the participant announced with other data than before. */
    void onLocalEndpointChanged(const disc::EndpointData &data) override;
    void onLocalParticipantChanged(const disc::ParticipantData &data) override;

private:
    DAVEParticipant *owner_;
};

/* Frees a group or endpoint record (its user object with it). */
void freeGroup(DAVEPsGroup *group);
void freeEndpoint(DAVEPsEndpoint *endpoint);
/* Called by the service when it is made and deleted. */
bool attachService(DAVEParticipant *participant, DAVEPsService *service);
void detachService(DAVEParticipant *participant, DAVEPsService *service);
/* Runs the service's retired-record collection (participant cleanup). */
void collectService(DAVEPsService *service);
bool participantIsEnabled(const DAVEParticipant *participant);
/* The remote writers (or readers) the engine knows; empty before enabling. With
 * `participantLocators`, one that announced no unicast locators of its own has those it is
 * reached at: its participant's default ones. */
bool remoteEndpoints(DAVEParticipant *participant, bool writers, std::vector<disc::EndpointData> *out,
                     bool participantLocators = false);
/* True on a thread that runs one of the participant's listeners. */
bool inListenerOf(const DAVEParticipant *participant);
/* Enabled, and set to enable what it contains when that is created. */
bool participantAutoenables(const DAVEParticipant *participant);
/* The participant's listener table when its mask has statusBit (and it is not being torn down). */
bool participantListenerFor(DAVEParticipant *participant, uint32_t statusBit, DAVEParticipantListener *listener);
DAVEGuid participantGuid(const DAVEParticipant *participant);
/* Tells the service's monitoring listener (when one is set) that a local endpoint was matched
 * with a remote one or no longer is; called with no lock held. */
void notifyMatchingPair(DAVEPsService *service, const DAVEPsEndpoint *local, const rtps::Guid &remote, bool matched);
/* A writer sends to a locator it did not send to before (added), or to it no longer: the service's
 * monitoring listener hears the writer-locator pair. */
void notifyLocatorPair(DAVEPsService *service, const DAVEPsEndpoint *writer, const DAVELocator &locator, bool added);
/* The clock that stamps what the participant's writers send (NULL when none was given). */
VOXClock *participantExternalClock(const DAVEParticipant *participant);
/* A secure participant's security layer as the participant keeps it: the engine's security hooks,
 * and what the participant asks of it for its engine and for its writers and readers. The security
 * room (dave_security_impl.h) makes it from the library's table of callbacks. */
class ParticipantSecurity : public rtps::SecurityHooks {
public:
    /* Whether a local writer or reader of the topic protects its submessages. */
    virtual bool submessageProtection(const std::string &topicName, bool writer) = 0;
    /* The payload protection of a local writer or reader of the topic; NULL when it protects
     * none. */
    virtual std::shared_ptr<rtps::PayloadProtection> payloadProtection(const std::string &topicName, bool writer) = 0;
    /* Fills the engine participant's security settings. */
    virtual void configure(rtps::ParticipantConfig *config) = 0;
};
/* Gives a participant not yet enabled its security layer, made by `make` and kept to the end;
 * false when the participant is enabled, enabling or shut down, or memory runs out. */
bool setParticipantSecurity(DAVEParticipant *participant,
                            const std::function<std::unique_ptr<ParticipantSecurity>()> &make);
/* The participant's security layer; NULL when it has none. */
ParticipantSecurity *participantSecurity(const DAVEParticipant *participant);
/* The payload protection of a local writer (or reader) of the topic, when the participant's
 * security layer protects that topic's payloads; NULL otherwise. */
std::shared_ptr<rtps::PayloadProtection> payloadProtectionFor(const DAVEParticipant *participant,
                                                              const std::string &topicName, bool writer);
/* Whether a local writer (or reader) of the topic protects its submessages. */
bool submessageProtectionFor(const DAVEParticipant *participant, const std::string &topicName, bool writer);
/* Runs action on the engine of an enabled participant under the shared engine lock; false when
 * there is none (not enabled, or shut down). */
bool withEngine(DAVEParticipant *participant, const std::function<void(rtps::Participant &)> &action);
/* At the end of enabling: tells the discovery plug-ins of the remote participants the engine
 * discovered while the participant was being enabled, and lets later ones be told as they come. */
void pluginsTellEarlyRemotes(DAVEParticipant *participant, ZIZOWorker *worker);
/* Deletes a reader's topic queries (dave_topic_query.cpp). */
void destroyReaderTopicQueries(DAVEPsReader *reader, ZIZOWorker *worker);
/* Whether the reader has a topic query with this 16-octet GUID (a reply naming it answers the
 * reader's own query). */
bool readerHasTopicQuery(const DAVEPsReader *reader, const uint8_t guid[16]);
/* Deletes the participant's service-request channel before its engine goes (dave_topic_query.cpp). */
void dropServiceRequestChannel(DAVEParticipant *participant);
/* Makes a reader's engine reader when its endpoint is enabled (dave_reader.cpp). */
bool enableReaderHistory(DAVEPsReader *reader, DAVEReturnCode_t *reason, ZIZOWorker *worker);
/* The topic data of the participant's topic of this name (empty without one) and the group data
 * of a group (dave_topic.cpp, dave_service.cpp): what its writers and readers announce of them. */
std::vector<uint8_t> topicDataOf(DAVEParticipant *participant, const std::string &topicName);
std::vector<uint8_t> groupDataOf(const DAVEPsGroup *group);
/* Each enabled writer and reader of the participant on this topic announces what it announces
 * of its topic anew (dave_service.cpp). */
void announceTopicEndpoints(DAVEParticipant *participant, const std::string &topicName, ZIZOWorker *worker);
}  // namespace vox::dave

struct DAVERemoteEndpointIterator {
    std::vector<vox::disc::EndpointData> items;
    std::size_t next = 0;
};

struct DAVERemoteParticipantIterator {
    std::vector<vox::disc::ParticipantData> items;
    std::size_t next = 0;
};

#endif
