// JSON of dynamic samples: what the formatter prints in the JSON format reads back into an equal
// sample for every extensibility and union branch of the test type, and documents that do not fit
// the type are refused without touching the sample.
#include <string>
#include <vector>

#include "redevadi.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "test_support.h"
#include "../dynamicdata2/dynamic_data2_outer_type.h"

namespace {

// Sends dynamic samples through JSON and back, mostly on the DDS_DynamicData2 engine and in two
// tests through public handles. The helpers type() and sample() record what they create in two
// vectors, and TearDown deletes from those. A typical test fills a sample, prints it with json(),
// parses the text into a second sample of the same type and compares the two. Refusals are checked
// by comparing the printed sample before and after. Public handles are not recorded, so the tests
// that create them delete them.
class DynamicJson : public testsupport::HeapCheckedTest {
protected:
    void TearDown() override
    {
        // Samples are deleted before the types they were created with.
        for (DDS_DynamicData2 *d : samples_) {
            DDS_DynamicData2_delete(d);
        }
        for (DDS_TypeCode *tc : types_) {
            DDS_TypeCodeFactory_delete_tc(factory_, tc, nullptr);
        }
        HeapCheckedTest::TearDown();
    }
    // Builds the outer test type with the given extensibility. The fixture owns the result, so a
    // test must not delete it.
    DDS_TypeCode *type(DDS_ExtensibilityKind ext)
    {
        types_.push_back(dyntest::buildOuterType(ext));
        return types_.back();
    }
    // Creates an engine sample that the fixture owns. The pointer is recorded as returned, so a
    // test that wants to stop on a failed creation asserts it itself, as OtherKindsReadBack does.
    DDS_DynamicData2 *sample(const DDS_TypeCode *tc)
    {
        samples_.push_back(DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
        return samples_.back();
    }
    // Prints through the engine in two calls, a size query with a null buffer and then the real
    // print, and returns the text without its terminator.
    static std::string json(const DDS_DynamicData2 *d)
    {
        DDS_PrintFormat format;
        // One format object serves both calls and is finalized with the kind it was initialized
        // with.
        DDS_PrintFormat_initialize(&format, DDS_PRINT_FORMAT_KIND_JSON);
        // Zero makes the query report the size needed; a larger starting value could be kept as it
        // is.
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format_engine(d, nullptr, &size, format));
        std::string text(size, '\0');
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format_engine(d, text.data(), &size, format));
        DDS_PrintFormat_finalize(&format, DDS_PRINT_FORMAT_KIND_JSON);
        text.resize(text.size() - 1);
        return text;
    }
    // Sets a spread of members and one of three union branches: 0 gives l, 1 gives str, and other
    // values give in. A failed ASSERT in here returns from fill only, and the calling test carries
    // on.
    static void fill(DDS_DynamicData2 *d, int branch)
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "id", 0, -42));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "opt", 0, 7));
        // A quote, a backslash and a newline, three characters that JSON has to escape.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "name", 0, "q\"uo\\te\n"));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "color", 0, 1));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "pair[1].s", 0, "p1"));
        // The third element is written directly; fill never writes elements 0 and 1.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "list[2].a", 0, 3));
        // Two elements, so that a later test can see a one-element array shorten the sequence.
        const DDS_Long numbers[] = {5, -6};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(d, "numbers", 0, 2, numbers));
        if (branch == 0) {
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "u.l", 0, -1));
        } else if (branch == 1) {
            // The discriminator is set before the string, so str is already the selected branch
            // when it is written. Taking a label other than the first means that the branch name
            // alone does not tell which value was set.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_member_discriminator(d, "u", 4));  // str, second label
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "u.str", 0, "b"));
        } else {
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "u.in.a", 0, 12));
            // Written in this branch only, so branches 0 and 1 round-trip a sample in which maybe
            // was never set.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "maybe.a", 0, 8));
        }
        // -0.125 is -1/8, which binary holds exactly, so the round trip does not depend on
        // rounding.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_double(d, "d", 0, -0.125));
        // The largest 32-bit unsigned value, 4294967295. It does not fit a signed long, so the
        // parser has to follow the member's unsigned kind.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_ulong(d, "bits", 0, 0xFFFFFFFFu));
    }

    // The factory singleton exists before the heap check starts counting.
    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    // Types to delete in TearDown: those from type() and those that tests add themselves.
    std::vector<DDS_TypeCode *> types_;
    // Samples to delete in TearDown, ahead of the types.
    std::vector<DDS_DynamicData2 *> samples_;
};

