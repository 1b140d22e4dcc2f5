// Sample information: the default record, copies, identity getters, state conversions from the
// core, and the sequence of sample information with its read token and loans of core records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "dave/common/dave_sample_info.h"
#include "redevadi/common/dds_c_sampleinfo.h"
#include "test_support.h"

namespace {

// HeapCheckedTest fails a test that leaves heap memory behind, so the sequences that allocate
// records in these tests have to be finalized before the test ends.
class SampleInfoTest : public testsupport::HeapCheckedTest {};

bool sequenceNumberIs(const DDS_SequenceNumber_t &number, DDS_Long high, DDS_UnsignedLong low)
{
    return number.high == high && number.low == low;
}

bool isInvalidTime(const DDS_Time_t &time)
{
    // Both parts must match: -1 seconds together with all ones in the nanoseconds. A zeroed time
    // is therefore not invalid, which lets a zeroed record be told from a default one.
    return time.sec == -1 && time.nanosec == 0xFFFFFFFFu;
}

// Every field of two records is equal (the padding after instance_state and valid_data is not
// compared: record assignments need not copy it).
bool sameFields(const void *left, const void *right)
{
    // Three byte ranges are compared: the start up to the end of instance_state, source_timestamp
    // up to the single octet of valid_data, and reception_timestamp to the end of the record. This
    // relies on the order of the fields. A new field that brings padding inside one of the ranges
    // would make equal records compare as different.
    const auto *l = static_cast<const unsigned char *>(left);
    const auto *r = static_cast<const unsigned char *>(right);
    const std::size_t statesEnd = offsetof(DDS_SampleInfo, instance_state) + sizeof(DDS_UnsignedLong);
    const std::size_t timestamp = offsetof(DDS_SampleInfo, source_timestamp);
    const std::size_t validDataEnd = offsetof(DDS_SampleInfo, valid_data) + 1;
    const std::size_t reception = offsetof(DDS_SampleInfo, reception_timestamp);
    return std::memcmp(l, r, statesEnd) == 0 &&
           std::memcmp(l + timestamp, r + timestamp, validDataEnd - timestamp) == 0 &&
           std::memcmp(l + reception, r + reception, sizeof(DDS_SampleInfo) - reception) == 0;
}

// A record whose every field differs from the default.
DDS_SampleInfo filledInfo()
{
    DDS_SampleInfo info;
    // Fields not assigned below stay zero. For reception_timestamp and the publication sequence
    // number that already differs from the default, whose high parts are -1.
    std::memset(static_cast<void *>(&info), 0, sizeof(info));
    info.sample_state = DDS_NOT_READ_SAMPLE_STATE;
    info.view_state = DDS_NEW_VIEW_STATE;
    info.instance_state = DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
    info.source_timestamp = DDS_Time_t{12, 345};
    info.instance_handle.value[0] = 0xAB;
    info.instance_handle.length = 16;
    info.instance_handle.isValid = 1;
    info.valid_data = DDS_BOOLEAN_TRUE;
    // The two identities get different writer octets and sequence numbers, (1, 2) against (0, 42),
    // so that a getter returning the wrong one is caught.
    info.sample_identity.writer_guid.value[3] = 7;
    info.sample_identity.sequence_number = DDS_SequenceNumber_t{1, 2};
    info.related_sample_identity.writer_guid.value[15] = 9;
    info.related_sample_identity.sequence_number = DDS_SequenceNumber_t{0, 42};
    info.flag = 0x5;
    info.topic_query_guid.value[0] = 0x11;
    info.reserved_word = 3;
    info.opaque_words[1] = 77;
    return info;
}

TEST_F(SampleInfoTest, InitializeGivesTheDefault)
{
    // Starting from a filled record shows that initialize overwrites old values and does not count
    // on zeroed memory.
    DDS_SampleInfo info = filledInfo();
    ASSERT_TRUE(DDS_SampleInfo_initialize(&info));
    EXPECT_TRUE(sameFields(&info, &DDS_SAMPLEINFO_DEFAULT));

    // The comparison above would still pass if initialize and DDS_SAMPLEINFO_DEFAULT changed
    // together. These checks pin the default values themselves.
    EXPECT_EQ(0u, info.sample_state);
    EXPECT_EQ(0u, info.view_state);
    EXPECT_EQ(0u, info.instance_state);
    EXPECT_TRUE(isInvalidTime(info.source_timestamp));
    EXPECT_TRUE(isInvalidTime(info.reception_timestamp));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&info.instance_handle, &DDS_HANDLE_NIL));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&info.publication_handle, &DDS_HANDLE_NIL));
    EXPECT_EQ(DDS_BOOLEAN_FALSE, info.valid_data);
    // The unknown sequence number is high -1 with all ones in the low word, not zero.
    EXPECT_TRUE(sequenceNumberIs(info.publication_sequence_number, -1, 0xFFFFFFFFu));
    EXPECT_TRUE(sequenceNumberIs(info.reception_sequence_number, -1, 0xFFFFFFFFu));
    EXPECT_TRUE(sequenceNumberIs(info.reserved_sequence_number, -1, 0xFFFFFFFFu));
    EXPECT_TRUE(DDS_GUID_equals(&info.publication_guid, &DDS_GUID_UNKNOWN));
    EXPECT_TRUE(DDS_SampleIdentity_equals(&info.sample_identity, &DDS_UNKNOWN_SAMPLE_IDENTITY));
    EXPECT_TRUE(DDS_SampleIdentity_equals(&info.related_sample_identity, &DDS_UNKNOWN_SAMPLE_IDENTITY));
    // These four default to DDS_GUID_ZERO, while publication_guid is checked against
    // DDS_GUID_UNKNOWN. The two constants are kept apart on purpose in the expectations.
    for (const DDS_GUID_t *guid :
         {&info.source_guid, &info.related_source_guid, &info.related_reader_guid, &info.topic_query_guid}) {
        EXPECT_TRUE(DDS_GUID_equals(guid, &DDS_GUID_ZERO));
    }
    EXPECT_EQ(0u, info.flag);
    // Unlike flag and the opaque words around it, this field does not start at zero, so clearing a
    // record with memset does not give the default.
    EXPECT_EQ(0xFFFFu, info.reserved_word);
    EXPECT_EQ(0u, info.opaque_words[0]);
    EXPECT_EQ(0u, info.opaque_words[1]);

    EXPECT_FALSE(DDS_SampleInfo_initialize(nullptr));
    DDS_SampleInfo_finalize(nullptr);  // accepted, does nothing
}

