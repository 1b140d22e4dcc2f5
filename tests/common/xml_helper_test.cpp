// Exact text of the XML save writers: tags, value elements, bases, comments and escaping.
#include <gtest/gtest.h>

#include <string>

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "../xml/xml_text.h"

namespace {

using xmltest::saveAndCount;
using xmltest::SavedText;

// Checks text and depth together to pin down the flag bits. Bit 1 indents by three spaces per
// level, 2 ends the line, 4 raises the depth, 8 lowers it and 16 makes a closing tag. An opening
// tag is indented before the depth goes up and a closing tag after it goes down, so the pair lines
// up.
TEST(XmlHelper, TagFlags)
{
    struct Case {
        int flags;
        int depthBefore;
        const char *text;
        int depthAfter;
    };
    // 7 is 1+2+4: at depth 1 the text gets three spaces and the depth ends at 2. 27 is 1+2+8+16:
    // entered at depth 2, it drops to 1 first and so gets three spaces too. 18 is 2+16, without
    // the indent bit, so depth 1 adds no spaces.
    const Case cases[] = {
        {7, 1, "   <q>\n", 2},
        {27, 2, "   </q>\n", 1},
        {1, 1, "   <q>", 1},
        {18, 1, "</q>\n", 1},
        {0, 0, "<q>", 0},
    };
    for (const Case &c : cases) {
        SavedText saved(c.depthBefore);
        DDS_XMLHelper_save_tag("q", c.flags, saved.context());
        EXPECT_EQ(c.text, saved.text()) << "flags " << c.flags;
        EXPECT_EQ(c.depthAfter, saved.context()->depth) << "flags " << c.flags;
    }
}

TEST(XmlHelper, LongWithBaseAndComment)
{
    // The base is passed by address so that null can mean there is none. A value equal to its base
    // is left out, a different base does not stop it, and with the flag set and no base the
    // element is wrapped in an XML comment at the same indent.
    const DDS_Long minusOne = -1;
    const DDS_Long five = 5;
    EXPECT_EQ("", saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_long("max_samples", -1, &minusOne, DDS_BOOLEAN_FALSE, c);
    }, 1));
    EXPECT_EQ("   <max_samples>-1</max_samples>\n", saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_long("max_samples", -1, &five, DDS_BOOLEAN_FALSE, c);
    }, 1));
    EXPECT_EQ("   <!--\n   <max_samples>-1</max_samples>\n   -->\n", saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_long("max_samples", -1, nullptr, DDS_BOOLEAN_TRUE, c);
    }, 1));
}

