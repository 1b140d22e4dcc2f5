/* Type plug-ins of the four builtin-topic data types. Their samples are made inside the process
 * from discovery records (the builtin readers never receive them serialized), so the plug-ins
 * create, copy and delete records and hash their key, the GUID of the discovered entity; a
 * serialized sample is refused. */
#include "builtin/dds_c_builtin_topic_plugin.h"

#include "builtin/dds_c_builtin_topic_pool.h"

#include <cstring>
#include <type_traits>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"

namespace {

// Maps a record type to its C create, destroy and copy functions so that the templates below can
// be written once. The primary template is left undefined, so a type without a specialization
// fails to compile instead of silently getting a default.
template <typename T>
struct Ops;

// The C function names carry the type name, which a template parameter cannot supply, so the macro
// pastes them: for DDS_TopicBuiltinTopicData, create() calls
// DDS_TopicBuiltinTopicDataPluginSupport_create_data(). copy() turns the C boolean into a bool by
// comparing with DDS_BOOLEAN_FALSE, so any other value counts as success.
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

// Partner of createSample: the sample must come from Ops<T>::create(), because it is released
// through the same type's destroy function.
template <typename T>
void deleteSample(void *, void *sample)
{
    Ops<T>::destroy(static_cast<T *>(sample));
}

template <typename T>
VOXBoolean copySample(void *, void *dst, const void *src)
{
    // The null tests come first and short-circuit, so the type's copy function is reached only
    // with two real records; a null on either side is reported as a failed copy.
    return dst != nullptr && src != nullptr && Ops<T>::copy(static_cast<T *>(dst), static_cast<const T *>(src))
                   ? VOX_TRUE
                   : VOX_FALSE;
}

/* The key is the record's first member in every one of the four types. */
template <typename T>
VOXBoolean instanceToKeyHash(void *, void *keyHash, const void *sample, uint16_t)
{
    // Both pointers are checked before anything is written, so on this failure the caller's key
    // hash is left untouched.
    if (keyHash == nullptr || sample == nullptr) {
        return VOX_FALSE;
    }
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DDS_BuiltinTopicKey_to_instance_handle(&static_cast<const T *>(sample)->key, &handle);
    auto *out = static_cast<uint8_t *>(keyHash);
    // The output is filled as raw bytes: the 16 bytes of the handle at offset 0, then their length
    // as a 32-bit number in host byte order at offset 16. The caller's buffer must therefore hold
    // at least 20 bytes. Using memcpy for the length keeps the write valid whatever the alignment
    // of keyHash.
    std::memcpy(out, handle.value, 16);
    const uint32_t length = 16;
    std::memcpy(out + 16, &length, sizeof(length));
    return VOX_TRUE;
}

// Fills the deserialize slot of all four plug-ins. It logs and fails without touching its output
// arguments, so a caller must not read a sample from them.
VOXBoolean refuseSerialized(void *, void **, VOXBoolean *, VOXCdrStream *, VOXBoolean, VOXBoolean, void *)
{
    DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, DDS_LOG_BAD_PARAMETER_s, "serialized builtin-topic sample");
    return VOX_FALSE;
}

int32_t keyed()
{
    return DAVE_TYPE_PLUGIN_USER_KEY;
}

/* The publication and subscription readers take their samples from the endpoint's sample pool and
 * lend their members the endpoint's buffer pools (dds_c_builtin_topic_pool.h). */
template <typename T>
struct Pooled;
// Binds the publication record to its pool type and its C endpoint functions. The plug-in slots
// pass endpoint data as void *, so detach and giveBack cast it back to Pool; that holds only if
// the pointer is the endpoint data of this same record type.
template <>
struct Pooled<DDS_PublicationBuiltinTopicData> {
    using Pool = DDS_PublicationBuiltinTopicDataPool;
    static void *attach(void *pd, const DAVETypePluginEndpointInfo *info, VOXBoolean top, void *context, void *listener)
    {
        return DDS_PublicationBuiltinTopicDataPlugin_onEndpointAttached(pd, info, top, context, listener);
    }
    static void detach(void *ed)
    {
        DDS_PublicationBuiltinTopicDataPlugin_onEndpointDetached(static_cast<Pool *>(ed));
    }
    static void giveBack(void *ed, void *sample, void *handle)
    {
        DDS_PublicationBuiltinTopicDataPlugin_returnSample(static_cast<Pool *>(ed),
                                                           static_cast<DDS_PublicationBuiltinTopicData *>(sample),
                                                           handle);
    }
};
template <>
struct Pooled<DDS_SubscriptionBuiltinTopicData> {
    using Pool = DDS_SubscriptionBuiltinTopicDataPool;
    static void *attach(void *pd, const DAVETypePluginEndpointInfo *info, VOXBoolean top, void *context, void *listener)
    {
        return DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointAttached(pd, info, top, context, listener);
    }
    static void detach(void *ed)
    {
        DDS_SubscriptionBuiltinTopicDataPlugin_onEndpointDetached(static_cast<Pool *>(ed));
    }
    static void giveBack(void *ed, void *sample, void *handle)
    {
        DDS_SubscriptionBuiltinTopicDataPlugin_returnSample(static_cast<Pool *>(ed),
                                                            static_cast<DDS_SubscriptionBuiltinTopicData *>(sample),
                                                            handle);
    }
};

/* The participant reader likewise: its samples from its sample pool, their members lent buffers
 * of its pools. */
