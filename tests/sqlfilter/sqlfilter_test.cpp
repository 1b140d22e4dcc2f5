// The SQL filter: every expression form on one sample, the absence rules, parameters, meta fields,
// and the compile errors with their codes and positions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sql_fixture.h"
#include "sqlfilter/sqlfilter_impl.h"
#include "test_support.h"

namespace {

using sqltest::Sample;

class SqlFilterTest : public sqltest::SqlFixture {};

struct Case {
    const char *expression;
    int expected;
};

TEST_F(SqlFilterTest, ExpressionFormsOnOneSample)
{
    const Case cases[] = {
        // every primitive kind
        {"id = 7", 1}, {"id <> 7", 0}, {"s < 0", 1}, {"s = -3", 1}, {"us = 65535", 1}, {"l >= 100", 1},
        {"l > 100", 0}, {"l <= 99", 0}, {"ul < 0", 1}, {"ul = 4294967295", 1}, {"ll < -4000000000L", 1},
        {"ll = -5000000000L", 1}, {"ll < 0", 1}, {"ull > 1L", 1}, {"ull = 18000000000000000000L", 1},
        {"f = 0.1", 1}, {"f > 0", 1}, {"d = 2.5", 1}, {"d > 2", 1}, {"d < 2.4", 0}, {"b = TRUE", 1},
        {"b = FALSE", 0}, {"b <> FALSE", 1}, {"c = 'q'", 1}, {"c < 'r'", 1}, {"o = 200", 1}, {"o = 0xC8", 1},
        {"wc = 'W'", 1}, {"ws = 'abc'", 1}, {"ws > 'abb'", 1},
        // enums by name and by ordinal
        {"color = 'GREEN'", 1}, {"color = 'RED'", 0}, {"'GREEN' = color", 1}, {"color = 1", 1}, {"color > 0", 1},
        // strings, LIKE and MATCH
        {"name = 'abd'", 1}, {"name = 'abc'", 0}, {"name > 'abc'", 1}, {"name LIKE 'ab%'", 1},
        {"name LIKE 'a_d'", 1}, {"name LIKE 'x%'", 0}, {"name MATCH 'x%,ab%'", 1}, {"name LIKE 'abd'", 1},
        {"name LIKE '%b%'", 1}, {"name LIKE 'a[b-c]d'", 1}, {"name LIKE 'a[!b]d'", 0}, {"ws LIKE 'a%'", 1},
        // BETWEEN
        {"d BETWEEN 2 AND 3", 1}, {"d NOT BETWEEN 2 AND 3", 0}, {"l BETWEEN 101 AND 200", 0},
        {"NOT l BETWEEN 101 AND 200", 1},
        // nested members, arrays, sequences, unions
        {"inner.x = 42", 1}, {"inner.name = 'hello'", 1}, {"arr[2][3] = 11", 1}, {"arr[0][1] = 1", 1},
        {"arr[0x1][ 0 ] = 4", 1}, {"seq[0] = 10", 1}, {"seq[1] = 20", 1}, {"seq[2] = 0", 0},
        {"NOT (seq[2] = 0)", 0}, {"seq[2] <> 0", 0}, {"inners[0].x = 5", 1}, {"inners[1].x = 0", 0},
        {"u._d = 1", 1}, {"u.a = 9", 1}, {"u.b = 0", 0}, {"NOT (u.b = 0)", 0}, {"u.c = NULL", 1},
        {"bytes = &hex(01020304)", 1}, {"bytes = &hex(01 02 03 05)", 0}, {"bytes < &hex(01020305)", 1},
        // absence
        {"opt = NULL", 1}, {"NULL = opt", 1}, {"opt <> NULL", 0}, {"opt = 5", 0}, {"NOT (opt = 5)", 0},
        {"NOT opt = 5", 0}, {"optname = NULL", 1}, {"name <> NULL", 1}, {"name = NULL", 0},
        // AND, OR, NOT and their precedence
        {"id = 1 OR l = 100 AND s = -3", 1}, {"(id = 1 OR l = 100) AND s = 0", 0},
        {"id = 7 OR l = 1 AND s = 0", 1}, {"id = 1 AND l = 100 OR s = -3", 1}, {"id = 1 AND (l = 100 OR s = -3)", 0},
        {"(opt = 1 OR u.b = 2) AND id = 7", 0}, {"(l = 0 OR opt = 2) AND id = 7", 0},
        {"(l = 0 OR opt = 2) OR id = 7", 1}, {"NOT (id = 1 OR l = 1)", 1}, {"NOT (id = 7 AND l = 1)", 1},
        {"NOT (id = 7 AND l = 100)", 0}, {"id = 7 and l = 100", 1}, {"ID = 7", -1},
        // constants on either side
        {"1 = 1", 1}, {"1 = 2", 0}, {"7 = id", 1}, {"5 < id", 1}, {"8 < id", 0}, {"l = l", 1}, {"id < l", 1},
    };
    Sample s;
    fill(s);
    testsupport::LogCapture log;  // "ID = 7" does not compile: names are case-sensitive
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, eval(c.expression, s)) << c.expression;
    }
}

