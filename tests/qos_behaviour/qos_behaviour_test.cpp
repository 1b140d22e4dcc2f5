// What the QoS policies make writers and readers do, seen through the public C API only: one row
// per observable rule. Each row makes a writer, writes, makes a reader (of the writer's own
// participant or of another one), writes again, then reads and checks the samples, the return
// codes and the statuses. Rows that need more than that carry a check of their own.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../publication/publication_fixture.h"

namespace {

using pubtest::PublicationTest;
using pubtest::Shape;
using pubtest::ShapeSample;
using pubtest::WriterQos;

using Samples = std::vector<std::pair<int32_t, int32_t>>;  // (id, x), sorted

// One write of a row with the return code it must give. The code defaults to OK, so a row spells
// it out just where the write has to fail, as in {1, 4, DDS_RETCODE_TIMEOUT}; such a sample must
// then be absent from the expected ones.
struct Write {
    int32_t id;
    int32_t x;
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
};

// Local puts the reader on participant_, the writer's own participant; Remote puts it on other_,
// which subscriberOn makes on first use.
enum class Side { Local, Remote };

// Declared ahead because Row::check takes the fixture by reference, while the fixture's run takes
// a Row.
class QosBehaviourTest;

// A scenario that run plays from top to bottom: make the writer, write `before`, make a reader,
// write `after`, then either compare with `expected` or hand over to `check`. Rows are built by
// position, so a new field belongs at the end or every initializer shifts.
struct Row {
    const char *rule;
    Side side;
    // Applied on top of the defaults makeWriter sets, so it can override them; empty leaves those
    // defaults.
    std::function<void(DDS_DataWriterQos &)> writer;
    std::function<void(DDS_DataReaderQos &)> reader;
    std::vector<Write> before;  // written before the reader is made
    std::vector<Write> after;   // written once the reader matched
    // Must be listed in ascending (id, x) order, because run sorts what it took before comparing.
    // Ignored when `check` is set.
    Samples expected;           // what each reader takes
    // With more than one reader the same `expected` has to hold for each of them, so such rows
    // leave `after` empty: run writes it for the first reader only.
    int readers = 1;            // made one after the other, each after the previous one took
    // What wait_for_historical_data must return once the reader has matched.
    DDS_ReturnCode_t historical = DDS_RETCODE_OK;
    // Replaces the comparison with `expected`. It runs while writer and reader are still matched;
    // run deletes both afterwards, so a check must delete just the entities it made itself.
    std::function<void(QosBehaviourTest &, DDS_DataWriter *, DDS_DataReader *)> check = nullptr;
};

// Used as max_blocking_time of the writers. A write into a full history gives TIMEOUT after this
// time, so it is also what an expected TIMEOUT costs a row.
constexpr DDS_Duration_t kShortBlock = {0, 50000000};  // 50 ms

// Fixture that plays the rows and offers the building blocks (makeWriter, makeReader, takeUntil,
// the status getters) to the tests that need another order of steps. Subscribers and the second
// participant are made on demand and reused by later rows of the same test, while writers and
// readers are made per row.
class QosBehaviourTest : public PublicationTest {
public:
    void SetUp() override
    {
        // The base set-up comes first, since createPublisher and the later helpers work with what
        // it prepares.
        PublicationTest::SetUp();
        publisher_ = createPublisher();
        ASSERT_NE(publisher_, nullptr);
    }

    // Returns the cached subscriber of that side and makes it on the first call. The Remote side
    // may first have to make the second participant, so its first reader also has participant
    // discovery to wait for.
    DDS_Subscriber *subscriberOn(Side side)
    {
        if (side == Side::Local) {
            if (localSubscriber_ == nullptr) {
                localSubscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                           nullptr, DDS_STATUS_MASK_NONE);
            }
            return localSubscriber_;
        }
        if (other_ == nullptr) {
            other_ = createParticipant();
            EXPECT_NE(other_, nullptr);
            // otherTopic_ gets its value here and nowhere else, so it is usable only after a call
            // for Side::Remote.
            otherTopic_ = createTopics(other_);
        }
        if (remoteSubscriber_ == nullptr) {
            remoteSubscriber_ = DDS_DomainParticipant_create_subscriber(other_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                                        DDS_STATUS_MASK_NONE);
        }
        return remoteSubscriber_;
    }

