/* Discovery plug-ins of the application (redevadi/plugins/kova_discovery_support.h): their
 * registration with the participant's discovery plug-in manager, the listener tables that turn
 * the core's records into builtin-topic data for the plug-ins' slots, and the support operations
 * that turn the plug-ins' data back into core records and hand them to the manager. */
#include "redevadi/plugins/kova_discovery_support.h"

#include "dave/discovery/dave_discovery_plugin.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "builtin/dds_c_builtin_topic_transform.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "plugins/kova_discovery_support_impl.h"
#include "redevadi/builtin/dds_c_builtin_topic_reverse.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_KOVA_DISCOVERY;

/* The listener data a registration hands the core: where the plug-in pointer is kept. It lives
 * as long as the registration (the core deletes it with the participant's manager). */
struct PluginSlot {
    // Address of the application's plug-in object, stored untyped so that one slot type serves
    // both plug-in kinds. The object itself is not copied, so it has to stay alive for as long as
    // the registration does.
    void *plugin;
};

// Deleter that registration installs for the listener data. It casts back to PluginSlot first
// because deleting through a void pointer is undefined, and it frees the slot alone: the plug-in
// it points to belongs to the application.
void deleteSlot(void *slot) { delete static_cast<PluginSlot *>(slot); }

// Turns listener data back into the typed plug-in pointer, or null when there is no slot. The cast
// from void is unchecked and rests on the pairing made at registration: the participant listener
// table goes with a ParticipantPlugin slot and the endpoint table with an EndpointPlugin slot.
// Callers still have to test the result for null.
template <typename Plugin>
Plugin *pluginOf(void *listenerData)
{
    return listenerData != nullptr ? static_cast<Plugin *>(static_cast<PluginSlot *>(listenerData)->plugin) : nullptr;
}

using ParticipantPlugin = KOVA_Discovery_ParticipantPlugin;
using EndpointPlugin = KOVA_Discovery_EndpointPlugin;

// Fills a builtin-topic key from a core GUID. The key is value-initialised first, so a null GUID
// gives a defined key instead of stack garbage, and a slot still receives a valid pointer.
void keyOf(DDS_BuiltinTopicKey_t *key, const DAVEGuid *guid)
{
    *key = DDS_BuiltinTopicKey_t{};
    if (guid != nullptr) {
        DDS_BuiltinTopicKey_from_mig_rtps_guidI(key, guid);
    }
}

/* The builtin-topic record of a core record, made for one call and released after it. */
bool convert(DDS_ParticipantBuiltinTopicData *data, const DISCBuiltinTopicParticipantData *record)
{
    return DDS_ParticipantBuiltinTopicDataTransform(data, record, nullptr) != VOX_FALSE;
}
// The convert overloads let withData name a single function. The pair of sample and record types
// chooses the transform, so a new record kind needs an overload here as well as one of
// withAnyData.
bool convert(DDS_PublicationBuiltinTopicData *data, const DISCBuiltinTopicPublicationData *record)
{
    return DDS_PublicationBuiltinTopicDataTransform(data, record, nullptr) != VOX_FALSE;
}
bool convert(DDS_SubscriptionBuiltinTopicData *data, const DISCBuiltinTopicSubscriptionData *record)
{
    return DDS_SubscriptionBuiltinTopicDataTransform(data, record, nullptr) != VOX_FALSE;
}

// Runs call with a builtin-topic sample built from the record. The result tells only whether the
// sample could be built; whatever call itself returns is dropped. The sample lives on this stack
// frame, so call must not keep the pointer, nor pointers into buffers that finalize releases.
template <typename Sample, typename Record, typename Call>
bool withData(const Record *record, DDS_Boolean (*initialize)(Sample *), void (*finalize)(Sample *), Call call)
{
    Sample data;
    // A sample that failed to initialise is not finalised and call is not made.
    if (!initialize(&data)) {
        return false;
    }
    const bool converted = convert(&data, record);
    // When conversion fails the callback is skipped, but control still reaches finalize below,
    // because a failed transform may already have filled part of the initialised sample.
    if (converted) {
        call(&data);
    }
    finalize(&data);
    return converted;
}

// Binds the participant type's initialise and finalise functions to withData. Sample is deduced
// from those two function pointers, so they must both be for the same type, or deduction fails at
// compile time.
template <typename Call>
bool withParticipantData(const DISCBuiltinTopicParticipantData *record, Call call)
{
    return withData(record, &DDS_ParticipantBuiltinTopicData_initialize, &DDS_ParticipantBuiltinTopicData_finalize, call);
}
template <typename Call>
bool withPublicationData(const DISCBuiltinTopicPublicationData *record, Call call)
{
    return withData(record, &DDS_PublicationBuiltinTopicData_initialize, &DDS_PublicationBuiltinTopicData_finalize, call);
}
template <typename Call>
bool withSubscriptionData(const DISCBuiltinTopicSubscriptionData *record, Call call)
{
    return withData(record, &DDS_SubscriptionBuiltinTopicData_initialize,
                    &DDS_SubscriptionBuiltinTopicData_finalize, call);
}
// These overloads pick the wrapper by record type, which is what lets forwardData be written once
// for participants, writers and readers.
bool withAnyData(const DISCBuiltinTopicParticipantData *record, auto call) { return withParticipantData(record, call); }
bool withAnyData(const DISCBuiltinTopicPublicationData *record, auto call) { return withPublicationData(record, call); }
bool withAnyData(const DISCBuiltinTopicSubscriptionData *record, auto call) { return withSubscriptionData(record, call); }

/* A listener slot of the application's plug-in, called when the plug-in fills it: with the
 * builtin-topic key of a GUID, or with the builtin-topic record of a core record. */
