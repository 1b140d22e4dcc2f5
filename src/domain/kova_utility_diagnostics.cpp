/* Heap monitoring and network capture (redevadi/domain/kova_utility_diagnostics.h): the checks,
 * the order of the steps, the global capture mode and the file names; the work is the core's
 * heap monitor (osapi/osapi_heap.h) and capture manager (netio/netio_capture.h). */
#include "redevadi/domain/kova_utility_diagnostics.h"

#include <cstdio>
#include <cstring>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "dave/common/dave_types.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/kova_utility_diagnostics_impl.h"
#include "netio/netio_capture.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_product_version.h"
#include "redevadi/domain/dds_c_domain_participant.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/kova_config/kova_config_logger.h"
#include "redevadi/kova_config/kova_config_version.h"
#include "redevadi/qos/dds_c_property_validation.h"

namespace {

// The submodule under which all messages of these utilities are logged.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_KOVA_UTILITY;
// Shared size of the stored prefix, the generated file names and the snapshot header, terminating
// zero included.
constexpr std::size_t kNameSize = 512;

/* The process's global capture state: read and written under the participant-factory process
 * globals' lock. */
struct KOVA_Utility_NetworkCaptureGlobals {
    // The first part of each generated file name. A global start overwrites it with the caller's
    // prefix plus "_GUID-"; until then it holds the initial value below.
    char file_prefix[kNameSize];
    // Non-zero while capture runs for the whole process. Participants enabled later consult it to
    // decide whether to start their own capture.
    DDS_Long is_global;
};
KOVA_Utility_NetworkCaptureGlobals g_capture = {"NetworkCaptureFile", 0};

// The underlying type is DDS_Long because the values travel through the C function that runs an
// operation on all participants, which takes a plain DDS_Long.
enum Operation : DDS_Long { kStart = 0, kStop = 1, kPause = 2, kResume = 3 };

/* The participant's capture manager; NULL (logged) when there is none. */
VOXNetioCapManager *managerOf(const char *function, DDS_DomainParticipant *participant)
{
    // Each of the three steps logs its own reason under the caller's function name, so callers
    // only test for null and return FALSE without logging again.
    if (participant == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant");
        return nullptr;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (core == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s, "facade");
        return nullptr;
    }
    VOXNetioCapManager *manager = DAVEParticipant_getCaptureManager(core);
    if (manager == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_UTILITY_NETWORK_CAPTURE_ENABLE);
    }
    return manager;
}

// Thread settings that the capture does not support only cause a warning; the capture still goes
// ahead.
void warnThreadSettings(const char *function, const KOVA_Utility_NetworkCaptureParams_t &params)
{
    // The sequence getter takes a non-const pointer, hence the cast; only the maximum is read. As
    // the maximum is tested and not the length, a list with reserved space but no elements also
    // triggers the warning.
    if (DDS_LongSeq_get_maximum(const_cast<DDS_LongSeq *>(&params.thread_settings.cpu_list)) > 0) {
        DDSLog_warnFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "DDS_ThreadSettings_t::cpu_list not supported");
    }
    if (params.thread_settings.cpu_rotation != 0) {
        DDSLog_warnFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                       "DDS_ThreadSettings_t::cpu_rotation not supported");
    }
}

// The shared precondition of the global operations and of setting the default parameters:
// KOVA_Utility_enable_network_capture must have succeeded before.
bool captureEnabled(const char *function)
{
    if (!VOXNetioCap_isNetworkCaptureEnabled()) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_PRECONDITION_NOT_MET_s,
                            "network capture must be enabled first");
        return false;
    }
    return true;
}

/* The core's default parameters as the API's record (finalize it after use); false (logged)
 * when they cannot be had. */
bool defaultParams(const char *function, KOVA_Utility_NetworkCaptureParams_t *out)
{
    // Comes before anything that can fail, so that callers can finalize the record on both the
    // true and the false path, as both callers here do.
    KOVA_Utility_NetworkCaptureParams_t_initialize(out);
    VOXNetioCapParams core;
    if (!VOXNetioCapManager_getDefaultParams(&core)) {
        DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s, "network capture default parameters");
        return false;
    }
    if (!VOXNetioCapParams_toUtilityParams(&core, out)) {
        DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_GET_FAILURE_s,
                            "KOVA_Utility_NetworkCaptureParams_t from VOXNetioCapParams");
        return false;
    }
    return true;
}

