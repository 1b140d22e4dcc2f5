/* Saving a participant QoS as an XML "domain_participant_qos" element, whole or as its difference
 * from a base, and printing it to the log. Each member writes itself through its policy's save,
 * which leaves out a member equal to its base. */
#include "redevadi/domain/dds_c_domain_participant_qos.h"

#include <cstring>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "xml/xml_save_context.h"

namespace {

// The opening and closing tags in the save below both take this name, so they cannot drift apart
// and the element stays well formed.
constexpr const char *kElement = "domain_participant_qos";

// The member of `base` at the same place as `member` of `self`, or NULL without a base.
template <typename Policy>
const Policy *baseOf(const DDS_DomainParticipantQos *self, const DDS_DomainParticipantQos *base, const Policy *member)
{
    // Without a base, each policy save gets NULL as its own base and has nothing to leave its
    // member out against.
    if (base == nullptr) {
        return nullptr;
    }
    // The byte offset of the member inside `self` is applied to `base`: a member 48 bytes into
    // `self` is read 48 bytes into `base`. The member must therefore be part of `*self` itself.
    // The address of a copy, or of a member of another object, would give an offset that means
    // nothing in `base`.
    const auto offset = reinterpret_cast<const char *>(member) - reinterpret_cast<const char *>(self);
    return reinterpret_cast<const Policy *>(reinterpret_cast<const char *>(base) + offset);
}

// The order of the calls is the order of the elements in the output. Each call names its member
// twice, once as the value and once for baseOf, and the two must agree: with different members of
// the same policy type the code would still compile, but would compare with the wrong part of the
// base.
void saveMembers(const DDS_DomainParticipantQos *self, const DDS_DomainParticipantQos *base, DDS_Boolean printPrivate,
                 VOXXMLSaveContext *context)
{
    DDS_UserDataQosPolicy_save(&self->user_data, baseOf(self, base, &self->user_data), context);
    DDS_EntityFactoryQosPolicy_save(&self->entity_factory, baseOf(self, base, &self->entity_factory), context);
    DDS_WireProtocolQosPolicy_save(&self->wire_protocol, baseOf(self, base, &self->wire_protocol), context);
    DDS_TransportBuiltinQosPolicy_save(&self->transport_builtin, baseOf(self, base, &self->transport_builtin),
                                       context);
    DDS_TransportUnicastQosPolicy_save("default_unicast", &self->default_unicast,
                                       baseOf(self, base, &self->default_unicast), context);
    DDS_DiscoveryQosPolicy_save(&self->discovery, baseOf(self, base, &self->discovery), context);
    DDS_DomainParticipantResourceLimitsQosPolicy_save(&self->resource_limits,
                                                      baseOf(self, base, &self->resource_limits), printPrivate,
                                                      context);
    DDS_EventQosPolicy_save(&self->event, baseOf(self, base, &self->event), printPrivate, context);
    DDS_ReceiverPoolQosPolicy_save(&self->receiver_pool, baseOf(self, base, &self->receiver_pool), printPrivate,
                                   context);
    DDS_DatabaseQosPolicy_save(&self->database, baseOf(self, base, &self->database), printPrivate, context);
    DDS_DiscoveryConfigQosPolicy_save(&self->discovery_config, baseOf(self, base, &self->discovery_config),
                                      printPrivate, context);

    // Private members go into comments, and only when asked for or when they were changed.
    DDS_ExclusiveAreaQosPolicy defaultExclusiveArea;
    DDS_ExclusiveAreaQosPolicy_get_default(&defaultExclusiveArea);
    // The test is against the policy's own default, whatever `base` holds; the base only comes
    // into play inside the save. With printPrivate off, a default value is passed over here before
    // any comparison with the base.
    if (printPrivate || !DDS_ExclusiveAreaQosPolicy_equals(&self->exclusive_area, &defaultExclusiveArea)) {
        DDS_ExclusiveAreaQosPolicy_save(&self->exclusive_area, baseOf(self, base, &self->exclusive_area),
                                        DDS_BOOLEAN_TRUE, printPrivate, context);
    }

    DDS_PropertyQosPolicy_save(&self->property, baseOf(self, base, &self->property), context);
    DDS_EntityNameQosPolicy_save("participant_name", &self->participant_name,
                                 baseOf(self, base, &self->participant_name), context);
    DDS_TransportMulticastMappingQosPolicy_save(&self->multicast_mapping, baseOf(self, base, &self->multicast_mapping),
                                                context);

    DDS_ServiceQosPolicy defaultService;
    DDS_ServiceQosPolicy_get_default(&defaultService);
    // The same gate as for the exclusive area: a service policy at its default stays out of the
    // text unless private members are asked for.
    if (printPrivate || !DDS_ServiceQosPolicy_equals(&self->service, &defaultService)) {
        DDS_ServiceQosPolicy_save(&self->service, baseOf(self, base, &self->service), DDS_BOOLEAN_TRUE, context);
    }

    DDS_PartitionQosPolicy_save(&self->partition, baseOf(self, base, &self->partition), context);

    // There is no comparison with a default here, so a changed user_object alone does not bring it
    // into the text; printPrivate is the one way to see it.
    if (printPrivate) {
        DDS_UserObjectQosPolicy_save(&self->user_object, baseOf(self, base, &self->user_object), DDS_BOOLEAN_TRUE,
                                     context);
    }

    DDS_DomainParticipantProtocolQosPolicy defaultProtocol;
    DDS_DomainParticipantProtocolQosPolicy_get_default(&defaultProtocol);
    // Gated like the exclusive area and the service: written when private output is on or when the
    // value differs from the policy's default.
    if (printPrivate || !DDS_DomainParticipantProtocolQosPolicy_equals(&self->protocol, &defaultProtocol)) {
        DDS_DomainParticipantProtocolQosPolicy_save(&self->protocol, baseOf(self, base, &self->protocol),
                                                    DDS_BOOLEAN_TRUE, context);
    }

    DDS_TypeSupportQosPolicy_save(&self->type_support, baseOf(self, base, &self->type_support), context);
}

}  // namespace

