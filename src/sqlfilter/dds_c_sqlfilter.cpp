/* The SQL filter's entry points and its evaluator: runs a compiled program over a sample laid out as
 * its type's generated record and the sample information. */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "dave/reader/dave_reader.h"
#include "dynamicdata/dds_c_dynamic_data_impl.h"
#include "osapi/osapi_hash.h"
#include "redevadi/common/dds_c_sequence.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "qos/filter_name.hpp"
#include "sqlfilter/sqlfilter_compiler.h"
#include "sqlfilter/sqlfilter_sample.h"

using redevadi::sqlfilter::Compiler;
using redevadi::sqlfilter::PathStep;
using redevadi::sqlfilter::UnionTable;
namespace sf = redevadi::sqlfilter;

extern "C" {

// The very texts the QoS policies hold as their builtin filter names, so that a policy given one
// of these constants keeps it instead of freeing it as an owned name.
const char *const DDS_SQLFILTER_NAME = redevadi::filtername::kSql;
const char *const DDS_STRINGMATCHFILTER_NAME = redevadi::filtername::kStringMatch;
const char *const DDS_PRIFILTER_NAME = redevadi::filtername::kPriority;

// The initializers are positional, so a field inserted into DDS_SqlFilterGeneratorQos shifts the
// values that follow it here and in the minimum below. compileNamed falls back to this set when it
// is given no filter data, and DDS_SQL_FILTER carries it as its filter data.
const struct DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_DEFAULT = {
    256, 32, 32, 16, 32, 16, 4, 16, 1, {0, 0, 0, 0, 0, 0, 0, 0}, 32768, DDS_BOOLEAN_FALSE,
    DDS_SqlFilter_symbol_lookup, DDS_SqlFilter_enum_lookup, DDS_SqlFilter_symbol_free, 0, 2,
    DDS_BOOLEAN_TRUE, 0, 0};
// Differs from the default in the first seven sizes and in having no symbol or enum callbacks; the
// other fields hold the same values.
const struct DDS_SqlFilterGeneratorQos DDS_SQLFILTER_QOS_MIN = {
    8, 1, 2, 1, 0, 1, 0, 16, 1, {0, 0, 0, 0, 0, 0, 0, 0}, 32768, DDS_BOOLEAN_FALSE, nullptr, nullptr, nullptr, 0, 2,
    DDS_BOOLEAN_TRUE, 0, 0};

}  // extern "C"

namespace {

// Indexed by the negated return code: 0 is "OK", -1 "Syntax error", -6 "Program exhausted", -20
// "Out of memory". A new code goes at the end, together with the lower bound tested in
// DDS_SqlFilter_getRetcodeString.
const char *const kRetcodeStrings[] = {
    "OK", "Syntax error", "Types not compatible", "Param exhausted", "Label exhausted",
    "Parse exhausted", "Program exhausted", "Unknown param used", "Comparison invalid",
    "Invalid lookup", "Invalid free", "Invalid QoS", "Invalid compiler",
    "Invalid parameter string", "Invalid expression", "Invalid symbol", "Invalid node",
    "Empty expression", "No typecode", "Invalid memory access", "Out of memory",
};

/* The compiler's failure, logged under `function`, the compile entry called. */
void logCompileError(const char *function, int code)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_COMPILER_ERROR_ds, code,
                        DDS_SqlFilter_getRetcodeString(code));
}

/* Whether the expression is within DDS_SQLFILTER_EXPRESSION_LENGTH_MAX (logged under `function`,
 * the operation called, when not). */
bool expressionBounded(const char *function, const char *expression)
{
    // The bound is spelled out as digits in this message and in the one compileNamed stores, so a
    // changed constant stops the build until both texts are brought in line.
    static_assert(DDS_SQLFILTER_EXPRESSION_LENGTH_MAX == 1048576, "the messages name the bound");
    // Looking at one byte more than the bound tells an expression of exactly 1048576 bytes, which
    // is accepted, from a longer one, without walking the whole of a very long text.
    if (strnlen(expression, DDS_SQLFILTER_EXPRESSION_LENGTH_MAX + 1) <= DDS_SQLFILTER_EXPRESSION_LENGTH_MAX) {
        return true;
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_MESSAGE_s,
                        "filter expression longer than 1048576 bytes");
    return false;
}

/* The first parameter holding a ":" outside quotes (the last one when none does). */
DDS_Long parameterWithColon(const struct DDS_StringSeq *parameters, DDS_Long count)
{
    // The quote state starts afresh for each parameter. 'a:b' in quotes is passed over, while 1:2
    // is reported. A doubled quote inside a literal flips the state twice and so leaves it as it
    // was. The parameters must be non-null, which compileNamed checks before it gets here.
    for (DDS_Long i = 0; i < count; ++i) {
        bool quoted = false;
        for (const char *c = DDS_StringSeq_get(const_cast<struct DDS_StringSeq *>(parameters), i); *c != '\0'; ++c) {
            if (*c == '\'') quoted = !quoted;
            else if (*c == ':' && !quoted) return i;
        }
    }
    return count - 1;
}

// Fills the caller's error record. The offset is a position in the expression or parameter text,
// or -1 when the failure has no place in it.
void setError(struct DDS_SqlFilterCompileError *error, int code, int32_t offset, const char *message)
{
    // The compile entries that have no error output pass null here, so compileNamed can report
    // each failure without testing for it.
    if (error == nullptr) return;
    error->code = code;
    error->offset = offset;
    // A message longer than the field is cut and still ends with a zero.
    std::snprintf(error->message, sizeof(error->message), "%s", message);
}

/* ---- Evaluation -------------------------------------------------------------------------------- */

/* The record a program reads: the user sample and the sample information. */
struct FilterSample {
    // Offsets and paths in a compiled program count from the start of this record, not from the
    // user sample, so the order and types of these two fields are part of the program format.
    // Reaching a member of the user sample first takes a load of the data pointer.
    const void *data;
    const struct DDS_FilterSampleInfo *info;
};

// Goes through memcpy so that a value can be read at an address that is not aligned for T, and
// without breaking the aliasing rules.
template <typename T>
T load(const uint8_t *address)
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

// Widens a union discriminator to 64 bits so that one label type serves for all kinds. Signed
// kinds extend their sign and unsigned ones do not: the octet 0xFF gives 255, the same byte as a
// char gives -1. A 64-bit unsigned discriminator keeps its bits and is compared with the labels as
// signed.
int64_t readDiscriminator(const uint8_t *address, uint32_t kind)
{
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_OCTET: return load<uint8_t>(address);
    case DDS_TK_CHAR: return load<int8_t>(address);
    case DDS_TK_SHORT: return load<int16_t>(address);
    case DDS_TK_USHORT: case DDS_TK_WCHAR: return load<uint16_t>(address);
    case DDS_TK_LONG: case DDS_TK_ENUM: return load<int32_t>(address);
    case DDS_TK_ULONG: return load<uint32_t>(address);
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: return load<int64_t>(address);
    default: return load<int32_t>(address);
    }
}

/* The member's address, or NULL when it is absent. */
const uint8_t *dereference(const DDS_SqlFilterProgram &program, const FilterSample *sample, uint64_t pathIndex)
{
    // An index outside the table makes the operand absent instead of failing the evaluation.
    if (pathIndex >= program.paths.size()) return nullptr;
    const PathStep *head = &program.paths[pathIndex];
    // The first entry of a path is a header whose offset field holds the number of steps after it.
    // With a count of 2, head[1] and head[2] are carried out.
    const int32_t count = head->offset;
    const uint8_t *address = reinterpret_cast<const uint8_t *>(sample);
    for (int32_t k = 1; k <= count; ++k) {
        const PathStep &step = head[k];
        // An earlier step may have loaded a null pointer, for instance for an optional member that
        // is not set. Testing before each step keeps the next one from adding an offset to null or
        // reading through it; a null left by the last step is returned as it is.
        if (address == nullptr) return nullptr;
        // The bits above the low twelve select the operation. Operation 1 keeps a count in the low
        // twelve: 0x1002 follows two pointers, one after the other, and stops early at a null.
        switch (step.code >> 12) {
        case 1:
            for (int n = step.code & 0xFFF; n > 0 && address != nullptr; --n) {
                address = load<const uint8_t *>(address);
            }
            break;
        // Replaces the address with the pointer stored aux bytes further on, so the steps that
        // follow work inside the memory it points to.
        case 2:
            address = load<const uint8_t *>(address + step.aux);
            break;
        case 3:
            address += step.offset;
            break;
        // A test that leaves the address where it is: the path goes on only if the union currently
        // holds this member. The discriminator lies aux bytes before the current address, and the
        // offset field is reused here for the discriminator's kind.
        case 4: {
            const UnionTable &table = program.unions[static_cast<std::size_t>(step.info)];
            const int64_t d = readDiscriminator(address - step.aux, static_cast<uint32_t>(step.offset));
            int32_t selected = -1;
            for (const auto &label : table.labels) {
                if (label.first == d) {
                    selected = label.second;
                    break;
                }
            }
            // With labels 1 for member 0 and 2 for member 1, a discriminator of 2 selects member
            // 1, and a path through member 0 ends as absent. A discriminator of 7 has no label, so
            // only the member marked as default is present.
            const bool present = selected >= 0 ? selected == step.member_index : step.is_default != 0;
            if (!present) return nullptr;
            break;
        }
        // Also a test only: the element index must lie below the sequence's current length, and
        // there must be a buffer. With a length of 3, index 2 passes and index 3 is absent. The
        // unsigned cast turns a negative index into a very large one, which fails too.
        case 6: {
            const uint32_t length = load<uint32_t>(address + offsetof(struct DDS_Sequence, _length));
            const void *buffer = load<const void *>(address + offsetof(struct DDS_Sequence, _contiguous_buffer));
            if (buffer == nullptr || static_cast<uint32_t>(step.member_index) >= length) return nullptr;
            break;
        }
        // Other operations leave the address unchanged and the path goes on.
        default:
            break;
        }
    }
    return address;
}

