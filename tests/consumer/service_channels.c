/* An application built against an installed redevadi that uses the typed families of the builtin
 * service channels' types by their public names: the builtin subscriber's service-request reader
 * found by topic name, and a writer and a reader of each type exchanging a sample inside the
 * process (shared-memory transport only, on a domain of its own: nothing goes on the network).
 * Exits 0 when all works. */
#define _POSIX_C_SOURCE 200112L

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "redevadi.h"

/* Counts the failed conditions of both exchanges; main turns it into the closing message and the
   exit code. The exchanges follow the same path: make_endpoints creates the pair, one sample is
   written, and the reader is polled until it arrives or the attempts run out. */
static int failures = 0;

/* Evaluates the condition once, and a failure does not stop the run. A negated string literal, as
   in the endpoint branches, is 0 in C, so it fails on purpose and prints its own text. */
#define CHECK(condition)                                                                 \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            printf("service_channels: %s:%d: %s\n", __FILE__, __LINE__, #condition);    \
            ++failures;                                                                  \
        }                                                                                \
    } while (0)

/* Waits 10 ms between polls. With 500 attempts a receive loop gives up after about 5 seconds
   instead of hanging. */
static void pause_briefly(void)
{
    struct timespec delay = {0, 10 * 1000 * 1000};
    nanosleep(&delay, NULL);
}

/* Creates a topic of the type, a writer and a reader of it on the participant. */
static int make_endpoints(DDS_DomainParticipant *participant, const char *topic_name, const char *type_name,
                          DDS_DataWriter **writer, DDS_DataReader **reader)
{
    struct DDS_DataReaderQos reader_qos;
    struct DDS_DataWriterQos writer_qos;
    /* The type name must already be registered with the participant. On a null topic the two
       outputs stay untouched, and the callers have set them to null beforehand. */
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, topic_name, type_name, &DDS_TOPIC_QOS_DEFAULT,
                                                          NULL, DDS_STATUS_MASK_NONE);
    if (topic == NULL) {
        return 0;
    }
    DDS_DataReaderQos_initialize(&reader_qos);
    DDS_DataWriterQos_initialize(&writer_qos);
    DDS_DomainParticipant_get_default_datareader_qos(participant, &reader_qos);
    /* Reliable and transient-local on both sides matter because the callers write once, soon after
       creation, without waiting for the two to match. The writer keeps the sample and delivers it
       to a reader it discovers later; with volatile durability the sample could be lost and the
       poll would time out. */
    reader_qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    reader_qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DomainParticipant_get_default_datawriter_qos(participant, &writer_qos);
    writer_qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writer_qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    *reader = DDS_DomainParticipant_create_datareader(participant, DDS_Topic_as_topicdescription(topic), &reader_qos,
                                                      NULL, DDS_STATUS_MASK_NONE);
    *writer = DDS_DomainParticipant_create_datawriter(participant, topic, &writer_qos, NULL, DDS_STATUS_MASK_NONE);
    /* The QoS records belong to this function and are released after both creations, whether or
       not these succeeded. */
    DDS_DataReaderQos_finalize(&reader_qos);
    DDS_DataWriterQos_finalize(&writer_qos);
    /* Success needs both endpoints. Whatever was created stays with the participant until main
       deletes the contained entities. */
    return *reader != NULL && *writer != NULL;
}

