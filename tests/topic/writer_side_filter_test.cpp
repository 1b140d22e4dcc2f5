// Writer-side filtering: a writer compiles, through the writer functions of the filter class, the
// content filter each remote reader announces and sends the reader only the samples that pass
// (a GAP for the others), counted per reader in its protocol status. A reader whose class the
// writer's participant does not have (or has without writer functions) gets every sample and
// filters them itself.
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "test_support.h"
#include "topic_fixture.h"

namespace {

using namespace std::chrono_literals;
using topictest::Num;
using topictest::TopicFixture;

using Cookie = std::array<DDS_Octet, 16>;

// Turns a cookie into a fixed-size key that std::map can order. At most 16 octets are copied; a
// shorter cookie leaves the tail zero, and octets past the sixteenth are ignored. Compile and
// finalize both go through here, so they agree on the key of a reader.
Cookie cookieOf(const DDS_Cookie_t *cookie)
{
    Cookie key{};
    // The cast only drops const for the accessor calls; the loop reads and never writes.
    auto *seq = const_cast<DDS_OctetSeq *>(&cookie->value);
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(seq) && i < 16; ++i) {
        key[static_cast<std::size_t>(i)] = *DDS_OctetSeq_get_reference(seq, i);
    }
    return key;
}

/* The writer side of the "threshold" class: per reader cookie, the x a sample must pass. */
struct ThresholdWriter {
    // An entry appears when writerCompile accepts a filter and goes in writerFinalize. Iteration
    // order is stable, which the two passes of writerEvaluate rely on.
    std::map<Cookie, int32_t> readers;
    // Result buffer reused by every evaluation of this writer. writerEvaluate hands out its
    // address, so the next evaluation overwrites what the previous one returned.
    DDS_CookieSeq passing = DDS_SEQUENCE_INITIALIZER;
};

/* Evaluations the writer side made (all the writers of the process). */
std::mutex g_evaluationsMutex;
// Guarded by g_evaluationsMutex. It rises by one per writerEvaluate call, however many readers
// that call covers.
int g_evaluations = 0;

// Allocates the state that the other writer functions get back as writerData. It is owned through
// that pointer until writerDetach deletes it.
DDS_ReturnCode_t writerAttach(void *, void **writerData, void *)
{
    *writerData = new ThresholdWriter();
    return DDS_RETCODE_OK;
}

// The sequence is finalized before the delete because ThresholdWriter has no destructor that would
// release the sequence's buffer.
void writerDetach(void *, void *writerData)
{
    auto *w = static_cast<ThresholdWriter *>(writerData);
    DDS_CookieSeq_finalize(&w->passing);
    delete w;
}

// Accepts exactly the text "x > %0" with at least one parameter and stores that parameter as the
// reader's threshold. A rejected filter returns before the map is touched, so nothing is recorded
// for it.
DDS_ReturnCode_t writerCompile(void *, void *writerData, DDS_Boolean *properties, const char *expression,
                               const DDS_StringSeq *parameters, const DDS_TypeCode *, const char *,
                               const DDS_Cookie_t *cookie)
{
    auto *w = static_cast<ThresholdWriter *>(writerData);
    auto *sequence = const_cast<DDS_StringSeq *>(parameters);
    // The length is checked here because element 0 is read just below.
    if (std::strcmp(expression, "x > %0") != 0 || DDS_StringSeq_get_length(sequence) < 1) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Assigning through operator[] inserts or overwrites, so compiling again under the same
    // cookie, as after a parameter change from "90" to "95", replaces the old threshold.
    w->readers[cookieOf(cookie)] = static_cast<int32_t>(std::strtol(DDS_StringSeq_get(sequence, 0), nullptr, 10));
    properties[0] = DDS_BOOLEAN_FALSE;
    properties[1] = DDS_BOOLEAN_TRUE;  // the writer filters for this reader
    return DDS_RETCODE_OK;
}

// Once the entry is erased, writerEvaluate can no longer name this cookie. Erasing a key that was
// never compiled does nothing.
void writerFinalize(void *, void *writerData, const DDS_Cookie_t *cookie)
{
    static_cast<ThresholdWriter *>(writerData)->readers.erase(cookieOf(cookie));
}

