/* The SQL filter's compiler: parser (recursive descent over the scanner's tokens, with a bound on
 * nesting), field and enumerator resolution against the type code, type checks of every
 * comparison, and code generation into the program format that the evaluator runs. */
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_sequence.h"
#include "sqlfilter/sqlfilter_compiler.h"

namespace redevadi::sqlfilter {

namespace {

// Each open parenthesis nests four parser calls (parenthesized, condition, conjunction, unary), so
// this bound limits the stack that an expression can use. Level 1000 is accepted; level 1001 fails
// with "memory exhausted".
constexpr int kMaxNesting = 1000;       /* parentheses and NOT levels */
// Bounds the alias loops and the recursion over nested types, so that a type code that leads back
// to itself cannot be followed without end. layoutOf works at depths 0 to 64 and reports anything
// deeper as not ok.
constexpr int kMaxTypeDepth = 64;       /* nested type codes walked for a layout */
constexpr std::size_t kMaxPathSteps = 256;

bool isAggregate(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

// A failed query yields DDS_TK_NULL, which no aggregate, primitive or alias test accepts. Callers
// can therefore treat an unreadable type code as an unusable type without handling the exception
// code themselves.
DDS_TCKind kindOf(const DDS_TypeCode *tc)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
    return ex == DDS_EXCEPTION_NONE ? kind : DDS_TK_NULL;
}

/* Follows non-pointer aliases. */
const DDS_TypeCode *unaliasPlain(const DDS_TypeCode *tc)
{
    for (int i = 0; tc != nullptr && i < kMaxTypeDepth && kindOf(tc) == DDS_TK_ALIAS; ++i) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // A pointer alias is returned as it stands, because reaching its content takes an extra
        // follow step in the path. Only aliases that leave the storage unchanged may be skipped
        // here.
        if (DDS_TypeCode_is_alias_pointer(tc, &ex)) {
            return tc;
        }
        tc = DDS_TypeCode_content_type(tc, &ex);
    }
    return tc;
}

/* Follows every alias. */
const DDS_TypeCode *unaliasAll(const DDS_TypeCode *tc)
{
    for (int i = 0; tc != nullptr && i < kMaxTypeDepth && kindOf(tc) == DDS_TK_ALIAS; ++i) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        tc = DDS_TypeCode_content_type(tc, &ex);
    }
    return tc;
}

// Rounds up by integer division, so the alignment need not be a power of two. alignUp(5, 4) is (5
// + 3) / 4 * 4 = 8, and alignUp(8, 4) stays 8. Alignments 0 and 1 return the value unchanged,
// which also avoids a division by zero.
uint32_t alignUp(uint32_t value, uint32_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// The character kinds count as strings here, so compare() lets a CHAR or WCHAR member stand
// against a quoted literal, which has the kind STRING.
bool isStringKind(uint32_t kind)
{
    return kind == DDS_TK_CHAR || kind == DDS_TK_STRING || kind == DDS_TK_WCHAR || kind == DDS_TK_WSTRING;
}

// These are the kinds a field may end in when it is compared with a value. Octet arrays are not
// among them, since resolveFieldOnce gives them a kind of their own, and aggregates pass only in a
// comparison with NULL.
bool isPrimitiveKind(uint32_t kind)
{
    switch (kind) {
    case DDS_TK_SHORT: case DDS_TK_LONG: case DDS_TK_USHORT: case DDS_TK_ULONG: case DDS_TK_FLOAT:
    case DDS_TK_DOUBLE: case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: case DDS_TK_ENUM:
    case DDS_TK_STRING: case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: case DDS_TK_LONGDOUBLE:
    case DDS_TK_WCHAR: case DDS_TK_WSTRING:
        return true;
    default:
        return false;
    }
}

/* Relation codes of the grammar and their negations. */
const int kNegatedRelation[8] = {0, 6, 5, 4, 3, 2, 1, 7};

// One row for each name usable after "@". The number is stored in Symbol::meta_field and drives
// the guid_only decision in compare(), while the offset counts from the start of
// DDS_FilterSampleInfo.
struct MetaField {
    const char *longName;
    const char *shortName;
    int number;
    uint32_t offset;
    uint32_t kind;
};

#define DDS_FSI_OFFSET(member) static_cast<uint32_t>(offsetof(struct DDS_FilterSampleInfo, member))
const MetaField kMetaFields[] = {
    {"sample_identity.writer_guid.value", "si.wg.v", 1, DDS_FSI_OFFSET(sample_identity.writer_guid), kKindOctetArray},
    {"sample_identity.sequence_number.high", "si.sn.h", 2, DDS_FSI_OFFSET(sample_identity.sequence_number.high), DDS_TK_LONG},
    {"sample_identity.sequence_number.low", "si.sn.l", 3, DDS_FSI_OFFSET(sample_identity.sequence_number.low), DDS_TK_ULONG},
    {"related_sample_identity.writer_guid.value", "rsi.wg.v", 4, DDS_FSI_OFFSET(related_sample_identity.writer_guid), kKindOctetArray},
    {"related_sample_identity.sequence_number.high", "rsi.sn.h", 5, DDS_FSI_OFFSET(related_sample_identity.sequence_number.high), DDS_TK_LONG},
    {"related_sample_identity.sequence_number.low", "rsi.sn.l", 6, DDS_FSI_OFFSET(related_sample_identity.sequence_number.low), DDS_TK_ULONG},
    {"related_reader_guid.value", "rrg.v", 7, DDS_FSI_OFFSET(related_reader_guid), kKindOctetArray},
    {"related_source_guid.value", "rsg.v", 8, DDS_FSI_OFFSET(related_source_guid), kKindOctetArray},
    {"source_guid.value", "sg.v", 9, DDS_FSI_OFFSET(source_guid), kKindOctetArray},
    {"priority", "py", 10, DDS_FSI_OFFSET(priority), DDS_TK_LONG},
};
#undef DDS_FSI_OFFSET

// These numbers are the rows of kMetaFields whose kind is kKindOctetArray. A GUID row that is
// added or renumbered there has to be matched here, or compare() misjudges guid_only.
bool isGuidMetaField(int field)
{
    return field == 1 || field == 4 || field == 7 || field == 8 || field == 9;
}

// The top four bits of a step's code are its kind: 1 follows pointers, with the count in the low
// 12 bits, and 3 adds an offset. Neighbours of the same one of these kinds merge, so the program
// has fewer steps: 0x1001 twice becomes 0x1002, and offsets 8 and 4 become 12.
void addStep(std::vector<PathStep> &steps, PathStep step)
{
    if (!steps.empty()) {
        PathStep &last = steps.back();
        const int lastKind = last.code >> 12;
        const int kind = step.code >> 12;
        // The sum has to stay below 0xFFF so that the addition cannot carry out of the 12-bit
        // count into the kind bits. When it would not, a second follow step is appended instead.
        if (lastKind == 1 && kind == 1 && (last.code & 0xFFF) + (step.code & 0xFFF) < 0xFFF) {
            last.code = static_cast<uint16_t>(last.code + (step.code & 0xFFF));
            return;
        }
        if (lastKind == 3 && kind == 3) {
            last.offset += step.offset;
            return;
        }
    }
    steps.push_back(step);
}

PathStep followStep()
{
    PathStep step;
    step.code = 0x1001;
    return step;
}

PathStep offsetStep(uint32_t offset)
{
    PathStep step;
    step.code = 0x3000;
    step.offset = static_cast<int32_t>(offset);
    return step;
}

}  // namespace

/* ---- Layout of the generated record ----------------------------------------------------------- */

Layout Compiler::primitiveLayout(uint32_t kind) const
{
    // The indexes of alignment_ are 0 for one-byte kinds, 1 for two-byte kinds, 2 for LONG, ULONG
    // and ENUM, 3 for FLOAT, 4 for DOUBLE, 5 for the 64-bit integers, 6 for LONGDOUBLE and 7 for
    // pointers and sequences. kDefaultAlignment has to keep the same order.
    auto a = [this](int index) { return static_cast<uint32_t>(alignment_[index]); };
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: return {1, a(0), true};
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR: return {2, a(1), true};
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_ENUM: return {4, a(2), true};
    case DDS_TK_FLOAT: return {4, a(3), true};
    case DDS_TK_DOUBLE: return {8, a(4), true};
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: return {8, a(5), true};
    case DDS_TK_LONGDOUBLE: return {static_cast<uint32_t>(sizeof(DDS_LongDouble)), a(6), true};
    case DDS_TK_STRING: case DDS_TK_WSTRING: return {static_cast<uint32_t>(sizeof(void *)), a(7), true};
    case DDS_TK_SEQUENCE: return {static_cast<uint32_t>(sizeof(struct DDS_Sequence)), a(7), true};
    default: return {0, 1, false};
    }
}

// Decides whether the record holds a pointer to the member instead of the member itself. That is
// so for declared pointers and, outside unions, for members that are neither key nor required.
// memberLayout and lookupMember both rely on this answer, so a change moves the offsets of later
// members and alters the follow steps together.
bool Compiler::isReferenceMember(const DDS_TypeCode *owner, uint32_t index) const
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    if (DDS_TypeCode_is_member_pointer(owner, index, &ex)) {
        return true;
    }
    DDS_TCKind ownerKind = kindOf(owner);
    if (ownerKind == DDS_TK_UNION) {
        return false;
    }
    ex = DDS_EXCEPTION_NONE;
    // A query that fails counts as "stored in place", just as a key or required member does.
    if (DDS_TypeCode_is_member_key(owner, index, &ex) || DDS_TypeCode_is_member_required(owner, index, &ex) ||
        ex != DDS_EXCEPTION_NONE) {
        return false;
    }
    // A string is already a pointer in the record, so an optional string gets no second level of
    // indirection. It can still be compared with NULL, because resolveFieldOnce admits string
    // kinds separately.
    DDS_TCKind kind = kindOf(unaliasAll(DDS_TypeCode_member_type(owner, index, &ex)));
    return kind != DDS_TK_STRING && kind != DDS_TK_WSTRING;
}