/* Runs `body` under the process globals' lock ("lock globals"/"unlock globals" on failure). */
template <typename Body>
DDS_Boolean underGlobalsLock(const char *function, Body body)
{
    // The lock covers g_capture and the walk over the participants. The functions the bodies call
    // must not come back through this helper; those used here take no lock of this kind
    // themselves.
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    if (DDS_DomainParticipantGlobals_lock(globals) != 0) {
        DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "lock globals");
        return DDS_BOOLEAN_FALSE;
    }
    // The body is a lambda returning bool, so a return inside it ends only the body and the unlock
    // below is still reached.
    bool result = body();
    // A failed unlock turns the result to FALSE although the body's work has been done and stays
    // done.
    if (DDS_DomainParticipantGlobals_unlock(globals) != 0) {
        DDSLog_exceptionFor(function, kSubmodule, VOX_LOG_ANY_FAILURE_s, "unlock globals");
        result = false;
    }
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

/* ---- Heap monitoring ---------------------------------------------------------------------------- */

DDS_Boolean KOVA_Utility_enable_heap_monitoring(void)
{
    return VOXOsapiHeap_enableMonitoring() != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean KOVA_Utility_enable_heap_monitoring_w_params(const KOVA_Utility_HeapMonitoringParams_t *params)
{
    if (params == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "params");
        return DDS_BOOLEAN_FALSE;
    }
    // Filled by position, so the order of these two values must follow the order of the members in
    // the core's struct.
    VOXOsapiHeapMonitoringParams core{params->snapshot_max_detailed_blocks, params->snapshot_sort_by_size};
    return VOXOsapiHeap_enableMonitoringWithParams(&core) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void KOVA_Utility_disable_heap_monitoring(void) { VOXOsapiHeap_disableMonitoring(); }

DDS_Boolean KOVA_Utility_pause_heap_monitoring(void)
{
    return VOXOsapiHeap_pauseMonitoring() != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean KOVA_Utility_resume_heap_monitoring(void)
{
    return VOXOsapiHeap_resumeMonitoring() != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Writes a snapshot of the heap to the named file. The text built here, "Product Version: " and
// the core's build string, is handed to the heap monitor as the header.
DDS_Boolean KOVA_Utility_take_heap_snapshot(const char *filename, DDS_Boolean print_details)
{
    if (filename == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "filename");
        return DDS_BOOLEAN_FALSE;
    }
    char header[kNameSize];
    const int written = std::snprintf(header, sizeof(header), "Product Version: %s",
                                      KOVA_Config_Version_get_core_build_number_string());
    // Only a negative value, a formatting error, is a failure. A build string too long for the
    // buffer is cut and the snapshot is still taken.
    if (written < 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "heap snapshot header");
        return DDS_BOOLEAN_FALSE;
    }
    return VOXOsapiHeap_snapshot(filename, print_details ? 1 : 0, header) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean KOVA_Utility_enable_function_history(void) { return KOVA_Config_Logger_enableFunctionHistory(); }

/* ---- Network capture of one participant --------------------------------------------------------- */

DDS_Boolean KOVA_Utility_start_network_capture_w_params_for_participant(DDS_DomainParticipant *participant,
                                                                        const char *filename,
                                                                        const KOVA_Utility_NetworkCaptureParams_t *params)
{
    // The log names the first missing argument in the order participant, filename, params. All
    // three must be present before *params is read for the warnings.
    if (participant == nullptr || filename == nullptr || params == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         participant == nullptr ? "participant" : filename == nullptr ? "filename" : "utilityParams");
        return DDS_BOOLEAN_FALSE;
    }
    warnThreadSettings(__func__, *params);
    VOXNetioCapManager *manager = managerOf(__func__, participant);
    if (manager == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The API's parameters are converted to the core's form before the manager is started, so
    // parameters that cannot be converted never reach it.
    VOXNetioCapParams core = VOX_NETIO_CAP_PARAMS_DEFAULT;
    if (!VOXNetioCapParams_fromUtilityParams(&core, params)) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "from KOVA_Utility_NetworkCaptureParams_t to VOXNetioCapParams");
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXNetioCapManager_start(manager, filename, &core)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "network capture could not be started for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Starts one participant with the core's current default parameters. A global start sets those
// defaults first and then calls this for each participant, which is how its parameters arrive
// here.
DDS_Boolean KOVA_Utility_start_network_capture_for_participant(DDS_DomainParticipant *participant, const char *filename)
{
    if (participant == nullptr || filename == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, participant == nullptr ? "participant" : "filename");
        return DDS_BOOLEAN_FALSE;
    }
    // Looks for the manager before any parameters are built, so a participant without one fails
    // early; the pointer itself is fetched again by the call below.
    if (managerOf(__func__, participant) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    KOVA_Utility_NetworkCaptureParams_t params;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (defaultParams(__func__, &params)) {
        result = KOVA_Utility_start_network_capture_w_params_for_participant(participant, filename, &params);
        if (!result) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                             "network capture could not be started for the participant");
        }
    }
    // Reached on success and on failure, because defaultParams initializes the record before its
    // first possible failure.
    KOVA_Utility_NetworkCaptureParams_t_finalize(&params);
    return result;
}

