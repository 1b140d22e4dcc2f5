// The policy family: ids, names, slots, core ids, incompatible-policy counts, the shared bounds
// and the save-context set-up.
#include <set>
#include <string>

#include "dave/qos/dave_qos.h"
#include "qos/qos_policy_impl.hpp"
#include "test_support.h"
#include "xml/xml_save_context.h"

using namespace redevadi::qos;
using testsupport::LogCapture;

namespace {

// Checks the lookups that translate policy ids into names, slots and core ids, together with the
// helpers built around them. The count-sequence tests pass incompatible-policy counts in both
// directions, and the core array is filled by slot rather than in sequence order. The remaining
// tests probe the edges of the shared count and duration bounds and the set-up of a save context.
// Where a call is meant to fail or skip an element, a LogCapture created just beforehand checks
// what was logged.
class QosPolicyFamily : public testsupport::HeapCheckedTest {};

// Scans ids from -5 to 1100, gaps included, and requires the name and slot lookups to agree on
// which ids are valid.
TEST_F(QosPolicyFamily, NamesAndSlotsCoverEveryValidId)
{
    std::set<DDS_Long> slots;
    int valid = 0;
    for (int id = -5; id <= 1100; ++id) {
        const DDS_Long slot = DDS_QosPolicyId_to_index(static_cast<DDS_QosPolicyId_t>(id));
        const std::string name = DDS_QosPolicyId_to_string(static_cast<DDS_QosPolicyId_t>(id));
        if (slot < 0) {
            EXPECT_EQ(name, "Unknown") << id;
            continue;
        }
        ++valid;
        EXPECT_NE(name, "Unknown") << id;
        // Insert reports false for a slot that is already in the set, which exposes two ids
        // sharing one slot.
        EXPECT_TRUE(slots.insert(slot).second) << "slot " << slot << " used twice";
    }
    // With 64 valid ids, no slot used twice, and the lowest and highest being 0 and 63, the slots
    // have no gaps and can index an array of 64. Adding a policy means updating these numbers.
    EXPECT_EQ(valid, 64);
    EXPECT_EQ(*slots.begin(), 0);
    EXPECT_EQ(*slots.rbegin(), 63);
}

TEST_F(QosPolicyFamily, TableSamples)
{
    // Slots don't follow the order of the ids: 25 has slot 60 while 23 has slot 61. The Unknown
    // rows are ids outside the valid set, and their slot is -1.
    struct Case {
        int id;
        const char *name;
        DDS_Long slot;
    } cases[] = {
        {0, "Unknown", -1},        {26, "Unknown", -1},          {1002, "Unknown", -1},
        {1024, "Unknown", -1},     {1, "UserData", 0},           {25, "DataTag", 60},
        {1040, "Monitoring", 63},  {23, "DataRepresentation", 61}, {1038, "TopicQueryDispatch", 59},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(DDS_QosPolicyId_to_string(static_cast<DDS_QosPolicyId_t>(c.id)), c.name) << c.id;
        EXPECT_EQ(DDS_QosPolicyId_to_index(static_cast<DDS_QosPolicyId_t>(c.id)), c.slot) << c.id;
    }
    EXPECT_STREQ(DDS_RELIABILITY_QOS_POLICY_NAME, "Reliability");
    EXPECT_STREQ(DDS_DATAWRITERTRANSFERMODE_QOS_POLICY_NAME, "DataWriterTransferMode");
}

// Ids 0 to 14 are the same on both sides, but beyond that the numbers differ, so a cast can't
// replace the lookup.
TEST_F(QosPolicyFamily, CoreIdsBothWays)
{
    for (int id = 0; id <= 14; ++id) {
        EXPECT_EQ(DDS_QosPolicyId_to_presentation_idI(static_cast<DDS_QosPolicyId_t>(id)), id);
        EXPECT_EQ(DDS_QosPolicyId_from_presentation_idI(id), id);
    }
    EXPECT_EQ(DDS_QosPolicyId_to_presentation_idI(DDS_ENTITYFACTORY_QOS_POLICY_ID), 16);
    EXPECT_EQ(DDS_QosPolicyId_from_presentation_idI(32), DDS_DATA_REPRESENTATION_QOS_POLICY_ID);
    EXPECT_EQ(DDS_QosPolicyId_from_presentation_idI(21), DDS_ASYNCHRONOUSPUBLISHER_QOS_POLICY_ID);

    // Created after the successful lookups, so the expected four messages belong to the four
    // failing calls. Each of those returns -1, in either direction.
    LogCapture log;
    EXPECT_EQ(DDS_QosPolicyId_from_presentation_idI(15), -1);
    EXPECT_EQ(DDS_QosPolicyId_from_presentation_idI(33), -1);
    EXPECT_EQ(DDS_QosPolicyId_to_presentation_idI(DDS_DATATAG_QOS_POLICY_ID), -1);
    EXPECT_EQ(DDS_QosPolicyId_to_presentation_idI(DDS_WIREPROTOCOL_QOS_POLICY_ID), -1);
    EXPECT_EQ(log.count("policy ID (unknown ID)"), 4u);
}

// Entries with a count of zero or less are dropped and the rest keep their order.
TEST_F(QosPolicyFamily, CountsFromTheCoreKeepPositiveEntries)
{
    DDS_QosPolicyCountSeq seq {};
    const DAVEQosPolicyCount zeros[3] = {{11, 0}, {6, 0}, {3, -1}};
    // Dropping everything is still a success and leaves an empty sequence.
    ASSERT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(&seq, zeros, 3), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_length(&seq), 0);

