// Locator equality, the locator and transport-information conversions to and from the core.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/dds_log.h"
#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_locator.h"
#include "log/log_common.h"
#include "test_support.h"
#include <string>

namespace {

// Checks locator equality and the exchange of locator lists and transport information with the
// core. Locators are copied into and out of a policy record of limited size, and the tests pin
// down what is refused and what stays unchanged afterwards. Transport information can be exchanged
// without copying: the sequence shows its buffer through a view, the core fills it, and taking the
// view back adjusts the length. When the view points to other memory the records are copied, as
// far as a loaned sequence has room. Sequences made in a test are finalized there, loans being
// returned first.
class LocatorTest : public testsupport::HeapCheckedTest {};

// A locator that owns its encapsulation list for the time of a test.
struct OwnedLocator {
    // Starts as the invalid locator, so address octets that the constructor does not set are the
    // same in each instance and cannot disturb a comparison.
    DDS_Locator_t value = DDS_LOCATOR_INVALID;
    OwnedLocator(DDS_Long kind, DDS_UnsignedLong port, DDS_Octet lastOctet, std::vector<DDS_EncapsulationId_t> ids)
    {
        value.kind = kind;
        value.port = port;
        value.address[15] = lastOctet;
        // The sequence needs its own copy of the identifiers, because the vector is gone when the
        // constructor returns.
        DDS_EncapsulationIdSeq_from_array(&value.encapsulations, ids.data(), static_cast<DDS_Long>(ids.size()));
    }
    ~OwnedLocator() { DDS_Locator_t_finalize(&value); }
    // Not copyable: two objects with the same list would both finalize it.
    OwnedLocator(const OwnedLocator &) = delete;
    OwnedLocator &operator=(const OwnedLocator &) = delete;
};

TEST_F(LocatorTest, EqualityRules)
{
    struct Case {
        std::vector<DDS_EncapsulationId_t> left;
        std::vector<DDS_EncapsulationId_t> right;
        bool equal;
    };
    // An empty list matches the single identifiers 0, 1, 6 and 7, but not 2 or 0xC000. The
    // relation is therefore not transitive: {7} equals {} and {} equals {6}, yet {7} differs from
    // {6}. Do not use it to group locators or as the equality of a hash key.
    const Case cases[] = {
        {{}, {}, true},
        {{}, {0}, true},
        {{1}, {}, true},
        {{}, {6}, true},
        {{7}, {}, true},
        {{}, {2}, false},
        {{0xC000}, {}, false},
        {{0, 1}, {}, false},  // an empty list equals only a single plain CDR identifier
        {{0, 1}, {0, 1}, true},
        {{0, 1}, {1, 0}, false},  // order matters
        {{7}, {6}, false},
    };
    // Kind, port and address are the same on both sides, so the encapsulation lists alone decide.
    for (const Case &c : cases) {
        OwnedLocator left(1, 7400, 5, c.left);
        OwnedLocator right(1, 7400, 5, c.right);
        EXPECT_EQ(c.equal, DDS_Locator_t_equals(&left.value, &right.value) != 0)
                << c.left.size() << " vs " << c.right.size();
    }
    // Each of the other three differs from this one in a single field, so a field left out of the
    // comparison makes one expectation fail.
    OwnedLocator base(1, 7400, 5, {});
    OwnedLocator otherKind(2, 7400, 5, {});
    OwnedLocator otherPort(1, 7401, 5, {});
    OwnedLocator otherAddress(1, 7400, 6, {});
    EXPECT_FALSE(DDS_Locator_t_equals(&base.value, &otherKind.value));
    EXPECT_FALSE(DDS_Locator_t_equals(&base.value, &otherPort.value));
    EXPECT_FALSE(DDS_Locator_t_equals(&base.value, &otherAddress.value));
}

TEST_F(LocatorTest, InitializeCopyAndNullArguments)
{
    DDS_Locator_t locator;
    // Garbage instead of zeros shows that initialization sets the fields itself and does not rely
    // on cleared memory.
    std::memset(&locator, 0x5A, sizeof(locator));
    ASSERT_TRUE(DDS_Locator_t_initialize(&locator));
    EXPECT_TRUE(DDS_Locator_t_equals(&locator, &DDS_LOCATOR_INVALID));
    EXPECT_EQ(-1, locator.kind);

    OwnedLocator source(1, 9, 3, {7, 0xC001});
    ASSERT_TRUE(DDS_Locator_t_copy(&locator, &source.value));
    EXPECT_TRUE(DDS_Locator_t_equals(&locator, &source.value));
    // Different buffers mean a deep copy, so both locators have to be finalized: this one by hand,
    // the source by its destructor.
    EXPECT_NE(locator.encapsulations._contiguous_buffer, source.value.encapsulations._contiguous_buffer);
    DDS_Locator_t_finalize(&locator);

    testsupport::LogCapture capture;
    EXPECT_FALSE(DDS_Locator_t_initialize(nullptr));
    EXPECT_FALSE(DDS_Locator_t_equals(nullptr, &source.value));
    EXPECT_FALSE(DDS_Locator_t_equals(&source.value, nullptr));
    EXPECT_FALSE(DDS_Locator_t_copy(nullptr, &source.value));
    EXPECT_FALSE(DDS_Locator_t_copy(&source.value, nullptr));
    // Two calls fail on self, the initialization and the copy with a NULL target. The comparisons
    // report left and right once each, and the copy without a source reports src.
    EXPECT_EQ(2u, capture.count("Bad parameter: self"));
    EXPECT_EQ(1u, capture.count("Bad parameter: left"));
    EXPECT_EQ(1u, capture.count("Bad parameter: right"));
    EXPECT_EQ(1u, capture.count("Bad parameter: src"));
}

TEST_F(LocatorTest, NewSequenceElementsAreInvalidLocators)
{
    DDS_LocatorSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LocatorSeq_set_length(&seq, 2));
    // Elements added by a length change are initialized as invalid locators, with kind -1, and not
    // just zeroed. The last index is read to show that this reaches beyond the first element.
    EXPECT_TRUE(DDS_Locator_t_equals(DDS_LocatorSeq_get_reference(&seq, 1), &DDS_LOCATOR_INVALID));
    DDS_TransportInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TransportInfoSeq_set_length(&infos, 1));
    EXPECT_EQ(-1, DDS_TransportInfoSeq_get_reference(&infos, 0)->class_id);
    EXPECT_EQ(0, DDS_TransportInfoSeq_get_reference(&infos, 0)->message_size_max);
    DDS_LocatorSeq_finalize(&seq);
    DDS_TransportInfoSeq_finalize(&infos);
}

