/* The builtin-topic data records: the key operations, the records' lifecycle (initialize,
 * finalize, copy, equals, print), their sequences, and the transforms that fill a record from the
 * core's record of a discovered entity.
 *
 * A record owns everything it points to; the transforms copy what they keep from the core's
 * record. A name or list that does not fit the record (a topic or type name over 255 characters)
 * fails the transform: a discovered entity is never delivered with a member cut short. */
#include "redevadi/builtin/dds_c_builtin_topic_data.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "builtin/dds_c_builtin_topic_members.hpp"
#include "builtin/dds_c_builtin_topic_pool.h"
#include "builtin/dds_c_builtin_topic_transform.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "cdr/cdr_typeobject.h"
#include "dave/discovery/dave_discovery_data.h"
#include "dave/topic/dave_topic.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"

namespace {

// Module mask passed with each log call here, so these messages are reported under the builtin
// module.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
// Counted in characters without the terminator. nameFrom both allocates with this figure and
// checks against it, so the two uses must stay the same constant.
constexpr std::size_t kNameCapacity = DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH;

/* ---- Member conversions from the core ---------------------------------------------------------- */

void durationFrom(DDS_Duration_t *out, const VOXNtpTime &ntp)
{
    DDS_Duration_from_ntp_time(out, &ntp);
}

// The high octet is the major number and the low octet the minor: 0x0203 gives major 2 and minor
// 3.
void versionFrom(DDS_ProtocolVersion_t *out, uint16_t version)
{
    out->major = static_cast<DDS_Octet>(version >> 8);
    out->minor = static_cast<DDS_Octet>(version & 0xFF);
}

/* A name into the record's buffer of 255 characters; false when it is longer (nothing cut). */
bool nameFrom(char **buffer, const char *name)
{
    // A missing name is stored as an empty string, so after a successful call the record holds a
    // real string rather than NULL.
    const char *text = name != nullptr ? name : "";
    const std::size_t length = std::strlen(text);
    // Checked before the buffer is touched, so a name that is too long leaves the record's old
    // text as it was. A name of exactly kNameCapacity characters still passes.
    if (length > kNameCapacity) {
        return false;
    }
    // A buffer is allocated just the first time and reused afterwards whatever its old text. That
    // works because a buffer found here is taken to have full capacity; putting a shorter string
    // into such a member would let the copy below run past its end.
    if (*buffer == nullptr && (*buffer = DDS_String_alloc(kNameCapacity)) == nullptr) {
        return false;
    }
    // The extra octet is the terminator, so a name of 255 characters writes 256 octets.
    std::memcpy(*buffer, text, length + 1);
    return true;
}

bool octetsFrom(DDS_OctetSeq *out, const DAVEOctetSequence &core)
{
    // The same figure is passed as length and as maximum, so the sequence needs room for exactly
    // the announced octets. The old contents need no clearing, since the length is set even when
    // the new list is empty.
    const DDS_Long length = static_cast<DDS_Long>(core.length);
    if (!DDS_OctetSeq_ensure_length(out, length, length)) {
        return false;
    }
    // An empty list may come with no buffer at all, and memcpy must not be given a null pointer
    // even for zero octets.
    if (length > 0) {
        std::memcpy(DDS_OctetSeq_get_contiguous_bufferI(out), core.buffer, core.length);
    }
    return true;
}

bool partitionFrom(DDS_PartitionQosPolicy *out, const DAVEStringList &core)
{
    // An empty announced list is handled by shortening the sequence to nothing, so partitions left
    // from an earlier use of the record do not survive and the name array is not read.
    if (core.length == 0) {
        return DDS_StringSeq_set_length(&out->name, 0) != DDS_BOOLEAN_FALSE;
    }
    return DDS_StringSeq_from_string_array(&out->name, core.names, core.length) != DDS_BOOLEAN_FALSE;
}

// Replaces the name and the role name one by one. A name the core does not have leaves the
// record's current one in place, unlike copyText, which clears it. The record therefore has to
// come in freshly initialized if absent names are to read as NULL.
bool entityNameFrom(DDS_EntityNameQosPolicy *out, const DAVEEntityNameQosPolicy &core)
{
    if (core.name != nullptr && DDS_String_replace(&out->name, core.name) == nullptr) {
        return false;
    }
    if (core.roleName != nullptr && DDS_String_replace(&out->role_name, core.roleName) == nullptr) {
        return false;
    }
    return true;
}

// Passes the callee's verdict on, so the callers can fail the whole record when the locators could
// not be taken over.
bool locatorsFrom(DDS_LocatorSeq *out, const DAVELocatorQosPolicy &core)
{
    return DDS_LocatorSeq_from_core_exactlyI(out, core);
}

bool representationFrom(DDS_DataRepresentationQosPolicy *out, const DAVEDataRepresentationQosPolicy &core)
{
    // The count is checked before the loop below reads core.value, so a count beyond
    // DAVE_DATA_REPRESENTATION_MAX, or one that turns negative in the cast, is refused instead of
    // reading past the core's entries.
    const DDS_Long length = static_cast<DDS_Long>(core.length);
    if (length < 0 || length > DAVE_DATA_REPRESENTATION_MAX ||
        !DDS_DataRepresentationIdSeq_ensure_length(&out->value, length, length)) {
        return false;
    }
    // The sequence already has its final length here, so each reference taken in the loop points
    // at an existing element.
    for (DDS_Long i = 0; i < length; ++i) {
        *DDS_DataRepresentationIdSeq_get_reference(&out->value, i) = core.value[i];
    }
    return true;
}

// Goes through the word-for-word copy, not the octet conversion used for a DDS_GUID_t.
void keyFrom(DDS_BuiltinTopicKey_t *key, const DAVEGuid &guid)
{
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(key, &guid);
}

/* ---- The type members of the endpoint records -------------------------------------------------- */

void deleteTypeCode(DDS_TypeCode **typeCode)
{
    // Clearing the pointer afterwards makes a second call do nothing, so finalize, copy and the
    // transforms can all call this without tracking whether a type code is present. The exception
    // code is required by the factory call and is not examined.
    if (*typeCode != nullptr) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), *typeCode, &ex);
        *typeCode = nullptr;
    }
}

// The counterpart of deleteTypeCode for the type object, with the same rule: the pointer is NULL
// afterwards and an absent object is accepted.
void deleteTypeObject(DDS_TypeObject **typeObject)
{
    if (*typeObject != nullptr) {
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, *typeObject);
        *typeObject = nullptr;
    }
}

/* The record's type object from the core's (NULL when the core has none); false when it cannot be
 * copied, which fails the conversion rather than report the endpoint without its type. */
template <typename T>
bool typeObjectFrom(T *self, const DAVEEndpointParameter &p)
{
    // The old object is released before the core's is looked at, so a record that is filled again
    // cannot keep the type of the endpoint it described before, and a failed copy leaves NULL.
    deleteTypeObject(&self->type);
    if (p.typeObject == nullptr) {
        return true;
    }
    // The record needs a copy of its own because deleteTypeObject will later release whatever this
    // member points to; sharing the core's object would release it twice.
    self->type = VOXCdrTypeObjectFactory_copyTypeObject(nullptr, p.typeObject, VOX_TRUE);
    if (self->type == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "copy TypeObject");
        return false;
    }
    return true;
}

/* A type code for a discovered endpoint that has a type object: converted from it, read as the
 * announcing vendor's. Without one the record is delivered without a type code. */
template <typename T>
void typeCodeFromTypeObject(T *self, DDS_UnsignedShort vendorId)
{
    // Does nothing when a type code is already there or when there is no type object to convert.
    // On the discovery path the first case does not arise, because endpointCommonFrom has just
    // deleted the old type code.
    if (self->type_code != nullptr || self->type == nullptr) {
        return;
    }
    // The vendor id is handed on because the conversion reads the type object according to who
    // announced it.
    self->type_code = DDS_TypeObject_convert_to_typecode_w_vendor_id(self->type, vendorId);
    // A failed conversion is logged but not returned: the endpoint is still delivered, with its
    // type object and without a type code.
    if (self->type_code == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "TypeCode from TypeObject");
    }
}

/* The plain members both records have. */
template <typename T>
void endpointPlain(T *self, const DAVEEndpointParameter &p)
{
    // The enum casts here and below take the core's number over unchanged, so they depend on the
    // core and the public enum numbering their kinds alike. A kind added on one side must be added
    // with the same number on the other.
    self->durability.kind = static_cast<DDS_DurabilityQosPolicyKind>(p.durabilityKind);
    durationFrom(&self->deadline.period, p.deadline);
    durationFrom(&self->latency_budget.duration, p.latencyBudget);
    self->liveliness.kind = static_cast<DDS_LivelinessQosPolicyKind>(p.liveliness.kind);
    durationFrom(&self->liveliness.lease_duration, p.liveliness.leaseDuration);
    // Mapped by comparison rather than by cast: whatever is not the core's reliable kind is
    // reported as best effort.
    self->reliability.kind = p.reliability.kind == DAVE_RELIABILITY_RELIABLE ? DDS_RELIABLE_RELIABILITY_QOS
                                                                             : DDS_BEST_EFFORT_RELIABILITY_QOS;
    durationFrom(&self->reliability.max_blocking_time, p.reliability.maxBlockingTime);
    // A mode outside the range from protocol to application-explicit acknowledgment is reported as
    // protocol acknowledgment, so the public enum does not receive a number it has no name for.
    self->reliability.acknowledgment_kind =
            p.reliability.acknowledgmentMode >= DAVE_ACKNOWLEDGMENT_MODE_PROTOCOL &&
                            p.reliability.acknowledgmentMode <= DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_EXPLICIT
                    ? static_cast<DDS_ReliabilityQosPolicyAcknowledgmentModeKind>(p.reliability.acknowledgmentMode)
                    : DDS_PROTOCOL_ACKNOWLEDGMENT_MODE;
    self->ownership.kind = static_cast<DDS_OwnershipQosPolicyKind>(p.ownership.kind);
    self->destination_order.kind = static_cast<DDS_DestinationOrderQosPolicyKind>(p.destinationOrder.kind);
    self->presentation.access_scope = static_cast<DDS_PresentationQosPolicyAccessScopeKind>(p.presentation.accessScope);
    // The core's flags count as set when they are non-zero, while the record holds exactly
    // DDS_BOOLEAN_TRUE or DDS_BOOLEAN_FALSE. A flag of 2 therefore becomes DDS_BOOLEAN_TRUE, which
    // matters because some flags are later compared octet by octet.
    self->presentation.coherent_access = p.presentation.coherentAccess != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->presentation.ordered_access = p.presentation.orderedAccess != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_GUID_copy_from_pres_guid(&self->virtual_guid, &p.virtualGuid);
    self->service.kind = static_cast<DDS_ServiceQosPolicyKind>(p.serviceKind);
    // Both wire values are packed 16-bit numbers that are split into two octets, high octet first,
    // here and in the vendor id call below.
    versionFrom(&self->rtps_protocol_version, p.protocolVersion);
    DDS_VendorId_tPlugin_copy_from_presentation_qos_policy(&self->rtps_vendor_id, p.vendorId);
    self->product_version.major = p.productVersion.major;
    self->product_version.minor = p.productVersion.minor;
    self->product_version.release = p.productVersion.release;
    self->product_version.revision = p.productVersion.revision;
    self->disable_positive_acks = p.disablePositiveAcks != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->is_incompatible = p.isIncompatible != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // The core keeps this policy as a two-element array: the first element is the general mask and
    // the second the plug-in's mask. Swapping them would still compile.
    self->trust_protection_info.bitmask = p.trustProtectionInfo[0];
    self->trust_protection_info.plugin_bitmask = p.trustProtectionInfo[1];
    self->trust_algorithm_info.value[0] = p.trustAlgorithmInfo[0];
    self->trust_algorithm_info.value[1] = p.trustAlgorithmInfo[1];
}

