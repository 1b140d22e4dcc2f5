// Text renderings of infrastructure samples in the three print formats, and the plug-ins'
// indented text output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;
using testsupport::LogCapture;

// The TypeCode factory singleton lives for the process: create it before the heap is checked.
class InfrastructurePrint : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        // Called for its side effect alone; the result is not needed.
        DDS_TypeCodeFactory_get_instance();
        HeapCheckedTest::SetUp();
    }
};

// Renders by the same two passes a caller would use, a size query and then the text, and tries a
// buffer one octet too small in between.
std::string render(const DDS_SequenceNumber_t &sn, DDS_PrintFormatKind kind, bool pretty = true, bool enclose = true)
{
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    property.kind = kind;
    property.pretty_print = pretty ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    property.enclose_top_level = enclose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_SequenceNumber_tPlugin_data_to_string(&sn, nullptr, &size, &property));
    std::string text(size, '\0');
    DDS_UnsignedLong small = size - 1;
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_SequenceNumber_tPlugin_data_to_string(&sn, text.data(), &small, &property));
    // The refused call reports the size it needs through the same argument, so a caller can
    // allocate and try again without a separate query.
    EXPECT_EQ(size, small);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_SequenceNumber_tPlugin_data_to_string(&sn, text.data(), &size, &property));
    // The size includes the terminating null; cutting there lets the result compare equal to a
    // plain literal.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A real JSON parser: python's json module, strict.
bool parsesAsJson(const std::string &text)
{
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X
    // characters.
    char path[] = "/tmp/redevadi_json_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    // The stream takes over the descriptor, so fclose closes both. It must come before the command
    // runs, or buffered text might not be in the file yet.
    FILE *file = fdopen(fd, "w");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::string command = std::string("python3 -m json.tool ") + path + " > /dev/null 2>&1";
    int rc = std::system(command.c_str());
    std::remove(path);
    // Only the exit status counts. A false result can also mean that python3 could not be run, or
    // that the temporary file could not be made.
    return rc == 0;
}

TEST_F(InfrastructurePrint, ThreeFormats)
{
    DDS_SequenceNumber_t sn = {1, 2};
    EXPECT_EQ("   high: 1\n   low: 2\n", render(sn, DDS_PRINT_FORMAT_KIND_DEFAULT));
    EXPECT_EQ("<DDS::SequenceNumber_t>\n   <high>1</high>\n   <low>2</low>\n</DDS::SequenceNumber_t>\n",
              render(sn, DDS_PRINT_FORMAT_KIND_XML));
    std::string json = render(sn, DDS_PRINT_FORMAT_KIND_JSON);
    EXPECT_EQ("{\n   \"high\":1,\n   \"low\":2\n}\n", json);
    EXPECT_TRUE(parsesAsJson(json));
    // Without pretty printing the line breaks and indents go and nothing replaces them, so in the
    // default format one value runs straight into the next name.
    EXPECT_EQ("high: 1low: 2", render(sn, DDS_PRINT_FORMAT_KIND_DEFAULT, false));
    EXPECT_EQ("<DDS::SequenceNumber_t><high>1</high><low>2</low></DDS::SequenceNumber_t>",
              render(sn, DDS_PRINT_FORMAT_KIND_XML, false));
    EXPECT_EQ("{\"high\":1,\"low\":2}", render(sn, DDS_PRINT_FORMAT_KIND_JSON, false));
    // Dropping the enclosing element leaves the members at their indent of three spaces.
    EXPECT_EQ("   <high>1</high>\n   <low>2</low>\n", render(sn, DDS_PRINT_FORMAT_KIND_XML, true, false));
}

