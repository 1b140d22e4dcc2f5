// Asynchronous publisher, batch and topic-query dispatch: defaults, copies with their CPU lists,
// the consistency tables, core round trips and saves against a base.
#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_qos_async.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::expectCheck;
using qostest::saveToString;

namespace {

// Checks three policies, the asynchronous publisher, batch and topic-query dispatch, along the
// same path: defaults, equality, conversion to the core's form and back, and saving with and
// without a base. Batch and topic-query dispatch also have tables of consistent and inconsistent
// settings. The asynchronous publisher's thread settings contain CPU lists, so each such policy is
// initialized before use and finalized at the end of its test. The policies differ in how they
// treat nulls and boolean flags, and the tests fix those differences on purpose.
class QosAsync : public testsupport::HeapCheckedTest {};

constexpr DDS_Duration_t kInfinite = DDS_DURATION_INFINITE_INITIALIZER;

// Replaces the list's length with the number of CPUs given and then fills each slot. The function
// must return void for ASSERT_TRUE to compile, and a failure there leaves only this helper, not
// the calling test.
void addCpus(DDS_ThreadSettings_t &t, std::initializer_list<DDS_Long> cpus)
{
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&t.cpu_list, static_cast<DDS_Long>(cpus.size()),
                                          static_cast<DDS_Long>(cpus.size())));
    DDS_Long i = 0;
    for (DDS_Long cpu : cpus) {
        *DDS_LongSeq_get_reference(&t.cpu_list, i++) = cpu;
    }
}

