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

/* What a type plug-in is told when it is attached to an endpoint. */
#define DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER 1
#define DAVE_TYPE_PLUGIN_ENDPOINT_KIND_WRITER 2

/* The builtin data types (string, octets, keyed string, keyed octets): their kinds, which index
 * the size tables below, and the mark of a member that has no bound. */
#define DAVE_TYPE_PLUGIN_BUILTIN_STRING       0
#define DAVE_TYPE_PLUGIN_BUILTIN_OCTETS       1
#define DAVE_TYPE_PLUGIN_BUILTIN_KEYED_STRING 2
#define DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS 3
#define DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT   4
#define DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED    0x7fffffff

/* The largest value and the largest key the samples of each builtin data type may hold, as a
 * participant or an endpoint was configured: octets of an octets value, characters of a string
 * with its NUL. 0: not set (an endpoint then takes its participant's, a participant has none);
 * DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED: no bound. The unkeyed types' key sizes are not read. */
struct DAVETypePluginBuiltinTypeSizes {
    int32_t maxSize[DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT];
    int32_t maxKeySize[DAVE_TYPE_PLUGIN_BUILTIN_KIND_COUNT];
};

/* What a type plug-in is told of the participant it is attached for (participantInfo of
 * on_participant_attached; NULL: nothing configured). */
struct DAVETypePluginParticipantInfo {
    struct DAVETypePluginBuiltinTypeSizes builtinTypes;
};

struct DAVETypePluginEndpointInfo {
    int32_t endpointKind;                 /* DAVE_TYPE_PLUGIN_ENDPOINT_KIND_* */
    const void *propertyList;             /* the endpoint's name-value list, or NULL */
    int32_t initialSampleCount;
    int32_t maximumSampleCount;           /* -1: unlimited */
    struct DAVETypePlugin *typePlugin;
    VOXBoolean keyHashStream;             /* the endpoint computes key hashes over a stream */
    /* The endpoint's own limits of the builtin data types (zero: its participant's). */
    struct DAVETypePluginBuiltinTypeSizes builtinTypes;
};

/* Key kinds a plug-in reports. */
#define DAVE_TYPE_PLUGIN_NO_KEY   0
#define DAVE_TYPE_PLUGIN_USER_KEY 2

/* Plug-in tags (slot 32). */
#define DAVE_TYPE_PLUGIN_TAG_GENERATED    0x561234u
#define DAVE_TYPE_PLUGIN_TAG_DYNAMIC_DATA 0x0044594Eu

/* Slot signatures. `ed` is the endpoint data that on_endpoint_attached returned; `pd` the
 * participant data of on_participant_attached. */
typedef void *(*DAVETypePlugin_OnParticipantAttachedFunction)(
        void *registrationData, const void *participantInfo, VOXBoolean topLevelRegistration,
        void *containerPluginContext, struct VOXCdrTypeCode *typeCode);
typedef void (*DAVETypePlugin_OnParticipantDetachedFunction)(void *pd);
typedef void *(*DAVETypePlugin_OnEndpointAttachedFunction)(
        void *pd, const struct DAVETypePluginEndpointInfo *endpointInfo, VOXBoolean topLevelRegistration,
        void *containerPluginContext, void *listener);
typedef void (*DAVETypePlugin_OnEndpointDetachedFunction)(void *ed);
typedef VOXBoolean (*DAVETypePlugin_CopySampleFunction)(void *ed, void *dst, const void *src);
typedef void *(*DAVETypePlugin_CreateSampleFunction)(void *ed);
typedef void (*DAVETypePlugin_DeleteSampleFunction)(void *ed, void *sample);
typedef void (*DAVETypePlugin_FinalizeOptionalMembersFunction)(void *ed, void *sample, VOXBoolean deletePointers);
/* keyHash: 16 octets, then a 32-bit length (the instance-handle value layout). */
typedef VOXBoolean (*DAVETypePlugin_InstanceToKeyHashFunction)(
        void *ed, void *keyHash, const void *sample, uint16_t encapsulationId);
