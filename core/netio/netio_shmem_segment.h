/* Shared-memory receive queues: the segment under the shared-memory transport.
 *
 * Every receive port of a participant owns one segment (POSIX shared memory, mode 0600 unless
 * configured) that holds a ring of fixed-size slots. Any process of the same user on the host
 * opens the segment by name and appends whole messages to the ring (a robust, process-shared
 * mutex serialises the writers); the owner is the ring's only reader and never takes that mutex,
 * so a writer that dies or hangs holding it cannot stall the reader.
 *
 *   +-------------------------------+  offset 0
 *   | SegmentHeader (geometry, pid, |
 *   |  writer lock, tail, head,     |
 *   |  futex words)                 |
 *   +-------------------------------+  kSlotsOffset
 *   | slot 0: length, payload       |  each slot: 8-octet SlotHeader + slotSize octets
 *   | slot 1 ...                    |
 *   +-------------------------------+  kSlotsOffset + slotCount * slotStride
 *
 * Wake-ups go through futex words in the header (a reader sleeping on an empty ring, writers
 * sleeping on a full one); a waker makes the system call only when someone sleeps.
 *
 * The reader trusts nothing in the segment: the geometry is read once and checked against the
 * mapped size, the ring indices are checked on every message, every length against the slot
 * size, and a message is copied out of the segment before anyone parses it, so a faulty or
 * hostile local process can make the reader drop messages but never read outside the segment.
 *
 * Liveness: the owner holds an exclusive file lock (flock) on its segment for as long as it lives
 * and records its pid and the process start time in the header. The kernel drops the lock when
 * the owner dies, however it dies, so a creator that finds the name taken and can take the lock
 * knows the segment is stale, reclaims it (after checking that the name still refers to the
 * object it locked) and creates a fresh one. */
#ifndef daduvoriraz_netio_shmem_segment_h
#define daduvoriraz_netio_shmem_segment_h

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "osapi/osapi_dll.h"

namespace vox::netio::shm {

constexpr uint32_t kSegmentMagic = 0x51534452u;  /* "RDSQ" little-endian */
constexpr uint32_t kSegmentVersion = 1;
constexpr uint32_t kSlotCountMax = 1u << 16;
constexpr uint32_t kSlotSizeMax = 16u * 1024u * 1024u;
constexpr std::size_t kSlotsOffset = 256;

struct SegmentGeometry {
    /* Messages the ring holds; a power of two, 1 to kSlotCountMax. */
    uint32_t slotCount = 128;
    /* Largest message; a multiple of 8, 8 to kSlotSizeMax. Pages of a slot are only touched as
     * far as its messages reach, so a large slot costs address space, not memory. */
    uint32_t slotSize = 65536;
};

/* Offsets of the header's fields that tools and tests read or damage (the rest is private). */
namespace header_offset {
constexpr std::size_t kMagic = 0;
constexpr std::size_t kVersion = 4;
constexpr std::size_t kSegmentSize = 8;
constexpr std::size_t kSlotCount = 16;
constexpr std::size_t kSlotSize = 20;
constexpr std::size_t kState = 28;
constexpr std::size_t kTail = 128;
constexpr std::size_t kHead = 192;
}  // namespace header_offset
/* Each slot starts with its message's length (4 octets, then 4 reserved). */
constexpr std::size_t kSlotHeaderSize = 8;

VOXDllExport bool geometryIsValid(const SegmentGeometry &geometry);
/* Bytes of a segment with this geometry (the geometry must be valid). */
VOXDllExport std::size_t segmentSize(const SegmentGeometry &geometry);

/* The segment name of a receive port: "/<prefix>_<port>". The port encodes the domain and the
 * participant index; the default prefix names the user ("rdv<uid>"), so that users on one host
 * never collide, and tests pass a prefix of their own run. */
VOXDllExport std::string segmentName(const std::string &prefix, uint32_t port);
VOXDllExport std::string defaultSegmentPrefix();

/* Validating reader over a segment image (the owner's mapping, or any bytes in the fuzz target). */
class VOXDllExport SegmentReader {
public:
    enum class Result {
        Message,   /* a message was copied out */
        Empty,     /* nothing to read */
        Dropped,   /* a corrupt slot or corrupt indices were found and skipped */
    };

    /* Checks the header of `size` bytes at `base` (8-aligned) and keeps the geometry; false when
     * the bytes are not a segment of this version and size. */
    bool attach(void *base, std::size_t size);
    /* Resets the ring indices (the owner, right after creating the segment). */
    void initialize();