TEST_F(DynamicJson, PrintedJsonReadsBackIntoAnEqualSample)
{
    // Three extensibilities with three branches each give nine round trips, each with its own type
    // and pair of samples.
    for (DDS_ExtensibilityKind ext : {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        for (int branch = 0; branch < 3; ++branch) {
            DDS_TypeCode *tc = type(ext);
            DDS_DynamicData2 *d = sample(tc);
            fill(d, branch);
            std::string text = json(d);
            // Adds the printed JSON to the message of a failure below.
            SCOPED_TRACE(text);
            // The target starts with its initial values, so what fill set can reach it only
            // through the text.
            DDS_DynamicData2 *back = sample(tc);
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_engine(back, text.c_str()));
            EXPECT_TRUE(DDS_DynamicData2_equal(d, back));
        }
    }
}

TEST_F(DynamicJson, DocumentsThatDoNotFitAreRefusedAndChangeNothing)
{
    DDS_TypeCode *tc = type(DDS_EXTENSIBLE_EXTENSIBILITY);
    DDS_DynamicData2 *d = sample(tc);
    fill(d, 2);
    // The printed text is the baseline for the whole sample, so a change to a printed member shows
    // up, not just one to the member a document names.
    std::string before = json(d);
    // The brackets balance, so the nesting is well formed. The string is a named variable because
    // the table below keeps a pointer into it.
    std::string deep = "{\"inner\":" + std::string(80, '[') + std::string(80, ']') + "}";
    // Several entries sit right at a limit. 2147483648 is one more than a 32-bit long can hold.
    // The entry with id 5 and a numeric name starts with a valid value: if members were stored as
    // they are read, id would turn from -42 into 5. The last two break UTF-8: a lone lead byte,
    // and three bytes that would decode to the surrogate U+D800.
    const char *bad[] = {
            "{\"id\": 1",                              // malformed
            "{\"id\": 1, \"id\": 2}",                  // repeated key
            deep.c_str(),                              // too deep
            "{\"id\": 2147483648}",                    // out of the member's range
            "{\"bits\": -1}",                          // negative for an unsigned member
            "{\"nope\": 1}",                           // no such member
            "{\"id\": 5, \"name\": 3}",                // wrong JSON kind (after a good member)
            "{\"id\": 1.5}",                           // a real for an integer
            "{\"color\": \"PURPLE\"}",                 // no such enumerator
            "{\"color\": 3}",                          // no enumerator with that value
            "{\"name\": \"seventeen characters\"}",    // past the string's bound
            "{\"list\": [{}, {}, {}, {}, {}, {}]}",    // past the sequence's bound
            "{\"pair\": [{}, {}, {}]}",                // past the array's length
            "{\"u\": {\"$discriminator\": \"x\"}}",    // not a discriminator value
            "[1]",                                     // not an object
            "{\"id\": null}",                          // null for a member that is not optional
            "{\"inner\": {\"a\": null}}",              // ... nor is a nested one
            "{\"numbers\": [1, null]}",                // ... nor an element
            "null",                                    // ... nor the sample
            "{\"u\": {\"l\": 1, \"str\": \"x\"}}",       // two branches of a union
            "{\"u\": {\"$discriminator\": 2, \"l\": 1}}", // a discriminator that selects another branch
            "{\"u\": {\"l\": 1, \"$discriminator\": 3}}", // ... given after the branch
            "{\"name\": \"\xC3\"}",                     // not UTF-8
            "{\"name\": \"\xED\xA0\x80\"}",             // an encoded surrogate
    };
    // The same sample goes through the whole table, so the baseline stays valid only as long as
    // each refusal leaves it untouched.
    for (const char *text : bad) {
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_engine(d, text)) << text;
        EXPECT_EQ(before, json(d)) << text;
    }
    // A discriminator that selects the branch given is taken, before or after it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_engine(d, "{\"u\": {\"str\": \"s\", \"$discriminator\": 4}}"));
    // The given value is kept: the text shows 4 and not another label of the same branch.
    EXPECT_NE(std::string::npos, json(d).find("\"$discriminator\":4")) << json(d);
    // The opposite order, discriminator first. 3 selects in, which makes the union hold in.a = 12
    // again.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_engine(d, "{\"u\": {\"$discriminator\": 3, \"in\": {\"a\": 12}}}"));
    before = json(d);
    // A partial document changes the members it names only; null unsets an optional member.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_engine(d, "{\"opt\": null, \"color\": \"BLUE\"}"));
    DDS_Long l = 0;
    // Reading an optional member that is unset gives NO_DATA, not a default value.
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_long(d, &l, "opt", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "color", 0));
    // The name BLUE was stored as its value, 7.
    EXPECT_EQ(7, l);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "id", 0));
    // The document did not name id, so it still has the value from fill.
    EXPECT_EQ(-42, l);
}

