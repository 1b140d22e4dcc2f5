/* The SQL filter's per-kind sample readers: version 1 encodings (plain CDR for final and appendable
 * types, parameter lists for mutable ones and for optional members) read straight into the
 * filter's image, one handler per kind, without the core's interpreter. They fill exactly the
 * layout the compiler fixed (the same as the interpreter's image), so a compiled filter gives the
 * same answer whichever reader ran.
 *
 * Memory: strings, sequence buffers and referenced values are carved from the image's own blocks,
 * reset before every sample; the record is cleared and given its default values first, so nothing
 * of an earlier sample survives. Every length read from the data is checked against the bytes left
 * before anything is taken, the total taken per sample is bounded, and nesting is bounded. */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "cdr/cdr_stream.h"
#include "common/dds_log.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "sqlfilter/sqlfilter_compiler.h"
#include "sqlfilter/sqlfilter_sample.h"

namespace {

std::atomic<bool> g_legacyImpl{false};
std::atomic<bool> g_legacyInitialization{false};
std::atomic<bool> g_memberSkipDisabled{false};

constexpr int kMaxDepth = 64;
/* The most memory one sample may take besides its record. */
constexpr uint64_t kMaxSampleMemory = 64u * 1024u * 1024u;
constexpr uint32_t kMaxBlock = 0x7ffffbffu;

uint32_t kindOf(const DDS_TypeCode *tc)
{
    return tc->_kind & VOX_CDR_TYPECODE_KIND_MASK;
}

uint32_t alignUp(uint32_t value, uint32_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

const char kEmptyText[1] = {0};
const uint16_t kEmptyWide[1] = {0};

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

/* ---- Plans: the layout facts the readers need, gathered from the compiler once ---------------- */

bool SampleImage::plan(const Compiler &layout, const DDS_TypeCode *tc, int depth)
{
    if (tc == nullptr || depth > kMaxDepth) return false;
    const uint32_t kind = kindOf(tc);
    if (kind != DDS_TK_ALIAS && kind != DDS_TK_ARRAY && kind != DDS_TK_SEQUENCE && kind != DDS_TK_STRUCT &&
        kind != DDS_TK_VALUE && kind != DDS_TK_UNION) {
        return true;
    }
    if (plans_.count(tc) != 0) return true;  // planned, or being planned further up (recursion)
    TypePlan &p = plans_[tc];
    p.kind = kind;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const Layout whole = layout.layoutOf(tc, 0);
    if (!whole.ok) return false;
    p.size = whole.size;
    switch (kind) {
    case DDS_TK_ALIAS:
    case DDS_TK_ARRAY:
    case DDS_TK_SEQUENCE: {
        const DDS_TypeCode *content = DDS_TypeCode_content_type(tc, &ex);
        const Layout c = layout.layoutOf(content, 0);
        if (content == nullptr || !c.ok) return false;
        const DDS_UnsignedLong count =
                kind == DDS_TK_ARRAY ? DDS_TypeCode_element_count(tc, &ex)
                                     : (kind == DDS_TK_SEQUENCE ? DDS_TypeCode_length(tc, &ex) : 0);
        if (ex != DDS_EXCEPTION_NONE) return false;
        // Plan the content before touching `p` again: planning may grow the map.
        if (!plan(layout, content, depth + 1)) return false;
        TypePlan &q = plans_[tc];
        q.content = content;
        q.contentSize = c.size;
        q.count = count;
        return true;
    }
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: {
        const uint32_t extensibility = static_cast<uint32_t>(DDS_TypeCode_extensibility_kind(tc, &ex));
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &ex);
        uint32_t offset = 0;
        if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
            const Layout b = layout.layoutOf(base, 0);
            if (!b.ok || !plan(layout, base, depth + 1)) return false;
            offset = b.size;
        } else {
            base = nullptr;
        }
        ex = DDS_EXCEPTION_NONE;
        const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
        if (ex != DDS_EXCEPTION_NONE) return false;
        std::vector<MemberPlan> members;
        const uint32_t baseSize = offset;
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            MemberPlan m;
            const Layout slot = layout.memberLayout(tc, i, 0);
            m.type = DDS_TypeCode_member_type(tc, i, &ex);
            m.id = DDS_TypeCode_member_id(tc, i, &ex);
            m.optional = !DDS_TypeCode_is_member_required(tc, i, &ex) && !DDS_TypeCode_is_member_key(tc, i, &ex);
            m.reference = layout.isReferenceMember(tc, i);
            if (!slot.ok || m.type == nullptr || ex != DDS_EXCEPTION_NONE) return false;
            if (m.reference) {
                const Layout block = layout.layoutOf(m.type, 0);
                if (!block.ok) return false;
                m.blockSize = block.size;
            }
            offset = alignUp(offset, slot.align);
            m.offset = offset;
            offset += slot.size;
            if (!plan(layout, m.type, depth + 1)) return false;
            members.push_back(std::move(m));
        }
        TypePlan &q = plans_[tc];
        q.extensibility = extensibility;
        q.base = base;
        q.baseSize = baseSize;
        q.members = std::move(members);
        return true;
    }
    case DDS_TK_UNION: {
        const uint32_t extensibility = static_cast<uint32_t>(DDS_TypeCode_extensibility_kind(tc, &ex));
        const DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(tc, &ex);
        const Layout d = layout.layoutOf(discriminator, 0);
        const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
        const DDS_Long defaultIndex = DDS_TypeCode_default_index(tc, &ex);
        if (discriminator == nullptr || !d.ok || ex != DDS_EXCEPTION_NONE) return false;
        uint32_t maxAlign = d.align;
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            maxAlign = std::max(maxAlign, layout.memberLayout(tc, i, 0).align);
        }
        uint32_t offset = alignUp(d.size, maxAlign);
        std::vector<MemberPlan> members;
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            MemberPlan m;
            const Layout slot = layout.memberLayout(tc, i, 0);
            m.type = DDS_TypeCode_member_type(tc, i, &ex);
            m.id = DDS_TypeCode_member_id(tc, i, &ex);
            m.reference = layout.isReferenceMember(tc, i);
            const DDS_UnsignedLong labels = DDS_TypeCode_member_label_count(tc, i, &ex);
            for (DDS_UnsignedLong j = 0; j < labels && ex == DDS_EXCEPTION_NONE; ++j) {
                m.labels.push_back(DDS_TypeCode_member_label(tc, i, j, &ex));
            }
            if (!slot.ok || m.type == nullptr || ex != DDS_EXCEPTION_NONE) return false;
            if (m.reference) {
                const Layout block = layout.layoutOf(m.type, 0);
                if (!block.ok) return false;
                m.blockSize = block.size;
            }
            offset = alignUp(offset, slot.align);
            m.offset = offset;
            offset += slot.size;
            if (!plan(layout, m.type, depth + 1)) return false;
            members.push_back(std::move(m));
        }
        if (!plan(layout, discriminator, depth + 1)) return false;
        TypePlan &q = plans_[tc];
        q.extensibility = extensibility;
        q.content = discriminator;
        q.contentSize = d.size;
        q.defaultIndex = defaultIndex;
        q.members = std::move(members);
        return true;
    }
    default:
        return true;
    }
}

