/* Member paths ("a.b[3].c", "m[1,2]"): parsing them into steps and locating the member they
 * name (Engine::locate), one step at a time. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

// One step of a member path.
struct PathStep {
    // Set for a name step and left empty for an index step, which `isIndex` marks.
    std::string name;
    bool isIndex = false;
    // As written in the path, before the zero- or one-based setting is applied; it may be
    // negative.
    int64_t index = 0;
    std::vector<int64_t> indexes;  // "[i,j,...]": one index per array dimension
};

// How a path failed to parse: a malformed name step, or an index that is not a decimal integer
// ending at its ']' (or ',' between the indexes of a multi-dimensional array).
enum class PathError { None, Name, Index };

// Splits a path into name and index steps: "a.b[3].c" gives a, b, [3] and c. It knows nothing of
// types, so whether a step fits is found out later. On an error `steps` keeps what was parsed up
// to there.
PathError parsePathSteps(const char *path, std::vector<PathStep> &steps)
{
    const char *p = path;
    // True only until the first step is taken. After that a name needs a '.' before it, so "a[1]b"
    // is refused, while a path may well begin with '[' for a view of a collection.
    bool expectName = true;
    while (*p != '\0') {
        // Bounds the work and memory that one path can cost; the same limit is applied to the
        // indexes within one bracket.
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
                    // Checked after each digit, so a long run of digits is refused before `v` can
                    // overflow its 64 bits.
                    if (v > 0x7FFFFFFF) {
                        return PathError::Index;
                    }
                    ++p;
                }
                // Refuses a bracket without digits, such as "[]" or "[-]", any other character
                // after the number, such as the end of the path in "[1", and one index too many.
                if (p == digits || (*p != ']' && *p != ',') || s.indexes.size() >= kMaxPathSteps) {
                    // Only an index list gets this additional log entry; a bad single index is
                    // reported by `parsePath` alone.
                    if (!s.indexes.empty() || *p == ',') {
                        DDSLog_exceptionFor("DDS_DynamicData2_arrayIndexFromIndexString",
                                            DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                                            "index value could not be parsed");
                    }
                    return PathError::Index;
                }
                s.indexes.push_back(negative ? -v : v);
                // Steps over the ']' or ','; after a comma the loop goes on to read the next
                // index.
                if (*p++ == ']') {
                    break;
                }
            }
            s.isIndex = true;
            // A non-empty `indexes` is what marks the multi-dimensional form. "[3]" ends with
            // index 3 and an empty list, "[1,2]" with the list 1, 2, and `resolveComplexPath`
            // chooses between them by that.
            s.index = s.indexes.front();
            if (s.indexes.size() == 1) {
                s.indexes.clear();
            }
            expectName = false;
        } else {
            if (*p == '.') {
                // A path must not begin with a dot.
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
            // An empty name is an error; this catches "a..b", a trailing dot as in "a.", and a dot
            // directly before a bracket.
            if (p == start) {
                return PathError::Name;
            }
            s.name.assign(start, p);
            expectName = false;
        }
        steps.push_back(std::move(s));
    }
    // An empty path never enters the loop and is reported as a malformed name.
    return steps.empty() ? PathError::Name : PathError::None;
}

// Parses a member path; a failure is logged and gives BAD_PARAMETER.
DDS_ReturnCode_t parsePath(const char *path, std::vector<PathStep> &steps, const char *function = "parsePath")
{
    // `function` is only the name under which a failure is logged, so that the message carries the
    // operation the user called.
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
    // Every dimension needs its index; a partial one that would name a whole row is refused.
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
    // Goes from the last dimension to the first, with `weight` the number of elements one step in
    // that dimension skips. For a [2][3] array and a zero-based "[1,2]": 2 * 1, then 1 * 3, so
    // `linear` is 5 and the id 6.
    for (size_t k = indexes.size(); k-- > 0;) {
        const uint32_t size = DDS_TypeCode_array_dimension(array, static_cast<DDS_UnsignedLong>(k), &ex);
        // Signed arithmetic, so a negative index, or 0 under one-based indexing, comes out below
        // zero and is caught by the range test.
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
    // The id is a signed 32-bit number, and an element beyond its range cannot be addressed.
    if (linear + 1 > 0x7FFFFFFFu) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *id = static_cast<DDS_DynamicDataMemberId>(linear + 1);
    return DDS_RETCODE_OK;
}

// Finds the member that `name` or `id` designates and describes it in `out`. A plain name or an id
// takes one step from the sample's own type; a path goes through `resolveComplexPath` up to the
// container of its last member, and that last step is taken here. With `typeOnly`, missing values
// on the path do not stop it.
DDS_ReturnCode_t Engine::locate(const char *name, DDS_DynamicDataMemberId id, bool create, Place *out,
                                bool typeOnly)
{
    // Reset because the same engine may locate more than once, and the mark left by an earlier
    // path must not carry over.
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
    // Without a dot or bracket there is nothing to parse. A null name lands here too and leaves
    // the choice to the id.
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
    DDS_DynamicData2PathStep reached {};
    // Passing this engine makes it the one that records growth and absent values. With a resolver
    // of its own, the call below would give back the growth on return, before the last step is
    // taken.
    reached.resolver = this;
    reached.create = create ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    reached.type_only = typeOnly ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    const char *rest = nullptr;
    DDS_DynamicDataMemberId lastId = 0;
    if (DDS_ReturnCode_t rc = DDS_DynamicData2_resolveComplexPath(self_, &reached, &rest, &lastId, name);
        rc != DDS_RETCODE_OK) {
        return rc;
    }
    absent_ = reached.absent != DDS_BOOLEAN_FALSE;
    // The last step goes either by name or by id: `rest` is null for an index step, and the id is
    // set to 0 when there is a name.
    DDS_ReturnCode_t rc = step(const_cast<TC *>(reached.container_type), static_cast<char *>(reached.container_value),
                               reached.sequence, rest, rest != nullptr ? 0 : lastId, create, out);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                            "complex path could not be resolved");
    }
    return rc;
}

// Registers this engine with the sample, so that `finishComplexPathResolution` or `clearCache` can
// find the records later.
void Engine::noteGrowth(const PathGrowth &growth)
{
    grown_.push_back(growth);
    self_->_pathGrowth = this;
}

// Acts only if this engine is the registered one, so another engine made for the same sample does
// not undo its growth. A write that was finished has already cleared the registration, and its
// elements stay.
Engine::~Engine()
{
    // A write through a path that did not finish: what the path made on the way goes.
    if (self_->_pathGrowth == this) {
        (void) DDS_DynamicData2_clearCache(self_, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, operation(__func__));
    }
}

// The write succeeded, so the lengths held back during the walk are applied. Taking the maximum
// means that a length raised further in the meantime, or by another record of the same sequence,
// is not lowered.
void Engine::keepGrowth()
{
    for (const PathGrowth &g : grown_) {
        g.sequence->length = std::max(g.sequence->length, g.newLength);
    }
    grown_.clear();
}

void Engine::giveBackGrowth(bool giveBack)
{
    // Innermost first: a sequence inside an element made past an outer sequence's length goes
    // before that element.
    for (auto g = grown_.rbegin(); giveBack && g != grown_.rend(); ++g) {
        // The length was put back during the walk, so it is raised again first to let `shorten`
        // see the elements to remove: with old length 2 and new length 5, those at positions 2 to
        // 4.
        g->sequence->length = g->newLength;
        shorten(g->sequence, g->type, g->oldLength);
    }
    grown_.clear();
}

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {

// Walks every step of a path but the last and leaves in `step_out` the container reached, with the
// last step as a name in `rest_out` or an id in `member_id_out`. `create`, `type_only` and
// `resolver` are inputs the caller sets in `step_out` beforehand.
DDS_ReturnCode_t DDS_DynamicData2_resolveComplexPath(DDS_DynamicData2 *self, DDS_DynamicData2PathStep *step_out,
                                                     const char **rest_out, DDS_DynamicDataMemberId *member_id_out,
                                                     const char *path)
{
    if (self == nullptr || step_out == nullptr || rest_out == nullptr || member_id_out == nullptr || path == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : path == nullptr ? "path" : "step_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Used when the caller brings no resolver. Growth recorded in it is given back as soon as this
    // function returns, because its destructor runs then.
    Engine own(self);
    Engine &e = step_out->resolver != nullptr ? *static_cast<Engine *>(step_out->resolver) : own;
    const bool create = step_out->create != DDS_BOOLEAN_FALSE;
    const bool typeOnly = step_out->type_only != DDS_BOOLEAN_FALSE;
    const char *function = e.operation(__func__);
    *rest_out = nullptr;
    *member_id_out = 0;
    std::vector<PathStep> steps;
    if (DDS_ReturnCode_t parsed = parsePath(path, steps, function); parsed != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "complex path could not be resolved");
        return parsed;
    }
    TC *type = self->_type;
    char *value = self->_value;
    // A view of a sequence member: its value is the sequence's record.
    DDS_DynamicData2SequenceMember *seq = nullptr;
    if (kindOf(type) == DDS_TK_SEQUENCE) {
        seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(value);
        value = nullptr;
    }
    bool absent = false;
    // Applies to indexes written in the path; the ids made from them count from 1 either way.
    const uint32_t base = self->_property.one_based_indexing ? 1u : 0u;
    for (size_t i = 0; i < steps.size(); ++i) {
        const PathStep &s = steps[i];
        const bool last = i + 1 == steps.size();
        const char *name = nullptr;
        DDS_DynamicDataMemberId id = 0;
        DDS_ReturnCode_t rc = DDS_RETCODE_OK;
        if (s.isIndex && !s.indexes.empty()) {
            rc = multiIndex(type, s.indexes, base, &id);
        } else if (s.isIndex) {
            if (s.index < base) {
                // Index 0 under one-based indexing, or a negative one: no element has it.
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                                    "collection index could not be parsed");
                rc = DDS_RETCODE_BAD_PARAMETER;
            } else {
                // A zero-based "[3]" becomes id 4, a one-based "[3]" id 3.
                id = static_cast<DDS_DynamicDataMemberId>(s.index - base + 1);
            }
        } else {
            // The last step's name runs to the end of the path.
            name = last ? path + (std::strlen(path) - s.name.size()) : s.name.c_str();
        }
        // The last step is left to the caller. A name handed back points into `path` itself, so it
        // must not be used after that string is gone.
        if (rc == DDS_RETCODE_OK && last) {
            step_out->container_type = type;
            step_out->container_value = value;
            step_out->sequence = seq;
            step_out->absent = absent ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            *rest_out = name;
            *member_id_out = id;
            return DDS_RETCODE_OK;
        }
        Place place;
        if (rc == DDS_RETCODE_OK) {
            rc = e.stepFrom(type, value, seq, name, id, create, &place);
        }
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                                "complex path could not be resolved");
            return rc;
        }
        // Done before `place.selected` is looked at below, so that a write can lead through a
        // union branch that was not the chosen one.
        if (create && e.select(place) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
        // An element past a sequence's length is made for a write, but the sequence keeps its
        // length until the write succeeded.
        const uint32_t lengthBefore = place.sequence != nullptr ? place.sequence->length : 0;
        // A branch that is not selected counts as having no value, so its storage is not touched.
        char *next = place.branch && !place.selected ? nullptr : e.valueOf(place, create);
        // With length 2, a write through zero-based "[4]" makes the length 5; the record notes 2
        // and 5, and the length goes back to 2 until the write is finished.
        if (create && place.sequence != nullptr && place.sequence->length > lengthBefore) {
            e.noteGrowth(PathGrowth {place.sequence, place.owner, lengthBefore, place.sequence->length});
            place.sequence->length = lengthBefore;
        }
        // Without type-only the walk cannot go on through a missing container, so the caller
        // learns that there is no data.
        if (next == nullptr && !typeOnly) {
            return DDS_RETCODE_NO_DATA;
        }
        if (next == nullptr) {
            absent = true;
            e.markAbsent();  // the next steps are taken through the type only
        }
        type = place.type;
        // A sequence travels in `seq` and other values in `value`, with the one not in use set to
        // null; `stepFrom` and the caller rely on getting them apart.
        if (kindOf(type) == DDS_TK_SEQUENCE) {
            seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(next);
            value = nullptr;
        } else {
            seq = nullptr;
            value = next;
        }
    }
    // Not reached for a parsed path, which has at least one step and returns at its last one.
    return DDS_RETCODE_NO_DATA;
}

// Ends a path resolution without keeping its growth. With `unbind` set the elements made on the
// way are given back; without it only the records are dropped, and the lengths stay at their old
// values. Having nothing registered is a success.
DDS_ReturnCode_t DDS_DynamicData2_clearCache(DDS_DynamicData2 *self, DDS_Boolean unbind, DDS_Boolean, const char *)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_pathGrowth == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The record is kept by the locator of the operation in progress.
    auto *owner = static_cast<Engine *>(self->_pathGrowth);
    // Unregistered before the elements go, so the engine's destructor finds nothing left to undo.
    self->_pathGrowth = nullptr;
    owner->giveBackGrowth(unbind != DDS_BOOLEAN_FALSE);
    return DDS_RETCODE_OK;
}

// To be called once the write has succeeded and while the engine that located the path still
// exists, since the sample holds a bare pointer to it. If the call is left out, that engine's
// destructor takes the new elements away again.
void DDS_DynamicData2_finishComplexPathResolution(DDS_DynamicData2 *self)
{
    if (self == nullptr || self->_pathGrowth == nullptr) {
        return;
    }
    auto *owner = static_cast<Engine *>(self->_pathGrowth);
    self->_pathGrowth = nullptr;
    owner->keepGrowth();
}

}  // extern "C"
