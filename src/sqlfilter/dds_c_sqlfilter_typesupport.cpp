/* The SQL filter's sample type built from a type code: the type tree (alignments, member records,
 * union label maps), the layout rules that fix every size and offset of the image, the plug-in tree
 * (sizes, member offsets, union default selections, per-kind handlers) and the type support that
 * owns the image's arena.
 *
 * Trees may hold cycles (a type that contains itself through a sequence or a reference member): a
 * type code met again on the path being built yields the node already being built, and deletion
 * visits every node once. Layout sizes never recurse through a sequence or a reference slot, whose
 * sizes are fixed, so a cycle never makes a size computation loop. */
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "common/dds_log.h"
#include "redevadi/common/dds_c_sequence.h"
#include "sqlfilter/sqlfilter_typesupport.h"

using redevadi::sqlfilter::alignUp64;
using redevadi::sqlfilter::operation;
using redevadi::sqlfilter::BuilderOperationScope;
using redevadi::sqlfilter::typeKind;
using redevadi::sqlfilter::kMaxTotalSize;

namespace {

// Limits alias chains, the walk along base types and the recursion of the builders and size
// computations. A type nested deeper than this makes the construction fail.
constexpr int kMaxDepth = 64;
/* Size of a reference slot and of a sequence record in the image. */
constexpr uint32_t kReferenceSize = 8;
constexpr uint32_t kSequenceSize = 56;


void typeSupportError(const char *what)
{
    DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s,
                        what);
}

void internalError(const char *what)
{
    DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s,
                        what);
}

// Kinds whose members are described in a node. The plug-in builder uses a narrower test of its own
// that leaves out DDS_TK_SPARSE.
bool isAggregate(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

// Follows an alias chain to its target. A chain longer than kMaxDepth yields the alias reached at
// that point, and a null content type ends the walk with null.
const DDS_TypeCode *unaliasAll(const DDS_TypeCode *tc)
{
    for (int i = 0; tc != nullptr && i < kMaxDepth && typeKind(tc) == DDS_TK_ALIAS; ++i) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        tc = DDS_TypeCode_content_type(tc, &ex);
    }
    return tc;
}

/* The members a node describes: every member, or for a sparse type the required ones. */
bool describedMembers(const DDS_TypeCode *tc, DDS_TCKind kind, std::vector<DDS_UnsignedLong> &indexes)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    if (ex != DDS_EXCEPTION_NONE) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        if (kind == DDS_TK_SPARSE) {
            const DDS_Boolean required = DDS_TypeCode_is_member_required(tc, i, &ex);
            if (ex != DDS_EXCEPTION_NONE) return false;
            if (!required) continue;
        }
        indexes.push_back(i);
    }
    return true;
}

/* ---- Type tree ---------------------------------------------------------------------------------- */

struct TypeBuilder {
    // Alignment table indexed by row; the code uses rows 0 to 7, assigned to kinds in
    // DDS_TypeCode_get_primitive_alignment.
    const DDS_UnsignedShort *align;
    // Owner of the label maps; may be null, and union nodes then have no label_map.
    DDS_SqlTypeSupportGlobalUnionMap *unionMap;
    // Copied into every member's is_referenced, which the plug-in tree later turns into the
    // opposite of skip.
    bool referencedAll;
    // The type codes between the root and the node being built, with their nodes. Searched to
    // close cycles.
    std::vector<std::pair<const DDS_TypeCode *, DDS_SqlTypeSupport_DynamicType *>> path;

    DDS_SqlTypeSupport_DynamicType *node(const DDS_TypeCode *tc, int depth);
    DDS_SqlTypeSupport_DynamicTypeMember *member(const DDS_TypeCode *owner, DDS_UnsignedLong index, int depth);
    bool labelMap(DDS_SqlTypeSupport_DynamicType *n);
};

/* Alignment of a member's slot (layout rule 3): references and sequences by row 7, a union by the
 * larger of its own and its discriminator's alignment, anything else by its own. */
uint32_t slotAlignment(const DDS_UnsignedShort *align, const DDS_SqlTypeSupport_DynamicType *type, bool reference)
{
    if (reference) return align[7];
    switch (typeKind(type->type_code)) {
    case DDS_TK_UNION:
        return std::max<uint32_t>(type->alignment, type->contained_type != nullptr ? type->contained_type->alignment : 0);
    case DDS_TK_SEQUENCE:
        return align[7];
    default:
        return type->alignment;
    }
}

// Frees a node with everything reachable from it; seen stops the walk at nodes already visited,
// which ends cycles. Type codes and label maps are not freed: the maps belong to the union map.
void deleteType(DDS_SqlTypeSupport_DynamicType *type, std::unordered_set<void *> &seen)
{
    if (type == nullptr || !seen.insert(type).second) return;
    deleteType(type->contained_type, seen);
    deleteType(type->base_type, seen);
    for (DDS_Long i = 0; type->members != nullptr && i < type->member_count; ++i) {
        DDS_SqlTypeSupport_DynamicTypeMember *m = type->members[i];
        if (m == nullptr) continue;
        deleteType(m->type, seen);
        std::free(m);
    }
    std::free(type->members);
    std::free(type);
}

// Builds the node for tc and, recursively, those for its base, contained type and members.
// Alignment is settled from the inside out: it starts from the base, a table row or the contained
// type, and is then raised to the largest member alignment.
DDS_SqlTypeSupport_DynamicType *TypeBuilder::node(const DDS_TypeCode *tc, int depth)
{
    // A null type code gives null, so callers can pass an accessor's result straight in and test
    // the node alone.
    if (tc == nullptr || depth > kMaxDepth) return nullptr;
    // Only types still being built are found. A type used by two sibling members gets two separate
    // nodes.
    for (const auto &entry : path) {
        if (entry.first == tc) return entry.second;  // a cycle: the node being built
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = typeKind(tc);
    std::vector<DDS_UnsignedLong> indexes;
    // Done before the allocation, so there is nothing to release when the members can't be read.
    if (isAggregate(kind) && !describedMembers(tc, kind, indexes)) return nullptr;
    auto *n = static_cast<DDS_SqlTypeSupport_DynamicType *>(std::calloc(1, sizeof(DDS_SqlTypeSupport_DynamicType)));
    if (n != nullptr && !indexes.empty()) {
        n->members = static_cast<DDS_SqlTypeSupport_DynamicTypeMember **>(
                std::calloc(indexes.size(), sizeof(DDS_SqlTypeSupport_DynamicTypeMember *)));
        if (n->members == nullptr) {
            std::free(n);
            n = nullptr;
        }
    }
    if (n == nullptr) {
        internalError("type: out of memory");
        return nullptr;
    }
    // The type code is referenced, not copied. It must outlive the node, because the size
    // computation and the plug-in builder read it again.
    n->type_code = tc;
    // Entered before any child is built, so that a child leading back to tc finds this node.
    path.emplace_back(tc, n);
    std::unordered_set<void *> seen;
    auto fail = [&]() -> DDS_SqlTypeSupport_DynamicType * {
        path.pop_back();
        deleteType(n, seen);
        return nullptr;
    };
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &ex);
        if (ex != DDS_EXCEPTION_NONE) return fail();
        // A base of kind DDS_TK_NULL counts as no base at all.
        if (base != nullptr && typeKind(base) != DDS_TK_NULL) {
            n->base_type = node(base, depth + 1);
            if (n->base_type == nullptr) return fail();
            n->alignment = n->base_type->alignment;
        }
    }
    n->is_pointer = kind == DDS_TK_ALIAS && DDS_TypeCode_is_alias_pointer(tc, &ex) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    switch (kind) {
    case DDS_TK_UNION:
        // For a union contained_type is the discriminator's node; for sequences, arrays and
        // aliases it is the element or target.
        n->contained_type = node(DDS_TypeCode_discriminator_type(tc, &ex), depth + 1);
        if (n->contained_type == nullptr) return fail();
        break;
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
        n->contained_type = node(DDS_TypeCode_content_type(tc, &ex), depth + 1);
        if (n->contained_type == nullptr) {
            internalError("mtype: out of memory");
            return fail();
        }
        break;
    default:
        // Primitives take their alignment from the table here. Aggregates pass through, since
        // theirs comes from the members added below.
        if (!isAggregate(kind) && !DDS_TypeCode_get_primitive_alignment(align, kind, n)) {
            internalError("fatal error: unable to determine type");
            return fail();
        }
        break;
    }
    // Sequences and pointer aliases occupy a slot of fixed shape, so the contained type doesn't
    // matter. Arrays and plain aliases lay the value out in place and need its slot alignment,
    // which includes a union's discriminator.
    if (kind == DDS_TK_SEQUENCE || (kind == DDS_TK_ALIAS && n->is_pointer)) {
        n->alignment = align[7];
    } else if (kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS) {
        n->alignment = slotAlignment(align, n->contained_type, false);
    }
    if (kind == DDS_TK_UNION && !labelMap(n)) return fail();
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        DDS_SqlTypeSupport_DynamicTypeMember *m = member(tc, indexes[i], depth);
        if (m == nullptr) {
            internalError("out of memory");
            return fail();
        }
        n->members[i] = m;
        // Raised together with each stored member, so the count covers just the records that exist
        // if a later member fails.
        n->member_count = static_cast<DDS_Long>(i + 1);
        n->alignment = std::max<DDS_UnsignedLong>(n->alignment, m->alignment);
    }
    path.pop_back();
    return n;
}