TEST_F(SampleInfoTest, CopyTakesEveryFieldAndRefusesNull)
{
    const DDS_SampleInfo source = filledInfo();
    DDS_SampleInfo copy;
    ASSERT_TRUE(DDS_SampleInfo_initialize(&copy));
    ASSERT_TRUE(DDS_SampleInfo_copy(&copy, &source));
    EXPECT_TRUE(sameFields(&copy, &source));
    DDS_SampleInfo_finalize(&copy);

    // A failed copy leaves the destination as it was.
    DDS_SampleInfo untouched;
    ASSERT_TRUE(DDS_SampleInfo_initialize(&untouched));
    // The destination is a default record, so any field written before the null source is noticed
    // would show in the comparison that follows.
    EXPECT_FALSE(DDS_SampleInfo_copy(&untouched, nullptr));
    EXPECT_TRUE(sameFields(&untouched, &DDS_SAMPLEINFO_DEFAULT));
    EXPECT_FALSE(DDS_SampleInfo_copy(nullptr, &source));
}

TEST_F(SampleInfoTest, IdentityGetters)
{
    DDS_SampleIdentity_t identity;
    // The pattern makes sure that the getter writes the whole identity, even when the answer is
    // the unknown one.
    std::memset(&identity, 0x5A, sizeof(identity));
    DDS_SampleInfo_get_sample_identity(&DDS_SAMPLEINFO_DEFAULT, &identity);
    EXPECT_TRUE(DDS_SampleIdentity_equals(&identity, &DDS_UNKNOWN_SAMPLE_IDENTITY));

    const DDS_SampleInfo info = filledInfo();
    DDS_SampleInfo_get_sample_identity(&info, &identity);
    EXPECT_TRUE(DDS_SampleIdentity_equals(&identity, &info.sample_identity));
    DDS_SampleInfo_get_related_sample_identity(&info, &identity);
    EXPECT_TRUE(DDS_SampleIdentity_equals(&identity, &info.related_sample_identity));
    // Confirms that the previous check could fail: the related identity is really a different
    // value from the sample identity.
    EXPECT_FALSE(DDS_SampleIdentity_equals(&identity, &info.sample_identity));

    // Missing arguments are refused with a message, never dereferenced.
    testsupport::LogCapture capture;
    DDS_SampleInfo_get_sample_identity(nullptr, &identity);
    DDS_SampleInfo_get_related_sample_identity(&info, nullptr);
    // Each refused call has one null argument and must log one message that names it.
    EXPECT_EQ(1u, capture.count("Bad parameter: self"));
    EXPECT_EQ(1u, capture.count("Bad parameter: identity"));
    // The buffer still holds the related identity from the last good call, so the call without a
    // record did not write to it.
    EXPECT_TRUE(DDS_SampleIdentity_equals(&identity, &info.related_sample_identity));
}

