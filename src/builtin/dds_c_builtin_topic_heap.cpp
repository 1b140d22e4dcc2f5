/* The heap road of the publication and subscription builtin-topic data (dds_c_builtin_topic_pool.h):
 * a sample filled from a discovery record with buffers sized to what it carries, a core record
 * filled from a sample, their release functions, and the preparation of a sample and a core record
 * for the query of one discovered endpoint. */
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "builtin/dds_c_builtin_topic_pool.h"
#include "cdr/cdr_typeobject.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_locator.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

namespace {

// Converts publication and subscription builtin-topic samples to and from the core's endpoint
// discovery records, and fills participant samples from participant records. The exported endpoint
// functions are thin wrappers over templates that pick members and log texts by sample type.
// Record to sample goes through `transformNoPool` and is undone by `freeAllocatedBuffers`; sample
// to record goes through `reverseTransform`, which runs `reverseSteps` and calls `reverseFree`
// when they fail. After a reverse transform the record's octet sequences still point into the
// sample, so `reverseFree` detaches them before finalizing. A separate pair sets up and finalizes
// a bare endpoint parameter.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
// One limit with two uses: the longest entity name the length checks accept, and the size
// requested for a sample's topic and type strings. Changing it moves both.
constexpr DDS_Long kNameCapacity = DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH;

using Publication = DDS_PublicationBuiltinTopicData;
using Subscription = DDS_SubscriptionBuiltinTopicData;

// The overloads give the templates one name for a member that is called differently in the two
// sample types.
DDS_EntityNameQosPolicy &entityNameOf(Publication &s) { return s.publication_name; }
DDS_EntityNameQosPolicy &entityNameOf(Subscription &s) { return s.subscription_name; }

// Overload resolution on the sample type picks the copy function; `transformNoPool` takes a result
// of 0 as success and anything else as failure.
DDS_Long copyFromPresentation(Publication *s, const DAVEEndpointParameter *p)
{
    return DDS_PublicationBuiltinTopicData_copy_from_presentation_propertyI(s, p);
}
DDS_Long copyFromPresentation(Subscription *s, const DAVEEndpointParameter *p)
{
    return DDS_SubscriptionBuiltinTopicData_copy_from_presentation_propertyI(s, p);
}

// Fills a sample from a discovery record. The pointer and length checks come before the first
// write, so a refusal there leaves the sample as it was. A failure in the final copy can leave it
// partly filled, and nothing is released here: that is the job of `freeAllocatedBuffers`, reached
// through the exported release function.
template <typename T>
DDS_Boolean transformNoPool(T *sample, const void *record)
{
    if (sample == nullptr || record == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    // Writer and reader records are both read through this type, so a subscription caller must
    // also pass a pointer to a DISCBuiltinTopicPublicationData.
    const auto &disc = *static_cast<const DISCBuiltinTopicPublicationData *>(record);
    if (disc.parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return DDS_BOOLEAN_FALSE;
    }
    constexpr bool publication = std::is_same_v<T, Publication>;
    // One template serves two exported functions, so the log calls are given the name of the one
    // that was called.
    constexpr const char *routine = publication ? "DDS_PublicationBuiltinTopicDataTransform_NoPool"
                                                : "DDS_SubscriptionBuiltinTopicDataTransform_NoPool";
    // These two strings are not allocated here. A sample prepared by one of the
    // `initialize_no_string_allocI` functions has both null and is refused until they are
    // supplied.
    if (sample->topic_name == nullptr || sample->type_name == nullptr) {
        DDSLog_exceptionFor(routine, kSubmodule, publication ? DDS_LOG_BAD_PARAMETER_s : VOX_LOG_ANY_FAILURE_s,
                            sample->topic_name == nullptr ? "NULL topic name" : "NULL type name");
        return DDS_BOOLEAN_FALSE;
    }
    // The sample's name strings hold 255 characters: a longer announced name is refused.
    const DAVEEntityNameQosPolicy &names = disc.parameter->entityName;
    const struct {
        const char *text;
        const char *tooLong;
    } announced[] = {
            {names.name, publication ? "publication name exceeds max length" : "subscription name exceeds max length"},
            {names.roleName,
             publication ? "publication roleName exceeds max length" : "subscription roleName exceeds max length"}};
    for (const auto &name : announced) {
        // A null name is skipped, and one of exactly `kNameCapacity` characters passes. The check
        // stands ahead of the key conversions so that a refused record writes nothing into the
        // sample.
        if (name.text != nullptr && std::strlen(name.text) > static_cast<std::size_t>(kNameCapacity)) {
            DDSLog_exceptionFor(routine, kSubmodule, VOX_LOG_ANY_FAILURE_s, name.tooLong);
            return DDS_BOOLEAN_FALSE;
        }
    }
    // The sample's two keys come from the record's two guids: the endpoint's own here, and that of
    // its participant on the next line.
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&sample->key, &disc.guid);
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&sample->participant_key, &disc.participantGuid);
    // Every member is sized to what the record carries; the type object is copied as it stands.
    return copyFromPresentation(sample, disc.parameter) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Releases the buffers and objects a filled sample holds. The structure itself stays with the
// caller, and so do `topic_name` and `type_name`, which the transform expected to find there and
// did not create.
template <typename T>
void freeAllocatedBuffers(T *sample)
{
    if (sample == nullptr) {
        return;
    }
    T &s = *sample;
    // Setting the maximum to 0 gives up the buffer the sequence owns but keeps the sequence itself
    // valid, so the sample can still be finalized.
    DDS_StringSeq_set_maximum(&s.partition.name, 0);
    for (DDS_OctetSeq *octets : {&s.user_data.value, &s.topic_data.value, &s.group_data.value}) {
        DDS_OctetSeq_set_maximum(octets, 0);
    }
    // The type code goes back through the factory. Its pointer is cleared at once so that a second
    // call finds nothing to delete; the exception code is required by the call and is not
    // examined.
    if (s.type_code != nullptr) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), s.type_code, &ex);
        s.type_code = nullptr;
    }
    // A type object has its own factory for deletion, and its pointer is cleared for the same
    // reason.
    if (s.type != nullptr) {
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, s.type);
        s.type = nullptr;
    }
    DDS_PropertySeq_finalize(&s.property.value);
    DDS_DataTags_finalize(&s.data_tags);
    DDS_LocatorSeq_set_maximum(&s.unicast_locators, 0);
    // Multicast locators are released for subscriptions only; `if constexpr` keeps the member
    // access from being compiled for publications.
    if constexpr (std::is_same_v<T, Subscription>) {
        DDS_LocatorSeq_set_maximum(&s.multicast_locators, 0);
    }
    DDS_EntityNameQosPolicy &name = entityNameOf(s);
    DDS_String_free(name.name);
    DDS_String_free(name.role_name);
    // The sample is still to be finalized, and a pointer left here would lead to a second free.
    name.name = name.role_name = nullptr;
}

