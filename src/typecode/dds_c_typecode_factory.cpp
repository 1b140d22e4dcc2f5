/* The TypeCode factory: singleton, static primitive TypeCodes, records, release, plain copies and
 * constructors. */
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "common/dds_c_domain_participant_globals.h"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_semaphore.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_typecode_lists.h"
#include "typecode/typecode_impl.h"

using namespace redevadi::typecode;

// initialize_typecodeI casts a DDS_TypeCode pointer to DDS_IndexedTypeCode in order to reach
// _index, so the indexed record has to be the plain record followed by exactly one pointer. A
// field added to one and not the other, or new padding, stops the build here.
static_assert(sizeof(DDS_IndexedTypeCode) == sizeof(DDS_TypeCode) + sizeof(void *));

// The initializer is positional and follows the field order of DDS_TypeCode, so a field inserted
// in that struct must be inserted here too. The closing 0, NULL, NULL are _isCopyable,
// _sampleAccessInfo and _typePlugin: the 0 is what DDS_TypeCodeFactory_is_builtin_typecodeI looks
// for, and the two NULLs also make the record a universal reference that copies may share.
#define DDS_TYPECODE_STATIC(KIND) \
    {(KIND), 0, -1, NULL, NULL, 0, 0, NULL, 0, NULL, 0, \
     {{0, {0}}, {0, {0}}, {0, {0}}, 5, 2, 0, NULL, NULL, 0, 0, 1}, 0, NULL, NULL}

extern "C" {
// These records are handed out by address and shared by the TypeCodes that refer to them. They are
// static storage, so delete_tc has to leave them alone, which it does by recognizing _isCopyable
// == 0. The null one also stands in for a missing base in value and sparse types.
DDSCDllVariable DDS_TypeCode DDS_g_tc_null = DDS_TYPECODE_STATIC(DDS_TK_NULL);
DDSCDllVariable DDS_TypeCode DDS_g_tc_short = DDS_TYPECODE_STATIC(DDS_TK_SHORT);
DDSCDllVariable DDS_TypeCode DDS_g_tc_long = DDS_TYPECODE_STATIC(DDS_TK_LONG);
DDSCDllVariable DDS_TypeCode DDS_g_tc_ushort = DDS_TYPECODE_STATIC(DDS_TK_USHORT);
DDSCDllVariable DDS_TypeCode DDS_g_tc_ulong = DDS_TYPECODE_STATIC(DDS_TK_ULONG);
DDSCDllVariable DDS_TypeCode DDS_g_tc_float = DDS_TYPECODE_STATIC(DDS_TK_FLOAT);
DDSCDllVariable DDS_TypeCode DDS_g_tc_double = DDS_TYPECODE_STATIC(DDS_TK_DOUBLE);
DDSCDllVariable DDS_TypeCode DDS_g_tc_boolean = DDS_TYPECODE_STATIC(DDS_TK_BOOLEAN);
DDSCDllVariable DDS_TypeCode DDS_g_tc_char = DDS_TYPECODE_STATIC(DDS_TK_CHAR);
DDSCDllVariable DDS_TypeCode DDS_g_tc_octet = DDS_TYPECODE_STATIC(DDS_TK_OCTET);
DDSCDllVariable DDS_TypeCode DDS_g_tc_longlong = DDS_TYPECODE_STATIC(DDS_TK_LONGLONG);
DDSCDllVariable DDS_TypeCode DDS_g_tc_ulonglong = DDS_TYPECODE_STATIC(DDS_TK_ULONGLONG);
DDSCDllVariable DDS_TypeCode DDS_g_tc_longdouble = DDS_TYPECODE_STATIC(DDS_TK_LONGDOUBLE);
DDSCDllVariable DDS_TypeCode DDS_g_tc_wchar = DDS_TYPECODE_STATIC(DDS_TK_WCHAR);
// Set to 1 with a release store once the singleton has its mutex and lists, and read with an
// acquire load on the path that takes no lock. It goes back to 0 as the last step of finalization,
// after which get_instance builds the singleton again.
DDSCDllVariable int DDS_TypeCodeFactory_g_initialized = 0;
}

namespace {

DDS_TypeCodeFactory DDS_TypeCodeFactory_g_instance{};
// Zero-initialized and left that way: nothing here gives it a mutex or shared lists, and
// DDS_TypeCodeFactory_g_initialized says nothing about it.
DDS_TypeCodeFactory DDS_TypeCodeFactory_g_stateless_instance{};
// Guards the creation of the singleton. It is distinct from the factory's own _mutex, which cannot
// protect its own creation, and it is taken after the process global lock.
VOXOsapiGlobalLock VOX_TypeCodeFactory_g_lock = VOX_OSAPI_GLOBAL_LOCK_INITIALIZER;

// The result is a constant nullptr, so a constructor returning a TypeCode can report the problem
// and leave in one statement; functions returning something else ignore it.
DDS_TypeCode *badParameter(const char *function, const char *what, DDS_ExceptionCode_t *ex)
{
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, what);
    setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
    return nullptr;
}

// Reports the first absent argument (in the order given) as a bad parameter; false when one is absent.
struct Argument {
    const void *value;
    const char *name;
};

// The report, log line and exception code included, is made here through badParameter, so a caller
// that gets false has only to return its own failure value. The order of the list decides which
// name is reported when several arguments are absent.
bool argumentsPresent(const char *function, std::initializer_list<Argument> arguments, DDS_ExceptionCode_t *ex)
{
    for (const Argument &argument : arguments) {
        if (argument.value == nullptr) {
            badParameter(function, argument.name, ex);
            return false;
        }
    }
    return true;
}

// Returns false whatever the code, so that a bool helper can set the exception and fail in a
// single return statement.
bool failed(DDS_ExceptionCode_t *ex, DDS_ExceptionCode_t code)
{
    setEx(ex, code);
    return false;
}

// Referenced TypeCodes: builtin by reference, others deep-copied, or (copy FALSE) moved.
bool referTo(DDS_TypeCodeFactory *self, DDS_TypeCode **slot, const DDS_TypeCode *type, bool copy, const char *function,
             const char *what, DDS_ExceptionCode_t *ex)
{
    // A null type counts as success and leaves a null slot, so callers that need a type must check
    // for null beforehand. The const_cast on a builtin is harmless to ownership because the
    // release functions used on referenced types skip builtins.
    if (type == nullptr || DDS_TypeCodeFactory_is_builtin_typecodeI(type)) {
        *slot = const_cast<DDS_TypeCode *>(type);
        return true;
    }
    // Moving changes the source despite its const parameter: its contents go to a new heap record
    // owned by the slot, and the caller's record is reset to an empty DDS_TK_LONG that still
    // belongs to the caller.
    if (!copy) {
        *slot = DDS_TypeCodeFactory_move_tc(self, const_cast<DDS_TypeCode *>(type));
        if (*slot == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "move element_type");
            return failed(ex, DDS_EXCEPTION_BAD_TYPECODE);
        }
        return true;
    }
    // The clone reports into a local code because ex may be null, and the result has to be tested
    // either way. A null clone that comes without a code is reported as DDS_EXCEPTION_NO_MEMORY.
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    *slot = DDS_TypeCodeFactory_clone_tc(self, type, &local);
    if (*slot == nullptr || local != DDS_EXCEPTION_NONE) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, what);
        return failed(ex, local != DDS_EXCEPTION_NONE ? local : DDS_EXCEPTION_NO_MEMORY);
    }
    return true;
}

// The record owns the duplicate, which finalization frees with DDS_String_free. On failure _name
// is left null, so the caller can go straight to abandon.
bool copyName(DDS_TypeCode *tc, const char *name, const char *function, const char *what, DDS_ExceptionCode_t *ex)
{
    tc->_name = DDS_String_dup(name);
    if (tc->_name == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, what);
        return failed(ex, DDS_EXCEPTION_NO_MEMORY);
    }
    return true;
}

// The struct, value, union, enum and alias initializers call this as their last step, when the
// name, the referenced types and the members are already in place. The string, sequence and array
// initializers do not use it.
bool prepareAnnotations(DDS_TypeCode *tc, const char *function, DDS_ExceptionCode_t *ex)
{
    if (!VOXCdrTypeCode_initializeAnnotations(tc)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        return failed(ex, DDS_EXCEPTION_BAD_TYPECODE);
    }
    return true;
}

// Ends a failed initializer: the record is finalized in place.
DDS_Boolean abandon(DDS_TypeCodeFactory *self, DDS_TypeCode *tc)
{
    // The exception pointer is deliberately null: finalization begins by setting its code to
    // DDS_EXCEPTION_NONE, which would wipe out the failure the initializer has just stored in ex.
    // The memory of the record itself stays with whoever supplied it.
    DDS_TypeCodeFactory_finalize_tcI(self, tc, nullptr);
    return DDS_BOOLEAN_FALSE;
}

// Deletes a referenced TypeCode unless it is builtin or already being released up the path.
void releaseReferenced(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TypeCodeNode *node, DDS_ExceptionCode_t *ex)
{
    if (tc != nullptr && !DDS_TypeCodeFactory_is_builtin_typecodeI(tc)) {
        DDS_TypeCodeFactory_delete_tc_with_node(self, tc, node, ex);
    }
}

// Shared frame of the constructors: allocates a plain heap record, lets build fill it, and either
// returns it to the caller as owner or deletes it and returns nullptr. build must store its own
// failure in ex before returning false, because nothing is added here. Most build functions call
// an initializer that resets the record with its kind again; the sparse and raw ones rely on the
// kind given here.
template <typename Build>
DDS_TypeCode *construct(DDS_TypeCodeFactory *self, DDS_TCKind kind, const char *function, DDS_ExceptionCode_t *ex,
                        Build build)
{
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_typecodeI(kind, DDS_BOOLEAN_FALSE);
    if (tc == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
        setEx(ex, DDS_EXCEPTION_NO_MEMORY);
        return nullptr;
    }
    if (!build(tc)) {
        // An initializer that failed has already emptied the record through abandon, so this
        // mostly frees the record itself. The sparse constructor does not call abandon, and for it
        // this is also where a base already attached is released. The null argument keeps the
        // failure code in ex.
        DDS_TypeCodeFactory_delete_tc(self, tc, nullptr);
        return nullptr;
    }
    return tc;
}

}  // namespace

/* Member sequences: elements refer to the caller's names and TypeCodes; a union member owns its
 * label sequence. */
