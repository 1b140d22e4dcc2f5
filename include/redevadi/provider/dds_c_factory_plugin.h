/* Participants and their entities from an XML application configuration: the factory's XML
 * plug-in with its replaceable table of creation functions, the proxy type supports through which
 * the types a configuration names are registered (an application's compiled type, a type defined
 * in the document as dynamic data, or none), entity full names ("publisher::writer") and the
 * entity-name helper. */
#ifndef redevadi_dds_c_factory_plugin_h
#define redevadi_dds_c_factory_plugin_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_config_params.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/provider/dds_c_qos_provider.h"
#include "redevadi/publication/dds_c_publication_seq.h"
#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/subscription/dds_c_subscription_seq.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "redevadi/topic/dds_c_topic.h"

/* Declares how entities described in an XML application configuration are created. The factory
   entry points take a configuration name, while the plug-in functions take XML elements and
   participant parameters, and creation goes through a table of function pointers that can be
   replaced as a whole. Types are registered through proxies, small objects pairing a register
   function with its user data, which the plug-in lists by participant handle and type name. A
   proxy therefore has to be known for a type name before a topic of that type can be created. The
   name helpers at the end read and write entity and role names in QoS structures. */
struct VOXCdrTypeCode;
struct DDS_DynamicDataTypeProperty_t;
struct DDS_PropertyQosPolicy;
struct DDS_EntityNameQosPolicy;
struct DDS_XMLParticipant;
struct DDS_XMLTopic;
struct DDS_XMLPublisher;
struct DDS_XMLSubscriber;
struct DDS_XMLDataWriter;
struct DDS_XMLDataReader;

/* ---- Proxy type supports ---- */

typedef struct DDS_ProxyTypeSupport DDS_ProxyTypeSupport;
/* The one signature shared by proxy kinds. user_data carries what a kind needs, and the proxy
   itself is passed too, so an implementation can reach its other members. The result is a DDS
   return code, not a Boolean. */
typedef DDS_ReturnCode_t (*DDS_ProxyTypeSupport_RegisterTypeFunction)(DDS_DomainParticipant *participant,
                                                                      const char *type_name, void *user_data,
                                                                      DDS_ProxyTypeSupport *proxy);
/* Gets only the user data, not the proxy, so whatever is needed to release it must be reachable
   from that pointer. It returns nothing and so cannot report a failure. */
typedef void (*DDS_ProxyTypeSupport_DeleteUserDataFunction)(void *user_data);
/* The application's register-type function of a compiled type. */
typedef DDS_ReturnCode_t (*DDS_ProxyTypeSupport_UserRegisterFunction)(DDS_DomainParticipant *participant,
                                                                      const char *type_name);

/* A hand-made virtual object: two function pointers and the data they work on. The three members
   belong together, because registerType and deleteUserData must both agree on what userData really
   points to; changing one alone makes the others misread it. */
struct DDS_ProxyTypeSupport {
    /* Called with the participant, the type name, this proxy's user data and the proxy itself.
       DDS_UserProxyTypeSupport_registerType and DDS_ProxyTypeSupport_noop_register_type both have
       this signature. */
    DDS_ProxyTypeSupport_RegisterTypeFunction registerType;
    /* The counterpart of registerType for the end of the proxy's life;
       DDS_UserProxyTypeSupport_deleteUserData has the matching signature. */
    DDS_ProxyTypeSupport_DeleteUserDataFunction deleteUserData;
    /* Untyped, so the compiler cannot check it against the two functions above. For a compiled
       type it stands for the application's register function, as the register_function parameter
       of DDS_UserProxyTypeSupport_registerType shows. */
    void *userData;
};

/* One entry of the plug-in's list: a type name registered, for one participant (DDS_HANDLE_NIL:
 * every participant), through a proxy. */
