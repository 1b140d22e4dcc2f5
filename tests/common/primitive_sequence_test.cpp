// The primitive sequence instances: the common cases run over all fifteen instances; the exact
// rules, checks and messages of the template are pinned on the reference instance DDS_LongSeq.
#include <cstring>
#include <string>
#include <type_traits>

#include "log/log_common.h"
#include "osapi/osapi_heap.h"
#include "redevadi.h"
#include "sequence_ops.h"
#include "test_support.h"
#include "zizo/zizo_inline_memory.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// Each line generates an Ops struct, DDS_CharSeqOps for the first, that gives the typed tests one
// instance's C functions under uniform names such as TypeParam::set_length. A new instance needs a
// line here and an entry in PrimitiveInstances; without the second, the typed tests do not run on
// it.
TEST_SEQUENCE_OPS(DDS_CharSeq, DDS_Char)
TEST_SEQUENCE_OPS(DDS_WcharSeq, DDS_Wchar)
TEST_SEQUENCE_OPS(DDS_OctetSeq, DDS_Octet)
TEST_SEQUENCE_OPS(DDS_UInt8Seq, DDS_UInt8)
TEST_SEQUENCE_OPS(DDS_Int8Seq, DDS_Int8)
TEST_SEQUENCE_OPS(DDS_ShortSeq, DDS_Short)
TEST_SEQUENCE_OPS(DDS_UnsignedShortSeq, DDS_UnsignedShort)
TEST_SEQUENCE_OPS(DDS_LongSeq, DDS_Long)
TEST_SEQUENCE_OPS(DDS_UnsignedLongSeq, DDS_UnsignedLong)
TEST_SEQUENCE_OPS(DDS_LongLongSeq, DDS_LongLong)
TEST_SEQUENCE_OPS(DDS_UnsignedLongLongSeq, DDS_UnsignedLongLong)
TEST_SEQUENCE_OPS(DDS_FloatSeq, DDS_Float)
TEST_SEQUENCE_OPS(DDS_DoubleSeq, DDS_Double)
TEST_SEQUENCE_OPS(DDS_LongDoubleSeq, DDS_LongDouble)
TEST_SEQUENCE_OPS(DDS_BooleanSeq, DDS_Boolean)

using PrimitiveInstances =
        ::testing::Types<DDS_CharSeqOps, DDS_WcharSeqOps, DDS_OctetSeqOps, DDS_UInt8SeqOps, DDS_Int8SeqOps,
                         DDS_ShortSeqOps, DDS_UnsignedShortSeqOps, DDS_LongSeqOps, DDS_UnsignedLongSeqOps,
                         DDS_LongLongSeqOps, DDS_UnsignedLongLongSeqOps, DDS_FloatSeqOps, DDS_DoubleSeqOps,
                         DDS_LongDoubleSeqOps, DDS_BooleanSeqOps>;

// GoogleTest asks for a name per type. The index argument is ignored because the sequence name
// already tells the instances apart, so a failure shows DDS_LongSeq and not a number.
struct InstanceNames {
    template <typename Ops>
    static std::string GetName(int) { return Ops::name; }
};

// A distinct element value per index (every bit of a DDS_LongDouble differs between values).
template <typename T>
T valueFor(int i)
{
    // DDS_LongDouble is a structure of two 64-bit words here, so it cannot take the arithmetic
    // cast of the last branch. The if constexpr keeps that cast from being compiled for it.
    if constexpr (std::is_same_v<T, DDS_LongDouble>) {
        // The multiplication repeats i + 1 in each of the eight bytes: index 2 gives
        // 0x0303030303030303. The second word is the complement, so a copy that loses or swaps one
        // half is noticed.
        const auto word = static_cast<DDS_UnsignedLongLong>(i + 1) * 0x0101010101010101ull;
        return DDS_LongDouble {{word, ~word}};
    } else if constexpr (std::is_same_v<T, DDS_Boolean>) {
        // Booleans alternate between 0 and 1, so neighbouring indexes differ but indexes 0 and 2
        // hold the same value. Pick indexes of different parity where a test needs two different
        // values.
        return static_cast<T>(i % 2);
    } else {
        // The result stays within 1 to 100, which fits a signed 8-bit element and is never zero,
        // so a slot left zeroed does not pass for a filled one. Values repeat after 100 indexes.
        return static_cast<T>(i % 100 + 1);
    }
}

