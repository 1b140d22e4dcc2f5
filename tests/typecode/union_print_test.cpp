// Printing union samples through dynamic data in the three print formats: when the discriminator
// shows, the selected member, no member selected, mutable unions in XCDR1 and XCDR2, bad input.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/typecode/dds_c_print_format.h"
#include "../core/cdr/cdr_typecode_fixture.h"
#include "test_support.h"

namespace {

using cdrfixture::member;
using cdrfixture::primitive;
using Bytes = std::vector<unsigned char>;

// Fixture that builds by hand the type codes of a union U and of a struct S holding it, and turns
// serialized samples of either into text. A test gets a DDS_PrintFormat from format(), may alter
// it or uTc, and hands it to print() with a type and the bytes. The type codes refer to one
// another by address and live in the fixture, so a change to uTc is also seen through sTc, and the
// pointers stay valid for the whole test.
class UnionPrint : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        longTc = primitive(VOX_CDR_TK_LONG);
        shortTc = primitive(VOX_CDR_TK_SHORT);
        stringTc = primitive(VOX_CDR_TK_STRING);
        // The largest signed 32-bit length, so the bound does not get in the way of a short text
        // such as "hi".
        stringTc._length = 0x7FFFFFFF;
        // union U switch (long) { case 1: short a; case 2: case 3: string s; }
        uMembers[0] = member("a", 1, &shortTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        // A single label is stored in place in _label; several go through the _labels pointer, and
        // _labelCount says how many.
        uMembers[0]._labelCount = 1;
        uMembers[0]._label = 1;
        uMembers[1] = member("s", 2, &stringTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        uMembers[1]._labelCount = 2;
        uMembers[1]._labels = labels;
        uTc = primitive(VOX_CDR_TK_UNION | VOX_CDR_TYPECODE_FLAG_FINAL);
        uTc._name = const_cast<char *>("U");
        // The union's own _typeCode is the type of its discriminator, here a long, so a sample of
        // U spends four bytes on it before the member.
        uTc._typeCode = &longTc;
        uTc._memberCount = 2;
        uTc._members = uMembers;
        // struct S { U u; }
        sMember = member("u", 1, &uTc, VOX_CDR_MEMBER_FLAG_REQUIRED);
        sTc = primitive(VOX_CDR_TK_STRUCT | VOX_CDR_TYPECODE_FLAG_FINAL);
        sTc._name = const_cast<char *>("S");
        sTc._memberCount = 1;
        sTc._members = &sMember;
    }

    static DDS_PrintFormat format(DDS_PrintFormatKind kind)
    {
        DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
        property.kind = kind;
        DDS_PrintFormat f;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_PrintFormatProperty_to_print_format(&property, &f));
        return f;
    }

    // The text of a sample given as its encapsulation header and encoding; "FAILED" when refused.
    static std::string print(const DDS_TypeCode *type, const Bytes &bytes, const DDS_PrintFormat &f)
    {
        DDS_DynamicData *data = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        std::string text = "FAILED";
        if (DDS_DynamicData_from_cdr_buffer(data, reinterpret_cast<const char *>(bytes.data()),
                                            static_cast<DDS_UnsignedLong>(bytes.size())) == DDS_RETCODE_OK) {
            DDS_UnsignedLong size = 0;
            // Called with no buffer, the formatter only reports the size needed; the second call
            // fills a buffer of that size. The result is then read as a C string, so the size has
            // to include the terminator.
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format(data, nullptr, &size, f));
            std::vector<char> buffer(size);
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format(data, buffer.data(), &size, f));
            text = buffer.data();
        }
        // Reached on both paths, so a refused sample releases its data too.
        DDS_DynamicData_delete(data);
        return text;
    }

    DDS_TypeCode longTc {}, shortTc {}, stringTc {}, uTc {}, sTc {};
    int32_t labels[2] = {2, 3};
    DDS_TypeCodeMember uMembers[2] {}, sMember {};
};

