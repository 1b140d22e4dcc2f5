/* The inline QoS a change carries beyond key hash and status info: related sample identity,
 * coherent-set marks and our own parameters (sample identity, source GUIDs, flags, cookie, end
 * of a coherent set), encoded and parsed again, and what a list from another vendor keeps. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rtps/rtps_message.h"
#include "rtps/rtps_param.h"

using namespace vox::rtps;

namespace {

// Checks inline QoS in both directions: appendInlineQos() writes the fields as a parameter list,
// and parseInlineQos(), called directly or by way of a whole message, reads them back. The helpers
// make distinct GUIDs from a seed, fill an InlineQos and encode it between a key hash and the
// sentinel. The sender's vendor matters only on the message path, where it is given to the
// MessageBuilder and decides which parameters count; a direct parse is given no vendor. The cookie
// is held as a plain pointer and length, so its buffer has to outlive the InlineQos that refers to
// it.
Guid guidOf(uint8_t seed)
{
    Guid guid;
    for (std::size_t i = 0; i < guid.prefix.size(); ++i) {
        guid.prefix[i] = static_cast<uint8_t>(seed + i);
    }
    // The entity id moves with the seed as well, so two GUIDs differ in both parts: seed 1 gives
    // 0x103, seed 5 gives 0x107.
    guid.entityId = EntityId{0x00000102u + seed};
    return guid;
}

// The numbers and GUIDs differ from field to field, so a value that lands in the wrong field shows
// up in the comparison.
InlineQos everything(const std::vector<uint8_t> &cookie)
{
    InlineQos qos;
    qos.hasRelatedSampleIdentity = true;
    // Both 32-bit halves are non-zero, 3 above and 7 below, which makes 12884901895. Halves that
    // are swapped or cut off on the way would change the number.
    qos.relatedSampleIdentity = SampleIdentity{guidOf(1), (int64_t{3} << 32) | 7};
    qos.hasCoherentSet = true;
    qos.coherentSetStart = 41;
    qos.hasGroupCoherentSet = true;
    qos.groupCoherentSetStart = 9;
    qos.hasGroupSeqNum = true;
    qos.groupSeqNum = 12;
    qos.hasSampleIdentity = true;
    qos.sampleIdentity = SampleIdentity{guidOf(2), 99};
    qos.hasSourceGuid = true;
    qos.sourceGuid = guidOf(3);
    qos.hasRelatedSourceGuid = true;
    qos.relatedSourceGuid = guidOf(4);
    qos.hasRelatedReaderGuid = true;
    qos.relatedReaderGuid = guidOf(5);
    qos.hasTopicQueryGuid = true;
    for (uint8_t i = 0; i < 16; ++i) {
        qos.topicQueryGuid[i] = static_cast<uint8_t>(0x70 + i);
    }
    qos.hasWriteFlags = true;
    // Bits are set at both ends, so a value read in the wrong octet order, 0x03000080, would not
    // pass.
    qos.writeFlags = 0x80000003u;
    qos.hasCoherentSetEnd = true;
    qos.coherentSetCount = 5;
    qos.groupWriters = {EntityId{0x102u}, EntityId{0xA0B0C0D2u}};
    // Points into the caller's vector without copying it: pass a vector that lives as long as the
    // result, not a temporary.
    qos.cookie = cookie.data();
    qos.cookieLength = static_cast<uint32_t>(cookie.size());
    return qos;
}

/* A list: key hash, the extra parameters, sentinel. */
std::vector<uint8_t> listOf(const InlineQos &qos, bool littleEndian)
{
    std::vector<uint8_t> out;
    ByteWriter w(&out, littleEndian);
    ParameterListWriter list(w);
    const KeyHash key{1, 2, 3};
    list.add(kPidKeyHash, key.data(), key.size());
    // Writes through the same ByteWriter, so the parameters land between the key hash and the
    // sentinel that finish() adds. The check is an EXPECT because ASSERT macros cannot be used in
    // a function that returns a value.
    EXPECT_TRUE(appendInlineQos(w, qos));
    list.finish();
    return out;
}

struct DataRecorder : SubmessageVisitor {
    bool got = false;
    InlineQos qos;
    std::vector<uint8_t> cookie;
    void onData(const ReceiveContext &, const DataSubmessage &m) override
    {
        got = true;
        qos = m.qos;
        // The octets are copied here so that the test need not follow the cookie pointer once the
        // message has been parsed. An absent cookie, null with length 0, gives an empty vector.
        cookie.assign(qos.cookie, qos.cookie + qos.cookieLength);
    }
};

}  // namespace

