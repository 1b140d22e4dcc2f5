/* XTypes type information of the core: TypeObjects and TypeIdentifiers in the representation of
 * OMG DDS-XTypes 1.3 (section 7.3.4), so that type descriptions exchanged with other
 * implementations agree byte for byte.
 *
 * A VOXCdrTypeObject describes one type together with every type it depends on. Each hashed type
 * (alias, enumeration, structure, union, and the collections that need a TypeObject of their own)
 * is held in its complete form; the minimal form is derived from it. Types that are fully
 * descriptive (primitives, strings, plain sequences and arrays) are described by their
 * TypeIdentifier alone.
 *
 *  - EquivalenceHash: the first 14 octets of the MD5 of the XCDR2 little-endian encoding (no
 *    encapsulation header) of the type's TypeObject, minimal or complete.
 *  - NameHash of a member or literal: the first 4 octets of the MD5 of its name.
 *  - Member flags: TRY_CONSTRUCT1 (the DISCARD default) on struct and union members, union
 *    discriminators and collection elements; IS_KEY and IS_MUST_UNDERSTAND on key members;
 *    IS_MUST_UNDERSTAND on union discriminators; IS_OPTIONAL on optional members; IS_EXTERNAL on
 *    members held through a pointer; IS_DEFAULT on the default union member, and on an enumerator
 *    only when the enumeration's default is not its first enumerator (an explicit default).
 *  - Type flags: IS_FINAL, IS_APPENDABLE or IS_MUTABLE from the extensibility (structures, unions
 *    and enumerations, whose flags the type IDL leaves unused but other implementations set from
 *    the extensibility, so that hashes agree); 0 for aliases and collections. Enumerations have a
 *    bit bound of 32; each literal's CommonEnumeratedLiteral (appendable) has its DHEADER.
 *  - Bounds: an unbounded string or sequence (a TypeCode bound of 0 or 0x7FFFFFFF and more) has
 *    bound 0; bounds below 256 use the SMALL identifiers.
 *  - Builtin member annotations (complete form): the minimum and maximum values of a member's
 *    TypeCode annotations, and those of an alias (in its alias body), as AppliedBuiltinMemberAnnotations
 *    min and max; converted back into the TypeCode's annotations (a long double limit passes as the
 *    double the TypeCode holds, an 8-bit integer limit becomes an octet). Units and hash ids read
 *    from another writer's TypeObject are kept in the bundle; the TypeCode has no place for them.
 *    The TypeCode's default value, data representation, non-serialized, observable and resource
 *    annotations have no place in the standard TypeObject and are not carried; custom annotations
 *    and verbatim text are written absent and skipped when read.
 *  - Recursive types: the types that refer to each other in a cycle form a strongly connected
 *    component (found with Tarjan's algorithm over the references of the types). Each type of a
 *    component is named by TI_STRONGLY_CONNECTED_COMPONENT { TypeObjectHashId sc_component_id
 *    (EK_MINIMAL or EK_COMPLETE and the component's hash), long scc_length, long scc_index } in
 *    the form at hand, inside the component and outside it. The component's types are ordered by
 *    their fully qualified names (types of the same name keep the order in which the type graph
 *    reaches them); scc_index is the 0-based position in that order. The component's hash is the
 *    first 14 octets of the MD5 of the XCDR2 little-endian encoding of the sequence<TypeObject> of
 *    its types in that order, in which every reference to a type of the same component is its
 *    component identifier with an all-zero hash. Every cycle has to pass through a member of a
 *    structure or union: a type that is its own base or alias target, or a collection that holds
 *    itself, describes no type.
 *  - Sparse and raw-bytes types (no TypeObject form) and types nested deeper than 64 levels cannot
 *    be described: building their TypeObject fails and logs VOX_CDR_LOG_TYPE_OBJECT_UNSUPPORTED_ss
 *    with the type's name and the reason.
 *
 * Serialized form of a VOXCdrTypeObject (what VOXCdrTypeObject_serialize writes and
 * VOXCdrTypeObjectFactory_deserializeTypeObject reads), XCDR2 little-endian without header, as an
 * appendable structure:
 *
 *   DHEADER | TypeIdentifier root (complete) | sequence<TypeObject> (complete, dependencies first)
 *
 * The types of a component follow each other in the sequence in the order of scc_index, after
 * every type they depend on outside the component. A reader recomputes every EquivalenceHash and
 * every component hash, checks that each hashed reference resolves to one of the bundle's
 * TypeObjects (a component identifier to the type at its index, with the component's length),
 * that the components it declares are exactly the cycles of the references, and that every cycle
 * passes through a member of a structure or union. */
