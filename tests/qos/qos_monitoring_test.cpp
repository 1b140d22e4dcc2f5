// Monitoring policy: defaults, deep copies (with and without the metric selections), equality,
// the consistency rules of the distribution settings and metric selections, and the XML save.
#include <functional>
#include <string>
#include <vector>

#include "redevadi/qos/dds_c_qos_monitoring.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

using qostest::saveToString;

namespace {

// Fixture shared by every test below. It adds no state of its own, so each test builds its
// policies through Monitoring, whose destructor finalizes them even when an ASSERT leaves the test
// early. The tests follow one pattern: start from the defaults, change chosen members directly or
// through select and fill, run one policy call, then compare the result, the captured log lines or
// the saved XML.
class QosMonitoring : public testsupport::HeapCheckedTest {};

// Owns one policy for the length of a scope: the constructor initializes it and the destructor
// finalizes it. Code that finalizes the policy by hand must initialize it again before the scope
// ends.
struct Monitoring {
    DDS_MonitoringQosPolicy policy {};
    Monitoring() { DDS_MonitoringQosPolicy_initialize(&policy); }
    ~Monitoring() { DDS_MonitoringQosPolicy_finalize(&policy); }
    // Copying is deleted because a member-wise copy would share the text pointers and lists, and
    // both destructors would then finalize them. Tests copy with DDS_MonitoringQosPolicy_copy
    // instead.
    Monitoring(const Monitoring &) = delete;
    Monitoring &operator=(const Monitoring &) = delete;

    // Returns a reference into the policy, so changes made through it are seen by calls that take
    // the whole policy.
    DDS_MonitoringDistributionSettings &distribution() { return policy.distribution_settings; }
    DDS_MonitoringMetricSelectionSeq &metrics() { return policy.telemetry_data.metrics; }

    // Appends a selection; a NULL name or NULL entries in the lists stay NULL.
    Monitoring &select(const char *resource, std::vector<const char *> enabled = {},
                       std::vector<const char *> disabled = {})
    {
        // The old length is also the index of the new entry, because indexes start at 0.
        const DDS_Long n = DDS_MonitoringMetricSelectionSeq_get_length(&metrics());
        // Grows the list by one and asks for room for a few more. The first call on an empty list
        // passes length 1 and maximum 4.
        EXPECT_TRUE(DDS_MonitoringMetricSelectionSeq_ensure_length(&metrics(), n + 1, n + 4));
        // Fetched only after the list has grown, since growing may move the entries and leave an
        // earlier reference dangling.
        DDS_MonitoringMetricSelection *s = DDS_MonitoringMetricSelectionSeq_get_reference(&metrics(), n);
        DDS_String_replace(&s->resource_selection, resource);
        fill(s->enabled_metrics_selection, enabled);
        fill(s->disabled_metrics_selection, disabled);
        // Returning the object lets calls be chained, and the order of the calls gives the indexes
        // that the consistency messages report.
        return *this;
    }

