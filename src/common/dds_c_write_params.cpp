/*
 * Manages the lifetime, comparison and conversion of the records that go with a written sample:
 * identities, cookies, acknowledgment data, coherent-set information and the write parameters.
 * Cookies and response data each wrap one octet sequence and share the template helpers. Write
 * parameters can be checked for consistency, turned into the core's write parameters or sample
 * information, and filled back from either side. A record that holds a sequence must be
 * initialized before it is copied into, and finalized before it is initialized again, because
 * initializing write parameters or acknowledgment information overwrites the sequence without
 * releasing its octets.
 */
#include "redevadi/common/dds_c_write_params.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dave/common/dave_sample_info.h"
#include "dave/common/dave_types.h"
#include "redevadi/common/dds_c_octets.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "redevadi/common/dds_c_sampleinfo.h"

// DDS_CoherentSetInfo_equals casts the public record to the core's type, which works only while
// both have the same layout. Equal size and an equal offset of the flag catch a field added,
// removed or resized on one side.
static_assert(sizeof(DDS_CoherentSetInfo) == sizeof(DAVECoherentSetInfo) &&
                      offsetof(DDS_CoherentSetInfo, incomplete_coherent_set) ==
                              offsetof(DAVECoherentSetInfo, incompleteCoherentSet),
              "coherent-set information must keep the core's layout");

namespace {

// Two NULLs are equal, NULL and a record are not; otherwise `equal` decides.
template <typename T, typename Equal>
DDS_Boolean equalsOrNull(const T *left, const T *right, Equal equal)
{
    // Once one side is null, comparing the pointers settles the result, so `equal` never gets a
    // null to dereference.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return equal(*left, *right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

bool sequenceNumbersEqual(const DDS_SequenceNumber_t &left, const DDS_SequenceNumber_t &right)
{
    // Both halves must match, since together they form one number: {0, 5} and {1, 5} differ
    // although their low words agree.
    return left.high == right.high && left.low == right.low;
}

// The operations shared by cookies and acknowledgment response data, which both wrap one octet
// sequence; `initName` names the record in an initialize failure.
template <typename Record>
void initializeOctets(Record *self, const char *function, const char *initName)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // A failure is logged under the record's readable name, such as "Cookie", and not returned, as
    // the function is void.
    if (!DDS_OctetSeq_initialize(&self->value)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_INIT_FAILURE_s, initName);
    }
}