// The groups of kinds that the evaluator compares alike. The pair of classes, not the kinds
// themselves, decides how two operands are compared; Other stands for kinds of which only the
// presence is tested.
enum class Class { None, S32, U32, F32, F64, I64, U64, Bool, Text, Octets, Null, Other };

// One operand, read by readOperand. The class tells which fields hold its value, and they mean
// something only while present is set. The text pointer may refer to the sample, to the program's
// constants or to the operand's own array, so a copy of a char operand would still point into the
// one it was copied from.
struct Value {
    Class cls = Class::None;
    bool present = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0.0;
    const void *text = nullptr;
    int width = 1;            /* text element width */
    uint8_t one[4] = {0};     /* a char or wchar as a one-character text */
    uint32_t count = 0;       /* octet count */
};

// Narrow integers join the 32-bit classes, and octets and enums count as U32. Chars and strings,
// narrow or wide, all become Text, which is what lets a single char be compared with a string.
Class classOf(uint32_t kind)
{
    switch (kind) {
    case DDS_TK_SHORT: case DDS_TK_LONG: return Class::S32;
    case DDS_TK_USHORT: case DDS_TK_ULONG: case DDS_TK_OCTET: case DDS_TK_ENUM: return Class::U32;
    case DDS_TK_FLOAT: return Class::F32;
    case DDS_TK_DOUBLE: return Class::F64;
    case DDS_TK_LONGLONG: return Class::I64;
    case DDS_TK_ULONGLONG: return Class::U64;
    case DDS_TK_BOOLEAN: return Class::Bool;
    case DDS_TK_CHAR: case DDS_TK_STRING: case DDS_TK_WCHAR: case DDS_TK_WSTRING: return Class::Text;
    case sf::kKindOctetArray: return Class::Octets;
    case DDS_TK_NULL: return Class::Null;
    default: return Class::Other;
    }
}

/* Reads the operand at code[pc] (advancing pc). */
void readOperand(const DDS_SqlFilterProgram &program, const FilterSample *sample, std::size_t &pc,
                 uint32_t kind, uint32_t mode, Value &v)
{
    // What the slot means depends on the mode: the value itself, a byte offset into the constants,
    // a byte offset into the record, a path index or an address. An octet array takes a second
    // slot with its length, so this function, and not its caller, knows how far to advance.
    const uint64_t slot = program.code[pc++];
    v.cls = classOf(kind);
    const uint8_t *address = nullptr;
    if (mode == sf::kModeImmediate) {
        v.present = true;
        switch (kind) {
        // Only the low 32 bits count, taken as signed: a slot of 0xFFFFFFFF reads as -1.
        case DDS_TK_SHORT: case DDS_TK_LONG: v.i = static_cast<int32_t>(static_cast<uint32_t>(slot)); break;
        // Both views are filled, because the comparison picks the signed or the unsigned one
        // according to the other operand. A slot of 0xFFFFFFFF gives 4294967295 in u and -1 in i.
        case DDS_TK_USHORT: case DDS_TK_ULONG: case DDS_TK_OCTET: case DDS_TK_ENUM: case DDS_TK_BOOLEAN:
            v.u = static_cast<uint32_t>(slot);
            v.i = static_cast<int32_t>(static_cast<uint32_t>(slot));
            break;
        case DDS_TK_LONGLONG: v.i = static_cast<int64_t>(slot); v.u = slot; break;
        case DDS_TK_ULONGLONG: v.u = slot; v.i = static_cast<int64_t>(slot); break;
        // The slot holds the bits of a double for a FLOAT immediate too; compareNumbers narrows it
        // where a float is involved.
        case DDS_TK_FLOAT: case DDS_TK_DOUBLE: std::memcpy(&v.d, &slot, sizeof(double)); break;
        // A literal NULL counts as absent, so that comparing NULL with NULL comes out as equal in
        // run.
        case DDS_TK_NULL: v.present = false; break;
        default: break;
        }
        return;
    }
    // Constants are narrow texts or octets inside the program, and the operand points straight
    // into them, so it is usable only as long as the program's constants stay in place.
    if (mode == sf::kModeConstant) {
        const uint8_t *base = reinterpret_cast<const uint8_t *>(program.constants.data());
        v.present = true;
        v.text = base + slot;
        v.width = 1;
        if (kind == sf::kKindOctetArray) v.count = static_cast<uint32_t>(program.code[pc++]);
        return;
    }
    // Counted from the FilterSample record, so this mode can reach the two pointers in it but not
    // what lies behind them; that takes a path.
    if (mode == sf::kModeOffset) {
        address = reinterpret_cast<const uint8_t *>(sample) + slot;
    } else if (mode == sf::kModePath) {
        address = dereference(program, sample, slot);
    } else if (mode == sf::kModePointer) {
        address = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(slot));
    }
    // The length slot is consumed before the presence test. If an absent array returned first, the
    // next operand or instruction would be read from the length.
    if (kind == sf::kKindOctetArray) {
        v.count = static_cast<uint32_t>(program.code[pc++]);
    }
    v.present = address != nullptr;
    if (!v.present) return;
    switch (kind) {
    case DDS_TK_SHORT: v.i = load<int16_t>(address); break;
    case DDS_TK_LONG: v.i = load<int32_t>(address); break;
    case DDS_TK_USHORT: v.u = load<uint16_t>(address); v.i = static_cast<int64_t>(v.u); break;
    case DDS_TK_ULONG: case DDS_TK_ENUM:
        v.u = load<uint32_t>(address);
        // The same two views as for an immediate: unsigned in u, the same 32 bits as signed in i.
        v.i = static_cast<int32_t>(static_cast<uint32_t>(v.u));
        break;
    case DDS_TK_OCTET: case DDS_TK_BOOLEAN: v.u = load<uint8_t>(address); v.i = static_cast<int64_t>(v.u); break;
    case DDS_TK_LONGLONG: v.i = load<int64_t>(address); v.u = static_cast<uint64_t>(v.i); break;
    case DDS_TK_ULONGLONG: v.u = load<uint64_t>(address); v.i = static_cast<int64_t>(v.u); break;
    case DDS_TK_FLOAT: v.d = load<float>(address); break;
    case DDS_TK_DOUBLE: v.d = load<double>(address); break;
    // The char is copied into the operand's own array, whose remaining zero bytes end the text, so
    // the text functions can read it as a string of one character. The array has four bytes
    // because a wide character needs two for itself and two for its terminator.
    case DDS_TK_CHAR: v.one[0] = load<uint8_t>(address); v.text = v.one; v.width = 1; break;
    case DDS_TK_WCHAR: {
        uint16_t w = load<uint16_t>(address);
        std::memcpy(v.one, &w, 2);
        v.text = v.one;
        v.width = 2;
        break;
    }
    // The address is that of the pointer member, not of the characters. A null pointer makes the
    // operand absent, which is not the same as an empty string: that one is present and compares
    // as a text of length 0.
    case DDS_TK_STRING:
        v.text = load<const char *>(address);
        v.width = 1;
        v.present = v.text != nullptr;
        break;
    case DDS_TK_WSTRING:
        v.text = load<const uint16_t *>(address);
        v.width = 2;
        v.present = v.text != nullptr;
        break;
    case sf::kKindOctetArray: v.text = address; break;
    default: break;
    }
}

