/* Type plug-ins of the infrastructure data types: the printers of each type, and the plug-in
 * family stamped from the generated-type template (dds_c_generated_type.hpp). */
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"

#include <cstring>
#include <type_traits>

#include "builtin/dds_c_generated_type.hpp"
#include "cdr/cdr_type.h"

using redevadi::builtin::generated::printHeader;

namespace {

// Prints samples of the infrastructure types as indented text and stamps out their plug-in
// functions. A printer first calls printHeader, and only if that returns true does it print the
// members one level deeper, calling other printers here for nested types. Sequences go through
// printSequence, which picks the array or the pointer-array walker, and printElement turns the
// untyped element the walker hands out back into a typed one. The printers build on each other,
// from properties to data holders to the helper around a data holder sequence. The last two
// functions wrap a bare sequence in that helper, so that it can be encoded and decoded like a
// structure.
template <typename R, void (*Print)(const R *, const char *, DDS_UnsignedLong)>
void printElement(const void *element, const char *name, uint32_t level)
{
    Print(static_cast<const R *>(element), name, level);
}

}  // namespace

extern "C" {

/* Printers. */

void DDS_GUID_tPluginSupport_print_data(const struct DDS_GUID_t *sample, const char *desc, DDS_UnsignedLong level)
{
    // The members may be read only when printHeader returns true. A caller may pass a null sample,
    // as the instance update printer does for an absent key hash, and reading on regardless would
    // dereference it.
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printArray(sample->value, 16, 1, VOXCdrType_printOctet, "value", level + 1);
    }
}

void DDS_SequenceNumber_tPluginSupport_print_data(const struct DDS_SequenceNumber_t *sample, const char *desc,
                                                  DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        // The number is shown as its two 32-bit halves, a signed high and an unsigned low, and is
        // not joined. The value is high * 4294967296 + low, so 4294967301 prints as high 1 and low
        // 5.
        VOXCdrType_printLong(&sample->high, "high", level + 1);
        VOXCdrType_printUnsignedLong(&sample->low, "low", level + 1);
    }
}

void DDS_LocatorReachabilityLocator_tPluginSupport_print_data(const struct DDS_LocatorReachabilityLocator_t *sample,
                                                              const char *desc, DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printLong(&sample->kind, "kind", level + 1);
        VOXCdrType_printUnsignedLong(&sample->port, "port", level + 1);
        // The arguments after the array are the element count and the element size in bytes, here
        // 16 elements of 1 byte, so the address is printed octet by octet whatever the locator
        // kind is.
        VOXCdrType_printArray(sample->address, 16, 1, VOXCdrType_printOctet, "address", level + 1);
    }
}

void DDS_Property_tPluginSupport_print_data(const struct DDS_Property_t *sample, const char *desc,
                                            DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        VOXCdrType_printString(sample->name, "name", level + 1);
        VOXCdrType_printString(sample->value, "value", level + 1);
    }
}

void DDS_BinaryProperty_tPluginSupport_print_data(const struct DDS_BinaryProperty_t *sample, const char *desc,
                                                  DDS_UnsignedLong level)
{
    if (!printHeader(sample, desc, level)) {
        return;
    }
    VOXCdrType_printString(sample->name, "name", level + 1);
    // The sequence accessors take a non-const pointer, hence the cast; only getters are called
    // through it, and the sample is not changed here.
    auto *value = const_cast<DDS_OctetSeq *>(&sample->value);
    // A sequence keeps its elements either in one block or behind an array of element pointers. A
    // null contiguous buffer selects the pointer form, so an empty sequence without a block also
    // goes that way, with length 0.
    if (DDS_OctetSeq_get_contiguous_bufferI(value) != nullptr) {
        // printOctet already has the callback type the walkers expect, so it is passed directly,
        // without the printElement adapter that the structure types need.
        VOXCdrType_printArray(DDS_OctetSeq_get_contiguous_bufferI(value), DDS_OctetSeq_get_length(value), 1,
                              VOXCdrType_printOctet, "value", level + 1);
    } else {
        VOXCdrType_printPointerArray(reinterpret_cast<const void *const *>(DDS_OctetSeq_get_discontiguous_bufferI(value)),
                                     DDS_OctetSeq_get_length(value), VOXCdrType_printOctet, "value", level + 1);
    }
}

}  // extern "C"

