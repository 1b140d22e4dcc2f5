/* Small steps the publication records share: where the application's user object sits behind a
 * record in a core user-object area, the mask check of the writer's listener callbacks, and the
 * checks before a publisher's or writer's control operation. */
#ifndef redevadi_publication_dds_c_publication_support_h
#define redevadi_publication_dds_c_publication_support_h

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/qos/dds_c_qos_user_object.h"

#include <cstddef>
#include <cstdint>

/* The total size the core reserves for a record of record_size with the application's object
 * behind it, and its alignment (see DDS_UserObjectSettings_calculate_total_sizeI). */
inline DDS_Long DDS_PublicationUserObject_total_sizeI(const struct DDS_UserObjectSettings_t *settings,
                                                      DDS_Long record_size)
{
    return DDS_UserObjectSettings_calculate_total_sizeI(settings, record_size);
}

inline DDS_Long DDS_PublicationUserObject_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_alignmentI(settings);
}

/* The application's object behind the record: at the record's size rounded up to the settings'
 * alignment; NULL when the settings give it no size. */
inline void *DDS_PublicationUserObject_addressI(void *record, DDS_Long record_size,
                                               const struct DDS_UserObjectSettings_t *settings)
{
    if (record == nullptr || settings == nullptr || settings->size < 1) {
        return nullptr;
    }
    const std::size_t alignment = settings->alignment > 0 ? static_cast<std::size_t>(settings->alignment) : 1;
    const std::size_t offset = (static_cast<std::size_t>(record_size) + alignment - 1) / alignment * alignment;
    return static_cast<char *>(record) + offset;
}

namespace redevadi::publication {

/* The checks a publisher's or writer's control operation `fn` makes, in order: the entity, this
 * thread's worker (set in *worker), enabled (`isEnabled`), legal on this thread. DDS_RETCODE_OK
 * lets the operation go on. */
template <typename Entity>
DDS_ReturnCode_t controlPrecheck(const char *fn, Entity *self, DDS_Boolean (*isEnabled)(DDS_Entity *),
                                 ZIZOWorker **worker)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (*worker == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    if (!isEnabled(&self->entity)) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, *worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

}  // namespace redevadi::publication

#endif
