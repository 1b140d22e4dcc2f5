/* The data writer listener: the callbacks through which a writer reports its communication
 * events, and the check of a listener against a status mask.
 *
 * Which listener receives an event (the writer's, its publisher's or its participant's) is the
 * first of the three whose status mask holds the event's status bit. A status bit set in a mask
 * needs its callback; on_destination_unreachable, on_data_request and on_data_return are never
 * required. */
#ifndef redevadi_dds_c_data_writer_listener_h
#define redevadi_dds_c_data_writer_listener_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_status.h"
#include "redevadi/common/dds_c_locator.h"
#include "redevadi/common/dds_c_write_params.h"
#include "redevadi/common/dds_c_virtual_writer_info.h"
#include "redevadi/common/dds_c_domain_fwd.h"

/* Declared at file scope so that the callback types below refer to these same structs; in C, a
   struct tag first seen inside a parameter list is local to that list, and a callback written
   against the real type would not match. Only pointers are used here, so a callback that reads a
   status also needs its full definition. */
struct DDS_OfferedDeadlineMissedStatus;
struct DDS_OfferedIncompatibleQosStatus;
struct DDS_LivelinessLostStatus;
struct DDS_PublicationMatchedStatus;
struct DDS_ReliableWriterCacheChangedStatus;
struct DDS_ReliableReaderActivityChangedStatus;
struct DDS_ServiceRequestAcceptedStatus;

/* The shape shared by the status callbacks: the listener's own data first, then the writer the
   event belongs to, then the status. One function can therefore serve several writers and tell
   them apart by the second argument. The status is const, so the callback only reads it. */
typedef void (*DDS_DataWriterListener_OfferedDeadlineMissedCallback)(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_OfferedDeadlineMissedStatus *status);
typedef void (*DDS_DataWriterListener_OfferedIncompatibleQosCallback)(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_OfferedIncompatibleQosStatus *status);
/* Differs from its neighbours only in the status type, which is enough to make it a distinct type:
   a liveliness callback put in another event's field is a pointer type mismatch. */
typedef void (*DDS_DataWriterListener_LivelinessLostCallback)(void *listener_data, DDS_DataWriter *writer,
                                                              const struct DDS_LivelinessLostStatus *status);
typedef void (*DDS_DataWriterListener_PublicationMatchedCallback)(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_PublicationMatchedStatus *status);
typedef void (*DDS_DataWriterListener_ReliableWriterCacheChangedCallback)(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_ReliableWriterCacheChangedStatus *status);
typedef void (*DDS_DataWriterListener_ReliableReaderActivityChangedCallback)(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_ReliableReaderActivityChangedStatus *status);
/* `handle` is a value the core passes through unchanged. */
typedef void (*DDS_DataWriterListener_DestinationUnreachableCallback)(void *listener_data, DDS_DataWriter *writer,
                                                                      void *handle,
                                                                      const struct DDS_Locator_t *destination);
/* The pointer returned goes back to the core. */
typedef void *(*DDS_DataWriterListener_DataRequestCallback)(void *listener_data, DDS_DataWriter *writer,
                                                            const struct DDS_Cookie_t *cookie);
/* Takes the same kind of cookie as the data request callback, but is also given instance_data and
   returns nothing. The pointer is untyped, so the callback has to know what it points to before
   casting it. */
typedef void (*DDS_DataWriterListener_DataReturnCallback)(void *listener_data, DDS_DataWriter *writer, void *instance_data,
                                                          const struct DDS_Cookie_t *cookie);
/* Same parameters as the data request callback but with no result, so the two are not
   interchangeable. The sample is identified by its cookie alone; no sample data is passed. */
typedef void (*DDS_DataWriterListener_SampleRemovedCallback)(void *listener_data, DDS_DataWriter *writer,
                                                             const struct DDS_Cookie_t *cookie);
/* The instance arrives as an untyped pointer, with neither cookie nor status beside it. */
typedef void (*DDS_DataWriterListener_InstanceReplacedCallback)(void *listener_data, DDS_DataWriter *writer,
                                                                void *instance);
/* Carries an acknowledgment record instead of a status struct; its type, unlike the status types,
   is not forward declared here and comes from the included headers. */
typedef void (*DDS_DataWriterListener_ApplicationAcknowledgmentCallback)(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_AcknowledgmentInfo *info);
typedef void (*DDS_DataWriterListener_ServiceRequestAcceptedCallback)(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_ServiceRequestAcceptedStatus *status);
/* Reports on one original writer, described by info, whereas the writer argument is still the
   local writer that raises the event. */
typedef void (*DDS_DataWriterListener_EmptyVirtualWriterCallback)(void *listener_data, DDS_DataWriter *writer,
                                                                  const struct DDS_VirtualWriterInfo *info);

