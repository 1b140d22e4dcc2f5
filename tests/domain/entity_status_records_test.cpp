// The writer and reader status records: initial values (nil handles, unknown sequence numbers),
// the NULL rules of equality, the owned policy list of the incompatible-QoS records, the kind
// mappings to the core's numbering, the cache event kind a writer reports, the statistics
// printing, and the entity sequences that only hold pointers.
#include <string>

#include "redevadi/publication/dds_c_publication_seq.h"
#include "redevadi/publication/dds_c_publication_status.h"
#include "redevadi/subscription/dds_c_subscription_seq.h"
#include "redevadi/subscription/dds_c_subscription_status.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// The length and valid flag are checked on their own, so the result doesn't depend on which fields
// DDS_InstanceHandle_equals compares.
bool isNil(const DDS_InstanceHandle_t &handle)
{
    return DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL) && handle.length == 16 && !handle.isValid;
}

// Both halves have to match, because high and low together form one number and either half alone
// may agree with an ordinary number.
bool isUnknown(const DDS_SequenceNumber_t &number)
{
    return number.high == DDS_SEQUENCE_NUMBER_UNKNOWN.high && number.low == DDS_SEQUENCE_NUMBER_UNKNOWN.low;
}

class StatusRecordTest : public testsupport::HeapCheckedTest {};

// Fresh records hold nil handles and unknown sequence numbers; equality treats two NULLs as
// equal and one NULL as different; copy carries every field.
TEST_F(StatusRecordTest, InitialValuesEqualityAndCopy)
{
    DDS_PublicationMatchedStatus matched;
    // A non-zero value goes in first, so the 0 expected below can only come from initialize and
    // not from whatever the stack happened to hold.
    matched.current_count = 99;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublicationMatchedStatus_initialize(&matched));
    EXPECT_EQ(0, matched.current_count);
    EXPECT_TRUE(isNil(matched.last_subscription_handle));

    DDS_SubscriptionMatchedStatus subscription;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriptionMatchedStatus_initialize(&subscription));
    EXPECT_TRUE(isNil(subscription.last_publication_handle));

    DDS_DataReaderProtocolStatus readerProtocol;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderProtocolStatus_initialize(&readerProtocol));
    EXPECT_TRUE(isUnknown(readerProtocol.first_available_sample_sequence_number));
    EXPECT_TRUE(isUnknown(readerProtocol.last_committed_sample_sequence_number));
    EXPECT_EQ(0, readerProtocol.received_sample_count);

    DDS_DataWriterProtocolStatus writerProtocol;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterProtocolStatus_initialize(&writerProtocol));
    EXPECT_TRUE(isUnknown(writerProtocol.first_unelapsed_keep_duration_sample_sequence_number));
    EXPECT_TRUE(isNil(writerProtocol.first_unacknowledged_sample_subscription_handle));

    // The two writer records are initialized separately and must still compare equal, so
    // initialize has to set every field that equals reads. Leftover stack contents in one of them
    // would make the comparison fail.
    DDS_DataWriterProtocolStatus other;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterProtocolStatus_initialize(&other));
    EXPECT_TRUE(DDS_DataWriterProtocolStatus_equals(&writerProtocol, &other));
    other.received_nack_fragment_bytes = 1;  // the last field
    EXPECT_FALSE(DDS_DataWriterProtocolStatus_equals(&writerProtocol, &other));
    // The destination is the first argument: writerProtocol takes the 1 from other. Swapping the
    // two would also make the records equal but would test the copy of the initial value instead.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterProtocolStatus_copy(&writerProtocol, &other));
    EXPECT_TRUE(DDS_DataWriterProtocolStatus_equals(&writerProtocol, &other));

    EXPECT_TRUE(DDS_LivelinessLostStatus_equals(nullptr, nullptr));
    DDS_LivelinessLostStatus lost {};
    EXPECT_FALSE(DDS_LivelinessLostStatus_equals(&lost, nullptr));
    // The cast only supplies a non-null pointer. The object behind it is not a
    // DDS_SampleLostStatus, so the answer must come from the NULL rule before any field is read.
    EXPECT_FALSE(DDS_SampleLostStatus_equals(nullptr, reinterpret_cast<DDS_SampleLostStatus *>(&lost)));

    LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_LivelinessLostStatus_initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_SampleRejectedStatus_copy(nullptr, nullptr));
    // Here the destination is non-null and the source is NULL, so it is the source that gets
    // refused. The destination is really a protocol record under a cast, which is harmless only as
    // long as the refusal comes before any write.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataReaderCacheStatus_copy(
                                                 reinterpret_cast<DDS_DataReaderCacheStatus *>(&readerProtocol),
                                                 nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_OfferedIncompatibleQosStatus_finalize(nullptr));
    EXPECT_TRUE(capture.contains("Bad parameter: self"));
    EXPECT_TRUE(capture.contains("Bad parameter: source"));
}

