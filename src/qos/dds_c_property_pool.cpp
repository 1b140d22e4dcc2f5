// Property lists whose element buffer is lent by a core buffer pool: the builtin-topic readers
// take one buffer per sample from a pool sized for their maximum property count, fill it from the
// core's property sequence and give it back when the sample is returned.
#include <cstring>

#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "common/dds_log.h"
#include "zizo/zizo_fast_buffer_pool.h"

extern "C" {

DDS_Boolean DDS_PropertySeq_from_presentation_sequence_loan_from_pool(struct DDS_PropertySeq *self,
                                                                      const struct DAVESequenceProperty *core,
                                                                      struct ZIZOFastBufferPool *pool,
                                                                      DDS_Long max_count)
{
    if (self == nullptr || core == nullptr || pool == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : core == nullptr ? "src" : "pool");
        return DDS_BOOLEAN_FALSE;
    }
    // The loaned maximum must fit in one pool buffer, or the copy would write past it.
    if (max_count < 0 || static_cast<size_t>(max_count) * sizeof(DDS_Property_t) >
                                 static_cast<size_t>(ZIZOFastBufferPool_getBufferSize(pool))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s, "max_count");
        return DDS_BOOLEAN_FALSE;
    }
    auto *buffer = static_cast<DDS_Property_t *>(ZIZOFastBufferPool_getBufferWithSize(pool, -1));
    if (buffer == nullptr) {
        DDSLog_warn(DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_OUT_OF_RESOURCES_s, "element buffer pool");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_PropertySeq_loan_contiguous(self, buffer, 0, max_count)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, VOX_LOG_ANY_FAILURE_s, "loan contiguous from element buffer");
        ZIZOFastBufferPool_returnBuffer(pool, buffer);  // the list did not take it
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_PropertySeq_from_presentation_sequence(self, core) != DDS_RETCODE_OK) {
        // The loan stays: DDS_PropertySeq_return_loan_to_pool frees what was copied.
        DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_GET_FAILURE_s, "sequence");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_PropertySeq_return_loan_to_pool(struct DDS_PropertySeq *self, struct ZIZOFastBufferPool *pool)
{
    if (self == nullptr || pool == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "pool");
        return;
    }
    DDS_Property_t *buffer = DDS_PropertySeq_get_contiguous_bufferI(self);
    if (buffer == nullptr || DDS_PropertySeq_has_ownership(self)) {
        return;
    }
    // Every slot, not only those within the length: a slot behind a shortened length may still
    // hold strings, and the buffer goes back to the pool for the next sample.
    const DDS_Long maximum = DDS_PropertySeq_get_maximum(self);
    for (DDS_Long i = 0; i < maximum; ++i) {
        DDS_PropertySeq_finalize_element(&buffer[i]);
    }
    if (!DDS_PropertySeq_unloan(self)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, DDS_LOG_SET_FAILURE_s, "unloan contiguous buffer");
    }
    ZIZOFastBufferPool_returnBuffer(pool, buffer);
}

}  // extern "C"