namespace {

// The empty element is no bitfield, has no member id and is neither key nor optional. Finalization
// reuses this function, because the element owns neither its name nor its type and so has nothing
// to free.
DDS_Boolean structMemberInitialize(DDS_StructMember *m)
{
    *m = DDS_StructMember{nullptr, nullptr, DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD, DDS_BOOLEAN_FALSE,
                          DDS_TYPECODE_MEMBER_ID_INVALID, DDS_BOOLEAN_FALSE};
    return DDS_BOOLEAN_TRUE;
}
// A plain assignment is enough: both elements then point to the same name and TypeCode, which must
// outlive the two of them.
DDS_Boolean structMemberCopy(DDS_StructMember *d, const DDS_StructMember *s)
{
    *d = *s;
    return DDS_BOOLEAN_TRUE;
}
void structMemberFinalize(DDS_StructMember *m)
{
    structMemberInitialize(m);
}

// Same ownership as a struct member, with the visibility added; it starts as DDS_PUBLIC_MEMBER.
DDS_Boolean valueMemberInitialize(DDS_ValueMember *m)
{
    *m = DDS_ValueMember{nullptr, nullptr, DDS_BOOLEAN_FALSE, DDS_TYPECODE_NOT_BITFIELD, DDS_BOOLEAN_FALSE,
                         DDS_PUBLIC_MEMBER, DDS_TYPECODE_MEMBER_ID_INVALID, DDS_BOOLEAN_FALSE};
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean valueMemberCopy(DDS_ValueMember *d, const DDS_ValueMember *s)
{
    *d = *s;
    return DDS_BOOLEAN_TRUE;
}
void valueMemberFinalize(DDS_ValueMember *m)
{
    valueMemberInitialize(m);
}

// Unlike the other member kinds this one can fail, because the label sequence has to be set up.
// The sequence bytes are cleared before DDS_LongSeq_initialize runs, and a maximum of 0 leaves the
// element without label storage until something is copied into it.
DDS_Boolean unionMemberInitialize(DDS_UnionMember *m)
{
    m->name = nullptr;
    m->is_pointer = DDS_BOOLEAN_FALSE;
    m->type = nullptr;
    std::memset(&m->labels, 0, sizeof m->labels);
    if (!DDS_LongSeq_initialize(&m->labels) || !DDS_LongSeq_set_maximum(&m->labels, 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "initialize");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
// Each copy gets label values of its own (never a shared label buffer).
DDS_Boolean unionMemberCopy(DDS_UnionMember *d, const DDS_UnionMember *s)
{
    // The name and the type are shared pointers, as in the other member kinds. Only the label copy
    // can fail, and its result decides the return value; the other fields have been assigned by
    // then.
    d->name = s->name;
    d->is_pointer = s->is_pointer;
    d->type = s->type;
    return DDS_LongSeq_copy(&d->labels, &s->labels) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
void unionMemberFinalize(DDS_UnionMember *m)
{
    // Setting the maximum to 0 gives back the label storage, the one thing this element owns. The
    // name and the type are merely forgotten, since they belong to the caller.
    DDS_LongSeq_set_maximum(&m->labels, 0);
    m->name = nullptr;
    m->type = nullptr;
}

// An unset ordinal is 0, and there is no type or label to hold. As with struct members,
// finalization is a reset.
DDS_Boolean enumMemberInitialize(DDS_EnumMember *m)
{
    m->name = nullptr;
    m->ordinal = 0;
    return DDS_BOOLEAN_TRUE;
}
DDS_Boolean enumMemberCopy(DDS_EnumMember *d, const DDS_EnumMember *s)
{
    *d = *s;
    return DDS_BOOLEAN_TRUE;
}
void enumMemberFinalize(DDS_EnumMember *m)
{
    enumMemberInitialize(m);
}

}  // namespace

// Each definition ties a sequence type to its three element hooks: initialize, copy and finalize.
// A hook that reports failure returns false, which here only the union member hooks can do. The
// initializers further down read their members through the length and reference accessors of these
// sequences.
DDS_SEQUENCE_DEFINE_RECORD(DDS_StructMemberSeq, DDS_StructMember, structMemberInitialize, structMemberCopy,
                           structMemberFinalize)
DDS_SEQUENCE_DEFINE_RECORD(DDS_ValueMemberSeq, DDS_ValueMember, valueMemberInitialize, valueMemberCopy,
                           valueMemberFinalize)
DDS_SEQUENCE_DEFINE_RECORD(DDS_UnionMemberSeq, DDS_UnionMember, unionMemberInitialize, unionMemberCopy,
                           unionMemberFinalize)
DDS_SEQUENCE_DEFINE_RECORD(DDS_EnumMemberSeq, DDS_EnumMember, enumMemberInitialize, enumMemberCopy,
                           enumMemberFinalize)

extern "C" {

/* ---- Singleton and locks --------------------------------------------------------------------- */

int VOX_TypeCodeFactory_GlobalLock_lock(void)
{
    // Returns 0 on success, the opposite of VOXOsapi_global_lock, where a nonzero result means
    // success. get_instance uses both, so the two tests there look inverted and must stay so.
    return VOXOsapi_globalLock(&VOX_TypeCodeFactory_g_lock);
}

int VOX_TypeCodeFactory_GlobalLock_unlock(void)
{
    // Same convention as the lock function: 0 means the lock was given back.
    return VOXOsapi_globalUnlock(&VOX_TypeCodeFactory_g_lock);
}

DDS_Boolean DDS_TypeCodeFactoryHelper_is_factory_initialized(void)
{
    // The acquire load pairs with the release store in get_instance, so a caller that sees 1 also
    // sees the mutex and the lists written before it.
    return __atomic_load_n(&DDS_TypeCodeFactory_g_initialized, __ATOMIC_ACQUIRE) != 0 ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE;
}

// Returns the singleton, creating it on the first call. Once the flag is set, calls return without
// a lock; before that, the work is done under the process global lock and then this factory's
// global lock. nullptr means a lock could not be taken or a creation step failed.
DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_instance(void)
{
    if (__atomic_load_n(&DDS_TypeCodeFactory_g_initialized, __ATOMIC_ACQUIRE) != 0) {
        return &DDS_TypeCodeFactory_g_instance;
    }
    // The reference on the process globals is counted under the process global lock like every
    // other holder's; taking it before this factory's own lock keeps the process lock order.
    if (!VOXOsapi_global_lock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    // The second lock failed while the first is held, so the process global lock has to be given
    // back before leaving; otherwise other users of the process globals would block.
    if (VOX_TypeCodeFactory_GlobalLock_lock() != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_TAKE_FAILURE);
        if (!VOXOsapi_global_unlock()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_GIVE_FAILURE);
        }
        return nullptr;
    }
    DDS_TypeCodeFactory *result = nullptr;
    // The flag is tested a second time because another thread may have completed the creation
    // between the unlocked test above and the moment both locks were obtained. Without this the
    // mutex and lists of the live factory would be overwritten.
    if (DDS_TypeCodeFactory_g_initialized != 0) {
        result = &DDS_TypeCodeFactory_g_instance;
    } else {
        // Starts from an empty object, because the same static storage is used again after
        // finalize_instance_from_globals.
        DDS_TypeCodeFactory_g_instance = DDS_TypeCodeFactory{};
        DDS_TypeCodeFactory_g_instance._mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        if (DDS_TypeCodeFactory_g_instance._mutex == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_CREATION_FAILURE_s, "mutex");
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_INIT_FAILURE_s, "typecode factory");
        } else if ((DDS_TypeCodeFactory_g_instance._tcList = DDS_TypeCodeFactory_create_global_listsI()) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_CREATION_FAILURE_s, "global lists");
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_INIT_FAILURE_s, "typecode factory");
            // Undoes the first step when the second fails. The flag is still 0, so the next call
            // starts over and would otherwise replace the mutex pointer and leak the mutex.
            VOXOsapiSemaphore_delete(DDS_TypeCodeFactory_g_instance._mutex);
            DDS_TypeCodeFactory_g_instance._mutex = nullptr;
        } else {
            // Must come after _mutex and _tcList are filled in: from this store on, other threads
            // may return the instance without taking a lock.
            __atomic_store_n(&DDS_TypeCodeFactory_g_initialized, 1, __ATOMIC_RELEASE);
            // The factory stays initialized when the globals cannot be had: a later call returns it.
            if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(),
                                                        DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_CREATION_FAILURE_s,
                                 "participant globals");
            } else {
                result = &DDS_TypeCodeFactory_g_instance;
            }
        }
    }
    // The locks are released in the reverse order of taking them. A failure to release is logged
    // but does not change the result, since the factory has already been found or built.
    if (VOX_TypeCodeFactory_GlobalLock_unlock() != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_GIVE_FAILURE);
    }
    if (!VOXOsapi_global_unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_GIVE_FAILURE);
    }
    return result;
}

// Needs no initialization and no lock, and has no failure result; it returns the same static
// object on each call.
DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_stateless_instance(void)
{
    return &DDS_TypeCodeFactory_g_stateless_instance;
}

// Tears the singleton down. It takes no lock of its own: the holder table gives the process
// globals the lock functions next to this one. A factory that was not initialized is left
// untouched, so a second call does nothing.
void DDS_TypeCodeFactory_finalize_instance_from_globals(void)
{
    if (DDS_TypeCodeFactory_g_initialized == 0) {
        return;
    }
    // Shared entries still listed are finalized (their destroy callbacks use the factory).
    DDS_TypeCodeFactory_finalize_global_listsI(&DDS_TypeCodeFactory_g_instance);
    // The mutex goes after the lists, because the destroy callbacks run by the list finalization
    // still use the factory.
    VOXOsapiSemaphore_delete(DDS_TypeCodeFactory_g_instance._mutex);
    DDS_TypeCodeFactory_g_instance._mutex = nullptr;
    // Cleared last, so that get_instance does not begin building a new singleton while the old one
    // is still being taken apart.
    __atomic_store_n(&DDS_TypeCodeFactory_g_initialized, 0, __ATOMIC_RELEASE);
}

// Does no teardown itself. It asks the process globals to finalize, and they reach
// finalize_instance_from_globals through the holder table. A nonzero result from them is turned
// into DDS_RETCODE_ERROR.
DDS_ReturnCode_t DDS_TypeCodeFactory_finalize_instance(void)
{
    // The process globals finalize this singleton with themselves when it holds their last
    // reference; while another holder (the participant factory) remains nothing changes.
    if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_TRUE,
                                               DDS_BOOLEAN_TRUE) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_DESTRUCTION_FAILURE_s,
                         "participant globals");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"

namespace {

/* The factory holds a reference on the process globals, which finalize it with their last
 * other holder; they learn how when the library is loaded. */
const DDS_DomainParticipantGlobalsHolder g_globalsHolder = {
    VOX_TypeCodeFactory_GlobalLock_lock, VOX_TypeCodeFactory_GlobalLock_unlock,
    DDS_TypeCodeFactoryHelper_is_factory_initialized, DDS_TypeCodeFactory_finalize_instance_from_globals};

// The variable exists for the side effect of its initializer: the comma expression calls the
// registration while static objects are initialized and then yields true. Nothing reads it, hence
// maybe_unused.
[[maybe_unused]] const bool g_globalsHolderRegistered =
        (DDS_DomainParticipantGlobals_set_holderI(&g_globalsHolder), true);

}  // namespace

