#include "netio/netio_shmem.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "log/log_rtps.h"
#include "netio/netio_counters.h"
#include "netio/netio_poll.h"

namespace vox::netio {
namespace {

/* A blocked receive returns at least this often, so that a thread always sees its stop flag. */
constexpr int kReceiveWaitMs = 200;
/* A cached send handle checks at most this often whether its segment's owner is gone (a peer
 * that restarted under the same port owns a new segment of the same name). */
constexpr auto kOwnerCheckPeriod = std::chrono::milliseconds(200);

/* The clock of those checks, read on every send: the coarse monotonic clock, read without the
 * processor's time-stamp counter (its tick of a few milliseconds is nothing beside the period). */
struct CheckClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<CheckClock>;
    static constexpr bool is_steady = true;
    static time_point now()
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    }
};

/* Send handles a thread used last, so that a send through a handle it used within the owner
 * check period takes no lock and touches no reference count. An entry is good while its
 * transport has dropped or replaced no handle since it was taken (`generation`: every such
 * change, and every transport's end, moves the count on) and its check is recent. It holds its
 * handle, so a handle replaced meanwhile stays valid for the send that is using it. */
std::atomic<uint64_t> g_writersGeneration{1};
std::atomic<uint64_t> g_transportIds{0};
constexpr std::size_t kRecentWriters = 4;
struct RecentWriter {
    uint64_t transport = 0;  // the transport's id; 0: free
    uint32_t port = 0;
    uint64_t generation = 0;
    CheckClock::time_point checked;
    shm::QueueWriter *writer = nullptr;  // held by the thread's RecentHolds, same index
};
/* Trivially destroyed, so that a send reaches it with one thread-local access and no check of
 * its construction; the handles are held apart, in RecentHolds, reached only when an entry is
 * filled. */
struct RecentWriters {
    RecentWriter entries[kRecentWriters];
    std::size_t next = 0;  // the entry to replace next
    bool closed = false;   // the thread is ending: its holds are gone, nothing is kept
};
constinit thread_local RecentWriters t_recentWriters;
/* The handles of t_recentWriters' entries. At the thread's end the entries are emptied with
 * them, so that a send from a later destructor of the thread finds none and keeps nothing. */
struct RecentHolds {
    std::shared_ptr<shm::QueueWriter> writers[kRecentWriters];
    ~RecentHolds()
    {
        t_recentWriters = RecentWriters{};
        t_recentWriters.closed = true;
    }
};
thread_local RecentHolds t_recentHolds;

