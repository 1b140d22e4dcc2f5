// The factory's shared TypeCode and program lists: sharing, release, groups and threads.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace {

// Exercises the factory's list of shared TypeCodes and its list of interpreter programs, with
// callbacks that count their calls in place of the real work. The fixture builds one struct and a
// clone of it and installs the counting program hooks. The tests then assert entries, compare the
// returned pointers and reference counts, and release what they hold. Program entries depend on
// TypeCode entries and on each other, so some releases take further entries with them. The
// counters are globals that outlive a test, so SetUp resets them, and they are atomic because one
// test drives the callbacks from several threads. TearDown expects both lists to be empty.
std::atomic<int> g_creates{0};
std::atomic<int> g_destroys{0};

// Counts the call and then delegates to the factory's own create function, so an entry holds a
// real TypeCode while the tests can tell how many were made.
DDS_TypeCode *countingCreate(const DDS_TypeCode *tc, DDS_Long level)
{
    ++g_creates;
    return DDS_TypeCodeFactory_create_tc(tc, level);
}
void countingDestroy(DDS_TypeCode *tc)
{
    ++g_destroys;
    DDS_TypeCodeFactory_destroy_tc(tc);
}
// Stands for a create that fails. It also serves to show that a lookup which finds its key does
// not create anything, since a call here could yield no TypeCode.
DDS_TypeCode *failingCreate(const DDS_TypeCode *, DDS_Long)
{
    return nullptr;
}

// Interpreter stand-in: records which program kinds were built and how often entries finish.
std::atomic<int> g_finalized{0};
// Stores the requested kinds as the entry's mask, so a test can read back from program_kind_mask
// what was asked for. The second parameter is ignored and nothing is allocated.
DDS_Boolean hookInitialize(DDS_TypeCodeFactoryPrograms *p, const DDS_TypeCodeFactoryPrograms *, DDS_UnsignedLong kinds)
{
    p->program_kind_mask = kinds;
    return DDS_BOOLEAN_TRUE;
}
// Kinds are added to the mask and none are dropped: an entry made with 0x10 and then asked for
// 0x30 ends at 0x10 | 0x30 = 0x30.
DDS_Boolean hookAssert(DDS_TypeCodeFactoryPrograms *p, DDS_UnsignedLong kinds)
{
    p->program_kind_mask |= kinds;
    return DDS_BOOLEAN_TRUE;
}
// The other two hooks allocate nothing, so there is nothing to free here; only the number of
// finished entries matters.
void hookFinalize(DDS_TypeCodeFactoryPrograms *)
{
    ++g_finalized;
}

class ListsTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        g_creates = 0;
        g_destroys = 0;
        g_finalized = 0;
        DDS_ExceptionCode_t ex = 0;
        tc_ = DDS_TypeCodeFactory_create_struct_tc(factory_, "Shared", nullptr, &ex);
        DDS_TypeCode_add_member(tc_, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        // The clone has the same content at another address, which lets a test tell sharing by
        // content from sharing by pointer.
        twin_ = DDS_TypeCodeFactory_clone_tc(factory_, tc_, &ex);
        DDS_TypeCodeFactoryProgramHooks hooks{hookInitialize, hookAssert, hookFinalize, nullptr};
        // The hooks must be in place before a test asserts programs; without them that call
        // returns null.
        DDS_TypeCodeFactory_set_program_hooksI(factory_, &hooks);
        DDS_TypeCodeProgramsGenProperty_get_default(&property_);
    }
    void TearDown() override
    {
        // The counts are read before the hooks are cleared and the two structs deleted, so a test
        // that still holds a reference fails here.
        EXPECT_EQ(0u, DDS_TypeCodeFactory_get_global_list_typecode_count(factory_));
        EXPECT_EQ(0u, DDS_TypeCodeFactory_get_global_list_program_count(factory_));
        DDS_TypeCodeFactory_set_program_hooksI(factory_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory_, tc_, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory_, twin_, nullptr);
        HeapCheckedTest::TearDown();
    }

    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCode *tc_ = nullptr;
    DDS_TypeCode *twin_ = nullptr;
    DDS_TypeCodeProgramsGenProperty property_{};
};

