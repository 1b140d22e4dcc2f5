/* XTypes TypeObjects: the serializable description of a type exchanged in discovery. The
 * TypeObject itself is the core's (opaque here); this API makes one from a DDS_TypeCode and back,
 * compares TypeObjects for equality and assignability, sizes, serializes and reads them, and walks
 * the plain type-library records below (the TypeObject representation of DDS-XTypes 1.1).
 *
 * Ownership: a TypeObject from DDS_TypeObject_create_from_typecode is released with
 * DDS_TypeObject_delete; one made by a DDS_TypeObjectFactory (clone, read from a buffer) with
 * DDS_TypeObjectFactory_delete_typeobject on that factory. */
#ifndef redevadi_typeobject_dds_c_typeobject_h
#define redevadi_typeobject_dds_c_typeobject_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/typecode/dds_c_typecode.h"

/* The struct stays incomplete in this header, so callers can hold and pass only pointers to it.
   Its size and members are not available, and a copy has to come from a call such as the factory's
   clone, not from assignment. */
typedef struct VOXCdrTypeObject DDS_TypeObject;
struct VOXCdrTypeObjectFactory;
/* The core's assignability settings (cdr/cdr_typeobject.h). */
struct VOXCdrTypeObjectAssignabilityProperty;

/* Wraps one pointer to the core's factory. TypeObjects made through this record are released
   through it too, so it has to outlive them. */
struct DDS_TypeObjectFactory {
    struct VOXCdrTypeObjectFactory *_factory;
};
typedef struct DDS_TypeObjectFactory DDS_TypeObjectFactory;

/* Type kinds of the type library. */
typedef DDS_Long DDS_TypeKind;
/* The numbers matter beyond being distinct, because ranges of them choose union arms: 0 to 13
   select a primitive id in DDS_TypeId, 14 to 23 a type declaration in DDS_TypeLibraryElement. "No
   type" is 0 and so falls on the primitive side. A renumbered or inserted kind would shift those
   boundaries. */
#define DDS_NO_TYPE_KIND           0
#define DDS_BOOLEAN_TYPE_KIND      1
#define DDS_BYTE_TYPE_KIND         2
#define DDS_INT_16_TYPE_KIND       3
#define DDS_UINT_16_TYPE_KIND      4
#define DDS_INT_32_TYPE_KIND       5
#define DDS_UINT_32_TYPE_KIND      6
#define DDS_INT_64_TYPE_KIND       7
#define DDS_UINT_64_TYPE_KIND      8
#define DDS_FLOAT_32_TYPE_KIND     9
#define DDS_FLOAT_64_TYPE_KIND     10
#define DDS_FLOAT_128_TYPE_KIND    11
#define DDS_CHAR_8_TYPE_KIND       12
#define DDS_CHAR_32_TYPE_KIND      13
/* First kind outside the primitive range; from here up a DDS_TypeId carries a 64-bit id. */
#define DDS_ENUMERATION_TYPE_KIND  14
#define DDS_BITSET_TYPE_KIND       15
#define DDS_ALIAS_TYPE_KIND        16
#define DDS_ARRAY_TYPE_KIND        17
#define DDS_SEQUENCE_TYPE_KIND     18
#define DDS_STRING_TYPE_KIND       19
#define DDS_MAP_TYPE_KIND          20
#define DDS_UNION_TYPE_KIND        21
#define DDS_STRUCTURE_TYPE_KIND    22
#define DDS_ANNOTATION_TYPE_KIND   23
#define DDS_MODULE_KIND            24

/* A type id: kinds 0 to 13 carry a primitive type id, every other kind the 64-bit id of a
 * constructed type. */
