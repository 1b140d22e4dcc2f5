// The participant factory singleton: creation from many threads, finalization with and without
// live participants, the factory QoS and the type-support registrations.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "condition_fixture.h"
#include "domain/dds_c_internal_defaults.h"
#include "domain/dds_c_registry.h"
#include "osapi/osapi_clock.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_thread.h"
#include "redevadi/provider/dds_c_qos_provider.h"

namespace {

using conditiontest::FactoryTest;
using testsupport::LogCapture;

// Many threads asking for the instance at once, right after a finalization, get one factory.
TEST(FactorySingleton, ConcurrentGetInstanceMakesOneFactoryAndFinalizeMakesRoomForANewOne)
{
    // A factory left by earlier code would be handed to every thread and no creation would be
    // raced, so it has to go before the first round.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    for (int round = 0; round < 3; ++round) {
        constexpr int kThreads = 16;
        std::vector<DDS_DomainParticipantFactory *> seen(kThreads, nullptr);
        // This is a start gate: each thread counts itself in and spins until all 16 have arrived,
        // so the calls to get_instance begin close together instead of in the order the threads
        // were started.
        std::atomic<int> ready {0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is captured by value because the loop goes on changing it while the thread
            // runs. The rest is captured by reference, which holds because the threads are joined
            // before these locals go out of scope.
            threads.emplace_back([&, i] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) {
                    std::this_thread::yield();
                }
                // Each thread writes only its own element of a vector sized beforehand, so the
                // writes need no lock.
                seen[i] = DDS_DomainParticipantFactory_get_instance();
            });
        }
        // Joining also makes the threads' writes to the vector visible here; the results may not
        // be read earlier.
        for (auto &thread : threads) {
            thread.join();
        }
        ASSERT_NE(nullptr, seen[0]);
        // The set drops duplicates, so one distinct pointer among 16 results gives size 1. A
        // single thread that got NULL would add a second element and fail the check.
        EXPECT_EQ(1u, std::set<DDS_DomainParticipantFactory *>(seen.begin(), seen.end()).size());
        EXPECT_EQ(seen[0], DDS_DomainParticipantFactory_get_instance());
        // The flag follows the singleton's life: 1 while the factory exists, 0 once it is
        // finalized. It has to return to 0 in each round for the next one to create a factory
        // again.
        EXPECT_EQ(1, gDomainParticipantFactory_initialized);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
        EXPECT_EQ(0, gDomainParticipantFactory_initialized);
        // Finalizing again without a factory is fine.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    }
    // The last round ended with no factory, so one is made again and the process is not left
    // without it.
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
}

// The exported exclusive-area levels are the lock order's.
TEST(FactorySingleton, ExclusiveAreaLevelsAreExported)
{
    // Each entry refers to the exported variable itself and sets it beside a literal number. The
    // levels run from 10 for tables to 70 for waitsets, and condition, record, remote and blocking
    // share 40. Changing an exported level means changing its row here too.
    const struct {
        const DDS_Long &level;
        DDS_Long expected;
    } levels[] = {
            {DDS_TABLE_EXCLUSIVE_AREA_LEVEL, 10},    {DDS_SUBSCRIBER_EXCLUSIVE_AREA_LEVEL, 20},
            {DDS_PUBLISHER_EXCLUSIVE_AREA_LEVEL, 30}, {DDS_CONDITION_EXCLUSIVE_AREA_LEVEL, 40},
            {DDS_RECORD_EXCLUSIVE_AREA_LEVEL, 40},   {DDS_REMOTE_EXCLUSIVE_AREA_LEVEL, 40},
            {DDS_BLOCKING_EXCLUSIVE_AREA_LEVEL, 40}, {DDS_NETIO_RECEIVER_TABLE_EXCLUSIVE_AREA_LEVEL, 45},
            {DDS_DATABASE_EXCLUSIVE_AREA_LEVEL, 50}, {DDS_WAITSET_EXCLUSIVE_AREA_LEVEL, 70},
    };
    for (const auto &l : levels) {
        EXPECT_EQ(l.expected, l.level);
    }
}

