/* The typed data writer template: one set of operations per data type over the untyped write
 * family, stamped out as the exported C functions by DDS_TYPED_WRITER_DEFINE.
 *
 * Traits of a type:
 *   using Data = ...;        // what the write operations take (const T * or, for strings, const char *)
 *   using KeyHolder = ...;   // what get_key_value takes
 *   using Sample = ...;      // what create_data returns
 *   static const char *typeName();
 *   static bool acceptsTopic(DDS_TopicDescription *d);  // optional: replaces the type-name check
 *   static const void *untyped(const Data &data);   // the sample as the plug-in sees it, or NULL
 *   static void *untypedKey(KeyHolder &holder);
 *   static Sample *createSample(const DDS_TypeAllocationParams_t *params);
 *   static void deleteSample(Sample *sample, const DDS_TypeDeallocationParams_t *params);
 * `untyped` receives a reference to the C function's own argument, so the address it may return
 * lives for the whole call. */
#ifndef redevadi_src_typed_dds_c_typed_writer_hpp
#define redevadi_src_typed_dds_c_typed_writer_hpp

#include "common/dds_log.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/topic/dds_c_topic.h"
#include "redevadi/typed/dds_c_typed_writer.h"
#include "typed/dds_c_typed_sample_check.hpp"

namespace redevadi::typed {

// Checks the arguments of an exported typed writer's calls and then hands them to the hooks of
// Traits, so one body serves the ordinary types and the text type. Every member is static and no
// state is kept: the writer arrives as an argument on each call, and the type's own behaviour
// comes from Traits at compile time. DDS_TYPED_WRITER_DEFINE wraps these functions for narrowing,
// creating and deleting samples, and refusing loans. The write, instance and key operations do not
// pass through here; the second macro sends them through sampleAccepted and Traits::untyped to the
// untyped functions. Failures are reported by return value, usually with a log entry, and nothing
// here throws.
template <typename Traits>
struct TypedWriter {
    using Data = typename Traits::Data;
    using KeyHolder = typename Traits::KeyHolder;
    using Sample = typename Traits::Sample;

