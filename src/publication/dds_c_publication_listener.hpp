/* Installing a writer's or a publisher's listener: the same steps for both, with the entity's own
 * core call. */
#ifndef redevadi_publication_dds_c_publication_listener_hpp
#define redevadi_publication_dds_c_publication_listener_hpp

#include <cstring>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "redevadi/domain/dds_c_entity.h"

namespace dds::publication {

/* Under the participant's legality rule and the entity's lock, with the factory's hooks around it:
 * `core(given, mask)` installs the core's table (`given`: the caller gave a listener) and returns
 * a failure's return code, else OK; only then is the working listener (the caller's, or as the
 * before hook left it) stored. Once the lock is given back and the call succeeded, `wait` waits
 * for the old listener's calls to end (a call takes the lock to read the listener), after which
 * its data is the caller's again. */
template <typename Entity, typename Listener, typename Core, typename Wait>
DDS_ReturnCode_t setListener(Entity *self, hooks::Group group, const Listener *listener, DDS_StatusMask mask,
                             const Listener &noop, ZIZOWorker *worker, Core &&core, Wait &&wait)
{
    DDS_DomainParticipant *participant = self->entity._participant;
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity._ea, DDS_BOOLEAN_FALSE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    const bool given = listener != nullptr;
    const DDS_ReturnCode_t result = hooks::setListener(
            hooks::of(participant), group, self, listener, mask, noop,
            [&](const Listener *working, DDS_StatusMask workingMask) {
                const DDS_ReturnCode_t installed = core(given, workingMask);
                if (installed != DDS_RETCODE_OK) {
                    return installed;
                }
                if (working != nullptr) {
                    self->listener = *working;
                } else {
                    std::memset(&self->listener, 0, sizeof(self->listener));
                }
                return DDS_RETCODE_OK;
            });
    if (DDS_Entity_unlock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    if (result == DDS_RETCODE_OK) {
        wait();
    }
    return result;
}

}  // namespace dds::publication

#endif