// Finalization refuses while participants live, names their count and keeps the factory usable.
TEST(FactorySingleton, FinalizeRefusesWhileParticipantsLive)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    // This raises the count that finalization checks without building a real participant. Two
    // calls give the "2 left" in the message, and each needs its matching remove call below.
    DDS_DomainParticipantFactory_add_participantI(factory);
    DDS_DomainParticipantFactory_add_participantI(factory);
    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipantFactory_finalize_instance());
        EXPECT_TRUE(capture.contains("Not all the participants created were destroyed (2 left)"));
    }
    // The same pointer shows that the refused call did not destroy the factory and make a new one.
    EXPECT_EQ(factory, DDS_DomainParticipantFactory_get_instance());
    DDS_DomainParticipantFactoryQos qos;
    // The record must be initialized before get_qos fills it and finalized afterwards, since it
    // can own strings and sequences.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&qos));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory, &qos));
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    // Two removals bring the count from 2 back to 0, and only then is the finalization below
    // accepted.
    DDS_DomainParticipantFactory_remove_participantI(factory);
    DDS_DomainParticipantFactory_remove_participantI(factory);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
}

// An unreadable compliance mask in the environment makes the factory's creation fail.
TEST(FactorySingleton, InvalidComplianceMaskFailsTheCreation)
{
    // The mask matters when a factory is created. With a factory still alive, get_instance would
    // return that one and the bad value would go unnoticed.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    // The last argument makes setenv replace a value that is already there.
    ASSERT_EQ(0, setenv("KOVA_XTYPES_COMPLIANCE_MASK", "not-a-number", 1));
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_get_instance());
        EXPECT_TRUE(capture.contains("KOVA_XTYPES_COMPLIANCE_MASK"));
    }
    // The variable belongs to the whole process, so it has to be removed before the next creation,
    // here or in a later test.
    ASSERT_EQ(0, unsetenv("KOVA_XTYPES_COMPLIANCE_MASK"));
    // A failed creation must leave nothing behind that blocks the next attempt.
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
}

// Adds an initialized factory QoS record to the factory fixture. The set-up order matters:
// profiles first, then the base fixture, then the record. The tear-down runs the other way round,
// so what a test stored in the record is released before the base fixture finishes.
class FactoryQosTest : public FactoryTest {
protected:
    void SetUp() override
    {
        // Setting the QoS reloads the profiles: load them before the heap is counted, so that a
        // reload replaces a tree of the same size.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_load_profiles(DDS_DomainParticipantFactory_get_instance()));
        FactoryTest::SetUp();
        // Comes after the base set-up, so whatever the record allocates belongs to the test and is
        // balanced by the finalize call in TearDown.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&qos_));
    }
    void TearDown() override
    {
        // Must run before the base tear-down; strings a test put into the record, such as a log
        // file name, would otherwise still be live there.
        DDS_DomainParticipantFactoryQos_finalize(&qos_);
        FactoryTest::TearDown();
    }
    // Starts zeroed because googletest calls TearDown even when SetUp stops at a failed assertion,
    // and TearDown finalizes this record in either case.
    DDS_DomainParticipantFactoryQos qos_ {};
};

TEST_F(FactoryQosTest, RecordDefaultsCopyAndEquality)
{
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&qos_, &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT));
    EXPECT_TRUE(qos_.entity_factory.autoenable_created_entities);
    // The default maximum is also the highest value that passes the consistency check: the
    // resource-limits test accepts 261120 and refuses 261121.
    EXPECT_EQ(261120, qos_.resource_limits.max_objects_per_thread);
    EXPECT_EQ(1024, qos_.resource_limits.initial_objects_per_thread);

    // Stays at the defaults while the fixture's record is changed, so the two differ in exactly
    // the policies set below.
    DDS_DomainParticipantFactoryQos other;
    DDS_DomainParticipantFactoryQos_initialize(&other);
    // The string has to come from DDS_String_dup because finalizing the record frees it; a literal
    // could not be freed.
    qos_.logging.output_file = DDS_String_dup("x.log");
    // A second policy is made unequal so that the test can tell a comparison that stops at the
    // first difference from one that reports them all.
    qos_.monitoring.enable = DDS_BOOLEAN_TRUE;
    {
        LogCapture capture;
        EXPECT_FALSE(DDS_DomainParticipantFactoryQos_equals(&qos_, &other));
        // Only the first unequal policy is reported.
        EXPECT_TRUE(capture.contains("DDS_LoggingQosPolicy unequal"));
        EXPECT_FALSE(capture.contains("DDS_MonitoringQosPolicy"));
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_copy(&other, &qos_));
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&qos_, &other));
    // Both records are finalized, this one below and the fixture's in TearDown. With a shared
    // pointer the same string would be freed twice.
    EXPECT_NE(qos_.logging.output_file, other.logging.output_file);  // deep copy
    DDS_DomainParticipantFactoryQos_finalize(&other);

    // Two null records count as equal, while a record and NULL do not.
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantFactoryQos_equals_w_params(&qos_, nullptr, DDS_BOOLEAN_FALSE));
    LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_copy(nullptr, &qos_));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_initialize(nullptr));
}