    // Makes a reliable writer on publisher_. The order is middleware defaults, then this fixture's
    // reliability, then `setup`, then the heartbeat adjustment, so a later step wins over an
    // earlier one. The result is null when the QoS is refused; callers check for it, and one test
    // expects it.
    DDS_DataWriter *makeWriter(const std::function<void(DDS_DataWriterQos &)> &setup)
    {
        WriterQos qos;
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos.value), DDS_RETCODE_OK);
        qos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // Keeps a blocked write short, so that rows expecting TIMEOUT finish quickly.
        qos.value.reliability.max_blocking_time = kShortBlock;
        if (setup) {
            setup(qos.value);
        }
        // A limited history asks for acknowledgments no more often than it holds samples.
        DDS_Long &heartbeats = qos.value.protocol.rtps_reliable_writer.heartbeats_per_max_samples;
        // Has to follow `setup`, which is where max_samples gets its limit. With max_samples 3, a
        // larger heartbeats value is cut to 3 and a smaller one stays; a negative max_samples
        // means no limit and changes nothing.
        if (qos.value.resource_limits.max_samples >= 0 && heartbeats > qos.value.resource_limits.max_samples) {
            heartbeats = qos.value.resource_limits.max_samples;
        }
        return createWriter(publisher_, shapeTopic_, &qos.value);
    }

    // Makes a reliable reader on the given side. History stays at the default unless `setup`
    // changes it, so callers that must see several samples of one instance at once ask for
    // keep-all. Returns null when the QoS is refused.
    DDS_DataReader *makeReader(Side side, const std::function<void(DDS_DataReaderQos &)> &setup)
    {
        // Must come before the topic is chosen below: for a remote reader this call is what fills
        // otherTopic_.
        DDS_Subscriber *subscriber = subscriberOn(side);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        if (setup) {
            setup(qos);
        }
        // The topic has to belong to the same participant as the subscriber, hence one per side.
        DDS_Topic *topic = side == Side::Local ? shapeTopic_ : otherTopic_;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &qos, nullptr, DDS_STATUS_MASK_NONE);
        // The QoS structure is released whether or not the reader could be made.
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    // Asks the reader for its subscriber, so the caller need not remember on which side it was
    // made.
    void deleteReader(DDS_DataReader *reader)
    {
        EXPECT_EQ(DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(reader), reader), DDS_RETCODE_OK);
    }

    // Writes one sample in which `id` selects the instance and `x` tells samples of that instance
    // apart. Returns the code instead of checking it, as some rows expect the write to fail.
    DDS_ReturnCode_t write(DDS_DataWriter *writer, int32_t id, int32_t x)
    {
        ShapeSample sample(*types_, id, "BLUE", x);
        // With the nil handle the middleware finds the instance from the key in the sample, so
        // instances need no registration beforehand.
        return DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL);
    }

    /* Takes (or reads) what the reader holds; appends the valid samples. */
    static void takeInto(DDS_DataReader *reader, Samples *out, bool take = true)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1,
                DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        // NO_DATA is the normal answer while polling and leaves `out` as it was; any other failure
        // is reported. Nothing was lent in this case, so there is no loan to return.
        if (rc != DDS_RETCODE_OK) {
            EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
            return;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            // Samples without valid data only announce a change of the instance's state, such as a
            // dispose or unregister, and their data must not be looked at.
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                const auto *s = static_cast<const Shape *>(received[i]);
                // Copied by value, because the received samples belong to the reader again once
                // the loan is returned.
                out->emplace_back(s->id, s->x);
            }
        }
        // The loan covers the samples and their infos, so it is returned before `infos` is
        // finalized.
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
    }

    /* Takes until `count` samples came (bounded), sorted. */
    static Samples takeUntil(DDS_DataReader *reader, std::size_t count,
                             std::chrono::milliseconds within = std::chrono::seconds(10))
    {
        // Gathers across polls, since a take removes what it returns. The result can be short when
        // time runs out, or longer than `count` when one take brings more; the caller's comparison
        // catches both.
        Samples got;
        testsupport::waitUntil(
                [&] {
                    takeInto(reader, &got);
                    return got.size() >= count;
                },
                within);
        // Order of arrival between instances or writers is not part of the rules under test, so
        // results are compared sorted.
        std::sort(got.begin(), got.end());
        return got;
    }

    // Readers matched at this moment, not the running total: it falls back when a reader is
    // deleted, which is what run waits for between readers.
    static DDS_Long writerMatches(DDS_DataWriter *writer)
    {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataWriter_get_publication_matched_status_ex(writer, &status, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status.current_count;
    }

    // The reader's view of the match. Each side learns of the other on its own, so the tests wait
    // for both counts before they rely on delivery.
    static DDS_Long readerMatches(DDS_DataReader *reader)
    {
        DDS_SubscriptionMatchedStatus status;
        DDS_SubscriptionMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &status), DDS_RETCODE_OK);
        return status.current_count;
    }

    // total_count adds up over the reader's life and last_reason describes the latest rejection,
    // so a caller waits for the count before it looks at the reason.
    static DDS_SampleRejectedStatus rejected(DDS_DataReader *reader)
    {
        DDS_SampleRejectedStatus status{};
        EXPECT_EQ(DDS_DataReader_get_sample_rejected_status(reader, &status), DDS_RETCODE_OK);
        return status;
    }

    // A lost sample is given up for good, whereas a rejected one can still be repaired; the rows
    // below tell the two apart by whether the writer sees an acknowledgment.
    static DDS_SampleLostStatus lost(DDS_DataReader *reader)
    {
        DDS_SampleLostStatus status{};
        EXPECT_EQ(DDS_DataReader_get_sample_lost_status(reader, &status), DDS_RETCODE_OK);
        return status;
    }

    // Plays one row and removes its writer and readers again, so that the next row starts with no
    // match on either side. A failed ASSERT leaves this function only; the loop of the calling
    // test goes on to the next row.
    void run(const Row &row)
    {
        SCOPED_TRACE(row.rule);
        SCOPED_TRACE(row.side == Side::Local ? "reader of the writer's participant" : "reader of another participant");
        DDS_DataWriter *writer = makeWriter(row.writer);
        ASSERT_NE(writer, nullptr);
        // No reader exists yet, so these writes show what the writer's history accepts and keeps
        // on its own, including the writes that block and time out.
        for (const Write &w : row.before) {
            EXPECT_EQ(write(writer, w.id, w.x), w.rc) << "write before (" << w.id << ", " << w.x << ")";
        }
        for (int n = 0; n < row.readers; ++n) {
            SCOPED_TRACE("reader " + std::to_string(n + 1));
            DDS_DataReader *reader = makeReader(row.side, row.reader);
            ASSERT_NE(reader, nullptr);
            // The writer's count can be expected to be exactly 1 because the previous reader's
            // departure was awaited at the end of the loop.
            ASSERT_TRUE(testsupport::waitUntil([&] { return writerMatches(writer) == 1 && readerMatches(reader) == 1; }))
                    << "writer " << writerMatches(writer) << ", reader " << readerMatches(reader);
            const DDS_Duration_t historyWait = {10, 0};
            // Lets the history arrive before anything else is written. The ten seconds are an
            // upper bound; the call returns as soon as the history is complete.
            EXPECT_EQ(DDS_DataReader_wait_for_historical_data(reader, &historyWait), row.historical);
            // Written once. Repeating these for a second reader would change the history that the
            // second reader is meant to find.
            if (n == 0) {
                for (const Write &w : row.after) {
                    EXPECT_EQ(write(writer, w.id, w.x), w.rc) << "write after (" << w.id << ", " << w.x << ")";
                }
            }
            if (row.check) {
                row.check(*this, writer, reader);
            } else {
                // Returns as soon as the expected number is there, so a surplus sample could still
                // be on its way; the acknowledgment wait and second take below would append it to
                // `got` and make the comparison fail.
                Samples got = takeUntil(reader, row.expected.size());
                // Anything more would have come by the time the writer's changes are acknowledged.
                const DDS_Duration_t ackWait = {10, 0};
                EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &ackWait), DDS_RETCODE_OK);
                takeInto(reader, &got);
                // The second take appends behind the sorted part, so the whole has to be sorted
                // again.
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, row.expected);
            }
            deleteReader(reader);
            // Without this wait the next reader could be made while the writer still counts the
            // deleted one, and the check for exactly one match would look at a mixture of both.
            ASSERT_TRUE(testsupport::waitUntil([&] { return writerMatches(writer) == 0; }));
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }

    // Parent of the writers made here. Tests also use it directly, to delete writers and to wait
    // for acknowledgments over all of its writers.
    DDS_Publisher *publisher_ = nullptr;
    // Null until the first local reader is made, then shared by later ones; remoteSubscriber_
    // works the same way for the other side.
    DDS_Subscriber *localSubscriber_ = nullptr;
    DDS_Subscriber *remoteSubscriber_ = nullptr;
    // The shape topic as created on other_, set together with that participant.
    DDS_Topic *otherTopic_ = nullptr;
};