    // Turns a generic writer into the typed one by checking it at run time and returning the same
    // pointer. The exported W_narrow returns this result as a W *, and the other wrappers pass a W
    // * where a DDS_DataWriter * is expected, which compiles without a cast only while W names the
    // same type as DDS_DataWriter. The compiler therefore cannot tell two typed writers apart, and
    // this check is where a mismatch shows. Nothing is allocated, so the caller gets no new object
    // to release.
    static DDS_DataWriter *narrow(DDS_DataWriter *writer)
    {
        // Null is handled first because both ways of checking the type below pass the writer to a
        // DDS_DataWriter function. It also gives null its own message, distinct from the one for a
        // writer of another type, although the caller receives null in both cases.
        if (writer == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "null writer");
            return nullptr;
        }
        // Starts as refused, so a writer gets through only when the branch compiled for these
        // traits says yes.
        bool accepted = false;
        // The choice is made at compile time by whether the call Traits::acceptsTopic(d) is well
        // formed for a DDS_TopicDescription pointer; the call is not run here. The branch not
        // taken is discarded without being instantiated, so traits lacking acceptsTopic still
        // compile, and narrow does not need typeName from traits that have it. A hook whose
        // parameter cannot take that pointer does not cause an error at this test: the traits
        // silently fall back to the type-name check, so keep the signature exact when editing one.
        if constexpr (requires(DDS_TopicDescription *d) { Traits::acceptsTopic(d); }) {
            // The hook judges a topic and not a writer, so the writer's topic has to be fetched
            // first.
            DDS_Topic *topic = DDS_DataWriter_get_topic(writer);
            // The order of the two operands matters: && stops at a null topic, so neither the
            // conversion to a topic description nor the hook sees one. A writer that yields no
            // topic is thus refused with the same "wrong type writer" message as one whose topic
            // the hook turns down.
            accepted = topic != nullptr && Traits::acceptsTopic(DDS_Topic_as_topicdescription(topic));
        } else {
            // Without a hook the type's name decides: the writer is compared with
            // Traits::typeName(). Changing the string that typeName() returns therefore also
            // changes which writers narrow accepts.
            accepted = DDS_DataWriter_compare_typeI(writer, Traits::typeName());
        }
        // Both branches meet here, so a refusal looks the same to the caller whichever check made
        // it. For example, a non-null writer whose comparison with typeName() fails leaves
        // accepted false, logs "wrong type writer" and comes back as null.
        if (!accepted) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "wrong type writer");
            return nullptr;
        }
        // The caller's own pointer goes back unchanged, so the typed and the generic handle
        // compare equal and refer to one writer.
        return writer;
    }

    // Goes the other way from narrow, from typed to generic. No type check is needed in this
    // direction, since any typed writer is acceptable as a generic one; the function adds only the
    // log entry for null.
    static DDS_DataWriter *asDataWriter(DDS_DataWriter *writer)
    {
        // Unlike narrow, this branch logs and then falls through to the common return. The result
        // is still null, because the argument itself is what is returned, so callers have to test
        // it just as they test the result of narrow.
        if (writer == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "null writer");
        }
        // Serves both cases: a real writer passes through untouched, and a null one comes back as
        // null after the message above.
        return writer;
    }

    /* The string writer's sample is the text itself: its checks name "null writer" and "null
     * alloc_params" / "null dealloc_params", a NULL text is deleted as nothing, and its loan
     * operations refuse without a message. */
    static constexpr bool kTextSample = requires { Traits::kTextSample; };

    // Makes a sample through Traits::createSample once both arguments are present.
    // W_create_data_w_params passes the caller's params straight on, while W_create_data builds a
    // default set in a local variable and passes its address. In that second case params stops
    // existing when the exported function returns, so a createSample hook must not keep the
    // pointer or store it in the sample it makes.
    static Sample *createData(DDS_DataWriter *self, const DDS_TypeAllocationParams_t *params)
    {
        // The writer is required but not otherwise used: it is neither read nor passed to
        // createSample, so the new sample is not tied to it here. The test keeps the exported
        // contract that a null writer is an error. It comes before the params test, so when both
        // are null only the writer is reported.
        if (self == nullptr) {
            // kTextSample is true when the traits merely have a member of that name; its value is
            // not looked at. Traits that declare it as false would still count as text and get the
            // text wording, so a type that is not text must leave the member out altogether. The
            // choice affects the message alone here, and both kinds return null.
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, kTextSample ? "null writer" : "writer");
            return nullptr;
        }
        // Can be true only for a call through W_create_data_w_params, because W_create_data always
        // passes the address of its own local. The hook may therefore rely on params being
        // non-null.
        if (params == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s,
                             kTextSample ? "null alloc_params" : "alloc_params");
            return nullptr;
        }
        // Whatever the hook returns goes to the caller unexamined and without a log entry from
        // here. A null from this line means that the hook returned null, whereas the nulls above
        // mean a missing argument and come with a message. The sample is meant to be handed back
        // through deleteData for the same traits, which calls the matching deleteSample.
        return Traits::createSample(params);
    }

    // Releases a sample through Traits::deleteSample after finding out whether a needed argument
    // is missing. The result tells the caller whether the hook was run: false means that nothing
    // was touched and the sample, if there is one, is still the caller's. As in createData, the
    // params may be a local of the exported W_delete_data, so the hook may use them only during
    // the call.
    static DDS_Boolean deleteData(DDS_DataWriter *self, Sample *sample, const DDS_TypeDeallocationParams_t *params)
    {
        // Holds the name of the first missing argument, or null when there is none. Working out
        // the name first lets both kinds of type share one log call and one failure return below.
        const char *missing = nullptr;
        // The two kinds differ in which arguments they demand and not just in wording, so each has
        // its own chain of tests. Only the chain that fits the traits is compiled into a given
        // instantiation.
        if constexpr (kTextSample) {
            // The sample is left out of this chain on purpose of the rule above, so a null text
            // goes on to deleteSample, and the text hook must cope with null. For example, with a
            // valid writer, a null sample and valid params, missing stays null and the call
            // returns true.
            missing = self == nullptr ? "null writer" : params == nullptr ? "null dealloc_params" : nullptr;
        } else {
            // The conditions are tested from left to right and the first match wins, so one call
            // logs at most one name. With a valid writer and both sample and params null, missing
            // becomes "sample" and the absent params go unmentioned. The same null sample that a
            // text type accepts makes this chain return false, so a deleteSample hook of an
            // ordinary type is not called with null from here.
            missing = self == nullptr ? "writer" : sample == nullptr ? "sample"
                                               : params == nullptr   ? "dealloc_params"
                                                                     : nullptr;
        }
        // A non-null name is the sole sign of failure, so a further check added to either chain
        // needs only to supply a string to be logged and refused here.
        if (missing != nullptr) {
            // The string found above fills the single string argument of the bad-parameter
            // message, which is why the chains yield bare text and not a full sentence.
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, missing);
            return DDS_BOOLEAN_FALSE;
        }
        // The hook returns nothing, so any trouble inside it cannot be seen here. Once it has run,
        // the caller must treat the sample pointer as used up. The writer is not passed on, as in
        // createData, so releasing depends on the traits and the params alone.
        Traits::deleteSample(sample, params);
        // True reports that the arguments were accepted and the hook was called. For a text type
        // it is also the answer for a null sample, where there was nothing to release.
        return DDS_BOOLEAN_TRUE;
    }

    // Common ending of the exported W_get_loan and W_discard_loan, which differ only in the
    // message they pass. Both leave their parameters unnamed and unused, so a null writer gets the
    // same answer as a valid one. W_get_loan does not write to its output pointer either: a caller
    // must look at the return code before using that variable, which still holds whatever it held
    // before the call.
    static DDS_ReturnCode_t unsupportedLoan(const char *message)
    {
        // Decided per type at compile time, so for text traits the log call is not compiled in and
        // the message argument has no effect. The return code below is shared, which means that
        // callers can handle both kinds alike and only the log differs.
        if constexpr (!kTextSample) {
            // The message is a complete sentence from the macro and is passed as the argument of a
            // plain string format, not as the format itself. Bad-parameter wording would mislead
            // here, since no argument has been examined.
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, VOX_LOG_ANY_s, message);
        }
        // Returned whatever the arguments were, so trying again with other ones cannot succeed.
        // Callers that want a sample from the writer can use the create and delete operations
        // instead.
        return DDS_RETCODE_UNSUPPORTED;
    }
};

}  // namespace redevadi::typed

