/* The type plug-in slots every interpreted plug-in shares (see the header). */
#include "builtin/dds_c_interpreted_plugin.h"

#include "cdr/cdr_stream.h"
#include "common/dds_log.h"
#include "dave/common/dave_types.h"
#include "osapi/osapi_heap.h"

namespace {

#define INTERPRETED_LOG(TEMPLATE, ...) DDSLog_exception(DDS_SUBMODULE_MASK_BUILTINTYPES, TEMPLATE, __VA_ARGS__)

/* The participant data: the core's record first (its programs pointer), then the programs compiled
 * for this participant. */
struct ParticipantData {
    DAVETypePluginDefaultParticipantData base;
    VOXXCdrInterpreterPrograms programs;
};

DAVETypePluginDefaultEndpointData *endpointOf(void *ed)
{
    return static_cast<DAVETypePluginDefaultEndpointData *>(ed);
}

void *onParticipantAttached(void *, const void *, VOXBoolean, void *, VOXCdrTypeCode *typeCode)
{
    auto *pd = static_cast<ParticipantData *>(VOXOsapiHeap_calloc(1, sizeof(ParticipantData)));
    if (pd == nullptr) {
        INTERPRETED_LOG(DDS_LOG_CREATE_FAILURE_s, "participant data");
        return nullptr;
    }
    VOXXCdrInterpreterProgramsGenProperty property;
    VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
    if (typeCode == nullptr ||
        !VOXXCdrInterpreterPrograms_initialize(&pd->programs, typeCode, &property, VOX_XCDR_PROGRAM_ALL)) {
        VOXXCdrInterpreterPrograms_finalize(&pd->programs);
        VOXOsapiHeap_free(pd);
        INTERPRETED_LOG(DDS_LOG_CREATE_FAILURE_s, "participant data");
        return nullptr;
    }
    pd->base.programs = &pd->programs;
    return pd;
}

void onParticipantDetached(void *pd)
{
    auto *data = static_cast<ParticipantData *>(pd);
    if (data != nullptr) {
        VOXXCdrInterpreterPrograms_finalize(&data->programs);
        VOXOsapiHeap_free(data);
    }
}

void *onEndpointAttached(void *pd, const DAVETypePluginEndpointInfo *info, VOXBoolean, void *, void *)
{
    if (pd == nullptr) {
        INTERPRETED_LOG(DDS_LOG_CREATE_FAILURE_s, "endpoint data");
        return nullptr;
    }
    auto *ed = static_cast<DAVETypePluginDefaultEndpointData *>(
            VOXOsapiHeap_calloc(1, sizeof(DAVETypePluginDefaultEndpointData)));
    if (ed == nullptr) {
        INTERPRETED_LOG(DDS_LOG_CREATE_FAILURE_s, "endpoint data");
        return nullptr;
    }
    ed->participantData = &static_cast<ParticipantData *>(pd)->base;
    ed->typePlugin = info != nullptr ? info->typePlugin : nullptr;
    VOXXCdrProgramContext_initialize(&ed->programContext);
    ed->programContext.endpointData = ed;
    VOXBoolean overflow = VOX_FALSE;
    ed->maxSerializedSampleSize = DAVETypePlugin_interpretedGetSerializedSampleMaxSize(
            ed, &overflow, VOX_TRUE, VOX_CDR_ENCAPSULATION_ID_CDR_LE, 0);
    return ed;
}

void onEndpointDetached(void *ed)
{
    VOXOsapiHeap_free(ed);
}

VOXBoolean deserialize(void *ed, void **sample, VOXBoolean *, VOXCdrStream *stream, VOXBoolean deencapsulate,
                       VOXBoolean deserializeSample, void *qos)
{
    if (sample == nullptr || *sample == nullptr) {
        return VOX_FALSE;
    }
    return DAVETypePlugin_interpretedDeserialize(endpointOf(ed), *sample, stream, deencapsulate, deserializeSample,
                                                 qos);
}

uint32_t maxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t alignment)
{
    VOXBoolean overflow = VOX_FALSE;
    return DAVETypePlugin_interpretedGetSerializedSampleMaxSize(endpointOf(ed), &overflow, include, id, alignment);
}

