// Exact XML text of the value records that save themselves: durations, GUIDs, wait-set properties.
#include <gtest/gtest.h>

#include <string>

#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "xml_text.h"

namespace {

using xmltest::saveAndCount;

// Seconds and nanoseconds are matched against 0x7FFFFFFF separately, so {0x7FFFFFFF, 5} gives a
// symbol for one and a plain 5 for the other. A change that treats the pair as a unit would break
// the mixed cases.
TEST(DurationXml, WritesSecondsAndNanoseconds)
{
    struct Case {
        DDS_Duration_t duration;
        const char *sec;
        const char *nanosec;
    };
    // The fourth case pins signedness: seconds print as -1, while the nanoseconds 0xFFFFFFFF must
    // come out as 4294967295 and not as -1.
    const Case cases[] = {
        {{0x7FFFFFFF, 0x7FFFFFFF}, "DURATION_INFINITE_SEC", "DURATION_INFINITE_NSEC"},
        {{0x7FFFFFFF, 5}, "DURATION_INFINITE_SEC", "5"},
        {{-1, 0x7FFFFFFF}, "-1", "DURATION_INFINITE_NSEC"},
        {{-1, 0xFFFFFFFF}, "-1", "4294967295"},
        {{12, 500}, "12", "500"},
    };
    for (const Case &c : cases) {
        // The trailing 1 given to saveAndCount is the starting indent level. A level is three
        // spaces, so the element sits at three and its children at six.
        const std::string expected = std::string("   <max_blocking_time>\n") +
                                     "      <sec>" + c.sec + "</sec>\n" +
                                     "      <nanosec>" + c.nanosec + "</nanosec>\n" +
                                     "   </max_blocking_time>\n";
        EXPECT_EQ(expected, saveAndCount([&](VOXXMLSaveContext *ctx) {
            DDS_Duration_save("max_blocking_time", &c.duration, nullptr, DDS_BOOLEAN_FALSE, ctx);
        }, 1));
    }
}

TEST(DurationXml, BaseAndCommentAndFailedContext)
{
    const DDS_Duration_t value{1, 2};
    const DDS_Duration_t same{1, 2};
    const DDS_Duration_t otherNanosec{1, 3};
    // An equal base wins over the comment flag: nothing is written, not even an empty pair of
    // comment marks.
    EXPECT_EQ("", saveAndCount([&](VOXXMLSaveContext *ctx) {
        DDS_Duration_save("period", &value, &same, DDS_BOOLEAN_TRUE, ctx);
    }));
    // The base differs only in nanoseconds (3 against 2), yet both children are written. A
    // duration is saved whole or left out, and the comment marks stand on lines of their own
    // around it.
    EXPECT_EQ("<!--\n<period>\n   <sec>1</sec>\n   <nanosec>2</nanosec>\n</period>\n-->\n",
              saveAndCount([&](VOXXMLSaveContext *ctx) {
                  DDS_Duration_save("period", &value, &otherNanosec, DDS_BOOLEAN_TRUE, ctx);
              }));
    xmltest::SavedText failed;
    // The error is set before the save, so the context stands for one that failed earlier in a
    // longer document. The save must then add no text.
    failed.context()->error = 1;
    DDS_Duration_save("period", &value, nullptr, DDS_BOOLEAN_TRUE, failed.context());
    EXPECT_EQ("", failed.text());
}

}  // namespace

#include "redevadi/common/dds_c_guid.h"

namespace {

// Sixteen different octets make a swapped, repeated or dropped position visible in the expected
// text.
DDS_GUID_t guidOneToSixteen()
{
    DDS_GUID_t guid;
    for (int i = 0; i < 16; ++i) {
        guid.value[i] = static_cast<DDS_Octet>(i + 1);
    }
    return guid;
}

// A GUID prints as sixteen decimal octets joined by commas, except that DDS_GUID_AUTO becomes the
// symbol GUID_AUTO.
TEST(GuidXml, OctetsOrAutoInsideAValueElement)
{
    const DDS_GUID_t guid = guidOneToSixteen();
    EXPECT_EQ("<virtual_guid>\n"
              "   <value>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16</value>\n"
              "</virtual_guid>\n",
              saveAndCount([&](VOXXMLSaveContext *c) { DDS_GUID_save("virtual_guid", &guid, nullptr, c); }));
    EXPECT_EQ("   <virtual_guid>\n"
              "      <value>GUID_AUTO</value>\n"
              "   </virtual_guid>\n",
              saveAndCount([&](VOXXMLSaveContext *c) {
                  DDS_GUID_save("virtual_guid", &DDS_GUID_AUTO, nullptr, c);
              }, 1));
}

TEST(GuidXml, BaseSuppressesOnlyAnEqualGuid)
{
    const DDS_GUID_t guid = guidOneToSixteen();
    DDS_GUID_t base = guid;
    EXPECT_EQ("", saveAndCount([&](VOXXMLSaveContext *c) { DDS_GUID_save("g", &guid, &base, c); }));
    // The zero GUID counts as equal to the automatic one, so it is suppressed by that base. The
    // last check below shows the other half: when written, it also prints as GUID_AUTO.
    EXPECT_EQ("", saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_GUID_save("g", &DDS_GUID_ZERO, &DDS_GUID_AUTO, c);
    }));
    // Only the last octet now differs (16 against 99), so a comparison that stops short of the
    // sixteenth octet would wrongly write nothing.
    base.value[15] = 99;
    EXPECT_EQ("<g>\n   <value>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16</value>\n</g>\n",
              saveAndCount([&](VOXXMLSaveContext *c) { DDS_GUID_save("g", &guid, &base, c); }));
    EXPECT_EQ("<g>\n   <value>GUID_AUTO</value>\n</g>\n",
              saveAndCount([&](VOXXMLSaveContext *c) { DDS_GUID_save("g", &DDS_GUID_ZERO, &guid, c); }));
}

}  // namespace

