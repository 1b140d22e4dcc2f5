// One side of the lossy-link benchmark (bench/lossy_link.sh): a reliable keep-all stream of
// numbered samples of the builtin octets type through the public API, the default QoS otherwise.
// bench/lossy_link_cyclone.c is the same program on Cyclone DDS.
//
//   lossy_link pub <domain> <count> <size> <timeout s>
//   lossy_link sub <domain> <count> <size> <timeout s>
//
// pub waits for its reader, prints "start <monotonic ns>", writes the samples and stays until its
// standard input closes, it is sent SIGTERM or the timeout passes; then it prints its writer's
// protocol counters ("writer: ..."). sub takes samples until all came and prints
// "done <monotonic ns> <received> <duplicates> <out of order> <corrupt>", or "timeout ..." with
// the same figures. The monotonic clock is the machine's: the driver sets one side against the
// other.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "redevadi.h"

namespace {

// A process takes one side of a numbered stream: main makes the participant and topic, hands them
// to pub or sub, and deletes them whatever the result. pub stamps each payload with its number
// through fill; sub checks length and numbers and sorts each valid sample into new, duplicate or
// corrupt. Both sides must be given the same count and size, since sub judges samples by its own
// arguments. In each role a single deadline, set once the endpoint exists, bounds all waiting.
int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleepMs(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

/* The sample numbered n: the number at both ends, a pattern of it between. */
void fill(std::vector<unsigned char> &payload, uint32_t n)
{
    // The pattern goes first, because the numbers then overwrite both ends. Sample 258 is filled
    // with the byte 2, its low eight bits. main guarantees at least 8 bytes, so the two 4-byte
    // copies neither overlap nor leave the buffer; at exactly 8 no pattern remains.
    std::memset(payload.data(), static_cast<int>(n & 0xff), payload.size());
    std::memcpy(payload.data(), &n, sizeof n);
    std::memcpy(payload.data() + payload.size() - sizeof n, &n, sizeof n);
}

// Returns 0 after a run, 2 without a writer and 3 when no reader matched in time. A 0 does not say
// that all samples were written; the result of sub tells whether they arrived.
int pub(DDS_DomainParticipant *participant, DDS_Topic *topic, uint32_t count, std::size_t size, int timeout)
{
    DDS_DataWriterQos wq;
    // The struct is initialized, filled with the participant's defaults and only then changed, as
    // the defaults would overwrite earlier settings. It is finalized after the writer has been
    // created from it.
    DDS_DataWriterQos_initialize(&wq);
    DDS_DomainParticipant_get_default_datawriter_qos(participant, &wq);
    wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriter *w = DDS_DomainParticipant_create_datawriter(participant, topic, &wq, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataWriterQos_finalize(&wq);
    if (w == nullptr) {
        return 2;
    }
    const int64_t deadline = monotonicNs() + static_cast<int64_t>(timeout) * 1000000000;
    // Default durability is volatile, so samples written before the reader is matched would not be
    // delivered to it and sub could never complete.
    for (;;) {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        if (DDS_DataWriter_get_publication_matched_status(w, &status) == DDS_RETCODE_OK && status.current_count > 0) {
            break;
        }
        if (monotonicNs() > deadline) {
            std::printf("timeout matching\n");
            return 3;
        }
        sleepMs(1);
    }
    // Taken after the match, so that discovery is not part of the measured time.
    std::printf("start %lld\n", static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(w);
    std::vector<unsigned char> payload(size);
    // n moves on only after a successful write. A refused one, for instance when the history is
    // full and the write times out, is retried with the same number, so the stream has no gaps;
    // the deadline ends endless retries.
    for (uint32_t n = 0; n < count && monotonicNs() < deadline;) {
        fill(payload, n);
        if (DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<DDS_Long>(size), &DDS_HANDLE_NIL) ==
            DDS_RETCODE_OK) {
            ++n;
        }
    }
    /* Stays (repairing) until the driver closes standard input or sends SIGTERM. */
    struct sigaction action{};
    // By default SIGTERM would end the process before the counters are printed. With this empty
    // handler it merely interrupts poll, and the code carries on below.
    action.sa_handler = [](int) {};
    sigaction(SIGTERM, &action, nullptr);
    // Watches standard input. A closed other end wakes poll too, as hang-ups are reported without
    // being asked for.
    pollfd p{0, POLLIN, 0};
    // Nanoseconds to milliseconds: 2500000000 left gives 2500. A negative timeout would make poll
    // wait forever, so a passed deadline becomes 0, which returns at once.
    const int64_t left = (deadline - monotonicNs()) / 1000000;
    (void) poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    DDS_DataWriterProtocolStatus status{};
    if (DDS_DataWriter_get_datawriter_protocol_status(w, &status) == DDS_RETCODE_OK) {
        // Positive and negative acknowledgements are counted apart and added for the total: 40 and
        // 3 print as "43 ACKNACKs (3 negative)".
        std::printf("writer: %lld pushed, %lld fragments pushed, %lld heartbeats, %lld repairs, %lld fragments "
                    "repaired, %lld ACKNACKs (%lld negative), %lld NACK_FRAGs, %lld GAPs\n",
                    static_cast<long long>(status.pushed_sample_count), static_cast<long long>(status.pushed_fragment_count),
                    static_cast<long long>(status.sent_heartbeat_count), static_cast<long long>(status.pulled_sample_count),
                    static_cast<long long>(status.pulled_fragment_count),
                    static_cast<long long>(status.received_ack_count + status.received_nack_count),
                    static_cast<long long>(status.received_nack_count),
                    static_cast<long long>(status.received_nack_fragment_count),
                    static_cast<long long>(status.sent_gap_count));
        std::fflush(stdout);
    }
    return 0;
}

// Returns 0 only if every number below `count` arrived intact before the deadline, 1 if not, and 2
// without a reader.
int sub(DDS_DomainParticipant *participant, DDS_Topic *topic, uint32_t count, std::size_t size, int timeout)
{
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_DomainParticipant_get_default_datareader_qos(participant, &rq);
    // The reader must ask for reliability itself; otherwise lost samples would not be repaired for
    // it. Keep-all matters because this type has no key: all samples belong to one instance, where
    // a keep-last history would let newer ones push out those not yet taken.
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *r = DDS_DomainParticipant_create_datareader(participant, DDS_Topic_as_topicdescription(topic), &rq,
                                                                nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&rq);
    if (r == nullptr) {
        return 2;
    }
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(r);
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    // With any state accepted, the condition holds as long as the reader has something to take, so
    // the wait returns at once if samples are left.
    DDS_ReadCondition *ready = DDS_DataReader_create_readcondition(r, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                   DDS_ANY_INSTANCE_STATE);
    DDS_WaitSet_attach_condition(waitset, DDS_ReadCondition_as_condition(ready));
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    std::vector<bool> seen(count, false);
    uint32_t received = 0, duplicates = 0, outOfOrder = 0, corrupt = 0, next = 0;
    const int64_t deadline = monotonicNs() + static_cast<int64_t>(timeout) * 1000000000;
    while (received < count && monotonicNs() < deadline) {
        // At most 0.1 s per wait, so the loop tests the deadline regularly even when nothing
        // arrives.
        const DDS_Duration_t wait{0, 100000000};
        (void) DDS_WaitSet_wait(waitset, &active, &wait);
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Tried whatever the wait returned. An empty reader gives a code other than OK, and then
        // there is no loan to return.
        if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            continue;
        }
        for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
            // Such samples only report a change of instance state, for example that the writer has
            // gone, and carry no payload to check.
            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                continue;
            }
            const DDS_Octets *sample = DDS_OctetsSeq_get_reference(&data, i);
            // These defaults make a sample of the wrong length count as corrupt: UINT32_MAX is
            // never below `count`.
            uint32_t n = UINT32_MAX;
            uint32_t tail = 0;
            if (sample->length == static_cast<DDS_Long>(size)) {
                std::memcpy(&n, sample->value, sizeof n);
                std::memcpy(&tail, sample->value + size - sizeof tail, sizeof tail);
            }
            // The range test has to come before seen[n], which has only `count` entries.
            if (n >= count || tail != n) {
                corrupt += 1;
            } else if (seen[n]) {
                duplicates += 1;
            } else {
                seen[n] = true;
                // Compares with the successor of the last new sample, so one displaced sample
                // counts several times: for 0, 1, 3, 2, 4 the samples 3, 2 and 4 each differ from
                // `next`, which gives 3. Duplicates and corrupt samples leave `next` alone.
                outOfOrder += n != next ? 1 : 0;
                next = n + 1;
                received += 1;
            }
        }
        // The sample pointers above point into the loan and must not be used after this.
        DDS_OctetsDataReader_return_loan(reader, &data, &infos);
    }
    std::printf("%s %lld %u %u %u %u\n", received == count ? "done" : "timeout", static_cast<long long>(monotonicNs()),
                received, duplicates, outOfOrder, corrupt);
    std::fflush(stdout);
    DDS_ConditionSeq_finalize(&active);
    // Detached before the wait set goes. The condition itself belongs to the reader and is deleted
    // with it in main.
    DDS_WaitSet_detach_condition(waitset, DDS_ReadCondition_as_condition(ready));
    DDS_WaitSet_delete(waitset);
    return received == count ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s pub|sub <domain> <count> <size> <timeout s>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int domain = std::atoi(argv[2]);
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const std::size_t size = std::strtoul(argv[4], nullptr, 10);
    const int timeout = std::atoi(argv[5]);
    // Eight bytes hold the two copies of the number. Text that is not a number parses as 0, so it
    // is rejected here for count and size.
    if (count == 0 || size < 8 || (mode != "pub" && mode != "sub")) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    if (participant == nullptr) {
        return 2;
    }
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "LossyLink", DDS_OctetsTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    const int rc = topic == nullptr ? 2 : mode == "pub" ? pub(participant, topic, count, size, timeout)
                                                       : sub(participant, topic, count, size, timeout);
    // Runs for every result, including the early returns of pub and sub, which leave their
    // endpoints to this call. A participant that still has entities could not be deleted.
    DDS_DomainParticipant_delete_contained_entities(participant);
    DDS_DomainParticipantFactory_delete_participant(factory, participant);
    return rc;
}