// `text` must not be null: it goes straight to strlen, so callers whose text may be null pass ""
// instead. A null result means the allocation failed. The copy comes from the core's heap, where
// the record's other strings are allocated and freed.
char *heapCopy(const char *text)
{
    const std::size_t length = std::strlen(text);
    auto *copy = static_cast<char *>(VOXOsapiHeap_malloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

// Points the core sequence at the sample's own bytes instead of copying them, so the sample has to
// outlive every use of the record's octets. An empty sequence gives a null buffer. `reverseFree`
// has to drop these pointers before the record is finalized.
void borrowOctets(DAVEOctetSequence *core, DDS_OctetSeq *seq)
{
    core->length = static_cast<uint32_t>(DDS_OctetSeq_get_length(seq));
    core->maximum = core->length;
    core->buffer = core->length > 0 ? DDS_OctetSeq_get_contiguous_buffer(seq) : nullptr;
}

// A view of one name-value pair that owns nothing. It lets `heapProperties` serve properties and
// data tags, whose source types differ.
struct PropertyText {
    const char *name;
    const char *value;
    bool propagate;
};

/* `count` name-value pairs (entry i from `at`) as heap elements of a core list; false when out of
 * memory (what was made stays in the list for the record's release). */
template <typename At>
bool heapProperties(DAVESequenceProperty *list, DDS_Long count, At at)
{
    // An empty source succeeds without an allocation and leaves the list as it was.
    if (count <= 0) {
        return true;
    }
    list->elements =
            static_cast<DAVEProperty *>(VOXOsapiHeap_calloc(static_cast<std::size_t>(count), sizeof(DAVEProperty)));
    if (list->elements == nullptr) {
        return false;
    }
    list->maximum = static_cast<uint32_t>(count);
    for (DDS_Long i = 0; i < count; ++i) {
        // The pointers returned by `at` need to last only until the two copies below are made.
        const PropertyText text = at(i);
        DAVEProperty &element = list->elements[i];
        // The element is counted before its strings are made. If the value of the second of three
        // pairs fails, the length is 2 and the name already copied is released with the list; the
        // zeroed allocation makes a string not yet assigned read as null.
        list->length = static_cast<uint32_t>(i + 1);
        element.name = heapCopy(text.name != nullptr ? text.name : "");
        element.value = heapCopy(text.value != nullptr ? text.value : "");
        element.propagate = text.propagate ? 1 : 0;
        if (element.name == nullptr || element.value == nullptr) {
            return false;
        }
    }
    return true;
}

/* A writer's channels as the record's heap copy: the filter name, and per channel its locators
 * (at most 16) and its expression. */
bool heapLocatorFilter(DAVELocatorFilterQosProperty *out, DDS_LocatorFilterQosPolicy &policy)
{
    // Without channels the function succeeds and does not touch `out`, so a filter name given
    // without channels is not copied.
    const DDS_Long count = DDS_LocatorFilterSeq_get_length(&policy.locator_filters);
    if (count <= 0) {
        return true;
    }
    auto *elements = static_cast<DAVELocatorFilterProperty *>(
            VOXOsapiHeap_calloc(static_cast<std::size_t>(count), sizeof(DAVELocatorFilterProperty)));
    if (elements == nullptr) {
        return false;
    }
    // `elements` and `buffer` are two names for a single allocation. `maximum` counts channels,
    // while `bufferSize` and `elementAreaSize` are in bytes: for 3 channels both are 3 *
    // sizeof(DAVELocatorFilterProperty).
    out->elements = elements;
    out->buffer = elements;
    out->maximum = count;
    out->bufferSize = static_cast<int32_t>(static_cast<std::size_t>(count) * sizeof(DAVELocatorFilterProperty));
    out->elementAreaSize = out->bufferSize;
    // Copied after the element array is attached to `out`, so a failure here leaves the array
    // where the record's release can find it.
    if ((out->filterName = heapCopy(policy.filter_name != nullptr ? policy.filter_name : "")) == nullptr) {
        return false;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_LocatorFilter_t *filter = DDS_LocatorFilterSeq_get_reference(&policy.locator_filters, i);
        DAVELocatorFilterProperty &element = elements[i];
        const char *expression = filter->filter_expression != nullptr ? filter->filter_expression : "";
        // If this copy fails the length is still `i`, so the list ends at the last channel that
        // has an expression.
        if ((element.expression = heapCopy(expression)) == nullptr) {
            return false;
        }
        // Raised once the expression exists and before the locators are converted: a locator
        // failure then leaves this channel inside the list, and its expression is not lost.
        out->length = i + 1;
        // The length includes the terminator: "x > 5" has 5 characters and gives 6, and a null
        // expression is stored as "" and gives 1. The maximum is the same because the copy is
        // sized exactly.
        element.expressionLength = static_cast<int32_t>(std::strlen(expression) + 1);
        element.expressionMaximum = element.expressionLength;
        if (DDS_LocatorSeq_to_presentation_qos_policy(&filter->locators, &element.locators, DAVE_LOCATOR_LIST_MAX) !=
            DDS_RETCODE_OK) {
            return false;
        }
    }
    return true;
}

/* A reader's content filter as the record's heap copy: the four names and the parameters one
 * after the other, each with its terminator. A filter is all four names or none of them. */
bool heapContentFilter(DAVEContentFilterProperty *out, DDS_ContentFilterProperty_t &filter)
{
    const char *const topic = filter.content_filter_topic_name;
    const struct {
        const char *text;
        const char *missing;
    } others[] = {{filter.related_topic_name, "NULL related_topic_name"},
                  {filter.filter_class_name, "NULL filter_class_name"},
                  {filter.filter_expression, "NULL filter_expression"}};
    // With no topic name, any of the other three being set means a half-described filter, which is
    // refused. If all four are null the function succeeds and leaves `out` alone, without looking
    // at the expression parameters.
    if (topic == nullptr) {
        for (const auto &other : others) {
            if (other.text != nullptr) {
                DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                         "NULL content_filter_topic_name");
                return false;
            }
        }
        return true;  // no filter
    }
    // Checked for all three before the first copy, so a refused filter allocates nothing.
    for (const auto &other : others) {
        if (other.text == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s", other.missing);
            return false;
        }
    }
    // Each source string is listed with the field that receives its copy and the label logged when
    // memory runs out.
    const struct {
        const char *text;
        char **target;
        const char *label;
    } names[] = {{topic, &out->contentFilterTopicName, "content filter topic name"},
                 {filter.related_topic_name, &out->relatedTopicName, "related topic name"},
                 {filter.filter_class_name, &out->filterClassName, "content filter class name"},
                 {filter.filter_expression, &out->filterExpression, "content filter expression"}};
    std::size_t total = 0;
    for (const auto &name : names) {
        // Stored in the record straight away, so the names copied before a failure are within
        // reach of `reverseFree`.
        if ((*name.target = heapCopy(name.text)) == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "%s", name.label);
            return false;
        }
        // Adds up the four names with their terminators: "T", "R", "C" and "x>1" take 2 + 2 + 2 +
        // 4 = 10 bytes.
        total += std::strlen(name.text) + 1;
    }
    const DDS_Long count = DDS_StringSeq_get_length(&filter.expression_parameters);
    std::size_t block = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const char *parameter = DDS_StringSeq_get(&filter.expression_parameters, i);
        // The first pass only measures: parameters "5" and "10" need 2 + 3 = 5 bytes. It must
        // treat null as an empty string exactly as the copying pass does, or the block would not
        // match what is written into it.
        block += std::strlen(parameter != nullptr ? parameter : "") + 1;
    }
    // Every parameter adds at least its terminator, so the size is 0 only when there are no
    // parameters; `out->parameters` is then left as it was.
    if (block > 0) {
        out->parameters = static_cast<char *>(VOXOsapiHeap_malloc(block));
        if (out->parameters == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE, "%s", "content filter properties");
            return false;
        }
        char *cursor = out->parameters;
        for (DDS_Long i = 0; i < count; ++i) {
            const char *parameter = DDS_StringSeq_get(&filter.expression_parameters, i);
            const std::size_t length = std::strlen(parameter != nullptr ? parameter : "") + 1;
            std::memcpy(cursor, parameter != nullptr ? parameter : "", length);
            // Steps past the terminator, so the next parameter starts on the following byte: "5"
            // lies at offset 0 and "10" at offset 2.
            cursor += length;
        }
    }
    out->parameterCount = count;
    // Names and parameters together, terminators included: with the examples above, 10 + 5 = 15.
    // The parameters are one block, while the four names are separate allocations.
    out->totalLength = static_cast<uint32_t>(total + block);
    return true;
}

