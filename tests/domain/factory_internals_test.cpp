// Factory internals offered to layered libraries: the process list of factories, per-thread
// workers, the TSS factory and its destructor switch, the spin rate, the XML root, and the
// finalize, thread and remote-endpoint-configuration listeners reaching participants.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "common/dds_c_domain_participant_globals.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "monitoring/vox_monitoring_impl.h"
#include "osapi/osapi_thread.h"
#include "test_support.h"
#include "zizo/zizo_worker.h"

namespace {

using testsupport::waitUntil;

// Follows one factory from creation to removal. The list belongs to the globals and a node belongs
// to a factory, so the last part keeps the globals alive on purpose to see the node go by itself.
TEST(FactoryInternals, TheFactoryIsInTheProcessListUntilFinalized)
{
    // Starts without a factory, so the count of 1 below stands for the instance made on the next
    // line and not for one left by an earlier test.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipantGlobalsFactoryList *list = DDS_DomainParticipantGlobals_getParticipantFactoryList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(1, list->count);
    ASSERT_NE(nullptr, list->head);
    EXPECT_EQ(factory, list->head->factory);
    // Adding NULL does nothing; removing a factory that is not listed does nothing.
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    EXPECT_EQ(0, DDS_DomainParticipantGlobals_addFactoryToList(globals, nullptr));
    // Only the address of this int matters: no node holds it, so the search must end without a
    // match and the count must stay 1.
    int other = 0;
    DDS_DomainParticipantGlobals_deleteFactoryFromList(globals, reinterpret_cast<DDS_DomainParticipantFactory *>(&other));
    EXPECT_EQ(1, list->count);
    // Another holder keeps the globals while the factory goes: its node goes with it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantGlobals_initializeI(globals, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    // The list can still be read here because the extra initialize above holds the globals; the
    // count falls from 1 to 0.
    EXPECT_EQ(0, list->count);
    // Pairs with the extra initialize above, which finalizing the factory did not undo.
    EXPECT_EQ(0, DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
}

// Checks three services that a layered library takes from the factory. The TSS factory is the one
// in the globals, a worker belongs to the calling thread, and the spin rate is a stored number.
TEST(FactoryInternals, WorkersTssAndSpinRate)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(DDS_DomainParticipantGlobals_get_instanceI()->tssFactory,
              DDS_DomainParticipantFactory_get_tss_factoryI(factory));
    // A new thread has no worker yet, so the name given here is the one that counts; the test's
    // own thread might already have a worker under another name. The lambda returns void, as
    // ASSERT_NE needs, and a failure there leaves only the lambda.
    std::thread([&] {
        ZIZOWorker *worker = DDS_DomainParticipantFactory_create_worker_per_threadI(factory, "appWorker");
        ASSERT_NE(worker, nullptr);
        EXPECT_STREQ("appWorker", ZIZOWorker_getName(worker));
        // The thread's worker from then on.
        EXPECT_EQ(worker, DDS_DomainParticipantFactory_get_workerI(factory));
        // The second name is ignored: a thread that has a worker gets that one back, still called
        // appWorker.
        EXPECT_EQ(worker, DDS_DomainParticipantFactory_create_worker_per_threadI(factory, "other"));
    }).join();
    const DDS_UnsignedLongLong spins = DDS_DomainParticipantFactory_get_spin_per_usec(factory);
    EXPECT_GT(spins, 0u);
    EXPECT_EQ(spins, DDS_DomainParticipantFactory_get_spin_per_usec(factory));  // measured once
    // Without a factory the answer is 0, which the check above rules out for a real measurement.
    EXPECT_EQ(0u, DDS_DomainParticipantFactory_get_spin_per_usec(nullptr));
}

// At namespace scope because countDestroyed is a plain function that can capture nothing, and
// atomic because the destructor runs on the thread that is ending.
std::atomic<int> g_destroyed{0};
void countDestroyed(void *) { g_destroyed.fetch_add(1); }

// Runs the same short thread twice on one key, first with cleanup off and then with it on. The
// count goes 0, then 1, so the value set by the first thread is never destroyed later.
TEST(FactoryInternals, AutomaticTssCleanupSwitchesTheDestructors)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    VOXOsapiTssKey key = VOXOsapiThread_getInvalidTssKey();
    ASSERT_TRUE(VOXOsapiThread_createKeyWithDtor(&key, DDS_DomainParticipantFactory_get_tss_factoryI(factory),
                                                 countDestroyed));
    // The key needs a non-null value to hold; countDestroyed does not read it, so the number
    // itself is irrelevant.
    static int value = 0;
    // The join waits for the thread to end, including the destructors it runs on exit, so the
    // counter can be read at once without polling.
    const auto runThread = [&] { std::thread([&] { VOXOsapiThread_setTss(key, &value); }).join(); };
    g_destroyed = 0;
    // The key was created before this call, so the switch has to work on existing keys and not
    // just on those created later.
    KOVA_Config_enable_automatic_tss_cleanup(DDS_BOOLEAN_FALSE);
    runThread();
    EXPECT_EQ(0, g_destroyed.load());
    KOVA_Config_enable_automatic_tss_cleanup(7);  // any non-zero value
    runThread();
    EXPECT_EQ(1, g_destroyed.load());
    VOXOsapiThread_deleteKey(DDS_DomainParticipantFactory_get_tss_factoryI(factory), key);
}

