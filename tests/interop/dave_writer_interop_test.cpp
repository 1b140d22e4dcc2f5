// A core writer of the presentation layer publishes keyed samples, serialized by the test type
// plug-in, to the readers of the other DDS implementations (the peers), which check every sample.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dave/service/dave_group.h"
#include "dave/participant/dave_participant.h"
#include "dave/service/dave_service.h"
#include "dave/writer/dave_writer.h"
#include "interop_peer_process.h"
#include "private_network.h"
#include "redevadi.h"
#include "test_support.h"
#include "test_type_plugin.h"
#include "zizo/zizo_worker.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCount = 20;
constexpr int kSize = 40;
constexpr int kTimeoutSeconds = 60;

using Message = interoptest::PeerMessage;

// SetUp builds a chain in which each object needs the one before it: worker factory, worker,
// participant, service, writer group, registered type. The writer comes last, in
// publishKeyedSamples, because its QoS differs per test. Calls on these objects share the single
// worker_ of the test's thread.
class DaveWriterInterop : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // A non-empty answer is the reason to skip. Nothing has been created by then, and
        // googletest still runs TearDown, which finds only null pointers.
        if (const std::string why = interoptest::preparePeerTest(GetParam()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        message_ = std::make_unique<interoptest::PeerMessageType>();
        ASSERT_TRUE(message_->valid());
        type_ = message_->type();

        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "dave-writer-interop");
        ASSERT_NE(nullptr, factory_);
        worker_ = ZIZOWorkerFactory_assertWorkerPerThread(factory_);
        DAVEParticipantProperty property;
        DAVEParticipantProperty_initialize(&property);
        DAVEParticipantSettings settings;
        DAVEParticipantSettings_initialize(&settings);
        settings.domainId = 0;
        std::strcpy(settings.threadParticipantId, "wI001");
        settings.initialPeerCount = 1;
        settings.initialPeers[0] = "9@127.0.0.1";
        // The second word is a fraction in units of 2^-32 s: 0x80000000 is 2^31, and 2^31 / 2^32 =
        // 0.5 s.
        settings.announcementPeriod = VOXNtpTime{0, 0x80000000u};  // 500 ms
        const DAVEGuidPrefix prefix{0x0A0B0C0Du, 0x99AABBCCu, 1};
        participant_ = DAVEParticipant_new(&prefix, nullptr, factory_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, &property, &settings, nullptr, 0, nullptr,
                                           nullptr, nullptr, nullptr, worker_);
        ASSERT_NE(nullptr, participant_);
        ASSERT_TRUE(DAVEParticipant_enable(participant_, nullptr, nullptr, nullptr, nullptr, nullptr, worker_));
        DAVEPsServiceProperty serviceProperty;
        DAVEPsServiceProperty_initialize(&serviceProperty);
        // The service is given the participant and the factory by pointer, so TearDown deletes it
        // before either of them.
        serviceProperty.participant = participant_;
        serviceProperty.workerFactory = factory_;
        service_ = DAVEPsService_new(&serviceProperty, worker_);
        ASSERT_NE(nullptr, service_);
        DAVEPsGroupProperty groupProperty;
        DAVEPsGroupProperty_initialize(&groupProperty);
        group_ = DAVEParticipant_createGroup(participant_, nullptr, nullptr, DAVE_OBJECT_KIND_WRITER_GROUP,
                                             &groupProperty, nullptr, 0, nullptr, worker_);
        ASSERT_NE(nullptr, group_);
        ASSERT_TRUE(DAVEPsGroup_enable(group_, nullptr, worker_));
        // The name registered here must be the one createLocalWriter is given later, or the writer
        // cannot be tied to this plug-in.
        ASSERT_TRUE(DAVEParticipant_registerType(participant_, nullptr, type_->plugin(), "interop::Message", nullptr,
                                                 worker_));
    }

    void TearDown() override
    {
        // Teardown runs in the reverse order of creation. Each step has its own null check because
        // a failed ASSERT in SetUp leaves the later members null, and EXPECT rather than ASSERT
        // lets the remaining steps run after one fails.
        if (writer_ != nullptr) {
            EXPECT_TRUE(DAVEParticipant_destroyLocalWriter(participant_, nullptr, group_, writer_, worker_));
        }
        if (group_ != nullptr) {
            EXPECT_TRUE(DAVEParticipant_destroyGroup(participant_, nullptr, group_, worker_));
        }
        if (service_ != nullptr) {
            EXPECT_TRUE(DAVEPsService_delete(service_, nullptr, worker_));
        }
        if (participant_ != nullptr) {
            // The order is wakeup, shutdown, delete: the participant is stopped before its memory
            // goes.
            DAVEParticipant_preShutdownWakeup(participant_, nullptr, worker_);
            EXPECT_TRUE(DAVEParticipant_shutdown(participant_, nullptr, worker_));
            EXPECT_TRUE(DAVEParticipant_delete(participant_, nullptr, worker_));
        }
        // The factory goes last, since worker_ came from it and is passed to every call above.
        if (factory_ != nullptr) {
            ZIZOWorkerFactory_delete(factory_);
        }
    }

    std::unique_ptr<interoptest::PeerMessageType> message_;
    testsupport::TestType *type_ = nullptr;  // message_'s
    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
    DAVEParticipant *participant_ = nullptr;
    DAVEPsService *service_ = nullptr;
    DAVEPsGroup *group_ = nullptr;
    DAVEPsWriter *writer_ = nullptr;

    /* The peer's reader checks every sample, in order; `batchSamples` > 0 makes the writer batch
     * that many samples (the last batch goes when the writer waits for acknowledgments). */
    void publishKeyedSamples(int32_t batchSamples)
    {
        // The peer gets the count, text size and timeout as arguments, so it expects exactly what
        // the loop below writes. It is started before the writer exists, and discovery has to
        // bring the two together.
        interoptest::PeerProcess peer(GetParam(),
                                      {"sub", "reliable", std::to_string(kCount), std::to_string(kSize), "0",
                                       std::to_string(kTimeoutSeconds)},
                                      true);
        ASSERT_TRUE(peer.started());

        DAVEPsWriterQos qos;
        DAVEPsWriterQos_initialize(&qos);
        qos.history.kind = 1;  // keep all, as the peer's reader
        // The run puts 20 samples, one dispose and one unregister into the writer, 22 changes in
        // all, so 64 leaves room for them even if the peer has acknowledged none yet.
        qos.maxSamples = 64;
        qos.reliability.maxBlockingTime = VOXNtpTime{10, 0};
        if (batchSamples > 0) {
            qos.batch.enable = 1;
            qos.batch.maxSamples = batchSamples;
            qos.batch.maxDataBytes = -1;
        }
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // The writer is kept in a member so that TearDown destroys it even when an assertion below
        // leaves this method early.
        writer_ = DAVEParticipant_createLocalWriter(participant_, &reason, nullptr, group_, "interop_topic",
                                                    "interop::Message", 0, &qos, nullptr, 0, worker_);
        ASSERT_NE(nullptr, writer_);
        ASSERT_TRUE(DAVEPsWriter_enable(writer_, &reason, worker_));
        // The result is kept instead of asserted, so that without a match the writing is skipped
        // but the peer is still waited for and its exit code checked.
        const bool matched = testsupport::waitUntil(
                [&] {
                    DAVEPublicationMatchedStatus status{};
                    DAVEPsWriter_getPublicationMatchStatus(writer_, &status, VOX_FALSE, worker_);
                    return status.currentCount > 0;
                },
                std::chrono::seconds(kTimeoutSeconds));
        EXPECT_TRUE(matched);
        if (matched) {
            // The peer's volatile reader takes only what is written once it has matched the writer too.
            EXPECT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
            auto *message = static_cast<Message *>(type_->createSample());
            for (int id = 1; id <= kCount; ++id) {
                message->id = id;
                // The text is derived from the id and the size alone, which lets the receiving
                // side work out what each sample must hold.
                ASSERT_TRUE(type_->setString(message, "msg", interoptest::peerText(id, kSize).c_str()));
                EXPECT_TRUE(DAVEPsWriter_writeInternal(writer_, nullptr, &reason, -1, nullptr, nullptr, message,
                                                       nullptr, worker_))
                        << std::hex << reason;
            }
            // A dispose and an unregister the peer's reader receives as instance changes.
            message->id = 1;
            EXPECT_TRUE(DAVEPsWriter_disposeInternal(writer_, &reason, nullptr, nullptr, message, nullptr, worker_));
            message->id = 2;
            EXPECT_TRUE(DAVEPsWriter_unregisterInstanceInternal(writer_, &reason, nullptr, message, nullptr, nullptr,
                                                                worker_));
            type_->deleteSample(message);
            const VOXNtpTime wait{kTimeoutSeconds, 0};
            // Waiting while the writer is still alive lets it resend what the peer has missed.
            // Destroying it first could lose the last changes.
            EXPECT_EQ(DAVE_RETCODE_OK, DAVEPsWriter_waitForAcknowledgments(writer_, &wait, worker_));
        }
        // The peer's exit code is its verdict on the samples: 0 means that its checks passed.
        EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0);
    }
};

TEST_P(DaveWriterInterop, KeyedSamplesReachThePeersReader)
{
    publishKeyedSamples(0);
}

TEST_P(DaveWriterInterop, BatchedKeyedSamplesReachThePeersReaderInOrder)
{
    // 20 is not a multiple of 6: three full batches carry ids 1 to 18, and ids 19 and 20 are left
    // over, so a batch that the samples alone do not fill is tested too.
    publishKeyedSamples(6);
}

INSTANTIATE_TEST_SUITE_P(Peers, DaveWriterInterop, ::testing::ValuesIn(interoptest::peerPaths()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             // The index keeps the names unique, as googletest requires, even if
                             // two paths give the same peer name.
                             return interoptest::peerName(info.param) + "_" + std::to_string(info.index);
                         });

}  // namespace