struct DDS_ProxyTypeSupportInfo {
    /* The links are stored in the entry itself, so an entry can be in one list at a time and must
       be unlinked before its memory is released. */
    void *list;
    struct DDS_ProxyTypeSupportInfo *next;
    struct DDS_ProxyTypeSupportInfo *prev;
    /* Held by value, although the functions taking a handle receive it by pointer, so the entry
       does not depend on the lifetime of the caller's handle. */
    DDS_InstanceHandle_t participantHandle;
    /* Together with participantHandle this is the key of an entry: the same type name can stand
       for different proxies in two participants. */
    char *registeredTypeName;
    /* Held by pointer, unlike the handle, so the proxy has to stay alive as long as the entry may
       be used to register the type. */
    DDS_ProxyTypeSupport *proxyTypeSupport;
};
typedef struct DDS_ProxyTypeSupportInfo DDS_ProxyTypeSupportInfo;

/* ---- The creation table ---- */

struct DDS_FactoryPluginSupport {
    /* The slots take no context argument. A replacement that needs state of its own must find it
       elsewhere, for example in a global or through the entity it is given. */
    DDS_DomainParticipant *(*createParticipant)(DDS_Long domain_id, const struct DDS_DomainParticipantQos *qos,
                                                const struct DDS_DomainParticipantListener *listener,
                                                DDS_StatusMask mask);
    /* Counterpart of createParticipant. Replace the two together when a replacement wraps
       participants or keeps records of them. Participants are the only entities with a delete slot
       in this table. */
    DDS_ReturnCode_t (*deleteParticipant)(DDS_DomainParticipant *participant);
    DDS_Publisher *(*createPublisher)(DDS_DomainParticipant *participant, const struct DDS_PublisherQos *qos,
                                      const struct DDS_PublisherListener *listener, DDS_StatusMask mask);
    /* Takes no QoS, listener or mask, unlike createPublisher, so settings meant for a publisher
       cannot be passed on this path. */
    DDS_Publisher *(*getImplicitPublisher)(DDS_DomainParticipant *participant);
    DDS_Subscriber *(*createSubscriber)(DDS_DomainParticipant *participant, const struct DDS_SubscriberQos *qos,
                                        const struct DDS_SubscriberListener *listener, DDS_StatusMask mask);
    DDS_Subscriber *(*getImplicitSubscriber)(DDS_DomainParticipant *participant);
    /* type_name must be a name already registered with this participant, which is the job of the
       proxy type supports; registration therefore comes before this call. */
    DDS_Topic *(*createTopic)(DDS_DomainParticipant *participant, const char *topic_name, const char *type_name,
                              const struct DDS_TopicQos *qos, const struct DDS_TopicListener *listener,
                              DDS_StatusMask mask);
    /* Needs the related topic as an argument, so that topic must be created first. The result is a
       DDS_TopicDescription, which createDatareader accepts and createDatawriter does not. */
    DDS_TopicDescription *(*createContentFilteredTopic)(DDS_DomainParticipant *participant, const char *name,
                                                        DDS_Topic *related_topic, const char *filter_expression,
                                                        const struct DDS_StringSeq *expression_parameters,
                                                        const char *filter_name);
    /* Takes a DDS_Topic, so a content-filtered topic cannot be passed here; filtering by topic
       exists on the reading side only. */
    DDS_DataWriter *(*createDatawriter)(DDS_Publisher *publisher, DDS_Topic *topic, const struct DDS_DataWriterQos *qos,
                                        const struct DDS_DataWriterListener *listener, DDS_StatusMask mask);
    /* Takes the more general DDS_TopicDescription, so that a reader can be attached to a plain
       topic or to the result of createContentFilteredTopic. */
    DDS_DataReader *(*createDatareader)(DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                        const struct DDS_DataReaderQos *qos,
                                        const struct DDS_DataReaderListener *listener, DDS_StatusMask mask);
    /* For types defined in the document: the proxy is built from a type code, with no application
       code involved. The signature equals that of the create member of DDS_DynamicDataProxyHooks. */
    DDS_ProxyTypeSupport *(*createDynamicDataProxyTypeSupport)(const struct VOXCdrTypeCode *type,
                                                               const struct DDS_DynamicDataTypeProperty_t *property);
    /* For compiled types. DDS_UserProxyTypeSupport_new and
       DDS_ProxyTypeSupport_create_noop_proxy_typesupport share this signature, so either can fill
       the slot. */
    DDS_ProxyTypeSupport *(*createUserProxyTypeSupport)(DDS_ProxyTypeSupport_UserRegisterFunction register_function);
};
typedef struct DDS_FactoryPluginSupport DDS_FactoryPluginSupport;

