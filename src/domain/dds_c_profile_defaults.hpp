/* What the participant, publishers and subscribers share for their QoS-profile operations: the
 * factory mutex held while the loaded profiles are read, the default library and profile names
 * an owner keeps (falling back to its parent's), profile references that stand for a default
 * QoS, and "resolve a QoS from a profile, then apply it" with the mutex released before the
 * entity is touched. */
#ifndef REDEVADI_DOMAIN_PROFILE_DEFAULTS_HPP
#define REDEVADI_DOMAIN_PROFILE_DEFAULTS_HPP

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_factory_profiles.h"
#include "redevadi/qos/dds_c_property.h"
#include "xml/dds_c_xml_object.h"

struct DDS_QosProvider;

namespace redevadi::domain {

/* The factory mutex, taken for the life of the object. A failed unlock is logged with the
 * owner's function name; a failed lock is for the caller to report (locked() is false). */
class FactoryMutex {
public:
    FactoryMutex(DDS_DomainParticipantFactory *factory, const char *function, DDS_UnsignedLong submodule);
    ~FactoryMutex();
    FactoryMutex(const FactoryMutex &) = delete;
    FactoryMutex &operator=(const FactoryMutex &) = delete;
    bool locked() const { return locked_; }
    /* Gives the mutex back early; false (logged) when that fails. */
    bool release();

private:
    DDS_DomainParticipantFactory *factory_;
    const char *function_;
    DDS_UnsignedLong submodule_;
    bool locked_;
};

/* Replaces an owned string by a copy of value (NULL clears it); false when the copy fails, the
 * slot then unchanged. */
bool replaceName(char **slot, const char *value);

/* The names a with-profile operation falls back on, as their owner reports them (its own, else
 * its parent's). */
struct DefaultNames {
    const char *library;
    const char *profile;
    const char *profileLibrary;
};

/* The participant's fallbacks: its own names, else the factory's. */
DefaultNames participantDefaultNames(DDS_DomainParticipant *participant);

/* The owned name slots of an owner. */
struct NameSlots {
    char **library;
    char **profile;
    char **profileLibrary;
};

/* A default QoS held as a reference to a profile. */
struct ProfileRef {
    char **library;
    char **profile;
    DDS_Boolean *fromProfile;
};

/* The profile or library of the factory's loaded documents (NULL when absent). */
DDS_XMLObject *lookupProfile(DDS_DomainParticipantFactory *factory, const char *library, const char *profile);
DDS_XMLObject *lookupLibrary(DDS_DomainParticipantFactory *factory, const char *library);

/* The given names, else the defaults: a NULL profile takes the default profile and its library
 * (a library given with it is not used), then a NULL library the default library. ERROR logged
 * "profile" or "library" not found when none remains. */
DDS_ReturnCode_t resolveNames(const char *function, DDS_UnsignedLong submodule, const DefaultNames &defaults,
                              const char **library, const char **profile);

/* set_default_library: NULL clears; otherwise the library must exist in the loaded documents. */
DDS_ReturnCode_t setDefaultLibrary(const char *function, DDS_UnsignedLong submodule,
                                   DDS_DomainParticipantFactory *factory, char **slot, const char *library);

/* set_default_profile: NULL profile clears both names; otherwise the library is the given one or
 * `defaultLibrary`, and the profile must exist. */
DDS_ReturnCode_t setDefaultProfile(const char *function, DDS_UnsignedLong submodule,
                                   DDS_DomainParticipantFactory *factory, const NameSlots &slots,
                                   const char *defaultLibrary, const char *library, const char *profile);

/* Binds a default QoS to a profile: names resolved against the defaults, the profile must exist,
 * and copies of both names are stored with the flag set only when both copies succeed. Takes the
 * factory mutex itself. */
DDS_ReturnCode_t bindProfile(const char *function, DDS_UnsignedLong submodule, DDS_DomainParticipantFactory *factory,
                             const DefaultNames &defaults, const ProfileRef &ref, const char *library,
                             const char *profile);

/* Copies a bound profile reference (the owner's parent's) into a new owner's reference. */
DDS_ReturnCode_t copyProfileRef(const char *function, DDS_UnsignedLong submodule, const ProfileRef &to,
                                DDS_Boolean fromProfile, const char *library, const char *profile);

/* Frees the names of the slots and of the reference (either may have NULL members). */
void finalizeNames(const NameSlots &slots, const ProfileRef &ref);

/* The lifecycle of one QoS record kind. */
template <typename Qos>
struct QosLifecycle {
    DDS_ReturnCode_t (*initialize)(Qos *);
    DDS_ReturnCode_t (*finalize)(Qos *);
};

/* Resolves the QoS of a library and profile (names defaulted as in resolveNames) under the factory
 * mutex with `resolve`(provider, qos, library, profile), releases the mutex, then hands the QoS to
 * `apply`. A failed resolution logs "unexpected error" and gives ERROR; `apply`'s failure logs
 * `applyFailure` (when not NULL) and is returned as `apply` gave it. */
template <typename Qos, typename Resolve, typename Apply>
DDS_ReturnCode_t applyProfile(const char *function, DDS_UnsignedLong submodule, DDS_DomainParticipantFactory *factory,
                              const DefaultNames &defaults, const char *library, const char *profile,
                              const QosLifecycle<Qos> &lifecycle, Resolve resolve, Apply apply,
                              const char *applyFailure);

DDS_ReturnCode_t loadProfiles(const char *function, DDS_UnsignedLong submodule, DDS_DomainParticipantFactory *factory);
DDS_QosProvider *providerOf(DDS_DomainParticipantFactory *factory);

/* The provider's QoS of a profile for a publisher or subscriber, as the resolution step of
 * applyProfile (the profiles are loaded by then, so the provider's operations are installed). */
inline DDS_ReturnCode_t publisherQosOfProfile(DDS_QosProvider *provider, DDS_PublisherQos *qos, const char *library,
                                              const char *profile)
{
    return DDS_DomainParticipantFactory_get_profile_supportI()->get_publisher_qos(provider, qos, library, profile);
}

inline DDS_ReturnCode_t subscriberQosOfProfile(DDS_QosProvider *provider, DDS_SubscriberQos *qos, const char *library,
                                               const char *profile)
{
    return DDS_DomainParticipantFactory_get_profile_supportI()->get_subscriber_qos(provider, qos, library, profile);
}

template <typename Qos, typename Resolve, typename Apply>
DDS_ReturnCode_t applyProfile(const char *function, DDS_UnsignedLong submodule, DDS_DomainParticipantFactory *factory,
                              const DefaultNames &defaults, const char *library, const char *profile,
                              const QosLifecycle<Qos> &lifecycle, Resolve resolve, Apply apply,
                              const char *applyFailure)
{
    DDS_ReturnCode_t result = loadProfiles(function, submodule, factory);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    Qos qos;
    lifecycle.initialize(&qos);
    {
        FactoryMutex mutex(factory, function, submodule);
        if (!mutex.locked()) {
            DDSLog_exceptionFor(function, submodule, VOX_LOG_ANY_FAILURE_s, "lock factory");
            result = DDS_RETCODE_ERROR;
        }
        if (result == DDS_RETCODE_OK) {
            result = resolveNames(function, submodule, defaults, &library, &profile);
        }
        if (result == DDS_RETCODE_OK && lookupProfile(factory, library, profile) == nullptr) {
            DDSLog_exceptionFor(function, submodule, DDS_LOG_PROFILE_NOT_FOUND_ss, library, profile);
            result = DDS_RETCODE_ERROR;
        }
        if (result == DDS_RETCODE_OK && resolve(providerOf(factory), &qos, library, profile) != DDS_RETCODE_OK) {
            DDSLog_exceptionFor(function, submodule, VOX_LOG_ANY_s, "unexpected error");
            result = DDS_RETCODE_ERROR;
        }
        if (result == DDS_RETCODE_OK && !mutex.release()) {
            result = DDS_RETCODE_ERROR;
        }
    }
    if (result == DDS_RETCODE_OK) {
        result = apply(&qos);
        if (result != DDS_RETCODE_OK && applyFailure != nullptr) {
            DDSLog_exceptionFor(function, submodule, DDS_LOG_SET_FAILURE_s, applyFailure);
        }
    }
    lifecycle.finalize(&qos);
    return result;
}

/* Creates an entity from a profile's QoS: `create`(qos) gives the entity or NULL (then logged
 * as the creation failure of `what`). */
template <typename Entity, typename Qos, typename Resolve, typename Create>
Entity *createWithProfile(const char *function, DDS_UnsignedLong submodule, DDS_DomainParticipantFactory *factory,
                          const DefaultNames &defaults, const char *library, const char *profile,
                          const QosLifecycle<Qos> &lifecycle, Resolve resolve, Create create, const char *what)
{
    Entity *entity = nullptr;
    applyProfile(
            function, submodule, factory, defaults, library, profile, lifecycle, resolve,
            [&](const Qos *qos) {
                entity = create(qos);
                if (entity == nullptr) {
                    DDSLog_exceptionFor(function, submodule, VOX_LOG_CREATION_FAILURE_s, what);
                    return DDS_RETCODE_ERROR;
                }
                return DDS_RETCODE_OK;
            },
            nullptr);
    return entity;
}

/* set_property of a writer or reader: the QoS read, the property added or its value replaced,
 * the QoS set again. Any failure after the argument checks is ERROR (also a refused QoS). */
template <typename Entity, typename Qos>
DDS_ReturnCode_t setProperty(const char *function, DDS_UnsignedLong submodule, Entity *self, const char *name,
                             const char *value, DDS_Boolean propagate, const QosLifecycle<Qos> &lifecycle,
                             DDS_ReturnCode_t (*get)(Entity *, Qos *), DDS_ReturnCode_t (*set)(Entity *, const Qos *))
{
    if (self == nullptr || name == nullptr || value == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : name == nullptr ? "property_name" : "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Qos qos;
    lifecycle.initialize(&qos);
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    if (get(self, &qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_GET_FAILURE_s, "QoS");
    } else if (DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name, value, propagate) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, submodule, VOX_LOG_ASSERT_FAILURE_ss, "property with name", name);
    } else if (set(self, &qos) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_SET_FAILURE_s, "qos");
    } else {
        result = DDS_RETCODE_OK;
    }
    lifecycle.finalize(&qos);
    return result;
}

/* An owner's own name, else its parent's. */
inline const char *ownOrParent(const char *own, const char *parent)
{
    return own != nullptr ? own : parent;
}

}  // namespace redevadi::domain

#endif
