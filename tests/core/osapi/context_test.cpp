// Activity-context stacks, their rendering, and the per-thread context support.
#include <string>
#include <thread>

#include "log/log_templates.h"
#include "osapi/osapi_context.h"
#include "osapi/osapi_thread.h"
#include "test_support.h"

namespace {

// Checks the stack of activity entries that tells what a thread is doing, and how it reaches the
// log. An entry pairs a message template with its parameters; the stack keeps pointers to entries,
// so an entry has to outlive its time on the stack. The plain tests work on a local stack, while
// the fixture tests enable context support first and then look up one stack per thread through a
// thread-specific storage key. Pushes and pops have to balance, since the depth also counts
// entries that found no room. The last fixture test follows an entry into the prefix of a printed
// log line.
const VOXLogMessageTemplate kEntityTemplate = {1, "GUID %g KIND %s TOPIC %s DOMAIN %d"};
const VOXLogMessageTemplate kCreate = {2, "CREATE %s\n"};
const VOXLogMessageTemplate kCount = {3, "COUNT %u of %x 100%%"};

// Builds a one-argument entry whose parameters sit in its own params array. The check is
// EXPECT_TRUE because the ASSERT macros return without a value and cannot be used in a function
// that returns an entry.
VOXOsapiActivityContextEntry activity(const VOXLogMessageTemplate *tmpl, const char *argument)
{
    VOXOsapiActivityContextEntry entry{};
    entry.kind = VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_ACTIVITY;
    entry.contextTemplate = tmpl;
    EXPECT_TRUE(VOXOsapiActivityContext_getParamList(entry.params, nullptr, tmpl, argument));
    return entry;
}

TEST(ActivityContext, EntriesRenderOutermostFirst)
{
    const uint32_t guid[4] = {0x01020304, 0xA, 0xB, 0xC1};
    VOXOsapiActivityContextEntry writer{};
    writer.kind = VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_ENTITY;
    writer.contextTemplate = &kEntityTemplate;
    int count = 0;
    ASSERT_TRUE(VOXOsapiActivityContext_getParamList(writer.params, &count, &kEntityTemplate, guid, "DW", "Square", 7));
    // One parameter is counted for each conversion in the template: %g, %s, %s and %d give 4. The
    // GUID is one parameter although it has four words.
    EXPECT_EQ(4, count);
    const VOXOsapiActivityContextEntry create = activity(&kCreate, "DP");
    VOXOsapiActivityContextEntry counted{};
    counted.contextTemplate = &kCount;
    // Small integers travel as pointer values, so 3 prints as 3 under %u and 255 as ff under %x.
    // The inline params of this entry stay zero, which shows that the rendering reads paramList.
    void *const shared[5] = {reinterpret_cast<void *>(uintptr_t{3}), reinterpret_cast<void *>(uintptr_t{255})};
    counted.paramList = shared;  // parameters kept by the caller

    VOXOsapiActivityContext context = VOX_OSAPI_ACTIVITY_CONTEXT_INITIALIZER;
    // The pair goes on in argument order, writer below create, and the text lists the bottom of
    // the stack first.
    VOXOsapiActivityContext_pushPair(&context, &writer, &create);
    VOXOsapiActivityContext_push(&context, &counted);
    char text[256];
    ASSERT_GT(VOXOsapiActivityContext_toString(&context, text, sizeof(text)), 0);
    // Entries are joined with a bar, the newline that ends the CREATE template is dropped, and %%
    // becomes a single percent sign. Each GUID word is padded to eight hex digits, so 0xA shows as
    // 0000000a.
    EXPECT_STREQ("GUID 01020304.0000000a.0000000b.000000c1 KIND DW TOPIC Square DOMAIN 7|CREATE DP|COUNT 3 of ff 100%",
                 text);
    // Ten bytes hold nine characters and the terminator. The result is the 9 characters written,
    // not the full length that snprintf would report.
    char small[10];
    EXPECT_EQ(9, VOXOsapiActivityContext_toString(&context, small, sizeof(small)));
    EXPECT_STREQ("GUID 0102", small);
    VOXOsapiActivityContext_pop(&context, 3);
    EXPECT_EQ(0, VOXOsapiActivityContext_toString(&context, text, sizeof(text)));
    // An empty stack gives 0, while a missing one gives -1, so a caller can tell the two apart.
    EXPECT_EQ(-1, VOXOsapiActivityContext_toString(nullptr, text, sizeof(text)));
}

TEST(ActivityContext, DepthCountsPastTheCapacityAndNeverGoesNegative)
{
    VOXOsapiActivityContext context;
    VOXOsapiActivityContext_initialize(&context);
    const VOXOsapiActivityContextEntry create = activity(&kCreate, "X");
    // Fills all slots but one, so that the pair below meets a stack with room for only half of it.
    for (int i = 0; i < VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY - 1; ++i) {
        VOXOsapiActivityContext_push(&context, &create);
    }
    const VOXOsapiActivityContextEntry last = activity(&kCreate, "LAST");
    VOXOsapiActivityContext_pushPair(&context, &last, &last);  // one slot left: neither is written
    // With capacity C, the depth goes from C-1 to C+1 although nothing was stored. Counting the
    // refused entries lets the code that pushed them pop the same number without knowing whether
    // they fitted.
    EXPECT_EQ(static_cast<uint32_t>(VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY + 1), VOXOsapiActivityContext_getDepth(&context));
    VOXOsapiActivityContext_push(&context, &last);  // full: counted only
    char text[512];
    VOXOsapiActivityContext_toString(&context, text, sizeof(text));
    EXPECT_EQ(std::string::npos, std::string(text).find("LAST"));
    // Takes back the pair and the single push: C+2 less 3 is C-1, exactly the entries that were
    // really stored.
    VOXOsapiActivityContext_pop(&context, 3);
    EXPECT_EQ(static_cast<uint32_t>(VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY - 1), VOXOsapiActivityContext_getDepth(&context));
    // Popping more than the depth stops at zero; an unsigned subtraction would wrap to a huge
    // depth instead.
    VOXOsapiActivityContext_pop(&context, 1000);
    EXPECT_EQ(0u, VOXOsapiActivityContext_getDepth(&context));
    VOXOsapiActivityContext_pop(&context, 1);
    EXPECT_EQ(0u, VOXOsapiActivityContext_getDepth(&context));
}

TEST(ActivityContext, ParameterListsRefuseWhatTheyCannotHold)
{
    void *params[VOX_OSAPI_ACTIVITY_CONTEXT_PARAM_MAX];
    // Six conversions are more than a parameter list can hold, so the call fails as a whole
    // instead of returning a shortened list.
    const VOXLogMessageTemplate six = {9, "%s %s %s %s %s %s"};
    EXPECT_FALSE(VOXOsapiActivityContext_getParamList(params, nullptr, &six, "a", "b", "c", "d", "e", "f"));
    // A conversion the list builder does not support is refused as well, and so is a null
    // template.
    const VOXLogMessageTemplate unknown = {9, "%f"};
    EXPECT_FALSE(VOXOsapiActivityContext_getParamList(params, nullptr, &unknown, 1.0));
    EXPECT_FALSE(VOXOsapiActivityContext_getParamList(params, nullptr, nullptr));
}

// Runs each test with context support enabled once on a fresh factory. A test that disables
// support has to enable it again before it ends, so that the disable in TearDown finds its match.
class ContextSupportTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        factory_ = VOXOsapiThread_createTssFactory(nullptr);
        ASSERT_TRUE(VOXOsapiContextSupport_enable(factory_));
    }
    // Undoes SetUp in reverse: support is disabled before its factory is deleted, and the base
    // class comes last. The key reading -1 proves that the test left no extra enable behind.
    void TearDown() override
    {
        VOXOsapiContextSupport_disable();
        EXPECT_EQ(-1, VOXOsapiContextSupport_getTssKey());
        VOXOsapiThread_deleteTssFactory(factory_);
        HeapCheckedTest::TearDown();
    }
    VOXOsapiTssFactory *factory_ = nullptr;
};

