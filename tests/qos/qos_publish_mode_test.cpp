// Publish mode: name ownership through initialize, copy and finalize, the consistency rules
// against a property policy, the core conversion of the synchronous mode and the XML save.
#include "dave/qos/dave_qos_extension.h"
#include "redevadi/qos/dds_c_qos_publish_mode.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::expectCheck;
using qostest::saveToString;

namespace {

// Checks the publish mode policy, above all who owns its flow controller name, which may be a
// shared constant, a heap copy or null. The fixture gives each test an initialized publish mode
// policy and property policy and finalizes both afterwards, so a test must leave them in a state
// that can be released. Names are compared by pointer where ownership matters and by text where
// content does. The later tests use the same policy for the consistency rules, the conversion to
// and from the core, and the XML save.
class QosPublishMode : public testsupport::HeapCheckedTest {
protected:
    // The base class is set up first and torn down last, so the policies are created and released
    // within the span it covers.
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        DDS_PublishModeQosPolicy_initialize(&policy_);
        DDS_PropertyQosPolicy_initialize(&properties_);
    }
    void TearDown() override
    {
        DDS_PublishModeQosPolicy_finalize(&policy_);
        DDS_PropertyQosPolicy_finalize(&properties_);
        HeapCheckedTest::TearDown();
    }
    DDS_PublishModeQosPolicy policy_ {};
    DDS_PropertyQosPolicy properties_ {};
};

// A stand-in participant: only its address is passed on.
DDS_DomainParticipant *someParticipant()
{
    // Static, so the address stays valid after the return and is the same on every call. No
    // participant lives there, so the pointer must not be read through.
    static int storage;
    return reinterpret_cast<DDS_DomainParticipant *>(&storage);
}

