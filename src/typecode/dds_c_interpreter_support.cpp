/* Sequence, optional-array and external-array members for the core's interpreter.
 *
 * Every sequence, whatever its element type, has the one generic record layout, so the record is
 * handled through the short-integer instance and its elements only through the element TypeCode. */
#include "redevadi/typecode/dds_c_interpreter_support.h"

#include <cstring>

#include "cdr/cdr_typecode.h"
#include "redevadi/common/dds_c_primitive_sequences.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

namespace {

// Equals 2147483647, the largest value a signed 32-bit int holds, so a byte count that passes the
// check against it can be cast to int for the out-of-heap log without turning negative.
constexpr uint32_t kMaxBufferBytes = 0x7FFFFFFFu;

// The mask strips whatever other bits share the _kind field. Comparisons with DDS_TK_STRING or
// lookups in the primitive size table need the masked value, not the raw field.
uint32_t kindOf(const DDS_TypeCode *tc)
{
    return tc->_kind & VOX_CDR_TYPECODE_KIND_MASK;
}

// Gives the distance in bytes between neighbouring elements. The access info wins when the
// TypeCode has one; otherwise the kind indexes the primitive size table. A kind of 24 or more
// without access info gives 0, which arrayBytes then refuses as a size.
uint32_t elementSize(const DDS_TypeCode *element)
{
    if (element->_sampleAccessInfo != nullptr) {
        return element->_sampleAccessInfo->typeSize;
    }
    uint32_t kind = kindOf(element);
    return kind < 24 ? VOXXCdr_TCKind_g_primitiveSizes[kind] : 0;
}

// Decides how a member is stored: as a pointer to a separately allocated record, or as the record
// itself inside the sample. The flags must equal the optional flag exactly and the label count
// must be 0; a null member counts as stored in place. Getting, sizing and finalizing a sequence
// must agree on this answer, since the same offset is read as a pointer in one case and as a
// record in the other.
bool isPointerHeld(const DDS_TypeCodeMember *member)
{
    return member != nullptr && member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL && member->_labelCount == 0;
}

// For a pointer-held member: the bytes at the offset are a pointer to the record and may be null.
DDS_ShortSeq **pointerSlot(void *sample, uint32_t offset)
{
    return reinterpret_cast<DDS_ShortSeq **>(static_cast<char *>(sample) + offset);
}

// For a member stored in the sample itself: the bytes at the offset are the record, so the result
// is not null even if the sequence is empty.
DDS_ShortSeq *inPlace(void *sample, uint32_t offset)
{
    return reinterpret_cast<DDS_ShortSeq *>(static_cast<char *>(sample) + offset);
}

// Starts from the nil value and clears the nil mark, so the member counts as present even when the
// pointer is null. That is how an empty sequence without a buffer stays distinct from an absent
// member.
VOXXCdrMemberValue valueOf(void *pointer)
{
    VOXXCdrMemberValue value = VOX_XCDR_MEMBER_VALUE_NIL;
    value.nil = 0;
    value.value = pointer;
    return value;
}

// Releases what the first `count` elements own, through the element type's plug-in or, for
// strings, the string free.
void finalizeElements(char *buffer, DDS_TypeCode *element_tc, DDS_UnsignedLong count, void *context,
                      const char *function)
{
    const VOXXCdrTypePlugin *plugin = element_tc->_typePlugin;
    uint32_t stride = elementSize(element_tc);
    uint32_t kind = kindOf(element_tc);
    // The null test sits in the loop condition, so a null buffer or a zero count releases nothing.
    for (DDS_UnsignedLong i = 0; buffer != nullptr && i < count; ++i) {
        // The index is widened to size_t before the multiplication, so on 64-bit platforms the
        // offset of a far element does not wrap at 32 bits.
        void *element = buffer + static_cast<size_t>(i) * stride;
        if (plugin != nullptr && plugin->finalizeSample != nullptr) {
            // A failed finalize is logged and the loop goes on, so one bad element does not keep
            // the later ones from being released.
            if (!plugin->finalizeSample(element)) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_ANY_FAILURE_s,
                                    "finalize sequence element");
            }
        } else if (plugin != nullptr && plugin->finalizeSampleWithTypeCode != nullptr) {
            if (!plugin->finalizeSampleWithTypeCode(element, element_tc, context, plugin->pluginData)) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_ANY_FAILURE_s,
                                    "finalize sequence element");
            }
        } else if (kind == DDS_TK_STRING) {
            // Without a plug-in function, a string element is a pointer slot. Null slots are
            // skipped and freed ones are set to null, so a second pass over the same buffer frees
            // nothing twice. Kinds that match no branch are left untouched.
            char **slot = reinterpret_cast<char **>(element);
            if (*slot != nullptr) {
                DDS_String_free(*slot);
                *slot = nullptr;
            }
        } else if (kind == DDS_TK_WSTRING) {
            DDS_Wchar **slot = reinterpret_cast<DDS_Wchar **>(element);
            if (*slot != nullptr) {
                DDS_Wstring_free(*slot);
                *slot = nullptr;
            }
        }
    }
}