TEST_F(SqlFilterTest, ParametersReplaceTheirReferences)
{
    testsupport::LogCapture log;
    Sample s;
    fill(s);
    EXPECT_EQ(1, eval("id = %0", s, {"7"}));
    EXPECT_EQ(1, eval("name = %1", s, {"1", "'abd'"}));
    EXPECT_EQ(1, eval("color = %0", s, {"'GREEN'"}));
    EXPECT_EQ(1, eval("d > %0 AND b = %1", s, {"2.0", "TRUE"}));
    EXPECT_EQ(1, eval("ll = %0", s, {"-5000000000L"}));
    EXPECT_EQ(1, eval("name LIKE %0", s, {"'a%'"}));
    EXPECT_EQ(0, eval("l = %0", s, {"100 6"}));   // the last literal wins
    EXPECT_EQ(1, eval("l BETWEEN %0 AND %1", s, {"50", "150"}));
    DDS_SqlFilterCompileError error;
    EXPECT_EQ(nullptr, compile("id = %3", {"1"}, &error));
    EXPECT_EQ(-7, error.code);
    EXPECT_EQ(nullptr, compile("id = %0", {}, &error));
    EXPECT_EQ(-7, error.code);
    EXPECT_EQ(nullptr, compile("id = %0", {"abc"}, &error));
    EXPECT_EQ(-13, error.code);
    EXPECT_EQ(nullptr, compile("id = %0", {"(1)"}, &error));
    EXPECT_EQ(-13, error.code);
    // The parameters are parsed joined by ":": one with a ":" of its own outside quotes is refused
    // (it would shift the parameters after it), one inside a string is text.
    EXPECT_EQ(nullptr, compile("id = %1", {"1:2", "7"}, &error));
    EXPECT_EQ(-13, error.code);
    EXPECT_TRUE(log.contains("SQL compiler failed to parse parameter string '1:2'"));
    EXPECT_EQ(1, eval("id = %1 AND name <> %0", s, {"'a:b'", "7"}));
}

TEST_F(SqlFilterTest, MetaFieldsReadTheSampleInformation)
{
    Sample s;
    fill(s);
    DDS_FilterSampleInfo info;
    DDS_FilterSampleInfo_initialize(&info);
    info.priority = 3;
    info.related_reader_guid.value[15] = 0x11;
    info.sample_identity.sequence_number.low = 12;
    EXPECT_EQ(1, eval("@priority = 3", s, {}, &info));
    EXPECT_EQ(1, eval("@py > 2 AND @si.sn.l > 5", s, {}, &info));
    EXPECT_EQ(1, eval("@sample_identity.sequence_number.low = 12", s, {}, &info));
    EXPECT_EQ(1, eval("@related_reader_guid.value = &hex(00000000000000000000000000000011)", s, {}, &info));
    EXPECT_EQ(0, eval("@rrg.v = &hex(0)", s, {}, &info));
    EXPECT_EQ(1, eval("@source_guid.value = &hex(0)", s, {}, &info));
    // Without information the defaults apply: unknown sequence numbers.
    EXPECT_EQ(1, eval("@si.sn.h = -1", s));

    void *program = compile("@related_reader_guid.value = &hex(0)");
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(DDS_SqlFilter_isGuidOnly(program));
    EXPECT_FALSE(DDS_SqlFilter_query(nullptr, program));
    // A GUID-only program runs without the sample.
    EXPECT_TRUE(DDS_SqlFilter_evaluate(nullptr, program, nullptr, &DDS_FILTERSAMPLEINFO_DEFAULT));
    DDS_SqlFilter_finalize(nullptr, program);
    program = compile("id = 3");
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(DDS_SqlFilter_query(nullptr, program));
    EXPECT_FALSE(DDS_SqlFilter_isGuidOnly(program));
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, program, nullptr, nullptr));
    DDS_SqlFilter_finalize(nullptr, program);
    EXPECT_TRUE(DDS_SqlFilter_shortNamesFilterExpression("@py > 1"));
    EXPECT_FALSE(DDS_SqlFilter_shortNamesFilterExpression("@priority > 1"));
}

struct ErrorCase {
    const char *expression;
    int code;
    int offset;          // -2: not checked
    const char *message; // substring of the message, or nullptr
};

