/* The inside of endpoint discovery (disc_sedp.h), shared by its sources: disc_sedp.cpp (the builtin
 * endpoints, local endpoints and their announcements, remote participants), disc_sedp_remote.cpp
 * (the tables of remote endpoints and topics: what announcements add and take away, and the bounds
 * on them) and disc_sedp_match.cpp (deciding and making the pairs of local and remote endpoints). */
#ifndef daduvoriraz_disc_sedp_impl_h
#define daduvoriraz_disc_sedp_impl_h

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rtps/discovery/disc_sedp.h"
#include "rtps/discovery/disc_typelookup.h"
#include "rtps/rtps_held_match_calls.h"

namespace vox::disc {

using rtps::Guid;
using rtps::GuidPrefix;

class EndpointDiscovery::Impl {
public:
    Impl(SedpHost &host, std::chrono::milliseconds typeLookupTimeout, bool exchange, bool topics)
        : host_(host), exchange_(exchange), topics_(exchange && topics), publications_(*this, true),
          subscriptions_(*this, false), securePublications_(*this, true, true),
          secureSubscriptions_(*this, false, true), topicListener_(*this),
          lookup_(std::make_unique<TypeLookup>(host, typeLookupTimeout,
                                               [this](const TypeIdentifierBytes &complete) { typesFetched(complete); }))
    {
    }

    bool start();

    /* The secure publication and subscription endpoints of a secure participant, configured as
     * the plain ones. */
    bool startSecure(rtps::WriterConfig wc, rtps::ReaderConfig rc);

    uint32_t builtinEndpoints() const;

    bool addLocalTopic(const TopicData &data);

    bool removeLocalTopic(const Guid &guid);

    std::vector<TopicData> remoteTopics() const;

    uint64_t malformedAnnouncements() const { return malformed_.load(std::memory_order_relaxed); }
    uint64_t refusedTypeLookupRequests() const { return lookup_ != nullptr ? lookup_->refusedRequests() : 0; }

    void addLocal(bool isWriter, const std::shared_ptr<rtps::Writer> &writer,
                  const std::shared_ptr<rtps::Reader> &reader, const EndpointData &data,
                  rtps::MatchListener *listener);

    bool removeLocal(const Guid &guid);

    bool changeLocal(const Guid &guid, const std::function<void(EndpointData &)> &change);

    void participantDiscovered(const ParticipantData &participant);

    /* Our vendor's builtin channel endpoints that participants announce with themselves
     * (SedpHost::implicitChannels). */
    static bool implicitChannelEndpoint(const rtps::EntityId &id);
    bool implicitChannel(const EndpointData &data) const;
    /* The counterpart that a peer running the channel holds of a local channel endpoint: the
     * other kind, with the same topic, type and policies (the peer runs the same channel), at the
     * peer's default locators. */
    static EndpointData counterpart(const EndpointData &local, const GuidPrefix &peer);

    void participantLocatorsChanged(const ParticipantData &participant);

    void participantAuthenticated(const ParticipantData &participant);

    /* Matches the secure endpoints with those an authenticated participant announces (again:
     * they take its current locators). */
    void matchSecureBuiltins(const ParticipantData &participant);

    /* A builtin writer (or reader) and the remote counterpart its flag announces. */
    struct BuiltinPair {
        uint32_t flag;
        rtps::Writer *writer;
        rtps::Reader *reader;
        rtps::EntityId peer;
    };

    template <std::size_t N>
    static void matchPairs(const ParticipantData &participant, const BuiltinPair (&pairs)[N])
    {
        const auto &locators = participant.metatrafficUnicast;
        const GuidPrefix &p = participant.guid.prefix;
        for (const auto &pair : pairs) {
            if ((participant.builtinEndpoints & pair.flag) == 0) {
                continue;
            }
            if (pair.writer != nullptr) {
                pair.writer->matchReader(Guid{p, pair.peer}, locators, true);
            } else if (pair.reader != nullptr) {
                pair.reader->matchWriter(Guid{p, pair.peer}, locators, true);
            }
        }
    }

    /* Matches the builtin endpoints with those the remote participant announces (again: they
     * take its current locators). */
    void matchBuiltins(const ParticipantData &participant);

    void updateLocalUnicast(const std::vector<netio::Locator> &previous, const std::vector<netio::Locator> &current,
                            bool announceAll);

    bool updateLocalEndpointUnicast(const Guid &guid, const std::vector<netio::Locator> &current, bool force);

