// IDL text of TypeCodes: the size query and buffer protocol, complete mode's dependency order, and
// printing to the log.
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"
#include "cdr/cdr_typecode.h"
#include "typecode/dds_c_program_hooks.h"

namespace {

// Checks the IDL text rendered for TypeCodes, both into a caller's buffer and to the log. Helpers
// build an enumeration, a small struct and a larger struct that uses both, and render() performs
// the two-step call that asks for the size and then fills a buffer of exactly that size. The tests
// compare the whole text for plain mode, which renders one type, and for complete mode, which puts
// the types it depends on in front. Others cover refused arguments, short buffers, a recursive
// type and extreme indents. The expected strings are exact, so a change of blanks or line ends in
// the printer shows up here.
class PrintTest : public testsupport::TypeCodeFixture {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        // Other tests of this program replace the factory's program hooks: use the interpreter's.
        DDS_TypeCodeFactory_set_program_hooksI(factory_, DDS_Interpreter_get_program_hooksI());
    }
    DDS_TypeCode *color()
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "Color", nullptr, &ex));
        DDS_TypeCode_add_member_to_enum(tc, "RED", 0, &ex);
        DDS_TypeCode_add_member_to_enum(tc, "GREEN", 1, &ex);
        // The jump from 1 to 7 is deliberate: RED and GREEN follow the implied numbering and print
        // bare, while BLUE would be 2 by position and therefore prints with @value(7).
        DDS_TypeCode_add_member_to_enum(tc, "BLUE", 7, &ex);
        return tc;
    }
    DDS_TypeCode *inner()
    {
        DDS_ExceptionCode_t ex = 0;
        // Final extensibility is what makes the printer write @final in front of this struct;
        // Outer is created without it and has no annotation.
        DDS_TypeCode *tc = keep(
                DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "Inner", DDS_FINAL_EXTENSIBILITY, nullptr, &ex));
        DDS_TypeCode_add_member(tc, "v", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        return tc;
    }
    // Outer uses Color twice and Inner directly and through a sequence.
    DDS_TypeCode *outer()
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *c = color();
        DDS_TypeCode *in = inner();
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Outer", nullptr, &ex));
        DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLong values[] = {2, 3};
        DDS_UnsignedLongSeq_from_array(&dims, values, 2);
        DDS_TypeCode *grid = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, &DDS_g_tc_double, &ex));
        DDS_UnsignedLongSeq_finalize(&dims);
        // The rows cover what the printer has to tell apart: a key and an optional member, named
        // types, bounded types and an array. A bound of 0 in the last row prints as a sequence
        // without a bound.
        struct {
            const char *name;
            const DDS_TypeCode *type;
            DDS_Octet flags;
        } members[] = {
                {"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY},
                {"c", c, DDS_TYPECODE_MEMBER_REQUIRED},
                {"i", in, DDS_TYPECODE_MEMBER_REQUIRED},
                {"many", keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 4, in, &ex)), DDS_TYPECODE_MEMBER_REQUIRED},
                {"name", keep(DDS_TypeCodeFactory_create_string_tc(factory_, 16, &ex)), DDS_TYPECODE_MEMBER_OPTIONAL},
                {"again", c, DDS_TYPECODE_MEMBER_REQUIRED},
                {"m", grid, DDS_TYPECODE_MEMBER_REQUIRED},
                {"any", keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 0, &DDS_g_tc_ulonglong, &ex)),
                 DDS_TYPECODE_MEMBER_REQUIRED},
        };
        for (const auto &m : members) {
            EXPECT_GE(DDS_TypeCode_add_member(tc, m.name, DDS_TYPECODE_MEMBER_ID_AUTO, m.type, m.flags, &ex), 0);
        }
        return tc;
    }
    // Size query, then rendering into a buffer of exactly that size.
    static std::string render(const DDS_TypeCode *tc, const DDS_TypeCodePrintFormat &format)
    {
        // Preset to a nonzero value, so the check for 0 shows that the call sets the code on
        // success.
        DDS_ExceptionCode_t ex = 9;
        DDS_UnsignedLong size = 0;
        DDS_TypeCode_to_string_w_format(tc, nullptr, &size, &format, &ex);
        EXPECT_EQ(0, ex);
        // Leaves before the buffer is used: with a size of 0, the index size - 1 would wrap
        // around.
        if (ex != 0 || size == 0) {
            return "";
        }
        // The filler is not zero, so a zero in the last place must have been written by the call.
        std::vector<char> buffer(size, 'x');
        // The size is passed as a copy, so the test can see that a successful call leaves it as
        // given.
        DDS_UnsignedLong given = size;
        DDS_TypeCode_to_string_w_format(tc, buffer.data(), &given, &format, &ex);
        EXPECT_EQ(0, ex);
        EXPECT_EQ(size, given);
        EXPECT_EQ('\0', buffer[size - 1]);
        // The string stops at the first zero, so text that ended too early would come out shorter
        // and fail the caller's comparison.
        return std::string(buffer.data());
    }

};

