/* Member paths ("a.b[3].c", "m[1,2]"): parsing them into steps and locating the member they
 * name (Engine::locate), one step at a time. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

// One step of a member path.
struct PathStep {
    std::string name;
    bool isIndex = false;
    int64_t index = 0;
    std::vector<int64_t> indexes;  // "[i,j,...]": one index per array dimension
};

// How a path failed to parse: a malformed name step, or an index that is not a decimal integer
// ending at its ']' (or ',' between the indexes of a multi-dimensional array).
enum class PathError { None, Name, Index };

PathError parsePathSteps(const char *path, std::vector<PathStep> &steps)
{
    const char *p = path;
    bool expectName = true;
    while (*p != '\0') {
        if (steps.size() >= kMaxPathSteps) {
            return PathError::Name;
        }
        PathStep s;
        if (*p == '[') {
            ++p;
            // One index, or one per dimension of a multi-dimensional array separated by commas;
            // each a decimal integer, possibly negative (refused where it is used).
            for (;;) {
                const bool negative = *p == '-';
                if (negative) {
                    ++p;
                }
                int64_t v = 0;
                const char *digits = p;
                while (*p >= '0' && *p <= '9') {
                    v = v * 10 + (*p - '0');
                    if (v > 0x7FFFFFFF) {
                        return PathError::Index;
                    }
                    ++p;
                }
                if (p == digits || (*p != ']' && *p != ',') || s.indexes.size() >= kMaxPathSteps) {
                    if (!s.indexes.empty() || *p == ',') {
                        DDSLog_exceptionFor("DDS_DynamicData2_arrayIndexFromIndexString",
                                            DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                                            "index value could not be parsed");
                    }
                    return PathError::Index;
                }
                s.indexes.push_back(negative ? -v : v);
                if (*p++ == ']') {
                    break;
                }
            }
            s.isIndex = true;
            s.index = s.indexes.front();
            if (s.indexes.size() == 1) {
                s.indexes.clear();
            }
            expectName = false;
        } else {
            if (*p == '.') {
                if (steps.empty()) {
                    return PathError::Name;
                }
                ++p;
            } else if (!expectName) {
                return PathError::Name;
            }
            const char *start = p;
            while (*p != '\0' && *p != '.' && *p != '[') {
                ++p;
            }
            if (p == start) {
                return PathError::Name;
            }
            s.name.assign(start, p);
            expectName = false;
        }
        steps.push_back(std::move(s));
    }
    return steps.empty() ? PathError::Name : PathError::None;
}

// Parses a member path; a failure is logged and gives BAD_PARAMETER.
DDS_ReturnCode_t parsePath(const char *path, std::vector<PathStep> &steps, const char *function = "parsePath")
{
    switch (parsePathSteps(path, steps)) {
    case PathError::None: return DDS_RETCODE_OK;
    case PathError::Index:
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            "collection index could not be parsed");
        return DDS_RETCODE_BAD_PARAMETER;
    case PathError::Name: break;
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "member_name (malformed path)");
    return DDS_RETCODE_BAD_PARAMETER;
}

// The member id of the element that indexes of every dimension of an array designate: row-major,
// the last index varying fastest, plus 1. Indexes count from `base` (0 or 1).
DDS_ReturnCode_t multiIndex(const TC *array, const std::vector<int64_t> &indexes, uint32_t base,
                            DDS_DynamicDataMemberId *id)
{
    const char *function = "DDS_DynamicData2_arrayIndexFromIndexString";
    if (kindOf(array) != DDS_TK_ARRAY) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_GET_FAILURE_s, "array dimension count");
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            "collection index could not be parsed");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const uint32_t dimensions = DDS_TypeCode_array_dimension_count(array, &ex);
    if (ex != DDS_EXCEPTION_NONE || dimensions != indexes.size()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA,
                            DDS_LOG_DYNAMICDATA2_MULTIDIMENSIONAL_ARRAY_DIMENSION_MISMATCH_dd,
                            static_cast<int>(indexes.size()), static_cast<int>(dimensions));
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            "collection index could not be parsed");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    uint64_t linear = 0;
    uint64_t weight = 1;
    for (size_t k = indexes.size(); k-- > 0;) {
        const uint32_t size = DDS_TypeCode_array_dimension(array, static_cast<DDS_UnsignedLong>(k), &ex);
        const int64_t value = indexes[k] - base;
        if (ex != DDS_EXCEPTION_NONE || value < 0 || value >= size) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA,
                                DDS_LOG_DYNAMICDATA2_MULTIDIMENSIONAL_ARRAY_INDEX_OUT_OF_BOUNDS_dd,
                                static_cast<int>(k), static_cast<int>(value));
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                                "collection index could not be parsed");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        linear += static_cast<uint64_t>(value) * weight;
        weight *= size;
    }
    if (linear + 1 > 0x7FFFFFFFu) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *id = static_cast<DDS_DynamicDataMemberId>(linear + 1);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t Engine::locate(const char *name, DDS_DynamicDataMemberId id, bool create, Place *out,
                                bool typeOnly)
{
    absent_ = false;
    TC *type = self_->_type;
    char *value = self_->_value;
    // A view of a sequence member: its value is the sequence's record.
    DDS_DynamicData2SequenceMember *top = nullptr;
    if (kindOf(type) == DDS_TK_SEQUENCE) {
        top = reinterpret_cast<DDS_DynamicData2SequenceMember *>(value);
        value = nullptr;
    }
    if (create) {
        DDS_DynamicData2_makePermanent(self_);
    }
    if (name == nullptr || (std::strchr(name, '.') == nullptr && std::strchr(name, '[') == nullptr)) {
        DDS_ReturnCode_t rc = step(type, value, top, name, id, create, out);
        // Collections have no name of their own: a miss names their kind.
        const DDS_TCKind ownerKind = kindOf(type);
        const char *owner = ownerKind == DDS_TK_ARRAY      ? "array"
                            : ownerKind == DDS_TK_SEQUENCE ? "sequence"
                                                           : typeName(type);
        if (rc == kNoSuchMember && byIndex_) {
            DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_CANT_FIND_MEMBER_INDEX_ds,
                             static_cast<int>(id) - 1, owner);
        } else if (rc == kNoSuchMember) {
            DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_CANT_FIND_NAME_ID_IN_TYPE_sds,
                             name != nullptr ? name : "NULL", static_cast<int>(id), owner);
        }
        return rc;
    }
    std::vector<PathStep> steps;
    if (DDS_ReturnCode_t parsed = parsePath(name, steps, operation(__func__)); parsed != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "complex path could not be resolved");
        return parsed;
    }
    DDS_DynamicData2SequenceMember *seq = top;
    uint32_t base = self_->_property.one_based_indexing ? 1u : 0u;
    for (size_t i = 0; i < steps.size(); ++i) {
        const PathStep &s = steps[i];
        Place place;
        DDS_ReturnCode_t rc = DDS_RETCODE_OK;
        if (s.isIndex && !s.indexes.empty()) {
            DDS_DynamicDataMemberId linear = 0;
            rc = multiIndex(type, s.indexes, base, &linear);
            if (rc == DDS_RETCODE_OK) {
                rc = step(type, value, seq, nullptr, linear, create, &place);
            }
        } else if (s.isIndex) {
            if (s.index < base) {
                // Index 0 under one-based indexing, or a negative one: no element has it.
                DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                                 "collection index could not be parsed");
                rc = DDS_RETCODE_BAD_PARAMETER;
            } else {
                rc = step(type, value, seq, nullptr, static_cast<DDS_DynamicDataMemberId>(s.index - base + 1), create,
                          &place);
            }
        } else {
            rc = step(type, value, seq, s.name.c_str(), 0, create, &place);
        }
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "complex path could not be resolved");
            return rc;
        }
        if (i + 1 == steps.size()) {
            *out = place;
            return DDS_RETCODE_OK;
        }
        if (create && select(place) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
        char *next = place.branch && !place.selected ? nullptr : valueOf(place, create);
        if (next == nullptr && !typeOnly) {
            return DDS_RETCODE_NO_DATA;
        }
        absent_ = absent_ || next == nullptr;
        type = place.type;
        if (kindOf(type) == DDS_TK_SEQUENCE) {
            seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(next);
            value = nullptr;
        } else {
            seq = nullptr;
            value = next;
        }
    }
    return DDS_RETCODE_NO_DATA;
}

}  // namespace dds_dynamic_data2
