/* Writer-history plug-in registry: the participant's front end to its service's registry. */
#include "redevadi/plugins/kova_writerhistory_support.h"

#include "common/dds_log.h"
#include "dave/service/dave_service.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_KOVA_WRITERHISTORY;

}  // namespace

extern "C" {

// Registers the plug-in under a name in the registry held by the participant's service.
// wh_plugin_in is passed through as an opaque pointer, so its type can't be checked here.
DDS_Boolean KOVA_WriterHistory_PluginSupport_register_plugin(DDS_DomainParticipant *participant_in, void *wh_plugin_in,
                                                             const char *name_in)
{
    if (participant_in == nullptr || wh_plugin_in == nullptr || name_in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         participant_in == nullptr   ? "participant_in must be non-NULL"
                         : wh_plugin_in == nullptr   ? "wh_plugin_in must be non-NULL"
                                                     : "name_in must be non-NULL");
        return DDS_BOOLEAN_FALSE;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant_in);
    DAVEPsService *service = participant_in->service.service;
    int32_t reason = 0;
    // The tests run from left to right, so the service is called only when both the worker and the
    // service exist. All three failures share one log message and one false result; the reason
    // code from the service is not passed on.
    if (worker == nullptr || service == nullptr ||
        !DAVEPsService_registerWriterHistoryPlugin(service, &reason, name_in, wh_plugin_in, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_WRITERHISTORY_PLUGINS_s, name_in);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Finds a plug-in by the name it was registered with. Bad arguments and a participant without a
// service give null and a log entry. Unlike registration, it needs no worker and passes null in
// that place.
void *KOVA_WriterHistory_PluginSupport_lookup_plugin(DDS_DomainParticipant *participant_in, const char *name_in)
{
    if (participant_in == nullptr || name_in == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         participant_in == nullptr ? "participant_in must be non-NULL" : "name_in must be non-NULL");
        return nullptr;
    }
    DAVEPsService *service = participant_in->service.service;
    if (service == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_INSTALL_WRITERHISTORY_PLUGINS_s, name_in);
        return nullptr;
    }
    return DAVEPsService_getWriterHistoryPlugin(service, name_in, nullptr);
}

}  // extern "C"
