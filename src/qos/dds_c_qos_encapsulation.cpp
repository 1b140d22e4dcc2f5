/*
 * Keeps a QoS policy's list of transport-encapsulation entries and turns it into data for the
 * transport layer. An entry pairs transport aliases with encapsulation ids; element functions
 * initialize, copy, compare and release one entry, and the policy functions build on them.
 * Conversion to the core policy flattens the entries into one property per alias, after resolving
 * the alias to a transport plugin. The locator function runs that conversion on a temporary core
 * policy, fills the unicast list if it is empty, then adds the ids to matching unicast and
 * multicast locators.
 */
#include "redevadi/qos/dds_c_qos_encapsulation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dave/qos/dave_qos_transport.h"
#include "dave/common/dave_types.h"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "dave/transport/dave_netio_configurator.h"
#include "osapi/osapi_heap.h"

using namespace redevadi::qos;

namespace {

DDS_Boolean truth(bool value) { return value ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

// The initializer macro is used here to build a temporary, so an existing struct member can be
// assigned an empty sequence and not just a newly declared variable.
template <typename Seq>
Seq emptySequence()
{
    return Seq DDS_SEQUENCE_INITIALIZER;
}

// The sequence accessors are called with non-const pointers even for reading. Callers here use the
// result just to get lengths and elements, so the const promise of the public functions holds.
DDS_TransportEncapsulationSettingsSeq *mutableSeq(const DDS_TransportEncapsulationSettingsSeq *seq)
{
    return const_cast<DDS_TransportEncapsulationSettingsSeq *>(seq);
}

// Copies the ids into contiguous storage, which gives element-by-element comparison with == and a
// plain array to pass to the core. An empty sequence gives an empty vector.
std::vector<uint16_t> idsOf(const DDS_EncapsulationIdSeq &seq)
{
    auto *ids = const_cast<DDS_EncapsulationIdSeq *>(&seq);
    std::vector<uint16_t> out(static_cast<std::size_t>(DDS_EncapsulationIdSeq_get_length(ids)));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = DDS_EncapsulationIdSeq_get(ids, static_cast<DDS_Long>(i));
    }
    return out;
}

// Compares by position, so the same entries in another order count as different. reportLength
// governs just the message about differing lengths; the entry comparison logs a transports
// mismatch by itself, even when this flag is false.
bool sequencesEqual(const DDS_TransportEncapsulationSettingsSeq *left,
                    const DDS_TransportEncapsulationSettingsSeq *right, bool reportLength)
{
    const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(mutableSeq(left));
    if (length != DDS_TransportEncapsulationSettingsSeq_get_length(mutableSeq(right))) {
        if (reportLength) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                             DDS_LOG_IMMUTABLE_POLICY_s, "sequence length");
        }
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!DDS_TransportEncapsulationSettings_is_equal(
                    DDS_TransportEncapsulationSettingsSeq_get_reference(mutableSeq(left), i),
                    DDS_TransportEncapsulationSettingsSeq_get_reference(mutableSeq(right), i))) {
            return false;
        }
    }
    return true;
}

// A NULL policy counts as an empty list.
const DDS_TransportEncapsulationSettingsSeq &valueOf(const DDS_TransportEncapsulationQosPolicy *policy)
{
    // Static, because the function returns a reference that must stay valid after it returns.
    static const DDS_TransportEncapsulationSettingsSeq empty = DDS_TransportEncapsulationSettingsSeq
            DDS_SEQUENCE_INITIALIZER;
    // A NULL policy is logged but still compared, so NULL equals another NULL and also equals a
    // policy with no entries.
    if (policy == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE,
                         DDS_LOG_BAD_PARAMETER_s, "self");
        return empty;
    }
    return policy->value;
}

// The core policy lives only while a reader's locators are updated.
struct LocalCorePolicy {
    // The braces zero the record. The conversion reads maximum before it allocates, and the
    // release function tests properties, so neither may start with leftover stack contents.
    DAVETransportEncapsulationQosPolicy policy {};
    // Releases the property array on every way out of the locator function, including a conversion
    // that fails halfway.
    ~LocalCorePolicy() { DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(&policy); }
};

}  // namespace

