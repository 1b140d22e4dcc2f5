/* The process-wide DDS_TypeCodeFactory: making, copying and releasing TypeCodes, the static
 * TypeCodes of the primitive kinds, and the member records the constructors take. */
#ifndef redevadi_typecode_dds_c_typecode_factory_h
#define redevadi_typecode_dds_c_typecode_factory_h

#include "redevadi/typecode/dds_c_typecode.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

/* The factory record stores the semaphore by pointer alone, so this forward declaration is enough
   and the platform header stays out of every file that includes this one. */
struct VOXOsapiSemaphore;

/* The factory record. The shared TypeCode and program lists and the TypeObject factory are filled
 * in by their own modules; until then they stay NULL. */
struct DDS_TypeCodeFactory {
    struct VOXOsapiSemaphore *_mutex;
    /* These fields are untyped so that this header need not know the types of the modules that
       fill them. The compiler cannot check a cast made on them, so each must be cast to exactly
       the type its module stored, and tested for NULL first. */
    void *_listDescription;
    void *_tcListPool;
    void *_tcProgramsListPool;
    void *_tcList;
    void *_tcProgramsList;
    void *_typeObjectFactory;
};
typedef struct DDS_TypeCodeFactory DDS_TypeCodeFactory;

/* Member records of the constructors (strings and TypeCodes are the caller's). */
struct DDS_StructMember {
    char *name;
    const DDS_TypeCode *type;
    DDS_Boolean is_pointer;
    /* DDS_TYPECODE_NOT_BITFIELD, which is -1, marks a member that is no bitfield. A record cleared
       to zero holds 0 here, which is a different value, so this field has to be set explicitly. */
    DDS_Short bits;
    DDS_Boolean is_key;
    /* DDS_TYPECODE_MEMBER_ID_AUTO (0x0FFFFFFF) is the value for an automatic id. A zeroed field is
       not that value, so leaving it at 0 does not ask for numbering. */
    DDS_Long id;
    /* Key and optional are two booleans here, while DDS_TypeCode_add_member takes one flag value
       in which optional is 0, key 1 and required 2. Zero therefore means opposite things: a zeroed
       record is not optional, but member flags of 0 are. */
    DDS_Boolean is_optional;
};
typedef struct DDS_StructMember DDS_StructMember;

/* Not interchangeable with DDS_StructMember: visibility sits between is_key and id, so the layouts
   part there. A positional initializer copied from a struct member would put its sixth value, the
   id, into visibility. */
struct DDS_ValueMember {
    char *name;
    const DDS_TypeCode *type;
    DDS_Boolean is_pointer;
    DDS_Short bits;
    DDS_Boolean is_key;
    /* DDS_PRIVATE_MEMBER is 0 and DDS_PUBLIC_MEMBER is 1, so a zeroed record describes a private
       member. */
    DDS_Short visibility;
    DDS_Long id;
    DDS_Boolean is_optional;
};
typedef struct DDS_ValueMember DDS_ValueMember;

struct DDS_UnionMember {
    char *name;
    DDS_Boolean is_pointer;
    /* Held by value, so the full sequence type is needed here and the sequence must be initialized
       along with the record. One member can carry several labels: a branch chosen by case 1 and
       case 2 is a single record with the labels 1 and 2, not two records. */
    struct DDS_LongSeq labels;
    const DDS_TypeCode *type;
};
typedef struct DDS_UnionMember DDS_UnionMember;

struct DDS_EnumMember {
    char *name;
    /* The value of the enumerator, independent of its position in the sequence: an enumerator
       listed first with the value 10 has index 0 and ordinal 10. */
    DDS_Long ordinal;
};
typedef struct DDS_EnumMember DDS_EnumMember;

/* The member sequences are declared inside the C linkage block so that functions declared by
   DDS_SEQUENCE can be linked from both C and C++. They come after the records because these are
   their element types. */
DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_StructMemberSeq, DDS_StructMember)
DDS_SEQUENCE(DDS_ValueMemberSeq, DDS_ValueMember)
DDS_SEQUENCE(DDS_UnionMemberSeq, DDS_UnionMember)
DDS_SEQUENCE(DDS_EnumMemberSeq, DDS_EnumMember)

/* Static TypeCodes of the primitive kinds: shared by reference, never copied or released. */
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_null;
/* These are records, not pointers, so they are passed by address, as in &DDS_g_tc_short. They are
   not const, and a write through one would change that type for all its users in the process. */
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_short;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_long;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_ushort;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_ulong;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_float;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_double;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_boolean;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_char;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_octet;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_longlong;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_ulonglong;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_longdouble;
/* Strings, sequences, enums and the other constructed kinds have no static TypeCode, because each
   needs a bound, members or a content type of its own. They come from the constructors below. */
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_wchar;

extern DDSCDllVariable int DDS_TypeCodeFactory_g_initialized;

/* Singleton and locks. */
DDSCDllExport DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_instance(void);
DDSCDllExport DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_stateless_instance(void);
DDSCDllExport DDS_ReturnCode_t DDS_TypeCodeFactory_finalize_instance(void);
/* Returns nothing, so a caller that has to know whether finalization succeeded needs
   DDS_TypeCodeFactory_finalize_instance and its return code. */
