/* Type plug-ins of the infrastructure data types.
 *
 * Serialization goes through the presentation layer's interpreted operations over a temporary
 * plug-in context on the stack. The programs come from the TypeCode factory's shared program list;
 * each call holds its reference only while it uses the programs and gives it back before it
 * returns, so repeated calls neither grow the entry's reference count nor keep entries alive. */
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"

#include <cstring>
#include <type_traits>

#include "builtin/dds_c_builtin_cdr.hpp"
#include "cdr/cdr_interpreter_log.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_type.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "typecode/dds_c_program_hooks.h"
#include "log/log_common.h"
#include "osapi/osapi_heap.h"

namespace {

constexpr uint32_t kSizeCeiling = DDS_TYPE_PLUGIN_SERIALIZED_SIZE_MAX;
constexpr uint32_t kProgramKinds = 0x1B;
constexpr uint16_t kInvalidEncapsulation = 0xFFFF;

#define DDSPrint(FORMAT, ...) \
    VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, (FORMAT), ##__VA_ARGS__)

// Default generation property with its sixth flag cleared (programs of generated plug-ins).
VOXXCdrInterpreterProgramsGenProperty pluginGenProperty()
{
    VOXXCdrInterpreterProgramsGenProperty property;
    VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
    property.flags[5] = 0;
    return property;
}

struct DDS_TypeCodeFactoryTypeCodeProgramsData *assertPrograms(DDS_TypeCode *type)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr) {
        return nullptr;
    }
    VOXXCdrInterpreterProgramsGenProperty interpreterProperty = pluginGenProperty();
    DDS_TypeCodeProgramsGenProperty property;
    std::memcpy(&property, &interpreterProperty, sizeof property);
    return DDS_TypeCodeFactory_assert_programs_in_global_list(factory, type, &property, kProgramKinds);
}

// One reference on a type's programs for the length of one call.
class ScopedPrograms {
public:
    explicit ScopedPrograms(DDS_TypeCode *type) : entry_(assertPrograms(type)) {}
    ~ScopedPrograms()
    {
        if (entry_ != nullptr) {
            DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory_get_instance(), entry_);
        }
    }
    ScopedPrograms(const ScopedPrograms &) = delete;
    ScopedPrograms &operator=(const ScopedPrograms &) = delete;
    VOXXCdrInterpreterPrograms *get() const { return DDS_TypeCodeFactoryTypeCodeProgramsData_get_interpreter_programsI(entry_); }

private:
    struct DDS_TypeCodeFactoryTypeCodeProgramsData *entry_;
};

// Encapsulation id of a data representation for a type code: XCDR 1 (little endian), XCDR2 7;
// automatic gives 7 only for a type that allows XCDR2 alone; 0xFFFF when not allowed.
uint16_t nativeEncapsulation(const DDS_TypeCode *type, DDS_DataRepresentationId_t representation)
{
    uint32_t mask = type->_annotations.allowedDataRepresentationMask;
    bool xcdr = (mask & VOX_CDR_DATA_REPRESENTATION_MASK_XCDR) != 0;
    bool xcdr2 = (mask & VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2) != 0;
    switch (representation) {
    case 0:
        return xcdr ? VOX_CDR_ENCAPSULATION_ID_CDR_LE : kInvalidEncapsulation;
    case 2:
        return xcdr2 ? VOX_CDR_ENCAPSULATION_ID_CDR2_LE : kInvalidEncapsulation;
    case -1:
        if (xcdr2 && !xcdr) {
            return VOX_CDR_ENCAPSULATION_ID_CDR2_LE;
        }
        return xcdr ? VOX_CDR_ENCAPSULATION_ID_CDR_LE : kInvalidEncapsulation;
    default:
        return kInvalidEncapsulation;
    }
}

// The temporary plug-in context of one call.
struct PluginContext {
    DAVETypePlugin plugin;
    DAVETypePluginDefaultParticipantData participantData;
    DAVETypePluginDefaultEndpointData endpointData;