// The result of the core's stop is discarded, so FALSE means only that no capture manager could be
// found. The same holds for each participant in a global stop.
DDS_Boolean KOVA_Utility_stop_network_capture_for_participant(DDS_DomainParticipant *participant)
{
    VOXNetioCapManager *manager = managerOf(__func__, participant);
    if (manager == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    (void) VOXNetioCapManager_stop(manager);
    return DDS_BOOLEAN_TRUE;
}

// Unlike stop, pause and resume report the core's refusal as FALSE.
DDS_Boolean KOVA_Utility_pause_network_capture_for_participant(DDS_DomainParticipant *participant)
{
    VOXNetioCapManager *manager = managerOf(__func__, participant);
    if (manager == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXNetioCapManager_pause(manager)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "network capture could not be paused for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean KOVA_Utility_resume_network_capture_for_participant(DDS_DomainParticipant *participant)
{
    VOXNetioCapManager *manager = managerOf(__func__, participant);
    if (manager == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXNetioCapManager_resume(manager)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "network capture could not be resumed for the participant");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* ---- Global capture ----------------------------------------------------------------------------- */

DDS_Boolean KOVA_Utility_NetworkCapture_isGlobal(void) { return g_capture.is_global != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// Forms the name from the global prefix and one word of the participant's GUID, so participants
// sharing a prefix are told apart by number. With the prefix "trace" stored as "trace_GUID-" and a
// word of 1234 the name is "trace_GUID-1234".
DDS_Boolean KOVA_Utility_NetworkCapture_getFilename(char *buffer, DDS_Long size, DDS_DomainParticipant *participant)
{
    if (buffer == nullptr || size <= 0 || participant == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         buffer == nullptr || size <= 0 ? "buffer" : "participant");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_GUID_t guid;
    DDS_Entity_get_guid(DDS_DomainParticipant_as_entity(participant), &guid);
    // The GUID is converted to the core's form, an array of words, so that its third word can be
    // printed as an unsigned decimal number.
    DAVEGuid core{};
    DDS_GUID_copy_to_pres_guid(&guid, &core);
    if (std::snprintf(buffer, static_cast<std::size_t>(size), "%s%u", g_capture.file_prefix,
                      static_cast<unsigned>(core.value[2])) < 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_INIT_FAILURE_s, "network capture participant filename in get operation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Purely advisory: it logs at most one warning and reports nothing to its caller, so capture
// starts regardless.
void KOVA_Utility_NetworkCapture_logIsShmemInboundPidSupported(const DDS_PropertyQosPolicy *property)
{
    DDS_ProductVersion_t version{};
    DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(property, &version, DDS_BOOLEAN_FALSE);
    const DDS_ProductVersion_t pidVersion{6, 1, 0, 0};
    // Versions compare as a whole: 6.1.0 and anything later return here without a warning, while
    // 6.0.x goes on to the transport check.
    if (DDS_ProductVersion_compare(&version, &pidVersion) >= 0) {
        return;
    }
    VOXNetioCapParams defaults;
    if (!VOXNetioCapManager_getDefaultParams(&defaults)) {
        return;
    }
    // An empty transport list is treated like one that names shared memory. The test is a
    // substring search, so "shmem" is found anywhere in the list.
    if (defaults.transports[0] == '\0' || std::strstr(defaults.transports, "shmem") != nullptr) {
        DDSLog_warn(kSubmodule, VOX_LOG_ANY_s,
                    "When using Network Capture, it is recommended to use a transport minimum compatibility version "
                    "equal or larger to 6.1.0. Otherwise, the source PID for inbound traffic will not be populated. "
                    "For more information see the property dds.transport.minimum_compatibility_version");
    }
}

// Applies one operation to each participant of each factory in the process. It takes no lock
// itself; its callers here hold the globals' lock, which keeps the capture prefix stable
// meanwhile. One participant's failure does not stop the walk: it makes the final result FALSE,
// and the rest are still handled.
DDS_Boolean KOVA_Utility_run_network_capture_operation_for_all_participants(DDS_Long operation)
{
    DDS_DomainParticipantGlobalsFactoryList *factories = DDS_DomainParticipantGlobals_getParticipantFactoryList();
    bool result = true;
    // One sequence serves all factories and is refilled for each, so it is finalized once, after
    // the outer loop.
    DDS_DomainParticipantSeq participants = DDS_SEQUENCE_INITIALIZER;
    for (DDS_DomainParticipantGlobalsFactoryNode *node = factories != nullptr ? factories->head : nullptr;
         node != nullptr; node = node->next) {
        // A factory whose participants cannot be listed is passed over and does not change the
        // result.
        if (node->factory == nullptr ||
            DDS_DomainParticipantFactory_get_participants(node->factory, &participants) != DDS_RETCODE_OK) {
            continue;
        }
        for (DDS_Long i = 0; i < DDS_DomainParticipantSeq_get_length(&participants); ++i) {
            DDS_DomainParticipant *participant = *DDS_DomainParticipantSeq_get_reference(&participants, i);
            if (participant == nullptr) {
                continue;
            }
            // Stays FALSE for an operation number outside the enum, so each participant is then
            // logged as failed and the result is FALSE. With no participants at all the result is
            // TRUE for any number.
            DDS_Boolean done = DDS_BOOLEAN_FALSE;
            switch (operation) {
            case kStart: {
                char name[kNameSize];
                if (!KOVA_Utility_NetworkCapture_getFilename(name, sizeof(name), participant)) {
                    DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s,
                                     "participant network capture filename. Couldnot start capturing for this "
                                     "participant.");
                    continue;
                }
                done = KOVA_Utility_start_network_capture_for_participant(participant, name);
                break;
            }
            case kStop:
                done = KOVA_Utility_stop_network_capture_for_participant(participant);
                break;
            case kPause:
                done = KOVA_Utility_pause_network_capture_for_participant(participant);
                break;
            case kResume:
                done = KOVA_Utility_resume_network_capture_for_participant(participant);
                break;
            default:
                break;
            }
            if (!done) {
                DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "failed to run network capture operation for participant");
                result = false;
            }
        }
    }
    DDS_DomainParticipantSeq_finalize(&participants);
    return result ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Must come before the global operations. It switches the core's capture on and then initializes
// the participant globals, whose lock those operations take. A second call without a disable in
// between is refused.
DDS_Boolean KOVA_Utility_enable_network_capture(void)
{
    if (VOXNetioCap_isNetworkCaptureEnabled()) {
        DDSLog_exception(kSubmodule, DDS_LOG_PRECONDITION_NOT_MET_s, "network capture is already enabled");
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXNetioCap_enableNetworkCapture()) {
        DDSLog_exception(kSubmodule, VOX_LOG_ENABLE_FAILURE_s, "network capture");
        return DDS_BOOLEAN_FALSE;
    }
    // This initialization is matched by the finalize call in KOVA_Utility_disable_network_capture.
    // If it fails, the core's capture is switched off again, so that a later enable does not meet
    // the "already enabled" check.
    if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_TRUE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "participant globals");
        (void) VOXNetioCap_disableNetworkCapture();
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Undoes the enable in the order in which it was made, the core's capture first and the globals
// after it. If only the second step fails, the result is FALSE but capture is already off.
DDS_Boolean KOVA_Utility_disable_network_capture(void)
{
    if (!VOXNetioCap_isNetworkCaptureEnabled()) {
        DDSLog_exception(kSubmodule, DDS_LOG_PRECONDITION_NOT_MET_s, "network capture must be enabled first");
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXNetioCap_disableNetworkCapture()) {
        DDSLog_exception(kSubmodule, VOX_LOG_DISABLE_FAILURE_s, "network capture");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE,
                                               DDS_BOOLEAN_TRUE) != 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "participant globals");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Replaces the parameters that later starts without explicit ones will use. Global start relies on
// it, calling it inside the lock before any participant is started.
DDS_Boolean KOVA_Utility_set_default_network_capture_params(const KOVA_Utility_NetworkCaptureParams_t *params)
{
    if (params == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "params");
        return DDS_BOOLEAN_FALSE;
    }
    if (!captureEnabled(__func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Converted into a local copy first, so a failed conversion leaves the current defaults
    // unchanged.
    VOXNetioCapParams core = VOX_NETIO_CAP_PARAMS_DEFAULT;
    if (!VOXNetioCapParams_fromUtilityParams(&core, params)) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "from network capture parameters to property");
        return DDS_BOOLEAN_FALSE;
    }
    if (!VOXNetioCapManager_setDefaultParams(&core)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "error setting the default parameters for network capture");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean KOVA_Utility_start_network_capture_w_params(const char *filename_prefix,
                                                        const KOVA_Utility_NetworkCaptureParams_t *params)
{
    // Inside a lambda __func__ would name the lambda's own call operator, so the outer name is
    // kept here for the log.
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (filename_prefix == nullptr || params == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, filename_prefix == nullptr ? "filename" : "params");
        return DDS_BOOLEAN_FALSE;
    }
    // Given before the check that capture is enabled, so unsupported thread settings are reported
    // even if the start is then refused.
    warnThreadSettings(__func__, *params);
    if (!captureEnabled(__func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    return underGlobalsLock(__func__, [&] {
        // Starting twice is not an error: the second call returns TRUE, but its prefix and
        // parameters are ignored.
        if (g_capture.is_global != 0) {
            return true;  // the first prefix and parameters stay
        }
        // The prefix (its first 500 characters when it and the suffix would not fit), "_GUID-".
        const std::size_t length = std::strlen(filename_prefix);
        // Measured against the 511 usable characters. A prefix of 500 gives 511 and is kept whole;
        // one of 501 gives 512 and is cut to 500.
        const std::size_t kept = length + 11 > kNameSize - 1 ? 500 : length;
        std::memcpy(g_capture.file_prefix, filename_prefix, kept);
        // memcpy copies no terminator when the prefix is cut, and strncat needs one to find where
        // to append. At least 11 characters of room remain, so the 6 of "_GUID-" are added whole:
        // 506 at most.
        g_capture.file_prefix[kept] = '\0';
        std::strncat(g_capture.file_prefix, "_GUID-", kNameSize - 1 - kept);
        // Prefix and defaults must both be in place before the walk below, because each
        // participant's start reads its file name from the one and its parameters from the other.
        if (!KOVA_Utility_set_default_network_capture_params(params)) {
            DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                "error setting the default parameters for network capture");
            return false;
        }
        if (!KOVA_Utility_run_network_capture_operation_for_all_participants(kStart)) {
            DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                "error starting network capture for all participants");
            return false;
        }
        // Set last, so a failed start leaves the flag at 0, and the next start runs all the steps
        // again with its own prefix and parameters.
        g_capture.is_global = 1;
        return true;
    });
}

// Global start with the core's current defaults. They are read out as an API record and passed to
// the variant with parameters, which sets the same defaults again and does the locked work.
DDS_Boolean KOVA_Utility_start_network_capture(const char *filename_prefix)
{
    if (filename_prefix == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "filename");
        return DDS_BOOLEAN_FALSE;
    }
    if (!captureEnabled(__func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    KOVA_Utility_NetworkCaptureParams_t params;
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    if (defaultParams(__func__, &params)) {
        result = KOVA_Utility_start_network_capture_w_params(filename_prefix, &params);
        if (!result) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                             "start network capture for all participants. There was at least one participant that "
                             "could not be started");
        }
    }
    // Safe for both outcomes of defaultParams, which always initializes the record first.
    KOVA_Utility_NetworkCaptureParams_t_finalize(&params);
    return result;
}

DDS_Boolean KOVA_Utility_stop_network_capture(void)
{
    // Being constexpr, the name can be used by the lambda below although that captures nothing;
    // the pause and resume functions depend on the same rule.
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (!captureEnabled(__func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    return underGlobalsLock(__func__, [] {
        // Stopping when no global capture runs succeeds and does nothing, so captures started for
        // single participants are left running.
        if (g_capture.is_global == 0) {
            return true;
        }
        if (!KOVA_Utility_run_network_capture_operation_for_all_participants(kStop)) {
            DDSLog_exceptionFor(
                    operation, kSubmodule, VOX_LOG_ANY_FAILURE_s,
                    "stop network capture for all participants. There was at least one participant that could "
                    "not be stopped");
            return false;
        }
        // Cleared only after each participant's stop has succeeded. After a failure the flag stays
        // set, so the stop can be called again.
        g_capture.is_global = 0;
        return true;
    });
}

// Does not look at is_global, so it reaches every listed participant, including those whose
// capture was started singly. The global flag is not changed either, and participants enabled
// meanwhile still start their own capture.
DDS_Boolean KOVA_Utility_pause_network_capture(void)
{
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (!captureEnabled(__func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    return underGlobalsLock(__func__, [] {
        if (!KOVA_Utility_run_network_capture_operation_for_all_participants(kPause)) {
            DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                "pause network capture for all participants. There was at least one participant that "
                                "could not be paused");
            return false;
        }
        return true;
    });
}

// Counterpart of the pause with the same reach: all listed participants, whether or not a global
// start took place.
DDS_Boolean KOVA_Utility_resume_network_capture(void)
{
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (!captureEnabled(__func__)) {
        return DDS_BOOLEAN_FALSE;
    }
    return underGlobalsLock(__func__, [] {
        if (!KOVA_Utility_run_network_capture_operation_for_all_participants(kResume)) {
            DDSLog_exceptionFor(operation, kSubmodule, VOX_LOG_ANY_FAILURE_s,
                                "resume network capture for all participants. There was at least one participant that "
                                "could not be resumed");
            return false;
        }
        return true;
    });
}

}  // extern "C"

/* Participant enabling: a participant enabled while capture runs globally gets its own file. */
void DDS_DomainParticipant_startGlobalNetworkCaptureI(DDS_DomainParticipant *participant,
                                                                 const DDS_PropertyQosPolicy *property)
{
    // With capture not enabled, participant creation leaves here without touching the lock.
    if (!VOXNetioCap_isNetworkCaptureEnabled()) {
        return;
    }
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    // The outcome is remembered because a failed lock is logged but does not end the function; the
    // unlock at the end must then be skipped.
    const bool locked = DDS_DomainParticipantGlobals_lock(globals) == 0;
    if (!locked) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "lock globals");
    }
    // Tested under the lock, so a global start or stop on another thread is seen either completely
    // or not at all.
    if (KOVA_Utility_NetworkCapture_isGlobal()) {
        KOVA_Utility_NetworkCapture_logIsShmemInboundPidSupported(property);
        char name[kNameSize];
        // Uses the stored prefix, so the file name follows the same pattern as those of
        // participants present at the global start. Failures here are only logged: the function
        // returns nothing, and enabling the participant does not depend on capture.
        if (!KOVA_Utility_NetworkCapture_getFilename(name, sizeof(name), participant)) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "capture filename during participant creation");
        } else if (!KOVA_Utility_start_network_capture_for_participant(participant, name)) {
            DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s,
                             "network capture could not be started for theparticipant. Participant will still be "
                             "created");
        }
    }
    if (locked && DDS_DomainParticipantGlobals_unlock(globals) != 0) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "unlock globals");
    }
}