// The incompatible-QoS record owns its list: a copy stands alone and equality compares the list.
TEST_F(StatusRecordTest, IncompatibleQosOwnsItsPolicyList)
{
    DDS_OfferedIncompatibleQosStatus offered;
    DDS_OfferedIncompatibleQosStatus copy;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OfferedIncompatibleQosStatus_initialize(&offered));
    // The destination is initialized before the copy as well, because its policies sequence must
    // be in a known state when copy fills it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OfferedIncompatibleQosStatus_initialize(&copy));
    EXPECT_EQ(0, DDS_QosPolicyCountSeq_get_length(&offered.policies));
    offered.total_count = 2;
    offered.last_policy_id = DDS_RELIABILITY_QOS_POLICY_ID;
    // Length and maximum both become 2, which makes elements 0 and 1 exist; the references taken
    // below are valid only after this call.
    ASSERT_TRUE(DDS_QosPolicyCountSeq_ensure_length(&offered.policies, 2, 2));
    *DDS_QosPolicyCountSeq_get_reference(&offered.policies, 0) = {DDS_RELIABILITY_QOS_POLICY_ID, 2};
    *DDS_QosPolicyCountSeq_get_reference(&offered.policies, 1) = {DDS_DURABILITY_QOS_POLICY_ID, 1};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OfferedIncompatibleQosStatus_copy(&copy, &offered));
    EXPECT_TRUE(DDS_OfferedIncompatibleQosStatus_equals(&copy, &offered));
    // Only the source's second count changes, from 1 to 5. The total and the last policy id still
    // match, so the inequality has to come from comparing the list elements.
    DDS_QosPolicyCountSeq_get_reference(&offered.policies, 1)->count = 5;
    EXPECT_FALSE(DDS_OfferedIncompatibleQosStatus_equals(&copy, &offered));
    // The source is finalized before the copy is read. With a shared buffer the next line would
    // see released memory, or the 5 written above, instead of the copy's own 1.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OfferedIncompatibleQosStatus_finalize(&offered));
    EXPECT_EQ(1, DDS_QosPolicyCountSeq_get_reference(&copy.policies, 1)->count);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OfferedIncompatibleQosStatus_finalize(&copy));

    DDS_RequestedIncompatibleQosStatus requested;
    DDS_RequestedIncompatibleQosStatus requestedCopy;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_RequestedIncompatibleQosStatus_initialize(&requested));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_RequestedIncompatibleQosStatus_initialize(&requestedCopy));
    // The element is left as ensure_length made it, since this half only needs a non-empty list
    // that copies and compares equal.
    ASSERT_TRUE(DDS_QosPolicyCountSeq_ensure_length(&requested.policies, 1, 1));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_RequestedIncompatibleQosStatus_copy(&requestedCopy, &requested));
    EXPECT_TRUE(DDS_RequestedIncompatibleQosStatus_equals(&requestedCopy, &requested));
    // Each record is finalized separately because each holds its own list after the copy;
    // finalizing just one would leave the other's list allocated.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_RequestedIncompatibleQosStatus_finalize(&requested));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_RequestedIncompatibleQosStatus_finalize(&requestedCopy));
}