// Scalars follow the member's kind: an integer for a real, an enumerator by name or by digits,
// booleans from text; an array replaces a sequence's elements and overwrites an array's first ones.
TEST_F(DynamicJson, ValuesConvertByTheMembersKind)
{
    DDS_TypeCode *tc = type(DDS_FINAL_EXTENSIBILITY);
    DDS_DynamicData2 *d = sample(tc);
    // Branch 0 leaves color at 1, numbers at 5 and -6, and pair[1].s at "p1"; the checks below
    // build on these.
    fill(d, 0);
    // One document holds four conversions: an integer for a double, digits in a string for an
    // enum, a one-element array for a sequence of two, and a one-element array for a fixed array.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_engine(
                                      d, "{\"d\": 5, \"color\": \"7\", \"numbers\": [9], \"pair\": [{\"a\": 4}]}"));
    DDS_Double real = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_double(d, &real, "d", 0));
    EXPECT_EQ(5.0, real);
    DDS_Long l = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "color", 0));
    EXPECT_EQ(7, l);
    // color is 7 at this point, so reading 1 afterwards proves that the name was applied.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_engine(d, "{\"color\": \"GREEN\"}"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "color", 0));
    EXPECT_EQ(1, l);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "numbers[0]", 0));
    EXPECT_EQ(9, l);
    // The sequence held two elements and now has one, so index 1 no longer exists.
    EXPECT_NE(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "numbers[1]", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "pair[0].a", 0));
    EXPECT_EQ(4, l);
    char text[16] = {};
    // On input, size is the capacity of the buffer that out points to.
    DDS_UnsignedLong size = sizeof text;
    char *out = text;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(d, &out, &size, "pair[1].s", 0));
    // An array keeps its length, so the element the document did not reach still has the string
    // from fill.
    EXPECT_STREQ("p1", text);
    // The conversion works one way only: an integer is taken for a real, but 5.5 is not cut down
    // to 5 for an integer.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_engine(d, "{\"id\": 5.5}"));
}

TEST_F(DynamicJson, PublicHandleForwardsToItsEngine)
{
    // A mutable type, so the CDR headers checked below are the parameter-list ones.
    DDS_TypeCode *tc = type(DDS_MUTABLE_EXTENSIBILITY);
    DDS_DynamicData *a = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    DDS_DynamicData *b = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(a, "id", 0, 5));
    const DDS_Long numbers[] = {1, 2, 3};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long_array(a, "numbers", 0, 3, numbers));
    // The document adds name and u to the id and numbers already set through the handle.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json(a, "{\"name\": \"json\", \"u\": {\"l\": 4}}"));
    // The CDR form of one handle read into the other gives an equal sample.
    DDS_UnsignedLong length = 0;
    // CDR output follows the same pattern as text: a null buffer asks for the length, then a
    // second call fills the bytes.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(a, nullptr, &length));
    std::vector<char> bytes(length);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(a, bytes.data(), &length));
    // XCDR1, the parameter-list little-endian header of a mutable type; _ex gives XCDR2.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(3, bytes[1]);
    DDS_UnsignedLong length2 = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer_ex(a, nullptr, &length2, DDS_XCDR2_DATA_REPRESENTATION));
    std::vector<char> bytes2(length2);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer_ex(a, bytes2.data(), &length2, DDS_XCDR2_DATA_REPRESENTATION));
    // The second header byte tells the encodings apart: 3 for the XCDR1 buffer above, 11 for this
    // one.
    EXPECT_EQ(11, bytes2[1]);
    // This call takes no representation argument, so it has to recognize the encoding from the
    // bytes. It reads XCDR2 here and XCDR1 below.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_cdr_buffer(b, bytes2.data(), length2));
    EXPECT_TRUE(DDS_DynamicData_equal(a, b));
    // b already equals a, so this read has to replace the contents and leave the samples equal
    // again.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_cdr_buffer(b, bytes.data(), length));
    DDS_Long l = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData_get_long(b, &l, "u.l", 0));
    EXPECT_EQ(4, l);
    EXPECT_TRUE(DDS_DynamicData_equal(a, b));
    // Printing renders the values set through the handle.
    DDS_PrintFormat format;
    DDS_PrintFormat_initialize(&format, DDS_PRINT_FORMAT_KIND_JSON);
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format(b, nullptr, &size, format));
    std::string text(size, '\0');
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_to_string_w_format(b, text.data(), &size, format));
    DDS_PrintFormat_finalize(&format, DDS_PRINT_FORMAT_KIND_JSON);
    // text still contains its terminator here, which makes no difference to a search.
    EXPECT_NE(std::string::npos, text.find("\"json\""));
    // The string forms: JSON by property, and back.
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    // The remaining fields keep their defaults; only the kind is changed to JSON.
    property.kind = DDS_PRINT_FORMAT_KIND_JSON;
    // size still has the value from the print above, so it is cleared for a new query.
    size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_string(a, nullptr, &size, &property));
    std::string viaProperty(size, '\0');
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_string(a, viaProperty.data(), &size, &property));
    // Clearing makes b differ from a, so the equality after from_string comes from the parsed
    // text.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_clear_all_members(b));
    EXPECT_FALSE(DDS_DynamicData_equal(a, b));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_string(b, viaProperty.c_str(), DDS_PRINT_FORMAT_KIND_JSON));
    EXPECT_TRUE(DDS_DynamicData_equal(a, b));
    {
        testsupport::LogCapture log;
        // XML can be printed but not parsed, and the refusal names the kind as the reason.
        EXPECT_EQ(DDS_RETCODE_UNSUPPORTED, DDS_DynamicData_from_string(b, "<x/>", DDS_PRINT_FORMAT_KIND_XML));
        EXPECT_TRUE(log.contains("unsupported format_kind: from_string only supports JSON")) << log.joined();
    }
    // Both handles were created directly and not by sample(), so the fixture does not know them.
    // The type is still the fixture's.
    DDS_DynamicData_delete(a);
    DDS_DynamicData_delete(b);
    // A null handle is reported as a bad parameter.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData_set_long(nullptr, "id", 0, 1));
}