#ifndef daduvoriraz_cdr_typeobject_h
#define daduvoriraz_cdr_typeobject_h

#include "osapi/osapi_types.h"
#include "cdr/cdr_typecode_record.h"

struct VOXCdrStream;

/* TypeIdentifier discriminators and TypeObject kinds of XTypes 1.3. */
#define VOX_XTYPES_TK_NONE        0x00
#define VOX_XTYPES_TK_BOOLEAN     0x01
#define VOX_XTYPES_TK_BYTE        0x02
#define VOX_XTYPES_TK_INT16       0x03
#define VOX_XTYPES_TK_INT32       0x04
#define VOX_XTYPES_TK_INT64       0x05
#define VOX_XTYPES_TK_UINT16      0x06
#define VOX_XTYPES_TK_UINT32      0x07
#define VOX_XTYPES_TK_UINT64      0x08
#define VOX_XTYPES_TK_FLOAT32     0x09
#define VOX_XTYPES_TK_FLOAT64     0x0A
#define VOX_XTYPES_TK_FLOAT128    0x0B
#define VOX_XTYPES_TK_INT8        0x0C
#define VOX_XTYPES_TK_UINT8       0x0D
#define VOX_XTYPES_TK_CHAR8       0x10
#define VOX_XTYPES_TK_CHAR16      0x11
#define VOX_XTYPES_TK_STRING8     0x20
#define VOX_XTYPES_TK_STRING16    0x21
#define VOX_XTYPES_TK_ALIAS       0x30
#define VOX_XTYPES_TK_ENUM        0x40
#define VOX_XTYPES_TK_STRUCTURE   0x51
#define VOX_XTYPES_TK_UNION       0x52
#define VOX_XTYPES_TK_SEQUENCE    0x60
#define VOX_XTYPES_TK_ARRAY       0x61
#define VOX_XTYPES_TI_STRING8_SMALL  0x70
#define VOX_XTYPES_TI_STRING8_LARGE  0x71
#define VOX_XTYPES_TI_STRING16_SMALL 0x72
#define VOX_XTYPES_TI_STRING16_LARGE 0x73
#define VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL 0x80
#define VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE 0x81
#define VOX_XTYPES_TI_PLAIN_ARRAY_SMALL    0x90
#define VOX_XTYPES_TI_PLAIN_ARRAY_LARGE    0x91
#define VOX_XTYPES_TI_STRONGLY_CONNECTED_COMPONENT 0xB0
#define VOX_XTYPES_EK_MINIMAL     0xF1
#define VOX_XTYPES_EK_COMPLETE    0xF2
#define VOX_XTYPES_EK_BOTH        0xF3
#define VOX_XTYPES_EQUIVALENCE_HASH_LENGTH 14

/* Member flags. */
#define VOX_XTYPES_TRY_CONSTRUCT1     0x0001
#define VOX_XTYPES_TRY_CONSTRUCT2     0x0002
#define VOX_XTYPES_IS_EXTERNAL        0x0004
#define VOX_XTYPES_IS_OPTIONAL        0x0008
#define VOX_XTYPES_IS_MUST_UNDERSTAND 0x0010
#define VOX_XTYPES_IS_KEY             0x0020
#define VOX_XTYPES_IS_DEFAULT         0x0040
/* Type flags. */
#define VOX_XTYPES_IS_FINAL           0x0001
#define VOX_XTYPES_IS_APPENDABLE      0x0002
#define VOX_XTYPES_IS_MUTABLE         0x0004
#define VOX_XTYPES_IS_NESTED          0x0008
#define VOX_XTYPES_IS_AUTOID_HASH     0x0010