// Initializes elements; *done receives the number initialized (all of them on success).
bool initializeElements(void *elements, DDS_TypeCode *element_tc, DDS_UnsignedLong count, DDS_Boolean allocate,
                        void *context, DDS_UnsignedLong *done);

}  // namespace

extern "C" {

DDS_Boolean DDS_initialize_array_elements_from_tc(void *elements, DDS_TypeCode *element_tc, DDS_UnsignedLong count,
                                                  DDS_Boolean allocate, void *context);
DDS_ShortSeq *DDS_Sequence_create_or_trim_from_tc(DDS_ShortSeq *sequence, DDS_UnsignedLong bound,
                                                  DDS_TypeCode *element_tc, DDS_UnsignedLong count,
                                                  DDS_Boolean size_to_count, void *context);

// Discards the progress count, so the caller learns success or failure but not how many elements
// were reached. After a failure, the elements before the failing one remain initialized.
DDS_Boolean DDS_initialize_array_elements_from_tc(void *elements, DDS_TypeCode *element_tc, DDS_UnsignedLong count,
                                                  DDS_Boolean allocate, void *context)
{
    DDS_UnsignedLong done = 0;
    return initializeElements(elements, element_tc, count, allocate, context, &done) ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

namespace {

// Tries three ways in turn: the plug-in's initialize function, then preallocated buffers for
// bounded strings, then zero filling. Callers in this code read *done after a failure, to release
// exactly the elements that were completed; the early successful returns leave it at 0.
bool initializeElements(void *elements, DDS_TypeCode *element_tc, DDS_UnsignedLong count, DDS_Boolean allocate,
                        void *context, DDS_UnsignedLong *done)
{
    // Logged under the exported function's name, since this helper has internal linkage and serves
    // several entry points.
    const char *const function = "DDS_initialize_array_elements_from_tc";
    *done = 0;
    if (count == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    const VOXXCdrTypePlugin *plugin = element_tc->_typePlugin;
    // Either initialize function is enough to take this path. A plug-in that has neither falls
    // through to the handling by kind below.
    if (plugin != nullptr && (plugin->initializeSample != nullptr || plugin->initializeSampleWithTypeCode != nullptr)) {
        uint32_t stride = elementSize(element_tc);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            void *element = static_cast<char *>(elements) + static_cast<size_t>(i) * stride;
            // The plain function is preferred and gets allocate for both of its flags. The
            // TypeCode-driven one is not given the allocate flag, so it runs the same way
            // whichever value the caller passed.
            VOXBoolean ok = plugin->initializeSample != nullptr
                                    ? plugin->initializeSample(element, allocate, allocate)
                                    : plugin->initializeSampleWithTypeCode(element, element_tc, nullptr, context,
                                                                           plugin->pluginData);
            if (!ok) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_INIT_FAILURE_s,
                                    "sequence element");
                // At this point *done equals the index of the failing element. If element 3 fails,
                // *done is 3 and elements 0 to 2 are the ones a caller must finalize.
                return false;
            }
            *done = i + 1;
        }
        return true;
    }
    // Without allocation, elements lacking a plug-in initializer keep their present contents:
    // strings are not replaced and primitives are not cleared.
    if (!allocate) {
        return DDS_BOOLEAN_TRUE;
    }
    uint32_t kind = kindOf(element_tc);
    uint32_t bound = element_tc->_length;
    // An unbounded string has no length to reserve in advance, so its slot is left as it was
    // found. In a newly allocated block that means null.
    bool unbounded = bound >= VOXXCdrInterpreter_getUnboundedSize();
    if (kind == DDS_TK_STRING) {
        if (unbounded) {
            return DDS_BOOLEAN_TRUE;
        }
        auto **slots = static_cast<char **>(elements);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            // If an allocation fails midway, *done tells the caller how many earlier strings to
            // free; the failing slot itself holds null.
            slots[i] = DDS_String_alloc(bound);
            if (slots[i] == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INTERPRETER,
                                    VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d, static_cast<int>(bound));
                return DDS_BOOLEAN_FALSE;
            }
            // Terminated at once, so the reserved buffer reads as an empty string whatever it
            // contained.
            slots[i][0] = '\0';
            *done = i + 1;
        }
        return DDS_BOOLEAN_TRUE;
    }
    if (kind == DDS_TK_WSTRING) {
        if (unbounded) {
            return DDS_BOOLEAN_TRUE;
        }
        // Same scheme as for narrow strings, with wide-character slots and the wide allocator.
        auto **slots = static_cast<DDS_Wchar **>(elements);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            slots[i] = DDS_Wstring_alloc(bound);
            if (slots[i] == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INTERPRETER, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd,
                                    static_cast<int>(bound), 2);
                return DDS_BOOLEAN_FALSE;
            }
            slots[i][0] = 0;
            *done = i + 1;
        }
        return DDS_BOOLEAN_TRUE;
    }
    // Remaining kinds are cleared in one block rather than element by element. A kind outside the
    // table gets size 0, so the memset then touches no bytes.
    uint32_t size = kind < 24 ? VOXXCdr_TCKind_g_primitiveSizes[kind] : 0;
    std::memset(elements, 0, static_cast<size_t>(count) * size);
    *done = count;
    return true;
}

