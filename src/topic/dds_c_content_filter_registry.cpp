/* The participant's content-filter registry: a filter class's public table is copied into a
 * participant-side record and handed to the core as a content-filter type whose functions are the
 * wrappers below; they turn the core's arguments into the public ones and back. */
#include "topic/dds_c_topic_impl.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/common/dave_content_filter.h"
#include "dave/participant/dave_participant.h"
#include "dave/common/dave_types.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "osapi/osapi_heap.h"
#include "qos/filter_name.hpp"
#include "redevadi/common/dds_c_guid.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/sqlfilter/dds_c_replication_filter.h"

namespace {

// Log category of the messages below, apart from those of the sample information conversion, which
// reports under the infrastructure module.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;

// The pointer is the record that registration stored as the type's filterTypeData; the core hands
// it back to the wrappers as their data argument. The cast is unchecked, so nothing else may be
// registered under that field.
DDS_ContentFilterInternal *internalOf(void *filterTypeData)
{
    return static_cast<DDS_ContentFilterInternal *>(filterTypeData);
}

// Asks whether the participant may be used by this worker in its present state. Registering,
// unregistering, lookup of the filter data and listing go through it;
// DDS_ContentFilter_lookup_classI does not.
bool legal(DDS_DomainParticipant *participant, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(participant, participant->entity._ea, DDS_BOOLEAN_FALSE, nullptr,
                                                     worker, DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

/* A string sequence lent over the core's parameter strings (no copies). */
class LentParameters {
public:
    // The sequence starts out empty and owning nothing, which is also the state a filter sees when
    // there are no parameters.
    LentParameters() { DDS_StringSeq_initialize(&sequence_); }
    ~LentParameters()
    {
        // The loan has to be given back before finalize, since the strings belong to the core and
        // must not be released with the sequence. The flag is false when nothing was lent or
        // lending failed, and then there is nothing to give back.
        if (lent_) {
            DDS_StringSeq_unloan(&sequence_);
        }
        DDS_StringSeq_finalize(&sequence_);
    }
    // A copy would refer to the same lent buffer and give it back a second time.
    LentParameters(const LentParameters &) = delete;
    LentParameters &operator=(const LentParameters &) = delete;

    // A count of zero or less succeeds and leaves the sequence empty, so strings may be null in
    // that case. Otherwise the array must outlive this object, because the sequence just points at
    // it.
    bool lend(const char *const *strings, int32_t count)
    {
        if (count <= 0) {
            return true;
        }
        // The count serves as both length and maximum, so the sequence has no spare room beyond
        // the core's strings.
        lent_ = DDS_StringSeq_loan_contiguous(&sequence_, const_cast<char **>(strings), count, count) != 0;
        return lent_;
    }
    const DDS_StringSeq *get() const { return &sequence_; }

private:
    DDS_StringSeq sequence_;
    bool lent_ = false;
};

/* The core's filter sample information, or the unknown one. */
DDS_FilterSampleInfo publicInfo(const DAVEFilterSampleInfo *core)
{
    // Starting from the default value lets the filter functions receive a valid pointer even when
    // the core has no information for the sample.
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    if (core != nullptr) {
        DDS_FilterSampleInfo_from_pres_filter_sample_info(&info, core);
    }
    return info;
}

}  // namespace

extern "C" {

/* The functions of the core content-filter type: each calls the slot of the class's table that
 * its name says, with the class's filter data first. */

void *DDS_ContentFilter_compile_wrapperI(void *, void *data, const char *expression, const char *const *parameters, int32_t count,
                     const void *typeCode, const char *typeClassName, void *previous, int32_t *failure)
{
    // The failure code is preset to 1, so a return code not singled out below stays a general
    // failure. The others are 0 for success, 2 for a bad parameter reported by the filter, and -1
    // when the parameters could not be lent. The pointer itself must not be null.
    DDS_ContentFilterInternal *filter = internalOf(data);
    *failure = 1;
    LentParameters sequence;
    if (!sequence.lend(parameters, count)) {
        *failure = -1;
        DDSLog_exception(kSubmodule, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, "parameter sequence", count);
        return nullptr;
    }
    const DDS_TypeCode *code = static_cast<const DDS_TypeCode *>(typeCode);
    // A class name given by the core wins; otherwise the name is taken from the type code. With
    // neither, the filter receives a null name.
    if (typeClassName == nullptr && code != nullptr) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        typeClassName = DDS_TypeCode_name(code, &ex);
    }
    // Null until the filter sets it. The value is returned whatever the result was, so the caller
    // has to judge success by the failure code and not by the pointer.
    void *compiled = nullptr;
    // The slot is called without a test because registration refuses a table without compile. The
    // sequence is lent for the duration of this call, so a filter that wants the parameters later
    // has to copy them.
    const DDS_ReturnCode_t result = filter->filter.compile(filter->filter.filter_data, &compiled, expression,
                                                           sequence.get(), code, typeClassName, previous);
    if (result == DDS_RETCODE_OK) {
        *failure = 0;
    } else if (result == DDS_RETCODE_BAD_PARAMETER) {
        *failure = 2;
    }
    return compiled;
}

void DDS_ContentFilter_writer_compile_wrapperI(void *data, void *writerData, int32_t flags[2], const char *expression,
                          const char *parameters, int32_t count, const void *typeCode, const char *typeClassName,
                          const uint8_t cookie[16], int32_t *failure)
{
    // Works like the reader's compile wrapper, with two differences: the parameters arrive packed
    // in one block, and the result goes into writerData and flags. A table without this slot
    // counts as success and leaves flags as they were.
    DDS_ContentFilterInternal *filter = internalOf(data);
    *failure = 1;
    if (filter->filter.writer_compile == nullptr) {
        *failure = 0;
        return;
    }
    /* The packed strings, one after the other. */
    const char *pointers[DDS_CONTENT_FILTER_PARAMETERS_MAX];
    // This test must come before the walk below, because pointers has a fixed size. A null block
    // is accepted when the count is 0, as the loop then does not run.
    if (count < 0 || count > DDS_CONTENT_FILTER_PARAMETERS_MAX || (count > 0 && parameters == nullptr)) {
        *failure = -1;
        DDSLog_exception(kSubmodule, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, "parameter sequence", count);
        return;
    }
    const char *next = parameters;
    // Each string ends in a zero byte and the next one starts right after it. With count 2 and a
    // block holding 10 and RED, the first pointer is at offset 0, the second at 2 + 1 = 3, and
    // next ends at 3 + 3 + 1 = 7. The block must really hold count terminated strings, since its
    // size is not passed.
    for (int32_t i = 0; i < count; ++i) {
        pointers[i] = next;
        next += std::strlen(next) + 1;
    }
    // Two levels of borrowing: the sequence refers to the local pointer array, which refers to the
    // core's block. Both end with this call, so the filter may not keep the sequence.
    LentParameters sequence;
    if (!sequence.lend(pointers, count)) {
        *failure = -1;
        DDSLog_exception(kSubmodule, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, "parameter sequence", count);
        return;
    }
    const DDS_TypeCode *code = static_cast<const DDS_TypeCode *>(typeCode);
    if (typeClassName == nullptr && code != nullptr) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        typeClassName = DDS_TypeCode_name(code, &ex);
    }
    // The 16 cookie bytes are lent and not copied. The filter sees them as an ordinary octet
    // sequence, which must be treated as read-only because the core passed them as const.
    DDS_Cookie_t lent;
    DDS_OctetSeq_initialize(&lent.value);
    DDS_OctetSeq_loan_contiguous(&lent.value, const_cast<DDS_Octet *>(cookie), 16, 16);
    // The filter writes its two properties into locals of the public Boolean type; they are turned
    // into the core's integers after a successful compile, so a failing filter cannot leave half a
    // result in flags.
    DDS_Boolean properties[2] = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    if (filter->filter.writer_compile(filter->filter.filter_data, writerData, properties, expression, sequence.get(),
                                      code, typeClassName, &lent) == DDS_RETCODE_OK) {
        *failure = 0;
        flags[0] = properties[0] ? 1 : 0;
        flags[1] = properties[1] ? 1 : 0;
    }
    // Reached on success and failure alike. Unloan comes first so that finalize does not meet a
    // buffer that the sequence does not own.
    DDS_OctetSeq_unloan(&lent.value);
    DDS_OctetSeq_finalize(&lent.value);
}

// The filter gets a converted copy of the sample information that lives until this call returns.
// Registration guarantees the evaluate slot, hence no test.
VOXBoolean DDS_ContentFilter_evaluate_wrapperI(void *, void *data, void *compileData, const void *sample, const DAVEFilterSampleInfo *core)
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    const DDS_FilterSampleInfo info = publicInfo(core);
    return filter->filter.evaluate(filter->filter.filter_data, compileData, sample, &info) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DDS_ContentFilter_evaluate_on_serialize_wrapperI(void *, void *data, void *compileData, const void *sample,
                                       const DAVEFilterSampleInfo *core)
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    // A filter that cannot judge serialized data lets the sample pass. Registration also leaves
    // the core's slot empty in that case, so this test matters just for a direct call.
    if (filter->evaluate_on_serialized == nullptr) {
        return VOX_TRUE;
    }
    const DDS_FilterSampleInfo info = publicInfo(core);
    return filter->evaluate_on_serialized(filter->filter.filter_data, compileData, sample, &info) ? VOX_TRUE
                                                                                                  : VOX_FALSE;
}

