/* The SQL filter's compiler (private): symbols, parse-tree nodes and the compiler state of one
 * compilation. */
#ifndef redevadi_sqlfilter_compiler_h
#define redevadi_sqlfilter_compiler_h

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sqlfilter/sqlfilter_impl.h"

namespace redevadi::sqlfilter {

/* An operand: a resolved field, a literal or a parameter value. */
struct Symbol {
    uint32_t kind = 0;
    bool literal = false;
    bool parameter = false;
    bool valid = false;
    int32_t length = 0;
    uint32_t mode = kModeImmediate;
    uint64_t value = 0;              /* immediate bits, constant offset, path index or offset */
    std::vector<PathStep> steps;     /* member path while resolving */
    const DDS_TypeCode *type = nullptr;
    int32_t key_member = -1;
    int32_t meta_field = 0;
    std::string text;                /* a string literal's text (enumerator lookup) */
};

/* The code slots of one operand of a comparison: its value, and the octet count after it for
 * an octet array read from a constant or a member (-1: no such slot). */
struct Operand {
    uint64_t value = 0;
    int32_t length = -1;
};

/* A node of the parse tree: kept small (40 bytes), as an expression has one per comparison and
 * one per AND or OR. */
struct Node {
    Operand left;
    Operand right;
    uint32_t instruction = 0;
    int32_t left_child = -1;
    int32_t right_child = -1;
    uint8_t kind = 0;                /* 0 AND, 1 OR, 2 comparison */
    uint8_t relation = 0;
};

struct Layout {
    uint32_t size = 0;
    uint32_t align = 1;
    bool ok = true;
};

struct MemberHit {
    int32_t index = -1;
    const DDS_TypeCode *type = nullptr;
    bool reference = false;
    bool key = false;
    std::vector<PathStep> steps;
};

/* Replaces each zero alignment entry of the settings by its default, in the record itself, so
 * the record shows the alignments its compilations use. Safe on a record shared between threads. */
void fillDefaultAlignment(DDS_SqlFilterGeneratorQos *qos);

/* One compilation, in steps: construction over the settings and the type, the parameter string,
 * the expression, then the program. A step that fails sets error() and every later step fails. */
class Compiler {
public:
    Compiler(const DDS_SqlFilterGeneratorQos &qos, const DDS_TypeCode *type);
    ~Compiler();
    Compiler(const Compiler &) = delete;
    Compiler &operator=(const Compiler &) = delete;

    /* Whether construction got its program space. */
    bool ready() const { return program_ != nullptr; }
    /* The parameters joined by ":", each a single literal (NULL or "": none). *count receives the
     * index reached (the number of ":" seen). FALSE with error -13 for anything else. */
    bool parseParameterString(const char *text, int32_t *count);
    /* Parses the expression into the parse tree; FALSE with error() set (-1 for a syntax error). */
    bool parse(const char *expression);
    /* The program of the parse tree (return TRUE when nothing was parsed), handed to the caller;
     * NULL with error() set. */
    DDS_SqlFilterProgram *generateCode();
    /* The tree below `node` (-1: the root), as " P " for each comparison, "(a and b)" and "a or b". */
    std::string treeText(int node) const;

    /* The public operation the compiler's log lines name (NULL: none set yet). */
    const char *operation() const { return operation_; }
    void setOperation(const char *name) { operation_ = name; }

    int error() const { return error_; }
    int32_t errorPosition() const { return errorPosition_; }
    const char *message() const { return message_; }
    const std::string &text() const { return text_; }