TEST_F(ListsTest, TheSameKeySharesOneEntryAndTheFirstCallbacksStay)
{
    DDS_TypeCodeFactoryHash key{};
    // The key comes from the caller here, so the entry is found by these bytes and not by a hash
    // taken from the type.
    key.value[0] = 0xAB;
    key.length = 16;
    // Preset to the opposite of the expected answer, so the check below passes only if the call
    // writes the flag.
    DDS_Boolean existed = DDS_BOOLEAN_TRUE;
    auto *first = DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, &existed, 8, 1, &key, tc_, countingCreate,
                                                                countingDestroy);
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(existed);
    // The callbacks differ from the first call on purpose. Getting the same entry back shows that
    // failingCreate was not needed, and the count of destroys at the end shows that the null
    // destroy did not replace countingDestroy.
    auto *second = DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, &existed, 8, 1, &key, tc_, failingCreate,
                                                                 nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(existed);
    EXPECT_EQ(2, first->ref_count);
    EXPECT_EQ(1, g_creates.load());
    EXPECT_NE(0u, first->type_code->_kind & DDS_TYPECODE_INDEXED_FLAG);  // the level-1 copy
    EXPECT_EQ(1u, DDS_TypeCodeFactory_get_global_list_typecode_count(factory_));
    // Two asserts took two references, so it takes two releases: the first goes from 2 to 1 and
    // destroys nothing, the second reaches 0 and calls the destroy callback once.
    DDS_TypeCodeFactory_remove_tc_from_global_list(factory_, first);
    EXPECT_EQ(0, g_destroys.load());
    DDS_TypeCodeFactory_remove_tc_from_global_list(factory_, first);
    EXPECT_EQ(1, g_destroys.load());
}

TEST_F(ListsTest, TypeObjectHashKeysEqualTypesTogether)
{
    // With no key given, the entry is found by a hash of the type. The calls for a and b differ
    // only in the address of an equal type and must share; c changes only the third argument and d
    // only the fourth, and each gets an entry of its own.
    auto *a = DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, nullptr, 7, 2, nullptr, tc_, nullptr, nullptr);
    auto *b = DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, nullptr, 7, 2, nullptr, twin_, nullptr, nullptr);
    auto *c = DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, nullptr, 8, 2, nullptr, twin_, nullptr, nullptr);
    auto *d = DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, nullptr, 7, 1, nullptr, twin_, nullptr, nullptr);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(16, a->hash_length);
    EXPECT_EQ(1, a->hash_flag);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    EXPECT_EQ(3u, DDS_TypeCodeFactory_get_global_list_typecode_count(factory_));
    // Four asserts produced three entries, and the shared one holds two references, so it is
    // released twice, once as a and once as b.
    for (auto *e : {a, b, c, d}) {
        DDS_TypeCodeFactory_remove_tc_from_global_list(factory_, e);
    }
}

TEST_F(ListsTest, AFailedCreateLeavesTheListAsItWas)
{
    testsupport::LogCapture log;
    DDS_Boolean existed = DDS_BOOLEAN_TRUE;
    // The failing callback must leave no half-made entry behind: the result is null, the flag is
    // reset to false and the count stays at zero.
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, &existed, 7, 0, nullptr, tc_,
                                                                      failingCreate, nullptr));
    EXPECT_FALSE(existed);
    EXPECT_EQ(0u, DDS_TypeCodeFactory_get_global_list_typecode_count(factory_));
}

TEST_F(ListsTest, ProgramEntriesShareExtendAndGoByGroup)
{
    auto *p = DDS_TypeCodeFactory_assert_programs_in_global_list(factory_, tc_, &property_, 0x10);
    ASSERT_NE(nullptr, p);
    // Both addresses coincide only while programs is the first member of the entry, so a field
    // placed before it breaks this check.
    EXPECT_EQ(static_cast<void *>(p), static_cast<void *>(&p->programs));
    // The same type and property find the existing entry, which is extended with the missing kinds
    // and gains a reference instead of being made anew.
    auto *again = DDS_TypeCodeFactory_assert_programs_in_global_list(factory_, tc_, &property_, 0x30);
    EXPECT_EQ(p, again);
    EXPECT_EQ(0x30u, p->programs.program_kind_mask);
    EXPECT_EQ(2, p->ref_count);

    // One changed flag is enough for a separate entry, because the property is part of what
    // identifies a program entry.
    DDS_TypeCodeProgramsGenProperty other = property_;
    other.flags[10] = 1;
    auto *q = DDS_TypeCodeFactory_assert_programs_in_global_list(factory_, tc_, &other, 0x7f);
    EXPECT_NE(p, q);
    // A bound entry is made for another type on the basis of p, and takes over p's top-level type
    // and its mask of 0x30. With p, q and the two bound entries the list holds four.
    auto *bound = DDS_TypeCodeFactory_assert_bound_programs_in_global_list(factory_, &DDS_g_tc_long, p);
    ASSERT_NE(nullptr, bound);
    EXPECT_EQ(tc_, bound->programs.top_level_type_code);
    EXPECT_EQ(0x30u, bound->programs.program_kind_mask);
    auto *bound2 = DDS_TypeCodeFactory_assert_bound_programs_in_global_list(factory_, &DDS_g_tc_short, p);
    EXPECT_EQ(4u, DDS_TypeCodeFactory_get_global_list_program_count(factory_));

    DDS_TypeCodeFactory_remove_programs_from_global_list(factory_, bound2);  // only that entry
    EXPECT_EQ(3u, DDS_TypeCodeFactory_get_global_list_program_count(factory_));
    // p was asserted twice, so this release only lowers its count. The next one removes p together
    // with bound, which the test does not release itself, and the list goes from 3 to 1.
    // Finalizations add up to bound2, p, bound and q.
    DDS_TypeCodeFactory_remove_programs_from_global_list(factory_, p);
    DDS_TypeCodeFactory_remove_programs_from_global_list(factory_, p);  // last reference: p's group goes
    EXPECT_EQ(1u, DDS_TypeCodeFactory_get_global_list_program_count(factory_));  // q stays
    DDS_TypeCodeFactory_remove_programs_from_global_list(factory_, q);
    EXPECT_EQ(4, g_finalized.load());
}