// Fills a sequence with `count` locators, locator i with port 100 + i and the given identifiers.
void fill(DDS_LocatorSeq *seq, int count, std::vector<DDS_EncapsulationId_t> ids)
{
    // A failed ASSERT leaves just this helper; the calling test continues. The macro also requires
    // the function to return void.
    ASSERT_TRUE(DDS_LocatorSeq_set_length(seq, count));
    for (int i = 0; i < count; ++i) {
        DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(seq, i);
        locator->kind = 1;
        locator->port = static_cast<DDS_UnsignedLong>(100 + i);
        locator->address[12] = static_cast<DDS_Octet>(i);
        // The identifiers are copied into each element, so the elements share no list.
        ASSERT_TRUE(DDS_EncapsulationIdSeq_from_array(&locator->encapsulations, ids.data(),
                                                      static_cast<DDS_Long>(ids.size())));
    }
}

TEST_F(LocatorTest, ToCoreRoundTrip)
{
    DDS_LocatorSeq seq = DDS_SEQUENCE_INITIALIZER;
    fill(&seq, 3, {1, 7});
    DAVELocatorQosPolicy policy{};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_to_presentation_qos_policy(&seq, &policy, 16));
    ASSERT_EQ(3, policy.count);
    // Locator 2 was filled with port 100 + 2 and address octet 2, so an element in the wrong slot
    // would be noticed.
    EXPECT_EQ(102u, policy.locators[2].port);
    EXPECT_EQ(2, policy.locators[2].address[12]);
    EXPECT_EQ(2, policy.locators[2].encapsulationCount);
    EXPECT_EQ(7, policy.locators[2].encapsulations[1]);

    // Starts empty, so everything the comparison below finds must have come through the record.
    DDS_LocatorSeq back = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_from_presentation_qos_policy(&back, &policy));
    EXPECT_TRUE(DDS_LocatorSeq_equals(&seq, &back));
    DDS_LocatorSeq_finalize(&seq);
    DDS_LocatorSeq_finalize(&back);
}