/* Opaque here: users of this header can hold a pointer to a plug-in but cannot allocate one, copy
   one or read its members, and must go through the functions below. */
typedef struct DDS_FactoryXmlPlugin DDS_FactoryXmlPlugin;

/* ---- Entity full names ---- */

#define DDS_ENTITY_FULL_NAME_BUFFER_SIZE 1540
/* Sizes the names array, so valid indexes are 0 to 2. The two-part name "publisher::writer" needs
   two of the three slots; a name of four parts cannot be held. */
#define DDS_ENTITY_FULL_NAME_MAX_LEVEL 3
/* Holds an entity name split into its parts. It has a fixed size, so it can live on the stack, but
   it must go through DDS_EntityFullName_initialize before the other functions use it. */
struct DDS_EntityFullName {
    /* Pointers, not character arrays. Assigning one structure to another copies the pointers only,
       so the names of the copy still refer to the storage the source used. */
    char *names[DDS_ENTITY_FULL_NAME_MAX_LEVEL];
    /* Room for 1540 characters including terminators. Being part of the structure, it makes each
       local variable of this type cost more than 1.5 KB of stack. */
    char buffer[DDS_ENTITY_FULL_NAME_BUFFER_SIZE];
    /* Bounded by DDS_ENTITY_FULL_NAME_MAX_LEVEL. Change it through DDS_EntityFullName_addName, so
       that it stays in step with names. */
    DDS_Long level;
};
typedef struct DDS_EntityFullName DDS_EntityFullName;

DDS_EXTERN_C_BEGIN

/* Entry points. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config(
        DDS_DomainParticipantFactory *self, const char *configuration_name);
/* The same request as above with explicit parameters; use this form when the configuration alone
   does not settle how the participant is to be created. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config_w_params(
        DDS_DomainParticipantFactory *self, const char *configuration_name,
        const struct DDS_DomainParticipantConfigParams_t *params);
/* Adds the QoS provider as an argument, so the caller chooses which provider's loaded documents
   the configuration name refers to. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_from_config_w_paramsI(
        DDS_DomainParticipantFactory *self, DDS_QosProvider *provider, const char *configuration_name,
        const struct DDS_DomainParticipantConfigParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_support_w_paramsI(
        DDS_DomainParticipantFactory *self, DDS_FactoryPluginSupport *support, DDS_Boolean allow_noop_user_proxy,
        DDS_Boolean allow_default_dynamic_data_proxy);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_supportI(
        DDS_DomainParticipantFactory *self, DDS_FactoryPluginSupport *support);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_factory_plugin_service_qosI(
        DDS_DomainParticipantFactory *self, DDS_Long kind);
/* Gives access to the factory's own plug-in, which is how the DDS_FactoryXmlPlugin functions are
   reached from a factory. */
DDSCDllExport DDS_FactoryXmlPlugin *DDS_DomainParticipantFactory_get_factory_xml_pluginI(
        DDS_DomainParticipantFactory *self);

/* The entities of a configuration created in an existing participant, publisher or subscriber. */
DDSCDllExport DDS_Topic *DDS_DomainParticipant_create_topic_from_config(DDS_DomainParticipant *self,
                                                                        const char *configuration_name);