/* Members the publication and subscription records share, by name. */
/* The announced data tags into an owning tag list (replacing what it held). */
bool tagsFrom(DDS_DataTags *self, const DAVESequenceProperty &core)
{
    // The list has to own its memory and be emptied before tags can be added. When that is not
    // possible the call succeeds only if there was nothing to add, so announced tags are not
    // dropped silently.
    if (!DDS_TagSeq_has_ownership(&self->tags) || !DDS_TagSeq_set_length(&self->tags, 0)) {
        return core.length == 0;
    }
    // A missing element array is treated as an empty list even when the length is not zero. A
    // missing tag name or value is stored as an empty string.
    for (uint32_t i = 0; core.elements != nullptr && i < core.length; ++i) {
        const DAVEProperty &tag = core.elements[i];
        if (DDS_DataTagQosPolicyHelper_assert_tag(self, tag.name != nullptr ? tag.name : "",
                                               tag.value != nullptr ? tag.value : "") != DDS_RETCODE_OK) {
            return false;
        }
    }
    return true;
}

// Fills what the publication and subscription transforms have in common. The keys, the entity
// name, the data tags and the members of just one record kind are left to the callers. A false
// return means the record is partly filled: it must not be delivered, but it can still be
// finalized.
template <typename T>
bool endpointCommonFrom(T *self, const DAVEEndpointParameter &p)
{
    // The names go first because they can rule the endpoint out, before the costlier lists are
    // copied. With a topic name that is too long, the type name is not attempted and the rest of
    // the record stays as it was.
    if (!nameFrom(&self->topic_name, p.topicName) || !nameFrom(&self->type_name, p.typeName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "topic_name or type_name");
        return false;
    }
    // These members cannot fail, so they are set without a check before the steps that can.
    endpointPlain(self, p);
    // Every conversion in the table runs while the array is being built, in the order written,
    // even after one has failed. The loop afterwards only looks at the results, so a failure in
    // user_data does not stop partition from being filled.
    const struct {
        bool ok;
        const char *member;
    } steps[] = {
            {octetsFrom(&self->user_data.value, p.userData), "user_data"},
            {octetsFrom(&self->topic_data.value, p.topicData), "topic_data"},
            {octetsFrom(&self->group_data.value, p.groupData), "group_data"},
            {partitionFrom(&self->partition, p.partition), "partition"},
            {DDS_PropertyQosPolicy_from_presentation_qos_policy(&self->property, &p.property) == DDS_RETCODE_OK,
             "property"},
            {representationFrom(&self->representation, p.representation), "representation"},
            {locatorsFrom(&self->unicast_locators, p.unicastLocators), "unicast_locators"},
    };
    for (const auto &step : steps) {
        // Only the first failed member in table order is logged; later failures of the same record
        // go unreported.
        if (!step.ok) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, step.member);
            return false;
        }
    }
    // The core carries no type code of a discovered endpoint, only its type object.
    deleteTypeCode(&self->type_code);
    // Kept out of the table because typeObjectFrom logs its own failure. The type code stays NULL
    // at this point; endpointFromDiscovery derives it from the type object set here.
    return typeObjectFrom(self, p);
}

/* ---- Shared lifecycle pieces ------------------------------------------------------------------- */

bool newNameBuffer(char **name)
{
    *name = DDS_String_alloc(kNameCapacity);
    // On success the first character is set to the terminator, so a fresh record has empty names
    // rather than NULL ones. The endpoint copy refuses a NULL name, so this is what allows a
    // record to be copied straight after initialize.
    if (*name == nullptr) {
        return false;
    }
    (*name)[0] = '\0';
    return true;
}

// The record copy shares the transforms' rule: text over the capacity fails and is not cut, and a
// destination without a buffer gets one.
bool copyName(char **dst, const char *src)
{
    return nameFrom(dst, src);
}

bool sameText(const char *a, const char *b)
{
    // An absent text equals just another absent text. NULL and an empty string count as different.
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

// Logs the member that differs and returns false, so a caller can report and return in one step.
bool unequal(const char *member)
{
    DDSLog_exception(kSubmodule, DDS_LOG_COMPARE_UNEQUAL_s, member);
    return false;
}

bool copyFailed(const char *member)
{
    DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, member);
    return false;
}

