/* Type lookup requests and replies: the bytes another implementation sends, round trips, and
 * malformed payloads. */
#include <gtest/gtest.h>


#include "rtps/discovery/disc_typelookup.h"
#include "test_support.h"

using namespace vox;
using namespace vox::disc;

namespace {

using testsupport::hex;

/* A getTypes request as a Cyclone DDS participant sent it (one minimal identifier). */
const std::vector<uint8_t> kPeerRequest = hex(
    "00 07 00 00 ea 25 10 01 54 2e 40 48 dc e9 de f6 c3 00 03 00 00 00 00 00 01 00 00 00 31 00 00 00 "
    "64 64 73 2e 62 75 69 6c 74 69 6e 2e 54 4f 53 2e 30 31 32 31 34 30 33 36 63 33 32 63 30 30 30 30 "
    "34 66 37 66 30 30 30 31 30 30 30 30 30 31 63 31 00 00 00 00 23 00 00 00 d3 52 82 01 1b 00 00 00 "
    "65 60 53 5c 13 00 00 00 01 00 00 00 f1 d0 0a dd 7a 34 d4 40 ff fc be 0d 94 6d a3");

/* Its reply to a getTypes request for the complete identifier of struct { @key long id; string msg; }. */
const std::vector<uint8_t> kPeerReply = hex(
    "00 07 00 00 87 7b 10 01 9f a1 ab 12 8b f0 fb c6 c3 01 03 00 00 00 00 00 01 00 00 00 00 00 00 00 "
    "98 00 00 00 d3 52 82 01 90 00 00 00 00 00 00 00 88 00 00 00 d1 4a 80 52 72 00 00 00 01 00 00 00 "
    "f2 5c cc 04 3c 65 dc 74 87 51 58 6a f3 89 2b 00 5a 00 00 00 f2 51 01 00 19 00 00 00 00 00 00 00 "
    "11 00 00 00 69 6e 74 65 72 6f 70 3a 3a 4d 65 73 73 61 67 65 00 00 00 00 32 00 00 00 02 00 00 00 "
    "11 00 00 00 00 00 00 00 31 00 04 00 03 00 00 00 69 64 00 00 00 00 00 00 12 00 00 00 01 00 00 00 "
    "01 00 70 00 04 00 00 00 6d 73 67 00 00 00 00 00 77 65 8e 5b 04 00 00 00 00 00 00 00");

// Gives a 15-octet identifier: the kind octet followed by 14 copies of fill, so hashed(0xf1, 2) is
// f1 and then 02 fourteen times. The hash belongs to no real type object, which is enough for
// codec tests and serves as a deliberate mismatch in the hash checks.
TypeIdentifierBytes hashed(uint8_t kind, uint8_t fill)
{
    TypeIdentifierBytes id(15, fill);
    id[0] = kind;
    return id;
}

}  // namespace

// The numeric constants are checked against the ids computed from the operation names. A constant
// that drifted from its name would still pass the round trips below, since encoder and decoder
// would agree on the wrong value.
TEST(TypeLookupCodec, OperationIdsAreTheHashesOfTheirNames)
{
    EXPECT_EQ(kTypeLookupGetTypes, typeLookupOperationId("getTypes"));
    EXPECT_EQ(kTypeLookupGetDependencies, typeLookupOperationId("getDependencies"));
}

TEST(TypeLookupCodec, PeerRequestDecodesAndEncodesByteForByte)
{
    // The captured payload is 123 octets: a 4-octet header, the request id, the instance name,
    // then the call. Its decoded fields are checked one by one before the same object is encoded
    // again for the octet comparison.
    TypeLookupRequest request;
    ASSERT_TRUE(decodeTypeLookupRequest(kPeerRequest.data(), kPeerRequest.size(), &request));
    EXPECT_EQ(kTypeLookupGetTypes, request.operation);
    EXPECT_EQ(1, request.requestId.sequenceNumber);
    EXPECT_EQ("dds.builtin.TOS.01214036c32c00004f7f0001000001c1", request.instanceName);
    ASSERT_EQ(1u, request.typeIds.size());
    EXPECT_EQ(0xf1, request.typeIds[0][0]);
    /* The same bytes after the encapsulation header (ours pads the payload to four octets and
     * says so in the options). */
    const auto encoded = encodeTypeLookupRequest(request);
    // Must stay fatal: the comparison below takes a range of kPeerRequest.size() octets from
    // encoded, which would run past its end if the encoder produced less. The captured 123 octets
    // become 124 with padding, so the sizes are not expected to be equal.
    ASSERT_LE(kPeerRequest.size(), encoded.size());
    EXPECT_EQ(std::vector<uint8_t>(kPeerRequest.begin() + 4, kPeerRequest.end()),
              std::vector<uint8_t>(encoded.begin() + 4, encoded.begin() + static_cast<std::ptrdiff_t>(kPeerRequest.size())));
}

