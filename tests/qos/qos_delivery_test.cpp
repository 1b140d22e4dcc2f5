// Delivery policies: consistency tables, round trips through copy, equals and the core records,
// and the XML saves against a base.
#include <cstring>

#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_qos_delivery.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::expectCheck;
using qostest::saveToString;

namespace {

// Checks the reliability, history, resource limits, durability, durability service and lifespan
// policies in three ways. Consistency rules run through check, which collects a result and its
// logged lines, and expectCheck, which compares them with a table row. Conversions go from a
// policy to its core record and back into a second policy, and equals then decides whether
// anything was lost. Saves go through saveToString, with a null base for the full element or a
// base policy for the differences. Policies that own strings are initialized before use and
// finalized at the end of their test.
class QosDelivery : public testsupport::HeapCheckedTest {};

// Starts from the default so that max_blocking_time stays valid (100 ms), then overwrites the
// three kinds. The last two are taken as plain integers and cast, which lets a table row give raw
// numbers.
DDS_ReliabilityQosPolicy reliability(DDS_ReliabilityQosPolicyKind kind, int ack, int consistency)
{
    DDS_ReliabilityQosPolicy p;
    DDS_ReliabilityQosPolicy_get_default(&p);
    p.kind = kind;
    p.acknowledgment_kind = static_cast<DDS_ReliabilityQosPolicyAcknowledgmentModeKind>(ack);
    p.instance_state_consistency_kind = static_cast<DDS_InstanceStateConsistencyKind>(consistency);
    return p;
}

// The rule depends on two inputs, the policy and whether the service request channel is enabled,
// so each row gives both.
TEST_F(QosDelivery, ReliabilityConsistency)
{
    const auto RELIABLE = DDS_RELIABLE_RELIABILITY_QOS;
    const auto BEST_EFFORT = DDS_BEST_EFFORT_RELIABILITY_QOS;
    // Consistency kind 1 needs reliable delivery and the channel: the same reliable policy passes
    // with the channel and fails without it. Best effort with acknowledgment 1 fails on the
    // acknowledgment pair, although consistency 1 would break a rule too. With acknowledgment 0
    // the consistency rule is the one reported, and with both at 0 the channel no longer matters.
    struct Case {
        DDS_ReliabilityQosPolicy policy;
        bool channel;
        bool expected;
        const char *message;
    } cases[] = {
        {reliability(RELIABLE, 1, 1), true, true, ""},
        {reliability(RELIABLE, 1, 1), false, false, "service request channel has been disabled"},
        {reliability(BEST_EFFORT, 1, 1), true, false, "reliability.kind and reliability.acknowledgmentKind"},
        {reliability(BEST_EFFORT, 0, 1), true, false, "when reliability.kind is set to DDS_BEST_EFFORT_RELIABILITY_QOS"},
        {reliability(BEST_EFFORT, 0, 0), false, true, ""},
        {reliability(RELIABLE, 0, 1), true, true, ""},
    };
    for (const Case &c : cases) {
        // The message is passed twice, as the text expected in the log and as the label shown when
        // the row fails.
        expectCheck(check([&] { return DDS_ReliabilityQosPolicy_is_consistentI(&c.policy, c.channel) != 0; }),
                    c.expected, c.message, c.message);
    }
    // Acknowledgment and consistency are both 0 and the channel is on, so the blocking time is the
    // one thing left to refuse.
    DDS_ReliabilityQosPolicy p = reliability(RELIABLE, 0, 0);
    // 31536000 seconds are 365 days of 86400 seconds. One nanosecond more is past the longest time
    // allowed.
    p.max_blocking_time = {31536000, 1};
    expectCheck(check([&] { return DDS_ReliabilityQosPolicy_is_consistentI(&p, true) != 0; }), false,
                "inconsistent QoS policy: max_blocking_time", "blocking time");
}

TEST_F(QosDelivery, ReliabilityCoreRoundTrip)
{
    // These values differ from the default, which is best effort with a blocking time of 100 ms.
    // The equality after the round trip therefore shows that the fields were really written into
    // the second policy.
    DDS_ReliabilityQosPolicy p = reliability(DDS_RELIABLE_RELIABILITY_QOS, 3, 1);
    p.max_blocking_time = {2, 500000000};
    DAVEReliabilityQosPolicy core {};
    ASSERT_EQ(DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&p, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.kind, DAVE_RELIABILITY_RELIABLE);
    EXPECT_EQ(core.acknowledgmentMode, 3);
    DDS_ReliabilityQosPolicy back;
    DDS_ReliabilityQosPolicy_get_default(&back);
    ASSERT_EQ(DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_ReliabilityQosPolicy_equals(&p, &back));

    // The capture starts after the successful conversions, so the final count of 2 covers the two
    // refused ones, with one line from each.
    testsupport::LogCapture log;
    p.kind = static_cast<DDS_ReliabilityQosPolicyKind>(5);
    EXPECT_EQ(DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&p, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(core.kind, DAVE_RELIABILITY_RELIABLE);  // left as it was
    // The same refusal in the other direction: 7 is no known core kind, so it cannot be turned
    // into a policy kind.
    core.kind = 7;
    EXPECT_EQ(DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(log.count(), 2u);
}

TEST_F(QosDelivery, ReliabilitySave)
{
    DDS_ReliabilityQosPolicy p;
    DDS_ReliabilityQosPolicy_get_default(&p);
    // A null base writes the fields whatever their values. With the private flag off, the instance
    // state consistency is left out, which is why the exact text below ends with the
    // acknowledgment kind.
    auto saved = saveToString([&](VOXXMLSaveContext *c) { DDS_ReliabilityQosPolicy_save(&p, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_EQ(saved.text,
              "<reliability>\n   <kind>BEST_EFFORT_RELIABILITY_QOS</kind>\n   <max_blocking_time>\n"
              "      <sec>0</sec>\n      <nanosec>100000000</nanosec>\n   </max_blocking_time>\n"
              "   <acknowledgment_kind>PROTOCOL_ACKNOWLEDGMENT_MODE</acknowledgment_kind>\n</reliability>\n");
    auto withPrivate = saveToString([&](VOXXMLSaveContext *c) { DDS_ReliabilityQosPolicy_save(&p, nullptr, DDS_BOOLEAN_TRUE, c); });
    EXPECT_NE(withPrivate.text.find("NO_RECOVER_INSTANCE_STATE_CONSISTENCY"), std::string::npos);
    // A policy saved against itself gives no text at all, not even an empty reliability element.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ReliabilityQosPolicy_save(&p, &p, DDS_BOOLEAN_TRUE, c); }).text, "");

    // The base is a plain struct copy taken before the change, so kind is the one field that
    // differs and the one written.
    DDS_ReliabilityQosPolicy base = p;
    p.kind = DDS_RELIABLE_RELIABILITY_QOS;
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ReliabilityQosPolicy_save(&p, &base, DDS_BOOLEAN_FALSE, c); }).text,
              "<reliability>\n   <kind>RELIABLE_RELIABILITY_QOS</kind>\n</reliability>\n");

    // The value has to differ from the base as well as be unknown, because a field equal to its
    // base is skipped.
    p.acknowledgment_kind = static_cast<DDS_ReliabilityQosPolicyAcknowledgmentModeKind>(9);
    testsupport::LogCapture log;
    // Both saves write to the same context. The first leaves it in the failed state, and the
    // second then has to respect that state and add no text.
    auto failed = saveToString([&](VOXXMLSaveContext *c) {
        DDS_ReliabilityQosPolicy_save(&p, &base, DDS_BOOLEAN_FALSE, c);
        DDS_HistoryQosPolicy h;
        DDS_HistoryQosPolicy_get_default(&h);
        DDS_HistoryQosPolicy_save(&h, nullptr, c);  // nothing more after a failure
    });
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.text.find("history"), std::string::npos);
    EXPECT_TRUE(log.contains("found inconsistent entity reliability, field acknowledgment_kind"));
}

// The rows cover the range of each field and the rules that tie two fields together.
TEST_F(QosDelivery, ResourceLimitsConsistency)
{
    // The six numbers are max_samples, max_instances, max_samples_per_instance, initial_samples,
    // initial_instances and instance_hash_buckets. A maximum of -1 means unlimited and passes the
    // comparison with its initial value, while 40 against an initial 50 does not. A max_samples of
    // 0 is expected to fail on its own range, although it is also below the initial 32. For the
    // hash buckets -1 is accepted and 0 refused.
    struct Case {
        DDS_ResourceLimitsQosPolicy limits;
        bool expected;
        const char *message;
    } cases[] = {
        {{-1, -1, -1, 32, 32, 1}, true, ""},
        {{10, -1, 20, 1, 1, 1}, false, "policies: max_samples and max_samples_per_instance"},
        {{40, -1, -1, 50, 1, 1}, false, "policies: max_samples and initial_samples"},
        {{-1, 1000001, -1, 1, 1, 1}, false, "policy: max_instances"},
        {{-1, -1, -1, 32, 32, -1}, true, ""},
        {{0, -1, -1, 32, 32, 1}, false, "policy: max_samples"},
        {{-1, -1, -2, 32, 32, 1}, false, "policy: max_samples_per_instance"},
        {{-1, -1, -1, -1, 32, 1}, false, "policy: initial_samples"},
        {{-1, -1, -1, 32, 0, 1}, false, "policy: initial_instances"},
        {{-1, 10, -1, 32, 20, 1}, false, "policies: max_instances and initial_instances"},
        {{-1, -1, -1, 32, 32, 0}, false, "policy: instance_hash_buckets"},
    };
    for (const Case &c : cases) {
        expectCheck(check([&] { return DDS_ResourceLimitsQosPolicy_is_consistentI(&c.limits) != 0; }), c.expected,
                    c.message, c.message);
    }
}

TEST_F(QosDelivery, HistoryAndResourceLimits)
{
    // Depth must be valid even when the kind is keep-all, so 0 is refused here.
    DDS_HistoryQosPolicy history = {DDS_KEEP_ALL_HISTORY_QOS, 0};
    expectCheck(check([&] { return DDS_HistoryQosPolicy_is_consistentI(&history) != 0; }), false,
                "inconsistent QoS policy: depth", "depth 0");
    // Depth 10 is valid by itself. The kind stays keep-all, so the rows below also show that depth
    // is compared with the limits under that kind.
    history.depth = 10;
    // The limit per instance is looked at first: 10 exceeds 5 and fails. When it is unlimited,
    // max_samples takes its place, so 5 fails and 10, equal to the depth, passes. With both
    // unlimited there is nothing to exceed.
    struct Case {
        DDS_Long maxSamples, maxPerInstance;
        bool expected;
        const char *message;
    } cases[] = {
        {-1, 5, false, "DDS_HistoryQosPolicy depth (10) exceeds DDS_ResourceLimitsQosPolicy max_samples_per_instance (5)"},
        {5, -1, false, "depth (10) exceeds DDS_ResourceLimitsQosPolicy max_samples (5) (max_samples_per_instance is unlimited"},
        {-1, -1, true, ""},
        {10, -1, true, ""},
    };
    for (const Case &c : cases) {
        DDS_ResourceLimitsQosPolicy limits;
        // The remaining limits keep their defaults, so a failure can come from the two columns of
        // the table alone.
        DDS_ResourceLimitsQosPolicy_get_default(&limits);
        limits.max_samples = c.maxSamples;
        limits.max_samples_per_instance = c.maxPerInstance;
        expectCheck(check([&] { return DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&limits, &history) != 0; }),
                    c.expected, c.message, c.message);
    }
}

// The sentinels and non-default values below matter: they tell a field that was converted from one
// that happened to match.
TEST_F(QosDelivery, LimitsHistoryServiceLifespanRoundTrips)
{
    DDS_ResourceLimitsQosPolicy limits = {100, 10, 10, 20, 5, 7};
    DAVEResourceLimitsQosPolicy coreLimits {};
    // The policy has no increment, so 99 marks the field to show that the conversion leaves it as
    // the caller set it. Callers must fill it in themselves.
    coreLimits.sampleAllocation.increment = 99;
    DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &coreLimits);
    EXPECT_EQ(coreLimits.sampleAllocation.increment, 99);  // not the policy's
    DDS_ResourceLimitsQosPolicy backLimits {};
    DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(&backLimits, &coreLimits);
    EXPECT_TRUE(DDS_ResourceLimitsQosPolicy_equals(&limits, &backLimits));