// Describes the member at a type code index. The slot alignment is that of a reference if
// is_pointer is set, else that of the value.
DDS_SqlTypeSupport_DynamicTypeMember *TypeBuilder::member(const DDS_TypeCode *owner, DDS_UnsignedLong index, int depth)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TypeCode *type = DDS_TypeCode_member_type(owner, index, &ex);
    const DDS_Long id = DDS_TypeCode_member_id(owner, index, &ex);
    if (type == nullptr || ex != DDS_EXCEPTION_NONE) return nullptr;
    const bool inUnion = typeKind(owner) == DDS_TK_UNION;
    bool optional = false;
    if (!inUnion) {
        // Optional means neither required nor part of the key. Union branches are left out of this
        // test and are not optional.
        optional = !DDS_TypeCode_is_member_required(owner, index, &ex) && !DDS_TypeCode_is_member_key(owner, index, &ex);
        if (ex != DDS_EXCEPTION_NONE) return nullptr;
    }
    auto *m = static_cast<DDS_SqlTypeSupport_DynamicTypeMember *>(std::calloc(1, sizeof(DDS_SqlTypeSupport_DynamicTypeMember)));
    if (m == nullptr) return nullptr;
    m->is_pointer = DDS_SqlTypeSupport_DynamicType_is_member_pointer(owner, index, &ex);
    m->is_optional = optional ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    m->id = id;
    m->type_code = type;
    m->is_referenced = referencedAll ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    m->type = node(type, depth + 1);
    if (m->type == nullptr) {
        internalError("failed to create dynamic type");
        std::free(m);
        return nullptr;
    }
    /* A reference member's slot is one reference (arrays included): the value lies in a block of its
     * own, so the node keeps inline elements. */
    m->type->is_optional = m->is_optional;
    m->alignment = slotAlignment(align, m->type, m->is_pointer != 0);
    return m;
}

// Collects the labels of all branches and sorts them for
// DDS_SqlTypeSupport_DynamicType_get_label_index. Branch 0 with labels 5 and 2 and branch 1 with
// label 3 give the pairs (2,0), (3,1), (5,0).
bool TypeBuilder::labelMap(DDS_SqlTypeSupport_DynamicType *n)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_UnsignedLong members = DDS_TypeCode_member_count(n->type_code, &ex);
    std::vector<DDS_SqlTypeSupport_DynamicTypeLabel> pairs;
    for (DDS_UnsignedLong i = 0; i < members && ex == DDS_EXCEPTION_NONE; ++i) {
        const DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(n->type_code, i, &ex);
        for (DDS_UnsignedLong j = 0; j < labels && ex == DDS_EXCEPTION_NONE; ++j) {
            pairs.push_back({DDS_TypeCode_member_label(n->type_code, i, j, &ex), static_cast<DDS_Long>(i)});
        }
    }
    // Both loops stop at the first error, so one test after them covers every accessor call.
    if (ex != DDS_EXCEPTION_NONE) return false;
    if (unionMap == nullptr) return true;  // no map to keep them in: the tree alone
    DDS_SqlTypeSupport_DynamicTypeLabel *map =
            DDS_SqlTypeSupport_GlobalUnionMap_allocate_map(unionMap, static_cast<DDS_Long>(pairs.size() + 1));
    if (map == nullptr) {
        internalError("out of memory");
        return false;
    }
    // Entry 0 is a header that holds the number of pairs in its label field; this is why one entry
    // more than pairs.size() was requested. The search starts at entry 1.
    map[0] = {static_cast<DDS_Long>(pairs.size()), 0};
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.label < b.label; });
    std::copy(pairs.begin(), pairs.end(), map + 1);
    n->label_map = map;
    return true;
}

/* ---- Layout sizes ------------------------------------------------------------------------------- */

bool addTypeSize(const DDS_SqlTypeSupport_DynamicType *type, uint64_t &pos, int depth);

// Moves pos from the end of the previous member to the end of this one, padding included. A
// reference costs kReferenceSize whatever it points to.
bool addMemberSize(const DDS_SqlTypeSupport_DynamicTypeMember *member, uint64_t &pos, int depth)
{
    pos = alignUp64(pos, member->alignment);
    if (member->is_pointer) {
        pos += kReferenceSize;
        return true;
    }
    return addTypeSize(member->type, pos, depth + 1);
}

/* Lays out the members of a structure (after its base) or the branches of a union from pos. */
bool addMembers(const DDS_SqlTypeSupport_DynamicType *type, uint64_t &pos, int depth)
{
    // Union branches lie one after the other and don't overlap, so the size of a union grows with
    // each branch.
    for (DDS_Long i = 0; i < type->member_count; ++i) {
        const DDS_SqlTypeSupport_DynamicTypeMember *m = type->members[i];
        pos = alignUp64(pos, m->alignment);
        if (!addMemberSize(m, pos, depth)) return false;
    }
    return true;
}

// Moves pos beyond a value of the type. pos is both input and output; on false its value has no
// meaning.
bool addTypeSize(const DDS_SqlTypeSupport_DynamicType *type, uint64_t &pos, int depth)
{
    // Tested on each entry, so a running position above the limit stops the computation before
    // further sizes are added.
    if (type == nullptr || depth > kMaxDepth || pos > kMaxTotalSize) return false;
    const DDS_TCKind kind = typeKind(type->type_code);
    /* A value placed at a running position starts at its alignment. */
    pos = alignUp64(pos, type->alignment);
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    switch (kind) {
    case DDS_TK_SEQUENCE:
        pos += kSequenceSize;
        return true;
    case DDS_TK_ARRAY: {
        // The element is measured from 0, so its size doesn't depend on where the array starts. A
        // structure of a 4-byte and a 1-byte member with alignment 4 measures 8, and three of them
        // take 24.
        uint64_t element = 0;
        if (!addTypeSize(type->contained_type, element, depth + 1)) return false;
        pos += element * DDS_TypeCode_element_count(type->type_code, &ex);
        return ex == DDS_EXCEPTION_NONE && pos <= kMaxTotalSize;
    }
    case DDS_TK_ALIAS:
        if (type->is_pointer) {
            pos += kReferenceSize;
            return true;
        }
        return addTypeSize(type->contained_type, pos, depth + 1);
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        pos = alignUp64(pos, type->alignment);
        // The base comes first with its own tail padding; the type's members start after that.
        if (type->base_type != nullptr && !addTypeSize(type->base_type, pos, depth + 1)) return false;
        if (!addMembers(type, pos, depth)) return false;
        // Tail padding, so that the next element of an array is aligned as well.
        pos = alignUp64(pos, type->alignment);
        return pos <= kMaxTotalSize;
    // Discriminator, gap, branches, tail. With a 4-byte discriminator, a 1-byte branch and an
    // 8-byte branch aligned at 8, the branches start at 8 and 16 and the size is 24.
    case DDS_TK_UNION: {
        const uint32_t d = type->contained_type != nullptr ? type->contained_type->alignment : 0;
        if (!addTypeSize(type->contained_type, pos, depth + 1)) return false;
        pos = alignUp64(pos, type->alignment);
        if (!addMembers(type, pos, depth)) return false;
        pos = alignUp64(pos, std::max<uint32_t>(type->alignment, d));
        return pos <= kMaxTotalSize;
    }
    default: {
        DDS_UnsignedLong size = 0;
        if (DDS_SqlTypeSupportTypeCodeHelper_get_primitive_size(kind, &size) != 0) {
            internalError("fatal error: unable to determine type");
            return false;
        }
        pos += size;
        return true;
    }
    }
}