template <>
struct Pooled<DDS_ParticipantBuiltinTopicData> {
    using Pool = DDS_ParticipantBuiltinTopicDataPool;
    static void *attach(void *pd, const DAVETypePluginEndpointInfo *info, VOXBoolean top, void *context, void *listener)
    {
        return DDS_ParticipantBuiltinTopicDataPlugin_onEndpointAttached(pd, info, top, context, listener);
    }
    static void detach(void *ed)
    {
        DDS_ParticipantBuiltinTopicDataPlugin_onEndpointDetached(static_cast<Pool *>(ed));
    }
    static void giveBack(void *ed, void *sample, void *handle)
    {
        DDS_ParticipantBuiltinTopicDataPlugin_returnSample(static_cast<Pool *>(ed),
                                                           static_cast<DDS_ParticipantBuiltinTopicData *>(sample),
                                                           handle);
    }
};

// Takes a sample from the endpoint's pool, or from the heap through Ops<T> when there is no
// endpoint data or its defaultEndpointData is not set. That field is itself the buffer pool the
// sample is drawn from.
template <typename T>
void *createPooledSample(void *ed)
{
    auto *pool = static_cast<typename Pooled<T>::Pool *>(ed);
    if (pool == nullptr || pool->defaultEndpointData == nullptr) {
        return Ops<T>::create();
    }
    void *sample = ZIZOFastBufferPool_getBufferWithSize(pool->defaultEndpointData, -1);
    // A failed draw is logged and passed on as null, with no retry on the heap, so the caller must
    // check the result.
    if (sample == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_BUILTIN, VOX_LOG_CREATION_FAILURE_s, "sample");
    }
    return sample;
}

template <typename T>
void deletePooledSample(void *ed, void *sample)
{
    // Without endpoint data createPooledSample used the heap, so the sample goes back there;
    // giveBack needs a pool to return it to.
    if (ed == nullptr) {
        Ops<T>::destroy(static_cast<T *>(sample));
        return;
    }
    Pooled<T>::giveBack(ed, sample, nullptr);
}

// Returning and deleting a sample take the same road. The handle is not forwarded: giveBack
// receives null in both cases.
template <typename T>
void returnPooledSample(void *ed, void *sample, void *handle)
{
    deletePooledSample<T>(ed, sample);
    (void) handle;
}

/* The participant plug-in's key slots: a key record from the core heap, and back. */
void *getParticipantKey(void *, void **handle)
{
    // No handle accompanies a key record, so the caller's slot is cleared rather than left with an
    // old value; returnParticipantKey ignores its handle argument to match. The key itself is null
    // when its allocation fails.
    if (handle != nullptr) {
        *handle = nullptr;
    }
    return DDS_ParticipantBuiltinTopicDataPluginSupport_createKey();
}

void returnParticipantKey(void *, void *key, void *)
{
    DDS_ParticipantBuiltinTopicDataPluginSupport_destroyKey(static_cast<DDS_BuiltinTopicKey_t *>(key));
}

// Builds the plug-in table for one record type, or returns null after logging when memory runs
// out. The block is zero-filled, so slots not assigned here stay null.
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
    // The pointer is stored, not the text, so the string must outlive the plug-in.
    plugin->typeName = typeName;
    // Holds the address of this very block; a bytewise copy of the table would still point to the
    // original.
    plugin->selfReference = plugin;
    // Only the participant plug-in gets key slots; in the other three they remain null.
    if constexpr (std::is_same_v<T, DDS_ParticipantBuiltinTopicData>) {
        plugin->getKey = &getParticipantKey;
        plugin->returnKey = &returnParticipantKey;
    }
    // This must follow the general assignments, since it replaces the heap createSample and
    // deleteSample set above. The topic record keeps the heap pair. The test has to be if
    // constexpr: Pooled has no definition for the topic record, and the discarded branch is not
    // instantiated for it.
    if constexpr (std::is_same_v<T, DDS_PublicationBuiltinTopicData> ||
                  std::is_same_v<T, DDS_SubscriptionBuiltinTopicData> ||
                  std::is_same_v<T, DDS_ParticipantBuiltinTopicData>) {
        plugin->onEndpointAttached = &Pooled<T>::attach;
        plugin->onEndpointDetached = &Pooled<T>::detach;
        plugin->createSample = &createPooledSample<T>;
        plugin->deleteSample = &deletePooledSample<T>;
        plugin->returnSample = &returnPooledSample<T>;
    }
    return plugin;
}

}  // namespace

extern "C" {

// The caller owns the key and releases it with the matching destroyKey; null means the allocation
// failed.
DDS_BuiltinTopicKey_t *DDS_ParticipantBuiltinTopicDataPluginSupport_createKey(void)
{
    DDS_BuiltinTopicKey_t *key = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&key, DDS_BuiltinTopicKey_t)) {
        return nullptr;
    }
    return key;
}

void DDS_ParticipantBuiltinTopicDataPluginSupport_destroyKey(DDS_BuiltinTopicKey_t *key)
{
    VOXOsapiHeap_freeStructure(key);
}

// The caller owns the returned table and frees it with DDS_BuiltinTopicDataPlugin_delete; null
// means it could not be allocated. The same holds for the three functions that follow.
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

// One function serves all four types because each plug-in is a single heap block. Only that block
// is freed: the type name is borrowed, and samples, keys and endpoint pools have to be released
// through their own functions.
void DDS_BuiltinTopicDataPlugin_delete(DAVETypePlugin *self)
{
    VOXOsapiHeap_free(self);
}

}  // extern "C"