TEST_F(QosAsync, AsynchronousPublisherCopyEqualsAndCoreRoundTrip)
{
    DDS_AsynchronousPublisherQosPolicy a, b;
    DDS_AsynchronousPublisherQosPolicy_initialize(&a);
    DDS_AsynchronousPublisherQosPolicy_initialize(&b);
    EXPECT_FALSE(a.disable_asynchronous_write);
    EXPECT_EQ(a.thread.priority, DDS_THREAD_SETTINGS_PRIORITY_DEFAULT);
    EXPECT_EQ(a.asynchronous_batch_blocking_kind, DDS_SEMAPHORE_BLOCKING_KIND);
    EXPECT_TRUE(DDS_AsynchronousPublisherQosPolicy_equals(&a, &b));
    // Two nulls are not equal for this policy, unlike the batch policy, where they are.
    EXPECT_FALSE(DDS_AsynchronousPublisherQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_AsynchronousPublisherQosPolicy_equals(&a, nullptr));

    a.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
    a.asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND;
    a.asynchronous_batch_thread.priority = 12;
    a.topic_query_publication_thread.mask = DDS_THREAD_SETTINGS_STDIO;
    // Given in descending order on purpose: the core keeps the CPUs as a bitmap, which loses the
    // order.
    addCpus(a.thread, {3, 1});
    EXPECT_FALSE(DDS_AsynchronousPublisherQosPolicy_equals(&a, &b));
    // The copy returns its destination. Both policies are finalized at the end, so the CPU list
    // has to be duplicated and not shared.
    ASSERT_EQ(DDS_AsynchronousPublisherQosPolicy_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_AsynchronousPublisherQosPolicy_equals(&a, &b));

    DAVEAsynchronousPublisherQosPolicy core {};
    ASSERT_EQ(DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&a, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.disableAsynchronousBatch, 1);
    EXPECT_EQ(core.asynchronousBatchBlockingKind, 1);
    EXPECT_EQ(core.asynchronousBatchThread.priority, 12);
    EXPECT_EQ(core.topicQueryPublicationThread.options, DDS_THREAD_SETTINGS_STDIO);
    EXPECT_EQ(core.thread.stackSize, -1);
    DDS_AsynchronousPublisherQosPolicy back;
    DDS_AsynchronousPublisherQosPolicy_initialize(&back);
    ASSERT_EQ(DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    // The CPUs went in as 3, 1 and come back as 1, 3, so equality must not depend on the order in
    // which they were added.
    EXPECT_TRUE(DDS_AsynchronousPublisherQosPolicy_equals(&a, &back));
    ASSERT_EQ(DDS_LongSeq_get_length(&back.thread.cpu_list), 2);
    EXPECT_EQ(DDS_LongSeq_get(&back.thread.cpu_list, 0), 1);  // ascending from the bitmap

    // A flag byte other than 1 is not "exactly true" for the core.
    a.disable_asynchronous_write = 2;
    // 2 matches no known blocking kind, which sets up the failing conversion below.
    a.asynchronous_batch_blocking_kind = static_cast<DDS_AsynchronousBatchBlockingKind>(2);
    // A recognizable value that shows whether the remaining fields are converted in spite of the
    // unknown kind.
    a.thread.priority = 44;
    // Set beforehand so that the check below can tell "left unchanged" from "overwritten".
    core.asynchronousBatchBlockingKind = 1;
    {
        testsupport::LogCapture log;
        // A bad kind fails the call but does not undo it: the kind in the target keeps its old
        // value of 1, while the write flag and the thread priority are already the new ones.
        // Callers cannot take an error to mean an untouched target.
        EXPECT_EQ(DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&a, &core),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("Failed to set blocking kind (unknown kind)"));
        EXPECT_EQ(core.asynchronousBatchBlockingKind, 1);
        EXPECT_EQ(core.disableAsynchronousWrite, 0);
        EXPECT_EQ(core.thread.priority, 44);
        // The same rule in the other direction: 5 is unknown, so the spin kind set earlier
        // remains, yet priority 44 arrives.
        core.asynchronousBatchBlockingKind = 5;
        EXPECT_EQ(DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy(&back, &core),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(back.asynchronous_batch_blocking_kind, DDS_SPIN_BLOCKING_KIND);
        EXPECT_EQ(back.thread.priority, 44);
    }

    // get_default empties owned CPU lists instead of dropping them.
    DDS_AsynchronousPublisherQosPolicy_get_default(&b);
    DDS_AsynchronousPublisherQosPolicy defaults;
    DDS_AsynchronousPublisherQosPolicy_initialize(&defaults);
    EXPECT_TRUE(DDS_AsynchronousPublisherQosPolicy_equals(&b, &defaults));

    testsupport::LogCapture log;
    // A null on either side makes this copy return null, and each side is reported by its
    // parameter name.
    EXPECT_EQ(DDS_AsynchronousPublisherQosPolicy_copy(nullptr, &a), nullptr);
    EXPECT_EQ(DDS_AsynchronousPublisherQosPolicy_copy(&b, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    EXPECT_TRUE(log.contains("Bad parameter: src"));
    // core is not in this list; it is a plain local value that the test never finalizes.
    for (auto *p : {&a, &b, &back, &defaults}) {
        DDS_AsynchronousPublisherQosPolicy_finalize(p);
    }
}

TEST_F(QosAsync, AsynchronousPublisherSave)
{
    DDS_AsynchronousPublisherQosPolicy p, base;
    DDS_AsynchronousPublisherQosPolicy_initialize(&p);
    DDS_AsynchronousPublisherQosPolicy_initialize(&base);
    // A policy equal to its base writes nothing at all, not even the outer tag.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *ctx) {
                  DDS_AsynchronousPublisherQosPolicy_save(&p, &base, DDS_BOOLEAN_FALSE, ctx);
              }).text,
              "");
    // With a null base there is nothing to compare against, so every expected tag appears although
    // all values are defaults.
    const std::string all = saveToString([&](VOXXMLSaveContext *ctx) {
                                DDS_AsynchronousPublisherQosPolicy_save(&p, nullptr, DDS_BOOLEAN_FALSE, ctx);
                            }).text;
    for (const char *tag : {"<asynchronous_publisher>", "<disable_asynchronous_write>false", "<thread>",
                            "<asynchronous_batch_thread>", "DDS_SEMAPHORE_BLOCKING_KIND",
                            "<topic_query_publication_thread>", "</asynchronous_publisher>"}) {
        EXPECT_NE(all.find(tag), std::string::npos) << tag << "\n" << all;
    }
    p.disable_topic_query_publication = DDS_BOOLEAN_TRUE;
    const std::string diff = saveToString([&](VOXXMLSaveContext *ctx) {
                                 DDS_AsynchronousPublisherQosPolicy_save(&p, &base, DDS_BOOLEAN_FALSE, ctx);
                             }).text;
    EXPECT_NE(diff.find("<disable_topic_query_publication>true</disable_topic_query_publication>"),
              std::string::npos)
            << diff;
    // "thread>" is the ending of all three thread tags, so one search shows that no unchanged
    // thread settings were written.
    EXPECT_EQ(diff.find("thread>"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("blocking_kind"), std::string::npos) << diff;

    // An invalid kind equal to the base's is not written; without a base it fails the save.
    p.asynchronous_batch_blocking_kind = base.asynchronous_batch_blocking_kind =
            static_cast<DDS_AsynchronousBatchBlockingKind>(2);
    const auto same = saveToString([&](VOXXMLSaveContext *ctx) {
        DDS_AsynchronousPublisherQosPolicy_save(&p, &base, DDS_BOOLEAN_FALSE, ctx);
    });
    EXPECT_FALSE(same.failed);
    // The element is still written because disable_topic_query_publication, set earlier, differs
    // from the base.
    EXPECT_NE(same.text.find("</asynchronous_publisher>"), std::string::npos);
    // Created only now, so the message searched for below must come from the save without a base.
    testsupport::LogCapture log;
    const auto failed = saveToString([&](VOXXMLSaveContext *ctx) {
        DDS_AsynchronousPublisherQosPolicy_save(&p, nullptr, DDS_BOOLEAN_FALSE, ctx);
    });
    EXPECT_TRUE(failed.failed);
    // The save stops at the bad field, so the text is left without its closing tag.
    EXPECT_EQ(failed.text.find("</asynchronous_publisher>"), std::string::npos);
    EXPECT_TRUE(log.contains("found inconsistent entity asynchronous_publisher, field asynchronous_batch_blocking_kind"));
    DDS_AsynchronousPublisherQosPolicy_finalize(&p);
    DDS_AsynchronousPublisherQosPolicy_finalize(&base);
}

TEST_F(QosAsync, BatchConsistency)
{
    // The limits count only when batching is enabled: 0 samples pass in the first row and fail in
    // the second. Data size and sample count cannot both be unlimited, but one finite limit is
    // enough, as 1024 bytes or 10 samples show. Metadata must be unlimited or at least 8, since 7
    // is refused.
    struct Case {
        DDS_Boolean enable;
        DDS_Long data, meta, samples;
        bool expected;
        const char *message;
    } cases[] = {
        {0, 1024, -1, 0, true, ""},
        {1, 1024, -1, 0, false, "inconsistent QoS policy: max_samples"},
        {1, -1, -1, -1, false, "inconsistent QoS policies: max_data_bytes and max_samples"},
        {1, 0, -1, -1, false, "inconsistent QoS policy: max_data_bytes"},
        {1, 1024, 7, -1, false, "inconsistent QoS policy: max_meta_data_bytes"},
        {1, 1024, 8, -1, true, ""},
        {1, -1, -1, 10, true, ""},
        {1, -2, -1, 10, false, "inconsistent QoS policy: max_data_bytes"},
    };
    for (const Case &c : cases) {
        DDS_BatchQosPolicy p;
        // Starts from the defaults so that a row's outcome depends only on the four fields it
        // sets.
        DDS_BatchQosPolicy_get_default(&p);
        p.enable = c.enable;
        p.max_data_bytes = c.data;
        p.max_meta_data_bytes = c.meta;
        p.max_samples = c.samples;
        expectCheck(check([&] { return DDS_BatchQosPolicy_is_consistentI(&p) != 0; }), c.expected, c.message,
                    std::to_string(c.data) + "/" + std::to_string(c.meta) + "/" + std::to_string(c.samples));
    }
}

TEST_F(QosAsync, BatchEqualsCoreAndSave)
{
    DDS_BatchQosPolicy p, base;
    DDS_BatchQosPolicy_get_default(&p);
    DDS_BatchQosPolicy_get_default(&base);
    EXPECT_EQ(p.max_data_bytes, 1024);
    EXPECT_TRUE(p.thread_safe_write);
    EXPECT_TRUE(DDS_BatchQosPolicy_equals(&p, &p));
    // Nulls compare equal here, in contrast to the other two policies in these tests.
    EXPECT_TRUE(DDS_BatchQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_BatchQosPolicy_equals(&p, nullptr));

    p.enable = DDS_BOOLEAN_TRUE;
    p.max_flush_delay = {0, 500};
    // Any value that is not 0 should reach the core as 1 here. The asynchronous publisher is
    // stricter and turns a flag of 2 into 0.
    p.thread_safe_write = 3;
    DAVEBatchQosPolicy core {};
    DDS_BatchQosPolicy_to_presentation_qos_policy(&p, &core);
    EXPECT_EQ(core.enable, 1);
    EXPECT_EQ(core.maxDataBytes, 1024);
    EXPECT_EQ(core.maxSamples, -1);
    EXPECT_EQ(core.threadSafeWrite, 1);
    DDS_BatchQosPolicy back {};
    DDS_BatchQosPolicy_from_presentation_qos_policy(&back, &core);
    // The round trip returns 1 where p held 3, so p is brought to the same form before the
    // comparison. The 500 ns flush delay must survive as it is.
    p.thread_safe_write = DDS_BOOLEAN_TRUE;
    EXPECT_TRUE(DDS_BatchQosPolicy_equals(&back, &p)) << back.max_flush_delay.nanosec;

    const std::string all =
            saveToString([&](VOXXMLSaveContext *ctx) { DDS_BatchQosPolicy_save(&base, nullptr, ctx); }).text;
    EXPECT_NE(all.find("<max_meta_data_bytes>LENGTH_UNLIMITED</max_meta_data_bytes>"), std::string::npos) << all;
    EXPECT_NE(all.find("<max_samples>LENGTH_UNLIMITED</max_samples>"), std::string::npos) << all;
    EXPECT_NE(all.find("<max_flush_delay>"), std::string::npos) << all;
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *ctx) { DDS_BatchQosPolicy_save(&base, &base, ctx); }).text, "");
    const std::string diff =
            saveToString([&](VOXXMLSaveContext *ctx) { DDS_BatchQosPolicy_save(&p, &base, ctx); }).text;
    EXPECT_NE(diff.find("<enable>true</enable>"), std::string::npos) << diff;
    // max_samples is the same in both policies, so it must be missing even though other fields are
    // written.
    EXPECT_EQ(diff.find("max_samples"), std::string::npos) << diff;
}

