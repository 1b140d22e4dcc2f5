/*
 * Converts content filter properties between the API struct, which has four names and a string
 * sequence, and the core struct, which has the same names and one block of parameter texts. A
 * table pairs the names of both sides and drives each loop over them. Three conversions lead back
 * from the core: into buffers the caller provides, into fresh heap copies, and into one shared
 * buffer that the property then points into. The first and the last leave the parameters to
 * setParameters, which splits the block at its terminators.
 */
#include "redevadi/common/dds_c_content_filter_property.h"

#include <cstring>

#include "dave/common/dave_types.h"
#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"

namespace {

constexpr const char *kParametersLengthFailure = "ERROR setting expresion parameters length";

struct NamePair {
    char *DDS_ContentFilterProperty_t::*property;
    char *DAVEContentFilterProperty::*core;
    const char *nullMessage;
};

// The loans conversion packs the names in this order. With content_filter_topic_name first, that
// member still points at the start of the shared buffer afterwards.
const NamePair kNames[] = {
    {&DDS_ContentFilterProperty_t::content_filter_topic_name, &DAVEContentFilterProperty::contentFilterTopicName,
     "NULL content filter topic name"},
    {&DDS_ContentFilterProperty_t::related_topic_name, &DAVEContentFilterProperty::relatedTopicName,
     "NULL related topic name"},
    {&DDS_ContentFilterProperty_t::filter_class_name, &DAVEContentFilterProperty::filterClassName,
     "NULL filter class name"},
    {&DDS_ContentFilterProperty_t::filter_expression, &DAVEContentFilterProperty::filterExpression,
     "NULL filter expression"},
};

const char *orEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

bool stringsEqual(const char *left, const char *right)
{
    // Equal pointers cover two nulls as well, so past this point a single null means different.
    if (left == right) {
        return true;
    }
    return left != nullptr && right != nullptr && std::strcmp(left, right) == 0;
}

// Sets the parameter sequence to the `count` consecutive NUL-terminated texts at `texts`, which
// must all end within `size` octets. A loaned sequence is pointed at the texts; an owned one, whose
// elements it frees itself, gets copies.
DDS_ReturnCode_t setParameters(DDS_StringSeq *parameters, DDS_Long count, char *texts, size_t size,
                               const char *function)
{
    if (!DDS_StringSeq_set_length(parameters, count)) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                            kParametersLengthFailure);
        return DDS_RETCODE_ERROR;
    }
    const bool owned = DDS_StringSeq_has_ownership(parameters);
    char *cursor = texts;
    for (DDS_Long i = 0; i < count; ++i) {
        // Octets from cursor to the end of the buffer. With size 6 and the texts "10" and "ab",
        // the terminators sit at offsets 2 and 5: left is 6, then 3, and cursor ends at 6. A third
        // parameter would have left 0, so memchr finds no terminator and the call fails.
        const size_t left = size - static_cast<size_t>(cursor - texts);
        const void *end = cursor != nullptr ? std::memchr(cursor, '\0', left) : nullptr;
        DDS_String *element = DDS_StringSeq_get_reference(parameters, i);
        if (end == nullptr || element == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                "expression parameters exceed their buffer");
            return DDS_RETCODE_ERROR;
        }
        // A loaned element becomes a pointer into texts, so that buffer has to outlive the use of
        // the sequence; an owned element does not depend on it.
        if (owned) {
            if (DDS_String_replace(element, cursor) == nullptr) {
                DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s,
                                    "expression parameter");
                return DDS_RETCODE_ERROR;
            }
        } else {
            *element = cursor;
        }
        cursor = static_cast<char *>(const_cast<void *>(end)) + 1;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

DDSCDllExport DDS_Boolean DDS_ContentFilterProperty_t_initialize(struct DDS_ContentFilterProperty_t *self)
{
    for (const NamePair &name : kNames) {
        self->*name.property = nullptr;
    }
    return DDS_StringSeq_initialize(&self->expression_parameters);
}

DDSCDllExport DDS_Boolean DDS_ContentFilterProperty_t_finalize(struct DDS_ContentFilterProperty_t *self)
{
    for (const NamePair &name : kNames) {
        if (self->*name.property != nullptr) {
            DDS_String_free(self->*name.property);
            self->*name.property = nullptr;
        }
    }
    return DDS_StringSeq_finalize(&self->expression_parameters);
}

DDSCDllExport struct DDS_ContentFilterProperty_t *DDS_ContentFilterProperty_t_copy(
        struct DDS_ContentFilterProperty_t *self, const struct DDS_ContentFilterProperty_t *src)
{
    // The old names are freed before they are replaced, so self must have been initialized. A null
    // name in src stays null and does not become an empty string.
    for (const NamePair &name : kNames) {
        DDS_String_free(self->*name.property);
        self->*name.property = src->*name.property != nullptr ? DDS_String_dup(src->*name.property) : nullptr;
    }
    (void) DDS_StringSeq_copy(&self->expression_parameters, &src->expression_parameters);
    return self;
}

