// Participant settings that must take effect: the clock properties (the external clock stamps
// samples and answers get_current_time; a clock name the process does not know fails creation),
// and the return codes of enabling without a usable locator and of the plain getters. Every test
// runs in a network namespace of its own.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

// Holds what the tests share: the factory, a QoS prepared by SetUp, and two slots for
// participants. A test edits qos_, calls create(), and may leave the result in participant_ or
// other_, which TearDown empties and deletes. A test that deletes a participant from a slot itself
// must clear or refill that slot, or TearDown would delete it a second time. Participants kept in
// local variables are the test's own to delete.
class ParticipantSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // The struct is initialized before the factory's defaults are read into it; the same
        // sequence of initialize, fill and finalize is used for the QoS structs in the tests
        // below.
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos_), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_), DDS_RETCODE_OK);
        // Without initial peers or multicast receive addresses, a participant is not set up to
        // look for others. A test that needs a peer or an address adds it itself.
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.initial_peers, 0));
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0));
        // With UDPv4 as the one built-in transport, a test can take away a participant's locators
        // or make its ports collide without another transport standing in.
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    }
    void TearDown() override
    {
        // Empty slots are skipped, so tests that made no participant, or expected creation to
        // fail, need no cleanup of their own.
        for (DDS_DomainParticipant *participant : {participant_, other_}) {
            if (participant != nullptr) {
                // Contained entities go first, because DDS refuses to delete a participant that
                // still has topics, publishers or subscribers.
                EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
                EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
            }
        }
        DDS_DomainParticipantQos_finalize(&qos_);
    }
    // Adds to qos_, so it affects participants created afterwards and stays in force until qos_ is
    // restored or the test ends. The assertion ends just this helper when it fails, not the test
    // that called it. The last argument keeps the property out of what discovery sends to others.
    void setProperty(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_PropertyQosPolicyHelper_add_property(&qos_.property, name, value, DDS_BOOLEAN_FALSE));
    }
    // Uses qos_ as it stands at the moment of the call and returns NULL when creation is refused.
    // The caller either stores the result in participant_ or other_, or deletes it.
    DDS_DomainParticipant *create(DDS_Long domain = 5)
    {
        return DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos_, nullptr,
                                                               DDS_STATUS_MASK_NONE);
    }
    /* A reliable String reader and writer of participant_'s "ClockTopic", the reader keeping
     * `readerHistory` and both of durability `durability`. */
    void makePair(DDS_DurabilityQosPolicyKind durability, DDS_HistoryQosPolicyKind readerHistory,
                  DDS_DataReader **reader, DDS_DataWriter **writer)
    {
        // participant_ must exist already. The topic is not handed back, and the reader and writer
        // belong to the participant as well, so delete_contained_entities in TearDown or in the
        // test removes all three.
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "ClockTopic", DDS_StringTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(topic, nullptr);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datareader_qos(participant_, &readerQos));
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // Reader and writer get the same durability, since a reader that asks for more than the
        // writer offers would not match it.
        readerQos.durability.kind = durability;
        // Only the reader's history is set; the writer keeps the participant's default.
        readerQos.history.kind = readerHistory;
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &writerQos));
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.durability.kind = durability;
        *reader = DDS_DomainParticipant_create_datareader(participant_, DDS_Topic_as_topicdescription(topic),
                                                          &readerQos, nullptr, DDS_STATUS_MASK_NONE);
        *writer = DDS_DomainParticipant_create_datawriter(participant_, topic, &writerQos, nullptr,
                                                          DDS_STATUS_MASK_NONE);
        // Both QoS structs are released before the results are asserted, because a failed
        // assertion returns at once.
        DDS_DataReaderQos_finalize(&readerQos);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(*reader, nullptr);
        ASSERT_NE(*writer, nullptr);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantQos qos_;
    // Main participant of a test; makePair creates its endpoints in this one. Null means there is
    // nothing for TearDown to delete.
    DDS_DomainParticipant *participant_ = nullptr;
    // Second participant, for tests in which two compete for an index. TearDown treats it like
    // participant_.
    DDS_DomainParticipant *other_ = nullptr;
};

// Good for comparisons with a tolerance, not for exact order: at about 1.7e9 seconds since 1970
// neighbouring doubles lie roughly 0.24 microseconds apart, so nanoseconds are lost.
double secondsOf(const DDS_Time_t &t)
{
    return static_cast<double>(t.sec) + static_cast<double>(t.nanosec) * 1e-9;
}