// Reads element i as an unsigned number whatever the width, which lets a narrow text be compared
// with a wide one. It checks no bounds: callers stop at the terminating zero or keep to a length
// measured before.
uint32_t textAt(const Value &v, std::size_t i)
{
    if (v.width == 2) {
        uint16_t w;
        std::memcpy(&w, static_cast<const uint8_t *>(v.text) + 2 * i, 2);
        return w;
    }
    return static_cast<const uint8_t *>(v.text)[i];
}

// Compares instead of subtracting, since a difference of two extreme integers could overflow and
// come out with the wrong sign.
template <typename T>
int sign3(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A NaN difference fails both tests and comes out as 1, so a comparison with NaN counts as neither
// equal nor less.
int floatSign(double difference)
{
    if (difference == 0.0) return 0;
    if (difference < 0.0) return -1;
    return 1;
}

/* A run-time inconsistency of a program, logged under `function`, the evaluation called. */
void debugLog(const char *function, const char *text)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_MESSAGE_s, text);
}

/* Numbers: -1, 0 or 1 in *result; FALSE for a pair the evaluator does not know. */
bool compareNumbers(const Value &l, const Value &r, int &result)
{
    // The pair of classes picks the type in which both sides are compared. For a pair outside the
    // table the function returns false and leaves the result alone, and run then logs it and
    // rejects the sample; an unsigned 32-bit value against a float is one such pair.
    const Class L = l.cls;
    const Class R = r.cls;
    auto s64 = [](const Value &v) -> int64_t {
        if (v.cls == Class::S32) return v.i;
        if (v.cls == Class::U32) return static_cast<int64_t>(v.u);
        return v.i;
    };
    auto u64 = [](const Value &v) -> uint64_t {
        if (v.cls == Class::S32) return static_cast<uint64_t>(v.i);
        return v.u;
    };
    auto i32 = [](const Value &v) -> int32_t { return static_cast<int32_t>(v.cls == Class::U32 ? v.u : static_cast<uint64_t>(v.i)); };
    switch (L) {
    case Class::S32:
        switch (R) {
        case Class::S32: case Class::U32: result = sign3(i32(l), i32(r)); return true;
        case Class::F32: result = floatSign(static_cast<float>(l.i) - static_cast<float>(r.d)); return true;
        case Class::F64: result = floatSign(static_cast<double>(l.i) - r.d); return true;
        case Class::I64: result = sign3(l.i, r.i); return true;
        case Class::U64: result = sign3(static_cast<uint64_t>(l.i), r.u); return true;
        default: return false;
        }
    case Class::U32:
        switch (R) {
        case Class::S32: case Class::U32: result = sign3(i32(l), i32(r)); return true;
        case Class::I64: case Class::U64: result = sign3(l.u, u64(r)); return true;
        default: return false;
        }
    case Class::F32:
        switch (R) {
        case Class::S32: result = floatSign(static_cast<float>(l.d) - static_cast<float>(r.i)); return true;
        // As soon as one side is a float, both are rounded to float. A field holding 0.1f then
        // equals the literal 0.1; compared as doubles, the field would read about 0.1000000015 and
        // come out greater. Two doubles, further down, are compared in full precision.
        case Class::F32: case Class::F64:
            result = floatSign(static_cast<float>(l.d) - static_cast<float>(r.d));
            return true;
        default: return false;
        }
    case Class::F64:
        switch (R) {
        case Class::S32: result = floatSign(l.d - static_cast<double>(r.i)); return true;
        case Class::F32: result = floatSign(static_cast<float>(l.d) - static_cast<float>(r.d)); return true;
        case Class::F64: result = floatSign(l.d - r.d); return true;
        default: return false;
        }
    case Class::I64:
        switch (R) {
        case Class::S32: case Class::I64: result = sign3(l.i, s64(r)); return true;
        case Class::U32: case Class::U64: result = sign3(static_cast<uint64_t>(l.i), u64(r)); return true;
        default: return false;
        }
    case Class::U64:
        switch (R) {
        case Class::S32: case Class::U32: case Class::I64: case Class::U64: result = sign3(l.u, u64(r)); return true;
        default: return false;
        }
    default:
        return false;
    }
}

// Compares element by element up to the first difference or the end of the shorter text. "ab"
// against "abc" gives -1, "abc" against "abd" gives 99 - 100 = -1. Only the sign carries meaning,
// since the jumps in run test the result against 0.
int compareTexts(const Value &l, const Value &r)
{
    for (std::size_t i = 0;; ++i) {
        const uint32_t a = textAt(l, i);
        const uint32_t b = textAt(r, i);
        if (a == 0 && b == 0) return 0;
        if (a == 0) return -1;
        if (b == 0) return 1;
        if (a != b) return static_cast<int>(a) - static_cast<int>(b);
    }
}

/* Patterns: '%' and '*' any run, '_' and '?' any one character, "[...]" one of a set ("[!...]" or
 * "[^...]" none of it; a set needs its closing bracket, else '[' is plain), a backslash takes the
 * next character literally when escapes are on, and ',' separates alternatives.
 *
 * An alternative is runs of single-character items separated by stars. Each run has a fixed
 * length, so the leftmost place of each run after the previous one is where a match, if any,
 * can put it: the first run is anchored at the start of the text (unless a star comes first),
 * the last at its end (unless a star comes last), and the runs between are searched for from left
 * to right, never going back. A short run is tried at each place; a long one is searched with one
 * bit per item (shift-and), so that matching costs the text's length times the run's length / 64
 * at most, not the text's length times the pattern's. */
struct PatternItem {
    // A Star is a separator between runs: matches() consumes it, so it does not take part in a run
    // and itemMatches has no case for it.
    enum Kind { Star, Any, Literal, Set } kind = Literal;
    uint32_t literal = 0;
    std::size_t setBegin = 0;   /* the set's characters [setBegin, setEnd) of the pattern */
    std::size_t setEnd = 0;
    bool negate = false;
    std::size_t next = 0;       /* where the item after it starts */
};

// Parses the single item at pi, which must lie before pe, and keeps no state, so the same stretch
// of pattern can be parsed as often as needed by following next. In "a[0-9]", the item at 1 is a
// set with its characters at [2, 5) and next at 6.
PatternItem patternItem(const Value &pattern, std::size_t pi, std::size_t pe, bool escapes)
{
    PatternItem item;
    const uint32_t pc = textAt(pattern, pi);
    item.next = pi + 1;
    if (pc == '%' || pc == '*') {
        item.kind = PatternItem::Star;
        return item;
    }
    if (pc == '_' || pc == '?') {
        item.kind = PatternItem::Any;
        return item;
    }
    if (pc == '[') {
        std::size_t q = pi + 1;
        // Only a mark directly after the bracket negates the set; further on, '!' and '^' are
        // ordinary members.
        const bool negate = q < pe && (textAt(pattern, q) == '!' || textAt(pattern, q) == '^');
        if (negate) ++q;
        std::size_t close = q;
        // A closing bracket in first place is a member of the set, not its end: "[]a]" is the set
        // of ']' and 'a'.
        if (close < pe && textAt(pattern, close) == ']') ++close;
        while (close < pe && textAt(pattern, close) != ']') ++close;
        // Without a closing bracket before the end of the alternative, control falls through to
        // the literal below, and the characters after '[' are parsed as items of their own.
        if (close < pe) {
            item.kind = PatternItem::Set;
            item.setBegin = q;
            item.setEnd = close;
            item.negate = negate;
            item.next = close + 1;
            return item;
        }
    }
    item.literal = pc;
    // A backslash that ends the alternative has nothing to escape and stands for itself. Otherwise
    // two pattern characters make one item, so "\%" is a literal percent sign.
    if (escapes && pc == '\\' && pi + 1 < pe) {
        item.literal = textAt(pattern, pi + 1);
        item.next = pi + 2;
    }
    return item;
}