// The writer keeps samples for readers that join later, even after an earlier reader acknowledged
// them.
void transientLocal(DDS_DataWriterQos &q)
{
    q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
}

// The writer may not replace old samples by new ones, so a full history makes write block instead.
void keepAll(DDS_DataWriterQos &q)
{
    q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
}

// Requests the writer's history and keeps whatever arrives. Keep-all matters: with a keep-last
// reader, a missing sample could have been replaced in the reader instead of dropped by the
// writer.
void transientLocalReader(DDS_DataReaderQos &q)
{
    q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
}

// Takes no history, but keeps every sample that arrives after the match, so nothing is replaced
// before it is taken.
void volatileReader(DDS_DataReaderQos &q)
{
    q.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
}

// The rules are the same for both sides; only the path of the samples differs. Most rows write
// before any reader exists, so a late joiner reveals exactly what the writer kept.
std::vector<Row> historyAndDurabilityRows(Side side)
{
    std::vector<Row> rows;
    // Depth counts per instance: writing (1, 3) pushes out (1, 1), while (2, 1) is the single
    // sample of its own instance and pushes out nothing. The second reader must find the same
    // three.
    rows.push_back(Row{"keep-last depth 2: a late joiner gets the last two samples of each instance", side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           q.history.depth = 2;
                       },
                       transientLocalReader, {{1, 1}, {1, 2}, {1, 3}, {2, 1}}, {}, {{1, 2}, {1, 3}, {2, 1}}, 2});
    // No reader has matched when the 4th write comes, yet keep-all forbids replacing a sample, so
    // it waits 50 ms and fails. Serving the second reader shows that an acknowledgment does not
    // remove samples from a transient-local history.
    rows.push_back(Row{"keep-all with max_samples 3: the 4th write blocks, then TIMEOUT; late joiners get the first "
                       "three, also after an earlier one acknowledged them",
                       side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           keepAll(q);
                           q.resource_limits.max_samples = 3;
                           // Brought down along with max_samples, since an initial size above the
                           // limit would not fit it.
                           q.resource_limits.initial_samples = 3;
                           q.resource_limits.max_samples_per_instance = 3;
                       },
                       transientLocalReader,
                       {{1, 1}, {1, 2}, {1, 3}, {1, 4, DDS_RETCODE_TIMEOUT}},
                       {},
                       {{1, 1}, {1, 2}, {1, 3}},
                       2});
    // The limit is counted per instance: (1, 3) finds instance 1 full with two samples and times
    // out, and (2, 1) written right after it succeeds because instance 2 is still empty.
    rows.push_back(Row{"keep-all with max_samples_per_instance 2: a third sample of an instance blocks, then "
                       "TIMEOUT, another instance still has room",
                       side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           keepAll(q);
                           q.resource_limits.max_samples_per_instance = 2;
                       },
                       transientLocalReader,
                       {{1, 1}, {1, 2}, {1, 3, DDS_RETCODE_TIMEOUT}, {2, 1}},
                       {},
                       {{1, 1}, {1, 2}, {2, 1}},
                       2});
    // Five samples of instance 1 fill the history. (2, 1) then pushes out (1, 1), and (2, 2)
    // pushes out (1, 2), which leaves x 3 to 5 of instance 1 and both samples of instance 2. No
    // write blocks, because instance 1 has samples to spare.
    rows.push_back(Row{"keep-last depth 5 with max_samples 5: the history keeps 5 samples in all, taking room from "
                       "an instance that keeps one",
                       side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           q.history.depth = 5;
                           q.resource_limits.max_samples = 5;
                           q.resource_limits.initial_samples = 5;
                           q.resource_limits.max_samples_per_instance = 5;
                       },
                       transientLocalReader,
                       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 1}, {2, 2}},
                       {},
                       {{1, 3}, {1, 4}, {1, 5}, {2, 1}, {2, 2}}});
    // Instances 1 and 2 hold one sample each and fill the history. Neither can give up its last
    // one, so (3, 1) times out. (2, 2) still succeeds in the full history, as it replaces (2, 1)
    // within its own instance.
    rows.push_back(Row{"keep-last with max_samples 2 and one sample per instance: a third instance blocks, then "
                       "TIMEOUT",
                       side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           q.history.depth = 1;
                           q.resource_limits.max_samples = 2;
                           q.resource_limits.initial_samples = 2;
                       },
                       transientLocalReader,
                       {{1, 1}, {2, 1}, {3, 1, DDS_RETCODE_TIMEOUT}, {2, 2}},
                       {},
                       {{1, 1}, {2, 2}}});
    // All four samples of instance 1 fit depth 5, but writer_depth 2 decides what a late joiner is
    // offered: (1, 3) and (1, 4), plus the lone sample of instance 2.
    rows.push_back(Row{"keep-last depth 5 with writer_depth 2: late joiners get the last two samples of each "
                       "instance, also after an earlier one acknowledged the rest",
                       side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           q.history.depth = 5;
                           q.durability.writer_depth = 2;
                       },
                       transientLocalReader,
                       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}},
                       {},
                       {{1, 3}, {1, 4}, {2, 1}},
                       2});
    // The same max_samples 3 blocked the 4th write in the row without writer_depth. Here no reader
    // is matched, so nothing waits for an acknowledgment, and samples older than the last of their
    // instance can be dropped: (1, 1) and (1, 2) make way for instance 2. What remains for late
    // joiners is (1, 3) and (2, 2).
    rows.push_back(Row{"keep-all with writer_depth 1 and max_samples 3: acknowledged samples beyond the last of "
                       "each instance make room, no write blocks",
                       side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           keepAll(q);
                           q.resource_limits.max_samples = 3;
                           q.resource_limits.initial_samples = 3;
                           q.durability.writer_depth = 1;
                       },
                       transientLocalReader,
                       {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}},
                       {},
                       {{1, 3}, {2, 2}},
                       2});
    // Depth 10 holds all four samples, so the absence of the first two can only come from the
    // reader's volatile durability.
    rows.push_back(Row{"a volatile reader gets only what is written after it matched", side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           q.history.depth = 10;
                       },
                       volatileReader, {{1, 1}, {1, 2}}, {{1, 3}, {2, 1}}, {{1, 3}, {2, 1}}});
    // Same writer settings as the row before; the transient-local request alone brings (1, 1) and
    // (1, 2) to the reader.
    rows.push_back(Row{"a transient-local reader gets the history, then what follows", side,
                       [](DDS_DataWriterQos &q) {
                           transientLocal(q);
                           q.history.depth = 10;
                       },
                       transientLocalReader, {{1, 1}, {1, 2}}, {{1, 3}}, {{1, 1}, {1, 2}, {1, 3}}});
    // With no writer setup the durability stays at its default, volatile. The reader has to be
    // volatile too, since a request for more than the writer offers would not match.
    rows.push_back(Row{"a volatile writer keeps nothing for a late joiner", side, nullptr, volatileReader,
                       {{1, 1}}, {{1, 2}}, {{1, 2}}});
    return rows;
}