struct DDS_TypeId {
    /* Read this before the union. With 5 (32-bit integer) the 16-bit primitive_type_id is the
       valid arm, with 22 (structure) the 64-bit constructed_type_id is. The field is narrower than
       DDS_TypeKind, but the kinds 0 to 24 all fit. */
    DDS_Short _d;
    union {
        /* Setting this arm defines only 16 bits of a 64-bit union, and there can be padding after
           _d as well. Two equal ids may therefore differ bytewise, so memcmp is no test of
           equality; compare _d first and then the arm it selects. */
        DDS_Short primitive_type_id;
        DDS_UnsignedLongLong constructed_type_id;
    } _u;
};
typedef struct DDS_TypeId DDS_TypeId;

typedef DDS_Long DDS_MemberId;
typedef DDS_UnsignedLong DDS_Bound;

struct DDS_AnnotationMemberValue {
    /* Selects the arm of _u. No arm has a 128-bit float or wide character type, so the arms cover
       fewer types than the list of kinds. */
    DDS_TypeKind _d;
    union {
        DDS_Boolean boolean_value;
        DDS_Octet byte_value;
        DDS_Short int_16_value;
        DDS_UnsignedShort uint_16_value;
        DDS_Long int_32_value;
        DDS_UnsignedLong uint_32_value;
        DDS_LongLong int_64_value;
        DDS_UnsignedLongLong uint_64_value;
        DDS_Float float_32_value;
        DDS_Double float_64_value;
        DDS_Char character_value;
        DDS_Long enumeration_value;
        /* The one arm that is a pointer. Plain assignment of the struct copies the pointer and not
           the characters, leaving two values that share one string. */
        char *string_value;
    } _u;
};
typedef struct DDS_AnnotationMemberValue DDS_AnnotationMemberValue;

struct DDS_AnnotationUsageMember {
    DDS_MemberId member_id;
    DDS_AnnotationMemberValue value;
};
typedef struct DDS_AnnotationUsageMember DDS_AnnotationUsageMember;

/* The order of declarations from here on is forced: a sequence is held by value in the record that
   follows, so it must be complete first. Values make up usage members, these make up usages, and
   usages are attached to members and types. */
DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_AnnotationUsageMemberSeq, DDS_AnnotationUsageMember)
DDS_EXTERN_C_END

struct DDS_AnnotationUsage {
    DDS_TypeId type_id;
    struct DDS_AnnotationUsageMemberSeq member;
};
typedef struct DDS_AnnotationUsage DDS_AnnotationUsage;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_AnnotationUsageSeq, DDS_AnnotationUsage)
DDS_EXTERN_C_END

struct DDS_MemberProperty {
    DDS_UnsignedShort flag;
    DDS_MemberId member_id;
    DDS_TypeId type_id;
    char *name;
};
typedef struct DDS_MemberProperty DDS_MemberProperty;

struct DDS_Member {
    DDS_MemberProperty property;
    struct DDS_AnnotationUsageSeq annotation;
};
typedef struct DDS_Member DDS_Member;

struct DDS_TypeObjectUnionMember {
    DDS_MemberProperty property;
    struct DDS_AnnotationUsageSeq annotation;
    /* A sequence because several case labels can lead to one union member: "case 1: case 2: long
       x;" is one member with the labels 1 and 2. */
    struct DDS_LongSeq label;
};
typedef struct DDS_TypeObjectUnionMember DDS_TypeObjectUnionMember;

struct DDS_AnnotationMember {
    DDS_MemberProperty property;
    DDS_AnnotationMemberValue default_value;
};
typedef struct DDS_AnnotationMember DDS_AnnotationMember;

struct DDS_Bit {
    DDS_Long index;
    char *name;
};
typedef struct DDS_Bit DDS_Bit;

struct DDS_EnumeratedConstant {
    DDS_Long value;
    char *name;
};
typedef struct DDS_EnumeratedConstant DDS_EnumeratedConstant;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_MemberSeq, DDS_Member)
DDS_SEQUENCE(DDS_TypeObjectUnionMemberSeq, DDS_TypeObjectUnionMember)
DDS_SEQUENCE(DDS_AnnotationMemberSeq, DDS_AnnotationMember)
DDS_SEQUENCE(DDS_BoundSeq, DDS_Bound)
DDS_SEQUENCE(DDS_BitSeq, DDS_Bit)
DDS_SEQUENCE(DDS_EnumeratedConstantSeq, DDS_EnumeratedConstant)
DDS_EXTERN_C_END