Layout Compiler::memberLayout(const DDS_TypeCode *owner, uint32_t index, int depth) const
{
    if (isReferenceMember(owner, index)) {
        return {static_cast<uint32_t>(sizeof(void *)), alignment_[7], true};
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    return layoutOf(DDS_TypeCode_member_type(owner, index, &ex), depth + 1);
}

// Computes size and alignment as the generated record has them, recursing through aliases, arrays
// and aggregates. Sizes are summed in 64 bits and refused above 0x7FFFFFFF, because a path step
// keeps its offset in a signed 32-bit field. A result that is not ok has size 0 and must not be
// used for an offset.
Layout Compiler::layoutOf(const DDS_TypeCode *tc, int depth) const
{
    if (tc == nullptr || depth > kMaxTypeDepth) {
        return {0, 1, false};
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = kindOf(tc);
    switch (kind) {
    case DDS_TK_ALIAS:
        if (DDS_TypeCode_is_alias_pointer(tc, &ex)) {
            return {static_cast<uint32_t>(sizeof(void *)), alignment_[7], true};
        }
        return layoutOf(DDS_TypeCode_content_type(tc, &ex), depth + 1);
    case DDS_TK_ARRAY: {
        Layout element = layoutOf(DDS_TypeCode_content_type(tc, &ex), depth + 1);
        uint64_t count = DDS_TypeCode_element_count(tc, &ex);
        // Both factors come from 32-bit values, so the 64-bit product cannot wrap before the limit
        // is tested.
        uint64_t size = count * element.size;
        if (!element.ok || size > 0x7FFFFFFFu) {
            return {0, 1, false};
        }
        return {static_cast<uint32_t>(size), element.align, true};
    }
    case DDS_TK_STRUCT: case DDS_TK_VALUE: case DDS_TK_SPARSE: {
        uint64_t offset = 0;
        uint32_t maxAlign = 1;
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &ex);
        // The base type's part comes first, with its own tail padding included, and the type's own
        // members start after it.
        if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
            Layout b = layoutOf(base, depth + 1);
            if (!b.ok) return b;
            offset = b.size;
            maxAlign = std::max(maxAlign, b.align);
        }
        ex = DDS_EXCEPTION_NONE;
        uint32_t count = DDS_TypeCode_member_count(tc, &ex);
        for (uint32_t i = 0; i < count; ++i) {
            Layout m = memberLayout(tc, i, depth);
            if (!m.ok) return m;
            // Example with the default alignments and members stored in place: an octet, a long
            // and a short. The octet ends at 1, the long moves up to 4 and ends at 8, the short
            // ends at 10, and the final rounding to the alignment 4 makes the size 12.
            offset = alignUp(static_cast<uint32_t>(offset), m.align) + static_cast<uint64_t>(m.size);
            maxAlign = std::max(maxAlign, m.align);
            if (offset > 0x7FFFFFFFu) return {0, 1, false};
        }
        return {alignUp(static_cast<uint32_t>(offset), maxAlign), maxAlign, true};
    }
    case DDS_TK_UNION: {
        Layout disc = layoutOf(DDS_TypeCode_discriminator_type(tc, &ex), depth + 1);
        if (!disc.ok) return disc;
        uint32_t maxAlign = disc.align;
        uint32_t count = DDS_TypeCode_member_count(tc, &ex);
        // All member layouts are collected first, because the start of the member area depends on
        // the largest alignment among the discriminator and every member.
        std::vector<Layout> members;
        for (uint32_t i = 0; i < count; ++i) {
            Layout m = memberLayout(tc, i, depth);
            if (!m.ok) return m;
            maxAlign = std::max(maxAlign, m.align);
            members.push_back(m);
        }
        // Union members lie one after the other and do not share storage. With a long
        // discriminator, a double and a short under the default alignments, the area starts at 8,
        // the double takes 8 to 16, the short 16 to 18, and the size is rounded up to 24.
        uint64_t offset = alignUp(disc.size, maxAlign);
        for (const Layout &m : members) {
            offset = alignUp(static_cast<uint32_t>(offset), m.align) + static_cast<uint64_t>(m.size);
            if (offset > 0x7FFFFFFFu) return {0, 1, false};
        }
        return {alignUp(static_cast<uint32_t>(offset), maxAlign), maxAlign, true};
    }
    default:
        return primitiveLayout(kind);
    }
}

/* ---- Errors ------------------------------------------------------------------------------------ */

void Compiler::fail(int code, std::size_t position, const char *format, ...)
{
    // The first failure wins. Later ones, often mere consequences of it as the parser unwinds,
    // neither replace the code, position and message nor add a log line. Since parse(),
    // parseParameterString() and generateCode() all stop on a set error, a failed compiler stays
    // failed.
    if (error_ != 0) {
        return;
    }
    error_ = code;
    errorPosition_ = static_cast<int32_t>(std::min<std::size_t>(position, 0x7FFFFFFF));
    char text[sizeof(message_)];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::snprintf(message_, sizeof(message_), "%s", text);
    // The 32 extra bytes hold the suffix, which needs at most 12 characters before the number, 10
    // digits, a parenthesis and the terminator.
    char line[sizeof(message_) + 32];
    std::snprintf(line, sizeof(line), "%s (at offset %d)", text, errorPosition_);
    DDSLog_exceptionFor(operation_ != nullptr ? operation_ : __func__, DDS_SUBMODULE_MASK_SQLFILTER,
                        DDS_LOG_SQLFILTER_MESSAGE_s, line);
}

/* ---- Symbols ----------------------------------------------------------------------------------- */

uint32_t Compiler::addConstant(const void *bytes, std::size_t length, bool terminate)
{
    // The pool is a vector of 64-bit words, so each constant starts at a multiple of 8. The result
    // is a byte offset and not a pointer, because a later constant may make the vector move its
    // storage.
    const std::size_t offset = program_->constants.size() * sizeof(uint64_t);
    const std::size_t total = length + (terminate ? 1 : 0);
    // Rounds up to whole words filled with zeros, and those zeros also supply the terminator. Five
    // characters with a terminator take 6 bytes and one word; eight characters take 9 bytes and
    // two words. An empty constant without a terminator still gets one word.
    program_->constants.resize(program_->constants.size() + (total + 7) / 8 + (total == 0 ? 1 : 0), 0);
    if (length > 0) {
        std::memcpy(reinterpret_cast<char *>(program_->constants.data()) + offset, bytes, length);
    }
    return static_cast<uint32_t>(offset);
}

// The characters are kept twice: in the program's constants for the evaluator, and in text for the
// compiler, which needs them to look up an enumerator and to measure a LIKE or MATCH pattern.
Symbol Compiler::stringSymbol(std::size_t start, std::size_t end)
{
    Symbol s;
    s.kind = DDS_TK_STRING;
    s.literal = true;
    s.mode = kModeConstant;
    s.value = addConstant(text_.data() + start, end - start, true);
    s.text.assign(text_, start, end - start);
    return s;
}

// Turns the digits between the parentheses of a hex literal into octets, skipping spaces and tabs
// anywhere, even within a pair. Positions are indexes into text_, so an error points at the
// offending character of the expression.
bool Compiler::hexSymbol(std::size_t start, std::size_t end, Symbol &out)
{
    std::vector<uint8_t> octets;
    int digits = 0;
    int firstDigit = 0;
    for (std::size_t i = start; i < end; ++i) {
        char c = text_[i];
        if (c == ' ' || c == '\t') continue;
        int value;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        else {
            fail(-1, i, "invalid character in hex literal");
            return false;
        }
        // The first digit of a pair fills the high half and the second the low half. An odd number
        // of digits therefore leaves the low half of the last octet zero: ABC gives AB C0.
        if (digits % 2 == 0) octets.push_back(static_cast<uint8_t>(value << 4));
        else octets.back() = static_cast<uint8_t>(octets.back() | value);
        if (digits == 0) firstDigit = value;
        ++digits;
    }
    if (digits == 0) {
        fail(-1, start, "empty hex literal");
        return false;
    }
    // A single digit is shorthand for a whole 16-octet value with that digit in every half octet:
    // F gives sixteen octets of FF. Two digits or more are taken literally and may give any
    // length.
    if (digits == 1) {
        octets.assign(16, static_cast<uint8_t>(firstDigit << 4 | firstDigit));
    }
    out = Symbol();
    out.kind = kKindOctetArray;
    out.literal = true;
    out.mode = kModeConstant;
    out.length = static_cast<int32_t>(octets.size());
    out.value = addConstant(octets.data(), octets.size(), false);
    return true;
}

// Hands out a copy of an entry that parseParameterString filled, so the parameter string has to be
// parsed before an expression that refers to %0, %1 and so on. An index inside the range is still
// refused when its entry was never marked valid, as happens to %1 after "1::3".
bool Compiler::parameterSymbol(int index, std::size_t position, Symbol &out)
{
    if (index > highestParameter_ || index < 0 || !parameters_[static_cast<std::size_t>(index)].valid) {
        fail(-7, position, "parameter %%%d is not given", index);
        return false;
    }
    out = parameters_[static_cast<std::size_t>(index)];
    return true;
}

/* Parameters: the texts joined by ":", each a single literal; a second literal before the next ":"
 * replaces the first. The failure names the parameter at which parsing stopped. */
