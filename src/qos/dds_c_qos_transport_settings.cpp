/*
 * Manages the unicast and multicast transport settings and resolves them into locators. Each
 * settings type supplies initialize, copy and finalize functions to its sequence type, and the
 * policy functions work on those sequences. For resolution, an entry's aliases are joined into one
 * list, its port is taken from the entry or derived from the well-known ports, and the
 * configurator appends locators to a list of limited capacity. Records must be initialized before
 * they are copied into or finalized. Sequence accessors take no const argument, so constness is
 * cast away in functions that only read.
 */
#include "redevadi/qos/dds_c_qos_transport_settings.h"

#include <algorithm>
#include <cstring>

#include "dave/common/dave_types.h"
#include "qos/qos_policy_impl.hpp"
#include "common/sequence_impl.hpp"
#include "dave/transport/dave_netio_configurator.h"
#include "redevadi/common/dds_c_string.h"

using namespace redevadi::qos;

namespace {

// Turns the initializer macro into a value, so that it can be assigned to a member that already
// exists. The assignment releases nothing the member held before.
template <typename Seq>
Seq emptySequence()
{
    return Seq DDS_SEQUENCE_INITIALIZER;
}

// Null equals only null, so a null string and an empty one count as different.
bool stringsEqual(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return std::strcmp(left, right) == 0;
}

// The aliases of one entry: no NULL and no empty one.
bool aliasesConsistent(const char *function, const DDS_StringSeq &transports)
{
    auto *aliases = const_cast<DDS_StringSeq *>(&transports);
    const DDS_Long length = DDS_StringSeq_get_length(aliases);
    for (DDS_Long j = 0; j < length; ++j) {
        // The null test has to come first, because the next test reads the first character.
        // Checking stops at the first bad alias, and the log line shows "value[i]" literally,
        // without the index.
        const char *alias = *DDS_StringSeq_get_reference(aliases, j);
        if (alias == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                                "value[i].transports (null string)");
            return false;
        }
        if (alias[0] == '\0') {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                                "value[i].transports (empty string)");
            return false;
        }
    }
    return true;
}

// The locator list holds DAVE_LOCATOR_LIST_MAX locators whatever capacity a caller states.
int32_t boundedCapacity(DDS_Long capacity)
{
    // Keeps the limit inside the array: a capacity of -5 becomes 0, and one above
    // DAVE_LOCATOR_LIST_MAX becomes that maximum.
    return std::clamp<DDS_Long>(capacity, 0, DAVE_LOCATOR_LIST_MAX);
}

// The kind as the 32-bit word it is: a record filled by an application may hold any value, which
// the C++ enumeration type cannot represent.
DDS_Long kindOf(const DDS_TransportMulticastQosPolicy &policy)
{
    DDS_Long kind;
    // Reads the stored word without forming an enumeration value, so the kind must be as wide as
    // DDS_Long.
    std::memcpy(&kind, &policy.kind, sizeof(kind));
    return kind;
}

// NULL arguments of the locator resolutions: logged, DDS_RETCODE_BAD_PARAMETER.
bool argumentsMissing(const char *function, const void *self, const void *locators, const void *ports)
{
    // Picks the first missing argument in the order self, locators, ports, so one call logs one
    // name. The configurator and the worker are not examined here.
    const char *missing = self == nullptr ? "self" : locators == nullptr ? "locators" : ports == nullptr ? "ports" : nullptr;
    if (missing != nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, missing);
        return true;
    }
    return false;
}

// Used for unicast entries without a port of their own and for the default locators of user
// traffic. With the interoperable ports, domain 0 and participant 1 give 7400 + 2 * 1 + 11 = 7413.
int64_t userUnicastPort(const DDS_RtpsWellKnownPorts_t &ports, DDS_Long domain_id, DDS_Long participant_index)
{
    return DDS_RtpsWellKnownPorts_get_user_unicast_port(&ports, domain_id, participant_index);
}

}  // namespace

