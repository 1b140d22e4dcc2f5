/* Content-filtered topics: a related topic, a filter class, an expression and its parameters,
 * kept and compiled by the core's content-filtered topic whose user object holds the record. */
#include "topic/dds_c_topic_impl.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/common/dave_content_filter.h"
#include "dave/participant/dave_participant.h"
#include "dave/topic/dave_topic.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/subscription/dds_c_subscriber.h"
#include "subscription/dds_c_subscription_impl.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

namespace {

// Creates, edits and deletes filtered topics whose C record lives inside the core topic's user
// object. Creation builds the core topic first, then fills the record found in it; most later
// operations go from record to core topic through the embedded description. Parameters travel to
// the core as one packed block, and come back as copies placed in the caller's sequence. Appending
// or removing a list element reads the parameters, edits one text and sends the full set again.
// For the string-match filter, creation first folds the literal in the expression into parameter
// 0.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_TOPIC;

// Steps back from the embedded description to the start of the record that holds it. The pointer
// must therefore refer to the description inside a content-filtered record; for another kind of
// description the result would point at unrelated memory, which is why narrow checks the kind
// first.
DDS_ContentFilteredTopic *recordOf(DDS_TopicDescription *description)
{
    return reinterpret_cast<DDS_ContentFilteredTopic *>(reinterpret_cast<char *>(description) -
                                                        offsetof(DDS_ContentFilteredTopicImpl, _description));
}

// The core topic is kept in the description as an untyped pointer, so the cast relies on the
// description having been set up by createI. The argument must not be null, and callers test that
// beforehand.
DAVEContentFilteredTopic *coreOf(DDS_ContentFilteredTopic *self)
{
    return static_cast<DAVEContentFilteredTopic *>(self->_description._presentation_topic);
}

bool legal(DDS_DomainParticipant *participant, ZIZOWorker *worker)
{
    return DDS_DomainParticipant_is_operation_legalI(participant, participant->entity._ea, DDS_BOOLEAN_FALSE, nullptr,
                                                     worker, DDS_BOOLEAN_TRUE) != DDS_BOOLEAN_FALSE;
}

/* The parameter block handed to the core: `count` pointers, then the strings they point at. */
void *makeParameterBlock(const std::vector<const char *> &values)
{
    // Null stands for two outcomes, no parameters and a failed allocation. Callers tell them apart
    // by testing whether the list of values is empty.
    if (values.empty()) {
        return nullptr;
    }
    // Each value needs its characters, a terminator and one pointer. With 8-byte pointers, the
    // values 'A' (quotes included) and 10 need 12 + 11 = 23 bytes, rounded up to 24.
    std::size_t size = 0;
    for (const char *value : values) {
        size += std::strlen(value) + 1 + sizeof(char *);
    }
    size = (size + 7) / 8 * 8;
    void *block = nullptr;
    if (!VOXOsapiHeap_allocateBufferAligned(&block, size, 8)) {
        return nullptr;
    }
    // The pointer table comes first because it needs the alignment of the block, while the text
    // after it needs none. In the two-value example the table fills bytes 0 to 15, the first text
    // starts at 16 and the second at 20. Everything is one allocation, so a single free releases
    // it.
    char **pointers = static_cast<char **>(block);
    char *text = reinterpret_cast<char *>(pointers + values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t length = std::strlen(values[i]);
        std::memcpy(text, values[i], length + 1);
        pointers[i] = text;
        text += length + 1;
    }
    return block;
}

/* The elements of a sequence; false when one is NULL. */
bool elementsOf(const DDS_StringSeq *parameters, std::vector<const char *> *values)
{
    // The sequence accessors take a non-const sequence, hence the cast; the elements are only read
    // here. The collected pointers still belong to the sequence and hold only while it is
    // unchanged. When false is returned, the elements before the null one are already in the
    // output.
    DDS_StringSeq *sequence = const_cast<DDS_StringSeq *>(parameters);
    const DDS_Long length = DDS_StringSeq_get_length(sequence);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *value = DDS_StringSeq_get(sequence, i);
        if (value == nullptr) {
            return false;
        }
        values->push_back(value);
    }
    return true;
}

