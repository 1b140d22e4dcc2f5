/* The builtin-topic data records: the key operations, the records' lifecycle (initialize,
 * finalize, copy, equals, print), their sequences, and the transforms that fill a record from the
 * core's record of a discovered entity.
 *
 * A record owns everything it points to; the transforms copy what they keep from the core's
 * record. A name or list that does not fit the record (a topic or type name over 255 characters)
 * fails the transform: a discovered entity is never delivered with a member cut short. */
#include "redevadi/builtin/dds_c_builtin_topic_data.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "builtin/dds_c_builtin_topic_transform.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "dave/dave_discovery_data.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
constexpr std::size_t kNameCapacity = DDS_BUILTIN_TOPIC_NAME_MAX_LENGTH;

/* ---- Member conversions from the core ---------------------------------------------------------- */

void durationFrom(DDS_Duration_t *out, const VOXNtpTime &ntp)
{
    DDS_Duration_from_ntp_time(out, &ntp);
}

void versionFrom(DDS_ProtocolVersion_t *out, uint16_t version)
{
    out->major = static_cast<DDS_Octet>(version >> 8);
    out->minor = static_cast<DDS_Octet>(version & 0xFF);
}

/* A name into the record's buffer of 255 characters; false when it is longer (nothing cut). */
bool nameFrom(char **buffer, const char *name)
{
    const char *text = name != nullptr ? name : "";
    const std::size_t length = std::strlen(text);
    if (length > kNameCapacity) {
        return false;
    }
    if (*buffer == nullptr && (*buffer = DDS_String_alloc(kNameCapacity)) == nullptr) {
        return false;
    }
    std::memcpy(*buffer, text, length + 1);
    return true;
}

bool octetsFrom(DDS_OctetSeq *out, const DAVEOctetSequence &core)
{
    const DDS_Long length = static_cast<DDS_Long>(core.length);
    if (!DDS_OctetSeq_ensure_length(out, length, length)) {
        return false;
    }
    if (length > 0) {
        std::memcpy(DDS_OctetSeq_get_contiguous_bufferI(out), core.buffer, core.length);
    }
    return true;
}

bool partitionFrom(DDS_PartitionQosPolicy *out, const DAVEStringList &core)
{
    if (core.length == 0) {
        return DDS_StringSeq_set_length(&out->name, 0) != DDS_BOOLEAN_FALSE;
    }
    return DDS_StringSeq_from_string_array(&out->name, core.names, core.length) != DDS_BOOLEAN_FALSE;
}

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

bool locatorsFrom(DDS_LocatorSeq *out, const DAVELocatorQosPolicy &core)
{
    return DDS_LocatorSeq_from_presentation_qos_policy(out, &core) == DDS_RETCODE_OK;
}

bool representationFrom(DDS_DataRepresentationQosPolicy *out, const DAVEDataRepresentationQosPolicy &core)
{
    const DDS_Long length = static_cast<DDS_Long>(core.length);
    if (length < 0 || length > DAVE_DATA_REPRESENTATION_MAX ||
        !DDS_DataRepresentationIdSeq_ensure_length(&out->value, length, length)) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        *DDS_DataRepresentationIdSeq_get_reference(&out->value, i) = core.value[i];
    }
    return true;
}

void keyFrom(DDS_BuiltinTopicKey_t *key, const DAVEGuid &guid)
{
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(key, &guid);
}

/* Members the publication and subscription records share, by name. */
template <typename T>
bool endpointCommonFrom(T *self, const DAVEEndpointParameter &p)
{
    if (!nameFrom(&self->topic_name, p.topicName) || !nameFrom(&self->type_name, p.typeName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "topic_name or type_name");
        return false;
    }
    self->durability.kind = static_cast<DDS_DurabilityQosPolicyKind>(p.durabilityKind);
    durationFrom(&self->deadline.period, p.deadline);
    durationFrom(&self->latency_budget.duration, p.latencyBudget);
    self->liveliness.kind = static_cast<DDS_LivelinessQosPolicyKind>(p.liveliness.kind);
    durationFrom(&self->liveliness.lease_duration, p.liveliness.leaseDuration);
    self->reliability.kind = p.reliability.kind == DAVE_RELIABILITY_RELIABLE ? DDS_RELIABLE_RELIABILITY_QOS
                                                                             : DDS_BEST_EFFORT_RELIABILITY_QOS;
    durationFrom(&self->reliability.max_blocking_time, p.reliability.maxBlockingTime);
    self->ownership.kind = static_cast<DDS_OwnershipQosPolicyKind>(p.ownership.kind);
    self->destination_order.kind = static_cast<DDS_DestinationOrderQosPolicyKind>(p.destinationOrder.kind);
    self->presentation.access_scope = static_cast<DDS_PresentationQosPolicyAccessScopeKind>(p.presentation.accessScope);
    self->presentation.coherent_access = p.presentation.coherentAccess != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->presentation.ordered_access = p.presentation.orderedAccess != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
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
        if (!step.ok) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, step.member);
            return false;
        }
    }
    DDS_GUID_copy_from_pres_guid(&self->virtual_guid, &p.virtualGuid);
    self->service.kind = static_cast<DDS_ServiceQosPolicyKind>(p.serviceKind);
    versionFrom(&self->rtps_protocol_version, p.protocolVersion);
    DDS_VendorId_tPlugin_copy_from_presentation_qos_policy(&self->rtps_vendor_id, p.vendorId);
    self->product_version.major = p.productVersion.major;
    self->product_version.minor = p.productVersion.minor;
    self->product_version.release = p.productVersion.release;
    self->product_version.revision = p.productVersion.revision;
    self->disable_positive_acks = p.disablePositiveAcks != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->is_incompatible = p.isIncompatible != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->trust_protection_info.bitmask = p.trustProtectionInfo[0];
    self->trust_protection_info.plugin_bitmask = p.trustProtectionInfo[1];
    self->trust_algorithm_info.value[0] = p.trustAlgorithmInfo[0];
    self->trust_algorithm_info.value[1] = p.trustAlgorithmInfo[1];
    return true;
}

