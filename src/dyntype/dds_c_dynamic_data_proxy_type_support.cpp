/* The dynamic-data proxy type support: registers a type known only by its TypeCode (a type
 * defined in an XML configuration) through a dynamic-data type support it owns. Installed into
 * the participant factory's XML plug-in when the library loads. */
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/provider/dds_c_factory_plugin.h"
#include "redevadi/dyntype/dds_c_dynamic_data_proxy_type_support.h"

extern "C" {

// Adapts a dynamic-data type support to the generic proxy interface, so that a type described only
// by a TypeCode can be registered with a participant. Creation builds a proxy, stores a new type
// support in its userData and sets two callbacks, which take that object back as an untyped
// pointer and cast it. Registration therefore needs a pointer to a live
// DDS_DynamicDataTypeSupport. A static initializer passes the creation function and the two
// property helpers to the factory plug-in.
DDS_ReturnCode_t DDS_DynamicDataProxyTypeSupport_registerType(DDS_DomainParticipant *participant,
                                                              const char *type_name, void *type_support,
                                                              DDS_ProxyTypeSupport *)
{
    const DDS_ReturnCode_t rc = DDS_DynamicDataTypeSupport_register_type(
            static_cast<DDS_DynamicDataTypeSupport *>(type_support), participant, type_name);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_FACTORY_PLUGIN, VOX_LOG_ANY_FAILURE_s, "Register the type");
    }
    return rc;
}

// Accepts null, so finalizing a proxy that holds no type support does nothing here.
void DDS_DynamicDataProxyTypeSupport_deleteUserData(void *type_support)
{
    if (type_support != nullptr) {
        DDS_DynamicDataTypeSupport_delete(static_cast<DDS_DynamicDataTypeSupport *>(type_support));
    }
}

void DDS_DynamicDataProxyTypeSupport_finalize(DDS_ProxyTypeSupport *proxy)
{
    // Clearing userData after the delete keeps a second finalize from freeing the same type
    // support again.
    DDS_DynamicDataProxyTypeSupport_deleteUserData(proxy->userData);
    proxy->userData = nullptr;
}

// Returns false with userData null when the type support can't be created. The callbacks are set
// only after creation succeeds, so a failed call leaves those fields as they were.
DDS_Boolean DDS_DynamicDataProxyTypeSupport_initialize(DDS_ProxyTypeSupport *proxy, const DDS_TypeCode *type,
                                                       const DDS_DynamicDataTypeProperty_t *property)
{
    DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(
            type, property != nullptr ? property : &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    if (support == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_FACTORY_PLUGIN, VOX_LOG_CREATE_s, "DynamicDataProxyTypeSupport object");
        DDS_DynamicDataProxyTypeSupport_finalize(proxy);
        return DDS_BOOLEAN_FALSE;
    }
    proxy->registerType = DDS_DynamicDataProxyTypeSupport_registerType;
    proxy->deleteUserData = DDS_DynamicDataProxyTypeSupport_deleteUserData;
    proxy->userData = support;
    return DDS_BOOLEAN_TRUE;
}

DDS_ProxyTypeSupport *DDS_DynamicDataProxyTypeSupport_new(const DDS_TypeCode *type,
                                                          const DDS_DynamicDataTypeProperty_t *property)
{
    DDS_ProxyTypeSupport *proxy = DDS_ProxyTypeSupport_new();
    if (proxy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_FACTORY_PLUGIN, VOX_LOG_CREATE_s, "ProxyTypeSupport");
        return nullptr;
    }
    if (!DDS_DynamicDataProxyTypeSupport_initialize(proxy, type, property)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_FACTORY_PLUGIN, VOX_LOG_INIT_FAILURE_s, "DynamicDataProxyTypeSupport object");
        DDS_ProxyTypeSupport_delete(proxy);
        return nullptr;
    }
    return proxy;
}

}  // extern "C"

namespace {

// The caller owns the result and releases it with deleteProperty; null means the allocation
// failed.
DDS_DynamicDataTypeProperty_t *newXmlProperty(DDS_Long minSize, DDS_Boolean trimToSize)
{
    DDS_DynamicDataTypeProperty_t *property = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&property, DDS_DynamicDataTypeProperty_t)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_FACTORY_PLUGIN, DDS_LOG_OUT_OF_RESOURCES_s, "type support property");
        return nullptr;
    }
    *property = DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
    // DDS_LENGTH_UNLIMITED keeps the default initial buffer size, while a minSize of 1024 sets
    // initial_cdr_buffer_size to 1024.
    if (minSize != DDS_LENGTH_UNLIMITED) {
        property->serialization.initial_cdr_buffer_size = minSize;
    }
    property->serialization.trim_memory = trimToSize;
    return property;
}

void deleteProperty(DDS_DynamicDataTypeProperty_t *property)
{
    if (property != nullptr) {
        VOXOsapiHeap_freeStructure(property);
    }
}

// Has static storage because its address, not a copy, is handed over below and must outlive the
// initializer.
const DDS_DynamicDataProxyHooks kHooks = {DDS_DynamicDataProxyTypeSupport_new, newXmlProperty, deleteProperty};

/* Installed when the library loads, before any configuration can be read. */
[[maybe_unused]] const bool g_hooksInstalled = [] {
    DDS_FactoryPluginSupport_set_dynamic_data_proxy_hooksI(&kHooks);
    return true;
}();

}  // namespace