bool itemMatches(const PatternItem &item, const Value &pattern, uint32_t tc)
{
    switch (item.kind) {
    case PatternItem::Any: return true;
    case PatternItem::Literal: return tc == item.literal;
    case PatternItem::Set: {
        bool in = false;
        // In "0-9x" the first round covers 48 to 57 and skips to the 9, and the next round tests
        // the x. A '-' without a character after it inside the set is an ordinary member. The
        // set's characters are taken raw, so a backslash among them is a member too.
        for (std::size_t k = item.setBegin; k < item.setEnd && !in; ++k) {
            uint32_t lo = textAt(pattern, k);
            uint32_t hi = lo;
            if (k + 2 < item.setEnd && textAt(pattern, k + 1) == '-') {
                hi = textAt(pattern, k + 2);
                k += 2;
            }
            in = tc >= lo && tc <= hi;
        }
        // For a negated set the answer is turned round: a character passes when none of the
        // members or ranges holds it.
        return in != item.negate;
    }
    default: return false;
    }
}

/* Runs of at most this many items are tried at each place of the text. */
constexpr std::size_t kShortRun = 8;

// Matches one text against the alternatives of one pattern. It keeps references to both operands,
// which must outlive it, and reuses its mask and state buffers from run to run, so a pattern with
// many long runs does not allocate anew for each.
class PatternMatcher {
public:
    PatternMatcher(const Value &text, std::size_t length, const Value &pattern, bool escapes)
        : text_(text), n_(length), pattern_(pattern), escapes_(escapes)
    {
    }

    /* The alternative [ps, pe) against the whole text. */
    bool matches(std::size_t ps, std::size_t pe)
    {
        // The first text element not yet consumed. It stays at or below n_, so the subtraction n_
        // - ti further down does not wrap.
        std::size_t ti = 0;
        std::size_t pi = ps;
        // True until the first star. As a run ends at a star or at the end of the alternative,
        // only the very first run can find it still set. For "ab%cd" against "abxcd", "ab" is
        // tried at 0 only, the star clears the flag, and "cd" as the last run is tried at 5 - 2 =
        // 3 only.
        bool anchored = true;
        for (;;) {
            // Several stars in a row have the effect of one.
            while (pi < pe) {
                const PatternItem item = patternItem(pattern_, pi, pe, escapes_);
                if (item.kind != PatternItem::Star) break;
                anchored = false;
                pi = item.next;
            }
            // Nothing is left of the alternative. After a star the rest of the text is accepted
            // whatever it is; an empty alternative matches only an empty text.
            if (pi >= pe) {
                return !anchored || ti == n_;
            }
            /* The run [pi, re) of `items` single-character items. */
            std::size_t re = pi;
            std::size_t items = 0;
            while (re < pe) {
                const PatternItem item = patternItem(pattern_, re, pe, escapes_);
                if (item.kind == PatternItem::Star) break;
                re = item.next;
                ++items;
            }
            const bool last = re >= pe;
            // Besides sparing useless work, this keeps the last run from overlapping the earlier
            // ones: "ab%b" does not match "ab", since after "ab" no character is left for the
            // final b. It also makes n_ - items below a valid place at or after ti.
            if (n_ - ti < items) {
                return false;
            }
            if (anchored) {
                if (!runAt(pi, re, ti)) return false;
                ti += items;
                if (last) return ti == n_;
            } else if (last) {
                // The last run has to end where the text ends, so there is just one place to try.
                return runAt(pi, re, n_ - items);
            } else {
                // Taking the leftmost place leaves the most text for the runs that follow, which
                // is why there is no need to come back and try a later one.
                const std::size_t found = items <= kShortRun ? tryEach(pi, re, items, ti) : shiftAnd(pi, re, items, ti);
                if (found == SIZE_MAX) return false;
                ti = found + items;
            }
            pi = re;
        }
    }

private:
    // Tests the run at one fixed place. The caller must have made sure that the run's items fit
    // between at and the end of the text, as nothing is checked here. Since re lies on an item
    // boundary, the items come out as they did when matches() measured the run.
    bool runAt(std::size_t pi, std::size_t re, std::size_t at) const
    {
        while (pi < re) {
            const PatternItem item = patternItem(pattern_, pi, re, escapes_);
            if (!itemMatches(item, pattern_, textAt(text_, at++))) return false;
            pi = item.next;
        }
        return true;
    }

    // Costs up to the run's length at each place, which is acceptable because matches() sends only
    // runs of at most kShortRun items here. SIZE_MAX means that there is no such place.
    std::size_t tryEach(std::size_t pi, std::size_t re, std::size_t items, std::size_t from) const
    {
        for (std::size_t at = from; at + items <= n_; ++at) {
            if (runAt(pi, re, at)) return at;
        }
        return SIZE_MAX;
    }

    /* Leftmost place at or after `from` of a long run: bit k of the state says whether the run's
     * first k + 1 items match the text that ends at the current character. Characters are bytes
     * in the pattern, so a text character above 255 matches only '_' and negated sets. */
    std::size_t shiftAnd(std::size_t pi, std::size_t re, std::size_t items, std::size_t from)
    {
        // One bit per item, rounded up to whole words: 9 items take one word, 65 take two.
        const std::size_t words = (items + 63) / 64;
        // One class for each byte value and one more, number 256, shared by all characters above
        // 255.
        constexpr std::size_t kClasses = 257;
        // The words of one class lie next to each other, at c * words. Assigning zeros also clears
        // what an earlier run left behind.
        masks_.assign(kClasses * words, 0);
        std::size_t k = 0;
        // k counts items while q walks the pattern's characters; the two drift apart because a set
        // or an escaped character spans several characters but takes one bit.
        for (std::size_t q = pi; q < re; ++k) {
            const PatternItem item = patternItem(pattern_, q, re, escapes_);
            const uint64_t bit = uint64_t{1} << (k % 64);
            const std::size_t word = k / 64;
            for (std::size_t c = 0; c < kClasses; ++c) {
                // For a byte the item itself decides, with a quick test that spares the call for
                // literals of another value. Class 256 has no single value to test, so its bit
                // depends on the kind of item alone.
                const bool set = c < 256 ? (item.kind != PatternItem::Literal || item.literal == c) &&
                                                   itemMatches(item, pattern_, static_cast<uint32_t>(c))
                                         : item.kind == PatternItem::Any || (item.kind == PatternItem::Set && item.negate);
                if (set) masks_[c * words + word] |= bit;
            }
            q = item.next;
        }
        state_.assign(words, 0);
        // The bit of the run's final item within the last word: for 65 items, bit 0 of the second
        // word.
        const uint64_t lastBit = uint64_t{1} << ((items - 1) % 64);
        for (std::size_t at = from; at < n_; ++at) {
            const uint32_t c = textAt(text_, at);
            const uint64_t *mask = &masks_[(c < 256 ? c : 256) * words];
            // The 1 shifted in at the lowest bit lets a new attempt start at every character, next
            // to the attempts already under way.
            uint64_t carry = 1;
            for (std::size_t w = 0; w < words; ++w) {
                const uint64_t shifted = (state_[w] << 1) | carry;
                // The top bit has to be taken from the old word before the next line overwrites
                // it, or attempts longer than 64 items would break off at the word boundary.
                carry = state_[w] >> 63;
                state_[w] = shifted & mask[w];
            }
            // The run ends at this character, so it began items - 1 places earlier: a run of 10
            // found at 14 starts at 5. Because the run's length is fixed, the first end found
            // belongs to the leftmost start.
            if ((state_[words - 1] & lastBit) != 0) return at + 1 - items;
        }
        return SIZE_MAX;
    }

    const Value &text_;
    std::size_t n_;
    const Value &pattern_;
    bool escapes_;
    std::vector<uint64_t> masks_;
    std::vector<uint64_t> state_;
};

// Splits the pattern at its commas and accepts the text as soon as one alternative matches. The
// split looks at commas before brackets are parsed, so a comma between brackets separates as well.
// "a," has an empty second alternative, which matches the empty text.
bool matchPattern(const Value &text, const Value &pattern, bool escapes)
{
    std::size_t length = 0;
    while (textAt(text, length) != 0) ++length;
    PatternMatcher matcher(text, length, pattern, escapes);
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
        const uint32_t c = textAt(pattern, i);
        // Skips the escaped character so that "a\,b" stays one alternative; the backslash remains
        // in it, and patternItem resolves it later. The test for zero keeps a final backslash from
        // carrying the scan past the end of the pattern.
        if (escapes && c == '\\' && textAt(pattern, i + 1) != 0) {
            ++i;
            continue;
        }
        if (c == ',' || c == 0) {
            if (matcher.matches(start, i)) return true;
            if (c == 0) return false;
            start = i + 1;
        }
    }
}

