/* Inside the library: undoing a discovery plug-in's registration before the participant deletes
 * the plug-in (the participant's configurator, when enabling fails or the participant goes). */
#ifndef redevadi_domain_kova_discovery_support_impl_h
#define redevadi_domain_kova_discovery_support_impl_h

#include "redevadi/common/dds_c_domain_fwd.h"

DDS_EXTERN_C_BEGIN

/* Unregisters every registration of the plug-in (participant or endpoint kind) from the
 * participant, whose engine must not run; the number unregistered, or -1. */
DDSCDllExport DDS_Long KOVA_Discovery_Support_unregister_pluginI(DDS_DomainParticipant *participant, void *plugin);

DDS_EXTERN_C_END

#endif
