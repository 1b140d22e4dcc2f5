// Sequences of records, stamped out here as later modules do, one instance per element-hook kind:
// the template must call each kind's hooks with the right arguments and undo a failed resize.
#include <cstring>
#include <string>
#include <vector>

#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "test_support.h"

// A record owning a library string.
struct TestRecord {
    // Owned by the record and allocated by the DDS_String functions; null means no string.
    char *text;
    DDS_Long value;
};

namespace {

// The hooks write here and the tests read it. The two fail counters work as countdowns: -1 never
// fails, 0 fails the next call, and a positive number is reduced by each call that passes.
struct HookLog {
    int initialized = 0;
    int finalized = 0;
    int copied = 0;
    int failInitializeAfter = -1;  // the initialize hook fails once this many calls succeeded
    int failCopyAfter = -1;
    DDS_TypeAllocationParams_t lastAllocParams {};
    DDS_TypeDeallocationParams_t lastDeallocParams {};
    DDS_Boolean lastAllocatePointers = DDS_BOOLEAN_FALSE;
    DDS_Boolean lastAllocateMemory = DDS_BOOLEAN_FALSE;
    DDS_Boolean lastDeletePointers = DDS_BOOLEAN_FALSE;
};
// Global because the hooks are plain functions without a context argument. It therefore carries
// over between tests unless it is reset.
HookLog hooks;

bool initializeRecord(TestRecord *self)
{
    // The countdown stays at 0 once it gets there, so each later call fails too until a test
    // resets it. With 3, three calls pass and the fourth fails, before the record or the count is
    // touched.
    if (hooks.failInitializeAfter == 0) {
        return false;
    }
    if (hooks.failInitializeAfter > 0) {
        --hooks.failInitializeAfter;
    }
    ++hooks.initialized;
    self->text = nullptr;
    // The value -1 tells a slot set up by this hook from one that was merely zeroed.
    self->value = -1;
    return true;
}

void finalizeRecord(TestRecord *self)
{
    ++hooks.finalized;
    DDS_String_free(self->text);
    self->text = nullptr;
}

bool copyRecord(TestRecord *destination, const TestRecord *source)
{
    if (hooks.failCopyAfter == 0) {
        return false;
    }
    if (hooks.failCopyAfter > 0) {
        --hooks.failCopyAfter;
    }
    // Counted before the string is duplicated, so the number covers each call that passes the
    // injected failure, whatever the string operation returns.
    ++hooks.copied;
    destination->value = source->value;
    // The old text of the destination is freed or replaced, so the destination must already be
    // initialized; an indeterminate pointer would be handed to the string functions. A null source
    // text clears the destination and counts as success.
    return source->text == nullptr ? (DDS_String_free(destination->text), destination->text = nullptr, true)
                                   : DDS_String_replace(&destination->text, source->text) != nullptr;
}

}  // namespace

