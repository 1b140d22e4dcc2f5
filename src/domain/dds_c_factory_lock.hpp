/* The factory mutex as a scope guard, and running an operation under it once the QoS profiles are
 * loaded: shared by the factory's profile, catalogue and XML operations. */
#ifndef REDEVADI_DOMAIN_FACTORY_LOCK_HPP
#define REDEVADI_DOMAIN_FACTORY_LOCK_HPP

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_record.h"

namespace {

class FactoryLock {
public:
    explicit FactoryLock(DDS_DomainParticipantFactory *factory)
        : factory_(factory), locked_(DDS_DomainParticipantFactory_lockI(factory) == 0)
    {
    }
    ~FactoryLock() { unlock(); }
    FactoryLock(const FactoryLock &) = delete;
    FactoryLock &operator=(const FactoryLock &) = delete;
    bool locked() const { return locked_; }
    /* false when the give failed (logged by the factory). */
    bool unlock()
    {
        if (!locked_) {
            return true;
        }
        locked_ = false;
        return DDS_DomainParticipantFactory_unlockI(factory_) == 0;
    }

private:
    DDS_DomainParticipantFactory *factory_;
    bool locked_;
};

/* Runs `operation` under the factory mutex once the QoS profiles are loaded (they are loaded on
 * first need); ERROR (logged) when loading or locking fails. */
template <typename Operation>
DDS_ReturnCode_t withLoadedProfiles(DDS_DomainParticipantFactory *self, Operation &&operation)
{
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = operation();
    if (!lock.unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
    }
    return result;
}

}  // namespace

#endif
