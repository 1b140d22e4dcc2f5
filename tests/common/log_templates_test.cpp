// The library's log templates: every id names one template, also among the core's templates that
// the library prints.
#include <cstring>
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "test_support.h"

namespace {

TEST(LogTemplates, LibraryIdsAreUnique)
{
#define ROW(name, id, text) testsupport::TemplateRow{#name, static_cast<std::int32_t>(id)},
    const std::vector<testsupport::TemplateRow> rows = {VOX_LOG_TEMPLATE_LIST(ROW) DDS_LOG_TEMPLATE_LIST(ROW)};
#undef ROW
    // The one pair that shares an id by design: the not-owner message of the sequences carries the
    // bad-parameter id, as users who filter sequence misuse by id expect.
    EXPECT_EQ(std::vector<std::string>{"DDS_LOG_BAD_PARAMETER_s = DDS_LOG_SEQUENCE_NOT_OWNER (0x020F0000)"},
              testsupport::sharedTemplateIds(rows));
}

// Texts that users match in their logs: each as the library documents it.
TEST(LogTemplates, TextsAreTheDocumentedOnes)
{
    struct Row {
        const VOXLogMessageTemplate *tmpl;
        const char *text;
    };
    const Row rows[] = {
            {&DDS_LOG_LOAD_PROFILE_FAILURE, "ERROR: loading profiles\n"},
            {&DDS_LOG_LOAD_PROFILE_FILE_FAILURE_s, "ERROR: loading profiles file '%s'\n"},
            {&DDS_LOG_EXCEEDED_ENCAPSULATION_SEQUENCE_CAPACITY_d,
             "exceeded internal encapsulation sequence capacity of %d encapsulation; ignoring extra encapsulations\n"},
            {&DDS_LOG_PRINTING_QOS_FAILURE_s, "ERROR: could not log '%s' QoS object\n"},
            {&DDS_LOG_READER_ASSOCIATION_FAILURE, "ERROR: Failed to associate reader and content filtered topic\n"},
            {&DDS_LOG_DYNAMICDATA2_BAD_TYPE_ss, " DynamicData object has invalid TypeCode kind %s for this operation. "
                                                "Only DynamicData objects with TypeCode kind %s are valid.\n"},
    };
    for (const Row &row : rows) {
        EXPECT_STREQ(row.tmpl->format, row.text);
    }
}

}  // namespace