template <typename Plugin, typename Slot, typename... Extra>
void forwardKey(void *listenerData, Slot Plugin::*slot, void *coreValue, const DAVEGuid *guid, Extra... extra)
{
    Plugin *plugin = pluginOf<Plugin>(listenerData);
    if (plugin != nullptr && plugin->*slot != nullptr) {
        // The key is local to this call, so a slot that needs it later has to copy the key, not
        // its address.
        DDS_BuiltinTopicKey_t key;
        keyOf(&key, guid);
        (plugin->*slot)(plugin, coreValue, &key, extra...);
    }
}

// Data counterpart of forwardKey. The empty-slot test comes before the conversion, so a callback
// the application did not fill costs no sample. If the conversion fails the slot is not called and
// the failure is not reported, since the result of withAnyData is ignored here.
template <typename Plugin, typename Slot, typename Record>
void forwardData(void *listenerData, Slot Plugin::*slot, void *coreValue, const Record *record)
{
    Plugin *plugin = pluginOf<Plugin>(listenerData);
    if (plugin != nullptr && plugin->*slot != nullptr) {
        // The lambda is generic because the sample type depends on the record type. Capturing by
        // reference is sound since withData runs the lambda before it returns.
        withAnyData(record, [&](const auto *data) { (plugin->*slot)(plugin, coreValue, data); });
    }
}

// Shared by both listener tables. The endpoint flag must match the table that calls it, because it
// decides which plug-in type the untyped slot is cast to. The plug-in's own comparison wins if it
// has one; otherwise the bytes decide.
int32_t compareCookies(void *listenerData, const DISCCookie_t *left, const DISCCookie_t *right, bool endpoint)
{
    // The casts below view a core cookie as the public type, and cookieOf copies by the core
    // type's size. Both need equal sizes, so a size change on either side stops the build here.
    static_assert(sizeof(DISCCookie_t) == sizeof(KOVA_Discovery_Cookie_t), "cookie layouts agree");
    const auto *l = reinterpret_cast<const KOVA_Discovery_Cookie_t *>(left);
    const auto *r = reinterpret_cast<const KOVA_Discovery_Cookie_t *>(right);
    if (endpoint) {
        EndpointPlugin *plugin = pluginOf<EndpointPlugin>(listenerData);
        if (plugin != nullptr && plugin->compare_cookies != nullptr) {
            // compare_cookies takes the plug-in as its last argument, whereas the other slots
            // called in this code take it first.
            return plugin->compare_cookies(l, r, plugin);
        }
    } else {
        ParticipantPlugin *plugin = pluginOf<ParticipantPlugin>(listenerData);
        if (plugin != nullptr && plugin->compare_cookies != nullptr) {
            return plugin->compare_cookies(l, r, plugin);
        }
    }
    // The fallback tells only equal from different. A memcmp result of -5 and one of 7 both become
    // 1, so this value cannot be used to sort cookies.
    return std::memcmp(l, r, sizeof(*l)) == 0 ? 0 : 1;
}

}  // namespace

extern "C" {

/* ---- Participant listener ----------------------------------------------------------------------- */

int32_t DDS_Discovery_ParticipantDiscoveryListener_forward_compareCookies(void *listenerData, const DISCCookie_t *left,
                                                                          const DISCCookie_t *right)
{
    return compareCookies(listenerData, left, right, false);
}

// The two untyped pointers pass straight to the slot and its result goes back unchanged. With no
// plug-in or no slot the answer is 0 and neither pointer is touched.
int32_t DDS_Discovery_ParticipantDiscoveryListener_forward_getPluginInformation(DISCParticipantDiscoveryPlugin *,
                                                                                void *first, void *second,
                                                                                void *listenerData)
{
    ParticipantPlugin *plugin = pluginOf<ParticipantPlugin>(listenerData);
    return plugin != nullptr && plugin->get_plugin_information != nullptr
                   ? plugin->get_plugin_information(plugin, first, second)
                   : 0;
}

// The core's plug-in handle and worker are left unnamed and do not reach the slot. A plug-in that
// needs the handle later has to keep the one it gets in on_plugin_registered.
void DDS_Discovery_ParticipantDiscoveryListener_forward_onAfterLocalParticipantEnabledCallback(
        DISCParticipantDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicParticipantData *record,
        void *listenerData, ZIZOWorker *)
{
    forwardData(listenerData, &ParticipantPlugin::on_after_local_participant_enabled, coreValue, record);
}

// The source information the core supplies is not passed on, so the slot sees the participant's
// data but not where the announcement came from.
void DDS_Discovery_ParticipantDiscoveryListener_forward_onAfterRemoteParticipantEnabledCallback(
        DISCParticipantDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicParticipantData *record,
        const DISCSourceInfo *, void *listenerData, ZIZOWorker *)
{
    forwardData(listenerData, &ParticipantPlugin::on_after_remote_participant_enabled, coreValue, record);
}

// Here the listener data comes before the source information, the reverse of the remote-enabled
// callback above. The parameter order has to follow the core's function type for this table entry,
// so check it before copying one forwarder into another.
void DDS_Discovery_ParticipantDiscoveryListener_forward_onAfterLocalParticipantChangedCallback(
        DISCParticipantDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicParticipantData *record,
        void *listenerData, const DISCSourceInfo *, ZIZOWorker *)
{
    forwardData(listenerData, &ParticipantPlugin::on_after_local_participant_changed, coreValue, record);
}

// Only the GUID is available at this point, so the slot gets a key rather than a full record.
void DDS_Discovery_ParticipantDiscoveryListener_forward_onBeforeRemoteParticipantIgnoredCallback(
        DISCParticipantDiscoveryPlugin *, void *coreValue, const DAVEGuid *guid, void *listenerData)
{
    forwardKey(listenerData, &ParticipantPlugin::on_before_remote_participant_ignored, coreValue, guid);
}

void DDS_Discovery_ParticipantDiscoveryListener_forward_onBeforeLocalParticipantDeletedCallback(
        DISCParticipantDiscoveryPlugin *, void *coreValue, const DAVEGuid *guid, void *listenerData)
{
    forwardKey(listenerData, &ParticipantPlugin::on_before_local_participant_deleted, coreValue, guid);
}

/* ---- Endpoint listener -------------------------------------------------------------------------- */

int32_t DDS_Discovery_EndpointDiscoveryListener_forward_compareCookies(void *listenerData, const DISCCookie_t *left,
                                                                       const DISCCookie_t *right)
{
    return compareCookies(listenerData, left, right, true);
}

// Same fallback as the participant version, with the slot data read as an EndpointPlugin: 0 when
// the plug-in or its slot is missing.
int32_t DDS_Discovery_EndpointDiscoveryListener_forward_getPluginInformation(DISCEndpointDiscoveryPlugin *,
                                                                             void *first, void *second,
                                                                             void *listenerData)
{
    EndpointPlugin *plugin = pluginOf<EndpointPlugin>(listenerData);
    return plugin != nullptr && plugin->get_plugin_information != nullptr
                   ? plugin->get_plugin_information(plugin, first, second)
                   : 0;
}

// Both plug-in kinds have a slot of this name. This one fills the endpoint table, so the member
// pointer must come from EndpointPlugin for pluginOf to cast to the right type.
void DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalParticipantEnabledCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicParticipantData *record,
        void *listenerData, ZIZOWorker *)
{
    forwardData(listenerData, &EndpointPlugin::on_after_local_participant_enabled, coreValue, record);
}

