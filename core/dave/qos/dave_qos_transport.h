/* Transport settings of the participant's discovery endpoints, as the discovery plug-ins take
 * them: the metatraffic transport priority and the aliases of the transports each endpoint uses
 * (comma-joined, VOX_NETIO_ALIAS_LIST_SIZE bytes; empty: every installed transport). */
#ifndef daduvoriraz_dave_qos_transport_h
#define daduvoriraz_dave_qos_transport_h

#include "dave/common/dave_types.h"
#include "dave/transport/dave_netio_configurator.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_types.h"

/* One discovery endpoint. */
struct DAVEDiscoveryEndpointTransport {
    int32_t transportPriority;
    char aliasList[VOX_NETIO_ALIAS_LIST_SIZE];
};

/* What every participant-discovery plug-in shares. */
struct DAVESpdpTransportBaseProperty {
    int32_t metatrafficTransportPriority;
    char enabledAliasList[VOX_NETIO_ALIAS_LIST_SIZE];
    int32_t acceptUnknownPeers;
};

/* The participant-discovery endpoints. */
struct DAVESpdpTransportProperty {
    struct DAVEDiscoveryEndpointTransport participantStateWriter;
    struct DAVEDiscoveryEndpointTransport participantProxyReader;
};

/* The endpoint-discovery endpoints. */
struct DAVESedpTransportProperty {
    struct DAVEDiscoveryEndpointTransport publicationReader;
    struct DAVEDiscoveryEndpointTransport subscriptionReader;
    struct DAVEDiscoveryEndpointTransport publicationWriter;
    struct DAVEDiscoveryEndpointTransport subscriptionWriter;
};

/* Encapsulations of a data writer, per transport: one property per transport (or one for every
 * transport), each with the encapsulation ids to use there. The array is allocated by the owner
 * of the policy; `maximum` is its capacity, `length` the properties in use. */
struct DAVETransportEncapsulationProperty {
    int32_t allTransports;
    const struct VOXNetioTransportDescription *transport;
    uint8_t networkAddress[VOX_NETIO_ADDRESS_LENGTH];
    uint32_t encapsulationCount;
    uint16_t encapsulations[DAVE_LOCATOR_ENCAPSULATION_MAX];
};

struct DAVETransportEncapsulationQosPolicy {
    uint32_t maximum;
    uint32_t length;
    struct DAVETransportEncapsulationProperty *properties;
};

/* One channel of a data writer as discovery announces it: its locators and the filter expression
 * that selects its samples. */
struct DAVELocatorFilterProperty {
    struct DAVELocatorQosPolicy locators;
    int32_t expressionMaximum; /* room for the expression, in characters */
    int32_t expressionLength;  /* length of the expression with its terminator */
    char *expression;
    int32_t priority;
};

/* A writer's channels with the name of the filter class of their expressions. `buffer` (an
 * aligned heap buffer of `bufferSize` bytes, or NULL) is memory the record owns; the elements and,
 * for a record set up to be filled from discovery, the name and expressions live in it. */
struct DAVELocatorFilterQosProperty {
    int32_t maximum;
    int32_t length;
    struct DAVELocatorFilterProperty *elements;
    char *filterName;
    int32_t bufferSize;
    int32_t elementAreaSize;
    void *buffer;
};

VOX_EXTERN_C_BEGIN

/* A property for no transport with no id. */
VOXDllExport void DAVETransportEncapsulationQosPolicy_reset_property(struct DAVETransportEncapsulationProperty *property);

/* Adds a copy of `property` with the ids (duplicates dropped, at most DAVE_LOCATOR_ENCAPSULATION_MAX;
 * *excess set non-zero when some were dropped) as the policy's next property. `position` is the
 * index of the QoS entry the property comes from. FALSE when the array is full or an argument is
 * NULL. */
VOXDllExport VOXBoolean DAVETransportEncapsulationQosPolicy_assert_property(
        struct DAVETransportEncapsulationQosPolicy *self, const struct DAVETransportEncapsulationProperty *property,
        uint32_t count, const uint16_t *ids, int32_t position, int *excess);

VOX_EXTERN_C_END

#endif