extern "C" {

// Overwrites both members without releasing them, so it suits fresh storage. An entry that already
// holds data has to be finalized first or its buffers are lost.
DDS_Boolean DDS_TransportEncapsulationSettings_t_initialize(struct DDS_TransportEncapsulationSettings_t *self)
{
    self->transports = emptySequence<DDS_StringSeq>();
    self->encapsulations = emptySequence<DDS_EncapsulationIdSeq>();
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportEncapsulationSettings_t_finalize(struct DDS_TransportEncapsulationSettings_t *self)
{
    // A transports sequence that cannot be released is logged, and the function goes on so that
    // the encapsulation ids still get their turn.
    if (!DDS_StringSeq_finalize(&self->transports)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
    if (!DDS_EncapsulationIdSeq_finalize(&self->encapsulations)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Copies the aliases first and the ids second. If the second copy fails, self already has the new
// aliases next to its old ids, so after FALSE the entry must not be used as a consistent pair.
DDS_Boolean DDS_TransportEncapsulationSettings_t_copy(struct DDS_TransportEncapsulationSettings_t *self,
                                                      const struct DDS_TransportEncapsulationSettings_t *from)
{
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "from");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_StringSeq_copy(&self->transports, &from->transports) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "transports");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_EncapsulationIdSeq_copy(&self->encapsulations, &from->encapsulations) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "encapsulations");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportEncapsulationSettings_is_equal(const struct DDS_TransportEncapsulationSettings_t *left,
                                                        const struct DDS_TransportEncapsulationSettings_t *right)
{
    // Comes before the NULL test so that two NULL entries are equal and log nothing; past this
    // point a NULL means that one side alone is missing.
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, "default_encapsulation value");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_StringSeq_equals(&left->transports, &right->transports)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s,
                         "encapsulation value.transports");
        return DDS_BOOLEAN_FALSE;
    }
    // Order and length both count: ids {1, 2} differ from {2, 1} and from {1}. Unlike a transports
    // mismatch, this result is not logged.
    return truth(idsOf(left->encapsulations) == idsOf(right->encapsulations));
}

// Compares the network part of two 16-byte addresses. The size of address_bit_count is the number
// of host bits to ignore and its sign tells where they are: positive ignores the trailing bits,
// negative ignores the leading bits, and zero compares all 16 bytes.
DDS_Boolean DDS_TransportEncapsulationSettings_is_network_address_equal(const DDS_Octet *network_address,
                                                                        DDS_Long address_bit_count,
                                                                        const struct DAVELocator *locator)
{
    const uint8_t *address = locator->address;
    if (address_bit_count == 0) {
        return truth(std::memcmp(network_address, address, 16) == 0);
    }
    // Widening before the negation keeps the smallest DDS_Long from overflowing.
    const int64_t hostBits = address_bit_count > 0 ? address_bit_count : -static_cast<int64_t>(address_bit_count);
    if (hostBits >= 128) {
        return DDS_BOOLEAN_TRUE;  // no network part left to compare
    }
    // hostBits lies between 1 and 127 here, so octets is at most 15 and the partly compared byte
    // stays inside the address. With 20 host bits, networkBits is 108, which splits into 13 whole
    // octets and 4 bits.
    const int networkBits = static_cast<int>(128 - hostBits);
    const int octets = networkBits / 8;
    const int bits = networkBits % 8;
    if (address_bit_count > 0) {
        if (std::memcmp(network_address, address, static_cast<std::size_t>(octets)) != 0) {
            return DDS_BOOLEAN_FALSE;
        }
        // Keeps the upper bits of the byte after the whole octets. For a count of 20, bytes 0 to
        // 12 have matched and bits is 4: 0xFF00 >> 4 is 0x0FF0, cut to 0xF0, so the high half of
        // byte 13 is compared.
        const uint8_t mask = static_cast<uint8_t>(0xFF00u >> bits);
        return truth(bits == 0 || ((network_address[octets] ^ address[octets]) & mask) == 0);
    }
    if (std::memcmp(network_address + 16 - octets, address + 16 - octets, static_cast<std::size_t>(octets)) != 0) {
        return DDS_BOOLEAN_FALSE;
    }
    // The network part now ends at the last byte, so the partial byte sits just before the whole
    // octets and gives its low bits. For a count of -20, bytes 3 to 15 have matched, before is 2
    // and the mask is 0x0F.
    const int before = 15 - octets;
    const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1u);
    return truth(bits == 0 || ((network_address[before] ^ address[before]) & mask) == 0);
}

}  // extern "C"

