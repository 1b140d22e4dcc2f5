/* Type supports registered at the factory: type names with the application's function that
 * registers each type with a participant, kept in the factory's XML plug-in as user proxy type
 * supports that serve every participant made from an XML configuration. */
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_factory_profiles.h"

extern "C" {

// Registers one type while holding the factory lock and returns what the XML plug-in's
// add_user_type reports. A null self, function or name is refused before the lock is taken.
DDS_ReturnCode_t DDS_DomainParticipantFactory_register_type_supportI(
        DDS_DomainParticipantFactory *self, DDS_DomainParticipantFactory_RegisterTypeFunction register_type_fcn,
        const char *type_name)
{
    if (self == nullptr || register_type_fcn == nullptr || type_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : register_type_fcn == nullptr ? "register_type_fcn" : "type_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Nothing has been added when locking fails, so the caller may try again.
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    // The result is held back until the lock is released, so a refused registration does not leave
    // the factory locked.
    const DDS_ReturnCode_t result =
            DDS_DomainParticipantFactory_get_profile_supportI()->add_user_type(self->xmlPlugin, register_type_fcn, type_name);
    // A failed unlock takes precedence over the result of the registration.
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

// Public entry: delegates to the internal function and adds a second log message carrying the type
// name. The return code is passed on unchanged.
DDS_ReturnCode_t DDS_DomainParticipantFactory_register_type_support(
        DDS_DomainParticipantFactory *self, DDS_DomainParticipantFactory_RegisterTypeFunction register_type_fcn,
        const char *type_name)
{
    const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_register_type_supportI(self, register_type_fcn,
                                                                                       type_name);
    if (result != DDS_RETCODE_OK) {
        // The name may be the very argument that was refused, hence the substitute text for null.
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_ss, "Register type support with name: ",
                         type_name != nullptr ? type_name : "(null)");
    }
    return result;
}

// Returns the plug-in's answer for the name. Null also stands for a null argument, a factory
// without a plug-in and a failed lock, and none of these is logged here.
DDS_DomainParticipantFactory_RegisterTypeFunction DDS_DomainParticipantFactory_find_type_supportI(
        DDS_DomainParticipantFactory *self, const char *type_name)
{
    if (self == nullptr || type_name == nullptr || self->xmlPlugin == nullptr) {
        return nullptr;
    }
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        return nullptr;
    }
    DDS_DomainParticipantFactory_RegisterTypeFunction function =
            DDS_DomainParticipantFactory_get_profile_supportI()->find_user_type(self->xmlPlugin, type_name);
    DDS_DomainParticipantFactory_unlockI(self);
    return function;
}

// Takes no lock itself and needs a non-null self. A factory without a plug-in has nothing to
// remove.
void DDS_DomainParticipantFactory_clear_type_supportsI(DDS_DomainParticipantFactory *self)
{
    if (self->xmlPlugin != nullptr) {
        DDS_DomainParticipantFactory_get_profile_supportI()->remove_user_types(self->xmlPlugin);
    }
}

}  // extern "C"