TEST(XmlHelper, ValueWriters)
{
    struct Case {
        const char *expected;
        void (*save)(VOXXMLSaveContext *);
    };
    // The base is null in these rows, so each has to produce output. The limits show that unsigned
    // values stay unsigned, 65535 and 4294967295 rather than -1, and that save_length spells -1 as
    // LENGTH_UNLIMITED where save_long prints the digits.
    const Case cases[] = {
        {"<v>-7</v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_int("v", -7, nullptr, c); }},
        {"<v>-7</v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_short("v", -7, nullptr, c); }},
        {"<v>65535</v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_unsigned_short("v", 65535, nullptr, c); }},
        {"<v>4294967295</v>\n",
         [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_unsigned_long("v", 0xFFFFFFFFu, nullptr, c); }},
        {"<v>0x1f</v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_unsigned_long_as_hex("v", 31, nullptr, c); }},
        {"<v>true</v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_bool("v", 1, nullptr, 0, c); }},
        {"<v>false</v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_bool("v", 0, nullptr, 0, c); }},
        {"<v>LENGTH_UNLIMITED</v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_length("v", -1, nullptr, 0, c); }},
        {"<v>12</v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_length("v", 12, nullptr, 0, c); }},
        {"<v>1,2,255</v>\n",
         [](VOXXMLSaveContext *c) {
             // The array lives inside the lambda because a lambda that captures would not convert
             // to the plain function pointer in Case.
             const DDS_Octet octets[] = {1, 2, 255};
             DDS_XMLHelper_save_octet_array("v", octets, 3, nullptr, 0, c);
         }},
        {"<v></v>\n", [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_octet_array("v", nullptr, 0, nullptr, 0, c); }},
        {"<sn>\n   <high>-1</high>\n   <low>4294967295</low>\n</sn>\n",
         [](VOXXMLSaveContext *c) { DDS_XMLHelper_save_sequence_number("sn", &DDS_SEQUENCE_NUMBER_UNKNOWN, nullptr, c); }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, saveAndCount(c.save));
    }
}

TEST(XmlHelper, EqualBaseSuppressesEveryWriter)
{
    const int i = 3;
    const DDS_Short s = 3;
    const DDS_UnsignedShort us = 3;
    const DDS_UnsignedLong ul = 3;
    const DDS_Boolean yes = 2;  // any non-zero octet is TRUE
    const DDS_Long unlimited = -1;
    const DDS_Octet octets[] = {9, 8};
    int pointee = 0;
    EXPECT_EQ("", saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_int("v", 3, &i, c);
        DDS_XMLHelper_save_short("v", 3, &s, c);
        DDS_XMLHelper_save_unsigned_short("v", 3, &us, c);
        DDS_XMLHelper_save_unsigned_long("v", 3, &ul, c);
        DDS_XMLHelper_save_unsigned_long_as_hex("v", 3, &ul, c);
        // Value 1 and base 2 count as equal, so the comparison is on truth and not on the octet
        // itself. The comment flag is set too, which shows that an equal value leaves no commented
        // block either.
        DDS_XMLHelper_save_bool("v", 1, &yes, DDS_BOOLEAN_TRUE, c);
        DDS_XMLHelper_save_length("v", -1, &unlimited, DDS_BOOLEAN_TRUE, c);
        DDS_XMLHelper_save_pointer("v", &pointee, &pointee, DDS_BOOLEAN_TRUE, c);
        DDS_XMLHelper_save_string("v", "same", "same", DDS_BOOLEAN_TRUE, c);
        DDS_XMLHelper_save_string("v", nullptr, nullptr, DDS_BOOLEAN_TRUE, c);
        DDS_XMLHelper_save_octet_array("v", octets, 2, octets, 2, c);
        // Both lengths are 0, so the arrays match although one pointer is null and the other is
        // not.
        DDS_XMLHelper_save_octet_array("v", nullptr, 0, octets, 0, c);
        DDS_XMLHelper_save_sequence_number("v", &DDS_SEQUENCE_NUMBER_MAX, &DDS_SEQUENCE_NUMBER_MAX, c);
    }));
    const DDS_Octet other[] = {9, 7};
    EXPECT_EQ("<v>9,8</v>\n", saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_octet_array("v", octets, 2, other, 2, c);
    }));
    // Value and base share one buffer but have lengths 1 and 2, so a matching prefix is not
    // equality.
    EXPECT_EQ("<v>9</v>\n", saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_octet_array("v", octets, 1, octets, 2, c);
    }));
}

TEST(XmlHelper, StringEscapesTheFiveSpecialCharacters)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    // In the first row the ampersands that escaping brings in are not escaped a second time. The
    // semicolon and percent sign pass through unchanged, and an empty string with no base still
    // gets its element.
    const Case cases[] = {
        {"a<b&\"c\"", "<s>a&lt;b&amp;&quot;c&quot;</s>\n"},
        {"'>", "<s>&apos;&gt;</s>\n"},
        {"plain text; 100%", "<s>plain text; 100%</s>\n"},
        {"", "<s></s>\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, saveAndCount([&](VOXXMLSaveContext *ctx) {
            DDS_XMLHelper_save_string("s", c.text, nullptr, DDS_BOOLEAN_FALSE, ctx);
        }));
    }
    EXPECT_EQ("<s>new</s>\n", saveAndCount([](VOXXMLSaveContext *ctx) {
        DDS_XMLHelper_save_string("s", "new", "old", DDS_BOOLEAN_FALSE, ctx);
    }));
}

TEST(XmlHelper, DocumentFrameIndentsTheDdsElement)
{
    // The run starts at depth 0, yet the dds tags carry one indent of three spaces, and the footer
    // closes at the column where the header opened.
    EXPECT_EQ("<?xml version=\"1.0\"?>\n"
              "   <dds xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "   </dds>\n",
              saveAndCount([](VOXXMLSaveContext *c) {
                  DDS_XMLHelper_save_xmlHeader(c);
                  DDS_XMLHelper_save_ddsHeader(c);
                  DDS_XMLHelper_save_ddsFooter(c);
              }));
}

TEST(XmlHelper, NothingIsWrittenOnceTheContextFailed)
{
    SavedText saved(1);
    // The failure is planted before the first call. Flags 7 would otherwise raise the depth from 1
    // to 2, so the unchanged depth shows that a failed context suppresses side effects as well as
    // text.
    saved.context()->error = 1;
    DDS_XMLHelper_save_tag("t", 7, saved.context());
    DDS_XMLHelper_save_comment_open(saved.context());
    DDS_XMLHelper_save_long("v", 1, nullptr, DDS_BOOLEAN_TRUE, saved.context());
    DDS_XMLHelper_save_string("v", "x", nullptr, DDS_BOOLEAN_FALSE, saved.context());
    EXPECT_EQ("", saved.text());
    EXPECT_EQ(1, saved.context()->depth);
}

TEST(XmlHelper, UnreadableOctetsFailTheContext)
{
    SavedText saved;
    // A null pointer with length 3 is an error, unlike the null pointer with length 0 that gives
    // an empty element. The text stays empty, so not even the opening tag goes out.
    DDS_XMLHelper_save_octet_array("v", nullptr, 3, nullptr, 0, saved.context());
    EXPECT_NE(0, saved.context()->error);
    EXPECT_EQ("", saved.text());
    SavedText negative;
    const DDS_Octet octet = 1;
    DDS_XMLHelper_save_octet_array("v", &octet, -1, nullptr, 0, negative.context());
    EXPECT_NE(0, negative.context()->error);
}

