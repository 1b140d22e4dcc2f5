/* TypeCode operations of the core: the accessors that read both forms of a TypeCode, the annotation
 * records, and the serialized form.
 *
 * Accessors that take an out argument return VOX_TRUE and store the answer, or VOX_FALSE when the
 * TypeCode cannot be read (NULL, a kind without that field, an index out of range, a damaged
 * serialized block). Accessors returning a pointer return NULL in the same cases.
 *
 * Serialized form: one heap block (allocated with the array kind of the core heap) in host byte
 * order, made by VOXCdrTypeCode_create_stream and filled by VOXCdrTypeCode_serialize, by
 * VOXCdrTypeCode_copy_stream or by VOXCdrTypeCode_deserialize, which checks every field of an
 * encoding received from outside. Its layout is the core's; nested TypeCodes are nested blocks, so
 * the content, base and member types of a serialized TypeCode are serialized TypeCodes inside it.
 * Annotations are carried in the block but are not handed out as records:
 * VOXCdrTypeCode_get_annotations answers NULL for a serialized TypeCode, and
 * VOXCdrTypeCode_copyAnnotations / copyMemberAnnotations decode them into an in-memory record. */
#ifndef daduvoriraz_cdr_typecode_h
#define daduvoriraz_cdr_typecode_h

#include "osapi/osapi_types.h"
#include "cdr/cdr_typecode_record.h"

struct VOXCdrStream;

VOX_EXTERN_C_BEGIN

/* A TypeCode of kind NULL for "no base type". */
extern VOXDllVariable struct VOXCdrTypeCode VOXCdrTypeCode_g_tcNull;

/* Form and kind. */
VOXDllExport VOXBoolean VOXCdrTypeCode_hasCdrRepresentation(const struct VOXCdrTypeCode *tc);
/* -1 for the in-memory form, else the length of the serialized block. */
VOXDllExport int32_t VOXCdrTypeCode_get_stream_length(const struct VOXCdrTypeCode *tc);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_kindFunc(const struct VOXCdrTypeCode *tc, uint32_t *kind);
VOXDllExport VOXBoolean VOXCdrTypeCode_is_indexed(const struct VOXCdrTypeCode *tc, VOXBoolean *indexed);
/* 0 final, 1 extensible, 2 mutable. */
VOXDllExport VOXBoolean VOXCdrTypeCode_get_extensibility_kind(const struct VOXCdrTypeCode *tc, int32_t *kind);

/* Type-level fields. */
VOXDllExport const char *VOXCdrTypeCode_get_name(const struct VOXCdrTypeCode *tc);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_type_modifier(const struct VOXCdrTypeCode *tc, int16_t *modifier);
VOXDllExport VOXBoolean VOXCdrTypeCode_is_alias_pointer(const struct VOXCdrTypeCode *tc, VOXBoolean *isPointer);
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCode_get_discriminator_type(const struct VOXCdrTypeCode *tc);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_default_index(const struct VOXCdrTypeCode *tc, int32_t *index);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_length(const struct VOXCdrTypeCode *tc, uint32_t *length);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_array_dimension_count(const struct VOXCdrTypeCode *tc, uint32_t *count);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_array_dimension(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint32_t *dimension);
/* Product of all dimensions of an array TypeCode; 0 on failure. */
VOXDllExport uint32_t VOXXCdrTypeCode_getArrayElementCount(const struct VOXCdrTypeCode *tc);
/* Element type of a sequence or array, aliased type of an alias. */
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCode_get_content_type(const struct VOXCdrTypeCode *tc);
/* Base of a struct, value or sparse type: VOXCdrTypeCode_g_tcNull (kind NULL) when there is none,
 * NULL only when the TypeCode cannot be read. */
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCode_get_concrete_base_type(const struct VOXCdrTypeCode *tc);
VOXDllExport struct VOXXCdrTypeCodeAnnotations *VOXCdrTypeCode_get_annotations(const struct VOXCdrTypeCode *tc);
VOXDllExport struct VOXXCdrTypeCodeAnnotations *VOXCdrTypeCode_get_memberAnnotations(
        const struct VOXCdrTypeCode *tc, uint32_t index);

