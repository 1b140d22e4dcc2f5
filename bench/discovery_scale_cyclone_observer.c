/* The Cyclone DDS side of the discovery-at-scale benchmark (discovery_scale.cpp): a participant
 * with no endpoints of its own that reads the builtin topics DCPSParticipant, DCPSPublication
 * and DCPSSubscription and reports when it has discovered the expected number of remote
 * participants and endpoints. Written against the public API of libddsc, run as a black box.
 *
 *   discovery_scale_cyclone_observer <participants> <publications> <subscriptions> <timeout s>
 *
 * Publications in a partition are not counted (see count_remote).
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

#define MAX_SAMPLES 8192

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

static void *samples[MAX_SAMPLES];
static dds_sample_info_t infos[MAX_SAMPLES];

/* Alive instances of a builtin reader that belong to another participant than `own` (the first
 * 12 octets of a GUID name its participant). `endpoints`: 0 participants, 1 subscriptions, 2
 * publications. */
static int count_remote(dds_entity_t reader, const dds_guid_t *own, int endpoints)
{
    for (int i = 0; i < MAX_SAMPLES; i++) {
        samples[i] = NULL;
    }
    const dds_return_t n = dds_read(reader, samples, infos, MAX_SAMPLES, MAX_SAMPLES);
    if (n < 0) {
        return 0;
    }
    int count = 0;
    for (int i = 0; i < n; i++) {
        if (!infos[i].valid_data || infos[i].instance_state != DDS_IST_ALIVE) {
            continue;
        }
        const dds_guid_t *participant;
        if (endpoints) {
            participant = &((const dds_builtintopic_endpoint_t *) samples[i])->participant_key;
        } else {
            participant = &((const dds_builtintopic_participant_t *) samples[i])->key;
        }
        if (memcmp(participant->v, own->v, 12) == 0) {
            continue;
        }
        if (endpoints == 2) {
            /* A publication counts when it is in no partition: ddsperf pong adds, besides its
             * fixed endpoints, a writer for each other ddsperf participant it discovers, in a
             * partition named after that participant; those are not waited for. */
            uint32_t n_partitions = 0;
            char **partitions = NULL;
            if (dds_qget_partition(((const dds_builtintopic_endpoint_t *) samples[i])->qos, &n_partitions,
                                   &partitions)) {
                for (uint32_t k = 0; k < n_partitions; k++) {
                    dds_free(partitions[k]);
                }
                dds_free(partitions);
                if (n_partitions > 0) {
                    continue;
                }
            }
        }
        count++;
    }
    dds_return_loan(reader, samples, n);
    return count;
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
        participants = count_remote(readers[0], &own, 0);
        publications = count_remote(readers[1], &own, 2);
        subscriptions = count_remote(readers[2], &own, 1);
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
