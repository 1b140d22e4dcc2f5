// Topic announcements: the topic record's encoding (both byte orders, defaults for what is absent,
// refusal of malformed records), two participants that announce, change and withdraw a topic to
// each other, and a made-up peer whose garbled announcement is dropped and counted while the next
// one is still learned.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netio/netio_udp.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_param.h"
#include "rtps/rtps_participant.h"
#include "../rtps_loopback_config.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

// Filled so that the optional policies leave their defaults: the test of left-out defaults expects
// ten policy parameters to appear in this record's encoding. A policy reset here to its default
// would drop out of the encoding and fail that test.
disc::TopicData sampleTopic()
{
    disc::TopicData t;
    // The entity id 0x0000010a is written high octet first as 0, 0, 1, 0x0a, so this guid and
    // kGuidValue are the same sixteen octets. Change one and the other has to follow.
    t.guid = Guid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, EntityId{0x0000010a}};
    t.topicName = "Weather";
    t.typeName = "weather::Report";
    t.qos.durability = disc::DurabilityKind::TransientLocal;
    t.qos.deadline = VOXNtpTime{5, 0};
    t.qos.latencyBudget = VOXNtpTime{0, 1000};
    t.qos.liveliness = disc::LivelinessKind::ManualByTopic;
    t.qos.livelinessLease = VOXNtpTime{12, 0};
    t.qos.reliability = disc::ReliabilityKind::Reliable;
    t.qos.maxBlockingTime = VOXNtpTime{1, 0};
    t.qos.ownership = disc::OwnershipKind::Exclusive;
    t.qos.destinationOrder = disc::DestinationOrderKind::BySource;
    t.qos.history = disc::HistoryKind::KeepAll;
    // A depth is given although the kind is KeepAll, so the round trip also covers a depth that
    // the chosen kind does not use.
    t.qos.historyDepth = 7;
    t.qos.lifespan = VOXNtpTime{30, 0};
    t.qos.dataRepresentations = {disc::kDataRepresentationXcdr2, disc::kDataRepresentationXcdr};
    t.durabilityService.history = disc::HistoryKind::KeepAll;
    t.durabilityService.historyDepth = 3;
    t.durabilityService.maxSamples = 100;
    t.durabilityService.maxInstances = 10;
    t.durabilityService.maxSamplesPerInstance = 10;
    t.transportPriority = 9;
    t.resourceLimits = disc::ResourceLimits{200, 20, 10};
    // The zero in the middle makes this opaque octets: code that handled it as a C string would
    // stop after "td".
    t.topicData = {'t', 'd', 0, 1, 2};
    return t;
}

/* A payload header and parameter list built by hand: (id, value) pairs, then the sentinel. */
std::vector<uint8_t> parameterList(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> &parameters)
{
    // 0x00 0x03 marks a little-endian parameter list, hence the low octet first in the ids and
    // lengths below; the other two octets are options, left at zero.
    std::vector<uint8_t> out{0x00, 0x03, 0, 0};
    for (const auto &[id, value] : parameters) {
        out.push_back(static_cast<uint8_t>(id));
        out.push_back(static_cast<uint8_t>(id >> 8));
        // The length is the value's size as given, and no padding is added. A well-formed list
        // therefore needs values whose size is a multiple of four, which is why cdrString pads its
        // result.
        out.push_back(static_cast<uint8_t>(value.size()));
        out.push_back(static_cast<uint8_t>(value.size() >> 8));
        out.insert(out.end(), value.begin(), value.end());
    }
    // The sentinel, id 1 with length 0, ends the list.
    out.insert(out.end(), {0x01, 0x00, 0x00, 0x00});
    return out;
}

// Builds a CDR string value: a four-octet length, the characters, a terminating zero, then
// padding. "T" gives length 2 and eight octets in total; the empty string gives length 1 and also
// eight octets.
std::vector<uint8_t> cdrString(const std::string &text)
{
    std::vector<uint8_t> out(4);
    // The length counts the terminating zero but not the padding added below.
    const uint32_t n = static_cast<uint32_t>(text.size() + 1);
    std::memcpy(out.data(), &n, 4);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    return out;
}

