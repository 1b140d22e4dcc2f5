/* XCDR interpreter of the core: serializes, deserializes, sizes and skips samples of a type described
 * by an in-memory TypeCode, in XCDR1 and XCDR2 (OMG DDS-XTypes 1.3), and computes key hashes.
 *
 * A sample is plain memory laid out as the type's generated record. The interpreter finds each
 * member through the sample access information (VOXXCdrSampleAccessInfo) that the TypeCode of a
 * struct, value or union points to: the member offsets, the record size, and callbacks for members
 * whose storage it cannot manage by itself (sequences, optional arrays). Strings are char * slots
 * and wide strings uint16_t * slots holding core-heap texts; the interpreter allocates and resizes
 * them while deserializing.
 *
 * A union's record holds its discriminator and, each in a slot of its own, its members: the union's
 * member access information has one entry more than the union has members, entry 0 for the
 * discriminator and entry i + 1 for member i. The discriminator selects the member that lists its
 * value among its case labels, else the default member, else none (only the discriminator is then
 * serialized). Reading a discriminator that selects another member releases the content of the
 * member selected before; finalizing a union releases every member.
 *
 * Releasing a sequence member (a finalized value, a switched branch, an unset optional member)
 * releases what its elements own before the finalize-member callback frees the element buffer.
 * Reading a sequence of elements that own memory but that the sequence callbacks do not finalize
 * (no plug-in finalize, not a string) into a sample releases the old elements and builds new ones.
 *
 * Programs (VOXXCdrInterpreterPrograms) are the interpreter's checked description of a type: made
 * once per type code and generation property (the API library keeps them in its shared program
 * list), then handed to every operation. They begin with the members that list reads. */
#ifndef daduvoriraz_cdr_interpreter_h
#define daduvoriraz_cdr_interpreter_h

#include "osapi/osapi_types.h"
#include "cdr/cdr_typecode_record.h"

struct VOXCdrStream;

/* Result of the member-value callbacks, returned by value. */
struct VOXXCdrMemberValue {
    uint8_t nil;            /* the member has no value */
    uint8_t discontiguous;  /* `value` is an array of element pointers, not an element buffer */
    void *value;
    void *reserved;
};

/* Callbacks of a sample access information record. The interpreter context is the
 * VOXXCdrProgramContext of the running operation (or NULL); callbacks hand it on unchanged. */
typedef struct VOXXCdrMemberValue (*VOXXCdrGetMemberValuePointerFunction)(
        void *sample, uint32_t *elementCount, uint32_t memberOffset, void *reserved,
        struct VOXCdrTypeCode *memberTypeCode, const struct VOXCdrTypeCodeMember *member,
        VOXBoolean allocateIfAbsent, void *context);
typedef struct VOXXCdrMemberValue (*VOXXCdrSetMemberElementCountFunction)(
        uint8_t *failed, void *sample, uint32_t elementCount, uint32_t memberOffset,
        struct VOXCdrTypeCode *memberTypeCode, const struct VOXCdrTypeCodeMember *member,
        VOXBoolean allocateIfAbsent, VOXBoolean sizeToCount, VOXBoolean initializeElements, void *context);
typedef void (*VOXXCdrFinalizeMemberFunction)(
        void *sample, uint32_t memberOffset, const struct VOXCdrTypeCodeMember *member);
/* Finalize-member callback that also receives whether to release the storage (else only the slot
 * is emptied) and the interpreter context. Used instead of finalizeMember when set. */
typedef void (*VOXXCdrFinalizeMemberWithContextFunction)(
        void *sample, uint32_t memberOffset, const struct VOXCdrTypeCodeMember *member, VOXBoolean release,
        void *context);

/* Where a member lies in its owner's record: its byte offset; the other fields are reserved. */
struct VOXXCdrMemberAccessInfo {
    uint32_t offset;
    uint32_t skip;
    uint32_t reserved[3];
};

/* Owner ids of a sample access information record (first field). */
#define VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED    1
#define VOX_XCDR_SAMPLE_ACCESS_INFO_DYNAMIC_DATA 7
#define VOX_XCDR_SAMPLE_ACCESS_INFO_SQL_FILTER   8

