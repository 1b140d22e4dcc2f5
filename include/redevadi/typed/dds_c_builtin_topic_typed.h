/* Type supports and typed readers of the builtin discovery topics, and the builtin subscriber.
 *
 * Every participant keeps a builtin subscriber (DDS_DomainParticipant_get_builtin_subscriber) whose
 * readers of "DCPSParticipant", "DCPSPublication" and "DCPSSubscription" receive one sample per
 * discovered remote entity, keyed by its GUID (DDS_BuiltinTopicKey_t): a new or changed entity is a
 * new ALIVE sample, one that left becomes NOT_ALIVE_DISPOSED, one whose lease ran out (or whose
 * participant went) NOT_ALIVE_NO_WRITERS. The "DCPSTopic" reader exists but receives nothing. */
#ifndef redevadi_typed_dds_c_builtin_topic_typed_h
#define redevadi_typed_dds_c_builtin_topic_typed_h

#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/domain/dds_c_builtin_subscriber.h"
#include "redevadi/typed/dds_c_typed_reader.h"

DDS_EXTERN_C_BEGIN

struct DDS_PrintFormatProperty;

/* ---- Type supports --------------------------------------------------------------------------------- */

/* get_type_name reads the type's exported name variable (DDS_PARTICIPANT_TYPE_NAME and the others) at
 * each call. The types have no type code and no serialized form: get_typecode gives NULL and the
 * CDR-buffer and text conversions DDS_RETCODE_UNSUPPORTED, touching nothing. The flags and
 * parameters of the _ex and _w_params forms reach the record's operations, which ignore them. */
#define DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DECLARE(TS, SAMPLE)                                                  \
    DDSCDllExport DDS_ReturnCode_t TS##_register_type(DDS_DomainParticipant *participant, const char *type_name); \
    DDSCDllExport DDS_ReturnCode_t TS##_unregister_type(DDS_DomainParticipant *participant, const char *type_name); \
    DDSCDllExport void TS##_finalize(void);                                                                 \
    DDSCDllExport const char *TS##_get_type_name(void);                                                     \
    DDSCDllExport SAMPLE *TS##_create_data(void);                                                           \
    DDSCDllExport SAMPLE *TS##_create_data_ex(DDS_Boolean allocate_pointers);                               \
    DDSCDllExport SAMPLE *TS##_create_data_w_params(const struct DDS_TypeAllocationParams_t *params);       \
    DDSCDllExport DDS_ReturnCode_t TS##_delete_data(SAMPLE *sample);                                        \
    DDSCDllExport DDS_ReturnCode_t TS##_delete_data_ex(SAMPLE *sample, DDS_Boolean delete_pointers);        \
    DDSCDllExport DDS_ReturnCode_t TS##_delete_data_w_params(SAMPLE *sample,                                \
                                                             const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport DDS_ReturnCode_t TS##_copy_data(SAMPLE *dst, const SAMPLE *src);                          \
    DDSCDllExport void TS##_print_data(const SAMPLE *sample);                                               \
    DDSCDllExport DDS_ReturnCode_t TS##_initialize_data(SAMPLE *sample);                                    \
    DDSCDllExport DDS_ReturnCode_t TS##_initialize_data_ex(SAMPLE *sample, DDS_Boolean allocate_pointers);  \
    DDSCDllExport DDS_ReturnCode_t TS##_initialize_data_w_params(SAMPLE *sample,                            \
                                                                 const struct DDS_TypeAllocationParams_t *params); \
    DDSCDllExport DDS_ReturnCode_t TS##_finalize_data(SAMPLE *sample);                                      \
    DDSCDllExport DDS_ReturnCode_t TS##_finalize_data_ex(SAMPLE *sample, DDS_Boolean delete_pointers);      \
    DDSCDllExport DDS_ReturnCode_t TS##_finalize_data_w_params(SAMPLE *sample,                              \
                                                               const struct DDS_TypeDeallocationParams_t *params); \
    DDSCDllExport DDS_TypeCode *TS##_get_typecode(void);                                                    \
    DDSCDllExport DDS_ReturnCode_t TS##_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, \
                                                                     const SAMPLE *sample);                 \
    DDSCDllExport DDS_ReturnCode_t TS##_serialize_data_to_cdr_buffer_ex(                                    \
            char *buffer, DDS_UnsignedLong *length, const SAMPLE *sample, DDS_Short representation); \
    DDSCDllExport DDS_ReturnCode_t TS##_deserialize_data_from_cdr_buffer(SAMPLE *sample, const char *buffer, \
                                                                         DDS_UnsignedLong length);          \
    DDSCDllExport DDS_ReturnCode_t TS##_data_to_string(const SAMPLE *sample, char *str, DDS_UnsignedLong *str_size, \
                                                       const struct DDS_PrintFormatProperty *property);

DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DECLARE(DDS_ParticipantBuiltinTopicDataTypeSupport, DDS_ParticipantBuiltinTopicData)
DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DECLARE(DDS_TopicBuiltinTopicDataTypeSupport, DDS_TopicBuiltinTopicData)
DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DECLARE(DDS_PublicationBuiltinTopicDataTypeSupport, DDS_PublicationBuiltinTopicData)
DDS_BUILTIN_TOPIC_TYPE_SUPPORT_DECLARE(DDS_SubscriptionBuiltinTopicDataTypeSupport, DDS_SubscriptionBuiltinTopicData)

/* ---- Typed readers --------------------------------------------------------------------------------- */

DDS_TYPED_READER_DECLARE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicDataSeq,
                         DDS_ParticipantBuiltinTopicData *, DDS_ParticipantBuiltinTopicData *,
                         const DDS_ParticipantBuiltinTopicData *)
DDS_TYPED_READER_DECLARE(DDS_TopicBuiltinTopicDataDataReader, DDS_TopicBuiltinTopicDataSeq,
                         DDS_TopicBuiltinTopicData *, DDS_TopicBuiltinTopicData *, const DDS_TopicBuiltinTopicData *)
DDS_TYPED_READER_DECLARE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicDataSeq,
                         DDS_PublicationBuiltinTopicData *, DDS_PublicationBuiltinTopicData *,
                         const DDS_PublicationBuiltinTopicData *)
DDS_TYPED_READER_DECLARE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicDataSeq,
                         DDS_SubscriptionBuiltinTopicData *, DDS_SubscriptionBuiltinTopicData *,
                         const DDS_SubscriptionBuiltinTopicData *)
DDS_TYPED_READER_CONSISTENCY_DECLARE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicData)
DDS_TYPED_READER_CONSISTENCY_DECLARE(DDS_TopicBuiltinTopicDataDataReader, DDS_TopicBuiltinTopicData)
DDS_TYPED_READER_CONSISTENCY_DECLARE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicData)
DDS_TYPED_READER_CONSISTENCY_DECLARE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicData)

DDS_EXTERN_C_END

#endif
