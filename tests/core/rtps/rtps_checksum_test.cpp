// The header extension and its checksum: the checksums of known texts, a message given a
// checksum reads back whole and valid in either endianness, any changed octet makes it wrong, and
// header extensions that do not hold what their flags say are refused by the checker and the
// parser alike.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rtps/rtps_checksum.h"
#include "rtps/rtps_message.h"

using namespace vox::rtps;

namespace {

const GuidPrefix kPrefix{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr EntityId kWriter{0x00000102};
constexpr EntityId kReader{0x00000107};

struct Counting : SubmessageVisitor {
    int heartbeats = 0;
    int data = 0;
    void onHeartbeat(const ReceiveContext &, const HeartbeatSubmessage &) override { ++heartbeats; }
    void onData(const ReceiveContext &, const DataSubmessage &) override { ++data; }
};

std::vector<uint8_t> plainMessage(bool little)
{
    MessageBuilder b(kPrefix, little);
    b.heartbeat(kReader, kWriter, 1, 3, 7, false, false);
    const uint8_t payload[8] = {0, 1, 0, 0, 'a', 'b', 'c', 0};
    b.data(kReader, kWriter, 4, nullptr, 0, payload, sizeof payload, false);
    return b.bytes();
}

/* A message whose first submessage is a header extension with `flags` and `body`. */
std::vector<uint8_t> withExtension(uint8_t flags, const std::vector<uint8_t> &body, bool little = true)
{
    const std::vector<uint8_t> plain = plainMessage(little);
    std::vector<uint8_t> m(plain.begin(), plain.begin() + kHeaderSize);
    const auto length = static_cast<uint16_t>(body.size());
    m.push_back(kSubmessageHeaderExtension);
    m.push_back(static_cast<uint8_t>(flags | (little ? kFlagEndianness : 0)));
    m.push_back(static_cast<uint8_t>(little ? length : length >> 8));
    m.push_back(static_cast<uint8_t>(little ? length >> 8 : length));
    m.insert(m.end(), body.begin(), body.end());
    m.insert(m.end(), plain.begin() + kHeaderSize, plain.end());
    return m;
}

}  // namespace

TEST(RtpsChecksum, KnownTexts)
{
    const std::string text = "123456789";
    const auto *octets = reinterpret_cast<const uint8_t *>(text.data());
    EXPECT_EQ(crc32c(octets, text.size()), 0xe3069283u);
    EXPECT_EQ(crc64(octets, text.size()), 0x995dc9bbdf1939faull);
    EXPECT_EQ(crc32c(nullptr, 0), 0u);
}

TEST(RtpsChecksum, EveryKindReadsBackValidAndTheMessageWhole)
{
    for (const bool little : {true, false}) {
        for (const ChecksumKind kind : {ChecksumKind::Crc32, ChecksumKind::Crc64, ChecksumKind::Md5}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (little ? " little" : " big"));
            const std::vector<uint8_t> plain = plainMessage(little);
            std::vector<uint8_t> sent;
            ASSERT_TRUE(addMessageChecksum(plain.data(), plain.size(), kind, little, &sent));
            ASSERT_EQ(sent.size(), plain.size() + kSubmessageHeaderSize + checksumSize(kind));
            EXPECT_EQ(sent[kHeaderSize], kSubmessageHeaderExtension);
            EXPECT_EQ((sent[kHeaderSize + 1] & kFlagHeaderExtensionChecksum) >> kFlagHeaderExtensionChecksumShift,
                      static_cast<int>(kind));
            EXPECT_EQ(checkMessageChecksum(sent.data(), sent.size()), ChecksumCheck::Valid);

            // The parse skips the extension and delivers what follows it.
            Counting seen;
            EXPECT_EQ(parseMessage(sent.data(), sent.size(), seen), ParseResult::Ok);
            EXPECT_EQ(seen.heartbeats, 1);
            EXPECT_EQ(seen.data, 1);

            std::vector<uint8_t> stripped;
            ASSERT_TRUE(removeHeaderExtension(sent.data(), sent.size(), &stripped));
            EXPECT_EQ(stripped, plain);

            // Any changed octet, the checksum's own included, makes it wrong.
            for (std::size_t i = 0; i < sent.size(); ++i) {
                if (i >= kHeaderSize && i < kHeaderSize + kSubmessageHeaderSize) {
                    continue;  // the extension's own header: changing it changes what is checked
                }
                std::vector<uint8_t> changed = sent;
                changed[i] ^= 0x10;
                ASSERT_EQ(checkMessageChecksum(changed.data(), changed.size()), ChecksumCheck::Wrong) << "octet " << i;
            }
        }
    }
}

