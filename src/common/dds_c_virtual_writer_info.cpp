/*
 * Fills virtual writer records, a GUID paired with a sequence number, from another such record or
 * from the writer history's form, and defines a sequence type for them.
 */
#include "redevadi/common/dds_c_virtual_writer_info.h"

#include "dave/common/dave_types.h"
#include "common/sequence_impl.hpp"

extern "C" {

DDSCDllExport void DDS_VirtualWriterInfo_copy(struct DDS_VirtualWriterInfo *self,
                                              const struct DDS_VirtualWriterInfo *src)
{
    if (self == nullptr || src == nullptr) {
        return;
    }
    DDS_GUID_copy(&self->virtual_guid, &src->virtual_guid);
    self->virtual_sequence_number = src->virtual_sequence_number;
}

// Both pointers must be valid, unlike in DDS_VirtualWriterInfo_copy, which ignores a null and
// leaves the target as it was.
DDSCDllExport void DDS_VirtualWriterInfo_fromWriterHistoryOriginalWriterInfo(
        struct DDS_VirtualWriterInfo *self, const struct DAVEWriterHistoryOriginalWriterInfo *src)
{
    DDS_GUID_copy_from_pres_guid(&self->virtual_guid, &src->virtualGuid);
    self->virtual_sequence_number.high = src->virtualSequenceNumber.high;
    self->virtual_sequence_number.low = src->virtualSequenceNumber.low;
}

}

DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_VirtualWriterInfoSeq, DDS_VirtualWriterInfo)