// Reads a system clock directly, in the same unit as secondsOf, so that the library's timestamps
// can be held against it.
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
    // The value is a comma-separated list, and created says whether a participant must result. The
    // entry \",,\" consists of separators alone and so names no clock, while \"Monotonic\" shows
    // that case counts.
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
        // setProperty adds to qos_, so each case works between a saved copy and its restoration.
        // Otherwise the property of one case would still be there in the next.
        DDS_DomainParticipantQos saved;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&saved));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&saved, &qos_));
        setProperty(c.property, c.value);
        DDS_DomainParticipant *participant = create();
        EXPECT_EQ(c.created, participant != nullptr);
        if (participant != nullptr) {
            DDS_Time_t now{};
            // Creation alone does not show that the chosen clock can be read, so the accepted
            // cases also ask for the time.
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_current_time(participant, &now));
            // Nothing was created inside this participant, so it can be deleted directly.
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
    // The property has to be in qos_ before create() is called, since that is the QoS the
    // participant is made with.
    setProperty("dds.clock.external_clock", "monotonic");
    participant_ = create();
    ASSERT_NE(participant_, nullptr);
    // Far apart on any machine: the wall clock counts from 1970, the monotonic one from about boot.
    const double monotonic = clockSeconds(CLOCK_MONOTONIC);
    // Guards the test itself. The checks below allow 60 seconds, so they can tell the two clocks
    // apart only if these are much further apart than that; an hour leaves ample room.
    ASSERT_GT(clockSeconds(CLOCK_REALTIME) - monotonic, 3600.0);
    DDS_Time_t now{};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_current_time(participant_, &now));
    // The wide tolerance covers a slow or loaded machine. A wall-clock reading would miss by at
    // least the hour asserted above.
    EXPECT_NEAR(secondsOf(now), monotonic, 60.0);

    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
    // Transient-local durability lets the sample be written straight away, without waiting for the
    // match: a reader that matches later still receives it. The wrapper is needed because a failed
    // assertion inside makePair would not stop this test.
    ASSERT_NO_FATAL_FAILURE(makePair(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, DDS_KEEP_LAST_HISTORY_QOS, &reader, &writer));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "tick", &DDS_HANDLE_NIL));

    // Seconds of -1 mean that no sample has been taken yet. The monotonic clock does not go below
    // zero, so any real timestamp ends the wait.
    DDS_Time_t stamped{-1, 0};
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                // Each attempt starts with empty sequences, which take fills with loaned buffers.
                DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                DDS_StringDataReader *typed = DDS_StringDataReader_narrow(reader);
                // While nothing has arrived take does not return OK, the predicate stays false,
                // and waitUntil tries again until its 20 seconds are up.
                if (DDS_StringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    if (DDS_SampleInfoSeq_get_length(&infos) > 0) {
                        stamped = DDS_SampleInfoSeq_get_reference(&infos, 0)->source_timestamp;
                    }
                    // The loan goes back before the sequences are finalized, and the timestamp has
                    // been copied out before that, since the info belongs to the loan.
                    DDS_StringDataReader_return_loan(typed, &data, &infos);
                }
                DDS_StringSeq_finalize(&data);
                DDS_SampleInfoSeq_finalize(&infos);
                return stamped.sec >= 0;
            },
            20s));
    // The clock is read again here, after the wait. The sample may be up to 20 seconds older than
    // this reading, which the tolerance of 60 covers.
    EXPECT_NEAR(secondsOf(stamped), clockSeconds(CLOCK_MONOTONIC), 60.0);
}

// With the system clock as the external clock (named, or by default), the source timestamps are
// the wall clock's, and a reader of the process, handed the samples on the writing thread, dates
// their reception no earlier than their source timestamps and no later than the take.
TEST_F(ParticipantSettings, TheSystemClockStampsWhatTheParticipantWritesAndItsArrival)
{
    for (const char *clockName : {"", "system"}) {
        SCOPED_TRACE(clockName);
        // The property is added just for a clock that is named. It then stays in qos_, which is
        // why the round that relies on the default comes first in the list.
        if (*clockName != '\0') {
            setProperty("dds.clock.external_clock", clockName);
        }
        participant_ = create();
        ASSERT_NE(participant_, nullptr);
        DDS_DataReader *reader = nullptr;
        DDS_DataWriter *writer = nullptr;
        // A volatile writer keeps nothing for readers that match later, so the test must wait for
        // the match before its first write. Keep-all history stops a newer sample from replacing
        // one that has not been taken.
        ASSERT_NO_FATAL_FAILURE(makePair(DDS_VOLATILE_DURABILITY_QOS, DDS_KEEP_ALL_HISTORY_QOS, &reader, &writer));
        DDS_StringDataReader *typed = DDS_StringDataReader_narrow(reader);
        // True once the writer has matched exactly the one reader made above. A status call that
        // fails counts as not yet matched.
        const auto matched = [&] {
            DDS_PublicationMatchedStatus status;
            return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                   status.current_count == 1;
        };
        ASSERT_TRUE(testsupport::waitUntil(matched, 20s));

        // A few rounds, some past the derived clock's refresh period.
        int taken = 0;
        // Each round writes one sample and takes it before the next is written, so a timestamp can
        // be checked against clock readings from its own round.
        for (int round = 0; round < 20; ++round) {
            // Read before the write, as after is read once the take has succeeded. Source and
            // reception time must both fall between the two: before, source, reception, after.
            const double before = clockSeconds(CLOCK_REALTIME);
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "tick", &DDS_HANDLE_NIL));
            // Declared outside the predicate, unlike in the monotonic test, because the loaned
            // infos are still read after the wait has ended.
            DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            ASSERT_TRUE(testsupport::waitUntil(
                    [&] {
                        return DDS_StringDataReader_take(typed, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                         DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                         DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK;
                    },
                    20s));
            const double after = clockSeconds(CLOCK_REALTIME);
            // taken runs on across the rounds while i restarts with each take, so the total can be
            // checked once at the end.
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i, ++taken) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                const DDS_Time_t &source = info->source_timestamp;
                const DDS_Time_t &reception = info->reception_timestamp;
                // Within a few milliseconds of the wall clock around the write and the take.
                EXPECT_GE(secondsOf(source), before - 0.005) << round;
                EXPECT_LE(secondsOf(reception), after + 0.005) << round;
                // Compares seconds and then nanoseconds as integers. The double from secondsOf
                // would round away differences below about a quarter of a microsecond, and
                // reception on the writing thread can follow the write that closely.
                EXPECT_TRUE(reception.sec > source.sec ||
                            (reception.sec == source.sec && reception.nanosec >= source.nanosec))
                        << round << ": received " << reception.sec << "." << reception.nanosec << ", written "
                        << source.sec << "." << source.nanosec;
            }
            // source and reception refer into the loaned infos, so the loan is returned after the
            // last use of them.
            DDS_StringDataReader_return_loan(typed, &data, &infos);
            DDS_StringSeq_finalize(&data);
            DDS_SampleInfoSeq_finalize(&infos);
            // Pauses after rounds 4, 9, 14 and 19; the other rounds follow one another directly.
            // This covers both closely spaced writes and writes after an idle gap.
            if (round % 5 == 4) {
                std::this_thread::sleep_for(2ms);
            }
        }
        // One sample for each of the 20 rounds: a lost sample or a duplicate would change the
        // total.
        EXPECT_EQ(taken, 20);
        // The participant is removed here so that the next clock starts with a new one.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        // Cleared so that TearDown does not delete the same participant again, also if the next
        // creation fails.
        participant_ = nullptr;
    }
}

