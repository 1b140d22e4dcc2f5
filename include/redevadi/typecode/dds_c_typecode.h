/* Run-time type descriptions: DDS_TypeCode, its kinds, queries, members and member additions.
 *
 * The record is the core's VOXCdrTypeCode (cdr/cdr_typecode_record.h). A TypeCode is held either in
 * memory (that record) or in serialized form (a block only the core reads); every query works on
 * both. Every operation reports failure through its last argument, an optional exception code, and
 * returns a neutral value (0, FALSE, NULL or -1). */
#ifndef redevadi_typecode_dds_c_typecode_h
#define redevadi_typecode_dds_c_typecode_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "cdr/cdr_typecode_record.h"
#include "cdr/cdr_typecode_print.h"
#include "redevadi/common/dds_c_data_representation_id.h"

typedef enum DDS_TCKind {
    DDS_TK_NULL = 0,
    DDS_TK_SHORT = 1,
    DDS_TK_LONG = 2,
    DDS_TK_USHORT = 3,
    DDS_TK_ULONG = 4,
    DDS_TK_FLOAT = 5,
    DDS_TK_DOUBLE = 6,
    DDS_TK_BOOLEAN = 7,
    DDS_TK_CHAR = 8,
    DDS_TK_OCTET = 9,
    DDS_TK_STRUCT = 10,
    DDS_TK_UNION = 11,
    DDS_TK_ENUM = 12,
    DDS_TK_STRING = 13,
    DDS_TK_SEQUENCE = 14,
    DDS_TK_ARRAY = 15,
    DDS_TK_ALIAS = 16,
    DDS_TK_LONGLONG = 17,
    DDS_TK_ULONGLONG = 18,
    DDS_TK_LONGDOUBLE = 19,
    DDS_TK_WCHAR = 20,
    DDS_TK_WSTRING = 21,
    DDS_TK_VALUE = 22,
    DDS_TK_SPARSE = 23,
    DDS_TK_RAW = 126,
    DDS_TK_RAW_KEYED = 127
} DDS_TCKind;

/* Flag bits of the kind word. */
#define DDS_TYPECODE_KIND_MASK       0xFFF000FFu
#define DDS_TYPECODE_MUTABLE_FLAG    0x2000u
#define DDS_TYPECODE_FINAL_FLAG      0x4000u
#define DDS_TYPECODE_INDEXED_FLAG    0x8000u
#define DDS_TYPECODE_FLAT_DATA_FLAG  0x10000u
#define DDS_TYPECODE_SHMEM_REF_FLAG  0x20000u

typedef DDS_Long DDS_ExceptionCode_t;
#define DDS_EXCEPTION_NONE               0
#define DDS_EXCEPTION_SYSTEM             2
#define DDS_EXCEPTION_BAD_PARAMETER      3
#define DDS_EXCEPTION_NO_MEMORY          4
#define DDS_EXCEPTION_BAD_TYPECODE       5
#define DDS_EXCEPTION_BAD_KIND           6
#define DDS_EXCEPTION_BOUNDS             7
#define DDS_EXCEPTION_IMMUTABLE_TYPECODE 8
#define DDS_EXCEPTION_BAD_MEMBER_NAME    9
#define DDS_EXCEPTION_BAD_MEMBER_ID      10

typedef enum DDS_ExtensibilityKind {
    DDS_FINAL_EXTENSIBILITY = 0,
    DDS_EXTENSIBLE_EXTENSIBILITY = 1,
    DDS_MUTABLE_EXTENSIBILITY = 2
} DDS_ExtensibilityKind;