/* The element count and bytes of an array member allocated on demand (optional or external),
 * counted in 64 bits: a product past 32 bits would allocate a wrapped, smaller block. Logs for
 * function and returns false when the count is unknown or the size too large. */
bool arrayBytes(const DDS_TypeCode *array_tc, const char *function, DDS_UnsignedLong *count, uint32_t *bytes)
{
    *count = VOXXCdrTypeCode_getArrayElementCount(array_tc);
    // A count of 0 is taken as unknown rather than as an empty array, and allocation is refused.
    if (*count == 0) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s\n",
                                    "array element count");
        return false;
    }
    // One operand is 64-bit, so the product is exact. With 536870913 elements of 8 bytes it is
    // 4294967304 and gets refused; in 32 bits it would wrap to 8 and pass.
    const uint64_t wide = uint64_t{*count} * elementSize(array_tc->_typeCode);
    // Zero means that the element type has no known size. The upper limit has the same value as
    // kMaxBufferBytes, so *bytes is in range for a signed 32-bit int as well.
    if (wide == 0 || wide > 0x7FFFFFFFu) {
        DDSLog_exceptionTemplateFor(function, DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                    "array of %llu bytes\n", static_cast<unsigned long long>(wide));
        return false;
    }
    *bytes = static_cast<uint32_t>(wide);
    return true;
}

}  // namespace

