/* The publisher's operations on all its writers at once, through the core writer group:
 * suspending and resuming publication, coherent sets of changes, and the waits for
 * acknowledgments and for asynchronous publishing. */
#include <optional>

#include "publication/dds_c_publication_support.h"
#include "publication/dds_c_publisher_impl.h"

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/common/dds_c_retcode.h"

namespace {

using GroupCall = VOXBoolean (*)(DAVEPsGroup *, DAVEReturnCode_t *, ZIZOWorker *);
using GroupWait = DAVEReturnCode_t (*)(DAVEPsGroup *, const VOXNtpTime *, ZIZOWorker *);

/* Checks in order: the publisher, enabled, legal on this thread; OK lets the call go on. */
DDS_ReturnCode_t precheck(const char *fn, DDS_Publisher *self, ZIZOWorker **worker)
{
    return redevadi::publication::controlPrecheck(fn, self, &DDS_Publisher_is_enabledI, worker);
}

DDS_ReturnCode_t groupCall(const char *fn, DDS_Publisher *self, GroupCall call)
{
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t result = precheck(fn, self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    return call(self->presentation_group, &reason, worker) ? DDS_RETCODE_OK
                                                           : DDS_ReturnCode_from_presentation_return_codeI(reason);
}

/* The waits check the publisher, the time and the worker first; the wait for acknowledgments then
 * checks enabled and legality before it pushes its activity, the wait for asynchronous publishing
 * pushes its activity before those two checks. */
DDS_ReturnCode_t groupWait(const char *fn, DDS_Publisher *self, const DDS_Duration_t *max_wait, GroupWait wait,
                           const VOXLogMessageTemplate &activityKind, bool activityBeforeChecks)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (max_wait == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "timeout");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::optional<dds::ActivityScope> activity;
    if (activityBeforeChecks) {
        activity.emplace(dds::activityOf(self), activityKind);
    }
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t result = precheck(fn, self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!activity) {
        activity.emplace(dds::activityOf(self), activityKind);
    }
    VOXNtpTime timeout;
    DDS_Duration_to_ntp_time(max_wait, &timeout);
    return DDS_ReturnCode_from_presentation_return_codeI(wait(self->presentation_group, &timeout, worker));
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_Publisher_suspend_publications(DDS_Publisher *self)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SUSPEND_PUBLICATIONS);
    return groupCall(__func__, self, DAVEPsWriterGroup_suspendPublications);
}

DDS_ReturnCode_t DDS_Publisher_resume_publications(DDS_Publisher *self)
{
    // Resuming checks that the publisher is enabled before it pushes its activity.
    if (self != nullptr && !DDS_Publisher_is_enabledI(&self->entity)) {
        DDSLog_exceptionFor(__func__, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_RESUME_PUBLICATIONS);
    return groupCall(__func__, self, DAVEPsWriterGroup_resumePublications);
}

DDS_ReturnCode_t DDS_Publisher_begin_coherent_changes(DDS_Publisher *self)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_BEGIN_COHERENT_CHANGES);
    return groupCall(__func__, self, DAVEPsWriterGroup_beginCoherentChanges);
}

DDS_ReturnCode_t DDS_Publisher_end_coherent_changes(DDS_Publisher *self)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_END_COHERENT_CHANGES);
    return groupCall(__func__, self, DAVEPsWriterGroup_endCoherentChanges);
}

DDS_ReturnCode_t DDS_Publisher_wait_for_acknowledgments(DDS_Publisher *self, const struct DDS_Duration_t *max_wait)
{
    return groupWait(__func__, self, max_wait, DAVEPsWriterGroup_waitForAcknowledgments,
                     DDS_ACTIVITY_WAIT_FOR_ACKNOWLEDGEMENTS, false);
}

DDS_ReturnCode_t DDS_Publisher_wait_for_asynchronous_publishing(DDS_Publisher *self,
                                                                const struct DDS_Duration_t *max_wait)
{
    return groupWait(__func__, self, max_wait, DAVEPsWriterGroup_waitForAsynchPub, DDS_ACTIVITY_WAIT_FOR_ASYNC_PUB,
                     true);
}

}  // extern "C"
