/* Type helpers of the engine, the initial values of members (defaults included), the member
 * index of structure types, the commit of a view into its parent and the member locator (Engine):
 * one step from a container to its member, the value of a place, union selection, sequence growth;
 * and the interpreter callbacks that initialize nested values. */
#include "dynamicdata2/dds_c_dynamic_data2_engine_core.h"

namespace dds_dynamic_data2 {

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

bool flatten(TC *tc, std::vector<MemberRef> &out, int depth)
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

// A write through a view commits it, and the views it is a member of, into their parents (what
// binding made for it is then kept when the view is unbound).
extern "C" DDSCDllExport void DDS_DynamicData2_makePermanent(DDS_DynamicData2 *self)
{
    for (DDS_DynamicData2 *v = self; v != nullptr; v = v->_parent) {
        v->_written = true;
        unhide(v);  // the first write commits what binding made into the parent's sample
    }
}

// Puts what binding made for a view into its parent's sample: the optional member's reference
// into its slot, the grown length into the sequence. Done by the view's first write, or before a
// view that was never written is undone, so that the undo finds it where binding left it.
void unhide(DDS_DynamicData2 *view)
{
    if (!view->_hidden) {
        return;
    }
    view->_hidden = false;
    if (view->_undoMember != nullptr) {
        std::memcpy(view->_undoContainer + view->_undoOffset, &view->_hiddenReference, sizeof view->_hiddenReference);
    } else if (view->_undoSequence != nullptr && view->_undoSequence->length < view->_grownLength) {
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
        // A nested value's node has the type plug-in that gives it its initial state.
        const VOXXCdrTypePlugin *plugin = element->_typePlugin;
        for (uint32_t i = old; i < length; ++i) {
            char *value = buffer + uint64_t {i} * width;
            if (plugin != nullptr && plugin->initializeSampleWithTypeCode != nullptr) {
                if (!plugin->initializeSampleWithTypeCode(value, element, nullptr, context(), plugin->pluginData)) {
                    seq->length = old;
                    return false;
                }
            } else {
                initializeValue(element, value, 0, context());
            }
        }
    }
    return true;
}

void Engine::shorten(DDS_DynamicData2SequenceMember *seq, TC *seqType, uint32_t length)
{
    if (length >= seq->length) {
        return;
    }
    TC *element = resolve(seqType->_typeCode);
    char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(seq, self_->_memoryManager));
    for (uint32_t i = length; buffer != nullptr && i < seq->length; ++i) {
        finalizeValue(element, buffer + uint64_t {i} * seq->member_size);
    }
    seq->length = length;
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
    // An optional member: its value is out of line, behind the reference in its slot.
    char *slot = place.container + place.offset;
    uint32_t before = 0;
    std::memcpy(&before, slot, sizeof before);
    const uint32_t size = place.type->_sampleAccessInfo != nullptr ? place.type->_sampleAccessInfo->typeSize : 0;
    DDS_DynamicData2MemberLocation location {};
    if (size == 0 || DDS_DynamicData2_locateMemberCommon(self_, &location, size, slot, DDS_BOOLEAN_TRUE,
                                                         create ? DDS_DYNAMIC_DATA2_LOCATE_CREATE : 0) !=
                             DDS_RETCODE_OK) {
        return nullptr;
    }
    if (before == 0 && location.value != nullptr) {
        // A new optional value: its initial state (the buffer is zeroed).
        initializeValue(place.type, static_cast<char *>(location.value), 0, context());
    }
    return static_cast<char *>(location.value);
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

}  // namespace dds_dynamic_data2

using namespace dds_dynamic_data2;

extern "C" {
/* Interpreter plug-in callbacks: a nested value (structure, value type, array, union) gets its
 * initial state; a union moved from one discriminator to another releases the old member first. */
VOXBoolean DDS_DynamicData2Interpreter_initializeMember(void *value, struct VOXCdrTypeCode *type, void *,
                                                        void *context, void *)
{
    if (value == nullptr || type == nullptr) {
        return VOX_FALSE;
    }
    initializeValue(type, static_cast<char *>(value), 0, static_cast<VOXXCdrProgramContext *>(context));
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


extern "C" DDS_ReturnCode_t DDS_DynamicData2_locateMemberCommon(DDS_DynamicData2 *self,
                                                              DDS_DynamicData2MemberLocation *location,
                                                              DDS_UnsignedLong size, void *slot,
                                                              DDS_Boolean out_of_line, DDS_UnsignedLong flags)
{
    if (self == nullptr || location == nullptr || slot == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : location == nullptr ? "location" : "slot");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!out_of_line) {
        *location = DDS_DynamicData2MemberLocation {slot, nullptr};
        return DDS_RETCODE_OK;
    }
    // The slot holds a reference into the sample's memory (0: nothing behind it).
    uint32_t reference = 0;
    std::memcpy(&reference, slot, sizeof reference);
    if (reference == 0 && (flags & DDS_DYNAMIC_DATA2_LOCATE_CREATE) != 0) {
        void *buffer = size != 0 && self->_memoryManager != nullptr
                               ? ZIZOInlineMemory_reserveBufferI(&self->_memoryManager, size, 1)
                               : nullptr;
        if (buffer == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RESERVE_BUFFER_FAILURE_ds,
                             static_cast<int>(size), "the member");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        reference = ZIZOInlineMemory_getReferenceFromBuffer(self->_memoryManager, buffer);
        if ((flags & DDS_DYNAMIC_DATA2_LOCATE_UNREFERENCED) == 0) {
            std::memcpy(slot, &reference, sizeof reference);
        }
    }
    void *value = reference != 0 ? ZIZOInlineMemory_getBufferFromReference(self->_memoryManager, reference) : nullptr;
    *location = DDS_DynamicData2MemberLocation {value, slot};
    return DDS_RETCODE_OK;
}
