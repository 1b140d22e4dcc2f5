/* The participant's exclusive areas: made first and destroyed last, so every other component may
 * hold them for its whole life. With use_shared_exclusive_area one area (the table area) stands
 * for all of them. */
#include "domain/dds_c_domain_participant_record.h"

#include <cstring>

#include "common/dds_log.h"
#include "zizo/zizo_area_levels.h"
#include "zizo/zizo_worker.h"

namespace {

// Clears the slot whether or not anything is destroyed, so a second call on the same slot finds
// null and does nothing. An area equal to table is a borrowed pointer and is left for the table
// slot's own call; passing nullptr as table switches that test off.
void destroyArea(ZIZOWorkerFactory *factory, ZIZOExclusiveArea **slot, const ZIZOExclusiveArea *table)
{
    ZIZOExclusiveArea *ea = *slot;
    *slot = nullptr;
    if (ea != nullptr && ea != table && factory != nullptr) {
        ZIZOWorkerFactory_destroyExclusiveArea(factory, ea);
    }
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DomainParticipantConcurrency_initialize(DDS_DomainParticipantConcurrency *self,
                                                             ZIZOWorkerFactory *worker_factory,
                                                             const DDS_ExclusiveAreaQosPolicy *policy)
{
    // Zeroing first lets finalize run after a failure part way through, because slots not yet
    // filled read as null. Areas from an earlier initialize would be forgotten here, so finalize
    // has to come first.
    std::memset(self, 0, sizeof(*self));
    self->use_shared_exclusive_area = policy->use_shared_exclusive_area;
    self->publisher_level = ZIZO_EA_LEVEL_PUBLISHER;
    self->subscriber_level = ZIZO_EA_LEVEL_SUBSCRIBER;
    // Keeps the level as the caller gave it, automatic included, so that get_qos returns it
    // unchanged and set_qos compares like with like. The level actually used for the table area is
    // worked out separately below.
    self->level = policy->level;

    struct Area {
        ZIZOExclusiveArea **slot;
        DDS_Long level;
        const char *name;
    };
    const DDS_Long tableLevel = policy->level == ZIZO_EA_LEVEL_AUTO ? ZIZO_EA_LEVEL_PARTICIPANT_TABLE : policy->level;
    const Area table {&self->table_ea, tableLevel, ZIZO_EA_NAME_PARTICIPANT_TABLE};
    const Area others[] = {
        {&self->record_ea, ZIZO_EA_LEVEL_PARTICIPANT_RECORD, ZIZO_EA_NAME_PARTICIPANT_RECORD},
        {&self->remote_ea, ZIZO_EA_LEVEL_REMOTE_ENDPOINT, ZIZO_EA_NAME_REMOTE_ENDPOINT},
        {&self->blocking_ea, ZIZO_EA_LEVEL_BLOCKING, ZIZO_EA_NAME_BLOCKING},
        {&self->transport_eas[2], ZIZO_EA_LEVEL_NETIO_RECEIVER, ZIZO_EA_NAME_NETIO_RECEIVER},
        {&self->database_ea, ZIZO_EA_LEVEL_DATABASE, ZIZO_EA_NAME_DATABASE},
    };
    *table.slot = worker_factory != nullptr
                          ? ZIZOWorkerFactory_createExclusiveAreaEx(worker_factory, table.level, table.name)
                          : nullptr;
    if (*table.slot == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, table.name);
        DDS_DomainParticipantConcurrency_finalize(self, worker_factory);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // These two entries borrow the table area in both modes, which is why finalize passes only
    // entry 2 of the array to destroyArea.
    self->transport_eas[0] = self->table_ea;
    self->transport_eas[1] = self->table_ea;
    for (const Area &area : others) {
        // In shared mode the slot becomes an alias of the table area and nothing is created, so
        // the one area at tableLevel serves for all and the levels listed in others go unused.
        if (self->use_shared_exclusive_area) {
            *area.slot = self->table_ea;
            continue;
        }
        *area.slot = ZIZOWorkerFactory_createExclusiveAreaEx(worker_factory, area.level, area.name);
        if (*area.slot == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, area.name);
            DDS_DomainParticipantConcurrency_finalize(self, worker_factory);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    return DDS_RETCODE_OK;
}

// Works on a fully or partly built component, which is how initialize undoes its own failures. In
// shared mode five slots are merely cleared and one area is destroyed; otherwise each slot
// destroys its own area.
DDS_ReturnCode_t DDS_DomainParticipantConcurrency_finalize(DDS_DomainParticipantConcurrency *self,
                                                           ZIZOWorkerFactory *worker_factory)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    // Copied before any slot is cleared, since destroyArea recognises aliases by this pointer.
    const ZIZOExclusiveArea *table = self->table_ea;
    destroyArea(worker_factory, &self->database_ea, table);
    destroyArea(worker_factory, &self->blocking_ea, table);
    destroyArea(worker_factory, &self->transport_eas[2], table);
    destroyArea(worker_factory, &self->remote_ea, table);
    destroyArea(worker_factory, &self->record_ea, table);
    // The table area goes last, with nullptr as the comparison value, or the alias test would skip
    // it too.
    destroyArea(worker_factory, &self->table_ea, nullptr);
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantConcurrency_get_qos(const DDS_DomainParticipantConcurrency *self,
                                              DDS_ExclusiveAreaQosPolicy *policy)
{
    policy->use_shared_exclusive_area = self->use_shared_exclusive_area;
    policy->level = self->level;
}

// Changes nothing: it reports whether the policy matches the one given to initialize. Both fields
// are checked before returning, so one call can log two differences.
DDS_ReturnCode_t DDS_DomainParticipantConcurrency_set_qos(const DDS_DomainParticipantConcurrency *self,
                                                          const DDS_ExclusiveAreaQosPolicy *policy)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Compared as truth values, so 1 and 2 count as the same setting.
    if ((policy->use_shared_exclusive_area != 0) != (self->use_shared_exclusive_area != 0)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "use_shared_exclusive_area");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (policy->level != self->level) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "level");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    }
    return result;
}

}  // extern "C"
