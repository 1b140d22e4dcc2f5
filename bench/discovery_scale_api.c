/* Discovery at scale through the public API: the member and observer processes that
 * bench/discovery_scale_hosts.sh starts on simulated hosts (see bench/README.md).
 *
 *   discovery_scale_api member [domain]
 *       One participant (default QoS) with one writer and one reader of the builtin keyed string
 *       type on topic "DiscoveryScaleApi" (default QoS). Prints "made <realtime ns>" once its
 *       entities exist, then runs until SIGTERM or SIGINT.
 *   discovery_scale_api observe <participants> <timeout seconds> [domain]
 *       One participant with no endpoints that takes the samples of its builtin readers. Prints
 *       "participants <realtime ns>" once it knows <participants> remote participants and
 *       "done <realtime ns> <participants> <publications> <subscriptions>" once it also knows one
 *       publication and one subscription per participant ("timeout ..." with what it knew when
 *       the time runs out; exit 1). */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "redevadi.h"

/* One program plays two roles, picked by the first argument in main. A member builds its entities,
   then idles on a flag that the signal handler sets; an observer polls three builtin readers and
   adds what they deliver to running counts until the wanted numbers or the deadline are reached.
   Printed times come from the realtime clock, so another process can compare them, while deadlines
   use the monotonic clock, which clock adjustments do not move backwards. Both roles delete their
   participant through the same helper, also after a failed setup. */
static volatile sig_atomic_t g_stop = 0;

static void on_signal(int sig)
{
    (void) sig;
    /* Storing to a volatile sig_atomic_t is one of the few things a signal handler may do
       portably; the cleanup is left to the loop in member. */
    g_stop = 1;
}

static long long realtime_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long) ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

/* The zero point of this clock is arbitrary, so its values serve only for differences and
   deadlines inside this process and are not printed. */
static long long monotonic_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long) ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

/* nanosleep wants the nanosecond part below one second, hence the split: 1500 ms becomes 1 s and
   500000000 ns. A signal cuts the sleep short and the rest is dropped, which lets member react to
   it at once. */
static void sleep_ms(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* Returns NULL when the factory or the participant cannot be had; both callers test for it. No
   listener is installed, so callers have to poll. */
static DDS_DomainParticipant *make_participant(DDS_Long domain)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (factory == NULL) {
        return NULL;
    }
    return DDS_DomainParticipantFactory_create_participant(factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, NULL,
                                                           DDS_STATUS_MASK_NONE);
}

/* Contained entities go first, because DDS refuses to delete a participant that still has some. It
   also works on a half-built participant, so error paths need no cleanup of their own. */
static void delete_participant(DDS_DomainParticipant *participant)
{
    DDS_DomainParticipant_delete_contained_entities(participant);
    DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
}

static int member(DDS_Long domain)
{
    /* The handlers are in place before any entity exists: a signal during setup is remembered in
       g_stop and ends the wait loop at its first test, instead of killing the process without
       cleanup. */
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    DDS_DomainParticipant *participant = make_participant(domain);
    if (participant == NULL) {
        fprintf(stderr, "member: no participant\n");
        return 1;
    }
    const char *type = DDS_KeyedStringTypeSupport_get_type_name();
    DDS_Topic *topic = NULL;
    DDS_Publisher *publisher = NULL;
    DDS_Subscriber *subscriber = NULL;
    DDS_DataWriter *writer = NULL;
    DDS_DataReader *reader = NULL;
    /* Each step runs only if the ones it depends on succeeded, and the pointers start as NULL, so
       a failure anywhere falls through to the one check below. The type must be registered before
       a topic can name it. */
    if (DDS_KeyedStringTypeSupport_register_type(participant, type) == DDS_RETCODE_OK) {
        topic = DDS_DomainParticipant_create_topic(participant, "DiscoveryScaleApi", type, &DDS_TOPIC_QOS_DEFAULT,
                                                   NULL, DDS_STATUS_MASK_NONE);
    }
    if (topic != NULL) {
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, NULL,
                                                           DDS_STATUS_MASK_NONE);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL,
                                                             DDS_STATUS_MASK_NONE);
    }
    if (publisher != NULL && subscriber != NULL) {
        writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, NULL,
                                                 DDS_STATUS_MASK_NONE);
        reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                  &DDS_DATAREADER_QOS_DEFAULT, NULL, DDS_STATUS_MASK_NONE);
    }
    /* Covers the earlier failures too: without a topic there is no publisher or subscriber, and so
       no writer or reader. */
    if (writer == NULL || reader == NULL) {
        fprintf(stderr, "member: entities not made\n");
        delete_participant(participant);
        return 1;
    }
    printf("made %lld\n", realtime_ns());
    /* Into a pipe or file stdout is fully buffered; without the flush the line could stay unseen
       until the process ends. */
    fflush(stdout);
    while (!g_stop) {
        sleep_ms(50);
    }
    delete_participant(participant);
    return 0;
}