void *DDS_ContentFilter_writer_evaluate_wrapperI(void *data, void *writerData, const void *sample, const DAVEFilterSampleInfo *core,
                            VOXBoolean serialized)
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    const DDS_FilterSampleInfo info = publicInfo(core);
    // The flag tells which form sample has, and each form has its own function. When the matching
    // one is absent the result is null and the other is not tried, as it would misread the sample.
    // The result is a cookie sequence owned by the filter, which goes back through the return-loan
    // wrapper.
    if (serialized) {
        return filter->writer_evaluate_on_serialized != nullptr
                       ? filter->writer_evaluate_on_serialized(filter->filter.filter_data, writerData, sample, &info)
                       : nullptr;
    }
    return filter->filter.writer_evaluate != nullptr
                   ? filter->filter.writer_evaluate(filter->filter.filter_data, writerData, sample, &info)
                   : nullptr;
}

int32_t DDS_ContentFilter_query_wrapperI(void *, void *data, void *compileData)
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    // The answer is 0 both when the filter has no query function and when that function says no.
    return filter->query != nullptr && filter->query(filter->filter.filter_data, compileData) ? 1 : 0;
}

void DDS_ContentFilter_finalize_wrapperI(void *, void *data, void *compileData)
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    // Registration does not demand finalize, so a filter whose compile allocates nothing may leave
    // it out.
    if (filter->filter.finalize != nullptr) {
        filter->filter.finalize(filter->filter.filter_data, compileData);
    }
}