TEST(InlineQos, EveryParameterRoundTripsInEitherOctetOrder)
{
    const std::vector<uint8_t> cookie = {0xde, 0xad, 0xbe, 0xef, 0x01};  // not a multiple of 4
    const InlineQos sent = everything(cookie);
    for (bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian ? "little endian" : "big endian");
        const auto list = listOf(sent, littleEndian);
        InlineQos got;
        // The octet order is not part of the list, so the caller has to pass the one it was
        // written in.
        ASSERT_TRUE(parseInlineQos(list.data(), list.size(), littleEndian, &got));
        EXPECT_TRUE(got.hasKeyHash);
        EXPECT_TRUE(got.vendorSpecific);
        EXPECT_EQ(sent.relatedSampleIdentity, got.relatedSampleIdentity);
        EXPECT_EQ(41, got.coherentSetStart);
        EXPECT_EQ(9, got.groupCoherentSetStart);
        EXPECT_EQ(12, got.groupSeqNum);
        EXPECT_EQ(sent.sampleIdentity, got.sampleIdentity);
        EXPECT_EQ(guidOf(3), got.sourceGuid);
        EXPECT_EQ(guidOf(4), got.relatedSourceGuid);
        EXPECT_EQ(guidOf(5), got.relatedReaderGuid);
        EXPECT_TRUE(got.hasTopicQueryGuid);
        EXPECT_EQ(sent.topicQueryGuid, got.topicQueryGuid);
        EXPECT_EQ(0x80000003u, got.writeFlags);
        EXPECT_EQ(5u, got.coherentSetCount);
        EXPECT_EQ(sent.groupWriters, got.groupWriters);
        // Parameters are padded to a multiple of 4 octets, so a cookie of 5 takes up 8. The length
        // read back must still be 5.
        ASSERT_EQ(cookie.size(), got.cookieLength);
        EXPECT_EQ(0, std::memcmp(cookie.data(), got.cookie, cookie.size()));
    }
}

TEST(InlineQos, OurParametersAreReadOnlyFromOurVendor)
{
    const std::vector<uint8_t> cookie = {1, 2, 3, 4};
    const auto list = listOf(everything(cookie), true);
    const std::vector<uint8_t> payload = {0, 1, 0, 0, 9, 9, 9, 9};
    struct Case {
        VendorId vendor;
        bool ours;
    };
    // The same list is sent twice and only the vendor of the message changes, so a difference in
    // the result comes from the vendor alone.
    for (const Case &c : {Case{kVendorIdOwn, true}, Case{VendorId{0x01, 0x0f}, false}}) {
        MessageBuilder b(GuidPrefix{}, true, c.vendor);
        b.data(kEntityIdUnknown, EntityId{0x103u}, 1, list.data(), list.size(), payload.data(), payload.size(),
               false);
        DataRecorder r;
        ASSERT_EQ(ParseResult::Ok, parseMessage(b.bytes().data(), b.size(), r));
        ASSERT_TRUE(r.got);
        /* The standard parameters are read from anyone. */
        EXPECT_TRUE(r.qos.hasKeyHash);
        EXPECT_TRUE(r.qos.hasRelatedSampleIdentity);
        EXPECT_TRUE(r.qos.hasCoherentSet);
        // Another vendor may use the same ids with a meaning of its own, so its values are left
        // out while the message itself still parses.
        EXPECT_EQ(c.ours, r.qos.hasSampleIdentity);
        EXPECT_EQ(c.ours, r.qos.hasSourceGuid);
        EXPECT_EQ(c.ours, r.qos.hasRelatedReaderGuid);
        EXPECT_EQ(c.ours, r.qos.hasTopicQueryGuid);
        EXPECT_EQ(c.ours, r.qos.hasWriteFlags);
        EXPECT_EQ(c.ours, r.qos.hasCoherentSetEnd);
        EXPECT_EQ(c.ours ? 2u : 0u, r.qos.groupWriters.size());
        EXPECT_EQ(c.ours ? cookie : std::vector<uint8_t>{}, r.cookie);
    }
}