extern "C" {

// Gives a sequence a buffer of the wanted capacity and returns it with length 0; the caller sets
// the length. A null sequence makes it allocate the record too, which the caller then owns.
// Existing owned elements are released, not carried over, so this is no way to grow a sequence and
// keep its data. Returns null on failure.
DDS_ShortSeq *DDS_Sequence_create_or_trim_from_tc(DDS_ShortSeq *sequence, DDS_UnsignedLong bound,
                                                  DDS_TypeCode *element_tc, DDS_UnsignedLong count,
                                                  DDS_Boolean size_to_count, void *context)
{
    const char *const function = __func__;
    uint32_t stride = elementSize(element_tc);
    // Stays null unless the record is allocated here, and so tells the failure path whether the
    // record may be freed.
    DDS_ShortSeq *created = nullptr;
    if (sequence == nullptr) {
        if (!VOXOsapiHeap_allocateStructure(&created, struct DDS_ShortSeq)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                             static_cast<int>(sizeof(DDS_ShortSeq)));
            return nullptr;
        }
        if (!DDS_ShortSeq_initialize(created)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_INIT_FAILURE_s, "sequence");
            // Initialization failed, so the bare structure is freed without finalizing it.
            VOXOsapiHeap_freeStructure(created);
            return nullptr;
        }
        // Records the type's bound as the hard limit, even if the buffer allocated below is sized
        // to a smaller count.
        created->_absolute_maximum = bound;
        sequence = created;
    } else if (sequence->_sequence_init == DDS_SEQUENCE_MAGIC_NUMBER &&
               (!sequence->_owned || sequence->_discontiguous_buffer != nullptr)) {
        // A loaned buffer belongs to the lender: its elements are neither released nor freed here.
        // The loan is used as it is when the count fits in it; it can never grow.
        if (sequence->_discontiguous_buffer != nullptr || count > sequence->_maximum) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_ANY_FAILURE_s, "size loaned sequence");
            return nullptr;
        }
        // The lender's buffer and maximum stay as they are. With a loan of 10 slots and a count of
        // 4, the maximum remains 10 and the caller then sets the length to 4.
        sequence->_length = 0;
        return sequence;
    } else if (sequence->_maximum > 0) {
        // Release every slot up to the maximum: resizing keeps no element.
        finalizeElements(reinterpret_cast<char *>(sequence->_contiguous_buffer), element_tc, sequence->_maximum,
                         context, function);
        // Freed after the elements, because their strings and nested memory are reached through
        // this buffer.
        VOXOsapiHeap_freeArray(sequence->_contiguous_buffer);
        // These fields are reset before the new allocation is tried, so if that fails an existing
        // sequence is left empty and not pointing at freed memory.
        sequence->_contiguous_buffer = nullptr;
        sequence->_maximum = 0;
        sequence->_length = 0;
    }
    // Either exactly the requested count or the full bound. With bound 100 and count 3,
    // size_to_count gives 3 slots; otherwise 100 are allocated and later counts up to 100 fit
    // without another allocation.
    DDS_UnsignedLong number = size_to_count ? count : bound;
    // Nothing to allocate is a success: the sequence is returned empty, without a new buffer.
    if (number == 0) {
        sequence->_length = 0;
        return sequence;
    }
    // Multiplied in 64 bits so that the limit check sees the true size. A stride of 8 with
    // 268435456 elements gives 2147483648, one more than the limit, and is refused before the heap
    // is asked.
    uint64_t bytes = static_cast<uint64_t>(stride) * number;
    void *buffer = nullptr;
    bool ok = bytes <= kMaxBufferBytes;
    if (ok) {
        // The heap clears new memory, so unallocated string slots read as empty.
        ok = VOXOsapiHeap_reallocateMemoryInternal(&buffer, static_cast<size_t>(bytes), -1, 0, 0,
                                                   "VOXOsapiHeap_allocateBufferNotAlignedWithAllocKind",
                                                   VOX_OSAPI_HEAP_TAG_ARRAY, "unsigned char") != 0;
        if (!ok) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd,
                             static_cast<int>(bytes), 1);
        }
    }
    DDS_UnsignedLong done = 0;
    // Runs with allocation on, so bounded strings get their buffers now. The sequence is not yet
    // attached to the block, which lets a failure be undone locally.
    if (ok && !initializeElements(buffer, element_tc, number, DDS_BOOLEAN_TRUE, context, &done)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_INIT_FAILURE_s, "sequence");
        // The elements initialized so far are released with the buffer.
        finalizeElements(static_cast<char *>(buffer), element_tc, done, context, function);
        VOXOsapiHeap_freeArray(buffer);
        ok = false;
    }
    // Only a record made in this call is destroyed. One passed in by the caller stays the caller's
    // to finalize.
    if (!ok) {
        if (created != nullptr) {
            DDS_ShortSeq_finalize(created);
            VOXOsapiHeap_freeStructure(created);
        }
        return nullptr;
    }
    // The short pointer type is just that of the generic record. The maximum counts elements of
    // the real type, not shorts or bytes, so the elements must not be accessed through this type.
    sequence->_contiguous_buffer = static_cast<DDS_Short *>(buffer);
    sequence->_maximum = number;
    sequence->_length = 0;
    return sequence;
}

