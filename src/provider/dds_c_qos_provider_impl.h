/* The QoS provider's record and the operations the library uses inside: the loaded tree, name
 * look-ups and the QoS of a profile for one entity kind. */
#ifndef redevadi_domain_dds_c_qos_provider_impl_h
#define redevadi_domain_dds_c_qos_provider_impl_h

#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/provider/dds_c_qos_provider.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_qos_object.h"

struct DDS_QosProvider {
    struct DDS_ProfileQosPolicy profile_policy;
    struct DDS_XMLParser *parser;
    DDS_XMLObject *root;
    /* The builtin documents belong to the tree but are not parsed yet: they are parsed into it
     * when something first reads the tree (they mark no default profile, so the default look-ups
     * need not wait for them). root then holds the documents read so far without them (NULL when
     * there are none), each of which names nothing of theirs; a look-up of a name that cannot be
     * theirs is answered from it. */
    DDS_Boolean builtin_unparsed;
    /* The texts of the documents in root while the builtin documents wait, and the trees that a
     * tree with the builtin documents replaced (NULL until needed). */
    struct DDS_QosProviderDeferred *deferred;
    char *default_library_name;
    char *default_profile_library_name;
    char *default_profile_name;
};

DDS_EXTERN_C_BEGIN

/* A provider record the caller owns: initialize copies the policy and holds nothing loaded;
 * finalize unloads the profiles and releases the parser, the default names and the policy. */
DDSCDllExport DDS_Boolean DDS_QosProvider_initialize(DDS_QosProvider *self, const struct DDS_ProfileQosPolicy *profile);
DDSCDllExport void DDS_QosProvider_finalize(DDS_QosProvider *self);

/* The loaded tree; the builtin documents are parsed into it first if they are still waiting. */
DDSCDllExport DDS_XMLObject *DDS_QosProvider_get_xml_root(DDS_QosProvider *self);
/* Whether the tree holds nothing but the builtin documents, not parsed yet: nothing in it is
 * marked as a default. */
DDSCDllExport DDS_Boolean DDS_QosProvider_holds_unparsed_builtin_onlyI(DDS_QosProvider *self);
/* The tree to search for what a document marks as a default: the loaded tree, without the
 * builtin documents while they wait (they mark nothing); NULL when there is none. */
DDSCDllExport DDS_XMLObject *DDS_QosProvider_get_xml_root_for_defaultsI(DDS_QosProvider *self);
/* The tree in which `name` (a "::" path from the root) is looked up: the loaded tree, without
 * the waiting builtin documents when the name cannot be one of theirs. */
DDSCDllExport DDS_XMLObject *DDS_QosProvider_get_xml_root_for_nameI(DDS_QosProvider *self, const char *name);
DDSCDllExport DDS_XMLObject *DDS_QosProvider_get_default_qos_profileI(DDS_QosProvider *self);
DDSCDllExport DDS_XMLObject *DDS_QosProvider_lookup_libraryI(DDS_QosProvider *self, const char *library_name);
DDSCDllExport DDS_XMLObject *DDS_QosProvider_lookup_objectI(DDS_QosProvider *self, const char *library_name,
                                                            const char *object_name);
DDSCDllExport DDS_XMLObject *DDS_QosProvider_lookup_object_from_profileI(DDS_QosProvider *self,
                                                                         const char *library_name,
                                                                         const char *profile_name);
/* The QoS of kind K that a library and profile name designate (NULL names: the defaults), for a
 * topic name (NULL: none). An element of another kind gives the defaults. */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_qos_from_profileI(DDS_QosProvider *self, DDS_XMLQosKind kind,
                                                                     struct DDS_XMLQosPayload *qos,
                                                                     const char *library_name,
                                                                     const char *profile_name,
                                                                     const char *topic_name);

/* The participant QoS of a resolved QoS element: the built-in default with the element's
 * participant policies over it (its properties asserted over the default ones). qos is an
 * initialized record; it is changed only on success. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_from_xml_payloadI(struct DDS_DomainParticipantQos *qos,
                                                                         const struct DDS_XMLQosPayload *payload);
/* The participant QoS an XML object stands for: a qos_profile gives its resolved participant
 * element, a participant_qos element its own QoS, anything else (or a profile without one) the
 * built-in default. */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_participant_qos_of_objectI(DDS_XMLObject *object,
                                                                          struct DDS_DomainParticipantQos *qos);
