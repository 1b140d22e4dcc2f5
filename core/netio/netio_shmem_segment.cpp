#include "netio/netio_shmem_segment.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>

#include "log/log_rtps.h"
#include "osapi/osapi_shortage.hpp"

namespace vox::netio::shm {

struct Mapping {
    uint8_t *base = nullptr;
    std::size_t size = 0;
    Mapping(void *b, std::size_t s) : base(static_cast<uint8_t *>(b)), size(s) {}
    ~Mapping() { ::munmap(base, size); }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
};

namespace {

/* The segments this process owns, by name: a writer of this process appends through the owner's
 * mapping instead of opening and mapping the segment again. Never destroyed (queues may close
 * while the process exits). */
struct LocalQueues {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<Mapping>> byName;
};
LocalQueues &localQueues()
{
    static auto *queues = new LocalQueues();
    return *queues;
}

constexpr uint32_t kStateOpen = 1;
constexpr uint32_t kStateClosed = 2;
/* Largest segment a writer maps (a bigger one is not a segment of ours). */
constexpr std::size_t kMappedSizeMax = std::size_t{1} << 32;
/* A writer waits at most this long for the writer lock, whatever its own wait. */
constexpr int kLockWaitMsMax = 100;
/* How long a reclaimer waits for the senders that are checking on a dead owner (each holds the
 * segment's lock shared for a moment, see QueueWriter::ownerGone) to let go, and how often it
 * looks meanwhile. */
constexpr auto kProbeWaitMax = std::chrono::seconds(1);
constexpr auto kProbeLookEvery = std::chrono::milliseconds(1);

/* The header at offset 0. Only plain integers and the mutex live in the segment; every shared
 * integer is accessed through std::atomic_ref. Groups written by different sides sit on separate
 * cache lines. */
struct SegmentHeader {
    uint32_t magic;
    uint32_t version;
    uint64_t segmentSize;
    uint32_t slotCount;
    uint32_t slotSize;
    int32_t ownerPid;
    uint32_t state;
    uint64_t ownerStartTime;
    uint8_t pad0[24];
    /* Writers' side. */
    alignas(64) pthread_mutex_t writerLock;
    uint8_t pad1[64 - sizeof(pthread_mutex_t) % 64];
    alignas(64) uint32_t tail;
    uint32_t dataSignal;
    uint32_t readerSleeping;
    /* Reader's side. */
    alignas(64) uint32_t head;
    uint32_t spaceSignal;
    uint32_t writersSleeping;
    uint32_t pad2;
    uint64_t droppedFull;
};
static_assert(sizeof(pthread_mutex_t) <= 64);
static_assert(sizeof(SegmentHeader) <= kSlotsOffset);
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);

static_assert(offsetof(SegmentHeader, magic) == header_offset::kMagic &&
              offsetof(SegmentHeader, version) == header_offset::kVersion &&
              offsetof(SegmentHeader, segmentSize) == header_offset::kSegmentSize &&
              offsetof(SegmentHeader, slotCount) == header_offset::kSlotCount &&
              offsetof(SegmentHeader, slotSize) == header_offset::kSlotSize &&
              offsetof(SegmentHeader, state) == header_offset::kState &&
              offsetof(SegmentHeader, tail) == header_offset::kTail && offsetof(SegmentHeader, head) == header_offset::kHead);

struct SlotHeader {
    uint32_t length;
    uint32_t reserved;
};
static_assert(sizeof(SlotHeader) == kSlotHeaderSize);

SegmentHeader *header(void *base) { return static_cast<SegmentHeader *>(base); }

std::atomic_ref<uint32_t> ref(uint32_t &value) { return std::atomic_ref<uint32_t>(value); }
std::atomic_ref<uint64_t> ref(uint64_t &value) { return std::atomic_ref<uint64_t>(value); }

std::size_t slotStride(uint32_t slotSize) { return sizeof(SlotHeader) + slotSize; }

uint8_t *slotAt(uint8_t *base, uint32_t slotCount, uint32_t slotSize, uint32_t index)
{
    return base + kSlotsOffset + static_cast<std::size_t>(index & (slotCount - 1)) * slotStride(slotSize);
}

void futexWait(uint32_t *word, uint32_t expected, int timeoutMs)
{
    if (timeoutMs <= 0) {
        return;
    }
    timespec ts{};
    ts.tv_sec = timeoutMs / 1000;
    ts.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void futexWake(uint32_t *word, int count) { ::syscall(SYS_futex, word, FUTEX_WAKE, count, nullptr, nullptr, 0); }

/* Start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat); 0 when unknown.
 * Recorded beside the pid so that a reused pid is told apart in the logs. */
uint64_t processStartTime(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    FILE *file = std::fopen(path, "re");
    if (file == nullptr) {
        return 0;
    }
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    buffer[n] = '\0';
    const char *p = std::strrchr(buffer, ')');
    if (p == nullptr) {
        return 0;
    }
    /* After ") " come fields 3 onwards; the start time is field 22. */
    int field = 2;
    for (; *p != '\0' && field < 22; ++p) {
        if (*p == ' ') {
            ++field;
        }
    }
    return std::strtoull(p, nullptr, 10);
}

enum class Reclaim { Reclaimed, Alive, Gone, Error };

/* Takes the lock of segment `fd` exclusively when no owner holds it. An owner holds it
 * exclusively for as long as it lives; a sender checking whether the owner is gone holds it
 * shared for a moment (every send to a dead owner's port checks again). Such a check in the way
 * is no owner: while the lock is to be had shared (nobody holds it exclusively), the reclaimer
 * looks again until the senders let go, for a bounded time. Taken for a live owner, a dead
 * process's segments stayed behind and the participant that would have reclaimed them took
 * the next index. */
bool lockOwnerless(int fd)
{
    const auto until = std::chrono::steady_clock::now() + kProbeWaitMax;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            return false;  // held exclusively: by its owner (or by another reclaimer)
        }
        ::flock(fd, LOCK_UN);
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        ::usleep(static_cast<useconds_t>(std::chrono::microseconds(kProbeLookEvery).count()));
    }
}