    // Makes the list hold exactly the given texts, replacing what was there. It is static so that
    // it also serves lists outside the metric selections, such as the initial peers.
    static void fill(DDS_StringSeq &seq, const std::vector<const char *> &texts)
    {
        const auto n = static_cast<DDS_Long>(texts.size());
        // The length is set to the exact count, so a longer list is cut: filling {"a"} over two
        // peers leaves one entry, and an empty vector leaves an empty list.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&seq, n, n));
        for (DDS_Long i = 0; i < n; ++i) {
            DDS_String_replace(DDS_StringSeq_get_reference(&seq, i), texts[static_cast<size_t>(i)]);
        }
    }
};

// Sets every member to a value other than its default.
void fillEverything(Monitoring &m)
{
    // The values below are tied to the table of changes in CopyRoundTripAndEveryMemberCounts. A
    // value here that equals the one its change sets would turn that change into a no-op and make
    // the test fail.
    DDS_MonitoringQosPolicy &p = m.policy;
    p.enable = DDS_BOOLEAN_TRUE;
    DDS_String_replace(&p.application_name, "app");
    DDS_MonitoringDistributionSettings &d = m.distribution();
    // Turning this off makes the filled policy inconsistent, so it suits the copy, equality and
    // save tests but not the consistency checks.
    d.dedicated_participant.enable = DDS_BOOLEAN_FALSE;
    // Differs both from the default 2 and from the 8 that the change table sets.
    d.dedicated_participant.domain_id = 7;
    DDS_String_replace(&d.dedicated_participant.participant_qos_profile_name, "lib::participant");
    Monitoring::fill(d.dedicated_participant.collector_initial_peers, {"udpv4://10.0.0.1", "shmem://"});
    DDS_String_replace(&d.publisher_qos_profile_name, "lib::publisher");
    d.event_settings.concurrency_level = 9;
    DDS_String_replace(&d.event_settings.datawriter_qos_profile_name, "lib::event");
    d.event_settings.thread.priority = 12;
    // Seconds first, then nanoseconds: 2 s and 500 ns. The change table alters only the
    // nanoseconds, which proves that the smaller part is compared too.
    d.event_settings.publication_period = {2, 500};
    DDS_String_replace(&d.periodic_settings.datawriter_qos_profile_name, "lib::periodic");
    d.periodic_settings.thread.stack_size = 65536;
    d.periodic_settings.polling_period = {10, 0};
    d.logging_settings.concurrency_level = 3;
    d.logging_settings.max_historical_logs = 1000;
    DDS_String_replace(&d.logging_settings.datawriter_qos_profile_name, "lib::logging");
    d.logging_settings.thread.mask = DDS_THREAD_SETTINGS_STDIO;
    d.logging_settings.publication_period = {0, 250000000};
    // Two selections of different shape: index 0 has entries in both lists and index 1 has none.
    // The change table reaches for both indexes, so both must exist.
    m.select("participant/*", {"a", "b"}, {"c"}).select("writer/*");
    // The order is middleware, security event, service, user. None of the values is 31, the
    // default, because the change table sets each level to 31 in turn.
    p.telemetry_data.logs = {255, 15, 63, 0};
}

// Pins the values that initialize gives. The save tests rely on the same numbers, so a changed
// default must be updated here and in SaveDefaultsWithoutBase.
TEST_F(QosMonitoring, Defaults)
{
    Monitoring m;
    const DDS_MonitoringQosPolicy &p = m.policy;
    EXPECT_FALSE(p.enable);
    EXPECT_EQ(p.application_name, nullptr);
    const DDS_MonitoringDistributionSettings &d = p.distribution_settings;
    EXPECT_TRUE(d.dedicated_participant.enable);
    EXPECT_EQ(d.dedicated_participant.domain_id, 2);
    EXPECT_EQ(d.dedicated_participant.participant_qos_profile_name, nullptr);
    EXPECT_EQ(DDS_StringSeq_get_length(&m.distribution().dedicated_participant.collector_initial_peers), 0);
    EXPECT_EQ(d.publisher_qos_profile_name, nullptr);
    EXPECT_EQ(d.event_settings.concurrency_level, 5u);
    EXPECT_EQ(d.event_settings.publication_period.sec, 1);
    EXPECT_EQ(d.event_settings.thread.priority, DDS_THREAD_SETTINGS_PRIORITY_DEFAULT);
    EXPECT_EQ(d.event_settings.thread.stack_size, -1);
    EXPECT_EQ(d.periodic_settings.polling_period.sec, 5);
    EXPECT_EQ(d.logging_settings.concurrency_level, 5u);
    EXPECT_EQ(d.logging_settings.max_historical_logs, 128u);
    EXPECT_EQ(d.logging_settings.publication_period.sec, 1);
    EXPECT_EQ(DDS_MonitoringMetricSelectionSeq_get_length(&m.metrics()), 0);
    // One value for each of the four forwarding levels. SaveDefaultsWithoutBase shows that 31 is
    // written as WARNING.
    const DDS_MonitoringLoggingForwardingSettings warning = {31, 31, 31, 31};
    EXPECT_TRUE(DDS_MonitoringLoggingForwardingSettings_equals(&p.telemetry_data.logs, &warning));

    // This selection stands outside a Monitoring, so nothing finalizes it automatically and the
    // test has to do so itself.
    DDS_MonitoringMetricSelection selection;
    // An ASSERT, because the checks that follow read members that are only meaningful once
    // initialize has succeeded.
    ASSERT_TRUE(DDS_MonitoringMetricSelection_initialize(&selection));
    EXPECT_EQ(selection.resource_selection, nullptr);
    EXPECT_EQ(DDS_StringSeq_get_length(&selection.enabled_metrics_selection), 0);
    DDS_MonitoringMetricSelection_finalize(&selection);

    // Capture starts only now, so the zero count below speaks for the consistency check alone: the
    // defaults pass without logging anything.
    testsupport::LogCapture log;
    EXPECT_TRUE(DDS_MonitoringQosPolicy_is_consistent(&m.policy));
    EXPECT_EQ(log.count(), 0u);
}

// Walks through the NULL handling of each kind of call: initialize and copy log a bad parameter,
// finalize accepts NULL silently, and equals treats NULL as a value.
TEST_F(QosMonitoring, NullRecords)
{
    testsupport::LogCapture log;
    DDS_MonitoringQosPolicy_initialize(nullptr);
    DDS_MonitoringDistributionSettings_initialize(nullptr);
    DDS_MonitoringTelemetryData_initialize(nullptr);
    // Unlike the three calls above, this initialize returns a result, so the failure can be
    // checked directly as well as through the log.
    EXPECT_FALSE(DDS_MonitoringMetricSelection_initialize(nullptr));
    // One message from each of the four initialize calls above.
    EXPECT_EQ(log.count("Bad parameter failure: self"), 4u);
    // Drops those four messages so that the next count covers only the finalize calls.
    log.clear();
    DDS_MonitoringQosPolicy_finalize(nullptr);
    DDS_MonitoringDistributionSettings_finalize(nullptr);
    DDS_MonitoringTelemetryData_finalize(nullptr);
    DDS_MonitoringMetricSelection_finalize(nullptr);
    EXPECT_EQ(log.count(), 0u);

    Monitoring m;
    // A NULL target is reported under the name of the public copy function, with self as the bad
    // parameter.
    EXPECT_EQ(DDS_MonitoringQosPolicy_copy(nullptr, &m.policy), nullptr);
    EXPECT_TRUE(log.contains("DDS_MonitoringQosPolicy_copy:ERROR: Bad parameter failure: self"));
    EXPECT_EQ(DDS_MonitoringQosPolicy_copyI(&m.policy, nullptr, DDS_BOOLEAN_TRUE), nullptr);
    EXPECT_EQ(DDS_MonitoringTelemetryData_copy(&m.policy.telemetry_data, nullptr), nullptr);
    // Both arguments are NULL here, yet the count below stays at 2, so this call does not add a
    // message about from.
    EXPECT_FALSE(DDS_MonitoringMetricSelection_copy(nullptr, nullptr));
    // The two messages come from copyI and the telemetry copy above, which had a valid target and
    // a NULL source.
    EXPECT_EQ(log.count("Bad parameter failure: from"), 2u);
    EXPECT_FALSE(DDS_MonitoringQosPolicy_is_consistent(nullptr));
    EXPECT_FALSE(DDS_MonitoringDistributionSettings_is_consistent(nullptr));

    // Two NULL records are equal, while NULL against a real record is not, whichever side the NULL
    // is on.
    EXPECT_TRUE(DDS_MonitoringQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_MonitoringQosPolicy_equals(&m.policy, nullptr));
    EXPECT_FALSE(DDS_MonitoringEventDistributionSettings_equals(nullptr, &m.distribution().event_settings));
    EXPECT_TRUE(DDS_MonitoringMetricSelectionSeq_equals(nullptr, nullptr));
}

// Copies a policy in which every member differs from its default, then proves with one change at a
// time that equals looks at each of them. Without that second part, a member that both copy and
// equals ignored would go unnoticed.
TEST_F(QosMonitoring, CopyRoundTripAndEveryMemberCounts)
{
    Monitoring source;
    fillEverything(source);
    Monitoring target;
    // On success the copy returns its target pointer, and on failure NULL, so comparing with the
    // target checks both.
    ASSERT_EQ(DDS_MonitoringQosPolicy_copy(&target.policy, &source.policy), &target.policy);
    EXPECT_TRUE(DDS_MonitoringQosPolicy_equals(&target.policy, &source.policy));
    // Deep: the copy owns its own texts.
    EXPECT_NE(target.policy.application_name, source.policy.application_name);
    // The texts nested in the list entries must be separate as well. If they were shared, source
    // and target would both free the same memory at the end of the test.
    EXPECT_NE(DDS_MonitoringMetricSelectionSeq_get_reference(&target.metrics(), 0)->resource_selection,
              DDS_MonitoringMetricSelectionSeq_get_reference(&source.metrics(), 0)->resource_selection);
    // Copying into a target that already holds values (and onto itself) keeps it equal.
    ASSERT_EQ(DDS_MonitoringQosPolicy_copy(&target.policy, &source.policy), &target.policy);
    // Copying onto itself must not release a text before it has been read; the comparison with the
    // untouched source below would show the loss.
    ASSERT_EQ(DDS_MonitoringQosPolicy_copy(&target.policy, &target.policy), &target.policy);
    EXPECT_TRUE(DDS_MonitoringQosPolicy_equals(&target.policy, &source.policy));
    // And back to the defaults.
    Monitoring defaults;
    // The target now holds texts and lists that the defaults lack, so this copy has to clear
    // members and not merely overwrite them.
    ASSERT_EQ(DDS_MonitoringQosPolicy_copy(&target.policy, &defaults.policy), &target.policy);
    EXPECT_TRUE(DDS_MonitoringQosPolicy_equals(&target.policy, &defaults.policy));
    // A NULL text in the source leaves NULL in the target, not an empty string.
    EXPECT_EQ(target.policy.application_name, nullptr);

    // Finalize frees and clears every text.
    Monitoring finalized;
    // Filled first so that finalize has a text to release in each member checked below; on
    // defaults those members would be NULL anyway.
    fillEverything(finalized);
    DDS_MonitoringQosPolicy_finalize(&finalized.policy);
    EXPECT_EQ(finalized.policy.application_name, nullptr);
    EXPECT_EQ(finalized.distribution().dedicated_participant.participant_qos_profile_name, nullptr);
    EXPECT_EQ(finalized.distribution().publisher_qos_profile_name, nullptr);
    EXPECT_EQ(finalized.distribution().event_settings.datawriter_qos_profile_name, nullptr);
    EXPECT_EQ(finalized.distribution().periodic_settings.datawriter_qos_profile_name, nullptr);
    EXPECT_EQ(finalized.distribution().logging_settings.datawriter_qos_profile_name, nullptr);
    // The destructor will finalize this policy a second time, so it is put back into an
    // initialized state first.
    DDS_MonitoringQosPolicy_initialize(&finalized.policy);

    // One change in any member makes the policies differ.
    using Change = std::function<void(Monitoring &)>;
    // Each entry names a member and changes it away from the value that fillEverything gave it. A
    // member added to the policy needs a value there and an entry here. The name appears in the
    // failure message, since all entries run through the same two checks.
    const std::vector<std::pair<const char *, Change>> changes = {
        {"enable", [](Monitoring &m) { m.policy.enable = DDS_BOOLEAN_FALSE; }},
        {"application_name", [](Monitoring &m) { DDS_String_replace(&m.policy.application_name, nullptr); }},
        {"dedicated enable", [](Monitoring &m) { m.distribution().dedicated_participant.enable = DDS_BOOLEAN_TRUE; }},
        {"domain_id", [](Monitoring &m) { m.distribution().dedicated_participant.domain_id = 8; }},
        {"participant profile",
         [](Monitoring &m) {
             DDS_String_replace(&m.distribution().dedicated_participant.participant_qos_profile_name, "x");
         }},
        {"peers", [](Monitoring &m) { Monitoring::fill(m.distribution().dedicated_participant.collector_initial_peers, {"a"}); }},
        {"publisher profile", [](Monitoring &m) { DDS_String_replace(&m.distribution().publisher_qos_profile_name, "x"); }},
        {"event level", [](Monitoring &m) { m.distribution().event_settings.concurrency_level = 1; }},
        {"event profile",
         [](Monitoring &m) { DDS_String_replace(&m.distribution().event_settings.datawriter_qos_profile_name, "x"); }},
        {"event thread", [](Monitoring &m) { m.distribution().event_settings.thread.priority = 1; }},
        {"event period", [](Monitoring &m) { m.distribution().event_settings.publication_period.nanosec = 1; }},
        {"periodic profile",
         [](Monitoring &m) { DDS_String_replace(&m.distribution().periodic_settings.datawriter_qos_profile_name, nullptr); }},
        {"periodic thread", [](Monitoring &m) { m.distribution().periodic_settings.thread.stack_size = 1; }},
        {"polling period", [](Monitoring &m) { m.distribution().periodic_settings.polling_period.sec = 11; }},
        {"logging level", [](Monitoring &m) { m.distribution().logging_settings.concurrency_level = 4; }},
        {"most logs", [](Monitoring &m) { m.distribution().logging_settings.max_historical_logs = 1; }},
        {"logging profile",
         [](Monitoring &m) { DDS_String_replace(&m.distribution().logging_settings.datawriter_qos_profile_name, "x"); }},
        {"logging thread", [](Monitoring &m) { m.distribution().logging_settings.thread.mask = 0; }},
        {"logging period", [](Monitoring &m) { m.distribution().logging_settings.publication_period.sec = 1; }},
        {"selection name",
         [](Monitoring &m) {
             // Changes the name at index 1, so a comparison that stopped after the first selection
             // would be caught.
             DDS_String_replace(&DDS_MonitoringMetricSelectionSeq_get_reference(&m.metrics(), 1)->resource_selection, "y");
         }},
        {"enabled list",
         [](Monitoring &m) {
             // The same two texts in reverse order: {"a", "b"} becomes {"b", "a"}. The lists are
             // compared by position, not as sets.
             Monitoring::fill(DDS_MonitoringMetricSelectionSeq_get_reference(&m.metrics(), 0)->enabled_metrics_selection,
                              {"b", "a"});
         }},
        {"disabled list",
         [](Monitoring &m) {
             // Index 1 started with an empty disabled list, so this change is one of length, from
             // 0 entries to 1.
             Monitoring::fill(DDS_MonitoringMetricSelectionSeq_get_reference(&m.metrics(), 1)->disabled_metrics_selection,
                              {"z"});
         }},
        {"metrics length", [](Monitoring &m) { DDS_MonitoringMetricSelectionSeq_set_length(&m.metrics(), 1); }},
        {"middleware level", [](Monitoring &m) { m.policy.telemetry_data.logs.middleware_forwarding_level = 31; }},
        {"security level", [](Monitoring &m) { m.policy.telemetry_data.logs.security_event_forwarding_level = 31; }},
        {"service level", [](Monitoring &m) { m.policy.telemetry_data.logs.service_forwarding_level = 31; }},
        {"user level", [](Monitoring &m) { m.policy.telemetry_data.logs.user_forwarding_level = 31; }},
    };
    // Every round starts from a fresh copy of the source, so exactly one member differs and
    // earlier changes cannot hide a missed one.
    for (const auto &[name, change] : changes) {
        Monitoring changed;
        ASSERT_EQ(DDS_MonitoringQosPolicy_copy(&changed.policy, &source.policy), &changed.policy);
        change(changed);
        // Checked in both directions, because equality must not depend on which policy comes
        // first.
        EXPECT_FALSE(DDS_MonitoringQosPolicy_equals(&changed.policy, &source.policy)) << name;
        EXPECT_FALSE(DDS_MonitoringQosPolicy_equals(&source.policy, &changed.policy)) << name;
    }
}

// Every allocation of a deep copy may fail: the copy then gives NULL and names the failed member,
// and the partly copied target still finalizes without a leak.
TEST_F(QosMonitoring, CopyFailureAtEveryAllocation)
{
    Monitoring source;
    fillEverything(source);
    bool succeeded = false;
    unsigned int failures = 0;
    // Each round lets one more allocation succeed before one fails: with skip 0 the first
    // allocation fails, with skip 1 the second. Once skip reaches the number of allocations that a
    // copy makes, nothing fails and the loop ends. The limit of 200 only stops a copy that never
    // succeeds.
    for (unsigned int skip = 0; skip < 200 && !succeeded; ++skip) {
        // Built before the injection is switched on, so the failure strikes the copy and not the
        // setup. Its destructor finalizes the partly copied policy at the end of each round.
        Monitoring target;
        // A new capture for each round, so that a message from an earlier failure cannot satisfy
        // the check for this one.
        testsupport::LogCapture log;
        VOXOsapiHeap_injectFailures(skip, 1);
        DDS_MonitoringQosPolicy *result = DDS_MonitoringQosPolicy_copy(&target.policy, &source.policy);
        // Switched off straight after the copy; otherwise a failure that was not used up could hit
        // the checks below or a later round.
        VOXOsapiHeap_injectFailures(0, 0);
        // A result means that the injected failure was never reached, so every allocation has had
        // its turn. The copy must then also be complete.
        if (result != nullptr) {
            succeeded = true;
            EXPECT_TRUE(DDS_MonitoringQosPolicy_equals(&target.policy, &source.policy));
            continue;
        }
        ++failures;
        EXPECT_TRUE(log.contains("Failed to copy: ")) << "allocation " << skip;
        // The application name is the first member to allocate, so the very first failure must
        // name it. Reordering the copy would change this expectation.
        if (skip == 0) {
            EXPECT_TRUE(log.contains("DDS_MonitoringQosPolicy_copyI:ERROR: Failed to copy: application_name"))
                    << log.joined();
        }
    }
    // Without this check, reaching the limit of 200 rounds would look like a normal end of the
    // loop.
    EXPECT_TRUE(succeeded);
    EXPECT_GE(failures, 15u);  // every text, list and thread of the source
}

TEST_F(QosMonitoring, CopyWithoutMetricSelections)
{
    Monitoring source;
    fillEverything(source);
    Monitoring target;
    // The target gets a selection of its own that the source does not have, so it can be told
    // whether the copy touched the list.
    target.select("kept", {"k"});
    // With DDS_BOOLEAN_FALSE the metric selections of the target are left alone, while every other
    // member, the forwarding levels included, is still copied.
    ASSERT_EQ(DDS_MonitoringQosPolicy_copyI(&target.policy, &source.policy, DDS_BOOLEAN_FALSE), &target.policy);
    // The length is still 1, the target's own, and not the 2 of the source. The ASSERT also
    // protects the access to index 0 below.
    ASSERT_EQ(DDS_MonitoringMetricSelectionSeq_get_length(&target.metrics()), 1);
    EXPECT_STREQ(DDS_MonitoringMetricSelectionSeq_get_reference(&target.metrics(), 0)->resource_selection, "kept");
    EXPECT_TRUE(DDS_MonitoringLoggingForwardingSettings_equals(&target.policy.telemetry_data.logs,
                                                               &source.policy.telemetry_data.logs));
    EXPECT_TRUE(DDS_MonitoringDistributionSettings_equals(&target.distribution(), &source.distribution()));
    EXPECT_STREQ(target.policy.application_name, "app");
    // Everything else has been shown to match, so the metric selections account for this
    // difference.
    EXPECT_FALSE(DDS_MonitoringQosPolicy_equals(&target.policy, &source.policy));

    // The copy of the telemetry data alone does include the selections, which removes the last
    // difference and makes the whole policies equal.
    ASSERT_EQ(DDS_MonitoringTelemetryData_copy(&target.policy.telemetry_data, &source.policy.telemetry_data),
              &target.policy.telemetry_data);
    EXPECT_TRUE(DDS_MonitoringQosPolicy_equals(&target.policy, &source.policy));
}

// A consistency check's log lines: each expected text must appear in its line, in order.
void expectLines(const qostest::Checked &checked, bool expected, const std::vector<std::string> &texts,
                 const std::string &what)
{
    EXPECT_EQ(checked.result, expected) << what;
    // The number of lines must match exactly, so an unexpected extra message fails too. ASSERT
    // leaves this helper before the loop could index past the shorter list; the calling test goes
    // on with its next case.
    ASSERT_EQ(checked.lines.size(), texts.size()) << what;
    for (size_t i = 0; i < texts.size(); ++i) {
        // A search within the line, so a case may give just a part: "concurrency_level 0" matches
        // the message that goes on with the allowed range.
        EXPECT_NE(checked.lines[i].text.find(texts[i]), std::string::npos)
                << what << ": line " << i << " is '" << checked.lines[i].text << "', expected '" << texts[i] << "'";
    }
}

// Runs each case twice, against the distribution settings and against the whole policy. A failure
// yields the detail first and then one line for each enclosing record. The check stops at the
// first bad sub-record, in the order dedicated participant, periodic, event, logging, which the
// cases with two errors pin down.
TEST_F(QosMonitoring, DistributionConsistencyTable)
{
    using Settings = DDS_MonitoringDistributionSettings;
    // The detail is logged under the sub-record's own check, the sub-record's name under the whole.
    const std::string dedicated = "DDS_MonitoringDedicatedParticipantSettings_is_consistent:ERROR: Not supported: "
                                  "non-dedicated Participant";
    const std::string check = "DDS_MonitoringDistributionSettings_is_consistent:ERROR: Inconsistent qos: ";
    // The polling period is taken as a whole: {0, 0} fails, while {0, 1}, a single nanosecond,
    // passes.
    const std::string periodic = "DDS_MonitoringPeriodicDistributionSettings_is_consistent:ERROR: Inconsistent qos: "
                                 "polling_period must be greater than 0 seconds";
    // The limits belong to the allowed range: 1 and 100 pass, 0 and 101 fail, and the message
    // repeats the rejected value.
    const std::string event = "DDS_MonitoringEventDistributionSettings_is_consistent:ERROR: Inconsistent qos: ";
    // The logging settings share the concurrency range and add a limit on max_historical_logs:
    // 2147483647, the largest signed 32-bit value, passes and one more fails.
    const std::string logging = "DDS_MonitoringLoggingDistributionSettings_is_consistent:ERROR: Inconsistent qos: ";
    struct Case {
        const char *name;
        // Applied to settings that hold the defaults, so a case states only what it breaks.
        std::function<void(Settings &)> change;
        bool expected;
        // The lines expected from the distribution check; empty when the case passes. The line
        // from the policy check is appended in the loop.
        std::vector<std::string> lines;
    } cases[] = {
        {"defaults", [](Settings &) {}, true, {}},
        {"not dedicated", [](Settings &s) { s.dedicated_participant.enable = DDS_BOOLEAN_FALSE; }, false,
         {dedicated, check + "dedicated_participant"}},
        {"polling zero", [](Settings &s) { s.periodic_settings.polling_period = {0, 0}; }, false,
         {periodic, check + "periodic_settings"}},
        {"polling 1 ns", [](Settings &s) { s.periodic_settings.polling_period = {0, 1}; }, true, {}},
        {"polling negative", [](Settings &s) { s.periodic_settings.polling_period = {-1, 0}; }, true, {}},
        {"event level 0", [](Settings &s) { s.event_settings.concurrency_level = 0; }, false,
         {event + "concurrency_level 0 must be within [1,100]", check + "event_settings"}},
        {"event level 101", [](Settings &s) { s.event_settings.concurrency_level = 101; }, false,
         {event + "concurrency_level 101 must be within [1,100]", check + "event_settings"}},
        {"event level 1", [](Settings &s) { s.event_settings.concurrency_level = 1; }, true, {}},
        {"event level 100", [](Settings &s) { s.event_settings.concurrency_level = 100; }, true, {}},
        {"logging level 0", [](Settings &s) { s.logging_settings.concurrency_level = 0; }, false,
         {logging + "concurrency_level 0 must be within [1,100]", check + "logging_settings"}},
        {"logging level 101", [](Settings &s) { s.logging_settings.concurrency_level = 101; }, false,
         {logging + "concurrency_level 101 must be within [1,100]", check + "logging_settings"}},
        {"logging level 1", [](Settings &s) { s.logging_settings.concurrency_level = 1; }, true, {}},
        {"logging level 100", [](Settings &s) { s.logging_settings.concurrency_level = 100; }, true, {}},
        {"most logs 2147483647", [](Settings &s) { s.logging_settings.max_historical_logs = 2147483647u; }, true, {}},
        {"most logs 2147483648", [](Settings &s) { s.logging_settings.max_historical_logs = 2147483648u; }, false,
         {logging + "max_historical_logs 2147483648 must be smaller or equal than 2147483647",
          check + "logging_settings"}},
        {"event before logging",
         [](Settings &s) {
             // Both levels are invalid, but only the lines for the event settings are expected, so
             // the logging settings are not reached.
             s.event_settings.concurrency_level = 0;
             s.logging_settings.concurrency_level = 0;
         },
         false, {event + "concurrency_level 0", check + "event_settings"}},
        {"dedicated first",
         [](Settings &s) {
             // Two errors again: the dedicated participant is reported and the zero polling period
             // is not.
             s.dedicated_participant.enable = DDS_BOOLEAN_FALSE;
             s.periodic_settings.polling_period = {0, 0};
         },
         false, {dedicated, check + "dedicated_participant"}},
        {"periodic before event",
         [](Settings &s) {
             // The periodic settings are checked before the event settings, although the latter
             // come first in the saved XML.
             s.periodic_settings.polling_period = {0, 0};
             s.event_settings.concurrency_level = 0;
         },
         false, {periodic, check + "periodic_settings"}},
        {"no rule for the rest",
         [](Settings &s) {
             // Odd values in members without a rule of their own: a negative domain, a NULL peer,
             // a zero and a negative publication period and a negative stack size. All must pass
             // silently, so a new rule for one of them shows up here.
             s.dedicated_participant.domain_id = -5;
             Monitoring::fill(s.dedicated_participant.collector_initial_peers, {nullptr});
             s.event_settings.publication_period = {0, 0};
             s.logging_settings.publication_period = {-3, 0};
             s.logging_settings.thread.stack_size = -7;
         },
         true, {}},
    };
    for (const Case &c : cases) {
        // A new policy for each case, so that no change carries over into the next.
        Monitoring m;
        c.change(m.distribution());
        expectLines(qostest::check([&] { return DDS_MonitoringDistributionSettings_is_consistent(&m.distribution()) != 0; }),
                    c.expected, c.lines, c.name);
        // The policy check adds its own line naming the distribution settings.
        std::vector<std::string> policyLines = c.lines;
        // For the event level 0 this makes three lines: the range message, then event_settings,
        // then distribution_settings. A passing case stays without any.
        if (!c.expected) {
            policyLines.push_back("DDS_MonitoringQosPolicy_is_consistent:ERROR: Inconsistent qos: distribution_settings");
        }
        expectLines(qostest::check([&] { return DDS_MonitoringQosPolicy_is_consistent(&m.policy) != 0; }), c.expected,
                    policyLines, std::string(c.name) + " (policy)");
    }
}

TEST_F(QosMonitoring, DisabledDedicatedParticipantFailsWhateverEnableSays)
{
    // Leaving the policy itself disabled does not exempt its distribution settings from the check.
    for (DDS_Boolean enable : {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}) {
        Monitoring m;
        m.policy.enable = enable;
        m.distribution().dedicated_participant.enable = DDS_BOOLEAN_FALSE;
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_MonitoringQosPolicy_is_consistent(&m.policy));
        EXPECT_TRUE(log.contains("non-dedicated Participant"));
    }
}

