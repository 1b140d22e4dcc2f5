/*
 * Converts octet sequences to and from DAVEOctetSequence, prints the 8-bit sequence types and
 * hands out heap memory. A sequence goes out as a view on its own buffer and comes back by copy,
 * unless the view still describes that same buffer. Octet buffers and plain blocks use separate
 * allocation and release calls, so memory must go back through the family it came from.
 */
#include "redevadi/common/dds_c_octets.h"

#include <cstring>

#include "dave/common/dave_types.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"

namespace {

// Takes the length and element accessors as arguments so that one loop serves sequence types that
// share no base. A null sequence counts as empty and prints just the newline. Octets 0x0a and 0xff
// with the format "%02x:" come out as 0a:ff: on one line.
template <typename Seq, typename GetLength, typename Get>
void printElements(Seq *self, const char *function, const char *format, GetLength getLength, Get get)
{
    const DDS_Long length = self != nullptr ? getLength(self) : 0;
    for (DDS_Long i = 0; i < length; ++i) {
        VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, function, format, get(self, i));
    }
    VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, function, "\n");
}

// Logs a failed allocation under the name of the public function passed in, so the message points
// at the call the application made.
DDS_Octet *allocateOctets(DDS_UnsignedLong size, const char *function)
{
    DDS_Octet *buffer = nullptr;
    if (!VOXOsapiHeap_allocateArray(&buffer, size, unsigned char)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, "octet buffer");
        return nullptr;
    }
    return buffer;
}

}  // namespace