namespace {

// Prints a sequence of structures in either storage form. The accessors and the element printer
// are template arguments, so one body serves different sequence types, and printElement<R, Print>
// becomes a plain function that the untyped walkers can call. R must be the real element type of
// Seq, because its size is handed over as the element size.
template <typename Seq, typename R, R *(*Contiguous)(Seq *), R **(*Discontiguous)(Seq *), DDS_Long (*Length)(Seq *),
          void (*Print)(const R *, const char *, DDS_UnsignedLong)>
void printSequence(const Seq *sequence, const char *name, DDS_UnsignedLong level)
{
    auto *seq = const_cast<Seq *>(sequence);
    // The block is fetched once and also decides the branch. Discontiguous is asked only when
    // there is no block.
    R *contiguous = Contiguous(seq);
    if (contiguous != nullptr) {
        VOXCdrType_printArray(contiguous, static_cast<uint32_t>(Length(seq)), sizeof(R), printElement<R, Print>, name,
                              level);
    } else {
        VOXCdrType_printPointerArray(reinterpret_cast<const void *const *>(Discontiguous(seq)),
                                     static_cast<uint32_t>(Length(seq)), printElement<R, Print>, name, level);
    }
}

}  // namespace

extern "C" {

void DDS_DataHolderPluginSupport_print_data(const struct DDS_DataHolder *sample, const char *desc,
                                            DDS_UnsignedLong level)
{
    // A null data holder must stop here, since the lines below take the addresses of its sequences
    // and read class_id.
    if (!printHeader(sample, desc, level)) {
        return;
    }
    VOXCdrType_printString(sample->class_id, "class_id", level + 1);
    // The Property and BinaryProperty printers are named as template arguments, so they have to be
    // declared before this point. The elements are printed through their own headers, at a level
    // chosen by the walker from the level + 1 passed here.
    printSequence<DDS_PropertySeq, DDS_Property_t, DDS_PropertySeq_get_contiguous_bufferI,
                  DDS_PropertySeq_get_discontiguous_bufferI, DDS_PropertySeq_get_length,
                  DDS_Property_tPluginSupport_print_data>(&sample->properties, "properties", level + 1);
    printSequence<DDS_BinaryPropertySeq, DDS_BinaryProperty_t, DDS_BinaryPropertySeq_get_contiguous_bufferI,
                  DDS_BinaryPropertySeq_get_discontiguous_bufferI, DDS_BinaryPropertySeq_get_length,
                  DDS_BinaryProperty_tPluginSupport_print_data>(&sample->binary_properties, "binary_properties",
                                                                level + 1);
}

void DDS_DataHolderSeqHelperPluginSupport_print_data(const struct DDS_DataHolderSeqHelper *sample, const char *desc,
                                                     DDS_UnsignedLong level)
{
    if (!printHeader(sample, desc, level)) {
        return;
    }
    // The helper holds a pointer to a sequence, not the sequence itself, so it can be non-null
    // while the sequence is missing. That case is printed as a null member and returns early,
    // because printSequence would hand the null pointer to the accessors.
    if (sample->DataHolderSequence == nullptr) {
        VOXCdrType_printPreamble(nullptr, "DataHolderSequence", level + 1);
        return;
    }
    printSequence<DDS_DataHolderSeq, DDS_DataHolder, DDS_DataHolderSeq_get_contiguous_bufferI,
                  DDS_DataHolderSeq_get_discontiguous_bufferI, DDS_DataHolderSeq_get_length,
                  DDS_DataHolderPluginSupport_print_data>(sample->DataHolderSequence, "DataHolderSequence", level + 1);
}

void DDS_BuiltinTopicKey_tPluginSupport_print_data(const struct DDS_BuiltinTopicKey_t *sample, const char *desc,
                                                   DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        // The key is four elements of 4 bytes, 16 bytes in total like a GUID, but it is printed as
        // four unsigned numbers and not as octets.
        VOXCdrType_printArray(sample->value, 4, 4, VOXCdrType_printUnsignedLong, "value", level + 1);
    }
}

void DDS_MessageIdentityPluginSupport_print_data(const struct DDS_MessageIdentity *sample, const char *desc,
                                                 DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        // The GUID printer writes its own header at level + 1, so its octets land at level + 2,
        // while sequence_number stays at level + 1. Unlike DDS_SequenceNumber_t, this sequence
        // number is one 64-bit value.
        DDS_GUID_tPluginSupport_print_data(&sample->source_guid, "source_guid", level + 1);
        VOXCdrType_printLongLong(&sample->sequence_number, "sequence_number", level + 1);
    }
}

void DDS_KeyHashValuePluginSupport_print_data(const DDS_KeyHashValue *sample, const char *desc, DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        // DDS_KeyHashValue is an array type and not a structure. Dereferencing the pointer gives
        // the array, which decays to its first octet, and 16 octets are printed from there.
        VOXCdrType_printArray(*sample, 16, 1, VOXCdrType_printOctet, "", level + 1);
    }
}