TEST_F(ContextSupportTest, EachThreadHasItsOwnContext)
{
    EXPECT_TRUE(VOXOsapiThread_isTssKeyValid(VOXOsapiContextSupport_getTssKey()));
    VOXOsapiActivityContext *mine = VOXOsapiActivityContext_getCurrent();
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(mine, VOXOsapiActivityContext_getCurrent());
    // The storage slot holds the context pointer itself, so the look-up and a direct read of the
    // slot agree.
    EXPECT_EQ(mine, VOXOsapiThread_getTss(VOXOsapiContextSupport_getTssKey()));
    VOXOsapiActivityContext *theirs = nullptr;
    std::thread([&] { theirs = VOXOsapiActivityContext_getCurrent(); }).join();  // released at its exit
    EXPECT_NE(nullptr, theirs);
    // Only the addresses are compared, because the other thread's context is gone after the join.
    // They cannot coincide, since this thread's context was made first and is still alive.
    EXPECT_NE(mine, theirs);

    // Enables nest: the inner disable only takes back the inner enable, so the key and this
    // thread's context survive it.
    ASSERT_TRUE(VOXOsapiContextSupport_enable(factory_));  // nested
    VOXOsapiContextSupport_disable();
    EXPECT_EQ(mine, VOXOsapiActivityContext_getCurrent());

    // Ends the calling thread's context but leaves support on: the key can still be read, and its
    // slot is now null.
    VOXOsapiContextSupport_finalizeContextTss();
    EXPECT_EQ(nullptr, VOXOsapiThread_getTss(VOXOsapiContextSupport_getTssKey()));
}