/* Member flags, visibility, automatic ids and the unbounded bound. */
#define DDS_TYPECODE_MEMBER_OPTIONAL 0
#define DDS_TYPECODE_MEMBER_KEY      1
#define DDS_TYPECODE_MEMBER_REQUIRED 2
#define DDS_PRIVATE_MEMBER ((DDS_Short) 0)
#define DDS_PUBLIC_MEMBER  ((DDS_Short) 1)
#define DDS_TYPECODE_MEMBER_ID_INVALID 0x7FFFFFFF
#define DDS_TYPECODE_MEMBER_ID_AUTO    0x0FFFFFFF
#define DDS_TYPECODE_NOT_BITFIELD      ((DDS_Short) -1)
#define DDS_TYPECODE_INDEX_INVALID     (-1)
#define DDS_VM_NONE        ((DDS_Short) 0)
#define DDS_VM_CUSTOM      ((DDS_Short) 1)
#define DDS_VM_ABSTRACT    ((DDS_Short) 2)
#define DDS_VM_TRUNCATABLE ((DDS_Short) 3)

typedef struct VOXCdrTypeCode DDS_TypeCode;
typedef struct VOXCdrTypeCodeMember DDS_TypeCodeMember;
typedef struct VOXCdrTypeCodeRepresentation DDS_TypeCodeRepresentation;
typedef struct VOXXCdrTypeCodeAnnotations DDS_TypeCodeAnnotations;
typedef struct VOXXCdrAnnotationValue DDS_AnnotationParameterValue;
typedef struct VOXCdrTypeCodeNode DDS_TypeCodeNode;

struct DDS_TypeCodeIndex;
struct ZIZOInlineList;

/* A TypeCode with a member index (kind word flag DDS_TYPECODE_INDEXED_FLAG). */
struct DDS_IndexedTypeCode {
    DDS_TypeCode _tc;
    struct DDS_TypeCodeIndex *_index;
};
typedef struct DDS_IndexedTypeCode DDS_IndexedTypeCode;

DDS_EXTERN_C_BEGIN

