/* A first look at the API from plain C: library-owned strings and typed sequences, then a domain
 * participant that joins domain 0, shows its identity and leaves again. */
#include <stdio.h>

#include "redevadi.h"

int main(void)
{
    struct DDS_StringSeq peers = DDS_SEQUENCE_INITIALIZER;
    struct DDS_LongSeq numbers = DDS_SEQUENCE_INITIALIZER;
    struct DDS_LongSeq copy = DDS_SEQUENCE_INITIALIZER;
    char joined[128];
    DDS_String greeting;
    DDS_Long i;
    int ok = 1;

    greeting = DDS_String_dup("hello");
    DDS_String_append(&greeting, ", redevadi");
    printf("%s\n", greeting);

    /* A delimited list in, a sequence of strings out, and back. */
    ok &= DDS_StringSeq_from_delimited_string(&peers, "udpv4://127.0.0.1,shmem://,builtin.udpv4://", ',')
            == DDS_RETCODE_OK;
    printf("%d peers:\n", (int) DDS_StringSeq_get_length(&peers));
    for (i = 0; i < DDS_StringSeq_get_length(&peers); ++i) {
        printf("  [%d] %s\n", (int) i, DDS_StringSeq_get(&peers, i));
    }
    ok &= DDS_StringSeq_to_delimited_string(&peers, joined, sizeof(joined), ';') == DDS_RETCODE_OK;
    printf("joined: %s\n", joined);

    /* A sequence of numbers grows to exactly the length asked, and copies deeply. */
    ok &= DDS_LongSeq_set_length(&numbers, 5);
    for (i = 0; i < 5; ++i) {
        *DDS_LongSeq_get_reference(&numbers, i) = i * i;
    }
    ok &= DDS_LongSeq_copy(&copy, &numbers) != NULL;
    ok &= DDS_LongSeq_equals(&copy, &numbers);
    printf("squares:");
    for (i = 0; i < DDS_LongSeq_get_length(&copy); ++i) {
        printf(" %d", (int) DDS_LongSeq_get(&copy, i));
    }
    printf("\n");

    /* A participant on domain 0 with the factory's default QoS: it announces itself to the domain
     * until it is deleted. */
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipant *participant = NULL;
        struct DDS_BuiltinTopicKey_t key;

        if (factory != NULL) {
            participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                          NULL, DDS_STATUS_MASK_NONE);
        }
        ok &= participant != NULL;
        if (participant != NULL
            && DDS_DomainParticipant_get_builtin_topic_key(participant, &key) == DDS_RETCODE_OK) {
            printf("participant on domain %d: %08x.%08x.%08x.%08x\n",
                   (int) DDS_DomainParticipant_get_domain_id(participant), (unsigned) key.value[0],
                   (unsigned) key.value[1], (unsigned) key.value[2], (unsigned) key.value[3]);
        }
        if (participant != NULL) {
            ok &= DDS_DomainParticipantFactory_delete_participant(factory, participant) == DDS_RETCODE_OK;
        }
        if (factory != NULL) {
            ok &= DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK;
        }
    }

    DDS_LongSeq_finalize(&copy);
    DDS_LongSeq_finalize(&numbers);
    DDS_StringSeq_finalize(&peers);
    DDS_String_free(greeting);
    printf(ok ? "all good\n" : "something failed\n");
    return ok ? 0 : 1;
}
