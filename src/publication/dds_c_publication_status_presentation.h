/* Conversions between the writer's public status records and the core writer's records: the
 * records a status setter hands to the core, and the three forms of the protocol counters
 * (writer-wide, per matched subscription, per destination locator). */
#ifndef redevadi_publication_dds_c_publication_status_presentation_h
#define redevadi_publication_dds_c_publication_status_presentation_h

#include "dave/writer/dave_writer.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/publication/dds_c_publication_status.h"

DDS_EXTERN_C_BEGIN

/* One cache event count from a core slot (total and change), and a core slot from a public
 * count and its kind index (0 to 3). */
DDSCDllExport void DDS_ReliableWriterCacheEventCount_from_presentation_count(
        struct DDS_ReliableWriterCacheEventCount *self, const struct DAVEReliableQueueEventCount *core);
DDSCDllExport void DDS_ReliableWriterCacheEventCount_to_presentation_count(
        const struct DDS_ReliableWriterCacheEventCount *self, struct DAVEReliableQueueEventCount *core,
        DDS_Long kind);

/* Public records to the core's, for the status setters. The core's current cache event kind is
 * the first kind whose change is not 0 (-1 when none). */
DDSCDllExport void DDS_LivelinessLostStatus_to_presentation_status(const struct DDS_LivelinessLostStatus *self,
                                                                   struct DAVELivelinessLostStatus *core);
DDSCDllExport void DDS_OfferedDeadlineMissedStatus_to_presentation_status(
        const struct DDS_OfferedDeadlineMissedStatus *self, struct DAVEOfferedDeadlineMissedStatus *core);
/* Each listed policy goes to its slot of the core record; one the core does not count is left out
 * with a message. DDS_RETCODE_OK. */
DDSCDllExport DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_to_presentation_status(
        const struct DDS_OfferedIncompatibleQosStatus *self, struct DAVEOfferedIncompatibleQosStatus *core);
DDSCDllExport void DDS_PublicationMatchedStatus_to_presentation_status(const struct DDS_PublicationMatchedStatus *self,
                                                                       struct DAVEPublicationMatchedStatus *core);
DDSCDllExport void DDS_ReliableWriterCacheChangedStatus_to_presentation_status(
        const struct DDS_ReliableWriterCacheChangedStatus *self, struct DAVEReliableWriterCacheChangedStatus *core);
DDSCDllExport void DDS_ReliableReaderActivityChangedStatus_to_presentation_status(
        const struct DDS_ReliableReaderActivityChangedStatus *self,
        struct DAVEReliableReaderActivityChangedStatus *core);
DDSCDllExport void DDS_ServiceRequestAcceptedStatus_to_presentation_status(
        const struct DDS_ServiceRequestAcceptedStatus *self, struct DAVEServiceRequestAcceptedStatus *core);
/* The core holds the sample count first and its peak second. */
DDSCDllExport void DDS_DataWriterCacheStatus_to_presentation_status(const struct DDS_DataWriterCacheStatus *self,
                                                                    struct DAVEDataWriterCacheStatus *core);

/* Core records to the public ones (listeners, getters, the monitoring hook's status events): OK,
 * BAD_PARAMETER for a NULL record, OUT_OF_RESOURCES when the policy list cannot be sized. The
 * cache status swaps the sample count and its peak back. */
DDSCDllExport DDS_ReturnCode_t DDS_LivelinessLostStatus_from_presentation_status(
        struct DDS_LivelinessLostStatus *self, const struct DAVELivelinessLostStatus *core);
DDSCDllExport DDS_ReturnCode_t DDS_OfferedDeadlineMissedStatus_from_presentation_status(
        struct DDS_OfferedDeadlineMissedStatus *self, const struct DAVEOfferedDeadlineMissedStatus *core);
DDSCDllExport DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_from_presentation_status(
        struct DDS_OfferedIncompatibleQosStatus *self, const struct DAVEOfferedIncompatibleQosStatus *core);
DDSCDllExport DDS_ReturnCode_t DDS_PublicationMatchedStatus_from_presentation_status(
        struct DDS_PublicationMatchedStatus *self, const struct DAVEPublicationMatchedStatus *core);
DDSCDllExport DDS_ReturnCode_t DDS_ReliableWriterCacheChangedStatus_from_presentation_status(
        struct DDS_ReliableWriterCacheChangedStatus *self, const struct DAVEReliableWriterCacheChangedStatus *core);
DDSCDllExport DDS_ReturnCode_t DDS_ReliableReaderActivityChangedStatus_from_presentation_status(
        struct DDS_ReliableReaderActivityChangedStatus *self,
        const struct DAVEReliableReaderActivityChangedStatus *core);
DDSCDllExport DDS_ReturnCode_t DDS_ServiceRequestAcceptedStatus_from_presentation_status(
        struct DDS_ServiceRequestAcceptedStatus *self, const struct DAVEServiceRequestAcceptedStatus *core);
DDSCDllExport DDS_ReturnCode_t DDS_DataWriterCacheStatus_from_presentation_status(
        struct DDS_DataWriterCacheStatus *self, const struct DAVEDataWriterCacheStatus *core);

/* The protocol counters. The public subscription handle holds the GUID's octets in network order,
 * the core its four host-order words: an invalid handle is an all-zero GUID and back. */
DDSCDllExport void DDS_DataWriterProtocolStatus_from_presentation_status(
        struct DDS_DataWriterProtocolStatus *self, const struct DAVEDataWriterProtocolStatus *core);
DDSCDllExport void DDS_DataWriterProtocolStatus_to_presentation_status(const struct DDS_DataWriterProtocolStatus *self,
                                                                       struct DAVEDataWriterProtocolStatus *core);
/* Per matched subscription: as the writer-wide form without the send window (0 in the public
 * record, not given to the core). */
DDSCDllExport void DDS_DataWriterProtocolStatus_from_matched_subscription_presentation_status(
        struct DDS_DataWriterProtocolStatus *self, const struct DAVEDataWriterProtocolStatus *core);
DDSCDllExport void DDS_DataWriterProtocolStatus_to_matched_subscription_presentation_status(
        const struct DDS_DataWriterProtocolStatus *self, struct DAVEDataWriterProtocolStatus *core);
/* Per destination: only the pushed, filtered, heartbeat, pulled and GAP counters with their
 * changes and the six fragment counters travel; the other public fields take their initial
 * values, the other core fields are left as they are. */
DDSCDllExport void DDS_DataWriterProtocolStatus_from_matched_destination_presentation_status(
        struct DDS_DataWriterProtocolStatus *self, const struct DAVEDataWriterProtocolStatus *core);
DDSCDllExport void DDS_DataWriterProtocolStatus_to_matched_destination_presentation_status(
        const struct DDS_DataWriterProtocolStatus *self, struct DAVEDataWriterProtocolStatus *core);

DDS_EXTERN_C_END

#endif