/* Removes the segment `name` when no live owner holds its lock. */
Reclaim reclaimIfStale(const std::string &name)
{
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT) {
            return Reclaim::Gone;
        }
        return errno == EACCES ? Reclaim::Alive : Reclaim::Error;
    }
    if (!lockOwnerless(fd)) {
        ::close(fd);
        return Reclaim::Alive;
    }
    /* Locked, so its owner is gone. Unlink only if the name still names this object: another
     * process may have reclaimed it and created a new one under the same name meanwhile. */
    struct stat mine {};
    struct stat now {};
    const int again = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    const bool same = again >= 0 && ::fstat(fd, &mine) == 0 && ::fstat(again, &now) == 0 &&
                      mine.st_ino == now.st_ino && mine.st_dev == now.st_dev;
    if (again >= 0) {
        ::close(again);
    }
    if (!same) {
        ::close(fd);
        return Reclaim::Gone;
    }
    int32_t ownerPid = 0;
    if (::pread(fd, &ownerPid, sizeof(ownerPid), offsetof(SegmentHeader, ownerPid)) != sizeof(ownerPid)) {
        ownerPid = 0;
    }
    VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_LOCAL, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_SETTING_TEMPLATE,
                           "reclaiming shared-memory segment %s of dead process %d\n", name.c_str(),
                           static_cast<int>(ownerPid));
    ::shm_unlink(name.c_str());
    ::close(fd);
    return Reclaim::Reclaimed;
}

bool readGeometry(const SegmentHeader *h, std::size_t size, uint32_t *slotCount, uint32_t *slotSize)
{
    SegmentGeometry geometry;
    geometry.slotCount = h->slotCount;
    geometry.slotSize = h->slotSize;
    if (h->version != kSegmentVersion || !geometryIsValid(geometry) || segmentSize(geometry) != size ||
        h->segmentSize != size) {
        return false;
    }
    *slotCount = geometry.slotCount;
    *slotSize = geometry.slotSize;
    return true;
}

}  // namespace

