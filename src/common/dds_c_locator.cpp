/*
 * Provides the element functions for locator and transport information records, defines their
 * sequence types, and moves both between the DDS sequences and the core's DAVE structures.
 * Locators are copied field by field in both directions, because the core holds them and their
 * encapsulations in bounded arrays. Transport records have the same layout on both sides, so the
 * core can work directly in a sequence's buffer: the setup function makes room and exports the
 * buffer, and the reverse conversion later either recognizes that buffer or copies the records.
 * Most failures are logged and returned as a false value or a return code.
 */
#include "redevadi/common/dds_c_locator.h"

#include <cstring>

#include "dave/common/dave_types.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"

// The transport conversions below reinterpret a DDS_TransportInfo_t buffer as
// VOXNetioTransportInfo and back. A change in size or in the position of message_size_max on one
// side would make the core read wrong fields, so it stops the build here.
static_assert(sizeof(DDS_TransportInfo_t) == sizeof(VOXNetioTransportInfo) &&
                      offsetof(DDS_TransportInfo_t, message_size_max) ==
                              offsetof(VOXNetioTransportInfo, message_size_max),
              "transport information must keep the core's layout");

namespace {

// Accepts the CDR and CDR2 ids in both byte orders, as defined below; the shared memory ids 0xC000
// and 0xC001 are not plain.
bool isPlainCdr(DDS_EncapsulationId_t id)
{
    return id == 0 || id == 1 || id == 6 || id == 7;
}

// The cast drops const just to suit the sequence accessor; this helper and the next one use it for
// reading.
DDS_Long encapsulationCount(const DDS_Locator_t &locator)
{
    return DDS_EncapsulationIdSeq_get_length(const_cast<DDS_EncapsulationIdSeq *>(&locator.encapsulations));
}

DDS_EncapsulationId_t encapsulationAt(const DDS_Locator_t &locator, DDS_Long i)
{
    return DDS_EncapsulationIdSeq_get(const_cast<DDS_EncapsulationIdSeq *>(&locator.encapsulations), i);
}

}  // namespace