// Ties the entry sequence to the three element functions above. An entry holds two nested
// sequences, so copying or releasing it has to go through them and not treat it as plain bytes.
DDS_SEQUENCE_DEFINE_RECORD(DDS_TransportEncapsulationSettingsSeq, DDS_TransportEncapsulationSettings_t,
                           DDS_TransportEncapsulationSettings_t_initialize,
                           DDS_TransportEncapsulationSettings_t_copy,
                           DDS_TransportEncapsulationSettings_t_finalize)

extern "C" {

// Does not release what value held before, so a policy in use has to be finalized before it is
// initialized again.
void DDS_TransportEncapsulationQosPolicy_initialize(struct DDS_TransportEncapsulationQosPolicy *self)
{
    self->value = emptySequence<DDS_TransportEncapsulationSettingsSeq>();
}

void DDS_TransportEncapsulationQosPolicy_finalize(struct DDS_TransportEncapsulationQosPolicy *self)
{
    if (!DDS_TransportEncapsulationSettingsSeq_finalize(&self->value)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

struct DDS_TransportEncapsulationQosPolicy *DDS_TransportEncapsulationQosPolicy_copy(
        struct DDS_TransportEncapsulationQosPolicy *self, const struct DDS_TransportEncapsulationQosPolicy *from)
{
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "from");
        return nullptr;
    }
    return DDS_TransportEncapsulationSettingsSeq_copy(&self->value, &from->value) != nullptr ? self : nullptr;
}

// The plain comparison: a difference in length gives FALSE without a message. The save function
// uses it to decide whether a policy differs from its base.
DDS_Boolean DDS_TransportEncapsulationQosPolicy_equals(const struct DDS_TransportEncapsulationQosPolicy *left,
                                                       const struct DDS_TransportEncapsulationQosPolicy *right)
{
    return truth(sequencesEqual(&valueOf(left), &valueOf(right), false));
}

// Gives the same answer as the plain comparison but logs a length difference as a change to an
// immutable policy.
DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_equalI(const struct DDS_TransportEncapsulationQosPolicy *current,
                                                          const struct DDS_TransportEncapsulationQosPolicy *next)
{
    return truth(sequencesEqual(&valueOf(current), &valueOf(next), true));
}

// Checks the aliases and nothing else; the ids are not examined. An entry without aliases is
// consistent, because the conversion below reads it as applying to all transports. self must not
// be NULL.
DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_consistentI(const struct DDS_TransportEncapsulationQosPolicy *self)
{
    const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(mutableSeq(&self->value));
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_StringSeq *aliases = &DDS_TransportEncapsulationSettingsSeq_get_reference(mutableSeq(&self->value), i)
                                          ->transports;
        // A NULL alias anywhere in the entry is reported before an empty one.
        if (DDS_StringSeq_contains_null_strings(aliases)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                             "value[i].transports (null string)");
            return DDS_BOOLEAN_FALSE;
        }
        const DDS_Long count = DDS_StringSeq_get_length(aliases);
        for (DDS_Long j = 0; j < count; ++j) {
            // Reading the first character depends on the check above, which has already ruled out
            // NULL aliases in this entry.
            if ((*DDS_StringSeq_get_reference(aliases, j))[0] == '\0') {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                                 "value[i].transports (empty string)");
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportEncapsulationQosPolicy_save(const struct DDS_TransportEncapsulationQosPolicy *self,
                                              const struct DDS_TransportEncapsulationQosPolicy *base,
                                              struct VOXXMLSaveContext *context)
{
    // Writes nothing once the context has failed, or when the policy equals its base. If it
    // differs at all, the whole list is written, including entries the base also has, because no
    // base is handed to the field helpers below.
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_TransportEncapsulationQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("encapsulation", DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_tag("value", DDS_XML_TAG_OPEN_BLOCK, context);
    const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(mutableSeq(&self->value));
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportEncapsulationSettings_t *entry =
                DDS_TransportEncapsulationSettingsSeq_get_reference(mutableSeq(&self->value), i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string_seq("transports", &entry->transports, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_tag("encapsulations", DDS_XML_TAG_OPEN_BLOCK, context);
        for (uint16_t id : idsOf(entry->encapsulations)) {
            DDS_XMLHelper_save_unsigned_short("element", id, nullptr, context);
        }
        DDS_XMLHelper_save_tag("encapsulations", DDS_XML_TAG_CLOSE_BLOCK, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag("value", DDS_XML_TAG_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_tag("encapsulation", DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Flattens the policy into core. It counts the properties needed, makes room for them, then adds
// one per alias, or a single catch-all for an entry without aliases. The caller owns the array
// afterwards and gives it back through the free function at the end.
DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
        const struct DDS_TransportEncapsulationQosPolicy *self, struct DAVETransportEncapsulationQosPolicy *core,
        DDS_Long /*unused*/, struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker)
{
    const char *missing = self == nullptr           ? "self"
                          : core == nullptr         ? "dst"
                          : configurator == nullptr ? "configuratorIn"
                          : worker == nullptr       ? "worker"
                                                    : nullptr;
    if (missing != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Drops earlier properties but keeps the array and its maximum, so a core record that is used
    // again can avoid an allocation.
    core->length = 0;
    DDS_TransportEncapsulationSettingsSeq *value = mutableSeq(&self->value);
    const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(value);
    // Counts a slot for each alias and one for an entry that has none. Entries with 2, 0 and 1
    // aliases need 2 + 1 + 1 = 4.
    uint32_t needed = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Long aliases =
                DDS_StringSeq_get_length(&DDS_TransportEncapsulationSettingsSeq_get_reference(value, i)->transports);
        needed += aliases > 0 ? static_cast<uint32_t>(aliases) : 1u;
    }
    if (needed == 0) {
        return DDS_RETCODE_OK;
    }
    // The old contents are no longer needed, so the array is released and a new one requested from
    // a NULL pointer. The release also zeroes the fields, which leaves core empty and reusable if
    // the allocation fails.
    if (core->maximum < needed) {
        DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(core);
        void *array = nullptr;
        if (!VOXOsapiHeap_reallocateMemoryInternal(&array, needed * sizeof(DAVETransportEncapsulationProperty), -1, 0,
                                                   VOX_OSAPI_HEAP_KIND_PLAIN, "VOXOsapiHeap_allocateArray",
                                                   VOX_OSAPI_HEAP_TAG_ARRAY,
                                                   "struct DAVETransportEncapsulationProperty")) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s, "allocation failure");
            return DDS_RETCODE_ERROR;
        }
        core->properties = static_cast<DAVETransportEncapsulationProperty *>(array);
        core->maximum = needed;
    }
    for (DDS_Long p = 0; p < length; ++p) {
        const DDS_TransportEncapsulationSettings_t *entry = DDS_TransportEncapsulationSettingsSeq_get_reference(value, p);
        const std::vector<uint16_t> ids = idsOf(entry->encapsulations);
        auto *aliases = const_cast<DDS_StringSeq *>(&entry->transports);
        const DDS_Long aliasCount = DDS_StringSeq_get_length(aliases);
        int excess = 0;
        DAVETransportEncapsulationProperty property;
        if (aliasCount == 0) {
            // property is declared without a value and reused for each alias, so it has to be
            // reset before any field is set.
            DAVETransportEncapsulationQosPolicy_reset_property(&property);
            // Marks the property as matching every locator; no plugin is looked up for it.
            property.allTransports = 1;
            (void) DAVETransportEncapsulationQosPolicy_assert_property(core, &property, static_cast<uint32_t>(ids.size()),
                                                                       ids.data(), p, &excess);
            continue;
        }
        for (DDS_Long a = 0; a < aliasCount; ++a) {
            char alias[DDS_TRANSPORT_ALIAS_LIST_SIZE] = {};
            // Copies at most one byte less than the buffer, which was zeroed, so the text is
            // always terminated. A longer alias is cut off at that point.
            std::strncpy(alias, *DDS_StringSeq_get_reference(aliases, a), sizeof(alias) - 1);
            DAVETransportEncapsulationQosPolicy_reset_property(&property);
            property.transport =
                    VOXNetioConfigurator_getTransportPluginFromAlias(configurator, property.networkAddress, alias, worker);
            // An unknown alias ends the conversion. The array stays allocated and may already hold
            // earlier properties, so the caller has to release core after this error too.
            if (property.transport == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                                 "transport with specified alias not found");
                return DDS_RETCODE_ERROR;
            }
            (void) DAVETransportEncapsulationQosPolicy_assert_property(core, &property, static_cast<uint32_t>(ids.size()),
                                                                       ids.data(), p, &excess);
        }
    }
    return DDS_RETCODE_OK;
}

// Updates both locator lists in place. Locators already in the unicast list are kept and just gain
// ids; the multicast list is never filled here.
DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
        const struct DDS_TransportEncapsulationQosPolicy *self, struct DAVELocatorQosPolicy *unicast,
        DDS_Long max_unicast_locators, struct DAVELocatorQosPolicy *multicast, DDS_Long domain_id,
        DDS_Long participant_index, const struct DDS_RtpsWellKnownPorts_t *ports, const char *enabled_aliases,
        struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker)
{
    const char *missing = self == nullptr           ? "self"
                          : unicast == nullptr      ? "unicastLocatorInOut"
                          : multicast == nullptr    ? "multicastLocatorInOut"
                          : configurator == nullptr ? "configuratorIn"
                          : worker == nullptr       ? "worker"
                                                    : nullptr;
    if (missing != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Declared after the argument checks; from here on each return releases the converted
    // properties through its destructor.
    LocalCorePolicy local;
    const DDS_ReturnCode_t converted =
            DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(self, &local.policy, 0, configurator, worker);
    if (converted != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_FAILURE_s,
                         "convert to presentation qos policy");
        return converted;
    }
    const char *enabled = enabled_aliases != nullptr ? enabled_aliases : "";
    // A caller's own unicast locators take precedence over generated ones. A negative count is set
    // to 0 first, because the count is passed by address to the call that fills the list.
    if (unicast->count <= 0) {
        unicast->count = 0;
        // Bounds the request by the list's capacity: a negative maximum becomes 0 and one above
        // DAVE_LOCATOR_LIST_MAX becomes that constant.
        const int32_t limit = std::clamp<DDS_Long>(max_unicast_locators, 0, DAVE_LOCATOR_LIST_MAX);
        const int64_t port = DDS_RtpsWellKnownPorts_get_user_unicast_port(ports, domain_id, participant_index);
        int excess = 0;
        if (!VOXNetioConfigurator_populateUnicastLocators(configurator, &excess, &unicast->count, unicast->locators,
                                                          limit, "", port, enabled, worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss, "", enabled);
            return DDS_RETCODE_ERROR;
        }
        if (excess) {
            DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss,
                        static_cast<int>(limit), "", enabled);
        }
    }
    // Properties form the outer loop so that one which matches nothing in either list can be
    // reported once, after both have been searched.
    for (uint32_t i = 0; i < local.policy.length; ++i) {
        const DAVETransportEncapsulationProperty &property = local.policy.properties[i];
        bool matched = false;
        for (DAVELocatorQosPolicy *list : {unicast, multicast}) {
            const int32_t count = std::clamp<int32_t>(list->count, 0, DAVE_LOCATOR_LIST_MAX);
            for (int32_t j = 0; j < count; ++j) {
                DAVELocator &locator = list->locators[j];
                // The catch-all flag is tested first because such a property has no plugin to
                // read. Otherwise the class id must match and so must the network part of the
                // address, which keeps apart plugins of the same class on different networks.
                const bool matches =
                        property.allTransports != 0 ||
                        (property.transport != nullptr && locator.kind == property.transport->classId &&
                         DDS_TransportEncapsulationSettings_is_network_address_equal(
                                 property.networkAddress, property.transport->addressBitCount, &locator));
                if (!matches) {
                    continue;
                }
                // The search goes on after a match, so one property can reach several locators,
                // and one locator can receive ids from several properties.
                matched = true;
                int excess = 0;
                VOXNetioLocator_addEncapsulations(&locator, property.encapsulationCount, property.encapsulations,
                                                  &excess);
                if (excess) {
                    DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_EXCEEDED_ENCAPSULATION_SEQUENCE_CAPACITY_d,
                                DAVE_LOCATOR_ENCAPSULATION_MAX);
                }
            }
        }
        // Just a warning: the policy may name a transport for which there is no locator, and the
        // call still succeeds.
        if (!matched) {
            DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, VOX_LOG_ANY_s,
                        "did not find locators for specified transport-encapsulation pair");
        }
    }
    return DDS_RETCODE_OK;
}

// Releases the array but not the record itself. Clearing the fields makes a second call harmless
// and lets the conversion allocate again. core must not be NULL.
void DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(struct DAVETransportEncapsulationQosPolicy *core)
{
    if (core->properties != nullptr) {
        VOXOsapiHeap_freeArray(core->properties);
    }
    core->properties = nullptr;
    core->maximum = 0;
    core->length = 0;
}

}  // extern "C"