TEST_F(FactoryQosTest, ConsistencyOfTheResourceLimits)
{
    struct Row {
        DDS_Long max, initial;
        bool consistent;
    };
    // The rows sit on the edges: 261120/261120 has both values at the upper limit and 261121 is
    // one past it. 10/11 starts with more objects than the maximum allows, and 1/1 is the smallest
    // accepted pair. 0/0 is refused although its initial value does not exceed its maximum.
    const Row rows[] = {{261120, 261120, true}, {261121, 1024, false}, {10, 11, false}, {1, 1, true}, {0, 0, false}};
    for (const Row &row : rows) {
        qos_.resource_limits.max_objects_per_thread = row.max;
        qos_.resource_limits.initial_objects_per_thread = row.initial;
        // Made anew for each row, so the message of an inconsistent row cannot be found again
        // while the next, consistent row is checked.
        LogCapture capture;
        // The comparison with 0 turns the DDS boolean into a C++ bool, so that it can be compared
        // with the expected value.
        EXPECT_EQ(row.consistent, DDS_DomainParticipantFactoryQos_is_consistentI(&qos_) != 0) << row.max << "/" << row.initial;
        EXPECT_EQ(!row.consistent, capture.contains("resource_limits"));
    }
}

// The text forms: only what differs from the initial value, everything with the print-all
// sentinel (the policies outside the public language in comments), the size query and a buffer
// that is one byte short.
TEST_F(FactoryQosTest, TextForms)
{
    // Gives the record's text relative to a base, in two calls: one with no buffer to learn the
    // size, one to fill a string of that size. The base is an untyped pointer so that either a
    // real record or the print-all sentinel can be passed.
    const auto text = [](const DDS_DomainParticipantFactoryQos *qos, const void *base) {
        DDS_UnsignedLong size = 0;
        const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
        const auto *baseQos = static_cast<const DDS_DomainParticipantFactoryQos *>(base);
        if (DDS_DomainParticipantFactoryQos_to_string_w_params(qos, nullptr, &size, baseQos, &format) != DDS_RETCODE_OK) {
            // Both uses below look for at least one policy name, which this marker lacks, so a
            // failed size query shows up as a failed check there.
            return std::string("<failed>");
        }
        std::string out(size, '\0');
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_to_string_w_params(qos, out.data(), &size, baseQos, &format));
        // Cuts the string at the first zero byte, so that the terminator does not count as part of
        // the returned text.
        out.resize(std::strlen(out.c_str()));
        return out;
    };
    // The size passed in is the room in the buffer. The fixture's record still equals the
    // defaults, so its text is little more than the enclosing element and fits in 256 bytes.
    std::string unchanged(256, '\0');
    DDS_UnsignedLong size = static_cast<DDS_UnsignedLong>(unchanged.size());
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_to_string(&qos_, unchanged.data(), &size));
    unchanged.resize(std::strlen(unchanged.c_str()));
    EXPECT_NE(std::string::npos, unchanged.find("participant_factory_qos"));
    EXPECT_EQ(std::string::npos, unchanged.find("autoenable_created_entities"));

    // The only change to the record: the text against an initial record must name this policy and
    // none of the equal ones.
    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    // Against an initial record (not the default constant itself: its address is the sentinel).
    DDS_DomainParticipantFactoryQos initial;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&initial));
    const std::string changed = text(&qos_, &initial);
    // The base may be finalized only after the text has been built, because the comparison reads
    // it.
    DDS_DomainParticipantFactoryQos_finalize(&initial);
    EXPECT_NE(std::string::npos, changed.find("autoenable_created_entities"));
    EXPECT_EQ(std::string::npos, changed.find("resource_limits"));
    EXPECT_EQ(std::string::npos, changed.find("logging"));

    // The record still equals the defaults in all but one field, so logging and monitoring can
    // appear here only because the sentinel turns the comparison off.
    const std::string all = text(&qos_, DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL);
    EXPECT_EQ(DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL, DDS_DomainParticipantFactoryQos_get_print_all_sentinelI());
    EXPECT_NE(std::string::npos, all.find("logging"));
    EXPECT_NE(std::string::npos, all.find("monitoring"));
    const size_t limits = all.find("resource_limits");
    ASSERT_NE(std::string::npos, limits);
    // Searches backwards from the policy's name, so a comment must have been opened somewhere
    // before it. The whole text is printed on failure.
    EXPECT_NE(std::string::npos, all.rfind("<!--", limits)) << all;

    // The size query, then exactly that size; one byte less is refused with the size given back.
    DDS_UnsignedLong needed = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_to_string(&qos_, nullptr, &needed));
    std::string exact(needed, '\0');
    // The call receives a pointer to the size and may write to it, so it gets a copy and the
    // needed size stays intact for the checks below.
    DDS_UnsignedLong exactSize = needed;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_to_string(&qos_, exact.data(), &exactSize));
    DDS_UnsignedLong shortSize = needed - 1;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_to_string(&qos_, exact.data(), &shortSize));
        EXPECT_EQ(needed, shortSize);
        // The refused call above has put the full size back into this variable, so the buffer is
        // large enough now and the NULL record is the one reason left for the refusal.
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_to_string(nullptr, exact.data(), &shortSize));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_print(nullptr));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_log(nullptr));
    }
    // Printing writes the text to the log's plain output; logging does nothing while the domain's
    // local-status messages are off.
    testsupport::LogCapture printed;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_print(&qos_));
    // This policy is in the text because the record still holds the changed value; an unchanged
    // record would print without it.
    EXPECT_TRUE(printed.contains("autoenable_created_entities"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_log(&qos_));
}