/* The participant QoS of the loaded documents' default QoS element (is_default_qos);
 * DDS_RETCODE_NO_DATA, with qos unchanged, when there is none or it gives no participant QoS. */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_default_participant_qosI(DDS_QosProvider *self,
                                                                           struct DDS_DomainParticipantQos *qos);

/* The record of a resolved QoS element of the matching kind: the kind's built-in default with the
 * element's policies over it. qos is an initialized record; it is changed only on success. */
struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;
DDSCDllExport DDS_ReturnCode_t DDS_TopicQos_from_xml_payloadI(struct DDS_TopicQos *qos,
                                                             const struct DDS_XMLQosPayload *payload);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_from_xml_payloadI(struct DDS_PublisherQos *qos,
                                                                 const struct DDS_XMLQosPayload *payload);
DDSCDllExport DDS_ReturnCode_t DDS_SubscriberQos_from_xml_payloadI(struct DDS_SubscriberQos *qos,
                                                                  const struct DDS_XMLQosPayload *payload);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_from_xml_payloadI(struct DDS_DataWriterQos *qos,
                                                                  const struct DDS_XMLQosPayload *payload);
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_from_xml_payloadI(struct DDS_DataReaderQos *qos,
                                                                  const struct DDS_XMLQosPayload *payload);

/* Which policies the default participant-factory profile sets: three 32-bit flags. */
struct DDS_XMLQosSetFlags {
    DDS_Long entity_factory;
    DDS_Long logging;
    DDS_Long monitoring;
};
typedef struct DDS_XMLQosSetFlags DDS_XMLQosSetFlags;

DDSCDllExport struct DDS_XMLParser *DDS_QosProvider_get_xml_parser(DDS_QosProvider *self);
/* Whether a tag is one of the type definitions a type library holds. */
DDSCDllExport DDS_Boolean DDS_QosProvider_is_type_tagI(const char *tag);
/* The participant-factory QoS of the default participant-factory profile (else of the default QoS
 * element), or NULL; the record belongs to the loaded documents (made once, freed with them).
 * set_flags may be NULL. */
DDSCDllExport const struct DDS_DomainParticipantFactoryQos *DDS_QosProvider_get_default_participant_factory_qos(
        DDS_QosProvider *self, struct DDS_XMLQosSetFlags *set_flags);
/* Takes an element with its subtree out of the tree (the root is refused). */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_unload_xml_elementI(DDS_QosProvider *self, DDS_XMLObject *element);

/* The profile sources one at a time, into the provider's tree. */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_builtin_profilesI(DDS_QosProvider *self, DDS_XMLObject **root);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_resource_dirI(DDS_QosProvider *self);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_env_varI(DDS_QosProvider *self);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_current_dirI(DDS_QosProvider *self);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_policyI(DDS_QosProvider *self);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_listI(DDS_QosProvider *self, const char *url_list);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_sequenceI(DDS_QosProvider *self,
                                                                                struct DDS_StringSeq *urls);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_url_groupI(DDS_QosProvider *self, const char *group);
/* found becomes 1 once the URL names something that exists. */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_urlI(DDS_QosProvider *self, DDS_Long *found,
                                                                       const char *url);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profiles_from_string_sequenceI(DDS_QosProvider *self,
                                                                                   struct DDS_StringSeq *strings);

/* Applies the default participant-factory profile's entity factory, logging and monitoring
 * policies to the factory QoS; the factory mutex is held. */
struct DDS_DomainParticipantFactoryImpl;
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_reset_default_qosI(
        struct DDS_DomainParticipantFactoryImpl *self);

/* The factory XML plug-in's user type supports (registered for every participant): the register
 * function of a type name, or NULL; removing them all. Called with the factory mutex held. */
struct DDS_FactoryXmlPlugin;
DDSCDllExport DDS_DomainParticipantFactory_RegisterTypeFunction DDS_FactoryXmlPlugin_findUserRegisterFunctionI(
        struct DDS_FactoryXmlPlugin *plugin, const char *type_name);
DDSCDllExport void DDS_FactoryXmlPlugin_removeUserTypeInfosI(struct DDS_FactoryXmlPlugin *plugin);

DDS_EXTERN_C_END

#ifdef __cplusplus
namespace redevadi::provider {
/* DDS_QosProvider_get_qos_from_profileI for the getter `function`, which its lines name. */
DDS_ReturnCode_t qosFromProfile(const char *function, DDS_QosProvider *self, DDS_XMLQosKind kind,
                                struct DDS_XMLQosPayload *qos, const char *library_name, const char *profile_name,
                                const char *topic_name);
}  // namespace redevadi::provider
#endif

#endif
