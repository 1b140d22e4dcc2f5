// The octet data policies (user, topic and group data), the property list and the data tags: byte
// texts, name/value pairs and the octet arrays of GUIDs.
#include <cstddef>
#include <cstring>
#include <string>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "xml/dds_c_xml_qos_fields.hpp"
#include "zizo/zizo_string.h"

namespace ddsxml::qos {

namespace {

// Bounds the text, and through it the bytes: 2047 characters hold at most 2047 commas, hence at
// most 2048 list pieces, which is the size of the buffer used for sequences.
constexpr std::size_t OCTET_TEXT_MAX = 2047;
constexpr std::size_t NV_VALUE_MAX = 32767;

// The comma-separated numbers of text (at most OCTET_TEXT_MAX characters), each kept as its low
// 8 bits, into bytes: at most limit of them (-1: all); *count says how many were read. False
// after a piece that is no number (reported); the bytes read before stay.
bool readByteList(const char *text, unsigned char *bytes, DDS_Long limit, DDS_Long *count, DDS_XMLContext *context)
{
    // A private copy, because the list is cut up in place while text is constant. The copy is not
    // bounded here: callers check the length against OCTET_TEXT_MAX first.
    char work[OCTET_TEXT_MAX + 1];
    std::memcpy(work, text, std::strlen(text) + 1);
    char *piece = work[0] != '\0' ? work : nullptr;  // an empty text holds no number
    *count = 0;
    // With a limit, reading stops as soon as enough numbers are in, and whatever follows in the
    // text is not looked at.
    while (piece != nullptr && (limit < 0 || *count < limit)) {
        char *rest = DDS_XMLHelper_separateFirstElementFromCommaSeparatedList(piece);
        DDS_Long value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, piece, context); })) {
            return false;
        }
        // Larger and negative numbers wrap instead of failing: 300 is stored as 44 and -1 as 255.
        bytes[(*count)++] = static_cast<unsigned char>(value & 0xff);
        piece = rest;
    }
    return true;
}

// Reads the bytes of an octet text into bytes; false after a reported failure.
bool readOctets(const char *text, unsigned char *bytes, DDS_Long *count, DDS_XMLContext *context)
{
    const std::size_t length = std::strlen(text);
    if (length > OCTET_TEXT_MAX) {
        parseFailureAt(context, "octet sequence too long");
        return false;
    }
    // A comma or an x marks a list of numbers, such as "1,2,3" or "0x1F". Other text is taken as a
    // run of hexadecimal digits, two per byte.
    bool list = std::strpbrk(text, ",xX") != nullptr;
    // Two or three characters without a mark are ambiguous: "10" is ten as a decimal number but 16
    // as a pair of hexadecimal digits. The number base declared in the document decides, and
    // without a declaration the text is refused rather than guessed.
    if (!list && (length == 2 || length == 3)) {
        if (context->byteBaseFormat == VOX_XML_BASE_FORMAT_UNDECLARED) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_UNDEFINED_PI_BYTEDATA_ds,
                             DDS_XMLContext_get_current_line_number(context), "vox-baseformat");
            context->error = 1;
            return false;
        }
        list = context->byteBaseFormat == VOX_XML_BASE_FORMAT_DEC;
    }
    *count = 0;
    if (list) {
        return readByteList(text, bytes, -1, count, context);
    }
    // Pairs need an even length, so "ABC" is refused under a hexadecimal base. An empty text
    // passes, skips the loop and gives zero bytes.
    if (length % 2 != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_INVALID_BYTEDATA_ds,
                         DDS_XMLContext_get_current_line_number(context), text);
        context->error = 1;
        return false;
    }
    // Each pair gets a 0x prefix so that the ordinary number conversion reads it as hexadecimal:
    // "0A1B" becomes 10 and 27.
    for (std::size_t i = 0; i < length; i += 2) {
        const char pair[5] = {'0', 'x', text[i], text[i + 1], '\0'};
        DDS_Long value = 0;
        if (!converts(context, [&] { DDS_XMLHelper_str_to_int(&value, pair, context); })) {
            return false;
        }
        bytes[(*count)++] = static_cast<unsigned char>(value & 0xff);
    }
    return true;
}

// Shared by the user, topic and group data handlers, which differ only in the sequence they pass.
// Only a value element at depth 1 is taken; other end tags are ignored.
void onEndOctetData(DDS_XMLQos *self, DDS_OctetSeq *value, const char *tag, const char *text, DDS_XMLContext *context)
{
    if (!isTag(tag, "value") || self->depth != 1) {
        return;
    }
    DDS_XMLQos_onEndOctetSequenceElement(self, value, tag, text, context);
    record(self, 0, sizeof(DDS_OctetSeq), DDS_XML_QOS_COPY_OCTET_SEQ);
}

