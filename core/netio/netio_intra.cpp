#include "netio/netio_intra.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "log/log_rtps.h"
#include "netio/netio_counters.h"
#include "netio/netio_poll.h"

namespace vox::netio {
namespace {

/* One receive port: a bounded queue of messages. */
struct Port {
    std::mutex mutex;
    std::condition_variable readable;
    std::condition_variable writable;
    std::deque<std::vector<uint8_t>> messages;
    std::size_t capacity = 0;
    bool closed = false;
    /* The size of `messages` (changed under the mutex), for a receive thread that polls
     * without taking the mutex. */
    std::atomic<std::size_t> queued{0};
    std::atomic<bool> closing{false};  // `closed`, for the same poll
};

/* The ports of the process, by port number. */
struct Registry {
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<Port>> ports;
};

Address randomAddress()
{
    Address a{};
    std::random_device rd;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        const uint32_t r = rd();
        std::memcpy(a.data() + i, &r, 4);
    }
    a[0] &= 0x7f;  // never reads as multicast
    return a;
}

/* The process's ports and locator address. A forked child starts with a table and an address of
 * its own: the parent's ports are not in the child, and the parent's locators must not read as
 * the child's. Never destroyed: receive threads may outlive static destruction. */
struct ProcessState {
    Registry *registry;
    Address address;
};

ProcessState &state()
{
    static ProcessState *instance = [] {
        auto *s = new ProcessState{new Registry(), randomAddress()};
        pthread_atfork(nullptr, nullptr, [] {
            state().registry = new Registry();
            state().address = randomAddress();
        });
        return s;
    }();
    return *instance;
}

Registry &registry() { return *state().registry; }

class IntraReceive : public ReceiveResource {
public:
    IntraReceive(uint32_t portNumber, std::shared_ptr<Port> port, const Locator &locator, ReceiveListener *listener,
                 const std::string &threadName, TransportCounters *counters, std::chrono::microseconds pollTime,
                 const osapi::ThreadSettings &threadSettings)
        : portNumber_(portNumber),
          port_(std::move(port)),
          locator_(locator),
          listener_(listener),
          counters_(counters),
          pollTime_(pollTime)
    {
        source_ = locator;
        source_.port = 0;
        (void) thread_.start(threadSettings, threadName, [this, threadName] {
            pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
            run();
        });
    }
    bool started() const { return thread_.running(); }
    ~IntraReceive() override
    {
        {
            std::lock_guard<std::mutex> lock(registry().mutex);
            registry().ports.erase(portNumber_);
        }
        {
            std::lock_guard<std::mutex> lock(port_->mutex);
            port_->closed = true;
            port_->closing.store(true, std::memory_order_release);
        }
        port_->readable.notify_all();
        port_->writable.notify_all();
        thread_.join();
    }
    const Locator &locator() const override { return locator_; }

private:
    void run()
    {
        for (;;) {
            std::vector<uint8_t> message;
            {
                std::unique_lock<std::mutex> lock(port_->mutex);
                port_->readable.wait(lock, [&] { return port_->closed || !port_->messages.empty(); });
                if (port_->closed) {
                    return;
                }
                message = std::move(port_->messages.front());
                port_->messages.pop_front();
                port_->queued.store(port_->messages.size(), std::memory_order_relaxed);
            }
            port_->writable.notify_one();
            counters_->datagramsReceived.fetch_add(1, std::memory_order_relaxed);
            counters_->bytesReceived.fetch_add(message.size(), std::memory_order_relaxed);
            listener_->onDatagram(message.data(), message.size(), source_, locator_);
            pollForMessage();
        }
    }

    /* After a message: looks for the next one for up to the poll time before the thread goes
     * back to wait on the port (see PollPlacement for the yields). */
    void pollForMessage()
    {
        if (pollTime_.count() <= 0 || port_->queued.load(std::memory_order_acquire) != 0) {
            return;
        }
        const auto until = std::chrono::steady_clock::now() + pollTime_;
        unsigned yields = 0;
        bool found = false;
        for (;;) {
            for (int i = 0; i < kPollChecksPerYield && !found; ++i) {
                found = port_->queued.load(std::memory_order_acquire) != 0;
            }
            if (found || port_->closing.load(std::memory_order_acquire) ||
                std::chrono::steady_clock::now() >= until) {
                break;
            }
            placement_.yield();
            ++yields;
        }
        placement_.polled(found, yields);
    }

