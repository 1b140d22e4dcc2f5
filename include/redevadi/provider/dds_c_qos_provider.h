/* QoS provider: the tree of XML QoS libraries and profiles of a process, loaded from the
 * profile sources in a fixed order, with a default library and a default profile. */
#ifndef redevadi_domain_dds_c_qos_provider_h
#define redevadi_domain_dds_c_qos_provider_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/qos/dds_c_qos_entity_name.h"

typedef struct DDS_QosProvider DDS_QosProvider;
struct VOXCdrTypeCode;
struct DDS_DomainParticipantQos;

DDS_EXTERN_C_BEGIN

/* A provider that looks for profiles where the policy says; nothing is read before the first
 * operation that needs the profiles. NULL on failure. */
DDSCDllExport DDS_QosProvider *DDS_QosProvider_new(const struct DDS_ProfileQosPolicy *profile);
DDSCDllExport void DDS_QosProvider_delete(DDS_QosProvider *self);

/* Loads the profiles when they are not loaded (reload FALSE) or reads every source again
 * (reload TRUE). A source that fails leaves the profiles loaded before in place. */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_load_profilesI(DDS_QosProvider *self, DDS_Boolean reload);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_finalize_profilesI(DDS_QosProvider *self);
DDSCDllExport DDS_Boolean DDS_QosProvider_are_profiles_loaded(DDS_QosProvider *self);

DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_set_default_library(DDS_QosProvider *self, const char *library_name);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_set_default_profile(DDS_QosProvider *self, const char *library_name,
                                                                   const char *profile_name);
DDSCDllExport const char *DDS_QosProvider_get_default_library(DDS_QosProvider *self);
DDSCDllExport const char *DDS_QosProvider_get_default_profile(DDS_QosProvider *self);
/* The participant QoS of the loaded documents' default QoS element (a profile's resolved
 * participant QoS, or a participant QoS element's own); NULL when nothing is loaded, there is no
 * default element or it gives no participant QoS. The record belongs to the loaded documents: it
 * stays valid until they are unloaded or reloaded, and is copied, not changed, by callers. */
DDSCDllExport const struct DDS_DomainParticipantQos *DDS_QosProvider_get_default_participant_qos(
        DDS_QosProvider *self);
DDSCDllExport const char *DDS_QosProvider_get_default_profile_library(DDS_QosProvider *self);

DDSCDllExport struct DDS_ProfileQosPolicy *DDS_QosProvider_get_profile_qos(DDS_QosProvider *self,
                                                                          struct DDS_ProfileQosPolicy *out);
DDSCDllExport struct DDS_ProfileQosPolicy *DDS_QosProvider_set_profile_qos(DDS_QosProvider *self,
                                                                          const struct DDS_ProfileQosPolicy *policy);

/* Catalogue: names of the QoS libraries (type libraries) of the loaded documents, and of the
 * profiles of one library (NULL: the library of the default profile), in document order. */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_qos_profile_libraries(DDS_QosProvider *self,
                                                                         struct DDS_StringSeq *library_names);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_qos_profiles(DDS_QosProvider *self,
                                                                struct DDS_StringSeq *profile_names,
                                                                const char *library_name);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_type_libraries(DDS_QosProvider *self,
                                                                  struct DDS_StringSeq *library_names);

/* The TypeCode of the type named type_name in the type library (types or type_library element)
 * library_name (NULL: the default library). It belongs to the loaded tree: valid until the
 * profiles are unloaded or reloaded. NULL when there is none. */
DDSCDllExport struct VOXCdrTypeCode *DDS_QosProvider_get_typecode_from_type_library(DDS_QosProvider *self,
                                                                                    const char *library_name,
                                                                                    const char *type_name);

/* The participant QoS of a profile (or of a participant_qos element) into qos, an initialized
 * record. NULL names take the default profile (and its library) and the default library. A name
 * that designates nothing gives DDS_RETCODE_ERROR and leaves qos unchanged; an element of another
 * kind, or a profile without participant QoS, gives the built-in default. */
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_participant_qos_from_profile(DDS_QosProvider *self,
                                                                              struct DDS_DomainParticipantQos *qos,
                                                                              const char *library_name,
                                                                              const char *profile_name);

/* The QoS of one entity kind from a profile, into an initialized record; the same rules as the
 * participant getter. topic_name (NULL: none) picks the profile's elements whose topic filter
 * matches it. */
struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_topic_qos_from_profile(DDS_QosProvider *self,
                                                                          struct DDS_TopicQos *qos,
                                                                          const char *library_name,
                                                                          const char *profile_name,
                                                                          const char *topic_name);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_publisher_qos_from_profile(DDS_QosProvider *self,
                                                                              struct DDS_PublisherQos *qos,
                                                                              const char *library_name,
                                                                              const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_subscriber_qos_from_profile(DDS_QosProvider *self,
                                                                               struct DDS_SubscriberQos *qos,
                                                                               const char *library_name,
                                                                               const char *profile_name);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_datawriter_qos_from_profile(DDS_QosProvider *self,
                                                                               struct DDS_DataWriterQos *qos,
                                                                               const char *library_name,
                                                                               const char *profile_name,
                                                                               const char *topic_name);
DDSCDllExport DDS_ReturnCode_t DDS_QosProvider_get_datareader_qos_from_profile(DDS_QosProvider *self,
                                                                               struct DDS_DataReaderQos *qos,
                                                                               const char *library_name,
                                                                               const char *profile_name,
                                                                               const char *topic_name);

DDS_EXTERN_C_END

#endif