// Compares the whole object representation. Padding and pointer values would take part too, so a
// type with either needs an equality of its own in its table entry.
template <typename T>
bool sameBytes(const T &a, const T &b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void printKey(const char *label, const DDS_BuiltinTopicKey_t &key, DDS_UnsignedLong indent)
{
    // Pads with three spaces per indent level: printing an empty string at width 6 for level 2
    // gives the left margin. Each key word is shown as eight hex digits, leading zeros included.
    std::printf("%*s%s: %08x.%08x.%08x.%08x\n", static_cast<int>(indent * 3), "", label, key.value[0], key.value[1],
                key.value[2], key.value[3]);
}

void printText(const char *label, const char *text, DDS_UnsignedLong indent)
{
    std::printf("%*s%s: \"%s\"\n", static_cast<int>(indent * 3), "", label, text != nullptr ? text : "NULL");
}

void printOctets(const char *label, const DDS_OctetSeq &octets, DDS_UnsignedLong indent)
{
    // The sequence's length call takes a non-const pointer, hence the cast; the octets are not
    // changed. Only the count is printed, not the contents.
    DDS_OctetSeq &seq = const_cast<DDS_OctetSeq &>(octets);
    const DDS_Long length = DDS_OctetSeq_get_length(&seq);
    std::printf("%*s%s: %d octets\n", static_cast<int>(indent * 3), "", label, length);
}

/* The heading of a printed record; false (after saying NULL) when there is no record. */
bool printHeading(const void *sample, const char *desc, DDS_UnsignedLong indent)
{
    // The description is optional. Without one the members are printed under no heading, still at
    // the deeper indent.
    if (desc != nullptr) {
        std::printf("%*s%s:\n", static_cast<int>(indent * 3), "", desc);
    }
    if (sample == nullptr) {
        // Printed one level below the heading, where the members would have been.
        std::printf("%*sNULL\n", static_cast<int>((indent + 1) * 3), "");
        return false;
    }
    return true;
}

/* The source's entity name and role name, each absent (NULL) when the source's is. */
bool copyText(char **dst, const char *src)
{
    if (src == nullptr) {
        // An absent source has to clear the destination, otherwise a copied record would keep a
        // name its source does not have.
        DDS_String_free(*dst);
        *dst = nullptr;
        return true;
    }
    return DDS_String_replace(dst, src) != nullptr;
}

bool copyEntityName(DDS_EntityNameQosPolicy *dst, const DDS_EntityNameQosPolicy &src)
{
    // The role name is copied only once the name has succeeded. After a failure the destination
    // may hold the new name with its old role name.
    return copyText(&dst->name, src.name) && copyText(&dst->role_name, src.role_name);
}

bool sameEntityName(const DDS_EntityNameQosPolicy &a, const DDS_EntityNameQosPolicy &b)
{
    return sameText(a.name, b.name) && sameText(a.role_name, b.role_name);
}

void freeEntityName(DDS_EntityNameQosPolicy *name)
{
    DDS_String_free(name->name);
    DDS_String_free(name->role_name);
    // Both pointers are cleared so that a later finalize or copy does not release the same strings
    // again.
    name->name = name->role_name = nullptr;
}

// Serves both endpoint records, so it can use just members that exist under the same name in each.
// It prints a selection meant for reading, not the full record.
template <typename T>
void printEndpoint(const T *sample, const char *desc, DDS_UnsignedLong indent)
{
    if (!printHeading(sample, desc, indent)) {
        return;
    }
    printKey("key", sample->key, indent + 1);
    printKey("participant_key", sample->participant_key, indent + 1);
    printText("topic_name", sample->topic_name, indent + 1);
    printText("type_name", sample->type_name, indent + 1);
    printOctets("user_data", sample->user_data.value, indent + 1);
    // The type code is optional in a delivered record, so its absence is printed as a line of its
    // own instead of being passed to the IDL printer.
    if (sample->type_code != nullptr) {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCode_print_IDL(sample->type_code, static_cast<DDS_Long>(indent + 1), &ex);
    } else {
        std::printf("%*stype_code: NULL\n", static_cast<int>((indent + 1) * 3), "");
    }
}

/* The argument checks of copy and of the transforms: both records must be there. */
bool bothGiven(const void *self, const void *src)
{
    if (self == nullptr || src == nullptr) {
        // When both are missing, the log names self. The caller gets the same false either way.
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return false;
    }
    return true;
}

/* ---- Member tables ------------------------------------------------------------------------------
 *
 * Each record's members are listed once, with what the record's initialize, copy, equals and
 * finalize do with each: initialize zeroes the record and then sets each member's default,
 * finalize releases each member, copy copies them in table order and stops at the first that
 * fails (logging its copy label), equals compares them in table order and reports the first that
 * differs (logging its label). A step a member takes no part in is left empty: a plain value
 * needs no default beyond zero and nothing released, and some members are not compared. */

template <typename T>
struct Member {
    const char *label;      /* logged when the members differ */
    const char *copyLabel;  /* logged when the copy fails (nullptr: the copy step logs itself) */
    // Returning false makes initializeRecord release the members set up before this one. The step
    // has to clean up after itself, since its own finalize is not run then. A nullptr leaves the
    // member zeroed.
    bool (*initialize)(T *);
    // Required for each member: copyRecord calls it without checking for nullptr, while the other
    // three steps may be left out.
    bool (*copy)(T *, const T *);
    // With nullptr the member takes no part in equals, so records that differ only there count as
    // equal.
    bool (*equal)(const T *, const T *);
    // Needed for a member that owns memory. The steps written in this file also clear the pointer
    // they release.
    void (*finalize)(T *);
};

// The plain type of the member that M points to, without reference or const, so that it can be
// used to form pointer types.
template <typename T, auto M>
using MemberType = std::remove_cvref_t<decltype(std::declval<T &>().*M)>;

/* The steps of a member whose type has its own operations (called on the member's address). */
template <typename T, auto M, auto Fn>
bool initializeBy(T *self)
{
    // Whatever Fn returns is dropped and the step reports success. An operation whose failure must
    // stop initialize needs a step of its own, as name has.
    Fn(&(self->*M));
    return true;
}

template <typename T, auto M, auto Fn>
bool copyBy(T *dst, const T *src)
{
    // Fn must return a pointer, with NULL meaning failure. An operation with another convention
    // has to be wrapped by hand, as service does.
    return Fn(&(dst->*M), &(src->*M)) != nullptr;
}

template <typename T, auto M, auto Fn>
bool equalBy(const T *left, const T *right)
{
    using P = MemberType<T, M>;
    // Equality operations such as sameOctets take non-const pointers, so const is cast away for
    // the call. An operation passed here must therefore not modify its arguments.
    return Fn(const_cast<P *>(&(left->*M)), const_cast<P *>(&(right->*M))) != DDS_BOOLEAN_FALSE;
}

template <typename T, auto M, auto Fn>
void finalizeBy(T *self)
{
    Fn(&(self->*M));
}

/* The steps of a plain value: copied by assignment, compared octet by octet. */
template <typename T, auto M>
bool assign(T *dst, const T *src)
{
    // Plain assignment copies a pointer and not what it points to. A member that owns memory must
    // not use this step, or two records would end up sharing one allocation.
    dst->*M = src->*M;
    return true;
}

template <typename T, auto M>
bool sameValue(const T *left, const T *right)
{
    return sameBytes(left->*M, right->*M);
}

/* A member with operations of its own; Init, Equal or Fin may be nullptr (no such step). */
template <typename T, auto M, auto Init, auto Copy, auto Equal, auto Fin>
constexpr Member<T> policy(const char *label, const char *copyLabel = nullptr)
{
    // The table entry starts with just its copy step. Without a separate copy label the compare
    // label serves for both, so a failed copy is still logged under a name.
    Member<T> m{label, copyLabel != nullptr ? copyLabel : label, nullptr, copyBy<T, M, Copy>, nullptr, nullptr};
    // The test is on the argument's type and is made at compile time. Passing nullptr must not
    // instantiate initializeBy with it, because calling a null constant as a function would not
    // compile. The participant's partition uses this to leave out its equality.
    if constexpr (!std::is_null_pointer_v<decltype(Init)>) {
        m.initialize = initializeBy<T, M, Init>;
    }
    if constexpr (!std::is_null_pointer_v<decltype(Equal)>) {
        m.equal = equalBy<T, M, Equal>;
    }
    if constexpr (!std::is_null_pointer_v<decltype(Fin)>) {
        m.finalize = finalizeBy<T, M, Fin>;
    }
    return m;
}

/* A plain value, zero by default; `compared` false leaves it out of equals. */
template <typename T, auto M>
constexpr Member<T> plain(const char *label, bool compared = true)
{
    // There is no initialize and no finalize step: the zeroing at the start of initializeRecord is
    // this member's default, and it owns nothing.
    return Member<T>{label, label, nullptr, assign<T, M>, compared ? sameValue<T, M> : nullptr, nullptr};
}

/* A builtin-topic key: cleared by default, compared with the key's equality. */
template <typename T, auto M>
constexpr Member<T> key(const char *label, bool compared = true)
{
    // The plus sign in front of the comparing lambda turns it into a function pointer. Without it
    // the conditional expression would have a lambda and nullptr as its two sides, which have no
    // common type.
    return Member<T>{label,
                     label,
                     [](T *self) {
                         DDS_BuiltinTopicKey_initializeI(&(self->*M));
                         return true;
                     },
                     assign<T, M>,
                     compared ? +[](const T *l, const T *r) {
                         return DDS_BuiltinTopicKey_equals(&(l->*M), &(r->*M)) != DDS_BOOLEAN_FALSE;
                     }
                              : nullptr,
                     nullptr};
}

/* A duration (or a policy holding just one), infinite or zero by default, compared by value. */
template <typename T, auto M, bool Infinite>
constexpr Member<T> duration(const char *label, bool compared = true)
{
    // In the tables here M is itself a duration. Policies that wrap one, such as deadline or
    // lifespan, go through defaulted with a small default function instead. Comparing with
    // DDS_Duration_compare makes equality follow the value rather than the octets.
    return Member<T>{label,
                     label,
                     [](T *self) {
                         self->*M = Infinite ? DDS_DURATION_INFINITE : DDS_DURATION_ZERO;
                         return true;
                     },
                     assign<T, M>,
                     compared ? +[](const T *l, const T *r) { return DDS_Duration_compare(&(l->*M), &(r->*M)) == 0; }
                              : nullptr,
                     nullptr};
}

/* Octet equality of a plain value, in the form of a policy's equality. */
template <typename P>
DDS_Boolean sameOctets(P *left, P *right)
{
    // Gives sameBytes the signature equalBy expects, two non-const pointers and a DDS_Boolean
    // result, so it can be passed as Equal in a table.
    return sameBytes(*left, *right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* A plain value with a default of its own, compared with Equal (nullptr: not compared). */
template <typename T, auto M, auto Default, auto Equal>
constexpr Member<T> defaulted(const char *label)
{
    // Starts from an entry that is not compared and adds the default and, if given, an equality.
    // With nullptr as Equal the member stays outside equals, as with the topic record's deadline.
    Member<T> m = plain<T, M>(label, false);
    m.initialize = initializeBy<T, M, Default>;
    if constexpr (!std::is_null_pointer_v<decltype(Equal)>) {
        m.equal = equalBy<T, M, Equal>;
    }
    return m;
}

/* The public operation of record type T that runs a member's step ("initialize" or "copy"),
 * which names the step's log lines. */
template <typename T>
constexpr const char *recordOperation(bool copy)
{
    // Chosen at compile time from the record type. The last branch stands for the topic record,
    // the one remaining type whose table uses name. The participant's table has no such member; if
    // it got one, its log lines would carry the topic's operation.
    if constexpr (std::is_same_v<T, DDS_PublicationBuiltinTopicData>) {
        return copy ? "DDS_PublicationBuiltinTopicData_copy" : "DDS_PublicationBuiltinTopicData_initialize";
    } else if constexpr (std::is_same_v<T, DDS_SubscriptionBuiltinTopicData>) {
        return copy ? "DDS_SubscriptionBuiltinTopicData_copy" : "DDS_SubscriptionBuiltinTopicData_initialize";
    } else {
        return copy ? "DDS_TopicBuiltinTopicData_copy" : "DDS_TopicBuiltinTopicData_initialize";
    }
}

/* A topic or type name: a buffer of 255 characters the record owns, filled by copy (a longer
 * name fails the copy rather than being cut), compared by text. With `NullCopied` a source without
 * the name leaves the destination without it too (the topic record's names); otherwise a source
 * without the name, or with a longer one, is a bad parameter named by the label. */
template <typename T, auto M, bool NullCopied = false>
constexpr Member<T> name(const char *label, const char *copyLabel = nullptr)
{
    // The copy label defaults to nullptr because the endpoint copy step logs its own line; a label
    // there would make copyRecord log a second one. The topic record passes a label, since its
    // branch of the copy step does not log.
    return Member<T>{label,
                     copyLabel,
                     [](T *self) {
                         // Reported under the public operation's name, because the function that
                         // runs here is a lambda whose own name would tell the reader of the log
                         // nothing.
                         if (!newNameBuffer(&(self->*M))) {
                             DDSLog_exceptionFor(recordOperation<T>(false), kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s,
                                                 "topic name");
                             return false;
                         }
                         return true;
                     },
                     [](T *dst, const T *src) {
                         if constexpr (NullCopied) {
                             // copyText is called only with nullptr here, to clear the name. Real
                             // text goes through copyName, so the buffer that nameFrom later
                             // reuses keeps its full capacity.
                             return src->*M == nullptr ? copyText(&(dst->*M), nullptr) : copyName(&(dst->*M), src->*M);
                         } else {
                             // This branch is not instantiated when NullCopied is set, so the
                             // topic record does not need a member called topic_name for the
                             // comparison in the log line below.
                             if (src->*M == nullptr || !copyName(&(dst->*M), src->*M)) {
                                 DDSLog_exceptionFor(recordOperation<T>(true), kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                                                     M == &T::topic_name ? "topic_name" : "type_name");
                                 return false;
                             }
                             return true;
                         }
                     },
                     [](const T *l, const T *r) { return sameText(l->*M, r->*M); },
                     [](T *self) {
                         // With the pointer cleared, a copy into the record after finalize
                         // allocates a new buffer instead of writing into the released one.
                         DDS_String_free(self->*M);
                         self->*M = nullptr;
                     }};
}

/* An entity name: name and role name strings, NULL when absent (a copy takes the source's
 * absence too). */
template <typename T, auto M>
constexpr Member<T> entityName(const char *label)
{
    // No initialize step is needed: zeroing the record already leaves both strings NULL, which is
    // how an absent name is stored.
    return Member<T>{label,
                     label,
                     nullptr,
                     [](T *dst, const T *src) { return copyEntityName(&(dst->*M), src->*M); },
                     [](const T *l, const T *r) { return sameEntityName(l->*M, r->*M); },
                     [](T *self) { freeEntityName(&(self->*M)); }};
}

/* A name-value property list, compared element by element. */
template <typename T, auto M>
constexpr Member<T> properties(const char *label)
{
    // The equality is wrapped by hand because it takes a third argument, which equalBy does not
    // pass.
    return Member<T>{label,
                     label,
                     initializeBy<T, M, DDS_PropertyQosPolicy_initialize>,
                     copyBy<T, M, DDS_PropertyQosPolicy_copy>,
                     [](const T *l, const T *r) {
                         return DDS_PropertyQosPolicy_equals(&(l->*M), &(r->*M), DDS_BOOLEAN_FALSE) != DDS_BOOLEAN_FALSE;
                     },
                     finalizeBy<T, M, DDS_PropertyQosPolicy_finalize>};
}

template <typename T, auto M>
constexpr Member<T> locators(const char *label)
{
    return policy<T, M, DDS_LocatorSeq_initialize, DDS_LocatorSeq_copy, DDS_LocatorSeq_equals, DDS_LocatorSeq_finalize>(
            label);
}

template <typename T, auto M>
constexpr Member<T> productVersion(const char *label)
{
    // Copied as a plain value, but the octet comparison that plain puts in is replaced by the
    // product version's own comparison.
    Member<T> m = plain<T, M>(label);
    m.equal = [](const T *l, const T *r) { return DDS_ProductVersion_compare(&(l->*M), &(r->*M)) == 0; };
    return m;
}

template <typename T, auto M>
constexpr Member<T> service(const char *label)
{
    // The copy operation's result is not used, so this copy step reports success in each case.
    // There is no finalize step, so the policy must stay free of memory that the record would own.
    return Member<T>{label,
                     label,
                     initializeBy<T, M, DDS_ServiceQosPolicy_get_default>,
                     [](T *dst, const T *src) {
                         DDS_ServiceQosPolicy_copy(&(dst->*M), &(src->*M));
                         return true;
                     },
                     equalBy<T, M, DDS_ServiceQosPolicy_equals>,
                     nullptr};
}

/* One table of members run over one record. */
template <typename T, std::size_t N>
using Members = std::array<Member<T>, N>;

template <typename T, std::size_t A, std::size_t B>
constexpr Members<T, A + B> join(const Members<T, A> &a, const Members<T, B> &b)
{
    // The members of a come first and keep their order, so the first member of b lands at index A.
    // The order matters: copy stops at the first member that fails and equals reports the first
    // that differs.
    Members<T, A + B> out{};
    for (std::size_t i = 0; i < A; ++i) {
        out[i] = a[i];
    }
    for (std::size_t i = 0; i < B; ++i) {
        out[A + i] = b[i];
    }
    return out;
}

/* Every member at its default; on a failure the members already set up are released again. */
template <typename T, std::size_t N>
DDS_Boolean initializeRecord(T *self, const Members<T, N> &members)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // The old contents are overwritten without being released, so the record must be raw memory or
    // already finalized. Calling this on a record in use would lose the buffers it owns.
    std::memset(self, 0, sizeof(*self));
    for (std::size_t i = 0; i < N; ++i) {
        // A member without an initialize step is already at its default after the zeroing above.
        if (members[i].initialize != nullptr && !members[i].initialize(self)) {
            // Walks back from the member before the failed one to the first. If type_name fails at
            // index 4 of an endpoint table, index 3 releases the topic_name buffer, and the keys
            // at 2, 1 and 0 have nothing to release. The failed member itself is skipped.
            while (i-- > 0) {
                if (members[i].finalize != nullptr) {
                    members[i].finalize(self);
                }
            }
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Releases in table order and accepts a missing record. The struct's own memory stays with the
// caller, and plain members keep their last values.
template <typename T, std::size_t N>
void finalizeRecord(T *self, const Members<T, N> &members)
{
    if (self == nullptr) {
        return;
    }
    for (const Member<T> &member : members) {
        if (member.finalize != nullptr) {
            member.finalize(self);
        }
    }
}

// The destination must have been initialized, because the copy steps reuse or release what it
// already holds.
template <typename T, std::size_t N>
DDS_Boolean copyRecord(T *dst, const T *src, const Members<T, N> &members)
{
    if (!bothGiven(dst, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    // There is no rollback. After a failure the members before the failed one hold the source's
    // values and those after it their old ones, so the destination is a mixture that can still be
    // finalized but must not be taken for a copy.
    for (const Member<T> &member : members) {
        if (!member.copy(dst, src)) {
            // No label means the step has already logged the failure itself.
            if (member.copyLabel != nullptr) {
                copyFailed(member.copyLabel);
            }
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

template <typename T, std::size_t N>
DDS_Boolean equalRecords(const T *left, const T *right, const Members<T, N> &members)
{
    // Two missing records are equal, and one missing record differs from a present one. Nothing is
    // logged in either case.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    for (const Member<T> &member : members) {
        if (member.equal != nullptr && !member.equal(left, right)) {
            // Comparison ends here, so one log line names one member even when several differ.
            unequal(member.label);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* Defaults of the plain policies that have no default operation of their own. */
void deadlineDefault(DDS_DeadlineQosPolicy *p) { p->period = DDS_DURATION_INFINITE; }
// These defaults are functions because initializeBy calls an operation on the member's address.
// Zero is written here although the record has already been zeroed, which keeps the default
// visible beside the infinite ones.
void latencyBudgetDefault(DDS_LatencyBudgetQosPolicy *p) { p->duration = DDS_DURATION_ZERO; }
void lifespanDefault(DDS_LifespanQosPolicy *p) { p->duration = DDS_DURATION_INFINITE; }
void guidDefault(DDS_GUID_t *guid) { *guid = DDS_GUID_UNKNOWN; }

/* ---- The four records' tables ------------------------------------------------------------------- */

using Participant = DDS_ParticipantBuiltinTopicData;
using Topic = DDS_TopicBuiltinTopicData;
using Publication = DDS_PublicationBuiltinTopicData;
using Subscription = DDS_SubscriptionBuiltinTopicData;

/* Partitions are not compared: two records of one participant differ in nothing else that
 * identifies it. */
constexpr auto kParticipantMembers = std::to_array<Member<Participant>>({
        key<Participant, &Participant::key>("key"),
        policy<Participant, &Participant::user_data, DDS_UserDataQosPolicy_initialize, DDS_UserDataQosPolicy_copy,
               DDS_UserDataQosPolicy_equals, DDS_UserDataQosPolicy_finalize>("user_data"),
        properties<Participant, &Participant::property>("property"),
        policy<Participant, &Participant::transport_info, DDS_TransportInfoSeq_initialize, DDS_TransportInfoSeq_copy,
               DDS_TransportInfoSeq_equals, DDS_TransportInfoSeq_finalize>("transport_info", " transport properties"),
        plain<Participant, &Participant::rtps_protocol_version>("rtps_protocol_version"),
        plain<Participant, &Participant::rtps_vendor_id>("rtps_vendor_id"),
        plain<Participant, &Participant::dds_builtin_endpoints>("dds_builtin_endpoints"),
        defaulted<Participant, &Participant::domain_id, +[](DDS_Long *id) { *id = -1; }, sameOctets<DDS_Long>>(
                "domain_id"),
        locators<Participant, &Participant::metatraffic_unicast_locators>("metatraffic_unicast_locators"),
        locators<Participant, &Participant::metatraffic_multicast_locators>("metatraffic_multicast_locators"),
        locators<Participant, &Participant::default_unicast_locators>("default_unicast_locators"),
        duration<Participant, &Participant::lease_duration, true>("lease_duration"),
        productVersion<Participant, &Participant::product_version>("product_version"),
        entityName<Participant, &Participant::participant_name>("participant_name"),
        duration<Participant, &Participant::reachability_lease_duration, true>("reachability_lease_duration"),
        plain<Participant, &Participant::vendor_builtin_endpoints>("vendor_builtin_endpoints"),
        service<Participant, &Participant::service>("service"),
        plain<Participant, &Participant::trust_protection_info>("trust_protection_info"),
        plain<Participant, &Participant::trust_algorithm_info>("trust_algorithm_info"),
        plain<Participant, &Participant::partial_configuration>("partial_configuration"),
        policy<Participant, &Participant::partition, DDS_PartitionQosPolicy_initialize, DDS_PartitionQosPolicy_copy,
               nullptr, DDS_PartitionQosPolicy_finalize>("partition"),
});

// Equality looks at the key, the names, durability, reliability, history, topic_data and
// representation. The other policies are copied but not compared, so two topic records that differ
// only in deadline are equal. Both names use the copy label "name", so a failed copy does not tell
// in the log which of the two it was.
constexpr auto kTopicMembers = std::to_array<Member<Topic>>({
        key<Topic, &Topic::key>("key"),
        name<Topic, &Topic::name, true>("name", "name"),
        name<Topic, &Topic::type_name, true>("type_name", "name"),
        policy<Topic, &Topic::durability, DDS_DurabilityQosPolicy_get_default, DDS_DurabilityQosPolicy_copy,
               DDS_DurabilityQosPolicy_equals, DDS_DurabilityQosPolicy_finalize>("durability"),
        defaulted<Topic, &Topic::durability_service, DDS_DurabilityServiceQosPolicy_get_default, nullptr>(
                "durability_service"),
        defaulted<Topic, &Topic::deadline, deadlineDefault,
                  nullptr>("deadline"),
        defaulted<Topic, &Topic::latency_budget,
                  latencyBudgetDefault, nullptr>("latency_budget"),
        defaulted<Topic, &Topic::liveliness, DDS_LivelinessQosPolicy_get_default, nullptr>("liveliness"),
        defaulted<Topic, &Topic::reliability, DDS_ReliabilityQosPolicy_get_default, DDS_ReliabilityQosPolicy_equals>(
                "reliability"),
        plain<Topic, &Topic::transport_priority>("transport_priority", false),
        defaulted<Topic, &Topic::lifespan, lifespanDefault,
                  nullptr>("lifespan"),
        defaulted<Topic, &Topic::destination_order, DDS_DestinationOrderQosPolicy_get_default, nullptr>(
                "destination_order"),
        defaulted<Topic, &Topic::history, DDS_HistoryQosPolicy_get_default, DDS_HistoryQosPolicy_equals>("history"),
        defaulted<Topic, &Topic::resource_limits, DDS_ResourceLimitsQosPolicy_get_default, nullptr>(
                "resource_limits"),
        defaulted<Topic, &Topic::ownership, DDS_OwnershipQosPolicy_get_default, nullptr>("ownership"),
        policy<Topic, &Topic::topic_data, DDS_TopicDataQosPolicy_initialize, DDS_TopicDataQosPolicy_copy,
               DDS_TopicDataQosPolicy_equals, DDS_TopicDataQosPolicy_finalize>("topic_data"),
        policy<Topic, &Topic::representation, DDS_DataRepresentationQosPolicy_initialize,
               DDS_DataRepresentationQosPolicy_copy, DDS_DataRepresentationQosPolicy_equals,
               DDS_DataRepresentationQosPolicy_finalize>("representation"),
});

/* The type code and type object of an endpoint record: each a copy the record owns, released by
 * finalize; a copy replaces the destination's (a source without one leaves none). */
template <typename T>
bool copyTypeCode(T *dst, const T *src)
{
    // The destination's type code goes before the source is looked at, so dst and src must be
    // different records: copying a record onto itself would drop its type code.
    deleteTypeCode(&dst->type_code);
    if (src->type_code == nullptr) {
        return true;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    dst->type_code = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), src->type_code, &ex);
    // An exception counts as failure even when a type code came back; that one is released, so the
    // destination is left with none. Besides the line logged here, copyRecord logs the member's
    // copy label.
    if (dst->type_code == nullptr || ex != DDS_EXCEPTION_NONE) {
        deleteTypeCode(&dst->type_code);
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "clone typecode");
        return false;
    }
    return true;
}

// Follows copyTypeCode, with the same need for two different records, but leaves the logging of a
// failure to copyRecord.
template <typename T>
bool copyTypeObject(T *dst, const T *src)
{
    deleteTypeObject(&dst->type);
    if (src->type == nullptr) {
        return true;
    }
    dst->type = VOXCdrTypeObjectFactory_copyTypeObject(nullptr, src->type, VOX_TRUE);
    return dst->type != nullptr;
}

/* Equal when both are absent, or both present and describing the same type. */
template <typename T>
bool sameTypeCode(const T *l, const T *r)
{
    // With at least one side absent, comparing the pointers is enough: they are the same only when
    // both are NULL.
    if (l->type_code == nullptr || r->type_code == nullptr) {
        return l->type_code == r->type_code;
    }
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    // The exception code is not examined; just the returned answer decides.
    return DDS_TypeCode_equal(l->type_code, r->type_code, &ex) != DDS_BOOLEAN_FALSE;
}

// The same rule as sameTypeCode: absent on both sides is equal, absent on one side is not. Two
// present objects are compared by content, so separate copies of one type are equal.
template <typename T>
bool sameTypeObject(const T *l, const T *r)
{
    if (l->type == nullptr || r->type == nullptr) {
        return l->type == r->type;
    }
    return VOXCdrTypeObject_equals(l->type, r->type) != VOX_FALSE;
}

/* The members the publication and subscription records share; the three keys come first, so a
 * copy that fails at a name has already taken them. */
template <typename T, auto GroupKey>
constexpr auto endpointMembers(const char *groupKeyLabel)
{
    // GroupKey points to the one shared member whose name differs between the records,
    // publisher_key or subscriber_key, and its label comes in as an argument. Some entries have
    // two labels: user data is logged as "user_data" when it differs and as "user data" when its
    // copy fails.
    return std::to_array<Member<T>>({
            key<T, &T::key>("key"),
            key<T, &T::participant_key>("participant_key"),
            key<T, GroupKey>(groupKeyLabel),
            name<T, &T::topic_name>("topic_name"),
            name<T, &T::type_name>("type_name"),
            policy<T, &T::durability, DDS_DurabilityQosPolicy_get_default, DDS_DurabilityQosPolicy_copy,
                   DDS_DurabilityQosPolicy_equals, DDS_DurabilityQosPolicy_finalize>("durability"),
            defaulted<T, &T::deadline, deadlineDefault,
                      DDS_DeadlineQosPolicy_equals>("deadline"),
            defaulted<T, &T::latency_budget, latencyBudgetDefault,
                      DDS_LatencyBudgetQosPolicy_equalI>("latency_budget"),
            defaulted<T, &T::liveliness, DDS_LivelinessQosPolicy_get_default, DDS_LivelinessQosPolicy_equals>(
                    "liveliness"),
            defaulted<T, &T::reliability, DDS_ReliabilityQosPolicy_get_default, DDS_ReliabilityQosPolicy_equals>(
                    "reliability"),
            defaulted<T, &T::ownership, DDS_OwnershipQosPolicy_get_default, DDS_OwnershipQosPolicy_equals>(
                    "ownership"),
            defaulted<T, &T::destination_order, DDS_DestinationOrderQosPolicy_get_default,
                      DDS_DestinationOrderQosPolicy_equals>("destination_order"),
            defaulted<T, &T::presentation, DDS_PresentationQosPolicy_get_default, DDS_PresentationQosPolicy_equals>(
                    "presentation"),
            policy<T, &T::user_data, DDS_UserDataQosPolicy_initialize, DDS_UserDataQosPolicy_copy,
                   DDS_UserDataQosPolicy_equals, DDS_UserDataQosPolicy_finalize>("user_data", "user data"),
            policy<T, &T::partition, DDS_PartitionQosPolicy_initialize, DDS_PartitionQosPolicy_copy,
                   DDS_PartitionQosPolicy_equals, DDS_PartitionQosPolicy_finalize>("partition"),
            policy<T, &T::topic_data, DDS_TopicDataQosPolicy_initialize, DDS_TopicDataQosPolicy_copy,
                   DDS_TopicDataQosPolicy_equals, DDS_TopicDataQosPolicy_finalize>("topic_data", "topic data"),
            policy<T, &T::group_data, DDS_GroupDataQosPolicy_initialize, DDS_GroupDataQosPolicy_copy,
                   DDS_GroupDataQosPolicy_equals, DDS_GroupDataQosPolicy_finalize>("group_data", "group data"),
            Member<T>{"type_code", "type_code", nullptr, copyTypeCode<T>, sameTypeCode<T>,
                      [](T *self) { deleteTypeCode(&self->type_code); }},
            Member<T>{"type", "type", nullptr, copyTypeObject<T>, sameTypeObject<T>,
                      [](T *self) { deleteTypeObject(&self->type); }},
            policy<T, &T::representation, DDS_DataRepresentationQosPolicy_initialize,
                   DDS_DataRepresentationQosPolicy_copy, DDS_DataRepresentationQosPolicy_equals,
                   DDS_DataRepresentationQosPolicy_finalize>("representation"),
            policy<T, &T::data_tags, DDS_DataTags_initialize, DDS_DataTags_copy, DDS_DataTagQosPolicy_equals,
                   DDS_DataTags_finalize>("data tags"),
            properties<T, &T::property>("property"),
            locators<T, &T::unicast_locators>("unicast_locators"),
            defaulted<T, &T::virtual_guid, guidDefault, DDS_GUID_equals>(
                    "virtual_guid"),
            service<T, &T::service>("service"),
            plain<T, &T::rtps_protocol_version>("rtps_protocol_version"),
            plain<T, &T::rtps_vendor_id>("rtps_vendor_id"),
            productVersion<T, &T::product_version>("product_version"),
            plain<T, &T::disable_positive_acks>("disable_positive_acks"),
            plain<T, &T::is_incompatible>("is_incompatible"),
            plain<T, &T::trust_protection_info>("trust_protection_info"),
            plain<T, &T::trust_algorithm_info>("trust_algorithm_info"),
    });
}

// These follow the shared members in the joined table, so they are copied and compared last. Where
// zero is not the wanted default the entry sets its own, such as a send_queue_size of 1.
constexpr auto kPublicationOwnMembers = std::to_array<Member<Publication>>({
        plain<Publication, &Publication::max_sample_serialized_size>("max_sample_serialized_size"),
        defaulted<Publication, &Publication::durability_service, DDS_DurabilityServiceQosPolicy_get_default,
                  DDS_DurabilityServiceQosPolicy_equals>("durability_service"),
        defaulted<Publication, &Publication::lifespan,
                  lifespanDefault,
                  +[](DDS_LifespanQosPolicy *l, DDS_LifespanQosPolicy *r) {
                      // Compared as a duration, like the duration members of the participant
                      // record. The result is turned into DDS_Boolean because that is the form
                      // equalBy checks.
                      return DDS_Duration_compare(&l->duration, &r->duration) == 0 ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
                  }>("lifespan"),
        defaulted<Publication, &Publication::ownership_strength, DDS_OwnershipStrengthQosPolicy_get_default,
                  sameOctets<DDS_OwnershipStrengthQosPolicy>>("ownership_strength"),
        policy<Publication, &Publication::locator_filter, DDS_LocatorFilterQosPolicy_initialize,
               DDS_LocatorFilterQosPolicy_copy, DDS_LocatorFilterQosPolicy_equals,
               DDS_LocatorFilterQosPolicy_finalize>("locator_filter"),
        defaulted<Publication, &Publication::send_queue_size, +[](DDS_Long *n) { *n = 1; },
                  sameOctets<DDS_Long>>("send_queue_size"),
        entityName<Publication, &Publication::publication_name>("publication_name"),
});

// Parallel to the publication's own table: receive_queue_size starts at 1 and expects_inline_qos
// at zero, which is false.
constexpr auto kSubscriptionOwnMembers = std::to_array<Member<Subscription>>({
        defaulted<Subscription, &Subscription::time_based_filter, DDS_TimeBasedFilterQosPolicy_get_default,
                  DDS_TimeBasedFilterQosPolicy_equals>("time_based_filter"),
        defaulted<Subscription, &Subscription::type_consistency, DDS_TypeConsistencyEnforcementQosPolicy_get_default,
                  DDS_TypeConsistencyEnforcementQosPolicy_equals>("type_consistency"),
        locators<Subscription, &Subscription::multicast_locators>("multicast_locators"),
        policy<Subscription, &Subscription::content_filter_property, DDS_ContentFilterProperty_t_initialize,
               DDS_ContentFilterProperty_t_copy, DDS_ContentFilterProperty_equals,
               DDS_ContentFilterProperty_t_finalize>("content_filter_property"),
        plain<Subscription, &Subscription::expects_inline_qos>("expects_inline_qos"),
        defaulted<Subscription, &Subscription::receive_queue_size, +[](DDS_Long *n) { *n = 1; },
                  sameOctets<DDS_Long>>("receive_queue_size"),
        entityName<Subscription, &Subscription::subscription_name>("subscription_name"),
});

// Both joined tables are built at compile time, so they are ready even if another file's static
// constructor initializes a record before main.
constexpr auto kPublicationMembers = join(endpointMembers<Publication, &Publication::publisher_key>("publisher_key"), kPublicationOwnMembers);
constexpr auto kSubscriptionMembers = join(endpointMembers<Subscription, &Subscription::subscriber_key>("subscriber_key"),
                                              kSubscriptionOwnMembers);

}  // namespace

/* ---- The transforms the core calls ------------------------------------------------------------- */

namespace {

/* An endpoint record from the core's record of a discovered writer or reader. */
template <typename T, typename Record>
bool endpointFromDiscovery(T *self, const Record &record, DDS_Long (*fromParameter)(T *, const DAVEEndpointParameter *))
{
    // A discovery record can come without its parameters, and then there is nothing to build a
    // sample from. The check has to come before fromParameter and the vendor id read below.
    if (record.parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return false;
    }
    // The two keys come from the discovery record itself and not from its parameters, which is why
    // they are set here. The publisher or subscriber key is set later, in ownPlainFrom.
    keyFrom(&self->key, record.guid);
    keyFrom(&self->participant_key, record.participantGuid);
    // The conversion returns 0 on success, the opposite sense of the bool functions around it.
    if (fromParameter(self, record.parameter) != 0) {
        return false;
    }
    // Has to follow the conversion, which deletes the old type code and puts the type object in
    // place. Its outcome does not affect the result.
    typeCodeFromTypeObject(self, record.parameter->vendorId);
    return true;
}

/* The core's untyped transform call over one record's transform. */
template <typename T, typename Record>
VOXBoolean transform(bool (*from)(T *, const Record &), void *sample, const void *record)
{
    // Missing arguments give a silent false. T and Record are deduced from the function passed in,
    // so the two casts fit that function; the caller must make sure the untyped pointers really
    // are of those types.
    if (sample == nullptr || record == nullptr) {
        return VOX_FALSE;
    }
    return from(static_cast<T *>(sample), *static_cast<const Record *>(record)) ? VOX_TRUE : VOX_FALSE;
}

}  // namespace

namespace redevadi::builtin {

bool participantFromDiscovery(DDS_ParticipantBuiltinTopicData *self, const DISCBuiltinTopicParticipantData &record)
{
    if (record.parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return false;
    }
    keyFrom(&self->key, record.guid);
    // Fills what the core's parameters hold. The key above and partial_configuration below come
    // from the discovery record and are set here.
    if (DDS_ParticipantBuiltinTopicData_copy_from_presentation_propertyI(self, record.parameter) != 0) {
        return false;
    }
    // The domain tag travels as a property, unless the participant announced that property itself.
    const DAVEParticipantParameter &p = *record.parameter;
    static const char kDomainTag[] = "dds.domain_participant.domain_tag";
    // The lookup comes before the add, so a value the participant announced under this name is
    // kept. The property list has to be filled already, which the conversion above has done; with
    // the order reversed, that conversion would come after the tag.
    if (p.domainTag != nullptr &&
        DDS_PropertyQosPolicyHelper_lookup_property(&self->property, kDomainTag) == nullptr &&
        DDS_PropertyQosPolicyHelper_add_property(&self->property, kDomainTag, p.domainTag, DDS_BOOLEAN_FALSE) !=
                DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "domain tag.");
        return false;
    }
    // Set last, so a record that failed on the way does not carry this flag.
    self->partial_configuration = record.partialConfiguration != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

bool publicationFromDiscovery(DDS_PublicationBuiltinTopicData *self, const DISCBuiltinTopicPublicationData &record)
{
    // Choosing the conversion function also fixes the record type for the template. The keys, the
    // check for missing parameters and the type code are handled there.
    return endpointFromDiscovery(self, record, DDS_PublicationBuiltinTopicData_copy_from_presentation_propertyI);
}

bool subscriptionFromDiscovery(DDS_SubscriptionBuiltinTopicData *self, const DISCBuiltinTopicSubscriptionData &record)
{
    return endpointFromDiscovery(self, record, DDS_SubscriptionBuiltinTopicData_copy_from_presentation_propertyI);
}

// Gives the file-local template a form with external linkage, one overload per record type, so
// that both endpoint records can be filled by the same rules from outside this file.
void endpointPlainFrom(DDS_PublicationBuiltinTopicData *self, const DAVEEndpointParameter &p)
{
    endpointPlain(self, p);
}

void endpointPlainFrom(DDS_SubscriptionBuiltinTopicData *self, const DAVEEndpointParameter &p)
{
    endpointPlain(self, p);
}

// Sets the publication's members that need no allocation and cannot fail. The conversion below
// calls it once the shared members are in; entity name, tags and locator filter are left to that
// caller.
void ownPlainFrom(DDS_PublicationBuiltinTopicData *self, const DAVEEndpointParameter &p)
{
    self->max_sample_serialized_size = p.maxSampleSerializedSize;
    durationFrom(&self->durability_service.service_cleanup_delay, p.durabilityService.serviceCleanupDelay);
    self->durability_service.history_kind = static_cast<DDS_HistoryQosPolicyKind>(p.durabilityService.history.kind);
    self->durability_service.history_depth = p.durabilityService.history.depth;
    // The core nests these limits by kind of allocation, and just the maximal figures have a place
    // in the public policy. The initial or incremental sizes are not carried over.
    self->durability_service.max_samples = p.durabilityService.resourceLimits.sampleAllocation.maximal;
    self->durability_service.max_instances = p.durabilityService.resourceLimits.instanceAllocation.maximal;
    self->durability_service.max_samples_per_instance = p.durabilityService.resourceLimits.maxSamplesPerInstance;
    durationFrom(&self->lifespan.duration, p.lifespan);
    self->ownership_strength.value = p.ownershipStrength;
    // Takes all four words of the participant's GUID and then replaces the last one. With
    // participant words 1, 2, 3, 4 and a group object id of 9 the key becomes 1, 2, 3, 9. The
    // order matters, since the first call would overwrite an object id set earlier.
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&self->publisher_key, &p.participantGuid);
    DDS_BuiltinTopicKey_set_object_idI(&self->publisher_key, p.groupObjectId);
    self->send_queue_size = p.sendQueueSize;
}

// The subscription's counterpart, under the same rule: no allocation and no failure. Multicast
// locators, entity name, tags and content filter are left to the conversion that calls it.
void ownPlainFrom(DDS_SubscriptionBuiltinTopicData *self, const DAVEEndpointParameter &p)
{
    durationFrom(&self->time_based_filter.minimum_separation, p.timeBasedFilter);
    const DAVETypeConsistencyEnforcementQosPolicy &tc = p.typeConsistency;
    self->type_consistency.kind = static_cast<DDS_TypeConsistencyKind>(tc.kind);
    // As with the presentation flags, a non-zero flag becomes DDS_BOOLEAN_TRUE.
    self->type_consistency.ignore_sequence_bounds = tc.ignoreSequenceBounds != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->type_consistency.ignore_string_bounds = tc.ignoreStringBounds != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->type_consistency.ignore_member_names = tc.ignoreMemberNames != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->type_consistency.prevent_type_widening = tc.preventTypeWidening != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->type_consistency.force_type_validation = tc.forceTypeValidation != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // Built as the publisher key is: the participant's first three words, followed by the group's
    // object id. Here too the GUID copy must come before the object id is set.
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&self->subscriber_key, &p.participantGuid);
    DDS_BuiltinTopicKey_set_object_idI(&self->subscriber_key, p.groupObjectId);
    self->expects_inline_qos = p.expectsInlineQos != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->receive_queue_size = p.receiveQueueSize;
}

}  // namespace redevadi::builtin

extern "C" {

// The topic and type names as exported variables, for callers that need a symbol to link against
// rather than the macros the values come from.
const char *DDS_PARTICIPANT_TOPIC_NAME = DDS_PARTICIPANT_TOPIC_NAME_VALUE;
const char *DDS_PUBLICATION_TOPIC_NAME = DDS_PUBLICATION_TOPIC_NAME_VALUE;
const char *DDS_SUBSCRIPTION_TOPIC_NAME = DDS_SUBSCRIPTION_TOPIC_NAME_VALUE;
const char *DDS_TOPIC_TOPIC_NAME = DDS_TOPIC_TOPIC_NAME_VALUE;
const char *DDS_PARTICIPANT_TYPE_NAME = DDS_ParticipantBuiltinTopicDataTYPENAME;
const char *DDS_PUBLICATION_TYPE_NAME = DDS_PublicationBuiltinTopicDataTYPENAME;
const char *DDS_SUBSCRIPTION_TYPE_NAME = DDS_SubscriptionBuiltinTopicDataTYPENAME;
const char *DDS_TOPIC_TYPE_NAME = DDS_TopicBuiltinTopicDataTYPENAME;

/* With the reader's pool record (and its pools in use) the sample is lent pooled buffers, and a
 * participant beyond the pools' limits is refused (and so never becomes a sample); without one (a
 * sample of the caller's own) every member is copied to the heap. */
VOXBoolean DDS_ParticipantBuiltinTopicDataTransform(void *sample, const void *record, void *pool)
{
    // The core passes the pool as an untyped pointer. It must be the participant's pool record,
    // because usePools is read through this cast.
    auto *pools = static_cast<DDS_ParticipantBuiltinTopicDataPool *>(pool);
    if (pools != nullptr && pools->usePools != 0) {
        // The result is mapped to VOX_TRUE or VOX_FALSE, so the core sees one of its own two
        // values.
        return DDS_ParticipantBuiltinTopicDataTransformI(static_cast<DDS_ParticipantBuiltinTopicData *>(sample),
                                                         record, pools)
                       ? VOX_TRUE
                       : VOX_FALSE;
    }
    // This path checks the sample and record pointers in transform; the pooled path above hands
    // them on unchecked.
    return transform(redevadi::builtin::participantFromDiscovery, sample, record);
}

/* With the reader's pool record (and its pools in use) the sample is lent pooled buffers; without
 * one (a sample of the caller's own) every member is copied to the heap. */
VOXBoolean DDS_PublicationBuiltinTopicDataTransform(void *sample, const void *record, void *pool)
{
    // The pool must belong to a publication reader; the three record kinds use different pool
    // types behind the same untyped parameter.
    auto *pools = static_cast<DDS_PublicationBuiltinTopicDataPool *>(pool);
    if (pools != nullptr && pools->usePools != 0) {
        return DDS_PublicationBuiltinTopicDataTransformI(static_cast<DDS_PublicationBuiltinTopicData *>(sample),
                                                         record, pools, DDS_BOOLEAN_TRUE, nullptr);
    }
    return transform(redevadi::builtin::publicationFromDiscovery, sample, record);
}

VOXBoolean DDS_SubscriptionBuiltinTopicDataTransform(void *sample, const void *record, void *pool)
{
    // The same choice as for publications: a pool record in use leads to the pooled transform, and
    // a missing or unused one to copies on the heap.
    auto *pools = static_cast<DDS_SubscriptionBuiltinTopicDataPool *>(pool);
    if (pools != nullptr && pools->usePools != 0) {
        return DDS_SubscriptionBuiltinTopicDataTransformI(static_cast<DDS_SubscriptionBuiltinTopicData *>(sample),
                                                          record, pools, DDS_BOOLEAN_TRUE, nullptr);
    }
    return transform(redevadi::builtin::subscriptionFromDiscovery, sample, record);
}

/* A topic of a remote participant (DISCBuiltinTopicTopicData): its key, names and policies. */
VOXBoolean DDS_TopicBuiltinTopicDataTransform(void *sample, const void *record, void * /*pool*/)
{
    // Unlike transform, this names the missing argument in the log, the sample first when both are
    // missing.
    if (sample == nullptr || record == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, sample == nullptr ? "sample" : "record");
        return VOX_FALSE;
    }
    auto &s = *static_cast<DDS_TopicBuiltinTopicData *>(sample);
    const auto &topic = *static_cast<const DISCBuiltinTopicTopicData *>(record);
    // The parameters hold the policies read below, while the key and names come from the record
    // itself. This check must come before p is bound.
    if (topic.parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return VOX_FALSE;
    }
    const DAVETopicProperty &p = *topic.parameter;
    keyFrom(&s.key, topic.key);
    // The same rule as for endpoints: a missing name becomes an empty string, and one over the
    // capacity fails the transform before a policy has been changed.
    if (!nameFrom(&s.name, topic.topicName) || !nameFrom(&s.type_name, topic.typeName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "name or type_name");
        return VOX_FALSE;
    }
    // As in endpointCommonFrom, building the array runs each conversion in order, and the loop
    // then reports the first that failed. A refused sample may therefore have most of its policies
    // already changed.
    const struct {
        bool ok;
        const char *member;
    } steps[] = {
            {DDS_DurabilityQosPolicy_from_presentation_qos_policy(&s.durability, &p.durability) == DDS_RETCODE_OK,
             "durability"},
            {DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(&s.durability_service,
                                                                         &p.durabilityService) == DDS_RETCODE_OK,
             "durability_service"},
            {DDS_LivelinessQosPolicy_from_presentation_qos_policy(&s.liveliness, &p.liveliness) == DDS_RETCODE_OK,
             "liveliness"},
            {DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&s.reliability, &p.reliability) == DDS_RETCODE_OK,
             "reliability"},
            {DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&s.destination_order, &p.destinationOrder) ==
                     DDS_RETCODE_OK,
             "destination_order"},
            {DDS_HistoryQosPolicy_from_presentation_qos_policy(&s.history, &p.history) == DDS_RETCODE_OK, "history"},
            {DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(&s.resource_limits, &p.resourceLimits) ==
                     DDS_RETCODE_OK,
             "resource_limits"},
            {DDS_OwnershipQosPolicy_from_presentation_qos_policy(&s.ownership, &p.ownership) == DDS_RETCODE_OK,
             "ownership"},
            {octetsFrom(&s.topic_data.value, p.topicData), "topic_data"},
            {representationFrom(&s.representation, p.representation), "representation"},
    };
    for (const auto &step : steps) {
        if (!step.ok) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, step.member);
            return VOX_FALSE;
        }
    }
    // These cannot fail, so they are written after the checks and a refused sample keeps its old
    // values for them.
    durationFrom(&s.deadline.period, p.deadline);
    durationFrom(&s.latency_budget.duration, p.latencyBudget);
    s.transport_priority.value = p.transportPriority;
    durationFrom(&s.lifespan.duration, p.lifespan);
    return VOX_TRUE;
}

/* ---- Builtin topic key ------------------------------------------------------------------------- */

DDS_Boolean DDS_BuiltinTopicKey_equals(const DDS_BuiltinTopicKey_t *self, const DDS_BuiltinTopicKey_t *other)
{
    // A missing key is an error here and gives false even when both are missing, unlike the record
    // comparison, where two missing records are equal.
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "other");
        return DDS_BOOLEAN_FALSE;
    }
    return std::memcmp(self->value, other->value, sizeof(self->value)) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_BuiltinTopicKey_copy(DDS_BuiltinTopicKey_t *dst, const DDS_BuiltinTopicKey_t *src)
{
    // With either side missing the destination is left untouched. There is no result, so the log
    // line is the one sign of it.
    if (dst == nullptr || src == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, dst == nullptr ? "dst" : "src");
        return;
    }
    std::memcpy(dst->value, src->value, sizeof(dst->value));
}

// Writes the four words most significant octet first, whatever the host's byte order, so the
// octets are the same on each machine. The shifts are 24, 16, 8 and 0: the word 0x01020304 becomes
// the octets 1, 2, 3, 4. The target needs room for 16 octets.
static void keyToOctets(const DDS_BuiltinTopicKey_t *key, DDS_Octet *octets)
{
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            octets[4 * i + b] = static_cast<DDS_Octet>(key->value[i] >> (24 - 8 * b));
        }
    }
}