    /* Used by the parser. */
    void fail(int code, std::size_t position, const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;
    /* Through the settings' field resolver (cached per name). */
    bool resolveField(std::size_t start, std::size_t end, bool nullFlag, Symbol &out);
    /* The resolution itself, over the field between two offsets of the expression. */
    bool resolveFieldOnce(std::size_t start, std::size_t end, bool nullFlag, Symbol &out);
    Symbol stringSymbol(std::size_t start, std::size_t end);
    bool hexSymbol(std::size_t start, std::size_t end, Symbol &out);
    bool parameterSymbol(int index, std::size_t position, Symbol &out);
    int compare(Symbol left, Symbol right, int relation, bool special, std::size_t position);
    int parent(int left, int right, int kind);
    int negate(int node);

    /* Layout of the generated record of a type; of one member of a struct or union (a member held
     * by reference is one pointer slot); whether a member is held by reference (a pointer member,
     * or an optional member of a struct that is not a string). */
    Layout layoutOf(const DDS_TypeCode *tc, int depth) const;
    Layout memberLayout(const DDS_TypeCode *owner, uint32_t index, int depth) const;
    bool isReferenceMember(const DDS_TypeCode *owner, uint32_t index) const;
    /* The data fields the expression reads, each as the member names along its path ("" for an
     * element of an array or sequence, "_d" for a union's discriminator). */
    const std::vector<std::vector<std::string>> &fieldPaths() const { return fieldPaths_; }
    /* The eight alignments of the layout table (zeros already replaced by the defaults). */
    const DDS_UnsignedShort *alignment() const { return alignment_; }

private:
    Layout primitiveLayout(uint32_t kind) const;
    bool typeHasKey(const DDS_TypeCode *tc) const;
    bool lookupMember(const DDS_TypeCode *owner, const std::string &name, MemberHit &hit, int depth);
    uint32_t addConstant(const void *bytes, std::size_t length, bool terminate);
    static Operand operandOf(const Symbol &s);
    void emitOperand(const Operand &operand);
    bool generate();

    DDS_SqlFilterGeneratorQos qos_;
    DDS_UnsignedShort alignment_[8];
    const DDS_TypeCode *type_;
    std::string text_;
    std::unique_ptr<DDS_SqlFilterProgram> program_;
    std::vector<Symbol> parameters_;
    int highestParameter_ = -1;
    std::deque<Node> nodes_;         /* no copies as it grows */
    std::unordered_map<std::string, Symbol> resolved_[2];  /* fields by name; [1]: compared to NULL */
    std::vector<std::vector<std::string>> fieldPaths_;
    int root_ = -1;
    const char *operation_ = nullptr;
    int error_ = 0;
    int32_t errorPosition_ = -1;
    char message_[160] = {0};
};

/* The operation a compilation's log lines name: the one the compiler runs for, else the compile entry. */
inline const char *operationOf(const Compiler &compiler)
{
    return compiler.operation() != nullptr ? compiler.operation() : "DDS_SqlFilter_compile";
}

/* Names the operation called in the compiler's log lines while it runs, unless an outer operation
 * (a compile entry running the steps) already named itself. */
class OperationScope {
public:
    OperationScope(Compiler &compiler, const char *name) : compiler_(compiler), outer_(compiler.operation() != nullptr)
    {
        if (!outer_) compiler_.setOperation(name);
    }
    ~OperationScope()
    {
        if (!outer_) compiler_.setOperation(nullptr);
    }
    OperationScope(const OperationScope &) = delete;
    OperationScope &operator=(const OperationScope &) = delete;

private:
    Compiler &compiler_;
    bool outer_;
};

}  // namespace redevadi::sqlfilter

/* The public names of a symbol, of what fields resolve against and of a compiler. */
struct DDS_SqlFilterSymbol {
    redevadi::sqlfilter::Symbol symbol;
};
struct DDS_SqlFilterDynamicType {
    redevadi::sqlfilter::Compiler *compiler;
};
struct DDS_SqlFilterGenerator {
    DDS_SqlFilterGenerator(const DDS_SqlFilterGeneratorQos &qos, const DDS_TypeCode *type) : compiler(qos, type) {}
    redevadi::sqlfilter::Compiler compiler;
};

#endif