void DDS_RTPSTime_tPluginSupport_print_data(const struct DDS_RTPSTime_t *sample, const char *desc,
                                            DDS_UnsignedLong level)
{
    if (printHeader(sample, desc, level)) {
        // Both parts are printed as raw unsigned integers. The fraction is not converted to
        // decimal: in the RTPS format it counts units of 1/2^32 second, so half a second shows as
        // 2147483648.
        VOXCdrType_printUnsignedLong(&sample->sec, "sec", level + 1);
        VOXCdrType_printUnsignedLong(&sample->frac, "frac", level + 1);
    }
}

// Each type needs its print function above, as well as its entries here. DDS_KeyHashValue is the
// one type in this list without the BUFFER entry, and it is passed without the struct keyword
// because it is an array type.
DDS_GENERATED_PLUGIN_SUPPORT(DDS_GUID_t, struct DDS_GUID_t, "DDS_GUID_t")
DDS_GENERATED_PLUGIN_SIZES(DDS_GUID_t, struct DDS_GUID_t, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_GUID_t, struct DDS_GUID_t)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t, "DDS_SequenceNumber_t")
DDS_GENERATED_PLUGIN_SIZES(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_SequenceNumber_t, struct DDS_SequenceNumber_t)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t,
                             "DDS_LocatorReachabilityLocator_t")
DDS_GENERATED_PLUGIN_SIZES(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t,
                           DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_LocatorReachabilityLocator_t, struct DDS_LocatorReachabilityLocator_t)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_Property_t, struct DDS_Property_t, "DDS_Property_t")
DDS_GENERATED_PLUGIN_SIZES(DDS_Property_t, struct DDS_Property_t, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_Property_t, struct DDS_Property_t)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t, "DDS_BinaryProperty_t")
DDS_GENERATED_PLUGIN_SIZES(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_BinaryProperty_t, struct DDS_BinaryProperty_t)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_DataHolder, struct DDS_DataHolder, "DDS_DataHolder")
DDS_GENERATED_PLUGIN_SIZES(DDS_DataHolder, struct DDS_DataHolder, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_DataHolder, struct DDS_DataHolder)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper, "DDS_DataHolderSeqHelper")
DDS_GENERATED_PLUGIN_SIZES(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_DataHolderSeqHelper, struct DDS_DataHolderSeqHelper)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t, "DDS_BuiltinTopicKey_t")
DDS_GENERATED_PLUGIN_SIZES(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_BuiltinTopicKey_t, struct DDS_BuiltinTopicKey_t)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_MessageIdentity, struct DDS_MessageIdentity, "DDS_MessageIdentity")
DDS_GENERATED_PLUGIN_SIZES(DDS_MessageIdentity, struct DDS_MessageIdentity, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_MessageIdentity, struct DDS_MessageIdentity)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_KeyHashValue, DDS_KeyHashValue, "DDS_KeyHashValue")
DDS_GENERATED_PLUGIN_SIZES(DDS_KeyHashValue, DDS_KeyHashValue, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_SUPPORT(DDS_RTPSTime_t, struct DDS_RTPSTime_t, "DDS_RTPSTime_t")
DDS_GENERATED_PLUGIN_SIZES(DDS_RTPSTime_t, struct DDS_RTPSTime_t, DDS_TYPE_PLUGIN_NO_KEY)
DDS_GENERATED_PLUGIN_BUFFER(DDS_RTPSTime_t, struct DDS_RTPSTime_t)

DDS_Boolean DDS_DataHolderSeq_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,
                                                      const struct DDS_DataHolderSeq *sequence)
{
    // The helper lives on the stack and only borrows the sequence. The cast is needed because its
    // member is a non-const pointer shared with the decoding path. The length pointer is passed
    // straight through, so what the encoder stores there reaches the caller.
    DDS_DataHolderSeqHelper helper;
    helper.DataHolderSequence = const_cast<DDS_DataHolderSeq *>(sequence);
    return DDS_DataHolderSeqHelperPlugin_serialize_to_cdr_buffer(buffer, length, &helper);
}

DDS_Boolean DDS_DataHolderSeq_deserialize_from_cdr_buffer(struct DDS_DataHolderSeq *sequence, const char *buffer,
                                                          DDS_UnsignedLong length)
{
    // Decoding writes through the borrowed pointer directly into the caller's sequence, so nothing
    // has to be copied back. The helper must not be finalized here, since the sequence it points
    // to belongs to the caller.
    DDS_DataHolderSeqHelper helper;
    helper.DataHolderSequence = sequence;
    return DDS_DataHolderSeqHelperPlugin_deserialize_from_cdr_buffer(&helper, buffer, length);
}

}  // extern "C"
