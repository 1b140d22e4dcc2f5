/* Type codes of the replication filter's parameter types, and the plug-in operations that work from
 * them: the largest serialized sizes of a sample and of its (absent) key, and the text form of a
 * DDS_Filter_ReplicationFilter printed through dynamic data from its CDR encoding. */
#include <cstring>
#include <mutex>
#include <vector>

#include "cdr/cdr_type.h"
#include "common/dds_log.h"
#include "log/log_common.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data_typecode.h"
#include "redevadi/sqlfilter/dds_c_replication_filter.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

namespace {

constexpr DDS_UnsignedLong kUnbounded = 2147483647u;
// What the maximum sizes report for a type whose size has no bound (the unbounded string and
// sequence of DDS_Filter_ReplicationFilter).
constexpr DDS_UnsignedLong kUnboundedSize = 0x7ffffbffu;

struct FilterTypeCodes {
    DDS_TypeCode *guid = nullptr;
    DDS_TypeCode *seqNumber = nullptr;
    DDS_TypeCode *component = nullptr;
    DDS_TypeCode *filter = nullptr;
};

DDS_TypeCode *appendable(DDS_TypeCodeFactory *factory, const char *name,
                         std::initializer_list<std::pair<const char *, const DDS_TypeCode *>> members)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, name, DDS_EXTENSIBLE_EXTENSIBILITY, nullptr,
                                                               &ex);
    for (const auto &m : members) {
        if (tc == nullptr || m.second == nullptr ||
            DDS_TypeCode_add_member(tc, m.first, DDS_TYPECODE_MEMBER_ID_AUTO, m.second, DDS_TYPECODE_MEMBER_REQUIRED,
                                    &ex) < 0) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
            return nullptr;
        }
    }
    return tc;
}

/* Made once, on first use, and kept for the life of the process. */
const FilterTypeCodes &filterTypeCodes()
{
    static FilterTypeCodes codes;
    static std::once_flag once;
    std::call_once(once, [] {
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        if (factory == nullptr) {
            return;
        }
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLong sixteen = 16;
        DDS_UnsignedLongSeq_from_array(&dims, &sixteen, 1);
        DDS_TypeCode *octets = DDS_TypeCodeFactory_create_array_tc(factory, &dims, &DDS_g_tc_octet, &ex);
        DDS_UnsignedLongSeq_finalize(&dims);
        codes.guid = appendable(factory, DDS_Filter_GuidTYPENAME, {{"value", octets}});
        codes.seqNumber = appendable(factory, DDS_Filter_SeqNumberTYPENAME,
                                     {{"high", &DDS_g_tc_long}, {"low", &DDS_g_tc_ulong}});
        codes.component = appendable(factory, DDS_Filter_SourceComponentTYPENAME,
                                     {{"source_virtual_guid", codes.guid},
                                      {"selected_remote_provider", codes.guid},
                                      {"last_published_virtual_sn", codes.seqNumber}});
        DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(factory, kUnbounded, &ex);
        DDS_TypeCode *components =
                codes.component != nullptr ? DDS_TypeCodeFactory_create_sequence_tc(factory, kUnbounded, codes.component, &ex)
                                           : nullptr;
        codes.filter = appendable(factory, DDS_Filter_ReplicationFilterTYPENAME,
                                  {{"user_filter", text}, {"self_guid", codes.guid}, {"source_components", components}});
        for (DDS_TypeCode *part : {octets, text, components}) {
            if (part != nullptr) {
                DDS_TypeCodeFactory_delete_tc(factory, part, nullptr);
            }
        }
    });
    return codes;
}

DDS_UnsignedLong boundedSize(DDS_UnsignedLong size)
{
    return size == 0 || size > kUnboundedSize ? kUnboundedSize : size;
}

}  // namespace

#define DDS_FILTER_TYPE_CODE_DEFINE(T, FIELD) \
    extern "C" DDS_TypeCode *T##_get_typecode(void) { return filterTypeCodes().FIELD; } \
    extern "C" DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size( \
            void *, DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return boundedSize(DDS_TypeCodeSupport_get_type_serialized_max_size( \
                filterTypeCodes().FIELD, include_encapsulation, encapsulation_id, current_alignment)); \
    } \
    extern "C" DDS_UnsignedLong T##Plugin_get_serialized_key_max_size( \
            void *, DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        const DDS_UnsignedLong header = include_encapsulation ? 4u : 0u; \
        return header + DDS_TypeCode_get_type_serialized_key_max_size(filterTypeCodes().FIELD, encapsulation_id, \
                                                                      include_encapsulation ? 0u : current_alignment); \
    } \
    extern "C" DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash( \
            void *, DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment) \
    { \
        return DDS_TypeCode_get_type_serialized_key_max_size(filterTypeCodes().FIELD, encapsulation_id, \
                                                             current_alignment); \
    }
DDS_FILTER_TYPE_CODE_DEFINE(DDS_Filter_Guid, guid)
DDS_FILTER_TYPE_CODE_DEFINE(DDS_Filter_SeqNumber, seqNumber)
DDS_FILTER_TYPE_CODE_DEFINE(DDS_Filter_SourceComponent, component)
DDS_FILTER_TYPE_CODE_DEFINE(DDS_Filter_ReplicationFilter, filter)
#undef DDS_FILTER_TYPE_CODE_DEFINE