/* The publishers (subscribers) an XML publisher (subscriber) element of a loaded application
 * configuration describes, as many as its multiplicity, each with its data writers (readers);
 * the created entities are put in the optional sequence. configuration_name is the element's
 * qualified name ("library::participant::publisher"). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_create_publishers_from_config(
        DDS_DomainParticipant *self, struct DDS_PublisherSeq *publishers, const char *configuration_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_create_subscribers_from_config(
        DDS_DomainParticipant *self, struct DDS_SubscriberSeq *subscribers, const char *configuration_name);
/* Starts from the participant, so no publisher is passed; contrast
   DDS_Publisher_create_datawriters_from_config, where the caller already holds the publisher. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_create_datawriters_from_config(
        DDS_DomainParticipant *self, struct DDS_DataWriterSeq *writers, const char *configuration_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_create_datareaders_from_config(
        DDS_DomainParticipant *self, struct DDS_DataReaderSeq *readers, const char *configuration_name);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_create_datawriters_from_config(DDS_Publisher *self,
                                                                            struct DDS_DataWriterSeq *writers,
                                                                            const char *configuration_name);
DDSCDllExport DDS_ReturnCode_t DDS_Subscriber_create_datareaders_from_config(DDS_Subscriber *self,
                                                                             struct DDS_DataReaderSeq *readers,
                                                                             const char *configuration_name);

/* The plug-in. */
DDSCDllExport DDS_FactoryXmlPlugin *DDS_FactoryXmlPlugin_new(DDS_DomainParticipantFactory *factory);
/* Release a plug-in made by DDS_FactoryXmlPlugin_new here and not with free, as its layout is
   private. */
DDSCDllExport void DDS_FactoryXmlPlugin_delete(DDS_FactoryXmlPlugin *plugin);
DDSCDllExport DDS_Boolean DDS_FactoryXmlPlugin_setFactoryPluginSupportI(DDS_FactoryXmlPlugin *plugin,
                                                                        DDS_FactoryPluginSupport *support,
                                                                        DDS_Boolean allow_noop_user_proxy,
                                                                        DDS_Boolean allow_default_dynamic_data_proxy);
DDSCDllExport DDS_ReturnCode_t DDS_FactoryXmlPlugin_setServiceQos(DDS_FactoryXmlPlugin *plugin, DDS_Long kind);
/* With create_entities false the caller asks for the participant alone and can create its contents
   later with the functions below. */
DDSCDllExport DDS_DomainParticipant *DDS_FactoryXmlPlugin_createParticipant(
        DDS_FactoryXmlPlugin *plugin, struct DDS_XMLParticipant *xml_participant,
        const struct DDS_DomainParticipantConfigParams_t *params, DDS_Boolean create_entities);
/* Takes the entity and role names directly and, unlike createParticipant, has no create_entities
   flag. */
DDSCDllExport DDS_DomainParticipant *DDS_FactoryXmlPlugin_createParticipantWithNameI(
        DDS_FactoryXmlPlugin *plugin, struct DDS_XMLParticipant *xml_participant,
        const struct DDS_DomainParticipantConfigParams_t *params, const char *entity_name, const char *role_name);
/* No size is passed for destination, so the caller must provide room for the base, the separator,
   the digits of the number and the terminator. */
DDSCDllExport void DDS_FactoryXmlPlugin_composeName(char *destination, const char *base, const char *separator,
                                                   DDS_Long number);
/* Takes the parameters alone, so it can be asked before any participant exists. */
DDSCDllExport DDS_Boolean DDS_FactoryXmlPlugin_isDomainEntityQosFromConfigurationRequired(
        const struct DDS_DomainParticipantConfigParams_t *params);
/* Looks up by the pair of handle and type name, so the handle must be the one the proxy was added
   for, or an entry that serves every participant must exist. */
DDSCDllExport DDS_ProxyTypeSupportInfo *DDS_FactoryXmlPlugin_lookProxyTypeSupportInfo(
        DDS_FactoryXmlPlugin *plugin, const DDS_InstanceHandle_t *participant_handle, const char *type_name);
DDSCDllExport DDS_ProxyTypeSupportInfo *DDS_FactoryXmlPlugin_addProxyTypeSupportInfo(
        DDS_FactoryXmlPlugin *plugin, const DDS_InstanceHandle_t *participant_handle, const char *type_name,
        DDS_ProxyTypeSupport *proxy);
/* Takes no participant, so the type is offered to all of them. Call it before creating a
   participant whose configuration uses the type name. */
