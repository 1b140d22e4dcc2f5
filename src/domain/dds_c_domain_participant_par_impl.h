/* Participant operations over the core participant that other participant sources call: builtin
 * topic creation and topic-description lookup, type-object and instance queries, the presentation
 * component's QoS translation and caching, the participant index and entry ports, and the
 * discovery component's builtin discovery readers. */
#ifndef redevadi_domain_dds_c_domain_participant_par_impl_h
#define redevadi_domain_dds_c_domain_participant_par_impl_h

#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/topic/dds_c_topic.h"

struct DAVEParticipantProperty;
struct DAVEPsReader;
struct DAVEPsWriter;
struct DDS_DataReaderListener;
struct DDS_DataReaderCacheStatus;
struct DDS_DataReaderProtocolStatus;

DDS_EXTERN_C_BEGIN

/* ---- Topics and types ---------------------------------------------------------------------------- */

/* A builtin topic (one of the seven user-visible builtin names), created disabled and stored in
 * the participant's builtin record; NULL (logged) on failure. */
DDSCDllExport DDS_Topic *DDS_DomainParticipant_create_builtin_topic_disabledI(DDS_DomainParticipant *self,
                                                                             DDS_Boolean *needs_enable,
                                                                             const char *topic_name);
/* The topic or content-filtered topic of `topic_name`; a builtin name gives the builtin topic,
 * created disabled when `create_builtin` is set and it does not exist yet (*created set). */
DDSCDllExport DDS_TopicDescription *DDS_DomainParticipant_lookup_topicdescriptionI(
        DDS_DomainParticipant *self, DDS_Boolean *created, DDS_Boolean *needs_enable, DDS_Boolean create_builtin,
        const char *topic_name);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_flat_data_type_plugin(DDS_DomainParticipant *self,
                                                                        DDS_TopicDescription *topic);
/* Registered types with a TypeCode (each gives the participant a type object); -1 on failure. */
DDSCDllExport DDS_Long DDS_DomainParticipant_get_type_object_countI(DDS_DomainParticipant *self);
/* Whether the local reader with object id `reader_id` holds the instance of `handle`. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_isInstanceRegisteredToReaderI(DDS_DomainParticipant *self,
                                                                             const DDS_InstanceHandle_t *handle,
                                                                             DDS_UnsignedLong reader_id);
/* The most unicast locators computed per list (property
 * "dds.domain_participant.max_announced_locator_list_size", 0 to 16, default 16). */
DDSCDllExport DDS_Long DDS_DomainParticipant_get_max_locator_list_size(DDS_DomainParticipant *self);
/* A local reader (writer) takes the participant's current default unicast locators and is
 * announced again when they changed (or always when the participant forces endpoint announcements
 * on address changes); with `enabling`, or for a reader that is never announced, nothing is to
 * redo. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_update_local_reader_locatorsI(DDS_DomainParticipant *self,
                                                                                  struct DAVEPsReader *reader,
                                                                                  DDS_Boolean enabling,
                                                                                  struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_update_local_writer_locatorsI(DDS_DomainParticipant *self,
                                                                                  struct DAVEPsWriter *writer,
                                                                                  DDS_Boolean enabling,
                                                                                  struct ZIZOWorker *worker);
DDSCDllExport DDS_Long DDS_DomainParticipantPresentation_get_max_locator_list_size(
        const struct DDS_DomainParticipantPresentation *self);

DDS_EXTERN_C_END



struct DAVELocatorQosPolicy;
struct DAVELocator;

DDS_EXTERN_C_BEGIN

/* ---- Presentation QoS -------------------------------------------------------------------------- */

/* Prepares `qos` to receive a participant QoS read back from the core (user data and property
 * list maximums, 255-character entity names) and gives `property` its own 255-character entity
 * name buffers; the first failing step's code. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_setup_presentation_qosI(
        struct DDS_DomainParticipantQos *qos, struct DAVEParticipantProperty *property, DDS_Long user_data_max_length,
        DDS_Long property_list_max_length, DDS_Long property_string_max_length);
/* Releases the entity-name buffers that setup gave the property. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantQos_finalize_presentation_qosI(
        struct DAVEParticipantProperty *property);
/* The participant QoS into the core participant property (from the core's current one when the
 * core participant exists); 0 on success, 1 on failure (logged). */