bool Compiler::parseParameterString(const char *value, int32_t *count)
{
    // The output is set before any check, so every refusal leaves a defined number in it. A null
    // or empty string is accepted and clears what was parsed before, after which any reference to
    // a parameter fails.
    if (count != nullptr) *count = 0;
    if (error_ != 0) return false;
    parameters_.clear();
    highestParameter_ = -1;
    if (value == nullptr || value[0] == '\0') return true;
    const std::string text(value);
    Scanner scanner(text);
    std::size_t index = 0;
    std::size_t start = 0;              /* where the current parameter's text begins */
    parameters_.assign(1, Symbol());
    // Logs the text of the parameter concerned and records its index. The closing colon is
    // searched for from the failing position, not from the parameter's start, so that a colon
    // inside an earlier quoted part does not cut the text short.
    auto refuse = [&](std::size_t position) {
        std::size_t end = text.find(':', std::max(position, start));
        const std::string parameter = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        DDSLog_exceptionFor(operation_ != nullptr ? operation_ : __func__, DDS_SUBMODULE_MASK_SQLFILTER,
                            DDS_LOG_SQLFILTER_PARAMETER_STRING_ERROR_s, parameter.c_str());
        fail(-13, position, "parameter %d is not a single literal", static_cast<int>(index));
        if (count != nullptr) *count = static_cast<int32_t>(index);
        return false;
    };
    /* Every token takes at least one character, and the end token ends the loop. */
    for (std::size_t steps = 0; steps <= text.size() + 1; ++steps) {
        const Lexeme lex = scanner.next();
        if (lex.token == Token::End) break;
        if (lex.token == Token::Colon) {
            // A colon opens the next entry even when none was written to the current one. That
            // keeps the numbering: in "1::3" the 3 is parameter 2, and entry 1 exists but is not
            // valid.
            ++index;
            start = lex.position + 1;
            parameters_.emplace_back();
            continue;
        }
        Symbol s;
        s.parameter = true;
        switch (lex.token) {
        // Going through uint32_t clears the upper half of the 64-bit value instead of extending
        // the sign: -1 is stored as 0x00000000FFFFFFFF. The same form is used for integers in the
        // expression and for enumerators, so a reader has to take the low 32 bits according to the
        // kind.
        case Token::Integer: s.kind = DDS_TK_LONG; s.value = static_cast<uint32_t>(lex.i32); break;
        case Token::LongInteger: s.kind = DDS_TK_LONGLONG; s.value = static_cast<uint64_t>(lex.i64); break;
        case Token::Float: s.kind = DDS_TK_DOUBLE; std::memcpy(&s.value, &lex.f64, 8); break;
        case Token::True: s.kind = DDS_TK_BOOLEAN; s.value = 1; break;
        case Token::False: s.kind = DDS_TK_BOOLEAN; s.value = 0; break;
        case Token::Null: s.kind = DDS_TK_NULL; break;
        case Token::StringStart: {
            const Lexeme end = scanner.next();
            if (end.token != Token::StringEnd) return refuse(lex.position);
            s.kind = DDS_TK_STRING;
            s.mode = kModeConstant;
            // The text runs from the position of StringStart to that of StringEnd. It is kept
            // beside the constant because compare() may have to resolve it as an enumerator's
            // name.
            s.text = text.substr(lex.position, end.position - lex.position);
            s.value = addConstant(s.text.data(), s.text.size(), true);
            break;
        }
        default:
            return refuse(lex.position);
        }
        s.valid = true;
        parameters_.back() = s;
    }
    // Set only after the whole string has been accepted. On success the count is the index of the
    // last parameter: "1:2:3" reports 2, and a single parameter reports 0.
    highestParameter_ = static_cast<int>(index);
    if (count != nullptr) *count = static_cast<int32_t>(index);
    return true;
}

/* ---- Field resolution -------------------------------------------------------------------------- */

bool Compiler::lookupMember(const DDS_TypeCode *owner, const std::string &name, MemberHit &hit, int depth)
{
    // Finds a member by name and builds the steps from the start of the owner to it. The running
    // offset repeats the placement rules of layoutOf, so the two have to change together;
    // otherwise nested members would be read from the wrong place.
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = kindOf(owner);
    if (!isAggregate(kind) || depth > kMaxTypeDepth) {
        return false;
    }
    uint64_t offset = 0;
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(owner, &ex);
        if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
            // The base type is searched first. Because its part lies at offset 0 of the derived
            // record, steps found within it are valid unchanged, and a name that occurs in both
            // resolves to the base's member.
            if (lookupMember(unaliasPlain(base), name, hit, depth + 1)) {
                return true;
            }
            hit.steps.clear();
            // The type's own members start after the whole base part, so the running offset begins
            // at the size of the base.
            offset = layoutOf(base, 0).size;
        }
    }
    ex = DDS_EXCEPTION_NONE;
    const uint32_t count = DDS_TypeCode_member_count(owner, &ex);
    uint32_t unionArea = 0;
    if (kind == DDS_TK_UNION) {
        const DDS_TypeCode *disc = DDS_TypeCode_discriminator_type(owner, &ex);
        Layout discLayout = layoutOf(disc, 0);
        // The discriminator lies at offset 0 of the union, so this hit carries no steps and needs
        // no label test.
        if (name == "_d") {
            hit.index = -1;
            hit.type = disc;
            hit.reference = false;
            hit.key = false;
            return true;
        }
        uint32_t maxAlign = discLayout.align;
        for (uint32_t i = 0; i < count; ++i) maxAlign = std::max(maxAlign, memberLayout(owner, i, 0).align);
        // The same start of the member area as in layoutOf: the discriminator's size rounded up to
        // the largest alignment of the union.
        unionArea = alignUp(discLayout.size, maxAlign);
        offset = unionArea;
    }
    for (uint32_t i = 0; i < count; ++i) {
        Layout m = memberLayout(owner, i, 0);
        offset = alignUp(static_cast<uint32_t>(offset), m.align);
        ex = DDS_EXCEPTION_NONE;
        const char *memberName = DDS_TypeCode_member_name(owner, i, &ex);
        if (memberName != nullptr && name == memberName) {
            hit.index = static_cast<int32_t>(i);
            hit.type = DDS_TypeCode_member_type(owner, i, &ex);
            hit.reference = isReferenceMember(owner, i);
            hit.key = DDS_TypeCode_is_member_key(owner, i, &ex) != 0;
            if (kind == DDS_TK_UNION) {
                // The path moves to the start of the member area, tests the discriminator there,
                // and only then goes on to the member. For a short at offset 16 in a union whose
                // area starts at 8, the steps are offset 8, test, offset 8.
                addStep(hit.steps, offsetStep(unionArea));
                UnionTable table;
                const DDS_TypeCode *disc = unaliasAll(DDS_TypeCode_discriminator_type(owner, &ex));
                table.discriminator_kind = kindOf(disc);
                table.default_index = DDS_TypeCode_default_index(owner, &ex);
                // The labels of all members go into the table, not just those of the member named,
                // since a default member is selected when the discriminator matches no label at
                // all.
                for (uint32_t j = 0; j < count; ++j) {
                    uint32_t labels = DDS_TypeCode_member_label_count(owner, j, &ex);
                    for (uint32_t k = 0; k < labels; ++k) {
                        table.labels.emplace_back(DDS_TypeCode_member_label(owner, j, k, &ex), static_cast<int32_t>(j));
                    }
                }
                program_->unions.push_back(std::move(table));
                // Kind 4 is the union test. It records the distance back to the discriminator in
                // aux, the discriminator's kind in offset, the index of the table in info, and the
                // member that has to be selected in member_index.
                PathStep test;
                test.code = 0x4000;
                test.aux = static_cast<uint16_t>(std::min<uint32_t>(unionArea, 0xFFFF));
                test.offset = static_cast<int32_t>(program_->unions.back().discriminator_kind);
                test.info = static_cast<int32_t>(program_->unions.size() - 1);
                test.member_index = static_cast<int32_t>(i);
                test.is_default = program_->unions.back().default_index == static_cast<int32_t>(i) ? 1 : 0;
                hit.steps.push_back(test);
                addStep(hit.steps, offsetStep(static_cast<uint32_t>(offset) - unionArea));
            } else {
                addStep(hit.steps, offsetStep(static_cast<uint32_t>(offset)));
            }
            return true;
        }
        offset += m.size;
    }
    return false;
}

// Tells a nested type that names keys from one that does not. In the latter, resolveFieldOnce
// treats every member as part of the key when the enclosing member is a key.
bool Compiler::typeHasKey(const DDS_TypeCode *tc) const
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    if (!isAggregate(kindOf(tc))) return false;
    uint32_t count = DDS_TypeCode_member_count(tc, &ex);
    for (uint32_t i = 0; i < count; ++i) {
        if (DDS_TypeCode_is_member_key(tc, i, &ex)) return true;
    }
    return false;
}

/* A field named again resolves as it did the first time: an expression that names one member
 * many times walks the type once (and adds its union tables once). */
