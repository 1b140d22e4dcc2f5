/* The dynamic-data proxy type support of the participant factory's XML plug-in: a proxy that owns
 * a dynamic-data type support made for a TypeCode and registers it with participants. */
#ifndef redevadi_dds_c_dynamic_data_proxy_type_support_h
#define redevadi_dds_c_dynamic_data_proxy_type_support_h

#include "redevadi/provider/dds_c_factory_plugin.h"
#include "redevadi/dyntype/dds_c_dynamic_data_type_support.h"

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_ProxyTypeSupport *DDS_DynamicDataProxyTypeSupport_new(const DDS_TypeCode *type,
                                                                        const DDS_DynamicDataTypeProperty_t *property);
DDSCDllExport DDS_Boolean DDS_DynamicDataProxyTypeSupport_initialize(DDS_ProxyTypeSupport *proxy,
                                                                     const DDS_TypeCode *type,
                                                                     const DDS_DynamicDataTypeProperty_t *property);
DDSCDllExport void DDS_DynamicDataProxyTypeSupport_finalize(DDS_ProxyTypeSupport *proxy);
DDSCDllExport DDS_ReturnCode_t DDS_DynamicDataProxyTypeSupport_registerType(DDS_DomainParticipant *participant,
                                                                            const char *type_name,
                                                                            void *type_support,
                                                                            DDS_ProxyTypeSupport *proxy);
DDSCDllExport void DDS_DynamicDataProxyTypeSupport_deleteUserData(void *type_support);

DDS_EXTERN_C_END

#endif