/* Creates a disabled participant (the factory's autoenable off for the call). */
DDS_DomainParticipant *createDisabled(DDS_DomainParticipantFactory *factory, const DDS_DomainParticipantQos *qos)
{
    // The switch that decides whether a new participant is enabled sits in the factory's QoS, not
    // in the participant's. The current factory QoS is read first so that writing it back changes
    // nothing else.
    DDS_DomainParticipantFactoryQos fqos;
    DDS_DomainParticipantFactoryQos_initialize(&fqos);
    DDS_DomainParticipantFactory_get_qos(factory, &fqos);
    fqos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipantFactory_set_qos(factory, &fqos);
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 5, qos, nullptr, DDS_STATUS_MASK_NONE);
    // Autoenable goes back on before the result is returned, even when creation gave NULL, because
    // the factory is shared by the whole process and the other tests expect create() to return
    // enabled participants.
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
    // mask selects the built-in transports, and allowInterfaces, when not null, limits UDPv4 to
    // the addresses given. The address in the second case comes from a range reserved for
    // documentation, so no real interface is expected to carry it.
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
        // -1 asks for an automatic participant index and 3 fixes it. Each way of losing the
        // locators is tried with both, which makes four combinations.
        for (const DDS_Long index : {-1, 3}) {
            SCOPED_TRACE(std::string(c.name) + (index < 0 ? ", automatic index" : ", fixed index"));
            // Every combination starts from a fresh copy, so the mask, index and property of one
            // do not carry over to the next.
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
            // Created disabled so that enabling is a call of its own with a return code to check.
            // With autoenable on, a failure to enable would show up only as a missing participant.
            DDS_DomainParticipant *participant = createDisabled(factory_, &qos);
            DDS_DomainParticipantQos_finalize(&qos);
            ASSERT_NE(participant, nullptr);
            EXPECT_EQ(index < 0 ? DDS_RETCODE_NO_DATA : DDS_RETCODE_OK,
                      DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)));
            // Runs for both outcomes: a participant that could not be enabled must still be
            // deletable.
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
        }
    }
}

// A fixed participant index another participant of the domain holds fails creation with the line
// that tells the application to choose another index; the holder is untouched and the index is
// free again once it is deleted.
TEST_F(ParticipantSettings, AFixedParticipantIndexAlreadyTakenNamesTheIndex)
{
    // Remains in qos_ for the whole test, so every create() below asks for index 4 and only the
    // domain differs.
    qos_.wire_protocol.participant_id = 4;
    participant_ = create(6);
    ASSERT_NE(participant_, nullptr);
    {
        // The inner block limits the capture to the one creation that must fail.
        testsupport::LogCapture log;
        // Stored in other_ although NULL is expected: if a participant were created after all,
        // TearDown would delete it.
        other_ = create(6);
        EXPECT_EQ(other_, nullptr);
        EXPECT_TRUE(log.contains("Participant index 4 is in use or led to an invalid port calculation. PLEASE "
                                 "SPECIFY A DIFFERENT PARTICIPANT INDEX."))
                << log.joined();
        // This line belongs to the automatic search, which must not be blamed when the application
        // chose the index itself.
        EXPECT_FALSE(log.contains("Automatic participant index failed")) << log.joined();
    }
    // Another domain's ports differ: the same index is free there.
    other_ = create(7);
    // Under the standard RTPS mapping (base 7400, 250 per domain, 2 per index, offset 10), index 4
    // has its discovery port at 8918 on domain 6 and at 9168 on domain 7, so the two do not
    // collide.
    ASSERT_NE(other_, nullptr);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
    // Refills participant_ at once, so the slot no longer points at the participant just deleted.
    // Success here shows that deletion gave the index back.
    participant_ = create(6);
    EXPECT_NE(participant_, nullptr);
}