uint64_t fnv1a(uint64_t hash, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

/* The send handles of this process, by segment name: the transports of every participant of the
 * process share one handle (one descriptor and one mapping) per segment of another process. */
struct SharedWriters {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<shm::QueueWriter>> byName;
};
SharedWriters &sharedWriters()
{
    static auto *writers = new SharedWriters();  // never destroyed: transports may close at exit
    return *writers;
}

/* The process's handle on segment `name`, opened when there is none or the one there is stale
 * (`stale`, or its owner gone). */
std::shared_ptr<shm::QueueWriter> sharedWriter(const std::string &name, const shm::QueueWriter *stale)
{
    SharedWriters &shared = sharedWriters();
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto it = shared.byName.find(name);
    if (it != shared.byName.end()) {
        std::shared_ptr<shm::QueueWriter> known = it->second.lock();
        if (known != nullptr && known.get() != stale && !known->ownerGone()) {
            return known;
        }
        shared.byName.erase(it);
    }
    shm::QueueWriter::OpenStatus status{};
    std::shared_ptr<shm::QueueWriter> writer = shm::QueueWriter::open(name, &status);
    if (writer == nullptr || writer->ownerGone()) {
        return nullptr;
    }
    shared.byName[name] = writer;
    /* Names of segments gone are dropped now and then, so the table stays as big as what is used. */
    if (shared.byName.size() > 64 && shared.byName.size() % 64 == 0) {
        for (auto i = shared.byName.begin(); i != shared.byName.end();) {
            i = i->second.expired() ? shared.byName.erase(i) : std::next(i);
        }
    }
    return writer;
}

/* Asked for every message sent: two words compared, no call. */
bool sameAddress(const Address &a, const Address &b)
{
    uint64_t x[2];
    uint64_t y[2];
    std::memcpy(x, a.data(), sizeof(x));
    std::memcpy(y, b.data(), sizeof(y));
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

class ShmemReceive : public ReceiveResource {
public:
    ShmemReceive(std::unique_ptr<shm::ReceiveQueue> queue, const Locator &locator, ReceiveListener *listener,
                 const std::string &threadName, TransportCounters *counters, std::chrono::microseconds pollTime,
                 const osapi::ThreadSettings &threadSettings)
        : queue_(std::move(queue)), locator_(locator), listener_(listener), counters_(counters), pollTime_(pollTime)
    {
        source_ = locator;
        source_.port = 0;
        (void) thread_.start(threadSettings, threadName, [this, threadName] {
            pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
            run();
        });
    }
    bool started() const { return thread_.running(); }
    ~ShmemReceive() override
    {
        stop_.store(true, std::memory_order_release);
        queue_->reader().wake();
        thread_.join();
    }
    const Locator &locator() const override { return locator_; }

private:
    void run()
    {
        shm::SegmentReader &reader = queue_->reader();
        std::vector<uint8_t> buffer(reader.slotSize());
        while (!stop_.load(std::memory_order_acquire)) {
            std::size_t length = 0;
            switch (reader.next(buffer.data(), buffer.size(), &length)) {
            case shm::SegmentReader::Result::Message:
                counters_->datagramsReceived.fetch_add(1, std::memory_order_relaxed);
                counters_->bytesReceived.fetch_add(length, std::memory_order_relaxed);
                listener_->onDatagram(buffer.data(), length, source_, locator_);
                handled_ = true;
                break;
            case shm::SegmentReader::Result::Dropped:
                counters_->datagramsTruncated.fetch_add(1, std::memory_order_relaxed);
                VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                       VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                       "corrupt message in shared-memory segment %s dropped\n",
                                       queue_->name().c_str());
                break;
            case shm::SegmentReader::Result::Empty:
                if (!pollForData(reader)) {
                    reader.waitForData(kReceiveWaitMs);
                }
                break;
            }
        }
    }

    /* After a message: looks for the next one for up to the poll time without sleeping, giving
     * up the processor now and then (the writer may be waiting for it on this one); true when
     * one came. Not after an idle sleep: only a thread that just handled a message polls. */
    bool pollForData(shm::SegmentReader &reader)
    {
        if (pollTime_.count() <= 0 || !handled_) {
            return false;
        }
        handled_ = false;
        const auto until = std::chrono::steady_clock::now() + pollTime_;
        unsigned yields = 0;
        bool found = false;
        while (!found && !stop_.load(std::memory_order_acquire)) {
            for (int i = 0; i < kPollChecksPerYield && !found; ++i) {
                found = reader.hasData();
                if (!found) {
                    cpuRelax();
                }
            }
            if (found || std::chrono::steady_clock::now() >= until) {
                break;
            }
            placement_.yield();
            ++yields;
        }
        placement_.polled(found, yields);
        return found;
    }

    static void cpuRelax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield" ::: "memory");
#endif
    }

    /* Checks of the ring between two yields of the processor while polling. */
    static constexpr int kPollChecksPerYield = 64;

    std::unique_ptr<shm::ReceiveQueue> queue_;
    Locator locator_;
    Locator source_;
    ReceiveListener *listener_;
    TransportCounters *counters_;
    std::atomic<bool> stop_{false};
    std::chrono::microseconds pollTime_{0};
    bool handled_ = false;  // receive thread: a message was handed on since the last poll
    PollPlacement placement_;  // receive thread
    osapi::SpawnedThread thread_;
};

class ShmemTransport : public Transport {
public:
    explicit ShmemTransport(const ShmemTransportProperty &property)
        : property_(property), id_(g_transportIds.fetch_add(1, std::memory_order_relaxed) + 1)
    {
        if (property_.segmentPrefix.empty()) {
            property_.segmentPrefix = shm::defaultSegmentPrefix();
        }
        address_ = shmemDomainAddress(property_.segmentPrefix);
    }

    ~ShmemTransport() override
    {
        /* Handles other threads remember of this transport are dropped by their next send; this
         * thread's now (the handles' descriptors go with the transport as far as it can tell). */
        g_writersGeneration.fetch_add(1, std::memory_order_release);
        RecentWriters &recent = t_recentWriters;
        for (std::size_t i = 0; i < kRecentWriters; ++i) {
            if (recent.entries[i].transport == id_) {
                recent.entries[i] = RecentWriter{};
                t_recentHolds.writers[i].reset();
            }
        }
    }