    const DAVEQosPolicyCount core[4] = {{11, 2}, {6, 0}, {16, 5}, {2, 1}};
    ASSERT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(&seq, core, 4), DDS_RETCODE_OK);
    // Of the four entries {6, 0} is dropped, so core ids 11, 16 and 2 end up at positions 0, 1 and
    // 2.
    ASSERT_EQ(DDS_QosPolicyCountSeq_get_length(&seq), 3);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_reference(&seq, 0)->policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_reference(&seq, 0)->count, 2);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_reference(&seq, 1)->policy_id, DDS_ENTITYFACTORY_QOS_POLICY_ID);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_reference(&seq, 2)->policy_id, DDS_DURABILITY_QOS_POLICY_ID);
    DDS_QosPolicyCountSeq_finalize(&seq);
}

// Each count goes to the slot fixed for its policy, whatever its place in the sequence.
TEST_F(QosPolicyFamily, CountsToTheCoreUseTheirSlots)
{
    DDS_QosPolicyCountSeq seq {};
    ASSERT_TRUE(DDS_QosPolicyCountSeq_set_length(&seq, 4));
    *DDS_QosPolicyCountSeq_get_reference(&seq, 0) = {DDS_DESTINATIONORDER_QOS_POLICY_ID, 7};
    *DDS_QosPolicyCountSeq_get_reference(&seq, 1) = {DDS_DATATAG_QOS_POLICY_ID, 3};
    *DDS_QosPolicyCountSeq_get_reference(&seq, 2) = {DDS_RELIABILITY_QOS_POLICY_ID, 1};
    *DDS_QosPolicyCountSeq_get_reference(&seq, 3) = {DDS_RELIABILITY_QOS_POLICY_ID, 9};
    DAVEQosPolicyCount core[DAVE_QOS_POLICY_COUNT_SLOT_COUNT] = {};
    // Fills a slot that no element of the sequence maps to. The conversion doesn't clear the
    // array, so a caller who wants zeros has to set them beforehand.
    core[3] = {8, 42};
    LogCapture log;
    // The data tag has no core id, so its element is logged and skipped while the others are still
    // converted and the call returns OK.
    EXPECT_EQ(DDS_QosPolicyCountSeq_to_presentation_sequence(&seq, core, 10), DDS_RETCODE_OK);
    EXPECT_EQ(log.count(), 2u);  // no core id for the data tag, then no slot
    EXPECT_TRUE(log.contains("No corresponding pres qos incompatible index"));
    EXPECT_EQ(core[7].policyId, 12);
    EXPECT_EQ(core[7].count, 7);
    EXPECT_EQ(core[0].policyId, 11);
    // The second reliability element replaces the first: the result is 9, not the sum of 10.
    EXPECT_EQ(core[0].count, 9);  // the later element wins
    EXPECT_EQ(core[3].count, 42);  // untouched
    DDS_QosPolicyCountSeq_finalize(&seq);
}