// The first character alone decides, and an empty text is not quoted. The remove operation also
// uses this on a one-character text to ask whether that character is a quote.
bool quoted(const std::string &text)
{
    return !text.empty() && (text[0] == '\'' || text[0] == '"');
}

/* The content of a parameter text: a quoted text without its quotes (a lone quote: empty). */
std::string contentOf(const std::string &text)
{
    if (!quoted(text)) {
        return text;
    }
    return text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
}

/* A value without a leading and a trailing quote. */
std::string unquoted(const std::string &value)
{
    // The two ends are handled independently, unlike in contentOf: 'A' , 'A and A' all give A. The
    // emptiness test before the second step matters for a lone quote, which the first step has
    // already reduced to nothing.
    std::string result = value;
    if (quoted(result)) {
        result.erase(0, 1);
    }
    if (!result.empty() && (result.back() == '\'' || result.back() == '"')) {
        result.pop_back();
    }
    return result;
}

// Characters that may stand directly before or after a whole element in a list such as 'A,B'. The
// remove operation uses them to reject matches inside a longer element.
bool isListBoundary(char c)
{
    return c == '\'' || c == '"' || c == ',';
}

/* Replaces parameter `index` of the topic with `text`. */
DDS_ReturnCode_t replaceParameter(DDS_ContentFilteredTopic *self, DDS_StringSeq *parameters, DDS_Long index,
                                  const std::string &text)
{
    // The sequence must own its strings, since the element is replaced by a newly sized copy. The
    // whole sequence is then sent, because the core update takes the complete parameter set and
    // not a single entry.
    if (DDS_String_replace(DDS_StringSeq_get_reference(parameters, index), text.c_str()) == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_ContentFilteredTopic_set_expression_parameters(self, parameters);
}

/* The current parameters and the text at `index`; a bad index is logged under `function`, the
 * operation called. */
DDS_ReturnCode_t readParameter(const char *function, DDS_ContentFilteredTopic *self, DDS_StringSeq *parameters,
                               DDS_Long index, std::string *text)
{
    // All parameters are fetched, not just the one asked for, because replaceParameter sends the
    // full sequence back. The index can be checked only after this call, when the length is known.
    DDS_ReturnCode_t result = DDS_ContentFilteredTopic_get_expression_parameters(self, parameters);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (index < 0 || index >= DDS_StringSeq_get_length(parameters)) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, "index");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A null element is read as empty text, so the callers can edit the string without a null
    // test.
    const char *value = DDS_StringSeq_get(parameters, index);
    *text = value != nullptr ? value : "";
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Gives the bytes needed for the record followed by the user area, or -1 for null settings,
// negative values or a total that does not fit. The layout must agree with the one createI uses to
// locate the area, so change both together.
DDS_Long DDS_ContentFilteredTopic_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings)
{
    if (settings == nullptr) {
        return -1;
    }
    const DDS_Long size = settings->size;
    const DDS_Long alignment = settings->alignment;
    if (size < 0 || alignment < 0) {
        return -1;
    }
    const DDS_Long record = static_cast<DDS_Long>(sizeof(DDS_ContentFilteredTopicImpl));
    // Without a user area no padding is needed and the record size is the answer.
    if (size == 0) {
        return record;
    }
    // An alignment of 0 is treated as 1, which also avoids dividing by zero. For a record of 100
    // bytes, alignment 16 and size 20, the record is padded to 112 and the total is 132. The sum
    // is made in 64 bits so that an overflow of the 32-bit result is seen instead of wrapping.
    const int64_t align = alignment > 0 ? alignment : 1;
    const int64_t total = (static_cast<int64_t>(record) + align - 1) / align * align + size;
    return total > 2147483647 ? -1 : static_cast<DDS_Long>(total);
}

// The alignment never falls below 8, which also serves null settings and an absent user area. A
// requested 4 gives 8 and a requested 32 gives 32.
DDS_Long DDS_ContentFilteredTopic_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    return settings == nullptr || settings->size < 1 ? 8 : (settings->alignment > 8 ? settings->alignment : 8);
}

