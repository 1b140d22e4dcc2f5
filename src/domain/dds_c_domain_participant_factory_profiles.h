/* What the participant factory and its entities ask of the QoS provider (src/provider): the
 * factory's provider with its profile sources, default names, look-ups and the QoS of a profile
 * for each entity kind, and the factory's XML plug-in that keeps the type supports registered at
 * the factory. The provider sits above the entities and installs these operations when the library
 * loads. A factory needs its XML plug-in, which only these operations make, so wherever a factory
 * exists the operations are installed. */
#ifndef redevadi_domain_dds_c_domain_participant_factory_profiles_h
#define redevadi_domain_dds_c_domain_participant_factory_profiles_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"

struct DDS_QosProvider;
struct DDS_FactoryXmlPlugin;
struct VOXXMLObject;
struct DDS_ProfileQosPolicy;
struct DDS_DomainParticipantQos;
struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;

DDS_EXTERN_C_BEGIN

struct DDS_DomainParticipantFactoryProfileSupport {
    /* The factory's provider, looking for profiles where the policy says; NULL on failure. */
    struct DDS_QosProvider *(*create_provider)(const struct DDS_ProfileQosPolicy *policy);
    void (*delete_provider)(struct DDS_QosProvider *provider);
    /* Loads the profiles when they are not loaded (reload FALSE) or reads every source again. */
    DDS_ReturnCode_t (*load_profiles)(struct DDS_QosProvider *provider, DDS_Boolean reload);
    DDS_ReturnCode_t (*unload_profiles)(struct DDS_QosProvider *provider);
    DDS_Boolean (*are_profiles_loaded)(struct DDS_QosProvider *provider);
    /* Where the next load looks for profiles. */
    void (*set_profile_policy)(struct DDS_QosProvider *provider, const struct DDS_ProfileQosPolicy *policy);
    /* The loaded tree (the builtin documents parsed into it first when they still wait). */
    struct VOXXMLObject *(*get_xml_root)(struct DDS_QosProvider *provider);

    /* The provider's default library and profile. */
    DDS_ReturnCode_t (*set_default_library)(struct DDS_QosProvider *provider, const char *library_name);
    DDS_ReturnCode_t (*set_default_profile)(struct DDS_QosProvider *provider, const char *library_name,
                                            const char *profile_name);
    const char *(*get_default_library)(struct DDS_QosProvider *provider);
    const char *(*get_default_profile)(struct DDS_QosProvider *provider);
    const char *(*get_default_profile_library)(struct DDS_QosProvider *provider);

    /* A library, or a profile (or QoS element) of a library, of the loaded documents; NULL when absent. */
    struct VOXXMLObject *(*lookup_library)(struct DDS_QosProvider *provider, const char *library_name);
    struct VOXXMLObject *(*lookup_object)(struct DDS_QosProvider *provider, const char *library_name,
                                          const char *object_name);

    /* The participant QoS an object of the tree stands for (a profile's participant element, a
     * participant_qos element, else the built-in default), of a profile by name, and of the
     * documents' default QoS element (NO_DATA, qos unchanged, when there is none). */
    DDS_ReturnCode_t (*participant_qos_of_object)(struct VOXXMLObject *object, struct DDS_DomainParticipantQos *qos);
    DDS_ReturnCode_t (*get_participant_qos)(struct DDS_QosProvider *provider, struct DDS_DomainParticipantQos *qos,
                                            const char *library_name, const char *profile_name);
    DDS_ReturnCode_t (*get_default_participant_qos)(struct DDS_QosProvider *provider,
                                                    struct DDS_DomainParticipantQos *qos);
    /* The QoS of one entity kind from a profile, into an initialized record; topic_name (NULL:
     * none) picks the profile's elements whose topic filter matches it. */
    DDS_ReturnCode_t (*get_topic_qos)(struct DDS_QosProvider *provider, struct DDS_TopicQos *qos,
                                      const char *library_name, const char *profile_name, const char *topic_name);
    DDS_ReturnCode_t (*get_publisher_qos)(struct DDS_QosProvider *provider, struct DDS_PublisherQos *qos,
                                          const char *library_name, const char *profile_name);
    DDS_ReturnCode_t (*get_subscriber_qos)(struct DDS_QosProvider *provider, struct DDS_SubscriberQos *qos,
                                           const char *library_name, const char *profile_name);
    DDS_ReturnCode_t (*get_datawriter_qos)(struct DDS_QosProvider *provider, struct DDS_DataWriterQos *qos,
                                           const char *library_name, const char *profile_name,
                                           const char *topic_name);
    DDS_ReturnCode_t (*get_datareader_qos)(struct DDS_QosProvider *provider, struct DDS_DataReaderQos *qos,
                                           const char *library_name, const char *profile_name,
                                           const char *topic_name);
    /* Applies the default participant-factory profile's entity factory, logging and monitoring
     * policies to the factory QoS; the factory mutex is held. */
    DDS_ReturnCode_t (*reset_factory_qos)(DDS_DomainParticipantFactory *factory);

    /* The factory's XML plug-in (NULL on failure) and the type supports registered at the factory
     * that it keeps: adding one, the register function of a type name (or NULL), removing them all. */
    struct DDS_FactoryXmlPlugin *(*create_xml_plugin)(DDS_DomainParticipantFactory *factory);
    void (*delete_xml_plugin)(struct DDS_FactoryXmlPlugin *plugin);
    DDS_ReturnCode_t (*add_user_type)(struct DDS_FactoryXmlPlugin *plugin,
                                      DDS_DomainParticipantFactory_RegisterTypeFunction register_type_function,
                                      const char *type_name);
    DDS_DomainParticipantFactory_RegisterTypeFunction (*find_user_type)(struct DDS_FactoryXmlPlugin *plugin,
                                                                        const char *type_name);
    void (*remove_user_types)(struct DDS_FactoryXmlPlugin *plugin);
};

/* Installs the provider's operations (once, when the library loads). */
DDSCDllExport void DDS_DomainParticipantFactory_set_profile_supportI(
        const struct DDS_DomainParticipantFactoryProfileSupport *support);
/* The installed operations; NULL while none are. */
DDSCDllExport const struct DDS_DomainParticipantFactoryProfileSupport *DDS_DomainParticipantFactory_get_profile_supportI(
        void);

DDS_EXTERN_C_END

#endif
