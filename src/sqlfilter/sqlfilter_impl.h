/* Private declarations of the SQL filter: tokens and scanner, program format. */
#ifndef redevadi_sqlfilter_impl_h
#define redevadi_sqlfilter_impl_h

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "redevadi/sqlfilter/dds_c_sqlfilter.h"

namespace redevadi::sqlfilter {

enum class Token : int {
    End = 0,
    LongInteger,
    Integer,
    Parameter,
    FieldNameStart,
    FieldNameEnd,
    Float,
    Double,
    StringStart,
    StringEnd,
    True,
    False,
    Null,
    LParen,
    RParen,
    Eq,
    Gt,
    Ge,
    Lt,
    Le,
    Ne,
    Colon,
    Ampersand,
    Between,
    Like,
    Match,
    Or,
    And,
    Not,
    Hex,
    HexParam,
    Error = -1,
};

/* Printed name of a token in syntax error messages. */
const char *tokenName(Token token);

/* One token with its value: positions are offsets into the scanned text. */
struct Lexeme {
    Token token = Token::End;
    std::size_t position = 0;   /* where the token starts */
    std::size_t end = 0;        /* one past its text (HEXPARAM: the closing parenthesis) */
    int32_t i32 = 0;
    int64_t i64 = 0;
    double f64 = 0.0;
};

/* The scanner: a start state and a position over a text it does not own. */
class Scanner {
public:
    explicit Scanner(const std::string &text) : text_(text) {}
    Lexeme next();

private:
    enum class State { Initial, String, FieldName, AfterAmpersand, AfterHex, HexDigits, AfterHexDigits };
    Lexeme initial();
    std::size_t numberMatch(std::size_t p, int rule) const;
    const std::string &text_;
    std::size_t pos_ = 0;
    std::size_t pendingStringEnd_ = 0;
    State state_ = State::Initial;
};

/* Operand modes and opcodes of the program. */
enum : uint32_t {
    kModeImmediate = 0,
    kModeOffset = 1,
    kModePointer = 2,
    kModeConstant = 3,
    kModePath = 4,
};
enum : uint32_t { kKindOctetArray = 1033 };

/* One step of a member path. */
struct PathStep {
    uint16_t code = 0xF000;     /* kind in the high four bits, count in the low twelve */
    uint16_t aux = 0;
    int32_t offset = 0;
    int32_t info = -1;          /* union label table index */
    int32_t member_index = -1;
    uint8_t is_default = 0;
};

/* A union's selection table: discriminator kind, labels of each member, default member. */
struct UnionTable {
    uint32_t discriminator_kind = 0;
    std::vector<std::pair<int64_t, int32_t>> labels;
    int32_t default_index = -1;
};

class SampleImage;

/* The text a scanner instance scans (its current buffer), or NULL. */
const std::string *scannedText(DDS_SqlFilterScanner scanner);

}  // namespace redevadi::sqlfilter

/* The compiled filter: code (8-octet slots), constants, member paths and union tables, and the
 * properties the writer side reads. */
struct DDS_SqlFilterProgram {
    DDS_SqlFilterProgram() = default;
    ~DDS_SqlFilterProgram();
    DDS_SqlFilterProgram(const DDS_SqlFilterProgram &) = delete;
    DDS_SqlFilterProgram &operator=(const DDS_SqlFilterProgram &) = delete;

    std::vector<uint64_t> code;
    std::vector<uint64_t> constants;
    std::vector<redevadi::sqlfilter::PathStep> paths;  /* each path: a head step (offset = count), then its steps */
    std::vector<redevadi::sqlfilter::UnionTable> unions;
    bool key_only = true;
    bool guid_only = true;
    int32_t guid_meta_field = 0;
    int32_t character_encoding_kind = 0;
    int32_t unicode_normalization_kind = 0;
    int32_t escaped_characters_supported = 1;
    /* The image serialized samples are read into (NULL when the filter data asks for none). */
    redevadi::sqlfilter::SampleImage *image = nullptr;
    /* Compiled for a type whose samples are DDS_DynamicData handles: a sample handed to evaluate
     * is read through its CDR form into the image (always made then), one at a time under the
     * lock, the encoding kept in `encoded` from one sample to the next. */
    bool handle_samples = false;
    std::mutex handle_lock;
    std::vector<char> encoded;
};

#endif