TEST_F(QosAsync, TopicQueryDispatchConsistency)
{
    // Batch and channels matter only when dispatch is enabled: channel masks 0 and 1 fail while 3
    // passes, so the bit of value 2 is the one required. Period and samples are checked even when
    // it is disabled. The period may be infinite or up to 31536000 s, which is 365 days, and one
    // nanosecond more fails. Samples may be -1 or from 1 to 100000000.
    struct Case {
        DDS_Boolean enable, batch;
        DDS_UnsignedLong channels;
        DDS_Duration_t period;
        DDS_Long samples;
        bool expected;
        const char *message;
    } cases[] = {
        {1, 1, 0xFFFFFFFFu, {1, 0}, -1, false,
         "inconsistent QoS policies: topic_query_dispatch and batch. Both policies currently not supported together"},
        {1, 0, 0, {1, 0}, -1, false, "topic_query_dispatch and enabled_builtin_channels. the service request channel"},
        {1, 0, 1, {1, 0}, -1, false, "enabled_builtin_channels"},
        {1, 0, 0xFFFFFFFFu, {1, 0}, -1, true, ""},
        {1, 0, 3, {1, 0}, -1, true, ""},
        {0, 1, 0, {31536000, 0}, 1, true, ""},
        {0, 0, 0, {0, 0}, 100000000, true, ""},
        {0, 0, 0, kInfinite, -1, true, ""},
        {0, 0, 0, {31536000, 1}, -1, false, "inconsistent QoS policy: publication_period"},
        {0, 0, 0, DDS_DURATION_AUTO_INITIALIZER, -1, false, "inconsistent QoS policy: publication_period"},
        {0, 0, 0, {1, 0}, 0, false, "inconsistent QoS policy: samples_per_period"},
        {0, 0, 0, {1, 0}, 100000001, false, "inconsistent QoS policy: samples_per_period"},
    };
    for (const Case &c : cases) {
        // The initializer follows the struct's field order, enable, period, samples, which differs
        // from the order of the table's columns.
        const DDS_TopicQueryDispatchQosPolicy p = {c.enable, c.period, c.samples};
        expectCheck(check([&] {
                        // Batching and the channel mask are settings outside this policy, so the
                        // check takes them as extra arguments.
                        return DDS_TopicQueryDispatchQosPolicy_is_consistentI(&p, c.batch, c.channels) != 0;
                    }),
                    c.expected, c.message, c.message);
    }
}

