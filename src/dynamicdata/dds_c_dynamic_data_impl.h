/* Private declarations of the dynamic data handle module. */
#ifndef dynamicdata_dds_c_dynamic_data_impl_h
#define dynamicdata_dds_c_dynamic_data_impl_h

#include <stddef.h>

#include "redevadi/dynamicdata/dds_c_dynamic_data.h"

/* Type codes whose samples are DDS_DynamicData handles. A dynamic type support marks the type code
 * its plug-in hands out while the support lives, so that code that is given only that type code
 * (a content filter compiled for a topic of the type) knows the samples it is handed later are
 * handles, not records laid out as the type's generated structure. Marks are counted: a type code
 * marked twice stays marked until it is unmarked twice. Marking FALSE: NULL or out of memory
 * (logged). */
DDS_Boolean DDS_DynamicData_mark_handle_typeI(const DDS_TypeCode *type);
void DDS_DynamicData_unmark_handle_typeI(const DDS_TypeCode *type);
DDS_Boolean DDS_DynamicData_is_handle_typeI(const DDS_TypeCode *type);

DDS_EXTERN_C_BEGIN

struct VOXXMLSaveContext;
struct DDS_PrintFormat;
/* Renders the handle's sample (its engine's values when it has one, else the CDR form it read,
 * else the type's initial values) into the save context in the format. BAD_PARAMETER (logged) for
 * NULL arguments, PRECONDITION_NOT_MET for a handle without type, ERROR when the context fails or
 * the CDR form does not encode a sample of the type. */
DDS_ReturnCode_t DDS_DynamicData_printI(const DDS_DynamicData *self, struct VOXXMLSaveContext *dst,
                                        const struct DDS_PrintFormat *format);

/* Fills the engine's sample from `length` bytes of JSON (the rules of
 * DDS_DynamicDataFormatter_from_json_engine); the work copy takes `property` (NULL: the default).
 * `parsed` (may be NULL) tells whether the text was a JSON document: text that is not is logged
 * here ("parse JSON string: <text>") and gives DDS_RETCODE_BAD_PARAMETER. */
DDS_ReturnCode_t DDS_DynamicData_fill_from_jsonI(DDS_DynamicData2 *sample, const char *json, size_t length,
                                                 const struct DDS_DynamicDataProperty_t *property,
                                                 DDS_Boolean *parsed);

struct VOXJSONObject;
/* Sets, in the engine's sample, the direct member that `member_name` or `member_id` designates
 * (NULL and 0: the sample itself) from the JSON value, converted by the member's type; an object or array fills its members or elements, null makes an optional member
 * absent. `member_kind` is the kind the caller expects the member to have: a member of another
 * kind is refused (BAD_PARAMETER), except for the sample itself, which takes the document's root
 * whatever its kind. The first value that does not fit ends the walk with BAD_PARAMETER; the
 * members set before it keep their new values. `properties` is not read: values are set in place. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataParser_parse_json_node(
        DDS_DynamicData2 *sample, const struct VOXJSONObject *value, const char *member_name,
        DDS_DynamicDataMemberId member_id, DDS_TCKind member_kind,
        const struct DDS_DynamicDataJsonParserProperties_t *properties);

DDS_EXTERN_C_END

#endif
