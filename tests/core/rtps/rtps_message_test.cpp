/*
 * Checks the RTPS wire format from both ends: what MessageBuilder writes is compared with
 * hand-written hex, and what parseMessage hands to a SubmessageVisitor is compared with what was
 * written. Fixtures list submessages only, since a helper puts the 20-octet header in front, and
 * the header constants and the prefix given to the builders must therefore agree. The parser tests
 * use visitors that copy what they are shown, so results can be examined after the parse returns.
 * Hostile input is covered by a table of single defects and by seeded random damage. The last test
 * holds localData, the path that takes a change without a message, to the result of building and
 * parsing that message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rtps/rtps_local_delivery.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_param.h"
#include "test_support.h"

using namespace vox::rtps;

namespace {

using testsupport::hex;

// These twelve octets are also the tail of kHeader. A change to one without the other breaks the
// comparisons of built messages with fixtures.
const GuidPrefix kPrefix{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Shares no octet with kPrefix, so a source taken for a destination, or an INFO_SRC that had no
// effect, shows up in the comparisons.
const GuidPrefix kOther{0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xcb};
// The letters "RTPS", protocol version 2.5, the vendor id 01 21 and the octets of kPrefix: 4 + 2 +
// 2 + 12 = 20 octets.
const char *kHeader = "52 54 50 53 02 05 01 21 01 02 03 04 05 06 07 08 09 0a 0b 0c";
// Entity ids keep their octet order in both endiannesses: this one reads 00 00 01 02 in the
// little-endian fixtures as well as in the big-endian ones.
constexpr EntityId kWriter{0x00000102};
constexpr EntityId kReader{0x00000107};

// Both sides of a comparison go through this function, so the spacing of a fixture does not matter
// and a mismatch prints as readable octets. Each octet is followed by a space, the last one too.
std::string toHex(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        // The high half comes first: 0xc7 gives "c", then "7".
        text += digits[b >> 4];
        text += digits[b & 15];
        text += ' ';
    }
    return text;
}

// An empty string leaves the header alone, which the parser takes as a valid message.
std::vector<uint8_t> message(const std::string &submessages)
{
    return hex(std::string(kHeader) + " " + submessages);
}

/* Records what the parser delivers. */
struct Recorder : SubmessageVisitor {
    // Grows in step with `contexts`: entry i of both belongs to the same delivered submessage.
    // INFO_* and PAD submessages leave no entry here.
    std::vector<std::string> order;
    std::vector<ReceiveContext> contexts;
    // This and the other single records are overwritten by each submessage of their kind, so they
    // hold the last one. A test that needs several of one kind brings its own visitor.
    DataSubmessage data;
    std::vector<uint8_t> dataPayload;
    DataFragSubmessage dataFrag;
    std::vector<uint8_t> fragPayload;
    HeartbeatSubmessage heartbeat;
    HeartbeatFragSubmessage heartbeatFrag;
    AckNackSubmessage ackNack;
    NackFragSubmessage nackFrag;
    GapSubmessage gap;

    void onData(const ReceiveContext &c, const DataSubmessage &m) override
    {
        record("DATA", c);
        data = m;
        // The copied record still refers to the octets by pointer and size. The payload is
        // therefore copied here, while the parsed buffer is certain to exist. With a size of 0 the
        // range is empty and the copy is cleared.
        dataPayload.assign(m.payload, m.payload + m.payloadSize);
    }
    void onDataFrag(const ReceiveContext &c, const DataFragSubmessage &m) override
    {
        record("DATA_FRAG", c);
        dataFrag = m;
        // Copied for the same reason as the payload of a DATA. For the last fragment of a sample
        // this can be shorter than the fragment size.
        fragPayload.assign(m.payload, m.payload + m.payloadSize);
    }
    void onHeartbeat(const ReceiveContext &c, const HeartbeatSubmessage &m) override
    {
        record("HEARTBEAT", c);
        heartbeat = m;
    }
    void onHeartbeatFrag(const ReceiveContext &c, const HeartbeatFragSubmessage &m) override
    {
        record("HEARTBEAT_FRAG", c);
        heartbeatFrag = m;
    }
    void onAckNack(const ReceiveContext &c, const AckNackSubmessage &m) override
    {
        record("ACKNACK", c);
        ackNack = m;
    }
    void onNackFrag(const ReceiveContext &c, const NackFragSubmessage &m) override
    {
        record("NACK_FRAG", c);
        nackFrag = m;
    }
    void onGap(const ReceiveContext &c, const GapSubmessage &m) override
    {
        record("GAP", c);
        gap = m;
    }
    void record(const char *what, const ReceiveContext &c)
    {
        order.push_back(what);
        // Stored by value because the receiver state changes as the parse goes on: an INFO_SRC
        // later in the message must not alter what was seen with an earlier DATA.
        contexts.push_back(c);
    }
};

// Sixteen different octets, a0 to af, so a shifted, reversed or cut key hash cannot compare equal.
KeyHash testKeyHash()
{
    KeyHash key{};
    for (int i = 0; i < 16; ++i) {
        key[i] = static_cast<uint8_t>(0xa0 + i);
    }
    return key;
}

}  // namespace

/* Each fixture was written out by hand from the wire layout: header, then each submessage's id,
 * flags, octetsToNextHeader and body in the endianness of its E flag. */
TEST(MessageBuilder, HeartbeatLittleEndian)
{
    MessageBuilder b(kPrefix);
    // The last two arguments are the final and the liveliness flag. Final alone with the
    // endianness bit gives flags 03. The last sequence number has both halves set because it
    // travels as two 32-bit words, high word first, each little-endian: 01 00 00 00 then 02 00 00
    // 00, which a plain 64-bit little-endian integer would not match. The body is 4 + 4 + 8 + 8 +
    // 4 = 28 octets, 0x1c.
    b.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, (int64_t{1} << 32) | 2, 5,
                true, false);
    EXPECT_EQ(toHex(message("07 03 1c 00  00 00 03 c7  00 00 03 c2  00 00 00 00 01 00 00 00"
                      "  01 00 00 00 02 00 00 00  05 00 00 00")),
              toHex(b.bytes()));
}

TEST(MessageBuilder, AckNackBigEndianWithTwoBitmapWords)
{
    MessageBuilder b(kPrefix, false);
    SequenceNumberSet set;
    set.base = 5;
    // Bits count from the base and from the top of each 32-bit word. 5 is bit 0, so the first word
    // is 80 00 00 00. 37 is bit 32 and 44 is bit 39, the first and eighth of the second word, so
    // it is 81 00 00 00.
    ASSERT_TRUE(set.add(5));
    ASSERT_TRUE(set.add(37));
    ASSERT_TRUE(set.add(44));
    // The size reaches up to the highest number added: 44 - 5 + 1 = 40, which takes two bitmap
    // words.
    EXPECT_EQ(40u, set.numBits);
    // Neither the endianness nor the final flag is set, hence flags 00. The length is 4 + 4 + 8 +
    // 4 + 8 + 4 = 32, written 00 20 in network order.
    b.ackNack(kEntityIdSedpSubscriptionsReader, kEntityIdSedpSubscriptionsWriter, set, 7, false);
    EXPECT_EQ(toHex(message("06 00 00 20  00 00 04 c7  00 00 04 c2  00 00 00 00 00 00 00 05  00 00 00 28"
                      "  80 00 00 00  81 00 00 00  00 00 00 07")),
              toHex(b.bytes()));
}