TEST_F(DynamicJson, OtherKindsReadBack)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory_, "K", nullptr, &ex);
    // Recorded at once, so TearDown also deletes the type when an assertion below ends the test
    // early.
    types_.push_back(tc);
    const DDS_TCKind kinds[] = {DDS_TK_LONGDOUBLE, DDS_TK_CHAR, DDS_TK_WCHAR, DDS_TK_BOOLEAN, DDS_TK_OCTET,
                                DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_FLOAT};
    // Matched to kinds by position, so both arrays need the same length and order: index 4, for
    // example, makes member "o" an octet.
    const char *names[] = {"ld", "c", "w", "b", "o", "s", "us", "ll", "ull", "f"};
    for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
        DDS_TypeCode_add_member(tc, names[i], DDS_TYPECODE_MEMBER_ID_AUTO,
                                DDS_TypeCodeFactory_get_primitive_tc(factory_, kinds[i]), DDS_TYPECODE_MEMBER_REQUIRED,
                                &ex);
    }
    DDS_TypeCode *w = DDS_TypeCodeFactory_create_wstring_tc(factory_, 8, &ex);
    DDS_TypeCode_add_member(tc, "ws", DDS_TYPECODE_MEMBER_ID_AUTO, w, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // Deleted as soon as the member is added; the struct and its samples are used from here on
    // without it.
    DDS_TypeCodeFactory_delete_tc(factory_, w, nullptr);
    DDS_DynamicData2 *d = sample(tc);
    ASSERT_NE(nullptr, d);
    // The 16 bytes are given as two different 64-bit halves, so swapped or lost halves would break
    // the comparison.
    DDS_LongDouble ld {{0x0123456789ABCDEFull, 0xFF00FF00FF00FF00ull}};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_longdouble(d, "ld", 0, ld));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_char(d, "c", 0, 'q'));
    // 0x263A does not fit in one byte, so the character has to be carried at its full width.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_wchar(d, "w", 0, 0x263A));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_boolean(d, "b", 0, DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_octet(d, "o", 0, 255));
    // The lowest short; the neighbouring lines use the upper or lower limits of their kinds in the
    // same way.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_short(d, "s", 0, -32768));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_ushort(d, "us", 0, 65535));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_longlong(d, "ll", 0, INT64_MIN));
    // 18446744073709551615 needs 64 bits, more than the 53 a double holds exactly. A parser that
    // went through double would return another number.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_ulonglong(d, "ull", 0, UINT64_MAX));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_float(d, "f", 0, 1.5f));
    // Zero-terminated, with characters that take one, two and three bytes in UTF-8.
    const DDS_Wchar text[] = {'a', 0xE9, 0x263A, 0};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_wstring(d, "ws", 0, text));
    std::string printed = json(d);
    SCOPED_TRACE(printed);
    DDS_DynamicData2 *back = sample(tc);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_engine(back, printed.c_str()));
    EXPECT_TRUE(DDS_DynamicData2_equal(d, back));
    // Boolean text: "1" or "true" in any case is TRUE, any other text FALSE.
    const std::pair<const char *, DDS_Boolean> BOOLEANS[] = {
            {"{\"b\": \"TRUE\"}", DDS_BOOLEAN_TRUE}, {"{\"b\": \"no\"}", DDS_BOOLEAN_FALSE},
            {"{\"b\": \"1\"}", DDS_BOOLEAN_TRUE}, {"{\"b\": \"yes\"}", DDS_BOOLEAN_FALSE}};
    for (const auto &[document, expected] : BOOLEANS) {
        // Starts as the opposite of the expected value, so a getter that wrote nothing would fail
        // the comparison.
        DDS_Boolean b = !expected;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicDataFormatter_from_json_engine(back, document)) << document;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_boolean(back, &b, "b", 0));
        EXPECT_EQ(expected, b) << document;
    }
    // The last document, "yes", left b FALSE. It goes back to TRUE because the final comparison is
    // with d, where it is TRUE.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_boolean(back, "b", 0, DDS_BOOLEAN_TRUE));
    // One more than an octet can hold.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_engine(back, "{\"o\": 256}"));
    // The text is too short for the 16 bytes of a long double.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_engine(back, "{\"ld\": \"0x12\"}"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_engine(back, "{\"c\": \"too long\"}"));
    // Nine characters, one past the bound of 8 given to the wide string type.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicDataFormatter_from_json_engine(back, "{\"ws\": \"123456789\"}"));
    // Equality after the four refusals shows that none of them changed the sample.
    EXPECT_TRUE(DDS_DynamicData2_equal(d, back));
}