    PluginContext(DDS_TypeCode *type, VOXXCdrInterpreterPrograms *programs)
    {
        std::memset(static_cast<void *>(&plugin), 0, sizeof plugin);
        std::memset(static_cast<void *>(&participantData), 0, sizeof participantData);
        std::memset(static_cast<void *>(&endpointData), 0, sizeof endpointData);
        plugin.typeCode = type;
        participantData.programs = programs;
        endpointData.participantData = &participantData;
        endpointData.typePlugin = &plugin;
        VOXXCdrProgramContext_initialize(&endpointData.programContext);
        endpointData.programContext.endpointData = &endpointData;
    }
    PluginContext(const PluginContext &) = delete;
    PluginContext &operator=(const PluginContext &) = delete;
};

DDS_UnsignedLong ceilingOnOverflow(VOXBoolean overflow, uint32_t size)
{
    return overflow ? kSizeCeiling : size;
}

bool serializeToBuffer(DDS_TypeCode *type, char *buffer, DDS_UnsignedLong *length, const void *sample,
                       DDS_DataRepresentationId_t representation)
{
    if (length == nullptr) {
        return false;
    }
    ScopedPrograms programs(type);
    if (programs.get() == nullptr) {
        return false;
    }
    PluginContext context(type, programs.get());
    uint16_t id = nativeEncapsulation(type, representation);
    if (id == kInvalidEncapsulation) {
        return false;
    }
    VOXBoolean overflow = VOX_FALSE;
    uint32_t maxSize = DAVETypePlugin_interpretedGetSerializedSampleMaxSize(&context.endpointData, &overflow, VOX_TRUE,
                                                                            id, 0);
    context.endpointData.maxSerializedSampleSize = ceilingOnOverflow(overflow, maxSize);
    if (buffer == nullptr) {
        *length = DAVETypePlugin_interpretedGetSerializedSampleSize(&context.endpointData, VOX_TRUE, id, 0, sample);
        return *length != 0;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, buffer, *length);
    VOXBoolean ok = DAVETypePlugin_interpretedSerialize(&context.endpointData, sample, &stream, VOX_TRUE, id, VOX_TRUE,
                                                        nullptr);
    *length = static_cast<DDS_UnsignedLong>(stream._currentPosition - buffer);
    return ok != 0;
}

bool deserializeFromBuffer(DDS_TypeCode *type, void *sample, const char *buffer, DDS_UnsignedLong length)
{
    if (sample == nullptr || buffer == nullptr) {
        return false;
    }
    ScopedPrograms programs(type);
    if (programs.get() == nullptr) {
        return false;
    }
    PluginContext context(type, programs.get());
    uint32_t mask = VOXXCdrInterpreter_getGlobalXtypeComplianceMask();
    context.endpointData.sampleAssignability = (mask & 0x10u) != 0 ? 1 : 0;
    context.endpointData.unionDiscriminatorAcceptance = (mask & 0x20u) == 0 ? 0 : ((mask & 0x40u) != 0 ? 1 : 2);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, const_cast<char *>(buffer), length);
    return DAVETypePlugin_interpretedDeserialize(&context.endpointData, sample, &stream, VOX_TRUE, VOX_TRUE, nullptr) !=
           0;
}

using SerializeFunction = DDS_Boolean (*)(char *, DDS_UnsignedLong *, const void *);

DDS_ReturnCode_t dataToString(DDS_TypeCode *type, const void *sample, SerializeFunction serialize, char *text,
                              DDS_UnsignedLong *textSize, const DDS_PrintFormatProperty *property)
{
    if (textSize == nullptr || property == nullptr || sample == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return redevadi::builtin::renderAsText(
            DDS_SUBMODULE_MASK_BUILTIN, type,
            [&](char *buffer, DDS_UnsignedLong *length) { return serialize(buffer, length, sample) != 0; }, text,
            textSize, property);
}

// Prints a sample's header line; false (after printing NULL) when there is no sample to print.
bool printHeader(const void *sample, const char *desc, DDS_UnsignedLong level)
{
    VOXCdrType_printIndent(level);
    if (desc != nullptr) {
        DDSPrint("%s:\n", desc);
    } else {
        DDSPrint("\n");
    }
    if (sample == nullptr) {
        DDSPrint("NULL\n");
        return false;
    }
    return true;
}

// A zeroed-out heap block for one sample of R (the label names its type in heap reports).
template <typename R>
R *allocateSample(const char *typeLabel)
{
    R *sample = nullptr;
    if (!VOXOsapiHeap_reallocateMemoryInternal(reinterpret_cast<void **>(&sample), sizeof(R), -1, 0, 0,
                                               "VOXOsapiHeap_allocateStructure", VOX_OSAPI_HEAP_TAG_STRUCTURE,
                                               typeLabel)) {
        return nullptr;
    }
    return sample;
}

// A max-size result of the interpreter, the ceiling when it overflowed.
template <typename... Args>
DDS_UnsignedLong interpretedMaxSize(uint32_t (*compute)(DAVETypePluginDefaultEndpointData *, VOXBoolean *, Args...),
                                    DAVETypePluginDefaultEndpointData *endpointData,
                                    std::type_identity_t<Args>... args)
{
    VOXBoolean overflow = VOX_FALSE;
    const uint32_t size = compute(endpointData, &overflow, args...);
    return ceilingOnOverflow(overflow, size);
}

template <typename R, void (*Print)(const R *, const char *, DDS_UnsignedLong)>
void printElement(const void *element, const char *name, uint32_t level)
{
    Print(static_cast<const R *>(element), name, level);
}

}  // namespace