TEST_F(SampleInfoTest, StateMaskConstants)
{
    // The "any" masks fill only the low 16 bits of a 32-bit state. The conversions tested below
    // return this same value for a state they do not know.
    EXPECT_EQ(0xFFFFu, DDS_ANY_SAMPLE_STATE);
    EXPECT_EQ(0xFFFFu, DDS_ANY_VIEW_STATE);
    EXPECT_EQ(0xFFFFu, DDS_ANY_INSTANCE_STATE);
    // The mask is the union of the two kinds, 2 | 4 = 6, which is why 6 is not itself a kind in
    // the conversion test below.
    EXPECT_EQ(6u, DDS_NOT_ALIVE_INSTANCE_STATE);
    EXPECT_EQ(DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE | DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE,
              DDS_NOT_ALIVE_INSTANCE_STATE);
}

TEST_F(SampleInfoTest, StatesFromTheCoreKeepKindsAndMapTheRestToAny)
{
    using Convert = DDS_UnsignedLong (*)(DDS_UnsignedLong);
    // One row names a converter, its input, the expected result and the message. The three
    // converters share a signature, so a single function pointer type holds them.
    struct Case {
        Convert convert;
        DDS_UnsignedLong state;
        DDS_UnsignedLong expected;
        const char *message;  // NULL: no message
    };
    // Known kinds come back with the same number. Sample and view states know 1 and 2, instance
    // states also 4. Zero, combinations such as 3 = 1 | 2, and larger values give 0xFFFF with one
    // message.
    const Case cases[] = {
        {DDS_SampleStateKind_from_presentation_state, 1, 1, nullptr},
        {DDS_SampleStateKind_from_presentation_state, 2, 2, nullptr},
        {DDS_SampleStateKind_from_presentation_state, 3, 0xFFFF, "Failed to get sample state (unknown state)"},
        {DDS_SampleStateKind_from_presentation_state, 0, 0xFFFF, "Failed to get sample state (unknown state)"},
        {DDS_ViewStateKind_from_presentation_state, 1, 1, nullptr},
        {DDS_ViewStateKind_from_presentation_state, 2, 2, nullptr},
        {DDS_ViewStateKind_from_presentation_state, 4, 0xFFFF, "Failed to get view state (unknown state)"},
        {DDS_InstanceStateKind_from_presentation_state, 1, 1, nullptr},
        {DDS_InstanceStateKind_from_presentation_state, 2, 2, nullptr},
        {DDS_InstanceStateKind_from_presentation_state, 4, 4, nullptr},
        // A combination of kinds is not a kind.
        {DDS_InstanceStateKind_from_presentation_state, 6, 0xFFFF, "Failed to get instance state (unknown state)"},
        {DDS_InstanceStateKind_from_presentation_state, 0xFFFFFFFFu, 0xFFFF,
         "Failed to get instance state (unknown state)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // A new capture for each row keeps the message of an earlier row out of this one's count.
        testsupport::LogCapture capture;
        EXPECT_EQ(c.expected, c.convert(c.state));
        if (c.message == nullptr) {
            // A known kind must log nothing at all, not merely avoid the "unknown state" message.
            EXPECT_EQ(0u, capture.count());
        } else {
            EXPECT_EQ(1u, capture.count(c.message));
        }
    }
}

TEST_F(SampleInfoTest, SequenceSetsUpCopiesAndTearsDownRecords)
{
    DDS_SampleInfoSeq seq;
    // A zeroed sequence carries no initialization mark. The first operation has to notice that and
    // set the sequence up before it reserves slots.
    std::memset(static_cast<void *>(&seq), 0, sizeof(seq));  // never initialized
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&seq, 3));
    ASSERT_TRUE(DDS_SampleInfoSeq_set_length(&seq, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        // Raising the length only exposes slots. Their records must already be defaults from the
        // time the maximum was raised, otherwise raw heap content would show here.
        EXPECT_TRUE(sameFields(DDS_SampleInfoSeq_get_reference(&seq, i), &DDS_SAMPLEINFO_DEFAULT));
    }
    const DDS_SampleInfo filled = filledInfo();
    ASSERT_TRUE(DDS_SampleInfo_copy(DDS_SampleInfoSeq_get_reference(&seq, 1), &filled));

    DDS_SampleInfoSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(nullptr, DDS_SampleInfoSeq_copy(&copy, &seq));
    ASSERT_EQ(3, DDS_SampleInfoSeq_get_length(&copy));
    // The addresses differ, so the copy has records of its own and finalizing one sequence does
    // not take them from the other.
    EXPECT_NE(DDS_SampleInfoSeq_get_reference(&copy, 1), DDS_SampleInfoSeq_get_reference(&seq, 1));
    EXPECT_TRUE(sameFields(DDS_SampleInfoSeq_get_reference(&copy, 1), &filled));
    const DDS_SampleInfo byValue = DDS_SampleInfoSeq_get(&copy, 1);
    EXPECT_TRUE(sameFields(&byValue, &filled));

    // Growing keeps the elements and sets up only the new slots.
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&copy, 5));
    ASSERT_TRUE(DDS_SampleInfoSeq_set_length(&copy, 5));
    EXPECT_TRUE(sameFields(DDS_SampleInfoSeq_get_reference(&copy, 1), &filled));
    EXPECT_TRUE(sameFields(DDS_SampleInfoSeq_get_reference(&copy, 4), &DDS_SAMPLEINFO_DEFAULT));

    EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&copy));
    EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&seq));
}