typedef VOXBoolean (*DAVETypePlugin_SerializedSampleToKeyHashFunction)(
        void *ed, struct VOXCdrStream *stream, void *keyHash, VOXBoolean deserializeEncapsulation,
        void *endpointPluginQos);
typedef VOXBoolean (*DAVETypePlugin_SerializeFunction)(
        void *ed, const void *sample, struct VOXCdrStream *stream, VOXBoolean serializeEncapsulation,
        uint16_t encapsulationId, VOXBoolean serializeSample, void *endpointPluginQos);
typedef VOXBoolean (*DAVETypePlugin_DeserializeFunction)(
        void *ed, void **sample, VOXBoolean *dropSample, struct VOXCdrStream *stream,
        VOXBoolean deserializeEncapsulation, VOXBoolean deserializeSample, void *endpointPluginQos);
typedef void *(*DAVETypePlugin_GetSampleFunction)(void *ed, void **handle);
typedef void (*DAVETypePlugin_ReturnSampleFunction)(void *ed, void *sample, void *handle);
typedef void *(*DAVETypePlugin_GetBufferFunction)(void *ed, const void *sample, uint32_t size);
typedef void (*DAVETypePlugin_ReturnBufferFunction)(void *ed, const void *sample, void *buffer);
typedef uint32_t (*DAVETypePlugin_GetSerializedSampleMaxSizeFunction)(
        void *ed, VOXBoolean includeEncapsulation, uint16_t encapsulationId, uint32_t currentAlignment);
typedef uint32_t (*DAVETypePlugin_GetSerializedSampleMinSizeFunction)(
        void *ed, VOXBoolean includeEncapsulation, uint16_t encapsulationId, uint32_t currentAlignment);
typedef uint32_t (*DAVETypePlugin_GetSerializedSampleSizeFunction)(
        void *ed, VOXBoolean includeEncapsulation, uint16_t encapsulationId, uint32_t currentAlignment,
        const void *sample);
typedef int32_t (*DAVETypePlugin_GetKeyKindFunction)(void);
typedef void *(*DAVETypePlugin_GetKeyFunction)(void *ed, void **handle);
typedef void (*DAVETypePlugin_ReturnKeyFunction)(void *ed, void *key, void *handle);
typedef uint32_t (*DAVETypePlugin_GetSerializedKeyMaxSizeFunction)(
        void *ed, VOXBoolean includeEncapsulation, uint16_t encapsulationId, uint32_t currentAlignment);
typedef VOXBoolean (*DAVETypePlugin_InstanceToKeyFunction)(void *ed, void *key, const void *sample);
typedef VOXBoolean (*DAVETypePlugin_KeyToInstanceFunction)(void *ed, void *sample, const void *key);
typedef VOXBoolean (*DAVETypePlugin_SerializeKeyFunction)(
        void *ed, const void *sample, struct VOXCdrStream *stream, VOXBoolean serializeEncapsulation,
        uint16_t encapsulationId, VOXBoolean serializeKey, void *endpointPluginQos);
typedef VOXBoolean (*DAVETypePlugin_DeserializeKeyFunction)(
        void *ed, void **sample, VOXBoolean *dropSample, struct VOXCdrStream *stream,
        VOXBoolean deserializeEncapsulation, VOXBoolean deserializeKey, void *endpointPluginQos);
typedef VOXBoolean (*DAVETypePlugin_DeserializeKeySampleFunction)(
        void *ed, void *sample, struct VOXCdrStream *stream, VOXBoolean deserializeEncapsulation,
        VOXBoolean deserializeKey, void *endpointPluginQos);

/* The type plug-in table: 46 pointer-size slots (368 bytes), zero where a type has no such
 * operation. The core copies the table when the type is registered. Slot numbers in comments. */
