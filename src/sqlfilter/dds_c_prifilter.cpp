/* The priority filter ("DDSPRIFLTR"): terms "@priority <op> <integer>" joined by AND and OR, with
 * parentheses, tested against the priority of the sample information only. */
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"

namespace {

// Compiles priority expressions into a flat array of terms and evaluates that array against a
// sample's priority. A small state machine walks the space-separated tokens and records for each
// term its comparison, its parenthesis depth and the connective after it. Evaluation walks the
// array once and recurses where the depth rises, so no tree is built. DDS_PriFilter_compile hands
// the program to the caller, who passes it to evaluate and finally releases it with
// DDS_PriFilter_finalize.
enum { kOpEnd = 0, kOpNe = 1, kOpLe = 2, kOpLt = 3, kOpGe = 4, kOpGt = 5, kOpEq = 6 };
enum { kOr = 0, kAnd = 1 };

/* Nesting deeper than this is refused: evaluation recurses once per level. */
constexpr int kMaxDepth = 256;

// One comparison. connective is the operator that follows the term, not the one before it, and
// depth is the number of parentheses open where the term stands.
struct PriorityExpression {
    int32_t op;
    int64_t value;
    int32_t connective;
    int32_t depth;
};

// Owns terms, which holds count comparisons and then one kOpEnd marker at terms[count].
struct Program {
    PriorityExpression *terms;
    int32_t count;
};

const char *errorText(int code)
{
    switch (code) {
    case 0: return "OK";
    case -1: return "SYNTAX_ERROR";
    case -2: return "EMPTY_EXPRESSION";
    case -3: return "INVALID_EXPRESSION";
    case -4: return "UNMATCHED_NESTING";
    case -5: return "ALLOCATON_ERROR";
    default: return "UNKNOWN";
    }
}

bool equalsIgnoringCase(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    }
    // The loop ends with the shorter string, so the strings are equal only if both have ended:
    // "or" matches "OR", but "OR" does not match "ORDER".
    return *a == *b;
}

// Also takes a half-built program whose terms are still NULL, since deleting NULL does nothing.
void freeProgram(Program *program)
{
    if (program == nullptr) return;
    delete[] program->terms;
    delete program;
}

/* The compiled program, or NULL with *code set. */
Program *compileExpression(const char *expression, int &code)
{
    code = 0;
    if (expression == nullptr || expression[0] == '\0') {
        code = -2;
        return nullptr;
    }
    const std::size_t length = std::strlen(expression);
    // An upper bound from the text length, with room for the end marker. "@priority < 1" has 13
    // characters, giving 16 / 15 + 1 = 2 slots; joined by OR to a second such term it has 30,
    // giving 33 / 15 + 1 = 3.
    const std::size_t capacity = (length + 3) / 15 + 1;
    Program *program = new (std::nothrow) Program{nullptr, 0};
    // The trailing parentheses zero the terms, so the last one, which has no connective after it,
    // holds kOr.
    if (program != nullptr) program->terms = new (std::nothrow) PriorityExpression[capacity]();
    if (program == nullptr || program->terms == nullptr) {
        freeProgram(program);
        code = -5;
        return nullptr;
    }
    std::vector<std::string> tokens;
    // Only spaces separate tokens, so "@priority>5" is a single token and fails as a syntax error,
    // while "@priority > 5" is accepted.
    for (std::size_t i = 0; i < length;) {
        while (i < length && expression[i] == ' ') ++i;
        std::size_t j = i;
        while (j < length && expression[j] != ' ') ++j;
        if (j > i) tokens.emplace_back(expression + i, j - i);
        i = j;
    }
    enum State { TermStart, Operator, Number, Connective } state = TermStart;
    int depth = 0;
    std::size_t count = 0;
    auto fail = [&](int c) {
        freeProgram(program);
        code = c;
        return nullptr;
    };
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const char *token = tokens[t].c_str();
        // Repeats only while opening parentheses are being peeled off a token; otherwise one pass
        // consumes the token.
        for (;;) {
            // Checked for each parenthesis, so even "(((" within one token cannot get past the
            // limit: depth 256 is accepted and 257 is refused.
            if (depth > kMaxDepth || depth < -kMaxDepth) return fail(-4);
            if (state == TermStart) {
                if (count >= capacity) return fail(-5);
                if (equalsIgnoringCase(token, "@priority")) {
                    state = Operator;
                } else if (token[0] == '(') {
                    ++depth;
                    if (token[1] != '\0') {
                        // Looks at the rest of the token in the same state, so "((@priority"
                        // raises the depth by two and then starts a term. A lone "(" leaves the
                        // state for the next token.
                        ++token;
                        continue;
                    }
                } else {
                    return fail(-1);
                }
            } else if (state == Operator) {
                PriorityExpression &term = program->terms[count];
                term.depth = depth;
                static const struct { const char *text; int op; } kOps[] = {
                    {"<>", kOpNe}, {"<=", kOpLe}, {"<", kOpLt}, {">=", kOpGe}, {">", kOpGt}, {"=", kOpEq}};
                term.op = kOpEnd;
                for (const auto &op : kOps) {
                    // The whole token has to match, so "<" cannot be mistaken for the start of
                    // "<=" and the table order does not matter.
                    if (std::strcmp(token, op.text) == 0) term.op = op.op;
                }
                if (term.op == kOpEnd) return fail(-1);
                state = Number;
            } else if (state == Number) {
                char *stop = nullptr;
                errno = 0;
                // Base 0 lets the prefix choose the notation: "16" and "0x10" are both 16, while
                // "010" is 8.
                long long value = std::strtoll(token, &stop, 0);
                if (stop == token) return fail(-1);
                program->terms[count].value = value;
                // Handles a parenthesis written directly after the number, as in "5)"; one set
                // apart by a space arrives as a token in the Connective state.
                if (*stop == ')') --depth;
                ++count;
                state = Connective;
            } else {
                if (equalsIgnoringCase(token, "OR") || equalsIgnoringCase(token, "AND")) {
                    // count is at least 1 here, because this state is reached only after a number
                    // has completed a term.
                    program->terms[count - 1].connective = equalsIgnoringCase(token, "AND") ? kAnd : kOr;
                    state = TermStart;
                } else if (token[0] == '(') {
                    ++depth;
                    state = TermStart;
                } else if (token[0] == ')') {
                    --depth;
                } else {
                    return fail(-1);
                }
            }
            break;
        }
    }
    // Besides open parentheses this refuses an expression that stops in the middle, such as
    // "@priority >" or one ending in AND, and one made only of spaces.
    if (depth != 0 || state != Connective) return fail(-4);
    if (count >= capacity) return fail(-5);
    program->terms[count].op = kOpEnd;
    program->count = static_cast<int32_t>(count);
    return program;
}