    bool init()
    {
        /* The headroom stops at the largest slot a segment may have. */
        const uint64_t slot = uint64_t{property_.geometry.slotSize} + property_.slotHeadroom;
        segmentGeometry_.slotCount = property_.geometry.slotCount;
        segmentGeometry_.slotSize = static_cast<uint32_t>(std::min<uint64_t>(slot, shm::kSlotSizeMax));
        if (!shm::geometryIsValid(property_.geometry) || property_.slotHeadroom % 8 != 0 ||
            !shm::geometryIsValid(segmentGeometry_)) {
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                     "shmem transport: %u messages of %u bytes and %u more\n",
                                     property_.geometry.slotCount, property_.geometry.slotSize,
                                     property_.slotHeadroom);
            return false;
        }
        if (property_.segmentPrefix.find('/') != std::string::npos || property_.segmentPrefix.size() > 200) {
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                     "shmem transport: segment prefix \"%s\"\n", property_.segmentPrefix.c_str());
            return false;
        }
        return true;
    }

    int32_t kind() const override { return kLocatorKindShmem; }
    const char *typeName() const override { return "shmem"; }
    std::size_t messageSizeMax() const override { return property_.geometry.slotSize; }
    /* What the destination's segment takes (its owner chose its slots); until it can be opened,
     * the largest message. */
    std::size_t messageSizeMaxTo(const Locator &destination) override
    {
        if (canSendTo(destination)) {
            if (std::shared_ptr<shm::QueueWriter> writer = writerFor(destination.port, false)) {
                return writer->slotSize();
            }
        }
        return property_.geometry.slotSize;
    }

    std::vector<Locator> unicastLocators(uint32_t port) const override
    {
        Locator locator;
        locator.kind = kLocatorKindShmem;
        locator.port = port;
        locator.address = address_;
        return {locator};
    }

    std::unique_ptr<ReceiveResource> openReceive(const Locator &locator, ReceiveListener *listener) override
    {
        if (locator.kind != kLocatorKindShmem || isMulticastAddress(locator.address) || listener == nullptr) {
            return nullptr;
        }
        const std::string name = shm::segmentName(property_.segmentPrefix, locator.port);
        shm::ReceiveQueue::CreateStatus status{};
        auto queue = shm::ReceiveQueue::create(name, segmentGeometry_, property_.mode, &status);
        if (queue == nullptr) {
            return nullptr;
        }
        Locator own = unicastLocators(locator.port).front();
        auto resource = std::make_unique<ShmemReceive>(
                std::move(queue), own, listener, property_.threadNamePrefix.substr(0, 8) + std::to_string(locator.port),
                &counters_, property_.receivePollTime, property_.receiveThread);
        return resource->started() ? std::move(resource) : nullptr;
    }

    bool canSendTo(const Locator &destination) const override
    {
        return destination.kind == kLocatorKindShmem && sameAddress(destination.address, address_);
    }

    bool send(const Locator &destination, const ConstBuffer *buffers, std::size_t count, int32_t /*priority*/) override
    {
        if (!canSendTo(destination) || count > kGatherMax) {
            return counters_.countFailure();
        }
        const void *data[kGatherMax];
        std::size_t sizes[kGatherMax];
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            data[i] = buffers[i].data;
            sizes[i] = buffers[i].size;
            total += buffers[i].size;
        }
        std::shared_ptr<shm::QueueWriter> kept;  // the handle, on a thread that keeps none
        for (int attempt = 0; attempt < 2; ++attempt) {
            shm::QueueWriter *writer = recentWriter(destination.port, attempt > 0, &kept);
            if (writer == nullptr) {
                break;
            }
            const auto status = writer->send(data, sizes, count, true, property_.sendWaitMs);
            if (status == shm::QueueWriter::SendStatus::Sent) {
                counters_.countSent(total);
                return true;
            }
            if (status != shm::QueueWriter::SendStatus::Closed) {
                break;
            }
        }
        return counters_.countFailure();
    }

    TransportStatistics statistics() const override { return counters_.snapshot(); }