template <typename Record>
void finalizeOctets(Record *self, const char *function)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The text "maximum to 0" names the step that failed: finalizing the sequence gives up its
    // storage.
    if (!DDS_OctetSeq_finalize(&self->value)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

// Copies the octets into the sequence `self` already has, so that sequence must be initialized
// beforehand. Returns `self`, or null after logging which argument or step failed; the composite
// copies test for that null to stop early.
template <typename Record>
Record *copyOctets(Record *self, const Record *src, const char *function)
{
    // The two arguments are tested apart so that the log names the null one; with both null it
    // names "self".
    if (self == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    if (DDS_OctetSeq_copy(&self->value, &src->value) == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    return self;
}

// Lends the core's buffer to the sequence instead of copying it, so the buffer must outlive the
// record's use of it. The sequence doesn't own the octets afterwards, which is the case
// DDS_Cookie_t_finalize looks for. Length and maximum are narrowed to DDS_Long and so must fit it.
template <typename Record>
DDS_ReturnCode_t lendCoreOctets(Record *self, const DAVEOctetSequence *src)
{
    return DDS_OctetSeq_loan_contiguous(&self->value, src->buffer, static_cast<DDS_Long>(src->length),
                                        static_cast<DDS_Long>(src->maximum))
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}

void sampleIdentityToCore(const DDS_SampleIdentity_t &identity, DAVESampleIdentity *core)
{
    // The GUID goes through a conversion call, and the sequence number is copied by halves because
    // the public and the core type are distinct structs.
    DDS_GUID_copy_to_pres_guid(&identity.writer_guid, &core->writerGuid);
    core->sequenceNumber.high = identity.sequence_number.high;
    core->sequenceNumber.low = identity.sequence_number.low;
}

// A sample identity into the core's sample information, whose GUIDs are octets in network order.
void sampleIdentityToCoreInfo(const DDS_SampleIdentity_t &identity, DAVEOctetGuid *guid,
                              DAVESequenceNumber *sequenceNumber)
{
    DDS_GUID_copy_to_pres_octet_guid(&identity.writer_guid, guid);
    sequenceNumber->high = identity.sequence_number.high;
    sequenceNumber->low = identity.sequence_number.low;
}

}  // namespace

extern "C" {

// Both constants have the same value, so an identity can't show whether "auto" or "unknown" was
// meant. Comparing with either gives the same result; the wish for an automatic identity is held
// in replace_auto instead.
const struct DDS_SampleIdentity_t DDS_AUTO_SAMPLE_IDENTITY = DDS_SAMPLE_IDENTITY_UNKNOWN_INITIALIZER;
const struct DDS_SampleIdentity_t DDS_UNKNOWN_SAMPLE_IDENTITY = DDS_SAMPLE_IDENTITY_UNKNOWN_INITIALIZER;
const struct DDS_CoherentSetInfo DDS_COHERENTSETINFO_DEFAULT = {
    DDS_GUID_ZERO_INITIALIZER, DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER, DDS_SEQUENCE_NUMBER_UNKNOWN_INITIALIZER, 0};
// The initializers are positional: a member inserted into the struct needs its value at the same
// place here, or the later ones shift onto the wrong members. The cookie starts as an empty
// sequence, and the invalid time stands for no timestamp.
const struct DDS_WriteParams_t DDS_WRITEPARAMS_DEFAULT = {
    DDS_BOOLEAN_FALSE,
    DDS_SAMPLE_IDENTITY_UNKNOWN_INITIALIZER,
    DDS_SAMPLE_IDENTITY_UNKNOWN_INITIALIZER,
    DDS_TIME_INVALID_INITIALIZER,
    {DDS_SEQUENCE_INITIALIZER},
    DDS_HANDLE_NIL_INITIALIZER,
    0,
    DDS_BOOLEAN_FALSE,
    0,
    DDS_GUID_ZERO_INITIALIZER,
    DDS_GUID_ZERO_INITIALIZER,
    DDS_GUID_ZERO_INITIALIZER,
    DDS_GUID_ZERO_INITIALIZER,
    {0, 0},
};

// The acknowledgment-info default stays private: callers start from DDS_AcknowledgmentInfo_initialize.
static const struct DDS_AcknowledgmentInfo kAcknowledgmentInfoDefault = {
    DDS_HANDLE_NIL_INITIALIZER, DDS_SAMPLE_IDENTITY_UNKNOWN_INITIALIZER, {DDS_SEQUENCE_INITIALIZER},
    DDS_BOOLEAN_FALSE, {DDS_SEQUENCE_INITIALIZER}};

// `self` must not be null; unlike the cookie functions, the plain identity functions don't test
// their pointers.
DDSCDllExport void DDS_SampleIdentity_t_initialize(struct DDS_SampleIdentity_t *self)
{
    *self = DDS_AUTO_SAMPLE_IDENTITY;
}

// Nothing to release: an identity is copied by plain assignment. The function completes the
// initialize, copy and finalize set for callers that treat the types alike.
DDSCDllExport void DDS_SampleIdentity_t_finalize(struct DDS_SampleIdentity_t *)
{
}

DDSCDllExport struct DDS_SampleIdentity_t *DDS_SampleIdentity_t_copy(struct DDS_SampleIdentity_t *self,
                                                                     const struct DDS_SampleIdentity_t *src)
{
    *self = *src;
    return self;
}

DDSCDllExport DDS_Boolean DDS_SampleIdentity_equals(const struct DDS_SampleIdentity_t *left,
                                                    const struct DDS_SampleIdentity_t *right)
{
    // The sequence number is compared first, so two samples of one writer are usually told apart
    // without looking at the GUID. Both pointers must be valid.
    return sequenceNumbersEqual(left->sequence_number, right->sequence_number) &&
                   DDS_GUID_equals(&left->writer_guid, &right->writer_guid)
           ? DDS_BOOLEAN_TRUE
           : DDS_BOOLEAN_FALSE;
}

DDSCDllExport void DDS_Cookie_t_initialize(struct DDS_Cookie_t *self)
{
    initializeOctets(self, "DDS_Cookie_t_initialize", "Cookie");
}

// Leaves a cookie on loan as it is, so a cookie filled by DDS_Cookie_from_presentation_qos_policy
// still refers to the lender's buffer after this call.
DDSCDllExport void DDS_Cookie_t_finalize(struct DDS_Cookie_t *self)
{
    // A null `self` fails this test on purpose and goes on to finalizeOctets, which logs it.
    if (self != nullptr && !DDS_OctetSeq_has_ownership(&self->value)) {
        return;  // the lender keeps its octets
    }
    finalizeOctets(self, "DDS_Cookie_t_finalize");
}

DDSCDllExport struct DDS_Cookie_t *DDS_Cookie_t_copy(struct DDS_Cookie_t *self, const struct DDS_Cookie_t *src)
{
    return copyOctets(self, src, "DDS_Cookie_t_copy");
}

DDSCDllExport DDS_Boolean DDS_Cookie_equals(const struct DDS_Cookie_t *left, const struct DDS_Cookie_t *right)
{
    return equalsOrNull(left, right, [](const DDS_Cookie_t &l, const DDS_Cookie_t &r) {
        // The sequence comparison returns a DDS_Boolean; `!= 0` turns it into the bool that
        // equalsOrNull tests.
        return DDS_OctetSeq_equals(&l.value, &r.value) != 0;
    });
}

// Reads back what DDS_Cookie_from_pointer stored. A null result can mean a null `self`, a cookie
// shorter than 8 octets or a stored null pointer; only the first is logged. The value is
// meaningful only in the process that stored it, for an address has no sense elsewhere.
DDSCDllExport void *DDS_Cookie_to_pointer(struct DDS_Cookie_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The pointer travels as 64 bits whatever the platform's pointer size, so 8 octets are needed
    // even where a pointer takes 4.
    uint64_t stored = 0;
    if (DDS_OctetSeq_get_length(&self->value) < static_cast<DDS_Long>(sizeof(stored))) {
        return nullptr;  // no pointer was stored
    }
    const DDS_Octet *octets = DDS_OctetSeq_get_reference(&self->value, 0);
    if (octets == nullptr) {
        return nullptr;
    }
    // memcpy rather than a cast of `octets`, because an octet buffer needn't be aligned for a
    // 64-bit read. Octets past the first 8 are ignored.
    std::memcpy(&stored, octets, sizeof(stored));
    return reinterpret_cast<void *>(static_cast<uintptr_t>(stored));
}

// Replaces the cookie's content with the address itself, in the host's byte order. What the
// pointer refers to is neither copied nor owned, so the caller must keep it alive for as long as
// someone may read the cookie.
DDSCDllExport DDS_Boolean DDS_Cookie_from_pointer(struct DDS_Cookie_t *self, const void *pointer)
{
    if (self == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Widened through uintptr_t: on a 32-bit platform the upper four bytes are zero, and
    // DDS_Cookie_to_pointer drops them again.
    const uint64_t stored = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
    // The maximum goes first, since a sequence can't be given a length beyond its maximum: an
    // empty cookie has to grow to 8 before its length can become 8.
    if (!DDS_OctetSeq_set_maximum(&self->value, sizeof(stored))) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                 "%s\n", "Maximum length of the cookie");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_set_length(&self->value, sizeof(stored))) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                                 "%s\n", "Length of the cookie");
        return DDS_BOOLEAN_FALSE;
    }
    // The length is 8 by now, so element 0 exists and the copy fills the cookie exactly.
    std::memcpy(DDS_OctetSeq_get_reference(&self->value, 0), &stored, sizeof(stored));
    return DDS_BOOLEAN_TRUE;
}

