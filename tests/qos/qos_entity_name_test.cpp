// Entity name, service, profile and entity protocol policies: name limits and the core's buffers
// (borrowed or copied), service-kind conversions, the profile's deep copy and the protocol saves.
#include <string>

#include "common/dds_log.h"
#include "dave/qos/dave_qos_entity.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/common/dds_c_string.h"
#include "log/log_common.h"
#include "test_qos_support.h"

extern "C" uint32_t DDSLog_g_instrumentationMask;

namespace {

class QosEntityName : public testsupport::HeapCheckedTest {};

struct Names {
    DDS_EntityNameQosPolicy policy {};
    Names(const char *name = nullptr, const char *role = nullptr)
    {
        DDS_EntityNameQosPolicy_initialize(&policy);
        DDS_String_replace(&policy.name, name);
        DDS_String_replace(&policy.role_name, role);
    }
    ~Names() { DDS_EntityNameQosPolicy_finalize(&policy); }
};

TEST_F(QosEntityName, LengthLimitInCheckAndConversion)
{
    const std::string max(255, 'n');
    const std::string over(256, 'n');
    struct Case {
        const std::string *name;
        const std::string *role;
        bool consistent;
    } cases[] = {{&max, nullptr, true}, {&over, nullptr, false}, {nullptr, &over, false}, {nullptr, &max, true}};
    for (const Case &c : cases) {
        Names names(c.name ? c.name->c_str() : nullptr, c.role ? c.role->c_str() : nullptr);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_EntityNameQosPolicy_is_consistentI(&names.policy) != 0, c.consistent);
        EXPECT_EQ(log.count(), 0u);

        DAVEEntityNameQosPolicy core {};
        Names scratch;
        ASSERT_EQ(DDS_EntityNameQosPolicy_setup_presentation_policyI(&scratch.policy, &core, 255), 0);
        EXPECT_EQ(DDS_EntityNameQosPolicy_to_presentation_qos_policy(&names.policy, &core), c.consistent ? 0 : 1);
        DDS_EntityNameQosPolicy_finalize_presentation_policyI(&core);
    }
    EXPECT_TRUE(DDS_EntityNameQosPolicy_is_consistentI(nullptr));
}

TEST_F(QosEntityName, CoreWithoutBuffersBorrowsWithBuffersCopies)
{
    Names names("writer", "sensor");
    DAVEEntityNameQosPolicy borrowed {};
    EXPECT_EQ(DDS_EntityNameQosPolicy_to_presentation_qos_policy(&names.policy, &borrowed), 0);
    EXPECT_EQ(borrowed.name, names.policy.name);
    EXPECT_EQ(borrowed.roleName, names.policy.role_name);

    Names target;
    DAVEEntityNameQosPolicy core {};
    ASSERT_EQ(DDS_EntityNameQosPolicy_setup_presentation_policyI(&target.policy, &core, 255), 0);
    ASSERT_NE(target.policy.name, nullptr);
    ASSERT_NE(core.roleName, nullptr);
    EXPECT_EQ(DDS_EntityNameQosPolicy_to_presentation_qos_policy(&names.policy, &core), 0);
    EXPECT_NE(core.name, names.policy.name);
    EXPECT_STREQ(core.name, "writer");
    EXPECT_STREQ(core.roleName, "sensor");
    EXPECT_EQ(DDS_EntityNameQosPolicy_from_presentation_qos_policy(&target.policy, &core), 0);
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(&target.policy, &names.policy));

    // A NULL source frees the other side's string.
    Names noRole("writer");
    EXPECT_EQ(DDS_EntityNameQosPolicy_to_presentation_qos_policy(&noRole.policy, &core), 0);
    EXPECT_EQ(core.roleName, nullptr);
    EXPECT_EQ(DDS_EntityNameQosPolicy_from_presentation_qos_policy(&target.policy, &core), 0);
    EXPECT_EQ(target.policy.role_name, nullptr);
    // The policy has no buffer for a role name any more.
    core.roleName = const_cast<char *>("x");
    EXPECT_EQ(DDS_EntityNameQosPolicy_from_presentation_qos_policy(&target.policy, &core), 1);
    core.roleName = nullptr;
    DDS_EntityNameQosPolicy_finalize_presentation_policyI(&core);
}

TEST_F(QosEntityName, FromCoreGrowsASmallPolicyBuffer)
{
    Names target("ab", "c");
    DAVEEntityNameQosPolicy core {const_cast<char *>("a much longer name"), const_cast<char *>("role")};
    EXPECT_EQ(DDS_EntityNameQosPolicy_from_presentation_qos_policy(&target.policy, &core), 0);
    EXPECT_STREQ(target.policy.name, "a much longer name");
    EXPECT_STREQ(target.policy.role_name, "role");
}