bool Compiler::resolveField(std::size_t start, std::size_t end, bool nullFlag, Symbol &out)
{
    // There are two caches because the same name can succeed in a comparison with NULL and fail in
    // an ordinary one, or the other way round. Only successes are stored; a failure sets the error
    // and ends the compilation anyway.
    auto &cache = resolved_[nullFlag ? 1 : 0];
    std::string name = text_.substr(start, end - start);
    const auto found = cache.find(name);
    if (found != cache.end()) {
        out = found->second;
        return true;
    }
    // The lookup goes through the callback of the settings, which receives the name as two
    // pointers into text_ and this view as its way back to the compiler. The view lives on the
    // stack and is valid only during the call.
    DDS_SqlFilterDynamicType view{this};
    DDS_SqlFilterSymbol *symbol = qos_.symbol_lookup(text_.data() + start, text_.data() + end, &view,
                                                     nullFlag ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    if (symbol == nullptr) {
        // A callback may return null without reporting anything, so a general error is recorded in
        // that case. One that it did set is more precise and is kept.
        if (error_ == 0) fail(-15, start, "Invalid symbol");
        return false;
    }
    // The symbol has to be copied out before the callback's counterpart releases it. Each non-null
    // result of symbol_lookup is passed to symbol_free exactly once.
    out = symbol->symbol;
    qos_.symbol_free(symbol);
    cache.emplace(std::move(name), out);
    return true;
}

bool Compiler::resolveFieldOnce(std::size_t start, std::size_t end, bool nullFlag, Symbol &out)
{
    const std::string name = text_.substr(start, end - start);
    const char *shown = name.c_str();
    out = Symbol();
    out.mode = kModePath;
    if (!name.empty() && name[0] == '@') {
        const std::string meta = name.substr(1);
        for (const MetaField &field : kMetaFields) {
            if (meta == field.longName || meta == field.shortName) {
                // A path starts at a pair of pointers: ordinary fields follow the first one, to
                // the sample, while meta fields step over it and follow the second, to the
                // DDS_FilterSampleInfo.
                addStep(out.steps, offsetStep(static_cast<uint32_t>(sizeof(void *))));
                addStep(out.steps, followStep());
                addStep(out.steps, offsetStep(field.offset));
                out.kind = field.kind;
                out.length = field.kind == kKindOctetArray ? 16 : 0;
                out.meta_field = field.number;
                // A meta field is not part of the key, so compare() clears key_only for a filter
                // that uses one.
                out.key_member = -1;
                if (nullFlag) {
                    fail(-15, start, "symbol starting with [%s] cannot be compared to null", shown);
                    return false;
                }
                return true;
            }
        }
        fail(-15, start, "member starting with [%s] not found", shown);
        return false;
    }
    // From here the name is read from left to right. current is the type reached so far and
    // out.steps the way to it; each member name or index extends both, and aliases are unwound at
    // once so that the next part sees the real type.
    addStep(out.steps, followStep());
    std::vector<std::string> descents;  /* member names, "" for an element of an array or sequence */
    const DDS_TypeCode *current = unaliasPlain(type_);
    // Stays -1 until the first member decides it, then holds 1 while everything named so far
    // belongs to the key. Once it is 0 it stays 0.
    int key = -1;
    bool reference = false;
    bool named = false;
    std::size_t i = 0;
    while (i < name.size() && name[i] != ' ') {
        const char c = name[i];
        if (c == '.') {
            if (!named || !isAggregate(kindOf(current))) {
                fail(-15, start, "symbol starting with [%s] is not a union or struct", shown);
                return false;
            }
            ++i;
            continue;
        }
        if (c == '[' || c == '(') {
            const DDS_TypeCode *plain = current;
            DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
            const DDS_TCKind kind = kindOf(plain);
            // Reads one index with i on the opening bracket and leaves i behind the number and any
            // blanks, where the caller expects the closing bracket. It returns false when there
            // was no number to read.
            auto readIndex = [&](long &index) -> bool {
                ++i; /* the bracket */
                while (i < name.size() && (name[i] == ' ' || name[i] == '\t')) ++i;
                // The base is chosen here and not left to strtol, which would take a leading zero
                // as octal: 010 means 10, and 0x10 means 16.
                int base = 10;
                if (i + 1 < name.size() && name[i] == '0' && (name[i + 1] == 'x' || name[i + 1] == 'X')) base = 16;
                const char *begin = name.c_str() + i;
                char *stop = nullptr;
                index = std::strtol(begin, &stop, base);
                i += static_cast<std::size_t>(stop - begin);
                while (i < name.size() && (name[i] == ' ' || name[i] == '\t')) ++i;
                return stop != begin;
            };
            if (kind == DDS_TK_ARRAY) {
                // An array needs one bracketed index for each of its dimensions, and every index
                // is checked while compiling. The array's extent is fixed, so nothing has to be
                // tested for it when a sample arrives.
                const uint32_t dims = DDS_TypeCode_array_dimension_count(plain, &ex);
                uint64_t flat = 0;
                for (uint32_t d = 0; d < dims; ++d) {
                    const uint32_t dim = DDS_TypeCode_array_dimension(plain, d, &ex);
                    if (i >= name.size() || (name[i] != '[' && name[i] != '(')) {
                        fail(-15, start, "] missing on array index");
                        return false;
                    }
                    long index = 0;
                    bool read = readIndex(index);
                    if (!read || index < 0 || static_cast<uint64_t>(index) >= dim) {
                        fail(-15, start, "index < 0 || index > %d", static_cast<int>(dim) - 1);
                        return false;
                    }
                    if (i >= name.size() || (name[i] != ']' && name[i] != ')')) {
                        fail(-15, start, "] missing on array index");
                        return false;
                    }
                    ++i;
                    // Flattens the indexes with the last dimension varying fastest. For dimensions
                    // 3 and 4, the index [1][2] gives (0 * 3 + 1) * 4 + 2 = 6, and with elements
                    // of 8 bytes the offset is 48.
                    flat = flat * dim + static_cast<uint64_t>(index);
                }
                const DDS_TypeCode *element = DDS_TypeCode_content_type(plain, &ex);
                Layout el = layoutOf(element, 0);
                uint64_t offset = flat * el.size;
                if (!el.ok || offset > 0x7FFFFFFFu) {
                    fail(-19, start, "invalid memory access");
                    return false;
                }
                addStep(out.steps, offsetStep(static_cast<uint32_t>(offset)));
                current = element;
                descents.emplace_back();
            } else if (kind == DDS_TK_SEQUENCE) {
                // The bound only limits what may be written in the expression. The sample's
                // current length can be smaller, which is why the path also gets a test step that
                // carries the index.
                const uint32_t bound = DDS_TypeCode_length(plain, &ex);
                if (bound == 0 || bound > 0x7FFFFFFFu) {
                    fail(-15, start, "TypeCode length is 0.");
                    return false;
                }
                long index = 0;
                bool read = readIndex(index);
                if (!read || index < 0 || static_cast<uint64_t>(index) >= bound) {
                    fail(-15, start, "sequence length out of range: %ld > %d", index, static_cast<int>(bound) - 1);
                    return false;
                }
                if (i >= name.size() || (name[i] != ']' && name[i] != ')')) {
                    fail(-15, start, "] missing on array index");
                    return false;
                }
                ++i;
                const DDS_TypeCode *element = DDS_TypeCode_content_type(plain, &ex);
                Layout el = layoutOf(element, 0);
                uint64_t offset = static_cast<uint64_t>(index) * el.size;
                if (!el.ok || offset > 0x7FFFFFFFu) {
                    fail(-19, start, "invalid memory access");
                    return false;
                }
                // The order matters: the test works on the DDS_Sequence itself, so it comes before
                // the step that loads _contiguous_buffer and leaves the sequence for its elements.
                // The last step then adds index times element size.
                PathStep test;
                test.code = 0x6000;
                test.member_index = static_cast<int32_t>(index);
                out.steps.push_back(test);
                PathStep load;
                load.code = 0x2001;
                load.aux = static_cast<uint16_t>(offsetof(struct DDS_Sequence, _contiguous_buffer));
                out.steps.push_back(load);
                addStep(out.steps, offsetStep(static_cast<uint32_t>(offset)));
                current = element;
                descents.emplace_back();
            } else {
                fail(-15, start, "Neither array or sequence being indexed");
                return false;
            }
            // The null test refers to the last part of the name, so what was known about the
            // enclosing member is dropped when an element of it is selected.
            reference = false;
            /* Unwind the element type. */
            for (int a = 0; current != nullptr && a < kMaxTypeDepth && kindOf(current) == DDS_TK_ALIAS; ++a) {
                if (DDS_TypeCode_is_alias_pointer(current, &ex)) addStep(out.steps, followStep());
                current = DDS_TypeCode_content_type(current, &ex);
            }
            named = true;
            continue;
        }
        /* A member name. */
        std::size_t j = i;
        while (j < name.size() && name[j] != '.' && name[j] != '[' && name[j] != '(' && name[j] != ' ') ++j;
        const std::string member = name.substr(i, j - i);
        if (named && !isAggregate(kindOf(current))) {
            fail(-15, start, "symbol starting with [%s] is not a union or struct", shown);
            return false;
        }
        MemberHit hit;
        const DDS_TypeCode *owner = current;
        if (!lookupMember(owner, member, hit, 0)) {
            fail(-15, start, "member starting with [%s] not found", shown);
            return false;
        }
        for (const PathStep &step : hit.steps) addStep(out.steps, step);
        descents.push_back(member);
        // A member of a key member is itself a key if it is marked so, or if its type marks no key
        // at all. With a key member id whose type marks only a, id.a is a key and id.b is not; if
        // the type marks none, both are.
        if (key == -1) key = hit.key ? 1 : 0;
        else if (key == 1) key = (hit.key || !typeHasKey(owner)) ? 1 : 0;
        reference = hit.reference;
        current = hit.type;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // The follow step for a member stored by pointer comes before those of its aliases, as the
        // record's pointer is met before anything in the member's type.
        if (reference) addStep(out.steps, followStep());
        for (int a = 0; current != nullptr && a < kMaxTypeDepth && kindOf(current) == DDS_TK_ALIAS; ++a) {
            // Every pointer alias on the way adds one more follow step and makes the member
            // comparable with NULL. Plain aliases only replace the type.
            if (DDS_TypeCode_is_alias_pointer(current, &ex)) {
                addStep(out.steps, followStep());
                reference = true;
            }
            current = DDS_TypeCode_content_type(current, &ex);
        }
        named = true;
        i = j;
        if (out.steps.size() > kMaxPathSteps) {
            fail(-19, start, "member path too long");
            return false;
        }
    }
    if (!named || current == nullptr) {
        fail(-15, start, "member starting with [%s] not found", shown);
        return false;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    uint32_t kind = kindOf(current);
    // A comparison with NULL makes sense only where the sample can hold a null pointer: members
    // reached through a pointer, and strings. A plain LONG member is refused here, before any code
    // exists for it.
    if (nullFlag && !reference && kind != DDS_TK_STRING && kind != DDS_TK_WSTRING) {
        fail(-15, start, "symbol starting with [%s] cannot be compared to null", shown);
        return false;
    }
    // An array of octets is compared as one value with its length, which makes it usable with a
    // hex literal. Any other array has to be indexed down to a primitive element.
    if (kind == DDS_TK_ARRAY && kindOf(unaliasAll(DDS_TypeCode_content_type(current, &ex))) == DDS_TK_OCTET) {
        out.kind = kKindOctetArray;
        out.length = static_cast<int32_t>(DDS_TypeCode_element_count(current, &ex));
    } else if (isPrimitiveKind(kind) || (nullFlag && reference)) {
        out.kind = kind;
    } else {
        fail(-15, start, "symbol starting with [%s] is not a primitive", shown);
        return false;
    }
    // The type is kept because an enumeration needs it later: compare() resolves an enumerator's
    // name against it, and compares type names when both sides are enumerations.
    out.type = current;
    out.key_member = key;
    fieldPaths_.push_back(std::move(descents));
    return true;
}

/* ---- Tree -------------------------------------------------------------------------------------- */

int Compiler::compare(Symbol left, Symbol right, int relation, bool special, std::size_t position)
{
    // Checks the kinds of both sides, moves their paths into the program, updates the key_only and
    // guid_only flags and appends a comparison node. L and R are working copies because an
    // enumerator's name changes its side's kind; they are written back only after the check has
    // passed.
    uint32_t L = left.kind;
    uint32_t R = right.kind;
    if (L == DDS_TK_BOOLEAN && R == DDS_TK_BOOLEAN && relation != 6 && relation != 1) {
        fail(-14, position, "booleans compare only with = or <>");
        return -1;
    }
    // Replaces a string by the value of the enumerator it names. The text must be known while
    // compiling, so a string read from the sample cannot stand against an enumeration. The caller
    // then treats that side as a LONG.
    auto enumFromString = [&](const Symbol &enumSide, Symbol &stringSide) -> bool {
        if (!stringSide.literal && !stringSide.parameter) {
            fail(-2, position, "Types not compatible");
            return false;
        }
        DDS_SqlFilterSymbol enumSymbol{enumSide};
        DDS_SqlFilterSymbol *value = qos_.enum_lookup(stringSide.text.data(),
                                                      stringSide.text.data() + stringSide.text.size(), &enumSymbol);
        if (value == nullptr) {
            fail(-14, position, "'%s' is not an enumerator", stringSide.text.c_str());
            return false;
        }
        stringSide = value->symbol;
        qos_.symbol_free(value);
        stringSide.parameter = true;
        return true;
    };
    if (L == DDS_TK_ENUM && R == DDS_TK_STRING) {
        if (!enumFromString(left, right)) return -1;
        R = DDS_TK_LONG;
    } else if (R == DDS_TK_ENUM && L == DDS_TK_STRING) {
        if (!enumFromString(right, left)) return -1;
        L = DDS_TK_LONG;
    } else if (L == DDS_TK_ENUM && R == DDS_TK_ENUM) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const char *a = DDS_TypeCode_name(left.type, &ex);
        const char *b = DDS_TypeCode_name(right.type, &ex);
        // Two enumerations are comparable only when their types bear the same name; equal numbers
        // from different enumerations mean nothing to each other.
        if (a == nullptr || b == nullptr || std::strcmp(a, b) != 0) {
            fail(-2, position, "Types not compatible");
            return -1;
        }
    }
    auto in = [](uint32_t k, std::initializer_list<uint32_t> set) {
        return std::find(set.begin(), set.end(), k) != set.end();
    };
    // Equal kinds always pass, and NULL passes with anything because resolveField has already
    // checked that the field can be null. That includes LONGDOUBLE and octet arrays, which have no
    // row below and so compare only with their own kind.
    bool allowed = L == DDS_TK_NULL || R == DDS_TK_NULL || L == R;
    if (!allowed) {
        // The rows are chosen by the kind on the left, and the operands are not swapped. A literal
        // DOUBLE on the left therefore accepts SHORT, LONG and FLOAT on the right, but neither the
        // unsigned nor the 64-bit kinds.
        switch (L) {
        case DDS_TK_SHORT: case DDS_TK_LONG:
            allowed = in(R, {DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_OCTET, DDS_TK_ENUM,
                             DDS_TK_FLOAT, DDS_TK_DOUBLE, DDS_TK_LONGLONG, DDS_TK_ULONGLONG});
            break;
        case DDS_TK_USHORT: case DDS_TK_ULONG: case DDS_TK_OCTET: case DDS_TK_ENUM:
            allowed = in(R, {DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_OCTET, DDS_TK_ENUM});
            break;
        case DDS_TK_FLOAT: case DDS_TK_DOUBLE:
            allowed = in(R, {DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_FLOAT, DDS_TK_DOUBLE});
            break;
        case DDS_TK_LONGLONG:
            allowed = in(R, {DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_LONGLONG, DDS_TK_ULONGLONG});
            break;
        case DDS_TK_ULONGLONG:
            allowed = in(R, {DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_OCTET, DDS_TK_ENUM,
                             DDS_TK_LONGLONG, DDS_TK_ULONGLONG});
            break;
        case DDS_TK_CHAR: case DDS_TK_STRING: case DDS_TK_WCHAR: case DDS_TK_WSTRING:
            allowed = isStringKind(R);
            break;
        default:
            allowed = false;
        }
    }
    if (!allowed) {
        fail(-2, position, "Types not compatible");
        return -1;
    }
    left.kind = L;
    right.kind = R;
    for (Symbol *s : {&left, &right}) {
        if (s->mode != kModePath) continue;
        // A path that is nothing but one offset is put into the operand itself. Any other path
        // goes into the shared table, and the operand holds the index of its head.
        if (s->steps.size() == 1 && (s->steps[0].code >> 12) == 3) {
            s->mode = kModeOffset;
            s->value = static_cast<uint32_t>(s->steps[0].offset);
        } else {
            if (program_->paths.size() + s->steps.size() + 1 > 0x7FFFFFF) {
                fail(-19, position, "Invalid memory access");
                return -1;
            }
            s->value = program_->paths.size();
            // The head stores how many steps follow, so a reader can find the end of the path. For
            // a path of two steps, three entries are appended and the value is the index of the
            // first.
            PathStep head;
            head.code = 0xF000;
            head.offset = static_cast<int32_t>(s->steps.size());
            program_->paths.push_back(head);
            program_->paths.insert(program_->paths.end(), s->steps.begin(), s->steps.end());
        }
        // One field outside the key is enough to clear the flag, and nothing sets it again.
        // Literals and parameters have been skipped above and do not affect it.
        if (s->key_member != 1) program_->key_only = false;
    }
    /* Writer-side optimization: one GUID meta field and nothing else; the other side of each
     * comparison a literal or a parameter (a member or another meta field would need the sample
     * or the rest of its information). */
    const bool leftGuid = isGuidMetaField(left.meta_field);
    const bool rightGuid = isGuidMetaField(right.meta_field);
    auto readsField = [](const Symbol &side) { return side.mode == kModePath || side.mode == kModeOffset; };
    const bool readsOther = (readsField(left) && !leftGuid) || (readsField(right) && !rightGuid);
    if ((!leftGuid && !rightGuid) || readsOther) {
        // Like key_only, this flag can only go from true to false. It survives while every
        // comparison involves the same GUID field: two tests of @sg.v keep it, and a further test
        // of @rsg.v clears it.
        program_->guid_only = false;
    } else if (program_->guid_only) {
        for (int field : {right.meta_field, left.meta_field}) {
            if (!isGuidMetaField(field)) continue;
            if (program_->guid_meta_field == 0) program_->guid_meta_field = field;
            else if (program_->guid_meta_field != field) program_->guid_only = false;
        }
    }
    Node node;
    node.kind = 2;
    node.relation = static_cast<uint8_t>(relation);
    // The word holds, from the top, 4 bits of opcode (3 for a comparison, 4 for a pattern match),
    // 11 bits for each side's kind, and 3 bits for each side's mode. The relation is not in it;
    // generate() puts that into the branch that follows.
    node.instruction = ((special ? 4u : 3u) << 28) | ((L & 0x7FFu) << 17) | ((R & 0x7FFu) << 6) |
                       ((left.mode & 7u) << 3) | (right.mode & 7u);
    node.left = operandOf(left);
    node.right = operandOf(right);
    nodes_.push_back(node);
    // The newest node is the root. Since the parser creates a parent after both its children, the
    // last node made is the top of the whole tree once parsing ends.
    root_ = static_cast<int>(nodes_.size() - 1);
    return root_;
}

// Joins two subtrees, with kind 0 for AND and 1 for OR; kind 2 marks a comparison and is made only
// in compare(). A negative child stands for an earlier failure and is passed on as one.
int Compiler::parent(int left, int right, int kind)
{
    if (left < 0 || right < 0) {
        fail(-16, 0, "Invalid node");
        return -1;
    }
    Node node;
    node.kind = static_cast<uint8_t>(kind);
    node.left_child = left;
    node.right_child = right;
    nodes_.push_back(node);
    root_ = static_cast<int>(nodes_.size() - 1);
    return root_;
}

int Compiler::negate(int index)
{
    if (index < 0) {
        fail(-16, 0, "Invalid node");
        return -1;
    }
    // Pushes the negation down to the comparisons by De Morgan's rules, so the generator never
    // meets a NOT: NOT (a = 1 AND b < 2) becomes a <> 1 OR b >= 2. An explicit stack is used
    // because a long chain of AND or OR makes a tree as deep as the chain is long.
    std::vector<int> stack{index};
    while (!stack.empty()) {
        Node &node = nodes_[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        if (node.kind == 2) {
            node.relation = static_cast<uint8_t>(kNegatedRelation[node.relation & 7]);
        } else {
            node.kind = node.kind == 0 ? 1 : 0;
            stack.push_back(node.left_child);
            stack.push_back(node.right_child);
        }
    }
    return index;
}

/* ---- Code generation --------------------------------------------------------------------------- */

Operand Compiler::operandOf(const Symbol &s)
{
    Operand operand;
    switch (s.mode) {
    case kModeImmediate:
    case kModeOffset:
    case kModePath:
    case kModeConstant:
        operand.value = s.value;
        break;
    default:
        operand.value = 0;
    }
    // Only octet arrays carry a length, as their kind does not imply one.
    if (s.kind == kKindOctetArray && (s.mode == kModeConstant || s.mode == kModePath)) {
        operand.length = s.length;
    }
    return operand;
}

void Compiler::emitOperand(const Operand &operand)
{
    std::vector<uint64_t> &code = program_->code;
    code.push_back(operand.value);
    // An operand takes one word, or two when it has a length, and the evaluator has to advance by
    // the same rule. An ordinary comparison is thus three words, and one of two octet arrays held
    // as paths or constants is five.
    if (operand.length >= 0) {
        code.push_back(static_cast<uint64_t>(static_cast<uint32_t>(operand.length)));
    }
}

// Turns the tree into a linear program that stops evaluating as soon as the result is known. Each
// node has a label to go to when it is true and one when it is false; branches are written with a
// label first and get their distances at the end.
bool Compiler::generate()
{
    std::vector<uint64_t> &code = program_->code;
    code.clear();
    // Without an expression the program is just the true exit, so every sample passes.
    if (root_ < 0) {
        code.push_back(0x10000001u);
        return true;
    }
    // Labels 0 and 1 are reserved for the false and true exits placed at the end. SIZE_MAX marks a
    // label that has no position yet.
    std::vector<std::size_t> labels(2, SIZE_MAX);
    struct Fixup { std::size_t slot; int label; };
    std::vector<Fixup> fixups;
    auto newLabel = [&]() { labels.push_back(SIZE_MAX); return static_cast<int>(labels.size() - 1); };
    auto place = [&](int label) { labels[static_cast<std::size_t>(label)] = code.size(); };
    // Writes the opcode in the top 4 bits and the relation in the 3 bits below, leaving the low 25
    // bits for the distance. The slot is remembered, since the label usually has no position yet.
    auto branch = [&](uint32_t opcode, int relation, int label) {
        fixups.push_back({code.size(), label});
        code.push_back((opcode << 28) | (static_cast<uint32_t>(relation & 7) << 25));
    };
    auto isCompare = [&](int n) { return nodes_[static_cast<std::size_t>(n)].kind == 2; };
    // Stands in for recursion, so that the depth of the tree does not use the call stack. t and f
    // are the targets for true and false, l is where the right child begins, and state tells which
    // children are done.
    struct Frame { int node; int t; int f; int l; int state; };
    std::vector<Frame> stack;
    stack.push_back({root_, 1, 0, -1, 0});
    while (!stack.empty()) {
        // This reference into the vector is invalid after the next push_back. The code below
        // therefore updates the frame and builds the child's frame from it before it pushes.
        Frame &frame = stack.back();
        const Node &node = nodes_[static_cast<std::size_t>(frame.node)];
        // A comparison emits only itself; the branch that uses its result is written by its
        // parent, or after the loop when it is the root.
        if (node.kind == 2) {
            code.push_back(node.instruction);
            emitOperand(node.left);
            emitOperand(node.right);
            stack.pop_back();
            continue;
        }
        const bool isOr = node.kind == 1;
        if (frame.state == 0) {
            frame.l = newLabel();
            frame.state = 1;
            // For OR, a true left side settles the result and a false one leads to the right side
            // at l. For AND it is the reverse: true leads on to l and false settles it.
            Frame child = isOr ? Frame{node.left_child, frame.t, frame.l, -1, 0}
                               : Frame{node.left_child, frame.l, frame.f, -1, 0};
            stack.push_back(child);
        } else if (frame.state == 1) {
            const Node &left = nodes_[static_cast<std::size_t>(node.left_child)];
            if (isCompare(node.left_child)) {
                // After the left side only the deciding outcome needs a branch; the other falls
                // through to the right side, which starts at the next word. A left child that is
                // itself AND or OR has already written its own branches.
                if (isOr) branch(2, left.relation, frame.t);
                else branch(5, kNegatedRelation[left.relation & 7], frame.f);
            }
            place(frame.l);
            frame.state = 2;
            stack.push_back({node.right_child, frame.t, frame.f, -1, 0});
        } else {
            const Node &right = nodes_[static_cast<std::size_t>(node.right_child)];
            if (isCompare(node.right_child)) {
                if (isOr) {
                    // After the right side both outcomes need a branch, because what comes next
                    // may belong to an enclosing node. Relation 0 makes the second branch
                    // unconditional.
                    branch(2, right.relation, frame.t);
                    branch(2, 0, frame.f);
                } else {
                    branch(5, kNegatedRelation[right.relation & 7], frame.f);
                    branch(2, 0, frame.t);
                }
            }
            stack.pop_back();
        }
    }
    // A lone comparison has no parent to write its branch. True jumps to label 1, and false falls
    // through to the false exit.
    if (isCompare(root_)) {
        branch(2, nodes_[static_cast<std::size_t>(root_)].relation, 1);
    }
    place(0);
    code.push_back(0x10000000u);
    place(1);
    code.push_back(0x10000001u);
    for (const Fixup &fix : fixups) {
        std::size_t target = labels[static_cast<std::size_t>(fix.label)];
        // The distance has to be positive and fit the 25 bits below the relation. Requiring every
        // jump to go forward also means that a program cannot loop.
        if (target == SIZE_MAX || target <= fix.slot || target - fix.slot > 0x1FFFFFF) {
            DDSLog_exceptionFor(operation_ != nullptr ? operation_ : __func__, DDS_SUBMODULE_MASK_SQLFILTER,
                                DDS_LOG_ILLEGAL_OPERATION);
            fail(-14, 0, "Invalid expression");
            return false;
        }
        // The distance counts from the branch itself. For a = 1 AND b = 2 the comparisons start at
        // words 0 and 4, the branches are at 3, 7 and 8, and the exits at 9 and 10, so the
        // distances are 6, 2 and 2.
        code[fix.slot] |= static_cast<uint32_t>(target - fix.slot);
    }
    return true;
}

/* ---- Parser ------------------------------------------------------------------------------------ */

namespace {

// Recursive descent with one token of lookahead in la_. Methods that return a node give its index,
// or -1 after an error has been recorded in the compiler; each leaves la_ on the first token it
// did not use. Nodes are created as soon as their parts are read, so no separate syntax tree
// exists.
class Parser {
public:
    Parser(Compiler &compiler, const std::string &text) : c_(compiler), scanner_(text) { advance(); }

    bool parse()
    {
        int node = condition();
        if (node < 0) return false;
        // An expression that is complete but followed by something else, such as a stray closing
        // parenthesis, is refused here.
        if (la_.token != Token::End) {
            return syntax({Token::End, Token::Or, Token::And});
        }
        return true;
    }

private:
    void advance() { la_ = scanner_.next(); }

    bool syntax(std::initializer_list<Token> expected)
    {
        // A character the scanner cannot use is reported as such and not as an unexpected token.
        // In every case the result is false, so callers can return the call directly.
        if (la_.token == Token::Error) {
            c_.fail(-1, la_.position, "syntax error, unexpected character '%c'",
                    la_.position < c_.text().size() ? c_.text()[la_.position] : '?');
            return false;
        }
        std::string message = "syntax error, unexpected ";
        message += tokenName(la_.token);
        std::size_t k = 0;
        for (Token t : expected) {
            message += k == 0 ? ", expecting " : " or ";
            message += tokenName(t);
            ++k;
        }
        c_.fail(-1, la_.position, "%s", message.c_str());
        return false;
    }

    // OR is the weakest operator and its operands are conjunctions, so a OR b AND c is read as a
    // OR (b AND c). The loop groups chains to the left, so their length adds nothing to the
    // parser's recursion.
    int condition()
    {
        int node = conjunction();
        while (node >= 0 && la_.token == Token::Or) {
            advance();
            int right = conjunction();
            if (right < 0) return -1;
            node = c_.parent(node, right, 1);
        }
        return node;
    }

    int conjunction()
    {
        int node = unary();
        while (node >= 0 && la_.token == Token::And) {
            advance();
            int right = unary();
            if (right < 0) return -1;
            node = c_.parent(node, right, 0);
        }
        return node;
    }

    int parenthesized()
    {
        // This is the only place where the parser calls itself again, so counting here bounds the
        // whole recursion. The count is not restored on failure, because a failure ends the parse.
        if (++depth_ > kMaxNesting) {
            c_.fail(-1, la_.position, "memory exhausted");
            return -1;
        }
        advance();
        int node = condition();
        if (node < 0) return -1;
        if (la_.token != Token::RParen) {
            syntax({Token::RParen, Token::Or, Token::And});
            return -1;
        }
        advance();
        --depth_;
        return node;
    }

    int unary()
    {
        if (la_.token == Token::Not) {
            advance();
            // NOT covers just the next parenthesis or predicate: NOT a = 1 AND b = 2 means a <> 1
            // AND b = 2. A second NOT directly after the first is a syntax error, and so is a bare
            // comparison with NULL; both are accepted inside parentheses.
            int node = la_.token == Token::LParen ? parenthesized() : predicate(false);
            return node < 0 ? -1 : c_.negate(node);
        }
        if (la_.token == Token::LParen) {
            return parenthesized();
        }
        return predicate(true);
    }

    // Applies to strings of the expression as well as to those given as parameters, since both
    // keep their characters in text. Other kinds pass and are left to the type check in compare().
    bool patternBounded(const Symbol &pattern, std::size_t position)
    {
        if (pattern.kind == DDS_TK_STRING && pattern.text.size() > DDS_SQLFILTER_PATTERN_LENGTH_MAX) {
            c_.fail(-14, position, "pattern of %zu characters: longer than the %d a LIKE or MATCH pattern may have",
                    pattern.text.size(), DDS_SQLFILTER_PATTERN_LENGTH_MAX);
            return false;
        }
        return true;
    }

    // The codes are arranged so that a relation and its negation add up to 7, as kNegatedRelation
    // has them: = 6 and <> 1, > 5 and <= 2, >= 4 and < 3. Code 0 means the token is no relation.
    static int relationOf(Token t)
    {
        switch (t) {
        case Token::Eq: return 6;
        case Token::Gt: return 5;
        case Token::Ge: return 4;
        case Token::Lt: return 3;
        case Token::Le: return 2;
        case Token::Ne: return 1;
        default: return 0;
        }
    }

    // Expects la_ on FieldNameStart and returns the range of the name in the expression. It does
    // not resolve the name: callers read the rest of the predicate first, so a syntax error is
    // reported ahead of an unknown member.
    bool field(std::size_t &start, std::size_t &end)
    {
        start = la_.position;
        advance();
        if (la_.token != Token::FieldNameEnd) {
            syntax({Token::FieldNameEnd});
            return false;
        }
        end = la_.position;
        advance();
        return true;
    }

    // Has to list the same tokens as the cases of parameter(). A token missing here could not
    // begin a predicate even though parameter() reads it.
    static bool beginsParameter(Token t)
    {
        switch (t) {
        case Token::Integer: case Token::LongInteger: case Token::Float: case Token::StringStart:
        case Token::Parameter: case Token::True: case Token::False: case Token::Ampersand:
            return true;
        default:
            return false;
        }
    }

    bool parameter(Symbol &out)
    {
        Symbol s;
        s.literal = true;
        const std::size_t position = la_.position;
        switch (la_.token) {
        case Token::Integer: s.kind = DDS_TK_LONG; s.value = static_cast<uint32_t>(la_.i32); break;
        case Token::LongInteger: s.kind = DDS_TK_LONGLONG; s.value = static_cast<uint64_t>(la_.i64); break;
        case Token::Float: s.kind = DDS_TK_DOUBLE; std::memcpy(&s.value, &la_.f64, 8); break;
        case Token::True: s.kind = DDS_TK_BOOLEAN; s.value = 1; break;
        case Token::False: s.kind = DDS_TK_BOOLEAN; s.value = 0; break;
        case Token::Parameter:
            // The stored entry replaces s as a whole, so the result is marked as a parameter and
            // not as a literal.
            if (!c_.parameterSymbol(la_.i32, position, s)) return false;
            break;
        case Token::StringStart: {
            const std::size_t start = la_.position;
            advance();
            if (la_.token != Token::StringEnd) return syntax({Token::StringEnd});
            s = c_.stringSymbol(start, la_.position);
            break;
        }
        // A hex literal is the sequence &, hex, an opening parenthesis, the digits as one token,
        // and a closing parenthesis. The range of the digits is saved before moving on and
        // converted once the closing parenthesis has been seen.
        case Token::Ampersand: {
            advance();
            if (la_.token != Token::Hex) return syntax({Token::Hex});
            advance();
            if (la_.token != Token::LParen) return syntax({Token::LParen});
            advance();
            if (la_.token != Token::HexParam) return syntax({Token::HexParam});
            const std::size_t start = la_.position;
            const std::size_t end = la_.end;
            advance();
            if (la_.token != Token::RParen) return syntax({Token::RParen});
            if (!c_.hexSymbol(start, end, s)) return false;
            break;
        }
        default:
            return syntax({});
        }
        s.valid = true;
        // Each case stops on the last token of its value, such as the end of the string or the
        // closing parenthesis, and this one step moves past it.
        advance();
        out = std::move(s);
        return true;
    }

    // BETWEEN is built from two comparisons joined by AND, with both limits included: x BETWEEN 1
    // AND 5 becomes x >= 1 AND x <= 5. The AND between the limits is consumed here, so
    // conjunction() does not take it for an operator.
    int range(std::size_t fs, std::size_t fe, bool negated)
    {
        Symbol low;
        Symbol high;
        if (!parameter(low)) return -1;
        if (la_.token != Token::And) {
            syntax({Token::And});
            return -1;
        }
        advance();
        if (!parameter(high)) return -1;
        Symbol f1;
        if (!c_.resolveField(fs, fe, false, f1)) return -1;
        Symbol f2 = f1;
        int a = c_.compare(f1, low, 4, false, fs);
        if (a < 0) return -1;
        int b = c_.compare(f2, high, 2, false, fs);
        if (b < 0) return -1;
        int node = c_.parent(a, b, 0);
        // Negating the pair gives the outside of the range: x NOT BETWEEN 1 AND 5 becomes x < 1 OR
        // x > 5.
        return negated && node >= 0 ? c_.negate(node) : node;
    }

    int predicate(bool allowNull)
    {
        const std::size_t position = la_.position;
        if (la_.token == Token::FieldNameStart) {
            std::size_t fs = 0;
            std::size_t fe = 0;
            if (!field(fs, fe)) return -1;
            const int relation = relationOf(la_.token);
            if (relation != 0) {
                advance();
                if (la_.token == Token::Null) {
                    // NULL has no order, so only = and <> are accepted with it.
                    if (!allowNull || (relation != 6 && relation != 1)) {
                        syntax({});
                        return -1;
                    }
                    advance();
                    Symbol f;
                    if (!c_.resolveField(fs, fe, true, f)) return -1;
                    Symbol n;
                    n.kind = DDS_TK_NULL;
                    n.literal = true;
                    return c_.compare(f, n, relation, false, fs);
                }
                if (la_.token == Token::FieldNameStart) {
                    std::size_t gs = 0;
                    std::size_t ge = 0;
                    if (!field(gs, ge)) return -1;
                    Symbol f;
                    Symbol g;
                    if (!c_.resolveField(fs, fe, false, f) || !c_.resolveField(gs, ge, false, g)) return -1;
                    return c_.compare(f, g, relation, false, fs);
                }
                Symbol p;
                if (!parameter(p)) return -1;
                Symbol f;
                if (!c_.resolveField(fs, fe, false, f)) return -1;
                return c_.compare(f, p, relation, false, fs);
            }
            switch (la_.token) {
            case Token::Between:
                advance();
                return range(fs, fe, false);
            case Token::Not:
                advance();
                if (la_.token != Token::Between) {
                    syntax({Token::Between});
                    return -1;
                }
                advance();
                return range(fs, fe, true);
            case Token::Like:
            case Token::Match: {
                advance();
                if (la_.token == Token::StringStart) {
                    const std::size_t start = la_.position;
                    advance();
                    if (la_.token != Token::StringEnd) {
                        syntax({Token::StringEnd});
                        return -1;
                    }
                    Symbol pattern = c_.stringSymbol(start, la_.position);
                    if (!patternBounded(pattern, start)) return -1;
                    advance();
                    Symbol f;
                    if (!c_.resolveField(fs, fe, false, f)) return -1;
                    if (f.kind != DDS_TK_STRING && f.kind != DDS_TK_WSTRING) {
                        c_.fail(-1, fs, "pattern matching needs a string member");
                        return -1;
                    }
                    // A pattern match is a comparison with the relation "equal" and its own
                    // opcode. NOT can therefore negate it like any other comparison, by turning 6
                    // into 1.
                    return c_.compare(f, pattern, 6, true, fs);
                }
                const std::size_t at = la_.position;
                Symbol p;
                if (!parameter(p)) return -1;
                if (!patternBounded(p, at)) return -1;
                Symbol f;
                if (!c_.resolveField(fs, fe, false, f)) return -1;
                return c_.compare(f, p, 6, true, fs);
            }
            default:
                syntax({});
                return -1;
            }
        }
        if (la_.token == Token::Null) {
            if (!allowNull) {
                syntax({});
                return -1;
            }
            advance();
            const int relation = la_.token == Token::Eq ? 6 : la_.token == Token::Ne ? 1 : 0;
            if (relation == 0) {
                syntax({Token::Eq, Token::Ne});
                return -1;
            }
            advance();
            if (la_.token != Token::FieldNameStart) {
                syntax({Token::FieldNameStart});
                return -1;
            }
            std::size_t fs = 0;
            std::size_t fe = 0;
            if (!field(fs, fe)) return -1;
            Symbol f;
            if (!c_.resolveField(fs, fe, true, f)) return -1;
            Symbol n;
            n.kind = DDS_TK_NULL;
            n.literal = true;
            // The field goes on the left although NULL was written first. Only = and <> get here,
            // and both mean the same with the sides exchanged, so the relation needs no change.
            return c_.compare(f, n, relation, false, fs);
        }
        if (beginsParameter(la_.token)) {
            Symbol p;
            if (!parameter(p)) return -1;
            const int relation = relationOf(la_.token);
            if (relation == 0) {
                syntax({});
                return -1;
            }
            advance();
            if (la_.token == Token::FieldNameStart) {
                std::size_t fs = 0;
                std::size_t fe = 0;
                if (!field(fs, fe)) return -1;
                Symbol f;
                if (!c_.resolveField(fs, fe, false, f)) return -1;
                // Unlike the NULL form, the order written is kept: 5 < x is compiled with 5 on the
                // left and the relation unchanged, and the type check uses the row of the
                // literal's kind.
                return c_.compare(p, f, relation, false, position);
            }
            Symbol q;
            if (!parameter(q)) return -1;
            return c_.compare(p, q, relation, false, position);
        }
        syntax({});
        return -1;
    }

    Compiler &c_;
    Scanner scanner_;
    Lexeme la_;
    int depth_ = 0;
};

}  // namespace

/* ---- Compilation ------------------------------------------------------------------------------- */

namespace {

/* The alignment a zero entry of the settings stands for. A long double member of a record is a
 * DDS_LongDouble (two 64-bit words), not the compiler's long double: its slot aligns as that
 * record does. */
constexpr DDS_UnsignedShort kDefaultAlignment[8] = {
        1, 2, 4, 4, 8, 8, static_cast<DDS_UnsignedShort>(alignof(DDS_LongDouble)), 8};

}  // namespace

void fillDefaultAlignment(DDS_SqlFilterGeneratorQos *qos)
{
    /* The exported records are read-only; a compilation with them only reads the defaults. */
    if (qos == nullptr || qos == &DDS_SQLFILTER_QOS_DEFAULT || qos == &DDS_SQLFILTER_QOS_MIN) return;
    /* A participant's settings are shared by every thread compiling a filter for it: each entry
     * goes from 0 to its default once, and a thread that finds it filled acquires the store, so
     * its later plain reads of the record do not race with it. */
    for (int i = 0; i < 8; ++i) {
        std::atomic_ref<DDS_UnsignedShort> entry(qos->alignment[i]);
        DDS_UnsignedShort expected = entry.load(std::memory_order_acquire);
        if (expected == 0) {
            // A failed exchange needs no retry: another thread in this loop has stored the same
            // default. Values that a user has set are not zero and never get this far.
            entry.compare_exchange_strong(expected, kDefaultAlignment[i], std::memory_order_acq_rel,
                                          std::memory_order_acquire);
        }
    }
}

Compiler::Compiler(const DDS_SqlFilterGeneratorQos &qos, const DDS_TypeCode *type)
    : qos_(qos), type_(type), program_(new (std::nothrow) DDS_SqlFilterProgram())
{
    for (int i = 0; i < 8; ++i) {
        // The zero entries are resolved again for this compiler's own table, so the constructor
        // gives correct layouts even with settings that fillDefaultAlignment has not filled.
        alignment_[i] = qos.alignment[i] == 0 ? kDefaultAlignment[i] : qos.alignment[i];
    }
    // The allocation does not throw, so a failed one leaves a null program. The settings that the
    // evaluator needs are copied into the program, which outlives the compiler once it has been
    // handed over.
    if (program_ != nullptr) {
        program_->character_encoding_kind = qos_.character_encoding_kind;
        program_->unicode_normalization_kind = qos_.unicode_normalization_kind;
        program_->escaped_characters_supported = qos_.escaped_characters_supported ? 1 : 0;
    }
}

Compiler::~Compiler() = default;

bool Compiler::parse(const char *expression)
{
    if (error_ != 0) return false;
    // The program is also null after generateCode() has given it away, so one compiler yields at
    // most one program.
    if (program_ == nullptr) {
        fail(-6, 0, "Program exhausted");
        return false;
    }
    if (expression == nullptr) {
        fail(-14, 0, "Invalid expression");
        return false;
    }
    // The text is stored before the parser starts, because symbols are passed on as positions and
    // pointers into it. It must not change until parsing is over.
    text_ = expression;
    resolved_[0].clear();
    resolved_[1].clear();
    Parser parser(*this, text_);
    if (!parser.parse()) {
        if (error_ == 0) fail(-1, 0, "Syntax error");
        return false;
    }
    return true;
}

DDS_SqlFilterProgram *Compiler::generateCode()
{
    if (error_ != 0) return nullptr;
    if (program_ == nullptr) {
        fail(-14, 0, "Invalid expression");
        return nullptr;
    }
    if (!generate()) {
        return nullptr;
    }
    // Ownership passes to the caller. After this the compiler has no program, and another call
    // reports an invalid expression.
    return program_.release();
}

std::string Compiler::treeText(int node) const
{
    std::string out;
    // A negative number selects the root. A number beyond the nodes, or a compiler without a tree,
    // gives an empty text.
    if (node < 0) node = root_;
    if (node < 0 || static_cast<std::size_t>(node) >= nodes_.size()) return out;
    /* Without recursion: a long chain of AND or OR is as deep as it is long. Items are a node to
     * print or a text to append. */
    struct Item { int node; const char *text; };
    std::vector<Item> stack{{node, nullptr}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (item.text != nullptr) {
            out += item.text;
            continue;
        }
        const Node &n = nodes_[static_cast<std::size_t>(item.node)];
        if (n.kind == 2) {
            out += " P ";
        } else if (n.kind == 0) {
            out += "(";
            // The items are pushed in reverse, since the last one pushed is printed first. Only
            // AND gets parentheses, and every comparison prints as P, so a AND b OR c appears as
            // "( P  and  P ) or  P ".
            stack.push_back({-1, ")"});
            stack.push_back({n.right_child, nullptr});
            stack.push_back({-1, " and "});
            stack.push_back({n.left_child, nullptr});
        } else {
            stack.push_back({n.right_child, nullptr});
            stack.push_back({-1, " or "});
            stack.push_back({n.left_child, nullptr});
        }
    }
    return out;
}

}  // namespace redevadi::sqlfilter

/* ---- Resolvers ---------------------------------------------------------------------------------- */

extern "C" {

DDS_SqlFilterSymbol *DDS_SqlFilter_symbol_lookup(const char *name_start, const char *name_end,
                                                 DDS_SqlFilterDynamicType *type, DDS_Boolean null_flag)
{
    using redevadi::sqlfilter::Compiler;
    // The arguments are checked one by one because this function is also reachable from outside as
    // a callback. type is tested first when choosing the message, so its name is logged even if
    // the name is missing as well.
    if (name_start == nullptr || name_end == nullptr || type == nullptr || type->compiler == nullptr ||
        name_end < name_start) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s,
                         type == nullptr || type->compiler == nullptr ? "type" : "name");
        return nullptr;
    }
    Compiler &compiler = *type->compiler;
    const std::string &text = compiler.text();
    /* The name is a field name of the expression being compiled. */
    if (name_start < text.data() || name_end > text.data() + text.size()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    auto *symbol = new (std::nothrow) DDS_SqlFilterSymbol();
    if (symbol == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "out of memory");
        return nullptr;
    }
    // The pointers are turned into positions, which is why they have to lie within the text of the
    // expression; the same characters from another buffer would not do.
    const auto start = static_cast<std::size_t>(name_start - text.data());
    const auto end = static_cast<std::size_t>(name_end - text.data());
    // Calls the uncached resolver, since resolveField is what calls this function and keeps the
    // cache. The reason for a failure is recorded in the compiler, so nothing more is logged here.
    if (!compiler.resolveFieldOnce(start, end, null_flag != 0, symbol->symbol)) {
        delete symbol;
        return nullptr;
    }
    return symbol;
}