DDSCDllExport void DDS_Cookie_to_presentation_qos_policy(struct DDS_Cookie_t *self, struct DAVEOctetSequence *dst)
{
    DDS_OctetSeq_to_presentation_sequenceI(&self->value, dst);
}

// The cookie borrows the octets of `src`, so they must stay valid while it is in use.
DDSCDllExport DDS_ReturnCode_t DDS_Cookie_from_presentation_qos_policy(struct DDS_Cookie_t *self,
                                                                       const struct DAVEOctetSequence *src)
{
    return lendCoreOctets(self, src);
}

// Takes the two extra flags because the sequence element type at the end needs this signature; a
// cookie has no use for them, and they are ignored.
DDSCDllExport DDS_Boolean DDS_Cookie_initialize_ex(struct DDS_Cookie_t *self, DDS_Boolean, DDS_Boolean)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Cookie_t_initialize(self);
    return DDS_BOOLEAN_TRUE;
}

// Element hook for DDS_CookieSeq. It goes through DDS_Cookie_t_finalize, so an element on loan
// leaves its octets with the lender.
DDSCDllExport void DDS_Cookie_finalize_ex(struct DDS_Cookie_t *self, DDS_Boolean)
{
    DDS_Cookie_t_finalize(self);
}

DDSCDllExport void DDS_AckResponseData_t_initialize(struct DDS_AckResponseData_t *self)
{
    initializeOctets(self, "DDS_AckResponseData_t_initialize", "ACK response data");
}

