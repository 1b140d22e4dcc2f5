/* Extension QoS records of the presentation layer: data representation with compression, type
 * consistency enforcement and a writer's publish mode. Conventions of dave_qos.h. */
#ifndef daduvoriraz_dave_qos_extension_h
#define daduvoriraz_dave_qos_extension_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos.h"

/* Most representation ids a core endpoint holds. */
#define DAVE_DATA_REPRESENTATION_MAX 4

/* Representation ids: 0 XCDR, 1 XML, 2 XCDR2 (never automatic). */
struct DAVEDataRepresentationQosPolicy {
    uint32_t maximum;
    uint32_t length;
    int16_t value[DAVE_DATA_REPRESENTATION_MAX];
    struct DAVECompressionSettings compressionSettings;
};

/* Kinds: 0 disallow coercion, 1 allow coercion. Flags 0 or 1. */
struct DAVETypeConsistencyEnforcementQosPolicy {
    int32_t kind;
    uint8_t ignoreSequenceBounds;
    uint8_t ignoreStringBounds;
    uint8_t ignoreMemberNames;
    uint8_t preventTypeWidening;
    uint8_t forceTypeValidation;
    uint8_t ignoreEnumLiteralNames;
};

struct DAVEFlowController;

/* How a writer publishes: synchronously (no flow controller) or through a flow controller with a
 * publication priority. */
struct DAVEPublishModeQosPolicy {
    struct DAVEFlowController *flowController;
    int32_t publicationPriority;
};

VOX_EXTERN_C_BEGIN

/* "XCDR", "XML", "XCDR2", "AUTO" (-1), or "UNKNOWN" for any other id. */
VOXDllExport const char *DAVEDataRepresentationId_toString(int16_t id);

VOX_EXTERN_C_END

#endif