TEST_F(UnionPrint, UnionMemberInTheThreeFormats)
{
    const Bytes single = {0, 7, 0, 0, 1, 0, 0, 0, 5, 0};                      // XCDR2 LE, u.a = 5
    const Bytes several = {0, 7, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', 0};  // u.s = "hi" by label 2
    const Bytes none = {0, 7, 0, 0, 7, 0, 0, 0};                              // 7 selects nothing
    // The default and JSON formats show the discriminator when the member does not settle its
    // value: label 1 is the only one of a, so 5 stands alone, but s has labels 2 and 3, so the 2
    // is printed. The XML rows leave it out even when no member is selected.
    struct Case {
        DDS_PrintFormatKind kind;
        const Bytes *bytes;
        const char *text;
    } cases[] = {
        {DDS_PRINT_FORMAT_KIND_DEFAULT, &single, "   u: \n      a: 5\n"},
        {DDS_PRINT_FORMAT_KIND_DEFAULT, &several, "   u: \n      _d: 2\n      s: \"hi\"\n"},
        {DDS_PRINT_FORMAT_KIND_DEFAULT, &none, "   u: \n      _d: 7\n"},
        {DDS_PRINT_FORMAT_KIND_XML, &single, "<S>\n   <u>\n      <a>5</a>\n   </u>\n</S>\n"},
        {DDS_PRINT_FORMAT_KIND_XML, &several, "<S>\n   <u>\n      <s>hi</s>\n   </u>\n</S>\n"},
        {DDS_PRINT_FORMAT_KIND_XML, &none, "<S>\n   <u>\n   </u>\n</S>\n"},
        {DDS_PRINT_FORMAT_KIND_JSON, &single, "{\n   \"u\":{\n      \"a\":5\n   }\n}\n"},
        {DDS_PRINT_FORMAT_KIND_JSON, &several, "{\n   \"u\":{\n      \"$discriminator\":2,\n      \"s\":\"hi\"\n   }\n}\n"},
        {DDS_PRINT_FORMAT_KIND_JSON, &none, "{\n   \"u\":{\n      \"$discriminator\":7\n   }\n}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, print(&sTc, *c.bytes, format(c.kind)));
    }
    // Mode 1 prints the discriminator always, also in XML.
    DDS_PrintFormat xml = format(DDS_PRINT_FORMAT_KIND_XML);
    xml.discriminatorPrintMode = 1;
    EXPECT_EQ("<S>\n   <u>\n      <d>1</d>\n      <a>5</a>\n   </u>\n</S>\n", print(&sTc, single, xml));
    // The default member's discriminator shows in mode 0.
    uTc._defaultIndex = 0;
    EXPECT_EQ("   u: \n      _d: 9\n      a: 5\n",
              print(&sTc, {0, 7, 0, 0, 9, 0, 0, 0, 5, 0}, format(DDS_PRINT_FORMAT_KIND_DEFAULT)));
}

TEST_F(UnionPrint, MutableTopLevelUnionsInBothVersions)
{
    uTc._kind = VOX_CDR_TK_UNION | VOX_CDR_TYPECODE_FLAG_MUTABLE;
    // The word 22 counts the bytes after it: 4 + 4 + 4 for the discriminator and 4 + 4 + 2 for a.
    // The last two bytes, 2 and 1 in little-endian order, make 1 * 256 + 2 = 258.
    const Bytes xcdr2 = {0, 11, 0, 0, 22, 0, 0, 0, 0, 0, 0, 0xC0, 4, 0, 0, 0, 1, 0, 0, 0,
                         1, 0, 0, 0x40, 2, 0, 0, 0, 2, 1};
    // The string member's length is 8, not 7: a length word of 4, "hi" with its terminator, and
    // one byte of padding.
    const Bytes xcdr1 = {0, 3, 0, 0, 0, 0x40, 4, 0, 2, 0, 0, 0, 2, 0, 8, 0, 3, 0, 0, 0, 'h', 'i', 0, 0, 2, 0x3F, 0, 0};
    EXPECT_EQ("{\n   \"a\":258\n}\n", print(&uTc, xcdr2, format(DDS_PRINT_FORMAT_KIND_JSON)));
    EXPECT_EQ("{\n   \"$discriminator\":2,\n   \"s\":\"hi\"\n}\n", print(&uTc, xcdr1, format(DDS_PRINT_FORMAT_KIND_JSON)));
    // At top level the XML root element takes the name of the union type, while JSON writes the
    // members straight into the outer braces.
    EXPECT_EQ("<U>\n   <s>hi</s>\n</U>\n", print(&uTc, xcdr1, format(DDS_PRINT_FORMAT_KIND_XML)));
}

TEST_F(UnionPrint, MalformedUnionsAreRefused)
{
    testsupport::LogCapture log;
    DDS_PrintFormat f = format(DDS_PRINT_FORMAT_KIND_JSON);
    // The string claims 9 characters, but only 3 bytes follow its length.
    EXPECT_EQ("FAILED", print(&sTc, {0, 7, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 'h', 'i', 0}, f));  // string past the end
    EXPECT_EQ("FAILED", print(&sTc, {0, 7, 0, 0, 1, 0}, f));                                 // discriminator cut
    uTc._kind = VOX_CDR_TK_UNION | VOX_CDR_TYPECODE_FLAG_MUTABLE;
    EXPECT_EQ("FAILED", print(&uTc, {0, 11, 0, 0, 0, 0, 0, 0}, f));  // no discriminator
    // Here 24 is 12 + 12, so the sizes are consistent and only the repeated member is wrong.
    EXPECT_EQ("FAILED", print(&uTc, {0, 11, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0xC0, 4, 0, 0, 0, 1, 0, 0, 0,
                                     0, 0, 0, 0xC0, 4, 0, 0, 0, 1, 0, 0, 0}, f));  // discriminator twice
}

}  // namespace
