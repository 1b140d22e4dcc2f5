/* The process switches of the SQL filter's sample reading, and the image's per-kind side: version 1
 * encodings read by the handlers of the filter-sample type support instead of the core's
 * interpreter, into the layout the compiler fixed (the same as the interpreter's image), so a
 * compiled filter gives the same answer whichever reader ran.
 *
 * Memory: strings, sequence buffers and referenced values are carved from the type support's arena,
 * reset before every sample; the record is prepared and given its default values first, so nothing
 * of an earlier sample survives. */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "sqlfilter/sqlfilter_compiler.h"
#include "sqlfilter/sqlfilter_sample.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

namespace {

std::atomic<bool> g_legacyImpl{false};
std::atomic<bool> g_legacyInitialization{false};
std::atomic<bool> g_memberSkipDisabled{false};

}  // namespace

extern "C" {

DDS_Boolean DDS_SqlTypeSupport_enable_legacy_impl(void)
{
    g_legacyImpl = true;
    g_legacyInitialization = true;
    return DDS_BOOLEAN_TRUE;
}

void DDS_SqlTypeSupport_disable_legacy_impl(void)
{
    g_legacyImpl = false;
    g_legacyInitialization = false;
}

DDS_Boolean DDS_SqlTypeSupport_legacy_impl_is_enabled(void)
{
    return g_legacyImpl ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_SqlTypeSupport_enable_legacy_impl_initialization(void)
{
    g_legacyInitialization = true;
}

void DDS_SqlTypeSupport_disable_legacy_impl_initialization(void)
{
    g_legacyInitialization = false;
}

DDS_Boolean DDS_SqlTypeSupport_legacy_impl_initialization_is_enabled(void)
{
    return g_legacyInitialization ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_SqlTypeSupport_disable_member_skip(void)
{
    g_memberSkipDisabled = true;
}

void DDS_SqlTypeSupport_enable_member_skip(void)
{
    g_memberSkipDisabled = false;
}

DDS_Boolean DDS_SqlTypeSupport_member_skip_is_disabled(void)
{
    return g_memberSkipDisabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

namespace redevadi::sqlfilter {

/* The type support of the filter-sample type {"__data": the type, "__info": the sample
 * information}: plug-in tree, arena and record, laid out by the compiler's alignment table. Only
 * the members along the fields the expression reads are marked referenced: the others are skipped
 * unless member skip is disabled. The record must have the compiler's size. */
/* What the compiled paths cannot read in the interpreter's image: a pointer alias, and a string
 * member held through a pointer (the paths follow the pointer to the text's slot, while the
 * interpreter keeps a string in the member's own slot). */
namespace {

bool refusesNothing(const char *function, const DDS_SqlTypeSupport_DynamicType *node, bool &sharedText)
{
    sharedText = false;
    std::vector<const DDS_SqlTypeSupport_DynamicType *> pending{node};
    std::vector<const DDS_SqlTypeSupport_DynamicType *> seen;
    while (!pending.empty() && seen.size() < 4096) {
        const DDS_SqlTypeSupport_DynamicType *n = pending.back();
        pending.pop_back();
        if (n == nullptr || std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
        seen.push_back(n);
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_TCKind kind = DDS_TypeCode_kind(n->type_code, &ex);
        if ((kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) && DDS_TypeCodeFactory_is_builtin_typecodeI(n->type_code)) {
            sharedText = true;  // a text the interpreter keeps on its own heap
        }
        if (kind == DDS_TK_ALIAS && n->is_pointer) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s,
                                "filter sample image: pointer alias");
            return false;
        }
        for (DDS_Long i = 0; i < n->member_count; ++i) {
            const DDS_SqlTypeSupport_DynamicTypeMember *m = n->members[i];
            const DDS_TypeCode *t = m->type_code;
            for (int k = 0; t != nullptr && k < 64 && DDS_TypeCode_kind(t, &ex) == DDS_TK_ALIAS; ++k) {
                t = DDS_TypeCode_content_type(t, &ex);
            }
            const DDS_TCKind mk = t != nullptr ? DDS_TypeCode_kind(t, &ex) : DDS_TK_NULL;
            if (DDS_TypeCode_is_member_pointer(n->type_code, static_cast<DDS_UnsignedLong>(i), &ex) &&
                (mk == DDS_TK_STRING || mk == DDS_TK_WSTRING)) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s,
                                    "filter sample image: string member held through a pointer");
                return false;
            }
            pending.push_back(m->type);
        }
        pending.push_back(n->contained_type);
        pending.push_back(n->base_type);
    }
    return true;
}

const DDS_SqlTypeSupport_DynamicType *unaliased(const DDS_SqlTypeSupport_DynamicType *node)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    for (int i = 0; node != nullptr && i < 64 && DDS_TypeCode_kind(node->type_code, &ex) == DDS_TK_ALIAS; ++i) {
        node = node->contained_type;
    }
    return node;
}

/* The member record named `name` of a structure, union or value type, looked up as the compiler
 * does: a value type's base first. */
DDS_SqlTypeSupport_DynamicTypeMember *memberNamed(const DDS_SqlTypeSupport_DynamicType *node, const std::string &name,
                                                  int depth)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = DDS_TypeCode_kind(node->type_code, &ex);
    if (depth > 64 || (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE)) return nullptr;
    if (node->base_type != nullptr) {
        if (DDS_SqlTypeSupport_DynamicTypeMember *m = memberNamed(unaliased(node->base_type), name, depth + 1)) return m;
    }
    for (DDS_Long i = 0; i < node->member_count; ++i) {
        ex = DDS_EXCEPTION_NONE;
        const char *memberName = DDS_TypeCode_member_name(node->type_code, static_cast<DDS_UnsignedLong>(i), &ex);
        if (memberName != nullptr && ex == DDS_EXCEPTION_NONE && name == memberName) return node->members[i];
    }
    return nullptr;
}

/* Marks every member along one field path; false when the path does not lead through the tree. */
bool markPath(const DDS_SqlTypeSupport_DynamicType *data, const std::vector<std::string> &path)
{
    const DDS_SqlTypeSupport_DynamicType *node = unaliased(data);
    for (const std::string &step : path) {
        if (node == nullptr) return false;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_TCKind kind = DDS_TypeCode_kind(node->type_code, &ex);
        if (step.empty()) {
            if (kind != DDS_TK_ARRAY && kind != DDS_TK_SEQUENCE) return false;
            node = unaliased(node->contained_type);
            continue;
        }
        if (kind == DDS_TK_UNION && step == "_d") return true;  // the discriminator is always read
        DDS_SqlTypeSupport_DynamicTypeMember *member = memberNamed(node, step, 0);
        if (member == nullptr) return false;
        member->is_referenced = DDS_BOOLEAN_TRUE;
        node = unaliased(member->type);
    }
    return true;
}

void markAll(const DDS_SqlTypeSupport_DynamicType *node, std::vector<const DDS_SqlTypeSupport_DynamicType *> &seen)
{
    if (node == nullptr || std::find(seen.begin(), seen.end(), node) != seen.end()) return;
    seen.push_back(node);
    for (DDS_Long i = 0; i < node->member_count; ++i) {
        node->members[i]->is_referenced = DDS_BOOLEAN_TRUE;
        markAll(node->members[i]->type, seen);
    }
    markAll(node->contained_type, seen);
    markAll(node->base_type, seen);
}

/* Marks the members the compiled fields read; a path the tree does not follow marks everything. */
void markReferenced(DDS_SqlTypeSupport_DynamicType *tree, const std::vector<std::vector<std::string>> &paths)
{
    if (tree->member_count < 1) return;
    tree->members[0]->is_referenced = DDS_BOOLEAN_TRUE;  // "__data"
    const DDS_SqlTypeSupport_DynamicType *data = tree->members[0]->type;
    for (const std::vector<std::string> &path : paths) {
        if (!markPath(data, path)) {
            std::vector<const DDS_SqlTypeSupport_DynamicType *> seen;
            markAll(data, seen);
            return;
        }
    }
}

}  // namespace