// Callers have to test ok; the 0 returned on failure doesn't identify one.
uint32_t sizeOf(const DDS_SqlTypeSupport_DynamicType *type, bool &ok)
{
    uint64_t pos = 0;
    ok = addTypeSize(type, pos, 0);
    return ok ? static_cast<uint32_t>(pos) : 0;
}

/* ---- Plug-in tree ------------------------------------------------------------------------------- */

struct PluginBuilder {
    // Stored in every plug-in of the tree but not owned by it.
    DDS_SqlTypeSupportBufferManager *bufferManager;
    // The type nodes under construction with their plug-ins, used to close cycles as in
    // TypeBuilder.
    std::vector<std::pair<const DDS_SqlTypeSupport_DynamicType *, DDS_SqlTypeSupportDynamicTypePlugin *>> path;

    DDS_SqlTypeSupportDynamicTypePlugin *plugin(const DDS_SqlTypeSupport_DynamicType *type, int depth);
    bool members(const DDS_SqlTypeSupport_DynamicType *type, DDS_SqlTypeSupportDynamicTypePlugin *p, int depth);
    void defaultSelection(const DDS_SqlTypeSupport_DynamicType *type, DDS_SqlTypeSupportDynamicTypePlugin *p);
};

// Frees a plug-in and all it reaches, each once. The buffer manager is left alone.
void deletePlugin(DDS_SqlTypeSupportDynamicTypePlugin *p, std::unordered_set<void *> &seen)
{
    if (p == nullptr || !seen.insert(p).second) return;
    // Where the contained plug-in lies depends on the kind: aliases and arrays keep it in u1,
    // sequences and unions in u2. The other field holds a count for arrays, sequences and unions,
    // so the wrong choice would treat a number as a pointer.
    switch (p->kind) {
    case DDS_TK_ALIAS:
    case DDS_TK_ARRAY:
        deletePlugin(p->u1.contained_plugin, seen);
        break;
    case DDS_TK_SEQUENCE:
    case DDS_TK_UNION:
        deletePlugin(p->u2.contained_plugin, seen);
        break;
    default:
        break;
    }
    deletePlugin(p->parent_plugin, seen);
    // For these kinds u1.length is the size of the member table. In strings and enumerations the
    // same field has another meaning.
    if (p->member != nullptr && (p->kind == DDS_TK_STRUCT || p->kind == DDS_TK_VALUE || p->kind == DDS_TK_UNION)) {
        for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
            DDS_SqlTypeSupportDynamicTypePluginMember *m = p->member[i];
            if (m == nullptr) continue;
            deletePlugin(m->type_plugin, seen);
            std::free(m->labels);
            std::free(m);
        }
    }
    std::free(p->member);
    std::free(p);
}

// Turns a type node into a plug-in: common fields and handlers first, then the base, the kind's
// own data, the members, the union default and last the size.
DDS_SqlTypeSupportDynamicTypePlugin *PluginBuilder::plugin(const DDS_SqlTypeSupport_DynamicType *type, int depth)
{
    if (type == nullptr || depth > kMaxDepth) return nullptr;
    for (const auto &entry : path) {
        if (entry.first == type) return entry.second;
    }
    const DDS_TCKind kind = typeKind(type->type_code);
    const bool aggregate = kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE;
    auto *p = static_cast<DDS_SqlTypeSupportDynamicTypePlugin *>(std::calloc(1, sizeof(DDS_SqlTypeSupportDynamicTypePlugin)));
    if (p != nullptr && aggregate && type->member_count > 0) {
        p->member = static_cast<DDS_SqlTypeSupportDynamicTypePluginMember **>(
                std::calloc(static_cast<std::size_t>(type->member_count), sizeof(DDS_SqlTypeSupportDynamicTypePluginMember *)));
        if (p->member == nullptr) {
            std::free(p);
            p = nullptr;
        }
    }
    if (p == nullptr) {
        internalError("type->type_plugin: out of memory");
        return nullptr;
    }
    path.emplace_back(type, p);
    std::unordered_set<void *> seen;
    auto fail = [&](const char *what) -> DDS_SqlTypeSupportDynamicTypePlugin * {
        if (what != nullptr) internalError(what);
        path.pop_back();
        deletePlugin(p, seen);
        return nullptr;
    };
    const DDS_SqlTypeSupportDynamicTypePlugin *handlers = redevadi::sqlfilter::handlerTemplate(kind);
    p->kind = kind;
    p->is_pointer = type->is_pointer;
    p->buffer_manager = bufferManager;
    // -1 stands for no member. The 0 left by calloc would name the first one.
    p->default_index = -1;
    p->selected_member = -1;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    p->extensibility = static_cast<DDS_Long>(DDS_TypeCode_extensibility_kind(type->type_code, &ex));
    // A failure to read the extensibility is dropped here, so that it doesn't fail the check after
    // the switch.
    ex = DDS_EXCEPTION_NONE;
    if (handlers == nullptr) return fail("failed to get type information");
    // The handlers are copied from the kind's template, so later calls go through the plug-in
    // itself.
    p->deserialize = handlers->deserialize;
    p->free = handlers->free;
    p->initialize = handlers->initialize;
    if (type->base_type != nullptr) {
        p->parent_plugin = plugin(type->base_type, depth + 1);
        if (p->parent_plugin == nullptr) return fail("failed to create parent plugin");
    }
    bool ok = true;
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        p->u1.length = DDS_TypeCode_length(type->type_code, &ex);
        break;
    case DDS_TK_ENUM:
        // For an enumeration u1.length is not a count: it holds the ordinal of the first member.
        p->u1.length = static_cast<DDS_UnsignedLong>(DDS_TypeCode_member_ordinal(type->type_code, 0, &ex));
        if (ex != DDS_EXCEPTION_NONE) return fail("failed to get enum member ordinal");
        break;
    case DDS_TK_SEQUENCE:
        p->u1.length = DDS_TypeCode_length(type->type_code, &ex);
        p->u2.contained_plugin = plugin(type->contained_type, depth + 1);
        if (p->u2.contained_plugin == nullptr) return fail("contained_plugin");
        break;
    case DDS_TK_ARRAY:
        // Arrays use the two fields the other way round from sequences: the plug-in in u1, the
        // count in u2.
        p->u1.contained_plugin = plugin(type->contained_type, depth + 1);
        if (p->u1.contained_plugin == nullptr) return fail("contained_plugin");
        p->u2.element_count = DDS_TypeCode_element_count(type->type_code, &ex);
        break;
    case DDS_TK_ALIAS:
        p->u1.contained_plugin = plugin(type->contained_type, depth + 1);
        if (p->u1.contained_plugin == nullptr) return fail("contained_plugin");
        break;
    case DDS_TK_UNION:
        p->u2.contained_plugin = plugin(type->contained_type, depth + 1);
        if (p->u2.contained_plugin == nullptr) return fail("contained_plugin");
        p->default_index = DDS_TypeCode_default_index(type->type_code, &ex);
        if (ex != DDS_EXCEPTION_NONE) return fail("failed to get default union index");
        break;
    default:
        break;
    }
    // Catches the accessors in the switch that have no check of their own.
    if (ex != DDS_EXCEPTION_NONE) return fail("failed to get type information");
    if (aggregate) {
        // Set before members() runs, because deletePlugin walks this many entries and skips the
        // null ones. A table filled halfway is thus released completely.
        p->u1.length = static_cast<DDS_UnsignedLong>(type->member_count);
        if (!members(type, p, depth)) return fail(nullptr);
        // Comes after members(), because it reads the branch labels and stores indexes into the
        // table in its final order.
        if (kind == DDS_TK_UNION) defaultSelection(type, p);
    }
    // Measured on the type tree and not on contained plug-ins: within a cycle those may be
    // unfinished and still have size 0.
    p->size = sizeOf(type, ok);
    if (!ok) return fail("failed to get type size");
    path.pop_back();
    return p;
}