TEST_F(SampleInfoTest, ReadTokenAndLoanOfCoreRecords)
{
    DDS_SampleInfoSeq seq;
    std::memset(static_cast<void *>(&seq), 0, sizeof(seq));
    // Both tokens start as a non-null address, so the null checks prove that the getter wrote
    // them.
    void *token1 = &seq;
    void *token2 = &seq;
    DDS_SampleInfoSeq_get_read_tokenI(&seq, &token1, &token2);
    EXPECT_EQ(nullptr, token1);
    EXPECT_EQ(nullptr, token2);

    // What a loaning read does: lend the core's own records and name the reader and sample array.
    DAVESampleInfo coreInfos[2];
    for (DAVESampleInfo &coreInfo : coreInfos) {
        // The bytes of a DDS record are copied into a core record, and the casts below read them
        // back the other way. Both depend on the two types having the same layout; the checks on
        // the second record would show fields that had moved apart.
        std::memcpy(static_cast<void *>(&coreInfo), &DDS_SAMPLEINFO_DEFAULT, sizeof(coreInfo));
    }
    coreInfos[1].sampleState = DAVE_READ_SAMPLE_STATE;
    coreInfos[1].validData = 1;
    coreInfos[1].topicQueryGuid.value[2] = 0x33;
    coreInfos[1].sourceTimestamp = DAVESampleTime{5, 6};
    // The loan takes an array of pointers to records. The array and the records live on this stack
    // frame and have to outlast the loan.
    DDS_SampleInfo *lent[2] = {reinterpret_cast<DDS_SampleInfo *>(&coreInfos[0]),
                               reinterpret_cast<DDS_SampleInfo *>(&coreInfos[1])};
    int reader = 0;
    void *samples[2] = {nullptr, nullptr};
    ASSERT_TRUE(DDS_SampleInfoSeq_loan_discontiguous(&seq, lent, 2, 2));
    // The tokens are carried as plain addresses. Nothing here reads through them, so a local int
    // can stand for the reader.
    DDS_SampleInfoSeq_set_read_tokenI(&seq, &reader, samples);

    const DDS_SampleInfo *second = DDS_SampleInfoSeq_get_reference(&seq, 1);
    // The same address comes back: a loan exposes the lender's record and makes no copy. The
    // values below were written through the core's field names and are read through the DDS names.
    EXPECT_EQ(lent[1], second);
    EXPECT_EQ(DDS_READ_SAMPLE_STATE, second->sample_state);
    EXPECT_EQ(DDS_BOOLEAN_TRUE, second->valid_data);
    EXPECT_EQ(0x33, second->topic_query_guid.value[2]);
    EXPECT_EQ(5, second->source_timestamp.sec);
    EXPECT_EQ(6u, second->source_timestamp.nanosec);

    DDS_SampleInfoSeq_get_read_tokenI(&seq, &token1, &token2);
    EXPECT_EQ(static_cast<void *>(&reader), token1);
    EXPECT_EQ(static_cast<void *>(samples), token2);
    {
        testsupport::LogCapture capture;
        DDS_SampleInfoSeq_get_read_tokenI(&seq, nullptr, &token2);
        EXPECT_EQ(1u, capture.count("Failed to get token (NULL)"));
    }

    // Returning the loan: clear the token, unloan; the core's records are never torn down by the
    // sequence.
    DDS_SampleInfoSeq_set_read_tokenI(&seq, nullptr, nullptr);
    ASSERT_TRUE(DDS_SampleInfoSeq_unloan(&seq));
    EXPECT_TRUE(DDS_SampleInfoSeq_has_ownership(&seq));
    // After the loan the sequence owns an empty buffer again, with maximum 0, and can be loaned to
    // or grown once more.
    EXPECT_EQ(0, DDS_SampleInfoSeq_get_maximum(&seq));
    EXPECT_EQ(DAVE_READ_SAMPLE_STATE, coreInfos[1].sampleState);
    EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&seq));
}

}  // namespace
