/* Registration of the builtin data types (string, keyed string) with a participant. */
#ifndef redevadi_src_domain_dds_c_domain_participant_builtin_types_h
#define redevadi_src_domain_dds_c_domain_participant_builtin_types_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/domain/dds_c_domain_participant_qos.h"
#include "redevadi/common/dds_c_domain_fwd.h"

DDS_EXTERN_C_BEGIN

/* Registers the builtin types with the participant under their type names, unless the QoS's
 * property "dds.builtin_type.auto_register" is "0", "false" or "no". */
DDSCDllExport DDS_ReturnCode_t DDS_BuiltinTypes_register_typesI(DDS_DomainParticipant *participant,
                                                                const DDS_DomainParticipantQos *qos);

DDS_EXTERN_C_END

#endif
