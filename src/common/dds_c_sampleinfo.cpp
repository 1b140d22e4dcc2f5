/*
 * Implements the public sample-information record as the same memory as the core's DAVESampleInfo.
 * Compile-time checks prove that the layouts agree, and on that basis finalize and copy cast the
 * pointer and call the core. Initialization copies a constant default record, and the sequence
 * type at the end is built from these three operations.
 */
#include "redevadi/common/dds_c_sampleinfo.h"

#include <cstddef>
#include <cstring>

#include "dave/common/dave_sample_info.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"

// A loaning read hands the core's records to the application as DDS_SampleInfo, and the core copies
// and finalizes the public records: both layouts must be the same, field by field.
#define SAMPLE_INFO_SAME_OFFSET(PUBLIC, CORE) \
    static_assert(offsetof(DDS_SampleInfo, PUBLIC) == offsetof(DAVESampleInfo, CORE) && \
                          sizeof(DDS_SampleInfo::PUBLIC) == sizeof(DAVESampleInfo::CORE), \
                  "DDS_SampleInfo::" #PUBLIC " must lie where the core keeps " #CORE)
// Overall size and alignment matter besides the field offsets, since in an array of records a
// different size would shift every element after the first.
static_assert(sizeof(DDS_SampleInfo) == sizeof(DAVESampleInfo) && alignof(DDS_SampleInfo) == alignof(DAVESampleInfo),
              "DDS_SampleInfo must be the core's sample-information record");
// Each line compares offset and size, not type, so two fields of equal size swapped in one struct
// are caught by their offsets. A field added to either struct needs its own line here.
SAMPLE_INFO_SAME_OFFSET(sample_state, sampleState);
SAMPLE_INFO_SAME_OFFSET(view_state, viewState);
SAMPLE_INFO_SAME_OFFSET(instance_state, instanceState);
SAMPLE_INFO_SAME_OFFSET(source_timestamp, sourceTimestamp);
SAMPLE_INFO_SAME_OFFSET(instance_handle, instanceHandle);
SAMPLE_INFO_SAME_OFFSET(publication_handle, publicationHandle);
SAMPLE_INFO_SAME_OFFSET(disposed_generation_count, disposedGenerationCount);
SAMPLE_INFO_SAME_OFFSET(no_writers_generation_count, noWritersGenerationCount);
SAMPLE_INFO_SAME_OFFSET(sample_rank, sampleRank);
SAMPLE_INFO_SAME_OFFSET(generation_rank, generationRank);
SAMPLE_INFO_SAME_OFFSET(absolute_generation_rank, absoluteGenerationRank);
SAMPLE_INFO_SAME_OFFSET(valid_data, validData);
SAMPLE_INFO_SAME_OFFSET(reception_timestamp, receptionTimestamp);
SAMPLE_INFO_SAME_OFFSET(publication_sequence_number, publicationSequenceNumber);
SAMPLE_INFO_SAME_OFFSET(reception_sequence_number, receptionSequenceNumber);
SAMPLE_INFO_SAME_OFFSET(publication_guid, publicationGuid);
SAMPLE_INFO_SAME_OFFSET(reserved_sequence_number, reservedSequenceNumber);
// The public struct nests the identity while the core keeps its two parts as separate fields,
// hence the dotted member names.
SAMPLE_INFO_SAME_OFFSET(sample_identity.writer_guid, sampleIdentityGuid);
SAMPLE_INFO_SAME_OFFSET(sample_identity.sequence_number, sampleIdentitySequenceNumber);
SAMPLE_INFO_SAME_OFFSET(related_sample_identity.writer_guid, relatedSampleIdentityGuid);
SAMPLE_INFO_SAME_OFFSET(related_sample_identity.sequence_number, relatedSampleIdentitySequenceNumber);
SAMPLE_INFO_SAME_OFFSET(flag, flag);
SAMPLE_INFO_SAME_OFFSET(source_guid, sourceGuid);
SAMPLE_INFO_SAME_OFFSET(related_source_guid, relatedSourceGuid);
SAMPLE_INFO_SAME_OFFSET(related_reader_guid, relatedReaderGuid);
SAMPLE_INFO_SAME_OFFSET(topic_query_guid, topicQueryGuid);
SAMPLE_INFO_SAME_OFFSET(reserved_words, reservedWords);
SAMPLE_INFO_SAME_OFFSET(reserved_word, reservedWord);
SAMPLE_INFO_SAME_OFFSET(opaque_words, opaqueWords);
SAMPLE_INFO_SAME_OFFSET(reserved_tail, reservedTail);
// The checks above treat a handle, a time or a sequence number as one block. These look inside,
// where a different member order could leave the total size unchanged.
static_assert(offsetof(DDS_InstanceHandle_t, length) == offsetof(DAVEInstanceHandle, length) &&
              offsetof(DDS_InstanceHandle_t, isValid) == offsetof(DAVEInstanceHandle, isValid));
static_assert(offsetof(DDS_Time_t, nanosec) == offsetof(DAVESampleTime, nanosec));
static_assert(offsetof(DDS_SequenceNumber_t, low) == offsetof(DAVESequenceNumber, low));
#undef SAMPLE_INFO_SAME_OFFSET

namespace {

DAVESampleInfo *toCore(DDS_SampleInfo *info)
{
    // Valid only because of the assertions above; the result is the same object and no copy is
    // made.
    return reinterpret_cast<DAVESampleInfo *>(info);
}

// The pointer to member selects which of the two identities to read, so both public getters share
// the checks and the copy.
void copyIdentity(const char *function, const DDS_SampleInfo *self, const DDS_SampleIdentity_t DDS_SampleInfo::*member,
                  DDS_SampleIdentity_t *identity)
{
    // When both pointers are null the message names self. The getters return nothing, so the log
    // is the only sign of failure, and identity is left untouched.
    if (self == nullptr || identity == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "identity");
        return;
    }
    const DDS_SampleIdentity_t &source = self->*member;
    DDS_GUID_copy(&identity->writer_guid, &source.writer_guid);
    identity->sequence_number = source.sequence_number;
}

}  // namespace