/* Forms selected by VOXCdrTypeObject_serializeTypeObjectForm. */
#define VOX_CDR_TYPEOBJECT_FORM_MINIMAL  VOX_XTYPES_EK_MINIMAL
#define VOX_CDR_TYPEOBJECT_FORM_COMPLETE VOX_XTYPES_EK_COMPLETE

/* The record handed out: allocated from the core heap as a structure; what it describes is held
 * behind `_impl` and released by VOXCdrTypeObject_destroyTypeObject. */
struct VOXCdrTypeObject {
    void *_impl;
};

/* Conversion property of VOXCdrTypeObject_convertToTypeCode: one word, non-zero when the
 * TypeObject comes from another vendor. */
struct VOXCdrTypeObjectConversionProperty {
    uint32_t foreignVendor;
};

/* Assignability property (the type-consistency settings of a reader). */
struct VOXCdrTypeObjectAssignabilityProperty {
    uint8_t ignoreSequenceBounds;  /* TRUE: a smaller bound on the reader side is accepted */
    uint8_t ignoreStringBounds;
    uint8_t ignoreMemberNames;     /* TRUE: members match by id only */
    uint8_t preventTypeWidening;   /* TRUE: the writer type may not have members the reader lacks */
    uint8_t ignoreEnumLiteralNames; /* TRUE: enumeration literals match by value only */
};

struct VOXCdrTypeObjectFactory;

VOX_EXTERN_C_BEGIN

/* The defaults of VOXCdrTypeObject_is_assignable: bounds ignored, member and literal names compared,
 * widening allowed. */
VOXDllExport void VOXCdrTypeObjectAssignabilityProperty_getDefault(
        struct VOXCdrTypeObjectAssignabilityProperty *property);

/* A new heap TypeObject of the TypeCode (either form); NULL when the type cannot be described
 * (NULL, a sparse or raw-bytes type inside, a cycle that passes through no member, too deep) or on
 * no memory. The
 * factory argument is unused (pass NULL). */
VOXDllExport struct VOXCdrTypeObject *VOXCdrTypeObject_createFromTypeCode(
        struct VOXCdrTypeObjectFactory *factory, const struct VOXCdrTypeCode *tc);
/* Releases what the record describes; the record itself is the caller's (freed as a structure).
 * Tolerates a record already destroyed. */
VOXDllExport void VOXCdrTypeObject_destroyTypeObject(struct VOXCdrTypeObject *self);

/* A new TypeCode describing the TypeObject's type; FALSE when it cannot be made. A type without
 * cycles is handed out in serialized form (VOXCdrTypeCode_delete_stream releases it); a recursive
 * one, which the serialized form cannot hold, as in-memory records in which each reference back to
 * an enclosing type points to that type's record (released once, together with everything it
 * holds, by the TypeCode factory's delete, which handles both forms). */
VOXDllExport VOXBoolean VOXCdrTypeObject_convertToTypeCode(
        const struct VOXCdrTypeObject *self, struct VOXCdrTypeCode **tc,
        const struct VOXCdrTypeObjectConversionProperty *property);

/* Equal: the two describe the same type (same complete root TypeIdentifier). */
VOXDllExport VOXBoolean VOXCdrTypeObject_equals(const struct VOXCdrTypeObject *a, const struct VOXCdrTypeObject *b);
/* Whether data of type `other` may be received as `self` (self is-assignable-from other), by the
 * rules of XTypes 1.3 section 7.2.4 on the minimal forms. */
VOXDllExport VOXBoolean VOXCdrTypeObject_is_assignable(
        const struct VOXCdrTypeObject *self, const struct VOXCdrTypeObject *other);
VOXDllExport VOXBoolean VOXCdrTypeObject_is_assignable_w_property(
        const struct VOXCdrTypeObject *self, const struct VOXCdrTypeObject *other,
        const struct VOXCdrTypeObjectAssignabilityProperty *property);