// The lost-sample reason of a change from a writer beyond an instance's limit of writers.
constexpr DDS_SampleLostStatusKind kLostByRemoteWritersPerInstanceLimit = 3;
// For waits that are expected to end in TIMEOUT. They always run to the end, so the value is kept
// small.
constexpr DDS_Duration_t kAckWait = {0, 300000000};  // 300 ms
// For waits that are expected to succeed. It is an upper limit that is reached only on failure.
constexpr DDS_Duration_t kLongWait = {10, 0};

/* A loaned read of everything the reader holds, left outstanding: its return code. */
struct OutstandingRead {
    explicit OutstandingRead(DDS_DataReader *r) : reader(r)
    {
        // Reads instead of taking, so the samples stay in the reader and can be taken after the
        // loan has been returned.
        rc = DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                  nullptr, sizeof(Shape), -1, DDS_ANY_SAMPLE_STATE,
                                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE);
    }
    ~OutstandingRead()
    {
        // A read that failed lent nothing, so only a successful one has a loan to return.
        if (rc == DDS_RETCODE_OK) {
            EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
        }
        DDS_SampleInfoSeq_finalize(&infos);
    }
    // A copy would return the same loan a second time in its destructor, so copying is ruled out.
    OutstandingRead(const OutstandingRead &) = delete;
    OutstandingRead &operator=(const OutstandingRead &) = delete;
    DDS_DataReader *reader;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
};

// Limits on the reader's side. These rows leave `expected` empty and bring their own `check`,
// because the outcome lies in statuses and acknowledgments as much as in samples.
std::vector<Row> resourceLimitRows(Side side)
{
    std::vector<Row> rows;
    rows.push_back(Row{
            "a reliable keep-all reader at max_samples_per_instance 1 rejects the second sample with its reason "
            "and does not acknowledge it; the writer keeps it and repairs it once the reader took the first",
            side, keepAll,
            [](DDS_DataReaderQos &q) {
                // Keep-all is what turns the limit into a rejection; a keep-last reader would
                // replace the older sample.
                q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                q.resource_limits.max_samples_per_instance = 1;
            },
            {}, {{1, 1}, {1, 2}}, {}, 1, DDS_RETCODE_OK,
            [](QosBehaviourTest &t, DDS_DataWriter *writer, DDS_DataReader *reader) {
                // The write returns before the reader has judged the sample, so the rejection has
                // to be awaited.
                ASSERT_TRUE(testsupport::waitUntil([&] { return QosBehaviourTest::rejected(reader).total_count >= 1; }));
                const DDS_SampleRejectedStatus status = QosBehaviourTest::rejected(reader);
                EXPECT_EQ(status.last_reason, DDS_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT);
                // The rejected (1, 2) stays unacknowledged, so the wait must time out for the
                // writer and likewise for its publisher, which waits for all of its writers.
                EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kAckWait), DDS_RETCODE_TIMEOUT);
                EXPECT_EQ(DDS_Publisher_wait_for_acknowledgments(t.publisher_, &kAckWait), DDS_RETCODE_TIMEOUT);
                Samples held;
                // Reads without taking: a take would free the place in instance 1 and let the
                // repair arrive before the check that just (1, 1) is held.
                QosBehaviourTest::takeInto(reader, &held, false);
                EXPECT_EQ(held, (Samples{{1, 1}}));
                // The first successful poll takes (1, 1), which makes room; the writer's repair
                // then delivers (1, 2) to a later poll. Only after that can the acknowledgment
                // wait below succeed.
                EXPECT_EQ(QosBehaviourTest::takeUntil(reader, 2), (Samples{{1, 1}, {1, 2}}));
                EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
            }});
    rows.push_back(Row{
            "max_remote_writers 1: a second writer's samples are rejected with their reason and not acknowledged",
            side, keepAll,
            [](DDS_DataReaderQos &q) {
                q.reader_resource_limits.max_remote_writers = 1;
                q.reader_resource_limits.initial_remote_writers = 1;
                // Lowered with max_remote_writers, as a sample cannot have more writers than the
                // reader may know.
                q.reader_resource_limits.max_remote_writers_per_sample = 1;
            },
            {}, {{1, 1}}, {}, 1, DDS_RETCODE_OK,
            [](QosBehaviourTest &t, DDS_DataWriter *writer, DDS_DataReader *reader) {
                EXPECT_EQ(QosBehaviourTest::takeUntil(reader, 1), (Samples{{1, 1}}));
                DDS_DataWriter *second = t.makeWriter(keepAll);
                ASSERT_NE(second, nullptr);
                // The second writer does match: the limit acts on its samples and not on the
                // match, which is why the reader's count reaches 2.
                ASSERT_TRUE(testsupport::waitUntil([&] { return QosBehaviourTest::readerMatches(reader) == 2; }));
                EXPECT_EQ(t.write(second, 2, 1), DDS_RETCODE_OK);
                ASSERT_TRUE(testsupport::waitUntil([&] { return QosBehaviourTest::rejected(reader).total_count >= 1; }));
                EXPECT_EQ(QosBehaviourTest::rejected(reader).last_reason, DDS_REJECTED_BY_REMOTE_WRITERS_LIMIT);
                EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(second, &kAckWait), DDS_RETCODE_TIMEOUT);
                // The first writer is unaffected by the rejected one and is still heard.
                EXPECT_EQ(t.write(writer, 1, 2), DDS_RETCODE_OK);
                EXPECT_EQ(QosBehaviourTest::takeUntil(reader, 1), (Samples{{1, 2}}));
                // run deletes only the writer it made itself, so the check has to remove its
                // second one.
                EXPECT_EQ(DDS_Publisher_delete_datawriter(t.publisher_, second), DDS_RETCODE_OK);
            }});
    rows.push_back(Row{
            "max_remote_writers_per_instance 1: a second writer of an instance is lost to the reader with its "
            "reason, its other instances are taken",
            side, keepAll,
            [](DDS_DataReaderQos &q) {
                q.reader_resource_limits.max_remote_writers_per_instance = 1;
                q.reader_resource_limits.initial_remote_writers_per_instance = 1;
            },
            {}, {{1, 1}}, {}, 1, DDS_RETCODE_OK,
            [](QosBehaviourTest &t, DDS_DataWriter *, DDS_DataReader *reader) {
                // Taking this sample first settles that the row's own writer is the one writer
                // instance 1 has room for.
                EXPECT_EQ(QosBehaviourTest::takeUntil(reader, 1), (Samples{{1, 1}}));
                DDS_DataWriter *second = t.makeWriter(keepAll);
                ASSERT_NE(second, nullptr);
                ASSERT_TRUE(testsupport::waitUntil([&] { return QosBehaviourTest::readerMatches(reader) == 2; }));
                EXPECT_EQ(t.write(second, 1, 2), DDS_RETCODE_OK);
                EXPECT_EQ(t.write(second, 2, 1), DDS_RETCODE_OK);
                // In contrast to a rejected sample, the lost (1, 2) counts as acknowledged: this
                // wait succeeds although the reader never delivers that sample.
                EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(second, &kLongWait), DDS_RETCODE_OK);
                EXPECT_EQ(QosBehaviourTest::takeUntil(reader, 1), (Samples{{2, 1}}));
                const DDS_SampleLostStatus status = QosBehaviourTest::lost(reader);
                // Exactly one loss: (1, 2) exceeds the writers of instance 1, while (2, 1) opens
                // an instance of its own and is delivered.
                EXPECT_EQ(status.total_count, 1);
                EXPECT_EQ(status.last_reason, kLostByRemoteWritersPerInstanceLimit);
                EXPECT_EQ(DDS_Publisher_delete_datawriter(t.publisher_, second), DDS_RETCODE_OK);
            }});
    rows.push_back(Row{
            "max_instances 2 with alive instances removable once fully read: a third instance takes the place of "
            "the oldest one",
            side, keepAll,
            [](DDS_DataReaderQos &q) {
                q.resource_limits.max_instances = 2;
                q.resource_limits.initial_instances = 1;
                // Allows an instance whose writer is still alive to be replaced, provided its
                // samples have all been processed.
                q.reader_resource_limits.instance_replacement.alive_instance_removal =
                        DDS_FULLY_PROCESSED_INSTANCE_REMOVAL;
            },
            {}, {{1, 1}, {2, 1}}, {}, 1, DDS_RETCODE_OK,
            [](QosBehaviourTest &t, DDS_DataWriter *writer, DDS_DataReader *reader) {
                Samples held;
                ASSERT_TRUE(testsupport::waitUntil([&] {
                    // A read returns the same samples again on the next poll. Without clearing, a
                    // poll that saw one sample followed by one that saw two would give 3 and never
                    // the awaited 2.
                    held.clear();
                    // Reading marks both instances as processed, which makes them removable, but
                    // leaves their samples in the reader. Their later presence or absence
                    // therefore shows which instance was replaced.
                    QosBehaviourTest::takeInto(reader, &held, false);
                    return held.size() == 2;
                }));
                EXPECT_EQ(t.write(writer, 3, 1), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
                held.clear();
                QosBehaviourTest::takeInto(reader, &held);
                std::sort(held.begin(), held.end());
                // Instance 1 was the oldest and has gone with its sample; (2, 1) is still there
                // although it had been read.
                EXPECT_EQ(held, (Samples{{2, 1}, {3, 1}}));
                EXPECT_EQ(QosBehaviourTest::rejected(reader).total_count, 0);
            }});
    rows.push_back(Row{
            "max_outstanding_reads 1 and max_infos 2: a read lends two samples at most, and another one before the "
            "loan is returned gives OUT_OF_RESOURCES",
            side, keepAll,
            [](DDS_DataReaderQos &q) {
                q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                q.reader_resource_limits.max_outstanding_reads = 1;
                q.reader_resource_limits.initial_outstanding_reads = 1;
                q.reader_resource_limits.max_infos = 2;
                q.reader_resource_limits.initial_infos = 1;
            },
            {}, {{1, 1}, {1, 2}, {1, 3}}, {}, 1, DDS_RETCODE_OK,
            [](QosBehaviourTest &, DDS_DataWriter *writer, DDS_DataReader *reader) {
                // All three samples are in the reader from here on, so a read that returns two is
                // bound by max_infos and not by late arrival.
                EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
                {
                    // The enclosing block ends the loan before the final take, which would
                    // otherwise meet the limit of one outstanding read itself.
                    OutstandingRead first(reader);
                    ASSERT_EQ(first.rc, DDS_RETCODE_OK);
                    EXPECT_EQ(first.count, 2);
                    OutstandingRead second(reader);
                    EXPECT_EQ(second.rc, DDS_RETCODE_OUT_OF_RESOURCES);
                }
                // A single take brings at most two samples here, so the three arrive over at least
                // two polls.
                EXPECT_EQ(QosBehaviourTest::takeUntil(reader, 3), (Samples{{1, 1}, {1, 2}, {1, 3}}));
            }});
    return rows;
}