DDSCDllExport void DDS_TypeCodeFactory_finalize_instance_from_globals(void);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactoryHelper_is_factory_initialized(void);
/* The global lock takes no factory, so it can be used before an instance exists, while
   DDS_TypeCodeFactory_lock needs one. The results differ in type as well, int here and DDS_Boolean
   there, so a check written for one should not be reused for the other. */
DDSCDllExport int VOX_TypeCodeFactory_GlobalLock_lock(void);
DDSCDllExport int VOX_TypeCodeFactory_GlobalLock_unlock(void);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_lock(DDS_TypeCodeFactory *self);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_unlock(DDS_TypeCodeFactory *self);

/* Records. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_typecodeI(DDS_UnsignedLong kindWord, DDS_Boolean indexed);
/* kindWord is a kind combined with flag bits, not a bare DDS_TCKind. A mutable struct is 10 |
   0x2000 = 0x200A, and masking that with DDS_TYPECODE_KIND_MASK gives 10 again. An indexed
   TypeCode is the first field of a DDS_IndexedTypeCode, so with indexed set, tc must point into
   that larger record to leave room for the index pointer. */
DDSCDllExport void DDS_TypeCodeFactory_initialize_typecodeI(
        DDS_TypeCode *tc, DDS_UnsignedLong kindWord, DDS_Boolean indexed);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_move_tc(DDS_TypeCodeFactory *self, DDS_TypeCode *tc);
DDSCDllExport void DDS_TypeCodeFactory_initialize_memberI(DDS_TypeCodeMember *member);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_is_builtin_typecodeI(const DDS_TypeCode *tc);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_isTypeCodeUniversalReference(const DDS_TypeCode *tc);
/* There is no exception argument, so the returned pointer is the only sign of failure. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_get_primitive_tc(DDS_TypeCodeFactory *self, DDS_TCKind kind);

/* Deletion. */
DDSCDllExport void DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_ExceptionCode_t *ex);
/* Takes neither a factory nor an exception code, so the caller cannot learn from it whether the
   release failed. */
DDSCDllExport void DDS_TypeCodeFactory_destroy_tc(DDS_TypeCode *tc);
/* The node is a link in a chain of TypeCodes already being visited. A recursive type, such as a
   struct holding a sequence of itself, leads back to a TypeCode on that chain, which lets the walk
   recognise it instead of descending forever. */
DDSCDllExport void DDS_TypeCodeFactory_delete_tc_with_node(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TypeCodeNode *node, DDS_ExceptionCode_t *ex);
/* Counterpart of the initializers below: a record in the caller's own storage is finalized, not
   deleted, because its memory did not come from the factory. */
DDSCDllExport void DDS_TypeCodeFactory_finalize_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_ExceptionCode_t *ex);
/* releaseRecord decides whether the record goes along with its contents, so it must be FALSE for a
   record on the stack or embedded in another structure. */
DDSCDllExport void DDS_TypeCodeFactory_finalize_tc_with_nodeI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TypeCodeNode *node, DDS_Boolean releaseRecord,
        DDS_ExceptionCode_t *ex);
DDSCDllExport void DDS_TypeCodeFactory_delete_builtin_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_ExceptionCode_t *ex);

/* Member records. */
DDSCDllExport void DDS_TypeCodeMember_finalizeI(DDS_TypeCodeFactory *factory, DDS_TypeCodeMember *member);
DDSCDllExport DDS_Boolean DDS_TypeCodeMember_copyI(
        DDS_TypeCodeFactory *factory, DDS_TypeCodeMember *destination, const DDS_TypeCodeMember *source,
        DDS_ExceptionCode_t *ex);

/* Plain deep copies (ex is required). */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_clone_tc(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_ExceptionCode_t *ex);
/* Returns nothing, so success has to be read from ex. The result travels through tcOut, a pointer
   to the caller's TypeCode pointer. */
DDSCDllExport void DDS_TypeCodeFactory_clone_tc_no_mem(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn, DDS_Boolean allocate, DDS_TypeCode **tcOut,
        DDS_UnsignedLong length, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_copy_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tcIn, DDS_ExceptionCode_t *ex);

/* Optimized copies: rebuilt through the queries, aggregated types indexed, recursive types copied
 * once; with `flatten` alias chains are replaced by the types they name and member pointer flags
 * dropped. Primitive results are the static TypeCodes. ex may be NULL. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimized_with_nodeI(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn, DDS_Boolean flatten, DDS_TypeCodeNode *node,
        DDS_ExceptionCode_t *ex);
/* With flatten, an alias of an alias of long ends as the static DDS_g_tc_long, so the result is
   not necessarily a new record owned by the caller. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimizedI(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn, DDS_Boolean flatten, DDS_ExceptionCode_t *ex);
/* Level 0 plain copy, 1 optimized, 2 optimized with alias flattening; ex is required. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_w_optimization_level(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_Long level, DDS_ExceptionCode_t *ex);
/* The copy at that level made by the singleton (the create callback of the shared TypeCode list). */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_tc(const DDS_TypeCode *tc, DDS_Long level);