extern "C" {

// ---- Unicast settings ------------------------------------------------------------------------

DDS_Boolean DDS_TransportUnicastSettings_t_initialize(struct DDS_TransportUnicastSettings_t *self)
{
    // Overwrites the sequence without releasing it, so this must not run on a record that still
    // owns strings.
    self->transports = emptySequence<DDS_StringSeq>();
    // Port 0 means "derive it": the resolution then takes the user unicast port of the domain and
    // participant.
    self->receive_port = 0;
    return DDS_BOOLEAN_TRUE;
}

// Reports failure to the caller, unlike the multicast counterpart, which logs the same condition
// and still returns true.
DDS_Boolean DDS_TransportUnicastSettings_t_finalize(struct DDS_TransportUnicastSettings_t *self)
{
    if (!DDS_StringSeq_finalize(&self->transports)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The sequence is copied first because it is the step that can fail. After a failure receive_port
// still has its old value, although the transports may have been touched.
DDS_Boolean DDS_TransportUnicastSettings_t_copy(struct DDS_TransportUnicastSettings_t *self,
                                                const struct DDS_TransportUnicastSettings_t *from)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, "from");
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_StringSeq_copy(&self->transports, &from->transports) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_COPY_FAILURE_s, "transports");
        return DDS_BOOLEAN_FALSE;
    }
    self->receive_port = from->receive_port;
    return DDS_BOOLEAN_TRUE;
}

// Ports are compared before the transports, so the cheaper test decides first and the log names
// only the first difference. Two null pointers are equal; a single one is a difference.
DDS_Boolean DDS_TransportUnicastSettings_is_equalI(const struct DDS_TransportUnicastSettings_t *left,
                                                   const struct DDS_TransportUnicastSettings_t *right,
                                                   DDS_Boolean log)
{
    const char *const function = __func__;  // the lines name this operation, not the lambda
    auto differ = [&](const char *what) {
        if (log) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, what);
        }
        return DDS_BOOLEAN_FALSE;
    };
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return differ("default_unicast value");
    }
    if (left->receive_port != right->receive_port) {
        return differ("default_unicast value.receive_port");
    }
    if (!DDS_StringSeq_equals(&left->transports, &right->transports)) {
        return differ("default_unicast value.transports");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportUnicastSettings_t_equals(const struct DDS_TransportUnicastSettings_t *left,
                                                  const struct DDS_TransportUnicastSettings_t *right)
{
    return DDS_TransportUnicastSettings_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

// Writes the members without a surrounding tag, because the caller opens the "element" block. A
// null self writes nothing.
void DDS_TransportUnicastSettings_t_save(const struct DDS_TransportUnicastSettings_t *self,
                                         const struct DDS_TransportUnicastSettings_t *base,
                                         struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr) {
        return;
    }
    DDS_XMLHelper_save_string_seq("transports", &self->transports, base != nullptr ? &base->transports : nullptr,
                                  DDS_BOOLEAN_FALSE, context);
    DDS_XMLHelper_save_long("receive_port", self->receive_port, base != nullptr ? &base->receive_port : nullptr,
                            DDS_BOOLEAN_FALSE, context);
}

}  // extern "C"

// Generates the sequence operations from the three functions above. They are what lets the
// sequence handle elements that own a nested string sequence, so they have to stay in step with
// the members of the record.
DDS_SEQUENCE_DEFINE_RECORD(DDS_TransportUnicastSettingsSeq, DDS_TransportUnicastSettings_t,
                           DDS_TransportUnicastSettings_t_initialize, DDS_TransportUnicastSettings_t_copy,
                           DDS_TransportUnicastSettings_t_finalize)

