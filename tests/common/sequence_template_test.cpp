// The rules, check orders and messages of the sequence template, pinned on the reference instance
// DDS_LongSeq (every instance runs the same code).
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "log/log_common.h"
#include "log/log_templates.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "test_support.h"
#include "zizo/zizo_inline_memory.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Gives the exact text of a logged line, newline included: line("copy", "ERROR: Bad parameter:
// src") is "DDS_LongSeq_copy:ERROR: Bad parameter: src\n". The operation is the function that
// logs, which can be an inner one and not the one the test called.
std::string line(const char *operation, const std::string &message)
{
    return std::string("DDS_LongSeq_") + operation + ":" + message + "\n";
}

std::string assertion(const char *operation, const std::string &text)
{
    return line(operation, "ERROR: Assertion failed: " + text);
}

// The meaning of the two numbers depends on the operation. set_length, copy_no_allocI and
// loan_contiguous print the room first and the wanted length second, as in "2, 3"; ensure_length
// prints the length first, as in "9, 8".
std::string insufficient(const char *operation, long a, long b)
{
    return line(operation, "ERROR: Insufficient space: " + std::to_string(a) + ", " + std::to_string(b));
}

// Keeps only the text of the captured lines. Comparing the whole vector checks wording, number and
// order of the messages at once, so an unexpected extra message fails too.
std::vector<std::string> texts(const LogCapture &log)
{
    std::vector<std::string> result;
    for (const auto &l : log.lines()) {
        result.push_back(l.text);
    }
    return result;
}

class SequenceTemplateTest : public HeapCheckedTest {
protected:
    // The sequences are finalized first, because the base class checks the heap and would count
    // their buffers as leaks. Local sequences that own memory have to be finalized by the test
    // itself.
    void TearDown() override
    {
        DDS_LongSeq_finalize(&seq);
        DDS_LongSeq_finalize(&other);
        HeapCheckedTest::TearDown();
    }

    // An owned sequence of the given maximum holding 0..length-1 (times 10).
    static void fill(DDS_LongSeq *s, int maximum, int length)
    {
        // The maximum is set first because set_length alone would grow only to the length. fill(s,
        // 5, 3) gives maximum 5 and elements 0, 10, 20. A failed assertion here leaves this helper
        // but not the calling test.
        ASSERT_TRUE(DDS_LongSeq_set_maximum(s, maximum));
        ASSERT_TRUE(DDS_LongSeq_set_length(s, length));
        for (int i = 0; i < length; ++i) {
            *DDS_LongSeq_get_reference(s, i) = i * 10;
        }
    }

    DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_LongSeq other = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(SequenceTemplateTest, ElementParametersOnAZeroedRecordAreResetByTheFirstLazyOperation)
{
    DDS_LongSeq zeroed;
    std::memset(&zeroed, 0, sizeof(zeroed));
    const DDS_TypeAllocationParams_t params = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE};
    ASSERT_TRUE(DDS_LongSeq_set_element_allocation_params(&zeroed, &params));
    // The parameters were stored in a record without the initialization mark. get_length is the
    // first call to act on the missing mark, and it sets up the whole record, which puts the
    // defaults back. Parameters have to be set after initialization to last.
    EXPECT_EQ(0, DDS_LongSeq_get_length(&zeroed));
    DDS_TypeAllocationParams_t out = {};
    DDS_LongSeq_get_element_allocation_params(&zeroed, &out);
    EXPECT_TRUE(DDS_TypeAllocationParams_t_equals(&out, &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT));
}

TEST_F(SequenceTemplateTest, ShrinkingTheMaximumDropsTheTail)
{
    fill(&seq, 5, 3);
    // The length was 3, so it is cut to 2 along with the maximum and the element 20 is lost. The
    // first two, 0 and 10, are kept.
    ASSERT_TRUE(DDS_LongSeq_set_maximum(&seq, 2));
    EXPECT_EQ(2, DDS_LongSeq_get_maximum(&seq));
    EXPECT_EQ(2, DDS_LongSeq_get_length(&seq));
    EXPECT_EQ(10, DDS_LongSeq_get(&seq, 1));

    // The address is remembered to show that an unchanged maximum does not reallocate: pointers a
    // caller took earlier stay valid.
    DDS_Long *const buffer = DDS_LongSeq_get_contiguous_buffer(&seq);
    LogCapture log;
    EXPECT_TRUE(DDS_LongSeq_set_maximum(&seq, 2));  // same maximum: nothing changes
    EXPECT_EQ(buffer, DDS_LongSeq_get_contiguous_buffer(&seq));
    EXPECT_EQ(0u, log.count());
}