/* ---- The readers ------------------------------------------------------------------------------- */

class LegacyReader {
public:
    LegacyReader(SampleImage &image, VOXCdrStream *stream) : image_(image), stream_(stream) {}

    bool read(const DDS_TypeCode *tc, uint8_t *at) { return value(tc, at, 0); }
    void defaults(const DDS_TypeCode *tc, uint8_t *at, int depth);

    /* A block of the image's memory, zeroed; NULL when the sample's bound is reached. */
    uint8_t *take(uint64_t size, uint32_t alignment);
    void resetMemory();

private:
    const SampleImage::TypePlan *planOf(const DDS_TypeCode *tc) const
    {
        auto it = image_.plans_.find(tc);
        return it == image_.plans_.end() ? nullptr : &it->second;
    }
    bool value(const DDS_TypeCode *tc, uint8_t *at, int depth);
    bool primitive(uint32_t kind, uint8_t *at);
    bool text(const DDS_TypeCode *tc, uint8_t *at);
    bool wideText(const DDS_TypeCode *tc, uint8_t *at);
    bool sequence(const SampleImage::TypePlan &p, uint8_t *at, int depth);
    bool structure(const SampleImage::TypePlan &p, uint8_t *at, int depth);
    bool mutableStructure(const DDS_TypeCode *tc, uint8_t *at, int depth);
    bool unionValue(const SampleImage::TypePlan &p, uint8_t *at, int depth);
    bool member(const SampleImage::MemberPlan &m, uint8_t *at, int depth);
    bool peekLength(uint32_t &length);
    bool discriminator(const DDS_TypeCode *tc, uint8_t *at, int64_t &label);
    const SampleImage::MemberPlan *branch(const SampleImage::TypePlan &p, int64_t label) const;