bool geometryIsValid(const SegmentGeometry &geometry)
{
    const uint32_t count = geometry.slotCount;
    const uint32_t size = geometry.slotSize;
    return count >= 1 && count <= kSlotCountMax && (count & (count - 1)) == 0 && size >= 8 && size <= kSlotSizeMax &&
           size % 8 == 0;
}

std::size_t segmentSize(const SegmentGeometry &geometry)
{
    return kSlotsOffset + static_cast<std::size_t>(geometry.slotCount) * slotStride(geometry.slotSize);
}

std::string segmentName(const std::string &prefix, uint32_t port)
{
    return "/" + prefix + "_" + std::to_string(port);
}

std::string defaultSegmentPrefix() { return "rdv" + std::to_string(static_cast<unsigned>(::getuid())); }

/* ---- Reader ------------------------------------------------------------------------------------ */

bool SegmentReader::attach(void *base, std::size_t size)
{
    base_ = nullptr;
    if (base == nullptr || size < kSlotsOffset || reinterpret_cast<uintptr_t>(base) % 8 != 0) {
        return false;
    }
    SegmentHeader *h = header(base);
    if (ref(h->magic).load(std::memory_order_acquire) != kSegmentMagic) {
        return false;
    }
    if (!readGeometry(h, size, &slotCount_, &slotSize_)) {
        return false;
    }
    base_ = static_cast<uint8_t *>(base);
    size_ = size;
    head_ = ref(h->head).load(std::memory_order_acquire);
    return true;
}

void SegmentReader::initialize()
{
    SegmentHeader *h = header(base_);
    head_ = 0;
    ref(h->head).store(0, std::memory_order_release);
    ref(h->tail).store(0, std::memory_order_release);
}

SegmentReader::Result SegmentReader::next(uint8_t *out, std::size_t capacity, std::size_t *length)
{
    *length = 0;
    if (base_ == nullptr) {
        return Result::Empty;
    }
    SegmentHeader *h = header(base_);
    const uint32_t tail = ref(h->tail).load(std::memory_order_acquire);
    if (tail == head_) {
        return Result::Empty;
    }
    Result result = Result::Message;
    if (tail - head_ > slotCount_) {
        /* The indices cannot be right: drop everything between them. */
        ++corruptions_;
        head_ = tail;
        result = Result::Dropped;
    } else {
        const uint8_t *slot = slotAt(base_, slotCount_, slotSize_, head_);
        auto *slotHeader = reinterpret_cast<SlotHeader *>(const_cast<uint8_t *>(slot));
        const uint32_t size = ref(slotHeader->length).load(std::memory_order_relaxed);
        if (size == 0 || size > slotSize_ || size > capacity) {
            ++corruptions_;
            result = Result::Dropped;
        } else {
            std::memcpy(out, slot + sizeof(SlotHeader), size);
            *length = size;
        }
        ++head_;
    }
    ref(h->head).store(head_, std::memory_order_seq_cst);
    /* The futex word changes only when a writer waits for room: one that counted itself after
     * this look sees the new head (both are sequentially consistent), and one counted before it
     * sees the word changed if it has not slept yet. */
    if (ref(h->writersSleeping).load(std::memory_order_seq_cst) != 0) {
        ref(h->spaceSignal).fetch_add(1, std::memory_order_seq_cst);
        futexWake(&h->spaceSignal, INT_MAX);
    }
    return result;
}

void SegmentReader::waitForData(int timeoutMs)
{
    if (base_ == nullptr) {
        return;
    }
    SegmentHeader *h = header(base_);
    const uint32_t signal = ref(h->dataSignal).load(std::memory_order_seq_cst);
    ref(h->readerSleeping).store(1, std::memory_order_seq_cst);
    if (ref(h->tail).load(std::memory_order_seq_cst) == head_) {
        futexWait(&h->dataSignal, signal, timeoutMs);
    }
    ref(h->readerSleeping).store(0, std::memory_order_relaxed);
}

bool SegmentReader::hasData() const
{
    return base_ != nullptr && ref(header(base_)->tail).load(std::memory_order_acquire) != head_;
}