extern "C" {

const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_BE = 0;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_LE = 1;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// The native ids follow the byte order of the build: 0 and 6 on big-endian, 1 and 7 otherwise.
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_NATIVE = 0;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_NATIVE = 6;
#else
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR_NATIVE = 1;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_NATIVE = 7;
#endif
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_BE = 6;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_CDR2_LE = 7;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_SHMEM_REF_PLAIN = 0xC000;
const DDS_EncapsulationId_t DDS_ENCAPSULATION_ID_SHMEM_REF_FLAT_DATA = 0xC001;

const struct DDS_Locator_t DDS_LOCATOR_INVALID = DDS_LOCATOR_INVALID_INITIALIZER;
const DDS_Long DDS_LOCATOR_KIND_INVALID = -1;
const DDS_UnsignedLong DDS_LOCATOR_PORT_INVALID = 0;
const DDS_Octet DDS_LOCATOR_ADDRESS_INVALID[DDS_LOCATOR_ADDRESS_LENGTH_MAX] = {0};
const DDS_Long DDS_LOCATOR_KIND_ANY = 0;
const DDS_Long DDS_LOCATOR_KIND_UDPv4 = 1;
const DDS_Long DDS_LOCATOR_KIND_UDPv6 = 2;
// This shares the value 2 with DDS_LOCATOR_KIND_UDPv6, so the number alone does not tell the two
// kinds apart, and they cannot both be labels in one switch.
const DDS_Long DDS_LOCATOR_KIND_SHMEM_510 = 2;
const DDS_Long DDS_LOCATOR_KIND_INTRA = 3;
const DDS_Long DDS_LOCATOR_KIND_UDPv6_510 = 5;
const DDS_Long DDS_LOCATOR_KIND_TCPV4_LAN = 8;
const DDS_Long DDS_LOCATOR_KIND_TCPV4_WAN = 9;
const DDS_Long DDS_LOCATOR_KIND_TLSV4_LAN = 10;
const DDS_Long DDS_LOCATOR_KIND_TLSV4_WAN = 11;
const DDS_Long DDS_LOCATOR_KIND_RESERVED = 1000;
const DDS_Long DDS_LOCATOR_KIND_SHMEM = 0x01000000;
const DDS_Long DDS_LOCATOR_KIND_UDPv4_WAN = 0x01000001;

// Overwrites the whole struct, its encapsulation sequence included, without finalizing what was
// there. Use it on fresh storage, or finalize the locator first.
DDSCDllExport DDS_Boolean DDS_Locator_t_initialize(struct DDS_Locator_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    *self = DDS_LOCATOR_INVALID;
    return DDS_BOOLEAN_TRUE;
}

// Releases through the encapsulation sequence alone; kind, port and address keep their values.
// There is no return value, so a failed release shows up just in the log.
DDSCDllExport void DDS_Locator_t_finalize(struct DDS_Locator_t *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!DDS_EncapsulationIdSeq_finalize(&self->encapsulations)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

// A null argument is logged and compares as unequal, even when both are null. DDS_LocatorSeq also
// uses this as its element comparison.
DDSCDllExport DDS_Boolean DDS_Locator_t_equals(const struct DDS_Locator_t *left, const struct DDS_Locator_t *right)
{
    if (left == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "left");
        return DDS_BOOLEAN_FALSE;
    }
    if (right == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "right");
        return DDS_BOOLEAN_FALSE;
    }
    // The full address array is compared, so bytes that a given locator kind does not use must
    // match as well.
    if (left->kind != right->kind || left->port != right->port ||
        std::memcmp(left->address, right->address, DDS_LOCATOR_ADDRESS_LENGTH_MAX) != 0) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long leftCount = encapsulationCount(*left);
    const DDS_Long rightCount = encapsulationCount(*right);
    // With equal counts the ids must agree position by position: {0, 1} and {1, 0} are different.
    if (leftCount == rightCount) {
        for (DDS_Long i = 0; i < leftCount; ++i) {
            if (encapsulationAt(*left, i) != encapsulationAt(*right, i)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        return DDS_BOOLEAN_TRUE;
    }
    // An empty list stands for the plain CDR encapsulations.
    if (leftCount + rightCount == 1) {
        // The counts differ and add up to 1, so one side is empty and the other holds a single id.
        // Empty therefore equals {0} and also equals {1}, while {0} and {1} differ: equality here
        // is not transitive, so do not group or hash locators as if it were.
        const DDS_EncapsulationId_t single = leftCount == 1 ? encapsulationAt(*left, 0) : encapsulationAt(*right, 0);
        return isPlainCdr(single) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_FALSE;
}

DDSCDllExport DDS_Boolean DDS_Locator_t_copy(struct DDS_Locator_t *self, const struct DDS_Locator_t *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_BOOLEAN_FALSE;
    }
    // Copying a locator onto itself ends here, which keeps memcpy away from overlapping memory and
    // the sequence copy away from its own source.
    if (self == src) {
        return DDS_BOOLEAN_TRUE;
    }
    self->kind = src->kind;
    self->port = src->port;
    std::memcpy(self->address, src->address, DDS_LOCATOR_ADDRESS_LENGTH_MAX);
    // The plain fields are already overwritten at this point. If this copy fails, self holds the
    // kind, port and address of src without a matching encapsulation list, so a caller should not
    // go on using it as a valid locator.
    if (DDS_EncapsulationIdSeq_copy(&self->encapsulations, &src->encapsulations) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "encapsulations");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Unlike the locator version, a null pointer is skipped silently and still reported as success.
DDSCDllExport DDS_Boolean DDS_TransportInfo_t_initialize(struct DDS_TransportInfo_t *self)
{
    if (self != nullptr) {
        self->class_id = -1;
        self->message_size_max = 0;
    }
    return DDS_BOOLEAN_TRUE;
}

// There is nothing to release, as initialization just sets two numbers. The function still has to
// exist because the record macro for DDS_TransportInfoSeq takes it as an argument.
DDSCDllExport void DDS_TransportInfo_t_finalize(struct DDS_TransportInfo_t *)
{
}

// Both pointers are dereferenced unchecked, so neither may be null.
DDSCDllExport DDS_Boolean DDS_TransportInfo_t_equals(const struct DDS_TransportInfo_t *left,
                                                     const struct DDS_TransportInfo_t *right)
{
    return left->class_id == right->class_id && left->message_size_max == right->message_size_max
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDSCDllExport DDS_Boolean DDS_TransportInfo_t_copy(struct DDS_TransportInfo_t *self,
                                                   const struct DDS_TransportInfo_t *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "from");
        return DDS_BOOLEAN_FALSE;
    }
    *self = *src;
    return DDS_BOOLEAN_TRUE;
}

// Copies the locators into the core's list, all of them or, when a limit is exceeded, none. Three
// locators with a capacity of 2 give DDS_RETCODE_BAD_PARAMETER; a negative capacity refuses even
// an empty sequence.
DDSCDllExport DDS_ReturnCode_t DDS_LocatorSeq_to_presentation_qos_policy(
        struct DDS_LocatorSeq *self, struct DAVELocatorQosPolicy *dst, DDS_Long capacity)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "dst");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The core's list never holds more than its slots, whatever capacity the caller states.
    const DDS_Long slots = capacity < DAVE_LOCATOR_LIST_MAX ? capacity : DAVE_LOCATOR_LIST_MAX;
    const DDS_Long length = DDS_LocatorSeq_get_length(self);
    if (length > slots) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Checked before anything is written, so that a refused sequence leaves the list untouched.
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(self, i);
        // A null reference is passed over in this check; the copying loop below meets it again and
        // returns DDS_RETCODE_ERROR.
        if (locator != nullptr && encapsulationCount(*locator) > DAVE_LOCATOR_ENCAPSULATION_MAX) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "encapsulations");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    // The count restarts at 0 and goes up after each locator is complete, so if the loop stops
    // early it covers just the finished entries.
    dst->count = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(self, i);
        if (locator == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "locator reference");
            return DDS_RETCODE_ERROR;
        }
        DAVELocator &core = dst->locators[i];
        core.kind = locator->kind;
        core.port = locator->port;
        // The size comes from the core's array, so the DDS address must be at least that long; the
        // reverse conversion relies on the opposite relation.
        std::memcpy(core.address, locator->address, sizeof(core.address));
        core.encapsulationCount = 0;
        const DDS_Long count = encapsulationCount(*locator);
        for (DDS_Long e = 0; e < count; ++e) {
            core.encapsulations[core.encapsulationCount++] = encapsulationAt(*locator, e);
        }
        ++dst->count;
    }
    return DDS_RETCODE_OK;
}

