// The text forms shared by the entity QoS records (topic, publisher, subscriber, writer, reader):
// the XML element a record saves into, rendered into a caller's buffer, against a default record,
// printed and logged. Each record supplies a traits type:
//
//   struct Traits {
//       using Qos = DDS_XxxQos;
//       static constexpr DDS_UnsignedLong kSubmodule;         // log submodule of the record
//       static constexpr const char *kElement;                // "xxx_qos"
//       static constexpr const char *kTypeName;               // "DDS_XxxQos"
//       static constexpr const char *kSaveFailure;            // "Failed to save ..."
//       static constexpr const char *kStringFailure;          // "Failed to obtain string for ..."
//       static constexpr const char *kDefaultName;            // "DDS_XxxQos defaultQos"
//       static const void *printAll();                        // the print-all sentinel
//       static DDS_ReturnCode_t initialize(Qos *);
//       static DDS_ReturnCode_t finalize(Qos *);
//       static DDS_Boolean equalsQuiet(const Qos *, const Qos *);
//       static void saveMembers(const Qos *self, const Qos *base, const DDS_QosPrintFormat *, VOXXMLSaveContext *);
//       static const DDS_EntityNameQosPolicy *name(const Qos *); // nullptr: no name in the header
//   };
#ifndef redevadi_domain_dds_c_entity_qos_text_hpp
#define redevadi_domain_dds_c_entity_qos_text_hpp

#include <cstddef>
#include <cstring>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"
#include "redevadi/qos/dds_c_qos_policy.h"
#include "xml/xml_save_context.h"

namespace redevadi::entity_qos {

// The member of `base` at the place of `member` inside `self`, or nullptr without a base.
template <typename Qos, typename Policy>
const Policy *baseOf(const Qos *self, const Qos *base, const Policy *member)
{
    if (base == nullptr) {
        return nullptr;
    }
    const auto offset = reinterpret_cast<const char *>(member) - reinterpret_cast<const char *>(self);
    return reinterpret_cast<const Policy *>(reinterpret_cast<const char *>(base) + offset);
}

// Prints "<function>: <policy> unequal" whatever the log masks say.
inline void reportUnequal(const char *function, const char *policy)
{
    VOXLogParamString_printWithParams(0, VOX_LOG_BIT_EXCEPTION, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, function,
                                      "%s: %s unequal\n", function, policy);
}

// The record as an element (inside a whole document when the format asks for one).
template <typename Traits>
void save(const typename Traits::Qos *self, const typename Traits::Qos *base, const char *name,
          VOXXMLSaveContext *context, const DDS_QosPrintFormat *format)
{
    if (context == nullptr || context->error != 0 || self == nullptr || format == nullptr) {
        return;
    }
    if (base == Traits::printAll()) {
        base = nullptr;
    }
    if (format->is_standalone) {
        DDS_XMLHelper_save_xmlHeader(context);
        DDS_XMLHelper_save_ddsHeader(context);
        DDS_XMLHelper_save_tag_parameterized(DDS_XML_TAG_OPEN_BLOCK, context, "%s name=\"%s\"", "qos_library",
                                             "QosLibrary");
        DDS_XMLHelper_save_tag_parameterized(DDS_XML_TAG_OPEN_BLOCK, context, "%s name=\"%s\"", "qos_profile",
                                             "QosProfile");
    }
    if (name != nullptr) {
        DDS_XMLHelper_save_tag_parameterized(DDS_XML_TAG_OPEN_BLOCK, context, "%s name=\"%s\"", Traits::kElement,
                                             name);
    } else {
        DDS_XMLHelper_save_tag(Traits::kElement, DDS_XML_TAG_OPEN_BLOCK, context);
    }
    if (base == nullptr || !Traits::equalsQuiet(self, base)) {
        Traits::saveMembers(self, base, format, context);
    }
    DDS_XMLHelper_save_tag(Traits::kElement, DDS_XML_TAG_CLOSE_BLOCK, context);
    if (format->is_standalone) {
        DDS_XMLHelper_save_tag("qos_profile", DDS_XML_TAG_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_tag("qos_library", DDS_XML_TAG_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_ddsFooter(context);
        // The XML declaration raised the depth; the document ends back where it started.
        --context->depth;
    }
}

template <typename Traits>
DDS_ReturnCode_t toStringWithParams(const char *function, const typename Traits::Qos *self, char *buffer,
                                    DDS_UnsignedLong *size, const typename Traits::Qos *base,
                                    const DDS_QosPrintFormat *format)
{
    const char *missing = self == nullptr     ? "self"
                          : size == nullptr   ? "string_size"
                          : format == nullptr ? "format"
                          : base == nullptr   ? "base"
                                              : nullptr;
    if (missing != nullptr) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXXMLSaveContext context = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    if (!DDS_QosPolicy_setupVoxXmlSaveContext(&context, buffer, *size, format)) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, "saveContext");
        return DDS_RETCODE_ERROR;
    }
    save<Traits>(self, base == Traits::printAll() ? nullptr : base, nullptr, &context, format);

    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (context.error != 0) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, VOX_LOG_ANY_FAILURE_s, Traits::kSaveFailure);
        result = DDS_RETCODE_ERROR;
    } else if (buffer == nullptr) {
        *size = context.outputStringLength + 1;
    } else if (context.outputStringLength >= *size) {
        // The terminator needs one byte more than the text.
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_BUFFER_TOO_SMALL_d,
                            static_cast<int>(context.outputStringLength));
        *size = context.outputStringLength + 1;
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    VOXXMLSaveContext_finalize(&context);
    return result;
}