// Moves the literal after MATCH into the single parameter and leaves %0 in its place. For example,
// x MATCH 'A,B' with parameter 'C' becomes x MATCH %0 with parameter 'A,B,C'. On success the
// caller owns the new expression; on failure it is null, so freeing it afterwards is harmless.
DDS_ReturnCode_t DDS_StringMatchFilter_adjust_parametersI(const char *expression, const DDS_StringSeq *parameters,
                                                          char **new_expression, DDS_StringSeq *new_parameters)
{
    *new_expression = nullptr;
    // The first refusal found wins and is the text logged below. The match is looked up before the
    // checks, but stays null for a null expression, so the later code runs only with a usable
    // position.
    const char *refusal = nullptr;
    const char *match = expression != nullptr ? std::strstr(expression, " MATCH ") : nullptr;
    DDS_Long count = parameters != nullptr ? DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(parameters)) : 0;
    if (expression == nullptr) {
        refusal = "filter_expression";
    } else if (parameters == nullptr) {
        refusal = "filter_parameters";
    } else if (count > 1) {
        refusal = "too many filter_parameters";
    } else if (match == nullptr) {
        refusal = "filter_expression";
    }
    std::string literal;
    if (refusal == nullptr) {
        const char *rest = match + std::strlen(" MATCH ");
        // Additional spaces after the keyword are skipped here and are not carried into the
        // rewritten expression.
        while (*rest == ' ') {
            ++rest;
        }
        // An expression that already refers to a parameter may name only %0, as at most one
        // parameter is accepted. Stepping over the two characters leaves an empty literal for a
        // plain %0, so the parameter's own content is used alone.
        if (*rest == '%') {
            if (rest[1] != '0') {
                refusal = "parameter index out of range";
            } else {
                rest += 2;
            }
        }
        literal = contentOf(rest);
    }
    if (refusal != nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, refusal);
        DDSLog_exception(kSubmodule, VOX_LOG_PRECONDITION_FAILURE_s, "bad parameters");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    std::string parameter;
    // With no parameter, or a null one, the content stays empty and the literal alone forms the
    // list.
    if (count == 1) {
        const char *value = DDS_StringSeq_get(const_cast<DDS_StringSeq *>(parameters), 0);
        parameter = value != nullptr ? contentOf(value) : std::string();
    }
    // Everything up to and including the keyword and its spaces is kept, so a field name or other
    // text in front survives unchanged.
    const std::string head(expression, static_cast<std::size_t>(match - expression) + std::strlen(" MATCH "));
    const std::string rewritten = head + "%0";
    // The comma is added only between two non-empty parts, so no empty element appears at either
    // end. A plain %0 without a parameter gives a pair of quotes with nothing between them, which
    // append later treats as an empty list.
    const std::string value =
            "'" + literal + (!literal.empty() && !parameter.empty() ? "," : "") + parameter + "'";
    *new_expression = DDS_String_dup(rewritten.c_str());
    if (*new_expression == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "DDS_String_alloc");
        DDSLog_exception(kSubmodule, VOX_LOG_PRECONDITION_FAILURE_s, "bad parameters");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_StringSeq_ensure_length(new_parameters, 1, 1) ||
        DDS_String_replace(DDS_StringSeq_get_reference(new_parameters, 0), value.c_str()) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "DDD_StringSeq_insure_length");
        DDSLog_exception(kSubmodule, VOX_LOG_PRECONDITION_FAILURE_s, "bad parameters");
        // The expression was already handed to the output, so it is freed and the output cleared.
        // createI frees that output whatever the result, and a stale pointer would be freed twice.
        DDS_String_free(*new_expression);
        *new_expression = nullptr;
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// Packs the parameters and asks the participant's core to create the topic. It returns null when
// the core participant is absent, an element is null, the block cannot be allocated or the core
// refuses; createI logs the general creation failure for all of them.
DAVEContentFilteredTopic *DDS_ContentFilteredTopic_create_presentation_topicI(
        DDS_DomainParticipant *participant, const char *name, DDS_Topic *related, const char *expression,
        const DDS_StringSeq *parameters, const char *filter_name, DDS_Boolean vendor_specific)
{
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "participant");
        return nullptr;
    }
    std::vector<const char *> values;
    if (!elementsOf(parameters, &values)) {
        return nullptr;
    }
    void *block = makeParameterBlock(values);
    // An empty list legitimately has no block, so null counts as a failure only when there were
    // values to pack.
    if (!values.empty() && block == nullptr) {
        return nullptr;
    }
    DAVEContentFilteredTopicProperty property;
    DAVEContentFilteredTopicProperty_initialize(&property);
    property.vendorSpecificEntity = vendor_specific ? 1 : 0;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DAVEContentFilteredTopic *topic = DAVEParticipant_createContentFilteredTopic(
            core, &reason, name, DDS_Topic_get_presentation_topicI(related), expression,
            static_cast<const char *const *>(block), static_cast<int32_t>(values.size()), filter_name, &property,
            DDS_DomainParticipant_get_workerI(participant));
    // The block is a temporary for the creating call and is freed whether or not a topic came
    // back. The update path differs: there the block is not freed after the core call.
    if (block != nullptr) {
        VOXOsapiHeap_freeBufferAligned(block);
    }
    return topic;
}