extern "C" {

// Takes the _mutex created by get_instance, so the factory has to be the initialized singleton. A
// null factory is reported the same way as a failed take. On DDS_BOOLEAN_FALSE the lock is not
// held and must not be given back.
DDS_Boolean DDS_TypeCodeFactory_lock(DDS_TypeCodeFactory *self)
{
    if (self == nullptr || VOXOsapiSemaphore_take(self->_mutex, nullptr) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_TAKE_FAILURE);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Counterpart of DDS_TypeCodeFactory_lock, to be called once for each lock that succeeded.
DDS_Boolean DDS_TypeCodeFactory_unlock(DDS_TypeCodeFactory *self)
{
    if (self == nullptr || VOXOsapiSemaphore_give(self->_mutex) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_GIVE_FAILURE);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* ---- Records --------------------------------------------------------------------------------- */

void DDS_TypeCodeFactory_initialize_typecodeI(DDS_TypeCode *tc, DDS_UnsignedLong kindWord, DDS_Boolean indexed)
{
    // Nothing the record held is released: the fields are simply overwritten. It is therefore
    // meant for fresh memory, or for a record whose contents have been finalized or moved
    // elsewhere.
    if (tc == nullptr) {
        return;
    }
    // The indexed flag is stored in the kind word itself, which is how a pointer to the common
    // DDS_TypeCode part can later be told to have an index behind it.
    tc->_kind = kindWord | (indexed ? DDS_TYPECODE_INDEXED_FLAG : 0u);
    tc->_isPointer = 0;
    tc->_defaultIndex = -1;
    tc->_name = nullptr;
    tc->_typeCode = nullptr;
    tc->_length = 0;
    tc->_dimensionCount = 0;
    tc->_dimensions = nullptr;
    tc->_memberCount = 0;
    tc->_members = nullptr;
    tc->_typeModifier = 0;
    // Marks an ordinary record. The static primitives carry 0 here, so with this 1 the release
    // functions free the record and its contents instead of skipping it.
    tc->_isCopyable = 1;
    tc->_sampleAccessInfo = nullptr;
    tc->_typePlugin = nullptr;
    // _index lies just past a plain DDS_TypeCode, so it may be written only when the record was
    // allocated as a DDS_IndexedTypeCode. Passing true for a plain record would write beyond its
    // end.
    if (indexed) {
        reinterpret_cast<DDS_IndexedTypeCode *>(tc)->_index = nullptr;
    }
    // Takes the finished kind word, flag included, and so has to come after _kind is set.
    VOXXCdrTypeCodeAnnotations_initialize(&tc->_annotations, tc->_kind);
}

DDS_TypeCode *DDS_TypeCodeFactory_create_typecodeI(DDS_UnsignedLong kindWord, DDS_Boolean indexed)
{
    DDS_TypeCode *tc = nullptr;
    // The choice of structure has to agree with the indexed argument passed on to the initializer:
    // a record flagged as indexed needs the extra pointer to exist. The allocation macro reports
    // success as nonzero.
    int ok = indexed ? VOXOsapiHeap_allocateStructure(&tc, struct DDS_IndexedTypeCode)
                     : VOXOsapiHeap_allocateStructure(&tc, DDS_TypeCode);
    if (!ok) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
        return nullptr;
    }
    DDS_TypeCodeFactory_initialize_typecodeI(tc, kindWord, indexed);
    return tc;
}

// Transfers the contents of a record to a new heap record without copying what it points to. The
// caller owns the result. If the allocation fails, nullptr is returned and the source is
// unchanged. The factory argument is not used.
DDS_TypeCode *DDS_TypeCodeFactory_move_tc(DDS_TypeCodeFactory *, DDS_TypeCode *tc)
{
    if (tc == nullptr) {
        return nullptr;
    }
    DDS_TypeCode *moved = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&moved, DDS_TypeCode)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "allocate typecode");
        return nullptr;
    }
    *moved = *tc;
    // The new record was allocated as a plain DDS_TypeCode and has no room for _index, so the
    // copied kind word may not go on claiming one.
    moved->_kind &= ~DDS_TYPECODE_INDEXED_FLAG;
    // The old record is turned into a plain long with null pointers. Without this, both records
    // would hold the same name, members and types, and releasing the two would free them twice.
    DDS_TypeCodeFactory_initialize_typecodeI(tc, DDS_TK_LONG, DDS_BOOLEAN_FALSE);
    return moved;
}

// Gives a member its empty state: no id, no bitfield, required, public, and null for each pointer
// it can own. Arrays of members go through this before filling starts, so that finalization can
// walk the whole array after a failure halfway. Like the record initializer, it frees nothing it
// overwrites.
void DDS_TypeCodeFactory_initialize_memberI(DDS_TypeCodeMember *member)
{
    if (member == nullptr) {
        return;
    }
    member->_name = nullptr;
    member->_id = DDS_TYPECODE_MEMBER_ID_INVALID;
    member->_isPointer = 0;
    member->_bits = DDS_TYPECODE_NOT_BITFIELD;
    member->_typeCode = nullptr;
    member->_ordinal = 0;
    member->_labelCount = 0;
    member->_label = 0;
    member->_labels = nullptr;
    member->_memberFlags = DDS_TYPECODE_MEMBER_REQUIRED;
    member->_visibility = DDS_PUBLIC_MEMBER;
    member->_representationCount = 0;
    member->_representations = nullptr;
    VOXXCdrTypeCodeAnnotations_initialize(&member->_annotations, 1);
}

DDS_Boolean DDS_TypeCodeFactory_is_builtin_typecodeI(const DDS_TypeCode *tc)
{
    // The serialized test has to come before _isCopyable is read, because a serialized TypeCode
    // has no such field to read. A null pointer is not builtin, so callers that go on to use the
    // pointer test for null themselves.
    return tc != nullptr && !isSerialized(tc) && tc->_isCopyable == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Narrower than builtin: the record must also have no sample access info and no type plugin.
// Copies of a type share only these records, whereas referTo shares any builtin.
DDS_Boolean DDS_TypeCodeFactory_isTypeCodeUniversalReference(const DDS_TypeCode *tc)
{
    return DDS_TypeCodeFactory_is_builtin_typecodeI(tc) && tc->_sampleAccessInfo == nullptr &&
                           tc->_typePlugin == nullptr
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

namespace {

/* The shared record of a primitive kind, or nullptr. Takes the stored kind as it is: a record's
 * kind may carry flag bits beside the enumerators, which no DDS_TCKind value may hold. */
DDS_TypeCode *primitiveFor(uint32_t kind)
{
    // Matching the stored word means that a plain heap record of kind DDS_TK_LONG also maps to
    // DDS_g_tc_long, so cloning it allocates nothing. The same kind with the indexed flag set
    // matches no case and gives nullptr, as do constructed kinds such as structs and sequences.
    switch (kind) {
    case DDS_TK_NULL: return &DDS_g_tc_null;
    case DDS_TK_SHORT: return &DDS_g_tc_short;
    case DDS_TK_LONG: return &DDS_g_tc_long;
    case DDS_TK_USHORT: return &DDS_g_tc_ushort;
    case DDS_TK_ULONG: return &DDS_g_tc_ulong;
    case DDS_TK_FLOAT: return &DDS_g_tc_float;
    case DDS_TK_DOUBLE: return &DDS_g_tc_double;
    case DDS_TK_BOOLEAN: return &DDS_g_tc_boolean;
    case DDS_TK_CHAR: return &DDS_g_tc_char;
    case DDS_TK_OCTET: return &DDS_g_tc_octet;
    case DDS_TK_LONGLONG: return &DDS_g_tc_longlong;
    case DDS_TK_ULONGLONG: return &DDS_g_tc_ulonglong;
    case DDS_TK_LONGDOUBLE: return &DDS_g_tc_longdouble;
    case DDS_TK_WCHAR: return &DDS_g_tc_wchar;
    default: return nullptr;
    }
}

}  // namespace

// The factory argument is not used, and a kind without a shared record gives nullptr with nothing
// logged. The result is static storage: the caller does not own it, and delete_tc ignores it.
DDS_TypeCode *DDS_TypeCodeFactory_get_primitive_tc(DDS_TypeCodeFactory *, DDS_TCKind kind)
{
    /* A C caller may pass any value of the enum's underlying type (flag bits included), which a
     * C++ DDS_TCKind may not hold: read the value's bytes rather than the enum. */
    std::underlying_type_t<DDS_TCKind> raw;
    std::memcpy(&raw, &kind, sizeof raw);
    return primitiveFor(static_cast<uint32_t>(raw));
}

/* ---- Release --------------------------------------------------------------------------------- */

void DDS_TypeCodeFactory_finalize_tc_with_nodeI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TypeCodeNode *node,
                                               DDS_Boolean releaseRecord, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    // The node chain lists the records being finalized from the root down to here. For a struct
    // Node with a member of type sequence of Node, the walk goes Node, sequence, then Node again;
    // the second Node is found on the chain and skipped, so the sequence is freed first and Node
    // once, at the end. Without this test the recursion would not stop.
    if (tc == nullptr || VOXCdrTypeCode_isResourceVisited(tc, node, nullptr)) {
        return;
    }
    // Adds this record to the chain for the calls below. The node lives on the stack, which is
    // enough because the chain is used only during those calls. Its last field, the copy of the
    // record, is null since nothing is being copied.
    DDS_TypeCodeNode here{node, tc, nullptr};
    if (!isSerialized(tc)) {
        DDS_String_free(tc->_name);
        // The pointers released in this function are set to null as they go, so that a second
        // finalization of the same record, as after abandon followed by delete_tc, finds nothing
        // to free twice.
        tc->_name = nullptr;
        releaseReferenced(self, tc->_typeCode, &here, ex);
        tc->_typeCode = nullptr;
        VOXOsapiHeap_freeArray(tc->_dimensions);
        tc->_dimensions = nullptr;
        VOXXCdrTypeCodeAnnotations_finalize(&tc->_annotations);
        if (tc->_members != nullptr) {
            // The loop trusts _memberCount, so whoever allocates _members has to initialize that
            // many records before anything can fail.
            for (DDS_UnsignedLong i = 0; i < tc->_memberCount; ++i) {
                DDS_TypeCodeMember *m = &tc->_members[i];
                DDS_String_free(m->_name);
                m->_name = nullptr;
                VOXXCdrTypeCodeAnnotations_finalize(&m->_annotations);
                // Kept in a local because m->_typeCode is cleared before the representations are
                // walked, and they have to be compared with it.
                DDS_TypeCode *memberType = m->_typeCode;
                releaseReferenced(self, memberType, &here, ex);
                m->_typeCode = nullptr;
                VOXOsapiHeap_freeArray(m->_labels);
                m->_labels = nullptr;
                if (m->_representations != nullptr) {
                    for (uint16_t r = 0; r < m->_representationCount; ++r) {
                        // A representation may point to the very TypeCode of the member, which has
                        // just been released. If the member has type A and its representations
                        // hold A and B, A is released above and only B here; without the
                        // comparison A would be released twice.
                        if (m->_representations[r]._typeCode != memberType) {
                            releaseReferenced(self, m->_representations[r]._typeCode, &here, ex);
                        }
                        m->_representations[r]._typeCode = nullptr;
                    }
                    VOXOsapiHeap_freeArray(m->_representations);
                    m->_representations = nullptr;
                }
            }
            VOXOsapiHeap_freeArray(tc->_members);
            tc->_members = nullptr;
        }
        // indexedOf gives null for a plain record, which has no _index field to look at.
        DDS_IndexedTypeCode *indexed = indexedOf(tc);
        if (indexed != nullptr && indexed->_index != nullptr) {
            DDS_TypeCodeIndex_delete(indexed->_index);
            indexed->_index = nullptr;
        }
    }
    // False means the caller keeps the memory of the record and only its contents go. When the
    // record goes too, a serialized TypeCode is returned through the stream functions that created
    // it, and an in-memory one as a heap structure.
    if (releaseRecord) {
        if (isSerialized(tc)) {
            VOXCdrTypeCode_delete_stream(tc);
        } else {
            VOXOsapiHeap_freeStructure(tc);
        }
    }
}

// Empties a record in place, starting a new node chain. The memory stays with the caller, as
// needed for records that are embedded or allocated by someone else.
void DDS_TypeCodeFactory_finalize_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_ExceptionCode_t *ex)
{
    DDS_TypeCodeFactory_finalize_tc_with_nodeI(self, tc, nullptr, DDS_BOOLEAN_FALSE, ex);
}