// Interprets the program. A comparison leaves its outcome in result and valid, the conditional
// jumps after it read them, and opcode 1 ends the run with the verdict. Any inconsistency in the
// program is logged and counts as not passing. Jump distances are unsigned and zero is refused, so
// pc only moves forward and the loop comes to an end.
bool run(const char *function, const DDS_SqlFilterProgram &program, const FilterSample *sample)
{
    const std::vector<uint64_t> &code = program.code;
    std::size_t pc = 0;
    // Whether result holds the outcome of a comparison. It is false at the start and after a
    // comparison with an absent operand.
    bool valid = false;
    int result = 0;
    while (pc < code.size()) {
        // An instruction occupies the low 32 bits of its slot, with the opcode in the top four of
        // them. 0x10000001 ends the run with true, 0x10000000 with false.
        const uint32_t word = static_cast<uint32_t>(code[pc]);
        const uint32_t opcode = word >> 28;
        switch (opcode) {
        case 1:
            return (word & 0x0FFFFFFFu) != 0;
        case 2:
        case 5: {
            // Bits 25 to 27 hold the relation, the low 25 the distance in slots, counted from the
            // jump itself. 0x2C000003 is opcode 2 with relation 6 and distance 3: go three slots
            // ahead if the last comparison came out equal.
            const uint32_t relation = (word >> 25) & 7u;
            const uint32_t distance = word & 0x1FFFFFFu;
            bool take = false;
            if (relation == 0) {
                take = true;
            } else if (!valid) {
                // The only difference between the two jumps: when an operand was absent, opcode 5
                // jumps and opcode 2 goes on to the next instruction. The program thereby chooses
                // where an undecided comparison leads. Relation 0 jumps without looking at either
                // register.
                take = opcode == 5;
            } else {
                switch (relation) {
                case 1: take = result != 0; break;
                case 2: take = result <= 0; break;
                case 3: take = result < 0; break;
                case 4: take = result >= 0; break;
                case 5: take = result > 0; break;
                case 6: take = result == 0; break;
                default:
                    debugLog(function, "unknown compare relationship");
                    return false;
                }
            }
            pc += take ? distance : 1;
            // An unconditional jump of distance 0 would come back to itself forever, so such a
            // program is given up, even when the jump was not taken.
            if (distance == 0) return false;
            break;
        }
        case 3:
        case 4: {
            // The left kind sits in bits 17 to 27, the right kind in bits 6 to 16, and the two
            // modes in the lowest six bits, the left one first.
            const uint32_t leftKind = (word >> 17) & 0x7FFu;
            const uint32_t rightKind = (word >> 6) & 0x7FFu;
            const uint32_t leftMode = (word >> 3) & 7u;
            const uint32_t rightMode = word & 7u;
            ++pc;
            Value l;
            Value r;
            readOperand(program, sample, pc, leftKind, leftMode, l);
            // The order of the two reads matters: the left operand comes first in the code, and
            // reading it moves pc to where the right one begins.
            readOperand(program, sample, pc, rightKind, rightMode, r);
            if (opcode == 4 && l.cls != Class::Text) {
                debugLog(function, "special compare on non-string operand");
                return false;
            }
            // The NULL cases come before the test for absent operands, because here an absent
            // operand is an answer and not a lack of one: against NULL it gives 0, equal, while a
            // present one gives -1. If the later test came first, a check for NULL could not
            // succeed.
            if (r.cls == Class::Null) {
                result = l.present ? -1 : 0;
                valid = true;
                break;
            }
            // The same with the sides exchanged, hence the opposite sign for a present operand.
            if (l.cls == Class::Null) {
                result = r.present ? 1 : 0;
                valid = true;
                break;
            }
            // A kind without a comparable value only reports whether it is there: 1 when present,
            // 0 when absent.
            if (l.cls == Class::Other) {
                result = l.present ? 1 : 0;
                valid = true;
                break;
            }
            // Result keeps its old value, but no jump looks at it while valid is false.
            if (!l.present || !r.present) {
                valid = false;
                break;
            }
            if (opcode == 4) {
                if (r.cls != Class::Text) {
                    debugLog(function, "unrecognized right operand");
                    return false;
                }
                // Opcode 4 is the pattern match, with the text on the left and the pattern on the
                // right. A match is stored as 0, so the program tests it with the same relations
                // as an equality.
                result = matchPattern(l, r, program.escaped_characters_supported != 0) ? 0 : 1;
                valid = true;
                break;
            }
            switch (l.cls) {
            case Class::Bool:
                if (r.cls != Class::Bool) {
                    debugLog(function, "unrecognized right operand");
                    return false;
                }
                // Any two nonzero octets count as the same truth value, so 1 equals 255; the
                // second half covers two zeros.
                result = ((l.u != 0 && r.u != 0) || l.u == r.u) ? 0 : 1;
                break;
            case Class::Text:
                if (r.cls != Class::Text) {
                    debugLog(function, "unrecognized right operand");
                    return false;
                }
                result = compareTexts(l, r);
                break;
            case Class::Octets:
                if (r.cls != Class::Octets) {
                    debugLog(function, "unrecognized right operand");
                    return false;
                }
                // Arrays of different length are ordered by length without looking at their
                // octets, which also keeps memcmp within both arrays.
                result = l.count != r.count ? static_cast<int>(l.count) - static_cast<int>(r.count)
                                            : std::memcmp(l.text, r.text, l.count);
                break;
            default:
                if (!compareNumbers(l, r, result)) {
                    debugLog(function, "unrecognized right operand");
                    return false;
                }
                break;
            }
            valid = true;
            break;
        }
        default:
            debugLog(function, "unrecognized opcode");
            return false;
        }
    }
    // Running off the end means that the program lacks its closing opcode 1, and the sample does
    // not pass.
    debugLog(function, "unrecognized opcode");
    return false;
}


/* The program over a record laid out as the type's generated structure. Without a record only
 * programs that read nothing of the sample run. */
bool evaluateRecord(const char *function, const DDS_SqlFilterProgram &program, const void *sample, const struct DDS_FilterSampleInfo *info)
{
    if (sample == nullptr && !program.guid_only) return false;
    // Missing sample information is replaced by the default, so the record's info pointer is set
    // in either case. The record lives on the stack for the length of one run.
    const FilterSample record{sample, info != nullptr ? info : &DDS_FILTERSAMPLEINFO_DEFAULT};
    return run(function, program, &record);
}

/* The serialized sample at the stream's position read into the program's image, or NULL (logged
 * under `function`, the operation called). */
const void *deserializeSample(const char *function, DDS_SqlFilterProgram *program, struct VOXCdrStream *stream)
{
    // A program has an image only if it was compiled with deserialize_sample set or for a handle
    // type. The address returned points into that image, so it belongs to the program, and its
    // content changes with the next sample read.
    if (program == nullptr || program->image == nullptr || stream == nullptr) return nullptr;
    if (!program->image->deserialize(stream)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "sample");
        return nullptr;
    }
    return program->image->sample();
}

/* The program over the serialized sample at the stream's position, read into the program's image. */
bool evaluateStream(const char *function, DDS_SqlFilterProgram &program, struct VOXCdrStream *stream, const struct DDS_FilterSampleInfo *info)
{
    if (program.guid_only) {
        /* Only the sample information is read: nothing to deserialize. */
        return evaluateRecord(function, program, nullptr, info);
    }
    const void *sample = deserializeSample(function, &program, stream);
    return sample != nullptr && evaluateRecord(function, program, sample, info);
}

/* The program over `length` octets that begin with the encapsulation header. */
bool evaluateEncapsulated(const char *function, DDS_SqlFilterProgram &program, const void *buffer, uint32_t length,
                          const struct DDS_FilterSampleInfo *info)
{
    // Tested before the buffer, so such a program can be evaluated with no serialized data at all.
    if (program.guid_only) return evaluateRecord(function, program, nullptr, info);
    if (buffer == nullptr || length < VOX_CDR_ENCAPSULATION_HEADER_SIZE) return false;
    const auto *octets = static_cast<const uint8_t *>(buffer);
    // The two identifier octets are put together with the high one first, whatever the byte order
    // of the host: 00 01 gives 1. The identifier in turn tells the stream how to read the rest.
    const uint16_t encapsulation = static_cast<uint16_t>(octets[0] << 8 | octets[1]);
    struct VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, static_cast<char *>(const_cast<void *>(buffer)), length);
    if (!VOXCdrStream_setEncapsulationKind(&stream, encapsulation)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_CDR_LOG_DESERIALIZE_FAILURE_s, "encapsulation");
        return false;
    }
    stream._encapsulationOptions = static_cast<uint16_t>(octets[2] << 8 | octets[3]);
    stream._currentPosition = stream._buffer + VOX_CDR_ENCAPSULATION_HEADER_SIZE;
    // CDR alignment counts from the first octet after the encapsulation header, so the base is
    // moved there along with the position. Left at the start of the buffer, it would be off by the
    // size of the header.
    stream._relativeBuffer = stream._currentPosition;
    return evaluateStream(function, program, &stream, info);
}

