/* Engine operations used inside the library only (the JSON reader, the public handle, the type
 * plug-in) and by its tests: no installed header declares them. */
#ifndef dynamicdata2_dds_c_dynamic_data2_engine_impl_h
#define dynamicdata2_dds_c_dynamic_data2_engine_impl_h

#include "redevadi/dynamicdata2/dds_c_dynamic_data2_engine.h"

DDS_EXTERN_C_BEGIN

/* The engine's own laid-out, in-memory copy of the type (aliases followed), owned by the engine. */
DDSCDllExport const DDS_TypeCode *DDS_DynamicData2_get_bound_typeI(const DDS_DynamicData2 *self);

/* Sets the discriminator of the union member a name or path designates (NULL or "": the sample
 * itself). A value that selects another member gives that member its initial value. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_member_discriminator(DDS_DynamicData2 *self, const char *member_name,
                                                           DDS_Long value);

/* A sequence member's length: new elements take their initial value, dropped ones are released. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_set_sequence_length(DDS_DynamicData2 *self, const char *member_name,
                                                      DDS_DynamicDataMemberId member_id, DDS_UnsignedLong length);

/* The key hash of the sample (16 octets) for the encapsulation. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_compute_key_hash(const DDS_DynamicData2 *self, DDS_UnsignedShort encapsulation_id,
                                                   DDS_Octet key_hash[16]);

/* to_cdr_buffer_ex with the encapsulation id given (0 to 3 XCDR1, 6 to 11 XCDR2; even big endian,
 * odd little endian) instead of the type's native one for a representation. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer_encapsulationI(const DDS_DynamicData2 *self, char *buffer,
                                                               DDS_UnsignedLong *length,
                                                               DDS_UnsignedShort encapsulation);

/* The values of the object encoded for reading back or printing: as to_cdr_buffer_ex with the
 * automatic representation for a sample, and in little-endian XCDR2 for a top-level sequence or
 * array, whose type is not serialized otherwise. A NULL buffer gives the length needed. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_values_to_cdr_bufferI(const DDS_DynamicData2 *self, char *buffer,
                                                                     DDS_UnsignedLong *length);

/* The key of the sample after the 4-byte header of `encapsulation`, as a key-only payload
 * (dispose, unregister) carries it: the key members in that encoding, in XCDR2 with the DHEADERs
 * and member headers of appendable and mutable types (VOXXCdrInterpreter_serializeKey); a type without key members has its whole sample as
 * key. A NULL buffer gives the length needed. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_to_key_cdr_bufferI(const DDS_DynamicData2 *self, char *buffer,
                                                                   DDS_UnsignedLong *length,
                                                                   DDS_UnsignedShort encapsulation);

/* from_cdr_buffer for bytes received from the network: bytes that do not encode a sample of the
 * type give BAD_PARAMETER without a log line (the reader that drops them says so, once). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_from_received_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                                          DDS_UnsignedLong length);

/* Reads an encapsulated key as to_key_cdr_bufferI writes it: the key members take its values, the
 * other members their initial values. BAD_PARAMETER (not logged) when the bytes hold no key of the
 * type. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_from_key_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                                     DDS_UnsignedLong length);

/* Marks a sample that a reader hands out: set_buffer and set_cdr_buffer refuse it from then on
 * (the reader owns its storage and takes the sample back). */
DDSCDllExport void DDS_DynamicData2_set_reader_ownedI(DDS_DynamicData2 *self);

/* set_cdr_buffer for the type plug-in storing a received sample in CDR form: the same steps
 * without the reader-owned refusal. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_hold_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                                 DDS_UnsignedLong size);

/* Steps of the engine's life, exported for the library and its tests. */