DDSCDllExport void DDS_AckResponseData_t_finalize(struct DDS_AckResponseData_t *self)
{
    finalizeOctets(self, "DDS_AckResponseData_t_finalize");
}

DDSCDllExport struct DDS_AckResponseData_t *DDS_AckResponseData_t_copy(struct DDS_AckResponseData_t *self,
                                                                       const struct DDS_AckResponseData_t *src)
{
    return copyOctets(self, src, "DDS_AckResponseData_t_copy");
}

DDSCDllExport DDS_Boolean DDS_AckResponseData_equals(const struct DDS_AckResponseData_t *left,
                                                     const struct DDS_AckResponseData_t *right)
{
    // Same rule as for cookies: content decides, so two separate buffers holding equal octets are
    // equal.
    return equalsOrNull(left, right, [](const DDS_AckResponseData_t &l, const DDS_AckResponseData_t &r) {
        return DDS_OctetSeq_equals(&l.value, &r.value) != 0;
    });
}

DDSCDllExport void DDS_AckResponseData_to_presentation_qos_policy(struct DDS_AckResponseData_t *self,
                                                                  struct DAVEOctetSequence *dst)
{
    DDS_OctetSeq_to_presentation_sequenceI(&self->value, dst);
}

DDSCDllExport DDS_ReturnCode_t DDS_AckResponseData_from_presentation_qos_policy(
        struct DDS_AckResponseData_t *self, const struct DAVEOctetSequence *src)
{
    return lendCoreOctets(self, src);
}

// A null `self` is ignored without a log entry. The assignment puts empty sequences over whatever
// was there, so a record that already owns octets must be finalized first or they leak.
DDSCDllExport void DDS_AcknowledgmentInfo_initialize(struct DDS_AcknowledgmentInfo *self)
{
    if (self != nullptr) {
        *self = kAcknowledgmentInfoDefault;
    }
}

DDSCDllExport void DDS_AcknowledgmentInfo_finalize(struct DDS_AcknowledgmentInfo *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The cookie and the response data are the two members with storage; the handle, identity and
    // flag need no release.
    DDS_Cookie_t_finalize(&self->cookie);
    DDS_AckResponseData_t_finalize(&self->response_data);
}

// `self` must be initialized, because both octet copies work on its existing sequences. The copy
// isn't atomic: if the cookie fails, the flag, handle and identity are already new while the
// response data is still old, so after a null result the record should be finalized or filled
// again, not read.
DDSCDllExport struct DDS_AcknowledgmentInfo *DDS_AcknowledgmentInfo_copy(struct DDS_AcknowledgmentInfo *self,
                                                                         const struct DDS_AcknowledgmentInfo *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    self->valid_response_data = src->valid_response_data;
    self->subscription_handle = src->subscription_handle;
    self->sample_identity = src->sample_identity;
    if (DDS_Cookie_t_copy(&self->cookie, &src->cookie) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "cookie");
        return nullptr;
    }
    // The cookie has already been replaced at this point and isn't rolled back if this step fails.
    if (DDS_AckResponseData_t_copy(&self->response_data, &src->response_data) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "response_data");
        return nullptr;
    }
    return self;
}

