/* The dynamic data engine: binding to a private laid-out copy of the type, member resolution
 * (names, ids, member paths), values, unions, and the CDR form through the core's interpreter.
 *
 * Storage kinds of a member slot, as laid out: a text slot (string, wide string) holds a reference
 * to the characters; a sequence slot holds a sequence member record, or for an optional sequence a
 * reference to one; any other optional member's slot holds a reference to its value; every other
 * member is inline. The interpreter callbacks and this file reach them the same way. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "common/dds_log.h"
#include "common/dds_log_templates_dynamicdata.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "dynamicdata2/dds_c_dynamic_data2_interpreter_impl.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_layout.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_sequence_member.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "zizo/zizo_inline_memory.h"

struct DDS_DynamicData2 {
    const DDS_TypeCode *_userType;
    DDS_TypeCode *_copy;              // the private copy, laid out
    DDS_TypeCode *_type;              // the copy with aliases followed
    ZIZOInlineMemory *_memoryManager;
    char *_value;
    VOXXCdrInterpreterPrograms _programs;
    DDS_DynamicDataProperty_t _property;
    DDS_DynamicData2MemoryContext _memoryContext;
    const char *_cdr;                 // CDR form: the caller's encapsulated sample (not owned)
    DDS_UnsignedLong _cdrSize;
    void *_memberIndex;               // structure members by name, per type node (made on first use)
    /* Binding of a member to another object (a view): the view's type nodes, memory manager and
     * values are its parent's (the type nodes of the parent's copy, the member's storage in the
     * parent's memory); it owns only its programs and member index. */
    DDS_DynamicData2 *_parent;        // view: the object whose member it is bound to
    DDS_DynamicData2 *_boundView;     // parent: the view bound to one of its members
    DDS_DynamicDataMemberId _boundMemberId;
    bool _hasPrograms;                // _programs were made (a view of a collection may have none)
    bool _written;                    // view: written since it was bound
    bool _deleteWhenUnbound;          // parent: its owner let go of it while a member was bound
    // What a view that was never written gives back when it is unbound: an optional member that
    // binding created (_undoMember set) is made absent again, a sequence that binding grew gets its
    // length back.
    const DDS_TypeCodeMember *_undoMember;
    char *_undoContainer;
    uint32_t _undoOffset;
    DDS_TypeCode *_undoType;
    DDS_DynamicData2SequenceMember *_undoSequence;
    uint32_t _undoLength;
    // Until the first write, what binding made is not part of the parent's sample: a sequence keeps
    // its length (the element is made past it, up to _grownLength) and an optional member's
    // reference slot stays empty (the reference is kept in _hiddenReference).
    uint32_t _grownLength;
    uint32_t _hiddenReference;
    bool _hidden;
};

namespace {

constexpr int kMaxDepth = 100;
constexpr size_t kMaxPathSteps = 100;
// What resolving a member name, id or path step that the type does not have gives: NO_DATA, which a
// getter returns as it is and a setter turns into ERROR (locateFailed), as for a member the type
// has but the sample does not hold (an unset optional member, an element past the length).
constexpr DDS_ReturnCode_t kNoSuchMember = DDS_RETCODE_NO_DATA;

using TC = DDS_TypeCode;

DDS_TCKind kindOf(const TC *tc)
{
    return tc == nullptr ? DDS_TK_NULL : static_cast<DDS_TCKind>(tc->_kind & VOX_CDR_TYPECODE_KIND_MASK);
}

TC *resolve(TC *tc)
{
    for (int i = 0; tc != nullptr && i < kMaxDepth; ++i) {
        if (kindOf(tc) != DDS_TK_ALIAS) {
            return tc;
        }
        tc = tc->_typeCode;
    }
    return nullptr;
}

bool isText(DDS_TCKind kind)
{
    return kind == DDS_TK_STRING || kind == DDS_TK_WSTRING;
}

uint32_t primitiveWidth(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: return 1;
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR: return 2;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_FLOAT: case DDS_TK_ENUM: return 4;
    case DDS_TK_DOUBLE: case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: return 8;
    case DDS_TK_LONGDOUBLE: return 16;
    default: return 0;
    }
}

// Slot size of a value of the type as laid out.
uint32_t slotSize(const TC *tc)
{
    DDS_TCKind kind = kindOf(tc);
    if (primitiveWidth(kind) != 0) {
        return primitiveWidth(kind);
    }
    if (isText(kind)) {
        return 4;
    }
    return tc->_sampleAccessInfo != nullptr ? tc->_sampleAccessInfo->typeSize : 0;
}

bool isAggregate(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE;
}

bool isUnbounded(uint32_t bound)
{
    return bound == 0 || bound >= 0x7FFFFFFFu;
}

const char *typeName(const TC *tc)
{
    return DDS_TypeCodeSupport2_get_type_name_for_logging(tc);
}

// The interpreter context of one call over the engine's memory.
struct CallContext {
    VOXXCdrProgramContext program;
    explicit CallContext(const DDS_DynamicData2 *self)
    {
        DDS_DynamicData2Interpreter_initializeContext(
                &program, const_cast<DDS_DynamicData2MemoryContext *>(&self->_memoryContext));
    }
};

/* Members of a structure or value type in id order (base members first). */
struct MemberRef {
    TC *declaring;
    uint32_t index;
};

bool flatten(TC *tc, std::vector<MemberRef> &out, int depth = 0)
{
    if (depth > kMaxDepth) {
        return false;
    }
    if (kindOf(tc) == DDS_TK_VALUE) {
        TC *base = resolve(tc->_typeCode);
        if (base != nullptr && isAggregate(kindOf(base)) && !flatten(base, out, depth + 1)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        out.push_back(MemberRef {tc, i});
    }
    return true;
}

/* Unions. */

uint32_t discriminatorWidth(const TC *unionType)
{
    return primitiveWidth(kindOf(resolve(unionType->_typeCode)));
}

int64_t readDiscriminator(const TC *unionType, const char *value)
{
    const TC *d = resolve(unionType->_typeCode);
    DDS_TCKind kind = kindOf(d);
    switch (primitiveWidth(kind)) {
    case 1: return static_cast<uint8_t>(value[0]);
    case 2: {
        if (kind == DDS_TK_SHORT) { int16_t v; std::memcpy(&v, value, 2); return v; }
        uint16_t v; std::memcpy(&v, value, 2); return v;
    }
    case 4: { int32_t v; std::memcpy(&v, value, 4); return kind == DDS_TK_ULONG ? static_cast<uint32_t>(v) : v; }
    default: { int64_t v; std::memcpy(&v, value, 8); return v; }
    }
}

void writeDiscriminator(const TC *unionType, char *value, DDS_Long label)
{
    switch (discriminatorWidth(unionType)) {
    case 1: { uint8_t v = static_cast<uint8_t>(label); std::memcpy(value, &v, 1); break; }
    case 2: { uint16_t v = static_cast<uint16_t>(label); std::memcpy(value, &v, 2); break; }
    case 4: std::memcpy(value, &label, 4); break;
    default: { int64_t v = label; std::memcpy(value, &v, 8); break; }
    }
}

uint64_t widthMask(uint32_t width)
{
    return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1u;
}

int32_t labelAt(const DDS_TypeCodeMember &m, uint32_t i)
{
    return m._labelCount < 2 ? m._label : m._labels[i];
}

// The member a discriminator value selects: the one listing it, else the default, else -1.
int32_t selectedBy(const TC *u, int64_t value)
{
    uint64_t mask = widthMask(discriminatorWidth(u));
    for (uint32_t i = 0; i < u->_memberCount; ++i) {
        const DDS_TypeCodeMember &m = u->_members[i];
        for (uint32_t l = 0; l < m._labelCount; ++l) {
            if ((static_cast<uint64_t>(static_cast<int64_t>(labelAt(m, l))) & mask) ==
                (static_cast<uint64_t>(value) & mask)) {
                return static_cast<int32_t>(i);
            }
        }
    }
    return u->_defaultIndex >= 0 && static_cast<uint32_t>(u->_defaultIndex) < u->_memberCount ? u->_defaultIndex : -1;
}

// Whether a label lies in the range of the union's discriminator kind (logged when not).
bool discriminatorInRange(const TC *u, DDS_Long value)
{
    const TC *d = resolve(u->_typeCode);
    DDS_TCKind kind = kindOf(d);
    bool ok = true;
    switch (kind) {
    case DDS_TK_SHORT: ok = value >= -32768 && value <= 32767; break;
    case DDS_TK_USHORT: case DDS_TK_WCHAR: ok = value >= 0 && value <= 65535; break;
    case DDS_TK_BOOLEAN: ok = value == 0 || value == 1; break;
    case DDS_TK_CHAR: case DDS_TK_OCTET: ok = value >= 0 && value <= 255; break;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: break;
    case DDS_TK_ENUM:
        ok = false;
        for (uint32_t i = 0; i < d->_memberCount && !ok; ++i) {
            ok = d->_members[i]._ordinal == value;
        }
        break;
    default:
        DDSLog_exceptionTemplateFor("DDS_DynamicData2UnionPlugin_checkDiscriminatorValueRange",
                                    DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_NOT_SUPPORTED_TEMPLATE,
                                    "%s is an unsupported type kind for a union discriminator.\n",
                                    DDS_TypeCodeSupport2_stringifyTypeKind(kind));
        return false;
    }
    if (!ok) {
        DDSLog_exceptionTemplateFor("DDS_DynamicData2UnionPlugin_checkDiscriminatorValueRange",
                                    DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                    "The discriminator value %d is not in the valid range for the discriminator's "
                                    "type (%s).\n",
                                    static_cast<int>(value), DDS_TypeCodeSupport2_stringifyTypeKind(kind));
    }
    return ok;
}

// A discriminator value that selects member `index`: its first label, or for the default member
// without labels the smallest non-negative value that no label names.
DDS_Long labelFor(const TC *u, int32_t index)
{
    const DDS_TypeCodeMember &m = u->_members[index];
    if (m._labelCount > 0) {
        return labelAt(m, 0);
    }
    for (DDS_Long v = 0; v < 0x7FFFFFFF; ++v) {
        if (selectedBy(u, v) == index) {
            return v;
        }
    }
    return 0;
}

// The initial discriminator: the one selecting the default member, else the first member's first
// label (none: 0).
DDS_Long initialDiscriminator(const TC *u)
{
    if (u->_defaultIndex >= 0 && static_cast<uint32_t>(u->_defaultIndex) < u->_memberCount) {
        return labelFor(u, u->_defaultIndex);
    }
    return u->_memberCount > 0 ? labelFor(u, 0) : 0;
}

uint32_t branchOffset(const TC *u)
{
    return u->_sampleAccessInfo->memberAccessInfos[u->_memberCount > 0 ? 1 : 0].offset;
}

}  // namespace

extern "C" DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_findMemberIndex(const DDS_TypeCode *union_type,
                                                                       DDS_Long *member_index_out,
                                                                       const char *member_name,
                                                                       DDS_Long discriminator_value)
{
    if (union_type == nullptr || member_index_out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         union_type == nullptr ? "union_type" : "member_index_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *member_index_out = -1;
    const TC *u = resolve(const_cast<TC *>(union_type));
    if (kindOf(u) != DDS_TK_UNION) {
        return DDS_RETCODE_NO_DATA;
    }
    int32_t index = -1;
    if (member_name != nullptr) {
        for (uint32_t i = 0; i < u->_memberCount && index < 0; ++i) {
            if (u->_members[i]._name != nullptr && std::strcmp(u->_members[i]._name, member_name) == 0) {
                index = static_cast<int32_t>(i);
            }
        }
        if (index < 0) {
            return DDS_RETCODE_NO_DATA;
        }
        if (discriminator_value == 0) {
            *member_index_out = index;
            return DDS_RETCODE_OK;
        }
    }
    if (!discriminatorInRange(u, discriminator_value)) {
        return DDS_RETCODE_ERROR;
    }
    const int32_t byLabel = selectedBy(u, discriminator_value);
    if (byLabel < 0) {
        return DDS_RETCODE_NO_DATA;
    }
    if (index >= 0 && index != byLabel) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_ID_AND_NAME_MISMATCH_ds,
                         static_cast<int>(discriminator_value), member_name);
        return DDS_RETCODE_ERROR;
    }
    *member_index_out = byLabel;
    return DDS_RETCODE_OK;
}

namespace {

// The integer an annotation value holds (a floating-point one truncated).
int64_t annotationInteger(const VOXXCdrAnnotationValue &a)
{
    switch (a.kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_OCTET: return a.value.octetValue;
    case DDS_TK_CHAR: return static_cast<uint8_t>(a.value.charValue);
    case DDS_TK_SHORT: return a.value.shortValue;
    case DDS_TK_USHORT: case DDS_TK_WCHAR: return a.value.ushortValue;
    case DDS_TK_LONG: return a.value.longValue;
    case DDS_TK_ULONG: return a.value.ulongValue;
    case DDS_TK_ENUM: return a.value.enumValue;
    case DDS_TK_LONGLONG: return a.value.longlongValue;
    case DDS_TK_ULONGLONG: return static_cast<int64_t>(a.value.ulonglongValue);
    case DDS_TK_FLOAT: return static_cast<int64_t>(a.value.floatValue);
    case DDS_TK_DOUBLE: return static_cast<int64_t>(a.value.doubleValue);
    default: return 0;
    }
}

double annotationReal(const VOXXCdrAnnotationValue &a)
{
    switch (a.kind) {
    case DDS_TK_FLOAT: return a.value.floatValue;
    case DDS_TK_DOUBLE: return a.value.doubleValue;
    case DDS_TK_ULONGLONG: return static_cast<double>(a.value.ulonglongValue);
    default: return static_cast<double>(annotationInteger(a));
    }
}

// Writes a default value into a slot of a value of `type`: the annotation given (a member's
// default), else for an enumeration the enumeration's own default. A text default needs the
// sample's memory (`ctx`); without it the text stays empty. A long double has no annotation form.
void applyDefault(const VOXXCdrAnnotationValue *a, TC *type, char *slot, VOXXCdrProgramContext *ctx)
{
    const DDS_TCKind kind = kindOf(type);
    if ((a == nullptr || a->kind == DDS_TK_NULL) && kind == DDS_TK_ENUM) {
        a = &type->_annotations.defaultValue;
    }
    if (a == nullptr || a->kind == DDS_TK_NULL) {
        return;
    }
    if (isText(kind)) {
        const bool wide = kind == DDS_TK_WSTRING;
        if (ctx == nullptr || a->kind != kind) {
            return;
        }
        const void *text = wide ? static_cast<const void *>(a->value.wstringValue)
                                : static_cast<const void *>(a->value.stringValue);
        size_t units = 0;
        if (text != nullptr) {
            while (wide ? a->value.wstringValue[units] != 0 : a->value.stringValue[units] != '\0') {
                ++units;
            }
        }
        if (units == 0 || units >= 0x3FFFFFFFu) {
            return;
        }
        uint8_t failed = 1;
        auto room = wide ? DDS_DynamicData2Interpreter_setWstringLength : DDS_DynamicData2Interpreter_setStringLength;
        VOXXCdrMemberValue mv = room(&failed, slot, static_cast<uint32_t>(units + 1), 0, type, nullptr, VOX_TRUE,
                                     VOX_TRUE, VOX_FALSE, ctx);
        if (!failed && mv.value != nullptr) {
            std::memcpy(mv.value, text, (units + 1) * (wide ? 2 : 1));
        } else {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_SET_FAILURE_s, "default string member value");
        }
        return;
    }
    switch (kind) {
    case DDS_TK_FLOAT: { float v = static_cast<float>(annotationReal(*a)); std::memcpy(slot, &v, 4); return; }
    case DDS_TK_DOUBLE: { double v = annotationReal(*a); std::memcpy(slot, &v, 8); return; }
    case DDS_TK_LONGDOUBLE: return;
    default: break;
    }
    const uint64_t v = static_cast<uint64_t>(annotationInteger(*a));
    switch (primitiveWidth(kind)) {
    case 1: { uint8_t b = static_cast<uint8_t>(v); std::memcpy(slot, &b, 1); break; }
    case 2: { uint16_t b = static_cast<uint16_t>(v); std::memcpy(slot, &b, 2); break; }
    case 4: { uint32_t b = static_cast<uint32_t>(v); std::memcpy(slot, &b, 4); break; }
    case 8: std::memcpy(slot, &v, 8); break;
    default: break;
    }
}

void initializeValue(TC *tc, char *value, int depth, VOXXCdrProgramContext *ctx = nullptr);

// The initial value of a structure or union member: a nested value its initial state, a primitive
// or text member its default annotation (an enumeration its type's default).
void initializeMemberValue(const DDS_TypeCodeMember &m, char *slot, int depth, VOXXCdrProgramContext *ctx)
{
    TC *type = resolve(m._typeCode);
    const DDS_TCKind k = kindOf(type);
    if (isAggregate(k) || k == DDS_TK_UNION || k == DDS_TK_ARRAY) {
        initializeValue(type, slot, depth + 1, ctx);
    } else if (k != DDS_TK_SEQUENCE) {
        applyDefault(&m._annotations.defaultValue, type, slot, ctx);
    }
}

// Gives a freshly zeroed value its initial state: unions select their initial member, members
// take their default annotations (texts only when the sample's memory context is given).
void initializeValue(TC *tc, char *value, int depth, VOXXCdrProgramContext *ctx)
{
    tc = resolve(tc);
    if (tc == nullptr || value == nullptr || depth > kMaxDepth) {
        return;
    }
    DDS_TCKind kind = kindOf(tc);
    if (isAggregate(kind)) {
        std::vector<MemberRef> members;
        flatten(tc, members);
        for (const MemberRef &ref : members) {
            const DDS_TypeCodeMember &m = ref.declaring->_members[ref.index];
            if (m._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL) {
                continue;
            }
            initializeMemberValue(m, value + ref.declaring->_sampleAccessInfo->memberAccessInfos[ref.index].offset,
                                  depth, ctx);
        }
    } else if (kind == DDS_TK_UNION) {
        DDS_Long d = initialDiscriminator(tc);
        writeDiscriminator(tc, value + tc->_sampleAccessInfo->memberAccessInfos[0].offset, d);
        int32_t selected = selectedBy(tc, d);
        if (selected >= 0) {
            initializeMemberValue(tc->_members[selected], value + branchOffset(tc), depth, ctx);
        }
    } else if (kind == DDS_TK_ARRAY) {
        TC *element = resolve(tc->_typeCode);
        DDS_TCKind ek = kindOf(element);
        if (isAggregate(ek) || ek == DDS_TK_UNION || ek == DDS_TK_ARRAY || ek == DDS_TK_ENUM) {
            uint32_t count = DDS_TypeCode_element_count(tc, nullptr);
            uint32_t stride = slotSize(element);
            for (uint32_t i = 0; i < count; ++i) {
                initializeValue(element, value + uint64_t {i} * stride, depth + 1, ctx);
            }
        }
    } else if (kind == DDS_TK_ENUM) {
        applyDefault(nullptr, tc, value, ctx);
    }
}