// Returns the cookies of the readers whose threshold the sample exceeds, in two passes: count,
// then fill. With thresholds 90 and 95, x = 93 gives n = 1 and only the first reader's cookie.
// When no reader passes, the result is an empty sequence, not null; null means the buffer could
// not be sized.
DDS_CookieSeq *writerEvaluate(void *, void *writerData, const void *sample, const DDS_FilterSampleInfo *)
{
    auto *w = static_cast<ThresholdWriter *>(writerData);
    {
        // The lock covers only the counter, which all writers of the process share; the rest of
        // the function works on this writer's own state.
        std::lock_guard<std::mutex> lock(g_evaluationsMutex);
        ++g_evaluations;
    }
    const int32_t x = static_cast<const Num *>(sample)->x;
    DDS_Long n = 0;
    for (const auto &[cookie, threshold] : w->readers) {
        if (x > threshold) {
            ++n;
        }
    }
    // Sets the length to exactly n and grows the storage if needed. This has to come before the
    // second pass, which takes references to elements 0 to n - 1.
    if (!DDS_CookieSeq_ensure_length(&w->passing, n, n)) {
        return nullptr;
    }
    DDS_Long i = 0;
    for (const auto &[cookie, threshold] : w->readers) {
        if (x > threshold) {
            // The index advances only for a passing reader. Both passes apply the same test to an
            // unchanged map, so it ends at n and stays within the length set above.
            DDS_Cookie_t *out = DDS_CookieSeq_get_reference(&w->passing, i++);
            DDS_OctetSeq_from_array(&out->value, cookie.data(), 16);
        }
    }
    return &w->passing;
}

// Empties the sequence but keeps its storage, since the buffer belongs to ThresholdWriter and
// serves the next evaluation. The memory itself is released in writerDetach.
void writerReturnLoan(void *, void *, DDS_CookieSeq *cookies)
{
    DDS_CookieSeq_set_length(cookies, 0);
}

/* "threshold" with its writer functions. */
DDS_ContentFilter writerThresholdFilter()
{
    // Starting from the plain filter keeps the reader side identical, so "threshold" and "local"
    // select the same samples and differ only in the six functions set below.
    DDS_ContentFilter filter = topictest::thresholdFilter();
    filter.writer_attach = &writerAttach;
    filter.writer_detach = &writerDetach;
    filter.writer_compile = &writerCompile;
    filter.writer_evaluate = &writerEvaluate;
    filter.writer_finalize = &writerFinalize;
    filter.writer_return_loan = &writerReturnLoan;
    return filter;
}