/* The plug-in operations every type has (T: name prefix, R: record type). */
#define DDS_PLUGIN_COMMON_DEFINE(T, R, TYPE_LABEL) \
    R *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *alloc_params) \
    { \
        if (alloc_params == nullptr) { \
            return nullptr; \
        } \
        if (!alloc_params->allocate_memory) { \
            if ((VOXCdrLog_g_instrumentationMask & VOX_LOG_BIT_EXCEPTION) != 0 && \
                (VOXCdrLog_g_submoduleMask & 0x1u) != 0) { \
                VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_CDR, __FILE__, __LINE__, \
                                              #T "PluginSupport_create_data_w_params", \
                                              &VOX_CDR_LOG_TYPE_OBJECT_NOT_ASSIGNABLE_ss, \
                                              "alloc_params->allocate_memory", "false"); \
            } \
            return nullptr; \
        } \
        R *sample = allocateSample<R>(TYPE_LABEL); \
        if (sample == nullptr) { \
            return nullptr; \
        } \
        if (!T##_initialize_w_params(sample, alloc_params)) { \
            struct DDS_TypeDeallocationParams_t dealloc = {alloc_params->allocate_pointers, \
                                                           alloc_params->allocate_pointers}; \
            T##_finalize_w_params(sample, &dealloc); \
            VOXOsapiHeap_freeStructure(sample); \
            return nullptr; \
        } \
        return sample; \
    } \
    R *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers) \
    { \
        R *sample = allocateSample<R>(TYPE_LABEL); \
        if (sample == nullptr) { \
            return nullptr; \
        } \
        if (!T##_initialize_ex(sample, allocate_pointers, DDS_BOOLEAN_TRUE)) { \
            T##_finalize_ex(sample, DDS_BOOLEAN_TRUE); \
            VOXOsapiHeap_freeStructure(sample); \
            return nullptr; \
        } \
        return sample; \
    } \
    R *T##PluginSupport_create_data(void) { return T##PluginSupport_create_data_ex(DDS_BOOLEAN_TRUE); } \
    void T##PluginSupport_destroy_data_w_params(R *sample, const struct DDS_TypeDeallocationParams_t *dealloc_params) \
    { \
        if (sample == nullptr) { \
            return; \
        } \
        T##_finalize_w_params(sample, dealloc_params); \
        VOXOsapiHeap_freeStructure(sample); \
    } \
    void T##PluginSupport_destroy_data_ex(R *sample, DDS_Boolean deallocate_pointers) \
    { \
        if (sample == nullptr) { \
            return; \
        } \
        T##_finalize_ex(sample, deallocate_pointers); \
        VOXOsapiHeap_freeStructure(sample); \
    } \
    void T##PluginSupport_destroy_data(R *sample) { T##PluginSupport_destroy_data_ex(sample, DDS_BOOLEAN_TRUE); } \
    DDS_Boolean T##PluginSupport_copy_data(R *dst, const R *src) { return T##_copy(dst, src); } \
    DDS_Boolean T##Plugin_copy_sample(struct DAVETypePluginDefaultEndpointData *, R *dst, const R *src) \
    { \
        return T##PluginSupport_copy_data(dst, src); \
    } \
    DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return interpretedMaxSize(DAVETypePlugin_interpretedGetSerializedSampleMaxSize, endpoint_data, \
                                  include_encapsulation, encapsulation_id, current_alignment); \
    } \
    DDS_Long T##Plugin_get_key_kind(void) { return DDS_TYPE_PLUGIN_NO_KEY; } \
    DDS_UnsignedLong T##Plugin_get_serialized_key_max_size(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return interpretedMaxSize(DAVETypePlugin_interpretedGetSerializedKeyMaxSize, endpoint_data, \
                                  include_encapsulation, encapsulation_id, current_alignment); \
    } \
    DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return interpretedMaxSize(DAVETypePlugin_interpretedGetSerializedKeyMaxSizeForKeyhash, endpoint_data, \
                                  encapsulation_id, current_alignment); \
    }