TEST_F(QosPublishMode, DefaultsAndNameOwnership)
{
    EXPECT_EQ(policy_.kind, DDS_SYNCHRONOUS_PUBLISH_MODE_QOS);
    // Compares pointers: initialize refers to the shared constant and does not duplicate it.
    EXPECT_EQ(policy_.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    EXPECT_STREQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, "DDS_DEFAULT_FLOW_CONTROLLER_NAME");
    EXPECT_STREQ(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME");
    EXPECT_STREQ(DDS_ON_DEMAND_FLOW_CONTROLLER_NAME, "DDS_ON_DEMAND_FLOW_CONTROLLER_NAME");
    EXPECT_EQ(policy_.priority, DDS_PUBLICATION_PRIORITY_UNDEFINED);

    DDS_PublishModeQosPolicy src;
    // Needed before the fields are set, because copy and free_name read the name pointer, which is
    // indeterminate in a plain local.
    DDS_PublishModeQosPolicy_initialize(&src);
    src.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    src.flow_controller_name = DDS_String_dup("custom");
    src.priority = 7;
    ASSERT_EQ(DDS_PublishModeQosPolicy_copy(&policy_, &src), &policy_);
    EXPECT_TRUE(DDS_PublishModeQosPolicy_equals(&policy_, &src));
    // The copy holds a string of its own, so either policy can release its name without harming
    // the other.
    EXPECT_NE(policy_.flow_controller_name, src.flow_controller_name);
    // An equal name keeps the destination's own pointer.
    char *kept = policy_.flow_controller_name;
    ASSERT_EQ(DDS_PublishModeQosPolicy_copy(&policy_, &src), &policy_);
    EXPECT_EQ(policy_.flow_controller_name, kept);
    DDS_PublishModeQosPolicy_free_name(&src);
    EXPECT_EQ(src.flow_controller_name, nullptr);
    EXPECT_FALSE(DDS_PublishModeQosPolicy_equals(&policy_, &src));
    // A null name is copied as null. The pointer saved in kept is no longer the policy's name
    // after this and must not be used.
    ASSERT_EQ(DDS_PublishModeQosPolicy_copy(&policy_, &src), &policy_);
    EXPECT_EQ(policy_.flow_controller_name, nullptr);
    EXPECT_TRUE(DDS_PublishModeQosPolicy_equals(&policy_, &src));

    src.flow_controller_name = const_cast<char *>(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME);
    DDS_PublishModeQosPolicy_free_name(&src);  // a constant is never freed
    // The name is null at this point, so replacing it with the constant loses no owned string.
    DDS_PublishModeQosPolicy_get_default(&policy_);
    EXPECT_EQ(policy_.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    EXPECT_EQ(policy_.kind, DDS_SYNCHRONOUS_PUBLISH_MODE_QOS);
    EXPECT_EQ(policy_.priority, 0);

    testsupport::LogCapture log;
    EXPECT_EQ(DDS_PublishModeQosPolicy_copy(nullptr, &src), nullptr);
    EXPECT_EQ(DDS_PublishModeQosPolicy_copy(&policy_, nullptr), nullptr);
    DDS_PublishModeQosPolicy_initialize(nullptr);
    DDS_PublishModeQosPolicy_finalize(nullptr);
    // Copy, initialize and finalize each report a null self once, which makes three; the null
    // source is reported separately.
    EXPECT_EQ(log.count("Bad parameter: self"), 3u);
    EXPECT_EQ(log.count("Bad parameter: src"), 1u);
}

TEST_F(QosPublishMode, Consistency)
{
    // This property is what makes the name ending in fast_flow known. No property mentions
    // slow_flow, so the same lookup fails for it.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&properties_, "dds.flow_controller.token_bucket.fast_flow.token_bucket.period.sec", "1", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    const char *notFound = "inconsistent QoS policy: flow_controller_name not found";
    const char *sync = "prioritized samples publication must be asynchronous publish kind";
    // The rows show when a name is looked up. A synchronous policy accepts an unknown name, and so
    // does an asynchronous one given neither participant nor properties. Empty, null and built-in
    // names pass without a matching property. A priority of 5 with the synchronous kind fails
    // whatever the name.
    struct Case {
        // A plain number, so that a row can also hold 2, which is not a valid kind.
        DDS_Long kind;
        const char *name;
        DDS_Long priority;
        bool withParticipant, withProperties, expected;
        const char *message;
    } cases[] = {
        {1, "", 5, true, false, true, ""},
        {1, nullptr, -1, false, true, true, ""},
        {0, "anything", 5, false, false, false, sync},
        {0, "anything", 0, false, true, true, ""},
        {1, "anything", 5, false, false, true, ""},
        {1, "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME", 0, false, true, true, ""},
        {1, "dds.flow_controller.token_bucket.fast_flow", 3, false, true, true, ""},
        {1, "dds.flow_controller.token_bucket.slow_flow", 0, false, true, false, notFound},
        {1, "custom", 0, true, false, false, notFound},
        {2, "anything", 0, false, false, false, "inconsistent QoS policy: kind"},
    };
    for (const Case &c : cases) {
        // Borrows the string literals of the table. It is never finalized, so nothing tries to
        // free them.
        const DDS_PublishModeQosPolicy p = {static_cast<DDS_PublishModeQosPolicyKind>(c.kind),
                                            const_cast<char *>(c.name), c.priority};
        expectCheck(check([&] {
                        return DDS_PublishModeQosPolicy_is_consistentI(&p, c.withParticipant ? someParticipant() : nullptr,
                                                                       c.withProperties ? &properties_ : nullptr) != 0;
                    }),
                    c.expected, c.message, c.name != nullptr ? c.name : "(null)");
    }
}

TEST_F(QosPublishMode, CoreConversionOfTheSynchronousMode)
{
    int marker = 0;
    // A false controller address and a priority of 9 show what the synchronous conversion touches:
    // the controller is cleared and the priority stays.
    DAVEPublishModeQosPolicy core {reinterpret_cast<DAVEFlowController *>(&marker), 9};
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&policy_, &core, someParticipant());
    EXPECT_EQ(core.flowController, nullptr);
    EXPECT_EQ(core.publicationPriority, 9);

    // Set to values the core does not hold, so the way back is visible. The missing controller
    // turns the kind to synchronous, while the priority remains 4 and does not become 9.
    policy_.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    policy_.priority = 4;
    DDS_PublishModeQosPolicy_from_presentation_qos_policy(&policy_, &core, someParticipant());
    EXPECT_EQ(policy_.kind, DDS_SYNCHRONOUS_PUBLISH_MODE_QOS);
    EXPECT_STREQ(policy_.flow_controller_name, "DDS_DEFAULT_FLOW_CONTROLLER_NAME");
    EXPECT_NE(policy_.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);  // an owned copy
    EXPECT_EQ(policy_.priority, 4);

    // An asynchronous mode whose flow controller cannot be found leaves the core without one.
    policy_.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    testsupport::LogCapture log;
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&policy_, &core, someParticipant());
    EXPECT_EQ(core.flowController, nullptr);
    EXPECT_TRUE(log.contains("flow controller name 'DDS_DEFAULT_FLOW_CONTROLLER_NAME' not found"));
    // Without a name the conversion looks for the default controller instead, and its failure has
    // a different message.
    DDS_PublishModeQosPolicy_free_name(&policy_);
    log.clear();
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&policy_, &core, someParticipant());
    EXPECT_TRUE(log.contains("DDS_PublishModeQosPolicy_to_presentation_qos_policy: default flow controller not found"));
}

