/* The builtin-topic records turned back into the core's discovery records: what a discovery
 * plug-in asserts of a remote participant, writer or reader. The core record owns what is copied
 * into it (heap strings and lists released by its finalize); properties are not carried back
 * (the engine neither matches by them nor can hold a list built over the caller's memory). */
#include <cstring>

#include "common/dds_log.h"
#include "dave/discovery/dave_discovery_plugin.h"
#include "osapi/osapi_heap.h"
#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/builtin/dds_c_builtin_topic_reverse.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_locator.h"
#include "redevadi/qos/dds_c_property.h"

namespace {

// Fills a core participant discovery record from a participant builtin-topic sample, and releases
// what such a record holds. The exported transform goes through `reverse`, which checks the
// pointers and runs `participantTo`; that converts the fixed-size members in place and hands
// strings, lists and locators to the helpers above it. A helper reports failure by returning
// false, and `participantTo` logs it and stops at the first one. A stopped transform releases
// nothing itself, so the caller follows it with the exported release function, which finalizes the
// record's parameter.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
constexpr uint32_t kParticipantEntityId = 0x000001C1u;

/* The sequence accessors take no const record. */
template <typename T>
T *mut(const T &value)
{
    // Meant for accessor calls that only read; a write through the result would change the
    // caller's sample.
    return const_cast<T *>(&value);
}

// Copies the text with its terminator, so "abc" takes 4 bytes. Null is copied as an empty string,
// which means a null result can only be a failed allocation, and that is all the callers test for.
char *heapString(const char *text)
{
    const char *from = text != nullptr ? text : "";
    const std::size_t length = std::strlen(from);
    auto *copy = static_cast<char *>(VOXOsapiHeap_malloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, from, length + 1);
    }
    return copy;
}

// Overwrites `out` without releasing what it held, so the list must own nothing on entry. An empty
// sequence succeeds with a null buffer and zero length.
bool octetsTo(DAVEOctetSequence *out, const DDS_OctetSeq &in)
{
    const DDS_Long length = DDS_OctetSeq_get_length(mut(in));
    out->buffer = nullptr;
    out->maximum = out->length = 0;
    if (length <= 0) {
        return true;
    }
    out->buffer = static_cast<uint8_t *>(VOXOsapiHeap_malloc(static_cast<std::size_t>(length)));
    if (out->buffer == nullptr) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        out->buffer[i] = *DDS_OctetSeq_get_reference(mut(in), i);
    }
    // Set once the bytes are in place; a failed allocation leaves both at zero.
    out->maximum = out->length = static_cast<uint32_t>(length);
    return true;
}

bool partitionTo(DAVEStringList *out, const DDS_PartitionQosPolicy &in)
{
    const DDS_Long length = DDS_StringSeq_get_length(mut(in.name));
    out->length = 0;
    out->names = nullptr;
    if (length <= 0) {
        return true;
    }
    out->names = static_cast<char **>(VOXOsapiHeap_malloc(sizeof(char *) * static_cast<std::size_t>(length)));
    if (out->names == nullptr) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        out->names[i] = heapString(*DDS_StringSeq_get_reference(mut(in.name), i));
        if (out->names[i] == nullptr) {
            return false;
        }
        // Counts finished copies only. If the third of five names cannot be copied, the length
        // stays 2 and the unset slots behind it are outside the list.
        out->length = i + 1;
    }
    return true;
}

/* The properties into the record's heap list (its length counts what was copied, so a failure
 * part-way leaves a list the record's finalize releases). */
