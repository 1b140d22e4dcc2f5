/* The factory's entity-listener hooks as the entity operations call them: the slot of each
 * operation in the hook record and the calling protocol shared by every pair (a before hook that
 * may veto or rewrite copies of the arguments, the operation, an after hook that learns the
 * outcome and receives the before hook's cookie). */
#ifndef redevadi_dds_c_entity_hooks_hpp
#define redevadi_dds_c_entity_hooks_hpp

#include <tuple>

#include "domain/dds_c_domain_participant_impl.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/publication/dds_c_data_writer_listener.h"
#include "redevadi/subscription/dds_c_datareader.h"
#include "redevadi/subscription/dds_c_subscriber.h"

namespace dds::hooks {

/* First slot of each entity kind's group. The participant, publisher and subscriber groups have
 * eleven slots (with a delete-contained pair), the others nine. */
enum Group : int { kParticipant = 0, kPublisher = 11, kSubscriber = 22, kDataWriter = 33, kDataReader = 42, kTopic = 51 };

constexpr int createSlot(Group group) { return group; }
constexpr int deleteSlot(Group group) { return group + 2; }
constexpr int setQosSlot(Group group) { return group + 4; }
constexpr int deleteContainedSlot(Group group) { return group + 6; }
constexpr int setListenerSlot(Group group) { return group + (group < kDataWriter ? 8 : 6); }
constexpr int getListenerSlot(Group group) { return group + (group < kDataWriter ? 10 : 8); }

/* The hook record of the factory of `participant` (NULL without one). */
inline DDS_EntityListener *of(DDS_DomainParticipant *participant)
{
    DDS_DomainParticipantFactory *factory =
            participant != nullptr ? DDS_DomainParticipant_get_participant_factoryI(participant) : nullptr;
    return factory != nullptr ? DDS_DomainParticipantFactory_get_entity_listener(factory) : nullptr;
}

template <typename F>
F at(DDS_EntityListener *hooks, int slot)
{
    return hooks != nullptr ? reinterpret_cast<F>(hooks->contained_hooks[slot]) : nullptr;
}

/* A pair of hooks around one operation whose after hook takes (its leading arguments, result,
 * cookie, data). `before` is called with the leading arguments, then what the operation hands it,
 * then the result word and the data; a nonzero result word skips the operation. */
template <typename... Lead>
class Pair {
public:
    Pair(DDS_EntityListener *hooks, int slot, Lead... lead) : hooks_(hooks), slot_(slot), lead_{lead...} {}

    bool hasBefore() const { return hooks_ != nullptr && hooks_->contained_hooks[slot_] != nullptr; }

    /* Calls the before hook, when set, with the leading arguments and `middle`; returns the result
     * word it left (0 without a hook). */
    template <typename... Middle>
    DDS_Long before(Middle... middle)
    {
        using F = void *(*) (Lead..., Middle..., DDS_Long *, void *);
        if (F hook = at<F>(hooks_, slot_)) {
            cookie_ = std::apply([&](Lead... lead) { return hook(lead..., middle..., &result_, hooks_->listener_data); },
                                 lead_);
        }
        return result_;
    }

    /* Calls the after hook, when set, with the outcome, and returns the outcome. */
    void *cookie() const { return cookie_; }

    DDS_ReturnCode_t after(DDS_ReturnCode_t outcome)
    {
        using F = void (*)(Lead..., DDS_Long, void *, void *);
        if (F hook = at<F>(hooks_, slot_ + 1)) {
            std::apply([&](Lead... lead) { hook(lead..., outcome, cookie_, hooks_->listener_data); }, lead_);
        }
        return outcome;
    }

private:
    DDS_EntityListener *hooks_;
    int slot_;
    std::tuple<Lead...> lead_;
    DDS_Long result_ = 0;
    void *cookie_ = nullptr;
};

/* The after hook of a create pair: (new entity or NULL, veto, cookie, data). */
template <typename Entity>
using AfterCreate = void (*)(Entity *, DDS_Long, void *, void *);

/* The hooks of a creation. `before` runs the before hook, when set, on the creation's own copies:
 * the QoS (copied into `resolved` unless it already is that record; `qos` then points at it), the
 * listener (started from `noop` when the caller gave none; `listener` then points at it) and the
 * mask. `copied()` is false when the QoS copy failed, `veto()` the hook's result word. `after`
 * runs the after hook with the new entity or NULL. */
template <typename Entity, typename Qos, typename Listener, typename... Lead>
class Create {
public:
    Create(DDS_EntityListener *hooks, Group group, Lead... lead)
        : hooks_(hooks), group_(group), pair_(hooks, createSlot(group), lead...)
    {
    }

    template <typename Copy>
    void before(const Qos *&qos, Qos *resolved, Copy copy, const Listener *&listener, const Listener &noop,
                DDS_StatusMask &mask)
    {
        if (!pair_.hasBefore()) {
            return;
        }
        if (qos != resolved) {
            copied_ = copy(resolved, qos) == DDS_RETCODE_OK;
            qos = resolved;
        }
        if (!copied_) {
            return;
        }
        listener_ = listener != nullptr ? *listener : noop;
        veto_ = pair_.before(resolved, &listener_, &mask);
        listener = &listener_;
    }
    bool copied() const { return copied_; }
    DDS_Long veto() const { return veto_; }