/* TRUE for the kinds an engine binds at top level: structure, union, sequence, array, value type. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_isTopLevelType(DDS_TCKind kind);

/* Makes the record at self an object of `type` (NULL: without type) with the property's
 * settings, as DDS_DynamicData2_new does for the record it allocates; initialize gives an object
 * without type. FALSE, logged, for a bad property or a type that cannot be bound: self is then
 * left finalized. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_initialize(DDS_DynamicData2 *self,
                                                      const struct DDS_DynamicDataProperty_t *property);
DDSCDllExport DDS_Boolean DDS_DynamicData2_initialize_ex(DDS_DynamicData2 *self, const DDS_TypeCode *type,
                                                         const struct DDS_DynamicDataProperty_t *property);

/* Gives self (an object without type) `type`: its private laid-out copy, interpreter programs,
 * memory manager and top-level value, initialized when `initialize_values`. A NULL type leaves self
 * without type (OK); a type that cannot be bound logs why, leaves self without type and gives
 * ERROR (OUT_OF_RESOURCES when the values cannot be reserved). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_bind_typeI(DDS_DynamicData2 *self, const DDS_TypeCode *type,
                                                          DDS_Boolean initialize_values);
/* Forgets the type of self: its copy, programs and member index go; its memory manager and
 * property stay. Always OK. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_unbind_typeI(DDS_DynamicData2 *self);

/* Gives back everything self holds (a view is unbound from its parent first); self is left an
 * object without type that keeps its property. With `reset_memory` an owned memory manager is
 * reset and kept for the next binding instead of being deleted. Refused, logged, while a member of
 * self is bound to a view. */
DDSCDllExport void DDS_DynamicData2_finalize_ex(DDS_DynamicData2 *self, DDS_Boolean reset_memory);
DDSCDllExport void DDS_DynamicData2_finalize(DDS_DynamicData2 *self);

struct ZIZOInlineMemoryProperty;
/* The inline-memory property of a manager for samples of `optimized_type` (may be NULL): the
 * manager property's sizes, the initial size raised to hold one sample. */
DDSCDllExport void DDS_DynamicData2_managerPropertyToInlineMemoryProperty(
        struct ZIZOInlineMemoryProperty *inline_property_out,
        const struct DDS_DynamicData2ManagerProperty *manager_property, const DDS_TypeCode *optimized_type);

/* Reserves the top-level value of self's type in its memory manager (made when it has none), its
 * members at their initial values when `initialize_values`. FALSE, logged, when it cannot. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_allocateMembers(DDS_DynamicData2 *self, DDS_Boolean initialize_values);
/* Every member of self's values at its initial value (defaults, empty, absent, the union's
 * default member). FALSE without values. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_initializeValues(DDS_DynamicData2 *self);

/* A view's first write commits it, and the views it is a member of, into their parents: an
 * optional member that binding made becomes set, a sequence grows to include the element. */
DDSCDllExport void DDS_DynamicData2_makePermanent(DDS_DynamicData2 *self);

/* Kind checks of the typed accessors: whether a member of info's member_kind (with `collection`,
 * its element_kind) is read, or written, as `requested`; `signed_binding` lets a signed kind stand
 * for the unsigned kind of its width. A refusal is logged under `function_name`. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_checkMemberTypeToGet(const struct DDS_DynamicDataMemberInfo *info,
                                                                DDS_Boolean collection, DDS_TCKind requested,
                                                                DDS_Boolean signed_binding,
                                                                const char *function_name);
DDSCDllExport DDS_Boolean DDS_DynamicData2_checkMemberTypeToSet(const struct DDS_DynamicDataMemberInfo *info,
                                                                DDS_Boolean collection, DDS_TCKind requested,
                                                                DDS_Boolean signed_binding,
                                                                const char *function_name);

/* Whether a value of `length` (characters of a text, elements of a collection) fits a member of
 * `member_type`: a string, wide string or sequence within its bound, an array of exactly its
 * element count; other kinds always fit. A misfit is logged under `function_name` with the
 * member's name and id. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_checkBounds(const DDS_TypeCode *member_type, DDS_UnsignedLong length,
                                                       const char *member_name, DDS_DynamicDataMemberId member_id,
                                                       const char *function_name);

/* The element kind and count of a member of `member_type` whose value is at `member_value` (NULL:
 * absent) into info: an array's element count, a sequence's length (0 when absent), and for any
 * other kind 0 and DDS_TK_NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_getMemberElementInfo(struct DDS_DynamicDataMemberInfo *info,
                                                                    const DDS_TypeCode *member_type,
                                                                    const void *member_value);

/* The kind of a union engine's discriminator type; 0, logged, when self holds no union. */
DDSCDllExport DDS_TCKind DDS_DynamicData2_get_discriminator_type_kind(const DDS_DynamicData2 *self);