template <typename T>
bool sameBits(const T &left, const T &right)
{
    // Comparing bytes works for the structure type, which has no built-in ==, and holds
    // floating-point elements to their exact representation.
    return std::memcmp(&left, &right, sizeof(T)) == 0;
}

// The fixture is itself a template, so the typed test bodies must reach these helpers through
// this->; unqualified names would not be looked up in the dependent base class.
template <typename Ops>
class PrimitiveSequenceTest : public HeapCheckedTest {
protected:
    using Seq = typename Ops::Seq;
    using T = typename Ops::Element;

    // An owned sequence holding valueFor(0..length-1).
    static void fill(Seq *seq, int length)
    {
        // A failed ASSERT returns from this helper only, and the calling test runs on. The macro
        // also requires the helper to return void.
        ASSERT_TRUE(Ops::set_length(seq, length));
        for (int i = 0; i < length; ++i) {
            *Ops::get_reference(seq, i) = valueFor<T>(i);
        }
    }

    static void expectValues(Seq *seq, int length)
    {
        // The exact length is asserted first, so that the loop does not read past the end of a
        // sequence that came out too short.
        ASSERT_EQ(length, Ops::get_length(seq));
        for (int i = 0; i < length; ++i) {
            EXPECT_TRUE(sameBits(valueFor<T>(i), Ops::get(seq, i))) << "index " << i;
        }
    }

    // Builds the function name that log messages start with: op("set_maximum") gives
    // DDS_LongSeq_set_maximum for the DDS_LongSeq instance.
    static std::string op(const char *operation) { return testsupport::concat(Ops::name, "_", operation); }
};

TYPED_TEST_SUITE(PrimitiveSequenceTest, PrimitiveInstances, InstanceNames);

TYPED_TEST(PrimitiveSequenceTest, ZeroedRecordWorksWithoutInitialize)
{
    typename TypeParam::Seq seq;
    std::memset(&seq, 0, sizeof(seq));
    // Nothing but getters runs between the memset and the checks of the marker and the limit, so a
    // read call alone must be enough to complete a zeroed record.
    EXPECT_EQ(0, TypeParam::get_length(&seq));
    EXPECT_EQ(0, TypeParam::get_maximum(&seq));
    EXPECT_TRUE(TypeParam::has_ownership(&seq));
    EXPECT_EQ(DDS_SEQUENCE_MAGIC_NUMBER, seq._sequence_init);
    // The default limit is 2147483647, the largest value of a signed 32-bit length.
    EXPECT_EQ(0x7fffffffu, seq._absolute_maximum);
    this->fill(&seq, 3);
    this->expectValues(&seq, 3);
    EXPECT_TRUE(TypeParam::finalize(&seq));
}

TYPED_TEST(PrimitiveSequenceTest, GrowsAndShrinksToExactSizesKeepingElements)
{
    typename TypeParam::Seq seq = DDS_SEQUENCE_INITIALIZER;
    // Reserving five slots first leaves two spare after fill sets the length to 3. The maximum
    // must still be 5 then, as set_length does not shrink the buffer.
    ASSERT_TRUE(TypeParam::set_maximum(&seq, 5));
    this->fill(&seq, 3);
    EXPECT_EQ(5, TypeParam::get_maximum(&seq));

    // A maximum below the length cuts the length as well: three elements become two, and
    // expectValues checks that the first two survive.
    ASSERT_TRUE(TypeParam::set_maximum(&seq, 2));
    EXPECT_EQ(2, TypeParam::get_maximum(&seq));
    this->expectValues(&seq, 2);

    ASSERT_TRUE(TypeParam::set_length(&seq, 10));  // grows to exactly 10, no doubling
    EXPECT_EQ(10, TypeParam::get_maximum(&seq));
    EXPECT_EQ(10, TypeParam::get_length(&seq));
    // Two elements were live before the growth, so only an old slot is compared. Nothing is
    // claimed here about the contents of slots 2 to 9.
    EXPECT_TRUE(sameBits(valueFor<typename TypeParam::Element>(1), TypeParam::get(&seq, 1)));

    EXPECT_TRUE(TypeParam::finalize(&seq));
    // Finalizing leaves an empty record with no buffer, not a dangling pointer.
    EXPECT_EQ(0, TypeParam::get_maximum(&seq));
    EXPECT_EQ(nullptr, TypeParam::get_contiguous_buffer(&seq));
}

