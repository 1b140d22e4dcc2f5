// The application-level ping-pong and throughput benchmark: what an application sees through the
// public API, with the builtin octets type, typed writers and typed readers that take by loan.
// Two processes, as ddsperf runs (scripts/bench_compare.sh runs both beside each other in one
// network namespace):
//
//   app_perf pong <domain> <seconds>                 echoes every ping until the time is up
//   app_perf ping <domain> <seconds> <size>          round trips of <size> octets; prints the median
//   app_perf sub  <domain> <seconds> [listener|waitset]
//                                                    counts what arrives; prints samples per second
//   app_perf local <domain> <seconds> <size> [listener]
//                                                    write-to-take inside one process: a writer and
//                                                    a reader of one participant taking in a loop;
//                                                    with listener, the reader is of a second
//                                                    participant and takes from its data-available
//                                                    listener; prints p50/p99
//   app_perf idle <domain> <seconds>                a participant with one writer and one reader,
//                                                    idle; prints its memory (VmRSS and its parts)
//   app_perf pub  <domain> <seconds> <size> <keep> [batch]
//                                                    writes as fast as the writer takes them
//                                                    (<keep>: 1 for keep-last 1, all for keep-all;
//                                                    batch: the writer batches, with the default
//                                                    1024-octet batches and a 1 ms flush delay)
//
// Ping and pong answer from their readers' data-available listeners, and the subscriber of
// pub/sub takes from its listener too unless told to wait on a wait set (ddsperf's defaults).
// Every endpoint is reliable. The participants have the default QoS but for two settings from the
// environment: BENCH_TRANSPORT=udp leaves them UDPv4 alone (the default mask adds shared memory,
// which two processes of one host then use), and BENCH_POLL_US=N makes every receive thread poll
// N microseconds before it sleeps (unset or 0: each transport's own default, 20 us for shared
// memory, none for UDP). Each process prints
// these settings on its first line ("settings: ..."). BENCH_SWITCHES=1 makes pub and sub print
// each of their threads' context switches (voluntary+involuntary) per 1000 samples at the end;
// BENCH_SMAPS=1 makes idle print its resident memory by mapping; BENCH_STATS=1 makes pub print
// its writes that took over 200 us (how many, their time, the longest: where the writer waited
// for acknowledgments) and its writer's protocol status, and sub its reader's. A ping carries its
// sequence number in its first 8 octets (sizes below 8 are raised to 8). The pub/sub reader is
// keep-all; the writer's history is keep-last 1 or keep-all with a bounded history, so that a
// writer faster than its reader waits for it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "redevadi.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct App {
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;

    /* Whether this participant is the last one made and finalizes the factory. */
    bool finalize = true;

    /* pollMicroseconds: how long the receive threads poll before they sleep (0: not at all). */
    explicit App(int domain, int pollMicroseconds = 0)
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        const char *transport = std::getenv("BENCH_TRANSPORT");
        const bool udpOnly = transport != nullptr && std::strcmp(transport, "udp") == 0;
        if (udpOnly) {
            qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        }
        if (pollMicroseconds > 0) {
            std::printf("settings: transports %s, receive poll %d us, default participant QoS otherwise\n",
                        udpOnly ? "UDPv4" : "UDPv4 and shared memory (the default mask)", pollMicroseconds);
        } else {
            std::printf("settings: transports %s, the transports' own receive poll (shared memory 20 us, UDP none), "
                        "default participant QoS otherwise\n",
                        udpOnly ? "UDPv4" : "UDPv4 and shared memory (the default mask)");
        }
        if (pollMicroseconds > 0) {
            DDS_PropertyQosPolicyHelper_add_integer_property(&qos.property, "dds.transport.receive_poll_time_usec",
                                                             pollMicroseconds);
        }
        participant = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr,
                                                                      DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant != nullptr) {
            publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr,
                                                               DDS_STATUS_MASK_NONE);
            subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                                 DDS_STATUS_MASK_NONE);
        }
    }
    ~App()
    {
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(factory, participant);
        }
        if (finalize) {
            DDS_DomainParticipantFactory_finalize_instance();
        }
    }
    bool ok() const { return publisher != nullptr && subscriber != nullptr; }

    DDS_Topic *topic(const char *name)
    {
        /* The writer and the reader of one participant share the topic. */
        if (DDS_TopicDescription *known = DDS_DomainParticipant_lookup_topicdescription(participant, name)) {
            return DDS_Topic_narrow(known);
        }
        DDS_Topic *t = DDS_DomainParticipant_create_topic(participant, name, DDS_OctetsTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        return t;
    }

    /* keep: 0 keep-all (history bounded at `depth` samples), else keep-last `keep`. */
    DDS_OctetsDataWriter *writer(const char *name, int keep, int depth = 1000, bool batch = false)
    {
        DDS_Topic *t = topic(name);
        if (t == nullptr) {
            return nullptr;
        }
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = DDS_Duration_t {1, 0};
        if (keep == 0) {
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.resource_limits.max_samples = depth;
            qos.resource_limits.max_samples_per_instance = depth;
        } else {
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = keep;
        }
        if (batch) {
            qos.batch.enable = DDS_BOOLEAN_TRUE;
            qos.batch.max_flush_delay = DDS_Duration_t {0, 1000000};
        }
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher, t, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&qos);
        return DDS_OctetsDataWriter_narrow(w);
    }

    /* A reliable reader: keep-all for throughput, keep-last 1 for ping-pong. */
    DDS_OctetsDataReader *reader(const char *name, bool keepAll)
    {
        DDS_Topic *t = topic(name);
        if (t == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        if (keepAll) {
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        } else {
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = 1;
        }
        DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(t), &qos,
                                                             nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return DDS_OctetsDataReader_narrow(r);
    }
};

