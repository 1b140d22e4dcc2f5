/* The participant factory's participants: creation (plain, disabled, from a profile), deletion,
 * the list of live participants with its look-ups, and the default participant QoS with the
 * default library and profile of the factory's QoS provider. */
#include "domain/dds_c_domain_participant_builtin_types.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "domain/dds_c_entity_monitoring.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_discovery_component.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_factory_lock.hpp"
#include "domain/dds_c_domain_participant_factory_profiles.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "common/sequence_impl.hpp"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_shortage.hpp"
#include "redevadi/qos/dds_c_property.h"
#include "xml/dds_c_xml_object.h"
#include "zizo/zizo_worker.h"

// Supplies the sequence operations that DDS_DomainParticipantFactory_get_participants fills its
// result with. The elements are plain participant pointers, so a filled sequence does not keep its
// participants alive.
DDS_SEQUENCE_DEFINE_PRIMITIVE(DDS_DomainParticipantSeq, DDS_DomainParticipantPtr)

namespace {

/* Slots of the participant group of the entity-listener record. */
enum ParticipantHookSlot {
    // The values index entityListener.contained_hooks directly, so they must stay in step with the
    // order in which the record's slots are filled.
    HOOK_BEFORE_CREATE = 0,
    HOOK_AFTER_CREATE = 1,
    HOOK_BEFORE_DELETE = 2,
    HOOK_AFTER_DELETE = 3,
};

// Runs before a participant is made and may change the QoS, listener and mask it is given, which
// are copies of the caller's. A non-zero *result stops the creation. The returned pointer goes
// unchanged to the after-create hook as its cookie.
typedef void *(*BeforeCreateHook)(DDS_Long domain_id, DDS_DomainParticipantQos *qos,
                                  DDS_DomainParticipantListener *listener, DDS_StatusMask *mask, DDS_Long *result,
                                  void *listener_data);
// Also runs when the creation was stopped or failed; `participant` is then NULL. `result` is the
// code the before hook left, so it stays 0 when the creation itself failed.
typedef void (*AfterCreateHook)(DDS_DomainParticipant *participant, DDS_Long result, void *cookie,
                                void *listener_data);
// *result starts as DDS_RETCODE_OK; any other value left there stops the deletion and becomes the
// code the deletion returns.
typedef void *(*BeforeDeleteHook)(DDS_DomainParticipant *participant, DDS_Long *result, void *listener_data);
typedef void (*AfterDeleteHook)(DDS_DomainParticipant *participant, DDS_Long result, void *cookie,
                                void *listener_data);

// The slots hold untyped pointers, so F must be the function type that belongs to the slot:
// nothing checks the pairing. An empty slot gives NULL, which each caller tests before calling.
template <typename F>
F hook(DDS_DomainParticipantFactory *factory, ParticipantHookSlot slot)
{
    return reinterpret_cast<F>(factory->entityListener.contained_hooks[slot]);
}

/* A participant QoS record that is initialized when made and finalized when it goes. */
struct ScopedQos {
    DDS_DomainParticipantQos qos;
    ScopedQos() { DDS_DomainParticipantQos_initialize(&qos); }
    ~ScopedQos()
    {
        // A destructor has no way to return a failure, so it is only logged.
        if (DDS_DomainParticipantQos_finalize(&qos) != DDS_RETCODE_OK) {
            DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_FINALIZE_FAILURE_s, "DomainParticipant qos");
        }
    }
    // Copying is ruled out because a member-wise copy would leave two records finalizing the same
    // contents.
    ScopedQos(const ScopedQos &) = delete;
    ScopedQos &operator=(const ScopedQos &) = delete;
};

/* The QoS provider's operations. Every factory has them: it cannot be made without its XML plug-in,
 * which only they make. */
const DDS_DomainParticipantFactoryProfileSupport &profiles()
{
    // The dereference needs no check because initialize_participantsI fails the factory when the
    // support table is absent. Code that can run before that point must fetch the pointer and test
    // it, as initialize_participantsI does.
    return *DDS_DomainParticipantFactory_get_profile_supportI();
}

/* The participant QoS an XML object stands for, into out (initialized). Elements that carry no
 * participant QoS give the built-in default. */
DDS_ReturnCode_t participantQosOfObject(DDS_XMLObject *object, DDS_DomainParticipantQos *out)
{
    return profiles().participant_qos_of_object(object, out);
}

/* Resolves library and profile names as creation from a profile does, under the factory lock.
 * NULL (logged) when nothing is found. */
DDS_XMLObject *resolveProfile(const char *function, DDS_DomainParticipantFactory *self, const char *library_name,
                              const char *profile_name)
{
    DDS_QosProvider *provider = self->qosProvider;
    // Without a profile name the caller's library name is replaced too, since the default profile
    // brings its own library. With default profile P in library B, a request for library A and no
    // profile resolves to B and P.
    if (profile_name == nullptr) {
        profile_name = provider != nullptr ? profiles().get_default_profile(provider) : nullptr;
        library_name = provider != nullptr ? profiles().get_default_profile_library(provider) : nullptr;
        if (profile_name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, "profile");
            return nullptr;
        }
    }
    // Reached with a profile name but no library: the default library completes the pair. With
    // default library A, a request for profile P alone resolves to A and P.
    if (library_name == nullptr) {
        library_name = provider != nullptr ? profiles().get_default_library(provider) : nullptr;
        if (library_name == nullptr) {
            DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NOT_FOUND_s, "library");
            return nullptr;
        }
    }
    // Both names are set from here on. `function` is the public operation's name, so the messages
    // point to the call the application made and not to this helper.
    DDS_XMLObject *object = profiles().lookup_object(provider, library_name, profile_name);
    if (object == nullptr) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_PROFILE_NOT_FOUND_ss, library_name,
                            profile_name);
    }
    return object;
}