TEST_F(SequenceTemplateTest, ShrinkingTheLengthKeepsTheSlots)
{
    fill(&seq, 4, 4);
    // Only the length changes. The slots past it are neither cleared nor released, so old values
    // return when the length is raised again.
    ASSERT_TRUE(DDS_LongSeq_set_length(&seq, 1));
    EXPECT_EQ(4, DDS_LongSeq_get_maximum(&seq));
    ASSERT_TRUE(DDS_LongSeq_set_length(&seq, 3));
    EXPECT_EQ(20, DDS_LongSeq_get(&seq, 2));  // exposed again as it was
}

TEST_F(SequenceTemplateTest, SetLengthGrowsToExactlyTheLengthAndRefusesOutOfRange)
{
    ASSERT_TRUE(DDS_LongSeq_set_length(&seq, 10));
    EXPECT_EQ(10, DDS_LongSeq_get_maximum(&seq));
    // One more element makes the maximum 11, with no spare room added. Appending one element at a
    // time this way grows the buffer at each step; ensure_length can reserve ahead.
    ASSERT_TRUE(DDS_LongSeq_set_length(&seq, 11));
    EXPECT_EQ(11, DDS_LongSeq_get_maximum(&seq));

    LogCapture log;
    // A negative length fails the same range check as one that is too large. The room printed is
    // the absolute maximum, 2147483647 as long as nobody has lowered it.
    EXPECT_FALSE(DDS_LongSeq_set_length(&seq, INT_MIN));
    EXPECT_EQ(std::vector<std::string> {insufficient("set_length", 2147483647, INT_MIN)}, texts(log));

    log.clear();
    ASSERT_TRUE(DDS_LongSeq_set_absolute_maximum(&seq, 20));
    EXPECT_FALSE(DDS_LongSeq_set_length(&seq, 21));
    EXPECT_EQ(std::vector<std::string> {insufficient("set_length", 20, 21)}, texts(log));
    // The refused call changed nothing: the length is still 11, from the last successful call.
    EXPECT_EQ(11, DDS_LongSeq_get_length(&seq));
}

TEST_F(SequenceTemplateTest, EnsureLengthOnlyGrowsWhenNeeded)
{
    fill(&seq, 5, 1);
    // Length 2 fits the present maximum of 5, so the 8 is not used.
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&seq, 2, 8));
    EXPECT_EQ(5, DDS_LongSeq_get_maximum(&seq));
    EXPECT_EQ(2, DDS_LongSeq_get_length(&seq));

    // Length 6 does not fit 5, so the maximum goes straight to the requested 8 and not just to 6.
    // The elements survive the move.
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&seq, 6, 8));
    EXPECT_EQ(8, DDS_LongSeq_get_maximum(&seq));
    EXPECT_EQ(6, DDS_LongSeq_get_length(&seq));
    EXPECT_EQ(0, DDS_LongSeq_get(&seq, 0));

    LogCapture log;
    // A length above the maximum passed with it is refused before anything is resized.
    EXPECT_FALSE(DDS_LongSeq_ensure_length(&seq, 9, 8));
    EXPECT_EQ(std::vector<std::string> {insufficient("ensure_length", 9, 8)}, texts(log));
    EXPECT_EQ(8, DDS_LongSeq_get_maximum(&seq));
}

TEST_F(SequenceTemplateTest, SetMaximumChecksInOrder)
{
    LogCapture log;
    EXPECT_FALSE(DDS_LongSeq_set_maximum(nullptr, 1));
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&seq, -1));
    // The limit is set after the negative case, so each call breaks a single rule. It is
    // inclusive: 5 is refused, while 4 succeeds and adds no message.
    ASSERT_TRUE(DDS_LongSeq_set_absolute_maximum(&seq, 4));
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&seq, 5));
    EXPECT_TRUE(DDS_LongSeq_set_maximum(&seq, 4));
    EXPECT_EQ((std::vector<std::string> {
                      line("set_maximum", "ERROR: Bad parameter: self"),
                      assertion("set_maximum", "max size must be positive"),
                      assertion("set_maximum", "new max cannot be larger than absolute maximum"),
              }),
              texts(log));
}

TEST_F(SequenceTemplateTest, WithoutAllocateMemoryEverySetMaximumFails)
{
    const DDS_TypeAllocationParams_t noMemory = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    ASSERT_TRUE(DDS_LongSeq_set_element_allocation_params(&seq, &noMemory));
    LogCapture log;
    // With -1 both the allocation rule and the sign rule are broken. The single message shows
    // which is looked at first.
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&seq, -1));  // checked before the sign
    // finalize fails with a message from set_maximum because it releases the buffer through that
    // function. Nothing leaks here, as the maximum never left 0.
    EXPECT_FALSE(DDS_LongSeq_finalize(&seq));
    EXPECT_EQ((std::vector<std::string> {assertion("set_maximum", "allocate_memory must be true"),
                                         assertion("set_maximum", "allocate_memory must be true")}),
              texts(log));
}