TEST_F(QosEntityName, FromProperties)
{
    Names target("old");
    DAVEParticipantProperty participant {};
    participant.participantName = const_cast<char *>("participant one");
    DDS_EntityNameQosPolicy_from_participant_property(&target.policy, &participant);
    EXPECT_STREQ(target.policy.name, "participant one");
    EXPECT_EQ(target.policy.role_name, nullptr);

    // Over-long names are refused with a warning.
    const uint32_t mask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    const std::string over(256, 'r');
    DAVEEndpointProperty endpoint {const_cast<char *>("reader"), const_cast<char *>(over.c_str())};
    testsupport::LogCapture log;
    DDS_EntityNameQosPolicy_from_endpoint_property(&target.policy, &endpoint);
    EXPECT_STREQ(target.policy.name, "reader");
    EXPECT_EQ(target.policy.role_name, nullptr);
    EXPECT_TRUE(log.contains("copy role_name"));

    endpoint.name = const_cast<char *>(over.c_str());
    DDS_EntityNameQosPolicy_from_endpoint_property(&target.policy, &endpoint);
    EXPECT_TRUE(log.contains("copy name"));
    EXPECT_STREQ(target.policy.name, "reader");  // untouched
    DDSLog_g_instrumentationMask = mask;
}

TEST_F(QosEntityName, EqualsCopyAndSave)
{
    Names a("w", nullptr);
    Names b("w", "r");
    EXPECT_FALSE(DDS_EntityNameQosPolicy_equals(&a.policy, &b.policy));
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_EntityNameQosPolicy_equals(&a.policy, nullptr));
    ASSERT_EQ(DDS_EntityNameQosPolicy_copy(&a.policy, &b.policy), &a.policy);
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(&a.policy, &b.policy));

    Names base("w");
    const auto saved = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_EntityNameQosPolicy_save("publication_name", &b.policy, &base.policy, c); });
    EXPECT_NE(saved.text.find("<publication_name>"), std::string::npos) << saved.text;
    EXPECT_NE(saved.text.find("<role_name>r</role_name>"), std::string::npos);
    EXPECT_EQ(saved.text.find("<name>"), std::string::npos);
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_EntityNameQosPolicy_save("publication_name", &b.policy, &a.policy, c);
              }).text,
              "");
}

TEST_F(QosEntityName, ServiceKinds)
{
    for (DDS_Long kind = 0; kind <= 9; ++kind) {
        DDS_ServiceQosPolicy policy {static_cast<DDS_ServiceQosPolicyKind>(kind)};
        DAVEServiceQosPolicy core {42};
        testsupport::LogCapture log;
        const DDS_ReturnCode_t expected = kind <= 8 ? DDS_RETCODE_OK : DDS_RETCODE_BAD_PARAMETER;
        EXPECT_EQ(DDS_ServiceQosPolicy_to_presentation_qos_policy(&policy, &core), expected) << kind;
        EXPECT_EQ(core.kind, kind <= 8 ? kind : 42);
        core.kind = kind;
        DDS_ServiceQosPolicy back {static_cast<DDS_ServiceQosPolicyKind>(7)};
        EXPECT_EQ(DDS_ServiceQosPolicy_from_presentation_qos_policy(&back, &core), expected) << kind;
        EXPECT_EQ(back.kind, kind <= 8 ? kind : 7);
        const auto saved =
                qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_ServiceQosPolicy_save(&policy, nullptr, 0, c); });
        EXPECT_EQ(saved.failed, kind > 8);
        if (kind > 8) {
            EXPECT_TRUE(log.contains("service (unknown kind)"));
            EXPECT_TRUE(log.contains("found inconsistent entity service, field kind"));
        }
    }
    DDS_ServiceQosPolicy routing {DDS_ROUTING_SERVICE_QOS};
    DDS_ServiceQosPolicy none;
    DDS_ServiceQosPolicy_get_default(&none);
    const auto saved = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_ServiceQosPolicy_save(&routing, &none, DDS_BOOLEAN_TRUE, c); });
    EXPECT_NE(saved.text.find("<!--"), std::string::npos);
    EXPECT_NE(saved.text.find("<kind>ROUTING_SERVICE_QOS</kind>"), std::string::npos) << saved.text;
}

