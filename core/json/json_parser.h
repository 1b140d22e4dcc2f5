/* JSON documents (RFC 8259): a parser that builds a tree of objects, and the queries over it.
 * Objects keep their members in document order; a member name may appear once per object. Depth
 * is bounded (VOX_JSON_MAX_DEPTH nested objects and arrays), so hostile input cannot exhaust the
 * stack. Strings are UTF-8 with the JSON escapes decoded (\u0000 is refused: texts are C strings;
 * so are bytes that are not well-formed UTF-8). A document takes memory linear in its text: 16
 * bytes a value or member name, and its decoded strings. */
#ifndef daduvoriraz_json_parser_h
#define daduvoriraz_json_parser_h

#include <stddef.h>

#include "osapi/osapi_types.h"

#define VOX_JSON_MAX_DEPTH 64

typedef enum VOXJSONObjectKind {
    VOX_JSON_OBJECT_KIND_OBJECT = 0,
    VOX_JSON_OBJECT_KIND_ARRAY = 1,
    VOX_JSON_OBJECT_KIND_INT = 2,     /* an integer number (no fraction, no exponent) */
    VOX_JSON_OBJECT_KIND_DOUBLE = 3,  /* any other number */
    VOX_JSON_OBJECT_KIND_STRING = 4,
    VOX_JSON_OBJECT_KIND_BOOL = 5,
    VOX_JSON_OBJECT_KIND_NULL = 6
} VOXJSONObjectKind;

struct VOXJSONObject;

VOX_EXTERN_C_BEGIN

/* The document in text[0, length) (one value, blanks around it); NULL, logged, when it is not well
 * formed (strings included: UTF-8 only), nests deeper than VOX_JSON_MAX_DEPTH, repeats a member
 * name, holds an integer outside [-2^63, 2^64) or when memory runs out. Delete the result with VOXJSONObject_delete. */
VOXDllExport struct VOXJSONObject *VOXJSONParser_parse_ex(const char *text, size_t length);
VOXDllExport void VOXJSONObject_delete(struct VOXJSONObject *self);

VOXDllExport VOXJSONObjectKind VOXJSONObject_getKind(const struct VOXJSONObject *self);
/* Members of an object, elements of an array (0 for the other kinds). */
VOXDllExport uint32_t VOXJSONObject_getChildCount(const struct VOXJSONObject *self);
/* Name of member `index` of an object; NULL for an element or an index out of range. */
VOXDllExport const char *VOXJSONObject_getChildName(const struct VOXJSONObject *self, uint32_t index);
VOXDllExport struct VOXJSONObject *VOXJSONObject_getChildAt(const struct VOXJSONObject *self, uint32_t index);
VOXDllExport struct VOXJSONObject *VOXJSONObject_getChildByName(const struct VOXJSONObject *self, const char *name);
/* An integer in [-2^63, 2^63); FALSE for another kind or a larger integer. */
VOXDllExport VOXBoolean VOXJSONObject_getIntValue(const struct VOXJSONObject *self, int64_t *value);
/* A non-negative integer below 2^64; FALSE otherwise. */
VOXDllExport VOXBoolean VOXJSONObject_getUnsignedIntValue(const struct VOXJSONObject *self, uint64_t *value);
/* Any number as a double. */
VOXDllExport VOXBoolean VOXJSONObject_getDoubleValue(const struct VOXJSONObject *self, double *value);
/* The text of a string (NUL-terminated UTF-8, owned by the object); NULL for another kind. */
VOXDllExport const char *VOXJSONObject_getStringValueEx(const struct VOXJSONObject *self);
VOXDllExport VOXBoolean VOXJSONObject_getBoolValue(const struct VOXJSONObject *self, VOXBoolean *value);

VOX_EXTERN_C_END

#endif