/* The members of each structure node of the engine's type in id order with a look-up by name,
 * built the first time a member of that node is named: naming a member costs a hash look-up, not
 * a walk of the member list (filling a type of many members from JSON stays linear). The nodes
 * belong to the engine's own copy of the type, which lives as long as the cache. */
struct MemberIndex {
    std::vector<MemberRef> members;
    std::unordered_map<std::string_view, size_t> byName;
};
using MemberIndexCache = std::unordered_map<const TC *, MemberIndex>;

const MemberIndex *memberIndexOf(DDS_DynamicData2 *self, TC *tc)
{
    try {
        auto *cache = static_cast<MemberIndexCache *>(self->_memberIndex);
        if (cache == nullptr) {
            cache = new MemberIndexCache();
            self->_memberIndex = cache;
        }
        auto found = cache->find(tc);
        if (found != cache->end()) {
            return &found->second;
        }
        MemberIndex index;
        if (!flatten(tc, index.members)) {
            return nullptr;
        }
        for (size_t i = 0; i < index.members.size(); ++i) {
            const char *name = index.members[i].declaring->_members[index.members[i].index]._name;
            if (name != nullptr) {
                index.byName.emplace(name, i);  // the first of equal names (a base's) wins
            }
        }
        return &cache->emplace(tc, std::move(index)).first->second;
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "member index");
        return nullptr;
    }
}

/* The place of a member: everything needed to read, create or write its value. */
struct Place {
    TC *owner = nullptr;                      // the container type
    TC *type = nullptr;                       // the member type, aliases followed
    char *container = nullptr;                // value address of the container (element buffer of a sequence)
    uint32_t offset = 0;                      // of the member's slot in the container
    const DDS_TypeCodeMember *member = nullptr;  // structure or union member; NULL for an element
    DDS_DynamicDataMemberId id = 0;
    const char *name = nullptr;
    bool optional = false;                    // an optional structure member
    bool branch = false;                      // a union member
    bool selected = true;                     // a union member the discriminator selects
    bool sameMember = true;                   // ... or another label of the member it selects
    int32_t memberIndex = -1;                 // union member index
    DDS_Long label = 0;                       // union: the discriminator value to set
    DDS_DynamicData2SequenceMember *sequence = nullptr;  // an element's sequence
    uint32_t elementIndex = 0;
    bool absent = false;                      // reached through a path step the sample does not hold
};

}  // namespace

// A write through a view commits it, and the views it is a member of, into their parents (what
// binding made for it is then kept when the view is unbound).
extern "C" void DDS_DynamicData2_makePermanent(DDS_DynamicData2 *self)
{
    for (DDS_DynamicData2 *v = self; v != nullptr; v = v->_parent) {
        v->_written = true;
        if (!v->_hidden) {
            continue;
        }
        // The first write commits what binding made into the parent's sample.
        v->_hidden = false;
        if (v->_undoMember != nullptr) {
            std::memcpy(v->_undoContainer + v->_undoOffset, &v->_hiddenReference, sizeof v->_hiddenReference);
        } else if (v->_undoSequence != nullptr && v->_undoSequence->length < v->_grownLength) {
            v->_undoSequence->length = v->_grownLength;
        }
    }
}

namespace {

// Puts back, for a view that was never written, what binding made into its parent so that the
// undo finds it where binding left it.
void unhide(DDS_DynamicData2 *view)
{
    if (!view->_hidden) {
        return;
    }
    view->_hidden = false;
    if (view->_undoMember != nullptr) {
        std::memcpy(view->_undoContainer + view->_undoOffset, &view->_hiddenReference, sizeof view->_hiddenReference);
    } else if (view->_undoSequence != nullptr) {
        view->_undoSequence->length = view->_grownLength;
    }
}

// A view whose values are not part of its parent's sample yet: bound to an optional member or a
// sequence element that binding made and nothing has written since (nor to a view of one). Its
// members read as absent (NO_DATA) until the first write commits it.
bool uncommittedView(const DDS_DynamicData2 *self)
{
    for (const DDS_DynamicData2 *v = self; v != nullptr && v->_parent != nullptr; v = v->_parent) {
        if (!v->_written && (v->_undoMember != nullptr || v->_undoSequence != nullptr)) {
            return true;
        }
    }
    return false;
}

class Engine {
public:
    explicit Engine(const DDS_DynamicData2 *self) : self_(const_cast<DDS_DynamicData2 *>(self)), ctx_(self) {}

    // With `typeOnly`, a path is followed through the type where the sample holds no value (an
    // element past a sequence's length, an unset optional member, an unselected union member):
    // the place is then marked absent.
    DDS_ReturnCode_t locate(const char *name, DDS_DynamicDataMemberId id, bool create, Place *out,
                            bool typeOnly = false);
    // The value address of a place (NULL: absent), created when asked.
    char *valueOf(const Place &place, bool create);
    DDS_DynamicData2SequenceMember *sequenceOf(const Place &place, bool create);
    DDS_ReturnCode_t select(Place &place);
    bool programsFor(TC *node, VOXXCdrInterpreterPrograms *programs);
    void finalizeValue(TC *node, char *value);
    bool ensureElements(DDS_DynamicData2SequenceMember *seq, TC *seqType, uint32_t length);
    VOXXCdrProgramContext *context() { return &ctx_.program; }
    DDS_DynamicData2 *self() { return self_; }
    // The public operation on whose behalf the member lookups log (their lines name it).
    void setOperation(const char *operation) { operation_ = operation; }
    const char *operation(const char *fallback) const { return operation_ != nullptr ? operation_ : fallback; }
    // The member is asked for by its index (id = index + 1): a miss names the index.
    void askByIndex() { byIndex_ = true; }

private:
    DDS_ReturnCode_t step(TC *ownerType, char *ownerValue, DDS_DynamicData2SequenceMember *seq, const char *name,
                          DDS_DynamicDataMemberId id, bool create, Place *out);
    DDS_DynamicData2 *self_;
    CallContext ctx_;
    const char *operation_ = nullptr;
    bool absent_ = false;  // resolving through the type below a value the sample does not hold
    bool byIndex_ = false;
};

bool Engine::programsFor(TC *node, VOXXCdrInterpreterPrograms *programs)
{
    std::memset(programs, 0, sizeof *programs);
    // The programs of the object at the root of a chain of views hold every node of the type.
    const DDS_DynamicData2 *root = self_;
    while (root->_parent != nullptr) {
        root = root->_parent;
    }
    return VOXXCdrInterpreterPrograms_initializeFromPrograms(programs, node, &root->_programs, 0) != 0;
}

void Engine::finalizeValue(TC *node, char *value)
{
    VOXXCdrInterpreterPrograms programs;
    if (programsFor(node, &programs)) {
        VOXXCdrInterpreter_finalizeSample(&programs, value, context());
    }
    VOXXCdrInterpreterPrograms_finalize(&programs);
}

bool Engine::ensureElements(DDS_DynamicData2SequenceMember *seq, TC *seqType, uint32_t length)
{
    TC *element = resolve(seqType->_typeCode);
    uint32_t width = slotSize(element);
    if (width == 0) {
        return false;
    }
    uint32_t old = seq->length;
    seq->member_size = width;
    uint32_t maximum = seq->maximum > length ? seq->maximum : length;
    if (DDS_DynamicData2SequenceMember_ensureLength(seq, seqType, &self_->_memoryManager, length, maximum,
                                                    DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu, length, maximum);
        return false;
    }
    if (length > old) {
        char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, self_->_memoryManager));
        std::memset(buffer + uint64_t {old} * width, 0, uint64_t {length - old} * width);
        for (uint32_t i = old; i < length; ++i) {
            initializeValue(element, buffer + uint64_t {i} * width, 0, context());
        }
    }
    return true;
}

DDS_DynamicData2SequenceMember *Engine::sequenceOf(const Place &place, bool create)
{
    return DDS_DynamicData2Interpreter_sequenceRecord(place.container, place.offset,
                                                      place.optional ? place.member : nullptr, create ? 1 : 0,
                                                      &self_->_memoryManager);
}

char *Engine::valueOf(const Place &place, bool create)
{
    DDS_TCKind kind = kindOf(place.type);
    if (place.absent) {
        return nullptr;
    }
    if (place.sequence != nullptr) {
        // An element: present below the sequence's length.
        if (place.elementIndex >= place.sequence->length) {
            if (!create || !ensureElements(place.sequence, place.owner, place.elementIndex + 1)) {
                return nullptr;
            }
        }
        char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(place.sequence,
                                                                                     self_->_memoryManager));
        return buffer != nullptr ? buffer + uint64_t {place.elementIndex} * place.sequence->member_size : nullptr;
    }
    if (kind == DDS_TK_SEQUENCE) {
        return reinterpret_cast<char *>(sequenceOf(place, create));
    }
    if (isText(kind) || !place.optional) {
        return place.container + place.offset;
    }
    VOXXCdrMemberValue mv = DDS_DynamicData2Interpreter_getOptionalMemberValuePointer(
            place.container, nullptr, place.offset, nullptr, place.type, place.member, create ? VOX_TRUE : VOX_FALSE,
            context());
    if (!mv.nil && create && mv.value != nullptr) {
        // A new optional value: its initial state (the buffer is zeroed).
        initializeValue(place.type, static_cast<char *>(mv.value), 0, context());
    }
    return mv.nil ? nullptr : static_cast<char *>(mv.value);
}

// Makes the union member of a place the selected one (the union's values are finalized and
// cleared, the discriminator takes the place's label, the member its initial value).
DDS_ReturnCode_t Engine::select(Place &place)
{
    if (!place.branch || place.selected) {
        return DDS_RETCODE_OK;
    }
    TC *u = place.owner;
    char *value = place.container;
    if (place.sameMember) {
        // Another label of the selected member: only the discriminator changes.
        writeDiscriminator(u, value + u->_sampleAccessInfo->memberAccessInfos[0].offset, place.label);
        place.selected = true;
        return DDS_RETCODE_OK;
    }
    finalizeValue(u, value);
    std::memset(value, 0, u->_sampleAccessInfo->typeSize);
    writeDiscriminator(u, value + u->_sampleAccessInfo->memberAccessInfos[0].offset, place.label);
    initializeMemberValue(*place.member, value + place.offset, 0, context());
    place.selected = true;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t Engine::step(TC *ownerType, char *ownerValue, DDS_DynamicData2SequenceMember *seq, const char *name,
                              DDS_DynamicDataMemberId id, bool create, Place *out)
{
    Place place;
    place.owner = ownerType;
    place.container = ownerValue;
    place.id = id;
    place.name = name;
    DDS_TCKind kind = kindOf(ownerType);
    if (isAggregate(kind)) {
        if (name == nullptr && id == 0) {
            DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                             "Either the member_id or the member_name must be specified.");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        const MemberIndex *index = memberIndexOf(self_, ownerType);
        if (index == nullptr) {
            return DDS_RETCODE_ERROR;
        }
        const std::vector<MemberRef> &members = index->members;
        int64_t found = -1;
        if (name != nullptr) {
            auto named = index->byName.find(std::string_view(name));
            if (named != index->byName.end()) {
                found = static_cast<int64_t>(named->second);
            }
            if (found >= 0 && id != 0 && found != id - 1) {
                // An id among the own members of the type that declares the name names another member.
                const MemberRef &named = members[static_cast<size_t>(found)];
                const int64_t first = found - static_cast<int64_t>(named.index) + 1;
                if (id >= first && id < first + static_cast<int64_t>(named.declaring->_memberCount)) {
                    DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_ID_AND_NAME_MISMATCH_ds,
                                     static_cast<int>(id), name);
                }
                return kNoSuchMember;
            }
            if (found < 0) {
                return kNoSuchMember;
            }
        } else {
            if (static_cast<uint64_t>(id) > members.size()) {
                return kNoSuchMember;
            }
            found = id - 1;
        }
        const MemberRef &ref = members[static_cast<size_t>(found)];
        place.member = &ref.declaring->_members[ref.index];
        place.offset = ref.declaring->_sampleAccessInfo->memberAccessInfos[ref.index].offset;
        place.type = resolve(place.member->_typeCode);
        place.optional = place.member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL;
        place.id = static_cast<DDS_DynamicDataMemberId>(found + 1);
        place.name = place.member->_name;
    } else if (kind == DDS_TK_UNION) {
        if (name == nullptr && id == 0) {
            DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                             "Either the member_id or the member_name must be specified.");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        DDS_Long index = -1;
        if (DDS_ReturnCode_t rc = DDS_DynamicData2UnionPlugin_findMemberIndex(ownerType, &index, name, id);
            rc != DDS_RETCODE_OK) {
            return rc == DDS_RETCODE_NO_DATA ? kNoSuchMember : rc;
        }
        // A union the sample does not hold (followed through its type) selects nothing.
        int64_t current = ownerValue != nullptr ? readDiscriminator(ownerType, ownerValue +
                                                          ownerType->_sampleAccessInfo->memberAccessInfos[0].offset)
                                                : 0;
        int32_t selected = ownerValue != nullptr ? selectedBy(ownerType, current) : -1;
        place.branch = true;
        place.memberIndex = index;
        place.member = &ownerType->_members[index];
        place.type = resolve(place.member->_typeCode);
        place.offset = ownerType->_sampleAccessInfo->memberAccessInfos[index + 1].offset;
        place.name = place.member->_name;
        // Setting by label writes that label; by name keeps the current value when it selects it.
        place.selected = selected == index && (id == 0 || current == id);
        place.sameMember = selected == index;
        // By name alone: the current discriminator value when it selects the member, else the
        // member's first label.
        place.label = id != 0 ? id : selected == index ? static_cast<DDS_Long>(current) : labelFor(ownerType, index);
        place.id = place.label;
        if (!place.selected && !create && ownerValue != nullptr) {
            DDSLog_warnFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_UNION_MEMBER_sdd,
                        place.name != nullptr ? place.name : "", static_cast<int>(place.label), static_cast<int>(current));
        }
    } else if (kind == DDS_TK_ARRAY || kind == DDS_TK_SEQUENCE) {
        const char *what = kind == DDS_TK_ARRAY ? "A member of an array may not be referenced by name"
                                                : "A member of a sequence may not be referenced by name";
        if (name != nullptr) {
            DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, what);
            return kNoSuchMember;
        }
        if (id == 0) {
            DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                             kind == DDS_TK_ARRAY ? "Member IDs for an array must be greater than 0 "
                                                  : "Member IDs for sequences must be greater than 0 ");
            return kNoSuchMember;
        }
        uint32_t index = static_cast<uint32_t>(id - 1);
        place.type = resolve(ownerType->_typeCode);
        if (kind == DDS_TK_ARRAY) {
            if (index >= DDS_TypeCode_element_count(ownerType, nullptr)) {
                return kNoSuchMember;
            }
            place.offset = static_cast<uint32_t>(uint64_t {index} * slotSize(place.type));
        } else {
            uint32_t bound = ownerType->_length;
            if ((!isUnbounded(bound) && index >= bound) || (seq == nullptr && !absent_)) {
                return kNoSuchMember;
            }
            place.sequence = seq;
            place.elementIndex = index;
            place.container = nullptr;
        }
    } else {
        return kNoSuchMember;  // a primitive, string or enumeration has no members
    }
    if (place.type == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    place.absent = absent_;
    *out = place;
    return DDS_RETCODE_OK;
}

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

/* Argument checks shared by the operations. */

// An object in CDR form holds a caller's serialized sample and no native values: every operation
// that needs those refuses it (logged, naming the caller's function).
bool inCdrForm(const DDS_DynamicData2 *self, const char *function)
{
    if (self != nullptr && self->_type == nullptr) {
        // An object without type (made without one, unbound, or a view whose binding ended) has
        // neither values nor a CDR form: the operations that need either refuse it the same way.
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return true;
    }
    if (self == nullptr || self->_cdr == nullptr) {
        return false;
    }
    DDSLog_exceptionTemplateFor(
            function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
            "This operation does not permit the use of a DynamicData object that is in CDR format. You can use "
            "DynamicData::get_cdr_buffer and then DynamicData::from_cdr_buffer APIs to create a new DynamicData "
            "object with a format that allows calling this operation.");
    return true;
}

bool checkSelf(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
               const char *idName = "member_id")
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    if (id < 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, idName);
        return false;
    }
    return true;
}

// An object with a member bound to a view changes only through the view while it is bound.
bool hasBoundView(const DDS_DynamicData2 *self, const char *function, const char *what = "self")
{
    if (self == nullptr || self->_boundView == nullptr) {
        return false;
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_HAS_A_BOUND_MEMBER_sd, what,
                        static_cast<int>(self->_boundMemberId));
    return true;
}

// A view's memory is its parent's: it may not replace or reset it, nor take another type.
bool isView(const DDS_DynamicData2 *self, const char *function, const char *what = "self")
{
    if (self == nullptr || self->_parent == nullptr) {
        return false;
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_IS_BOUND_s, what);
    return true;
}

// An object bound at top level to a sequence or array type: only structures, value types and
// unions serialize.
bool collectionAtTop(const DDS_DynamicData2 *self, const char *function)
{
    if (self->_type == nullptr || self->_hasPrograms || self->_parent != nullptr) {
        return false;
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_SERIALIZATION_OPERATION_NOT_SUPPORTED_s,
                        DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(self->_type)));
    return true;
}

// Whole-sample operations (serialization, sizes, key hashes) run the object's interpreter
// programs: an object without type has none, nor has a view of an array or sequence member.
bool noPrograms(const DDS_DynamicData2 *self, const char *function)
{
    if (self->_type == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return true;
    }
    if (collectionAtTop(self, function)) {
        return true;
    }
    if (!self->_hasPrograms) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                            DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(self->_type)),
                            "DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION (a view of a collection member)");
        return true;
    }
    return false;
}

// Whether a member of `stored` kind may be read as `requested` without losing its value.
bool readable(DDS_TCKind stored, DDS_TCKind requested)
{
    if (stored == requested) {
        return stored != DDS_TK_ENUM;
    }
    auto any = [stored](std::initializer_list<DDS_TCKind> kinds) {
        for (DDS_TCKind k : kinds) {
            if (k == stored) {
                return true;
            }
        }
        return false;
    };
    // The conversion table: signed sources are sign-extended, the others zero-extended, so a short
    // of -2 read as an unsigned long gives 0xFFFFFFFE.
    switch (requested) {
    case DDS_TK_SHORT: return any({DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR});
    case DDS_TK_USHORT: return any({DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR});
    case DDS_TK_LONG: return any({DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR, DDS_TK_ENUM});
    case DDS_TK_ULONG: return any({DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR, DDS_TK_ENUM});
    case DDS_TK_LONGLONG:
        return any({DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR,
                    DDS_TK_ENUM});
    case DDS_TK_ULONGLONG:
        return any({DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR,
                    DDS_TK_ENUM});
    case DDS_TK_DOUBLE: return any({DDS_TK_FLOAT});
    case DDS_TK_WCHAR: return any({DDS_TK_CHAR});
    default: return false;
    }
}

