/* Interpreter callbacks of dynamic samples: what lies behind a slot that is a reference into the
 * sample's inline memory (strings, optional members, optional sequences) or a sequence member
 * record. The core hands the interpreter context through unchanged; its memoryContext names the
 * sample's manager. A slot holds 0 exactly when nothing is behind it. */
#include "dynamicdata2/dds_c_dynamic_data2_interpreter_impl.h"

#include <cstring>

#include "common/dds_log.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_sequence_member.h"
#include "zizo/zizo_inline_memory.h"

namespace {

// Follows the interpreter context to the sample's memory manager. The result is the address of the
// pointer to the manager, because reserving a buffer takes that address while resolving a
// reference takes the pointer itself. Null when a link of the chain is missing, including a
// manager that has not been made yet, so a caller that tested the result may dereference it once
// without a further check.
ZIZOInlineMemory **managerOf(void *context)
{
    auto *program = static_cast<VOXXCdrProgramContext *>(context);
    auto *memory = program != nullptr ? static_cast<DDS_DynamicData2MemoryContext *>(program->memoryContext) : nullptr;
    if (memory == nullptr || memory->memory_manager_field == nullptr || *memory->memory_manager_field == nullptr) {
        return nullptr;
    }
    return memory->memory_manager_field;
}

uint32_t *slotAt(void *container, uint32_t offset)
{
    return reinterpret_cast<uint32_t *>(static_cast<char *>(container) + offset);
}

// The reference is copied out by bytes, so the sample's storage is not read through a uint32_t
// lvalue. writeSlot stores it the same way.
uint32_t readSlot(void *container, uint32_t offset)
{
    uint32_t reference = 0;
    std::memcpy(&reference, slotAt(container, offset), sizeof reference);
    return reference;
}

void writeSlot(void *container, uint32_t offset, uint32_t reference)
{
    std::memcpy(slotAt(container, offset), &reference, sizeof reference);
}

// Wraps an address as a member value. The address may be null: getSequenceMemberValuePointer
// passes null for a record whose elements have no buffer.
VOXXCdrMemberValue present(void *value)
{
    return VOXXCdrMemberValue {0, 0, value, nullptr};
}

// Common read of both string kinds: resolves the slot to its buffer and measures the text there.
// The length includes the terminator, so an empty text gives 1, while a missing one gives 0
// together with the nil value.
VOXXCdrMemberValue textValue(void *container, uint32_t *length, uint32_t offset, void *context, bool wide)
{
    if (length != nullptr) {
        *length = 0;
    }
    ZIZOInlineMemory **manager = managerOf(context);
    void *buffer = manager != nullptr ? ZIZOInlineMemory_getBufferFromReference(*manager, readSlot(container, offset))
                                      : nullptr;
    if (buffer == nullptr) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    if (length != nullptr) {
        if (wide) {
            const auto *units = static_cast<const uint16_t *>(buffer);
            // The buffer size is in bytes and the scan counts 16-bit units, so the size is halved.
            // In an 8-byte buffer the limit is 4 units; the text "ab" stops at n = 2 and gives
            // length 3. The limit keeps the scan inside the buffer.
            size_t capacity = ZIZOInlineMemBuffer_getSize(buffer) / 2;
            uint32_t n = 0;
            while (n < capacity && units[n] != 0) {
                ++n;
            }
            *length = n + 1;
        } else {
            *length = static_cast<uint32_t>(strnlen(static_cast<const char *>(buffer), ZIZOInlineMemBuffer_getSize(buffer))) + 1;
        }
    }
    return present(buffer);
}

// Makes room for a text of the given size in bytes and leaves the slot referring to it; the caller
// fills in the characters, as the old text is not carried over to a new buffer. The failure flag
// is raised first and lowered only on the two successful returns, so each early return reports
// failure without further work.
VOXXCdrMemberValue textRoom(uint8_t *failed, void *container, uint64_t bytes, uint32_t offset, void *context)
{
    if (failed != nullptr) {
        *failed = 1;
    }
    ZIZOInlineMemory **manager = managerOf(context);
    // The byte count arrives in 64 bits so that this limit sees a doubled wide length unwrapped.
    // It also keeps the cast to int in the log call below in range.
    if (manager == nullptr || bytes > 0x7FFFFFFFu) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    void *old = ZIZOInlineMemory_getBufferFromReference(*manager, readSlot(container, offset));
    // A buffer that is already large enough is reused with its old characters still in it, and the
    // slot needs no change. A shorter text therefore does not shrink the storage.
    if (old != nullptr && ZIZOInlineMemBuffer_getSize(old) >= bytes) {
        if (failed != nullptr) {
            *failed = 0;
        }
        return present(old);
    }
    // The new buffer is reserved before the old one is released, so a failed reservation leaves
    // the slot with its previous text.
    void *fresh = ZIZOInlineMemory_reserveBufferI(manager, static_cast<size_t>(bytes), 1);
    if (fresh == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RESERVE_BUFFER_FAILURE_ds,
                         static_cast<int>(bytes), "a string");
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    // When the old buffer cannot be released, the new one is given back and the slot goes on
    // naming the old one. The slot is written only after this step has succeeded.
    if (old != nullptr && !ZIZOInlineMemBuffer_release(old)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RELEASE_BUFFER_s, "string");
        ZIZOInlineMemBuffer_release(fresh);
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    writeSlot(container, offset, ZIZOInlineMemory_getReferenceFromBuffer(*manager, fresh));
    if (failed != nullptr) {
        *failed = 0;
    }
    return present(fresh);
}

// The flags are compared as a whole, not tested as a mask. A null member counts as not optional,
// which makes the sequence functions treat its record as lying in place.
bool optionalMember(const DDS_TypeCodeMember *member)
{
    return member != nullptr && member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL;
}

}  // namespace

