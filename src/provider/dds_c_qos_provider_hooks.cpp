/* The operations through which the participant factory and its entities reach the QoS provider
 * and the factory's XML plug-in (domain/dds_c_domain_participant_factory_profiles.h), installed
 * when the library loads. */
#include "domain/dds_c_domain_participant_factory_profiles.h"

#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi/provider/dds_c_factory_plugin.h"

namespace {

// Adapts DDS_QosProvider_set_profile_qos to a table entry that returns nothing. Any result of the
// call is dropped here, so a caller going through the table is not told how it went.
void setProfilePolicy(DDS_QosProvider *provider, const DDS_ProfileQosPolicy *policy)
{
    DDS_QosProvider_set_profile_qos(provider, policy);
}

// The entries are matched to the structure's members by position alone, so their order must follow
// its declaration. Two functions of the same type could change places without a compile error, and
// members left off the end would become null pointers.
const DDS_DomainParticipantFactoryProfileSupport kProfileSupport = {
        DDS_QosProvider_new,
        DDS_QosProvider_delete,
        DDS_QosProvider_load_profilesI,
        DDS_QosProvider_finalize_profilesI,
        DDS_QosProvider_are_profiles_loaded,
        setProfilePolicy,
        DDS_QosProvider_get_xml_root,
        DDS_QosProvider_set_default_library,
        DDS_QosProvider_set_default_profile,
        DDS_QosProvider_get_default_library,
        DDS_QosProvider_get_default_profile,
        DDS_QosProvider_get_default_profile_library,
        DDS_QosProvider_lookup_libraryI,
        DDS_QosProvider_lookup_objectI,
        DDS_QosProvider_participant_qos_of_objectI,
        DDS_QosProvider_get_participant_qos_from_profile,
        DDS_QosProvider_get_default_participant_qosI,
        DDS_QosProvider_get_topic_qos_from_profile,
        DDS_QosProvider_get_publisher_qos_from_profile,
        DDS_QosProvider_get_subscriber_qos_from_profile,
        DDS_QosProvider_get_datawriter_qos_from_profile,
        DDS_QosProvider_get_datareader_qos_from_profile,
        DDS_DomainParticipantFactory_reset_default_qosI,
        DDS_FactoryXmlPlugin_new,
        DDS_FactoryXmlPlugin_delete,
        DDS_FactoryXmlPlugin_addUserTypeInfo,
        DDS_FactoryXmlPlugin_findUserRegisterFunctionI,
        DDS_FactoryXmlPlugin_removeUserTypeInfosI,
};

/* Installed when the library loads, before any factory can be made. */
[[maybe_unused]] const bool g_profileSupportInstalled = [] {
    // Run for its side effect; the bool only provides a variable to initialize. The table has
    // static storage and its address is handed over, so it must stay a namespace-scope object
    // rather than become a local of this lambda.
    DDS_DomainParticipantFactory_set_profile_supportI(&kProfileSupport);
    return true;
}();

}  // namespace