TEST_F(SqlFilterTest, MalformedExpressionsReportCodeAndPosition)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "(";
    deep += "id = 1";
    for (int i = 0; i < 5000; ++i) deep += ")";
    const ErrorCase cases[] = {
        {"", -1, 0, "syntax error, unexpected end of file"},
        {"id = ", -1, 5, "unexpected end of file"},
        {"id = 1 y", -1, 7, "syntax error, unexpected FIELDNAMESTART, expecting end of file or OR or AND"},
        {"(id = 1", -1, 7, "expecting ) or OR or AND"},
        {"id = 1;", -1, 6, "unexpected character ';'"},
        {"id > NULL", -1, 5, "unexpected NULL"},
        {"NOT id = NULL", -1, 9, "unexpected NULL"},
        {"NOT NOT id = 1", -1, 4, "unexpected NOT"},
        {"id NOT LIKE 'a'", -1, 7, "expecting BETWEEN"},
        {"NULL > id", -1, 5, "expecting = or <>"},
        {"& hex(01) = bytes", -1, 1, nullptr},
        {"bytes = &hex(1G)", -1, 14, "hex"},
        {"l LIKE 'a'", -1, 0, "string"},
        {deep.c_str(), -1, -2, "memory exhausted"},
        {"nosuch = 1", -15, 0, "member starting with [nosuch] not found"},
        {"id = 1 AND inner.nosuch = 1", -15, 11, "not found"},
        {"arr[1] = 1", -15, 0, "] missing on array index"},
        {"arr[3][0] = 1", -15, 0, "index < 0 || index > 2"},
        {"seq[5] = 1", -15, 0, "sequence length out of range"},
        {"l.x = 1", -15, 0, "is not a union or struct"},
        {"inner = 1", -15, 0, "is not a primitive"},
        {"l = NULL", -15, 0, "cannot be compared to null"},
        {"l[0] = 1", -15, 0, "Neither array or sequence being indexed"},
        {"@nosuch = 1", -15, 0, "not found"},
        {"id = 'a'", -2, 0, "Types not compatible"},
        {"name LIKE 5", -2, 0, nullptr},
        {"ul = ull", -2, 0, nullptr},
        {"ul = 5L", -2, 0, nullptr},
        {"color = name", -2, 0, nullptr},
        {"b > TRUE", -14, 0, nullptr},
        {"color = 'PURPLE'", -14, 0, "PURPLE"},
    };
    for (const ErrorCase &c : cases) {
        DDS_SqlFilterCompileError error;
        testsupport::LogCapture log;
        void *program = compile(c.expression, {}, &error);
        EXPECT_EQ(nullptr, program) << c.expression;
        if (program != nullptr) {
            DDS_SqlFilter_finalize(nullptr, program);
            continue;
        }
        const std::string shown = std::string(c.expression).substr(0, 40);
        EXPECT_EQ(c.code, error.code) << shown << ": " << error.message;
        if (c.offset != -2) {
            EXPECT_EQ(c.offset, error.offset) << shown;
        }
        if (c.message != nullptr) {
            EXPECT_NE(nullptr, std::strstr(error.message, c.message)) << shown << ": " << error.message;
        }
        EXPECT_TRUE(log.contains("SQL compiler failed with error-code")) << shown;
    }
    // Compiles that are valid despite their looks.
    testsupport::LogCapture log;
    for (const char *ok : {"ull = ul", "name MATCH 'a%'", "NULL = opt", "ANDx = 1 OR ORDER = 2"}) {
        void *program = compile(ok);
        if (std::string(ok).find("ANDx") != std::string::npos) {
            EXPECT_EQ(nullptr, program);  // names that begin with keywords are names
        } else {
            EXPECT_NE(nullptr, program) << ok;
        }
        DDS_SqlFilter_finalize(nullptr, program);
    }
}

TEST_F(SqlFilterTest, EntryPointArguments)
{
    void *program = reinterpret_cast<void *>(1);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_SqlFilter_compile(nullptr, &program, "id = 1", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, program);
    EXPECT_TRUE(log.contains("No typecode"));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compile(nullptr, &program, nullptr, nullptr, type_, nullptr, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_SqlFilter_compile(nullptr, nullptr, "id = 1", nullptr, type_, nullptr, nullptr));
    DDS_StringSeq params = DDS_SEQUENCE_INITIALIZER;
    char *null_param[1] = {nullptr};
    DDS_StringSeq_loan_contiguous(&params, null_param, 1, 1);
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compile(nullptr, &program, "id = 1", &params, type_, nullptr, nullptr));
    DDS_StringSeq_unloan(&params);
    DDS_SqlFilterGeneratorQos bad = DDS_SQLFILTER_QOS_DEFAULT;
    bad.initial_node_count = 7;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compile(&bad, &program, "id = 1", nullptr, type_, nullptr, nullptr));
    // The smallest limits come without resolvers: "Invalid lookup" until they are set.
    DDS_SqlFilterGeneratorQos min = DDS_SQLFILTER_QOS_MIN;
    DDS_SqlFilterCompileError error{};
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compileWithError(&min, &program, "id = 1", nullptr, type_, &error));
    EXPECT_EQ(-9, error.code);
    EXPECT_TRUE(log.contains("Invalid lookup"));
    min.symbol_lookup = DDS_SqlFilter_symbol_lookup;
    min.enum_lookup = DDS_SqlFilter_enum_lookup;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compileWithError(&min, &program, "id = 1", nullptr, type_, &error));
    EXPECT_EQ(-10, error.code);
    min.symbol_free = DDS_SqlFilter_symbol_free;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(&min, &program, "id = 1", nullptr, type_, nullptr, nullptr));
    DDS_SqlFilter_finalize(nullptr, program);
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(DDS_SqlFilter_query(nullptr, nullptr));
    DDS_SqlFilter_finalize(nullptr, nullptr);
    EXPECT_STREQ("Types not compatible", DDS_SqlFilter_getRetcodeString(-2));
    EXPECT_STREQ("Unknown error", DDS_SqlFilter_getRetcodeString(-21));
    // The table reaches the same functions.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_SQL_FILTER.compile(DDS_SQL_FILTER.filter_data, &program, "l = 100", nullptr, type_,
                                                     nullptr, nullptr));
    Sample s;
    fill(s);
    EXPECT_TRUE(DDS_SQL_FILTER.evaluate(DDS_SQL_FILTER.filter_data, program, &s, nullptr));
    DDS_SQL_FILTER.finalize(DDS_SQL_FILTER.filter_data, program);
}