TEST_F(LocatorTest, ToCoreRefusals)
{
    struct Case {
        int count;
        std::vector<DDS_EncapsulationId_t> ids;
        DDS_Long capacity;
        const char *message;
    };
    // The length must fit both the given capacity and the slots of the record: 17 locators are
    // refused even with a capacity of 100. A negative capacity is refused as well, and so are five
    // identifiers on a locator. The last column is the parameter the log message must name.
    const Case cases[] = {
        {17, {}, 16, "length"},
        {5, {}, 4, "length"},
        {1, {}, -1, "length"},
        {17, {}, 100, "length"},  // never more than the core's slots
        {2, {0, 1, 6, 7, 0xC000}, 16, "encapsulations"},
    };
    for (const Case &c : cases) {
        DDS_LocatorSeq seq = DDS_SEQUENCE_INITIALIZER;
        fill(&seq, c.count, c.ids);
        DAVELocatorQosPolicy policy{};
        // A marker value: a refused conversion must not touch the count.
        policy.count = 42;
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_LocatorSeq_to_presentation_qos_policy(&seq, &policy, c.capacity));
        EXPECT_EQ(42, policy.count);
        EXPECT_TRUE(capture.contains(std::string("Bad parameter: ") + c.message)) << c.message;
        DDS_LocatorSeq_finalize(&seq);
    }
    DDS_LocatorSeq empty = DDS_SEQUENCE_INITIALIZER;
    DAVELocatorQosPolicy policy{};
    policy.count = 42;
    // An empty sequence is valid and does write the count, replacing 42 with 0.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_to_presentation_qos_policy(&empty, &policy, 16));
    EXPECT_EQ(0, policy.count);
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_LocatorSeq_to_presentation_qos_policy(nullptr, &policy, 16));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_LocatorSeq_to_presentation_qos_policy(&empty, nullptr, 16));
    EXPECT_TRUE(capture.contains("Bad parameter: self"));
    EXPECT_TRUE(capture.contains("Bad parameter: dst"));
}

TEST_F(LocatorTest, FromCoreLeavesWhatTheListDoesNotSay)
{
    DDS_LocatorSeq seq = DDS_SEQUENCE_INITIALIZER;
    // Two identifiers per locator, so that a list kept by the conversions below can be told from
    // an empty one.
    fill(&seq, 3, {0xC000, 1});
    DAVELocatorQosPolicy policy{};
    // An empty list leaves the sequence as it was, its length included.
    policy.count = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_from_presentation_qos_policy(&seq, &policy));
    EXPECT_EQ(3, DDS_LocatorSeq_get_length(&seq));
    EXPECT_EQ(101u, DDS_LocatorSeq_get_reference(&seq, 1)->port);

    // A core locator without encapsulations leaves the element's list as it was.
    policy.count = 1;
    // Kind 2 and port 5 differ from the filled values 1 and 100, so the check below proves that
    // the element was overwritten.
    policy.locators[0].kind = 2;
    policy.locators[0].port = 5;
    policy.locators[0].encapsulationCount = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_from_presentation_qos_policy(&seq, &policy));
    // The length follows the record and shrinks from 3 to 1.
    ASSERT_EQ(1, DDS_LocatorSeq_get_length(&seq));
    EXPECT_EQ(2, DDS_LocatorSeq_get_reference(&seq, 0)->kind);
    // The two identifiers from the filling are still there. Reusing a sequence can thus combine a
    // new address with an old list; use a fresh sequence where that matters.
    EXPECT_EQ(2, DDS_EncapsulationIdSeq_get_length(&DDS_LocatorSeq_get_reference(&seq, 0)->encapsulations));
    DDS_LocatorSeq_finalize(&seq);
}

