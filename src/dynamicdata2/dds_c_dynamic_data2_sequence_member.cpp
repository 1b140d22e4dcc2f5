/* The sequence record of the value memory: field accessors, the element buffer, growth and element
 * addresses. Growth reserves exactly the asked maximum (no spare capacity): the callers ask for
 * what they need (an element index + 1, a length being written, a count being read). */
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_sequence_member.h"

#include <cstring>

#include "cdr/cdr_interpreter.h"
#include "common/dds_log.h"
#include "zizo/zizo_inline_memory.h"

extern "C" {

// Keeps the record of one sequence: how many elements count, how many fit, the size of one, and a
// reference to the element buffer inside a ZIZOInlineMemory. An address has to be resolved through
// that manager, and a reference of 0 means there is no buffer. The member size must be set before
// the first growth; ensureLength then reserves the buffer, and set, get and getReference work
// within the maximum it recorded. Those three leave the length alone, so the caller changes it
// through ensureLength or setLength. The plain getters return 0 for a null record.
DDS_UnsignedLong DDS_DynamicData2SequenceMember_getLength(const struct DDS_DynamicData2SequenceMember *self)
{
    return self != nullptr ? self->length : 0;
}

// Changes the count alone: no room is reserved, no element is cleared and the length is not
// compared with the maximum, so the caller keeps it in range. A null record is ignored.
void DDS_DynamicData2SequenceMember_setLength(struct DDS_DynamicData2SequenceMember *self, DDS_UnsignedLong length)
{
    if (self != nullptr) self->length = length;
}

DDS_UnsignedLong DDS_DynamicData2SequenceMember_getMaximum(const struct DDS_DynamicData2SequenceMember *self)
{
    return self != nullptr ? self->maximum : 0;
}

// Records a capacity without reserving it. The bound checks in set, get and getReference rely on
// this number, so it must not exceed what the buffer really holds.
void DDS_DynamicData2SequenceMember_setMaximum(struct DDS_DynamicData2SequenceMember *self, DDS_UnsignedLong maximum)
{
    if (self != nullptr) self->maximum = maximum;
}

DDS_UnsignedLong DDS_DynamicData2SequenceMember_getMemberSize(const struct DDS_DynamicData2SequenceMember *self)
{
    return self != nullptr ? self->member_size : 0;
}

// The size is the stride behind the element addresses and byte counts below. Changing it while a
// buffer exists would move the element boundaries and misstate the room.
void DDS_DynamicData2SequenceMember_setMemberSize(struct DDS_DynamicData2SequenceMember *self, DDS_UnsignedLong size)
{
    if (self != nullptr) self->member_size = size;
}

// Null stands for a null record, a missing manager or a buffer not reserved yet. Most callers take
// it as a failure; ensureLength takes it as nothing to carry over.
void *DDS_DynamicData2SequenceMember_getBuffer(const struct DDS_DynamicData2SequenceMember *self,
                                               const struct ZIZOInlineMemory *manager)
{
    if (self == nullptr || self->buffer == 0 || manager == nullptr) {
        return nullptr;
    }
    return ZIZOInlineMemory_getBufferFromReference(manager, self->buffer);
}

// When the maximum already suffices only the length changes; otherwise a new buffer is reserved,
// filled from the old one and swapped in. Going from maximum 4 to 6 with 8-byte elements reserves
// 48 bytes and copies at most 32. The maximum never shrinks here, and newLength is stored as
// given, so the caller must keep it within newMaximum.
DDS_ReturnCode_t DDS_DynamicData2SequenceMember_ensureLength(
        struct DDS_DynamicData2SequenceMember *self, const DDS_TypeCode *sequenceType,
        struct ZIZOInlineMemory **manager, DDS_UnsignedLong newLength, DDS_UnsignedLong newMaximum,
        DDS_Boolean initializeNew)
{
    if (self == nullptr || manager == nullptr || *manager == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "manager");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // initializeNew has no effect on this path: slots between the old and the new length keep what
    // the buffer already holds.
    if (self->maximum >= newMaximum) {
        self->length = newLength;
        return DDS_RETCODE_OK;
    }
    if (self->member_size == 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ASSERT_FAILURE_s, "sequence element size is 0");
        return DDS_RETCODE_ERROR;
    }
    // Widened before multiplying, because 0x40000000 elements of 4 bytes would wrap to 0 in 32
    // bits and pass the limit below.
    const uint64_t size = uint64_t{newMaximum} * self->member_size;
    if (size > 0x7fffffffu) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ASSERT_FAILURE_s,
                         "new max cannot be larger than INT32_MAX");
        return DDS_RETCODE_ERROR;
    }
    char *fresh = static_cast<char *>(ZIZOInlineMemory_reserveBufferI(manager, static_cast<size_t>(size), 1));
    if (fresh == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RESERVE_BUFFER_FAILURE_ds,
                         static_cast<int>(size), "a sequence");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Resolved only after the reservation, which receives the address of the manager pointer and
    // may change it.
    void *old = DDS_DynamicData2SequenceMember_getBuffer(self, *manager);
    if (old != nullptr) {
        // The smaller of the two is copied, since setLength can record a length above the maximum:
        // length 5 with maximum 3 copies 3 elements.
        uint64_t keep = uint64_t{self->length < self->maximum ? self->length : self->maximum} * self->member_size;
        std::memcpy(fresh, old, static_cast<size_t>(keep));
    }
    if (initializeNew) {
        // New elements are zero; a nested type with an interpreter plug-in initializes its own.
        const DDS_TypeCode *element = sequenceType != nullptr ? sequenceType->_typeCode : nullptr;
        const VOXXCdrTypePlugin *plugin = element != nullptr ? element->_typePlugin : nullptr;
        if (plugin != nullptr && plugin->initializeSampleWithTypeCode != nullptr) {
            // Runs to newMaximum, not newLength, because a later call that fits the maximum
            // returns early and initializes nothing.
            for (DDS_UnsignedLong i = self->length; i < newMaximum; ++i) {
                if (!plugin->initializeSampleWithTypeCode(fresh + uint64_t{i} * self->member_size,
                                                          const_cast<DDS_TypeCode *>(element), nullptr, nullptr,
                                                          plugin->pluginData)) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s,
                                     "new sequence members");
                    // The record does not refer to the new buffer yet, so it has to be released
                    // here or nothing could reach it again.
                    if (!ZIZOInlineMemBuffer_release(fresh)) {
                        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RELEASE_BUFFER_s,
                                         "new sequence");
                    }
                    return DDS_RETCODE_ERROR;
                }
            }
        }
    }
    // The old buffer goes last, so that every failure above leaves the record as it was.
    if (old != nullptr && !ZIZOInlineMemBuffer_release(old)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RELEASE_BUFFER_s, "sequence");
        ZIZOInlineMemBuffer_release(fresh);
        return DDS_RETCODE_ERROR;
    }
    self->buffer = ZIZOInlineMemory_getReferenceFromBuffer(*manager, fresh);
    self->maximum = newMaximum;
    self->length = newLength;
    return DDS_RETCODE_OK;
}

