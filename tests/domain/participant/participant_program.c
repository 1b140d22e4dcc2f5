/* The participant as a C application uses it: plain C99 against the public headers, compiled as
 * C. Each function returns 0 when everything it checks holds, else the line of the first check
 * that failed, so the C++ test that calls it can name that line. */
#include "participant_program.h"

#include <stddef.h>
#include <string.h>
#include <time.h>

#include "redevadi.h"
#include "domain/dds_c_domain_participant_record.h"

/* Returns from the enclosing function on the spot, so it suits functions that return int and hold
   nothing that still needs finalizing. Where a QoS or a sequence is open, the checks set failed
   instead, and a CHECK after the finalize call acts on it. The do/while wrapper makes the macro
   one statement that takes a semicolon, also in an unbraced if. */
#define CHECK(condition) \
    do { \
        if (!(condition)) { \
            return __LINE__; \
        } \
    } while (0)

static void sleepMilliseconds(long milliseconds)
{
    /* tv_nsec must stay below one second, so whole seconds are split off first: 3000 gives 3 s and
       0 ns, 10 gives 0 s and 10000000 ns. */
    struct timespec delay;
    delay.tv_sec = milliseconds / 1000;
    delay.tv_nsec = (milliseconds % 1000) * 1000000L;
    nanosleep(&delay, NULL);
}

/* Does nothing when called. It only gives a listener a callback that is not NULL, so that a mask
   naming the inconsistent-topic status is matched by the listener. */
static void onInconsistentTopic(void *listener_data, DDS_Entity *topic, const void *status)
{
    (void) listener_data;
    (void) topic;
    (void) status;
}

/* The factory is one per process and is asked for exact counts, so the caller must hold no other
   participant when it calls this, and none on domain_id + 1 either. */
int participant_program_lifecycle(int domain_id)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant;
    struct DDS_DomainParticipantQos qos;
    struct DDS_DomainParticipantSeq participants;
    /* Starts at a value no check accepts, so a call that returned OK without writing a count would
       still fail. */
    DDS_Long count = -1;
    int failed = 0;

    CHECK(factory != NULL);
    participant = DDS_DomainParticipantFactory_create_participant(factory, domain_id, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                  NULL, DDS_STATUS_MASK_NONE);
    CHECK(participant != NULL);
    CHECK(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(participant)));
    CHECK(DDS_DomainParticipant_get_domain_id(participant) == domain_id);
    CHECK(DDS_DomainParticipantFactory_lookup_participant(factory, domain_id) == participant);
    CHECK(DDS_DomainParticipantFactory_lookup_participant(factory, domain_id + 1) == NULL);
    CHECK(DDS_DomainParticipantFactory_get_participant_count(factory, &count) == DDS_RETCODE_OK && count == 1);

    /* From here to the finalize call a failure is noted in failed rather than returned, so the
       sequence is released on both paths. */
    DDS_DomainParticipantSeq_initialize(&participants);
    /* The order matters: the length is known to be 1 before element 0 is read. */
    if (DDS_DomainParticipantFactory_get_participants(factory, &participants) != DDS_RETCODE_OK ||
        DDS_DomainParticipantSeq_get_length(&participants) != 1 ||
        DDS_DomainParticipantSeq_get(&participants, 0) != participant) {
        failed = __LINE__;
    }
    DDS_DomainParticipantSeq_finalize(&participants);
    CHECK(failed == 0);

    /* What get_qos reports is accepted back unchanged. */
    DDS_DomainParticipantQos_initialize(&qos);
    if (DDS_DomainParticipant_get_qos(participant, &qos) != DDS_RETCODE_OK ||
        DDS_DomainParticipant_set_qos(participant, &qos) != DDS_RETCODE_OK) {
        failed = __LINE__;
    }
    DDS_DomainParticipantQos_finalize(&qos);
    CHECK(failed == 0);

    /* The pointer is not used after this. The lookup and the count that follow show that the
       factory has forgotten the participant. */
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, participant) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipantFactory_lookup_participant(factory, domain_id) == NULL);
    CHECK(DDS_DomainParticipantFactory_get_participant_count(factory, &count) == DDS_RETCODE_OK && count == 0);
    return 0;
}

