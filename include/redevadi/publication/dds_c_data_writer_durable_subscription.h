/* What a data writer's history keeps beyond its own samples: the durable subscriptions it
 * serves (by name) and the original writers whose samples it relays. */
#ifndef redevadi_publication_dds_c_data_writer_durable_subscription_h
#define redevadi_publication_dds_c_data_writer_durable_subscription_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_virtual_writer_info.h"
#include "redevadi/common/dds_c_domain_fwd.h"

struct DAVEDurableSubscriptionInfo;

DDS_EXTERN_C_BEGIN

/* Hands the core's durable-subscription record to the writer's history (kept by its name). The
 * writer need not be enabled. BAD_PARAMETER for NULL arguments, ERROR when the history refuses
 * the record. */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_set_durable_subscription_infoI(
        DDS_DataWriter *self, const struct DAVEDurableSubscriptionInfo *dur_sub);
/* The history's record of that name (owned by the writer), or NULL: also for NULL arguments, a
 * writer that is not enabled or a name it does not know. */
DDSCDllExport struct DAVEDurableSubscriptionInfo *DDS_DataWriter_get_durable_subscription_infoI(
        DDS_DataWriter *self, const char *dur_sub_name);
/* Fills the list with the original writers whose samples the writer holds (empty for a writer
 * that relays nothing). ERROR when the list cannot take them (a loan, a smaller maximum). */
DDSCDllExport DDS_ReturnCode_t DDS_DataWriter_get_virtual_writer_info_list(
        DDS_DataWriter *self, struct DDS_VirtualWriterInfoSeq *virtual_writer_info_list);

DDS_EXTERN_C_END

#endif
