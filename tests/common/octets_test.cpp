// Octet-sequence conversions to and from the core, printing, octet buffers and the public heap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/dds_log.h"
#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_octets.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "test_support.h"

namespace {

// Checks octet sequences at the core boundary, their printing, and the functions that allocate raw
// octets. The conversion back from the core has two paths: if the record still points to the
// buffer the sequence lent, the new length is taken over, otherwise the octets are copied into
// memory of the sequence. Both paths are limited by what the sequence can hold and fail with a
// logged message beyond that. The remaining tests cover printing independent of the log masks,
// allocation failure and the pairing of each allocation with its free function.
class OctetsTest : public testsupport::HeapCheckedTest {};

TEST_F(OctetsTest, ElementComparisonsAcceptNull)
{
    // Two separate variables with the same value, so equality must come from the contents and not
    // from the address.
    const DDS_Octet zero = 0;
    const DDS_Octet other = 0;
    EXPECT_TRUE(DDS_Octet_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_Octet_equals(nullptr, &zero));
    EXPECT_TRUE(DDS_Octet_equals(&zero, &other));
}

TEST_F(OctetsTest, LendingToTheCoreAndTakingItBack)
{
    DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
    // Starts with values that are neither zero nor NULL, so the checks below prove that an empty
    // sequence clears all three fields.
    DAVEOctetSequence record{9, 9, reinterpret_cast<uint8_t *>(&record)};
    DDS_OctetSeq_to_presentation_sequenceI(&seq, &record);
    EXPECT_EQ(nullptr, record.buffer);
    EXPECT_EQ(0u, record.maximum);
    EXPECT_EQ(0u, record.length);

    ASSERT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_allocate_at_leastI(&seq, 8));
    // Length 2 in a buffer of 8 leaves room that the core can fill later.
    ASSERT_TRUE(DDS_OctetSeq_set_length(&seq, 2));
    DDS_OctetSeq_to_presentation_sequenceI(&seq, &record);
    EXPECT_EQ(DDS_OctetSeq_get_contiguous_buffer(&seq), record.buffer);
    EXPECT_EQ(8u, record.maximum);
    EXPECT_EQ(2u, record.length);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_from_presentation_sequenceI(&seq, &record));

    // The core wrote more octets into the lent buffer.
    record.buffer[2] = 0x33;
    record.length = 3;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_from_presentation_sequenceI(&seq, &record));
    EXPECT_EQ(3, DDS_OctetSeq_get_length(&seq));
    EXPECT_EQ(0x33, DDS_OctetSeq_get(&seq, 2));

    // More octets in the lent buffer than it holds cannot be right.
    record.length = 9;
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_OctetSeq_from_presentation_sequenceI(&seq, &record));
    EXPECT_TRUE(capture.contains("Failed to set length"));
    DDS_OctetSeq_finalize(&seq);
}

TEST_F(OctetsTest, TakingOctetsFromAnotherBuffer)
{
    uint8_t octets[3] = {1, 2, 3};
    const DAVEOctetSequence record{3, 3, octets};
    DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_from_presentation_sequenceI(&seq, &record));
    ASSERT_EQ(3, DDS_OctetSeq_get_length(&seq));
    EXPECT_EQ(3, DDS_OctetSeq_get(&seq, 2));
    // The octets were copied, so the sequence does not depend on the local array.
    EXPECT_NE(octets, DDS_OctetSeq_get_contiguous_buffer(&seq));

    // A NULL buffer is accepted with length 0 and empties the sequence; the same pointer with
    // length 3 is refused further down.
    const DAVEOctetSequence empty{0, 0, nullptr};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_from_presentation_sequenceI(&seq, &empty));
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&seq));
    DDS_OctetSeq_finalize(&seq);

    DDS_OctetSeq bounded = DDS_SEQUENCE_INITIALIZER;
    // Three octets cannot fit under an absolute maximum of 2, so the conversion fails and the
    // length stays 0.
    ASSERT_TRUE(DDS_OctetSeq_set_absolute_maximum(&bounded, 2));
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_OctetSeq_from_presentation_sequenceI(&bounded, &record));
    EXPECT_TRUE(capture.contains("Failed to set length"));
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&bounded));
    const DAVEOctetSequence missing{3, 3, nullptr};
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_OctetSeq_from_presentation_sequenceI(&bounded, &missing));
    DDS_OctetSeq_finalize(&bounded);
}

