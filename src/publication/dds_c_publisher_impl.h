/* The record behind every publisher handle and the publisher internals that the participant and
 * the data writers call.
 *
 * The record lives in the user-object area of the core writer group (the core allocates it
 * zero-filled and frees it after DDS_Publisher_finalizeI); it begins with the entity head. The
 * head's status condition is carried by a core entity of the publisher's own, because a group
 * does not have one. */
#ifndef redevadi_publication_dds_c_publisher_impl_h
#define redevadi_publication_dds_c_publisher_impl_h

#include "redevadi/publication/dds_c_publisher.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/qos/dds_c_qos_user_object.h"
#include "domain/dds_c_entity_impl.h"

struct ZIZOWorker;
struct ZIZOExclusiveArea;
struct DAVEPsGroup;
struct DAVEPsGroupProperty;
struct DAVEPsGroupIterator;
struct DAVEEntity;
struct DAVEPsListener;
struct DDS_MonitoringListener;

struct DDS_PublisherImpl {
    struct DDS_EntityImpl entity;                          /* first: a publisher is an entity */
    struct DDS_DataWriterQos default_datawriter_qos;
    struct DDS_ExclusiveAreaQosPolicy exclusive_area_qos;  /* fixed at creation */
    DDS_Boolean vendor_specific_entity;                    /* fixed at creation */
    DDS_Boolean disable_asynchronous_write;                /* fixed at creation */
    DDS_Boolean initialized;                               /* TRUE once creation finished */
    char *default_datawriter_qos_profile;
    char *default_datawriter_qos_library;
    DDS_Boolean default_datawriter_qos_from_profile;
    char *default_library_name;                            /* NULL: the participant's */
    char *default_profile_name;                            /* NULL: the participant's */
    char *default_profile_library_name;                    /* library of default_profile_name */
    struct DAVEPsGroup *presentation_group;
    struct DAVEEntity *status_entity;                      /* carries the status condition */
    struct DDS_PublisherListener listener;                 /* copy of the installed listener */
    const struct DDS_MonitoringListener *monitoring_listener;
};

DDS_EXTERN_C_BEGIN

/* Builds a disabled publisher in a new core writer group. The QoS is resolved and checked by the
 * caller. *need_enable (may be NULL): TRUE when the publisher is to be enabled now. group_kind 0:
 * 0x48 for a vendor-specific QoS, else 0x08. NULL (logged) on failure, nothing left behind. */