/* The plug-in operations of the struct types. */
#define DDS_PLUGIN_STRUCT_DEFINE(T, R) \
    DDS_Boolean T##Plugin_deserialize_key(struct DAVETypePluginDefaultEndpointData *endpoint_data, R **sample, \
            DDS_Boolean *, struct VOXCdrStream *stream, DDS_Boolean deserialize_encapsulation, \
            DDS_Boolean deserialize_key, void *endpoint_plugin_qos) \
    { \
        return DAVETypePlugin_interpretedDeserializeKey(endpoint_data, sample != nullptr ? *sample : nullptr, stream, \
                                                        deserialize_encapsulation, deserialize_key, \
                                                        endpoint_plugin_qos) \
                       ? DDS_BOOLEAN_TRUE \
                       : DDS_BOOLEAN_FALSE; \
    } \
    struct VOXXCdrInterpreterPrograms *T##Plugin_get_programs(void) \
    { \
        return DDS_TypeCodeFactoryTypeCodeProgramsData_get_interpreter_programsI(assertPrograms(T##_get_typecode())); \
    } \
    DDS_Boolean T##Plugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length, const R *sample, \
                                                     DDS_DataRepresentationId_t representation) \
    { \
        return serializeToBuffer(T##_get_typecode(), buffer, length, sample, representation) ? DDS_BOOLEAN_TRUE \
                                                                                            : DDS_BOOLEAN_FALSE; \
    } \
    DDS_Boolean T##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, const R *sample) \
    { \
        return T##Plugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_AUTO_DATA_REPRESENTATION); \
    } \
    DDS_Boolean T##Plugin_deserialize_from_cdr_buffer(R *sample, const char *buffer, DDS_UnsignedLong length) \
    { \
        T##_finalize_optional_members(sample, DDS_BOOLEAN_TRUE); \
        return deserializeFromBuffer(T##_get_typecode(), sample, buffer, length) ? DDS_BOOLEAN_TRUE \
                                                                                : DDS_BOOLEAN_FALSE; \
    } \
    static DDS_Boolean T##Plugin_serialize_untyped(char *buffer, DDS_UnsignedLong *length, const void *sample) \
    { \
        return T##Plugin_serialize_to_cdr_buffer(buffer, length, static_cast<const R *>(sample)); \
    } \
    DDS_ReturnCode_t T##Plugin_data_to_string(const R *sample, char *str, DDS_UnsignedLong *str_size, \
                                              const struct DDS_PrintFormatProperty *property) \
    { \
        return dataToString(T##_get_typecode(), sample, T##Plugin_serialize_untyped, str, str_size, property); \
    }

extern "C" {

/* Printers. */

void DDS_GUID_tPluginSupport_print_data(const struct DDS_GUID_t *sample, const char *desc, DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printArray(sample->value, 16, 1, VOXCdrType_printOctet, "value", level + 1);
    }
}

void DDS_SequenceNumber_tPluginSupport_print_data(const struct DDS_SequenceNumber_t *sample, const char *desc,
                                                  DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printLong(&sample->high, "high", level + 1);
        VOXCdrType_printUnsignedLong(&sample->low, "low", level + 1);
    }
}

void DDS_LocatorReachabilityLocator_tPluginSupport_print_data(const struct DDS_LocatorReachabilityLocator_t *sample,
                                                              const char *desc, DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printLong(&sample->kind, "kind", level + 1);
        VOXCdrType_printUnsignedLong(&sample->port, "port", level + 1);
        VOXCdrType_printArray(sample->address, 16, 1, VOXCdrType_printOctet, "address", level + 1);
    }
}

void DDS_Property_tPluginSupport_print_data(const struct DDS_Property_t *sample, const char *desc,
                                            DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printString(sample->name, "name", level + 1);
        VOXCdrType_printString(sample->value, "value", level + 1);
    }
}