// The related topic and the filter name must not be null, since both are read without a test. On
// failure nothing created along the way is left behind and null is returned.
DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_createI(DDS_DomainParticipant *participant, const char *name,
                                                           DDS_Topic *related_topic, const char *filter_expression,
                                                           const DDS_StringSeq *parameters, const char *filter_name)
{
    const DDS_Boolean vendorSpecific = related_topic->_vendor_specific_entity;
    DAVEContentFilteredTopic *core = nullptr;
    // Only this filter class has its expression rewritten. Afterwards the complete match list sits
    // in parameter 0, where the append and remove operations can edit it one element at a time.
    if (std::strcmp(filter_name, "DDSSTRINGMATCH") == 0) {
        char *expression = nullptr;
        DDS_StringSeq rewritten;
        DDS_StringSeq_initialize(&rewritten);
        if (DDS_StringMatchFilter_adjust_parametersI(filter_expression, parameters, &expression, &rewritten) ==
            DDS_RETCODE_OK) {
            core = DDS_ContentFilteredTopic_create_presentation_topicI(participant, name, related_topic, expression,
                                                                       &rewritten, filter_name, vendorSpecific);
        }
        // Reached on both outcomes: the core call has returned, or the rewriting failed and core
        // is still null, which the shared test below reports.
        DDS_String_free(expression);
        DDS_StringSeq_finalize(&rewritten);
    } else {
        core = DDS_ContentFilteredTopic_create_presentation_topicI(participant, name, related_topic,
                                                                   filter_expression, parameters, filter_name,
                                                                   vendorSpecific);
    }
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "DDS_ContentFilteredTopic");
        return nullptr;
    }
    // The record is not allocated here; it is storage that came with the core topic. That is why
    // the core topic must exist first and why destroying it also ends the record.
    DDS_ContentFilteredTopic *self = static_cast<DDS_ContentFilteredTopic *>(DAVEContentFilteredTopic_getUserObject(core));
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "userdata");
        // Without a record the core topic could never be reached through the C interface, so it is
        // destroyed before the failure is returned.
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        DAVEParticipant_destroyContentFilteredTopic(DDS_DomainParticipant_get_presentation_participantI(participant),
                                                    &reason, core, DDS_DomainParticipant_get_workerI(participant));
        return nullptr;
    }
    DDS_UserObjectQosPolicy userObjects;
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObjects);
    void *area = nullptr;
    // The user area follows the record at the next multiple of its alignment, the same rule
    // calculate_total_sizeI uses. A 100-byte record with alignment 16 puts it at offset 112. With
    // size 0 the pointer stays null.
    if (userObjects.content_filtered_topic_user_object.size > 0) {
        const DDS_Long alignment = userObjects.content_filtered_topic_user_object.alignment > 0
                                           ? userObjects.content_filtered_topic_user_object.alignment
                                           : 1;
        const std::size_t record = sizeof(DDS_ContentFilteredTopicImpl);
        area = reinterpret_cast<char *>(self) +
               (record + static_cast<std::size_t>(alignment) - 1) / static_cast<std::size_t>(alignment) *
                       static_cast<std::size_t>(alignment);
    }
    self->_as_topic_description = &self->_description;
    self->_self = self;
    // The type name comes from the related topic, as a filtered topic carries the same data type.
    // The core topic is passed here as well; no other statement in this function stores it, and
    // coreOf depends on finding it in the description.
    DDS_TopicDescription_initializeI(&self->_description, participant, DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTERED_TOPIC,
                                     DDS_TopicDescription_get_type_name(&related_topic->_description), core, area);
    self->_description._extra = area;
    self->_participant = participant;
    self->_related_topic = related_topic;
    self->_vendor_specific = vendorSpecific;
    return self;
}