// The signed request that, with the signed-binding flag, stands for an unsigned kind of its width.
bool signedPartner(DDS_TCKind stored, DDS_TCKind requested)
{
    return (stored == DDS_TK_USHORT && requested == DDS_TK_SHORT) ||
           (stored == DDS_TK_ULONG && requested == DDS_TK_LONG) ||
           (stored == DDS_TK_ULONGLONG && requested == DDS_TK_LONGLONG);
}

bool isEnumerator(const TC *enumType, DDS_Long value)
{
    for (uint32_t i = 0; i < enumType->_memberCount; ++i) {
        if (enumType->_members[i]._ordinal == value) {
            return true;
        }
    }
    return false;
}

DDS_ReturnCode_t refuseMemberType(DDS_TCKind stored, const char *function);

// Why a member (or, for a collection, element) kind cannot be read or written as the requested
// kind: the enumeration's own line, else the kinds that do not map.
void logConversionRefused(DDS_TCKind stored, DDS_TCKind requested, const char *function, bool set, bool collection)
{
    if (stored == DDS_TK_ENUM) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA,
                            collection ? DDS_LOG_DYNAMICDATA2_BAD_COLLECTION_ENUM_KIND
                            : set      ? DDS_LOG_DYNAMICDATA2_ENUMERATION_SET_INCOMPATIBLE
                                       : DDS_LOG_DYNAMICDATA2_ENUMERATION_GET_INCOMPATIBLE);
    } else {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_CONVERSION_NOT_POSSIBLE_ss,
                            DDS_TypeCodeSupport2_stringifyTypeKind(stored),
                            DDS_TypeCodeSupport2_stringifyTypeKind(requested));
    }
}

// The kinds of a member as the kind checks read them: its own, and its elements' for a collection.
DDS_DynamicDataMemberInfo memberKinds(const TC *type)
{
    DDS_DynamicDataMemberInfo info;
    std::memset(&info, 0, sizeof info);
    info.member_kind = kindOf(type);
    if (info.member_kind == DDS_TK_SEQUENCE || info.member_kind == DDS_TK_ARRAY) {
        info.element_kind = kindOf(resolve(type->_typeCode));
    }
    return info;
}

// A collection element of `element` kind is read and written as that kind only (an enumeration as
// long or unsigned long, a signed kind for its unsigned partner with the signed binding).
bool elementAccepts(DDS_TCKind element, DDS_TCKind requested, bool signedBinding)
{
    return (element == requested && element != DDS_TK_ENUM) ||
           (element == DDS_TK_ENUM && (requested == DDS_TK_LONG || requested == DDS_TK_ULONG)) ||
           (signedBinding && signedPartner(element, requested));
}

}  // namespace

extern "C" DDS_Boolean DDS_DynamicData2_checkMemberTypeToGet(const struct DDS_DynamicDataMemberInfo *info,
                                                             DDS_Boolean collection, DDS_TCKind requested,
                                                             DDS_Boolean signed_binding, const char *function_name)
{
    const char *function = function_name != nullptr ? function_name : __func__;
    if (info == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "info");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TCKind stored = collection ? info->element_kind : info->member_kind;
    const bool accepted = collection ? elementAccepts(stored, requested, signed_binding != 0)
                                     : (signed_binding && signedPartner(stored, requested)) ||
                                               readable(stored, requested);
    if (!accepted) {
        logConversionRefused(stored, requested, function, false, collection != 0);
    }
    return accepted ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_Boolean DDS_DynamicData2_checkMemberTypeToSet(const struct DDS_DynamicDataMemberInfo *info,
                                                             DDS_Boolean collection, DDS_TCKind requested,
                                                             DDS_Boolean signed_binding, const char *function_name)
{
    const char *function = function_name != nullptr ? function_name : __func__;
    if (info == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "info");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TCKind stored = collection ? info->element_kind : info->member_kind;
    // No widening on set: every accepted pair has one width, and the bytes are stored as given.
    const bool accepted = elementAccepts(stored, requested, signed_binding != 0);
    if (!accepted) {
        logConversionRefused(stored, requested, function, true, collection != 0);
    }
    return accepted ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_Boolean DDS_DynamicData2_checkBounds(const DDS_TypeCode *member_type, DDS_UnsignedLong length,
                                                    const char *member_name, DDS_DynamicDataMemberId member_id,
                                                    const char *function_name)
{
    const char *function = function_name != nullptr ? function_name : __func__;
    const TC *type = resolve(const_cast<TC *>(member_type));
    const DDS_TCKind kind = kindOf(type);
    uint32_t limit = 0;
    bool fits = true;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING || kind == DDS_TK_SEQUENCE) {
        limit = type->_length;
        fits = isUnbounded(limit) || length <= limit;
    } else if (kind == DDS_TK_ARRAY) {
        limit = DDS_TypeCode_element_count(type, nullptr);
        fits = length == limit;
    }
    if (!fits) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_INPUT_VALUE_LENGTH_sddd,
                            member_name != nullptr ? member_name : "", static_cast<int>(member_id),
                            static_cast<int>(length), static_cast<int>(limit));
    }
    return fits ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

namespace {

DDS_ReturnCode_t refuseKind(DDS_TCKind stored, DDS_TCKind requested, const char *function)
{
    logConversionRefused(stored, requested, function, true, false);
    return DDS_RETCODE_ILLEGAL_OPERATION;
}

DDS_ReturnCode_t locateFailed(DDS_ReturnCode_t rc, bool set, const char *function)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST);
    return set && rc == DDS_RETCODE_NO_DATA ? DDS_RETCODE_ERROR : rc;
}

// The checks before a member changes: the arguments first (a valid object and member id), then
// no CDR form and no bound view.
DDS_ReturnCode_t checkWrite(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
                            const char *idName = "member_id")
{
    if (!checkSelf(self, id, function, idName)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, function) || hasBoundView(self, function)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// The checks before a member is read: the arguments first (a valid object, the output argument
// `out` when named by `what`, a valid member id), then no CDR form.
DDS_ReturnCode_t checkRead(const DDS_DynamicData2 *self, DDS_DynamicDataMemberId id, const char *function,
                           const void *out = nullptr, const char *what = nullptr, const char *idName = "member_id")
{
    if (!checkSelf(self, 0, function)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (what != nullptr && out == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, what);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!checkSelf(self, id, function, idName)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, function)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// The member a set (made where it is missing) or a get names; a failure is reported for the caller.
DDS_ReturnCode_t locateMember(Engine &e, const char *name, DDS_DynamicDataMemberId id, bool set, Place *place,
                              const char *function)
{
    e.setOperation(function);
    const DDS_ReturnCode_t rc = e.locate(name, id, set, place);
    return rc == DDS_RETCODE_OK ? rc : locateFailed(rc, set, function);
}

// A member of another kind than the operation reads or writes.
DDS_ReturnCode_t refuseMemberType(DDS_TCKind stored, const char *function)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_TYPE_s,
                        DDS_TypeCodeSupport2_stringifyTypeKind(stored));
    return DDS_RETCODE_ILLEGAL_OPERATION;
}

// A value longer than the member's bound (or of another length than its array), which
// DDS_DynamicData2_checkBounds has named.
DDS_ReturnCode_t refuseLength(const char *function)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                        "Input member length too long");
    return DDS_RETCODE_ILLEGAL_OPERATION;
}

// The member's memory to write its value into, its union branch selected first; nullptr (an
// error) where there is none.
char *writableValue(Engine &e, Place &place, const char *function)
{
    if (e.select(place) != DDS_RETCODE_OK) {
        return nullptr;
    }
    char *target = e.valueOf(place, true);
    if (target == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot locate member");
    }
    return target;
}

// The member's stored value; nullptr (no data) for a branch not selected or an absent member.
char *storedValue(Engine &e, const Place &place)
{
    if (place.branch && !place.selected) {
        return nullptr;
    }
    return e.valueOf(place, false);
}

DDS_ReturnCode_t setPrimitive(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                              DDS_TCKind requested, const void *value, const char *function,
                              bool signedBinding = false)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, id, function, "memberId"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, name, id, true, &place, function); rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_TCKind stored = kindOf(place.type);
    const DDS_DynamicDataMemberInfo kinds = memberKinds(place.type);
    if (!DDS_DynamicData2_checkMemberTypeToSet(&kinds, DDS_BOOLEAN_FALSE, requested, signedBinding, function)) {
        return refuseMemberType(stored, function);
    }
    if (stored == DDS_TK_ENUM) {
        // Only a 32-bit request is read as an enumerator (a narrower one was refused unread).
        DDS_Long v = 0;
        std::memcpy(&v, value, 4);
        if (!isEnumerator(place.type, v)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_ENUM_VALUE_d,
                                static_cast<int>(v));
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    char *target = writableValue(e, place, function);
    if (target == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    std::memcpy(target, value, primitiveWidth(stored));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t getPrimitive(const DDS_DynamicData2 *self, void *out, const char *name, DDS_DynamicDataMemberId id,
                              DDS_TCKind requested, const char *function, bool signedBinding = false)
{
    if (DDS_ReturnCode_t checked = checkRead(self, id, function, out, "valueOut", "memberId");
        checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, name, id, false, &place, function); rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_TCKind stored = kindOf(place.type);
    const bool sameBits = signedBinding && signedPartner(stored, requested);
    const DDS_DynamicDataMemberInfo kinds = memberKinds(place.type);
    if (!DDS_DynamicData2_checkMemberTypeToGet(&kinds, DDS_BOOLEAN_FALSE, requested, signedBinding, function)) {
        return refuseMemberType(stored, function);
    }
    if (uncommittedView(self)) {
        return DDS_RETCODE_NO_DATA;
    }
    char *source = storedValue(e, place);
    if (source == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    if (stored == requested || sameBits) {
        std::memcpy(out, source, primitiveWidth(stored));
        return DDS_RETCODE_OK;
    }
    // Widening conversions: sign-extend signed sources, zero-extend the others.
    int64_t wide = 0;
    switch (stored) {
    case DDS_TK_SHORT: { int16_t v; std::memcpy(&v, source, 2); wide = v; break; }
    case DDS_TK_USHORT: case DDS_TK_WCHAR: { uint16_t v; std::memcpy(&v, source, 2); wide = v; break; }
    case DDS_TK_LONG: case DDS_TK_ENUM: { int32_t v; std::memcpy(&v, source, 4); wide = v; break; }
    case DDS_TK_ULONG: { uint32_t v; std::memcpy(&v, source, 4); wide = v; break; }
    case DDS_TK_CHAR: case DDS_TK_OCTET: wide = static_cast<uint8_t>(source[0]); break;
    case DDS_TK_FLOAT: {
        float f;
        std::memcpy(&f, source, 4);
        double d = f;
        std::memcpy(out, &d, 8);
        return DDS_RETCODE_OK;
    }
    default: return DDS_RETCODE_ERROR;
    }
    switch (primitiveWidth(requested)) {
    case 2: { int16_t v = static_cast<int16_t>(wide); std::memcpy(out, &v, 2); break; }
    case 4: { int32_t v = static_cast<int32_t>(wide); std::memcpy(out, &v, 4); break; }
    default: std::memcpy(out, &wide, 8); break;
    }
    return DDS_RETCODE_OK;
}

// Refuses a member that is no collection of elements the requested kind reads or writes.
DDS_ReturnCode_t checkCollection(const TC *type, DDS_TCKind requested, bool signedBinding, bool set,
                                 const char *function)
{
    const DDS_DynamicDataMemberInfo kinds = memberKinds(type);
    if (kinds.member_kind != DDS_TK_SEQUENCE && kinds.member_kind != DDS_TK_ARRAY) {
        return refuseMemberType(kinds.member_kind, function);
    }
    const DDS_Boolean accepted =
            set ? DDS_DynamicData2_checkMemberTypeToSet(&kinds, DDS_BOOLEAN_TRUE, requested, signedBinding, function)
                : DDS_DynamicData2_checkMemberTypeToGet(&kinds, DDS_BOOLEAN_TRUE, requested, signedBinding, function);
    return accepted ? DDS_RETCODE_OK : refuseMemberType(kinds.element_kind, function);
}

DDS_ReturnCode_t setCollection(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                               DDS_TCKind requested, DDS_UnsignedLong length, const void *values, const char *function,
                               bool signedBinding = false)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, id, function); checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (values == nullptr && length > 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "array");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, name, id, true, &place, function); rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (DDS_ReturnCode_t rc = checkCollection(place.type, requested, signedBinding, true, function);
        rc != DDS_RETCODE_OK) {
        return rc;
    }
    bool sequence = kindOf(place.type) == DDS_TK_SEQUENCE;
    if (!DDS_DynamicData2_checkBounds(place.type, length, place.name, place.id, function)) {
        return refuseLength(function);
    }
    uint32_t width = primitiveWidth(kindOf(resolve(place.type->_typeCode)));
    if (uint64_t {length} * width > 0x7FFFFFFFu) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    char *target = writableValue(e, place, function);
    if (target == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (sequence) {
        auto *seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(target);
        if (!e.ensureElements(seq, place.type, length)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot ensure member size");
            return DDS_RETCODE_ERROR;
        }
        target = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, self->_memoryManager));
    }
    if (length > 0 && target != nullptr) {
        std::memcpy(target, values, uint64_t {length} * width);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t getCollection(const DDS_DynamicData2 *self, void *values, DDS_UnsignedLong *length,
                               const char *name, DDS_DynamicDataMemberId id, DDS_TCKind requested,
                               const char *function, bool signedBinding = false, bool quietWhenShort = false)
{
    if (DDS_ReturnCode_t checked = checkRead(self, id, function); checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (length == nullptr || (values == nullptr && *length > 0)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            length == nullptr ? "length" : "array");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, name, id, false, &place, function); rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (DDS_ReturnCode_t rc = checkCollection(place.type, requested, signedBinding, false, function);
        rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (uncommittedView(self)) {
        return DDS_RETCODE_NO_DATA;
    }
    char *source = storedValue(e, place);
    if (source == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    uint32_t width = primitiveWidth(kindOf(resolve(place.type->_typeCode)));
    uint32_t count = 0;
    if (kindOf(place.type) == DDS_TK_SEQUENCE) {
        auto *seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(source);
        count = seq->length;
        source = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, self->_memoryManager));
    } else {
        count = DDS_TypeCode_element_count(place.type, nullptr);
    }
    if (*length < count) {
        if (!quietWhenShort) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_SMALL_OUTPUT_BUFFER_sddd,
                                place.name != nullptr ? place.name : "", static_cast<int>(place.id),
                                static_cast<int>(*length), static_cast<int>(count));
        }
        *length = count;
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (count > 0 && source != nullptr) {
        std::memcpy(values, source, uint64_t {count} * width);
    }
    *length = count;
    return DDS_RETCODE_OK;
}

size_t textUnits(const void *text, bool wide)
{
    if (!wide) {
        return std::strlen(static_cast<const char *>(text));
    }
    const auto *units = static_cast<const DDS_Wchar *>(text);
    size_t n = 0;
    while (units[n] != 0) {
        ++n;
    }
    return n;
}

DDS_ReturnCode_t setText(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id, const void *text,
                         bool wide, const char *function)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, id, function, "memberId"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, name, id, true, &place, function); rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_TCKind wanted = wide ? DDS_TK_WSTRING : DDS_TK_STRING;
    const DDS_DynamicDataMemberInfo kinds = memberKinds(place.type);
    if (!DDS_DynamicData2_checkMemberTypeToSet(&kinds, DDS_BOOLEAN_FALSE, wanted, DDS_BOOLEAN_FALSE, function)) {
        return refuseMemberType(kinds.member_kind, function);
    }
    size_t length = textUnits(text, wide);
    if (length >= 0x3FFFFFFFu) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_INPUT_VALUE_LENGTH_sddd,
                            place.name != nullptr ? place.name : "", static_cast<int>(place.id),
                            static_cast<int>(length), static_cast<int>(place.type->_length));
        return refuseLength(function);
    }
    if (!DDS_DynamicData2_checkBounds(place.type, static_cast<DDS_UnsignedLong>(length), place.name, place.id,
                                      function)) {
        return refuseLength(function);
    }
    char *slot = writableValue(e, place, function);
    if (slot == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    uint8_t failed = 1;
    auto room = wide ? DDS_DynamicData2Interpreter_setWstringLength : DDS_DynamicData2Interpreter_setStringLength;
    VOXXCdrMemberValue mv = room(&failed, slot, static_cast<uint32_t>(length + 1), 0, place.type, nullptr, VOX_TRUE,
                                 VOX_TRUE, VOX_FALSE, e.context());
    if (failed || mv.value == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot ensure member size");
        return DDS_RETCODE_ERROR;
    }
    std::memcpy(mv.value, text, (length + 1) * (wide ? 2 : 1));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t getText(const DDS_DynamicData2 *self, void **value, DDS_UnsignedLong *size, const char *name,
                         DDS_DynamicDataMemberId id, bool wide, const char *function, bool loan = false)
{
    if (DDS_ReturnCode_t checked = checkRead(self, id, function, value, "value"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (!loan && *value != nullptr && size == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "size");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, name, id, false, &place, function); rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_TCKind wanted = wide ? DDS_TK_WSTRING : DDS_TK_STRING;
    const DDS_DynamicDataMemberInfo kinds = memberKinds(place.type);
    if (!DDS_DynamicData2_checkMemberTypeToGet(&kinds, DDS_BOOLEAN_FALSE, wanted, DDS_BOOLEAN_FALSE, function)) {
        return refuseMemberType(kinds.member_kind, function);
    }
    if (uncommittedView(self)) {
        return DDS_RETCODE_NO_DATA;
    }
    char *slot = storedValue(e, place);
    if (slot == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    auto read = wide ? DDS_DynamicData2Interpreter_getWstringValuePointer
                     : DDS_DynamicData2Interpreter_getStringValuePointer;
    VOXXCdrMemberValue mv = read(slot, nullptr, 0, nullptr, place.type, nullptr, VOX_FALSE, e.context());
    if (mv.nil && place.optional) {
        return DDS_RETCODE_NO_DATA;
    }
    if (mv.nil && loan) {
        // A required text never set reads as empty, but there is no stored text to lend.
        *value = nullptr;
        if (size != nullptr) {
            *size = 0;
        }
        return DDS_RETCODE_OK;
    }
    static const DDS_Wchar emptyWide = 0;
    const void *text = !mv.nil ? mv.value : wide ? static_cast<const void *>(&emptyWide) : "";
    size_t needed = textUnits(text, wide) + 1;
    if (loan) {
        // The stored text itself, valid until the member changes.
        *value = const_cast<void *>(text);
        if (size != nullptr) {
            *size = static_cast<DDS_UnsignedLong>(needed);
        }
        return DDS_RETCODE_OK;
    }
    if (*value == nullptr) {
        *value = wide ? static_cast<void *>(DDS_Wstring_alloc(static_cast<DDS_UnsignedLong>(needed - 1)))
                      : static_cast<void *>(DDS_String_alloc(needed - 1));
        if (*value == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "ensure member size");
            return DDS_RETCODE_ERROR;
        }
    } else if (*size < needed) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_SMALL_OUTPUT_BUFFER_sddd,
                            place.name != nullptr ? place.name : "", static_cast<int>(place.id),
                            static_cast<int>(*size), static_cast<int>(needed));
        *size = static_cast<DDS_UnsignedLong>(needed);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    std::memcpy(*value, text, needed * (wide ? 2 : 1));
    if (size != nullptr) {
        *size = static_cast<DDS_UnsignedLong>(needed);
    }
    return DDS_RETCODE_OK;
}

/* Private copy of the type. */

// Walks the copy and gives every string node that the copy shares with other type codes (a static
// one) a node of its own, since the layout writes into the nodes; refuses other shared nodes that
// the layout would write into.
bool ownNodes(TC *tc, std::vector<TC *> &visited, int depth)
{
    if (tc == nullptr || depth > kMaxDepth) {
        return tc == nullptr;
    }
    for (TC *v : visited) {
        if (v == tc) {
            return true;
        }
    }
    visited.push_back(tc);
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    auto fix = [&](TC **slot) {
        TC *node = *slot;
        if (node == nullptr) {
            return true;
        }
        DDS_TCKind kind = kindOf(node);
        if (DDS_TypeCodeFactory_is_builtin_typecodeI(node)) {
            if (isText(kind)) {
                DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
                TC *fresh = kind == DDS_TK_STRING ? DDS_TypeCodeFactory_create_string_tc(factory, node->_length, &ex)
                                                  : DDS_TypeCodeFactory_create_wstring_tc(factory, node->_length, &ex);
                if (fresh == nullptr) {
                    return false;
                }
                *slot = fresh;
                return true;
            }
            if (primitiveWidth(kind) != 0 && kind != DDS_TK_ENUM) {
                return true;
            }
            if (kind == DDS_TK_NULL) {
                return true;
            }
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_TYPE_NOT_SUPPORTED_s,
                             "static type code inside a dynamic type");
            return false;
        }
        return ownNodes(node, visited, depth + 1);
    };
    DDS_TCKind kind = kindOf(tc);
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS) {
        return fix(&tc->_typeCode);
    }
    if (isAggregate(kind) || kind == DDS_TK_UNION) {
        if (kind == DDS_TK_VALUE && tc->_typeCode != nullptr && kindOf(tc->_typeCode) != DDS_TK_NULL &&
            !fix(&tc->_typeCode)) {
            return false;
        }
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            tc->_members[i]._isPointer = 0;  // the layout decides what is held by reference
            if (kind == DDS_TK_UNION && tc->_members[i]._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL) {
                tc->_members[i]._memberFlags = VOX_CDR_MEMBER_FLAG_REQUIRED;  // a branch is never optional
            }
            if (!fix(&tc->_members[i]._typeCode)) {
                return false;
            }
        }
    }
    return true;
}