// The octets of sampleTopic().guid, used both as the value of a key parameter and as a key hash,
// which are both sixteen octets long.
const std::vector<uint8_t> kGuidValue{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 0x0a};

}  // namespace

TEST(TopicData, RoundTripsInBothByteOrders)
{
    const disc::TopicData t = sampleTopic();
    for (bool little : {true, false}) {
        const auto payload = disc::encodeTopicData(t, little);
        // A fresh record on each pass, so a field the decoder skips shows up as a default instead
        // of keeping the value from the pass before.
        disc::TopicData back;
        // No key hash is passed, so the guid has to come from the payload itself.
        ASSERT_TRUE(disc::decodeTopicData(payload.data(), payload.size(), nullptr, &back)) << little;
        EXPECT_EQ(t, back) << little;
    }
}

// A topic's policies at the values their absence means are left out and read back the same;
// reliability and durability are announced in any case. Other values are announced.
TEST(TopicData, DefaultPoliciesAreLeftOutAndReadBackTheSame)
{
    disc::TopicData plain;
    plain.guid = sampleTopic().guid;
    plain.topicName = "T";
    plain.typeName = "Ty";
    const auto idsOf = [](const std::vector<uint8_t> &payload) {
        std::vector<uint16_t> ids;
        // Reading starts after the four-octet header, whose second octet tells the byte order:
        // 0x03 is little-endian, anything else is read here as big-endian.
        ParameterListReader reader(payload.data() + 4, payload.size() - 4, payload[1] == 0x03);
        Parameter p;
        while (reader.next(&p)) {
            ids.push_back(p.id);
        }
        return ids;
    };
    for (bool little : {true, false}) {
        const auto payload = disc::encodeTopicData(plain, little);
        // Comparing whole vectors pins the order of the parameters as well as their presence.
        EXPECT_EQ((std::vector<uint16_t>{kPidEndpointGuid, kPidTopicName, kPidTypeName, kPidReliability, kPidDurability}),
                  idsOf(payload));
        disc::TopicData back;
        ASSERT_TRUE(disc::decodeTopicData(payload.data(), payload.size(), nullptr, &back));
        EXPECT_EQ(plain, back);
    }
    const auto all = idsOf(disc::encodeTopicData(sampleTopic()));
    for (uint16_t pid : {kPidDeadline, kPidLatencyBudget, kPidLiveliness, kPidOwnership, kPidDurabilityService,
                         kPidTransportPriority, kPidLifespan, kPidDestinationOrder, kPidHistory, kPidResourceLimits}) {
        EXPECT_NE(all.end(), std::find(all.begin(), all.end(), pid)) << std::hex << pid;
    }
    // One limit differs from its default while the others keep theirs; the whole group must still
    // read back equal, the untouched limits included.
    disc::TopicData oneLimit = plain;
    oneLimit.resourceLimits.maxSamplesPerInstance = 3;
    const auto limited = disc::encodeTopicData(oneLimit);
    disc::TopicData back;
    ASSERT_TRUE(disc::decodeTopicData(limited.data(), limited.size(), nullptr, &back));
    EXPECT_EQ(oneLimit, back);
}