// Sample-rejected kinds: core 0-6 and the public kinds; an unknown kind fails each way with its
// fallback. Sample-lost kinds 0-16 pass unchanged; anything else (negative too) becomes 0.
TEST_F(StatusRecordTest, KindMappings)
{
    // The core numbers run without gaps while the public ones skip 4, 5, 7 and 8, so a cast can't
    // replace the mapping: core 4 is public 6, core 5 is public 9 and core 6 is public 10.
    const struct {
        DDS_Long core;
        DDS_SampleRejectedStatusKind pub;
    } rejected[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 6}, {5, 9}, {6, 10}};
    for (const auto &row : rejected) {
        // Both outputs start at -1, which no row contains, so a conversion that returns OK without
        // writing its result is caught.
        DDS_SampleRejectedStatusKind pub = -1;
        DDS_Long core = -1;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_SampleRejectedStatusKind_from_presentation_kindI(&pub, row.core));
        EXPECT_EQ(row.pub, pub);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_SampleRejectedStatusKind_to_presentation_kindI(&core, row.pub));
        EXPECT_EQ(row.core, core);
    }
    LogCapture capture;
    // The start values differ from the fallbacks expected below: pub must go from 5 to 0 and core
    // from 0 to 2. A failing call therefore still writes its output.
    DDS_SampleRejectedStatusKind pub = 5;
    DDS_Long core = 0;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SampleRejectedStatusKind_from_presentation_kindI(&pub, 7));
    EXPECT_EQ(0, pub);
    // The public number 7 lies in the gap between 6 and 9. Its fallback, core 2, is also the
    // proper result for public 2, so a caller can tell the two apart only by the return code.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SampleRejectedStatusKind_to_presentation_kindI(&core, 7));
    EXPECT_EQ(2, core);
    EXPECT_TRUE(capture.contains("SampleRejectedStatus (unknown kind)"));

    // Both ends of the accepted range and one value inside it.
    for (const DDS_Long kind : {0, 9, 16}) {
        DDS_SampleLostStatusKind out = -1;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_SampleLostStatusKind_convertI(&out, kind));
        EXPECT_EQ(kind, out);
    }
    // These are the nearest values outside 0 to 16. The output starts at 3, so the 0 must be
    // written by the failing call; as 0 is also a valid kind, the return code is what marks the
    // failure.
    for (const DDS_Long kind : {17, -1}) {
        DDS_SampleLostStatusKind out = 3;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SampleLostStatusKind_convertI(&out, kind));
        EXPECT_EQ(0, out);
    }
    EXPECT_TRUE(capture.contains("SampleLostStatus (unknown kind)"));
}

// The first kind with a change is the one reported: none gives -1; changes 0, 2, 5, 0 give 1.
TEST_F(StatusRecordTest, CacheEventKindReported)
{
    DDS_ReliableWriterCacheChangedStatus status;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ReliableWriterCacheChangedStatus_initialize(&status));
    EXPECT_EQ(-1, DDS_ReliableWriterCacheChangedStatus_current_event_kindI(&status));
    // The array index is the kind. The search starts at 0, skips it because its change is 0, and
    // stops at kind 1 with its change of 2; the larger change of 5 at kind 2 doesn't matter.
    const DDS_Long changes[] = {0, 2, 5, 0};
    for (int i = 0; i < 4; ++i) {
        status.event_counts[i].total_count_change = changes[i];
    }
    EXPECT_EQ(1, DDS_ReliableWriterCacheChangedStatus_current_event_kindI(&status));
    // The changes are now 0, -1, 5, 0. Kind 1 is passed over because its change is negative, and
    // kind 2 is reported for its 5.
    status.event_counts[1].total_count_change = -1;  // only kinds 2 and 3 count a negative change
    EXPECT_EQ(2, DDS_ReliableWriterCacheChangedStatus_current_event_kindI(&status));

    DDS_ReliableWriterCacheChangedStatus other = status;
    EXPECT_TRUE(DDS_ReliableWriterCacheChangedStatus_equals(&status, &other));
    // The records were identical after the assignment, so a false result shows that equality looks
    // beyond the event counts.
    other.counter_3 = 1;
    EXPECT_FALSE(DDS_ReliableWriterCacheChangedStatus_equals(&status, &other));
}

