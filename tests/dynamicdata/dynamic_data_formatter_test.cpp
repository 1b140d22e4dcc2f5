// The formatter over public handles: one sample printed in every format into strings and files
// gives the same text both ways, the JSON form reads back into an equal sample, and the string
// forms keep their size protocol.
#include <cstdio>
#include <string>
#include <vector>

#include "redevadi.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "test_support.h"
#include "xml/xml_save_context.h"
#include "../dynamicdata2/dynamic_data2_outer_type.h"

namespace {

// Checks printing and parsing of dynamic samples through the public DDS_DynamicData handle. The
// fixture builds an extensible type and a sample with several members set, and most tests compare
// or re-read the text that sample prints. Its two static helpers return the text of a string call
// and of a FILE call in the same bare form, without a terminator, so the results compare directly.
// The base class is set up first and torn down last, so what the fixture creates is released while
// the base is still active.
class Formatter : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        type_ = dyntest::buildOuterType(DDS_EXTENSIBLE_EXTENSIBILITY);
        sample_ = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, sample_);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "id", 0, -42));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "opt", 0, 7));
        // The embedded quotes make escaping visible: XML has to print them as &quot; and JSON as a
        // backslash and a quote.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_string(sample_, "name", 0, "a \"b\""));
        // 7 is the value of the enumerator BLUE, which the default format is expected to print by
        // name.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "color", 0, 7));
        // Bracketed indexes count from zero, so this writes the second element of the list.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "list[1].a", 0, 3));
        // The union branch is written straight through its path; no discriminator is set
        // beforehand.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(sample_, "u.in.a", 0, 12));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_double(sample_, "d", 0, 0.5));
    }
    void TearDown() override
    {
        // The sample goes before the type it was created with, the reverse of the order in SetUp.
        DDS_DynamicData_delete(sample_);
        DDS_TypeCodeFactory_delete_tc(factory_, type_, nullptr);
        HeapCheckedTest::TearDown();
    }
    // Gets the text in two calls: one with a null buffer to learn the size, one to fill a string
    // of that size. The size counts the terminator, so a text of 2 characters reports 3 and the
    // last resize brings the string back to 2.
    static std::string toString(const DDS_DynamicData *d, DDS_PrintFormatKind kind, DDS_Long indent)
    {
        // Must start at 0: a size query keeps a caller's size that is already large enough, and
        // the string would then be too long.
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format_kind(d, nullptr, &size, indent, kind));
        std::string text(size, '\0');
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format_kind(d, text.data(), &size, indent, kind));
        // The empty case is tested first because size() - 1 on an empty string would wrap to a
        // huge unsigned value.
        text.resize(text.empty() ? 0 : text.size() - 1);
        return text;
    }
    // Prints into a temporary file and reads the bytes back. XML and JSON go to their own print
    // calls, and whatever other kind is given falls to the default one.
    static std::string printed(const DDS_DynamicData *d, DDS_PrintFormatKind kind, DDS_Long indent)
    {
        FILE *f = std::tmpfile();
        EXPECT_NE(nullptr, f);
        // EXPECT does not stop the function, and the fatal ASSERT macros cannot be used in one
        // that returns a value, hence the explicit return.
        if (f == nullptr) {
            return "";
        }
        DDS_ReturnCode_t rc = kind == DDS_PRINT_FORMAT_KIND_XML    ? DDS_DynamicDataFormatter_print_xml(d, f, indent)
                              : kind == DDS_PRINT_FORMAT_KIND_JSON ? DDS_DynamicDataFormatter_print_json(d, f, indent)
                                                                   : DDS_DynamicDataFormatter_print(d, f, indent);
        EXPECT_EQ(DDS_RETCODE_OK, rc);
        std::string text;
        // The position is at the end after printing. C also requires a repositioning or flush
        // between writing and reading the same stream.
        std::rewind(f);
        // c stays an int so that a 0xFF byte is not mistaken for EOF.
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
            text.push_back(static_cast<char>(c));
        }
        std::fclose(f);
        return text;
    }

    // Fetched while the fixture is constructed, which is before SetUp runs.
    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    // Owned by the fixture: built in SetUp and deleted in TearDown, as is sample_.
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicData *sample_ = nullptr;
};