DDSCDllExport DDS_ReturnCode_t DDS_FactoryXmlPlugin_addUserTypeInfo(
        DDS_FactoryXmlPlugin *plugin, DDS_ProxyTypeSupport_UserRegisterFunction register_type_function,
        const char *type_name);
DDSCDllExport DDS_Topic *DDS_FactoryXmlPlugin_assertTopic(DDS_FactoryXmlPlugin *plugin,
                                                          DDS_DomainParticipant *participant,
                                                          struct DDS_XMLParticipant *xml_participant,
                                                          struct DDS_XMLTopic *xml_topic,
                                                          const struct DDS_DomainParticipantConfigParams_t *params);
/* Pass create_writers false to get publishers without their writers. The same parameters are
   handed from call to call, so one set governs a whole participant. */
DDSCDllExport DDS_ReturnCode_t DDS_FactoryXmlPlugin_createPublishers(
        DDS_FactoryXmlPlugin *plugin, struct DDS_PublisherSeq *publishers, DDS_DomainParticipant *participant,
        struct DDS_XMLPublisher *xml_publisher, const struct DDS_DomainParticipantConfigParams_t *params,
        DDS_Boolean create_writers);
DDSCDllExport DDS_ReturnCode_t DDS_FactoryXmlPlugin_createSubscribers(
        DDS_FactoryXmlPlugin *plugin, struct DDS_SubscriberSeq *subscribers, DDS_DomainParticipant *participant,
        struct DDS_XMLSubscriber *xml_subscriber, const struct DDS_DomainParticipantConfigParams_t *params,
        DDS_Boolean create_readers);
DDSCDllExport DDS_ReturnCode_t DDS_FactoryXmlPlugin_createDataWriters(
        DDS_FactoryXmlPlugin *plugin, struct DDS_DataWriterSeq *writers, DDS_Publisher *publisher,
        struct DDS_XMLDataWriter *xml_writer, const struct DDS_DomainParticipantConfigParams_t *params);
DDSCDllExport DDS_ReturnCode_t DDS_FactoryXmlPlugin_createDataReaders(
        DDS_FactoryXmlPlugin *plugin, struct DDS_DataReaderSeq *readers, DDS_Subscriber *subscriber,
        struct DDS_XMLDataReader *xml_reader, const struct DDS_DomainParticipantConfigParams_t *params);
/* One call can yield several writers, which is why the entity names are a sequence while a single
   role name covers them all. */
DDSCDllExport DDS_ReturnCode_t DDS_FactoryXmlPlugin_createDataWritersWithNamesI(
        DDS_FactoryXmlPlugin *plugin, struct DDS_DataWriterSeq *writers, DDS_Publisher *publisher,
        struct DDS_XMLDataWriter *xml_writer, const struct DDS_DomainParticipantConfigParams_t *params,
        struct DDS_StringSeq *entity_names, const char *role_name);
DDSCDllExport DDS_ReturnCode_t DDS_FactoryXmlPlugin_createDataReadersWithNamesI(
        DDS_FactoryXmlPlugin *plugin, struct DDS_DataReaderSeq *readers, DDS_Subscriber *subscriber,
        struct DDS_XMLDataReader *xml_reader, const struct DDS_DomainParticipantConfigParams_t *params,
        struct DDS_StringSeq *entity_names, const char *role_name);

/* The default creation table: the library's own entity operations. */
DDSCDllExport DDS_DomainParticipant *DDS_FactoryPluginSupportC_createParticipant(
        DDS_Long domain_id, const struct DDS_DomainParticipantQos *qos,
        const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask);
/* This and the neighbouring functions match the slots of DDS_FactoryPluginSupport one for one. A
   custom table can start from these twelve and replace only some; changing a slot's signature
   means changing its function here too. */
DDSCDllExport DDS_ReturnCode_t DDS_FactoryPluginSupportC_deleteParticipant(DDS_DomainParticipant *participant);
DDSCDllExport DDS_Publisher *DDS_FactoryPluginSupportC_createPublisher(DDS_DomainParticipant *participant,
                                                                       const struct DDS_PublisherQos *qos,
                                                                       const struct DDS_PublisherListener *listener,
                                                                       DDS_StatusMask mask);
