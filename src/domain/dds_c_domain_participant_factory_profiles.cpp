/* The QoS provider's operations as the factory and its entities reach them
 * (dds_c_domain_participant_factory_profiles.h), and the factory's getters of an entity kind's QoS
 * from a profile built on them. */
#include "domain/dds_c_domain_participant_factory_profiles.h"

#include <atomic>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_factory_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"

namespace {

// Every QoS getter below reaches the provider through this one shared pointer. A getter hands
// factoryFromProfile a lambda; that helper checks the arguments, has the profiles loaded, takes
// the factory mutex and calls the lambda with the table read from here and the factory's own
// provider. The result code travels back unchanged. The pointer must be set before the first
// getter runs, because the lambdas call through the table directly. Its null start value is a
// constant initialization, so another file's static initializer can install the table without this
// one overwriting it later.
std::atomic<const DDS_DomainParticipantFactoryProfileSupport *> g_profileSupport {nullptr};

/* The factory's form of a provider getter: the profiles loaded on first need, the provider asked
 * under the factory mutex. */
template <typename Qos, typename Get>
DDS_ReturnCode_t factoryFromProfile(const char *function, DDS_DomainParticipantFactory *self, Qos *qos, Get get)
{
    // Checked before anything is loaded or locked, so a bad call leaves the factory untouched.
    // With both pointers null the message names "self". The library, profile and topic names are
    // not checked here and reach the provider as given.
    if (self == nullptr || qos == nullptr) {
        // The message carries the public getter's name, passed in as function, since __func__ in
        // this template would name the helper instead.
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s,
                            self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Runs before the mutex is taken below, and must succeed before the provider is asked.
    // Whatever code the load fails with, the caller sees DDS_RETCODE_ERROR.
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_LOAD_PROFILE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    // The mutex covers both the read of self->qosProvider and the provider's work on it. When
    // locking fails, the function leaves without calling get and without unlocking, so qos has not
    // been written.
    if (DDS_DomainParticipantFactory_lockI(self) != 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    /* The profiles loaded, the factory has its provider, made through the installed operations. */
    const DDS_ReturnCode_t result = get(DDS_DomainParticipantFactory_get_profile_supportI(), self->qosProvider);
    // A failed unlock is only logged. The outcome of get stands, because qos may already have been
    // filled by then.
    if (DDS_DomainParticipantFactory_unlockI(self) != 0) {
        DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "unlock factory");
    }
    // The provider's own code, not folded into DDS_RETCODE_ERROR as the load and lock failures
    // above are.
    return result;
}

}  // namespace

extern "C" {

// The release store pairs with the acquire load in the getter below: a thread that sees the new
// pointer also sees the table contents written before it. Only the pointer is kept, so the table
// must outlive every use of it.
void DDS_DomainParticipantFactory_set_profile_supportI(const DDS_DomainParticipantFactoryProfileSupport *support)
{
    g_profileSupport.store(support, std::memory_order_release);
}

const DDS_DomainParticipantFactoryProfileSupport *DDS_DomainParticipantFactory_get_profile_supportI(void)
{
    // Returns null until a table has been stored.
    return g_profileSupport.load(std::memory_order_acquire);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(
        DDS_DomainParticipantFactory *self, struct DDS_TopicQos *qos, const char *library_name,
        const char *profile_name, const char *topic_name)
{
    // The lambda captures the parameters by reference, which is sound because factoryFromProfile
    // calls it before returning and does not keep it.
    return factoryFromProfile(__func__, self, qos, [&](const auto *support, DDS_QosProvider *provider) {
        // A null topic_name makes this the same request as the getter without a topic name.
        return support->get_topic_qos(provider, qos, library_name, profile_name, topic_name);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_topic_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                         struct DDS_TopicQos *qos,
                                                                         const char *library_name,
                                                                         const char *profile_name)
{
    return factoryFromProfile(__func__, self, qos, [&](const auto *support, DDS_QosProvider *provider) {
        // The null topic name means no topic filter is matched, so the library and profile names
        // alone select the QoS.
        return support->get_topic_qos(provider, qos, library_name, profile_name, nullptr);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_publisher_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                             struct DDS_PublisherQos *qos,
                                                                             const char *library_name,
                                                                             const char *profile_name)
{
    return factoryFromProfile(__func__, self, qos, [&](const auto *support, DDS_QosProvider *provider) {
        // The publisher operation takes no topic name, which is why this kind has a single getter.
        return support->get_publisher_qos(provider, qos, library_name, profile_name);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                              struct DDS_SubscriberQos *qos,
                                                                              const char *library_name,
                                                                              const char *profile_name)
{
    return factoryFromProfile(__func__, self, qos, [&](const auto *support, DDS_QosProvider *provider) {
        return support->get_subscriber_qos(provider, qos, library_name, profile_name);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
        DDS_DomainParticipantFactory *self, struct DDS_DataWriterQos *qos, const char *library_name,
        const char *profile_name, const char *topic_name)
{
    return factoryFromProfile(__func__, self, qos, [&](const auto *support, DDS_QosProvider *provider) {
        // The topic name goes to the provider, which uses it to pick among the profile's writer
        // elements.
        return support->get_datawriter_qos(provider, qos, library_name, profile_name, topic_name);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                              struct DDS_DataWriterQos *qos,
                                                                              const char *library_name,
                                                                              const char *profile_name)
{
    return factoryFromProfile(__func__, self, qos, [&](const auto *support, DDS_QosProvider *provider) {
        return support->get_datawriter_qos(provider, qos, library_name, profile_name, nullptr);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
        DDS_DomainParticipantFactory *self, struct DDS_DataReaderQos *qos, const char *library_name,
        const char *profile_name, const char *topic_name)
{
    return factoryFromProfile(__func__, self, qos, [&](const auto *support, DDS_QosProvider *provider) {
        // Same path as the writer's getter, with the topic name matched against the profile's
        // reader elements.
        return support->get_datareader_qos(provider, qos, library_name, profile_name, topic_name);
    });
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_datareader_qos_from_profile(DDS_DomainParticipantFactory *self,
                                                                              struct DDS_DataReaderQos *qos,
                                                                              const char *library_name,
                                                                              const char *profile_name)
{
    return factoryFromProfile(__func__, self, qos, [&](const auto *support, DDS_QosProvider *provider) {
        return support->get_datareader_qos(provider, qos, library_name, profile_name, nullptr);
    });
}

}  // extern "C"