TEST_F(FactoryQosTest, GetAndSetQos)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &qos_));
    // Writing back what was just read is accepted even though the resource limits can no longer
    // change, because only a differing value counts as a change.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));

    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
    // Reading into a second record shows that the value comes from the factory and is not simply
    // what the first record still held.
    DDS_DomainParticipantFactoryQos read;
    DDS_DomainParticipantFactoryQos_initialize(&read);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &read));
    EXPECT_FALSE(read.entity_factory.autoenable_created_entities);

    // The fixture made the worker factory: the resource limits are now fixed.
    qos_.resource_limits.max_objects_per_thread = 2048;
    {
        LogCapture capture;
        // A maximum of 2048 is consistent in itself, so the refusal is about changing a policy
        // that is already fixed.
        EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
        // Now the initial value 4096 exceeds the maximum 2048. The limits still differ from the
        // fixed ones, yet the result is the inconsistency: consistency is judged before
        // immutability.
        qos_.resource_limits.initial_objects_per_thread = 4096;
        EXPECT_EQ(DDS_RETCODE_INCONSISTENT_POLICY, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_get_qos(factory_, nullptr));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_set_qos(nullptr, &qos_));
    }
    // The refused calls must not have stored anything, so the maximum still reads 261120 and not
    // 2048.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &read));
    EXPECT_EQ(261120, read.resource_limits.max_objects_per_thread);

    // The factory outlives this test, so the changed switch is set back for the tests that follow.
    read.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &read));
    DDS_DomainParticipantFactoryQos_finalize(&read);
}

