// The participant's resource limits bound what it discovers of other participants: one remote
// participant, writer or reader more than max_count is not discovered (logged once), the one
// already known keeps working, and the one left out is discovered once another of its kind goes.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "topic_fixture.h"

namespace topictest {
namespace {

using namespace std::chrono_literals;
using Handles = std::vector<DDS_InstanceHandle_t>;
using Limit = std::function<void(DDS_DomainParticipantResourceLimitsQosPolicy &)>;

// What a row works with: the observer, whose limits are set, with a reader of topic "Writers" and
// a writer of topic "Readers" (apart, so that they do not match each other), and (for the
// endpoint rows) a peer participant with both topics that makes the remote endpoints.
struct Scene {
    DDS_DomainParticipant *observer = nullptr;
    DDS_DataReader *observerReader = nullptr;
    DDS_DataWriter *observerWriter = nullptr;
    DDS_DomainParticipant *peer = nullptr;
    DDS_Topic *peerWriters = nullptr;
    DDS_Topic *peerReaders = nullptr;
    std::function<DDS_DomainParticipant *()> newParticipant;
    std::function<DDS_ReturnCode_t(DDS_DomainParticipant *)> deleteParticipant;
};

struct RemoteKind {
    const char *name;
    Limit limit;
    bool withPeer;
    std::function<void *(Scene &)> create;
    std::function<DDS_ReturnCode_t(Scene &, void *)> remove;
    // The handles of what the observer has discovered of the kind.
    std::function<Handles(Scene &)> discovered;
    const char *logged;
};

Handles handlesOf(DDS_InstanceHandleSeq &seq, DDS_ReturnCode_t rc)
{
    Handles out;
    for (DDS_Long i = 0; rc == DDS_RETCODE_OK && i < DDS_InstanceHandleSeq_get_length(&seq); ++i) {
        out.push_back(*DDS_InstanceHandleSeq_get_reference(&seq, i));
    }
    DDS_InstanceHandleSeq_finalize(&seq);
    return out;
}

bool holds(const Handles &handles, const DDS_InstanceHandle_t &handle)
{
    return std::any_of(handles.begin(), handles.end(),
                       [&](const DDS_InstanceHandle_t &h) { return DDS_InstanceHandle_equals(&h, &handle); });
}

// Participants of domain 3 that the test makes and deletes.
class RemoteFixture : public TopicFixture {
protected:
    RemoteFixture() { withParticipant_ = false; }

    void TearDown() override
    {
        for (DDS_DomainParticipant *p : made_) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(p));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, p));
        }
        TopicFixture::TearDown();
    }

    // A participant of domain 3 that announces itself every second, its limits set by `limit`.
    DDS_DomainParticipant *make(const Limit &limit)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        qos.discovery_config.participant_liveliness_assert_period = DDS_Duration_t{1, 0};
        if (limit) {
            limit(qos.resource_limits);
        }
        DDS_DomainParticipant *p =
                DDS_DomainParticipantFactory_create_participant(factory_, 3, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        if (p != nullptr) {
            made_.push_back(p);
            DDS_DomainParticipant_register_type(p, "Num", num_->plugin(), nullptr);
        }
        return p;
    }

    DDS_ReturnCode_t remove(DDS_DomainParticipant *p)
    {
        std::erase(made_, p);
        DDS_DomainParticipant_delete_contained_entities(p);
        return DDS_DomainParticipantFactory_delete_participant(factory_, p);
    }

    std::vector<DDS_DomainParticipant *> made_;
};

class ParticipantRemoteLimits : public RemoteFixture, public ::testing::WithParamInterface<RemoteKind> {};

void bound(DDS_AllocationSettings_t &allocation, DDS_Long max)
{
    allocation.initial_count = 1;
    allocation.max_count = max;
    allocation.incremental_count = 0;
}

