/* The octets plug-ins' read of a whole received payload, for a reader that holds one of them:
 * the common payload (an XCDR1 header, the length, the octets) is read in place, without a
 * stream; every other payload goes through the plug-in's stream read, with its checks and lines. */
#ifndef redevadi_src_builtin_dds_c_builtin_octets_buffer_h
#define redevadi_src_builtin_dds_c_builtin_octets_buffer_h

#include <stdint.h>

#include "dave/type/dave_type_plugin.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"

DDS_EXTERN_C_BEGIN

/* TRUE when `plugin` is the octets or the keyed octets plug-in. */
DDSCDllExport DDS_Boolean DDS_OctetsPlugin_is_octets_pluginI(const struct DAVETypePlugin *plugin);

/* Fills `sample` from the payload (`length` octets with its encapsulation header) as the
 * plug-in's deserialize does over a stream set on it; `endpoint_data` is what the plug-in
 * attached for the reader. */
DDSCDllExport VOXBoolean DDS_OctetsPlugin_deserialize_bufferI(void *endpoint_data, void *sample,
                                                             const uint8_t *payload, uint32_t length);

DDS_EXTERN_C_END

#endif
