/* Text-to-value converters, bit masks and element lookups shared by the XML tag classes.
 *
 * Converters write into a caller's value and report a failure by logging it (with the line of the
 * document being read, when there is one) and setting the parse context's error flag; the engine
 * then ends the parse. Words compare case-insensitively; every constant is also accepted without
 * its "DDS_" prefix; numbers are decimal or, after "0x"/"0X", hexadecimal. */
#ifndef redevadi_xml_dds_c_xml_converters_h
#define redevadi_xml_dds_c_xml_converters_h

#include "xml/dds_c_xml_object.h"

/* One row of a name-to-bit table; the names of an unsupported row are recognized, warned about
 * and not applied. */
struct DDS_XMLHelperMaskEntry {
    DDS_UnsignedLong value;
    DDS_Long name_count;
    const char *names[3];
    DDS_Boolean unsupported;
};

#define DDS_XML_HELPER_MASK_TEXT_MAX 2048
#define DDS_XML_THREAD_PRIORITY_SYMBOLIC (-9999999)

DDS_EXTERN_C_BEGIN

DDSCDllExport void DDS_XMLHelper_str_to_boolean(DDS_Boolean *value, const char *str, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLHelper_str_to_int(DDS_Long *value, const char *str, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLHelper_str_to_int_with_interval(DDS_Long *value, const char *str, DDS_Long lower,
                                                          DDS_Long upper, DDS_XMLContext *context);
DDSCDllExport void DDS_XMLHelper_str_to_unsigned_int(DDS_UnsignedLong *value, const char *str,
                                                     DDS_XMLContext *context);
DDSCDllExport void DDS_XMLHelper_str_to_double(DDS_Double *value, const char *str, DDS_XMLContext *context);
/* Data representation id; TRUE when a value was stored. */
DDSCDllExport DDS_Boolean DDS_XMLHelper_strToShort(DDS_Short *value, const char *str, DDS_XMLContext *context);

/* OR-s the bits named by "a | b | ..." into *mask. context may be NULL. */
DDSCDllExport DDS_Boolean DDS_XMLHelper_get_bitmask_values(DDS_UnsignedLong *mask, const char *name,
                                                           const char *text,
                                                           const struct DDS_XMLHelperMaskEntry *entries,
                                                           int entry_count, DDS_XMLContext *context);
DDSCDllExport DDS_Boolean DDS_XMLHelper_str_to_thread_settings_kind_mask(DDS_UnsignedLong *mask, const char *name,
                                                                         const char *text,
                                                                         DDS_XMLContext *context);
DDSCDllExport DDS_UnsignedLong DDS_XMLHelper_data_representation_mask_from_str(const char *name,
                                                                               const char *text);

/* Cut the text at its first ',' (or '|') and return what follows, or NULL when there is none. */
DDSCDllExport char *DDS_XMLHelper_separateFirstElementFromCommaSeparatedList(char *text);
DDSCDllExport char *DDS_XMLHelper_separateFirstElementFromMask(char *text);

DDSCDllExport int DDS_XMLContext_get_current_line_number(DDS_XMLContext *context);
DDSCDllExport const char *DDS_XMLHelper_get_attribute_value(const char **attr_list, const char *name);
DDSCDllExport const char *DDS_XMLHelper_get_qualified_base_name(DDS_XMLObject *self);
DDSCDllExport DDS_Boolean DDS_XMLHelper_is_parent_and_child(DDS_XMLObject *parent, DDS_XMLObject *child);
DDSCDllExport DDS_XMLObject *DDS_XMLHelper_get_child_by_name(DDS_XMLObject *self, const char *name);
DDSCDllExport DDS_XMLObject *DDS_XMLHelper_get_child_by_name_and_tag(DDS_XMLObject *self, const char *name,
                                                                     const char *tag);
DDSCDllExport DDS_XMLObject *DDS_XMLHelper_lookupXmlTypeCode(DDS_XMLObject *root, const char *name);
DDSCDllExport void DDS_XMLHelper_print_xml_tree(DDS_XMLObject *self, int depth);

DDS_EXTERN_C_END

#endif
