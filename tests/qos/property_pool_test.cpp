// Property lists lent by a core buffer pool: filling from a core property list, giving the buffer
// back, an exhausted pool, copy failures that keep the loan, and bad arguments.
#include <cstring>

#include "common/dds_log.h"
#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "log/log_common.h"
#include "test_support.h"
#include "zizo/zizo_fast_buffer_pool.h"

namespace {

using testsupport::LogCapture;

// Does double duty: it is the maximum passed to the loan calls and the number of elements each
// pool buffer is sized for, so `kMaxCount + 1` is the smallest count that cannot fit.
constexpr DDS_Long kMaxCount = 4;

// Gives each test a small pool of its own. Tests must hand every loan back before they end,
// because the list only borrows its buffer while the strings in it are separate heap copies that
// the return has to free.
class PropertyPool : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        // The second number caps the pool at two buffers. The tests below depend on it: a third
        // loan held at the same time must fail, and two must still succeed after earlier failures.
        const ZIZOFastBufferPoolGrowthProperty growth = {1, 2, -1, {}};
        // The buffer size is in bytes, hence the multiplication: room for four `DDS_Property_t`
        // elements.
        pool = ZIZOFastBufferPool_newWithParams(kMaxCount * static_cast<int32_t>(sizeof(DDS_Property_t)),
                                                ZIZO_FAST_BUFFER_POOL_ALIGNMENT_POINTER, nullptr, nullptr, nullptr,
                                                nullptr, &growth, "DDS_Property_t", 1);
        // A fatal failure in `SetUp` makes GoogleTest skip the test body, so no test runs with a
        // null pool.
        ASSERT_NE(nullptr, pool);
    }
    void TearDown() override
    {
        // The pool goes first, so that its own memory is already released when the base class
        // finishes its heap check.
        ZIZOFastBufferPool_delete(pool);
        HeapCheckedTest::TearDown();
    }
    // A core list over the given elements.
    static DAVESequenceProperty coreOf(DAVEProperty *elements, uint32_t count)
    {
        // The core list points straight at the caller's array and copies nothing, so the array and
        // its strings must outlive it.
        return DAVESequenceProperty {count, count, elements, 0, 0, nullptr};
    }

    ZIZOFastBufferPool *pool = nullptr;
};

TEST_F(PropertyPool, FillsAPoolBufferAndGivesItBack)
{
    char name0[] = "dds.sys_info.hostname", value0[] = "host";
    char name1[] = "x", value1[] = "";
    // The second flag, 0x100, is nonzero as a whole but has a low byte of 0x00. A conversion that
    // merely tested for nonzero would report it as true.
    DAVEProperty elements[] = {{name0, value0, 1}, {name1, value1, 0x100}};
    const DAVESequenceProperty core = coreOf(elements, 2);

    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, kMaxCount));
    // The buffer is borrowed, so the list must not own it. Its maximum is the requested 4, not the
    // 2 elements that were copied.
    EXPECT_FALSE(DDS_PropertySeq_has_ownership(&list));
    EXPECT_EQ(2, DDS_PropertySeq_get_length(&list));
    EXPECT_EQ(kMaxCount, DDS_PropertySeq_get_maximum(&list));
    // Kept because the list forgets the address once the loan is returned, and the later checks
    // need it for comparison.
    DDS_Property_t *buffer = DDS_PropertySeq_get_contiguous_bufferI(&list);
    const DDS_Property_t *first = DDS_PropertySeq_get_reference(&list, 0);
    EXPECT_STREQ("dds.sys_info.hostname", first->name);
    EXPECT_NE(name0, first->name);  // the strings are the list's own copies
    EXPECT_STREQ("host", first->value);
    EXPECT_TRUE(first->propagate);
    EXPECT_FALSE(DDS_PropertySeq_get_reference(&list, 1)->propagate);  // the low byte of the core flag

    DDS_PropertySeq_return_loan_to_pool(&list, pool);
    EXPECT_EQ(0, DDS_PropertySeq_get_maximum(&list));
    EXPECT_EQ(nullptr, DDS_PropertySeq_get_contiguous_bufferI(&list));
    EXPECT_EQ(nullptr, buffer[0].name);  // strings freed before the buffer went back

    // The returned buffer serves the next sample.
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, kMaxCount));
    // The same address shows that the return really put the buffer back into the pool instead of
    // just detaching it from the list.
    EXPECT_EQ(buffer, DDS_PropertySeq_get_contiguous_bufferI(&list));
    DDS_PropertySeq_return_loan_to_pool(&list, pool);

    // An empty core list gives an empty list on a pool buffer.
    const DAVESequenceProperty empty = coreOf(nullptr, 0);
    // A null element pointer is accepted when the count is 0. The call still takes a buffer, so
    // this loan needs its return like the others.
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &empty, pool, kMaxCount));
    EXPECT_EQ(0, DDS_PropertySeq_get_length(&list));
    DDS_PropertySeq_return_loan_to_pool(&list, pool);
}