TEST_P(ParticipantRemoteLimits, OneMoreThanMaxCountIsNotDiscoveredUntilAPlaceFrees)
{
    const RemoteKind &kind = GetParam();
    testsupport::LogVerbosity warnings(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    testsupport::LogCapture log;
    Scene s;
    s.newParticipant = [this] { return make(nullptr); };
    s.deleteParticipant = [this](DDS_DomainParticipant *p) { return remove(p); };
    s.observer = make(kind.limit);
    ASSERT_NE(nullptr, s.observer) << log.joined();
    DDS_Topic *writers = createTopic("Writers", "Num", s.observer);
    DDS_Topic *readers = createTopic("Readers", "Num", s.observer);
    ASSERT_NE(nullptr, writers);
    ASSERT_NE(nullptr, readers);
    s.observerReader = DDS_DomainParticipant_create_datareader(s.observer, DDS_Topic_as_topicdescription(writers),
                                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                                                               DDS_STATUS_MASK_NONE);
    s.observerWriter = DDS_DomainParticipant_create_datawriter(s.observer, readers, &DDS_DATAWRITER_QOS_DEFAULT,
                                                               nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, s.observerReader);
    ASSERT_NE(nullptr, s.observerWriter);
    if (kind.withPeer) {
        s.peer = make(nullptr);
        ASSERT_NE(nullptr, s.peer);
        s.peerWriters = createTopic("Writers", "Num", s.peer);
        s.peerReaders = createTopic("Readers", "Num", s.peer);
        ASSERT_NE(nullptr, s.peerWriters);
        ASSERT_NE(nullptr, s.peerReaders);
    }

    void *first = kind.create(s);
    ASSERT_NE(nullptr, first) << kind.name;
    ASSERT_TRUE(testsupport::waitUntil([&] { return kind.discovered(s).size() == 1; })) << kind.name;
    const DDS_InstanceHandle_t firstHandle = kind.discovered(s).front();

    void *second = kind.create(s);
    ASSERT_NE(nullptr, second) << kind.name;
    // The second one announces itself (participants every second) and is refused each time.
    EXPECT_TRUE(testsupport::waitUntil([&] { return log.contains(kind.logged); }, 10s)) << kind.name << ":\n"
                                                                                         << log.joined();
    EXPECT_TRUE(testsupport::holdsFor(
            [&] {
                const Handles now = kind.discovered(s);
                return now.size() == 1 && holds(now, firstHandle);
            },
            2500ms))
            << kind.name;
    EXPECT_EQ(1u, log.count(kind.logged)) << kind.name << ": logged once until a place frees";

    // The first goes: the second takes its place.
    ASSERT_EQ(DDS_RETCODE_OK, kind.remove(s, first)) << kind.name;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const Handles now = kind.discovered(s);
        return now.size() == 1 && !holds(now, firstHandle);
    })) << kind.name;
}

void *peerWriter(Scene &s)
{
    return DDS_DomainParticipant_create_datawriter(s.peer, s.peerWriters, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                   DDS_STATUS_MASK_NONE);
}
DDS_ReturnCode_t removeWriter(Scene &, void *e)
{
    auto *w = static_cast<DDS_DataWriter *>(e);
    return DDS_Publisher_delete_datawriter(DDS_DataWriter_get_publisher(w), w);
}
Handles matchedPublications(Scene &s)
{
    DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
    return handlesOf(seq, DDS_DataReader_get_matched_publications(s.observerReader, &seq));
}
void *peerReader(Scene &s)
{
    return DDS_DomainParticipant_create_datareader(s.peer, DDS_Topic_as_topicdescription(s.peerReaders),
                                                   &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
}
DDS_ReturnCode_t removeReader(Scene &, void *e)
{
    auto *r = static_cast<DDS_DataReader *>(e);
    return DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(r), r);
}
Handles matchedSubscriptions(Scene &s)
{
    DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
    return handlesOf(seq, DDS_DataWriter_get_matched_subscriptions(s.observerWriter, &seq));
}

const RemoteKind kKinds[] = {
        {"participant", [](auto &l) { bound(l.remote_participant_allocation, 1); }, false,
         [](Scene &s) -> void * { return s.newParticipant(); },
         [](Scene &s, void *e) { return s.deleteParticipant(static_cast<DDS_DomainParticipant *>(e)); },
         [](Scene &s) {
             DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
             return handlesOf(seq, DDS_DomainParticipant_get_discovered_participants(s.observer, &seq));
         },
         "remote participants: the participant's limit of 1 is reached"},
        {"writer", [](auto &l) { bound(l.remote_writer_allocation, 1); }, true, peerWriter, removeWriter,
         matchedPublications, "remote writers: the participant's limit of 1 is reached"},
        {"reader", [](auto &l) { bound(l.remote_reader_allocation, 1); }, true, peerReader, removeReader,
         matchedSubscriptions, "remote readers: the participant's limit of 1 is reached"},
        // A pair of a local writer with a remote reader (and of a local reader with a remote
        // writer) beyond the participant's pair limit is not matched though its remote endpoint
        // is discovered; it is matched once a pair of its kind ends.
        {"writer_reader_pair", [](auto &l) { bound(l.matching_writer_reader_pair_allocation, 1); }, true, peerReader,
         removeReader, matchedSubscriptions, "writer-reader pairs: the participant's limit of 1 is reached"},
        {"reader_writer_pair", [](auto &l) { bound(l.matching_reader_writer_pair_allocation, 1); }, true, peerWriter,
         removeWriter, matchedPublications, "reader-writer pairs: the participant's limit of 1 is reached"},
};

