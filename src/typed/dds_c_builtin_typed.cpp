/* Type supports and typed writers of the builtin string and keyed string types. */
#include "redevadi/typed/dds_c_builtin_typed.h"

#include "common/dds_log.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/topic/dds_c_topic.h"
#include "typed/dds_c_typed_reader.hpp"
#include "typed/dds_c_typed_support.hpp"
#include "typed/dds_c_typed_writer.hpp"

namespace {

/* The string type's sample is the text itself; the plug-in sees the address of a variable holding
 * it (the layout of DDS_StringWrapper). A NULL text gives no sample at all, which the untyped
 * family refuses as a bad parameter. */
struct StringTraits {
    // Marks the sample as bare text instead of a record. It belongs with the three aliases below:
    // Data is the text pointer, Sample the character it points to, and KeyHolder a pointer to
    // writable text.
    static constexpr bool kTextSample = true;
    using Data = const char *;
    using KeyHolder = char *;
    using Sample = char;
    // The same constant that DDS_StringTypeSupport_get_type_name returns, so the typed reader and
    // writer and the type support agree on the name.
    static const char *typeName() { return DDS_StringTYPENAME; }
    // Takes the text by reference because the result is the address of the caller's own variable;
    // with a by-value parameter that address would be dead on return. For the text "abc" the
    // result points to the variable holding the pointer, not to the letter a. It stays good only
    // as long as that variable does.
    static const void *untyped(const Data &text) { return text != nullptr ? static_cast<const void *>(&text) : nullptr; }
    /* The caller's text as a wrapper, as for a sample. The string type has no key, so the untyped
     * family answers without writing into it; a NULL text is refused as a missing holder. */
    static void *untypedKey(KeyHolder &text) { return text != nullptr ? static_cast<void *>(&text) : nullptr; }
    /* The caller's heap string (or NULL) as a wrapper: the reader replaces it to fit. */
    static void *untypedNext(char **text) { return text; }
    /* The next sample goes through the string reader's own form, which refuses a NULL place for
     * the text as a failed copy. */
    static DDS_ReturnCode_t nextSample(DDS_StringDataReader *self, char **text, DDS_SampleInfo *info, DDS_Boolean take)
    {
        // Data and control leave the template here: the function at the end of this file checks
        // text and then calls the untyped reader. The take flag passes through both untouched.
        return DDS_StringDataReader_read_or_take_next_sampleI(self, text, info, take);
    }
    // Goes through the public type-support function, so a string made by way of these traits comes
    // from the same place as one from DDS_StringTypeSupport_create_data and can be released in the
    // same way.
    static Sample *createSample(const DDS_TypeAllocationParams_t *params)
    {
        return DDS_StringTypeSupport_create_data_w_params(params);
    }
    // Counterpart of createSample. NULL parameters are allowed here, unlike at creation, and mean
    // that the pointers are deleted too.
    static void deleteSample(Sample *sample, const DDS_TypeDeallocationParams_t *params)
    {
        DDS_StringTypeSupport_delete_data_w_params(sample, params);
    }
};

using KeyedStringTraits =
        redevadi::typed::SupportedRecordTraits<DDS_KeyedString, DDS_KeyedStringTypeSupport_get_type_name,
                                               DDS_KeyedStringTypeSupport_create_data_w_params,
                                               DDS_KeyedStringTypeSupport_delete_data_w_params>;

using redevadi::typed::registerType;
using redevadi::typed::unregisterType;

/* The keyed string's key: a record around the caller's key with an empty value (the key hash
 * serializes the record, and a NULL value cannot be serialized). */
struct KeyedStringKeys {
    using Record = DDS_KeyedString;
    // Builds the record without copying, so it owns neither string: the key is still the caller's
    // and the value is a shared static array. The record is good only while the caller's key
    // lives.
    static Record keyOnly(const char *key)
    {
        // Static, because the returned record still points to it after this function has ended. It
        // is a writable array and not a literal since the record's field is a plain char pointer,
        // yet all records built here share it, so nothing may write into it.
        static char empty[1] = {'\0'};
        // The cast only fits the caller's const key to the record's non-const field; the text is
        // not changed here.
        return DDS_KeyedString {const_cast<char *>(key), empty};
    }
    // Returns a reference to the pointer field and not the pointer's value, so a caller can also
    // put another pointer into the record.
    static char *&keyOf(Record &record) { return record.key; }
    static void finalize(Record *record) { DDS_KeyedString_finalize(record); }
};

}  // namespace

