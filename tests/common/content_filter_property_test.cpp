// Content-filter property: equality and its conversions to and from the core's discovery record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_content_filter_property.h"
#include "redevadi/common/dds_c_string.h"
#include "test_support.h"

namespace {

// Checks that a content-filter property compares by value and survives the trip to the core's
// discovery record and back. Input comes from one of two helpers, a property that owns its strings
// or a core record whose pointers lead into its own arrays, and the tests read the result from the
// other side. The way back is tried with three kinds of storage: strings the conversion allocates,
// strings the caller has prepared, and one buffer that takes the names and then the parameters.
// The refusals also check the log message, and the tests that lend memory take it back before
// finalizing the sequence.
class ContentFilterPropertyTest : public testsupport::HeapCheckedTest {};

// A property with owned strings, finalized at the end of the scope.
struct Property {
    DDS_ContentFilterProperty_t value;
    Property() { DDS_ContentFilterProperty_t_initialize(&value); }
    ~Property() { DDS_ContentFilterProperty_t_finalize(&value); }
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;
    // NULL arguments stay NULL while "" becomes an allocated empty string, a difference the
    // equality test depends on. The pointers are overwritten and the parameters appended, so call
    // this once on a fresh property.
    void set(const char *topic, const char *related, const char *className, const char *expression,
             std::initializer_list<const char *> parameters)
    {
        value.content_filter_topic_name = topic ? DDS_String_dup(topic) : nullptr;
        value.related_topic_name = related ? DDS_String_dup(related) : nullptr;
        value.filter_class_name = className ? DDS_String_dup(className) : nullptr;
        value.filter_expression = expression ? DDS_String_dup(expression) : nullptr;
        for (const char *p : parameters) {
            DDS_StringSeq_addElement(&value.expression_parameters, p);
        }
    }
};

// The core record with buffers of its own.
struct CoreProperty {
    char names[4][64] = {};
    char parameters[128] = {};
    // The pointers lead into the arrays above, so what a conversion writes through the record can
    // be read back from names and parameters.
    DAVEContentFilterProperty value{0, names[0], names[1], names[2], names[3], parameters, 0};
};

TEST_F(ContentFilterPropertyTest, Equality)
{
    Property a;
    Property b;
    // The two properties differ just in the expression, NULL here and "" below, so the first
    // comparison can fail for no other reason.
    a.set("cft", "topic", "DDSSQL", nullptr, {"1"});
    b.set("cft", "topic", "DDSSQL", "", {"1"});
    EXPECT_FALSE(DDS_ContentFilterProperty_equals(&a.value, &b.value));  // NULL differs from ""
    // The string is released before its pointer is cleared, because the finalizer could no longer
    // reach it afterwards.
    DDS_String_free(b.value.filter_expression);
    b.value.filter_expression = nullptr;
    EXPECT_TRUE(DDS_ContentFilterProperty_equals(&a.value, &b.value));
    // Now the parameter lists are {"1"} and {"1", "2"}: a common start is not enough for equality.
    DDS_StringSeq_addElement(&b.value.expression_parameters, "2");
    EXPECT_FALSE(DDS_ContentFilterProperty_equals(&a.value, &b.value));
    EXPECT_TRUE(DDS_ContentFilterProperty_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_ContentFilterProperty_equals(&a.value, nullptr));

    Property copy;
    DDS_ContentFilterProperty_t_copy(&copy.value, &b.value);
    EXPECT_TRUE(DDS_ContentFilterProperty_equals(&copy.value, &b.value));
    // The copy has strings of its own. Both objects finalize theirs at the end of the scope, so a
    // shared pointer would be released twice.
    EXPECT_NE(copy.value.content_filter_topic_name, b.value.content_filter_topic_name);
}

TEST_F(ContentFilterPropertyTest, ToCoreLaysParametersAfterTheirSlots)
{
    Property property;
    property.set("cft", "topic", "DDSSQL", "x > %0", {"a", "bc"});
    CoreProperty core;
    // The fill marks bytes that the conversion does not write; zeros could not be told from string
    // terminators.
    std::memset(core.parameters, 0x7E, sizeof(core.parameters));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilterProperty_to_presentation_qos_policy(&property.value, &core.value));
    EXPECT_STREQ("cft", core.names[0]);
    EXPECT_STREQ("x > %0", core.names[3]);
    EXPECT_EQ(2, core.value.parameterCount);
    EXPECT_EQ(0x7E, core.parameters[15]);  // the slots are left alone
    // Two parameters put the text at offset 16, which is 8 bytes of slot for each. "a" with its
    // terminator takes bytes 16 and 17, "bc" takes 18 to 20, five bytes together.
    EXPECT_EQ(0, std::memcmp(core.parameters + 16, "a\0bc\0", 5));

    // Without parameters there is neither slot nor text, so even the first byte keeps the fill.
    Property noParameters;
    noParameters.set("cft", "topic", "DDSSQL", "x > 1", {});
    CoreProperty untouched;
    std::memset(untouched.parameters, 0x7E, sizeof(untouched.parameters));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilterProperty_to_presentation_qos_policy(&noParameters.value, &untouched.value));
    EXPECT_EQ(0, untouched.value.parameterCount);
    EXPECT_EQ(0x7E, untouched.parameters[0]);

    CoreProperty missing;
    // The property has a class name but the record offers no place for it, which is an error. The
    // names are written in order, so a failed call can leave a partly filled record.
    missing.value.filterClassName = nullptr;
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_ContentFilterProperty_to_presentation_qos_policy(&property.value, &missing.value));
    EXPECT_TRUE(capture.contains("NULL filter class name"));
    EXPECT_STREQ("topic", missing.names[1]);  // the names before it are written
}