extern "C" {

DDSCDllExport DDS_ReturnCode_t DDS_OctetSeq_get_defaultI(struct DDS_OctetSeq *self)
{
    return DDS_OctetSeq_set_length(self, 0) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDSCDllExport DDS_ReturnCode_t DDS_OctetSeq_allocate_at_leastI(struct DDS_OctetSeq *self, DDS_Long count)
{
    // Capacity is never reduced here: with a maximum of 16, a request for 10 returns OK and leaves
    // the buffer where it is.
    if (DDS_OctetSeq_get_maximum(self) >= count) {
        return DDS_RETCODE_OK;
    }
    return DDS_OctetSeq_set_maximum(self, count) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDSCDllExport void DDS_OctetSeq_to_presentation_sequenceI(struct DDS_OctetSeq *self, struct DAVEOctetSequence *dst)
{
    // No octets are copied, so dst stays usable only while self keeps this buffer; raising the
    // maximum of self may replace it.
    dst->buffer = DDS_OctetSeq_get_contiguous_bufferI(self);
    // Without a buffer, both counts are forced to 0 so that dst never announces octets it cannot
    // point to.
    if (dst->buffer == nullptr) {
        dst->maximum = 0;
        dst->length = 0;
    } else {
        dst->maximum = static_cast<uint32_t>(DDS_OctetSeq_get_maximum(self));
        dst->length = static_cast<uint32_t>(DDS_OctetSeq_get_length(self));
    }
}

DDSCDllExport DDS_ReturnCode_t DDS_OctetSeq_from_presentation_sequenceI(struct DDS_OctetSeq *self,
                                                                       const struct DAVEOctetSequence *src)
{
    DDS_Octet *ownBuffer = DDS_OctetSeq_get_contiguous_bufferI(self);
    const DDS_Long ownMaximum = DDS_OctetSeq_get_maximum(self);
    // A view filled by DDS_OctetSeq_to_presentation_sequenceI and handed back unchanged matches on
    // all three fields and ends here.
    if (src->buffer == ownBuffer && src->maximum == static_cast<uint32_t>(ownMaximum) &&
        src->length == static_cast<uint32_t>(DDS_OctetSeq_get_length(self))) {
        return DDS_RETCODE_OK;  // the octets are already in place
    }
    // Tested before the null-buffer check below, so an empty source with no buffer is valid and
    // empties self.
    if (src->length == 0) {
        if (!DDS_OctetSeq_set_length(self, 0)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // Octets that do not exist cannot be copied, and octets in the sequence's own buffer cannot be
    // more than it holds: growing the buffer would free them before the copy.
    if (src->buffer == nullptr || src->length > 0x7FFFFFFFu ||
        (src->buffer == ownBuffer && src->length > static_cast<uint32_t>(ownMaximum)) ||
        !DDS_OctetSeq_set_length(self, static_cast<DDS_Long>(src->length))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Writes through the element accessor, not through ownBuffer, which was read before the length
    // change and may be out of date by now.
    for (DDS_Long i = 0; i < static_cast<DDS_Long>(src->length); ++i) {
        DDS_Octet *octet = DDS_OctetSeq_get_reference(self, i);
        if (octet == nullptr) {
            // One unreachable element makes the whole call fail, but the loop goes on, so after an
            // ERROR self can hold a partial copy.
            result = DDS_RETCODE_ERROR;
            continue;
        }
        *octet = src->buffer[i];
    }
    return result;
}

DDSCDllExport void DDS_OctetSeq_print(struct DDS_OctetSeq *self)
{
    // The cast gives the variadic print call the unsigned int that %x reads.
    printElements(self, "DDS_OctetSeq_print", "%02x:", DDS_OctetSeq_get_length,
                  [](DDS_OctetSeq *s, DDS_Long i) { return static_cast<unsigned>(DDS_OctetSeq_get(s, i)); });
}

DDSCDllExport void DDS_UInt8Seq_print(struct DDS_UInt8Seq *self)
{
    printElements(self, "DDS_UInt8Seq_print", "%d:", DDS_UInt8Seq_get_length,
                  [](DDS_UInt8Seq *s, DDS_Long i) { return static_cast<int>(DDS_UInt8Seq_get(s, i)); });
}

DDSCDllExport void DDS_Int8Seq_print(struct DDS_Int8Seq *self)
{
    // Widening to int keeps the value, so a negative element prints with its minus sign.
    printElements(self, "DDS_Int8Seq_print", "%d:", DDS_Int8Seq_get_length,
                  [](DDS_Int8Seq *s, DDS_Long i) { return static_cast<int>(DDS_Int8Seq_get(s, i)); });
}

// The caller owns the result and releases it with DDS_OctetBuffer_free.
DDSCDllExport DDS_Octet *DDS_OctetBuffer_alloc(DDS_UnsignedLong size)
{
    return allocateOctets(size, "DDS_OctetBuffer_alloc");
}

DDSCDllExport DDS_Octet *DDS_OctetBuffer_dup(const DDS_Octet *buffer, DDS_UnsignedLong size)
{
    // A null source gives null with no log line, unlike a failed allocation, which is logged.
    if (buffer == nullptr) {
        return nullptr;
    }
    DDS_Octet *copy = allocateOctets(size, "DDS_OctetBuffer_dup");
    // A size of 0 skips the copy, and the result is whatever the heap returned for an empty array.
    if (copy != nullptr && size > 0) {
        std::memcpy(copy, buffer, size);
    }
    return copy;
}

DDSCDllExport void DDS_OctetBuffer_free(DDS_Octet *buffer)
{
    if (buffer != nullptr) {
        VOXOsapiHeap_freeArray(buffer);
    }
}

DDSCDllExport void *DDS_Heap_malloc(size_t size)
{
    return VOXOsapiHeap_malloc(size);
}

DDSCDllExport void *DDS_Heap_calloc(size_t count, size_t size)
{
    return VOXOsapiHeap_calloc(count, size);
}

DDSCDllExport void DDS_Heap_free(void *block)
{
    // Kind and tag describe a plain malloc block; buffers from DDS_OctetBuffer_alloc and
    // DDS_OctetBuffer_dup belong to DDS_OctetBuffer_free instead.
    VOXOsapiHeap_freeMemoryInternal(block, VOX_OSAPI_HEAP_KIND_PLAIN, "VOXOsapiHeap_free", VOX_OSAPI_HEAP_TAG_MALLOC, -1);
}

}