private:
    static constexpr std::size_t kGatherMax = 64;

    struct CachedWriter {
        std::shared_ptr<shm::QueueWriter> writer;
        CheckClock::time_point checked;
    };

    /* The send handle of a port as writerFor gives it, through this thread's recent handles:
     * valid until this thread's next send (on a thread that is ending, while `kept` holds it). */
    shm::QueueWriter *recentWriter(uint32_t port, bool reopen, std::shared_ptr<shm::QueueWriter> *kept)
    {
        RecentWriters &recent = t_recentWriters;
        const auto now = CheckClock::now();
        /* Read before writerFor: a change after it makes the entry taken below look old. */
        const uint64_t generation = g_writersGeneration.load(std::memory_order_acquire);
        RecentWriter *entry = nullptr;
        for (RecentWriter &e : recent.entries) {
            if (e.transport == id_ && e.port == port) {
                entry = &e;
                break;
            }
        }
        if (entry != nullptr && !reopen && entry->generation == generation && now - entry->checked < kOwnerCheckPeriod) {
            return entry->writer;
        }
        CheckClock::time_point checked;
        std::shared_ptr<shm::QueueWriter> writer = writerFor(port, reopen, &checked);
        if (recent.closed) {
            *kept = std::move(writer);
            return kept->get();
        }
        if (entry == nullptr) {
            entry = &recent.entries[recent.next];
            recent.next = (recent.next + 1) % kRecentWriters;
        }
        std::shared_ptr<shm::QueueWriter> &held = t_recentHolds.writers[entry - recent.entries];
        if (writer == nullptr) {
            *entry = RecentWriter{};
            held.reset();
            return nullptr;
        }
        entry->transport = id_;
        entry->port = port;
        entry->generation = generation;
        entry->checked = checked;
        entry->writer = writer.get();
        held = std::move(writer);
        return entry->writer;
    }

    /* The send handle of a port: opened on first use, reopened when its owner is gone; `checked`:
     * when its owner was last seen alive. */
    std::shared_ptr<shm::QueueWriter> writerFor(uint32_t port, bool reopen,
                                                CheckClock::time_point *checked = nullptr)
    {
        std::lock_guard<std::mutex> lock(writersMutex_);
        const auto now = CheckClock::now();
        auto it = writers_.find(port);
        if (it != writers_.end() && !reopen) {
            if (now - it->second.checked < kOwnerCheckPeriod) {
                if (checked != nullptr) {
                    *checked = it->second.checked;
                }
                return it->second.writer;
            }
            it->second.checked = now;
            if (!it->second.writer->ownerGone()) {
                if (checked != nullptr) {
                    *checked = now;
                }
                return it->second.writer;
            }
        }
        std::shared_ptr<shm::QueueWriter> stale;
        if (it != writers_.end()) {
            stale = std::move(it->second.writer);
            writers_.erase(it);
            g_writersGeneration.fetch_add(1, std::memory_order_release);
        }
        std::shared_ptr<shm::QueueWriter> writer =
            sharedWriter(shm::segmentName(property_.segmentPrefix, port), stale.get());
        if (writer == nullptr) {
            return nullptr;
        }
        writers_[port] = CachedWriter{writer, now};
        if (checked != nullptr) {
            *checked = now;
        }
        return writer;
    }

    ShmemTransportProperty property_;
    /* Tells this transport's entries among a thread's recent handles (never reused). */
    const uint64_t id_;
    /* The receive queues' geometry: slots of the largest message and the headroom. */
    shm::SegmentGeometry segmentGeometry_{};
    Address address_{};
    TransportCounters counters_;
    std::mutex writersMutex_;
    std::map<uint32_t, CachedWriter> writers_;
};

}  // namespace

Address shmemDomainAddress(const std::string &segmentPrefix)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    char boot[64] = {};
    if (FILE *file = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
        const std::size_t n = std::fread(boot, 1, sizeof(boot) - 1, file);
        std::fclose(file);
        hash = fnv1a(hash, boot, n);
    }
    struct stat st {};
    if (::stat("/dev/shm", &st) == 0) {
        hash = fnv1a(hash, &st.st_dev, sizeof(st.st_dev));
        hash = fnv1a(hash, &st.st_ino, sizeof(st.st_ino));
    }
    hash = fnv1a(hash, segmentPrefix.data(), segmentPrefix.size());
    const uint32_t uid = static_cast<uint32_t>(::getuid());
    Address address{};
    std::memcpy(address.data(), &hash, sizeof(hash));
    std::memcpy(address.data() + 8, &uid, sizeof(uid));
    /* The first octet is never 0xff, so the address never reads as multicast. */
    address[0] &= 0x7f;
    address[12] = 'S';
    return address;
}

std::unique_ptr<Transport> createShmemTransport(const ShmemTransportProperty &property)
{
    auto transport = std::make_unique<ShmemTransport>(property);
    if (!transport->init()) {
        return nullptr;
    }
    return transport;
}

}  // namespace vox::netio