// Plain mode refers to Color and Inner by name without defining them, and the last line has no
// line feed. The complete mode test appends this same text to the definitions.
const char *const kOuterText =
        "struct Outer {\n"
        "    @key long id;\n"
        "    Color c;\n"
        "    Inner i;\n"
        "    sequence<Inner, 4> many;\n"
        "    @optional string<16> name;\n"
        "    Color again;\n"
        "    double m[2][3];\n"
        "    sequence<unsigned long long> any;\n"
        "};";

// Each refusal is a line of its own: it ends with a line feed instead of running into the next.
void expectEveryLineEnded(const testsupport::LogCapture &log)
{
    for (const testsupport::LogLine &line : log.lines()) {
        // back() on an empty string is undefined, so emptiness is tested first; an empty line
        // counts as a failure too.
        EXPECT_TRUE(!line.text.empty() && line.text.back() == '\n') << "[" << line.text << "]";
    }
}

TEST_F(PrintTest, PlainModeRendersOneTypeWithMembersByName)
{
    DDS_TypeCode *tc = outer();
    // The first field of the format is the indent level and the last one turns on complete mode.
    // Here both are zero.
    EXPECT_EQ(kOuterText, render(tc, DDS_TypeCodePrintFormat{0, 0, 0, 0}));
    // The indent shifts every line by four blanks a level.
    EXPECT_EQ("        @final struct Inner {\n"
              "            long v;\n"
              "        };",
              render(inner(), DDS_TypeCodePrintFormat{2, 0, 0, 0}));
    EXPECT_EQ("enum Color {\n"
              "    RED,\n"
              "    GREEN,\n"
              "    @value(7) BLUE\n"
              "};",
              render(color(), DDS_TypeCodePrintFormat{0, 0, 0, 0}));
    // A serialized TypeCode prints the same text.
    DDS_TypeCode *stream = VOXCdrTypeCode_create_serialized(tc);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(kOuterText, render(stream, DDS_TypeCodePrintFormat{0, 0, 0, 0}));
    // The serialized form has a release function of its own, so it is deleted here and not passed
    // to keep().
    VOXCdrTypeCode_delete_stream(stream);
}

TEST_F(PrintTest, BufferProtocol)
{
    DDS_TypeCode *tc = outer();
    DDS_ExceptionCode_t ex = 9;
    DDS_UnsignedLong size = 0;
    DDS_TypeCode_to_string(tc, nullptr, &size, &ex);
    ASSERT_EQ(0, ex);
    // The reported size includes the terminating zero, hence one more than the length of the text.
    EXPECT_EQ(std::string(kOuterText).size() + 1, size);

    std::vector<char> buffer(size);
    // One byte short, which leaves room for the text but not for its terminating zero: the nearest
    // miss there is.
    DDS_UnsignedLong small = size - 1;
    {
        testsupport::LogCapture log;
        DDS_TypeCode_to_string(tc, buffer.data(), &small, &ex);
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        // In plain mode the refused call writes the required size back, so a caller can allocate
        // that much and try again.
        EXPECT_EQ(size, small);
        EXPECT_TRUE(log.contains("str_size is not large enough"));
        expectEveryLineEnded(log);
        // Cleared so that the checks below match only the messages of the calls that follow.
        log.clear();

        DDS_TypeCode_to_string(nullptr, nullptr, &size, &ex);
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("Bad parameter: self"));
        // Without a place for the size, not even a size query can be answered, so the call is
        // refused although the type is valid.
        DDS_TypeCode_to_string(tc, nullptr, nullptr, &ex);
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("Bad parameter: str_size"));
        DDS_TypeCode_to_string_w_format(tc, nullptr, &size, nullptr, &ex);
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("Bad parameter: format"));
    }
    // A larger buffer keeps the size given.
    DDS_UnsignedLong large = size + 10;
    std::vector<char> roomy(large);
    DDS_TypeCode_to_string(tc, roomy.data(), &large, &ex);
    EXPECT_EQ(0, ex);
    EXPECT_EQ(size + 10, large);
    EXPECT_STREQ(kOuterText, roomy.data());
}

