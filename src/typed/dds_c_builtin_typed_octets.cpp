/* Type supports, typed writers and typed readers of the builtin octets and keyed octets types. */
#include "redevadi/typed/dds_c_builtin_typed_octets.h"

#include <cstdio>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/topic/dds_c_topic.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"
#include "typed/dds_c_typed_writer.hpp"

namespace {

using redevadi::typed::registerType;
using redevadi::typed::unregisterType;

using OctetsTraits = redevadi::typed::SupportedRecordTraits<DDS_Octets, DDS_OctetsTypeSupport_get_type_name,
                                                            DDS_OctetsTypeSupport_create_data_w_params,
                                                            DDS_OctetsTypeSupport_delete_data_w_params>;
using KeyedOctetsTraits =
        redevadi::typed::SupportedRecordTraits<DDS_KeyedOctets, DDS_KeyedOctetsTypeSupport_get_type_name,
                                               DDS_KeyedOctetsTypeSupport_create_data_w_params,
                                               DDS_KeyedOctetsTypeSupport_delete_data_w_params>;

// Turns the Boolean answers of the record and plug-in functions into return codes for the
// type-support macro below. Only two outcomes exist, so a caller learns that an operation failed
// but not why.
DDS_ReturnCode_t mapped(DDS_Boolean ok)
{
    return ok ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

/* The caller's octets as a sample, or FALSE (with a log) when they cannot be one. */
bool octetsValid(const unsigned char *octets, DDS_Long length)
{
    // A NULL pointer is allowed only with length 0, which is an empty value. So NULL with 0
    // passes, NULL with 5 is refused, and a length of -1 is refused whatever the pointer. A
    // non-NULL pointer with length 0 passes as well.
    if (length < 0 || (octets == nullptr && length != 0)) {
        // Logged here once, so the write functions below only have to return
        // DDS_RETCODE_BAD_PARAMETER.
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "octets");
        return false;
    }
    return true;
}

/* The keyed octets' key: a record around the caller's key, with no value. */
struct KeyedOctetsKeys {
    using Record = DDS_KeyedOctets;
    // Length 0 with a NULL buffer is an empty value by the same rule as in octetsValid, so no
    // static placeholder is needed as it is for the keyed string. The key is borrowed, not copied,
    // and must outlive the record. The initializers go by position: key, length, value.
    static Record keyOnly(const char *key) { return DDS_KeyedOctets {const_cast<char *>(key), 0, nullptr}; }
    // A reference to the field itself, so a caller can exchange the record's key pointer as well
    // as read it.
    static char *&keyOf(Record &record) { return record.key; }
    static void finalize(Record *record) { DDS_KeyedOctets_finalize(record); }
};

/* Runs `write` over the octets of `octets`: its contiguous buffer in place, or else a temporary
 * copy made element by element (freed after). The sequence is never changed. */
template <typename Write>
DDS_ReturnCode_t withOctetsOf(const DDS_OctetSeq *octets, Write &&write)
{
    // A missing sequence is an error, unlike an empty one, which is written as a value of length
    // 0.
    if (octets == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "octets");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The sequence functions take a non-const pointer even for reading. The cast serves them, and
    // the calls below only read the length, the buffer and the elements.
    auto *seq = const_cast<DDS_OctetSeq *>(octets);
    const DDS_Long length = DDS_OctetSeq_get_length(seq);
    // NULL when the elements do not lie in one block, and possibly also when the sequence is
    // empty; the length tells these two cases apart in the next test.
    unsigned char *buffer = DDS_OctetSeq_get_contiguous_bufferI(seq);
    // The second half of the test matters for an empty sequence without a buffer: it is written as
    // length 0 with NULL. Without it the empty case would go on to ask the heap for 0 octets, and
    // a NULL answer would be mistaken for a lack of memory.
    if (buffer != nullptr || length == 0) {
        return write(length, buffer);
    }
    // The length is not 0 here, and an element is one octet, so the element count is also the size
    // of the block.
    auto *copy = static_cast<unsigned char *>(VOXOsapiHeap_malloc(static_cast<size_t>(length)));
    // The write is not run at all in this case, so a lack of memory never leads to a partial value
    // being sent.
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_OUT_OF_RESOURCES_s, "initializing sample");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Fetches the elements one at a time through the sequence's own accessor, the only way shown
    // here to reach them without a common block. For length 3 it fills copy[0] to copy[2], which
    // is the whole block.
    for (DDS_Long i = 0; i < length; ++i) {
        copy[i] = DDS_OctetSeq_get(seq, i);
    }
    // The result is kept so that the copy can be freed after a failed write as well as a good one.
    // The write must be finished with the buffer when it returns: a function passed in here may
    // not store the pointer, since the block is gone one line later.
    const DDS_ReturnCode_t rc = write(length, copy);
    VOXOsapiHeap_free(copy);
    return rc;
}

}  // namespace

