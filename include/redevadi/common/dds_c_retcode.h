/* Names of the return codes and their mapping from the presentation layer's codes.
 * (DDS_ReturnCode_t itself is in dds_c_basic_types.h.) */
#ifndef redevadi_dds_c_retcode_h
#define redevadi_dds_c_retcode_h

#include "redevadi/common/dds_c_basic_types.h"

DDS_EXTERN_C_BEGIN

/* The code's name ("DDS_RETCODE_OK", ...), or "UNKNOWN"; a static text, never NULL. */
DDSCDllExport const char *DDS_ReturnCode_toString(DDS_ReturnCode_t code);
/* Prints the name between single quotes and a line feed, whatever the log masks say. */
DDSCDllExport void DDS_ReturnCode_print(DDS_ReturnCode_t code);
/* Maps a presentation-layer code (0x020D1000 + n); unknown codes give DDS_RETCODE_ERROR. */
DDSCDllExport DDS_ReturnCode_t DDS_ReturnCode_from_presentation_return_codeI(DDS_Long presentation_code);

DDS_EXTERN_C_END

#endif
