// The library's log templates: every id names one template, also among the core's templates that
// the library prints.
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
    EXPECT_EQ(std::vector<std::string>{}, testsupport::sharedTemplateIds(rows));
}

}  // namespace
