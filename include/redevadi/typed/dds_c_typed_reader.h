/* The typed data reader family: read and take of one data type's samples into a sequence of that
 * type, by loan (a sequence of maximum 0 that owns no buffer: the reader lends its samples until
 * return_loan) or by copy into the sequence's own elements. A typed reader pointer is the
 * DDS_DataReader pointer itself; `narrow` checks that the reader's topic carries the type.
 *
 * DDS_TYPED_READER_DECLARE(R, SEQ, NEXT, KEYHOLDER, KEY) declares the family of reader R whose
 * samples are held in SEQ, whose next-sample operations fill a NEXT, whose get_key_value fills a
 * KEYHOLDER and whose lookup_instance takes a KEY. */
#ifndef redevadi_typed_dds_c_typed_reader_h
#define redevadi_typed_dds_c_typed_reader_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_datareader_queue.h"

#define DDS_TYPED_READER_DECLARE(R, SEQ, NEXT, KEYHOLDER, KEY)                                                  \
    typedef DDS_DataReader R;                                                                                  \
    /* NULL (with a log) for a NULL reader or one whose topic has another type. */                             \
    DDSCDllExport R *R##_narrow(DDS_DataReader *reader);                                                       \
    DDSCDllExport DDS_DataReader *R##_as_datareader(R *reader);                                                \
    DDSCDllExport DDS_ReturnCode_t R##_read(R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, \
                                            DDS_Long max_samples, DDS_SampleStateMask sample_states,           \
                                            DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states); \
    DDSCDllExport DDS_ReturnCode_t R##_take(R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, \
                                            DDS_Long max_samples, DDS_SampleStateMask sample_states,           \
                                            DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states); \
    DDSCDllExport DDS_ReturnCode_t R##_read_w_condition(R *self, struct SEQ *received_data,                    \
                                                        struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples, \
                                                        DDS_ReadCondition *condition);                         \
    DDSCDllExport DDS_ReturnCode_t R##_take_w_condition(R *self, struct SEQ *received_data,                    \
                                                        struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples, \
                                                        DDS_ReadCondition *condition);                         \
    DDSCDllExport DDS_ReturnCode_t R##_read_instance(                                                          \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *a_handle, DDS_SampleStateMask sample_states,                           \
            DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states);                             \
    DDSCDllExport DDS_ReturnCode_t R##_take_instance(                                                          \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *a_handle, DDS_SampleStateMask sample_states,                           \
            DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states);                             \
    DDSCDllExport DDS_ReturnCode_t R##_read_next_instance(                                                     \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *previous_handle, DDS_SampleStateMask sample_states,                    \
            DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states);                             \
    DDSCDllExport DDS_ReturnCode_t R##_take_next_instance(                                                     \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *previous_handle, DDS_SampleStateMask sample_states,                    \
            DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states);                             \
    DDSCDllExport DDS_ReturnCode_t R##_read_next_sample(R *self, NEXT received_data,                           \
                                                        struct DDS_SampleInfo *sample_info);                   \
    DDSCDllExport DDS_ReturnCode_t R##_take_next_sample(R *self, NEXT received_data,                           \
                                                        struct DDS_SampleInfo *sample_info);                   \
    /* Ends the loan a read or take made into received_data (PRECONDITION_NOT_MET when the sequences  \
     * hold no loan of this reader); a sequence that holds no loan at all is left alone (OK). */       \
    DDSCDllExport DDS_ReturnCode_t R##_return_loan(R *self, struct SEQ *received_data,                         \
                                                   struct DDS_SampleInfoSeq *info_seq);                        \
    DDSCDllExport DDS_ReturnCode_t R##_get_key_value(R *self, KEYHOLDER key_holder,                            \
                                                     const DDS_InstanceHandle_t *handle);                      \
    DDSCDllExport DDS_InstanceHandle_t R##_lookup_instance(R *self, KEY key_holder);                         \
    /* A sample, an unregistration or a disposal fed to the reader as from the queue's writer. */        \
    DDSCDllExport DDS_ReturnCode_t R##_add_sample_to_remote_writer_queue(                                     \
            R *self, KEY local_data, const struct DDS_GUID_t *queue_writer_guid,                               \
            const struct DDS_WriteParams_t *write_params);                                                     \
    DDSCDllExport DDS_ReturnCode_t R##_add_unregister_to_remote_writer_queue(                                 \
            R *self, const struct DDS_GUID_t *queue_writer_guid, const struct DDS_WriteParams_t *write_params); \
    DDSCDllExport DDS_ReturnCode_t R##_add_dispose_to_remote_writer_queue(                                    \
            R *self, const struct DDS_GUID_t *queue_writer_guid, const struct DDS_WriteParams_t *write_params);

