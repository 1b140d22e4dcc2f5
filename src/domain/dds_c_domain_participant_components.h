/* The participant's components over the core library: database, presentation (the core
 * participant), publish-subscribe service, discovery, liveliness and locator ping. The participant
 * is their only caller, always with the calling thread's worker; every shutdown, prefinalize and
 * finalize accepts a record that was never or only partly initialized. */
#ifndef redevadi_domain_dds_c_domain_participant_components_h
#define redevadi_domain_dds_c_domain_participant_components_h

#include "domain/dds_c_domain_participant_record.h"

struct DAVEEntity;
struct VOXClock;

DDS_EXTERN_C_BEGIN

/* ---- Database ---------------------------------------------------------------------------------- */

/* Starts the participant's database thread. OK or OUT_OF_RESOURCES (what was made is released). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDatabase_initialize(
        struct DDS_DomainParticipantDatabase *self, const char *thread_participant_id,
        const struct DDS_DatabaseQosPolicy *policy, struct ZIZOExclusiveArea *database_ea,
        struct ZIZOWorkerFactory *worker_factory, const struct DDS_DomainParticipantFactoryThreadListener *thread_listener,
        struct VOXOsapiThreadFactory *thread_factory, struct ZIZOWorker *worker);
/* From now on every wake-up of the database thread cleans up the core participant. */
DDSCDllExport void DDS_DomainParticipantDatabase_set_pres_participant(struct DDS_DomainParticipantDatabase *self,
                                                                      struct DAVEParticipant *participant);
/* Stops the thread and waits for it up to the shutdown timeout (TIMEOUT past it). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDatabase_prefinalize(struct DDS_DomainParticipantDatabase *self,
                                                                        struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDatabase_finalize(struct DDS_DomainParticipantDatabase *self,
                                                                     struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantDatabase_get_qos(const struct DDS_DomainParticipantDatabase *self,
                                                         struct DDS_DatabaseQosPolicy *policy,
                                                         struct ZIZOWorker *worker);
/* IMMUTABLE_POLICY for any change but of shutdown_cleanup_period. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDatabase_set_qos(const struct DDS_DomainParticipantDatabase *self,
                                                                    const struct DDS_DatabaseQosPolicy *policy,
                                                                    struct ZIZOWorker *worker);
/* The core database (handed to the core participant). */
DDSCDllExport struct VOXEventActiveDatabase *DDS_DomainParticipantDatabase_get_active_database(
        const struct DDS_DomainParticipantDatabase *self);

/* ---- Presentation ------------------------------------------------------------------------------ */

/* Creates the core participant (disabled), whose user object holds the participant record.
 * The internal clock times the core's events, the external one stamps samples.
 * thread_factories: event, receive and asynchronous-publishing threads. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_initialize(
        struct DDS_DomainParticipantPresentation *self, DDS_DomainParticipantFactory *factory, DDS_Long domain_id,
        const struct DDS_DomainParticipantQos *qos, const DDS_UnsignedLong prefix[3],
        const char *thread_participant_id, DDS_Boolean index_specified, DDS_Boolean listener_given,
        DDS_StatusMask mask, struct DDS_DomainParticipantConcurrency *concurrency,
        struct DDS_DomainParticipantConfigurator *configurator, struct VOXEventActiveDatabase *database,
        struct VOXClock *internal_clock, struct VOXClock *external_clock,
        struct VOXOsapiThreadFactory *thread_factories[3], struct ZIZOWorker *worker);
/* The zero-filled record storage of the core participant. */
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantPresentation_get_record(
        struct DDS_DomainParticipantPresentation *self);
DDSCDllExport DDS_DomainParticipant *DDS_DomainParticipantPresentation_record_of(struct DAVEParticipant *participant);
DDSCDllExport struct DAVEEntity *DDS_DomainParticipantPresentation_get_entity(
        struct DDS_DomainParticipantPresentation *self);
/* The application's user object behind the record, or NULL when the QoS asks for none. */
DDSCDllExport void *DDS_DomainParticipantPresentation_get_user_object(struct DDS_DomainParticipantPresentation *self);
DDSCDllExport void DDS_DomainParticipantPresentation_get_guid(const struct DDS_DomainParticipantPresentation *self,
                                                              DDS_UnsignedLong guid[4]);
DDSCDllExport DDS_Boolean DDS_DomainParticipantPresentation_is_enabled(
        const struct DDS_DomainParticipantPresentation *self);