// Creates the member plug-ins with offsets, flags and labels. It walks the type's members with the
// same alignment and size rules as addTypeSize, so the offsets fit the computed size.
bool PluginBuilder::members(const DDS_SqlTypeSupport_DynamicType *type, DDS_SqlTypeSupportDynamicTypePlugin *p, int depth)
{
    const DDS_TCKind kind = typeKind(type->type_code);
    bool ok = true;
    uint64_t pos = 0;
    if (type->base_type != nullptr) {
        pos = sizeOf(type->base_type, ok);
        if (!ok) return false;
    }
    if (kind == DDS_TK_UNION) {
        pos = alignUp64(sizeOf(type->contained_type, ok), type->alignment);
        if (!ok) return false;
    }
    // Member offsets of a structure count from the end of its base; those of a union count from
    // the union's own start, discriminator included. With a 12-byte base, a first member aligned
    // at 8 lands at 16 and gets offset 4.
    const uint64_t start = kind == DDS_TK_UNION ? 0 : pos;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    for (DDS_Long i = 0; i < type->member_count; ++i) {
        const DDS_SqlTypeSupport_DynamicTypeMember *record = type->members[i];
        auto *m = static_cast<DDS_SqlTypeSupportDynamicTypePluginMember *>(
                std::calloc(1, sizeof(DDS_SqlTypeSupportDynamicTypePluginMember)));
        if (m == nullptr) {
            internalError("member_plugin: out of memory");
            return false;
        }
        // Stored at once, so that the caller's cleanup finds the record if a later step fails.
        p->member[i] = m;
        pos = alignUp64(pos, record->alignment);
        m->offset = static_cast<DDS_UnsignedLong>(pos - start);
        m->id = record->id;
        m->is_pointer = record->is_pointer;
        m->is_optional = record->is_optional;
        m->skip = record->is_referenced ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
        m->type_plugin = plugin(record->type, depth + 1);
        if (m->type_plugin == nullptr) {
            internalError("member_plugin->type_plugin: out of memory");
            return false;
        }
        // Moves pos to the end of this member, where the next one begins to align.
        if (!addMemberSize(record, pos, depth)) return false;
        if (kind == DDS_TK_UNION) {
            // The loop index also serves as the type code index: a union node describes every
            // branch, in order.
            const DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(type->type_code, static_cast<DDS_UnsignedLong>(i), &ex);
            if (ex != DDS_EXCEPTION_NONE) return false;
            if (labels == 1) {
                m->label = DDS_TypeCode_member_label(type->type_code, static_cast<DDS_UnsignedLong>(i), 0, &ex);
            } else {
                /* Several labels, or none (a default-only branch): an array with the count in label. */
                m->labels = static_cast<DDS_Long *>(std::calloc(std::max<DDS_UnsignedLong>(labels, 1), sizeof(DDS_Long)));
                if (m->labels == nullptr) {
                    internalError("plugin->member: out of memory");
                    return false;
                }
                m->label = static_cast<DDS_Long>(labels);
                for (DDS_UnsignedLong j = 0; j < labels; ++j) {
                    m->labels[j] = DDS_TypeCode_member_label(type->type_code, static_cast<DDS_UnsignedLong>(i), j, &ex);
                }
            }
            if (ex != DDS_EXCEPTION_NONE) return false;
        }
    }
    // Members of a mutable type are ordered by id. The offsets are already fixed, so the layout
    // stays as declared and only the table order changes.
    if (p->extensibility == DDS_MUTABLE_EXTENSIBILITY && type->member_count >= 2) {
        /* The default branch keeps its place among the sorted members. */
        const DDS_SqlTypeSupportDynamicTypePluginMember *defaultMember =
                p->default_index >= 0 && p->default_index < type->member_count ? p->member[p->default_index] : nullptr;
        std::stable_sort(p->member, p->member + type->member_count,
                         [](const DDS_SqlTypeSupportDynamicTypePluginMember *a,
                            const DDS_SqlTypeSupportDynamicTypePluginMember *b) { return a->id < b->id; });
        // default_index is found again by comparing pointers, since the sort may have moved the
        // branch.
        for (DDS_Long i = 0; defaultMember != nullptr && i < type->member_count; ++i) {
            if (p->member[i] == defaultMember) p->default_index = i;
        }
    }
    return true;
}


/* The labels of a union plug-in member: a single label in `label`, else `labels` with the count in
 * `label` (0 for a branch that only the default selects). */
bool memberHasLabel(const DDS_SqlTypeSupportDynamicTypePluginMember *m, DDS_Long value)
{
    if (m->labels == nullptr) return m->label == value;
    for (DDS_Long j = 0; j < m->label; ++j) {
        if (m->labels[j] == value) return true;
    }
    return false;
}

bool memberSmallestLabel(const DDS_SqlTypeSupportDynamicTypePluginMember *m, DDS_Long &smallest)
{
    if (m->labels == nullptr) {
        smallest = m->label;
        return true;
    }
    // A branch without labels can't supply a value; the caller passes over it.
    if (m->label <= 0) return false;
    smallest = *std::min_element(m->labels, m->labels + m->label);
    return true;
}

/* Whether some branch has `value` among its labels; the smallest such value seen so far and its
 * member are kept in smallest and member_index. */
bool unionFindLabel(bool &found, DDS_Long &memberIndex, DDS_Long &smallest,
                    const DDS_SqlTypeSupportDynamicTypePlugin *u, DDS_Long value)
{
    found = false;
    for (DDS_UnsignedLong i = 0; i < u->u1.length; ++i) {
        if (memberHasLabel(u->member[i], value)) {
            found = true;
            // With smallest starting at 0x7fffffff, "less or equal" lets even that value register
            // as the first match.
            if (value <= smallest) {
                smallest = value;
                memberIndex = static_cast<DDS_Long>(i);
            }
            break;
        }
    }
    // The return value is true in every case; the answer is in found.
    return true;
}

/* The range of discriminator values looked through for one that no branch uses. */
bool minMaxForType(DDS_TCKind kind, int64_t &maximum)
{
    switch (kind) {
    case DDS_TK_SHORT: maximum = 0x7fff; return true;
    case DDS_TK_LONG: maximum = 0x7fffffff; return true;
    case DDS_TK_USHORT: case DDS_TK_WCHAR: maximum = 0xffff; return true;
    case DDS_TK_ULONG: maximum = 0xffffffffLL; return true;
    case DDS_TK_BOOLEAN: maximum = 1; return true;
    case DDS_TK_CHAR: maximum = 255; return true;
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: maximum = 0x7fffffffffffffffLL; return true;
    default: return false;
    }
}

/* The first discriminator value no branch uses, for a union with a default branch. On failure the
 * message is logged and the selection stays the default branch. */