TEST_F(QosBehaviourTest, ResourceLimitsWithReadersOfTheSameParticipant)
{
    for (const Row &row : resourceLimitRows(Side::Local)) {
        run(row);
    }
}

// The first row makes the second participant and its subscriber; later rows reuse them.
TEST_F(QosBehaviourTest, ResourceLimitsWithReadersOfAnotherParticipant)
{
    for (const Row &row : resourceLimitRows(Side::Remote)) {
        run(row);
    }
}

TEST_F(QosBehaviourTest, HistoryAndDurabilityWithReadersOfTheSameParticipant)
{
    for (const Row &row : historyAndDurabilityRows(Side::Local)) {
        run(row);
    }
}

// Here the history reaches the late joiner from another participant, and run's wait for historical
// data covers its transfer.
TEST_F(QosBehaviourTest, HistoryAndDurabilityWithReadersOfAnotherParticipant)
{
    for (const Row &row : historyAndDurabilityRows(Side::Remote)) {
        run(row);
    }
}

}  // namespace

namespace {

/* Writer data lifecycle: an instance disposed or unregistered longer ago than its purge delay is
 * forgotten by the writer (it no longer counts in the writer's cache, nor is it looked up). */
struct LifecycleRow {
    const char *rule;
    // Null leaves the purge delays at their defaults.
    std::function<void(DDS_DataWriterQos &)> qos;
    bool unregister;  // else dispose
    // Whether the writer must have dropped the instance by the time of the cache query.
    bool forgotten;
};

// Works on the writer alone, without a reader, so no outstanding acknowledgment can hold an
// instance back. The cache is queried right after the dispose or unregister: with delay 0 the
// instance has to be gone at once.
TEST_F(QosBehaviourTest, WriterDataLifecyclePurgesNotAliveInstancesAfterTheirDelay)
{
    const DDS_Duration_t zero = {0, 0};
    const std::vector<LifecycleRow> rows = {
            {"a disposed instance stays known with the default delay", nullptr, false, false},
            {"autopurge_disposed_instances_delay 0 forgets a disposed instance",
             [zero](DDS_DataWriterQos &q) { q.writer_data_lifecycle.autopurge_disposed_instances_delay = zero; },
             false, true},
            {"an unregistered instance stays known with the default delay", nullptr, true, false},
            {"autopurge_unregistered_instances_delay 0 forgets an unregistered instance",
             [zero](DDS_DataWriterQos &q) { q.writer_data_lifecycle.autopurge_unregistered_instances_delay = zero; },
             true, true},
    };
    for (const LifecycleRow &row : rows) {
        SCOPED_TRACE(row.rule);
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
            // Unregistering would otherwise dispose the instance as well, and the delay for
            // disposed instances would take part in the rows about unregistered ones.
            q.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
            if (row.qos) {
                row.qos(q);
            }
        });
        ASSERT_NE(writer, nullptr);
        ShapeSample sample(*types_, 1, "BLUE", 1);
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        const DDS_InstanceHandle_t handle = DDS_DataWriter_lookup_instance_untypedI(writer, sample.value);
        // Makes sure the writer knew the instance to begin with; otherwise a nil handle later on
        // would prove nothing about forgetting.
        EXPECT_FALSE(DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL));
        if (row.unregister) {
            ASSERT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample.value, &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
        } else {
            ASSERT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
        }
        DDS_DataWriterCacheStatus cache{};
        ASSERT_EQ(DDS_DataWriter_get_datawriter_cache_status(writer, &cache), DDS_RETCODE_OK);
        // One instance exists, and it is counted under one of the two states: a disposed one that
        // is kept gives 1 + 0, an unregistered one 0 + 1, a forgotten one 0 + 0.
        EXPECT_EQ(cache.disposed_instance_count + cache.unregistered_instance_count, row.forgotten ? 0 : 1);
        // The second lookup is made for disposed instances only; for unregistered ones the cache
        // counts alone decide.
        if (!row.unregister) {
            const DDS_InstanceHandle_t after = DDS_DataWriter_lookup_instance_untypedI(writer, sample.value);
            EXPECT_EQ(DDS_InstanceHandle_equals(&after, &DDS_HANDLE_NIL), row.forgotten ? DDS_BOOLEAN_TRUE
                                                                                           : DDS_BOOLEAN_FALSE);
        }
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

}  // namespace