DDS_SqlFilterSymbol *DDS_SqlFilter_enum_lookup(const char *name_start, const char *name_end,
                                               const DDS_SqlFilterSymbol *enum_symbol)
{
    if (name_start == nullptr || name_end == nullptr || enum_symbol == nullptr || name_end < name_start) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s,
                         enum_symbol == nullptr ? "enum_symbol" : "name");
        return nullptr;
    }
    const std::string name(name_start, name_end);
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TypeCode *type = enum_symbol->symbol.type;
    DDS_TCKind kind = type != nullptr ? DDS_TypeCode_kind(type, &ex) : DDS_TK_NULL;
    // Looks through at most 64 aliases. If an alias is still left after that, the kind is not ENUM
    // and the symbol is refused below.
    for (int i = 0; i < 64 && ex == DDS_EXCEPTION_NONE && kind == DDS_TK_ALIAS; ++i) {
        type = DDS_TypeCode_content_type(type, &ex);
        kind = DDS_TypeCode_kind(type, &ex);
    }
    if (ex != DDS_EXCEPTION_NONE || kind != DDS_TK_ENUM) {
        const std::string message = "symbol starting with [" + name + "] is not an enum";
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s, message.c_str());
        return nullptr;
    }
    DDS_Long ordinal = 0;
    // An unknown name returns null without a log entry, because compare() reports it together with
    // the position in the expression.
    if (!DDS_TypeCode_findEnumValueByName(type, &ordinal, name.c_str())) {
        return nullptr;
    }
    auto *symbol = new (std::nothrow) DDS_SqlFilterSymbol();
    if (symbol == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "out of memory");
        return nullptr;
    }
    // The enumerator comes back as a plain LONG held in the operand itself. From here on the
    // comparison is one between integers, and the name is no longer needed.
    symbol->symbol.kind = DDS_TK_LONG;
    symbol->symbol.mode = redevadi::sqlfilter::kModeImmediate;
    symbol->symbol.valid = true;
    symbol->symbol.value = static_cast<uint32_t>(ordinal);
    return symbol;
}

