// The typed sequence DDS_<T>Seq, written once.
//
// Every instance shares the record layout of dds_c_sequence.h and the operations below; an instance
// differs only in its element traits (the element type and its initialize / copy / finalize hooks,
// and for primitives and strings the memory-manager hooks). A source file stamps out all exported
// functions of one instance with one line:
//
//   DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_LongSeq, DDS_Long)
//   DDS_SEQUENCE_DEFINE_GENERATED(DDS_FooSeq, DDS_Foo)        DDS_Foo_initialize_w_params/_copy/_finalize_w_params
//   DDS_SEQUENCE_DEFINE_BUILTIN(DDS_BarSeq, DDS_Bar)          DDS_Bar_initialize_ex/_copy/_finalize_ex
//   DDS_SEQUENCE_DEFINE_RECORD(DDS_BazSeq, DDS_Baz, init, copy, finalize)
//   DDS_SEQUENCE_DEFINE_NAME_VALUE(DDS_PropertySeq, DDS_Property_t)  zero-filled slots, SEQ_copy_element/_finalize_element
//   DDS_SEQUENCE_DEFINE(SEQ, T, traits...)                    any other element kind
//
// plus, where the instance has them, one line each for equals and the memory-manager operations:
//
//   DDS_SEQUENCE_DEFINE_EQUALS(DDS_LongSeq, DDS_Long_equals)
//   DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(DDS_LongSeq, DDS_Long)
//
// The matching public declarations are DDS_SEQUENCE, DDS_SEQUENCE_EQUALS and
// DDS_SEQUENCE_MEMORY_MANAGER (generic/dds_c_sequence_TSeq.h); the defining file must include the
// header that declares them. Every message prints at error level under the sequence submodule, with
// "dds_c_sequence_TSeq" as the source file and the instance's operation name
// ("DDS_LongSeq_set_maximum") as the function.
#ifndef redevadi_infrastructure_sequence_impl_hpp
#define redevadi_infrastructure_sequence_impl_hpp

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "cdr/cdr_type.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"
#include "redevadi/common/dds_c_sequence.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "zizo/zizo_inline_memory.h"

