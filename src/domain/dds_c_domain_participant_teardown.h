/* Teardown steps of a participant, one by one (see dds_c_domain_participant_teardown.cpp). */
#ifndef redevadi_domain_dds_c_domain_participant_teardown_h
#define redevadi_domain_dds_c_domain_participant_teardown_h

#include "domain/dds_c_domain_participant_record.h"

struct ZIZOObjectPerWorker;

DDS_EXTERN_C_BEGIN

/* The publish-subscribe service stops (prefinalize) or goes (finalize; the record then holds no
 * globals). The service's code; failures are logged. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_prefinalizeI(DDS_DomainParticipant *self,
                                                                 struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_finalizeI(DDS_DomainParticipant *self, struct ZIZOWorker *worker);
/* An enabled participant stops announcing and discovering; OK and nothing done otherwise. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_disableI(DDS_DomainParticipant *self);
/* Deletes the builtin entities the library made (the builtin subscriber, its readers and topics). */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipant_delete_non_user_entities(DDS_DomainParticipant *self);
/* The builtin record forgets its entities without deleting them. */
DDSCDllExport void DDS_DomainParticipant_set_builtin_entities_nullI(DDS_DomainParticipant *self);
/* The builtin reader of a builtin topic, NULL when it was not made. */
DDSCDllExport DDS_DataReader *DDS_DomainParticipant_get_builtin_datareaderI(DDS_DomainParticipant *self,
                                                                           const char *topic_name);
/* The process globals' description of the per-worker callback records. */
DDSCDllExport struct ZIZOObjectPerWorker *DDS_DomainParticipant_get_callbackInfoPerWorkerI(DDS_DomainParticipant *self);

DDS_EXTERN_C_END

#endif
