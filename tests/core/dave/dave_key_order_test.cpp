// GUIDs and 16-octet keys as the instance and writer maps order them: compared as words, they
// must order and match exactly as their octets do one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "rtps/rtps_types.h"

using namespace vox::rtps;

namespace {

using Octets = std::array<uint8_t, 16>;

// 16 octets with `value` at `at` over a base of `fill`.
Octets octetsWith(uint8_t fill, std::size_t at, uint8_t value)
{
    Octets out;
    out.fill(fill);
    out[at] = value;
    return out;
}

// The order by octets, one by one: the reference.
std::strong_ordering byOctets(const Octets &a, const Octets &b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return a[i] <=> b[i];
        }
    }
    return std::strong_ordering::equal;
}

// Pairs that differ in each word of a compare and across its borders, with high octets (0x80
// and above against 0x7f) that a signed or little-endian compare would order the other way.
std::vector<std::pair<Octets, Octets>> pairs()
{
    std::vector<std::pair<Octets, Octets>> out;
    for (std::size_t at : {0u, 3u, 7u, 8u, 11u, 12u, 15u}) {
        for (const auto &[low, high] : {std::pair<uint8_t, uint8_t>{0x7f, 0x80}, {0x00, 0x01}, {0xfe, 0xff}}) {
            out.emplace_back(octetsWith(0x00, at, low), octetsWith(0x00, at, high));
            out.emplace_back(octetsWith(0xff, at, low), octetsWith(0xff, at, high));
        }
    }
    // A later octet larger while an earlier one is smaller: the earlier decides, within one word
    // as across words.
    for (const auto &[first, later] : {std::pair<std::size_t, std::size_t>{2, 14}, {0, 7}, {8, 11}, {8, 15}, {12, 15}}) {
        Octets smaller = octetsWith(0x10, first, 0x01);
        smaller[later] = 0xff;
        Octets larger = octetsWith(0x10, first, 0x02);
        larger[later] = 0x00;
        out.emplace_back(smaller, larger);
    }
    out.emplace_back(octetsWith(0x42, 0, 0x42), octetsWith(0x42, 0, 0x42));  // equal
    return out;
}

}  // namespace

TEST(KeyOrder, GuidsCompareAsTheirOctets)
{
    for (const auto &[a, b] : pairs()) {
        const Guid ga = guidFromOctets(a.data());
        const Guid gb = guidFromOctets(b.data());
        const std::strong_ordering expected = byOctets(a, b);
        EXPECT_EQ(expected, ga <=> gb);
        EXPECT_EQ(0 <=> (expected), gb <=> ga);
        EXPECT_EQ(expected == 0, ga == gb);
        EXPECT_EQ(expected != 0, ga != gb);
        EXPECT_EQ(expected < 0, ga < gb);
    }
}

TEST(KeyOrder, KeyHashesCompareAsTheirOctets)
{
    const Octets16Less less;
    for (const auto &[a, b] : pairs()) {
        const std::strong_ordering expected = byOctets(a, b);
        EXPECT_EQ(expected < 0, less(a, b));
        EXPECT_EQ(expected > 0, less(b, a));
        EXPECT_EQ(expected == 0, sameOctets16(a, b));
        EXPECT_EQ(std::less<Octets>()(a, b), less(a, b));
    }
}