void setDefaultDiscriminator(const DDS_SqlTypeSupport_DynamicType *type, DDS_SqlTypeSupportDynamicTypePlugin *u)
{
    // Aliases are looked through, because the choice between ordinals and a numeric range depends
    // on the real discriminator kind.
    const DDS_TypeCode *discriminator = unaliasAll(type->contained_type->type_code);
    const DDS_TCKind kind = typeKind(discriminator);
    DDS_Long smallest = 0x7fffffff;
    DDS_Long smallestMember = -1;
    bool found = false;
    if (kind == DDS_TK_ENUM) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_UnsignedLong count = DDS_TypeCode_member_count(discriminator, &ex);
        if (ex != DDS_EXCEPTION_NONE) {
            internalError("error retrieving member count");
            return;
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            const DDS_Long ordinal = DDS_TypeCode_member_ordinal(discriminator, i, &ex);
            if (ex != DDS_EXCEPTION_NONE) {
                internalError("error retrieving member ordinal");
                return;
            }
            // Ordinals are tried in declaration order. With ordinals 0, 1 and 2 and branches
            // labelled 0 and 1, the result is 2.
            unionFindLabel(found, smallestMember, smallest, u, ordinal);
            if (!found) {
                u->default_discriminator = ordinal;
                return;
            }
        }
        // Every ordinal has a branch, so the default branch can't be reached by an unused one: the
        // smallest ordinal and its branch are selected instead.
        u->default_discriminator = smallest;
        u->selected_member = smallestMember;
        return;
    }
    int64_t maximum = 0;
    if (!minMaxForType(kind, maximum)) {
        internalError("error retrieving min and max values");
        return;
    }
    // DDS_TK_ULONG and the 64-bit kinds end here. default_discriminator keeps the 0 it was
    // allocated with, and selected_member stays the default branch.
    if (maximum > 0x7fffffff) {
        DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER,
                            DDS_LOG_SQLFILTER_TYPESUPPORT_INDEX_OUT_OF_RANGE_d, 0x7fffffff);
        return;
    }
    /* At most one value per branch label is taken, so the walk ends after labels + 1 values. */
    for (int64_t value = 0; value <= maximum; ++value) {
        // With labels 0, 1 and 3 the walk stops at 2, the first value without a branch.
        unionFindLabel(found, smallestMember, smallest, u, static_cast<DDS_Long>(value));
        if (!found) {
            u->default_discriminator = value;
            return;
        }
    }
    // Reached when each value of the range has a branch, such as a boolean discriminator with both
    // values labelled. Value 0 and the branch holding it are selected.
    u->default_discriminator = 0;
    for (DDS_UnsignedLong i = 0; i < u->u1.length; ++i) {
        if (memberHasLabel(u->member[i], 0)) {
            u->selected_member = static_cast<DDS_Long>(i);
            break;
        }
    }
}

// Chooses the discriminator value and branch that a fresh union starts with. Three ways exist: by
// the discriminator type's default value if mask bit 0x100 is set, by the smallest label if there
// is no default branch, and by an unused value otherwise.
void PluginBuilder::defaultSelection(const DDS_SqlTypeSupport_DynamicType *type, DDS_SqlTypeSupportDynamicTypePlugin *p)
{
    if ((VOXXCdrInterpreter_getGlobalXtypeComplianceMask() & 0x100u) != 0) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_AnnotationParameterValue *value = DDS_TypeCode_default_value(type->contained_type->type_code, &ex);
        const DDS_Long label = value != nullptr && ex == DDS_EXCEPTION_NONE ? value->value.longValue : 0;
        p->default_discriminator = label;
        // The default branch, or -1 without one, applies unless a branch below carries the label.
        p->selected_member = p->default_index;
        for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
            if (memberHasLabel(p->member[i], label)) p->selected_member = static_cast<DDS_Long>(i);
        }
        return;
    }
    if (p->default_index < 0) {
        bool have = false;
        for (DDS_UnsignedLong i = 0; i < p->u1.length; ++i) {
            DDS_Long smallest = 0;
            if (!memberSmallestLabel(p->member[i], smallest)) continue;
            // The have flag is needed because default_discriminator starts at 0, and positive
            // labels would not be smaller than that. Labels {5, 2} and {1} select value 1 and
            // branch 1.
            if (!have || smallest < p->default_discriminator) {
                p->default_discriminator = smallest;
                p->selected_member = static_cast<DDS_Long>(i);
                have = true;
            }
        }
        return;
    }
    // Set first, so that the default branch remains selected if the search below gives up.
    p->selected_member = p->default_index;
    setDefaultDiscriminator(type, p);
}

/* ---- Out-of-line bound -------------------------------------------------------------------------- */

uint64_t saturate(uint64_t value)
{
    return std::min<uint64_t>(value, kMaxTotalSize);
}

/* A string's or sequence's bound; 0 is unbounded (as the core's reader takes it). */
uint64_t boundOf(const DDS_SqlTypeSupportDynamicTypePlugin *p)
{
    return p->u1.length == 0 ? kMaxTotalSize : p->u1.length;
}

// Upper bound of the bytes a value may need outside its own fixed part. Inline members and
// elements contribute nothing for their own size, just what they in turn keep out of line. The
// result is capped at kMaxTotalSize.
uint64_t heapMaxSize(const DDS_SqlTypeSupportDynamicTypePlugin *p, bool isPointer,
                     std::vector<const DDS_SqlTypeSupportDynamicTypePlugin *> &path)
{
    if (p == nullptr) return 0;
    // A plug-in met again on the path is a recursive type, whose data has no upper bound, so the
    // cap is returned.
    if (std::find(path.begin(), path.end(), p) != path.end() || path.size() > kMaxDepth) return kMaxTotalSize;
    path.push_back(p);
    uint64_t total = 0;
    /* A value behind a reference has a block of its own, an array included (its elements lie
     * inline in that block). */
    if (isPointer) total += p->size + 7;
    switch (p->kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_UNION:
        total += heapMaxSize(p->parent_plugin, false, path);
        if (p->kind == DDS_TK_UNION) total += heapMaxSize(p->u2.contained_plugin, false, path);
        // The loop ends once the cap is reached, since further members can't change the result.
        for (DDS_UnsignedLong i = 0; i < p->u1.length && total < kMaxTotalSize; ++i) {
            total += heapMaxSize(p->member[i]->type_plugin, p->member[i]->is_pointer != 0, path);
        }
        break;
    case DDS_TK_STRING:
        total += boundOf(p) + 2;
        break;
    case DDS_TK_WSTRING:
        // The bound counts wide characters of 2 bytes: a bound of 10 gives 24 bytes.
        total += (boundOf(p) + 2) * 2;
        break;
    case DDS_TK_SEQUENCE: {
        const DDS_SqlTypeSupportDynamicTypePlugin *e = p->u2.contained_plugin;
        // Elements lie out of line, so their fixed size counts along with what each needs beyond
        // it; the 7 allows for alignment. Ten strings of bound 20 give (22 + 8) * 10 + 7 = 307.
        total += std::max<uint64_t>(heapMaxSize(e, false, path) + e->size, 1) * boundOf(p) + 7;
        break;
    }
    case DDS_TK_ARRAY:
        // The elements themselves are part of the enclosing fixed size; only their out-of-line
        // needs are multiplied.
        total += heapMaxSize(p->u1.contained_plugin, p->is_pointer != 0, path) * p->u2.element_count;
        break;
    case DDS_TK_ALIAS:
        // A pointer alias passes the flag on, so the block of its target is charged too.
        total += heapMaxSize(p->u1.contained_plugin, p->is_pointer != 0, path);
        break;
    default:
        break;
    }
    path.pop_back();
    return saturate(total);
}

}  // namespace

/* ---- Arena -------------------------------------------------------------------------------------- */

void DDS_SqlTypeSupportBufferManager::reset()
{
    if (trim && blocks.size() > 1) blocks.resize(1);
    block = 0;
    used = 0;
    taken = 0;
}

// Hands out zeroed memory from the current block, moving to the next block or adding one when it
// doesn't fit. Returns null and counts an error when the limit is exceeded or the allocation
// fails. Single pieces can't be given back.
void *DDS_SqlTypeSupportBufferManager::take(uint64_t size, uint32_t alignment)
{
    // An empty request still gets an address of its own.
    if (size == 0) size = 1;
    // taken counts the requested bytes and not the padding, so the limit applies to what callers
    // asked for.
    if (size > kMaxTotalSize || taken + size > limit) {
        ++errors;
        return nullptr;
    }
    // The first pass looks through the existing blocks and, failing that, appends one; the second
    // pass takes the piece from the new block.
    for (int attempt = 0; attempt < 2; ++attempt) {
        while (block < blocks.size()) {
            // The offset is aligned relative to the block's start, so the address depends on the
            // block's own alignment as well.
            const uint64_t start = alignUp64(used, alignment);
            if (start + size <= blocks[block].size) {
                used = static_cast<uint32_t>(start + size);
                taken += size;
                uint8_t *p = blocks[block].bytes.get() + start;
                // Cleared each time, because a block still holds the previous sample after
                // reset().
                std::memset(p, 0, static_cast<std::size_t>(size));
                return p;
            }
            // The rest of the skipped block stays unused until the next reset.
            ++block;
            used = 0;
        }
        /* A new block, twice the last one, at least the first block's size and what is asked for. */
        uint64_t want = blocks.empty() ? firstBlockSize : static_cast<uint64_t>(blocks.back().size) * 2;
        // The extra 8 bytes leave room for alignment. The upper bound can't make the block too
        // small, because size was checked against limit above.
        want = std::min<uint64_t>(std::max<uint64_t>(want, size + 8), limit + 8);
        Block b;
        b.bytes.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(want)]);
        if (b.bytes == nullptr) break;
        b.size = static_cast<uint32_t>(want);
        blocks.push_back(std::move(b));
        block = blocks.size() - 1;
        used = 0;
    }
    ++errors;
    return nullptr;
}

