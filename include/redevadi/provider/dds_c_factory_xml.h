/* The participant factory's XML surface: the QoS provider's catalogue at the factory (libraries,
 * profiles, type libraries and their TypeCodes), XML elements added to, removed from and saved out
 * of the loaded profiles at run time, and the participant-factory QoS of a profile. */
#ifndef redevadi_dds_c_factory_xml_h
#define redevadi_dds_c_factory_xml_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/domain/dds_c_domain_participant_factory_qos.h"
#include "redevadi/provider/dds_c_qos_provider.h"

struct VOXCdrTypeCode;
struct VOXXMLSaveContext;

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_participant_factory_qos_from_profile(
        DDS_QosProvider *self, struct DDS_DomainParticipantFactoryQos *qos, const char *library_name,
        const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_factory_qos_from_profile(
        DDS_DomainParticipantFactory *self, struct DDS_DomainParticipantFactoryQos *qos, const char *library_name,
        const char *profile_name);

/* Names of the QoS libraries, of the profiles of a library (NULL: the default profile's library)
 * and of the type libraries, in document order. */
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos_profile_libraries(
        DDS_DomainParticipantFactory *self, struct DDS_StringSeq *library_names);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos_profiles(DDS_DomainParticipantFactory *self,
                                                                            struct DDS_StringSeq *profile_names,
                                                                            const char *library_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_get_type_libraries(DDS_DomainParticipantFactory *self,
                                                                              struct DDS_StringSeq *library_names);
/* The TypeCode of a type of a type library (NULL: the default library), or of the first type
 * library of the configuration; it belongs to the loaded profiles. */
DDSCDllExport struct VOXCdrTypeCode *DDS_DomainParticipantFactory_get_typecode_from_type_library(
        DDS_DomainParticipantFactory *self, const char *library_name, const char *type_name);
DDSCDllExport struct VOXCdrTypeCode *DDS_DomainParticipantFactory_get_typecode_from_config(
        DDS_DomainParticipantFactory *self, const char *type_name);

/* Elements at run time. A parent name "" (or "::") is the root, "types" the first types element.
 * element_name receives the added element's full name (it belongs to the tree). */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_xml_element(DDS_QosProvider *self, const char **element_name,
                                                                const char *parent_name, const char *xml_text);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_unload_xml_element(DDS_QosProvider *self, const char *element_name);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_save_xml_element(DDS_QosProvider *self,
                                                                struct VOXXMLSaveContext *context,
                                                                const char *element_name);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_save_xml_element_children(DDS_QosProvider *self,
                                                                         struct VOXXMLSaveContext *context,
                                                                         const char *element_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_load_xml_element(DDS_DomainParticipantFactory *self,
                                                                             const char **element_name,
                                                                             const char *parent_name,
                                                                             const char *xml_text);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_unload_xml_element(DDS_DomainParticipantFactory *self,
                                                                               const char *element_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_save_xml_element(DDS_DomainParticipantFactory *self,
                                                                             struct VOXXMLSaveContext *context,
                                                                             const char *element_name);
DDSCDllExport DDS_ReturnCode_t DDS_DomainParticipantFactory_save_xml_element_children(
        DDS_DomainParticipantFactory *self, struct VOXXMLSaveContext *context, const char *element_name);

DDS_EXTERN_C_END

#endif