TEST_F(InfrastructurePrint, NestedJsonParses)
{
    DDS_DataHolder holder;
    std::memset(&holder, 0, sizeof holder);
    DDS_DataHolder_initialize(&holder);
    // Holds a quote, a two-octet and a four-octet UTF-8 character, so each format shows how it
    // escapes markup and text outside ASCII.
    DDS_String_replace(&holder.class_id, "a\"b\xC3\xA9\xF0\x9F\x98\x80");
    DDS_PropertySeq_ensure_length(&holder.properties, 2, 2);
    // The second property and the first one's value keep their initial contents, so the output has
    // to stay well formed around them too.
    DDS_String_replace(&DDS_PropertySeq_get_reference(&holder.properties, 0)->name, "n<&>");
    DDS_BinaryPropertySeq_ensure_length(&holder.binary_properties, 1, 1);
    DDS_OctetSeq_ensure_length(&DDS_BinaryPropertySeq_get_reference(&holder.binary_properties, 0)->value, 3, 3);
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    for (DDS_PrintFormatKind kind : {DDS_PRINT_FORMAT_KIND_JSON, DDS_PRINT_FORMAT_KIND_XML, DDS_PRINT_FORMAT_KIND_DEFAULT}) {
        for (bool pretty : {true, false}) {
            property.kind = kind;
            property.pretty_print = pretty ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            DDS_UnsignedLong size = 0;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DataHolderPlugin_data_to_string(&holder, nullptr, &size, &property));
            std::string text(size, '\0');
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DataHolderPlugin_data_to_string(&holder, text.data(), &size, &property));
            // Drops the terminating null, which the JSON parser would otherwise find at the end of
            // the file.
            text.resize(size - 1);
            if (kind == DDS_PRINT_FORMAT_KIND_JSON) {
                EXPECT_TRUE(parsesAsJson(text)) << text;
                // JSON escapes have 16 bits, so U+1F600 becomes a surrogate pair: 0x1F600 -
                // 0x10000 is 0xF600, whose upper ten bits give D83D and lower ten DE00. XML writes
                // it as one reference.
                EXPECT_NE(std::string::npos, text.find("\"a\\\"b\\u00E9\\uD83D\\uDE00\"")) << text;
            } else if (kind == DDS_PRINT_FORMAT_KIND_XML) {
                EXPECT_NE(std::string::npos, text.find("a&quot;b&#x00E9;&#x1F600;")) << text;
                EXPECT_NE(std::string::npos, text.find("n&lt;&amp;&gt;")) << text;
            } else {
                // The default format does not escape the quote, so its text cannot be parsed back
                // reliably.
                EXPECT_NE(std::string::npos, text.find("class_id: \"a\"b")) << text;
            }
        }
    }
    DDS_UnsignedLong size = 0;
    // The size, the property and the sample are required; the null buffer is allowed and appears
    // in the successful size query above.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataHolderPlugin_data_to_string(&holder, nullptr, nullptr, &property));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataHolderPlugin_data_to_string(&holder, nullptr, &size, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataHolderPlugin_data_to_string(nullptr, nullptr, &size, &property));
    DDS_DataHolder_finalize(&holder);
}

TEST_F(InfrastructurePrint, PrintFormatRecords)
{
    DDS_PrintFormat format;
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_PrintFormat_initialize(&format, static_cast<DDS_PrintFormatKind>(3)));
    EXPECT_FALSE(DDS_PrintFormat_is_valid(&format));
    // The indent is filled in although the call failed, so the return code or the validity check
    // has to decide whether a format can be used.
    EXPECT_EQ(3, format.initialIndent);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_PrintFormat_initialize(&format, DDS_PRINT_FORMAT_KIND_XML));
    EXPECT_TRUE(DDS_PrintFormat_is_valid(&format));
    EXPECT_STREQ("", format.stringBeginning);
    EXPECT_EQ(2, format.discriminatorPrintMode);
    // One missing string is enough to make the whole format invalid.
    format.newline = nullptr;
    EXPECT_FALSE(DDS_PrintFormat_is_valid(&format));
    DDS_PrintFormatProperty bad = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    const int five = 5;  // what a C caller may store in the 32-bit kind
    // Copied as octets, since converting a number outside an enum's range can be undefined in C++.
    std::memcpy(&bad.kind, &five, sizeof five);
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_PrintFormatProperty_to_print_format(&bad, &format));
    EXPECT_TRUE(log.contains("formatKind"));
    EXPECT_TRUE(log.contains("printFormat"));
    DDS_PrintFormat *heap = DDS_PrintFormat_new(DDS_PRINT_FORMAT_KIND_JSON);
    ASSERT_NE(nullptr, heap);
    EXPECT_STREQ("\"NaN\"", heap->nanValue);
    // Deletion is told the same kind that the format was created with.
    DDS_PrintFormat_delete(heap, DDS_PRINT_FORMAT_KIND_JSON);
    EXPECT_EQ(nullptr, DDS_PrintFormat_new(static_cast<DDS_PrintFormatKind>(3)));
}

TEST_F(InfrastructurePrint, PluginSupportPrintData)
{
    LogCapture log;
    DDS_MessageIdentity id {};
    id.source_guid.value[0] = 0xAB;
    id.sequence_number = 42;
    DDS_MessageIdentityPluginSupport_print_data(&id, "identity", 0);
    std::string text = log.joined();
    // Each level of nesting adds three spaces: source_guid stands at three and its value at six.
    EXPECT_NE(std::string::npos, text.find("identity:\n")) << text;
    EXPECT_NE(std::string::npos, text.find("   source_guid:\n")) << text;
    EXPECT_NE(std::string::npos, text.find("      value:\n")) << text;
    EXPECT_NE(std::string::npos, text.find("   sequence_number: 42\n")) << text;
    log.clear();
    // With a null description the name line is empty, and the null sample prints as NULL.
    DDS_GUID_tPluginSupport_print_data(nullptr, nullptr, 0);
    EXPECT_EQ("\nNULL\n", log.joined());
}

}  // namespace