// A context the thread ended (finalized, or deleted when support was disabled) is never handed
// out again: the next look-up makes a fresh one.
TEST_F(ContextSupportTest, AnEndedContextIsNotFoundAgain)
{
    const VOXOsapiActivityContextEntry create = activity(&kCreate, "DP");
    VOXOsapiActivityContext *first = VOXOsapiActivityContext_getCurrent();
    ASSERT_NE(nullptr, first);
    // Leaves an entry on the stack on purpose, so that a reused context would show a depth of 1
    // below.
    VOXOsapiActivityContext_push(first, &create);
    VOXOsapiContextSupport_finalizeContextTss();
    VOXOsapiActivityContext *second = VOXOsapiActivityContext_getCurrent();
    ASSERT_NE(nullptr, second);
    // Tests the depth and not the address, because a new context may well be placed where the old
    // one was.
    EXPECT_EQ(0u, VOXOsapiActivityContext_getDepth(second));
    EXPECT_EQ(second, VOXOsapiActivityContext_getCurrent());
    VOXOsapiActivityContext_push(second, &create);

    // Disables support while the second context still holds an entry and has not been finalized.
    VOXOsapiContextSupport_disable();
    EXPECT_EQ(nullptr, VOXOsapiActivityContext_getCurrent());
    ASSERT_TRUE(VOXOsapiContextSupport_enable(factory_));
    VOXOsapiActivityContext *third = VOXOsapiActivityContext_getCurrent();
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(0u, VOXOsapiActivityContext_getDepth(third));
}