static void keyFromOctets(DDS_BuiltinTopicKey_t *key, const DDS_Octet *octets)
{
    for (int i = 0; i < 4; ++i) {
        // The reverse of keyToOctets. Each octet is widened to an unsigned word before the shift;
        // otherwise it would be promoted to a signed int, and an octet of 0x80 or more shifted by
        // 24 would reach the sign bit.
        key->value[i] = (static_cast<DDS_UnsignedLong>(octets[4 * i]) << 24) |
                        (static_cast<DDS_UnsignedLong>(octets[4 * i + 1]) << 16) |
                        (static_cast<DDS_UnsignedLong>(octets[4 * i + 2]) << 8) |
                        static_cast<DDS_UnsignedLong>(octets[4 * i + 3]);
    }
}

void DDS_BuiltinTopicKey_to_guid(const DDS_BuiltinTopicKey_t *self, DDS_GUID_t *guid)
{
    // On a missing argument the GUID is left as it was, so a caller that ignores the log would go
    // on with old contents.
    if (self == nullptr || guid == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "BuiltinTopicKey is NULL" : "GUID is NULL");
        return;
    }
    keyToOctets(self, guid->value);
}

void DDS_BuiltinTopicKey_from_guid(DDS_BuiltinTopicKey_t *self, const DDS_GUID_t *guid)
{
    if (self == nullptr || guid == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "BuiltinTopicKey is NULL" : "GUID is NULL");
        return;
    }
    // Goes through the octet conversion because a DDS_GUID_t holds octets; the result does not
    // depend on the host's byte order and undoes DDS_BuiltinTopicKey_to_guid.
    keyFromOctets(self, guid->value);
}

