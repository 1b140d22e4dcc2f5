/* Writers of XML text into the core's save context.
 *
 * Conventions of every writer:
 *  1. A value is written only when it differs from its base; a NULL base means "always write".
 *  2. Every element is on a line of its own, indented by the save context's depth.
 *  3. A writer with an in_comment flag that is TRUE wraps its element in the lines "<!--" and "-->",
 *     so that the value is shown but not read back.
 *  4. Nothing is written once the save context's error flag is set.
 *
 * Tag flags (DDS_XMLHelper_save_tag): 0x8 lowers the depth first, 0x1 writes the indentation,
 * 0x10 makes a closing tag, 0x2 ends the line after '>', 0x4 raises the depth afterwards.
 * 7 opens a block, 27 closes it; 1 opens a value element on its line, 18 closes it. */
#ifndef redevadi_dds_c_xml_helper_h
#define redevadi_dds_c_xml_helper_h

#include "redevadi/common/dds_c_basic_types.h"

struct VOXXMLSaveContext;
struct DDS_SequenceNumber_t;
struct DDS_OctetSeq;
struct DDS_ShortSeq;
struct DDS_LongSeq;
struct DDS_StringSeq;

#define DDS_XML_TAG_FLAG_INDENT     0x01
#define DDS_XML_TAG_FLAG_NEWLINE    0x02
#define DDS_XML_TAG_FLAG_INDENT_UP  0x04
#define DDS_XML_TAG_FLAG_INDENT_DOWN 0x08
#define DDS_XML_TAG_FLAG_CLOSE      0x10

#define DDS_XML_TAG_OPEN_BLOCK  7
#define DDS_XML_TAG_CLOSE_BLOCK 27
#define DDS_XML_TAG_OPEN_VALUE  1
#define DDS_XML_TAG_CLOSE_VALUE 18

DDS_EXTERN_C_BEGIN

DDSCDllExport void DDS_XMLHelper_save_tag_parameterized(int flags, struct VOXXMLSaveContext *context,
                                                        const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
DDSCDllExport void DDS_XMLHelper_save_tag(const char *tag, int flags, struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_XMLHelper_save_comment_open(struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_comment_close(struct VOXXMLSaveContext *context);

/* Value writers: bases by address (NULL: no base). */
DDSCDllExport void DDS_XMLHelper_save_int(const char *name, int value, const int *base,
                                          struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_short(const char *name, DDS_Short value, const DDS_Short *base,
                                            struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_unsigned_short(const char *name, DDS_UnsignedShort value,
                                                     const DDS_UnsignedShort *base,
                                                     struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_unsigned_long(const char *name, DDS_UnsignedLong value,
                                                    const DDS_UnsignedLong *base,
                                                    struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_unsigned_long_as_hex(const char *name, DDS_UnsignedLong value,
                                                           const DDS_UnsignedLong *base,
                                                           struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_long(const char *name, DDS_Long value, const DDS_Long *base,
                                           DDS_Boolean in_comment, struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_bool(const char *name, DDS_Boolean value, const DDS_Boolean *base,
                                           DDS_Boolean in_comment, struct VOXXMLSaveContext *context);
/* The base is a pointer value compared with the value (NULL: no base). */
DDSCDllExport void DDS_XMLHelper_save_pointer(const char *name, const void *value, const void *base,
                                              DDS_Boolean in_comment, struct VOXXMLSaveContext *context);
/* Nothing for a NULL text; the base is compared with strcmp. The five XML special characters are
 * written as character entities. */
DDSCDllExport void DDS_XMLHelper_save_string(const char *name, const char *value, const char *base,
                                             DDS_Boolean in_comment, struct VOXXMLSaveContext *context);
/* -1 (DDS_LENGTH_UNLIMITED) is written as "LENGTH_UNLIMITED". */
DDSCDllExport void DDS_XMLHelper_save_length(const char *name, DDS_Long value, const DDS_Long *base,
                                             DDS_Boolean in_comment, struct VOXXMLSaveContext *context);

/* The octets as decimal numbers joined by ",". A base (NULL: none) of the same length and octets
 * suppresses the element; length 0 writes an empty element. */
DDSCDllExport void DDS_XMLHelper_save_octet_array(const char *name, const DDS_Octet *value, DDS_Long length,
                                                  const DDS_Octet *base, DDS_Long base_length,
                                                  struct VOXXMLSaveContext *context);

/* The octets as one value element, as the array writer; nothing for an empty sequence. */
DDSCDllExport void DDS_XMLHelper_save_octet_seq(const char *name, const struct DDS_OctetSeq *value,
                                                const struct DDS_OctetSeq *base, struct VOXXMLSaveContext *context);
/* A block holding one "element" per item (an empty sequence gives an empty block). */
DDSCDllExport void DDS_XMLHelper_save_short_seq(const char *name, const struct DDS_ShortSeq *value,
                                                const struct DDS_ShortSeq *base, struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_long_seq(const char *name, const struct DDS_LongSeq *value,
                                               const struct DDS_LongSeq *base, struct VOXXMLSaveContext *context);
/* With in_comment TRUE the whole block is inside one XML comment. */
DDSCDllExport void DDS_XMLHelper_save_string_seq(const char *name, const struct DDS_StringSeq *value,
                                                 const struct DDS_StringSeq *base, DDS_Boolean in_comment,
                                                 struct VOXXMLSaveContext *context);

/* A block with the value elements "high" and "low". */
DDSCDllExport void DDS_XMLHelper_save_sequence_number(const char *name, const struct DDS_SequenceNumber_t *value,
                                                      const struct DDS_SequenceNumber_t *base,
                                                      struct VOXXMLSaveContext *context);

/* Document frame: the XML declaration (which raises the depth), the opening and closing "dds". */
DDSCDllExport void DDS_XMLHelper_save_xmlHeader(struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_ddsHeader(struct VOXXMLSaveContext *context);
DDSCDllExport void DDS_XMLHelper_save_ddsFooter(struct VOXXMLSaveContext *context);

DDS_EXTERN_C_END

#endif
