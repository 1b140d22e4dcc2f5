/* The presentation component's QoS work beside creation: the participant QoS into the core
 * participant property, the buffers of a QoS read back from the core, the policies fixed once the
 * participant exists, the participant properties read at creation, and the log of the
 * participant's peers and locators. */
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_domain_participant_qos_translate.h"
#include "topic/dds_c_topic_impl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/dds_log.h"
#include "dave/participant/dave_participant.h"
#include "netio/netio_locator.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/qos/dds_c_property.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// This is both the default and the upper limit of the announced locator list size, so the property
// can lower the size but not raise it.
constexpr DDS_Long kLocatorListMax = 16;
// Counts characters without the terminating null, which is why the name copy in the translation
// passes kEntityNameMax + 1 (256) as the buffer size.
constexpr size_t kEntityNameMax = 255;
constexpr const char *kMaxLocatorsKey = "dds.domain_participant.max_announced_locator_list_size";
constexpr const char *kThreadTimeoutKey =
        "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout";
constexpr const char *kDirectedWriteKey = "dds.participant.directed_write_serialization_kind";
constexpr const char *kAlignmentKey = "dds.participant.use_45d_compatible_alignment_enforcement";
constexpr const char *kDiscoveryMismatchKey = "dds.participant.discovery_config.log_discovery_mismatch";

// Returns the value text of a property, or null when the QoS has no such property. The text is not
// copied: it belongs to the QoS and must not be freed or kept beyond it. The const_cast is there
// because the helper takes a non-const policy.
const char *lookup(const DDS_DomainParticipantQos &qos, const char *key)
{
    DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&qos.property), key);
    return property != nullptr ? property->value : nullptr;
}

/* Base-10 integer; text that is no number reads as 0 (as strtol gives it). */
long parseLong(const char *text, bool *number)
{
    char *end = nullptr;
    // strtol leaves errno alone on success, so a value left over from an earlier call would make a
    // good number look out of range.
    errno = 0;
    // Parsing stops at the first character that does not fit: "12x" gives 12 and counts as a
    // number, while "x12" leaves end at the start of the text and does not. A value too large for
    // long sets errno and also comes back as 0 with *number false.
    const long value = std::strtol(text, &end, 10);
    *number = end != text && errno == 0;
    return *number ? value : 0;
}

/* The thread-destruction timeout: absent or empty passes; otherwise an integer 0 to 60. The
 * caller logs a refusal (the message names the operation that refused). */
bool threadTimeoutValid(const DDS_DomainParticipantQos &qos)
{
    const char *value = lookup(qos, kThreadTimeoutKey);
    if (value == nullptr || value[0] == '\0') {
        return true;
    }
    bool number = false;
    const long parsed = parseLong(value, &number);
    // The cast folds both bounds into one comparison: -1 becomes a huge unsigned value and fails
    // the test just as 61 does, while 0 and 60 pass. Text that is no number is refused here,
    // unlike in the locator list size, where it counts as 0.
    return number && static_cast<unsigned long>(parsed) <= 60u;
}

#define LOG_THREAD_TIMEOUT_REFUSED()                                                                            \
    DDSLog_exception(kSubmodule, DDS_LOG_INCONSISTENT_PROPERTY_sss, "Domain Participant", kThreadTimeoutKey, \
                     "expected integer within [0-60] range")

bool allocName(char **slot)
{
    // A buffer already in the slot is kept and assumed to hold kEntityNameMax characters, so the
    // slot must be null or such a buffer on entry.
    if (*slot == nullptr) {
        *slot = DDS_String_alloc(kEntityNameMax);
    }
    return *slot != nullptr;
}

}  // namespace

