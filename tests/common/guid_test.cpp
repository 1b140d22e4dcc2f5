// GUID byte order at the core boundary, GUID and instance-handle equality and order.
#include <gtest/gtest.h>

#include <cstring>

#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_guid.h"
#include "common/dds_log.h"
#include "test_support.h"

namespace {

// Checks how GUIDs and instance handles are converted at the core boundary and how they compare.
// This helper gives the octets the values 1 to 16, all different, so an octet that lands in the
// wrong place shows up in the conversion tests. Those tests send the GUID through the core's word
// and octet forms, the key hash and the handle, and compare what comes back. The handle tests use
// tables of pairs with the expected result, built by a second helper that can also make handles
// whose length does not match their octets.
DDS_GUID_t countingGuid()
{
    DDS_GUID_t guid;
    for (int i = 0; i < 16; ++i) {
        guid.value[i] = static_cast<DDS_Octet>(i + 1);
    }
    return guid;
}

// Octets that are not listed stay zero. The length is stored as given and not derived from the
// list, so handle({1, 2, 3}, 0, 1) carries three octets that its length does not cover.
DDS_InstanceHandle_t handle(std::initializer_list<int> octets, DDS_UnsignedLong length, DDS_Long isValid)
{
    DDS_InstanceHandle_t h{};
    int i = 0;
    for (int o : octets) {
        h.value[i++] = static_cast<DDS_Octet>(o);
    }
    h.length = length;
    h.isValid = isValid;
    return h;
}

TEST(Guid, CoreWordsAreBigEndianGroupsInHostOrder)
{
    const DDS_GUID_t guid = countingGuid();
    DAVEGuid words{};
    DDS_GUID_copy_to_pres_guid(&guid, &words);
    // Octets 1, 2, 3, 4 become 0x01020304: the first octet is the most significant, whatever the
    // byte order of the host.
    EXPECT_EQ(0x01020304u, words.value[0]);
    EXPECT_EQ(0x05060708u, words.value[1]);
    EXPECT_EQ(0x090A0B0Cu, words.value[2]);
    EXPECT_EQ(0x0D0E0F10u, words.value[3]);
    DDS_GUID_t back{};
    DDS_GUID_copy_from_pres_guid(&back, &words);
    EXPECT_EQ(0, std::memcmp(guid.value, back.value, 16));

    // The detour through a handle must give the same words as the direct conversion.
    DDS_InstanceHandle_t h{};
    DDS_GUID_to_instance_handle(&guid, &h);
    DAVEGuid fromHandle{};
    DDS_InstanceHandle_to_pres_guid(&h, &fromHandle);
    EXPECT_EQ(0, std::memcmp(words.value, fromHandle.value, sizeof(words.value)));
}

TEST(Guid, OctetKeyHashAndHandleConversionsKeepNetworkOrder)
{
    const DDS_GUID_t guid = countingGuid();
    DAVEOctetGuid octets{};
    DDS_GUID_copy_to_pres_octet_guid(&guid, &octets);
    EXPECT_EQ(0, std::memcmp(guid.value, octets.value, 16));
    DDS_GUID_t back{};
    DDS_GUID_copy_from_pres_octet_guid(&back, &octets);
    EXPECT_TRUE(DDS_GUID_equals(&guid, &back));

    DDS_KeyHash_t keyHash{};
    DDS_GUID_copy_to_key_hash(&guid, &keyHash);
    EXPECT_EQ(16u, keyHash.length);
    EXPECT_EQ(0, std::memcmp(guid.value, keyHash.value, 16));

    // Starting from the nil handle shows that the conversion itself sets the length to 16 and
    // isValid to 1.
    DDS_InstanceHandle_t h = DDS_HANDLE_NIL;
    DDS_GUID_to_instance_handle(&guid, &h);
    EXPECT_EQ(16u, h.length);
    EXPECT_EQ(1, h.isValid);
    // Cleared first, so that the equality below can come from nothing but the handle conversion.
    DDS_GUID_zero(&back);
    EXPECT_TRUE(DDS_GUID_equals(&back, &DDS_GUID_ZERO));
    DDS_GUID_from_instance_handle(&back, &h);
    EXPECT_TRUE(DDS_GUID_equals(&guid, &back));

    DAVEInstanceHandle core{};
    DDS_InstanceHandle_tcopy_to_pres_instance_handle(&h, &core);
    DDS_InstanceHandle_t fromCore = DDS_HANDLE_NIL;
    DDS_InstanceHandle_tcopy_from_pres_instance_handle(&fromCore, &core);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&h, &fromCore));
    // Compares the sizes at compile time; the round trip above checks the contents.
    static_assert(sizeof(DAVEInstanceHandle) == sizeof(DDS_InstanceHandle_t), "handle layouts differ");
}