DDS_Boolean DDS_BuiltinTopicKey_to_instance_handle(const DDS_BuiltinTopicKey_t *self, DDS_InstanceHandle_t *handle)
{
    if (self == nullptr || handle == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "BuiltinTopicKey is NULL" : "InstanceHandle is NULL");
        return DDS_BOOLEAN_FALSE;
    }
    keyToOctets(self, handle->value);
    // Four words of four octets make 16. Length and validity must be set along with the octets, or
    // the handle would not count as a usable one.
    handle->length = 16;
    handle->isValid = 1;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_BuiltinTopicKey_from_instance_handle(DDS_BuiltinTopicKey_t *self, const DDS_InstanceHandle_t *handle)
{
    if (self == nullptr || handle == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "BuiltinTopicKey is NULL" : "InstanceHandle is NULL");
        return DDS_BOOLEAN_FALSE;
    }
    // The handle's length and validity flag are not consulted: 16 octets are read as they stand,
    // so the caller has to know that the handle holds a key.
    keyFromOctets(self, handle->value);
    return DDS_BOOLEAN_TRUE;
}

DDS_BuiltinTopicKey_t *DDS_BuiltinTopicKey_initializeI(DDS_BuiltinTopicKey_t *self)
{
    std::memset(self->value, 0, sizeof(self->value));
    return self;
}