TEST_F(Formatter, EveryFormatPrintsTheSameTextToStringsAndFiles)
{
    const std::string text = toString(sample_, DDS_PRINT_FORMAT_KIND_DEFAULT, 0);
    const std::string xml = toString(sample_, DDS_PRINT_FORMAT_KIND_XML, 0);
    const std::string json = toString(sample_, DDS_PRINT_FORMAT_KIND_JSON, 0);
    EXPECT_NE(std::string::npos, text.find("BLUE")) << text;
    EXPECT_NE(std::string::npos, xml.find("<name>a &quot;b&quot;</name>")) << xml;
    // No space follows the colon in the expected JSON, so this also pins the compact layout.
    EXPECT_NE(std::string::npos, json.find("\"name\":\"a \\\"b\\\"\"")) << json;

    EXPECT_EQ(text, printed(sample_, DDS_PRINT_FORMAT_KIND_DEFAULT, 0));
    EXPECT_EQ(xml, printed(sample_, DDS_PRINT_FORMAT_KIND_XML, 0));
    EXPECT_EQ(json, printed(sample_, DDS_PRINT_FORMAT_KIND_JSON, 0));
    // The call that takes no format kind has to give the same text as the explicit default kind.
    EXPECT_EQ(text, [&] {
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string(sample_, nullptr, &size, 0));
        std::string s(size, '\0');
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string(sample_, s.data(), &size, 0));
        s.resize(size - 1);
        return s;
    }());
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_xml(sample_, nullptr, &size, 0));
    // The reported size is the text plus one byte for the terminator.
    EXPECT_EQ(xml.size() + 1, size);
    // Reset because the XML size left here could already be large enough for the JSON, and the
    // query would then return it unchanged.
    size = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_json(sample_, nullptr, &size, 0));
    EXPECT_EQ(json.size() + 1, size);

    // An indentation starts the default format deeper: every line is longer.
    const std::string indented = printed(sample_, DDS_PRINT_FORMAT_KIND_DEFAULT, 2);
    EXPECT_GT(indented.size(), text.size());
}

TEST_F(Formatter, JsonReadsBackEqual)
{
    const std::string json = toString(sample_, DDS_PRINT_FORMAT_KIND_JSON, 0);
    DDS_DynamicData *back = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, back);
    // The new sample differs from the filled one, so the equality below can come only from the
    // parse.
    EXPECT_FALSE(DDS_DynamicData_equal(sample_, back));
    // json.size() leaves the terminator out: the parser is given a length and does not need one.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_w_params(back, json.data(), json.size(), nullptr));
    EXPECT_TRUE(DDS_DynamicData_equal(sample_, back));

    // A length that cuts the document short is not JSON (logged with the text the parser refused,
    // not as a node that failed); a length of 0 is refused before parsing.
    {
        testsupport::LogCapture log;
        // The buffer still holds the whole document, so a refusal here shows that the parser stops
        // at the 5 bytes it was given.
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_w_params(back, json.data(), 5, nullptr));
        EXPECT_EQ(1u, log.count("Failure: parse JSON string: " + json.substr(0, 5) + "\n")) << log.joined();
        EXPECT_FALSE(log.contains("parse json node")) << log.joined();
    }
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json(back, "{\"id\": 1"));
        EXPECT_TRUE(log.contains("parse JSON string: {\"id\": 1")) << log.joined();
    }
    // An empty length has its own return code, unlike the null text, null sample and unknown
    // member below.
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET,
              DDS_DynamicDataFormatter_from_json_w_params(back, json.data(), 0, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_w_params(back, nullptr, 3, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_w_params(nullptr, "{}", 2, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json(back, "{\"nosuch\":1}"));
    // None of the refused documents has changed the sample.
    EXPECT_TRUE(DDS_DynamicData_equal(sample_, back));
    // The text is exactly 8 bytes long. Explicit default properties are passed here where the
    // earlier calls pass null.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_w_params(
                                      back, "{\"id\":5}", 8, &DDS_DYNAMIC_DATA_JSON_PARSER_PROPERTIES_DEFAULT));
    DDS_Long id = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(back, &id, "id", 0));
    EXPECT_EQ(5, id);
    DDS_DynamicData_delete(back);
}