/* The program over a DDS_DynamicData handle of the type it was compiled for: the handle's CDR form
 * (its own bytes when it holds them, else its values encoded) read into the image. Evaluations of
 * one program take turns: they share the image and the encoding buffer. A handle without values
 * or of another type that does not decode passes nothing (logged). */
bool evaluateHandle(const char *function, DDS_SqlFilterProgram &program, const DDS_DynamicData *sample, const struct DDS_FilterSampleInfo *info)
{
    auto *handle = const_cast<DDS_DynamicData *>(sample);
    // Held until the evaluation returns, not only while encoding, since the run still reads from
    // the image. evaluateEncapsulated does not take this lock itself and can therefore be called
    // under it.
    std::lock_guard<std::mutex> guard(program.handle_lock);
    DDS_UnsignedLong length = 0;
    // The handle's own bytes save the encoding. If it reports CDR form but gives no buffer,
    // control goes on to the encoding below.
    if (DDS_DynamicData_is_cdr(handle)) {
        const char *bytes = DDS_DynamicData_get_cdr_buffer(handle, &length);
        if (bytes != nullptr) return evaluateEncapsulated(function, program, bytes, length, info);
    }
    // The first call passes no buffer and only asks for the size. A result too short for the
    // encapsulation header is treated as a failure as well.
    if (DDS_DynamicData_to_cdr_buffer_ex(handle, nullptr, &length, DDS_AUTO_DATA_REPRESENTATION) != DDS_RETCODE_OK ||
        length < VOX_CDR_ENCAPSULATION_HEADER_SIZE) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_GET_FAILURE_s, "dynamic sample encoding size");
        return false;
    }
    try {
        // The buffer grows to the largest sample met so far and is kept for the next one. Its size
        // can therefore exceed the current sample, and length, not the vector's size, says how
        // many octets are valid.
        if (program.encoded.size() < length) program.encoded.resize(length);
    } catch (const std::bad_alloc &) {
        // Caught here because the callers are C entry points, which an exception must not leave.
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_GET_FAILURE_s, "dynamic sample encoding buffer");
        return false;
    }
    if (DDS_DynamicData_to_cdr_buffer_ex(handle, program.encoded.data(), &length, DDS_AUTO_DATA_REPRESENTATION) !=
        DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_GET_FAILURE_s, "dynamic sample encoding");
        return false;
    }
    return evaluateEncapsulated(function, program, program.encoded.data(), length, info);
}

}  // namespace

extern "C" {

const char *DDS_SqlFilter_getRetcodeString(DDS_Long code)
{
    // The range is tested before the sign is turned, so the index stays within 0 to 20 for any
    // argument.
    if (code > 0 || code < -20) return "Unknown error";
    return kRetcodeStrings[-code];
}

// Looks for the short field names as plain substrings. DDS_SqlFilter_createFilterSampleTypecode
// uses the answer to choose between the two forms of the sample information type; without an
// expression the ordinary names are used.
DDS_Boolean DDS_SqlFilter_shortNamesFilterExpression(const char *expression)
{
    static const char *const kShort[] = {"@rsi.sn.h", "@rsi.sn.l", "@rsi.wg.v", "@rrg.v", "@rsg.v",
                                         "@si.wg.v", "@si.sn.h", "@si.sn.l", "@sg.v", "@py"};
    if (expression == nullptr) return DDS_BOOLEAN_FALSE;
    for (const char *name : kShort) {
        if (std::strstr(expression, name) != nullptr) return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

// Builds the struct type "FilterSample" with a copy of the user type as __data and the sample
// information type as __info. The caller owns the result and gives it back through
// DDS_SqlFilter_deleteFilterSampleTypecode. Each failure returns null after deleting what had been
// created up to then.
DDS_TypeCode *DDS_SqlFilter_createFilterSampleTypecode(const DDS_TypeCode *type_code, const char *expression,
                                                       DDS_Long optimization_level)
{
    if (type_code == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "type_code");
        return nullptr;
    }
    if (expression != nullptr) {
        // Fields the scanner cannot name make no filter sample either.
        DDS_Octet hash[16];
        // The hash itself is dropped; the call is made only to learn whether the expression can be
        // scanned.
        if (!DDS_SqlFilter_getFilterExpressionMemberHash(hash, nullptr, expression)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_GET_FAILURE_s, "filter expression member hash");
            return nullptr;
        }
    }
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_GET_FAILURE_s, "typecode factory");
        return nullptr;
    }
    /* The factory refuses (and logs) a level it has no copy for. */
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *data = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory, type_code, optimization_level, &ex);
    if (data == nullptr || ex != DDS_EXCEPTION_NONE) {
        if (data != nullptr) DDS_TypeCodeFactory_delete_tc(factory, data, nullptr);
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s, "filter sample data type");
        return nullptr;
    }
    ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *sample = DDS_TypeCodeFactory_create_struct_tc(factory, "FilterSample", nullptr, &ex);
    if (sample == nullptr || ex != DDS_EXCEPTION_NONE) {
        DDS_TypeCodeFactory_delete_tc(factory, data, nullptr);
        if (sample != nullptr) DDS_TypeCodeFactory_delete_tc(factory, sample, nullptr);
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s, "filter sample typecode");
        return nullptr;
    }
    // The struct holds copies of its own of both member types (and names), so that deleting it
    // touches neither the caller's type nor the shared sample information type.
    const DDS_TypeCode *info = DDS_SqlFilter_shortNamesFilterExpression(expression)
                                       ? DDS_FilterSampleInfo_get_typecode_w_short_names()
                                       : DDS_FilterSampleInfo_get_typecode();
    // The members are added in the same order as the fields of FilterSample above, data first and
    // information second.
    const DDS_Long added = DDS_TypeCode_add_member_exI(sample, "__data", DDS_TYPECODE_MEMBER_ID_AUTO, data,
                                                       DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER,
                                                       DDS_BOOLEAN_TRUE, -1, DDS_BOOLEAN_TRUE, &ex);
    // Done before the outcome is examined, so that the copy is released on success and on failure
    // alike.
    DDS_TypeCodeFactory_delete_tc(factory, data, nullptr);
    if (added < 0 || ex != DDS_EXCEPTION_NONE) {
        DDS_TypeCodeFactory_delete_tc(factory, sample, nullptr);
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_ADD_FAILURE_s, "typecode member __data");
        return nullptr;
    }
    // A null information type is caught before the call that would add it and takes the same way
    // out as a failed addition.
    if (info == nullptr ||
        DDS_TypeCode_add_member_exI(sample, "__info", DDS_TYPECODE_MEMBER_ID_AUTO, info, DDS_TYPECODE_MEMBER_REQUIRED,
                                    DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE, -1, DDS_BOOLEAN_TRUE, &ex) < 0 ||
        ex != DDS_EXCEPTION_NONE) {
        DDS_TypeCodeFactory_delete_tc(factory, sample, nullptr);
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_ADD_FAILURE_s, "typecode member __info");
        return nullptr;
    }
    return sample;
}

void DDS_SqlFilter_deleteFilterSampleTypecode(DDS_TypeCode *type_code)
{
    if (type_code == nullptr) return;
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), type_code, nullptr);
}