void DDS_BuiltinTopicKey_from_mig_rtps_guidI(DDS_BuiltinTopicKey_t *self, const DAVEGuid *guid)
{
    // Copies the words as they lie in memory, with no reordering of octets. That is the difference
    // from DDS_BuiltinTopicKey_from_guid, which assembles its words from octets; mixing the two up
    // would give different keys on a little-endian host.
    std::memcpy(self->value, guid->value, sizeof(self->value));
}

void DDS_BuiltinTopicKey_to_mig_rtps_guidI(const DDS_BuiltinTopicKey_t *self, DAVEGuid *guid)
{
    // The reverse of the copy above, also without reordering, so a round trip gives back the same
    // key.
    std::memcpy(guid->value, self->value, sizeof(self->value));
}

DDS_Boolean DDS_BuiltinTopicKey_is_participant_keyI(const DDS_BuiltinTopicKey_t *self)
{
    // Looks only at the object id in the last word; the three prefix words may have any value.
    return self->value[3] == DDS_BUILTIN_TOPIC_KEY_OBJECT_ID_PARTICIPANT ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// This and the following setters replace one word of the key and leave the other three: host,
// application, instance and object id, in the order 0 to 3.
void DDS_BuiltinTopicKey_set_host_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) { self->value[0] = value; }
void DDS_BuiltinTopicKey_set_app_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) { self->value[1] = value; }
void DDS_BuiltinTopicKey_set_instance_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value)
{
    self->value[2] = value;
}
// Used after a participant GUID has been copied, to turn it into the key of a publisher or
// subscriber of that participant.
void DDS_BuiltinTopicKey_set_object_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) { self->value[3] = value; }
DDS_UnsignedLong DDS_BuiltinTopicKey_get_object_idI(const DDS_BuiltinTopicKey_t *self) { return self->value[3]; }