extern "C" {

// The sentinel is only an address to pass as a base. The functions below compare it by pointer and
// replace it with NULL before a base is read, so what it points to does not matter.
const void *DDS_DomainParticipantQos_get_print_all_sentinelI(void)
{
    return DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL;
}

// Nothing is returned: a failure shows up in context->error, which the caller has to check after
// the call. With a NULL self, context or format nothing is written and no error is set.
void DDS_DomainParticipantQos_save(const struct DDS_DomainParticipantQos *self,
                                   const struct DDS_DomainParticipantQos *base, const char *name,
                                   struct VOXXMLSaveContext *context, const struct DDS_QosPrintFormat *format)
{
    // A context that already carries an error is left alone, so several saves can be chained on
    // one context and checked once at the end.
    if (context == nullptr || context->error != 0 || self == nullptr || format == nullptr) {
        return;
    }
    // This has to come before the comparison and before saveMembers, both of which would read the
    // sentinel as if it were a real QoS.
    if (base == DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL) {
        base = nullptr;
    }
    // A standalone document needs the element wrapped in a library and a profile. They are opened
    // outermost first, and the block at the end closes them in reverse.
    if (format->is_standalone) {
        DDS_XMLHelper_save_xmlHeader(context);
        DDS_XMLHelper_save_ddsHeader(context);
        DDS_XMLHelper_save_tag_parameterized(DDS_XML_TAG_OPEN_BLOCK, context, "%s name=\"%s\"", "qos_library",
                                             "QosLibrary");
        DDS_XMLHelper_save_tag_parameterized(DDS_XML_TAG_OPEN_BLOCK, context, "%s name=\"%s\"", "qos_profile",
                                             "QosProfile");
    }
    if (name != nullptr) {
        DDS_XMLHelper_save_tag_parameterized(DDS_XML_TAG_OPEN_BLOCK, context, "%s name=\"%s\"", kElement, name);
    } else {
        DDS_XMLHelper_save_tag(kElement, DDS_XML_TAG_OPEN_BLOCK, context);
    }
    // A QoS equal to its base still gets its opening and closing tags, just with no members
    // between them. Without a base the comparison is skipped and saveMembers runs.
    if (base == nullptr || !DDS_DomainParticipantQos_equals_w_params(self, base, DDS_BOOLEAN_FALSE)) {
        saveMembers(self, base, format->print_private, context);
    }
    DDS_XMLHelper_save_tag(kElement, DDS_XML_TAG_CLOSE_BLOCK, context);
    // This must test the same flag as the opening block, or the tags would not pair up. The
    // profile is closed before the library because it was opened inside it.
    if (format->is_standalone) {
        DDS_XMLHelper_save_tag("qos_profile", DDS_XML_TAG_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_tag("qos_library", DDS_XML_TAG_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_ddsFooter(context);
        // The XML declaration raised the depth; the document ends back where it started.
        --context->depth;
    }
}

// Works in two calls. With a NULL buffer it only reports the room needed, terminator included;
// with a buffer, `*size` is its capacity on entry. For a text of 200 characters the first call
// sets `*size` to 201. The base is mandatory: a caller who wants everything printed passes the
// sentinel, since NULL is refused.
DDS_ReturnCode_t DDS_DomainParticipantQos_to_string_w_params(const struct DDS_DomainParticipantQos *self,
                                                            char *buffer, DDS_UnsignedLong *size,
                                                            const struct DDS_DomainParticipantQos *base,
                                                            const struct DDS_QosPrintFormat *format)
{
    // The first missing argument in this order is the one reported. The buffer is not in the list
    // because a NULL buffer is a valid request for the size.
    const char *missing = self == nullptr     ? "self"
                          : size == nullptr   ? "string_size"
                          : format == nullptr ? "format"
                          : base == nullptr   ? "base"
                                              : nullptr;
    if (missing != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    VOXXMLSaveContext context = VOX_XML_SAVE_CONTEXT_INITIALIZER;
    // The early return skips the finalize at the end, which is reached only by a context whose
    // setup succeeded.
    if (!DDS_QosPolicy_setupVoxXmlSaveContext(&context, buffer, *size, format)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INITIALIZE_FAILURE_s, "saveContext");
        return DDS_RETCODE_ERROR;
    }
    // The NULL name gives a plain element without a name attribute.
    DDS_DomainParticipantQos_save(self, base == DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL ? nullptr : base, nullptr,
                                  &context, format);

    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The error is looked at first because the length of a failed save says nothing about the full
    // text; `*size` keeps its value in that case.
    if (context.error != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "Failed to save DDS_DomainParticipantQos");
        result = DDS_RETCODE_ERROR;
    } else if (buffer == nullptr) {
        *size = context.outputStringLength + 1;
    } else if (context.outputStringLength >= *size) {
        // The comparison is >= to leave room for the terminator: 200 characters do not fit a
        // buffer of 200, and `*size` becomes 201 so that the caller can retry. When the text fits,
        // `*size` still holds the capacity, not the length.
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BUFFER_TOO_SMALL_d,
                         static_cast<int>(context.outputStringLength));
        *size = context.outputStringLength + 1;
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    VOXXMLSaveContext_finalize(&context);
    return result;
}

// Follows the same two-call use of buffer and size as the _w_params function, which does the work
// here with a freshly initialized QoS as the base.
DDS_ReturnCode_t DDS_DomainParticipantQos_to_string(const struct DDS_DomainParticipantQos *self, char *buffer,
                                                   DDS_UnsignedLong *size)
{
    // Checked before the base is built, so a bad call costs no initialization and needs no
    // cleanup.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (size == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "string_size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The base is the initial value, so the text shows what the application changed (and the
    // system properties of a default QoS).
    DDS_DomainParticipantQos initial;
    const DDS_ReturnCode_t initialized = DDS_DomainParticipantQos_initialize(&initial);
    if (initialized != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INITIALIZE_FAILURE_s, "DDS_DomainParticipantQos defaultQos");
        return initialized;
    }
    // With every field zero or false, the result is the bare element: no library and profile
    // around it, and private members only where they differ from their defaults.
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    const DDS_ReturnCode_t result = DDS_DomainParticipantQos_to_string_w_params(self, buffer, size, &initial, &format);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                         "Failed to obtain string for DDS_DomainParticipantQos object");
    }
    // Reached on success and on failure alike, because the base is owned by this function and has
    // to be released either way.
    DDS_DomainParticipantQos_finalize(&initial);
    return result;
}