    DDS_DurabilityServiceQosPolicy service;
    DDS_DurabilityServiceQosPolicy_get_default(&service);
    // The delay and the history kind are moved off their defaults. The record and the second
    // policy start zeroed, so a field that was not carried over would break the equality.
    service.service_cleanup_delay = {5, 0};
    service.history_kind = DDS_KEEP_ALL_HISTORY_QOS;
    DAVEDurabilityServiceQosPolicy coreService {};
    ASSERT_EQ(DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&service, &coreService), DDS_RETCODE_OK);
    DDS_DurabilityServiceQosPolicy backService {};
    ASSERT_EQ(DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(&backService, &coreService), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DurabilityServiceQosPolicy_equals(&service, &backService));

    {
        // Kind 4 is unknown. Unlike the reliability conversion, which leaves the kind in its
        // record untouched on failure, this one has already written the depth when it returns the
        // error. The output must not be taken as unchanged after a failure.
        DDS_HistoryQosPolicy history = {static_cast<DDS_HistoryQosPolicyKind>(4), 12};
        DAVEHistoryQosPolicy coreHistory {};
        // The inner scope ends this capture before the lifespan checks collect lines of their own.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_HistoryQosPolicy_to_presentation_qos_policy(&history, &coreHistory), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(coreHistory.depth, 12);  // copied even when the kind fails
        EXPECT_TRUE(log.contains("history (unknown kind)"));
    }

    // Zero is refused, one nanosecond is the shortest lifespan, one year is accepted, and so is
    // infinite.
    const DDS_LifespanQosPolicy lifespan[] = {{{0, 0}}, {{0, 1}}, {{31536000, 0}}, {DDS_DURATION_INFINITE_INITIALIZER}};
    const bool expected[] = {false, true, true, true};
    // The bound must match both arrays, since the policy and its expected result are paired by
    // index.
    for (int i = 0; i < 4; ++i) {
        expectCheck(check([&] { return DDS_LifespanQosPolicy_is_consistentI(&lifespan[i]) != 0; }), expected[i],
                    "inconsistent QoS policy: duration", "lifespan");
    }
    // Two null policies count as equal, and one null on either side as different, without the null
    // being dereferenced.
    EXPECT_TRUE(DDS_LifespanQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_LifespanQosPolicy_equals(&lifespan[0], nullptr));
    EXPECT_FALSE(DDS_LifespanQosPolicy_equals(nullptr, &lifespan[0]));
}

