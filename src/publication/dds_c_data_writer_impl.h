/* The record behind every data writer handle and the writer internals the publisher, the
 * listeners and the typed writers call.
 *
 * The record lives in the user-object area of the core writer endpoint (the core allocates it
 * zero-filled and frees it after DDS_DataWriter_finalizeI); it begins with the entity head. */
#ifndef redevadi_publication_dds_c_data_writer_impl_h
#define redevadi_publication_dds_c_data_writer_impl_h

#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "domain/dds_c_entity_impl.h"
#include "publication/dds_c_data_writer_listener_impl.h"

struct ZIZOWorker;
struct DAVEPsEndpoint;
struct DAVEPsWriter;
struct DAVEPsWriterQos;
struct DAVEEntity;

struct DDS_DataWriterImpl {
    struct DDS_EntityImpl entity;                      /* first: a writer is an entity */
    struct DAVEPsWriter *presentation_writer;         /* the core writer */
    struct DAVEEntity *status_entity;                  /* carries the status condition */
    DDS_Boolean object_id_automatic;
    DDS_Publisher *publisher;
    DDS_Topic *topic;
    struct DDS_DataWriterListener listener;            /* copy of the installed listener */
    /* Policies fixed at creation that the core does not keep. */
    struct DDS_TransportSelectionQosPolicy transport_selection;
    struct DDS_TransportUnicastQosPolicy unicast;
    struct DDS_TransportEncapsulationQosPolicy encapsulation;
    struct DDS_MultiChannelQosPolicy multi_channel;
    /* The compiled channel filters the core writer evaluates each sample with (NULL: no
     * channels); deleted with the record. */
    void *channels;
    struct DDS_AllocationSettings_t writer_loaned_sample_allocation;
    DDS_Boolean initialize_writer_loaned_sample;
    DDS_Boolean vendor_specific_entity;
    DDS_Boolean meta_entity;
    DDS_Boolean is_initialized;
    /* Set (atomically) once the writer was found enabled, which it then stays: the writes that
     * find it set ask the core no more. */
    DDS_Boolean enabled_seen;
    DDS_Long key_kind;                                 /* of the topic's type: 0 unkeyed */
    /* The QoS as last accepted: what get_qos reports for the policies the core does not keep. */
    struct DDS_DataWriterQos accepted_qos;
};

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_enableI(DDS_Entity *self);
DDSCDllExport DDS_Boolean DDS_DataWriter_is_enabledI(DDS_Entity *self);
DDSCDllExport DDS_StatusMask DDS_DataWriter_get_status_changesI(DDS_Entity *self);
DDSCDllExport DDS_InstanceHandle_t DDS_DataWriter_get_instance_handleI(DDS_Entity *self);
/* The finalize hook of writers: releases what the record owns. */
DDSCDllExport void DDS_DataWriter_finalizeI(void *data, void *record, void *endpoint);
DDSCDllExport struct DAVEPsWriter *DDS_DataWriter_get_presentation_writerI(DDS_DataWriter *self);
DDSCDllExport DDS_DataWriter *DDS_DataWriter_get_facadeI(struct DAVEPsEndpoint *endpoint);
DDSCDllExport DDS_Boolean DDS_DataWriter_is_meta(DDS_DataWriter *self);
DDSCDllExport DDS_Boolean DDS_DataWriter_is_initialized(DDS_DataWriter *self);
/* Whether samples lent by the writer are initialized first (its resource limits, NULL: FALSE). */
DDSCDllExport DDS_Boolean DDS_DataWriter_is_initialize_writer_loaned_sample(DDS_DataWriter *self);
/* The writer itself: a writer made by the participant for its own use may write from inside the
 * participant's area (writes take no lock of it). */
DDSCDllExport DDS_DataWriter *DDS_DataWriter_allow_write_within_participant_ea(DDS_DataWriter *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_listenerXI(DDS_DataWriter *self,
                                                             struct DDS_DataWriterListener *listener);
DDSCDllExport DDS_Long DDS_DataWriter_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings);
DDSCDllExport DDS_Long DDS_DataWriter_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings);

/* Builds a disabled writer in the publisher from a resolved, checked QoS. *need_enable (may be
 * NULL): TRUE when it is to be enabled now. NULL (logged) on failure, nothing left behind. */
DDSCDllExport DDS_DataWriter *DDS_DataWriter_createI(DDS_Boolean *need_enable, DDS_Publisher *publisher,
                                                     DDS_Topic *topic, const struct DDS_DataWriterQos *qos,
                                                     const struct DDS_DataWriterListener *listener,
                                                     DDS_StatusMask mask, struct ZIZOWorker *worker);
/* The core writer of a new writer (its record not yet filled): the QoS converted, the object id
 * chosen, the writer's table handed to the core when a listener is given. *need_enable (may be
 * NULL): the core's word on enabling it now. NULL (logged) on failure. */