/* A wait set that wakes when the reader holds data. */
class DataWait {
public:
    explicit DataWait(DDS_DataReader *reader) : reader_(reader)
    {
        waitset_ = DDS_WaitSet_new();
        condition_ = DDS_DataReader_create_readcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                         DDS_ANY_INSTANCE_STATE);
        if (waitset_ != nullptr && condition_ != nullptr) {
            DDS_WaitSet_attach_condition(waitset_, DDS_ReadCondition_as_condition(condition_));
        }
    }
    ~DataWait()
    {
        if (waitset_ != nullptr && condition_ != nullptr) {
            DDS_WaitSet_detach_condition(waitset_, DDS_ReadCondition_as_condition(condition_));
        }
        if (condition_ != nullptr) {
            DDS_DataReader_delete_readcondition(reader_, condition_);
        }
        if (waitset_ != nullptr) {
            DDS_WaitSet_delete(waitset_);
        }
        DDS_ConditionSeq_finalize(&active_);
    }
    bool ok() const { return waitset_ != nullptr && condition_ != nullptr; }
    /* Whether data came within the timeout. */
    bool wait(DDS_Duration_t timeout) { return DDS_WaitSet_wait(waitset_, &active_, &timeout) == DDS_RETCODE_OK; }

private:
    DDS_DataReader *reader_;
    DDS_WaitSet *waitset_ = nullptr;
    DDS_ReadCondition *condition_ = nullptr;
    DDS_ConditionSeq active_ = DDS_SEQUENCE_INITIALIZER;
};

/* Takes everything by loan and hands each valid sample to `visit`; the number taken. */
template <typename Visit>
int takeAll(DDS_OctetsDataReader *reader, Visit visit)
{
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    int taken = 0;
    for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            visit(*DDS_OctetsSeq_get_reference(&data, i));
            ++taken;
        }
    }
    DDS_OctetsDataReader_return_loan(reader, &data, &infos);
    return taken;
}

