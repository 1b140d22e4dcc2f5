/* A data reader's QoS read back from the core reader QoS. The transport policies, the protocol
 * and the names are not in the core record: the reader keeps them. */
#ifndef redevadi_subscription_dds_c_datareader_qos_from_presentation_h
#define redevadi_subscription_dds_c_datareader_qos_from_presentation_h

#include "dave/reader/dave_reader.h"
#include "redevadi/common/dds_c_dll.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"

DDS_EXTERN_C_BEGIN

/* OK, or the failing policy's code (logged with the policy's name; the policies before it are
 * already written). */
DDSCDllExport DDS_ReturnCode_t DDS_DataReaderQos_from_presentation_qos(struct DDS_DataReaderQos *self,
                                                                       const struct DAVEPsReaderQos *core);

DDS_EXTERN_C_END

#endif