/* Stamps out the exported family of writer W for the traits TRAITS (see above). */
#define DDS_TYPED_WRITER_DEFINE(W, TRAITS)                                                                     \
    extern "C" {                                                                                               \
    W *W##_narrow(DDS_DataWriter *writer) { return redevadi::typed::TypedWriter<TRAITS>::narrow(writer); }     \
    DDS_DataWriter *W##_as_datawriter(W *writer)                                                               \
    {                                                                                                          \
        return redevadi::typed::TypedWriter<TRAITS>::asDataWriter(writer);                                     \
    }                                                                                                          \
    TRAITS::Sample *W##_create_data_w_params(W *self, const struct DDS_TypeAllocationParams_t *params)         \
    {                                                                                                          \
        return redevadi::typed::TypedWriter<TRAITS>::createData(self, params);                                 \
    }                                                                                                          \
    TRAITS::Sample *W##_create_data(W *self)                                                                   \
    {                                                                                                          \
        DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;                                \
        return redevadi::typed::TypedWriter<TRAITS>::createData(self, &params);                                \
    }                                                                                                          \
    DDS_Boolean W##_delete_data_w_params(W *self, TRAITS::Sample *sample,                                      \
                                         const struct DDS_TypeDeallocationParams_t *params)                    \
    {                                                                                                          \
        return redevadi::typed::TypedWriter<TRAITS>::deleteData(self, sample, params);                         \
    }                                                                                                          \
    DDS_Boolean W##_delete_data(W *self, TRAITS::Sample *sample)                                               \
    {                                                                                                          \
        DDS_TypeDeallocationParams_t params = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;                            \
        return redevadi::typed::TypedWriter<TRAITS>::deleteData(self, sample, &params);                        \
    }                                                                                                          \
    DDS_ReturnCode_t W##_get_loan(W *, TRAITS::Sample **)                                                      \
    {                                                                                                          \
        return redevadi::typed::TypedWriter<TRAITS>::unsupportedLoan(                                          \
                "get_loan() only supported for topic-types with transfer mode shmem-ref");                     \
    }                                                                                                          \
    DDS_ReturnCode_t W##_discard_loan(W *, TRAITS::Sample *)                                                   \
    {                                                                                                          \
        return redevadi::typed::TypedWriter<TRAITS>::unsupportedLoan(                                          \
                "discard_loan() only supported for topic-types with transfer mode shmem-ref");                 \
    }                                                                                                          \
    }                                                                                                          \
    DDS_TYPED_WRITER_DEFINE_WRITES(W, TRAITS)