// One call finds the calling thread's context (making it on first use) and pushes one entry or a
// pair on it; a scope pops them inline.
TEST_F(ContextSupportTest, PushOnCurrentPushesOnTheCallersOwnContext)
{
    const VOXOsapiActivityContextEntry entity = activity(&kCreate, "DP");
    const VOXOsapiActivityContextEntry write = activity(&kCreate, "DW");
    VOXOsapiActivityContext *theirs = nullptr;
    uint32_t theirDepth = 0;
    std::thread([&] {  // a thread's first push makes its context
        theirs = VOXOsapiActivityContext_pushOnCurrent(nullptr, &write);
        // The depth has to be read inside the thread, since its context is released when the
        // thread exits.
        theirDepth = VOXOsapiActivityContext_getDepth(theirs);
    }).join();
    EXPECT_NE(nullptr, theirs);
    EXPECT_EQ(1u, theirDepth);

    VOXOsapiActivityContext *mine = VOXOsapiActivityContext_pushOnCurrent(nullptr, &write);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(mine, VOXOsapiActivityContext_getCurrent());
    EXPECT_EQ(1u, VOXOsapiActivityContext_getDepth(mine));
    // A non-null first argument pushes a pair, with entity below write; null, as in the call
    // above, pushes write alone. The depth goes from 1 to 3 and the context stays the same.
    EXPECT_EQ(mine, VOXOsapiActivityContext_pushOnCurrent(&entity, &write));
    EXPECT_EQ(3u, VOXOsapiActivityContext_getDepth(mine));
    char text[128];
    ASSERT_GT(VOXOsapiActivityContext_toString(mine, text, sizeof(text)), 0);
    EXPECT_STREQ("CREATE DW|CREATE DP|CREATE DW", text);
    VOXOsapiActivityContext_popInline(mine, 2);
    EXPECT_EQ(1u, VOXOsapiActivityContext_getDepth(mine));
    // Popping 5 from a depth of 1 ends at 0, the same limit that the plain pop keeps.
    VOXOsapiActivityContext_popInline(mine, 5);
    EXPECT_EQ(0u, VOXOsapiActivityContext_getDepth(mine));
    VOXOsapiActivityContext_popInline(nullptr, 1);  // no context: nothing to pop

    VOXOsapiContextSupport_disable();
    // With support off there is no stack to push on, and the null result can go straight to
    // popInline, which accepts it.
    EXPECT_EQ(nullptr, VOXOsapiActivityContext_pushOnCurrent(&entity, &write));
    ASSERT_TRUE(VOXOsapiContextSupport_enable(factory_));
}

/* Pushes at the edges of the stack's room and of the depth's range: an entry is stored only where
 * the stack has a slot for it (a pair only when both fit), the depth saturates and never wraps, and
 * pushing on the thread's found context does exactly what the plain pushes do. */