extern "C" {

// Gives the sequences their capacity and the four name slots their buffers before values are read
// back. The name slots of both structures must hold null or a usable buffer on entry. The
// property's two buffers are released by DDS_DomainParticipantQos_finalize_presentation_qosI,
// whereas the QoS keeps its own two.
DDS_ReturnCode_t DDS_DomainParticipantQos_setup_presentation_qosI(DDS_DomainParticipantQos *qos,
                                                                   DAVEParticipantProperty *property,
                                                                   DDS_Long user_data_max_length,
                                                                   DDS_Long property_list_max_length,
                                                                   DDS_Long property_string_max_length)
{
    if (qos == nullptr || property == nullptr || user_data_max_length < 0 || property_list_max_length < 0 ||
        property_string_max_length < 0) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : property == nullptr ? "property"
                                                                                                             : "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_OctetSeq_set_maximum(&qos->user_data.value, user_data_max_length)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "user_data");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // A list already longer than the requested maximum is left as it is, and that counts as
    // success. With a maximum of 10, a list of 8 properties gets its maximum set to 10, while a
    // list of 12 is not touched.
    if (DDS_PropertySeq_get_length(&qos->property.value) <= property_list_max_length &&
        !DDS_PropertySeq_set_maximum(&qos->property.value, property_list_max_length)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "property");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // The chain stops at the first failed allocation, so the slots after it stay as they were
    // passed in.
    if (!allocName(&qos->participant_name.name) || !allocName(&qos->participant_name.role_name) ||
        !allocName(&property->participantName) || !allocName(&property->participantRoleName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "participant_name");
        // Undoes the property's part only, including a buffer that was in the slot before this
        // call. Names already allocated in the QoS stay there for the owner of the QoS to release.
        DDS_DomainParticipantQos_finalize_presentation_qosI(property);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

// Meant for a property whose names are its own buffers, as setup leaves them. Names that borrow
// from a QoS must not be passed here, because the strings of that QoS would be freed.
DDS_ReturnCode_t DDS_DomainParticipantQos_finalize_presentation_qosI(DAVEParticipantProperty *property)
{
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_String_free(property->participantName);
    DDS_String_free(property->participantRoleName);
    // With the slots back at null, a later setup allocates afresh and a later translation sees
    // that the caller gave no buffers.
    property->participantName = nullptr;
    property->participantRoleName = nullptr;
    return DDS_RETCODE_OK;
}

// Fills the core property from the QoS and returns 0 on success, 1 on failure. Without a core
// participant it starts from the property as passed in; with one it first loads the current
// property, so fields that the conversion leaves alone keep their running values. The name buffers
// and the user object layout are saved beforehand and put back afterwards, because both steps
// write to the same structure.
int DDS_DomainParticipantPresentation_translate_qos(DDS_DomainParticipantPresentation *self,
                                                    DAVEParticipantProperty *property,
                                                    const DDS_DomainParticipantQos *qos, const DDS_UnsignedLong *,
                                                    ZIZOWorker *worker)
{
    if (self == nullptr || property == nullptr || qos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : property == nullptr ? "property"
                                                                                                              : "qos");
        return 1;
    }
    /* Names the caller gave buffers for (setup) keep them; the others borrow from the QoS. */
    char *const nameBuffer = property->participantName;
    char *const roleBuffer = property->participantRoleName;
    if (self->participant != nullptr) {
        if (!DAVEParticipant_getProperty(self->participant, property, worker)) {
            DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "DAVEParticipant property");
            // The read may have replaced the pointers, so they are put back to let the caller
            // still find and free its own buffers.
            property->participantName = nameBuffer;
            property->participantRoleName = roleBuffer;
            return 1;
        }
    }
    /* The conversion logs its own failures; its result does not stop the translation. The GUID
     * prefix and the domain are the core participant's creation settings in this design (fixed
     * once it exists), so only the property's part is filled here. */
    DAVEParticipantSettings settings;
    DAVEParticipantSettings_initialize(&settings);
    DDS_UserObjectRecordSizesI sizes;
    std::memset(&sizes, 0, sizeof(sizes));
    // The other record sizes stay at zero from the memset, since only the participant's size is
    // known from the property.
    sizes.participant = property->participantUserObjectSize;
    // Taken after the property was loaded and before the conversion, so these are the values of
    // the running participant when there is one.
    const int32_t userObjectSize = property->participantUserObjectSize;
    const int32_t userObjectAlignment = property->participantUserObjectAlignment;
    (void) DDS_DomainParticipantQos_to_participant_property(qos, property, &settings, &sizes);
    if (self->participant != nullptr) {
        /* The record storage of a running participant stays what it was made with. */
        property->participantUserObjectSize = userObjectSize;
        property->participantUserObjectAlignment = userObjectAlignment;
    }
    const char *names[2] = {qos->participant_name.name, qos->participant_name.role_name};
    char *buffers[2] = {nameBuffer, roleBuffer};
    char **slots[2] = {&property->participantName, &property->participantRoleName};
    for (int i = 0; i < 2; ++i) {
        if (buffers[i] != nullptr) {
            // A name longer than 255 characters is cut, and a missing name becomes the empty
            // string, so no old text survives in the buffer. Pointing the slot back at the buffer
            // replaces whatever pointer the load or the conversion left there.
            std::snprintf(buffers[i], kEntityNameMax + 1, "%s", names[i] != nullptr ? names[i] : "");
            *slots[i] = buffers[i];
        }
    }
    if (std::strlen(self->thread_participant_id) >= sizeof(self->thread_participant_id)) {
        DDSLog_exception(kSubmodule, VOX_LOG_INSUFFICIENT_SPACE_FAILURE_dd, 6,
                         static_cast<int>(std::strlen(self->thread_participant_id)));
        return 1;
    }
    // Checked after the property has been filled, so a refusal leaves the new values in it and the
    // caller must go by the return value.
    if (!threadTimeoutValid(*qos)) {
        LOG_THREAD_TIMEOUT_REFUSED();
        return 1;
    }
    return 0;
}

// Copies the policies into the presentation one by one and returns 0, or 1 at the first copy that
// fails. There is no rollback: if the discovery copy fails, the unicast and multicast mapping
// copies already hold the new values.
int DDS_DomainParticipantPresentation_cache_irreversible_qos(DDS_DomainParticipantPresentation *self,
                                                             const DDS_DomainParticipantQos *qos)
{
    if (DDS_TransportUnicastQosPolicy_copy(&self->default_unicast, &qos->default_unicast) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "default_unicast");
        return 1;
    }
    if (DDS_TransportMulticastMappingQosPolicy_copy(&self->multicast_mapping, &qos->multicast_mapping) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "multicast_mapping");
        return 1;
    }
    if (DDS_DiscoveryQosPolicy_copy(&self->discovery, &qos->discovery) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "discovery");
        return 1;
    }
    self->rtps_well_known_ports = qos->wire_protocol.rtps_well_known_ports;
    self->rtps_reserved_port_mask = qos->wire_protocol.rtps_reserved_port_mask;
    return 0;
}