/* One group: the terms from pos whose depth is at least level; inconsistencies are logged under
 * `function`, the evaluation called. */
bool evaluateCompound(const char *function, const Program &program, int32_t &pos, int32_t level, int64_t priority, bool &ok)
{
    bool result = true;
    // Starting with TRUE and AND makes the first term's own value the result.
    int32_t connective = kAnd;
    while (ok && pos < program.count && program.terms[pos].depth >= level) {
        const PriorityExpression &term = program.terms[pos];
        if (connective == kOr && result) {
            ++pos;  /* the rest of the group stays TRUE */
            continue;
        }
        bool value = false;
        if (term.depth > level) {
            // The nested call starts at the term's own depth, so it consumes at least that term
            // and pos always advances.
            value = evaluateCompound(function, program, pos, term.depth, priority, ok);
        } else {
            switch (term.op) {
            case kOpNe: value = priority != term.value; break;
            case kOpLe: value = priority <= term.value; break;
            case kOpLt: value = priority < term.value; break;
            case kOpGe: value = priority >= term.value; break;
            case kOpGt: value = priority > term.value; break;
            case kOpEq: value = priority == term.value; break;
            case kOpEnd:
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TOPIC, VOX_LOG_ANY_FAILURE_s, "overrun expression length");
                ok = false;
                return false;
            default:
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TOPIC, VOX_LOG_ANY_FAILURE_s,
                                    "illegal opcode in expression");
                ok = false;
                return false;
            }
            ++pos;
        }
        // Among terms of one level, AND binds tighter than OR. For priority 5, "@priority = 5 OR
        // @priority > 1 AND @priority < 3" is TRUE: the first term holds and the OR skips the
        // rest. After a FALSE left side, OR just takes the new value, and a following AND applies
        // to that.
        result = connective == kAnd ? (result && value) : (result || value);
        // Read from the last term consumed, which after a nested call is the group's last term;
        // that is where compilation stored the connective following the closing parenthesis.
        connective = program.terms[pos - 1].connective;
    }
    return result;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_PriFilter_compile(
        void *filter_data, void **compile_data, const char *expression,
        const struct DDS_StringSeq * /*parameters*/, const DDS_TypeCode * /*type_code*/,
        const char * /*type_class_name*/, void *old_compile_data)
{
    if (compile_data == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, DDS_LOG_BAD_PARAMETER_s, "compile_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (old_compile_data != nullptr) {
        // The old program is released before the new expression is compiled. If that fails, the
        // caller has neither, and *compile_data is NULL.
        DDS_PriFilter_finalize(filter_data, old_compile_data);
    }
    *compile_data = nullptr;
    int code = 0;
    Program *program = compileExpression(expression, code);
    if (program == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TOPIC, VOX_LOG_ANY_FAILURE_ss,
                         "PRIORITY FILTER compiler failed with error-code ", errorText(code));
        return DDS_RETCODE_ERROR;
    }
    *compile_data = program;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_PriFilter_evaluate(
        void * /*filter_data*/, void *compile_data, const void * /*sample*/, const struct DDS_FilterSampleInfo *info)
{
    if (compile_data == nullptr || info == nullptr) return DDS_BOOLEAN_FALSE;
    const Program &program = *static_cast<const Program *>(compile_data);
    int32_t pos = 0;
    bool ok = true;
    bool result = evaluateCompound(__func__, program, pos, 0, info->priority, ok);
    // An evaluation that hit an inconsistent program counts as no match, whatever result it had
    // reached.
    return ok && result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_PriFilter_finalize(void * /*filter_data*/, void *compile_data)
{
    freeProgram(static_cast<Program *>(compile_data));
}

DDS_Boolean DDS_PriFilter_query(void * /*filter_data*/, void * /*compile_data*/)
{
    return DDS_BOOLEAN_FALSE;
}

// The entries are positional and must follow the field order of DDS_ContentFilter; slots this
// filter does not provide are NULL.
const struct DDS_ContentFilter DDS_PRI_FILTER = {
    DDS_PriFilter_compile, nullptr, DDS_PriFilter_evaluate, nullptr, DDS_PriFilter_finalize,
    nullptr, nullptr, nullptr, nullptr, nullptr};

}  // extern "C"