// Declared ahead because `reverseTransform` calls it with an argument that does not depend on the
// template parameter, so the name must be known where that template is written.
void reverseFree(void *record);

/* The steps of the reverse transform; a failure leaves in the record what came before it. */
template <typename T>
DDS_Boolean reverseSteps(const T *sample, void *record)
{
    // Nothing is written before these checks. `reverseTransform` still calls `reverseFree` after
    // such a failure, which is why that function accepts a null record and a record without a
    // parameter.
    if (sample == nullptr || record == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    auto &disc = *static_cast<DISCBuiltinTopicPublicationData *>(record);
    if (disc.parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return DDS_BOOLEAN_FALSE;
    }
    DAVEEndpointParameter &p = *disc.parameter;
    auto &s = const_cast<T &>(*sample);  // read only; the sequence getters take no const
    constexpr bool publication = std::is_same_v<T, Publication>;
    constexpr const char *routine = publication ? "DDS_PublicationBuiltinTopicDataReverseTransform_NoPool"
                                                : "DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool";
    // A refusal: the publication's line under its template, the subscription's under its own.
    const auto refuse = [&](const VOXLogMessageTemplate &publicationTemplate,
                            const VOXLogMessageTemplate &subscriptionTemplate, const char *text) {
        // The two sample types log through different calls and templates, so each refusal supplies
        // one template for each. The result is false in both cases, which lets a caller return it
        // directly.
        if constexpr (publication) {
            DDSLog_exceptionFor(routine, kSubmodule, publicationTemplate, text);
        } else {
            DDSLog_exceptionTemplateFor(routine, kSubmodule, subscriptionTemplate, "%s", text);
        }
        return DDS_BOOLEAN_FALSE;
    };
    // 1. Identity.
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(&s.key, &disc.guid);
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(&s.participant_key, &disc.participantGuid);
    // The guids are stored in the discovery record and again in its parameter. The second pair is
    // copied from the first, so the two places agree.
    p.guid = disc.guid;
    p.participantGuid = disc.participantGuid;
    // 2. Names.
    if (s.topic_name == nullptr || s.type_name == nullptr) {
        return refuse(VOX_LOG_ANY_FAILURE_s, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                      s.topic_name == nullptr ? "NULL topic name" : "NULL type name");
    }
    // The record may already hold names, which are released before being replaced. Both copies are
    // made before either is tested, so each pointer is a new string or null by the time a failure
    // finalizes the record.
    VOXOsapiHeap_free(p.topicName);
    VOXOsapiHeap_free(p.typeName);
    p.topicName = heapCopy(s.topic_name);
    p.typeName = heapCopy(s.type_name);
    if (p.topicName == nullptr || p.typeName == nullptr) {
        DDSLog_warn(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "topic and type names");
        return DDS_BOOLEAN_FALSE;
    }
    // 3. Policies.
    p.durabilityKind = static_cast<int32_t>(s.durability.kind);
    DDS_Duration_to_ntp_time(&s.deadline.period, &p.deadline);
    DDS_Duration_to_ntp_time(&s.latency_budget.duration, &p.latencyBudget);
    p.liveliness.kind = static_cast<int32_t>(s.liveliness.kind);
    DDS_Duration_to_ntp_time(&s.liveliness.lease_duration, &p.liveliness.leaseDuration);
    // Only the reliable kind is recognised, and any other value is announced as best effort. The
    // durability and liveliness kinds are passed on as plain numbers instead.
    p.reliability.kind = s.reliability.kind == DDS_RELIABLE_RELIABILITY_QOS ? DAVE_RELIABILITY_RELIABLE
                                                                           : DAVE_RELIABILITY_BEST_EFFORT;
    DDS_Duration_to_ntp_time(&s.reliability.max_blocking_time, &p.reliability.maxBlockingTime);
    p.reliability.acknowledgmentMode = static_cast<int32_t>(s.reliability.acknowledgment_kind);
    // From this step on the record holds a pointer into the sample, so a later failure must be
    // cleaned up by `reverseFree` and not by finalizing the record directly.
    borrowOctets(&p.userData, &s.user_data.value);
    const DDS_Long ids = DDS_DataRepresentationIdSeq_get_length(&s.representation.value);
    // The limit protects the record's array, which the loop below fills by index. The test comes
    // before the length is stored, so a list that is too long writes neither the length nor an id.
    if (ids > DAVE_DATA_REPRESENTATION_MAX) {
        return refuse(DDS_LOG_SET_FAILURE_s, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                          publication ? "representation" : "representations");
    }
    p.representation.length = ids;
    for (DDS_Long i = 0; i < ids; ++i) {
        p.representation.value[i] = *DDS_DataRepresentationIdSeq_get_reference(&s.representation.value, i);
    }
    p.ownership.kind = static_cast<int32_t>(s.ownership.kind);
    p.destinationOrder.kind = static_cast<int32_t>(s.destination_order.kind);
    p.presentation.accessScope = static_cast<int32_t>(s.presentation.access_scope);
    p.presentation.coherentAccess = s.presentation.coherent_access ? 1 : 0;
    p.presentation.orderedAccess = s.presentation.ordered_access ? 1 : 0;
    // 4. Partition names, each a heap string.
    const DDS_Long names = DDS_StringSeq_get_length(&s.partition.name);
    if (names > 0) {
        p.partition.names = static_cast<char **>(VOXOsapiHeap_calloc(static_cast<std::size_t>(names), sizeof(char *)));
        if (p.partition.names == nullptr) {
            return refuse(DDS_LOG_SET_FAILURE_s, VOX_LOG_FAILED_TO_SET_TEMPLATE, "partition");
        }
        for (DDS_Long i = 0; i < names; ++i) {
            const char *name = DDS_StringSeq_get(&s.partition.name, i);
            // A null entry is stored as an empty partition name.
            p.partition.names[i] = heapCopy(name != nullptr ? name : "");
            if (p.partition.names[i] == nullptr) {
                return refuse(DDS_LOG_SET_FAILURE_s, VOX_LOG_FAILED_TO_SET_TEMPLATE, "partition");
            }
            // Grows with each finished copy: if the third of four names fails, the length stays 2.
            // With no names at all, the record's partition is left untouched.
            p.partition.length = static_cast<int32_t>(i + 1);
        }
    }
    // 5. Topic and group data, borrowed from the sample.
    borrowOctets(&p.topicData, &s.topic_data.value);
    borrowOctets(&p.groupData, &s.group_data.value);
    // 6, 7. The core announces a type by its type object: one made from the sample's type code.
    if (s.type != nullptr) {
        // The refusal applies even when the sample has a type code as well; a caller that wants
        // the type announced passes the type code alone.
        return refuse(VOX_LOG_ANY_FAILURE_s, VOX_LOG_NOT_SUPPORTED_TEMPLATE,
                      "type object not supported in discovery plugins");
    }
    // A sample without a type code leaves the record's type object as it was, and the transform
    // goes on.
    if (s.type_code != nullptr) {
        p.typeObject = VOXCdrTypeObjectFactory_createTypeObjectFromTypeCode(nullptr, s.type_code);
        if (p.typeObject == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "clone typecode");
            return DDS_BOOLEAN_FALSE;
        }
    }
    // 8. Properties and data tags, each name and value a heap string of the record.
    const DDS_Long properties = DDS_PropertySeq_get_length(&s.property.value);
    if (!heapProperties(&p.property, properties, [&](DDS_Long i) {
            const DDS_Property_t *property = DDS_PropertySeq_get_reference(&s.property.value, i);
            // The comparison with false means that any nonzero flag counts as propagate.
            return PropertyText{property->name, property->value, property->propagate != DDS_BOOLEAN_FALSE};
        })) {
        return refuse(DDS_LOG_SET_FAILURE_s, VOX_LOG_FAILED_TO_SET_TEMPLATE, "property");
    }
    const DDS_Long tags = DDS_TagSeq_get_length(&s.data_tags.tags);
    // If the tags fail, the properties copied just before are already in the record and are
    // released together with the tags made so far.
    if (!heapProperties(&p.dataTags, tags, [&](DDS_Long i) {
            const DDS_Tag *tag = DDS_TagSeq_get_reference(&s.data_tags.tags, i);
            // The flag is fixed to true here, so every tag is stored with propagate set to 1.
            return PropertyText{tag->name, tag->value, true};
        })) {
        return refuse(DDS_LOG_SET_FAILURE_s, VOX_LOG_FAILED_TO_SET_TEMPLATE, "data tags");
    }
    // 9. Unicast locators: none sets the no-unicast-locators flag.
    if (DDS_LocatorSeq_get_length(&s.unicast_locators) == 0) {
        p.noUnicastLocators = 1;
    } else {
        // Cleared explicitly, so a flag set earlier in the same record does not survive next to a
        // real list of locators.
        p.noUnicastLocators = 0;
        if (DDS_LocatorSeq_to_presentation_qos_policy(&s.unicast_locators, &p.unicastLocators,
                                                      DAVE_LOCATOR_LIST_MAX) != DDS_RETCODE_OK) {
            return refuse(DDS_LOG_SET_FAILURE_s, VOX_LOG_FAILED_TO_SET_TEMPLATE,
                          publication ? "unicast_locator" : "unicast locator");
        }
    }
    // 10, 11. Identity of the implementation and flags.
    DDS_GUID_copy_to_pres_guid(&s.virtual_guid, &p.virtualGuid);
    p.serviceKind = static_cast<int32_t>(s.service.kind);
    // Multiplying by 256 puts the major number in the high byte: version 2.3 gives 2 * 256 + 3 =
    // 515, or 0x0203. The vendor id follows the same pattern.
    p.protocolVersion = static_cast<uint16_t>(s.rtps_protocol_version.major * 256 + s.rtps_protocol_version.minor);
    p.vendorId = static_cast<uint16_t>(s.rtps_vendor_id.vendorId[0] * 256 + s.rtps_vendor_id.vendorId[1]);
    p.productVersion.major = s.product_version.major;
    p.productVersion.minor = s.product_version.minor;
    p.productVersion.release = s.product_version.release;
    p.productVersion.revision = s.product_version.revision;
    p.disablePositiveAcks = s.disable_positive_acks ? 1 : 0;
    p.isIncompatible = s.is_incompatible ? 1 : 0;
    if constexpr (std::is_same_v<T, Publication>) {
        // Nothing in this branch is compiled for subscriptions, so it may use members that only
        // the publication sample has. The channels come first because they are the only step here
        // that can fail.
        if (!heapLocatorFilter(&p.locatorFilter, s.locator_filter)) {
            return refuse(DDS_LOG_SET_FAILURE_s, VOX_LOG_FAILED_TO_SET_TEMPLATE, "locator_filter");
        }
        p.maxSampleSerializedSize = s.max_sample_serialized_size;
        p.durabilityService.history.kind = static_cast<int32_t>(s.durability_service.history_kind);
        p.durabilityService.history.depth = s.durability_service.history_depth;
        p.durabilityService.resourceLimits.sampleAllocation.maximal = s.durability_service.max_samples;
        p.durabilityService.resourceLimits.instanceAllocation.maximal = s.durability_service.max_instances;
        p.durabilityService.resourceLimits.maxSamplesPerInstance = s.durability_service.max_samples_per_instance;
        DDS_Duration_to_ntp_time(&s.durability_service.service_cleanup_delay,
                                 &p.durabilityService.serviceCleanupDelay);
        DDS_Duration_to_ntp_time(&s.lifespan.duration, &p.lifespan);
        p.ownershipStrength = s.ownership_strength.value;
        // The group is the publisher of a writer or, in the other branch, the subscriber of a
        // reader; only the object id is taken from its key.
        p.groupObjectId = DDS_BuiltinTopicKey_get_object_idI(&s.publisher_key);
        p.sendQueueSize = s.send_queue_size;
    } else {
        DDS_Duration_to_ntp_time(&s.time_based_filter.minimum_separation, &p.timeBasedFilter);
        p.typeConsistency.kind = static_cast<int32_t>(s.type_consistency.kind);
        p.typeConsistency.ignoreSequenceBounds = s.type_consistency.ignore_sequence_bounds ? 1 : 0;
        p.typeConsistency.ignoreStringBounds = s.type_consistency.ignore_string_bounds ? 1 : 0;
        p.typeConsistency.ignoreMemberNames = s.type_consistency.ignore_member_names ? 1 : 0;
        p.typeConsistency.preventTypeWidening = s.type_consistency.prevent_type_widening ? 1 : 0;
        p.typeConsistency.forceTypeValidation = s.type_consistency.force_type_validation ? 1 : 0;
        p.groupObjectId = DDS_BuiltinTopicKey_get_object_idI(&s.subscriber_key);
        // A reader announces at most four multicast locators.
        constexpr DDS_Long kMulticastLocatorMax = 4;
        // An empty list goes through the conversion like any other, and no flag records its
        // absence as one does for unicast locators. A fifth locator makes the conversion fail.
        if (DDS_LocatorSeq_to_presentation_qos_policy(&s.multicast_locators, &p.multicastLocators,
                                                      kMulticastLocatorMax) != DDS_RETCODE_OK) {
            return refuse(DDS_LOG_SET_FAILURE_s, VOX_LOG_FAILED_TO_SET_TEMPLATE, "multicast locator");
        }
        if (!heapContentFilter(&p.contentFilterProperty, s.content_filter_property)) {
            // Returns without `refuse` because `heapContentFilter` has already logged its reason.
            return DDS_BOOLEAN_FALSE;
        }
        p.expectsInlineQos = s.expects_inline_qos ? 1 : 0;
        p.receiveQueueSize = s.receive_queue_size;
    }
    // 12. Entity name and role name.
    const DDS_EntityNameQosPolicy &name = entityNameOf(s);
    const char *const nameTooLong =
            publication ? "publication name exceeds max length" : "subscription name exceeds max length";
    const char *const roleTooLong =
            publication ? "publication role_name exceeds max length" : "subscription role_name exceeds max length";
    const struct {
        const char *text;
        char **target;
        const char *tooLong;
    } parts[] = {{name.name, &p.entityName.name, nameTooLong}, {name.role_name, &p.entityName.roleName, roleTooLong}};
    // A part that is null in the sample is skipped, so the record keeps the value it had.
    for (auto [text, target, tooLong] : parts) {
        if (text == nullptr) {
            continue;
        }
        // Tested before the old string is freed, so a name that is too long does not disturb the
        // one in the record. Exactly `kNameCapacity` characters are accepted.
        if (std::strlen(text) > static_cast<std::size_t>(kNameCapacity)) {
            return refuse(VOX_LOG_ANY_FAILURE_s, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, tooLong);
        }
        // The field is assigned on the next line, to the new copy or to null, so it does not keep
        // pointing at the freed string.
        VOXOsapiHeap_free(*target);
        *target = heapCopy(text);
        if (*target == nullptr) {
            DDSLog_warn(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "entity name");
            return DDS_BOOLEAN_FALSE;
        }
    }
    // 13. Trust words.
    p.trustProtectionInfo[0] = s.trust_protection_info.bitmask;
    p.trustProtectionInfo[1] = s.trust_protection_info.plugin_bitmask;
    p.trustAlgorithmInfo[0] = s.trust_algorithm_info.value[0];
    p.trustAlgorithmInfo[1] = s.trust_algorithm_info.value[1];
    return DDS_BOOLEAN_TRUE;
}

