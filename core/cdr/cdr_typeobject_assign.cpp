/* Assignability of XTypes 1.3 (section 7.2.4), judged on the minimal forms: members are matched by
 * member id and compared by name hash, aliases are resolved, and members of base structures count
 * as members of the derived one.
 *
 * self is-assignable-from other (self: the reader's type, other: the writer's):
 *  - primitives: the same kind; strings: the same character kind, and the reader's bound (unless
 *    bounds are ignored) not smaller than the writer's;
 *  - sequences: element types strongly assignable, bounds as for strings; arrays: the same
 *    dimensions and element types strongly assignable;
 *  - enumerations: the same extensibility; literals of the same name have the same value and
 *    literals of the same value the same name; a final enumeration needs the same number of
 *    literals; with literal names ignored only the values count (a final enumeration then needs
 *    the same values);
 *  - structures: the same extensibility; members with the same id have the same name and strongly
 *    assignable types and agree on being keys; members with the same name have the same id; a key
 *    or must-understand member of either side exists on the other; final types have the same
 *    members in the same order, appendable ones share their common members in the same positions;
 *    at least one member in common unless both are empty; with widening prevented the writer may
 *    not have members the reader lacks;
 *  - unions: the same extensibility, discriminators assignable, members selected by a common label
 *    strongly assignable, at least one common label, final ones with the same labels.
 * A hashed type whose flags name no extensibility counts as appendable, as its TypeCode would be.
 * Strongly assignable: assignable, and either equal or the writer's type is delimited (a primitive,
 * string or enumeration, an appendable or mutable aggregated type, or a collection of delimited
 * elements).
 *
 * Recursive types: a pair of hashed types already under comparison further up is assumed
 * assignable, so the walk ends on cycles. Every rule above is a conjunction of the judgements of
 * the parts: a pair found not assignable makes the whole judgement false, so a pair once found
 * assignable (possibly under such an assumption) is remembered for the rest of the judgement. */
#include <algorithm>
#include <cstring>
#include <map>

#include "cdr/cdr_typeobject_model.h"

namespace vox::xtypes {

namespace {

constexpr int kMaxDepth = 64;

struct Side {
    const Bundle &bundle;
    Ti ti;

    const Type *type() const { return ti.kind == VOX_XTYPES_EK_COMPLETE ? &bundle.types[ti.ref] : nullptr; }
};

enum class Category { None, Primitive, String8, String16, Sequence, Array, Enum, Struct, Union };

// Resolves aliases (the chain is finite: every cycle of a bundle passes through a member).
Side resolve(const Bundle &bundle, const Ti &ti)
{
    Side s{bundle, ti};
    while (const Type *t = s.type()) {
        if (t->kind != VOX_XTYPES_TK_ALIAS) {
            break;
        }
        s.ti = t->related;
    }
    return s;
}

Category categoryOf(const Side &s)
{
    switch (s.ti.kind) {
    case VOX_XTYPES_TK_NONE: return Category::None;
    case VOX_XTYPES_TI_STRING8_SMALL: case VOX_XTYPES_TI_STRING8_LARGE: return Category::String8;
    case VOX_XTYPES_TI_STRING16_SMALL: case VOX_XTYPES_TI_STRING16_LARGE: return Category::String16;
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL: case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE: return Category::Sequence;
    case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL: case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE: return Category::Array;
    case VOX_XTYPES_EK_COMPLETE:
        switch (s.type()->kind) {
        case VOX_XTYPES_TK_ENUM: return Category::Enum;
        case VOX_XTYPES_TK_STRUCTURE: return Category::Struct;
        case VOX_XTYPES_TK_UNION: return Category::Union;
        case VOX_XTYPES_TK_SEQUENCE: return Category::Sequence;
        case VOX_XTYPES_TK_ARRAY: return Category::Array;
        default: return Category::None;
        }
    default: return Category::Primitive;
    }
}

// Bound, dimensions and element of a collection given as plain identifier or TypeObject.
struct CollectionView {
    uint32_t bound = 0;
    std::vector<uint32_t> dims;
    Ti element;
};

CollectionView collectionOf(const Side &s)
{
    CollectionView v;
    if (const Type *t = s.type()) {
        v.bound = t->bound;
        v.dims = t->dims;
        v.element = t->related;
    } else {
        v.bound = s.ti.bound;
        v.dims = s.ti.dims;
        v.element = s.ti.element[0];
    }
    return v;
}

uint16_t extensibility(const Type &t)
{
    const uint16_t flags = t.typeFlags & (VOX_XTYPES_IS_FINAL | VOX_XTYPES_IS_APPENDABLE | VOX_XTYPES_IS_MUTABLE);
    return flags != 0 ? flags : VOX_XTYPES_IS_APPENDABLE;
}

std::vector<uint8_t> identifierBytes(const Side &s)
{
    Writer counter(nullptr, 0);
    writeTi(counter, s.bundle, s.ti, VOX_XTYPES_EK_MINIMAL);
    std::vector<uint8_t> bytes(counter.pos());
    Writer w(bytes.data(), static_cast<uint32_t>(bytes.size()));
    writeTi(w, s.bundle, s.ti, VOX_XTYPES_EK_MINIMAL);
    return bytes;
}

bool sameNameHash(const Member &a, const Member &b)
{
    return std::memcmp(a.nameHash, b.nameHash, 4) == 0;
}

class Judge {
public:
    explicit Judge(const VOXCdrTypeObjectAssignabilityProperty &property) : p_(property) {}