DDSCDllExport DDS_Boolean DDS_ContentFilterProperty_equals(const struct DDS_ContentFilterProperty_t *left,
                                                           const struct DDS_ContentFilterProperty_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    for (const NamePair &name : kNames) {
        if (!stringsEqual(left->*name.property, right->*name.property)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_StringSeq_equals(&left->expression_parameters, &right->expression_parameters);
}

DDSCDllExport DDS_ReturnCode_t DDS_ContentFilterProperty_to_presentation_qos_policy(
        const struct DDS_ContentFilterProperty_t *self, struct DAVEContentFilterProperty *dst)
{
    // The name buffers in dst belong to the caller and must have room for each text with its
    // terminator. A null name is written as an empty string, so the core struct no longer tells
    // the two apart.
    for (const NamePair &name : kNames) {
        if (dst->*name.core == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, name.nullMessage);
            return DDS_RETCODE_ERROR;
        }
        std::strcpy(dst->*name.core, orEmpty(self->*name.property));
    }
    DDS_StringSeq *parameters = const_cast<DDS_StringSeq *>(&self->expression_parameters);
    const DDS_Long count = DDS_StringSeq_get_length(parameters);
    dst->parameterCount = count;
    // Without parameters dst->parameters is not touched and may be null.
    if (count == 0) {
        return DDS_RETCODE_OK;
    }
    if (dst->parameters == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "NULL expression parameters");
        return DDS_RETCODE_ERROR;
    }
    // One 8-octet slot per parameter, left untouched, then the texts one after the other.
    char *cursor = dst->parameters + 8 * static_cast<size_t>(count);
    // With the parameters "10" and "ab" the slots fill octets 0 to 15 and the texts start at 16
    // and 19, ending before 22. dst->parameters must have room for that whole sum.
    for (DDS_Long i = 0; i < count; ++i) {
        const char *text = orEmpty(DDS_StringSeq_get(parameters, i));
        const size_t size = std::strlen(text) + 1;
        std::memcpy(cursor, text, size);
        cursor += size;
    }
    return DDS_RETCODE_OK;
}

DDSCDllExport DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy(
        struct DDS_ContentFilterProperty_t *self, const struct DAVEContentFilterProperty *src, char *buffer,
        DDS_Long length)
{
    // Taken here so that setParameters logs under the name of this function and not its own.
    const char *const kFunction = __func__;
    // Nothing is allocated for the names: those in self must already point to storage large enough
    // for the texts.
    for (const NamePair &name : kNames) {
        if (self->*name.property == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, name.nullMessage);
            return DDS_RETCODE_ERROR;
        }
        std::strcpy(self->*name.property, orEmpty(src->*name.core));
    }
    const DDS_Long count = src->parameterCount > 0 ? src->parameterCount : 0;
    if (count >= 1 && length > 0) {
        if (buffer == nullptr || src->parameters == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "NULL expression parameters");
            return DDS_RETCODE_ERROR;
        }
        std::memcpy(buffer, src->parameters, static_cast<size_t>(length));
    }
    // Without a length the buffer was filled by the caller; its texts are taken as they are.
    const size_t size = length > 0 ? static_cast<size_t>(length) : SIZE_MAX / 2;
    return setParameters(&self->expression_parameters, count, buffer, count > 0 ? size : 0, kFunction);
}

// Gives self heap copies of its own, unlike the other two conversions, so src may go away
// afterwards and DDS_ContentFilterProperty_t_finalize releases the result.
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy_w_alloc(
        struct DDS_ContentFilterProperty_t *self, const struct DAVEContentFilterProperty *src)
{
    for (const NamePair &name : kNames) {
        DDS_String_free(self->*name.property);
        self->*name.property = src->*name.core != nullptr ? DDS_String_dup(src->*name.core) : nullptr;
    }
    const DDS_Long count = src->parameterCount > 0 ? src->parameterCount : 0;
    if (!DDS_StringSeq_ensure_length(&self->expression_parameters, count, count)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, kParametersLengthFailure);
        return DDS_RETCODE_ERROR;
    }
    const char *cursor = src->parameters;
    for (DDS_Long i = 0; i < count && cursor != nullptr; ++i) {
        DDS_String *element = DDS_StringSeq_get_reference(&self->expression_parameters, i);
        if (element == nullptr || DDS_String_replace(element, cursor) == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "expression parameter");
            return DDS_RETCODE_ERROR;
        }
        cursor += std::strlen(cursor) + 1;
    }
    return DDS_RETCODE_OK;
}

// On entry content_filter_topic_name is the start of one buffer of length octets, and the whole
// property is packed into it. Afterwards the names point inside that buffer, which must outlive
// them. They must not reach DDS_ContentFilterProperty_t_finalize, which frees each name as a
// string of its own.
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(
        struct DDS_ContentFilterProperty_t *self, const struct DAVEContentFilterProperty *src, DDS_Long length)
{
    const char *const kFunction = __func__;
    char *const buffer = self->content_filter_topic_name;
    if (buffer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "NULL content filter topic name");
        return DDS_RETCODE_ERROR;
    }
    // Each name with its terminator, one after the other; nothing is written past the buffer.
    int64_t remaining = length;
    char *cursor = buffer;
    for (const NamePair &name : kNames) {
        const char *text = orEmpty(src->*name.core);
        const size_t size = std::strlen(text) + 1;
        // Signed, so a text that does not fit shows as a negative value before it is copied. The
        // names "T", "R", "F" and "x" take 2 octets each, so a length of 14 leaves 6 for the
        // parameters.
        remaining -= static_cast<int64_t>(size);
        if (remaining < 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_OUT_OF_RESOURCES_s, "content filter property");
            return DDS_RETCODE_ERROR;
        }
        std::memcpy(cursor, text, size);
        self->*name.property = cursor;
        cursor += size;
    }
    const DDS_Long count = src->parameterCount > 0 ? src->parameterCount : 0;
    if (remaining != 0 && src->parameters != nullptr) {
        std::memcpy(cursor, src->parameters, static_cast<size_t>(remaining));
    }
    // When remaining is 0 a count above 0 fails, as an empty range holds no terminator.
    return setParameters(&self->expression_parameters, count, cursor, static_cast<size_t>(remaining), kFunction);
}

}