TEST_F(QosEntityName, ProfileCopyEqualsAndSave)
{
    DDS_ProfileQosPolicy source;
    DDS_ProfileQosPolicy_initialize(&source);
    DDS_ProfileQosPolicy target;
    DDS_ProfileQosPolicy_initialize(&target);
    ASSERT_TRUE(DDS_StringSeq_addElement(&source.url_profile, "file:///tmp/qos.xml"));
    ASSERT_TRUE(DDS_StringSeq_addElement(&source.string_profile, "<dds/>"));
    source.ignore_is_default_qos_attribute = DDS_BOOLEAN_TRUE;
    EXPECT_FALSE(DDS_ProfileQosPolicy_equals(&source, &target));
    ASSERT_EQ(DDS_ProfileQosPolicy_copy(&target, &source), &target);
    EXPECT_TRUE(DDS_ProfileQosPolicy_equals(&source, &target));
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_ProfileQosPolicy_copy(&target, nullptr), nullptr);
        EXPECT_TRUE(log.contains("Bad parameter: from"));
    }
    DDS_ProfileQosPolicy base;
    DDS_ProfileQosPolicy_initialize(&base);
    const auto saved = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_ProfileQosPolicy_save(&source, &base, DDS_BOOLEAN_TRUE, c); });
    EXPECT_NE(saved.text.find("<url_profile>"), std::string::npos) << saved.text;
    EXPECT_NE(saved.text.find("<element>file:///tmp/qos.xml</element>"), std::string::npos);
    EXPECT_NE(saved.text.find("<ignore_is_default_qos_attribute>true</ignore_is_default_qos_attribute>"),
              std::string::npos);
    EXPECT_EQ(saved.text.find("ignore_user_profile"), std::string::npos);
    DDS_ProfileQosPolicy_finalize(&source);
    DDS_ProfileQosPolicy_finalize(&target);
    DDS_ProfileQosPolicy_finalize(&base);
}

TEST_F(QosEntityName, ProtocolSaves)
{
    DDS_PublisherProtocolQosPolicy publisher;
    DDS_PublisherProtocolQosPolicy_get_default(&publisher);
    DDS_SubscriberProtocolQosPolicy subscriber;
    DDS_SubscriberProtocolQosPolicy_get_default(&subscriber);
    DDS_TopicProtocolQosPolicy topic;
    DDS_TopicProtocolQosPolicy_get_default(&topic);
    DDS_DomainParticipantProtocolQosPolicy participant;
    DDS_DomainParticipantProtocolQosPolicy_get_default(&participant);
    auto text = [](const std::function<void(VOXXMLSaveContext *)> &save) { return qostest::saveToString(save).text; };

    // At the default without print_private: only the topic writes its (empty) element.
    EXPECT_EQ(text([&](VOXXMLSaveContext *c) { DDS_PublisherProtocolQosPolicy_save(&publisher, nullptr, 0, 0, c); }), "");
    EXPECT_EQ(text([&](VOXXMLSaveContext *c) { DDS_SubscriberProtocolQosPolicy_save(&subscriber, nullptr, 0, 0, c); }),
              "");
    const std::string empty = text([&](VOXXMLSaveContext *c) { DDS_TopicProtocolQosPolicy_save(&topic, nullptr, 0, 0, c); });
    EXPECT_NE(empty.find("<protocol>"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("vendor_specific_entity"), std::string::npos);

    const std::string withPrivate =
            text([&](VOXXMLSaveContext *c) { DDS_PublisherProtocolQosPolicy_save(&publisher, nullptr, 1, 1, c); });
    EXPECT_NE(withPrivate.find("<!--"), std::string::npos);
    EXPECT_NE(withPrivate.find("<vendor_specific_entity>false</vendor_specific_entity>"), std::string::npos);

    subscriber.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    EXPECT_NE(text([&](VOXXMLSaveContext *c) { DDS_SubscriberProtocolQosPolicy_save(&subscriber, nullptr, 0, 0, c); })
                      .find("<vendor_specific_entity>true</vendor_specific_entity>"),
              std::string::npos);
    EXPECT_NE(text([&](VOXXMLSaveContext *c) { DDS_DomainParticipantProtocolQosPolicy_save(&participant, nullptr, 0, c); })
                      .find("<vendor_specific_entity>false"),
              std::string::npos);
    DDS_DomainParticipantProtocolQosPolicy same = participant;
    EXPECT_EQ(text([&](VOXXMLSaveContext *c) { DDS_DomainParticipantProtocolQosPolicy_save(&participant, &same, 0, c); }),
              "");
    EXPECT_TRUE(DDS_DomainParticipantProtocolQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantProtocolQosPolicy_equals(&participant, nullptr));
}

}  // namespace