// Deletes a TypeCode within a release walk that is already under way; node is the chain of records
// above it, or null at the start of a walk. Nested releases pass it on, so that a recursive type
// does not delete a record that is still being finalized further up.
void DDS_TypeCodeFactory_delete_tc_with_node(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TypeCodeNode *node,
                                             DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        badParameter("DDS_TypeCodeFactory_delete_tc_with_node", "self", ex);
        return;
    }
    if (tc == nullptr) {
        badParameter("DDS_TypeCodeFactory_delete_tc_with_node", "tc", ex);
        return;
    }
    // A serialized TypeCode is one block with no separate parts to release. It has to be dealt
    // with before the builtin test and the finalization, which are about in-memory records.
    if (isSerialized(tc)) {
        VOXCdrTypeCode_delete_stream(tc);
        return;
    }
    // Asking to delete a shared primitive is not an error: the code stays DDS_EXCEPTION_NONE and
    // nothing happens, so callers may delete what a clone returned without knowing whether it was
    // shared.
    if (DDS_TypeCodeFactory_is_builtin_typecodeI(tc)) {
        return;
    }
    DDS_TypeCodeFactory_finalize_tc_with_nodeI(self, tc, node, DDS_BOOLEAN_TRUE, ex);
}

// Starts a release walk at the root, with an empty chain. Whatever the record refers to is
// released with it, apart from builtins, so a type that is still referred to by another record
// must not be passed here.
void DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_ExceptionCode_t *ex)
{
    DDS_TypeCodeFactory_delete_tc_with_node(self, tc, nullptr, ex);
}

// For callers that have no factory and no exception code at hand. It goes through get_instance, so
// the call may itself create the singleton, and the outcome shows only in the log.
void DDS_TypeCodeFactory_destroy_tc(DDS_TypeCode *tc)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
}

// Differs from delete_tc by leaving out the builtin test: a record with _isCopyable 0 is finalized
// and freed as well. The record must therefore come from the heap; the static DDS_g_tc_* records
// may not be passed here.
void DDS_TypeCodeFactory_delete_builtin_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        badParameter("DDS_TypeCodeFactory_delete_builtin_tcI", "self", ex);
        return;
    }
    if (tc == nullptr) {
        badParameter("DDS_TypeCodeFactory_delete_builtin_tcI", "tc", ex);
        return;
    }
    if (isSerialized(tc)) {
        VOXCdrTypeCode_delete_stream(tc);
        return;
    }
    DDS_TypeCodeFactory_finalize_tcI(self, tc, ex);
    VOXOsapiHeap_freeStructure(tc);
}

/* ---- Member records -------------------------------------------------------------------------- */

namespace {

// Releases what a member record holds; types on the node chain (references back to an enclosing
// type) are left alone.
void finalizeMember(DDS_TypeCodeFactory *factory, DDS_TypeCodeMember *member, DDS_TypeCodeNode *node)
{
    if (member == nullptr) {
        return;
    }
    DDS_String_free(member->_name);
    member->_name = nullptr;
    // The pointer is remembered after the type is deleted, only to be compared with the
    // representations below; it is not followed again.
    DDS_TypeCode *type = member->_typeCode;
    if (type != nullptr && !DDS_TypeCodeFactory_is_builtin_typecodeI(type)) {
        // The exception argument is null because this often runs after a failed copy, whose code
        // has to survive in the caller's ex.
        DDS_TypeCodeFactory_delete_tc_with_node(factory, type, node, nullptr);
    }
    member->_typeCode = nullptr;
    VOXOsapiHeap_freeArray(member->_labels);
    member->_labels = nullptr;
    if (member->_representations != nullptr) {
        for (uint16_t r = 0; r < member->_representationCount; ++r) {
            DDS_TypeCode *repType = member->_representations[r]._typeCode;
            // Skips an entry that shares the member's type, which the step above has already
            // released. Builtins and null entries own nothing.
            if (repType != nullptr && repType != type && !DDS_TypeCodeFactory_is_builtin_typecodeI(repType)) {
                DDS_TypeCodeFactory_delete_tc_with_node(factory, repType, node, nullptr);
            }
        }
        VOXOsapiHeap_freeArray(member->_representations);
        member->_representations = nullptr;
    }
    VOXXCdrTypeCodeAnnotations_finalize(&member->_annotations);
}

// Declared ahead because the copy functions call one another in a circle: copyRecord copies
// members with copyMember, which goes through copyReferenced to cloneWithNode, which calls
// copyRecord for the nested type.
DDS_TypeCode *cloneWithNode(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_TypeCodeNode *node,
                            DDS_ExceptionCode_t *ex);
bool copyRecord(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tcIn, DDS_TypeCodeNode *node,
                DDS_ExceptionCode_t *ex);

// A referenced TypeCode of a copy: shared when it is a universal reference, else copied.
DDS_TypeCode *copyReferenced(DDS_TypeCodeFactory *self, DDS_TypeCode *type, DDS_TypeCodeNode *node,
                             DDS_ExceptionCode_t *ex)
{
    // A builtin that carries a plugin or sample access info fails this test and goes on to
    // cloneWithNode. The type must not be null; both uses in copyMember check that first.
    if (DDS_TypeCodeFactory_isTypeCodeUniversalReference(type)) {
        return type;
    }
    return cloneWithNode(self, type, node, ex);
}

// Copies a member of the record under copy at `node`; a member type met further up the walk
// becomes a reference to its copy under construction.
bool copyMember(DDS_TypeCodeFactory *factory, DDS_TypeCodeMember *destination, const DDS_TypeCodeMember *source,
                DDS_TypeCodeNode *node, DDS_ExceptionCode_t *ex)
{
    static const char *const function = "DDS_TypeCodeMember_copyI";
    setEx(ex, DDS_EXCEPTION_NONE);
    // Nothing has been written to the destination at this point, so it is not finalized on this
    // path.
    if (destination == nullptr || source == nullptr) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return false;
    }
    // Brings over the plain values in one go: id, flags, bits, ordinal, visibility, the single
    // label and the counts. For a moment the destination also holds the source's pointers, so they
    // have to be cleared before any step that can fail; otherwise the cleanup would free the
    // source's data.
    std::memcpy(static_cast<void *>(destination), source, sizeof *destination);
    // Nothing of the source is shared: every owned field starts empty and is filled below.
    destination->_name = nullptr;
    destination->_typeCode = nullptr;
    destination->_labels = nullptr;
    destination->_representations = nullptr;
    // Replaces the source's annotation bytes that came with the block copy, so that a finalization
    // after an early failure works on annotations belonging to the destination.
    VOXXCdrTypeCodeAnnotations_initialize(&destination->_annotations, 1);
    // Ends a failed copy: stores the code, releases what the destination has acquired so far and
    // yields false. The chain passed on names the copies still under construction, because the
    // destination may already point back to one of them and that copy must not be deleted from
    // here.
    auto fail = [&](DDS_ExceptionCode_t code) {
        if (code != DDS_EXCEPTION_NONE) {
            setEx(ex, code);
        }
        withCopiesUnderConstruction(node, [&](DDS_TypeCodeNode *chain) { finalizeMember(factory, destination, chain); });
        return false;
    };
    if (source->_name != nullptr) {
        destination->_name = DDS_String_dup(source->_name);
        if (destination->_name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s,
                                "allocating member name");
            return fail(DDS_EXCEPTION_NO_MEMORY);
        }
    }
    if (source->_typeCode != nullptr) {
        // A local code is used because ex may be null, and because the result has to be judged by
        // the code as well as by the pointer.
        DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
        destination->_typeCode = copyReferenced(factory, source->_typeCode, node, &local);
        if (destination->_typeCode == nullptr || local != DDS_EXCEPTION_NONE) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "cloning type code");
            return fail(local != DDS_EXCEPTION_NONE ? local : DDS_EXCEPTION_NO_MEMORY);
        }
    }
    if (source->_labels != nullptr) {
        // _labelCount already came over with the block copy, so only the array itself is missing.
        // A member with just the single _label value has a null _labels and skips this step.
        if (!VOXOsapiHeap_allocateArray(&destination->_labels, source->_labelCount, DDS_Long)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s,
                                "allocating member labels");
            return fail(DDS_EXCEPTION_NO_MEMORY);
        }
        std::memcpy(destination->_labels, source->_labels, source->_labelCount * sizeof(DDS_Long));
    }
    if (source->_representations != nullptr) {
        if (!VOXOsapiHeap_allocateArray(&destination->_representations, source->_representationCount,
                                        DDS_TypeCodeRepresentation)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s,
                                "allocating representations");
            return fail(DDS_EXCEPTION_NO_MEMORY);
        }
        // If an entry fails halfway, the cleanup still walks the full _representationCount. The
        // entries not reached yet are then zero from the allocation, so they hold no type to
        // release.
        for (uint16_t r = 0; r < source->_representationCount; ++r) {
            const DDS_TypeCodeRepresentation &from = source->_representations[r];
            DDS_TypeCodeRepresentation &to = destination->_representations[r];
            to._id = from._id;
            to._isPointer = from._isPointer;
            to._bits = from._bits;
            to._typeCode = nullptr;
            if (from._typeCode == nullptr) {
                continue;
            }
            // Keeps the sharing of the source: if the member's type A was copied to A2, an entry
            // pointing to A gets A2 and not a second copy. The finalizers rely on this pointer
            // equality to release the type once.
            if (from._typeCode == source->_typeCode) {
                to._typeCode = destination->_typeCode;  // entry 0 shares the member's type
                continue;
            }
            DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
            to._typeCode = copyReferenced(factory, from._typeCode, node, &local);
            if (to._typeCode == nullptr || local != DDS_EXCEPTION_NONE) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "cloning type code");
                return fail(local != DDS_EXCEPTION_NONE ? local : DDS_EXCEPTION_NO_MEMORY);
            }
        }
    }
    // Annotations come last, when the copied type is in place: they are first set up for the
    // destination and then filled with the source's values.
    if (!VOXCdrTypeCodeMember_initializeAnnotations(destination)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_INITIALIZE_FAILURE_s, "member annotations");
        return fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
    if (!VOXXCdrTypeCodeAnnotations_copy(&destination->_annotations, &source->_annotations)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_COPY_FAILURE_s, "member annotations");
        return fail(DDS_EXCEPTION_BAD_TYPECODE);
    }
    return true;
}

}  // namespace