void DDS_Discovery_EndpointDiscoveryListener_forward_onBeforeLocalParticipantDeletedCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DAVEGuid *guid, void *listenerData)
{
    forwardKey(listenerData, &EndpointPlugin::on_before_local_participant_deleted, coreValue, guid);
}

// The one data callback here that returns a status to the core, so it does not go through
// forwardData, which drops the conversion result. VOX_FALSE means the participant sample could not
// be initialised or converted, and the slot was then not called.
VOXBoolean DDS_Discovery_EndpointDiscoveryListener_forward_onAfterRemoteParticipantEnabledCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicParticipantData *record,
        const DISCSourceInfo *, void *listenerData, ZIZOWorker *)
{
    EndpointPlugin *plugin = pluginOf<EndpointPlugin>(listenerData);
    // Having nobody to tell counts as success. Returning VOX_FALSE here would make a plug-in that
    // merely leaves this slot empty look like a failed conversion.
    if (plugin == nullptr || plugin->on_after_remote_participant_enabled == nullptr) {
        return VOX_TRUE;
    }
    // The result reflects the conversion alone; the slot has no way to refuse the participant
    // through it.
    return withParticipantData(record,
                               [&](const DDS_ParticipantBuiltinTopicData *data) {
                                   plugin->on_after_remote_participant_enabled(plugin, coreValue, data);
                               })
                   ? VOX_TRUE
                   : VOX_FALSE;
}

// The two numbers are passed on untouched after the key, so their order must stay the same here
// and in the slot's signature. Both are uint32_t, and the compiler would not notice if they were
// swapped.
void DDS_Discovery_EndpointDiscoveryListener_forward_onBeforeRemoteParticipantUnregisteredCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DAVEGuid *guid, uint32_t first, uint32_t second,
        const DISCSourceInfo *, void *listenerData)
{
    forwardKey(listenerData, &EndpointPlugin::on_before_remote_participant_unregistered, coreValue, guid, first, second);
}

// Carries one extra value where the unregistered callback carries two, so this slot is called with
// four arguments: plug-in, core value, key and expired.
void DDS_Discovery_EndpointDiscoveryListener_forward_onBeforeRemoteParticipantDeletedCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DAVEGuid *guid, uint32_t expired, const DISCSourceInfo *,
        void *listenerData)
{
    forwardKey(listenerData, &EndpointPlugin::on_before_remote_participant_deleted, coreValue, guid, expired);
}

// The publication record selects the writer conversion through withAnyData. Source information and
// worker stop here, as in the other data forwarders.
void DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalWriterEnabledCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicPublicationData *record,
        const DISCSourceInfo *, void *listenerData, ZIZOWorker *)
{
    forwardData(listenerData, &EndpointPlugin::on_after_local_writer_enabled, coreValue, record);
}

void DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalWriterChangedCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicPublicationData *record,
        const DISCSourceInfo *, void *listenerData, ZIZOWorker *)
{
    forwardData(listenerData, &EndpointPlugin::on_after_local_writer_changed, coreValue, record);
}

// A deleted writer is reported by key alone. A plug-in that needs more about it, such as its
// topic, must have stored that under the key when the enabled or changed slot ran.
void DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalWriterDeletedCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DAVEGuid *guid, const DISCSourceInfo *,
        void *listenerData)
{
    forwardKey(listenerData, &EndpointPlugin::on_after_local_writer_deleted, coreValue, guid);
}

// Reader counterpart of the writer callbacks: the subscription record type leads to the
// subscription transform and sample, and the rest of the path is shared.
void DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalReaderEnabledCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicSubscriptionData *record,
        const DISCSourceInfo *, void *listenerData, ZIZOWorker *)
{
    forwardData(listenerData, &EndpointPlugin::on_after_local_reader_enabled, coreValue, record);
}

void DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalReaderChangedCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DISCBuiltinTopicSubscriptionData *record,
        const DISCSourceInfo *, void *listenerData, ZIZOWorker *)
{
    forwardData(listenerData, &EndpointPlugin::on_after_local_reader_changed, coreValue, record);
}

void DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalReaderDeletedCallback(
        DISCEndpointDiscoveryPlugin *, void *coreValue, const DAVEGuid *guid, const DISCSourceInfo *,
        void *listenerData)
{
    forwardKey(listenerData, &EndpointPlugin::on_after_local_reader_deleted, coreValue, guid);
}

// The entries are positional, so each function has to sit at the place of its member in the core's
// struct. The null entries at positions 5, 7, 9, 11 and 12 hold the places of callbacks that have
// no forwarder here; dropping one would shift every entry after it.
const struct DISCParticipantDiscoveryListener DDS_Discovery_ParticipantDiscovery_LISTENER = {
        DDS_Discovery_ParticipantDiscoveryListener_forward_compareCookies,
        DDS_Discovery_ParticipantDiscoveryListener_forward_getPluginInformation,
        DDS_Discovery_ParticipantDiscoveryListener_forward_onAfterLocalParticipantEnabledCallback,
        DDS_Discovery_ParticipantDiscoveryListener_forward_onAfterRemoteParticipantEnabledCallback,
        nullptr,
        DDS_Discovery_ParticipantDiscoveryListener_forward_onAfterLocalParticipantChangedCallback,
        nullptr,
        DDS_Discovery_ParticipantDiscoveryListener_forward_onBeforeRemoteParticipantIgnoredCallback,
        nullptr,
        DDS_Discovery_ParticipantDiscoveryListener_forward_onBeforeLocalParticipantDeletedCallback,
        nullptr,
        nullptr,
};

// Also positional. Several neighbouring entries have the same function type, for example writer
// enabled and writer changed, so swapping them would compile and silently deliver events to the
// wrong slots.
const struct DISCEndpointDiscoveryListener DDS_Discovery_EndpointDiscovery_LISTENER = {
        DDS_Discovery_EndpointDiscoveryListener_forward_compareCookies,
        DDS_Discovery_EndpointDiscoveryListener_forward_getPluginInformation,
        DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalParticipantEnabledCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onBeforeLocalParticipantDeletedCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onAfterRemoteParticipantEnabledCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onBeforeRemoteParticipantUnregisteredCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onBeforeRemoteParticipantDeletedCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalWriterEnabledCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalWriterChangedCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalWriterDeletedCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalReaderEnabledCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalReaderChangedCallback,
        DDS_Discovery_EndpointDiscoveryListener_forward_onAfterLocalReaderDeletedCallback,
};

// Accepts a null participant and returns null for it, so callers can test a single pointer for
// both a missing participant and a missing manager.
DISCPluginManager *DDS_DomainParticipant_get_discovery_plugin_managerI(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    return DAVEParticipant_getDiscoveryPluginManager(DDS_DomainParticipant_get_presentation_participantI(self));
}

}  // extern "C"