namespace redevadi::seq {

// A string literal usable as a template argument (the instance name, an operation name).
template <std::size_t N>
struct FixedString {
    // Public, because a type used as a template argument must have public members, and
    // zero-filled, because OperationName's constant evaluation starts from an empty object and
    // writes into it.
    char value[N] {};
    constexpr FixedString() = default;
    // Left implicit so that a plain literal such as "get" can be written directly as a template
    // argument. N is deduced from the literal and counts its terminating NUL.
    constexpr FixedString(const char (&text)[N])
    {
        std::copy_n(text, N, value);
    }
};

// "<instance>_<operation>", built at compile time: the function name of a log line.
template <FixedString Instance, FixedString Operation>
struct OperationName {
    // Evaluated once per instance and operation pair and kept in static storage, so a pointer to
    // its characters stays valid for the whole run and can be handed to the log without copying.
    static constexpr auto joined = [] {
        // One less than the array size, because the array includes the NUL. "DDS_LongSeq" occupies
        // 12 bytes and gives 11.
        constexpr std::size_t instanceLength = sizeof(Instance.value) - 1;
        constexpr std::size_t operationLength = sizeof(Operation.value) - 1;
        // Room for both names, the underscore and one NUL: for "DDS_LongSeq" and "get" that is 11
        // + 1 + 3 + 1 = 16 bytes, holding "DDS_LongSeq_get".
        FixedString<instanceLength + 1 + operationLength + 1> name;
        std::copy_n(Instance.value, instanceLength, name.value);
        name.value[instanceLength] = '_';
        // The extra character is the operation's own NUL, which ends the joined name. The instance
        // name was copied without its NUL so that the text does not stop before the underscore.
        std::copy_n(Operation.value, operationLength + 1, name.value + instanceLength + 1);
        return name;
    }();
};

// Every sequence operation is one template; its log lines carry the name of the generated
// function that was called (DDS_LongSeq_set_maximum, ...).
template <typename... Args>
inline void logError(const char *function, const VOXLogMessageTemplate &message, Args... args)
{
    // Every line of the sequence family names the family's template as its source file, not the
    // file this helper happens to live in.
    if (DDSLog_enabled(VOX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_SEQUENCE)) {
        // The message template is passed by address and the arguments go through unchanged, so
        // their number and types must fit the template's suffix: one text for _s, one int for _d,
        // two ints for _dd.
        VOXLogMessage_printWithParams(-1, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, "dds_c_sequence_TSeq",
                                      __LINE__, function, &message, args...);
    }
}

// Element hooks report success in whatever form their type's operations use: a boolean, a pointer
// (NULL on failure), a return code, or nothing at all.
template <auto Function, typename... Args>
inline bool callSucceeded(Args... args)
{
    using Result = decltype(Function(args...));
    // Chosen at compile time from the hook's exact return type. A hook that returns nothing cannot
    // report failure, so it counts as successful.
    if constexpr (std::is_void_v<Result>) {
        Function(args...);
        return true;
    } else if constexpr (std::is_same_v<Result, DDS_ReturnCode_t>) {
        // Must be tested before the general case: DDS_RETCODE_OK is zero, so the nonzero test at
        // the end would read success as failure. The match is on the exact type, so a hook that
        // returns codes under a different type would fall through to that last branch.
        return Function(args...) == DDS_RETCODE_OK;
    } else if constexpr (std::is_pointer_v<Result>) {
        return Function(args...) != nullptr;
    } else {
        // Boolean convention: zero is failure, everything else is success.
        return Function(args...) != 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Element traits. Each provides:
//   Element                          the element type T
//   kTrivial                         no per-slot initialize/finalize; copies are plain assignment
//   kInitializeFailure               text logged when the initialize hook fails
//   initialize(slot, alloc params)   bool
//   copy(destination, source)        bool
//   finalize(slot, dealloc params)
// and, for the instances with memory-manager operations:
//   prepareManagedBuffer(buffer, count), releaseManagedSlot(slot), copyManaged(dst, manager, src)
// Element kinds with an intrinsic comparison also provide equals(a, b).
// ---------------------------------------------------------------------------------------------

// Primitive values: slots are left as the heap gives them, copies are assignments.
template <typename T>
struct PrimitiveElement {
    using Element = T;
    // Lets set_maximum move the kept elements with one memcpy, lets releaseBuffer skip the
    // per-slot finalize for heap buffers, and lets copy_no_allocI use one memmove when both
    // buffers are contiguous.
    static constexpr bool kTrivial = true;
    static constexpr const char *kInitializeFailure = "initialize";

    static bool initialize(T *, const DDS_TypeAllocationParams_t &) { return true; }
    // Still needed although the type is trivial: copy_no_allocI falls back to it element by
    // element when either side is a discontiguous buffer.
    static bool copy(T *destination, const T *source)
    {
        *destination = *source;
        return true;
    }
    static void finalize(T *, const DDS_TypeDeallocationParams_t &) {}

    static void prepareManagedBuffer(T *, std::size_t) {}
    // Nothing hangs off a primitive slot, so releasing a managed buffer of primitives comes down
    // to releasing the buffer itself.
    static void releaseManagedSlot(T *) {}
    static bool copyManaged(T *destination, ZIZOInlineMemory **, const T *source)
    {
        *destination = *source;
        return true;
    }
};

// Texts owned by the sequence (DDS_String, DDS_Wstring): new slots are NULL, copies replace the
// destination text and fail on a NULL source text, finalize frees. Growing or shrinking copies the
// kept texts like any copy, so a resize that keeps a NULL element fails and leaves the sequence as
// it was.
template <typename Char, auto Replace, auto Free, auto CopyIntoManager>
struct TextElement {
    using Element = Char *;
    // Slots own heap text, so a resize has to duplicate the kept texts and free the old ones;
    // moving the pointers as raw bytes would leave two buffers owning the same text.
    static constexpr bool kTrivial = false;
    static constexpr const char *kInitializeFailure = "initialize";

    // The NULL matters because copy hands the slot to Replace, which deals with the old text. Raw
    // heap contents there would be taken for a text pointer.
    static bool initialize(Element *slot, const DDS_TypeAllocationParams_t &)
    {
        *slot = nullptr;
        return true;
    }
    static bool copy(Element *destination, const Element *source)
    {
        // Takes the slot's address, since the text pointer stored in it changes. A NULL result is
        // the failure signal that callers see as false.
        return Replace(destination, *source) != nullptr;
    }
    static void finalize(Element *slot, const DDS_TypeDeallocationParams_t &)
    {
        // Free receives the pointer by value and cannot clear the slot, so the slot is set to NULL
        // afterwards and does not keep a pointer to freed text.
        Free(*slot);
        *slot = nullptr;
    }

    static void prepareManagedBuffer(Element *buffer, std::size_t count)
    {
        // Covers the full count, not just slots that will be used: releaseBuffer later walks the
        // whole maximum, and copyManaged looks at the old destination value before replacing it.
        std::fill_n(buffer, count, nullptr);
    }
    static void releaseManagedSlot(Element *slot)
    {
        // Texts in a managed buffer come from CopyIntoManager, so they are given back through the
        // inline-memory release and not through Free, which belongs to the heap texts.
        ZIZOInlineMemBuffer_release(*slot);
        *slot = nullptr;
    }
    static bool copyManaged(Element *destination, ZIZOInlineMemory **manager, const Element *source)
    {
        // Unlike copy, a NULL source text is valid here: the destination's old text is released
        // and the slot becomes NULL. Copying {"a", NULL} between managed sequences therefore
        // succeeds, while the same copy through the heap path fails at the second element.
        if (*source == nullptr) {
            // If the release reports failure the slot keeps its pointer and the copy stops, so the
            // text is not lost from the record.
            if (ZIZOInlineMemBuffer_release(*destination) == 0) {
                return false;
            }
            *destination = nullptr;
            return true;
        }
        // Gets the manager as a pointer to pointer and the slot by address, so the new text is
        // stored straight into the destination. A zero result is failure.
        return CopyIntoManager(destination, manager, *source, -1, 1) != 0;
    }
};

struct StringElement
    : TextElement<char, DDS_String_replace, DDS_String_free, VOXCdrType_copyStringExWMemoryManager> {
    // Two NULL texts are equal, a NULL text never equals a present one, present texts compare bytes.
    static DDS_Boolean equals(const Element *left, const Element *right)
    {
        return DDS_String_equals(*left, *right);
    }
};

// Has no equals of its own, unlike StringElement, so a wide-string instance that needs one must
// pass an element comparison to DDS_SEQUENCE_DEFINE_EQUALS.
struct WstringElement
    : TextElement<DDS_Wchar, DDS_Wstring_replace, DDS_Wstring_free, VOXCdrType_copyWstringExWMemoryManager> {};

// Records whose hooks are operations of the element type. They have no memory-manager operations.
template <typename T>
struct RecordElementBase {
    using Element = T;
    // Puts records on the per-slot path for resize, copy and release. Since this base declares no
    // releaseManagedSlot, releaseBuffer falls back to the finalize hook even for a buffer that
    // came from a memory manager.
    static constexpr bool kTrivial = false;
};

/* What giving a loaned buffer back clears: unloan's step once it checked the sequence is
 * initialised and loaned, also taken by a reader's loan return after its own checks. */
template <typename Seq>
inline void dropLoan(Seq *self)
{
    // Only the pointers are forgotten; nothing is freed, because the memory belongs to the lender.
    // A caller that still needs the buffer or its maximum must read them before this call, as
    // unloan_and_finalize_w_memory_manager does.
    self->_contiguous_buffer = nullptr;
    self->_discontiguous_buffer = nullptr;
    self->_maximum = 0;
    self->_length = 0;
    // Owned with maximum 0 is the empty state that both a new loan and set_maximum accept. The
    // read tokens, the absolute maximum and the element parameters are left as they were.
    self->_owned = DDS_BOOLEAN_TRUE;
}

// Generated data types: _initialize_w_params / _copy / _finalize_w_params with the sequence's
// element allocation and deallocation parameters.
template <typename T, auto InitializeWParams, auto Copy, auto FinalizeWParams>
struct GeneratedElement : RecordElementBase<T> {
    // Appears as the argument of the log message in set_maximum, so it names the hook that failed
    // and not the sequence operation.
    static constexpr const char *kInitializeFailure = "initialize_w_params";
    static bool initialize(T *slot, const DDS_TypeAllocationParams_t &params)
    {
        // The parameters are passed by address for the duration of the call; they are the
        // sequence's own _elementAllocParams when set_maximum drives this.
        return callSucceeded<InitializeWParams>(slot, &params);
    }
    static bool copy(T *destination, const T *source) { return callSucceeded<Copy>(destination, source); }
    static void finalize(T *slot, const DDS_TypeDeallocationParams_t &params)
    {
        (void) FinalizeWParams(slot, &params);
    }
};

// Builtin data types: _initialize_ex (slot, allocate pointer members, TRUE) / _copy /
// _finalize_ex (slot, delete pointer members).
template <typename T, auto InitializeEx, auto Copy, auto FinalizeEx>
struct BuiltinElement : RecordElementBase<T> {
    static constexpr const char *kInitializeFailure = "initialize_ex";
    static bool initialize(T *slot, const DDS_TypeAllocationParams_t &params)
    {
        // Of the allocation parameters only allocate_pointers reaches the hook. set_maximum has
        // already refused to run when allocate_memory is false, so that field needs no handling
        // here.
        return callSucceeded<InitializeEx>(slot, params.allocate_pointers, DDS_BOOLEAN_TRUE);
    }
    static bool copy(T *destination, const T *source) { return callSucceeded<Copy>(destination, source); }
    static void finalize(T *slot, const DDS_TypeDeallocationParams_t &params)
    {
        (void) FinalizeEx(slot, params.delete_pointers);
    }
};

// Plain records: _initialize / _copy / _finalize.
template <typename T, auto Initialize, auto Copy, auto Finalize>
struct RecordElement : RecordElementBase<T> {
    static constexpr const char *kInitializeFailure = "initialize";
    // Ignores the allocation parameters, and finalize likewise ignores the deallocation ones, so
    // changing the element pointer policy of a sequence of plain records has no effect on its
    // slots.
    static bool initialize(T *slot, const DDS_TypeAllocationParams_t &) { return callSucceeded<Initialize>(slot); }
    static bool copy(T *destination, const T *source) { return callSucceeded<Copy>(destination, source); }
    static void finalize(T *slot, const DDS_TypeDeallocationParams_t &) { (void) Finalize(slot); }
};

// Name-value records: zero-filled slots and the instance's own element copy and finalize.
template <typename T, auto CopyElement, auto FinalizeElement>
struct NameValueElement : RecordElementBase<T> {
    static constexpr const char *kInitializeFailure = "initialize";
    static bool initialize(T *slot, const DDS_TypeAllocationParams_t &)
    {
        // Gives CopyElement a destination with zeroed members in place of leftover heap contents.
        // The cast to void pointer keeps compilers from warning about a raw fill of a class type.
        std::memset(static_cast<void *>(slot), 0, sizeof(T));
        return true;
    }
    static bool copy(T *destination, const T *source) { return callSucceeded<CopyElement>(destination, source); }
    static void finalize(T *slot, const DDS_TypeDeallocationParams_t &) { (void) FinalizeElement(slot); }
};

// ---------------------------------------------------------------------------------------------
// The operations of one instance.
// ---------------------------------------------------------------------------------------------
template <typename Seq, typename Traits, FixedString Instance>
class Sequence {
public:
    using T = typename Traits::Element;
    // The buffers are handled as raw bytes of count * sizeof(T), so an element type that differed
    // from the record's would give wrong sizes and offsets; this stops such an instance from
    // compiling.
    static_assert(std::is_same_v<decltype(Seq::_contiguous_buffer), T *>,
                  "the traits' element type must be the sequence's element type");

private:
    template <FixedString Operation>
    static constexpr const char *name()
    {
        // Points into the static array of OperationName, so the result needs no freeing and may be
        // kept by the caller.
        return OperationName<Instance, Operation>::joined.value;
    }

#define REDEVADI_SEQ_LOG(OPERATION, MESSAGE, ...) \
    ::redevadi::seq::logError(name<OPERATION>(), MESSAGE, ##__VA_ARGS__)

    // The magic number is the sole sign that the other fields mean something. A record that was
    // not initialized must therefore not contain it by chance: zero-fill it or call initialize.
    static bool isInitialized(const Seq *self) { return self->_sequence_init == DDS_SEQUENCE_MAGIC_NUMBER; }

    // Never-initialized records (zero-filled, static) enter the initial state on first use; what
    // they held is dropped, not freed.
    static void lazyInitialize(Seq *self)
    {
        // Runs at the start of most operations, which is why even getters take a non-const
        // pointer. Code that reads fields such as _owned or _absolute_maximum must do so after
        // this step, since a zero-filled record would read as not owned and with a limit of 0.
        if (!isInitialized(self)) {
            reset(self);
        }
    }

    static void reset(Seq *self)
    {
        // The old pointers are overwritten without a release, so this must not run on a sequence
        // that still owns a buffer.
        self->_contiguous_buffer = nullptr;
        self->_discontiguous_buffer = nullptr;
        self->_read_token1 = nullptr;
        self->_read_token2 = nullptr;
        self->_maximum = 0;
        self->_length = 0;
        self->_sequence_init = DDS_SEQUENCE_MAGIC_NUMBER;
        // An empty sequence counts as owner: set_maximum refuses to work on a loaned one, so
        // without this the first growth would fail.
        self->_owned = DDS_BOOLEAN_TRUE;
        // The element parameters go back to their defaults, so custom parameters must be set after
        // the sequence has been initialized, not before.
        self->_elementAllocParams = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
        // Also replaces an earlier limit, which is why set_absolute_maximum resets first and
        // stores the new limit afterwards.
        self->_absolute_maximum = DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT;
        self->_elementDeallocParams = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    }

    // Length of a sequence read through a const pointer: a never-initialized one is empty.
    static DDS_UnsignedLong storedLength(const Seq *self) { return isInitialized(self) ? self->_length : 0; }

    static const T *elementAt(const Seq *self, DDS_UnsignedLong i)
    {
        // A discontiguous buffer is an array of element pointers, so the result can be NULL there
        // if the lender left an entry empty. The index is not checked; callers keep it below the
        // length.
        return self->_discontiguous_buffer != nullptr ? self->_discontiguous_buffer[i]
                                                      : &self->_contiguous_buffer[i];
    }

    /* Initializes slots [0, count) of a new buffer; returns how many were (count unless one
     * failed). GCC 12 at -O3 vectorized this loop over the slots of some records with aligned
     * 16-octet stores at offsets the buffer's 16-octet alignment does not give (a locator
     * sequence grown to 16 or more elements crashed), so the loop is kept out of the loop
     * vectorizer there; the slots' own initialization is still inlined. */
#if defined(__GNUC__) && !defined(__clang__)
    __attribute__((optimize("no-tree-loop-vectorize")))
#endif
    static DDS_UnsignedLong initializeSlots(T *buffer, DDS_UnsignedLong count, const DDS_TypeAllocationParams_t &params)
    {
        // Goes upwards from slot 0 without gaps, so one number is enough to describe which slots
        // are ready.
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            if (!Traits::initialize(&buffer[i], params)) {
                // The index of the failing slot equals the number of ready ones: a failure at
                // index 3 returns 3, and slots 0 to 2 are left for the caller to finalize. The
                // failing slot itself is not counted, so its hook must not leave anything behind
                // that needs finalizing.
                return i;
            }
        }
        return count;
    }

    static T *allocateBuffer(DDS_Long count)
    {
        // Starts as NULL because the heap function receives the address of this variable and
        // stores the new block there.
        T *buffer = nullptr;
        // The size is computed in size_t, so on a 64-bit platform 2^30 elements of 8 bytes give 8
        // GiB and do not wrap at 32 bits. The count must be positive; set_maximum asks for a
        // buffer only when the new maximum is above 0. A zero result means failure.
        if (VOXOsapiHeap_reallocateMemoryInternal(reinterpret_cast<void **>(&buffer),
                                                  static_cast<std::size_t>(count) * sizeof(T), -1, 0, 0,
                                                  "VOXOsapiHeap_allocateArray", VOX_OSAPI_HEAP_TAG_ARRAY,
                                                  "T") == 0) {
            return nullptr;
        }
        return buffer;
    }

    // Finalizes count slots and then frees the buffer. The count must be the number of initialized
    // slots, not the length: slots past the length can still own memory from earlier use.
    // fromMemoryManager must match where the buffer came from, because the two kinds are given
    // back through different functions.
    static void releaseBuffer(const DDS_TypeDeallocationParams_t &params, T *buffer, DDS_UnsignedLong count,
                              bool fromMemoryManager)
    {
        if (buffer == nullptr) {
            return;
        }
        if (fromMemoryManager) {
            // Checked at compile time. Traits with memory-manager hooks release their slots
            // through them; record traits lack the hook and use finalize.
            if constexpr (requires { Traits::releaseManagedSlot(buffer); }) {
                for (DDS_UnsignedLong i = 0; i < count; ++i) {
                    Traits::releaseManagedSlot(&buffer[i]);
                }
            } else {
                for (DDS_UnsignedLong i = 0; i < count; ++i) {
                    Traits::finalize(&buffer[i], params);
                }
            }
            // Comes after the slots, since their pointers are stored inside this buffer and could
            // not be read once it is gone.
            ZIZOInlineMemBuffer_release(buffer);
            return;
        }
        // Spares primitives a loop of empty calls; other elements free what their slots own before
        // the array itself goes.
        if constexpr (!Traits::kTrivial) {
            for (DDS_UnsignedLong i = 0; i < count; ++i) {
                Traits::finalize(&buffer[i], params);
            }
        }
        VOXOsapiHeap_freeArray(buffer);
    }

    // Shared body of the two loan operations: Operation supplies the name for the log and
    // Contiguous picks the field that receives the buffer. No buffer, length or maximum is stored
    // until the checks have passed, so a refused loan leaves the sequence's contents unchanged.
    template <FixedString Operation, bool Contiguous, typename Buffer>
    static DDS_Boolean loan(Seq *self, Buffer buffer, DDS_Long newLength, DDS_Long newMax)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG(Operation, DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        lazyInitialize(self);
        // A sequence with a nonzero maximum already has a buffer, owned or lent. Overwriting the
        // pointer would lose it, so the caller first brings the maximum to 0 with set_maximum or
        // unloan.
        if (self->_maximum != 0) {
            REDEVADI_SEQ_LOG(Operation, VOX_LOG_ASSERT_FAILURE_s, "max size must be 0");
            return DDS_BOOLEAN_FALSE;
        }
        // Precedes the unsigned casts below, where -1 would turn into 4294967295.
        if (newLength < 0 || newMax < 0) {
            REDEVADI_SEQ_LOG(Operation, VOX_LOG_ASSERT_FAILURE_s, "negative argument");
            return DDS_BOOLEAN_FALSE;
        }
        // A length of 5 in a buffer of 4 is refused; equal values are fine and mean a full buffer.
        if (newLength > newMax) {
            REDEVADI_SEQ_LOG(Operation, VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, (int) newMax, (int) newLength);
            return DDS_BOOLEAN_FALSE;
        }
        // A NULL buffer is accepted when the maximum is 0, which lets to_array and from_array work
        // with a NULL array and a count of 0.
        if (newMax > 0 && buffer == nullptr) {
            REDEVADI_SEQ_LOG(Operation, VOX_LOG_ASSERT_FAILURE_s, "NULL buffer can't have non-zero maximum");
            return DDS_BOOLEAN_FALSE;
        }
        // The limit is that of the borrowing sequence, so set_absolute_maximum restricts loans as
        // well as owned growth.
        if (static_cast<DDS_UnsignedLong>(newMax) > self->_absolute_maximum) {
            REDEVADI_SEQ_LOG(Operation, VOX_LOG_ASSERT_FAILURE_s, "new max cannot be larger than absolute maximum");
            return DDS_BOOLEAN_FALSE;
        }
        if constexpr (Contiguous) {
            self->_contiguous_buffer = buffer;
        } else {
            self->_discontiguous_buffer = buffer;
        }
        self->_length = static_cast<DDS_UnsignedLong>(newLength);
        self->_maximum = static_cast<DDS_UnsignedLong>(newMax);
        // From here on set_maximum refuses to resize, so the lender's memory is neither freed nor
        // replaced. The length can still change within the lent maximum.
        self->_owned = DDS_BOOLEAN_FALSE;
        return DDS_BOOLEAN_TRUE;
    }

public:
    static DDS_Boolean initialize(Seq *self)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("initialize", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        // Unconditional, unlike lazyInitialize. On a sequence that still owns a buffer this would
        // drop the buffer without freeing it, so finalize such a sequence first.
        reset(self);
        return DDS_BOOLEAN_TRUE;
    }

    // Shrinking to 0 finalizes the slots and frees the owned buffer. The record stays initialized
    // and can be used again, and a second call succeeds since the maximum is already 0. It
    // inherits the refusals of set_maximum, so a loaned sequence must be unloaned first.
    static DDS_Boolean finalize(Seq *self) { return set_maximum(self, 0); }

    static DDS_Long get_maximum(Seq *self)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("get_maximum", DDS_LOG_BAD_PARAMETER_s, "self");
            return 0;
        }
        // May write to the record, so a getter on a shared, not yet initialized sequence is not a
        // pure read.
        lazyInitialize(self);
        return static_cast<DDS_Long>(self->_maximum);
    }

    static DDS_Long get_length(Seq *self)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("get_length", DDS_LOG_BAD_PARAMETER_s, "self");
            return 0;
        }
        lazyInitialize(self);
        return static_cast<DDS_Long>(self->_length);
    }

    static DDS_Boolean has_ownership(Seq *self)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("has_ownership", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        lazyInitialize(self);
        // True for an empty sequence without any buffer, so the result says whether the sequence
        // may resize itself, not whether it holds memory.
        return self->_owned;
    }

    static DDS_Boolean set_absolute_maximum(Seq *self, DDS_UnsignedLong absoluteMax)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("set_absolute_maximum", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        // A fresh record has maximum 0, so no limit can be too small and the comparison is
        // skipped. The reset has to come before the limit is stored, because it writes the default
        // limit.
        if (!isInitialized(self)) {
            // Written out in place of lazyInitialize so that the comparison below is reached only
            // by records whose _maximum is meaningful.
            reset(self);
        } else if (absoluteMax < self->_maximum) {
            REDEVADI_SEQ_LOG("set_absolute_maximum", VOX_LOG_ASSERT_FAILURE_s,
                             "new absolute max cannot be smaller than max");
            return DDS_BOOLEAN_FALSE;
        }
        // Changes the limit alone; no memory is reserved. Later loans, set_maximum and set_length
        // calls are checked against it.
        self->_absolute_maximum = absoluteMax;
        return DDS_BOOLEAN_TRUE;
    }

    // Replaces an owned buffer by one of exactly newMax slots, keeping the first
    // min(length, newMax) elements; a failure leaves the sequence as it was.
    static DDS_Boolean set_maximum(Seq *self, DDS_Long newMax)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("set_maximum", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        lazyInitialize(self);
        // Applies to shrinking and to finalize as well, because both come through here.
        if (!self->_elementAllocParams.allocate_memory) {
            REDEVADI_SEQ_LOG("set_maximum", VOX_LOG_ASSERT_FAILURE_s, "allocate_memory must be true");
            return DDS_BOOLEAN_FALSE;
        }
        // Zero passes despite the wording of the message: it is the request to free the buffer.
        // Negative values have to be caught before the unsigned conversion below.
        if (newMax < 0) {
            REDEVADI_SEQ_LOG("set_maximum", VOX_LOG_ASSERT_FAILURE_s, "max size must be positive");
            return DDS_BOOLEAN_FALSE;
        }
        const auto newMaximum = static_cast<DDS_UnsignedLong>(newMax);
        if (newMaximum > self->_absolute_maximum) {
            REDEVADI_SEQ_LOG("set_maximum", VOX_LOG_ASSERT_FAILURE_s,
                             "new max cannot be larger than absolute maximum");
            return DDS_BOOLEAN_FALSE;
        }
        // Resizing ends by freeing the old buffer, which must not happen to memory that belongs to
        // a lender.
        if (!self->_owned) {
            REDEVADI_SEQ_LOG("set_maximum", VOX_LOG_ASSERT_FAILURE_s, "buffer must not be loaned");
            return DDS_BOOLEAN_FALSE;
        }
        // Nothing is reallocated and the length stays, so an equal request is cheap and keeps
        // element addresses valid. It also makes a resize of an empty sequence to 0 succeed.
        if (newMaximum == self->_maximum) {
            return DDS_BOOLEAN_TRUE;
        }

        T *const oldBuffer = self->_contiguous_buffer;
        // Growing from length 5 to maximum 20 keeps 5 elements; shrinking to maximum 3 keeps the
        // first 3 and the length becomes 3.
        const DDS_UnsignedLong kept = std::min(self->_length, newMaximum);
        T *newBuffer = nullptr;
        // For 0 no buffer is made and newBuffer stays NULL, so the swap below leaves the sequence
        // empty.
        if (newMaximum > 0) {
            newBuffer = allocateBuffer(newMax);
            if (newBuffer == nullptr) {
                REDEVADI_SEQ_LOG("set_maximum", VOX_LOG_MALLOC_FAILURE_d, (int) (newMaximum * sizeof(T)));
                return DDS_BOOLEAN_FALSE;
            }
            if constexpr (Traits::kTrivial) {
                // With nothing kept, the old buffer may be NULL, and memcpy must not be given a
                // NULL pointer even for zero bytes.
                if (kept > 0) {
                    std::memcpy(static_cast<void *>(newBuffer), oldBuffer, kept * sizeof(T));
                }
            } else {
                // Prepares the whole capacity, not just the kept part. This is what allows
                // set_length to move freely within the maximum and releaseBuffer to finalize the
                // full maximum later.
                const DDS_UnsignedLong made = initializeSlots(newBuffer, newMaximum, self->_elementAllocParams);
                if (made < newMaximum) {
                    REDEVADI_SEQ_LOG("set_maximum", VOX_LOG_ANY_FAILURE_s, Traits::kInitializeFailure);
                    // Passes made, not newMaximum: the slots from the failing one onwards were not
                    // initialized, and finalizing them would act on raw heap contents.
                    releaseBuffer(self->_elementDeallocParams, newBuffer, made, false);
                    return DDS_BOOLEAN_FALSE;
                }
                // Elements are duplicated, not moved, so the old buffer stays intact and usable
                // until the swap. That is what makes it possible to back out if a copy fails
                // halfway.
                for (DDS_UnsignedLong i = 0; i < kept; ++i) {
                    if (!Traits::copy(&newBuffer[i], &oldBuffer[i])) {
                        REDEVADI_SEQ_LOG("set_maximum", VOX_LOG_ANY_FAILURE_s, "copy contiguous buffer");
                        // All new slots were initialized by now, so the full maximum is finalized,
                        // including those that had not yet received a copy.
                        releaseBuffer(self->_elementDeallocParams, newBuffer, newMaximum, false);
                        return DDS_BOOLEAN_FALSE;
                    }
                }
            }
        }
        // Saved before the field is overwritten, since the old buffer has to be finalized over its
        // old capacity: going from maximum 8 to 3 finalizes 8 slots, even if the length was 5.
        const DDS_UnsignedLong oldMaximum = self->_maximum;
        // Nothing after this point can fail. The fields are switched together, and pointers
        // previously obtained from get_reference or the buffer getters are no longer valid once
        // the old buffer is released.
        self->_contiguous_buffer = newBuffer;
        self->_maximum = newMaximum;
        self->_length = kept;
        releaseBuffer(self->_elementDeallocParams, oldBuffer, oldMaximum, false);
        return DDS_BOOLEAN_TRUE;
    }

    static DDS_Boolean set_length(Seq *self, DDS_Long newLength)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("set_length", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        lazyInitialize(self);
        // The negative test comes first, so the cast in the second test sees a non-negative value.
        if (newLength < 0 || static_cast<DDS_UnsignedLong>(newLength) > self->_absolute_maximum) {
            REDEVADI_SEQ_LOG("set_length", VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, (int) self->_absolute_maximum,
                             (int) newLength);
            return DDS_BOOLEAN_FALSE;
        }
        if (static_cast<DDS_UnsignedLong>(newLength) > self->_maximum) {
            // Grows to exactly the requested length, then ensure_length calls back here. The
            // recursion ends there because the maximum is now large enough: 4 to 5 becomes
            // set_maximum(5), then set_length(5). Appending one by one this way reallocates at
            // each step, so use ensure_length with a larger max to reserve ahead.
            return ensure_length(self, newLength, newLength);
        }
        // Changes only the count. Shrinking does not finalize the slots that drop out, and growing
        // again shows what they held: from 5 to 2 and back to 5 brings the former elements 2 to 4
        // back. Slots of a primitive sequence that were not written hold undefined values.
        self->_length = static_cast<DDS_UnsignedLong>(newLength);
        return DDS_BOOLEAN_TRUE;
    }

    static DDS_Boolean ensure_length(Seq *self, DDS_Long length, DDS_Long max)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("ensure_length", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        // max is the capacity to allocate if growth turns out to be necessary, so it must cover
        // the length.
        if (length > max) {
            REDEVADI_SEQ_LOG("ensure_length", VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, (int) length, (int) max);
            return DDS_BOOLEAN_FALSE;
        }
        // Goes through the getter because it also initializes the record, which makes the direct
        // read of _owned below meaningful.
        const DDS_Long oldMax = get_maximum(self);
        // max counts only when the present capacity is too small. With maximum 8, a request for
        // (6, 16) keeps the buffer and sets length 6; with maximum 4 the buffer is replaced by one
        // of 16 slots.
        if (length > oldMax) {
            // A lent buffer cannot be replaced. A loaned sequence still succeeds here when the
            // length fits its maximum, because this test is reached only for growth.
            if (!self->_owned) {
                REDEVADI_SEQ_LOG("ensure_length", DDS_LOG_SEQUENCE_NOT_OWNER);
                return DDS_BOOLEAN_FALSE;
            }
            if (!set_maximum(self, max)) {
                REDEVADI_SEQ_LOG("ensure_length", VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, (int) oldMax, (int) max);
                return DDS_BOOLEAN_FALSE;
            }
        }
        // Cannot loop back into growth, since the capacity now covers the length. It is also where
        // a negative length is refused.
        if (!set_length(self, length)) {
            REDEVADI_SEQ_LOG("ensure_length", DDS_LOG_SET_FAILURE_s, "length");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }

    static T get(Seq *self, DDS_Long i)
    {
        // Returns an empty value without a log message, unlike most of the other operations. The
        // element comes back by plain assignment, so a text or a pointer member in the result
        // still belongs to the sequence and must not be freed by the caller.
        if (self == nullptr) {
            return T {};
        }
        lazyInitialize(self);
        // The signed test guards the cast: index -1 would otherwise be compared as 4294967295.
        if (i < 0 || static_cast<DDS_UnsignedLong>(i) >= self->_length) {
            REDEVADI_SEQ_LOG("get", VOX_LOG_ASSERT_FAILURE_s, "index out of bounds");
            if (self->_length == 0) {
                return T {};  // nothing valid to read, possibly no buffer at all
            }
            // A bad index on a non-empty sequence is logged and then answered with element 0:
            // index 7 at length 3 returns the first element. Callers that must tell the difference
            // should use get_reference, which returns NULL.
            i = 0;
        }
        if (self->_discontiguous_buffer != nullptr) {
            const T *element = self->_discontiguous_buffer[i];
            // An entry of a lent pointer array may be NULL, which yields an empty value here.
            return element != nullptr ? *element : T {};
        }
        return self->_contiguous_buffer[i];
    }

    static T *get_reference(Seq *self, DDS_Long i)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("get_reference", DDS_LOG_BAD_PARAMETER_s, "self");
            return nullptr;
        }
        lazyInitialize(self);
        // Checked against the length, not the maximum, so slots that are allocated but not in use
        // cannot be reached this way.
        if (i < 0 || static_cast<DDS_UnsignedLong>(i) >= self->_length) {
            REDEVADI_SEQ_LOG("get_reference", VOX_LOG_ASSERT_FAILURE_s, "index out of bounds");
            return nullptr;
        }
        // The cast is valid because self is not const here; elementAt is const only so that equals
        // can share it. The pointer stays usable until the buffer is replaced, released or given
        // back.
        return const_cast<T *>(elementAt(self, static_cast<DDS_UnsignedLong>(i)));
    }

    // Takes the operation as a template argument because two exported functions share this body
    // and differ only in the name they log. The result is NULL both for an empty sequence and for
    // one with a discontiguous loan.
    template <FixedString Operation>
    static T *contiguousBuffer(Seq *self)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG(Operation, DDS_LOG_BAD_PARAMETER_s, "self");
            return nullptr;
        }
        lazyInitialize(self);
        return self->_contiguous_buffer;
    }

    template <FixedString Operation>
    static T **discontiguousBuffer(Seq *self)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG(Operation, DDS_LOG_BAD_PARAMETER_s, "self");
            return nullptr;
        }
        // An owned buffer is contiguous, so after this step the result is non-NULL only for a
        // sequence that took a discontiguous loan.
        lazyInitialize(self);
        return self->_discontiguous_buffer;
    }

    // The element-parameter operations read and write the fields directly (no lazy initialization).
    static DDS_Boolean get_element_pointers_allocation(Seq *self)
    {
        return self != nullptr ? self->_elementAllocParams.allocate_pointers : DDS_BOOLEAN_FALSE;
    }

    static DDS_Boolean set_element_pointers_allocation(Seq *self, DDS_Boolean allocatePointers)
    {
        if (self == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        // Existing slots were initialized under the current policy. Changing it while they exist
        // would finalize them under a different one, so it is allowed only without a buffer.
        if (self->_maximum != 0) {
            REDEVADI_SEQ_LOG("set_element_pointers_allocation", VOX_LOG_ASSERT_FAILURE_s,
                             "Pointers allocation policy can be configured only when the maximum size of the "
                             "sequence is 0");
            return DDS_BOOLEAN_FALSE;
        }
        self->_elementAllocParams.allocate_pointers = allocatePointers;
        // Both directions are set together, so members allocated with the slots are also deleted
        // with them.
        self->_elementDeallocParams.delete_pointers = allocatePointers;
        return DDS_BOOLEAN_TRUE;
    }

    static DDS_Boolean set_element_allocation_params(Seq *self, const DDS_TypeAllocationParams_t *params)
    {
        if (self == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        if (params == nullptr) {
            REDEVADI_SEQ_LOG("set_element_allocation_params", DDS_LOG_BAD_PARAMETER_s, "params");
            return DDS_BOOLEAN_FALSE;
        }
        // Same reason as for the pointer policy: slots that already exist must not outlive the
        // parameters they were made with.
        if (self->_maximum != 0) {
            REDEVADI_SEQ_LOG("set_element_allocation_params", VOX_LOG_ASSERT_FAILURE_s,
                             "Member allocation parameters can be configured only when the maximum size of the "
                             "sequence is 0");
            return DDS_BOOLEAN_FALSE;
        }
        // The deallocation parameters are not adjusted to match, unlike in
        // set_element_pointers_allocation, so a caller that changes pointer handling sets both.
        // The struct is copied, and the caller's may go away.
        self->_elementAllocParams = *params;
        return DDS_BOOLEAN_TRUE;
    }

    static void get_element_allocation_params(Seq *self, DDS_TypeAllocationParams_t *params)
    {
        if (params == nullptr) {
            REDEVADI_SEQ_LOG("get_element_allocation_params", DDS_LOG_BAD_PARAMETER_s, "params");
            return;
        }
        // With a NULL sequence the output is left untouched and nothing is logged, so the caller
        // should fill it beforehand if that can happen.
        if (self != nullptr) {
            *params = self->_elementAllocParams;
        }
    }

    static DDS_Boolean set_element_deallocation_params(Seq *self, const DDS_TypeDeallocationParams_t *params)
    {
        if (params == nullptr) {
            REDEVADI_SEQ_LOG("set_element_deallocation_params", DDS_LOG_BAD_PARAMETER_s, "params");
            return DDS_BOOLEAN_FALSE;
        }
        if (self == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        // Accepted at any maximum. The new values take effect at the next release, which means
        // they also govern slots that exist already.
        self->_elementDeallocParams = *params;
        return DDS_BOOLEAN_TRUE;
    }

    static void get_element_deallocation_params(Seq *self, DDS_TypeDeallocationParams_t *params)
    {
        if (params == nullptr) {
            REDEVADI_SEQ_LOG("get_element_deallocation_params", DDS_LOG_BAD_PARAMETER_s, "params");
            return;
        }
        if (self != nullptr) {
            *params = self->_elementDeallocParams;
        }
    }

    static void get_read_tokenI(Seq *self, void **token1, void **token2)
    {
        if (self == nullptr) {
            return;
        }
        lazyInitialize(self);
        // Both outputs are required; if one is missing, neither is written.
        if (token1 == nullptr || token2 == nullptr) {
            REDEVADI_SEQ_LOG("get_read_tokenI", DDS_LOG_GET_FAILURE_s, "token (NULL)");
            return;
        }
        *token1 = self->_read_token1;
        *token2 = self->_read_token2;
    }

    static void set_read_tokenI(Seq *self, void *token1, void *token2)
    {
        if (self == nullptr) {
            return;
        }
        lazyInitialize(self);
        // The tokens are stored as plain pointers that this class neither reads nor frees. They
        // survive unloan and resizing, and go back to NULL only through a reset or another call
        // here.
        self->_read_token1 = token1;
        self->_read_token2 = token2;
    }

    static void delete_bufferI(Seq *self, T *buffer, DDS_UnsignedLong count, DDS_Boolean fromMemoryManager)
    {
        // self supplies nothing but the finalize parameters, with the defaults as a substitute for
        // NULL. Its fields are not updated, so the buffer must already be detached from the
        // sequence, otherwise a later resize would release it again.
        releaseBuffer(self != nullptr ? self->_elementDeallocParams : DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT,
                      buffer, count, fromMemoryManager != 0);
    }

    static DDS_Boolean loan_contiguous(Seq *self, T *buffer, DDS_Long newLength, DDS_Long newMax)
    {
        // True selects _contiguous_buffer at compile time. Loaned elements must already be
        // initialized, since a later copy into them replaces their old contents.
        return loan<"loan_contiguous", true>(self, buffer, newLength, newMax);
    }

    static DDS_Boolean loan_discontiguous(Seq *self, T **buffer, DDS_Long newLength, DDS_Long newMax)
    {
        // buffer is an array of element pointers, and both the array and the elements must outlive
        // the loan.
        return loan<"loan_discontiguous", false>(self, buffer, newLength, newMax);
    }

    static DDS_Boolean unloan(Seq *self)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("unloan", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        lazyInitialize(self);
        // Guards against dropping an owned buffer without freeing it. A record initialized on this
        // very call counts as owner, so it is refused too.
        if (self->_owned) {
            REDEVADI_SEQ_LOG("unloan", VOX_LOG_ASSERT_FAILURE_s, "buffer must be loaned");
            return DDS_BOOLEAN_FALSE;
        }
        dropLoan(self);
        return DDS_BOOLEAN_TRUE;
    }

    // The step behind every copy: source elements into the destination's existing slots.
    static DDS_Boolean copy_no_allocI(Seq *self, const Seq *src)
    {
        // Neither pointer is checked and self is not lazily initialized here; copy_no_alloc and
        // to_array see to that before calling. The source is only read, so an uninitialized one is
        // treated as empty and not reset.
        const bool sourceInitialized = isInitialized(src);
        const DDS_UnsignedLong count = sourceInitialized ? src->_length : 0;
        // Rules out growth, which set_length would otherwise start by itself. A source of 5
        // elements into a maximum of 4 is refused before the destination has changed.
        if (sourceInitialized && count > self->_maximum) {
            REDEVADI_SEQ_LOG("copy_no_allocI", VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, (int) self->_maximum,
                             (int) count);
            return DDS_BOOLEAN_FALSE;
        }
        // Done before the elements are copied. An empty source sets the length to 0 and keeps the
        // buffer and its slots for reuse.
        if (!set_length(self, static_cast<DDS_Long>(count))) {
            REDEVADI_SEQ_LOG("copy_no_allocI", VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd,
                             (int) self->_absolute_maximum, (int) count);
            return DDS_BOOLEAN_FALSE;
        }
        // Copying a sequence onto itself has to stop here, since replacing an element by itself
        // could free the text that is being read.
        if (count == 0 || self == src) {
            return DDS_BOOLEAN_TRUE;
        }
        T *const destinationContiguous = self->_contiguous_buffer;
        T *const *const destinationDiscontiguous = self->_discontiguous_buffer;
        const T *const sourceContiguous = src->_contiguous_buffer;
        const T *const *const sourceDiscontiguous = src->_discontiguous_buffer;
        // Each side needs one of the two layouts. Past this point the loop can pick a pointer for
        // either side without further tests on the buffers.
        if ((destinationContiguous == nullptr && destinationDiscontiguous == nullptr) ||
            (sourceContiguous == nullptr && sourceDiscontiguous == nullptr)) {
            REDEVADI_SEQ_LOG("copy_no_allocI", VOX_LOG_ANY_FAILURE_s,
                             "Unexpected NULL discontiguous buffer in the sequence");
            return DDS_BOOLEAN_FALSE;
        }
        if constexpr (Traits::kTrivial) {
            if (destinationContiguous != nullptr && sourceContiguous != nullptr) {
                // Tolerates overlap, which occurs when from_array is given a part of the
                // destination's own buffer. Mixed or discontiguous layouts do not qualify and take
                // the loop.
                std::memmove(static_cast<void *>(destinationContiguous), sourceContiguous, count * sizeof(T));
                return DDS_BOOLEAN_TRUE;
            }
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            // The layout is chosen per side, so contiguous and discontiguous buffers can be
            // combined in both directions.
            T *destination = destinationContiguous != nullptr ? &destinationContiguous[i] : destinationDiscontiguous[i];
            const T *source = sourceContiguous != nullptr ? &sourceContiguous[i] : sourceDiscontiguous[i];
            // Stops at the first failure without undoing anything: the length already has its new
            // value and the earlier slots hold new elements. Callers should treat the
            // destination's contents as partly replaced.
            if (destination == nullptr || source == nullptr || !Traits::copy(destination, source)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }

    static DDS_Boolean copy_no_alloc(Seq *self, const Seq *src)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("copy_no_alloc", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        if (src == nullptr) {
            REDEVADI_SEQ_LOG("copy_no_alloc", DDS_LOG_BAD_PARAMETER_s, "src");
            return DDS_BOOLEAN_FALSE;
        }
        lazyInitialize(self);
        // An owned but too small destination also goes on and is refused by copy_no_allocI, with a
        // message about space. The ownership message below is left for a loaned buffer that is too
        // small. Neither case allocates a new buffer.
        if (self->_owned || self->_maximum >= storedLength(src)) {
            return copy_no_allocI(self, src);
        }
        REDEVADI_SEQ_LOG("copy_no_alloc", DDS_LOG_SEQUENCE_NOT_OWNER);
        return DDS_BOOLEAN_FALSE;
    }

    // Grows a too-small owned destination to the source's maximum (not its length), then copies.
    static Seq *copy(Seq *self, const Seq *src)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("copy", DDS_LOG_BAD_PARAMETER_s, "self");
            return nullptr;
        }
        if (src == nullptr) {
            REDEVADI_SEQ_LOG("copy", DDS_LOG_BAD_PARAMETER_s, "src");
            return nullptr;
        }
        lazyInitialize(self);
        // A source with length 3 and maximum 10 grows a destination of maximum 2 to 10 slots,
        // while a destination of maximum 3 is left alone. Self-copy does not get here, since a
        // length does not exceed its own maximum. A loaned destination that is too small fails in
        // set_maximum.
        if (storedLength(src) > self->_maximum &&
            !set_maximum(self, static_cast<DDS_Long>(src->_maximum))) {
            return nullptr;
        }
        // copy_no_alloc returns a boolean; this operation reports success by returning its
        // destination.
        return copy_no_alloc(self, src) ? self : nullptr;
    }

    static DDS_Boolean to_array(Seq *self, T *array, DDS_Long count)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("to_array", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        // A temporary view over the caller's array, so that the normal sequence copy can write
        // into it. It uses the default absolute maximum, not the one of self.
        Seq local = DDS_SEQUENCE_INITIALIZER;
        // The array becomes the destination with count slots. For texts and records its elements
        // must be initialized beforehand, because the copy replaces what they hold.
        if (!loan_contiguous(&local, array, count, count)) {
            REDEVADI_SEQ_LOG("to_array", DDS_LOG_SET_FAILURE_s, "loan contiguous array");
            return DDS_BOOLEAN_FALSE;
        }
        // Fails when self holds more than count elements. With fewer, it succeeds and the rest of
        // the array is untouched: length 3 into an array of 5 writes the first 3. An uninitialized
        // self counts as empty and writes nothing.
        if (!copy_no_allocI(&local, self)) {
            REDEVADI_SEQ_LOG("to_array", DDS_LOG_SET_FAILURE_s, "copying array sequence");
            return DDS_BOOLEAN_FALSE;
        }
        // Detaches the array from the local record. The copied elements stay with the caller, who
        // also has to finalize them.
        if (!unloan(&local)) {
            REDEVADI_SEQ_LOG("to_array", DDS_LOG_SET_FAILURE_s, "unloan contiguous array");
        }
        return DDS_BOOLEAN_TRUE;
    }

    static DDS_Boolean from_array(Seq *self, const T *array, DDS_Long count)
    {
        // The local sequence only reads the lent array.
        Seq local = DDS_SEQUENCE_INITIALIZER;
        // The local length and maximum both equal count, so copy grows a smaller destination to
        // exactly count slots.
        if (!loan_contiguous(&local, const_cast<T *>(array), count, count)) {
            REDEVADI_SEQ_LOG("from_array", VOX_LOG_ANY_FAILURE_s, "loan contiguous array");
            return DDS_BOOLEAN_FALSE;
        }
        // Also the place where a NULL self is caught. The elements are copied through the traits,
        // so self ends up with its own texts and does not refer to the array's.
        if (copy(self, &local) == nullptr) {
            REDEVADI_SEQ_LOG("from_array", VOX_LOG_ANY_FAILURE_s, "copy array sequence");
            return DDS_BOOLEAN_FALSE;
        }
        if (!unloan(&local)) {
            REDEVADI_SEQ_LOG("from_array", VOX_LOG_ANY_FAILURE_s, "unloan contiguous array");
        }
        return DDS_BOOLEAN_TRUE;
    }

    template <auto ElementEquals>
    static DDS_Boolean equals(const Seq *left, const Seq *right)
    {
        if (left == nullptr || right == nullptr) {
            // Two NULL sequences are equal; NULL and an existing sequence are not, even if that
            // one is empty.
            return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        // Uses storedLength because both sides are const. An uninitialized sequence therefore
        // equals an initialized empty one.
        const DDS_UnsignedLong length = storedLength(left);
        if (length != storedLength(right)) {
            return DDS_BOOLEAN_FALSE;
        }
        for (DDS_UnsignedLong i = 0; i < length; ++i) {
            // Looks at elements only. Maximum, ownership, parameters and layout do not count, so a
            // contiguous sequence can equal a discontiguous one. The comparison receives pointers
            // to the elements, not values.
            if (!ElementEquals(elementAt(left, i), elementAt(right, i))) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }

    // Memory-managed buffers: a loan of a buffer reserved from a core inline memory manager.
    static DDS_Boolean new_buffer_and_loan_w_memory_manager(Seq *self, ZIZOInlineMemory **manager, DDS_Long newMax)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("new_buffer_and_loan_w_memory_manager", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        lazyInitialize(self);
        if (newMax < 0) {
            REDEVADI_SEQ_LOG("new_buffer_and_loan_w_memory_manager", VOX_LOG_ASSERT_FAILURE_s,
                             "max size must be positive");
            return DDS_BOOLEAN_FALSE;
        }
        const auto newMaximum = static_cast<DDS_UnsignedLong>(newMax);
        if (newMaximum > self->_absolute_maximum) {
            REDEVADI_SEQ_LOG("new_buffer_and_loan_w_memory_manager", VOX_LOG_ASSERT_FAILURE_s,
                             "new max cannot be larger than absolute maximum");
            return DDS_BOOLEAN_FALSE;
        }
        // An equal maximum keeps the present buffer together with its length and contents, so a
        // caller that wants an empty sequence sets the length itself.
        if (newMaximum == self->_maximum) {
            return DDS_BOOLEAN_TRUE;
        }
        // A manager is needed only when something is to be reserved; a request for 0 may pass
        // NULL.
        if (newMaximum > 0 && manager == nullptr) {
            REDEVADI_SEQ_LOG("new_buffer_and_loan_w_memory_manager", DDS_LOG_BAD_PARAMETER_s, "memory_manager");
            return DDS_BOOLEAN_FALSE;
        }
        // The dropped loan is not released: that stays with whoever gave it.
        if (self->_maximum > 0 && !unloan(self)) {
            // Reached when the sequence owns its buffer, which unloan refuses to drop. The caller
            // must first bring an owned sequence to maximum 0.
            REDEVADI_SEQ_LOG("new_buffer_and_loan_w_memory_manager", VOX_LOG_ANY_FAILURE_s,
                             "unloan contiguous array");
            return DDS_BOOLEAN_FALSE;
        }
        T *buffer = nullptr;
        if (newMaximum > 0) {
            const std::size_t bytes = newMaximum * sizeof(T);
            // Reserves raw space for the slots. It is not a heap array, so it has to go back
            // through ZIZOInlineMemBuffer_release and not through the array free used for owned
            // buffers.
            buffer = static_cast<T *>(ZIZOInlineMemory_reserveBufferI(manager, bytes, 1));
            if (buffer == nullptr) {
                REDEVADI_SEQ_LOG("new_buffer_and_loan_w_memory_manager", VOX_LOG_MALLOC_FAILURE_d, (int) bytes);
                return DDS_BOOLEAN_FALSE;
            }
            // Must come before the loan is handed out: a text slot is inspected both when a copy
            // replaces it and when the buffer is released.
            Traits::prepareManagedBuffer(buffer, newMaximum);
        }
        // Starts with length 0, and the maximum is 0 at this point, as a loan requires. The
        // sequence is marked as not owner, which keeps set_maximum from freeing managed memory as
        // if it were heap memory.
        if (!loan_contiguous(self, buffer, 0, newMax)) {
            REDEVADI_SEQ_LOG("new_buffer_and_loan_w_memory_manager", VOX_LOG_ANY_FAILURE_s,
                             "loan contiguous buffer");
            ZIZOInlineMemBuffer_release(buffer);
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }

    static DDS_Boolean unloan_and_finalize_w_memory_manager(Seq *self)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("unloan_and_finalize_w_memory_manager", DDS_LOG_BAD_PARAMETER_s, "self");
            return DDS_BOOLEAN_FALSE;
        }
        // Pointer and maximum are both read before unloan, because dropLoan clears them and the
        // release needs them afterwards.
        T *const buffer = self->_contiguous_buffer;
        // Without a contiguous buffer there is nothing to release, so a repeated call is harmless
        // and reports success.
        if (buffer == nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
        const DDS_UnsignedLong maximum = self->_maximum;
        // Refuses an owned buffer, which lives on the heap and must be released through
        // set_maximum or finalize.
        if (!unloan(self)) {
            REDEVADI_SEQ_LOG("unloan_and_finalize_w_memory_manager", VOX_LOG_ANY_FAILURE_s,
                             "unloan contiguous array");
            return DDS_BOOLEAN_FALSE;
        }
        // Runs over the whole maximum, not the length, so texts left in slots beyond a reduced
        // length are released too. It must follow unloan, so that the sequence no longer refers to
        // the buffer.
        delete_bufferI(self, buffer, maximum, DDS_BOOLEAN_TRUE);
        return DDS_BOOLEAN_TRUE;
    }

    static Seq *copy_w_memory_manager(Seq *self, ZIZOInlineMemory **manager, const Seq *src)
    {
        if (self == nullptr) {
            REDEVADI_SEQ_LOG("copy_w_memory_manager", DDS_LOG_BAD_PARAMETER_s, "self");
            return nullptr;
        }
        if (src == nullptr) {
            REDEVADI_SEQ_LOG("copy_w_memory_manager", DDS_LOG_BAD_PARAMETER_s, "src");
            return nullptr;
        }
        lazyInitialize(self);
        const DDS_UnsignedLong length = storedLength(src);
        // Reserves exactly the source's length, where copy would take the source's maximum. A
        // destination that is too small must be empty or loaned, since an owned non-empty buffer
        // cannot be swapped for a managed one here.
        if (self->_maximum < length &&
            !new_buffer_and_loan_w_memory_manager(self, manager, static_cast<DDS_Long>(length))) {
            return nullptr;
        }
        if (!set_length(self, static_cast<DDS_Long>(length))) {
            REDEVADI_SEQ_LOG("copy_w_memory_manager", VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd,
                             (int) self->_absolute_maximum, (int) length);
            return nullptr;
        }
        // The destination is now empty but keeps whatever buffer it had. Returning early also
        // avoids the NULL test below, which an empty source without a buffer would fail.
        if (length == 0) {
            return self;
        }
        T *const destination = self->_contiguous_buffer;
        const T *const source = src->_contiguous_buffer;
        // Only contiguous buffers are handled here, so a source with a discontiguous loan ends up
        // in this refusal, unlike in copy_no_allocI.
        if (destination == nullptr || source == nullptr) {
            REDEVADI_SEQ_LOG("copy_w_memory_manager", VOX_LOG_ANY_FAILURE_s,
                             "Unexpected NULL contiguous buffer in the sequence");
            return nullptr;
        }
        for (DDS_UnsignedLong i = 0; i < length; ++i) {
            // Goes through the hook even for primitives, with no block copy. A failure returns
            // NULL with the length already set and the earlier elements replaced.
            if (!Traits::copyManaged(&destination[i], manager, &source[i])) {
                return nullptr;
            }
        }
        return self;
    }

#undef REDEVADI_SEQ_LOG
};

}  // namespace redevadi::seq

// The implementation class of an instance, as named by the definition macros.
#define DDS_SEQUENCE_IMPL(SEQ) ::redevadi::seq::instances::SEQ##_impl

// All 32 common operations of instance SEQ with element type T; the remaining arguments name its
// element traits.
#define DDS_SEQUENCE_DEFINE(SEQ, T, ...) \
    namespace redevadi::seq::instances { \
    using SEQ##_impl = ::redevadi::seq::Sequence<::SEQ, __VA_ARGS__, #SEQ>; \
    } \
    extern "C" { \
    DDS_Boolean SEQ##_initialize(struct SEQ *self) { return DDS_SEQUENCE_IMPL(SEQ)::initialize(self); } \
    DDS_Boolean SEQ##_finalize(struct SEQ *self) { return DDS_SEQUENCE_IMPL(SEQ)::finalize(self); } \
    DDS_Long SEQ##_get_maximum(struct SEQ *self) { return DDS_SEQUENCE_IMPL(SEQ)::get_maximum(self); } \
    DDS_Long SEQ##_get_length(struct SEQ *self) { return DDS_SEQUENCE_IMPL(SEQ)::get_length(self); } \
    DDS_Boolean SEQ##_has_ownership(struct SEQ *self) { return DDS_SEQUENCE_IMPL(SEQ)::has_ownership(self); } \
    DDS_Boolean SEQ##_set_absolute_maximum(struct SEQ *self, DDS_UnsignedLong absolute_max) \
    { return DDS_SEQUENCE_IMPL(SEQ)::set_absolute_maximum(self, absolute_max); } \
    DDS_Boolean SEQ##_set_maximum(struct SEQ *self, DDS_Long new_max) \
    { return DDS_SEQUENCE_IMPL(SEQ)::set_maximum(self, new_max); } \
    DDS_Boolean SEQ##_set_length(struct SEQ *self, DDS_Long new_length) \
    { return DDS_SEQUENCE_IMPL(SEQ)::set_length(self, new_length); } \
    DDS_Boolean SEQ##_ensure_length(struct SEQ *self, DDS_Long length, DDS_Long max) \
    { return DDS_SEQUENCE_IMPL(SEQ)::ensure_length(self, length, max); } \
    T SEQ##_get(struct SEQ *self, DDS_Long i) { return DDS_SEQUENCE_IMPL(SEQ)::get(self, i); } \
    T *SEQ##_get_reference(struct SEQ *self, DDS_Long i) { return DDS_SEQUENCE_IMPL(SEQ)::get_reference(self, i); } \
    T *SEQ##_get_contiguous_buffer(struct SEQ *self) \
    { return DDS_SEQUENCE_IMPL(SEQ)::contiguousBuffer<"get_contiguous_buffer">(self); } \
    T *SEQ##_get_contiguous_bufferI(struct SEQ *self) \
    { return DDS_SEQUENCE_IMPL(SEQ)::contiguousBuffer<"get_contiguous_bufferI">(self); } \
    T **SEQ##_get_discontiguous_buffer(struct SEQ *self) \
    { return DDS_SEQUENCE_IMPL(SEQ)::discontiguousBuffer<"get_discontiguous_buffer">(self); } \
    T **SEQ##_get_discontiguous_bufferI(struct SEQ *self) \
    { return DDS_SEQUENCE_IMPL(SEQ)::discontiguousBuffer<"get_discontiguous_bufferI">(self); } \
    DDS_Boolean SEQ##_get_element_pointers_allocation(struct SEQ *self) \
    { return DDS_SEQUENCE_IMPL(SEQ)::get_element_pointers_allocation(self); } \
    DDS_Boolean SEQ##_set_element_pointers_allocation(struct SEQ *self, DDS_Boolean allocate_pointers) \
    { return DDS_SEQUENCE_IMPL(SEQ)::set_element_pointers_allocation(self, allocate_pointers); } \
    DDS_Boolean SEQ##_set_element_allocation_params(struct SEQ *self, const struct DDS_TypeAllocationParams_t *params) \
    { return DDS_SEQUENCE_IMPL(SEQ)::set_element_allocation_params(self, params); } \
    void SEQ##_get_element_allocation_params(struct SEQ *self, struct DDS_TypeAllocationParams_t *params) \
    { DDS_SEQUENCE_IMPL(SEQ)::get_element_allocation_params(self, params); } \
    DDS_Boolean SEQ##_set_element_deallocation_params(struct SEQ *self, \
                                                      const struct DDS_TypeDeallocationParams_t *params) \
    { return DDS_SEQUENCE_IMPL(SEQ)::set_element_deallocation_params(self, params); } \
    void SEQ##_get_element_deallocation_params(struct SEQ *self, struct DDS_TypeDeallocationParams_t *params) \
    { DDS_SEQUENCE_IMPL(SEQ)::get_element_deallocation_params(self, params); } \
    void SEQ##_get_read_tokenI(struct SEQ *self, void **token1, void **token2) \
    { DDS_SEQUENCE_IMPL(SEQ)::get_read_tokenI(self, token1, token2); } \
    void SEQ##_set_read_tokenI(struct SEQ *self, void *token1, void *token2) \
    { DDS_SEQUENCE_IMPL(SEQ)::set_read_tokenI(self, token1, token2); } \
    void SEQ##_delete_bufferI(struct SEQ *self, T *buffer, DDS_UnsignedLong count, DDS_Boolean from_memory_manager) \
    { DDS_SEQUENCE_IMPL(SEQ)::delete_bufferI(self, buffer, count, from_memory_manager); } \
    DDS_Boolean SEQ##_loan_contiguous(struct SEQ *self, T *buffer, DDS_Long new_length, DDS_Long new_max) \
    { return DDS_SEQUENCE_IMPL(SEQ)::loan_contiguous(self, buffer, new_length, new_max); } \
    DDS_Boolean SEQ##_loan_discontiguous(struct SEQ *self, T **buffer, DDS_Long new_length, DDS_Long new_max) \
    { return DDS_SEQUENCE_IMPL(SEQ)::loan_discontiguous(self, buffer, new_length, new_max); } \
    DDS_Boolean SEQ##_unloan(struct SEQ *self) { return DDS_SEQUENCE_IMPL(SEQ)::unloan(self); } \
    DDS_Boolean SEQ##_copy_no_allocI(struct SEQ *self, const struct SEQ *src) \
    { return DDS_SEQUENCE_IMPL(SEQ)::copy_no_allocI(self, src); } \
    DDS_Boolean SEQ##_copy_no_alloc(struct SEQ *self, const struct SEQ *src) \
    { return DDS_SEQUENCE_IMPL(SEQ)::copy_no_alloc(self, src); } \
    struct SEQ *SEQ##_copy(struct SEQ *self, const struct SEQ *src) { return DDS_SEQUENCE_IMPL(SEQ)::copy(self, src); } \
    DDS_Boolean SEQ##_to_array(struct SEQ *self, T *array, DDS_Long length) \
    { return DDS_SEQUENCE_IMPL(SEQ)::to_array(self, array, length); } \
    DDS_Boolean SEQ##_from_array(struct SEQ *self, const T *array, DDS_Long length) \
    { return DDS_SEQUENCE_IMPL(SEQ)::from_array(self, array, length); } \
    }

// `equals` of an instance already defined in this file, over an element comparison
// (const T *, const T *) -> DDS_Boolean.
#define DDS_SEQUENCE_DEFINE_EQUALS(SEQ, ELEMENT_EQUALS) \
    extern "C" DDS_Boolean SEQ##_equals(const struct SEQ *left, const struct SEQ *right) \
    { return DDS_SEQUENCE_IMPL(SEQ)::equals<ELEMENT_EQUALS>(left, right); }

// The three memory-manager operations of an instance already defined in this file.
#define DDS_SEQUENCE_DEFINE_MEMORY_MANAGER(SEQ, T) \
    extern "C" { \
    DDS_Boolean SEQ##_new_buffer_and_loan_w_memory_manager(struct SEQ *self, struct ZIZOInlineMemory **memory_manager, \
                                                           DDS_Long new_max) \
    { return DDS_SEQUENCE_IMPL(SEQ)::new_buffer_and_loan_w_memory_manager(self, memory_manager, new_max); } \
    DDS_Boolean SEQ##_unloan_and_finalize_w_memory_manager(struct SEQ *self) \
    { return DDS_SEQUENCE_IMPL(SEQ)::unloan_and_finalize_w_memory_manager(self); } \
    struct SEQ *SEQ##_copy_w_memory_manager(struct SEQ *self, struct ZIZOInlineMemory **memory_manager, \
                                            const struct SEQ *src) \
    { return DDS_SEQUENCE_IMPL(SEQ)::copy_w_memory_manager(self, memory_manager, src); } \
    }