TEST_F(QosDelivery, SavesOfLengthsAndNumbers)
{
    DDS_DurabilityServiceQosPolicy service;
    DDS_DurabilityServiceQosPolicy_get_default(&service);
    // Lengths and kinds are saved as names: the default max_samples is unlimited and appears as
    // LENGTH_UNLIMITED.
    auto s = saveToString([&](VOXXMLSaveContext *c) { DDS_DurabilityServiceQosPolicy_save(&service, nullptr, c); }).text;
    EXPECT_NE(s.find("<max_samples>LENGTH_UNLIMITED</max_samples>"), std::string::npos);
    EXPECT_NE(s.find("<history_kind>KEEP_LAST_HISTORY_QOS</history_kind>"), std::string::npos);

    DDS_ResourceLimitsQosPolicy limits;
    DDS_ResourceLimitsQosPolicy_get_default(&limits);
    // For the hash buckets -1 is not a length, so it is saved as the number, while max_instances
    // with the same value in the same element is saved as LENGTH_UNLIMITED.
    limits.instance_hash_buckets = -1;
    auto r = saveToString([&](VOXXMLSaveContext *c) { DDS_ResourceLimitsQosPolicy_save(&limits, nullptr, c); }).text;
    EXPECT_NE(r.find("<instance_hash_buckets>-1</instance_hash_buckets>"), std::string::npos);
    EXPECT_NE(r.find("<max_instances>LENGTH_UNLIMITED</max_instances>"), std::string::npos);
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ResourceLimitsQosPolicy_save(&limits, &limits, c); }).text, "");
}