// What an announcement leaves out keeps the topic defaults (best effort among them, unlike a
// writer's); a peer that keys its announcement by the key hash alone, or by nothing we read, is
// understood.
TEST(TopicData, AbsentPoliciesKeepTheTopicDefaultsAndTheKeyHashStandsForAnAbsentKey)
{
    const auto payload = parameterList({{0x0005, cdrString("T")}, {0x0007, cdrString("Ty")}});
    // Without any key the names make one: the same for the same names, another for others.
    disc::TopicData back;
    ASSERT_TRUE(disc::decodeTopicData(payload.data(), payload.size(), nullptr, &back));
    const Guid fromNames = back.guid;
    EXPECT_NE(Guid{}, fromNames);
    ASSERT_TRUE(disc::decodeTopicData(payload.data(), payload.size(), nullptr, &back));
    EXPECT_EQ(fromNames, back.guid);
    // The type name alone differs, "Tz" for "Ty", so the key made from the names has to depend on
    // the type as well as on the topic name.
    const auto other = parameterList({{0x0005, cdrString("T")}, {0x0007, cdrString("Tz")}});
    ASSERT_TRUE(disc::decodeTopicData(other.data(), other.size(), nullptr, &back));
    EXPECT_NE(fromNames, back.guid);
    KeyHash key{};
    std::copy(kGuidValue.begin(), kGuidValue.end(), key.begin());
    // The same payload as before, now with a key hash: the hash takes precedence over a key made
    // from the names.
    ASSERT_TRUE(disc::decodeTopicData(payload.data(), payload.size(), &key, &back));
    EXPECT_EQ(sampleTopic().guid, back.guid);
    EXPECT_EQ("T", back.topicName);
    EXPECT_EQ("Ty", back.typeName);
    const disc::TopicData defaults;
    EXPECT_EQ(disc::ReliabilityKind::BestEffort, back.qos.reliability);
    EXPECT_EQ(defaults.qos, back.qos);
    EXPECT_EQ(defaults.durabilityService, back.durabilityService);
    EXPECT_EQ(defaults.resourceLimits, back.resourceLimits);
    EXPECT_EQ(0, back.transportPriority);
    EXPECT_TRUE(back.topicData.empty());
}