// Makes the text twice, first to learn its size and then to fill a buffer of that size. The QoS
// must not change in between: a longer text would be refused by the second call.
DDS_ReturnCode_t DDS_DomainParticipantQos_print(const struct DDS_DomainParticipantQos *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong size = 0;
    DDS_ReturnCode_t result = DDS_DomainParticipantQos_to_string(self, nullptr, &size);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_TO_STRING_ERROR_s, "DDS_DomainParticipantQos");
        return result;
    }
    // The size from the first pass already counts the terminator.
    char *text = DDS_String_alloc(size);
    if (text == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "string");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    result = DDS_DomainParticipantQos_to_string(self, text, &size);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_TO_STRING_ERROR_s, "DDS_DomainParticipantQos");
    } else if (size != 0 &&
               !VOXLogString_printWithParams(0, VOX_LOG_BIT_LOCAL, VOX_LOG_MODULE_DDS, __FILE__, __LINE__, __func__,
                                             text, std::strlen(text))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "Couldn't print string to stdout");
        result = DDS_RETCODE_ERROR;
    }
    // Both the failed and the successful second pass come through here, so the text is freed
    // exactly once.
    DDS_String_free(text);
    return result;
}

// A convenience for callers that have no use for a result: a NULL QoS is ignored without a
// message, and the cost of building the text is avoided when this log level is off.
void DDS_DomainParticipantQos_log(const struct DDS_DomainParticipantQos *self)
{
    if (self == nullptr || !DDSLog_enabled(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN)) {
        return;
    }
    const char *name = self->participant_name.name;
    const char *role = self->participant_name.role_name;
    // One of the two names is enough for the named header. With a name "A" and no role, the line
    // shows A and <unset>; with neither, the plain header is used.
    if (name != nullptr || role != nullptr) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_QOS_HEADER_ss,
                       name != nullptr ? name : "<unset>", role != nullptr ? role : "<unset>");
    } else {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_QOS_HEADER);
    }
    if (DDSLog_enabled(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN)) {
        // The return code is dropped because print has already logged its own failures.
        DDS_DomainParticipantQos_print(self);
    }
}

}  // extern "C"