/* The member of union `union_type` that a name (or NULL) and a discriminator value (0: none)
 * designate: OK and its index; NO_DATA (index -1) for a name the union lacks or a value that
 * selects no member; ERROR, logged, for a value outside the discriminator's range or a name and a
 * value of different members. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_findMemberIndex(const DDS_TypeCode *union_type,
                                                                          DDS_Long *member_index_out,
                                                                          const char *member_name,
                                                                          DDS_Long discriminator_value);
/* The current discriminator value of a union engine as a long, and where it is stored (location
 * may be NULL). PRECONDITION_NOT_MET, logged, when self holds no union value. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_getCurrentDiscValue(const DDS_DynamicData2 *self,
                                                                              DDS_Long *value_out,
                                                                              void **location_out);

/* The common steps every typed get and set of a member value goes through. */

/* Where a member's value is: `value` (NULL: the member holds none) and, for a member kept out of
 * line (its slot holds a reference into the sample's memory), the slot of that reference. */
struct DDS_DynamicData2MemberLocation {
    void *value;
    void *slot;
};

/* Flags of DDS_DynamicData2_locateMemberCommon. */
#define DDS_DYNAMIC_DATA2_LOCATE_CREATE ((DDS_UnsignedLong)0x1)       /* reserve storage where none is */
#define DDS_DYNAMIC_DATA2_LOCATE_UNREFERENCED ((DDS_UnsignedLong)0x2) /* ... without writing its reference */

/* The storage of a member whose slot is at `slot`: the slot itself for an in-place member; for an
 * out-of-line member the buffer its reference names, reserved (`size` bytes, zeroed) from self's
 * memory when the create flag is set and the slot holds none. OUT_OF_RESOURCES, logged, when the
 * buffer cannot be reserved. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_locateMemberCommon(DDS_DynamicData2 *self,
                                                                   struct DDS_DynamicData2MemberLocation *location,
                                                                   DDS_UnsignedLong size, void *slot,
                                                                   DDS_Boolean out_of_line, DDS_UnsignedLong flags);

/* A request to read or write one member: the member (name or path, and id), how its value is
 * asked for, and the caller's value. */
struct DDS_DynamicData2MemberRequest {
    const char *member_name;
    DDS_DynamicDataMemberId member_id;
    DDS_Boolean collection;       /* an array or sequence of elements of the requested kind */
    DDS_Boolean signed_binding;   /* a signed kind stands for the unsigned kind of its width */
    DDS_Boolean quiet_when_short; /* get of a collection: a too small output is not logged */
    /* set: the value, the text or the elements; get: where the value or elements go, or for a
     * text the address of the caller's string pointer */
    void *value;
    DDS_UnsignedLong length;      /* set of a collection: its element count */
    DDS_UnsignedLong *size;       /* get of a collection: capacity in, element count out; of a
                                   * text: the caller's capacity in characters with the terminator */
    DDS_TCKind requested_kind;    /* set: the kind of the value (of its elements) */
};

/* The common get: locates the member (a path is followed), checks that its kind reads as
 * `requested_kind`, and copies, converts or (texts, with `loan`) lends its value to the request.
 * NO_DATA without a message for a member the sample does not hold. `selector` is unused (NULL). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_getPrimitiveCommon(const DDS_Long *selector,
                                                                   const DDS_DynamicData2 *self,
                                                                   struct DDS_DynamicData2MemberRequest *request,
                                                                   DDS_TCKind requested_kind, DDS_Boolean loan,
                                                                   const char *function_name);
/* The common set: locates the member (made where it is missing), checks that its kind takes
 * request->requested_kind, checks the value (enumerator, bound) and stores it. A refused set leaves
 * the sample as it was. `selector` is unused (NULL). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_setPrimitiveCommon(const DDS_Long *selector, DDS_DynamicData2 *self,
                                                                   const struct DDS_DynamicData2MemberRequest *request,
                                                                   const char *function_name);

/* Type binding steps. */

/* Whether self can take a type of this kind: members are reached by name or id in structures and
 * value types, by label in unions, by index in sequences and arrays. FALSE, logged, for any other
 * kind. */