DDSCDllExport DDS_Boolean DDS_AcknowledgmentInfo_equals(const struct DDS_AcknowledgmentInfo *left,
                                                        const struct DDS_AcknowledgmentInfo *right)
{
    return equalsOrNull(left, right, [](const DDS_AcknowledgmentInfo &l, const DDS_AcknowledgmentInfo &r) {
        // The flag is compared as a truth value, so 1 and 2 count as equal. The response data is
        // compared even when both flags are false, so leftover octets still make two records
        // differ.
        return DDS_AckResponseData_equals(&l.response_data, &r.response_data) &&
               DDS_Cookie_equals(&l.cookie, &r.cookie) &&
               DDS_SampleIdentity_equals(&l.sample_identity, &r.sample_identity) &&
               DDS_InstanceHandle_equals(&l.subscription_handle, &r.subscription_handle) &&
               (l.valid_response_data != 0) == (r.valid_response_data != 0);
    });
}

// Plain assignment is enough, as the record holds no sequence. Both pointers must be valid.
DDSCDllExport struct DDS_CoherentSetInfo *DDS_CoherentSetInfo_copy(struct DDS_CoherentSetInfo *self,
                                                                   const struct DDS_CoherentSetInfo *src)
{
    *self = *src;
    return self;
}

DDSCDllExport DDS_Boolean DDS_CoherentSetInfo_equals(const struct DDS_CoherentSetInfo *left,
                                                     const struct DDS_CoherentSetInfo *right)
{
    return equalsOrNull(left, right, [](const DDS_CoherentSetInfo &l, const DDS_CoherentSetInfo &r) {
        // The comparison is left to the core; the cast relies on the layout check at the top.
        return DAVECoherentSetInfo_equal(reinterpret_cast<const DAVECoherentSetInfo *>(&l),
                                         reinterpret_cast<const DAVECoherentSetInfo *>(&r)) != 0;
    });
}

DDSCDllExport void DDS_WriteParams_t_initialize(struct DDS_WriteParams_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // Needed before the copy, which works on the cookie sequence found in `self`: on fresh memory
    // that sequence would hold garbage. The same step discards the pointer of a cookie that still
    // owns octets, so a record in use has to go through DDS_WriteParams_reset.
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    DDS_WriteParams_t defaults = DDS_WRITEPARAMS_DEFAULT;
    DDS_WriteParams_t_copy(self, &defaults);
}

DDSCDllExport void DDS_WriteParams_t_finalize(struct DDS_WriteParams_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    // The cookie is the one member that can own memory; the others keep their values.
    DDS_Cookie_t_finalize(&self->cookie);
}

DDSCDllExport void DDS_WriteParams_reset(struct DDS_WriteParams_t *self)
{
    // This order matters: finalizing first frees the cookie's octets while the sequence still
    // points to them, and initialize then clears that pointer. A null `self` is logged twice, once
    // by each call.
    DDS_WriteParams_t_finalize(self);
    DDS_WriteParams_t_initialize(self);
}

// Copies into an initialized record. If the cookie copy fails, the result is null and the record
// is mixed: GUIDs, identities and timestamp come from `src`, while handle, priority, flags and
// opaque words keep their old values.
DDSCDllExport struct DDS_WriteParams_t *DDS_WriteParams_t_copy(struct DDS_WriteParams_t *self,
                                                               const struct DDS_WriteParams_t *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    self->replace_auto = src->replace_auto;
    DDS_GUID_copy(&self->related_reader_guid, &src->related_reader_guid);
    DDS_GUID_copy(&self->source_guid, &src->source_guid);
    DDS_SampleIdentity_t_copy(&self->identity, &src->identity);
    DDS_GUID_copy(&self->related_source_guid, &src->related_source_guid);
    DDS_GUID_copy(&self->topic_query_guid, &src->topic_query_guid);
    DDS_SampleIdentity_t_copy(&self->related_sample_identity, &src->related_sample_identity);
    self->source_timestamp = src->source_timestamp;
    if (DDS_Cookie_t_copy(&self->cookie, &src->cookie) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "cookie");
        return nullptr;
    }
    self->handle = src->handle;
    self->priority = src->priority;
    self->flush_on_write = src->flush_on_write;
    self->flag = src->flag;
    self->opaque_words[0] = src->opaque_words[0];
    self->opaque_words[1] = src->opaque_words[1];
    return self;
}

