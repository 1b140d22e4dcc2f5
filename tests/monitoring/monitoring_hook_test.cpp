// The monitoring hook with the tests' monitoring library (tests/support/monitoring): the library is
// opened by name when the factory's monitoring policy enables it, sees a participant with a writer
// and a reader as a tree of resources whose metric groups report what was exchanged, receives the
// match and deadline events and the user's log lines, loses the resources as the entities go, and
// survives being switched on and off while other threads create and delete writers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "monitoring/test_monitoring_library.h"
#include "redevadi.h"
#include "redevadi/common/vox_monitoring_globals.h"
#include "redevadi/monitoring/vox_monitoring.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using testmonitor::Resource;

// The default-factory flag makes the factory take its monitoring policy from this profile. The
// numbers differ from each other, so a mixed-up setting shows: domain 7, event level 3, logging
// level 2.
const char *const kMonitoringProfile = R"(<dds><qos_library name="MonitorLib">
  <qos_profile name="Factory" is_default_participant_factory_profile="true">
    <participant_factory_qos><monitoring>
      <enable>true</enable>
      <application_name>monitoring test</application_name>
      <distribution_settings><dedicated_participant><domain_id>7</domain_id></dedicated_participant>
        <event_settings><concurrency_level>3</concurrency_level></event_settings>
        <logging_settings><concurrency_level>2</concurrency_level></logging_settings>
      </distribution_settings>
    </monitoring></participant_factory_qos>
  </qos_profile>
</qos_library></dds>)";

// The factory and the monitoring state are shared by the whole process, so every test has to leave
// both as it found them. Participants made through createParticipant are deleted by TearDown,
// unless the test clears the list itself.
class MonitoringHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testmonitor::reset();
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }

    void TearDown() override
    {
        // Newest first, and while monitoring may still be on, so that the deletions also run
        // through the hook.
        for (auto it = participants_.rbegin(); it != participants_.rend(); ++it) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(*it), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, *it), DDS_RETCODE_OK);
        }
        participants_.clear();
        // Clears the policy, then disables directly: some tests switch monitoring on through the
        // factory's policy, others by calling the enable function.
        setProfile(nullptr);
        VOX_Monitoring_disable();
        EXPECT_FALSE(VOX_Monitoring_is_enabledI());
        // Last, after the disable, so that whatever the library records while shutting down does
        // not leak into the next test.
        testmonitor::reset();
    }

    /* The factory's profile policy with one document (NULL: none); monitoring follows the
     * document's default factory profile. */
    void setProfile(const char *document)
    {
        DDS_DomainParticipantFactoryQos qos;
        DDS_DomainParticipantFactoryQos_initialize(&qos);
        // Starts from the factory's current policies, so that everything except the profile and
        // monitoring stays as it is.
        ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &qos), DDS_RETCODE_OK);
        if (document != nullptr) {
            ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.profile.string_profile, 1, 1));
            // The sequence owns its strings: the old one is freed before it is replaced, and the
            // new one is a copy, because finalizing the policies frees it.
            DDS_String_free(*DDS_StringSeq_get_reference(&qos.profile.string_profile, 0));
            *DDS_StringSeq_get_reference(&qos.profile.string_profile, 0) = DDS_String_dup(document);
        } else {
            DDS_StringSeq_set_length(&qos.profile.string_profile, 0);
            // Emptying the profile list is not enough: the copy read from the factory may still
            // have monitoring enabled, and setting it again would keep it on. Finalize and
            // initialize bring the policy back to its defaults.
            DDS_MonitoringQosPolicy_finalize(&qos.monitoring);
            DDS_MonitoringQosPolicy_initialize(&qos.monitoring);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos), DDS_RETCODE_OK);
        DDS_DomainParticipantFactoryQos_finalize(&qos);
    }

    // Makes a participant in domain 0 under the given name, by which the tests later find its
    // resource. It is recorded for TearDown only if the creation succeeded.
    DDS_DomainParticipant *createParticipant(const char *name)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // The policy owns the name, so the default is freed first and a copy put in its place.
        DDS_String_free(qos.participant_name.name);
        qos.participant_name.name = DDS_String_dup(name);
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
                factory_, 0, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant != nullptr) {
            participants_.push_back(participant);
        }
        return participant;
    }

    // The result points into the vector passed in. It is good only until that vector is changed,
    // assigned or destroyed, so callers that refresh their list must search again.
    static const Resource *find(const std::vector<Resource> &all, uint32_t resourceClass, const std::string &name)
    {
        for (const Resource &r : all) {
            if (r.resourceClass == resourceClass && r.name == name) {
                return &r;
            }
        }
        return nullptr;
    }

    // Looks a resource up by the address of its entity, which serves publishers, subscribers and
    // topics that the test gives no entity name. The lifetime rule is the same as for find.
    static const Resource *findUser(const std::vector<Resource> &all, const void *user)
    {
        for (const Resource &r : all) {
            if (r.userResource == user) {
                return &r;
            }
        }
        return nullptr;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> participants_;
};