uint32_t minSize(void *ed, VOXBoolean include, uint16_t id, uint32_t alignment)
{
    return DAVETypePlugin_interpretedGetSerializedSampleMinSize(endpointOf(ed), include, id, alignment);
}

uint32_t keyMaxSize(void *ed, VOXBoolean include, uint16_t id, uint32_t alignment)
{
    VOXBoolean overflow = VOX_FALSE;
    return DAVETypePlugin_interpretedGetSerializedKeyMaxSize(endpointOf(ed), &overflow, include, id, alignment);
}

int32_t keyedKind()
{
    return DAVE_TYPE_PLUGIN_USER_KEY;
}

int32_t unkeyedKind()
{
    return DAVE_TYPE_PLUGIN_NO_KEY;
}

/* The plug-in whose sample slots make, free and copy key holders. */
const DAVETypePlugin *samplePluginOf(void *ed)
{
    DAVETypePluginDefaultEndpointData *data = endpointOf(ed);
    return data != nullptr ? data->typePlugin : nullptr;
}

/* A key holder is a whole sample: the key members are what matters. */
void *getKey(void *ed, void **)
{
    const DAVETypePlugin *plugin = samplePluginOf(ed);
    return plugin != nullptr && plugin->createSample != nullptr ? plugin->createSample(ed) : nullptr;
}

void returnKey(void *ed, void *key, void *)
{
    const DAVETypePlugin *plugin = samplePluginOf(ed);
    if (plugin != nullptr && plugin->deleteSample != nullptr) {
        plugin->deleteSample(ed, key);
    }
}

VOXBoolean copyThroughPlugin(void *ed, void *dst, const void *src)
{
    const DAVETypePlugin *plugin = samplePluginOf(ed);
    return plugin != nullptr && plugin->copySample != nullptr ? plugin->copySample(ed, dst, src) : VOX_FALSE;
}

VOXBoolean instanceToKey(void *ed, void *key, const void *sample)
{
    return copyThroughPlugin(ed, key, sample);
}

VOXBoolean keyToInstance(void *ed, void *sample, const void *key)
{
    return copyThroughPlugin(ed, sample, key);
}

VOXBoolean deserializeKeySample(void *ed, void *sample, VOXCdrStream *stream, VOXBoolean deencapsulate,
                                VOXBoolean deserializeKeyMembers, void *qos)
{
    return DAVETypePlugin_interpretedDeserializeKey(endpointOf(ed), sample, stream, deencapsulate,
                                                    deserializeKeyMembers, qos);
}

VOXBoolean deserializeKey(void *ed, void **sample, VOXBoolean *, VOXCdrStream *stream, VOXBoolean deencapsulate,
                          VOXBoolean deserializeKeyMembers, void *qos)
{
    return sample != nullptr && *sample != nullptr
                   ? deserializeKeySample(ed, *sample, stream, deencapsulate, deserializeKeyMembers, qos)
                   : VOX_FALSE;
}

}  // namespace