// The reserved-port mask says which unicast ports an index must have free. An automatic index
// whose held port is taken moves on to the next one with "Trying next port..."; a fixed index
// with no unicast port held is taken even when another participant has it; well-known ports
// that leave no index say why.
TEST_F(ParticipantSettings, ParticipantIndexSearchFollowsTheReservedPortMask)
{
    // Declared at the top so that this verbosity applies to all the captures below, whose expected
    // lines include progress messages and not just errors.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    // Only the port for unicast discovery traffic has to be free for an index to be accepted.
    qos_.wire_protocol.rtps_reserved_port_mask = DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST;
    // The index is automatic here. This participant takes index 0, which is what makes the next
    // one on the domain end up with index 1.
    participant_ = create(57);
    ASSERT_NE(participant_, nullptr);
    {
        testsupport::LogCapture log;
        other_ = create(57);
        ASSERT_NE(other_, nullptr);
        // Exactly one step: index 0 is held and index 1 is free. With the standard mapping these
        // are ports 21660 and 21662 on domain 57.
        EXPECT_EQ(1u, log.count("Trying next port...")) << log.joined();
        EXPECT_TRUE(log.contains("Reserved participant index 1 on domain 57")) << log.joined();
    }
    // Reads the index back through get_qos, which reports the index the participant actually got,
    // not the -1 it was asked to resolve.
    const auto indexOf = [](DDS_DomainParticipant *participant) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(participant, &qos));
        const DDS_Long index = qos.wire_protocol.participant_id;
        DDS_DomainParticipantQos_finalize(&qos);
        return index;
    };
    EXPECT_EQ(1, indexOf(other_));
    // Goes through pointers to the two members so that the members themselves are set to null, not
    // copies of them. The domain is then empty for the next part.
    for (DDS_DomainParticipant **slot : {&participant_, &other_}) {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, *slot));
        *slot = nullptr;
    }

    // With an empty mask no port has to be free, so both participants below can be created with
    // index 5 on the same domain.
    qos_.wire_protocol.participant_id = 5;
    qos_.wire_protocol.rtps_reserved_port_mask = 0;
    participant_ = create(57);
    ASSERT_NE(participant_, nullptr);
    other_ = create(57);
    ASSERT_NE(other_, nullptr);
    // The second participant keeps the fixed index it was given; the search did not move it to 6.
    EXPECT_EQ(5, indexOf(other_));
    {
        testsupport::LogCapture log;
        // The mask asks for the discovery port again while both participants with index 5 are
        // still alive. A fixed index leaves no other to go on to, so the search ends without one,
        // although it still logs its line about the next port.
        qos_.wire_protocol.rtps_reserved_port_mask = DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST;
        EXPECT_EQ(nullptr, create(57));
        EXPECT_TRUE(log.contains("Trying next port...")) << log.joined();
        EXPECT_TRUE(log.contains("No index available for participant")) << log.joined();
    }
    {
        testsupport::LogCapture log;
        // Back to an automatic index, this time on domain 58, which has no participant from this
        // test. The failure therefore comes from the port settings and not from an index already
        // in use.
        qos_.wire_protocol.participant_id = -1;
        // The base must be below 65535, so this value misses by exactly one, and no index can
        // yield a usable port.
        qos_.wire_protocol.rtps_well_known_ports.port_base = 65535;
        EXPECT_EQ(nullptr, create(58));
        EXPECT_TRUE(log.contains("rtps_well_known_ports.port_base (65535) must be less than 65535.")) << log.joined();
        EXPECT_TRUE(log.contains("No index available for participant")) << log.joined();
    }
}

// The getters' answers for a missing participant.
TEST_F(ParticipantSettings, GettersOfAMissingParticipant)
{
    // This getter has no way to report an error, so a missing participant gives the same answer as
    // a participant on domain 0.
    EXPECT_EQ(0, DDS_DomainParticipant_get_domain_id(nullptr));
    DDS_BuiltinTopicKey_t key;
    // The two bad arguments have different codes: a missing participant gives ERROR, while a
    // missing output key, checked below, gives BAD_PARAMETER.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_get_builtin_topic_key(nullptr, &key));
    participant_ = create(7);
    ASSERT_NE(participant_, nullptr);
    // Domain 7 is used so that the right answer differs from the 0 given for a missing
    // participant.
    EXPECT_EQ(7, DDS_DomainParticipant_get_domain_id(participant_));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_builtin_topic_key(participant_, nullptr));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_builtin_topic_key(participant_, &key));
}

}  // namespace

