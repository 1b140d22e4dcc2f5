/* Text, XML and JSON renderings of a sample information: its source time stamp, whether it
 * carries data, its instance handle and its three states. */
#ifndef redevadi_dds_c_sampleinfo_formatter_h
#define redevadi_dds_c_sampleinfo_formatter_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_sampleinfo.h"
#include "redevadi/typecode/dds_c_print_format.h"

struct VOXXMLSaveContext;

DDS_EXTERN_C_BEGIN

/* Prints self into dst with the print format. BAD_PARAMETER for NULL arguments, an invalid
 * format, or a state outside its kinds (what was printed stays). */
DDSCDllExport DDS_ReturnCode_t DDS_SampleInfoFormatter_print_w_params(const struct DDS_SampleInfo *self,
                                                                      struct VOXXMLSaveContext *dst,
                                                                      const struct DDS_PrintFormat *print_format);
/* The XML or JSON text into buffer (NULL or too small: OUT_OF_RESOURCES with *size set to the
 * length needed, terminator included). */
DDSCDllExport DDS_ReturnCode_t DDS_SampleInfoFormatter_to_xml(const struct DDS_SampleInfo *self, char *buffer,
                                                              DDS_UnsignedLong *size);
DDSCDllExport DDS_ReturnCode_t DDS_SampleInfoFormatter_to_json(const struct DDS_SampleInfo *self, char *buffer,
                                                               DDS_UnsignedLong *size);

DDS_EXTERN_C_END

#endif
