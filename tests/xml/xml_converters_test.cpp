// Text-to-value converters and bit masks of the XML tag classes.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "common/dds_log.h"
#include "log/log_common.h"
#include "test_support.h"
#include "xml/dds_c_xml_converters.h"

namespace {

// Gives a context with every field zero or null, so error starts at 0. Tests take a fresh one
// after a failed conversion, so that an earlier error cannot be read as the result of the next
// call.
DDS_XMLContext blankContext()
{
    return DDS_XMLContext{nullptr, 0, nullptr, 0};
}

TEST(XmlConverters, Booleans)
{
    // Names match in upper, lower or mixed case, with or without the DDS_ prefix. The whole text
    // has to match, not its numeric value: "1" is true, yet "01" is refused. Rows with ok false
    // carry 7, the starting value, because a refused text must leave the output alone.
    const struct {
        const char *text;
        bool ok;
        DDS_Boolean value;
    } cases[] = {{"TRUE", true, 1}, {"Yes", true, 1}, {"1", true, 1}, {"dds_boolean_true", true, 1},
                 {"BOOLEAN_TRUE", true, 1}, {"false", true, 0}, {"NO", true, 0}, {"0", true, 0},
                 {"DDS_BOOLEAN_FALSE", true, 0}, {"01", false, 7}, {"", false, 7}, {"truthy", false, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::LogCapture capture;
        DDS_XMLContext context = blankContext();
        // 7 is neither boolean value, so a write made by a failing conversion would show up.
        DDS_Boolean value = 7;
        DDS_XMLHelper_str_to_boolean(&value, c.text, &context);
        EXPECT_EQ(context.error, c.ok ? 0 : 1);
        EXPECT_EQ(value, c.value);
        // Checked in both directions: the message must appear on failure and must be absent on
        // success. This relies on a new capture for each row.
        EXPECT_EQ(capture.contains("boolean expected"), !c.ok);
    }
}

TEST(XmlConverters, SignedIntegersAndSymbols)
{
    // Numbers may have leading blanks, a sign and a 0x prefix in either case; the sign comes
    // before the prefix, so "-0x10" gives -16. Parsing stops at the first character that does not
    // fit, so "12abc" gives 12 without an error. Symbolic names resolve to fixed numbers through
    // the same call.
    const struct {
        const char *text;
        DDS_Long value;
    } cases[] = {{"0x1F", 31}, {"0X1f", 31}, {"42", 42}, {"-7", -7}, {" 12", 12}, {"-0x10", -16},
                 {"12abc", 12}, {"-2147483648", INT32_MIN},
                 {"thread_priority_normal", -9999999}, {"DDS_THREAD_PRIORITY_HIGH", -9999999},
                 {"MIN_PRIORITY", -9999999}, {"DDS_LENGTH_AUTO", -2}, {"LENGTH_UNLIMITED", -1},
                 {"AUTO_MAX_TOTAL_INSTANCES", 0}, {"DURATION_INFINITE_SEC", 2147483647},
                 {"DDS_THREAD_STACK_SIZE_DEFAULT", -1}, {"AUTO_COUNT", -2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        DDS_XMLContext context = blankContext();
        DDS_Long value = 99;
        DDS_XMLHelper_str_to_int(&value, c.text, &context);
        EXPECT_EQ(context.error, 0);
        EXPECT_EQ(value, c.value);
    }
    // Each text lacks a digit where one is required. "0x" fails rather than being read as the 0
    // before the x, and "- 5" fails because a blank separates the sign from the digit.
    for (const char *bad : {"abc", "", "0x", "0xg", "- 5", "x12"}) {
        SCOPED_TRACE(bad);
        testsupport::LogCapture capture;
        DDS_XMLContext context = blankContext();
        DDS_Long value = 99;
        DDS_XMLHelper_str_to_int(&value, bad, &context);
        EXPECT_EQ(context.error, 1);
        EXPECT_EQ(value, 99);
        EXPECT_TRUE(capture.contains("No valid digit found"));
    }
    // Beyond 32 bits is refused rather than wrapped or clamped.
    for (const char *big : {"5000000000", "2147483648", "-2147483649", "0x100000000"}) {
        SCOPED_TRACE(big);
        testsupport::LogCapture capture;
        DDS_XMLContext context = blankContext();
        DDS_Long value = 99;
        DDS_XMLHelper_str_to_int(&value, big, &context);
        EXPECT_EQ(context.error, 1);
        // The old value must survive. Cutting 0x100000000 down to 32 bits would have stored 0,
        // while 2147483648 and -2147483649 each lie just one step outside the signed range.
        EXPECT_EQ(value, 99);
        EXPECT_TRUE(capture.contains("integer out of range"));
    }
}

TEST(XmlConverters, IntervalUnsignedDoubleAndShort)
{
    testsupport::LogCapture capture;
    DDS_XMLContext context = blankContext();
    DDS_Long value = 0;
    // The symbol converts to -1, which is then found to lie outside 0 to 10. Here the converted
    // value is stored even though error is set, so a caller has to look at error before using the
    // output.
    DDS_XMLHelper_str_to_int_with_interval(&value, "LENGTH_UNLIMITED", 0, 10, &context);
    EXPECT_EQ(context.error, 1);
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(capture.contains("integer in the interval [0,10] expected"));
    context = blankContext();
    // The upper bound belongs to the interval, so 10 is accepted.
    DDS_XMLHelper_str_to_int_with_interval(&value, "10", 0, 10, &context);
    EXPECT_EQ(context.error, 0);
    EXPECT_EQ(value, 10);

    const struct {
        const char *text;
        DDS_UnsignedLong value;
    } unsignedCases[] = {{"DURATION_INFINITE_NSEC", 2147483647u}, {"best_speed", 1}, {"DEFAULT", 10},
                         {"COMPRESSION_LEVEL_BEST_COMPRESSION", 10}, {"0xFFFFFFFF", 0xFFFFFFFFu},
                         {"RTPS_AUTO_ID", 0}};
    for (const auto &c : unsignedCases) {
        context = blankContext();
        // No row expects 5, so a conversion that stores nothing cannot pass.
        DDS_UnsignedLong number = 5;
        DDS_XMLHelper_str_to_unsigned_int(&number, c.text, &context);
        EXPECT_EQ(context.error, 0) << c.text;
        EXPECT_EQ(number, c.value) << c.text;
    }
    // A negative or too large number does not wrap into the unsigned range.
    for (const char *bad : {"-1", "4294967296", "0x1FFFFFFFF"}) {
        // One capture serves the whole test. Without clearing it, the message logged for the
        // previous text would satisfy the check for this one.
        capture.clear();
        context = blankContext();
        DDS_UnsignedLong number = 5;
        DDS_XMLHelper_str_to_unsigned_int(&number, bad, &context);
        EXPECT_EQ(context.error, 1) << bad;
        EXPECT_EQ(number, 5u) << bad;
        EXPECT_TRUE(capture.contains("integer out of range")) << bad;
    }

    context = blankContext();
    DDS_Double real = 9;
    // Leading blanks are skipped and parsing ends at "xyz", leaving 2.5e3, which is 2500.
    DDS_XMLHelper_str_to_double(&real, "  2.5e3xyz", &context);
    EXPECT_EQ(context.error, 0);
    EXPECT_DOUBLE_EQ(real, 2500.0);
    // A failed double conversion overwrites the output: real goes from 2500 to 0. The plain
    // integer converters keep the old value instead.
    DDS_XMLHelper_str_to_double(&real, "pi", &context);
    EXPECT_EQ(context.error, 1);
    EXPECT_DOUBLE_EQ(real, 0.0);
    EXPECT_TRUE(capture.contains("double expected"));

    // Failures have two messages. Text holding a number too big for a short, whether 32768 or one
    // beyond 32 bits, reports a long; text with no usable number reports a non-integer. A null
    // message means that no log check is made.
    const struct {
        const char *text;
        bool ok;
        DDS_Short value;
        const char *message;
    } shortCases[] = {{"AUTO_DATA_REPRESENTATION", true, -1, nullptr},
                      {"DDS_XCDR2_DATA_REPRESENTATION", true, 2, nullptr},
                      {"xml_data_representation", true, 1, nullptr},
                      {"0x10", true, 16, nullptr},
                      {"-32768", true, -32768, nullptr},
                      {"32768", false, 0, "short expected. Found long."},
                      {"99999999999", false, 0, "short expected. Found long."},
                      {"0x", false, 0, "short expected. Found non-integer."},
                      {"many", false, 0, "short expected. Found non-integer."}};
    for (const auto &c : shortCases) {
        SCOPED_TRACE(c.text);
        capture.clear();
        context = blankContext();
        DDS_Short id = 0;
        // This converter also reports success through its return value, which must agree with
        // error.
        EXPECT_EQ(DDS_XMLHelper_strToShort(&id, c.text, &context), c.ok ? 1 : 0);
        EXPECT_EQ(context.error, c.ok ? 0 : 1);
        EXPECT_EQ(id, c.value);
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message));
        }
    }
}