    /* Copies the next message into `out` (at least slotSize() bytes) and consumes it. */
    Result next(uint8_t *out, std::size_t capacity, std::size_t *length);
    /* Sleeps until a writer appends or `timeoutMs` passes; returns at once when the ring is not
     * empty. Spurious returns are allowed. */
    void waitForData(int timeoutMs);
    /* Wakes a waitForData() in progress (the owner, when it stops its receive thread). */
    void wake();
    /* True when a writer has appended a message not taken yet: a check of one word, no system
     * call, for a thread that polls before it sleeps. */
    bool hasData() const;

    uint32_t slotSize() const { return slotSize_; }
    uint32_t slotCount() const { return slotCount_; }
    uint64_t corruptionsSeen() const { return corruptions_; }

private:
    uint8_t *base_ = nullptr;
    std::size_t size_ = 0;
    uint32_t slotCount_ = 0;
    uint32_t slotSize_ = 0;
    uint32_t head_ = 0; /* private copy: the shared one is only published, never trusted */
    uint64_t corruptions_ = 0;
};

/* A mapping of a segment, unmapped when the last of its holders lets go. */
struct Mapping;

/* The owner's side: creates the segment, reads from it, removes it when destroyed. */
class VOXDllExport ReceiveQueue {
public:
    enum class CreateStatus { Created, InUse, Failed };

    /* Creates the segment `name` (reclaiming a stale one of a dead owner). InUse when a live
     * process owns the name, Failed (logged) on any other error. */
    static std::unique_ptr<ReceiveQueue> create(const std::string &name, const SegmentGeometry &geometry,
                                                mode_t mode, CreateStatus *status);
    ~ReceiveQueue();
    ReceiveQueue(const ReceiveQueue &) = delete;
    ReceiveQueue &operator=(const ReceiveQueue &) = delete;

    const std::string &name() const { return name_; }
    SegmentReader &reader() { return reader_; }
    /* Messages writers dropped because the ring was full (best effort or back-pressure timeout). */
    uint64_t droppedFull() const;

private:
    ReceiveQueue() = default;
    std::string name_;
    int fd_ = -1;
    /* Shared with the writers of this process, which append through it (see QueueWriter). */
    std::shared_ptr<Mapping> mapping_;
    SegmentReader reader_;
};

/* A writer's handle on another participant's segment. A segment whose owner is of this process
 * is not opened again: the writer appends through the owner's mapping, so that participants of
 * one process cost no descriptor or mapping per pair. The mapping outlives the owner's queue
 * until its last writer lets go; a writer sees the closed state and reopens the name. */
class VOXDllExport QueueWriter {
public:
    enum class OpenStatus { Opened, Missing, NotReady, Invalid };
    enum class SendStatus { Sent, Full, TooLarge, Closed };

    /* Opens the segment `name`: Missing when there is none, NotReady when its owner is still
     * creating it, Invalid (logged) when it is not a valid segment. */
    static std::unique_ptr<QueueWriter> open(const std::string &name, OpenStatus *status);
    ~QueueWriter();
    QueueWriter(const QueueWriter &) = delete;
    QueueWriter &operator=(const QueueWriter &) = delete;

    /* Appends the concatenated buffers as one message. When the ring is full, a best-effort send
     * drops the message (Full) and a reliable one waits up to `waitMs` for the reader to make room
     * (Full when it did not). Closed when the owner has closed the segment or died: the handle
     * should be dropped and the name opened again. */
    SendStatus send(const void *const *data, const std::size_t *sizes, std::size_t count, bool reliable,
                    int waitMs);
    /* Whether the owner is gone (closed the segment or died); one system call. */
    bool ownerGone() const;

    uint32_t slotSize() const { return slotSize_; }

private:
    QueueWriter() = default;
    int fd_ = -1; /* -1 when the owner is of this process */
    std::shared_ptr<Mapping> mapping_;
    uint8_t *map_ = nullptr;
    uint32_t slotCount_ = 0;
    uint32_t slotSize_ = 0;
};

/* Removes every segment under `prefix` whose owner is gone; returns how many (tests, tools). */
VOXDllExport int reclaimStaleSegments(const std::string &prefix);
/* Whether a segment of this name exists. */
VOXDllExport bool segmentExists(const std::string &name);

}  // namespace vox::netio::shm

#endif
