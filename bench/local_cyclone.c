/* The Cyclone DDS twin of `app_perf local`: write-to-take inside one process on the public API
 * of libddsc, run as a black box, so that both figures come from the same core in the same run.
 *
 *   local_cyclone <domain> <seconds> <size> [listener]
 *
 * A reliable keep-last 1 writer and reader, the default QoS otherwise. Each loop writes one
 * sample and, without `listener`, takes (by loan) until that sample comes back, yielding between
 * takes, for at most a second: the writer and the reader of one participant. With `listener` the
 * reader belongs to a second participant and takes by loan from its data-available listener,
 * and the writing thread waits (yielding, at most a second) until the listener took the sample.
 * The time from the start of the write to the take that returned it is recorded. Prints the same
 * line as app_perf. */
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "dds/dds.h"
#include "lossy_link.h"

#define MAX_TAKE 16

static int64_t monotonic_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t) ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/* The last sequence number the listener took. */
static _Atomic uint64_t seen;

/* Takes what the reader holds by loan and returns the loan; whether the sample numbered `want`
 * was among them, the number of the last one in *last (unchanged when nothing was taken). */
static int take_all(dds_entity_t reader, uint64_t want, uint64_t *last)
{
    void *loans[MAX_TAKE] = {NULL};
    dds_sample_info_t infos[MAX_TAKE];
    const int n = dds_take(reader, loans, infos, MAX_TAKE, MAX_TAKE);
    int found = 0;
    for (int i = 0; i < n; ++i) {
        const lossylink_Payload *p = loans[i];
        uint64_t value = 0;
        if (infos[i].valid_data && p->value._length >= 8) {
            memcpy(&value, p->value._buffer, sizeof value);
        }
        found = found || value == want;
        *last = value;
    }
    if (n > 0) {
        dds_return_loan(reader, loans, n);
    }
    return found;
}

static void on_data(dds_entity_t reader, void *arg)
{
    (void) arg;
    uint64_t last = atomic_load_explicit(&seen, memory_order_relaxed);
    take_all(reader, 0, &last);
    atomic_store_explicit(&seen, last, memory_order_release);
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *) a, y = *(const double *) b;
    return x < y ? -1 : x > y ? 1 : 0;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s <domain> <seconds> <size>\n", argv[0]);
        return 1;
    }
    const dds_domainid_t domain = (dds_domainid_t) atoi(argv[1]);
    const int seconds = atoi(argv[2]);
    size_t size = (size_t) atoi(argv[3]);
    const int listener = argc > 4 && strcmp(argv[4], "listener") == 0;
    if (size < 8) {
        size = 8;
    }
    dds_entity_t participant = dds_create_participant(domain, NULL, NULL);
    dds_entity_t topic = dds_create_topic(participant, &lossylink_Payload_desc, "PerfLocal", NULL, NULL);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 1);
    dds_entity_t writer = dds_create_writer(participant, topic, qos, NULL);
    dds_entity_t readers = participant, reader_topic = topic;
    dds_listener_t *callbacks = NULL;
    if (listener) {
        readers = dds_create_participant(domain, NULL, NULL);
        reader_topic = dds_create_topic(readers, &lossylink_Payload_desc, "PerfLocal", NULL, NULL);
        callbacks = dds_create_listener(NULL);
        dds_lset_data_available(callbacks, on_data);
    }
    dds_entity_t reader = dds_create_reader(readers, reader_topic, qos, callbacks);
    dds_delete_qos(qos);
    if (callbacks != NULL) {
        dds_delete_listener(callbacks);
    }
    if (participant < 0 || topic < 0 || writer < 0 || readers < 0 || reader_topic < 0 || reader < 0) {
        fprintf(stderr, "local: no entities\n");
        return 2;
    }
    const int64_t match_deadline = monotonic_ns() + 30 * (int64_t) 1000000000;
    for (;;) {
        dds_publication_matched_status_t status;
        if (dds_get_publication_matched_status(writer, &status) == 0 && status.current_count > 0) {
            break;
        }
        if (monotonic_ns() > match_deadline) {
            fprintf(stderr, "local: no match\n");
            return 3;
        }
        dds_sleepfor(DDS_MSECS(10));
    }
    dds_sleepfor(DDS_MSECS(200));

    unsigned char *bytes = malloc(size);
    memset(bytes, 0x5a, size);
    lossylink_Payload sample;
    sample.value._buffer = bytes;
    sample.value._length = (uint32_t) size;
    sample.value._maximum = (uint32_t) size;
    sample.value._release = false;

    size_t capacity = 1 << 20, count = 0;
    double *times = malloc(capacity * sizeof *times);
    long lost = 0;
    const int64_t deadline = monotonic_ns() + (int64_t) seconds * 1000000000;
    for (uint64_t seq = 1; monotonic_ns() < deadline; ++seq) {
        memcpy(bytes, &seq, sizeof seq);
        const int64_t start = monotonic_ns();
        if (dds_write(writer, &sample) != 0) {
            ++lost;
            continue;
        }
        int got = 0;
        for (long spins = 0; listener && spins < 100000000; ++spins) {
            got = atomic_load_explicit(&seen, memory_order_acquire) == seq;
            if (got || monotonic_ns() - start >= 1000000000) {
                break;
            }
            sched_yield();
        }
        for (long spins = 0; !listener && !got && monotonic_ns() - start < 1000000000 && spins < 100000000; ++spins) {
            uint64_t last = 0;
            got = take_all(reader, seq, &last);
            if (!got) {
                sched_yield();
            }
        }
        if (!got) {
            ++lost;
            continue;
        }
        if (count == capacity) {
            capacity *= 2;
            times = realloc(times, capacity * sizeof *times);
        }
        times[count++] = (double) (monotonic_ns() - start) / 1000.0;
    }
    if (count == 0) {
        printf("size %zu: nothing taken\n", size);
        return 5;
    }
    qsort(times, count, sizeof *times, by_value);
#define AT(q) times[(size_t) ((q) * (double) (count - 1))]
    printf("size %zu: write-to-take median %.2f us (p10 %.2f, p90 %.2f, p99 %.2f), %zu samples, %ld lost\n", size,
           AT(0.5), AT(0.1), AT(0.9), AT(0.99), count, lost);
    free(times);
    free(bytes);
    if (listener) {
        dds_delete(readers);
    }
    dds_delete(participant);
    return 0;
}