TEST_F(LocatorTest, FromCoreRefusals)
{
    DDS_LocatorSeq seq = DDS_SEQUENCE_INITIALIZER;
    DAVELocatorQosPolicy policy{};
    policy.count = 1;
    // Too many identifiers in one locator give the general error, while a count above the list
    // maximum or a NULL argument gives the bad-parameter code.
    policy.locators[0].encapsulationCount = 5;
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_LocatorSeq_from_presentation_qos_policy(&seq, &policy));
    EXPECT_TRUE(capture.contains("too many encapsulations"));
    policy.count = DAVE_LOCATOR_LIST_MAX + 1;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_LocatorSeq_from_presentation_qos_policy(&seq, &policy));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_LocatorSeq_from_presentation_qos_policy(nullptr, &policy));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_LocatorSeq_from_presentation_qos_policy(&seq, nullptr));
    EXPECT_TRUE(capture.contains("Bad parameter: src"));
    DDS_LocatorSeq_finalize(&seq);
}

TEST_F(LocatorTest, SetupPolicyGrowsOnly)
{
    DDS_LocatorSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_setup_policyI(&seq, 4));
    EXPECT_EQ(4, DDS_LocatorSeq_get_maximum(&seq));
    // Asking for 2 after 4 succeeds and changes nothing: the maximum stays at 4.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_setup_policyI(&seq, 2));
    EXPECT_EQ(4, DDS_LocatorSeq_get_maximum(&seq));
    DDS_LocatorSeq_finalize(&seq);
}

TEST_F(LocatorTest, TransportInfoNoCopyExchange)
{
    DDS_TransportInfoSeq seq = DDS_SEQUENCE_INITIALIZER;
    DAVETransportInfoSequence view{};
    // Reserves 12 records and shows the sequence's own buffer in the view. This has to come before
    // the core writes, as the view has no memory until then.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_setup_sequenceI(&seq, &view, 12));
    ASSERT_EQ(12u, view.maximum);
    ASSERT_NE(nullptr, view.buffer);
    DDS_TransportInfo_t *buffer = DDS_TransportInfoSeq_get_contiguous_buffer(&seq);
    // Both types describe the same memory, so the addresses are compared without their types.
    EXPECT_EQ(reinterpret_cast<void *>(buffer), reinterpret_cast<void *>(view.buffer));
    for (uint32_t i = 0; i < 3; ++i) {  // the core writes into the shown buffer
        // Written as a core record and read below as a library record: element 2 gets 2 + 1 and
        // must come back as class_id 3. The two structs must therefore keep the same layout.
        view.buffer[i] = VOXNetioTransportInfo{static_cast<int32_t>(i + 1), 65000};
    }
    view.length = 3;
    // The view still points to the sequence's buffer, so taking it back sets the length to 3 and
    // copies nothing; the buffer address below stays the same.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_from_presentation_sequence(&seq, &view));
    EXPECT_EQ(3, DDS_TransportInfoSeq_get_length(&seq));
    EXPECT_EQ(buffer, DDS_TransportInfoSeq_get_contiguous_buffer(&seq));
    EXPECT_EQ(3, DDS_TransportInfoSeq_get_reference(&seq, 2)->class_id);
    // Unchanged view: nothing to do.
    DDS_TransportInfoSeq_to_presentation_sequence(&seq, &view);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_from_presentation_sequence(&seq, &view));
    // An empty view empties the sequence.
    view.length = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_from_presentation_sequence(&seq, &view));
    EXPECT_EQ(0, DDS_TransportInfoSeq_get_length(&seq));
    DDS_TransportInfoSeq_finalize(&seq);
}