// Only the address of this function matters to the test, which registers it and looks it up. Its
// return value differs from that of registerB, so the two bodies are not identical.
DDS_ReturnCode_t registerA(DDS_DomainParticipant *, const char *)
{
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t registerB(DDS_DomainParticipant *, const char *)
{
    return DDS_RETCODE_ERROR;
}

TEST_F(FactoryTest, TypeSupportRegistrations)
{
    {
        LogCapture capture;
        // One argument is NULL in each of the three calls, and for the name and the function the
        // log must say which parameter was missing.
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_register_type_support(factory_, registerA,
                                                                                               nullptr));
        EXPECT_TRUE(capture.contains("type_name"));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
                  DDS_DomainParticipantFactory_register_type_support(factory_, nullptr, "T"));
        EXPECT_TRUE(capture.contains("register_type_fcn"));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_register_type_support(nullptr, registerA,
                                                                                               "T"));
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_register_type_support(factory_, registerA, "TypeA"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_register_type_support(factory_, registerB, "TypeB"));
    {
        LogCapture capture;
        // A name that is taken cannot be given another function. The lookup of "TypeA" below still
        // finds registerA, so the refused call did not overwrite the entry.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantFactory_register_type_support(factory_, registerB, "TypeA"));
    }
    EXPECT_EQ(&registerA, DDS_DomainParticipantFactory_find_type_supportI(factory_, "TypeA"));
    EXPECT_EQ(&registerB, DDS_DomainParticipantFactory_find_type_supportI(factory_, "TypeB"));
    // "Type" is the start of both registered names and must not be found: the lookup compares
    // whole names.
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_find_type_supportI(factory_, "Type"));
    // The registrations live in the shared factory and are cleared so that later tests do not find
    // them.
    DDS_DomainParticipantFactory_clear_type_supportsI(factory_);
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_find_type_supportI(factory_, "TypeA"));
}

// Names of the QoS libraries the factory's profiles hold now.
std::vector<std::string> loadedLibraries(DDS_DomainParticipantFactory *factory)
{
    // The result is empty when there is no provider and also when the listing fails, so a caller
    // cannot tell the two apart. Listing can itself load the profiles, so this is not a passive
    // look at the provider.
    std::vector<std::string> names;
    DDS_StringSeq list = DDS_SEQUENCE_INITIALIZER;
    if (factory->qosProvider != nullptr &&
        DDS_QosProvider_get_qos_profile_libraries(factory->qosProvider, &list) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&list); ++i) {
            // Copies each name into a std::string, because the sequence is finalized before the
            // names are returned.
            names.emplace_back(DDS_StringSeq_get(&list, i));
        }
    }
    DDS_StringSeq_finalize(&list);
    return names;
}