// Writers are created in participant_ and readers in subscribing_, each with its own "Numbers"
// topic. Content filter classes are registered per participant, so two participants are what lets
// a reader use a class the writer's side does not know.
class WriterSideFilterTest : public TopicFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the steps below use its participant_ and num_.
        TopicFixture::SetUp();
        subscribing_ = createParticipant();
        ASSERT_NE(nullptr, subscribing_);
        // Types are registered per participant, so this one needs "Num" before remoteTopic_ can be
        // created with it.
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DomainParticipant_register_type(subscribing_, "Num", num_->plugin(), nullptr));
        topic_ = createTopic("Numbers", "Num");
        remoteTopic_ = createTopic("Numbers", "Num", subscribing_);
        ASSERT_NE(nullptr, topic_);
        ASSERT_NE(nullptr, remoteTopic_);
        // The writer's participant and the readers' know "threshold" with its writer functions;
        // "local" (the same selection without them) only the readers' participant knows.
        const DDS_ContentFilter withWriter = writerThresholdFilter();
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_contentfilter(participant_, "threshold", &withWriter));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_contentfilter(subscribing_, "threshold", &withWriter));
        const DDS_ContentFilter plain = topictest::thresholdFilter();
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_contentfilter(subscribing_, "local", &plain));
    }

    void TearDown() override
    {
        // Still null when SetUp failed to create the participant; TearDown runs even after a fatal
        // failure in SetUp.
        if (subscribing_ != nullptr) {
            // A participant that still contains entities cannot be deleted, so the readers and
            // topics the tests left behind go first.
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(subscribing_));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, subscribing_));
        }
        TopicFixture::TearDown();
    }

    // Creates a filtered topic "x > %0" in the readers' participant and a reliable keep-all reader
    // on it. If the topic cannot be created, both *filtered and the result are null. Each call in
    // a test needs its own topic name; TearDown deletes what is created here.
    DDS_DataReader *filteredReader(const char *name, const char *className, const char *threshold,
                                   DDS_ContentFilteredTopic **filtered)
    {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        // The element is filled with a DDS_String_dup copy because finalizing the sequence frees
        // the strings it holds.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
        *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup(threshold);
        *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(subscribing_, name, remoteTopic_,
                                                                                 "x > %0", &parameters, className);
        DDS_StringSeq_finalize(&parameters);
        if (*filtered == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datareader_qos(subscribing_, &qos));
        // Reliable and keep-all together, so that no sample is lost or replaced by a newer one
        // before it is taken; the tests compare exact lists and counts.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                subscribing_, DDS_ContentFilteredTopic_as_topicdescription(*filtered), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* Takes what the reader has until it holds `count` samples (bounded); their x values. */
    static std::vector<int32_t> take(DDS_DataReader *reader, std::size_t count)
    {
        std::vector<int32_t> got;
        // Each poll drains the reader before comparing the size, so samples beyond `count` that
        // have already arrived are returned too and break an exact comparison. The wait's own
        // result is not used: on a timeout the caller gets a shorter list and its expectation
        // fails.
        testsupport::waitUntil(
                [&] {
                    Num sample{};
                    DDS_SampleInfo info;
                    while (DDS_DataReader_read_or_take_next_sample_untypedI(reader, &sample, &info,
                                                                            DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
                        // A sample without valid data reports only a change of instance state and
                        // has no x to collect.
                        if (info.valid_data) {
                            got.push_back(sample.x);
                        }
                    }
                    return got.size() >= count;
                },
                20s, 5ms);
        return got;
    }

    /* A reliable keep-all writer of the topic, once it matched `readers` readers (NULL when it
     * did not), that filters for `filters` readers at most. */
    DDS_DataWriter *matchedWriter(DDS_Long readers, DDS_Long filters = DDS_LENGTH_UNLIMITED)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datawriter_qos(participant_, &qos));
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.writer_resource_limits.max_remote_reader_filters = filters;
        DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant_, topic_, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        // A null writer short-circuits the wait. The count must equal `readers`, so a surplus
        // reader also ends in a timeout. Returning only after the match lets the tests expect
        // every write to be counted for every reader.
        if (writer == nullptr || !testsupport::waitUntil(
                                         [&] {
                                             DDS_PublicationMatchedStatus matched;
                                             return DDS_DataWriter_get_publication_matched_status(writer, &matched) ==
                                                            DDS_RETCODE_OK &&
                                                    matched.current_count == readers;
                                         },
                                         20s, 5ms)) {
            return nullptr;
        }
        return writer;
    }

    // Reads the writer's counters for one reader, found by the reader's instance handle. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    static DDS_DataWriterProtocolStatus towards(DDS_DataWriter *writer, DDS_DataReader *reader)
    {
        DDS_DataWriterProtocolStatus status;
        DDS_DataWriterProtocolStatus_initialize(&status);
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
        EXPECT_EQ(DDS_RETCODE_OK,
                  DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(writer, &status, &handle));
        return status;
    }

    DDS_DomainParticipant *subscribing_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    // Same topic name and type as topic_, which is what lets endpoints of the two participants
    // match.
    DDS_Topic *remoteTopic_ = nullptr;
};

