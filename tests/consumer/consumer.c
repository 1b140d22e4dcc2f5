/* An application built against an installed redevadi: it gets the participant factory, fetches
 * the factory's default participant QoS into a record of its own, and exits 0 when both work. */
#include <stdio.h>

#include "redevadi.h"

int main(void)
{
    struct DDS_DomainParticipantQos qos;
    DDS_DomainParticipantFactory *factory;
    int ok = 1;

    factory = DDS_DomainParticipantFactory_get_instance();
    if (factory == NULL) {
        printf("consumer: no participant factory\n");
        return 1;
    }
    ok &= DDS_DomainParticipantQos_initialize(&qos) == DDS_RETCODE_OK;
    ok &= DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) == DDS_RETCODE_OK;
    ok &= DDS_DomainParticipantQos_finalize(&qos) == DDS_RETCODE_OK;
    ok &= DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK;
    printf(ok ? "consumer: participant factory and participant QoS ready\n" : "consumer: something failed\n");
    return ok ? 0 : 1;
}