namespace {

// A fresh snapshot per call, so that waiting loops see the counts move.
DDS_DataReaderCacheStatus cacheOf(DDS_DataReader *reader)
{
    DDS_DataReaderCacheStatus cache{};
    EXPECT_EQ(DDS_DataReader_get_datareader_cache_status(reader, &cache), DDS_RETCODE_OK);
    return cache;
}

/* Two writers of one virtual writer (the identity their application gives each sample): the
 * second one's sample numbered like one taken already is a duplicate, dropped and counted. The
 * instance let go keeps that state detached (keep_minimum_state_for_instances, counted), so a
 * third writer of the virtual writer cannot bring the old number back, unless the virtual
 * writer was purged once none of its writers was matched. */
struct MinimumStateRow {
    const char *rule;
    std::function<void(DDS_DataReaderQos &)> reader;
    // Compared with both the current count and the peak.
    DDS_LongLong detached;       // instances kept detached once the instance was let go
    bool lateDuplicateDropped;   // the third writer's old number
};

TEST_F(QosBehaviourTest, VirtualWriterDuplicatesAndMinimumStateOfLetGoInstances)
{
    // The identity shared by the three writers; what counts is that it is the same for all of
    // them.
    const DDS_GUID_t virtualWriter = {{0x56, 0x56, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 1, 0x02}};
    // A write whose sample carries the identity (virtual writer, sequence number) the
    // application gives it.
    const auto writeAs = [&](DDS_DataWriter *writer, DDS_UnsignedLong sn, int32_t id, int32_t x) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        params.identity.writer_guid = virtualWriter;
        // The number goes into the low half of the sequence number, with the high half at zero.
        params.identity.sequence_number = DDS_SequenceNumber_t{0, sn};
        ShapeSample sample(*types_, id, "BLUE", x);
        const DDS_ReturnCode_t rc =
                DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample.value, &params);
        DDS_WriteParams_t_finalize(&params);
        return rc;
    };
    // The first two rows differ in whether detached state is kept. The third keeps it, with a
    // count of 1, but loses the virtual writer in between, so the old number is accepted again all
    // the same.
    const std::vector<MinimumStateRow> rows = {
            {"minimum state kept by default: the let-go instance still knows the virtual writer's number", nullptr, 1,
             true},
            {"keep_minimum_state_for_instances false: nothing is kept of the let-go instance",
             [](DDS_DataReaderQos &q) { q.reader_resource_limits.keep_minimum_state_for_instances = DDS_BOOLEAN_FALSE; },
             0, false},
            {"autopurge_remote_virtual_writer_delay 0: the virtual writer is forgotten once its writers are gone",
             [](DDS_DataReaderQos &q) { q.reader_resource_limits.autopurge_remote_virtual_writer_delay = {0, 0}; }, 1,
             false},
    };
    for (const Side side : {Side::Local, Side::Remote}) {
        for (const MinimumStateRow &row : rows) {
            SCOPED_TRACE(row.rule);
            SCOPED_TRACE(side == Side::Local ? "reader of the writers' participant" : "reader of another participant");
            DDS_DataReader *reader = makeReader(side, [&](DDS_DataReaderQos &q) {
                q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                if (row.reader) {
                    row.reader(q);
                }
            });
            ASSERT_NE(reader, nullptr);
            DDS_DataWriter *first = makeWriter(keepAll);
            DDS_DataWriter *second = makeWriter(keepAll);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            ASSERT_TRUE(testsupport::waitUntil([&] { return readerMatches(reader) == 2; }));
            ASSERT_TRUE(testsupport::waitUntil([&] { return writerMatches(first) == 1 && writerMatches(second) == 1; }));

            EXPECT_EQ(writeAs(first, 1, 1, 1), DDS_RETCODE_OK);
            // Taken before the second writer writes, so it is certain which of the two samples
            // numbered 1 came first.
            EXPECT_EQ(takeUntil(reader, 1), (Samples{{1, 1}}));
            // Number 1 again with another x: if it got through, (1, 2) would turn up in the next
            // take.
            EXPECT_EQ(writeAs(second, 1, 1, 2), DDS_RETCODE_OK);
            EXPECT_EQ(writeAs(second, 2, 1, 3), DDS_RETCODE_OK);
            EXPECT_EQ(takeUntil(reader, 1), (Samples{{1, 3}}));
            EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(second, &kLongWait), DDS_RETCODE_OK);
            // The duplicate was acknowledged like any other sample, as the wait above shows, and
            // it is visible only in this counter.
            EXPECT_EQ(cacheOf(reader).virtual_duplicate_dropped_sample_count, 1);

            // Both writers unregister the instance; taken, it is let go.
            for (DDS_DataWriter *writer : {first, second}) {
                // Only the key matters for unregistering, so x can be anything.
                ShapeSample key(*types_, 1, "BLUE", 0);
                EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, key.value,
                                                                              &DDS_HANDLE_NIL),
                          DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
            }
            // An instance is let go after its last state change has been taken, so the loop keeps
            // taking, ignores the data, and ends when no instance is counted in any of the three
            // states.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                Samples ignored;
                takeInto(reader, &ignored);
                const DDS_DataReaderCacheStatus cache = cacheOf(reader);
                return cache.alive_instance_count + cache.no_writers_instance_count + cache.disposed_instance_count ==
                       0;
            }));
            DDS_DataReaderCacheStatus cache = cacheOf(reader);
            EXPECT_EQ(cache.detached_instance_count, row.detached);
            EXPECT_EQ(cache.detached_instance_count_peak, row.detached);

            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, first), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, second), DDS_RETCODE_OK);
            // The virtual writer can be purged only once none of its writers is matched, so the
            // third writer must not appear before this.
            ASSERT_TRUE(testsupport::waitUntil([&] { return readerMatches(reader) == 0; }));
            DDS_DataWriter *third = makeWriter(keepAll);
            ASSERT_NE(third, nullptr);
            ASSERT_TRUE(testsupport::waitUntil([&] { return readerMatches(reader) == 1 && writerMatches(third) == 1; }));
            // Number 2 was already used by the second writer, so its fate depends on the state
            // kept; number 3 below is new in every row and must arrive, which proves that the
            // third writer is heard.
            EXPECT_EQ(writeAs(third, 2, 1, 4), DDS_RETCODE_OK);
            EXPECT_EQ(writeAs(third, 3, 1, 5), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(third, &kLongWait), DDS_RETCODE_OK);
            const Samples expected = row.lateDuplicateDropped ? Samples{{1, 5}} : Samples{{1, 4}, {1, 5}};
            Samples got = takeUntil(reader, expected.size());
            takeInto(reader, &got);
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected);
            // The counter carries on from the earlier duplicate: 1 from the second writer, and one
            // more if number 2 was dropped.
            EXPECT_EQ(cacheOf(reader).virtual_duplicate_dropped_sample_count, row.lateDuplicateDropped ? 2 : 1);
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, third), DDS_RETCODE_OK);
            // The next row needs a new reader, since its settings differ and its counters have to
            // start from zero.
            deleteReader(reader);
        }
    }
}