// The string type and the keyed string get the same basic reader and writer stamps, but only the
// keyed string gets the two key forms, which take their record from KeyedStringKeys. The string
// has no key to build one from. The order of the arguments matters: the traits decide how a typed
// sample becomes the untyped pointer that the reader and writer underneath work with.
DDS_TYPED_WRITER_DEFINE(DDS_StringDataWriter, StringTraits)
DDS_TYPED_WRITER_DEFINE(DDS_KeyedStringDataWriter, KeyedStringTraits)
DDS_TYPED_READER_DEFINE(DDS_StringDataReader, DDS_StringSeq, DDS_String, StringTraits, char **)
DDS_TYPED_READER_DEFINE(DDS_KeyedStringDataReader, DDS_KeyedStringSeq, DDS_KeyedString, KeyedStringTraits,
                        DDS_KeyedString *)
DDS_TYPED_READER_DEFINE_FORMS(DDS_StringDataReader, DDS_StringSeq, DDS_String)
DDS_TYPED_READER_DEFINE_FORMS(DDS_KeyedStringDataReader, DDS_KeyedStringSeq, DDS_KeyedString)
DDS_TYPED_READER_DEFINE_CONSISTENCY(DDS_KeyedStringDataReader, DDS_KeyedString)
DDS_TYPED_READER_DEFINE_KEY_FORMS(DDS_KeyedStringDataReader, KeyedStringKeys)
DDS_TYPED_WRITER_DEFINE_KEY_FORMS(DDS_KeyedStringDataWriter, KeyedStringKeys)

DDS_TYPED_SUPPORT_FORMS_DEFINE(DDS_StringTypeSupport, DDS_String, char, (), ())
DDS_TYPED_SUPPORT_FORMS_DEFINE(DDS_KeyedStringTypeSupport, DDS_KeyedString, DDS_KeyedString, (DDS_Long key_size,),
                               (key_size,))

extern "C" {

// ---- String type support --------------------------------------------------------------------------

DDS_ReturnCode_t DDS_StringTypeSupport_register_type(DDS_DomainParticipant *participant, const char *type_name)
{
    // The plug-in's constructor and destructor are handed to the shared helper as a pair. They
    // must belong to the same plug-in type, since what the first makes is given to the second.
    return registerType(participant, type_name, DDS_StringPlugin_new, DDS_StringPlugin_delete);
}

DDS_ReturnCode_t DDS_StringTypeSupport_unregister_type(DDS_DomainParticipant *participant, const char *type_name)
{
    // The name has to be the one used at registration, which is the caller's choice and need not
    // be DDS_StringTYPENAME.
    return unregisterType(participant, type_name);
}

const char *DDS_StringTypeSupport_get_type_name(void)
{
    return DDS_StringTYPENAME;
}

DDS_TypeCode *DDS_StringTypeSupport_get_typecode(void)
{
    return DDS_String_get_typecode();
}

char *DDS_StringTypeSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params)
{
    // A string with the plug-in's default room (NULL parameters: NULL), as the typed writers'
    // create_data forms hand out.
    return DDS_StringPluginSupport_create_data_w_params(params);
}

char *DDS_StringTypeSupport_create_data(void)
{
    // Defaults are spelled out because the _w_params form answers NULL parameters with a NULL
    // string. The local variable is enough, as the parameters are only needed during the call.
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    return DDS_StringTypeSupport_create_data_w_params(&params);
}

void DDS_StringTypeSupport_delete_data_w_params(char *sample, const struct DDS_TypeDeallocationParams_t *params)
{
    // Missing parameters count as a wish to delete the pointers: NULL gives TRUE, while a
    // structure with delete_pointers set to FALSE passes FALSE on to the plug-in.
    DDS_StringPluginSupport_destroy_data_ex(sample, params != nullptr ? params->delete_pointers : DDS_BOOLEAN_TRUE);
}

void DDS_StringTypeSupport_delete_data(char *sample)
{
    // Releases the text directly, without the plug-in or any parameters, so the sample must be a
    // string from the DDS_String family, like the duplicates made in copy_data below.
    DDS_String_free(sample);
}