TEST(XmlHelper, ShortBufferHoldsATerminatedPrefix)
{
    char buffer[8];
    VOXXMLSaveContext context;
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&context, buffer, sizeof(buffer)));
    // Seven characters and the terminator fill the 8 bytes. The length still counts the full text,
    // 6 + 5 + 7 + 1 = 19, and truncation does not set error, so a caller has to compare the length
    // with its buffer size to notice it.
    DDS_XMLHelper_save_string("name", "value", nullptr, DDS_BOOLEAN_FALSE, &context);
    EXPECT_STREQ("<name>v", buffer);
    EXPECT_EQ(std::string("<name>value</name>\n").size(), context.outputStringLength);
    EXPECT_EQ(0, context.error);
}

}  // namespace

#include "redevadi/common/dds_c_primitive_sequences.h"
#include "redevadi/common/dds_c_string_sequences.h"

namespace {

TEST(XmlHelperSequences, OctetSequence)
{
    DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
    const DDS_Octet values[] = {1, 2, 255};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&octets, values, 3));
    DDS_OctetSeq empty = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ("<d>1,2,255</d>\n", xmltest::saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_octet_seq("d", &octets, nullptr, c);
    }));
    // An empty octet sequence writes nothing even with no base, unlike save_octet_array, which
    // writes an empty element for length 0.
    EXPECT_EQ("", xmltest::saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_octet_seq("d", &empty, nullptr, c);
        DDS_XMLHelper_save_octet_seq("d", &octets, &octets, c);
    }));
    DDS_OctetSeq_finalize(&octets);
}

TEST(XmlHelperSequences, StringSequenceBlockAndComment)
{
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_addElement(&names, "a&b"));
    ASSERT_TRUE(DDS_StringSeq_addElement(&names, "c"));
    EXPECT_EQ("   <n>\n"
              "      <element>a&amp;b</element>\n"
              "      <element>c</element>\n"
              "   </n>\n",
              xmltest::saveAndCount([&](VOXXMLSaveContext *c) {
                  DDS_XMLHelper_save_string_seq("n", &names, nullptr, DDS_BOOLEAN_FALSE, c);
              }, 1));
    // The comment lines enclose the whole block once and add no depth: the block's own tag stays
    // at the margin.
    EXPECT_EQ("<!--\n<n>\n   <element>a&amp;b</element>\n   <element>c</element>\n</n>\n-->\n",
              xmltest::saveAndCount([&](VOXXMLSaveContext *c) {
                  DDS_XMLHelper_save_string_seq("n", &names, nullptr, DDS_BOOLEAN_TRUE, c);
              }));
    EXPECT_EQ("", xmltest::saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_string_seq("n", &names, &names, DDS_BOOLEAN_TRUE, c);
    }));
    DDS_StringSeq empty = DDS_SEQUENCE_INITIALIZER;
    // An empty string sequence with no base still gets its opening and closing tag, where an octet
    // sequence would be left out.
    EXPECT_EQ("<n>\n</n>\n", xmltest::saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_XMLHelper_save_string_seq("n", &empty, nullptr, DDS_BOOLEAN_FALSE, c);
    }));
    DDS_StringSeq_finalize(&names);
}

TEST(XmlHelperSequences, ShortAndLongSequences)
{
    DDS_ShortSeq shorts = DDS_SEQUENCE_INITIALIZER;
    const DDS_Short shortValues[] = {-1, 2};
    ASSERT_TRUE(DDS_ShortSeq_from_array(&shorts, shortValues, 2));
    DDS_LongSeq longs = DDS_SEQUENCE_INITIALIZER;
    // 70000 does not fit in 16 bits, so a long cut down to a short on its way out would show here.
    const DDS_Long longValues[] = {70000};
    ASSERT_TRUE(DDS_LongSeq_from_array(&longs, longValues, 1));
    // Only the first two calls add text; the other two pass each sequence as its own base.
    EXPECT_EQ("<s>\n   <element>-1</element>\n   <element>2</element>\n</s>\n"
              "<l>\n   <element>70000</element>\n</l>\n",
              xmltest::saveAndCount([&](VOXXMLSaveContext *c) {
                  DDS_XMLHelper_save_short_seq("s", &shorts, nullptr, c);
                  DDS_XMLHelper_save_long_seq("l", &longs, nullptr, c);
                  DDS_XMLHelper_save_short_seq("s", &shorts, &shorts, c);
                  DDS_XMLHelper_save_long_seq("l", &longs, &longs, c);
              }));
    DDS_ShortSeq_finalize(&shorts);
    DDS_LongSeq_finalize(&longs);
}

}  // namespace