/* A writer's callbacks, led by the data handed back to each of them. */
struct DDS_DataWriterListener {
    /* Must stay the first field, because the initializers below are positional and start with its
       NULL. The record holds just the pointer, with no size or release function, so copying the
       record shares the data and whoever supplies it has to keep it valid while callbacks can
       still arrive. */
    void *listener_data;
    /* From here on there is one pointer per event, 14 in all. A listener with
       on_publication_matched alone passes the mask check for that status bit; add the
       liveliness-lost bit while on_liveliness_lost is NULL and the check fails. */
    DDS_DataWriterListener_OfferedDeadlineMissedCallback on_offered_deadline_missed;
    DDS_DataWriterListener_OfferedIncompatibleQosCallback on_offered_incompatible_qos;
    DDS_DataWriterListener_LivelinessLostCallback on_liveliness_lost;
    DDS_DataWriterListener_PublicationMatchedCallback on_publication_matched;
    DDS_DataWriterListener_ReliableWriterCacheChangedCallback on_reliable_writer_cache_changed;
    DDS_DataWriterListener_ReliableReaderActivityChangedCallback on_reliable_reader_activity_changed;
    /* This field and the two after it may stay NULL whatever the mask says, so code that calls
       them has to test the pointer first. */
    DDS_DataWriterListener_DestinationUnreachableCallback on_destination_unreachable;
    DDS_DataWriterListener_DataRequestCallback on_data_request;
    DDS_DataWriterListener_DataReturnCallback on_data_return;
    /* From this field to the end, callbacks are again required once their status bit is in the
       mask. */
    DDS_DataWriterListener_SampleRemovedCallback on_sample_removed;
    DDS_DataWriterListener_InstanceReplacedCallback on_instance_replaced;
    DDS_DataWriterListener_ApplicationAcknowledgmentCallback on_application_acknowledgment;
    DDS_DataWriterListener_ServiceRequestAcceptedCallback on_service_request_accepted;
    DDS_DataWriterListener_EmptyVirtualWriterCallback on_empty_virtual_writer;
};
typedef struct DDS_DataWriterListener DDS_DataWriterListener;

/* Fifteen NULLs: listener_data plus the 14 callbacks. C sets members without an initializer to
   null, so a field appended to the struct would still start out NULL, but the list should be kept
   in step with the struct. */
#define DDS_DataWriterListener_INITIALIZER \
    { NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL }

/* A publisher's listener: the same callbacks, for the events of its writers that the writers' own
 * listeners do not take. */
struct DDS_PublisherListener {
    /* Handed to the publisher's callbacks, and separate from the listener_data of any writer: an
       event that falls through to the publisher arrives with this pointer. */
    void *listener_data;
    /* The fields reuse the writer's callback types, so one function can be installed at both
       levels. The writer argument tells which of the publisher's writers raised the event. */
    DDS_DataWriterListener_OfferedDeadlineMissedCallback on_offered_deadline_missed;
    DDS_DataWriterListener_OfferedIncompatibleQosCallback on_offered_incompatible_qos;
    DDS_DataWriterListener_LivelinessLostCallback on_liveliness_lost;
    DDS_DataWriterListener_PublicationMatchedCallback on_publication_matched;
    DDS_DataWriterListener_ReliableWriterCacheChangedCallback on_reliable_writer_cache_changed;
    DDS_DataWriterListener_ReliableReaderActivityChangedCallback on_reliable_reader_activity_changed;
    DDS_DataWriterListener_DestinationUnreachableCallback on_destination_unreachable;
    DDS_DataWriterListener_DataRequestCallback on_data_request;
    DDS_DataWriterListener_DataReturnCallback on_data_return;
    DDS_DataWriterListener_SampleRemovedCallback on_sample_removed;
    DDS_DataWriterListener_InstanceReplacedCallback on_instance_replaced;
    DDS_DataWriterListener_ApplicationAcknowledgmentCallback on_application_acknowledgment;
    DDS_DataWriterListener_ServiceRequestAcceptedCallback on_service_request_accepted;
    DDS_DataWriterListener_EmptyVirtualWriterCallback on_empty_virtual_writer;
};
typedef struct DDS_PublisherListener DDS_PublisherListener;

/* Works because both structs have the same 15 fields in the same order; a field added to or moved
   in one of them has to be changed in the other too. */
#define DDS_PublisherListener_INITIALIZER DDS_DataWriterListener_INITIALIZER

DDS_EXTERN_C_BEGIN

/* A listener with every field NULL. */
extern DDSCDllVariable const struct DDS_DataWriterListener DDS_DATAWRITER_LISTENER_GLOBAL;

/* Callbacks that do nothing (on_data_request returns NULL): a listener made of them, in the
 * record's order, ignores every event of its writers. */