/* Takes what a builtin reader holds; counts the new alive instances. */
#define TAKE_COUNT(READER_T, SEQ_T, reader, count)                                                            \
    do {                                                                                                      \
        struct SEQ_T data = DDS_SEQUENCE_INITIALIZER;                                                         \
        struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;                                            \
        if (READER_T##_take((reader), &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,              \
                            DDS_NEW_VIEW_STATE, DDS_ALIVE_INSTANCE_STATE) == DDS_RETCODE_OK) {                \
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {                             \
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {                                 \
                    ++(count);                                                                                \
                }                                                                                             \
            }                                                                                                 \
            READER_T##_return_loan((reader), &data, &infos);                                                  \
        }                                                                                                     \
    } while (0)

/* Returns 0 only when all three counts reach `want` before the timeout. The counts add up over the
   passes, since a take removes the samples it has counted. */
static int observe(long want, int timeout_s, DDS_Long domain)
{
    DDS_DomainParticipant *participant = make_participant(domain);
    if (participant == NULL) {
        fprintf(stderr, "observer: no participant\n");
        return 1;
    }
    /* The builtin readers belong to the participant, so they are looked up by their standard topic
       names and are not deleted one by one. */
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(participant);
    DDS_ParticipantBuiltinTopicDataDataReader *participants = DDS_ParticipantBuiltinTopicDataDataReader_narrow(
            DDS_Subscriber_lookup_datareader(builtin, "DCPSParticipant"));
    DDS_PublicationBuiltinTopicDataDataReader *publications = DDS_PublicationBuiltinTopicDataDataReader_narrow(
            DDS_Subscriber_lookup_datareader(builtin, "DCPSPublication"));
    DDS_SubscriptionBuiltinTopicDataDataReader *subscriptions = DDS_SubscriptionBuiltinTopicDataDataReader_narrow(
            DDS_Subscriber_lookup_datareader(builtin, "DCPSSubscription"));
    if (participants == NULL || publications == NULL || subscriptions == NULL) {
        fprintf(stderr, "observer: no builtin readers\n");
        delete_participant(participant);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    /* The timeout starts here, after setup. The product is 64-bit: 5 s is already 5000000000 ns,
       too large for 32 bits. */
    const long long deadline = monotonic_ns() + (long long) timeout_s * 1000000000LL;
    long p = 0;
    long w = 0;
    long r = 0;
    int reported = 0;
    int result = 1;
    /* No count can be -1, so the first pass prints a progress line even when everything is still
       0. */
    long shown_p = -1;
    long shown_w = -1;
    long shown_r = -1;
    long long next_progress = 0;
    while (monotonic_ns() < deadline) {
        /* Taken in the order of discovery: a participant's record comes before its endpoints'. */
        TAKE_COUNT(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicDataSeq, participants, p);
        /* Only instances in the NEW view state are taken, so a later update of a known endpoint
           does not raise the count. Nothing is subtracted when an endpoint goes. */
        TAKE_COUNT(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicDataSeq, publications, w);
        TAKE_COUNT(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicDataSeq, subscriptions, r);
        /* Progress, at most twice a second and only when something changed: where discovery
         * slows down. */
        const long long now_ns = monotonic_ns();
        /* A change within the half second is not lost: the counts keep differing from the shown
           ones and are printed once the interval is over, or by the final line. */
        if (now_ns >= next_progress && (p != shown_p || w != shown_w || r != shown_r)) {
            printf("progress %lld %ld %ld %ld\n", realtime_ns(), p, w, r);
            fflush(stdout);
            shown_p = p;
            shown_w = w;
            shown_r = r;
            next_progress = now_ns + 500000000LL;
        }
        /* Compares with >= because one take can bring several records: with `want` 100, p may jump
           from 98 to 101. `reported` keeps the line from being printed again. */
        if (!reported && p >= want) {
            reported = 1;
            printf("participants %lld\n", realtime_ns());
            fflush(stdout);
        }
        /* Can follow in the same pass as the line above. With p 101, w 100 and r 99 the loop goes
           on until r reaches 100. */
        if (reported && w >= want && r >= want) {
            printf("done %lld %ld %ld %ld\n", realtime_ns(), p, w, r);
            result = 0;
            break;
        }
        /* Keeps the loop from occupying a core; the pause also limits how finely the printed times
           resolve, to about 2 ms plus the time of the takes. */
        sleep_ms(2);
    }
    if (result != 0) {
        printf("timeout %lld %ld %ld %ld\n", realtime_ns(), p, w, r);
    }
    /* Sends the final line out before the deletion, so that the time this takes does not delay a
       process reading it. */
    fflush(stdout);
    delete_participant(participant);
    return result;
}

/* Exits with 0 on success, 1 when the role failed and 2 on bad usage. The domain defaults to 0,
   and atoi turns text that is not a number into 0 as well. */
int main(int argc, char **argv)
{
    if (argc >= 2 && strcmp(argv[1], "member") == 0) {
        return member(argc >= 3 ? (DDS_Long) atoi(argv[2]) : 0);
    }
    if (argc >= 4 && strcmp(argv[1], "observe") == 0) {
        return observe(atol(argv[2]), atoi(argv[3]), argc >= 5 ? (DDS_Long) atoi(argv[4]) : 0);
    }
    fprintf(stderr,
            "usage: discovery_scale_api member [domain]\n"
            "       discovery_scale_api observe <participants> <timeout seconds> [domain]\n");
    return 2;
}