void DDS_BinaryProperty_tPluginSupport_print_data(const struct DDS_BinaryProperty_t *sample, const char *desc,
                                                  DDS_UnsignedLong level)
{
    if (!printHeader(sample, desc, level)) {
        return;
    }
    VOXCdrType_printString(sample->name, "name", level + 1);
    auto *value = const_cast<DDS_OctetSeq *>(&sample->value);
    if (DDS_OctetSeq_get_contiguous_bufferI(value) != nullptr) {
        VOXCdrType_printArray(DDS_OctetSeq_get_contiguous_bufferI(value), DDS_OctetSeq_get_length(value), 1,
                              VOXCdrType_printOctet, "value", level + 1);
    } else {
        VOXCdrType_printPointerArray(reinterpret_cast<const void *const *>(DDS_OctetSeq_get_discontiguous_bufferI(value)),
                                     DDS_OctetSeq_get_length(value), VOXCdrType_printOctet, "value", level + 1);
    }
}

}  // extern "C"

namespace {

template <typename Seq, typename R, R *(*Contiguous)(Seq *), R **(*Discontiguous)(Seq *), DDS_Long (*Length)(Seq *),
          void (*Print)(const R *, const char *, DDS_UnsignedLong)>
void printSequence(const Seq *sequence, const char *name, DDS_UnsignedLong level)
{
    auto *seq = const_cast<Seq *>(sequence);
    R *contiguous = Contiguous(seq);
    if (contiguous != nullptr) {
        VOXCdrType_printArray(contiguous, static_cast<uint32_t>(Length(seq)), sizeof(R), printElement<R, Print>, name,
                              level);
    } else {
        VOXCdrType_printPointerArray(reinterpret_cast<const void *const *>(Discontiguous(seq)),
                                     static_cast<uint32_t>(Length(seq)), printElement<R, Print>, name, level);
    }
}

}  // namespace

extern "C" {

void DDS_DataHolderPluginSupport_print_data(const struct DDS_DataHolder *sample, const char *desc,
                                            DDS_UnsignedLong level)
{
    if (!printHeader(sample, desc, level)) {
        return;
    }
    VOXCdrType_printString(sample->class_id, "class_id", level + 1);
    printSequence<DDS_PropertySeq, DDS_Property_t, DDS_PropertySeq_get_contiguous_bufferI,
                  DDS_PropertySeq_get_discontiguous_bufferI, DDS_PropertySeq_get_length,
                  DDS_Property_tPluginSupport_print_data>(&sample->properties, "properties", level + 1);
    printSequence<DDS_BinaryPropertySeq, DDS_BinaryProperty_t, DDS_BinaryPropertySeq_get_contiguous_bufferI,
                  DDS_BinaryPropertySeq_get_discontiguous_bufferI, DDS_BinaryPropertySeq_get_length,
                  DDS_BinaryProperty_tPluginSupport_print_data>(&sample->binary_properties, "binary_properties",
                                                                level + 1);
}

void DDS_DataHolderSeqHelperPluginSupport_print_data(const struct DDS_DataHolderSeqHelper *sample, const char *desc,
                                                     DDS_UnsignedLong level)
{
    if (!printHeader(sample, desc, level)) {
        return;
    }
    if (sample->DataHolderSequence == nullptr) {
        VOXCdrType_printPreamble(nullptr, "DataHolderSequence", level + 1);
        return;
    }
    printSequence<DDS_DataHolderSeq, DDS_DataHolder, DDS_DataHolderSeq_get_contiguous_bufferI,
                  DDS_DataHolderSeq_get_discontiguous_bufferI, DDS_DataHolderSeq_get_length,
                  DDS_DataHolderPluginSupport_print_data>(sample->DataHolderSequence, "DataHolderSequence", level + 1);
}

void DDS_BuiltinTopicKey_tPluginSupport_print_data(const struct DDS_BuiltinTopicKey_t *sample, const char *desc,
                                                   DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printArray(sample->value, 4, 4, VOXCdrType_printUnsignedLong, "value", level + 1);
    }
}