/* Type declarations: each begins with its type property, which holds the type's id. */
struct DDS_TypeProperty {
    DDS_UnsignedShort flag;
    DDS_TypeId type_id;
    char *name;
};
typedef struct DDS_TypeProperty DDS_TypeProperty;

/* Gives each declaration below the same first two members, so the property can be read through
   DDS_TypeDeclaration before the exact type is known. It must stay first in every struct that uses
   it. The macro ends with its own semicolon, which is why its uses have none. */
#define DDS_TYPE_DECLARATION_HEAD \
    DDS_TypeProperty property; \
    struct DDS_AnnotationUsageSeq annotation;

struct DDS_TypeDeclaration { DDS_TYPE_DECLARATION_HEAD };
struct DDS_EnumerationType { DDS_TYPE_DECLARATION_HEAD DDS_Bound bit_bound; struct DDS_EnumeratedConstantSeq constant; };
struct DDS_BitSetType { DDS_TYPE_DECLARATION_HEAD DDS_Bound bit_bound; struct DDS_BitSeq bit; };
struct DDS_AliasType { DDS_TYPE_DECLARATION_HEAD DDS_TypeId base_type; };
/* Arrays hold one bound per dimension, so a 2 by 3 array has the bounds 2 and 3, while sequences,
   strings and maps hold a single bound. */
struct DDS_ArrayType { DDS_TYPE_DECLARATION_HEAD DDS_TypeId element_type; struct DDS_BoundSeq bound; };
struct DDS_SequenceType { DDS_TYPE_DECLARATION_HEAD DDS_TypeId element_type; DDS_Bound bound; };
struct DDS_StringType { DDS_TYPE_DECLARATION_HEAD DDS_TypeId element_type; DDS_Bound bound; };
struct DDS_MapType { DDS_TYPE_DECLARATION_HEAD DDS_TypeId element_type; DDS_TypeId key_element_type; DDS_Bound bound; };
struct DDS_UnionType { DDS_TYPE_DECLARATION_HEAD struct DDS_TypeObjectUnionMemberSeq member; };
struct DDS_StructureType { DDS_TYPE_DECLARATION_HEAD DDS_TypeId base_type; struct DDS_MemberSeq member; };
struct DDS_AnnotationType { DDS_TYPE_DECLARATION_HEAD DDS_TypeId base_type; struct DDS_AnnotationMemberSeq member; };

/* Declared ahead because the records are recursive: a library holds elements, an element can hold
   a module, and a module refers to a library again. At that point the library is still incomplete,
   so the module can only hold a pointer to it. */
struct DDS_TypeObjectLibrary;
struct DDS_Module {
    char *name;
    struct DDS_TypeObjectLibrary *library;
};

/* An element of a type library: kinds 14 to 23 hold a type declaration, kind 24 a module. */
struct DDS_TypeLibraryElement {
    /* Decides which arm of _u is valid. The arms stand in the order of the kinds starting at 14,
       so 14 is enumeration_type, 18 is sequence_type and 24 is module. */
    DDS_TypeKind kind;
    union {
        struct DDS_EnumerationType enumeration_type;
        struct DDS_BitSetType bitset_type;
        struct DDS_AliasType alias_type;
        struct DDS_ArrayType array_type;
        struct DDS_SequenceType sequence_type;
        struct DDS_StringType string_type;
        struct DDS_MapType map_type;
        struct DDS_UnionType union_type;
        struct DDS_StructureType structure_type;
        struct DDS_AnnotationType annotation_type;
        /* Unlike the other arms this one doesn't begin with a type property. Viewing it as a
           DDS_TypeDeclaration would read the name pointer as flags and an id, so check for kind 24
           first. */
        struct DDS_Module module;
    } _u;
};
typedef struct DDS_TypeLibraryElement DDS_TypeLibraryElement;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_TypeLibraryElementSeq, DDS_TypeLibraryElement)
DDS_EXTERN_C_END

