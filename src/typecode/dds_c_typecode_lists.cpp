/* The factory's shared TypeCode and program lists: see typecode/dds_c_typecode_lists.h.
 *
 * Both lists are ordered sets of heap entries under the factory mutex; the count getters read
 * atomic counters, so they need no lock. Create and destroy callbacks and the interpreter's hooks
 * run with the mutex held. */
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <set>

#include "cdr/cdr_typeobject.h"
#include "osapi/osapi_heap.h"
#include "redevadi/typecode/dds_c_typecode_lists.h"
#include "typecode/dds_c_program_hooks.h"
#include "typecode/typecode_impl.h"

using namespace redevadi::typecode;

namespace {

using TcEntry = DDS_TypeCodeFactoryTypeCodeData;
using ProgEntry = DDS_TypeCodeFactoryTypeCodeProgramsData;

// The set orders pointers by what they point to, so two entries with equal keys cannot both be in
// it, and a second assert finds the first entry. Key fields must not change while an entry is in
// the set; ref_count, type_code and destroy are outside the key and may.
struct TcLess {
    bool operator()(const TcEntry *a, const TcEntry *b) const { return DDS_TypeCodeFactoryTypeCodeData_compare(a, b) < 0; }
};
// The program hooks receive a pointer to the programs member, which holds part of this key, so
// they must leave the type code pointers and the generation property as they are.
struct ProgLess {
    bool operator()(const ProgEntry *a, const ProgEntry *b) const { return DDS_TypeCodeFactoryTypeCodeProgramsData_compare(a, b) < 0; }
};

// State behind the factory's _tcList pointer. Each insert or erase is paired with a change of the
// counter under the same lock, so the counters match the set sizes. typeObjects is created by the
// first assert that brings no hash of its own, and hooks may be called only while hooksSet is
// true.
struct Lists {
    std::set<TcEntry *, TcLess> typeCodes;
    std::set<ProgEntry *, ProgLess> programs;
    std::atomic<uint32_t> typeCodeCount{0};
    std::atomic<uint32_t> programCount{0};
    DDS_TypeCodeFactoryProgramHooks hooks{};
    bool hooksSet = false;
    VOXCdrTypeObjectFactory *typeObjects = nullptr;
};

Lists *listsOf(DDS_TypeCodeFactory *self)
{
    return self != nullptr ? static_cast<Lists *>(self->_tcList) : nullptr;
}

const char *nameOf(const DDS_TypeCode *tc)
{
    const char *name = tc != nullptr ? DDS_TypeCode_name(tc, nullptr) : nullptr;
    return name != nullptr ? name : "anonymous";
}

void traceTc(const TcEntry *e, const char *action)
{
    const DDS_Octet *h = e->hash;
    DDSLog_message(VOX_LOG_BIT_CONTENT, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_GLOBALS_TYPECODE_LIST_ddxxxxxxxxxxxxxxxxsdps, e->creator_id, e->optimization_level,
                   h[15], h[14], h[13], h[12], h[11], h[10], h[9], h[8], h[7], h[6], h[5], h[4], h[3], h[2], h[1], h[0],
                   nameOf(e->type_code), e->ref_count, static_cast<void *>(e->type_code), action);
}

void traceProgram(const ProgEntry *e, const char *action)
{
    DDSLog_message(VOX_LOG_BIT_CONTENT, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_GLOBALS_TYPECODE_PROGRAMS_LIST_ppssdxps,
                   static_cast<const void *>(e->programs.top_level_type_code),
                   static_cast<const void *>(e->programs.type_code), nameOf(e->programs.top_level_type_code),
                   nameOf(e->programs.type_code), e->ref_count, e->programs.program_kind_mask,
                   static_cast<const void *>(e), action);
}

// Takes the factory mutex unless the caller holds it; gives it back when destroyed.
class Guard {
public:
    // With held true the caller already has the mutex: nothing is taken here and nothing is given
    // back by the destructor. After a failed lock ok() is false, and the user of the guard must
    // return without touching the lists.
    Guard(DDS_TypeCodeFactory *self, bool held, const char *function) : self_(self), held_(held), function_(function)
    {
        ok_ = held_ || DDS_TypeCodeFactory_lock(self_);
        if (!ok_) {
            DDSLog_exceptionFor(function_, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_TAKE_FAILURE);
        }
    }
    ~Guard()
    {
        if (ok_ && !held_ && !DDS_TypeCodeFactory_unlock(self_)) {
            DDSLog_exceptionFor(function_, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_MUTEX_GIVE_FAILURE);
        }
    }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;
    bool ok() const { return ok_; }

private:
    DDS_TypeCodeFactory *self_;
    bool held_;
    const char *function_;
    bool ok_ = false;
};

// Asked afresh for each lookup, because the mask is part of the program key: programs made under
// one mask are not found under another. Without a hook the mask is 0.
DDS_UnsignedLong complianceMask(const Lists &lists)
{
    return lists.hooksSet && lists.hooks.compliance_mask != nullptr ? lists.hooks.compliance_mask() : 0;
}

void DDS_TypeCodeFactory_remove_programs_from_list(Lists &lists, std::set<ProgEntry *, ProgLess>::iterator it, const char *action)
{
    ProgEntry *e = *it;
    traceProgram(e, action);
    // The entry has to leave the set first, since finalizing clears the key fields that order it
    // and freeing it would leave a dangling pointer in the set.
    lists.programs.erase(it);
    lists.programCount.fetch_sub(1, std::memory_order_relaxed);
    DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(e);
    VOXOsapiHeap_freeStructure(e);
}

// Removes the entries of T's group (those with the generation property when one is given).
void DDS_TypeCodeFactory_finalize_programs_group(Lists &lists, const DDS_TypeCode *top, const DDS_TypeCodeProgramsGenProperty *property)
{
    // The group sorts together because top_level_type_code is compared first. With a null type
    // code, mask 0 and a zeroed property the probe sorts ahead of the group's entries, so
    // lower_bound lands on the first of them and the loop ends at the first entry with another
    // top.
    ProgEntry probe{};
    probe.programs.top_level_type_code = top;
    probe.programs.type_code = nullptr;
    std::memset(&probe.programs.gen_property, 0, sizeof probe.programs.gen_property);
    auto it = lists.programs.lower_bound(&probe);
    while (it != lists.programs.end() && (*it)->programs.top_level_type_code == top) {
        auto next = std::next(it);
        traceProgram(*it, "group removal tl match");
        // Reference counts are not looked at, so pointers still held to a removed entry become
        // invalid. With entries (T, T, p), (T, M, p) and (T, M, q), passing p removes the first
        // two and keeps the third, while null removes all three.
        if (property == nullptr ||
            std::memcmp(&(*it)->programs.gen_property, property, sizeof *property) == 0) {
            DDS_TypeCodeFactory_remove_programs_from_list(lists, it, "group removal FINALIZATION");
        }
        it = next;
    }
}

// Removing a TypeCode entry also removes the programs made for its type code.
void finalizeTcEntry(Lists &lists, TcEntry *e)
{
    traceTc(e, "finalizing");
    if (e->type_code != nullptr) {
        // Must come before the type code is destroyed, since the program entries point to it and
        // their trace lines read its name.
        DDS_TypeCodeFactory_finalize_programs_group(lists, e->type_code, nullptr);
    }
    DDS_TypeCodeFactoryTypeCodeData_finalize(e);
}

// Takes one TypeCode entry out of its list, finalizes it and returns it to the heap.
void DDS_TypeCodeFactory_remove_type_code_from_list(Lists &lists, std::set<TcEntry *, TcLess>::iterator it)
{
    TcEntry *e = *it;
    lists.typeCodes.erase(it);
    lists.typeCodeCount.fetch_sub(1, std::memory_order_relaxed);
    finalizeTcEntry(lists, e);
    VOXOsapiHeap_freeStructure(e);
}

// Finds or makes the entry for a key and returns it with one more reference, to be given back
// through DDS_TypeCodeFactory_remove_programs_from_global_list. With bound set, the top-level type
// code, property and kinds come from bound, and the entry belongs to the group of bound's top.
// Without it, tc is its own top and property is required.
ProgEntry *DDS_TypeCodeFactory_assert_programs_w_parameters(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                          const DDS_TypeCodeProgramsGenProperty *property, DDS_UnsignedLong kinds, ProgEntry *bound,
                          bool held, const char *function)
{
    Lists *lists = listsOf(self);
    if (lists == nullptr || tc == nullptr || (bound == nullptr && property == nullptr)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s,
                            lists == nullptr ? "self" : (tc == nullptr ? "type_code" : "property"));
        return nullptr;
    }
    Guard guard(self, held, function);
    if (!guard.ok()) {
        return nullptr;
    }
    ProgEntry probe{};
    probe.compliance_mask = complianceMask(*lists);
    probe.programs.top_level_type_code = bound != nullptr ? bound->programs.top_level_type_code : tc;
    probe.programs.type_code = tc;
    probe.programs.gen_property = bound != nullptr ? bound->programs.gen_property : *property;
    if (bound != nullptr) {
        kinds = bound->programs.program_kind_mask;
    }
    auto found = lists->programs.find(&probe);
    if (found != lists->programs.end()) {
        ProgEntry *e = *found;
        ++e->ref_count;
        traceProgram(e, "assert existing");
        // The hook runs only when a requested kind is missing. Mask 5 asked for kinds 4 gives 5 &
        // 4 = 4, so the entry is returned as it is; asked for kinds 6 it gives 4 again, not 6, and
        // the hook is called. If that fails, the reference just taken is dropped and the entry
        // stays for its other holders.
        if ((e->programs.program_kind_mask & kinds) != kinds &&
            (!lists->hooksSet || !lists->hooks.assert_programs(&e->programs, kinds))) {
            --e->ref_count;
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ASSERT_FAILURE_s, "programs");
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "assert_programs");
            return nullptr;
        }
        return e;
    }
    ProgEntry *e = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&e, ProgEntry)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "tcProgramsData");
        return nullptr;
    }
    *e = probe;
    e->ref_count = 1;
    // The insert allocates and may throw. The exception must not escape through the extern "C"
    // functions, and the set does not hold the entry yet, so it is freed here.
    try {
        lists->programs.insert(e);
    } catch (...) {
        VOXOsapiHeap_freeStructure(e);
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ASSERT_FAILURE_s, "tcData");
        return nullptr;
    }
    lists->programCount.fetch_add(1, std::memory_order_relaxed);
    traceProgram(e, "assert new");
    // The entry is listed before its programs are built, so a failure takes it out through the
    // common removal path, which keeps the counter in step and runs the finalize hook if there is
    // one.
    if (!lists->hooksSet || !lists->hooks.initialize(&e->programs, bound != nullptr ? &bound->programs : nullptr, kinds)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_INITIALIZE_FAILURE_s, "resultPrograms");
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ANY_FAILURE_s, "assert_programs");
        DDS_TypeCodeFactory_remove_programs_from_list(*lists, lists->programs.find(e), "removing");
        return nullptr;
    }
    return e;
}

}  // namespace