extern "C" DDS_ReturnCode_t DDS_Filter_ReplicationFilterPlugin_data_to_string(
        const struct DDS_Filter_ReplicationFilter *sample, char *str, DDS_UnsignedLong *str_size,
        const struct DDS_PrintFormatProperty *property)
{
    if (sample == nullptr || str_size == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s,
                         sample == nullptr ? "sample" : str_size == nullptr ? "str_size" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong length = 0;
    if (!DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(nullptr, &length, sample) || length == 0) {
        return DDS_RETCODE_ERROR;
    }
    std::vector<char> bytes(length);
    if (!DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(bytes.data(), &length, sample)) {
        return DDS_RETCODE_ERROR;
    }
    DDS_DynamicData *data = DDS_DynamicData_new(DDS_Filter_ReplicationFilter_get_typecode(),
                                                &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    if (data == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t rc = DDS_DynamicData_from_cdr_buffer(data, bytes.data(), length);
    struct DDS_PrintFormat format;
    std::memset(&format, 0, sizeof format);
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_PrintFormatProperty_to_print_format(property, &format);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DynamicDataFormatter_to_string_w_format(data, str, str_size, format);
    }
    DDS_DynamicData_delete(data);
    return rc;
}

/* Text printing of the four types: a heading line (the description and a colon, or nothing), then
 * each member one level deeper through the core's CDR printers. */
namespace {

// Plain text through the log's printer, as the core's CDR printers write theirs.
#define printPlain(FORMAT, ...) \
    VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, (FORMAT), ##__VA_ARGS__)

bool printHeading(const void *sample, const char *description, DDS_UnsignedLong indent)
{
    VOXCdrType_printIndent(indent);
    if (description != nullptr) {
        printPlain("%s:\n", description);
    } else {
        printPlain("\n");
    }
    if (sample == nullptr) {
        printPlain("NULL\n");
        return false;
    }
    return true;
}

void printGuidMember(const void *value, const char *name, uint32_t level)
{
    DDS_Filter_GuidPluginSupport_print_data(static_cast<const DDS_Filter_Guid *>(value), name, level);
}

void printComponentMember(const void *value, const char *name, uint32_t level)
{
    DDS_Filter_SourceComponentPluginSupport_print_data(static_cast<const DDS_Filter_SourceComponent *>(value), name,
                                                       level);
}

}  // namespace

extern "C" void DDS_Filter_GuidPluginSupport_print_data(const struct DDS_Filter_Guid *sample, const char *description,
                                                        DDS_UnsignedLong indent)
{
    if (printHeading(sample, description, indent)) {
        VOXCdrType_printArray(sample->value, 16, 1, &VOXCdrType_printOctet, "value", indent + 1);
    }
}

extern "C" void DDS_Filter_SeqNumberPluginSupport_print_data(const struct DDS_Filter_SeqNumber *sample,
                                                             const char *description, DDS_UnsignedLong indent)
{
    if (printHeading(sample, description, indent)) {
        VOXCdrType_printLong(&sample->high, "high", indent + 1);
        VOXCdrType_printUnsignedLong(&sample->low, "low", indent + 1);
    }
}

extern "C" void DDS_Filter_SourceComponentPluginSupport_print_data(const struct DDS_Filter_SourceComponent *sample,
                                                                   const char *description, DDS_UnsignedLong indent)
{
    if (printHeading(sample, description, indent)) {
        printGuidMember(&sample->source_virtual_guid, "source_virtual_guid", indent + 1);
        printGuidMember(&sample->selected_remote_provider, "selected_remote_provider", indent + 1);
        DDS_Filter_SeqNumberPluginSupport_print_data(&sample->last_published_virtual_sn, "last_published_virtual_sn",
                                                     indent + 1);
    }
}

extern "C" void DDS_Filter_ReplicationFilterPluginSupport_print_data(const struct DDS_Filter_ReplicationFilter *sample,
                                                                     const char *description, DDS_UnsignedLong indent)
{
    if (!printHeading(sample, description, indent)) {
        return;
    }
    VOXCdrType_printString(sample->user_filter, "user_filter", indent + 1);
    printGuidMember(&sample->self_guid, "self_guid", indent + 1);
    auto *components = const_cast<DDS_Filter_SourceComponentSeq *>(&sample->source_components);
    const auto count = static_cast<uint32_t>(DDS_Filter_SourceComponentSeq_get_length(components));
    DDS_Filter_SourceComponent *contiguous = DDS_Filter_SourceComponentSeq_get_contiguous_bufferI(components);
    if (contiguous != nullptr || count == 0) {
        VOXCdrType_printArray(contiguous, count, sizeof(DDS_Filter_SourceComponent), &printComponentMember,
                              "source_components", indent + 1);
    } else {
        VOXCdrType_printPointerArray(
                reinterpret_cast<const void *const *>(DDS_Filter_SourceComponentSeq_get_discontiguous_bufferI(components)),
                count, &printComponentMember, "source_components", indent + 1);
    }
}