    bool updateLocalEndpointMulticast(const Guid &guid,
                                      const std::function<std::vector<netio::Locator>()> &current);

    void participantLost(const GuidPrefix &prefix);

    bool ignoreRemote(const Guid &guid);

    bool unignoreRemote(const Guid &guid);

    bool ignoreTopic(const std::string &topicName);

    std::vector<EndpointData> remoteEndpoints() const;

    bool remoteEndpoint(const Guid &guid, EndpointData *out) const;

    bool endpointData(const Guid &guid, EndpointData *out) const;

private:
    /* A peer cannot make a participant keep more remote endpoints than this. When the table is full,
     * a participant that holds fewer places than another takes one of that other's (the one that
     * holds the most), so that endpoints announced in a flood, matched or not, do not lock out those
     * of participants announced after them; among participants holding alike, the remote endpoint
     * announced first among those never matched with a local one makes room. */
    static constexpr std::size_t kMaxRemoteEndpoints = 16384;
    /* No remote participant holds more places than this: one that announces more endpoints makes
     * room among its own (the earliest never matched), or is refused. */
    static constexpr std::size_t kMaxEndpointsPerParticipant = kMaxRemoteEndpoints / 4;
    /* A peer cannot make a participant keep more remote topics than this; announcements of further
     * topics are dropped until one goes. */
    static constexpr std::size_t kMaxRemoteTopics = 4096;
    /* Whether two announcements of an endpoint say the same (the types fetched or held here aside). */
    static bool announcedEqual(const EndpointData &a, const EndpointData &b);
    /* The key hash of a builtin-topic sample is its entity's GUID. */
    static rtps::KeyHash keyOf(const Guid &guid) { return rtps::toOctets(guid); }
    static Guid guidOf(const rtps::KeyHash &key) { return rtps::guidFromOctets(key.data()); }

    struct Local {
        std::shared_ptr<rtps::Writer> writer;
        std::shared_ptr<rtps::Reader> reader;
        EndpointData data;
        rtps::MatchListener *listener = nullptr;
        /* Announced on the secure endpoints (its topic's discovery is protected). */
        bool secure = false;
    };
    using Action = std::function<void()>;

    /* Receives the remote publications or subscriptions (on the secure endpoints: `secure`). */
    class Listener : public rtps::ReaderListener {
    public:
        Listener(Impl &impl, bool publications, bool secure = false)
            : impl_(impl), publications_(publications), secure_(secure)
        {
        }
        void onSample(const rtps::Sample &sample) override { impl_.onRemote(sample, publications_, secure_); }

    private:
        Impl &impl_;
        bool publications_;
        bool secure_;
    };

    /* Receives the remote topics. */
    class TopicListener : public rtps::ReaderListener {
    public:
        explicit TopicListener(Impl &impl) : impl_(impl) {}
        void onSample(const rtps::Sample &sample) override { impl_.onTopic(sample); }

    private:
        Impl &impl_;
    };

    /* An announcement that cannot be read: logged, counted and dropped (discovery goes on). */
    void dropMalformed(const char *what);

    /* The GUID a withdrawal names: its key hash, else the key in its payload (some
     * implementations send no key hash). False when it names none. */
    static bool withdrawnGuid(const rtps::Sample &sample, Guid *guid);

    void onTopic(const rtps::Sample &sample);

    /* Locators of a remote endpoint: its own, else its participant's default ones. */
    std::vector<netio::Locator> locatorsOf(const EndpointData &remote) const;

    /* Under the lock: decides whether a local and a remote endpoint communicate and queues what
     * to tell the endpoints and listeners. */
    void pair(const Local &local, const EndpointData &remote, std::vector<Action> *actions);

    /* Under the lock: a (local, peer) pair in both indexes; true when it was not there. */
    bool addPair(const std::pair<Guid, Guid> &key);

    /* Under the lock: takes a (local, peer) pair out of both indexes; true when it was there. */
    bool erasePair(const std::pair<Guid, Guid> &key);

    /* Under the lock: decides whether a writer and a reader of this participant communicate
     * and queues what to tell both and their listeners. Each is the other's peer as a remote
     * endpoint would be (the pair is kept both ways); both types are known here, so nothing is
     * fetched. Traffic between them goes through the participant's own locators. */
    void pairLocals(const Local &a, const Local &b, std::vector<Action> *actions);

    /* Whether matching needs the remote endpoint's type fetched: both sides describe their types,
     * differently, and the remote one is not known here. */
    static bool needsFetch(const EndpointData &local, const EndpointData &remote);