/* A failed reverse transform releases what it copied into the record, so the caller only has the
 * record finalized; releasing it again is harmless. */
template <typename T>
DDS_Boolean reverseTransform(const T *sample, void *record)
{
    // The steps can stop with heap copies and borrowed octets side by side in the record, and
    // `reverseFree` is what tells them apart.
    if (reverseSteps(sample, record)) {
        return DDS_BOOLEAN_TRUE;
    }
    reverseFree(record);
    return DDS_BOOLEAN_FALSE;
}

// Empties the parameter of a discovery record filled by the reverse transform. It reads nothing
// through the borrowed octet pointers, so it also works after the sample has gone.
void reverseFree(void *record)
{
    if (record == nullptr) {
        return;
    }
    DAVEEndpointParameter *p = static_cast<DISCBuiltinTopicPublicationData *>(record)->parameter;
    if (p == nullptr) {
        return;
    }
    // The octets are the sample's: only what the reverse transform allocated goes.
    for (DAVEOctetSequence *octets : {&p->userData, &p->topicData, &p->groupData}) {
        // Has to come before the finalize call, which would otherwise treat the sample's memory as
        // the record's own.
        octets->buffer = nullptr;
        octets->length = octets->maximum = 0;
    }
    // Releases the contents; the parameter structure and the discovery record around it stay with
    // the caller.
    DAVEEndpointParameter_finalize(p);
}

