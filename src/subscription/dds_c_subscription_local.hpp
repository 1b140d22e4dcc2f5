// Helpers shared by the subscription sources (not exported).
#ifndef redevadi_subscription_dds_c_subscription_local_hpp
#define redevadi_subscription_dds_c_subscription_local_hpp

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/reader/dave_reader.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscription_status.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "subscription/dds_c_subscription_impl.h"

namespace redevadi::subscription {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

/* The topic-query types in XCDR2, through the core's interpreter over their type codes
 * (`selection` chooses DDS_TopicQuerySelection, else DDS_TopicQueryData); with a NULL buffer
 * *length receives the size. The parameter-list codec serves XCDR. */
bool topicQueryToXcdr2(bool selection, char *buffer, DDS_UnsignedLong *length, const void *sample);
bool topicQueryFromXcdr2(bool selection, void *sample, const char *buffer, DDS_UnsignedLong length);

/* Where the application's user object starts in an area that begins with a record of
 * `recordSize` bytes: the record's size rounded up to the settings' alignment; NULL when the
 * settings ask for no user object. */
inline void *userObjectAfter(void *record, std::size_t recordSize, const DDS_UserObjectSettings_t &settings)
{
    if (settings.size <= 0) {
        return nullptr;
    }
    const std::size_t alignment = settings.alignment > 0 ? static_cast<std::size_t>(settings.alignment) : 1u;
    const std::size_t offset = (recordSize + alignment - 1) / alignment * alignment;
    return static_cast<char *>(record) + offset;
}

/* Core status records in the application's terms (the incompatible-QoS form false when its list
 * cannot be sized). */
void fromCore(DDS_RequestedDeadlineMissedStatus &out, const DAVERequestedDeadlineMissedStatus &in);
void fromCore(DDS_SampleRejectedStatus &out, const DAVESampleRejectedStatus &in);
void fromCore(DDS_SampleLostStatus &out, const DAVESampleLostStatus &in);
void fromCore(DDS_LivelinessChangedStatus &out, const DAVEReaderLivelinessChangedStatus &in);
void fromCore(DDS_SubscriptionMatchedStatus &out, const DAVESubscriptionMatchedStatus &in);
bool fromCore(DDS_RequestedIncompatibleQosStatus &out, const DAVERequestedIncompatibleQosStatus &in);

/* The participant's current default subscriber and reader QoS. */
DDS_ReturnCode_t participantDefaultSubscriberQos(DDS_DomainParticipant *participant, DDS_SubscriberQos *qos);
DDS_ReturnCode_t participantDefaultReaderQos(DDS_DomainParticipant *participant, DDS_DataReaderQos *qos);

/* The subscriber's default reader QoS: made from the participant's default at creation. */
bool initializeDefaultReaderQos(DDS_Subscriber *self, DDS_DomainParticipant *participant);
void finalizeDefaultReaderQos(DDS_Subscriber *self);
/* The participant's binding of its default reader QoS to a profile, copied into a new subscriber;
 * the bound profile's reader QoS for a topic name; the release of the profile names. */
bool inheritDefaultProfile(DDS_Subscriber *self);
DDS_ReturnCode_t profileDefaultReaderQos(DDS_Subscriber *self, DDS_DataReaderQos *qos, const char *topic_name);
void finalizeProfiles(DDS_Subscriber *self);
/* The reader is enabled (NOT_ENABLED logged as an error, or as a warning with warnOnly), the
 * calling thread has a worker (set in *worker) and may enter the reader's exclusive area; OK lets
 * the operation go on. */
DDS_ReturnCode_t checkEnabledAndLegal(const char *fn, DDS_DataReader *self, ZIZOWorker **worker, bool warnOnly);
/* The calling thread has a worker (set in *worker) and may enter the reader's exclusive area,
 * enabled or not; OK lets the operation go on. */
DDS_ReturnCode_t checkLegal(const char *fn, DDS_DataReader *self, ZIZOWorker **worker);

/* The reader's stored listener, changed inside the reader's area and copied by the listener
 * forwarders without it. A change makes the version odd, stores the members and makes it even
 * again (storeListener, area held); a copy that finds the same even version before and after
 * reading the members holds one listener whole (loadListener; false: a change ran meanwhile).
 * Every member is stored with release and read with acquire: a copy that reads a member of a
 * change also sees that change's odd version at its second look, and one that first saw the
 * version a change ended with sees all of that change's members. */
namespace detail {
template <typename Listener, typename Step>
void eachMember(Listener &a, Listener &b, Step step)
{
    step(a.listener_data, b.listener_data);
    step(a.on_requested_deadline_missed, b.on_requested_deadline_missed);
    step(a.on_requested_incompatible_qos, b.on_requested_incompatible_qos);
    step(a.on_sample_rejected, b.on_sample_rejected);
    step(a.on_liveliness_changed, b.on_liveliness_changed);
    step(a.on_data_available, b.on_data_available);
    step(a.on_subscription_matched, b.on_subscription_matched);
    step(a.on_sample_lost, b.on_sample_lost);
}
static_assert(sizeof(DDS_DataReaderListener) == 8 * sizeof(void *), "a listener member is not copied");
}  // namespace detail

inline void storeListener(DDS_DataReader *self, const DDS_DataReaderListener &value)
{
    std::atomic_ref<DDS_UnsignedLongLong> version(self->listener_version);
    const DDS_UnsignedLongLong before = version.load(std::memory_order_relaxed);
    version.store(before + 1, std::memory_order_relaxed);
    DDS_DataReaderListener source = value;
    detail::eachMember(self->listener, source, [](auto &member, auto &given) {
        std::atomic_ref<std::remove_reference_t<decltype(member)>>(member).store(given, std::memory_order_release);
    });
    version.store(before + 2, std::memory_order_release);
}

inline bool loadListener(DDS_DataReader *self, DDS_DataReaderListener *out)
{
    std::atomic_ref<DDS_UnsignedLongLong> version(self->listener_version);
    const DDS_UnsignedLongLong before = version.load(std::memory_order_acquire);
    if ((before & 1u) != 0) {
        return false;
    }
    detail::eachMember(self->listener, *out, [](auto &member, auto &copy) {
        copy = std::atomic_ref<std::remove_reference_t<decltype(member)>>(member).load(std::memory_order_acquire);
    });
    return version.load(std::memory_order_relaxed) == before;
}

/* The listener of a reader or subscriber (`group` the hooks of its kind): the factory's
 * get-listener hook's when it has one, else the stored one, read under the entity's lock. */
template <typename Entity, typename Listener>
DDS_ReturnCode_t getListener(const char *fn, dds::hooks::Group group, Entity *self, Listener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_GET_LISTENER);
    if (dds::hooks::getListener(dds::hooks::of(self->entity._participant), group, self, listener)) {
        return DDS_RETCODE_OK;
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exceptionFor(fn, kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    *listener = self->listener;
    DDS_Entity_unlock(&self->entity);
    return DDS_RETCODE_OK;
}

}  // namespace redevadi::subscription

#endif