/* ---- Shared lifecycle pieces ------------------------------------------------------------------- */

bool newNameBuffer(char **name)
{
    *name = DDS_String_alloc(kNameCapacity);
    if (*name == nullptr) {
        return false;
    }
    (*name)[0] = '\0';
    return true;
}

bool copyName(char **dst, const char *src)
{
    return nameFrom(dst, src);
}

bool sameText(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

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

template <typename T>
bool sameBytes(const T &a, const T &b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void printKey(const char *label, const DDS_BuiltinTopicKey_t &key, DDS_UnsignedLong indent)
{
    std::printf("%*s%s: %08x.%08x.%08x.%08x\n", static_cast<int>(indent * 3), "", label, key.value[0], key.value[1],
                key.value[2], key.value[3]);
}

void printText(const char *label, const char *text, DDS_UnsignedLong indent)
{
    std::printf("%*s%s: \"%s\"\n", static_cast<int>(indent * 3), "", label, text != nullptr ? text : "NULL");
}

void printOctets(const char *label, const DDS_OctetSeq &octets, DDS_UnsignedLong indent)
{
    DDS_OctetSeq &seq = const_cast<DDS_OctetSeq &>(octets);
    const DDS_Long length = DDS_OctetSeq_get_length(&seq);
    std::printf("%*s%s: %d octets\n", static_cast<int>(indent * 3), "", label, length);
}

/* The heading of a printed record; false (after saying NULL) when there is no record. */
bool printHeading(const void *sample, const char *desc, DDS_UnsignedLong indent)
{
    if (desc != nullptr) {
        std::printf("%*s%s:\n", static_cast<int>(indent * 3), "", desc);
    }
    if (sample == nullptr) {
        std::printf("%*sNULL\n", static_cast<int>((indent + 1) * 3), "");
        return false;
    }
    return true;
}

/* The two name buffers a named record starts with; on failure neither is kept. */
bool newNameBuffers(char **name, char **typeName)
{
    if (!newNameBuffer(name) || !newNameBuffer(typeName)) {
        DDS_String_free(*name);
        *name = nullptr;
        DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "topic name");
        return false;
    }
    return true;
}

void freeNames(char **name, char **typeName)
{
    DDS_String_free(*name);
    DDS_String_free(*typeName);
    *name = *typeName = nullptr;
}

/* Takes the source's entity name and role name where it has them. */
bool copyEntityName(DDS_EntityNameQosPolicy *dst, const DDS_EntityNameQosPolicy &src)
{
    return (src.name == nullptr || DDS_String_replace(&dst->name, src.name) != nullptr) &&
           (src.role_name == nullptr || DDS_String_replace(&dst->role_name, src.role_name) != nullptr);
}

bool sameEntityName(const DDS_EntityNameQosPolicy &a, const DDS_EntityNameQosPolicy &b)
{
    return sameText(a.name, b.name) && sameText(a.role_name, b.role_name);
}

void freeEntityName(DDS_EntityNameQosPolicy *name)
{
    DDS_String_free(name->name);
    DDS_String_free(name->role_name);
    name->name = name->role_name = nullptr;
}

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
}

/* The argument checks of copy and of the transforms: both records must be there. */
bool bothGiven(const void *self, const void *src)
{
    if (self == nullptr || src == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return false;
    }
    return true;
}

}  // namespace

/* ---- The transforms the core calls ------------------------------------------------------------- */

namespace {

/* An endpoint record from the core's record of a discovered writer or reader. */
template <typename T, typename Record>
bool endpointFromDiscovery(T *self, const Record &record, DDS_Long (*fromParameter)(T *, const DAVEEndpointParameter *))
{
    if (record.parameter == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "discovery record");
        return false;
    }
    keyFrom(&self->key, record.guid);
    keyFrom(&self->participant_key, record.participantGuid);
    return fromParameter(self, record.parameter) == 0;
}

/* The core's untyped transform call over one record's transform. */
template <typename T, typename Record>
VOXBoolean transform(bool (*from)(T *, const Record &), void *sample, const void *record)
{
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
    if (DDS_ParticipantBuiltinTopicData_copy_from_presentation_propertyI(self, record.parameter) != 0) {
        return false;
    }
    // The domain tag travels as a property, unless the participant announced that property itself.
    const DAVEParticipantParameter &p = *record.parameter;
    static const char kDomainTag[] = "dds.domain_participant.domain_tag";
    if (p.domainTag != nullptr &&
        DDS_PropertyQosPolicyHelper_lookup_property(&self->property, kDomainTag) == nullptr &&
        DDS_PropertyQosPolicyHelper_add_property(&self->property, kDomainTag, p.domainTag, DDS_BOOLEAN_FALSE) !=
                DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ADD_TEMPLATE, "%s", "domain tag.");
        return false;
    }
    self->partial_configuration = record.partialConfiguration != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

bool publicationFromDiscovery(DDS_PublicationBuiltinTopicData *self, const DISCBuiltinTopicPublicationData &record)
{
    return endpointFromDiscovery(self, record, DDS_PublicationBuiltinTopicData_copy_from_presentation_propertyI);
}

bool subscriptionFromDiscovery(DDS_SubscriptionBuiltinTopicData *self, const DISCBuiltinTopicSubscriptionData &record)
{
    return endpointFromDiscovery(self, record, DDS_SubscriptionBuiltinTopicData_copy_from_presentation_propertyI);
}

}  // namespace redevadi::builtin