/* Members. */
VOXDllExport VOXBoolean VOXCdrTypeCode_get_member_countFunc(const struct VOXCdrTypeCode *tc, uint32_t *count);
/* Member count, 0 when unreadable. */
VOXDllExport uint32_t VOXCdrTypeCode_get_member_count(const struct VOXCdrTypeCode *tc);
VOXDllExport const char *VOXCdrTypeCode_get_member_nameFunc(const struct VOXCdrTypeCode *tc, uint32_t index);
/* The member record of an in-memory TypeCode (NULL for the serialized form). */
VOXDllExport struct VOXCdrTypeCodeMember *VOXCdrTypeCode_get_member(const struct VOXCdrTypeCode *tc, uint32_t index);
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCode_get_member_typeFunc(const struct VOXCdrTypeCode *tc, uint32_t index);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_representation_count(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint16_t *count);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_representation_id(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint32_t rep, int32_t *id);
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCode_get_representation_type(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint32_t rep);
VOXDllExport VOXBoolean VOXCdrTypeCode_is_representation_pointer(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint32_t rep, VOXBoolean *isPointer);
VOXDllExport VOXBoolean VOXCdrTypeCode_is_representation_bitfield(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint32_t rep, VOXBoolean *isBitfield);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_representation_bitfield_bits(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint32_t rep, int16_t *bits);
VOXDllExport VOXBoolean VOXCdrTypeCode_is_member_pointer(
        const struct VOXCdrTypeCode *tc, uint32_t index, VOXBoolean *isPointer);
VOXDllExport VOXBoolean VOXCdrTypeCode_is_member_bitfield(
        const struct VOXCdrTypeCode *tc, uint32_t index, VOXBoolean *isBitfield);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_member_bitfield_bits(
        const struct VOXCdrTypeCode *tc, uint32_t index, int16_t *bits);
VOXDllExport VOXBoolean VOXCdrTypeCode_is_member_key(const struct VOXCdrTypeCode *tc, uint32_t index, VOXBoolean *isKey);
/* FALSE (as the answer) for every union member. */
VOXDllExport VOXBoolean VOXCdrTypeCode_is_member_required(
        const struct VOXCdrTypeCode *tc, uint32_t index, VOXBoolean *isRequired);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_member_flags(const struct VOXCdrTypeCode *tc, uint32_t index, uint8_t *flags);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_member_visibility(
        const struct VOXCdrTypeCode *tc, uint32_t index, int16_t *visibility);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_member_ordinal(const struct VOXCdrTypeCode *tc, uint32_t index, int32_t *ordinal);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_member_label_count(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint32_t *count);
VOXDllExport VOXBoolean VOXCdrTypeCode_get_member_label(
        const struct VOXCdrTypeCode *tc, uint32_t index, uint32_t labelIndex, int32_t *label);
/* Union: the member listing the label (the default member when none does, -1 when there is no
 * default); enum: the enumerator with that ordinal (-1 when none). FALSE when unreadable. */
VOXDllExport VOXBoolean VOXCdrTypeCode_find_member_by_label(
        const struct VOXCdrTypeCode *tc, int32_t *index, int32_t label);
/* Keyed: some member (of the type or its bases) is a key; an alias answers for its target. */
VOXDllExport VOXBoolean VOXCdrTypeCode_is_keyed(const struct VOXCdrTypeCode *tc, VOXBoolean *keyed);

/* Structural equality: kind, flags, names, bounds, members and annotations, through nested types.
 * Both forms compare equal when they describe the same type. FALSE when it cannot compare (a
 * recursive in-memory TypeCode, no memory). */
VOXDllExport VOXBoolean VOXCdrTypeCode_equal(
        const struct VOXCdrTypeCode *left, const struct VOXCdrTypeCode *right, VOXBoolean *equal);

/* Cycle guard: TRUE when tc is the source of a node of the chain starting at node; stores that
 * node's result when `result` is given. */
VOXDllExport VOXBoolean VOXCdrTypeCode_isResourceVisited(
        const struct VOXCdrTypeCode *tc, const struct VOXCdrTypeCodeNode *node, struct VOXCdrTypeCode **result);

/* Serialized form. */
/* Size of the serialized block of tc when written at stream offset `start` (alignment padding
 * included); 0 when tc cannot be serialized (NULL, recursive, inconsistent). */
VOXDllExport uint32_t VOXCdrTypeCode_get_serialized_size(uint32_t start, const struct VOXCdrTypeCode *tc);
/* New block of `length` bytes (zero-filled, not yet a valid TypeCode until filled). */
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCode_create_stream(uint32_t length);
/* Checks that a caller's buffer of `length` bytes can hold a serialized TypeCode. */
VOXDllExport VOXBoolean VOXCdrTypeCode_initialize_stream(void *buffer, uint32_t length);
/* Copies the serialized TypeCode `source` (or serializes the in-memory one) into `destination`,
 * which must be large enough (VOXCdrTypeCode_get_stream_length / get_serialized_size). */
VOXDllExport VOXBoolean VOXCdrTypeCode_copy_stream(struct VOXCdrTypeCode *destination, const struct VOXCdrTypeCode *source);
/* Writes tc (either form) into the stream at its position aligned to 4, in the stream's byte order;
 * stores the bytes written (padding excluded) in *length when given. */