void DDS_ContentFilter_writer_finalize_wrapperI(void *data, void *writerData, const uint8_t cookie[16])
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    if (filter->filter.writer_finalize == nullptr) {
        return;
    }
    // The cookie is lent in the same way as in the writer compile wrapper, so that the filter can
    // recognise which compiled reader filter to drop. It is valid just during the call.
    DDS_Cookie_t lent;
    DDS_OctetSeq_initialize(&lent.value);
    DDS_OctetSeq_loan_contiguous(&lent.value, const_cast<DDS_Octet *>(cookie), 16, 16);
    filter->filter.writer_finalize(filter->filter.filter_data, writerData, &lent);
    DDS_OctetSeq_unloan(&lent.value);
    DDS_OctetSeq_finalize(&lent.value);
}

void *DDS_ContentFilter_writer_attach_wrapperI(void *data, void *argument, int32_t *failure)
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    void *writerData = nullptr;
    // No test of the slot is needed: registration installs this wrapper just for a table that has
    // writer_attach. Unlike compile, a bad parameter is not told apart, so the code is 0 or 1. The
    // returned pointer is what the other writer wrappers receive as writerData.
    const DDS_ReturnCode_t result = filter->filter.writer_attach(filter->filter.filter_data, &writerData, argument);
    *failure = result == DDS_RETCODE_OK ? 0 : 1;
    return writerData;
}

void DDS_ContentFilter_writer_detach_wrapperI(void *data, void *writerData)
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    // Registration accepts writer_attach just together with the other writer functions, so this
    // slot is present whenever the core has this wrapper.
    filter->filter.writer_detach(filter->filter.filter_data, writerData);
}

void DDS_ContentFilter_writer_return_loan_wrapperI(void *data, void *writerData, void *cookies)
{
    DDS_ContentFilterInternal *filter = internalOf(data);
    // Gives the cookie sequence of an earlier writer evaluation back to the filter that produced
    // it; the core merely carries the pointer as untyped data.
    if (filter->filter.writer_return_loan != nullptr) {
        filter->filter.writer_return_loan(filter->filter.filter_data, writerData,
                                          static_cast<DDS_CookieSeq *>(cookies));
    }
}


