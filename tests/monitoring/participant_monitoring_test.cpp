// The participant's monitoring component with a monitoring class made by a create function of this
// test, named by address in the participant's properties: the participant is attached, its entities'
// creation, enabling and deletion reach the class as event codes, the participant is detached and
// the class deleted with the last participant that named the library.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/domain/dds_c_domain_participant_monitoring.h"
#include "test_support.h"

namespace {

struct Recorder {
    DDS_MonitoringClass table;   /* first: the component sees the object as its table */
    std::mutex mutex;
    std::vector<DDS_UnsignedLong> codes;
    int attached = 0;
    int detached = 0;
};

Recorder *g_recorder = nullptr;
int g_deleted = 0;
int g_created = 0;

void deleteClass(DDS_MonitoringClass *self)
{
    ++g_deleted;
    delete reinterpret_cast<Recorder *>(self);
    g_recorder = nullptr;
}

void *attach(DDS_Long *status, DDS_MonitoringClass *self, DDS_DomainParticipant *)
{
    auto *recorder = reinterpret_cast<Recorder *>(self);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    ++recorder->attached;
    *status = DDS_MONITORING_STATUS_OK;
    return recorder;
}

DDS_Long detach(void *handle)
{
    auto *recorder = static_cast<Recorder *>(handle);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    ++recorder->detached;
    return DDS_MONITORING_STATUS_OK;
}

DDS_Long notify(void *handle, DDS_UnsignedLong code, DDS_Entity *, const void *)
{
    auto *recorder = static_cast<Recorder *>(handle);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->codes.push_back(code);
    return 0;
}

DDS_MonitoringClass *createClass(DDS_Long *status, DDS_DomainParticipantFactory *, DDS_ProductVersion_t)
{
    ++g_created;
    auto *recorder = new Recorder();
    recorder->table = DDS_MonitoringClass{nullptr, &deleteClass, &attach, &detach, &notify};
    g_recorder = recorder;
    *status = DDS_MONITORING_STATUS_OK;
    return &recorder->table;
}

std::vector<DDS_UnsignedLong> codes()
{
    if (g_recorder == nullptr) {
        return {};
    }
    std::lock_guard<std::mutex> lock(g_recorder->mutex);
    return g_recorder->codes;
}

bool has(DDS_UnsignedLong code)
{
    for (DDS_UnsignedLong c : codes()) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

void *refusingAttach(DDS_Long *status, DDS_MonitoringClass *, DDS_DomainParticipant *)
{
    *status = 1;
    return nullptr;
}

DDS_Long detachNothing(void *)
{
    return DDS_MONITORING_STATUS_OK;
}

DDS_MonitoringClass *refusingCreateClass(DDS_Long *status, DDS_DomainParticipantFactory *factory,
                                         DDS_ProductVersion_t version)
{
    DDS_MonitoringClass *made = createClass(status, factory, version);
    made->attach_participant = &refusingAttach;
    made->detach_participant = &detachNothing;  // handed the handle of the refused attach
    return made;
}

DDS_MonitoringClass *failingCreateClass(DDS_Long *status, DDS_DomainParticipantFactory *, DDS_ProductVersion_t)
{
    *status = 1;
    return nullptr;
}

DDS_DomainParticipant *createParticipant(bool library, bool createKey, const char *libraryName = "test-monitor",
                                         DDS_MonitoringClass *(*create)(DDS_Long *, DDS_DomainParticipantFactory *,
                                                                        DDS_ProductVersion_t) = &createClass)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
    if (library) {
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, "vox.monitor.library", libraryName,
                                                           DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
    }
    if (createKey) {
        char address[32];
        std::snprintf(address, sizeof(address), "0x%llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(create)));
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, "vox.monitor.create_function_ptr", address,
                                                           DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
    }
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

TEST(ParticipantMonitoring, EntityEventsReachTheLibraryOfTheProperties)
{
    g_created = g_deleted = 0;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = createParticipant(true, true);
    ASSERT_NE(participant, nullptr);
    DDS_DomainParticipant *second = createParticipant(true, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(g_created, 1);   // one class for the library name, shared
    ASSERT_NE(g_recorder, nullptr);
    EXPECT_EQ(g_recorder->attached, 2);
    EXPECT_NE(DDS_DomainParticipant_get_monitoringI(participant), nullptr);
    EXPECT_TRUE(has(0x0010));

    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Watched", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    for (DDS_UnsignedLong code : {0x0200u, 0x0210u, 0x0100u, 0x0110u, 0x0400u, 0x0410u}) {
        EXPECT_TRUE(has(code)) << std::hex << code;
    }
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    ASSERT_EQ(DDS_Publisher_get_qos(publisher, &publisherQos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_set_qos(publisher, &publisherQos), DDS_RETCODE_OK);
    DDS_PublisherQos_finalize(&publisherQos);
    EXPECT_TRUE(has(0x0220));
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_TRUE(has(0x0431));
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    for (DDS_UnsignedLong code : {0x0041u, 0x0231u, 0x0131u}) {
        EXPECT_TRUE(has(code)) << std::hex << code;
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    ASSERT_NE(g_recorder, nullptr);
    EXPECT_EQ(g_recorder->detached, 1);
    EXPECT_EQ(g_deleted, 0);   // the second participant still names the library
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, second), DDS_RETCODE_OK);
    EXPECT_EQ(g_deleted, 1);
}

TEST(ParticipantMonitoring, PropertiesDecide)
{
    g_created = 0;
    // No library named: no component, nothing created.
    DDS_DomainParticipant *plain = createParticipant(false, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_monitoringI(plain), nullptr);
    EXPECT_EQ(g_created, 0);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_monitoringI(nullptr), nullptr);
        EXPECT_TRUE(log.contains("Bad parameter: self")) << log.joined();
    }
    // A library without a create key refuses the participant.
    {
        testsupport::LogCapture log;
        EXPECT_EQ(createParticipant(true, false), nullptr);
    }
    EXPECT_EQ(g_created, 0);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), plain),
              DDS_RETCODE_OK);
}