DDSCDllExport DDS_Boolean DDS_WriteParams_equals(const struct DDS_WriteParams_t *left,
                                                 const struct DDS_WriteParams_t *right)
{
    return equalsOrNull(left, right, [](const DDS_WriteParams_t &l, const DDS_WriteParams_t &r) {
        // Every member that DDS_WriteParams_t_copy transfers has a term here, so a successful copy
        // equals its source; a new member needs a line in both. replace_auto is compared by raw
        // value, so 1 and 2 would differ.
        return l.replace_auto == r.replace_auto &&
               DDS_GUID_equals(&l.related_reader_guid, &r.related_reader_guid) &&
               DDS_GUID_equals(&l.source_guid, &r.source_guid) &&
               DDS_GUID_equals(&l.topic_query_guid, &r.topic_query_guid) &&
               DDS_SampleIdentity_equals(&l.identity, &r.identity) &&
               DDS_GUID_equals(&l.related_source_guid, &r.related_source_guid) &&
               DDS_SampleIdentity_equals(&l.related_sample_identity, &r.related_sample_identity) &&
               l.source_timestamp.sec == r.source_timestamp.sec &&
               l.source_timestamp.nanosec == r.source_timestamp.nanosec &&
               DDS_Cookie_equals(&l.cookie, &r.cookie) && DDS_InstanceHandle_equals(&l.handle, &r.handle) &&
               l.priority == r.priority && l.flush_on_write == r.flush_on_write && l.flag == r.flag &&
               l.opaque_words[0] == r.opaque_words[0] && l.opaque_words[1] == r.opaque_words[1];
    });
}

// Checks the parameters against the writer that will use them and stops at the first problem,
// logging the member at fault. Nothing is changed. `self` must not be null.
DDSCDllExport DDS_Boolean DDS_WriteParams_is_consistent(const struct DDS_WriteParams_t *self,
                                                        DDS_Boolean writer_is_xcdr2,
                                                        DDS_Long writer_data_protection_kind)
{
    // The cast makes the test cover the sign bit too: 0x0000FFFF passes, 0x00010000 is refused,
    // and so is -1, which becomes 0xFFFFFFFF.
    if ((static_cast<uint32_t>(self->flag) & 0xFFFF0000u) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "flag (only bits 0-15 are valid)");
        return DDS_BOOLEAN_FALSE;
    }
    // A related identity is either wholly unknown or has both a GUID and a sequence number.
    const DDS_SampleIdentity_t &related = self->related_sample_identity;
    // The wholly unknown identity passes at the first test. After that one unknown half is enough
    // to refuse it: a known GUID without a sequence number fails, and so does sequence number 5
    // with the unknown GUID.
    if (!DDS_SampleIdentity_equals(&related, &DDS_UNKNOWN_SAMPLE_IDENTITY) &&
        (DDS_GUID_equals(&related.writer_guid, &DDS_GUID_UNKNOWN) ||
         sequenceNumbersEqual(related.sequence_number, DDS_SEQUENCE_NUMBER_UNKNOWN))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "related_sample_identity");
        return DDS_BOOLEAN_FALSE;
    }
    // A valid handle's isValid word tells its key-hash kind: 1 and 2 XCDR, 3 and 4 XCDR2; 2 and 4
    // secure, 1 and 3 plain.
    const DDS_Long kind = self->handle.isValid;
    // Kind 0 means no valid handle was given, so there is nothing to match with the writer.
    if (kind != 0) {
        // One unsigned comparison covers 3 and 4: they give 0 and 1, while 1 and 2 wrap round to
        // 0xFFFFFFFE and 0xFFFFFFFF and fail.
        const bool xcdr2Handle = static_cast<uint32_t>(kind - 3) <= 1u;
        if (xcdr2Handle != (writer_is_xcdr2 != 0)) {
            // The last argument names the writer's side of the mismatch: an XCDR2 handle on a
            // writer that isn't XCDR2 is logged with "xcdr".
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_ss,
                             "handle", xcdr2Handle ? "xcdr" : "xcdr2");
            return DDS_BOOLEAN_FALSE;
        }
        const bool secureHandle = kind == 2 || kind == 4;
        // Only protection kind 2 takes a secure handle; with any other value the handle must be
        // plain. Handle kind 4 with protection kind 1 is therefore refused and logged with
        // "Non-Secure".
        if (secureHandle != (writer_data_protection_kind == 2)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_ss, "handle",
                             secureHandle ? "Non-Secure" : "Secure");
            return DDS_BOOLEAN_FALSE;
        }
    }
    // A negative sec means that no timestamp is given.
    if (self->source_timestamp.sec >= 0 && self->source_timestamp.nanosec > 999999999u) {
        // A full second in nanosec is too much: 999999999 passes and 1000000000 is refused.
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "source_timestamp");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Fills `dst` partly with pointers: into `self` for the handle, and into the caller's time_storage
// and cookie_storage. These must outlive the use of `dst`, and `self` must neither move nor be
// finalized meanwhile. None of the pointers is checked for null.
DDSCDllExport void DDS_WriteParams_to_presentation_params(struct DDS_WriteParams_t *self,
                                                          struct DAVEWriteParams *dst,
                                                          struct VOXNtpTime *time_storage,
                                                          struct DAVEOctetSequence *cookie_storage)
{
    std::memset(static_cast<void *>(dst), 0, sizeof(*dst));
    // The zero fill would leave a sequence number of 0; the pair of -1 and 0xFFFFFFFF marks it as
    // unknown instead, and has to be set after the memset.
    dst->identity.sequenceNumber = DAVESequenceNumber{-1, 0xFFFFFFFFu};
    dst->relatedIdentity.sequenceNumber = DAVESequenceNumber{-1, 0xFFFFFFFFu};
    dst->remoteProductVersion = DAVEProductVersion{255, 255, 255, 255};