// Entry point for a member on its own, with no enclosing release walk, hence the null chain.
void DDS_TypeCodeMember_finalizeI(DDS_TypeCodeFactory *factory, DDS_TypeCodeMember *member)
{
    finalizeMember(factory, member, nullptr);
}

DDS_Boolean DDS_TypeCodeMember_copyI(DDS_TypeCodeFactory *factory, DDS_TypeCodeMember *destination,
                                     const DDS_TypeCodeMember *source, DDS_ExceptionCode_t *ex)
{
    // With a null chain, cloneWithNode hands the member's type over to
    // DDS_TypeCodeFactory_clone_tc, which starts a copy walk of its own.
    return copyMember(factory, destination, source, nullptr, ex) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* ---- Plain copies ---------------------------------------------------------------------------- */

namespace {

// Fills result with a deep copy of the in-memory tcIn. node is the copy walk's chain above this
// record: a TypeCode met again on it (a recursive type) becomes a reference to its copy under
// construction, so the copy ends and keeps the source's shape. On failure result is finalized in
// place without following references back to the copies under construction.
bool copyRecord(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tcIn, DDS_TypeCodeNode *node,
                DDS_ExceptionCode_t *ex)
{
    static const char *const function = "DDS_TypeCodeFactory_copy_tcI";
    *ex = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(tcIn, ex);
    // On this path result has not been touched, so there is nothing to abandon.
    if (*ex != DDS_EXCEPTION_NONE) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "typecode kind");
        return false;
    }
    // The copy is a plain record even when the source is indexed: no flag is set and no index is
    // built.
    DDS_TypeCodeFactory_initialize_typecodeI(result, kind, DDS_BOOLEAN_FALSE);
    // Pairs the source record with its copy. A nested type that refers back to tcIn finds this
    // node and gets result as its target, although result is still being filled.
    DDS_TypeCodeNode here{node, const_cast<DDS_TypeCode *>(tcIn), result};
    // Passes the chain above this record, not here: with the record itself on the chain, the
    // finalization would take it as already visited and return at once, leaving its contents
    // allocated. The copies further up are on the chain, so references back to them are not
    // followed. The null argument keeps the code already stored in ex.
    auto abandon = [self, node](DDS_TypeCode *record) {
        withCopiesUnderConstruction(node, [&](DDS_TypeCodeNode *chain) {
            DDS_TypeCodeFactory_finalize_tc_with_nodeI(self, record, chain, DDS_BOOLEAN_FALSE, nullptr);
        });
        return false;
    };
    // The fields not copied matter too: _isCopyable stays 1, and the sample access info and plugin
    // stay null, as the initializer left them. A copy of a builtin record is therefore an ordinary
    // one that its owner has to delete.
    result->_isPointer = tcIn->_isPointer;
    result->_defaultIndex = tcIn->_defaultIndex;
    result->_length = tcIn->_length;
    result->_dimensionCount = tcIn->_dimensionCount;
    result->_typeModifier = tcIn->_typeModifier;
    *ex = DDS_TypeCode_copyAnnotationFlags(result, tcIn);
    if (*ex != DDS_EXCEPTION_NONE) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_COPY_FAILURE_s,
                            "type code annotation flags");
        return abandon(result);
    }
    if (tcIn->_name != nullptr && !copyName(result, tcIn->_name, function, "allocating name", ex)) {
        return abandon(result);
    }
    if (tcIn->_typeCode != nullptr) {
        if (DDS_TypeCodeFactory_isTypeCodeUniversalReference(tcIn->_typeCode)) {
            result->_typeCode = tcIn->_typeCode;
        } else {
            // Handing down the chain that includes this record is what lets a nested type point
            // back to it. A null chain here would make the copy of a recursive type run without
            // end.
            result->_typeCode = cloneWithNode(self, tcIn->_typeCode, &here, ex);
            if (result->_typeCode == nullptr || *ex != DDS_EXCEPTION_NONE) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "cloning type code");
                if (*ex == DDS_EXCEPTION_NONE) {
                    *ex = DDS_EXCEPTION_NO_MEMORY;
                }
                return abandon(result);
            }
        }
    }
    // Only arrays of two or more dimensions have a dimension array. A one-dimensional array such
    // as long[10] has _dimensionCount 1 and its size in _length, and both were copied above.
    if (tcIn->_dimensions != nullptr && tcIn->_dimensionCount >= 2) {
        if (!VOXOsapiHeap_allocateArray(&result->_dimensions, tcIn->_dimensionCount, DDS_UnsignedLong)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s,
                                "allocating dimensions");
            *ex = DDS_EXCEPTION_NO_MEMORY;
            return abandon(result);
        }
        std::memcpy(result->_dimensions, tcIn->_dimensions, tcIn->_dimensionCount * sizeof(DDS_UnsignedLong));
    }
    if (tcIn->_members != nullptr && tcIn->_memberCount > 0) {
        // Zero-filled and every record initialized before the first copy, so that finalization
        // meets only initialized records.
        if (!VOXOsapiHeap_allocateArray(&result->_members, tcIn->_memberCount, DDS_TypeCodeMember)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s,
                                "allocating members");
            *ex = DDS_EXCEPTION_NO_MEMORY;
            return abandon(result);
        }
        result->_memberCount = tcIn->_memberCount;
        for (DDS_UnsignedLong i = 0; i < tcIn->_memberCount; ++i) {
            // This loop is separate from the copying loop on purpose. If member 1 of 3 fails to
            // copy, abandon walks all three, and member 2 has to be a valid empty record by then.
            DDS_TypeCodeFactory_initialize_memberI(&result->_members[i]);
        }
        for (DDS_UnsignedLong i = 0; i < tcIn->_memberCount; ++i) {
            if (!copyMember(self, &result->_members[i], &tcIn->_members[i], &here, ex)) {
                // copyMember has already released what this member held. Resetting it to the empty
                // state means that the finalization in abandon, which walks this member again,
                // meets no leftovers.
                DDS_TypeCodeFactory_initialize_memberI(&result->_members[i]);
                return abandon(result);
            }
        }
    } else {
        // Reached when the source has no member array or a count of 0. The copy then has both a
        // null array and a count of 0, whatever the source's count says.
        result->_memberCount = 0;
    }
    // Done once the name, type and members are complete; the source's annotation values are then
    // copied over the prepared ones.
    if (!VOXCdrTypeCode_initializeAnnotations(result)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_INITIALIZE_FAILURE_s, "annotations");
        *ex = DDS_EXCEPTION_BAD_TYPECODE;
        return abandon(result);
    }
    if (!VOXCdrTypeCode_copyAnnotations(result, tcIn)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_COPY_FAILURE_s, "typecode annotations");
        *ex = DDS_EXCEPTION_BAD_TYPECODE;
        return abandon(result);
    }
    return true;
}

// A plain copy of tc made within the copy walk at node (see copyRecord).
DDS_TypeCode *cloneWithNode(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_TypeCodeNode *node,
                            DDS_ExceptionCode_t *ex)
{
    DDS_TypeCode *visited = nullptr;
    // Ends the copying of recursive types. For a struct Node holding a sequence of Node, copying
    // Node puts the pair Node and Node2 on the chain; the sequence is copied next, and its element
    // type Node is found here, so the new sequence points to Node2. A match without a copy
    // attached is not used.
    if (tc != nullptr && !isSerialized(tc) && VOXCdrTypeCode_isResourceVisited(tc, node, &visited) &&
        visited != nullptr) {
        setEx(ex, DDS_EXCEPTION_NONE);
        return visited;
    }
    // Without a chain this is the start of a walk, and null or serialized input needs other
    // handling, so all three go to clone_tc. It reports a null as a bad parameter and copies a
    // serialized TypeCode as a stream.
    if (node == nullptr || tc == nullptr || isSerialized(tc)) {
        return DDS_TypeCodeFactory_clone_tc(self, tc, ex);
    }
    setEx(ex, DDS_EXCEPTION_NONE);
    DDS_TypeCode *primitive = primitiveFor(static_cast<uint32_t>(tc->_kind));
    if (primitive != nullptr) {
        return primitive;
    }
    // The kind given here is a placeholder: copyRecord initializes the record again with the kind
    // of the source.
    DDS_TypeCode *copy = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_NULL, DDS_BOOLEAN_FALSE);
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    if (copy == nullptr) {
        local = DDS_EXCEPTION_NO_MEMORY;
    } else if (!copyRecord(self, copy, tc, node, &local)) {
        // Already finalized in place: only the record itself is left.
        VOXOsapiHeap_freeStructure(copy);
        copy = nullptr;
        if (local == DDS_EXCEPTION_NONE) {
            local = DDS_EXCEPTION_BAD_TYPECODE;
        }
    }
    // The allocation failure and the failed copy meet here: in both cases copy is null and local
    // holds the code to report.
    if (copy == nullptr) {
        setEx(ex, local);
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILURE_TEMPLATE, "clone typecode (%p)\n",
                                 static_cast<void *>(copy));
    }
    return copy;
}

}  // namespace