// Deleting null succeeds. After a successful destroy the record must not be touched, because it
// was part of the core topic; the participant and core pointers are therefore read from it as
// arguments before the call. If the core refuses, its reason is converted and returned.
DDS_ReturnCode_t DDS_ContentFilteredTopic_deleteI(DDS_ContentFilteredTopic *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEParticipant_destroyContentFilteredTopic(
                DDS_DomainParticipant_get_presentation_participantI(self->_participant), &reason, coreOf(self),
                DDS_DomainParticipant_get_workerI(self->_participant))) {
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVEContentFilteredTopic");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

// Clears the record's pointer to itself, which createI set, so the record no longer refers to
// itself. It frees nothing, because the storage belongs to the core topic.
void DDS_ContentFilteredTopic_finalizeI(void *, void *record, void *)
{
    DDS_ContentFilteredTopic *self = static_cast<DDS_ContentFilteredTopic *>(record);
    if (self != nullptr) {
        self->_self = nullptr;
    }
}

DAVEContentFilteredTopic *DDS_ContentFilteredTopic_get_presentation_topicI(DDS_ContentFilteredTopic *self)
{
    return self != nullptr ? coreOf(self) : nullptr;
}

DDS_TopicDescription *DDS_ContentFilteredTopic_as_topicdescription(DDS_ContentFilteredTopic *self)
{
    return self != nullptr ? &self->_description : nullptr;
}

// A description of another kind gives null without a log entry, so this can serve as a type test;
// a null argument is logged as a bad parameter.
DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_narrow(DDS_TopicDescription *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_kind == DDS_TOPIC_DESCRIPTION_KIND_CONTENTFILTERED_TOPIC ? recordOf(self) : nullptr;
}

// The text comes straight from the core, without a copy made here. For a string-match topic the
// core was given the rewritten expression ending in %0, not the text passed to createI.
const char *DDS_ContentFilteredTopic_get_filter_expression(DDS_ContentFilteredTopic *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DAVEContentFilteredTopic_getFilterExpression(coreOf(self));
}

const char *DDS_ContentFilteredTopic_get_filter_class_name(DDS_ContentFilteredTopic *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DAVEContentFilteredTopic_getFilterName(coreOf(self));
}

DDS_Topic *DDS_ContentFilteredTopic_get_related_topic(DDS_ContentFilteredTopic *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_related_topic;
}

// The address of a member inside the related topic, so it is usable only as long as that topic
// exists.
DDS_TopicDescription *DDS_ContentFilteredTopic_get_related_topic_topic_description(DDS_ContentFilteredTopic *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->_related_topic->_description;
}

DDS_DomainParticipant *DDS_ContentFilteredTopic_get_participant(DDS_ContentFilteredTopic *self)
{
    return self != nullptr ? self->_participant : nullptr;
}

void *DDS_ContentFilteredTopic_get_compiled_filterI(DDS_ContentFilteredTopic *self)
{
    return self != nullptr ? DAVEContentFilteredTopic_getCompileData(coreOf(self)) : nullptr;
}

// The null test comes first, so for a null topic the core is not asked and the output type is left
// as it was.
DDS_Boolean DDS_ContentFilteredTopic_get_filter_typeI(DDS_ContentFilteredTopic *self, DAVEContentFilterType *type)
{
    return self != nullptr && DAVEContentFilteredTopic_getFilterType(coreOf(self), type) ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
}

// Fills the caller's sequence with copies of the current parameters. An owning sequence gets its
// strings resized, while lent strings are overwritten in place if they are long enough. When an
// element fails midway, the ones before it already hold new values.
DDS_ReturnCode_t DDS_ContentFilteredTopic_get_expression_parameters(DDS_ContentFilteredTopic *self,
                                                                    DDS_StringSeq *parameters)
{
    if (self == nullptr || parameters == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "parameters");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Made after the null test because it reads the participant from the record; it lasts until
    // the function returns and so covers the core call too.
    const dds::ActivityScope activity(dds::activityOf(self->_participant), DDS_ACTIVITY_GET_EXPRESSION_PARAMS);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->_participant);
    if (!legal(self->_participant, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    int32_t count = 0;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    const char *const *values = DAVEContentFilteredTopic_getFilterParameters(coreOf(self), &count, &reason, worker);
    if (reason != DAVE_RETCODE_OK) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    /* Copied out of the core at once: the core's strings change with the next update. */
    std::vector<std::string> copies;
    // A null array is treated as having no parameters, whatever the count says.
    for (int32_t i = 0; values != nullptr && i < count; ++i) {
        copies.emplace_back(values[i]);
    }
    if (copies.empty()) {
        DDS_StringSeq_set_length(parameters, 0);
        return DDS_RETCODE_OK;
    }
    const DDS_Long length = static_cast<DDS_Long>(copies.size());
    if (!DDS_StringSeq_ensure_length(parameters, length, length)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd, "parameters", length);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Ownership decides how each element is written. For lent strings the present text length is
    // the only known capacity: a lent string holding abc can take up to three characters, so xyz
    // fits and wxyz is refused.
    const bool owned = DDS_StringSeq_has_ownership(parameters) != 0;
    for (DDS_Long i = 0; i < length; ++i) {
        char **element = DDS_StringSeq_get_reference(parameters, i);
        const std::string &value = copies[static_cast<std::size_t>(i)];
        if (owned) {
            if (DDS_String_replace(element, value.c_str()) == nullptr) {
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
        } else if (*element == nullptr || std::strlen(*element) < value.size()) {
            /* A lent string is written in place; one that cannot be shown to be large enough
             * is not written past. */
            DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "parameters");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        } else {
            std::memcpy(*element, value.c_str(), value.size() + 1);
        }
    }
    return DDS_RETCODE_OK;
}

// Shared path behind both setters; a null expression means that only parameters are supplied. All
// checks and copies come before the core call, so a failure in them leaves the topic's filter as
// it was.
DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression_or_parametersI(DDS_ContentFilteredTopic *self,
                                                                       const char *expression,
                                                                       const DDS_StringSeq *parameters)
{
    if (self == nullptr || parameters == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "parameters");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self->_participant), DDS_ACTIVITY_SET_EXPRESSION_PARAMS);
    // Checked before anything is allocated, so an oversized list is turned away without cleanup.
    if (DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(parameters)) > DDS_CONTENT_FILTER_PARAMETERS_MAX) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "filter_parameters length not in range [0,100]");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->_participant);
    if (!legal(self->_participant, worker)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    std::vector<const char *> values;
    if (!elementsOf(parameters, &values)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    void *block = makeParameterBlock(values);
    if (!values.empty() && block == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The core receives its own copy of the expression and not the caller's pointer. If that copy
    // fails, the parameter block has not yet been handed over and must be freed here.
    char *copy = nullptr;
    if (expression != nullptr) {
        copy = DDS_String_dup(expression);
        if (copy == nullptr) {
            if (block != nullptr) {
                VOXOsapiHeap_freeBufferAligned(block);
            }
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // From this call on, the function no longer touches the copy or the block. A null copy goes
    // through unchanged when only the parameters are being set.
    if (!DAVEContentFilteredTopic_updateFilterExpression(coreOf(self), &reason, copy, block,
                                                         static_cast<int32_t>(values.size()), worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression_parameters(DDS_ContentFilteredTopic *self,
                                                                    const DDS_StringSeq *parameters)
{
    return DDS_ContentFilteredTopic_set_expression_or_parametersI(self, nullptr, parameters);
}

// Null is rejected here because in the shared function it would count as a parameters-only update.
DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression(DDS_ContentFilteredTopic *self, const char *expression,
                                                         const DDS_StringSeq *parameters)
{
    if (expression == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "expression");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_ContentFilteredTopic_set_expression_or_parametersI(self, expression, parameters);
}

// Adds an element to the comma-separated list in one parameter, keeping its quotes around the
// result. Appending 'B' to 'A' gives 'A,B', and appending B to an unquoted A gives A,B. A null
// value changes nothing and succeeds.
DDS_ReturnCode_t DDS_ContentFilteredTopic_append_to_expression_parameter(DDS_ContentFilteredTopic *self,
                                                                         DDS_Long index, const char *value)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_StringSeq parameters;
    DDS_StringSeq_initialize(&parameters);
    std::string old;
    DDS_ReturnCode_t result = readParameter(__func__, self, &parameters, index, &old);
    if (result == DDS_RETCODE_OK) {
        std::string text;
        // An empty parameter has no quotes to preserve, so the new value becomes the whole text,
        // itself without quotes.
        if (old.empty()) {
            text = unquoted(value);
        } else {
            std::string closing;
            text = old;
            // The closing quote is set aside so that the new element lands inside the quotes, then
            // put back at the end.
            if (text.back() == '\'' || text.back() == '"') {
                closing = text.substr(text.size() - 1);
                text.pop_back();
            }
            // A pair of quotes with nothing inside is an empty list, so no comma is added: '' plus
            // B gives 'B' and not ',B'.
            const bool emptyQuoted = old.size() == 2 && quoted(old);
            if (!emptyQuoted) {
                text += ",";
            }
            text += unquoted(value) + closing;
        }
        result = replaceParameter(self, &parameters, index, text);
    }
    DDS_StringSeq_finalize(&parameters);
    return result;
}

// Takes the first whole occurrence of the value out of the list in one parameter, together with
// one neighbouring comma. A value that is not in the list gives PRECONDITION_NOT_MET and leaves
// the parameters unchanged; a null value succeeds without doing anything.
DDS_ReturnCode_t DDS_ContentFilteredTopic_remove_from_expression_parameter(DDS_ContentFilteredTopic *self,
                                                                           DDS_Long index, const char *value)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (value == nullptr) {
        return DDS_RETCODE_OK;
    }
    std::string element = value;
    // Quotes around the value are dropped because the list has them only around the whole text,
    // not around each element. A closing quote is removed only if there was an opening one.
    if (quoted(element)) {
        element.erase(0, 1);
        if (!element.empty() && (element.back() == '\'' || element.back() == '"')) {
            element.pop_back();
        }
    }
    DDS_StringSeq parameters;
    DDS_StringSeq_initialize(&parameters);
    std::string old;
    DDS_ReturnCode_t result = readParameter(__func__, self, &parameters, index, &old);
    if (result == DDS_RETCODE_OK) {
        std::size_t found = std::string::npos;
        // A plain search would also hit parts of longer elements. Removing B from 'AB,B' first
        // finds index 2, rejected because A precedes it, then index 4, which lies between a comma
        // and the closing quote. An empty value skips the loop, as it would match everywhere, and
        // ends as not found.
        for (std::size_t from = 0; !element.empty() && from <= old.size();) {
            const std::size_t at = old.find(element, from);
            if (at == std::string::npos) {
                break;
            }
            const std::size_t end = at + element.size();
            const bool startOk = at == 0 || isListBoundary(old[at - 1]);
            const bool endOk = end == old.size() || isListBoundary(old[end]);
            if (startOk && endOk) {
                found = at;
                break;
            }
            // Moves on by one character and not by the element's length, so a valid match
            // overlapping a rejected one is still considered.
            from = at + 1;
        }
        if (found == std::string::npos) {
            result = DDS_RETCODE_PRECONDITION_NOT_MET;
        } else {
            std::size_t begin = found;
            std::size_t end = found + element.size();
            // One comma must go with the element or an empty entry would remain. The preceding
            // comma is preferred, so removing B from 'A,B,C' gives 'A,C'. The first element has
            // none, so the following comma goes instead and removing A from 'A,B' gives 'B'. A
            // sole element leaves just the quotes.
            if (begin > 0 && old[begin - 1] == ',') {
                --begin;
            } else if ((begin == 0 || quoted(old.substr(begin - 1, 1))) && end < old.size() && old[end] == ',') {
                ++end;
            }
            std::string text = old;
            text.erase(begin, end - begin);
            result = replaceParameter(self, &parameters, index, text);
        }
    }
    DDS_StringSeq_finalize(&parameters);
    return result;
}

// Ties a core reader to this filtered topic using the caller's worker. Null arguments and a
// refusal by the core all give the same general error, without a log entry here.
DDS_ReturnCode_t DDS_ContentFilteredTopic_associate_readerI(DDS_ContentFilteredTopic *self, void *presentation_reader,
                                                           ZIZOWorker *worker)
{
    if (self == nullptr || presentation_reader == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return DAVEContentFilteredTopic_associateReader(coreOf(self), presentation_reader, nullptr, worker)
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}

// Goes through the participant and not the filtered topic, so the caller needs no topic to undo
// the association, only the core reader.
DDS_ReturnCode_t DDS_ContentFilteredTopic_disassociate_readerI(DDS_DomainParticipant *participant,
                                                              void *presentation_reader, ZIZOWorker *worker)
{
    if (participant == nullptr || presentation_reader == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return DAVEContentFilteredTopic_disassociateReader(DDS_DomainParticipant_get_presentation_participantI(participant),
                                                       presentation_reader, nullptr, worker)
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}

void *DDS_ContentFilteredTopic_get_user_dataI(DDS_ContentFilteredTopic *self)
{
    return self != nullptr ? DDS_TopicDescription_get_user_objectI(&self->_description) : nullptr;
}

DDS_ReturnCode_t DDS_ContentFilteredTopic_associate_reader(DDS_Subscriber *subscriber, DDS_TopicDescription *description,
                                                           DDS_DataReader *reader)
{
    // The null test comes before narrow, which would otherwise log a null description. A
    // description of a plain topic narrows to null and so ends in the same error as a missing
    // argument.
    DDS_ContentFilteredTopic *filtered = description != nullptr ? DDS_ContentFilteredTopic_narrow(description) : nullptr;
    DDS_DomainParticipant *participant = subscriber != nullptr ? DDS_Subscriber_get_participant(subscriber) : nullptr;
    if (filtered == nullptr || participant == nullptr || reader == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The worker comes from the subscriber's participant, while the core topic is taken from the
    // filtered topic itself.
    return DDS_ContentFilteredTopic_associate_readerI(filtered, DDS_DataReader_get_presentation_readerI(reader),
                                                      DDS_DomainParticipant_get_workerI(participant));
}

// Needs no topic description, because the core finds the association from the participant and the
// reader.
DDS_ReturnCode_t DDS_ContentFilteredTopic_disassociate_reader(DDS_Subscriber *subscriber, DDS_DataReader *reader)
{
    DDS_DomainParticipant *participant = subscriber != nullptr ? DDS_Subscriber_get_participant(subscriber) : nullptr;
    if (participant == nullptr || reader == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_ContentFilteredTopic_disassociate_readerI(participant, DDS_DataReader_get_presentation_readerI(reader),
                                                         DDS_DomainParticipant_get_workerI(participant));
}

}  // extern "C"