void DDS_BuiltinTopicKey_copy_prefixI(DDS_BuiltinTopicKey_t *dst, const DDS_BuiltinTopicKey_t *src)
{
    // Copies the first three words, 12 octets, which name the participant. The destination keeps
    // its own object id.
    std::memcpy(dst->value, src->value, 3 * sizeof(DDS_UnsignedLong));
}

DDS_UnsignedLong DDS_BuiltinTopicKey_get_mig_rtps_object_keyI(const DDS_BuiltinTopicKey_t *self)
{
    // In RTPS the lowest octet of an entity id is its kind and the upper three are the entity key.
    // The shift drops the kind, so an object id of 0x00000102 gives 1.
    return self->value[3] >> 8;
}

void DDS_BuiltinTopicKey_from_mig_rtps_keyHashI(DDS_BuiltinTopicKey_t *self, const DAVEInstanceHandle *key_hash)
{
    // A key hash carries the key as octets, so this uses the octet conversion and not the word
    // copy used for a DAVEGuid. The length stored in the hash is not read.
    keyFromOctets(self, key_hash->value);
}

void DDS_BuiltinTopicKey_to_mig_rtps_keyHashI(const DDS_BuiltinTopicKey_t *self, DAVEInstanceHandle *key_hash)
{
    // The length is set with the octets, since a key always fills 16 of them.
    key_hash->length = 16;
    keyToOctets(self, key_hash->value);
}

DDS_VendorId_t *DDS_VendorId_tPlugin_copy_from_presentation_qos_policy(DDS_VendorId_t *dst, DDS_UnsignedShort src)
{
    // High octet first: 0x0102 is stored as 1, 2. The destination is returned, so the call can be
    // used in an expression.
    dst->vendorId[0] = static_cast<DDS_Octet>(src >> 8);
    dst->vendorId[1] = static_cast<DDS_Octet>(src & 0xFF);
    return dst;
}

/* ---- Participant -------------------------------------------------------------------------------- */

DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize(DDS_ParticipantBuiltinTopicData *self)
{
    // Sets the participant's defaults, among them a domain_id of -1 and infinite lease durations.
    // On false the record owns nothing more and must not be finalized as a live one.
    return initializeRecord(self, kParticipantMembers);
}

void DDS_ParticipantBuiltinTopicData_finalize(DDS_ParticipantBuiltinTopicData *self)
{
    // Releases what the table says the record owns. The struct itself is released by the plug-in's
    // destroy call or by whoever allocated it.
    finalizeRecord(self, kParticipantMembers);
}

DDS_Boolean DDS_ParticipantBuiltinTopicData_copy(DDS_ParticipantBuiltinTopicData *dst, const DDS_ParticipantBuiltinTopicData *src)
{
    // The destination must be initialized first. On false it holds part of the source and should
    // not be used as a copy.
    return copyRecord(dst, src, kParticipantMembers);
}

DDS_Boolean DDS_ParticipantBuiltinTopicData_equals(const DDS_ParticipantBuiltinTopicData *left, const DDS_ParticipantBuiltinTopicData *right)
{
    return equalRecords(left, right, kParticipantMembers);
}

DDS_Long DDS_ParticipantBuiltinTopicData_copy_from_presentation_propertyI(DDS_ParticipantBuiltinTopicData *self,
                                                                          const DAVEParticipantParameter *src)
{
    // Returns 1 for a failure and 0 for success. A failure leaves the members already converted in
    // place, so the caller must discard the record's contents but can still finalize it.
    if (!bothGiven(self, src)) {
        return 1;
    }
    const DAVEParticipantParameter &p = *src;
    // Each member that can fail is checked where it is converted, so unlike the endpoint
    // conversion this one stops at once and does not run the later ones.
    if (!octetsFrom(&self->user_data.value, p.userData)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "user_data");
        return 1;
    }
    if (DDS_PropertyQosPolicy_from_presentation_qos_policy(&self->property, &p.property) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "property");
        return 1;
    }
    // Members that cannot fail are set between the checked ones. A failure further down therefore
    // leaves these changed.
    versionFrom(&self->rtps_protocol_version, p.protocolVersion);
    DDS_VendorId_tPlugin_copy_from_presentation_qos_policy(&self->rtps_vendor_id, p.vendorId);
    if (!locatorsFrom(&self->metatraffic_unicast_locators, p.metatrafficUnicastLocators)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "metatraffic_unicast_locators");
        return 1;
    }
    if (!locatorsFrom(&self->metatraffic_multicast_locators, p.metatrafficMulticastLocators)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "metatraffic_multicast_locators");
        return 1;
    }
    if (!locatorsFrom(&self->default_unicast_locators, p.defaultUnicastLocators)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "default_unicast_locators");
        return 1;
    }
    durationFrom(&self->lease_duration, p.leaseDuration);
    self->product_version.major = p.productVersion.major;
    self->product_version.minor = p.productVersion.minor;
    self->product_version.release = p.productVersion.release;
    self->product_version.revision = p.productVersion.revision;
    self->dds_builtin_endpoints = p.builtinEndpoints;
    self->domain_id = p.domainId;
    durationFrom(&self->reachability_lease_duration, p.reachabilityLeaseDuration);
    // Names the core does not have are not cleared in the record, so an absent participant name
    // reads as NULL only when the record came in without one.
    if (!entityNameFrom(&self->participant_name, p.participantName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "participant name");
        return 1;
    }
    if (!partitionFrom(&self->partition, p.partition)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "partition");
        return 1;
    }
    self->vendor_builtin_endpoints = p.vendorBuiltinEndpoints;
    self->service.kind = static_cast<DDS_ServiceQosPolicyKind>(p.serviceKind);
    self->trust_protection_info.bitmask = p.trustProtectionInfo[0];
    self->trust_protection_info.plugin_bitmask = p.trustProtectionInfo[1];
    // The size comes from the destination array, so the core's array must be at least as large.
    std::memcpy(self->trust_algorithm_info.value, p.trustAlgorithmInfo, sizeof(self->trust_algorithm_info.value));
    // The key, transport_info and partial_configuration have not been touched: the first and last
    // are set by participantFromDiscovery, and the transport list stays as it was.
    return 0;
}

void DDS_ParticipantBuiltinTopicDataPluginSupport_print_data(const DDS_ParticipantBuiltinTopicData *sample,
                                                             const char *desc, DDS_UnsignedLong indent)
{
    // A missing sample has already been printed as NULL by then, so there is nothing left to do.
    if (!printHeading(sample, desc, indent)) {
        return;
    }
    printKey("key", sample->key, indent + 1);
    printOctets("user_data", sample->user_data.value, indent + 1);
    printText("participant_name", sample->participant_name.name, indent + 1);
    std::printf("%*sdomain_id: %d\n", static_cast<int>((indent + 1) * 3), "", sample->domain_id);
}

/* ---- Topic -------------------------------------------------------------------------------------- */

DDS_Boolean DDS_TopicBuiltinTopicData_initialize(DDS_TopicBuiltinTopicData *self)
{
    // Leaves name and type_name as empty strings with room for 255 characters, so that a transform
    // can fill them without allocating.
    return initializeRecord(self, kTopicMembers);
}

void DDS_TopicBuiltinTopicData_finalize(DDS_TopicBuiltinTopicData *self)
{
    finalizeRecord(self, kTopicMembers);
}

DDS_Boolean DDS_TopicBuiltinTopicData_copy(DDS_TopicBuiltinTopicData *dst, const DDS_TopicBuiltinTopicData *src)
{
    // Unlike the endpoint records, a source without a name is accepted here, and the destination
    // loses its name too.
    return copyRecord(dst, src, kTopicMembers);
}

DDS_Boolean DDS_TopicBuiltinTopicData_equals(const DDS_TopicBuiltinTopicData *left, const DDS_TopicBuiltinTopicData *right)
{
    // Several policies are outside this comparison, so equality here does not mean that the two
    // records match in full.
    return equalRecords(left, right, kTopicMembers);
}

void DDS_TopicBuiltinTopicDataPluginSupport_print_data(const DDS_TopicBuiltinTopicData *sample, const char *desc,
                                                       DDS_UnsignedLong indent)
{
    // Prints the identifying members only; none of the policies is shown.
    if (!printHeading(sample, desc, indent)) {
        return;
    }
    printKey("key", sample->key, indent + 1);
    printText("name", sample->name, indent + 1);
    printText("type_name", sample->type_name, indent + 1);
}

/* ---- Publication and subscription ---------------------------------------------------------------- */