// Every documented "dds." property key passes the default property validation of the entity it
// belongs to: a participant, writer or reader with it is made, and no line calls it unexpected.
// A misspelt key of each entity shows that the validation runs.
TEST_F(ParticipantSettings, DocumentedPropertyKeysPassTheDefaultValidation)
{
    // Says which entity's QoS carries the key, and therefore whose validation has to accept it.
    enum Entity { Participant, Writer, Reader };
    // A row has one of three outcomes: accepted (the default, for rows with three values), refused
    // by the validation (accepted is false), or let through by the validation and refused later
    // (refusedWith holds the text to expect).
    struct Row {
        Entity entity;
        const char *key;
        const char *value;
        bool accepted = true;
        /* Accepted by the validation, then refused by what reads it (with this text). */
        const char *refusedWith = nullptr;
    } rows[] = {
        {Participant, "dds.builtin_type.auto_register", "true"},
        {Participant, "dds.content_filter.sql.deserialized_sample.min_buffer_size", "1024"},
        {Participant, "dds.content_filter.sql.deserialized_sample.trim_to_size", "true"},
        {Participant, "dds.domain_participant.auto_enable_builtin_entities", "true"},
        {Participant, "dds.domain_participant.auto_enable_liveliness", "true"},
        {Participant, "dds.domain_participant.auto_throttle.enable", "false"},
        {Participant, "dds.domain_participant.domain_tag", "keys"},
        {Participant, "dds.domain_participant.liveliness.optimize_automatic_liveliness", "true"},
        {Participant, "dds.domain_participant.network_interface_event_notification_delay", "100"},
        {Participant, "dds.participant.discovery_config.enable_fragmentation", "false"},
        {Participant, "dds.participant.discovery_config.enable_rtps_discovery_optimization", "true"},
        {Participant, "dds.participant.discovery_config.endpoint_type_object_lb_serialization_threshold", "0"},
        {Participant, "dds.participant.discovery_config.force_endpoint_announcement_on_ip_mobility_event", "true"},
        {Participant, "dds.participant.discovery_config.initial_participant_announcements_on_enable", "2"},
        {Participant, "dds.participant.discovery_config.log_discovery_mismatch", "false"},
        {Participant, "dds.participant.enable_backtrace_upon_sigsegv", "false"},
        {Participant, "dds.participant.inter_participant_data_reader.protocol.disable_preemptive_nack", "1"},
        {Participant, "dds.participant.inter_participant_data_writer.protocol.disable_preemptive_heartbeat", "1"},
        {Participant,
         "dds.participant.inter_participant_data_writer.protocol.send_participant_announcement_on_discovery", "true",
         true, "Not supported"},
        {Participant,
         "dds.participant.inter_participant_data_writer.protocol.broadcast_participant_announcement_on_discovery",
         "1"},
        {Participant, "dds.participant.property_validation_action", "VALIDATION_ACTION_EXCEPTION"},
        {Participant, "dds.participant.protocol.rtps_overhead", "48"},
        {Participant, "dds.participant.receiver_pool.enable_resource_binding", "false"},
        {Participant, "dds.participant.use_45d_compatible_alignment_enforcement", "false"},
        {Participant, "dds.participant.validate_property_mutability", "true"},
        {Participant, "dds.participant.wire_protocol.computed_crc_kind", "CRC_32"},
        {Participant, "dds.participant.wire_protocol.enable_message_length_header_extension", "false"},
        {Participant, "dds.participant.wire_protocol.enable_timestamp_header_extension", "false"},
        {Participant, "dds.sample_assignability.accept_unknown_union_discriminator", "false"},
        {Participant, "dds.flow_controller.token_bucket.fast_flow.token_bucket.max_tokens", "8"},
        {Participant, "dds.flow_controller.token_bucket.fast_flow.token_bucket.tokens_added_per_period", "8"},
        {Participant, "dds.flow_controller.token_bucket.fast_flow.token_bucket.bytes_per_token", "1024"},
        {Participant, "dds.flow_controller.token_bucket.fast_flow.token_bucket.period.sec", "0"},
        {Participant, "dds.flow_controller.token_bucket.fast_flow.token_bucket.period.nanosec", "10000000"},
        {Participant, "dds.flow_controller.token_bucket.fast_flow.token_bucket.tokens_leaked_per_period", "8"},
        {Participant, "dds.flow_controller.token_bucket.fast_flow.scheduling_policy", "DDS_RR_FLOW_CONTROLLER_SCHED_POLICY"},
        {Participant, "dds.transport.UDPv4.builtin.parent.message_size_max", "65507"},
        {Participant, "dds.transport.UDPv4.builtin.transport_priority_mask", "0"},
        {Participant, "dds.transport.use_510_compatible_locator_kinds", "false"},
        {Participant, "dds.transport.minimum_compatibility_version", "7.2.0.0"},
        {Writer, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "32768"},
        {Writer, "dds.data_writer.history.memory_manager.java_stream.min_size", "1024"},
        {Writer, "dds.data_writer.history.memory_manager.java_stream.trim_to_size", "true"},
        {Writer, "dds.data_writer.enable_turbo_mode", "false"},
        {Writer, "dds.data_writer.auto_throttle.enable", "false"},
        {Writer, "dds.data_writer.validate_property_mutability", "true"},
        {Reader, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "32768"},
        {Reader, "dds.data_reader.compute_sample_hash", "false"},
        {Reader, "dds.data_reader.validate_property_mutability", "true"},
        {Participant, "dds.participant.protocol.rtps_overhaed", "48", false},
        {Writer, "dds.data_writer.enable_turbo_mood", "false", false},
        {Reader, "dds.data_reader.compute_sample_hashes", "false", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        // Each row starts from a copy of qos_, so it is tested with its own key and none of the
        // others.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&qos, &qos_));
        // Writer and reader keys are left out of the participant's QoS and go into the endpoint's
        // QoS further down, since each entity validates its own properties.
        if (row.entity == Participant) {
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_PropertyQosPolicyHelper_add_property(&qos.property, row.key, row.value, DDS_BOOLEAN_FALSE));
        }
        // Lives until the end of the iteration, so it covers the participant and, for endpoint
        // rows, the writer or reader as well. Each row starts with an empty log.
        testsupport::LogCapture log;
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant(factory_, 5, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        // Here the absence of \"Unexpected property\" is the point: creation fails, but not
        // because the key is unknown.
        if (row.refusedWith != nullptr) {
            EXPECT_EQ(nullptr, participant);
            EXPECT_FALSE(log.contains("Unexpected property")) << log.joined();
            EXPECT_TRUE(log.contains(row.refusedWith)) << log.joined();
            // Reached with a participant only when the expectation above has failed. It is deleted
            // so that it does not disturb the rows that follow.
            if (participant != nullptr) {
                DDS_DomainParticipantFactory_delete_participant(factory_, participant);
            }
            continue;
        }
        // Handled apart from the endpoint rows because there is no participant to go on with once
        // its own key has been refused.
        if (!row.accepted && row.entity == Participant) {
            EXPECT_EQ(nullptr, participant);
            EXPECT_TRUE(log.contains("Unexpected property")) << log.joined();
            if (participant != nullptr) {
                DDS_DomainParticipantFactory_delete_participant(factory_, participant);
            }
            continue;
        }
        ASSERT_NE(nullptr, participant) << log.joined();
        // Stays true for participant rows, whose success is already settled by the assertion
        // above; only a writer or reader can change it.
        bool made = true;
        if (row.entity != Participant) {
            DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Keys", DDS_StringTYPENAME,
                                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
            ASSERT_NE(nullptr, topic) << log.joined();
            if (row.entity == Writer) {
                DDS_DataWriterQos writerQos;
                DDS_DataWriterQos_initialize(&writerQos);
                DDS_DomainParticipant_get_default_datawriter_qos(participant, &writerQos);
                DDS_PropertyQosPolicyHelper_add_property(&writerQos.property, row.key, row.value, DDS_BOOLEAN_FALSE);
                // Just whether creation succeeded is kept. The writer itself is found and deleted
                // through the participant at the end of the iteration.
                made = DDS_DomainParticipant_create_datawriter(participant, topic, &writerQos, nullptr,
                                                               DDS_STATUS_MASK_NONE) != nullptr;
                DDS_DataWriterQos_finalize(&writerQos);
            } else {
                DDS_DataReaderQos readerQos;
                DDS_DataReaderQos_initialize(&readerQos);
                DDS_DomainParticipant_get_default_datareader_qos(participant, &readerQos);
                DDS_PropertyQosPolicyHelper_add_property(&readerQos.property, row.key, row.value, DDS_BOOLEAN_FALSE);
                made = DDS_DomainParticipant_create_datareader(participant, DDS_Topic_as_topicdescription(topic),
                                                               &readerQos, nullptr, DDS_STATUS_MASK_NONE) != nullptr;
                DDS_DataReaderQos_finalize(&readerQos);
            }
        }
        // For a misspelt writer or reader key, the participant and topic exist and the endpoint
        // alone must fail.
        EXPECT_EQ(row.accepted, made) << log.joined();
        // Works in both directions: the line must appear for a refused key and must be absent for
        // an accepted one.
        EXPECT_EQ(!row.accepted, log.contains("Unexpected property")) << log.joined();
        // The participant is a local, out of TearDown's reach, so each row removes its topic, its
        // endpoint and the participant itself.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant));
    }
}

// The participant's autoenable setting as set_qos last left it decides whether the topics,
// publishers and subscribers it creates afterwards are enabled; the writers and readers they
// create follow the publisher's and subscriber's own setting.
TEST_F(ParticipantSettings, SetQosAutoenableDecidesForTheEntitiesCreatedAfterIt)
{
    // The cases change the participant's setting both ways and also leave it on and off, so a
    // check that followed the creation value instead of the later one would fail in the first two.
    struct Case {
        const char *name;
        bool atCreation;  // the participant's setting when it is created
        bool afterSetQos;  // and after set_qos
        bool groupAutoenables;  // the publisher's and subscriber's own setting
    };
    const Case cases[] = {
            {"on, then off", true, false, true},
            {"off, then on", false, true, true},
            {"on, then on, groups off", true, true, false},
            {"off, then off", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Overwritten in each case, so qos_ needs no restoring between them.
        qos_.entity_factory.autoenable_created_entities = c.atCreation ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_DomainParticipant *p = create();
        ASSERT_NE(p, nullptr);
        // The participant is enabled whatever its own setting says: the factory's autoenable
        // decides about the participant, and the participant's decides about what it creates.
        ASSERT_TRUE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(p)));
        DDS_DomainParticipantQos changed;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&changed));
        // Starting from the QoS in force means that set_qos sees a single difference, the
        // autoenable switch.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(p, &changed));
        changed.entity_factory.autoenable_created_entities = c.afterSetQos ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_qos(p, &changed));
        DDS_DomainParticipantQos_finalize(&changed);

        ASSERT_EQ(DDS_RETCODE_OK, DDS_StringTypeSupport_register_type(p, DDS_StringTYPENAME));
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Autoenabled", DDS_StringTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(topic, nullptr);
        // Compared with the value given to set_qos. In \"on, then off\" the topic must be disabled
        // even though the participant was created with autoenable on.
        EXPECT_EQ(DDS_Entity_is_enabled(DDS_Topic_as_entity(topic)), c.afterSetQos);

        DDS_PublisherQos pqos;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_initialize(&pqos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_publisher_qos(p, &pqos));
        // The publisher's own switch does not affect whether the publisher is enabled; it decides
        // about the writers made in it.
        pqos.entity_factory.autoenable_created_entities = c.groupAutoenables ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(p, &pqos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_PublisherQos_finalize(&pqos);
        ASSERT_NE(publisher, nullptr);
        EXPECT_EQ(DDS_Entity_is_enabled(DDS_Publisher_as_entity(publisher)), c.afterSetQos);

        DDS_SubscriberQos sqos;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_initialize(&sqos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_subscriber_qos(p, &sqos));
        sqos.entity_factory.autoenable_created_entities = c.groupAutoenables ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(p, &sqos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_SubscriberQos_finalize(&sqos);
        ASSERT_NE(subscriber, nullptr);
        EXPECT_EQ(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(subscriber)), c.afterSetQos);

        // Writers and readers: enabled when their group is enabled and autoenables, or with
        // their group when it is enabled later (only if it autoenables).
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT,
                                                                 nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr,
                DDS_STATUS_MASK_NONE);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
        // An endpoint needs both conditions. In \"on, then on, groups off\" the publisher is
        // enabled but its writer is not; in \"on, then off\" the writer stays disabled because its
        // publisher is.
        const bool endpointsEnabled = c.afterSetQos && c.groupAutoenables;
        EXPECT_EQ(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(writer)), endpointsEnabled);
        EXPECT_EQ(DDS_Entity_is_enabled(DDS_DataReader_as_entity(reader)), endpointsEnabled);
        if (!c.afterSetQos) {
            // The topic comes first, so that it is enabled by the time the publisher and
            // subscriber enable the writer and reader that use it.
            EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_Topic_as_entity(topic)));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_Publisher_as_entity(publisher)));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_Entity_enable(DDS_Subscriber_as_entity(subscriber)));
            // Neither endpoint was enabled directly. Both cases that get here have groups that
            // autoenable, so enabling the group must have enabled its endpoint too.
            EXPECT_EQ(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(writer)), c.groupAutoenables);
            EXPECT_EQ(DDS_Entity_is_enabled(DDS_DataReader_as_entity(reader)), c.groupAutoenables);
        }
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(p));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, p));
    }
}