extern "C" {

void DDS_DynamicData2Interpreter_initializeContext(struct VOXXCdrProgramContext *context,
                                                   struct DDS_DynamicData2MemoryContext *memory)
{
    // Initialization comes first, so that it cannot overwrite the memory context stored next. Only
    // the pointer is kept: the memory context has to outlive the use of the program context.
    VOXXCdrProgramContext_initialize(context);
    context->memoryContext = memory;
}

struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_getStringValuePointer(
        void *container, uint32_t *length, uint32_t offset, void *, DDS_TypeCode *, const DDS_TypeCodeMember *,
        VOXBoolean, void *context)
{
    return textValue(container, length, offset, context, false);
}

struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_getWstringValuePointer(
        void *container, uint32_t *length, uint32_t offset, void *, DDS_TypeCode *, const DDS_TypeCodeMember *,
        VOXBoolean, void *context)
{
    return textValue(container, length, offset, context, true);
}

struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setStringLength(
        uint8_t *failed, void *container, uint32_t size, uint32_t offset, DDS_TypeCode *, const DDS_TypeCodeMember *,
        VOXBoolean, VOXBoolean, VOXBoolean, void *context)
{
    return textRoom(failed, container, size, offset, context);
}

struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setWstringLength(
        uint8_t *failed, void *container, uint32_t size, uint32_t offset, DDS_TypeCode *, const DDS_TypeCodeMember *,
        VOXBoolean, VOXBoolean, VOXBoolean, void *context)
{
    // The size counts 16-bit units here and is widened before doubling. 3 units ask for 6 bytes;
    // 0x80000000 units give 0x100000000, which textRoom refuses, where a 32-bit product would have
    // wrapped to 0.
    return textRoom(failed, container, uint64_t {size} * 2u, offset, context);
}

// Empties a member's slot, first returning its buffer to the manager when release is set. Without
// release, or without a manager, the reference is only forgotten. References stored inside the
// buffer are not followed here.
void DDS_DynamicData2Interpreter_finalizeMember(void *container, uint32_t offset, const DDS_TypeCodeMember *,
                                                VOXBoolean release, void *context)
{
    ZIZOInlineMemory **manager = managerOf(context);
    if (release && manager != nullptr) {
        void *buffer = ZIZOInlineMemory_getBufferFromReference(*manager, readSlot(container, offset));
        // After a failed release the slot keeps its reference, so the buffer can still be found.
        if (buffer != nullptr && !ZIZOInlineMemBuffer_release(buffer)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "Member buffer\n");
            return;
        }
    }
    writeSlot(container, offset, 0);
}

// Gives the buffer behind an optional member's slot. An unset member gives the nil value unless
// allocate is set, in which case storage of the type's sample size is reserved for it. The length
// output is set to 0 whether or not the member is present.
struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_getOptionalMemberValuePointer(
        void *container, uint32_t *length, uint32_t offset, void *, DDS_TypeCode *type, const DDS_TypeCodeMember *,
        VOXBoolean allocate, void *context)
{
    if (length != nullptr) {
        *length = 0;
    }
    ZIZOInlineMemory **manager = managerOf(context);
    if (manager == nullptr) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    void *buffer = ZIZOInlineMemory_getBufferFromReference(*manager, readSlot(container, offset));
    if (buffer == nullptr && allocate) {
        // The size comes from the layout attached to the member's type. A type without a layout
        // gives 0, and then no reservation is tried.
        uint32_t size = type != nullptr && type->_sampleAccessInfo != nullptr ? type->_sampleAccessInfo->typeSize : 0;
        buffer = size != 0 ? ZIZOInlineMemory_reserveBufferI(manager, size, 1) : nullptr;
        if (buffer == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_RESERVE_BUFFER_FAILURE_ds,
                             static_cast<int>(size), "an optional member");
        }
        writeSlot(container, offset, ZIZOInlineMemory_getReferenceFromBuffer(*manager, buffer));
    }
    return buffer != nullptr ? present(buffer) : VOX_XCDR_MEMBER_VALUE_NIL;
}

