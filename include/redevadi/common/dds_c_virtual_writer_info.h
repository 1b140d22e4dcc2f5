/* Virtual GUID and sequence number of an original writer, as the writer history reports them. */
#ifndef redevadi_dds_c_virtual_writer_info_h
#define redevadi_dds_c_virtual_writer_info_h

#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_infrastructure_time.h"

struct DAVEWriterHistoryOriginalWriterInfo;

struct DDS_VirtualWriterInfo {
    struct DDS_GUID_t virtual_guid;
    struct DDS_SequenceNumber_t virtual_sequence_number;
};
typedef struct DDS_VirtualWriterInfo DDS_VirtualWriterInfo;

DDS_EXTERN_C_BEGIN

/* Nothing when either argument is NULL. */
DDSCDllExport void DDS_VirtualWriterInfo_copy(struct DDS_VirtualWriterInfo *self,
                                              const struct DDS_VirtualWriterInfo *src);
DDSCDllExport void DDS_VirtualWriterInfo_fromWriterHistoryOriginalWriterInfo(
        struct DDS_VirtualWriterInfo *self, const struct DAVEWriterHistoryOriginalWriterInfo *src);

DDS_SEQUENCE(DDS_VirtualWriterInfoSeq, DDS_VirtualWriterInfo)

DDS_EXTERN_C_END

#endif