TEST_F(QosDelivery, StorageConsistency)
{
    DDS_DurabilityQosPolicy d;
    DDS_DurabilityQosPolicy_initialize(&d);
    // The policy has no file name yet, which is accepted for as long as storage is disabled.
    expectCheck(check([&] { return DDS_DurabilityQosPolicy_isConsistent(&d) != 0; }), true, "", "disabled");
    // Enabling storage makes the file name mandatory, so the same policy now fails.
    d.storage_settings.enable = DDS_BOOLEAN_TRUE;
    {
        auto checked = check([&] { return DDS_DurabilityQosPolicy_isConsistent(&d) != 0; });
        EXPECT_FALSE(checked.result);
        // An assert and not an expect, because the two lines are indexed next.
        ASSERT_EQ(checked.lines.size(), 2u);  // the storage message, then the durability one
        EXPECT_NE(checked.lines[0].text.find("requires setting storage_settings.file_name"), std::string::npos);
        EXPECT_NE(checked.lines[1].text.find("storage_settings"), std::string::npos);
    }
    // The name is a duplicate that the policy owns, and the finalize at the end releases it. A
    // literal stored here would be freed as if it were allocated.
    d.storage_settings.file_name = DDS_String_dup("store.db");
    d.storage_settings.writer_instance_cache_allocation = {1, 1, 0};
    EXPECT_TRUE(DDS_PersistentStorageSettings_isConsistent(&d.storage_settings));
    // The two values lie just outside each end of the interval: 0 is below 1, and 1000001 is above
    // 1000000.
    for (DDS_UnsignedLong frequency : {0u, 1000001u}) {
        d.storage_settings.reader_checkpoint_frequency = frequency;
        expectCheck(check([&] { return DDS_PersistentStorageSettings_isConsistent(&d.storage_settings) != 0; }), false,
                    "reader_checkpoint_frequency must be in the interval [1, 1000000]", "frequency");
    }
    DDS_DurabilityQosPolicy_finalize(&d);
}