// name and value children of the two name/value lists; false after a failure.
bool takeNameOrValue(DDS_XMLQos *self, const char *tag, const char *text)
{
    const char *content = orEmpty(text);
    if (isTag(tag, "name")) {
        if (self->nv_name_pending) {
            return false;
        }
        const std::size_t length = std::strlen(content);
        // The comparison with >= keeps one character free for the terminator that the copy below
        // includes.
        if (length >= sizeof(self->parse->nv_name)) {
            return false;
        }
        self->nv_name_pending = 1;
        std::memcpy(self->parse->nv_name, content, length + 1);
        return true;
    }
    if (isTag(tag, "value")) {
        if (!self->nv_name_pending || std::strlen(content) > NV_VALUE_MAX) {
            return false;
        }
        self->nv_name_pending = 0;
        return DDS_String_replace(&self->nv_value, content) != nullptr;
    }
    return true;
}

// The message of a refused name or value child.
const char *nameOrValueProblem(DDS_XMLQos *self, const char *tag, const char *text)
{
    const std::size_t length = std::strlen(orEmpty(text));
    // A refused name leaves nv_name_pending as it was, so the flag still tells a missing value
    // from a name that is too long.
    if (isTag(tag, "name")) {
        return self->nv_name_pending ? "name/value element has no value specified" : "name too long";
    }
    if (!self->nv_name_pending) {
        return "name/value element has no name specified";
    }
    return length > NV_VALUE_MAX ? "value too long" : "allocating string";
}

// The first item of a list given without inheritance empties the inherited list.
template <typename Seq, typename SetMaximum>
bool startNameValueList(DDS_XMLQos *self, Seq *seq, SetMaximum setMaximum, const char *tag, DDS_XMLContext *context)
{
    // Runs at the end tag of a child, before the child is used, so the list is emptied before
    // anything is added. sequence_started makes this happen once; later items add to what the
    // earlier ones left.
    if ((isTag(tag, "name") || isTag(tag, "value") || isTag(tag, "propagate") || isTag(tag, "element")) &&
        !self->sequence_started) {
        if (!setMaximum(seq, 0)) {
            internalFailure(context, "failed to set sequence maximum");
            return false;
        }
        self->sequence_started = 1;
    }
    return true;
}

}  // namespace

}  // namespace ddsxml::qos

using namespace ddsxml::qos;