/* Instances let go that knew no virtual writer leave nothing behind: with keys that keep
 * changing, the detached state must not grow with every key ever seen. */
TEST_F(QosBehaviourTest, LetGoInstancesWithoutVirtualWritersKeepNoState)
{
    DDS_DataReader *reader = makeReader(Side::Local, [](DDS_DataReaderQos &q) { q.history.kind = DDS_KEEP_ALL_HISTORY_QOS; });
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(keepAll);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return readerMatches(reader) == 1 && writerMatches(writer) == 1; }));
    // Twenty keys, each unregistered right after its single write and with no identity given by
    // the application.
    for (int32_t id = 1; id <= 20; ++id) {
        EXPECT_EQ(write(writer, id, id), DDS_RETCODE_OK);
        ShapeSample key(*types_, id, "BLUE", 0);
        EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, key.value, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &kLongWait), DDS_RETCODE_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        Samples ignored;
        takeInto(reader, &ignored);
        const DDS_DataReaderCacheStatus cache = cacheOf(reader);
        return cache.alive_instance_count + cache.no_writers_instance_count + cache.disposed_instance_count == 0;
    }));
    const DDS_DataReaderCacheStatus cache = cacheOf(reader);
    EXPECT_EQ(cache.detached_instance_count, 0);
    // The peak rules out that state was detached for a while and cleaned up before the query.
    EXPECT_EQ(cache.detached_instance_count_peak, 0);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    deleteReader(reader);
}

DDS_LivelinessChangedStatus livelinessOf(DDS_DataReader *reader)
{
    DDS_LivelinessChangedStatus status{};
    EXPECT_EQ(DDS_DataReader_get_liveliness_changed_status(reader, &status), DDS_RETCODE_OK);
    return status;
}

/* A reader that recovers instance states keeps what it knows of a writer that lost its
 * liveliness (counted not alive) until autopurge_remote_not_alive_writer_delay; then it forgets
 * the writer, which leaves the not-alive count. Heard again, it counts alive. */
TEST_F(QosBehaviourTest, NotAliveWriterIsForgottenAfterItsPurgeDelay)
{
    struct Case {
        const char *rule;
        DDS_Duration_t delay;
        // The not-alive count expected after the delay: 1 when the writer is still remembered, 0
        // once it is forgotten.
        DDS_Long notAliveAfter;
    };
    const Case cases[] = {{"automatic delay: kept while matched", {-1, 0}, 1},
                          {"300 ms: forgotten", {0, 300000000}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        DDS_DataReader *reader = makeReader(Side::Local, [&](DDS_DataReaderQos &q) {
            // The purge delay matters for readers with this setting, which have a reason to
            // remember a writer that is no longer alive.
            q.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
            q.reader_resource_limits.autopurge_remote_not_alive_writer_delay = c.delay;
        });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter([](DDS_DataWriterQos &q) {
            // With this kind the writer counts as alive only through its own activity, so after a
            // single write the 200 ms lease runs out by itself.
            q.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
            q.liveliness.lease_duration = {0, 200000000};
        });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return readerMatches(reader) == 1 && writerMatches(writer) == 1; }));
        EXPECT_EQ(write(writer, 1, 1), DDS_RETCODE_OK);
        // The starting point of both cases: the lease has expired and the writer is counted not
        // alive, though still matched.
        ASSERT_TRUE(testsupport::waitUntil([&] { return livelinessOf(reader).not_alive_count == 1; }));
        if (c.notAliveAfter == 0) {
            /* Forgotten once the delay has passed (a loaded machine runs the purge late). */
            EXPECT_TRUE(testsupport::waitUntil([&] { return livelinessOf(reader).not_alive_count == 0; },
                                               std::chrono::seconds(10)));
        } else {
            // Here nothing may change, so there is no event to wait for. 800 ms is well beyond the
            // 300 ms delay of the other case, so an unwanted purge would have shown by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        }
        DDS_LivelinessChangedStatus status = livelinessOf(reader);
        EXPECT_EQ(status.not_alive_count, c.notAliveAfter);
        EXPECT_EQ(status.alive_count, 0);
        // Heard again: alive, and no longer (or never again) not alive.
        EXPECT_EQ(write(writer, 1, 2), DDS_RETCODE_OK);
        // The writer never stopped being matched, so one more write is enough to bring it back,
        // even after it was forgotten.
        ASSERT_TRUE(testsupport::waitUntil([&] { return livelinessOf(reader).alive_count == 1; }));
        EXPECT_EQ(livelinessOf(reader).not_alive_count, 0);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
        deleteReader(reader);
    }
}

}  // namespace