    Entity *after(Entity *created)
    {
        if (auto hook = at<AfterCreate<Entity>>(hooks_, createSlot(group_) + 1)) {
            hook(created, veto_, pair_.cookie(), hooks_->listener_data);
        }
        return created;
    }

private:
    DDS_EntityListener *hooks_;
    Group group_;
    Pair<Lead...> pair_;
    Listener listener_{};
    bool copied_ = true;
    DDS_Long veto_ = 0;
};

/* A callback of any signature that does nothing (returns a zero value). */
template <typename F>
struct Noop;
template <typename R, typename... A>
struct Noop<R (*)(A...)> {
    static R call(A...) { return R(); }
};
template <typename F>
void setNoop(F &slot)
{
    slot = &Noop<F>::call;
}

/* The starting value of a listener copy handed to a before hook when the caller gave none: no
 * data and every callback the exported writer no-op. Writer and publisher listeners share their
 * layout. */
template <typename Listener>
Listener noopWriterListener()
{
    const DDS_DataWriterListener noop = DDS_DataWriterListener_NOOP_INITIALIZER;
    Listener l = DDS_DataWriterListener_INITIALIZER;
    l.on_offered_deadline_missed = noop.on_offered_deadline_missed;
    l.on_offered_incompatible_qos = noop.on_offered_incompatible_qos;
    l.on_liveliness_lost = noop.on_liveliness_lost;
    l.on_publication_matched = noop.on_publication_matched;
    l.on_reliable_writer_cache_changed = noop.on_reliable_writer_cache_changed;
    l.on_reliable_reader_activity_changed = noop.on_reliable_reader_activity_changed;
    l.on_destination_unreachable = noop.on_destination_unreachable;
    l.on_data_request = noop.on_data_request;
    l.on_data_return = noop.on_data_return;
    l.on_sample_removed = noop.on_sample_removed;
    l.on_instance_replaced = noop.on_instance_replaced;
    l.on_application_acknowledgment = noop.on_application_acknowledgment;
    l.on_service_request_accepted = noop.on_service_request_accepted;
    l.on_empty_virtual_writer = noop.on_empty_virtual_writer;
    return l;
}

inline DDS_DataReaderListener noopReaderListener()
{
    DDS_DataReaderListener l = DDS_DataReaderListener_INITIALIZER;
    setNoop(l.on_requested_deadline_missed);
    setNoop(l.on_requested_incompatible_qos);
    setNoop(l.on_sample_rejected);
    setNoop(l.on_liveliness_changed);
    setNoop(l.on_data_available);
    setNoop(l.on_subscription_matched);
    setNoop(l.on_sample_lost);
    return l;
}

inline DDS_SubscriberListener noopSubscriberListener()
{
    DDS_SubscriberListener l;
    l.as_datareaderlistener = noopReaderListener();
    setNoop(l.on_data_on_readers);
    return l;
}

/* Runs `operation` (returning a return code) between the hooks of a delete or delete-contained
 * pair whose hooks take the leading arguments. */
template <typename Operation, typename... Lead>
DDS_ReturnCode_t around(DDS_EntityListener *hooks, int slot, Operation &&operation, Lead... lead)
{
    Pair<Lead...> pair(hooks, slot, lead...);
    const DDS_Long veto = pair.before();
    return pair.after(veto != 0 ? static_cast<DDS_ReturnCode_t>(veto) : operation());
}

/* A set-listener operation: with a before hook, `apply` receives the listener copy (started from
 * `noop` when the caller gave none) and the mask as the hook left them; without one, the caller's
 * listener and mask. `apply(listener, mask)` returns the operation's return code. */
template <typename Entity, typename Listener, typename Apply>
DDS_ReturnCode_t setListener(DDS_EntityListener *hooks, Group group, Entity *self, const Listener *listener,
                             DDS_StatusMask mask, const Listener &noop, Apply &&apply)
{
    Pair<Entity *> pair(hooks, setListenerSlot(group), self);
    if (!pair.hasBefore()) {
        return pair.after(apply(listener, mask));
    }
    Listener copy = listener != nullptr ? *listener : noop;
    DDS_StatusMask copyMask = mask;
    const DDS_Long veto = pair.before(&copy, &copyMask);
    return pair.after(veto != 0 ? static_cast<DDS_ReturnCode_t>(veto) : apply(&copy, copyMask));
}

/* The get-listener hook's record when set (true), else false and `out` untouched. */
template <typename Entity, typename Listener>
bool getListener(DDS_EntityListener *hooks, Group group, Entity *self, Listener *out)
{
    using F = Listener (*)(Entity *, void *);
    if (F hook = at<F>(hooks, getListenerSlot(group))) {
        *out = hook(self, hooks->listener_data);
        return true;
    }
    return false;
}

/* A set_qos operation: with a before hook, `apply` receives a copy of the QoS as the hook left it
 * (made with `copy` into a record set up by `init` and released by `fini`); without one the
 * caller's QoS. */
template <typename Entity, typename Qos, typename Apply, typename Init, typename Copy, typename Fini>
DDS_ReturnCode_t setQos(DDS_EntityListener *hooks, Group group, Entity *self, const Qos *qos, Init init, Copy copy,
                        Fini fini, Apply &&apply)
{
    Pair<Entity *> pair(hooks, setQosSlot(group), self);
    if (!pair.hasBefore()) {
        return pair.after(apply(qos));
    }
    Qos local;
    init(&local);
    DDS_ReturnCode_t outcome = copy(&local, qos);
    if (outcome == DDS_RETCODE_OK) {
        const DDS_Long veto = pair.before(&local);
        outcome = veto != 0 ? static_cast<DDS_ReturnCode_t>(veto) : apply(static_cast<const Qos *>(&local));
    }
    fini(&local);
    return pair.after(outcome);
}

}  // namespace dds::hooks

#endif
