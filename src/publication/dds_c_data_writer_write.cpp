/* The untyped write family every typed writer forwards to: write, dispose and unregister (plain,
 * with a source timestamp, with write parameters), register, lookup and get-key. Arguments are
 * checked here, in a fixed order, before the core writer is called; a refused call changes
 * nothing and sends nothing. The path allocates nothing: the core's parameters and the converted
 * identity live on the caller's stack. */
#include "publication/dds_c_data_writer_impl.h"
#include "common/dds_activity.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/common/dds_c_retcode.h"

namespace {

// Selects the core call made in callCore and the checks that differ between operations. A write
// must carry data and runs without a worker, while dispose and unregister may act on a handle
// alone and pass through instancePreconditions first. operate takes the value as a template
// argument and operateWithParams as an ordinary one, so a new kind needs a case in callCore and in
// activityOf as well as its own entry points.
enum class Operation { kWrite, kDispose, kUnregister };

// Has to run before anything touches the writer, including the activity scope, which is built from
// self. A false result means the error is already logged under fn, so the caller only picks its
// return value.
bool checkSelf(const char *fn, DDS_DataWriter *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    return true;
}

// Logs and returns false, so the message and the refusal can share one expression. Callers that
// return a code ignore the result and name that code themselves.
bool badParameter(const char *fn, const char *name)
{
    DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, name);
    return false;
}

/* Handle kinds carried in isValid: 0 nil, 1 XCDR, 2 XCDR protected, 3 XCDR2, 4 XCDR2 protected;
 * the message names the handle's own protection and encoding. */
bool checkHandle(const char *fn, DDS_DataWriter *self, const DDS_InstanceHandle_t *handle)
{
    // A nil handle passes here, because the compatibility test accepts kind 0. A caller that needs
    // a real instance has to test for nil separately, as DDS_DataWriter_get_key_value_untypedI
    // does.
    if (DDS_DataWriter_is_instance_handle_compatibleI(self, handle)) {
        return true;
    }
    // The handle is read without a null test, so callers must have refused a null handle first.
    // Kind 2 is reported as "Secure" and "xcdr", kind 3 as "Non-Secure" and "xcdr2".
    const DDS_Long kind = handle->isValid;
    DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_sss, "handle",
                        kind == 2 || kind == 4 ? "Secure" : "Non-Secure", kind >= 3 ? "xcdr2" : "xcdr");
    return false;
}

// Logs nothing itself, so each caller reports "source_timestamp" at its own place in the order of
// checks. Second 0 is accepted and second -1 is refused. The nanosecond part is not looked at
// here.
bool checkTimestamp(const DDS_Time_t *timestamp)
{
    return timestamp != nullptr && timestamp->sec >= 0;
}

// Gets the worker through the writer's participant. It dereferences self, so it may only run after
// the null check.
ZIZOWorker *workerOf(DDS_DataWriter *self)
{
    return DDS_DomainParticipant_get_workerI(self->entity._participant);
}

// Asks the participant whether this writer's entity may be operated on with the given worker. The
// worker has to be the one from workerOf on the same thread, which is why callers fetch it just
// before this call and then hand the same one to the core.
bool isLegal(const char *fn, DDS_DataWriter *self, ZIZOWorker *worker)
{
    if (DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                  nullptr, worker, DDS_BOOLEAN_TRUE)) {
        return true;
    }
    DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
    return false;
}

/* An enabled writer stays enabled: once the check said so, the writer's mark answers (acquire,
 * paired with the release that set it after the core's answer). */
bool isEnabled(const char *fn, DDS_DataWriter *self)
{
    // The fast path is one atomic load and no call into the entity. Nothing in this code sets the
    // mark back to false, which is right only as long as an enabled writer cannot become disabled.
    if (__atomic_load_n(&self->enabled_seen, __ATOMIC_ACQUIRE)) {
        return true;
    }
    // Two threads may both get here before the mark is set. Both then store the same value, so the
    // race is harmless and needs no lock. A negative answer is not remembered, so a writer enabled
    // later is noticed on its next call.
    if (DDS_DataWriter_is_enabledI(&self->entity)) {
        __atomic_store_n(&self->enabled_seen, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
        return true;
    }
    DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_NOT_ENABLED);
    return false;
}

/* 0 none, 1 payload protected, 2 key protected (wins over 1), from the writer's security
 * attributes. */