TEST(MessageBuilder, DataWithKeyHashStatusInfoAndPayload)
{
    MessageBuilder b(kPrefix);
    const KeyHash key = testKeyHash();
    const uint32_t status = kStatusInfoDisposed;
    // Gives the complete list with its sentinel: 20 octets of key hash, 8 of status info and 4 of
    // sentinel. The status value stays in network order, 00 00 00 01, even though the parameter
    // headers around it are little-endian.
    const auto qos = encodeInlineQos(&key, &status);
    const auto payload = hex("00 01 00 00 2a 00 00 00");
    // Flags 07 are endianness, inline QoS and data. The 0x10 in the body is the distance from just
    // behind that field to the inline QoS: two entity ids and the sequence number. The length is
    // 20 + 32 + 8 = 60, 0x3c.
    b.data(kEntityIdUnknown, kWriter, 3, qos.data(), qos.size(), payload.data(), payload.size(), false);
    EXPECT_EQ(toHex(message("15 07 3c 00  00 00 10 00  00 00 00 00  00 00 01 02  00 00 00 00 03 00 00 00"
                      "  70 00 10 00 a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af"
                      "  71 00 04 00 00 00 00 01  01 00 00 00"
                      "  00 01 00 00 2a 00 00 00")),
              toHex(b.bytes()));
}

/* A big-endian builder writes every field in network order, counts the padding of an unaligned
 * payload in its encapsulation options, and gives a DATA longer than the length field holds the
 * length 0 ("to the end of the message"). */
TEST(MessageBuilder, BigEndianTimestampAndDataAndALastDataPastTheLengthField)
{
    MessageBuilder b(kPrefix, false);
    // The fraction has its top bit set, so it also checks that the second word is treated as
    // unsigned.
    b.infoTimestamp(Time{0x12345678, 0x80000000u});
    // Six octets need two of padding to reach a multiple of four. The builder therefore writes 02
    // into the last octet of the options and appends 00 00, and the length becomes 20 + 8 = 28,
    // 0x1c.
    const auto payload = hex("00 00 00 00 2a 2b");
    b.data(kReader, kWriter, 0x100000002, nullptr, 0, payload.data(), payload.size(), false);
    const auto qos = hex("00 01 00 00");  // the sentinel alone
    // Key only but without a payload: the flags are 02, inline QoS alone, with neither the data
    // nor the key bit.
    b.data(kReader, kWriter, 3, qos.data(), qos.size(), nullptr, 0, true);
    EXPECT_EQ(toHex(message("09 00 00 08  12 34 56 78 80 00 00 00"
                            "  15 04 00 1c  00 00 00 10  00 00 01 07 00 00 01 02  00 00 00 01 00 00 00 02"
                            "  00 00 00 02 2a 2b 00 00"
                            "  15 02 00 18  00 00 00 10  00 00 01 07 00 00 01 02  00 00 00 00 00 00 00 03"
                            "  00 01 00 00")),
              toHex(b.bytes()));

    MessageBuilder large(kPrefix);
    // 70001 octets are padded to 70004. With the 20 octets of the fixed part that is more than the
    // 65535 a 16-bit length can express, which forces the length 0.
    std::vector<uint8_t> big(70001, 0x5a);
    // A real encapsulation header replaces the filler, so the options start at 0 and the padding
    // count written there can be recognized.
    big[0] = 0x00;
    big[1] = 0x01;
    big[2] = 0x00;
    big[3] = 0x00;
    large.data(kReader, kWriter, 1, nullptr, 0, big.data(), big.size(), false);
    // The 24 octets are the submessage header of 4 and the fixed part of a DATA of 20.
    ASSERT_EQ(kHeaderSize + 24 + 70004, large.size());
    const std::vector<uint8_t> &bytes = large.bytes();
    EXPECT_EQ(toHex({bytes.begin() + kHeaderSize, bytes.begin() + kHeaderSize + 4}), toHex(hex("15 05 00 00")));
    EXPECT_EQ(bytes[kHeaderSize + 24 + 3], 3);  // three octets of padding, counted in the options
    // The last octet of the payload proper, then the three of padding.
    EXPECT_EQ(toHex({bytes.end() - 4, bytes.end()}), toHex(hex("5a 00 00 00")));
    Recorder r;
    ASSERT_EQ(ParseResult::Ok, parseMessage(bytes.data(), bytes.size(), r));
    ASSERT_EQ(std::vector<std::string>{"DATA"}, r.order);
    // The parser takes the padding off again by the count in the options, so the reader gets the
    // 70001 octets that were passed in.
    EXPECT_EQ(big.size(), r.data.payloadSize);
    EXPECT_TRUE(r.data.paddingRemoved);
}

/* The one-step INFO_TS + DATA makes the bytes of the two calls, whatever the DATA carries and
 * whatever came before it. */
TEST(MessageBuilder, TimestampedDataIsTheTimestampThenTheData)
{
    // An inline QoS goes into the message as it was encoded, so its endianness has to match the
    // builder's. The first of these is for the big-endian cases, the second for the little-endian
    // ones.
    const auto qosBig = hex("00 01 00 00");  // the sentinel alone, in either endianness
    const auto qosLittle = hex("01 00 00 00");
    const auto payload = hex("00 01 00 00 2a 2b 2c 2d 2e");
    struct Case {
        bool little;
        std::size_t qosSize;
        std::size_t payloadSize;
        bool keyOnly;
        std::size_t padBefore;  // a PAD of this many octets first (0: none)
    };
    // The sizes cover no payload, an encapsulation header alone (4), and each amount of padding: 5
    // and 9 need three octets, 6 needs two, 7 needs one. The two cases with a PAD change what
    // stands in front of the timestamp.
    const Case cases[] = {
            {true, 0, 0, false, 0},  {true, 0, 4, false, 0}, {true, 0, 5, false, 0},  {true, 4, 9, false, 0},
            {true, 4, 0, true, 0},   {false, 0, 6, false, 0}, {false, 4, 7, true, 0}, {true, 0, 6, false, 3},
            {false, 4, 5, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "little " << c.little << " qos " << c.qosSize << " payload "
                                          << c.payloadSize << " key " << c.keyOnly << " pad " << c.padBefore);
        MessageBuilder twoCalls(kPrefix, c.little);
        MessageBuilder oneCall(kPrefix, c.little);
        for (MessageBuilder *b : {&twoCalls, &oneCall}) {
            // Puts a submessage in front in both builders, so the timestamp does not directly
            // follow the message header.
            b->infoDestination(kOther);
            if (c.padBefore != 0) {
                b->pad(c.padBefore);
            }
        }
        const Time time{0x12345678, 0x80000001u};
        // Absent parts are passed as a null pointer with size 0, for the inline QoS here and for
        // the payload below.
        const uint8_t *q = c.qosSize == 0 ? nullptr : c.little ? qosLittle.data() : qosBig.data();
        const uint8_t *p = c.payloadSize != 0 ? payload.data() : nullptr;
        twoCalls.infoTimestamp(time);
        twoCalls.data(kReader, kWriter, 0x100000002, q, c.qosSize, p, c.payloadSize, c.keyOnly);
        oneCall.timestampedData(time, kReader, kWriter, 0x100000002, q, c.qosSize, p, c.payloadSize, c.keyOnly);
        EXPECT_EQ(toHex(twoCalls.bytes()), toHex(oneCall.bytes()));
        Recorder r;
        // Equal bytes could still be equally wrong, so the result must also be a message the
        // parser accepts.
        EXPECT_EQ(ParseResult::Ok, parseMessage(oneCall.bytes().data(), oneCall.size(), r));
    }
}