namespace {

/* ---- Registration ------------------------------------------------------------------------------- */

template <typename Plugin, typename Register, typename SetUp>
DDS_ReturnCode_t registerPlugin(const char *function, DDS_DomainParticipant *participant, Plugin *plugin,
                                Register registerWith, SetUp setUp)
{
    if (participant == nullptr || plugin == nullptr) {
        // The participant is tested first in the message as well, so when both arguments are null
        // the log names the participant.
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                            participant == nullptr ? "disabled_participant must be non-NULL"
                                                : "discovery_plugin must be non-NULL");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DISCPluginManager *manager = DDS_DomainParticipant_get_discovery_plugin_managerI(participant);
    // The nothrow form turns a failed allocation into a return code, as no exception should cross
    // the C interface that calls this.
    auto *slot = new (std::nothrow) PluginSlot{plugin};
    if (manager == nullptr || slot == nullptr) {
        // Either pointer may be the null one. If only the manager is missing the slot has to be
        // freed here; if the slot is null the delete does nothing.
        delete slot;
        return DDS_RETCODE_ERROR;
    }
    auto *handle = registerWith(manager, slot, DDS_DomainParticipant_get_workerI(participant));
    if (handle == nullptr) {
        // Registration failed, so no handle exists to carry the deleter and the slot still belongs
        // to this function.
        delete slot;
        return DDS_RETCODE_ERROR;
    }
    // From here the deleter owns the slot, so no later path may delete it. This has to precede
    // on_plugin_registered: the support operations find their worker through the factory stored as
    // the handle's user data, and a plug-in that calls one from inside that callback would
    // otherwise fail for lack of a factory.
    setUp(handle, DDS_DomainParticipant_get_participant_factoryI(participant));
    if (plugin->on_plugin_registered != nullptr) {
        // Last step, and the point where the plug-in learns the handle it must pass to the support
        // operations. The slot's return value, if it had one, would not change the result:
        // registration has already succeeded.
        plugin->on_plugin_registered(plugin, handle);
    }
    return DDS_RETCODE_OK;
}

/* ---- Support operations ------------------------------------------------------------------------- */

/* The thread's worker through the factory the plug-in handle keeps; NULL (logged) without one. */
ZIZOWorker *workerOf(const char *function, void *factory)
{
    if (factory == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    // The worker is asked for at each operation and not stored with the handle, because it belongs
    // to the calling thread and a plug-in may call from threads of its own.
    ZIZOWorker *worker = DDS_DomainParticipantFactory_get_workerI(static_cast<DDS_DomainParticipantFactory *>(factory));
    if (worker == nullptr) {
        DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_GET_FAILURE_s, "worker");
    }
    return worker;
}

// The handle overloads fetch the factory from the user data that registration stored. They and the
// void overload share a name: a typed handle matches its own overload exactly, and the user data
// then resolves to the one that does the work.
ZIZOWorker *workerOf(const char *function, KOVA_Discovery_ParticipantPluginHandle handle)
{
    return workerOf(function, DISCParticipantDiscoveryPlugin_getUserData(handle));
}

ZIZOWorker *workerOf(const char *function, KOVA_Discovery_EndpointPluginHandle handle)
{
    return workerOf(function, DISCEndpointDiscoveryPlugin_getUserData(handle));
}

/* The NULL checks of an operation, in order: the first failing one is logged. */
bool checked(const char *function, std::initializer_list<std::pair<const void *, const char *>> checks)
{
    // Checking stops at the first null value, so one call logs at most one message. The order of
    // the pairs decides which message appears when several arguments are null.
    for (const auto &[value, message] : checks) {
        if (value == nullptr) {
            DDSLog_exceptionFor(function, kSubmodule, DDS_LOG_BAD_PARAMETER_s, message);
            return false;
        }
    }
    return true;
}

// Converts the optional source. A null source gives a value-initialised structure, so the
// operations can always pass the core a valid address and callers may leave the source out.
DISCSourceInfo sourceOf(const KOVA_Discovery_SourceInfo *source)
{
    DISCSourceInfo out{};
    if (source != nullptr) {
        DDS_BuiltinTopicKey_to_mig_rtps_guidI(&source->key, &out.guid);
        DDS_Time_to_ntp_time(&source->timestamp, &out.timestamp);
    }
    return out;
}

// Needs a non-null key, unlike sourceOf; onKey checks the key before it calls this.
DAVEGuid guidOf(const DDS_BuiltinTopicKey_t *key)
{
    DAVEGuid guid{};
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(key, &guid);
    return guid;
}

// Narrows the core's yes or no to a return code. The reason that the core may write is not looked
// at here, so refusals of different kinds all come out as DDS_RETCODE_ERROR.
DDS_ReturnCode_t resultOf(VOXBoolean done) { return done ? DDS_RETCODE_OK : DDS_RETCODE_ERROR; }

// Copies the caller's cookie into the core's type byte by byte, which avoids reading it through a
// pointer of an unrelated type. The sizes are known to match from the assertion in compareCookies.
// The value must be non-null, which the callers check first.
DISCCookie_t cookieOf(const KOVA_Discovery_Cookie_t *value)
{
    DISCCookie_t copy;
    std::memcpy(&copy, value, sizeof(copy));
    return copy;
}

// Shared body of the operations that name one remote entity by key. It checks the arguments,
// converts key and source, finds the worker and calls the core function op. Null arguments give
// DDS_RETCODE_BAD_PARAMETER; a missing worker or a refusal by the core gives DDS_RETCODE_ERROR.
template <typename Handle, typename Op>
DDS_ReturnCode_t onKey(const char *function, Handle handle, const DDS_BuiltinTopicKey_t *key, const KOVA_Discovery_SourceInfo *source,
                       const char *keyMessage, Op op)
{
    if (!checked(function, {{handle, "plugin_handle must be non-NULL"}, {key, keyMessage}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DAVEGuid guid = guidOf(key);
    const DISCSourceInfo converted = sourceOf(source);
    ZIZOWorker *worker = workerOf(function, handle);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The core function requires somewhere to write its reason; the value is discarded after the
    // call.
    int32_t reason = 0;
    return resultOf(op(handle, &reason, &guid, &converted, worker));
}

// Same sequence as onKey, but for all the entities tied to a cookie. The cookie handle is passed
// to the core as it is, with no conversion, so it must be one obtained from assert_cookie on a
// plug-in handle.
template <typename Handle, typename Op>
DDS_ReturnCode_t onCookie(const char *function, Handle handle, KOVA_Discovery_CookieHandle cookie, const KOVA_Discovery_SourceInfo *source,
                          const char *handleMessage, Op op)
{
    if (!checked(function, {{handle, handleMessage}, {cookie, "cookie_handle must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DISCSourceInfo converted = sourceOf(source);
    ZIZOWorker *worker = workerOf(function, handle);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    int32_t reason = 0;
    return resultOf(op(handle, &reason, cookie, &converted, worker));
}

// Registers a cookie value with the core and lets the caller receive a handle for it. The cookie
// argument is the address of the caller's handle and goes directly to op; this function never
// writes to it, so after a failed check or a missing worker the caller's variable is unchanged.
template <typename Handle, typename Op>
DDS_ReturnCode_t assertCookie(const char *function, Handle handle, KOVA_Discovery_CookieHandle *cookie, const KOVA_Discovery_Cookie_t *value,
                              Op op)
{
    if (!checked(function, {{handle, "plugin_handle must be non-NULL"},
                  {cookie, "cookie_handle must be non-NULL"},
                  {value, "cookie_value must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DISCCookie_t copy = cookieOf(value);
    ZIZOWorker *worker = workerOf(function, handle);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    int32_t reason = 0;
    // The core is given the address of the local copy, which is valid only during this call.
    return resultOf(op(handle, &reason, cookie, &copy, worker));
}

// Removes a cookie through its handle. There is no source to convert here, which is why this is
// separate from onCookie: op takes one argument fewer.
template <typename Handle, typename Op>
DDS_ReturnCode_t removeCookie(const char *function, Handle handle, KOVA_Discovery_CookieHandle cookie, const char *handleMessage, Op op)
{
    if (!checked(function, {{handle, handleMessage}, {cookie, "cookie_handle must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    ZIZOWorker *worker = workerOf(function, handle);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    int32_t reason = 0;
    return resultOf(op(handle, &reason, cookie, worker));
}

// For callers that kept the cookie's value but not its handle. The value is copied into the core's
// type as in assertCookie, and the core does the lookup.
template <typename Handle, typename Op>
DDS_ReturnCode_t removeCookieByValue(const char *function, Handle handle, const KOVA_Discovery_Cookie_t *value, Op op)
{
    if (!checked(function, {{handle, "plugin_handle must be non-NULL"}, {value, "cookie_value must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DISCCookie_t copy = cookieOf(value);
    ZIZOWorker *worker = workerOf(function, handle);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    int32_t reason = 0;
    return resultOf(op(handle, &reason, &copy, worker));
}

/* A remote writer or reader that the application's plug-in asserts: its builtin-topic record
 * turned into the core's record, handed to the core's endpoint discovery, and released. */
template <typename Record, typename Sample, typename Initialize, typename Reverse, typename Assert, typename Free,
          typename Finalize>
DDS_ReturnCode_t assertRemoteEndpoint(const char *function, KOVA_Discovery_EndpointPluginHandle plugin_handle, const Sample *sample,
                                      const KOVA_Discovery_SourceInfo *source, KOVA_Discovery_CookieHandle cookie_handle,
                                      const char *what, Initialize initialize, Reverse reverse, Assert assertRemote,
                                      Free freeBuffers, Finalize finalize)
{
    const DISCSourceInfo converted = sourceOf(source);
    Record record;
    // Nothing has been set up if this fails, so the early return skips the cleanup below. After
    // this point every path must go through freeBuffers and finalize.
    if (!initialize(&record, VOX_TRUE)) {
        DDSLog_exceptionTemplateFor(function, kSubmodule, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s\n", what);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    ZIZOWorker *worker = workerOf(function, plugin_handle);
    int32_t reason = 0;
    // The order matters: the conversion runs only with a worker at hand, and the core sees the
    // record only if the whole conversion succeeded. A failure at any of the three steps leaves
    // result at DDS_RETCODE_ERROR.
    if (worker != nullptr && reverse(sample, &record) &&
        assertRemote(plugin_handle, &reason, &record, &converted, cookie_handle, worker)) {
        result = DDS_RETCODE_OK;
    }
    // Runs on success and on failure alike, including when the reverse transform was never
    // reached. Buffers the transform allocated are released while the record still points to them,
    // and only then is the record itself finalised.
    freeBuffers(&record);
    finalize(&record, VOX_TRUE);
    return result;
}

}  // namespace

extern "C" {

// Supplies the participant-specific core calls to registerPlugin. This is where the participant
// listener table is tied to a ParticipantPlugin slot, the pairing that pluginOf depends on.
DDS_ReturnCode_t KOVA_Discovery_Support_register_participant_plugin(DDS_DomainParticipant *disabled_participant,
                                                                    KOVA_Discovery_ParticipantPlugin *discovery_plugin)
{
    return registerPlugin(
            __func__, disabled_participant, discovery_plugin,
            [](DISCPluginManager *manager, PluginSlot *slot, ZIZOWorker *worker) {
                return DISCPluginManager_registerParticipantDiscoveryPlugin(
                        manager, &DDS_Discovery_ParticipantDiscovery_LISTENER, slot, worker);
            },
            [](DISCParticipantDiscoveryPlugin *handle, DDS_DomainParticipantFactory *factory) {
                // The deleter and the user data are both set on the new handle: the first frees
                // the slot with the registration, the second gives later operations their route to
                // a worker.
                DISCParticipantDiscoveryPlugin_setListenerDataDeleter(handle, deleteSlot);
                DISCParticipantDiscoveryPlugin_setUserData(handle, factory);
            });
}

// Endpoint counterpart, with the endpoint table and the endpoint handle's setters. The two lambdas
// must agree on the handle type, since what the first returns is passed to the second.
DDS_ReturnCode_t KOVA_Discovery_Support_register_endpoint_plugin(DDS_DomainParticipant *disabled_participant,
                                                                 KOVA_Discovery_EndpointPlugin *discovery_plugin)
{
    return registerPlugin(
            __func__, disabled_participant, discovery_plugin,
            [](DISCPluginManager *manager, PluginSlot *slot, ZIZOWorker *worker) {
                return DISCPluginManager_registerEndpointDiscoveryPlugin(manager, &DDS_Discovery_EndpointDiscovery_LISTENER,
                                                                         slot, worker);
            },
            [](DISCEndpointDiscoveryPlugin *handle, DDS_DomainParticipantFactory *factory) {
                DISCEndpointDiscoveryPlugin_setListenerDataDeleter(handle, deleteSlot);
                DISCEndpointDiscoveryPlugin_setUserData(handle, factory);
            });
}

// Returns -1, not 0, when there is no manager, so a caller can tell that failure from a
// participant with no endpoint plug-ins. A null participant ends up here too, because the manager
// lookup returns null for it.
DDS_Long KOVA_Discovery_Support_get_num_registered_endpoint_plugins(DDS_DomainParticipant *participant)
{
    DISCPluginManager *manager = DDS_DomainParticipant_get_discovery_plugin_managerI(participant);
    if (manager == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "DISCPluginManager");
        return -1;
    }
    return DISCPluginManager_getNumberOfEndpointPlugins(manager);
}

DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_assert_cookie(KOVA_Discovery_ParticipantPluginHandle plugin_handle,
                                                                       KOVA_Discovery_CookieHandle *cookie_handle,
                                                                       const KOVA_Discovery_Cookie_t *cookie_value)
{
    return assertCookie(__func__, plugin_handle, cookie_handle, cookie_value, DISCParticipantDiscoveryPlugin_assertCookie);
}

DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_remove_cookie(KOVA_Discovery_ParticipantPluginHandle plugin_handle,
                                                                       KOVA_Discovery_CookieHandle cookie_handle)
{
    return removeCookie(__func__, plugin_handle, cookie_handle, "plugin must be non-NULL",
                        DISCParticipantDiscoveryPlugin_removeCookie);
}

DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_remove_cookie_by_value(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, const KOVA_Discovery_Cookie_t *cookie_value)
{
    return removeCookieByValue(__func__, plugin_handle, cookie_value, DISCParticipantDiscoveryPlugin_removeCookieByValue);
}

// Participants have their own body in place of assertRemoteEndpoint because the core call takes
// extra arguments and because its reason is examined to choose the return code.
DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_assert_remote_participant(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, const DDS_ParticipantBuiltinTopicData *remote_participant_data,
        const KOVA_Discovery_SourceInfo *source, KOVA_Discovery_CookieHandle cookie_handle)
{
    if (!checked(__func__, {{plugin_handle, "plugin_handle must be non-NULL"},
                  {remote_participant_data, "remote_participant_data must be non-NULL"}})) {
        // Null arguments give DDS_RETCODE_ERROR here and in the two endpoint assert operations,
        // while the key and cookie operations give DDS_RETCODE_BAD_PARAMETER. Callers that switch
        // on the code have to allow for both.
        return DDS_RETCODE_ERROR;
    }
    const DISCSourceInfo converted = sourceOf(source);
    DISCBuiltinTopicParticipantData record;
    if (!DISCBuiltinTopicParticipantDataPluginSupport_initializeDataEx(&record, VOX_TRUE)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "%s\n", "participantData.");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    ZIZOWorker *worker = workerOf(__func__, plugin_handle);
    // A missing worker or a failed conversion skips the core call and keeps DDS_RETCODE_ERROR, but
    // still falls through to the cleanup.
    if (worker != nullptr && DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(remote_participant_data, &record)) {
        int32_t reason = 0;
        if (DISCParticipantDiscoveryPlugin_assertRemoteParticipantFull(0, plugin_handle, &reason, &record, &converted,
                                                                       cookie_handle, 0, worker)) {
            // Three outcomes are possible once the core has been asked: true gives DDS_RETCODE_OK;
            // false with a reason other than 0 gives DDS_RETCODE_UNSUPPORTED; false with the
            // reason still 0 gives DDS_RETCODE_ERROR. Reason therefore has to start at 0.
            result = DDS_RETCODE_OK;
        } else if (reason != 0) {
            result = DDS_RETCODE_UNSUPPORTED;
        }
    }
    // Same cleanup order as in assertRemoteEndpoint: the transform's buffers first, then the
    // record.
    DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&record);
    DISCBuiltinTopicParticipantDataPluginSupport_finalizeDataEx(&record, VOX_TRUE);
    return result;
}

DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_remove_remote_participant(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *discovered_by,
        const DDS_BuiltinTopicKey_t *remote_participant_key, const KOVA_Discovery_SourceInfo *source)
{
    if (!checked(__func__, {{plugin_handle, "plugin_handle must be non-NULL"}, {discovered_by, "discovered_by must be non-NULL"}})) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return onKey(__func__, plugin_handle, remote_participant_key, source, "remote_participant_key must be non-NULL",
                 DISCParticipantDiscoveryPlugin_removeRemoteParticipant);
}

// The key's null check and its message are left to onKey, which receives the text as an argument
// so that the log names this operation's own parameter.
DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_unregister_remote_participant(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_participant_key,
        const KOVA_Discovery_SourceInfo *source)
{
    return onKey(__func__, plugin_handle, remote_participant_key, source, "remote_participant_key must be non-NULL",
                 DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant);
}

DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_remove_remote_participants_by_cookie(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source)
{
    return onCookie(__func__, plugin_handle, cookie_handle, source, "discovered_by must be non-NULL",
                    DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie);
}

DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_unregister_remote_participants_by_cookie(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source)
{
    return onCookie(__func__, plugin_handle, cookie_handle, source, "discovered_by must be non-NULL",
                    DISCParticipantDiscoveryPlugin_unregisterRemoteParticipantsByCookie);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_assert_cookie(KOVA_Discovery_EndpointPluginHandle plugin_handle,
                                                                    KOVA_Discovery_CookieHandle *cookie_handle,
                                                                    const KOVA_Discovery_Cookie_t *cookie_value)
{
    return assertCookie(__func__, plugin_handle, cookie_handle, cookie_value, DISCEndpointDiscoveryPlugin_assertCookie);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_cookie(KOVA_Discovery_EndpointPluginHandle plugin_handle,
                                                                    KOVA_Discovery_CookieHandle cookie_handle)
{
    return removeCookie(__func__, plugin_handle, cookie_handle, "plugin must be non-NULL", DISCEndpointDiscoveryPlugin_removeCookie);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_cookie_by_value(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const KOVA_Discovery_Cookie_t *cookie_value)
{
    return removeCookieByValue(__func__, plugin_handle, cookie_value, DISCEndpointDiscoveryPlugin_removeCookieByValue);
}

// Checks its two pointers before handing over, because assertRemoteEndpoint uses the sample
// without testing it. Source may be null. The cookie handle is not checked either and goes to the
// core as given.
DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_assert_remote_datawriter(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const DDS_PublicationBuiltinTopicData *remote_datawriter,
        const KOVA_Discovery_SourceInfo *source, KOVA_Discovery_CookieHandle cookie_handle)
{
    if (!checked(__func__, {{plugin_handle, "discovered_by must be non-NULL"},
                  {remote_datawriter, "remote_datawriter must be non-NULL"}})) {
        return DDS_RETCODE_ERROR;
    }
    return assertRemoteEndpoint<DISCBuiltinTopicPublicationData>(
            __func__, plugin_handle, remote_datawriter, source, cookie_handle, "publicationData.",
            DISCBuiltinTopicPublicationDataPluginSupport_initializeData_ex,
            DDS_PublicationBuiltinTopicDataReverseTransform_NoPool, DISCEndpointDiscoveryPlugin_assertRemoteWriter,
            DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers,
            DISCBuiltinTopicPublicationDataPluginSupport_finalizeData_ex);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_remote_datawriter(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_datawriter_key,
        const KOVA_Discovery_SourceInfo *source)
{
    return onKey(__func__, plugin_handle, remote_datawriter_key, source, "remote_datawriter_key must be non-NULL",
                 DISCEndpointDiscoveryPlugin_removeRemoteWriter);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_unregister_remote_datawriter(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_datawriter_key,
        const KOVA_Discovery_SourceInfo *source)
{
    return onKey(__func__, plugin_handle, remote_datawriter_key, source, "remote_datawriter_key must be non-NULL",
                 DISCEndpointDiscoveryPlugin_unregisterRemoteWriter);
}

// Differs from the writer version only in the record type and the subscription functions. When one
// of the two changes, the other usually has to follow, since the steps themselves live in
// assertRemoteEndpoint.
DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_assert_remote_datareader(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const DDS_SubscriptionBuiltinTopicData *remote_datareader_data,
        const KOVA_Discovery_SourceInfo *source, KOVA_Discovery_CookieHandle cookie_handle)
{
    if (!checked(__func__, {{plugin_handle, "plugin_handle must be non-NULL"},
                  {remote_datareader_data, "remote_datareader_data must be non-NULL"}})) {
        return DDS_RETCODE_ERROR;
    }
    return assertRemoteEndpoint<DISCBuiltinTopicSubscriptionData>(
            __func__, plugin_handle, remote_datareader_data, source, cookie_handle, "subscriptionData.",
            DISCBuiltinTopicSubscriptionDataPluginSupport_initializeData_ex,
            DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool, DISCEndpointDiscoveryPlugin_assertRemoteReader,
            DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers,
            DISCBuiltinTopicSubscriptionDataPluginSupport_finalizeData_ex);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_remote_datareader(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_datareader_key,
        const KOVA_Discovery_SourceInfo *source)
{
    return onKey(__func__, plugin_handle, remote_datareader_key, source, "remote_datareader_key must be non-NULL",
                 DISCEndpointDiscoveryPlugin_removeRemoteReader);
}

// Remove and unregister take the same arguments and the same path through onKey; only the core
// function passed as op separates them, so a mix-up between the two would compile.
DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_unregister_remote_datareader(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const DDS_BuiltinTopicKey_t *remote_datareader_key,
        const KOVA_Discovery_SourceInfo *source)
{
    return onKey(__func__, plugin_handle, remote_datareader_key, source, "remote_datareader_key must be non-NULL",
                 DISCEndpointDiscoveryPlugin_unregisterRemoteReader);
}

// The four by-cookie endpoint operations cover writers and readers, removed or unregistered. Each
// calls onCookie with its own core function, and a cookie used for both writers and readers needs
// one call for each kind.
DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_remote_datawriters_by_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source)
{
    return onCookie(__func__, plugin_handle, cookie_handle, source, "plugin_handle must be non-NULL",
                    DISCEndpointDiscoveryPlugin_removeRemoteWritersByCookie);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_remote_datareaders_by_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source)
{
    return onCookie(__func__, plugin_handle, cookie_handle, source, "plugin_handle must be non-NULL",
                    DISCEndpointDiscoveryPlugin_removeRemoteReadersByCookie);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_unregister_remote_datawriters_by_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source)
{
    return onCookie(__func__, plugin_handle, cookie_handle, source, "plugin_handle must be non-NULL",
                    DISCEndpointDiscoveryPlugin_unregisterRemoteWritersByCookie);
}

DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_unregister_remote_datareaders_by_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source)
{
    return onCookie(__func__, plugin_handle, cookie_handle, source, "plugin_handle must be non-NULL",
                    DISCEndpointDiscoveryPlugin_unregisterRemoteReadersByCookie);
}

}  // extern "C"

namespace {

// Predicate handed to the manager to recognise a plug-in's registrations. It compares addresses
// and never looks inside the plug-in, so it works for both kinds. If the same object was
// registered twice there are two slots, and it answers yes for each.
VOXBoolean holdsPlugin(void *listenerData, void *plugin)
{
    return listenerData != nullptr && static_cast<PluginSlot *>(listenerData)->plugin == plugin ? VOX_TRUE : VOX_FALSE;
}

}  // namespace

// Takes the plug-in as an untyped pointer, so one function serves participant and endpoint
// plug-ins. It must be the same address that was registered. A null argument or a missing manager
// gives -1 without a log entry; otherwise the manager's own result is returned.
extern "C" DDS_Long KOVA_Discovery_Support_unregister_pluginI(DDS_DomainParticipant *participant, void *plugin)
{
    if (participant == nullptr || plugin == nullptr) {
        return -1;
    }
    DISCPluginManager *manager = DDS_DomainParticipant_get_discovery_plugin_managerI(participant);
    return manager != nullptr ? DISCPluginManager_unregisterPlugins(manager, holdsPlugin, plugin) : -1;
}