DDS_Long protectionKind(DDS_DataWriter *self)
{
    const uint32_t mask = DAVEPsWriter_getSecurityAttributesMask(self->presentation_writer);
    // Without the valid bit the other bits mean nothing, so a mask with the key bit set but the
    // valid bit clear still gives 0.
    if ((mask & DAVE_ENDPOINT_SECURITY_VALID) == 0) {
        return 0;
    }
    // Tested before the payload bit so that a mask with both bits set gives 2 and not 1.
    // expectedHandleKind depends on this, since it looks for exactly 2.
    if ((mask & DAVE_ENDPOINT_SECURITY_KEY_PROTECTED) != 0) {
        return 2;
    }
    return (mask & DAVE_ENDPOINT_SECURITY_PAYLOAD_PROTECTED) != 0 ? 1 : 0;
}

/* The instance-handle kind the writer hands out and takes back: of its encoding (1 XCDR, 3
 * XCDR2), the protected kind (2, 4) when its key is protected. */
DDS_Long expectedHandleKind(DDS_DataWriter *self)
{
    const DDS_Long kind = DAVEPsWriter_isXcdr2(self->presentation_writer) ? 3 : 1;
    // The protected kind is one above the plain kind of the same encoding. XCDR2 with a protected
    // key gives 3 + 1 = 4, and XCDR with only its payload protected stays at 1.
    return protectionKind(self) == 2 ? kind + 1 : kind;
}

/* Steps shared by dispose and unregister once the arguments are checked: an unkeyed type has no
 * instance to act on (OK, nothing sent); NULL data needs a valid handle; the call must be legal
 * on this thread. DDS_RETCODE_OK with *proceed false ends the operation successfully. */