TYPED_TEST(PrimitiveSequenceTest, CopyIsDeepAndGrowsToTheSourceMaximum)
{
    typename TypeParam::Seq source = DDS_SEQUENCE_INITIALIZER;
    typename TypeParam::Seq copy = DDS_SEQUENCE_INITIALIZER;
    // The source has maximum 10 but length 3, so the checks can tell which of the two the copy
    // follows: its maximum becomes 10 and its length 3.
    ASSERT_TRUE(TypeParam::set_maximum(&source, 10));
    this->fill(&source, 3);
    // Two slots are too few for the three elements, which forces the copy to replace a buffer that
    // it already owns.
    ASSERT_TRUE(TypeParam::set_maximum(&copy, 2));

    ASSERT_EQ(&copy, TypeParam::copy(&copy, &source));
    EXPECT_EQ(10, TypeParam::get_maximum(&copy));
    this->expectValues(&copy, 3);
    // Each sequence is finalized on its own below, so a shared buffer would be released twice.
    EXPECT_NE(TypeParam::get_contiguous_buffer(&copy), TypeParam::get_contiguous_buffer(&source));

    TypeParam::finalize(&source);
    TypeParam::finalize(&copy);
}

TYPED_TEST(PrimitiveSequenceTest, ArrayConversionsRoundTrip)
{
    using T = typename TypeParam::Element;
    const T input[4] = {valueFor<T>(0), valueFor<T>(1), valueFor<T>(2), valueFor<T>(3)};
    typename TypeParam::Seq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(TypeParam::from_array(&seq, input, 4));
    this->expectValues(&seq, 4);

    T output[5] = {};
    const T sentinel = valueFor<T>(41);
    // The sentinel must differ from the zeroed array so that a stray zero fill is noticed too:
    // index 41 gives 42 for plain numbers and 1 for booleans.
    output[4] = sentinel;
    // The array has room for five elements but the sequence holds four. The capacity is an upper
    // bound, not the number of slots written.
    ASSERT_TRUE(TypeParam::to_array(&seq, output, 5));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(sameBits(input[i], output[i]));
    }
    EXPECT_TRUE(sameBits(sentinel, output[4]));  // slots past the length are untouched
    TypeParam::finalize(&seq);
}

TYPED_TEST(PrimitiveSequenceTest, LoanedBufferIsUsedInPlaceAndNeverGrown)
{
    using T = typename TypeParam::Element;
    T buffer[3] = {valueFor<T>(0), valueFor<T>(1), valueFor<T>(2)};
    typename TypeParam::Seq seq = DDS_SEQUENCE_INITIALIZER;
    // The loan has length 2 and maximum 3, so the third slot can be taken into use later without
    // any allocation.
    ASSERT_TRUE(TypeParam::loan_contiguous(&seq, buffer, 2, 3));
    EXPECT_FALSE(TypeParam::has_ownership(&seq));
    EXPECT_EQ(&buffer[1], TypeParam::get_reference(&seq, 1));
    EXPECT_TRUE(TypeParam::set_length(&seq, 3));

    // Capturing starts after the calls that must succeed, so that the log holds only what the
    // refused calls write.
    LogCapture log;
    // Four elements exceed the three lent slots. Growing would mean replacing memory that belongs
    // to the caller, so the call is refused.
    EXPECT_FALSE(TypeParam::set_length(&seq, 4));
    EXPECT_TRUE(log.contains(
            testsupport::concat(this->op("ensure_length"), ":ERROR: Sequence does not own element buffer\n")));
    // The earlier message is dropped so that the count below covers finalize alone.
    log.clear();
    // The message names set_maximum because finalize releases the buffer through it. A lent buffer
    // has to be given back with unloan first.
    EXPECT_FALSE(TypeParam::finalize(&seq));
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ(testsupport::concat(this->op("set_maximum"), ":ERROR: Assertion failed: buffer must not be loaned\n"),
              log.lines()[0].text);

    ASSERT_TRUE(TypeParam::unloan(&seq));
    EXPECT_TRUE(TypeParam::has_ownership(&seq));
    EXPECT_EQ(0, TypeParam::get_maximum(&seq));
    // Returning the loan leaves the caller's array intact, including the slot that set_length took
    // into use.
    EXPECT_TRUE(sameBits(valueFor<T>(2), buffer[2]));
}

