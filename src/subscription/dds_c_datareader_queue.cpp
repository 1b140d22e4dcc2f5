/* Remote writer queues of a data reader: argument checks, the reader-level legality rule, the
 * conversion of the writer QoS and of the write parameters to the core's forms, and the mapping of
 * the core's answers. */
#include "redevadi/subscription/dds_c_datareader_queue.h"
#include "common/dds_activity.h"

#include "common/dds_log.h"
#include "dave/reader/dave_reader.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "publication/dds_c_data_writer_impl.h"
#include "subscription/dds_c_subscription_local.hpp"
#include "topic/dds_c_topic_impl.h"

using redevadi::subscription::kSubmodule;

namespace redevadi::subscription {

// Asks whether the reader is enabled before anything else, so a disabled reader gets NOT_ENABLED
// and `*worker` is left as the caller set it. Past that point the answer is whatever checkLegal
// gives. `warnOnly` changes just how the not-enabled case is logged; the return code is the same,
// and the refusals of checkLegal are still logged as exceptions.
DDS_ReturnCode_t checkEnabledAndLegal(const char *fn, DDS_DataReader *self, ZIZOWorker **worker, bool warnOnly)
{
    // An entity without a check function counts as not enabled.
    if (self->entity._isEnabledFnc == nullptr || !self->entity._isEnabledFnc(&self->entity)) {
        if (warnOnly) {
            DDSLog_warn(kSubmodule, DDS_LOG_NOT_ENABLED);
        } else {
            DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_NOT_ENABLED);
        }
        return DDS_RETCODE_NOT_ENABLED;
    }
    return checkLegal(fn, self, worker);
}

// Fetches the participant's worker and then asks whether the operation is legal with it. On OK
// `*worker` is non-null and is the one to hand to the core calls that follow. An illegal operation
// also leaves `*worker` set, so callers must go by the return code and not by the pointer.
DDS_ReturnCode_t checkLegal(const char *fn, DDS_DataReader *self, ZIZOWorker **worker)
{
    *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (*worker == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    // The legality question takes the worker as an argument, which is why the worker is fetched
    // and null-checked first.
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, *worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

}  // namespace redevadi::subscription

namespace {

using redevadi::subscription::checkEnabledAndLegal;

// Always returns true, so it can stand behind a null test in a condition: `p == nullptr &&
// badArgument(...)` logs and yields true exactly when `p` is null. In an `||` chain the first bad
// argument ends the evaluation, so one call logs one name.
bool badArgument(const char *fn, const char *name)
{
    DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, name);
    return true;
}

// Shared body of the add and assert operations. With `assertOnly` a queue that already exists is a
// success; without it existence is not asked here and the core's add decides. `fn` is the public
// operation's name for the log lines.
DDS_ReturnCode_t addQueue(const char *fn, DDS_DataReader *self, const struct DDS_GUID_t *guid,
                          const struct DDS_DataWriterQos *qos, bool assertOnly)
{
    // `self` is tested before the activity scope below, which is built from it. With both `guid`
    // and `qos` null, just "queue_writer_guid" is logged.
    if ((self == nullptr && badArgument(fn, "self")) || (guid == nullptr && badArgument(fn, "queue_writer_guid")) ||
        (qos == nullptr && badArgument(fn, "datawriterQos"))) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The reader's activity frames what follows the argument checks.
    const dds::ActivityScope activity(dds::activityOf(self),
                                      assertOnly ? DDS_ACTIVITY_ASSERT_REMOTE_DW : DDS_ACTIVITY_ADD_REMOTE_DW);
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t checked = checkEnabledAndLegal(fn, self, &worker, false);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    DAVEGuid coreGuid{};
    DDS_GUID_copy_to_pres_guid(guid, &coreGuid);
    // Asked before the QoS is converted, so asserting an existing queue returns OK without reading
    // `qos`: a QoS that differs from the queue's, or that would not convert, goes unnoticed.
    if (assertOnly && DAVEPsReader_remoteWriterQueueExists(self->pres_reader, &coreGuid, worker)) {
        return DDS_RETCODE_OK;
    }
    DAVEPsWriterQos coreQos;
    // `coreQos` is declared without an initializer, so this has to run before the conversion is
    // given it.
    DAVEPsWriterQos_initialize(&coreQos);
    /* The queue's writer encodes as a writer of the reader's type would. */
    const DDS_ReturnCode_t converted =
            DDS_DataWriterQos_to_presentation_qosI(qos, &coreQos, self->entity._participant, 0, self->topic_description);
    if (converted != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(fn, kSubmodule, VOX_LOG_ANY_FAILURE_s, "interpret writer QoS");
        // Add passes the conversion's own code on, while assert reduces each failure to ERROR. If
        // the conversion answers BAD_PARAMETER, add returns BAD_PARAMETER and assert returns
        // ERROR.
        return assertOnly ? DDS_RETCODE_ERROR : converted;
    }
    if (!DAVEPsReader_addRemoteWriterQueue(self->pres_reader, &coreGuid, &coreQos, worker)) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_CREATE_FAILURE_s, "remote writer queue");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Shared body of the sample, unregister and dispose operations, which differ in `kind` and in
// whether there is data. `localData` must be non-null for a sample and is ignored for the other
// kinds.
DDS_ReturnCode_t addEntry(const char *fn, DDS_DataReader *self, const void *localData,
                          const struct DDS_GUID_t *guid, const struct DDS_WriteParams_t *params, int32_t kind)
{
    if ((self == nullptr && badArgument(fn, "self")) ||
        (kind == DAVE_REMOTE_WRITER_QUEUE_SAMPLE && localData == nullptr && badArgument(fn, "local_data")) ||
        (guid == nullptr && badArgument(fn, "queue_writer_guid")) ||
        (params == nullptr && badArgument(fn, "write_params"))) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t checked = checkEnabledAndLegal(fn, self, &worker, false);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    DAVEPsRemoteWriterQueueEntry entry{};
    entry.kind = kind;
    // The caller's pointer is stored as it is, with no copy made here.
    entry.sample = kind == DAVE_REMOTE_WRITER_QUEUE_SAMPLE ? localData : nullptr;
    DDS_WriteParams_to_pres_sample_info(params, &entry.info);
    DAVEGuid coreGuid{};
    DDS_GUID_copy_to_pres_guid(guid, &coreGuid);
    // The core answers with a plain yes or no here, so every refusal is reported as ERROR.
    if (!DAVEPsReader_addSampleToRemoteWriterQueue(self->pres_reader, &entry, &coreGuid, worker)) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_DEBUG_s, "add sample to remote writer queue");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DataReader_add_remote_writer_queue(DDS_DataReader *self, const struct DDS_GUID_t *queue_writer_guid,
                                                        const struct DDS_DataWriterQos *datawriterQos)
{
    // `__func__` is taken here, not in the helper, so that log lines carry the public name.
    return addQueue(__func__, self, queue_writer_guid, datawriterQos, false);
}

DDS_ReturnCode_t DDS_DataReader_assert_remote_writer_queue(DDS_DataReader *self,
                                                           const struct DDS_GUID_t *queue_writer_guid,
                                                           const struct DDS_DataWriterQos *datawriterQos)
{
    return addQueue(__func__, self, queue_writer_guid, datawriterQos, true);
}

// Unlike add, this gets a return code from the core and passes it on converted, so callers can
// tell the reasons for a failure apart.
DDS_ReturnCode_t DDS_DataReader_delete_remote_writer_queue(DDS_DataReader *self,
                                                           const struct DDS_GUID_t *queue_writer_guid)
{
    if ((self == nullptr && badArgument(__func__, "self")) ||
        (queue_writer_guid == nullptr && badArgument(__func__, "queue_writer_guid"))) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_DELETE_REMOTE_DW);
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t checked = checkEnabledAndLegal(__func__, self, &worker, false);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    DAVEGuid coreGuid{};
    DDS_GUID_copy_to_pres_guid(queue_writer_guid, &coreGuid);
    const DDS_ReturnCode_t result = DDS_ReturnCode_from_presentation_return_codeI(
            DAVEPsReader_deleteRemoteWriterQueue(self->pres_reader, &coreGuid, worker));
    // PRECONDITION_NOT_MET is returned to the caller without a log line; other failures are logged
    // as well.
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_PRECONDITION_NOT_MET) {
        DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, "remote writer queue");
    }
    return result;
}

