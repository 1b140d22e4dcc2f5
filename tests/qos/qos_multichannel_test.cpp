// Multi-channel policy: defaults and filter names, consistency against the participant's limits,
// XML save and the conversion into the core's locator-filter record.
#include <string>
#include <vector>

#include "dave/qos/dave_qos_transport.h"
#include "redevadi/qos/dds_c_qos_locator_filter.h"
#include "redevadi/qos/dds_c_qos_multichannel.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"
#include "transport_fixture.h"

namespace {

// Fixture with a policy to fill through add and the core record that the conversion writes. The
// record takes the filter name's pointer from the policy, so the two have a fixed order of
// release. The transport fixture below it supplies configurator_ for the conversion.
class MultiChannel : public transporttest::TransportFixture {
protected:
    void SetUp() override
    {
        TransportFixture::SetUp();
        DDS_MultiChannelQosPolicy_initialize(&policy_);
    }
    void TearDown() override
    {
        // The record goes first, while the policy whose filter name it points to still exists.
        // Tests that do no conversion reach this with the zero-initialized record, so finalizing
        // must accept that as well.
        DDS_LocatorFilterQosPolicy_finalize_presentation_policyI(&record_);
        DDS_MultiChannelQosPolicy_finalize(&policy_);
        TransportFixture::TearDown();
    }
    // Appends one channel with one multicast setting per address. A null expression stays null,
    // which the consistency test needs, and an empty address list gives a channel without
    // settings.
    void add(const char *expression, DDS_Long priority, std::vector<const char *> addresses)
    {
        const DDS_Long length = DDS_ChannelSettingsSeq_get_length(&policy_.channels);
        ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&policy_.channels, length + 1, length + 1));
        DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy_.channels, length);
        // The expression and the addresses are heap copies, because the channel owns its strings.
        channel->filter_expression = expression != nullptr ? DDS_String_dup(expression) : nullptr;
        channel->priority = priority;
        const auto count = static_cast<DDS_Long>(addresses.size());
        ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&channel->multicast_settings, count, count));
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_TransportMulticastSettingsSeq_get_reference(&channel->multicast_settings, i)->receive_address =
                    DDS_String_dup(addresses[static_cast<std::size_t>(i)]);
        }
    }

    DDS_MultiChannelQosPolicy policy_ {};
    DAVELocatorFilterQosProperty record_ {};
};

TEST_F(MultiChannel, DefaultNameCopyAndEquality)
{
    EXPECT_STREQ(policy_.filter_name, "DDSSTRINGMATCH");
    DDS_MultiChannelQosPolicy copy;
    DDS_MultiChannelQosPolicy_initialize(&copy);
    // With the name cleared, the one found after the copy must come from the copy and not from
    // initialize.
    copy.filter_name = nullptr;
    ASSERT_EQ(DDS_MultiChannelQosPolicy_copy(&copy, &policy_), &copy);
    EXPECT_STREQ(copy.filter_name, "DDSSTRINGMATCH");
    EXPECT_NE(copy.filter_name, policy_.filter_name);  // an owned copy, freed by finalize
    add("x = 1", 5, {"239.255.0.1"});
    // This second copy goes into a target that already holds a name, and brings over one channel
    // with its setting.
    ASSERT_NE(DDS_MultiChannelQosPolicy_copy(&copy, &policy_), nullptr);
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_equals(&copy, &policy_));
    DDS_String_free(copy.filter_name);
    copy.filter_name = nullptr;  // a NULL name matches any name
    EXPECT_TRUE(DDS_MultiChannelQosPolicy_equals(&copy, &policy_));
    // The name is duplicated because finalizing the copy frees it. With both names present, they
    // have to be the same text for the policies to be equal.
    copy.filter_name = DDS_String_dup("DDSPRIFLTR");
    EXPECT_FALSE(DDS_MultiChannelQosPolicy_equals(&copy, &policy_));
    DDS_MultiChannelQosPolicy_finalize(&copy);
}