DDSCDllExport int DDS_DomainParticipantPresentation_translate_qos(struct DDS_DomainParticipantPresentation *self,
                                                                  struct DAVEParticipantProperty *property,
                                                                  const struct DDS_DomainParticipantQos *qos,
                                                                  const DDS_UnsignedLong prefix[3],
                                                                  struct ZIZOWorker *worker);
/* Copies the policies that cannot change once the participant exists; 0 or 1 (logged). */
DDSCDllExport int DDS_DomainParticipantPresentation_cache_irreversible_qos(
        struct DDS_DomainParticipantPresentation *self, const struct DDS_DomainParticipantQos *qos);
/* Logs the initial peers and the three locator lists at local-status level; FALSE when a list
 * cannot be rendered. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantPresentation_log_peers_and_locators(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
/* The participant properties the component reads at creation: the locator list size, the
 * asynchronous publisher's thread destruction timeout and the directed-write serialization kind;
 * DDS_RETCODE_ERROR (logged) for an invalid value. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_read_propertiesI(
        struct DDS_DomainParticipantPresentation *self, const struct DDS_DomainParticipantQos *qos);
/* "{udpv4://1.2.3.4:7410,...}" text of a locator list into buffer (size bytes); FALSE when it
 * does not fit. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantPresentation_locators_to_stringI(
        const struct DAVELocatorQosPolicy *list, char *buffer, size_t size);

DDS_EXTERN_C_END

DDS_EXTERN_C_BEGIN

/* ---- Builtin discovery readers ------------------------------------------------------------------ *
 * Discovery runs inside the core participant; what it learns reaches the participant's builtin
 * readers ("DCPSParticipant", "DCPSPublication", "DCPSSubscription"), which stand for the
 * discovery plug-ins' readers of the object ids: 0x1C1, 0x10087, 0x100C7 and 0xFF0101C7 the
 * participant reader, 0x3C7 the publication reader, 0x4C7 the subscription reader, 0x10187 and
 * 0xFF010187 the configuration reader of the second-generation participant discovery (the
 * participant reader, when that discovery is on). */

