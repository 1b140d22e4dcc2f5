// Listeners of the statuses that a timer or event thread raises (a writer's deadline thread, the
// protocol's liveliness timer, a reader's timer) are called on that thread with the record of the
// running callback made (what guards the operations a listener may call): each row installs one
// listener through the public API, waits (bounded) for its call and checks that the dispatch
// reported no failure.
#include <atomic>
#include <chrono>

#include "publication_fixture.h"

namespace pubtest {
namespace {

struct Calls {
    std::atomic<int> count{0};
    std::atomic<int> notAlive{0};
};

Calls *callsOf(void *data)
{
    return static_cast<Calls *>(data);
}

void onOfferedDeadlineMissed(void *data, DDS_DataWriter *, const DDS_OfferedDeadlineMissedStatus *status)
{
    if (status != nullptr && status->total_count > 0) {
        ++callsOf(data)->count;
    }
}

void onLivelinessLost(void *data, DDS_DataWriter *, const DDS_LivelinessLostStatus *status)
{
    if (status != nullptr && status->total_count > 0) {
        ++callsOf(data)->count;
    }
}

void onRequestedDeadlineMissed(void *data, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *status)
{
    if (status != nullptr && status->total_count > 0) {
        ++callsOf(data)->count;
    }
}

void onLivelinessChanged(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    ++callsOf(data)->count;
    if (status != nullptr && status->not_alive_count > 0) {
        ++callsOf(data)->notAlive;
    }
}

void onParticipantOfferedDeadlineMissed(void *data, DDS_Entity *, const void *status)
{
    if (status != nullptr &&
        static_cast<const DDS_OfferedDeadlineMissedStatus *>(status)->total_count > 0) {
        ++callsOf(data)->count;
    }
}

enum class Where { Writer, Reader, WriterParticipant };

struct Row {
    const char *name;
    Where where;
    DDS_StatusMask mask;
    /* The reader's liveliness-changed listener is also called on reception (alive); the row
     * waits for the call that reports the writer lost, which the timer raises. */
    bool waitNotAlive;
    /* The writer's lease runs out (manual liveliness, 200 ms). Only in the rows about
     * liveliness: a writer lost to the reader leaves its instance not alive, whose deadline
     * is no longer watched, so a reader's timer held off the processor until the lease ran out
     * would never report its deadline missed. */
    bool leaseRunsOut;
};

class TimerListenersTest : public TwoParticipantsTest {};

TEST_F(TimerListenersTest, ListenersOfTimerRaisedStatusesAreCalled)
{
    const Row rows[] = {
            {"offered deadline missed", Where::Writer, DDS_OFFERED_DEADLINE_MISSED_STATUS, false, false},
            {"liveliness lost", Where::Writer, DDS_LIVELINESS_LOST_STATUS, false, true},
            {"requested deadline missed", Where::Reader, DDS_REQUESTED_DEADLINE_MISSED_STATUS, false, false},
            {"liveliness changed to not alive", Where::Reader, DDS_LIVELINESS_CHANGED_STATUS, true, true},
            {"offered deadline missed (participant)", Where::WriterParticipant, DDS_OFFERED_DEADLINE_MISSED_STATUS,
             false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Calls calls;
        testsupport::LogCapture log;

        WriterQos writerQos;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &writerQos.value), DDS_RETCODE_OK);
        writerQos.value.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.value.deadline.period = DDS_Duration_t{0, 50000000};
        if (row.leaseRunsOut) {
            writerQos.value.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
            writerQos.value.liveliness.lease_duration = DDS_Duration_t{0, 200000000};
        }
        DDS_DataWriterListener writerListener = DDS_DataWriterListener_INITIALIZER;
        writerListener.listener_data = &calls;
        writerListener.on_offered_deadline_missed = onOfferedDeadlineMissed;
        writerListener.on_liveliness_lost = onLivelinessLost;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
                publisher_, shapeTopic_, &writerQos.value, row.where == Where::Writer ? &writerListener : nullptr,
                row.where == Where::Writer ? row.mask : DDS_STATUS_MASK_NONE);
        ASSERT_NE(writer, nullptr);

        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &readerQos), DDS_RETCODE_OK);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        readerQos.deadline.period = DDS_Duration_t{0, 100000000};
        if (row.leaseRunsOut) {
            readerQos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
            readerQos.liveliness.lease_duration = DDS_Duration_t{1, 0};
        }
        DDS_DataReaderListener readerListener = DDS_DataReaderListener_INITIALIZER;
        readerListener.listener_data = &calls;
        readerListener.on_requested_deadline_missed = onRequestedDeadlineMissed;
        readerListener.on_liveliness_changed = onLivelinessChanged;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber_, DDS_Topic_as_topicdescription(otherTopic_), &readerQos,
                row.where == Where::Reader ? &readerListener : nullptr,
                row.where == Where::Reader ? row.mask : DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(reader, nullptr);

        if (row.where == Where::WriterParticipant) {
            DDS_DomainParticipantListener participantListener = DDS_DomainParticipantListener_INITIALIZER;
            participantListener.publisher_listener_data = &calls;
            participantListener.on_offered_deadline_missed = onParticipantOfferedDeadlineMissed;
            ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &participantListener, row.mask),
                      DDS_RETCODE_OK);
        }

        ASSERT_TRUE(paired(writer, reader));
        {
            ShapeSample sample(*types_, 1, "RED", 1);
            ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample.value, &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
        }
        // The writer writes nothing more: its deadline, its lease (where it runs out) and the
        // reader's deadline pass.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return row.waitNotAlive ? calls.notAlive.load() > 0 : calls.count.load() > 0;
        }));
        EXPECT_FALSE(log.contains("Worker create object failure")) << log.joined();
        EXPECT_FALSE(log.contains("user callback not called")) << log.joined();

        if (row.where == Where::WriterParticipant) {
            ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, DDS_STATUS_MASK_NONE),
                      DDS_RETCODE_OK);
        }
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    }
}

}  // namespace
}  // namespace pubtest