// Whether every optional member of the laid-out copy is reached through callbacks (the
// interpreter must never read such a slot as a native pointer).
bool referencesReachable(const TC *tc, std::vector<const TC *> &visited, int depth)
{
    tc = resolve(const_cast<TC *>(tc));
    if (tc == nullptr || depth > kMaxDepth) {
        return tc == nullptr;
    }
    if (std::find(visited.begin(), visited.end(), tc) != visited.end()) {
        return true;
    }
    visited.push_back(tc);
    DDS_TCKind kind = kindOf(tc);
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
        return referencesReachable(tc->_typeCode, visited, depth + 1);
    }
    if (!isAggregate(kind) && kind != DDS_TK_UNION) {
        return true;
    }
    if (kind == DDS_TK_VALUE && !referencesReachable(tc->_typeCode, visited, depth + 1)) {
        return false;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        const DDS_TypeCodeMember &m = tc->_members[i];
        const TC *type = resolve(m._typeCode);
        DDS_TCKind k = kindOf(type);
        if (m._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL && !isText(k) && k != DDS_TK_SEQUENCE) {
            const VOXXCdrSampleAccessInfo *sai = type != nullptr ? type->_sampleAccessInfo : nullptr;
            if (sai == nullptr || (sai->flags & VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS) == 0 ||
                sai->getMemberValuePointer == nullptr) {
                return false;
            }
        }
        if (!referencesReachable(type, visited, depth + 1)) {
            return false;
        }
    }
    return true;
}

// Whether no value of the type holds itself inline (a structure member of its own type that is
// neither optional nor inside a sequence has no finite layout). A depth-first walk: `chain` holds
// the nodes held inline since the last sequence or optional member, `active` every node being
// walked (met again through a sequence or optional member: a finite recursion), `done` the nodes
// whose whole subtree was checked.
struct CycleWalk {
    std::vector<const TC *> active;
    std::vector<const TC *> done;

    static bool has(const std::vector<const TC *> &v, const TC *tc)
    {
        return std::find(v.begin(), v.end(), tc) != v.end();
    }

    bool check(const TC *tc, std::vector<const TC *> &chain, int depth)
    {
        tc = resolve(const_cast<TC *>(tc));
        if (tc == nullptr) {
            return true;
        }
        if (depth > kMaxDepth || has(chain, tc)) {
            return false;
        }
        if (has(done, tc) || has(active, tc)) {
            return true;
        }
        DDS_TCKind kind = kindOf(tc);
        chain.push_back(tc);
        active.push_back(tc);
        bool ok = true;
        auto through = [&](const TC *child, bool inlineHeld) {
            if (inlineHeld) {
                // A type held inline inside itself, even below a sequence (struct A { sequence<B>
                // s; }; struct B { A a; }), has no finite layout: the layout gives the inner A a
                // reference slot, which an inline member cannot use.
                if (has(active, resolve(const_cast<TC *>(child)))) {
                    return false;
                }
                return check(child, chain, depth + 1);
            }
            std::vector<const TC *> fresh;
            return check(child, fresh, depth + 1);
        };
        if (kind == DDS_TK_ARRAY) {
            ok = through(tc->_typeCode, true);
        } else if (kind == DDS_TK_SEQUENCE) {
            ok = through(tc->_typeCode, false);
        } else if (isAggregate(kind) || kind == DDS_TK_UNION) {
            if (kind == DDS_TK_VALUE && tc->_typeCode != nullptr) {
                ok = through(tc->_typeCode, true);
            }
            for (uint32_t i = 0; ok && i < tc->_memberCount; ++i) {
                ok = through(tc->_members[i]._typeCode, tc->_members[i]._memberFlags != VOX_CDR_MEMBER_FLAG_OPTIONAL);
            }
        }
        chain.pop_back();
        active.pop_back();
        if (ok) {
            done.push_back(tc);
        }
        return ok;
    }
};

}  // namespace

extern "C" void DDS_DynamicData2_managerPropertyToInlineMemoryProperty(
        struct ZIZOInlineMemoryProperty *inline_property_out,
        const struct DDS_DynamicData2ManagerProperty *manager_property, const DDS_TypeCode *optimized_type)
{
    if (inline_property_out == nullptr || manager_property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         inline_property_out == nullptr ? "inline_property_out" : "manager_property");
        return;
    }
    ZIZOInlineMemoryProperty property = ZIZO_INLINE_MEMORY_PROPERTY_DEFAULT;
    property.initialSize = static_cast<size_t>(manager_property->initial_size);
    if (optimized_type != nullptr && optimized_type->_sampleAccessInfo != nullptr) {
        // Room for one sample from the start: the top-level value never makes the manager grow.
        property.initialSize = std::max(
                property.initialSize,
                ZIZOInlineMemory_minManagerSizeToHoldBuffer(optimized_type->_sampleAccessInfo->typeSize));
    }
    property.maximumSize = static_cast<size_t>(manager_property->max_size);
    property.growthPercent = manager_property->growth_percent;
    *inline_property_out = property;
}

extern "C" DDS_Boolean DDS_DynamicData2_initializeValues(DDS_DynamicData2 *self)
{
    if (self == nullptr || self->_type == nullptr || self->_value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    CallContext ctx(self);
    initializeValue(self->_type, self->_value, 0, &ctx.program);
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_Boolean DDS_DynamicData2_allocateMembers(DDS_DynamicData2 *self, DDS_Boolean initialize_values)
{
    if (self == nullptr || self->_type == nullptr || self->_type->_sampleAccessInfo == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "self (no type)");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->_memoryManager == nullptr) {
        DDS_DynamicData2ManagerProperty managerProperty;
        DDS_DynamicData2_getManagerProperty(&managerProperty, &self->_property);
        ZIZOInlineMemoryProperty memoryProperty;
        DDS_DynamicData2_managerPropertyToInlineMemoryProperty(&memoryProperty, &managerProperty, self->_type);
        self->_memoryManager = ZIZOInlineMemory_new(&memoryProperty);
        if (self->_memoryManager == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_INIT_FAILURE_s, "ZIZOInlineMemory");
            return DDS_BOOLEAN_FALSE;
        }
    }
    uint32_t size = self->_type->_sampleAccessInfo->typeSize;
    self->_value = static_cast<char *>(ZIZOInlineMemory_reserveBufferI(&self->_memoryManager, size, 1));
    if (self->_value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RESERVE_BUFFER_FAILURE_ds,
                         static_cast<int>(size), "the sample");
        return DDS_BOOLEAN_FALSE;
    }
    return initialize_values ? DDS_DynamicData2_initializeValues(self) : DDS_BOOLEAN_TRUE;
}

namespace {

void destroyCopy(DDS_DynamicData2 *self)
{
    VOXXCdrInterpreterPrograms_finalize(&self->_programs);
    self->_hasPrograms = false;
    if (self->_copy != nullptr) {
        DDS_TypeCode_delete_sample_access_information(self->_copy, nullptr);
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->_copy, &ex);
        self->_copy = nullptr;
    }
}

/* CDR. */

bool isXcdr2(uint16_t id)
{
    return id >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE && id <= VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE;
}

bool validEncapsulation(uint16_t id)
{
    return id <= VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE || isXcdr2(id);
}

constexpr DDS_UnsignedShort kInvalidEncapsulation = 0xFFFF;

// The header of an encoding in the family and byte order of `id` that the type's extensibility
// asks for (a parameter list for mutable types; XCDR2 delimits appendable types).
uint16_t encapsulationFor(const TC *type, uint16_t id)
{
    uint16_t little = static_cast<uint16_t>(id & 1u);
    DDS_ExtensibilityKind ext = DDS_TypeCode_extensibility_kind(type, nullptr);
    if (isXcdr2(id)) {
        return static_cast<uint16_t>((ext == DDS_MUTABLE_EXTENSIBILITY      ? VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE
                                      : ext == DDS_EXTENSIBLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_D_CDR2_BE
                                                                            : VOX_CDR_ENCAPSULATION_ID_CDR2_BE) |
                                     little);
    }
    return static_cast<uint16_t>(
            (ext == DDS_MUTABLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_PL_CDR_BE : VOX_CDR_ENCAPSULATION_ID_CDR_BE) |
            little);
}

// The interpreter programs that serialize and deserialize values of `node`: the object's own for
// its top-level type, else made for the node and released with this.
class NodePrograms {
public:
    NodePrograms(Engine &e, TC *node) : top_(node == e.self()->_type && e.self()->_hasPrograms)
    {
        made_ = top_ || e.programsFor(node, &own_);
        use_ = top_ ? &e.self()->_programs : &own_;
    }
    ~NodePrograms()
    {
        if (!top_) {
            VOXXCdrInterpreterPrograms_finalize(&own_);
        }
    }
    NodePrograms(const NodePrograms &) = delete;
    NodePrograms &operator=(const NodePrograms &) = delete;
    bool made() const { return made_; }
    const VOXXCdrInterpreterPrograms *get() const { return use_; }

private:
    bool top_;
    bool made_ = false;
    VOXXCdrInterpreterPrograms own_;
    const VOXXCdrInterpreterPrograms *use_ = nullptr;
};

DDS_ReturnCode_t serializeValue(Engine &e, TC *node, const char *value, uint16_t encapsulation, std::vector<char> &out)
{
    const NodePrograms programs(e, node);
    if (!programs.made()) {
        return DDS_RETCODE_ERROR;
    }
    const VOXXCdrInterpreterPrograms *use = programs.get();
    uint32_t size = VOXXCdrInterpreter_getSerializedSampleSizeWithContext(use, value, isXcdr2(encapsulation) ? 2 : 1,
                                                                          0, e.context());
    DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
    if (size > 0 && size <= 0x7FFFFFFBu) {
        out.assign(size + 4u, 0);
        out[0] = static_cast<char>(encapsulation >> 8);
        out[1] = static_cast<char>(encapsulation & 0xFF);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, out.data() + 4, size);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        if (VOXXCdrInterpreter_serialize(use, value, &stream, e.context())) {
            rc = DDS_RETCODE_OK;
        }
    }
    return rc;
}

// Reads an encapsulated value of `node` into `value`. The bytes are read into a scratch value
// first, which replaces the old value only when they were all read: bytes that do not encode a
// value leave it as it was. (Slots hold references into the manager, never addresses of
// themselves, so a value moves by copying its bytes.)
DDS_ReturnCode_t deserializeValue(Engine &e, TC *node, char *value, const char *buffer, uint32_t length,
                                  bool keyOnly = false)
{
    if (length < 4) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    uint16_t encapsulation = static_cast<uint16_t>((static_cast<uint8_t>(buffer[0]) << 8) | static_cast<uint8_t>(buffer[1]));
    if (!validEncapsulation(encapsulation)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const NodePrograms programs(e, node);
    if (!programs.made()) {
        return DDS_RETCODE_ERROR;
    }
    const VOXXCdrInterpreterPrograms *use = programs.get();
    uint32_t size = slotSize(node);
    char *scratch = size != 0 ? static_cast<char *>(ZIZOInlineMemory_reserveBufferI(&e.self()->_memoryManager, size, 1))
                              : nullptr;
    DDS_ReturnCode_t rc = DDS_RETCODE_OUT_OF_RESOURCES;
    if (scratch != nullptr) {
        initializeValue(node, scratch, 0, e.context());
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, const_cast<char *>(buffer) + 4, length - 4);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        // A key sets the key members; the others keep their initial values.
        bool ok = (keyOnly ? VOXXCdrInterpreter_deserializeKey(use, scratch, &stream, e.context())
                           : VOXXCdrInterpreter_deserialize(use, scratch, &stream, e.context())) != 0;
        e.finalizeValue(node, ok ? value : scratch);
        if (ok) {
            std::memcpy(value, scratch, size);
        }
        ZIZOInlineMemBuffer_release(scratch);
        rc = ok ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
    }
    return rc;
}

// Compares two samples of one type value by value over their layouts: primitives and
// enumerations by their bytes (floating-point values by bit pattern), texts by their characters (a
// missing text of a required member is empty, of an optional one absent), sequences by length and
// elements, unions by discriminator and selected member, optional members by presence and value.
// Unused bytes (a sequence's spare capacity, the branches a union does not select) are not read.
// The first difference is named at the local-status level: what differs (a string, a sequence
// length, a value set on one side only), then the innermost member or element that holds it.
class EqualWalk {
public:
    EqualWalk(Engine &a, Engine &b) : a_(a), b_(b) {}

    // Two whole values of a type: a sample, or a sequence held in place (a top-level sequence, a
    // view of a sequence member).
    bool whole(TC *tc, char *va, char *vb) { return slot(tc, va, vb, 0, nullptr, false, 0, nullptr, nullptr); }

    // `where` names the member whose value this is (for the elements of a collection).
    bool value(TC *tc, char *va, char *vb, int depth, const char *where = nullptr, TC *whereType = nullptr)
    {
        tc = resolve(tc);
        if (tc == nullptr || depth > kMaxDepth) {
            return false;
        }
        DDS_TCKind kind = kindOf(tc);
        uint32_t width = primitiveWidth(kind);
        if (width != 0) {
            return std::memcmp(va, vb, width) == 0;
        }
        if (isAggregate(kind)) {
            std::vector<MemberRef> members;
            if (!flatten(tc, members)) {
                return false;
            }
            for (const MemberRef &ref : members) {
                const DDS_TypeCodeMember &m = ref.declaring->_members[ref.index];
                uint32_t offset = ref.declaring->_sampleAccessInfo->memberAccessInfos[ref.index].offset;
                if (!slot(m._typeCode, va, vb, offset, &m, m._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL, depth + 1,
                          m._name, tc)) {
                    memberDiffers(m._name, tc);
                    return false;
                }
            }
            return true;
        }
        if (kind == DDS_TK_UNION) {
            uint32_t at = tc->_sampleAccessInfo->memberAccessInfos[0].offset;
            int64_t da = readDiscriminator(tc, va + at);
            int32_t selected = selectedBy(tc, da);
            const char *branch = selected >= 0 ? tc->_members[selected]._name : nullptr;
            if (da != readDiscriminator(tc, vb + at)) {
                branch != nullptr ? memberDiffers(branch, tc) : elementDiffers(-1, nullptr, nullptr);
                return false;
            }
            if (selected >= 0 &&
                !slot(tc->_members[selected]._typeCode, va, vb, branchOffset(tc), nullptr, false, depth + 1, branch, tc)) {
                memberDiffers(branch, tc);
                return false;
            }
            return true;
        }
        if (kind == DDS_TK_ARRAY) {
            TC *element = resolve(tc->_typeCode);
            uint32_t count = DDS_TypeCode_element_count(tc, nullptr);
            uint32_t stride = slotSize(element);
            for (uint32_t i = 0; i < count; ++i) {
                if (!slot(element, va, vb, i * stride, nullptr, false, depth + 1, nullptr, nullptr)) {
                    elementDiffers(static_cast<int>(i), where, whereType);
                    return false;
                }
            }
            return true;
        }
        return false;
    }

private:
    // The innermost member that differs is named once; the levels above it stay silent.
    void memberDiffers(const char *name, TC *container)
    {
        if (!reported_) {
            reported_ = true;
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_NAME_ss,
                           name != nullptr ? name : "", typeName(container));
        }
    }
    void elementDiffers(int index, const char *collection, TC *enclosing)
    {
        if (reported_) {
            return;
        }
        reported_ = true;
        if (collection != nullptr) {
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA,
                           DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_INDEX_dss, index, collection, typeName(enclosing));
        } else {
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_MEMBER_NOT_EQUAL_INDEX_d,
                           index);
        }
    }
    static bool presenceDiffers(bool hasA, bool hasB)
    {
        if (hasA == hasB) {
            return false;
        }
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BOTH_MEMBERS_NOT_SET_ss,
                       hasA ? "self" : "other", hasA ? "other" : "self");
        return true;
    }

    // `name` and `container`: the member this slot is, or NULL for an element.
    bool slot(TC *type, char *ca, char *cb, uint32_t offset, const DDS_TypeCodeMember *member, bool optional,
              int depth, const char *name, TC *container)
    {
        type = resolve(type);
        DDS_TCKind kind = kindOf(type);
        if (isText(kind)) {
            bool wide = kind == DDS_TK_WSTRING;
            uint32_t la = 0;
            uint32_t lb = 0;
            VOXXCdrMemberValue ta = wide ? DDS_DynamicData2Interpreter_getWstringValuePointer(
                                                   ca, &la, offset, nullptr, type, member, VOX_FALSE, a_.context())
                                         : DDS_DynamicData2Interpreter_getStringValuePointer(
                                                   ca, &la, offset, nullptr, type, member, VOX_FALSE, a_.context());
            VOXXCdrMemberValue tb = wide ? DDS_DynamicData2Interpreter_getWstringValuePointer(
                                                   cb, &lb, offset, nullptr, type, member, VOX_FALSE, b_.context())
                                         : DDS_DynamicData2Interpreter_getStringValuePointer(
                                                   cb, &lb, offset, nullptr, type, member, VOX_FALSE, b_.context());
            bool hasA = !ta.nil && ta.value != nullptr;
            bool hasB = !tb.nil && tb.value != nullptr;
            if (optional && presenceDiffers(hasA, hasB)) {
                return false;
            }
            size_t na = hasA ? textUnits(ta.value, wide) : 0;
            size_t nb = hasB ? textUnits(tb.value, wide) : 0;
            bool same = na == nb && (na == 0 || std::memcmp(ta.value, tb.value, na * (wide ? 2u : 1u)) == 0);
            if (!same && !wide) {
                DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_STRING_NOT_EQUAL_ss,
                               hasA ? static_cast<const char *>(ta.value) : "",
                               hasB ? static_cast<const char *>(tb.value) : "");
            }
            return same;
        }
        if (kind == DDS_TK_SEQUENCE) {
            const DDS_TypeCodeMember *holder = optional ? member : nullptr;
            DDS_DynamicData2SequenceMember *sa =
                    DDS_DynamicData2Interpreter_sequenceRecord(ca, offset, holder, 0, &a_.self()->_memoryManager);
            DDS_DynamicData2SequenceMember *sb =
                    DDS_DynamicData2Interpreter_sequenceRecord(cb, offset, holder, 0, &b_.self()->_memoryManager);
            if (optional && presenceDiffers(sa != nullptr, sb != nullptr)) {
                return false;
            }
            uint32_t length = sa != nullptr ? sa->length : 0;
            uint32_t otherLength = sb != nullptr ? sb->length : 0;
            if (length != otherLength) {
                DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DYNAMICDATA,
                               DDS_LOG_DYNAMICDATA2_SEQUENCE_LENGTH_NOT_EQUAL_dd, static_cast<int>(length),
                               static_cast<int>(otherLength));
                return false;
            }
            if (length == 0) {
                return true;
            }
            char *ea = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(sa, a_.self()->_memoryManager));
            char *eb = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(sb, b_.self()->_memoryManager));
            if (ea == nullptr || eb == nullptr || sa->member_size != sb->member_size) {
                return false;
            }
            TC *element = resolve(type->_typeCode);
            for (uint32_t i = 0; i < length; ++i) {
                if (!slot(element, ea, eb, i * sa->member_size, nullptr, false, depth + 1, nullptr, nullptr)) {
                    elementDiffers(static_cast<int>(i), name, container);
                    return false;
                }
            }
            return true;
        }
        if (!optional) {
            return value(type, ca + offset, cb + offset, depth, name, container);
        }
        VOXXCdrMemberValue pa = DDS_DynamicData2Interpreter_getOptionalMemberValuePointer(
                ca, nullptr, offset, nullptr, type, member, VOX_FALSE, a_.context());
        VOXXCdrMemberValue pb = DDS_DynamicData2Interpreter_getOptionalMemberValuePointer(
                cb, nullptr, offset, nullptr, type, member, VOX_FALSE, b_.context());
        bool hasA = !pa.nil && pa.value != nullptr;
        bool hasB = !pb.nil && pb.value != nullptr;
        if (presenceDiffers(hasA, hasB)) {
            return false;
        }
        return !hasA || value(type, static_cast<char *>(pa.value), static_cast<char *>(pb.value), depth, name, container);
    }

    Engine &a_;
    Engine &b_;
    bool reported_ = false;
};