namespace {

/* Direct communication and service kinds: a transient or persistent reader that turns direct
 * communication off takes samples only through a persistence service, so it matches only writers
 * whose service kind is the persistence service's; every other reader matches any writer. A
 * volatile reader without settings beside it shows when the writer is known. */
struct RelayRow {
    const char *rule;
    DDS_DurabilityQosPolicyKind durability;  // of the writer and of the reader under test
    // Set on the reader under test only; the writer and the control reader keep their default.
    DDS_Boolean direct;
    DDS_ServiceQosPolicyKind writerService;
    // Whether the reader under test is expected to match; the control reader matches in every row.
    bool matched;
};

TEST_F(QosBehaviourTest, DirectCommunicationOffTakesSamplesOnlyFromAPersistenceService)
{
    const std::vector<RelayRow> rows = {
            {"transient, no direct communication: an ordinary writer is not heard", DDS_TRANSIENT_DURABILITY_QOS,
             DDS_BOOLEAN_FALSE, DDS_NO_SERVICE_QOS, false},
            {"persistent, no direct communication: a routing service's writer is not heard",
             DDS_PERSISTENT_DURABILITY_QOS, DDS_BOOLEAN_FALSE, DDS_ROUTING_SERVICE_QOS, false},
            {"transient, no direct communication: a persistence service's writer is heard",
             DDS_TRANSIENT_DURABILITY_QOS, DDS_BOOLEAN_FALSE, DDS_PERSISTENCE_SERVICE_QOS, true},
            {"persistent, no direct communication: a persistence service's writer is heard",
             DDS_PERSISTENT_DURABILITY_QOS, DDS_BOOLEAN_FALSE, DDS_PERSISTENCE_SERVICE_QOS, true},
            {"transient with direct communication: an ordinary writer is heard", DDS_TRANSIENT_DURABILITY_QOS,
             DDS_BOOLEAN_TRUE, DDS_NO_SERVICE_QOS, true},
            {"transient-local: direct communication does not apply", DDS_TRANSIENT_LOCAL_DURABILITY_QOS,
             DDS_BOOLEAN_FALSE, DDS_NO_SERVICE_QOS, true},
    };
    for (const Side side : {Side::Local, Side::Remote}) {
        SCOPED_TRACE(side == Side::Local ? "readers of the writer's participant" : "readers of another participant");
        for (const RelayRow &row : rows) {
            SCOPED_TRACE(row.rule);
            DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &q) {
                q.durability.kind = row.durability;
                q.service.kind = row.writerService;
            });
            ASSERT_NE(writer, nullptr);
            // Its match proves that the writer has been discovered. Without it, a reader with no
            // match could simply be one that has not heard of the writer yet.
            DDS_DataReader *control = makeReader(side, volatileReader);
            DDS_DataReader *reader = makeReader(side, [&](DDS_DataReaderQos &q) {
                q.durability.kind = row.durability;
                q.durability.direct_communication = row.direct;
                // Differs from the kinds the rows give the writer, so the check of the
                // subscription data further down cannot pass by mistaking one side's value for the
                // other's.
                q.service.kind = DDS_RECORDING_SERVICE_QOS;
            });
            ASSERT_NE(control, nullptr);
            ASSERT_NE(reader, nullptr);
            const DDS_Long expected = row.matched ? 1 : 0;
            // The writer must see the control reader plus, if the row says so, the reader under
            // test: 2 matches in all, or 1.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return writerMatches(writer) == 1 + expected && readerMatches(control) == 1 &&
                       readerMatches(reader) == expected;
            })) << "writer " << writerMatches(writer) << ", reader " << readerMatches(reader);
            ASSERT_EQ(write(writer, 1, 1), DDS_RETCODE_OK);
            EXPECT_EQ(takeUntil(control, 1), (Samples{{1, 1}}));
            const DDS_Duration_t ackWait = {10, 0};
            // Covers every matched reader, so if the reader under test is matched it holds the
            // sample by now and a single take is enough.
            EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &ackWait), DDS_RETCODE_OK);
            Samples got;
            takeInto(reader, &got);
            EXPECT_EQ(got, row.matched ? (Samples{{1, 1}}) : Samples{});
            // Checked once more after the traffic, in case a match came about late.
            EXPECT_EQ(readerMatches(reader), expected);
            // Both sides know the other's service kind (across participants: as announced).
            DDS_SubscriptionMatchedStatus readerStatus;
            DDS_SubscriptionMatchedStatus_initialize(&readerStatus);
            ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(control, &readerStatus), DDS_RETCODE_OK);
            DDS_PublicationBuiltinTopicData publication;
            ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
            // The control reader is asked because it is matched in every row, and its last
            // publication is the writer of this row, the only one it has matched.
            ASSERT_EQ(DDS_DataReader_get_matched_publication_data(control, &publication,
                                                                  &readerStatus.last_publication_handle),
                      DDS_RETCODE_OK);
            EXPECT_EQ(publication.service.kind, row.writerService);
            DDS_PublicationBuiltinTopicData_finalize(&publication);
            // The writer has data about matched readers only, so the reverse lookup makes sense
            // only in these rows.
            if (row.matched) {
                const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
                DDS_SubscriptionBuiltinTopicData subscription;
                ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&subscription));
                ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(writer, &subscription, &readerHandle),
                          DDS_RETCODE_OK);
                EXPECT_EQ(subscription.service.kind, DDS_RECORDING_SERVICE_QOS);
                DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
            }
            deleteReader(reader);
            deleteReader(control);
            // The writer must have seen both readers leave before it is deleted and the next row
            // begins.
            ASSERT_TRUE(testsupport::waitUntil([&] { return writerMatches(writer) == 0; }));
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
        }
    }
    // A service kind of no service is refused.
    EXPECT_EQ(makeWriter([](DDS_DataWriterQos &q) { q.service.kind = static_cast<DDS_ServiceQosPolicyKind>(9); }),
              nullptr);
    // Creation itself fails, so null is the expected result and there is no reader to delete.
    EXPECT_EQ(makeReader(Side::Local,
                         [](DDS_DataReaderQos &q) { q.service.kind = static_cast<DDS_ServiceQosPolicyKind>(9); }),
              nullptr);
}

}  // namespace
