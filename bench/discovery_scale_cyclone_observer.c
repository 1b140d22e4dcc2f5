/* The Cyclone DDS side of the discovery-at-scale benchmark (discovery_scale.cpp): a participant
 * with no endpoints of its own that reads the builtin topics DCPSParticipant, DCPSPublication
 * and DCPSSubscription and reports when it has discovered the expected number of remote
 * participants and endpoints. Written against the public API of libddsc, run as a black box.
 *
 *   discovery_scale_cyclone_observer <participants> <publications> <subscriptions> <timeout s>
 *
 * Publications in a partition are not counted (see partitioned).
 *
 * Prints "ready" once its participant exists, then "participants <realtime ns>" when the
 * participants are all known and "done <realtime ns> <participants> <publications>
 * <subscriptions>" when the endpoints are too (CLOCK_REALTIME, so that the driver, another
 * process, can set it against its own start), or "timeout ..." with the counts reached. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "dds/dds.h"

#define MAX_SAMPLES 4096
#define TABLE_SIZE (1u << 18) /* GUIDs counted: far more than the endpoints of 150 ddsperf pongs */

static int64_t realtime_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t) ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static int64_t monotonic_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t) ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/* The GUIDs counted (open addressing; a GUID that goes is marked, not removed). */
enum { SLOT_EMPTY, SLOT_IN, SLOT_GONE };
static struct {
    dds_guid_t guid;
    unsigned char state;
} table[TABLE_SIZE];

static size_t slot_of(const dds_guid_t *guid)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < 16; i++) {
        h = (h ^ guid->v[i]) * 16777619u;
    }
    size_t slot = h & (TABLE_SIZE - 1);
    while (table[slot].state != SLOT_EMPTY && memcmp(table[slot].guid.v, guid->v, 16) != 0) {
        slot = (slot + 1) & (TABLE_SIZE - 1);
    }
    return slot;
}

static void *samples[MAX_SAMPLES];
static dds_sample_info_t infos[MAX_SAMPLES];

/* Whether a publication is in a partition: ddsperf pong adds, besides its fixed endpoints, a
 * writer for each other ddsperf participant it discovers, in a partition named after that
 * participant; those are not waited for. */
static int partitioned(const dds_qos_t *qos)
{
    uint32_t n = 0;
    char **names = NULL;
    if (!dds_qget_partition(qos, &n, &names)) {
        return 0;
    }
    for (uint32_t k = 0; k < n; k++) {
        dds_free(names[k]);
    }
    dds_free(names);
    return n > 0;
}

/* Takes what a builtin reader has and updates *count: the instances that belong to another
 * participant than `own` (the first 12 octets of a GUID name its participant). `kind`: 0
 * participants, 1 subscriptions, 2 publications (those in a partition are left out). */
static void take_new(dds_entity_t reader, const dds_guid_t *own, int kind, int *count)
{
    for (;;) {
        for (int i = 0; i < MAX_SAMPLES; i++) {
            samples[i] = NULL;
        }
        const dds_return_t n = dds_take(reader, samples, infos, MAX_SAMPLES, MAX_SAMPLES);
        if (n <= 0) {
            return;
        }
        for (int i = 0; i < n; i++) {
            const dds_guid_t *key;
            const dds_guid_t *participant;
            const dds_qos_t *qos;
            if (kind == 0) {
                const dds_builtintopic_participant_t *p = samples[i];
                key = &p->key;
                participant = &p->key;
                qos = p->qos;
            } else {
                const dds_builtintopic_endpoint_t *e = samples[i];
                key = &e->key;
                participant = &e->participant_key;
                qos = e->qos;
            }
            const size_t slot = slot_of(key);
            if (infos[i].instance_state != DDS_IST_ALIVE) {
                if (table[slot].state == SLOT_IN) {
                    table[slot].state = SLOT_GONE;
                    (*count)--;
                }
                continue;
            }
            if (!infos[i].valid_data || memcmp(participant->v, own->v, 12) == 0 || table[slot].state == SLOT_IN ||
                (kind == 2 && partitioned(qos))) {
                continue;
            }
            table[slot].guid = *key;
            table[slot].state = SLOT_IN;
            (*count)++;
        }
        dds_return_loan(reader, samples, n);
        if (n < MAX_SAMPLES) {
            return;
        }
    }
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s <participants> <publications> <subscriptions> <timeout s>\n", argv[0]);
        return 2;
    }
    const int want_participants = atoi(argv[1]);
    const int want_publications = atoi(argv[2]);
    const int want_subscriptions = atoi(argv[3]);
    const int64_t timeout_ns = (int64_t) atoi(argv[4]) * 1000000000;

    const dds_entity_t participant = dds_create_participant(DDS_DOMAIN_DEFAULT, NULL, NULL);
    if (participant < 0) {
        fprintf(stderr, "dds_create_participant: %s\n", dds_strretcode(-participant));
        return 1;
    }
    dds_guid_t own;
    if (dds_get_guid(participant, &own) != DDS_RETCODE_OK) {
        fprintf(stderr, "dds_get_guid failed\n");
        return 1;
    }
    const dds_entity_t readers[3] = {
        dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, NULL, NULL),
        dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL),
        dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSSUBSCRIPTION, NULL, NULL),
    };
    const dds_entity_t waitset = dds_create_waitset(participant);
    for (int i = 0; i < 3; i++) {
        if (readers[i] < 0) {
            fprintf(stderr, "dds_create_reader: %s\n", dds_strretcode(-readers[i]));
            return 1;
        }
        const dds_entity_t condition = dds_create_readcondition(readers[i], DDS_NOT_READ_SAMPLE_STATE);
        dds_waitset_attach(waitset, condition, readers[i]);
    }
    printf("ready\n");
    fflush(stdout);

    const int64_t deadline = monotonic_ns() + timeout_ns;
    int participants = 0, publications = 0, subscriptions = 0;
    int participants_reported = 0;
    int result = 1;
    while (monotonic_ns() < deadline) {
        /* Wakes on new builtin-topic samples; the periodic wake-up only bounds the wait. */
        (void) dds_waitset_wait(waitset, NULL, 0, DDS_MSECS(100));
        take_new(readers[0], &own, 0, &participants);
        take_new(readers[1], &own, 2, &publications);
        take_new(readers[2], &own, 1, &subscriptions);
        if (!participants_reported && participants >= want_participants) {
            participants_reported = 1;
            printf("participants %lld\n", (long long) realtime_ns());
            fflush(stdout);
        }
        if (participants >= want_participants && publications >= want_publications &&
            subscriptions >= want_subscriptions) {
            printf("done %lld %d %d %d\n", (long long) realtime_ns(), participants, publications, subscriptions);
            result = 0;
            break;
        }
    }
    if (result != 0) {
        printf("timeout %lld %d %d %d\n", (long long) realtime_ns(), participants, publications, subscriptions);
    }
    fflush(stdout);
    dds_delete(participant);
    return result;
}