TEST_F(QosDelivery, DurabilityCopyEqualsAndCoreRoundTrip)
{
    // Both policies are initialized before the copy, because the copy replaces the file name held
    // by its destination.
    DDS_DurabilityQosPolicy d, copy;
    DDS_DurabilityQosPolicy_initialize(&d);
    DDS_DurabilityQosPolicy_initialize(&copy);
    d.kind = DDS_PERSISTENT_DURABILITY_QOS;
    d.writer_depth = 4;
    d.storage_settings.file_name = DDS_String_dup("store.db");
    d.storage_settings.journal_kind = DDS_MEMORY_PERSISTENT_JOURNAL;
    d.storage_settings.writer_sample_cache_allocation = {8, 64, 8};
    // The copy returns its destination on success.
    ASSERT_EQ(DDS_DurabilityQosPolicy_copy(&copy, &d), &copy);
    EXPECT_TRUE(DDS_DurabilityQosPolicy_equals(&copy, &d));
    // The text is equal but the pointers differ, so either policy can be finalized without harming
    // the other.
    EXPECT_NE(copy.storage_settings.file_name, d.storage_settings.file_name);

    DAVEDurabilityQosPolicy core {};
    ASSERT_EQ(DDS_DurabilityQosPolicy_to_presentation_qos_policy(&d, &core), DDS_RETCODE_OK);
    // Since the record borrows the name, it must not be used after the policy is finalized, nor
    // free the name itself.
    EXPECT_EQ(core.storageSettings.fileName, d.storage_settings.file_name);  // shared, not copied
    EXPECT_EQ(core.storageSettings.writerSampleCacheAllocation.maximal, 64);
    DDS_DurabilityQosPolicy back;
    DDS_DurabilityQosPolicy_initialize(&back);
    ASSERT_EQ(DDS_DurabilityQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DurabilityQosPolicy_equals(&back, &d));

    // Unknown journal and synchronization kinds go to the core as OFF.
    d.storage_settings.journal_kind = static_cast<DDS_PersistentJournalKind>(9);
    d.storage_settings.synchronization_kind = static_cast<DDS_PersistentSynchronizationKind>(7);
    ASSERT_EQ(DDS_DurabilityQosPolicy_to_presentation_qos_policy(&d, &core), DDS_RETCODE_OK);
    // 5 and 2 are the core's values for OFF. An unknown journal or synchronization kind is mapped
    // to them and the conversion still returns OK, whereas an unknown durability kind, tested
    // next, is an error.
    EXPECT_EQ(core.storageSettings.journalKind, 5);
    EXPECT_EQ(core.storageSettings.synchronizationKind, 2);

    testsupport::LogCapture log;
    d.kind = static_cast<DDS_DurabilityQosPolicyKind>(4);
    // A marker that the policy's depth of 4 would overwrite if the conversion went on after
    // refusing the kind.
    core.writerDepth = -9;
    EXPECT_EQ(DDS_DurabilityQosPolicy_to_presentation_qos_policy(&d, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(core.writerDepth, -9);  // nothing else converted
    EXPECT_EQ(log.count(), 2u);
    EXPECT_TRUE(log.contains("durability (unknown kind)"));

    // Each policy is finalized on its own, so each must own its file name. The core record needs
    // no cleanup, as it holds just a borrowed pointer.
    DDS_DurabilityQosPolicy_finalize(&d);
    DDS_DurabilityQosPolicy_finalize(&copy);
    DDS_DurabilityQosPolicy_finalize(&back);
}

TEST_F(QosDelivery, DurabilitySaveAndKindTexts)
{
    DDS_DurabilityQosPolicy d, base;
    DDS_DurabilityQosPolicy_initialize(&d);
    DDS_DurabilityQosPolicy_initialize(&base);
    // With no base the defaults are written as well, the automatic writer depth as a name and not
    // as its number.
    auto all = saveToString([&](VOXXMLSaveContext *c) { DDS_DurabilityQosPolicy_save(&d, nullptr, c); }).text;
    EXPECT_NE(all.find("<writer_depth>AUTO_WRITER_DEPTH</writer_depth>"), std::string::npos);
    EXPECT_NE(all.find("<journal_kind>WAL</journal_kind>"), std::string::npos);
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_DurabilityQosPolicy_save(&d, &base, c); }).text, "");

    // Journal kind 9 is unknown, yet saving it is no error: it is written as OFF. It differs from
    // the base, so the storage element appears with this one field.
    d.storage_settings.journal_kind = static_cast<DDS_PersistentJournalKind>(9);
    auto diff = saveToString([&](VOXXMLSaveContext *c) { DDS_DurabilityQosPolicy_save(&d, &base, c); }).text;
    EXPECT_EQ(diff, "<durability>\n   <storage_settings>\n      <journal_kind>OFF</journal_kind>\n"
                    "   </storage_settings>\n</durability>\n");

    // Every saved text reads back.
    DDS_PersistentJournalKind journal = DDS_WAL_PERSISTENT_JOURNAL;
    // Walks the six journal kinds, from number to text and back to the same number. This also
    // shows that the core and the policy use the same numbers for them.
    for (int k = 0; k <= 5; ++k) {
        ASSERT_TRUE(DDS_PersistentJournalKind_fromStr(&journal, DAVEPersistentJournalKind_toStr(k)));
        EXPECT_EQ(journal, k);
    }
    // The parser also takes the long enumeration name and ignores case.
    EXPECT_TRUE(DDS_PersistentJournalKind_fromStr(&journal, "dds_truncate_persistent_journal"));
    EXPECT_EQ(journal, DDS_TRUNCATE_PERSISTENT_JOURNAL);
    // A shortened name is refused, and the output keeps the value from the previous call.
    EXPECT_FALSE(DDS_PersistentJournalKind_fromStr(&journal, "TRUNC"));
    EXPECT_EQ(journal, DDS_TRUNCATE_PERSISTENT_JOURNAL);
    DDS_PersistentSynchronizationKind sync = DDS_NORMAL_PERSISTENT_SYNCHRONIZATION;
    EXPECT_TRUE(DDS_PersistentSynchronizationKind_fromStr(&sync, "Full_Persistent_Synchronization"));
    EXPECT_EQ(sync, DDS_FULL_PERSISTENT_SYNCHRONIZATION);

    DDS_DurabilityQosPolicy_finalize(&d);
    DDS_DurabilityQosPolicy_finalize(&base);
}

TEST_F(QosDelivery, DurabilitySetupPresentationPolicy)
{
    DDS_DurabilityQosPolicy d;
    DDS_DurabilityQosPolicy_initialize(&d);
    DAVEDurabilityQosPolicy core {};
    // The length counts characters without the terminator. A length of 255 therefore has to give a
    // buffer of at least 256 bytes, even though the policy has no file name of its own.
    ASSERT_EQ(DDS_DurabilityQosPolicy_setup_presentation_policy(&d, &core, 255), DDS_RETCODE_OK);
    ASSERT_NE(core.storageSettings.fileName, nullptr);
    // Fills the buffer to its last byte, with 255 characters at 0 to 254 and the terminator at
    // 255, so a buffer one byte short would be overrun here.
    std::memset(core.storageSettings.fileName, 'x', 255);
    core.storageSettings.fileName[255] = '\0';
    // The buffer made by the setup belongs to the record, so it is released through the record and
    // the pointer is cleared.
    DDS_DurabilityQosPolicy_finalize_presentation_policy(&core);
    EXPECT_EQ(core.storageSettings.fileName, nullptr);
    DDS_DurabilityQosPolicy_finalize(&d);
}

}  // namespace