// True only for an exact library name: "FromB" does not match "FromB2". It goes through the
// listing and so may trigger a load as well.
bool hasLibrary(DDS_DomainParticipantFactory *factory, const std::string &name)
{
    const auto names = loadedLibraries(factory);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every accepted QoS reloads the profiles from the sources of its profile policy; a reload that
// fails is the result, keeps the new QoS and leaves no profile loaded.
TEST(FactoryProfiles, SetQosReloadsTheProfilesAndAFailedReloadUnloadsThem)
{
    // This is a plain test without the fixture; the two locals merely carry the names that the
    // fixture uses.
    DDS_DomainParticipantFactory *factory_ = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory_);
    DDS_DomainParticipantFactoryQos qos_;
    DDS_DomainParticipantFactoryQos_initialize(&qos_);
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/vox_factory_profiles_XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string dir = pattern;
    const std::string fileA = dir + "/a.xml", fileB = dir + "/b.xml";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the factory reads it.
    std::ofstream(fileA) << "<dds><qos_library name=\"FromA\"><qos_profile name=\"P\"/></qos_library></dds>";
    std::ofstream(fileB) << "<dds><qos_library name=\"FromB\"><qos_profile name=\"P\"/></qos_library></dds>";

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &qos_));
    // Keeps the QoS as it was found, for the restore at the end; the other record is changed from
    // here on.
    DDS_DomainParticipantFactoryQos original;
    DDS_DomainParticipantFactoryQos_initialize(&original);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_copy(&original, &qos_));
    // Makes the url list exactly one element long and replaces that element. The old string is
    // freed first because the sequence owns its strings. A failed assertion in here leaves only
    // the lambda, not the test.
    auto useUrl = [&qos_](const std::string &url) {
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos_.profile.url_profile, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos_.profile.url_profile, 0));
        *DDS_StringSeq_get_reference(&qos_.profile.url_profile, 0) = DDS_String_dup(url.c_str());
    };
    // With the user and environment profiles ignored, files on the machine running the test cannot
    // influence which libraries appear.
    qos_.profile.ignore_user_profile = DDS_BOOLEAN_TRUE;
    qos_.profile.ignore_environment_profile = DDS_BOOLEAN_TRUE;

    useUrl("file://" + fileA);
    // Sequences keep their room once grown: count the heap after one round with a url.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &original));
    // Read the tree, as the end does, so that both counts hold the builtin documents parsed.
    EXPECT_FALSE(hasLibrary(factory_, "FromA"));
    // The baseline for the leak check at the end. Both counts are taken with the original QoS set
    // and both QoS records still alive.
    const size_t liveAtStart = VOXOsapiHeap_getLiveBlockCount(0);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
    EXPECT_TRUE(hasLibrary(factory_, "FromA"));
    // A changed url: the new document replaces the old one.
    useUrl("file://" + fileB);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
    EXPECT_TRUE(hasLibrary(factory_, "FromB"));
    EXPECT_FALSE(hasLibrary(factory_, "FromA"));
    // The same QoS again still reads the sources: a changed file is seen.
    std::ofstream(fileB) << "<dds><qos_library name=\"FromB2\"><qos_profile name=\"P\"/></qos_library></dds>";
    // The record is the same as in the previous call and only the file's content has changed, so a
    // shortcut for an equal QoS would still show "FromB".
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
    EXPECT_TRUE(hasLibrary(factory_, "FromB2"));

    // A broken document: the reload fails, the QoS is stored, no profile stays loaded (the
    // listing loads again and fails the same way).
    std::ofstream(fileB) << "<dds><qos_library name=\"Broken\">";
    {
        LogCapture log;
        EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
        // The message has to name the document that could not be loaded, so that a user with
        // several sources can find it.
        EXPECT_TRUE(log.contains("b.xml")) << log.joined();
        // Has to be asked before the library check below, because the listing tries to load again
        // and would blur what the failed call itself left behind.
        EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(factory_->qosProvider));
        EXPECT_FALSE(hasLibrary(factory_, "FromB2"));
    }
    DDS_DomainParticipantFactoryQos stored;
    DDS_DomainParticipantFactoryQos_initialize(&stored);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &stored));
    // The error result does not mean that the QoS was rejected: what is read back equals the
    // record whose reload failed.
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&stored, &qos_));
    DDS_DomainParticipantFactoryQos_finalize(&stored);
    // So does a url that names no file.
    useUrl("file://" + dir + "/missing.xml");
    {
        LogCapture log;
        EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
        EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(factory_->qosProvider));
    }

    // Returning to the original sources is also a reload and must succeed, which shows that a
    // provider whose load failed can recover.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &original));
    EXPECT_FALSE(hasLibrary(factory_, "FromB2"));
    // The record still owns one url string, as it did at the first count. Only its length differs,
    // which does not change the number of blocks.
    EXPECT_EQ(liveAtStart, VOXOsapiHeap_getLiveBlockCount(0)) << "heap blocks leaked";
    DDS_DomainParticipantFactoryQos_finalize(&original);
    DDS_DomainParticipantFactoryQos_finalize(&qos_);
    // rmdir removes only an empty directory, so both files have to go first.
    std::remove(fileA.c_str());
    std::remove(fileB.c_str());
    ::rmdir(dir.c_str());
}

