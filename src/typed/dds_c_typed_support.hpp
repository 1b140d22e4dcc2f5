/* Pieces the typed type supports share: the traits of a type whose sample is a plain record, and
 * the registration of a builtin type's plug-in with a participant. */
#ifndef redevadi_src_typed_dds_c_typed_support_hpp
#define redevadi_src_typed_dds_c_typed_support_hpp

#include "common/dds_log.h"
#include "dave/type/dave_type_plugin.h"
#include "redevadi/domain/dds_c_domain_participant.h"

namespace redevadi::typed {

/* A type whose sample is a record passed by address: the plug-in sees the record itself. */
template <typename T>
struct RecordTraits {
    using Data = const T *;
    using KeyHolder = T *;
    using Sample = T;
    // `Data` is itself a pointer, so `sample` is a reference to a pointer and the return hands on
    // the pointer's value, not the address of the caller's variable. With a sample at 0x1000 the
    // result is 0x1000; returning `&sample` would compile just as well and make the untyped side
    // read the pointer variable as if it were the record. Nothing is copied, so the record has to
    // stay alive while the untyped side uses the result. NULL comes out as NULL, which leaves the
    // refusal to the untyped operation.
    static const void *untyped(const Data &sample) { return sample; }
    // The same pass-through as `untyped`, but without const, because the holder is written to. The
    // holder must point to a complete T: the conversion to `void *` drops the type, and nothing
    // after it can tell a wrong record from a right one. The pointer arrives by reference but is
    // not changed here, so the caller's holder still points to the same record afterwards.
    static void *untypedKey(KeyHolder &holder) { return holder; }
    // Takes the pointer by value and without const, so the record behind it can be filled in place
    // and no result has to be copied back. As in the other two conversions the address stays the
    // same and NULL stays NULL. A type whose sample is not a plain record needs traits of its own,
    // since these three conversions rely on the typed and the untyped side seeing the same bytes.
    static void *untypedNext(T *sample) { return sample; }
};

/* A record type with its type name and its type support's sample allocation. */
template <typename T, const char *(*TypeName)(), T *(*Create)(const DDS_TypeAllocationParams_t *),
          void (*Delete)(T *, const DDS_TypeDeallocationParams_t *)>
struct SupportedRecordTraits : RecordTraits<T> {
    // The name comes through a function because a string literal cannot be a template argument,
    // while the address of a function can. `TypeName` is fixed at compile time, so the traits hold
    // no state and no object of them is needed. The record stamp below passes a small function in
    // an unnamed namespace, which makes the resulting traits type local to the source file that
    // uses the stamp.
    static const char *typeName() { return TypeName(); }
    // Returns just what `Create` returns, with no check or log line here, so a caller has to be
    // ready for whatever failure value that function uses. The parameters go through by address
    // and unread. The record stamp below binds `Create` to the type's create_data_w_params, so a
    // sample made through the traits comes from the same function as one made through the type's
    // plug-in support.
    static T *createSample(const DDS_TypeAllocationParams_t *params) { return Create(params); }
    // The counterpart of `createSample`. `Create` and `Delete` are separate template arguments and
    // the compiler checks only their signatures, so whoever names them must pick a matching pair
    // from one type support; otherwise a sample would be released in a different way from the one
    // it was allocated in. The deallocation parameters are a type of their own, so the allocation
    // parameters cannot be passed here by mistake.
    static void deleteSample(T *sample, const DDS_TypeDeallocationParams_t *params) { Delete(sample, params); }
};

/* Registers a fresh plug-in of a builtin type under `typeName` (or its default name); the
 * participant keeps its own copy, so the plug-in is dropped after. A NULL participant is ERROR,
 * unlogged, for register and unregister alike. */
inline DDS_ReturnCode_t registerType(DDS_DomainParticipant *participant, const char *typeName,
                                     DAVETypePlugin *(*make)(), void (*drop)(DAVETypePlugin *))
{
    // Tested before `make` runs, so this early return has no plug-in to release. Moving the test
    // below the creation would mean adding a `drop` to this path.
    if (participant == nullptr) {
        // The return code is the same as for a plug-in that could not be made, so a caller cannot
        // tell the two cases apart by the code alone. The log can: of the two, only the failed
        // creation writes a line here.
        return DDS_RETCODE_ERROR;
    }
    // From here on this function owns the plug-in, and a path that leaves with a non-NULL one has
    // to pass through `drop`. Each call makes its own: registering one type under the names "A"
    // and "B" makes two plug-ins and drops two, with nothing shared between the calls. A return
    // added between this line and the drop would leak the plug-in.
    DAVETypePlugin *plugin = make();
    // Handles a failed creation before the participant is involved, so the registration call is
    // never given a NULL plug-in and `drop` is never called with one.
    if (plugin == nullptr) {
        // Logged here because the return code alone does not say what failed. The text is the same
        // fixed one for every type that registers through this helper, and `typeName` is not part
        // of it, so the type has to be found from the context of the call.
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_CREATE_FAILURE_s, "type plugin");
        // The participant has not been called yet at this point, so a failure here leaves its
        // registrations as they were, and the caller has nothing to undo before trying again.
        return DDS_RETCODE_ERROR;
    }
    /* The participant refuses a NULL or too long name (after the plug-in was made: it is dropped
     * whatever the result). */
    DDS_ReturnCode_t result = DDS_DomainParticipant_register_type(participant, typeName, plugin, nullptr);
    // Must stay after the registration, which reads the plug-in while it makes its copy; dropping
    // earlier would hand the participant a deleted object. The line stands outside any test of
    // `result`, so a refused name and a successful registration release the plug-in alike. `drop`
    // has to be the delete function that belongs to `make`; the record stamp below passes the
    // type's Plugin_new and Plugin_delete together for this reason.
    drop(plugin);
    // Passes on the participant's own code instead of folding it into ERROR, so callers can tell
    // its reasons for refusing apart. It was stored before the drop, which returns nothing and so
    // cannot change the outcome.
    return result;
}