// Counts run from 1 to 100000000 and instance counts from 1 to 1000000. The plain checks also
// accept -1, which the strict ones refuse, and zero passes none of them.
TEST_F(QosPolicyFamily, CountAndInstanceBounds)
{
    struct Case {
        DDS_Long value;
        bool count, instance, strictCount, strictInstance;
    } cases[] = {
        {-2, false, false, false, false},       {-1, true, true, false, false},
        {0, false, false, false, false},        {1, true, true, true, true},
        {1000000, true, true, true, true},      {1000001, true, false, true, false},
        {100000000, true, false, true, false},  {100000001, false, false, false, false},
        {INT32_MIN, false, false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isCount(c.value), c.count) << c.value;
        EXPECT_EQ(isInstanceCount(c.value), c.instance) << c.value;
        EXPECT_EQ(isStrictCount(c.value), c.strictCount) << c.value;
        EXPECT_EQ(isStrictInstanceCount(c.value), c.strictInstance) << c.value;
    }
}

// A period must be above zero, whereas a delay may be zero. Both stop at 31536000 seconds, or 365
// days, but accept infinity, which a finite delay refuses. The row with 0x7FFFFFFF seconds and no
// nanoseconds passes as infinite too, so the seconds alone decide that.
TEST_F(QosPolicyFamily, DurationBounds)
{
    struct Case {
        DDS_Duration_t value;
        bool period, delay, finiteDelay;
    } cases[] = {
        {{0, 0}, false, true, true},
        {{0, 1}, true, true, true},
        {{31536000, 0}, true, true, true},
        {{31536000, 1}, false, false, false},
        {DDS_DURATION_INFINITE_INITIALIZER, true, true, false},
        {{0x7FFFFFFF, 0}, true, true, false},
        {{-1, 0}, false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(inBound(c.value, DurationBound::Period), c.period) << c.value.sec << "." << c.value.nanosec;
        EXPECT_EQ(inBound(c.value, DurationBound::Delay), c.delay) << c.value.sec << "." << c.value.nanosec;
        EXPECT_EQ(inBound(c.value, DurationBound::FiniteDelay), c.finiteDelay)
                << c.value.sec << "." << c.value.nanosec;
    }
}

// The third format value, 3, becomes the starting depth, and the context writes straight into the
// caller's buffer, which must therefore outlive it.
TEST_F(QosPolicyFamily, SaveContextSetUpTakesTheIndentation)
{
    char buffer[16];
    VOXXMLSaveContext context {};
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 3};
    ASSERT_TRUE(DDS_QosPolicy_setupVoxXmlSaveContext(&context, buffer, sizeof(buffer), &format));
    EXPECT_EQ(context.depth, 3);
    EXPECT_EQ(context.sout, buffer);
    EXPECT_EQ(context.ssize, sizeof(buffer));
    VOXXMLSaveContext_finalize(&context);

    LogCapture log;
    // A buffer of size zero is refused and logged. The context was finalized above and is not
    // finalized again after this failed set-up.
    EXPECT_FALSE(DDS_QosPolicy_setupVoxXmlSaveContext(&context, buffer, 0, &format));
    EXPECT_TRUE(log.contains("saveContext"));
}

}  // namespace