// A library whose class could not be made is not remembered: a later participant naming it, with a
// create function that works, loads it. A class that cannot attach and a component without a class
// say so.
TEST(ParticipantMonitoring, FailedLoadsAndAttachesAndEventsWithoutALibrary)
{
    g_created = g_deleted = 0;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(createParticipant(true, true, "retried-monitor", &failingCreateClass), nullptr);
        EXPECT_TRUE(log.contains("Failed to get monitoring class")) << log.joined();
    }
    DDS_DomainParticipant *participant = createParticipant(true, true, "retried-monitor");
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(g_created, 1);
    EXPECT_NE(DDS_DomainParticipant_get_monitoringI(participant), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant),
              DDS_RETCODE_OK);
    EXPECT_EQ(g_deleted, 1);

    // A class that refuses to attach the participant refuses its creation; the class goes with it.
    g_created = g_deleted = 0;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(createParticipant(true, true, "refusing-monitor", &refusingCreateClass), nullptr);
        EXPECT_TRUE(log.contains("Failed to attach participant")) << log.joined();
    }
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(g_deleted, 1);
    // An event for a component without a library is dropped with its line.
    DDS_DomainParticipantMonitoring detached{};
    DDS_DomainParticipant *plain = createParticipant(false, false);
    ASSERT_NE(plain, nullptr);
    testsupport::LogCapture log;
    EXPECT_EQ(0, DDS_DomainParticipantMonitoringListener_notify_library(&detached, DDS_DomainParticipant_as_entity(plain),
                                                                        0x0010, nullptr));
    EXPECT_TRUE(log.contains("Library is not attached")) << log.joined();
    EXPECT_FALSE(log.contains("Failure: Library")) << log.joined();
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), plain),
              DDS_RETCODE_OK);
}

// The matching of a local writer and reader reaches the library as a new pair for each side
// (0x0700), and the end of their match as a removed pair (0x0730).
TEST(ParticipantMonitoring, MatchingPairsReachTheLibrary)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = createParticipant(true, true);
    ASSERT_NE(participant, nullptr);
    ASSERT_NE(g_recorder, nullptr);
    auto count = [](DDS_UnsignedLong code) {
        int n = 0;
        for (DDS_UnsignedLong c : codes()) {
            n += c == code ? 1 : 0;
        }
        return n;
    };
    const int newBefore = count(0x0700);
    const int deletedBefore = count(0x0730);

    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Paired", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant, topic, &DDS_DATAWRITER_QOS_DEFAULT,
                                                                     nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            participant, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr,
            DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
               status.current_count == 1;
    }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return count(0x0700) >= newBefore + 2; }));
    ASSERT_EQ(DDS_DomainParticipant_delete_datareader(participant, reader), DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return count(0x0730) >= deletedBefore + 1; }));

    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

