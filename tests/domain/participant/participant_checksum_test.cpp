// wire_protocol.compute_crc and check_crc: a participant that computes checksums sends every
// message with a header extension holding the checksum of the kind its
// "dds.participant.wire_protocol.computed_crc_kind" property names; one that checks them drops a
// message whose checksum is wrong (counted among the corrupted messages of its protocol status)
// and takes one whose checksum is right or that carries none; one that does not check skips the
// extension and takes the message. Each test runs in a network namespace of its own (skipped
// where that cannot be had).
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "domain/dds_c_domain_participant_record.h"
#include "loopback_rtps.h"
#include "netio/netio_locator.h"
#include "private_network.h"
#include "redevadi.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_checksum.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "take_strings.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using testsupport::waitUntil;

namespace {

using Bytes = std::vector<uint8_t>;
using Socket = testsupport::LoopbackSocket;
using testsupport::engineOf;
constexpr auto destroy = testsupport::deleteParticipant;
constexpr auto discoveredCount = testsupport::discoveredParticipantCount;
constexpr auto runPrivately = testsupport::runPrivatelyOrSkip;

constexpr char kKindProperty[] = "dds.participant.wire_protocol.computed_crc_kind";

/* A participant over UDPv4 alone that announces itself to participants 0 to 4 on loopback. */
DDS_DomainParticipant *create(DDS_Long domain, bool compute, bool check, const char *kind = nullptr)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    DDS_StringSeq_set_length(&qos.discovery.initial_peers, 1);
    *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("[0-4]@127.0.0.1");
    qos.wire_protocol.compute_crc = compute ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    qos.wire_protocol.check_crc = check ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (kind != nullptr) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, kKindProperty, kind, DDS_BOOLEAN_FALSE);
    }
    DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

DDS_LongLong corruptedCount(DDS_DomainParticipant *p)
{
    DDS_DomainParticipantProtocolStatus status;
    DDS_DomainParticipantProtocolStatus_initialize(&status);
    EXPECT_EQ(DDS_DomainParticipant_get_participant_protocol_status(p, &status), DDS_RETCODE_OK);
    return status.interpreter_count_1;
}

/* The announcement of a made-up participant `n` of `domain` that is reached at `at`. */
Bytes announcement(uint32_t n, DDS_Long domain, const netio::Locator &at)
{
    GuidPrefix prefix{};
    prefix.fill(0x7c);
    std::memcpy(prefix.data() + 8, &n, 4);
    return testsupport::participantAnnouncement(prefix, domain, at, VOXNtpTime{1000, 0});
}

Bytes checksummed(const Bytes &message, ChecksumKind kind = ChecksumKind::Crc32)
{
    Bytes out;
    EXPECT_TRUE(addMessageChecksum(message.data(), message.size(), kind, true, &out));
    return out;
}

/* A reliable, keep-all string writer on `a` and reader on `b` of `topic`, once they match. */
void matchedStringPair(DDS_DomainParticipant *a, DDS_DomainParticipant *b, const char *topic, DDS_DataWriter **writer,
                       DDS_DataReader **reader)
{
    DDS_Topic *ta = DDS_DomainParticipant_create_topic(a, topic, DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *tb = DDS_DomainParticipant_create_topic(b, topic, DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(b, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    testsupport::createReliableKeepAllPair(publisher, ta, subscriber, tb, writer, reader);
    ASSERT_NE(*writer, nullptr);
    ASSERT_NE(*reader, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        DDS_PublicationMatchedStatus status;
        return DDS_DataWriter_get_publication_matched_status(*writer, &status) == DDS_RETCODE_OK &&
               status.current_count == 1;
    }));
}

}  // namespace