TEST_F(PropertyPool, ExhaustedPoolWarnsAndLeavesTheListAlone)
{
    char name[] = "a", value[] = "1";
    DAVEProperty elements[] = {{name, value, 0}};
    const DAVESequenceProperty core = coreOf(elements, 1);
    // One list more than the pool has buffers: the first two take them all and the third must be
    // turned away.
    DDS_PropertySeq lists[3] = {DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER, DDS_SEQUENCE_INITIALIZER};
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&lists[0], &core, pool, kMaxCount));
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&lists[1], &core, pool, kMaxCount));

    const uint32_t savedLevels = DDSLog_g_instrumentationMask;
    // Turns on warnings for this one call, since the message under test is logged at that level.
    // The mask is global, so the saved value is restored afterwards to keep other tests
    // unaffected.
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    {
        LogCapture log;
        EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&lists[2], &core, pool, kMaxCount));
        EXPECT_EQ(1u, log.count("Out of resources for element buffer pool"));
    }
    DDSLog_g_instrumentationMask = savedLevels;
    // A maximum of 0 together with ownership is the state of a freshly initialized list, so the
    // failed call changed nothing.
    EXPECT_EQ(0, DDS_PropertySeq_get_maximum(&lists[2]));
    EXPECT_TRUE(DDS_PropertySeq_has_ownership(&lists[2]));

    for (DDS_PropertySeq &list : lists) {
        DDS_PropertySeq_return_loan_to_pool(&list, pool);  // the third holds nothing: left alone
    }
    // The list that was refused now succeeds, which shows that the loop gave buffers back and that
    // the earlier failure did not spoil the list.
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&lists[2], &core, pool, kMaxCount));
    DDS_PropertySeq_return_loan_to_pool(&lists[2], pool);
}

TEST_F(PropertyPool, FailedCopyKeepsTheLoanForTheReturn)
{
    char a[] = "a", one[] = "1", b[] = "b";
    // One failing input and the state expected after it. The array has one slot more than a pool
    // buffer holds so that the overlong case fits; slots a row does not fill are zeroed.
    struct Case {
        const char *what;
        DAVEProperty elements[kMaxCount + 1];
        uint32_t count;
        // Length after the failure. With the null value it is 2, so it counts the element whose
        // copy failed; with 5 elements against a maximum of 4 it stays 0.
        DDS_Long lengthAfter;
        const char *message;
    };
    const Case cases[] = {
        // the second element has no value: the first stays copied
        {"null value", {{a, one, 0}, {b, nullptr, 0}}, 2, 2, "Bad parameter: from->value"},
        // more elements than a pool buffer holds
        {"too long",
         {{a, one, 0}, {a, one, 0}, {a, one, 0}, {a, one, 0}, {a, one, 0}},
         kMaxCount + 1,
         0,
         "not enough space in sequence"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DAVEProperty elements[kMaxCount + 1];
        // The table is const but a core list takes a mutable pointer, so the elements are copied
        // first. Only the pointers are duplicated; the strings are still the local arrays above.
        std::memcpy(elements, c.elements, sizeof elements);
        const DAVESequenceProperty core = coreOf(elements, c.count);
        DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
        LogCapture log;
        EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, kMaxCount));
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_TRUE(log.contains("Failed to get sequence"));
        // The call returned false yet the buffer is still attached. A caller therefore has to
        // return the loan after this kind of failure too, or the pool loses a buffer.
        ASSERT_NE(nullptr, DDS_PropertySeq_get_contiguous_bufferI(&list));
        EXPECT_EQ(c.lengthAfter, DDS_PropertySeq_get_length(&list));
        // In the overlong case the list is empty, so there is no element 0 to look at.
        if (c.lengthAfter > 0) {
            EXPECT_STREQ("a", DDS_PropertySeq_get_reference(&list, 0)->name);
        }
        DDS_PropertySeq_return_loan_to_pool(&list, pool);  // frees what was copied (checked heap)
        EXPECT_EQ(0, DDS_PropertySeq_get_maximum(&list));
    }
}