// Resolvers that count their calls and can refuse one field, delegating to the defaults.
struct ResolverProbe {
    static inline int fields = 0;
    static inline int enumerators = 0;
    static inline int freed = 0;
    static inline std::string refused;
    static inline bool enumOnField = false;  // the enumerator resolver on a non-enum field
    static DDS_SqlFilterSymbol *field(const char *start, const char *end, DDS_SqlFilterDynamicType *type,
                                      DDS_Boolean null_flag)
    {
        ++fields;
        if (std::string(start, end) == refused) return nullptr;
        DDS_SqlFilterSymbol *symbol = DDS_SqlFilter_symbol_lookup(start, end, type, null_flag);
        if (symbol != nullptr && std::string(start, end) == "l") {
            const char name[] = "RED";
            enumOnField = DDS_SqlFilter_enum_lookup(name, name + 3, symbol) == nullptr;
        }
        return symbol;
    }
    static DDS_SqlFilterSymbol *enumerator(const char *start, const char *end, const DDS_SqlFilterSymbol *symbol)
    {
        ++enumerators;
        return DDS_SqlFilter_enum_lookup(start, end, symbol);
    }
    static void release(DDS_SqlFilterSymbol *symbol)
    {
        ++freed;
        DDS_SqlFilter_symbol_free(symbol);
    }
};

TEST_F(SqlFilterTest, CompilationResolvesThroughTheSettingsResolvers)
{
    testsupport::LogCapture log;
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
    qos.symbol_lookup = ResolverProbe::field;
    qos.enum_lookup = ResolverProbe::enumerator;
    qos.symbol_free = ResolverProbe::release;
    Sample s;
    fill(s);
    void *program = nullptr;
    // A field named twice is resolved once; the enumerator by its resolver; every symbol freed.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(&qos, &program, "l = 100 AND color = 'GREEN' AND l > 1", nullptr,
                                                    type_, nullptr, nullptr));
    EXPECT_TRUE(DDS_SqlFilter_evaluate(&qos, program, &s, nullptr));
    DDS_SqlFilter_finalize(&qos, program);
    EXPECT_EQ(2, ResolverProbe::fields);
    EXPECT_EQ(1, ResolverProbe::enumerators);
    EXPECT_EQ(3, ResolverProbe::freed);
    EXPECT_TRUE(ResolverProbe::enumOnField);
    EXPECT_TRUE(log.contains("symbol starting with [RED] is not an enum"));
    // A name that is no enumerator, and a field the resolver refuses, fail the compilation.
    DDS_SqlFilterCompileError error{};
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compileWithError(&qos, &program, "color = 'PINK'", nullptr, type_, &error));
    EXPECT_EQ(-14, error.code);
    ResolverProbe::refused = "id";
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compileWithError(&qos, &program, "id = 7", nullptr, type_, &error));
    EXPECT_EQ(-15, error.code);
    EXPECT_EQ(nullptr, program);
    ResolverProbe::refused.clear();
    // The resolvers refuse arguments they cannot use.
    EXPECT_EQ(nullptr, DDS_SqlFilter_symbol_lookup("x", nullptr, nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(nullptr, DDS_SqlFilter_enum_lookup("x", nullptr, nullptr));
    DDS_SqlFilter_symbol_free(nullptr);
    // The entry point with an optimization level compiles as the plain one at the three levels
    // the type has copies for, and fails at any other, logged under its own name.
    for (DDS_Long level : {0, 1, 2}) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compileWithOptimizationLevel(nullptr, &program, "id = 7", nullptr,
                                                                             type_, nullptr, nullptr, level));
        EXPECT_TRUE(DDS_SqlFilter_evaluate(nullptr, program, &s, nullptr));
        DDS_SqlFilter_finalize(nullptr, program);
    }
    for (DDS_Long level : {-1, 3}) {
        log.clear();
        program = reinterpret_cast<void *>(1);
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compileWithOptimizationLevel(nullptr, &program, "id = 7", nullptr,
                                                                                type_, nullptr, nullptr, level));
        EXPECT_EQ(nullptr, program);
        EXPECT_TRUE(log.contains("DDS_SqlFilter_compileWithOptimizationLevel:SQL compiler failed with error-code: -18"));
        EXPECT_EQ(nullptr, DDS_SqlFilter_createFilterSampleTypecode(type_, "id = 7", level));
    }
}

// A LIKE of an enumeration with a parameter compiles, and every evaluation fails, logged under the
// evaluation called.
TEST_F(SqlFilterTest, EnumerationLikeFailsEveryEvaluation)
{
    Sample s;
    fill(s);
    void *program = compile("color LIKE %0", {"'GREEN'"});
    ASSERT_NE(nullptr, program);
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, program, &s, nullptr));
    EXPECT_TRUE(log.contains("DDS_SqlFilter_evaluate:")) << log.joined();
    EXPECT_TRUE(log.contains("special compare on non-string operand")) << log.joined();
    DDS_SqlFilter_finalize(nullptr, program);
}