/* Flags of a sample access information record (second field).
 * SLOT_CALLBACKS: the slot of a value of this type is not a native pointer: the callbacks alone
 * reach what it refers to. For a string or wide string, getMemberValuePointer (container = the
 * slot, offset 0) gives the text (nil: none, read as empty; an optional string is absent) and its
 * length plus one, setMemberElementCount (container = the slot, offset 0, count = characters plus
 * the terminator) gives room for that many characters and the terminator, and the finalize
 * callback empties the slot. For an optional or pointer member of any other type but a sequence,
 * getMemberValuePointer (container = the owner, the member's offset, the member type, the member)
 * gives the value (nil: absent; created when allocateIfAbsent) and the finalize callback releases
 * it. A union whose members share one place (equal offsets) has the place of a branch it leaves
 * zeroed after the branch is released. */
#define VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS 0x01

struct VOXXCdrSampleAccessInfo {
    uint8_t language;                                   /* owner id */
    uint8_t flags;                                      /* reserved, 0 */
    uint32_t typeSize;                                  /* in-memory size of one value (element stride) */
    VOXXCdrGetMemberValuePointerFunction getMemberValuePointer;
    VOXXCdrSetMemberElementCountFunction setMemberElementCount;
    void *reserved;
    VOXXCdrFinalizeMemberFunction finalizeMember;
    struct VOXXCdrMemberAccessInfo *memberAccessInfos;  /* one per member of a struct or union */
    VOXXCdrFinalizeMemberWithContextFunction finalizeMemberWithContext;
};

/* Sample lifecycle of a generated type, used for values the interpreter creates or releases
 * (sequence elements, optional members). */
struct VOXXCdrTypePlugin {
    VOXBoolean (*initializeSample)(void *sample, VOXBoolean allocatePointers, VOXBoolean allocateMemory);
    VOXBoolean (*initializeSampleWithTypeCode)(
            void *sample, struct VOXCdrTypeCode *typeCode, void *reserved, void *context, void *pluginData);
    VOXBoolean (*finalizeSample)(void *sample);
    VOXBoolean (*finalizeSampleWithTypeCode)(
            void *sample, struct VOXCdrTypeCode *typeCode, void *context, void *pluginData);
    void *pluginData;
};

/* Context of one interpreted operation (88 bytes). The default has allocatePointers,
 * allocateMemory and checkBounds set, all else 0. */
struct VOXXCdrProgramContext {
    void *reserved0;
    void *endpointData;         /* 8: the endpoint data that runs the operation, or NULL */
    void *memoryContext;        /* 16 */
    uint8_t allocatePointers;   /* 24: create the records of pointer members while deserializing */
    uint8_t allocateMemory;     /* 25: allocate strings and sequences while deserializing */
    uint8_t reserved26[6];
    void *reserved32[2];
    uint8_t checkBounds;        /* 48: refuse strings and sequences longer than their bound */
    uint8_t sampleAssignability;          /* 49: accept samples of assignable (not equal) types */
    uint8_t unionDiscriminatorAcceptance; /* 50: 0, 1 or 2 (compliance-mask bits 0x20/0x40) */
    uint8_t reserved51[5];
    void *reserved56[4];
};

/* Program generation property (32 bytes). Default: flags 0 to 9 set, flag 10 clear, value 8,
 * no reference, maximum bound 0x7FFFFFFF. */
struct VOXXCdrInterpreterProgramsGenProperty {
    uint8_t flags[11];
    uint8_t reserved11[3];
    uint16_t alignment;
    uint8_t reserved16[8];      /* a null reference */
    uint32_t unboundedSize;
    uint32_t reserved28;
};

/* Program kinds (bits of the program-kind mask). */
#define VOX_XCDR_PROGRAM_SERIALIZE          0x01
#define VOX_XCDR_PROGRAM_DESERIALIZE        0x02
#define VOX_XCDR_PROGRAM_SKIP               0x04
#define VOX_XCDR_PROGRAM_GET_SIZE           0x08
#define VOX_XCDR_PROGRAM_GET_MAX_SIZE       0x10
#define VOX_XCDR_PROGRAM_GET_MIN_SIZE       0x20
#define VOX_XCDR_PROGRAM_SERIALIZE_KEY      0x40   /* key programs, both directions */
#define VOX_XCDR_PROGRAM_DESERIALIZE_KEY    0x40
#define VOX_XCDR_PROGRAM_INITIALIZE         0x80
#define VOX_XCDR_PROGRAM_FINALIZE           0x100
#define VOX_XCDR_PROGRAM_ALL                0xFFFFFFFFu

struct VOXXCdrInterpreterPrograms {
    struct VOXCdrTypeCode *topLevelTypeCode;
    struct VOXCdrTypeCode *typeCode;
    struct VOXXCdrInterpreterProgramsGenProperty genProperty;
    uint32_t programKindMask;
    /* The interpreter's own part. */
    uint32_t initialized;           /* non-zero after a successful initialize */
    uint32_t keyed;                 /* the type has key members */
    uint32_t reserved;
};