// Two readers select the same samples, but the writer can filter only for the one using
// "threshold". Comparing the two sets of counters shows what writer-side filtering saved; the
// second half changes the threshold while the writer is running.
TEST_F(WriterSideFilterTest, TheWriterSendsAReaderOnlyWhatItsFilterPassesAndCountsTheRest)
{
    DDS_ContentFilteredTopic *high = nullptr;
    DDS_ContentFilteredTopic *fallback = nullptr;
    DDS_DataReader *selective = filteredReader("Above90", "threshold", "90", &high);
    DDS_DataReader *itself = filteredReader("Above90Local", "local", "90", &fallback);
    ASSERT_NE(nullptr, selective);
    ASSERT_NE(nullptr, itself);
    DDS_DataWriter *writer = matchedWriter(2);
    ASSERT_NE(nullptr, writer);

    for (int32_t x = 0; x < 100; ++x) {
        Num sample{x};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &sample,
                                                                        &DDS_HANDLE_NIL));
    }
    // The comparison is strict: 0 to 90 fail, which is 91 samples, and 91 to 99 pass, which is 9.
    const std::vector<int32_t> expected{91, 92, 93, 94, 95, 96, 97, 98, 99};
    EXPECT_EQ(expected, take(selective, expected.size()));
    EXPECT_EQ(expected, take(itself, expected.size()));
    const DDS_Duration_t patience{20, 0};
    // The counters are read only after both readers have acknowledged everything written.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_wait_for_acknowledgments(writer, &patience));

    // What the selective reader was not sent is counted as filtered; the bytes saved on the wire
    // are those the other reader was pushed beyond it.
    const DDS_DataWriterProtocolStatus toSelective = towards(writer, selective);
    const DDS_DataWriterProtocolStatus toItself = towards(writer, itself);
    EXPECT_EQ(91, toSelective.filtered_sample_count);
    EXPECT_EQ(9, toSelective.pushed_sample_count);
    EXPECT_EQ(0, toItself.filtered_sample_count);
    EXPECT_EQ(100, toItself.pushed_sample_count);
    EXPECT_GT(toSelective.filtered_sample_bytes, 0);
    EXPECT_EQ(toItself.pushed_sample_bytes - toSelective.pushed_sample_bytes, toSelective.filtered_sample_bytes);
    // Only a lower bound, because one GAP can cover a run of consecutive samples and the number of
    // messages is not fixed.
    EXPECT_GE(toSelective.sent_gap_count, 1);
    DDS_DataWriterProtocolStatus all;
    DDS_DataWriterProtocolStatus_initialize(&all);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_get_datawriter_protocol_status(writer, &all));
    // The writer's total is the sum over its readers: 91 for the selective one and 0 for the
    // other.
    EXPECT_EQ(91, all.filtered_sample_count);

    // New parameters of the selective reader: the writer compiles them once they are announced.
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("95");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_set_expression_parameters(high, &parameters));
    DDS_StringSeq_finalize(&parameters);
    int32_t written = 0;
    // The new threshold reaches the writer asynchronously, so 93 is written until its effect
    // shows. It passes 90 but not 95, so the filtered count leaves 91 only once the writer applies
    // the new value.
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                Num sample{93};
                ++written;
                EXPECT_EQ(DDS_RETCODE_OK, DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &sample,
                                                                                &DDS_HANDLE_NIL));
                return towards(writer, selective).filtered_sample_count > 91;
            },
            20s, 5ms));
    // 96 passes the old and the new threshold, so it must arrive in either case.
    Num last{96};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &last, &DDS_HANDLE_NIL));
    // The reader, filtering too, takes no 93 whichever filter the writer still had.
    EXPECT_EQ(std::vector<int32_t>{96}, take(selective, 1));
    // This reader's own filter still has 90, so it takes every 93 and the 96: three writes of 93
    // would make four samples.
    EXPECT_EQ(static_cast<std::size_t>(written) + 1, take(itself, static_cast<std::size_t>(written) + 1).size());
}

