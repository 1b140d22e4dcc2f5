/* Sequences of library-owned texts: DDS_StringSeq (elements DDS_String) and DDS_WstringSeq
 * (elements DDS_Wstring).
 *
 * Both have all operations of generic/dds_c_sequence_TSeq.h, including the three memory-manager
 * operations; DDS_StringSeq also has equals. An owned sequence owns the text of every one of its
 * slots: new slots are NULL, copies replace the destination's text (and fail at a NULL source
 * text), finalize frees. NULL is a legal element value; growing or shrinking a sequence keeps the
 * kept elements as they are, NULL ones included. A loaned sequence never frees the lender's texts. */
#ifndef redevadi_dds_c_string_sequences_h
#define redevadi_dds_c_string_sequences_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

DDS_EXTERN_C_BEGIN

DDS_SEQUENCE(DDS_StringSeq, DDS_String)
DDS_SEQUENCE_EQUALS(DDS_StringSeq)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_StringSeq, DDS_String)

DDS_SEQUENCE(DDS_WstringSeq, DDS_Wstring)
DDS_SEQUENCE_MEMORY_MANAGER(DDS_WstringSeq, DDS_Wstring)

/* Appends a duplicate of text; a full owned sequence grows by exactly one slot. A NULL text leaves
 * a NULL last element and gives FALSE. */
DDSCDllExport DDS_Boolean DDS_StringSeq_addElement(struct DDS_StringSeq *self, const char *text);

/* Writes the elements joined by delimiter into buffer. Needs one byte beyond the final text ("a"
 * and "b" joined by ',' need a size of 5). DDS_RETCODE_BAD_PARAMETER for a NULL element,
 * DDS_RETCODE_OUT_OF_RESOURCES when the buffer is too small; on failure the buffer holds the empty
 * text. */
DDSCDllExport DDS_ReturnCode_t DDS_StringSeq_to_delimited_string(const struct DDS_StringSeq *self, char *buffer,
                                                                 size_t size, char delimiter);
/* The same into a new buffer of (sum of element lengths + 1) + 2 bytes, stored at *result (free it
 * as a heap array of char); *size receives the allocated size. With delimiter 0 the texts are
 * packed one after another, each with its terminator, followed by one more zero byte. */
DDSCDllExport DDS_ReturnCode_t DDS_StringSeq_to_delimited_string_w_alloc(const struct DDS_StringSeq *self,
                                                                         char **result, size_t *size,
                                                                         char delimiter);
/* Splits text at delimiter into the sequence; a trailing delimiter yields a final empty element. A
 * NULL or empty text gives an empty sequence. An owned sequence reuses its slots' text blocks; a
 * loaned one copies each token into the text its slot already holds. */
DDSCDllExport DDS_ReturnCode_t DDS_StringSeq_from_delimited_string(struct DDS_StringSeq *self, const char *text,
                                                                   char delimiter);
/* Fills the sequence with duplicates of count texts (NULL entries stay NULL); count 0 leaves the
 * sequence untouched. */
DDSCDllExport DDS_Boolean DDS_StringSeq_from_string_array(struct DDS_StringSeq *self, const char *const *array,
                                                          DDS_Long count);
/* TRUE when an element within the length is NULL. */
DDSCDllExport DDS_Boolean DDS_StringSeq_contains_null_strings(const struct DDS_StringSeq *self);
/* TRUE when an element within the length is the empty text (NULL does not count as empty). */
DDSCDllExport DDS_Boolean DDS_StringSeq_contains_empty_strings(const struct DDS_StringSeq *self);
/* Fills the sequence from the environment variable `name` (at most 4095 characters), else from
 * the file file_name when given, split at delimiter. DDS_RETCODE_NO_DATA when neither gives a
 * value or the value cannot be stored. */
DDSCDllExport DDS_ReturnCode_t DDS_StringSeq_from_environment_variable_or_file(
        struct DDS_StringSeq *self, const char *name, const char *file_name, char delimiter,
        char second_separator);

DDS_EXTERN_C_END

#endif