// The profile policy's sources and switches act through the factory: a document given as a
// string or as a "str://" url is loaded, its profile marked is_default_qos gives the default
// participant QoS unless ignore_is_default_qos_attribute says otherwise, and an empty policy
// loads neither.
TEST(FactoryProfiles, ThePolicysSourcesAndSwitchesShapeTheDefaults)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    // One profile carries both signs the rows look for: the library name shows that the document
    // was loaded, the participant name that its default profile was applied.
    const std::string document =
            "<dds><qos_library name=\"Switches\"><qos_profile name=\"P\" is_default_qos=\"true\">"
            "<domain_participant_qos><participant_name><name>FromTheDefaultProfile</name></participant_name>"
            "</domain_participant_qos></qos_profile></qos_library></dds>";
    // The first three flags choose how the document is supplied and whether is_default_qos is
    // ignored; the last two are the expected outcome. Ignoring the attribute must not stop the
    // load, so those rows expect the library but not the name.
    struct Row {
        const char *what;
        bool asString, asUrl, ignoreDefault;
        bool loaded, nameFromProfile;
    } rows[] = {
        {"string", true, false, false, true, true},
        {"string, is_default_qos ignored", true, false, true, true, false},
        {"url", false, true, false, true, true},
        {"url, is_default_qos ignored", false, true, true, true, false},
        {"neither", false, false, false, false, false},
    };
    // Every row starts from a copy of this record, so a string or url set by one row does not
    // carry over to the next.
    DDS_DomainParticipantFactoryQos original;
    DDS_DomainParticipantFactoryQos_initialize(&original);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory, &original));
    auto setOne = [](DDS_StringSeq &seq, const std::string &text) {
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&seq, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&seq, 0));
        *DDS_StringSeq_get_reference(&seq, 0) = DDS_String_dup(text.c_str());
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        DDS_DomainParticipantFactoryQos qos;
        DDS_DomainParticipantFactoryQos_initialize(&qos);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_copy(&qos, &original));
        qos.profile.ignore_user_profile = DDS_BOOLEAN_TRUE;
        qos.profile.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        // With the user, environment and resource profiles all ignored, the library can come only
        // from the string or the url. That is why the row "neither" expects nothing.
        qos.profile.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        if (row.asString) {
            setOne(qos.profile.string_profile, document);
        }
        if (row.asUrl) {
            // The inline form puts the whole document between double quotes after the scheme.
            setOne(qos.profile.url_profile, "str://\"" + document + "\"");
        }
        qos.profile.ignore_is_default_qos_attribute = row.ignoreDefault ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        // A load without a default profile keeps the default participant QoS there was.
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DomainParticipantFactory_set_default_participant_qos(factory, &DDS_PARTICIPANT_QOS_DEFAULT));
        // Must follow the reset of the default participant QoS: the reload is what applies the
        // default profile, and a reset after it would wipe the name. Without the reset, the name
        // from one row would still be there in the next.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory, &qos));
        DDS_DomainParticipantFactoryQos_finalize(&qos);
        EXPECT_EQ(row.loaded, hasLibrary(factory, "Switches"));
        DDS_DomainParticipantQos participant;
        DDS_DomainParticipantQos_initialize(&participant);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_default_participant_qos(factory, &participant));
        // An unset name is NULL, which must not be used to build a std::string, so it is read as
        // empty text.
        const std::string name = participant.participant_name.name != nullptr ? participant.participant_name.name : "";
        EXPECT_EQ(row.nameFromProfile, name == "FromTheDefaultProfile") << name;
        DDS_DomainParticipantQos_finalize(&participant);
    }
    // The original sources come back first and the default participant QoS after them, because
    // this reload alone need not remove what the last rows put there.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory, &original));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipantFactory_set_default_participant_qos(factory, &DDS_PARTICIPANT_QOS_DEFAULT));
    DDS_DomainParticipantFactoryQos_finalize(&original);
}