// The returned policies own their strings, so the caller has to finalize them once the writer has
// been created.
DDS_DataWriterQos writerQos(DDS_Publisher *publisher, const char *name)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // Reliable with the whole history kept, here and in the reader: no sample may be dropped or
    // replaced, or the counts compared later would not agree.
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    // The writer promises a sample every 100 ms and the reader asks for one every 200 ms. DDS
    // matches the two only if the offered period is not longer than the requested one, so keep
    // this one the smaller.
    qos.deadline.period = DDS_Duration_t{0, 100000000};
    DDS_String_free(qos.publication_name.name);
    qos.publication_name.name = DDS_String_dup(name);
    return qos;
}

DDS_DataReaderQos readerQos(DDS_Subscriber *subscriber, const char *name)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.deadline.period = DDS_Duration_t{0, 200000000};
    DDS_String_free(qos.subscription_name.name);
    qos.subscription_name.name = DDS_String_dup(name);
    return qos;
}

// The factory's default profile enables monitoring: the library is opened by name and gets the
// profile's settings; a writer and a reader exchanging samples appear as a tree whose metric groups
// report what the test wrote and took; match and deadline events, user log lines and verbosity
// changes arrive; deleting the entities removes their resources, children before their parents.
TEST_F(MonitoringHookTest, ProfileEnabledLibrarySeesTreeMetricsEventsLogsAndDeletions)
{
    // Setting the factory's policies is all it takes: the test makes no enable call, yet
    // monitoring is on afterwards.
    setProfile(kMonitoringProfile);
    ASSERT_TRUE(VOX_Monitoring_is_enabledI());
    EXPECT_EQ(testmonitor::created(), 1);
    // Domain 7 and level 3 come from the profile text, so these checks show that its settings
    // reached the library's create call.
    EXPECT_EQ(testmonitor::lastDomainId(), 7);
    EXPECT_EQ(testmonitor::lastEventConcurrency(), 3u);

    // The writer and the reader in participants of their own, so that they match through
    // discovery after both are registered.
    DDS_DomainParticipant *participant = createParticipant("writing participant");
    DDS_DomainParticipant *other = createParticipant("reading participant");
    ASSERT_NE(participant, nullptr);
    ASSERT_NE(other, nullptr);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(other, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "MonitoredText", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_Topic *otherTopic = DDS_DomainParticipant_create_topic(other, "MonitoredText", DDS_StringTYPENAME,
                                                               &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    ASSERT_NE(otherTopic, nullptr);
    DDS_DataWriterQos wq = writerQos(publisher, "the writer");
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriterQos_finalize(&wq);
    DDS_DataReaderQos rq = readerQos(subscriber, "the reader");
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(otherTopic),
                                                              &rq, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);

    // The tree: the participants under the root; groups and topics under their participant; the
    // endpoints under their groups.
    std::vector<Resource> tree = testmonitor::resources();
    const Resource *p = find(tree, VOX_MONITORING_RESOURCE_CLASS_DOMAIN_PARTICIPANT, "writing participant");
    const Resource *q = find(tree, VOX_MONITORING_RESOURCE_CLASS_DOMAIN_PARTICIPANT, "reading participant");
    ASSERT_TRUE(p != nullptr && q != nullptr);
    // A parent id of 0 stands for the root.
    EXPECT_EQ(p->parent, 0u);
    EXPECT_EQ(q->parent, 0u);
    const Resource *pub = findUser(tree, DDS_Publisher_as_entity(publisher));
    const Resource *sub = findUser(tree, DDS_Subscriber_as_entity(subscriber));
    const Resource *top = findUser(tree, DDS_Topic_as_entity(topic));
    const Resource *otherTop = findUser(tree, DDS_Topic_as_entity(otherTopic));
    const Resource *w = find(tree, VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER, "the writer");
    const Resource *r = find(tree, VOX_MONITORING_RESOURCE_CLASS_DATA_READER, "the reader");
    // Stops the test here if any resource is missing, since the checks below dereference all six
    // pointers.
    ASSERT_TRUE(pub != nullptr && sub != nullptr && top != nullptr && otherTop != nullptr && w != nullptr &&
                r != nullptr);
    EXPECT_EQ(pub->resourceClass, VOX_MONITORING_RESOURCE_CLASS_PUBLISHER);
    EXPECT_EQ(sub->resourceClass, VOX_MONITORING_RESOURCE_CLASS_SUBSCRIBER);
    EXPECT_EQ(top->resourceClass, VOX_MONITORING_RESOURCE_CLASS_TOPIC);
    EXPECT_EQ(top->name, "MonitoredText");
    EXPECT_EQ(pub->parent, p->id);
    EXPECT_EQ(top->parent, p->id);
    EXPECT_EQ(sub->parent, q->id);
    EXPECT_EQ(otherTop->parent, q->id);
    EXPECT_EQ(w->parent, pub->id);
    EXPECT_EQ(r->parent, sub->id);
    // Copies the ids out now: the tree is assigned again further down, which leaves p, q, pub,
    // sub, top, w and r pointing at freed elements.
    const uint64_t participantId = p->id, otherId = q->id, publisherId = pub->id, subscriberId = sub->id,
                   topicId = top->id, writerId = w->id, readerId = r->id;
    // Samples written and taken; the sampled metric groups come to the same counts.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_PublicationMatchedStatus s;
        DDS_PublicationMatchedStatus_initialize(&s);
        return DDS_DataWriter_get_publication_matched_status_ex(writer, &s, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
               s.current_count == 1;
    }));
    DDS_StringDataWriter *strings = DDS_StringDataWriter_narrow(writer);
    DDS_StringDataReader *texts = DDS_StringDataReader_narrow(reader);
    const int sent = 25;
    for (int i = 0; i < sent; ++i) {
        ASSERT_EQ(DDS_StringDataWriter_write(strings, ("sample " + std::to_string(i)).c_str(), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    // Kept outside the lambda, so that samples taken in one poll still count in the next.
    int taken = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        char *text = nullptr;
        DDS_SampleInfo info;
        // Empties the reader on each poll. A sample may carry only a change of state and no data,
        // so valid_data decides whether it counts. The text is freed and set back to NULL to give
        // the next take a fresh start.
        while (DDS_StringDataReader_take_next_sample(texts, &text, &info) == DDS_RETCODE_OK) {
            taken += info.valid_data ? 1 : 0;
            DDS_String_free(text);
            text = nullptr;
        }
        return taken >= sent;
    }));
    EXPECT_EQ(taken, sent);
    // The library samples the metric groups at its own pace, so the counts may lag behind the
    // exchange. Each poll fetches a new tree and repeats the search, until writer and reader both
    // stand at 25.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        tree = testmonitor::resources();
        const Resource *ws = find(tree, VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER, "the writer");
        const Resource *rs = find(tree, VOX_MONITORING_RESOURCE_CLASS_DATA_READER, "the reader");
        return ws != nullptr && rs != nullptr && ws->writerPushedSamples == taken &&
               rs->readerReceivedSamples == taken;
    })) << "the sampled counts did not reach " << taken;
    // Searched again because the tree was replaced while waiting; the earlier pointers are no
    // longer good.
    w = find(tree, VOX_MONITORING_RESOURCE_CLASS_DATA_WRITER, "the writer");
    r = find(tree, VOX_MONITORING_RESOURCE_CLASS_DATA_READER, "the reader");
    EXPECT_EQ(w->writerMatchedCount, 1);
    EXPECT_EQ(r->readerMatchedCount, 1);
    EXPECT_EQ(w->topicName, "MonitoredText");
    EXPECT_EQ(r->topicName, "MonitoredText");

    // Status events: the writer's match (the reader matched while it was being enabled, before it
    // was registered), then the deadlines the silent writer misses on both sides.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The flags are worked out afresh from the full event list on each poll, so the order in
        // which the events arrive does not matter. Index 5 is the writer's match, 2 its missed
        // deadline and 3 the reader's missed deadline.
        bool writerMatch = false, offered = false, requested = false;
        for (const testmonitor::Event &e : testmonitor::events()) {
            writerMatch = writerMatch || (e.resource == writerId && e.index == 5);
            offered = offered || (e.resource == writerId && e.index == 2 && e.totalCount >= 1);
            requested = requested || (e.resource == readerId && e.index == 3 && e.totalCount >= 1);
        }
        return writerMatch && offered && requested;
    })) << [&] {
        std::string seen;
        for (const testmonitor::Event &e : testmonitor::events()) {
            seen += " (" + std::to_string(e.resource) + "," + std::to_string(e.index) + "," +
                    std::to_string(e.totalCount) + ")";
        }
        return "events seen:" + seen + "; writer " + std::to_string(writerId) + ", reader " + std::to_string(readerId);
    }();

    // User log lines and verbosity changes reach the library.
    KOVA_Config_Logger *logger = KOVA_Config_Logger_get_instance();
    ASSERT_NE(logger, nullptr);
    // Read just before the change, because earlier steps may have caused notifications too; the
    // verbosity change must add exactly one.
    const int notifications = testmonitor::loggingNotifications();
    // Lets warnings of the user category through, so that the line logged next is not filtered
    // out.
    KOVA_Config_Logger_set_verbosity_by_category(logger, KOVA_CONFIG_LOG_CATEGORY_USER,
                                                 KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    EXPECT_EQ(testmonitor::loggingNotifications(), notifications + 1);
    KOVA_Config_Logger_warning(logger, "a line for the monitoring library");
    // The logging level is the one of the first enable in this process (an earlier test's may
    // differ from this profile's 2): the line's index is below that level.
    const DDS_UnsignedLong loggingLevel = VOX_MonitoringGlobals_get_instance()->logging_concurrency.concurrency_level;
    bool forwarded = false;
    // Searched once, without waiting: the line is expected to be with the library by the time the
    // logging call returns.
    for (const testmonitor::LogLine &line : testmonitor::logLines()) {
        forwarded = forwarded ||
                    (line.text == "a line for the monitoring library" && line.concurrencyIndex < loggingLevel);
    }
    EXPECT_TRUE(forwarded);

    // Deletions remove the resources: the writer alone, then everything each participant holds,
    // then the participants.
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    std::vector<uint64_t> gone = testmonitor::deletions();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0], writerId);
    // The reader's match ends: its subscription-matched status reaches the library.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const testmonitor::Event &e : testmonitor::events()) {
            if (e.resource == readerId && e.index == 7) {
                return true;
            }
        }
        return false;
    }));
    for (DDS_DomainParticipant *each : {participant, other}) {
        ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(each), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, each), DDS_RETCODE_OK);
    }
    // Both participants are gone, so the list is emptied to keep TearDown from deleting them a
    // second time.
    participants_.clear();
    gone = testmonitor::deletions();
    // Gives the index of an id in the order of deletion, or the size of the list when the id is
    // absent. That is why the next loop can test for presence with "less than the size".
    auto position = [&gone](uint64_t id) {
        return std::find(gone.begin(), gone.end(), id) - gone.begin();
    };
    for (uint64_t id : {readerId, subscriberId, publisherId, topicId, participantId, otherId}) {
        EXPECT_LT(position(id), static_cast<long>(gone.size())) << id;
    }
    // Compared only along each branch, child before parent. How the two participants' entities mix
    // with each other is left open.
    EXPECT_LT(position(publisherId), position(participantId));
    EXPECT_LT(position(topicId), position(participantId));
    EXPECT_LT(position(readerId), position(subscriberId));
    EXPECT_LT(position(subscriberId), position(otherId));
    // Covers the second topic as well, whose id is not in the list checked above.
    EXPECT_TRUE(testmonitor::resources().empty());

    // The policy switched off disables monitoring and destroys the library's object.
    setProfile(nullptr);
    EXPECT_FALSE(VOX_Monitoring_is_enabledI());
    EXPECT_EQ(testmonitor::destroyed(), 1);
}