/* Makes `reader` the core's builtin-topic reader of its topic's kind; FALSE for a reader of no
 * builtin discovery topic or when the core refuses it. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantDiscovery_register_builtin_readerI(
        struct DDS_DomainParticipantDiscovery *self, DDS_DataReader *reader, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantDiscovery_get_builtin_reader_cache_statusI(
        struct DDS_DomainParticipantDiscovery *self, struct DDS_DataReaderCacheStatus *status,
        DDS_Boolean publication, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantDiscovery_get_builtin_reader_protocol_statusI(
        struct DDS_DomainParticipantDiscovery *self, struct DDS_DataReaderProtocolStatus *status, DDS_Boolean clear,
        DDS_UnsignedLong object_id, struct ZIZOWorker *worker);
/* *reason: DAVE_RETCODE_NOT_FOUND when the reader does not exist (not made yet). */
DDSCDllExport DDS_Boolean DDS_DomainParticipantDiscovery_setBuiltinDiscReaderListener(
        struct DDS_DomainParticipantDiscovery *self, DDS_Long *reason, DDS_UnsignedLong object_id,
        const struct DDS_DataReaderListener *listener, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantDiscovery_getBuiltinDiscReaderListener(
        struct DDS_DomainParticipantDiscovery *self, struct DDS_DataReaderListener *listener,
        DDS_UnsignedLong object_id, struct ZIZOWorker *worker);

/* Initial participant announcements still to be sent before the period takes over; -1 before
 * enabling. */
DDSCDllExport DDS_Long DDS_DomainParticipant_get_remaining_participant_writer_resend_countI(
        DDS_DomainParticipant *self);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_publication_reader_cache_statusI(
        DDS_DomainParticipant *self, struct DDS_DataReaderCacheStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_subscription_reader_cache_statusI(
        DDS_DomainParticipant *self, struct DDS_DataReaderCacheStatus *status);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_discovery_reader_protocol_statusI(
        DDS_DomainParticipant *self, struct DDS_DataReaderProtocolStatus *status, DDS_Boolean clear,
        DDS_UnsignedLong object_id);
/* Remote participants that announce the builtin endpoint matching the local one of object_id. */
DDSCDllExport DDS_Long DDS_DomainParticipant_get_matched_builtin_endpoint_countI(DDS_DomainParticipant *self,
                                                                                DDS_UnsignedLong object_id);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_setBuiltinDiscReaderListener(
        DDS_DomainParticipant *self, DDS_UnsignedLong object_id, const struct DDS_DataReaderListener *listener);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_getBuiltinDiscReaderListener(
        DDS_DomainParticipant *self, DDS_UnsignedLong object_id, struct DDS_DataReaderListener *listener);

DDS_EXTERN_C_END


DDS_EXTERN_C_BEGIN

/* ---- Participant index and entry ports ----------------------------------------------------------- *
 * An entry port is a receive port held for one locator. The process-wide table of entry ports
 * stands for the core participant facade's reservations: a unicast port is exclusive (to one
 * holder in the process, and free of other processes' sockets when reserved), a multicast port is
 * shared; the engine opens the ports themselves when the participant is enabled. */

/* Reserves a free index (from 0 up when *participant_index is negative, else that one) and its
 * entry ports, and stores the locators; DDS_RETCODE_NO_DATA when no unicast locator could be
 * computed, DDS_RETCODE_ERROR otherwise. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_reserve_participant_index_entryports(
        struct DDS_DomainParticipantPresentation *self, DDS_Long *participant_index, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantPresentation_reserve_entryportI(
        struct DDS_DomainParticipantPresentation *self, struct DDS_DomainParticipantEntryPort *slot,
        const char *aliases, const struct DAVELocator *locator, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantPresentation_release_entryportI(struct DDS_DomainParticipantPresentation *self,
                                                                        struct DDS_DomainParticipantEntryPort *slot,
                                                                        struct ZIZOWorker *worker);
/* All or nothing: a failure releases what the call reserved. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantPresentation_reserve_entryport_setI(
        struct DDS_DomainParticipantPresentation *self, const char *aliases, const struct DAVELocatorQosPolicy *list,
        struct DDS_DomainParticipantEntryPortSet *set, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantPresentation_release_entryport_setI(
        struct DDS_DomainParticipantPresentation *self, struct DDS_DomainParticipantEntryPortSet *set,
        struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantPresentation_release_participant_index_meta_entryports(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantPresentation_release_participant_index_user_entryports(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
DDSCDllExport void DDS_DomainParticipantPresentation_release_participant_index_entryports(
        struct DDS_DomainParticipantPresentation *self, struct ZIZOWorker *worker);
/* OK once no entry port of the component is held any more; TIMEOUT after 300 checks 125 ms
 * apart. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_wait_for_released_entryports(
        struct DDS_DomainParticipantPresentation *self, DDS_Long selector, struct ZIZOWorker *worker);
/* After an interface change: the three locator lists from the interfaces there are now, each
 * kind's entry ports swapped (the old ones kept when the new ones cannot be had), and the core
 * participant's locators updated. */
/* Process-wide clean-up when the participant factory goes (no participant is left): drops the
 * entry ports that no participant released. */
DDSCDllExport void DDS_DomainParticipantDiscovery_finalizePluginsI(DDS_Boolean participant_plugins_used,
                                                                   DDS_Boolean endpoint_plugins_used);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantPresentation_update_participant_locatorsI(
        struct DDS_DomainParticipantPresentation *self, DDS_DomainParticipant *participant, DDS_Long participant_index,
        struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#ifdef __cplusplus
#include <mutex>

namespace dds {
/* Serializes the creation and deletion of every participant's builtin entities. Taken before
 * an entity's own lock where both are needed. */
std::recursive_mutex &builtinEntitiesMutex();
}  // namespace dds
#endif

#endif