extern "C" {

const char *DDS_PARTICIPANT_TOPIC_NAME = DDS_PARTICIPANT_TOPIC_NAME_VALUE;
const char *DDS_PUBLICATION_TOPIC_NAME = DDS_PUBLICATION_TOPIC_NAME_VALUE;
const char *DDS_SUBSCRIPTION_TOPIC_NAME = DDS_SUBSCRIPTION_TOPIC_NAME_VALUE;
const char *DDS_TOPIC_TOPIC_NAME = DDS_TOPIC_TOPIC_NAME_VALUE;
const char *DDS_PARTICIPANT_TYPE_NAME = DDS_ParticipantBuiltinTopicDataTYPENAME;
const char *DDS_PUBLICATION_TYPE_NAME = DDS_PublicationBuiltinTopicDataTYPENAME;
const char *DDS_SUBSCRIPTION_TYPE_NAME = DDS_SubscriptionBuiltinTopicDataTYPENAME;
const char *DDS_TOPIC_TYPE_NAME = DDS_TopicBuiltinTopicDataTYPENAME;

VOXBoolean DDS_ParticipantBuiltinTopicDataTransform(void *sample, const void *record, void * /*pool*/)
{
    return transform(redevadi::builtin::participantFromDiscovery, sample, record);
}

VOXBoolean DDS_PublicationBuiltinTopicDataTransform(void *sample, const void *record, void * /*pool*/)
{
    return transform(redevadi::builtin::publicationFromDiscovery, sample, record);
}

VOXBoolean DDS_SubscriptionBuiltinTopicDataTransform(void *sample, const void *record, void * /*pool*/)
{
    return transform(redevadi::builtin::subscriptionFromDiscovery, sample, record);
}

VOXBoolean DDS_TopicBuiltinTopicDataTransform(void * /*sample*/, const void * /*record*/, void * /*pool*/)
{
    // Discovered topics are not delivered.
    return VOX_FALSE;
}

/* ---- Builtin topic key ------------------------------------------------------------------------- */

DDS_Boolean DDS_BuiltinTopicKey_equals(const DDS_BuiltinTopicKey_t *self, const DDS_BuiltinTopicKey_t *other)
{
    if (self == nullptr || other == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "other");
        return DDS_BOOLEAN_FALSE;
    }
    return std::memcmp(self->value, other->value, sizeof(self->value)) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_BuiltinTopicKey_copy(DDS_BuiltinTopicKey_t *dst, const DDS_BuiltinTopicKey_t *src)
{
    if (dst == nullptr || src == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, dst == nullptr ? "dst" : "src");
        return;
    }
    std::memcpy(dst->value, src->value, sizeof(dst->value));
}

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
        key->value[i] = (static_cast<DDS_UnsignedLong>(octets[4 * i]) << 24) |
                        (static_cast<DDS_UnsignedLong>(octets[4 * i + 1]) << 16) |
                        (static_cast<DDS_UnsignedLong>(octets[4 * i + 2]) << 8) |
                        static_cast<DDS_UnsignedLong>(octets[4 * i + 3]);
    }
}

void DDS_BuiltinTopicKey_to_guid(const DDS_BuiltinTopicKey_t *self, DDS_GUID_t *guid)
{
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
    std::memcpy(self->value, guid->value, sizeof(self->value));
}

void DDS_BuiltinTopicKey_to_mig_rtps_guidI(const DDS_BuiltinTopicKey_t *self, DAVEGuid *guid)
{
    std::memcpy(guid->value, self->value, sizeof(self->value));
}

DDS_Boolean DDS_BuiltinTopicKey_is_participant_keyI(const DDS_BuiltinTopicKey_t *self)
{
    return self->value[3] == DDS_BUILTIN_TOPIC_KEY_OBJECT_ID_PARTICIPANT ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_BuiltinTopicKey_set_host_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) { self->value[0] = value; }
void DDS_BuiltinTopicKey_set_app_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) { self->value[1] = value; }
void DDS_BuiltinTopicKey_set_instance_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value)
{
    self->value[2] = value;
}
void DDS_BuiltinTopicKey_set_object_idI(DDS_BuiltinTopicKey_t *self, DDS_UnsignedLong value) { self->value[3] = value; }
DDS_UnsignedLong DDS_BuiltinTopicKey_get_object_idI(const DDS_BuiltinTopicKey_t *self) { return self->value[3]; }

void DDS_BuiltinTopicKey_copy_prefixI(DDS_BuiltinTopicKey_t *dst, const DDS_BuiltinTopicKey_t *src)
{
    std::memcpy(dst->value, src->value, 3 * sizeof(DDS_UnsignedLong));
}

DDS_UnsignedLong DDS_BuiltinTopicKey_get_mig_rtps_object_keyI(const DDS_BuiltinTopicKey_t *self)
{
    return self->value[3] >> 8;
}

DDS_VendorId_t *DDS_VendorId_tPlugin_copy_from_presentation_qos_policy(DDS_VendorId_t *dst, DDS_UnsignedShort src)
{
    dst->vendorId[0] = static_cast<DDS_Octet>(src >> 8);
    dst->vendorId[1] = static_cast<DDS_Octet>(src & 0xFF);
    return dst;
}

/* ---- Participant -------------------------------------------------------------------------------- */

DDS_Boolean DDS_ParticipantBuiltinTopicData_initialize(DDS_ParticipantBuiltinTopicData *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(self, 0, sizeof(*self));
    DDS_BuiltinTopicKey_initializeI(&self->key);
    DDS_UserDataQosPolicy_initialize(&self->user_data);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_LocatorSeq_initialize(&self->metatraffic_unicast_locators);
    DDS_LocatorSeq_initialize(&self->metatraffic_multicast_locators);
    DDS_LocatorSeq_initialize(&self->default_unicast_locators);
    self->lease_duration = DDS_DURATION_INFINITE;
    DDS_EntityNameQosPolicy_initialize(&self->participant_name);
    self->participant_name.name = nullptr;
    self->participant_name.role_name = nullptr;
    self->domain_id = -1;
    DDS_TransportInfoSeq_initialize(&self->transport_info);
    self->reachability_lease_duration = DDS_DURATION_INFINITE;
    DDS_PartitionQosPolicy_initialize(&self->partition);
    DDS_ServiceQosPolicy_get_default(&self->service);
    return DDS_BOOLEAN_TRUE;
}