DDSCDllExport DDS_Publisher *DDS_FactoryPluginSupportC_getImplicitPublisher(DDS_DomainParticipant *participant);
DDSCDllExport DDS_Subscriber *DDS_FactoryPluginSupportC_createSubscriber(DDS_DomainParticipant *participant,
                                                                         const struct DDS_SubscriberQos *qos,
                                                                         const struct DDS_SubscriberListener *listener,
                                                                         DDS_StatusMask mask);
DDSCDllExport DDS_Subscriber *DDS_FactoryPluginSupportC_getImplicitSubscriber(DDS_DomainParticipant *participant);
DDSCDllExport DDS_Topic *DDS_FactoryPluginSupportC_createTopic(DDS_DomainParticipant *participant,
                                                               const char *topic_name, const char *type_name,
                                                               const struct DDS_TopicQos *qos,
                                                               const struct DDS_TopicListener *listener,
                                                               DDS_StatusMask mask);
DDSCDllExport DDS_TopicDescription *DDS_FactoryPluginSupportC_createContentFilteredTopic(
        DDS_DomainParticipant *participant, const char *name, DDS_Topic *related_topic, const char *filter_expression,
        const struct DDS_StringSeq *expression_parameters, const char *filter_name);
DDSCDllExport DDS_DataWriter *DDS_FactoryPluginSupportC_createDatawriter(DDS_Publisher *publisher, DDS_Topic *topic,
                                                                         const struct DDS_DataWriterQos *qos,
                                                                         const struct DDS_DataWriterListener *listener,
                                                                         DDS_StatusMask mask);
DDSCDllExport DDS_DataReader *DDS_FactoryPluginSupportC_createDatareader(DDS_Subscriber *subscriber,
                                                                         DDS_TopicDescription *topic,
                                                                         const struct DDS_DataReaderQos *qos,
                                                                         const struct DDS_DataReaderListener *listener,
                                                                         DDS_StatusMask mask);
/* The proxy comes from the module behind DDS_DynamicDataProxyHooks, so the hooks must be installed
   before this is used. */
DDSCDllExport DDS_ProxyTypeSupport *DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport(
        const struct VOXCdrTypeCode *type, const struct DDS_DynamicDataTypeProperty_t *property);
DDSCDllExport DDS_ProxyTypeSupport *DDS_FactoryPluginSupportC_createUserProxyTypeSupport(
        DDS_ProxyTypeSupport_UserRegisterFunction register_function);
/* The dynamic-data proxy and its type-support property are made by the module that owns
 * dynamic-data type supports, which installs these when the library loads. new_xml_property makes
 * the property of a type defined in XML: the default with the given minimum serialized buffer
 * size (DDS_LENGTH_UNLIMITED: unchanged) and trim-to-size setting. */
struct DDS_DynamicDataProxyHooks {
    DDS_ProxyTypeSupport *(*create)(const struct VOXCdrTypeCode *type,
                                    const struct DDS_DynamicDataTypeProperty_t *property);
    /* Returns an object that has to be released with delete_property from the same hooks, not with
       free, since its type is only declared in this header. */
    struct DDS_DynamicDataTypeProperty_t *(*new_xml_property)(DDS_Long min_size, DDS_Boolean trim_to_size);
    void (*delete_property)(struct DDS_DynamicDataTypeProperty_t *property);
};
/* Passes the three hooks as one structure, so that a property is made and released by the same
   module. */
DDSCDllExport void DDS_FactoryPluginSupport_set_dynamic_data_proxy_hooksI(const struct DDS_DynamicDataProxyHooks *hooks);
DDSCDllExport const struct DDS_DynamicDataProxyHooks *DDS_FactoryPluginSupport_get_dynamic_data_proxy_hooksI(void);