DDSCDllExport DDS_Publisher *DDS_Publisher_createI(DDS_Boolean *need_enable, DDS_DomainParticipant *participant,
                                                   const struct DDS_PublisherQos *qos, DDS_Boolean vendor_specific,
                                                   const struct DDS_PublisherListener *listener, DDS_StatusMask mask,
                                                   DDS_Long group_kind,
                                                   const struct DDS_MonitoringListener *monitoring_listener,
                                                   struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_enableI(DDS_Entity *self);
/* Destroys the core group (and so the record); OK for NULL; the core's refusal (writers left)
 * mapped. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_destroyI(DDS_Publisher *self);
/* The finalize hook of writer groups: releases what the record owns. */
DDSCDllExport void DDS_Publisher_finalizeI(void *data, void *record, void *group);
DDSCDllExport DDS_Boolean DDS_Publisher_is_enabledI(DDS_Entity *self);
DDSCDllExport DDS_StatusMask DDS_Publisher_get_status_changesI(DDS_Entity *self);
DDSCDllExport DDS_InstanceHandle_t DDS_Publisher_get_instance_handleI(DDS_Entity *self);
DDSCDllExport DDS_Long DDS_Publisher_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_Publisher_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport struct DAVEPsGroup *DDS_Publisher_get_presentation_publisherI(DDS_Publisher *self);
DDSCDllExport DDS_Boolean DDS_Publisher_isInitialized(DDS_Publisher *self);
DDSCDllExport DDS_Boolean DDS_Publisher_is_implicitI(DDS_Publisher *self);
DDSCDllExport DDS_Boolean DDS_Publisher_get_disable_asynchronous_writeI(DDS_Publisher *self);
/* The publisher's record in a core group's user-object area (NULL for NULL). */
DDSCDllExport DDS_Publisher *DDS_Publisher_get_facadeI(struct DAVEPsGroup *group);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_set_listenerI(DDS_Publisher *self,
                                                           const struct DDS_PublisherListener *listener,
                                                           DDS_StatusMask mask, DDS_Boolean warn_if_empty);
/* A disabled writer made with every check of creation; *need_enable (may be NULL): TRUE when it is
 * to be enabled now. NULL (logged) on refusal. */
DDSCDllExport DDS_DataWriter *DDS_Publisher_create_datawriter_disabledI(DDS_Publisher *self, DDS_Boolean *need_enable,
                                                                       DDS_Topic *topic,
                                                                       const struct DDS_DataWriterQos *qos,
                                                                       const struct DDS_DataWriterListener *listener,
                                                                       DDS_StatusMask mask);
/* Iteration over every writer of the publisher's core group (meta writers included): begin (with
 * the count, which may be NULL), next until NULL (*result OK at the end), end after every begin. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_begin_get_datawritersI(DDS_Publisher *self,
                                                                   struct DAVEPsGroupIterator **iterator,
                                                                   DDS_Long *count);
DDSCDllExport DDS_DataWriter *DDS_Publisher_get_next_writerI(DDS_Publisher *self, DDS_ReturnCode_t *result,
                                                            struct DAVEPsGroupIterator *iterator);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_end_get_datawritersI(DDS_Publisher *self,
                                                                 struct DAVEPsGroupIterator *iterator);
/* A writer on the topic of that name (made and enabled when the participant has none), and its
 * deletion together with the topic; function_name and description only name them in log lines. */
DDSCDllExport DDS_DataWriter *DDS_Publisher_assert_topic_and_create_datawriterI(
        DDS_Publisher *self, const char *function_name, const char *description, const char *topic_name,
        const char *type_name, const struct DDS_DataWriterQos *qos, const struct DDS_DataWriterListener *listener,
        DDS_StatusMask mask);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_release_topic_and_delete_datawriterI(DDS_Publisher *self,
                                                                                 const char *function_name,
                                                                                 const char *description,
                                                                                 DDS_DataWriter *writer);
/* Copies the stored listener (no hook). */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_get_listenerXI(DDS_Publisher *self,
                                                            struct DDS_PublisherListener *listener);
/* Destroys the core group of a publisher (OK for a NULL group); the core refuses a group that
 * still has writers (its reason mapped). */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_delete_presentation_publisher(DDS_DomainParticipant *participant,
                                                                           struct DAVEPsGroup *group);
/* The table handed to the core for a publisher with a listener, and its address. */
extern DDSCDllVariable const struct DAVEPsListener DDS_Publisher_PRESENTATION_LISTENER;
DDSCDllExport const struct DAVEPsListener *DDS_Publisher_get_presentation_listener(void);
/* The stored listener of the writer's publisher (no hook). */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_get_publisher_listener(DDS_DataWriter *writer,
                                                                    struct DDS_PublisherListener *listener);

/* The QoS as the core group's settings (partition, group data and names lent from the QoS) and
 * back. */
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_to_group_propertyI(const struct DDS_PublisherQos *qos,
                                                                  DDS_Boolean vendor_specific,
                                                                  struct DAVEPsGroupProperty *property);
DDSCDllExport DDS_ReturnCode_t DDS_PublisherQos_from_group_propertyI(struct DDS_PublisherQos *qos,
                                                                    const struct DAVEPsGroupProperty *property);
/* The participant's current default publisher and data writer QoS (into initialized records). */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_participant_default_qosI(DDS_DomainParticipant *participant,
                                                                      struct DDS_PublisherQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_participant_default_datawriter_qosI(DDS_DomainParticipant *participant,
                                                                                 struct DDS_DataWriterQos *qos);

/* The participant's binding of its default writer QoS to a profile, copied into a new publisher;
 * and the release of the publisher's profile names. */
DDSCDllExport DDS_ReturnCode_t DDS_Publisher_inherit_default_profileI(DDS_Publisher *self);
DDSCDllExport void DDS_Publisher_finalize_profilesI(DDS_Publisher *self);

/* ---- The participant's side -------------------------------------------------------------------- */

DDSCDllExport DDS_Publisher *DDS_DomainParticipant_create_publisher_disabledI(
        DDS_DomainParticipant *self, DDS_Boolean *need_enable, const struct DDS_PublisherQos *qos,
        const struct DDS_PublisherListener *listener, DDS_StatusMask mask);
/* The implicit publisher without enabling it; made (under the table area) when `create` is set
 * and there is none. */
DDSCDllExport DDS_Publisher *DDS_DomainParticipant_get_implicit_publisherI(DDS_DomainParticipant *self,
                                                                           DDS_Boolean *created,
                                                                           DDS_Boolean *need_enable,
                                                                           DDS_Boolean create);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_implicit_publisherI(DDS_DomainParticipant *self,
                                                                       DDS_Publisher *publisher);
DDSCDllExport void DDS_DomainParticipant_set_implicit_publisher_nullI(DDS_DomainParticipant *self);
/* Deletes every publisher with its writers, each through its own deletion (so that what the
 * writers hold in the core is released), before the core destroys what is left. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_publishersI(DDS_DomainParticipant *self);
/* Deletes the implicit publisher when there is one (participant destruction). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_implicit_publisherI(DDS_DomainParticipant *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_lock_all_groupsI(DDS_DomainParticipant *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_unlock_all_groupsI(DDS_DomainParticipant *self);
/* The number of the participant's user publishers (group kind 0) or user subscribers (kind 1);
 * 0 (logged) for a NULL participant, another kind or a participant without its service. */
DDSCDllExport DDS_Long DDS_DomainParticipant_get_user_group_countI(DDS_DomainParticipant *self, DDS_Long group_kind);

DDS_EXTERN_C_END

#endif