// The selections are checked in index order, and within one selection the name comes before the
// enabled and disabled lists. Only the first problem is reported, with its index, followed by one
// line from the policy check.
TEST_F(QosMonitoring, MetricSelectionConsistencyTable)
{
    // Start of the detail message. With two NULL names at indexes 2 and 3, only index 2 is
    // expected. The rule is about NULL alone, so empty texts pass.
    const std::string detail = "DDS_MonitoringTelemetryData_is_consistent:ERROR: Inconsistent qos: ";
    const std::string policy = "DDS_MonitoringQosPolicy_is_consistent:ERROR: Inconsistent qos: telemetry_data";
    struct Case {
        const char *name;
        // Takes the whole Monitoring and not only the telemetry data, because select builds the
        // entries and the last case also changes the distribution settings.
        std::function<void(Monitoring &)> build;
        bool expected;
        std::vector<std::string> lines;
    } cases[] = {
        {"complete selections", [](Monitoring &m) { m.select("a", {"x"}, {"y"}).select("b"); }, true, {}},
        {"NULL name at index 2", [](Monitoring &m) { m.select("a").select("b").select(nullptr).select(nullptr); },
         false, {detail + "resource_selection at index 2 is NULL", policy}},
        {"NULL enabled text", [](Monitoring &m) { m.select("a", {"x", nullptr}); }, false,
         {detail + "enabled_metrics_selection at index 0 contains NULL strings", policy}},
        {"NULL disabled text", [](Monitoring &m) { m.select("a").select("b", {"x"}, {nullptr}); }, false,
         {detail + "disabled_metrics_selection at index 1 contains NULL strings", policy}},
        {"name checked before lists", [](Monitoring &m) { m.select(nullptr, {nullptr}, {nullptr}); }, false,
         {detail + "resource_selection at index 0 is NULL", policy}},
        {"empty texts pass", [](Monitoring &m) { m.select("", {""}, {""}); }, true, {}},
        {"distribution first",
         [](Monitoring &m) {
             // The NULL name would be an error by itself, but the distribution settings are
             // checked first, so no line about telemetry_data is expected. The three short texts
             // match the detail and its two enclosing records.
             m.select(nullptr);
             m.distribution().event_settings.concurrency_level = 0;
         },
         false, {"concurrency_level 0", "event_settings", "distribution_settings"}},
    };
    for (const Case &c : cases) {
        Monitoring m;
        c.build(m);
        expectLines(qostest::check([&] { return DDS_MonitoringQosPolicy_is_consistent(&m.policy) != 0; }), c.expected,
                    c.lines, c.name);
    }
}