// Reads a sequence member without changing the sample. An absent pointer-held sequence comes back
// as nil, and *element_count is then left unwritten. For a present one the count, if asked for, is
// its current length.
struct VOXXCdrMemberValue DDS_Sequence_get_member_value_pointer(
        void *sample, DDS_UnsignedLong *element_count, DDS_UnsignedLong member_offset, void *,
        DDS_TypeCode *, const DDS_TypeCodeMember *member, VOXBoolean, void *)
{
    VOXXCdrMemberValue result;
    // Zeroing makes the result present and contiguous by default; the branches below set a mark
    // where that does not hold.
    std::memset(&result, 0, sizeof result);
    DDS_ShortSeq *sequence = nullptr;
    if (isPointerHeld(member)) {
        sequence = *pointerSlot(sample, member_offset);
        if (sequence == nullptr) {
            result.nil = 1;
            return result;
        }
    } else {
        sequence = inPlace(sample, member_offset);
    }
    if (element_count != nullptr) {
        *element_count = sequence->_length;
    }
    if (sequence->_contiguous_buffer != nullptr) {
        result.value = sequence->_contiguous_buffer;
    } else {
        // The discontiguous mark tells the reader that the value is not a plain run of elements
        // and must not be walked by stride.
        result.value = sequence->_discontiguous_buffer;
        result.discontiguous = 1;
    }
    return result;
}