TEST_F(SequenceTemplateTest, LoanedSequencesRefuseSetMaximum)
{
    DDS_Long buffer[2] = {};
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq, buffer, 0, 2));
    LogCapture log;
    // Even shrinking is refused: the buffer belongs to the lender, so the sequence may neither
    // reallocate nor release it.
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&seq, 1));
    EXPECT_EQ(std::vector<std::string> {assertion("set_maximum", "buffer must not be loaned")}, texts(log));
    log.clear();
    // ensure_length looks at ownership itself before it tries to grow, so the message is its own
    // and not the one from set_maximum.
    EXPECT_FALSE(DDS_LongSeq_ensure_length(&seq, 3, 3));
    EXPECT_EQ(std::vector<std::string> {line("ensure_length", "ERROR: Sequence does not own element buffer")},
              texts(log));
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(0x020F0000, log.lines()[0].messageId);
    // The loan must end before the test does, since the buffer is on this stack frame and TearDown
    // still finalizes the sequence.
    ASSERT_TRUE(DDS_LongSeq_unloan(&seq));
}

TEST_F(SequenceTemplateTest, AbsoluteMaximum)
{
    DDS_LongSeq zeroed;
    std::memset(&zeroed, 0, sizeof(zeroed));
    ASSERT_TRUE(DDS_LongSeq_set_absolute_maximum(&zeroed, 7));  // initializes, no check
    EXPECT_EQ(DDS_SEQUENCE_MAGIC_NUMBER, zeroed._sequence_init);
    EXPECT_EQ(7u, zeroed._absolute_maximum);

    fill(&seq, 5, 0);
    LogCapture log;
    // The absolute maximum may not fall below the maximum already reserved, here 5, even though
    // the length is 0. Setting it to exactly 5 is allowed.
    EXPECT_FALSE(DDS_LongSeq_set_absolute_maximum(&seq, 3));
    EXPECT_EQ(std::vector<std::string> {assertion("set_absolute_maximum", "new absolute max cannot be smaller than max")},
              texts(log));
    EXPECT_TRUE(DDS_LongSeq_set_absolute_maximum(&seq, 5));
}

TEST_F(SequenceTemplateTest, ElementAccessOutOfBounds)
{
    LogCapture log;
    // get returns a value and so has no way to report failure except the log; get_reference
    // returns null for the same index.
    EXPECT_EQ(0, DDS_LongSeq_get(&seq, 0));  // empty: nothing to read
    EXPECT_EQ(nullptr, DDS_LongSeq_get_reference(&seq, 0));
    EXPECT_EQ((std::vector<std::string> {assertion("get", "index out of bounds"),
                                         assertion("get_reference", "index out of bounds")}),
              texts(log));

    fill(&seq, 3, 3);
    log.clear();
    EXPECT_EQ(nullptr, DDS_LongSeq_get_reference(&seq, 3));
    EXPECT_EQ(nullptr, DDS_LongSeq_get_reference(&seq, -1));
    *DDS_LongSeq_get_reference(&seq, 0) = 42;
    // 42 tells the fallback to element 0 apart from the plain 0 that an empty sequence gives. A
    // caller cannot recognize the bad index from the value.
    EXPECT_EQ(42, DDS_LongSeq_get(&seq, 3));  // element 0 after the message
    EXPECT_EQ(42, DDS_LongSeq_get(&seq, -1));
    EXPECT_EQ(4u, log.count("index out of bounds"));

    DDS_LongSeq zeroed;
    std::memset(&zeroed, 0, sizeof(zeroed));
    log.clear();
    // A record that was never initialized behaves as an empty one, with the same message.
    EXPECT_EQ(nullptr, DDS_LongSeq_get_reference(&zeroed, 0));
    EXPECT_EQ(std::vector<std::string> {assertion("get_reference", "index out of bounds")}, texts(log));
}

TEST_F(SequenceTemplateTest, NullSelfIsRefusedWithOneMessage)
{
    LogCapture log;
    EXPECT_FALSE(DDS_LongSeq_initialize(nullptr));
    EXPECT_EQ(0, DDS_LongSeq_get_length(nullptr));
    EXPECT_EQ(0, DDS_LongSeq_get_maximum(nullptr));
    EXPECT_FALSE(DDS_LongSeq_has_ownership(nullptr));
    EXPECT_FALSE(DDS_LongSeq_set_length(nullptr, 1));
    EXPECT_EQ(nullptr, DDS_LongSeq_get_reference(nullptr, 0));
    EXPECT_EQ(nullptr, DDS_LongSeq_get_contiguous_buffer(nullptr));
    EXPECT_EQ(nullptr, DDS_LongSeq_get_discontiguous_bufferI(nullptr));
    EXPECT_FALSE(DDS_LongSeq_unloan(nullptr));
    // Nine calls give nine messages. A wrapper that logged and then called another checking
    // function would raise the count.
    EXPECT_EQ(9u, log.count());
    EXPECT_EQ(9u, log.count("ERROR: Bad parameter: self\n"));
    EXPECT_TRUE(log.contains("DDS_LongSeq_get_discontiguous_bufferI:"));
}