// Replaces the string held in *dst with a fresh duplicate of src. The destination is the address
// of the caller's pointer because a longer text needs a new block, so any other pointer to the old
// string is dead after success. The result is a DDS_Boolean, not a return code: TRUE must not be
// compared with DDS_RETCODE_OK.
DDS_Boolean DDS_StringTypeSupport_copy_data(char **dst, const char *src)
{
    // A NULL place or a NULL text is reported with the same log and the same FALSE as a failed
    // duplication, and *dst is not touched.
    if (dst == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // The duplicate is made before the old string is freed, so when it fails *dst still holds its
    // former text. With *dst "old" and src "new", a failure here leaves "old" in place.
    char *copy = DDS_String_dup(src);
    if (copy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_COPY_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    // Freed only now because src may be the very string in *dst; freeing it first would make the
    // duplication read released memory.
    DDS_String_free(*dst);
    *dst = copy;
    return DDS_BOOLEAN_TRUE;
}

// ---- Keyed string type support --------------------------------------------------------------------

DDS_ReturnCode_t DDS_KeyedStringTypeSupport_register_type(DDS_DomainParticipant *participant, const char *type_name)
{
    // Same helper as for the string type, with the keyed string's own pair of plug-in functions.
    return registerType(participant, type_name, DDS_KeyedStringPlugin_new,
                        DDS_KeyedStringPlugin_delete);
}

DDS_ReturnCode_t DDS_KeyedStringTypeSupport_unregister_type(DDS_DomainParticipant *participant,
                                                            const char *type_name)
{
    return unregisterType(participant, type_name);
}

// Also a template argument of KeyedStringTraits above, so the typed reader and writer take their
// type name from this function. Changing what it returns changes them too.
const char *DDS_KeyedStringTypeSupport_get_type_name(void)
{
    return DDS_KeyedStringTYPENAME;
}

DDS_TypeCode *DDS_KeyedStringTypeSupport_get_typecode(void)
{
    return DDS_KeyedString_get_typecode();
}

// Makes an empty-handed check of the parameters: they must be present, but none of their fields is
// read, so different settings give the same kind of sample. The caller owns the result and returns
// it through one of the delete functions below.
DDS_KeyedString *DDS_KeyedStringTypeSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *params)
{
    // Refused with a log here, whereas the string type's form leaves NULL parameters to its
    // plug-in.
    if (params == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_BAD_PARAMETER_s, "alloc_params");
        return nullptr;
    }
    return DDS_KeyedString_new();
}

DDS_KeyedString *DDS_KeyedStringTypeSupport_create_data(void)
{
    // Needs no default parameters, as the string form does, because the _w_params form would not
    // read them anyway.
    return DDS_KeyedString_new();
}

// The parameters are unnamed and ignored, so delete_pointers has no effect for this type and NULL
// is as good as a filled structure. This differs from the string type, which hands that flag to
// its plug-in.
void DDS_KeyedStringTypeSupport_delete_data_w_params(DDS_KeyedString *sample,
                                                     const struct DDS_TypeDeallocationParams_t *)
{
    DDS_KeyedString_delete(sample);
}

void DDS_KeyedStringTypeSupport_delete_data(DDS_KeyedString *sample)
{
    DDS_KeyedString_delete(sample);
}

DDS_Boolean DDS_KeyedStringTypeSupport_copy_data(DDS_KeyedString *dst, const DDS_KeyedString *src)
{
    // Here dst is an existing record whose fields are filled, not the address of a pointer as for
    // the string type. The result is again a DDS_Boolean and not a return code.
    return DDS_KeyedString_copy(dst, src);
}

// ---- String type support: sample operations ------------------------------------------------------

char *DDS_StringTypeSupport_create_data_w_size(DDS_Long size)
{
    // For a caller that knows how much room it needs; create_data takes the plug-in's default
    // instead.
    return DDS_StringPluginSupport_create_data_w_size(size);
}