TEST(RtpsChecksum, MessagesWithoutChecksumHaveNone)
{
    const std::vector<uint8_t> plain = plainMessage(true);
    EXPECT_EQ(checkMessageChecksum(plain.data(), plain.size()), ChecksumCheck::Absent);
    EXPECT_EQ(checkMessageChecksum(plain.data(), 10), ChecksumCheck::Absent);
    EXPECT_EQ(checkMessageChecksum(nullptr, 0), ChecksumCheck::Absent);
    std::vector<uint8_t> none;
    EXPECT_FALSE(removeHeaderExtension(plain.data(), plain.size(), &none));
    EXPECT_FALSE(addMessageChecksum(plain.data(), 12, ChecksumKind::Crc32, true, &none));

    // An extension with a length and a timestamp but no checksum: skipped, nothing to check.
    const std::vector<uint8_t> fields(12, 0);
    for (const bool little : {true, false}) {
        const auto m = withExtension(kFlagHeaderExtensionLength | kFlagHeaderExtensionTimestamp, fields, little);
        EXPECT_EQ(checkMessageChecksum(m.data(), m.size()), ChecksumCheck::Absent);
        Counting seen;
        EXPECT_EQ(parseMessage(m.data(), m.size(), seen), ParseResult::Ok);
        EXPECT_EQ(seen.heartbeats, 1);
    }
    // With every field and a parameter list (one parameter, then the sentinel).
    std::vector<uint8_t> all(4 + 8 + 4 + 8, 0xaa);
    all.insert(all.end(), 16, 0);  // MD5 field
    const std::vector<uint8_t> list = {0x00, 0x80, 4, 0, 1, 2, 3, 4, 0x01, 0x00, 0, 0};
    all.insert(all.end(), list.begin(), list.end());
    const auto m = withExtension(0xfe, all);
    EXPECT_EQ(checkMessageChecksum(m.data(), m.size()), ChecksumCheck::Wrong);
    Counting seen;
    EXPECT_EQ(parseMessage(m.data(), m.size(), seen), ParseResult::Ok);
    EXPECT_EQ(seen.data, 1);
}

TEST(RtpsChecksum, MalformedExtensionsAreRefused)
{
    const uint8_t crc32 = 1 << kFlagHeaderExtensionChecksumShift;
    const uint8_t md5 = 3 << kFlagHeaderExtensionChecksumShift;
    struct Case {
        const char *name;
        std::vector<uint8_t> message;
        bool checked;  // the checker sees an extension (it is first)
    };
    std::vector<Case> cases = {
            {"checksum longer than the body", withExtension(md5, std::vector<uint8_t>(8, 0)), true},
            {"every field, body of 4", withExtension(0xfe, std::vector<uint8_t>(4, 0)), true},
            {"length and timestamp, body of 8", withExtension(kFlagHeaderExtensionLength | kFlagHeaderExtensionTimestamp,
                                                              std::vector<uint8_t>(8, 0)),
             true},
            {"parameters without sentinel", withExtension(kFlagHeaderExtensionParameters, {0x00, 0x80, 0, 0}), true},
            {"parameter past the body",
             withExtension(kFlagHeaderExtensionParameters | crc32, {0, 0, 0, 0, 0x00, 0x80, 0x40, 0, 1, 0, 0, 0}), true},
    };
    // A length past the end of the message.
    {
        std::vector<uint8_t> m = withExtension(crc32, {0, 0, 0, 0});
        m[kHeaderSize + 2] = 0xf0;
        m[kHeaderSize + 3] = 0xff;
        cases.push_back({"length past the end", m, true});
    }
    // An extension that is not the first submessage.
    {
        const std::vector<uint8_t> plain = plainMessage(true);
        std::vector<uint8_t> m = plain;
        const std::vector<uint8_t> extension = {kSubmessageHeaderExtension, 0x01 | crc32, 4, 0, 0, 0, 0, 0};
        m.insert(m.end(), extension.begin(), extension.end());
        cases.push_back({"not the first submessage", m, false});
    }
    // Cut short inside the extension's header.
    {
        std::vector<uint8_t> m = withExtension(crc32, {0, 0, 0, 0});
        m.resize(kHeaderSize + 2);
        cases.push_back({"cut inside its header", m, false});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkMessageChecksum(c.message.data(), c.message.size()),
                  c.checked ? ChecksumCheck::Malformed : ChecksumCheck::Absent);
        Counting seen;
        ParseStatistics stats;
        EXPECT_EQ(parseMessage(c.message.data(), c.message.size(), seen, &stats), ParseResult::InvalidSubmessage);
        EXPECT_EQ(stats.invalidSubmessages, 1u);
        std::vector<uint8_t> out;
        if (c.checked && std::string(c.name) == "length past the end") {
            EXPECT_FALSE(removeHeaderExtension(c.message.data(), c.message.size(), &out));
        }
    }
    // Every cut of a valid checksummed message: no read outside it, never taken as valid but whole.
    const std::vector<uint8_t> plain = plainMessage(true);
    std::vector<uint8_t> sent;
    ASSERT_TRUE(addMessageChecksum(plain.data(), plain.size(), ChecksumKind::Md5, true, &sent));
    for (std::size_t n = 0; n < sent.size(); ++n) {
        const std::vector<uint8_t> cut(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(checkMessageChecksum(cut.data(), cut.size()), ChecksumCheck::Valid) << n;
    }
}
