/* The registration data of a dynamic type, shared by the type plug-in and the type support. */
#ifndef dyntype_dds_c_dynamic_data_type_support_impl_h
#define dyntype_dds_c_dynamic_data_type_support_impl_h

#include "redevadi/dyntype/dds_c_dynamic_data_type_support.h"

struct DDS_DynamicData2PluginSupport {
    DDS_TypeCode *type;                      /* the support's own copy of the type */
    DDS_DynamicData *prototype;              /* a sample at its initial values (sizes, minimum) */
    DDS_Boolean keyed;
    DDS_Boolean marked;                      /* type marked as a handle type (unmarked on delete) */
    DDS_Long zeroCopyEnabled;                /* 1: shared-memory reference transfer of a flat-data type */
    DDS_UnsignedLong maxSerializedSize;      /* XCDR2 with header; 0x7ffffbff when unbounded */
    struct DDS_DynamicDataTypeProperty_t property;
};

/* The plug-in's sample and key entries under their own names, as its table holds them (they take
 * the core's stream record and booleans, hence this internal header). */
struct VOXCdrStream;
#ifdef __cplusplus
extern "C" {
#endif
/* A sample back to the endpoint's pool (or freed when the pool is full or the sample holds a
 * caller's CDR bytes); `handle` is not used. */
DDSCDllExport void DDS_DynamicData2TypePlugin_return_sample(void *endpoint_data, void *sample, void *handle);
/* The CDR bytes and their length of a sample held in CDR form, else NULL. */
DDSCDllExport const char *DDS_DynamicData2TypePlugin_get_sample_cdr_buffer(void *endpoint_data, const void *sample,
                                                                           DDS_UnsignedLong *length);
/* Reads the rest of the stream as a key into the sample (without the key flag: the header only). */
DDSCDllExport int DDS_DynamicData2TypePlugin_deserialize_key_sample(void *endpoint_data, void *sample,
                                                                    struct VOXCdrStream *stream,
                                                                    int deserialize_encapsulation,
                                                                    int deserialize_key, void *settings);
/* As above into the caller's sample, or into an endpoint sample made for it when the caller names
 * none (its pointer then returns the sample used). */
DDSCDllExport int DDS_DynamicData2TypePlugin_deserialize_key(void *endpoint_data, void **sample, int *drop_sample,
                                                             struct VOXCdrStream *stream,
                                                             int deserialize_encapsulation, int deserialize_key,
                                                             void *settings);
#ifdef __cplusplus
}
#endif

#endif