bool waitForMatch(DDS_DataWriter *writer, Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        if (DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
            status.current_count > 0) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

/* The pong answers from its reader's data-available listener, on the thread that received the
 * ping, as ddsperf's pong does: no wake-up of another thread per round trip. */
struct PongState {
    DDS_OctetsDataWriter *pongs = nullptr;
    std::atomic<long> echoed{0};
};

void onPing(void *data, DDS_DataReader *reader)
{
    auto *state = static_cast<PongState *>(data);
    state->echoed += takeAll(DDS_OctetsDataReader_narrow(reader), [&](const DDS_Octets &ping) {
        DDS_OctetsDataWriter_write(state->pongs, &ping, &DDS_HANDLE_NIL);
    });
}

/* Ping and pong poll for the answer a while before they sleep when asked to (BENCH_POLL_US; by
 * default each transport keeps its own poll, as with the default QoS). */
int pollMicroseconds()
{
    const char *poll = std::getenv("BENCH_POLL_US");
    return poll != nullptr ? std::max(0, std::atoi(poll)) : 0;
}

int pong(int domain, int seconds)
{
    App app(domain, pollMicroseconds());
    PongState state;
    state.pongs = app.ok() ? app.writer("PerfPong", 1) : nullptr;
    DDS_OctetsDataReader *pings = state.pongs != nullptr ? app.reader("PerfPing", false) : nullptr;
    if (pings == nullptr) {
        std::fprintf(stderr, "pong: no entities\n");
        return 2;
    }
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &state;
    listener.on_data_available = &onPing;
    if (DDS_DataReader_set_listener(pings, &listener, DDS_DATA_AVAILABLE_STATUS) != DDS_RETCODE_OK) {
        std::fprintf(stderr, "pong: no listener\n");
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    DDS_DataReader_set_listener(pings, nullptr, DDS_STATUS_MASK_NONE);
    std::printf("pong: echoed %ld\n", state.echoed.load());
    return 0;
}

/* The ping measures in its reader's listener as well: a pong that answers the outstanding ping
 * records its round trip and sends the next ping from there. The main thread only starts the
 * exchange, restarts it when a ping went unanswered for a second, and stops it. */
struct PingState {
    DDS_OctetsDataWriter *pings = nullptr;
    std::vector<unsigned char> payload;
    std::mutex mutex;
    uint64_t seq = 0;             /* the outstanding ping */
    Clock::time_point sentAt{};
    bool stopped = false;
    std::vector<double> rtts;

    /* Sends ping `next` (mutex held). */
    bool send(uint64_t next)
    {
        seq = next;
        std::memcpy(payload.data(), &seq, sizeof seq);
        sentAt = Clock::now();
        return DDS_OctetsDataWriter_write_octets(pings, payload.data(), static_cast<DDS_Long>(payload.size()),
                                                 &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
    }
};

void onPong(void *data, DDS_DataReader *reader)
{
    auto *state = static_cast<PingState *>(data);
    takeAll(DDS_OctetsDataReader_narrow(reader), [&](const DDS_Octets &pong) {
        uint64_t got = 0;
        if (pong.length >= 8) {
            std::memcpy(&got, pong.value, sizeof got);
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->stopped || got != state->seq) {
            return;
        }
        state->rtts.push_back(std::chrono::duration<double, std::micro>(Clock::now() - state->sentAt).count());
        state->send(state->seq + 1);
    });
}

int ping(int domain, int seconds, int size)
{
    App app(domain, pollMicroseconds());
    PingState state;
    state.pings = app.ok() ? app.writer("PerfPing", 1) : nullptr;
    DDS_OctetsDataReader *pongs = state.pings != nullptr ? app.reader("PerfPong", false) : nullptr;
    if (pongs == nullptr) {
        std::fprintf(stderr, "ping: no entities\n");
        return 2;
    }
    const auto start = Clock::now();
    if (!waitForMatch(state.pings, start + 30s)) {
        std::fprintf(stderr, "ping: no pong\n");
        return 3;
    }
    std::this_thread::sleep_for(1s);  // the pong's writer matches our reader too
    state.payload.assign(static_cast<std::size_t>(std::max(size, 8)), 0x5a);
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &state;
    listener.on_data_available = &onPong;
    if (DDS_DataReader_set_listener(pongs, &listener, DDS_DATA_AVAILABLE_STATUS) != DDS_RETCODE_OK) {
        return 4;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int lost = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.send(1)) {
            return 4;
        }
    }
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        std::lock_guard<std::mutex> lock(state.mutex);
        if (Clock::now() - state.sentAt > 1s) {  // unanswered: counted lost, the next one sent
            ++lost;
            state.send(state.seq + 1);
        }
    }
    std::vector<double> rtts;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.stopped = true;
        rtts.swap(state.rtts);
    }
    DDS_DataReader_set_listener(pongs, nullptr, DDS_STATUS_MASK_NONE);
    if (rtts.empty()) {
        std::printf("size %d: no round trips\n", size);
        return 5;
    }
    std::sort(rtts.begin(), rtts.end());
    auto at = [&](double q) { return rtts[static_cast<std::size_t>(q * static_cast<double>(rtts.size() - 1))]; };
    std::printf("size %d: median %.1f us (p10 %.1f, p90 %.1f, p99 %.1f), %zu round trips, %d lost\n", size, at(0.5),
                at(0.1), at(0.9), at(0.99), rtts.size(), lost);
    return 0;
}