/* Stores a default participant QoS; the factory lock is held. */
void linkNode(DDS_DomainParticipantFactory *self, DDS_DomainParticipantFactoryNode *node)
{
    // Puts a participant's node at the head of the factory's list, which keeps the list newest
    // first; the factory mutex must be held. The node must not be in the list already, or its old
    // links would be lost.
    DDS_DomainParticipantFactoryParticipants &list = self->participantList;
    // The node's list field has a different pointer type, hence the cast; remove_participant_node
    // sets it back to NULL when the node leaves.
    node->list = reinterpret_cast<DDS_DomainParticipantFactoryList *>(&list);
    node->prev = nullptr;
    node->next = list.head;
    // The old head gets its back link, or, in an empty list, the new node becomes the tail as
    // well. With one participant, head and tail are thus the same node.
    if (list.head != nullptr) {
        list.head->prev = node;
    } else {
        list.tail = node;
    }
    list.head = node;
    ++list.count;
}

/* The newest participant of the factory's list for which `matches` holds, looked for under the
 * factory mutex; NULL when none does or the mutex fails (logged). */
template <typename Matches>
DDS_DomainParticipant *findParticipant(const char *function, DDS_DomainParticipantFactory *self, Matches &&matches)
{
    // `matches` runs with the factory mutex held, so it should stay short. The participant found
    // is returned after the mutex is given back: the caller has to make sure that no other thread
    // deletes it while it is in use.
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    DDS_DomainParticipant *found = nullptr;
    for (DDS_DomainParticipantFactoryNode *node = self->participantList.head; node != nullptr; node = node->next) {
        // The first match ends the walk, and as the list is newest first this is the participant
        // created last among those that match.
        if (node->participant != nullptr && matches(node)) {
            found = node->participant;
            break;
        }
    }
    if (!lock.unlock()) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        return nullptr;
    }
    return found;
}

/* The backtrace switch of a participant's properties: absent, "auto" (any letter case) or a
 * boolean; any other value refuses the creation. The default QoS sentinel is not examined. */
bool backtracePropertyIsValid(const DDS_DomainParticipantQos *qos)
{
    // The sentinel is recognized by its address. It stands for the factory's default QoS and is
    // replaced only later in the creation, so its own property list says nothing about the
    // participant.
    if (qos == &DDS_PARTICIPANT_QOS_DEFAULT) {
        return true;
    }
    // The property helpers take a non-const policy, hence the cast.
    auto *policy = const_cast<DDS_PropertyQosPolicy *>(&qos->property);
    const DDS_Property_t *property =
            DDS_PropertyQosPolicyHelper_lookup_property(policy, "dds.participant.enable_backtrace_upon_sigsegv");
    if (property == nullptr || property->value == nullptr || strcasecmp(property->value, "auto") == 0) {
        return true;
    }
    // The number read is not used here; what matters is whether the helper accepts the text as a
    // boolean.
    DDS_Long enabled = 0;
    return DDS_PropertyQosPolicyHelper_lookup_boolean_propertyI(
                   policy, &enabled, "dds.participant.enable_backtrace_upon_sigsegv") == DDS_BOOLEAN_TRUE;
}

}  // namespace

extern "C" {

int DDS_DomainParticipantFactory_initialize_participantsI(DDS_DomainParticipantFactory *self)
{
    // The list and the pointers are cleared before anything can fail, because
    // finalize_participantsI, called on the last error path, releases whatever is not NULL.
    std::memset(&self->participantList, 0, sizeof(self->participantList));
    self->qosProvider = nullptr;
    self->threadListener = nullptr;
    self->xmlPlugin = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self->defaultParticipantQos, struct DDS_DomainParticipantQos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "default participant QoS");
        return 1;
    }
    DDS_DomainParticipantQos_initialize(self->defaultParticipantQos);
    // Fills the record with the built-in defaults. Loaded profiles can replace them later through
    // reset_default_participant_qosI, and applications through set_default_participant_qos.
    if (DDS_DomainParticipantQos_get_defaultI(self->defaultParticipantQos) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INIT_FAILURE_s, "default participant QoS");
        DDS_DomainParticipantQos_finalize(self->defaultParticipantQos);
        VOXOsapiHeap_freeStructure(self->defaultParticipantQos);
        self->defaultParticipantQos = nullptr;
        return 1;
    }
    const DDS_DomainParticipantFactoryProfileSupport *support = DDS_DomainParticipantFactory_get_profile_supportI();
    // A missing support table is treated like a plug-in that could not be made and fails the
    // factory. This is what allows profiles() to dereference the table without a test.
    self->xmlPlugin = support != nullptr ? support->create_xml_plugin(self) : nullptr;
    if (self->xmlPlugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "XML plug-in");
        // The default QoS already exists at this point and is released by the common teardown.
        // With no plug-in and no provider, that teardown does not touch the support table, which
        // may be absent here.
        DDS_DomainParticipantFactory_finalize_participantsI(self);
        return 1;
    }
    return 0;
}

