/* The eleven infrastructure data types with their generated type support: records, static type
 * codes, the records the core's interpreter reads, and the sample lifecycle (initialize, finalize,
 * copy). Their type plug-ins are in dds_c_infrastructure_types_plugin.h. */
#ifndef redevadi_dds_c_infrastructure_types_h
#define redevadi_dds_c_infrastructure_types_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/typecode/dds_c_typecode.h"

struct VOXXCdrSampleAccessInfo;
struct VOXXCdrTypePlugin;

struct DDS_LocatorReachabilityLocator_t {
    DDS_Long kind;
    DDS_UnsignedLong port;
    DDS_Octet address[16];
};
typedef struct DDS_LocatorReachabilityLocator_t DDS_LocatorReachabilityLocator_t;

struct DDS_BinaryProperty_t {
    char *name;
    struct DDS_OctetSeq value;
    DDS_Boolean propagate;   /* local: not a member of the type, never serialized */
};
typedef struct DDS_BinaryProperty_t DDS_BinaryProperty_t;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_BinaryPropertySeq, DDS_BinaryProperty_t)
DDS_SEQUENCE(DDS_LocatorReachabilityLocator_tSeq, DDS_LocatorReachabilityLocator_t)
DDS_EXTERN_C_END

struct DDS_DataHolder {
    char *class_id;
    struct DDS_PropertySeq properties;
    struct DDS_BinaryPropertySeq binary_properties;
};
typedef struct DDS_DataHolder DDS_DataHolder;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_DataHolderSeq, DDS_DataHolder)
DDS_EXTERN_C_END

struct DDS_DataHolderSeqHelper {
    struct DDS_DataHolderSeq *DataHolderSequence;
};
typedef struct DDS_DataHolderSeqHelper DDS_DataHolderSeqHelper;

struct DDS_BuiltinTopicKey_t {
    DDS_UnsignedLong value[4];
};
typedef struct DDS_BuiltinTopicKey_t DDS_BuiltinTopicKey_t;

struct DDS_MessageIdentity {
    struct DDS_GUID_t source_guid;
    DDS_LongLong sequence_number;
};
typedef struct DDS_MessageIdentity DDS_MessageIdentity;

typedef DDS_Octet DDS_KeyHashValue[16];

struct DDS_RTPSTime_t {
    DDS_UnsignedLong sec;
    DDS_UnsignedLong frac;
};
typedef struct DDS_RTPSTime_t DDS_RTPSTime_t;

/* The twelve type-support operations of a type T (record type R). */
#define DDS_INFRASTRUCTURE_TYPE_SUPPORT(T, R) \
    DDSCDllExport DDS_TypeCode *T##_get_typecode(void); \
    DDSCDllExport struct VOXXCdrSampleAccessInfo *T##_get_sample_access_info(void); \
    DDSCDllExport struct VOXXCdrTypePlugin *T##_get_type_plugin_info(void); \
    DDSCDllExport DDS_Boolean T##_initialize(R *self); \
    DDSCDllExport DDS_Boolean T##_initialize_ex(R *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory); \
    DDSCDllExport DDS_Boolean T##_initialize_w_params(R *self, const struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport void T##_finalize(R *self); \
    DDSCDllExport void T##_finalize_ex(R *self, DDS_Boolean delete_pointers); \
    DDSCDllExport void T##_finalize_w_params(R *self, const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport DDS_Boolean T##_finalize_w_return(R *self); \
    DDSCDllExport void T##_finalize_optional_members(R *self, DDS_Boolean delete_pointers); \
    DDSCDllExport DDS_Boolean T##_copy(R *dst, const R *src);

DDS_EXTERN_C_BEGIN

DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_GUID_t, struct DDS_GUID_t)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_Property_t, struct DDS_Property_t)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_DataHolder, struct DDS_DataHolder)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_MessageIdentity, struct DDS_MessageIdentity)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_KeyHashValue, DDS_KeyHashValue)
DDS_INFRASTRUCTURE_TYPE_SUPPORT(DDS_RTPSTime_t, struct DDS_RTPSTime_t)

extern DDSCDllVariable const char *DDS_GUID_tTYPENAME;
extern DDSCDllVariable const char *DDS_SequenceNumber_tTYPENAME;
extern DDSCDllVariable const char *DDS_LocatorReachabilityLocator_tTYPENAME;
extern DDSCDllVariable const char *DDS_Property_tTYPENAME;
extern DDSCDllVariable const char *DDS_BinaryProperty_tTYPENAME;
extern DDSCDllVariable const char *DDS_DataHolderTYPENAME;
extern DDSCDllVariable const char *DDS_DataHolderSeqHelperTYPENAME;
extern DDSCDllVariable const char *DDS_BuiltinTopicKey_tTYPENAME;
extern DDSCDllVariable const char *DDS_MessageIdentityTYPENAME;
extern DDSCDllVariable const char *DDS_RTPSTime_tTYPENAME;

DDS_EXTERN_C_END

#endif