#include "publication/dds_c_publisher_impl.h"

namespace {

// The publish-subscribe service is sized once, by the resource limits and user objects it was
// made with: set_qos refuses a change of what sized it (nothing else of the QoS is taken), while a
// different user-object policy is not a change (the participant keeps its own) and the rest of
// the resource limits may change.
TEST_F(ParticipantSettings, SetQosRefusesAChangeOfWhatSizedThePublishSubscribeService)
{
    // One participant serves all the cases, so each must leave its QoS as it found it.
    participant_ = create();
    ASSERT_NE(participant_, nullptr);
    struct Case {
        const char *name;
        // A plain function pointer; the lambdas below capture nothing and so convert to it.
        void (*change)(DDS_DomainParticipantQos &);
        DDS_ReturnCode_t expected;
    };
    const Case cases[] = {
            {"local writers' initial count",
             [](DDS_DomainParticipantQos &q) { q.resource_limits.local_writer_allocation.initial_count += 1; },
             DDS_RETCODE_IMMUTABLE_POLICY},
            {"local readers' increment",
             [](DDS_DomainParticipantQos &q) { q.resource_limits.local_reader_allocation.incremental_count = 3; },
             DDS_RETCODE_IMMUTABLE_POLICY},
            {"read conditions' maximum",
             [](DDS_DomainParticipantQos &q) { q.resource_limits.read_condition_allocation.max_count = 5; },
             DDS_RETCODE_IMMUTABLE_POLICY},
            {"a data writer's user object",
             [](DDS_DomainParticipantQos &q) { q.user_object.data_writer_user_object = {64, 16}; }, DDS_RETCODE_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // before is what the participant has, changed is what set_qos is offered, and after is
        // what the participant reports once the call has returned.
        DDS_DomainParticipantQos before;
        DDS_DomainParticipantQos changed;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&before));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&changed));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(participant_, &before));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&changed, &before));
        c.change(changed);
        // The name may be changed at any time, so it serves as a probe. If a refused call had
        // applied part of the QoS, the new name would show up in after.
        changed.participant_name.name = DDS_String_dup("renamed");
        {
            testsupport::LogCapture log;
            EXPECT_EQ(DDS_DomainParticipant_set_qos(participant_, &changed), c.expected);
            if (c.expected != DDS_RETCODE_OK) {
                EXPECT_TRUE(log.contains("publish/subscribe service QoS")) << log.joined();
            }
        }
        DDS_DomainParticipantQos after;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&after));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(participant_, &after));
        // Holds for the accepted case as well: set_qos returns OK for the different user object,
        // yet the participant goes on reporting the one it was created with.
        EXPECT_TRUE(DDS_UserObjectQosPolicy_equals(&after.user_object, &before.user_object));
        EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&after.resource_limits, &before.resource_limits));
        // A refusal must leave the old name in place, and success must bring in the new one.
        EXPECT_STREQ(after.participant_name.name, c.expected == DDS_RETCODE_OK ? "renamed" : before.participant_name.name);
        // Back to the creation name for the next case.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_qos(participant_, &before));
        for (DDS_DomainParticipantQos *q : {&before, &changed, &after}) {
            DDS_DomainParticipantQos_finalize(q);
        }
    }
}