bool propertiesTo(DAVESequenceProperty *out, const DDS_PropertyQosPolicy &in)
{
    DDS_PropertySeq *list = const_cast<DDS_PropertySeq *>(&in.value);
    const DDS_Long count = DDS_PropertySeq_get_length(list);
    if (count <= 0) {
        return true;
    }
    out->elements = static_cast<DAVEProperty *>(VOXOsapiHeap_calloc(static_cast<std::size_t>(count), sizeof(DAVEProperty)));
    if (out->elements == nullptr) {
        return false;
    }
    out->maximum = static_cast<uint32_t>(count);
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_Property_t *from = DDS_PropertySeq_get_reference(list, i);
        DAVEProperty &to = out->elements[i];
        to.name = heapString(from->name);
        to.value = heapString(from->value);
        to.propagate = from->propagate ? 1 : 0;
        // Raised before the null check, so an element with one good string is still in the list:
        // if the value of element 1 fails, the length is already 2 and its name can be released
        // with the rest.
        out->length = static_cast<uint32_t>(i + 1);
        if (to.name == nullptr || to.value == nullptr) {
            return false;
        }
    }
    return true;
}

/* The domain tag a sample carries as its property (an empty value is no tag). */
bool domainTagTo(char **out, const DDS_PropertyQosPolicy &in)
{
    // The lookup reads the same list that `propertiesTo` copies, so a tag reaches the record both
    // as a property and as its domain tag. Without a tag, `out` keeps what it had and the call
    // succeeds.
    const DDS_Property_t *tag = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&in), "dds.domain_participant.domain_tag");
    if (tag == nullptr || tag->value == nullptr || tag->value[0] == '\0') {
        return true;
    }
    *out = heapString(tag->value);
    return *out != nullptr;
}

// A null name or role leaves the record's field as it was, while an empty string is copied as an
// empty string. If the role fails, the name copied before it stays in the record.
bool nameTo(DAVEEntityNameQosPolicy *out, const DDS_EntityNameQosPolicy &in)
{
    if (in.name != nullptr && (out->name = heapString(in.name)) == nullptr) {
        return false;
    }
    if (in.role_name != nullptr && (out->roleName = heapString(in.role_name)) == nullptr) {
        return false;
    }
    return true;
}

/* A list longer than `capacity` is refused. */
bool locatorsTo(DAVELocatorQosPolicy *out, const DDS_LocatorSeq &in, DDS_Long capacity)
{
    return DDS_LocatorSeq_to_presentation_qos_policy(const_cast<DDS_LocatorSeq *>(&in), out, capacity) ==
           DDS_RETCODE_OK;
}

/* A participant announces at most four metatraffic multicast locators. */
constexpr DDS_Long kMetatrafficMulticastLocatorMax = 4;

