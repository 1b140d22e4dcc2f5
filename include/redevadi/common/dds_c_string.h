/* Library-owned texts.
 *
 * Every text that a record of this library owns is a DDS_String (NUL-terminated 8-bit text) or a
 * DDS_Wstring (16-bit units terminated by a zero unit), allocated, duplicated, replaced and freed
 * only through these operations, so that any module can free or replace a text another module
 * allocated. NULL is a legal value meaning "no text", distinct from the empty text.
 *
 * Allocation failures of DDS_String_alloc, DDS_String_dup, DDS_String_replaceI and
 * DDS_Wstring_alloc are not logged: the caller logs them with its own context. */
#ifndef redevadi_dds_c_string_h
#define redevadi_dds_c_string_h

#include "redevadi/common/dds_c_basic_types.h"

DDS_EXTERN_C_BEGIN

/* A block of length+1 bytes, contents unset; NULL when the heap fails. Free with DDS_String_free. */
DDSCDllExport char *DDS_String_alloc(size_t length);
/* Frees a string (NULL is accepted). */
DDSCDllExport void DDS_String_free(char *string);
/* A new copy of text; NULL for NULL or when the heap fails. */
DDSCDllExport char *DDS_String_dup(const char *text);
/* Resizes *string_ptr to length+1 bytes and stores the first `length` bytes of source (stopping at
 * its terminator and zero-filling the rest) plus a terminator at position `length`. A NULL source
 * frees *string_ptr and stores NULL. Returns the (possibly moved) string, or NULL: a NULL address,
 * a NULL source, or a heap failure (then *string_ptr keeps its old block). */
DDSCDllExport char *DDS_String_replaceI(char **string_ptr, const char *source, size_t length);
/* DDS_String_replaceI with the source's length. NULL also when the source is NULL. */
DDSCDllExport char *DDS_String_replace(char **string_ptr, const char *source);
/* Appends suffix to *string_ptr (a NULL string counts as empty). A NULL or empty suffix, or a heap
 * failure, returns the current string unchanged. NULL for a NULL address. */
DDSCDllExport char *DDS_String_append(char **string_ptr, const char *suffix);
/* Replaces without reallocating: a present string receives the source in its own block (the
 * caller guarantees the size); a NULL source drops the string without freeing it and warns about
 * the potential leak, naming function_name and field_name; a NULL string receives a duplicate. */
DDSCDllExport void DDS_String_safe_replace(char **string_ptr, const char *source,
                                           const char *function_name, const char *field_name);
/* TRUE when *string_ptr is present; else stores DDS_String_alloc(length). When that fails, logs a
 * creation failure of `description` on behalf of function_name and gives FALSE. */
DDSCDllExport DDS_Boolean DDS_String_alloc_if_necessary(char **string_ptr, size_t length,
                                                        const char *function_name,
                                                        const char *description);
/* TRUE when both are NULL or both hold identical texts. */
DDSCDllExport DDS_Boolean DDS_String_equals(const char *left, const char *right);

/* A block of (length+1) units, contents unset; NULL when the heap fails. Free with DDS_Wstring_free. */
DDSCDllExport DDS_Wchar *DDS_Wstring_alloc(DDS_UnsignedLong length);
/* Number of units before the terminator; 0 (and a log line) for NULL. */
DDSCDllExport DDS_UnsignedLong DDS_Wstring_length(const DDS_Wchar *string);
/* Copies source with its terminator into dst, which must hold it. Returns dst, or NULL. */
DDSCDllExport DDS_Wchar *DDS_Wstring_copy(DDS_Wchar *dst, const DDS_Wchar *src);
/* Stores every byte of src, terminator included, as one zero-extended unit in dst (no multi-byte
 * decoding). Returns the position just after the written terminator, or NULL. */
DDSCDllExport DDS_Wchar *DDS_Wstring_copy_and_widen(DDS_Wchar *dst, const char *src);
/* Frees a wide string (NULL is accepted). */
DDSCDllExport void DDS_Wstring_free(DDS_Wchar *string);
/* A new copy, or NULL (NULL input, or heap failure with a log line). */
DDSCDllExport DDS_Wchar *DDS_Wstring_dup(const DDS_Wchar *string);
/* A new wide string holding the widened narrow text, or NULL. */
DDSCDllExport DDS_Wchar *DDS_Wstring_dup_and_widen(const char *string);
/* Resizes *string_ptr and copies source into it; a NULL source frees it and stores NULL. Returns
 * the wide string, or NULL (NULL source, NULL address, heap failure: the old block stays). */
DDSCDllExport DDS_Wchar *DDS_Wstring_replace(DDS_Wchar **string_ptr, const DDS_Wchar *source);
/* 0 when equal; 1 when the lengths differ; else negative or positive after the first differing
 * unit (compared as unsigned 16-bit values). */
DDSCDllExport DDS_Long DDS_Wstring_cmp(const DDS_Wchar *left, const DDS_Wchar *right);

DDS_EXTERN_C_END

#endif