TEST(ParticipantChecksum, ParticipantsThatComputeAndCheckExchangeSamples)
{
    struct Case {
        const char *kind;  // the property's value (nullptr: absent)
        ChecksumKind sent;
    };
    const Case cases[] = {{nullptr, ChecksumKind::Crc32}, {"CRC_64", ChecksumKind::Crc64}, {"crc_128", ChecksumKind::Md5}};
    runPrivately([&] {
        DDS_Long domain = 41;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.kind != nullptr ? c.kind : "(absent)");
            ++domain;
            // Bound where participant 4 of the domain is announced to: what participant 0 sends.
            const Socket observer(static_cast<uint16_t>(7400 + 250 * domain + 10 + 2 * 4));
            ASSERT_TRUE(observer.bound());
            DDS_DomainParticipant *a = create(domain, true, true, c.kind);
            DDS_DomainParticipant *b = create(domain, true, true, c.kind);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);

            const Bytes seen = observer.receive(std::chrono::seconds(10));
            ASSERT_GE(seen.size(), kHeaderSize + kSubmessageHeaderSize);
            EXPECT_EQ(seen[kHeaderSize], kSubmessageHeaderExtension);
            EXPECT_EQ((seen[kHeaderSize + 1] & kFlagHeaderExtensionChecksum) >> kFlagHeaderExtensionChecksumShift,
                      static_cast<int>(c.sent));
            EXPECT_EQ(checkMessageChecksum(seen.data(), seen.size()), ChecksumCheck::Valid);

            DDS_DataWriter *writer = nullptr;
            DDS_DataReader *reader = nullptr;
            ASSERT_NO_FATAL_FAILURE(matchedStringPair(a, b, "Checked", &writer, &reader));
            constexpr int kSamples = 5;
            for (int i = 0; i < kSamples; ++i) {
                const std::string text = "sample " + std::to_string(i);
                ASSERT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), text.c_str(),
                                                     &DDS_HANDLE_NIL),
                          DDS_RETCODE_OK);
            }
            std::vector<std::string> got;
            EXPECT_TRUE(testsupport::takeStrings(reader, got, static_cast<std::size_t>(kSamples)));
            ASSERT_EQ(got.size(), static_cast<std::size_t>(kSamples));
            EXPECT_EQ(got.back(), "sample 4");
            // Nothing either received was dropped for its checksum.
            EXPECT_EQ(engineOf(a)->receiveStatistics().wrongChecksums, 0u);
            EXPECT_EQ(engineOf(b)->receiveStatistics().wrongChecksums, 0u);
            EXPECT_EQ(corruptedCount(b), 0);
            destroy(b);
            destroy(a);
        }
    });
}

TEST(ParticipantChecksum, LegacyOrUnknownKindSendsNoExtension)
{
    runPrivately([&] {
        const DDS_Long domain = 48;
        const Socket observer(static_cast<uint16_t>(7400 + 250 * domain + 10 + 2 * 4));
        ASSERT_TRUE(observer.bound());
        DDS_DomainParticipant *a = create(domain, true, false, "CRC_32_LEGACY");
        ASSERT_NE(a, nullptr);
        const Bytes seen = observer.receive(std::chrono::seconds(10));
        ASSERT_GE(seen.size(), kHeaderSize + kSubmessageHeaderSize);
        EXPECT_NE(seen[kHeaderSize], kSubmessageHeaderExtension);
        destroy(a);
    });
}

TEST(ParticipantChecksum, CheckingParticipantDropsWrongChecksumsAndTakesTheRest)
{
    runPrivately([&] {
        const DDS_Long domain = 49;
        DDS_DomainParticipant *checking = create(domain, false, true);
        DDS_DomainParticipant *trusting = create(domain, false, false);
        ASSERT_NE(checking, nullptr);
        ASSERT_NE(trusting, nullptr);
        // They find each other first (messages without a checksum are taken).
        ASSERT_TRUE(waitUntil([&] { return discoveredCount(checking) == 1 && discoveredCount(trusting) == 1; }));
        const Socket forger;
        ASSERT_TRUE(forger.bound());

        Bytes wrong = checksummed(announcement(1, domain, forger.locator()));
        wrong[kHeaderSize + kSubmessageHeaderSize] ^= 0x01;
        Bytes malformed = checksummed(announcement(2, domain, forger.locator()));
        malformed[kHeaderSize + 1] |= 3 << kFlagHeaderExtensionChecksumShift;  // MD5 in a 4-octet field
        struct Case {
            const char *name;
            Bytes message;
            bool checkingTakes;
        };
        const Case cases[] = {
                {"wrong CRC-32", wrong, false},
                {"malformed extension", malformed, false},
                {"right CRC-32", checksummed(announcement(3, domain, forger.locator())), true},
                {"right CRC-64", checksummed(announcement(4, domain, forger.locator()), ChecksumKind::Crc64), true},
                {"right MD5", checksummed(announcement(5, domain, forger.locator()), ChecksumKind::Md5), true},
                {"no checksum", announcement(6, domain, forger.locator()), true},
        };
        const netio::Locator toChecking = engineOf(checking)->metatrafficUnicastLocators().at(0);
        const netio::Locator toTrusting = engineOf(trusting)->metatrafficUnicastLocators().at(0);
        DDS_Long expectChecking = 1;
        DDS_Long expectTrusting = 1;
        DDS_LongLong expectDropped = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            forger.sendTo(toChecking, c.message);
            if (c.checkingTakes) {
                ++expectChecking;
                EXPECT_TRUE(waitUntil([&] { return discoveredCount(checking) == expectChecking; }));
            } else {
                ++expectDropped;
                EXPECT_TRUE(waitUntil([&] { return engineOf(checking)->receiveStatistics().wrongChecksums ==
                                                   static_cast<uint64_t>(expectDropped); }));
                EXPECT_EQ(corruptedCount(checking), expectDropped);
                EXPECT_EQ(discoveredCount(checking), expectChecking);
            }
            // The participant that does not check skips a well-formed extension whatever its
            // checksum, and refuses a malformed one as it refuses any malformed submessage.
            forger.sendTo(toTrusting, c.message);
            if (std::string(c.name) != "malformed extension") {
                ++expectTrusting;
                EXPECT_TRUE(waitUntil([&] { return discoveredCount(trusting) == expectTrusting; }));
            } else {
                EXPECT_TRUE(waitUntil([&] { return corruptedCount(trusting) == 1; }));
            }
        }
        EXPECT_EQ(engineOf(trusting)->receiveStatistics().wrongChecksums, 0u);
        destroy(trusting);
        destroy(checking);
    });
}