bool SampleImage::prepareHandlers(const Compiler &layout, const DDS_TypeCode *type, int32_t minBufferSize,
                                  bool trimToSize)
{
    DDS_TypeCode *filterSample = DDS_SqlFilter_createFilterSampleTypecode(type, nullptr, 0);
    unionMap_ = DDS_SqlTypeSupport_GlobalUnionMap_new();
    if (filterSample == nullptr || unionMap_ == nullptr) {
        if (filterSample != nullptr) DDS_SqlFilter_deleteFilterSampleTypecode(filterSample);
        return false;
    }
    DDS_SqlTypeSupport_DynamicType *tree =
            DDS_SqlTypeSupport_create_dynamic_type(filterSample, layout.alignment(), unionMap_, DDS_BOOLEAN_FALSE);
    if (tree == nullptr) {
        DDS_SqlFilter_deleteFilterSampleTypecode(filterSample);
        return false;
    }
    try {
        markReferenced(tree, layout.fieldPaths());
    } catch (const std::bad_alloc &) {
        DDS_SqlTypeSupport_delete_dynamic_type(tree);
        DDS_SqlFilter_deleteFilterSampleTypecode(filterSample);
        return false;
    }
    const DDS_SqlTypeSupportBufferQos bufferQos{minBufferSize, trimToSize ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE};
    const DDS_Octet options[2] = {context_.sampleAssignability, context_.unionDiscriminatorAcceptance};
    supportReady_ = DDS_SqlTypeSupport_initialize(&support_, unionMap_, tree, &bufferQos, options) != 0;
    if (!supportReady_) {
        DDS_SqlTypeSupport_delete_dynamic_type(tree);
        DDS_SqlFilter_deleteFilterSampleTypecode(filterSample);
        return false;
    }
    support_.type_code = filterSample;  // owned from now on
    /* The interpreter reads into the same layout through the access information of "__data". */
    const DDS_SqlTypeSupport_DynamicType *dataNode = tree->member_count > 0 ? tree->members[0]->type : nullptr;
    DDS_UnsignedLong dataSize = 0;
    bool sharedText = false;
    bool ok = dataNode != nullptr && refusesNothing(operationOf(layout), dataNode, sharedText) &&
              DDS_SqlTypeInterpreter_generateSampleAccessInfos(dataNode, &dataSize, 0);
    if (ok) {
        copy_ = const_cast<DDS_TypeCode *>(dataNode->type_code);
        /* Values the interpreter creates get the image's default values from the plug-ins, unless
         * some text is the interpreter's own (a default text is a constant it must not resize). */
        if (!sharedText) {
            ok = DDS_SqlTypeInterpreter_generateTypePlugins(dataNode, DDS_SqlTypeSupport_get_data_plugin(&support_),
                                                            nullptr) != 0;
            defaultsReady_ = ok;
        }
    }
    if (!ok) {
        DDSLog_exceptionFor(operationOf(layout), DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s,
                            "failed to configure interpreter");
    }
    DDS_SqlTypeSupport_delete_dynamic_type(tree);
    const DDS_SqlTypeSupportDynamicTypePlugin *data = DDS_SqlTypeSupport_get_data_plugin(&support_);
    return ok && data != nullptr && data->size == size_;
}

bool SampleImage::deserializeLegacy(struct VOXCdrStream *stream)
{
    DDS_SqlTypeSupportDynamicTypePlugin *data = DDS_SqlTypeSupport_get_data_plugin(&support_);
    auto fresh = [&]() {
        return DDS_SqlTypeSupport_reset_sample(&support_) && DDS_SqlTypeSupport_initialize_deserialize_buffer(&support_) &&
               DDS_SqlTypeSupport_initialize_sample(data, support_.sample, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    };
    if (!supportReady_ || data == nullptr || !fresh()) return false;
    active_ = support_.sample;
    if (DDS_SqlTypeSupport_deserialize(&support_, stream, support_.sample)) return true;
    // Nothing half-read is evaluated: the record goes back to its defaults.
    if (!fresh() && support_.sample != nullptr) {
        std::memset(support_.sample, 0, data->size);
    }
    active_ = support_.sample;
    return false;
}

}  // namespace redevadi::sqlfilter