TEST_F(PrintTest, CompleteModeRendersEachDependencyOnceBeforeItsUsers)
{
    DDS_TypeCode *tc = outer();
    const DDS_TypeCodePrintFormat complete{0, 0, 0, 1};
    std::string text = render(tc, complete);
    // Definitions appear in the order in which members first need them: Color through c, then
    // Inner through i. The later uses, in many and again, add nothing. Each definition ends in a
    // line feed and the main type comes last.
    EXPECT_EQ(std::string("enum Color {\n"
                          "    RED,\n"
                          "    GREEN,\n"
                          "    @value(7) BLUE\n"
                          "};\n"
                          "@final struct Inner {\n"
                          "    long v;\n"
                          "};\n") +
                      kOuterText,
              text);

    // In complete mode a too small buffer fails without a required size.
    DDS_UnsignedLong small = static_cast<DDS_UnsignedLong>(text.size());
    // text.size() leaves out the terminating zero, so this buffer is exactly one byte short.
    std::vector<char> buffer(small);
    DDS_ExceptionCode_t ex = 0;
    {
        testsupport::LogCapture log;
        DDS_TypeCode_to_string_w_format(tc, buffer.data(), &small, &complete, &ex);
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("str_size is not large enough"));
    }

    // An alias renders its target first; a struct its base.
    DDS_TypeCode *alias = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "InnerAlias", inner(), 0, &ex));
    EXPECT_EQ("@final struct Inner {\n"
              "    long v;\n"
              "};\n"
              "typedef Inner InnerAlias;",
              render(alias, complete));
    // The base is a struct, yet the derived type is a valuetype; the printer has to follow the
    // base link as well as the members to find Inner.
    DDS_TypeCode *derived = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "Derived", DDS_VM_NONE, inner(),
                                                                     nullptr, &ex));
    DDS_TypeCode_add_member(derived, "w", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_short, DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    std::string derivedText = render(derived, complete);
    // Position 0 means that the base is rendered before anything else. Only the order and the
    // heading of Derived are checked, not its whole text.
    EXPECT_EQ(0u, derivedText.find("@final struct Inner {\n    long v;\n};\n")) << derivedText;
    EXPECT_NE(std::string::npos, derivedText.find("valuetype Derived : Inner {\n")) << derivedText;
}

// struct Node { sequence<Node> children; }: the main type is seen from the start, so it is
// rendered once although it is its own dependency.
TEST_F(PrintTest, CompleteModeRendersARecursiveTypeOnce)
{
    DDS_ExceptionCode_t ex = -1;
    DDS_TypeCode *node = DDS_TypeCodeFactory_create_struct_tc(factory_, "Node", nullptr, &ex);
    // The cycle is tied by hand through the internal calls. Building the sequence the usual way
    // would copy node, and a copy taken at that point could not contain the member that is added
    // later.
    DDS_TypeCode *children = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
    // This length stands for a sequence without a bound, as the expected text shows:
    // sequence<Node> with no number after it.
    children->_length = 0x7FFFFFFF;
    children->_typeCode = node;
    // The name is duplicated and the sequence is not deleted by the test, because both are handed
    // over to node with this call.
    ASSERT_EQ(0, DDS_TypeCode_add_member_exI(node, DDS_String_dup("children"), DDS_TYPECODE_MEMBER_ID_AUTO, children, 2,
                                             DDS_PUBLIC_MEMBER, 0, -1, DDS_BOOLEAN_FALSE, &ex));
    EXPECT_EQ("struct Node {\n"
              "    sequence<Node> children;\n"
              "};",
              render(node, DDS_TypeCodePrintFormat{0, 0, 0, 1}));
    // Its sizes: no maximum; at least an empty sequence (DHEADER and length in XCDR2).
    EXPECT_EQ(0x7FFFFBFFu, DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(node, 0, 7, 0));
    // The smallest sample has no children, so no nested Node is counted and the recursion adds
    // nothing to the 12 bytes.
    EXPECT_EQ(4u + 4u + 4u, DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(node, 0, 7, 0));
    // Node was not passed to keep(), and this one call has to release the whole cycle, although
    // the sequence points back at the type being deleted.
    DDS_TypeCodeFactory_delete_tc(factory_, node, &ex);
}