// Follows the save from a full listing, through an empty result for equal policies, to single
// differences and an invalid kind.
TEST_F(QosPublishMode, Save)
{
    const std::string all = saveToString([&](VOXXMLSaveContext *ctx) {
                                DDS_PublishModeQosPolicy_save("publish_mode", &policy_, nullptr, DDS_BOOLEAN_FALSE, ctx);
                            }).text;
    EXPECT_NE(all.find("<publish_mode>"), std::string::npos) << all;
    EXPECT_NE(all.find("<kind>SYNCHRONOUS_PUBLISH_MODE_QOS</kind>"), std::string::npos) << all;
    EXPECT_NE(all.find("<flow_controller_name>DDS_DEFAULT_FLOW_CONTROLLER_NAME</flow_controller_name>"),
              std::string::npos);
    EXPECT_NE(all.find("<priority>PUBLICATION_PRIORITY_UNDEFINED</priority>"), std::string::npos) << all;
    EXPECT_NE(all.find("</publish_mode>"), std::string::npos);

    DDS_PublishModeQosPolicy base;
    DDS_PublishModeQosPolicy_initialize(&base);
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *ctx) {
                  DDS_PublishModeQosPolicy_save("publish_mode", &policy_, &base, DDS_BOOLEAN_FALSE, ctx);
              }).text,
              "");
    policy_.priority = DDS_PUBLICATION_PRIORITY_AUTOMATIC;
    const std::string automatic = saveToString([&](VOXXMLSaveContext *ctx) {
                                      // With the commented switch on, the one changed field is
                                      // written inside an XML comment, and the kind and name that
                                      // match the base are left out.
                                      DDS_PublishModeQosPolicy_save("publish_mode", &policy_, &base, DDS_BOOLEAN_TRUE, ctx);
                                  }).text;
    EXPECT_NE(automatic.find("<!--"), std::string::npos) << automatic;
    EXPECT_NE(automatic.find("<priority>PUBLICATION_PRIORITY_AUTOMATIC</priority>"), std::string::npos) << automatic;
    EXPECT_EQ(automatic.find("<kind>"), std::string::npos) << automatic;
    EXPECT_EQ(automatic.find("flow_controller_name"), std::string::npos) << automatic;
    // A priority without a symbolic name is written as a plain number.
    policy_.priority = 12;
    EXPECT_NE(saveToString([&](VOXXMLSaveContext *ctx) {
                  DDS_PublishModeQosPolicy_save("publish_mode", &policy_, &base, DDS_BOOLEAN_FALSE, ctx);
              }).text.find("<priority>12</priority>"),
              std::string::npos);

    // No text exists for kind 5, so the save has to fail: it marks the context, logs the field and
    // leaves the element without its closing tag.
    policy_.kind = static_cast<DDS_PublishModeQosPolicyKind>(5);
    testsupport::LogCapture log;
    const auto failed = saveToString([&](VOXXMLSaveContext *ctx) {
        DDS_PublishModeQosPolicy_save("publish_mode", &policy_, &base, DDS_BOOLEAN_FALSE, ctx);
    });
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.text.find("</publish_mode>"), std::string::npos);
    EXPECT_TRUE(log.contains("found inconsistent entity publish_mode, field kind"));
}

}  // namespace