CoreProperty coreWithParameters()
{
    CoreProperty core;
    std::strcpy(core.names[0], "cft");
    std::strcpy(core.names[1], "topic");
    std::strcpy(core.names[2], "DDSSQL");
    std::strcpy(core.names[3], "x > %0 and y < %1");
    // Here the text starts at offset 0 with no slots before it, unlike the layout the other
    // direction writes. memcpy is needed because strcpy would stop at the terminator after "10";
    // the 7 bytes are 3 for "10" and 4 for "abc".
    std::memcpy(core.parameters, "10\0abc\0", 7);
    core.value.parameterCount = 2;
    return core;
}

TEST_F(ContentFilterPropertyTest, FromCoreWithAllocations)
{
    CoreProperty core = coreWithParameters();
    // In this direction a NULL name in the record is no error: it arrives as NULL in the property.
    core.value.filterClassName = nullptr;
    Property property;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilterProperty_from_presentation_qos_policy_w_alloc(&property.value, &core.value));
    EXPECT_STREQ("cft", property.value.content_filter_topic_name);
    EXPECT_EQ(nullptr, property.value.filter_class_name);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&property.value.expression_parameters));
    EXPECT_STREQ("abc", DDS_StringSeq_get(&property.value.expression_parameters, 1));
}

TEST_F(ContentFilterPropertyTest, FromCoreIntoPreallocatedStrings)
{
    CoreProperty core = coreWithParameters();
    char names[4][32];
    // A plain struct instead of the owning helper, because its strings are stack arrays that must
    // not be handed to the string finalizer.
    DDS_ContentFilterProperty_t property;
    DDS_ContentFilterProperty_t_initialize(&property);
    property.content_filter_topic_name = names[0];
    property.related_topic_name = names[1];
    property.filter_class_name = names[2];
    property.filter_expression = names[3];
    char *pointers[4] = {};
    // Lent with length 0 and room for 4 pointers; the conversion raises the length to the 2
    // parameters it finds.
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&property.expression_parameters, pointers, 0, 4));
    char buffer[16];
    // 7 is the exact size of "10" and "abc" with their terminators, so this is the shortest length
    // that succeeds.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_ContentFilterProperty_from_presentation_qos_policy(&property, &core.value, buffer, 7));
    EXPECT_STREQ("x > %0 and y < %1", names[3]);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&property.expression_parameters));
    EXPECT_EQ(buffer, pointers[0]);  // lent from the caller's buffer
    EXPECT_STREQ("abc", pointers[1]);

    // Texts that do not end inside the given length are refused rather than read past it.
    testsupport::LogCapture capture;
    // With 5 bytes "10" still fits in 3, but the 2 that remain hold no terminator for "abc".
    EXPECT_EQ(DDS_RETCODE_ERROR,
              DDS_ContentFilterProperty_from_presentation_qos_policy(&property, &core.value, buffer, 5));
    // The pointer array lives on the stack, so the loan has to end before the sequence is
    // finalized.
    DDS_StringSeq_unloan(&property.expression_parameters);
    DDS_StringSeq_finalize(&property.expression_parameters);

    DDS_ContentFilterProperty_t unset;
    DDS_ContentFilterProperty_t_initialize(&unset);
    // This variant allocates no names: a NULL destination for a name the record has is an error.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_ContentFilterProperty_from_presentation_qos_policy(&unset, &core.value, buffer, 7));
    EXPECT_TRUE(capture.contains("NULL content filter topic name"));
    DDS_ContentFilterProperty_t_finalize(&unset);
}

TEST_F(ContentFilterPropertyTest, FromCoreWithOneBuffer)
{
    CoreProperty core = coreWithParameters();
    // The four names with their terminators: "cft" 4, "topic" 6, "DDSSQL" 7 and the expression 18,
    // together 35.
    const DDS_Long namesLength = 4 + 6 + 7 + 18;
    char buffer[64];
    DDS_ContentFilterProperty_t property;
    DDS_ContentFilterProperty_t_initialize(&property);
    // The first name is also an input: it tells the conversion where the shared buffer starts. The
    // other three pointers are set by the call.
    property.content_filter_topic_name = buffer;
    char *pointers[2] = {};
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&property.expression_parameters, pointers, 0, 2));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(&property, &core.value, namesLength + 7));
    EXPECT_EQ(buffer, property.content_filter_topic_name);
    EXPECT_EQ(buffer + 4, property.related_topic_name);
    EXPECT_STREQ("DDSSQL", property.filter_class_name);
    EXPECT_STREQ("x > %0 and y < %1", property.filter_expression);
    // The parameter text follows the names at offset 35, so "10" starts there and "abc" at 38.
    EXPECT_EQ(buffer + namesLength, pointers[0]);
    EXPECT_STREQ("10", pointers[0]);
    EXPECT_STREQ("abc", pointers[1]);

    // A buffer too short for the names: the message, and nothing written past it.
    char shortBuffer[12];
    std::memset(shortBuffer, 0, sizeof(shortBuffer));
    property.content_filter_topic_name = shortBuffer;
    testsupport::LogCapture capture;
    // "cft" and "topic" use 10 of the 12 bytes, and the 2 left cannot take the 7 of "DDSSQL".
    EXPECT_EQ(DDS_RETCODE_ERROR,
              DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(&property, &core.value, 12));
    EXPECT_TRUE(capture.contains("Out of resources for content filter property"));
    DDS_StringSeq_unloan(&property.expression_parameters);
    DDS_StringSeq_finalize(&property.expression_parameters);
}

}  // namespace