    // An unknown related identity is skipped, so relatedIdentity keeps the zeroed GUID and the
    // unknown sequence number set above.
    if (!DDS_SampleIdentity_equals(&self->related_sample_identity, &DDS_UNKNOWN_SAMPLE_IDENTITY)) {
        sampleIdentityToCore(self->related_sample_identity, &dst->relatedIdentity);
    }
    // Not a copy: the core sees the caller's own handle under its own type, so a change through
    // either is seen by both.
    dst->handle = reinterpret_cast<DAVEInstanceHandle *>(&self->handle);
    if (self->source_timestamp.sec < 0) {
        // A null pointer tells the core that no timestamp was given; time_storage is then left
        // untouched.
        dst->sourceTimestamp = nullptr;
    } else {
        DDS_Time_to_ntp_time(&self->source_timestamp, time_storage);
        dst->sourceTimestamp = time_storage;
    }
    DDS_Cookie_to_presentation_qos_policy(&self->cookie, cookie_storage);
    dst->cookie = cookie_storage;
    dst->priority = self->priority;
    dst->flushOnWrite = self->flush_on_write;
    dst->flag = static_cast<uint32_t>(self->flag);
    DDS_GUID_copy_to_pres_guid(&self->related_reader_guid, &dst->relatedReaderGuid);
    DDS_GUID_copy_to_pres_guid(&self->source_guid, &dst->sourceGuid);
    DDS_GUID_copy_to_pres_guid(&self->related_source_guid, &dst->relatedSourceGuid);
    DDS_GUID_copy_to_pres_guid(&self->topic_query_guid, &dst->topicQueryGuid);
    dst->opaqueWords[0] = self->opaque_words[0];
    dst->opaqueWords[1] = self->opaque_words[1];
}

// Takes the identity held in `src` back into the public parameters, so a caller who set
// replace_auto can read it there. Without that flag the caller's identity stays as it was.
DDSCDllExport void DDS_WriteParams_resolve_auto(struct DDS_WriteParams_t *self, const struct DAVEWriteParams *src)
{
    if (!self->replace_auto) {
        return;
    }
    DDS_GUID_copy_from_pres_guid(&self->identity.writer_guid, &src->identity.writerGuid);
    self->identity.sequence_number.high = src->identity.sequenceNumber.high;
    self->identity.sequence_number.low = src->identity.sequenceNumber.low;
}