    /* A fetch ended: the remote endpoints that waited for it are matched again. */
    void typesFetched(const TypeIdentifierBytes &complete);

    /* Whether a (local, peer) pair stands. */
    bool paired(const std::pair<Guid, Guid> &key) const;

    /* Makes a call queued when a pair was made (the endpoint's match) unless the pair ended
     * before it ran, and undoes it (`undo`, the call that ends the pair, which does nothing when
     * made twice) when the pair ended while it ran. The calls that end a pair are made on the
     * thread that ended it and can overtake a match queued earlier (held until the thread that
     * created the endpoint let go of its locks): the endpoint would keep a peer that is gone. */
    template <typename Call, typename Undo>
    void pairedCall(const std::pair<Guid, Guid> &key, Call &&call, Undo &&undo)
    {
        if (!paired(key)) {
            return;
        }
        call();
        if (!paired(key)) {
            undo();
        }
    }

    /* Whether the reader of a pair acknowledges positively: unless both do without. */
    static bool positiveAcks(const EndpointData &w, const EndpointData &r);

    /* Queues the match of a local writer with a reader (key: writer, reader). */
    void writerMatchAction(const std::pair<Guid, Guid> &key, const std::shared_ptr<rtps::Writer> &writer,
                           const std::vector<netio::Locator> &readerLocators, bool reliable,
                           bool applicationAcknowledging, bool durableReader, bool positive, const std::string &role,
                           bool expectsInlineQos, std::vector<Action> *actions);

    /* Queues the match of a local reader with a writer (key: reader, writer). */
    void readerMatchAction(const std::pair<Guid, Guid> &key, const std::shared_ptr<rtps::Reader> &reader,
                           const std::vector<netio::Locator> &writerLocators, bool reliable, bool positive,
                           LivelinessKind liveliness, VOXNtpTime lease, std::vector<Action> *actions);

    /* The match listener's call for a new pair, likewise (its listeners count a pair once). */
    void matchedListenerCall(const std::pair<Guid, Guid> &key, rtps::MatchListener *listener);

    void unmatchAction(const Local &local, const Guid &remoteGuid, std::vector<Action> *actions);

    /* Under the lock: removes a remote endpoint from the table and from the arrivals. */
    std::map<Guid, EndpointData>::iterator eraseRemote(std::map<Guid, EndpointData>::iterator it);
    /* Under the lock: a remote participant's places in the table go up or down by one. */
    void countPlaces(const GuidPrefix &prefix, int by);
    std::size_t placesOf(const GuidPrefix &prefix) const;
    /* Under the lock: the remote endpoint of `prefix` that gives up its place for another: the
     * earliest announced of those never matched, else (`matchedToo`) its last by GUID; none
     * whose type is being fetched. Ends its pairs. */
    std::optional<Guid> giveUpPlace(const GuidPrefix &prefix, bool matchedToo, std::vector<Action> *actions);
    /* Under the lock: whether a new endpoint of participant `prefix` gets a place, the one that
     * made room for it (if any) going to `pushedOut` (see kMaxRemoteEndpoints). */
    bool placeFor(const GuidPrefix &prefix, std::optional<Guid> *pushedOut, std::vector<Action> *actions);
    bool eraseRemote(const Guid &guid);
    /* Under the lock: the remote endpoint was matched (or is gone): never pushed out for room. */
    void everMatched(const Guid &guid);
    /* Under the lock, with a full table: forgets the remote endpoint announced first among those
     * never matched (`pushedOut`), unless none is (then false). Logged once until the table has
     * room again. */
    bool makeRoom(Guid *pushedOut);

    /* Under the lock: ends every pair of a remote endpoint (found through pairsByRemote_, not by
     * going through every pair: a participant that leaves unpairs each of its endpoints). */
    void unpairRemote(const Guid &remote, std::vector<Action> *actions);

    /* Whether `reader` acknowledges by application when matched with `writer`. */
    static bool acknowledgesByApplication(const EndpointData &writer, const EndpointData &reader);

    /* Under the lock: the data of a reader a local writer is paired with (remote or local). */
    const EndpointData *pairedReader(const Guid &guid) const;

    /* Under the lock: whether a local writer with a match limit is matched with as many readers as
     * it may (or, for a reader that acknowledges by application, as many such readers), `key` not
     * among them; it is offered the readers again when one of its pairs ends (unpaired). */
    bool atMatchLimit(const EndpointData &writer, const EndpointData &reader, const std::pair<Guid, Guid> &key);