// The pair limit is the participant's, not each writer's: of two local writers of one topic, only
// one is matched with a remote reader; the other is once the first one goes.
TEST_F(RemoteFixture, ThePairLimitCountsThePairsOfAllTheParticipantsWriters)
{
    testsupport::LogVerbosity warnings(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    testsupport::LogCapture log;
    DDS_DomainParticipant *observer =
            make([](DDS_DomainParticipantResourceLimitsQosPolicy &l) { bound(l.matching_writer_reader_pair_allocation, 1); });
    DDS_DomainParticipant *peer = make(nullptr);
    ASSERT_NE(nullptr, observer);
    ASSERT_NE(nullptr, peer);
    DDS_Topic *local = createTopic("Pairs", "Num", observer);
    DDS_Topic *remote = createTopic("Pairs", "Num", peer);
    ASSERT_NE(nullptr, local);
    ASSERT_NE(nullptr, remote);
    DDS_DataWriter *writers[2] = {};
    for (DDS_DataWriter *&w : writers) {
        w = DDS_DomainParticipant_create_datawriter(observer, local, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                    DDS_STATUS_MASK_NONE);
        ASSERT_NE(nullptr, w);
    }
    ASSERT_NE(nullptr, DDS_DomainParticipant_create_datareader(peer, DDS_Topic_as_topicdescription(remote),
                                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                                                               DDS_STATUS_MASK_NONE));
    const auto matched = [](DDS_DataWriter *w) {
        DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
        return handlesOf(seq, DDS_DataWriter_get_matched_subscriptions(w, &seq)).size();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return matched(writers[0]) + matched(writers[1]) == 1; }));
    EXPECT_TRUE(testsupport::holdsFor([&] { return matched(writers[0]) + matched(writers[1]) == 1; }, 1500ms));
    EXPECT_EQ(1u, log.count("writer-reader pairs: the participant's limit of 1 is reached")) << log.joined();
    DDS_DataWriter *first = matched(writers[0]) == 1 ? writers[0] : writers[1];
    DDS_DataWriter *other = first == writers[0] ? writers[1] : writers[0];
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_delete_datawriter(DDS_DataWriter_get_publisher(first), first));
    EXPECT_TRUE(testsupport::waitUntil([&] { return matched(other) == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ParticipantRemoteLimits, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<RemoteKind> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace topictest

namespace topictest {
namespace {

// The ignored-entity table holds one entity: a second one is refused; once the first one's
// participant has left, the not-alive-first replacement gives its place to the second.
struct IgnoreRow {
    const char *name;
    DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind replacement;
    bool replaced;
};

class IgnoredEntityLimits : public RemoteFixture, public ::testing::WithParamInterface<IgnoreRow> {};

TEST_P(IgnoredEntityLimits, OneMoreThanMaxCountIsRefusedUnlessANotAliveOneMakesRoom)
{
    const IgnoreRow &row = GetParam();
    testsupport::LogCapture log;
    DDS_DomainParticipant *observer = make([&](DDS_DomainParticipantResourceLimitsQosPolicy &l) {
        bound(l.ignored_entity_allocation, 1);
        l.ignored_entity_replacement_kind = row.replacement;
    });
    DDS_DomainParticipant *first = make(nullptr);
    DDS_DomainParticipant *second = make(nullptr);
    ASSERT_NE(nullptr, observer);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const DDS_InstanceHandle_t firstHandle = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(first));
    const DDS_InstanceHandle_t secondHandle = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(second));
    const auto discovered = [&] {
        DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
        return handlesOf(seq, DDS_DomainParticipant_get_discovered_participants(observer, &seq));
    };
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const Handles now = discovered();
        return holds(now, firstHandle) && holds(now, secondHandle);
    }));

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_ignore_participant(observer, &firstHandle));
    // The one ignored keeps its place: ignoring it again is no second entry.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_ignore_participant(observer, &firstHandle));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_ignore_participant(observer, &secondHandle)) << row.name;
    EXPECT_EQ(1u, log.count("ignored entities: the participant's limit of 1 is reached")) << log.joined();
    EXPECT_TRUE(holds(discovered(), secondHandle));

    // The first leaves (its goodbye reaches the observer, which drops it as ignored).
    ASSERT_EQ(DDS_RETCODE_OK, remove(first));
    const auto ignoreSecond = [&] {
        return DDS_DomainParticipant_ignore_participant(observer, &secondHandle) == DDS_RETCODE_OK;
    };
    if (row.replaced) {
        EXPECT_TRUE(testsupport::waitUntil(ignoreSecond, 10s, 100ms)) << log.joined();
        EXPECT_FALSE(holds(discovered(), secondHandle));
    } else {
        EXPECT_TRUE(testsupport::holdsFor([&] { return !ignoreSecond(); }, 2s, 100ms));
        EXPECT_TRUE(holds(discovered(), secondHandle));
    }
}

const IgnoreRow kIgnoreRows[] = {
        {"no_replacement", DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT, false},
        {"not_alive_first", DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT, true},
};

INSTANTIATE_TEST_SUITE_P(Replacement, IgnoredEntityLimits, ::testing::ValuesIn(kIgnoreRows),
                         [](const ::testing::TestParamInfo<IgnoreRow> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace topictest