// Entities that exist before monitoring is enabled are registered by the enable; after a disable
// and another enable their old handles are stale and are ignored; a participant enabled with
// monitoring on registers itself.
TEST_F(MonitoringHookTest, EnableWalksExistingEntitiesAndOldHandlesGoStale)
{
    DDS_DomainParticipant *participant = createParticipant("early");
    ASSERT_NE(participant, nullptr);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(publisher, nullptr);
    // Generation 0 marks an entity that has not been registered with monitoring.
    EXPECT_EQ(DDS_Entity_get_monitoring_resource_handle(DDS_Publisher_as_entity(publisher)).generation, 0u);

    ASSERT_TRUE(VOX_Monitoring_enable(factory_));
    // The second call succeeds, and the count of 1 below shows that it did not make a second
    // library object.
    EXPECT_TRUE(VOX_Monitoring_enable(factory_));   // already enabled: nothing more
    EXPECT_EQ(testmonitor::created(), 1);
    std::vector<Resource> tree = testmonitor::resources();
    const Resource *p = find(tree, VOX_MONITORING_RESOURCE_CLASS_DOMAIN_PARTICIPANT, "early");
    ASSERT_NE(p, nullptr);
    const Resource *pub = findUser(tree, DDS_Publisher_as_entity(publisher));
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->parent, p->id);
    // A copy, which later changes to the publisher's own handle do not touch. The rest of the test
    // uses it as the stale handle.
    const VOX_MonitoringResourceHandle first =
            DDS_Entity_get_monitoring_resource_handle(DDS_Publisher_as_entity(publisher));
    EXPECT_TRUE(VOX_MonitoringResourceHandle_is_valid(&first));

    VOX_Monitoring_disable();
    // The copy becomes invalid although nothing wrote to it, so validity is judged against the
    // current state of monitoring, not by the handle alone.
    EXPECT_FALSE(VOX_MonitoringResourceHandle_is_valid(&first));
    EXPECT_TRUE(VOX_Monitoring_pause_resource_metrics(&first, DDS_BOOLEAN_FALSE));   // off: nothing to pause
    ASSERT_TRUE(VOX_Monitoring_enable(factory_));
    // The kept handle is of the previous enable: ignored by pause, resume and delete.
    EXPECT_FALSE(VOX_MonitoringResourceHandle_is_valid(&first));
    // A stale handle counts as success with nothing done. An error here would block the deletion
    // of an entity, as a refused pause does.
    EXPECT_TRUE(VOX_Monitoring_pause_resource_metrics(&first, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(VOX_Monitoring_resume_resource_metrics(&first));
    // The publisher now has a new resource under the second enable. Deleting through the old
    // handle must leave it alone, which the empty deletion list confirms.
    VOX_Monitoring_delete_resource(&first, DDS_BOOLEAN_FALSE);
    EXPECT_TRUE(testmonitor::deletions().empty());
    const VOX_MonitoringResourceHandle second =
            DDS_Entity_get_monitoring_resource_handle(DDS_Publisher_as_entity(publisher));
    // The publisher was registered again under a higher generation, which is what tells its new
    // handle from the kept one.
    EXPECT_GT(second.generation, first.generation);

    DDS_DomainParticipant *late = createParticipant("late");
    ASSERT_NE(late, nullptr);
    // The list is a temporary that lives to the end of this statement, so the pointer found in it
    // may be compared with NULL but not kept.
    EXPECT_NE(find(testmonitor::resources(), VOX_MONITORING_RESOURCE_CLASS_DOMAIN_PARTICIPANT, "late"), nullptr);
}

// The monitoring library makes the distribution threads: the factory's monitoring policy hands it
// each distribution's thread settings whole (mask, priority, stack size, CPU list, rotation and
// number of uses), one row per distribution, each with its own values.
TEST_F(MonitoringHookTest, TheDistributionThreadSettingsReachTheLibrary)
{
    struct Row {
        const char *name;
        testmonitor::Distribution which;
    };
    // In the same order as the threads array below: index i picks the settings to fill in and
    // later the distribution to check.
    const Row rows[] = {
            {"event", testmonitor::Distribution::event},
            {"periodic", testmonitor::Distribution::periodic},
            {"logging", testmonitor::Distribution::logging},
    };
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &qos), DDS_RETCODE_OK);
    // Enabled directly in the policy, without a profile document; setting the factory's policies
    // then switches monitoring on with the values below.
    qos.monitoring.enable = DDS_BOOLEAN_TRUE;
    DDS_ThreadSettings_t *threads[] = {&qos.monitoring.distribution_settings.event_settings.thread,
                                       &qos.monitoring.distribution_settings.periodic_settings.thread,
                                       &qos.monitoring.distribution_settings.logging_settings.thread};
    for (int i = 0; i < 3; ++i) {
        // Each value depends on i, so settings swapped between distributions are noticed. For i =
        // 1: both mask bits, priority 11, stack size 131072, CPUs 1 and 5, and 4 uses.
        DDS_ThreadSettings_t &t = *threads[i];
        t.mask = DDS_THREAD_SETTINGS_FLOATING_POINT | (i == 1 ? DDS_THREAD_SETTINGS_STDIO : 0u);
        t.priority = 10 + i;
        t.stack_size = 65536 * (i + 1);
        ASSERT_TRUE(DDS_LongSeq_ensure_length(&t.cpu_list, 2, 2));
        *DDS_LongSeq_get_reference(&t.cpu_list, 0) = i;
        *DDS_LongSeq_get_reference(&t.cpu_list, 1) = 4 + i;
        // The third distribution alone asks for no rotation, so a library that got one fixed value
        // for all would fail on a row.
        t.cpu_rotation = i == 2 ? DDS_THREAD_SETTINGS_CPU_NO_ROTATION : DDS_THREAD_SETTINGS_CPU_RR_ROTATION;
        t.num_uses = 3 + i;
    }
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos), DDS_RETCODE_OK);
    // The policies, CPU lists included, are freed before the results are read, so what the test
    // library recorded cannot depend on this copy.
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    ASSERT_TRUE(VOX_Monitoring_is_enabledI());
    ASSERT_EQ(testmonitor::created(), 1);
    for (int i = 0; i < 3; ++i) {
        // Adds the distribution's name to any failure in this round.
        SCOPED_TRACE(rows[i].name);
        const testmonitor::ThreadSeen seen = testmonitor::lastThread(rows[i].which);
        EXPECT_EQ(seen.mask, DDS_THREAD_SETTINGS_FLOATING_POINT | (i == 1 ? DDS_THREAD_SETTINGS_STDIO : 0u));
        EXPECT_EQ(seen.priority, 10 + i);
        EXPECT_EQ(seen.stackSize, 65536 * (i + 1));
        EXPECT_EQ(seen.cpus, (std::vector<int32_t>{i, 4 + i}));
        EXPECT_EQ(seen.rotation, i == 2 ? DDS_THREAD_SETTINGS_CPU_NO_ROTATION : DDS_THREAD_SETTINGS_CPU_RR_ROTATION);
        EXPECT_EQ(seen.uses, 3 + i);
    }
}

