/* The typed data reader template: one set of operations per data type over the untyped read and
 * take engine, stamped out as the exported C functions by DDS_TYPED_READER_DEFINE.
 *
 * Traits of a type (besides what the writer's traits have):
 *   using Seq = ...;        // the sequence the samples are read into (elements: the records the
 *                           // plug-in fills, or for strings the text pointers)
 *   using Element = ...;    // its element type
 *   using Next = ...;       // what the next-sample operations fill
 *   static void *untypedNext(Next next);
 *   Seq operations: get_length, get_maximum, has_ownership, get_contiguous_bufferI,
 *   get_discontiguous_bufferI, loan_discontiguous, unloan, set_length (through SEQ##_ names).
 *
 * A loan lends the sequence the reader's own sample records: a discontiguous buffer of pointers
 * to them, which return_loan hands back. */
#ifndef redevadi_src_typed_dds_c_typed_reader_hpp
#define redevadi_src_typed_dds_c_typed_reader_hpp

#include <cstring>

#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/typed/dds_c_typed_reader.h"
#include "subscription/dds_c_subscription_impl.h"
#include "typed/dds_c_typed_sample_check.hpp"

namespace redevadi::typed {

inline DDS_DataReader *narrowReader(DDS_DataReader *reader, const char *typeName)
{
    if (reader == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "null reader");
        return nullptr;
    }
    const char *own = reader->topic_description != nullptr
                              ? DDS_TopicDescription_get_endpoint_type_name(reader->topic_description)
                              : nullptr;
    if (own == nullptr || std::strcmp(own, typeName) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "wrong type reader");
        return nullptr;
    }
    return reader;
}

/* narrowReader by the traits: a type whose endpoints do not carry its kind's name (dynamic types
 * announce the registered name) says with `acceptsTopic` whether a topic description is of its
 * kind; other types compare the endpoint type name with typeName(). */
template <typename Traits>
DDS_DataReader *narrowReaderFor(DDS_DataReader *reader)
{
    if constexpr (requires(DDS_TopicDescription *d) { Traits::acceptsTopic(d); }) {
        if (reader == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "null reader");
            return nullptr;
        }
        if (reader->topic_description == nullptr || !Traits::acceptsTopic(reader->topic_description)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "wrong type reader");
            return nullptr;
        }
        return reader;
    } else {
        return narrowReader(reader, Traits::typeName());
    }
}

inline DDS_DataReader *asDataReader(DDS_DataReader *reader)
{
    if (reader == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "null reader");
    }
    return reader;
}

/* What a sequence's accessors report of it (length, maximum, ownership, contiguous buffer and
 * loaned pointer array): read from the fields of an initialised sequence at once, or through the
 * accessors, which initialise a sequence never initialised first. Every read and take passes the
 * state on; the loan's return looks at the pointer array. */
template <typename Seq>
bool readyForDirectReads(const Seq *seq)
{
    return seq->_sequence_init == DDS_SEQUENCE_MAGIC_NUMBER;
}

/* The received samples lent to `seq`: an initialised empty sequence takes them as
 * loan_discontiguous gives them (checked as it checks), anything else goes through it, with its
 * refusals and lines. */
template <typename Seq, typename Element, typename Ops>
bool lendTo(Seq *seq, Element **buffer, DDS_Long count)
{
    if (readyForDirectReads(seq) && seq->_maximum == 0 && count >= 0 && (count == 0 || buffer != nullptr) &&
        static_cast<DDS_UnsignedLong>(count) <= seq->_absolute_maximum) {
        seq->_discontiguous_buffer = buffer;
        seq->_length = static_cast<DDS_UnsignedLong>(count);
        seq->_maximum = static_cast<DDS_UnsignedLong>(count);
        seq->_owned = DDS_BOOLEAN_FALSE;
        return true;
    }
    return Ops::loan(seq, buffer, count);
}

/* set_length(seq, 0): on an initialised sequence only its length changes. */
template <typename Seq, typename Ops>
void emptyOut(Seq *seq)
{
    if (readyForDirectReads(seq)) {
        seq->_length = 0;
    } else {
        (void) Ops::setLength(seq, 0);
    }
}

/* Runs one untyped read or take with the state of `seq`, then lends the received samples to the
 * sequence or sets its length to the number copied. `call` gets the untyped engine's common
 * arguments. */