    bool assignable(const Side &selfIn, const Side &otherIn, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        Side self = resolve(selfIn.bundle, selfIn.ti);
        Side other = resolve(otherIn.bundle, otherIn.ti);
        Category c = categoryOf(self);
        if (c != categoryOf(other) || c == Category::None) {
            return false;
        }
        if (self.ti.kind != VOX_XTYPES_EK_COMPLETE || other.ti.kind != VOX_XTYPES_EK_COMPLETE) {
            return judge(self, other, c, depth);
        }
        auto key = std::make_pair(self.ti.ref, other.ti.ref);
        if (assumed_.count(key) != 0) {
            return true;
        }
        assumed_.emplace(key, true);
        bool result = judge(self, other, c, depth);
        if (!result) {
            assumed_.erase(key);
        }
        return result;
    }

private:
    bool judge(const Side &self, const Side &other, Category c, int depth)
    {
        switch (c) {
        case Category::Primitive:
            return self.ti.kind == other.ti.kind;
        case Category::String8:
        case Category::String16:
            return p_.ignoreStringBounds || boundFits(self.ti.bound, other.ti.bound);
        case Category::Sequence: {
            CollectionView a = collectionOf(self), b = collectionOf(other);
            return (p_.ignoreSequenceBounds || boundFits(a.bound, b.bound)) &&
                   strongly(Side{self.bundle, a.element}, Side{other.bundle, b.element}, depth);
        }
        case Category::Array: {
            CollectionView a = collectionOf(self), b = collectionOf(other);
            return a.dims == b.dims && strongly(Side{self.bundle, a.element}, Side{other.bundle, b.element}, depth);
        }
        case Category::Enum:
            return enums(*self.type(), *other.type());
        case Category::Struct:
            return structs(self, other, depth);
        case Category::Union:
            return unions(self, other, depth);
        default:
            return false;
        }
    }

    static bool boundFits(uint32_t reader, uint32_t writer)
    {
        return reader == 0 || (writer != 0 && writer <= reader);
    }

    bool strongly(const Side &self, const Side &other, int depth)
    {
        if (!assignable(self, other, depth + 1)) {
            return false;
        }
        Side a = resolve(self.bundle, self.ti), b = resolve(other.bundle, other.ti);
        return identifierBytes(a) == identifierBytes(b) || delimited(b, depth);
    }

    bool delimited(const Side &s, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        Side r = resolve(s.bundle, s.ti);
        switch (categoryOf(r)) {
        case Category::Primitive: case Category::String8: case Category::String16: case Category::Enum:
            return true;
        case Category::Sequence: case Category::Array:
            return delimited(Side{r.bundle, collectionOf(r).element}, depth + 1);
        case Category::Struct: case Category::Union:
            return (r.type()->typeFlags & VOX_XTYPES_IS_FINAL) == 0;
        default:
            return false;
        }
    }