TEST_F(MultiChannel, ConsistencyTable)
{
    // The pointers in the table refer into this string, so it has to outlive the cases. Starting
    // one character later gives 255 characters, the longest name accepted; the full 256 are too
    // long.
    const std::string longName(256, 'n');
    struct Case {
        const char *name;
        std::vector<const char *> expressions;
        // Number of multicast settings given to each channel of the case; the limit passed below
        // is 2.
        int addresses;
        // Longest filter expression allowed, inclusive: "abc" passes with 3 and "abcd" does not.
        // The value -1 lifts the limit.
        DDS_Long expressionMax;
        bool expected;
        const char *message;
    } cases[] = {
        {nullptr, {}, 0, 10, true, ""},  // no channels: whatever the name
        {"DDSSQL", {"abc"}, 2, 3, true, ""},
        {"DDSSQL", {"abc", "d", "e"}, 1, 10, false, "too many locators"},  // more than 2 channels
        {nullptr, {"abc"}, 1, 10, false, "filter name NULL"},
        {longName.c_str(), {"abc"}, 1, 10, false, "filter name too long"},
        {longName.c_str() + 1, {"abc"}, 1, 10, true, ""},  // 255 characters
        {"DDSSQL", {nullptr}, 1, 10, false, "bad structure"},
        {"DDSSQL", {"abc"}, 3, 10, false, "too many locators"},  // more than 2 settings
        {"DDSSQL", {"abcd"}, 1, 3, false, "filter expression too long"},
        {"DDSSQL", {"abcd"}, 1, -1, true, ""},
    };
    for (const Case &c : cases) {
        DDS_MultiChannelQosPolicy_finalize(&policy_);
        DDS_MultiChannelQosPolicy_initialize(&policy_);
        policy_.filter_name = c.name != nullptr ? DDS_String_dup(c.name) : nullptr;
        for (const char *expression : c.expressions) {
            // The vector holds the same address c.addresses times, so a case with 3 exceeds the
            // settings limit by one.
            add(expression, 0, std::vector<const char *>(static_cast<std::size_t>(c.addresses), "239.255.0.1"));
        }
        // Both the channel limit and the settings limit are 2. The expected text names
        // is_consistentI although the call is is_consistent_with_limitsI, so that prefix has to
        // stay as it is.
        qostest::expectCheck(qostest::check([&] {
                                 return DDS_MultiChannelQosPolicy_is_consistent_with_limitsI(&policy_, 2,
                                                                                             c.expressionMax, 2);
                             }),
                             c.expected,
                             std::string("DDS_MultiChannelQosPolicy_is_consistentI:ERROR: Failure: ") + c.message,
                             c.message);
    }
}

TEST_F(MultiChannel, SaveWritesPrioritiesAndOnlyDifferences)
{
    DDS_MultiChannelQosPolicy base;
    DDS_MultiChannelQosPolicy_initialize(&base);
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_MultiChannelQosPolicy_save(&policy_, &base, c); })
                      .text,
              "");
    // Three priorities cover the three ways of writing them: -1 and 0 become symbolic names, 5
    // stays a number. Only the first channel has an address, so the one searched for below comes
    // from it.
    add("a", -1, {"239.255.0.1"});
    add("b", 0, {});
    add("c", 5, {});
    const std::string saved =
            qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_MultiChannelQosPolicy_save(&policy_, &base, c); })
                    .text;
    EXPECT_NE(saved.find("<priority>PUBLICATION_PRIORITY_AUTOMATIC</priority>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<priority>PUBLICATION_PRIORITY_UNDEFINED</priority>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<priority>5</priority>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<receive_address>239.255.0.1</receive_address>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("filter_name"), std::string::npos) << saved;  // equal to the base's
    DDS_MultiChannelQosPolicy_finalize(&base);
}

TEST_F(MultiChannel, ChannelsToTheCoreRecord)
{
    const DDS_RtpsWellKnownPorts_t ports = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    // A policy without channels converts successfully to a record of length 0 with no element
    // array.
    ASSERT_EQ(DDS_MultiChannelQosPolicy_to_presentation_qos_property(&policy_, &record_, 16, 0, &ports, "",
                                                                     configurator_, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(record_.length, 0);
    EXPECT_EQ(record_.elements, nullptr);

    add("x < 10", 3, {"239.255.0.1", "239.255.0.2"});
    add("", -1, {"239.255.0.3"});
    // The same record is converted into again, so its earlier content is replaced by the two
    // channels.
    ASSERT_EQ(DDS_MultiChannelQosPolicy_to_presentation_qos_property(&policy_, &record_, 16, 0, &ports, "",
                                                                     configurator_, nullptr),
              DDS_RETCODE_OK);
    // Fatal, because the checks below index the second element.
    ASSERT_EQ(record_.length, 2);
    // This compares pointers, not text: the record borrows the policy's filter name, so the policy
    // must outlive it.
    EXPECT_EQ(record_.filterName, policy_.filter_name);
    EXPECT_EQ(record_.elements[0].locators.count, 2);
    // 7401 is the RTPS user multicast port for domain 0: base 7400, plus 250 * 0 for the domain,
    // plus an offset of 1.
    EXPECT_EQ(record_.elements[0].locators.locators[1].port, 7401u);
    // Priorities pass through as numbers, including -1 below, which the XML save writes as a name.
    EXPECT_EQ(record_.elements[0].priority, 3);
    EXPECT_STREQ(record_.elements[1].expression, "");
    EXPECT_EQ(record_.elements[1].expressionLength, 1);
    EXPECT_EQ(record_.elements[1].priority, -1);

    // An address the transports cannot parse fails the conversion.
    add("y", 0, {"not-an-address"});
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_MultiChannelQosPolicy_to_presentation_qos_property(&policy_, &record_, 16, 0, &ports, "",
                                                                     configurator_, nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("DDS_TransportMulticastSettingsSeq_to_locators failure"));
}

}  // namespace
