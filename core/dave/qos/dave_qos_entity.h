/* Entity-name and service records of the presentation layer, and the leading name fields of the
 * participant and endpoint properties from which the API library reads an entity's names. */
#ifndef daduvoriraz_dave_qos_entity_h
#define daduvoriraz_dave_qos_entity_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos_participant_limits.h"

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

/* The participant property is one record, in dave/dave_qos_participant_limits.h (its names and
 * liveliness fields come first). */

/* The names an endpoint announces (leading fields of its property). */
struct DAVEEndpointProperty {
    char *name;
    char *roleName;
};

#endif