struct DDS_MultiChannelFilterPolicy;
/* Releases the compiled channel filters of a writer (NULL: nothing). */
DDSCDllExport void DDS_DataWriter_delete_channelsI(void *channels);
/* Compiles the channels of a writer's multi-channel policy over its topic's type with the filter
 * class the policy names (a class other than the builtin ones: the one registered with the
 * participant under that name). The results of DDS_MultiChannelQosPolicy_compile. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_compile_channelsI(DDS_DomainParticipant *participant,
                                                               DDS_TopicDescription *description,
                                                               const struct DDS_MultiChannelQosPolicy *policy,
                                                               struct DDS_MultiChannelFilterPolicy *record);
DDSCDllExport struct DAVEPsWriter *DDS_DataWriter_create_presentation_writerI(
        DDS_Boolean *need_enable, DDS_Publisher *publisher, DDS_Topic *topic, const struct DDS_DataWriterQos *qos,
        const struct DDS_DataWriterListener *listener, DDS_StatusMask mask);
/* End the acknowledgment waits of other threads on this writer now: all of them, or those
 * waiting for the sample of that identity; each wait then returns whether it was acknowledged. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_unblock_wait_for_acknowledgmentsI(DDS_DataWriter *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_unblock_wait_for_sample_acknowledgmentI(
        DDS_DataWriter *self, const struct DDS_SampleIdentity_t *identity);
/* Destroys the core writer (and so the record); OK for NULL. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_destroyI(DDS_DataWriter *self);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_listenerI(DDS_DataWriter *self,
                                                            const struct DDS_DataWriterListener *listener,
                                                            DDS_StatusMask mask, DDS_Boolean warn_if_empty);
/* The RTPS object id of a new writer: the QoS's object id (0: the core's choice) and the kind
 * octet of the key kind and the vendor-specific and meta flags. */
DDSCDllExport DDS_UnsignedLong DDS_DataWriter_generateObjectId(DDS_Long key_kind,
                                                               const struct DDS_DataWriterProtocolQosPolicy *protocol);
/* `object_id`: the RTPS entity id the writer has or will have (0 for a remote writer's queue); a
 * stateless meta writer must be the participant's stateless-message writer (0x000201C3), else
 * DDS_RETCODE_ERROR. `topic_description` (may be NULL: XCDR and XCDR2) gives the representations
 * the writer's type allows, against which its list is resolved (AUTO, an id the type refuses or
 * an unknown one become the type's choice). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_to_presentation_qosI(const struct DDS_DataWriterQos *self,
                                                                     struct DAVEPsWriterQos *core,
                                                                     DDS_DomainParticipant *participant,
                                                                     DDS_UnsignedLong object_id,
                                                                     DDS_TopicDescription *topic_description);
/* The writer's own receive locators from its enabled transports and unicast settings (computed
 * when either is non-empty; `meta_entity` takes the metatraffic port), with the core's mark that
 * the participant's locators stand in cleared once the record holds one; with
 * `convert_encapsulation`, its encapsulations into the record and onto those locators. Used at
 * creation and when the participant recomputes its endpoints' locators. OK, or the failing
 * conversion's code (DDS_LOG_UNICAST_TRANSPORT_LOCATORS or DDS_LOG_ENABLED_TRANSPORT_ALIASES). */
struct DDS_StringSeq;
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
        struct DAVEPsWriterQos *core_qos, const struct DDS_StringSeq *enabled_transports,
        const struct DDS_TransportUnicastQosPolicy *unicast_settings,
        const struct DDS_TransportEncapsulationQosPolicy *encapsulation_settings, DDS_DomainParticipant *participant,
        DDS_Boolean meta_entity, DDS_Boolean convert_encapsulation);
/* Reserves the buffers of a core writer QoS that the core is to fill, in this order: user data
 * (user_data_max octets, in `self`'s own sequence), publication name (255), durability's storage
 * file names (255), property list and data tags (count and string space each) and the required
 * endpoint groups. The first failure's code; release with DDS_DataWriterQos_finalize_presentation_qosI
 * in any case. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_setup_presentation_qosI(
        struct DDS_DataWriterQos *self, struct DAVEPsWriterQos *core_qos, DDS_Long user_data_max,
        DDS_Long property_max_count, DDS_Long property_max_string, DDS_Long data_tag_max_count,
        DDS_Long data_tag_max_string, DDS_Long endpoint_group_max_count, DDS_Long endpoint_group_max_string);
/* Releases what the setup reserved (data tags, durability, property, publication name, groups);
 * safe on a record whose setup stopped early and when called twice. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_finalize_presentation_qosI(struct DAVEPsWriterQos *core_qos);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_from_presentation_qosI(struct DDS_DataWriterQos *self,
                                                                       const struct DAVEPsWriterQos *core);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterQos_from_presentation_qos(struct DDS_DataWriterQos *self,
                                                                      const struct DAVEPsWriterQos *core,
                                                                      DDS_DomainParticipant *participant);

DDS_EXTERN_C_END

#endif