/* DDS_TYPED_READER_FORMS_DECLARE(R, SEQ): the instance forms with a read condition, and the
 * read-or-take forms with the take flag as their last argument. */
#define DDS_TYPED_READER_FORMS_DECLARE(R, SEQ)                                                                 \
    DDSCDllExport DDS_ReturnCode_t R##_read_instance_w_condition(                                              \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition);                               \
    DDSCDllExport DDS_ReturnCode_t R##_take_instance_w_condition(                                              \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition);                               \
    DDSCDllExport DDS_ReturnCode_t R##_read_next_instance_w_condition(                                         \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition);                        \
    DDSCDllExport DDS_ReturnCode_t R##_take_next_instance_w_condition(                                         \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition);                        \
    DDSCDllExport DDS_ReturnCode_t R##_read_or_takeI(                                                          \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,                                  \
            DDS_InstanceStateMask instance_states, DDS_Boolean take);                                          \
    DDSCDllExport DDS_ReturnCode_t R##_read_or_take_w_conditionI(                                              \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            DDS_ReadCondition *condition, DDS_Boolean take);                                                   \
    DDSCDllExport DDS_ReturnCode_t R##_read_or_take_instanceI(                                                 \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *a_handle, DDS_SampleStateMask sample_states,                           \
            DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states, DDS_Boolean take);           \
    DDSCDllExport DDS_ReturnCode_t R##_read_or_take_instance_w_conditionI(                                     \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition, DDS_Boolean take);             \
    DDSCDllExport DDS_ReturnCode_t R##_read_or_take_next_instanceI(                                            \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *previous_handle, DDS_SampleStateMask sample_states,                    \
            DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states, DDS_Boolean take);           \
    DDSCDllExport DDS_ReturnCode_t R##_read_or_take_next_instance_w_conditionI(                                \
            R *self, struct SEQ *received_data, struct DDS_SampleInfoSeq *info_seq, DDS_Long max_samples,       \
            const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition, DDS_Boolean take);

/* DDS_TYPED_READER_CONSISTENCY_DECLARE(R, ELEMENT): every sample a typed reader hands out is
 * whole, so *is_consistent is set TRUE (when not NULL) and the result is DDS_RETCODE_OK. */
#define DDS_TYPED_READER_CONSISTENCY_DECLARE(R, ELEMENT)                                                       \
    DDSCDllExport DDS_ReturnCode_t R##_is_data_consistent(R *self, DDS_Boolean *is_consistent,                 \
                                                          const ELEMENT *sample,                               \
                                                          const struct DDS_SampleInfo *sample_info);

/* DDS_TYPED_READER_KEY_FORMS_DECLARE(R): the key-text forms of a reader whose type's key is one
 * string. get_key_value_w_key writes the instance's key text with its NUL into `key`, which
 * must have room for it; lookup_instance_w_key gives DDS_HANDLE_NIL when the reader has no
 * instance of that key. */
#define DDS_TYPED_READER_KEY_FORMS_DECLARE(R)                                                                  \
    DDSCDllExport DDS_ReturnCode_t R##_get_key_value_w_key(R *self, char *key, const DDS_InstanceHandle_t *handle); \
    DDSCDllExport DDS_InstanceHandle_t R##_lookup_instance_w_key(R *self, const char *key);

#endif