TEST(InlineQos, WrongLengths)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> list;  // little endian, sentinel included
        bool parses;
    };
    // A related identity takes 24 octets, 16 for the GUID and 8 for the sequence number, and a
    // coherent set takes the 8 of a sequence number; hence 20 and 4 are wrong.
    const Case cases[] = {
            // A standard parameter of the wrong length refuses the list.
            {"related identity of 20 octets",
             {0x83, 0x00, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
             false},
            {"coherent set of 4 octets", {0x56, 0x00, 4, 0, 1, 0, 0, 0, 1, 0, 0, 0}, false},
            // Another vendor's parameter under one of our ids, with its own length: skipped.
            {"flags of 8 octets", {0x05, 0x8f, 8, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}, true},
            {"cookie longer than its parameter", {0x06, 0x8f, 4, 0, 9, 0, 0, 0, 1, 0, 0, 0}, true},
            {"group writers counting more than the parameter holds",
             {0x08, 0x8f, 8, 0, 2, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0}, true},
            {"group writers counting none", {0x08, 0x8f, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0}, true},
            {"group writers counting past the limit", {0x08, 0x8f, 4, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0}, true},
    };
    for (const Case &c : cases) {
        // A new object for each case, so nothing set by an earlier list can show up in a later
        // one.
        InlineQos qos;
        EXPECT_EQ(c.parses, parseInlineQos(c.list.data(), c.list.size(), true, &qos)) << c.name;
        // These hold for the refused lists and the accepted ones alike: a parameter that does not
        // fit leaves its field unset, not half read.
        EXPECT_FALSE(qos.hasWriteFlags) << c.name;
        EXPECT_EQ(nullptr, qos.cookie) << c.name;
        EXPECT_TRUE(qos.groupWriters.empty()) << c.name;
    }
    /* A cookie beyond the limit is not written. */
    const std::vector<uint8_t> huge(kInlineCookieMax + 1, 7);
    InlineQos qos;
    qos.cookie = huge.data();
    qos.cookieLength = static_cast<uint32_t>(huge.size());
    std::vector<uint8_t> out;
    ByteWriter w(&out, true);
    EXPECT_FALSE(appendInlineQos(w, qos));
}

TEST(InlineQos, TheOtherRelatedIdentityIdIsReadOnlyFromTheVendorThatUsesIt)
{
    /* A list with the related identity under that vendor's id only. */
    std::vector<uint8_t> list;
    ByteWriter w(&list, true);
    ParameterListWriter writer(w);
    const GuidOctets octets = toOctets(guidOf(7));
    std::vector<uint8_t> value(octets.begin(), octets.end());
    // Sequence number 9 in little-endian order: the high half comes first as four zeros, then the
    // low half with the 9 in front. A plain 64-bit integer would start with the 9.
    const uint8_t sn[8] = {0, 0, 0, 0, 9, 0, 0, 0};
    value.insert(value.end(), sn, sn + 8);
    writer.add(kPidPeerRelatedSampleIdentity, value.data(), value.size());
    writer.finish();
    const std::vector<uint8_t> payload = {0, 1, 0, 0, 9, 9, 9, 9};
    struct Case {
        VendorId vendor;
        bool read;
    };
    // Our own vendor is among those not read, although we write this id too: our lists also carry
    // the standard one.
    for (const Case &c : {Case{kVendorIdRelatedIdentityPeer, true}, Case{kVendorIdOwn, false},
                          Case{VendorId{0x01, 0x10}, false}}) {
        MessageBuilder b(GuidPrefix{}, true, c.vendor);
        b.data(kEntityIdUnknown, EntityId{0x103u}, 1, list.data(), list.size(), payload.data(), payload.size(),
               false);
        DataRecorder r;
        ASSERT_EQ(ParseResult::Ok, parseMessage(b.bytes().data(), b.size(), r));
        // The list lacks the standard id, so when this is set the value was taken over from the
        // vendor's own id.
        EXPECT_EQ(c.read, r.qos.hasRelatedSampleIdentity);
        if (c.read) {
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ((SampleIdentity{guidOf(7), 9}), r.qos.relatedSampleIdentity);
        }
    }
    /* What we write carries both ids, with the same value. */
    InlineQos qos;
    // Only the standard field is set; appendInlineQos() has to write the second id from the same
    // value.
    qos.hasRelatedSampleIdentity = true;
    qos.relatedSampleIdentity = SampleIdentity{guidOf(7), 9};
    InlineQos parsed;
    const auto ours = listOf(qos, true);
    // Parsed directly, without a vendor, the two ids end up in separate fields and can be
    // compared.
    ASSERT_TRUE(parseInlineQos(ours.data(), ours.size(), true, &parsed));
    EXPECT_TRUE(parsed.hasRelatedSampleIdentity);
    EXPECT_TRUE(parsed.hasPeerRelatedSampleIdentity);
    EXPECT_EQ(parsed.relatedSampleIdentity, parsed.peerRelatedSampleIdentity);
}