TEST_F(SequenceTemplateTest, ElementPointersAllocationSetsBothFlags)
{
    // One call switches the pointer flag in both the allocation and the deallocation parameters,
    // so that pointers the sequence did not allocate are not deleted either. The flag for optional
    // members keeps its value.
    ASSERT_TRUE(DDS_LongSeq_set_element_pointers_allocation(&seq, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_LongSeq_get_element_pointers_allocation(&seq));
    DDS_TypeDeallocationParams_t dealloc = {};
    DDS_LongSeq_get_element_deallocation_params(&seq, &dealloc);
    EXPECT_FALSE(dealloc.delete_pointers);
    EXPECT_TRUE(dealloc.delete_optional_members);

    // The length stays 0, but a maximum of 1 means that an element was already set up under the
    // current policy, so the policy is locked.
    fill(&seq, 1, 0);
    LogCapture log;
    EXPECT_FALSE(DDS_LongSeq_set_element_pointers_allocation(&seq, DDS_BOOLEAN_TRUE));
    const DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    EXPECT_FALSE(DDS_LongSeq_set_element_allocation_params(&seq, &params));
    // The maximum is still 1 here, yet the message is about the null pointer, so the argument is
    // checked before the maximum.
    EXPECT_FALSE(DDS_LongSeq_set_element_allocation_params(&seq, nullptr));
    EXPECT_EQ((std::vector<std::string> {
                      assertion("set_element_pointers_allocation",
                                "Pointers allocation policy can be configured only when the maximum size of the "
                                "sequence is 0"),
                      assertion("set_element_allocation_params",
                                "Member allocation parameters can be configured only when the maximum size of the "
                                "sequence is 0"),
                      line("set_element_allocation_params", "ERROR: Bad parameter: params"),
              }),
              texts(log));

    // Deallocation parameters can be set at any maximum.
    const DDS_TypeDeallocationParams_t keep = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    EXPECT_TRUE(DDS_LongSeq_set_element_deallocation_params(&seq, &keep));
    DDS_LongSeq_get_element_deallocation_params(&seq, &dealloc);
    EXPECT_TRUE(DDS_TypeDeallocationParams_t_equals(&keep, &dealloc));
}

TEST_F(SequenceTemplateTest, ReadTokens)
{
    int a = 0;
    int b = 0;
    DDS_LongSeq_set_read_tokenI(&seq, &a, &b);
    void *t1 = nullptr;
    void *t2 = nullptr;
    DDS_LongSeq_get_read_tokenI(&seq, &t1, &t2);
    EXPECT_EQ(&a, t1);
    EXPECT_EQ(&b, t2);

    LogCapture log;
    // Both destinations are required; one null is enough for the call to log its failure.
    DDS_LongSeq_get_read_tokenI(&seq, &t1, nullptr);
    EXPECT_EQ(std::vector<std::string> {line("get_read_tokenI", "ERROR: Failed to get token (NULL)")}, texts(log));
}

TEST_F(SequenceTemplateTest, LoanChecksInOrder)
{
    DDS_Long buffer[5] = {};
    struct Case {
        DDS_Long *buffer;
        DDS_Long length;
        DDS_Long maximum;
        std::string message;
    };
    // Each row must log exactly one message. In the third, length 1 also exceeds maximum -3, yet
    // the answer is "negative argument", so signs are checked before room. The last row breaks
    // only the absolute maximum of 4 set below.
    const Case cases[] = {
        {buffer, 5, 3, insufficient("loan_contiguous", 3, 5)},
        {buffer, -1, 3, assertion("loan_contiguous", "negative argument")},
        {buffer, 1, -3, assertion("loan_contiguous", "negative argument")},
        {nullptr, 0, 3, assertion("loan_contiguous", "NULL buffer can't have non-zero maximum")},
        {buffer, 0, 5, assertion("loan_contiguous", "new max cannot be larger than absolute maximum")},
    };
    ASSERT_TRUE(DDS_LongSeq_set_absolute_maximum(&seq, 4));
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_FALSE(DDS_LongSeq_loan_contiguous(&seq, c.buffer, c.length, c.maximum));
        EXPECT_EQ(std::vector<std::string> {c.message}, texts(log));
        // A refused loan must leave the sequence as owner, which also gives the next row the same
        // starting state.
        EXPECT_TRUE(DDS_LongSeq_has_ownership(&seq));
    }

    // Lending nothing works, and can be ended.
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq, nullptr, 0, 0));
    EXPECT_FALSE(DDS_LongSeq_has_ownership(&seq));
    EXPECT_TRUE(DDS_LongSeq_unloan(&seq));
    EXPECT_TRUE(DDS_LongSeq_has_ownership(&seq));
}