// Each list with a defect is the good list with something missing, damaged or added. The good list
// itself is decoded last, which shows that the refusals come from the defects and not from the
// shared parts.
TEST(TopicData, MalformedAnnouncementsAreRefused)
{
    const auto name = std::make_pair(uint16_t{0x0005}, cdrString("T"));
    const auto type = std::make_pair(uint16_t{0x0007}, cdrString("Ty"));
    const auto key = std::make_pair(uint16_t{0x005a}, kGuidValue);
    // "Topic" encodes with length 6, but after the cut to six octets just two characters follow
    // the length, so the string claims more than its value holds.
    std::vector<uint8_t> truncatedName = cdrString("Topic");
    truncatedName.resize(6);
    // A kind of 3 in the first four octets, then eight zero octets for the blocking time: the size
    // is right and the kind alone is at fault.
    const std::vector<uint8_t> badReliability{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> whole = parameterList({key, name, type});
    // Id 0x4077 has the must-understand bit 0x4000 set, so a reader that does not know it may not
    // skip it. The cut at 30 falls inside the topic name: the header takes 4 octets, the key
    // parameter 20 and the name's id and length 4, which makes 28, so two octets of the name's
    // value remain.
    const struct {
        const char *what;
        std::vector<uint8_t> payload;
    } cases[] = {
            {"empty", {}},
            {"header only, not a parameter list", {0x00, 0x01, 0, 0}},
            {"no topic name", parameterList({key, type})},
            {"no type name", parameterList({key, name})},
            {"empty topic name", parameterList({key, std::make_pair(uint16_t{0x0005}, cdrString("")), type})},
            {"topic name cut short", parameterList({key, std::make_pair(uint16_t{0x0005}, truncatedName), type})},
            {"unknown reliability kind", parameterList({key, name, type, std::make_pair(uint16_t{0x001a}, badReliability)})},
            {"key too short", parameterList({std::make_pair(uint16_t{0x005a}, std::vector<uint8_t>(8, 1)), name, type})},
            {"unknown must-understand parameter", parameterList({key, name, type, std::make_pair(uint16_t{0x4077}, std::vector<uint8_t>(4))})},
            {"cut inside the list", std::vector<uint8_t>(whole.begin(), whole.begin() + 30)},
    };
    for (const auto &c : cases) {
        disc::TopicData back;
        // The marker shows that a refused record leaves the caller's output alone, so no
        // half-decoded data gets out.
        back.topicName = "untouched";
        EXPECT_FALSE(disc::decodeTopicData(c.payload.data(), c.payload.size(), nullptr, &back)) << c.what;
        EXPECT_EQ("untouched", back.topicName) << c.what;
    }
    disc::TopicData back;
    EXPECT_TRUE(disc::decodeTopicData(whole.data(), whole.size(), nullptr, &back));
}

namespace {

/* Records the topic events a participant reports. */
class TopicEvents : public ParticipantListener {
public:
    // One reported event, with a copy of the record as it was at that moment.
    struct Event {
        char kind;  // 'd'iscovered, 'c'hanged, 'l'ost
        disc::TopicData data;
        bool withdrawn;
    };
    // Discovery and change record withdrawn as false; the flag has meaning just for a loss, where
    // it tells a withdrawal from a departure.
    void onTopicDiscovered(const disc::TopicData &d) override { add({'d', d, false}); }
    void onTopicChanged(const disc::TopicData &d) override { add({'c', d, false}); }
    void onTopicLost(const disc::TopicData &d, bool withdrawn) override { add({'l', d, withdrawn}); }

    /* Waits for the n-th event (1-based) and returns a copy of it. */
    bool waitEvent(std::size_t n, Event *out)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition looks at the number of events, so one that arrived before the call counts
        // at once and a spurious wakeup does no harm. After 20 seconds the result is false and
        // *out is unchanged.
        if (!changed_.wait_for(lock, 20s, [&] { return events_.size() >= n; })) {
            return false;
        }
        *out = events_[n - 1];
        return true;
    }
    // A snapshot that does not wait: a later event can still raise the count, so tests first wait
    // for the last event they expect.
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }

private:
    void add(Event e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        changed_.notify_all();
    }
    // Guards events_. Entries are appended and not removed, so the n-th event keeps its index for
    // the whole test.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace

// A topic announced without any endpoint reaches the other participant with its policies; a change
// is reported as such, a withdrawal as a withdrawal, and the announcing participant's departure as
// the loss of what it still announced.
TEST(TopicAnnouncement, ReachesThePeerChangesAndGoes)
{
    const int32_t domain = testsupport::processDomain();
    // Declared before the participant that holds a pointer to it, so it is destroyed after that
    // participant and can take callbacks until the end.
    TopicEvents events;
    auto observer = Participant::create(testsupport::loopbackParticipantConfig(domain), &events);
    auto announcer = Participant::create(testsupport::loopbackParticipantConfig(domain));
    ASSERT_NE(nullptr, observer);
    ASSERT_NE(nullptr, announcer);
    const uint32_t bits = disc::kBuiltinTopicsAnnouncer | disc::kBuiltinTopicsDetector;
    // Masking and comparing with both bits requires the announcer and the detector; a nonzero test
    // would pass with one of them.
    EXPECT_EQ(bits, announcer->builtinEndpoints() & bits);

    disc::TopicData topic = sampleTopic();
    // A participant announces topics under its own guid prefix; the foreign copy below differs in
    // the prefix alone and is refused.
    topic.guid.prefix = announcer->guidPrefix();
    disc::TopicData foreign = topic;
    foreign.guid.prefix = observer->guidPrefix();
    EXPECT_FALSE(announcer->announceTopic(foreign)) << "a topic of another participant";
    ASSERT_TRUE(announcer->announceTopic(topic));

    TopicEvents::Event e;
    ASSERT_TRUE(events.waitEvent(1, &e));
    EXPECT_EQ('d', e.kind);
    // The reported record also names the participant and the vendor it came from, which the
    // announced topic did not set.
    disc::TopicData expected = topic;
    expected.participantGuid = Guid{announcer->guidPrefix(), kEntityIdParticipant};
    expected.vendorId = kVendorIdOwn;
    EXPECT_EQ(expected, e.data);
    // Read without waiting, so the topic must already be listed when its discovery is reported.
    ASSERT_EQ(1u, observer->remoteTopics().size());
    EXPECT_EQ(expected, observer->remoteTopics()[0]);

    // The same data again tells nothing new; other data is a change.
    ASSERT_TRUE(announcer->announceTopic(topic));
    topic.topicData = {'n', 'e', 'w'};
    ASSERT_TRUE(announcer->announceTopic(topic));
    // Had the repeated announcement been reported, it would be event 2 and carry the old topic
    // data, and the checks below would fail.
    ASSERT_TRUE(events.waitEvent(2, &e));
    EXPECT_EQ('c', e.kind);
    EXPECT_EQ(topic.topicData, e.data.topicData);

    EXPECT_TRUE(announcer->withdrawTopic(topic.guid));
    // The first call removed the topic, so a second finds nothing to withdraw and returns false.
    EXPECT_FALSE(announcer->withdrawTopic(topic.guid));
    ASSERT_TRUE(events.waitEvent(3, &e));
    EXPECT_EQ('l', e.kind);
    EXPECT_TRUE(e.withdrawn);
    EXPECT_EQ("Weather", e.data.topicName);
    EXPECT_TRUE(observer->remoteTopics().empty());

    // Announced again, then its participant leaves.
    topic.guid.entityId = EntityId{0x0000020a};
    ASSERT_TRUE(announcer->announceTopic(topic));
    ASSERT_TRUE(events.waitEvent(4, &e));
    EXPECT_EQ('d', e.kind);
    // Destroying the participant without withdrawing the topic is what makes the next loss carry
    // withdrawn as false.
    announcer.reset();
    ASSERT_TRUE(events.waitEvent(5, &e));
    EXPECT_EQ('l', e.kind);
    EXPECT_FALSE(e.withdrawn);
    EXPECT_EQ(topic.guid, e.data.guid);
    // Discovered, changed, lost, discovered, lost: five in total, so neither the repeated
    // announcement nor the refused foreign one added an event.
    EXPECT_EQ(5u, events.count());
}

// Without topic discovery a participant announces no topic endpoints and no topics, and a peer
// learns none from it.
TEST(TopicAnnouncement, IsOffWithoutTopicDiscovery)
{
    const int32_t domain = testsupport::processDomain();
    auto config = testsupport::loopbackParticipantConfig(domain);
    config.topicDiscovery = false;
    auto quiet = Participant::create(config);
    TopicEvents events;
    auto observer = Participant::create(testsupport::loopbackParticipantConfig(domain), &events);
    ASSERT_NE(nullptr, quiet);
    ASSERT_NE(nullptr, observer);
    EXPECT_EQ(0u, quiet->builtinEndpoints() & (disc::kBuiltinTopicsAnnouncer | disc::kBuiltinTopicsDetector));
    disc::TopicData topic = sampleTopic();
    // The prefix is the participant's own, so the refusal below is due to topic discovery being
    // off and not to a foreign guid.
    topic.guid.prefix = quiet->guidPrefix();
    EXPECT_FALSE(quiet->announceTopic(topic));
    // Once the observer knows the quiet participant, it has still learned no topic.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        disc::ParticipantData p;
        return observer->remoteParticipant(quiet->guidPrefix(), &p);
    }, 20s, 10ms));
    EXPECT_EQ(0u, events.count());
    EXPECT_TRUE(observer->remoteTopics().empty());
}

