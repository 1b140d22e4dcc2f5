/* Type plug-in slots over the core's XCDR interpreter, for every plug-in whose samples are records
 * laid out for it (its TypeCode carries sample access information).
 *
 * The participant data holds the interpreter programs compiled for that participant; sizes,
 * serialization, key hashes and key serialization run those programs. Key holders are whole
 * samples, made, freed and copied by the plug-in's own sample slots (found through the endpoint's
 * plug-in). A plug-in fills its table with DDS_InterpretedPlugin_fillI, then sets its own
 * createSample, deleteSample and copySample, and may wrap the named slots below with checks of its
 * own. */
#ifndef redevadi_src_builtin_dds_c_interpreted_plugin_h
#define redevadi_src_builtin_dds_c_interpreted_plugin_h

#include "cdr/cdr_interpreter.h"
#include "dave/type/dave_type_plugin.h"
#include "redevadi/common/dds_c_dll.h"

DDS_EXTERN_C_BEGIN

/* Fills every slot but createSample, deleteSample and copySample; the key slots only when `keyed`
 * (getKeyKind says which). */
DDSCDllExport void DDS_InterpretedPlugin_fillI(DAVETypePlugin *plugin, VOXBoolean keyed);

/* The attach and detach slots that DDS_InterpretedPlugin_fillI installs. */
DDSCDllExport void *DDS_InterpretedPlugin_on_participant_attachedI(void *registrationData, const void *participantInfo,
                                                                   VOXBoolean topLevel, void *containerContext,
                                                                   struct VOXCdrTypeCode *typeCode);
DDSCDllExport void DDS_InterpretedPlugin_on_participant_detachedI(void *participantData);
DDSCDllExport void *DDS_InterpretedPlugin_on_endpoint_attachedI(void *participantData,
                                                                const DAVETypePluginEndpointInfo *info,
                                                                VOXBoolean topLevel, void *containerContext,
                                                                void *listener);
DDSCDllExport void DDS_InterpretedPlugin_on_endpoint_detachedI(void *endpointData);

/* The programs of the endpoint data `ed`, or NULL. */
DDSCDllExport const VOXXCdrInterpreterPrograms *DDS_InterpretedPlugin_get_programsI(void *ed);

DDSCDllExport VOXBoolean DDS_InterpretedPlugin_serializeI(void *ed, const void *sample, struct VOXCdrStream *stream,
                                                          VOXBoolean encapsulate, uint16_t encapsulationId,
                                                          VOXBoolean serializeSample, void *qos);
DDSCDllExport uint32_t DDS_InterpretedPlugin_get_serialized_sample_sizeI(void *ed, VOXBoolean includeEncapsulation,
                                                                         uint16_t encapsulationId,
                                                                         uint32_t currentAlignment,
                                                                         const void *sample);
DDSCDllExport VOXBoolean DDS_InterpretedPlugin_instance_to_keyhashI(void *ed, void *keyHash, const void *sample,
                                                                    uint16_t encapsulationId);
DDSCDllExport VOXBoolean DDS_InterpretedPlugin_serialize_keyI(void *ed, const void *sample,
                                                              struct VOXCdrStream *stream, VOXBoolean encapsulate,
                                                              uint16_t encapsulationId,
                                                              VOXBoolean serializeKeyMembers, void *qos);

DDS_EXTERN_C_END

#endif