DDS_ReturnCode_t DDS_StringTypeSupport_initialize_data(char *sample)
{
    // The plug-in side answers with a Boolean, so the cause of a failure is lost here: whatever is
    // not a success becomes DDS_RETCODE_ERROR.
    return DDS_String_initialize(sample) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_StringTypeSupport_finalize_data(char *sample)
{
    // The call gives no result to report, hence the constant OK below. The pointer is passed by
    // value, so the caller's variable keeps its old value afterwards.
    DDS_String_finalize(sample);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_StringTypeSupport_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                   const char *sample)
{
    // The length goes in by address, so the plug-in can use it to report back as well as to read
    // it.
    return DDS_StringPlugin_serialize_to_cdr_buffer(buffer, length, sample) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_StringTypeSupport_deserialize_data_from_cdr_buffer(char **sample, const char *buffer,
                                                                       DDS_UnsignedLong length)
{
    // Takes the address of the string pointer, where the keyed form takes the record itself: bare
    // text has no field in which a different pointer could be stored.
    return DDS_StringPlugin_deserialize_from_cdr_buffer(sample, buffer, length) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

// ---- Keyed string type support: sample operations ------------------------------------------------

DDS_KeyedString *DDS_KeyedStringTypeSupport_create_data_w_size(DDS_Long key_size, DDS_Long size)
{
    // The key's size comes first. The support forms stamped above for this type carry the same
    // extra leading parameter, key_size, and the string type's have empty parentheses in its
    // place.
    return DDS_KeyedStringPluginSupport_create_data_w_size(key_size, size);
}

DDS_ReturnCode_t DDS_KeyedStringTypeSupport_initialize_data(DDS_KeyedString *sample)
{
    return DDS_KeyedString_initialize(sample) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_KeyedStringTypeSupport_finalize_data(DDS_KeyedString *sample)
{
    // As for the string type, nothing comes back from the call, so the caller is told OK in each
    // case.
    DDS_KeyedString_finalize(sample);
    return DDS_RETCODE_OK;
}

void DDS_KeyedStringTypeSupport_print_data(const DDS_KeyedString *sample)
{
    DDS_KeyedStringPluginSupport_print_data(sample, nullptr, 0);
}

DDS_ReturnCode_t DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                                        const DDS_KeyedString *sample)
{
    return DDS_KeyedStringPlugin_serialize_to_cdr_buffer(buffer, length, sample) ? DDS_RETCODE_OK
                                                                                  : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length,
                                                                           const DDS_KeyedString *sample,
                                                                           DDS_Short representation)
{
    // The representation is passed on as given and a value the plug-in cannot serve comes back as
    // its failure, turned into DDS_RETCODE_ERROR. The form without this parameter leaves the
    // choice to the plug-in.
    return DDS_KeyedStringPlugin_serialize_to_cdr_buffer_ex(buffer, length, sample, representation)
                   ? DDS_RETCODE_OK
                   : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_KeyedStringTypeSupport_deserialize_data_from_cdr_buffer(DDS_KeyedString *sample,
                                                                            const char *buffer,
                                                                            DDS_UnsignedLong length)
{
    // The sample must already exist, since only its address is passed and no new record can be
    // returned. The length is a plain value here, the size of the input, and not an address as in
    // serialization.
    return DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(sample, buffer, length) ? DDS_RETCODE_OK
                                                                                      : DDS_RETCODE_ERROR;
}

// ---- Keyed string writer conveniences --------------------------------------------------------------

DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter *self, const char *key,
                                                             const char *str, const DDS_InstanceHandle_t *handle)
{
    // The sample lives on the stack and borrows both strings, so nothing is allocated or freed
    // here, and key and str must stay valid until the write returns. The casts only fit them to
    // the record's non-const fields. The initializers go by position, key first and then value;
    // swapping them would compile without complaint.
    DDS_KeyedString sample {const_cast<char *>(key), const_cast<char *>(str)};
    return DDS_KeyedStringDataWriter_write(self, &sample, handle);
}

DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key_w_timestamp(DDS_KeyedStringDataWriter *self,
                                                                         const char *key, const char *str,
                                                                         const DDS_InstanceHandle_t *handle,
                                                                         const struct DDS_Time_t *source_timestamp)
{
    // Built as in write_string_w_key; only the write below differs, taking the source time from
    // the caller.
    DDS_KeyedString sample {const_cast<char *>(key), const_cast<char *>(str)};
    return DDS_KeyedStringDataWriter_write_w_timestamp(self, &sample, handle, source_timestamp);
}

DDS_ReturnCode_t DDS_KeyedStringDataWriter_write_string_w_key_w_params(DDS_KeyedStringDataWriter *self,
                                                                      const char *key, const char *str,
                                                                      struct DDS_WriteParams_t *params)
{
    // Same borrowed sample. The parameters are not const, so the write can also hand values back
    // to the caller through them.
    DDS_KeyedString sample {const_cast<char *>(key), const_cast<char *>(str)};
    return DDS_KeyedStringDataWriter_write_w_params(self, &sample, params);
}

// The single next-sample path of the string reader: the typed template arrives here through
// StringTraits::nextSample. One function serves both reading and taking, with take choosing
// between them.
DDS_ReturnCode_t DDS_StringDataReader_read_or_take_next_sampleI(DDS_StringDataReader *self, char **received_data,
                                                               DDS_SampleInfo *sample_info, DDS_Boolean take)
{
    // Tested before the untyped call, because without a place for the text a sample could be taken
    // from the reader and then have nowhere to go.
    if (received_data == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, DDS_LOG_COPY_FAILURE_s, "sample");
        // The code is that of a failed copy, in line with the log above, and not
        // DDS_RETCODE_BAD_PARAMETER.
        return DDS_RETCODE_ERROR;
    }
    // The caller's string pointer is the wrapper the reader's copy replaces to fit.
    return DDS_DataReader_read_or_take_next_sample_untypedI(self, received_data, sample_info, take);
}

}  // extern "C"
