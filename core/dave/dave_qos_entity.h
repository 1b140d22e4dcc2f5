/* Entity-name and service records of the presentation layer, and the leading name fields of the
 * participant and endpoint properties from which the API library reads an entity's names. */
#ifndef daduvoriraz_dave_qos_entity_h
#define daduvoriraz_dave_qos_entity_h

#include "osapi/osapi_types.h"

/* Longest entity name or role name, in characters. */
#define DAVE_ENTITY_NAME_MAX_LENGTH 255

/* Name and role name of an entity; heap strings of the core or borrowed from the API's policy. */
struct DAVEEntityNameQosPolicy {
    char *name;
    char *roleName;
};

/* Service kinds: 0 none, 1 to 8 one infrastructure service each. */
#define DAVE_SERVICE_KIND_COUNT 9
struct DAVEServiceQosPolicy {
    int32_t kind;
};

/* The names a participant announces (leading fields of its property). */
struct DAVEParticipantProperty {
    char *participantName;
    char *participantRoleName;
    /* Liveliness of remote participants: lease duration, whether a participant whose lease
     * expires is purged (0 or 1), how soon a loss is noticed; the enabled builtin channels. */
    struct VOXNtpTime leaseDuration;
    int32_t purgeByLiveliness;
    struct VOXNtpTime livelinessLossDetectionPeriod;
    int32_t enabledBuiltinChannels;
};

/* The names an endpoint announces (leading fields of its property). */
struct DAVEEndpointProperty {
    char *name;
    char *roleName;
};

#endif