TEST(TypeLookupCodec, PeerReplyDecodesEncodesAndItsTypeObjectHashesToItsIdentifier)
{
    // Decodes the captured reply, then uses the one pair in it to check hashing and type building
    // on data that was not produced by the encoder under test.
    TypeLookupReply reply;
    ASSERT_TRUE(decodeTypeLookupReply(kPeerReply.data(), kPeerReply.size(), &reply));
    EXPECT_EQ(kTypeLookupGetTypes, reply.operation);
    EXPECT_EQ(0, reply.returnCode);
    ASSERT_EQ(1u, reply.types.size());
    EXPECT_TRUE(reply.completeToMinimal.empty());
    const auto &pair = reply.types[0];
    EXPECT_TRUE(typeObjectMatchesIdentifier(pair.typeObject, pair.typeId));
    // Here the whole payload can be compared, header included: the reply is 188 octets long,
    // already a multiple of four, so no padding is added and the options stay zero.
    EXPECT_EQ(kPeerReply, encodeTypeLookupReply(reply));
    /* The type can be built from it; a changed octet breaks the hash. */
    EXPECT_NE(nullptr, LocalType::fromCompleteTypeObjects(pair.typeId, {pair.typeObject}));
    auto changed = pair.typeObject;
    // Flipping one bit of the last octet leaves the length and structure as they were, so the hash
    // is what has to notice the change.
    changed.back() ^= 1;
    EXPECT_FALSE(typeObjectMatchesIdentifier(changed, pair.typeId));
    EXPECT_FALSE(typeObjectMatchesIdentifier(pair.typeObject, hashed(0xf1, 0)));
    /* Without its dependencies or root a bundle is refused. */
    EXPECT_EQ(nullptr, LocalType::fromCompleteTypeObjects(hashed(0xf2, 7), {pair.typeObject}));
}

TEST(TypeLookupCodec, RoundTripsInBothByteOrders)
{
    // Each field gets a value different from its neighbours, so that swapped or dropped fields
    // show up when the decoded object is compared as a whole.
    TypeLookupRequest request;
    request.requestId.writer.prefix = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    request.requestId.writer.entityId = rtps::kEntityIdTypeLookupRequestWriter;
    // Sets both 32-bit halves of the sequence number (3 high, 5 low, together 12884901893), so a
    // half that is lost or put in the wrong order changes the value.
    request.requestId.sequenceNumber = (int64_t{3} << 32) | 5;
    request.instanceName = "dds.builtin.TOS.x";
    request.operation = kTypeLookupGetDependencies;
    request.typeIds = {hashed(0xf2, 1), hashed(0xf1, 2)};
    request.continuationPoint = {1, 2, 3};

    TypeLookupReply types;
    types.relatedRequestId = request.requestId;
    types.types = {{hashed(0xf2, 3), {4, 0, 0, 0, 0xf2, 0x51, 1, 0}}};
    types.completeToMinimal = {{hashed(0xf2, 3), hashed(0xf1, 4)}};
    TypeLookupReply dependencies;
    dependencies.operation = kTypeLookupGetDependencies;
    dependencies.dependentTypeIds = {{hashed(0xf2, 5), 77}, {hashed(0xf2, 6), 12}};
    dependencies.continuationPoint = {9};
    // A reply that carries error codes and no result lists: both codes have to survive the round
    // trip although there are no types to report.
    TypeLookupReply failed;
    failed.returnCode = 1;
    failed.remoteException = 3;

    // No byte order is passed to the decoders; they have to learn it from the payload itself, so
    // an encapsulation header that disagreed with the body would fail here.
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        for (uint32_t op : {kTypeLookupGetTypes, kTypeLookupGetDependencies}) {
            request.operation = op;
            if (op == kTypeLookupGetTypes) {
                request.continuationPoint.clear();
            }
            const auto bytes = encodeTypeLookupRequest(request, little);
            TypeLookupRequest back;
            ASSERT_TRUE(decodeTypeLookupRequest(bytes.data(), bytes.size(), &back));
            EXPECT_EQ(request, back);
        }
        for (const auto *reply : {&types, &dependencies, &failed}) {
            const auto bytes = encodeTypeLookupReply(*reply, little);
            TypeLookupReply back;
            ASSERT_TRUE(decodeTypeLookupReply(bytes.data(), bytes.size(), &back));
            EXPECT_EQ(*reply, back);
        }
    }
}