// Both types get the same reader and writer stamps, and only the keyed one also gets key forms,
// built on KeyedOctetsKeys. The traits refer to type-support functions which
// OCTETS_TYPE_SUPPORT_DEFINE defines further down, so the names in the two places must stay in
// step.
DDS_TYPED_WRITER_DEFINE(DDS_OctetsDataWriter, OctetsTraits)
DDS_TYPED_WRITER_DEFINE(DDS_KeyedOctetsDataWriter, KeyedOctetsTraits)
DDS_TYPED_READER_DEFINE(DDS_OctetsDataReader, DDS_OctetsSeq, DDS_Octets, OctetsTraits, DDS_Octets *)
DDS_TYPED_READER_DEFINE(DDS_KeyedOctetsDataReader, DDS_KeyedOctetsSeq, DDS_KeyedOctets, KeyedOctetsTraits,
                        DDS_KeyedOctets *)
DDS_TYPED_READER_DEFINE_FORMS(DDS_OctetsDataReader, DDS_OctetsSeq, DDS_Octets)
DDS_TYPED_READER_DEFINE_FORMS(DDS_KeyedOctetsDataReader, DDS_KeyedOctetsSeq, DDS_KeyedOctets)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_OctetsDataReader, DDS_Octets)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_KeyedOctetsDataReader, DDS_KeyedOctets)
DDS_TYPED_READER_DEFINE_KEY_FORMS(DDS_KeyedOctetsDataReader, KeyedOctetsKeys)
DDS_TYPED_WRITER_DEFINE_KEY_FORMS(DDS_KeyedOctetsDataWriter, KeyedOctetsKeys)