TEST(MessageBuilder, InterpreterSubmessagesGapAndFragments)
{
    MessageBuilder b(kPrefix);
    b.infoDestination(kOther);
    b.infoTimestamp(Time{0x12345678, 0x80000000u});
    // Has no body at all: the flag 02 beside the endianness bit says that there is no timestamp
    // from here on.
    b.infoTimestampInvalidate();
    b.infoSource(ProtocolVersion{2, 5}, VendorId{0x01, 0x0f}, kOther);
    SequenceNumberSet gapList;
    // An empty list: the gap is then the range from the start up to the number before the base,
    // here 10 and 11. It is written as a bit count of 0 with no bitmap words.
    gapList.base = 12;
    b.gap(kEntityIdUnknown, kWriter, 10, gapList);
    const auto fragment = hex("f0 f1 f2 f3");
    // Sequence number 1, starting at fragment 2, one fragment of 4 octets, from a sample of 10.
    // Fragment 2 is octets 4 to 7 of the sample, so it is full. The distance to the inline QoS is
    // 28 here (0x1c) because the fragment fields stand behind the sequence number.
    b.dataFrag(kEntityIdUnknown, kWriter, 1, 2, 1, 4, 10, nullptr, 0, fragment.data(), fragment.size(), false);
    FragmentNumberSet missing;
    missing.base = 1;
    missing.add(1);
    // Fragments 1 and 3 are bits 0 and 2 of a three-bit set: 0xa0000000, which in little-endian
    // order ends in a0.
    missing.add(3);
    b.nackFrag(kReader, kWriter, 1, missing, 2);
    b.heartbeatFrag(kEntityIdUnknown, kWriter, 1, 3, 1);
    // Three octets are asked for and four written, so that the next submessage would start
    // aligned.
    b.pad(3);
    EXPECT_EQ(toHex(message("0e 01 0c 00  c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 ca cb"
                      "  09 01 08 00  78 56 34 12 00 00 00 80"
                      "  09 03 00 00"
                      "  0c 01 14 00  00 00 00 00 02 05 01 0f  c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 ca cb"
                      "  08 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 0a 00 00 00"
                      "  00 00 00 00 0c 00 00 00  00 00 00 00"
                      "  16 01 24 00  00 00 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                      "  02 00 00 00 01 00 04 00 0a 00 00 00  f0 f1 f2 f3"
                      "  12 01 20 00  00 00 01 07 00 00 01 02  00 00 00 00 01 00 00 00"
                      "  01 00 00 00 03 00 00 00 00 00 00 a0  02 00 00 00"
                      "  13 01 18 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00  03 00 00 00 01 00 00 00"
                      "  01 01 04 00  00 00 00 00")),
              toHex(b.bytes()));
}

TEST(MessageParser, RoundTripDeliversEveryFieldAndTheReceiverState)
{
    MessageBuilder b(kPrefix);
    const KeyHash key = testKeyHash();
    // Two status bits at once, to see that they are combined into one value and come back
    // together.
    const uint32_t status = kStatusInfoUnregistered | kStatusInfoDisposed;
    const auto qos = encodeInlineQos(&key, &status);
    const auto payload = hex("00 01 00 00 2a 00 00 00");
    b.infoDestination(kOther);
    b.infoTimestamp(Time{100, 7});
    b.data(kEntityIdUnknown, kWriter, 3, qos.data(), qos.size(), payload.data(), payload.size(), false);
    // Stands between the DATA and the rest on purpose: what precedes it must keep the source from
    // the header, what follows must see the new one.
    b.infoSource(ProtocolVersion{2, 4}, VendorId{0x01, 0x10}, kOther);
    b.heartbeat(kReader, kWriter, 1, 3, 9, false, true);
    SequenceNumberSet state;
    // No bits are set, so the reader asks for nothing and acknowledges what lies below the base, 1
    // to 3.
    state.base = 4;
    b.ackNack(kReader, kWriter, state, 11, true);
    const auto fragment = hex("f8 f9");
    // Fragment 3 of a 10-octet sample in 4-octet fragments is the short last one: 10 - 2 * 4 = 2
    // octets. The final argument marks the payload as a key.
    b.dataFrag(kReader, kWriter, 2, 3, 1, 4, 10, qos.data(), qos.size(), fragment.data(), fragment.size(), true);

    Recorder r;
    ParseStatistics stats;
    ASSERT_EQ(ParseResult::Ok, parseMessage(b.bytes().data(), b.size(), r, &stats));
    EXPECT_EQ((std::vector<std::string>{"DATA", "HEARTBEAT", "ACKNACK", "DATA_FRAG"}), r.order);
    EXPECT_EQ(0u, stats.invalidSubmessages);
    // The three INFO submessages are counted here, though they do not reach the visitor: 3 + 4
    // delivered = 7.
    EXPECT_EQ(7u, stats.submessages);

    const ReceiveContext &c0 = r.contexts[0];
    EXPECT_EQ(kPrefix, c0.sourcePrefix);
    // Comes from the INFO_DST, which is still in force two submessages later.
    EXPECT_EQ(kOther, c0.destinationPrefix);
    EXPECT_EQ(kVendorIdOwn, c0.sourceVendor);
    EXPECT_TRUE(c0.haveTimestamp);
    EXPECT_EQ((Time{100, 7}), c0.timestamp);
    EXPECT_EQ(kWriter, r.data.writerId);
    EXPECT_EQ(3, r.data.writerSn);
    EXPECT_TRUE(r.data.hasData);
    EXPECT_FALSE(r.data.hasKey);
    EXPECT_TRUE(r.data.qos.hasKeyHash);
    EXPECT_EQ(key, r.data.qos.keyHash);
    EXPECT_EQ(status, r.data.qos.statusInfo);
    EXPECT_EQ(payload, r.dataPayload);

    /* INFO_SRC replaces the source and drops the timestamp. */
    const ReceiveContext &c1 = r.contexts[1];
    EXPECT_EQ(kOther, c1.sourcePrefix);
    EXPECT_EQ((ProtocolVersion{2, 4}), c1.sourceVersion);
    EXPECT_EQ((VendorId{0x01, 0x10}), c1.sourceVendor);
    EXPECT_FALSE(c1.haveTimestamp);
    EXPECT_EQ(1, r.heartbeat.firstSn);
    EXPECT_EQ(3, r.heartbeat.lastSn);
    EXPECT_EQ(9u, r.heartbeat.count);
    EXPECT_TRUE(r.heartbeat.liveliness);
    EXPECT_FALSE(r.heartbeat.final);
    EXPECT_EQ(4, r.ackNack.readerSnState.base);
    EXPECT_EQ(0u, r.ackNack.readerSnState.numBits);
    EXPECT_TRUE(r.ackNack.final);
    EXPECT_EQ(11u, r.ackNack.count);

    /* Last fragment of a 10-octet sample in 4-octet fragments: 2 octets. */
    EXPECT_EQ(3u, r.dataFrag.fragmentStartingNum);
    EXPECT_EQ(10u, r.dataFrag.sampleSize);
    EXPECT_TRUE(r.dataFrag.hasKey);
    EXPECT_TRUE(r.dataFrag.qos.hasKeyHash);
    EXPECT_EQ(fragment, r.fragPayload);
}

TEST(MessageParser, BigEndianDataAndLastSubmessageWithoutLength)
{
    /* DATA in big-endian with a big-endian inline QoS (status info 2: unregistered, no key hash),
     * then a HEARTBEAT whose octetsToNextHeader is 0: it runs to the end of the message. */
    const auto bytes = message("15 02 00 20  00 00 00 10  00 00 00 00  00 00 01 02  00 00 00 00 00 00 00 04"
                               "  00 71 00 04 00 00 00 02  00 01 00 00"
                               "  07 00 00 00  00 00 00 00  00 00 01 02  00 00 00 00 00 00 00 01"
                               "  00 00 00 00 00 00 00 04  00 00 00 01");
    // The DATA has flags 02: big-endian, an inline QoS, no data and no key. A heartbeat length of
    // 0 taken literally would leave no body to read, so the Ok below depends on it meaning the
    // rest of the message.
    Recorder r;
    ASSERT_EQ(ParseResult::Ok, parseMessage(bytes.data(), bytes.size(), r));
    ASSERT_EQ((std::vector<std::string>{"DATA", "HEARTBEAT"}), r.order);
    EXPECT_FALSE(r.data.littleEndian);
    EXPECT_EQ(4, r.data.writerSn);
    EXPECT_FALSE(r.data.hasData);
    EXPECT_FALSE(r.data.qos.hasKeyHash);
    // The list holds just this parameter. The missing key hash must be reported as absent and not
    // as one of zeros.
    EXPECT_EQ(kStatusInfoUnregistered, r.data.qos.statusInfo);
    EXPECT_EQ(4, r.heartbeat.lastSn);
}