extern "C" {

// The hash length is compared before the bytes, so memcmp sees only hashes of equal length. Just
// bit 0 of hash_flag counts: flags 1 and 3 are equal here, flags 1 and 2 are not.
int DDS_TypeCodeFactoryTypeCodeData_compare(const DDS_TypeCodeFactoryTypeCodeData *a,
                                            const DDS_TypeCodeFactoryTypeCodeData *b)
{
    if (a->creator_id != b->creator_id) return a->creator_id < b->creator_id ? -1 : 1;
    if ((a->hash_flag & 1) != (b->hash_flag & 1)) return (a->hash_flag & 1) < (b->hash_flag & 1) ? -1 : 1;
    if (a->hash_length != b->hash_length) return a->hash_length < b->hash_length ? -1 : 1;
    if (a->hash_length != 0) {
        int c = std::memcmp(a->hash, b->hash, a->hash_length > 16 ? 16 : a->hash_length);
        if (c != 0) return c;
    }
    if (a->optimization_level != b->optimization_level) return a->optimization_level < b->optimization_level ? -1 : 1;
    return 0;
}

int DDS_TypeCodeFactoryTypeCodeProgramsData_compare(const DDS_TypeCodeFactoryTypeCodeProgramsData *a,
                                                    const DDS_TypeCodeFactoryTypeCodeProgramsData *b)
{
    // std::less gives a total order for unrelated pointers, which the built-in < does not promise.
    std::less<const void *> less;
    const void *x = a->programs.top_level_type_code, *y = b->programs.top_level_type_code;
    if (x != y) return less(x, y) ? -1 : 1;
    x = a->programs.type_code;
    y = b->programs.type_code;
    if (x != y) return less(x, y) ? -1 : 1;
    // Compared by value rather than by wrapping difference, so masks far apart keep a total order.
    if (a->compliance_mask != b->compliance_mask) return a->compliance_mask < b->compliance_mask ? -1 : 1;
    // Bytewise, so properties that should share programs must agree in every byte, any padding
    // included.
    return std::memcmp(&a->programs.gen_property, &b->programs.gen_property, sizeof a->programs.gen_property);
}

void DDS_TypeCodeFactoryTypeCodeData_finalize(DDS_TypeCodeFactoryTypeCodeData *self)
{
    // Without a destroy function the type code is left alone and only the pointer is dropped.
    // Clearing the pointer keeps a second call from destroying the type code twice.
    if (self->type_code != nullptr) {
        if (self->destroy != nullptr) {
            self->destroy(self->type_code);
        }
        self->type_code = nullptr;
    }
    self->ref_count = 0;
    self->destroy = nullptr;
}

void DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(DDS_TypeCodeFactoryTypeCodeProgramsData *self)
{
    // The interpreter's hooks live with the singleton's lists; entries exist only while it does.
    Lists *lists = DDS_TypeCodeFactoryHelper_is_factory_initialized() ? listsOf(DDS_TypeCodeFactory_get_instance())
                                                                       : nullptr;
    if (lists != nullptr && lists->hooksSet && lists->hooks.finalize != nullptr) {
        lists->hooks.finalize(&self->programs);
    }
    self->ref_count = 0;
    self->programs = DDS_TypeCodeFactoryPrograms{};
    DDS_TypeCodeProgramsGenProperty_get_default(&self->programs.gen_property);
}


void DDS_TypeCodeProgramsGenProperty_get_default(DDS_TypeCodeProgramsGenProperty *property)
{
    // Zeroing the whole structure first gives fields not set below, and any padding, the same
    // bytes in each default property, as the memcmp in the key comparison needs.
    std::memset(property, 0, sizeof *property);
    std::memset(property->flags, 1, 10);
    property->value = 8;
    property->bound = 0x7fffffff;
}

void *DDS_TypeCodeFactory_create_global_listsI(void)
{
    // The lists build their programs through the interpreter from the start.
    Lists *lists = new (std::nothrow) Lists;
    if (lists != nullptr) {
        lists->hooks = *DDS_Interpreter_get_program_hooksI();
        lists->hooksSet = true;
    }
    return lists;
}

DDS_Boolean DDS_TypeCodeFactory_set_program_hooksI(DDS_TypeCodeFactory *self, const DDS_TypeCodeFactoryProgramHooks *hooks)
{
    Lists *lists = listsOf(self);
    if (lists == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    Guard guard(self, false, "DDS_TypeCodeFactory_set_program_hooksI");
    if (!guard.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    // initialize and assert_programs are called without a null test, so a table lacking either
    // counts as no hooks at all; compliance_mask and finalize are optional. Passing null switches
    // the hooks off and still returns true, and new programs cannot be made until hooks are set
    // again.
    lists->hooksSet = hooks != nullptr && hooks->initialize != nullptr && hooks->assert_programs != nullptr;
    lists->hooks = lists->hooksSet ? *hooks : DDS_TypeCodeFactoryProgramHooks{};
    return DDS_BOOLEAN_TRUE;
}

// Returns the entry for hash, creator and optimization level with one more reference, to be given
// back through DDS_TypeCodeFactory_remove_tc_from_global_list. The entry holds what create
// returned for typeCode. create and destroy matter only to the call that makes the entry; an
// existing one keeps the destroy function it was made with.
DDS_TypeCodeFactoryTypeCodeData *DDS_TypeCodeFactory_assert_tc_in_global_list(
        DDS_TypeCodeFactory *self, DDS_Boolean *alreadyExisted, DDS_Octet creatorId, DDS_Long optimizationLevel,
        const DDS_TypeCodeFactoryHash *key, const DDS_TypeCode *typeCode, DDS_TypeCodeFactoryCreateTcFunction create,
        DDS_TypeCodeFactoryDestroyTcFunction destroy)
{
    const char *const function = __func__;
    if (alreadyExisted != nullptr) {
        *alreadyExisted = DDS_BOOLEAN_FALSE;
    }
    Lists *lists = listsOf(self);
    if (lists == nullptr || typeCode == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, lists == nullptr ? "self" : "type_code");
        return nullptr;
    }
    Guard guard(self, false, function);
    if (!guard.ok()) {
        return nullptr;
    }
    TcEntry probe{};
    if (key != nullptr) {
        std::memcpy(probe.hash, key->value, sizeof probe.hash);
        probe.hash_length = key->length;
        probe.hash_flag = key->flag;
    } else {
        if (lists->typeObjects == nullptr) {
            lists->typeObjects = VOXCdrTypeObjectFactory_new(-1, -1, 0, 0, nullptr);
        }
        VOXCdrTypeObject *to =
                lists->typeObjects != nullptr
                        ? VOXCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(lists->typeObjects, typeCode, probe.hash)
                        : nullptr;
        if (to == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "typeObject");
            return nullptr;
        }
        // The type object was needed only for the hash left in probe.hash, so it is given back
        // before the list is searched.
        if (!VOXCdrTypeObjectFactory_deleteTypeObject(lists->typeObjects, to)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_DESTRUCTION_FAILURE_s, "typeObject");
            return nullptr;
        }
        // Length and flag bit 0 are part of the key, so a key passed in by a caller matches a hash
        // computed here only with length 16 and that bit set.
        probe.hash_length = 16;
        probe.hash_flag = 1;
    }
    probe.creator_id = creatorId;
    probe.optimization_level = optimizationLevel;
    probe.destroy = destroy != nullptr ? destroy : DDS_TypeCodeFactory_destroy_tc;
    auto found = lists->typeCodes.find(&probe);
    if (found != lists->typeCodes.end()) {
        ++(*found)->ref_count;
        if (alreadyExisted != nullptr) {
            *alreadyExisted = DDS_BOOLEAN_TRUE;
        }
        traceTc(*found, "assert existing");
        return *found;
    }
    TcEntry *e = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&e, TcEntry)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_GET_FAILURE_s, "tcData");
        return nullptr;
    }
    *e = probe;
    e->ref_count = 1;
    try {
        lists->typeCodes.insert(e);
    } catch (...) {
        VOXOsapiHeap_freeStructure(e);
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ASSERT_FAILURE_s, "tcData");
        return nullptr;
    }
    lists->typeCodeCount.fetch_add(1, std::memory_order_relaxed);
    traceTc(e, "assert new");
    // type_code is outside the key, so it can be filled in after the insert. On a null result the
    // entry is taken out and freed without being finalized, because there is no type code to
    // destroy.
    e->type_code = (create != nullptr ? create : DDS_TypeCodeFactory_create_tc)(typeCode, optimizationLevel);
    if (e->type_code == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_CREATION_FAILURE_s, "typecode");
        lists->typeCodes.erase(e);
        lists->typeCodeCount.fetch_sub(1, std::memory_order_relaxed);
        VOXOsapiHeap_freeStructure(e);
        return nullptr;
    }
    return e;
}