TEST_F(SequenceTemplateTest, LoansNeedAnEmptyMaximum)
{
    DDS_Long buffer[3] = {1, 2, 3};
    // Length 0 is not enough: with maximum 3 the sequence still owns a buffer, which a loan would
    // replace.
    fill(&seq, 3, 0);
    LogCapture log;
    EXPECT_FALSE(DDS_LongSeq_loan_contiguous(&seq, buffer, 3, 3));
    DDS_Long *pointers[1] = {&buffer[0]};
    EXPECT_FALSE(DDS_LongSeq_loan_discontiguous(&seq, pointers, 1, 1));
    EXPECT_EQ((std::vector<std::string> {assertion("loan_contiguous", "max size must be 0"),
                                         assertion("loan_discontiguous", "max size must be 0")}),
              texts(log));

    // finalize brings the maximum back to 0, and the sequence can take a loan straight away
    // without another initialize.
    ASSERT_TRUE(DDS_LongSeq_finalize(&seq));
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq, buffer, 3, 3));
    EXPECT_EQ(3, DDS_LongSeq_get(&seq, 2));
    EXPECT_TRUE(DDS_LongSeq_unloan(&seq));
}

TEST_F(SequenceTemplateTest, UnloanNeedsALoan)
{
    DDS_LongSeq zeroed;
    std::memset(&zeroed, 0, sizeof(zeroed));
    LogCapture log;
    EXPECT_FALSE(DDS_LongSeq_unloan(&seq));
    // The zeroed record gets the same answer as the initialized one: without a loan, both count as
    // owners.
    EXPECT_FALSE(DDS_LongSeq_unloan(&zeroed));
    EXPECT_EQ((std::vector<std::string> {assertion("unloan", "buffer must be loaned"),
                                         assertion("unloan", "buffer must be loaned")}),
              texts(log));
}

TEST_F(SequenceTemplateTest, UnloanKeepsTheTokens)
{
    DDS_Long buffer[1] = {};
    int token = 0;
    // The tokens are separate from the loan. They are set before it begins and are still there
    // after unloan, so whoever ends a loan also has to clear them.
    DDS_LongSeq_set_read_tokenI(&seq, &token, nullptr);
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq, buffer, 1, 1));
    ASSERT_TRUE(DDS_LongSeq_unloan(&seq));
    void *t1 = nullptr;
    // Starts non-null so that the null stored as second token is seen to be written.
    void *t2 = &token;
    DDS_LongSeq_get_read_tokenI(&seq, &t1, &t2);
    EXPECT_EQ(&token, t1);
    EXPECT_EQ(nullptr, t2);
}

TEST_F(SequenceTemplateTest, CopyGrowsTooSmallDestinationsToTheSourceMaximum)
{
    fill(&other, 10, 3);
    fill(&seq, 2, 0);
    // The source length 3 does not fit maximum 2, so the destination grows to the source's maximum
    // of 10, not to 3.
    ASSERT_EQ(&seq, DDS_LongSeq_copy(&seq, &other));
    EXPECT_EQ(10, DDS_LongSeq_get_maximum(&seq));
    EXPECT_EQ(3, DDS_LongSeq_get_length(&seq));
    EXPECT_EQ(20, DDS_LongSeq_get(&seq, 2));

    DDS_LongSeq large = DDS_SEQUENCE_INITIALIZER;
    fill(&large, 4, 1);
    // Length 3 fits maximum 4, so the destination keeps its own buffer size. The sequences then
    // compare equal although their maximums are 4 and 10.
    ASSERT_EQ(&large, DDS_LongSeq_copy(&large, &other));
    EXPECT_EQ(4, DDS_LongSeq_get_maximum(&large));
    EXPECT_EQ(3, DDS_LongSeq_get_length(&large));
    EXPECT_TRUE(DDS_LongSeq_equals(&large, &other));
    DDS_LongSeq_finalize(&large);
}

