/* Blocking and control operations of a data writer that reach into the core writer: waiting for
 * acknowledgments and for asynchronous publishing, asserting liveliness, flushing; and the
 * writer's QoS access. */
#include "publication/dds_c_data_writer_impl.h"
#include "domain/dds_c_entity_monitoring.h"
#include "common/dds_activity.h"

#include "common/dds_log.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "publication/dds_c_publication_support.h"
#include "publication/dds_c_publisher_impl.h"
#include "topic/dds_c_topic_impl.h"
#include "redevadi/common/dds_c_retcode.h"

namespace {

/* The checks every control operation makes, in order: the writer, its worker, enabled, legal.
 * DDS_RETCODE_OK lets the operation go on. */
DDS_ReturnCode_t precheck(const char *fn, DDS_DataWriter *self, ZIZOWorker **worker)
{
    // The shared precheck is handed this entity's own enabled test. The worker is meant for use
    // only after DDS_RETCODE_OK, which is why the callers start it at null and return on any other
    // result.
    return redevadi::publication::controlPrecheck(fn, self, &DDS_DataWriter_is_enabledI, worker);
}

/* A wait of the writer (the core's `wait`) for up to `max_wait`, under `activity`; its outcome in
 * the API's return codes. */
DDS_ReturnCode_t waitOnWriter(const char *fn, DDS_DataWriter *self, const DDS_Duration_t *max_wait,
                              const VOXLogMessageTemplate &activityTemplate,
                              DAVEReturnCode_t (*wait)(DAVEPsWriter *, const VOXNtpTime *, ZIZOWorker *))
{
    // The timeout is checked here only for a non-null writer, so a call with both arguments null
    // is left to precheck, which reports the writer first.
    if (self != nullptr && max_wait == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "timeout");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The scope object lives until the function returns, so the checks and the blocking wait
    // itself both run under this activity.
    const dds::ActivityScope activity(dds::activityOf(self), activityTemplate);
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t result = precheck(fn, self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    VOXNtpTime timeout;
    // A null max_wait can get past the first test only together with a null self, so this
    // conversion depends on precheck having turned that call away.
    DDS_Duration_to_ntp_time(max_wait, &timeout);
    // The core function passed as wait does the blocking; its result is translated, so a caller
    // sees only API return codes.
    return DDS_ReturnCode_from_presentation_return_codeI(wait(self->presentation_writer, &timeout, worker));
}

}  // namespace

extern "C" {

DDS_ReturnCode_t DDS_DataWriter_wait_for_acknowledgments(DDS_DataWriter *self, const struct DDS_Duration_t *max_wait)
{
    // Passing __func__ makes the log lines of the shared helper name this public operation instead
    // of the helper.
    return waitOnWriter(__func__, self, max_wait, DDS_ACTIVITY_WAIT_FOR_ACKNOWLEDGEMENTS, &DAVEPsWriter_waitForAcknowledgments);
}

DDS_ReturnCode_t DDS_DataWriter_wait_for_sample_acknowledgment(DDS_DataWriter *self,
                                                               const struct DDS_SampleIdentity_t *identity,
                                                               const struct DDS_Duration_t *max_wait)
{
    // These argument checks are kept apart from waitOnWriter because the core call here takes a
    // sample identity that the helper's function type has no place for.
    if (self != nullptr && max_wait == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "timeout");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A wait needs one definite sample, so the automatic and unknown identities are refused along
    // with null. They are compared by value, so a caller's own copy of either is refused too.
    if (self != nullptr && (identity == nullptr || DDS_SampleIdentity_equals(identity, &DDS_AUTO_SAMPLE_IDENTITY) ||
                            DDS_SampleIdentity_equals(identity, &DDS_UNKNOWN_SAMPLE_IDENTITY))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "identity");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_WAIT_FOR_ACKNOWLEDGEMENTS);
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t result = precheck(__func__, self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // The identity is rebuilt in the core's form: the writer GUID through its converter, the
    // sequence number as its high and low halves. Doing this after precheck matters, since a null
    // self skips the identity test above and may come with a null identity.
    DAVESampleIdentity core;
    DDS_GUID_copy_to_pres_guid(&identity->writer_guid, &core.writerGuid);
    core.sequenceNumber.high = identity->sequence_number.high;
    core.sequenceNumber.low = identity->sequence_number.low;
    VOXNtpTime timeout;
    DDS_Duration_to_ntp_time(max_wait, &timeout);
    return DDS_ReturnCode_from_presentation_return_codeI(
            DAVEPsWriter_waitForSampleAcknowledgment(self->presentation_writer, &core, &timeout, worker));
}

DDS_ReturnCode_t DDS_DataWriter_unblock_wait_for_acknowledgmentsI(DDS_DataWriter *self)
{
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t result = precheck(__func__, self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // The null identity means that no single sample is named, so this goes with the wait for all
    // acknowledgments; the sample variant below passes an identity to the same core function.
    return DDS_ReturnCode_from_presentation_return_codeI(
            DAVEPsWriter_forceWaitForAcknowledgementsTrigger(self->presentation_writer, nullptr, worker));
}

DDS_ReturnCode_t DDS_DataWriter_unblock_wait_for_sample_acknowledgmentI(DDS_DataWriter *self,
                                                                        const struct DDS_SampleIdentity_t *identity)
{
    // The same identities are refused as in DDS_DataWriter_wait_for_sample_acknowledgment, so an
    // identity that could not be waited for cannot be unblocked either.
    if (self != nullptr && (identity == nullptr || DDS_SampleIdentity_equals(identity, &DDS_AUTO_SAMPLE_IDENTITY) ||
                            DDS_SampleIdentity_equals(identity, &DDS_UNKNOWN_SAMPLE_IDENTITY))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "identity");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t result = precheck(__func__, self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DAVESampleIdentity core;
    DDS_GUID_copy_to_pres_guid(&identity->writer_guid, &core.writerGuid);
    core.sequenceNumber.high = identity->sequence_number.high;
    core.sequenceNumber.low = identity->sequence_number.low;
    // The identity handed over is built in the same way as by the waiting call, so both describe a
    // sample to the core in the same terms.
    return DDS_ReturnCode_from_presentation_return_codeI(
            DAVEPsWriter_forceWaitForAcknowledgementsTrigger(self->presentation_writer, &core, worker));
}

DDS_ReturnCode_t DDS_DataWriter_wait_for_asynchronous_publishing(DDS_DataWriter *self,
                                                                 const struct DDS_Duration_t *max_wait)
{
    // Only the activity and the core wait differ from DDS_DataWriter_wait_for_acknowledgments;
    // argument checks, timeout conversion and result translation are shared.
    return waitOnWriter(__func__, self, max_wait, DDS_ACTIVITY_WAIT_FOR_ASYNC_PUB, &DAVEPsWriter_waitForAsynchPub);
}

DDS_ReturnCode_t DDS_DataWriter_assert_liveliness(DDS_DataWriter *self)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_ASSERT_LIVELINESS);
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t result = precheck(__func__, self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // The core requires a place for its reason, but callers of this operation get
    // DDS_RETCODE_ERROR for a failed assertion whatever the reason is; DDS_DataWriter_flush, by
    // contrast, translates it.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEPsWriter_assertLiveliness(self->presentation_writer, &reason, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "assert liveliness");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriter_flush(DDS_DataWriter *self)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_FLUSH);
    ZIZOWorker *worker = nullptr;
    const DDS_ReturnCode_t result = precheck(__func__, self, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // Flushing a writer that does not batch is a success, so callers may flush without knowing how
    // the writer is configured.
    if (!DAVEPsWriter_isBatching(self->presentation_writer)) {
        return DDS_RETCODE_OK;   /* nothing is held back */
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The core returns only success or failure here; the detail is in reason, which becomes the
    // return code of the operation.
    if (!DAVEPsWriter_flushBatchInternal(self->presentation_writer, &reason, 1, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

/* ---- QoS ----------------------------------------------------------------------------------- */

namespace {
/* The writer's RTPS entity id (object id and kind octet): the last four octets of its handle. */
DDS_UnsignedLong entityIdOf(DDS_DataWriter *self)
{
    // Octets 12 to 15 are joined with the first one highest. With 00 00 01 02 the result is
    // 0x00000102; shifting that right by 8 leaves the object id 0x000001 and drops the kind octet
    // 0x02.
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(self));
    // Each shifted octet is widened to unsigned first, because a plain octet would be promoted to
    // signed int and a value of 0x80 or more shifted by 24 would not fit in it.
    return (static_cast<DDS_UnsignedLong>(handle.value[12]) << 24) |
           (static_cast<DDS_UnsignedLong>(handle.value[13]) << 16) |
           (static_cast<DDS_UnsignedLong>(handle.value[14]) << 8) | handle.value[15];
}
}  // namespace

DDS_ReturnCode_t DDS_DataWriter_get_qos(DDS_DataWriter *self, struct DDS_DataWriterQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_QOS);
    // No enabled test is made before this, unlike in the control operations above, so the QoS can
    // also be asked of a writer that is not enabled yet.
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEPsWriterQos core;
    // The record is initialized before the core fills it, so that DAVEPsWriter_getQos never works
    // on indeterminate fields.
    DAVEPsWriterQos_initialize(&core);
    if (!DAVEPsWriter_getQos(self->presentation_writer, &core, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_GET_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    /* What the core does not keep comes from the creation QoS kept in the record or from the
     * accepted QoS; the rest from the core. */
    DDS_ReturnCode_t result = DDS_DataWriterQos_copy(qos, &self->accepted_qos);
    // The order matters: the accepted QoS is laid down whole and the core's values then go over
    // it. Reversed, the copy would wipe out what the core had reported.
    if (result == DDS_RETCODE_OK) {
        result = DDS_DataWriterQos_from_presentation_qosI(qos, &core);
    }
    // When the second step fails, qos has already received the accepted values, so a caller must
    // not expect its record to be unchanged after an error.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_COPY_FAILURE_s, "QoS");
        return result;
    }
    /* The object id the writer has, also when the core chose it. */
    qos->protocol.rtps_object_id = entityIdOf(self) >> 8;
    return result;
}

namespace {
/* The checks and the change below all run for DDS_DataWriter_set_qos, the operation their log
 * lines name. */
constexpr const char *kSetQos = "DDS_DataWriter_set_qos";
// Declared ahead because DDS_DataWriter_set_qos calls it from a lambda, while its definition
// follows further down.
DDS_ReturnCode_t writerSetQosUnhooked(DDS_DataWriter *self, const struct DDS_DataWriterQos *qos);

/* The name of the first setting fixed at creation (after the transports and channels) that the
 * requested QoS changes, NULL when none: the transfer mode, the loaned-sample initialization, the
 * protocol's vendor-specific, meta and stateless marks, and an explicit object id other than the
 * one the writer's GUID carries. */
const char *changedCreationSetting(DDS_DataWriter *self, const DDS_DataWriterQos *requested)
{
    // The reference values come from two places: policies from accepted_qos, and the simple marks
    // from the fields of the writer record.
    const DDS_DataWriterQos &accepted = self->accepted_qos;
    if (!DDS_DataWriterTransferModeQosPolicy_equals(&requested->transfer_mode, &accepted.transfer_mode)) {
        return "transfer_mode";
    }
    // Both sides are reduced to zero or non-zero before they are compared, so two different
    // non-zero values of the flag do not count as a change.
    if ((requested->writer_resource_limits.initialize_writer_loaned_sample != 0) !=
        (self->initialize_writer_loaned_sample != 0)) {
        return "writer_resource_limits.initialize_writer_loaned_sample";
    }
    if ((requested->protocol.vendor_specific_entity != 0) != (self->vendor_specific_entity != 0)) {
        return "protocol.vendor_specific_entity";
    }
    if ((requested->protocol.meta_entity != 0) != (self->meta_entity != 0)) {
        return "protocol.meta_entity";
    }
    // The stateless mark is not kept as a field of its own, so it is derived by the same function
    // from both the requested and the accepted protocol policy.
    if (DDS_DataWriterProtocolQosPolicy_is_stateless_writer(&requested->protocol) !=
        DDS_DataWriterProtocolQosPolicy_is_stateless_writer(&accepted.protocol)) {
        return "protocol.stateless_entity";
    }
    // Zero means that no object id is asked for, so it passes whatever id the writer has. With an
    // entity id of 0x00000102, a request for 1 also passes, since 0x102 shifted right by 8 is 1,
    // while a request for 2 is reported as a change.
    if (requested->protocol.rtps_object_id != 0) {
        if (requested->protocol.rtps_object_id != entityIdOf(self) >> 8) {
            return "protocol";
        }
    }
    return nullptr;
}

/* A writer of a type without key has one instance: its samples per instance are all its samples
 * (or unlimited). */
DDS_ReturnCode_t unkeyedLimitsConsistent(DDS_DataWriter *self, const DDS_DataWriterQos *requested)
{
    // The key kind is read from the topic, because the requested QoS does not say whether the type
    // has a key.
    DDS_Long keyKind = 0;
    const DDS_ReturnCode_t result = DDS_TopicDescription_get_key_kind(DDS_Topic_as_topicdescription(self->topic),
                                                                      &keyKind);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_GET_FAILURE_s, "key kind");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ResourceLimitsQosPolicy &limits = requested->resource_limits;
    // For a type without key, max_samples 100 with max_samples_per_instance 10 is inconsistent,
    // while 100 with 100, or with unlimited, passes. For a keyed type the first condition is false
    // and the two limits may differ freely as far as this check goes.
    if (keyKind == 0 && limits.max_samples_per_instance != limits.max_samples &&
        limits.max_samples_per_instance != DDS_LENGTH_UNLIMITED) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_INCONSISTENT_POLICIES_ss, "max_samples",
                            "max_samples_per_instance");
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_INCONSISTENT_QOS);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    return DDS_RETCODE_OK;
}

/* What the default sentinel stands for: the publisher's default writer QoS for the writer's topic
 * name (a profile's topic filters apply, as at creation). */
DDS_ReturnCode_t defaultQosForTopic(DDS_DataWriter *self, DDS_DataWriterQos *qos)
{
    // The default is asked for by topic name at the time of the call, so it reflects what the
    // publisher's default is now and not what it was when the writer was created.
    const DDS_ReturnCode_t result = DDS_Publisher_get_default_datawriter_qos_w_topic_name(
            self->publisher, qos, DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(self->topic)));
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "default writer qos");
    }
    return result;
}
}

DDS_ReturnCode_t DDS_DataWriter_set_qos(DDS_DataWriter *self, const struct DDS_DataWriterQos *qos)
{
    // Both pointers are checked before the hook machinery runs, because the participant is read
    // from self to find the hooks and the function that applies the change does not test them
    // again.
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The before hook sees the QoS resolved (the default sentinel: the publisher's default).
    return dds::hooks::setQos(
            dds::hooks::of(self->entity._participant), dds::hooks::kDataWriter, self, qos,
            [](DDS_DataWriterQos *local) { DDS_DataWriterQos_initialize(local); },
            [self](DDS_DataWriterQos *local, const DDS_DataWriterQos *given) {
                // The sentinel is recognized by its address. A record that merely holds equal
                // values is copied like any other QoS.
                return given == &DDS_DATAWRITER_QOS_DEFAULT ? defaultQosForTopic(self, local)
                                                                    : DDS_DataWriterQos_copy(local, given);
            },
            [](DDS_DataWriterQos *local) { DDS_DataWriterQos_finalize(local); },
            [self](const DDS_DataWriterQos *applied) { return writerSetQosUnhooked(self, applied); });
}

namespace {
// Applies a QoS change as one chain of tests: the first that fails logs, sets result and skips the
// rest, and only a request that passes them all reaches the core. Self and qos must be non-null,
// as DDS_DataWriter_set_qos has ensured. There is no return inside the chain, so control always
// comes to the finalize of the local copy.
DDS_ReturnCode_t writerSetQosUnhooked(DDS_DataWriter *self, const struct DDS_DataWriterQos *qos)
{
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_QOS);
    DDS_DomainParticipant *participant = self->entity._participant;
    DDS_DataWriterQos requested;
    // The local record must be initialized before the copy and whatever the copy's outcome, since
    // it is finalized on every path.
    DDS_DataWriterQos_initialize(&requested);
    // The sentinel is resolved here as well, so the function gives the same meaning to it whether
    // or not a caller has already replaced it.
    DDS_ReturnCode_t result = qos == &DDS_DATAWRITER_QOS_DEFAULT ? defaultQosForTopic(self, &requested)
                                                                 : DDS_DataWriterQos_copy(&requested, qos);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    // Consistency first: a change that is both inconsistent and of an immutable policy is
    // inconsistent.
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_COPY_FAILURE_s, "qos");
    } else if (!DDS_DataWriterQos_is_consistentI(&requested, self, participant, &self->object_id_automatic,
                                                 DDS_Topic_as_topicdescription(self->topic))) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_INCONSISTENT_QOS);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    } else if (!DDS_DataWriterQos_is_supportedI(&requested)) {
        // Support is tested only on a QoS already found consistent, so a request that fails both
        // tests returns the inconsistent-policy code.
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_UNSUPPORTED);
        result = DDS_RETCODE_UNSUPPORTED;
    } else if ((result = unkeyedLimitsConsistent(self, &requested)) != DDS_RETCODE_OK) {
        // logged
    } else if (!DDS_TransportSelectionQosPolicy_equals(&requested.transport_selection, &self->transport_selection)) {
        // The comparison is with the policy kept in the writer record, not with accepted_qos. The
        // same holds for the unicast, encapsulation and multi-channel tests that follow.
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_IMMUTABLE_POLICY_s, "selection");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if (!DDS_TransportUnicastQosPolicy_equals(&requested.unicast, &self->unicast)) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_IMMUTABLE_POLICY_s, "unicast");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if (!DDS_TransportEncapsulationQosPolicy_equals(&requested.encapsulation, &self->encapsulation)) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_IMMUTABLE_POLICY_s, "encapsulation");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if (!DDS_MultiChannelQosPolicy_equals(&requested.multi_channel, &self->multi_channel)) {
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_IMMUTABLE_POLICY_s, "multi_channel");
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if (const char *fixed = changedCreationSetting(self, &requested)) {
        // The variable holds the name returned by changedCreationSetting, so the log line says
        // which setting was refused; a null return would have moved the chain on to the next test.
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_IMMUTABLE_POLICY_s, fixed);
        result = DDS_RETCODE_IMMUTABLE_POLICY;
    } else if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                          DDS_BOOLEAN_TRUE)) {
        // Legality is tested last, so a request that is wrong in itself gets the code for that
        // even when the operation would not be allowed at this moment.
        DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    } else {
        DAVEPsWriterQos core;
        DAVEPsWriterQos_initialize(&core);
        // The conversion is given the entity id the writer already has, so a request with object
        // id 0 is still converted for the existing writer.
        result = DDS_DataWriterQos_to_presentation_qosI(&requested, &core, participant, entityIdOf(self),
                                                        DDS_Topic_as_topicdescription(self->topic));
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        // The result test comes first in the condition, so a core record from a failed conversion
        // is never handed to the writer.
        if (result == DDS_RETCODE_OK && !DAVEPsWriter_setQos(self->presentation_writer, &reason, &core, worker)) {
            result = DDS_ReturnCode_from_presentation_return_codeI(reason);
            DDSLog_exceptionFor(kSetQos, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "writer QoS");
        }
        if (result == DDS_RETCODE_OK) {
            // The accepted QoS is replaced only after the core has taken the change. It is the
            // base of DDS_DataWriter_get_qos and the reference of changedCreationSetting, so
            // storing it sooner would make a refused request look like the writer's current state.
            result = DDS_DataWriterQos_copy(&self->accepted_qos, &requested);
        }
    }
    DDS_DataWriterQos_finalize(&requested);
    // Monitoring is told only of changes that succeeded, and after accepted_qos was updated, so a
    // hook that reads the QoS back finds the new values.
    if (result == DDS_RETCODE_OK) {
        DDS_MONITORING_CALL_HOOK(self->entity._participant, datawriter_qos_change_after, &self->entity);
    }
    return result;
}
}  // namespace

}  // extern "C"

