/* Parameters of creating entities from an XML application configuration: a domain id and five
 * names, each of which may be a sentinel that asks for the configuration's own value. The
 * sentinel pointers are never freed; a name field holds NULL, an owned string or a sentinel. */
#ifndef redevadi_dds_c_config_params_h
#define redevadi_dds_c_config_params_h

#include "redevadi/common/dds_c_basic_types.h"

struct DDS_DomainParticipantConfigParams_t {
    DDS_Long domain_id;
    char *participant_name;
    char *participant_qos_library_name;
    char *participant_qos_profile_name;
    char *domain_entity_qos_library_name;
    char *domain_entity_qos_profile_name;
};
typedef struct DDS_DomainParticipantConfigParams_t DDS_DomainParticipantConfigParams_t;

DDS_EXTERN_C_BEGIN

/* -1: the domain id of the XML configuration. */
extern DDSCDllVariable const DDS_Long DDS_DOMAIN_ID_USE_XML_CONFIG;
/* "com.vox.dds.domain.entity_name_use_xml_config" */
extern DDSCDllVariable const char *const DDS_ENTITY_NAME_USE_XML_CONFIG;
/* "com.vox.dds.domain.qos_element_name_use_xml_config" */
extern DDSCDllVariable const char *const DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG;
/* Domain id -1 and the sentinel pointers. */
extern DDSCDllVariable const struct DDS_DomainParticipantConfigParams_t DDS_PARTICIPANT_CONFIG_PARAMS_DEFAULT;

/* Domain id -1 and owned copies of the sentinel texts; whatever the fields held is dropped. */
DDSCDllExport void DDS_DomainParticipantConfigParams_t_initialize(struct DDS_DomainParticipantConfigParams_t *self);
DDSCDllExport void DDS_DomainParticipantConfigParams_t_finalize(struct DDS_DomainParticipantConfigParams_t *self);
DDSCDllExport struct DDS_DomainParticipantConfigParams_t *DDS_DomainParticipantConfigParams_t_copy(
        struct DDS_DomainParticipantConfigParams_t *self, const struct DDS_DomainParticipantConfigParams_t *src);
DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigParams_t_equals(
        const struct DDS_DomainParticipantConfigParams_t *left, const struct DDS_DomainParticipantConfigParams_t *right);
/* Both NULL, or both set with equal text (a sentinel equals a copy of its text). */
DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigParams_t_stringMemberEquals(const char *left, const char *right);
/* Replaces a name field's text (a sentinel pointer in the field is dropped, not freed). */
DDSCDllExport DDS_Boolean DDS_DomainParticipantConfigParams_t_copyStringMember(char **member, const char *text);
/* Frees an owned name (NULL and the sentinels stay). */
DDSCDllExport void DDS_DomainParticipantConfigParams_t_finalizeStringMember(char **member);

DDS_EXTERN_C_END

#endif
