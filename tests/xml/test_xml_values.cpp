// Exact XML text of the value records that save themselves: durations, GUIDs, wait-set properties.
#include <gtest/gtest.h>

#include <string>

#include "infrastructure/dds_c_infrastructure_time.h"
#include "xml/dds_c_xml_helper.h"
#include "xml_text.h"

namespace {

using xmltest::saveAndCount;

// Each row is saved one level deep, which is why the expected element starts after three spaces
// and its children after six.
TEST(DurationXml, WritesSecondsAndNanoseconds)
{
    struct Case {
        DDS_Duration_t duration;
        const char *sec;
        const char *nanosec;
    };
    // The two fields are translated independently, and only the exact value 0x7FFFFFFF becomes a
    // symbolic name. {0x7FFFFFFF, 5} keeps a plain "5", and 0xFFFFFFFF prints as 4294967295, so
    // nanoseconds are written unsigned while seconds keep their sign.
    const Case cases[] = {
        {{0x7FFFFFFF, 0x7FFFFFFF}, "DURATION_INFINITE_SEC", "DURATION_INFINITE_NSEC"},
        {{0x7FFFFFFF, 5}, "DURATION_INFINITE_SEC", "5"},
        {{-1, 0x7FFFFFFF}, "-1", "DURATION_INFINITE_NSEC"},
        {{-1, 0xFFFFFFFF}, "-1", "4294967295"},
        {{12, 500}, "12", "500"},
    };
    for (const Case &c : cases) {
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
    // A value equal to its base writes nothing, not even the comment markers the flag asks for.
    EXPECT_EQ("", saveAndCount([&](VOXXMLSaveContext *ctx) {
        DDS_Duration_save("period", &value, &same, DDS_BOOLEAN_TRUE, ctx);
    }));
    // One differing field is enough to write both: seconds match the base here but still appear.
    EXPECT_EQ("<!--\n<period>\n   <sec>1</sec>\n   <nanosec>2</nanosec>\n</period>\n-->\n",
              saveAndCount([&](VOXXMLSaveContext *ctx) {
                  DDS_Duration_save("period", &value, &otherNanosec, DDS_BOOLEAN_TRUE, ctx);
              }));
    xmltest::SavedText failed;
    // The error is set before the save, so the empty text shows that a failed context suppresses
    // output.
    failed.context()->error = 1;
    DDS_Duration_save("period", &value, nullptr, DDS_BOOLEAN_TRUE, failed.context());
    EXPECT_EQ("", failed.text());
}

}  // namespace