    SampleImage &image_;
    VOXCdrStream *stream_;
    std::size_t block_ = 0;
    uint32_t used_ = 0;
    uint64_t taken_ = 0;
};

void LegacyReader::resetMemory()
{
    if (image_.trimToSize_ && image_.arena_.size() > 1) {
        image_.arena_.resize(1);
    }
    block_ = 0;
    used_ = 0;
    taken_ = 0;
}

uint8_t *LegacyReader::take(uint64_t size, uint32_t alignment)
{
    if (size == 0) size = 1;
    if (size > kMaxBlock || taken_ + size > kMaxSampleMemory) return nullptr;
    auto &arena = image_.arena_;
    while (block_ < arena.size()) {
        const uint32_t start = alignUp(used_, alignment);
        if (static_cast<uint64_t>(start) + size <= arena[block_].size) {
            used_ = start + static_cast<uint32_t>(size);
            taken_ += size;
            uint8_t *p = arena[block_].bytes.get() + start;
            std::memset(p, 0, static_cast<std::size_t>(size));
            return p;
        }
        ++block_;
        used_ = 0;
    }
    // A new block, twice the last one, at least the first block's size and what is asked for.
    uint64_t want = arena.empty() ? image_.firstBlockSize_ : static_cast<uint64_t>(arena.back().size) * 2;
    want = std::min<uint64_t>(std::max<uint64_t>(want, size + 8), kMaxSampleMemory + 8);
    SampleImage::Block b;
    b.bytes.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(want)]);
    if (b.bytes == nullptr) return nullptr;
    b.size = static_cast<uint32_t>(want);
    arena.push_back(std::move(b));
    block_ = arena.size() - 1;
    used_ = 0;
    return take(size, alignment);
}

/* Default values of a value that may not arrive (a type that ends early is not accepted, so this
 * covers branches and members read only in part): texts empty, enumerations their first
 * enumerator, everything else zero (the record is cleared before). */
void LegacyReader::defaults(const DDS_TypeCode *tc, uint8_t *at, int depth)
{
    if (tc == nullptr || depth > kMaxDepth) return;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    switch (kindOf(tc)) {
    case DDS_TK_STRING: {
        const char *empty = kEmptyText;
        std::memcpy(at, &empty, sizeof empty);
        return;
    }
    case DDS_TK_WSTRING: {
        const uint16_t *empty = kEmptyWide;
        std::memcpy(at, &empty, sizeof empty);
        return;
    }
    case DDS_TK_ENUM: {
        const DDS_Long first = DDS_TypeCode_member_count(tc, &ex) > 0 ? DDS_TypeCode_member_ordinal(tc, 0, &ex) : 0;
        std::memcpy(at, &first, sizeof first);
        return;
    }
    default:
        break;
    }
    const SampleImage::TypePlan *p = planOf(tc);
    if (p == nullptr) return;
    switch (p->kind) {
    case DDS_TK_ALIAS:
        defaults(p->content, at, depth + 1);
        return;
    case DDS_TK_ARRAY:
        for (uint32_t i = 0; i < p->count; ++i) defaults(p->content, at + static_cast<uint64_t>(i) * p->contentSize, depth + 1);
        return;
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        if (p->base != nullptr) defaults(p->base, at, depth + 1);
        for (const SampleImage::MemberPlan &m : p->members) {
            // Optional members stay absent (NULL) until they arrive; references stay NULL.
            if (!m.reference && !m.optional) defaults(m.type, at + m.offset, depth + 1);
        }
        return;
    default:
        return;
    }
}

