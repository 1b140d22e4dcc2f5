/* XCDR2 encoding of TypeIdentifiers, TypeObjects and bundles, and the EquivalenceHash: see
 * cdr_typeobject.h. Extensibility of the XTypes structures as the standard's IDL declares it: the
 * TypeObject union and the member, header, body and element records are appendable (a DHEADER
 * first), the others final; a sequence of non-primitive elements has a DHEADER too. */
#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "cdr/cdr_md5.h"
#include "cdr/cdr_typeobject_model.h"

namespace vox::xtypes {

namespace {

constexpr int kMaxTiDepth = 64;
constexpr uint32_t kMaxNameLength = 256;  // MemberName and QualifiedTypeName bounds
constexpr uint32_t kMaxAnnotationString = 128;  // string<128> and wstring<128> annotation values

bool isPrimitiveKind(uint8_t k)
{
    return (k >= VOX_XTYPES_TK_BOOLEAN && k <= VOX_XTYPES_TK_UINT8) || k == VOX_XTYPES_TK_CHAR8 ||
           k == VOX_XTYPES_TK_CHAR16;
}

void writeHeaderOfCollection(Writer &w, const Bundle &bundle, const Ti &ti, uint8_t form)
{
    w.u8(fullyDescriptive(bundle, ti.element[0]) ? VOX_XTYPES_EK_BOTH : form);
    w.u16(ti.elementFlags);
}

// Octets of the payload of a primitive AnnotationParameterValue; 0 for the other kinds.
uint32_t annotationValueSize(uint8_t kind)
{
    switch (kind) {
    case VOX_XTYPES_TK_BOOLEAN: case VOX_XTYPES_TK_BYTE: case VOX_XTYPES_TK_INT8: case VOX_XTYPES_TK_UINT8:
    case VOX_XTYPES_TK_CHAR8:
        return 1;
    case VOX_XTYPES_TK_INT16: case VOX_XTYPES_TK_UINT16: case VOX_XTYPES_TK_CHAR16:
        return 2;
    case VOX_XTYPES_TK_INT32: case VOX_XTYPES_TK_UINT32: case VOX_XTYPES_TK_FLOAT32: case VOX_XTYPES_TK_ENUM:
        return 4;
    case VOX_XTYPES_TK_INT64: case VOX_XTYPES_TK_UINT64: case VOX_XTYPES_TK_FLOAT64:
        return 8;
    case VOX_XTYPES_TK_FLOAT128:
        return 16;
    default:
        return 0;
    }
}

// AnnotationParameterValue: a final union, the discriminator octet then the value (XCDR2 aligns
// nothing beyond 4). A string is written as IDL string, a wide string with its length in octets.
void writeAnnotationValue(Writer &w, const AnnotationValue &v)
{
    w.u8(v.kind);
    uint32_t size = annotationValueSize(v.kind);
    if (size > 0) {
        w.align(size < 4 ? size : 4);
        w.raw(v.bytes.data(), size);
    } else if (v.kind == VOX_XTYPES_TK_STRING8) {
        w.u32(static_cast<uint32_t>(v.bytes.size() + 1));
        w.raw(v.bytes.data(), static_cast<uint32_t>(v.bytes.size()));
        w.u8(0);
    } else if (v.kind == VOX_XTYPES_TK_STRING16) {
        w.u32(static_cast<uint32_t>(v.bytes.size()));
        w.raw(v.bytes.data(), static_cast<uint32_t>(v.bytes.size()));
    }
}

// The optional AppliedBuiltinMemberAnnotations (an appendable structure of optional members).
void writeBuiltinMemberAnnotations(Writer &w, const BuiltinMemberAnnotations &a)
{
    if (!a.present()) {
        w.u8(0);
        return;
    }
    w.u8(1);
    uint32_t at = w.beginDelimited();
    w.u8(a.hasUnit ? 1 : 0);
    if (a.hasUnit) {
        w.string(a.unit);
    }
    for (const AnnotationValue *v : {&a.min, &a.max}) {
        w.u8(v->present() ? 1 : 0);
        if (v->present()) {
            writeAnnotationValue(w, *v);
        }
    }
    w.u8(a.hasHashId ? 1 : 0);
    if (a.hasHashId) {
        w.string(a.hashId);
    }
    w.endDelimited(at);
}

void writeTypeDetail(Writer &w, const std::string &name)
{
    w.u8(0);  // ann_builtin absent
    w.u8(0);  // ann_custom absent
    w.string(name);
}

void writeMemberDetail(Writer &w, const Member &m, uint8_t form)
{
    if (form == VOX_XTYPES_EK_COMPLETE) {
        w.string(m.name);
        writeBuiltinMemberAnnotations(w, m.annotations);
        w.u8(0);  // ann_custom absent
    } else {
        w.raw(m.nameHash, 4);
    }
}

// A Writer that collects into a vector, for hashing and comparing.
std::vector<uint8_t> encode(const std::function<void(Writer &)> &body)
{
    Writer counter(nullptr, 0);
    body(counter);
    std::vector<uint8_t> bytes(counter.pos());
    Writer w(bytes.data(), static_cast<uint32_t>(bytes.size()));
    body(w);
    return bytes;
}

}  // namespace

void Writer::align(uint32_t a)
{
    static const uint8_t zeros[8] = {0};
    uint32_t pad = (a - pos_ % a) % a;
    raw(zeros, pad);
}

void Writer::raw(const uint8_t *bytes, uint32_t n)
{
    if (n == 0) {
        return;
    }
    if (buffer_ != nullptr) {
        uint32_t at = pos_ - start_;
        if (!ok_ || n > capacity_ || at > capacity_ - n) {
            ok_ = false;
            pos_ += n;
            return;
        }
        std::memcpy(buffer_ + at, bytes, n);
    }
    pos_ += n;
}

void Writer::string(const std::string &s)
{
    u32(static_cast<uint32_t>(s.size() + 1));
    raw(reinterpret_cast<const uint8_t *>(s.c_str()), static_cast<uint32_t>(s.size() + 1));
}

void Writer::endDelimited(uint32_t at)
{
    if (buffer_ == nullptr || !ok_) {
        return;
    }
    uint32_t length = pos_ - at - 4;
    uint8_t b[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    std::memcpy(buffer_ + (at - start_), b, 4);
}

bool fullyDescriptive(const Bundle &bundle, const Ti &ti)
{
    switch (ti.kind) {
    case VOX_XTYPES_EK_COMPLETE:
        return false;
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL:
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE:
    case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL:
    case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE:
        return fullyDescriptive(bundle, ti.element[0]);
    default:
        return true;
    }
}

void writeTi(Writer &w, const Bundle &bundle, const Ti &ti, uint8_t form)
{
    if (ti.kind == VOX_XTYPES_EK_COMPLETE) {
        const Hash &h = form == VOX_XTYPES_EK_COMPLETE ? bundle.complete[ti.ref] : bundle.minimal[ti.ref];
        w.u8(form);
        w.raw(h.data(), static_cast<uint32_t>(h.size()));
        return;
    }
    w.u8(ti.kind);
    switch (ti.kind) {
    case VOX_XTYPES_TI_STRING8_SMALL:
    case VOX_XTYPES_TI_STRING16_SMALL:
        w.u8(static_cast<uint8_t>(ti.bound));
        break;
    case VOX_XTYPES_TI_STRING8_LARGE:
    case VOX_XTYPES_TI_STRING16_LARGE:
        w.u32(ti.bound);
        break;
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL:
        writeHeaderOfCollection(w, bundle, ti, form);
        w.u8(static_cast<uint8_t>(ti.bound));
        writeTi(w, bundle, ti.element[0], form);
        break;
    case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE:
        writeHeaderOfCollection(w, bundle, ti, form);
        w.u32(ti.bound);
        writeTi(w, bundle, ti.element[0], form);
        break;
    case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL:
        writeHeaderOfCollection(w, bundle, ti, form);
        w.u32(static_cast<uint32_t>(ti.dims.size()));
        for (uint32_t d : ti.dims) {
            w.u8(static_cast<uint8_t>(d));
        }
        writeTi(w, bundle, ti.element[0], form);
        break;
    case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE:
        writeHeaderOfCollection(w, bundle, ti, form);
        w.u32(static_cast<uint32_t>(ti.dims.size()));
        for (uint32_t d : ti.dims) {
            w.u32(d);
        }
        writeTi(w, bundle, ti.element[0], form);
        break;
    default:
        break;  // primitives and TK_NONE: the discriminator alone
    }
}

void writeTypeObject(Writer &w, const Bundle &bundle, size_t index, uint8_t form)
{
    const Type &t = bundle.types[index];
    const bool complete = form == VOX_XTYPES_EK_COMPLETE;
    uint32_t object = w.beginDelimited();
    w.u8(form);
    w.u8(t.kind);
    w.u16(t.typeFlags);
    uint32_t at = w.beginDelimited();  // header
    switch (t.kind) {
    case VOX_XTYPES_TK_STRUCTURE:
        writeTi(w, bundle, t.related, form);
        if (complete) {
            writeTypeDetail(w, t.name);
        }
        w.endDelimited(at);
        break;
    case VOX_XTYPES_TK_UNION:
    case VOX_XTYPES_TK_ALIAS:
        if (complete) {
            writeTypeDetail(w, t.name);
        }
        w.endDelimited(at);
        at = w.beginDelimited();  // discriminator or alias body
        w.u16(t.relatedFlags);
        writeTi(w, bundle, t.related, form);
        if (complete) {
            // A discriminator carries builtin type annotations (none known here), an alias body
            // builtin member annotations.
            if (t.kind == VOX_XTYPES_TK_ALIAS) {
                writeBuiltinMemberAnnotations(w, t.relatedAnnotations);
            } else {
                w.u8(0);
            }
            w.u8(0);
        }
        w.endDelimited(at);
        break;
    case VOX_XTYPES_TK_ENUM:
        w.u16(t.bitBound);
        if (complete) {
            writeTypeDetail(w, t.name);
        }
        w.endDelimited(at);
        break;
    case VOX_XTYPES_TK_SEQUENCE:
    case VOX_XTYPES_TK_ARRAY:
        if (t.kind == VOX_XTYPES_TK_SEQUENCE) {
            w.u32(t.bound);
            if (complete) {
                w.u8(0);  // optional detail absent
            }
        } else {
            w.u32(static_cast<uint32_t>(t.dims.size()));
            for (uint32_t d : t.dims) {
                w.u32(d);
            }
            if (complete) {
                writeTypeDetail(w, t.name);
            }
        }
        w.endDelimited(at);
        at = w.beginDelimited();  // element
        w.u16(t.relatedFlags);
        writeTi(w, bundle, t.related, form);
        if (complete) {
            writeBuiltinMemberAnnotations(w, t.relatedAnnotations);
            w.u8(0);
        }
        w.endDelimited(at);
        break;
    default:
        w.endDelimited(at);
        break;
    }
    if (t.kind == VOX_XTYPES_TK_STRUCTURE || t.kind == VOX_XTYPES_TK_UNION || t.kind == VOX_XTYPES_TK_ENUM) {
        uint32_t seq = w.beginDelimited();
        w.u32(static_cast<uint32_t>(t.members.size()));
        for (const Member &m : t.members) {
            uint32_t member = w.beginDelimited();
            if (t.kind == VOX_XTYPES_TK_ENUM) {
                w.u32(static_cast<uint32_t>(m.value));
                w.u16(m.flags);
            } else {
                w.u32(m.id);
                w.u16(m.flags);
                writeTi(w, bundle, m.type, form);
                if (t.kind == VOX_XTYPES_TK_UNION) {
                    w.u32(static_cast<uint32_t>(m.labels.size()));
                    for (int32_t label : m.labels) {
                        w.u32(static_cast<uint32_t>(label));
                    }
                }
            }
            writeMemberDetail(w, m, form);
            w.endDelimited(member);
        }
        w.endDelimited(seq);
    }
    w.endDelimited(object);
}

bool computeHashes(Bundle &bundle)
{
    bundle.complete.assign(bundle.types.size(), Hash{});
    bundle.minimal.assign(bundle.types.size(), Hash{});
    for (size_t i = 0; i < bundle.types.size(); ++i) {
        for (uint8_t form : {uint8_t(VOX_XTYPES_EK_COMPLETE), uint8_t(VOX_XTYPES_EK_MINIMAL)}) {
            std::vector<uint8_t> bytes = encode([&](Writer &w) { writeTypeObject(w, bundle, i, form); });
            VOXCdrMD5Context md5;
            uint8_t digest[16];
            VOXCdrMD5_init(&md5);
            VOXCdrMD5_append(&md5, bytes.data(), static_cast<uint32_t>(bytes.size()));
            VOXCdrMD5_finish(&md5, digest);
            Hash &h = form == VOX_XTYPES_EK_COMPLETE ? bundle.complete[i] : bundle.minimal[i];
            std::memcpy(h.data(), digest, h.size());
        }
    }
    return true;
}

void writeBundle(Writer &w, const Bundle &bundle)
{
    uint32_t at = w.beginDelimited();
    writeTi(w, bundle, bundle.root, VOX_XTYPES_EK_COMPLETE);
    uint32_t seq = w.beginDelimited();
    w.u32(static_cast<uint32_t>(bundle.types.size()));
    for (size_t i = 0; i < bundle.types.size(); ++i) {
        writeTypeObject(w, bundle, i, VOX_XTYPES_EK_COMPLETE);
    }
    w.endDelimited(seq);
    w.endDelimited(at);
}

/* ---- Reading -------------------------------------------------------------------------------- */

namespace {

class Reader {
public:
    Reader(const uint8_t *bytes, uint32_t length) : bytes_(bytes), end_(length) {}
    bool ok() const { return ok_; }
    uint32_t pos() const { return pos_; }
    uint32_t end() const { return end_; }
    bool fail() { ok_ = false; return false; }
    bool align(uint32_t a)
    {
        uint32_t pad = (a - pos_ % a) % a;
        return skip(pad);
    }
    bool skip(uint32_t n)
    {
        if (!ok_ || n > end_ - pos_) {
            return fail();
        }
        pos_ += n;
        return true;
    }
    bool u8(uint8_t *v) { const uint8_t *p = take(1); if (p) *v = p[0]; return p != nullptr; }
    bool u16(uint16_t *v)
    {
        const uint8_t *p = align(2) ? take(2) : nullptr;
        if (p) *v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        return p != nullptr;
    }
    bool u32(uint32_t *v)
    {
        const uint8_t *p = align(4) ? take(4) : nullptr;
        if (p) *v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        return p != nullptr;
    }
    bool raw(uint8_t *out, uint32_t n) { const uint8_t *p = take(n); if (p) std::memcpy(out, p, n); return p != nullptr; }
    bool flag(bool *v)
    {
        uint8_t b = 0;
        if (!u8(&b) || b > 1) {
            return fail();
        }
        *v = b != 0;
        return true;
    }
    bool string(std::string *s)
    {
        uint32_t n = 0;
        if (!u32(&n) || n == 0 || n > kMaxNameLength + 1 || n > end_ - pos_) {
            return fail();
        }
        const char *text = reinterpret_cast<const char *>(bytes_ + pos_);
        if (text[n - 1] != 0 || std::memchr(text, 0, n - 1) != nullptr) {
            return fail();
        }
        s->assign(text, n - 1);
        pos_ += n;
        return true;
    }
    // Opens a DHEADER-delimited body: returns the end of the body, the reader's end moved to it.
    bool openDelimited(uint32_t *savedEnd, uint32_t *bodyEnd)
    {
        uint32_t n = 0;
        if (!u32(&n) || n > end_ - pos_) {
            return fail();
        }
        *savedEnd = end_;
        *bodyEnd = pos_ + n;
        end_ = *bodyEnd;
        return true;
    }
    // Closes a body: whatever a newer writer appended is skipped.
    void closeDelimited(uint32_t savedEnd, uint32_t bodyEnd)
    {
        if (ok_) {
            pos_ = bodyEnd;
            end_ = savedEnd;
        }
    }
    bool skipDelimited()
    {
        uint32_t n = 0;
        return u32(&n) && skip(n);
    }
    // An optional member whose content starts with a DHEADER (skipped when present).
    bool skipOptionalDelimited()
    {
        bool present = false;
        return flag(&present) && (!present || skipDelimited());
    }

private:
    const uint8_t *take(uint32_t n)
    {
        if (!ok_ || n > end_ - pos_) {
            fail();
            return nullptr;
        }
        const uint8_t *p = bytes_ + pos_;
        pos_ += n;
        return p;
    }

    const uint8_t *bytes_;
    uint32_t end_;
    uint32_t pos_ = 0;
    bool ok_ = true;
};

struct Decoder {
    Reader &r;
    const std::unordered_map<std::string, int32_t> *byHash;  // original complete hashes; NULL: only
                                                             // skip hashed references

    bool ti(Ti *out, int depth)
    {
        if (depth > kMaxTiDepth || !r.u8(&out->kind)) {
            return r.fail();
        }
        uint8_t small = 0;
        switch (out->kind) {
        case VOX_XTYPES_TK_NONE:
            return true;
        case VOX_XTYPES_TI_STRING8_SMALL:
        case VOX_XTYPES_TI_STRING16_SMALL:
            if (!r.u8(&small)) return false;
            out->bound = small;
            return true;
        case VOX_XTYPES_TI_STRING8_LARGE:
        case VOX_XTYPES_TI_STRING16_LARGE:
            return r.u32(&out->bound);
        case VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL:
        case VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE:
        case VOX_XTYPES_TI_PLAIN_ARRAY_SMALL:
        case VOX_XTYPES_TI_PLAIN_ARRAY_LARGE: {
            uint8_t equivalence = 0;
            if (!r.u8(&equivalence) || equivalence < VOX_XTYPES_EK_MINIMAL || equivalence > VOX_XTYPES_EK_BOTH ||
                !r.u16(&out->elementFlags)) {
                return r.fail();
            }
            if (out->kind == VOX_XTYPES_TI_PLAIN_SEQUENCE_SMALL) {
                if (!r.u8(&small)) return false;
                out->bound = small;
            } else if (out->kind == VOX_XTYPES_TI_PLAIN_SEQUENCE_LARGE) {
                if (!r.u32(&out->bound)) return false;
            } else {
                bool isSmall = out->kind == VOX_XTYPES_TI_PLAIN_ARRAY_SMALL;
                uint32_t count = 0;
                if (!r.u32(&count) || count == 0 || count > (r.end() - r.pos()) / (isSmall ? 1 : 4)) {
                    return r.fail();
                }
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t d = 0;
                    if (isSmall) {
                        if (!r.u8(&small)) return false;
                        d = small;
                    } else if (!r.u32(&d)) {
                        return false;
                    }
                    if (d == 0) {
                        return r.fail();
                    }
                    out->dims.push_back(d);
                }
            }
            out->element.resize(1);
            return ti(&out->element[0], depth + 1);
        }
        case VOX_XTYPES_EK_COMPLETE: {
            std::string h(VOX_XTYPES_EQUIVALENCE_HASH_LENGTH, '\0');
            if (!r.raw(reinterpret_cast<uint8_t *>(h.data()), VOX_XTYPES_EQUIVALENCE_HASH_LENGTH)) {
                return false;
            }
            if (byHash == nullptr) {
                return true;
            }
            auto found = byHash->find(h);
            if (found == byHash->end()) {
                return r.fail();
            }
            out->ref = found->second;
            return true;
        }
        default:
            if (isPrimitiveKind(out->kind)) {
                return true;
            }
            return r.fail();  // minimal hashes, maps, strongly connected components, extensions
        }
    }

    bool typeDetail(std::string *name)
    {
        return r.skipOptionalDelimited() && r.skipOptionalDelimited() && r.string(name);
    }

    bool memberDetail(Member *m)
    {
        return r.string(&m->name) && builtinMemberAnnotations(&m->annotations) && r.skipOptionalDelimited();
    }

    bool annotationValue(AnnotationValue *v)
    {
        if (!r.u8(&v->kind)) {
            return false;
        }
        uint32_t size = annotationValueSize(v->kind);
        if (size > 0) {
            v->bytes.resize(size);
            return r.align(size < 4 ? size : 4) && r.raw(v->bytes.data(), size);
        }
        uint32_t n = 0;
        if (v->kind == VOX_XTYPES_TK_STRING8) {
            // string<128>: length with the terminating zero, which must be the only zero.
            if (!r.u32(&n) || n == 0 || n > kMaxAnnotationString + 1 || n > r.end() - r.pos()) {
                return r.fail();
            }
            v->bytes.resize(n);
            if (!r.raw(v->bytes.data(), n) || v->bytes[n - 1] != 0 ||
                std::memchr(v->bytes.data(), 0, n - 1) != nullptr) {
                return r.fail();
            }
            v->bytes.pop_back();
            return true;
        }
        if (v->kind == VOX_XTYPES_TK_STRING16) {
            // wstring<128>: length in octets, UTF-16 code units.
            if (!r.u32(&n) || n % 2 != 0 || n > 2 * kMaxAnnotationString || n > r.end() - r.pos()) {
                return r.fail();
            }
            v->bytes.resize(n);
            return r.raw(v->bytes.data(), n);
        }
        // Any other discriminator selects the extended value, an appendable structure: skipped,
        // and the value is dropped.
        v->kind = VOX_XTYPES_TK_NONE;
        return r.skipDelimited();
    }

    bool optionalString(bool *present, std::string *s)
    {
        return r.flag(present) && (!*present || r.string(s));
    }

    bool builtinMemberAnnotations(BuiltinMemberAnnotations *a)
    {
        bool present = false;
        uint32_t savedEnd = 0, bodyEnd = 0;
        if (!r.flag(&present) || !present) {
            return r.ok();
        }
        if (!r.openDelimited(&savedEnd, &bodyEnd) || !optionalString(&a->hasUnit, &a->unit)) {
            return false;
        }
        for (AnnotationValue *v : {&a->min, &a->max}) {
            bool has = false;
            if (!r.flag(&has) || (has && !annotationValue(v))) {
                return false;
            }
        }
        // A writer of an older revision may end the structure early: the missing fields are absent.
        if (r.pos() < r.end() && !optionalString(&a->hasHashId, &a->hashId)) {
            return false;
        }
        r.closeDelimited(savedEnd, bodyEnd);
        return r.ok();
    }

    bool typeObject(Type *t)
    {
        uint8_t form = 0;
        uint32_t savedEnd = 0, bodyEnd = 0;
        if (!r.u8(&form) || form != VOX_XTYPES_EK_COMPLETE || !r.u8(&t->kind) || !r.u16(&t->typeFlags) ||
            !r.openDelimited(&savedEnd, &bodyEnd)) {
            return r.fail();
        }
        switch (t->kind) {
        case VOX_XTYPES_TK_STRUCTURE:
            if (!ti(&t->related, 0) || !typeDetail(&t->name)) return false;
            r.closeDelimited(savedEnd, bodyEnd);
            break;
        case VOX_XTYPES_TK_UNION:
        case VOX_XTYPES_TK_ALIAS:
            if (!typeDetail(&t->name)) return false;
            r.closeDelimited(savedEnd, bodyEnd);
            if (!r.openDelimited(&savedEnd, &bodyEnd) || !r.u16(&t->relatedFlags) || !ti(&t->related, 0)) {
                return false;
            }
            // The alias body's builtin member annotations are kept, a discriminator's builtin type
            // annotations (verbatim text) skipped; custom annotations are skipped.
            if (t->kind == VOX_XTYPES_TK_ALIAS ? !builtinMemberAnnotations(&t->relatedAnnotations)
                                               : !r.skipOptionalDelimited()) {
                return false;
            }
            r.closeDelimited(savedEnd, bodyEnd);
            break;
        case VOX_XTYPES_TK_ENUM:
            if (!r.u16(&t->bitBound) || t->bitBound == 0 || t->bitBound > 32 || !typeDetail(&t->name)) {
                return r.fail();
            }
            r.closeDelimited(savedEnd, bodyEnd);
            break;
        case VOX_XTYPES_TK_SEQUENCE:
        case VOX_XTYPES_TK_ARRAY:
            if (t->kind == VOX_XTYPES_TK_SEQUENCE) {
                bool detail = false;
                if (!r.u32(&t->bound) || !r.flag(&detail) || (detail && !typeDetail(&t->name))) return false;
            } else {
                uint32_t count = 0;
                if (!r.u32(&count) || count == 0 || count > (r.end() - r.pos()) / 4) return r.fail();
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t d = 0;
                    if (!r.u32(&d) || d == 0) return r.fail();
                    t->dims.push_back(d);
                }
                if (!typeDetail(&t->name)) return false;
            }
            r.closeDelimited(savedEnd, bodyEnd);
            if (!r.openDelimited(&savedEnd, &bodyEnd) || !r.u16(&t->relatedFlags) || !ti(&t->related, 0) ||
                !builtinMemberAnnotations(&t->relatedAnnotations)) {
                return false;
            }
            r.closeDelimited(savedEnd, bodyEnd);
            break;
        default:
            return r.fail();  // annotations, bitmasks, bitsets, maps
        }
        if (t->kind != VOX_XTYPES_TK_STRUCTURE && t->kind != VOX_XTYPES_TK_UNION && t->kind != VOX_XTYPES_TK_ENUM) {
            return r.ok();
        }
        uint32_t count = 0;
        if (!r.openDelimited(&savedEnd, &bodyEnd) || !r.u32(&count) || count > (r.end() - r.pos()) / 4) {
            return r.fail();
        }
        for (uint32_t i = 0; i < count; ++i) {
            Member m;
            uint32_t memberEnd = 0, memberBodyEnd = 0;
            if (!r.openDelimited(&memberEnd, &memberBodyEnd)) return false;
            if (t->kind == VOX_XTYPES_TK_ENUM) {
                uint32_t value = 0;
                if (!r.u32(&value) || !r.u16(&m.flags)) return false;
                m.value = static_cast<int32_t>(value);
            } else {
                if (!r.u32(&m.id) || !r.u16(&m.flags) || !ti(&m.type, 0)) return false;
                if (t->kind == VOX_XTYPES_TK_UNION) {
                    uint32_t labels = 0;
                    if (!r.u32(&labels) || labels > (r.end() - r.pos()) / 4) return r.fail();
                    for (uint32_t l = 0; l < labels; ++l) {
                        uint32_t label = 0;
                        if (!r.u32(&label)) return false;
                        m.labels.push_back(static_cast<int32_t>(label));
                    }
                }
            }
            if (!memberDetail(&m)) return false;
            r.closeDelimited(memberEnd, memberBodyEnd);
            t->members.push_back(std::move(m));
        }
        r.closeDelimited(savedEnd, bodyEnd);
        return r.ok();
    }
};

void collectRefs(const Ti &ti, std::vector<int32_t> &out)
{
    if (ti.kind == VOX_XTYPES_EK_COMPLETE) {
        out.push_back(ti.ref);
    }
    for (const Ti &e : ti.element) {
        collectRefs(e, out);
    }
}

std::vector<int32_t> refsOf(const Type &t)
{
    std::vector<int32_t> refs;
    collectRefs(t.related, refs);
    for (const Member &m : t.members) {
        collectRefs(m.type, refs);
    }
    return refs;
}

void remap(Ti &ti, const std::vector<int32_t> &newIndex)
{
    if (ti.kind == VOX_XTYPES_EK_COMPLETE) {
        ti.ref = newIndex[ti.ref];
    }
    for (Ti &e : ti.element) {
        remap(e, newIndex);
    }
}

}  // namespace