TEST(XmlConverters, NullArguments)
{
    testsupport::LogCapture capture;
    DDS_Long value = 3;
    // With no context there is nowhere to record an error, so the log is the only sign of failure
    // and value stays 3.
    DDS_XMLHelper_str_to_int(&value, "1", nullptr);
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(capture.contains("Bad parameter: context"));
    DDS_XMLContext context = blankContext();
    DDS_XMLHelper_str_to_int(&value, nullptr, &context);
    EXPECT_EQ(context.error, 1);
    EXPECT_TRUE(capture.contains("Bad parameter: str"));
    context = blankContext();
    DDS_XMLHelper_str_to_boolean(nullptr, "true", &context);
    EXPECT_EQ(context.error, 1);
    EXPECT_TRUE(capture.contains("Bad parameter: value"));
    EXPECT_EQ(DDS_XMLContext_get_current_line_number(nullptr), 0);
    EXPECT_EQ(DDS_XMLHelper_get_attribute_value(nullptr, "name"), nullptr);
    EXPECT_TRUE(capture.contains("Bad parameter: attr_list"));
}

TEST(XmlConverters, Masks)
{
    testsupport::LogCapture capture;
    DDS_XMLContext context = blankContext();
    // Starting from 0xFF shows that this converter replaces the mask: the two names give exactly
    // 0x3, with no old bits left.
    DDS_UnsignedLong mask = 0xFF;
    EXPECT_TRUE(DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, "mask", "STDIO | floating_point", &context));
    EXPECT_EQ(mask, 0x3u);
    // Empty text is valid and means no bits, whereas an empty element between two bars, as in the
    // next call, is malformed.
    EXPECT_TRUE(DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, "mask", "", &context));
    EXPECT_EQ(mask, 0u);
    EXPECT_FALSE(DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, "mask", "STDIO||STDIO", &context));
    EXPECT_EQ(context.error, 1);
    EXPECT_TRUE(capture.contains("mask is malformed"));
    context = blankContext();
    EXPECT_FALSE(DDS_XMLHelper_str_to_thread_settings_kind_mask(&mask, "mask", "STDIO|turbo", &context));
    EXPECT_TRUE(capture.contains("turbo is not a valid mask"));
    context = blankContext();
    // A text of exactly DDS_XML_HELPER_MASK_TEXT_MAX characters is already too long, so the
    // longest accepted text is shorter than that constant.
    EXPECT_FALSE(DDS_XMLHelper_str_to_thread_settings_kind_mask(
            &mask, "mask", std::string(DDS_XML_HELPER_MASK_TEXT_MAX, 'S').c_str(), &context));
    EXPECT_TRUE(capture.contains("mask mask too long"));

    // Each representation id is a bit position: xml is 1 and xcdr2 is 2, so the mask is 0x2 | 0x4
    // = 0x6.
    EXPECT_EQ(DDS_XMLHelper_data_representation_mask_from_str("representation", "xml|xcdr2"), 0x6u);
    // An unknown name ends the scan but keeps the bits found so far. XCDR gives 0x1, and the xml
    // after "bogus" does not add its 0x2.
    EXPECT_EQ(DDS_XMLHelper_data_representation_mask_from_str("representation", "XCDR|bogus|xml"), 0x1u);

    // OR-ed into the mask; unsupported names are warned about and not applied.
    const DDS_XMLHelperMaskEntry entries[] = {{0x10, 1, {"A", nullptr, nullptr}, 0},
                                              {0x20, 2, {"B", "BEE", nullptr}, 1}};
    // The starting bit 0x1 has to survive: "a" adds 0x10, giving 0x11. "bee" is recognised as an
    // alias of the 0x20 entry but adds nothing, and the call still succeeds.
    DDS_UnsignedLong orMask = 0x1;
    context = blankContext();
    // The warning checked below needs the warn bit switched on. The mask is global, so it is saved
    // here and put back straight after the call to keep other tests unaffected.
    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    EXPECT_TRUE(DDS_XMLHelper_get_bitmask_values(&orMask, "m", "a|bee", entries, 2, &context));
    DDSLog_g_instrumentationMask = savedMask;
    EXPECT_EQ(orMask, 0x11u);
    EXPECT_TRUE(capture.contains("value 'bee' is not supported"));
}

TEST(XmlConverters, ListSplitting)
{
    // The split modifies the text it is given, so the input has to be a writable array and not a
    // string literal. Only the first comma is cut, leaving "b,c" for a further call.
    char list[] = "a,b,c";
    char *rest = DDS_XMLHelper_separateFirstElementFromCommaSeparatedList(list);
    EXPECT_STREQ(list, "a");
    EXPECT_STREQ(rest, "b,c");
    char single[] = "x|y";
    EXPECT_STREQ(DDS_XMLHelper_separateFirstElementFromMask(single), "y");
    EXPECT_STREQ(single, "x");
    char none[] = "z";
    // A null result means that no separator was found, which tells a caller walking the list that
    // this element is the last.
    EXPECT_EQ(DDS_XMLHelper_separateFirstElementFromMask(none), nullptr);
}

}  // namespace