bool LegacyReader::primitive(uint32_t kind, uint8_t *at)
{
    VOXCdrStream *s = stream_;
    switch (kind) {
    case DDS_TK_BOOLEAN: { uint8_t v = 0; if (!VOXCdrStream_deserializeBoolean(s, &v)) return false; *at = v; return true; }
    case DDS_TK_CHAR: { char v = 0; if (!VOXCdrStream_deserializeChar(s, &v)) return false; std::memcpy(at, &v, 1); return true; }
    case DDS_TK_OCTET: { uint8_t v = 0; if (!VOXCdrStream_deserializeOctet(s, &v)) return false; *at = v; return true; }
    case DDS_TK_SHORT: { int16_t v = 0; if (!VOXCdrStream_deserializeShort(s, &v)) return false; std::memcpy(at, &v, 2); return true; }
    case DDS_TK_USHORT: { uint16_t v = 0; if (!VOXCdrStream_deserializeUnsignedShort(s, &v)) return false; std::memcpy(at, &v, 2); return true; }
    case DDS_TK_WCHAR: { uint16_t v = 0; if (!VOXCdrStream_deserializeWchar(s, &v)) return false; std::memcpy(at, &v, 2); return true; }
    case DDS_TK_LONG: case DDS_TK_ENUM: { int32_t v = 0; if (!VOXCdrStream_deserializeLong(s, &v)) return false; std::memcpy(at, &v, 4); return true; }
    case DDS_TK_ULONG: { uint32_t v = 0; if (!VOXCdrStream_deserializeUnsignedLong(s, &v)) return false; std::memcpy(at, &v, 4); return true; }
    case DDS_TK_FLOAT: { float v = 0; if (!VOXCdrStream_deserializeFloat(s, &v)) return false; std::memcpy(at, &v, 4); return true; }
    case DDS_TK_DOUBLE: { double v = 0; if (!VOXCdrStream_deserializeDouble(s, &v)) return false; std::memcpy(at, &v, 8); return true; }
    case DDS_TK_LONGLONG: { int64_t v = 0; if (!VOXCdrStream_deserializeLongLong(s, &v)) return false; std::memcpy(at, &v, 8); return true; }
    case DDS_TK_ULONGLONG: { uint64_t v = 0; if (!VOXCdrStream_deserializeUnsignedLongLong(s, &v)) return false; std::memcpy(at, &v, 8); return true; }
    case DDS_TK_LONGDOUBLE: {
        uint8_t v[16] = {0};
        if (!VOXCdrStream_deserializeLongDouble(s, v)) return false;
        std::memcpy(at, v, std::min<std::size_t>(sizeof v, sizeof(long double)));
        return true;
    }
    default:
        return false;
    }
}

/* The 32-bit length ahead (strings, sequences) without consuming it; it must fit in what is left. */
bool LegacyReader::peekLength(uint32_t &length)
{
    const VOXCdrStream saved = *stream_;
    const bool ok = VOXCdrStream_deserializeUnsignedLong(stream_, &length) != 0;
    const uint32_t left = ok ? VOXCdrStream_getRemainder(stream_) : 0;
    *stream_ = saved;
    return ok && length <= left;
}

bool LegacyReader::text(const DDS_TypeCode *tc, uint8_t *at)
{
    uint32_t length = 0;
    if (!peekLength(length)) return false;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_UnsignedLong bound = DDS_TypeCode_length(tc, &ex);
    // The received length counts the NUL; the buffer is sized by it, not by the bound.
    uint32_t maximum = length + 1;
    if (bound != 0 && bound < 0x7fffffffu) maximum = std::min<uint32_t>(maximum, bound + 1);
    char *buffer = reinterpret_cast<char *>(take(static_cast<uint64_t>(length) + 1, 1));
    if (buffer == nullptr || !VOXCdrStream_deserializeString(stream_, buffer, maximum)) return false;
    buffer[length] = 0;
    std::memcpy(at, &buffer, sizeof buffer);
    return true;
}