TYPED_TEST(PrimitiveSequenceTest, DiscontiguousLoanCopiesIntoAndOutOfContiguousBuffers)
{
    using T = typename TypeParam::Element;
    T values[3] = {valueFor<T>(0), valueFor<T>(1), valueFor<T>(2)};
    // The sequence keeps using this pointer array itself, as the address check below shows, so the
    // array must outlive the loan just like the values it points to.
    T *pointers[3] = {&values[0], &values[1], &values[2]};
    typename TypeParam::Seq lent = DDS_SEQUENCE_INITIALIZER;
    typename TypeParam::Seq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(TypeParam::loan_discontiguous(&lent, pointers, 3, 3));
    // Scattered elements have no single block to hand out, so the contiguous getter answers null
    // and callers must use the discontiguous one.
    EXPECT_EQ(nullptr, TypeParam::get_contiguous_buffer(&lent));
    EXPECT_EQ(pointers, TypeParam::get_discontiguous_buffer(&lent));
    EXPECT_EQ(&values[2], TypeParam::get_reference(&lent, 2));

    ASSERT_NE(nullptr, TypeParam::copy(&owned, &lent));
    this->expectValues(&owned, 3);

    // And back: the owned elements are written through the lent pointers.
    *TypeParam::get_reference(&owned, 1) = valueFor<T>(7);
    // The loan cannot grow, but its three slots already fit the three elements, so the copy that
    // never allocates succeeds.
    ASSERT_TRUE(TypeParam::copy_no_alloc(&lent, &owned));
    EXPECT_TRUE(sameBits(valueFor<T>(7), values[1]));

    TypeParam::unloan(&lent);
    TypeParam::finalize(&owned);
}

TYPED_TEST(PrimitiveSequenceTest, MemoryManagedBuffers)
{
    ZIZOInlineMemory *manager = ZIZOInlineMemory_new(nullptr);
    ASSERT_NE(nullptr, manager);
    typename TypeParam::Seq source = DDS_SEQUENCE_INITIALIZER;
    typename TypeParam::Seq managed = DDS_SEQUENCE_INITIALIZER;
    this->fill(&source, 6);

    // The length starts at 0 although four slots exist, and the sequence does not own them: to the
    // sequence, memory from the manager counts as a loan.
    ASSERT_TRUE(TypeParam::new_buffer_and_loan_w_memory_manager(&managed, &manager, 4));
    EXPECT_EQ(4, TypeParam::get_maximum(&managed));
    EXPECT_EQ(0, TypeParam::get_length(&managed));
    EXPECT_FALSE(TypeParam::has_ownership(&managed));
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager));

    // Too small: a new buffer of exactly the source's length replaces the loan.
    ASSERT_EQ(&managed, TypeParam::copy_w_memory_manager(&managed, &manager, &source));
    EXPECT_EQ(6, TypeParam::get_maximum(&managed));
    this->expectValues(&managed, 6);

    ASSERT_TRUE(TypeParam::unloan_and_finalize_w_memory_manager(&managed));
    EXPECT_TRUE(TypeParam::has_ownership(&managed));
    EXPECT_EQ(0, TypeParam::get_maximum(&managed));
    // Two buffers were requested, one of 4 slots and one of 6. Only the one in use at the end was
    // returned, which leaves a count of one.
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager));  // the dropped first loan stays with the manager
    EXPECT_TRUE(TypeParam::unloan_and_finalize_w_memory_manager(&managed));  // nothing left: TRUE

    TypeParam::finalize(&source);
    // The manager goes last, since the managed sequence used its memory and the first buffer is
    // still registered with it.
    ZIZOInlineMemory_delete(manager);
}