// The encapsulation id of an object's CDR form (0xFFFF when the buffer has no header).
uint16_t cdrHeaderOf(const DDS_DynamicData2 *self)
{
    if (self->_cdrSize < 4) {
        return kInvalidEncapsulation;
    }
    return static_cast<uint16_t>((static_cast<uint8_t>(self->_cdr[0]) << 8) | static_cast<uint8_t>(self->_cdr[1]));
}

// Runs `use` on a native copy of an object in CDR form: a temporary engine of the same type read
// from the caller's buffer. ERROR when the buffer does not hold a sample of the type.
template <typename Use>
DDS_ReturnCode_t withNativeCopy(const DDS_DynamicData2 *self, Use &&use)
{
    DDS_DynamicData2 *native = DDS_DynamicData2_new(self->_userType, &self->_property);
    if (native == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_ReturnCode_t rc = DDS_DynamicData2_from_cdr_buffer(native, self->_cdr, self->_cdrSize);
    rc = rc == DDS_RETCODE_OK ? use(native) : DDS_RETCODE_ERROR;
    DDS_DynamicData2_delete(native);
    return rc;
}

// Gives back what an object owns: its memory manager (a view's is its parent's), its copy of the
// type, its programs and member index. The object is left without type, its property kept.
void releaseContent(DDS_DynamicData2 *self)
{
    if (self->_memoryManager != nullptr && self->_parent == nullptr) {
        ZIZOInlineMemory_delete(self->_memoryManager);
    }
    DDS_DynamicData2_unbind_typeI(self);
    const DDS_DynamicDataProperty_t property = self->_property;
    std::memset(self, 0, sizeof *self);
    self->_property = property;
    self->_memoryContext.memory_manager_field = &self->_memoryManager;
    self->_memoryContext.initialize_reserved = DDS_BOOLEAN_TRUE;
}

// Makes an optional member absent: its value is finalized and its buffer released.
void releaseOptional(Engine &e, TC *type, char *container, uint32_t offset, const DDS_TypeCodeMember *member,
                     char *value)
{
    DDS_TCKind kind = kindOf(type);
    if (kind == DDS_TK_SEQUENCE) {
        e.finalizeValue(type, value);
        DDS_DynamicData2Interpreter_finalizeSequence(container, offset, member, VOX_TRUE, e.context());
    } else if (isText(kind)) {
        DDS_DynamicData2Interpreter_finalizeMember(container, offset, member, VOX_TRUE, e.context());
    } else {
        e.finalizeValue(type, value);
        DDS_DynamicData2Interpreter_finalizeMember(container, offset, member, VOX_TRUE, e.context());
    }
}

// Ends a view's binding. A view that was never written gives back what binding made (an optional
// member is absent again, a sequence has its length back); written values stay in the parent.
// The view is left an object without type; a view bound to a member of this view is detached
// first.
void detachView(DDS_DynamicData2 *view)
{
    if (view->_boundView != nullptr) {
        view->_deleteWhenUnbound = false;  // the view itself is going on: it is not deleted here
        detachView(view->_boundView);
    }
    DDS_DynamicData2 *parent = view->_parent;
    if (parent != nullptr && !view->_written) {
        unhide(view);
        Engine e(parent);
        if (view->_undoMember != nullptr) {
            releaseOptional(e, view->_undoType, view->_undoContainer, view->_undoOffset, view->_undoMember,
                            view->_value);
        } else if (view->_undoSequence != nullptr) {
            DDS_DynamicData2SequenceMember *seq = view->_undoSequence;
            TC *element = resolve(view->_undoType->_typeCode);
            char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, parent->_memoryManager));
            for (uint32_t i = view->_undoLength; buffer != nullptr && i < seq->length; ++i) {
                e.finalizeValue(element, buffer + uint64_t {i} * seq->member_size);
            }
            seq->length = view->_undoLength;
        }
    }
    if (parent != nullptr) {
        parent->_boundView = nullptr;
        parent->_boundMemberId = 0;
    }
    releaseContent(view);
    if (parent != nullptr && parent->_deleteWhenUnbound) {
        // Its owner's deletion was refused while this view was bound; nobody else holds it.
        DDS_DynamicData2_delete(parent);
    }
}


}  // namespace

extern "C" {

DDS_DynamicData2 *DDS_DynamicData2_new(const DDS_TypeCode *type, const struct DDS_DynamicDataProperty_t *property)
{
    if (property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "property");
        return nullptr;
    }
    DDS_DynamicData2 *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, DDS_DynamicData2)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_DynamicData2");
        return nullptr;
    }
    if (!DDS_DynamicData2_initialize_ex(self, type, property)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "DDS_DynamicData2");
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DynamicData2_initialize(DDS_DynamicData2 *self, const struct DDS_DynamicDataProperty_t *property)
{
    if (self == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "property");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_DynamicData2_initialize_ex(self, nullptr, property);
}

DDS_Boolean DDS_DynamicData2_initialize_ex(DDS_DynamicData2 *self, const DDS_TypeCode *type,
                                           const struct DDS_DynamicDataProperty_t *property)
{
    std::memset(self, 0, sizeof *self);
    self->_memoryContext.memory_manager_field = &self->_memoryManager;
    self->_memoryContext.initialize_reserved = DDS_BOOLEAN_TRUE;
    if (!DDS_DynamicData2_verify_propertiesI(property, "DDS_DynamicData2_new")) {
        return DDS_BOOLEAN_FALSE;
    }
    self->_property = *property;
    if (DDS_DynamicData2_bind_typeI(self, type, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDS_DynamicData2_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData2_isTopLevelType(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY ||
                           kind == DDS_TK_VALUE
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData2_bind_typeI(DDS_DynamicData2 *self, const DDS_TypeCode *type,
                                             DDS_Boolean initialize_values)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicData2_unbind_typeI(self);
    if (type == nullptr) {
        return DDS_RETCODE_OK;
    }
    self->_userType = type;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    self->_copy = DDS_TypeCodeFactory_clone_tc_optimizedI(DDS_TypeCodeFactory_get_instance(), type, DDS_BOOLEAN_TRUE,
                                                          &ex);
    std::vector<TC *> visited;
    self->_type = resolve(self->_copy);
    DDS_TCKind kind = kindOf(self->_type);
    // Structures, value types and unions are whole samples; a sequence or an array may be bound at
    // top level too, for its elements' values (it has no interpreter programs: it is not serialized).
    const bool sample = isAggregate(kind) || kind == DDS_TK_UNION;
    if (self->_copy != nullptr && ex == DDS_EXCEPTION_NONE && self->_type != nullptr &&
        !DDS_DynamicData2_isTopLevelType(kind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(kind),
                         "DDS_TK_ARRAY, DDS_TK_SEQUENCE, DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION");
        DDS_DynamicData2_unbind_typeI(self);
        return DDS_RETCODE_ERROR;
    }
    bool ok = self->_copy != nullptr && ex == DDS_EXCEPTION_NONE && self->_type != nullptr &&
              ownNodes(self->_copy, visited, 0);
    std::vector<const TC *> chain;
    CycleWalk cycles;
    ok = ok && cycles.check(self->_type, chain, 0);
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA_TYPE_NOT_SUPPORTED_s,
                         DDS_TypeCodeSupport2_stringifyTypeKind(
                                 self->_type != nullptr ? kindOf(self->_type) : DDS_TypeCode_kind(type, &ex)));
    }
    ok = ok && DDS_TypeCode_generate_offsets(self->_type, nullptr) == DDS_EXCEPTION_NONE;
    std::vector<const TC *> checked;
    ok = ok && referencesReachable(self->_type, checked, 0) &&
         VOXXCdrInterpreterPrograms_initialize(&self->_programs, self->_type, nullptr, VOX_XCDR_PROGRAM_ALL) != 0;
    self->_hasPrograms = ok && sample;
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "bind type");
        DDS_DynamicData2_unbind_typeI(self);
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DynamicData2_allocateMembers(self, initialize_values)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "Cannot allocate space for members");
        DDS_DynamicData2_unbind_typeI(self);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_unbind_typeI(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    destroyCopy(self);
    delete static_cast<MemberIndexCache *>(self->_memberIndex);
    self->_memberIndex = nullptr;
    self->_userType = nullptr;
    self->_type = nullptr;
    self->_value = nullptr;
    return DDS_RETCODE_OK;
}

void DDS_DynamicData2_delete(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        return;
    }
    if (hasBoundView(self, __func__)) {
        // Refused: the view bound to a member works on this object's memory. Both stay usable;
        // the caller unbinds the view and deletes again.
        return;
    }
    DDS_DynamicData2_finalize(self);
    VOXOsapiHeap_freeStructure(self);
}

void DDS_DynamicData2_finalize(DDS_DynamicData2 *self)
{
    DDS_DynamicData2_finalize_ex(self, DDS_BOOLEAN_FALSE);
}

void DDS_DynamicData2_finalize_ex(DDS_DynamicData2 *self, DDS_Boolean reset_memory)
{
    if (self == nullptr || hasBoundView(self, __func__)) {
        return;
    }
    if (self->_parent != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_AUTO_UNBIND);
        detachView(self);  // leaves the view without type, its memory its parent's
        return;
    }
    ZIZOInlineMemory *kept = nullptr;
    if (reset_memory && self->_memoryManager != nullptr) {
        // Kept for the next binding (a manager in a caller's storage stays there).
        ZIZOInlineMemory_reset(self->_memoryManager);
        kept = self->_memoryManager;
        self->_memoryManager = nullptr;
    }
    releaseContent(self);
    self->_memoryManager = kept;
}

void DDS_DynamicData2_abandonI(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        return;
    }
    if (hasBoundView(self, "DDS_DynamicData2_delete")) {
        // Its bound view keeps working on it; it goes when the view is unbound or deleted.
        self->_deleteWhenUnbound = true;
        return;
    }
    DDS_DynamicData2_delete(self);
}

const DDS_TypeCode *DDS_DynamicData2_get_type(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_userType;
}

const DDS_TypeCode *DDS_DynamicData2_get_bound_typeI(const DDS_DynamicData2 *self)
{
    return self != nullptr ? self->_type : nullptr;
}

DDS_TCKind DDS_DynamicData2_get_type_kind(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_TK_NULL;
    }
    return kindOf(self->_type);
}

DDS_ReturnCode_t DDS_DynamicData2_clear_all_members(DDS_DynamicData2 *self)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, 0, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (self->_parent != nullptr) {
        // A view: the member goes back to its initial value in its parent's memory.
        Engine e(self);
        DDS_DynamicData2_makePermanent(self);
        if (kindOf(self->_type) == DDS_TK_SEQUENCE) {
            auto *seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(self->_value);
            TC *element = resolve(self->_type->_typeCode);
            char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, self->_memoryManager));
            for (uint32_t i = 0; buffer != nullptr && i < seq->length; ++i) {
                e.finalizeValue(element, buffer + uint64_t {i} * seq->member_size);
            }
            seq->length = 0;
            return DDS_RETCODE_OK;
        }
        e.finalizeValue(self->_type, self->_value);
        std::memset(self->_value, 0, slotSize(self->_type));
        initializeValue(self->_type, self->_value, 0, e.context());
        return DDS_RETCODE_OK;
    }
    ZIZOInlineMemory_reset(self->_memoryManager);
    self->_value = nullptr;
    return DDS_DynamicData2_allocateMembers(self, DDS_BOOLEAN_TRUE) ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
}

DDS_ReturnCode_t DDS_DynamicData2_clear_optional_member(DDS_DynamicData2 *self, const char *member_name,
                                                        DDS_DynamicDataMemberId member_id)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, member_id, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, member_name, member_id, false, &place, __func__); rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (!place.optional) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "member (not optional)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_TCKind kind = kindOf(place.type);
    char *value = e.valueOf(place, false);
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (kind == DDS_TK_SEQUENCE) {
        e.finalizeValue(place.type, value);
        DDS_DynamicData2Interpreter_finalizeSequence(place.container, place.offset, place.member, VOX_TRUE, e.context());
    } else if (isText(kind)) {
        DDS_DynamicData2Interpreter_finalizeMember(place.container, place.offset, place.member, VOX_TRUE, e.context());
    } else {
        e.finalizeValue(place.type, value);
        DDS_DynamicData2Interpreter_finalizeMember(place.container, place.offset, place.member, VOX_TRUE, e.context());
    }
    return DDS_RETCODE_OK;
}