/* The type-support operations both octets types share, over their sample and plug-in functions. */
#define OCTETS_TYPE_SUPPORT_DEFINE(TS, T, TYPENAME)                                                            \
    DDS_ReturnCode_t TS##_register_type(DDS_DomainParticipant *participant, const char *type_name)             \
    {                                                                                                          \
        return registerType(participant, type_name, T##Plugin_new, T##Plugin_delete);                          \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_unregister_type(DDS_DomainParticipant *participant, const char *type_name)           \
    {                                                                                                          \
        return unregisterType(participant, type_name);                                                         \
    }                                                                                                          \
    const char *TS##_get_type_name(void) { return TYPENAME; }                                                  \
    DDS_TypeCode *TS##_get_typecode(void) { return T##_get_typecode(); }                                       \
    T *TS##_create_data(void) { return T##_new(); }                                                            \
    T *TS##_create_data_w_params(const struct DDS_TypeAllocationParams_t *params)                             \
    {                                                                                                          \
        if (params == nullptr) {                                                                               \
            DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "alloc_params");                \
            return nullptr;                                                                                    \
        }                                                                                                      \
        return T##_new();                                                                                      \
    }                                                                                                          \
    void TS##_delete_data(T *sample) { T##_delete(sample); }                                                   \
    void TS##_delete_data_w_params(T *sample, const struct DDS_TypeDeallocationParams_t *) { T##_delete(sample); } \
    DDS_ReturnCode_t TS##_initialize_data(T *sample) { return mapped(T##_initialize(sample)); }                \
    DDS_ReturnCode_t TS##_finalize_data(T *sample)                                                             \
    {                                                                                                          \
        T##_finalize(sample);                                                                                  \
        return DDS_RETCODE_OK;                                                                                 \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_copy_data(T *dst, const T *src) { return mapped(T##_copy(dst, src)); }               \
    void TS##_print_data(const T *sample) { T##PluginSupport_print_data(sample, nullptr, 0); }                \
    DDS_ReturnCode_t TS##_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, const T *sample) \
    {                                                                                                          \
        return mapped(T##Plugin_serialize_to_cdr_buffer(buffer, length, sample));                              \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_serialize_data_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,              \
                                                          const T *sample, DDS_Short representation)           \
    {                                                                                                          \
        return mapped(T##Plugin_serialize_to_cdr_buffer_ex(buffer, length, sample, representation));           \
    }                                                                                                          \
    DDS_ReturnCode_t TS##_deserialize_data_from_cdr_buffer(T *sample, const char *buffer, DDS_UnsignedLong length) \
    {                                                                                                          \
        return mapped(T##Plugin_deserialize_from_cdr_buffer(sample, buffer, length));                          \
    }

DDS_TYPED_SUPPORT_FORMS_DEFINE(DDS_OctetsTypeSupport, DDS_Octets, DDS_Octets, (), ())
DDS_TYPED_SUPPORT_FORMS_DEFINE(DDS_KeyedOctetsTypeSupport, DDS_KeyedOctets, DDS_KeyedOctets, (DDS_Long key_size,),
                               (key_size,))

extern "C" {

// These stamps have to stay inside the extern "C" block, because the macro does not open one
// itself as the builtin-topic macro does. In the stamped code, create_data_w_params requires its
// parameters but reads no field of them, and delete_data_w_params ignores them. Its copy_data
// gives a DDS_ReturnCode_t, where the string types' copy_data gives a DDS_Boolean, so the results
// of the two families must be tested differently.
OCTETS_TYPE_SUPPORT_DEFINE(DDS_OctetsTypeSupport, DDS_Octets, DDS_OctetsTYPENAME)
OCTETS_TYPE_SUPPORT_DEFINE(DDS_KeyedOctetsTypeSupport, DDS_KeyedOctets, DDS_KeyedOctetsTYPENAME)

DDS_Octets *DDS_OctetsTypeSupport_create_data_w_size(DDS_Long size)
{
    // Written out and not part of the macro because the two types take different arguments: a
    // value size alone here, a key size and a value size below.
    return DDS_Octets_new_w_size(size);
}

DDS_KeyedOctets *DDS_KeyedOctetsTypeSupport_create_data_w_size(DDS_Long key_size, DDS_Long size)
{
    // Both sizes are of type DDS_Long, so swapped arguments would not be noticed by the compiler;
    // the key's size goes first.
    return DDS_KeyedOctets_new_w_size(key_size, size);
}

// Belongs to the string type, whose other support functions are in dds_c_builtin_typed.cpp. A
// change to the string type support has to take this place into account too.
void DDS_StringTypeSupport_print_data(const char *sample)
{
    DDS_StringPluginSupport_print_data(sample, nullptr, 0);
}

// Wraps the caller's buffer in a sample and hands it to the typed write. The other plain-buffer
// functions below follow the same three steps: check the octets, build a sample on the stack, call
// the write form that matches.
DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets(DDS_OctetsDataWriter *self, const unsigned char *octets,
                                                  DDS_Long length, const DDS_InstanceHandle_t *handle)
{
    // Done before the sample is built, so a negative length or a missing buffer never reaches the
    // writer.
    if (!octetsValid(octets, length)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The sample borrows the buffer and owns nothing, so there is nothing to free after the write,
    // and the caller must keep the octets valid until it returns. The cast removes const only to
    // suit the field.
    DDS_Octets sample {length, const_cast<unsigned char *>(octets)};
    return DDS_OctetsDataWriter_write(self, &sample, handle);
}

DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key(DDS_KeyedOctetsDataWriter *self, const char *key,
                                                             const unsigned char *octets, DDS_Long length,
                                                             const DDS_InstanceHandle_t *handle)
{
    // Covers the octets and their length but not the key, which is handed to the write as the
    // caller gave it.
    if (!octetsValid(octets, length)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Three fields by position: key, length, value. The unkeyed sample starts with the length, so
    // the two initializers are not interchangeable.
    DDS_KeyedOctets sample {const_cast<char *>(key), length, const_cast<unsigned char *>(octets)};
    return DDS_KeyedOctetsDataWriter_write(self, &sample, handle);
}

DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_w_timestamp(DDS_OctetsDataWriter *self,
                                                               const unsigned char *octets, DDS_Long length,
                                                               const DDS_InstanceHandle_t *handle,
                                                               const struct DDS_Time_t *source_timestamp)
{
    // The time is not looked at here; this test is about the octets alone, and the writer judges
    // the rest.
    if (!octetsValid(octets, length)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Same borrowed sample as in write_octets; the instance handle and the source time travel
    // beside it as separate arguments.
    DDS_Octets sample {length, const_cast<unsigned char *>(octets)};
    return DDS_OctetsDataWriter_write_w_timestamp(self, &sample, handle, source_timestamp);
}

DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_w_params(DDS_OctetsDataWriter *self, const unsigned char *octets,
                                                           DDS_Long length, struct DDS_WriteParams_t *params)
{
    // On this exit params is left exactly as the caller passed it, because the write that could
    // change it has not run.
    if (!octetsValid(octets, length)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Octets sample {length, const_cast<unsigned char *>(octets)};
    // There is no handle argument in this form: besides the sample, the parameter structure is all
    // that the write receives. It is not const, so values can come back through it.
    return DDS_OctetsDataWriter_write_w_params(self, &sample, params);
}

DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key_w_timestamp(DDS_KeyedOctetsDataWriter *self,
                                                                         const char *key,
                                                                         const unsigned char *octets, DDS_Long length,
                                                                         const DDS_InstanceHandle_t *handle,
                                                                         const struct DDS_Time_t *source_timestamp)
{
    // The same test as in the form without a time; a refusal is logged by octetsValid and not a
    // second time here.
    if (!octetsValid(octets, length)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Key and octets are both borrowed, so both must stay valid until the write below has
    // returned.
    DDS_KeyedOctets sample {const_cast<char *>(key), length, const_cast<unsigned char *>(octets)};
    return DDS_KeyedOctetsDataWriter_write_w_timestamp(self, &sample, handle, source_timestamp);
}

DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_w_key_w_params(DDS_KeyedOctetsDataWriter *self,
                                                                      const char *key, const unsigned char *octets,
                                                                      DDS_Long length, struct DDS_WriteParams_t *params)
{
    // Refuses bad octets before either the writer or params is touched.
    if (!octetsValid(octets, length)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // As above, the record is only a view of the caller's key and buffer and ends with this
    // function.
    DDS_KeyedOctets sample {const_cast<char *>(key), length, const_cast<unsigned char *>(octets)};
    return DDS_KeyedOctetsDataWriter_write_w_params(self, &sample, params);
}

// The sequence forms leave the checks to withOctetsOf instead of octetsValid: a NULL sequence
// gives DDS_RETCODE_BAD_PARAMETER, a failed temporary copy DDS_RETCODE_OUT_OF_RESOURCES, and
// otherwise the result is that of the write.
DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq(DDS_OctetsDataWriter *self, const DDS_OctetSeq *octets,
                                                      const DDS_InstanceHandle_t *handle)
{
    // Capturing by reference is sound because withOctetsOf runs the function before it returns and
    // does not keep it. The buffer it receives may be the temporary copy, so it must not be used
    // outside the body.
    return withOctetsOf(octets, [&](DDS_Long length, unsigned char *value) {
        DDS_Octets sample {length, value};
        return DDS_OctetsDataWriter_write(self, &sample, handle);
    });
}

DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq_w_timestamp(DDS_OctetsDataWriter *self,
                                                                  const DDS_OctetSeq *octets,
                                                                  const DDS_InstanceHandle_t *handle,
                                                                  const struct DDS_Time_t *source_timestamp)
{
    // Differs from the form above only in the write that is called. The length and buffer come
    // from withOctetsOf, and the handle and time from the enclosing call.
    return withOctetsOf(octets, [&](DDS_Long length, unsigned char *value) {
        DDS_Octets sample {length, value};
        return DDS_OctetsDataWriter_write_w_timestamp(self, &sample, handle, source_timestamp);
    });
}

DDS_ReturnCode_t DDS_OctetsDataWriter_write_octets_seq_w_params(DDS_OctetsDataWriter *self,
                                                               const DDS_OctetSeq *octets,
                                                               struct DDS_WriteParams_t *params)
{
    // The caller's params pointer is used inside the function, so what the write stores there is
    // visible to the caller afterwards, even when the octets came from a temporary copy.
    return withOctetsOf(octets, [&](DDS_Long length, unsigned char *value) {
        DDS_Octets sample {length, value};
        return DDS_OctetsDataWriter_write_w_params(self, &sample, params);
    });
}

// Only the octets can need a temporary copy. The key is a plain string and goes into the sample as
// the caller's own pointer.
DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key(DDS_KeyedOctetsDataWriter *self, const char *key,
                                                                 const DDS_OctetSeq *octets,
                                                                 const DDS_InstanceHandle_t *handle)
{
    // The sample is built inside the function because length and buffer are known only there. The
    // buffer is already non-const, so the key alone needs a cast.
    return withOctetsOf(octets, [&](DDS_Long length, unsigned char *value) {
        DDS_KeyedOctets sample {const_cast<char *>(key), length, value};
        return DDS_KeyedOctetsDataWriter_write(self, &sample, handle);
    });
}

// Keyed sequence form with a source time. An empty sequence is still written, as the key with a
// value of length 0; only a NULL sequence is refused.
DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_timestamp(
        DDS_KeyedOctetsDataWriter *self, const char *key, const DDS_OctetSeq *octets,
        const DDS_InstanceHandle_t *handle, const struct DDS_Time_t *source_timestamp)
{
    // The returned code passes through withOctetsOf unchanged, after any temporary copy has been
    // freed.
    return withOctetsOf(octets, [&](DDS_Long length, unsigned char *value) {
        DDS_KeyedOctets sample {const_cast<char *>(key), length, value};
        return DDS_KeyedOctetsDataWriter_write_w_timestamp(self, &sample, handle, source_timestamp);
    });
}

// Keyed sequence form with write parameters. If the sequence is NULL or the temporary copy cannot
// be made, the write does not run and params stays as it was.
DDS_ReturnCode_t DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_params(DDS_KeyedOctetsDataWriter *self,
                                                                          const char *key,
                                                                          const DDS_OctetSeq *octets,
                                                                          struct DDS_WriteParams_t *params)
{
    // Same pattern as the other sequence forms: the sample borrows the key and the buffer for the
    // length of this one write and releases neither.
    return withOctetsOf(octets, [&](DDS_Long length, unsigned char *value) {
        DDS_KeyedOctets sample {const_cast<char *>(key), length, value};
        return DDS_KeyedOctetsDataWriter_write_w_params(self, &sample, params);
    });
}

}  // extern "C"