/* ---- Matched subscriptions ----------------------------------------------------------------- */

extern "C" {

DDS_ReturnCode_t DDS_DataWriter_get_matched_subscriptions(DDS_DataWriter *self,
                                                          struct DDS_InstanceHandleSeq *subscription_handles)
{
    if (self == nullptr || subscription_handles == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "subscription_handles");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_MATCHED_e, "Subs");
    // Unlike the QoS getter, this query requires an enabled writer; for one that is not, the
    // caller's sequence is left as it was.
    if (DDS_Entity_is_enabled(&self->entity) == DDS_BOOLEAN_FALSE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEPsWriterReaderIterator *iterator = nullptr;
    int32_t count = 0;
    // When the begin call fails, the function returns at once without the end call, which belongs
    // only to an iteration that was started.
    if (!DAVEPsWriter_beginGetMatchingPsReaders(self->presentation_writer, &iterator, &count, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "matched readers");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Only a sequence that owns its memory is grown; a loaned buffer keeps its maximum. With 5
    // matches and a maximum of 3, an owned sequence is enlarged to 5, while a loaned one receives
    // 3 handles and the call returns DDS_RETCODE_OUT_OF_RESOURCES.
    if (DDS_InstanceHandleSeq_has_ownership(subscription_handles) &&
        DDS_InstanceHandleSeq_get_maximum(subscription_handles) < count &&
        !DDS_InstanceHandleSeq_set_maximum(subscription_handles, count)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "maximum");
        // The error is recorded instead of returned, because the iteration has begun and must
        // still be ended below.
        result = DDS_RETCODE_ERROR;
    }
    if (result == DDS_RETCODE_OK) {
        // The maximum is read after the possible growth, so the loop works with the room there
        // really is and not with the count reported earlier.
        const DDS_Long maximum = DDS_InstanceHandleSeq_get_maximum(subscription_handles);
        DDS_Long length = 0;
        // Emptying the sequence first drops the handles of an earlier call; with no matched reader
        // the caller gets a length of 0 and DDS_RETCODE_OK.
        DDS_InstanceHandleSeq_set_length(subscription_handles, 0);
        DAVEInstanceHandle core;
        while (DAVEPsWriter_getNextMatchingPsReader(self->presentation_writer, nullptr, iterator, &core, worker)) {
            // The test comes before the write, so the buffer is not overrun even if the iterator
            // yields more readers than count announced. The handles stored up to then stay in the
            // sequence.
            if (length >= maximum) {
                DDSLog_warn(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
                break;
            }
            ++length;
            // The length is raised before the element is fetched, so that index length - 1 already
            // lies within the sequence when its reference is taken. The first handle, for
            // instance, sets length 1 and goes to index 0.
            DDS_InstanceHandleSeq_set_length(subscription_handles, length);
            DDS_InstanceHandle_tcopy_from_pres_instance_handle(
                    DDS_InstanceHandleSeq_get_reference(subscription_handles, length - 1), &core);
        }
    }
    // Reached after a full pass, after the break and after a failed growth alike, so an iteration
    // that was begun is ended exactly once.
    DAVEPsWriter_endGetMatchingPsReaders(self->presentation_writer, iterator, worker);
    return result;
}

}  // extern "C"
