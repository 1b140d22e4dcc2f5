/* A Cyclone DDS member of the discovery benchmark through the public API
 * (bench/discovery_scale_hosts.sh): one participant on domain 0 with one writer and one reader of
 * the builtin keyed string type on topic "DiscoveryScaleApi", default QoS, the same shape as
 * discovery_scale_api's members. Written against the public API of libddsc, run as a black box.
 *
 *   discovery_scale_cyclone_member
 *
 * Prints "made <realtime ns>" once its entities exist, then runs until SIGTERM or SIGINT. */
#include <signal.h>
#include <stdio.h>
#include <time.h>

#include "dds/dds.h"
#include "discovery_scale_keyed_string.h"

static volatile sig_atomic_t g_stop = 0;

static void on_signal(int sig)
{
    (void) sig;
    g_stop = 1;
}

static long long realtime_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long) ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(void)
{
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    const dds_entity_t participant = dds_create_participant(0, NULL, NULL);
    if (participant < 0) {
        fprintf(stderr, "member: no participant\n");
        return 1;
    }
    const dds_entity_t topic = dds_create_topic(participant, &DDS_KeyedString_desc, "DiscoveryScaleApi", NULL, NULL);
    const dds_entity_t writer = topic < 0 ? topic : dds_create_writer(participant, topic, NULL, NULL);
    const dds_entity_t reader = topic < 0 ? topic : dds_create_reader(participant, topic, NULL, NULL);
    if (writer < 0 || reader < 0) {
        fprintf(stderr, "member: entities not made\n");
        dds_delete(participant);
        return 1;
    }
    printf("made %lld\n", realtime_ns());
    fflush(stdout);
    while (!g_stop) {
        dds_sleepfor(DDS_MSECS(50));
    }
    dds_delete(participant);
    return 0;
}