    /* Checks of the queue between two yields of the processor while polling. */
    static constexpr int kPollChecksPerYield = 64;

    uint32_t portNumber_;
    std::shared_ptr<Port> port_;
    Locator locator_;
    Locator source_;
    ReceiveListener *listener_;
    TransportCounters *counters_;
    std::chrono::microseconds pollTime_;
    PollPlacement placement_;  // receive thread
    osapi::SpawnedThread thread_;
};

class IntraTransport : public Transport {
public:
    explicit IntraTransport(const IntraTransportProperty &property) : property_(property) {}

    int32_t kind() const override { return kLocatorKindIntra; }
    const char *typeName() const override { return "intra"; }
    std::size_t messageSizeMax() const override { return property_.messageSizeMax; }

    std::vector<Locator> unicastLocators(uint32_t port) const override
    {
        Locator locator;
        locator.kind = kLocatorKindIntra;
        locator.port = port;
        locator.address = intraProcessAddress();
        return {locator};
    }

    std::unique_ptr<ReceiveResource> openReceive(const Locator &locator, ReceiveListener *listener) override
    {
        if (locator.kind != kLocatorKindIntra || isMulticastAddress(locator.address) || listener == nullptr) {
            return nullptr;
        }
        auto port = std::make_shared<Port>();
        port->capacity = property_.queueCapacity;
        {
            std::lock_guard<std::mutex> lock(registry().mutex);
            if (!registry().ports.emplace(locator.port, port).second) {
                return nullptr;  // taken by another participant of the process
            }
        }
        auto resource = std::make_unique<IntraReceive>(
                locator.port, port, unicastLocators(locator.port).front(), listener,
                property_.threadNamePrefix.substr(0, 8) + std::to_string(locator.port), &counters_,
                property_.receivePollTime, property_.receiveThread);
        return resource->started() ? std::move(resource) : nullptr;
    }

    bool canSendTo(const Locator &destination) const override
    {
        return destination.kind == kLocatorKindIntra && destination.address == intraProcessAddress();
    }

    bool send(const Locator &destination, const ConstBuffer *buffers, std::size_t count, int32_t /*priority*/) override
    {
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            total += buffers[i].size;
        }
        std::shared_ptr<Port> port;
        if (canSendTo(destination) && total <= property_.messageSizeMax && total > 0) {
            std::lock_guard<std::mutex> lock(registry().mutex);
            auto it = registry().ports.find(destination.port);
            if (it != registry().ports.end()) {
                port = it->second;
            }
        }
        if (port == nullptr) {
            return counters_.countFailure();
        }
        std::vector<uint8_t> message(total);
        std::size_t offset = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (buffers[i].size != 0) {
                std::memcpy(message.data() + offset, buffers[i].data, buffers[i].size);
            }
            offset += buffers[i].size;
        }
        {
            std::unique_lock<std::mutex> lock(port->mutex);
            const bool room = port->writable.wait_for(lock, std::chrono::milliseconds(property_.sendWaitMs), [&] {
                return port->closed || port->messages.size() < port->capacity;
            });
            if (!room || port->closed) {
                return counters_.countFailure();
            }
            port->messages.push_back(std::move(message));
            port->queued.store(port->messages.size(), std::memory_order_release);
        }
        port->readable.notify_one();
        counters_.countSent(total);
        return true;
    }

    TransportStatistics statistics() const override { return counters_.snapshot(); }

private:
    IntraTransportProperty property_;
    TransportCounters counters_;
};

}  // namespace

Address intraProcessAddress() { return state().address; }

std::unique_ptr<Transport> createIntraTransport(const IntraTransportProperty &property)
{
    if (property.messageSizeMax == 0 || property.queueCapacity == 0) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "intra transport: message_size_max %zu, queue capacity %zu\n",
                                 property.messageSizeMax, property.queueCapacity);
        return nullptr;
    }
    return std::make_unique<IntraTransport>(property);
}

}  // namespace vox::netio