void DDS_SqlFilter_symbol_free(DDS_SqlFilterSymbol *symbol)
{
    delete symbol;
}

/* ---- Compiler steps ----------------------------------------------------------------------------- */

namespace {

bool generatorLimitsValid(const DDS_SqlFilterGeneratorQos &q)
{
    return q.initial_node_count > 7 && q.node_count_increment > 0 && q.initial_label_count > 1 &&
           q.label_count_increment > 0 && q.initial_parameter_count >= 0 && q.parameter_count_increment > 0 &&
           q.initial_program_size >= 0 && q.program_size_increment > 7;
}

void setCode(DDS_Long *error_code, DDS_Long code)
{
    if (error_code != nullptr) *error_code = code;
}

}  // namespace

struct DDS_SqlFilterGenerator *DDS_SqlFilterGenerator_create_compiler(void *filter_data, const DDS_TypeCode *type_code,
                                                                      DDS_Long *error_code)
{
    setCode(error_code, 0);
    if (filter_data == nullptr) {
        setCode(error_code, -11);
        return nullptr;
    }
    // The settings arrive as an untyped pointer and are read as DDS_SqlFilterGeneratorQos, so the
    // caller must pass exactly that type. The checks run in a fixed order, and the first one that
    // fails decides the code: -9 for a lookup function, -10 for the release function, -11 for the
    // limits, -18 for the type.
    const auto &qos = *static_cast<const DDS_SqlFilterGeneratorQos *>(filter_data);
    if (qos.symbol_lookup == nullptr || qos.enum_lookup == nullptr) {
        setCode(error_code, -9);
        return nullptr;
    }
    if (qos.symbol_free == nullptr) {
        setCode(error_code, -10);
        return nullptr;
    }
    if (!generatorLimitsValid(qos)) {
        setCode(error_code, -11);
        return nullptr;
    }
    /* The type whose samples the program reads: a structure, value, union or sparse type, possibly
     * behind aliases. */
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = type_code != nullptr ? DDS_TypeCode_kind(type_code, &ex) : DDS_TK_NULL;
    for (int i = 0; i < 64 && ex == DDS_EXCEPTION_NONE && kind == DDS_TK_ALIAS; ++i) {
        type_code = DDS_TypeCode_content_type(type_code, &ex);
        kind = DDS_TypeCode_kind(type_code, &ex);
    }
    if (type_code == nullptr || ex != DDS_EXCEPTION_NONE ||
        (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE && kind != DDS_TK_UNION && kind != DDS_TK_SPARSE)) {
        setCode(error_code, -18);
        return nullptr;
    }
    // The compiler gets the type with its aliases already removed. Both a failed allocation of the
    // compiler and one of the program inside it are reported as -6.
    auto *compiler = new (std::nothrow) DDS_SqlFilterGenerator(qos, type_code);
    if (compiler == nullptr || !compiler->compiler.ready()) {
        delete compiler;
        setCode(error_code, -6);
        return nullptr;
    }
    return compiler;
}