template <typename Seq, typename Element, typename Ops, typename Call>
DDS_ReturnCode_t readInto(DDS_DataReader *self, Seq *seq, DDS_SampleInfoSeq *infos, Call &&call)
{
    if (self == nullptr || seq == nullptr || infos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : seq == nullptr ? "received_data" : "info_seq");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    DDS_ReturnCode_t rc = DDS_RETCODE_OK;
    if (readyForDirectReads(seq)) {
        rc = call(&isLoan, &received, &count, static_cast<DDS_Long>(seq->_length), static_cast<DDS_Long>(seq->_maximum),
                  seq->_owned, static_cast<void *>(seq->_contiguous_buffer), static_cast<DDS_Long>(sizeof(Element)));
    } else {
        rc = call(&isLoan, &received, &count, Ops::length(seq), Ops::maximum(seq), Ops::owned(seq),
                  static_cast<void *>(Ops::contiguous(seq)), static_cast<DDS_Long>(sizeof(Element)));
    }
    if (rc == DDS_RETCODE_NO_DATA) {
        emptyOut<Seq, Ops>(seq);
        return rc;
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (isLoan) {
        if (!lendTo<Seq, Element, Ops>(seq, reinterpret_cast<Element **>(received), count)) {
            // The sequence cannot take the loan: give it back rather than lose the samples' records.
            (void) DDS_DataReader_return_loan_untypedI(self, received, infos);
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "received_data loan");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    return Ops::setLength(seq, count) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

template <typename Seq, typename Ops>
DDS_ReturnCode_t returnLoan(DDS_DataReader *self, Seq *seq, DDS_SampleInfoSeq *infos)
{
    if (self == nullptr || seq == nullptr || infos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : seq == nullptr ? "received_data" : "info_seq");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    void **buffer = reinterpret_cast<void **>(readyForDirectReads(seq) ? seq->_discontiguous_buffer
                                                                        : Ops::discontiguous(seq));
    if (buffer == nullptr) {
        // Not a loan: a sequence that owns its elements has nothing to return.
        return Ops::owned(seq) ? DDS_RETCODE_OK : DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t rc = DDS_DataReader_return_loan_untypedI(self, buffer, infos);
    if (rc == DDS_RETCODE_OK) {
        // unloan's step on an initialised loaned sequence; anything else through it.
        if (readyForDirectReads(seq) && !seq->_owned) {
            redevadi::seq::dropLoan(seq);
        } else {
            (void) Ops::unloan(seq);
        }
    }
    return rc;
}

/* Key traits of a type whose key is one string (KEYS in the key-form stamps):
 *   using Record = ...;                          // the sample record
 *   static Record keyOnly(const char *key);      // a record around the caller's key
 *   static char *&keyOf(Record &record);
 *   static void finalize(Record *record);        // frees what an engine call put into it
 * Gets the key of an instance through `call` (given a key holder with no storage, which the
 * type's key copy fills) and writes its text into the caller's `key`. */
template <typename Keys, typename Call>
DDS_ReturnCode_t keyValueInto(char *key, Call &&call)
{
    if (key == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "key");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    typename Keys::Record holder {};
    DDS_ReturnCode_t rc = call(&holder);
    if (rc == DDS_RETCODE_OK && Keys::keyOf(holder) != nullptr) {
        std::memcpy(key, Keys::keyOf(holder), std::strlen(Keys::keyOf(holder)) + 1u);
    }
    Keys::finalize(&holder);
    return rc;
}

}  // namespace redevadi::typed

/* The sequence operations the template uses, for sequence SEQ of ELEMENT. */
#define DDS_TYPED_READER_SEQ_OPS(NAME, SEQ, ELEMENT)                                                           \
    struct NAME {                                                                                              \
        static DDS_Long length(SEQ *s) { return SEQ##_get_length(s); }                                         \
        static DDS_Long maximum(SEQ *s) { return SEQ##_get_maximum(s); }                                       \
        static DDS_Boolean owned(SEQ *s) { return SEQ##_has_ownership(s); }                                    \
        static ELEMENT *contiguous(SEQ *s) { return SEQ##_get_contiguous_bufferI(s); }                         \
        static ELEMENT **discontiguous(SEQ *s) { return SEQ##_get_discontiguous_bufferI(s); }                  \
        static bool loan(SEQ *s, ELEMENT **buffer, DDS_Long n)                                                 \
        {                                                                                                      \
            return SEQ##_loan_discontiguous(s, buffer, n, n) != 0;                                             \
        }                                                                                                      \
        static bool unloan(SEQ *s) { return SEQ##_unloan(s) != 0; }                                            \
        static bool setLength(SEQ *s, DDS_Long n) { return SEQ##_set_length(s, n) != 0; }                      \
    };

/* One exported read or take form of reader R: NAME(self, received_data, info_seq, max_samples,
 * PARAMS...) runs UNTYPED with the engine's common arguments, max_samples, ARGS and the take flag
 * TAKE. PARAMS and ARGS are parenthesized lists. */
#define DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, OPS, NAME, TAKE, UNTYPED, PARAMS, ARGS)                           \
    DDS_ReturnCode_t R##_##NAME(R *self, SEQ *received_data, DDS_SampleInfoSeq *info_seq, DDS_Long max_samples, \
                                DDS_TYPED_LIST PARAMS)                                                         \
    {                                                                                                          \
        return redevadi::typed::readInto<SEQ, ELEMENT, OPS>(                                                   \
                self, received_data, info_seq,                                                                 \
                [&](DDS_Boolean *isLoan, void ***received, DDS_Long *count, DDS_Long len, DDS_Long max,       \
                    DDS_Boolean owned, void *buffer, DDS_Long size) {                                          \
                    return UNTYPED(self, isLoan, received, count, info_seq, len, max, owned, buffer, size,     \
                                   max_samples, DDS_TYPED_LIST ARGS, TAKE);                                    \
                });                                                                                            \
    }

/* The read form read<SUFFIX> and its twin take<SUFFIX>, which differ only in the take flag. */
#define DDS_TYPED_READ_AND_TAKE(R, SEQ, ELEMENT, OPS, SUFFIX, UNTYPED, PARAMS, ARGS)                            \
    DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, OPS, read##SUFFIX, DDS_BOOLEAN_FALSE, UNTYPED, PARAMS, ARGS)          \
    DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, OPS, take##SUFFIX, DDS_BOOLEAN_TRUE, UNTYPED, PARAMS, ARGS)

namespace redevadi::typed {
/* The next sample into the caller's record; a type whose traits have a nextSample form of their
 * own (the string type) goes through it. */
template <typename Traits, typename R, typename Next>
DDS_ReturnCode_t nextSample(R *self, Next received, DDS_SampleInfo *info, DDS_Boolean take)
{
    if constexpr (requires { Traits::nextSample(self, received, info, take); }) {
        return Traits::nextSample(self, received, info, take);
    } else {
        return DDS_DataReader_read_or_take_next_sample_untypedI(self, Traits::untypedNext(received), info, take);
    }
}
}  // namespace redevadi::typed

#define DDS_TYPED_NEXT_SAMPLE_FORM(R, TRAITS, NEXT, NAME, TAKE)                             \
    DDS_ReturnCode_t R##_##NAME(R *self, NEXT received_data, DDS_SampleInfo *sample_info)   \
    {                                                                                       \
        return redevadi::typed::nextSample<TRAITS>(self, received_data, sample_info, TAKE); \
    }

#define DDS_TYPED_LIST(...) __VA_ARGS__

/* Stamps out the exported family of reader R (see the header) over sequence SEQ of ELEMENT, with
 * the writer-side traits TRAITS for the type name and key holders. */
#define DDS_TYPED_READER_DEFINE(R, SEQ, ELEMENT, TRAITS, NEXT)                                                 \
    namespace {                                                                                                \
    DDS_TYPED_READER_SEQ_OPS(R##Ops, SEQ, ELEMENT)                                                             \
    }                                                                                                          \
    extern "C" {                                                                                               \
    R *R##_narrow(DDS_DataReader *reader) { return redevadi::typed::narrowReaderFor<TRAITS>(reader); }        \
    DDS_DataReader *R##_as_datareader(R *reader) { return redevadi::typed::asDataReader(reader); }              \
    DDS_TYPED_READ_AND_TAKE(R, SEQ, ELEMENT, R##Ops, , DDS_DataReader_read_or_take_untypedI,                   \
                            (DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,                 \
                             DDS_InstanceStateMask instance_states),                                           \
                            (sample_states, view_states, instance_states))                                     \
    DDS_TYPED_READ_AND_TAKE(R, SEQ, ELEMENT, R##Ops, _w_condition,                                             \
                            DDS_DataReader_read_or_take_w_condition_untypedI, (DDS_ReadCondition *condition), \
                            (condition))                                                                       \
    DDS_TYPED_READ_AND_TAKE(R, SEQ, ELEMENT, R##Ops, _instance, DDS_DataReader_read_or_take_instance_untypedI, \
                            (const DDS_InstanceHandle_t *a_handle, DDS_SampleStateMask sample_states,          \
                             DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states),            \
                            (a_handle, nullptr, sample_states, view_states, instance_states))                  \
    DDS_TYPED_READ_AND_TAKE(R, SEQ, ELEMENT, R##Ops, _next_instance,                                           \
                            DDS_DataReader_read_or_take_next_instance_untypedI,                                \
                            (const DDS_InstanceHandle_t *previous_handle, DDS_SampleStateMask sample_states,   \
                             DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states),            \
                            (previous_handle, sample_states, view_states, instance_states))                    \
    DDS_TYPED_NEXT_SAMPLE_FORM(R, TRAITS, NEXT, read_next_sample, DDS_BOOLEAN_FALSE)                           \
    DDS_TYPED_NEXT_SAMPLE_FORM(R, TRAITS, NEXT, take_next_sample, DDS_BOOLEAN_TRUE)                            \
    DDS_ReturnCode_t R##_return_loan(R *self, SEQ *received_data, DDS_SampleInfoSeq *info_seq)                 \
    {                                                                                                          \
        return redevadi::typed::returnLoan<SEQ, R##Ops>(self, received_data, info_seq);                        \
    }                                                                                                          \
    DDS_ReturnCode_t R##_get_key_value(R *self, TRAITS::KeyHolder key_holder, const DDS_InstanceHandle_t *handle) \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, key_holder, true)) {                                \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataReader_get_key_value_untypedI(self, TRAITS::untypedKey(key_holder), handle);            \
    }                                                                                                          \
    DDS_InstanceHandle_t R##_lookup_instance(R *self, TRAITS::Data key_holder)                                 \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, key_holder)) {                                      \
            return DDS_HANDLE_NIL;                                                                             \
        }                                                                                                      \
        return DDS_DataReader_lookup_instance_untypedI(self, TRAITS::untyped(key_holder));                     \
    }                                                                                                          \
    DDS_ReturnCode_t R##_add_sample_to_remote_writer_queue(R *self, TRAITS::Data local_data,                   \
                                                           const DDS_GUID_t *queue_writer_guid,                \
                                                           const DDS_WriteParams_t *write_params)              \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, local_data)) {                                      \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(self, TRAITS::untyped(local_data),    \
                                                                         queue_writer_guid, write_params);     \
    }                                                                                                          \
    DDS_ReturnCode_t R##_add_unregister_to_remote_writer_queue(R *self, const DDS_GUID_t *queue_writer_guid,   \
                                                               const DDS_WriteParams_t *write_params)          \
    {                                                                                                          \
        return DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(self, queue_writer_guid,          \
                                                                             write_params);                    \
    }                                                                                                          \
    DDS_ReturnCode_t R##_add_dispose_to_remote_writer_queue(R *self, const DDS_GUID_t *queue_writer_guid,      \
                                                            const DDS_WriteParams_t *write_params)             \
    {                                                                                                          \
        return DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(self, queue_writer_guid,             \
                                                                          write_params);                       \
    }                                                                                                          \
    }

/* Stamps out the instance forms with a read condition of reader R (defined by
 * DDS_TYPED_READER_DEFINE), for the families that have them. */
#define DDS_TYPED_READER_DEFINE_INSTANCE_CONDITION_FORMS(R, SEQ, ELEMENT)                                      \
    extern "C" {                                                                                               \
    DDS_TYPED_READ_AND_TAKE(R, SEQ, ELEMENT, R##Ops, _instance_w_condition,                                    \
                            DDS_DataReader_read_or_take_instance_w_condition_untypedI,                         \
                            (const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition),              \
                            (a_handle, condition))                                                             \
    DDS_TYPED_READ_AND_TAKE(R, SEQ, ELEMENT, R##Ops, _next_instance_w_condition,                               \
                            DDS_DataReader_read_or_take_next_instance_w_condition_untypedI,                    \
                            (const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition),       \
                            (previous_handle, condition))                                                      \
    }

/* Stamps out the instance forms with a read condition and the six read-or-take forms with a take
 * flag of reader R (defined by DDS_TYPED_READER_DEFINE). */
#define DDS_TYPED_READER_DEFINE_FORMS(R, SEQ, ELEMENT)                                                         \
    DDS_TYPED_READER_DEFINE_INSTANCE_CONDITION_FORMS(R, SEQ, ELEMENT)                                          \
    extern "C" {                                                                                               \
    DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, R##Ops, read_or_takeI, take, DDS_DataReader_read_or_take_untypedI,     \
                        (DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,                     \
                         DDS_InstanceStateMask instance_states, DDS_Boolean take),                             \
                        (sample_states, view_states, instance_states))                                         \
    DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, R##Ops, read_or_take_w_conditionI, take,                              \
                        DDS_DataReader_read_or_take_w_condition_untypedI,                                      \
                        (DDS_ReadCondition * condition, DDS_Boolean take), (condition))                        \
    DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, R##Ops, read_or_take_instanceI, take,                                 \
                        DDS_DataReader_read_or_take_instance_untypedI,                                         \
                        (const DDS_InstanceHandle_t *a_handle, DDS_SampleStateMask sample_states,              \
                         DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states, DDS_Boolean take), \
                        (a_handle, nullptr, sample_states, view_states, instance_states))                      \
    DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, R##Ops, read_or_take_instance_w_conditionI, take,                     \
                        DDS_DataReader_read_or_take_instance_w_condition_untypedI,                             \
                        (const DDS_InstanceHandle_t *a_handle, DDS_ReadCondition *condition, DDS_Boolean take), \
                        (a_handle, condition))                                                                 \
    DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, R##Ops, read_or_take_next_instanceI, take,                            \
                        DDS_DataReader_read_or_take_next_instance_untypedI,                                    \
                        (const DDS_InstanceHandle_t *previous_handle, DDS_SampleStateMask sample_states,       \
                         DDS_ViewStateMask view_states, DDS_InstanceStateMask instance_states, DDS_Boolean take), \
                        (previous_handle, sample_states, view_states, instance_states))                        \
    DDS_TYPED_READ_FORM(R, SEQ, ELEMENT, R##Ops, read_or_take_next_instance_w_conditionI, take,                \
                        DDS_DataReader_read_or_take_next_instance_w_condition_untypedI,                        \
                        (const DDS_InstanceHandle_t *previous_handle, DDS_ReadCondition *condition,            \
                         DDS_Boolean take),                                                                    \
                        (previous_handle, condition))                                                          \
    }