// The compiler's steps one at a time, as DDS_SqlFilter_compile runs them: refusals of the
// settings, the parameter string, the parse, the printed tree and the program; a failed step
// fails the later ones; lines name the step called.
TEST_F(SqlFilterTest, CompilerStepsOneAtATime)
{
    testsupport::LogCapture log;
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
    DDS_SqlFilterGeneratorQos noLookup = DDS_SQLFILTER_QOS_MIN;
    DDS_SqlFilterGeneratorQos noFree = noLookup;
    noFree.symbol_lookup = DDS_SqlFilter_symbol_lookup;
    noFree.enum_lookup = DDS_SqlFilter_enum_lookup;
    DDS_SqlFilterGeneratorQos badLimit = qos;
    badLimit.program_size_increment = 7;
    const struct {
        void *data;
        const DDS_TypeCode *type;
        DDS_Long code;
    } refusals[] = {{nullptr, type_, -11}, {&noLookup, type_, -9}, {&noFree, type_, -10}, {&badLimit, type_, -11},
                    {&qos, nullptr, -18}, {&qos, &DDS_g_tc_long, -18}};
    for (const auto &r : refusals) {
        DDS_Long code = 0;
        EXPECT_EQ(nullptr, DDS_SqlFilterGenerator_create_compiler(r.data, r.type, &code));
        EXPECT_EQ(r.code, code);
    }
    DDS_Long code = 0;
    DDS_SqlFilterGenerator_delete_compiler(nullptr, &code);
    EXPECT_EQ(-12, code);
    EXPECT_EQ(-12, DDS_SqlFilterGenerator_get_error_code(nullptr));

    // Parameter strings: the index reached, or -13.
    const struct {
        const char *text;
        bool ok;
        DDS_Long count;
    } strings[] = {{nullptr, true, 0}, {"", true, 0}, {"5", true, 0}, {"5:'abc':TRUE", true, 2},
                   {"'x:y':3", true, 1}, {"1::", true, 2}, {"abc", false, 0}, {"%0", false, 0}, {"'open", false, 0},
                   {"1:(2)", false, 1}};
    for (const auto &p : strings) {
        DDS_SqlFilterGenerator *compiler = DDS_SqlFilterGenerator_create_compiler(&qos, type_, &code);
        ASSERT_NE(nullptr, compiler);
        DDS_Long count = -1;
        EXPECT_EQ(p.ok, DDS_SqlFilterGenerator_parse_parameter_string(compiler, &count, p.text) != 0)
                << (p.text != nullptr ? p.text : "NULL");
        EXPECT_EQ(p.count, count) << (p.text != nullptr ? p.text : "NULL");
        EXPECT_EQ(p.ok ? 0 : -13, DDS_SqlFilterGenerator_get_error_code(compiler));
        DDS_SqlFilterGenerator_delete_compiler(compiler, &code);
        EXPECT_EQ(0, code);
    }
    EXPECT_TRUE(log.contains("DDS_SqlFilterGenerator_parse_parameter_string:SQL compiler failed to parse parameter "
                             "string '(2)'"));

    // The whole road: parameters, parse, tree, program.
    Sample s;
    fill(s);  // id 7, l 100
    DDS_SqlFilterGenerator *compiler = DDS_SqlFilterGenerator_create_compiler(&qos, type_, &code);
    ASSERT_NE(nullptr, compiler);
    DDS_Long count = -1;
    ASSERT_TRUE(DDS_SqlFilterGenerator_parse_parameter_string(compiler, &count, "7:100"));
    EXPECT_EQ(1, count);
    DDS_SqlFilterScanner scanner = nullptr;
    ASSERT_EQ(0, DDS_SqlFilterlex_init(&scanner));
    ASSERT_NE(nullptr, DDS_SqlFilter_scan_string("NOT (id < %0 AND l = %1) OR l BETWEEN 1 AND 5", scanner));
    EXPECT_EQ(0, DDS_SqlFilterparse(compiler, scanner));
    testing::internal::CaptureStdout();
    DDS_SqlFilterGenerator_print_tree(compiler, -1);
    EXPECT_EQ(" P  or  P  or ( P  and  P )", testing::internal::GetCapturedStdout());
    auto *program = DDS_SqlFilterGenerator_generate_code(compiler);
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(DDS_SqlFilter_evaluate(nullptr, program, &s, nullptr));   // id >= 7
    s.id = 6;
    EXPECT_FALSE(DDS_SqlFilter_evaluate(nullptr, program, &s, nullptr));  // id < 7, l = 100, l not in 1..5
    DDS_SqlFilter_finalize(nullptr, program);
    // The program was handed out: a second one is refused.
    EXPECT_EQ(nullptr, DDS_SqlFilterGenerator_generate_code(compiler));
    EXPECT_EQ(-14, DDS_SqlFilterGenerator_get_error_code(compiler));
    DDS_SqlFilterGenerator_delete_compiler(compiler, nullptr);

    // Nothing parsed: a program that passes every sample.
    compiler = DDS_SqlFilterGenerator_create_compiler(&qos, type_, &code);
    program = DDS_SqlFilterGenerator_generate_code(compiler);
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(DDS_SqlFilter_evaluate(nullptr, program, &s, nullptr));
    DDS_SqlFilter_finalize(nullptr, program);
    DDS_SqlFilterGenerator_delete_compiler(compiler, nullptr);

    // A failed step fails the ones after it with its code; a failed parse names the parse.
    compiler = DDS_SqlFilterGenerator_create_compiler(&qos, type_, &code);
    EXPECT_FALSE(DDS_SqlFilterGenerator_parse_parameter_string(compiler, nullptr, "abc"));
    EXPECT_EQ(1, DDS_SqlFilterparse(compiler, scanner));
    EXPECT_EQ(nullptr, DDS_SqlFilterGenerator_generate_code(compiler));
    EXPECT_EQ(-13, DDS_SqlFilterGenerator_get_error_code(compiler));
    DDS_SqlFilterGenerator_delete_compiler(compiler, nullptr);
    compiler = DDS_SqlFilterGenerator_create_compiler(&qos, type_, &code);
    ASSERT_NE(nullptr, DDS_SqlFilter_scan_string("id = ", scanner));
    log.clear();
    EXPECT_EQ(1, DDS_SqlFilterparse(compiler, scanner));
    EXPECT_EQ(-1, DDS_SqlFilterGenerator_get_error_code(compiler));
    EXPECT_TRUE(log.contains("DDS_SqlFilterparse:syntax error, unexpected end of file"));
    DDS_SqlFilterGenerator_delete_compiler(compiler, nullptr);
    EXPECT_EQ(1, DDS_SqlFilterparse(nullptr, scanner));
    EXPECT_EQ(nullptr, DDS_SqlFilterGenerator_generate_code(nullptr));
    DDS_SqlFilterlex_destroy(scanner);
}