// Copies the core's list into the sequence. Errors found inside the loop leave the sequence at its
// new length with the later elements not yet filled, so after a failure its contents should not be
// used.
DDSCDllExport DDS_ReturnCode_t DDS_LocatorSeq_from_presentation_qos_policy(
        struct DDS_LocatorSeq *self, const struct DAVELocatorQosPolicy *src)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The count is checked before it serves as the loop bound, because the entries are read from
    // an array of limited size.
    if (src->count > DAVE_LOCATOR_LIST_MAX) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "src count");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // An empty core list leaves the sequence as it was, its length included: a caller that fills a
    // sequence anew empties it first.
    if (src->count <= 0) {
        return DDS_RETCODE_OK;
    }
    const DDS_Long count = src->count;
    if (!DDS_LocatorSeq_set_length(self, count)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(self, i);
        if (locator == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "locator reference");
            return DDS_RETCODE_ERROR;
        }
        const DAVELocator &core = src->locators[i];
        locator->kind = core.kind;
        locator->port = core.port;
        std::memcpy(locator->address, core.address, sizeof(locator->address));
        // The count is tested before it bounds the inner loop. By now the element's kind, port and
        // address have been replaced, so a refusal leaves this element partly updated.
        if (core.encapsulationCount < 0 || core.encapsulationCount > DAVE_LOCATOR_ENCAPSULATION_MAX) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "too many encapsulations");
            return DDS_RETCODE_ERROR;
        }
        // A locator without encapsulations leaves the element's list as it was.
        if (core.encapsulationCount == 0) {
            continue;
        }
        // The length has to be set before the loop, which writes through references to existing
        // elements rather than appending.
        if (!DDS_EncapsulationIdSeq_ensure_length(&locator->encapsulations, core.encapsulationCount,
                                                  core.encapsulationCount)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                             "set encapsulation sequence maximum");
            return DDS_RETCODE_ERROR;
        }
        for (DDS_Long e = 0; e < core.encapsulationCount; ++e) {
            *DDS_EncapsulationIdSeq_get_reference(&locator->encapsulations, e) = core.encapsulations[e];
        }
    }
    return DDS_RETCODE_OK;
}