TEST_F(OctetsTest, DefaultAndReservation)
{
    DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_allocate_at_leastI(&seq, 4));
    ASSERT_TRUE(DDS_OctetSeq_set_length(&seq, 4));
    DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_buffer(&seq);
    // The buffer already holds 4, so a request for 3 neither moves it nor changes the length.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_allocate_at_leastI(&seq, 3));
    EXPECT_EQ(buffer, DDS_OctetSeq_get_contiguous_buffer(&seq));
    EXPECT_EQ(4, DDS_OctetSeq_get_length(&seq));
    // Resetting to the default drops the elements but keeps the memory: length 0, maximum still 4.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_get_defaultI(&seq));
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&seq));
    EXPECT_EQ(4, DDS_OctetSeq_get_maximum(&seq));
    DDS_OctetSeq_finalize(&seq);
}

TEST_F(OctetsTest, PrintingWritesEveryElementWhateverTheMasks)
{
    const uint32_t savedLevels = DDSLog_g_instrumentationMask;
    // With each level switched off, the output below shows that printing does not go through the
    // mask.
    DDSLog_g_instrumentationMask = 0;
    testsupport::LogCapture capture;
    DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
    const DDS_Octet values[] = {0x0A, 0xFF};
    DDS_OctetSeq_from_array(&octets, values, 2);
    DDS_OctetSeq_print(&octets);
    DDS_UInt8Seq unsignedValues = DDS_SEQUENCE_INITIALIZER;
    DDS_UInt8Seq_from_array(&unsignedValues, values, 2);
    DDS_UInt8Seq_print(&unsignedValues);
    DDS_Int8Seq signedValues = DDS_SEQUENCE_INITIALIZER;
    const DDS_Int8 minusOne = -1;
    DDS_Int8Seq_from_array(&signedValues, &minusOne, 1);
    DDS_Int8Seq_print(&signedValues);
    DDS_OctetSeq empty = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetSeq_print(&empty);
    DDSLog_g_instrumentationMask = savedLevels;
    // One line per call: octets as two hexadecimal digits, the same values 0x0A and 0xFF in
    // decimal as 10 and 255, then the signed -1. The empty sequence gives a bare newline.
    EXPECT_EQ("0a:ff:\n10:255:\n-1:\n\n", capture.joined());
    DDS_OctetSeq_finalize(&octets);
    DDS_UInt8Seq_finalize(&unsignedValues);
    DDS_Int8Seq_finalize(&signedValues);
}

TEST_F(OctetsTest, OctetBuffers)
{
    testsupport::LogCapture capture;
    // Duplicating NULL is not an error, whatever the size: it returns NULL and logs nothing.
    EXPECT_EQ(nullptr, DDS_OctetBuffer_dup(nullptr, 10));
    EXPECT_EQ(0u, capture.count());
    DDS_OctetBuffer_free(nullptr);

    const DDS_Octet source[] = {4, 5, 6};
    const size_t arraysBefore = VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_ARRAY);
    DDS_Octet *copy = DDS_OctetBuffer_dup(source, 3);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, std::memcmp(source, copy, 3));
    // The duplicate is counted as an array block, one more than before.
    EXPECT_EQ(arraysBefore + 1, VOXOsapiHeap_getLiveBlockCount(VOX_OSAPI_HEAP_TAG_ARRAY));
    // Size 0 still yields a block, not NULL, so the caller has to free it and can take NULL as
    // failure.
    DDS_Octet *empty = DDS_OctetBuffer_dup(source, 0);
    EXPECT_NE(nullptr, empty);
    DDS_OctetBuffer_free(copy);
    DDS_OctetBuffer_free(empty);

    // Makes the next allocation fail, which must give NULL and a message.
    VOXOsapiHeap_injectFailures(0, 1);
    EXPECT_EQ(nullptr, DDS_OctetBuffer_alloc(8));
    EXPECT_TRUE(capture.contains("Out of resources for octet buffer"));
}

TEST_F(OctetsTest, PublicHeapFreesWhatItAllocates)
{
    void *block = DDS_Heap_malloc(16);
    void *zeroed = DDS_Heap_calloc(4, 4);
    ASSERT_NE(nullptr, block);
    ASSERT_NE(nullptr, zeroed);
    // The last of the 4 * 4 bytes: the whole block is cleared, not just its first element.
    EXPECT_EQ(0, static_cast<unsigned char *>(zeroed)[15]);
    DDS_Heap_free(block);
    DDS_Heap_free(zeroed);
}

}  // namespace