void DDS_DomainParticipantFactory_finalize_participantsI(DDS_DomainParticipantFactory *self)
{
    // The plug-in goes first, then the provider, then the default QoS. Each pointer is set to NULL
    // once released, so a second call, or a call after a partial initialization, finds nothing to
    // do.
    if (self->xmlPlugin != nullptr) {
        profiles().delete_xml_plugin(self->xmlPlugin);
    }
    self->xmlPlugin = nullptr;
    if (self->qosProvider != nullptr) {
        profiles().delete_provider(self->qosProvider);
        self->qosProvider = nullptr;
    }
    if (self->defaultParticipantQos != nullptr) {
        DDS_DomainParticipantQos_finalize(self->defaultParticipantQos);
        VOXOsapiHeap_freeStructure(self->defaultParticipantQos);
        self->defaultParticipantQos = nullptr;
    }
}

namespace {

// The factory's QoS provider, made from the factory QoS's profile policy the first time it is
// needed; NULL (logged) when it cannot be made. Called with the factory mutex held.
DDS_QosProvider *assertQosProviderLocked(DDS_DomainParticipantFactory *self)
{
    // A failed creation leaves the pointer NULL, so the next call that needs the provider tries
    // again. Once made, the provider stays until finalize_participantsI deletes it; unloading
    // profiles does not remove it.
    if (self->qosProvider == nullptr) {
        self->qosProvider = profiles().create_provider(&self->qos.profile);
        if (self->qosProvider == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "QoS provider");
        }
    }
    return self->qosProvider;
}

}  // namespace