TEST_F(Formatter, StringSizeProtocol)
{
    DDS_PrintFormat format;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PrintFormat_initialize(&format, DDS_PRINT_FORMAT_KIND_JSON));
    DDS_UnsignedLong needed = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format(sample_, nullptr, &needed, format));
    // More than the terminator alone, so needed - 1 below is still a non-zero size.
    ASSERT_GT(needed, 1u);

    // A size query with a size already large enough keeps the caller's size.
    DDS_UnsignedLong large = needed + 100;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format(sample_, nullptr, &large, format));
    EXPECT_EQ(needed + 100, large);

    // One byte short: OUT_OF_RESOURCES and the size needed; the exact size fits.
    std::vector<char> text(needed, 'x');
    DDS_UnsignedLong size = needed - 1;
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES,
              DDS_DynamicDataFormatter_to_string_w_format(sample_, text.data(), &size, format));
    // The failed call stores the required size in the same variable, so the caller can retry with
    // it directly.
    EXPECT_EQ(needed, size);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format(sample_, text.data(), &size, format));
    EXPECT_EQ('\0', text[needed - 1]);
    // The length up to the first zero is the full text, so there is no earlier terminator.
    EXPECT_EQ(needed - 1, std::string(text.data()).size());

    // A format missing a callback is refused and nothing is written.
    DDS_PrintFormat broken = format;
    broken.printEscapedString = nullptr;
    text[0] = 'x';
    size = needed;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_DynamicDataFormatter_to_string_w_format(sample_, text.data(), &size, broken));
    VOXXMLSaveContext ctx = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_print_w_params(sample_, &ctx, &broken));
    EXPECT_EQ(0u, ctx.outputStringLength);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_print_w_params(sample_, nullptr, &format));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_print_w_params(nullptr, &ctx, &format));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_print_w_params(sample_, &ctx, &format));
    // The three refused calls added nothing to the context, so this count is the one successful
    // print. It leaves out the terminator: needed - 1.
    EXPECT_EQ(needed - 1, ctx.outputStringLength);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_print(sample_, nullptr, 0));
    DDS_PrintFormat_finalize(&format, DDS_PRINT_FORMAT_KIND_JSON);
}

TEST_F(Formatter, FreshSamplePrintsItsInitialValues)
{
    DDS_DynamicData *fresh = DDS_DynamicData_new(type_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, fresh);
    const std::string json = toString(fresh, DDS_PRINT_FORMAT_KIND_JSON, 0);
    // Nothing was set on this sample, yet id is printed with its initial value of 0.
    EXPECT_NE(std::string::npos, json.find("\"id\":0")) << json;
    DDS_DynamicData_delete(fresh);
}

// A handle of a top-level sequence type holds and prints its elements, though the sample does not
// serialize.
TEST_F(Formatter, TopLevelSequencePrintsItsElements)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *longs = DDS_TypeCodeFactory_create_sequence_tc(
            factory_, 8, DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONG), &ex);
    ASSERT_NE(nullptr, longs);
    DDS_DynamicData *seq = DDS_DynamicData_new(longs, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, seq);
    // With a null name the element is chosen by number, here 1 and then 2 in a sequence that
    // starts empty.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(seq, nullptr, 1, 5));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(seq, nullptr, 2, -6));
    const std::string json = toString(seq, DDS_PRINT_FORMAT_KIND_JSON, 0);
    EXPECT_NE(std::string::npos, json.find('5')) << json;
    EXPECT_NE(std::string::npos, json.find("-6")) << json;
    // The printed text reads back into an equal sample.
    DDS_DynamicData *back = DDS_DynamicData_new(longs, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, back);
    // This call takes no length, so it needs the terminated text from c_str().
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_string(back, json.c_str(), DDS_PRINT_FORMAT_KIND_JSON)) << json;
    EXPECT_TRUE(DDS_DynamicData_equal(back, seq));
    DDS_DynamicData_delete(back);
    {
        testsupport::LogCapture capture;
        DDS_UnsignedLong length = 0;
        // Already the size query is refused, before there is a buffer to write to.
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData_to_cdr_buffer(seq, nullptr, &length));
        EXPECT_TRUE(capture.contains("not supported for dynamic data objects with TypeCode kind DDS_TK_SEQUENCE"));
    }
    // The sequence and its type are local to this test, so they are deleted here, the sample
    // before its type.
    DDS_DynamicData_delete(seq);
    DDS_TypeCodeFactory_delete_tc(factory_, longs, nullptr);
}

}  // namespace