// The statistics print the count before its peak; a NULL record prints "NULL".
TEST_F(StatusRecordTest, StatisticsPrinting)
{
    DDS_DataReaderCacheStatus cache;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderCacheStatus_initialize(&cache));
    cache.sample_count = 3;
    // The capture starts after initialize, so the text searched below holds what the print call
    // logged.
    LogCapture capture;
    DDS_DataReaderCacheStatus_printI(&cache, "cache", 0);
    const std::string text = capture.joined();
    EXPECT_NE(std::string::npos, text.find("cache:")) << text;
    const size_t count = text.find("sample_count");
    // The shorter name is a prefix of this one, and find returns the first match. If the peak were
    // printed first, both searches would give the same position and the strict comparison below
    // would fail.
    const size_t peak = text.find("sample_count_peak");
    ASSERT_NE(std::string::npos, count) << text;
    ASSERT_NE(std::string::npos, peak) << text;
    EXPECT_LT(count, peak) << text;
    EXPECT_NE(std::string::npos, text.find("compressed_sample_count")) << text;

    // Clearing here ties the "NULL" found below to the call with the null record. That call also
    // passes a null description, which must be accepted.
    capture.clear();
    DDS_DataReaderProtocolStatus_printI(nullptr, nullptr, 1);
    EXPECT_TRUE(capture.contains("NULL")) << capture.joined();
    capture.clear();
    DDS_DataReaderProtocolStatus protocol;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderProtocolStatus_initialize(&protocol));
    DDS_DataReaderProtocolStatus_printI(&protocol, "protocol", 0);
    // An absence check would pass on empty output too; the check after it proves that the record
    // was printed.
    EXPECT_FALSE(capture.contains("filtered_sample")) << capture.joined();
    EXPECT_TRUE(capture.contains("uncommitted_sample_count")) << capture.joined();
    capture.clear();
    DDS_DataWriterProtocolStatus writerProtocol;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterProtocolStatus_initialize(&writerProtocol));
    DDS_DataWriterProtocolStatus_printI(&writerProtocol, "writer", 0);
    EXPECT_TRUE(capture.contains("send_window_size")) << capture.joined();
    EXPECT_TRUE(capture.contains("first_unacknowledged_sample_subscription_handle")) << capture.joined();
}

// Entity sequences hold pointers only: a copy names the same entities and finalizing touches
// none; a never-initialized sequence reads its tokens as NULL.
TEST_F(StatusRecordTest, EntitySequencesHoldPointersOnly)
{
    // Plain integers supply three distinct addresses and no reader exists behind them, so the
    // sequence functions must store and copy the pointers without following them.
    int entities[3] = {};
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DataReaderSeq_ensure_length(&readers, 3, 3));
    for (int i = 0; i < 3; ++i) {
        *DDS_DataReaderSeq_get_reference(&readers, i) = reinterpret_cast<DDS_DataReader *>(&entities[i]);
    }
    DDS_DataReaderSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(nullptr, DDS_DataReaderSeq_copy(&copy, &readers));
    // The source goes away before the copy is read, so the copy needs its own buffer of pointers.
    ASSERT_TRUE(DDS_DataReaderSeq_finalize(&readers));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reinterpret_cast<DDS_DataReader *>(&entities[i]), DDS_DataReaderSeq_get(&copy, i));
    }
    ASSERT_TRUE(DDS_DataReaderSeq_finalize(&copy));

    // All-zero bytes are used here instead of DDS_SEQUENCE_INITIALIZER, to cover a sequence that
    // was never set up.
    DDS_PublisherSeq zeroed {};
    // The tokens start non-null, so the NULLs expected below must have been written by the call.
    void *token1 = &entities[0];
    void *token2 = &entities[1];
    DDS_PublisherSeq_get_read_tokenI(&zeroed, &token1, &token2);
    EXPECT_EQ(nullptr, token1);
    EXPECT_EQ(nullptr, token2);
    EXPECT_EQ(0, DDS_PublisherSeq_get_length(&zeroed));
    DDS_PublisherSeq_finalize(&zeroed);
}

}  // namespace