TEST_F(PrintTest, UnionsRenderAnEnumDiscriminatorFirst)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *c = color();
    // The default index is 1, which is the position of the member s added second below; that
    // member prints under default. ByLong gets -1 and prints no default branch.
    DDS_TypeCode *byColor = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "ByColor", c, 1, nullptr, &ex));
    DDS_TypeCode *byLong = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "ByLong", &DDS_g_tc_long, -1, nullptr,
                                                                    &ex));
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    // The same two values serve both unions: against Color they print as RED and BLUE, against a
    // long as 0 and 7.
    DDS_Long values[] = {0, 7};
    DDS_LongSeq_from_array(&labels, values, 2);
    DDS_TypeCode_add_member_to_union(byColor, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long, 0, &ex);
    DDS_TypeCode_add_member_to_union(byLong, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long, 0, &ex);
    // The sequence is reused with no labels, so s is reached only as the default member.
    DDS_LongSeq_set_length(&labels, 0);
    DDS_TypeCode_add_member_to_union(byColor, "s", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_octet, 0, &ex);
    DDS_LongSeq_finalize(&labels);

    const DDS_TypeCodePrintFormat complete{0, 0, 0, 1};
    EXPECT_EQ("enum Color {\n"
              "    RED,\n"
              "    GREEN,\n"
              "    @value(7) BLUE\n"
              "};\n"
              "union ByColor switch (Color) {\n"
              "    case RED:\n"
              "    case BLUE:\n"
              "        long a;\n"
              "    default:\n"
              "        octet s;\n"
              "};",
              render(byColor, complete));
    // The discriminator is a built-in type, so complete mode has no definition to put in front.
    EXPECT_EQ("union ByLong switch (long) {\n"
              "    case 0:\n"
              "    case 7:\n"
              "        long a;\n"
              "};",
              render(byLong, complete));
}

TEST_F(PrintTest, PrintingToTheLog)
{
    DDS_TypeCode *tc = inner();
    DDS_ExceptionCode_t ex = 9;
    {
        testsupport::LogCapture log;
        // One indent level shifts every line by four blanks, so the member, already indented by
        // four, lands at eight.
        DDS_TypeCode_print_IDL(tc, 1, &ex);
        EXPECT_EQ(0, ex);
        EXPECT_TRUE(log.contains("    @final struct Inner {\n        long v;\n    };")) << log.joined();
        log.clear();
        const DDS_TypeCodePrintFormat format{0, 0, 0, 0};
        DDS_TypeCode_print(tc, &format, &ex);
        EXPECT_EQ(0, ex);
        EXPECT_TRUE(log.contains("@final struct Inner {")) << log.joined();
    }
    {
        testsupport::LogCapture log;
        DDS_TypeCode_print_IDL(tc, -1, &ex);
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        // The negative indent is reported as an unsigned number: -1 appears as 4294967295, which
        // is above the limit of 2147483647.
        EXPECT_TRUE(log.contains("indent (4294967295) exceeds 2147483647.")) << log.joined();
        DDS_TypeCode_print_IDL(nullptr, 0, &ex);
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        DDS_TypeCode_print(tc, nullptr, &ex);
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("format"));
        expectEveryLineEnded(log);
        DDS_TypeCode_print_IDL(nullptr, 0, nullptr);  // no exception code to set
        // An absurd indentation is refused by the printer instead of rendering gigabytes of blanks.
        log.clear();
        // This is the limit itself, so the range check that refused -1 lets it through and the
        // failure arises later, in the rendering. That is why the code is SYSTEM and not
        // BAD_PARAMETER. At four blanks a level, a single line would need more than eight
        // gigabytes.
        DDS_TypeCode_print_IDL(tc, 2147483647, &ex);
        EXPECT_EQ(DDS_EXCEPTION_SYSTEM, ex);
        EXPECT_TRUE(log.contains("TypeCode to string"));
        expectEveryLineEnded(log);
    }
}

}  // namespace
