// The participant factory singleton: creation from many threads, finalization with and without
// live participants, the factory QoS and the type-support registrations.
#include <cstdlib>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "condition_fixture.h"

namespace {

using conditiontest::FactoryTest;
using testsupport::LogCapture;

// Many threads asking for the instance at once, right after a finalization, get one factory.
TEST(FactorySingleton, ConcurrentGetInstanceMakesOneFactoryAndFinalizeMakesRoomForANewOne)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    for (int round = 0; round < 3; ++round) {
        constexpr int kThreads = 16;
        std::vector<DDS_DomainParticipantFactory *> seen(kThreads, nullptr);
        std::atomic<int> ready {0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) {
                    std::this_thread::yield();
                }
                seen[i] = DDS_DomainParticipantFactory_get_instance();
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }
        ASSERT_NE(nullptr, seen[0]);
        EXPECT_EQ(1u, std::set<DDS_DomainParticipantFactory *>(seen.begin(), seen.end()).size());
        EXPECT_EQ(seen[0], DDS_DomainParticipantFactory_get_instance());
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
        // Finalizing again without a factory is fine.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    }
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
}

// Finalization refuses while participants live, names their count and keeps the factory usable.
TEST(FactorySingleton, FinalizeRefusesWhileParticipantsLive)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    DDS_DomainParticipantFactory_add_participantI(factory);
    DDS_DomainParticipantFactory_add_participantI(factory);
    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipantFactory_finalize_instance());
        EXPECT_TRUE(capture.contains("Not all the participants created were destroyed (2 left)"));
    }
    EXPECT_EQ(factory, DDS_DomainParticipantFactory_get_instance());
    DDS_DomainParticipantFactoryQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&qos));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory, &qos));
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    DDS_DomainParticipantFactory_remove_participantI(factory);
    DDS_DomainParticipantFactory_remove_participantI(factory);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
}

// An unreadable compliance mask in the environment makes the factory's creation fail.
TEST(FactorySingleton, InvalidComplianceMaskFailsTheCreation)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_finalize_instance());
    ASSERT_EQ(0, setenv("KOVA_XTYPES_COMPLIANCE_MASK", "not-a-number", 1));
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_get_instance());
        EXPECT_TRUE(capture.contains("KOVA_XTYPES_COMPLIANCE_MASK"));
    }
    ASSERT_EQ(0, unsetenv("KOVA_XTYPES_COMPLIANCE_MASK"));
    EXPECT_NE(nullptr, DDS_DomainParticipantFactory_get_instance());
}

class FactoryQosTest : public FactoryTest {
protected:
    void SetUp() override
    {
        FactoryTest::SetUp();
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&qos_));
    }
    void TearDown() override
    {
        DDS_DomainParticipantFactoryQos_finalize(&qos_);
        FactoryTest::TearDown();
    }
    DDS_DomainParticipantFactoryQos qos_ {};
};

TEST_F(FactoryQosTest, RecordDefaultsCopyAndEquality)
{
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&qos_, &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT));
    EXPECT_TRUE(qos_.entity_factory.autoenable_created_entities);
    EXPECT_EQ(261120, qos_.resource_limits.max_objects_per_thread);
    EXPECT_EQ(1024, qos_.resource_limits.initial_objects_per_thread);

    DDS_DomainParticipantFactoryQos other;
    DDS_DomainParticipantFactoryQos_initialize(&other);
    qos_.logging.output_file = DDS_String_dup("x.log");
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
    EXPECT_NE(qos_.logging.output_file, other.logging.output_file);  // deep copy
    DDS_DomainParticipantFactoryQos_finalize(&other);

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
    const Row rows[] = {{261120, 261120, true}, {261121, 1024, false}, {10, 11, false}, {1, 1, true}, {0, 0, false}};
    for (const Row &row : rows) {
        qos_.resource_limits.max_objects_per_thread = row.max;
        qos_.resource_limits.initial_objects_per_thread = row.initial;
        LogCapture capture;
        EXPECT_EQ(row.consistent, DDS_DomainParticipantFactoryQos_is_consistentI(&qos_) != 0) << row.max << "/" << row.initial;
        EXPECT_EQ(!row.consistent, capture.contains("resource_limits"));
    }
}

TEST_F(FactoryQosTest, GetAndSetQos)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &qos_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));

    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
    DDS_DomainParticipantFactoryQos read;
    DDS_DomainParticipantFactoryQos_initialize(&read);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &read));
    EXPECT_FALSE(read.entity_factory.autoenable_created_entities);

    // The fixture made the worker factory: the resource limits are now fixed.
    qos_.resource_limits.max_objects_per_thread = 2048;
    {
        LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
        qos_.resource_limits.initial_objects_per_thread = 4096;
        EXPECT_EQ(DDS_RETCODE_INCONSISTENT_POLICY, DDS_DomainParticipantFactory_set_qos(factory_, &qos_));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_get_qos(factory_, nullptr));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_set_qos(nullptr, &qos_));
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_get_qos(factory_, &read));
    EXPECT_EQ(261120, read.resource_limits.max_objects_per_thread);

    read.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_qos(factory_, &read));
    DDS_DomainParticipantFactoryQos_finalize(&read);
}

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
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantFactory_register_type_support(factory_, registerB, "TypeA"));
    }
    EXPECT_EQ(&registerA, DDS_DomainParticipantFactory_find_type_supportI(factory_, "TypeA"));
    EXPECT_EQ(&registerB, DDS_DomainParticipantFactory_find_type_supportI(factory_, "TypeB"));
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_find_type_supportI(factory_, "Type"));
    DDS_DomainParticipantFactory_clear_type_supportsI(factory_);
    EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_find_type_supportI(factory_, "TypeA"));
}

}  // namespace