extern "C" {

void *DDS_InterpretedPlugin_on_participant_attachedI(void *registrationData, const void *participantInfo,
                                                     VOXBoolean topLevel, void *containerContext,
                                                     VOXCdrTypeCode *typeCode)
{
    return onParticipantAttached(registrationData, participantInfo, topLevel, containerContext, typeCode);
}

void DDS_InterpretedPlugin_on_participant_detachedI(void *participantData)
{
    onParticipantDetached(participantData);
}

void *DDS_InterpretedPlugin_on_endpoint_attachedI(void *participantData, const DAVETypePluginEndpointInfo *info,
                                                  VOXBoolean topLevel, void *containerContext, void *listener)
{
    return onEndpointAttached(participantData, info, topLevel, containerContext, listener);
}

void DDS_InterpretedPlugin_on_endpoint_detachedI(void *endpointData)
{
    onEndpointDetached(endpointData);
}

const VOXXCdrInterpreterPrograms *DDS_InterpretedPlugin_get_programsI(void *ed)
{
    DAVETypePluginDefaultEndpointData *data = endpointOf(ed);
    return data != nullptr && data->participantData != nullptr ? data->participantData->programs : nullptr;
}

VOXBoolean DDS_InterpretedPlugin_serializeI(void *ed, const void *sample, VOXCdrStream *stream,
                                            VOXBoolean encapsulate, uint16_t encapsulationId,
                                            VOXBoolean serializeSample, void *qos)
{
    return DAVETypePlugin_interpretedSerialize(endpointOf(ed), sample, stream, encapsulate, encapsulationId,
                                               serializeSample, qos);
}

uint32_t DDS_InterpretedPlugin_get_serialized_sample_sizeI(void *ed, VOXBoolean includeEncapsulation,
                                                           uint16_t encapsulationId, uint32_t currentAlignment,
                                                           const void *sample)
{
    return DAVETypePlugin_interpretedGetSerializedSampleSize(endpointOf(ed), includeEncapsulation, encapsulationId,
                                                             currentAlignment, sample);
}

VOXBoolean DDS_InterpretedPlugin_instance_to_keyhashI(void *ed, void *keyHash, const void *sample,
                                                      uint16_t encapsulationId)
{
    const VOXXCdrInterpreterPrograms *programs = DDS_InterpretedPlugin_get_programsI(ed);
    auto *handle = static_cast<DAVEInstanceHandle *>(keyHash);
    if (programs == nullptr || handle == nullptr || sample == nullptr) {
        return VOX_FALSE;
    }
    if (!VOXXCdrInterpreter_computeKeyHash(programs, sample, encapsulationId, handle->value)) {
        return VOX_FALSE;
    }
    handle->length = 16;
    return VOX_TRUE;
}

VOXBoolean DDS_InterpretedPlugin_serialize_keyI(void *ed, const void *sample, VOXCdrStream *stream,
                                                VOXBoolean encapsulate, uint16_t encapsulationId,
                                                VOXBoolean serializeKeyMembers, void *)
{
    if (DDS_InterpretedPlugin_get_programsI(ed) == nullptr || stream == nullptr) {
        return VOX_FALSE;
    }
    // The header of the type's encapsulation (delimited XCDR2 for an appendable type, a parameter
    // list for a mutable one), then the key members in that encoding.
    return DAVETypePlugin_interpretedSerializeKey(endpointOf(ed), sample, stream, encapsulate, encapsulationId,
                                                  serializeKeyMembers, nullptr);
}

void DDS_InterpretedPlugin_fillI(DAVETypePlugin *plugin, VOXBoolean keyed)
{
    if (plugin == nullptr) {
        INTERPRETED_LOG(DDS_LOG_BAD_PARAMETER_s, "plugin");
        return;
    }
    plugin->onParticipantAttached = onParticipantAttached;
    plugin->onParticipantDetached = onParticipantDetached;
    plugin->onEndpointAttached = onEndpointAttached;
    plugin->onEndpointDetached = onEndpointDetached;
    plugin->serialize = DDS_InterpretedPlugin_serializeI;
    plugin->deserialize = deserialize;
    plugin->getSerializedSampleMaxSize = maxSize;
    plugin->getSerializedSampleMinSize = minSize;
    plugin->getSerializedSampleSize = DDS_InterpretedPlugin_get_serialized_sample_sizeI;
    plugin->getKeyKind = keyed ? keyedKind : unkeyedKind;
    if (keyed) {
        plugin->instanceToKeyHash = DDS_InterpretedPlugin_instance_to_keyhashI;
        plugin->getKey = getKey;
        plugin->returnKey = returnKey;
        plugin->getSerializedKeyMaxSize = keyMaxSize;
        plugin->instanceToKey = instanceToKey;
        plugin->keyToInstance = keyToInstance;
        plugin->serializeKey = DDS_InterpretedPlugin_serialize_keyI;
        plugin->deserializeKey = deserializeKey;
        plugin->deserializeKeySample = deserializeKeySample;
    }
}

}  // extern "C"