/* A DATA whose fixed part is longer than ours (octetsToInlineQos past 16, no inline QoS): what
 * lies between is skipped and the payload read from where the offset leads. */
TEST(MessageParser, DataWithALongerFixedPartSkipsToItsPayload)
{
    // The offset 0x14 is 20, four more than the 16 of the known fields, and the four ee octets
    // fill the difference. The payload starts behind them, and 4 + 20 + 8 gives the length 0x20.
    const auto bytes = message("15 05 20 00  00 00 14 00  00 00 00 00 00 00 01 02  00 00 00 00 03 00 00 00"
                               "  ee ee ee ee  00 01 00 00  0a 0b 0c 0d");
    Recorder r;
    ASSERT_EQ(ParseResult::Ok, parseMessage(bytes.data(), bytes.size(), r));
    ASSERT_EQ((std::vector<std::string>{"DATA"}), r.order);
    EXPECT_EQ(3, r.data.writerSn);
    EXPECT_FALSE(r.data.hasInlineQos);
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 0x0a, 0x0b, 0x0c, 0x0d}), r.dataPayload);
}

/* The DATA submessages of one message are read each on its own: what one's inline QoS, payload
 * or flags said does not carry over to the next (the parse keeps one record for the message). */
TEST(MessageParser, EachDataOfAMessageIsReadOnItsOwn)
{
    // Recorder would keep the last DATA alone, so this test notes the relevant fields of each one,
    // with its own copy of the payload.
    struct Seen {
        bool qos;
        bool keyHash;
        uint32_t status;
        bool key;
        bool padding;
        std::vector<uint8_t> payload;
    };
    struct Datas : SubmessageVisitor {
        std::vector<Seen> seen;
        void onData(const ReceiveContext &, const DataSubmessage &m) override
        {
            seen.push_back(Seen{m.hasInlineQos, m.qos.hasKeyHash, m.qos.statusInfo, m.hasKey, m.paddingRemoved,
                                std::vector<uint8_t>(m.payload, m.payload + m.payloadSize)});
        }
    };
    const KeyHash key = testKeyHash();
    const uint32_t status = kStatusInfoDisposed;
    const auto qos = encodeInlineQos(&key, &status);
    const auto padded = hex("00 01 00 00 2a");
    const auto aligned = hex("00 01 00 00 2a 2b 2c 2d");
    MessageBuilder b(kPrefix);
    // Submessages with and without inline QoS, padding and key alternate, so a field left over
    // from one would contradict what is expected of the next. The third has an inline QoS and no
    // payload after one that had a payload and no inline QoS.
    b.data(kReader, kWriter, 1, qos.data(), qos.size(), padded.data(), padded.size(), true);
    b.data(kReader, kWriter, 2, nullptr, 0, aligned.data(), aligned.size(), false);
    b.data(kReader, kWriter, 3, qos.data(), qos.size(), nullptr, 0, true);
    b.data(kReader, kWriter, 4, nullptr, 0, padded.data(), padded.size(), false);
    Datas d;
    ASSERT_EQ(ParseResult::Ok, parseMessage(b.bytes().data(), b.size(), d));
    ASSERT_EQ(4u, d.seen.size());
    const bool withQos[] = {true, false, true, false};
    // The third was sent as key only, but without payload octets no key bit is set, so false is
    // expected.
    const bool keyOnly[] = {true, false, false, false};
    const bool paddingRemoved[] = {true, false, false, true};
    const std::vector<uint8_t> payloads[] = {padded, aligned, {}, padded};
    // This payload needed no padding and can be compared whole. The padded ones are compared by
    // size below: 5 octets travel as 8 and must come back as 5.
    EXPECT_EQ(aligned, d.seen[1].payload);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(withQos[i], d.seen[i].qos);
        EXPECT_EQ(withQos[i], d.seen[i].keyHash);
        EXPECT_EQ(withQos[i] ? status : 0u, d.seen[i].status);
        EXPECT_EQ(keyOnly[i], d.seen[i].key);
        EXPECT_EQ(paddingRemoved[i], d.seen[i].padding);
        /* The padded ones carry the padding's count in their options octet. */
        EXPECT_EQ(payloads[i].size(), d.seen[i].payload.size());
    }
}

