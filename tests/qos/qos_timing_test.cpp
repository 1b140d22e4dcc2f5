// Timing, ordering and ownership policies: consistency tables, equality rules, core round trips
// and saves against a base.
#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_qos_timing.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::expectCheck;
using qostest::saveToString;

namespace {

// Checks the timing, ordering and ownership policies of the C API without any shared fixture
// state: each test builds its own policies. Consistency tests feed boundary values through check,
// which captures the result and the log lines, and expectCheck, which compares them with the
// expected outcome and message. Conversion tests send a policy to its core form and back into a
// second policy, then compare the two. Save tests compare the XML text with and without a base.
class QosTiming : public testsupport::HeapCheckedTest {};

// Infinity gets its own table rows because each rule treats it separately from merely long
// durations: a deadline and a lease accept it, a filter separation does not.
const DDS_Duration_t kInfinite = DDS_DURATION_INFINITE_INITIALIZER;

TEST_F(QosTiming, DurationBoundsOfDeadlineAndFilter)
{
    // One duration is run against both policies. They share the upper limit of 31536000 s (365
    // days), inclusive, so one nanosecond more fails both. They differ at the ends: zero is valid
    // only for the filter and infinity only for the deadline.
    struct Case {
        DDS_Duration_t d;
        bool deadline, filter;
    } cases[] = {
        {{0, 0}, false, true}, {{0, 1}, true, true}, {{31536000, 0}, true, true},
        {{31536000, 1}, false, false}, {kInfinite, true, false},
    };
    for (const Case &c : cases) {
        const DDS_DeadlineQosPolicy deadline = {c.d};
        const DDS_TimeBasedFilterQosPolicy filter = {c.d};
        // The last argument names the policy, so a failure shows which of the two checks on this
        // row went wrong.
        expectCheck(check([&] { return DDS_DeadlineQosPolicy_is_consistentI(&deadline) != 0; }), c.deadline,
                    "inconsistent QoS policy: period", "deadline");
        expectCheck(check([&] { return DDS_TimeBasedFilterQosPolicy_is_consistentI(&filter) != 0; }), c.filter,
                    "inconsistent QoS policy: minimum_separation", "filter");
    }
}

TEST_F(QosTiming, OwnershipStrengthAndDestinationOrder)
{
    // The valid range is 0 to 1000000 with both ends included; the other two rows step just
    // outside it.
    const struct {
        DDS_Long value;
        bool expected;
    } strengths[] = {{0, true}, {1000000, true}, {1000001, false}, {-1, false}};
    for (const auto &c : strengths) {
        const DDS_OwnershipStrengthQosPolicy p = {c.value};
        expectCheck(check([&] { return DDS_OwnershipStrengthQosPolicy_is_consistentI(&p) != 0; }), c.expected,
                    "inconsistent QoS policy: value", std::to_string(c.value));
    }
    DDS_DestinationOrderQosPolicy order;
    // Defaults come first so that the fields not set below have defined values.
    DDS_DestinationOrderQosPolicy_get_default(&order);
    order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    order.scope = DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS;
    // The same policy is checked twice and only the last argument changes: topic scope is fine
    // until that argument is TRUE, which demands instance scope.
    expectCheck(check([&] { return DDS_DestinationOrderQosPolicy_is_consistentI(&order, DDS_BOOLEAN_FALSE) != 0; }),
                true, "", "no recovery");
    expectCheck(check([&] { return DDS_DestinationOrderQosPolicy_is_consistentI(&order, DDS_BOOLEAN_TRUE) != 0; }),
                false, "requires INSTANCE_SCOPE in order to be used alongside Instance State Consistency.", "recovery");
}

TEST_F(QosTiming, LivelinessConsistency)
{
    // The writer flag decides whether the assertion count is checked at all: 1 passes for a reader
    // and fails for a writer, which needs at least 2. The lease itself is checked for a reader
    // too, as the last row shows.
    struct Case {
        DDS_Duration_t lease;
        DDS_Long assertions;
        bool writer, expected;
        const char *message;
    } cases[] = {
        {{1, 0}, 1, false, true, ""},
        {{1, 0}, 1, true, false, "assertions_per_lease_duration is not in the range [2, 100000000]"},
        {{1, 0}, 1000225, true, true, ""},
        {{1, 0}, 1000226, true, false, "more than 1000000 assertions per second"},
        {{0, 1000000}, 100, true, true, ""},
        {kInfinite, 100000000, true, true, ""},
        {{31536000, 1}, 3, false, false, "inconsistent QoS policy: lease_duration"},
    };
    // The rate limit is not sharp at 1000000 per second: with a 1 s lease 1000225 passes and
    // 1000226 fails. That matches arithmetic in units of 1/2^32 s rounded down, where a
    // microsecond is 4294 units, 1 s / 1000225 is still 4294 and 1 s / 1000226 is 4293. An
    // infinite lease passes even with 100000000 assertions.
    for (const Case &c : cases) {
        const DDS_LivelinessQosPolicy p = {DDS_AUTOMATIC_LIVELINESS_QOS, c.lease, c.assertions};
        expectCheck(check([&] { return DDS_LivelinessQosPolicy_is_consistentI(&p, c.writer) != 0; }), c.expected,
                    c.message, std::to_string(c.assertions));
    }
}

TEST_F(QosTiming, EqualityRules)
{
    // Latency budgets are compared field by field, so these two differ. The deadlines below hold
    // the same numbers, yet are equal, because 2147483647 in either field counts as infinite.
    const DDS_LatencyBudgetQosPolicy a = {{0, 2147483647}};
    const DDS_LatencyBudgetQosPolicy b = {{2147483647, 0}};
    EXPECT_FALSE(DDS_LatencyBudgetQosPolicy_equalI(&a, &b));
    const DDS_DeadlineQosPolicy da = {{0, 2147483647}};
    const DDS_DeadlineQosPolicy db = {{2147483647, 0}};
    EXPECT_TRUE(DDS_DeadlineQosPolicy_equals(&da, &db));  // both infinite
    // Two null pointers are equal, and one null pointer differs from a policy on either side.
    EXPECT_TRUE(DDS_DeadlineQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DeadlineQosPolicy_equals(&da, nullptr));
    EXPECT_FALSE(DDS_DeadlineQosPolicy_equals(nullptr, &da));
    DDS_LatencyBudgetQosPolicy copy {};
    EXPECT_EQ(DDS_LatencyBudgetQosPolicy_copy(&copy, &a), &copy);
    EXPECT_TRUE(DDS_LatencyBudgetQosPolicy_equalI(&copy, &a));
}

TEST_F(QosTiming, CoreRoundTrips)
{
    DDS_LivelinessQosPolicy live = {DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, {3, 250000000}, 4};
    DAVELivelinessQosPolicy coreLive {};
    ASSERT_EQ(DDS_LivelinessQosPolicy_to_presentation_qos_policy(&live, &coreLive), DDS_RETCODE_OK);
    DDS_LivelinessQosPolicy liveBack;
    // The target starts from defaults, not from the source, so a non-default value in the
    // comparison must have come through the conversion. The other round trips follow the same
    // pattern.
    DDS_LivelinessQosPolicy_get_default(&liveBack);
    ASSERT_EQ(DDS_LivelinessQosPolicy_from_presentation_qos_policy(&liveBack, &coreLive), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_LivelinessQosPolicy_equals(&live, &liveBack));

    DDS_DestinationOrderQosPolicy order = {DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS,
                                           DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, {1, 0}};
    DAVEDestinationOrderQosPolicy coreOrder {};
    ASSERT_EQ(DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&order, &coreOrder), DDS_RETCODE_OK);
    DDS_DestinationOrderQosPolicy orderBack;
    DDS_DestinationOrderQosPolicy_get_default(&orderBack);
    ASSERT_EQ(DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&orderBack, &coreOrder), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DestinationOrderQosPolicy_equals(&order, &orderBack));

    DDS_PresentationQosPolicy presentation = {DDS_GROUP_PRESENTATION_QOS, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE,
                                              DDS_BOOLEAN_FALSE};
    DAVEPresentationQosPolicy corePresentation {};
    ASSERT_EQ(DDS_PresentationQosPolicy_to_presentation_qos_policy(&presentation, &corePresentation), DDS_RETCODE_OK);
    DDS_PresentationQosPolicy presentationBack;
    DDS_PresentationQosPolicy_get_default(&presentationBack);
    ASSERT_EQ(DDS_PresentationQosPolicy_from_presentation_qos_policy(&presentationBack, &corePresentation),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PresentationQosPolicy_equals(&presentation, &presentationBack));

    DDS_OwnershipQosPolicy ownership = {DDS_EXCLUSIVE_OWNERSHIP_QOS};
    DAVEOwnershipQosPolicy coreOwnership {};
    ASSERT_EQ(DDS_OwnershipQosPolicy_to_presentation_qos_policy(&ownership, &coreOwnership), DDS_RETCODE_OK);
    DDS_OwnershipQosPolicy ownershipBack;
    DDS_OwnershipQosPolicy_get_default(&ownershipBack);
    ASSERT_EQ(DDS_OwnershipQosPolicy_from_presentation_qos_policy(&ownershipBack, &coreOwnership), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_OwnershipQosPolicy_equals(&ownership, &ownershipBack));

    // Half a second is exactly 0x80000000 in 1/2^32 s units, but the conversion yields one unit
    // less, about 499999999.8 ns. The way back must still give a filter equal to 2.5 s.
    const DDS_TimeBasedFilterQosPolicy filter = {{2, 500000000}};
    VOXNtpTime ntp {};
    DDS_TimeBasedFilterQosPolicy_to_ntp_time(&filter, &ntp);
    EXPECT_EQ(ntp.sec, 2);
    EXPECT_EQ(ntp.frac, 0x7FFFFFFFu);  // the fraction formula rounds down
    DDS_TimeBasedFilterQosPolicy filterBack {};
    DDS_TimeBasedFilterQosPolicy_from_ntp_time(&filterBack, &ntp);
    EXPECT_TRUE(DDS_TimeBasedFilterQosPolicy_equals(&filter, &filterBack));
}

