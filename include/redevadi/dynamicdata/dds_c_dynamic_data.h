/* The part of dynamic data that the type plug-ins print through: a sample of a type filled from a
 * CDR buffer and rendered in a print format. */
#ifndef redevadi_dynamicdata_dds_c_dynamic_data_h
#define redevadi_dynamicdata_dds_c_dynamic_data_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/typecode/dds_c_print_format.h"
#include "redevadi/typecode/dds_c_typecode.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_engine.h"

typedef struct DDS_DynamicData DDS_DynamicData;

DDS_EXTERN_C_BEGIN

/* A sample of the type; NULL on failure (a NULL type code, a NULL or inconsistent property is
 * logged). The type code must outlive the sample. */
DDSCDllExport DDS_DynamicData *DDS_DynamicData_new(const DDS_TypeCode *type,
                                                   const struct DDS_DynamicDataProperty_t *property);
DDSCDllExport void DDS_DynamicData_delete(DDS_DynamicData *self);
/* Fills the sample from a buffer that starts with its encapsulation header; the buffer is checked
 * against the type and copied. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData_from_cdr_buffer(DDS_DynamicData *self, const char *buffer,
                                                               DDS_UnsignedLong length);
/* Renders the sample: with a text of at least its length + 1 bytes, writes it and gives OK; with a
 * NULL text sets *text_size to the length + 1 and gives OK; with a smaller text sets *text_size and
 * gives OUT_OF_RESOURCES. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format(
        const DDS_DynamicData *self, char *text, DDS_UnsignedLong *text_size, struct DDS_PrintFormat format);

/* The same rendering of a dynamic data engine's sample (text, XML or JSON by the format). */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_to_string_w_format_engine(
        const DDS_DynamicData2 *sample, char *text, DDS_UnsignedLong *text_size, struct DDS_PrintFormat format);
/* Sets the members a JSON document names (what the JSON format prints: structures and unions as
 * objects, the discriminator under "$discriminator", arrays and sequences as arrays, enumerations by
 * name or value, characters as one-character strings; null unsets an optional member). Members the
 * document does not name keep their values. Malformed JSON, a member the type does not have, a value
 * of the wrong JSON kind or outside the member's range: BAD_PARAMETER, and the sample is unchanged. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataFormatter_from_json_engine(DDS_DynamicData2 *sample, const char *json);

DDS_EXTERN_C_END

#endif