extern "C" {

// Returns 0 only when a name or value was refused and reported. Tags of other kinds give 1, and so
// does a null self or tag, so a caller goes on to its own tag checks after 1.
DDS_Long DDS_XMLQos_parseNameOrValue(struct DDS_XMLQos *self, const char *tag, const char *text,
                                     DDS_XMLContext *context)
{
    if (self == nullptr || tag == nullptr) {
        return 1;
    }
    if (!takeNameOrValue(self, tag, text)) {
        parseFailureAt(context, nameOrValueProblem(self, tag, text));
        return 0;
    }
    return 1;
}

// Fills an array of fixed size, so the text is read as a list of numbers and not as hexadecimal
// pairs. For a count of 12, a text with 13 numbers stores the first 12, and one with 11 fails.
DDS_Boolean DDS_XMLQos_onEndOctetArrayElement(struct DDS_XMLQos *, DDS_Long count, unsigned char *bytes, const char *,
                                              const char *text, DDS_XMLContext *context)
{
    const char *content = orEmpty(text);
    const std::size_t length = std::strlen(content);
    if (length > OCTET_TEXT_MAX) {
        parseFailureAt(context, "octet array too long");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long read = 0;
    if (!readByteList(content, bytes, count, &read, context)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (read < count) {
        internalFailure(context, "unexpected array size");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The bytes are collected in a local buffer first, so a text that cannot be read leaves the target
// sequence as it was.
void DDS_XMLQos_onEndOctetSequenceElement(struct DDS_XMLQos *, struct DDS_OctetSeq *target, const char *,
                                          const char *text, DDS_XMLContext *context)
{
    unsigned char bytes[OCTET_TEXT_MAX + 1];
    DDS_Long count = 0;
    if (!readOctets(orEmpty(text), bytes, &count, context)) {
        return;
    }
    // The maximum is set to the exact count before the copy, so the sequence has room for the
    // bytes and keeps no larger capacity from an earlier value.
    if (!DDS_OctetSeq_set_maximum(target, count)) {
        internalFailure(context, "failed to set sequence maximum");
        return;
    }
    if (!DDS_OctetSeq_from_array(target, bytes, count)) {
        internalFailure(context, "failed to copy sequence from array");
    }
}

void DDS_XMLQos_onEndUserDataElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                     DDS_XMLContext *context)
{
    onEndOctetData(self, &self->qos.user_data.value, tag, text, context);
}

void DDS_XMLQos_onEndTopicDataElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                      DDS_XMLContext *context)
{
    onEndOctetData(self, &self->qos.topic_data.value, tag, text, context);
}

void DDS_XMLQos_onEndGroupDataElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                      DDS_XMLContext *context)
{
    onEndOctetData(self, &self->qos.group_data.value, tag, text, context);
}

// Called at the end tag of each child and of the element around them. The children only store
// name, value and propagate in self; the closing element tag then turns them into one property of
// the policy.
void DDS_XMLQos_onEndPropertyElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                     DDS_XMLContext *context)
{
    DDS_PropertyQosPolicy *policy = &self->qos.property;
    if (!startNameValueList(self, &policy->value, DDS_PropertySeq_set_maximum, tag, context)) {
        return;
    }
    if (!DDS_XMLQos_parseNameOrValue(self, tag, text, context)) {
        parseFailureAt(context, "property name or value");
        return;
    }
    if (isTag(tag, "propagate")) {
        DDS_Boolean value = 0;
        // The stored flag changes only after a successful conversion, so a bad text does not
        // overwrite it.
        if (converts(context, [&] { DDS_XMLHelper_str_to_boolean(&value, orEmpty(text), context); })) {
            self->nv_propagate = value;
        }
        return;
    }
    if (!isTag(tag, "element")) {
        return;
    }
    // A name still pending at this point was not followed by a value, and the element is refused
    // rather than added with a leftover value.
    if (self->nv_name_pending) {
        parseFailureAt(context, "property element has no value specified");
        return;
    }
    self->nv_name_pending = 1;
    const char *value = orEmpty(self->nv_value);
    if (self->inherit) {
        if (DDS_PropertyQosPolicyHelper_assert_property(policy, self->parse->nv_name, value, self->nv_propagate) !=
            DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_ASSERT_PROPERTY_FAILURE_s, self->parse->nv_name);
            context->error = 1;
            return;
        }
    } else {
        const DDS_ReturnCode_t added =
                DDS_PropertyQosPolicyHelper_add_property(policy, self->parse->nv_name, value, self->nv_propagate);
        // PRECONDITION_NOT_MET is let through. The lookup below still has to find the name, so a
        // property that is missing after the call is reported there.
        if (added != DDS_RETCODE_OK && added != DDS_RETCODE_PRECONDITION_NOT_MET) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, DDS_LOG_XML_PARSER_ADD_PROPERTY_FAILURE_s, self->parse->nv_name);
            context->error = 1;
            return;
        }
    }
    // The position is looked up after the change because neither call returns it, and the property
    // need not be the last one in the list.
    const DDS_Long index = DDS_PropertyQosPolicyHelper_lookup_property_index(policy, self->parse->nv_name, nullptr);
    // The entry below stores the index in 16 bits. 65535 still fits, while 65536 would turn into 0
    // and point at another property.
    if (index < 0 || index > 0xffff) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_XML, VOX_LOG_FAILED_TO_GET_TEMPLATE, "Property '%s' in %s.",
                                 self->parse->nv_name, self->base.name != nullptr ? self->base.name : self->base.tagName);
        context->error = 1;
        return;
    }
    // Records this one property by its index, so each property of the list gets an entry of its
    // own.
    DDS_XMLQos_createModificationEntry(self, 0, static_cast<DDS_UnsignedShort>(index), DDS_XML_QOS_COPY_PROPERTY);
}

void DDS_XMLQos_onEndDataTagElement(struct DDS_XMLQos *self, const char *tag, const char *text,
                                    DDS_XMLContext *context)
{
    DDS_DataTags *policy = &self->qos.data_tags;
    // Tags are recorded as one whole sequence, not one by one as properties are, so no index has
    // to be looked up after adding.
    record(self, 0, sizeof(DDS_TagSeq), DDS_XML_QOS_COPY_TAG_SEQ);
    if (!startNameValueList(self, &policy->tags, DDS_TagSeq_set_maximum, tag, context)) {
        return;
    }
    if (!DDS_XMLQos_parseNameOrValue(self, tag, text, context)) {
        parseFailureAt(context, "tag name or value");
        return;
    }
    if (!isTag(tag, "element")) {
        return;
    }
    if (self->nv_name_pending) {
        parseFailureAt(context, "tag element has no value specified");
        return;
    }
    self->nv_name_pending = 1;
    const char *value = orEmpty(self->nv_value);
    if (self->inherit) {
        if (DDS_DataTagQosPolicyHelper_assert_tag(policy, self->parse->nv_name, value) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ASSERT_FAILURE_s, self->parse->nv_name);
            context->error = 1;
        }
    } else if (DDS_DataTagQosPolicyHelper_add_tag(policy, self->parse->nv_name, value) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_XML, VOX_LOG_ADD_FAILURE_s, self->parse->nv_name);
        context->error = 1;
    }
}

}  // extern "C"

