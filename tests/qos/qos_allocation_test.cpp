// Growth settings: the consistency rules, the growth-property conversions, the sum and the save.
#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_qos_allocation.h"
#include "test_qos_support.h"

namespace {

// Pins how the initial, maximum and incremental counts of DDS_AllocationSettings_t are validated,
// converted, added, compared, copied and saved. The count sentinels for automatic and unlimited
// run through all of these and must survive without being treated as ordinary numbers. The qostest
// helpers run a check or a save and hand back its outcome, which is then compared with a table row
// or exact XML.
class QosAllocation : public testsupport::HeapCheckedTest {};

TEST_F(QosAllocation, ConsistencyTable)
{
    // The increment has to agree with the room to grow: {5, 5, 0} passes because nothing can grow,
    // {5, 5, 1} fails for the opposite reason, and {1, 5, 0} fails because growth is possible but
    // has no step. 1000001 is refused as an initial count and as an increment.
    struct Case {
        DDS_AllocationSettings_t settings;
        bool expected;
        const char *message;
    } cases[] = {
        {{5, 5, 0}, true, ""},
        {{5, 5, DDS_AUTO_COUNT}, true, ""},
        {{0, 1, 1}, true, ""},
        {{DDS_AUTO_COUNT, DDS_AUTO_COUNT, 12345678}, true, ""},
        {{1, DDS_LENGTH_UNLIMITED, -1}, true, ""},
        {{DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 0}, false, "initial_count"},
        {{DDS_AUTO_COUNT, 10, 1}, true, ""},
        {{0, 0, 0}, false, "max_count"},
        {{5, 5, 1}, false, "inconsistent QoS policies: non-zero incremental_count and initial_count = max_count"},
        {{6, 5, 1}, false, "inconsistent QoS policies: max_count and initial_count"},
        {{1, 5, 0}, false, "inconsistent QoS policy: incremental_count"},
        {{1, 5, 1000001}, false, "incremental_count"},
        {{1000001, DDS_LENGTH_UNLIMITED, 1}, false, "inconsistent QoS policy: initial_count"},
        {{1, -3, 1}, false, "inconsistent QoS policy: max_count"},
    };
    for (const Case &c : cases) {
        // Labels a failing row with its three counts, since several rows share the same message.
        const std::string what = std::to_string(c.settings.initial_count) + "," + std::to_string(c.settings.max_count) +
                                 "," + std::to_string(c.settings.incremental_count);
        qostest::expectCheck(qostest::check([&] { return DDS_AllocationSettings_is_consistentI(&c.settings) != 0; }),
                             c.expected, c.message, what);
    }
}

TEST_F(QosAllocation, GrowthPropertyConversions)
{
    const DDS_AllocationSettings_t settings = {2, 10, 3};
    DAVEGrowthProperty growth {};
    // Each count is multiplied by 4: 2, 10 and 3 become 8, 40 and 12.
    DDS_AllocationSettings_to_zizo_growth_property(&settings, &growth, 4);
    EXPECT_EQ(growth.initial, 8);
    EXPECT_EQ(growth.maximal, 40);
    EXPECT_EQ(growth.increment, 12);
    // A multiplier of 0 does not zero the counts: the initial count stays 2, and the maximum and
    // increment become -1.
    DDS_AllocationSettings_to_zizo_growth_property(&settings, &growth, 0);
    EXPECT_EQ(growth.initial, 2);
    EXPECT_EQ(growth.maximal, -1);
    EXPECT_EQ(growth.increment, -1);

    // Large but consistent counts times a large multiplier stop at the largest count, never wrap.
    const DDS_AllocationSettings_t large = {1000000, 1000000, 1000000};
    // 1000000 times 5000000 is 5000000000000, far above INT32_MAX.
    DDS_AllocationSettings_to_zizo_growth_property(&large, &growth, 5 * 1000000);
    EXPECT_EQ(growth.initial, INT32_MAX);
    EXPECT_EQ(growth.maximal, INT32_MAX);
    EXPECT_EQ(growth.increment, INT32_MAX);

    const DAVEGrowthProperty core = {7, -1, 3};
    DDS_AllocationSettings_t back {};
    // Division drops the remainder: 7 / 2 gives 3 and 3 / 2 gives 1. The maximum of -1 is not
    // divided but becomes unlimited.
    DDS_AllocationSettings_from_zizo_growth_property(&back, &core, 2);
    EXPECT_EQ(back.initial_count, 3);
    EXPECT_EQ(back.max_count, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(back.incremental_count, 1);

    // Round trip with multiplier and divisor 1.
    const DDS_AllocationSettings_t original = {DDS_AUTO_COUNT, DDS_LENGTH_UNLIMITED, 16};
    // The automatic initial count and unlimited maximum must pass through both conversions
    // unscaled, or the comparison fails.
    DDS_AllocationSettings_to_zizo_growth_property(&original, &growth, 1);
    DDS_AllocationSettings_from_zizo_growth_property(&back, &growth, 1);
    EXPECT_TRUE(DDS_AllocationSettings_equalsI(&original, &back));
}

TEST_F(QosAllocation, AddEqualsCopy)
{
    const DDS_AllocationSettings_t a = {1, -1, 3};
    const DDS_AllocationSettings_t b = {2, 5, 4};
    DDS_AllocationSettings_t out {};
    DDS_AllocationSettings_add(&out, &a, &b);
    EXPECT_EQ(out.initial_count, 3);
    // Unlimited plus 5 stays unlimited; plain addition would give 4.
    EXPECT_EQ(out.max_count, -1);
    EXPECT_EQ(out.incremental_count, 7);

    DDS_AllocationSettings_t copy {};
    EXPECT_EQ(DDS_AllocationSettings_copy(&copy, &a), &copy);
    EXPECT_TRUE(DDS_AllocationSettings_equalsI(&copy, &a));
    EXPECT_FALSE(DDS_AllocationSettings_equalsI(&copy, &b));
    // Two null pointers count as equal, while one null against a real value does not.
    EXPECT_TRUE(DDS_AllocationSettings_equalsI(nullptr, nullptr));
    EXPECT_FALSE(DDS_AllocationSettings_equalsI(&a, nullptr));
    EXPECT_FALSE(DDS_AllocationSettings_equalsI(nullptr, &a));
}

TEST_F(QosAllocation, SaveWritesOnlyWhatDiffers)
{
    // -1 as the maximum is saved as LENGTH_UNLIMITED, whereas the increment of -2 is written as a
    // plain number. Only the maximum differs from the base.
    const DDS_AllocationSettings_t settings = {32, -1, -2};
    const DDS_AllocationSettings_t base = {32, 64, -2};
    auto all = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_AllocationSettings_save("cache", &settings, nullptr, c); });
    EXPECT_EQ(all.text,
              "<cache>\n   <initial_count>32</initial_count>\n   <max_count>LENGTH_UNLIMITED</max_count>\n"
              "   <incremental_count>-2</incremental_count>\n</cache>\n");
    auto diff = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_AllocationSettings_save("cache", &settings, &base, c); });
    EXPECT_EQ(diff.text, "<cache>\n   <max_count>LENGTH_UNLIMITED</max_count>\n</cache>\n");
    // With nothing to write, even the enclosing element is left out.
    auto none = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_AllocationSettings_save("cache", &settings, &settings, c); });
    EXPECT_EQ(none.text, "");
}

}  // namespace
