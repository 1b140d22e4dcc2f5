/* Process services of the participant factory: the internal defaults and the release of what a
 * thread holds in the middleware. */
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_internal_defaults.h"
#include "domain/dds_c_registry.h"

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "osapi/osapi_context.h"
#include "osapi/osapi_thread.h"
#include "zizo/zizo_worker.h"

extern "C" {

const struct KOVA_InternalDefaults KOVA_INTERNAL_DEFAULTS_PROFILE_DEFAULT = {
        nullptr, nullptr, nullptr, &DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT};
struct KOVA_InternalDefaults KOVA_g_internalDefaults = {nullptr, nullptr, nullptr, nullptr};
DDS_Long KOVA_g_internalDefaultsInitialized = 0;

void KOVA_InternalDefaults_assertI(void)
{
    if (KOVA_g_internalDefaultsInitialized == 0) {
        KOVA_g_internalDefaultsInitialized = 1;
        KOVA_g_internalDefaults = KOVA_INTERNAL_DEFAULTS_PROFILE_DEFAULT;
    }
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_unregister_thread(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* With clean-up at thread exit, the thread's worker and context go when it ends. */
    if (VOXOsapiThread_tssDestructorsAreEnabled()) {
        return DDS_RETCODE_OK;
    }
    /* A thread that a module above runs itself (an asynchronous wait set's pool thread) is not
     * the caller's to release. */
    const DDS_DomainParticipantFactoryProcessHooks *hooks = DDS_DomainParticipantFactory_get_process_hooksI();
    if (hooks != nullptr && hooks->on_unregister_thread != nullptr) {
        const DDS_ReturnCode_t refused = hooks->on_unregister_thread(self);
        if (refused != DDS_RETCODE_OK) {
            return refused;
        }
    }
    ZIZOWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    if (workerFactory != nullptr && !ZIZOWorkerFactory_destroyWorkerPerThread(workerFactory)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "worker per thread");
        return DDS_RETCODE_ERROR;
    }
    VOXOsapiContextSupport_finalizeContextTss();
    return DDS_RETCODE_OK;
}

}  // extern "C"