TEST_F(QosTiming, BadKindsConvertTheRest)
{
    testsupport::LogCapture log;
    DDS_DestinationOrderQosPolicy order = {static_cast<DDS_DestinationOrderQosPolicyKind>(2),
                                           DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, {7, 0}};
    DAVEDestinationOrderQosPolicy core {};
    // A non-zero marker is stored first; with the zero from the initializer, an untouched kind
    // could not be told from one reset to 0.
    core.kind = 1;
    EXPECT_EQ(DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&order, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(core.kind, 1);   // left as it was
    EXPECT_EQ(core.scope, 1);  // still converted
    EXPECT_EQ(core.sourceTimestampTolerance.sec, 7);
    EXPECT_TRUE(log.contains("destination order (unknown kind)"));

    // The liveliness conversion follows the same rule: the unknown kind gives an error code, while
    // the assertion count of 9 still arrives. A caller must test the return code, since the output
    // looks filled in.
    DDS_LivelinessQosPolicy live = {static_cast<DDS_LivelinessQosPolicyKind>(3), {1, 0}, 9};
    DAVELivelinessQosPolicy coreLive {};
    EXPECT_EQ(DDS_LivelinessQosPolicy_to_presentation_qos_policy(&live, &coreLive), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(coreLive.assertionsPerLeaseDuration, 9);
    EXPECT_TRUE(log.contains("livliness (unknown kind)"));
}

TEST_F(QosTiming, Saves)
{
    DDS_PresentationQosPolicy p, base;
    DDS_PresentationQosPolicy_get_default(&p);
    DDS_PresentationQosPolicy_get_default(&base);
    // Only the field that differs from the base is written, inside its enclosing element. Saving
    // the base against itself gives no text, not even an empty element.
    p.drop_incomplete_coherent_set = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_PresentationQosPolicy_save(&p, &base, c); }).text,
              "<presentation>\n   <drop_incomplete_coherent_set>false</drop_incomplete_coherent_set>\n</presentation>\n");
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_PresentationQosPolicy_save(&base, &base, c); }).text, "");

    // Without a base even a zero budget is written in full. The TRUE flag wraps the whole element
    // in an XML comment, so a parser would skip it.
    const DDS_LatencyBudgetQosPolicy budget = {{0, 0}};
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) {
                  DDS_LatencyBudgetQosPolicy_save("publication_writer_latency_budget", &budget, nullptr, DDS_BOOLEAN_TRUE, c);
              }).text,
              "<!--\n<publication_writer_latency_budget>\n   <duration>\n      <sec>0</sec>\n      <nanosec>0</nanosec>\n"
              "   </duration>\n</publication_writer_latency_budget>\n-->\n");

    DDS_LivelinessQosPolicy live;
    DDS_LivelinessQosPolicy_get_default(&live);
    live.kind = static_cast<DDS_LivelinessQosPolicyKind>(7);
    testsupport::LogCapture log;
    auto failed = saveToString([&](VOXXMLSaveContext *c) { DDS_LivelinessQosPolicy_save(&live, nullptr, c); });
    EXPECT_TRUE(failed.failed);
    // The save stops at the bad kind: the opening tag is already out and no closing tag follows,
    // so text from a failed save is not well-formed XML.
    EXPECT_EQ(failed.text, "<liveliness>\n");
    EXPECT_TRUE(log.contains("found inconsistent entity liveliness, field kind"));
}

}  // namespace
