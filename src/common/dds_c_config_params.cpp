/*
 * Manages the life of a DDS_DomainParticipantConfigParams_t, a domain id plus strings that start
 * out as marker texts. A table of member pointers names the strings, so finalizing, copying and
 * comparing walk the same list and hand each string to a per-member helper. The struct owns its
 * strings as heap copies, except that a member may also hold one of the two exported marker
 * pointers, which the helpers recognise by address and do not free.
 */
#include "redevadi/common/dds_c_config_params.h"

#include <cstring>

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"

namespace {

const char kEntityNameUseXmlConfig[] = "com.vox.dds.domain.entity_name_use_xml_config";
const char kQosElementNameUseXmlConfig[] = "com.vox.dds.domain.qos_element_name_use_xml_config";

// Compares addresses, not text: a match means the member holds an exported constant itself, as in
// a struct assigned from DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT. A heap copy with the same
// characters, such as initialize makes, is no sentinel and is freed like other strings.
bool isSentinel(const char *text)
{
    return text == DDS_ENTITY_NAME_USE_XML_CONFIG || text == DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG;
}

struct NameField {
    char *DDS_DomainParticipantConfigParams_t::*member;
    const char *name;
};

// A new string member has to be added here, or finalize, copy and equals will pass over it;
// initialize also needs a line for its default.
const NameField kNameFields[] = {
    {&DDS_DomainParticipantConfigParams_t::participant_name, "participant_name"},
    {&DDS_DomainParticipantConfigParams_t::participant_qos_library_name, "participant_qos_library_name"},
    {&DDS_DomainParticipantConfigParams_t::participant_qos_profile_name, "participant_qos_profile_name"},
    {&DDS_DomainParticipantConfigParams_t::domain_entity_qos_library_name, "domain_entity_qos_library_name"},
    {&DDS_DomainParticipantConfigParams_t::domain_entity_qos_profile_name, "domain_entity_qos_profile_name"},
};

}  // namespace

extern "C" {

const DDS_Long DDS_DOMAIN_ID_USE_XML_CONFIG = -1;
const char *const DDS_ENTITY_NAME_USE_XML_CONFIG = kEntityNameUseXmlConfig;
const char *const DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG = kQosElementNameUseXmlConfig;
// Holds the static arrays themselves, so a struct assigned from it owns no string. The const_cast
// just fits the member type; nothing may write through or free these pointers.
const struct DDS_DomainParticipantConfigParams_t DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT = {
    -1,
    const_cast<char *>(kEntityNameUseXmlConfig),
    const_cast<char *>(kQosElementNameUseXmlConfig),
    const_cast<char *>(kQosElementNameUseXmlConfig),
    const_cast<char *>(kQosElementNameUseXmlConfig),
    const_cast<char *>(kQosElementNameUseXmlConfig),
};

DDSCDllExport void DDS_DomainParticipantConfigParams_t_initialize(struct DDS_DomainParticipantConfigParams_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    self->domain_id = DDS_DOMAIN_ID_USE_XML_CONFIG;
    // Old pointers are overwritten, not freed, so a struct already in use has to be finalized
    // before it is initialized again.
    for (const NameField &field : kNameFields) {
        self->*field.member = nullptr;
    }
    self->participant_name = DDS_String_dup(kEntityNameUseXmlConfig);
    self->participant_qos_library_name = DDS_String_dup(kQosElementNameUseXmlConfig);
    self->participant_qos_profile_name = DDS_String_dup(kQosElementNameUseXmlConfig);
    self->domain_entity_qos_library_name = DDS_String_dup(kQosElementNameUseXmlConfig);
    self->domain_entity_qos_profile_name = DDS_String_dup(kQosElementNameUseXmlConfig);
}

DDSCDllExport void DDS_DomainParticipantConfigParams_t_finalize(struct DDS_DomainParticipantConfigParams_t *self)
{
    if (self == nullptr) {
        return;
    }
    for (const NameField &field : kNameFields) {
        DDS_DomainParticipantConfigParams_t_finalizeStringMember(&(self->*field.member));
    }
}

DDSCDllExport struct DDS_DomainParticipantConfigParams_t *DDS_DomainParticipantConfigParams_t_copy(
        struct DDS_DomainParticipantConfigParams_t *self, const struct DDS_DomainParticipantConfigParams_t *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    // Copying onto itself is refused because copyStringMember changes the destination while it
    // still needs the source text.
    if (self == src) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         "self and src cannot be the same pointer");
        return nullptr;
    }
    self->domain_id = src->domain_id;
    for (const NameField &field : kNameFields) {
        if (!DDS_DomainParticipantConfigParams_t_copyStringMember(&(self->*field.member), src->*field.member)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, field.name);
        }
    }
    return self;
}

DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigParams_t_equals(
        const struct DDS_DomainParticipantConfigParams_t *left, const struct DDS_DomainParticipantConfigParams_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (left->domain_id != right->domain_id) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const NameField &field : kNameFields) {
        if (!DDS_DomainParticipantConfigParams_t_stringMemberEquals(left->*field.member, right->*field.member)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Compares text, so a marker pointer equals a heap copy of it, and a struct set from the defaults
// equals a freshly initialized one. A null string differs from an empty one.
DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigParams_t_stringMemberEquals(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return std::strcmp(left, right) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigParams_t_copyStringMember(char **member, const char *text)
{
    // Dropped first because DDS_String_free and DDS_String_replace below would otherwise act on
    // static storage. A non-null source text, sentinel or not, ends up as the member's own copy.
    if (isSentinel(*member)) {
        *member = nullptr;  // never freed or reallocated
    }
    if (text == nullptr) {
        DDS_String_free(*member);
        *member = nullptr;
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_String_replace(member, text) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDSCDllExport void DDS_DomainParticipantConfigParams_t_finalizeStringMember(char **member)
{
    if (*member == nullptr || isSentinel(*member)) {
        return;
    }
    // Clearing the member after the free lets finalize run twice on the same struct.
    DDS_String_free(*member);
    *member = nullptr;
}

}
