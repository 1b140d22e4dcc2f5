/* Delivery to participants of this process on the writing thread.
 *
 * Every participant registers the unicast locators it receives on (all its transports). A thread
 * that opens a LocalDeliveryScope (the presentation layer's write, holding no lock) collects
 * what the engine sends on it to such a locator instead of handing it to the transport, and when
 * the scope closes, with no engine lock held any more, hands each message to the receiving
 * participant's receive path itself: the reader gets the sample, and its listener runs, on the
 * writing thread, without waking a receive thread. A writer's change that goes in a message of
 * its own (INFO_TS, DATA, maybe INFO_DST before and a HEARTBEAT after) is collected as the change
 * itself (collectChange): the receiving participant hands it to its readers as the parse of that
 * message would have, without the message being built and parsed. Everything else (the event thread's
 * heartbeats and repairs, the receive threads' answers, writes made while a delivery runs on the
 * thread) goes through the transports as before.
 *
 * Lifetime: a participant withdraws its locators before it stops its receive threads, and the
 * withdrawal waits for deliveries to it that other threads have in progress. */
#ifndef daduvoriraz_rtps_local_delivery_h
#define daduvoriraz_rtps_local_delivery_h

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "netio/netio_locator.h"
#include "netio/netio_transport.h"
#include "osapi/osapi_dll.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_types.h"