// Carries a received sample's identity, timestamp, handle, flag, GUIDs and opaque words over to
// write parameters. replace_auto, cookie, priority and flush_on_write aren't touched, so `self`
// must be initialized beforehand to give them defined values.
DDSCDllExport void DDS_WriteParams_from_sample_info(struct DDS_WriteParams_t *self, const struct DDS_SampleInfo *info)
{
    if (self == nullptr || info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "info");
        return;
    }
    DDS_SampleInfo_get_sample_identity(info, &self->identity);
    DDS_SampleInfo_get_related_sample_identity(info, &self->related_sample_identity);
    self->source_timestamp = info->source_timestamp;
    self->handle = info->instance_handle;
    self->flag = static_cast<DDS_Long>(info->flag);
    DDS_GUID_copy(&self->source_guid, &info->source_guid);
    DDS_GUID_copy(&self->related_source_guid, &info->related_source_guid);
    DDS_GUID_copy(&self->related_reader_guid, &info->related_reader_guid);
    DDS_GUID_copy(&self->topic_query_guid, &info->topic_query_guid);
    self->opaque_words[0] = info->opaque_words[0];
    self->opaque_words[1] = info->opaque_words[1];
}

// Builds the sample information that matches these parameters. Members without a counterpart keep
// their defaults, and the cookie, priority, flush_on_write and replace_auto aren't passed on.
DDSCDllExport void DDS_WriteParams_to_pres_sample_info(const struct DDS_WriteParams_t *self,
                                                       struct DAVESampleInfo *dst)
{
    if (self == nullptr || dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "dst");
        return;
    }
    // DDS_SampleInfo is the core's record under its public name.
    std::memcpy(static_cast<void *>(dst), &DDS_SAMPLEINFO_DEFAULT, sizeof(*dst));
    sampleIdentityToCoreInfo(self->identity, &dst->sampleIdentityGuid, &dst->sampleIdentitySequenceNumber);
    // The sample's own identity also tells where it was published.
    dst->publicationGuid = dst->sampleIdentityGuid;
    // Copies from the fields filled just above, so the identity must be converted first; otherwise
    // the defaults would end up here.
    dst->publicationSequenceNumber = dst->sampleIdentitySequenceNumber;
    sampleIdentityToCoreInfo(self->related_sample_identity, &dst->relatedSampleIdentityGuid,
                             &dst->relatedSampleIdentitySequenceNumber);
    if (self->source_timestamp.sec < 0) {
        // Any negative sec is brought to this one form, so {-5, 7} becomes {-1, 0xFFFFFFFF} and
        // its nanosec is lost.
        dst->sourceTimestamp = DAVESampleTime{-1, 0xFFFFFFFFu};
    } else {
        dst->sourceTimestamp = DAVESampleTime{self->source_timestamp.sec, self->source_timestamp.nanosec};
    }
    DDS_InstanceHandle_tcopy_to_pres_instance_handle(&self->handle, &dst->instanceHandle);
    dst->flag = static_cast<uint32_t>(self->flag);
    DDS_GUID_copy_to_pres_octet_guid(&self->source_guid, &dst->sourceGuid);
    DDS_GUID_copy_to_pres_octet_guid(&self->related_source_guid, &dst->relatedSourceGuid);
    DDS_GUID_copy_to_pres_octet_guid(&self->related_reader_guid, &dst->relatedReaderGuid);
    DDS_GUID_copy_to_pres_octet_guid(&self->topic_query_guid, &dst->topicQueryGuid);
    dst->opaqueWords[0] = self->opaque_words[0];
    dst->opaqueWords[1] = self->opaque_words[1];
}

}

// The element type ties the cookie functions into the sequence, so that its elements are
// initialized, deep-copied and finalized as cookies. A bitwise copy would leave two elements
// sharing one octet buffer.
DDS_SEQUENCE_DEFINE(DDS_CookieSeq, DDS_Cookie_t,
                    ::redevadi::seq::BuiltinElement<DDS_Cookie_t, DDS_Cookie_initialize_ex, DDS_Cookie_t_copy,
                                                    DDS_Cookie_finalize_ex>)
