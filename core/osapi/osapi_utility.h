/* String, number and encoding utilities of the operating-system layer. */
#ifndef daduvoriraz_osapi_utility_h
#define daduvoriraz_osapi_utility_h

#include "osapi/osapi_types.h"

VOX_EXTERN_C_BEGIN

/* Bounded copies and appends: capacity counts the terminator; dst is returned on success, NULL
 * when an argument is NULL or the result does not fit (the destination is then unchanged). */
VOXDllExport char *VOXOsapiUtility_strcpy(char *dst, size_t capacity, const char *src);
VOXDllExport char *VOXOsapiUtility_strncpy(char *dst, size_t capacity, const char *src, size_t n);
VOXDllExport char *VOXOsapiUtility_strcat(char *dst, size_t capacity, const char *src);
/* C snprintf: the text is cut to size-1 characters and terminated; returns the length of the
 * whole text (so a result >= size means it was cut), negative on error or NULL format. */
VOXDllExport int VOXOsapiUtility_snprintf(char *buffer, size_t size, const char *format, ...);

/* Like strncat: appends at most n characters of src; NULL (destination unchanged) when they do
 * not fit. */
VOXDllExport char *VOXOsapiUtility_strncat(char *dst, size_t capacity, const char *src, size_t n);

/* Reads a setting into `buffer` (at most size-1 characters and a terminator; never more):
 * - from the environment variable `name` when it is set (an empty value is a value); a value that
 *   does not fit gives NULL;
 * - else, when fileName is given, from that file: each line is trimmed of blanks, empty lines and
 *   lines starting with '#' are skipped, `secondSeparator` (when not 0) inside a line is read as
 *   `separator`, and the lines are joined with `separator` (with separator 0 only the first line
 *   is read). Entries that no longer fit are dropped whole and the drop is logged; a file
 *   without any entry gives no value.
 * Returns buffer, or NULL when neither gives a value (or an argument is NULL / size is 0). */
VOXDllExport char *VOXOsapi_envVarOrFileGet(char *buffer, size_t size, const char *name,
                                            const char *fileName, char separator, char secondSeparator);

/* Removes leading and trailing blanks (space, tab, CR, LF, VT, FF) in place; returns text
 * (NULL for NULL). */
VOXDllExport char *VOXOsapiUtility_strTrim(char *text);

/* Whole-text number conversions. Blanks around the number are allowed, anything else is not.
 * TRUE with *out set on success. FALSE otherwise, with errno EINVAL (not a number, NULL argument,
 * bad base) or ERANGE (out of range; *out then holds the nearest limit). Integers are decimal
 * (strtoull: base 10 or 16, "0x" allowed in base 16); unsigned conversions refuse a minus sign.
 * strtod accepts what C strtod does, including "inf" and "nan", which the caller can detect. */
VOXDllExport VOXBoolean VOXOsapiUtility_strtol(const char *text, int32_t *out);
VOXDllExport VOXBoolean VOXOsapiUtility_strtoul(const char *text, uint32_t *out);
VOXDllExport VOXBoolean VOXOsapiUtility_strtoll(const char *text, int64_t *out);
VOXDllExport VOXBoolean VOXOsapiUtility_strtoull(const char *text, uint64_t *out, int base);
VOXDllExport VOXBoolean VOXOsapiUtility_strtod(const char *text, double *out);

/* UTF-8 and UTF-16 helpers. */
/* Length (> 0) of the valid UTF-8 sequence that starts at text, else 0 (-1 when text is NULL). */
VOXDllExport int VOXOsapiUtility_stringUtf8ValidateChar(const char *text);
/* Decodes one code point; returns the bytes used (>= 1, an invalid byte counts as one byte and
 * gives U+FFFD). */
VOXDllExport int VOXOsapiUtility_stringUtf8ToCodepoint(const char *text, uint32_t *codepoint);
/* Converts NUL-terminated UTF-8 to UTF-16 units. With dst NULL returns the number of units needed
 * (without terminator); negative on invalid input or when dstCapacity (units, terminator
 * included) is too small. */
VOXDllExport int VOXOsapiUtility_stringUtf8ToUtf16(const char *src, uint16_t *dst, size_t dstCapacity);
/* Splits a code point above 0xFFFF into its surrogates; 0 when it is not such a code point. */
VOXDllExport int VOXOsapiUtility_stringUtf16ToSurrogatePair(uint32_t codepoint, uint16_t *high, uint16_t *low);

/* Base64 (RFC 4648, standard alphabet, with '=' padding).
 * Encode: the text of `length` bytes, NUL-terminated, from VOXOsapiHeap_malloc (release with
 * VOXOsapiHeap_free); NULL when bytes is NULL with a non-zero length, flags is not 0, or memory
 * runs out. Decode: the bytes of `text` from VOXOsapiHeap_malloc (at least one byte is allocated,
 * also for an empty text) with *length set to their count; NULL (and *length 0) for NULL
 * arguments, a character outside the alphabet, padding that is not at the end or a final group of
 * one character. Blanks and line breaks are skipped and the closing '=' characters may be left
 * out. */
VOXDllExport char *VOXOsapiUtility_base64Encode(const void *bytes, size_t length, int flags);
VOXDllExport unsigned char *VOXOsapiUtility_base64DecodeChars(uint32_t *length, const char *text);

VOX_EXTERN_C_END

/* Integer readers that stop at the first character that cannot continue the number, and the
 * path of an open file. */
#include <stdio.h>

VOX_EXTERN_C_BEGIN

/* Reads a 32-bit integer at the start of text in base 10 or 16: blanks are skipped, then an
 * optional sign, then (base 16 only) an optional "0x"/"0X", then at least one digit of the base;
 * the characters after the digits are left unread. When end is not NULL it receives the address
 * of the first unread character (text itself when nothing was read).
 * Non-zero with *destination set on success; errno is then 0, or ERANGE when the number lies
 * outside the destination's range and *destination holds the nearest limit (for the unsigned
 * reader a negative number gives 0). 0, with *destination unchanged and errno EINVAL, when no
 * valid digit is found ("0x" without a hexadecimal digit included), an argument is NULL or the
 * base is neither 10 nor 16. */
VOXDllExport int VOXOsapiUtility_strtolWithBase(const char *text, char **end, int32_t *destination, int base);
VOXDllExport int VOXOsapiUtility_strtoulWithBase(const char *text, char **end, uint32_t *destination, int base);

/* Whether VOXOsapiUtility_getFilePath can tell the path of an open file on this system. */
VOXDllExport VOXBoolean VOXOsapiUtility_isGetFilePathSupported(void);
/* Writes the absolute path of the open file into buffer (size bytes, terminator included; the
 * callers pass at most 512). FALSE, with buffer holding the empty text when size > 0, when an
 * argument is NULL, the system cannot tell the path or the path does not fit. */
VOXDllExport VOXBoolean VOXOsapiUtility_getFilePath(FILE *file, char *buffer, size_t size);

VOX_EXTERN_C_END

#endif