/* What the subscriber counted; written by whichever thread takes. */
struct SubCount {
    std::mutex mutex;
    long samples = 0;
    long long octets = 0;
    Clock::time_point first{};
    Clock::time_point last{};

    void add(int n, long long bytes)
    {
        if (n <= 0) {
            return;
        }
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        if (samples == 0) {
            first = now;
        }
        last = now;
        samples += n;
        octets += bytes;
    }
};

/* Each thread's context switches (voluntary + involuntary, from /proc/self/task) per 1000 of
 * `samples`, by thread name: where the wake-ups of a run go. */
void printSwitches(const char *who, long samples)
{
    if (samples <= 0) {
        return;
    }
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return;
    }
    std::string line = std::string(who) + ": switches per 1000 samples:";
    while (const dirent *e = readdir(tasks)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        char name[64] = "?";
        if (FILE *f = std::fopen((dir + "/comm").c_str(), "r")) {
            if (std::fgets(name, sizeof name, f) != nullptr) {
                name[std::strcspn(name, "\n")] = '\0';
            }
            std::fclose(f);
        }
        long voluntary = 0;
        long involuntary = 0;
        if (FILE *f = std::fopen((dir + "/status").c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, f) != nullptr) {
                std::sscanf(buf, "voluntary_ctxt_switches: %ld", &voluntary);
                std::sscanf(buf, "nonvoluntary_ctxt_switches: %ld", &involuntary);
            }
            std::fclose(f);
        }
        char part[160];
        std::snprintf(part, sizeof part, " %s %.1f+%.1f", name, 1000.0 * static_cast<double>(voluntary) / static_cast<double>(samples),
                      1000.0 * static_cast<double>(involuntary) / static_cast<double>(samples));
        line += part;
    }
    closedir(tasks);
    std::printf("%s\n", line.c_str());
}

/* The subscriber's listener takes on the thread that received the data. */
void onData(void *data, DDS_DataReader *reader)
{
    long long octets = 0;
    const int n = takeAll(DDS_OctetsDataReader_narrow(reader), [&](const DDS_Octets &s) { octets += s.length; });
    static_cast<SubCount *>(data)->add(n, octets);
}

int sub(int domain, int seconds, bool waitset)
{
    App app(domain, pollMicroseconds());
    DDS_OctetsDataReader *reader = app.ok() ? app.reader("PerfData", true) : nullptr;
    if (reader == nullptr) {
        std::fprintf(stderr, "sub: no reader\n");
        return 2;
    }
    SubCount count;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    if (waitset) {
        DataWait wait(reader);
        while (wait.ok() && Clock::now() < deadline) {
            if (!wait.wait(DDS_Duration_t {0, 100000000})) {
                continue;
            }
            long long octets = 0;
            const int n = takeAll(reader, [&](const DDS_Octets &s) { octets += s.length; });
            count.add(n, octets);
        }
    } else {
        DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
        listener.listener_data = &count;
        listener.on_data_available = &onData;
        if (DDS_DataReader_set_listener(reader, &listener, DDS_DATA_AVAILABLE_STATUS) != DDS_RETCODE_OK) {
            std::fprintf(stderr, "sub: no listener\n");
            return 2;
        }
        std::this_thread::sleep_until(deadline);
        DDS_DataReader_set_listener(reader, nullptr, DDS_STATUS_MASK_NONE);
    }
    if (std::getenv("BENCH_STATS") != nullptr) {
        DDS_DataReaderProtocolStatus st;
        DDS_DataReaderProtocolStatus_initialize(&st);
        DDS_DataReader_get_datareader_protocol_status(DDS_OctetsDataReader_as_datareader(reader), &st);
        DDS_DataReaderProtocolStatus_printI(&st, "sub protocol", 0);
        DDS_DataReaderProtocolStatus_finalize(&st);
    }
    std::lock_guard<std::mutex> lock(count.mutex);
    const double span = std::chrono::duration<double>(count.last - count.first).count();
    const double rate = span > 0 ? static_cast<double>(count.samples) / span : 0.0;
    std::printf("sub: %ld samples in %.2f s: %.0f samples/s, %.1f MB/s\n", count.samples, span, rate,
                span > 0 ? static_cast<double>(count.octets) / span / 1e6 : 0.0);
    if (std::getenv("BENCH_SWITCHES") != nullptr) {
        printSwitches("sub", count.samples);
    }
    return count.samples > 0 ? 0 : 5;
}