TEST(MessageParser, UnknownSubmessagesAreSkippedAndCounted)
{
    // The two unknown ids use different endiannesses. The length of a skipped submessage must
    // still be read by its own E flag: 00 04 read as little-endian would be 1024 and run past the
    // end.
    const auto bytes = message("80 01 08 00  de ad be ef de ad be ef"
                               "  7f 00 00 04  00 00 00 00"
                               "  07 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                               "  00 00 00 00 00 00 00 00  01 00 00 00");
    Recorder r;
    ParseStatistics stats;
    // Skipping is not an error: the result stays Ok and the heartbeat behind the unknown ones is
    // delivered.
    ASSERT_EQ(ParseResult::Ok, parseMessage(bytes.data(), bytes.size(), r, &stats));
    EXPECT_EQ((std::vector<std::string>{"HEARTBEAT"}), r.order);
    EXPECT_EQ(2u, stats.unknownSubmessages);
    EXPECT_EQ(0, r.heartbeat.lastSn);  // empty writer: last = first - 1
}

TEST(MessageParser, BadHeadersAreRefusedWhole)
{
    // Each entry differs from a valid header in one respect, so that each check is exercised
    // alone.
    const std::vector<std::vector<uint8_t>> cases = {
        hex("52 54 50 53 02 05 01 21 01 02 03 04 05 06 07 08 09 0a 0b"),    // 19 octets
        hex("52 54 50 58 02 05 01 21 01 02 03 04 05 06 07 08 09 0a 0b 0c"), // not RTPS
        hex("52 54 50 53 03 00 01 21 01 02 03 04 05 06 07 08 09 0a 0b 0c"), // major 3
        hex("52 54 50 53 01 00 01 21 01 02 03 04 05 06 07 08 09 0a 0b 0c"), // major 1
    };
    // One counter record goes through all the calls: the four cases and the null buffer add up to
    // the 5 checked below.
    ParseStatistics stats;
    for (const auto &bytes : cases) {
        Recorder r;
        EXPECT_EQ(ParseResult::BadHeader, parseMessage(bytes.data(), bytes.size(), r, &stats));
    }
    Recorder r;
    // A null buffer with a size that looks long enough has to be refused before anything is read.
    EXPECT_EQ(ParseResult::BadHeader, parseMessage(nullptr, 40, r, &stats));
    EXPECT_EQ(5u, stats.badHeaders);
    /* A header alone is a valid, empty message. */
    const auto empty = message("");
    EXPECT_EQ(ParseResult::Ok, parseMessage(empty.data(), empty.size(), r, &stats));
}

TEST(MessageParser, InvalidSubmessagesDropTheRestOfTheMessage)
{
    // A valid heartbeat for sequence numbers 1 to 2, used before and after each defect.
    const std::string heartbeatOk = "07 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                                    "  00 00 00 00 02 00 00 00  01 00 00 00";
    struct Case {
        const char *name;
        std::string submessage;
    };
    // The octets are valid apart from the named defect. Some need arithmetic. A last number of 2
    // with first 5 is too low, as 4 would be the lowest allowed. A bitmap of 0x40 bits needs 8
    // octets, which leaves none for the count. Fragments 3 and 4 are claimed of a sample that has
    // three: 10 octets in fragments of 4. Two fragments of 4 octets need 8 and get 4.
    const Case cases[] = {
        {"truncated submessage header", "07 01"},
        {"length past the end", "07 01 40 00  00 00 00 00"},
        {"heartbeat first 0", "07 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 00 00 00 00"
                              "  00 00 00 00 02 00 00 00  01 00 00 00"},
        {"heartbeat last < first - 1", "07 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 05 00 00 00"
                                       "  00 00 00 00 02 00 00 00  01 00 00 00"},
        {"heartbeat short", "07 01 18 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                            "  00 00 00 00 02 00 00 00"},
        {"acknack 257 bits", "06 01 18 00  00 00 01 07 00 00 01 02  00 00 00 00 01 00 00 00  01 01 00 00"
                             "  00 00 00 00"},
        {"acknack bitmap cut", "06 01 1c 00  00 00 01 07 00 00 01 02  00 00 00 00 01 00 00 00  40 00 00 00"
                               "  00 00 00 80  01 00 00 00"},
        {"acknack base 0 asking for 0", "06 01 1c 00  00 00 01 07 00 00 01 02  00 00 00 00 00 00 00 00"
                                        "  01 00 00 00  80 00 00 00  01 00 00 00"},
        {"data sn 0", "15 05 18 00  00 00 10 00  00 00 00 00 00 00 01 02  00 00 00 00 00 00 00 00"
                      "  00 01 00 00"},
        {"data sn negative", "15 05 18 00  00 00 10 00  00 00 00 00 00 00 01 02  ff ff ff ff 01 00 00 00"
                             "  00 01 00 00"},
        {"data short of its sequence number", "15 05 10 00  00 00 10 00  00 00 00 00 00 00 01 02  00 00 00 00"},
        {"data with D and K", "15 0d 18 00  00 00 10 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                              "  00 01 00 00"},
        {"data octetsToInlineQos 12", "15 05 18 00  00 00 0c 00  00 00 00 00 00 00 01 02"
                                      "  00 00 00 00 01 00 00 00  00 01 00 00"},
        {"data octetsToInlineQos past end", "15 05 18 00  00 00 40 00  00 00 00 00 00 00 01 02"
                                            "  00 00 00 00 01 00 00 00  00 01 00 00"},
        {"data payload without encapsulation", "15 05 16 00  00 00 10 00  00 00 00 00 00 00 01 02"
                                               "  00 00 00 00 01 00 00 00  00 01"},
        {"inline qos without sentinel", "15 03 1c 00  00 00 10 00  00 00 00 00 00 00 01 02"
                                        "  00 00 00 00 01 00 00 00  71 00 04 00 00 00 00 01"},
        {"inline qos length not aligned", "15 03 20 00  00 00 10 00  00 00 00 00 00 00 01 02"
                                          "  00 00 00 00 01 00 00 00  71 00 03 00 00 00 00 01  01 00 00 00"},
        {"inline qos length past end", "15 03 1c 00  00 00 10 00  00 00 00 00 00 00 01 02"
                                       "  00 00 00 00 01 00 00 00  71 00 40 00 01 00 00 00"},
        {"key hash of 8 octets", "15 03 24 00  00 00 10 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                                 "  70 00 08 00 01 02 03 04 05 06 07 08  01 00 00 00"},
        {"data_frag starting 0", "16 01 24 00  00 00 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                                 "  00 00 00 00 01 00 04 00 0a 00 00 00  f0 f1 f2 f3"},
        {"data_frag size 0", "16 01 24 00  00 00 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                             "  01 00 00 00 01 00 00 00 0a 00 00 00  f0 f1 f2 f3"},
        {"data_frag fragment above sample", "16 01 24 00  00 00 1c 00  00 00 00 00 00 00 01 02"
                                            "  00 00 00 00 01 00 00 00  01 00 00 00 01 00 10 00 0a 00 00 00"
                                            "  f0 f1 f2 f3"},
        {"data_frag past last fragment", "16 01 24 00  00 00 1c 00  00 00 00 00 00 00 01 02"
                                         "  00 00 00 00 01 00 00 00  03 00 00 00 02 00 04 00 0a 00 00 00"
                                         "  f0 f1 f2 f3"},
        {"data_frag payload short", "16 01 24 00  00 00 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                                    "  01 00 00 00 02 00 04 00 0a 00 00 00  f0 f1 f2 f3"},
        {"gap start 0", "08 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 00 00 00 00"
                        "  00 00 00 00 0c 00 00 00  00 00 00 00"},
        {"nack_frag 300 bits", "12 01 1c 00  00 00 01 07 00 00 01 02  00 00 00 00 01 00 00 00"
                               "  01 00 00 00 2c 01 00 00 02 00 00 00"},
        {"heartbeat_frag fragment 0", "13 01 18 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                                      "  00 00 00 00 01 00 00 00"},
        /* Sequence numbers above {0x7fffffff, 0}: no arithmetic on them may overflow downstream. */
        {"gap list reaching past the top", "08 01 28 00  00 00 01 07 00 00 01 02  ad 00 00 03 ad 00 ac ff"
                                           "  ff ff ff 7f bb ff ff ff  5b 00 00 00  00 59 00 00 02 01 01 01"
                                           "  01 01 01 01"},
        {"gap list ending one above the top", "08 01 20 00  00 00 01 07 00 00 01 02  00 00 00 00 01 00 00 00"
                                              "  ff ff ff 7f 00 00 00 00  02 00 00 00  c0 00 00 00"},
        {"gap start above the top", "08 01 1c 00  00 00 01 07 00 00 01 02  ff ff ff 7f ff ff ff ff"
                                    "  00 00 00 00 01 00 00 00  00 00 00 00"},
        {"heartbeat last INT64_MAX", "07 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                                     "  ff ff ff 7f ff ff ff ff  01 00 00 00"},
        {"heartbeat first above the top", "07 01 1c 00  00 00 00 00 00 00 01 02  ff ff ff 7f 01 00 00 00"
                                          "  ff ff ff 7f 01 00 00 00  01 00 00 00"},
        {"acknack base at INT64_MAX", "06 01 1c 00  00 00 01 07 00 00 01 02  ff ff ff 7f ff ff ff ff"
                                      "  01 00 00 00  80 00 00 00  01 00 00 00"},
        {"data sn above the top", "15 05 18 00  00 00 10 00  00 00 00 00 00 00 01 02  ff ff ff 7f 01 00 00 00"
                                  "  00 01 00 00"},
        {"heartbeat_frag sn INT64_MAX", "13 01 18 00  00 00 00 00 00 00 01 02  ff ff ff 7f ff ff ff ff"
                                        "  01 00 00 00 01 00 00 00"},
        {"nack_frag set past fragment 2^32-1", "12 01 20 00  00 00 01 07 00 00 01 02  00 00 00 00 01 00 00 00"
                                               "  ff ff ff ff 02 00 00 00  c0 00 00 00  01 00 00 00"},
        {"info_ts short", "09 01 04 00  00 00 00 00"},
        {"info_dst short", "0e 01 08 00  00 00 00 00 00 00 00 00"},
        {"info_src short", "0c 01 10 00  00 00 00 00 02 05 01 0f  c0 c1 c2 c3 c4 c5 c6 c7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        /* One good submessage first: it is delivered; the bad one and what follows are not. */
        const auto bytes = message(heartbeatOk + " " + c.submessage + " " + heartbeatOk);
        // Fresh for each case, so the single heartbeat and the single invalid submessage counted
        // below belong to this case alone.
        Recorder r;
        ParseStatistics stats;
        EXPECT_EQ(ParseResult::InvalidSubmessage, parseMessage(bytes.data(), bytes.size(), r, &stats));
        EXPECT_EQ((std::vector<std::string>{"HEARTBEAT"}), r.order);
        EXPECT_EQ(1u, stats.invalidSubmessages);
    }
}

/* A reader's preemptive ACKNACK with a base below 1 and no bits (a form some implementations
 * send before they know what a writer has) is the empty set at 1: acknowledges nothing, asks
 * for nothing, and is delivered rather than dropped as invalid. */
TEST(MessageParser, AnEmptyAckNackBelowOneIsTheEmptySetAtOne)
{
    const std::string heartbeatOk = "07 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                                    "  00 00 00 00 02 00 00 00  01 00 00 00";
    // The bases are 0, -1 and the lowest 64-bit value, all with a bit count of 0. With a bit set,
    // a base of 0 would ask for sample 0 and is refused in the table above.
    const char *bases[] = {"00 00 00 00 00 00 00 00", "ff ff ff ff ff ff ff ff", "00 00 00 80 00 00 00 00"};
    for (const char *base : bases) {
        SCOPED_TRACE(base);
        const auto bytes = message(std::string("06 01 18 00  00 00 01 07 00 00 01 02  ") + base +
                                   "  00 00 00 00  05 00 00 00 " + heartbeatOk);
        Recorder r;
        ParseStatistics stats;
        EXPECT_EQ(ParseResult::Ok, parseMessage(bytes.data(), bytes.size(), r, &stats));
        // The heartbeat that follows shows that the parse went on after the ACKNACK.
        EXPECT_EQ((std::vector<std::string>{"ACKNACK", "HEARTBEAT"}), r.order);
        EXPECT_EQ(0u, stats.invalidSubmessages);
        // The base is raised to 1 before the visitor sees it, so receivers do not have to deal
        // with numbers below the first valid one.
        EXPECT_EQ(1, r.ackNack.readerSnState.base);
        EXPECT_EQ(0u, r.ackNack.readerSnState.numBits);
        EXPECT_EQ(5u, r.ackNack.count);
    }
}

TEST(MessageParser, InvalidInputIsLoggedAtRemoteLevelOnly)
{
    // Has to exist before the parse, or messages logged by it would be missed.
    testsupport::LogCapture capture;
    // The length of 64 reaches past the 4 octets that follow, which makes the submessage invalid.
    const auto bytes = message("07 01 40 00  00 00 00 00");
    Recorder r;
    EXPECT_EQ(ParseResult::InvalidSubmessage, parseMessage(bytes.data(), bytes.size(), r));
    EXPECT_EQ(0u, capture.count());  // remote-status level is off by default
}

/* The highest number taken from the wire is still accepted, in a set and alone. */
TEST(MessageParser, SequenceNumbersUpToTheTopAreAccepted)
{
    // The top is 0x7fffffff in the high word and 0 in the low one. That leaves 2^32 - 1 below the
    // largest 64-bit value, so adding a small offset to an accepted number cannot overflow. The
    // GAP uses the top as its start, as the base of its list and, through the one bit set, as a
    // member.
    const auto bytes = message("08 01 20 00  00 00 01 07 00 00 01 02  ff ff ff 7f 00 00 00 00"
                               "  ff ff ff 7f 00 00 00 00  01 00 00 00  00 00 00 80"
                               "  07 01 1c 00  00 00 00 00 00 00 01 02  00 00 00 00 01 00 00 00"
                               "  ff ff ff 7f 00 00 00 00  01 00 00 00");
    Recorder r;
    ASSERT_EQ(ParseResult::Ok, parseMessage(bytes.data(), bytes.size(), r));
    EXPECT_EQ((std::vector<std::string>{"GAP", "HEARTBEAT"}), r.order);
    EXPECT_EQ(kSequenceNumberMax, r.gap.gapStart);
    EXPECT_TRUE(r.gap.gapList.contains(kSequenceNumberMax));
    EXPECT_EQ(kSequenceNumberMax, r.heartbeat.lastSn);
}

TEST(NumberSet, AddAndContainsWithinTheWindow)
{
    SequenceNumberSet set;
    set.base = 100;
    // With base 100 the 256 bits cover 100 to 355, so 99 and 356 lie just outside. A refused add
    // reports false and must leave the set as it was.
    EXPECT_FALSE(set.add(99));
    EXPECT_FALSE(set.add(356));
    EXPECT_TRUE(set.add(355));
    // One number at the far end stretches the set to its full size: 355 - 100 + 1 = 256.
    EXPECT_EQ(256u, set.numBits);
    EXPECT_TRUE(set.contains(355));
    // Inside the window but never added: the bits between must stay clear.
    EXPECT_FALSE(set.contains(354));
    EXPECT_FALSE(set.contains(356));
    EXPECT_FALSE(set.contains(99));
}

TEST(ParameterList, ReaderSkipsPadsAndStopsAtSentinel)
{
    // A pad parameter of 8 octets, a string parameter of 12, the sentinel of 4, and two octets
    // that belong to whatever follows the list.
    const auto list = hex("00 00 04 00 ff ff ff ff  05 00 08 00 04 00 00 00 61 62 63 00  01 00 00 00 ee ee");
    ParameterListReader reader(list.data(), list.size(), true);
    Parameter p;
    // The first call already returns the string: the pad parameter is passed over without being
    // reported.
    ASSERT_TRUE(reader.next(&p));
    EXPECT_EQ(kPidTopicName, p.id);
    // Four octets of string size, which counts the terminating zero, then "abc" and that zero.
    EXPECT_EQ(8, p.length);
    EXPECT_FALSE(reader.next(&p));
    // next() returns false both at the end and on a broken list, so this is how a caller tells the
    // two apart.
    EXPECT_FALSE(reader.malformed());
    // 8 + 12 + 4: the sentinel is included and the two octets behind it are untouched. The sum
    // tells where the data after the list begins.
    EXPECT_EQ(24u, reader.consumed());

    std::vector<uint8_t> out;
    ByteWriter w(&out);
    ParameterListWriter writer(w);
    writer.add(kPidPad, "\xff\xff\xff\xff", 4);
    writer.addString(kPidTopicName, "abc");
    // Writes the sentinel that ends the expected octets.
    writer.finish();
    EXPECT_EQ(hex("00 00 04 00 ff ff ff ff  05 00 08 00 04 00 00 00 61 62 63 00  01 00 00 00"), out);
}

/* Random corruptions of valid messages: the parser must never read outside the datagram (the
 * sanitizer builds check that) and must hand out only views inside it. */
TEST(MessageParser, SurvivesRandomCorruption)
{
    MessageBuilder b(kPrefix);
    const KeyHash key = testKeyHash();
    const uint32_t status = kStatusInfoDisposed;
    const auto qos = encodeInlineQos(&key, &status);
    const auto payload = hex("00 01 00 00 2a 00 00 00 01 02 03 04");
    b.infoTimestamp(Time{1, 2});
    b.data(kReader, kWriter, 3, qos.data(), qos.size(), payload.data(), payload.size(), false);
    // Fragments 1 and 2 of a 10-octet sample, 8 octets in all, so damage can reach a submessage
    // that carries several fragments.
    b.dataFrag(kReader, kWriter, 2, 1, 2, 4, 10, qos.data(), qos.size(), payload.data(), 8, false);
    SequenceNumberSet set;
    set.base = 1;
    // Forty bits in two words, which gives the bit count and the bitmap in the ACKNACK and the GAP
    // something to disagree about once damaged.
    set.add(40);
    b.ackNack(kReader, kWriter, set, 1, false);
    b.gap(kReader, kWriter, 1, set);
    FragmentNumberSet frags;
    frags.base = 1;
    frags.add(2);
    b.nackFrag(kReader, kWriter, 1, frags, 1);
    b.heartbeat(kReader, kWriter, 1, 3, 1, false, false);
    const std::vector<uint8_t> original = b.bytes();

    struct Bounds : SubmessageVisitor {
        const uint8_t *begin;
        const uint8_t *end;
        // An empty view may have any pointer, null included. Otherwise both ends of the view must
        // lie within the buffer.
        bool inside(const uint8_t *p, std::size_t n) const { return n == 0 || (p >= begin && p + n <= end); }
        void onData(const ReceiveContext &, const DataSubmessage &m) override
        {
            EXPECT_TRUE(inside(m.payload, m.payloadSize));
            EXPECT_TRUE(inside(m.inlineQos, m.inlineQosSize));
        }
        void onDataFrag(const ReceiveContext &, const DataFragSubmessage &m) override
        {
            EXPECT_TRUE(inside(m.payload, m.payloadSize));
            // A damaged message can claim up to 65535 fragments of 65535 octets, and that product
            // does not fit a signed 32-bit int. Converting one factor to size_t first keeps the
            // limit correct where size_t has 64 bits.
            EXPECT_LE(m.payloadSize, std::size_t{m.fragmentsInSubmessage} * m.fragmentSize);
        }
        void onAckNack(const ReceiveContext &, const AckNackSubmessage &m) override
        {
            EXPECT_LE(m.readerSnState.numBits, 256u);
        }
    };
    // A fixed seed makes the same damage in each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> bytes = original;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Starts from an intact copy with one to four octets replaced, so many messages stay
            // valid far enough to reach the deeper checks.
            bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
        }
        // About one message in four is also cut, to any length from 0 to one less than the whole.
        if (rng() % 4 == 0) {
            bytes.resize(rng() % bytes.size());
        }
        /* Exact-size copy so that any over-read is outside the allocation. */
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        Bounds v;
        // Both bounds must be set before the parse, because the visitor gives them no initial
        // value.
        v.begin = exact.data();
        v.end = exact.data() + exact.size();
        // The result is ignored: a damaged message may be accepted or refused, and just the views
        // handed out matter here.
        parseMessage(exact.data(), exact.size(), v);
    }
}

namespace {

// Keeps each acknowledgment as a whole, with its ranges, so a test can tell a refused submessage
// (none received) from an empty one.
struct AppAckRecorder : SubmessageVisitor {
    std::vector<AppAckSubmessage> received;
    void onAppAck(const ReceiveContext &, const AppAckSubmessage &m) override { received.push_back(m); }
};

}  // namespace

/* The application-acknowledgment submessage: byte layout by hand, a round trip in both
 * endiannesses, skipped from another vendor (its own submessage of that id), and refused when its
 * ranges are out of order or too many. */
TEST(MessageAppAck, LayoutRoundTripOtherVendorAndMalformed)
{
    MessageBuilder little(kPrefix);
    // Base 5, two ranges with both ends included, count 3. On the wire the count comes before the
    // number of ranges, and {12, 12} stands for a single sample. The length is 4 + 4 + 8 + 4 + 4 +
    // 2 * 16 = 56, 0x38.
    little.appAck(kReader, kWriter, 5, {{7, 9}, {12, 12}}, 3);
    EXPECT_EQ(toHex(little.bytes()),
              toHex(message("81 01 38 00 00 00 01 07 00 00 01 02 00 00 00 00 05 00 00 00 03 00 00 00 02 00 00 00 "
                            "00 00 00 00 07 00 00 00 00 00 00 00 09 00 00 00 "
                            "00 00 00 00 0c 00 00 00 00 00 00 00 0c 00 00 00")));
    for (bool littleEndian : {true, false}) {
        MessageBuilder b(kPrefix, littleEndian);
        // Numbers above 2^32 have something in both 32-bit words, so a reader that swapped or
        // dropped one would fail.
        b.appAck(kReader, kWriter, (SequenceNumber{1} << 32) + 2, {{(SequenceNumber{1} << 32) + 4, (SequenceNumber{1} << 32) + 6}}, 9);
        AppAckRecorder r;
        ParseStatistics stats;
        ASSERT_EQ(parseMessage(b.bytes().data(), b.size(), r, &stats), ParseResult::Ok);
        ASSERT_EQ(r.received.size(), 1u) << littleEndian;
        EXPECT_EQ(r.received[0].readerId, kReader);
        EXPECT_EQ(r.received[0].writerId, kWriter);
        EXPECT_EQ(r.received[0].base, (SequenceNumber{1} << 32) + 2);
        EXPECT_EQ(r.received[0].count, 9u);
        ASSERT_EQ(r.received[0].ranges.size(), 1u);
        EXPECT_EQ(r.received[0].ranges[0].second, (SequenceNumber{1} << 32) + 6);
    }

    // Another vendor's message: the same octets are that vendor's own submessage, skipped.
    MessageBuilder other(kPrefix, true, VendorId{0x01, 0x10});
    // The vendor in the message header decides the meaning of this id, so the builder is given a
    // vendor other than our own.
    other.appAck(kReader, kWriter, 5, {}, 1);
    AppAckRecorder skipped;
    ParseStatistics stats;
    // Counted as unknown and passed over, not refused as invalid.
    EXPECT_EQ(parseMessage(other.bytes().data(), other.size(), skipped, &stats), ParseResult::Ok);
    EXPECT_TRUE(skipped.received.empty());
    EXPECT_EQ(stats.unknownSubmessages, 1u);

    struct Malformed {
        const char *name;
        std::vector<std::pair<SequenceNumber, SequenceNumber>> ranges;
        SequenceNumber base;
    };
    std::vector<std::pair<SequenceNumber, SequenceNumber>> many;
    // The `<=` makes one range more than the limit. They are single numbers two apart (10, 12, 14
    // and so on), so they are in order and do not touch, and their number is the one thing wrong
    // with them.
    for (SequenceNumber i = 0; i <= static_cast<SequenceNumber>(kAppAckMaxRanges); ++i) {
        many.emplace_back(10 + 2 * i, 10 + 2 * i);
    }
    // Ranges must start at or above the base, run upwards and not share a number: in the third
    // case 9 is in both. The base itself must be at least 1.
    const Malformed cases[] = {
            {"range below base", {{3, 4}}, 5},
            {"range reversed", {{9, 7}}, 5},
            {"ranges overlap", {{7, 9}, {9, 10}}, 5},
            {"base zero", {}, 0},
    };
    for (const auto &c : cases) {
        MessageBuilder b(kPrefix);
        // The builder writes these as given, so it is the parser that refuses them.
        b.appAck(kReader, kWriter, c.base, c.ranges, 1);
        AppAckRecorder r;
        EXPECT_EQ(parseMessage(b.bytes().data(), b.size(), r), ParseResult::InvalidSubmessage) << c.name;
        EXPECT_TRUE(r.received.empty()) << c.name;
    }
    // The builder writes at most the limit; a count above it on the wire is refused.
    MessageBuilder capped(kPrefix);
    // The surplus range is left out without an error, and the message stays valid with exactly the
    // limit.
    capped.appAck(kReader, kWriter, 5, many, 1);
    AppAckRecorder r;
    ASSERT_EQ(parseMessage(capped.bytes().data(), capped.size(), r), ParseResult::Ok);
    ASSERT_EQ(r.received.size(), 1u);
    EXPECT_EQ(r.received[0].ranges.size(), kAppAckMaxRanges);
    std::vector<uint8_t> tooMany = capped.bytes();
    // Behind the submessage header of 4 octets come the two entity ids, the base and the count, 4
    // + 4 + 8 + 4 = 20, and then the number of ranges. The builder is little-endian, so this is
    // its low octet, and the limit plus one has to fit in it.
    tooMany[kHeaderSize + 4 + 20] = static_cast<uint8_t>(kAppAckMaxRanges + 1);  // the range count
    AppAckRecorder refused;
    EXPECT_EQ(parseMessage(tooMany.data(), tooMany.size(), refused), ParseResult::InvalidSubmessage);
    EXPECT_TRUE(refused.received.empty());
}

/* A change handed to a participant of the process without its message is read as the parse of
 * that message reads it: the payload as the DATA carries it (its padding counted in its options,
 * or left to the reader where the writer counted padding of its own), the inline QoS parsed
 * with our vendor's parameters, and every field; where the parse refuses the DATA, so does the
 * direct reading (the change then takes the message). */
TEST(LocalData, ReadsAsTheParseOfItsMessage)
{
    const KeyHash key = testKeyHash();
    const uint32_t status = kStatusInfoDisposed;
    const std::vector<uint8_t> keyAndStatus = encodeInlineQos(&key, &status);
    // Carries the parameters that are read as ours just when the vendor matches, hence
    // kVendorIdOwn in the call to localData below.
    InlineQos extras;
    extras.hasSampleIdentity = true;
    extras.sampleIdentity.writer = Guid{kOther, kWriter};
    extras.sampleIdentity.sn = 12;
    extras.hasWriteFlags = true;
    extras.writeFlags = 5;
    std::vector<uint8_t> own;
    {
        ByteWriter w(&own, true);
        ASSERT_TRUE(appendInlineQos(w, extras));
    }
    // appendInlineQos leaves the list open, and a list that is not closed is refused as invalid.
    own.insert(own.end(), {0x01, 0x00, 0x00, 0x00});  // the sentinel
    struct Case {
        const char *name;
        std::vector<uint8_t> payload;
        bool keyOnly;
        std::vector<uint8_t> qos;
        SequenceNumber sn;
    };
    // The payloads differ in who accounts for the padding. Nine octets get three from the message
    // and five get three as well. Eight octets whose options already say 2 need none, so that
    // count is the writer's and stays. Six octets need two while their options already say 1. The
    // last two cases have a list without an end and a sequence number below 1, which a DATA may
    // not have.
    const std::vector<Case> cases = {
            {"aligned", hex("00 01 00 00 2a 00 00 00"), false, {}, 1},
            {"padded by the message", hex("00 01 00 00 2a 00 00 00 07"), false, keyAndStatus, 2},
            {"three octets of padding", hex("00 01 00 00 2a"), false, {}, 3},
            {"padding the writer counted", hex("00 01 00 02 2a 00 00 00"), false, {}, 4},
            {"options with bits of their own", hex("00 01 00 01 2a 00"), false, {}, 5},
            {"shorter than its header", hex("00 01"), false, {}, 6},
            {"key only", hex("00 01 00 00 01 02 03 04"), true, keyAndStatus, 7},
            {"no payload", {}, true, keyAndStatus, 8},
            {"our vendor's parameters", hex("00 01 00 00 2a 00 00"), false, own, 9},
            {"a list without its sentinel", hex("00 01 00 00"), false, hex("70 00 04 00 01 02 03 04"), 10},
            {"sequence number 0", hex("00 01 00 00"), false, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        local::OutgoingChange change;
        change.source = kPrefix;
        change.timestamp = Time{100, 7};
        change.readerId = kReader;
        change.writerId = kWriter;
        change.sn = c.sn;
        // Null stands for "no inline QoS". The data() of an empty vector is not guaranteed to be
        // null, so the choice is made explicitly, here and for the payloads.
        change.qos = c.qos.empty() ? nullptr : c.qos.data();
        change.qosSize = c.qos.size();
        change.payload = c.payload.empty() ? nullptr : c.payload.data();
        change.payloadSize = c.payload.size();
        change.keyOnly = c.keyOnly;
        MessageBuilder b(GuidPrefix{});
        change.build(b);
        Recorder parsed;
        // Counts as read when the whole parse succeeds and something was delivered, so an Ok
        // without a submessage is not mistaken for a DATA.
        const bool parsedData = parseMessage(b.bytes().data(), b.size(), parsed) == ParseResult::Ok &&
                                !parsed.order.empty();

        std::vector<uint8_t> wire;
        // Produces the payload as the message would carry it, padding included. localData is given
        // this form and not the change's own octets, because it must take the padding off as the
        // parser does.
        wirePayload(change.payload, change.payloadSize, &wire);
        DataSubmessage direct;
        // The result refers to its payload by pointer, so `wire` has to stay alive until the
        // comparisons below are done.
        const bool read = localData(kReader, kWriter, c.sn, change.qos, change.qosSize,
                                    wire.empty() ? nullptr : wire.data(), wire.size(), c.keyOnly, kVendorIdOwn,
                                    &direct);
        // Refusing is a valid outcome as long as both paths refuse. An assertion, because the
        // field comparisons mean nothing when just one of them succeeded.
        ASSERT_EQ(parsedData, read);
        if (!read) {
            continue;
        }
        const DataSubmessage &m = parsed.data;
        EXPECT_EQ(m.readerId, direct.readerId);
        EXPECT_EQ(m.writerId, direct.writerId);
        EXPECT_EQ(m.writerSn, direct.writerSn);
        EXPECT_EQ(m.hasInlineQos, direct.hasInlineQos);
        EXPECT_EQ(m.inlineQosSize, direct.inlineQosSize);
        EXPECT_EQ(m.hasData, direct.hasData);
        EXPECT_EQ(m.hasKey, direct.hasKey);
        EXPECT_EQ(m.nonStandardPayload, direct.nonStandardPayload);
        EXPECT_EQ(m.paddingRemoved, direct.paddingRemoved);
        // Compared by content: the two views lie in different buffers, so their pointers would
        // differ.
        EXPECT_EQ(parsed.dataPayload,
                  std::vector<uint8_t>(direct.payload, direct.payload + direct.payloadSize));
        EXPECT_EQ(m.qos.hasKeyHash, direct.qos.hasKeyHash);
        EXPECT_EQ(m.qos.keyHash, direct.qos.keyHash);
        EXPECT_EQ(m.qos.hasStatusInfo, direct.qos.hasStatusInfo);
        EXPECT_EQ(m.qos.statusInfo, direct.qos.statusInfo);
        // The sample identity and write flags below depend on the vendor's parameters being
        // recognized on both paths.
        EXPECT_EQ(m.qos.vendorSpecific, direct.qos.vendorSpecific);
        EXPECT_EQ(m.qos.hasSampleIdentity, direct.qos.hasSampleIdentity);
        EXPECT_EQ(m.qos.sampleIdentity.sn, direct.qos.sampleIdentity.sn);
        EXPECT_EQ(m.qos.hasWriteFlags, direct.qos.hasWriteFlags);
        EXPECT_EQ(m.qos.writeFlags, direct.qos.writeFlags);
    }
    /* The heartbeat after the DATA: the ranges the parse takes. */
    EXPECT_TRUE(validHeartbeat(1, 0));
    EXPECT_TRUE(validHeartbeat(1, kSequenceNumberMax));
    EXPECT_FALSE(validHeartbeat(0, 3));
    // The last number may be one below the first, which says the writer holds nothing. For first 5
    // that is 4, so 3 is refused, and for first 1 it is 0, so -1 is refused.
    EXPECT_FALSE(validHeartbeat(5, 3));
    EXPECT_FALSE(validHeartbeat(1, -1));
}