struct DAVETypePlugin {
    DAVETypePlugin_OnParticipantAttachedFunction onParticipantAttached;     /* 0 */
    DAVETypePlugin_OnParticipantDetachedFunction onParticipantDetached;     /* 1 */
    DAVETypePlugin_OnEndpointAttachedFunction onEndpointAttached;           /* 2 */
    DAVETypePlugin_OnEndpointDetachedFunction onEndpointDetached;           /* 3 */
    DAVETypePlugin_CopySampleFunction copySample;                           /* 4 */
    DAVETypePlugin_CreateSampleFunction createSample;                       /* 5 */
    DAVETypePlugin_DeleteSampleFunction deleteSample;                       /* 6 */
    DAVETypePlugin_FinalizeOptionalMembersFunction finalizeOptionalMembers; /* 7 */
    DAVETypePlugin_InstanceToKeyHashFunction instanceToKeyHash;             /* 8 */
    DAVETypePlugin_SerializedSampleToKeyHashFunction serializedSampleToKeyHash; /* 9 */
    DAVETypePlugin_SerializeFunction serialize;                             /* 10 */
    DAVETypePlugin_DeserializeFunction deserialize;                         /* 11 */
    DAVETypePlugin_GetSampleFunction getSample;                             /* 12 */
    DAVETypePlugin_ReturnSampleFunction returnSample;                       /* 13 */
    void *getSampleCdrBuffer;                                               /* 14 */
    DAVETypePlugin_GetSerializedSampleMaxSizeFunction getSerializedSampleMaxSize; /* 15 */
    DAVETypePlugin_GetSerializedSampleMinSizeFunction getSerializedSampleMinSize; /* 16 */
    DAVETypePlugin_GetSerializedSampleSizeFunction getSerializedSampleSize; /* 17 */
    void *reserved18;                                                       /* 18 */
    DAVETypePlugin_GetKeyKindFunction getKeyKind;                           /* 19 */
    DAVETypePlugin_GetKeyFunction getKey;                                   /* 20 */
    DAVETypePlugin_ReturnKeyFunction returnKey;                             /* 21 */
    DAVETypePlugin_GetSerializedKeyMaxSizeFunction getSerializedKeyMaxSize; /* 22 */
    DAVETypePlugin_InstanceToKeyFunction instanceToKey;                     /* 23 */
    DAVETypePlugin_KeyToInstanceFunction keyToInstance;                     /* 24 */
    DAVETypePlugin_SerializeKeyFunction serializeKey;                       /* 25 */
    DAVETypePlugin_DeserializeKeyFunction deserializeKey;                   /* 26 */
    DAVETypePlugin_DeserializeKeySampleFunction deserializeKeySample;       /* 27 */
    void *reserved28;                                                       /* 28 */
    struct VOXCdrTypeCode *typeCode;                                        /* 29: the type's TypeCode */
    struct VOXCdrTypeCode *optimizedTypeCode;                               /* 30 */
    void *reserved31;                                                       /* 31 */
    uint32_t pluginTag;                                                     /* 32: DAVE_TYPE_PLUGIN_TAG_* */
    uint8_t pluginVersion[4];                                               /*     and the version */
    DAVETypePlugin_GetBufferFunction getBuffer;                             /* 33 */
    void *reserved34;                                                       /* 34 */
    DAVETypePlugin_ReturnBufferFunction returnBuffer;                       /* 35 */
    void *reserved36[6];                                                    /* 36-41 */
    const char *typeName;                                                   /* 42 */
    void *reserved43;                                                       /* 43 */
    struct DAVETypePlugin *selfReference;                                   /* 44 */
    int32_t zeroCopyTransfer;                                               /* 45 */
    /* Non-zero: deserialize sets every member of a sample it is given (releasing or reusing
     * what a member held), so a reader may hand it a used sample instead of a new one. */
    int32_t deserializeOverwrites;
};

/* The bounds of an endpoint of a builtin data type: the largest value (octets of an octets value,
 * characters of a string with its NUL) and the largest key (characters with the NUL) its samples
 * may hold, each DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED for none (storage sized on demand, by reads
 * and copies); and the size of the serialized key above which the key hash is an MD5 digest. */
struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData {
    int32_t allocSize;
    int32_t keyAllocSize;
    int32_t reserved;
    int32_t keyHashMaxSize;
};

/* The bounds of the builtin data types of a participant, read by the plug-in of one of them
 * (`kind`): the four value bounds, two unused words, the two key bounds. `typeCodeClone` is the
 * plug-in's to use and release (the core leaves it NULL). */
struct DAVETypePluginDefaultParticipantBuiltinTypeConfigData {
    int32_t stringMaxSize;
    int32_t octetsMaxSize;
    int32_t keyedStringMaxSize;
    int32_t keyedOctetsMaxSize;
    int32_t reserved[2];
    int32_t keyedStringMaxKeySize;
    int32_t keyedOctetsMaxKeySize;
    int32_t kind;
    struct VOXCdrTypeCode *typeCodeClone;
};

struct DAVETypePluginDefaultParticipantData {
    void *userData;                                 /* 0: the plug-in's own */
    uint8_t reserved8[64];
    struct VOXXCdrInterpreterPrograms *programs;    /* 72 */
};

struct DAVETypePluginDefaultEndpointData {
    void *userData;                                              /* 0: the plug-in's own */
    uint8_t reserved8[128];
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

/* Fills `self` for the builtin type `kind` (DAVE_TYPE_PLUGIN_BUILTIN_*) from the participant's
 * settings (`participantInfo`, a struct DAVETypePluginParticipantInfo, or NULL): a bound not set
 * is unbounded. FALSE for an unknown kind or a bound that is neither positive nor unbounded. */
VOXDllExport VOXBoolean DAVETypePluginDefaultParticipantBuiltinTypeConfigData_initialize(
        struct DAVETypePluginDefaultParticipantBuiltinTypeConfigData *self, const void *participantInfo, int32_t kind);
/* Derives the bounds of one endpoint: the endpoint's own where set, else its participant's; an
 * unkeyed type has no key bound. The key hash is always an MD5 digest (keyHashMaxSize
 * unbounded), so that endpoints of one type agree on instances whatever their bounds. FALSE for a
 * NULL participant configuration, an unknown kind or a bound that is neither positive nor
 * unbounded. */
VOXDllExport VOXBoolean DAVETypePluginDefaultEndpointBuiltinTypeConfigData_initialize(
        struct DAVETypePluginDefaultEndpointBuiltinTypeConfigData *self,
        const struct DAVETypePluginDefaultParticipantBuiltinTypeConfigData *participantConfig,
        const struct DAVETypePluginEndpointInfo *endpointInfo, int32_t kind);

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
/* The key-only payload of dispose and unregister: the header of the type's encapsulation as
 * interpretedSerialize writes it (delimited XCDR2 for an appendable type, a parameter list for a
 * mutable one; when asked), then the key members in that encoding (VOXXCdrInterpreter_serializeKey:
 * in XCDR2 with the DHEADERs and member headers of appendable and mutable types; a type without
 * key members has its whole sample as key). */
VOXDllExport VOXBoolean DAVETypePlugin_interpretedSerializeKey(
        struct DAVETypePluginDefaultEndpointData *endpointData, const void *sample, struct VOXCdrStream *stream,
        VOXBoolean serializeEncapsulation, uint16_t encapsulationId, VOXBoolean serializeKey, void *endpointPluginQos);
/* Reads the encapsulation header when asked, then the key members (as serializeKey writes them,
 * or in XCDR2 without DHEADERs and member headers as older peers write them) into `sample` (its
 * other members keep their values). */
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

/* The largest serialized sample of the plug-in's type (XCDR or XCDR2, its encapsulation header
 * included, rounded up to 4) when the type bounds it and is final at the top: a writer's type
 * that extends an appendable or mutable one may send more, and still be assignable. 0 when
 * unbounded, not final or not known. A reader refuses fragments of larger samples. */
VOXDllExport uint32_t DAVETypePlugin_boundedSampleMaxSize(const struct DAVETypePlugin *plugin, void *endpointData);

VOX_EXTERN_C_END

#endif