DDSCDllExport DDS_StatusMask DDS_DomainParticipantPresentation_get_status_changes(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
/* Starts the core participant (transports, participant index and entry ports, discovery). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_enable(
        struct DDS_DomainParticipantPresentation *self, const struct DDS_DomainParticipantQos *qos,
        struct DDS_DomainParticipantConfigurator *configurator, DDS_Boolean *enable_contained,
        struct ZIZOWorker *worker);
/* The reserved participant index once enabled, else `requested`. */
DDSCDllExport DDS_Long DDS_DomainParticipantPresentation_get_participant_index(
        const struct DDS_DomainParticipantPresentation *self, DDS_Long requested);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_enable_all_entities(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_destroy_all_entities(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_get_qos(
        struct DDS_DomainParticipantPresentation *self, DDS_DomainParticipant *participant,
        struct DDS_DomainParticipantQos *qos, DDS_Boolean prepare_buffers, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_set_qos(
        struct DDS_DomainParticipantPresentation *self, const struct DDS_DomainParticipantQos *qos,
        struct ZIZOWorker *worker);
/* Installs (TRUE) or removes the participant's listener tables in the core with the mask. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_set_listener(
        struct DDS_DomainParticipantPresentation *self, DDS_Boolean installed, DDS_StatusMask mask,
        struct ZIZOWorker *worker);
/* Stops announcing and discovering (a participant that never started passes). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_preShutdown(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
/* PRECONDITION_NOT_MET while topics remain. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_checkShutdownPrecondition(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_wakeup(struct DDS_DomainParticipantPresentation *self,
                                                                       struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_prefinalize(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
/* Ends the core participant and with it the record's storage. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_finalize(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);

/* ---- Publish-subscribe service ------------------------------------------------------------------- */

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantService_initialize(
        struct DDS_DomainParticipantService *self, struct DDS_DomainParticipantPresentation *presentation,
        const struct DDS_DomainParticipantQos *qos, struct ZIZOWorker *worker);
/* Installs (installed FALSE: removes) the service's table, which sends the writer and reader
 * events that no writer, reader, publisher or subscriber mask takes to the participant's listener,
 * with the participant listener's mask. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantService_set_listener(struct DDS_DomainParticipantService *self,
                                                                        DDS_Boolean installed, DDS_StatusMask mask,
                                                                        struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantService_enable(struct DDS_DomainParticipantService *self,
                                                                  struct ZIZOWorker *worker);
/* PRECONDITION_NOT_MET while publishers or subscribers remain. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantService_checkShutdownPrecondition(
        struct DDS_DomainParticipantService *self, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantService_prefinalize(struct DDS_DomainParticipantService *self,
                                                                       struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantService_finalize(struct DDS_DomainParticipantService *self,
                                                                    struct ZIZOWorker *worker);

/* ---- Discovery --------------------------------------------------------------------------------- */

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_initialize(struct DDS_DomainParticipantDiscovery *self,
                                                                        DDS_Long domain_id,
                                                                        DDS_DomainParticipant *participant,
                                                                        const struct DDS_DomainParticipantQos *qos,
                                                                        struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_enableI(struct DDS_DomainParticipantDiscovery *self,
                                                                     struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantDiscovery_get_qosI(const struct DDS_DomainParticipantDiscovery *self,
                                                           struct DDS_DomainParticipantQos *qos);
/* OK when the discovery configuration may change to the one of qos (checked, not applied). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_check_qosI(
        const struct DDS_DomainParticipantDiscovery *self, const struct DDS_DomainParticipantQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_set_qosI(struct DDS_DomainParticipantDiscovery *self,
                                                                      const struct DDS_DomainParticipantQos *qos);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantDiscovery_shutdownI(struct DDS_DomainParticipantDiscovery *self,
                                                                       struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantDiscovery_finalizeI(struct DDS_DomainParticipantDiscovery *self,
                                                            struct ZIZOWorker *worker);

/* ---- Liveliness and locator ping ----------------------------------------------------------------- */

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantLiveliness_initialize(
        struct DDS_DomainParticipantLiveliness *self, const struct DDS_DomainParticipantQos *qos,
        struct DAVEParticipant *participant, struct ZIZOExclusiveArea *ea, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantLiveliness_enableI(struct DDS_DomainParticipantLiveliness *self,
                                                                      struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantLiveliness_get_qosI(const struct DDS_DomainParticipantLiveliness *self,
                                                            struct DDS_DomainParticipantQos *qos);
DDSCDllExport void DDS_DomainParticipantLiveliness_shutdownI(struct DDS_DomainParticipantLiveliness *self,
                                                             struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantLiveliness_finalizeI(struct DDS_DomainParticipantLiveliness *self,
                                                             struct ZIZOWorker *worker);

DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_initialize(
        struct DDS_DomainParticipantLocatorPing *self, const struct DDS_DomainParticipantQos *qos,
        struct DAVEParticipant *participant, struct ZIZOExclusiveArea *ea, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_enableI(struct DDS_DomainParticipantLocatorPing *self,
                                                                       struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantLocatorPing_shutdownI(struct DDS_DomainParticipantLocatorPing *self,
                                                              struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantLocatorPing_finalizeI(struct DDS_DomainParticipantLocatorPing *self,
                                                              struct ZIZOWorker *worker);

/* ---- Entity functions of the participant head ------------------------------------------------------ */

DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_enabledI(DDS_Entity *self);
DDSCDllExport DDS_InstanceHandle_t DDS_DomainParticipant_get_instance_handleI(DDS_Entity *self);
DDSCDllExport DDS_StatusMask DDS_DomainParticipant_get_status_changesI(DDS_Entity *self);

DDS_EXTERN_C_END

#endif