// The index is checked against the maximum, not the length, so a reserved slot can be filled
// before the length is raised to count it.
void *DDS_DynamicData2SequenceMember_getReference(const struct DDS_DynamicData2SequenceMember *self,
                                                  const struct ZIZOInlineMemory *manager, DDS_Long index)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The sign is tested before the cast, which would turn -1 into 4294967295. With maximum 4 the
    // accepted indexes are 0 to 3.
    if (index < 0 || static_cast<DDS_UnsignedLong>(index) >= self->maximum) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_ID_OUT_OF_RANGE_dsd, static_cast<int>(index),
                         "", static_cast<int>(self->maximum) - 1);
        return nullptr;
    }
    char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(self, manager));
    if (buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "sequence buffer");
        return nullptr;
    }
    return buffer + uint64_t{static_cast<uint32_t>(index)} * self->member_size;
}

}  // extern "C"

extern "C" {

// Overwrites the first count elements with raw bytes and leaves the length as it was. Whatever an
// element points to is shared with the source, not duplicated.
DDS_Boolean DDS_DynamicData2SequenceMember_set(struct DDS_DynamicData2SequenceMember *self,
                                               const struct ZIZOInlineMemory *manager, const void *values,
                                               DDS_UnsignedLong count)
{
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    void *buffer = DDS_DynamicData2SequenceMember_getBuffer(self, manager);
    // The element buffer must already hold the elements: nothing is written past its maximum.
    if (buffer == nullptr || values == nullptr || count > self->maximum) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_SET_FAILURE_s, "sequence in Dynamic Data buffer");
        return DDS_BOOLEAN_FALSE;
    }
    std::memcpy(buffer, values, uint64_t {count} * self->member_size);
    return DDS_BOOLEAN_TRUE;
}

// The limit is the maximum, not the length, so a caller that wants only counted elements must
// bound count by getLength. values needs room for count times the member size.
DDS_Boolean DDS_DynamicData2SequenceMember_get(const struct DDS_DynamicData2SequenceMember *self,
                                               const struct ZIZOInlineMemory *manager, void *values,
                                               DDS_UnsignedLong count)
{
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    const void *buffer = DDS_DynamicData2SequenceMember_getBuffer(self, manager);
    // A null record shows up as a null buffer, so this order of tests keeps self->maximum from
    // being read through a null pointer.
    if (buffer == nullptr || values == nullptr || count > self->maximum) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "sequence in Dynamic Data buffer");
        return DDS_BOOLEAN_FALSE;
    }
    std::memcpy(values, buffer, uint64_t {count} * self->member_size);
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