TEST_F(QosAsync, TopicQueryDispatchCopyCoreAndSave)
{
    DDS_TopicQueryDispatchQosPolicy p, base;
    DDS_TopicQueryDispatchQosPolicy_initialize(&p);
    DDS_TopicQueryDispatchQosPolicy_get_default(&base);
    // p comes from initialize and base from get_default; the two must agree on every compared
    // field.
    EXPECT_TRUE(DDS_TopicQueryDispatchQosPolicy_equals(&p, &base));
    EXPECT_FALSE(DDS_TopicQueryDispatchQosPolicy_equals(nullptr, nullptr));
    EXPECT_EQ(p.publication_period.sec, 1);
    EXPECT_EQ(p.samples_per_period, -1);

    p.enable = DDS_BOOLEAN_TRUE;
    p.samples_per_period = 20;
    {
        testsupport::LogCapture log;
        DDS_TopicQueryDispatchQosPolicy target = p;
        // A null source returns the target unchanged, whereas a null target returns null. The
        // asynchronous publisher's copy returns null in both cases, so callers cannot treat the
        // two alike.
        EXPECT_EQ(DDS_TopicQueryDispatchQosPolicy_copy(&target, nullptr), &target);
        EXPECT_TRUE(DDS_TopicQueryDispatchQosPolicy_equals(&target, &p));
        EXPECT_EQ(DDS_TopicQueryDispatchQosPolicy_copy(nullptr, &p), nullptr);
        EXPECT_TRUE(log.contains("Bad parameter: src"));
        EXPECT_TRUE(log.contains("Bad parameter: self"));
        // A real copy after the refused ones shows that the target is replaced in full.
        ASSERT_EQ(DDS_TopicQueryDispatchQosPolicy_copy(&target, &base), &target);
        EXPECT_TRUE(DDS_TopicQueryDispatchQosPolicy_equals(&target, &base));
    }

    DAVETopicQueryDispatchQosPolicy core {};
    EXPECT_EQ(DDS_TopicQueryDispatchQosPolicy_to_presentation_qos_policy(&p, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.enable, 1);
    EXPECT_EQ(core.samplesPerPeriod, 20);
    DDS_TopicQueryDispatchQosPolicy back {};
    EXPECT_EQ(DDS_TopicQueryDispatchQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    // The structure started zeroed, so the enable flag, the period and the 20 samples must all
    // have come through the core form.
    EXPECT_TRUE(DDS_TopicQueryDispatchQosPolicy_equals(&back, &p));

    const std::string all = saveToString([&](VOXXMLSaveContext *ctx) {
                                DDS_TopicQueryDispatchQosPolicy_save(&base, nullptr, ctx);
                            }).text;
    // Here -1 is saved as a number, while the batch policy writes its unlimited counts as
    // LENGTH_UNLIMITED.
    EXPECT_NE(all.find("<samples_per_period>-1</samples_per_period>"), std::string::npos) << all;
    EXPECT_NE(all.find("<publication_period>"), std::string::npos) << all;
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *ctx) { DDS_TopicQueryDispatchQosPolicy_save(&base, &base, ctx); })
                      .text,
              "");
    const std::string diff = saveToString([&](VOXXMLSaveContext *ctx) {
                                 DDS_TopicQueryDispatchQosPolicy_save(&p, &base, ctx);
                             }).text;
    EXPECT_NE(diff.find("<samples_per_period>20</samples_per_period>"), std::string::npos) << diff;
    // The period equals the base's, so it must stay out of the difference.
    EXPECT_EQ(diff.find("publication_period"), std::string::npos) << diff;
}

}  // namespace