DDS_QosProvider *DDS_DomainParticipantFactory_assert_qos_providerI(DDS_DomainParticipantFactory *self)
{
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return nullptr;
    }
    // The lock object gives the mutex back when the scope ends, after the provider pointer has
    // been read.
    return assertQosProviderLocked(self);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profilesI(DDS_DomainParticipantFactory *self, DDS_Boolean reload,
                                                            DDS_Boolean reset_qos)
{
    // Held over the whole load, so two threads cannot load at once: the second waits and then
    // finds the profiles loaded. The mutex is to be held once only, because the monitoring step
    // gives it back for a while and relies on that single hold.
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    if (assertQosProviderLocked(self) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const bool wasLoaded = profiles().are_profiles_loaded(self->qosProvider);
    // The usual path once profiles are loaded: nothing is read and neither the default participant
    // QoS nor the factory QoS is touched, so values set by the application after the first load
    // survive later calls.
    if (wasLoaded && !reload) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t result = profiles().load_profiles(self->qosProvider, reload);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "load profiles");
        return result;
    }
    /* After a (re)load the default participant QoS and, with reset_qos, the factory's entity
     * factory, logging and monitoring policies follow the default profiles. */
    DDS_ReturnCode_t reset = DDS_DomainParticipantFactory_reset_default_participant_qosI(self);
    if (reset != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "set default DomainParticipant Qos");
        return reset;
    }
    if (reset_qos) {
        reset = profiles().reset_factory_qos(self);
        if (reset != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                             "set default DomainParticipantFactory Qos");
        }
    }
    return reset;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profiles(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Loads only when nothing is loaded yet and lets the factory QoS follow the profiles. Whatever
    // code the load fails with, the caller gets DDS_RETCODE_ERROR.
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_reload_profiles(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The first TRUE is what differs from load_profiles: the sources are read again even when
    // profiles are loaded. Both the default participant QoS and the factory QoS are then set anew
    // from the default profiles that provide them.
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_unload_profiles(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    /* The default names, the default participant QoS and the factory QoS stay: the next operation
     * that needs profiles reads every source again. */
    if (self->qosProvider != nullptr) {
        profiles().unload_profiles(self->qosProvider);
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DomainParticipantFactory_are_profiles_loadedI(DDS_DomainParticipantFactory *self)
{
    // Accepts a NULL factory and a factory without a provider; both count as not loaded. It
    // neither takes the mutex nor loads anything.
    return self != nullptr && self->qosProvider != nullptr ? profiles().are_profiles_loaded(self->qosProvider)
                                                           : DDS_BOOLEAN_FALSE;
}

// ---- Default participant QoS --------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qosI(DDS_DomainParticipantFactory *self,
                                                                          const DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Declared outside the `if` because `qos` may point into it until the copy at the end of the
    // function.
    ScopedQos builtin;
    // The sentinel means the built-in defaults here, not the factory's current default, so passing
    // it undoes an earlier change of the default.
    if (qos == &DDS_PARTICIPANT_QOS_DEFAULT) {
        if (DDS_DomainParticipantQos_get_defaultI(&builtin.qos) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "Default Participant QoS");
            return DDS_RETCODE_OK;
        }
        qos = &builtin.qos;
    }
    // Checked before the copy, so a refused QoS leaves the current default untouched. A default
    // belongs to no domain yet, so -1 stands where the creation passes its domain id.
    const DDS_ReturnCode_t consistent = DDS_DomainParticipantQos_is_consistentI(qos, nullptr, -1);
    if (consistent != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INCONSISTENT_QOS_TEMPLATE, "%s",
                                 "Default Participant QoS");
        return consistent;
    }
    return DDS_DomainParticipantQos_copy(self->defaultParticipantQos, qos);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_reset_default_participant_qosI(DDS_DomainParticipantFactory *self)
{
    // Sets the default participant QoS from the provider's default profile; the factory lock must
    // be held. Without a provider there is nothing to follow and the current default stays.
    if (self->qosProvider == nullptr) {
        return DDS_RETCODE_OK;
    }
    ScopedQos qos;
    const DDS_ReturnCode_t found = profiles().get_default_participant_qos(self->qosProvider, &qos.qos);
    // No default profile carries a participant QoS: this is a normal case, and the default in
    // force is kept.
    if (found == DDS_RETCODE_NO_DATA) {
        return DDS_RETCODE_OK;
    }
    if (found != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "Default Participant QoS");
        return found;
    }
    // Goes through the common setter, so a QoS that comes from a profile passes the same
    // consistency check as one given by an application.
    return DDS_DomainParticipantFactory_set_default_participant_qosI(self, &qos.qos);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos(DDS_DomainParticipantFactory *self,
                                                                         const DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The check and the copy run under the mutex, so a concurrent reader of the default does not
    // see a half-written record.
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_set_default_participant_qosI(self, qos);
    // A failed unlock is logged but does not change the result, which tells whether the new
    // default was stored.
    if (!lock.unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_default_participant_qos(DDS_DomainParticipantFactory *self,
                                                                         DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Profiles are loaded first because the first load may replace the default; without it the
    // caller could get a value that the next creation would no longer use.
    return withLoadedProfiles(self, [&] { return DDS_DomainParticipantQos_copy(qos, self->defaultParticipantQos); });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos_with_profile(
        DDS_DomainParticipantFactory *self, const char *library_name, const char *profile_name)
{
    // Inside a lambda __func__ would name the lambda's call operator, so the name is taken out
    // here.
    constexpr const char *operation = __func__;  // the operation the lambdas below log for
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return withLoadedProfiles(self, [&] {
        // The names may be NULL in the ways resolveProfile handles; it logs its own failure, so
        // none is logged here.
        DDS_XMLObject *object = resolveProfile(operation, self, library_name, profile_name);
        if (object == nullptr) {
            return DDS_RETCODE_ERROR;
        }
        // A temporary record receives the profile's values, and the stored default changes only if
        // the conversion and the consistency check both succeed.
        ScopedQos qos;
        if (participantQosOfObject(object, &qos.qos) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
        const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_set_default_participant_qosI(self, &qos.qos);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(operation, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                                "set default participant qos");
        }
        return result;
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                               DDS_DomainParticipantQos *qos,
                                                                               const char *library_name,
                                                                               const char *profile_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The names go to the provider as they came, not through resolveProfile, so the provider
    // decides what NULL names mean here.
    return withLoadedProfiles(self, [&] {
        return profiles().get_participant_qos(self->qosProvider, qos, library_name, profile_name);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_library(DDS_DomainParticipantFactory *self,
                                                                 const char *library_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Loading first makes sure that a provider exists to store the name in. The default library
    // completes a request that names a profile but no library, as in resolveProfile.
    return withLoadedProfiles(
            self, [&] { return profiles().set_default_library(self->qosProvider, library_name); });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_profile(DDS_DomainParticipantFactory *self,
                                                                 const char *library_name, const char *profile_name)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The library is stored with the profile: resolveProfile takes both together when a request
    // names no profile.
    return withLoadedProfiles(
            self, [&] { return profiles().set_default_profile(self->qosProvider, library_name, profile_name); });
}

const char *DDS_DomainParticipantFactory_get_default_library(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Loads nothing, unlike the setter: until a provider has been made, by a load or otherwise,
    // the answer is NULL.
    return self->qosProvider != nullptr ? profiles().get_default_library(self->qosProvider) : nullptr;
}

const char *DDS_DomainParticipantFactory_get_default_profile(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // As with the default library, NULL before a provider exists. Use it together with
    // get_default_profile_library, since the default profile can lie in a library other than the
    // default one.
    return self->qosProvider != nullptr ? profiles().get_default_profile(self->qosProvider) : nullptr;
}

const char *DDS_DomainParticipantFactory_get_default_profile_library(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // The library of the default profile, which is kept apart from the default library;
    // resolveProfile uses the former when no profile is named and the latter when only the library
    // is left out.
    return self->qosProvider != nullptr ? profiles().get_default_profile_library(self->qosProvider) : nullptr;
}

// ---- Creation -----------------------------------------------------------------------------------

DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_disabledI(
        DDS_DomainParticipantFactory *self, DDS_Boolean *autoenable, DDS_Long domain_id,
        const DDS_DomainParticipantQos *qos, const DDS_DomainParticipantListener *listener, DDS_StatusMask mask,
        VOXOsapiThreadFactory *database_thread_factory, VOXOsapiThreadFactory *event_thread_factory,
        VOXOsapiThreadFactory *receive_thread_factory, VOXOsapiThreadFactory *async_thread_factory,
        DDS_Boolean builtin, DDS_Boolean filters)
{
    // The arguments are checked before anything is made, so these early returns have nothing to
    // undo and no hook has run yet.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (domain_id < 0) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s",
                                 "domainId must be between 0 and 2147483647.");
        return nullptr;
    }
    if (qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "qos");
        return nullptr;
    }
    if (!DDS_DomainParticipant_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE, nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "listener (mask mismatch)");
        return nullptr;
    }
    if (!backtracePropertyIsValid(qos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s,
                         "dds.participant.enable_backtrace_upon_sigsegv property. Invalid value.");
        return nullptr;
    }
    // Creates the worker factory when it does not exist yet. It must come before the request for
    // this thread's worker, which is made from it.
    if (DDS_DomainParticipantFactory_get_worker_factoryI(self) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "worker factory");
        return nullptr;
    }
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(globals);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "worker");
        return nullptr;
    }
    // Asked before the profiles are loaded, because loading takes the factory mutex, which a
    // thread in a state that forbids creation should not wait for.
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(globals, nullptr, nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    // Needed even when the caller passes its own QoS: the first load can also change the factory's
    // QoS, from which autoenable is read below.
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return nullptr;
    }
    // Both records live to the end of the function because `qos` may point into either of them,
    // and it is still read after the participant has been made.
    ScopedQos defaultQos;
    ScopedQos hookQos;
    if (qos == &DDS_PARTICIPANT_QOS_DEFAULT) {
        if (DDS_DomainParticipantFactory_get_default_participant_qos(self, &defaultQos.qos) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                     "Default DDS_DomainParticipantQos\n");
            return nullptr;
        }
        qos = &defaultQos.qos;
    }
    // Unlike the check of a stored default, this one knows the domain id and passes it on.
    if (DDS_DomainParticipantQos_is_consistentI(qos, nullptr, domain_id) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INCONSISTENT_QOS);
        return nullptr;
    }
    const DDS_RtpsWellKnownPorts_t &ports = qos->wire_protocol.rtps_well_known_ports;
    // Refuses domains whose port ranges would run into each other. With a domain gain of 2 and a
    // participant gain of 250 the limit is 250 / 2 = 125: domain 124 passes, 125 is refused. With
    // a domain gain larger than the participant gain, such as 250 and 2, no limit applies here.
    // The test for a gain of 0 or less comes before the division and so also prevents a division
    // by zero.
    if (ports.domain_id_gain <= ports.participant_id_gain &&
        (ports.domain_id_gain <= 0 || domain_id >= ports.participant_id_gain / ports.domain_id_gain)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "domainId");
        return nullptr;
    }

    DDS_Long veto = 0;
    void *cookie = nullptr;
    // Starts as an empty listener, so the hook gets a valid record to fill in even when the caller
    // passed no listener.
    DDS_DomainParticipantListener hookListener = DDS_DomainParticipantListener_INITIALIZER;
    DDS_StatusMask hookMask = mask;
    if (BeforeCreateHook before = hook<BeforeCreateHook>(self, HOOK_BEFORE_CREATE); before != nullptr) {
        // The hook may edit the QoS, and the caller's record or the factory's default must not
        // change with it, so it works on a copy.
        if (DDS_DomainParticipantQos_copy(&hookQos.qos, qos) != DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "qos");
            return nullptr;
        }
        if (listener != nullptr) {
            hookListener = *listener;
        }
        cookie = before(domain_id, &hookQos.qos, &hookListener, &hookMask, &veto, self->entityListener.listener_data);
        // From here on the hook's versions replace the caller's arguments. The listener pointer is
        // then no longer NULL, even if the caller passed none and the hook set nothing.
        qos = &hookQos.qos;
        listener = &hookListener;
        mask = hookMask;
    }
    DDS_DomainParticipant *participant = nullptr;
    if (veto == 0) {
        participant = DDS_DomainParticipant_createI(self, domain_id, qos, listener, mask, globals,
                                                    self->threadListener, database_thread_factory,
                                                    event_thread_factory, receive_thread_factory,
                                                    async_thread_factory);
    }
    // Runs whether or not a participant was made, so each before-hook cookie is handed back. The
    // lines after this point can still fail and delete the participant, which then goes through
    // the delete hooks.
    if (AfterCreateHook after = hook<AfterCreateHook>(self, HOOK_AFTER_CREATE); after != nullptr) {
        after(participant, veto, cookie, self->entityListener.listener_data);
    }
    if (participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant");
        return nullptr;
    }
    // Counted as soon as it exists and before the steps that may fail: each of those cleans up
    // with delete_participant, which takes the count down again.
    DDS_DomainParticipantFactory_add_participantI(self);
    /* The remote-endpoint-configuration listener as the factory has it now. */
    for (int i = 0; i < 3; ++i) {
        // The three words are copied, so a listener set on the factory later reaches only
        // participants created after that.
        participant->remote_endpoint_config_listener[i] = self->remoteEndpointConfigListener.words[i];
    }
    // NULL when the caller will not enable the participant itself, as in
    // create_participant_disabled. The flag is read after the profiles were loaded, so it reflects
    // what they set.
    if (autoenable != nullptr) {
        *autoenable = self->qos.entity_factory.autoenable_created_entities;
    }
    /* With builtin, the builtin-topic types, the secure builtin topics, the service-request topics
     * and (unless "dds.builtin_type.auto_register" says no) the builtin data types are registered
     * here, and with filters the SQL, string-match, priority and sync content-filter classes, once
     * the builtin topics, security, builtin types and the participant's filter registry exist. */
    if (DDS_Builtin_register_typesI(participant, builtin) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "register builtin types");
        DDS_DomainParticipantFactory_delete_participant(self, participant);
        return nullptr;
    }
    /* The builtin topics the participant's channels need exist from creation on, disabled: the
     * secure message topics with security, the service-request topics (the core's two and the
     * user-visible one) with the whole service-request channel. */
    struct ChannelTopic {
        // Each entry pairs the topic's name with the text used in the message when its creation
        // fails.
        const char *name;
        const char *what;
    };
    if (DDS_DomainParticipantQos_is_security_enabled(qos)) {
        const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
        const ChannelTopic secure[] = {
                {DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME, "participant stateless message topic"},
                {DDS_PARTICIPANT_TRUSTED_VOLATILE_MESSAGE_TOPIC_NAME, "participant volatile message secure topic"}};
        for (const ChannelTopic &topic : secure) {
            if (DDS_DomainParticipant_create_builtin_topic_disabledI(participant, nullptr, topic.name) == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, topic.what);
                DDS_DomainParticipantFactory_delete_participant(self, participant);
                return nullptr;
            }
        }
    }
    // Both low bits have to be set: a mask of 0x7 passes, while 0x5 gives 0x1 after the masking
    // and skips these topics.
    if (builtin && (participant->enabled_builtin_channels & 0x3u) == 0x3u) {
        const ChannelTopic channel[] = {{"DAVEServiceRequest", "internal service request topic"},
                                        {"DAVEServiceRequestSecure", "internal secure service request topic"},
                                        {DDS_SERVICE_REQUEST_TOPIC_NAME, "service request topic"}};
        for (const ChannelTopic &topic : channel) {
            if (DDS_DomainParticipant_create_builtin_topic_disabledI(participant, nullptr, topic.name) == nullptr) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, topic.what);
                DDS_DomainParticipantFactory_delete_participant(self, participant);
                return nullptr;
            }
        }
    }
    if (builtin && DDS_BuiltinTypes_register_typesI(participant, qos) != DDS_RETCODE_OK) {
        // The participant works without them: applications can still register their own types.
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_CREATE_FAILURE_s, "builtin types");
    }
    (void) filters;
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATE_TEMPLATE,
                           "Local participant: domain = %d, index=%d.\n", static_cast<int>(domain_id),
                           static_cast<int>(qos->wire_protocol.participant_id));
    {
        // The participant is linked only now, with its builtin types and topics in place, so the
        // look-ups and get_participants cannot hand out one that is still being set up. The block
        // gives the mutex back before monitoring is enabled.
        FactoryLock lock(self);
        if (!lock.locked()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
            DDS_DomainParticipantFactory_delete_participant(self, participant);
            return nullptr;
        }
        // The node comes from the participant itself, so linking allocates nothing and removal has
        // nothing to free.
        DDS_DomainParticipantFactoryNode *node = DDS_DomainParticipant_get_participant_node(participant);
        node->participant = participant;
        node->domain_id = domain_id;
        linkNode(self, node);
        if (!lock.unlock()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
            DDS_DomainParticipantFactory_delete_participant(self, participant);
            return nullptr;
        }
    }
    /* The monitoring component attaches the participant to its library and installs its listener
     * while the participant is still disabled. */
    if (DDS_DomainParticipant_enableMonitoringI(participant) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ENABLE_FAILURE_s, "monitoring");
        DDS_DomainParticipantFactory_delete_participant(self, participant);
        return nullptr;
    }
    return participant;
}

DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_disabled(
        DDS_DomainParticipantFactory *self, DDS_Long domain_id, const DDS_DomainParticipantQos *qos,
        const DDS_DomainParticipantListener *listener, DDS_StatusMask mask)
{
    // No place for the autoenable flag is passed because the participant is returned disabled
    // whatever the factory's QoS says. The NULL thread factories mean that the caller has none of
    // its own to supply.
    return DDS_DomainParticipantFactory_create_participant_disabledI(self, nullptr, domain_id, qos, listener, mask,
                                                                     nullptr, nullptr, nullptr, nullptr,
                                                                     DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
}

DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory *self,
                                                                       DDS_Long domain_id,
                                                                       const DDS_DomainParticipantQos *qos,
                                                                       const DDS_DomainParticipantListener *listener,
                                                                       DDS_StatusMask mask)
{
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    // Remembered to tell a shortage during this creation from earlier ones: a count that has
    // changed by the time of a failure means something ran out in between.
    const uint64_t shortages = vox::osapi::shortageCount();
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            self, &autoenable, domain_id, qos, listener, mask, nullptr, nullptr, nullptr, nullptr, DDS_BOOLEAN_TRUE,
            DDS_BOOLEAN_TRUE);
    if (participant == nullptr) {
        if (vox::osapi::shortageCount() != shortages) {
            /* The last line says what ran out, after the lines of the layers that gave up. */
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "participant: %s\n",
                                     vox::osapi::lastShortage().c_str());
        }
        return nullptr;
    }
    // The flag was filled in from the factory QoS by the successful creation. When it is off, the
    // application enables the participant itself.
    if (!autoenable) {
        return participant;
    }
    // Enabling is a separate step after the creation, so it happens with the participant already
    // in the factory's list. If it fails, the participant is deleted, and the caller gets either
    // an enabled participant or NULL.
    if (DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_AUTO_ENABLE_FAILURE);
        DDS_DomainParticipantFactory_delete_participant(self, participant);
        if (vox::osapi::shortageCount() != shortages) {
            /* The last line says what ran out. */
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "participant: %s\n",
                                     vox::osapi::lastShortage().c_str());
        }
        return nullptr;
    }
    return participant;
}

DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_with_profile(
        DDS_DomainParticipantFactory *self, DDS_Long domain_id, const char *library_name, const char *profile_name,
        const DDS_DomainParticipantListener *listener, DDS_StatusMask mask)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Loaded before the lock below is taken, since load_profilesI takes the factory mutex itself
    // and also makes the provider that resolveProfile reads.
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return nullptr;
    }
    // Filled under the lock and used after it: once the profile's values are copied here, the XML
    // object is no longer needed and a reload by another thread does no harm.
    ScopedQos qos;
    {
        FactoryLock lock(self);
        if (!lock.locked()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
            return nullptr;
        }
        DDS_XMLObject *object = resolveProfile(__func__, self, library_name, profile_name);
        if (object == nullptr || participantQosOfObject(object, &qos.qos) != DDS_RETCODE_OK) {
            return nullptr;
        }
        // The mutex is given back before the creation, which takes it again for its own steps and
        // may run application hooks.
        if (!lock.unlock()) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
        }
    }
    const uint64_t shortages = vox::osapi::shortageCount();
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(self, domain_id, &qos.qos, listener, mask);
    if (participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "domain participant");
        if (vox::osapi::shortageCount() != shortages) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "participant: %s\n",
                                     vox::osapi::lastShortage().c_str());
        }
    }
    return participant;
}

