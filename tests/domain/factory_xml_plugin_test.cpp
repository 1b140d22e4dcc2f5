// The factory XML plug-in's pieces that need no network: entity full names and the entity-name
// helper, proxy type supports and their information list, the installable creation table and the
// QoS source rule.
#include <string>

#include <gtest/gtest.h>

#include "domain/dds_c_domain_participant_factory_impl.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

// Checks the plug-in's helpers through direct calls and their return codes, creating no
// participant. Most tests build their own objects and free them again. The table test is
// different: it changes the factory instance that the whole process shares, so it must end by
// putting a full table back. levels() reads the levels a name currently holds into a vector, so
// that a whole split can be compared in one expectation.
std::vector<std::string> levels(const DDS_EntityFullName &name)
{
    std::vector<std::string> result;
    for (DDS_Long i = 0; i < DDS_EntityFullName_getLevel(&name); ++i) {
        result.emplace_back(DDS_EntityFullName_getName(&name, i));
    }
    return result;
}

TEST(EntityFullNameTest, TextsSplitIntoAtMostThreeLevelsAndJoinBack)
{
    struct Case {
        const char *text;
        bool ok;
        std::vector<std::string> levels;
    };
    // Each text is split and the levels compared, and an accepted text is joined back. A fourth
    // level makes the call fail, but the first three stay in the name: "P::Q::R::S" leaves P, Q,
    // R. Empty parts count as levels, so "::" gives two empty ones and "" gives one.
    const Case cases[] = {
            {"Pub::Writer", true, {"Pub", "Writer"}},
            {"Writer", true, {"Writer"}},
            {"P::Q::R", true, {"P", "Q", "R"}},
            {"P::Q::R::S", false, {"P", "Q", "R"}},
            {"::", true, {"", ""}},
            {"", true, {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        DDS_EntityFullName name;
        DDS_EntityFullName_initialize(&name);
        EXPECT_EQ(DDS_EntityNameHelper_toEntityFullName(&name, c.text) != 0, c.ok);
        EXPECT_EQ(levels(name), c.levels);
        // A name has at most three levels, at indexes 0 to 2, so index 3 is past the end in each
        // case and must give null.
        EXPECT_EQ(DDS_EntityFullName_getName(&name, 3), nullptr);
        // A refused text is not joined back, since the name kept fewer levels than the text has.
        if (c.ok) {
            char joined[DDS_ENTITY_FULL_NAME_BUFFER_SIZE + 8];
            DDS_EntityNameHelper_toFormattedFullEntityName(joined, &name);
            EXPECT_STREQ(joined, c.text);
        }
        // Finalizing also empties the name, which is why its level can still be read afterwards
        // and must be 0.
        DDS_EntityFullName_finalize(&name);
        EXPECT_EQ(DDS_EntityFullName_getLevel(&name), 0);
    }
    // A level that does not fit is refused, not cut.
    DDS_EntityFullName name;
    DDS_EntityFullName_initialize(&name);
    // The text has as many characters as the whole buffer has bytes, which leaves no room for the
    // terminating null.
    EXPECT_FALSE(DDS_EntityFullName_addName(&name, std::string(DDS_ENTITY_FULL_NAME_BUFFER_SIZE, 'x').c_str()));
    EXPECT_EQ(DDS_EntityFullName_getLevel(&name), 0);
}

TEST(EntityNameHelperTest, NamesAndRoleNamesAreSetIndependentlyAndThePropertyKeepsItsFlag)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    EXPECT_EQ(DDS_EntityNameHelper_setDataWriterEntityName(&qos, "W"), DDS_RETCODE_OK);
    // Setting a name twice must replace the first value: "W2" is read back, not "W".
    EXPECT_EQ(DDS_EntityNameHelper_setDataWriterEntityName(&qos, "W2"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_EntityNameHelper_getDataWriterEntityName(&qos), "W2");
    // The role name is still null after the entity name was set twice, which shows the two are
    // kept apart.
    EXPECT_EQ(DDS_EntityNameHelper_getDataWriterEntityRoleName(&qos), nullptr);
    EXPECT_EQ(DDS_EntityNameHelper_setDataWriterEntityRoleName(&qos, "role"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_EntityNameHelper_getDataWriterEntityRoleName(&qos), "role");
    DDS_DataWriterQos_finalize(&qos);

    DDS_PropertyQosPolicy property;
    DDS_PropertyQosPolicy_initialize(&property);
    EXPECT_EQ(DDS_EntityNameHelper_getEntityNameInPropertyI(&property), nullptr);
    EXPECT_EQ(DDS_EntityNameHelper_setEntityNameInPropertyI(&property, "first"), DDS_RETCODE_OK);
    DDS_Property_t *entry = DDS_PropertyQosPolicyHelper_lookup_property(&property, "entity_name");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->propagate);
    // A new entry has propagate set. It is cleared by hand here so that the second set can show
    // that it changes the value and leaves the flag alone.
    entry->propagate = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_EntityNameHelper_setEntityNameInPropertyI(&property, "second"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_EntityNameHelper_getEntityNameInPropertyI(&property), "second");
    EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_property(&property, "entity_name")->propagate);
    DDS_PropertyQosPolicy_finalize(&property);
}

// Returns a code that a registration would not give by chance, so the proxy test can tell that the
// result came from this callback.
DDS_ReturnCode_t refusingRegister(DDS_DomainParticipant *, const char *)
{
    return DDS_RETCODE_BAD_PARAMETER;
}

DDS_ReturnCode_t acceptingRegister(DDS_DomainParticipant *, const char *)
{
    return DDS_RETCODE_OK;
}

TEST(ProxyTypeSupportTest, EachKindRegistersAsItsKindSays)
{
    DDS_ProxyTypeSupport *user = DDS_UserProxyTypeSupport_new(refusingRegister);
    ASSERT_NE(user, nullptr);
    // The user proxy hands registration to its callback and returns what that returns. The null
    // participant does no harm because the callback ignores its arguments.
    EXPECT_EQ(DDS_ProxyTypeSupport_registerType(user, nullptr, "T"), DDS_RETCODE_BAD_PARAMETER);
    DDS_ProxyTypeSupport_delete(user);

    DDS_ProxyTypeSupport *noop = DDS_ProxyTypeSupport_create_noop_proxy_typesupport(nullptr);
    ASSERT_NE(noop, nullptr);
    EXPECT_EQ(noop->deleteUserData, nullptr);
    // The no-op proxy has no callback to ask and reports success even without a participant.
    EXPECT_EQ(DDS_ProxyTypeSupport_registerType(noop, nullptr, "T"), DDS_RETCODE_OK);
    DDS_ProxyTypeSupport_delete(noop);

    // No dynamic-data type support for a NULL TypeCode: no proxy.
    EXPECT_EQ(DDS_DynamicDataProxyTypeSupport_new(nullptr, nullptr), nullptr);
    EXPECT_EQ(DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport(nullptr, nullptr), nullptr);

    DDS_ProxyTypeSupportInfo *info = DDS_ProxyTypeSupportInfo_new("T", nullptr);
    ASSERT_NE(info, nullptr);
    // A new information record is tied to no participant until someone fills in the handle.
    EXPECT_FALSE(info->participantHandle.isValid);
    EXPECT_STREQ(info->registeredTypeName, "T");
    DDS_ProxyTypeSupportInfo_delete(info);
}

TEST(FactoryXmlPluginTest, TheListMatchesByNameAndParticipantAndRefusesDuplicates)
{
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(DDS_FactoryXmlPlugin_addUserTypeInfo(plugin, acceptingRegister, "User"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_FactoryXmlPlugin_addUserTypeInfo(plugin, acceptingRegister, "User"), DDS_RETCODE_ERROR);

    DDS_InstanceHandle_t a = DDS_HANDLE_NIL;
    a.isValid = 1;
    a.length = 16;
    a.value[0] = 1;
    // The copy keeps the validity and length of a, so the two handles differ in the first value
    // byte alone.
    DDS_InstanceHandle_t b = a;
    b.value[0] = 2;
    // A user type serves every participant.
    EXPECT_NE(DDS_FactoryXmlPlugin_lookProxyTypeSupportInfo(plugin, &a, "User"), nullptr);
    DDS_ProxyTypeSupport *proxy = DDS_ProxyTypeSupport_create_noop_proxy_typesupport(nullptr);
    // After a successful add the test no longer deletes the proxy itself. A refused add leaves it
    // with the caller, which is why `again` is deleted below.
    ASSERT_NE(DDS_FactoryXmlPlugin_addProxyTypeSupportInfo(plugin, &a, "Xml", proxy), nullptr);
    EXPECT_NE(DDS_FactoryXmlPlugin_lookProxyTypeSupportInfo(plugin, &a, "Xml"), nullptr);
    EXPECT_EQ(DDS_FactoryXmlPlugin_lookProxyTypeSupportInfo(plugin, &b, "Xml"), nullptr);
    DDS_ProxyTypeSupport *again = DDS_ProxyTypeSupport_create_noop_proxy_typesupport(nullptr);
    EXPECT_EQ(DDS_FactoryXmlPlugin_addProxyTypeSupportInfo(plugin, &a, "Xml", again), nullptr);
    DDS_ProxyTypeSupport_delete(again);
    // A user type registered after an XML type of that name for some participant is refused.
    EXPECT_EQ(DDS_FactoryXmlPlugin_addUserTypeInfo(plugin, acceptingRegister, "Xml"), DDS_RETCODE_ERROR);
    DDS_FactoryXmlPlugin_delete(plugin);
}

TEST(FactoryXmlPluginTest, InstalledTablesMustBeCompleteUnlessDefaultsAreAllowed)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    // The slots are filled by position, so their order must follow the structure. The last two,
    // for user and dynamic-data proxy type supports, are left null.
    DDS_FactoryPluginSupport table = {
            DDS_FactoryPluginSupportC_createParticipant,     DDS_FactoryPluginSupportC_deleteParticipant,
            DDS_FactoryPluginSupportC_createPublisher,       DDS_FactoryPluginSupportC_getImplicitPublisher,
            DDS_FactoryPluginSupportC_createSubscriber,      DDS_FactoryPluginSupportC_getImplicitSubscriber,
            DDS_FactoryPluginSupportC_createTopic,           DDS_FactoryPluginSupportC_createContentFilteredTopic,
            DDS_FactoryPluginSupportC_createDatawriter,      DDS_FactoryPluginSupportC_createDatareader,
            nullptr,                                         nullptr,
    };
    // With defaults not allowed the two null slots make the call fail, and the caller's table is
    // left as it was.
    EXPECT_EQ(DDS_DomainParticipantFactory_set_factory_plugin_supportI(factory, &table), DDS_RETCODE_ERROR);
    EXPECT_EQ(table.createUserProxyTypeSupport, nullptr);
    // With defaults allowed the gaps are filled in the caller's own table: the user slot gets the
    // no-op creator, the dynamic-data slot the library's function.
    EXPECT_EQ(DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI(factory, &table, DDS_BOOLEAN_TRUE,
                                                                               DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    EXPECT_EQ(table.createUserProxyTypeSupport, DDS_ProxyTypeSupport_create_noop_proxy_typesupport);
    EXPECT_EQ(table.createDynamicDataProxyTypeSupport, DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport);
    // The copy is taken after the gaps were filled, so the missing createTopic is the one reason
    // left for the refusal.
    DDS_FactoryPluginSupport incomplete = table;
    incomplete.createTopic = nullptr;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_factory_plugin_supportI(factory, &incomplete), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DomainParticipantFactory_set_factory_plugin_supportI(nullptr, &table), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipantFactory_set_factory_plugin_service_qosI(factory, 0), DDS_RETCODE_OK);
    // Back to the library's own table.
    table.createUserProxyTypeSupport = DDS_FactoryPluginSupportC_createUserProxyTypeSupport;
    // The strict call succeeds now that no slot is null. Without this step the no-op user creator
    // would stay in the shared factory for the tests that run later.
    EXPECT_EQ(DDS_DomainParticipantFactory_set_factory_plugin_supportI(factory, &table), DDS_RETCODE_OK);
}

TEST(FactoryXmlPluginTest, TheQosSourceRuleFollowsTheSentinels)
{
    char sentinel[] = "com.vox.dds.domain.qos_element_name_use_xml_config";  // a copy: compared by content
    char name[] = "Lib";
    struct Case {
        char *library;
        char *profile;
        bool fromConfiguration;
    };
    // One sentinel in either name is enough for true, whatever the other holds, null included. Two
    // nulls or two ordinary names give false.
    const Case cases[] = {
            {sentinel, sentinel, true}, {sentinel, name, true},   {sentinel, nullptr, true},
            {name, sentinel, true},     {nullptr, nullptr, false}, {name, name, false},
    };
    for (const Case &c : cases) {
        DDS_DomainParticipantConfigParams_t params = DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT;
        params.domain_entity_qos_library_name = c.library;
        params.domain_entity_qos_profile_name = c.profile;
        EXPECT_EQ(DDS_FactoryXmlPlugin_isDomainEntityQosFromConfigurationRequired(&params) != 0, c.fromConfiguration);
    }
    char composed[32];
    // Joins the prefix, the separator and the number in decimal: "P", "#" and 12 give "P#12".
    DDS_FactoryXmlPlugin_composeName(composed, "P", "#", 12);
    EXPECT_STREQ(composed, "P#12");
}

}  // namespace