#include "redevadi/qos/dds_c_waitset_property.h"

namespace {

// A null base means there is nothing to compare with, so both members are written even though they
// hold their default values.
TEST(WaitSetPropertyXml, DefaultWithoutBase)
{
    const DDS_WaitSetProperty_t property = DDS_WaitSetProperty_t_INITIALIZER;
    EXPECT_EQ("<wait_set>\n"
              "   <max_event_count>1</max_event_count>\n"
              "   <max_event_delay>\n"
              "      <sec>DURATION_INFINITE_SEC</sec>\n"
              "      <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
              "   </max_event_delay>\n"
              "</wait_set>\n",
              saveAndCount([&](VOXXMLSaveContext *c) { DDS_WaitSetProperty_save(&property, nullptr, c); }));
}

TEST(WaitSetPropertyXml, OnlyWhatDiffersFromTheBase)
{
    const DDS_WaitSetProperty_t base = DDS_WaitSetProperty_t_INITIALIZER;
    const DDS_WaitSetProperty_t sameButInvalidDelay = {1, {-1, 0xFFFFFFFFu}};  // compares as infinite
    EXPECT_EQ("", saveAndCount([&](VOXXMLSaveContext *c) { DDS_WaitSetProperty_save(&base, &base, c); }));
    EXPECT_EQ("", saveAndCount([&](VOXXMLSaveContext *c) {
        DDS_WaitSetProperty_save(&sameButInvalidDelay, &base, c);
    }));
    // The delay equals the base's infinite one, so its element is missing altogether and only the
    // count 5 remains.
    const DDS_WaitSetProperty_t moreEvents = {5, DDS_DURATION_INFINITE_INITIALIZER};
    EXPECT_EQ("<wait_set>\n   <max_event_count>5</max_event_count>\n</wait_set>\n",
              saveAndCount([&](VOXXMLSaveContext *c) { DDS_WaitSetProperty_save(&moreEvents, &base, c); }));
    // The reverse case: the count 1 matches the base and is left out, while the delay appears with
    // both children, its zero seconds included.
    const DDS_WaitSetProperty_t shortDelay = {1, {0, 1000}};
    EXPECT_EQ("<wait_set>\n"
              "   <max_event_delay>\n"
              "      <sec>0</sec>\n"
              "      <nanosec>1000</nanosec>\n"
              "   </max_event_delay>\n"
              "</wait_set>\n",
              saveAndCount([&](VOXXMLSaveContext *c) { DDS_WaitSetProperty_save(&shortDelay, &base, c); }));
}

// Saving takes two passes. With a null buffer the context only counts, and the second pass writes
// into a buffer of that count plus one for the terminator. Both passes must agree, or a caller
// would allocate the wrong size.
TEST(WaitSetPropertyXml, SizeQueryMatchesTheText)
{
    const DDS_WaitSetProperty_t property = {3, {2, 5}};
    VOXXMLSaveContext counting{};
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&counting, nullptr, 0));
    DDS_WaitSetProperty_save(&property, nullptr, &counting);
    // The buffer is filled with 'x' so that a zero found at its end must have been written by the
    // save.
    std::string buffer(counting.outputStringLength + 1, 'x');
    VOXXMLSaveContext exact{};
    ASSERT_TRUE(VOXXMLSaveContext_initialize(&exact, buffer.data(), counting.outputStringLength + 1));
    DDS_WaitSetProperty_save(&property, nullptr, &exact);
    EXPECT_EQ(counting.outputStringLength, exact.outputStringLength);
    // The string built from c_str() stops at the first zero, so equal sizes show that no
    // terminator was written too early.
    EXPECT_EQ(std::string(buffer.c_str()).size(), counting.outputStringLength);
    EXPECT_EQ('\0', buffer[counting.outputStringLength]);
}

}  // namespace