/* Proxy type supports. */
DDSCDllExport DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_new(void);
DDSCDllExport DDS_Boolean DDS_ProxyTypeSupport_initialize(DDS_ProxyTypeSupport *proxy);
/* Pairs with initialize for a proxy whose memory the caller manages; new pairs with delete. Mixing
   the pairs would leak the object or release memory that was not allocated. */
DDSCDllExport void DDS_ProxyTypeSupport_finalize(DDS_ProxyTypeSupport *proxy);
DDSCDllExport void DDS_ProxyTypeSupport_delete(DDS_ProxyTypeSupport *proxy);
/* The caller supplies only three of the four arguments registerType needs; the fourth, the user
   data, is in the proxy. */
DDSCDllExport DDS_ReturnCode_t DDS_ProxyTypeSupport_registerType(DDS_ProxyTypeSupport *proxy,
                                                                 DDS_DomainParticipant *participant,
                                                                 const char *type_name);
DDSCDllExport DDS_ProxyTypeSupport *DDS_UserProxyTypeSupport_new(
        DDS_ProxyTypeSupport_UserRegisterFunction register_function);
DDSCDllExport DDS_Boolean DDS_UserProxyTypeSupport_initialize(DDS_ProxyTypeSupport *proxy,
                                                              DDS_ProxyTypeSupport_UserRegisterFunction register_function);
/* Receives the application's function as an untyped pointer, which must be converted back to
   DDS_ProxyTypeSupport_UserRegisterFunction before it is called. The conversion must match the
   type it was stored from. */
DDSCDllExport DDS_ReturnCode_t DDS_UserProxyTypeSupport_registerType(DDS_DomainParticipant *participant,
                                                                     const char *type_name, void *register_function,
                                                                     DDS_ProxyTypeSupport *proxy);
DDSCDllExport void DDS_UserProxyTypeSupport_deleteUserData(void *user_data);
/* The argument exists only so that the signature fits the createUserProxyTypeSupport slot. */
DDSCDllExport DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_create_noop_proxy_typesupport(
        DDS_ProxyTypeSupport_UserRegisterFunction ignored);
/* Has the registerType signature so that it can be put in a proxy. Where it is used, the type has
   to be registered by some other means before a topic needs it. */
DDSCDllExport DDS_ReturnCode_t DDS_ProxyTypeSupport_noop_register_type(DDS_DomainParticipant *participant,
                                                                       const char *type_name, void *user_data,
                                                                       DDS_ProxyTypeSupport *proxy);
DDSCDllExport DDS_ProxyTypeSupportInfo *DDS_ProxyTypeSupportInfo_newWithParticipantHandle(
        const DDS_InstanceHandle_t *participant_handle, const char *type_name, DDS_ProxyTypeSupport *proxy);
/* Without a handle argument the entry cannot be tied to one participant; use the form above for
   that. */
DDSCDllExport DDS_ProxyTypeSupportInfo *DDS_ProxyTypeSupportInfo_new(const char *type_name,
                                                                     DDS_ProxyTypeSupport *proxy);
DDSCDllExport DDS_Boolean DDS_ProxyTypeSupportInfo_initialize(DDS_ProxyTypeSupportInfo *record,
                                                              const DDS_InstanceHandle_t *participant_handle,
                                                              const char *type_name, DDS_ProxyTypeSupport *proxy);
DDSCDllExport void DDS_ProxyTypeSupportInfo_finalize(DDS_ProxyTypeSupportInfo *record);
DDSCDllExport void DDS_ProxyTypeSupportInfo_delete(DDS_ProxyTypeSupportInfo *record);

/* Entity full names and the entity-name helper. */
DDSCDllExport DDS_ReturnCode_t DDS_EntityFullName_initialize(DDS_EntityFullName *full_name);
DDSCDllExport void DDS_EntityFullName_finalize(DDS_EntityFullName *full_name);
DDSCDllExport DDS_Long DDS_EntityFullName_getLevel(const DDS_EntityFullName *full_name);
/* index counts from 0 and belongs below the level: for "publisher::writer", 0 is the publisher
   part and 1 the writer part. */