// Copies into a record supplied by the caller. The record is initialized again without being
// finalized, so it must be fresh or already emptied, or its old contents are lost. After a failure
// past the kind check its contents have been released, and the memory still belongs to the caller.
DDS_Boolean DDS_TypeCodeFactory_copy_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tcIn,
                                         DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    // Here the exception pointer is mandatory, because copyRecord writes and reads through it
    // directly. It has to be checked before the first use.
    if (ex == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "exParam");
        return DDS_BOOLEAN_FALSE;
    }
    *ex = DDS_EXCEPTION_NONE;
    if (!argumentsPresent(function, {{self, "self"}, {result, "result"}, {tcIn, "tc_in"}}, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A record copy reads the source's fields: a serialized TypeCode has none to read (its plain
    // copy is DDS_TypeCodeFactory_clone_tc, which keeps it serialized).
    if (isSerialized(tcIn)) {
        badParameter(function, "tc_in", ex);
        return DDS_BOOLEAN_FALSE;
    }
    return copyRecord(self, result, tcIn, nullptr, ex) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// With allocate true, *tcOut receives a new TypeCode, or a shared primitive, and length is not
// looked at. With allocate false, *tcOut must already point to a buffer of length bytes, which
// receives the serialized form. Failures show only in ex, so a caller has to look at the code or
// at *tcOut.
void DDS_TypeCodeFactory_clone_tc_no_mem(DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn, DDS_Boolean allocate,
                                         DDS_TypeCode **tcOut, DDS_UnsignedLong length, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        badParameter(function, "self", ex);
        return;
    }
    if (tcIn == nullptr) {
        badParameter(function, "tc_in", ex);
        return;
    }
    if (tcOut == nullptr) {
        badParameter(function, "tc_out", ex);
        return;
    }
    // A length of -1 stands for an in-memory record; a positive one is the size in bytes of a
    // serialized TypeCode.
    int32_t streamLength = VOXCdrTypeCode_get_stream_length(tcIn);
    if (!allocate) {
        if (*tcOut == nullptr) {
            badParameter(function, "*tc_out", ex);
            return;
        }
        if (streamLength == 0 || streamLength < -1) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "bad type code");
            setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
            return;
        }
        // A serialized source needs as many bytes as it has; an in-memory one is measured first.
        // With a source needing 120 bytes and a length of 100, the call fails with
        // DDS_EXCEPTION_BAD_TYPECODE before anything is written to the buffer.
        uint32_t needed = streamLength > 0 ? static_cast<uint32_t>(streamLength) : VOXCdrTypeCode_get_serialized_size(0, tcIn);
        // The caller's buffer holds `length` bytes: a serialized form that does not fit is refused,
        // never written past its end.
        if (needed == 0 || needed > length || !VOXCdrTypeCode_initialize_stream(*tcOut, needed)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_CDR_LOG_SERIALIZE_FAILURE_s, "type code");
            setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
            return;
        }
        if (!VOXCdrTypeCode_copy_stream(*tcOut, tcIn)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "copying stream");
            setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        }
        return;
    }
    if (streamLength != -1) {
        // The value -1 has been dealt with by the enclosing test, so this refuses 0, the remaining
        // negative values and the positive lengths below 6. It also makes the conversion to
        // unsigned below well behaved.
        if (streamLength < 6) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "bad type code");
            setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
            return;
        }
        DDS_TypeCode *copy = VOXCdrTypeCode_create_stream(static_cast<uint32_t>(streamLength));
        if (copy == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code");
            setEx(ex, DDS_EXCEPTION_NO_MEMORY);
            return;
        }
        if (!VOXCdrTypeCode_copy_stream(copy, tcIn)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "copying stream");
            // The new stream is not visible to the caller yet, because *tcOut is assigned only
            // after the copy has succeeded, so it has to be deleted here.
            VOXCdrTypeCode_delete_stream(copy);
            setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
            return;
        }
        *tcOut = copy;
        return;
    }
    // A primitive kind is answered with the shared record. The caller may still pass the result to
    // delete_tc, which ignores it.
    DDS_TypeCode *primitive = primitiveFor(static_cast<uint32_t>(tcIn->_kind));
    if (primitive != nullptr) {
        *tcOut = primitive;
        return;
    }
    DDS_TypeCode *copy = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_NULL, DDS_BOOLEAN_FALSE);
    if (copy == nullptr) {
        setEx(ex, DDS_EXCEPTION_NO_MEMORY);
        return;
    }
    // copy_tcI refuses a null exception pointer, whereas the ex of this function may be null, so a
    // local is needed in between.
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    if (!DDS_TypeCodeFactory_copy_tcI(self, copy, tcIn, &local)) {
        // copy_tcI has already released the contents, or not yet put anything in the record, so
        // what remains for delete_tc is mainly the record itself.
        DDS_TypeCodeFactory_delete_tc(self, copy, nullptr);
        setEx(ex, local != DDS_EXCEPTION_NONE ? local : DDS_EXCEPTION_BAD_TYPECODE);
        return;
    }
    *tcOut = copy;
}

// Returns a TypeCode for the caller to release with delete_tc; a serialized source gives a
// serialized copy, and a primitive gives the shared record. The length argument is 0 because it
// has no role when the copy is allocated.
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_ExceptionCode_t *ex)
{
    DDS_TypeCode *copy = nullptr;
    DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
    DDS_TypeCodeFactory_clone_tc_no_mem(self, tc, DDS_BOOLEAN_TRUE, &copy, 0, &local);
    setEx(ex, local);
    if (local != DDS_EXCEPTION_NONE || copy == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILURE_TEMPLATE, "clone typecode (%p)\n",
                                 static_cast<void *>(copy));
        // Covers a call that left no copy and no code, so that a nullptr result comes with a
        // failure code in ex.
        if (local == DDS_EXCEPTION_NONE) {
            setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
        }
        return nullptr;
    }
    return copy;
}

/* ---- Initializers ---------------------------------------------------------------------------- */