int pub(int domain, int seconds, int size, int keep, bool batch)
{
    App app(domain, pollMicroseconds());
    DDS_OctetsDataWriter *writer = app.ok() ? app.writer("PerfData", keep, 1000, batch) : nullptr;
    if (writer == nullptr) {
        std::fprintf(stderr, "pub: no writer\n");
        return 2;
    }
    if (!waitForMatch(writer, Clock::now() + 30s)) {
        std::fprintf(stderr, "pub: no subscriber\n");
        return 3;
    }
    std::this_thread::sleep_for(1s);
    std::vector<unsigned char> payload(static_cast<std::size_t>(size), 0xa5);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    long written = 0;
    long refused = 0;
    const bool stats = std::getenv("BENCH_STATS") != nullptr;
    long slow = 0;
    double blocked = 0;
    double longest = 0;
    while (Clock::now() < deadline) {
        for (int i = 0; i < 64; ++i) {
            const auto start = stats ? Clock::now() : Clock::time_point{};
            if (DDS_OctetsDataWriter_write_octets(writer, payload.data(), size, &DDS_HANDLE_NIL) == DDS_RETCODE_OK) {
                ++written;
            } else {
                ++refused;
            }
            if (stats) {
                const double took = std::chrono::duration<double>(Clock::now() - start).count();
                if (took > 200e-6) {
                    ++slow;
                    blocked += took;
                    longest = std::max(longest, took);
                }
            }
        }
    }
    if (stats) {
        std::printf("pub: %ld writes over 200 us, %.3f s in them, longest %.2f ms\n", slow, blocked, longest * 1e3);
        DDS_DataWriterProtocolStatus st;
        DDS_DataWriterProtocolStatus_initialize(&st);
        DDS_DataWriter_get_datawriter_protocol_status(DDS_OctetsDataWriter_as_datawriter(writer), &st);
        DDS_DataWriterProtocolStatus_printI(&st, "pub protocol", 0);
        DDS_DataWriterProtocolStatus_finalize(&st);
    }
    DDS_DataWriter_flush(DDS_OctetsDataWriter_as_datawriter(writer));
    std::printf("pub: wrote %ld (%ld timed out)\n", written, refused);
    if (std::getenv("BENCH_SWITCHES") != nullptr) {
        printSwitches("pub", written);
    }
    return 0;
}

/* The listener of `app_perf local ... listener`: takes by loan and publishes the last sequence
 * number it took. */
struct LocalListenerState {
    std::atomic<uint64_t> seen{0};
};

void onLocalData(void *data, DDS_DataReader *reader)
{
    auto *state = static_cast<LocalListenerState *>(data);
    takeAll(DDS_OctetsDataReader_narrow(reader), [&](const DDS_Octets &s) {
        uint64_t value = 0;
        if (s.length >= 8) {
            std::memcpy(&value, s.value, sizeof value);
        }
        state->seen.store(value, std::memory_order_release);
    });
}

/* Write-to-take inside one process: the time from the start of a write until the sample is
 * taken. Without `listener`, a take on the writing thread returns it (the take is repeated until
 * it does, yielding, for at most a second), the writer and the reader of one participant; with
 * it, the reader belongs to a second participant and takes by loan from its data-available
 * listener, and the writing thread waits (yielding, at most a second) until the listener has
 * taken the sample. Reliable keep-last 1 writer and reader at the default QoS otherwise. */