// A thread that stops using the middleware gives back its worker; with clean-up at thread exit
// (the default) there is nothing to do early.
TEST_F(FactoryTest, UnregisterThreadReleasesTheThreadsWorker)
{
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_unregister_thread(nullptr));
        EXPECT_TRUE(log.contains("Bad parameter: self"));
    }
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    ASSERT_NE(nullptr, workerFactory);
    // Workers are kept per thread, so a new thread starts without one and its release leaves the
    // main thread's worker alone. An assertion that fails inside ends only the lambda, so the join
    // is still reached.
    std::thread user([&] {
        // Counted on the new thread just before it asks for its worker, so the difference is what
        // the worker costs.
        const size_t before = VOXOsapiHeap_getLiveBlockCount(0);
        ZIZOWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory_);
        ASSERT_NE(nullptr, worker);
        const size_t withWorker = VOXOsapiHeap_getLiveBlockCount(0);
        EXPECT_GT(withWorker, before);

        ASSERT_TRUE(VOXOsapiThread_tssDestructorsAreEnabled());
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_unregister_thread(factory_));
        // The call reported success but released nothing: the same worker is still attached to the
        // thread and waits for its exit.
        EXPECT_EQ(worker, ZIZOWorkerFactory_getWorkerPerThread(workerFactory));

        // With clean-up at thread exit switched off, unregistering has to release the worker
        // itself. The switch is turned back on right after each call, since a lasting change would
        // affect other threads.
        VOXOsapiThread_enableTssDestructors(VOX_FALSE);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_unregister_thread(factory_));
        VOXOsapiThread_enableTssDestructors(VOX_TRUE);
        // This query does not create a worker, so NULL means that the thread has none.
        EXPECT_EQ(nullptr, ZIZOWorkerFactory_getWorkerPerThread(workerFactory));
        EXPECT_EQ(before, VOXOsapiHeap_getLiveBlockCount(0));
        // Nothing left to release: still fine.
        VOXOsapiThread_enableTssDestructors(VOX_FALSE);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_unregister_thread(factory_));
        VOXOsapiThread_enableTssDestructors(VOX_TRUE);
    });
    // The lambda uses locals of the test by reference, so the thread must end before they do.
    user.join();
}

// A thread that ends without unregistering gives its worker back through the process globals'
// thread-exit destructor, which the worker factory carries; the destructor ignores NULL.
TEST_F(FactoryTest, ThreadEndReleasesItsWorkerThroughTheGlobals)
{
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    ASSERT_NE(nullptr, workerFactory);
    // Called directly, because a thread that never had a worker gives no occasion to see the NULL
    // case.
    DDS_DomainParticipantGlobals_workerTssDestructor(nullptr);
    const size_t before = VOXOsapiHeap_getLiveBlockCount(0);
    ZIZOWorker *seen = nullptr;
    std::thread user([&] { seen = DDS_DomainParticipantFactory_get_workerI(factory_); });
    // The thread's exit destructors have run by the time the join returns, so the heap can be
    // counted straight after it.
    user.join();
    // Only shows that the thread really had a worker. The worker is released by now, so the
    // pointer may be compared but not followed.
    ASSERT_NE(nullptr, seen);
    EXPECT_EQ(before, VOXOsapiHeap_getLiveBlockCount(0)) << "the ended thread's worker is still alive";
}

// The first factory fills the internal defaults unless they were filled before; a clock given
// there stamps the log lines.
TEST(FactoryInternalDefaults, FilledOnceAndTheirClockStampsLogLines)
{
    // Makes sure that a factory has been created at least once, since that is what fills the
    // defaults checked next.
    ASSERT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
    EXPECT_EQ(1, KOVA_g_internalDefaultsInitialized);
    EXPECT_EQ(&DDS_g_internalRegistryConfigurationDefault, KOVA_g_internalDefaults.registryConfiguration);
    EXPECT_EQ(nullptr, KOVA_g_internalDefaults.clock);

    // A clock that reports 42 seconds on every call, so a time taken from it cannot be mistaken
    // for the real one. The lambda captures nothing and can therefore serve as the plain function
    // pointer in the clock structure.
    struct {
        VOXClock base;
    } clock {[](VOXClock *, VOXNtpTime *out) -> VOXBoolean {
        out->sec = 42;
        out->frac = 0;
        return VOX_TRUE;
    }};
    // The clock is taken over when a factory is created, so the existing factory has to go before
    // the new entry can have an effect.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    // The defaults are already marked as filled, so the next creation keeps this entry instead of
    // overwriting it with NULL.
    KOVA_g_internalDefaults.clock = &clock.base;
    ASSERT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
    EXPECT_EQ(&clock.base, VOXLog_getClock());
    VOXNtpTime now {};
    VOXLog_getTime(&now);
    EXPECT_EQ(42, now.sec);

    // The clock lives on this test's stack. It has to be taken out of both the defaults and the
    // logger before the test returns, or later log lines would call through a dangling pointer.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    KOVA_g_internalDefaults.clock = nullptr;
    // Clearing the defaults alone is not enough, because the logger has held its own pointer to
    // the clock since the factory was created.
    KOVA_Config_Logger_set_clock(nullptr);
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
}

}  // namespace