DDS_ReturnCode_t instancePreconditions(const char *fn, DDS_DataWriter *self, Operation operation, const void *data,
                                       const DDS_InstanceHandle_t *handle, ZIZOWorker *worker, bool *proceed)
{
    *proceed = false;
    // Comes before the data and handle test, so an unkeyed writer answers OK with a warning even
    // when data is null and the handle is nil.
    if (self->key_kind == 0) {
        DDSLog_warnFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_s,
                    operation == Operation::kDispose ? "disposing unkeyed instance" : "unregistering unkeyed instance");
        return DDS_RETCODE_OK;
    }
    // Either the sample or the handle has to identify the instance. The handle is dereferenced
    // when data is null, so callers must pass a non-null one. The parameter blamed depends on the
    // operation: "data" for dispose, "instance" for unregister.
    if (data == nullptr && handle->isValid == 0) {
        badParameter(fn, operation == Operation::kDispose ? "data" : "instance");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The last check, so a bad argument is reported as such even on a thread where the operation
    // would be illegal.
    if (!isLegal(fn, self, worker)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    *proceed = true;
    return DDS_RETCODE_OK;
}

/* The core call of one operation with its parameters. */
DDS_ReturnCode_t callCore(DDS_DataWriter *self, Operation operation, const DDS_GUID_t *destination,
                          const DAVESampleIdentity *identity, const void *data, DAVEWriteParams *params,
                          ZIZOWorker *worker)
{
    // Filled only when a destination is given. It is declared at function level because
    // destinationArg points to it until the core call returns.
    DAVEGuid coreDestination;
    const DAVEGuid *destinationArg = nullptr;
    if (destination != nullptr) {
        DDS_GUID_copy_to_pres_guid(destination, &coreDestination);
        destinationArg = &coreDestination;
    }
    // The core reports failure through its boolean result and explains it in reason, which is read
    // only when ok is false. Starting ok at 0 means a value outside the three cases can never
    // count as success.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    VOXBoolean ok = 0;
    /* A batching writer takes the same calls: the core keeps the batch itself and its batch
     * entry only passes each kind on to these, so the writer is not asked whether it batches. */
    switch (operation) {
    // The worker may be null here, because both callers leave it unset for a write. The two cases
    // below receive the worker that passed the legality check.
    case Operation::kWrite:
        ok = DAVEPsWriter_writeInternal(self->presentation_writer, nullptr, &reason, -1, destinationArg, identity, data,
                                        params, worker);
        break;
    case Operation::kDispose:
        ok = DAVEPsWriter_disposeInternal(self->presentation_writer, &reason, destinationArg, identity, data, params,
                                          worker);
        break;
    // This core call takes the data before the identity, the reverse of the dispose call above.
    // Keep the order in mind when changing the cases together.
    case Operation::kUnregister:
        ok = DAVEPsWriter_unregisterInstanceInternal(self->presentation_writer, &reason, destinationArg, data,
                                                     identity, params, worker);
        break;
    }
    // The one place where the core's reason for a write, dispose or unregister becomes a DDS
    // return code, so the entry points of those operations report core failures alike.
    return ok ? DDS_RETCODE_OK : DDS_ReturnCode_from_presentation_return_codeI(reason);
}

// Gives the parameters a state that asks for nothing, to which callers then add only what they
// have. Both callers run it before setting any field, since it overwrites the whole structure.
void neutralParams(DAVEWriteParams *params)
{
    // The order matters: clearing the whole structure after the second memset would wipe the 0xFF
    // bytes of remoteProductVersion again. The clearing also leaves the handle and sourceTimestamp
    // pointers null until a caller sets them.
    std::memset(params, 0, sizeof(*params));
    std::memset(&params->remoteProductVersion, 0xFF, sizeof(params->remoteProductVersion));
}

/* The plain and timestamp variants of write, dispose and unregister. */
/* The activity record of a write-family operation. */
const VOXLogMessageTemplate &activityOf(Operation operation)
{
    // The default branch serves the write and also guarantees that every path returns a reference.
    // A new operation without its own case would be recorded as a write.
    switch (operation) {
    case Operation::kDispose:
        return DDS_ACTIVITY_DISPOSE;
    case Operation::kUnregister:
        return DDS_ACTIVITY_UNREGISTER;
    default:
        return DDS_ACTIVITY_WRITE;
    }
}

/* Compiled once per operation and timestamp form (the plain write, every write's path, keeps only
 * its own steps). */
template <Operation operation, bool withTimestamp>
DDS_ReturnCode_t operate(const char *fn, DDS_DataWriter *self, const DDS_GUID_t *destination,
                         const DDS_SampleIdentity_t *identity, const void *data, const DDS_InstanceHandle_t *handle,
                         const DDS_Time_t *timestamp)
{
    // Kept ahead of the activity scope, because dds::activityOf reads the writer. The error for a
    // null self is therefore logged outside any activity of this call.
    if (!checkSelf(fn, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A named local, so the scope lasts until operate returns and covers the later checks as well
    // as the core call. An unnamed temporary would end on this same line.
    const dds::ActivityScope activity(dds::activityOf(self), activityOf(operation));
    // Only a write insists on data at this point. Dispose and unregister may pass null, and
    // instancePreconditions then asks for a valid handle instead.
    if (operation == Operation::kWrite && data == nullptr) {
        badParameter(fn, "data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The pointer must be non-null even when the caller has no instance; such a caller passes a
    // nil handle. The later steps read handle->isValid without testing the pointer again.
    if (handle == nullptr) {
        badParameter(fn, "handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A write checks its timestamp before the handle's kind, dispose and unregister after it. With
    // both wrong, a write reports "source_timestamp" while a dispose reports the incompatible
    // handle. Moving either block changes which error the caller sees.
    if (withTimestamp && operation == Operation::kWrite) {
        if (!checkTimestamp(timestamp)) {
            badParameter(fn, "source_timestamp");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        // The largest accepted value is 999999999, and 1000000000 would already be a full second.
        // The sign of the seconds has been tested just before, and that test also ruled out a null
        // timestamp.
        if (timestamp->nanosec > 999999999u) {
            badParameter(fn, "inconsistent source_timestamp");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    /* A nil handle (every plain write's) is compatible with any writer. */
    if (handle->isValid != 0 && !checkHandle(fn, self, handle)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The handle was judged first for these operations. In the forms without a timestamp,
    // withTimestamp is false and the null pointer they pass is never read.
    if (withTimestamp && operation != Operation::kWrite && !checkTimestamp(timestamp)) {
        badParameter(fn, "source_timestamp");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // State is examined after the arguments, so a bad argument on a writer that is not enabled
    // gives BAD_PARAMETER and not NOT_ENABLED.
    if (!isEnabled(fn, self)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    /* Only dispose and unregister check the calling thread's legality (with its worker); the
     * core's write needs no worker, so a write skips the per-thread lookup. */
    ZIZOWorker *worker = nullptr;
    if (operation != Operation::kWrite) {
        worker = workerOf(self);
        bool proceed = false;
        const DDS_ReturnCode_t result = instancePreconditions(fn, self, operation, data, handle, worker, &proceed);
        // The flag is tested and not the code, because result is also DDS_RETCODE_OK when an
        // unkeyed type ends the operation early. Testing only for an error would send the call on
        // to the core.
        if (!proceed) {
            return result;
        }
    }
    /* A write without a handle or a time stamp gives the core no parameters: neutral ones ask
     * for nothing, and the identity the core would report in them is not asked for here. */
    const bool plainWrite = operation == Operation::kWrite && handle->isValid == 0 && !withTimestamp;
    // These three stay uninitialized for a plain write, which passes a null parameter pointer to
    // callCore. params keeps the addresses of the other two, so all three must stay in this scope
    // until the core call has returned.
    DAVEWriteParams params;
    DAVEInstanceHandle coreHandle;
    VOXNtpTime coreTime;
    if (!plainWrite) {
        neutralParams(&params);
        // A nil handle is converted too, for example on a timestamped write without an instance,
        // so params.handle points to a filled structure on this path.
        DDS_InstanceHandle_tcopy_to_pres_instance_handle(handle, &coreHandle);
        params.handle = &coreHandle;
        if (withTimestamp) {
            DDS_Time_to_ntp_time(timestamp, &coreTime);
            params.sourceTimestamp = &coreTime;
        }
    }
    DAVESampleIdentity coreIdentity;
    const DAVESampleIdentity *identityArg = nullptr;
    // Unregister is excluded whatever the caller gives, and its two entry points that use operate
    // pass a null identity anyway. Without an identity the core gets a null pointer and
    // coreIdentity is left unread.
    if (identity != nullptr && operation != Operation::kUnregister) {
        DDS_GUID_copy_to_pres_guid(&identity->writer_guid, &coreIdentity.writerGuid);
        coreIdentity.sequenceNumber.high = identity->sequence_number.high;
        coreIdentity.sequenceNumber.low = identity->sequence_number.low;
        identityArg = &coreIdentity;
    }
    return callCore(self, operation, destination, identityArg, data, plainWrite ? nullptr : &params, worker);
}

/* The write-parameter variants. */
DDS_ReturnCode_t operateWithParams(const char *fn, DDS_DataWriter *self, Operation operation, const DDS_GUID_t *destination,
                                   const void *data, DDS_WriteParams_t *params)
{
    // Follows the same opening order as operate: self, the activity scope, then data for a write.
    // The options arrive at run time here, so one compiled body serves all three operations.
    if (!checkSelf(fn, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), activityOf(operation));
    if (operation == Operation::kWrite && data == nullptr) {
        badParameter(fn, "data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (params == nullptr) {
        badParameter(fn, "params");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The encoding and the protection kind are fetched only to judge the parameters against this
    // writer. The protection value is 0, 1 or 2, as protectionKind defines it, and not a handle
    // kind from 1 to 4.
    DDS_Boolean xcdr2 = DDS_BOOLEAN_FALSE;
    DDS_Long protection = 0;
    if (DDS_DataWriter_is_xcdr2I(self, &xcdr2) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "is_xcdr2");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DataWriter_get_data_protection_kindI(self, &protection) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_GET_FAILURE_s, "protection_kind");
        return DDS_RETCODE_ERROR;
    }
    // The parameters are judged as a whole against the writer's encoding and protection, so a
    // refusal names "params" and not the field at fault.
    if (!DDS_WriteParams_is_consistent(params, xcdr2, protection)) {
        badParameter(fn, "params");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!isEnabled(fn, self)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    ZIZOWorker *worker = nullptr;  // as in operate: a write needs none
    if (operation != Operation::kWrite) {
        worker = workerOf(self);
        bool proceed = false;
        // The handle inside the parameters plays the part of the separate handle argument in
        // operate. With null data it must be valid, or the call ends with BAD_PARAMETER.
        const DDS_ReturnCode_t result = instancePreconditions(fn, self, operation, data, &params->handle, worker, &proceed);
        if (!proceed) {
            return result;
        }
    }
    // coreParams may refer to timeStorage and cookieStorage after the conversion, so both are
    // declared beside it and live until this function returns. Moving them into an inner block
    // would risk dangling pointers in the core call.
    DAVEWriteParams coreParams;
    neutralParams(&coreParams);
    VOXNtpTime timeStorage;
    DAVEOctetSequence cookieStorage;
    DDS_WriteParams_to_presentation_params(params, &coreParams, &timeStorage, &cookieStorage);
    DAVESampleIdentity coreIdentity;
    const DAVESampleIdentity *identityArg = nullptr;
    // The automatic identity is a marker and not a real writer and number. It is turned into a
    // null pointer, so the core is not given the marker's fields as if they were an identity to
    // use.
    if (!DDS_SampleIdentity_equals(&params->identity, &DDS_AUTO_SAMPLE_IDENTITY)) {
        DDS_GUID_copy_to_pres_guid(&params->identity.writer_guid, &coreIdentity.writerGuid);
        coreIdentity.sequenceNumber.high = params->identity.sequence_number.high;
        coreIdentity.sequenceNumber.low = params->identity.sequence_number.low;
        identityArg = &coreIdentity;
    }
    const DDS_ReturnCode_t result = callCore(self, operation, destination, identityArg, data, &coreParams, worker);
    // Runs after the core call because it takes its values from coreParams, which the core was
    // given to work on. It writes into the caller's structure, so one DDS_WriteParams_t must not
    // be shared by concurrent calls. After a failure the automatic fields are not resolved.
    if (result == DDS_RETCODE_OK && params->replace_auto) {
        DDS_WriteParams_resolve_auto(params, &coreParams);
    }
    return result;
}

/* The register and lookup forms: self and the sample checked, the timestamp checked in the
 * timestamp form (`withTimestamp`), enabled, an unkeyed type answered with NIL and
 * `unkeyedWarning` when that is given, legal on this thread; then `coreCall` fills the core
 * handle, which comes back converted, or NIL when the core refused. */
template <typename CoreCall>
DDS_InstanceHandle_t instanceHandleCall(const char *fn, DDS_DataWriter *self, const void *argument,
                                        const char *argumentName, const DDS_Time_t *timestamp, bool withTimestamp,
                                        const char *unkeyedWarning, CoreCall &&coreCall)
{
    // Every early return hands back this nil value. The caller sees no return code, so the reason
    // for a refusal is found only in the log.
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    if (!checkSelf(fn, self)) {
        return handle;
    }
    // The caller supplies the name because the argument is a full sample when registering and a
    // key holder when looking up.
    if (argument == nullptr) {
        badParameter(fn, argumentName);
        return handle;
    }
    if (withTimestamp && !checkTimestamp(timestamp)) {
        badParameter(fn, "source_timestamp");
        return handle;
    }
    if (!isEnabled(fn, self)) {
        return handle;
    }
    // A null warning text switches this shortcut off, and an unkeyed type then goes on to the
    // core. With a text, the call ends here before the legality check and without fetching a
    // worker.
    if (unkeyedWarning != nullptr && self->key_kind == 0) {
        DDSLog_warnFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_s, unkeyedWarning);
        return handle;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!isLegal(fn, self, worker)) {
        return handle;
    }
    // Filled only in the timestamp form. Otherwise coreCall receives a null time and this storage
    // is never read.
    VOXNtpTime time;
    if (withTimestamp) {
        DDS_Time_to_ntp_time(timestamp, &time);
    }
    DAVEInstanceHandle core;
    // The core handle starts as nil, so a core call that succeeds without writing it would still
    // convert to nil and not to stack garbage.
    DDS_InstanceHandle_tcopy_to_pres_instance_handle(&DDS_HANDLE_NIL, &core);
    // coreCall runs at most once, before this function returns, so the lambdas may keep plain
    // pointers to the caller's arguments and the core may write to this local handle.
    if (coreCall(&core, withTimestamp ? &time : nullptr, worker)) {
        DDS_InstanceHandle_tcopy_from_pres_instance_handle(&handle, &core);
        // Of the kind of the writer's encoding (DDS_DataWriter_is_instance_handle_compatibleI):
        // what it hands out, its dispose and unregister take back.
        if (handle.isValid != 0) {
            // The converted handle's own value is replaced by the writer's kind. A writer using
            // XCDR2 with a protected key hands out 4, while a nil answer keeps its 0 and still
            // reads as "no instance".
            handle.isValid = expectedHandleKind(self);
        }
    }
    return handle;
}

}  // namespace

extern "C" {

// Compatibility is an exact match with expectedHandleKind. A writer expecting 1 refuses 2, 3 and
// 4, though nil always passes. It logs nothing, so checkHandle can build its own message from the
// handle.
DDS_Boolean DDS_DataWriter_is_instance_handle_compatibleI(DDS_DataWriter *self, const DDS_InstanceHandle_t *handle)
{
    if (self == nullptr || handle == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (handle->isValid == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    return handle->isValid == expectedHandleKind(self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DataWriter_is_xcdr2I(DDS_DataWriter *self, DDS_Boolean *is_xcdr2)
{
    if (self == nullptr || is_xcdr2 == nullptr) {
        // The comma expression logs first and then yields the return code. When both pointers are
        // null, only "self" is named. The output is not written on this path.
        return badParameter(__func__, self == nullptr ? "self" : "is_xcdr2"), DDS_RETCODE_BAD_PARAMETER;
    }
    *is_xcdr2 = DAVEPsWriter_isXcdr2(self->presentation_writer) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

// Reports the protection by the rule of protectionKind, where key protection hides payload
// protection. operateWithParams uses it to judge write parameters.
DDS_ReturnCode_t DDS_DataWriter_get_data_protection_kindI(DDS_DataWriter *self, DDS_Long *protection_kind)
{
    if (self == nullptr || protection_kind == nullptr) {
        return badParameter(__func__, self == nullptr ? "self" : "protection_kind"), DDS_RETCODE_BAD_PARAMETER;
    }
    *protection_kind = protectionKind(self);
    return DDS_RETCODE_OK;
}

// Unlike its neighbours it tests nothing, so self must be a valid writer. The result is whatever
// the core returns for this thread's worker.
void *DDS_DataWriter_get_endpoint_dataI(DDS_DataWriter *self)
{
    return DAVEPsWriter_getEndpointData(self->presentation_writer, workerOf(self));
}

DDS_ReturnCode_t DDS_DataWriter_get_loan_untypedI(DDS_DataWriter *self, void **sample, DDS_Boolean *initialize)
{
    if (self == nullptr || sample == nullptr) {
        return badParameter(__func__, self == nullptr ? "self" : "sample"), DDS_RETCODE_BAD_PARAMETER;
    }
    // The same worker serves the legality check and the loan, so both speak for the calling
    // thread.
    ZIZOWorker *worker = workerOf(self);
    if (!isLegal(__func__, self, worker)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    // Optional output taken from the writer's own setting. It is written before the loan is
    // attempted, so it may be set even when the call then fails; the return code alone says
    // whether there is a sample.
    if (initialize != nullptr) {
        *initialize = self->initialize_writer_loaned_sample;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Running out of samples gets a message of its own, while other reasons share a general one.
    // The split affects only the log, as both branches return the converted reason.
    if (!DAVEPsWriter_getLoan(self->presentation_writer, &reason, sample, worker)) {
        if (reason == DAVE_RETCODE_OUT_OF_RESOURCES) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_OUT_OF_RESOURCES_s, "writer loaned samples");
        } else {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "get loan");
        }
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

// The counterpart of DDS_DataWriter_get_loan_untypedI: it gives a sample back without writing it.
// The pointer must be one this writer's core lent out, and the core is what decides that.
DDS_ReturnCode_t DDS_DataWriter_discard_loan_untypedI(DDS_DataWriter *self, void *sample)
{
    if (self == nullptr || sample == nullptr) {
        return badParameter(__func__, self == nullptr ? "self" : "sample"), DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!isLegal(__func__, self, worker)) {
        return DDS_RETCODE_ERROR;
    }
    // The reason starts as OK and is read only after a failure. It first selects the log message
    // and is then converted for the caller.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEPsWriter_discardLoan(self->presentation_writer, &reason, sample, worker)) {
        // The core's answer to a sample it did not lend.
        if (reason == DAVE_RETCODE_BUFFER_TOO_SMALL) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "sample");
        } else {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "discard loan");
        }
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriter_write_untyped_generalI(DDS_DataWriter *self, const struct DDS_GUID_t *destination,
                                                       const struct DDS_SampleIdentity_t *identity, const void *data,
                                                       const DDS_InstanceHandle_t *handle)
{
    // __func__ is evaluated here and not inside operate, so log messages name the public function
    // that was called. The other entry points do the same.
    return operate<Operation::kWrite, false>(__func__, self, destination, identity, data, handle, nullptr);
}

DDS_ReturnCode_t DDS_DataWriter_write_w_timestamp_untyped_generalI(DDS_DataWriter *self,
                                                                   const struct DDS_GUID_t *destination,
                                                                   const struct DDS_SampleIdentity_t *identity,
                                                                   const void *data,
                                                                   const DDS_InstanceHandle_t *handle,
                                                                   const struct DDS_Time_t *source_timestamp)
{
    // The template argument true is what makes operate read source_timestamp, and it also rules
    // out the short path without core parameters.
    return operate<Operation::kWrite, true>(__func__, self, destination, identity, data, handle, source_timestamp);
}

DDS_ReturnCode_t DDS_DataWriter_write_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                const struct DDS_GUID_t *destination, const void *data,
                                                                struct DDS_WriteParams_t *params)
{
    // The handle, timestamp and identity all travel inside params. The structure is not const
    // because replace_auto lets a successful write store resolved values in it.
    return operateWithParams(__func__, self, Operation::kWrite, destination, data, params);
}

DDS_ReturnCode_t DDS_DataWriter_dispose_untyped_generalI(DDS_DataWriter *self, const struct DDS_GUID_t *destination,
                                                         const struct DDS_SampleIdentity_t *identity, const void *data,
                                                         const DDS_InstanceHandle_t *handle)
{
    // Data may be null if the handle is valid. On an unkeyed type a call with acceptable arguments
    // on an enabled writer returns OK and sends nothing.
    return operate<Operation::kDispose, false>(__func__, self, destination, identity, data, handle, nullptr);
}

DDS_ReturnCode_t DDS_DataWriter_dispose_w_timestamp_untyped_generalI(DDS_DataWriter *self,
                                                                     const struct DDS_GUID_t *destination,
                                                                     const struct DDS_SampleIdentity_t *identity,
                                                                     const void *data,
                                                                     const DDS_InstanceHandle_t *handle,
                                                                     const struct DDS_Time_t *source_timestamp)
{
    return operate<Operation::kDispose, true>(__func__, self, destination, identity, data, handle, source_timestamp);
}

DDS_ReturnCode_t DDS_DataWriter_dispose_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                  const struct DDS_GUID_t *destination,
                                                                  const void *data, struct DDS_WriteParams_t *params)
{
    return operateWithParams(__func__, self, Operation::kDispose, destination, data, params);
}

DDS_ReturnCode_t DDS_DataWriter_unregister_instance_untyped_generalI(DDS_DataWriter *self,
                                                                     const struct DDS_GUID_t *destination,
                                                                     const void *data,
                                                                     const DDS_InstanceHandle_t *handle)
{
    // The null before data is the identity, which this form does not offer. Only the form with
    // write parameters can hand an identity to the core's unregister call.
    return operate<Operation::kUnregister, false>(__func__, self, destination, nullptr, data, handle, nullptr);
}

DDS_ReturnCode_t DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(
        DDS_DataWriter *self, const struct DDS_GUID_t *destination, const void *data,
        const DDS_InstanceHandle_t *handle, const struct DDS_Time_t *source_timestamp)
{
    return operate<Operation::kUnregister, true>(__func__, self, destination, nullptr, data, handle, source_timestamp);
}

DDS_ReturnCode_t DDS_DataWriter_unregister_instance_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                              const struct DDS_GUID_t *destination,
                                                                              const void *data,
                                                                              struct DDS_WriteParams_t *params)
{
    // An identity set in params does reach the core here, because operateWithParams does not
    // exclude unregister as operate does.
    return operateWithParams(__func__, self, Operation::kUnregister, destination, data, params);
}

/* ---- Instances ----------------------------------------------------------------------------- */

DDS_InstanceHandle_t DDS_DataWriter_register_instance_untypedI(DDS_DataWriter *self, const void *data)
{
    // The lambda ignores its time argument and passes a null time, since this form has none. The
    // warning text makes an unkeyed type end with nil before the core is reached.
    return instanceHandleCall(__func__, self, data, "instance", nullptr, false, "registering unkeyed instance",
                              [self, data](DAVEInstanceHandle *core, const VOXNtpTime *, ZIZOWorker *worker) {
                                  return DAVEPsWriter_registerInstance(self->presentation_writer, core, data, nullptr,
                                                                       worker);
                              });
}

DDS_InstanceHandle_t DDS_DataWriter_register_instance_w_timestamp_untypedI(DDS_DataWriter *self, const void *data,
                                                                           const struct DDS_Time_t *source_timestamp)
{
    /* Registering with a timestamp reaches the core for an unkeyed type too. */
    return instanceHandleCall(__func__, self, data, "instance", source_timestamp, true, nullptr,
                              [self, data](DAVEInstanceHandle *core, const VOXNtpTime *time, ZIZOWorker *worker) {
                                  return DAVEPsWriter_registerInstance(self->presentation_writer, core, data, time,
                                                                       worker);
                              });
}

DDS_InstanceHandle_t DDS_DataWriter_register_instance_w_params_untypedI(DDS_DataWriter *self, const void *data,
                                                                        DDS_WriteParams_t *params)
{
    // Reports missing params only when self and data are present. With either of those null,
    // instanceHandleCall below finds and logs it first, which keeps the order self, instance,
    // params.
    if (self != nullptr && data != nullptr && params == nullptr) {
        badParameter(__func__, "params");
        return DDS_HANDLE_NIL;
    }
    /* The params' timestamp when it gives one; the new instance's handle goes back in the params
     * and is returned too. */
    const bool timed = params != nullptr && params->source_timestamp.sec >= 0;
    // Negative seconds in the parameters mean that no time was given and are not an error here.
    // With sec = -1, timed is false and the core gets a null time; with sec = 0 the timestamp is
    // used.
    const DDS_InstanceHandle_t handle = instanceHandleCall(
            __func__, self, data, "instance", timed ? &params->source_timestamp : nullptr, timed, nullptr,
            [self, data](DAVEInstanceHandle *core, const VOXNtpTime *time, ZIZOWorker *worker) {
                return DAVEPsWriter_registerInstance(self->presentation_writer, core, data, time, worker);
            });
    // Written back only for a valid handle, so a failed registration leaves the caller's
    // params->handle as it was. params can still be null here when self or data was null too.
    if (params != nullptr && handle.isValid) {
        params->handle = handle;
    }
    return handle;
}

DDS_InstanceHandle_t DDS_DataWriter_lookup_instance_untypedI(DDS_DataWriter *self, const void *key_holder)
{
    // Shares the checks with registering but only asks the core for an existing instance. Nil can
    // mean either an unknown instance or a refused call, and the log tells the two apart only for
    // refusals reported here.
    return instanceHandleCall(__func__, self, key_holder, "key_holder", nullptr, false, "lookup instance for unkeyed type",
                              [self, key_holder](DAVEInstanceHandle *core, const VOXNtpTime *, ZIZOWorker *worker) {
                                  return DAVEPsWriter_lookupInstance(self->presentation_writer, key_holder, core,
                                                                     worker);
                              });
}

DDS_ReturnCode_t DDS_DataWriter_get_key_value_untypedI(DDS_DataWriter *self, void *key_holder,
                                                       const DDS_InstanceHandle_t *handle)
{
    const char *const fn = __func__;
    if (!checkSelf(fn, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (key_holder == nullptr || handle == nullptr) {
        badParameter(fn, key_holder == nullptr ? "key_holder" : "handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Lets a nil handle through, to be judged further down once it is known whether the type has a
    // key at all.
    if (!checkHandle(fn, self, handle)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!isEnabled(fn, self)) {
        return DDS_RETCODE_NOT_ENABLED;
    }
    // Returns OK without touching key_holder, so the caller must not take OK on an unkeyed type as
    // a sign that a key was filled in.
    if (self->key_kind == 0) {
        DDSLog_warnFor(fn, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_s, "get key for unkeyed type");
        return DDS_RETCODE_OK;
    }
    // Placed after the key test on purpose: a nil handle on an unkeyed type ends with a warning
    // and OK, while on a keyed type it is a bad parameter.
    if (handle->isValid == 0) {
        badParameter(fn, "handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOf(self);
    if (!isLegal(fn, self, worker)) {
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEInstanceHandle core;
    DDS_InstanceHandle_tcopy_to_pres_instance_handle(handle, &core);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The core writes the key into the caller's key_holder. The converted handle is a local copy,
    // so the caller's handle is left alone.
    if (!DAVEPsWriter_getKey(self->presentation_writer, &reason, key_holder, &core, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