int local(int domain, int seconds, int size, bool listener)
{
    LocalListenerState state;  // outlives the reader whose listener uses it
    App app(domain, pollMicroseconds());
    std::unique_ptr<App> other;
    if (listener) {
        app.finalize = false;
        other = std::make_unique<App>(domain, pollMicroseconds());
    }
    App &readers = listener ? *other : app;
    DDS_OctetsDataWriter *writer = app.ok() && readers.ok() ? app.writer("PerfLocal", 1) : nullptr;
    DDS_OctetsDataReader *reader = writer != nullptr ? readers.reader("PerfLocal", false) : nullptr;
    if (reader == nullptr) {
        std::fprintf(stderr, "local: no entities\n");
        return 2;
    }
    if (listener) {
        DDS_DataReaderListener callbacks = DDS_DataReaderListener_INITIALIZER;
        callbacks.listener_data = &state;
        callbacks.on_data_available = &onLocalData;
        if (DDS_DataReader_set_listener(DDS_OctetsDataReader_as_datareader(reader), &callbacks,
                                        DDS_DATA_AVAILABLE_STATUS) != DDS_RETCODE_OK) {
            std::fprintf(stderr, "local: no listener\n");
            return 2;
        }
    }
    if (!waitForMatch(DDS_OctetsDataWriter_as_datawriter(writer), Clock::now() + 30s)) {
        std::fprintf(stderr, "local: no match\n");
        return 3;
    }
    std::this_thread::sleep_for(200ms);
    std::vector<unsigned char> payload(static_cast<std::size_t>(std::max(size, 8)), 0x5a);
    std::vector<double> times;
    long lost = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (uint64_t seq = 1; Clock::now() < deadline; ++seq) {
        std::memcpy(payload.data(), &seq, sizeof seq);
        const auto start = Clock::now();
        if (DDS_OctetsDataWriter_write_octets(writer, payload.data(), static_cast<DDS_Long>(payload.size()),
                                              &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
            ++lost;
            continue;
        }
        bool got = false;
        for (int spins = 0; listener && spins < 100000000; ++spins) {
            got = state.seen.load(std::memory_order_acquire) == seq;
            if (got || Clock::now() - start >= 1s) {
                break;
            }
            std::this_thread::yield();
        }
        for (int spins = 0; !listener && !got && Clock::now() - start < 1s && spins < 100000000; ++spins) {
            takeAll(reader, [&](const DDS_Octets &s) {
                uint64_t value = 0;
                if (s.length >= 8) {
                    std::memcpy(&value, s.value, sizeof value);
                }
                got = got || value == seq;
            });
            if (!got) {
                std::this_thread::yield();
            }
        }
        if (!got) {
            ++lost;
            continue;
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (listener) {
        DDS_DataReader_set_listener(DDS_OctetsDataReader_as_datareader(reader), nullptr, DDS_STATUS_MASK_NONE);
    }
    if (times.empty()) {
        std::printf("size %d: nothing taken\n", size);
        return 5;
    }
    std::sort(times.begin(), times.end());
    auto at = [&](double q) { return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))]; };
    std::printf("size %d: write-to-take median %.2f us (p10 %.2f, p90 %.2f, p99 %.2f), %zu samples, %ld lost\n", size,
                at(0.5), at(0.1), at(0.9), at(0.99), times.size(), lost);
    return 0;
}

/* The lines of /proc/self/status that tell the memory and the threads. */
void printMemory(const char *label)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return;
    }
    char line[256];
    std::string out;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        for (const char *key : {"VmRSS:", "RssAnon:", "RssFile:", "RssShmem:", "VmSize:", "Threads:"}) {
            if (std::strncmp(line, key, std::strlen(key)) == 0) {
                std::string text(line);
                text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
                text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
                out += (out.empty() ? "" : ", ") + text;
            }
        }
    }
    std::fclose(status);
    std::printf("%s: %s\n", label, out.c_str());
}

/* An idle participant with one writer and one reader of one topic, for its memory. */
/* Where the resident memory is, by mapping (/proc/self/smaps): the resident and the private
 * dirty kilobytes of each file, of the heap, and of the anonymous mappings together (thread
 * stacks, large allocations, receive buffers once touched). */