// The defaults' thread element, indented for a member of a sub-element of "distribution_settings".
std::string defaultThread()
{
    // The same text serves the event, periodic and logging settings, whose thread elements sit at
    // the same depth. The num_uses element is absent, as expected for a default thread saved
    // without the private flag.
    return "         <thread>\n"
           "            <mask></mask>\n"
           "            <priority>-9999999</priority>\n"
           "            <stack_size>-1</stack_size>\n"
           "            <cpu_list>\n"
           "            </cpu_list>\n"
           "            <cpu_rotation>THREAD_SETTINGS_CPU_NO_ROTATION</cpu_rotation>\n"
           "         </thread>\n";
}

// Builds a time element at the same depth as defaultThread, with the name used for both tags. The
// nanoseconds are fixed at 0, so it suits only whole seconds: period("polling_period", 5) gives
// sec 5 and nanosec 0.
std::string period(const char *name, int sec)
{
    return std::string("         <") + name + ">\n            <sec>" + std::to_string(sec) +
           "</sec>\n            <nanosec>0</nanosec>\n         </" + name + ">\n";
}

// Without a base there is nothing to compare with, so the defaults are written in full. Members
// that are NULL, such as application_name and the profile names, are left out, while empty lists
// still get their opening and closing tags.
TEST_F(QosMonitoring, SaveDefaultsWithoutBase)
{
    Monitoring m;
    const auto saved = saveToString(
            [&](VOXXMLSaveContext *c) { DDS_MonitoringQosPolicy_save(&m.policy, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_FALSE(saved.failed);
    const std::string expected =
            "<monitoring>\n"
            "   <enable>false</enable>\n"
            "   <distribution_settings>\n"
            "      <dedicated_participant>\n"
            "         <enable>true</enable>\n"
            "         <domain_id>2</domain_id>\n"
            "         <collector_initial_peers>\n"
            "         </collector_initial_peers>\n"
            "      </dedicated_participant>\n"
            "      <event_settings>\n"
            "         <concurrency_level>5</concurrency_level>\n" +
            defaultThread() + period("publication_period", 1) +
            "      </event_settings>\n"
            "      <periodic_settings>\n" +
            defaultThread() + period("polling_period", 5) +
            "      </periodic_settings>\n"
            "      <logging_settings>\n"
            "         <concurrency_level>5</concurrency_level>\n"
            "         <max_historical_logs>128</max_historical_logs>\n" +
            defaultThread() + period("publication_period", 1) +
            "      </logging_settings>\n"
            "   </distribution_settings>\n"
            "   <telemetry_data>\n"
            "      <metrics>\n"
            "      </metrics>\n"
            "      <logs>\n"
            "         <middleware_forwarding_level>WARNING</middleware_forwarding_level>\n"
            "         <security_event_forwarding_level>WARNING</security_event_forwarding_level>\n"
            "         <service_forwarding_level>WARNING</service_forwarding_level>\n"
            "         <user_forwarding_level>WARNING</user_forwarding_level>\n"
            "      </logs>\n"
            "   </telemetry_data>\n"
            "</monitoring>\n";
    // Compared as one whole text, so the order of the elements and the indentation are pinned as
    // well.
    EXPECT_EQ(saved.text, expected);
}

TEST_F(QosMonitoring, SaveAgainstBase)
{
    Monitoring m, base;
    // Captures m and base by reference, so each call saves their current state and the test can
    // change m between calls.
    auto save = [&](DDS_Boolean print_private = DDS_BOOLEAN_FALSE) {
        return saveToString(
                [&](VOXXMLSaveContext *c) { DDS_MonitoringQosPolicy_save(&m.policy, &base.policy, print_private, c); });
    };
    // Two equal policies give no output at all, not even an empty monitoring element.
    EXPECT_EQ(save().text, "");

    // A single differing leaf brings out just the elements that enclose it; its equal siblings,
    // such as the thread and the publication period, are left out.
    m.distribution().event_settings.concurrency_level = 9;
    EXPECT_EQ(save().text,
              "<monitoring>\n"
              "   <distribution_settings>\n"
              "      <event_settings>\n"
              "         <concurrency_level>9</concurrency_level>\n"
              "      </event_settings>\n"
              "   </distribution_settings>\n"
              "</monitoring>\n");

    // Leaves that differ, strings included; telemetry with only the differing level.
    DDS_MonitoringQosPolicy_copy(&m.policy, &base.policy);
    // The character < has to be escaped in XML, so the text is expected as a&lt;b.
    DDS_String_replace(&m.policy.application_name, "a<b");
    DDS_String_replace(&m.distribution().publisher_qos_profile_name, "lib::pub");
    Monitoring::fill(m.distribution().dedicated_participant.collector_initial_peers, {"udpv4://127.0.0.1"});
    // Differs from the base, so it is written even though print_private is false, but inside an
    // XML comment.
    m.distribution().periodic_settings.thread.num_uses = 3;
    // Only this level differs from the base's 31, so logs holds one element, with 255 written as
    // DEBUG.
    m.policy.telemetry_data.logs.service_forwarding_level = 255;
    EXPECT_EQ(save().text,
              "<monitoring>\n"
              "   <application_name>a&lt;b</application_name>\n"
              "   <distribution_settings>\n"
              "      <dedicated_participant>\n"
              "         <collector_initial_peers>\n"
              "            <element>udpv4://127.0.0.1</element>\n"
              "         </collector_initial_peers>\n"
              "      </dedicated_participant>\n"
              "      <publisher_qos_profile_name>lib::pub</publisher_qos_profile_name>\n"
              "      <periodic_settings>\n"
              "         <thread>\n"
              "            <!--\n"
              "            <num_uses>3</num_uses>\n"
              "            -->\n"
              "         </thread>\n"
              "      </periodic_settings>\n"
              "   </distribution_settings>\n"
              "   <telemetry_data>\n"
              "      <logs>\n"
              "         <service_forwarding_level>DEBUG</service_forwarding_level>\n"
              "      </logs>\n"
              "   </telemetry_data>\n"
              "</monitoring>\n");
}

// Unlike the leaves, the metric list is not reduced to its differences: once the lists differ,
// every selection is written, including those that the base has too.
TEST_F(QosMonitoring, SaveMetricsWritesEverySelection)
{
    Monitoring m, base;
    base.select("same", {"x"});
    // Index 0 equals the base's entry and still has to appear in the output. The second entry has
    // no name, so its resource_selection element is missing, while its empty enabled list is
    // written as an empty element.
    m.select("same", {"x"}).select(nullptr, {}, {"off"});
    const auto saved = saveToString(
            [&](VOXXMLSaveContext *c) { DDS_MonitoringTelemetryData_save(&m.policy.telemetry_data, &base.policy.telemetry_data, c); });
    EXPECT_EQ(saved.text,
              "<telemetry_data>\n"
              "   <metrics>\n"
              "      <element>\n"
              "         <resource_selection>same</resource_selection>\n"
              "         <enabled_metrics_selection>\n"
              "            <element>x</element>\n"
              "         </enabled_metrics_selection>\n"
              "         <disabled_metrics_selection>\n"
              "         </disabled_metrics_selection>\n"
              "      </element>\n"
              "      <element>\n"
              "         <enabled_metrics_selection>\n"
              "         </enabled_metrics_selection>\n"
              "         <disabled_metrics_selection>\n"
              "            <element>off</element>\n"
              "         </disabled_metrics_selection>\n"
              "      </element>\n"
              "   </metrics>\n"
              "</telemetry_data>\n");
}

TEST_F(QosMonitoring, SaveLevelWithoutTextFailsLeavesLogsOpenAndClosesTheOuterElements)
{
    Monitoring m;
    // Given in the order of writing: 0, 1 and 127 have the texts SILENT, EMERGENCY and
    // INFORMATIONAL, but 2 has none. With the bad value last, the three elements before it are
    // already written when the save fails.
    m.policy.telemetry_data.logs = {0, 1, 127, 2};
    testsupport::LogCapture log;
    const auto saved = saveToString(
            [&](VOXXMLSaveContext *c) { DDS_MonitoringTelemetryData_save(&m.policy.telemetry_data, nullptr, c); });
    EXPECT_TRUE(saved.failed);
    const std::string head = "<telemetry_data>\n   <metrics>\n   </metrics>\n   <logs>\n"
                             "      <middleware_forwarding_level>SILENT</middleware_forwarding_level>\n"
                             "      <security_event_forwarding_level>EMERGENCY</security_event_forwarding_level>\n"
                             "      <service_forwarding_level>INFORMATIONAL</service_forwarding_level>\n";
    // Nothing more is written inside "logs" once the save has failed: "logs" stays open, while
    // "telemetry_data" is still closed.
    ASSERT_EQ(saved.text.rfind(head, 0), 0u) << saved.text;
    // Searches only the part after the known head, that is, what was written once the failure had
    // occurred.
    EXPECT_EQ(saved.text.substr(head.size()).find("</logs>"), std::string::npos);
    EXPECT_EQ(saved.text.substr(head.size()).find("user_forwarding_level"), std::string::npos);
    EXPECT_NE(saved.text.substr(head.size()).find("</telemetry_data>\n"), std::string::npos);
    // The failure is reported once; the elements that are closed afterwards add no further message
    // about logs.
    EXPECT_EQ(log.count("logs"), 1u);
    EXPECT_TRUE(log.contains("user_forwarding_level"));

    // In the whole policy the failure stops the save the same way.
    const auto policy = saveToString(
            [&](VOXXMLSaveContext *c) { DDS_MonitoringQosPolicy_save(&m.policy, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_TRUE(policy.failed);
    EXPECT_EQ(policy.text.find("</logs>"), std::string::npos);
    EXPECT_NE(policy.text.find("</telemetry_data>"), std::string::npos);
    // The distribution settings come before the telemetry data, so they were complete when the
    // failure occurred.
    EXPECT_NE(policy.text.find("</distribution_settings>"), std::string::npos);
    EXPECT_NE(policy.text.find("</monitoring>\n"), std::string::npos);

    // A level equal to the base's is not written, so it cannot fail.
    Monitoring base;
    // Takes over all four levels, the one without a text included, so that this level no longer
    // differs from the base.
    base.policy.telemetry_data.logs = m.policy.telemetry_data.logs;
    // Makes one level differ, 0 against 31, so that the save still has something to write and the
    // success is not that of an empty output.
    base.policy.telemetry_data.logs.middleware_forwarding_level = 31;
    const auto againstBase = saveToString([&](VOXXMLSaveContext *c) {
        DDS_MonitoringTelemetryData_save(&m.policy.telemetry_data, &base.policy.telemetry_data, c);
    });
    EXPECT_FALSE(againstBase.failed);
    EXPECT_EQ(againstBase.text,
              "<telemetry_data>\n   <logs>\n      <middleware_forwarding_level>SILENT</middleware_forwarding_level>\n"
              "   </logs>\n</telemetry_data>\n");
}

// Covers two things: a context already marked as failed stays without output, and the private flag
// is passed down to the thread settings.
TEST_F(QosMonitoring, SaveAfterFailureWritesNothing)
{
    Monitoring m;
    fillEverything(m);
    const auto saved = saveToString([&](VOXXMLSaveContext *c) {
        // Set before the save starts, so the save has to look at the error before it writes its
        // first element.
        c->error = 1;
        DDS_MonitoringQosPolicy_save(&m.policy, nullptr, DDS_BOOLEAN_TRUE, c);
    });
    EXPECT_EQ(saved.text, "");
    // The private flag reaches every thread element.
    const auto priv = saveToString(
            [&](VOXXMLSaveContext *c) { DDS_MonitoringQosPolicy_save(&m.policy, nullptr, DDS_BOOLEAN_TRUE, c); });
    // The filled threads have other members changed but keep num_uses at 0, so each thread element
    // contributes this exact text when the private flag is set.
    size_t uses = 0;
    // Each search starts one character after the previous hit; starting at the hit itself would
    // find it again forever.
    for (size_t at = priv.text.find("<num_uses>0</num_uses>"); at != std::string::npos;
         at = priv.text.find("<num_uses>0</num_uses>", at + 1)) {
        ++uses;
    }
    // One for each of the event, periodic and logging threads. A new thread member in the policy
    // would raise this number.
    EXPECT_EQ(uses, 3u);
}

}  // namespace