/* A record initialized, then without its two name strings (`name` and type_name). */
template <typename T>
void initializeNoStringAlloc(T *self, DDS_Boolean (*initialize)(T *), char *T::*name = &T::topic_name)
{
    // The null check lives here, so the three exported initializers can pass their argument on
    // untested.
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    (void) initialize(self);
    // The strings the initializer provided are freed so that the caller can supply its own. The
    // first one is reached through a member pointer because topic samples call it `name`, while
    // the endpoint samples use the default.
    DDS_String_free(self->*name);
    DDS_String_free(self->type_name);
    // Both must read as null afterwards: `setupPresentation` asks for an allocation only where one
    // is necessary, and `transformNoPool` recognises missing strings by null.
    self->*name = self->type_name = nullptr;
}

// Prepares a sample and a core parameter for a query. Here `record` is the DAVEEndpointParameter
// itself, not the discovery record that the transforms take under the same name. After success the
// parameter has to be released with the matching `finalize_presentation_qos` function.
template <typename T>
DDS_Boolean setupPresentation(T *self, void *record, char *partitionBuffer, const char *function)
{
    if (self == nullptr || record == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    auto *core = static_cast<DAVEEndpointParameter *>(record);
    // Comes first so that the failure path below finalizes a valid structure, and so that the
    // trust words stored at the end are not reset by it.
    DAVEEndpointParameter_initialize(core);
    if (!DDS_String_alloc_if_necessary(&self->topic_name, kNameCapacity, function, "topic_name") ||
        !DDS_String_alloc_if_necessary(&self->type_name, kNameCapacity, function, "type_name")) {
        // Only the core parameter is undone. If the topic string was allocated before the type
        // string failed, it stays in `self` for the sample's own release.
        DAVEEndpointParameter_finalize(core);
        return DDS_BOOLEAN_FALSE;
    }
    // The buffer is optional; when given, it needs room for at least one character and starts out
    // as an empty string.
    if (partitionBuffer != nullptr) {
        partitionBuffer[0] = '\0';
    }
    // The trust words are the only values taken from the sample here, copied into the parameter
    // that was just initialized.
    core->trustProtectionInfo[0] = self->trust_protection_info.bitmask;
    core->trustProtectionInfo[1] = self->trust_protection_info.plugin_bitmask;
    core->trustAlgorithmInfo[0] = self->trust_algorithm_info.value[0];
    core->trustAlgorithmInfo[1] = self->trust_algorithm_info.value[1];
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

namespace redevadi::builtin {
bool participantFromDiscovery(DDS_ParticipantBuiltinTopicData *self, const DISCBuiltinTopicParticipantData &record);
}

extern "C" {

// Checks both pointers and the two name lengths, then leaves the filling to
// `participantFromDiscovery`. The unnamed worker argument is not used.
DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform_NoPool(DDS_ParticipantBuiltinTopicData *sample,
                                                           const DISCBuiltinTopicParticipantData *record, ZIZOWorker *)
{
    if (sample == nullptr || record == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "record");
        return DDS_BOOLEAN_FALSE;
    }
    if (record->parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return DDS_BOOLEAN_FALSE;
    }
    const DAVEEntityNameQosPolicy &names = record->parameter->participantName;
    // Both names are tested before the sample is touched, so a name that is too long leaves the
    // sample unchanged.
    if (names.name != nullptr && std::strlen(names.name) > static_cast<std::size_t>(kNameCapacity)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "participant name exceeds max length");
        return DDS_BOOLEAN_FALSE;
    }
    if (names.roleName != nullptr && std::strlen(names.roleName) > static_cast<std::size_t>(kNameCapacity)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "participant roleName exceeds max length");
        return DDS_BOOLEAN_FALSE;
    }
    // A failure here can leave the sample partly filled. Nothing is released on this path, so the
    // caller runs the release function below.
    if (!redevadi::builtin::participantFromDiscovery(sample, *record)) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "transform members");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* Releases what the transform gave the sample (also after a failed one), leaving it to be
 * finalized. */
void DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(DDS_ParticipantBuiltinTopicData *sample)
{
    if (sample == nullptr) {
        return;
    }
    // The partition names, octets, transport list and locators are dropped by setting their
    // maximum to 0, while the property list is finalized as a whole.
    DDS_StringSeq_set_maximum(&sample->partition.name, 0);
    DDS_OctetSeq_set_maximum(&sample->user_data.value, 0);
    DDS_PropertySeq_finalize(&sample->property.value);
    DDS_TransportInfoSeq_set_maximum(&sample->transport_info, 0);
    for (DDS_LocatorSeq *locators : {&sample->metatraffic_unicast_locators, &sample->metatraffic_multicast_locators,
                                     &sample->default_unicast_locators}) {
        DDS_LocatorSeq_set_maximum(locators, 0);
    }
    DDS_String_free(sample->participant_name.name);
    DDS_String_free(sample->participant_name.role_name);
    // Cleared so that finalizing the sample afterwards does not free the names again.
    sample->participant_name.name = nullptr;
    sample->participant_name.role_name = nullptr;
}

// The worker argument is ignored. After false the caller still has to run the release function
// below, unlike the reverse transform, which cleans up by itself.
DDS_Boolean DDS_PublicationBuiltinTopicDataTransform_NoPool(DDS_PublicationBuiltinTopicData *sample,
                                                           const void *record, ZIZOWorker *)
{
    return transformNoPool(sample, record);
}

