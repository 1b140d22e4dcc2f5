/* The participant factory: the process-wide singleton through which conditions, wait sets and
 * entities reach the calling thread's worker and their exclusive areas, and which carries the
 * entity-listener hooks that entity operations call around their work. */
#ifndef redevadi_dds_c_domain_participant_factory_h
#define redevadi_dds_c_domain_participant_factory_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/domain/dds_c_domain_participant_factory_qos.h"

/* Hook kinds of the entity group: around DDS_Entity_enable on any entity. The before hook may
 * write a refusal into *result and returns a cookie that the after hook receives. */
typedef void *(*DDS_EntityListener_OnBeforeEnableFunction)(DDS_Entity *entity, DDS_ReturnCode_t *result,
                                                           void *listener_data);
typedef void (*DDS_EntityListener_OnAfterEnableFunction)(DDS_Entity *entity, DDS_ReturnCode_t result, void *cookie,
                                                         void *listener_data);

/* Number of hook slots before the entity group (participant, publisher, subscriber, data writer,
 * data reader and topic hooks). */
#define DDS_ENTITY_LISTENER_CONTAINED_HOOK_COUNT 60

struct DDS_EntityListenerEntityHooks {
    DDS_EntityListener_OnBeforeEnableFunction on_before_enable;
    DDS_EntityListener_OnAfterEnableFunction on_after_enable;
};

/* 62 hook slots (NULL: no hook) followed by the data every hook receives. */
struct DDS_EntityListener {
    void (*contained_hooks[DDS_ENTITY_LISTENER_CONTAINED_HOOK_COUNT])(void);
    struct DDS_EntityListenerEntityHooks entity;
    void *listener_data;
};

/* An application's function that registers one data type with a participant under a name. */
typedef DDS_ReturnCode_t (*DDS_DomainParticipantFactory_RegisterTypeFunction)(DDS_DomainParticipant *participant,
                                                                             const char *type_name);

DDS_EXTERN_C_BEGIN

/* The factory, created on first use under the process global lock; NULL when it cannot be. */
DDSCDllExport DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void);
/* Destroys the factory singleton and gives back its reference on the process globals. OK (also
 * without a factory); PRECONDITION_NOT_MET, the factory kept intact, while participants exist. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void);
/* Deep copy of the factory QoS into an initialized record. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos(DDS_DomainParticipantFactory *self,
                                                                   struct DDS_DomainParticipantFactoryQos *qos);
/* INCONSISTENT_POLICY for an inconsistent record; IMMUTABLE_POLICY for other resource limits once
 * the worker factory was used. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_qos(DDS_DomainParticipantFactory *self,
                                                                   const struct DDS_DomainParticipantFactoryQos *qos);
/* Records the function that registers the named type with participants made from an XML
 * configuration. ERROR when the name is registered already (the first registration stays). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_register_type_support(
        DDS_DomainParticipantFactory *self, DDS_DomainParticipantFactory_RegisterTypeFunction register_type_fcn,
        const char *type_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_register_type_supportI(
        DDS_DomainParticipantFactory *self, DDS_DomainParticipantFactory_RegisterTypeFunction register_type_fcn,
        const char *type_name);
/* Copies the whole record into the factory. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_set_entity_listener(
        DDS_DomainParticipantFactory *self, const struct DDS_EntityListener *listener);
/* The factory's own record (not a copy), or NULL for a NULL factory. */
DDSCDllExport struct DDS_EntityListener *DDS_DomainParticipantFactory_get_entity_listener(
        DDS_DomainParticipantFactory *self);
/* Releases what the calling thread holds in the middleware (its worker and activity context), for
 * a thread that stops using it while the core does not clean up at thread exit; with that cleanup
 * on (the default) it does nothing. BAD_PARAMETER for a NULL factory. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_unregister_thread(DDS_DomainParticipantFactory *self);

/* The QoS of one entity kind from a profile of the factory's documents (loaded on first need),
 * resolved under the factory's mutex; the _w_topic_name forms pick the elements whose topic
 * filter matches the topic name. */
struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_topic_qos_from_profile(
        DDS_DomainParticipantFactory *self, struct DDS_TopicQos *qos, const char *library_name,
        const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(
        DDS_DomainParticipantFactory *self, struct DDS_TopicQos *qos, const char *library_name,
        const char *profile_name, const char *topic_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_publisher_qos_from_profile(
        DDS_DomainParticipantFactory *self, struct DDS_PublisherQos *qos, const char *library_name,
        const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(
        DDS_DomainParticipantFactory *self, struct DDS_SubscriberQos *qos, const char *library_name,
        const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(
        DDS_DomainParticipantFactory *self, struct DDS_DataWriterQos *qos, const char *library_name,
        const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
        DDS_DomainParticipantFactory *self, struct DDS_DataWriterQos *qos, const char *library_name,
        const char *profile_name, const char *topic_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datareader_qos_from_profile(
        DDS_DomainParticipantFactory *self, struct DDS_DataReaderQos *qos, const char *library_name,
        const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
        DDS_DomainParticipantFactory *self, struct DDS_DataReaderQos *qos, const char *library_name,
        const char *profile_name, const char *topic_name);

DDS_EXTERN_C_END

#endif