// Of the discovery policy, set_qos takes new initial peers (get_qos then reports them) and refuses
// a change of the multicast receive addresses or of the endpoint-discovery switch, naming it.
TEST_F(ParticipantSettings, SetQosTakesNewInitialPeersButNotNewMulticastReceiveAddresses)
{
    participant_ = create();
    ASSERT_NE(participant_, nullptr);
    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(participant_, &qos));
    // SetUp emptied the list, so it is given room for one element before that element is assigned.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
    *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_qos(participant_, &qos));
    // Shows that the new peer was stored, and then serves as the base for the refused changes
    // below, which therefore differ from the participant's current QoS in one policy each.
    DDS_DomainParticipantQos after;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&after));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(participant_, &after));
    ASSERT_EQ(DDS_StringSeq_get_length(&after.discovery.initial_peers), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&after.discovery.initial_peers, 0), "127.0.0.1");

    // Pairs a change with the policy name that the log must give for it.
    const struct {
        void (*change)(DDS_DomainParticipantQos &);
        const char *named;
    } refused[] = {{[](DDS_DomainParticipantQos &q) {
                        // A failed assertion leaves just this lambda, so the element below is not
                        // written when the sequence could not grow.
                        ASSERT_TRUE(DDS_StringSeq_ensure_length(&q.discovery.multicast_receive_addresses, 1, 1));
                        *DDS_StringSeq_get_reference(&q.discovery.multicast_receive_addresses, 0) =
                                DDS_String_dup("239.255.0.9");
                    },
                    "discovery.multicast_receive_addresses"},
                   {[](DDS_DomainParticipantQos &q) {
                        // Inverts the current value, so it is a real change whatever the default
                        // is.
                        q.discovery.enable_endpoint_discovery = !q.discovery.enable_endpoint_discovery;
                    },
                    "discovery.enable_endpoint_discovery"}};
    for (const auto &row : refused) {
        SCOPED_TRACE(row.named);
        DDS_DomainParticipantQos changed;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&changed));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&changed, &after));
        row.change(changed);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_DomainParticipant_set_qos(participant_, &changed));
        // The return code is the same for both changes, so the text is what shows that the right
        // policy was recognized.
        EXPECT_TRUE(log.contains(std::string("Trying to change immutable policy ") + row.named)) << log.joined();
        DDS_DomainParticipantQos_finalize(&changed);
    }
    DDS_DomainParticipantQos_finalize(&after);
    DDS_DomainParticipantQos_finalize(&qos);
}