void SegmentReader::wake()
{
    if (base_ == nullptr) {
        return;
    }
    SegmentHeader *h = header(base_);
    ref(h->dataSignal).fetch_add(1, std::memory_order_seq_cst);
    futexWake(&h->dataSignal, INT_MAX);
}

/* ---- Owner ------------------------------------------------------------------------------------- */

std::unique_ptr<ReceiveQueue> ReceiveQueue::create(const std::string &name, const SegmentGeometry &geometry,
                                                   mode_t mode, CreateStatus *status)
{
    *status = CreateStatus::Failed;
    if (!geometryIsValid(geometry) || name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos) {
        VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "shared-memory segment %s: bad name or geometry (%u slots of %u bytes)\n",
                                 name.c_str(), geometry.slotCount, geometry.slotSize);
        return nullptr;
    }
    const std::size_t size = segmentSize(geometry);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno != EEXIST) {
                (void) osapi::noteShortage(errno, "shared-memory segment " + name);
                VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                         VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "shared-memory segment %s: %s\n",
                                         name.c_str(), std::strerror(errno));
                return nullptr;
            }
            const Reclaim reclaim = reclaimIfStale(name);
            if (reclaim == Reclaim::Alive) {
                *status = CreateStatus::InUse;
                return nullptr;
            }
            if (reclaim == Reclaim::Error) {
                VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                         VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "shared-memory segment %s: %s\n",
                                         name.c_str(), std::strerror(errno));
                return nullptr;
            }
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            /* A reclaimer took the fresh segment for a stale one and will remove it: start over. */
            ::close(fd);
            continue;
        }
        ::fchmod(fd, mode);
        void *map = MAP_FAILED;
        if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
            map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        if (map == MAP_FAILED) {
            (void) osapi::noteShortage(errno, "shared-memory segment " + name);
            VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_NETIO, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "shared-memory segment %s of %zu bytes: %s\n", name.c_str(), size,
                                     std::strerror(errno));
            ::shm_unlink(name.c_str());
            ::close(fd);
            return nullptr;
        }
        SegmentHeader *h = header(map);
        h->version = kSegmentVersion;
        h->segmentSize = size;
        h->slotCount = geometry.slotCount;
        h->slotSize = geometry.slotSize;
        h->ownerPid = static_cast<int32_t>(::getpid());
        h->ownerStartTime = processStartTime(::getpid());
        ref(h->state).store(kStateOpen, std::memory_order_relaxed);
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&h->writerLock, &attr);
        pthread_mutexattr_destroy(&attr);
        /* Published last: a writer that sees the magic sees the whole header. */
        ref(h->magic).store(kSegmentMagic, std::memory_order_release);

        std::unique_ptr<ReceiveQueue> queue(new ReceiveQueue());
        queue->name_ = name;
        queue->fd_ = fd;
        queue->mapping_ = std::make_shared<Mapping>(map, size);
        queue->reader_.attach(map, size);
        queue->reader_.initialize();
        {
            LocalQueues &local = localQueues();
            std::lock_guard<std::mutex> lock(local.mutex);
            local.byName[name] = queue->mapping_;
        }
        *status = CreateStatus::Created;
        return queue;
    }
    *status = CreateStatus::InUse;
    return nullptr;
}