// Validates the properties and stores one of them, the locator list size. The other checks exist
// to refuse a bad value early; their parsed results are not kept here. The first bad value ends
// the method with DDS_RETCODE_ERROR.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_read_propertiesI(DDS_DomainParticipantPresentation *self,
                                                                   const DDS_DomainParticipantQos *qos)
{
    static const char *const kOperation = "DDS_DomainParticipantPresentation_initialize";
    // Set before the lookup so that an absent property leaves the default of 16 in place.
    self->max_announced_locator_list_size = kLocatorListMax;
    if (const char *value = lookup(*qos, kMaxLocatorsKey)) {
        bool number = false;
        const long parsed = parseLong(value, &number);
        // Accepted values are 0 to 16: "-1" is refused here and "17" by the next test. Text that
        // is no number has been read as 0 and is stored as such.
        if (parsed < 0) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE, "%s: the value of the property '%s' is not valid\n",
                                     kOperation, kMaxLocatorsKey);
            return DDS_RETCODE_ERROR;
        }
        if (parsed > kLocatorListMax) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILURE_TEMPLATE,
                                     "%s: the value of the property '%s' cannot exceed %d\n", kOperation,
                                     kMaxLocatorsKey, static_cast<int>(kLocatorListMax));
            return DDS_RETCODE_ERROR;
        }
        self->max_announced_locator_list_size = static_cast<DDS_Long>(parsed);
    }
    if (!threadTimeoutValid(*qos)) {
        LOG_THREAD_TIMEOUT_REFUSED();
        return DDS_RETCODE_ERROR;
    }
    /* Two switches that must read as booleans when given. */
    DDS_Boolean flag = DDS_BOOLEAN_FALSE;
    // The flag only receives the result of the conversion, and the return code is what counts. The
    // same variable serves both switches.
    if (const char *value = lookup(*qos, kAlignmentKey)) {
        if (DDSPropertyQosPolicy_propertyValueToBoolean(value, &flag) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, VOX_LOG_INVALID_s, kAlignmentKey);
            return DDS_RETCODE_ERROR;
        }
    }
    if (const char *value = lookup(*qos, kDiscoveryMismatchKey)) {
        if (DDSPropertyQosPolicy_propertyValueToBoolean(value, &flag) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CONVERT_TEMPLATE,
                                     "expected boolean value for property %s, got %s\n", kDiscoveryMismatchKey,
                                     value);
            return DDS_RETCODE_ERROR;
        }
    }
    if (const char *value = lookup(*qos, kDirectedWriteKey)) {
        bool number = false;
        const long parsed = parseLong(value, &number);
        // Only a real number outside 0 to 2 is refused: "3" and "-1" fail, while text that strtol
        // cannot read passes this check.
        if (number && (parsed < 0 || parsed > 2)) {
            char text[100];
            // The fixed words and the key take 90 of the 99 usable characters, so a number of more
            // than 9 characters cuts the end of the message instead of overrunning the buffer.
            std::snprintf(text, sizeof(text), "%s has the value %ld but can only be (0, 1, 2)", kDirectedWriteKey,
                          parsed);
            DDSLog_exception(kSubmodule, VOX_LOG_INVALID_s, text);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// Joins the locators with commas, without a trailing one. If the text and its terminating null do
// not fit, the result is false and the buffer is left unwritten. An empty list succeeds with an
// empty string.
DDS_Boolean DDS_DomainParticipantPresentation_locators_to_stringI(const DAVELocatorQosPolicy *list, char *buffer,
                                                                  size_t size)
{
    std::string text;
    // Clamped to the range 0 to DAVE_LOCATOR_LIST_MAX, so a count out of range cannot lead the
    // loop past the array.
    const int32_t count = list->count < 0 ? 0 : (list->count > DAVE_LOCATOR_LIST_MAX ? DAVE_LOCATOR_LIST_MAX
                                                                                      : list->count);
    for (int32_t i = 0; i < count; ++i) {
        const DAVELocator &from = list->locators[i];
        vox::netio::Locator locator;
        locator.kind = from.kind;
        locator.port = from.port;
        std::memcpy(locator.address.data(), from.address, sizeof(from.address));
        text += (i == 0 ? "" : ",") + vox::netio::locatorToString(locator);
    }
    if (text.size() + 1 > size) {
        return DDS_BOOLEAN_FALSE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DomainParticipantPresentation_log_peers_and_locators(DDS_DomainParticipantPresentation *self,
                                                                     ZIZOWorker *)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Each peer contributes at most 210 characters and a comma; a text past 1023 characters
     * logs nothing more. */
    std::string peers;
    bool fits = true;
    const DDS_Long count = DDS_StringSeq_get_length(&self->discovery.initial_peers);
    for (DDS_Long i = 0; i < count && fits; ++i) {
        const char *peer = DDS_StringSeq_get(&self->discovery.initial_peers, i);
        // A null peer adds nothing but its comma, so it shows up as an empty entry between two
        // commas.
        peers.append(peer != nullptr ? peer : "", 0, 210);
        peers += ',';
        // The trailing comma counts too. Four peers of full length make 4 * 211 = 844 characters
        // and fit; a fifth makes 1055 and ends the loop.
        fits = peers.size() <= 1023;
    }
    // Too long a peer list also skips the locator messages below, yet it is reported as success.
    if (!fits) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!peers.empty()) {
        // Removes the comma that the loop put after the last peer.
        peers.pop_back();
        DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_INITIALIZE_TEMPLATE,
                               "Participant with initial peers: %s.\n", peers.c_str());
    }
    struct Entry {
        const DAVELocatorQosPolicy *list;
        const char *format;
    };
    // The format of an entry is used directly as a log format with one string argument, so a new
    // entry needs exactly one %s.
    const Entry entries[] = {
            {&self->metatraffic_unicast_locators, "Participant with metatraffic unicast locators %s.\n"},
            {&self->metatraffic_multicast_locators, "Participant with metatraffic multicast locators %s.\n"},
            {&self->default_unicast_locators, "Participant with default unicast locators %s.\n"},
    };
    for (const Entry &entry : entries) {
        char text[1024];
        // A list whose text needs more than 1024 bytes ends the method with false, and the lists
        // after it are not logged.
        if (!DDS_DomainParticipantPresentation_locators_to_stringI(entry.list, text, sizeof(text))) {
            return DDS_BOOLEAN_FALSE;
        }
        // An empty locator list gives an empty text and produces no message.
        if (text[0] != '\0') {
            DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, kSubmodule, VOX_LOG_INITIALIZE_TEMPLATE, entry.format, text);
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_DomainParticipantPresentation_get_max_locator_list_size(const DDS_DomainParticipantPresentation *self)
{
    // The value -1 lies outside the accepted range 0 to 16, so callers can tell a missing
    // presentation from a configured size of 0.
    return self != nullptr ? self->max_announced_locator_list_size : -1;
}

DDS_Long DDS_DomainParticipant_get_max_locator_list_size(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return -1;
    }
    return DDS_DomainParticipantPresentation_get_max_locator_list_size(&self->presentation);
}

}  // extern "C"