// Finds the record that describes a sequence. A sequence that is not optional has its record
// directly in the container, so neither a manager nor allocation is needed; an optional one has a
// slot that refers to a record in the sample's memory. Allocation makes the record only, not room
// for elements.
struct DDS_DynamicData2SequenceMember *DDS_DynamicData2Interpreter_sequenceRecord(
        void *container, uint32_t offset, const DDS_TypeCodeMember *member, DDS_Boolean allocate,
        struct ZIZOInlineMemory **manager)
{
    if (!optionalMember(member)) {
        return reinterpret_cast<DDS_DynamicData2SequenceMember *>(static_cast<char *>(container) + offset);
    }
    if (manager == nullptr || *manager == nullptr) {
        return nullptr;
    }
    uint32_t reference = readSlot(container, offset);
    // A reference that is set but does not resolve is an error, logged and answered with null. It
    // is not replaced by a new record, even when allocate is set.
    if (reference != 0) {
        void *record = ZIZOInlineMemory_getBufferFromReference(*manager, reference);
        if (record == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_s, "get buffer from reference");
        }
        return static_cast<DDS_DynamicData2SequenceMember *>(record);
    }
    if (!allocate) {
        return nullptr;
    }
    void *record = ZIZOInlineMemory_reserveBufferI(manager, sizeof(DDS_DynamicData2SequenceMember), 1);
    // The slot is still 0 at this point, so after a failed reservation the sequence simply stays
    // absent.
    if (record == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_GET_FAILURE_s, "sequence buffer");
        return nullptr;
    }
    writeSlot(container, offset, ZIZOInlineMemory_getReferenceFromBuffer(*manager, record));
    return static_cast<DDS_DynamicData2SequenceMember *>(record);
}

// Reads a sequence in two steps: the record gives the element count, and its own reference gives
// the element buffer. With allocate, an absent optional sequence gets a record, but no elements
// are reserved for it here.
struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_getSequenceMemberValuePointer(
        void *container, uint32_t *count, uint32_t offset, void *, DDS_TypeCode *, const DDS_TypeCodeMember *member,
        VOXBoolean allocate, void *context)
{
    if (count != nullptr) {
        *count = 0;
    }
    ZIZOInlineMemory **manager = managerOf(context);
    DDS_DynamicData2SequenceMember *record =
            DDS_DynamicData2Interpreter_sequenceRecord(container, offset, member, allocate ? 1 : 0, manager);
    if (record == nullptr) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    if (count != nullptr) {
        *count = DDS_DynamicData2SequenceMember_getLength(record);
    }
    return present(manager != nullptr ? DDS_DynamicData2SequenceMember_getBuffer(record, *manager) : nullptr);
}

