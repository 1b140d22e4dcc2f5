/* Save context of the XML engine: where saved text goes, how deep it is nested and whether saving
 * has failed.
 *
 * A context writes to a file (`fout`), into a caller's buffer (`sout` of `ssize` characters) or,
 * with both NULL, nowhere: it then only counts. The written length counts every character asked
 * for, also past the buffer's size, so that a caller can learn the size it needs (text length + 1
 * for the terminator). A buffer always holds a NUL-terminated text: the whole text when it fits,
 * else the part that fits. A zero-filled context that only names its file or buffer is valid.
 *
 * The error flag is set by a failed write (or by a saver that meets a value it cannot write); once
 * it is set, nothing more is written and savers return at once. */
#ifndef daduvoriraz_xml_save_context_h
#define daduvoriraz_xml_save_context_h

#include <stdarg.h>
#include <stdio.h>
#include "osapi/osapi_types.h"

struct VOXXMLSaveContext {
    FILE *fout;                     /* output file, or NULL */
    char *sout;                     /* output buffer, or NULL */
    uint32_t ssize;                 /* size of the output buffer in characters */
    uint32_t outputStringLength;    /* characters produced so far, terminator excluded */
    int32_t depth;                  /* nesting level of the indentation */
    int32_t error;                  /* non-zero: saving has failed */
    void *additionalInitialPeers;   /* a struct DDS_StringSeq * set by the context's owner, or NULL */
};

#define VOX_XML_SAVE_CONTEXT_INITIALIZER {NULL, NULL, 0, 0, 0, 0, NULL}

/* Text written once per depth level by VOXXMLSaveContext_indent. */
#define VOX_XML_SAVE_CONTEXT_INDENT_UNIT "   "

/* Written length reported when the text passed what 32 bits can count (the error flag is set). */
#define VOX_XML_SAVE_CONTEXT_LENGTH_OVERFLOW 0xFFFFFFFFu

VOX_EXTERN_C_BEGIN

/* Prepares a context over `buffer` (NULL: count only) of `size` characters; an empty text is
 * written into a non-empty buffer. FALSE for a NULL context or a buffer of size 0. */
VOXDllExport VOXBoolean VOXXMLSaveContext_initialize(struct VOXXMLSaveContext *self, char *buffer, uint32_t size);
/* Ends the use of a context; the text stays in the caller's buffer. */
VOXDllExport void VOXXMLSaveContext_finalize(struct VOXXMLSaveContext *self);

/* Appends printf-style text. */
VOXDllExport void VOXXMLSaveContext_freeform(struct VOXXMLSaveContext *self, const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
VOXDllExport void VOXXMLSaveContext_freeform_v(struct VOXXMLSaveContext *self, const char *format, va_list args);
/* Appends the indentation of the current depth (nothing for a depth of 0 or less). */
VOXDllExport void VOXXMLSaveContext_indent(struct VOXXMLSaveContext *self);

VOX_EXTERN_C_END

#endif