TEST_F(SequenceTemplateTest, CopiesIntoLoanedDestinationsNeverGrow)
{
    DDS_Long buffer[2] = {};
    fill(&other, 3, 3);
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq, buffer, 0, 2));
    LogCapture log;
    // copy tries to grow and is stopped inside set_maximum, whereas copy_no_alloc sees for itself
    // that it does not own the buffer. This is why the two messages differ.
    EXPECT_EQ(nullptr, DDS_LongSeq_copy(&seq, &other));
    EXPECT_EQ(std::vector<std::string> {assertion("set_maximum", "buffer must not be loaned")}, texts(log));
    log.clear();
    EXPECT_FALSE(DDS_LongSeq_copy_no_alloc(&seq, &other));
    EXPECT_EQ(std::vector<std::string> {line("copy_no_alloc", "ERROR: Sequence does not own element buffer")},
              texts(log));
    EXPECT_EQ(2, DDS_LongSeq_get_maximum(&seq));

    // Large enough: the loan receives the elements.
    ASSERT_TRUE(DDS_LongSeq_set_length(&other, 2));
    ASSERT_TRUE(DDS_LongSeq_copy_no_alloc(&seq, &other));
    // The value is read from the lender's array, so the copy went into the loaned memory itself.
    EXPECT_EQ(10, buffer[1]);
    DDS_LongSeq_unloan(&seq);
}

TEST_F(SequenceTemplateTest, CopyNoAllocIntoATooSmallOwnedDestination)
{
    fill(&other, 3, 3);
    fill(&seq, 2, 0);
    LogCapture log;
    EXPECT_FALSE(DDS_LongSeq_copy_no_alloc(&seq, &other));
    // An owned destination gets past the ownership check and fails in copy_no_allocI, the inner
    // function that compares 2 slots with 3 elements.
    EXPECT_EQ(std::vector<std::string> {insufficient("copy_no_allocI", 2, 3)}, texts(log));
    EXPECT_EQ(2, DDS_LongSeq_get_maximum(&seq));
}

TEST_F(SequenceTemplateTest, ANeverInitializedSourceCopiesAsEmptyAndIsLeftUntouched)
{
    DDS_LongSeq zeroed;
    std::memset(&zeroed, 0, sizeof(zeroed));
    fill(&seq, 3, 3);
    ASSERT_EQ(&seq, DDS_LongSeq_copy(&seq, &zeroed));
    EXPECT_EQ(0, DDS_LongSeq_get_length(&seq));
    EXPECT_EQ(3, DDS_LongSeq_get_maximum(&seq));
    // The mark is still 0. A copy reads its source as empty but does not initialize it, unlike the
    // operations that set up a zeroed record passed as self.
    EXPECT_EQ(0, zeroed._sequence_init);
}

TEST_F(SequenceTemplateTest, CopyRefusesNullArguments)
{
    LogCapture log;
    EXPECT_EQ(nullptr, DDS_LongSeq_copy(nullptr, &other));
    EXPECT_EQ(nullptr, DDS_LongSeq_copy(&seq, nullptr));
    EXPECT_FALSE(DDS_LongSeq_copy_no_alloc(&seq, nullptr));
    EXPECT_EQ((std::vector<std::string> {line("copy", "ERROR: Bad parameter: self"),
                                         line("copy", "ERROR: Bad parameter: src"),
                                         line("copy_no_alloc", "ERROR: Bad parameter: src")}),
              texts(log));
}

TEST_F(SequenceTemplateTest, ToArrayNeedsRoomForTheLength)
{
    fill(&seq, 3, 3);
    DDS_Long array[2] = {-1, -1};
    LogCapture log;
    // The array is lent to a sequence of maximum 2 and the elements are copied into that loan.
    // Three do not fit, so the inner copy logs first and to_array adds its own message.
    EXPECT_FALSE(DDS_LongSeq_to_array(&seq, array, 2));
    EXPECT_EQ((std::vector<std::string> {insufficient("copy_no_allocI", 2, 3),
                                         line("to_array", "ERROR: Failed to set copying array sequence")}),
              texts(log));

    log.clear();
    // A null array with room for 3 fails one step earlier, when the loan is made, so the second
    // message differs from the case above.
    EXPECT_FALSE(DDS_LongSeq_to_array(&seq, nullptr, 3));
    EXPECT_EQ((std::vector<std::string> {assertion("loan_contiguous", "NULL buffer can't have non-zero maximum"),
                                         line("to_array", "ERROR: Failed to set loan contiguous array")}),
              texts(log));
}