// Sets the number of elements and returns their buffer. Callers have to judge success by the
// failure flag and not by the value, since a count of 0 succeeds with the nil value.
struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setSequenceMemberElementCount(
        uint8_t *failed, void *container, uint32_t count, uint32_t offset, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, void *context, uint32_t elementSize)
{
    if (failed != nullptr) {
        *failed = 1;
    }
    ZIZOInlineMemory **manager = managerOf(context);
    DDS_DynamicData2SequenceMember *record =
            DDS_DynamicData2Interpreter_sequenceRecord(container, offset, member, 1, manager);
    // The manager is tested here as well, because a record lying in place is found without one.
    if (record == nullptr || manager == nullptr) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    // The element size has to be in the record before ensureLength runs, as that call is given
    // counts but no size.
    DDS_DynamicData2SequenceMember_setMemberSize(record, elementSize);
    if (count == 0) {
        DDS_DynamicData2SequenceMember_setLength(record, 0);
        if (failed != nullptr) {
            *failed = 0;
        }
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    // Elements past the old length start zeroed (a fresh element buffer is zeroed; reused room
    // past the length is cleared here), which is the initial value of every dynamic value.
    uint32_t oldLength = DDS_DynamicData2SequenceMember_getLength(record);
    if (DDS_DynamicData2SequenceMember_ensureLength(record, type, manager, count, count, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu, count, count);
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    // The address is taken only after ensureLength, which may have put the elements into a fresh
    // buffer.
    char *buffer = static_cast<char *>(DDS_DynamicData2SequenceMember_getBuffer(record, *manager));
    if (buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "sequence buffer");
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    if (count > oldLength) {
        // Growing from 2 to 5 elements of 4 bytes clears 12 bytes from offset 8. The 64-bit
        // factors keep large products from wrapping. When the count shrinks or stays the same,
        // nothing is cleared.
        std::memset(buffer + uint64_t {oldLength} * elementSize, 0, uint64_t {count - oldLength} * elementSize);
    }
    if (failed != nullptr) {
        *failed = 0;
    }
    return present(buffer);
}

// Empties a sequence, returning its storage when release is set. For an optional sequence the slot
// becomes 0 and the sequence is absent; for one in place the record remains and describes an empty
// sequence. References held by the elements themselves are not followed here.
void DDS_DynamicData2Interpreter_finalizeSequence(void *container, uint32_t offset, const DDS_TypeCodeMember *member,
                                                  VOXBoolean release, void *context)
{
    ZIZOInlineMemory **manager = managerOf(context);
    if (optionalMember(member)) {
        if (release && manager != nullptr) {
            auto *record = static_cast<DDS_DynamicData2SequenceMember *>(
                    ZIZOInlineMemory_getBufferFromReference(*manager, readSlot(container, offset)));
            if (record != nullptr) {
                // The elements go before the record, because the record holds the reference
                // through which they are found.
                void *elements = DDS_DynamicData2SequenceMember_getBuffer(record, *manager);
                if (elements != nullptr && !ZIZOInlineMemBuffer_release(elements)) {
                    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                             "Member buffer\n");
                    return;
                }
                if (!ZIZOInlineMemBuffer_release(record)) {
                    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                             "Sequence buffer\n");
                    return;
                }
            }
        }
        writeSlot(container, offset, 0);
        return;
    }
    auto *record = reinterpret_cast<DDS_DynamicData2SequenceMember *>(static_cast<char *>(container) + offset);
    if (release && manager != nullptr) {
        void *elements = DDS_DynamicData2SequenceMember_getBuffer(record, *manager);
        // On a failed release the record is left as it was, still naming its elements.
        if (elements != nullptr && !ZIZOInlineMemBuffer_release(elements)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_RETURN_TEMPLATE,
                                     "Member buffer\n");
            return;
        }
    }
    // Only these three fields are reset. The element size needs no reset, since
    // setSequenceMemberElementCount stores it again before each use of ensureLength.
    record->buffer = 0;
    record->length = 0;
    record->maximum = 0;
}

}  // extern "C"

extern "C" {

// Defines callbacks that take no element size argument: each passes its fixed SIZE to the common
// function. SIZE has to equal the distance in bytes between two elements in the sample, because it
// decides both the storage and the range that is cleared.
#define DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE(SUFFIX, SIZE) \
    struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setSequenceMemberElementCount##SUFFIX( \
            uint8_t *failed, void *container, uint32_t count, uint32_t offset, DDS_TypeCode *type, \
            const DDS_TypeCodeMember *member, void *context) \
    { \
        return DDS_DynamicData2Interpreter_setSequenceMemberElementCount(failed, container, count, offset, type, \
                                                                         member, context, SIZE); \
    }
// The Pointers variant uses 4 on every platform, as a slot holds a 32-bit reference and not a
// machine address.
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE(1Byte, 1)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE(2Bytes, 2)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE(4Bytes, 4)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE(8Bytes, 8)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE(16Bytes, 16)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE(Pointers, 4)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE(Sequences, 16)
#undef DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT_DEFINE

struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setSequenceMemberElementCountNBytes(
        uint8_t *failed, void *container, uint32_t count, uint32_t offset, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, void *context)
{
    // The element stride is the sample size of the sequence's element type (aliases followed).
    const DDS_TypeCode *element = type != nullptr ? type->_typeCode : nullptr;
    // The kind is masked before the comparison because the field can carry other bits beside it.
    // An alias of an alias of a structure takes two steps to reach the structure. The bound of 100
    // ends the walk even if aliases form a cycle. Only the element type is unwrapped: the type
    // passed in has to be the sequence itself.
    for (int i = 0; element != nullptr && i < 100 &&
                    (element->_kind & VOX_CDR_TYPECODE_KIND_MASK) == static_cast<uint32_t>(DDS_TK_ALIAS);
         ++i) {
        element = element->_typeCode;
    }
    // A size of 0 is refused along with a missing layout, since all elements would then share one
    // address. The sequence has not been touched yet, so it keeps its length and elements.
    if (element == nullptr || element->_sampleAccessInfo == nullptr || element->_sampleAccessInfo->typeSize == 0) {
        if (failed != nullptr) {
            *failed = 1;
        }
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_GET_FAILURE_s, "sequence element size");
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    // With a structure of 24 bytes as element, a count of 3 asks for 72 bytes of elements.
    return DDS_DynamicData2Interpreter_setSequenceMemberElementCount(failed, container, count, offset, type, member,
                                                                     context, element->_sampleAccessInfo->typeSize);
}

}  // extern "C"
