/* An application defined in XML: the participant with its type, topic, writer and reader comes
 * from xml_application.xml in one call; the program looks the writer and reader up by name and
 * sends readings from one to the other. No type is compiled in: samples are dynamic data made from
 * the TypeCode the document defines.
 *
 *     xml_application [document] [count] [domain]
 *
 * (defaults: examples/xml_application.xml, 5, and the domain the document names). A domain given
 * here replaces the document's through the creation parameters.
 *
 * It exits with 0 once every reading has come back. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "redevadi.h"

/* Makes the factory read the document (as a profile URL) besides its usual sources. */
static int use_document(DDS_DomainParticipantFactory *factory, const char *path)
{
    struct DDS_DomainParticipantFactoryQos qos;
    int ok;

    DDS_DomainParticipantFactoryQos_initialize(&qos);
    ok = DDS_DomainParticipantFactory_get_qos(factory, &qos) == DDS_RETCODE_OK &&
         DDS_StringSeq_ensure_length(&qos.profile.url_profile, 1, 1);
    if (ok) {
        char **slot = DDS_StringSeq_get_reference(&qos.profile.url_profile, 0);
        DDS_String_free(*slot);
        *slot = DDS_String_dup(path);
        ok = *slot != NULL && DDS_DomainParticipantFactory_set_qos(factory, &qos) == DDS_RETCODE_OK;
    }
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    return ok;
}

/* Takes every reading there is and prints it; returns how many. */
static int take_readings(DDS_DynamicDataReader *reader)
{
    struct DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    int taken = 0;
    DDS_Long i;

    if (DDS_DynamicDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    for (i = 0; i < DDS_DynamicDataSeq_get_length(&data); ++i) {
        DDS_DynamicData *sample = DDS_DynamicDataSeq_get_reference(&data, i);
        DDS_Long sensor = 0;
        DDS_Double value = 0.0;
        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            continue;
        }
        DDS_DynamicData_get_long(sample, &sensor, "sensor", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
        DDS_DynamicData_get_double(sample, &value, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
        printf("received sensor %d: %.2f\n", (int) sensor, value);
        ++taken;
    }
    DDS_DynamicDataReader_return_loan(reader, &data, &infos);
    return taken;
}

int main(int argc, char **argv)
{
    const char *document = argc > 1 ? argv[1] : "examples/xml_application.xml";
    int count = argc > 2 ? atoi(argv[2]) : 5;
    struct DDS_DomainParticipantConfigParams_t params;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant;
    DDS_DynamicDataWriter *writer;
    DDS_DynamicDataReader *reader;
    DDS_TypeCode *type;
    DDS_DynamicData *sample;
    int received = 0;
    int i;

    if (factory == NULL || !use_document(factory, document)) {
        fprintf(stderr, "cannot read %s\n", document);
        return 1;
    }
    DDS_DomainParticipantConfigParams_t_initialize(&params);
    if (argc > 3) {
        params.domain_id = atoi(argv[3]);
    }
    participant = DDS_DomainParticipantFactory_create_participant_from_config_w_params(
            factory, "ExampleApps::SensorApp", &params);
    DDS_DomainParticipantConfigParams_t_finalize(&params);
    if (participant == NULL) {
        fprintf(stderr, "cannot create the participant from the configuration\n");
        return 1;
    }
    writer = DDS_DynamicDataWriter_narrow(DDS_DomainParticipant_lookup_datawriter_by_name(participant, "Pub::Writer"));
    reader = DDS_DynamicDataReader_narrow(DDS_DomainParticipant_lookup_datareader_by_name(participant, "Sub::Reader"));
    type = DDS_DomainParticipantFactory_get_typecode_from_config(factory, "Reading");
    sample = type != NULL ? DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT) : NULL;
    if (writer == NULL || reader == NULL || sample == NULL) {
        fprintf(stderr, "the configuration lacks its writer, reader or type\n");
        DDS_DomainParticipant_delete_contained_entities(participant);
        DDS_DomainParticipantFactory_delete_participant(factory, participant);
        return 1;
    }
    printf("participant ExampleApps::SensorApp in domain %d\n", (int) DDS_DomainParticipant_get_domain_id(participant));
    for (i = 0; i < count; ++i) {
        DDS_DynamicData_set_long(sample, "sensor", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, i);
        DDS_DynamicData_set_double(sample, "value", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 20.0 + i * 0.5);
        if (DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
            fprintf(stderr, "write failed\n");
        }
    }
    DDS_DynamicData_delete(sample);
    /* Waits at most 10 s for the readings. */
    for (i = 0; i < 1000 && received < count; ++i) {
        struct timespec pause = {0, 10 * 1000 * 1000};
        received += take_readings(reader);
        nanosleep(&pause, NULL);
    }
    DDS_DomainParticipant_delete_contained_entities(participant);
    DDS_DomainParticipantFactory_delete_participant(factory, participant);
    DDS_DomainParticipantFactory_finalize_instance();
    printf("%d of %d readings received\n", received, count);
    return received == count ? 0 : 1;
}