TEST_F(SequenceTemplateTest, FromArray)
{
    fill(&seq, 5, 3);
    const DDS_Long values[3] = {7, 8, 9};
    // Copying zero values empties the sequence but keeps its buffer of 5.
    ASSERT_TRUE(DDS_LongSeq_from_array(&seq, values, 0));
    EXPECT_EQ(0, DDS_LongSeq_get_length(&seq));
    EXPECT_EQ(5, DDS_LongSeq_get_maximum(&seq));

    // An empty destination grows to exactly the number of values, since the array is wrapped as a
    // sequence with length and maximum 3.
    ASSERT_TRUE(DDS_LongSeq_from_array(&other, values, 3));
    EXPECT_EQ(3, DDS_LongSeq_get_maximum(&other));
    EXPECT_EQ(9, DDS_LongSeq_get(&other, 2));

    LogCapture log;
    // The length is not checked by from_array itself: the loan it makes of the array refuses the
    // negative number.
    EXPECT_FALSE(DDS_LongSeq_from_array(&seq, values, -1));
    EXPECT_EQ((std::vector<std::string> {assertion("loan_contiguous", "negative argument"),
                                         line("from_array", "ERROR: Failure: loan contiguous array")}),
              texts(log));
}

TEST_F(SequenceTemplateTest, EqualsComparesLengthsThenElements)
{
    EXPECT_TRUE(DDS_LongSeq_equals(&seq, &other));
    // A null pointer does not equal an empty sequence; only two nulls are equal.
    EXPECT_FALSE(DDS_LongSeq_equals(nullptr, &other));
    EXPECT_TRUE(DDS_LongSeq_equals(nullptr, nullptr));
    fill(&seq, 3, 3);
    EXPECT_FALSE(DDS_LongSeq_equals(&seq, &other));
    ASSERT_NE(nullptr, DDS_LongSeq_copy(&other, &seq));
    EXPECT_TRUE(DDS_LongSeq_equals(&seq, &other));
    *DDS_LongSeq_get_reference(&other, 1) = 11;
    EXPECT_FALSE(DDS_LongSeq_equals(&seq, &other));
}

TEST_F(SequenceTemplateTest, DeleteBufferReleasesAHeapArray)
{
    DDS_Long *buffer = nullptr;
    // The array comes from the OSAPI heap because delete_bufferI releases it there. Memory from
    // another allocator must not be passed to it.
    ASSERT_NE(0, VOXOsapiHeap_allocateArray(&buffer, 4, DDS_Long));
    DDS_LongSeq_delete_bufferI(&seq, buffer, 4, DDS_BOOLEAN_FALSE);
    // A null buffer is accepted, even with a length of 4.
    DDS_LongSeq_delete_bufferI(&seq, nullptr, 4, DDS_BOOLEAN_FALSE);
    // HeapCheckedTest fails the test if the array was kept.
}

TEST_F(SequenceTemplateTest, MessagesFollowTheSequenceSubmoduleBit)
{
    // The mask is a global shared with other tests. It is restored before the first check on the
    // count, so a failing check cannot leave messages switched off.
    const uint32_t mask = DDSLog_g_submoduleMask;
    DDSLog_g_submoduleMask &= ~0x1u;
    LogCapture log;
    // Muting affects only the log; the call is still refused.
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&seq, -1));
    DDSLog_g_submoduleMask = mask;
    EXPECT_EQ(0u, log.count());
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&seq, -1));
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ(VOX_LOG_BIT_EXCEPTION, log.lines()[0].level);
    EXPECT_EQ(VOX_LOG_MODULE_DDS, log.lines()[0].moduleId);
    EXPECT_EQ(VOX_LOG_ASSERT_FAILURE_s.id, log.lines()[0].messageId);
}

class MemoryManagerTest : public SequenceTemplateTest {
protected:
    // The base class goes first, so the manager is created after the base's own setup.
    void SetUp() override
    {
        SequenceTemplateTest::SetUp();
        manager = ZIZOInlineMemory_new(nullptr);
        ASSERT_NE(nullptr, manager);
    }
    // The manager is deleted before the base finalizes the sequences and checks the heap. A
    // sequence still loaned from it would then point to released memory, so a test that reserves a
    // buffer ends the loan itself.
    void TearDown() override
    {
        ZIZOInlineMemory_delete(manager);
        SequenceTemplateTest::TearDown();
    }
    ZIZOInlineMemory *manager = nullptr;
};

TEST_F(MemoryManagerTest, TheCurrentMaximumChangesNothing)
{
    // The maximum is already 0, so nothing is reserved and the sequence stays an owner; there is
    // no loan to end.
    EXPECT_TRUE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager, 0));
    EXPECT_TRUE(DDS_LongSeq_has_ownership(&seq));
    ASSERT_TRUE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager, 4));
    DDS_Long *const buffer = DDS_LongSeq_get_contiguous_buffer(&seq);
    EXPECT_TRUE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager, 4));
    EXPECT_EQ(buffer, DDS_LongSeq_get_contiguous_buffer(&seq));
    // Two requests for 4 leave one buffer in the manager, so the second reused the first
    // reservation.
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager));
    ASSERT_TRUE(DDS_LongSeq_unloan_and_finalize_w_memory_manager(&seq));
    EXPECT_EQ(0u, ZIZOInlineMemory_getBufferCount(manager));
}