extern "C" {

// Plain record operations (_initialize / _copy / _finalize / _equals).
DDS_Boolean TestRecord_initialize(TestRecord *self) { return initializeRecord(self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
TestRecord *TestRecord_copy(TestRecord *destination, const TestRecord *source)
{
    // The plain record kind reports success by returning the destination and failure by null,
    // while the generated and builtin kinds return a boolean.
    return copyRecord(destination, source) ? destination : nullptr;
}
void TestRecord_finalize(TestRecord *self) { finalizeRecord(self); }
DDS_Boolean TestRecord_equals(const TestRecord *left, const TestRecord *right)
{
    return left->value == right->value && DDS_String_equals(left->text, right->text);
}

// Generated-type operations.
typedef TestRecord TestGenerated;
DDS_Boolean TestGenerated_initialize_w_params(TestGenerated *self, const DDS_TypeAllocationParams_t *params)
{
    // The parameters are stored by value, because the pointer need not stay valid after the hook
    // returns.
    hooks.lastAllocParams = *params;
    return TestRecord_initialize(self);
}
DDS_Boolean TestGenerated_copy(TestGenerated *destination, const TestGenerated *source)
{
    return copyRecord(destination, source) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
void TestGenerated_finalize_w_params(TestGenerated *self, const DDS_TypeDeallocationParams_t *params)
{
    hooks.lastDeallocParams = *params;
    finalizeRecord(self);
}

// Builtin-type operations.
typedef TestRecord TestBuiltin;
DDS_Boolean TestBuiltin_initialize_ex(TestBuiltin *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory)
{
    hooks.lastAllocatePointers = allocate_pointers;
    hooks.lastAllocateMemory = allocate_memory;
    return TestRecord_initialize(self);
}
DDS_Boolean TestBuiltin_copy(TestBuiltin *destination, const TestBuiltin *source)
{
    return copyRecord(destination, source) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
void TestBuiltin_finalize_ex(TestBuiltin *self, DDS_Boolean delete_pointers)
{
    hooks.lastDeletePointers = delete_pointers;
    finalizeRecord(self);
}

// The type and function declarations come first; the matching definitions follow below, once the
// hooks they call have been declared.
DDS_SEQUENCE(TestRecordSeq, TestRecord)
DDS_SEQUENCE_EQUALS(TestRecordSeq)
DDS_SEQUENCE(TestGeneratedSeq, TestGenerated)
DDS_SEQUENCE(TestBuiltinSeq, TestBuiltin)
DDS_SEQUENCE(TestNameValueSeq, TestRecord)

// Name-value lists: their own element copy and finalize.
DDS_Boolean TestNameValueSeq_copy_element(TestRecord *destination, const TestRecord *source)
{
    return copyRecord(destination, source) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
void TestNameValueSeq_finalize_element(TestRecord *self) { finalizeRecord(self); }

}  // extern "C"

// Only this macro is given its hooks as arguments. The generated and builtin kinds find theirs by
// the element type's name, and the name-value kind by the sequence's name, so renaming a hook such
// as TestGenerated_copy breaks the build.
DDS_SEQUENCE_DEFINE_RECORD(TestRecordSeq, TestRecord, TestRecord_initialize, TestRecord_copy, TestRecord_finalize)
DDS_SEQUENCE_DEFINE_EQUALS(TestRecordSeq, TestRecord_equals)
DDS_SEQUENCE_DEFINE_GENERATED(TestGeneratedSeq, TestGenerated)
DDS_SEQUENCE_DEFINE_BUILTIN(TestBuiltinSeq, TestBuiltin)
DDS_SEQUENCE_DEFINE_NAME_VALUE(TestNameValueSeq, TestRecord)

namespace {

using testsupport::LogCapture;

class RecordSequenceTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        // The log is cleared before each test so that its counts start at zero and no injected
        // failure is left armed.
        hooks = HookLog {};
    }

    // Each sequence type has its own C functions, so the caller passes the two that belong to the
    // type being filled.
    template <typename Seq, typename SetLength, typename GetReference>
    static void fill(Seq *seq, int length, SetLength setLength, GetReference getReference)
    {
        ASSERT_TRUE(setLength(seq, length));
        for (int i = 0; i < length; ++i) {
            TestRecord *element = getReference(seq, i);
            element->value = i;
            // Every element gets its own allocated string, so an element that is dropped without
            // its finalize hook loses heap memory.
            DDS_String_replace(&element->text, std::to_string(i).c_str());
        }
    }
};

TEST_F(RecordSequenceTest, EverySlotIsInitializedAndFinalizedOnce)
{
    TestRecordSeq seq = DDS_SEQUENCE_INITIALIZER;
    fill(&seq, 3, TestRecordSeq_set_length, TestRecordSeq_get_reference);
    EXPECT_EQ(3, hooks.initialized);
    // Five new slots are initialized, not just the three in use, which makes 3 + 5 = 8
    // initializations.
    ASSERT_TRUE(TestRecordSeq_set_maximum(&seq, 5));  // keeps three by copy, finalizes the old buffer
    EXPECT_EQ(8, hooks.initialized);
    EXPECT_EQ(3, hooks.copied);
    EXPECT_EQ(3, hooks.finalized);
    EXPECT_STREQ("2", TestRecordSeq_get(&seq, 2).text);
    ASSERT_TRUE(TestRecordSeq_finalize(&seq));
    // The final release adds the five slots of the new buffer to the three of the old one. It
    // follows the maximum, not the length of 3.
    EXPECT_EQ(8, hooks.finalized);
}

TEST_F(RecordSequenceTest, AFailedInitializeReleasesOnlyTheInitializedSlots)
{
    TestRecordSeq seq = DDS_SEQUENCE_INITIALIZER;
    fill(&seq, 2, TestRecordSeq_set_length, TestRecordSeq_get_reference);
    // Clearing the log discards the calls made by fill, so the counts below belong to the failed
    // resize alone.
    hooks = HookLog {};
    // Six slots are requested and the fourth fails. The three that were ready are finalized, and
    // the failed one is not, since its text was never set.
    hooks.failInitializeAfter = 3;
    LogCapture log;
    EXPECT_FALSE(TestRecordSeq_set_maximum(&seq, 6));
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ("TestRecordSeq_set_maximum:ERROR: Failure: initialize\n", log.lines()[0].text);
    EXPECT_EQ(3, hooks.initialized);
    EXPECT_EQ(3, hooks.finalized);
    EXPECT_EQ(2, TestRecordSeq_get_maximum(&seq));
    EXPECT_STREQ("1", TestRecordSeq_get(&seq, 1).text);
    TestRecordSeq_finalize(&seq);
}

TEST_F(RecordSequenceTest, AFailedCopyLeavesTheSequenceAsItWas)
{
    TestRecordSeq seq = DDS_SEQUENCE_INITIALIZER;
    fill(&seq, 3, TestRecordSeq_set_length, TestRecordSeq_get_reference);
    TestRecord *const buffer = TestRecordSeq_get_contiguous_buffer(&seq);
    // The first of three elements is copied and the second fails, so the new buffer is partly
    // filled when it has to be undone.
    hooks.failCopyAfter = 1;
    LogCapture log;
    EXPECT_FALSE(TestRecordSeq_set_maximum(&seq, 4));
    ASSERT_EQ(1u, log.count());
    EXPECT_EQ("TestRecordSeq_set_maximum:ERROR: Failure: copy contiguous buffer\n", log.lines()[0].text);
    EXPECT_EQ(buffer, TestRecordSeq_get_contiguous_buffer(&seq));
    EXPECT_EQ(3, TestRecordSeq_get_length(&seq));
    // Element 0 had already been copied when the failure came. Its text is still here because a
    // resize copies elements and does not move them out of the old buffer.
    EXPECT_STREQ("0", TestRecordSeq_get(&seq, 0).text);
    hooks.failCopyAfter = -1;
    TestRecordSeq_finalize(&seq);
}

TEST_F(RecordSequenceTest, CopyAndEqualsUseTheElementOperations)
{
    TestRecordSeq source = DDS_SEQUENCE_INITIALIZER;
    TestRecordSeq copy = DDS_SEQUENCE_INITIALIZER;
    fill(&source, 2, TestRecordSeq_set_length, TestRecordSeq_get_reference);
    ASSERT_EQ(&copy, TestRecordSeq_copy(&copy, &source));
    EXPECT_TRUE(TestRecordSeq_equals(&copy, &source));
    // The getter returns the record by value with its pointer, so different addresses prove that
    // each sequence has its own string.
    EXPECT_NE(TestRecordSeq_get(&copy, 1).text, TestRecordSeq_get(&source, 1).text);
    TestRecordSeq_get_reference(&copy, 1)->value = 7;
    EXPECT_FALSE(TestRecordSeq_equals(&copy, &source));
    TestRecordSeq_finalize(&source);
    TestRecordSeq_finalize(&copy);
}

TEST_F(RecordSequenceTest, GeneratedTypesReceiveTheElementParameters)
{
    TestGeneratedSeq seq = DDS_SEQUENCE_INITIALIZER;
    // Some flags are TRUE because the log starts out all false; a hook that was never called could
    // not match these values.
    const DDS_TypeAllocationParams_t alloc = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
    const DDS_TypeDeallocationParams_t dealloc = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
    // Both parameter sets are stored before set_length creates the first slots, since that is when
    // the initialize hook receives them.
    ASSERT_TRUE(TestGeneratedSeq_set_element_allocation_params(&seq, &alloc));
    ASSERT_TRUE(TestGeneratedSeq_set_element_deallocation_params(&seq, &dealloc));
    ASSERT_TRUE(TestGeneratedSeq_set_length(&seq, 2));
    EXPECT_TRUE(DDS_TypeAllocationParams_t_equals(&alloc, &hooks.lastAllocParams));
    ASSERT_TRUE(TestGeneratedSeq_finalize(&seq));
    EXPECT_TRUE(DDS_TypeDeallocationParams_t_equals(&dealloc, &hooks.lastDeallocParams));

    // The finalized sequence has no slots left, so a length of 1 must initialize a new one, and
    // that first call fails.
    hooks.failInitializeAfter = 0;
    LogCapture log;
    EXPECT_FALSE(TestGeneratedSeq_set_length(&seq, 1));
    EXPECT_TRUE(log.contains("TestGeneratedSeq_set_maximum:ERROR: Failure: initialize_w_params\n"));
}

TEST_F(RecordSequenceTest, BuiltinTypesReceiveThePointerFlags)
{
    TestBuiltinSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(TestBuiltinSeq_set_element_pointers_allocation(&seq, DDS_BOOLEAN_FALSE));
    ASSERT_TRUE(TestBuiltinSeq_set_length(&seq, 1));
    // Only the pointer flag was switched off; the memory flag is separate and stays TRUE.
    EXPECT_FALSE(hooks.lastAllocatePointers);
    EXPECT_TRUE(hooks.lastAllocateMemory);
    // Preset to TRUE because the log's default is FALSE, and the check below would otherwise pass
    // even if the finalize hook never ran.
    hooks.lastDeletePointers = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(TestBuiltinSeq_finalize(&seq));
    // The allocation setting also governs the release: pointers that the element did not allocate
    // are not deleted.
    EXPECT_FALSE(hooks.lastDeletePointers);

    hooks.failInitializeAfter = 0;
    LogCapture log;
    EXPECT_FALSE(TestBuiltinSeq_set_length(&seq, 1));
    EXPECT_TRUE(log.contains("TestBuiltinSeq_set_maximum:ERROR: Failure: initialize_ex\n"));
}

TEST_F(RecordSequenceTest, NameValueSlotsStartZeroedAndUseTheInstanceElementOperations)
{
    TestNameValueSeq seq = DDS_SEQUENCE_INITIALIZER;
    TestNameValueSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(TestNameValueSeq_set_length(&seq, 2));
    // This kind has no initialize hook. Its slots are zeroed, which is why the value below is 0
    // and not the -1 of initializeRecord.
    EXPECT_EQ(0, hooks.initialized);
    EXPECT_EQ(nullptr, TestNameValueSeq_get(&seq, 1).text);
    EXPECT_EQ(0, TestNameValueSeq_get(&seq, 1).value);
    // Only slot 0 receives a text, so the copy below goes through both branches of copyRecord,
    // with a string and with null.
    DDS_String_replace(&TestNameValueSeq_get_reference(&seq, 0)->text, "name");
    ASSERT_EQ(&copy, TestNameValueSeq_copy(&copy, &seq));
    EXPECT_EQ(2, hooks.copied);
    EXPECT_STREQ("name", TestNameValueSeq_get(&copy, 0).text);
    TestNameValueSeq_finalize(&seq);
    TestNameValueSeq_finalize(&copy);
    // Two slots in each of the two sequences make four finalize calls, the slots without a text
    // included.
    EXPECT_EQ(4, hooks.finalized);
}

}  // namespace