void DDS_MessageIdentityPluginSupport_print_data(const struct DDS_MessageIdentity *sample, const char *desc,
                                                 DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        DDS_GUID_tPluginSupport_print_data(&sample->source_guid, "source_guid", level + 1);
        VOXCdrType_printLongLong(&sample->sequence_number, "sequence_number", level + 1);
    }
}

void DDS_KeyHashValuePluginSupport_print_data(const DDS_KeyHashValue *sample, const char *desc, DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printArray(*sample, 16, 1, VOXCdrType_printOctet, "", level + 1);
    }
}

void DDS_RTPSTime_tPluginSupport_print_data(const struct DDS_RTPSTime_t *sample, const char *desc,
                                            DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printUnsignedLong(&sample->sec, "sec", level + 1);
        VOXCdrType_printUnsignedLong(&sample->frac, "frac", level + 1);
    }
}

DDS_PLUGIN_COMMON_DEFINE(DDS_GUID_t, struct DDS_GUID_t, "DDS_GUID_t")
DDS_PLUGIN_STRUCT_DEFINE(DDS_GUID_t, struct DDS_GUID_t)
DDS_PLUGIN_COMMON_DEFINE(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t, "DDS_SequenceNumber_t")
DDS_PLUGIN_STRUCT_DEFINE(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t)
DDS_PLUGIN_COMMON_DEFINE(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t,
                         "DDS_LocatorReachabilityLocator_t")
DDS_PLUGIN_STRUCT_DEFINE(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t)
DDS_PLUGIN_COMMON_DEFINE(DDS_Property_t, struct DDS_Property_t, "DDS_Property_t")
DDS_PLUGIN_STRUCT_DEFINE(DDS_Property_t, struct DDS_Property_t)
DDS_PLUGIN_COMMON_DEFINE(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t, "DDS_BinaryProperty_t")
DDS_PLUGIN_STRUCT_DEFINE(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t)
DDS_PLUGIN_COMMON_DEFINE(DDS_DataHolder, struct DDS_DataHolder, "DDS_DataHolder")
DDS_PLUGIN_STRUCT_DEFINE(DDS_DataHolder, struct DDS_DataHolder)
DDS_PLUGIN_COMMON_DEFINE(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper, "DDS_DataHolderSeqHelper")
DDS_PLUGIN_STRUCT_DEFINE(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper)
DDS_PLUGIN_COMMON_DEFINE(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t, "DDS_BuiltinTopicKey_t")
DDS_PLUGIN_STRUCT_DEFINE(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t)
DDS_PLUGIN_COMMON_DEFINE(DDS_MessageIdentity, struct DDS_MessageIdentity, "DDS_MessageIdentity")
DDS_PLUGIN_STRUCT_DEFINE(DDS_MessageIdentity, struct DDS_MessageIdentity)
DDS_PLUGIN_COMMON_DEFINE(DDS_KeyHashValue, DDS_KeyHashValue, "DDS_KeyHashValue")
DDS_PLUGIN_COMMON_DEFINE(DDS_RTPSTime_t, struct DDS_RTPSTime_t, "DDS_RTPSTime_t")
DDS_PLUGIN_STRUCT_DEFINE(DDS_RTPSTime_t, struct DDS_RTPSTime_t)

DDS_Boolean DDS_DataHolderSeq_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                      const struct DDS_DataHolderSeq *sequence)
{
    DDS_DataHolderSeqHelper helper;
    helper.DataHolderSequence = const_cast<DDS_DataHolderSeq *>(sequence);
    return DDS_DataHolderSeqHelperPlugin_serialize_to_cdr_buffer(buffer, length, &helper);
}

DDS_Boolean DDS_DataHolderSeq_deserialize_from_cdr_buffer(struct DDS_DataHolderSeq *sequence, const char *buffer,
                                                          DDS_UnsignedLong length)
{
    DDS_DataHolderSeqHelper helper;
    helper.DataHolderSequence = sequence;
    return DDS_DataHolderSeqHelperPlugin_deserialize_from_cdr_buffer(&helper, buffer, length);
}

}  // extern "C"