// A type of more members than the printer keeps on its stack (300, with the base's) prints in
// every format, and its JSON reads back, in each extensibility.
TEST_F(DynamicJson, TypesOfManyMembersPrintAndReadBack)
{
    const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONG);
    for (DDS_ExtensibilityKind ext : {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "Wide", ext, nullptr, &ex);
        ASSERT_NE(nullptr, tc);
        // The fixture deletes the type; the handles made from it below are deleted inside the
        // loop.
        types_.push_back(tc);
        const int members = 300;
        for (int i = 0; i < members; ++i) {
            std::string name = "m" + std::to_string(i);
            // A successful add returns zero or more, so a negative result stops the test.
            ASSERT_GE(DDS_TypeCode_add_member(tc, name.c_str(), DDS_TYPECODE_MEMBER_ID_AUTO, longTc,
                                              DDS_TYPECODE_MEMBER_REQUIRED, &ex), 0);
        }
        DDS_DynamicData *d = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(nullptr, d);
        for (int i = 0; i < members; ++i) {
            // Each member gets its own value, from 1000 in m0 to 1299 in m299, so mixed-up or
            // missing members would show.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_long(d, ("m" + std::to_string(i)).c_str(), 0, 1000 + i));
        }
        for (DDS_PrintFormatKind kind : {DDS_PRINT_FORMAT_KIND_DEFAULT, DDS_PRINT_FORMAT_KIND_XML, DDS_PRINT_FORMAT_KIND_JSON}) {
            DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
            property.kind = kind;
            DDS_UnsignedLong size = 0;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_string(d, nullptr, &size, &property)) << kind;
            std::string text(size, '\0');
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_string(d, text.data(), &size, &property)) << kind;
            // 1299 is the value of the last member, and names go no higher than m299, so finding
            // it shows that printing reached the end.
            EXPECT_NE(std::string::npos, text.find("1299")) << kind;
            // Only the JSON text is read back, since from_string supports no other kind.
            if (kind == DDS_PRINT_FORMAT_KIND_JSON) {
                DDS_DynamicData *back = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
                ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_from_string(back, text.c_str(), DDS_PRINT_FORMAT_KIND_JSON));
                EXPECT_TRUE(DDS_DynamicData_equal(d, back));
                DDS_DynamicData_delete(back);
            }
        }
        // Deleted in the same pass, while its type stays in types_ until TearDown.
        DDS_DynamicData_delete(d);
    }
}

}  // namespace
