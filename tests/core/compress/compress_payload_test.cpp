// Compressed payloads: each algorithm at the lowest, middle and highest level gives a smaller
// payload that restores to the original; what is not worth compressing (at or below the threshold,
// threshold -1, no or an unknown algorithm, incompressible octets) is left as it is; and a
// compressed payload that lies (cut at any point, a stated length shorter or longer than the
// stream, beyond the limit, an algorithm not accepted) restores to nothing, with no more memory
// than the limit allows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compress/compress_payload.h"

namespace {

namespace compress = vox::compress;
using Bytes = std::vector<uint8_t>;

/* A serialized-looking payload (encapsulation header first) of `size` compressible octets. */
Bytes payloadOf(std::size_t size)
{
    Bytes out{0, 1, 0, 0};
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<uint8_t>('a' + (i / 32) % 11 + (i % 7 == 0 ? 3 : 0)));
    }
    return out;
}

/* Octets that no algorithm makes smaller (a simple generator's output). */
Bytes noise(std::size_t size)
{
    Bytes out{0, 1, 0, 0};
    uint32_t state = 0x2545F491u;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out.push_back(static_cast<uint8_t>(state));
    }
    return out;
}

void setStated(Bytes *payload, uint32_t length)
{
    (*payload)[4] = static_cast<uint8_t>(length >> 24);
    (*payload)[5] = static_cast<uint8_t>(length >> 16);
    (*payload)[6] = static_cast<uint8_t>(length >> 8);
    (*payload)[7] = static_cast<uint8_t>(length);
}

const uint32_t kAlgorithms[] = {compress::kZlib, compress::kBzip2, compress::kLz4};

TEST(CompressPayload, EachAlgorithmAndLevelRoundTrips)
{
    const Bytes original = payloadOf(30000);
    for (uint32_t id : kAlgorithms) {
        for (uint32_t level : {0u, 5u, 10u}) {
            SCOPED_TRACE("algorithm " + std::to_string(id) + " level " + std::to_string(level));
            Bytes payload = original;
            ASSERT_TRUE(compress::compress({id, level, 8192}, &payload));
            EXPECT_LT(payload.size(), original.size() / 4);
            EXPECT_TRUE(compress::isCompressed(payload.data(), payload.size()));
            EXPECT_EQ(payload[0], compress::kMarker);
            EXPECT_EQ(payload[1], id);
            Bytes back;
            ASSERT_EQ(compress::restore(payload.data(), payload.size(), compress::kAll, original.size(), &back),
                      compress::RestoreResult::Restored);
            EXPECT_EQ(back, original);
        }
    }
    // A serialized payload never starts with the marker.
    EXPECT_FALSE(compress::isCompressed(original.data(), original.size()));
}

TEST(CompressPayload, WhatIsNotWorthItIsLeftAsItIs)
{
    struct Case {
        const char *what;
        compress::WriterSettings settings;
        Bytes payload;
    };
    const Case cases[] = {
            {"at the threshold", {compress::kZlib, 10, 1004}, payloadOf(1000)},
            {"threshold -1", {compress::kZlib, 10, -1}, payloadOf(20000)},
            {"no algorithm", {0, 10, 0}, payloadOf(20000)},
            {"two algorithms", {compress::kZlib | compress::kLz4, 10, 0}, payloadOf(20000)},
            {"unknown algorithm", {8, 10, 0}, payloadOf(20000)},
            {"incompressible, zlib", {compress::kZlib, 10, 0}, noise(5000)},
            {"incompressible, bzip2", {compress::kBzip2, 10, 0}, noise(5000)},
            {"incompressible, LZ4", {compress::kLz4, 10, 0}, noise(5000)},
            {"shorter than the header", {compress::kZlib, 10, 0}, Bytes{0, 1, 0, 0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes payload = c.payload;
        EXPECT_FALSE(compress::compress(c.settings, &payload));
        EXPECT_EQ(payload, c.payload);
    }
    Bytes above = payloadOf(1001);  // 1005 octets, above a threshold of 1004
    EXPECT_TRUE(compress::compress({compress::kZlib, 10, 1004}, &above));
}

TEST(CompressPayload, PayloadsThatLieRestoreToNothing)
{
    const Bytes original = payloadOf(20000);
    for (uint32_t id : kAlgorithms) {
        SCOPED_TRACE("algorithm " + std::to_string(id));
        Bytes good = original;
        ASSERT_TRUE(compress::compress({id, 6, 0}, &good));
        Bytes out{1, 2, 3};
        // Cut at every point (the stream ends early or the header is short).
        for (std::size_t cut = 0; cut < good.size(); ++cut) {
            EXPECT_NE(compress::restore(good.data(), cut, compress::kAll, original.size(), &out),
                      compress::RestoreResult::Restored)
                    << "cut at " << cut;
            EXPECT_TRUE(out.empty());
        }
        struct Lie {
            const char *what;
            uint32_t stated;
            std::size_t limit;
            uint32_t accepted;
        };
        const Lie lies[] = {
                {"stated shorter than the stream", static_cast<uint32_t>(original.size() - 1), 1u << 20,
                 compress::kAll},
                {"stated longer than the stream", static_cast<uint32_t>(original.size() + 1), 1u << 20, compress::kAll},
                {"stated 0", 0, 1u << 20, compress::kAll},
                {"stated beyond the limit", static_cast<uint32_t>(original.size()), original.size() - 1,
                 compress::kAll},
                {"stated 4 GB", 0xFFFFFFFFu, SIZE_MAX, compress::kAll},
        };
        for (const Lie &lie : lies) {
            SCOPED_TRACE(lie.what);
            Bytes payload = good;
            setStated(&payload, lie.stated);
            EXPECT_EQ(compress::restore(payload.data(), payload.size(), lie.accepted, lie.limit, &out),
                      compress::RestoreResult::Malformed);
            EXPECT_TRUE(out.empty());
        }
        EXPECT_EQ(compress::restore(good.data(), good.size(), compress::kAll & ~id, original.size(), &out),
                  compress::RestoreResult::NotAccepted);
        Bytes unknown = good;
        unknown[1] = 8;
        EXPECT_EQ(compress::restore(unknown.data(), unknown.size(), 0xFFFFFFFFu, original.size(), &out),
                  compress::RestoreResult::Malformed);
        Bytes flipped = good;
        for (std::size_t i = compress::kHeaderSize; i < flipped.size(); i += 3) {
            flipped[i] ^= 0x5A;
        }
        EXPECT_NE(compress::restore(flipped.data(), flipped.size(), compress::kAll, original.size(), &out),
                  compress::RestoreResult::Restored);
        EXPECT_TRUE(out.empty());
    }
}

// A few kilobytes that inflate to 16 MiB, stated as 1000 octets: the restore stops at the stated
// length (plus one octet) instead of inflating the whole stream.
TEST(CompressPayload, ABombStopsAtTheStatedLength)
{
    for (uint32_t id : kAlgorithms) {
        SCOPED_TRACE("algorithm " + std::to_string(id));
        Bytes bomb(16u << 20, 0);
        bomb[1] = 1;
        ASSERT_TRUE(compress::compress({id, 10, 0}, &bomb));
        EXPECT_LT(bomb.size(), 128u * 1024);
        setStated(&bomb, 1000);
        Bytes out;
        EXPECT_EQ(compress::restore(bomb.data(), bomb.size(), compress::kAll, compress::kMaxRestoredSize, &out),
                  compress::RestoreResult::Malformed);
        EXPECT_TRUE(out.empty());
        EXPECT_LT(out.capacity(), 1u << 20);
    }
}

}  // namespace