// Prepares a sequence member to receive element_count elements and returns its contiguous buffer.
// *failed is set at the start and cleared on the two successful ways out, so an early return
// reports failure by default. Callers must look at *failed and not just the value, because an
// absent member that may not be allocated is a success with a nil value.
struct VOXXCdrMemberValue DDS_Sequence_set_member_element_count(
        DDS_Octet *failed, void *sample, DDS_UnsignedLong element_count, DDS_UnsignedLong member_offset,
        DDS_TypeCode *sequence_tc, const DDS_TypeCodeMember *member, VOXBoolean allocate_if_absent,
        VOXBoolean size_to_count, VOXBoolean initialize_elements, void *context)
{
    *failed = 1;
    DDS_UnsignedLong bound = sequence_tc->_length;
    DDS_TypeCode *element_tc = sequence_tc->_typeCode;
    DDS_ShortSeq *sequence = nullptr;
    // An absent pointer-held sequence needs its record as well as its buffer; the null argument
    // below asks for both.
    if (isPointerHeld(member) && *pointerSlot(sample, member_offset) == nullptr) {
        if (!allocate_if_absent) {
            *failed = 0;
            // Leaving the optional member absent is a valid outcome, so failure is cleared before
            // returning.
            return VOX_XCDR_MEMBER_VALUE_NIL;
        }
        sequence = DDS_Sequence_create_or_trim_from_tc(nullptr, bound, element_tc, element_count,
                                                       size_to_count ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, context);
        *pointerSlot(sample, member_offset) = sequence;
        // The slot has already received the null result, so after a failure the member still reads
        // as absent.
        if (sequence == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_CREATION_FAILURE_s, "sequence");
            return VOX_XCDR_MEMBER_VALUE_INVALID;
        }
    } else {
        sequence = isPointerHeld(member) ? *pointerSlot(sample, member_offset) : inPlace(sample, member_offset);
        // The magic number shows whether an in-place record has been initialized. If it has not,
        // its fields cannot be relied on and must be set up before the buffer is sized.
        // Pointer-held records are not tested here.
        if (!isPointerHeld(member) && sequence->_sequence_init != DDS_SEQUENCE_MAGIC_NUMBER) {
            if (!DDS_ShortSeq_initialize(sequence)) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_INIT_FAILURE_s, "sequence");
                return VOX_XCDR_MEMBER_VALUE_INVALID;
            }
            sequence->_absolute_maximum = bound;
            // An unbounded sequence is sized to the count, since its bound is no sensible amount
            // to preallocate. A bounded one gets its full bound unless size_to_count is set.
            bool unbounded = bound >= VOXXCdrInterpreter_getUnboundedSize();
            if (DDS_Sequence_create_or_trim_from_tc(sequence, bound, element_tc, element_count,
                                                    (unbounded || size_to_count) ? DDS_BOOLEAN_TRUE
                                                                                 : DDS_BOOLEAN_FALSE,
                                                    context) == nullptr) {
                DDS_ShortSeq_finalize(sequence);
                DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_CREATION_FAILURE_s, "sequence");
                return VOX_XCDR_MEMBER_VALUE_INVALID;
            }
        }
        // Skipped when the capacity already matches, so an exact fit keeps its buffer and the
        // memory its elements own. Replacing an owned buffer initializes the new elements, which
        // is why the explicit initialization is in the other branch.
        if (size_to_count && sequence->_maximum != element_count) {
            if (DDS_Sequence_create_or_trim_from_tc(sequence, bound, element_tc, element_count, DDS_BOOLEAN_TRUE,
                                                    context) == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_CREATION_FAILURE_s, "sequence");
                return VOX_XCDR_MEMBER_VALUE_INVALID;
            }
        } else if (initialize_elements &&
                   !DDS_initialize_array_elements_from_tc(sequence->_contiguous_buffer, element_tc, element_count,
                                                          DDS_BOOLEAN_FALSE, context)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_INIT_FAILURE_s, "sequence");
            return VOX_XCDR_MEMBER_VALUE_INVALID;
        }
    }
    // Set after the steps that can fail, and needed after a resize because create_or_trim returns
    // with length 0.
    sequence->_length = element_count;
    *failed = 0;
    // For a count of 0 the pointer may be null, yet the value is not marked nil.
    return valueOf(sequence->_contiguous_buffer);
}

// Undoes what sizing set up. For a pointer-held member both the buffer and the record go, and the
// cleared slot makes a second call harmless and a later read report the member as absent.
void DDS_Sequence_finalize(void *sample, DDS_UnsignedLong member_offset, const DDS_TypeCodeMember *member)
{
    if (isPointerHeld(member)) {
        DDS_ShortSeq **slot = pointerSlot(sample, member_offset);
        if (*slot != nullptr) {
            DDS_ShortSeq_finalize(*slot);
            VOXOsapiHeap_freeStructure(*slot);
            *slot = nullptr;
        }
        return;
    }
    // The record is part of the sample's own memory, so it is finalized but not freed.
    DDS_ShortSeq_finalize(inPlace(sample, member_offset));
}