// The root of the profiles loaded now; the getter loads nothing itself.
TEST(FactoryInternals, XmlRootOfTheLoadedProfiles)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    // Drops whatever earlier tests loaded; otherwise the null root expected next would depend on
    // the test order.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_unload_profiles(factory));
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_get_xml_rootI(factory));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_load_profiles(factory));
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_xml_rootI(factory));
    // Capturing starts only now, so the line naming the parameter comes from the null call below
    // and not from loading the profiles.
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_get_xml_rootI(nullptr));
    EXPECT_TRUE(log.contains("self"));
}

// A new factory has its QoS provider before any profile was needed (the monitoring set-up of the
// factory QoS resolves its profile names through it), and keeps the same one.
TEST(FactoryInternals, QosProviderOfTheFactory)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_QosProvider *provider = DDS_DomainParticipantFactory_get_qos_providerI(factory);
    ASSERT_NE(nullptr, provider);
    DDS_PublisherQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&qos));
    // This test has not called load_profiles yet, so the builtin library must resolve through the
    // provider of a factory that is only just made.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_publisher_qos_from_profile(provider, &qos, "BuiltinQosLib",
                                                                           "Generic.Common"));
    DDS_PublisherQos_finalize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_load_profiles(factory));
    // Loading must not replace the provider, so a pointer taken earlier still matches.
    EXPECT_EQ(provider, DDS_DomainParticipantFactory_get_qos_providerI(factory));
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_get_qos_providerI(nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: self")) << log.joined();
}

// Counts finalized entities by kind. Its address travels as the data pointer of each listener
// pair, and the counters are atomic because a callback may arrive on another thread than the
// test's.
struct Finalized {
    std::atomic<int> publishers{0};
    std::atomic<int> writers{0};
};

void onPublisher(void *data, void *, void *) { static_cast<Finalized *>(data)->publishers.fetch_add(1); }
void onWriter(void *data, void *, void *) { static_cast<Finalized *>(data)->writers.fetch_add(1); }

std::atomic<int> g_started{0};
void onStarted(void *, ZIZOWorker *) { g_started.fetch_add(1); }

// Installs the three listeners before creating the participant, then looks for the effect of each:
// a started thread, words copied into the participant, and one callback for a deleted publisher.
TEST(FactoryInternals, ListenersReachTheParticipants)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    Finalized finalized;
    DDS_DomainParticipantFactoryFinalizeListener finalizeListener{};
    // One pair of function and data for each entity kind, picked by index; the braces above leave
    // the kinds not set here null.
    finalizeListener.pairs[DDS_FACTORY_FINALIZE_PUBLISHER] = {onPublisher, &finalized};
    finalizeListener.pairs[DDS_FACTORY_FINALIZE_DATA_WRITER] = {onWriter, &finalized};
    DDS_DomainParticipantFactory_set_finalize_listenerI(factory, &finalizeListener);
    // The getter returns the very address passed in, so the factory refers to this local struct
    // and it must live until the listener is cleared below.
    EXPECT_EQ(&finalizeListener, DDS_DomainParticipantFactory_get_finalize_listenerI(factory));
    DDS_DomainParticipantFactoryThreadListener threadListener{onStarted, nullptr, nullptr, nullptr};
    DDS_DomainParticipantFactory_set_thread_listenerI(factory, &threadListener);
    EXPECT_EQ(&threadListener, DDS_DomainParticipantFactory_get_thread_listenerI(factory));
    int marker = 0;
    // The outer words hold the marker and the middle one is null, so the participant's words 0 and
    // 2 can be checked by position.
    const DDS_DomainParticipantFactoryRemoteEndpointConfigListener remote{{&marker, nullptr, &marker}};
    DDS_DomainParticipantFactory_set_remote_endpoint_config_listenerI(factory, &remote);
    EXPECT_EQ(&marker, DDS_DomainParticipantFactory_get_remote_endpoint_config_listenerI(factory)->words[0]);

    g_started = 0;
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;  // no sockets needed
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 3, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(participant, nullptr);
    EXPECT_TRUE(waitUntil([] { return g_started.load() > 0; }));  // the database thread started
    EXPECT_EQ(&marker, participant->remote_endpoint_config_listener[0]);
    EXPECT_EQ(&marker, participant->remote_endpoint_config_listener[2]);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_publisher(participant, publisher));
    // Polled, because the finalize callback may come after delete_publisher has returned.
    EXPECT_TRUE(waitUntil([&] { return finalized.publishers.load() == 1; }));
    // No writer was ever created, so a count here would mean that a publisher was reported under
    // the wrong kind.
    EXPECT_EQ(0, finalized.writers.load());
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, participant));

    // The factory outlives this test while the listener structs are on its stack, so both pointers
    // are cleared before they dangle. The participant that used them is already deleted.
    DDS_DomainParticipantFactory_set_finalize_listenerI(factory, nullptr);
    DDS_DomainParticipantFactory_set_thread_listenerI(factory, nullptr);
    // This listener is cleared by setting one whose words are all null, not by passing a null
    // pointer.
    const DDS_DomainParticipantFactoryRemoteEndpointConfigListener none{};
    DDS_DomainParticipantFactory_set_remote_endpoint_config_listenerI(factory, &none);
}

}  // namespace