VOXDllExport VOXBoolean VOXCdrTypeCode_serialize(
        const struct VOXCdrTypeCode *tc, struct VOXCdrStream *stream, uint32_t *length);
/* Reads a serialized TypeCode from the stream (its byte order), checking every field: kinds, flag
 * bits, lengths, counts and nesting depth. Returns a new host-order block or NULL. */
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCode_deserialize(struct VOXCdrStream *stream);
/* Serialized copy of an in-memory TypeCode (or copy of a serialized one); NULL on failure. */
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCode_create_serialized(const struct VOXCdrTypeCode *tc);
/* Releases a serialized block (in-memory records are released by the API library's factory). */
VOXDllExport void VOXCdrTypeCode_delete_stream(struct VOXCdrTypeCode *tc);

/* Annotations. */
/* Defaults: no default/min/max value, representation mask 5 (XCDR and XCDR2), distribution kind 2,
 * not observable, no resource, serialize flag 1. kindWord is the owner's kind word (unused). */
VOXDllExport VOXBoolean VOXXCdrTypeCodeAnnotations_initialize(
        struct VOXXCdrTypeCodeAnnotations *annotations, uint32_t kindWord);
/* Releases the strings the record owns and clears them; a second call does nothing more. */
VOXDllExport void VOXXCdrTypeCodeAnnotations_finalize(struct VOXXCdrTypeCodeAnnotations *annotations);
/* Deep copy into a record that owns nothing (an initialized or finalized one). */
VOXDllExport VOXBoolean VOXXCdrTypeCodeAnnotations_copy(
        struct VOXXCdrTypeCodeAnnotations *destination, const struct VOXXCdrTypeCodeAnnotations *source);
/* Sets an annotation value (strings are copied). FALSE for an unknown kind or no memory. */
VOXDllExport VOXBoolean VOXXCdrAnnotationValue_set(
        struct VOXXCdrAnnotationValue *value, int32_t kind, const union VOXXCdrAnnotationValueSlot *slot);
/* Prepares the type annotations of an in-memory TypeCode whose kind, name and members are set: an
 * enum without default value gets its first enumerator's ordinal. FALSE for the serialized form. */
VOXDllExport VOXBoolean VOXCdrTypeCode_initializeAnnotations(struct VOXCdrTypeCode *tc);
/* Copies the type annotations (or those of member `index`) of source, either form, into the
 * in-memory destination (finalizing what it held). */
VOXDllExport VOXBoolean VOXCdrTypeCode_copyAnnotations(
        struct VOXCdrTypeCode *destination, const struct VOXCdrTypeCode *source);
VOXDllExport VOXBoolean VOXCdrTypeCode_copyMemberAnnotations(
        struct VOXCdrTypeCode *destination, const struct VOXCdrTypeCode *source, uint32_t index);

/* Member records (in-memory form). */
VOXDllExport const char *VOXCdrTypeCodeMember_get_name(const struct VOXCdrTypeCodeMember *member);
VOXDllExport struct VOXCdrTypeCode *VOXCdrTypeCodeMember_get_type(const struct VOXCdrTypeCodeMember *member);
VOXDllExport VOXBoolean VOXCdrTypeCodeMember_get_id(
        const struct VOXCdrTypeCodeMember *member, uint32_t rep, int32_t *id);
VOXDllExport VOXBoolean VOXCdrTypeCodeMember_is_required(const struct VOXCdrTypeCodeMember *member, VOXBoolean *value);
VOXDllExport VOXBoolean VOXCdrTypeCodeMember_is_key(const struct VOXCdrTypeCodeMember *member, VOXBoolean *value);
VOXDllExport VOXBoolean VOXCdrTypeCodeMember_is_pointer(const struct VOXCdrTypeCodeMember *member, VOXBoolean *value);
VOXDllExport VOXBoolean VOXCdrTypeCodeMember_is_bitfield(const struct VOXCdrTypeCodeMember *member, VOXBoolean *value);
/* Prepares a member's annotations once its type is set (they were initialized with the record). */
VOXDllExport VOXBoolean VOXCdrTypeCodeMember_initializeAnnotations(struct VOXCdrTypeCodeMember *member);
/* Stores union case labels: one label in the single-label field, two or more in an array (copied
 * when `copy`, else the caller's array is taken over). FALSE when it cannot allocate. */
VOXDllExport VOXBoolean VOXCdrTypeCodeMember_set_labels(
        struct VOXCdrTypeCodeMember *member, const int32_t *labels, uint32_t count, VOXBoolean copy);

VOX_EXTERN_C_END

#endif