TYPED_TEST(PrimitiveSequenceTest, FailedAllocationKeepsTheSequence)
{
    using T = typename TypeParam::Element;
    typename TypeParam::Seq seq = DDS_SEQUENCE_INITIALIZER;
    this->fill(&seq, 3);
    LogCapture log;
    // The failure is armed for this one call and disarmed before the checks, so that neither they
    // nor the final cleanup run into it.
    VOXOsapiHeap_injectFailures(0, 1);
    EXPECT_FALSE(TypeParam::set_maximum(&seq, 8));
    VOXOsapiHeap_injectFailures(0, 0);
    ASSERT_EQ(1u, log.count());
    // The request covers the whole new buffer and not just the five added slots: 8 elements of
    // DDS_LongDouble, 16 bytes each, are reported as 128 bytes.
    EXPECT_EQ(testsupport::concat(this->op("set_maximum"), ":ERROR: Out of memory allocating ",
                                  std::to_string(8 * sizeof(T)), " bytes\n"),
              log.lines()[0].text);
    // The old buffer may be released only once its replacement exists, which is why maximum,
    // length and elements are unchanged here.
    EXPECT_EQ(3, TypeParam::get_maximum(&seq));
    this->expectValues(&seq, 3);
    TypeParam::finalize(&seq);
}

// The seven instances with equals.
template <typename Ops, auto Equals>
struct WithEquals : Ops {
    // An auto template parameter accepts a function of any signature, which matters because each
    // equals takes its own sequence type. Stored as a static member, it is called just like the
    // inherited operations.
    static constexpr auto equals = Equals;
};
using EqualsInstances = ::testing::Types<
        WithEquals<DDS_WcharSeqOps, DDS_WcharSeq_equals>, WithEquals<DDS_OctetSeqOps, DDS_OctetSeq_equals>,
        WithEquals<DDS_UInt8SeqOps, DDS_UInt8Seq_equals>, WithEquals<DDS_Int8SeqOps, DDS_Int8Seq_equals>,
        WithEquals<DDS_ShortSeqOps, DDS_ShortSeq_equals>, WithEquals<DDS_LongSeqOps, DDS_LongSeq_equals>,
        WithEquals<DDS_BooleanSeqOps, DDS_BooleanSeq_equals>>;

template <typename Ops>
class PrimitiveEqualsTest : public PrimitiveSequenceTest<Ops> {};
// InstanceNames works for these types too, because WithEquals inherits name from its Ops base.
TYPED_TEST_SUITE(PrimitiveEqualsTest, EqualsInstances, InstanceNames);

TYPED_TEST(PrimitiveEqualsTest, ComparesLengthsThenElements)
{
    using T = typename TypeParam::Element;
    typename TypeParam::Seq left = DDS_SEQUENCE_INITIALIZER;
    typename TypeParam::Seq right = DDS_SEQUENCE_INITIALIZER;
    typename TypeParam::Seq zeroed;
    std::memset(&zeroed, 0, sizeof(zeroed));
    // Null equals only null; a null pointer is not treated as an empty sequence.
    EXPECT_TRUE(TypeParam::equals(nullptr, nullptr));
    EXPECT_FALSE(TypeParam::equals(nullptr, &left));
    EXPECT_FALSE(TypeParam::equals(&left, nullptr));
    EXPECT_TRUE(TypeParam::equals(&left, &right));
    // A zeroed record that was never initialized compares as an empty sequence. It holds no
    // buffer, so it needs no finalize at the end.
    EXPECT_TRUE(TypeParam::equals(&left, &zeroed));

    this->fill(&left, 3);
    this->fill(&right, 2);
    // The first two elements agree, so only the lengths 3 and 2 can decide this comparison.
    EXPECT_FALSE(TypeParam::equals(&left, &right));
    this->fill(&right, 3);
    EXPECT_TRUE(TypeParam::equals(&left, &right));
    *TypeParam::get_reference(&right, 2) = valueFor<T>(3);
    // The last slot now holds valueFor(3): 4 instead of 3 for numbers, 1 instead of 0 for
    // booleans. The comparison must therefore reach the final element.
    EXPECT_FALSE(TypeParam::equals(&left, &right));
    TypeParam::finalize(&left);
    TypeParam::finalize(&right);
}