// Fills the fields it knows and leaves the rest of self as it was, which is why publicInfo starts
// from the default value. If either pointer is null, an error is logged and self stays unchanged.
void DDS_FilterSampleInfo_from_pres_filter_sample_info(DDS_FilterSampleInfo *self, const DAVEFilterSampleInfo *other)
{
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "other");
        return;
    }
    self->priority = other->priority;
    self->sample_identity.sequence_number.high = other->sampleIdentity.sequenceNumberHigh;
    self->sample_identity.sequence_number.low = other->sampleIdentity.sequenceNumberLow;
    self->related_sample_identity.sequence_number.high = other->relatedSampleIdentity.sequenceNumberHigh;
    self->related_sample_identity.sequence_number.low = other->relatedSampleIdentity.sequenceNumberLow;
    // The core's structure holds GUIDs as plain 16-byte arrays, while the conversion function
    // takes a DAVEOctetGuid, so the bytes go through a local of that type.
    auto copyGuid = [](DDS_GUID_t *to, const uint8_t from[16]) {
        DAVEOctetGuid octets;
        std::memcpy(octets.value, from, sizeof(octets.value));
        DDS_GUID_copy_from_pres_octet_guid(to, &octets);
    };
    copyGuid(&self->sample_identity.writer_guid, other->sampleIdentity.writerGuid);
    copyGuid(&self->related_sample_identity.writer_guid, other->relatedSampleIdentity.writerGuid);
    copyGuid(&self->related_source_guid, other->relatedSourceGuid);
    copyGuid(&self->related_reader_guid, other->relatedReaderGuid);
    copyGuid(&self->source_guid, other->sourceGuid);
}

