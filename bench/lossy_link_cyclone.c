/* The Cyclone DDS side of the lossy-link benchmark (bench/lossy_link.sh): bench/lossy_link.cpp on
 * the public API of libddsc, run as a black box. Same arguments and output:
 *
 *   lossy_link_cyclone pub <domain> <count> <size> <timeout s>
 *   lossy_link_cyclone sub <domain> <count> <size> <timeout s>
 *
 * A reliable keep-all writer and reader, the default QoS otherwise. */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "dds/dds.h"
#include "lossy_link.h"

/* Publisher and subscriber run as separate processes, chosen by the first argument, and share only
   the topic and the payload layout: a 32-bit sample number at both ends, filler between. The
   publisher waits for a match, prints its start time, writes the numbered samples and then stays
   alive until standard input wakes it or the time is up. The subscriber takes until it has each
   number once or the time is up, then prints its end time and counts. Both create their entities
   under the participant from main, which deletes it after either returns. */
#define MAX_TAKE 256

/* The monotonic clock is common to the processes of one host, so the publisher's start time can be
   subtracted from the subscriber's end time. */
static int64_t monotonic_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t) ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static int pub(dds_entity_t participant, dds_entity_t topic, uint32_t count, size_t size, int timeout)
{
    dds_qos_t *qos = dds_create_qos();
    /* The 10 s is the longest a write may block before it returns an error. */
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_entity_t writer = dds_create_writer(participant, topic, qos, NULL);
    dds_delete_qos(qos);
    if (writer < 0) {
        return 2;
    }
    const int64_t deadline = monotonic_ns() + (int64_t) timeout * 1000000000;
    for (;;) {
        dds_publication_matched_status_t status;
        if (dds_get_publication_matched_status(writer, &status) == 0 && status.current_count > 0) {
            break;
        }
        if (monotonic_ns() > deadline) {
            printf("timeout matching\n");
            return 3;
        }
        dds_sleepfor(DDS_MSECS(1));
    }
    /* Flushed at once, since output to a pipe would otherwise sit in the buffer until exit. */
    printf("start %lld\n", (long long) monotonic_ns());
    fflush(stdout);
    unsigned char *buffer = malloc(size);
    lossylink_Payload sample;
    sample.value._buffer = buffer;
    sample.value._length = (uint32_t) size;
    sample.value._maximum = (uint32_t) size;
    sample.value._release = false;
    /* The number advances only after a successful write, so a failed write is tried again with the
       same number and leaves no gap. */
    for (uint32_t n = 0; n < count && monotonic_ns() < deadline;) {
        memset(buffer, (int) (n & 0xff), size);
        memcpy(buffer, &n, sizeof n);
        memcpy(buffer + size - sizeof n, &n, sizeof n);
        if (dds_write(writer, &sample) == 0) {
            ++n;
        }
    }
    /* Returning would delete the writer and end its repairs of lost samples, so it waits here for
       input or end of file on standard input. */
    struct pollfd p = {0, POLLIN, 0};
    /* Clamped to 0 below, because a negative timeout would make poll wait forever. */
    const int64_t left = (deadline - monotonic_ns()) / 1000000;
    (void) poll(&p, 1, left > 0 ? (int) left : 0);
    free(buffer);
    return 0;
}

static int sub(dds_entity_t participant, dds_entity_t topic, uint32_t count, size_t size, int timeout)
{
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_entity_t reader = dds_create_reader(participant, topic, qos, NULL);
    dds_delete_qos(qos);
    if (reader < 0) {
        return 2;
    }
    dds_entity_t waitset = dds_create_waitset(participant);
    dds_entity_t ready = dds_create_readcondition(reader, DDS_ANY_STATE);
    dds_waitset_attach(waitset, ready, 0);
    unsigned char *seen = calloc(count, 1);
    uint32_t received = 0, duplicates = 0, out_of_order = 0, corrupt = 0, next = 0;
    /* Null pointers make dds_take lend its own samples; they may be read only until
       dds_return_loan. */
    void *samples[MAX_TAKE] = {NULL};
    dds_sample_info_t infos[MAX_TAKE];
    const int64_t deadline = monotonic_ns() + (int64_t) timeout * 1000000000;
    while (received < count && monotonic_ns() < deadline) {
        (void) dds_waitset_wait(waitset, NULL, 0, DDS_MSECS(100));
        int n;
        while ((n = dds_take(reader, samples, infos, MAX_TAKE, MAX_TAKE)) > 0) {
            for (int i = 0; i < n; i++) {
                if (!infos[i].valid_data) {
                    continue;
                }
                const lossylink_Payload *s = samples[i];
                /* A sample of the wrong length keeps UINT32_MAX, which no 32-bit count exceeds, so
                   it is counted as corrupt and never indexes seen. */
                uint32_t number = UINT32_MAX, tail = 0;
                if (s->value._length == size) {
                    memcpy(&number, s->value._buffer, sizeof number);
                    memcpy(&tail, s->value._buffer + size - sizeof tail, sizeof tail);
                }
                if (number >= count || tail != number) {
                    corrupt += 1;
                } else if (seen[number]) {
                    duplicates += 1;
                } else {
                    seen[number] = 1;
                    /* Compared with the successor of the last new number: arrivals 0, 2, 1, 3
                       count three out of order, at 2, 1 and 3. */
                    out_of_order += number != next ? 1 : 0;
                    next = number + 1;
                    received += 1;
                }
            }
            dds_return_loan(reader, samples, n);
        }
    }
    printf("%s %lld %u %u %u %u\n", received == count ? "done" : "timeout", (long long) monotonic_ns(), received,
           duplicates, out_of_order, corrupt);
    fflush(stdout);
    free(seen);
    return received == count ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: %s pub|sub <domain> <count> <size> <timeout s>\n", argv[0]);
        return 2;
    }
    const int domain = atoi(argv[2]);
    const uint32_t count = (uint32_t) strtoul(argv[3], NULL, 10);
    const size_t size = strtoul(argv[4], NULL, 10);
    const int timeout = atoi(argv[5]);
    const int publishing = strcmp(argv[1], "pub") == 0;
    /* Below 8 bytes the two 4-byte numbers would overlap. */
    if (count == 0 || size < 8 || (!publishing && strcmp(argv[1], "sub") != 0)) {
        fprintf(stderr, "bad arguments\n");
        return 2;
    }
    dds_entity_t participant = dds_create_participant((dds_domainid_t) domain, NULL, NULL);
    if (participant < 0) {
        return 2;
    }
    dds_entity_t topic = dds_create_topic(participant, &lossylink_Payload_desc, "LossyLink", NULL, NULL);
    const int rc = topic < 0 ? 2 : publishing ? pub(participant, topic, count, size, timeout)
                                              : sub(participant, topic, count, size, timeout);
    /* Deleting the participant also deletes the topic, writer, reader and waitset made under it. */
    dds_delete(participant);
    return rc;
}
