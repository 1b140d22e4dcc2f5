/* Type plug-in records of the presentation layer and its interpreted operations: serialization,
 * deserialization and sizes of samples run by the core's XCDR interpreter over the programs that
 * the endpoint data leads to (endpoint data -> participant data -> programs).
 *
 * The records have fixed sizes and field offsets, since the API library builds them on its stack;
 * fields not named here are reserved and must be zero. */
#ifndef daduvoriraz_dave_type_plugin_h
#define daduvoriraz_dave_type_plugin_h

#include "osapi/osapi_types.h"
#include "cdr/cdr_interpreter.h"

struct VOXCdrStream;

/* The type plug-in table (46 slots); slot 29 is the type's TypeCode. */
struct DAVETypePlugin {
    void *reserved0[29];
    struct VOXCdrTypeCode *typeCode;
    void *reserved30[16];
};

struct DAVETypePluginDefaultParticipantData {
    uint8_t reserved0[72];
    struct VOXXCdrInterpreterPrograms *programs;    /* 72 */
};

struct DAVETypePluginDefaultEndpointData {
    uint8_t reserved0[136];
    uint32_t maxSerializedSampleSize;                            /* 136 */
    uint32_t reserved140;
    struct DAVETypePluginDefaultParticipantData *participantData;  /* 144 */
    uint8_t sampleAssignability;                                 /* 152 */
    uint8_t unionDiscriminatorAcceptance;                        /* 153 */
    uint8_t reserved154[46];
    struct DAVETypePlugin *typePlugin;                           /* 200 */
    struct VOXXCdrProgramContext programContext;                 /* 208 */
    uint8_t reserved296[8];
};

VOX_EXTERN_C_BEGIN

/* Writes the encapsulation header when asked (the id's XCDR version and byte order, adjusted to
 * the type's extensibility: parameter-list ids for mutable types, delimited XCDR2 for appendable
 * ones), then the sample. With serializeEncapsulation FALSE the stream is set to the id's
 * encoding without writing a header. */
VOXDllExport VOXBoolean DAVETypePlugin_interpretedSerialize(
        struct DAVETypePluginDefaultEndpointData *endpointData, const void *sample, struct VOXCdrStream *stream,
        VOXBoolean serializeEncapsulation, uint16_t encapsulationId, VOXBoolean serializeSample, void *endpointPluginQos);
/* Reads the encapsulation header when asked (it decides the encoding), then the sample. */
VOXDllExport VOXBoolean DAVETypePlugin_interpretedDeserialize(
        struct DAVETypePluginDefaultEndpointData *endpointData, void *sample, struct VOXCdrStream *stream,
        VOXBoolean deserializeEncapsulation, VOXBoolean deserializeSample, void *endpointPluginQos);
VOXDllExport VOXBoolean DAVETypePlugin_interpretedDeserializeKey(
        struct DAVETypePluginDefaultEndpointData *endpointData, void *sample, struct VOXCdrStream *stream,
        VOXBoolean deserializeEncapsulation, VOXBoolean deserializeKey, void *endpointPluginQos);
/* Exact size of the sample's serialization (header included when asked); 0 on failure. */
VOXDllExport uint32_t DAVETypePlugin_interpretedGetSerializedSampleSize(
        struct DAVETypePluginDefaultEndpointData *endpointData, VOXBoolean includeEncapsulation,
        uint16_t encapsulationId, uint32_t currentAlignment, const void *sample);
/* Bounds; *overflow is set when the bound does not fit (unbounded members). */
VOXDllExport uint32_t DAVETypePlugin_interpretedGetSerializedSampleMaxSize(
        struct DAVETypePluginDefaultEndpointData *endpointData, VOXBoolean *overflow, VOXBoolean includeEncapsulation,
        uint16_t encapsulationId, uint32_t currentAlignment);
VOXDllExport uint32_t DAVETypePlugin_interpretedGetSerializedKeyMaxSize(
        struct DAVETypePluginDefaultEndpointData *endpointData, VOXBoolean *overflow, VOXBoolean includeEncapsulation,
        uint16_t encapsulationId, uint32_t currentAlignment);
/* Size of the smallest sample (empty strings and sequences, absent optional members), header
 * included when asked; 0 on failure. */
VOXDllExport uint32_t DAVETypePlugin_interpretedGetSerializedSampleMinSize(
        struct DAVETypePluginDefaultEndpointData *endpointData, VOXBoolean includeEncapsulation,
        uint16_t encapsulationId, uint32_t currentAlignment);
/* Key bound in the key-hash encoding: XCDR2 for XCDR2 ids (6 to 11), else XCDR1. */
VOXDllExport uint32_t DAVETypePlugin_interpretedGetSerializedKeyMaxSizeForKeyhash(
        struct DAVETypePluginDefaultEndpointData *endpointData, VOXBoolean *overflow, uint16_t encapsulationId,
        uint32_t currentAlignment);

VOX_EXTERN_C_END

#endif