// Enabling and disabling in a loop while four threads create and delete writers: no crash, no
// race, no resource left behind, every object made is destroyed.
TEST_F(MonitoringHookTest, EnableDisableLoopWhileThreadsCreateAndDeleteWriters)
{
    DDS_DomainParticipant *participant = createParticipant("busy");
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "BusyText", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    // Registrations that meet a disable on the way are refused (and logged): expected here.
    testsupport::LogCapture log;
    // Shared with the workers: stop ends them early, cycles tells the main thread how far they
    // are, and failures gathers their errors, because the expectations are checked on the main
    // thread.
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    // Each worker has a publisher of its own, while the participant and the topic are shared.
    // Writer creation and deletion therefore meet in the same participant while monitoring goes on
    // and off.
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                              nullptr, DDS_STATUS_MASK_NONE);
            if (publisher == nullptr) {
                ++failures;
                return;
            }
            // At most 200 writers per worker, so 800 in all, even if stop comes late.
            for (int i = 0; i < 200 && !stop.load(); ++i) {
                DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT,
                                                                         nullptr, DDS_STATUS_MASK_NONE);
                // A creation that failed skips the deletion, since || stops at the first true
                // condition, and counts as one failure. Monitoring going off midway must not make
                // either call fail.
                if (writer == nullptr || DDS_Publisher_delete_datawriter(publisher, writer) != DDS_RETCODE_OK) {
                    ++failures;
                }
                // Counted after failures as well, so the main thread's wait for 40 cycles ends
                // even when creations fail.
                ++cycles;
            }
            // By now each writer has been deleted, which the publisher's own deletion needs.
            if (DDS_DomainParticipant_delete_publisher(participant, publisher) != DDS_RETCODE_OK) {
                ++failures;
            }
            (void) t;
        });
    }
    int switches = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Holds the switching back until the workers have done 40 cycles together, so that the first
    // enable already meets running creations and deletions. The 20 second limit is shared with the
    // loop below.
    while (cycles.load() < 40 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Up to 30 rounds with about a millisecond of monitoring in each. Every round ends with a
    // disable, so monitoring is off when the loop ends, also when the time limit cuts it short.
    for (int i = 0; i < 30 && std::chrono::steady_clock::now() < deadline; ++i) {
        EXPECT_TRUE(VOX_Monitoring_enable(factory_));
        std::this_thread::sleep_for(1ms);
        VOX_Monitoring_disable();
        ++switches;
    }
    // The workers use this function's locals by reference, so they must be joined before it
    // returns. The checks also need the final counts.
    stop = true;
    for (std::thread &worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(switches, 0);
    EXPECT_FALSE(VOX_Monitoring_is_enabledI());
    // The two counts are compared with each other and not with 30, because the time limit may have
    // ended the loop early.
    EXPECT_EQ(testmonitor::created(), testmonitor::destroyed());
    EXPECT_TRUE(testmonitor::resources().empty());
}

// What the library refuses, or a property the hook refuses, leaves monitoring off; a disable from
// another factory or one the library's stop refuses leaves it on.
TEST_F(MonitoringHookTest, RefusalsLeaveMonitoringAsItWas)
{
    struct Case {
        const char *what;
        testmonitor::Options options;
    };
    testmonitor::Options nullCreate;
    nullCreate.createReturnsNull = true;
    testmonitor::Options staticLibrary;
    staticLibrary.claimStatic = true;
    // Each round replaces the options as a whole, so the second case does not inherit the first
    // one's refusal.
    for (const Case &c : {Case{"create returns NULL", nullCreate}, Case{"build kind differs", staticLibrary}}) {
        SCOPED_TRACE(c.what);
        testmonitor::setOptions(c.options);
        EXPECT_FALSE(VOX_Monitoring_enable(factory_));
        EXPECT_FALSE(VOX_Monitoring_is_enabledI());
    }
    // Removes the refusals and the creations counted so far: the loop over bad properties expects
    // created() to stay at 0.
    testmonitor::reset();

    VOX_MonitoringProperty_t property;
    VOX_MonitoringProperty_t_initialize(&property);
    // One bad property: a label for the failure message and a function that spoils a single field.
    struct Bad {
        const char *what;
        void (*spoil)(VOX_MonitoringProperty_t &);
    };
    const Bad bad[] = {
            {"event concurrency 0", [](VOX_MonitoringProperty_t &p) { p.event.concurrency_level = 0; }},
            {"event gc threshold 0", [](VOX_MonitoringProperty_t &p) { p.event.gc_threshold = 0; }},
            {"logging concurrency 0", [](VOX_MonitoringProperty_t &p) { p.logging.concurrency_level = 0; }},
            {"logging updates 0", [](VOX_MonitoringProperty_t &p) { p.logging.max_logs_per_update = 0; }},
            {"polling 0 s 0 ns", [](VOX_MonitoringProperty_t &p) { p.periodic.polling_period = {0, 0}; }},
            {"polling 4294967 s 1 ns", [](VOX_MonitoringProperty_t &p) { p.periodic.polling_period = {4294967, 1}; }},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        // A new property in each round, so just the one spoiled field can be the reason for the
        // refusal. With created() still at 0, the hook must refuse before it asks the library for
        // an object.
        VOX_MonitoringProperty_t spoiled;
        VOX_MonitoringProperty_t_initialize(&spoiled);
        b.spoil(spoiled);
        EXPECT_FALSE(VOX_Monitoring_enable_with_property(factory_, &spoiled, nullptr));
        EXPECT_EQ(testmonitor::created(), 0);
        VOX_MonitoringProperty_t_finalize(&spoiled);
    }
    // Both ends of the accepted polling range, 1 ns and 4294967 s. The bad cases above lie one
    // nanosecond outside each end.
    for (DDS_Duration_t edge : {DDS_Duration_t{0, 1}, DDS_Duration_t{4294967, 0}}) {
        property.periodic.polling_period = edge;
        EXPECT_TRUE(VOX_Monitoring_enable_with_property(factory_, &property, nullptr));
        VOX_Monitoring_disable();
    }
    EXPECT_FALSE(VOX_Monitoring_enable(nullptr));

    // A user-resource assertion that refuses removes the installed object again.
    EXPECT_FALSE(VOX_Monitoring_enable_with_property(factory_, &property,
                                                     [](VOX_MonitoringClass *) { return DDS_BOOLEAN_FALSE; }));
    EXPECT_FALSE(VOX_Monitoring_is_enabledI());

    ASSERT_TRUE(VOX_Monitoring_enable(factory_));
    // The address of the property serves merely as a pointer that differs from the factory's. It
    // may be compared but not read as a factory.
    VOX_Monitoring_disableI(reinterpret_cast<DDS_DomainParticipantFactory *>(&property));   // not its factory
    EXPECT_TRUE(VOX_Monitoring_is_enabledI());
    testmonitor::Options refuseStop;
    // The library's stop now refuses. The disable has no result to return, so the state is read
    // back to see that monitoring stayed on.
    refuseStop.stopRefuses = true;
    testmonitor::setOptions(refuseStop);
    VOX_Monitoring_disable();
    EXPECT_TRUE(VOX_Monitoring_is_enabledI());
    // The refusal must be lifted before the next disable, and before TearDown, which expects
    // monitoring to go off.
    testmonitor::setOptions(testmonitor::Options{});
    VOX_Monitoring_disable();
    EXPECT_FALSE(VOX_Monitoring_is_enabledI());
    VOX_MonitoringProperty_t_finalize(&property);
}

// A refused pause refuses the deletion: the writer stays, with its resource, and can be deleted
// once the library agrees.
TEST_F(MonitoringHookTest, RefusedPauseKeepsTheEntity)
{
    // Enabled before any entity exists, so that the participant and everything made in it register
    // themselves on creation.
    ASSERT_TRUE(VOX_Monitoring_enable(factory_));
    DDS_DomainParticipant *participant = createParticipant("keeper");
    ASSERT_NE(participant, nullptr);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "KeptText", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    testmonitor::Options refusePause;
    // Deleting a writer first pauses its metrics. When the library refuses that step, the deletion
    // stops with an error before anything is taken apart.
    refusePause.pauseRefuses = true;
    testmonitor::setOptions(refusePause);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_ERROR);
    EXPECT_NE(findUser(testmonitor::resources(), writer), nullptr);
    // Lifted so that the same writer pointer can be deleted again. It also matters for TearDown,
    // whose deletions would meet the refusal too.
    testmonitor::setOptions(testmonitor::Options{});
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_EQ(findUser(testmonitor::resources(), writer), nullptr);
}

// Commands reach the library while it is enabled; with monitoring off they count as handled.
TEST_F(MonitoringHookTest, CommandsReachTheLibrary)
{
    const char request[] = "command";
    // Monitoring is off: the call reports success, but the count of 0 shows that the library was
    // not asked.
    EXPECT_TRUE(VOX_Monitoring_dispatch_command(request, nullptr));
    EXPECT_EQ(testmonitor::commands(), 0);
    ASSERT_TRUE(VOX_Monitoring_enable(factory_));
    EXPECT_TRUE(VOX_Monitoring_dispatch_command(request, nullptr));
    testmonitor::Options refuse;
    refuse.commandRefuses = true;
    testmonitor::setOptions(refuse);
    // With monitoring on, the library's refusal comes back to the caller as false.
    EXPECT_FALSE(VOX_Monitoring_dispatch_command(request, nullptr));
    // The accepted command and the refused one both reached the library, hence 2; the one sent
    // while monitoring was off is not among them.
    EXPECT_EQ(testmonitor::commands(), 2);
}

}  // namespace