ReceiveQueue::~ReceiveQueue()
{
    if (mapping_ != nullptr) {
        {
            LocalQueues &local = localQueues();
            std::lock_guard<std::mutex> lock(local.mutex);
            auto it = local.byName.find(name_);
            if (it != local.byName.end() && it->second.lock() == mapping_) {
                local.byName.erase(it);
            }
        }
        SegmentHeader *h = header(mapping_->base);
        ref(h->state).store(kStateClosed, std::memory_order_seq_cst);
        /* Writers sleeping on a full ring see the state at once. */
        ref(h->spaceSignal).fetch_add(1, std::memory_order_seq_cst);
        futexWake(&h->spaceSignal, INT_MAX);
        ::shm_unlink(name_.c_str());
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

uint64_t ReceiveQueue::droppedFull() const
{
    return ref(header(mapping_->base)->droppedFull).load(std::memory_order_relaxed);
}

/* ---- Writer ------------------------------------------------------------------------------------ */

std::unique_ptr<QueueWriter> QueueWriter::open(const std::string &name, OpenStatus *status)
{
    std::shared_ptr<Mapping> own;
    {
        LocalQueues &local = localQueues();
        std::lock_guard<std::mutex> lock(local.mutex);
        auto it = local.byName.find(name);
        if (it != local.byName.end()) {
            own = it->second.lock();
        }
    }
    if (own != nullptr) {
        /* Another process may have damaged the header: it is checked as for a foreign segment. */
        std::unique_ptr<QueueWriter> writer(new QueueWriter());
        writer->mapping_ = own;
        writer->map_ = own->base;
        SegmentHeader *h = header(own->base);
        if (ref(h->magic).load(std::memory_order_acquire) != kSegmentMagic ||
            !readGeometry(h, own->size, &writer->slotCount_, &writer->slotSize_)) {
            VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_NETIO,
                                   VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                   "shared-memory segment %s is not a valid receive queue\n", name.c_str());
            *status = OpenStatus::Invalid;
            return nullptr;
        }
        *status = OpenStatus::Opened;
        return writer;
    }
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        *status = errno == ENOENT ? OpenStatus::Missing : OpenStatus::Invalid;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        *status = OpenStatus::Invalid;
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size < kSlotsOffset) {
        ::close(fd);
        *status = OpenStatus::NotReady;
        return nullptr;
    }
    if (size > kMappedSizeMax) {
        ::close(fd);
        *status = OpenStatus::Invalid;
        return nullptr;
    }
    void *map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        *status = OpenStatus::Invalid;
        return nullptr;
    }
    SegmentHeader *h = header(map);
    std::unique_ptr<QueueWriter> writer(new QueueWriter());
    writer->fd_ = fd;
    writer->mapping_ = std::make_shared<Mapping>(map, size);
    writer->map_ = static_cast<uint8_t *>(map);
    const uint32_t magic = ref(h->magic).load(std::memory_order_acquire);
    if (magic == 0) {
        *status = OpenStatus::NotReady;
        return nullptr;
    }
    if (magic != kSegmentMagic || !readGeometry(h, size, &writer->slotCount_, &writer->slotSize_)) {
        VOXLog_messageTemplate(VOXRtpsLog, VOX_LOG_BIT_WARN, VOX_RTPS_SUBMODULE_MASK_NETIO,
                               VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                               "shared-memory segment %s is not a valid receive queue\n", name.c_str());
        *status = OpenStatus::Invalid;
        return nullptr;
    }
    *status = OpenStatus::Opened;
    return writer;
}

QueueWriter::~QueueWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool QueueWriter::ownerGone() const
{
    if (ref(header(map_)->state).load(std::memory_order_acquire) != kStateOpen) {
        return true;
    }
    if (fd_ < 0) {
        return false;  // the owner is of this process and marks the segment closed when it goes
    }
    if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd_, LOCK_UN);
        return true;
    }
    return false;
}