void fillNameHash(Member &m);

bool readBundle(const uint8_t *bytes, uint32_t length, Bundle &bundle)
{
    Reader r(bytes, length);
    uint32_t savedEnd = 0, bodyEnd = 0, seqEnd = 0, seqBodyEnd = 0, count = 0;
    if (!r.openDelimited(&savedEnd, &bodyEnd)) {
        return false;
    }
    // The root identifier refers to the types listed after it: skip it now, resolve it last.
    uint32_t rootAt = r.pos();
    {
        Decoder skipper{r, nullptr};
        Ti ignored;
        if (!skipper.ti(&ignored, 0)) {
            return false;
        }
    }
    if (!r.openDelimited(&seqEnd, &seqBodyEnd) || !r.u32(&count) || count > (r.end() - r.pos()) / 8) {
        return false;
    }
    // First pass: the byte range and original hash of every TypeObject.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::unordered_map<std::string, int32_t> byHash;
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.align(4)) return false;
        uint32_t start = r.pos();
        if (!r.skipDelimited()) return false;
        ranges.emplace_back(start, r.pos());
        VOXCdrMD5Context md5;
        uint8_t digest[16];
        VOXCdrMD5_init(&md5);
        VOXCdrMD5_append(&md5, bytes + start, r.pos() - start);
        VOXCdrMD5_finish(&md5, digest);
        std::string key(reinterpret_cast<const char *>(digest), VOX_XTYPES_EQUIVALENCE_HASH_LENGTH);
        if (!byHash.emplace(key, static_cast<int32_t>(i)).second) {
            return false;  // the same type twice
        }
    }
    // Second pass: decode each TypeObject within its range.
    std::vector<Type> types(count);
    for (uint32_t i = 0; i < count; ++i) {
        Reader one(bytes, ranges[i].second);
        one.skip(ranges[i].first);
        Decoder d{one, &byHash};
        uint32_t objectEnd = 0, objectBodyEnd = 0;
        if (!one.openDelimited(&objectEnd, &objectBodyEnd) || !d.typeObject(&types[i])) {
            return false;
        }
        for (Member &m : types[i].members) {
            fillNameHash(m);
        }
    }
    Reader rootReader(bytes, bodyEnd);
    rootReader.skip(rootAt);
    Decoder rootDecoder{rootReader, &byHash};
    Ti root;
    if (!rootDecoder.ti(&root, 0)) {
        return false;
    }
    // Order the types dependencies first; a cycle is refused.
    std::vector<int> state(count, 0);  // 0 new, 1 on the path, 2 placed
    std::vector<int32_t> order;
    std::vector<int32_t> newIndex(count, -1);
    std::vector<std::pair<int32_t, size_t>> stack;
    for (uint32_t start = 0; start < count; ++start) {
        if (state[start] != 0) continue;
        stack.emplace_back(static_cast<int32_t>(start), 0);
        state[start] = 1;
        while (!stack.empty()) {
            auto &[node, next] = stack.back();
            std::vector<int32_t> refs = refsOf(types[node]);
            if (next < refs.size()) {
                int32_t dep = refs[next++];
                if (state[dep] == 1) return false;
                if (state[dep] == 0) {
                    state[dep] = 1;
                    stack.emplace_back(dep, 0);
                }
                continue;
            }
            state[node] = 2;
            newIndex[node] = static_cast<int32_t>(order.size());
            order.push_back(node);
            stack.pop_back();
        }
    }
    // Types that differed only in what the reader skips (annotations, appended fields) become the
    // same type: they are merged, so that the bundle writes back without duplicates.
    bundle.types.clear();
    for (int32_t old : order) {
        Type t = std::move(types[old]);
        remap(t.related, newIndex);
        for (Member &m : t.members) {
            remap(m.type, newIndex);
        }
        auto same = std::find(bundle.types.begin(), bundle.types.end(), t);
        newIndex[old] = static_cast<int32_t>(same - bundle.types.begin());
        if (same == bundle.types.end()) {
            bundle.types.push_back(std::move(t));
        }
    }
    remap(root, newIndex);
    bundle.root = std::move(root);
    r.closeDelimited(seqEnd, seqBodyEnd);
    return r.ok() && computeHashes(bundle);
}

void fillNameHash(Member &m)
{
    VOXCdrMD5Context md5;
    uint8_t digest[16];
    VOXCdrMD5_init(&md5);
    VOXCdrMD5_append(&md5, reinterpret_cast<const uint8_t *>(m.name.data()), static_cast<uint32_t>(m.name.size()));
    VOXCdrMD5_finish(&md5, digest);
    std::memcpy(m.nameHash, digest, 4);
}

}  // namespace vox::xtypes