// The comparison is exact, including case, and a null name counts as not builtin.
DDS_Boolean DDS_ContentFilter_is_builtin(const char *name)
{
    if (name == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    static const char *const kBuiltin[] = {"DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR", "VOXSQLFILTER", "VEZArirOduzoz"};
    for (const char *builtin : kBuiltin) {
        if (std::strcmp(name, builtin) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

void DDS_ContentFilter_free_filter_name(char **name)
{
    /* The policies' defaults hold the QoS module's own texts of the builtin names. */
    if (name == nullptr || *name == nullptr || *name == DDS_SQLFILTER_NAME || *name == DDS_STRINGMATCHFILTER_NAME ||
        *name == DDS_PRIFILTER_NAME || redevadi::filtername::isBuiltin(*name)) {
        // The pointer is left in place here, so a policy that refers to a shared constant keeps
        // its name. The comparisons with the three named constants are by address: a heap copy
        // with the same text does not match them.
        return;
    }
    // Clearing the pointer afterwards makes a second call with the same variable harmless, since a
    // null name returns early.
    DDS_String_free(*name);
    *name = nullptr;
}

/* How the core reads the cookie sequences that writer evaluations return. */
static int32_t cookieSequenceLength(const void *cookies)
{
    return DDS_CookieSeq_get_length(const_cast<DDS_CookieSeq *>(static_cast<const DDS_CookieSeq *>(cookies)));
}

// Gives the core the bytes of one cookie without copying. An index without a cookie yields null
// and leaves length unset, while an empty cookie yields null with length 0, because there is no
// first octet to point to.
static const uint8_t *cookieOctets(const void *cookies, int32_t index, uint32_t *length)
{
    auto *seq = const_cast<DDS_CookieSeq *>(static_cast<const DDS_CookieSeq *>(cookies));
    DDS_Cookie_t *cookie = DDS_CookieSeq_get_reference(seq, index);
    if (cookie == nullptr) {
        return nullptr;
    }
    *length = static_cast<uint32_t>(DDS_OctetSeq_get_length(&cookie->value));
    return *length > 0 ? DDS_OctetSeq_get_reference(&cookie->value, 0) : nullptr;
}

// Checks the table, copies it into a heap record and registers the wrappers with that record as
// their data. The checks made here are what lets several wrappers call their slots without a test,
// so relaxing one means adding a test there.
DDS_ReturnCode_t DDS_ContentFilter_register_filter(DDS_DomainParticipant *participant, const char *name,
                                                   const DDS_ContentFilter *filter,
                                                   DDS_ContentFilterEvaluateOnSerializedFunction evaluate_on_serialized,
                                                   DDS_ContentFilterWriterEvaluateOnSerializedFunction
                                                           writer_evaluate_on_serialized,
                                                   DDS_ContentFilterQueryFunction query, DDS_Boolean builtin)
{
    if (participant == nullptr || name == nullptr || filter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         participant == nullptr ? "participant" : name == nullptr ? "name" : "filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (filter->compile == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "compile of content filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (filter->evaluate == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "evaluate of content filter");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The writer functions come as a full set of six or not at all. A table with writer_attach but
    // no writer_detach fails the first half of the condition below; one with just writer_evaluate
    // has anyWriter true and no attach, and fails the second half.
    const bool anyWriter = filter->writer_detach != nullptr || filter->writer_compile != nullptr ||
                           filter->writer_evaluate != nullptr || filter->writer_finalize != nullptr ||
                           filter->writer_return_loan != nullptr;
    const bool allWriter = filter->writer_detach != nullptr && filter->writer_compile != nullptr &&
                           filter->writer_evaluate != nullptr && filter->writer_finalize != nullptr &&
                           filter->writer_return_loan != nullptr;
    if ((filter->writer_attach != nullptr && !allWriter) || (filter->writer_attach == nullptr && anyWriter)) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "writer filter api");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!legal(participant, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    DDS_ContentFilterInternal *internal = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&internal, struct DDS_ContentFilterInternal)) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The table is copied by value, so the caller's structure may go away after this call. Its
    // filter_data is copied as a pointer, and the object behind it must live until the filter is
    // unregistered.
    internal->filter = *filter;
    internal->evaluate_on_serialized = evaluate_on_serialized;
    internal->writer_evaluate_on_serialized = writer_evaluate_on_serialized;
    internal->query = query;
    const bool writer = filter->writer_attach != nullptr;
    if (writer) {
        // The access functions let the core read cookie sequences without knowing their type. The
        // table is static since its address outlives this call, and it is not tied to a
        // participant: each registration with writer functions sets the same one.
        static const DAVECookieSequenceAccess access = {&cookieSequenceLength, &cookieOctets};
        DAVEContentFilter_setCookieSequenceAccess(&access);
    }
    // The initializer is positional and must follow the field order of DAVEContentFilterType. Null
    // entries tell the core that the filter lacks serialized evaluation or writer support; the
    // optional slots without such a marker are tested inside their wrappers.
    const DAVEContentFilterType type = {
            &DDS_ContentFilter_compile_wrapperI,
            &DDS_ContentFilter_writer_compile_wrapperI,
            &DDS_ContentFilter_evaluate_wrapperI,
            &DDS_ContentFilter_writer_evaluate_wrapperI,
            evaluate_on_serialized != nullptr ? &DDS_ContentFilter_evaluate_on_serialize_wrapperI : nullptr,
            &DDS_ContentFilter_query_wrapperI,
            &DDS_ContentFilter_finalize_wrapperI,
            &DDS_ContentFilter_writer_finalize_wrapperI,
            writer ? &DDS_ContentFilter_writer_attach_wrapperI : nullptr,
            writer ? &DDS_ContentFilter_writer_detach_wrapperI : nullptr,
            &DDS_ContentFilter_writer_return_loan_wrapperI,
            builtin ? 1 : 0,
            internal,
    };
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // On success the record belongs to the registration and is released by
    // DDS_ContentFilter_unregister_filter. On failure nobody else will release it, so it is freed
    // here before the core's reason is translated.
    if (!DAVEParticipant_registerContentFilterType(core, &reason, name, &type, builtin ? 1 : 0, worker)) {
        VOXOsapiHeap_freeStructure(internal);
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(DDS_DomainParticipant *participant, const char *name,
                                                     void **filter_data)
{
    // Cleared before the checks, so the caller finds null after any failure and not a stale
    // pointer.
    if (filter_data != nullptr) {
        *filter_data = nullptr;
    }
    if (participant == nullptr || name == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, participant == nullptr ? "participant" : "name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!legal(participant, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        // An illegal operation is reported as a plain error here, whereas registration returns
        // DDS_RETCODE_ILLEGAL_OPERATION for the same condition.
        return DDS_RETCODE_ERROR;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    void *data = nullptr;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The core removes the type and returns the record that was registered with it. If it refuses,
    // the record is still in use and must not be freed.
    if (!DAVEParticipant_unregisterContentFilterType(core, &reason, name, &data, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    DDS_ContentFilterInternal *internal = internalOf(data);
    if (internal != nullptr) {
        // The filter data has to be read before the record is freed. The object it points to is
        // not released here; it goes back to the caller, who supplied it.
        if (filter_data != nullptr) {
            *filter_data = internal->filter.filter_data;
        }
        VOXOsapiHeap_freeStructure(internal);
    }
    return DDS_RETCODE_OK;
}

// Returns the filter_data given at registration. Null has several meanings: a bad argument, an
// illegal call, an unknown name, or a filter registered without data.
void *DDS_ContentFilter_lookup_filter(DDS_DomainParticipant *participant, const char *name)
{
    if (participant == nullptr || name == nullptr) {
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!legal(participant, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant");
        return nullptr;
    }
    DAVEContentFilterType type{};
    // The core fills a local copy of the type; what is needed from it is the pointer to the
    // registered record.
    if (!DAVEParticipant_lookupContentFilterType(core, name, &type, nullptr, VOX_FALSE, worker)) {
        return nullptr;
    }
    DDS_ContentFilterInternal *internal = internalOf(type.filterTypeData);
    return internal != nullptr ? internal->filter.filter_data : nullptr;
}

// Unlike DDS_ContentFilter_lookup_filter this returns the whole table, logs nothing and skips the
// legality check. The pointer leads into the registered record and not to a copy, so it is
// dangling once the filter has been unregistered.
const DDS_ContentFilter *DDS_ContentFilter_lookup_classI(DDS_DomainParticipant *participant, const char *name)
{
    if (participant == nullptr || name == nullptr) {
        return nullptr;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (core == nullptr) {
        return nullptr;
    }
    DAVEContentFilterType type{};
    if (!DAVEParticipant_lookupContentFilterType(core, name, &type, nullptr, VOX_FALSE,
                                                 DDS_DomainParticipant_get_workerI(participant))) {
        return nullptr;
    }
    const DDS_ContentFilterInternal *internal = internalOf(type.filterTypeData);
    return internal != nullptr ? &internal->filter : nullptr;
}

// Works in two modes, chosen by who owns the buffer of names: an owning sequence is resized to
// fit, a loaned one is filled as far as it reaches. Either way the core is asked first for the
// count and then for the names.
DDS_ReturnCode_t DDS_ContentFilter_get_registered_filters(DDS_DomainParticipant *participant, DDS_StringSeq *names)
{
    if (participant == nullptr || names == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, participant == nullptr ? "participant" : "names");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!legal(participant, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ERROR;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_ERROR;
    }
    // From here on errors are kept in result and not returned at once, so that each path reaches
    // the unlock at the end.
    if (DDS_Entity_lock(&participant->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const bool owned = DDS_StringSeq_has_ownership(names) != 0;
    int32_t count = 0;
    // With a null array the core just reports how many types there are.
    if (!DAVEParticipant_getContentFilterTypes(core, nullptr, &count, owned ? VOX_TRUE : VOX_FALSE, worker)) {
        result = DDS_RETCODE_ERROR;
    } else if (!owned) {
        /* A loan: its strings are filled in place, as many as it holds. */
        int32_t room = DDS_StringSeq_get_length(names);
        // The loan cannot grow, so the smaller number wins. With 5 filters and a loan of length 2,
        // room stays 2, two names are written and the result is DDS_RETCODE_OUT_OF_RESOURCES. With
        // a loan of length 8, room becomes 5 and the call succeeds, but the length of the sequence
        // remains 8.
        if (room > count) {
            room = count;
        }
        if (room > 0 && !DAVEParticipant_getContentFilterTypes(core, DDS_StringSeq_get_contiguous_bufferI(names),
                                                               &room, VOX_FALSE, worker)) {
            result = DDS_RETCODE_ERROR;
        } else if (room < count) {
            result = DDS_RETCODE_OUT_OF_RESOURCES;
        }
    } else if (!DDS_StringSeq_ensure_length(names, count, count)) {
        DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "filter_names");
        result = DDS_RETCODE_ERROR;
    } else if (count > 0 && !DAVEParticipant_getContentFilterTypes(
                                    core, DDS_StringSeq_get_contiguous_bufferI(names), &count, VOX_TRUE, worker)) {
        // The sequence already has its new length at this point, so it is emptied to keep the
        // caller from reading a partly filled list.
        DDS_StringSeq_finalize(names);
        result = DDS_RETCODE_ERROR;
    }
    // A failing unlock is logged but does not replace the result, since the names have already
    // been delivered or the earlier error matters more.
    if (DDS_Entity_unlock(&participant->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_UNLOCK_ENTITY_FAILURE);
    }
    return result;
}

}  // extern "C"
