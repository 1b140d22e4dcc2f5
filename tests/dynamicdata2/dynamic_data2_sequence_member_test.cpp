// The sequence record of the value memory: growth keeps the elements and releases the old buffer,
// an element address is refused past the maximum, and the refusals leave the record unchanged.
#include <cstring>

#include "redevadi.h"
#include "inline_memory_fixture.h"
#include "test_support.h"
#include "zizo/zizo_inline_memory.h"

namespace {

class SequenceMemberTest : public testsupport::InlineMemoryFixture {
protected:
    // The third field is the element size, 4 bytes to match the int32_t values stored below. The
    // zeros mean no buffer, no length and no maximum yet.
    DDS_DynamicData2SequenceMember seq_{0, 0, 4, 0};
};

TEST_F(SequenceMemberTest, GrowingKeepsTheElementsAndReleasesTheOldBuffer)
{
    // The two numbers after the manager are the length and then the maximum wanted.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2SequenceMember_ensureLength(&seq_, nullptr, &manager_, 2, 2, 0));
    EXPECT_EQ(2u, DDS_DynamicData2SequenceMember_getMaximum(&seq_));
    EXPECT_EQ(2u, DDS_DynamicData2SequenceMember_getLength(&seq_));
    for (int32_t i = 0; i < 2; ++i) {
        int32_t v = 10 + i;
        // The value is written straight into the manager's memory through the element's address.
        std::memcpy(DDS_DynamicData2SequenceMember_getReference(&seq_, manager_, i), &v, 4);
    }
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager_));

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2SequenceMember_ensureLength(&seq_, nullptr, &manager_, 5, 5, 1));
    EXPECT_EQ(5u, seq_.maximum);  // exactly what was asked
    // Still one buffer after growing from 2 to 5 elements: the old one was given back once its
    // contents had been copied.
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager_));
    // Fetched after the growth, because an address taken earlier would point into the released
    // buffer.
    const int32_t *elements = static_cast<const int32_t *>(DDS_DynamicData2SequenceMember_getBuffer(&seq_, manager_));
    ASSERT_NE(nullptr, elements);
    EXPECT_EQ(10, elements[0]);
    EXPECT_EQ(11, elements[1]);
    // Elements added by the growth read as zero.
    EXPECT_EQ(0, elements[4]);

    // A maximum already large enough only sets the length.
    uint32_t buffer = seq_.buffer;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2SequenceMember_ensureLength(&seq_, nullptr, &manager_, 1, 3, 0));
    EXPECT_EQ(buffer, seq_.buffer);
    EXPECT_EQ(1u, seq_.length);
    EXPECT_EQ(5u, seq_.maximum);
}

TEST_F(SequenceMemberTest, RefusalsLeaveTheRecordUnchanged)
{
    testsupport::LogCapture log;
    // The upper bound in the message is the maximum minus one, so an empty record reports [0, -1].
    EXPECT_EQ(nullptr, DDS_DynamicData2SequenceMember_getReference(&seq_, manager_, 0));
    EXPECT_TRUE(log.contains("The index 0 of the array/sequence  is out-of-bounds [0, -1].")) << log.joined();

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2SequenceMember_ensureLength(&seq_, nullptr, &manager_, 3, 3, 0));
    // Snapshot that the end of the test compares with, after the refusals on this record.
    const DDS_DynamicData2SequenceMember before = seq_;
    log.clear();
    // With a maximum of 3, index 3 is the first one refused; a negative index is refused as well.
    EXPECT_EQ(nullptr, DDS_DynamicData2SequenceMember_getReference(&seq_, manager_, 3));
    EXPECT_EQ(nullptr, DDS_DynamicData2SequenceMember_getReference(&seq_, manager_, -1));
    EXPECT_TRUE(log.contains("out-of-bounds [0, 2]")) << log.joined();

    // The limit applies to bytes, not elements: 0x20000000 elements of 4 bytes make 0x80000000,
    // one more than INT32_MAX.
    EXPECT_EQ(DDS_RETCODE_ERROR,
              DDS_DynamicData2SequenceMember_ensureLength(&seq_, nullptr, &manager_, 1, 0x20000000u, 0));
    EXPECT_TRUE(log.contains("new max cannot be larger than INT32_MAX")) << log.joined();
    DDS_DynamicData2SequenceMember zeroSize{0, 0, 0, 0};
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2SequenceMember_ensureLength(&zeroSize, nullptr, &manager_, 1, 1, 0));
    EXPECT_TRUE(log.contains("sequence element size is 0")) << log.joined();

    // A manager that cannot hold the buffer.
    ZIZOInlineMemoryProperty small{256, 256, 0, nullptr, 0};
    ZIZOInlineMemory *full = ZIZOInlineMemory_new(&small);
    ASSERT_NE(nullptr, full);
    DDS_DynamicData2SequenceMember other{0, 0, 8, 0};
    // 1000 elements of 8 bytes need 8000 bytes, far more than a manager held to 256 can give. The
    // failure has its own return code, distinct from the error for a bad request.
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_DynamicData2SequenceMember_ensureLength(&other, nullptr, &full, 1, 1000, 0));
    // A failed allocation leaves the record empty, so it never claims a maximum without a buffer
    // behind it.
    EXPECT_EQ(0u, other.maximum);
    EXPECT_EQ(0u, other.buffer);
    ZIZOInlineMemory_delete(full);

    EXPECT_EQ(before.buffer, seq_.buffer);
    EXPECT_EQ(before.maximum, seq_.maximum);
    EXPECT_EQ(before.length, seq_.length);
    // A null record counts as length 0.
    EXPECT_EQ(0u, DDS_DynamicData2SequenceMember_getLength(nullptr));
}

}  // namespace
