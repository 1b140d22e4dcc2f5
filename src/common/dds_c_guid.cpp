/*
 * Compares, copies and converts the 16-octet identifiers of entities and instances, in the forms
 * the public API and the core use. Instance handles order by validity, then length, then octets;
 * GUIDs order by their octets alone, and the equality tests follow the same rules. Conversions
 * between octet forms are plain memory copies, while the core GUID made of four 32-bit words is
 * packed and unpacked in big-endian order. The XML writer builds on the GUID equality test to
 * leave out values that match a base. Apart from the constants nothing is shared, so calls need no
 * particular order.
 */
#include "redevadi/common/dds_c_guid.h"

#include <cstddef>
#include <cstring>

#include "dave/common/dave_types.h"
#include "common/dds_log.h"
#include "redevadi/common/dds_c_xml_helper.h"
#include "xml/xml_save_context.h"
#include "common/sequence_impl.hpp"

namespace {

// Three-way order of two signed integers given by address.
DDS_Long compareInt(const DDS_Long *left, const DDS_Long *right)
{
    // Comparing instead of subtracting keeps the result right for far-apart values, where a signed
    // difference could overflow.
    return *left < *right ? -1 : (*left > *right ? 1 : 0);
}

}  // namespace

extern "C" {

// The three GUID constants below share one initializer, so code that compares by value cannot tell
// them apart.
const struct DDS_InstanceHandle_t DDS_HANDLE_NIL = DDS_HANDLE_NIL_INITIALIZER;
const struct DDS_GUID_t DDS_GUID_ZERO = DDS_GUID_ZERO_INITIALIZER;
const struct DDS_GUID_t DDS_GUID_AUTO = DDS_GUID_ZERO_INITIALIZER;
const struct DDS_GUID_t DDS_GUID_UNKNOWN = DDS_GUID_ZERO_INITIALIZER;

DDSCDllExport DDS_Boolean DDS_InstanceHandle_equals(const struct DDS_InstanceHandle_t *left,
                                                    const struct DDS_InstanceHandle_t *right)
{
    // Validity flags are compared as numbers, so two different non-zero flags make the handles
    // unequal.
    if (compareInt(&left->isValid, &right->isValid) != 0 || left->length != right->length) {
        return DDS_BOOLEAN_FALSE;
    }
    // A length above 16 is out of contract; only the 16 octets that exist are ever read.
    const size_t length = left->length < DDS_KEY_HASH_LENGTH ? left->length : DDS_KEY_HASH_LENGTH;
    // Octets past the length don't count: two handles of length 4 that differ only in octet 10 are
    // equal, and two of length 0 with the same flag always are.
    return std::memcmp(left->value, right->value, length) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDSCDllExport DDS_Long DDS_InstanceHandle_compare(const struct DDS_InstanceHandle_t *left,
                                                  const struct DDS_InstanceHandle_t *right)
{
    // Sorts by flag first, so handles with flag 0 come before those with flag 1 whatever their
    // octets hold.
    const DDS_Long byValidity = compareInt(&left->isValid, &right->isValid);
    if (byValidity != 0) {
        return byValidity;
    }
    if (left->length != right->length) {
        return left->length < right->length ? -1 : 1;
    }
    const size_t length = left->length < DDS_KEY_HASH_LENGTH ? left->length : DDS_KEY_HASH_LENGTH;
    // Callers may rely only on the sign here, since memcmp promises no particular magnitude.
    return length == 0 ? 0 : std::memcmp(left->value, right->value, length);
}

DDSCDllExport void DDS_InstanceHandle_copy(struct DDS_InstanceHandle_t *self, const struct DDS_InstanceHandle_t *src)
{
    *self = *src;
}

DDSCDllExport void DDS_InstanceHandle_tcopy_to_pres_instance_handle(const struct DDS_InstanceHandle_t *self,
                                                                    struct DAVEInstanceHandle *dst)
{
    // Copied field by field; the assertion at the end of the file stops the build if the two
    // structures differ in size or in the position of isValid.
    std::memcpy(dst->value, self->value, sizeof(dst->value));
    dst->length = self->length;
    dst->isValid = self->isValid;
}

DDSCDllExport void DDS_InstanceHandle_tcopy_from_pres_instance_handle(struct DDS_InstanceHandle_t *self,
                                                                      const struct DAVEInstanceHandle *src)
{
    std::memcpy(self->value, src->value, sizeof(self->value));
    self->length = src->length;
    self->isValid = src->isValid;
}

// Goes through a temporary GUID to reuse the word packing. The handle's length and validity flag
// are not looked at, so the caller must know that it carries a full GUID.
DDSCDllExport void DDS_InstanceHandle_to_pres_guid(const struct DDS_InstanceHandle_t *self, struct DAVEGuid *dst)
{
    struct DDS_GUID_t guid;
    std::memcpy(guid.value, self->value, sizeof(guid.value));
    DDS_GUID_copy_to_pres_guid(&guid, dst);
}

DDSCDllExport DDS_Long DDS_GUID_compare(const struct DDS_GUID_t *left, const struct DDS_GUID_t *right)
{
    // The identity test also covers two NULL pointers, which therefore compare equal; a single
    // NULL sorts before any GUID.
    if (left == right) {
        return 0;
    }
    if (left == nullptr || right == nullptr) {
        return left == nullptr ? -1 : 1;
    }
    return std::memcmp(left->value, right->value, DDS_GUID_LENGTH);
}

DDSCDllExport DDS_Boolean DDS_GUID_equals(const struct DDS_GUID_t *left, const struct DDS_GUID_t *right)
{
    // Accepts NULL through the comparison: two NULLs are equal, and NULL never equals a GUID, not
    // even one of all zeros.
    return DDS_GUID_compare(left, right) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDSCDllExport void DDS_GUID_copy(struct DDS_GUID_t *self, const struct DDS_GUID_t *other)
{
    // On a NULL argument the failure is logged and the destination keeps its old value; the caller
    // gets no return code.
    if (self == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "self is NULL");
        return;
    }
    if (other == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 "other is NULL");
        return;
    }
    *self = *other;
}

DDSCDllExport void DDS_GUID_zero(struct DDS_GUID_t *self)
{
    std::memset(self->value, 0, sizeof(self->value));
}

DDSCDllExport void DDS_GUID_copy_to_pres_guid(const struct DDS_GUID_t *self, struct DAVEGuid *dst)
{
    for (int i = 0; i < 4; ++i) {
        const DDS_Octet *octet = &self->value[4 * i];
        // The first octet becomes the highest byte, so 01 02 03 04 gives 0x01020304 on any host
        // byte order. Each octet is widened to unsigned before the shift, because 0x80 or more
        // shifted by 24 would not fit a signed int.
        dst->value[i] = (static_cast<uint32_t>(octet[0]) << 24) | (static_cast<uint32_t>(octet[1]) << 16) |
                        (static_cast<uint32_t>(octet[2]) << 8) | static_cast<uint32_t>(octet[3]);
    }
}

DDSCDllExport void DDS_GUID_copy_from_pres_guid(struct DDS_GUID_t *self, const struct DAVEGuid *src)
{
    for (int i = 0; i < 4; ++i) {
        DDS_Octet *octet = &self->value[4 * i];
        // The narrowing cast keeps the low 8 bits: for 0x01020304, the shift by 16 leaves 0x0102
        // and 02 is stored. This exactly reverses the packing above.
        octet[0] = static_cast<DDS_Octet>(src->value[i] >> 24);
        octet[1] = static_cast<DDS_Octet>(src->value[i] >> 16);
        octet[2] = static_cast<DDS_Octet>(src->value[i] >> 8);
        octet[3] = static_cast<DDS_Octet>(src->value[i]);
    }
}

DDSCDllExport void DDS_GUID_copy_to_pres_octet_guid(const struct DDS_GUID_t *self, struct DAVEOctetGuid *dst)
{
    std::memcpy(dst->value, self->value, sizeof(dst->value));
}

DDSCDllExport void DDS_GUID_copy_from_pres_octet_guid(struct DDS_GUID_t *self, const struct DAVEOctetGuid *src)
{
    std::memcpy(self->value, src->value, sizeof(self->value));
}

DDSCDllExport void DDS_GUID_copy_to_key_hash(const struct DDS_GUID_t *self, struct DDS_KeyHash_t *dst)
{
    std::memcpy(dst->value, self->value, DDS_GUID_LENGTH);
    dst->length = DDS_KEY_HASH_LENGTH;
}

DDSCDllExport void DDS_GUID_copy_from_key_hash(struct DDS_GUID_t *self, const struct DDS_KeyHash_t *src)
{
    // The source length is ignored and all 16 octets are taken, so a shorter hash must already
    // have its remaining octets set.
    std::memcpy(self->value, src->value, DDS_GUID_LENGTH);
}

DDSCDllExport void DDS_GUID_to_instance_handle(const struct DDS_GUID_t *self, struct DDS_InstanceHandle_t *dst)
{
    std::memcpy(dst->value, self->value, DDS_GUID_LENGTH);
    dst->length = DDS_KEY_HASH_LENGTH;
    // The handle is marked valid for every GUID, including an all-zero one.
    dst->isValid = 1;
}

DDSCDllExport void DDS_GUID_from_instance_handle(struct DDS_GUID_t *self, const struct DDS_InstanceHandle_t *src)
{
    std::memcpy(self->value, src->value, DDS_GUID_LENGTH);
}

DDSCDllExport void DDS_GUID_save(const char *name, const struct DDS_GUID_t *self, const struct DDS_GUID_t *base,
                                 struct VOXXMLSaveContext *context)
{
    // An error already recorded in the context suppresses further output.
    if (context == nullptr || context->error != 0 || self == nullptr) {
        return;
    }
    // Tested before the opening tag is written, so a GUID equal to its base leaves no empty
    // element behind.
    if (base != nullptr && DDS_GUID_equals(base, self)) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    // Matches by value, so any all-zero GUID that gets this far is written as GUID_AUTO.
    if (DDS_GUID_equals(self, &DDS_GUID_AUTO)) {
        DDS_XMLHelper_save_string("value", "GUID_AUTO", nullptr, DDS_BOOLEAN_FALSE, context);
    } else {
        // The base pointer and its length are passed as a pair: without a base they are NULL and
        // 0.
        DDS_XMLHelper_save_octet_array("value", self->value, DDS_GUID_LENGTH,
                                       base != nullptr ? base->value : nullptr,
                                       base != nullptr ? DDS_GUID_LENGTH : 0, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

}

// The GUID sequence also gets an equality function that uses DDS_GUID_equals for its elements; the
// handle sequence gets none here.
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_InstanceHandleSeq, DDS_InstanceHandle_t)
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_GUIDSeq, DDS_GUID_t)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_GUIDSeq, DDS_GUID_equals)

static_assert(sizeof(DDS_InstanceHandle_t) == sizeof(DAVEInstanceHandle) &&
                      offsetof(DDS_InstanceHandle_t, isValid) == offsetof(DAVEInstanceHandle, isValid),
              "instance handles must keep the core's layout");