    bool enums(const Type &a, const Type &b) const
    {
        if (extensibility(a) != extensibility(b) ||
            (extensibility(a) == VOX_XTYPES_IS_FINAL && a.members.size() != b.members.size())) {
            return false;
        }
        if (p_.ignoreEnumLiteralNames) {
            if (extensibility(a) != VOX_XTYPES_IS_FINAL) {
                return true;
            }
            std::vector<int32_t> va, vb;
            for (const Member &x : a.members) va.push_back(x.value);
            for (const Member &y : b.members) vb.push_back(y.value);
            std::sort(va.begin(), va.end());
            std::sort(vb.begin(), vb.end());
            return va == vb;
        }
        for (const Member &x : a.members) {
            for (const Member &y : b.members) {
                if (sameNameHash(x, y) != (x.value == y.value)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The members of a structure, those of its bases first.
    static bool flatten(const Side &s, std::vector<const Member *> *out, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        const Type *t = s.type();
        Side base = resolve(s.bundle, t->related);
        if (base.ti.kind != VOX_XTYPES_TK_NONE) {
            if (categoryOf(base) != Category::Struct || !flatten(base, out, depth + 1)) {
                return false;
            }
        }
        for (const Member &m : t->members) {
            out->push_back(&m);
        }
        return true;
    }

    bool structs(const Side &self, const Side &other, int depth)
    {
        if (extensibility(*self.type()) != extensibility(*other.type())) {
            return false;
        }
        std::vector<const Member *> a, b;
        if (!flatten(self, &a, depth) || !flatten(other, &b, depth)) {
            return false;
        }
        uint16_t ext = extensibility(*self.type());
        if (ext == VOX_XTYPES_IS_FINAL && a.size() != b.size()) {
            return false;
        }
        if (ext != VOX_XTYPES_IS_MUTABLE) {
            for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
                if (a[i]->id != b[i]->id) {
                    return false;
                }
            }
        }
        bool common = a.empty() && b.empty();
        for (const Member *x : a) {
            const Member *match = nullptr;
            for (const Member *y : b) {
                if (y->id == x->id) {
                    match = y;
                } else if (!p_.ignoreMemberNames && sameNameHash(*x, *y)) {
                    return false;  // the same name under two ids
                }
            }
            bool key = (x->flags & VOX_XTYPES_IS_KEY) != 0;
            if (match == nullptr) {
                if (key || (x->flags & VOX_XTYPES_IS_MUST_UNDERSTAND) != 0) {
                    return false;
                }
                continue;
            }
            common = true;
            if ((!p_.ignoreMemberNames && !sameNameHash(*x, *match)) ||
                key != ((match->flags & VOX_XTYPES_IS_KEY) != 0) ||
                !strongly(Side{self.bundle, x->type}, Side{other.bundle, match->type}, depth)) {
                return false;
            }
        }
        for (const Member *y : b) {
            bool found = std::any_of(a.begin(), a.end(), [y](const Member *x) { return x->id == y->id; });
            // With widening prevented the writer may not carry members the reader lacks.
            if (!found && ((y->flags & (VOX_XTYPES_IS_KEY | VOX_XTYPES_IS_MUST_UNDERSTAND)) != 0 ||
                           p_.preventTypeWidening)) {
                return false;
            }
        }
        return common;
    }

    bool unions(const Side &self, const Side &other, int depth)
    {
        const Type &a = *self.type();
        const Type &b = *other.type();
        if (extensibility(a) != extensibility(b) ||
            !assignable(Side{self.bundle, a.related}, Side{other.bundle, b.related}, depth + 1)) {
            return false;
        }
        bool final = extensibility(a) == VOX_XTYPES_IS_FINAL;
        bool common = false;
        for (const Member &x : a.members) {
            for (const Member &y : b.members) {
                if (x.id == y.id && !p_.ignoreMemberNames && !sameNameHash(x, y)) {
                    return false;
                }
                bool shared = std::any_of(x.labels.begin(), x.labels.end(), [&y](int32_t l) {
                    return std::find(y.labels.begin(), y.labels.end(), l) != y.labels.end();
                });
                if (shared) {
                    common = true;
                    if (!strongly(Side{self.bundle, x.type}, Side{other.bundle, y.type}, depth)) {
                        return false;
                    }
                }
            }
        }
        if (final) {
            std::vector<int32_t> la, lb;
            for (const Member &x : a.members) la.insert(la.end(), x.labels.begin(), x.labels.end());
            for (const Member &y : b.members) lb.insert(lb.end(), y.labels.begin(), y.labels.end());
            std::sort(la.begin(), la.end());
            std::sort(lb.begin(), lb.end());
            if (la != lb) {
                return false;
            }
        }
        return common || (a.members.empty() && b.members.empty());
    }

    VOXCdrTypeObjectAssignabilityProperty p_;
    std::map<std::pair<int32_t, int32_t>, bool> assumed_;  // pairs under comparison or found assignable
};

}  // namespace

bool isAssignable(const Bundle &self, const Bundle &other, const VOXCdrTypeObjectAssignabilityProperty &property)
{
    Judge judge(property);
    return judge.assignable(Side{self, self.root}, Side{other, other.root}, 0);
}

}  // namespace vox::xtypes
