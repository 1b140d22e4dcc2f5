/* The subscribing half of the first application: it reads the greetings (builtin type
 * DDS::String) and sensor readings (DDS::KeyedString) that string_publisher writes, waiting on a
 * wait set and taking the samples by loan, until it has `count` greetings or `seconds` pass:
 *
 *     string_subscriber [count] [domain] [seconds]      (defaults: 10, domain 0, 60 s)
 *
 * After the last greeting it waits (at most 10 s more) for the publisher to dispose a sensor. It
 * exits with 0 once every greeting has arrived. */
#include <stdio.h>
#include <stdlib.h>

#include "redevadi.h"

static DDS_DataReader *create_reader(DDS_DomainParticipant *participant, DDS_Subscriber *subscriber,
                                     const char *topic_name, const char *type_name)
{
    DDS_Topic *topic;
    struct DDS_DataReaderQos qos;
    DDS_DataReader *reader;

    topic = DDS_DomainParticipant_create_topic(participant, topic_name, type_name, &DDS_TOPIC_QOS_DEFAULT, NULL,
                                               DDS_STATUS_MASK_NONE);
    if (topic == NULL) {
        return NULL;
    }
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &qos, NULL,
                                              DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

/* Takes every greeting there is, by loan; returns how many it printed. */
static int take_greetings(DDS_StringDataReader *reader)
{
    struct DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int taken = 0;
    DDS_Long i;

    if (DDS_StringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    for (i = 0; i < DDS_StringSeq_get_length(&data); ++i) {
        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            printf("received greeting \"%s\"\n", DDS_StringSeq_get(&data, i));
            ++taken;
        }
    }
    DDS_StringDataReader_return_loan(reader, &data, &infos);
    return taken;
}

/* Takes every reading there is, by loan, and tells disposed sensors apart; returns how many
 * sensors it saw go. */
static int take_readings(DDS_KeyedStringDataReader *reader)
{
    struct DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int gone = 0;
    DDS_Long i;

    if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    for (i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
        const struct DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        const DDS_KeyedString *reading = DDS_KeyedStringSeq_get_reference(&data, i);
        if (info->valid_data) {
            printf("received reading %s = %s\n", reading->key, reading->value);
        } else if (info->instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            DDS_KeyedString holder = {NULL, NULL};
            DDS_KeyedString_initialize(&holder);
            if (DDS_KeyedStringDataReader_get_key_value(reader, &holder, &info->instance_handle) == DDS_RETCODE_OK) {
                printf("sensor %s is gone\n", holder.key);
            }
            ++gone;
            DDS_KeyedString_finalize(&holder);
        }
    }
    DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
    return gone;
}

int main(int argc, char **argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    const DDS_Long domain = argc > 2 ? atoi(argv[2]) : 0;
    const int seconds = argc > 3 ? atoi(argv[3]) : 60;
    const struct DDS_Duration_t tick = {1, 0};
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant;
    DDS_Subscriber *subscriber;
    DDS_StringDataReader *greetings;
    DDS_KeyedStringDataReader *readings;
    DDS_ReadCondition *greeting_data = NULL;
    DDS_ReadCondition *reading_data = NULL;
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    struct DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    int received = 0;
    int gone = 0;
    int waited;

    participant = DDS_DomainParticipantFactory_create_participant(factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                  NULL, DDS_STATUS_MASK_NONE);
    if (participant == NULL || waitset == NULL) {
        fprintf(stderr, "subscriber: no participant on domain %d\n", (int) domain);
        return 1;
    }
    subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, NULL,
                                                         DDS_STATUS_MASK_NONE);
    greetings = DDS_StringDataReader_narrow(create_reader(participant, subscriber, "Greetings", DDS_StringTYPENAME));
    readings = DDS_KeyedStringDataReader_narrow(
            create_reader(participant, subscriber, "Readings", DDS_KeyedStringTYPENAME));
    if (greetings != NULL && readings != NULL) {
        /* The wait set wakes up when either reader holds samples not yet taken. */
        greeting_data = DDS_DataReader_create_readcondition(greetings, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                            DDS_ANY_INSTANCE_STATE);
        reading_data = DDS_DataReader_create_readcondition(readings, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE);
    }
    if (greeting_data == NULL || reading_data == NULL) {
        fprintf(stderr, "subscriber: could not create the readers\n");
        return 1;
    }
    DDS_WaitSet_attach_condition(waitset, DDS_ReadCondition_as_condition(greeting_data));
    DDS_WaitSet_attach_condition(waitset, DDS_ReadCondition_as_condition(reading_data));
    printf("subscriber: waiting for %d greetings on domain %d\n", count, (int) domain);
    fflush(stdout);

    for (waited = 0; received < count && waited < seconds;) {
        DDS_ReturnCode_t rc = DDS_WaitSet_wait(waitset, &active, &tick);
        if (rc == DDS_RETCODE_TIMEOUT) {
            ++waited;
            continue;
        }
        received += take_greetings(greetings);
        gone += take_readings(readings);
        fflush(stdout);
    }
    /* The publisher disposes a sensor after its last greeting: go on taking readings until that
     * dispose is seen, for at most 10 more seconds. */
    for (waited = 0; received >= count && gone == 0 && waited < 10;) {
        if (DDS_WaitSet_wait(waitset, &active, &tick) == DDS_RETCODE_TIMEOUT) {
            ++waited;
            continue;
        }
        take_greetings(greetings);
        gone += take_readings(readings);
        fflush(stdout);
    }

    DDS_WaitSet_detach_condition(waitset, DDS_ReadCondition_as_condition(greeting_data));
    DDS_WaitSet_detach_condition(waitset, DDS_ReadCondition_as_condition(reading_data));
    DDS_WaitSet_delete(waitset);
    DDS_ConditionSeq_finalize(&active);
    DDS_DomainParticipant_delete_contained_entities(participant);
    DDS_DomainParticipantFactory_delete_participant(factory, participant);
    DDS_DomainParticipantFactory_finalize_instance();
    printf("subscriber: %d of %d greetings\n", received, count);
    return received >= count ? 0 : 1;
}