void DDS_SqlFilterGenerator_delete_compiler(struct DDS_SqlFilterGenerator *compiler, DDS_Long *error_code)
{
    // The code is written even for a null compiler, where the deletion itself does nothing.
    setCode(error_code, compiler == nullptr ? -12 : 0);
    delete compiler;
}

DDS_Long DDS_SqlFilterGenerator_get_error_code(const struct DDS_SqlFilterGenerator *compiler)
{
    return compiler == nullptr ? -12 : compiler->compiler.error();
}

DDS_Boolean DDS_SqlFilterGenerator_parse_parameter_string(struct DDS_SqlFilterGenerator *compiler, DDS_Long *count,
                                                         const char *text)
{
    if (compiler == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "compiler");
        return DDS_BOOLEAN_FALSE;
    }
    // Names the operation for log entries made during this call, so that a failure deep in the
    // compiler is logged under the function the user called.
    const redevadi::sqlfilter::OperationScope scope(compiler->compiler, __func__);
    try {
        // The result goes through a local, so count is written on success and on a refused
        // parameter, where it tells the index reached, but stays untouched when memory runs out.
        int32_t reached = 0;
        const bool ok = compiler->compiler.parseParameterString(text, &reached);
        if (count != nullptr) *count = reached;
        return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    } catch (const std::bad_alloc &) {
        compiler->compiler.fail(-3, 0, "Param exhausted");
        return DDS_BOOLEAN_FALSE;
    }
}