DDSCDllExport DDS_Boolean DDS_DynamicData2_initialize_plugin(DDS_DynamicData2 *self, const DDS_TypeCode *type);

/* The engine's private copy of `type` (aliases flattened, string nodes of its own), laid out with
 * sample offsets, its interpreter programs in programs_out and type plug-ins attached, when
 * `with_offsets`; without, only the checked copy. The caller owns the copy (delete its sample
 * access information, then the type code) and the programs. NULL, logged, for a type the engine
 * cannot hold. `level` is unused: every copy is laid out the same way. */
DDSCDllExport DDS_TypeCode *DDS_DynamicData2_assert_typecode(struct VOXXCdrInterpreterPrograms *programs_out,
                                                             const DDS_TypeCode *type, DDS_Boolean with_offsets,
                                                             DDS_Long level);

/* Creation and binding of members. */

/* A new engine object of `type` (NULL: without type) with the property's settings, allocated on
 * the heap; NULL, logged, for a NULL or bad property or a type that cannot be bound. */
DDSCDllExport DDS_DynamicData2 *DDS_DynamicData2_newI(const DDS_TypeCode *type,
                                                      const struct DDS_DynamicDataProperty_t *property);

/* Binds the object in *value_slot to a member of self as bind_complex_member does; an empty slot
 * receives a new object (the caller's to delete; left empty when the binding fails). Without
 * `bind_absent`, a member the sample does not hold (an unset optional member, an element past the
 * length, a union member not selected) gives NO_DATA without a message instead of being made. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_bind_complex_memberI(DDS_DynamicData2 *self,
                                                                     DDS_DynamicData2 **value_slot,
                                                                     const char *member_name,
                                                                     DDS_DynamicDataMemberId member_id,
                                                                     DDS_Boolean bind_absent);

/* Member paths ("a.b[3].c", "m[1,2]"). */

/* Where resolving a path got to: the container that holds the member its last step names. */
struct DDS_DynamicData2PathStep {
    /* in: the member locator of the calling operation (internal; NULL: one of the resolution's
     * own, for a resolution that creates nothing) */
    void *resolver;
    DDS_Boolean create;    /* in: make what the path passes through (a write) */
    DDS_Boolean type_only; /* in: follow the type where the sample holds no value */
    /* out: the container (aliases followed), its value, or for a sequence its record */
    const DDS_TypeCode *container_type;
    void *container_value;
    struct DDS_DynamicData2SequenceMember *sequence;
    DDS_Boolean absent;    /* out: type_only went below a value the sample does not hold */
};

/* Resolves every step of `path` but the last on self: step_out gets the container the last step
 * is taken in, rest_out the last step's member name (pointing into path; NULL when it is an index)
 * and member_id_out its id (an index as index + 1, a multi-dimensional index row-major). A write
 * (create) that grows a sequence to reach an element keeps the sequence's length until
 * DDS_DynamicData2_finishComplexPathResolution. BAD_PARAMETER for a malformed path or index,
 * NO_DATA for a step the type or the sample does not have; logged. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_resolveComplexPath(DDS_DynamicData2 *self,
                                                                   struct DDS_DynamicData2PathStep *step_out,
                                                                   const char **rest_out,
                                                                   DDS_DynamicDataMemberId *member_id_out,
                                                                   const char *path);

/* After a successful write through a path: the sequences the path grew to reach an element take
 * their new lengths. Nothing to do after a write not through a path. A write that is refused or
 * fails does not call it: the sequences then keep their lengths and the elements made are released. */
DDSCDllExport void DDS_DynamicData2_finishComplexPathResolution(DDS_DynamicData2 *self);

/* Drops what an unfinished write through a member path left on self: with `unbind`, the sequences
 * the path grew get their old lengths back and the elements made are released; without, they are
 * only forgotten (the elements stay unused past the lengths). OK, also when there is nothing.
 * `free_name` and `function_name` are unused: no step names are kept. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2_clearCache(DDS_DynamicData2 *self, DDS_Boolean unbind,
                                                           DDS_Boolean free_name, const char *function_name);

DDS_EXTERN_C_END

#endif