void DDS_TypeCodeFactory_remove_tc_from_global_list(DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeData *entry)
{
    const char *const function = __func__;
    Lists *lists = listsOf(self);
    if (lists == nullptr || entry == nullptr) {
        return;
    }
    Guard guard(self, false, function);
    if (!guard.ok()) {
        return;
    }
    // The lookup goes by key and reads entry itself, so entry must still be alive. Call this once
    // for each successful assert.
    auto found = lists->typeCodes.find(entry);
    if (found == lists->typeCodes.end()) {
        return;
    }
    TcEntry *e = *found;
    --e->ref_count;
    traceTc(e, "removing");
    // The last reference also ends the programs that have this type code as their top, whatever
    // their own counts.
    if (e->ref_count <= 0) {
        DDS_TypeCodeFactory_remove_type_code_from_list(*lists, found);
    }
}

DDS_UnsignedLong DDS_TypeCodeFactory_get_global_list_typecode_count(DDS_TypeCodeFactory *self)
{
    Lists *lists = listsOf(self);
    // A relaxed load is enough for a lone number that guards no other data; it may be outdated by
    // the time the caller uses it.
    return lists != nullptr ? lists->typeCodeCount.load(std::memory_order_relaxed) : 0;
}

DDS_UnsignedLong DDS_TypeCodeFactory_get_global_list_program_count(DDS_TypeCodeFactory *self)
{
    Lists *lists = listsOf(self);
    return lists != nullptr ? lists->programCount.load(std::memory_order_relaxed) : 0;
}

DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_programs_in_global_list_w_lock(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *typeCode, const DDS_TypeCodeProgramsGenProperty *property,
        DDS_UnsignedLong kinds, DDS_Boolean lockHeld)
{
    // A nonzero lockHeld is the caller's promise that it holds the factory mutex; nothing here
    // checks it.
    return DDS_TypeCodeFactory_assert_programs_w_parameters(self, typeCode, property, kinds, nullptr, lockHeld != 0,
                          "DDS_TypeCodeFactory_assert_programs_in_global_list");
}

DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_programs_in_global_list(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *typeCode, const DDS_TypeCodeProgramsGenProperty *property,
        DDS_UnsignedLong kinds)
{
    return DDS_TypeCodeFactory_assert_programs_in_global_list_w_lock(self, typeCode, property, kinds, DDS_BOOLEAN_FALSE);
}

DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_bound_programs_in_global_list_w_lock(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *typeCode, DDS_TypeCodeFactoryTypeCodeProgramsData *bound,
        DDS_Boolean lockHeld)
{
    // Tested here because the shared function takes a null bound as a request for unbound programs
    // and would report the missing property instead.
    if (bound == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE,
                         DDS_LOG_BAD_PARAMETER_s, "bound");
        return nullptr;
    }
    return DDS_TypeCodeFactory_assert_programs_w_parameters(self, typeCode, nullptr, 0, bound, lockHeld != 0,
                          "DDS_TypeCodeFactory_assert_bound_programs_in_global_list");
}

DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_bound_programs_in_global_list(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *typeCode, DDS_TypeCodeFactoryTypeCodeProgramsData *bound)
{
    return DDS_TypeCodeFactory_assert_bound_programs_in_global_list_w_lock(self, typeCode, bound, DDS_BOOLEAN_FALSE);
}

void DDS_TypeCodeFactory_remove_programs_from_global_list_w_lock(DDS_TypeCodeFactory *self,
                                                                 DDS_TypeCodeFactoryTypeCodeProgramsData *entry,
                                                                 DDS_Boolean lockHeld)
{
    Lists *lists = listsOf(self);
    if (lists == nullptr || entry == nullptr) {
        return;
    }
    Guard guard(self, lockHeld != 0, "DDS_TypeCodeFactory_remove_programs_from_global_list");
    if (!guard.ok()) {
        return;
    }
    ProgEntry probe{};
    probe.programs = entry->programs;
    probe.compliance_mask = complianceMask(*lists);
    auto found = lists->programs.find(&probe);
    if (found == lists->programs.end()) {
        return;
    }
    ProgEntry *e = *found;
    --e->ref_count;
    traceProgram(e, "removing");
    if (e->ref_count > 0) {
        return;
    }
    // An entry that is its own top takes along the programs bound to it under the same property,
    // even those with references left. A bound entry leaves alone.
    if (e->programs.top_level_type_code == e->programs.type_code) {
        // Copied because the group removal frees e while it still compares against the property.
        DDS_TypeCodeProgramsGenProperty property = e->programs.gen_property;
        DDS_TypeCodeFactory_finalize_programs_group(*lists, e->programs.type_code, &property);
    } else {
        DDS_TypeCodeFactory_remove_programs_from_list(*lists, found, "finalizing");
    }
}

void DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory *self,
                                                          DDS_TypeCodeFactoryTypeCodeProgramsData *entry)
{
    DDS_TypeCodeFactory_remove_programs_from_global_list_w_lock(self, entry, DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_TypeCodeFactory_expand_programs_in_global_list(DDS_TypeCodeFactory *self,
                                                               DDS_TypeCodeFactoryTypeCodeProgramsData *entry,
                                                               DDS_UnsignedLong kinds)
{
    const char *const function = __func__;
    Lists *lists = listsOf(self);
    if (lists == nullptr || entry == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    Guard guard(self, false, function);
    if (!guard.ok()) {
        return DDS_BOOLEAN_FALSE;
    }
    // Works on entry directly, with no lookup and no new reference, so the caller must hold a
    // reference of its own during the call. The entry may be shared, so other holders see the
    // change too.
    if (!lists->hooksSet || !lists->hooks.assert_programs(&entry->programs, kinds)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ASSERT_FAILURE_s, "programs");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Covers all properties and ignores reference counts. Only entries with typeCode as their
// top-level type code go; one that has it merely as type_code under another top stays.
void DDS_TypeCodeFactory_finalize_type_code_programs_from_global_list(DDS_TypeCodeFactory *self,
                                                                      const DDS_TypeCode *typeCode)
{
    Lists *lists = listsOf(self);
    if (lists == nullptr || typeCode == nullptr) {
        return;
    }
    Guard guard(self, false, "DDS_TypeCodeFactory_finalize_type_code_programs_from_global_list");
    if (guard.ok()) {
        DDS_TypeCodeFactory_finalize_programs_group(*lists, typeCode, nullptr);
    }
}

// Takes no mutex, so the caller must make sure that no other thread uses the lists, the lock-free
// count getters included. Afterwards _tcList is null, and the getters return 0.
void DDS_TypeCodeFactory_finalize_global_listsI(DDS_TypeCodeFactory *self)
{
    Lists *lists = listsOf(self);
    if (lists == nullptr) {
        return;
    }
    // Programs go before type codes because they refer to them by pointer. The loop starts from
    // begin() each time, as the removal invalidates the iterator it was given.
    while (!lists->programs.empty()) {
        DDS_TypeCodeFactory_remove_programs_from_list(*lists, lists->programs.begin(), "finalizing");
    }
    while (!lists->typeCodes.empty()) {
        DDS_TypeCodeFactory_remove_type_code_from_list(*lists, lists->typeCodes.begin());
    }
    VOXCdrTypeObjectFactory_delete(lists->typeObjects);
    delete lists;
    self->_tcList = nullptr;
}

}  // extern "C"