/* Largest size a size computation reports before it says "overflow". */
#define VOX_XCDR_UNBOUNDED_SIZE 0x7FFFFFFFu

VOX_EXTERN_C_BEGIN

extern VOXDllVariable const struct VOXXCdrMemberValue VOX_XCDR_MEMBER_VALUE_NIL;
extern VOXDllVariable const struct VOXXCdrMemberValue VOX_XCDR_MEMBER_VALUE_INVALID;
/* In-memory size of each kind, indexed by TCKind (0 to 23); strings count as one pointer. */
extern VOXDllVariable const uint32_t VOXXCdr_TCKind_g_primitiveSizes[24];
/* Serialized size of each primitive kind; row 0 XCDR2, row 1 XCDR1 (0: not a primitive). */
extern VOXDllVariable const uint32_t VOXXCdr_TCKind_g_primitiveCdrSizes[2][24];

/* The bound from which strings and sequences count as unbounded. */
VOXDllExport uint32_t VOXXCdrInterpreter_getUnboundedSize(void);
/* Process-wide XTypes compliance mask (bits 0x10 sample assignability, 0x20/0x40 union
 * discriminator acceptance). */
VOXDllExport uint32_t VOXXCdrInterpreter_getGlobalXtypeComplianceMask(void);
VOXDllExport VOXBoolean VOXXCdrInterpreter_setGlobalXtypeComplianceMask(uint32_t mask);
/* Reads the mask from the environment variable KOVA_XTYPES_COMPLIANCE_MASK (decimal or 0x hex);
 * an absent variable keeps the current mask; an unreadable value is logged and gives FALSE. */
VOXDllExport VOXBoolean VOXXCdrInterpreter_loadGlobalXTypeComplianceMask(void);

VOXDllExport void VOXXCdrProgramContext_initialize(struct VOXXCdrProgramContext *self);

VOXDllExport void VOXXCdrInterpreterProgramsGenProperty_initialize(
        struct VOXXCdrInterpreterProgramsGenProperty *self);
/* Total order of generation properties (bytewise). */
VOXDllExport int VOXXCdrInterpreterProgramsGenProperty_compare(
        const struct VOXXCdrInterpreterProgramsGenProperty *left,
        const struct VOXXCdrInterpreterProgramsGenProperty *right);

/* Checks a type code and makes its programs (the record is cleared first). FALSE, logged, when
 * the type code describes something the interpreter cannot handle: a struct or union without
 * sample access information (not required when the kinds are only the size kinds GET_MAX_SIZE and
 * GET_MIN_SIZE; such programs serve only the size computations until extended to other kinds), a sequence of non-primitive elements without member callbacks,
 * a union whose discriminator is not a boolean, character, octet, integer or enumeration type, whose
 * default index names no member or with a member of id 0 (the discriminator's id in a mutable
 * union), a kind it does not know, a recursion deeper than it walks. */
VOXDllExport VOXBoolean VOXXCdrInterpreterPrograms_initialize(
        struct VOXXCdrInterpreterPrograms *self, struct VOXCdrTypeCode *typeCode,
        const struct VOXXCdrInterpreterProgramsGenProperty *genProperty, uint32_t programKindMask);
/* Programs of a member type within the group of `bound`: same top-level type code, generation
 * property and program kinds (`programKindMask` 0: those of `bound`). */
VOXDllExport VOXBoolean VOXXCdrInterpreterPrograms_initializeFromPrograms(
        struct VOXXCdrInterpreterPrograms *self, struct VOXCdrTypeCode *typeCode,
        const struct VOXXCdrInterpreterPrograms *bound, uint32_t programKindMask);
/* Extends initialized programs to more program kinds. */
VOXDllExport VOXBoolean VOXXCdrInterpreterPrograms_assertPrograms(
        struct VOXXCdrInterpreterPrograms *self, uint32_t programKindMask);
/* Back to the initial state (all zero but the default generation property); accepts records
 * whose initialize failed and a second call. */
VOXDllExport void VOXXCdrInterpreterPrograms_finalize(struct VOXXCdrInterpreterPrograms *self);

/* The operations. The stream's encapsulation (byte order and XCDR version) must be set; the
 * encapsulation header itself is the caller's. Each returns FALSE on failure: no room, malformed
 * or out-of-bound input, a failing member callback. A failed deserialization leaves the sample
 * partly written but consistent (it can be finalized). `context` may be NULL (the default). */