TEST_F(ContextSupportTest, PushesAtTheEdgesStoreOnlyWhereThereIsRoom)
{
    constexpr uint32_t kCapacity = VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY;
    const VOXOsapiActivityContextEntry entity = activity(&kCreate, "DP");
    const VOXOsapiActivityContextEntry write = activity(&kCreate, "DW");
    const VOXOsapiActivityContextEntry old = activity(&kCreate, "OLD");
    // One push to try: the depth before it, whether it is a pair, whether it has to be stored, and
    // the depth expected after it.
    struct Case {
        uint32_t depth;
        bool pair;
        bool stored;
        uint32_t after;
    };
    // Covers the empty stack, the last free slots, a full stack and the top of the depth's range.
    // For a pair at UINT32_MAX - 1, plain addition would wrap to 0 and make an overfull stack look
    // empty; the depth has to stop at UINT32_MAX instead.
    const Case cases[] = {
            {0, false, true, 1},
            {0, true, true, 2},
            {kCapacity - 2, true, true, kCapacity},
            {kCapacity - 1, false, true, kCapacity},
            {kCapacity - 1, true, false, kCapacity + 1},
            {kCapacity, false, false, kCapacity + 1},
            {kCapacity, true, false, kCapacity + 2},
            {UINT32_MAX - 2, true, false, UINT32_MAX},
            {UINT32_MAX - 1, true, false, UINT32_MAX},
            {UINT32_MAX - 1, false, false, UINT32_MAX},
            {UINT32_MAX, true, false, UINT32_MAX},
            {UINT32_MAX, false, false, UINT32_MAX},
    };
    VOXOsapiActivityContext *current = VOXOsapiActivityContext_getCurrent();
    ASSERT_NE(nullptr, current);
    for (const Case &c : cases) {
        for (const bool onCurrent : {false, true}) {
            SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.pair ? " pair" : " single")
                                            << (onCurrent ? " on the current context" : ""));
            VOXOsapiActivityContext local;
            VOXOsapiActivityContext *context = onCurrent ? current : &local;
            // Points every slot at a marker entry, so that any slot written by the push can be
            // told from the others. The loop variable is a reference to the slot, which makes the
            // assignment change the array itself.
            for (const VOXOsapiActivityContextEntry *&slot : context->entries) {
                slot = &old;
            }
            context->depth = c.depth;
            if (onCurrent) {
                EXPECT_EQ(current, VOXOsapiActivityContext_pushOnCurrent(c.pair ? &entity : nullptr, &write));
            } else if (c.pair) {
                VOXOsapiActivityContext_pushPair(context, &entity, &write);
            } else {
                VOXOsapiActivityContext_push(context, &write);
            }
            EXPECT_EQ(c.after, context->depth);
            uint32_t changed = 0;
            for (uint32_t i = 0; i < kCapacity; ++i) {
                if (context->entries[i] != &old) {
                    ++changed;
                }
            }
            if (!c.stored) {
                EXPECT_EQ(0u, changed);
                // A refused push leaves a depth beyond the slots, so the index checks below would
                // read outside the array.
                continue;
            }
            EXPECT_EQ(c.pair ? 2u : 1u, changed);
            // The new top sits just below the new depth. A pair pushed at capacity C-2 ends at
            // depth C, with write in slot C-1 and entity in slot C-2.
            EXPECT_EQ(&write, context->entries[c.after - 1]);
            if (c.pair) {
                EXPECT_EQ(&entity, context->entries[c.after - 2]);
            }
        }
    }
    // The thread's context outlives this function while its slots point at local entries. Depth
    // zero takes them all off the stack.
    current->depth = 0;
}

TEST_F(ContextSupportTest, TemplateLogLinesCarryTheContext)
{
    testsupport::LogCapture capture;
    VOXOsapiActivityContext *context = VOXOsapiActivityContext_getCurrent();
    ASSERT_NE(nullptr, context);
    const VOXOsapiActivityContextEntry create = activity(&kCreate, "DP");
    VOXOsapiActivityContext_push(context, &create);
    // Printed while the entry is on the stack, so the line starts with the rendered stack in
    // square brackets.
    VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, "fn",
                                  &VOX_LOG_ANY_s, "inside");
    VOXLogParamString_printWithParams(0, 0, 0, __FILE__, __LINE__, "fn", "plain\n");
    // Popped before the last print, whose line therefore has no prefix at all.
    VOXOsapiActivityContext_pop(context, 1);
    VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, "fn",
                                  &VOX_LOG_ANY_s, "outside");
    const auto lines = capture.lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("[CREATE DP] fn:inside\n", lines[0].text);
    EXPECT_EQ("plain\n", lines[1].text);  // plain prints stay unchanged
    EXPECT_EQ("fn:outside\n", lines[2].text);
}

// Uses no fixture, so support is off throughout. It depends on earlier tests having balanced their
// enables, and the refused enable with a null factory adds none.
TEST(ContextSupport, DisabledSupportHasNoContexts)
{
    EXPECT_EQ(-1, VOXOsapiContextSupport_getTssKey());
    EXPECT_EQ(nullptr, VOXOsapiActivityContext_getCurrent());
    EXPECT_FALSE(VOXOsapiContextSupport_enable(nullptr));
    VOXOsapiContextSupport_disable();  // unmatched: harmless
    VOXOsapiContextSupport_finalizeContextTss();
}

}  // namespace