// The primitive accessors of each kind: a value and an array of values, set and got. An 8-bit
// integer is stored as an octet (its bytes pass unchanged); in the signed-binding forms (SIGNED,
// the "_java" names) a signed value stands for the unsigned kind of its width, bit for bit.
#define DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(NAME, TYPE, KIND, SIGNED, SUFFIX) \
    DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##SUFFIX(DDS_DynamicData2 *self, const char *member_name, \
                                                         DDS_DynamicDataMemberId member_id, TYPE value) \
    { \
        return setPrimitive(self, member_name, member_id, KIND, &value, __func__, SIGNED); \
    } \
    DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##SUFFIX(const DDS_DynamicData2 *self, TYPE *value, \
                                                         const char *member_name, DDS_DynamicDataMemberId member_id) \
    { \
        return getPrimitive(self, value, member_name, member_id, KIND, __func__, SIGNED); \
    } \
    DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_array##SUFFIX(DDS_DynamicData2 *self, const char *member_name, \
                                                                 DDS_DynamicDataMemberId member_id, \
                                                                 DDS_UnsignedLong length, const TYPE *values) \
    { \
        return setCollection(self, member_name, member_id, KIND, length, values, __func__, SIGNED); \
    } \
    DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_array##SUFFIX(const DDS_DynamicData2 *self, TYPE *values, \
                                                                 DDS_UnsignedLong *length, const char *member_name, \
                                                                 DDS_DynamicDataMemberId member_id) \
    { \
        return getCollection(self, values, length, member_name, member_id, KIND, __func__, SIGNED); \
    }
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(short, DDS_Short, DDS_TK_SHORT, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(long, DDS_Long, DDS_TK_LONG, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(ushort, DDS_UnsignedShort, DDS_TK_USHORT, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(ulong, DDS_UnsignedLong, DDS_TK_ULONG, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(float, DDS_Float, DDS_TK_FLOAT, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(double, DDS_Double, DDS_TK_DOUBLE, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(boolean, DDS_Boolean, DDS_TK_BOOLEAN, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(char, DDS_Char, DDS_TK_CHAR, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(octet, DDS_Octet, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(longlong, DDS_LongLong, DDS_TK_LONGLONG, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(ulonglong, DDS_UnsignedLongLong, DDS_TK_ULONGLONG, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(wchar, DDS_Wchar, DDS_TK_WCHAR, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(longdouble, DDS_LongDouble, DDS_TK_LONGDOUBLE, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(int8, DDS_Int8, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(uint8, DDS_UInt8, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(long, DDS_Long, DDS_TK_LONG, true, _java)
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(short, DDS_Short, DDS_TK_SHORT, true, _java)
DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE(longlong, DDS_LongLong, DDS_TK_LONGLONG, true, _java)
#undef DDS_DYNAMIC_DATA2_PRIMITIVE_DEFINE

DDS_ReturnCode_t DDS_DynamicData2_set_string(DDS_DynamicData2 *self, const char *member_name,
                                             DDS_DynamicDataMemberId member_id, const char *value)
{
    return setText(self, member_name, member_id, value != nullptr ? value : "", false, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_set_wstring(DDS_DynamicData2 *self, const char *member_name,
                                              DDS_DynamicDataMemberId member_id, const DDS_Wchar *value)
{
    if (value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setText(self, member_name, member_id, value, true, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_get_string(const DDS_DynamicData2 *self, char **value, DDS_UnsignedLong *size,
                                             const char *member_name, DDS_DynamicDataMemberId member_id)
{
    return getText(self, reinterpret_cast<void **>(value), size, member_name, member_id, false, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_get_wstring(const DDS_DynamicData2 *self, DDS_Wchar **value, DDS_UnsignedLong *size,
                                              const char *member_name, DDS_DynamicDataMemberId member_id)
{
    return getText(self, reinterpret_cast<void **>(value), size, member_name, member_id, true, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_set_complex_member(DDS_DynamicData2 *self, const char *member_name,
                                                     DDS_DynamicDataMemberId member_id, const DDS_DynamicData2 *value)
{
    if (self != nullptr && value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_ReturnCode_t checked = checkWrite(self, member_id, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, member_name, member_id, true, &place, __func__); rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (kindOf(place.type) != kindOf(value->_type)) {
        return refuseKind(kindOf(place.type), kindOf(value->_type), __func__);
    }
    Engine source(value);
    std::vector<char> bytes;
    if (serializeValue(source, value->_type, value->_value, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, bytes) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The value must be a value of the member's type: check the bytes before anything changes.
    VOXXCdrInterpreterPrograms programs;
    bool fits = e.programsFor(place.type, &programs);
    if (fits) {
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data() + 4, static_cast<uint32_t>(bytes.size() - 4));
        VOXCdrStream_setEncapsulationKind(&stream, VOX_CDR_ENCAPSULATION_ID_CDR2_LE);
        fits = VOXXCdrInterpreter_skip(&programs, &stream) &&
               VOXCdrStream_getCurrentPositionOffset(&stream) == bytes.size() - 4;
    }
    VOXXCdrInterpreterPrograms_finalize(&programs);
    if (!fits) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value (not of the member's type)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (e.select(place) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    char *target = e.valueOf(place, true);
    if (target == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return deserializeValue(e, place.type, target, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

DDS_ReturnCode_t DDS_DynamicData2_get_complex_member(const DDS_DynamicData2 *self, DDS_DynamicData2 *value,
                                                     const char *member_name, DDS_DynamicDataMemberId member_id)
{
    // The arguments first, then the forms: the value may be an object without type (it takes the
    // member's type).
    if (self == nullptr || value == nullptr || member_id < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : value == nullptr ? "value_out" : "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, __func__) || (value->_cdr != nullptr && inCdrForm(value, __func__)) ||
        hasBoundView(value, __func__, "value_out") || isView(value, __func__, "value_out")) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    Place place;
    if (DDS_ReturnCode_t rc = locateMember(e, member_name, member_id, false, &place, __func__); rc != DDS_RETCODE_OK) {
        return rc;
    }
    DDS_TCKind kind = kindOf(place.type);
    const bool collection = kind == DDS_TK_ARRAY || kind == DDS_TK_SEQUENCE;
    if (!isAggregate(kind) && kind != DDS_TK_UNION && !collection) {
        return refuseMemberType(kind, __func__);
    }
    char *source = storedValue(e, place);
    if (source == nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    if (value == self) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value (the sample itself)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (collection) {
        // A collection has no encoding of its own: a view of it is bound for the copy and unbound.
        DDS_DynamicData2 *view = DDS_DynamicData2_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        if (view == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_INIT_FAILURE_s, "dynamic data object");
            return DDS_RETCODE_ERROR;
        }
        auto *parent = const_cast<DDS_DynamicData2 *>(self);
        DDS_ReturnCode_t rc = DDS_DynamicData2_bind_complex_member(parent, view, member_name, member_id);
        if (rc != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BIND_COMPLEX_MEMBER);
        } else {
            rc = DDS_DynamicData2_copy(value, view);
            if (rc != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_COPY_FAILURE_s, "bound member");
            }
            (void) DDS_DynamicData2_unbind_complex_member(parent, view);
        }
        DDS_DynamicData2_delete(view);
        return rc;
    }
    std::vector<char> bytes;
    if (serializeValue(e, place.type, source, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, bytes) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The member's type as the caller's type code holds it, so that the value's type outlives self.
    const DDS_TypeCode *memberType = nullptr;
    if (DDS_DynamicData2_get_member_type(self, &memberType, member_name, member_id) != DDS_RETCODE_OK ||
        memberType == nullptr) {
        memberType = place.type;
    }
    DDS_DynamicData2 *result = DDS_DynamicData2_new(memberType, &value->_property);
    if (result == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_INIT_FAILURE_s, "dynamic data object");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DynamicData2_from_cdr_buffer(result, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size())) !=
        DDS_RETCODE_OK) {
        DDS_DynamicData2_delete(result);
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_COPY_FAILURE_s, "bound member");
        return DDS_RETCODE_ERROR;
    }
    // The caller's engine takes the new type and values; its old ones go with the scratch engine.
    std::swap(*value, *result);
    value->_memoryContext.memory_manager_field = &value->_memoryManager;
    result->_memoryContext.memory_manager_field = &result->_memoryManager;
    DDS_DynamicData2_delete(result);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_set_discriminator(DDS_DynamicData2 *self, DDS_Long value)
{
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_DynamicData2_set_member_discriminator(self, nullptr, value);
}

DDS_ReturnCode_t DDS_DynamicData2_set_member_discriminator(DDS_DynamicData2 *self, const char *member_name,
                                                           DDS_Long value)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, 0, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    TC *u = self->_type;
    char *union_value = self->_value;
    if (member_name != nullptr && member_name[0] != '\0') {
        Place place;
        if (DDS_ReturnCode_t rc = locateMember(e, member_name, 0, true, &place, __func__); rc != DDS_RETCODE_OK) {
            return rc;
        }
        if (kindOf(place.type) == DDS_TK_UNION && e.select(place) == DDS_RETCODE_OK) {
            union_value = e.valueOf(place, true);
        }
        u = place.type;
    }
    if (kindOf(u) != DDS_TK_UNION || union_value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(u)), "DDS_TK_UNION");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (!discriminatorInRange(u, value)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST);
        return DDS_RETCODE_ERROR;
    }
    DDS_DynamicData2_makePermanent(self);
    char *d = union_value + u->_sampleAccessInfo->memberAccessInfos[0].offset;
    int32_t before = selectedBy(u, readDiscriminator(u, d));
    int32_t after = selectedBy(u, value);
    if (before == after) {
        writeDiscriminator(u, d, value);
        return DDS_RETCODE_OK;
    }
    e.finalizeValue(u, union_value);
    std::memset(union_value, 0, u->_sampleAccessInfo->typeSize);
    writeDiscriminator(u, d, value);
    if (after >= 0) {
        initializeMemberValue(u->_members[after], union_value + branchOffset(u), 0, e.context());
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_set_sequence_length(DDS_DynamicData2 *self, const char *member_name,
                                                      DDS_DynamicDataMemberId member_id, DDS_UnsignedLong length)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, member_id, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    DDS_DynamicData2SequenceMember *seq = nullptr;
    if ((member_name == nullptr || member_name[0] == '\0') && member_id == 0 && self->_parent == nullptr &&
        kindOf(self->_type) == DDS_TK_SEQUENCE) {
        // The object is a top-level sequence: its own length.
        place.type = self->_type;
        seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(self->_value);
    } else {
        if (DDS_ReturnCode_t rc = locateMember(e, member_name, member_id, true, &place, __func__);
            rc != DDS_RETCODE_OK) {
            return rc;
        }
        if (kindOf(place.type) != DDS_TK_SEQUENCE) {
            return refuseMemberType(kindOf(place.type), __func__);
        }
    }
    uint32_t bound = place.type->_length;
    if (!isUnbounded(bound) && length > bound) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_INPUT_VALUE_LENGTH_sddd,
                         place.name != nullptr ? place.name : "", static_cast<int>(place.id), static_cast<int>(length),
                         static_cast<int>(bound));
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (seq == nullptr) {
        if (e.select(place) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
        seq = reinterpret_cast<DDS_DynamicData2SequenceMember *>(e.valueOf(place, true));
    }
    if (seq == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (length < seq->length) {
        // Dropped elements give back what they hold.
        TC *element = resolve(place.type->_typeCode);
        char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, self->_memoryManager));
        for (uint32_t i = length; buffer != nullptr && i < seq->length; ++i) {
            e.finalizeValue(element, buffer + uint64_t {i} * seq->member_size);
        }
        seq->length = length;
        return DDS_RETCODE_OK;
    }
    return e.ensureElements(seq, place.type, length) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_DynamicData2_get_discriminator(const DDS_DynamicData2 *self, DDS_Long *value)
{
    if (DDS_ReturnCode_t checked = checkRead(self, 0, __func__, value, "discriminator"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (kindOf(self->_type) != DDS_TK_UNION) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(self->_type)), "DDS_TK_UNION");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_DynamicData2UnionPlugin_getCurrentDiscValue(self, value, nullptr);
}

DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_getCurrentDiscValue(const DDS_DynamicData2 *self, DDS_Long *value_out,
                                                                 void **location_out)
{
    if (self == nullptr || value_out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "value_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (kindOf(self->_type) != DDS_TK_UNION || self->_value == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                 "location of discriminator value for union %s\n", typeName(self->_type));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    char *location = self->_value + self->_type->_sampleAccessInfo->memberAccessInfos[0].offset;
    *value_out = static_cast<DDS_Long>(readDiscriminator(self->_type, location));
    if (location_out != nullptr) {
        *location_out = location;
    }
    return DDS_RETCODE_OK;
}

DDS_TCKind DDS_DynamicData2_get_discriminator_type_kind(const DDS_DynamicData2 *self)
{
    const TC *d = self != nullptr && kindOf(self->_type) == DDS_TK_UNION ? resolve(self->_type->_typeCode) : nullptr;
    if (d == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s\n",
                                 "union discriminator type");
        return DDS_TK_NULL;
    }
    return kindOf(d);
}

DDS_UnsignedLong DDS_DynamicData2_get_member_count(const DDS_DynamicData2 *self)
{
    if (inCdrForm(self, __func__)) {
        return 0u;
    }
    if (self == nullptr) {
        return 0;
    }
    TC *tc = self->_type;
    if (kindOf(tc) == DDS_TK_UNION) {
        int64_t d = readDiscriminator(tc, self->_value + tc->_sampleAccessInfo->memberAccessInfos[0].offset);
        return selectedBy(tc, d) >= 0 ? 1u : 0u;
    }
    if (kindOf(tc) == DDS_TK_ARRAY) {
        return DDS_TypeCode_element_count(tc, nullptr);  // a view of an array member
    }
    if (kindOf(tc) == DDS_TK_SEQUENCE) {
        return reinterpret_cast<const DDS_DynamicData2SequenceMember *>(self->_value)->length;
    }
    std::vector<MemberRef> members;
    flatten(tc, members);
    return static_cast<DDS_UnsignedLong>(members.size());
}

DDS_Boolean DDS_DynamicData2_member_exists_in_type(const DDS_DynamicData2 *self, const char *member_name,
                                                   DDS_DynamicDataMemberId member_id)
{
    if (inCdrForm(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || member_id < 0) {
        return DDS_BOOLEAN_FALSE;
    }
    // Resolution through the type: a path is followed through values the sample does not hold.
    Engine e(self);
    Place place;
    e.setOperation(__func__);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place, true);
    return rc == DDS_RETCODE_OK ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

namespace {
DDS_ReturnCode_t memberInfo(const DDS_DynamicData2 *self, struct DDS_DynamicDataMemberInfo *info,
                            const char *member_name, DDS_DynamicDataMemberId member_id, bool byIndex);
}

DDS_ReturnCode_t DDS_DynamicData2_get_member_info(const DDS_DynamicData2 *self, struct DDS_DynamicDataMemberInfo *info,
                                                  const char *member_name, DDS_DynamicDataMemberId member_id)
{
    if (DDS_ReturnCode_t checked = checkRead(self, member_id, __func__, info, "info"); checked != DDS_RETCODE_OK) {
        return checked;
    }
    return memberInfo(self, info, member_name, member_id, false);
}

namespace {
DDS_ReturnCode_t memberInfo(const DDS_DynamicData2 *self, struct DDS_DynamicDataMemberInfo *info,
                            const char *member_name, DDS_DynamicDataMemberId member_id, bool byIndex)
{
    Engine e(self);
    if (byIndex) {
        e.askByIndex();
    }
    Place place;
    e.setOperation(__func__);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place, true);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exceptionFor("DDS_DynamicData2_get_member_info", DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                            "get_member_info");
        return rc;
    }
    std::memset(info, 0, sizeof *info);
    info->member_id = place.id;
    info->member_name = place.name;
    info->member_kind = kindOf(place.type);
    bool exists = !(place.branch && !place.selected);
    if (exists) {
        char *value = e.valueOf(place, false);
        exists = value != nullptr;
        if (exists && place.optional && isText(info->member_kind)) {
            exists = !DDS_DynamicData2Interpreter_getStringValuePointer(value, nullptr, 0, nullptr, place.type, nullptr,
                                                                        VOX_FALSE, e.context())
                              .nil;
        }
    }
    info->member_exists = exists ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (info->member_kind == DDS_TK_ARRAY || info->member_kind == DDS_TK_SEQUENCE) {
        info->element_kind = kindOf(resolve(place.type->_typeCode));
        if (info->member_kind == DDS_TK_ARRAY) {
            info->element_count = DDS_TypeCode_element_count(place.type, nullptr);
        } else if (exists) {
            info->element_count = reinterpret_cast<DDS_DynamicData2SequenceMember *>(e.valueOf(place, false))->length;
        }
    }
    return DDS_RETCODE_OK;
}
}  // namespace

DDS_Boolean DDS_DynamicData2_member_exists(const DDS_DynamicData2 *self, const char *member_name,
                                           DDS_DynamicDataMemberId member_id)
{
    if (inCdrForm(self, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || member_id < 0) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicDataMemberInfo info;
    if (DDS_DynamicData2_get_member_info(self, &info, member_name, member_id) != DDS_RETCODE_OK) {
        return DDS_BOOLEAN_FALSE;
    }
    return info.member_exists;
}

DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer(const DDS_DynamicData2 *self, char *buffer, DDS_UnsignedLong *length)
{
    return DDS_DynamicData2_to_cdr_buffer_ex(self, buffer, length, DDS_XCDR_DATA_REPRESENTATION);
}

DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer_ex(const DDS_DynamicData2 *self, char *buffer, DDS_UnsignedLong *length,
                                                   DDS_DataRepresentationId_t representation)
{
    if (self == nullptr || length == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (collectionAtTop(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_UnsignedShort native = DDS_TypeCode_get_native_encapsulation(self->_userType, representation);
    if (native == kInvalidEncapsulation) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DynamicData2_to_cdr_buffer_encapsulationI(self, buffer, length, encapsulationFor(self->_type, native));
}

/* The first `needed` octets of bytes into the caller's buffer of *length octets; with no buffer
 * only the size. A buffer too small is an error (logged with `what`). */
// The arguments of a serialization into a caller's buffer: an object, its length and a valid
// encapsulation.
static bool serializeArgumentsValid(const DDS_DynamicData2 *self, const DDS_UnsignedLong *length,
                                    DDS_UnsignedShort encapsulation, const char *function)
{
    if (self == nullptr || length == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "length");
        return false;
    }
    if (!validEncapsulation(encapsulation)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "encapsulation");
        return false;
    }
    return true;
}

static DDS_ReturnCode_t copyOut(const std::vector<char> &bytes, DDS_UnsignedLong needed, char *buffer,
                                DDS_UnsignedLong *length, const char *what)
{
    if (buffer == nullptr) {
        *length = needed;
        return DDS_RETCODE_OK;
    }
    if (*length < needed) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_CDR_LOG_SERIALIZE_FAILURE_s, what);
        return DDS_RETCODE_ERROR;
    }
    std::memcpy(buffer, bytes.data(), needed);
    *length = needed;
    return DDS_RETCODE_OK;
}

// The native object's values encoded in `encapsulation` into the caller's buffer (NULL: the length).
static DDS_ReturnCode_t serializeInto(const DDS_DynamicData2 *self, DDS_UnsignedShort encapsulation, char *buffer,
                                      DDS_UnsignedLong *length)
{
    std::vector<char> bytes;
    Engine e(self);
    if (serializeValue(e, self->_type, self->_value, encapsulation, bytes) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_CDR_LOG_SERIALIZE_FAILURE_s, "buffer");
        return DDS_RETCODE_ERROR;
    }
    return copyOut(bytes, static_cast<DDS_UnsignedLong>(bytes.size()), buffer, length, "buffer");
}

DDS_ReturnCode_t DDS_DynamicData2_to_cdr_buffer_encapsulationI(const DDS_DynamicData2 *self, char *buffer,
                                                               DDS_UnsignedLong *length,
                                                               DDS_UnsignedShort encapsulation)
{
    if (!serializeArgumentsValid(self, length, encapsulation, __func__)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::vector<char> bytes;
    if (self->_cdr != nullptr) {
        // CDR form: the caller's bytes when they are in the encapsulation asked for; otherwise
        // they are read into a native copy that is serialized in that encapsulation.
        if (cdrHeaderOf(self) != encapsulation) {
            return withNativeCopy(self, [&](DDS_DynamicData2 *native) {
                return DDS_DynamicData2_to_cdr_buffer_encapsulationI(native, buffer, length, encapsulation);
            });
        }
        bytes.assign(self->_cdr, self->_cdr + self->_cdrSize);
    } else {
        if (self->_type == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        if (collectionAtTop(self, __func__)) {
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        return serializeInto(self, encapsulation, buffer, length);
    }
    return copyOut(bytes, static_cast<DDS_UnsignedLong>(bytes.size()), buffer, length,
                   "serialize into buffer (too small)");
}

DDS_ReturnCode_t DDS_DynamicData2_values_to_cdr_bufferI(const DDS_DynamicData2 *self, char *buffer,
                                                        DDS_UnsignedLong *length)
{
    if (self == nullptr || length == nullptr || self->_cdr != nullptr || self->_type == nullptr || self->_hasPrograms ||
        self->_parent != nullptr) {
        return DDS_DynamicData2_to_cdr_buffer_ex(self, buffer, length, DDS_AUTO_DATA_REPRESENTATION);
    }
    return serializeInto(self, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, buffer, length);
}

// Replaces the values of a native object with those of an encapsulated sample of its type.
static DDS_ReturnCode_t readValues(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong length)
{
    Engine e(self);
    DDS_ReturnCode_t rc = deserializeValue(e, self->_type, self->_value, buffer, length);
    if (rc == DDS_RETCODE_OK) {
        DDS_DynamicData2_makePermanent(self);
    }
    if (rc == DDS_RETCODE_BAD_PARAMETER) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         "buffer (not an encapsulated sample of the type)");
    } else if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "deserialize");
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData2_from_cdr_buffer(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong length)
{
    if (self == nullptr || buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_cdr != nullptr) {
        // Its own words: the general CDR-form message suggests this very operation.
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
                                 "This operation cannot be invoked in a DynamicDataobject that is in CDR format.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (hasBoundView(self, __func__) || collectionAtTop(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return readValues(self, buffer, length);
}

DDS_ReturnCode_t DDS_DynamicData2_compute_key_hash(const DDS_DynamicData2 *self, DDS_UnsignedShort encapsulation_id,
                                                   DDS_Octet key_hash[16])
{
    if (self == nullptr || key_hash == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key_hash");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_cdr != nullptr) {
        return withNativeCopy(self, [&](DDS_DynamicData2 *native) {
            return DDS_DynamicData2_compute_key_hash(native, encapsulation_id, key_hash);
        });
    }
    if (noPrograms(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    return VOXXCdrInterpreter_computeKeyHashWithContext(&self->_programs, self->_value, encapsulation_id, key_hash,
                                                        e.context())
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_DynamicData2_copy(DDS_DynamicData2 *self, const DDS_DynamicData2 *other)
{
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self == other) {
        return DDS_RETCODE_OK;
    }
    // Either side may be without type (the destination then takes the source's type, or none).
    if ((self->_type != nullptr && inCdrForm(self, __func__)) || (other->_type != nullptr && inCdrForm(other, __func__))) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (hasBoundView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const bool sameType = self->_type != nullptr && other->_type != nullptr &&
                          (self->_type == other->_type || DDS_TypeCode_equal(self->_type, other->_type, nullptr));
    if (self->_parent != nullptr) {
        // A view is a member of its parent's sample: it keeps its type, and a failed copy leaves
        // it unbound.
        if (!sameType) {
            DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
            const char *mine = self->_type != nullptr ? DDS_TypeCode_name(self->_type, &ex) : nullptr;
            const char *theirs = other->_type != nullptr ? DDS_TypeCode_name(other->_type, &ex) : nullptr;
            char text[256];
            std::snprintf(text, sizeof text, "Objects have different types. self type = %s, other type = %s",
                          mine != nullptr && *mine != '\0' ? mine : "anonymous type",
                          theirs != nullptr && *theirs != '\0' ? theirs : "anonymous type");
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, text);
            detachView(self);
            return DDS_RETCODE_ERROR;
        }
    } else {
        // An ordinary sample becomes a copy of the source, type and indexing base included.
        if (!sameType) {
            const DDS_ReturnCode_t rebound = other->_type != nullptr ? DDS_DynamicData2_bind_type(self, other->_type)
                                                                     : DDS_DynamicData2_unbind_type(self);
            if (rebound != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "bind type");
                return rebound;
            }
        }
        self->_property.one_based_indexing = other->_property.one_based_indexing;
        if (other->_type == nullptr) {
            return DDS_RETCODE_OK;
        }
    }
    Engine source(other);
    std::vector<char> bytes;
    if (serializeValue(source, other->_type, other->_value, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, bytes) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    // The values travel through an encoding even where the type itself does not serialize (a
    // top-level sequence or array).
    return readValues(self, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size()));
}

DDS_Boolean DDS_DynamicData2_equal(const DDS_DynamicData2 *self, const DDS_DynamicData2 *other)
{
    if (inCdrForm(self, __func__) || inCdrForm(other, __func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || other == nullptr) {
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (self == other) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_TypeCode_equal(self->_type, other->_type, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->_property.one_based_indexing != other->_property.one_based_indexing) {
        // The indexing base is how paths are written, not a value: the values are still compared.
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                         "dynamic data objects use different based indexes");
    }
    Engine a(self);
    Engine b(other);
    EqualWalk walk(a, b);
    return walk.whole(self->_type, self->_value, other->_value) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData2_get_member_info_by_index(const DDS_DynamicData2 *self,
                                                           struct DDS_DynamicDataMemberInfo *info,
                                                           DDS_UnsignedLong index)
{
    if (DDS_ReturnCode_t checked = checkRead(self, 0, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    TC *tc = self->_type;
    if (kindOf(tc) == DDS_TK_UNION) {
        DDS_Long d = static_cast<DDS_Long>(
                readDiscriminator(tc, self->_value + tc->_sampleAccessInfo->memberAccessInfos[0].offset));
        if (index != 0) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Invalid index request (%d). Only index 0 is accepted for unions. Index 0 will return "
                          "information about the currently set member.",
                          static_cast<int>(index));
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, text);
            return DDS_RETCODE_ERROR;
        }
        if (selectedBy(tc, d) < 0) {
            DDSLog_exceptionTemplate(
                    DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_DEPRECATED_TEMPLATE, "%s\n",
                    "The current value of the discriminator does not select a member in the union so no member info "
                    "can be returned. Getting the value of a union discriminator using index 0 is deprecated "
                    "behavior. Use the DynamicData::get_discriminator API instead. That API will return the "
                    "discriminator value whether it selects a member or not.");
            return DDS_RETCODE_ERROR;
        }
        return DDS_DynamicData2_get_member_info(self, info, nullptr, d);
    }
    if (index >= 0x7FFFFFFFu) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "index");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // An index past the members is no argument error here: there is simply no such member.
    if (info == nullptr) {
        return DDS_DynamicData2_get_member_info(self, info, nullptr, static_cast<DDS_Long>(index + 1));
    }
    DDS_ReturnCode_t rc = memberInfo(self, info, nullptr, static_cast<DDS_Long>(index + 1), true);
    return rc == DDS_RETCODE_NO_DATA || rc == kNoSuchMember ? DDS_RETCODE_ERROR : rc;
}

DDS_ReturnCode_t DDS_DynamicData2_get_member_type(const DDS_DynamicData2 *self, const DDS_TypeCode **type_out,
                                                  const char *member_name, DDS_DynamicDataMemberId member_id)
{
    if (DDS_ReturnCode_t checked = checkRead(self, member_id, __func__, type_out, "type_out");
        checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    e.setOperation(__func__);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place, true);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST);
        return rc == DDS_RETCODE_NO_DATA ? DDS_RETCODE_BAD_PARAMETER : rc;
    }
    // The same member in the caller's type code: walk it by the names and indexes the path took.
    // The private copy mirrors it member for member, so the place's member is found by position.
    const TC *user = resolve(const_cast<TC *>(self->_userType));
    if (user == nullptr || VOXCdrTypeCode_hasCdrRepresentation(user)) {
        *type_out = place.type;  // the caller's type code is serialized: the engine's own node
        return DDS_RETCODE_OK;
    }
    std::vector<const DDS_TypeCode *> found;
    std::vector<std::pair<const TC *, const TC *>> stack {{self->_type, user}};
    // Breadth over the two trees in step: the first user node paired with the place's node.
    std::vector<const TC *> seen;
    for (size_t i = 0; i < stack.size() && i < 100000; ++i) {
        const TC *mine = stack[i].first;
        const TC *theirs = resolve(const_cast<TC *>(stack[i].second));
        // Only in-memory nodes of the same kind are read (a serialized one has no fields to read).
        if (mine == nullptr || theirs == nullptr || VOXCdrTypeCode_hasCdrRepresentation(theirs) ||
            kindOf(mine) != kindOf(theirs)) {
            continue;
        }
        if (mine == place.type) {
            *type_out = stack[i].second;
            return DDS_RETCODE_OK;
        }
        if (std::find(seen.begin(), seen.end(), mine) != seen.end()) {
            continue;
        }
        seen.push_back(mine);
        DDS_TCKind kind = kindOf(mine);
        if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
            stack.emplace_back(resolve(mine->_typeCode), theirs->_typeCode);
        } else if (isAggregate(kind) || kind == DDS_TK_UNION) {
            if (kind == DDS_TK_VALUE && mine->_typeCode != nullptr && theirs->_typeCode != nullptr) {
                stack.emplace_back(resolve(mine->_typeCode), theirs->_typeCode);
            }
            for (uint32_t m = 0; m < mine->_memberCount && m < theirs->_memberCount; ++m) {
                stack.emplace_back(resolve(mine->_members[m]._typeCode), theirs->_members[m]._typeCode);
            }
        }
    }
    return DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_DynamicData2_is_member_key(const DDS_DynamicData2 *self, DDS_Boolean *is_key_out,
                                                const char *member_name, DDS_DynamicDataMemberId member_id)
{
    if (DDS_ReturnCode_t checked = checkRead(self, member_id, __func__, is_key_out, "is_key_out");
        checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    e.setOperation(__func__);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place, true);
    if (rc != DDS_RETCODE_OK) {
        return rc == DDS_RETCODE_NO_DATA ? DDS_RETCODE_BAD_PARAMETER : rc;
    }
    if (place.member == nullptr || place.branch) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s,
                         place.branch ? "key query unsupported for unions"
                                      : "key query unsupported for arrays and sequences");
        return DDS_RETCODE_UNSUPPORTED;
    }
    *is_key_out = place.member->_memberFlags == VOX_CDR_MEMBER_FLAG_KEY ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_clear_member(DDS_DynamicData2 *self, const char *member_name,
                                               DDS_DynamicDataMemberId member_id)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, member_id, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    Engine e(self);
    Place place;
    e.setOperation(__func__);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place);
    if (rc != DDS_RETCODE_OK) {
        return locateFailed(rc, true, __func__);
    }
    if (place.optional) {
        return DDS_DynamicData2_clear_optional_member(self, member_name, member_id);
    }
    if (place.branch && !place.selected) {
        return DDS_RETCODE_OK;  // holds nothing
    }
    char *value = e.valueOf(place, false);
    if (value == nullptr) {
        return DDS_RETCODE_OK;  // an element past the length
    }
    e.finalizeValue(place.type, value);
    if (kindOf(place.type) == DDS_TK_SEQUENCE) {
        reinterpret_cast<DDS_DynamicData2SequenceMember *>(value)->length = 0;
        return DDS_RETCODE_OK;
    }
    std::memset(value, 0, slotSize(place.type));
    if (place.member != nullptr) {
        initializeMemberValue(*place.member, value, 0, e.context());
    } else {
        initializeValue(place.type, value, 0, e.context());
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_clear_nonkey_members(DDS_DynamicData2 *self)
{
    if (DDS_ReturnCode_t checked = checkWrite(self, 0, __func__); checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (!isAggregate(kindOf(self->_type))) {
        return DDS_DynamicData2_clear_all_members(self);
    }
    std::vector<MemberRef> members;
    flatten(self->_type, members);
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].declaring->_members[members[i].index]._memberFlags == VOX_CDR_MEMBER_FLAG_KEY) {
            continue;
        }
        DDS_ReturnCode_t rc = DDS_DynamicData2_clear_member(self, nullptr, static_cast<DDS_DynamicDataMemberId>(i + 1));
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_UnsignedLong DDS_DynamicData2_get_serialized_size(const DDS_DynamicData2 *self, DDS_Boolean include_encapsulation,
                                                      DDS_UnsignedShort encapsulation_id)
{
    if (self == nullptr || !validEncapsulation(encapsulation_id)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "encapsulation_id");
        return 0;
    }
    if (self->_cdr != nullptr) {
        DDS_UnsignedLong length = 0;
        if (DDS_DynamicData2_to_cdr_buffer_encapsulationI(self, nullptr, &length, encapsulation_id) != DDS_RETCODE_OK ||
            length < 4) {
            return 0;
        }
        return include_encapsulation ? length : length - 4u;
    }
    if (noPrograms(self, __func__)) {
        return 0;
    }
    Engine e(self);
    uint32_t size = VOXXCdrInterpreter_getSerializedSampleSizeWithContext(
            &self->_programs, self->_value, isXcdr2(encapsulation_id) ? 2 : 1, 0, e.context());
    if (include_encapsulation) {
        size = size <= 0x7FFFFFFBu ? size + 4u : 0u;
    }
    return size;
}

DDS_ReturnCode_t DDS_DynamicData2_get_serialized_sample_max_size(const DDS_DynamicData2 *self, DDS_UnsignedLong *size,
                                                                 DDS_Boolean include_encapsulation,
                                                                 DDS_UnsignedShort encapsulation_id)
{
    if (self == nullptr || size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_userType == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (collectionAtTop(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    *size = DDS_TypeCode_get_cdr_serialized_sample_sizes(self->_userType, VOX_XCDR_PROGRAM_GET_MAX_SIZE,
                                                          DDS_BOOLEAN_FALSE, include_encapsulation, encapsulation_id,
                                                          0, nullptr);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_get_estimated_max_buffer_size(const DDS_DynamicData2 *self, DDS_UnsignedLong *size)
{
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self == nullptr || size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong largest = 0;
    DDS_ReturnCode_t rc = DDS_DynamicData2_get_serialized_sample_max_size(self, &largest, DDS_BOOLEAN_FALSE,
                                                                          VOX_CDR_ENCAPSULATION_ID_CDR2_LE);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "serialized sample max size");
        return rc;
    }
    size_t needed = ZIZOInlineMemory_minManagerSizeToHoldBuffer(largest);
    *size = needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DDS_UnsignedLong>(needed);
    return DDS_RETCODE_OK;
}

}  // extern "C"

/* Caller storage. */

namespace {

// A manager for the engine: built in the caller's storage (fixed size, never growing onto the
// heap), or without storage, an engine-owned one with the sample property's sizes.
ZIZOInlineMemory *newManager(const DDS_DynamicData2 *self, void *storage, DDS_UnsignedLong size)
{
    if (storage != nullptr) {
        const ZIZOInlineMemoryProperty fixed = {0, 0, 0, nullptr, 0};
        return ZIZOInlineMemory_initialize(storage, size, &fixed);
    }
    DDS_DynamicData2ManagerProperty managerProperty;
    DDS_DynamicData2_getManagerProperty(&managerProperty, &self->_property);
    ZIZOInlineMemoryProperty memoryProperty;
    DDS_DynamicData2_managerPropertyToInlineMemoryProperty(&memoryProperty, &managerProperty, self->_type);
    return ZIZOInlineMemory_new(&memoryProperty);
}

// The storage's manager as ZIZOInlineMemory_initialize places it (start aligned up to 16 bytes).
const void *managerAddressIn(const void *storage)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(storage);
    return reinterpret_cast<const void *>((start + 15u) & ~static_cast<uintptr_t>(15u));
}

}  // namespace

DDS_ReturnCode_t DDS_DynamicData2_set_buffer(DDS_DynamicData2 *self, void *storage, DDS_UnsignedLong size)
{
    return DDS_DynamicData2_set_buffer_ex(self, storage, size, DDS_BOOLEAN_FALSE);
}

DDS_ReturnCode_t DDS_DynamicData2_set_buffer_ex(DDS_DynamicData2 *self, void *storage, DDS_UnsignedLong size,
                                                DDS_Boolean keep_values)
{
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (hasBoundView(self, __func__) || isView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if ((storage == nullptr) != (size == 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s,
                         storage == nullptr ? "size must be 0 if storage is NULL." : "storage must be NULL if size is 0.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    ZIZOInlineMemory *previous = self->_memoryManager;
    // The same storage given again: its manager is the current one.
    if (storage != nullptr && previous != nullptr && managerAddressIn(storage) == static_cast<const void *>(previous) &&
        ZIZOInlineMemory_isAliveManager(storage)) {
        if (keep_values) {
            return DDS_RETCODE_OK;
        }
        ZIZOInlineMemory_reset(previous);
        if (!DDS_DynamicData2_allocateMembers(self, DDS_BOOLEAN_TRUE)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot allocate space for members");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        return DDS_RETCODE_OK;
    }
    if (storage != nullptr && ZIZOInlineMemory_isAliveManager(storage)) {
        // A manager left in the storage by an earlier use ends before the storage is reused.
        ZIZOInlineMemory_finalize(
                static_cast<ZIZOInlineMemory *>(const_cast<void *>(managerAddressIn(storage))));
    }
    ZIZOInlineMemory *manager = newManager(self, storage, size);
    if (manager == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_INIT_FAILURE_s, "ZIZOInlineMemory");
        return DDS_RETCODE_ERROR;
    }
    char *value = nullptr;
    if (keep_values) {
        // Values hold references into their manager, never addresses: a copy keeps them valid.
        const uint32_t reference = ZIZOInlineMemory_getReferenceFromBuffer(previous, self->_value);
        if (!ZIZOInlineMemory_copy(manager, previous) ||
            (value = static_cast<char *>(ZIZOInlineMemory_getBufferFromReference(manager, reference))) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_COPY_FAILURE_s, "memory manager");
            ZIZOInlineMemory_delete(manager);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    } else {
        char *previousValue = self->_value;
        self->_memoryManager = manager;
        if (!DDS_DynamicData2_allocateMembers(self, DDS_BOOLEAN_TRUE)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "Cannot allocate space for members");
            self->_memoryManager = previous;
            self->_value = previousValue;
            ZIZOInlineMemory_delete(manager);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        value = self->_value;
    }
    // An engine-owned manager is freed; one in a caller's storage is only finalized.
    ZIZOInlineMemory_delete(previous);
    self->_memoryManager = manager;
    self->_value = value;
    return DDS_RETCODE_OK;
}

DDS_UnsignedLong DDS_DynamicData2_get_buffer_size(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    if (self->_cdr != nullptr) {
        return self->_cdrSize;
    }
    return static_cast<DDS_UnsignedLong>(ZIZOInlineMemory_size(self->_memoryManager));
}

DDS_Boolean DDS_DynamicData2_is_cdr(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return self->_cdr != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData2_set_cdr_buffer(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong size)
{
    if (self == nullptr || buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (hasBoundView(self, __func__) || isView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_NO_ASSOCIATED_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The native values go (a manager in a caller's storage is only finalized); the type stays.
    ZIZOInlineMemory_delete(self->_memoryManager);
    self->_memoryManager = nullptr;
    self->_value = nullptr;
    self->_cdr = buffer;
    self->_cdrSize = size;
    return DDS_RETCODE_OK;
}

const char *DDS_DynamicData2_get_cdr_buffer(const DDS_DynamicData2 *self, DDS_UnsignedLong *size)
{
    if (self == nullptr || size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "size");
        return nullptr;
    }
    if (self->_cdr == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_PRECONDITION_TEMPLATE, "%s\n",
                                 "This operation does not permit the use of a DynamicData object not in CDR format.");
        return nullptr;
    }
    *size = self->_cdrSize;
    return self->_cdr;
}

DDS_ReturnCode_t DDS_DynamicData2_ensure_buffer_size(DDS_DynamicData2 *self, DDS_UnsignedLong)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_to_stream(const DDS_DynamicData2 *, void *)
{
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t DDS_DynamicData2_from_stream(DDS_DynamicData2 *, void *)
{
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t DDS_DynamicData2_to_key_stream(const DDS_DynamicData2 *, void *)
{
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t DDS_DynamicData2_from_key_streamI(DDS_DynamicData2 *, void *)
{
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_UnsignedLong DDS_DynamicData2_to_string(const DDS_DynamicData2 *, char *, DDS_UnsignedLong)
{
    return 0;
}

/* Key-only payloads (dispose, unregister): the key of the sample in an encapsulation. */

DDS_ReturnCode_t DDS_DynamicData2_to_key_cdr_bufferI(const DDS_DynamicData2 *self, char *buffer,
                                                     DDS_UnsignedLong *length, DDS_UnsignedShort encapsulation)
{
    if (!serializeArgumentsValid(self, length, encapsulation, __func__)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_cdr != nullptr) {
        return withNativeCopy(self, [&](DDS_DynamicData2 *native) {
            return DDS_DynamicData2_to_key_cdr_bufferI(native, buffer, length, encapsulation);
        });
    }
    if (noPrograms(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    const int version = isXcdr2(encapsulation) ? 2 : 1;
    // The key is a part of the sample's members without their headers: the sample's size (and
    // room for one alignment) bounds it.
    const uint32_t size =
            VOXXCdrInterpreter_getSerializedSampleSizeWithContext(&self->_programs, self->_value, version, 0, e.context());
    const uint32_t bound = size + 8u;
    if (size == 0 || size > 0x7FFFFFF0u) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "serialize key");
        return DDS_RETCODE_ERROR;
    }
    std::vector<char> bytes(static_cast<std::size_t>(bound) + 4u, 0);
    bytes[0] = static_cast<char>(encapsulation >> 8);
    bytes[1] = static_cast<char>(encapsulation & 0xFF);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, bytes.data() + 4, bound);
    VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
    if (!VOXXCdrInterpreter_serializeKey(&self->_programs, self->_value, &stream, e.context())) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "serialize key");
        return DDS_RETCODE_ERROR;
    }
    return copyOut(bytes, static_cast<DDS_UnsignedLong>(4u + VOXCdrStream_getCurrentPositionOffset(&stream)), buffer,
                   length, "key buffer");
}

/* A received sample, or (keyOnly) a received key-only payload, into the sample's values. A payload
 * that does not decode is the caller's to report (it comes from the network, once per sample). */
static DDS_ReturnCode_t fromReceived(DDS_DynamicData2 *self, const char *buffer, DDS_UnsignedLong length,
                                     bool keyOnly, const char *function)
{
    if (inCdrForm(self, function) || hasBoundView(self, function)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self == nullptr || buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Engine e(self);
    const DDS_ReturnCode_t rc = deserializeValue(e, self->_type, self->_value, buffer, length, keyOnly);
    if (rc == DDS_RETCODE_OK) {
        DDS_DynamicData2_makePermanent(self);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData2_from_received_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                            DDS_UnsignedLong length)
{
    return fromReceived(self, buffer, length, false, __func__);
}

DDS_ReturnCode_t DDS_DynamicData2_from_key_cdr_bufferI(DDS_DynamicData2 *self, const char *buffer,
                                                       DDS_UnsignedLong length)
{
    return fromReceived(self, buffer, length, true, __func__);
}

/* Value access beyond the native kinds: 8-bit integers (stored as octets), the signed-binding
 * forms, sequences of primitives, the collection size, the discriminator's member, the sample
 * summary and the engine's settings. */

namespace {

template <typename Seq, typename T>
DDS_ReturnCode_t getIntoSeq(const DDS_DynamicData2 *self, Seq *seq, const char *name, DDS_DynamicDataMemberId id,
                            DDS_TCKind kind, bool signedBinding, const char *function,
                            T *(*buffer)(Seq *), DDS_Long (*length)(Seq *),
                            DDS_Boolean (*ensure)(Seq *, DDS_Long, DDS_Long), DDS_Boolean (*setLength)(Seq *, DDS_Long))
{
    if (seq == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "seq");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong count = static_cast<DDS_UnsignedLong>(length(seq));
    DDS_ReturnCode_t rc = getCollection(self, buffer(seq), &count, name, id, kind, function, signedBinding, true);
    if (rc == DDS_RETCODE_PRECONDITION_NOT_MET && count > static_cast<DDS_UnsignedLong>(length(seq))) {
        // Too short: grow the sequence to the member's element count and read again.
        if (count > 0x7FFFFFFFu || !ensure(seq, static_cast<DDS_Long>(count), static_cast<DDS_Long>(count))) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "sequence");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        rc = getCollection(self, buffer(seq), &count, name, id, kind, function, signedBinding, true);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (!setLength(seq, static_cast<DDS_Long>(count))) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_SET_FAILURE_s, "sequence length");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

template <typename Seq, typename T>
DDS_ReturnCode_t setFromSeq(DDS_DynamicData2 *self, const Seq *seq, const char *name, DDS_DynamicDataMemberId id,
                            DDS_TCKind kind, bool signedBinding, const char *function, T *(*buffer)(Seq *),
                            DDS_Long (*length)(Seq *))
{
    if (seq == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Seq *values = const_cast<Seq *>(seq);
    return setCollection(self, name, id, kind, static_cast<DDS_UnsignedLong>(length(values)), buffer(values), function,
                         signedBinding);
}

}  // namespace

extern "C" {

#define DDS_DYNAMIC_DATA2_SEQ_DEFINE(NAME, SEQ, KIND, SIGNED, SUFFIX) \
    DDS_ReturnCode_t DDS_DynamicData2_get_##NAME##_seq##SUFFIX(const DDS_DynamicData2 *self, struct SEQ *seq, \
                                                               const char *member_name, \
                                                               DDS_DynamicDataMemberId member_id) \
    { \
        return getIntoSeq(self, seq, member_name, member_id, KIND, SIGNED, __func__, &SEQ##_get_contiguous_buffer, \
                          &SEQ##_get_length, &SEQ##_ensure_length, &SEQ##_set_length); \
    } \
    DDS_ReturnCode_t DDS_DynamicData2_set_##NAME##_seq##SUFFIX(DDS_DynamicData2 *self, const char *member_name, \
                                                               DDS_DynamicDataMemberId member_id, \
                                                               const struct SEQ *value) \
    { \
        return setFromSeq(self, value, member_name, member_id, KIND, SIGNED, __func__, &SEQ##_get_contiguous_buffer, \
                          &SEQ##_get_length); \
    }
DDS_DYNAMIC_DATA2_SEQ_DEFINE(long, DDS_LongSeq, DDS_TK_LONG, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(short, DDS_ShortSeq, DDS_TK_SHORT, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(ulong, DDS_UnsignedLongSeq, DDS_TK_ULONG, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(ushort, DDS_UnsignedShortSeq, DDS_TK_USHORT, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(float, DDS_FloatSeq, DDS_TK_FLOAT, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(double, DDS_DoubleSeq, DDS_TK_DOUBLE, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(boolean, DDS_BooleanSeq, DDS_TK_BOOLEAN, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(char, DDS_CharSeq, DDS_TK_CHAR, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(octet, DDS_OctetSeq, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(longlong, DDS_LongLongSeq, DDS_TK_LONGLONG, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(ulonglong, DDS_UnsignedLongLongSeq, DDS_TK_ULONGLONG, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(longdouble, DDS_LongDoubleSeq, DDS_TK_LONGDOUBLE, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(wchar, DDS_WcharSeq, DDS_TK_WCHAR, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(int8, DDS_Int8Seq, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(uint8, DDS_UInt8Seq, DDS_TK_OCTET, false, )
DDS_DYNAMIC_DATA2_SEQ_DEFINE(long, DDS_LongSeq, DDS_TK_LONG, true, _java)
DDS_DYNAMIC_DATA2_SEQ_DEFINE(short, DDS_ShortSeq, DDS_TK_SHORT, true, _java)
DDS_DYNAMIC_DATA2_SEQ_DEFINE(longlong, DDS_LongLongSeq, DDS_TK_LONGLONG, true, _java)
#undef DDS_DYNAMIC_DATA2_SEQ_DEFINE

DDS_ReturnCode_t DDS_DynamicData2_get_wchar_array_java(const DDS_DynamicData2 *self, DDS_Wchar *values,
                                                       DDS_UnsignedLong *length, const char *member_name,
                                                       DDS_DynamicDataMemberId member_id)
{
    return getCollection(self, values, length, member_name, member_id, DDS_TK_WCHAR, __func__, true);
}

DDS_ReturnCode_t DDS_DynamicData2_loan_stringI(const DDS_DynamicData2 *self, const char **value,
                                               DDS_UnsignedLong *size, const char *member_name,
                                               DDS_DynamicDataMemberId member_id)
{
    return getText(self, reinterpret_cast<void **>(const_cast<char **>(value)), size, member_name, member_id, false,
                   __func__, true);
}

DDS_ReturnCode_t DDS_DynamicData2_loan_wstringI(const DDS_DynamicData2 *self, const DDS_Wchar **value,
                                                DDS_UnsignedLong *size, const char *member_name,
                                                DDS_DynamicDataMemberId member_id)
{
    return getText(self, reinterpret_cast<void **>(const_cast<DDS_Wchar **>(value)), size, member_name, member_id,
                   true, __func__, true);
}

DDS_ReturnCode_t DDS_DynamicData2_get_collection_size(const DDS_DynamicData2 *self, DDS_UnsignedLong *size,
                                                      const char *member_name, DDS_DynamicDataMemberId member_id)
{
    if (self == nullptr || size == nullptr || member_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : (size == nullptr ? "length" : "member_name"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DynamicDataMemberInfo info;
    DDS_ReturnCode_t rc = DDS_DynamicData2_get_member_info(self, &info, member_name, member_id);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (info.member_kind != DDS_TK_ARRAY && info.member_kind != DDS_TK_SEQUENCE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(info.member_kind), "DDS_TK_ARRAY or DDS_TK_SEQUENCE");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    *size = info.element_count;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_get_discriminator_info(const DDS_DynamicData2 *self,
                                                         struct DDS_DynamicDataMemberInfo *info)
{
    if (self == nullptr || info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "info");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DynamicData2_get_type_kind(self) != DDS_TK_UNION) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(DDS_DynamicData2_get_type_kind(self)), "DDS_TK_UNION");
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_DynamicData2_get_member_info_by_index(self, info, 0);
}

void DDS_DynamicData2_get_info(const DDS_DynamicData2 *self, struct DDS_DynamicDataInfo *info_out)
{
    if (self == nullptr || info_out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "info_out");
        return;
    }
    if (self->_cdr == nullptr) {
        info_out->member_count = static_cast<DDS_Long>(DDS_DynamicData2_get_member_count(self));
    } else {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_GET_FAILURE_s, "member count");
    }
    info_out->stored_size = static_cast<DDS_Long>(DDS_DynamicData2_get_buffer_size(self));
    info_out->info_kind = 1;
    info_out->info_flag = DDS_BOOLEAN_TRUE;
}

DDS_UnsignedLong DDS_DynamicData2_get_member_representation_count(const DDS_DynamicData2 *, const char *,
                                                                  DDS_DynamicDataMemberId)
{
    return 0;  // no member has more than its one representation
}

DDS_ReturnCode_t DDS_DynamicData2_get_member_representation_info(const DDS_DynamicData2 *,
                                                                 struct DDS_DynamicDataMemberInfo *, DDS_UnsignedLong,
                                                                 const char *, DDS_DynamicDataMemberId)
{
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_one_based_indexing(DDS_DynamicData2 *self, DDS_Boolean one_based)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->_property.one_based_indexing = one_based ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_get_string_encoding_kind(const DDS_DynamicData2 *self, DDS_Long *kind_out)
{
    if (kind_out == nullptr || self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         kind_out == nullptr ? "kind_out" : "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *kind_out = self->_property.string_encoding_kind;
    return DDS_RETCODE_OK;
}

const DDS_TypeCode *DDS_DynamicData2_get_typecode_for_test(const DDS_DynamicData2 *self, DDS_Boolean user_type)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return user_type ? self->_userType : self->_type;
}

const struct VOXXCdrInterpreterPrograms *DDS_DynamicData2_get_programs_for_test(const DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->_programs;
}

// Members are never held serialized inside a native sample: nothing to loan or hand out.
char *DDS_DynamicData2_loan_serialized_bufferI(DDS_DynamicData2 *)
{
    return nullptr;
}

DDS_ReturnCode_t DDS_DynamicData2_get_serialized_member(DDS_DynamicData2 *)
{
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_is_native_format(const DDS_DynamicData2 *)
{
    return DDS_BOOLEAN_TRUE;
}

/* Interpreter plug-in callbacks: a nested value (structure, value type, array, union) gets its
 * initial state; a union moved from one discriminator to another releases the old member first. */
VOXBoolean DDS_DynamicData2Interpreter_initializeMember(void *value, struct VOXCdrTypeCode *type, void *,
                                                        void *, void *)
{
    if (value == nullptr || type == nullptr) {
        return VOX_FALSE;
    }
    initializeValue(type, static_cast<char *>(value), 0);
    return VOX_TRUE;
}

VOXBoolean DDS_DynamicData2Interpreter_initializeUnion(void *value, struct VOXCdrTypeCode *type,
                                                       const DDS_Long *discriminators, void *context, void *)
{
    TC *u = resolve(type);
    if (value == nullptr || u == nullptr || kindOf(u) != DDS_TK_UNION) {
        return VOX_FALSE;
    }
    if (discriminators == nullptr) {
        initializeValue(u, static_cast<char *>(value), 0, static_cast<VOXXCdrProgramContext *>(context));
        return VOX_TRUE;
    }
    if (discriminators[0] == discriminators[1]) {
        return VOX_TRUE;
    }
    VOXXCdrInterpreterPrograms programs;
    std::memset(&programs, 0, sizeof programs);
    if (!VOXXCdrInterpreterPrograms_initialize(&programs, u, nullptr, VOX_XCDR_PROGRAM_ALL)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_FINALIZE_FAILURE_s, "union member");
        return VOX_FALSE;
    }
    VOXXCdrInterpreter_finalizeSample(&programs, value, static_cast<VOXXCdrProgramContext *>(context));
    VOXXCdrInterpreterPrograms_finalize(&programs);
    char *v = static_cast<char *>(value);
    std::memset(v, 0, u->_sampleAccessInfo->typeSize);
    writeDiscriminator(u, v + u->_sampleAccessInfo->memberAccessInfos[0].offset, discriminators[1]);
    const int32_t selected = selectedBy(u, discriminators[1]);
    if (selected >= 0) {
        initializeMemberValue(u->_members[selected], v + branchOffset(u), 0,
                              static_cast<VOXXCdrProgramContext *>(context));
    }
    return VOX_TRUE;
}

}  // extern "C"

/* Binding members to views, binding types, validity and compaction. */

extern "C" {

DDS_ReturnCode_t DDS_DynamicData2_bind_complex_member(DDS_DynamicData2 *self, DDS_DynamicData2 *value,
                                                      const char *member_name, DDS_DynamicDataMemberId member_id)
{
    if (self == nullptr || value == nullptr || member_id < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : value == nullptr ? "value_out" : "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, __func__) || hasBoundView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (value == self) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "value_out (the object itself)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The value object becomes the view: it may hold nothing that others depend on.
    if (hasBoundView(value, __func__, "value_out") || isView(value, __func__, "value_out")) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    Engine e(self);
    Place place;
    e.setOperation(__func__);
    DDS_ReturnCode_t rc = e.locate(member_name, member_id, false, &place);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_MEMBER_REQUEST);
        return rc;
    }
    const DDS_TCKind kind = kindOf(place.type);
    if (!DDS_DynamicData2_isTopLevelType(kind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(kind),
                         "DDS_TK_ARRAY, DDS_TK_SEQUENCE, DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The member's type as the caller's type code holds it: what the view's get_type returns.
    const DDS_TypeCode *userType = nullptr;
    if (DDS_DynamicData2_get_member_type(self, &userType, member_name, member_id) != DDS_RETCODE_OK ||
        userType == nullptr) {
        userType = place.type;
    }
    DDS_DynamicData2 view;
    std::memset(&view, 0, sizeof view);
    if (place.branch && !place.selected) {
        // A union member that is not selected becomes the selected one: the union switches now.
        e.select(place);
        DDS_DynamicData2_makePermanent(self);
    }
    char *storage = e.valueOf(place, false);
    if (storage == nullptr) {
        // An absent optional member or a sequence element past the length: made now, and given
        // back when the view is unbound without having been written.
        if (place.sequence != nullptr) {
            view._undoSequence = place.sequence;
            view._undoLength = place.sequence->length;
            view._undoType = place.owner;
        } else if (place.optional) {
            view._undoMember = place.member;
            view._undoContainer = place.container;
            view._undoOffset = place.offset;
            view._undoType = place.type;
        }
        storage = e.valueOf(place, true);
        if (storage == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "member location");
            return DDS_RETCODE_ERROR;
        }
        // Hidden from the parent's sample until the view's first write.
        if (view._undoSequence != nullptr) {
            view._grownLength = view._undoSequence->length;
            view._undoSequence->length = view._undoLength;
            view._hidden = true;
        } else if (view._undoMember != nullptr) {
            std::memcpy(&view._hiddenReference, view._undoContainer + view._undoOffset, sizeof view._hiddenReference);
            const uint32_t none = 0;
            std::memcpy(view._undoContainer + view._undoOffset, &none, sizeof none);
            view._hidden = true;
        }
    }
    view._userType = userType;
    view._type = place.type;
    view._memoryManager = self->_memoryManager;
    view._value = storage;
    view._property = value->_property;
    view._property.one_based_indexing = self->_property.one_based_indexing;
    view._parent = self;
    if (kind != DDS_TK_ARRAY && kind != DDS_TK_SEQUENCE) {
        view._hasPrograms = e.programsFor(place.type, &view._programs);
        if (!view._hasPrograms) {
            VOXXCdrInterpreterPrograms_finalize(&view._programs);
        }
    }
    // The value object's own type and memory go; it becomes the view.
    releaseContent(value);
    *value = view;
    value->_memoryContext.memory_manager_field = &value->_memoryManager;
    value->_memoryContext.initialize_reserved = DDS_BOOLEAN_TRUE;
    self->_boundView = value;
    self->_boundMemberId = place.id;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_unbind_complex_member(DDS_DynamicData2 *self, DDS_DynamicData2 *value)
{
    if (self == nullptr || value == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const char *refusal = self->_boundView == nullptr ? "self has no bound member"
                          : value->_parent == nullptr ? "value (is not bound to a member)"
                          : value->_parent != self    ? "value is not bound to self"
                          : value->_boundView != nullptr ? "value has a bound member"
                                                         : nullptr;
    if (refusal != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, refusal);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    detachView(value);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_bind_type(DDS_DynamicData2 *self, const DDS_TypeCode *type)
{
    if (self == nullptr || type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "type");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (hasBoundView(self, __func__) || isView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_cdr != nullptr && inCdrForm(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The object starts again from its property: its values and memory go, and a type that
    // cannot be bound leaves it without type.
    releaseContent(self);
    if (DDS_DynamicData2_bind_typeI(self, type, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "plugin");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_unbind_type(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if ((self->_cdr != nullptr && inCdrForm(self, __func__)) || hasBoundView(self, __func__) ||
        isView(self, __func__)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    releaseContent(self);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_is_valid(const DDS_DynamicData2 *)
{
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DynamicData2_compact(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Nothing to compact: values live in the inline memory, which keeps its buffers in place.
    return hasBoundView(self, __func__) ? DDS_RETCODE_PRECONDITION_NOT_MET : DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_is_bound(const DDS_DynamicData2 *self)
{
    return self != nullptr && (self->_parent != nullptr || self->_boundView != nullptr) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
