/* Endpoint discovery (SEDP): the four builtin endpoints that announce and learn publications
 * and subscriptions, the tables of remote endpoints, and the matching of local writers and
 * readers with remote ones. A secure participant has four more, the secure publication and
 * subscription endpoints, matched with authenticated participants only: the writers and readers
 * of a topic whose discovery is protected are announced and learned there alone. A remote
 * endpoint whose type differs from a local endpoint's on the same topic and is not known in this
 * process has its type fetched by type lookup (disc_typelookup.h) before the pair is decided: the
 * pair waits (neither matched nor reported) until the fetch ends, then matching runs again with
 * the fetched type, or without it (the type names decide) when the fetch failed or timed out. */
#ifndef daduvoriraz_disc_sedp_h
#define daduvoriraz_disc_sedp_h

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_endpoint.h"

namespace vox::event {
class EventThread;
}

namespace vox::disc {

/* What endpoint discovery needs of its participant. */
class SedpHost {
public:
    virtual ~SedpHost() = default;
    virtual const rtps::GuidPrefix &hostPrefix() const = 0;
    virtual std::shared_ptr<rtps::Writer> createBuiltinWriter(const rtps::WriterConfig &config) = 0;
    virtual std::shared_ptr<rtps::Reader> createBuiltinReader(const rtps::ReaderConfig &config,
                                                             rtps::ReaderListener *listener) = 0;
    /* The participant's event thread (type lookup timeouts). */
    virtual event::EventThread &events() = 0;
    /* The locators of a remote endpoint this participant sends to (of those it announced). */
    virtual std::vector<netio::Locator> reachableLocators(const std::vector<netio::Locator> &locators) const
    {
        return locators;
    }
    /* The participant's default unicast locators as it announces them now: a local endpoint
     * whose unicast locators are these is announced without them (its receivers take its
     * participant's, and take them anew when the participant announces others). Called without
     * discovery locks held. */
    virtual std::vector<netio::Locator> participantDefaultUnicast() const { return {}; }
    /* Whether a remote writer or reader announced by an admitted participant may be known and
     * matched (a secure participant's access control); false drops the announcement. Called
     * without discovery locks held. */
    virtual bool admitRemoteEndpoint(const EndpointData & /*data*/) { return true; }
    /* A remote writer or reader was announced for the first time (called with no lock held). */
    virtual void remoteEndpointDiscovered(const EndpointData & /*data*/) {}
    /* A known remote endpoint announced other data (no lock held). */
    virtual void remoteEndpointChanged(const EndpointData & /*data*/) {}
    /* A remote endpoint is gone: withdrawn, or its participant went (no lock held). */
    virtual void remoteEndpointLost(const rtps::Guid & /*guid*/, bool /*withdrawn*/) {}
    /* A remote topic was announced for the first time, announced with other data, or is gone
     * (withdrawn by its participant, or its participant went); no lock held. */
    virtual void remoteTopicDiscovered(const TopicData & /*data*/) {}
    virtual void remoteTopicChanged(const TopicData & /*data*/) {}
    virtual void remoteTopicLost(const TopicData & /*data*/, bool /*withdrawn*/) {}
    /* A local writer or reader was announced again with other data than before: its policies or
     * user data changed, or it took other locators (no lock held, after the announcement). */
    virtual void localEndpointChanged(const EndpointData & /*data*/) {}
    /* A secure participant's secure publication and subscription endpoints: whether they are
     * made, and whether their submessages go protected. */
    struct SecureEndpoints {
        bool made = false;
        bool protectSubmessages = false;
    };
    virtual SecureEndpoints secureEndpoints() const { return {}; }
    /* Whether the writers (`writer`) or readers of the topic are discovered through the secure
     * endpoints only (called without discovery locks held). */
    virtual bool discoveryProtected(const std::string & /*topicName*/, bool /*writer*/) { return false; }
    /* Whether our vendor's builtin channel endpoints (the service-request channel's writer and
     * reader) are matched from participant announcements instead of announced one by one: the
     * local ones are then not announced, and each peer whose announcement says it runs the
     * channel (ParticipantData::ownChannels) is taken to hold their counterparts. */
    virtual bool implicitChannels() const { return false; }
};

class EndpointDiscovery {
public:
    /* typeLookupTimeout: how long the match of a remote endpoint whose type is being fetched
     * waits for the reply before it is decided without the type. */
    /* exchange: whether the builtin endpoints announce and learn endpoints on the wire (SEDP);
     * without it remote endpoints come only from assertRemote (discovery plug-ins). */
    /* topics: whether (with exchange) the participant also announces its topics and learns the
     * remote ones (the optional topic writer and reader). */
    explicit EndpointDiscovery(SedpHost &host,
                               std::chrono::milliseconds typeLookupTimeout = std::chrono::milliseconds(5000),
                               bool exchange = true, bool topics = true);
    ~EndpointDiscovery();
    EndpointDiscovery(const EndpointDiscovery &) = delete;
    EndpointDiscovery &operator=(const EndpointDiscovery &) = delete;