TEST_F(WriterSideFilterTest, AReaderWithoutAFilterOrWithAClassTheWriterLacksGetsEverySample)
{
    DDS_ContentFilteredTopic *fallback = nullptr;
    DDS_DataReader *itself = filteredReader("Above3Local", "local", "3", &fallback);
    ASSERT_NE(nullptr, itself);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_datareader_qos(subscribing_, &readerQos));
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *plain = DDS_DomainParticipant_create_datareader(
            subscribing_, DDS_Topic_as_topicdescription(remoteTopic_), &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(nullptr, plain);
    DDS_DataWriter *writer = matchedWriter(2);
    ASSERT_NE(nullptr, writer);
    {
        // The counter is shared by the whole process, so what earlier tests added is cleared
        // before the first write.
        std::lock_guard<std::mutex> lock(g_evaluationsMutex);
        g_evaluations = 0;
    }
    for (int32_t x = 0; x < 6; ++x) {
        Num sample{x};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &sample,
                                                                        &DDS_HANDLE_NIL));
    }
    // The threshold is 3, so 0 to 3 are dropped and 4 and 5 remain.
    EXPECT_EQ((std::vector<int32_t>{4, 5}), take(itself, 2));
    EXPECT_EQ(6u, take(plain, 6).size());
    EXPECT_EQ(0, towards(writer, itself).filtered_sample_count);
    // All six were pushed although the application sees two, so the other four were dropped on the
    // reader's side.
    EXPECT_EQ(6, towards(writer, itself).pushed_sample_count);
    std::lock_guard<std::mutex> lock(g_evaluationsMutex);
    EXPECT_EQ(0, g_evaluations);  // nobody to filter for: the writer evaluates nothing
}

/* A writer with max_remote_reader_filters 1 filters for one of two readers of the same filter;
 * the other gets every sample and filters them itself. Once the first goes, the writer filters
 * for the other. */
TEST_F(WriterSideFilterTest, TheWriterFiltersForAsManyReadersAsItsLimitSays)
{
    DDS_ContentFilteredTopic *firstTopic = nullptr;
    DDS_ContentFilteredTopic *secondTopic = nullptr;
    // Both readers have the same class and threshold, so the expectations hold whichever of them
    // the writer filters for.
    DDS_DataReader *first = filteredReader("Above90First", "threshold", "90", &firstTopic);
    DDS_DataReader *second = filteredReader("Above90Second", "threshold", "90", &secondTopic);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    DDS_DataWriter *writer = matchedWriter(2, 1);
    ASSERT_NE(nullptr, writer);
    // ASSERT returns from the lambda only, not from the test, and needs the lambda to return void.
    const auto writeAll = [&] {
        for (int32_t x = 0; x < 100; ++x) {
            Num sample{x};
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &sample,
                                                                            &DDS_HANDLE_NIL));
        }
    };
    writeAll();
    const std::vector<int32_t> expected{91, 92, 93, 94, 95, 96, 97, 98, 99};
    EXPECT_EQ(expected, take(first, expected.size()));
    EXPECT_EQ(expected, take(second, expected.size()));
    const DDS_Duration_t patience{20, 0};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_wait_for_acknowledgments(writer, &patience));
    const DDS_LongLong toFirst = towards(writer, first).filtered_sample_count;
    const DDS_LongLong toSecond = towards(writer, second).filtered_sample_count;
    // One filtered reader gives 91 + 0 in either order; filtering for both would give 182, and for
    // neither 0.
    EXPECT_EQ(91, toFirst + toSecond);
    // The sum alone would also accept a split such as 50 + 41, so one side must be exactly zero.
    EXPECT_TRUE(toFirst == 0 || toSecond == 0) << toFirst << " " << toSecond;
    // The reader with the nonzero count held the single place; `filtered` is deleted below and not
    // used again.
    DDS_DataReader *filtered = toFirst != 0 ? first : second;
    DDS_DataReader *itself = toFirst != 0 ? second : first;

    // The reader filtered for goes: its place goes to the other one.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_datareader(subscribing_, filtered));
    // The second batch must not start until the writer has seen the reader go, as its place is
    // still taken before that.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus matched;
                return DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK &&
                       matched.current_count == 1;
            },
            20s, 5ms));
    writeAll();
    EXPECT_EQ(expected, take(itself, expected.size()));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_wait_for_acknowledgments(writer, &patience));
    // This reader's count was 0 after the first batch, so all 91 come from the second and show
    // that the place passed to it.
    EXPECT_EQ(91, towards(writer, itself).filtered_sample_count);
}

}  // namespace