    /* Under the lock: how many pairs of a local writer (`writer`) or reader with a remote endpoint
     * the participant holds. */
    std::size_t remotePairs(bool writer) const;
    /* Under the lock: whether the participant holds as many pairs of a local writer (`writer`) or
     * reader with a remote endpoint as its bound allows, `key` not among them. Logged once until
     * a place frees (offerPairPlaces). */
    bool atPairLimit(bool writer, const std::pair<Guid, Guid> &key);
    /* Under the lock: a pair ended (its peer or local endpoint `gone`). Where a kind of pair was
     * at the participant's bound and is no longer, its local endpoints are offered the remote
     * ones they are not paired with (not `gone`) until the bound is reached again. */
    void offerPairPlaces(const Guid &gone, std::vector<Action> *actions);

    /* Under the lock: a pair of `local` with `gone` ended. A writer that left readers unmatched at
     * its match limit is paired with the readers it may match now (not `gone`). */
    void unpaired(const Guid &local, const Guid &gone, std::vector<Action> *actions);

    void onRemote(const rtps::Sample &sample, bool publication, bool secure);

    /* Whether a remote endpoint is known from the secure endpoints. */
    bool learnedSecurely(const Guid &guid) const;

    /* The participant's bounds on remote endpoints and on pairs are the application's: the
     * peers' own endpoints (builtin and vendor-specific entity kinds, and their service-request
     * channel, whose reader may carry a user entity kind) are neither counted nor held back. */
    static bool isApplicationEndpoint(const EndpointData &data);
    /* Under the lock: whether the table holds as many remote writers (`writer`) or readers as
     * the participant's bound (application endpoints only). */
    bool atRemoteLimit(bool writer) const;
    /* Under the lock: an endpoint beyond the bound of its kind waits (a later announcement of it
     * replaces what it announced before); when as many wait as the table could hold, it is
     * dropped. Logged once until a place of its kind frees. */
    void holdBack(EndpointData data, bool secure);
    /* Under the lock: forgets held-back endpoints (`which` chooses them); true when one was. */
    template <typename Which>
    bool forgetHeld(Which &&which)
    {
        bool any = false;
        for (auto it = held_.begin(); it != held_.end();) {
            if (which(it->second.data)) {
                heldArrival_.erase(it->second.data.guid);
                it = held_.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    }
    /* Without the lock: the held-back endpoints, in order, take the places that freed. */
    void admitHeld();

public:
    /* The participant's bounds on remote writers and readers (-1: none); set before start. */
    void limitRemote(int32_t writers, int32_t readers);
    void limitPairs(int32_t writerReader, int32_t readerWriter);

    bool removeRemote(const Guid &guid, bool withdrawn);

    bool assertRemote(EndpointData data) { return assertRemoteFrom(std::move(data), false); }

    /* `secure`: announced on the secure endpoints; from then on only they speak for it. */
    bool assertRemoteFrom(EndpointData data, bool secure);

private:
    /* Whether a local endpoint's unicast locators are its participant's default ones and can be
     * left out of its announcement: not when some of them carry encapsulation ids, which are
     * announced against them. */
    bool takesParticipantLocators(const EndpointData &data) const;

    /* Announces a local endpoint (or disposes its announcement) on the plain endpoints, or on the
     * secure ones (`secure`): never on both. */
    void announce(const EndpointData &data, rtps::ChangeKind kind, bool secure);

    /* Announces a local topic (`data`), or disposes its announcement (NULL): the key alone. */
    void announceTopic(const Guid &guid, const TopicData *data);

    /* Makes the listener calls now, or leaves them to the thread's HeldMatchCalls scope. */
    static void run(std::vector<Action> &actions);

    /* Calls a local endpoint's match listener unless the endpoint was removed meanwhile;
     * removeLocal waits for such calls in progress. */
    template <typename F>
    void callListener(const Guid &local, F &&call)
    {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (locals_.count(local) == 0) {
                return;
            }
            listenerCalls_.emplace_back(local, self);
        }
        call();
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(listenerCalls_.begin(), listenerCalls_.end(), std::make_pair(local, self));
        if (it != listenerCalls_.end()) {
            listenerCalls_.erase(it);
        }
        listenerIdle_.notify_all();
    }

    SedpHost &host_;
    const bool exchange_;
    const bool topics_;
    Listener publications_;
    Listener subscriptions_;
    Listener securePublications_;
    Listener secureSubscriptions_;
    TopicListener topicListener_;
    std::shared_ptr<rtps::Writer> pubWriter_;
    std::shared_ptr<rtps::Writer> subWriter_;
    std::shared_ptr<rtps::Reader> pubReader_;
    std::shared_ptr<rtps::Reader> subReader_;
    std::shared_ptr<rtps::Writer> topicWriter_;
    std::shared_ptr<rtps::Reader> topicReader_;
    /* The secure publication and subscription endpoints (NULL: not a secure participant). */
    std::shared_ptr<rtps::Writer> securePubWriter_;
    std::shared_ptr<rtps::Writer> secureSubWriter_;
    std::shared_ptr<rtps::Reader> securePubReader_;
    std::shared_ptr<rtps::Reader> secureSubReader_;
    std::atomic<uint64_t> malformed_{0};
    mutable std::mutex mutex_;
    /* This participant's announced topics, and the remote ones by (announcing participant, key). */
    std::map<Guid, TopicData> localTopics_;
    std::map<std::pair<GuidPrefix, Guid>, TopicData> remoteTopics_;
    bool topicTableFullLogged_ = false;
    std::map<GuidPrefix, ParticipantData> participants_;
    /* The participants whose announcement says they run our vendor's builtin channels. */
    std::set<GuidPrefix> channelPeers_;
    /* The participants the secure endpoints are matched with. */
    std::set<GuidPrefix> authenticated_;
    std::map<Guid, EndpointData> remotes_;
    /* The participant's own bounds on remote writers and readers (-1: none), how many of each
     * the table holds, and the announcements held back at a bound (with whether they came on the
     * secure endpoints), by arrival: each is taken, in order, when a place of its kind frees. */
    int32_t maxRemote_[2] = {-1, -1};  // readers, writers
    std::size_t remoteCount_[2] = {0, 0};
    struct Held {
        EndpointData data;
        bool secure = false;
    };
    std::map<uint64_t, Held> held_;
    std::map<Guid, uint64_t> heldArrival_;
    bool remoteLimitLogged_[2] = {false, false};
    /* The remote endpoints announced on the secure endpoints. */
    std::set<Guid> secureRemotes_;
    /* The remote endpoints never matched with a local one, by arrival (see kMaxRemoteEndpoints). */
    std::map<uint64_t, Guid> unmatchedArrivals_;
    std::map<Guid, uint64_t> arrivalOf_;
    /* The same, by participant: (participant, arrival). */
    std::set<std::pair<GuidPrefix, uint64_t>> unmatchedByParticipant_;
    uint64_t arrivals_ = 0;
    /* The places each remote participant holds in the table, and the same ordered by places. */
    std::map<GuidPrefix, std::size_t> placesOf_;
    std::set<std::pair<std::size_t, GuidPrefix>> byPlaces_;
    bool tableFullLogged_ = false;
    bool tableRefusalLogged_ = false;
    bool tableSharedLogged_ = false;
    bool participantFullLogged_ = false;
    std::map<Guid, Local> locals_;
    std::set<std::pair<Guid, Guid>> pairs_;  // (local, remote)
    std::set<std::pair<Guid, Guid>> pairsByRemote_;  // the same as (remote, local)
    /* The participant's bounds on pairs of a local reader with a remote writer and of a local
     * writer with a remote reader (-1: none), and whether a pair was refused at one since a place
     * last freed. */
    int32_t maxPairs_[2] = {-1, -1};  // reader-writer, writer-reader
    bool pairLimited_[2] = {false, false};
    /* Local writers that left readers unmatched at their match limit (EndpointData::matchLimit). */
    std::set<Guid> limited_;
    /* Match-listener calls in progress: (local endpoint, calling thread). */
    std::vector<std::pair<Guid, std::thread::id>> listenerCalls_;
    std::condition_variable listenerIdle_;
    /* Remote endpoints the application ignores, by GUID and by topic name. */
    static constexpr std::size_t kMaxIgnored = 4096;
    std::set<Guid> ignoredEndpoints_;
    std::set<std::string> ignoredTopics_;
    /* Remote endpoints whose pairs wait for a type fetch. */
    std::set<Guid> waiting_;
    /* Last: destroyed first, so that no fetch ends into a half-destroyed discovery. */
    std::unique_ptr<TypeLookup> lookup_;
};

}  // namespace vox::disc

#endif