bool LegacyReader::wideText(const DDS_TypeCode *tc, uint8_t *at)
{
    uint32_t octets = 0;
    if (!peekLength(octets)) return false;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_UnsignedLong bound = DDS_TypeCode_length(tc, &ex);
    const uint32_t units = octets / 2;
    uint32_t maximum = units + 1;
    if (bound != 0 && bound < 0x7fffffffu) maximum = std::min<uint32_t>(maximum, bound + 1);
    uint16_t *buffer = reinterpret_cast<uint16_t *>(take((static_cast<uint64_t>(units) + 1) * 2, 2));
    if (buffer == nullptr || !VOXCdrStream_deserializeWstring(stream_, buffer, maximum)) return false;
    buffer[units] = 0;
    std::memcpy(at, &buffer, sizeof buffer);
    return true;
}

bool LegacyReader::sequence(const SampleImage::TypePlan &p, uint8_t *at, int depth)
{
    uint32_t count = 0;
    if (!peekLength(count) || (p.count != 0 && count > p.count)) return false;
    (void) VOXCdrStream_deserializeUnsignedLong(stream_, &count);
    uint8_t *elements = take(static_cast<uint64_t>(count) * p.contentSize, 8);
    if (elements == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *element = elements + static_cast<uint64_t>(i) * p.contentSize;
        defaults(p.content, element, depth + 1);
        if (!value(p.content, element, depth + 1)) return false;
    }
    auto *record = reinterpret_cast<struct DDS_Sequence *>(at);
    std::memset(record, 0, sizeof *record);
    record->_contiguous_buffer = elements;
    record->_maximum = count;
    record->_length = count;
    record->_sequence_init = DDS_SEQUENCE_MAGIC_NUMBER;
    record->_owned = DDS_BOOLEAN_FALSE;
    return true;
}

/* One member into its slot: a reference slot gets a fresh block of the member's type. */
bool LegacyReader::member(const SampleImage::MemberPlan &m, uint8_t *at, int depth)
{
    uint8_t *target = at + m.offset;
    if (m.reference) {
        uint8_t *block = take(m.blockSize, 8);
        if (block == nullptr) return false;
        defaults(m.type, block, depth + 1);
        std::memcpy(target, &block, sizeof block);
        target = block;
    }
    return value(m.type, target, depth + 1);
}

bool LegacyReader::structure(const SampleImage::TypePlan &p, uint8_t *at, int depth)
{
    if (p.base != nullptr) {
        const SampleImage::TypePlan *base = planOf(p.base);
        if (base == nullptr || !structure(*base, at, depth + 1)) return false;
    }
    for (const SampleImage::MemberPlan &m : p.members) {
        if (!m.optional) {
            if (!member(m, at, depth)) return false;
            continue;
        }
        // An optional member travels in a parameter of its own; length 0 means absent.
        uint32_t id = 0;
        uint32_t length = 0;
        VOXCdrStreamParameterState state{};
        VOXBoolean mustUnderstand = VOX_FALSE;
        if (!VOXCdrStream_deserializeParameterHeader(stream_, &id, &length, &state, &mustUnderstand) ||
            id == VOX_CDR_PID_LIST_END) {
            return false;
        }
        if (length != 0) {
            // The member's value may not run past its parameter.
            const uint32_t saved = stream_->_bufferLength;
            const uint64_t end = static_cast<uint64_t>(state._dataStart - stream_->_buffer) + length;
            stream_->_bufferLength = static_cast<uint32_t>(std::min<uint64_t>(end, saved));
            const bool ok = member(m, at, depth);
            stream_->_bufferLength = saved;
            if (!ok) return false;
        }
        if (!VOXCdrStream_moveToNextParameterHeader(stream_, &state, length)) return false;
    }
    return true;
}

