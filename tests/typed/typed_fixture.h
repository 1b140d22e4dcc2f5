// What the typed-entity tests share: an enabled participant that finds peers on loopback (the
// builtin types registered at its creation), a publisher, and an engine reader on another
// participant that collects what arrives.
#ifndef redevadi_tests_typed_fixture_h
#define redevadi_tests_typed_fixture_h

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "redevadi.h"
#include "rtps/rtps_participant.h"
#include "test_support.h"

namespace typedtest {

using namespace std::chrono_literals;
namespace rtps = vox::rtps;

/* A domain of the test process's own. */
inline DDS_Long processDomain()
{
    return testsupport::processDomain();
}

// Keeps a copy of each sample the engine reader hands over, so a test can wait for a number of
// them and then inspect them on its own thread. The samples are never cleared: counts run from the
// construction of the fixture.
class Collector : public rtps::ReaderListener {
public:
    void onSample(const rtps::Sample &sample) override
    {
        // Notifying under the lock means a waiter sees either the old vector or the complete new
        // one, and no wake-up falls between its size check and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(sample);
        cv_.notify_all();
    }
    // Waits for a running total, not for new arrivals: after 2 samples, waitFor(3, ...) needs one
    // more and waitFor(2, ...) returns true at once. False means the timeout passed with fewer.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return samples_.size() >= count; });
    }
    // Hands out a copy made under the lock, so the caller can walk it while further samples
    // arrive.
    std::vector<rtps::Sample> samples()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<rtps::Sample> samples_;
};

// Base of the typed tests. SetUp warms up the process, lets the heap-checked base start, then
// makes the participant and publisher; TearDown undoes this in reverse. A derived fixture with
// entities of its own has to delete them before it calls this TearDown.
class TypedTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // Comes first because createParticipant, and warmUp through it, work on factory_.
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
        // Made once per process on first use: the TypeCode factory, the builtin types' TypeCodes
        // and a thread the sanitizers' runtimes start with the first thread made.
        ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
        ASSERT_NE(DDS_String_get_typecode(), nullptr);
        ASSERT_NE(DDS_KeyedString_get_typecode(), nullptr);
        std::thread([] {}).join();
        // Has to stay ahead of the base's SetUp: what a first participant and writer leave behind
        // for good would otherwise count as memory of the test.
        warmUp();
        HeapCheckedTest::SetUp();
        participant_ = createParticipant();
        ASSERT_NE(participant_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr,
                                                           DDS_STATUS_MASK_NONE);
        ASSERT_NE(publisher_, nullptr);
    }

    void TearDown() override
    {
        // The engine side goes before the DDS participant, the reader before the participant that
        // made it. Both are null, and the resets do nothing, in a test that never called
        // createEngineReader.
        reader_.reset();
        engine_.reset();
        // Null when SetUp stopped early at a failed assertion. The contained entities go first
        // because DDS refuses to delete a participant that still has some.
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        HeapCheckedTest::TearDown();
    }

    /* A string writer's whole life once, before the heap is counted (per-thread records). */
    void warmUp()
    {
        DDS_DomainParticipant *p = createParticipant();
        ASSERT_NE(p, nullptr);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Warm", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                              nullptr, DDS_STATUS_MASK_NONE);
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriter *writer =
                DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        // Nothing has to be matched here: the write is made for its side effects on this thread,
        // and the sample need not reach a reader.
        EXPECT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "warm", &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    }

    /* An enabled participant of the process's domain that looks for peers on loopback; `property`
     * (name, value) is added to its QoS when given. */
    DDS_DomainParticipant *createParticipant(const char *property = nullptr, const char *value = nullptr)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // Length 1 leaves a single peer, whatever the default QoS listed.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        // The sequence owns its strings, so the old one is freed before its pointer is
        // overwritten; the duplicate put in its place is freed by the finalize below.
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        if (property != nullptr) {
            // The last argument keeps the property local: it is not propagated to other
            // participants by discovery.
            EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, property, value, DDS_BOOLEAN_FALSE),
                      DDS_RETCODE_OK);
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos,
                                                                                   nullptr, DDS_STATUS_MASK_NONE);
        // Runs also when the creation failed, so the QoS strings do not leak; the caller gets the
        // null and has to check it.
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }

    // Makes the topic without looking for an existing one, and returns null when that fails.
    DDS_DataWriter *createWriter(const char *topicName, const char *typeName, bool reliable = true)
    {
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, topicName, typeName,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (topic == nullptr) {
            return nullptr;
        }
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
        // With `reliable` false the publisher's default QoS stays as it is; best effort is not
        // asked for. Keep-all stops a later write from replacing a sample the reader has not yet
        // acknowledged.
        if (reliable) {
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        }
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    /* A reliable engine reader of another participant on loopback. */
    void createEngineReader(const char *topicName, const char *typeName)
    {
        rtps::ParticipantConfig config;
        // The same domain as the DDS participants, without which the two would not discover each
        // other. Multicast is off, so discovery rests on the loopback peer.
        config.domainId = processDomain();
        config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
        config.multicast = false;
        config.initialPeers = {"127.0.0.1"};
        config.announcementPeriod = 200ms;
        engine_ = rtps::Participant::create(config);
        ASSERT_NE(engine_, nullptr);
        rtps::ReaderConfig readerConfig;
        readerConfig.topicName = topicName;
        readerConfig.typeName = typeName;
        readerConfig.qos.reliability = vox::disc::ReliabilityKind::Reliable;
        // The reader gets the address of collector_, a member declared before engine_ and reader_
        // and so destroyed after them.
        reader_ = engine_->createReader(readerConfig, &collector_);
        ASSERT_NE(reader_, nullptr);
    }

    // True once at least one reader is matched, false after 20 s. A test with two readers needs
    // its own wait for a count of 2, and the reader's side has to be waited for separately.
    bool waitForMatch(DDS_DataWriter *writer)
    {
        return testsupport::waitUntil(
                [&] {
                    DDS_PublicationMatchedStatus status;
                    DDS_PublicationMatchedStatus_initialize(&status);
                    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                           status.current_count >= 1;
                },
                20s);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    Collector collector_;
    std::unique_ptr<rtps::Participant> engine_;
    std::shared_ptr<rtps::Reader> reader_;
};

}  // namespace typedtest

#endif