// Returns the block of an optional array, creating it on first use if allowed. The sample holds
// just a pointer, and null means absent. A nil result therefore means absent when allocation is
// off, and failure when it is on.
struct VOXXCdrMemberValue DDS_get_optional_array_member_value_pointer(
        void *sample, DDS_UnsignedLong *, DDS_UnsignedLong member_offset, void *, DDS_TypeCode *array_tc,
        const DDS_TypeCodeMember *, VOXBoolean allocate_if_absent, void *context)
{
    const char *const function = __func__;
    void **slot = reinterpret_cast<void **>(static_cast<char *>(sample) + member_offset);
    if (*slot != nullptr) {
        return valueOf(*slot);
    }
    if (!allocate_if_absent) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    DDS_UnsignedLong count = 0;
    uint32_t bytes = 0;
    // The size is checked before the slot is touched, so a refused array leaves the member absent.
    if (!arrayBytes(array_tc, function, &count, &bytes)) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    DDS_TypeCode *element_tc = array_tc->_typeCode;
    // The heap writes the new block straight into the sample's slot, so each failure path below
    // must set the slot back to null or the sample would appear to hold an array.
    if (!VOXOsapiHeap_reallocateMemoryInternal(slot, bytes, -1, 0, 0, "VOXOsapiHeap_allocateBufferNotAlignedWithAllocKind",
                                               VOX_OSAPI_HEAP_TAG_STRUCTURE, "unsigned char")) {
        *slot = nullptr;
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s\n",
                                 "optional array");
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    DDS_UnsignedLong done = 0;
    // Allocation is on, so bounded strings inside the array get their buffers too.
    if (!initializeElements(*slot, element_tc, count, DDS_BOOLEAN_TRUE, context, &done)) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s\n",
                                 "optional array");
        // Only the completed elements are released, and this must come before the block that holds
        // their pointers is freed.
        finalizeElements(static_cast<char *>(*slot), element_tc, done, context, function);
        // Freed with the tag it was allocated with (a free under another tag would be refused).
        VOXOsapiHeap_freeMemoryInternal(*slot, 0, "VOXOsapiHeap_freeBufferNotAligned", VOX_OSAPI_HEAP_TAG_STRUCTURE, -1);
        *slot = nullptr;
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    return valueOf(*slot);
}

// Works like the optional array getter, except that a new block is returned without running the
// element initializer, and so the context argument is not used.
struct VOXXCdrMemberValue DDS_InterpreterSupport_get_external_array_value_pointer(
        void *sample, DDS_UnsignedLong *, DDS_UnsignedLong member_offset, void *, DDS_TypeCode *array_tc,
        const DDS_TypeCodeMember *, VOXBoolean allocate_if_absent, void *)
{
    void **slot = reinterpret_cast<void **>(static_cast<char *>(sample) + member_offset);
    if (*slot != nullptr) {
        return valueOf(*slot);
    }
    if (!allocate_if_absent) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    DDS_UnsignedLong count = 0;
    uint32_t bytes = 0;
    if (!arrayBytes(array_tc, __func__, &count, &bytes)) {
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    // The slot itself is the output, so a later call finds the pointer there and returns the same
    // block instead of allocating again.
    if (!VOXOsapiHeap_reallocateMemoryInternal(slot, bytes, -1, 0, 0, "VOXOsapiHeap_allocateStructureFunc",
                                               VOX_OSAPI_HEAP_TAG_STRUCTURE, "unsigned char")) {
        *slot = nullptr;
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INTERPRETER, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "%s\n",
                                 "optional array");
        return VOX_XCDR_MEMBER_VALUE_NIL;
    }
    return valueOf(*slot);
}

// Access functions shared by sequences whatever their element type, which works because the record
// size is the same for them all. Element types come from the TypeCode passed to each call.
DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sai_seq = {
    VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED, 0, static_cast<uint32_t>(sizeof(struct DDS_Sequence)),
    DDS_Sequence_get_member_value_pointer, DDS_Sequence_set_member_element_count, nullptr, DDS_Sequence_finalize,
    nullptr, nullptr};

// There is no set-count entry: an array's element count comes from its TypeCode, and the getter
// itself allocates the block when asked.
DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sai_opt_array = {
    VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED, 0, 1, DDS_get_optional_array_member_value_pointer, nullptr, nullptr,
    nullptr, nullptr, nullptr};

}  // extern "C"