    /* Creates the builtin endpoints; false when they cannot be created. */
    bool start();
    /* The most remote writers and readers the table holds (-1: no bound but the table's own);
     * set before start. One more is held back, unmatched and unreported, until a place of its
     * kind frees (then it is taken as if announced then), it is withdrawn or its participant
     * goes. */
    void limitRemote(int32_t writers, int32_t readers);
    /* The most pairs of a local writer with a remote reader (`writerReader`) and of a local reader
     * with a remote writer (`readerWriter`) the participant holds (-1: no bound); set before
     * start. One pair more is not matched (logged once until a place frees) and is matched when
     * a pair of its kind ends. */
    void limitPairs(int32_t writerReader, int32_t readerWriter);
    /* Flags to put in the participant announcement (the topic endpoints' only when it has them). */
    uint32_t builtinEndpoints() const;

    /* Announces a local topic (again, when it is known: its data changed); false without topic
     * exchange. */
    bool addLocalTopic(const TopicData &data);
    /* Withdraws a local topic (its announcement is disposed); false when it was not known. */
    bool removeLocalTopic(const rtps::Guid &guid);
    /* The topics the remote participants announced. */
    std::vector<TopicData> remoteTopics() const;
    /* Announcements (of publications, subscriptions and topics) dropped as malformed. */
    uint64_t malformedAnnouncements() const;
    /* Type lookup requests of other participants refused as ill-formed. */
    uint64_t refusedTypeLookupRequests() const;

    /* Announces a local endpoint and matches it with the remote ones. */
    void addLocalWriter(const std::shared_ptr<rtps::Writer> &writer, const EndpointData &data,
                        rtps::MatchListener *listener);
    void addLocalReader(const std::shared_ptr<rtps::Reader> &reader, const EndpointData &data,
                        rtps::MatchListener *listener);
    /* Withdraws a local endpoint (its announcement is disposed); false when it was not known. */
    bool removeLocal(const rtps::Guid &guid);
    /* A local endpoint's announced data changes: `change` edits a copy of it (called under
     * discovery's lock: it may only edit the record), and what identifies the endpoint (GUID,
     * participant, topic, type, locators) stays as it was. When the result differs from what was
     * announced, the endpoint is announced again, matched anew with every endpoint it may pair
     * with (a pair its new policies no longer satisfy ends, one they now satisfy begins) and
     * reported changed. False for an unknown endpoint. */
    bool changeLocal(const rtps::Guid &guid, const std::function<void(EndpointData &)> &change);

    /* Takes a remote writer or reader as if its participant had announced it: known afterwards,
     * matched with the local endpoints, reported discovered or changed. False when its
     * participant is not known, it or its topic is ignored, or the table has no room. */
    bool assertRemote(EndpointData data);
    /* Forgets a remote endpoint as a withdrawal (`withdrawn`) or an unregistration does: its
     * matches end and it is reported lost. False when it was not known. */
    bool removeRemote(const rtps::Guid &guid, bool withdrawn);

    void remoteParticipantDiscovered(const ParticipantData &participant);
    /* A discovered remote participant was authenticated: the secure endpoints are matched with
     * its own (those it announces), now and when its locators change, until it is lost. */
    void remoteParticipantAuthenticated(const ParticipantData &participant);
    /* A known remote participant announced other unicast locators: the builtin endpoints and
     * the remote endpoints that use its default locators send to the new ones. */
    void remoteParticipantLocatorsChanged(const ParticipantData &participant);
    /* The local participant's default unicast locators changed from `previous` to `current`:
     * the local endpoints announced with `previous` take `current` and are announced again;
     * `announceAll` announces every local endpoint again. */
    void updateLocalUnicast(const std::vector<netio::Locator> &previous, const std::vector<netio::Locator> &current,
                            bool announceAll);
    /* One local endpoint takes the participant's current default unicast locators `current`: when
     * they differ from those it was announced with it is announced again (and its local matches
     * follow); `announce` announces it again in any case. False for an unknown endpoint. */
    bool updateLocalEndpointUnicast(const rtps::Guid &guid, const std::vector<netio::Locator> &current, bool announce);
    /* One local reader's multicast locators become what `current` gives (called under discovery's
     * lock): when they differ it is announced again and its local matches follow. False for an
     * unknown endpoint. */
    bool updateLocalEndpointMulticast(const rtps::Guid &guid,
                                      const std::function<std::vector<netio::Locator>()> &current);
    void remoteParticipantLost(const rtps::GuidPrefix &prefix);
    /* Ignores a remote writer or reader (unmatched now, its announcements dropped from now on),
     * or every remote endpoint of a topic. False when the table of ignored ones is full. */
    bool ignoreRemote(const rtps::Guid &guid);
    /* Stops ignoring a remote writer or reader; false when it was not ignored. */
    bool unignoreRemote(const rtps::Guid &guid);
    bool ignoreTopic(const std::string &topicName);

    std::vector<EndpointData> remoteEndpoints() const;
    /* One remote endpoint by its GUID; false when it is not known. */
    bool remoteEndpoint(const rtps::Guid &guid, EndpointData *out) const;
    /* What is known of a writer or reader a local endpoint may be matched with: a remote one's
     * announcement, or a local one's data. False when neither is known. */
    bool endpointData(const rtps::Guid &guid, EndpointData *out) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vox::disc

#endif