// A writer's first matched reader at a locator makes a new writer-locator pair (0x0600) for each of
// its locators; a second reader at the same locators makes none, and the pairs are removed
// (0x0630) once the last reader there is gone.
TEST(ParticipantMonitoring, WriterLocatorPairsReachTheLibrary)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = createParticipant(true, true);
    ASSERT_NE(participant, nullptr);
    ASSERT_NE(g_recorder, nullptr);
    auto count = [](DDS_UnsignedLong code) {
        int n = 0;
        for (DDS_UnsignedLong c : codes()) {
            n += c == code ? 1 : 0;
        }
        return n;
    };
    const int newBefore = count(0x0600);
    const int deletedBefore = count(0x0630);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Located", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant, topic, &DDS_DATAWRITER_QOS_DEFAULT,
                                                                     nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    auto matchedReaders = [&] {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK
                       ? status.current_count
                       : -1;
    };
    auto newReader = [&] {
        return DDS_DomainParticipant_create_datareader(participant, DDS_Topic_as_topicdescription(topic),
                                                       &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    };
    EXPECT_EQ(count(0x0600), newBefore);  // no reader yet: no pair
    DDS_DataReader *first = newReader();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matchedReaders() == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(0x0600) > newBefore; }));
    const int pairs = count(0x0600) - newBefore;
    DDS_DataReader *second = newReader();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matchedReaders() == 2; }));
    EXPECT_EQ(count(0x0600) - newBefore, pairs);

    ASSERT_EQ(DDS_DomainParticipant_delete_datareader(participant, first), DDS_RETCODE_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] { return matchedReaders() == 1; }));
    EXPECT_EQ(count(0x0630), deletedBefore);  // the other reader is still reached there
    ASSERT_EQ(DDS_DomainParticipant_delete_datareader(participant, second), DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return count(0x0630) - deletedBefore == pairs; }));
    EXPECT_EQ(count(0x0630) - deletedBefore, pairs);

    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

}  // namespace

// An application installs its own monitoring listener on a participant not yet enabled, without any
// monitoring library: its hooks see the participant's enabling and the entities made in it. The
// listener is set once until it is unset, and never on an enabled participant.
namespace {

std::vector<DDS_Entity *> g_hooked;

void recordHook(DDS_Entity *entity, void *data)
{
    EXPECT_EQ(data, &g_hooked);
    g_hooked.push_back(entity);
}

}  // namespace

TEST(ParticipantMonitoring, ApplicationListenerWithoutALibrary)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantFactoryQos factoryQos;
    ASSERT_EQ(DDS_DomainParticipantFactoryQos_initialize(&factoryQos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory, &factoryQos), DDS_RETCODE_OK);
    factoryQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &factoryQos), DDS_RETCODE_OK);
    DDS_DomainParticipant *participant = createParticipant(false, false);
    factoryQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &factoryQos), DDS_RETCODE_OK);
    DDS_DomainParticipantFactoryQos_finalize(&factoryQos);
    ASSERT_NE(participant, nullptr);

    DDS_MonitoringListener listener{};
    listener.participant_enable_after = &recordHook;
    listener.publisher_create_after = &recordHook;
    listener.listener_data = &g_hooked;
    g_hooked.clear();
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_set_monitoring_listener(participant, &listener), DDS_RETCODE_OK);
        EXPECT_EQ(log.count(), 0u) << log.joined();
    }
    ASSERT_NE(DDS_DomainParticipant_get_monitoring_listenerI(participant), nullptr);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_set_monitoring_listener(participant, &listener), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Failed to set monitoring listener")) << log.joined();
    }
    EXPECT_EQ(DDS_DomainParticipant_unset_monitoring_listener(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_get_monitoring_listenerI(participant), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_set_monitoring_listener(participant, &listener), DDS_RETCODE_OK);

    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)), DDS_RETCODE_OK);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(publisher, nullptr);
    const std::vector<DDS_Entity *> expected{DDS_DomainParticipant_as_entity(participant),
                                             DDS_Publisher_as_entity(publisher)};
    EXPECT_EQ(g_hooked, expected);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_set_monitoring_listener(participant, &listener), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("participant has already been enabled")) << log.joined();
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}