// Relies on `reverse` having checked `dst->parameter`. The first failing step ends the function,
// and the members set before it stay set.
bool participantTo(DISCBuiltinTopicParticipantData *dst, const DDS_ParticipantBuiltinTopicData &in)
{
    DAVEParticipantParameter *p = dst->parameter;
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(&in.key, &dst->guid);
    // Has to follow the key conversion, which writes the guid: the last word is replaced, so the
    // record names the participant itself whatever entity the key carried.
    dst->guid.value[3] = kParticipantEntityId;
    dst->partialConfiguration = in.partial_configuration ? 1 : 0;
    // The major number goes into the high byte: version 2.3 gives (2 << 8) | 3 = 0x0203. The
    // vendor id is packed the same way from its two octets.
    p->protocolVersion = static_cast<uint16_t>((in.rtps_protocol_version.major << 8) | in.rtps_protocol_version.minor);
    p->vendorId = static_cast<uint16_t>((in.rtps_vendor_id.vendorId[0] << 8) | in.rtps_vendor_id.vendorId[1]);
    p->productVersion.major = static_cast<uint8_t>(in.product_version.major);
    p->productVersion.minor = static_cast<uint8_t>(in.product_version.minor);
    p->productVersion.release = static_cast<uint8_t>(in.product_version.release);
    p->productVersion.revision = static_cast<uint8_t>(in.product_version.revision);
    DDS_Duration_to_ntp_time(&in.lease_duration, &p->leaseDuration);
    DDS_Duration_to_ntp_time(&in.reachability_lease_duration, &p->reachabilityLeaseDuration);
    p->builtinEndpoints = in.dds_builtin_endpoints;
    p->vendorBuiltinEndpoints = in.vendor_builtin_endpoints;
    p->domainId = in.domain_id;
    p->serviceKind = static_cast<int32_t>(in.service.kind);
    // Ties each list of the record to its source, its capacity and the text logged when the
    // conversion fails, so the loop can treat the three alike.
    const struct {
        DAVELocatorQosPolicy *out;
        const DDS_LocatorSeq &in;
        DDS_Long capacity;
        const char *what;
    } lists[] = {{&p->metatrafficUnicastLocators, in.metatraffic_unicast_locators, DAVE_LOCATOR_LIST_MAX,
                  "metatraffic_unicast_locator"},
                 {&p->metatrafficMulticastLocators, in.metatraffic_multicast_locators,
                  kMetatrafficMulticastLocatorMax, "metatraffic_multicast_locators"},
                 {&p->defaultUnicastLocators, in.default_unicast_locators, DAVE_LOCATOR_LIST_MAX,
                  "default_unicast_locators"}};
    for (const auto &list : lists) {
        if (!locatorsTo(list.out, list.in, list.capacity)) {
            DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, list.what);
            return false;
        }
    }
    // The names keep the bound every builtin-topic name has, in both directions.
    const std::size_t nameLimit = static_cast<std::size_t>(DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH);
    const DDS_EntityNameQosPolicy &name = in.participant_name;
    // A name of exactly `nameLimit` characters passes. Both lengths are tested before the user
    // data and the names are copied.
    if (name.name != nullptr && std::strlen(name.name) > nameLimit) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "participant name exceeds max length");
        return false;
    }
    if (name.role_name != nullptr && std::strlen(name.role_name) > nameLimit) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "participant role_name exceeds max length");
        return false;
    }
    if (!octetsTo(&p->userData, in.user_data.value) || !nameTo(&p->participantName, name)) {
        DDSLog_warn(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "participant data");
        return false;
    }
    // The properties are copied into the record's own heap list, so the record does not depend on
    // the sample's property list afterwards.
    if (!propertiesTo(&p->property, in.property) || !domainTagTo(&p->domainTag, in.property)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "property");
        return false;
    }
    if (!partitionTo(&p->partition, in.partition)) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "partition");
        return false;
    }
    p->trustProtectionInfo[0] = in.trust_protection_info.bitmask;
    p->trustProtectionInfo[1] = in.trust_protection_info.plugin_bitmask;
    // The copy below uses the destination's size; if the two arrays differed, it would read past
    // the source or leave words out, so a mismatch stops the build.
    static_assert(sizeof(p->trustAlgorithmInfo) == sizeof(in.trust_algorithm_info.value), "trust algorithm words");
    std::memcpy(p->trustAlgorithmInfo, in.trust_algorithm_info.value, sizeof(p->trustAlgorithmInfo));
    return true;
}

template <typename Record, typename Data, typename Fill>
DDS_Boolean reverse(Record *dst, const Data *src, Fill fill)
{
    // `fill` may use `dst->parameter` without a test of its own because of this check.
    if (dst == nullptr || src == nullptr || dst->parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, dst == nullptr ? "dst" : "src");
        return DDS_BOOLEAN_FALSE;
    }
    // Each step of `fill` logs its own failure.
    return fill(dst, *src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

extern "C" {

// On false the record can be partly filled and still hold heap memory.
DDS_Boolean DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(const DDS_ParticipantBuiltinTopicData *sample,
                                                                   DISCBuiltinTopicParticipantData *record)
{
    return reverse(record, sample, participantTo);
}

// Needed after a failed transform as well as a successful one. It empties the parameter, while the
// record and the parameter structure stay with the caller; a null record or parameter is ignored.
void DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(DISCBuiltinTopicParticipantData *dst)
{
    if (dst != nullptr && dst->parameter != nullptr) {
        DAVEParticipantParameter_finalize(dst->parameter);
    }
}

}  // extern "C"