TEST_F(MemoryManagerTest, HeapBuffersAreNotManaged)
{
    fill(&seq, 2, 2);
    LogCapture log;
    // A different maximum first requires giving back the present buffer. That buffer came from the
    // heap and is not a loan, so unloan refuses and the caller adds a second message.
    EXPECT_FALSE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager, 4));
    EXPECT_FALSE(DDS_LongSeq_unloan_and_finalize_w_memory_manager(&seq));
    EXPECT_EQ((std::vector<std::string> {
                      assertion("unloan", "buffer must be loaned"),
                      line("new_buffer_and_loan_w_memory_manager", "ERROR: Failure: unloan contiguous array"),
                      assertion("unloan", "buffer must be loaned"),
                      line("unloan_and_finalize_w_memory_manager", "ERROR: Failure: unloan contiguous array"),
              }),
              texts(log));
    // The heap buffer is still in place after both failures, so TearDown can release it in the
    // ordinary way.
    EXPECT_EQ(2, DDS_LongSeq_get_maximum(&seq));
}

TEST_F(MemoryManagerTest, ChecksTheMaximum)
{
    ASSERT_TRUE(DDS_LongSeq_set_absolute_maximum(&seq, 3));
    LogCapture log;
    EXPECT_FALSE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager, -1));
    // The absolute maximum of 3 also applies to managed buffers, though these do not go through
    // set_maximum.
    EXPECT_FALSE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager, 4));
    EXPECT_FALSE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(nullptr, &manager, 1));
    EXPECT_EQ((std::vector<std::string> {
                      assertion("new_buffer_and_loan_w_memory_manager", "max size must be positive"),
                      assertion("new_buffer_and_loan_w_memory_manager",
                                "new max cannot be larger than absolute maximum"),
                      line("new_buffer_and_loan_w_memory_manager", "ERROR: Bad parameter: self"),
              }),
              texts(log));
}

TEST_F(MemoryManagerTest, AFullManagerFailsTheReservation)
{
    ZIZOInlineMemoryProperty property = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    // With the initial size equal to the maximum size, the manager cannot grow. 1000 elements of 4
    // bytes need 4000 bytes, far more than 64.
    property.initialSize = 64;
    property.maximumSize = 64;
    ZIZOInlineMemory *small = ZIZOInlineMemory_new(&property);
    ASSERT_NE(nullptr, small);
    LogCapture log;
    EXPECT_FALSE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&seq, &small, 1000));
    // Only this line is looked for, so the test also passes if the manager logs something of its
    // own.
    EXPECT_TRUE(log.contains(line("new_buffer_and_loan_w_memory_manager", "ERROR: Out of memory allocating 4000 bytes")));
    // The failed reservation leaves no half-made loan behind.
    EXPECT_TRUE(DDS_LongSeq_has_ownership(&seq));
    // The fixture deletes only its own manager, so this one has to go here.
    ZIZOInlineMemory_delete(small);
}

TEST_F(MemoryManagerTest, CopyIntoALargeEnoughLoanKeepsItsBuffer)
{
    fill(&other, 3, 3);
    ASSERT_TRUE(DDS_LongSeq_new_buffer_and_loan_w_memory_manager(&seq, &manager, 5));
    DDS_Long *const buffer = DDS_LongSeq_get_contiguous_buffer(&seq);
    // Three elements fit the loan of 5, so they are written into the present buffer. The unchanged
    // address and maximum show that no new one was reserved.
    ASSERT_EQ(&seq, DDS_LongSeq_copy_w_memory_manager(&seq, &manager, &other));
    EXPECT_EQ(buffer, DDS_LongSeq_get_contiguous_buffer(&seq));
    EXPECT_EQ(5, DDS_LongSeq_get_maximum(&seq));
    EXPECT_TRUE(DDS_LongSeq_equals(&seq, &other));
    // The loan has to end here, while the manager still exists, as TearDown deletes the manager
    // before it finalizes the sequence.
    ASSERT_TRUE(DDS_LongSeq_unloan_and_finalize_w_memory_manager(&seq));

    LogCapture log;
    EXPECT_EQ(nullptr, DDS_LongSeq_copy_w_memory_manager(&seq, &manager, nullptr));
    EXPECT_EQ(std::vector<std::string> {line("copy_w_memory_manager", "ERROR: Bad parameter: src")}, texts(log));
}

}  // namespace
