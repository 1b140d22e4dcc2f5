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

DDS_EXTERN_C_END

#endif