// The scanner's tokens through its instance interface: keywords in any case and as name starts,
// parameters, numbers, strings, names with indexes, hex literals and refused characters.
TEST(SqlFilterScanner, TokensOfTheEdgeCases)
{
    struct ScanCase {
        const char *text;
        std::vector<int> tokens;  // up to and including 0 or -1
    };
    enum : int {
        E = DDS_SQLFILTER_TOKEN_END, X = DDS_SQLFILTER_TOKEN_ERROR, FS = DDS_SQLFILTER_TOKEN_FIELDNAMESTART,
        FE = DDS_SQLFILTER_TOKEN_FIELDNAMEEND, I = DDS_SQLFILTER_TOKEN_INTEGER, L = DDS_SQLFILTER_TOKEN_LONG_INTEGER,
        F = DDS_SQLFILTER_TOKEN_FLOAT, P = DDS_SQLFILTER_TOKEN_PARAMETER, EQ = DDS_SQLFILTER_TOKEN_EQ,
        SS = DDS_SQLFILTER_TOKEN_STRINGVALUESTART, SE = DDS_SQLFILTER_TOKEN_STRINGVALUEEND,
        AND = DDS_SQLFILTER_TOKEN_AND, NUL = DDS_SQLFILTER_TOKEN_NULL, AMP = DDS_SQLFILTER_TOKEN_AMPERSAND,
        HEX = DDS_SQLFILTER_TOKEN_HEX, LP = DDS_SQLFILTER_TOKEN_LPAREN, RP = DDS_SQLFILTER_TOKEN_RPAREN,
        HP = DDS_SQLFILTER_TOKEN_HEXPARAM,
    };
    const ScanCase cases[] = {
        {"and And AND", {AND, AND, AND, E}},
        {"ANDx ORDER", {FS, FE, FS, FE, E}},
        {"NULLx", {NUL, FS, FE, E}},
        {"x=1", {FS, FE, EQ, I, E}},
        {"x = 1;y", {FS, FE, EQ, I, X}},
        {"%7 %42", {P, P, E}},
        {"%100", {P, I, E}},
        {"%", {X}},
        {"5 5L 0x1FL 5.5 .5 1e3 5f", {I, L, L, F, F, F, F, E}},
        {"'a\\'b'", {SS, SE, E}},
        {"'open", {SS, E}},
        {"a.b[3].c a[0x1F] a[ 2 ]", {FS, FE, FS, FE, FS, FE, E}},
        {"&hex(01 02)", {AMP, HEX, LP, HP, RP, E}},
        {"& hex(01)", {AMP, X}},
    };
    for (const ScanCase &c : cases) {
        DDS_SqlFilterScanner scanner = nullptr;
        ASSERT_EQ(0, DDS_SqlFilterlex_init(&scanner));
        DDS_SqlFilterScanBuffer *buffer = DDS_SqlFilter_scan_string(c.text, scanner);
        ASSERT_NE(nullptr, buffer);
        std::vector<int> got;
        DDS_SqlFilterTokenValue value{};
        for (int i = 0; i < 32; ++i) {
            got.push_back(DDS_SqlFilterlex(&value, scanner));
            if (got.back() <= 0) break;
        }
        EXPECT_EQ(c.tokens, got) << c.text;
        DDS_SqlFilter_delete_buffer(buffer, scanner);
        EXPECT_EQ(0, DDS_SqlFilterlex_destroy(scanner));
    }
    // Values: the name and string positions, the 64-bit extremes, the parameter index.
    DDS_SqlFilterScanner scanner = nullptr;
    ASSERT_EQ(0, DDS_SqlFilterlex_init(&scanner));
    ASSERT_NE(nullptr, DDS_SqlFilter_scan_string("@rrg.v = 'ab' -9223372036854775808L +5L %42", scanner));
    DDS_SqlFilterTokenValue value{};
    ASSERT_EQ(FS, DDS_SqlFilterlex(&value, scanner));
    const char *start = value.text;
    ASSERT_EQ(FE, DDS_SqlFilterlex(&value, scanner));
    EXPECT_EQ("@rrg.v", std::string(start, static_cast<const char *>(value.text)));
    ASSERT_EQ(EQ, DDS_SqlFilterlex(&value, scanner));
    ASSERT_EQ(SS, DDS_SqlFilterlex(&value, scanner));
    start = value.text;
    ASSERT_EQ(SE, DDS_SqlFilterlex(&value, scanner));
    EXPECT_EQ("ab", std::string(start, static_cast<const char *>(value.text)));
    ASSERT_EQ(L, DDS_SqlFilterlex(&value, scanner));
    EXPECT_EQ(INT64_MIN, value.long_integer);
    ASSERT_EQ(L, DDS_SqlFilterlex(&value, scanner));
    EXPECT_EQ(5, value.long_integer);
    ASSERT_EQ(P, DDS_SqlFilterlex(&value, scanner));
    EXPECT_EQ(42, value.integer);
    EXPECT_EQ(E, DDS_SqlFilterlex(&value, scanner));
    // The instance frees the buffer it still holds.
    EXPECT_EQ(0, DDS_SqlFilterlex_destroy(scanner));
    EXPECT_EQ(1, DDS_SqlFilterlex_init(nullptr));
    EXPECT_EQ(EINVAL, errno);
}