struct DDS_TypeObjectLibrary {
    struct DDS_TypeLibraryElementSeq element;
};
typedef struct DDS_TypeObjectLibrary DDS_TypeObjectLibrary;

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_TypeObject *DDS_TypeObject_create_from_typecode(const DDS_TypeCode *type_code);
/* A new TypeCode (the caller releases it with DDS_TypeCodeFactory_delete_tc), or NULL. */
DDSCDllExport DDS_TypeCode *DDS_TypeObject_convert_to_typecode(const DDS_TypeObject *self);
DDSCDllExport DDS_TypeCode *DDS_TypeObject_convert_to_typecode_w_vendor_id(
        const DDS_TypeObject *self, DDS_UnsignedShort vendor_id);
/* Whether data of type `other` can be received as `self`. */
DDSCDllExport DDS_Boolean DDS_TypeObject_is_assignable(const DDS_TypeObject *self, const DDS_TypeObject *other);
/* The property type is only forward-declared here; a caller that fills one in needs the core's
   header as well. */
DDSCDllExport DDS_Boolean DDS_TypeObject_is_assignable_w_property(
        const DDS_TypeObject *self, const DDS_TypeObject *other,
        const struct VOXCdrTypeObjectAssignabilityProperty *property);
DDSCDllExport DDS_Boolean DDS_TypeObject_equal(const DDS_TypeObject *self, const DDS_TypeObject *other);
DDSCDllExport void DDS_TypeObject_delete(DDS_TypeObject *self);
/* Gives a size in the same type that DDS_TypeObject_serialize takes through its in-out argument.
   Since a failed serialize leaves that argument at the buffer's capacity, the return code, not the
   size, tells whether anything usable was written. */
DDSCDllExport DDS_UnsignedLong DDS_TypeObject_get_serialized_size(const DDS_TypeObject *self);
/* Writes into ser_buffer of *ser_buffer_size octets and stores the octets written there;
 * DDS_RETCODE_ERROR (size unchanged) on any failure. */
DDSCDllExport DDS_ReturnCode_t DDS_TypeObject_serialize(
        const DDS_TypeObject *self, char *ser_buffer, DDS_UnsignedLong *ser_buffer_size);

/* The void pointer says nothing about what it points to, so the caller picks the cast from the
   element's kind. */
DDSCDllExport void *DDS_TypeObjectLibraryElement_get_type(DDS_TypeLibraryElement *element);
DDSCDllExport int DDS_TypeId_compare(const DDS_TypeId *a, const DDS_TypeId *b);
/* The result is the library element and not the declaration inside it, so its kind still has to be
   read before using _u. */
DDSCDllExport DDS_TypeLibraryElement *DDS_TypeObjectLibrary_find_type(
        DDS_TypeObjectLibrary *self, const DDS_TypeId *type_id);

DDSCDllExport DDS_TypeObjectFactory *DDS_TypeObjectFactory_new(void);
DDSCDllExport void DDS_TypeObjectFactory_delete(DDS_TypeObjectFactory *self);
DDSCDllExport DDS_TypeObject *DDS_TypeObjectFactory_clone_typeobject(
        DDS_TypeObjectFactory *self, const DDS_TypeObject *src_type_object);
DDSCDllExport DDS_TypeObject *DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(
        DDS_TypeObjectFactory *self, const char *ser_buffer, DDS_UnsignedLong ser_buffer_size);
/* Needs the factory as well as the object, so call it for each object before
   DDS_TypeObjectFactory_delete. */
DDSCDllExport void DDS_TypeObjectFactory_delete_typeobject(DDS_TypeObjectFactory *self, DDS_TypeObject *type_object);

DDS_EXTERN_C_END

#endif
