/* The limits of the builtin data types' samples, as a participant's or an endpoint's properties
 * give them:
 *   participant: "dds.builtin_type.<type>.max_size" and, for the keyed types,
 *                "dds.builtin_type.<type>.max_key_size";
 *   writer, reader: "dds.builtin_type.<type>.alloc_size" and "dds.builtin_type.<type>.key_alloc_size";
 * <type> one of "string", "octets", "keyed_string", "keyed_octets". A value is a positive decimal
 * number: octets of an octets value, characters of a string with its NUL; 2147483647 means no
 * bound. An endpoint's own value replaces its participant's. */
#ifndef redevadi_src_builtin_dds_c_builtin_type_settings_h
#define redevadi_src_builtin_dds_c_builtin_type_settings_h

#include "dave/type/dave_type_plugin.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/qos/dds_c_property.h"

DDS_EXTERN_C_BEGIN

/* Reads the participant's (`participant` TRUE) or an endpoint's limits from `property` into
 * `sizes` (0 where not set). FALSE, with a line naming `operation` and the property, for a value
 * that is not a positive decimal number within 32 bits. */
DDSCDllExport DDS_Boolean DDS_BuiltinTypes_sizes_from_propertiesI(const struct DDS_PropertyQosPolicy *property,
                                                                 DDS_Boolean participant,
                                                                 struct DAVETypePluginBuiltinTypeSizes *sizes,
                                                                 const char *operation);

DDS_EXTERN_C_END

#endif