int participant_program_bad_input(void)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    struct DDS_DomainParticipantQos qos;
    struct DDS_DomainParticipantListener listener = DDS_DomainParticipantListener_INITIALIZER;
    DDS_DomainParticipant *created[4];
    int failed = 0;

    CHECK(factory != NULL);
    /* Each of the four calls has one thing wrong with it and is otherwise valid, so a NULL result
       can be put down to that one argument. */
    created[0] = DDS_DomainParticipantFactory_create_participant(NULL, 0, &DDS_PARTICIPANT_QOS_DEFAULT, NULL,
                                                                 DDS_STATUS_MASK_NONE);
    created[1] = DDS_DomainParticipantFactory_create_participant(factory, -1, &DDS_PARTICIPANT_QOS_DEFAULT, NULL,
                                                                 DDS_STATUS_MASK_NONE);
    created[2] = DDS_DomainParticipantFactory_create_participant(factory, 0, NULL, NULL, DDS_STATUS_MASK_NONE);
    /* A status in the mask without its callback. */
    created[3] = DDS_DomainParticipantFactory_create_participant(factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, &listener,
                                                                 DDS_INCONSISTENT_TOPIC_STATUS);
    CHECK(created[0] == NULL && created[1] == NULL && created[2] == NULL && created[3] == NULL);
    /* With its callback set the listener now fits the mask, so the set_listener call further down
       has the NULL participant as its only fault. */
    listener.on_inconsistent_topic = onInconsistentTopic;

    DDS_DomainParticipantQos_initialize(&qos);
    if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) != DDS_RETCODE_OK) {
        failed = __LINE__;
    }
    /* Inconsistent: a port formula without a domain gain. */
    qos.wire_protocol.rtps_well_known_ports.domain_id_gain = 0;
    /* The failed == 0 guards skip the remaining calls once one has gone wrong, so the first
       failure is the one kept. */
    if (failed == 0 && DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, NULL,
                                                                       DDS_STATUS_MASK_NONE) != NULL) {
        failed = __LINE__;
    }
    /* An inconsistent QoS must be refused as a default too, not just at creation. Any return code
       other than OK passes here. */
    if (failed == 0 && DDS_DomainParticipantFactory_set_default_participant_qos(factory, &qos) ==
                               DDS_RETCODE_OK) {
        failed = __LINE__;
    }
    /* A domain beyond what the port formula maps: gains 10 and 100 leave domains 0 to 9. */
    qos.wire_protocol.rtps_well_known_ports.domain_id_gain = 10;
    /* In the RTPS port formula each domain adds 10 and each participant index adds 100, so domain
       10 with index 0 (10 * 10) would fall on the ports of domain 0 with index 1 (1 * 100). */
    qos.wire_protocol.rtps_well_known_ports.participant_id_gain = 100;
    if (failed == 0 &&
        DDS_DomainParticipantFactory_create_participant(factory, 10, &qos, NULL, DDS_STATUS_MASK_NONE) != NULL) {
        failed = __LINE__;
    }
    DDS_DomainParticipantQos_finalize(&qos);
    CHECK(failed == 0);

    /* Deleting NULL counts as success, unlike the calls below, which refuse a NULL participant or
       output argument with BAD_PARAMETER. */
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, NULL) == DDS_RETCODE_OK);
    CHECK(DDS_DomainParticipant_get_qos(NULL, &qos) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipant_set_qos(NULL, &DDS_PARTICIPANT_QOS_DEFAULT) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipant_set_listener(NULL, &listener, DDS_INCONSISTENT_TOPIC_STATUS) ==
          DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipant_delete_contained_entities(NULL) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipantFactory_get_participants(factory, NULL) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipantFactory_get_default_participant_qos(factory, NULL) == DDS_RETCODE_BAD_PARAMETER);
    CHECK(DDS_DomainParticipantFactory_lookup_participant_by_name(factory, NULL) == NULL);
    return 0;
}

int participant_program_discover(int domain_id, int expected_remote, int timeout_ms)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant;
    /* Adds up the sleeps asked for, not the time that passed, so the real wait can be longer than
       timeout_ms. A timeout of 25 polls at 0, 10 and 20 and then gives up; a timeout of 0 does not
       poll at all and so fails. */
    int waited = 0;
    int found = 0;

    CHECK(factory != NULL);
    participant = DDS_DomainParticipantFactory_create_participant(factory, domain_id, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                  NULL, DDS_STATUS_MASK_NONE);
    CHECK(participant != NULL);
    while (waited < timeout_ms) {
        /* At least, not exactly: further participants on the domain do not spoil the result. */
        if (DDS_DomainParticipant_get_discovered_participant_countI(participant) >= expected_remote) {
            found = 1;
            break;
        }
        sleepMilliseconds(10);
        waited += 10;
    }
    /* Stay a while longer so that the other side sees this one too before it leaves (it may
     * have started later, or run slower, than this one). */
    sleepMilliseconds(found ? 3000 : 0);
    /* The participant is deleted before found is checked, so a timeout does not leave it behind in
       the factory for whatever runs next in the process. */
    CHECK(DDS_DomainParticipantFactory_delete_participant(factory, participant) == DDS_RETCODE_OK);
    CHECK(found);
    return 0;
}