extern "C" {

/* ---- Union map ---------------------------------------------------------------------------------- */

DDS_SqlTypeSupportGlobalUnionMap *DDS_SqlTypeSupport_GlobalUnionMap_new(void)
{
    // A zeroed record is a valid empty map. Null means that memory ran out.
    return static_cast<DDS_SqlTypeSupportGlobalUnionMap *>(std::calloc(1, sizeof(DDS_SqlTypeSupportGlobalUnionMap)));
}

// Returns a zeroed array of the given number of entries, header included. It belongs to the map
// and is released with it, so the map must outlive every tree that uses its label maps.
DDS_SqlTypeSupport_DynamicTypeLabel *DDS_SqlTypeSupport_GlobalUnionMap_allocate_map(DDS_SqlTypeSupportGlobalUnionMap *map,
                                                                                   DDS_Long pairs)
{
    if (map == nullptr || pairs < 1) return nullptr;
    auto **slots = static_cast<DDS_SqlTypeSupport_DynamicTypeLabel **>(
            std::realloc(map->maps, sizeof(DDS_SqlTypeSupport_DynamicTypeLabel *) * static_cast<std::size_t>(map->count + 1)));
    if (slots == nullptr) return nullptr;
    // Stored at once, since realloc may have moved the array and released the old one.
    map->maps = slots;
    ++map->count;
    auto *labels = static_cast<DDS_SqlTypeSupport_DynamicTypeLabel *>(
            std::calloc(static_cast<std::size_t>(pairs), sizeof(DDS_SqlTypeSupport_DynamicTypeLabel)));
    // count has grown already but used has not, so DDS_SqlTypeSupport_GlobalUnionMap_delete
    // doesn't touch the empty slot.
    if (labels == nullptr) return nullptr;
    map->maps[map->used++] = labels;
    return labels;
}

void DDS_SqlTypeSupport_GlobalUnionMap_delete(DDS_SqlTypeSupportGlobalUnionMap *map)
{
    if (map == nullptr) return;
    for (DDS_Long i = 0; i < map->used; ++i) std::free(map->maps[i]);
    std::free(map->maps);
    std::free(map);
}

/* ---- Type tree ---------------------------------------------------------------------------------- */

DDS_SqlTypeSupport_DynamicType *DDS_SqlTypeSupport_create_dynamic_type(const DDS_TypeCode *type_code,
                                                                       const DDS_UnsignedShort *align_qos,
                                                                       DDS_SqlTypeSupportGlobalUnionMap *union_map,
                                                                       DDS_Boolean referenced_all)
{
    const BuilderOperationScope scope(__func__);
    if (type_code == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "type_code");
        return nullptr;
    }
    if (align_qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "align_qos");
        return nullptr;
    }
    DDS_TCKind kind = typeKind(type_code);
    if (kind == DDS_TK_NULL) {
        typeSupportError("kind == NULL");
        return nullptr;
    }
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE) {
        typeSupportError("kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE");
        return nullptr;
    }
    /* The type, or a type along its chain of concrete bases, must have members. */
    const DDS_TypeCode *tc = type_code;
    for (int depth = 0;; ++depth) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
        if (ex != DDS_EXCEPTION_NONE) {
            typeSupportError(depth == 0 ? "unable to onbtain member count"
                                        : "unable to onbtain member count of VALUE or SPARSE base type");
            return nullptr;
        }
        if (count > 0) break;
        // Only value and sparse types have their base consulted. kind is updated at each step, so
        // an empty structure met as a base ends the walk too.
        if ((kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE) || depth >= kMaxDepth) {
            typeSupportError("structure has no members");
            return nullptr;
        }
        tc = DDS_TypeCode_concrete_base_type(tc, &ex);
        if (tc == nullptr || ex != DDS_EXCEPTION_NONE) {
            // No base and no error means the chain ended without a member; any other case is a
            // failed lookup. The two get different messages.
            typeSupportError(tc == nullptr && ex == DDS_EXCEPTION_NONE ? "structure has no members"
                                                                        : "unable to obtain base of VALUE or SPARSE type");
            return nullptr;
        }
        kind = typeKind(tc);
        if (kind == DDS_TK_NULL) {
            typeSupportError("base kind == NULL");
            return nullptr;
        }
    }
    TypeBuilder builder{align_qos, union_map, referenced_all != 0, {}};
    DDS_SqlTypeSupport_DynamicType *root = builder.node(type_code, 0);
    if (root == nullptr) {
        internalError("failed to create dynamic type");
    }
    return root;
}

// To be called with the root: all nodes reachable from it are freed. The label maps remain with
// the union map.
void DDS_SqlTypeSupport_delete_dynamic_type(DDS_SqlTypeSupport_DynamicType *type)
{
    if (type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "type");
        return;
    }
    std::unordered_set<void *> seen;
    deleteType(type, seen);
}