DDSCDllExport void DDS_DataWriterListener_on_offered_deadline_missed_noop(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_OfferedDeadlineMissedStatus *status);
/* A no-op is not the same as leaving an event out. With the status bit set in the writer's mask
   and this callback installed, the writer's listener takes the event and it ends there; with the
   bit clear, the event goes on to the publisher's listener and then the participant's. */
DDSCDllExport void DDS_DataWriterListener_on_offered_incompatible_qos_noop(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_OfferedIncompatibleQosStatus *status);
DDSCDllExport void DDS_DataWriterListener_on_liveliness_lost_noop(void *listener_data, DDS_DataWriter *writer,
                                                                  const struct DDS_LivelinessLostStatus *status);
DDSCDllExport void DDS_DataWriterListener_on_publication_matched_noop(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_PublicationMatchedStatus *status);
DDSCDllExport void DDS_DataWriterListener_on_reliable_writer_cache_changed_noop(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_ReliableWriterCacheChangedStatus *status);
DDSCDllExport void DDS_DataWriterListener_on_reliable_reader_activity_changed_noop(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_ReliableReaderActivityChangedStatus *status);
DDSCDllExport void DDS_DataWriterListener_on_destination_unreachable_noop(void *listener_data, DDS_DataWriter *writer,
                                                                          void *handle,
                                                                          const struct DDS_Locator_t *destination);
/* The one no-op with a result, since its callback type returns a pointer. */
DDSCDllExport void *DDS_DataWriterListener_on_data_request_noop(void *listener_data, DDS_DataWriter *writer,
                                                                const struct DDS_Cookie_t *cookie);
DDSCDllExport void DDS_DataWriterListener_on_data_return_noop(void *listener_data, DDS_DataWriter *writer,
                                                              void *instance_data, const struct DDS_Cookie_t *cookie);
DDSCDllExport void DDS_DataWriterListener_on_sample_removed_noop(void *listener_data, DDS_DataWriter *writer,
                                                                 const struct DDS_Cookie_t *cookie);
DDSCDllExport void DDS_DataWriterListener_on_instance_replaced_noop(void *listener_data, DDS_DataWriter *writer,
                                                                   void *instance);
/* Spelled "acknowledgement", whereas the field it fills is on_application_acknowledgment; the
   initializer below relies on this exact spelling. */
DDSCDllExport void DDS_DataWriterListener_on_application_acknowledgement_noop(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_AcknowledgmentInfo *info);
DDSCDllExport void DDS_DataWriterListener_on_service_request_accepted_noop(
        void *listener_data, DDS_DataWriter *writer, const struct DDS_ServiceRequestAcceptedStatus *status);
DDSCDllExport void DDS_DataWriterListener_on_empty_virtual_writer_noop(void *listener_data, DDS_DataWriter *writer,
                                                                       const struct DDS_VirtualWriterInfo *info);

/* A listener whose every callback is the no-op above. */
#define DDS_DataWriterListener_NOOP_INITIALIZER \
    { NULL, DDS_DataWriterListener_on_offered_deadline_missed_noop, \
      DDS_DataWriterListener_on_offered_incompatible_qos_noop, DDS_DataWriterListener_on_liveliness_lost_noop, \
      DDS_DataWriterListener_on_publication_matched_noop, DDS_DataWriterListener_on_reliable_writer_cache_changed_noop, \
      DDS_DataWriterListener_on_reliable_reader_activity_changed_noop, \
      DDS_DataWriterListener_on_destination_unreachable_noop, DDS_DataWriterListener_on_data_request_noop, \
      DDS_DataWriterListener_on_data_return_noop, DDS_DataWriterListener_on_sample_removed_noop, \
      DDS_DataWriterListener_on_instance_replaced_noop, DDS_DataWriterListener_on_application_acknowledgement_noop, \
      DDS_DataWriterListener_on_service_request_accepted_noop, DDS_DataWriterListener_on_empty_virtual_writer_noop }

/* TRUE when every status of the mask that needs a callback has one (a NULL listener or a mask of
 * 0 always passes; with warn_if_empty, a listener with mask 0 draws a warning). The first bit at
 * fault is logged. */
DDSCDllExport DDS_Boolean DDS_DataWriter_check_listener_maskI(const struct DDS_DataWriterListener *listener,
                                                              DDS_StatusMask mask, DDS_Boolean warn_if_empty);
/* The publisher's counterpart, needed because C treats the two listener structs as unrelated types
   despite their equal layout. The check matters at this level too: a bit set in the publisher's
   mask makes its listener the receiver of events the writers did not take, so the callback has to
   be there. */
DDSCDllExport DDS_Boolean DDS_Publisher_check_listener_maskI(const struct DDS_PublisherListener *listener,
                                                             DDS_StatusMask mask, DDS_Boolean warn_if_empty);

DDS_EXTERN_C_END

#endif
