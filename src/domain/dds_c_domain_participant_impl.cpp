/* The participant's worker, factory and callback-legality services, over the process globals. */
#include "domain/dds_c_domain_participant_impl.h"

#include "domain/dds_c_domain_participant_factory_impl.h"
#include "common/dds_c_domain_participant_globals.h"
#include "domain/dds_c_entity_impl.h"

namespace {

// Passes the participant's worker, callback-record and legality calls to the one process-wide
// globals instance, so these services are not kept per participant. The worker and callback-record
// calls ignore their participant argument. The participant matters only when its factory is looked
// up or its own exclusive area is chosen for a legality test, and both are read through its entity
// head.
DDS_DomainParticipantGlobals *globals()
{
    return DDS_DomainParticipantGlobals_get_instanceI();
}

DDS_Entity *head(DDS_DomainParticipant *participant)
{
    // Valid only while the participant record begins with its entity head; a field placed ahead of
    // it would make the _factory and _ea reads hit the wrong memory.
    return reinterpret_cast<DDS_Entity *>(participant);
}

}  // namespace

extern "C" {

struct ZIZOWorker *DDS_DomainParticipant_get_workerI(DDS_DomainParticipant *)
{
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(globals());
}

struct ZIZOWorker *DDS_DomainParticipant_create_worker_with_nameI(DDS_DomainParticipant *, const char *name)
{
    return DDS_DomainParticipantGlobals_create_worker_per_thread_with_nameI(globals(), name);
}

DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factoryI(DDS_DomainParticipant *self)
{
    // The null test comes before the head is read, so a null participant and one with no recorded
    // factory both end at the singleton.
    DDS_DomainParticipantFactory *factory = self != nullptr ? head(self)->_factory : nullptr;
    return factory != nullptr ? factory : DDS_DomainParticipantFactory_get_instance();
}

DDS_Boolean DDS_DomainParticipant_is_operation_legalI(DDS_DomainParticipant *self, struct ZIZOExclusiveArea *ea,
                                                      DDS_Boolean use_table_area, DDS_Entity *entity,
                                                      struct ZIZOWorker *worker, DDS_Boolean log)
{
    // With a null participant the flag has no effect and the caller's own area is tested.
    if (use_table_area && self != nullptr) {
        ea = head(self)->_ea;
    }
    return DDS_DomainParticipantGlobals_is_operation_legalI(globals(), ea, entity, worker, log);
}

DDS_Boolean DDS_DomainParticipant_set_callback_infoI(DDS_DomainParticipant *, DDS_Entity *entity,
                                                     struct ZIZOExclusiveArea *ea, DDS_StatusMask status_kind,
                                                     DDS_Boolean restricted, struct ZIZOWorker *worker)
{
    return DDS_DomainParticipantGlobals_set_callback_infoI(globals(), entity, ea, status_kind, restricted, worker);
}

DDS_Boolean DDS_DomainParticipant_clear_callback_infoI(DDS_DomainParticipant *, struct ZIZOWorker *worker)
{
    return DDS_DomainParticipantGlobals_clear_callback_infoI(globals(), worker);
}

}  // extern "C"