// One line per element kind.
#define DDS_SEQUENCE_DEFINE_PRIMITIVE(SEQ, T) \
    DDS_SEQUENCE_DEFINE(SEQ, T, ::redevadi::seq::PrimitiveElement<T>)
// The hooks are found by pasting suffixes onto the type name, so their declarations must be
// visible where the macro is used. The commas inside the template argument list are why
// DDS_SEQUENCE_DEFINE takes the traits as variadic arguments and joins them again.
#define DDS_SEQUENCE_DEFINE_GENERATED(SEQ, T) \
    DDS_SEQUENCE_DEFINE(SEQ, T, \
        ::redevadi::seq::GeneratedElement<T, T##_initialize_w_params, T##_copy, T##_finalize_w_params>)
// Pastes the hook names from T as well; the choice between this and the generated form depends on
// which set of hooks the type has, since the hooks take their parameters differently.
#define DDS_SEQUENCE_DEFINE_BUILTIN(SEQ, T) \
    DDS_SEQUENCE_DEFINE(SEQ, T, ::redevadi::seq::BuiltinElement<T, T##_initialize_ex, T##_copy, T##_finalize_ex>)
// Takes the hook names explicitly, for types whose functions do not follow a pasted pattern. The
// initialize and copy hooks may use any return form that callSucceeded understands; the result of
// finalize is ignored.
#define DDS_SEQUENCE_DEFINE_RECORD(SEQ, T, INITIALIZE, COPY, FINALIZE) \
    DDS_SEQUENCE_DEFINE(SEQ, T, ::redevadi::seq::RecordElement<T, INITIALIZE, COPY, FINALIZE>)
// Pastes the hook names from the sequence, not from the element type: DDS_PropertySeq needs
// DDS_PropertySeq_copy_element and DDS_PropertySeq_finalize_element declared beforehand. No
// initialize hook is needed, since slots are zero-filled.
#define DDS_SEQUENCE_DEFINE_NAME_VALUE(SEQ, T) \
    DDS_SEQUENCE_DEFINE(SEQ, T, ::redevadi::seq::NameValueElement<T, SEQ##_copy_element, SEQ##_finalize_element>)

#endif