QueueWriter::SendStatus QueueWriter::send(const void *const *data, const std::size_t *sizes, std::size_t count,
                                          bool reliable, int waitMs)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        total += sizes[i];
    }
    if (total == 0 || total > slotSize_) {
        return SendStatus::TooLarge;
    }
    SegmentHeader *h = header(map_);
    /* The wait for room is bounded from the first time this send had to wait (for the lock or
     * for room): the clock is read only then, not on every send. */
    std::optional<std::chrono::steady_clock::time_point> deadline;
    const auto startWaiting = [&](std::chrono::steady_clock::time_point now) {
        if (!deadline) {
            deadline = now + std::chrono::milliseconds(reliable ? waitMs : 0);
        }
    };
    for (;;) {
        if (ref(h->state).load(std::memory_order_acquire) != kStateOpen) {
            return SendStatus::Closed;
        }
        /* The lock is held only for a copy, so it is mostly free: the clock is read for a bounded
         * wait only when it is not. That bound is on the realtime clock, which the timed lock
         * takes (a clock step only changes how long this bound is). */
        int rc = ::pthread_mutex_trylock(&h->writerLock);
        if (rc == EBUSY) {
            startWaiting(std::chrono::steady_clock::now());
            timespec lockDeadline{};
            ::clock_gettime(CLOCK_REALTIME, &lockDeadline);
            lockDeadline.tv_nsec += static_cast<long>(kLockWaitMsMax) * 1000000L;
            if (lockDeadline.tv_nsec >= 1000000000L) {
                lockDeadline.tv_sec += 1;
                lockDeadline.tv_nsec -= 1000000000L;
            }
            rc = ::pthread_mutex_timedlock(&h->writerLock, &lockDeadline);
        }
        if (rc == EOWNERDEAD) {
            /* A writer died holding the lock. It had not advanced the tail, so the ring is intact. */
            ::pthread_mutex_consistent(&h->writerLock);
        } else if (rc == ETIMEDOUT) {
            ref(h->droppedFull).fetch_add(1, std::memory_order_relaxed);
            return SendStatus::Full;
        } else if (rc != 0) {
            return SendStatus::Closed;
        }
        const uint32_t tail = ref(h->tail).load(std::memory_order_relaxed);
        const uint32_t head = ref(h->head).load(std::memory_order_seq_cst);
        if (tail - head < slotCount_) {
            uint8_t *slot = slotAt(map_, slotCount_, slotSize_, tail);
            uint8_t *out = slot + sizeof(SlotHeader);
            for (std::size_t i = 0; i < count; ++i) {
                std::memcpy(out, data[i], sizes[i]);
                out += sizes[i];
            }
            ref(reinterpret_cast<SlotHeader *>(slot)->length).store(static_cast<uint32_t>(total),
                                                                    std::memory_order_relaxed);
            ref(h->tail).store(tail + 1, std::memory_order_seq_cst);
            ::pthread_mutex_unlock(&h->writerLock);
            /* The first writer to see the reader asleep wakes it and clears the mark: the
             * writers after it, until the reader has run again, make no system call of their
             * own (the reader takes everything appended once it is awake). The futex word
             * changes only then: a reader that marked itself asleep after this writer looked
             * at the mark sees the new tail (both are sequentially consistent), and one that
             * marked itself before sees the word changed if it has not slept yet. */
            if (ref(h->readerSleeping).load(std::memory_order_seq_cst) != 0 &&
                ref(h->readerSleeping).exchange(0, std::memory_order_seq_cst) != 0) {
                ref(h->dataSignal).fetch_add(1, std::memory_order_seq_cst);
                futexWake(&h->dataSignal, 1);
            }
            return SendStatus::Sent;
        }
        /* Full. */
        const auto now = std::chrono::steady_clock::now();
        startWaiting(now);
        if (now >= *deadline) {
            ref(h->droppedFull).fetch_add(1, std::memory_order_relaxed);
            ::pthread_mutex_unlock(&h->writerLock);
            return SendStatus::Full;
        }
        const uint32_t signal = ref(h->spaceSignal).load(std::memory_order_seq_cst);
        ref(h->writersSleeping).fetch_add(1, std::memory_order_seq_cst);
        ::pthread_mutex_unlock(&h->writerLock);
        if (ref(h->head).load(std::memory_order_seq_cst) == head) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count();
            futexWait(&h->spaceSignal, signal, static_cast<int>(std::min<long long>(left + 1, 50)));
        }
        ref(h->writersSleeping).fetch_sub(1, std::memory_order_seq_cst);
    }
}

/* ---- Housekeeping ------------------------------------------------------------------------------ */

int reclaimStaleSegments(const std::string &prefix)
{
    /* POSIX shared memory lives in /dev/shm on Linux. */
    DIR *dir = ::opendir("/dev/shm");
    if (dir == nullptr) {
        return 0;
    }
    int reclaimed = 0;
    const std::string start = prefix + "_";
    while (dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, start.c_str(), start.size()) == 0 &&
            reclaimIfStale(std::string("/") + entry->d_name) == Reclaim::Reclaimed) {
            ++reclaimed;
        }
    }
    ::closedir(dir);
    return reclaimed;
}

bool segmentExists(const std::string &name)
{
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace vox::netio::shm
