/* What the entity head needs of the domain participant: the calling thread's worker, the factory
 * and the callback records and legality test, all reached through the process globals. A
 * participant record begins with its entity head, whose exclusive area is the participant's table
 * area. */
#ifndef redevadi_domain_dds_c_domain_participant_impl_h
#define redevadi_domain_dds_c_domain_participant_impl_h

#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/domain/dds_c_entity.h"

struct ZIZOWorker;
struct ZIZOExclusiveArea;

DDS_EXTERN_C_BEGIN

DDSCDllExport struct ZIZOWorker *DDS_DomainParticipant_get_workerI(DDS_DomainParticipant *self);
DDSCDllExport struct ZIZOWorker *DDS_DomainParticipant_create_worker_with_nameI(DDS_DomainParticipant *self,
                                                                                const char *name);
/* The participant's factory, or the singleton when it records none. */
DDSCDllExport DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factoryI(
        DDS_DomainParticipant *self);
/* use_table_area: test the participant's table area instead of `ea`. */
DDSCDllExport DDS_Boolean DDS_DomainParticipant_is_operation_legalI(DDS_DomainParticipant *self,
                                                                    struct ZIZOExclusiveArea *ea,
                                                                    DDS_Boolean use_table_area, DDS_Entity *entity,
                                                                    struct ZIZOWorker *worker, DDS_Boolean log);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_set_callback_infoI(DDS_DomainParticipant *self, DDS_Entity *entity,
                                                                   struct ZIZOExclusiveArea *ea,
                                                                   DDS_StatusMask status_kind,
                                                                   DDS_Boolean restricted, struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipant_clear_callback_infoI(DDS_DomainParticipant *self,
                                                                     struct ZIZOWorker *worker);

DDS_EXTERN_C_END

/* The builtin discovery entities (subscriber, readers, topics) made by
 * DDS_DomainParticipant_get_builtin_subscriber: deleted (OK when none exist; the record stays for
 * a later subscriber), and the record freed with the participant. */
DDS_EXTERN_C_BEGIN
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_builtin_entitiesI(DDS_DomainParticipant *self);
DDSCDllExport void DDS_DomainParticipant_free_builtin_entitiesI(DDS_DomainParticipant *self);
DDS_EXTERN_C_END

#endif