// The results follow the convention of yacc and Bison parsers: 0 for success, 1 for a refused
// expression, 2 for exhausted memory. Only the scanner's text is used, as the compiler's parser
// scans it again with a Scanner of its own.
int DDS_SqlFilterparse(struct DDS_SqlFilterGenerator *compiler, DDS_SqlFilterScanner scanner)
{
    const std::string *text = redevadi::sqlfilter::scannedText(scanner);
    if (compiler == nullptr || text == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s,
                         compiler == nullptr ? "compiler" : "scanner");
        return 1;
    }
    const redevadi::sqlfilter::OperationScope scope(compiler->compiler, __func__);
    try {
        return compiler->compiler.parse(text->c_str()) ? 0 : 1;
    } catch (const std::bad_alloc &) {
        compiler->compiler.fail(-5, 0, "Parse exhausted");
        return 2;
    }
}

struct DDS_SqlFilterProgram *DDS_SqlFilterGenerator_generate_code(struct DDS_SqlFilterGenerator *compiler)
{
    if (compiler == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "compiler");
        return nullptr;
    }
    const redevadi::sqlfilter::OperationScope scope(compiler->compiler, __func__);
    try {
        // On success the caller owns the program. If memory runs out while code is being
        // generated, the program has not been released yet and is still destroyed with the
        // compiler.
        return compiler->compiler.generateCode();
    } catch (const std::bad_alloc &) {
        compiler->compiler.fail(-6, 0, "Program exhausted");
        return nullptr;
    }
}

void DDS_SqlFilterGenerator_print_tree(const struct DDS_SqlFilterGenerator *compiler, DDS_Long node)
{
    if (compiler == nullptr) return;
    try {
        // The text is built completely before it is written, so running out of memory prints
        // nothing instead of half a tree. No line end is added.
        const std::string text = compiler->compiler.treeText(node);
        std::fputs(text.c_str(), stdout);
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_MESSAGE_s, "out of memory printing the tree");
    }
}

}  // extern "C"
