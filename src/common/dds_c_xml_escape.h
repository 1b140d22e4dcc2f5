/* Writing text into XML: the five special characters as entities (element text and attribute
 * values alike). */
#ifndef REDEVADI_SRC_COMMON_DDS_C_XML_ESCAPE_H
#define REDEVADI_SRC_COMMON_DDS_C_XML_ESCAPE_H

struct VOXXMLSaveContext;

/* Writes `text` with '"', '&', '\'', '<' and '>' replaced by their entities; NULL writes nothing. */
void DDS_XMLHelper_writeEscapedI(struct VOXXMLSaveContext *context, const char *text);

#endif