// Hashes the set of fields an expression names, not its text. The names are stripped of indexes,
// sorted and freed of duplicates, so "b > 1 AND a[2] = 3 AND a[5] = 0" gives the names a and b and
// a count of 2, as does any other expression over the same fields. The count may be left out by
// passing null, and it is written only on success.
DDS_Boolean DDS_SqlFilter_getFilterExpressionMemberHash(DDS_Octet hash[16], DDS_Long *name_count,
                                                        const char *expression)
{
    if (hash == nullptr || expression == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s,
                         hash == nullptr ? "hash" : "expression");
        return DDS_BOOLEAN_FALSE;
    }
    if (!expressionBounded(__func__, expression)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_SqlFilterScanner scanner = nullptr;
    if (DDS_SqlFilterlex_init(&scanner) != 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s\n", "Scanner.");
        return DDS_BOOLEAN_FALSE;
    }
    /* The instance and its buffer go on every exit. */
    const std::unique_ptr<DDS_SqlFilterScanInstance, int (*)(DDS_SqlFilterScanner)> owner(scanner,
                                                                                         DDS_SqlFilterlex_destroy);
    // The strings and the vector may throw when memory runs out, and this is a C entry point, so
    // the exception is turned into a logged failure.
    try {
        const std::size_t length = std::strlen(expression);
        if (DDS_SqlFilter_scan_string(expression, scanner) == nullptr) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s\n",
                                     "Scanner.");
            return DDS_BOOLEAN_FALSE;
        }
        std::vector<std::string> names;
        DDS_SqlFilterTokenValue value{};
        /* Every token takes at least one character, and the end token ends the loop. */
        for (std::size_t steps = 0; steps <= length + 1; ++steps) {
            const int token = DDS_SqlFilterlex(&value, scanner);
            if (token == DDS_SQLFILTER_TOKEN_END) break;
            if (token == DDS_SQLFILTER_TOKEN_ERROR) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                         "Filter expression %s.\n", expression);
                return DDS_BOOLEAN_FALSE;
            }
            if (token != DDS_SQLFILTER_TOKEN_FIELDNAMESTART) continue;
            // Has to be saved at once: the next call of the scanner overwrites value with the end
            // of the name. The end token must follow directly, and the name is the text between
            // the two pointers.
            const char *start = value.text;
            if (DDS_SqlFilterlex(&value, scanner) != DDS_SQLFILTER_TOKEN_FIELDNAMEEND || value.text < start) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_PARSE_TEMPLATE,
                                         "Filter expression %s.\n", expression);
                return DDS_BOOLEAN_FALSE;
            }
            const std::string text(start, static_cast<const char *>(value.text));
            /* The name without its bracketed indexes and blanks. */
            std::string name;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                // Jumps to the closing bracket, and the loop's increment then steps over it, so
                // "a[3].b" becomes "a.b".
                if (c == '[') {
                    const std::size_t close = text.find(']', i);
                    if (close == std::string::npos) {
                        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_PARSE_TEMPLATE, "%s\n",
                                                 "Filter expression missing closing bracket for an opened bracket.");
                        return DDS_BOOLEAN_FALSE;
                    }
                    i = close;
                } else if (c != ' ' && c != '\t') {
                    name.push_back(c);
                }
            }
            names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
        // Removes only neighbouring duplicates, so it depends on the sort before it.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        std::string joined;
        for (const std::string &name : names) {
            joined += name;
            // The zero after each name keeps different sets apart: without it, "ab" with "c" and
            // "a" with "bc" would both be hashed as "abc". Because of these zeros the length is
            // passed on explicitly.
            joined.push_back('\0');
        }
        if (!VOXOsapiHash_computeMd5(joined.data(), joined.size(), hash)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s\n",
                                     "Buffer for hash.");
            return DDS_BOOLEAN_FALSE;
        }
        if (name_count != nullptr) *name_count = static_cast<DDS_Long>(names.size());
        return DDS_BOOLEAN_TRUE;
    } catch (const std::bad_alloc &) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s\n",
                                 "Filter expression members.");
        return DDS_BOOLEAN_FALSE;
    }
}

}  // extern "C"

namespace {

/* The compilation behind the compile entries; its log lines name `function`, the entry called.
 * The optimization level names the copy of the type a filter sample holds: 0 plain, 1 optimized,
 * 2 also with aliases flattened. The program and its image lay out the type's generated record
 * whatever the level (a program also reads the application's records, whose pointer members stay
 * pointers), so the three levels give the same program; any other level has no copy and fails. */
DDS_ReturnCode_t compileNamed(
        const char *function, void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code, DDS_Long optimization_level,
        struct DDS_SqlFilterCompileError *error)
{
    // Cleared first, so after a successful compilation the record holds code 0, offset -1 and an
    // empty message.
    setError(error, 0, -1, "");
    if (compile_data == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, "compile_data");
        setError(error, -12, -1, "no output");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *compile_data = nullptr;
    // The output has been set to null by now and receives a program only at the very end, so each
    // failure from here on leaves the caller with null and nothing to free.
    if (type_code == nullptr) {
        logCompileError(function, -18);
        setError(error, -18, -1, "No typecode");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    sf::fillDefaultAlignment(static_cast<DDS_SqlFilterGeneratorQos *>(filter_data));
    // A reference, not a copy: the caller's filter data must stay in place until the compilation
    // is over.
    const DDS_SqlFilterGeneratorQos &qos = filter_data != nullptr
            ? *static_cast<const DDS_SqlFilterGeneratorQos *>(filter_data) : DDS_SQLFILTER_QOS_DEFAULT;
    /* Samples of a dynamic type support's type are handles, read through their CDR form. */
    const bool handles = DDS_DynamicData_is_handle_typeI(type_code) != 0;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(type_code, &ex);
    // Replaces an alias by the type behind it, at most 64 times, so that a chain leading back to
    // itself cannot hold the loop. Whether samples are handles was asked before, of the type as
    // the caller passed it.
    for (int i = 0; i < 64 && ex == DDS_EXCEPTION_NONE && kind == DDS_TK_ALIAS; ++i) {
        type_code = DDS_TypeCode_content_type(type_code, &ex);
        kind = DDS_TypeCode_kind(type_code, &ex);
    }
    DDS_Long code = 0;
    // The deleter releases the compiler on each return below. The generated program is handed out
    // separately and outlives it.
    const std::unique_ptr<DDS_SqlFilterGenerator, void (*)(DDS_SqlFilterGenerator *)> compiler(
            DDS_SqlFilterGenerator_create_compiler(const_cast<DDS_SqlFilterGeneratorQos *>(&qos), type_code, &code),
            [](DDS_SqlFilterGenerator *c) { DDS_SqlFilterGenerator_delete_compiler(c, nullptr); });
    if (compiler == nullptr) {
        logCompileError(function, code);
        setError(error, code, -1, DDS_SqlFilter_getRetcodeString(code));
        return DDS_RETCODE_ERROR;
    }
    compiler->compiler.setOperation(function);
    const DDS_Long count = parameters == nullptr
            ? 0 : DDS_StringSeq_get_length(const_cast<struct DDS_StringSeq *>(parameters));
    // Checked up front because the joining below and parameterWithColon read each parameter
    // without a test of their own.
    for (DDS_Long i = 0; i < count; ++i) {
        if (DDS_StringSeq_get(const_cast<struct DDS_StringSeq *>(parameters), i) == nullptr) {
            setError(error, -13, -1, "NULL parameter");
            return DDS_RETCODE_ERROR;
        }
    }
    if (expression == nullptr) {
        logCompileError(function, -14);
        setError(error, -14, -1, "NULL expression");
        return DDS_RETCODE_ERROR;
    }
    // Comes before any parsing, so an overlong text costs no more than the bounded length check.
    if (!expressionBounded(function, expression)) {
        logCompileError(function, -14);
        setError(error, -14, DDS_SQLFILTER_EXPRESSION_LENGTH_MAX, "expression longer than 1048576 bytes");
        return DDS_RETCODE_ERROR;
    }
    if (optimization_level < 0 || optimization_level > 2) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s\n",
                                    "Filter sample TypeCode.");
        logCompileError(function, -18);
        setError(error, -18, -1, "No typecode: no copy of the type at that optimization level");
        return DDS_RETCODE_ERROR;
    }
    try {
        /* The parameters joined by ":"; a parameter with a ":" of its own (outside quotes) would
         * shift the ones after it, so the index reached must be the last parameter's. */
        std::string joined;
        // The parameters 5 and 'a' become "5:'a'".
        for (DDS_Long i = 0; i < count; ++i) {
            if (i > 0) joined.push_back(':');
            joined += DDS_StringSeq_get(const_cast<struct DDS_StringSeq *>(parameters), i);
        }
        DDS_Long reached = 0;
        // With the parameters "1:2" and "3" the joined text is "1:2:3". It reads as three literals
        // and reaches index 2, where the last parameter has index 1, so the list is refused
        // instead of giving %1 the value 2. Without parameters the index is not looked at.
        if (!DDS_SqlFilterGenerator_parse_parameter_string(compiler.get(), &reached, joined.c_str()) ||
            (count > 0 && reached != count - 1)) {
            // Code 0 means that the text itself was accepted and only the count is off, so no
            // error has been recorded yet. It is recorded here, before the code, position and
            // message are fetched for the log and the caller.
            if (DDS_SqlFilterGenerator_get_error_code(compiler.get()) == 0) {
                const DDS_Long at = parameterWithColon(parameters, count);
                DDS_SqlFilterGenerator *c = compiler.get();
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_PARAMETER_STRING_ERROR_s,
                                 DDS_StringSeq_get(const_cast<struct DDS_StringSeq *>(parameters), at));
                c->compiler.fail(-13, 0, "parameter %d is not a single literal", static_cast<int>(at));
            }
            code = DDS_SqlFilterGenerator_get_error_code(compiler.get());
            logCompileError(function, code);
            setError(error, code, compiler->compiler.errorPosition(), compiler->compiler.message());
            return DDS_RETCODE_ERROR;
        }
        DDS_SqlFilterProgram *program = nullptr;
        // Code is generated only after a successful parse; a failure of either step leaves the
        // program null and is reported in one place below.
        if (compiler->compiler.parse(expression)) {
            program = DDS_SqlFilterGenerator_generate_code(compiler.get());
        }
        if (program == nullptr) {
            code = DDS_SqlFilterGenerator_get_error_code(compiler.get());
            // Without this a failure that left no code behind would be reported as 0, which reads
            // as "OK".
            if (code == 0) code = -1;
            logCompileError(function, code);
            setError(error, code, compiler->compiler.errorPosition(), compiler->compiler.message());
            return DDS_RETCODE_ERROR;
        }
        // Remembered in the program because DDS_SqlFilter_evaluate must choose how to read a
        // sample without seeing the type again.
        program->handle_samples = handles;
        // Handles need the image whatever the QoS says, since they are evaluated through their CDR
        // form. Without an image, evaluating serialized data returns false, unless the program
        // reads only the sample information.
        if (qos.deserialize_sample != 0 || handles) {
            /* The image serialized samples are read into, laid out as the program reads it. */
            std::unique_ptr<sf::SampleImage> image =
                    sf::SampleImage::create(compiler->compiler, type_code, qos.unknown_union_discriminator_mode,
                                            qos.min_buffer_size, qos.trim_to_size != 0);
            // The program is still a plain pointer at this point, so this exit has to delete it by
            // hand.
            if (image == nullptr) {
                delete program;
                logCompileError(function, -6);
                setError(error, -6, -1, "Program exhausted: no sample image for the type");
                return DDS_RETCODE_ERROR;
            }
            // The program takes over the image, and deserializeSample reads it from there.
            program->image = image.release();
        }
        *compile_data = program;
        return DDS_RETCODE_OK;
    } catch (const std::bad_alloc &) {
        logCompileError(function, -20);
        setError(error, -20, -1, "Out of memory");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
}

}  // namespace