/* A mutable type: every member in a parameter, in any order, up to the list end; unknown ids and
 * ignore parameters are passed over. Members of the base types are in the same list. A list
 * without its end marker is taken for cut data and refused. */
bool LegacyReader::mutableStructure(const DDS_TypeCode *tc, uint8_t *at, int depth)
{
    struct Found {
        const SampleImage::MemberPlan *member;
        uint8_t *owner;
    };
    std::vector<std::pair<int32_t, Found>> byId;
    // Base chain first: a base's members sit at the start of the block.
    std::vector<const SampleImage::TypePlan *> chain;
    for (const DDS_TypeCode *t = tc; t != nullptr && chain.size() <= kMaxDepth;) {
        const SampleImage::TypePlan *p = planOf(t);
        if (p == nullptr) return false;
        chain.push_back(p);
        t = p->base;
    }
    for (const SampleImage::TypePlan *p : chain) {
        // The members of p start after its base's part.
        for (const SampleImage::MemberPlan &m : p->members) byId.push_back({m.id, Found{&m, at}});
    }
    while (VOXCdrStream_getRemainder(stream_) > 0) {
        uint32_t id = 0;
        uint32_t length = 0;
        VOXCdrStreamParameterState state{};
        VOXBoolean mustUnderstand = VOX_FALSE;
        if (!VOXCdrStream_deserializeParameterHeader(stream_, &id, &length, &state, &mustUnderstand)) return false;
        if (id == VOX_CDR_PID_LIST_END) {
            return VOXCdrStream_moveToNextParameterHeader(stream_, &state, length) != 0;
        }
        if (id != VOX_CDR_PID_IGNORE) {
            auto it = std::find_if(byId.begin(), byId.end(),
                                   [id](const auto &e) { return static_cast<uint32_t>(e.first) == id; });
            if (it != byId.end()) {
                const uint32_t saved = stream_->_bufferLength;
                const uint64_t end = static_cast<uint64_t>(state._dataStart - stream_->_buffer) + length;
                stream_->_bufferLength = static_cast<uint32_t>(std::min<uint64_t>(end, saved));
                const bool ok = member(*it->second.member, it->second.owner, depth);
                stream_->_bufferLength = saved;
                if (!ok) return false;
            }
        }
        if (!VOXCdrStream_moveToNextParameterHeader(stream_, &state, length)) return false;
    }
    return false;  // no list end: the data was cut
}

bool LegacyReader::discriminator(const DDS_TypeCode *tc, uint8_t *at, int64_t &label)
{
    for (int i = 0; tc != nullptr && i < kMaxDepth && kindOf(tc) == DDS_TK_ALIAS; ++i) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        tc = DDS_TypeCode_content_type(tc, &ex);
    }
    if (tc == nullptr) return false;
    const uint32_t kind = kindOf(tc);
    if (!primitive(kind, at)) return false;
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: label = *at; return true;
    case DDS_TK_SHORT: { int16_t v; std::memcpy(&v, at, 2); label = v; return true; }
    case DDS_TK_USHORT: case DDS_TK_WCHAR: { uint16_t v; std::memcpy(&v, at, 2); label = v; return true; }
    case DDS_TK_LONG: case DDS_TK_ENUM: case DDS_TK_ULONG: { int32_t v; std::memcpy(&v, at, 4); label = v; return true; }
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: { int64_t v; std::memcpy(&v, at, 8); label = v; return true; }
    default: return false;
    }
}

const SampleImage::MemberPlan *LegacyReader::branch(const SampleImage::TypePlan &p, int64_t label) const
{
    for (const SampleImage::MemberPlan &m : p.members) {
        for (int32_t l : m.labels) {
            if (static_cast<int64_t>(l) == label) return &m;
        }
    }
    if (p.defaultIndex >= 0 && static_cast<std::size_t>(p.defaultIndex) < p.members.size()) {
        return &p.members[static_cast<std::size_t>(p.defaultIndex)];
    }
    return nullptr;
}

