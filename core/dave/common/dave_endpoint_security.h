/* The security attributes an endpoint is made with (the writer's and the reader's alike). */
#ifndef daduvoriraz_dave_endpoint_security_h
#define daduvoriraz_dave_endpoint_security_h

#include <stdint.h>

struct DAVESequenceProperty;

/* Mask bits of an endpoint's security attributes. */
#define DAVE_ENDPOINT_SECURITY_VALID 0x80000000u
#define DAVE_ENDPOINT_SECURITY_DISCOVERY_PROTECTED 0x4u
#define DAVE_ENDPOINT_SECURITY_SUBMESSAGE_PROTECTED 0x8u
#define DAVE_ENDPOINT_SECURITY_PAYLOAD_PROTECTED 0x10u
#define DAVE_ENDPOINT_SECURITY_KEY_PROTECTED 0x20u

struct DAVEEndpointSecurityAttributes {
    uint32_t mask;
    uint32_t pluginAttributes;
    const struct DAVESequenceProperty *properties;
    uint32_t required;
    uint32_t supported;
};

#endif