extern "C" {

// The values are positional and must follow the declaration order of DDS_SampleInfo. Exchanging
// two neighbours of the same type would still compile but give the wrong field its default. Not
// every default is zero: times start invalid, sequence numbers unknown, and one reserved word is
// 0xFFFF, so clearing a record with memset is no substitute for DDS_SampleInfo_initialize.
const struct DDS_SampleInfo DDS_SAMPLEINFO_DEFAULT = {
    0,
    0,
    0,
    DDS_TIME_INVALID_INITIALIZER,
    DDS_HANDLE_NIL_INITIALIZER,
    DDS_HANDLE_NIL_INITIALIZER,
    0,
    0,
    0,
    0,
    0,
    DDS_BOOLEAN_FALSE,
    DDS_TIME_INVALID_INITIALIZER,
    DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER,
    DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER,
    DDS_GUID_ZERO_INITIALIZER,
    DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER,
    DDS_SAMPLE_IDENTITY_UNKNOWN_INITIALIZER,
    DDS_SAMPLE_IDENTITY_UNKNOWN_INITIALIZER,
    0,
    DDS_GUID_ZERO_INITIALIZER,
    DDS_GUID_ZERO_INITIALIZER,
    DDS_GUID_ZERO_INITIALIZER,
    DDS_GUID_ZERO_INITIALIZER,
    {0, 0, 0, 0, 0, 0, 0},
    0xFFFFu,
    {0, 0},
    {0, 0, 0},
};

DDSCDllExport DDS_Boolean DDS_SampleInfo_initialize(struct DDS_SampleInfo *self)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Overwrites the whole record without finalizing what it held before, so a record already in
    // use should go through DDS_SampleInfo_finalize first.
    std::memcpy(static_cast<void *>(self), &DDS_SAMPLEINFO_DEFAULT, sizeof(*self));
    return DDS_BOOLEAN_TRUE;
}

DDSCDllExport void DDS_SampleInfo_finalize(struct DDS_SampleInfo *self)
{
    if (self != nullptr) {
        // The core does the cleanup, as it also knows records that it filled itself.
        DAVESampleInfo_finalize(toCore(self));
    }
}

DDSCDllExport DDS_Boolean DDS_SampleInfo_copy(struct DDS_SampleInfo *self, const struct DDS_SampleInfo *source)
{
    if (self == nullptr || source == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The core reports failure with a null pointer, which becomes FALSE here.
    return DAVESampleInfo_copy(toCore(self), reinterpret_cast<const DAVESampleInfo *>(source)) != nullptr
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDSCDllExport void DDS_SampleInfo_get_sample_identity(const struct DDS_SampleInfo *self,
                                                      struct DDS_SampleIdentity_t *identity)
{
    // The function name is passed along so that a bad-parameter message names this getter and not
    // the shared helper.
    copyIdentity("DDS_SampleInfo_get_sample_identity", self, &DDS_SampleInfo::sample_identity, identity);
}

DDSCDllExport void DDS_SampleInfo_get_related_sample_identity(const struct DDS_SampleInfo *self,
                                                              struct DDS_SampleIdentity_t *identity)
{
    copyIdentity("DDS_SampleInfo_get_related_sample_identity", self, &DDS_SampleInfo::related_sample_identity,
                 identity);
}

}

// The sequence handles its elements through these three functions, so their signatures and their
// Boolean results are part of what the macro relies on. A change to how a single record is
// initialized, copied or finalized therefore also reaches every DDS_SampleInfoSeq.
DDS_SEQUENCE_DEFINE_RECORD(DDS_SampleInfoSeq, DDS_SampleInfo, DDS_SampleInfo_initialize, DDS_SampleInfo_copy,
                           DDS_SampleInfo_finalize)