static void service_requests(DDS_DomainParticipant *participant)
{
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(participant);
    DDS_DataReader *untyped = NULL;
    DDS_DataWriter *untyped_writer = NULL;
    DDS_ServiceRequestDataReader *builtin_reader;
    DDS_ServiceRequestDataReader *reader;
    DDS_ServiceRequestDataWriter *writer;
    struct DDS_ServiceRequestSeq requests = DDS_SEQUENCE_INITIALIZER;
    struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_ServiceRequest *request;
    DDS_ServiceRequest copy;
    int attempt;
    int received = 0;

    /* The type support's name uses an underscore and the type code a scoped name, so the two
       strings are not interchangeable. */
    CHECK(strcmp(DDS_ServiceRequestTypeSupport_get_type_name(), "DDS_ServiceRequest") == 0);
    CHECK(strcmp(DDS_TypeCode_name(DDS_ServiceRequestTypeSupport_get_typecode(), NULL), "DDS::ServiceRequest") == 0);

    /* The builtin reader of service requests is there from the first look-up. */
    CHECK(builtin != NULL);
    builtin_reader = DDS_ServiceRequestDataReader_narrow(DDS_Subscriber_lookup_datareader(builtin, "DDSServiceRequest"));
    CHECK(builtin_reader != NULL);
    /* This program has written no request yet, so the take reports NO_DATA. Returning the loan is
       still accepted, and the same two sequences serve the second reader later. */
    CHECK(DDS_ServiceRequestDataReader_take(builtin_reader, &requests, &infos, DDS_LENGTH_UNLIMITED,
                                            DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                            DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_NO_DATA);
    CHECK(DDS_ServiceRequestDataReader_return_loan(builtin_reader, &requests, &infos) == DDS_RETCODE_OK);
    /* Narrowing checks the type: a reader of service requests does not pass as one of generic
       messages and yields null. */
    CHECK(DDS_ParticipantGenericMessageDataReader_narrow(DDS_ServiceRequestDataReader_as_datareader(builtin_reader)) == NULL);

    /* The application picks the name here, and the topic has to be created with that same name,
       not with the type's own. */
    CHECK(DDS_ServiceRequestTypeSupport_register_type(participant, "AppRequests") == DDS_RETCODE_OK);
    if (!make_endpoints(participant, "Requests", "AppRequests", &untyped_writer, &untyped)) {
        CHECK(!"service request endpoints");
        return;
    }
    writer = DDS_ServiceRequestDataWriter_narrow(untyped_writer);
    reader = DDS_ServiceRequestDataReader_narrow(untyped);
    CHECK(writer != NULL && reader != NULL);

    request = DDS_ServiceRequestTypeSupport_create_data();
    CHECK(request != NULL);
    request->service_id = DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID;
    request->instance_id.value[15] = 7;
    /* Length and capacity are set to 3 first, because copying into the contiguous buffer does not
       change the length by itself. */
    CHECK(DDS_OctetSeq_ensure_length(&request->request_body, 3, 3));
    memcpy(DDS_OctetSeq_get_contiguous_buffer(&request->request_body), "abc", 3);
    CHECK(DDS_ServiceRequestDataWriter_write(writer, request, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);

    /* Ends on the first sample or after 500 tries. Delivery is asynchronous, so an empty take is
       expected at first and leads to a pause, not to a failure. */
    for (attempt = 0; attempt < 500 && !received; ++attempt) {
        if (DDS_ServiceRequestDataReader_take(reader, &requests, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            /* got points into the loaned sequence and is valid only until return_loan. That is why
               the sample goes into copy first and the checks after the return read copy. */
            const DDS_ServiceRequest *got = DDS_ServiceRequestSeq_get_reference(&requests, 0);
            received = 1;
            CHECK(DDS_ServiceRequestSeq_get_length(&requests) == 1);
            /* copy is an uninitialized stack record, so it has to be initialized before the sample
               is copied in and finalized after the last check. */
            CHECK(DDS_ServiceRequestTypeSupport_initialize_data(&copy) == DDS_RETCODE_OK);
            CHECK(DDS_ServiceRequestTypeSupport_copy_data(&copy, got) == DDS_RETCODE_OK);
            CHECK(DDS_ServiceRequestDataReader_return_loan(reader, &requests, &infos) == DDS_RETCODE_OK);
            CHECK(copy.service_id == DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID);
            CHECK(copy.instance_id.value[15] == 7);
            /* The length is tested first, so memcmp does not read past a shorter body. */
            CHECK(DDS_OctetSeq_get_length(&copy.request_body) == 3 &&
                  memcmp(DDS_OctetSeq_get_contiguous_buffer(&copy.request_body), "abc", 3) == 0);
            CHECK(DDS_ServiceRequestTypeSupport_finalize_data(&copy) == DDS_RETCODE_OK);
        } else {
            pause_briefly();
        }
    }
    CHECK(received);
    CHECK(DDS_ServiceRequestTypeSupport_delete_data_ex(request, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK);
    DDS_ServiceRequestSeq_finalize(&requests);
    DDS_SampleInfoSeq_finalize(&infos);
}

static void generic_messages(DDS_DomainParticipant *participant)
{
    DDS_DataReader *untyped = NULL;
    DDS_DataWriter *untyped_writer = NULL;
    DDS_ParticipantGenericMessageDataReader *reader;
    DDS_ParticipantGenericMessageDataWriter *writer;
    struct DDS_ParticipantGenericMessageSeq messages = DDS_SEQUENCE_INITIALIZER;
    struct DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_ParticipantGenericMessage message;
    DDS_ParticipantGenericMessage copy;
    DDS_DataHolder *holder;
    char buffer[512];
    DDS_UnsignedLong length = 0;
    int attempt;
    int received = 0;

    CHECK(strcmp(DDS_ParticipantGenericMessageTypeSupport_get_type_name(), "ParticipantGenericMessage") == 0);
    CHECK(strcmp(DDS_TypeCode_name(DDS_ParticipantGenericMessage_get_typecode(), NULL),
                 "DDS::ParticipantGenericMessage") == 0);

    /* A message just initialized: empty class id, no data, 112 octets as XCDR with its header. */
    CHECK(DDS_ParticipantGenericMessage_initialize(&message));
    CHECK(message.message_class_id != NULL && message.message_class_id[0] == '\0');
    CHECK(DDS_DataHolderSeq_get_length(&message.message_data) == 0);
    /* With a null buffer the call only reports through length how many bytes the message needs;
       the 0 passed in is not taken as a limit. */
    CHECK(DDS_ParticipantGenericMessageTypeSupport_serialize_data_to_cdr_buffer(NULL, &length, &message) ==
          DDS_RETCODE_OK);
    CHECK(length == 112);

    /* A message with a class id and one data holder, through the buffer and back. */
    DDS_String_free(message.message_class_id);
    /* The message owns its strings, so the old one is freed above and the new one is allocated
       with DDS_String_dup; a literal could not be released when the message is finalized. */
    message.message_class_id = DDS_String_dup("dds.sec.auth");
    message.message_identity.sequence_number = 5;
    message.destination_participant_key.value[0] = 1;
    message.source_endpoint_key.value[15] = 2;
    CHECK(DDS_DataHolderSeq_ensure_length(&message.message_data, 1, 1));
    holder = DDS_DataHolderSeq_get_reference(&message.message_data, 0);
    holder->class_id = DDS_String_dup("holder-class");
    /* length works both ways: it goes in as the capacity, 512, and comes back as the bytes used,
       which is the amount given to deserialize. */
    length = sizeof(buffer);
    CHECK(DDS_ParticipantGenericMessageTypeSupport_serialize_data_to_cdr_buffer(buffer, &length, &message) ==
          DDS_RETCODE_OK);
    CHECK(DDS_ParticipantGenericMessageTypeSupport_initialize_data(&copy) == DDS_RETCODE_OK);
    CHECK(DDS_ParticipantGenericMessageTypeSupport_deserialize_data_from_cdr_buffer(&copy, buffer, length) ==
          DDS_RETCODE_OK);
    CHECK(strcmp(copy.message_class_id, "dds.sec.auth") == 0);
    CHECK(DDS_DataHolderSeq_get_length(&copy.message_data) == 1 &&
          strcmp(DDS_DataHolderSeq_get_reference(&copy.message_data, 0)->class_id, "holder-class") == 0);
    CHECK(DDS_ParticipantGenericMessageTypeSupport_finalize_data(&copy) == DDS_RETCODE_OK);
    /* Both the string and its length pointer are null, so there is nowhere to report even a size,
       and the call is refused. */
    CHECK(DDS_ParticipantGenericMessageTypeSupport_data_to_string(&message, NULL, NULL,
                                                                   &DDS_PRINT_FORMAT_PROPERTY_DEFAULT) ==
          DDS_RETCODE_BAD_PARAMETER);

    /* Registered with every participant under its own name: a writer and a reader of it. */
    if (!make_endpoints(participant, "Messages", DDS_ParticipantGenericMessageTypeSupport_get_type_name(),
                        &untyped_writer, &untyped)) {
        CHECK(!"generic message endpoints");
        /* message already holds allocated strings here, so this early exit has to release them as
           well. */
        DDS_ParticipantGenericMessage_finalize(&message);
        return;
    }
    writer = DDS_ParticipantGenericMessageDataWriter_narrow(untyped_writer);
    reader = DDS_ParticipantGenericMessageDataReader_narrow(untyped);
    CHECK(writer != NULL && reader != NULL);
    CHECK(DDS_ServiceRequestDataReader_narrow(untyped) == NULL);
    CHECK(DDS_ParticipantGenericMessageDataWriter_write(writer, &message, &DDS_HANDLE_NIL) == DDS_RETCODE_OK);
    for (attempt = 0; attempt < 500 && !received; ++attempt) {
        if (DDS_ParticipantGenericMessageDataReader_take(reader, &messages, &infos, DDS_LENGTH_UNLIMITED,
                                                         DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                         DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            received = 1;
            /* The round trip through the buffer finalized copy, so it needs a new initialization
               before it can take the received message. */
            CHECK(DDS_ParticipantGenericMessage_initialize(&copy));
            CHECK(DDS_ParticipantGenericMessage_copy(
                    &copy, DDS_ParticipantGenericMessageSeq_get_reference(&messages, 0)));
            CHECK(DDS_ParticipantGenericMessageDataReader_return_loan(reader, &messages, &infos) == DDS_RETCODE_OK);
            CHECK(strcmp(copy.message_class_id, "dds.sec.auth") == 0);
            CHECK(copy.message_identity.sequence_number == 5);
            /* These marks were set before the write, in different octets of two different keys, so
               keys swapped on the way would show. */
            CHECK(copy.destination_participant_key.value[0] == 1 && copy.source_endpoint_key.value[15] == 2);
            CHECK(DDS_DataHolderSeq_get_length(&copy.message_data) == 1);
            DDS_ParticipantGenericMessage_finalize(&copy);
        } else {
            pause_briefly();
        }
    }
    CHECK(received);
    DDS_ParticipantGenericMessage_finalize(&message);
    DDS_ParticipantGenericMessageSeq_finalize(&messages);
    DDS_SampleInfoSeq_finalize(&infos);
}

int main(void)
{
    struct DDS_DomainParticipantQos qos;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant;

    DDS_DomainParticipantQos_initialize(&qos);
    if (factory == NULL || DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) != DDS_RETCODE_OK) {
        printf("service_channels: no participant factory\n");
        return 1;
    }
    /* The mask goes into the QoS before creation, because the participant takes its transports
       from it at that point. */
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_SHMEM;
    participant = DDS_DomainParticipantFactory_create_participant(factory, 201, &qos, NULL, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == NULL) {
        printf("service_channels: no participant\n");
        return 1;
    }
    service_requests(participant);
    generic_messages(participant);
    /* The topics, readers and writers made by the helpers are still alive, and a participant that
       contains entities cannot be deleted. The same holds one level up: the factory is finalized
       after its participant is gone. */
    CHECK(DDS_DomainParticipant_delete_contained_entities(participant) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, participant) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK);
    /* The success text has no conversion and leaves the extra argument unused, which C allows. */
    printf(failures == 0 ? "service_channels: typed service channel families work\n"
                         : "service_channels: %d checks failed\n",
           failures);
    return failures == 0 ? 0 : 1;
}