/* Size of the serialized form starting at currentAlignment; 0 on failure. The endpoint data,
 * encapsulation flag and id are unused (the form has no header). */
VOXDllExport uint32_t VOXCdrTypeObject_getSerializedSampleSize(
        void *endpointData, VOXBoolean includeEncapsulation, uint16_t encapsulationId, uint32_t currentAlignment,
        const struct VOXCdrTypeObject *self);
/* Writes the serialized form at the stream's position, which must be 4-aligned from the stream's
 * origin; FALSE when the stream has no room (the position is then unspecified). */
VOXDllExport VOXBoolean VOXCdrTypeObject_serialize(
        void *endpointData, const struct VOXCdrTypeObject *self, struct VOXCdrStream *stream,
        VOXBoolean serializeEncapsulation, uint16_t encapsulationId, VOXBoolean serializeSample, void *pluginQos);

/* The root type's TypeIdentifier in the form asked for (VOX_XTYPES_EK_MINIMAL or _COMPLETE), XCDR2
 * little-endian; the size is stored in *length. FALSE when the buffer is too small (*length then
 * holds the size needed) or the form is unknown. */
VOXDllExport VOXBoolean VOXCdrTypeObject_getTypeIdentifier(
        const struct VOXCdrTypeObject *self, uint8_t form, uint8_t *buffer, uint32_t *length);
/* The XTypes TypeObject of the root type in the form asked for (no bundle), XCDR2 little-endian,
 * with the same buffer protocol; FALSE also when the root type is fully descriptive (it has no
 * TypeObject). */
VOXDllExport VOXBoolean VOXCdrTypeObject_serializeTypeObjectForm(
        const struct VOXCdrTypeObject *self, uint8_t form, uint8_t *buffer, uint32_t *length);

/* Factories own the TypeObjects they make and release those still held when deleted. The
 * creation arguments (sizes, thresholds, growth property) are accepted and unused. */
VOXDllExport struct VOXCdrTypeObjectFactory *VOXCdrTypeObjectFactory_new(
        int32_t maxSerializedLength, int32_t maxDeserializedLength, int32_t serializedThreshold,
        int32_t deserializedThreshold, const void *growthProperty);
VOXDllExport void VOXCdrTypeObjectFactory_delete(struct VOXCdrTypeObjectFactory *self);
/* A deep copy owned by the factory (or a heap TypeObject when factory is NULL); the flag is unused. */
VOXDllExport struct VOXCdrTypeObject *VOXCdrTypeObjectFactory_copyTypeObject(
        struct VOXCdrTypeObjectFactory *self, const struct VOXCdrTypeObject *source, VOXBoolean deep);
/* Reads the serialized form from the stream's position up to its end; every field is checked. */
VOXDllExport struct VOXCdrTypeObject *VOXCdrTypeObjectFactory_deserializeTypeObject(
        struct VOXCdrTypeObjectFactory *self, void *endpointData, struct VOXCdrStream *stream,
        int32_t reserved1, int32_t reserved2);
VOXDllExport struct VOXCdrTypeObject *VOXCdrTypeObjectFactory_createTypeObjectFromTypeCode(
        struct VOXCdrTypeObjectFactory *self, const struct VOXCdrTypeCode *tc);
/* Builds the TypeObject of tc and stores the MD5 of its serialized form in hash (16 octets). */
VOXDllExport struct VOXCdrTypeObject *VOXCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(
        struct VOXCdrTypeObjectFactory *self, const struct VOXCdrTypeCode *tc, uint8_t hash[16]);
/* Releases a TypeObject of this factory (or a heap one when factory is NULL); FALSE when the
 * factory does not hold it. */
VOXDllExport VOXBoolean VOXCdrTypeObjectFactory_deleteTypeObject(
        struct VOXCdrTypeObjectFactory *self, struct VOXCdrTypeObject *typeObject);

VOX_EXTERN_C_END

#endif