// Decides whether a member's slot holds a reference. Besides members declared as pointers, these
// are the members of structures and value types that are neither required nor key, unless they are
// strings. An optional long is a reference; an optional string is not.
DDS_Boolean DDS_SqlTypeSupport_DynamicType_is_member_pointer(const DDS_TypeCode *type_code, DDS_UnsignedLong index,
                                                             DDS_ExceptionCode_t *ex)
{
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    // Callers may pass no exception variable; the local one lets the checks below work the same
    // way.
    if (ex == nullptr) ex = &local;
    *ex = DDS_EXCEPTION_NONE;
    if (DDS_TypeCode_is_member_pointer(type_code, index, ex)) return DDS_BOOLEAN_TRUE;
    if (*ex != DDS_EXCEPTION_NONE) return DDS_BOOLEAN_FALSE;
    const DDS_TCKind owner = typeKind(type_code);
    if (owner != DDS_TK_STRUCT && owner != DDS_TK_VALUE) return DDS_BOOLEAN_FALSE;
    const DDS_Boolean required = DDS_TypeCode_is_member_required(type_code, index, ex) ||
                                 DDS_TypeCode_is_member_key(type_code, index, ex);
    if (*ex != DDS_EXCEPTION_NONE || required) return DDS_BOOLEAN_FALSE;
    // Aliases are resolved first, so an alias of a string counts as a string.
    const DDS_TCKind kind = typeKind(unaliasAll(DDS_TypeCode_member_type(type_code, index, ex)));
    if (*ex != DDS_EXCEPTION_NONE) return DDS_BOOLEAN_FALSE;
    return kind != DDS_TK_STRING && kind != DDS_TK_WSTRING ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Maps a kind to its row in the alignment table and stores the entry in the node. False means that
// the kind has no row here, and the node is left unchanged.
DDS_Boolean DDS_TypeCode_get_primitive_alignment(const DDS_UnsignedShort *align_qos, DDS_TCKind kind,
                                                 DDS_SqlTypeSupport_DynamicType *node)
{
    int row = -1;
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: row = 0; break;
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR: row = 1; break;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_ENUM: row = 2; break;
    case DDS_TK_FLOAT: row = 3; break;
    case DDS_TK_DOUBLE: row = 4; break;
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: row = 5; break;
    case DDS_TK_LONGDOUBLE: row = 6; break;
    case DDS_TK_STRING: case DDS_TK_WSTRING: case DDS_TK_SEQUENCE: row = 7; break;
    default: return DDS_BOOLEAN_FALSE;
    }
    if (align_qos == nullptr || node == nullptr) return DDS_BOOLEAN_FALSE;
    node->alignment = align_qos[row];
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SqlTypeSupportTypeCodeHelper_is_primitive(DDS_TCKind kind)
{
    return (kind >= 1 && kind <= 9) || kind == 12 || kind == 13 || (kind >= 17 && kind <= 21) ? DDS_BOOLEAN_TRUE
                                                                                               : DDS_BOOLEAN_FALSE;
}

// Returns 0 on success and 1 for a kind without a fixed primitive size. Strings count 8, the size
// of their slot; the characters lie elsewhere and are covered by heapMaxSize.
int DDS_SqlTypeSupportTypeCodeHelper_get_primitive_size(DDS_TCKind kind, DDS_UnsignedLong *size)
{
    DDS_UnsignedLong s = 0;
    switch (kind) {
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR: s = 2; break;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_FLOAT: case DDS_TK_ENUM: s = 4; break;
    case DDS_TK_DOUBLE: case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: case DDS_TK_STRING: case DDS_TK_WSTRING: s = 8; break;
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: s = 1; break;
    case DDS_TK_LONGDOUBLE: s = 16; break;
    default: return 1;
    }
    if (size != nullptr) *size = s;
    return 0;
}

int DDS_TypeCode_get_size(const DDS_SqlTypeSupport_DynamicType *type, DDS_UnsignedLong *size)
{
    if (size == nullptr) return 1;
    *size = 0;
    bool ok = false;
    const uint32_t s = sizeOf(type, ok);
    if (!ok) return 1;
    *size = s;
    return 0;
}

// Measures the member alone, from position 0. To continue a running layout, call
// DDS_TypeCode_get_member_size_internal.
int DDS_TypeCode_get_member_size(const DDS_SqlTypeSupport_DynamicType *type, const DDS_SqlTypeSupport_DynamicTypeMember *member,
                                 DDS_UnsignedLong *size)
{
    if (size == nullptr) return 1;
    *size = 0;
    return DDS_TypeCode_get_member_size_internal(type, member, size);
}

// *pos is the position before the member on entry and the one after it on return. A 4-byte member
// with alignment 4 takes 5 to 12. On failure *pos keeps its value.
int DDS_TypeCode_get_member_size_internal(const DDS_SqlTypeSupport_DynamicType *type,
                                          const DDS_SqlTypeSupport_DynamicTypeMember *member, DDS_UnsignedLong *pos)
{
    if (type == nullptr || member == nullptr || pos == nullptr) return 1;
    uint64_t p = *pos;
    if (!addMemberSize(member, p, 0) || p > kMaxTotalSize) return 1;
    *pos = static_cast<DDS_UnsignedLong>(p);
    return 0;
}

// Reads a discriminator of the given kind as a 32-bit label. memcpy is used because the address
// need not be aligned for the type.
DDS_Boolean DDS_SqlTypeSupport_DynamicType_get_label(DDS_TCKind kind, const void *address, DDS_Long *label)
{
    if (address == nullptr || label == nullptr) return DDS_BOOLEAN_FALSE;
    switch (kind) {
    case DDS_TK_SHORT: { int16_t v; std::memcpy(&v, address, 2); *label = v; return DDS_BOOLEAN_TRUE; }
    case DDS_TK_USHORT: case DDS_TK_WCHAR: { uint16_t v; std::memcpy(&v, address, 2); *label = v; return DDS_BOOLEAN_TRUE; }
    // An unsigned value above the signed range becomes the negative label with the same bits.
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_ENUM: { int32_t v; std::memcpy(&v, address, 4); *label = v; return DDS_BOOLEAN_TRUE; }
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: *label = *static_cast<const uint8_t *>(address); return DDS_BOOLEAN_TRUE;
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: {
        /* Labels are 32-bit: a 64-bit value is a label when its bits are a label's, sign-extended. */
        int64_t v;
        std::memcpy(&v, address, 8);
        // A value outside the range is refused and not cut off: 0x100000000 would otherwise pass
        // for label 0.
        if (v < INT32_MIN || v > INT32_MAX) return DDS_BOOLEAN_FALSE;
        *label = static_cast<DDS_Long>(v);
        return DDS_BOOLEAN_TRUE;
    }
    default: return DDS_BOOLEAN_FALSE;
    }
}

// Binary search in the sorted entries 1 to label_map[0].label. Returns the branch index in type
// code order, or -1 if no branch carries the label; choosing a default branch is left to the
// caller.
DDS_Long DDS_SqlTypeSupport_DynamicType_get_label_index(const DDS_SqlTypeSupport_DynamicTypeLabel *label_map, DDS_Long label)
{
    if (label_map == nullptr) return -1;
    DDS_Long lo = 1;
    DDS_Long hi = label_map[0].label;
    while (lo <= hi) {
        const DDS_Long mid = lo + (hi - lo) / 2;
        if (label_map[mid].label == label) return label_map[mid].member_index;
        if (label_map[mid].label < label) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}

void DDS_SqlTypeSupport_print_indent(int indent, const char *format, ...)
{
    for (int i = 0; i < indent; ++i) std::fputc(' ', stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void DDS_SqlTypeSupport_print_dynamic_type(const DDS_SqlTypeSupport_DynamicType *type, int indent)
{
    if (type == nullptr) return;
    DDS_SqlTypeSupport_print_indent(indent, "Type: alignment=%d, pointer=%d members=%d\n",
                                    static_cast<int>(type->alignment), static_cast<int>(type->is_pointer),
                                    static_cast<int>(type->member_count));
    if (type->contained_type != nullptr) {
        DDS_SqlTypeSupport_print_indent(indent, "Contained\n");
        DDS_SqlTypeSupport_print_dynamic_type(type->contained_type, indent);
    }
    for (DDS_Long i = 0; i < type->member_count; ++i) {
        DDS_SqlTypeSupport_print_dynamic_type_member(type->members[i], indent + 2);
    }
}

void DDS_SqlTypeSupport_print_dynamic_type_member(const DDS_SqlTypeSupport_DynamicTypeMember *member, int indent)
{
    if (member == nullptr) return;
    DDS_SqlTypeSupport_print_indent(indent, "Member: alignment=%d, pointer=%d, id=%d\n",
                                    static_cast<int>(member->alignment), static_cast<int>(member->is_pointer),
                                    static_cast<int>(member->id));
    // Each nesting level shifts the output by 6 columns in total: 2 for the member line and 4 more
    // for its type.
    DDS_SqlTypeSupport_print_dynamic_type(member->type, indent + 4);
}

/* ---- Plug-in tree and type support -------------------------------------------------------------- */

DDS_SqlTypeSupportDynamicTypePlugin *DDS_SqlTypeSupport_create_dynamic_plugin(DDS_SqlTypeSupport_DynamicType *type,
                                                                             DDS_SqlTypeSupportBufferManager *buffer_manager)
{
    const BuilderOperationScope scope(__func__);
    if (type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "type");
        return nullptr;
    }
    PluginBuilder builder{buffer_manager, {}};
    DDS_SqlTypeSupportDynamicTypePlugin *root = builder.plugin(type, 0);
    if (root == nullptr) {
        typeSupportError("failed to create type-plugin");
    }
    return root;
}

void DDS_SqlTypeSupport_delete_dynamic_plugin(DDS_SqlTypeSupportDynamicTypePlugin *plugin)
{
    if (plugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "plugin");
        return;
    }
    std::unordered_set<void *> seen;
    deletePlugin(plugin, seen);
}

// The fixed part alone; out-of-line data is estimated by
// DDS_SqlTypeSupport_DynamicType_calculate_heap_max_size.
DDS_UnsignedLong DDS_SqlTypeSupport_get_max_deserialized_size(const DDS_SqlTypeSupportDynamicTypePlugin *plugin)
{
    return plugin != nullptr ? plugin->size : 0;
}

DDS_UnsignedLong DDS_SqlTypeSupport_DynamicType_calculate_heap_max_size(const DDS_SqlTypeSupportDynamicTypePlugin *plugin,
                                                                        DDS_Boolean is_pointer)
{
    std::vector<const DDS_SqlTypeSupportDynamicTypePlugin *> path;
    return static_cast<DDS_UnsignedLong>(heapMaxSize(plugin, is_pointer != 0, path));
}

// The root type is a wrapper: the plug-in of its first member describes the sample that the
// functions below reset, initialize and deserialize. Null if the support or its tree is
// incomplete.
DDS_SqlTypeSupportDynamicTypePlugin *DDS_SqlTypeSupport_get_data_plugin(const DDS_SqlTypePlugin *support)
{
    if (support == nullptr || support->plugin == nullptr || support->plugin->member == nullptr ||
        support->plugin->u1.length == 0) {
        return nullptr;
    }
    return support->plugin->member[0]->type_plugin;
}

// Releases what the support owns and clears the pointers, so a second call finds nothing to free.
// The union map and the support record itself are left to the caller. sample lies in the arena and
// goes with it.
void DDS_SqlTypeSupport_finalize(DDS_SqlTypePlugin *support)
{
    if (support == nullptr) return;
    if (support->type_code != nullptr) {
        DDS_SqlFilter_deleteFilterSampleTypecode(support->type_code);
        support->type_code = nullptr;
    }
    if (support->plugin != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_plugin(support->plugin);
        support->plugin = nullptr;
    }
    delete support->buffer_manager;
    support->buffer_manager = nullptr;
    support->sample = nullptr;
}

// Sets up the plug-in tree, the arena and the first sample. The record is zeroed at the start, so
// it must not hold a live support, whose resources would be lost. After a failure in the later
// steps everything built so far has been finalized.
DDS_Boolean DDS_SqlTypeSupport_initialize(DDS_SqlTypePlugin *support, DDS_SqlTypeSupportGlobalUnionMap *union_map,
                                          DDS_SqlTypeSupport_DynamicType *type, const DDS_SqlTypeSupportBufferQos *buffer_qos,
                                          const DDS_Octet *options)
{
    const BuilderOperationScope scope(__func__);
    if (support == nullptr || type == nullptr || buffer_qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s,
                         support == nullptr ? "support" : type == nullptr ? "type" : "buffer_qos");
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(static_cast<void *>(support), 0, sizeof *support);
    support->union_map = union_map;
    support->buffer_manager = new (std::nothrow) DDS_SqlTypeSupportBufferManager();
    if (support->buffer_manager == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s, "allocator manager");
        return DDS_BOOLEAN_FALSE;
    }
    support->plugin = DDS_SqlTypeSupport_create_dynamic_plugin(type, support->buffer_manager);
    // Covers a failed creation as well, since a null plugin gives null here.
    DDS_SqlTypeSupportDynamicTypePlugin *data = DDS_SqlTypeSupport_get_data_plugin(support);
    if (data == nullptr) {
        DDS_SqlTypeSupport_finalize(support);
        return DDS_BOOLEAN_FALSE;
    }
    const uint32_t fixedSize = data->size;
    const uint64_t total = static_cast<uint64_t>(fixedSize) + DDS_SqlTypeSupport_DynamicType_calculate_heap_max_size(data, DDS_BOOLEAN_FALSE);
    support->max_total_size = static_cast<DDS_UnsignedLong>(std::min<uint64_t>(total, kMaxTotalSize));
    uint64_t bufferSize = support->max_total_size;
    if (buffer_qos->min_buffer_size != DDS_LENGTH_UNLIMITED) {
        // A negative setting other than DDS_LENGTH_UNLIMITED counts as 0 and is then raised to the
        // fixed size with a message.
        bufferSize = buffer_qos->min_buffer_size < 0 ? 0u : static_cast<uint64_t>(buffer_qos->min_buffer_size);
        if (bufferSize < fixedSize) {
            char text[160];
            std::snprintf(text, sizeof text, "%s:Buffer max size of %d is too small; using %d", __func__,
                          static_cast<int>(buffer_qos->min_buffer_size), static_cast<int>(fixedSize));
            DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_MESSAGE_s, text);
            bufferSize = fixedSize;
        }
    }
    DDS_SqlTypeSupportBufferManager &arena = *support->buffer_manager;
    /* The first block: what the settings ask for, bounded by what one sample may take. */
    arena.firstBlockSize = static_cast<uint32_t>(std::clamp<uint64_t>(bufferSize, 64, redevadi::sqlfilter::kMaxSampleMemory));
    // The limit allows one fixed size more than the computed maximum. With 40 fixed and a maximum
    // of 300 bytes it is 340, unless kMaxSampleMemory is smaller.
    arena.limit = std::min<uint64_t>(redevadi::sqlfilter::kMaxSampleMemory,
                                     std::max<uint64_t>(support->max_total_size, fixedSize) + fixedSize);
    arena.trim = buffer_qos->trim_to_size != 0;
    // Has to follow the arena settings above, because it already takes the first piece of memory.
    if (!DDS_SqlTypeSupport_reset_sample(support)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_GET_FAILURE_s, "buffer");
        DDS_SqlTypeSupport_finalize(support);
        return DDS_BOOLEAN_FALSE;
    }
    // The caller's two bytes have priority; without them they are derived from the compliance
    // mask.
    if (options != nullptr) {
        support->options[0] = options[0];
        support->options[1] = options[1];
    } else {
        const uint32_t mask = VOXXCdrInterpreter_getGlobalXtypeComplianceMask();
        support->options[0] = (mask & 0x10u) != 0 ? 1 : 0;
        // Bit 0x20 switches the option on and bit 0x40 selects the form: neither gives 0, both
        // give 1, and 0x20 alone gives 2.
        support->options[1] = (mask & 0x20u) == 0 ? 0 : ((mask & 0x40u) != 0 ? 1 : 2);
    }
    return DDS_BOOLEAN_TRUE;
}