DDS_Boolean DDS_PublicationBuiltinTopicData_initialize(DDS_PublicationBuiltinTopicData *self)
{
    // If one of the two name buffers cannot be allocated, the other is released again and the
    // result is false.
    return initializeRecord(self, kPublicationMembers);
}

void DDS_PublicationBuiltinTopicData_finalize(DDS_PublicationBuiltinTopicData *self)
{
    finalizeRecord(self, kPublicationMembers);
}

DDS_Boolean DDS_PublicationBuiltinTopicData_copy(DDS_PublicationBuiltinTopicData *dst, const DDS_PublicationBuiltinTopicData *src)
{
    // The keys are copied before the names are checked, so a source with a missing or overlong
    // name still leaves its keys in the destination although the call fails.
    return copyRecord(dst, src, kPublicationMembers);
}

DDS_Boolean DDS_PublicationBuiltinTopicData_equals(const DDS_PublicationBuiltinTopicData *left, const DDS_PublicationBuiltinTopicData *right)
{
    // Two missing records are equal without a log line. For two present ones, the first differing
    // member is logged, so comparing records that are expected to differ produces log output.
    return equalRecords(left, right, kPublicationMembers);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize(DDS_SubscriptionBuiltinTopicData *self)
{
    // Works like the publication's, over the table that ends with the subscription's own members.
    return initializeRecord(self, kSubscriptionMembers);
}

void DDS_SubscriptionBuiltinTopicData_finalize(DDS_SubscriptionBuiltinTopicData *self)
{
    finalizeRecord(self, kSubscriptionMembers);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_copy(DDS_SubscriptionBuiltinTopicData *dst, const DDS_SubscriptionBuiltinTopicData *src)
{
    // The same conditions as for a publication: an initialized destination, two different records,
    // and names present in the source.
    return copyRecord(dst, src, kSubscriptionMembers);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_equals(const DDS_SubscriptionBuiltinTopicData *left, const DDS_SubscriptionBuiltinTopicData *right)
{
    return equalRecords(left, right, kSubscriptionMembers);
}

DDS_Long DDS_TopicBuiltinTopicData_copy_from_presentation_propertyI(DDS_TopicBuiltinTopicData *self,
                                                                    const DAVETopicProperty *src)
{
    // The function's name is captured outside the lambda, because __func__ inside it would give
    // the name of the lambda's call operator. Returning the result lets each failure be logged and
    // returned in one statement.
    auto failed = [operation = __func__](DDS_Long result, const char *member) {
        DDSLog_exceptionFor(operation, kSubmodule, DDS_LOG_GET_FAILURE_s, member);
        return result;
    };
    // Stops at the first failed policy and returns that policy's own code, not a fixed 1 as the
    // other conversions do. Both pointers must be valid, as neither is checked. The key and names
    // are not part of the core's property and stay as they are.
    DDS_Long result = DDS_DurabilityQosPolicy_from_presentation_qos_policy(&self->durability, &src->durability);
    if (result != 0) {
        return failed(result, "durability");
    }
    result = DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(&self->durability_service,
                                                                        &src->durabilityService);
    if (result != 0) {
        return failed(result, "durability_service");
    }
    // Durations and the transport priority cannot fail, so they are set between the checked
    // policies in the record's member order.
    DDS_Duration_from_ntp_time(&self->deadline.period, &src->deadline);
    DDS_Duration_from_ntp_time(&self->latency_budget.duration, &src->latencyBudget);
    if ((result = DDS_LivelinessQosPolicy_from_presentation_qos_policy(&self->liveliness, &src->liveliness)) != 0) {
        return failed(result, "liveliness");
    }
    if ((result = DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&self->reliability, &src->reliability)) !=
        0) {
        return failed(result, "reliability");
    }
    self->transport_priority.value = src->transportPriority;
    DDS_Duration_from_ntp_time(&self->lifespan.duration, &src->lifespan);
    if ((result = DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(&self->destination_order,
                                                                            &src->destinationOrder)) != 0) {
        return failed(result, "destination_order");
    }
    if ((result = DDS_HistoryQosPolicy_from_presentation_qos_policy(&self->history, &src->history)) != 0) {
        return failed(result, "history");
    }
    if ((result = DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(&self->resource_limits,
                                                                          &src->resourceLimits)) != 0) {
        return failed(result, "resource_limits");
    }
    if ((result = DDS_OwnershipQosPolicy_from_presentation_qos_policy(&self->ownership, &src->ownership)) != 0) {
        return failed(result, "ownership");
    }
    if ((result = DDS_TopicDataQosPolicy_from_presentation_qos_policy(&self->topic_data, &src->topicData)) != 0) {
        return failed(result, "topic_data");
    }
    if ((result = DDS_DataRepresentationQosPolicy_from_presentation_qos(&self->representation,
                                                                       &src->representation)) != 0) {
        return failed(result, "representation");
    }
    // Zero matches the policy conversions' success code, which is why their results can be tested
    // against 0 above.
    return 0;
}

DDS_Long DDS_PublicationBuiltinTopicData_copy_from_presentation_propertyI(DDS_PublicationBuiltinTopicData *self,
                                                                          const DAVEEndpointParameter *src)
{
    if (!bothGiven(self, src)) {
        return 1;
    }
    const DAVEEndpointParameter &p = *src;
    // Has already logged the member that failed, so nothing is added here.
    if (!endpointCommonFrom(self, p)) {
        return 1;
    }
    // Follows the shared part so that a name that does not fit is found first. It sets the
    // publisher key from the participant's GUID and the group's object id.
    redevadi::builtin::ownPlainFrom(self, p);
    if (!entityNameFrom(&self->publication_name, p.entityName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "publication_name");
        return 1;
    }
    // The tag list is emptied before the announced tags go in, so tags from an earlier use of the
    // record do not add up.
    if (!tagsFrom(&self->data_tags, p.dataTags)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "data_tags");
        return 1;
    }
    /* The writer's channels, as its publication announced them. */
    if (DDS_LocatorFilterQosPolicy_from_presentation_qos_property(&self->locator_filter, &p.locatorFilter) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "locator_filter");
        return 1;
    }
    // The keys for the endpoint and its participant are not set here, nor is the type code;
    // endpointFromDiscovery does both around this call.
    return 0;
}

DDS_Long DDS_SubscriptionBuiltinTopicData_copy_from_presentation_propertyI(DDS_SubscriptionBuiltinTopicData *self,
                                                                           const DAVEEndpointParameter *src)
{
    if (!bothGiven(self, src)) {
        return 1;
    }
    const DAVEEndpointParameter &p = *src;
    // The shared part is the same as for a publication, including the refusal of names that are
    // too long and the copy of the type object.
    if (!endpointCommonFrom(self, p)) {
        return 1;
    }
    redevadi::builtin::ownPlainFrom(self, p);
    // Only subscriptions have these; the unicast locators were taken over with the shared members.
    if (!locatorsFrom(&self->multicast_locators, p.multicastLocators)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "multicast_locators");
        return 1;
    }
    if (!entityNameFrom(&self->subscription_name, p.entityName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "subscription_name");
        return 1;
    }
    if (!tagsFrom(&self->data_tags, p.dataTags)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "data_tags");
        return 1;
    }
    // A missing filter expression means that the reader has no content filter. The conversion is
    // skipped then and the record's property stays as it was, which is the default for a freshly
    // initialized record.
    if (p.contentFilterProperty.filterExpression != nullptr &&
        DDS_ContentFilterProperty_from_presentation_qos_policy_w_alloc(&self->content_filter_property,
                                                                       &p.contentFilterProperty) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "content_filter_property");
        return 1;
    }
    return 0;
}

void DDS_PublicationBuiltinTopicDataPluginSupport_print_data(const DDS_PublicationBuiltinTopicData *sample,
                                                             const char *desc, DDS_UnsignedLong indent)
{
    // Both endpoint kinds print the same selection of members; the publisher key is not among
    // them.
    printEndpoint(sample, desc, indent);
}

void DDS_SubscriptionBuiltinTopicDataPluginSupport_print_data(const DDS_SubscriptionBuiltinTopicData *sample,
                                                              const char *desc, DDS_UnsignedLong indent)
{
    printEndpoint(sample, desc, indent);
}

}  // extern "C"

/* ---- The forms every record has ------------------------------------------------------------------ */

#define DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(T)                                                              \
    extern "C" {                                                                                             \
    DDS_Boolean T##_initialize_ex(T *self, DDS_Boolean, DDS_Boolean) { return T##_initialize(self); }        \
    DDS_Boolean T##_initialize_w_params(T *self, const DDS_TypeAllocationParams_t *params)                   \
    {                                                                                                        \
        if (params == nullptr) {                                                                             \
            DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "params");                                 \
            return DDS_BOOLEAN_FALSE;                                                                        \
        }                                                                                                    \
        return T##_initialize(self);                                                                         \
    }                                                                                                        \
    void T##_finalize_ex(T *self, DDS_Boolean) { T##_finalize(self); }                                       \
    void T##_finalize_w_params(T *self, const DDS_TypeDeallocationParams_t *) { T##_finalize(self); }        \
    T *T##PluginSupport_create_data(void)                                                                    \
    {                                                                                                        \
        auto *sample = static_cast<T *>(VOXOsapiHeap_malloc(sizeof(T)));                                    \
        if (sample != nullptr && !T##_initialize(sample)) {                                                  \
            VOXOsapiHeap_free(sample);                                                                       \
            sample = nullptr;                                                                                \
        }                                                                                                    \
        return sample;                                                                                       \
    }                                                                                                        \
    void T##PluginSupport_destroy_data(T *sample)                                                            \
    {                                                                                                        \
        if (sample != nullptr) {                                                                             \
            T##_finalize(sample);                                                                            \
            VOXOsapiHeap_free(sample);                                                                       \
        }                                                                                                    \
    }                                                                                                        \
    T *T##PluginSupport_create_data_ex(DDS_Boolean) { return T##PluginSupport_create_data(); }              \
    T *T##PluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *)                             \
    {                                                                                                        \
        return T##PluginSupport_create_data();                                                               \
    }                                                                                                        \
    void T##PluginSupport_destroy_data_ex(T *sample, DDS_Boolean) { T##PluginSupport_destroy_data(sample); } \
    void T##PluginSupport_destroy_data_w_params(T *sample, const DDS_TypeDeallocationParams_t *)             \
    {                                                                                                        \
        T##PluginSupport_destroy_data(sample);                                                               \
    }                                                                                                        \
    DDS_BuiltinTopicKey_t *T##PluginSupport_create_key(void)                                                 \
    {                                                                                                        \
        return static_cast<DDS_BuiltinTopicKey_t *>(VOXOsapiHeap_malloc(sizeof(DDS_BuiltinTopicKey_t)));    \
    }                                                                                                        \
    void T##PluginSupport_destroy_key(DDS_BuiltinTopicKey_t *key) { VOXOsapiHeap_free(key); }               \
    }                                                                                                        \
    DDS_SEQUENCE_DEFINE_RECORD(T##Seq, T, T##_initialize, T##_copy, T##_finalize)

// Each use defines the plug-in's create and destroy functions and the sequence for one record
// type. The flags and parameters of the longer forms do not change the result, except that
// initialize_w_params refuses NULL params. create_data returns NULL if either the allocation or
// initialize fails; its result must go back through destroy_data, which finalizes before it frees.
// create_key hands out memory that has not been set, so the caller must fill the key before
// reading it.
DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(DDS_ParticipantBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(DDS_TopicBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(DDS_PublicationBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(DDS_SubscriptionBuiltinTopicData)