/* Kinds. */
DDSCDllExport DDS_Boolean DDS_TCKind_is_primitive(DDS_TCKind kind);
/* The core's primitive code of a kind (char 0 ... enum 13), 0xFFFF for non-primitive kinds. */
DDSCDllExport DDS_UnsignedShort DDS_TCKind_to_cdr_primitive_type(DDS_TCKind kind);
DDSCDllExport DDS_TCKind DDS_TypeCode_kind(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport void DDS_TypeCode_check_min_max_annotation_kind(DDS_TCKind kind, DDS_ExceptionCode_t *ex);

/* Type-level queries. */
DDSCDllExport DDS_ExtensibilityKind DDS_TypeCode_extensibility_kind(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_data_representation_mask(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_flat_data_language_binding(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_shmem_ref_transfer_mode(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport const char *DDS_TypeCode_name(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Short DDS_TypeCode_type_modifier(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_alias_pointer(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCode_discriminator_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_default_index(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_label_index(const DDS_TypeCode *self, DDS_Long label, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_length(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_array_dimension_count(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_array_dimension(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_element_count(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCode_content_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCode_concrete_base_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCode_concrete_base_no_alias_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_serialized_size(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_equal(const DDS_TypeCode *tc1, const DDS_TypeCode *tc2, DDS_ExceptionCode_t *ex);
/* Equivalent: the two describe the same XTypes type (equal TypeObjects). */
DDSCDllExport DDS_Boolean DDS_TypeCode_equivalent(
        const DDS_TypeCode *tc1, const DDS_TypeCode *tc2, DDS_ExceptionCode_t *ex);
/* Whether data of type `other` can be received as `self` (XTypes assignability). */
DDSCDllExport DDS_Boolean DDS_TypeCode_is_assignable_from(
        const DDS_TypeCode *self, const DDS_TypeCode *other, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_type_object_serialized_size(
        const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
/* Encapsulation id (1 CDR little-endian, 7 CDR2 little-endian) of a data representation id (0 XCDR,
 * 2 XCDR2, -1 automatic) under the type's representation mask; 0xFFFF when not allowed. */
DDSCDllExport DDS_UnsignedShort DDS_TypeCode_get_native_encapsulation(const DDS_TypeCode *self, DDS_Short representation_id);

/* Member queries. */
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_member_count(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport const char *DDS_TypeCode_member_name(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_find_member_by_name(
        const DDS_TypeCode *self, const char *name, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCodeMember *DDS_TypeCode_get_member_by_index(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCode_member_type(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCode_member_representation_type(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong representation, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedShort DDS_TypeCode_member_representation_count(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_member_id(const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_member_representation_id(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong representation, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_pointer(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_representation_pointer(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong representation, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_bitfield(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_representation_bitfield(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong representation, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Short DDS_TypeCode_member_bitfield_bits(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Short DDS_TypeCode_member_representation_bitfield_bits(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong representation, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Octet DDS_TypeCode_get_member_flags(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_key(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_required(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Short DDS_TypeCode_member_visibility(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_member_ordinal(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_member_label_count(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_member_label(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong labelIndex, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_find_member_by_label(
        const DDS_TypeCode *self, DDS_Long label, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_find_member_by_id(const DDS_TypeCode *self, DDS_Long id, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_find_member_by_idI(
        const DDS_TypeCode *self, DDS_UnsignedShort *representationIndex, DDS_Long id, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_exist_member_id(const DDS_TypeCode *self, DDS_Long id, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_get_next_member_id(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_findEnumValueByName(const DDS_TypeCode *self, DDS_Long *ordinal, const char *name);

/* Annotations. */
DDSCDllExport DDS_TypeCodeAnnotations *DDS_TypeCode_annotations(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCodeAnnotations *DDS_TypeCode_member_annotations(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_default_annotation(
        const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_member_default_annotation(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_min_annotation(
        const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_max_annotation(
        const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);

/* Addresses of fields of an in-memory TypeCode, for builders. Indexes are not checked unless
 * stated: member_label (index and label index), member_ordinal (index, and the in-memory form) and
 * array_dimension (index) check theirs. */
DDSCDllExport DDS_TypeCode **DDS_TypeCode_member_type_reference(
        DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long *DDS_TypeCode_member_label_reference(
        DDS_TypeCode *self, DDS_UnsignedLong index, DDS_UnsignedLong label_index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long *DDS_TypeCode_member_ordinal_reference(
        DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode **DDS_TypeCode_discriminator_type_reference(DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode **DDS_TypeCode_content_type_reference(DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode **DDS_TypeCode_concrete_base_type_reference(DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong *DDS_TypeCode_length_reference(DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong *DDS_TypeCode_array_dimension_reference(
        DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);

/* Annotations of struct and value types (getStruct...) or struct, union and value types and
 * their members (getAggregation...); a TypeCode or member without annotations gives exception 3. */
DDSCDllExport DDS_TypeCodeAnnotations *DDS_TypeCode_getStructAnnotations(const DDS_TypeCode *self,
                                                                         DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCodeAnnotations *DDS_TypeCode_getAggregationAnnotations(const DDS_TypeCode *self,
                                                                              DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCodeAnnotations *DDS_TypeCode_getAggregationMemberAnnotations(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
/* The member with that mutable member id, through the member index; -1 for a TypeCode without one. */
DDSCDllExport DDS_Long DDS_TypeCode_find_member_by_mutable_id(const DDS_TypeCode *self, DDS_Long id);

/* Internal setters used while building. */
/* Sets the extensibility bits of an in-memory TypeCode's kind word (NULL or serialized: nothing). */
DDSCDllExport void DDS_TypeCode_set_extensibility_kindI(DDS_TypeCode *self, DDS_ExtensibilityKind kind);
/* No checks: the TypeCode must be an in-memory record. */
DDSCDllExport void DDS_TypeCode_set_is_copyableI(DDS_TypeCode *self, DDS_Boolean copyable);
/* The source's extensibility and its language-binding and transfer-mode flags into self:
 * DDS_EXCEPTION_NONE, or DDS_EXCEPTION_BAD_TYPECODE (source without extensibility, or a NULL or
 * serialized destination). */
DDSCDllExport DDS_ExceptionCode_t DDS_TypeCode_copyAnnotationFlags(DDS_TypeCode *self, const DDS_TypeCode *source);

/* Member accessors. */
DDSCDllExport const char *DDS_TypeCodeMember_get_name(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeMember_get_type(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeMember_is_required(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeMember_is_key(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeMember_is_pointer(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeMember_is_bitfield(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCodeMember_get_id(const DDS_TypeCodeMember *self, DDS_ExceptionCode_t *ex);

/* Adding members and representations: the new position, or -1. */
DDSCDllExport DDS_Long DDS_TypeCode_add_member(
        DDS_TypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type, DDS_Octet memberFlags,
        DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_add_member_ex(
        DDS_TypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type, DDS_Octet memberFlags,
        DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_add_member_exI(
        DDS_TypeCode *self, const char *name, DDS_Long id, const DDS_TypeCode *type, DDS_Octet memberFlags,
        DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits, DDS_Boolean copy, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_add_member_to_union(
        DDS_TypeCode *self, const char *name, DDS_Long id, const struct DDS_LongSeq *labels,
        const DDS_TypeCode *type, DDS_Boolean isPointer, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_add_member_to_union_exI(
        DDS_TypeCode *self, const char *name, DDS_Long id, const struct DDS_LongSeq *labels,
        const DDS_TypeCode *type, DDS_Boolean isPointer, DDS_Boolean copy, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_add_member_to_enum(
        DDS_TypeCode *self, const char *name, DDS_Long ordinal, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_add_representation(
        DDS_TypeCode *self, const char *memberName, DDS_Long id, const DDS_TypeCode *type, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_add_representation_ex(
        DDS_TypeCode *self, const char *memberName, DDS_Long id, const DDS_TypeCode *type, DDS_Boolean isPointer,
        DDS_Short bits, DDS_ExceptionCode_t *ex);

/* Analysis of whole types, annotation values and internal setters.
 *
 * Returned annotation values and strings point into the TypeCode and live as long as it does. */
struct VOXXCdrSampleAccessInfo;
struct VOXXCdrTypePlugin;

/* Struct, alias, value and sparse types with key members; a NULL TypeCode gives exception 5. */
DDSCDllExport DDS_Boolean DDS_TypeCode_is_keyed(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
/* Whether a sample (its key members only, with key_only) has no serialized size bound: strings and
 * sequences bounded at or above the interpreter's unbounded size, and recursive types. */
DDSCDllExport DDS_Boolean DDS_TypeCode_is_unbounded(const DDS_TypeCode *self, DDS_Boolean key_only,
                                                    DDS_ExceptionCode_t *ex);
/* The same below `parent`, the chain of types on the path walked so far. */
DDSCDllExport DDS_Boolean DDS_TypeCode_is_unbounded_w_node(const DDS_TypeCode *self, DDS_Boolean key_only,
                                                           const DDS_TypeCodeNode *parent, DDS_ExceptionCode_t *ex);
/* First non-alias type of an alias chain; any other kind gives NULL with exception 6. */
DDSCDllExport DDS_TypeCode *DDS_TypeCode_resolve_alias(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
/* The TypeCode itself, or for an alias the first non-alias type of its chain; NULL on failure. */
DDSCDllExport DDS_TypeCode *DDS_TypeCode_get_content_no_alias(const DDS_TypeCode *self);
DDSCDllExport DDS_TCKind DDS_TypeCode_resolve_alias_kind(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
/* Kind of a member's type (through aliases with resolve_alias). */
DDSCDllExport DDS_TCKind DDS_TypeCode_member_kind(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                  DDS_Boolean resolve_alias, DDS_ExceptionCode_t *ex);
/* Every member id of `other` (and its bases) exists in self; collections compare their elements. */
DDSCDllExport DDS_Boolean DDS_TypeCode_is_subset_of(const DDS_TypeCode *self, const DDS_TypeCode *other,
                                                    DDS_ExceptionCode_t *ex);
/* No member type is more extensible than its non-mutable container, at any depth. */
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_extensibility_consistent(const DDS_TypeCode *self);
DDSCDllExport DDS_Boolean DDS_TypeCode_has_optional_members(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);

DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_default_value(const DDS_TypeCode *self,
                                                                             DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_min_value(const DDS_TypeCode *self,
                                                                         DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_max_value(const DDS_TypeCode *self,
                                                                         DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_member_default_value(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_member_min_value(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport const DDS_AnnotationParameterValue *DDS_TypeCode_member_max_value(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
/* Kinds that accept "min"/"max" and "default" annotations (aliases are not resolved). */
DDSCDllExport DDS_Boolean DDS_TypeCode_isRangeAnnotationSupported(const DDS_TypeCode *self);
DDSCDllExport DDS_Boolean DDS_TypeCode_isDefaultAnnotationSupported(const DDS_TypeCode *self);

/* Resource annotations of struct and value types. */
DDSCDllExport DDS_Boolean DDS_TypeCode_is_resource(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_root_resource(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport const char *DDS_TypeCode_resource_class(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport const char *DDS_TypeCode_resource_owner(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
/* Observability annotations of struct, union and value types and of their members; the
 * distribution kinds are 2 when not observable. */
DDSCDllExport DDS_Boolean DDS_TypeCode_is_observable_group(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_observable_group_distribution_kind(const DDS_TypeCode *self,
                                                                       DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_observable(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                            DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Long DDS_TypeCode_member_observable_distribution_kind(const DDS_TypeCode *self,
                                                                        DDS_UnsignedLong index,
                                                                        DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_member_non_serialized(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                DDS_ExceptionCode_t *ex);

/* Internal setters used by constructors, copies and type support; no checks. */
DDSCDllExport void DDS_TypeCode_set_sample_access_infoI(DDS_TypeCode *self, struct VOXXCdrSampleAccessInfo *info);
DDSCDllExport void DDS_TypeCode_set_type_pluginI(DDS_TypeCode *self, struct VOXXCdrTypePlugin *plugin);
/* The sample-access information of sequences. */
DDSCDllExport void DDS_TypeCode_set_sequence_saiI(DDS_TypeCode *self);
/* info becomes the sample-access information, its value callback the one of arrays held through a
 * pointer. */
DDSCDllExport void DDS_TypeCode_set_external_array_saiI(DDS_TypeCode *self, struct VOXXCdrSampleAccessInfo *info);

/* Member index of an indexed TypeCode. */
DDSCDllExport struct DDS_TypeCodeIndex *DDS_TypeCodeIndex_new(const DDS_TypeCode *tc);
DDSCDllExport void DDS_TypeCodeIndex_delete(struct DDS_TypeCodeIndex *self);
DDSCDllExport DDS_Long DDS_TypeCodeIndex_find_by_name(const struct DDS_TypeCodeIndex *self, const char *name);
DDSCDllExport DDS_Long DDS_TypeCodeIndex_find_by_id(const struct DDS_TypeCodeIndex *self, DDS_Long id);
DDSCDllExport DDS_Long DDS_TypeCodeIndex_find_by_mutable_id(const struct DDS_TypeCodeIndex *self, DDS_Long id);

/* ---- Text output -------------------------------------------------------------------------------- */

/* Print format: indentation level of the text, two printer settings (0 unless documented), and
 * complete_type: exactly 1 also renders, once each and before their users, every struct, union,
 * enum, alias and value type the printed type depends on. */
typedef struct VOXCdrTypeCodePrintFormat DDS_TypeCodePrintFormat;

/* IDL text of self into str (str NULL: the required size, terminating NUL included, is stored in
 * *str_size). A buffer too small fails with DDS_EXCEPTION_BAD_PARAMETER; in plain mode *str_size
 * then holds the required size. With a buffer, complete mode stores the bytes written. */
DDSCDllExport void DDS_TypeCode_to_string(
        const DDS_TypeCode *self, char *str, DDS_UnsignedLong *str_size, DDS_ExceptionCode_t *ex);
DDSCDllExport void DDS_TypeCode_to_string_w_format(
        const DDS_TypeCode *self, char *str, DDS_UnsignedLong *str_size, const DDS_TypeCodePrintFormat *format,
        DDS_ExceptionCode_t *ex);
/* The recursive worker of complete mode (internal): *cursor is the write position (NULL during a
 * size query, when the sizes are added to *remaining); `seen` holds the types already rendered. */
DDSCDllExport void DDS_TypeCode_to_string_w_format_complete(
        const DDS_TypeCode *self, struct ZIZOInlineList *seen, char **cursor, DDS_UnsignedLong *remaining,
        const DDS_TypeCodePrintFormat *format, DDS_ExceptionCode_t *ex);
/* Prints the IDL text of self to the log output. */
DDSCDllExport void DDS_TypeCode_print_IDL(const DDS_TypeCode *self, DDS_Long indent, DDS_ExceptionCode_t *ex);
DDSCDllExport void DDS_TypeCode_print(
        const DDS_TypeCode *self, const DDS_TypeCodePrintFormat *format, DDS_ExceptionCode_t *ex);

/* ---- Serialized sample sizes --------------------------------------------------------------------- */

/* Program kinds of the size computations. */
#define DDS_TYPECODE_PROGRAM_MAX_SIZE 0x10
#define DDS_TYPECODE_PROGRAM_MIN_SIZE 0x20
/* A maximum that cannot be bounded (unbounded strings or sequences). */
#define DDS_TYPECODE_UNBOUNDED_SERIALIZED_SIZE 0x7FFFFBFFu

struct DDS_TypeCodeFactoryTypeCodeProgramsData;

/* Sizes in bytes of a sample (or its key) serialized with the encapsulation `encapsulation_id`
 * starting at stream position `current_alignment`; 0 on failure. `programs` may be NULL or a
 * program-list entry the caller holds. Primitive types give their fixed size; other non-aggregated
 * types are measured as the only member of a final struct. */
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_sizes(
        const DDS_TypeCode *self, DDS_UnsignedLong program_kind, DDS_Boolean key, DDS_Boolean include_encapsulation,
        DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment,
        struct DDS_TypeCodeFactoryTypeCodeProgramsData *programs);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(
        const DDS_TypeCode *self, DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id,
        DDS_UnsignedLong current_alignment);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(
        const DDS_TypeCode *self, DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id,
        DDS_UnsignedLong current_alignment);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_size_all_representationI(
        const DDS_TypeCode *self, DDS_Boolean include_encapsulation);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_min_size_all_representation(
        const DDS_TypeCode *self, DDS_Boolean include_encapsulation);
/* Checked forms for an aggregated type and a data representation id (XCDR, XCDR2 or AUTO), with the
 * encapsulation header counted (internal form first). */
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(
        const DDS_TypeCode *self, DDS_DataRepresentationId_t representation_id, DDS_UnsignedLong program_kind,
        DDS_Boolean key, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_max_size(
        const DDS_TypeCode *self, DDS_DataRepresentationId_t representation_id, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_size(
        const DDS_TypeCode *self, DDS_DataRepresentationId_t representation_id, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_min_size(
        const DDS_TypeCode *self, DDS_DataRepresentationId_t representation_id, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_key_max_size(
        const DDS_TypeCode *self, DDS_DataRepresentationId_t representation_id, DDS_ExceptionCode_t *ex);

DDS_EXTERN_C_END

#endif
