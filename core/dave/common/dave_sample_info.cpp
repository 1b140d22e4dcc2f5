/*
 * Fixes the memory layout of the sample information record at compile time and gives the
 * operations on it: copying, finalizing and deriving what a content filter sees. The record is
 * plain data, so a copy is one block of bytes and finalizing has nothing to free. The filter view
 * starts out as unknown and is overwritten only when there is a record to read from.
 */
#include "dave/common/dave_sample_info.h"

#include "dave/common/dave_content_filter.h"

#include <cstddef>
#include <cstring>

// The API library lends these records to applications as its own public record; the offsets below
// are the ones it checks against, so a change here is an ABI change.
static_assert(sizeof(DAVESampleInfo) == 328, "sample information size is part of the ABI");
// The three 32-bit states end at 12, but the 64-bit seconds need 8-octet alignment, hence 16.
static_assert(offsetof(DAVESampleInfo, sourceTimestamp) == 16);
static_assert(offsetof(DAVESampleInfo, instanceHandle) == 32);
static_assert(offsetof(DAVESampleInfo, validData) == 100);
// validData is a single octet at 100, so three octets of padding precede this time stamp.
static_assert(offsetof(DAVESampleInfo, receptionTimestamp) == 104);
static_assert(offsetof(DAVESampleInfo, publicationGuid) == 136);
static_assert(offsetof(DAVESampleInfo, sampleIdentityGuid) == 160);
static_assert(offsetof(DAVESampleInfo, flag) == 208);
static_assert(offsetof(DAVESampleInfo, reservedWords) == 276);
static_assert(offsetof(DAVESampleInfo, opaqueWords) == 308);
static_assert(offsetof(DAVESampleInfo, reservedTail) == 316);

extern "C" {

VOXDllExport struct DAVESampleInfo *DAVESampleInfo_copy(struct DAVESampleInfo *destination,
                                                        const struct DAVESampleInfo *source)
{
    if (destination == nullptr || source == nullptr) {
        return nullptr;
    }
    // memcpy must not get overlapping buffers, so copying a record onto itself is skipped and
    // still counts as success.
    if (destination != source) {
        std::memcpy(static_cast<void *>(destination), source, sizeof(*destination));
    }
    return destination;
}

VOXDllExport void DAVESampleInfo_finalize(struct DAVESampleInfo *)
{
}

VOXDllExport void DAVESampleInfo_toFilterSampleInfo(const struct DAVESampleInfo *info,
                                                    struct DAVEFilterSampleInfo *out)
{
    if (out == nullptr) {
        return;
    }
    // Clearing comes first: fields not set below, and the GUIDs when info is NULL, stay zero.
    std::memset(out, 0, sizeof(*out));
    out->sampleIdentity.sequenceNumberHigh = -1;
    out->sampleIdentity.sequenceNumberLow = 0xffffffffu;
    // Copied only after the number above is set, so both identities start as {-1, 0xffffffff} with
    // a zero GUID.
    out->relatedSampleIdentity = out->sampleIdentity;
    if (info == nullptr) {
        return;
    }
    // GUIDs are copied octet by octet in the order they are held, with no byte swapping.
    std::memcpy(out->sampleIdentity.writerGuid, info->sampleIdentityGuid.value, 16);
    out->sampleIdentity.sequenceNumberHigh = info->sampleIdentitySequenceNumber.high;
    out->sampleIdentity.sequenceNumberLow = info->sampleIdentitySequenceNumber.low;
    std::memcpy(out->relatedSampleIdentity.writerGuid, info->relatedSampleIdentityGuid.value, 16);
    out->relatedSampleIdentity.sequenceNumberHigh = info->relatedSampleIdentitySequenceNumber.high;
    out->relatedSampleIdentity.sequenceNumberLow = info->relatedSampleIdentitySequenceNumber.low;
    std::memcpy(out->sourceGuid, info->sourceGuid.value, 16);
    std::memcpy(out->relatedSourceGuid, info->relatedSourceGuid.value, 16);
    std::memcpy(out->relatedReaderGuid, info->relatedReaderGuid.value, 16);
}

}