TEST(FilterSampleInfoTest, DefaultCopyEquals)
{
    DDS_FilterSampleInfo a;
    DDS_FilterSampleInfo_initialize(&a);
    EXPECT_TRUE(DDS_FilterSampleInfo_equals(&a, &DDS_FILTERSAMPLEINFO_DEFAULT));
    EXPECT_EQ(-1, a.sample_identity.sequence_number.high);
    EXPECT_EQ(0xffffffffu, a.related_sample_identity.sequence_number.low);
    DDS_FilterSampleInfo b;
    a.priority = 4;
    EXPECT_EQ(&b, DDS_FilterSampleInfo_copy(&b, &a));
    EXPECT_TRUE(DDS_FilterSampleInfo_equals(&a, &b));
    b.source_guid.value[0] = 1;
    EXPECT_FALSE(DDS_FilterSampleInfo_equals(&a, &b));
    EXPECT_TRUE(DDS_FilterSampleInfo_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_FilterSampleInfo_equals(&a, nullptr));
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, DDS_FilterSampleInfo_copy(&b, nullptr));
    DDS_FilterSampleInfo_initialize(nullptr);
}

TEST(FilterSampleInfoTest, TypeCodesWithLongAndShortNames)
{
    DDS_TypeCode *full = DDS_FilterSampleInfo_get_typecode();
    DDS_TypeCode *brief = DDS_FilterSampleInfo_get_typecode_w_short_names();
    ASSERT_NE(nullptr, full);
    ASSERT_NE(nullptr, brief);
    EXPECT_NE(full, brief);
    EXPECT_EQ(full, DDS_FilterSampleInfo_get_typecode());
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    EXPECT_STREQ("DDS_FilterSampleInfo", DDS_TypeCode_name(full, &ex));
    EXPECT_STREQ("DDS_FilterSampleInfo", DDS_TypeCode_name(brief, &ex));
    EXPECT_EQ(6u, DDS_TypeCode_member_count(full, &ex));
    EXPECT_STREQ("priority", DDS_TypeCode_member_name(full, 5, &ex));
    EXPECT_STREQ("prio", DDS_TypeCode_member_name(brief, 5, &ex));
    EXPECT_STREQ("value", DDS_TypeCode_member_name(DDS_GUID_get_typecode(), 0, &ex));
    EXPECT_STREQ("v", DDS_TypeCode_member_name(DDS_GUID_get_typecode_w_short_names(), 0, &ex));
    EXPECT_STREQ("sn", DDS_TypeCode_member_name(DDS_SampleIdentity_get_typecode_w_short_names(), 1, &ex));
    EXPECT_STREQ("low", DDS_TypeCode_member_name(DDS_SequenceNumber_get_typecode(), 1, &ex));
    EXPECT_EQ(0, ex);
}


// A long double member is a DDS_LongDouble (two 64-bit words) in the record: a member after it is
// read where the record holds it, on the record itself and on its encoding read into the image by
// either reader.
TEST(SqlFilterLayout, MemberAfterLongDoubleIsReadWhereTheRecordHoldsIt)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *type = DDS_TypeCodeFactory_create_struct_tc(factory, "WithLongDouble", nullptr, &ex);
    ASSERT_NE(nullptr, type);
    DDS_TypeCode_add_member(type, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_octet, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(type, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_longdouble, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(type, "c", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    struct Record {
        DDS_Octet a;
        DDS_LongDouble b;
        DDS_Long c;
    } record{};
    record.a = 3;
    record.b._words[0] = 0x1111111111111111ULL;
    record.b._words[1] = 0x2222222222222222ULL;
    record.c = 5;

    // The encapsulated XCDR1 little-endian encoding: a at 0, b at 8 (16 octets), c at 24.
    std::vector<char> bytes(4 + 28, 0);
    bytes[1] = 0x01;
    bytes[4] = 3;
    std::memset(bytes.data() + 4 + 8, 0x11, 8);
    std::memset(bytes.data() + 4 + 16, 0x22, 8);
    bytes[4 + 24] = 5;

    for (const char *expression : {"c = 5", "c <> 5", "a = 3 AND c = 5"}) {
        const bool expected = std::string(expression) != "c <> 5";
        void *program = nullptr;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(nullptr, &program, expression, nullptr, type, nullptr, nullptr))
                << expression;
        EXPECT_EQ(expected, DDS_SqlFilter_evaluate(nullptr, program, &record, nullptr) != 0) << expression;
        EXPECT_EQ(expected, DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, bytes.data(),
                                                                       static_cast<DDS_UnsignedLong>(bytes.size()),
                                                                       nullptr) != 0)
                << expression;
        DDS_SqlFilter_finalize(nullptr, program);
        DDS_SqlTypeSupport_enable_legacy_impl();
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(nullptr, &program, expression, nullptr, type, nullptr, nullptr));
        EXPECT_EQ(expected, DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, bytes.data(),
                                                                       static_cast<DDS_UnsignedLong>(bytes.size()),
                                                                       nullptr) != 0)
                << "legacy " << expression;
        DDS_SqlFilter_finalize(nullptr, program);
        DDS_SqlTypeSupport_disable_legacy_impl();
    }
    DDS_TypeCodeFactory_delete_tc(factory, type, nullptr);
}