DDS_Boolean DDS_TypeCodeFactory_initialize_struct_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                      DDS_ExtensibilityKind extensibility,
                                                      const DDS_StructMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    // Done before the record is initialized, so a refused call leaves *tc as it was and there is
    // nothing to abandon.
    if (!argumentsPresent(function, {{tc, "tc"}, {self, "self"}, {name, "name"}}, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Has to come before the first step that can fail: abandon reads the pointers of the record
    // and frees those that are not null.
    DDS_TypeCodeFactory_initialize_typecodeI(tc, DDS_TK_STRUCT, DDS_BOOLEAN_FALSE);
    DDS_TypeCode_set_extensibility_kindI(tc, extensibility);
    if (!copyName(tc, name, function, "allocating type code name", ex)) {
        return abandon(self, tc);
    }
    // A null sequence means a struct without members. The const_cast is there because the sequence
    // accessors take a non-const pointer; the members are only read.
    DDS_Long count = members != nullptr ? DDS_StructMemberSeq_get_length(const_cast<DDS_StructMemberSeq *>(members)) : 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_StructMember *m = DDS_StructMemberSeq_get_reference(const_cast<DDS_StructMemberSeq *>(members), i);
        // The key flag wins: a member marked both key and optional is added as a key, and the
        // optional mark is dropped. A member with neither mark is required.
        DDS_Octet flags = m->is_key ? DDS_TYPECODE_MEMBER_KEY
                                    : (m->is_optional ? DDS_TYPECODE_MEMBER_OPTIONAL : DDS_TYPECODE_MEMBER_REQUIRED);
        // A negative result means failure, with the reason left in ex by the call. Struct members
        // have no visibility of their own, so public is passed. The members added before the
        // failure are released by abandon.
        if (DDS_TypeCode_add_member_ex(tc, m->name, m->id, m->type, flags, DDS_PUBLIC_MEMBER, m->is_pointer, m->bits,
                                       ex) < 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ADD_FAILURE_s, "member");
            return abandon(self, tc);
        }
    }
    if (!prepareAnnotations(tc, function, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

// Works like the struct initializer, with a base type and a type modifier added. When copy is
// false, the base is moved and the caller's base record is left as an empty long.
DDS_Boolean DDS_TypeCodeFactory_initialize_value_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_ExtensibilityKind extensibility, DDS_Short typeModifier,
                                                     const DDS_TypeCode *concreteBase,
                                                     const DDS_ValueMemberSeq *members, DDS_Boolean copy,
                                                     DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function, {{tc, "tc"}, {self, "self"}, {name, "name"}}, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_typecodeI(tc, DDS_TK_VALUE, DDS_BOOLEAN_FALSE);
    tc->_typeModifier = typeModifier;
    if (concreteBase == nullptr) {
        // A missing base is represented by the shared null TypeCode, not by a null pointer, so
        // _typeCode of a value type can be followed without a null test. As a builtin it is
        // skipped on release.
        tc->_typeCode = &DDS_g_tc_null;
        DDS_TypeCode_set_extensibility_kindI(tc, extensibility);
    } else {
        DDS_ExtensibilityKind baseKind = DDS_TypeCode_extensibility_kind(concreteBase, ex);
        if (ex != nullptr && *ex != DDS_EXCEPTION_NONE) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "base extensibility kind");
            return abandon(self, tc);
        }
        // With a base, its extensibility replaces the one passed in. It has to be read before
        // referTo, because a move resets concreteBase and its own setting would be gone.
        DDS_TypeCode_set_extensibility_kindI(tc, baseKind);
        if (!referTo(self, &tc->_typeCode, concreteBase, copy != 0, function, "cloning concrete_base type code", ex)) {
            return abandon(self, tc);
        }
    }
    if (!copyName(tc, name, function, "allocating type code name", ex)) {
        return abandon(self, tc);
    }
    DDS_Long count = members != nullptr ? DDS_ValueMemberSeq_get_length(const_cast<DDS_ValueMemberSeq *>(members)) : 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_ValueMember *m = DDS_ValueMemberSeq_get_reference(const_cast<DDS_ValueMemberSeq *>(members), i);
        DDS_Octet flags = m->is_key ? DDS_TYPECODE_MEMBER_KEY
                                    : (m->is_optional ? DDS_TYPECODE_MEMBER_OPTIONAL : DDS_TYPECODE_MEMBER_REQUIRED);
        // Unlike for structs, the visibility comes from the member.
        if (DDS_TypeCode_add_member_ex(tc, m->name, m->id, m->type, flags, m->visibility, m->is_pointer, m->bits,
                                       ex) < 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ADD_FAILURE_s, "member");
            return abandon(self, tc);
        }
    }
    if (!prepareAnnotations(tc, function, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

// The discriminator and the member types are copied, or shared if builtin, so the caller keeps its
// own. Members are written straight into an array of the final size, not added one at a time, and
// each needs a name, a type and at least one label.
DDS_Boolean DDS_TypeCodeFactory_initialize_union_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_ExtensibilityKind extensibility,
                                                     const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex,
                                                     const DDS_UnionMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function,
                          {{self, "self"}, {tc, "tc"}, {name, "name"}, {discriminatorType, "discriminator_type"}},
                          ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_typecodeI(tc, DDS_TK_UNION, DDS_BOOLEAN_FALSE);
    DDS_TypeCode_set_extensibility_kindI(tc, extensibility);
    tc->_defaultIndex = defaultIndex;
    if (!referTo(self, &tc->_typeCode, discriminatorType, true, function, "cloning discriminator_type type code", ex)) {
        return abandon(self, tc);
    }
    auto *seq = const_cast<DDS_UnionMemberSeq *>(members);
    DDS_Long count = seq != nullptr ? DDS_UnionMemberSeq_get_length(seq) : 0;
    if (!copyName(tc, name, function, "allocating type code name", ex)) {
        return abandon(self, tc);
    }
    if (count > 0) {
        if (!VOXOsapiHeap_allocateArray(&tc->_members, count, DDS_TypeCodeMember)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating type code members");
            setEx(ex, DDS_EXCEPTION_NO_MEMORY);
            return abandon(self, tc);
        }
        // The count is set and the whole array initialized before the first member is filled. If
        // the second of three members is refused, abandon then releases a complete one, a partial
        // one and an empty one by the same code.
        tc->_memberCount = static_cast<DDS_UnsignedLong>(count);
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_TypeCodeFactory_initialize_memberI(&tc->_members[i]);
        }
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_TypeCodeMember *member = &tc->_members[i];
            const DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(seq, i);
            // The count says 1 although _representations is still null. The finalizers test the
            // pointer before using the count, so this does not lead them into a missing array.
            member->_representationCount = 1;
            // Ids follow the position and start at 1: the first member gets 1, the second 2.
            member->_id = i + 1;
            auto *labels = const_cast<DDS_LongSeq *>(&m->labels);
            DDS_Long labelCount = DDS_LongSeq_get_length(labels);
            // A member that no discriminator value can select is refused. The labels are then
            // passed on as one contiguous buffer of labelCount values.
            if (labelCount <= 0) {
                badParameter(function, "members", ex);
                return abandon(self, tc);
            }
            if (!VOXCdrTypeCodeMember_set_labels(
                        member, reinterpret_cast<const int32_t *>(DDS_LongSeq_get_contiguous_buffer(labels)),
                        static_cast<uint32_t>(labelCount), VOX_TRUE)) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member labels");
                setEx(ex, DDS_EXCEPTION_NO_MEMORY);
                return abandon(self, tc);
            }
            if (m->name == nullptr) {
                badParameter(function, "members", ex);
                return abandon(self, tc);
            }
            member->_name = DDS_String_dup(m->name);
            if (member->_name == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating member name");
                setEx(ex, DDS_EXCEPTION_NO_MEMORY);
                return abandon(self, tc);
            }
            member->_isPointer = m->is_pointer ? 1 : 0;
            // This test cannot be left to referTo, which accepts a null type as success and would
            // leave the member without one.
            if (m->type == nullptr) {
                badParameter(function, "members", ex);
                return abandon(self, tc);
            }
            if (!referTo(self, &member->_typeCode, m->type, true, function, "cloning member type code", ex)) {
                return abandon(self, tc);
            }
        }
    }
    if (!prepareAnnotations(tc, function, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

// Enum members have a name and an ordinal and no type, so the record's _typeCode stays null. As in
// the union initializer, the member array is allocated at full size and initialized before it is
// filled.
DDS_Boolean DDS_TypeCodeFactory_initialize_enum_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                    DDS_ExtensibilityKind extensibility,
                                                    const DDS_EnumMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function, {{self, "self"}, {tc, "tc"}, {name, "name"}}, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_typecodeI(tc, DDS_TK_ENUM, DDS_BOOLEAN_FALSE);
    DDS_TypeCode_set_extensibility_kindI(tc, extensibility);
    auto *seq = const_cast<DDS_EnumMemberSeq *>(members);
    DDS_Long count = seq != nullptr ? DDS_EnumMemberSeq_get_length(seq) : 0;
    // Negative lengths get their own code, DDS_EXCEPTION_BOUNDS, while a length of 0 or a null
    // sequence gives an enum without members.
    if (count < 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "invalid member sequence length (%d) initializing type code ('%s')\n", count, name);
        setEx(ex, DDS_EXCEPTION_BOUNDS);
        return abandon(self, tc);
    }
    tc->_name = DDS_String_dup(name);
    if (tc->_name == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                 "cannot duplicate type code name (length: %zu)\n", std::strlen(name));
        setEx(ex, DDS_EXCEPTION_NO_MEMORY);
        return abandon(self, tc);
    }
    if (count > 0) {
        if (!VOXOsapiHeap_allocateArray(&tc->_members, count, DDS_TypeCodeMember)) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                     "type code members: %u elements of size %zu (DDS_TypeCode_Member)\n",
                                     static_cast<unsigned>(count), sizeof(DDS_TypeCodeMember));
            setEx(ex, DDS_EXCEPTION_NO_MEMORY);
            return abandon(self, tc);
        }
        tc->_memberCount = static_cast<DDS_UnsignedLong>(count);
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_TypeCodeFactory_initialize_memberI(&tc->_members[i]);
        }
        for (DDS_Long i = 0; i < count; ++i) {
            const DDS_EnumMember *m = DDS_EnumMemberSeq_get_reference(seq, i);
            if (m->name == nullptr) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                         "member sequence %u has invalid name (NULL)\n", static_cast<unsigned>(i));
                setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
                return abandon(self, tc);
            }
            tc->_members[i]._name = DDS_String_dup(m->name);
            if (tc->_members[i]._name == nullptr) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                         "member name (length: %zu)\n", std::strlen(m->name));
                setEx(ex, DDS_EXCEPTION_NO_MEMORY);
                return abandon(self, tc);
            }
            // The ordinal is stored as given, independent of the position i: members A=5 and B=2
            // keep that order and those values.
            tc->_members[i]._ordinal = m->ordinal;
        }
    }
    if (!prepareAnnotations(tc, function, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

// An alias holds its target in _typeCode; the target is copied, or shared if builtin, and is not
// moved. isPointer is reduced to 0 or 1.
DDS_Boolean DDS_TypeCodeFactory_initialize_alias_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     const DDS_TypeCode *originalType, DDS_Boolean isPointer,
                                                     DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function,
                          {{self, "self"}, {tc, "tc"}, {name, "name"}, {originalType, "original_type"}},
                          ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_typecodeI(tc, DDS_TK_ALIAS, DDS_BOOLEAN_FALSE);
    tc->_isPointer = isPointer ? 1 : 0;
    // The three steps run in this order and stop at the first that fails, which has then set ex. A
    // single abandon covers the three cases because steps not reached left their fields empty.
    if (!referTo(self, &tc->_typeCode, originalType, true, function, "cloning type code", ex) ||
        !copyName(tc, name, function, "allocating alias name", ex) || !prepareAnnotations(tc, function, ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

// Serves both string kinds: the caller picks DDS_TK_STRING or DDS_TK_WSTRING through kind. The
// bound goes into _length, and since nothing is allocated, no step after the argument check can
// fail.
DDS_Boolean DDS_TypeCodeFactory_initialize_string_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TCKind kind,
                                                      DDS_UnsignedLong bound, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    // The record is checked last: callers pass one, and a missing one is refused, not written to.
    if (!argumentsPresent("DDS_TypeCodeFactory_initialize_string_tcI", {{self, "self"}, {tc, "tc"}}, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_typecodeI(tc, kind, DDS_BOOLEAN_FALSE);
    tc->_length = bound;
    return DDS_BOOLEAN_TRUE;
}

// The bound is kept in _length and the element type in _typeCode. With copy false the element's
// contents are moved out of the caller's record, which is left as an empty long.
DDS_Boolean DDS_TypeCodeFactory_initialize_sequence_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                        DDS_UnsignedLong bound, const DDS_TypeCode *elementType,
                                                        DDS_Boolean copy, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    // The record is checked last: callers pass one, and a missing one is refused, not written to.
    if (!argumentsPresent(function, {{self, "self"}, {elementType, "element_type"}, {tc, "tc"}}, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_typecodeI(tc, DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
    tc->_length = bound;
    if (!referTo(self, &tc->_typeCode, elementType, copy != 0, function, "cloning element_type", ex)) {
        return abandon(self, tc);
    }
    return DDS_BOOLEAN_TRUE;
}

// Stores the shape in one of two forms, depending on the number of dimensions, after checking that
// the total element count fits in 32 bits. At least one dimension is required.
DDS_Boolean DDS_TypeCodeFactory_initialize_array_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                     const DDS_UnsignedLongSeq *dimensions,
                                                     const DDS_TypeCode *elementType, DDS_Boolean copy,
                                                     DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    auto *dims = const_cast<DDS_UnsignedLongSeq *>(dimensions);
    // A null sequence gives a count of 0, so the test below treats missing and empty dimensions
    // alike and reports both as dimensions.
    DDS_Long count = dims != nullptr ? DDS_UnsignedLongSeq_get_length(dims) : 0;
    if (self == nullptr || tc == nullptr || elementType == nullptr || count <= 0) {
        badParameter(function,
                     self == nullptr ? "self" : (tc == nullptr ? "tc" : (elementType == nullptr ? "element_type" : "dimensions")),
                     ex);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCodeFactory_initialize_typecodeI(tc, DDS_TK_ARRAY, DDS_BOOLEAN_FALSE);
    if (!referTo(self, &tc->_typeCode, elementType, copy != 0, function, "cloning element_type", ex)) {
        return abandon(self, tc);
    }
    const DDS_UnsignedLong *values = DDS_UnsignedLongSeq_get_contiguous_buffer(dims);
    // The values are read by plain indexing below, so a sequence that has no contiguous buffer to
    // offer is refused.
    if (values == nullptr) {
        badParameter(function, "dimensions", ex);
        return abandon(self, tc);
    }
    /* The element count travels and is used as a 32-bit number: a product of the dimensions
     * above that would be taken modulo 2^32 (long[65536][65536] read as 0 elements). */
    uint64_t elements = 1;
    for (DDS_Long i = 0; i < count; ++i) {
        // The product cannot wrap in 64 bits, because the test runs after each step: the value so
        // far is at most 4294967295, and so is the next factor. For example 65536 by 65535 gives
        // 4294901760 and passes, while 65536 by 65536 gives 4294967296 and is refused.
        elements *= values[i];
        if (elements > UINT32_MAX) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "dimensions (element count above 4294967295)");
            setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
            return abandon(self, tc);
        }
    }
    // One dimension needs no array: long[10] becomes _length 10, _dimensionCount 1 and a null
    // _dimensions. long[2][3] becomes _dimensionCount 2 with the array 2, 3, and _length stays 0.
    // copyRecord depends on this split.
    if (count == 1) {
        tc->_length = values[0];
        tc->_dimensionCount = 1;
    } else {
        if (!VOXOsapiHeap_allocateArray(&tc->_dimensions, count, DDS_UnsignedLong)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_OUT_OF_RESOURCES_s, "allocating dimensions array");
            setEx(ex, DDS_EXCEPTION_NO_MEMORY);
            return abandon(self, tc);
        }
        std::memcpy(tc->_dimensions, values, static_cast<size_t>(count) * sizeof(DDS_UnsignedLong));
        tc->_dimensionCount = static_cast<DDS_UnsignedLong>(count);
    }
    return DDS_BOOLEAN_TRUE;
}

/* ---- Constructors ---------------------------------------------------------------------------- */

DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                      DDS_ExtensibilityKind extensibility,
                                                      const DDS_StructMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    // The initializer makes the same checks again. Making them here avoids allocating a record in
    // vain and puts the name of this function in the log.
    if (!argumentsPresent(function, {{self, "self"}, {name, "name"}}, ex)) {
        return nullptr;
    }
    // The lambda adapts the initializer to construct: it turns DDS_Boolean into bool, and the
    // initializer reports into the same ex.
    return construct(self, DDS_TK_STRUCT, function, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_struct_tcI(self, tc, name, extensibility, members, ex) != 0;
    });
}

// Shorthand for the extended form with extensible extensibility; the checks and the ownership of
// the result are the same.
DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory *self, const char *name,
                                                   const DDS_StructMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCodeFactory_create_struct_tc_ex(self, name, DDS_EXTENSIBLE_EXTENSIBILITY, members, ex);
}

// Requires the base to have the same extensibility as the new type. The initializer would silently
// take over the base's setting, so a disagreement has to be caught here, before construct.
DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                     DDS_ExtensibilityKind extensibility, DDS_Short typeModifier,
                                                     const DDS_TypeCode *concreteBase,
                                                     const DDS_ValueMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function, {{self, "self"}, {name, "name"}}, ex)) {
        return nullptr;
    }
    if (concreteBase != nullptr) {
        DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
        DDS_ExtensibilityKind baseKind = DDS_TypeCode_extensibility_kind(concreteBase, &local);
        if (local != DDS_EXCEPTION_NONE) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "base extensibility kind");
            setEx(ex, local);
            return nullptr;
        }
        // A final base under a type asked to be extensible, for instance, ends with
        // DDS_EXCEPTION_BAD_PARAMETER. The base's name is fetched only for the log message, yet
        // failing to get it changes the code that is returned.
        if (baseKind != extensibility) {
            const char *baseName = DDS_TypeCode_name(concreteBase, &local);
            if (local != DDS_EXCEPTION_NONE) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "base name");
                setEx(ex, local);
                return nullptr;
            }
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_TYPECODE_MISMATCHING_EXTENSIBILITY_ss, name,
                             baseName);
            setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
            return nullptr;
        }
    }
    return construct(self, DDS_TK_VALUE, function, ex, [&](DDS_TypeCode *tc) {
        // The copy argument is true, so the caller's base is not emptied.
        return DDS_TypeCodeFactory_initialize_value_tcI(self, tc, name, extensibility, typeModifier, concreteBase,
                                                        members, DDS_BOOLEAN_TRUE, ex) != 0;
    });
}