// Starts a new sample: the arena is rewound and the fixed part taken again, zeroed. Pointers into
// the previous sample are invalid afterwards. On failure sample is null or, if the support is
// incomplete, unchanged.
DDS_Boolean DDS_SqlTypeSupport_reset_sample(DDS_SqlTypePlugin *support)
{
    const BuilderOperationScope scope(__func__);
    DDS_SqlTypeSupportDynamicTypePlugin *data = DDS_SqlTypeSupport_get_data_plugin(support);
    if (data == nullptr || support->buffer_manager == nullptr) return DDS_BOOLEAN_FALSE;
    support->buffer_manager->reset();
    support->sample = static_cast<char *>(support->buffer_manager->take(data->size, 8));
    return support->sample != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Runs the type's initialize handler on the current sample, so DDS_SqlTypeSupport_reset_sample
// must have succeeded before.
DDS_Boolean DDS_SqlTypeSupport_initialize_deserialize_buffer(DDS_SqlTypePlugin *support)
{
    const BuilderOperationScope scope(__func__);
    DDS_SqlTypeSupportDynamicTypePlugin *data = DDS_SqlTypeSupport_get_data_plugin(support);
    if (data == nullptr || support->sample == nullptr) return DDS_BOOLEAN_FALSE;
    return data->initialize(data, support->sample, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
}

// Fills the sample passed in, which is not compared with support->sample. The handler's result is
// returned as it is.
DDS_Boolean DDS_SqlTypeSupport_deserialize(DDS_SqlTypePlugin *support, struct VOXCdrStream *stream, char *sample)
{
    const BuilderOperationScope scope(__func__);
    DDS_SqlTypeSupportDynamicTypePlugin *data = DDS_SqlTypeSupport_get_data_plugin(support);
    if (data == nullptr || stream == nullptr || sample == nullptr) return DDS_BOOLEAN_FALSE;
    return data->deserialize(data, stream, sample, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
}

// Runs the free handler of the plug-in given, at the given offset. It reports true whenever both
// pointers are set, as the handler's outcome isn't examined.
DDS_Boolean DDS_SqlTypeSupport_release(DDS_SqlTypeSupportDynamicTypePlugin *plugin, char *sample, DDS_UnsignedLong offset)
{
    const BuilderOperationScope scope(__func__);
    if (plugin == nullptr || sample == nullptr) return DDS_BOOLEAN_FALSE;
    plugin->free(plugin, sample, offset, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