TEST(Guid, CompareAndEqualsAcceptNull)
{
    const DDS_GUID_t a = countingGuid();
    DDS_GUID_t b = a;
    // The last octet is 16 in a and 0xFF in b. Read as signed, 0xFF would be -1 and the order
    // below would turn round.
    b.value[15] = 0xFF;
    EXPECT_TRUE(DDS_GUID_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_GUID_equals(nullptr, &a));
    EXPECT_FALSE(DDS_GUID_equals(&a, nullptr));
    // NULL sorts before a GUID, from either side.
    EXPECT_LT(DDS_GUID_compare(nullptr, &a), 0);
    EXPECT_GT(DDS_GUID_compare(&a, nullptr), 0);
    EXPECT_LT(DDS_GUID_compare(&a, &b), 0);  // octets compare as unsigned
    EXPECT_GT(DDS_GUID_compare(&b, &a), 0);
    EXPECT_EQ(0, DDS_GUID_compare(&a, &a));
    EXPECT_TRUE(DDS_GUID_equals(&DDS_GUID_AUTO, &DDS_GUID_UNKNOWN));
}

TEST(Guid, CopyOfNullLogsAndCopiesNothing)
{
    testsupport::LogCapture capture;
    const DDS_GUID_t source = countingGuid();
    DDS_GUID_t target = DDS_GUID_ZERO;
    // Each call has one NULL argument and must log its own message once; the target keeps its
    // zeros until the valid copy at the end.
    DDS_GUID_copy(nullptr, &source);
    DDS_GUID_copy(&target, nullptr);
    EXPECT_TRUE(DDS_GUID_equals(&target, &DDS_GUID_ZERO));
    EXPECT_EQ(1u, capture.count("self is NULL"));
    EXPECT_EQ(1u, capture.count("other is NULL"));
    DDS_GUID_copy(&target, &source);
    EXPECT_TRUE(DDS_GUID_equals(&target, &source));
}

TEST(InstanceHandle, Equality)
{
    // Written out, the nil handle has length 16, isValid 0 and zero octets.
    const DDS_InstanceHandle_t zeros = handle({}, 16, 0);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&DDS_HANDLE_NIL, &zeros));
    struct Case {
        DDS_InstanceHandle_t left;
        DDS_InstanceHandle_t right;
        bool equal;
    };
    const Case cases[] = {
        {handle({}, 16, 0), handle({}, 16, 1), false},
        {handle({}, 16, 0), handle({}, 15, 0), false},
        {handle({}, 16, 0), handle({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 16, 0), false},
        {handle({1, 2, 3}, 0, 1), handle({4, 5, 6}, 0, 1), true},      // length 0: octets ignored
        {handle({1, 2, 3, 9}, 3, 1), handle({1, 2, 3, 7}, 3, 1), true},  // only significant octets
        {handle({1, 2, 3}, 3, 2), handle({1, 2, 3}, 3, 2), true},
    };
    // Each pair goes through both functions, so equality and a comparison result of 0 cannot drift
    // apart.
    for (const Case &c : cases) {
        EXPECT_EQ(c.equal, DDS_InstanceHandle_equals(&c.left, &c.right) != 0);
        EXPECT_EQ(c.equal, DDS_InstanceHandle_compare(&c.left, &c.right) == 0);
    }
}

TEST(InstanceHandle, Order)
{
    struct Case {
        DDS_InstanceHandle_t left;
        DDS_InstanceHandle_t right;
        int sign;
    };
    const Case cases[] = {
        {handle({9, 9}, 16, 0), handle({}, 4, 1), -1},        // isValid decides first
        {handle({}, 4, 1), handle({9, 9}, 16, 0), 1},
        {handle({0xFF}, 4, 1), handle({0}, 16, 1), -1},       // then the length
        {handle({0}, 16, 1), handle({0xFF}, 4, 1), 1},
        {handle({1, 0x80}, 16, 1), handle({1, 0x7F}, 16, 1), 1},  // then unsigned octets
        {handle({1, 2}, 0, 1), handle({3, 4}, 0, 1), 0},
    };
    for (const Case &c : cases) {
        const DDS_Long result = DDS_InstanceHandle_compare(&c.left, &c.right);
        // Reduces the result to -1, 0 or 1, so the table checks the sign and not the size.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0));
    }
    const DDS_InstanceHandle_t shortHandle = handle({}, 4, 1);
    const DDS_InstanceHandle_t longHandle = handle({}, 16, 1);
    // Here the exact value matters: a shorter length gives -1, where the loop above would accept
    // any negative number.
    EXPECT_EQ(-1, DDS_InstanceHandle_compare(&shortHandle, &longHandle));
}

TEST(InstanceHandle, CopyTakesAllThreeFields)
{
    // isValid is 4 rather than 0 or 1, which shows that the field is copied as it is and not
    // reduced to a truth value.
    const DDS_InstanceHandle_t source = handle({7, 8, 9}, 3, 4);
    DDS_InstanceHandle_t target = DDS_HANDLE_NIL;
    DDS_InstanceHandle_copy(&target, &source);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&target, &source));
    EXPECT_EQ(4, target.isValid);
}

}  // namespace
