// Participant settings that must take effect: the clock properties (the external clock stamps
// samples and answers get_current_time; a clock name the process does not know fails creation),
// and the return codes of enabling without a usable locator and of the plain getters. Every test
// runs in a network namespace of its own.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

class ParticipantSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos_), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_), DDS_RETCODE_OK);
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.initial_peers, 0));
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0));
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    }
    void TearDown() override
    {
        for (DDS_DomainParticipant *participant : {participant_, other_}) {
            if (participant != nullptr) {
                EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
                EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
            }
        }
        DDS_DomainParticipantQos_finalize(&qos_);
    }
    void setProperty(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_PropertyQosPolicyHelper_add_property(&qos_.property, name, value, DDS_BOOLEAN_FALSE));
    }
    DDS_DomainParticipant *create(DDS_Long domain = 5)
    {
        return DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos_, nullptr,
                                                               DDS_STATUS_MASK_NONE);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantQos qos_;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_DomainParticipant *other_ = nullptr;
};

double secondsOf(const DDS_Time_t &t)
{
    return static_cast<double>(t.sec) + static_cast<double>(t.nanosec) * 1e-9;
}

double clockSeconds(clockid_t id)
{
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A clock property naming no clock of the process (a misspelt or differently cased name) fails
// creation; a list with spaces around a known name creates the participant.
TEST_F(ParticipantSettings, AClockPropertyNamingNoClockFailsCreation)
{
    struct Case {
        const char *property;
        const char *value;
        bool created;
    };
    const Case cases[] = {
            {"dds.clock.external_clock", "bogus", false},
            {"dds.clock.external_clock", "Monotonic", false},
            {"dds.clock.internal_clock", "bogus", false},
            {"dds.clock.internal_clock", ",,", false},
            {"dds.clock.external_clock", " monotonic , system", true},
            {"dds.clock.internal_clock", "realtime", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.value);
        DDS_DomainParticipantQos saved;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&saved));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&saved, &qos_));
        setProperty(c.property, c.value);
        DDS_DomainParticipant *participant = create();
        EXPECT_EQ(c.created, participant != nullptr);
        if (participant != nullptr) {
            DDS_Time_t now{};
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_current_time(participant, &now));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
        }
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&qos_, &saved));
        DDS_DomainParticipantQos_finalize(&saved);
    }
}

// With the monotonic clock as the external clock, the current time and the source timestamps of
// what the participant writes are both read from it, not from the wall clock.
TEST_F(ParticipantSettings, TheExternalClockStampsWhatTheParticipantWrites)
{
    setProperty("dds.clock.external_clock", "monotonic");
    participant_ = create();
    ASSERT_NE(participant_, nullptr);
    // Far apart on any machine: the wall clock counts from 1970, the monotonic one from about boot.
    const double monotonic = clockSeconds(CLOCK_MONOTONIC);
    ASSERT_GT(clockSeconds(CLOCK_REALTIME) - monotonic, 3600.0);
    DDS_Time_t now{};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_current_time(participant_, &now));
    EXPECT_NEAR(secondsOf(now), monotonic, 60.0);

    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "ClockTopic", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datareader_qos(participant_, &readerQos));
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &writerQos));
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            participant_, DDS_Topic_as_topicdescription(topic), &readerQos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriter *writer =
            DDS_DomainParticipant_create_datawriter(participant_, topic, &writerQos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&readerQos);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "tick", &DDS_HANDLE_NIL));

    DDS_Time_t stamped{-1, 0};
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                DDS_StringDataReader *typed = DDS_StringDataReader_narrow(reader);
                if (DDS_StringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    if (DDS_SampleInfoSeq_get_length(&infos) > 0) {
                        stamped = DDS_SampleInfoSeq_get_reference(&infos, 0)->source_timestamp;
                    }
                    DDS_StringDataReader_return_loan(typed, &data, &infos);
                }
                DDS_StringSeq_finalize(&data);
                DDS_SampleInfoSeq_finalize(&infos);
                return stamped.sec >= 0;
            },
            20s));
    EXPECT_NEAR(secondsOf(stamped), clockSeconds(CLOCK_MONOTONIC), 60.0);
}

/* Creates a disabled participant (the factory's autoenable off for the call). */
DDS_DomainParticipant *createDisabled(DDS_DomainParticipantFactory *factory, const DDS_DomainParticipantQos *qos)
{
    DDS_DomainParticipantFactoryQos fqos;
    DDS_DomainParticipantFactoryQos_initialize(&fqos);
    DDS_DomainParticipantFactory_get_qos(factory, &fqos);
    fqos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipantFactory_set_qos(factory, &fqos);
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 5, qos, nullptr, DDS_STATUS_MASK_NONE);
    fqos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_DomainParticipantFactory_set_qos(factory, &fqos);
    DDS_DomainParticipantFactoryQos_finalize(&fqos);
    return participant;
}

// A participant left without a unicast locator (no transport, or none with an address it may
// use) is not enabled with an automatic participant index (NO_DATA); with a fixed index it is
// enabled, with a warning only.
TEST_F(ParticipantSettings, EnablingWithoutAUsableLocatorIsNoDataUnlessTheIndexIsFixed)
{
    struct Case {
        const char *name;
        DDS_Long mask;
        const char *allowInterfaces;
    };
    const Case cases[] = {
            {"no transport", 0, nullptr},
            {"no interface allowed", DDS_TRANSPORTBUILTIN_UDPv4, "192.0.2.77"},
    };
    for (const Case &c : cases) {
        for (const DDS_Long index : {-1, 3}) {
            SCOPED_TRACE(std::string(c.name) + (index < 0 ? ", automatic index" : ", fixed index"));
            DDS_DomainParticipantQos qos;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&qos, &qos_));
            qos.transport_builtin.mask = c.mask;
            qos.wire_protocol.participant_id = index;
            if (c.allowInterfaces != nullptr) {
                ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(
                                                  &qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                  c.allowInterfaces, DDS_BOOLEAN_FALSE));
            }
            DDS_DomainParticipant *participant = createDisabled(factory_, &qos);
            DDS_DomainParticipantQos_finalize(&qos);
            ASSERT_NE(participant, nullptr);
            EXPECT_EQ(index < 0 ? DDS_RETCODE_NO_DATA : DDS_RETCODE_OK,
                      DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
        }
    }
}

// The getters' answers for a missing participant.
TEST_F(ParticipantSettings, GettersOfAMissingParticipant)
{
    EXPECT_EQ(0, DDS_DomainParticipant_get_domain_id(nullptr));
    DDS_BuiltinTopicKey_t key;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_get_builtin_topic_key(nullptr, &key));
    participant_ = create(7);
    ASSERT_NE(participant_, nullptr);
    EXPECT_EQ(7, DDS_DomainParticipant_get_domain_id(participant_));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_builtin_topic_key(participant_, nullptr));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_builtin_topic_key(participant_, &key));
}

}  // namespace