/* Stamps out the write, instance and key operations of writer W over the untyped write family. */
#define DDS_TYPED_WRITER_DEFINE_WRITES(W, TRAITS)                                                              \
    extern "C" {                                                                                               \
    DDS_InstanceHandle_t W##_register_instance(W *self, TRAITS::Data instance_data)                            \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_HANDLE_NIL;                                                                             \
        }                                                                                                      \
        return DDS_DataWriter_register_instance_untypedI(self, TRAITS::untyped(instance_data));                \
    }                                                                                                          \
    DDS_InstanceHandle_t W##_register_instance_w_timestamp(W *self, TRAITS::Data instance_data,                \
                                                           const struct DDS_Time_t *source_timestamp)          \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_HANDLE_NIL;                                                                             \
        }                                                                                                      \
        return DDS_DataWriter_register_instance_w_timestamp_untypedI(self, TRAITS::untyped(instance_data),     \
                                                                    source_timestamp);                         \
    }                                                                                                          \
    DDS_InstanceHandle_t W##_register_instance_w_params(W *self, TRAITS::Data instance_data,                   \
                                                        struct DDS_WriteParams_t *params)                      \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_HANDLE_NIL;                                                                             \
        }                                                                                                      \
        return DDS_DataWriter_register_instance_w_params_untypedI(self, TRAITS::untyped(instance_data), params); \
    }                                                                                                          \
    DDS_ReturnCode_t W##_unregister_instance(W *self, TRAITS::Data instance_data, const DDS_InstanceHandle_t *handle) \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_unregister_instance_untyped_generalI(self, nullptr, TRAITS::untyped(instance_data), \
                                                                   handle);                                    \
    }                                                                                                          \
    DDS_ReturnCode_t W##_unregister_instance_w_timestamp(W *self, TRAITS::Data instance_data,                  \
                                                         const DDS_InstanceHandle_t *handle,                   \
                                                         const struct DDS_Time_t *source_timestamp)            \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(                                \
                self, nullptr, TRAITS::untyped(instance_data), handle, source_timestamp);                      \
    }                                                                                                          \
    DDS_ReturnCode_t W##_unregister_instance_w_params(W *self, TRAITS::Data instance_data,                     \
                                                      struct DDS_WriteParams_t *params)                        \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_unregister_instance_w_params_untyped_generalI(self, nullptr,                     \
                                                                            TRAITS::untyped(instance_data), params); \
    }                                                                                                          \
    DDS_ReturnCode_t W##_write(W *self, TRAITS::Data instance_data, const DDS_InstanceHandle_t *handle)        \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_write_untyped_generalI(self, nullptr, nullptr, TRAITS::untyped(instance_data), handle); \
    }                                                                                                          \
    DDS_ReturnCode_t W##_write_w_timestamp(W *self, TRAITS::Data instance_data, const DDS_InstanceHandle_t *handle, \
                                           const struct DDS_Time_t *source_timestamp)                          \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_write_w_timestamp_untyped_generalI(self, nullptr, nullptr,                       \
                                                                 TRAITS::untyped(instance_data), handle,       \
                                                                 source_timestamp);                            \
    }                                                                                                          \
    DDS_ReturnCode_t W##_write_w_params(W *self, TRAITS::Data instance_data, struct DDS_WriteParams_t *params) \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_write_w_params_untyped_generalI(self, nullptr, TRAITS::untyped(instance_data), params); \
    }                                                                                                          \
    DDS_ReturnCode_t W##_dispose(W *self, TRAITS::Data instance_data, const DDS_InstanceHandle_t *handle)      \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_dispose_untyped_generalI(self, nullptr, nullptr, TRAITS::untyped(instance_data), handle); \
    }                                                                                                          \
    DDS_ReturnCode_t W##_dispose_w_timestamp(W *self, TRAITS::Data instance_data, const DDS_InstanceHandle_t *handle, \
                                             const struct DDS_Time_t *source_timestamp)                        \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_dispose_w_timestamp_untyped_generalI(self, nullptr, nullptr,                     \
                                                                   TRAITS::untyped(instance_data), handle,     \
                                                                   source_timestamp);                          \
    }                                                                                                          \
    DDS_ReturnCode_t W##_dispose_w_params(W *self, TRAITS::Data instance_data, struct DDS_WriteParams_t *params) \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, instance_data)) {                                   \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_dispose_w_params_untyped_generalI(self, nullptr, TRAITS::untyped(instance_data), params); \
    }                                                                                                          \
    DDS_ReturnCode_t W##_get_key_value(W *self, TRAITS::KeyHolder key_holder, const DDS_InstanceHandle_t *handle) \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, key_holder, true)) {                                \
            return DDS_RETCODE_BAD_PARAMETER;                                                                  \
        }                                                                                                      \
        return DDS_DataWriter_get_key_value_untypedI(self, TRAITS::untypedKey(key_holder), handle);            \
    }                                                                                                          \
    DDS_InstanceHandle_t W##_lookup_instance(W *self, TRAITS::Data key_holder)                                 \
    {                                                                                                          \
        if (!redevadi::typed::sampleAccepted<TRAITS>(self, key_holder)) {                                      \
            return DDS_HANDLE_NIL;                                                                             \
        }                                                                                                      \
        return DDS_DataWriter_lookup_instance_untypedI(self, TRAITS::untyped(key_holder));                     \
    }                                                                                                          \
    }