TEST(PrimitiveElementEquals, NullRulesAndStoredValues)
{
    const DDS_Long one = 1;
    // A second object with the same value shows that values are compared and not addresses.
    const DDS_Long alsoOne = 1;
    const DDS_Long two = 2;
    EXPECT_TRUE(DDS_Long_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_Long_equals(&one, nullptr));
    EXPECT_FALSE(DDS_Long_equals(nullptr, &one));
    EXPECT_TRUE(DDS_Long_equals(&one, &alsoOne));
    EXPECT_FALSE(DDS_Long_equals(&one, &two));

    const DDS_Boolean trueOne = 1;
    const DDS_Boolean trueTwo = 2;
    EXPECT_FALSE(DDS_Boolean_equals(&trueOne, &trueTwo));  // stored bytes, not truth values

    const DDS_Int8 minusOne = -1;
    const DDS_Int8 alsoMinusOne = -1;
    EXPECT_TRUE(DDS_Int8_equals(&minusOne, &alsoMinusOne));
    const DDS_Short a = -5;
    const DDS_Short b = 5;
    EXPECT_FALSE(DDS_Short_equals(&a, &b));
    const DDS_Wchar w = 0xFFFF;
    EXPECT_TRUE(DDS_Wchar_equals(&w, &w));
    const DDS_Octet o1 = 0x80;
    const DDS_Octet o2 = 0x80;
    EXPECT_TRUE(DDS_Octet_equals(&o1, &o2));
    const DDS_UInt8 u1 = 1;
    const DDS_UInt8 u2 = 2;
    EXPECT_FALSE(DDS_UInt8_equals(&u1, &u2));
}

class PrimitiveInstanceTest : public HeapCheckedTest {};

TEST_F(PrimitiveInstanceTest, BooleanSequencesCompareStoredBytes)
{
    DDS_BooleanSeq left = DDS_SEQUENCE_INITIALIZER;
    DDS_BooleanSeq right = DDS_SEQUENCE_INITIALIZER;
    const DDS_Boolean one = 1;
    const DDS_Boolean two = 2;
    ASSERT_TRUE(DDS_BooleanSeq_from_array(&left, &one, 1));
    ASSERT_TRUE(DDS_BooleanSeq_from_array(&right, &two, 1));
    // Both elements count as true in a C condition, yet 1 and 2 are different bytes, so the
    // sequences differ.
    EXPECT_FALSE(DDS_BooleanSeq_equals(&left, &right));
    DDS_BooleanSeq_finalize(&left);
    DDS_BooleanSeq_finalize(&right);
}

TEST_F(PrimitiveInstanceTest, ShortsKeepTheirSignedness)
{
    DDS_ShortSeq shorts = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedShortSeq unsignedShorts = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_ShortSeq_set_length(&shorts, 1));
    ASSERT_TRUE(DDS_UnsignedShortSeq_set_length(&unsignedShorts, 1));
    // The same 16 bits go into both sequences. Copying them with memcpy avoids a conversion, so
    // the results, -1 and 65535, depend only on the element type.
    const uint16_t allOnes = 0xFFFF;
    std::memcpy(DDS_ShortSeq_get_reference(&shorts, 0), &allOnes, sizeof(allOnes));
    std::memcpy(DDS_UnsignedShortSeq_get_reference(&unsignedShorts, 0), &allOnes, sizeof(allOnes));
    EXPECT_EQ(-1, DDS_ShortSeq_get(&shorts, 0));
    EXPECT_EQ(65535, DDS_UnsignedShortSeq_get(&unsignedShorts, 0));
    DDS_ShortSeq_finalize(&shorts);
    DDS_UnsignedShortSeq_finalize(&unsignedShorts);
}

TEST_F(PrimitiveInstanceTest, LongDoubleCopiesEveryBit)
{
    DDS_LongDoubleSeq source = DDS_SEQUENCE_INITIALIZER;
    DDS_LongDoubleSeq copy = DDS_SEQUENCE_INITIALIZER;
    const DDS_LongDouble values[2] = {{{0xFFF0000000000001ull, 0x7FF8DEADBEEF0000ull}},
                                      {{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull}}};
    ASSERT_TRUE(DDS_LongDoubleSeq_from_array(&source, values, 2));
    ASSERT_NE(nullptr, DDS_LongDoubleSeq_copy(&copy, &source));
    for (int i = 0; i < 2; ++i) {
        const DDS_LongDouble element = DDS_LongDoubleSeq_get(&copy, i);
        // All 16 bytes are compared, because a check by numeric value could miss a changed bit.
        EXPECT_EQ(0, std::memcmp(&values[i], &element, sizeof(DDS_LongDouble)));
    }
    DDS_LongDoubleSeq_finalize(&source);
    DDS_LongDoubleSeq_finalize(&copy);
}

}  // namespace