extern "C" {

// Starts with an empty sequence, which the resolution reads as "use the default port and
// transports".
void DDS_TransportUnicastQosPolicy_initialize(struct DDS_TransportUnicastQosPolicy *self)
{
    self->value = emptySequence<DDS_TransportUnicastSettingsSeq>();
}

// Returns nothing, so a sequence that cannot be finalized is visible only in the log.
void DDS_TransportUnicastQosPolicy_finalize(struct DDS_TransportUnicastQosPolicy *self)
{
    if (!DDS_TransportUnicastSettingsSeq_finalize(&self->value)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

// Both pointers are tested together, and self is named when both are null. Returns self or null,
// so the result is also the status.
struct DDS_TransportUnicastQosPolicy *DDS_TransportUnicastQosPolicy_copy(
        struct DDS_TransportUnicastQosPolicy *self, const struct DDS_TransportUnicastQosPolicy *from)
{
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "from");
        return nullptr;
    }
    return DDS_TransportUnicastSettingsSeq_copy(&self->value, &from->value) != nullptr ? self : nullptr;
}

// Stops at the first bad entry. Port 0 is accepted because it asks for a derived port, a negative
// port is rejected, and no upper limit is applied here.
DDS_Boolean DDS_TransportUnicastQosPolicy_is_consistentI(const struct DDS_TransportUnicastQosPolicy *self)
{
    const char *const function = __func__;
    auto *value = const_cast<DDS_TransportUnicastSettingsSeq *>(&self->value);
    const DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(value);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportUnicastSettings_t *entry = DDS_TransportUnicastSettingsSeq_get_reference(value, i);
        if (!aliasesConsistent(function, entry->transports)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (entry->receive_port < 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                             "value[i].receive_port<0");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Entries are compared by position, so the same entries in another order count as different. Both
// policies must be valid pointers. The log flag is passed down, so the entry comparison names the
// member that differs.
DDS_Boolean DDS_TransportUnicastQosPolicy_is_equalI(const struct DDS_TransportUnicastQosPolicy *left,
                                                    const struct DDS_TransportUnicastQosPolicy *right,
                                                    DDS_Boolean log)
{
    auto *l = const_cast<DDS_TransportUnicastSettingsSeq *>(&left->value);
    auto *r = const_cast<DDS_TransportUnicastSettingsSeq *>(&right->value);
    const DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(l);
    // Equal lengths are needed before the loop, which uses one index for both sequences.
    if (length != DDS_TransportUnicastSettingsSeq_get_length(r)) {
        if (log) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, "sequence length");
        }
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!DDS_TransportUnicastSettings_is_equalI(DDS_TransportUnicastSettingsSeq_get_reference(l, i),
                                                    DDS_TransportUnicastSettingsSeq_get_reference(r, i), log)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportUnicastQosPolicy_equals(const struct DDS_TransportUnicastQosPolicy *left,
                                                 const struct DDS_TransportUnicastQosPolicy *right)
{
    return DDS_TransportUnicastQosPolicy_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

// The tag name comes from the caller, so one function can serve several unicast policies. The list
// is written as a whole or not at all.
void DDS_TransportUnicastQosPolicy_save(const char *name, const struct DDS_TransportUnicastQosPolicy *self,
                                        const struct DDS_TransportUnicastQosPolicy *base,
                                        struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_TransportUnicastQosPolicy_equals(self, base))) {
        return;
    }
    auto *value = const_cast<DDS_TransportUnicastSettingsSeq *>(&self->value);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_XMLHelper_save_tag("value", DDS_XML_TAG_OPEN_BLOCK, context);
    const DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(value);
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
        // The null base makes each element complete, even when an entry at the same position in
        // base is equal.
        DDS_TransportUnicastSettings_t_save(DDS_TransportUnicastSettingsSeq_get_reference(value, i), nullptr,
                                            context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag("value", DDS_XML_TAG_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Fills locators from the entries or, when there are none, from one default port. Too many
// locators is not an error: the list is cut at the limit, a warning is logged and the call
// succeeds. On other failures the list may already hold locators of earlier entries.
DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_default_locators(
        const struct DDS_TransportUnicastQosPolicy *self, struct DAVELocatorQosPolicy *locators, DDS_Long capacity,
        DDS_Long domain_id, DDS_Long participant_index, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, DDS_Boolean builtin,
        struct ZIZOWorker *worker)
{
    const char *const function = __func__;
    if (argumentsMissing(function, self, locators, ports)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A unicast port depends on the participant index, so an index that is still negative, such as
    // -1 for "not chosen", cannot be resolved.
    if (participant_index < 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_PRECONDITION_NOT_MET);
        return DDS_RETCODE_ERROR;
    }
    const int32_t limit = boundedCapacity(capacity);
    const char *enabled = enabled_aliases != nullptr ? enabled_aliases : "";
    // The configurator gets a pointer to this count and adds to it, so it must start at zero.
    locators->count = 0;
    auto *value = const_cast<DDS_TransportUnicastSettingsSeq *>(&self->value);
    const DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(value);
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = {};
    int excess = 0;

    // Only this branch looks at builtin. In domain 0 the interoperable ports give participant 1
    // port 7412 for builtin traffic and 7413 for user traffic. The alias buffer is still empty
    // here, as no entry has supplied transports.
    if (length == 0) {
        const int64_t port = builtin ? DDS_RtpsWellKnownPorts_get_metatraffic_unicast_port(ports, domain_id,
                                                                                          participant_index)
                                     : userUnicastPort(*ports, domain_id, participant_index);
        if (!VOXNetioConfigurator_populateUnicastLocators(configurator, &excess, &locators->count,
                                                          locators->locators, limit, aliases, port, enabled,
                                                          worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss, aliases,
                             enabled);
            return DDS_RETCODE_ERROR;
        }
        // The locators that did fit are kept, so this remains a success.
        if (excess) {
            DDSLog_warn(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss, static_cast<int>(limit), aliases,
                        enabled);
        }
        return DDS_RETCODE_OK;
    }

    // The per-entry resolution's lines carry its own name.
    constexpr const char *kPerEntry = "DDS_TransportUnicastQosPolicy_to_locators_without_default";
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportUnicastSettings_t *entry = DDS_TransportUnicastSettingsSeq_get_reference(value, i);
        // Each pass rewrites the alias buffer, so nothing is carried over from the previous entry.
        // An alias list that is too long ends the whole resolution.
        const DDS_ReturnCode_t joined = DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases,
                                                                                                 &entry->transports);
        if (joined != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(kPerEntry, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
            return joined;
        }
        // An explicit port is used as it stands. Entries with port 0 all get the same derived
        // port, and they differ only in their transports.
        const int64_t port = entry->receive_port != 0 ? entry->receive_port
                                                      : userUnicastPort(*ports, domain_id, participant_index);
        // Remembered so that the locators added by this entry can be told from those of earlier
        // ones.
        const int32_t before = locators->count;
        if (!VOXNetioConfigurator_populateUnicastLocators(configurator, &excess, &locators->count,
                                                          locators->locators, limit, aliases, port, enabled,
                                                          worker)) {
            DDSLog_exceptionFor(kPerEntry, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_UNICAST_TRANSPORT_LOCATORS_ss,
                                aliases, enabled);
            return DDS_RETCODE_ERROR;
        }
        // Once the list is full, later entries could add nothing, so they are not looked at. This
        // test must precede the next one: an entry that meets a full list adds no locator either
        // and would otherwise be reported as an error.
        if (excess) {
            DDSLog_warnFor(kPerEntry, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_EXCESS_UNICAST_TRANSPORT_LOCATORS_dss,
                           static_cast<int>(limit), aliases, enabled);
            return DDS_RETCODE_OK;
        }
        // Transports named by the user must produce at least one locator. An entry without
        // transports may add none and is passed over.
        if (locators->count == before && DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&entry->transports)) > 0) {
            DDSLog_exceptionFor(kPerEntry, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_NO_UNICAST_TRANSPORT_LOCATORS_ss,
                                aliases, enabled);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

// ---- Multicast settings ----------------------------------------------------------------------

DDS_Boolean DDS_TransportMulticastSettings_t_initialize(struct DDS_TransportMulticastSettings_t *self)
{
    // Suits fresh memory only, since earlier strings are not released. The null address stands for
    // one that was not given, and port 0 for one derived from the domain.
    self->transports = emptySequence<DDS_StringSeq>();
    self->receive_address = nullptr;
    self->receive_port = 0;
    return DDS_BOOLEAN_TRUE;
}

// A sequence that cannot be finalized is logged but does not stop the rest, so the address is
// still released and the call returns true.
DDS_Boolean DDS_TransportMulticastSettings_t_finalize(struct DDS_TransportMulticastSettings_t *self)
{
    if (!DDS_StringSeq_finalize(&self->transports)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
    DDS_String_free(self->receive_address);
    // Clearing the pointer keeps a later copy or finalize from touching the freed string.
    self->receive_address = nullptr;
    self->receive_port = 0;
    return DDS_BOOLEAN_TRUE;
}

// Makes a separate copy of the address, so the two records can be finalized independently. Both
// pointers must be valid. A failure part way leaves the members copied so far in place, with
// receive_port still unchanged.
DDS_Boolean DDS_TransportMulticastSettings_t_copy(struct DDS_TransportMulticastSettings_t *self,
                                                  const struct DDS_TransportMulticastSettings_t *from)
{
    if (DDS_StringSeq_copy(&self->transports, &from->transports) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Three cases: a missing source address releases the old one, an identical pointer is left
    // alone, and anything else is replaced. The pointer test matters when a record is copied onto
    // itself.
    if (from->receive_address == nullptr) {
        DDS_String_free(self->receive_address);
        self->receive_address = nullptr;
    } else if (self->receive_address != from->receive_address &&
               DDS_String_replace(&self->receive_address, from->receive_address) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    self->receive_port = from->receive_port;
    return DDS_BOOLEAN_TRUE;
}

// Compares the port, then the address, then the transports, and names the first difference when
// log is set. The address is compared as text, so two spellings of one address are different.
DDS_Boolean DDS_TransportMulticastSettings_is_equal(const struct DDS_TransportMulticastSettings_t *left,
                                                    const struct DDS_TransportMulticastSettings_t *right,
                                                    DDS_Boolean log)
{
    const char *const function = __func__;  // the lines name this operation, not the lambda
    auto differ = [&](const char *what) {
        if (log) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s, what);
        }
        return DDS_BOOLEAN_FALSE;
    };
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        return differ("multicast value");
    }
    if (left->receive_port != right->receive_port) {
        return differ("multicast value.receive_port");
    }
    if (!stringsEqual(left->receive_address, right->receive_address)) {
        return differ("multicast value.receive_address");
    }
    if (!DDS_StringSeq_equals(&left->transports, &right->transports)) {
        return differ("multicast value.transports");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportMulticastSettings_equals(const struct DDS_TransportMulticastSettings_t *left,
                                                  const struct DDS_TransportMulticastSettings_t *right)
{
    return DDS_TransportMulticastSettings_is_equal(left, right, DDS_BOOLEAN_FALSE);
}

}  // extern "C"

// As for unicast, the sequence relies on these functions for what an element owns, here the
// transports and the receive_address string.
DDS_SEQUENCE_DEFINE_RECORD(DDS_TransportMulticastSettingsSeq, DDS_TransportMulticastSettings_t,
                           DDS_TransportMulticastSettings_t_initialize, DDS_TransportMulticastSettings_t_copy,
                           DDS_TransportMulticastSettings_t_finalize)

extern "C" {

// Compares by position. The caller passes function so that the log line names its own operation.
// Only a length mismatch is logged; differing entries return false without a line.
DDS_Boolean DDS_TransportMulticastSettingsSeq_is_equalI(const struct DDS_TransportMulticastSettingsSeq *left,
                                                        const struct DDS_TransportMulticastSettingsSeq *right,
                                                        const char *function, DDS_Boolean log)
{
    auto *l = const_cast<DDS_TransportMulticastSettingsSeq *>(left);
    auto *r = const_cast<DDS_TransportMulticastSettingsSeq *>(right);
    const DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(l);
    if (length != DDS_TransportMulticastSettingsSeq_get_length(r)) {
        if (log) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_IMMUTABLE_POLICY_s,
                                "sequence length");
        }
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (!DDS_TransportMulticastSettings_equals(DDS_TransportMulticastSettingsSeq_get_reference(l, i),
                                                   DDS_TransportMulticastSettingsSeq_get_reference(r, i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Leaves the block out when it matches base. Otherwise the elements are written in full with a
// null base, because the saved list stands on its own.
void DDS_TransportMulticastSettingsSeq_save(const char *name, const struct DDS_TransportMulticastSettingsSeq *self,
                                            const struct DDS_TransportMulticastSettingsSeq *base,
                                            struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr &&
         DDS_TransportMulticastSettingsSeq_is_equalI(self, base, "DDS_TransportMulticastSettingsSeq_save",
                                                     DDS_BOOLEAN_FALSE))) {
        return;
    }
    auto *value = const_cast<DDS_TransportMulticastSettingsSeq *>(self);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    const DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(value);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportMulticastSettings_t *entry = DDS_TransportMulticastSettingsSeq_get_reference(value, i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_BLOCK, context);
        DDS_XMLHelper_save_string_seq("transports", &entry->transports, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_string("receive_address", entry->receive_address, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_long("receive_port", entry->receive_port, nullptr, DDS_BOOLEAN_FALSE, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_BLOCK, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Adds the locators of each entry in turn, up to the bounded capacity. No participant index is
// needed, as a multicast port depends on the domain alone. An empty sequence gives an empty list
// and succeeds.
DDS_ReturnCode_t DDS_TransportMulticastSettingsSeq_to_locators(
        const struct DDS_TransportMulticastSettingsSeq *self, struct DAVELocatorQosPolicy *locators,
        DDS_Long capacity, DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, DDS_Boolean caller_flag,
        struct ZIZOWorker *worker, const char *function)
{
    // function may be null, so this call needs its own fallback; the variable is only given its
    // default after it.
    if (argumentsMissing(function != nullptr ? function : "DDS_TransportMulticastSettingsSeq_to_locators", self,
                         locators, ports)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (function == nullptr) {
        function = "DDS_TransportMulticastSettingsSeq_to_locators";
    }
    const int32_t limit = boundedCapacity(capacity);
    const char *enabled = enabled_aliases != nullptr ? enabled_aliases : "";
    locators->count = 0;
    auto *value = const_cast<DDS_TransportMulticastSettingsSeq *>(self);
    const DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(value);
    // The third option passes caller_flag on as 0 or 1; the others are fixed for multicast
    // resolution.
    const VOXNetioLocatorOptions options = {1, 0, caller_flag ? 1 : 0, 0};
    char aliases[DDS_TRANSPORT_ALIAS_LIST_SIZE] = {};
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportMulticastSettings_t *entry = DDS_TransportMulticastSettingsSeq_get_reference(value, i);
        const DDS_ReturnCode_t joined = DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliases,
                                                                                                 &entry->transports);
        if (joined != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_ENABLED_TRANSPORT_ALIASES);
            return joined;
        }
        // A port in the entry wins. Otherwise the domain decides: with the interoperable ports,
        // domain 0 gives 7400 + 1 = 7401.
        const int64_t port = entry->receive_port != 0
                                     ? entry->receive_port
                                     : DDS_RtpsWellKnownPorts_get_user_multicast_port(ports, domain_id);
        // Replaces null by an empty string, because the address also goes into log lines as text.
        const char *address = entry->receive_address != nullptr ? entry->receive_address : "";
        const int32_t before = locators->count;
        int excess = 0;
        if (!VOXNetioConfigurator_populateLocatorsFromAddressString(configurator, &excess, &locators->count,
                                                                    locators->locators, limit, address, port,
                                                                    aliases, enabled, &options, worker)) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_MULTICAST_TRANSPORT_LOCATORS_sss,
                                address, aliases, enabled);
            return DDS_RETCODE_ERROR;
        }
        // A full list ends the loop with success, and the entries after this one are left out.
        if (excess) {
            DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_EXCESS_MULTICAST_TRANSPORT_LOCATORS_dsss, static_cast<int>(limit), address,
                           aliases, enabled);
            return DDS_RETCODE_OK;
        }
        // Named transports without a locator only warn here, and the loop goes on. The unicast
        // resolution treats the same case as an error.
        if (locators->count == before && DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&entry->transports)) > 0) {
            DDSLog_warnFor(function, DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_NO_MULTICAST_TRANSPORT_LOCATORS_sss,
                           address, aliases, enabled);
        }
    }
    return DDS_RETCODE_OK;
}

// The sequence and the kind are both set, since the consistency check and the resolution read the
// two together.
void DDS_TransportMulticastQosPolicy_initialize(struct DDS_TransportMulticastQosPolicy *self)
{
    self->value = emptySequence<DDS_TransportMulticastSettingsSeq>();
    self->kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
}

// The kind goes back to automatic even when the sequence could not be finalized.
void DDS_TransportMulticastQosPolicy_finalize(struct DDS_TransportMulticastQosPolicy *self)
{
    if (!DDS_TransportMulticastSettingsSeq_finalize(&self->value)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
    self->kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
}

struct DDS_TransportMulticastQosPolicy *DDS_TransportMulticastQosPolicy_copy(
        struct DDS_TransportMulticastQosPolicy *self, const struct DDS_TransportMulticastQosPolicy *from)
{
    if (self == nullptr || from == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "from");
        return nullptr;
    }
    // The sequence goes first because it can fail; the kind is then still the old one.
    if (DDS_TransportMulticastSettingsSeq_copy(&self->value, &from->value) == nullptr) {
        return nullptr;
    }
    // Copies the raw word, so a value outside the enumeration reaches the target unchanged and can
    // be rejected later.
    std::memcpy(&self->kind, &from->kind, sizeof(self->kind));
    return self;
}

// Takes a non-const policy because it may change it: an entry without an address receives an empty
// string. That can happen even when the result is false, for instance when the port of the same
// entry is negative.
DDS_Boolean DDS_TransportMulticastQosPolicy_is_consistentI(struct DDS_TransportMulticastQosPolicy *self)
{
    const char *const function = __func__;
    const DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(&self->value);
    // Unicast only and a list of multicast entries contradict each other. The resolution would
    // ignore the entries, so the mismatch is reported here.
    if (kindOf(*self) == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS && length > 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                         "kind ==  DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS but value has elements");
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_TransportMulticastSettings_t *entry = DDS_TransportMulticastSettingsSeq_get_reference(&self->value, i);
        if (!aliasesConsistent(function, entry->transports)) {
            return DDS_BOOLEAN_FALSE;
        }
        // The new string belongs to the entry and is released by
        // DDS_TransportMulticastSettings_t_finalize.
        if (entry->receive_address == nullptr) {
            // A missing address means the transports' own default; keep it a string from here on.
            entry->receive_address = DDS_String_dup("");
        }
        if (entry->receive_port < 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, DDS_LOG_INCONSISTENT_POLICY_s,
                             "value[i].receive_port<0");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// The kinds are compared first as raw words, so the sequences are walked only when the kinds
// agree. Both pointers must be valid.
DDS_Boolean DDS_TransportMulticastQosPolicy_is_equalI(const struct DDS_TransportMulticastQosPolicy *left,
                                                      const struct DDS_TransportMulticastQosPolicy *right)
{
    if (kindOf(*left) != kindOf(*right)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_TransportMulticastSettingsSeq_is_equalI(&left->value, &right->value,
                                                       "DDS_TransportMulticastQosPolicy_is_equalI", DDS_BOOLEAN_TRUE);
}

DDS_Boolean DDS_TransportMulticastQosPolicy_equals(const struct DDS_TransportMulticastQosPolicy *left,
                                                   const struct DDS_TransportMulticastQosPolicy *right)
{
    return DDS_TransportMulticastQosPolicy_is_equalI(left, right);
}

// Opens the block, then writes the entries and the kind, each against its part of base. The
// entries can be left out while the kind is written, and the other way round.
void DDS_TransportMulticastQosPolicy_save(const char *name, const struct DDS_TransportMulticastQosPolicy *self,
                                          const struct DDS_TransportMulticastQosPolicy *base,
                                          struct VOXXMLSaveContext *context)
{
    if (saveFailed(context) || self == nullptr ||
        (base != nullptr && DDS_TransportMulticastQosPolicy_equals(self, base))) {
        return;
    }
    static constexpr EnumText kKindTexts[] = {
        {DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS, "AUTOMATIC_TRANSPORT_MULTICAST_QOS"},
        {DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS, "DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS"},
    };
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_BLOCK, context);
    DDS_TransportMulticastSettingsSeq_save("value", &self->value, base != nullptr ? &base->value : nullptr, context);
    const DDS_Long kind = kindOf(*self);
    // saveEnum takes a pointer to a plain word, so the base kind needs a variable of its own. The
    // 0 is not used, as a null pointer is passed when base is null.
    const DDS_Long baseKind = base != nullptr ? kindOf(*base) : 0;
    // A kind that cannot be saved ends the function before the closing tag, so the block stays
    // open.
    if (!saveEnum("DDS_TransportMulticastQosPolicy_save", name, "kind", kKindTexts, kind,
                  base != nullptr ? &baseKind : nullptr, context)) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_BLOCK, context);
}

// Handles the kind and leaves the entries to the sequence function, passing its own name so that
// the log lines show this operation.
DDS_ReturnCode_t DDS_TransportMulticastQosPolicy_to_locators(const struct DDS_TransportMulticastQosPolicy *self,
                                                             struct DAVELocatorQosPolicy *locators,
                                                             DDS_Long capacity, DDS_Long domain_id,
                                                             const struct DDS_RtpsWellKnownPorts_t *ports,
                                                             const char *enabled_aliases,
                                                             struct VOXNetioConfigurator *configurator,
                                                             struct ZIZOWorker *worker)
{
    if (argumentsMissing("DDS_TransportMulticastQosPolicy_to_locators", self, locators, ports)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (kindOf(*self) == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS) {
        // -1 marks multicast as switched off, as opposed to 0 for a list that came out empty. Code
        // that reads the count must test for it before using it as a length.
        locators->count = -1;
        return DDS_RETCODE_OK;
    }
    return DDS_TransportMulticastSettingsSeq_to_locators(&self->value, locators, capacity, domain_id, ports,
                                                         enabled_aliases, configurator, DDS_BOOLEAN_TRUE, worker,
                                                         "DDS_TransportMulticastQosPolicy_to_locators");
}

}  // extern "C"