void printMappings()
{
    FILE *smaps = std::fopen("/proc/self/smaps", "r");
    if (smaps == nullptr) {
        return;
    }
    std::vector<std::pair<std::string, std::pair<long, long>>> totals;  // name, (rss, dirty)
    std::pair<long, long> *current = nullptr;
    char line[512];
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long from = 0;
        unsigned long to = 0;
        char name[400] = "";
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %399s", &from, &to, name) >= 2 && std::strchr(line, '-') != nullptr &&
            std::strncmp(line, "Rss", 3) != 0) {
            std::string key = name[0] == '\0' ? "[anonymous]" : name;
            key = key.substr(key.find_last_of('/') + 1);
            auto it = std::find_if(totals.begin(), totals.end(), [&](const auto &t) { return t.first == key; });
            if (it == totals.end()) {
                totals.emplace_back(key, std::make_pair(0L, 0L));
                it = totals.end() - 1;
            }
            current = &it->second;
            continue;
        }
        long kb = 0;
        if (current != nullptr && std::sscanf(line, "Rss: %ld kB", &kb) == 1) {
            current->first += kb;
        } else if (current != nullptr && std::sscanf(line, "Private_Dirty: %ld kB", &kb) == 1) {
            current->second += kb;
        }
    }
    std::fclose(smaps);
    std::sort(totals.begin(), totals.end(), [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
    for (const auto &[name, kb] : totals) {
        if (kb.first >= 32) {
            std::printf("  %-28s rss %6ld kB, private dirty %6ld kB\n", name.c_str(), kb.first, kb.second);
        }
    }
}

int idle(int domain, int seconds)
{
    printMemory("before the participant");
    App app(domain, pollMicroseconds());
    DDS_OctetsDataWriter *writer = app.ok() ? app.writer("PerfIdle", 1) : nullptr;
    DDS_OctetsDataReader *reader = writer != nullptr ? app.reader("PerfIdle", false) : nullptr;
    if (reader == nullptr) {
        std::fprintf(stderr, "idle: no entities\n");
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    printMemory("idle participant, one writer, one reader");
    if (std::getenv("BENCH_SMAPS") != nullptr) {
        printMappings();
    }
    return 0;
}

/* Descriptors and memory mappings of this process (/proc/self/fd, /proc/self/maps). */
std::pair<long, long> descriptorsAndMappings()
{
    long fds = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(dir)) {
            fds += entry->d_name[0] != '.';
        }
        closedir(dir);
        --fds;  // the directory's own descriptor
    }
    long maps = 0;
    if (FILE *file = std::fopen("/proc/self/maps", "r")) {
        for (int c = 0; (c = std::fgetc(file)) != EOF;) {
            maps += c == '\n';
        }
        std::fclose(file);
    }
    return {fds, maps};
}

/* `count` participants of one domain in this process, once they have discovered one another:
 * what they hold of descriptors, mappings, address space and threads. */
int participants(int domain, int seconds, int count)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const auto before = descriptorsAndMappings();
    printMemory("before the participants");
    std::vector<DDS_DomainParticipant *> created;
    for (int i = 0; i < count; ++i) {
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (p == nullptr) {
            std::printf("participant %d of %d not created\n", i + 1, count);
            break;
        }
        created.push_back(p);
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = descriptorsAndMappings();
    std::printf("%zu participants: %ld descriptors, %ld mappings (before: %ld, %ld)\n", created.size(), after.first,
                after.second, before.first, before.second);
    printMemory("participants");
    for (DDS_DomainParticipant *p : created) {
        DDS_DomainParticipantFactory_delete_participant(factory, p);
    }
    DDS_DomainParticipantFactory_finalize_instance();
    return created.size() == static_cast<std::size_t>(count) ? 0 : 3;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const int domain = argc > 2 ? std::atoi(argv[2]) : 0;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 5;
    const int size = argc > 4 ? std::atoi(argv[4]) : 16;
    if (seconds <= 0 || size < 0 || size > (64 << 20)) {
        std::fprintf(stderr, "bad arguments\n");
        return 1;
    }
    if (mode == "pong") {
        return pong(domain, seconds);
    }
    if (mode == "ping") {
        return ping(domain, seconds, size);
    }
    if (mode == "idle") {
        return idle(domain, seconds);
    }
    if (mode == "local") {
        return local(domain, seconds, size, argc > 5 && std::strcmp(argv[5], "listener") == 0);
    }
    if (mode == "participants") {
        return participants(domain, seconds, size);
    }
    if (mode == "sub") {
        return sub(domain, seconds, argc > 4 && std::string(argv[4]) == "waitset");
    }
    if (mode == "pub") {
        const std::string keep = argc > 5 ? argv[5] : "all";
        const bool batch = argc > 6 && std::strcmp(argv[6], "batch") == 0;
        return pub(domain, seconds, size, keep == "all" ? 0 : std::max(1, std::atoi(keep.c_str())), batch);
    }
    std::fprintf(stderr, "usage: %s pong|ping|local|idle|sub|pub <domain> <seconds> [size] [keep: 1|all] [batch]\n"
                         "       %s local <domain> <seconds> <size> listener\n"
                         "       %s participants <domain> <seconds> <count>\n", argv[0], argv[0], argv[0]);
    return 1;
}