void DDS_ParticipantBuiltinTopicData_finalize(DDS_ParticipantBuiltinTopicData *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_TransportInfoSeq_finalize(&self->transport_info);
    DDS_LocatorSeq_finalize(&self->metatraffic_unicast_locators);
    DDS_LocatorSeq_finalize(&self->metatraffic_multicast_locators);
    DDS_LocatorSeq_finalize(&self->default_unicast_locators);
    freeEntityName(&self->participant_name);
    DDS_PartitionQosPolicy_finalize(&self->partition);
}

DDS_Boolean DDS_ParticipantBuiltinTopicData_copy(DDS_ParticipantBuiltinTopicData *dst,
                                                 const DDS_ParticipantBuiltinTopicData *src)
{
    if (!bothGiven(dst, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->key = src->key;
    if (DDS_UserDataQosPolicy_copy(&dst->user_data, &src->user_data) == nullptr) {
        return copyFailed("user_data");
    }
    if (DDS_PropertyQosPolicy_copy(&dst->property, &src->property) == nullptr) {
        return copyFailed("property");
    }
    if (DDS_TransportInfoSeq_copy(&dst->transport_info, &src->transport_info) == nullptr) {
        return copyFailed(" transport properties");
    }
    dst->rtps_protocol_version = src->rtps_protocol_version;
    dst->rtps_vendor_id = src->rtps_vendor_id;
    dst->dds_builtin_endpoints = src->dds_builtin_endpoints;
    dst->domain_id = src->domain_id;
    if (DDS_LocatorSeq_copy(&dst->metatraffic_unicast_locators, &src->metatraffic_unicast_locators) == nullptr) {
        return copyFailed("metatraffic_unicast_locators");
    }
    if (DDS_LocatorSeq_copy(&dst->metatraffic_multicast_locators, &src->metatraffic_multicast_locators) == nullptr) {
        return copyFailed("metatraffic_multicast_locators");
    }
    if (DDS_LocatorSeq_copy(&dst->default_unicast_locators, &src->default_unicast_locators) == nullptr) {
        return copyFailed("default_unicast_locators");
    }
    dst->lease_duration = src->lease_duration;
    dst->product_version = src->product_version;
    if (!copyEntityName(&dst->participant_name, src->participant_name)) {
        return copyFailed("participant_name");
    }
    if (src->participant_name.name == nullptr) {
        DDS_String_free(dst->participant_name.name);
        dst->participant_name.name = nullptr;
    }
    if (src->participant_name.role_name == nullptr) {
        DDS_String_free(dst->participant_name.role_name);
        dst->participant_name.role_name = nullptr;
    }
    dst->reachability_lease_duration = src->reachability_lease_duration;
    dst->vendor_builtin_endpoints = src->vendor_builtin_endpoints;
    dst->trust_protection_info = src->trust_protection_info;
    dst->trust_algorithm_info = src->trust_algorithm_info;
    DDS_ServiceQosPolicy_copy(&dst->service, &src->service);
    if (DDS_PartitionQosPolicy_copy(&dst->partition, &src->partition) == nullptr) {
        return copyFailed("partition");
    }
    dst->partial_configuration = src->partial_configuration;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ParticipantBuiltinTopicData_equals(const DDS_ParticipantBuiltinTopicData *left,
                                                   const DDS_ParticipantBuiltinTopicData *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    auto *l = const_cast<DDS_ParticipantBuiltinTopicData *>(left);
    auto *r = const_cast<DDS_ParticipantBuiltinTopicData *>(right);
    if (!DDS_BuiltinTopicKey_equals(&l->key, &r->key)) return unequal("key");
    if (!DDS_UserDataQosPolicy_equals(&l->user_data, &r->user_data)) return unequal("user_data");
    if (!DDS_PropertyQosPolicy_equals(&l->property, &r->property, DDS_BOOLEAN_FALSE)) return unequal("property");
    if (!DDS_TransportInfoSeq_equals(&l->transport_info, &r->transport_info)) return unequal("transport_info");
    if (!sameBytes(l->rtps_protocol_version, r->rtps_protocol_version)) return unequal("rtps_protocol_version");
    if (!sameBytes(l->rtps_vendor_id, r->rtps_vendor_id)) return unequal("rtps_vendor_id");
    if (l->dds_builtin_endpoints != r->dds_builtin_endpoints) return unequal("dds_builtin_endpoints");
    if (l->domain_id != r->domain_id) return unequal("domain_id");
    if (!DDS_LocatorSeq_equals(&l->metatraffic_unicast_locators, &r->metatraffic_unicast_locators))
        return unequal("metatraffic_unicast_locators");
    if (!DDS_LocatorSeq_equals(&l->metatraffic_multicast_locators, &r->metatraffic_multicast_locators))
        return unequal("metatraffic_multicast_locators");
    if (!DDS_LocatorSeq_equals(&l->default_unicast_locators, &r->default_unicast_locators))
        return unequal("default_unicast_locators");
    if (DDS_Duration_compare(&l->lease_duration, &r->lease_duration) != 0) return unequal("lease_duration");
    if (DDS_ProductVersion_compare(&l->product_version, &r->product_version) != 0) return unequal("product_version");
    if (!sameEntityName(l->participant_name, r->participant_name)) return unequal("participant_name");
    if (DDS_Duration_compare(&l->reachability_lease_duration, &r->reachability_lease_duration) != 0)
        return unequal("reachability_lease_duration");
    if (l->vendor_builtin_endpoints != r->vendor_builtin_endpoints) return unequal("vendor_builtin_endpoints");
    if (!DDS_ServiceQosPolicy_equals(&l->service, &r->service)) return unequal("service");
    if (!sameBytes(l->trust_protection_info, r->trust_protection_info)) return unequal("trust_protection_info");
    if (!sameBytes(l->trust_algorithm_info, r->trust_algorithm_info)) return unequal("trust_algorithm_info");
    if (l->partial_configuration != r->partial_configuration) return unequal("partial_configuration");
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_ParticipantBuiltinTopicData_copy_from_presentation_propertyI(DDS_ParticipantBuiltinTopicData *self,
                                                                          const DAVEParticipantParameter *src)
{
    if (!bothGiven(self, src)) {
        return 1;
    }
    const DAVEParticipantParameter &p = *src;
    if (!octetsFrom(&self->user_data.value, p.userData)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "user_data");
        return 1;
    }
    if (DDS_PropertyQosPolicy_from_presentation_qos_policy(&self->property, &p.property) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "property");
        return 1;
    }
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
    std::memcpy(self->trust_algorithm_info.value, p.trustAlgorithmInfo, sizeof(self->trust_algorithm_info.value));
    return 0;
}

void DDS_ParticipantBuiltinTopicDataPluginSupport_print_data(const DDS_ParticipantBuiltinTopicData *sample,
                                                             const char *desc, DDS_UnsignedLong indent)
{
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
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    std::memset(self, 0, sizeof(*self));
    if (!newNameBuffers(&self->name, &self->type_name)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DurabilityQosPolicy_get_default(&self->durability);
    DDS_DurabilityServiceQosPolicy_get_default(&self->durability_service);
    self->deadline.period = DDS_DURATION_INFINITE;
    self->latency_budget.duration = DDS_DURATION_ZERO;
    DDS_LivelinessQosPolicy_get_default(&self->liveliness);
    DDS_ReliabilityQosPolicy_get_default(&self->reliability);
    self->lifespan.duration = DDS_DURATION_INFINITE;
    DDS_DestinationOrderQosPolicy_get_default(&self->destination_order);
    DDS_HistoryQosPolicy_get_default(&self->history);
    DDS_ResourceLimitsQosPolicy_get_default(&self->resource_limits);
    DDS_OwnershipQosPolicy_get_default(&self->ownership);
    DDS_TopicDataQosPolicy_initialize(&self->topic_data);
    DDS_DataRepresentationQosPolicy_initialize(&self->representation);
    return DDS_BOOLEAN_TRUE;
}

void DDS_TopicBuiltinTopicData_finalize(DDS_TopicBuiltinTopicData *self)
{
    if (self == nullptr) {
        return;
    }
    freeNames(&self->name, &self->type_name);
    DDS_DurabilityQosPolicy_finalize(&self->durability);
    DDS_TopicDataQosPolicy_finalize(&self->topic_data);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
}

DDS_Boolean DDS_TopicBuiltinTopicData_copy(DDS_TopicBuiltinTopicData *dst, const DDS_TopicBuiltinTopicData *src)
{
    if (!bothGiven(dst, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->key = src->key;
    if (!copyName(&dst->name, src->name) || !copyName(&dst->type_name, src->type_name)) {
        return copyFailed("name");
    }
    if (DDS_DurabilityQosPolicy_copy(&dst->durability, &src->durability) == nullptr) {
        return copyFailed("durability");
    }
    dst->durability_service = src->durability_service;
    dst->deadline = src->deadline;
    dst->latency_budget = src->latency_budget;
    dst->liveliness = src->liveliness;
    dst->reliability = src->reliability;
    dst->transport_priority = src->transport_priority;
    dst->lifespan = src->lifespan;
    dst->destination_order = src->destination_order;
    dst->history = src->history;
    dst->resource_limits = src->resource_limits;
    dst->ownership = src->ownership;
    if (DDS_TopicDataQosPolicy_copy(&dst->topic_data, &src->topic_data) == nullptr) {
        return copyFailed("topic_data");
    }
    if (DDS_DataRepresentationQosPolicy_copy(&dst->representation, &src->representation) == nullptr) {
        return copyFailed("representation");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TopicBuiltinTopicData_equals(const DDS_TopicBuiltinTopicData *left,
                                             const DDS_TopicBuiltinTopicData *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (!DDS_BuiltinTopicKey_equals(&left->key, &right->key)) return unequal("key");
    if (!sameText(left->name, right->name)) return unequal("name");
    if (!sameText(left->type_name, right->type_name)) return unequal("type_name");
    if (!DDS_DurabilityQosPolicy_equals(&left->durability, &right->durability)) return unequal("durability");
    if (!DDS_ReliabilityQosPolicy_equals(&left->reliability, &right->reliability)) return unequal("reliability");
    if (!DDS_HistoryQosPolicy_equals(&left->history, &right->history)) return unequal("history");
    if (!DDS_TopicDataQosPolicy_equals(&left->topic_data, &right->topic_data)) return unequal("topic_data");
    if (!DDS_DataRepresentationQosPolicy_equals(&left->representation, &right->representation))
        return unequal("representation");
    return DDS_BOOLEAN_TRUE;
}

void DDS_TopicBuiltinTopicDataPluginSupport_print_data(const DDS_TopicBuiltinTopicData *sample, const char *desc,
                                                       DDS_UnsignedLong indent)
{
    if (!printHeading(sample, desc, indent)) {
        return;
    }
    printKey("key", sample->key, indent + 1);
    printText("name", sample->name, indent + 1);
    printText("type_name", sample->type_name, indent + 1);
}

/* ---- Publication and subscription ---------------------------------------------------------------- */

}  // extern "C"

namespace {

/* Initialization and finalization of the members the two endpoint records share. */
template <typename T>
bool initializeEndpointCommon(T *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    std::memset(self, 0, sizeof(*self));
    if (!newNameBuffers(&self->topic_name, &self->type_name)) {
        return false;
    }
    DDS_DurabilityQosPolicy_get_default(&self->durability);
    self->deadline.period = DDS_DURATION_INFINITE;
    self->latency_budget.duration = DDS_DURATION_ZERO;
    DDS_LivelinessQosPolicy_get_default(&self->liveliness);
    DDS_ReliabilityQosPolicy_get_default(&self->reliability);
    DDS_UserDataQosPolicy_initialize(&self->user_data);
    DDS_OwnershipQosPolicy_get_default(&self->ownership);
    DDS_DestinationOrderQosPolicy_get_default(&self->destination_order);
    DDS_PresentationQosPolicy_get_default(&self->presentation);
    DDS_PartitionQosPolicy_initialize(&self->partition);
    DDS_TopicDataQosPolicy_initialize(&self->topic_data);
    DDS_GroupDataQosPolicy_initialize(&self->group_data);
    DDS_DataRepresentationQosPolicy_initialize(&self->representation);
    DDS_DataTags_initialize(&self->data_tags);
    DDS_PropertyQosPolicy_initialize(&self->property);
    DDS_LocatorSeq_initialize(&self->unicast_locators);
    self->virtual_guid = DDS_GUID_UNKNOWN;
    DDS_ServiceQosPolicy_get_default(&self->service);
    return true;
}

template <typename T>
void finalizeEndpointCommon(T *self)
{
    freeNames(&self->topic_name, &self->type_name);
    DDS_DurabilityQosPolicy_finalize(&self->durability);
    DDS_UserDataQosPolicy_finalize(&self->user_data);
    DDS_PartitionQosPolicy_finalize(&self->partition);
    DDS_TopicDataQosPolicy_finalize(&self->topic_data);
    DDS_GroupDataQosPolicy_finalize(&self->group_data);
    DDS_DataRepresentationQosPolicy_finalize(&self->representation);
    DDS_DataTags_finalize(&self->data_tags);
    DDS_PropertyQosPolicy_finalize(&self->property);
    DDS_LocatorSeq_finalize(&self->unicast_locators);
    // Type codes and type objects are never filled from discovery here; nothing else to release.
    self->type_code = nullptr;
    self->type = nullptr;
}

}  // namespace

extern "C" {

DDS_Boolean DDS_PublicationBuiltinTopicData_initialize(DDS_PublicationBuiltinTopicData *self)
{
    if (!initializeEndpointCommon(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DurabilityServiceQosPolicy_get_default(&self->durability_service);
    self->lifespan.duration = DDS_DURATION_INFINITE;
    DDS_OwnershipStrengthQosPolicy_get_default(&self->ownership_strength);
    DDS_LocatorFilterQosPolicy_initialize(&self->locator_filter);
    self->send_queue_size = 1;
    return DDS_BOOLEAN_TRUE;
}

void DDS_PublicationBuiltinTopicData_finalize(DDS_PublicationBuiltinTopicData *self)
{
    if (self == nullptr) {
        return;
    }
    finalizeEndpointCommon(self);
    DDS_LocatorFilterQosPolicy_finalize(&self->locator_filter);
    freeEntityName(&self->publication_name);
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize(DDS_SubscriptionBuiltinTopicData *self)
{
    if (!initializeEndpointCommon(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TimeBasedFilterQosPolicy_get_default(&self->time_based_filter);
    DDS_TypeConsistencyEnforcementQosPolicy_get_default(&self->type_consistency);
    DDS_LocatorSeq_initialize(&self->multicast_locators);
    DDS_ContentFilterProperty_t_initialize(&self->content_filter_property);
    self->receive_queue_size = 1;
    return DDS_BOOLEAN_TRUE;
}

void DDS_SubscriptionBuiltinTopicData_finalize(DDS_SubscriptionBuiltinTopicData *self)
{
    if (self == nullptr) {
        return;
    }
    finalizeEndpointCommon(self);
    DDS_LocatorSeq_finalize(&self->multicast_locators);
    DDS_ContentFilterProperty_t_finalize(&self->content_filter_property);
    freeEntityName(&self->subscription_name);
}

}  // extern "C"

namespace {

/* Copy and equality of the members the two endpoint records share. */
template <typename T>
bool copyEndpointCommon(T *dst, const T *src)
{
    dst->key = src->key;
    dst->participant_key = src->participant_key;
    if (!copyName(&dst->topic_name, src->topic_name) || !copyName(&dst->type_name, src->type_name)) {
        return copyFailed("topic_name");
    }
    if (DDS_DurabilityQosPolicy_copy(&dst->durability, &src->durability) == nullptr) {
        return copyFailed("durability");
    }
    dst->deadline = src->deadline;
    dst->latency_budget = src->latency_budget;
    dst->liveliness = src->liveliness;
    dst->reliability = src->reliability;
    dst->ownership = src->ownership;
    dst->destination_order = src->destination_order;
    dst->presentation = src->presentation;
    if (DDS_UserDataQosPolicy_copy(&dst->user_data, &src->user_data) == nullptr) {
        return copyFailed("user data");
    }
    if (DDS_PartitionQosPolicy_copy(&dst->partition, &src->partition) == nullptr) {
        return copyFailed("partition");
    }
    if (DDS_TopicDataQosPolicy_copy(&dst->topic_data, &src->topic_data) == nullptr) {
        return copyFailed("topic data");
    }
    if (DDS_GroupDataQosPolicy_copy(&dst->group_data, &src->group_data) == nullptr) {
        return copyFailed("group data");
    }
    if (DDS_DataRepresentationQosPolicy_copy(&dst->representation, &src->representation) == nullptr) {
        return copyFailed("representation");
    }
    if (DDS_DataTags_copy(&dst->data_tags, &src->data_tags) == nullptr) {
        return copyFailed("data tags");
    }
    if (DDS_PropertyQosPolicy_copy(&dst->property, &src->property) == nullptr) {
        return copyFailed("property");
    }
    if (DDS_LocatorSeq_copy(&dst->unicast_locators, &src->unicast_locators) == nullptr) {
        return copyFailed("unicast_locators");
    }
    dst->virtual_guid = src->virtual_guid;
    dst->service = src->service;
    dst->rtps_protocol_version = src->rtps_protocol_version;
    dst->rtps_vendor_id = src->rtps_vendor_id;
    dst->product_version = src->product_version;
    dst->disable_positive_acks = src->disable_positive_acks;
    dst->is_incompatible = src->is_incompatible;
    dst->trust_protection_info = src->trust_protection_info;
    dst->trust_algorithm_info = src->trust_algorithm_info;
    // The type code and type object are not copied (never filled from discovery here).
    dst->type_code = nullptr;
    dst->type = nullptr;
    return true;
}

template <typename T>
bool endpointCommonEqual(const T *left, const T *right)
{
    auto *l = const_cast<T *>(left);
    auto *r = const_cast<T *>(right);
    if (!DDS_BuiltinTopicKey_equals(&l->key, &r->key)) return unequal("key");
    if (!DDS_BuiltinTopicKey_equals(&l->participant_key, &r->participant_key)) return unequal("participant_key");
    if (!sameText(l->topic_name, r->topic_name)) return unequal("topic_name");
    if (!sameText(l->type_name, r->type_name)) return unequal("type_name");
    if (!DDS_DurabilityQosPolicy_equals(&l->durability, &r->durability)) return unequal("durability");
    if (!DDS_DeadlineQosPolicy_equals(&l->deadline, &r->deadline)) return unequal("deadline");
    if (!DDS_LivelinessQosPolicy_equals(&l->liveliness, &r->liveliness)) return unequal("liveliness");
    if (!DDS_ReliabilityQosPolicy_equals(&l->reliability, &r->reliability)) return unequal("reliability");
    if (!DDS_OwnershipQosPolicy_equals(&l->ownership, &r->ownership)) return unequal("ownership");
    if (!DDS_DestinationOrderQosPolicy_equals(&l->destination_order, &r->destination_order))
        return unequal("destination_order");
    if (!DDS_PresentationQosPolicy_equals(&l->presentation, &r->presentation)) return unequal("presentation");
    if (!DDS_UserDataQosPolicy_equals(&l->user_data, &r->user_data)) return unequal("user_data");
    if (!DDS_PartitionQosPolicy_equals(&l->partition, &r->partition)) return unequal("partition");
    if (!DDS_TopicDataQosPolicy_equals(&l->topic_data, &r->topic_data)) return unequal("topic_data");
    if (!DDS_GroupDataQosPolicy_equals(&l->group_data, &r->group_data)) return unequal("group_data");
    if (!DDS_DataRepresentationQosPolicy_equals(&l->representation, &r->representation))
        return unequal("representation");
    if (!DDS_DataTagQosPolicy_equals(&l->data_tags, &r->data_tags)) return unequal("data tags");
    if (!DDS_PropertyQosPolicy_equals(&l->property, &r->property, DDS_BOOLEAN_FALSE)) return unequal("property");
    if (!DDS_LocatorSeq_equals(&l->unicast_locators, &r->unicast_locators)) return unequal("unicast_locators");
    if (!DDS_GUID_equals(&l->virtual_guid, &r->virtual_guid)) return unequal("virtual_guid");
    if (!sameBytes(l->rtps_protocol_version, r->rtps_protocol_version)) return unequal("rtps_protocol_version");
    if (!sameBytes(l->rtps_vendor_id, r->rtps_vendor_id)) return unequal("rtps_vendor_id");
    if (DDS_ProductVersion_compare(&l->product_version, &r->product_version) != 0) return unequal("product_version");
    if (l->disable_positive_acks != r->disable_positive_acks) return unequal("disable_positive_acks");
    if (l->is_incompatible != r->is_incompatible) return unequal("is_incompatible");
    return true;
}

}  // namespace

extern "C" {

DDS_Boolean DDS_PublicationBuiltinTopicData_copy(DDS_PublicationBuiltinTopicData *dst,
                                                 const DDS_PublicationBuiltinTopicData *src)
{
    if (!bothGiven(dst, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!copyEndpointCommon(dst, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->max_sample_serialized_size = src->max_sample_serialized_size;
    dst->durability_service = src->durability_service;
    dst->lifespan = src->lifespan;
    dst->ownership_strength = src->ownership_strength;
    dst->publisher_key = src->publisher_key;
    if (DDS_LocatorFilterQosPolicy_copy(&dst->locator_filter, &src->locator_filter) == nullptr) {
        return copyFailed("locator_filter");
    }
    dst->send_queue_size = src->send_queue_size;
    if (!copyEntityName(&dst->publication_name, src->publication_name)) {
        return copyFailed("publication_name");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_PublicationBuiltinTopicData_equals(const DDS_PublicationBuiltinTopicData *left,
                                                   const DDS_PublicationBuiltinTopicData *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (!endpointCommonEqual(left, right)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (left->max_sample_serialized_size != right->max_sample_serialized_size)
        return unequal("max_sample_serialized_size");
    if (DDS_Duration_compare(&left->lifespan.duration, &right->lifespan.duration) != 0) return unequal("lifespan");
    if (left->ownership_strength.value != right->ownership_strength.value) return unequal("ownership_strength");
    if (!DDS_BuiltinTopicKey_equals(&left->publisher_key, &right->publisher_key)) return unequal("publisher_key");
    if (!sameEntityName(left->publication_name, right->publication_name)) return unequal("publication_name");
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_PublicationBuiltinTopicData_copy_from_presentation_propertyI(DDS_PublicationBuiltinTopicData *self,
                                                                          const DAVEEndpointParameter *src)
{
    if (!bothGiven(self, src)) {
        return 1;
    }
    const DAVEEndpointParameter &p = *src;
    if (!endpointCommonFrom(self, p)) {
        return 1;
    }
    self->max_sample_serialized_size = p.maxSampleSerializedSize;
    durationFrom(&self->durability_service.service_cleanup_delay, p.durabilityService.serviceCleanupDelay);
    self->durability_service.history_kind = static_cast<DDS_HistoryQosPolicyKind>(p.durabilityService.history.kind);
    self->durability_service.history_depth = p.durabilityService.history.depth;
    self->durability_service.max_samples = p.durabilityService.resourceLimits.sampleAllocation.maximal;
    self->durability_service.max_instances = p.durabilityService.resourceLimits.instanceAllocation.maximal;
    self->durability_service.max_samples_per_instance = p.durabilityService.resourceLimits.maxSamplesPerInstance;
    durationFrom(&self->lifespan.duration, p.lifespan);
    self->ownership_strength.value = p.ownershipStrength;
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&self->publisher_key, &p.participantGuid);
    DDS_BuiltinTopicKey_set_object_idI(&self->publisher_key, p.groupObjectId);
    self->send_queue_size = p.sendQueueSize;
    if (!entityNameFrom(&self->publication_name, p.entityName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "publication_name");
        return 1;
    }
    return 0;
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_copy(DDS_SubscriptionBuiltinTopicData *dst,
                                                  const DDS_SubscriptionBuiltinTopicData *src)
{
    if (!bothGiven(dst, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!copyEndpointCommon(dst, src)) {
        return DDS_BOOLEAN_FALSE;
    }
    dst->time_based_filter = src->time_based_filter;
    dst->type_consistency = src->type_consistency;
    dst->subscriber_key = src->subscriber_key;
    if (DDS_LocatorSeq_copy(&dst->multicast_locators, &src->multicast_locators) == nullptr) {
        return copyFailed("multicast_locators");
    }
    if (DDS_ContentFilterProperty_t_copy(&dst->content_filter_property, &src->content_filter_property) == nullptr) {
        return copyFailed("content_filter_property");
    }
    dst->expects_inline_qos = src->expects_inline_qos;
    dst->receive_queue_size = src->receive_queue_size;
    if (!copyEntityName(&dst->subscription_name, src->subscription_name)) {
        return copyFailed("subscription_name");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_SubscriptionBuiltinTopicData_equals(const DDS_SubscriptionBuiltinTopicData *left,
                                                    const DDS_SubscriptionBuiltinTopicData *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (!endpointCommonEqual(left, right)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TimeBasedFilterQosPolicy_equals(&left->time_based_filter, &right->time_based_filter))
        return unequal("time_based_filter");
    if (!DDS_TypeConsistencyEnforcementQosPolicy_equals(&left->type_consistency, &right->type_consistency))
        return unequal("type_consistency");
    if (!DDS_BuiltinTopicKey_equals(&left->subscriber_key, &right->subscriber_key)) return unequal("subscriber_key");
    if (!DDS_LocatorSeq_equals(&left->multicast_locators, &right->multicast_locators))
        return unequal("multicast_locators");
    if (!DDS_ContentFilterProperty_equals(&left->content_filter_property, &right->content_filter_property))
        return unequal("content_filter_property");
    if (left->expects_inline_qos != right->expects_inline_qos) return unequal("expects_inline_qos");
    if (left->receive_queue_size != right->receive_queue_size) return unequal("receive_queue_size");
    if (!sameEntityName(left->subscription_name, right->subscription_name)) return unequal("subscription_name");
    return DDS_BOOLEAN_TRUE;
}

DDS_Long DDS_SubscriptionBuiltinTopicData_copy_from_presentation_propertyI(DDS_SubscriptionBuiltinTopicData *self,
                                                                           const DAVEEndpointParameter *src)
{
    if (!bothGiven(self, src)) {
        return 1;
    }
    const DAVEEndpointParameter &p = *src;
    if (!endpointCommonFrom(self, p)) {
        return 1;
    }
    durationFrom(&self->time_based_filter.minimum_separation, p.timeBasedFilter);
    const DAVETypeConsistencyEnforcementQosPolicy &tc = p.typeConsistency;
    self->type_consistency.kind = static_cast<DDS_TypeConsistencyKind>(tc.kind);
    self->type_consistency.ignore_sequence_bounds = tc.ignoreSequenceBounds != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->type_consistency.ignore_string_bounds = tc.ignoreStringBounds != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->type_consistency.ignore_member_names = tc.ignoreMemberNames != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->type_consistency.prevent_type_widening = tc.preventTypeWidening != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->type_consistency.force_type_validation = tc.forceTypeValidation != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&self->subscriber_key, &p.participantGuid);
    DDS_BuiltinTopicKey_set_object_idI(&self->subscriber_key, p.groupObjectId);
    if (!locatorsFrom(&self->multicast_locators, p.multicastLocators)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "multicast_locators");
        return 1;
    }
    self->expects_inline_qos = p.expectsInlineQos != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->receive_queue_size = p.receiveQueueSize;
    if (!entityNameFrom(&self->subscription_name, p.entityName)) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "subscription_name");
        return 1;
    }
    return 0;
}

void DDS_PublicationBuiltinTopicDataPluginSupport_print_data(const DDS_PublicationBuiltinTopicData *sample,
                                                             const char *desc, DDS_UnsignedLong indent)
{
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
    }                                                                                                        \
    DDS_SEQUENCE_DEFINE_RECORD(T##Seq, T, T##_initialize, T##_copy, T##_finalize)

DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(DDS_ParticipantBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(DDS_TopicBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(DDS_PublicationBuiltinTopicData)
DDS_BUILTIN_TOPIC_DATA_DEFINE_COMMON(DDS_SubscriptionBuiltinTopicData)