extern "C" {

// The entry for callers that want the failure's code, position and message; the other two pass no
// error record. The name for the log is taken here because __func__ inside compileNamed would name
// that function instead.
DDS_ReturnCode_t DDS_SqlFilter_compileWithError(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        struct DDS_SqlFilterCompileError *error)
{
    return compileNamed(__func__, filter_data, compile_data, expression, parameters, type_code,
                        DDS_SqlTypeSupport_legacy_impl_is_enabled() ? 0 : 2, error);
}

// The earlier compilation data is neither reused nor released here: each call builds a new
// program, and the old one remains the caller's to finalize.
DDS_ReturnCode_t DDS_SqlFilter_compile(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char * /*type_class_name*/, void * /*old_compile_data*/)
{
    /* As DDS_SqlFilter_compileWithOptimizationLevel at level 2, or 0 under the legacy implementation. */
    return compileNamed(__func__, filter_data, compile_data, expression, parameters, type_code,
                        DDS_SqlTypeSupport_legacy_impl_is_enabled() ? 0 : 2, nullptr);
}

// The level comes from the caller, and compileNamed fails for any value outside 0 to 2.
DDS_ReturnCode_t DDS_SqlFilter_compileWithOptimizationLevel(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
        const char * /*type_class_name*/, void * /*old_compile_data*/, DDS_Long optimization_level)
{
    return compileNamed(__func__, filter_data, compile_data, expression, parameters, type_code, optimization_level,
                        nullptr);
}

// Null is accepted, as delete ignores it. No evaluation may still be using the program, nor may a
// sample obtained from DDS_SqlFilter_deserialize be read afterwards.
void DDS_SqlFilter_finalize(void * /*filter_data*/, void *compile_data)
{
    delete static_cast<DDS_SqlFilterProgram *>(compile_data);
}

DDS_Boolean DDS_SqlFilter_evaluate(
        void * /*filter_data*/, void *compile_data, const void *sample, const struct DDS_FilterSampleInfo *info)
{
    if (compile_data == nullptr) return DDS_BOOLEAN_FALSE;
    auto *program = static_cast<DDS_SqlFilterProgram *>(compile_data);
    // Only a program compiled for handles takes the sample as a DDS_DynamicData; otherwise it is
    // read in place as the generated structure. A null sample, or a program that reads only the
    // information, goes to evaluateRecord, so no handle is encoded for nothing.
    if (program->handle_samples && sample != nullptr && !program->guid_only) {
        return evaluateHandle(__func__, *program, static_cast<const DDS_DynamicData *>(sample), info)
                       ? DDS_BOOLEAN_TRUE
                       : DDS_BOOLEAN_FALSE;
    }
    return evaluateRecord(__func__, *program, sample, info) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The sample returned is part of the program's image: the caller must not free it, and should be
// done with it before the program reads another one. Null data or a null stream gives null.
void *DDS_SqlFilter_deserialize(void *compile_data, struct VOXCdrStream *stream)
{
    return const_cast<void *>(deserializeSample(__func__, static_cast<DDS_SqlFilterProgram *>(compile_data), stream));
}

// The stream must stand at the sample itself, after any encapsulation header, and must already be
// set to its encapsulation. Where the buffer still begins with the header,
// DDS_SqlFilter_evaluateOnEncapsulatedBuffer reads it first.
DDS_Boolean DDS_SqlFilter_evaluateOnStream(
        void * /*filter_data*/, void *compile_data, struct VOXCdrStream *stream, const struct DDS_FilterSampleInfo *info)
{
    if (compile_data == nullptr) return DDS_BOOLEAN_FALSE;
    return evaluateStream(__func__, *static_cast<DDS_SqlFilterProgram *>(compile_data), stream, info)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlFilter_evaluateOnEncapsulatedBuffer(
        void * /*filter_data*/, void *compile_data, const void *buffer, DDS_UnsignedLong length,
        const struct DDS_FilterSampleInfo *info)
{
    if (compile_data == nullptr) return DDS_BOOLEAN_FALSE;
    return evaluateEncapsulated(__func__, *static_cast<DDS_SqlFilterProgram *>(compile_data), buffer, length, info)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

// Missing data is passed on as an empty buffer: evaluateEncapsulated refuses it, except for a
// program that needs no sample and so can still decide from the information alone.
DDS_Boolean DDS_SqlFilter_evaluateOnSerialized(
        void * /*filter_data*/, void *compile_data, const void *serialized, const struct DDS_FilterSampleInfo *info)
{
    const auto *data = static_cast<const struct DAVEPsSerializedData *>(serialized);
    if (compile_data == nullptr) return DDS_BOOLEAN_FALSE;
    return evaluateEncapsulated(__func__, *static_cast<DDS_SqlFilterProgram *>(compile_data),
                                data != nullptr ? data->buffer : nullptr, data != nullptr ? data->length : 0, info)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlFilter_query(void * /*filter_data*/, void *compile_data)
{
    if (compile_data == nullptr) return DDS_BOOLEAN_FALSE;
    return static_cast<const DDS_SqlFilterProgram *>(compile_data)->key_only ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Tells a caller that the program can be evaluated without a sample. The evaluation entries above
// test the same flag and skip deserialization when it is set.
DDS_Boolean DDS_SqlFilter_isGuidOnly(void *compile_data)
{
    if (compile_data == nullptr) return DDS_BOOLEAN_FALSE;
    return static_cast<const DDS_SqlFilterProgram *>(compile_data)->guid_only ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The callbacks are matched to the fields by position alone. The last entry is the default QoS;
// the compile entries cast their filter data to DDS_SqlFilterGeneratorQos, so whatever replaces it
// must be of that type.
const struct DDS_ContentFilter DDS_SQL_FILTER = {
    DDS_SqlFilter_compile, DDS_SqlFilter_writerCompile, DDS_SqlFilter_evaluate, DDS_SqlFilter_writerEvaluate,
    DDS_SqlFilter_finalize, DDS_SqlFilter_writerFinalize, DDS_SqlFilter_writerAttach, DDS_SqlFilter_writerDetach,
    DDS_SqlFilter_writerReturnLoan, const_cast<DDS_SqlFilterGeneratorQos *>(&DDS_SQLFILTER_QOS_DEFAULT)};

}  // extern "C"
