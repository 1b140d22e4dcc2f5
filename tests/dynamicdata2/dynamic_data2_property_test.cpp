// The sample property: which settings the check refuses and with which message, and the memory
// sizes derived from the accepted ones.
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace {

// Starts from the default property and replaces three settings, so whatever else the property
// carries keeps its default. The arguments go initial, maximum, increment, and a maximum of -1
// stands for unlimited.
DDS_DynamicDataProperty_t with(DDS_Long initial, DDS_Long max, DDS_Long increment)
{
    DDS_DynamicDataProperty_t p = DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
    p.buffer_initial_size = initial;
    p.buffer_max_size = max;
    p.buffer_max_size_increment = increment;
    return p;
}

TEST(DynamicDataProperty, CheckRefusesInconsistentSettingsWithTheirMessage)
{
    struct Case {
        const char *what;
        DDS_DynamicDataProperty_t property;
        const char *message;  // nullptr: accepted
    };
    // The rows sit on both sides of each limit: an initial size of 0x40000000 is accepted and
    // 0x40000001 is refused. A maximum of -1 skips the comparison with the initial size, so 4096
    // passes there, while 4096 against a maximum of 100 does not.
    const std::vector<Case> cases = {
            {"default", DDS_DYNAMIC_DATA_PROPERTY_DEFAULT, nullptr},
            {"largest initial size", with(0x40000000, -1, 1024), nullptr},
            {"initial size past the largest", with(0x40000001, -1, 1024), "Property invalid: buffer_initial_size."},
            {"negative initial size", with(-5, -1, 1024), "Property invalid: buffer_initial_size."},
            {"maximum 0", with(0, 0, 1024), "Property invalid: buffer_max_size."},
            {"maximum -2", with(0, -2, 1024), "Property invalid: buffer_max_size."},
            {"unlimited whatever the initial size", with(4096, -1, 1024), nullptr},
            {"maximum below initial", with(4096, 100, 10),
             "Properties inconsistent: buffer_max_size, buffer_initial_size."},
            {"equal sizes need no increment", with(256, 256, 0), nullptr},
            {"equal sizes with an increment", with(256, 256, 16), "Property invalid: buffer_max_size_increment."},
            {"increment past the largest", with(0, -1, 0x10000001), "Property invalid: buffer_max_size_increment."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, so the counts below cover one call of the check.
        testsupport::LogCapture log;
        EXPECT_EQ(c.message == nullptr, DDS_DynamicData2_verify_propertiesI(&c.property, "caller") != 0);
        if (c.message != nullptr) {
            // A refusal logs exactly one message, which also carries the caller name passed in; an
            // accepted property logs nothing.
            EXPECT_EQ(1u, log.count());
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
            EXPECT_TRUE(log.contains("caller")) << log.joined();
        } else {
            EXPECT_EQ(0u, log.count());
        }
    }
}

TEST(DynamicDataProperty, ManagerSizes)
{
    struct Case {
        DDS_DynamicDataProperty_t property;
        DDS_DynamicData2ManagerProperty expected;
    };
    // The growth percentage is the increment relative to the initial size: 250 on 1000 gives 25.
    // An increment of 0 gives 100 when the maximum is unlimited, but 50 when initial and maximum
    // are equal. The manager's maximum is 0x7fffffff even for a property limited to 256. In the
    // 0x01000000 row, the product with 1024 is 2^34, past 32 bits, so growth is 100.
    const std::vector<Case> cases = {
            {DDS_DYNAMIC_DATA_PROPERTY_DEFAULT, {128, 0x7fffffff, 100}},
            // A product of increment and initial size past 32 bits is not taken as a percentage:
            // the manager doubles instead of never growing.
            {with(0x40000000, -1, 1024), {0x7fffffff, 0x7fffffff, 100}},
            {with(0x01000000, -1, 1024), {0x01000000, 0x7fffffff, 100}},
            {with(1000, -1, 250), {1000, 0x7fffffff, 25}},
            {with(1000, -1, 0), {1000, 0x7fffffff, 100}},
            {with(256, 256, 0), {256, 0x7fffffff, 50}},
    };
    for (const Case &c : cases) {
        // Zeroed first, so a field the call did not write would show as 0, which no row expects.
        DDS_DynamicData2ManagerProperty out{};
        DDS_DynamicData2_getManagerProperty(&out, &c.property);
        EXPECT_EQ(c.expected.initial_size, out.initial_size);
        EXPECT_EQ(c.expected.max_size, out.max_size);
        EXPECT_EQ(c.expected.growth_percent, out.growth_percent);
    }
}

TEST(DynamicDataProperty, SamplesAreRefusedAnInconsistentProperty)
{
    testsupport::LogCapture log;
    DDS_DynamicDataProperty_t bad = with(0, 0, 1024);
    EXPECT_EQ(nullptr, DDS_DynamicData_new(&DDS_g_tc_long, &bad));
    // The message ties the null result to the property rather than to the type passed.
    EXPECT_TRUE(log.contains("Property invalid: buffer_max_size.")) << log.joined();
    // The engine says so too, and that it could not be made.
    log.clear();
    // No type is given here, and the refusal still names the property.
    EXPECT_EQ(nullptr, DDS_DynamicData2_new(nullptr, &bad));
    EXPECT_TRUE(log.contains("Property invalid: buffer_max_size.")) << log.joined();
    EXPECT_TRUE(log.contains("Failed to initialize DDS_DynamicData2\n")) << log.joined();
    // The engine takes no property for granted either.
    log.clear();
    EXPECT_EQ(nullptr, DDS_DynamicData2_new(&DDS_g_tc_long, nullptr));
    EXPECT_EQ(nullptr, DDS_DynamicData2_new(nullptr, nullptr));
    // One message for each of the two calls: a null property is refused with or without a type.
    EXPECT_EQ(2u, log.count("Bad parameter: property")) << log.joined();
}

}  // namespace