// Without an extensibility argument, the value is taken from the base, so that it agrees with the
// comparison made in the extended form. With no base it is extensible.
DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc(DDS_TypeCodeFactory *self, const char *name, DDS_Short typeModifier,
                                                  const DDS_TypeCode *concreteBase, const DDS_ValueMemberSeq *members,
                                                  DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function, {{self, "self"}, {name, "name"}}, ex)) {
        return nullptr;
    }
    DDS_ExtensibilityKind extensibility = DDS_EXTENSIBLE_EXTENSIBILITY;
    if (concreteBase != nullptr) {
        DDS_ExceptionCode_t local = DDS_EXCEPTION_NONE;
        DDS_TCKind baseKind = DDS_TypeCode_kind(concreteBase, &local);
        if (local != DDS_EXCEPTION_NONE) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "kind");
            setEx(ex, DDS_EXCEPTION_BAD_KIND);
            return nullptr;
        }
        // A base of the null kind is not asked for its extensibility; the default stays in force.
        if (baseKind != DDS_TK_NULL) {
            extensibility = DDS_TypeCode_extensibility_kind(concreteBase, &local);
            if (local != DDS_EXCEPTION_NONE) {
                DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "extensibility kind");
                // Failures to read the base are reported as DDS_EXCEPTION_BAD_KIND here, whatever
                // the accessor said, whereas the extended form passes the accessor's own code on.
                setEx(ex, DDS_EXCEPTION_BAD_KIND);
                return nullptr;
            }
        }
    }
    return DDS_TypeCodeFactory_create_value_tc_ex(self, name, extensibility, typeModifier, concreteBase, members, ex);
}

// There is no separate initializer for this kind: the record keeps the kind set by construct, and
// the lambda fills in the modifier, the base and the name. No members are added here.
DDS_TypeCode *DDS_TypeCodeFactory_create_sparse_tc(DDS_TypeCodeFactory *self, const char *name, DDS_Short typeModifier,
                                                   const DDS_TypeCode *concreteBase, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function, {{self, "self"}, {name, "name"}}, ex)) {
        return nullptr;
    }
    return construct(self, DDS_TK_SPARSE, function, ex, [&](DDS_TypeCode *tc) {
        tc->_typeModifier = typeModifier;
        if (concreteBase == nullptr) {
            tc->_typeCode = &DDS_g_tc_null;
        } else if (!referTo(self, &tc->_typeCode, concreteBase, true, function, "cloning concrete_base type code",
                            ex)) {
            // Plain false is enough, without abandon: construct deletes the record with whatever
            // has been attached to it.
            return false;
        }
        return copyName(tc, name, function, "allocating type code name", ex);
    });
}

DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                     DDS_ExtensibilityKind extensibility,
                                                     const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex,
                                                     const DDS_UnionMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    // The discriminator is required from the start, since the union keeps it in _typeCode; the
    // members may be absent.
    if (!argumentsPresent(function, {{self, "self"}, {name, "name"}, {discriminatorType, "discriminator_type"}}, ex)) {
        return nullptr;
    }
    return construct(self, DDS_TK_UNION, function, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_union_tcI(self, tc, name, extensibility, discriminatorType, defaultIndex,
                                                        members, ex) != 0;
    });
}

// Extensible form of the union constructor; defaultIndex is passed through unchanged.
DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc(DDS_TypeCodeFactory *self, const char *name,
                                                  const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex,
                                                  const DDS_UnionMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCodeFactory_create_union_tc_ex(self, name, DDS_EXTENSIBLE_EXTENSIBILITY, discriminatorType,
                                                  defaultIndex, members, ex);
}

DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                    DDS_ExtensibilityKind extensibility,
                                                    const DDS_EnumMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function, {{self, "self"}, {name, "name"}}, ex)) {
        return nullptr;
    }
    // On failure the initializer has set ex and emptied the record, and construct then frees it,
    // so the caller gets nullptr and owns nothing.
    return construct(self, DDS_TK_ENUM, function, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_enum_tcI(self, tc, name, extensibility, members, ex) != 0;
    });
}

DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc(DDS_TypeCodeFactory *self, const char *name,
                                                 const DDS_EnumMemberSeq *members, DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCodeFactory_create_enum_tc_ex(self, name, DDS_EXTENSIBLE_EXTENSIBILITY, members, ex);
}

DDS_TypeCode *DDS_TypeCodeFactory_create_alias_tc(DDS_TypeCodeFactory *self, const char *name,
                                                  const DDS_TypeCode *originalType, DDS_Boolean isPointer,
                                                  DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    // The original type is checked for null here and again in the initializer, because referTo
    // alone would accept it and produce an alias of nothing.
    if (!argumentsPresent(function, {{self, "self"}, {name, "name"}, {originalType, "original_type"}}, ex)) {
        return nullptr;
    }
    return construct(self, DDS_TK_ALIAS, function, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_alias_tcI(self, tc, name, originalType, isPointer, ex) != 0;
    });
}

// Common part of the two string constructors. The name of the public function is passed in, so
// that the log shows the function the caller used and not this helper.
static DDS_TypeCode *createString(DDS_TypeCodeFactory *self, DDS_TCKind kind, DDS_UnsignedLong bound,
                                  DDS_ExceptionCode_t *ex, const char *function)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        return badParameter(function, "self", ex);
    }
    return construct(self, kind, function, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_string_tcI(self, tc, kind, bound, ex) != 0;
    });
}

DDS_TypeCode *DDS_TypeCodeFactory_create_string_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                   DDS_ExceptionCode_t *ex)
{
    return createString(self, DDS_TK_STRING, bound, ex, "DDS_TypeCodeFactory_create_string_tc");
}

DDS_TypeCode *DDS_TypeCodeFactory_create_wstring_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                    DDS_ExceptionCode_t *ex)
{
    return createString(self, DDS_TK_WSTRING, bound, ex, "DDS_TypeCodeFactory_create_wstring_tc");
}

// The element type is copied, or shared if builtin, so the caller may release its own afterwards.
// The variant that moves the element is available only through the initializer.
DDS_TypeCode *DDS_TypeCodeFactory_create_sequence_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                     const DDS_TypeCode *elementType, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function, {{self, "self"}, {elementType, "element_type"}}, ex)) {
        return nullptr;
    }
    return construct(self, DDS_TK_SEQUENCE, function, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_sequence_tcI(self, tc, bound, elementType, DDS_BOOLEAN_TRUE, ex) != 0;
    });
}

DDS_TypeCode *DDS_TypeCodeFactory_create_array_tc(DDS_TypeCodeFactory *self, const DDS_UnsignedLongSeq *dimensions,
                                                  const DDS_TypeCode *elementType, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!argumentsPresent(function, {{self, "self"}, {elementType, "element_type"}}, ex)) {
        return nullptr;
    }
    // Refuses missing or empty dimensions before a record is allocated. The limit on the product
    // of the dimensions is checked later, in the initializer.
    if (dimensions == nullptr || DDS_UnsignedLongSeq_get_length(const_cast<DDS_UnsignedLongSeq *>(dimensions)) <= 0) {
        return badParameter(function, "dimensions", ex);
    }
    return construct(self, DDS_TK_ARRAY, function, ex, [&](DDS_TypeCode *tc) {
        return DDS_TypeCodeFactory_initialize_array_tcI(self, tc, dimensions, elementType, DDS_BOOLEAN_TRUE, ex) != 0;
    });
}

DDS_TypeCode *DDS_TypeCodeFactory_create_raw_bytes_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong maximumSize,
                                                      DDS_Boolean keyed, DDS_ExceptionCode_t *ex)
{
    const char *const function = __func__;
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        return badParameter(function, "self", ex);
    }
    // keyed selects between the two raw kinds, and the size limit goes into _length. The build
    // step cannot fail, so running out of memory in construct is the only failure left after the
    // check of self.
    return construct(self, keyed ? DDS_TK_RAW_KEYED : DDS_TK_RAW, function, ex, [&](DDS_TypeCode *tc) {
        tc->_length = maximumSize;
        return true;
    });
}

}  // extern "C"