VOXDllExport VOXBoolean VOXXCdrInterpreter_serialize(
        const struct VOXXCdrInterpreterPrograms *programs, const void *sample, struct VOXCdrStream *stream,
        struct VOXXCdrProgramContext *context);
VOXDllExport VOXBoolean VOXXCdrInterpreter_deserialize(
        const struct VOXXCdrInterpreterPrograms *programs, void *sample, struct VOXCdrStream *stream,
        struct VOXXCdrProgramContext *context);
VOXDllExport VOXBoolean VOXXCdrInterpreter_skip(
        const struct VOXXCdrInterpreterPrograms *programs, struct VOXCdrStream *stream);
/* The key-only payload of a sample (dispose, unregister): its key members in declaration order,
 * nested keyed types by their key members, mutable types by member id. In XCDR2 appendable and
 * mutable types keep their DHEADERs and mutable ones their member headers (must understand);
 * in XCDR1 the key members are plain. deserializeKey reads that XCDR2 form or the one without
 * DHEADERs and member headers (older peers'), each followed by nothing but zero padding. */
VOXDllExport VOXBoolean VOXXCdrInterpreter_serializeKey(
        const struct VOXXCdrInterpreterPrograms *programs, const void *sample, struct VOXCdrStream *stream,
        struct VOXXCdrProgramContext *context);
VOXDllExport VOXBoolean VOXXCdrInterpreter_deserializeKey(
        const struct VOXXCdrInterpreterPrograms *programs, void *sample, struct VOXCdrStream *stream,
        struct VOXXCdrProgramContext *context);

/* Exact number of bytes the serialization of `sample` adds at `currentAlignment` (offset from the
 * alignment origin) in XCDR `version` (1 or 2); 0 when the sample cannot be serialized. */
VOXDllExport uint32_t VOXXCdrInterpreter_getSerializedSampleSize(
        const struct VOXXCdrInterpreterPrograms *programs, const void *sample, int version,
        uint32_t currentAlignment);
/* The same with the context handed to the member callbacks (NULL: the default). */
VOXDllExport uint32_t VOXXCdrInterpreter_getSerializedSampleSizeWithContext(
        const struct VOXXCdrInterpreterPrograms *programs, const void *sample, int version,
        uint32_t currentAlignment, struct VOXXCdrProgramContext *context);
/* Largest serialization of any sample (key members only with keyOnly); *overflow is set when the
 * bound does not fit in 31 bits (unbounded strings and sequences), the result is then
 * VOX_XCDR_UNBOUNDED_SIZE. */
VOXDllExport uint32_t VOXXCdrInterpreter_getSerializedSampleMaxSize(
        const struct VOXXCdrInterpreterPrograms *programs, VOXBoolean *overflow, int version,
        uint32_t currentAlignment, VOXBoolean keyOnly);
/* Size of the smallest sample (empty strings and sequences, absent optional members) at
 * `currentAlignment` in XCDR `version` (1 or 2); 0 when the type cannot be measured. */
VOXDllExport uint32_t VOXXCdrInterpreter_getSerializedSampleMinSize(
        const struct VOXXCdrInterpreterPrograms *programs, int version, uint32_t currentAlignment);

/* Key hash of a sample (XTypes 1.3 7.6.8, DDSI-RTPS 2.5 9.6.4.8): the key members serialized
 * big-endian in XCDR2 when `encapsulationId` is an XCDR2 id (6 to 11), else in XCDR1, zero-padded to
 * 16 bytes; the MD5 of those bytes instead when the largest serialized key exceeds 16 bytes. An
 * unkeyed type gives 16 zero bytes. */
VOXDllExport VOXBoolean VOXXCdrInterpreter_computeKeyHash(
        const struct VOXXCdrInterpreterPrograms *programs, const void *sample, uint16_t encapsulationId,
        uint8_t keyHash[16]);
VOXDllExport VOXBoolean VOXXCdrInterpreter_computeKeyHashWithContext(
        const struct VOXXCdrInterpreterPrograms *programs, const void *sample, uint16_t encapsulationId,
        uint8_t keyHash[16], struct VOXXCdrProgramContext *context);
/* Releases what a sample owns (strings, sequences, optional members), leaving it empty. */
VOXDllExport void VOXXCdrInterpreter_finalizeSample(
        const struct VOXXCdrInterpreterPrograms *programs, void *sample, struct VOXXCdrProgramContext *context);


VOX_EXTERN_C_END

#endif