// Needs no `make` or `drop`, since the registration is found by name alone and no plug-in is
// created. A caller who registered the type as "A" must therefore pass "A" here too, not the
// type's own name. Both helpers are ordinary functions, not templates, defined in a header, so
// without `inline` two source files including it would each define them and the link would fail.
inline DDS_ReturnCode_t unregisterType(DDS_DomainParticipant *participant, const char *typeName)
{
    // Only the participant is tested here. `typeName` goes on as it is, NULL included, and the
    // participant's answer to it becomes the result.
    if (participant == nullptr) {
        // Gives the same code as `registerType` for the same mistake, so callers can treat the
        // pair alike.
        return DDS_RETCODE_ERROR;
    }
    // The result is the participant's own, unchanged, as in `registerType`.
    return DDS_DomainParticipant_unregister_type(participant, typeName);
}

}  // namespace redevadi::typed

/* The typed writer, typed reader and type support of a record type T with a hand-written
 * plug-in (T##Plugin_new/_delete) and plug-in support (T##PluginSupport_*): one stamp per type.
 * A NULL participant is ERROR for register and unregister (the shared helpers say so). */
#define DDS_TYPED_RECORD_SUPPORT_DEFINE(T)                                                                     \
    namespace {                                                                                                \
    const char *T##_typeName() { return T##TYPENAME; }                                                         \
    using T##_Traits = redevadi::typed::SupportedRecordTraits<T, T##_typeName, T##PluginSupport_create_data_w_params, \
                                                              T##PluginSupport_destroy_data_w_params>;         \
    }                                                                                                          \
    DDS_TYPED_WRITER_DEFINE(T##DataWriter, T##_Traits)                                                         \
    DDS_TYPED_READER_DEFINE(T##DataReader, T##Seq, T, T##_Traits, T *)                                         \
    extern "C" {                                                                                               \
    DDS_ReturnCode_t T##TypeSupport_register_type(DDS_DomainParticipant *participant, const char *type_name)  \
    {                                                                                                          \
        return redevadi::typed::registerType(participant, type_name, T##Plugin_new, T##Plugin_delete);              \
    }                                                                                                          \
    DDS_ReturnCode_t T##TypeSupport_unregister_type(DDS_DomainParticipant *participant, const char *type_name) \
    {                                                                                                          \
        return redevadi::typed::unregisterType(participant, type_name);                                        \
    }                                                                                                          \
    const char *T##TypeSupport_get_type_name(void) { return T##TYPENAME; }                                     \
    T *T##TypeSupport_create_data(void) { return T##PluginSupport_create_data(); }                             \
    void T##TypeSupport_delete_data(T *sample) { T##PluginSupport_destroy_data(sample); }                      \
    DDS_ReturnCode_t T##TypeSupport_copy_data(T *dst, const T *src)                                            \
    {                                                                                                          \
        return T##_copy(dst, src) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                                        \
    }                                                                                                          \
    void T##TypeSupport_print_data(const T *sample) { T##PluginSupport_print_data(sample, nullptr, 0); }       \
    }

/* The type-support forms with explicit allocation flags, parameters and sizes of type support TS
 * over the sample functions T##_* and plug-in support T##PluginSupport_* of its SAMPLE.
 * SIZE_PARAMS and SIZE_ARGS are parenthesized lists of the sized forms' leading size parameters
 * and arguments, each followed by a comma: () or (DDS_Long key_size,) and (key_size,). */
#define DDS_TYPED_SUPPORT_LIST(...) __VA_ARGS__
// The parentheses keep each size list, commas included, together as one macro argument; putting
// DDS_TYPED_SUPPORT_LIST in front then strips them. With (DDS_Long key_size,) the parameters
// become `DDS_Long key_size, DDS_Long size`, with () just `DDS_Long size`. Without its trailing
// comma a non-empty list would run into `size`. Both lists must name the same sizes in the same
// order. The initialize forms turn a true or false result into OK or ERROR, while the delete and
// finalize forms return OK whatever happens, as they look at no result. The stamp opens its own
// extern "C" block, so use it outside functions and classes.
#define DDS_TYPED_SUPPORT_FORMS_DEFINE(TS, T, SAMPLE, SIZE_PARAMS, SIZE_ARGS)                                  \
    extern "C" {                                                                                               \
    void TS##_finalize(void) {}                                                                                \
    SAMPLE *TS##_create_data_ex(DDS_Boolean allocate_pointers)                                                 \
    {                                                                                                          \
        return T##PluginSupport_create_data_ex(allocate_pointers);                                             \
    }                                                                                                          \
    SAMPLE *TS##_create_data_w_size_ex(DDS_TYPED_SUPPORT_LIST SIZE_PARAMS DDS_Long size, DDS_Boolean allocate_pointers)               \
    {                                                                                                          \
        return T##PluginSupport_create_data_w_size_ex(DDS_TYPED_SUPPORT_LIST SIZE_ARGS size, allocate_pointers);                      \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_delete_data_ex(SAMPLE *sample, DDS_Boolean delete_pointers)                          \
    {                                                                                                          \
        T##PluginSupport_destroy_data_ex(sample, delete_pointers);                                             \
        return DDS_RETCODE_OK;                                                                                 \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_initialize_data_ex(SAMPLE *sample, DDS_Boolean allocate_pointers)                    \
    {                                                                                                          \
        return T##_initialize_ex(sample, allocate_pointers, DDS_BOOLEAN_TRUE) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR; \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_initialize_data_w_params(SAMPLE *sample, const DDS_TypeAllocationParams_t *params)   \
    {                                                                                                          \
        return T##_initialize_w_params(sample, params) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                   \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_initialize_data_w_size(SAMPLE *sample, DDS_TYPED_SUPPORT_LIST SIZE_PARAMS DDS_Long size)                    \
    {                                                                                                          \
        return T##_initialize_w_size(sample, DDS_TYPED_SUPPORT_LIST SIZE_ARGS size) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;             \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_initialize_data_w_size_ex(SAMPLE *sample, DDS_TYPED_SUPPORT_LIST SIZE_PARAMS DDS_Long size,                 \
                                                    DDS_Boolean allocate_pointers)                             \
    {                                                                                                          \
        return T##_initialize_w_size_ex(sample, DDS_TYPED_SUPPORT_LIST SIZE_ARGS size, allocate_pointers) ? DDS_RETCODE_OK            \
                                                                                   : DDS_RETCODE_ERROR;        \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_finalize_data_ex(SAMPLE *sample, DDS_Boolean delete_pointers)                        \
    {                                                                                                          \
        T##_finalize_ex(sample, delete_pointers);                                                              \
        return DDS_RETCODE_OK;                                                                                 \
    }                                                                                                          \
    /* NULL parameters leave the sample as it is. */                                                           \
    DDS_ReturnCode_t TS##_finalize_data_w_params(SAMPLE *sample, const DDS_TypeDeallocationParams_t *params)   \
    {                                                                                                          \
        T##_finalize_w_params(sample, params);                                                                 \
        return DDS_RETCODE_OK;                                                                                 \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_data_to_string(const SAMPLE *sample, char *str, DDS_UnsignedLong *str_size,          \
                                         const DDS_PrintFormatProperty *property)                              \
    {                                                                                                          \
        return T##Plugin_data_to_string(sample, str, str_size, property);                                      \
    }                                                                                                          \
    }


/* The data forms of the type-support family of a record type T, over its T##_* record functions and
 * its plug-in support T##PluginSupport_*: create and delete with allocation flags or parameters, and
 * in-place initialize and finalize in their three forms. Used inside an extern "C" block. */
#define DDS_TYPED_SUPPORT_DATA_FORMS_DEFINE(T)                                                               \
    T *T##TypeSupport_create_data_ex(DDS_Boolean allocate_pointers)                                          \
    {                                                                                                        \
        return T##PluginSupport_create_data_ex(allocate_pointers);                                           \
    }                                                                                                        \
    T *T##TypeSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params)                  \
    {                                                                                                        \
        return T##PluginSupport_create_data_w_params(params);                                                \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_delete_data_ex(T *sample, DDS_Boolean delete_pointers)                   \
    {                                                                                                        \
        T##PluginSupport_destroy_data_ex(sample, delete_pointers);                                           \
        return DDS_RETCODE_OK;                                                                               \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_delete_data_w_params(T *sample, const struct DDS_TypeDeallocationParams_t *params) \
    {                                                                                                        \
        T##PluginSupport_destroy_data_w_params(sample, params);                                              \
        return DDS_RETCODE_OK;                                                                               \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_initialize_data(T *sample)                                               \
    {                                                                                                        \
        return T##_initialize(sample) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                                  \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_initialize_data_ex(T *sample, DDS_Boolean allocate_pointers)             \
    {                                                                                                        \
        return T##_initialize_ex(sample, allocate_pointers, DDS_BOOLEAN_TRUE) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR; \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_initialize_data_w_params(T *sample, const struct DDS_TypeAllocationParams_t *params) \
    {                                                                                                        \
        return T##_initialize_w_params(sample, params) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;                 \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_finalize_data(T *sample)                                                 \
    {                                                                                                        \
        T##_finalize(sample);                                                                                \
        return DDS_RETCODE_OK;                                                                               \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_finalize_data_ex(T *sample, DDS_Boolean delete_pointers)                 \
    {                                                                                                        \
        T##_finalize_ex(sample, delete_pointers);                                                            \
        return DDS_RETCODE_OK;                                                                               \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_finalize_data_w_params(T *sample, const struct DDS_TypeDeallocationParams_t *params) \
    {                                                                                                        \
        T##_finalize_w_params(sample, params);                                                               \
        return DDS_RETCODE_OK;                                                                               \
    }

/* The rest of the type-support family of a generated record type T (besides what
 * DDS_TYPED_RECORD_SUPPORT_DEFINE stamps): the forms with allocation flags and parameters, in-place
 * initialize and finalize, the TypeCode and the CDR buffer conversions, over T##_* and the plug-in
 * support and plug-in T##PluginSupport_* and T##Plugin_*. */
#define DDS_TYPED_GENERATED_SUPPORT_FORMS_DEFINE(T)                                                          \
    extern "C" {                                                                                             \
    void T##TypeSupport_finalize(void) {}                                                                    \
    DDS_TYPED_SUPPORT_DATA_FORMS_DEFINE(T)                                                                   \
    DDS_TypeCode *T##TypeSupport_get_typecode(void) { return T##_get_typecode(); }                           \
    DDS_ReturnCode_t T##TypeSupport_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,     \
                                                                 const T *sample)                            \
    {                                                                                                        \
        return T##Plugin_serialize_to_cdr_buffer(buffer, length, sample) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR; \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_serialize_data_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,  \
                                                                    const T *sample,                         \
                                                                    DDS_DataRepresentationId_t representation) \
    {                                                                                                        \
        return T##Plugin_serialize_to_cdr_buffer_ex(buffer, length, sample, representation) ? DDS_RETCODE_OK \
                                                                                             : DDS_RETCODE_ERROR; \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_deserialize_data_from_cdr_buffer(T *sample, const char *buffer,          \
                                                                     DDS_UnsignedLong length)                \
    {                                                                                                        \
        return T##Plugin_deserialize_from_cdr_buffer(sample, buffer, length) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR; \
    }                                                                                                        \
    DDS_ReturnCode_t T##TypeSupport_data_to_string(const T *sample, char *str, DDS_UnsignedLong *str_size,   \
                                                   const struct DDS_PrintFormatProperty *property)           \
    {                                                                                                        \
        return T##Plugin_data_to_string(sample, str, str_size, property);                                    \
    }                                                                                                        \
    }

#endif