// A made-up peer's garbled topic announcements (undecodable, a withdrawal without a key) are
// dropped and counted; its next good announcement is still learned, and a withdrawal by key hash
// alone is understood.
TEST(TopicAnnouncement, AGarbledAnnouncementIsDroppedAndCountedAndDiscoveryGoesOn)
{
    auto config = testsupport::isolatedParticipantConfig();
    TopicEvents events;
    auto local = Participant::create(config, &events);
    ASSERT_NE(nullptr, local);
    GuidPrefix remote{};
    remote.fill(0x66);
    {
        // The peer is introduced first: its participant announcement declares the topics announcer
        // whose messages follow.
        disc::ParticipantData d;
        d.guid = Guid{remote, kEntityIdParticipant};
        d.hasDomainId = true;
        // The local participant's own domain, so the peer is not taken for a member of another
        // one.
        d.domainId = static_cast<uint32_t>(config.domainId);
        // 0x7f000001 is the IPv4 loopback address, so what is sent back to the made-up peer stays
        // on this host.
        d.metatrafficUnicast = {netio::makeUdpv4Locator(0x7f000001u, 9)};
        d.defaultUnicast = d.metatrafficUnicast;
        d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinTopicsAnnouncer;
        const auto payload = disc::encodeParticipantData(d);
        MessageBuilder b(remote);
        b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
        local->injectDatagram(b.bytes().data(), b.bytes().size());
    }
    // Puts a data submessage and a heartbeat with the same sequence number in one datagram. Calls
    // use 1, 2 and 3 in turn and the withdrawal built by hand below takes 4, so the writer's
    // numbers have no gap.
    auto send = [&](SequenceNumber sn, const std::vector<uint8_t> &payload, bool keyOnly) {
        MessageBuilder b(remote);
        b.data(kEntityIdSedpTopicsReader, kEntityIdSedpTopicsWriter, sn, nullptr, 0, payload.data(), payload.size(),
               keyOnly);
        b.heartbeat(kEntityIdSedpTopicsReader, kEntityIdSedpTopicsWriter, 1, sn, sn, false, false);
        local->injectDatagram(b.bytes().data(), b.bytes().size());
    };
    // The checks below compare with this starting value and not with a fixed count.
    const uint64_t before = local->malformedAnnouncements();
    std::vector<uint8_t> garbled = disc::encodeTopicData(sampleTopic());
    // Half the encoding keeps the header but ends before the sentinel, so the record starts like a
    // good one and then breaks off.
    garbled.resize(garbled.size() / 2);
    send(1, garbled, false);
    // Read right after the send with no wait, which relies on injectDatagram handling the datagram
    // before it returns.
    EXPECT_EQ(before + 1, local->malformedAnnouncements());
    // The sentinel follows the header at once. An ordinary announcement without a key gets one
    // made from its names, but a key-only payload has no names to fall back on.
    send(2, {0x00, 0x03, 0, 0, 0x01, 0, 0, 0}, true);  // a withdrawal naming no key
    EXPECT_EQ(before + 2, local->malformedAnnouncements());
    EXPECT_EQ(0u, events.count());

    disc::TopicData good = sampleTopic();
    good.guid.prefix = remote;
    // Numbers 1 and 2 were dropped, yet 3 must be delivered: a refused sample still counts as
    // received and does not hold up the ones after it.
    send(3, disc::encodeTopicData(good), false);
    TopicEvents::Event e;
    ASSERT_TRUE(events.waitEvent(1, &e));
    EXPECT_EQ('d', e.kind);
    EXPECT_EQ("Weather", e.data.topicName);
    EXPECT_EQ((Guid{remote, kEntityIdParticipant}), e.data.participantGuid);

    // Withdrawn by key hash alone (inline QoS, no payload).
    {
        const KeyHash key = toOctets(good.guid);
        // Both flags are set: the instance is disposed and its writer unregisters it.
        const uint32_t status = kStatusInfoDisposed | kStatusInfoUnregistered;
        const auto qos = encodeInlineQos(&key, &status);
        MessageBuilder b(remote);
        // With no payload, the key hash in the inline QoS is the one thing that tells which topic
        // is meant.
        b.data(kEntityIdSedpTopicsReader, kEntityIdSedpTopicsWriter, 4, qos.data(), qos.size(), nullptr, 0, false);
        b.heartbeat(kEntityIdSedpTopicsReader, kEntityIdSedpTopicsWriter, 1, 4, 4, false, false);
        local->injectDatagram(b.bytes().data(), b.bytes().size());
    }
    ASSERT_TRUE(events.waitEvent(2, &e));
    EXPECT_EQ('l', e.kind);
    EXPECT_TRUE(e.withdrawn);
    // Still two: a withdrawal without a payload is a valid message and is not counted as
    // malformed.
    EXPECT_EQ(before + 2, local->malformedAnnouncements());
    EXPECT_TRUE(local->remoteTopics().empty());
}