// The members that differ from a freshly initialized record, as a bare element.
template <typename Traits>
DDS_ReturnCode_t toString(const char *function, const typename Traits::Qos *self, char *buffer, DDS_UnsignedLong *size)
{
    if (self == nullptr || size == nullptr) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "string_size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    typename Traits::Qos initial;
    const DDS_ReturnCode_t initialized = Traits::initialize(&initial);
    if (initialized != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_INITIALIZE_FAILURE_s, Traits::kDefaultName);
        return initialized;
    }
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    const DDS_ReturnCode_t result = toStringWithParams<Traits>(function, self, buffer, size, &initial, &format);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, VOX_LOG_ANY_FAILURE_s, Traits::kStringFailure);
    }
    Traits::finalize(&initial);
    return result;
}

// The to_string text written to the log's plain output. A refused print is reported; the
// record's result then is DDS_RETCODE_ERROR.
template <typename Traits>
DDS_ReturnCode_t print(const char *function, const typename Traits::Qos *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong size = 0;
    DDS_ReturnCode_t result = toString<Traits>(function, self, nullptr, &size);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_TO_STRING_ERROR_s, Traits::kTypeName);
        return result;
    }
    char *text = DDS_String_alloc(size);
    if (text == nullptr) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "string");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    result = toString<Traits>(function, self, text, &size);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_TO_STRING_ERROR_s, Traits::kTypeName);
    } else if (size != 0 &&
               !VOXLogString_printWithParams(0, VOX_LOG_BIT_LOCAL, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, function,
                                             text, std::strlen(text))) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, VOX_LOG_ANY_FAILURE_s, "Couldn't print string to stdout");
        result = DDS_RETCODE_ERROR;
    }
    DDS_String_free(text);
    return result;
}

// With local-status logging of the record's submodule on: a header (naming the entity when the
// record has a name) and the print.
template <typename Traits>
DDS_ReturnCode_t log(const char *function, const typename Traits::Qos *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, Traits::kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDSLog_enabled(VOX_LOG_BIT_LOCAL, Traits::kSubmodule)) {
        return DDS_RETCODE_OK;
    }
    const DDS_EntityNameQosPolicy *entityName = Traits::name(self);
    if (entityName != nullptr && (entityName->name != nullptr || entityName->role_name != nullptr)) {
        DDSLog_messageFor(function, VOX_LOG_BIT_LOCAL, Traits::kSubmodule, DDS_LOG_QOS_HEADER_ss,
                          entityName->name != nullptr ? entityName->name : "<unset>",
                          entityName->role_name != nullptr ? entityName->role_name : "<unset>");
    } else {
        DDSLog_messageFor(function, VOX_LOG_BIT_LOCAL, Traits::kSubmodule, DDS_LOG_QOS_HEADER);
    }
    return print<Traits>(function, self);
}

}  // namespace redevadi::entity_qos

#endif