namespace {

/* Replaces every "abc" of a message by "xyz" (the sample's text; nothing else of the message
 * holds those octets). */
void replaceAbc(void *count, uint8_t *message, size_t length)
{
    for (size_t i = 0; i + 3 <= length; ++i) {
        if (std::memcmp(message + i, "abc", 3) == 0) {
            std::memcpy(message + i, "xyz", 3);
            ++*static_cast<int *>(count);
        }
    }
}

/* Takes whatever the reader holds now. */
std::vector<std::string> takeNow(DDS_DataReader *reader)
{
    std::vector<std::string> got;
    (void) testsupport::takeStrings(reader, got, 0);
    return got;
}

}  // namespace

// The tampering listener sees each message a participant sends as it leaves, after the checksum:
// a peer that does not check takes the changed sample, one that checks drops it (and takes it
// once the listener is removed and the writer repairs it). NULL removes the listener; a NULL
// participant is refused.
TEST(ParticipantChecksum, ATamperingListenerChangesWhatLeavesAfterTheChecksum)
{
    struct Case {
        const char *name;
        bool checked;  // the writer's side computes checksums and the reader's side checks them
    };
    const Case cases[] = {{"unchecked", false}, {"checked", true}};
    runPrivately([&] {
        DDS_Long domain = 60;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ++domain;
            DDS_DomainParticipant *a = create(domain, c.checked, false);
            DDS_DomainParticipant *b = create(domain, false, c.checked);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            DDS_DataWriter *writer = nullptr;
            DDS_DataReader *reader = nullptr;
            ASSERT_NO_FATAL_FAILURE(matchedStringPair(a, b, "Tampered", &writer, &reader));

            int replaced = 0;
            const DAVEMessageTamperingListener listener{&replaced, &replaceAbc};
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_tampering_listener(a, &listener));
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "abc 1", &DDS_HANDLE_NIL));
            std::vector<std::string> got;
            if (!c.checked) {
                EXPECT_TRUE(testsupport::takeStrings(reader, got, 1));
                ASSERT_EQ(got.size(), 1u);
                EXPECT_EQ(got[0], "xyz 1");
            } else {
                EXPECT_TRUE(waitUntil([&] { return engineOf(b)->receiveStatistics().wrongChecksums > 0; }));
                EXPECT_TRUE(takeNow(reader).empty());
            }
            EXPECT_GT(replaced, 0);

            ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_tampering_listener(a, nullptr));
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "abc 2", &DDS_HANDLE_NIL));
            got.clear();
            EXPECT_TRUE(testsupport::takeStrings(reader, got, c.checked ? 2u : 1u));
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), "abc 2");
            if (c.checked) {
                EXPECT_EQ(got.front(), "abc 1");  // repaired once the listener was gone
            }
            destroy(b);
            destroy(a);
        }
    });
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_set_tampering_listener(nullptr, nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: self")) << log.joined();
}
