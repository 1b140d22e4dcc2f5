/* The publishing half of the first application: it writes greetings on the topic "Greetings"
 * (builtin type DDS::String) and readings on the topic "Readings" (builtin type DDS::KeyedString,
 * one instance per sensor name) until a subscriber has had them all. Run string_subscriber beside
 * it, in another terminal or process:
 *
 *     string_publisher [count] [domain]      (defaults: 10 samples, domain 0)
 *
 * The builtin types are registered with every participant when it is created, so the topics can
 * name them at once; the typed writers take the application's text as it is. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "redevadi.h"

/* Waits (at most `seconds`) until the writer has matched a reader. */
static int wait_for_reader(DDS_DataWriter *writer, int seconds)
{
    const struct timespec tick = {0, 100 * 1000 * 1000};
    int i;
    for (i = 0; i < seconds * 10; ++i) {
        struct DDS_PublicationMatchedStatus status;
        if (DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK
            && status.current_count > 0) {
            return 1;
        }
        nanosleep(&tick, NULL);
    }
    return 0;
}

/* A reliable writer that keeps every sample until the readers have acknowledged it. */
static DDS_DataWriter *create_writer(DDS_DomainParticipant *participant, DDS_Publisher *publisher,
                                     const char *topic_name, const char *type_name)
{
    DDS_Topic *topic;
    struct DDS_DataWriterQos qos;
    DDS_DataWriter *writer;

    topic = DDS_DomainParticipant_create_topic(participant, topic_name, type_name, &DDS_TOPIC_QOS_DEFAULT, NULL,
                                               DDS_STATUS_MASK_NONE);
    if (topic == NULL) {
        return NULL;
    }
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, NULL, DDS_STATUS_MASK_NONE);
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

int main(int argc, char **argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    const DDS_Long domain = argc > 2 ? atoi(argv[2]) : 0;
    const char *sensors[] = {"kitchen", "garden"};
    const struct DDS_Duration_t ack_timeout = {10, 0};
    const struct timespec pause = {0, 200 * 1000 * 1000};
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant;
    DDS_Publisher *publisher;
    DDS_StringDataWriter *greetings;
    DDS_KeyedStringDataWriter *readings;
    int ok = 1;
    int i;

    participant = DDS_DomainParticipantFactory_create_participant(factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                  NULL, DDS_STATUS_MASK_NONE);
    if (participant == NULL) {
        fprintf(stderr, "publisher: no participant on domain %d\n", (int) domain);
        return 1;
    }
    publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, NULL,
                                                       DDS_STATUS_MASK_NONE);
    greetings = DDS_StringDataWriter_narrow(create_writer(participant, publisher, "Greetings", DDS_StringTYPENAME));
    readings = DDS_KeyedStringDataWriter_narrow(
            create_writer(participant, publisher, "Readings", DDS_KeyedStringTYPENAME));
    if (greetings == NULL || readings == NULL) {
        fprintf(stderr, "publisher: could not create the writers\n");
        ok = 0;
    } else if (!wait_for_reader(greetings, 30) || !wait_for_reader(readings, 30)) {
        fprintf(stderr, "publisher: no subscriber found within 30 s\n");
        ok = 0;
    }

    for (i = 0; ok && i < count; ++i) {
        char text[64];
        char reading[32];
        const char *sensor = sensors[i % 2];

        snprintf(text, sizeof(text), "Hello, world! #%d", i + 1);
        snprintf(reading, sizeof(reading), "%.1f C", 20.0 + i * 0.5);
        ok &= DDS_StringDataWriter_write(greetings, text, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
        ok &= DDS_KeyedStringDataWriter_write_string_w_key(readings, sensor, reading, &DDS_HANDLE_NIL)
              == DDS_RETCODE_OK;
        printf("published \"%s\" and %s = %s\n", text, sensor, reading);
        fflush(stdout);
        nanosleep(&pause, NULL);
    }
    /* The garden sensor goes away: its instance is disposed at the subscriber. */
    if (ok) {
        ok &= DDS_KeyedStringDataWriter_dispose_w_key(readings, "garden", &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
        ok &= DDS_DataWriter_wait_for_acknowledgments(DDS_StringDataWriter_as_datawriter(greetings), &ack_timeout)
              == DDS_RETCODE_OK;
        ok &= DDS_DataWriter_wait_for_acknowledgments(DDS_KeyedStringDataWriter_as_datawriter(readings),
                                                      &ack_timeout) == DDS_RETCODE_OK;
    }

    DDS_DomainParticipant_delete_contained_entities(participant);
    DDS_DomainParticipantFactory_delete_participant(factory, participant);
    DDS_DomainParticipantFactory_finalize_instance();
    printf(ok ? "publisher: done\n" : "publisher: failed\n");
    return ok ? 0 : 1;
}