/* Constructors. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc(
        DDS_TypeCodeFactory *self, const char *name, const struct DDS_StructMemberSeq *members, DDS_ExceptionCode_t *ex);
/* The extensibility can be chosen only in the _ex form; the plain constructor has no parameter for
   it. The same holds for the value, union and enum pairs. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc_ex(
        DDS_TypeCodeFactory *self, const char *name, DDS_ExtensibilityKind extensibility,
        const struct DDS_StructMemberSeq *members, DDS_ExceptionCode_t *ex);
/* typeModifier is one of the DDS_VM_ values, from DDS_VM_NONE (0) to DDS_VM_TRUNCATABLE (3).
   Inherited members come through concreteBase, so members lists just those the type adds. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc(
        DDS_TypeCodeFactory *self, const char *name, DDS_Short typeModifier, const DDS_TypeCode *concreteBase,
        const struct DDS_ValueMemberSeq *members, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc_ex(
        DDS_TypeCodeFactory *self, const char *name, DDS_ExtensibilityKind extensibility, DDS_Short typeModifier,
        const DDS_TypeCode *concreteBase, const struct DDS_ValueMemberSeq *members, DDS_ExceptionCode_t *ex);
/* Takes no member sequence: the type starts without members of its own, and they are added
   afterwards with the add_member functions. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_sparse_tc(
        DDS_TypeCodeFactory *self, const char *name, DDS_Short typeModifier, const DDS_TypeCode *concreteBase,
        DDS_ExceptionCode_t *ex);
/* defaultIndex is a position in members, not a label value. With members labelled 5 and 9, an
   index of 1 names the second one; by the usual TypeCode convention, -1 means that the union has
   no default member. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc(
        DDS_TypeCodeFactory *self, const char *name, const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex,
        const struct DDS_UnionMemberSeq *members, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc_ex(
        DDS_TypeCodeFactory *self, const char *name, DDS_ExtensibilityKind extensibility,
        const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex, const struct DDS_UnionMemberSeq *members,
        DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc(
        DDS_TypeCodeFactory *self, const char *name, const struct DDS_EnumMemberSeq *members, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc_ex(
        DDS_TypeCodeFactory *self, const char *name, DDS_ExtensibilityKind extensibility,
        const struct DDS_EnumMemberSeq *members, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_alias_tc(
        DDS_TypeCodeFactory *self, const char *name, const DDS_TypeCode *originalType, DDS_Boolean isPointer,
        DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_string_tc(
        DDS_TypeCodeFactory *self, DDS_UnsignedLong bound, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_wstring_tc(
        DDS_TypeCodeFactory *self, DDS_UnsignedLong bound, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_sequence_tc(
        DDS_TypeCodeFactory *self, DDS_UnsignedLong bound, const DDS_TypeCode *elementType, DDS_ExceptionCode_t *ex);
/* All dimensions belong to one TypeCode: the sequence 2, 3 describes a two-dimensional array of 6
   elements, not an array whose elements are arrays. */
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_array_tc(
        DDS_TypeCodeFactory *self, const struct DDS_UnsignedLongSeq *dimensions, const DDS_TypeCode *elementType,
        DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_TypeCode *DDS_TypeCodeFactory_create_raw_bytes_tc(
        DDS_TypeCodeFactory *self, DDS_UnsignedLong maximumSize, DDS_Boolean keyed, DDS_ExceptionCode_t *ex);

/* Initializers of a caller's record. */
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_initialize_struct_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name, DDS_ExtensibilityKind extensibility,
        const struct DDS_StructMemberSeq *members, DDS_ExceptionCode_t *ex);
/* copy exists for the value, sequence and array initializers only. When it is FALSE, treat the
   TypeCodes passed in as still shared with the caller, and keep them alive as long as tc uses
   them. */
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_initialize_value_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name, DDS_ExtensibilityKind extensibility,
        DDS_Short typeModifier, const DDS_TypeCode *concreteBase, const struct DDS_ValueMemberSeq *members,
        DDS_Boolean copy, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_initialize_union_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name, DDS_ExtensibilityKind extensibility,
        const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex, const struct DDS_UnionMemberSeq *members,
        DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_initialize_enum_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name, DDS_ExtensibilityKind extensibility,
        const struct DDS_EnumMemberSeq *members, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_initialize_alias_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name, const DDS_TypeCode *originalType,
        DDS_Boolean isPointer, DDS_ExceptionCode_t *ex);
/* One initializer serves both string kinds, since a bound is all that either has; kind tells
   DDS_TK_STRING (13) from DDS_TK_WSTRING (21). */
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_initialize_string_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TCKind kind, DDS_UnsignedLong bound, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_initialize_sequence_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_UnsignedLong bound, const DDS_TypeCode *elementType,
        DDS_Boolean copy, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_initialize_array_tcI(
        DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const struct DDS_UnsignedLongSeq *dimensions,
        const DDS_TypeCode *elementType, DDS_Boolean copy, DDS_ExceptionCode_t *ex);

DDS_EXTERN_C_END

#endif