DDSCDllExport const char *DDS_EntityFullName_getName(const DDS_EntityFullName *full_name, DDS_Long index);
/* Check the result: both the number of parts and the characters they share are limited, so a name
   may not fit. */
DDSCDllExport DDS_Boolean DDS_EntityFullName_addName(DDS_EntityFullName *full_name, const char *text);
DDSCDllExport DDS_Boolean DDS_EntityNameHelper_toEntityFullName(DDS_EntityFullName *full_name, const char *text);
/* The reverse of toEntityFullName, joining the parts again. No size is passed, so destination must
   be large enough for the parts, their separators and the terminator. */
DDSCDllExport void DDS_EntityNameHelper_toFormattedFullEntityName(char *destination,
                                                                  const DDS_EntityFullName *full_name);
DDSCDllExport DDS_ReturnCode_t DDS_EntityNameHelper_setEntityNameInEntityNameQosPolicyI(
        struct DDS_EntityNameQosPolicy *policy, const char *name);
DDSCDllExport DDS_ReturnCode_t DDS_EntityNameHelper_setEntityRoleNameInEntityNameQosPolicyI(
        struct DDS_EntityNameQosPolicy *policy, const char *role_name);
/* The string is read-only for the caller. Copy it if it is needed after the policy is changed or
   finalized. */
DDSCDllExport const char *DDS_EntityNameHelper_getEntityNameInEntityNameQosPolicyI(
        const struct DDS_EntityNameQosPolicy *policy);
DDSCDllExport const char *DDS_EntityNameHelper_getEntityRoleNameInEntityNameQosPolicyI(
        const struct DDS_EntityNameQosPolicy *policy);
/* Works on a property list instead of the entity-name policy, for QoS where the name travels as a
   property. There is no role-name counterpart for this form. */
DDSCDllExport DDS_ReturnCode_t DDS_EntityNameHelper_setEntityNameInPropertyI(struct DDS_PropertyQosPolicy *policy,
                                                                            const char *name);
DDSCDllExport const char *DDS_EntityNameHelper_getEntityNameInPropertyI(const struct DDS_PropertyQosPolicy *policy);

/* Declares four functions per entity kind. With DataWriter and DDS_DataWriterQos the first becomes
   DDS_EntityNameHelper_setDataWriterEntityName(struct DDS_DataWriterQos *qos, const char *name).
   KIND and QOS are separate arguments because they do not always correspond: Participant goes with
   DDS_DomainParticipantQos. */
#define DDS_ENTITY_NAME_HELPER_DECLARE(KIND, QOS)                                                                  \
    DDSCDllExport DDS_ReturnCode_t DDS_EntityNameHelper_set##KIND##EntityName(struct QOS *qos, const char *name);  \
    DDSCDllExport DDS_ReturnCode_t DDS_EntityNameHelper_set##KIND##EntityRoleName(struct QOS *qos,                 \
                                                                                 const char *role_name);          \
    DDSCDllExport const char *DDS_EntityNameHelper_get##KIND##EntityName(const struct QOS *qos);                   \
    DDSCDllExport const char *DDS_EntityNameHelper_get##KIND##EntityRoleName(const struct QOS *qos);
/* The expansion already ends in a semicolon, so none is written here. The five uses declare twenty
   functions; a text search for a full name such as DDS_EntityNameHelper_getPublisherEntityName
   finds nothing in this header. */
DDS_ENTITY_NAME_HELPER_DECLARE(DataWriter, DDS_DataWriterQos)
DDS_ENTITY_NAME_HELPER_DECLARE(DataReader, DDS_DataReaderQos)
DDS_ENTITY_NAME_HELPER_DECLARE(Publisher, DDS_PublisherQos)
DDS_ENTITY_NAME_HELPER_DECLARE(Subscriber, DDS_SubscriberQos)
DDS_ENTITY_NAME_HELPER_DECLARE(Participant, DDS_DomainParticipantQos)
#undef DDS_ENTITY_NAME_HELPER_DECLARE

DDS_EXTERN_C_END

#endif
