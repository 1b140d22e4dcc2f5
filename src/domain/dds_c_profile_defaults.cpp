/*
 * Keeps default library and profile names, and profile references, in string slots owned by the
 * caller. The operations that set a default or bind a profile load the profiles first, then take
 * the factory mutex, look the names up and store copies while still holding it. Clearing a default
 * skips the load and the lookup but still needs the mutex. Names are copied before the old ones
 * are freed, so a failed operation leaves the stored names as they were. Failures are logged under
 * the function name and submodule that the caller passes in.
 */
#include "domain/dds_c_profile_defaults.hpp"

#include <initializer_list>

#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_factory_profiles.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"

namespace redevadi::domain {

// A null factory is never locked and gives locked() false, just like a failed lock, so callers
// need one test for both. Nothing is logged here.
FactoryMutex::FactoryMutex(DDS_DomainParticipantFactory *factory, const char *function, DDS_UnsignedLong submodule)
    : factory_(factory),
      function_(function),
      submodule_(submodule),
      locked_(factory != nullptr && DDS_DomainParticipantFactory_lockI(factory) == 0)
{
}

// The result is dropped here; a caller that must react to a failed unlock calls release() itself
// beforehand, as applyProfile does.
FactoryMutex::~FactoryMutex()
{
    release();
}

bool FactoryMutex::release()
{
    if (!locked_) {
        return true;
    }
    // Cleared before the unlock is tried, so a failed unlock is reported once and the destructor
    // does not try again. Later calls return true.
    locked_ = false;
    if (DDS_DomainParticipantFactory_unlockI(factory_) != 0) {
        DDSLog_exceptionFor(function_, submodule_, VOX_LOG_ANY_FAILURE_s, "unlock factory");
        return false;
    }
    return true;
}

// The copy is made before the old string is freed, so value may be the slot's own string. Clearing
// with NULL cannot fail.
bool replaceName(char **slot, const char *value)
{
    char *copy = nullptr;
    if (value != nullptr && (copy = DDS_String_dup(value)) == nullptr) {
        return false;
    }
    DDS_String_free(*slot);
    *slot = copy;
    return true;
}

DefaultNames participantDefaultNames(DDS_DomainParticipant *participant)
{
    // The order follows DefaultNames. The third name is the library that goes with the default
    // profile, which may differ from the default library in the first.
    return {DDS_DomainParticipant_get_default_library(participant), DDS_DomainParticipant_get_default_profile(participant),
            DDS_DomainParticipant_get_default_profile_library(participant)};
}

DDS_QosProvider *providerOf(DDS_DomainParticipantFactory *factory)
{
    return factory != nullptr ? factory->qosProvider : nullptr;
}

// NULL stands for a factory without a provider as well as for an unknown profile, and callers
// report both as not found. The callers hold the factory mutex around this lookup.
DDS_XMLObject *lookupProfile(DDS_DomainParticipantFactory *factory, const char *library, const char *profile)
{
    DDS_QosProvider *provider = providerOf(factory);
    return provider != nullptr ? DDS_DomainParticipantFactory_get_profile_supportI()->lookup_object(provider, library, profile)
                               : nullptr;
}

DDS_XMLObject *lookupLibrary(DDS_DomainParticipantFactory *factory, const char *library)
{
    DDS_QosProvider *provider = providerOf(factory);
    return provider != nullptr ? DDS_DomainParticipantFactory_get_profile_supportI()->lookup_library(provider, library)
                               : nullptr;
}

// A null factory passes as OK here; the FactoryMutex that callers take next is what turns it into
// an error. Callers run this before they hold the mutex.
DDS_ReturnCode_t loadProfiles(const char *function, DDS_UnsignedLong submodule, DDS_DomainParticipantFactory *factory)
{
    if (factory != nullptr &&
        DDS_DomainParticipantFactory_load_profilesI(factory, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_LOAD_PROFILE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t resolveNames(const char *function, DDS_UnsignedLong submodule, const DefaultNames &defaults,
                              const char **library, const char **profile)
{
    // With defaults P and PL for the profile and its library, a call giving library L and no
    // profile resolves to PL and P. If PL is NULL, the next step still tries the default library.
    if (*profile == nullptr) {
        *profile = defaults.profile;
        *library = defaults.profileLibrary;
        if (*profile == nullptr) {
            DDSLog_exceptionFor(function, submodule, DDS_LOG_NOT_FOUND_s, "profile");
            return DDS_RETCODE_ERROR;
        }
    }
    if (*library == nullptr) {
        *library = defaults.library;
        if (*library == nullptr) {
            DDSLog_exceptionFor(function, submodule, DDS_LOG_NOT_FOUND_s, "library");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// The slot changes only after the library has been found under the mutex, so an unknown name keeps
// the previous default.
DDS_ReturnCode_t setDefaultLibrary(const char *function, DDS_UnsignedLong submodule,
                                   DDS_DomainParticipantFactory *factory, char **slot, const char *library)
{
    if (library != nullptr && loadProfiles(function, submodule, factory) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    FactoryMutex mutex(factory, function, submodule);
    if (!mutex.locked()) {
        DDSLog_exceptionFor(function, submodule, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    if (library == nullptr) {
        // The result can be ignored because clearing makes no copy that could fail.
        replaceName(slot, nullptr);
        return DDS_RETCODE_OK;
    }
    if (lookupLibrary(factory, library) == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_LIBRARY_NOT_FOUND_s, library);
        return DDS_RETCODE_ERROR;
    }
    if (!replaceName(slot, library)) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_OUT_OF_RESOURCES_s, "library name");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

namespace {

/* Stores copies of both names, made before anything is freed (the names may be the slots' own). */
DDS_ReturnCode_t storePair(const char *function, DDS_UnsignedLong submodule, char **librarySlot, char **profileSlot,
                           const char *library, const char *profile)
{
    char *libraryCopy = DDS_String_dup(library);
    // The second copy is skipped when the first failed, so a NULL profileCopy covers both cases
    // and libraryCopy tells the log which one it was.
    char *profileCopy = libraryCopy != nullptr ? DDS_String_dup(profile) : nullptr;
    if (profileCopy == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_OUT_OF_RESOURCES_s,
                            libraryCopy == nullptr ? "library name" : "profile name");
        DDS_String_free(libraryCopy);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Nothing below can fail, so the two slots change together or not at all.
    DDS_String_free(*librarySlot);
    *librarySlot = libraryCopy;
    DDS_String_free(*profileSlot);
    *profileSlot = profileCopy;
    return DDS_RETCODE_OK;
}

}  // namespace

DDS_ReturnCode_t setDefaultProfile(const char *function, DDS_UnsignedLong submodule,
                                   DDS_DomainParticipantFactory *factory, const NameSlots &slots,
                                   const char *defaultLibrary, const char *library, const char *profile)
{
    if (profile != nullptr && loadProfiles(function, submodule, factory) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    FactoryMutex mutex(factory, function, submodule);
    if (!mutex.locked()) {
        DDSLog_exceptionFor(function, submodule, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    // Both halves of the pair are cleared, while the separate default library in slots.library is
    // kept.
    if (profile == nullptr) {
        replaceName(slots.profileLibrary, nullptr);
        replaceName(slots.profile, nullptr);
        return DDS_RETCODE_OK;
    }
    if (library == nullptr) {
        library = defaultLibrary;
        if (library == nullptr) {
            DDSLog_exceptionFor(function, submodule, DDS_LOG_NOT_FOUND_s, "library");
            return DDS_RETCODE_ERROR;
        }
    }
    if (lookupProfile(factory, library, profile) == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_PROFILE_NOT_FOUND_ss, library, profile);
        return DDS_RETCODE_ERROR;
    }
    // The library goes into the profileLibrary slot, so setting a default profile does not change
    // the default library.
    return storePair(function, submodule, slots.profileLibrary, slots.profile, library, profile);
}

DDS_ReturnCode_t bindProfile(const char *function, DDS_UnsignedLong submodule, DDS_DomainParticipantFactory *factory,
                             const DefaultNames &defaults, const ProfileRef &ref, const char *library,
                             const char *profile)
{
    if (loadProfiles(function, submodule, factory) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    FactoryMutex mutex(factory, function, submodule);
    if (!mutex.locked()) {
        DDSLog_exceptionFor(function, submodule, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    // library and profile are this function's own parameters, so resolving them leaves the
    // caller's pointers alone.
    DDS_ReturnCode_t result = resolveNames(function, submodule, defaults, &library, &profile);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (lookupProfile(factory, library, profile) == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_PROFILE_NOT_FOUND_ss, library, profile);
        return DDS_RETCODE_ERROR;
    }
    result = storePair(function, submodule, ref.library, ref.profile, library, profile);
    // When any step fails, the flag and both names keep their earlier values, so an existing
    // binding survives a failed rebind.
    if (result == DDS_RETCODE_OK) {
        *ref.fromProfile = DDS_BOOLEAN_TRUE;
    }
    return result;
}

// Takes no mutex and does no lookup; the names are copied as given. The flag is cleared first, so
// a failed copy leaves the new reference unbound, unlike bindProfile, which keeps the old state.
DDS_ReturnCode_t copyProfileRef(const char *function, DDS_UnsignedLong submodule, const ProfileRef &to,
                                DDS_Boolean fromProfile, const char *library, const char *profile)
{
    *to.fromProfile = DDS_BOOLEAN_FALSE;
    // An unbound source leaves the name slots untouched; only the flag marks the reference as
    // unbound.
    if (!fromProfile) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t result = storePair(function, submodule, to.library, to.profile, library, profile);
    if (result == DDS_RETCODE_OK) {
        *to.fromProfile = DDS_BOOLEAN_TRUE;
    }
    return result;
}

// Each slot is set to NULL after its string is freed, so a second call frees nothing twice and the
// owner's names read as unset.
void finalizeNames(const NameSlots &slots, const ProfileRef &ref)
{
    for (char **slot : {slots.library, slots.profile, slots.profileLibrary, ref.library, ref.profile}) {
        if (slot != nullptr) {
            DDS_String_free(*slot);
            *slot = nullptr;
        }
    }
    if (ref.fromProfile != nullptr) {
        *ref.fromProfile = DDS_BOOLEAN_FALSE;
    }
}

}  // namespace redevadi::domain