void DDS_PublicationBuiltinTopicDataTransform_NoPool_free_allocated_buffers(DDS_PublicationBuiltinTopicData *sample)
{
    freeAllocatedBuffers(sample);
}

// The sample is not modified, but it must stay alive while the record is in use, because the user,
// topic and group data are borrowed from it.
DDS_Boolean DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(const DDS_PublicationBuiltinTopicData *sample,
                                                                   void *record)
{
    return reverseTransform(sample, record);
}

// The release to use after a successful reverse transform: finalizing the parameter directly would
// skip the detaching of the borrowed octets.
void DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(void *record)
{
    reverseFree(record);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicDataTransform_NoPool(DDS_SubscriptionBuiltinTopicData *sample,
                                                            const void *record, ZIZOWorker *)
{
    return transformNoPool(sample, record);
}

// Besides what a publication sample releases, this also drops the multicast locators.
void DDS_SubscriptionBuiltinTopicDataTransform_NoPool_free_allocated_buffers(DDS_SubscriptionBuiltinTopicData *sample)
{
    freeAllocatedBuffers(sample);
}

// The same borrowing rule holds as for publications. The reader's locators and content filter are
// copied, so they do not tie the record to the sample.
DDS_Boolean DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(const DDS_SubscriptionBuiltinTopicData *sample,
                                                                    void *record)
{
    return reverseTransform(sample, record);
}

void DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(void *record)
{
    reverseFree(record);
}

void DDS_PublicationBuiltinTopicData_initialize_no_string_allocI(DDS_PublicationBuiltinTopicData *self)
{
    initializeNoStringAlloc(self, DDS_PublicationBuiltinTopicData_initialize);
}

// Passes `name` explicitly because a topic sample keeps its topic's name in that member; the
// default member pointer is then not instantiated.
void DDS_TopicBuiltinTopicData_initialize_no_string_allocI(DDS_TopicBuiltinTopicData *self)
{
    initializeNoStringAlloc(self, DDS_TopicBuiltinTopicData_initialize, &DDS_TopicBuiltinTopicData::name);
}

void DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI(DDS_SubscriptionBuiltinTopicData *self)
{
    initializeNoStringAlloc(self, DDS_SubscriptionBuiltinTopicData_initialize);
}

// The function name is passed along so that the string allocation can report which call it was
// made for. The participant argument is not used.
DDS_Boolean DDS_PublicationBuiltinTopicData_setup_presentation_qos(DDS_PublicationBuiltinTopicData *self,
                                                                   void *record, char *partition_buffer,
                                                                   DDS_DomainParticipant *)
{
    return setupPresentation(self, record, partition_buffer, "DDS_PublicationBuiltinTopicData_setup_presentation_qos");
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_setup_presentation_qos(DDS_SubscriptionBuiltinTopicData *self,
                                                                    void *record, char *partition_buffer,
                                                                    DDS_DomainParticipant *)
{
    return setupPresentation(self, record, partition_buffer,
                             "DDS_SubscriptionBuiltinTopicData_setup_presentation_qos");
}

// Counterpart of the setup function, and it takes the same DAVEEndpointParameter pointer. It does
// not detach borrowed octets, so it is not a substitute for the release of a reverse transform.
void DDS_PublicationBuiltinTopicData_finalize_presentation_qos(void *record)
{
    DAVEEndpointParameter_finalize(static_cast<DAVEEndpointParameter *>(record));
}

// Takes the pointer that was given to the subscription setup; the strings that setup allocated in
// the sample are not touched.
void DDS_SubscriptionBuiltinTopicData_finalize_presentation_qos(void *record)
{
    DAVEEndpointParameter_finalize(static_cast<DAVEEndpointParameter *>(record));
}

}  // extern "C"