/* Stamps out is_data_consistent of reader R: every sample it hands out is whole. */
#define DDS_TYPED_READER_DEFINE_CONSISTENCY(R, ELEMENT)                                                        \
    extern "C" {                                                                                               \
    DDS_ReturnCode_t R##_is_data_consistent(R *, DDS_Boolean *is_consistent, const ELEMENT *,                  \
                                            const DDS_SampleInfo *)                                            \
    {                                                                                                          \
        if (is_consistent != nullptr) {                                                                        \
            *is_consistent = DDS_BOOLEAN_TRUE;                                                                 \
        }                                                                                                      \
        return DDS_RETCODE_OK;                                                                                 \
    }                                                                                                          \
    }

/* Stamps out the key-text forms of reader R with the key traits KEYS (see keyValueInto). */
#define DDS_TYPED_READER_DEFINE_KEY_FORMS(R, KEYS)                                                             \
    extern "C" {                                                                                               \
    DDS_ReturnCode_t R##_get_key_value_w_key(R *self, char *key, const DDS_InstanceHandle_t *handle)           \
    {                                                                                                          \
        return redevadi::typed::keyValueInto<KEYS>(                                                            \
                key, [&](KEYS::Record *holder) { return DDS_DataReader_get_key_value_untypedI(self, holder, handle); }); \
    }                                                                                                          \
    DDS_InstanceHandle_t R##_lookup_instance_w_key(R *self, const char *key)                                   \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return DDS_DataReader_lookup_instance_untypedI(self, &sample);                                         \
    }                                                                                                          \
    }

#endif