bool LegacyReader::unionValue(const SampleImage::TypePlan &p, uint8_t *at, int depth)
{
    int64_t label = 0;
    if (p.extensibility != DDS_MUTABLE_EXTENSIBILITY) {
        if (!discriminator(p.content, at, label)) return false;
        const SampleImage::MemberPlan *m = branch(p, label);
        if (m == nullptr) return true;  // no branch selected: only the discriminator
        if (!m->reference) defaults(m->type, at + m->offset, depth + 1);
        return member(*m, at, depth);
    }
    // Mutable: the discriminator's parameter, then the selected branch's, then the list end.
    bool haveDiscriminator = false;
    const SampleImage::MemberPlan *selected = nullptr;
    while (VOXCdrStream_getRemainder(stream_) > 0) {
        uint32_t id = 0;
        uint32_t length = 0;
        VOXCdrStreamParameterState state{};
        VOXBoolean mustUnderstand = VOX_FALSE;
        if (!VOXCdrStream_deserializeParameterHeader(stream_, &id, &length, &state, &mustUnderstand)) return false;
        if (id == VOX_CDR_PID_LIST_END) {
            return haveDiscriminator && VOXCdrStream_moveToNextParameterHeader(stream_, &state, length) != 0;
        }
        if (id != VOX_CDR_PID_IGNORE) {
            bool ok = true;
            if (!haveDiscriminator) {
                ok = discriminator(p.content, at, label);
                haveDiscriminator = true;
                selected = ok ? branch(p, label) : nullptr;
            } else if (selected != nullptr && static_cast<uint32_t>(selected->id) == id) {
                if (!selected->reference) defaults(selected->type, at + selected->offset, depth + 1);
                ok = member(*selected, at, depth);
            }
            if (!ok) return false;
        }
        if (!VOXCdrStream_moveToNextParameterHeader(stream_, &state, length)) return false;
    }
    return false;  // no list end: the data was cut
}

bool LegacyReader::value(const DDS_TypeCode *tc, uint8_t *at, int depth)
{
    if (tc == nullptr || depth > kMaxDepth) return false;
    const uint32_t kind = kindOf(tc);
    switch (kind) {
    case DDS_TK_STRING:
        return text(tc, at);
    case DDS_TK_WSTRING:
        return wideText(tc, at);
    case DDS_TK_ALIAS: case DDS_TK_ARRAY: case DDS_TK_SEQUENCE: case DDS_TK_STRUCT: case DDS_TK_VALUE:
    case DDS_TK_UNION: {
        const SampleImage::TypePlan *p = planOf(tc);
        if (p == nullptr) return false;
        switch (kind) {
        case DDS_TK_ALIAS:
            return value(p->content, at, depth + 1);
        case DDS_TK_ARRAY:
            for (uint32_t i = 0; i < p->count; ++i) {
                if (!value(p->content, at + static_cast<uint64_t>(i) * p->contentSize, depth + 1)) return false;
            }
            return true;
        case DDS_TK_SEQUENCE:
            return sequence(*p, at, depth);
        case DDS_TK_UNION:
            return unionValue(*p, at, depth);
        default:
            return p->extensibility == DDS_MUTABLE_EXTENSIBILITY ? mutableStructure(tc, at, depth)
                                                                 : structure(*p, at, depth);
        }
    }
    default:
        return primitive(kind, at);
    }
}

bool SampleImage::deserializeLegacy(struct VOXCdrStream *stream)
{
    LegacyReader reader(*this, stream);
    reader.resetMemory();
    auto *record = reinterpret_cast<uint8_t *>(legacyStorage_.data());
    std::memset(record, 0, legacyStorage_.size() * sizeof(uint64_t));
    reader.defaults(copy_, record, 0);
    if (reader.read(copy_, record)) return true;
    // Nothing half-read is evaluated: the record goes back to its defaults.
    std::memset(record, 0, legacyStorage_.size() * sizeof(uint64_t));
    reader.defaults(copy_, record, 0);
    return false;
}

}  // namespace redevadi::sqlfilter
