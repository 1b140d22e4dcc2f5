/* Type plug-ins of the four builtin-topic data types. Their samples are made inside the process
 * from discovery records (the builtin readers never receive them serialized), so the plug-ins
 * create, copy and delete records and hash their key, the GUID of the discovered entity; a
 * serialized sample is refused. */
#include "builtin/dds_c_builtin_topic_plugin.h"

#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"

namespace {

template <typename T>
struct Ops;

#define DDS_BUILTIN_TOPIC_OPS(T)                                                                             \
    template <>                                                                                              \
    struct Ops<T> {                                                                                          \
        static T *create() { return T##PluginSupport_create_data(); }                                        \
        static void destroy(T *sample) { T##PluginSupport_destroy_data(sample); }                            \
        static bool copy(T *dst, const T *src) { return T##_copy(dst, src) != DDS_BOOLEAN_FALSE; }           \
    };
DDS_BUILTIN_TOPIC_OPS(DDS_ParticipantBuiltinTopicData)
DDS_BUILTIN_TOPIC_OPS(DDS_TopicBuiltinTopicData)
DDS_BUILTIN_TOPIC_OPS(DDS_PublicationBuiltinTopicData)
DDS_BUILTIN_TOPIC_OPS(DDS_SubscriptionBuiltinTopicData)

template <typename T>
void *createSample(void *)
{
    return Ops<T>::create();
}

template <typename T>
void deleteSample(void *, void *sample)
{
    Ops<T>::destroy(static_cast<T *>(sample));
}

template <typename T>
VOXBoolean copySample(void *, void *dst, const void *src)
{
    return dst != nullptr && src != nullptr && Ops<T>::copy(static_cast<T *>(dst), static_cast<const T *>(src))
                   ? VOX_TRUE
                   : VOX_FALSE;
}

/* The key is the record's first member in every one of the four types. */
template <typename T>
VOXBoolean instanceToKeyHash(void *, void *keyHash, const void *sample, uint16_t)
{
    if (keyHash == nullptr || sample == nullptr) {
        return VOX_FALSE;
    }
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DDS_BuiltinTopicKey_to_instance_handle(&static_cast<const T *>(sample)->key, &handle);
    auto *out = static_cast<uint8_t *>(keyHash);
    std::memcpy(out, handle.value, 16);
    const uint32_t length = 16;
    std::memcpy(out + 16, &length, sizeof(length));
    return VOX_TRUE;
}

VOXBoolean refuseSerialized(void *, void **, VOXBoolean *, VOXCdrStream *, VOXBoolean, VOXBoolean, void *)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, DDS_LOG_BAD_PARAMETER_s, "serialized builtin-topic sample");
    return VOX_FALSE;
}

int32_t keyed()
{
    return DAVE_TYPE_PLUGIN_USER_KEY;
}

template <typename T>
DAVETypePlugin *newPlugin(const char *typeName)
{
    auto *plugin = static_cast<DAVETypePlugin *>(VOXOsapiHeap_calloc(1, sizeof(DAVETypePlugin)));
    if (plugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, DDS_LOG_OUT_OF_RESOURCES_s, "type plugin");
        return nullptr;
    }
    plugin->copySample = &copySample<T>;
    plugin->createSample = &createSample<T>;
    plugin->deleteSample = &deleteSample<T>;
    plugin->deserialize = &refuseSerialized;
    plugin->instanceToKeyHash = &instanceToKeyHash<T>;
    plugin->getKeyKind = &keyed;
    plugin->pluginTag = 0x561234;
    plugin->pluginVersion[0] = 2;
    plugin->typeName = typeName;
    plugin->selfReference = plugin;
    return plugin;
}

}  // namespace

extern "C" {

DAVETypePlugin *DDS_ParticipantBuiltinTopicDataPlugin_new(void)
{
    return newPlugin<DDS_ParticipantBuiltinTopicData>(DDS_ParticipantBuiltinTopicDataTYPENAME);
}

DAVETypePlugin *DDS_TopicBuiltinTopicDataPlugin_new(void)
{
    return newPlugin<DDS_TopicBuiltinTopicData>(DDS_TopicBuiltinTopicDataTYPENAME);
}

DAVETypePlugin *DDS_PublicationBuiltinTopicDataPlugin_new(void)
{
    return newPlugin<DDS_PublicationBuiltinTopicData>(DDS_PublicationBuiltinTopicDataTYPENAME);
}

DAVETypePlugin *DDS_SubscriptionBuiltinTopicDataPlugin_new(void)
{
    return newPlugin<DDS_SubscriptionBuiltinTopicData>(DDS_SubscriptionBuiltinTopicDataTYPENAME);
}

void DDS_BuiltinTopicDataPlugin_delete(DAVETypePlugin *self)
{
    VOXOsapiHeap_free(self);
}

}  // extern "C"