TEST_F(PropertyPool, ListThatCannotTakeTheLoanGivesTheBufferBack)
{
    DDS_PropertySeq owned = DDS_SEQUENCE_INITIALIZER;
    // Adding an element gives the list storage of its own, which is what stops it from accepting a
    // loan.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&owned, nullptr, "kept", "v"));
    char name[] = "a", value[] = "1";
    DAVEProperty elements[] = {{name, value, 0}};
    const DAVESequenceProperty core = coreOf(elements, 1);
    for (int attempt = 0; attempt < 3; ++attempt) {  // more attempts than the pool has buffers
        // A fresh capture for each attempt, so every one must log the loan failure itself. If a
        // failed attempt kept its buffer, the third would find the pool empty and fail earlier
        // with a different message.
        LogCapture log;
        EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&owned, &core, pool, kMaxCount));
        EXPECT_TRUE(log.contains("loan contiguous from element buffer"));
    }
    DDS_PropertySeq_return_loan_to_pool(&owned, pool);  // owned: left alone
    ASSERT_EQ(1, DDS_PropertySeq_get_length(&owned));
    EXPECT_STREQ("kept", DDS_PropertySeq_get_reference(&owned, 0)->name);
    // This list owns its memory, so it is released by finalizing it and not through the pool.
    DDS_PropertySeq_finalize(&owned);

    DDS_PropertySeq a = DDS_SEQUENCE_INITIALIZER, b = DDS_SEQUENCE_INITIALIZER;
    // Both loans are held at once, which needs both of the pool's buffers and so proves that none
    // was lost in the three failed attempts.
    EXPECT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&a, &core, pool, kMaxCount));
    EXPECT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&b, &core, pool, kMaxCount));
    DDS_PropertySeq_return_loan_to_pool(&a, pool);
    DDS_PropertySeq_return_loan_to_pool(&b, pool);
}

TEST_F(PropertyPool, ShortenedListStillFreesEveryString)
{
    char a[] = "a", b[] = "b", v[] = "v";
    DAVEProperty elements[] = {{a, v, 0}, {b, v, 0}};
    const DAVESequenceProperty core = coreOf(elements, 2);
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, kMaxCount));
    // The length drops from 2 to 1 while the second slot still holds its strings. The return must
    // therefore free elements beyond the current length, not just those the length covers.
    ASSERT_TRUE(DDS_PropertySeq_set_length(&list, 1));
    DDS_PropertySeq_return_loan_to_pool(&list, pool);  // the heap check catches a leaked "b"
}

TEST_F(PropertyPool, BadArgumentsAreRefused)
{
    // An empty core list is valid input, as the first test shows, so each refusal below comes from
    // the one argument that is wrong.
    const DAVESequenceProperty core = coreOf(nullptr, 0);
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    LogCapture log;
    EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(nullptr, &core, pool, kMaxCount));
    EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, nullptr, pool, kMaxCount));
    EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, nullptr, kMaxCount));
    EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, -1));
    // A maximum the pool's buffers cannot hold would let the copy write past the buffer.
    EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&list, &core, pool, kMaxCount + 1));
    // Only the two bad maximums, -1 and 5, give this message; the null arguments are refused
    // without it.
    EXPECT_EQ(2u, log.count("Bad parameter: max_count"));
    // None of the refused calls left a loan on the list, so it has nothing to give back below.
    EXPECT_EQ(0, DDS_PropertySeq_get_maximum(&list));
    // These calls return nothing. The test is that a null list, a null pool and a list without a
    // loan are all tolerated.
    DDS_PropertySeq_return_loan_to_pool(nullptr, pool);
    DDS_PropertySeq_return_loan_to_pool(&list, nullptr);
    DDS_PropertySeq_return_loan_to_pool(&list, pool);  // nothing loaned
}

}  // namespace
