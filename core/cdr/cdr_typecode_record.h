/* The TypeCode records shared by the core and the API library (where they are DDS_TypeCode and
 * DDS_TypeCodeMember). Plain C: included by the public headers.
 *
 * A TypeCode reference designates either the in-memory record below or a serialized TypeCode: one
 * block made by the core whose first 32-bit word is a kind word carrying
 * VOX_CDR_TYPECODE_FLAG_SERIALIZED. No field but that first word may be read from a serialized
 * TypeCode; the VOXCdrTypeCode_* accessors read both forms. */
#ifndef daduvoriraz_cdr_typecode_record_h
#define daduvoriraz_cdr_typecode_record_h

#include <stddef.h>
#include <stdint.h>

/* Kind word: bits 8 to 19 are flags; the kind is the word masked with VOX_CDR_TYPECODE_KIND_MASK. */
#define VOX_CDR_TYPECODE_KIND_MASK          0xFFF000FFu
#define VOX_CDR_TYPECODE_FLAG_MUTABLE       0x2000u
#define VOX_CDR_TYPECODE_FLAG_FINAL         0x4000u
#define VOX_CDR_TYPECODE_FLAG_INDEXED       0x8000u
#define VOX_CDR_TYPECODE_FLAG_FLAT_DATA     0x10000u
#define VOX_CDR_TYPECODE_FLAG_SHMEM_REF     0x20000u
/* Marks the serialized form (never set in an in-memory record). */
#define VOX_CDR_TYPECODE_FLAG_SERIALIZED    0x80000u

/* Kinds (the values of DDS_TCKind). */
#define VOX_CDR_TK_NULL       0
#define VOX_CDR_TK_SHORT      1
#define VOX_CDR_TK_LONG       2
#define VOX_CDR_TK_USHORT     3
#define VOX_CDR_TK_ULONG      4
#define VOX_CDR_TK_FLOAT      5
#define VOX_CDR_TK_DOUBLE     6
#define VOX_CDR_TK_BOOLEAN    7
#define VOX_CDR_TK_CHAR       8
#define VOX_CDR_TK_OCTET      9
#define VOX_CDR_TK_STRUCT     10
#define VOX_CDR_TK_UNION      11
#define VOX_CDR_TK_ENUM       12
#define VOX_CDR_TK_STRING     13
#define VOX_CDR_TK_SEQUENCE   14
#define VOX_CDR_TK_ARRAY      15
#define VOX_CDR_TK_ALIAS      16
#define VOX_CDR_TK_LONGLONG   17
#define VOX_CDR_TK_ULONGLONG  18
#define VOX_CDR_TK_LONGDOUBLE 19
#define VOX_CDR_TK_WCHAR      20
#define VOX_CDR_TK_WSTRING    21
#define VOX_CDR_TK_VALUE      22
#define VOX_CDR_TK_SPARSE     23
#define VOX_CDR_TK_RAW        126
#define VOX_CDR_TK_RAW_KEYED  127

/* Member flags. */
#define VOX_CDR_MEMBER_FLAG_OPTIONAL 0
#define VOX_CDR_MEMBER_FLAG_KEY      1
#define VOX_CDR_MEMBER_FLAG_REQUIRED 2

#define VOX_CDR_TYPECODE_MEMBER_ID_INVALID 0x7FFFFFFF
#define VOX_CDR_TYPECODE_NOT_BITFIELD      (-1)

/* Allowed data representation mask bits. */
#define VOX_CDR_DATA_REPRESENTATION_MASK_XCDR  0x1u
#define VOX_CDR_DATA_REPRESENTATION_MASK_XML   0x2u
#define VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2 0x4u

struct VOXCdrTypeCode;
struct VOXXCdrSampleAccessInfo;
struct VOXXCdrTypePlugin;

/* An annotation value: the kind of the value (a TCKind; VOX_CDR_TK_NULL: no value), then an 8-byte
 * slot holding the primitive value, or the string / wide string the annotations record owns. */
union VOXXCdrAnnotationValueSlot {
    uint8_t octetValue;
    char charValue;
    uint8_t booleanValue;
    int16_t shortValue;
    uint16_t ushortValue;
    uint16_t wcharValue;
    int32_t longValue;
    uint32_t ulongValue;
    int32_t enumValue;
    float floatValue;
    int64_t longlongValue;
    uint64_t ulonglongValue;
    double doubleValue;
    char *stringValue;
    uint16_t *wstringValue;
};

struct VOXXCdrAnnotationValue {
    int32_t kind;
    union VOXXCdrAnnotationValueSlot value;
};

struct VOXXCdrTypeCodeAnnotations {
    struct VOXXCdrAnnotationValue defaultValue;
    struct VOXXCdrAnnotationValue minValue;
    struct VOXXCdrAnnotationValue maxValue;
    uint32_t allowedDataRepresentationMask;
    int32_t distributionKind;
    uint8_t observable;
    char *resourceClass;
    char *resourceOwner;
    uint8_t rootResource;
    uint8_t resource;
    int32_t serialize;
};

/* One representation of a member (a sparse member may have several). */
struct VOXCdrTypeCodeRepresentation {
    int32_t _id;
    uint8_t _isPointer;
    int16_t _bits;
    struct VOXCdrTypeCode *_typeCode;
};

struct VOXCdrTypeCodeMember {
    char *_name;
    int32_t _id;                 /* with _isPointer, _bits and _typeCode: representation 0 */
    uint8_t _isPointer;
    int16_t _bits;
    struct VOXCdrTypeCode *_typeCode;
    int32_t _ordinal;
    uint32_t _labelCount;
    int32_t _label;              /* the label when _labelCount is 1 */
    int32_t *_labels;            /* _labelCount labels when there are 2 or more */
    uint8_t _memberFlags;
    int16_t _visibility;
    uint16_t _representationCount;
    struct VOXCdrTypeCodeRepresentation *_representations;  /* 2 or more representations */
    struct VOXXCdrTypeCodeAnnotations _annotations;
};

struct VOXCdrTypeCode {
    uint32_t _kind;
    uint8_t _isPointer;
    int32_t _defaultIndex;
    char *_name;
    struct VOXCdrTypeCode *_typeCode;
    uint32_t _length;
    uint32_t _dimensionCount;
    uint32_t *_dimensions;
    uint32_t _memberCount;
    struct VOXCdrTypeCodeMember *_members;
    int16_t _typeModifier;
    struct VOXXCdrTypeCodeAnnotations _annotations;
    uint8_t _isCopyable;
    struct VOXXCdrSampleAccessInfo *_sampleAccessInfo;
    struct VOXXCdrTypePlugin *_typePlugin;
};

/* Visited-node record of recursive walks: {previous node, source TypeCode, result TypeCode}. */
struct VOXCdrTypeCodeNode {
    struct VOXCdrTypeCodeNode *previous;
    struct VOXCdrTypeCode *source;
    struct VOXCdrTypeCode *result;
};

#endif