// Damages the captured payloads in two ways: by cutting them at each length short of the full one,
// and by overwriting a few octets in place so that one length, count, kind or id becomes wrong
// while the size stays the same.
TEST(TypeLookupCodec, MalformedPayloadsAreRefused)
{
    /* Every truncation of a well-formed request and reply. */
    for (std::size_t n = 0; n < kPeerRequest.size(); ++n) {
        TypeLookupRequest out;
        EXPECT_FALSE(decodeTypeLookupRequest(kPeerRequest.data(), n, &out)) << "request cut at " << n;
    }
    for (std::size_t n = 0; n < kPeerReply.size(); ++n) {
        TypeLookupReply out;
        EXPECT_FALSE(decodeTypeLookupReply(kPeerReply.data(), n, &out)) << "reply cut at " << n;
    }
    // One overwrite: bytes replace the octets at offset, counted from the start of the
    // encapsulation header, in a copy of the captured request or, if request is false, of the
    // reply.
    struct Case {
        const char *what;
        bool request;
        std::size_t offset;
        std::vector<uint8_t> bytes;
    };
    // The offsets follow the captured layout. In the request, octet 28 starts the name length, 49,
    // which includes the terminator at octet 80; octet 84 starts the call length, 35, which is
    // exactly what remains after it. At octet 96 the member id changes and the top bit of its
    // header becomes set (5c to dc), which marks the member as must-understand. Changing a
    // captured payload means working these offsets out again.
    const Case cases[] = {
        {"unknown encapsulation", true, 0, {0x00, 0x01}},
        {"instance name longer than the payload", true, 28, {0xff, 0x00, 0x00, 0x00}},
        {"instance name without its terminator", true, 80, {0x41}},
        {"call longer than the payload", true, 84, {0xff, 0x00, 0x00, 0x00}},
        {"unknown operation", true, 88, {0x01, 0x02, 0x03, 0x04}},
        {"member longer than the structure", true, 100, {0xff, 0x00, 0x00, 0x00}},
        {"identifier count beyond the sequence", true, 104, {0xff, 0xff, 0x00, 0x00}},
        {"identifier of an unknown kind", true, 108, {0xee}},
        {"unknown must-understand member", true, 96, {0x66, 0x60, 0x53, 0xdc}},
        {"unknown operation in a reply", false, 36, {0x00, 0x00, 0x00, 0x00}},
        {"result longer than the return", false, 40, {0xf0, 0x00, 0x00, 0x00}},
        {"pair count beyond the sequence", false, 60, {0xff, 0x00, 0x00, 0x00}},
        {"type object longer than the sequence", false, 80, {0xf0, 0x00, 0x00, 0x00}},
    };
    for (const auto &c : cases) {
        auto bytes = c.request ? kPeerRequest : kPeerReply;
        // Keeps the copy below inside the vector, which std::copy does not check.
        ASSERT_LE(c.offset + c.bytes.size(), bytes.size()) << c.what;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        if (c.request) {
            TypeLookupRequest out;
            // A marker value: a refused request must leave the caller's object as it was, even if
            // the fault lies behind an instance name that has already been read.
            out.instanceName = "unchanged";
            EXPECT_FALSE(decodeTypeLookupRequest(bytes.data(), bytes.size(), &out)) << c.what;
            EXPECT_EQ("unchanged", out.instanceName) << c.what;
        } else {
            TypeLookupReply out;
            EXPECT_FALSE(decodeTypeLookupReply(bytes.data(), bytes.size(), &out)) << c.what;
            // The pairs must not be handed out half decoded: a reply whose type object length is
            // wrong has a readable identifier before it, yet types has to stay empty.
            EXPECT_TRUE(out.types.empty()) << c.what;
        }
    }
    // With no input and no output object the decoder has to refuse before it touches either
    // pointer.
    EXPECT_FALSE(decodeTypeLookupRequest(nullptr, 0, nullptr));
}
