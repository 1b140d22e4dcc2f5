/* Named writer-history plug-ins of a participant: alternative implementations of the history a
 * data writer keeps, registered by name with the participant's publish-subscribe service and
 * looked up again by name. The plug-in records are opaque here and stay their owner's. */
#ifndef redevadi_kova_writerhistory_support_h
#define redevadi_kova_writerhistory_support_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"

DDS_EXTERN_C_BEGIN

/* TRUE when the plug-in is registered under the name (a name registered again names the new
 * plug-in); FALSE (logged) for a NULL argument or a participant without its service. */
DDSCDllExport DDS_Boolean KOVA_WriterHistory_PluginSupport_register_plugin(DDS_DomainParticipant *participant_in,
                                                                           void *wh_plugin_in, const char *name_in);
/* The plug-in registered under the name, or NULL (not logged when the name is not registered). */
DDSCDllExport void *KOVA_WriterHistory_PluginSupport_lookup_plugin(DDS_DomainParticipant *participant_in,
                                                                   const char *name_in);

DDS_EXTERN_C_END

#endif