// A compilation replaces each zero alignment entry of the settings it is given by its default, in
// the caller's record, and keeps an entry already set; a compilation over the filled record lays
// the sample out as before (a member after a long double is still read where the record holds it).
// Threads compiling over one shared record fill it once without racing.
TEST(SqlFilterLayout, CompilationFillsTheZeroAlignmentsOfItsSettings)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *type = DDS_TypeCodeFactory_create_struct_tc(factory, "AlignmentFill", nullptr, &ex);
    ASSERT_NE(nullptr, type);
    DDS_TypeCode_add_member(type, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_octet, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(type, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_longdouble, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(type, "c", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    struct Record {
        DDS_Octet a;
        DDS_LongDouble b;
        DDS_Long c;
    } record{};
    record.c = 5;
    const DDS_UnsignedShort expected[8] = {1, 2, 4, 4, 8, 8, alignof(DDS_LongDouble), 8};

    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
    void *program = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(&qos, &program, "c = 5", nullptr, type, nullptr, nullptr));
    DDS_SqlFilter_finalize(&qos, program);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(expected[i], qos.alignment[i]) << "entry " << i;
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(&qos, &program, "c = 5", nullptr, type, nullptr, nullptr));
    EXPECT_TRUE(DDS_SqlFilter_evaluate(&qos, program, &record, nullptr));
    DDS_SqlFilter_finalize(&qos, program);
    // The exported defaults stay as they are.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(0, DDS_SQLFILTER_QOS_DEFAULT.alignment[i]);
    }

    // An entry already set is kept; the zeros are filled even when the compilation then fails.
    DDS_SqlFilterGeneratorQos preset = DDS_SQLFILTER_QOS_DEFAULT;
    preset.alignment[4] = 4;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_SqlFilter_compile(&preset, &program, nullptr, nullptr, type, nullptr, nullptr));
    }
    EXPECT_EQ(4, preset.alignment[4]);
    EXPECT_EQ(8, preset.alignment[5]);
    EXPECT_EQ(1, preset.alignment[0]);

    DDS_SqlFilterGeneratorQos shared = DDS_SQLFILTER_QOS_DEFAULT;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, type] {
            for (int i = 0; i < 4; ++i) {
                void *compiled = nullptr;
                if (DDS_SqlFilter_compile(&shared, &compiled, "c = 5", nullptr, type, nullptr, nullptr) ==
                    DDS_RETCODE_OK) {
                    DDS_SqlFilter_finalize(&shared, compiled);
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(expected[i], shared.alignment[i]) << "entry " << i;
    }
    DDS_TypeCodeFactory_delete_tc(factory, type, nullptr);
}

// The program format: comparisons with their operands, branches with relations and forward
// distances in slots, and the two final returns, as the code generator lays them out.
TEST(SqlFilterProgramFormat, ShortCircuitCode)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *type = DDS_TypeCodeFactory_create_struct_tc(factory, "XY", nullptr, &ex);
    ASSERT_NE(nullptr, type);
    DDS_TypeCode_add_member(type, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(type, "y", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    const uint32_t compareLong = (3u << 28) | (DDS_TK_LONG << 17) | (DDS_TK_LONG << 6) | (4u << 3) | 0u;
    auto branch = [](uint32_t opcode, uint32_t relation, uint32_t distance) {
        return (opcode << 28) | (relation << 25) | distance;
    };
    struct Case {
        const char *expression;
        // instruction slots (operand slots are not compared): slot index and word
        std::vector<std::pair<std::size_t, uint32_t>> words;
        std::size_t slots;
    };
    const Case cases[] = {
        // compare x, branch equal -> TRUE; compare y, branch equal -> TRUE; branch always -> FALSE.
        {"x = 1 OR y = 2",
         {{0, compareLong}, {3, branch(2, 6, 7)}, {4, compareLong}, {7, branch(2, 6, 3)}, {8, branch(2, 0, 1)},
          {9, 0x10000000u}, {10, 0x10000001u}},
         11},
        // NOT (x < 1 AND y = 2) is x >= 1 OR y <> 2.
        {"NOT (x < 1 AND y = 2)",
         {{0, compareLong}, {3, branch(2, 4, 7)}, {4, compareLong}, {7, branch(2, 1, 3)}, {8, branch(2, 0, 1)},
          {9, 0x10000000u}, {10, 0x10000001u}},
         11},
        // x BETWEEN 1 AND 5 is x >= 1 AND x <= 5: a failed comparison leaves for FALSE.
        {"x BETWEEN 1 AND 5",
         {{0, compareLong}, {3, branch(5, 3, 6)}, {4, compareLong}, {7, branch(5, 5, 2)}, {8, branch(2, 0, 2)},
          {9, 0x10000000u}, {10, 0x10000001u}},
         11},
        // A single comparison branches to TRUE on its relation.
        {"x <> 3", {{0, compareLong}, {3, branch(2, 1, 2)}, {4, 0x10000000u}, {5, 0x10000001u}}, 6},
    };
    for (const Case &c : cases) {
        void *compiled = nullptr;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(nullptr, &compiled, c.expression, nullptr, type, nullptr, nullptr))
                << c.expression;
        const auto *program = static_cast<const DDS_SqlFilterProgram *>(compiled);
        EXPECT_EQ(c.slots, program->code.size()) << c.expression;
        for (const auto &word : c.words) {
            ASSERT_LT(word.first, program->code.size()) << c.expression;
            EXPECT_EQ(word.second, static_cast<uint32_t>(program->code[word.first]))
                    << c.expression << " slot " << word.first << std::hex << " 0x" << program->code[word.first];
        }
        DDS_SqlFilter_finalize(nullptr, compiled);
    }
    DDS_TypeCodeFactory_delete_tc(factory, type, nullptr);
}

}  // namespace