/* Stamps out the key-text forms of writer W (defined by DDS_TYPED_WRITER_DEFINE) with the key
 * traits KEYS (see keyValueInto in dds_c_typed_reader.hpp): each passes a record made of the
 * caller's key to the operation of the same name without _w_key. */
#define DDS_TYPED_WRITER_DEFINE_KEY_FORMS(W, KEYS)                                                             \
    extern "C" {                                                                                               \
    DDS_InstanceHandle_t W##_register_instance_w_key(W *self, const char *key)                                 \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_register_instance(self, &sample);                                                           \
    }                                                                                                          \
    DDS_InstanceHandle_t W##_register_instance_w_key_w_timestamp(W *self, const char *key,                     \
                                                                 const struct DDS_Time_t *source_timestamp)    \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_register_instance_w_timestamp(self, &sample, source_timestamp);                             \
    }                                                                                                          \
    DDS_InstanceHandle_t W##_register_instance_w_key_w_params(W *self, const char *key,                        \
                                                              struct DDS_WriteParams_t *params)                \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_register_instance_w_params(self, &sample, params);                                          \
    }                                                                                                          \
    DDS_ReturnCode_t W##_unregister_instance_w_key(W *self, const char *key, const DDS_InstanceHandle_t *handle) \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_unregister_instance(self, &sample, handle);                                                 \
    }                                                                                                          \
    DDS_ReturnCode_t W##_unregister_instance_w_key_w_timestamp(W *self, const char *key,                       \
                                                               const DDS_InstanceHandle_t *handle,             \
                                                               const struct DDS_Time_t *source_timestamp)      \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_unregister_instance_w_timestamp(self, &sample, handle, source_timestamp);                   \
    }                                                                                                          \
    DDS_ReturnCode_t W##_unregister_instance_w_key_w_params(W *self, const char *key,                          \
                                                            struct DDS_WriteParams_t *params)                  \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_unregister_instance_w_params(self, &sample, params);                                        \
    }                                                                                                          \
    DDS_ReturnCode_t W##_dispose_w_key(W *self, const char *key, const DDS_InstanceHandle_t *handle)           \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_dispose(self, &sample, handle);                                                             \
    }                                                                                                          \
    DDS_ReturnCode_t W##_dispose_w_key_w_timestamp(W *self, const char *key, const DDS_InstanceHandle_t *handle, \
                                                   const struct DDS_Time_t *source_timestamp)                  \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_dispose_w_timestamp(self, &sample, handle, source_timestamp);                               \
    }                                                                                                          \
    DDS_ReturnCode_t W##_dispose_w_key_w_params(W *self, const char *key, struct DDS_WriteParams_t *params)    \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_dispose_w_params(self, &sample, params);                                                    \
    }                                                                                                          \
    DDS_ReturnCode_t W##_get_key_value_w_key(W *self, char *key, const DDS_InstanceHandle_t *handle)           \
    {                                                                                                          \
        return redevadi::typed::keyValueInto<KEYS>(                                                            \
                key, [&](KEYS::Record *holder) { return DDS_DataWriter_get_key_value_untypedI(self, holder, handle); }); \
    }                                                                                                          \
    DDS_InstanceHandle_t W##_lookup_instance_w_key(W *self, const char *key)                                   \
    {                                                                                                          \
        KEYS::Record sample = KEYS::keyOnly(key);                                                              \
        return W##_lookup_instance(self, &sample);                                                             \
    }                                                                                                          \
    }

#endif