TEST_F(LocatorTest, TransportInfoCopiesIntoOwnedAndLoanedSequences)
{
    VOXNetioTransportInfo records[5];
    for (int i = 0; i < 5; ++i) {
        // Record i holds 10 + i and 1000 + i, so the last one, index 4, has a maximum size of
        // 1004.
        records[i] = VOXNetioTransportInfo{10 + i, 1000 + i};
    }
    const DAVETransportInfoSequence view{5, 5, records};

    DDS_TransportInfoSeq owned = DDS_SEQUENCE_INITIALIZER;
    // The view points to other memory here, so the sequence has to get a buffer of its own and
    // copy the five records.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_from_presentation_sequence(&owned, &view));
    EXPECT_EQ(5, DDS_TransportInfoSeq_get_length(&owned));
    EXPECT_EQ(1004, DDS_TransportInfoSeq_get_reference(&owned, 4)->message_size_max);
    DDS_TransportInfoSeq_finalize(&owned);

    // A loan of three records keeps the first three, with one warning.
    DDS_TransportInfo_t loanedBuffer[3] = {};
    DDS_TransportInfoSeq loaned = DDS_SEQUENCE_INITIALIZER;
    // A loaned sequence cannot grow: the 3 records of the caller's array are the limit.
    ASSERT_TRUE(DDS_TransportInfoSeq_loan_contiguous(&loaned, loanedBuffer, 0, 3));
    const uint32_t savedLevels = DDSLog_g_instrumentationMask;
    // Warnings must be enabled for the message to be captured. The old mask is put back right
    // after the call, so that later tests see it unchanged.
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_from_presentation_sequence(&loaned, &view));
    DDSLog_g_instrumentationMask = savedLevels;
    EXPECT_EQ(3, DDS_TransportInfoSeq_get_length(&loaned));
    // Read from the caller's array, where index 2 holds 10 + 2: the records went into the loan and
    // not into new memory. Dropping the other two still counts as success.
    EXPECT_EQ(12, loanedBuffer[2].class_id);
    EXPECT_EQ(1u, capture.count("not enough room for all transport info, only copying some values"));
    DDS_TransportInfoSeq_unloan(&loaned);

    // Records that cannot be read are refused.
    DDS_TransportInfoSeq other = DDS_SEQUENCE_INITIALIZER;
    // A length of 2 with no buffer is an error, not an empty list.
    const DAVETransportInfoSequence missing{2, 2, nullptr};
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_TransportInfoSeq_from_presentation_sequence(&other, &missing));
    DDS_TransportInfoSeq_finalize(&other);
}

TEST_F(LocatorTest, TransportInfoRecordOperations)
{
    // Values other than the defaults, so that the -1 below must come from the initialization.
    DDS_TransportInfo_t info{5, 6};
    EXPECT_TRUE(DDS_TransportInfo_t_initialize(&info));
    EXPECT_EQ(-1, info.class_id);
    const DDS_TransportInfo_t source{3, 4};
    EXPECT_TRUE(DDS_TransportInfo_t_copy(&info, &source));
    EXPECT_TRUE(DDS_TransportInfo_t_equals(&info, &source));
    testsupport::LogCapture capture;
    EXPECT_FALSE(DDS_TransportInfo_t_copy(&info, nullptr));
    EXPECT_TRUE(capture.contains("Bad parameter: from"));
}

}  // namespace