DDS_ReturnCode_t DDS_DataReader_delete_all_remote_writer_queues(DDS_DataReader *self)
{
    if (self == nullptr && badArgument(__func__, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = nullptr;
    // Passing true makes a reader that is not enabled log a warning instead of an exception; the
    // caller still gets NOT_ENABLED and nothing is deleted.
    const DDS_ReturnCode_t checked = checkEnabledAndLegal(__func__, self, &worker, true);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    if (!DAVEPsReader_deleteAllRemoteWriterQueues(self->pres_reader, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_DELETE_FAILURE_s, "remote writer queues");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(DDS_DataReader *self, const void *local_data,
                                                                          const struct DDS_GUID_t *queue_writer_guid,
                                                                          const struct DDS_WriteParams_t *write_params)
{
    return addEntry(__func__, self, local_data, queue_writer_guid, write_params, DAVE_REMOTE_WRITER_QUEUE_SAMPLE);
}

DDS_ReturnCode_t DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(
        DDS_DataReader *self, const struct DDS_GUID_t *queue_writer_guid, const struct DDS_WriteParams_t *write_params)
{
    // The null data passes addEntry's checks because `local_data` is required for the sample kind
    // alone.
    return addEntry(__func__, self, nullptr, queue_writer_guid, write_params, DAVE_REMOTE_WRITER_QUEUE_UNREGISTER);
}

DDS_ReturnCode_t DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(
        DDS_DataReader *self, const struct DDS_GUID_t *queue_writer_guid, const struct DDS_WriteParams_t *write_params)
{
    return addEntry(__func__, self, nullptr, queue_writer_guid, write_params, DAVE_REMOTE_WRITER_QUEUE_DISPOSE);
}

}  // extern "C"