TEST_F(ListsTest, ReleasingATypeCodeEntryFinalizesItsPrograms)
{
    auto *entry = DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, nullptr, 7, 2, nullptr, tc_, nullptr, nullptr);
    ASSERT_NE(nullptr, entry);
    // The programs are made for the entry's own TypeCode and not for tc_, which ties them to the
    // life of that entry.
    auto *p = DDS_TypeCodeFactory_assert_programs_in_global_list(factory_, entry->type_code, &property_, ~0u);
    ASSERT_NE(nullptr, p);
    DDS_TypeCodeFactory_assert_bound_programs_in_global_list(factory_, &DDS_g_tc_long, p);
    // The last reference to the TypeCode entry takes p and its bound entry along, hence two
    // finalizations. Neither may be released again after this.
    DDS_TypeCodeFactory_remove_tc_from_global_list(factory_, entry);
    EXPECT_EQ(0u, DDS_TypeCodeFactory_get_global_list_program_count(factory_));
    EXPECT_EQ(2, g_finalized.load());
}

TEST_F(ListsTest, WithoutInterpreterHooksProgramsCannotBeMade)
{
    DDS_TypeCodeFactory_set_program_hooksI(factory_, nullptr);
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DDS_TypeCodeFactory_assert_programs_in_global_list(factory_, tc_, &property_, 0x10));
    EXPECT_TRUE(log.contains("resultPrograms"));
}

// A refused assert names the argument that is missing.
TEST_F(ListsTest, MissingArgumentsAreNamed)
{
    struct Case {
        DDS_TypeCodeFactory *factory;
        const DDS_TypeCode *type;
        const DDS_TypeCodeProgramsGenProperty *property;
        const char *named;
    };
    const DDS_UnsignedLong before = DDS_TypeCodeFactory_get_global_list_program_count(factory_);
    // Each case leaves out exactly one argument, so the log text can be tied to that argument
    // alone.
    for (const Case &c : {Case{nullptr, tc_, &property_, "Bad parameter: self"},
                          Case{factory_, nullptr, &property_, "Bad parameter: type_code"},
                          Case{factory_, tc_, nullptr, "Bad parameter: property"}}) {
        testsupport::LogCapture log;
        EXPECT_EQ(nullptr, DDS_TypeCodeFactory_assert_programs_in_global_list(c.factory, c.type, c.property, 0x10));
        EXPECT_TRUE(log.contains(c.named)) << log.joined();
    }
    EXPECT_EQ(before, DDS_TypeCodeFactory_get_global_list_program_count(factory_));
}

TEST_F(ListsTest, ConcurrentHoldersShareAndReleaseCleanly)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    DDS_TypeCodeFactoryHash key{};
    key.length = 4;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those locals go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // t % 2 splits the eight threads over two entries, four threads to each, so that
                // creating, sharing and the last release of an entry compete with one another.
                auto *e = DDS_TypeCodeFactory_assert_tc_in_global_list(factory_, nullptr, 7, t % 2, &key, tc_,
                                                                       countingCreate, countingDestroy);
                // The kinds alternate between 0x10 and 0x20, so threads also extend a program
                // entry that others may be holding.
                auto *p = DDS_TypeCodeFactory_assert_programs_in_global_list(factory_, tc_, &property_, 0x10u << (i % 2));
                if (e == nullptr || e->type_code == nullptr || p == nullptr) {
                    ++failures;
                    continue;
                }
                DDS_TypeCodeFactory_remove_programs_from_global_list(factory_, p);
                DDS_TypeCodeFactory_remove_tc_from_global_list(factory_, e);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    EXPECT_EQ(0, failures.load());
    // How often an entry disappears and is made again depends on the interleaving, so no exact
    // number is expected. Creates and destroys must balance, and two distinct keys need at least
    // one create each.
    EXPECT_EQ(g_creates.load(), g_destroys.load());
    EXPECT_GE(g_creates.load(), 2);
}

}  // namespace