// Grows the maximum when needed and does not shrink it: with a maximum of 8, asking for 4 succeeds
// without change. A failure is returned but not logged here.
DDSCDllExport DDS_ReturnCode_t DDS_LocatorSeq_setup_policyI(struct DDS_LocatorSeq *self, DDS_Long maximum)
{
    if (maximum > DDS_LocatorSeq_get_maximum(self) && !DDS_LocatorSeq_set_maximum(self, maximum)) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Hands the core a view of the sequence's own buffer instead of a copy. The sequence keeps the
// storage, so the view must not be used after the sequence has been resized or finalized.
DDSCDllExport DDS_ReturnCode_t DDS_TransportInfoSeq_to_presentation_sequence(
        struct DDS_TransportInfoSeq *self, struct DAVETransportInfoSequence *dst)
{
    if (self == nullptr || dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "dst");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    dst->maximum = static_cast<uint32_t>(DDS_TransportInfoSeq_get_maximum(self));
    dst->length = static_cast<uint32_t>(DDS_TransportInfoSeq_get_length(self));
    dst->buffer = reinterpret_cast<VOXNetioTransportInfo *>(DDS_TransportInfoSeq_get_contiguous_bufferI(self));
    return DDS_RETCODE_OK;
}

DDSCDllExport DDS_ReturnCode_t DDS_TransportInfoSeq_setup_sequenceI(
        struct DDS_TransportInfoSeq *self, struct DAVETransportInfoSequence *dst, DDS_Long maximum)
{
    if (self == nullptr || dst == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "dst");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Growing must come before the export below, since it can replace the buffer and a pointer
    // taken earlier would then be stale.
    if (maximum > DDS_TransportInfoSeq_get_maximum(self) && !DDS_TransportInfoSeq_set_maximum(self, maximum)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    return DDS_TransportInfoSeq_to_presentation_sequence(self, dst);
}

// Brings the core's records back into the sequence, whether the core filled the exported buffer or
// one of its own.
DDSCDllExport DDS_ReturnCode_t DDS_TransportInfoSeq_from_presentation_sequence(
        struct DDS_TransportInfoSeq *self, const struct DAVETransportInfoSequence *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const auto *ownBuffer =
            reinterpret_cast<const VOXNetioTransportInfo *>(DDS_TransportInfoSeq_get_contiguous_bufferI(self));
    const DDS_Long ownMaximum = DDS_TransportInfoSeq_get_maximum(self);
    // All three values must match for the work to be skipped. If just the length differs, say 0 in
    // the sequence and 2 in src, the code below sets the length to 2 and copies each record onto
    // itself.
    if (src->buffer == ownBuffer && src->maximum == static_cast<uint32_t>(ownMaximum) &&
        src->length == static_cast<uint32_t>(DDS_TransportInfoSeq_get_length(self))) {
        return DDS_RETCODE_OK;  // the core wrote straight into the sequence
    }
    // Handled before the buffer is examined, so an empty source may have a null buffer.
    if (src->length == 0) {
        if (!DDS_TransportInfoSeq_set_length(self, 0)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    // Records in the sequence's own buffer cannot be more than it holds, and records must exist to
    // be read; growing the buffer would free the records being copied.
    if (src->buffer == nullptr || src->length > 0x7FFFFFFFu ||
        (src->buffer == ownBuffer && src->length > static_cast<uint32_t>(ownMaximum))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                         "not enough space to store sequence");
        return DDS_RETCODE_ERROR;
    }
    // The limit of 0x7FFFFFFF tested above makes this narrowing to a signed length lossless.
    DDS_Long length = static_cast<DDS_Long>(src->length);
    // A sequence that owns its buffer can grow to fit. A loaned one cannot: with room for 3
    // records and 5 in the source, it takes the first 3, logs a warning and still returns
    // DDS_RETCODE_OK, so callers that need every record must compare the lengths.
    if (DDS_TransportInfoSeq_has_ownership(self)) {
        if (!DDS_TransportInfoSeq_ensure_length(self, length, length)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                             "not enough space to store sequence");
            return DDS_RETCODE_ERROR;
        }
    } else if (ownMaximum < length) {
        // A loan holds what its owner made room for; the rest is left out, with a warning.
        DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                    "not enough room for all transport info, only copying some values");
        length = ownMaximum;
    }
    // The loan branch has not set a length yet, and the references taken in the loop need one that
    // covers every index.
    if (!DDS_TransportInfoSeq_set_length(self, length)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SET_FAILURE_s, "destination sequence length");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_TransportInfo_t *info = DDS_TransportInfoSeq_get_reference(self, i);
        if (info == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_GET_FAILURE_s, "ddsTransportInfo reference");
            return DDS_RETCODE_ERROR;
        }
        info->class_id = src->buffer[i].class_id;
        info->message_size_max = src->buffer[i].message_size_max;
    }
    return DDS_RETCODE_OK;
}

}

// The ids are plain numbers and need no element functions, whereas the record sequences are given
// the initialize, copy and finalize functions above. Locators depend on this, as each one contains
// an encapsulation sequence of its own. A new member in either record must be handled in those
// functions, in the comparison and in the conversions to and from the core.
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_EncapsulationIdSeq, DDS_EncapsulationId_t)
DDS_SEQUENCE_DEFINE_RECORD(DDS_LocatorSeq, DDS_Locator_t, DDS_Locator_t_initialize, DDS_Locator_t_copy,
                           DDS_Locator_t_finalize)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_LocatorSeq, DDS_Locator_t_equals)
DDS_SEQUENCE_DEFINE_RECORD(DDS_TransportInfoSeq, DDS_TransportInfo_t, DDS_TransportInfo_t_initialize,
                           DDS_TransportInfo_t_copy, DDS_TransportInfo_t_finalize)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_TransportInfoSeq, DDS_TransportInfo_t_equals)
