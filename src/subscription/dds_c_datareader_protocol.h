/* Conversions between the reader protocol-status record and the core's two forms of it: the
 * reader-wide record and the record kept per matched publication. */
#ifndef redevadi_subscription_dds_c_datareader_protocol_h
#define redevadi_subscription_dds_c_datareader_protocol_h

#include "dave/reader/dave_reader.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/subscription/dds_c_subscription_status.h"

DDS_EXTERN_C_BEGIN

/* From the reader-wide core record: the filtered counters 0, the sequence numbers unknown and the
 * uncommitted count 0 (the reader-wide record has none of them). */
DDSCDllExport void DDS_DataReaderProtocolStatus_from_presentation_status(struct DDS_DataReaderProtocolStatus *self,
                                                                         const struct DAVEReaderProtocolStatus *core);
/* To it: every counter at its own place (the filtered ones 0). */
DDSCDllExport void DDS_DataReaderProtocolStatus_to_presentation_status(const struct DDS_DataReaderProtocolStatus *self,
                                                                       struct DAVEReaderProtocolStatus *core);
/* The same for one matched publication; the sequence numbers and the uncommitted count travel
 * too, the filtered counters do not (0 from the core). */
DDSCDllExport void DDS_DataReaderProtocolStatus_from_matched_publication_presentation_status(
        struct DDS_DataReaderProtocolStatus *self, const struct DAVEReaderMatchedPublicationProtocolStatus *core);
DDSCDllExport void DDS_DataReaderProtocolStatus_to_matched_publication_presentation_status(
        const struct DDS_DataReaderProtocolStatus *self, struct DAVEReaderMatchedPublicationProtocolStatus *core);

DDS_EXTERN_C_END

#endif