namespace vox::rtps {

/* Collects this thread's sends to local participants while it lives and delivers them when it
 * ends (or at deliver()). A scope opened while another one is open, or while this thread is
 * inside a receive path (a delivery, a receive thread's dispatch), collects nothing: the sends
 * then take the transports, so a listener that writes never recurses into another delivery. */
class VOXDllExport LocalDeliveryScope {
public:
    LocalDeliveryScope();
    ~LocalDeliveryScope();
    LocalDeliveryScope(const LocalDeliveryScope &) = delete;
    LocalDeliveryScope &operator=(const LocalDeliveryScope &) = delete;
    /* Delivers what was collected so far; the scope stays open. */
    void deliver();
    bool collecting() const { return open_; }

private:
    bool open_ = false;
    /* The thread's marks, found by the constructor of a scope that opened (its destructor and
     * deliver() run on the same thread, and are spared finding them again). */
    void *marks_ = nullptr;
};

namespace local {

struct Target;

/* What a change's message says besides its source, destination, inline QoS and payload: INFO_TS,
 * the DATA's ids and number and, with `heartbeat`, the HEARTBEAT after it. */
struct ChangeHeader {
    Time timestamp{};
    EntityId readerId;
    EntityId writerId;
    SequenceNumber sn = 0;
    bool keyOnly = false;
    bool heartbeat = false;
    SequenceNumber first = 0;
    SequenceNumber last = 0;
    uint32_t count = 0;
    bool finalHeartbeat = false;
    /* A clock reading the writer took just before (event::kNever: none): a participant that
     * takes the change without its message dates its arrival with it. */
    event::Clock::time_point sentAt = event::kNever;
};

/* A change a writer sends in a message of its own: INFO_DST when `destination` is given, INFO_TS,
 * the DATA and, with `heartbeat`, a HEARTBEAT after it. The pointers are the writer's, valid for
 * the call they are passed to. */
struct VOXDllExport OutgoingChange : ChangeHeader {
    GuidPrefix source{};
    const GuidPrefix *destination = nullptr;
    const uint8_t *qos = nullptr;  // the inline QoS (sentinel included), nullptr: none
    std::size_t qosSize = 0;
    const uint8_t *payload = nullptr;
    std::size_t payloadSize = 0;
    /* The message (into a builder restarted here). */
    void build(MessageBuilder &b) const;
};

/* A change collected for a participant of this process: what its message holds, in buffers of
 * the collecting thread. */
struct VOXDllExport HandedChange : ChangeHeader {
    GuidPrefix source{};
    bool hasDestination = false;
    GuidPrefix destination{};
    std::vector<uint8_t> qos;
    /* As the message carries it (wirePayload): padded, the padding counted in its options. */
    std::vector<uint8_t> payload;
    /* The number of submessages of its message. */
    std::size_t submessages() const { return 2 + (hasDestination ? 1 : 0) + (heartbeat ? 1 : 0); }
    void build(MessageBuilder &b) const;
    /* The DATA the receiving participant makes of the change (localData), kept with the entry
     * from one change to the next: its inline QoS record is cleared only after a change that
     * filled it (`dataQosFilled`). */
    DataSubmessage data;
    bool dataQosFilled = false;
};

/* A participant that takes collected changes without their message. */
class Receiver {
public:
    /* `change`, for this participant, as if its message had come from `source` on `receivedOn`:
     * true when it was handled so (or dropped where the message would have been), false when
     * the message is to be handed over instead (its receive path is the one that keeps the
     * behaviour). Called by the delivery alone, with the thread marked as inside a receive
     * path (receiving()). `threadReceived` is the thread's receive count (threadReceiveCount()),
     * passed by the delivery that holds the thread's marks already: counted up as a change is
     * taken, like a message that arrives. */
    virtual bool receiveChange(HandedChange &change, const netio::Locator &source,
                               const netio::Locator &receivedOn, uint64_t &threadReceived) = 0;

protected:
    ~Receiver() = default;
};

/* The locators of one receiving participant while it is registered. */
class VOXDllExport Registration {
public:
    Registration() = default;
    ~Registration() { withdraw(); }
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
    /* Registers `locators` (those another participant already holds are left to it) for
     * `listener`, and `receiver` for the changes collected without their message (nullptr: they
     * are handed over as messages). Replaces an earlier registration of this object. */
    void enroll(const std::vector<netio::Locator> &locators, netio::ReceiveListener *listener,
                Receiver *receiver = nullptr);
    /* Takes the locators out and waits for the deliveries to them in progress on other threads. */
    void withdraw();

private:
    std::shared_ptr<Target> target_;
    std::vector<netio::Locator> locators_;
};

/* Whether this thread collects local sends now. */
VOXDllExport bool collecting();
/* Whether this thread is inside a receive path (a delivery, a receive thread's dispatch). */
VOXDllExport bool receiving();
/* receiving(), collecting() and threadReceiveCount() in one look at the thread's marks (a write
 * asks all three). */
struct ReceiveState {
    bool receiving = false;
    bool collecting = false;
    uint64_t received = 0;
};
VOXDllExport ReceiveState receiveState();
/* receiving(), and while a change collected without its message is handed to its readers (on
 * the thread that wrote it, within its write), the writer's clock reading as it sent it:
 * event::kNever otherwise, or when the write waited for something and its reading is old. */
struct Reception {
    bool receiving = false;
    event::Clock::time_point sentAt = event::kNever;
};
VOXDllExport Reception reception();
/* Whether `locator` belongs to a participant of this process. */
VOXDllExport bool isLocal(const netio::Locator &locator);
/* Changes whenever a participant of this process registers or withdraws its locators: an answer
 * of isLocal taken at one value holds while the value is the same. */
VOXDllExport uint64_t registrations();
/* Takes a copy of the message for delivery at the end of this thread's scope when `locator`
 * belongs to a participant of this process and the thread collects; false otherwise (the caller
 * sends it through the transport). */
VOXDllExport bool collect(const netio::Locator &locator, const uint8_t *data, std::size_t size);
/* The same for the message `change` makes: the change itself is taken. */
VOXDllExport bool collectChange(const netio::Locator &locator, const OutgoingChange &change);

/* Whether a writer of this process has a matched reader at a locator of a participant of this
 * process (see DestinationMark). While none has, a write sends nothing its thread could collect,
 * and it need not open a LocalDeliveryScope. The answer is a hint, read without a lock: a reader
 * matched while a write runs may be missed, and that write's change then takes the transports
 * to it (what a write of a thread that opens no scope does anyway). */
VOXDllExport bool destinationsInProcess();

/* A writer's part in destinationsInProcess(): set whenever its matched readers change (by one
 * thread at a time, under the writer's lock), given up when it goes. */
class VOXDllExport DestinationMark {
public:
    DestinationMark() = default;
    ~DestinationMark() { set(false); }
    DestinationMark(const DestinationMark &) = delete;
    DestinationMark &operator=(const DestinationMark &) = delete;
    void set(bool inProcess);

private:
    bool inProcess_ = false;
};

/* The changes this thread delivered to participants of this process without their message. */
VOXDllExport uint64_t changesHandedOver();

/* Marks this thread as inside a receive path for its lifetime (see LocalDeliveryScope). */
class VOXDllExport ReceiveMark {
public:
    ReceiveMark();
    ~ReceiveMark();
    ReceiveMark(const ReceiveMark &) = delete;
    ReceiveMark &operator=(const ReceiveMark &) = delete;
};

}  // namespace local
}  // namespace vox::rtps

#endif