// The participant's count of its user publishers (kind 0) and subscribers (kind 1); 0 for any
// other kind or no participant.
TEST_F(ParticipantSettings, UserGroupCountCountsTheUserPublishersAndSubscribers)
{
    participant_ = create();
    ASSERT_NE(participant_, nullptr);
    // Two publishers against one subscriber: with equal numbers, mixed-up kinds would go
    // unnoticed.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr,
                                                         DDS_STATUS_MASK_NONE),
                  nullptr);
    }
    ASSERT_NE(DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                      DDS_STATUS_MASK_NONE),
              nullptr);
    const struct {
        DDS_DomainParticipant *participant;
        DDS_Long kind;
        DDS_Long count;
        // The parameter the log must name as bad, or null where the call is valid and the log is
        // not examined.
        const char *logged;
    } cases[] = {
            {participant_, 0, 2, nullptr},
            {participant_, 1, 1, nullptr},
            {participant_, 2, 0, "groupKind"},
            {participant_, -1, 0, "groupKind"},
            {nullptr, 0, 0, "self"},
    };
    for (const auto &c : cases) {
        testsupport::LogCapture log;
        // A count of 0 could also mean an empty participant, so for the refused calls the logged
        // parameter name is what tells the two apart.
        EXPECT_EQ(DDS_DomainParticipant_get_user_group_countI(c.participant, c.kind), c.count) << c.kind;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(std::string("Bad parameter: ") + c.logged)) << log.joined();
        }
    }
}

}  // namespace

namespace {

// A user object whose total size (the library's record plus the application's bytes) passes 32
// bits cannot be given to the core: the participant is not created, whatever the entity kind.
TEST_F(ParticipantSettings, AUserObjectBeyond32BitsFailsTheCreation)
{
    const struct {
        const char *kind;
        // A pointer to the field of the user-object policy that the case enlarges, so one loop
        // body can serve all seven kinds.
        DDS_UserObjectSettings_t DDS_UserObjectQosPolicy::*member;
    } cases[] = {
            {"participant", &DDS_UserObjectQosPolicy::participant_user_object},
            {"topic", &DDS_UserObjectQosPolicy::topic_user_object},
            {"publisher", &DDS_UserObjectQosPolicy::publisher_user_object},
            {"data writer", &DDS_UserObjectQosPolicy::data_writer_user_object},
            {"subscriber", &DDS_UserObjectQosPolicy::subscriber_user_object},
            {"data reader", &DDS_UserObjectQosPolicy::data_reader_user_object},
            {"read condition", &DDS_UserObjectQosPolicy::read_condition_user_object},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Puts the defaults back before each case, so that a single kind is oversized at a time
        // and the earlier one cannot cause the failure.
        DDS_UserObjectQosPolicy_get_default(&qos_.user_object);
        // 2147483647 is the largest signed 32-bit value. It is in range by itself, and the
        // library's own record added to it carries the total past the limit.
        qos_.user_object.*c.member = {2147483647, 8};
        testsupport::LogCapture log;
        DDS_DomainParticipant *p = create();
        // An expectation rather than an assertion, so that an unexpected participant is still
        // deleted below and the remaining kinds are still tried.
        EXPECT_EQ(p, nullptr);
        if (p != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, p));
        }
    }
}

}  // namespace