// ---- Deletion, list, look-ups -------------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory *self,
                                                                DDS_DomainParticipant *participant)
{
    // Deleting NULL succeeds and runs no hook.
    if (participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    // With no factory given, the participant's own factory is used; it has to be known before the
    // hooks can be looked up.
    if (self == nullptr) {
        self = DDS_DomainParticipant_get_participant_factoryI(participant);
    }
    DDS_Long result = DDS_RETCODE_OK;
    void *cookie = nullptr;
    if (BeforeDeleteHook before = hook<BeforeDeleteHook>(self, HOOK_BEFORE_DELETE); before != nullptr) {
        cookie = before(participant, &result, self->entityListener.listener_data);
        // A refusal by the hook skips the whole destruction: the participant stays usable, listed
        // and counted, and the hook's code is returned.
        if (result != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s",
                                     "on_before_delete");
        }
    }
    if (result == DDS_RETCODE_OK) {
        DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
        ZIZOWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(globals);
        // Checked for the calling thread's worker before anything is taken down, so a refused
        // deletion leaves the participant intact.
        if (!DDS_DomainParticipantGlobals_is_operation_legalI(globals, nullptr,
                                                              DDS_DomainParticipant_as_entity(participant), worker,
                                                              DDS_BOOLEAN_TRUE)) {
            DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_ILLEGAL_OPERATION);
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "participant");
            result = DDS_RETCODE_ILLEGAL_OPERATION;
        } else {
            // Read before the destruction for the message below; the participant must not be
            // touched once it has been destroyed.
            const DDS_Long domainId = participant->domain_id;
            const DDS_Long index = participant->participant_index;
            // The destruction itself is passed as a lambda, which lets the monitoring code do its
            // own work around it. Its result decides what follows.
            result = VOX_Monitoring_destroyMonitoredEntityI(
                    DDS_DomainParticipant_as_entity(participant),
                    [participant, self] { return DDS_DomainParticipant_destroyI(participant, self); });
            if (result == DDS_RETCODE_OK) {
                DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_DELETE_PARTICIPANT_dd,
                               static_cast<int>(domainId), static_cast<int>(index));
                // Lowered only after a successful destruction: a participant that could not be
                // destroyed still counts, and finalizing the factory is refused while any does.
                DDS_DomainParticipantFactory_remove_participantI(self);
            } else {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "participant");
            }
        }
    }
    // Also runs after a refusal or a failure, with the final code, so the before hook's cookie is
    // handed back each time. After a successful deletion `participant` only identifies what was
    // deleted and must not be dereferenced.
    if (AfterDeleteHook after = hook<AfterDeleteHook>(self, HOOK_AFTER_DELETE); after != nullptr) {
        after(participant, result, cookie, self->entityListener.listener_data);
    }
    return static_cast<DDS_ReturnCode_t>(result);
}

void DDS_DomainParticipantFactory_remove_participant_node(DDS_DomainParticipantFactory *self,
                                                         DDS_DomainParticipant *participant)
{
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return;
    }
    DDS_DomainParticipantFactoryParticipants &list = self->participantList;
    // Looks the node up by participant and not through the participant's own node, so a
    // participant that was never linked, as after a creation that failed early, leaves the list
    // and its count unchanged.
    for (DDS_DomainParticipantFactoryNode *node = list.head; node != nullptr; node = node->next) {
        if (node->participant != participant) {
            continue;
        }
        // Each side of the node is joined to the other, and a missing neighbour means that the
        // head or the tail moves. Removing the only node sets both to NULL.
        if (node->prev != nullptr) {
            node->prev->next = node->next;
        } else {
            list.head = node->next;
        }
        if (node->next != nullptr) {
            node->next->prev = node->prev;
        } else {
            list.tail = node->prev;
        }
        --list.count;
        // The links are cleared so that a node that has left the list does not point to nodes that
        // may be deleted after it.
        node->next = nullptr;
        node->prev = nullptr;
        node->list = nullptr;
        break;
    }
    if (!lock.unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
    }
}

DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant(DDS_DomainParticipantFactory *self,
                                                                       DDS_Long domain_id)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    // Several participants may share a domain: with A and then B created in domain 0, B is
    // returned. Participants marked as vendor-specific are passed over, so an application does not
    // get one of those by domain.
    return findParticipant(__func__, self, [&](const DDS_DomainParticipantFactoryNode *node) {
        return node->domain_id == domain_id && !DDS_DomainParticipant_is_vendor_specificI(node->participant);
    });
}

DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant_by_name(DDS_DomainParticipantFactory *self,
                                                                               const char *participant_name)
{
    if (self == nullptr || participant_name == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "participant_name");
        return nullptr;
    }
    // The comparison is exact, including letter case, and a participant without a name does not
    // match. When names repeat, the newest participant wins.
    return findParticipant(__func__, self, [&](const DDS_DomainParticipantFactoryNode *node) {
        const char *name = DDS_DomainParticipant_get_nameI(node->participant);
        return name != nullptr && std::strcmp(name, participant_name) == 0;
    });
}

DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(
        DDS_DomainParticipantFactory *self, const DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return nullptr;
    }
    // A participant whose key cannot be read is skipped and does not end the search. The
    // comparison covers the whole key value.
    return findParticipant(__func__, self, [&](const DDS_DomainParticipantFactoryNode *node) {
        DDS_BuiltinTopicKey_t candidate;
        return DDS_DomainParticipant_get_builtin_topic_key(node->participant, &candidate) == DDS_RETCODE_OK &&
               std::memcmp(candidate.value, key->value, sizeof(candidate.value)) == 0;
    });
}

DDS_Entity *DDS_DomainParticipantFactory_lookup_entity(DDS_DomainParticipantFactory *self,
                                                       const DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return nullptr;
    }
    // The first three words of an entity's key are those of its participant, and 0x1C1 in the last
    // word marks the participant itself. For the key {1, 2, 3, 4} the participant looked for is
    // thus {1, 2, 3, 0x1C1}. The caller's key is not modified.
    DDS_BuiltinTopicKey_t participantKey = *key;
    participantKey.value[3] = 0x1C1u;
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(self, &participantKey);
    if (participant == nullptr) {
        return nullptr;
    }
    // The original key already named the participant, so there is no entity to look for inside it.
    if (key->value[3] == 0x1C1u) {
        return DDS_DomainParticipant_as_entity(participant);
    }
    return DDS_DomainParticipant_lookup_entityI(participant, key);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participants(DDS_DomainParticipantFactory *self,
                                                              DDS_DomainParticipantSeq *participants)
{
    if (self == nullptr || participants == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                         self == nullptr ? "self" : "participants");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Read with the mutex held, which stays held until the sequence is filled, so the count and
    // the list walked below agree.
    const DDS_Long count = self->participantList.count;
    const bool owns = DDS_DomainParticipantSeq_has_ownership(participants);
    bool usable = true;
    // Only a sequence that owns its memory may grow. One on borrowed memory keeps its maximum and
    // is filled as far as that goes.
    if (owns && DDS_DomainParticipantSeq_get_maximum(participants) < count &&
        !DDS_DomainParticipantSeq_set_maximum(participants, count)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "maximum");
        usable = false;
    }
    if (usable) {
        const DDS_Long maximum = DDS_DomainParticipantSeq_get_maximum(participants);
        DDS_DomainParticipantSeq_set_length(participants, 0);
        DDS_Long length = 0;
        DDS_DomainParticipantFactoryNode *node = self->participantList.head;
        for (; node != nullptr && length < maximum; node = node->next) {
            // The length grows one step ahead of each store because an element can be referenced
            // only within the current length. At the end it equals the number of participants
            // stored.
            DDS_DomainParticipantSeq_set_length(participants, length + 1);
            *DDS_DomainParticipantSeq_get_reference(participants, length) = node->participant;
            ++length;
        }
        if (node != nullptr) {
            if (owns) {
                DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s,
                                 "length inconsistent with max_length");
            } else {
                // Borrowed memory was too small. With three participants and a maximum of 2, the
                // two newest are stored and DDS_RETCODE_OUT_OF_RESOURCES tells the caller that the
                // list is incomplete.
                DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "sequence out of space");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
            }
        }
    }
    if (!lock.unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_count(DDS_DomainParticipantFactory *self,
                                                                   DDS_Long *count)
{
    if (self == nullptr || count == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "count");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The count comes from the list, so a participant is included once its creation has linked it,
    // not while it is still being built.
    FactoryLock lock(self);
    if (!lock.locked()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    *count = self->participantList.count;
    if (!lock.unlock()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_Long DDS_DomainParticipantFactory_load_participant_countI(DDS_DomainParticipantFactory *self)
{
    // Reads the live counter and not the list's count. The two can differ for a moment, because a
    // creation raises the counter before it links the participant.
    return DDS_DomainParticipantFactory_get_participant_countI(self);
}

}  // extern "C"
