/*
 * Tests the shared-memory receive queue: a ReceiveQueue owns a named segment and reads from it,
 * and QueueWriters open it by name and send into its ring of slots. Most tests create a queue,
 * open a writer, send and take messages in the same process. Others fork a child and kill it to
 * leave a stale segment or a held lock, or map the segment a second time to damage its header and
 * slots. Segment names share one prefix per run, so the reclaim counts cover what all tests of the
 * run left behind, and each test has to leave nothing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "netio/netio_shmem_segment.h"

using namespace vox::netio::shm;

#if defined(__SANITIZE_THREAD__)
// GCC defines __SANITIZE_THREAD__ while Clang answers through __has_feature, hence the two places.
// The macro makes the robust-lock test skip itself.
#define SHMEM_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SHMEM_TEST_UNDER_TSAN 1
#endif
#endif

namespace {

/* Segment names unique to this run, so that parallel runs on one machine never collide. */
std::string runPrefix()
{
    // Built once, so that all names of the run and the calls to reclaimStaleSegments use the same
    // prefix.
    static const std::string prefix = [] {
        std::random_device rd;
        return "rdvtest" + std::to_string(::getpid()) + "x" + std::to_string(rd() % 100000);
    }();
    return prefix;
}

std::string uniqueName()
{
    static std::atomic<uint32_t> counter{0};
    return segmentName(runPrefix(), counter.fetch_add(1));
}

// The tests count on these defaults: four sends fill the ring, and a text of 65 bytes is one too
// long for a slot.
SegmentGeometry smallGeometry(uint32_t count = 4, uint32_t size = 64)
{
    SegmentGeometry g;
    g.slotCount = count;
    g.slotSize = size;
    return g;
}

// A wrong status is recorded but does not stop the caller, which may get a null queue back; tests
// that must not go on without one assert it.
std::unique_ptr<ReceiveQueue> createQueue(const std::string &name, const SegmentGeometry &g = smallGeometry())
{
    ReceiveQueue::CreateStatus status{};
    auto queue = ReceiveQueue::create(name, g, 0600, &status);
    EXPECT_EQ(status, ReceiveQueue::CreateStatus::Created);
    return queue;
}

// Opening also succeeds on a segment whose owner has died, so Opened alone does not tell that
// somebody reads; ownerGone does.
std::unique_ptr<QueueWriter> openWriter(const std::string &name)
{
    QueueWriter::OpenStatus status{};
    auto writer = QueueWriter::open(name, &status);
    EXPECT_EQ(status, QueueWriter::OpenStatus::Opened);
    return writer;
}

// By default a best-effort send with no wait. An empty text becomes a message of size 0, which
// send refuses.
QueueWriter::SendStatus sendText(QueueWriter &writer, const std::string &text, bool reliable = false, int waitMs = 0)
{
    const void *data[] = {text.data()};
    const std::size_t sizes[] = {text.size()};
    return writer.send(data, sizes, 1, reliable, waitMs);
}

/* Next message as text; "" when empty, "<dropped>" when the reader dropped something. */
std::string take(SegmentReader &reader)
{
    // One slot's size is enough for any valid message, since a message never spans slots.
    std::vector<uint8_t> buffer(reader.slotSize());
    std::size_t length = 0;
    switch (reader.next(buffer.data(), buffer.size(), &length)) {
    case SegmentReader::Result::Message:
        return std::string(buffer.begin(), buffer.begin() + static_cast<long>(length));
    case SegmentReader::Result::Dropped:
        return "<dropped>";
    case SegmentReader::Result::Empty:
        break;
    }
    // Send refuses empty messages, so an empty string cannot be mistaken for one that was
    // received.
    return "";
}

/* A second mapping of a segment, as a faulty or hostile process would have it. */
struct RawMapping {
    explicit RawMapping(const std::string &name)
    {
        fd = ::shm_open(name.c_str(), O_RDWR, 0);
        struct stat st {};
        ::fstat(fd, &st);
        // Taken from the segment itself, so that it is the full size its header describes; the
        // attach test relies on this.
        size = static_cast<std::size_t>(st.st_size);
        // Shared, so that a word changed here is changed for the queue's reader and the writers
        // too.
        base = static_cast<uint8_t *>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    }
    ~RawMapping()
    {
        ::munmap(base, size);
        ::close(fd);
    }
    // The offset is in bytes, not words, and has to be a multiple of 4 to give an aligned word.
    uint32_t &word(std::size_t offset) { return *reinterpret_cast<uint32_t *>(base + offset); }
    int fd = -1;
    std::size_t size = 0;
    uint8_t *base = nullptr;
};

/* Offsets of the header words the tests corrupt (the layout is the segment's wire format). */
constexpr std::size_t kVersionOffset = 4;
// The slot size is the next word, at offset 20; the tests reach it as kSlotCountOffset + 4.
constexpr std::size_t kSlotCountOffset = 16;
// A pthread mutex lies here, inside the segment, so that writers of different processes exclude
// each other.
constexpr std::size_t kWriterLockOffset = 64;
// A running count rather than a slot number: it has to be masked with the slot count less one to
// find a slot.
constexpr std::size_t kTailOffset = 128;

TEST(ShmemSegment, MessagesGoThroughInOrderAndTheSegmentIsPrivateAndRemoved)
{
    // Kept outside the scope below, which destroys the queue and the writer at its end.
    const std::string name = uniqueName();
    {
        auto queue = createQueue(name);
        ASSERT_TRUE(queue);
        struct stat st {};
        const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fstat(fd, &st), 0);
        ::close(fd);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        auto writer = openWriter(name);
        ASSERT_TRUE(writer);
        /* Gathered buffers become one message. */
        const char a[] = "head-", b[] = "tail";
        const void *data[] = {a, b};
        // The lengths leave out the terminating zeros: 5 for "head-" and 4 for "tail".
        const std::size_t sizes[] = {5, 4};
        EXPECT_EQ(writer->send(data, sizes, 2, false, 0), QueueWriter::SendStatus::Sent);
        EXPECT_EQ(sendText(*writer, "second"), QueueWriter::SendStatus::Sent);
        EXPECT_EQ(take(queue->reader()), "head-tail");
        EXPECT_EQ(take(queue->reader()), "second");
        EXPECT_EQ(take(queue->reader()), "");
        /* Ring wrap-around. */
        for (int i = 0; i < 10; ++i) {
            // Ten messages through four slots use each slot at least twice, with the ring emptied
            // after each one.
            ASSERT_EQ(sendText(*writer, "m" + std::to_string(i)), QueueWriter::SendStatus::Sent);
            ASSERT_EQ(take(queue->reader()), "m" + std::to_string(i));
        }
        // The slot holds 64 bytes, so 65 is the first size refused. Size 0 gets the same answer
        // below, as the reader treats a zero length as damage.
        EXPECT_EQ(sendText(*writer, std::string(65, 'x')), QueueWriter::SendStatus::TooLarge);
        EXPECT_EQ(sendText(*writer, ""), QueueWriter::SendStatus::TooLarge);
        EXPECT_FALSE(writer->ownerGone());
        // Destroying the queue removes the name, but the writer still has the segment open. It has
        // to learn from the segment that its owner went, and its sends then report Closed.
        queue.reset();
        EXPECT_FALSE(segmentExists(name));
        EXPECT_TRUE(writer->ownerGone());
        EXPECT_EQ(sendText(*writer, "late"), QueueWriter::SendStatus::Closed);
    }
}

TEST(ShmemSegment, BadNamesAndGeometriesAreRefused)
{
    // A null name stands for a fresh valid one, so in those rows only the geometry can be the
    // cause of the refusal. The bad names come with the good geometry of 4 slots of 64 bytes.
    const struct {
        const char *name;
        uint32_t count, size;
    } cases[] = {{"", 4, 64}, {"noslash", 4, 64}, {"/a/b", 4, 64}, {nullptr, 3, 64}, {nullptr, 0, 64},
                 {nullptr, 4, 60}, {nullptr, 4, 0}, {nullptr, kSlotCountMax * 2, 64}, {nullptr, 4, kSlotSizeMax + 8}};
    for (const auto &c : cases) {
        const std::string name = c.name != nullptr ? c.name : uniqueName();
        ReceiveQueue::CreateStatus status{};
        EXPECT_FALSE(ReceiveQueue::create(name, smallGeometry(c.count, c.size), 0600, &status)) << name;
        EXPECT_EQ(status, ReceiveQueue::CreateStatus::Failed);
        // A refused creation must not leave a half-made segment under the name.
        EXPECT_FALSE(segmentExists(name));
    }
}

namespace {

/* A child creates the segment `name` and is killed: the segment stays behind, stale. */
void leaveStale(const std::string &name)
{
    // SIGKILL runs no destructors, so the name is not removed, while the kernel releases the locks
    // the child held. The ASSERTs here return from this helper only; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReceiveQueue::CreateStatus status{};
        auto queue = ReceiveQueue::create(name, smallGeometry(), 0600, &status);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    // Shows that the child died by the signal and did not reach its _exit.
    ASSERT_TRUE(WIFSIGNALED(wstatus));
    ASSERT_TRUE(segmentExists(name));
}

}  // namespace

TEST(ShmemSegment, ALiveOwnerKeepsItsNameAndADeadOnesSegmentIsReclaimed)
{
    const std::string name = uniqueName();
    {
        auto queue = createQueue(name);
        ReceiveQueue::CreateStatus status{};
        EXPECT_FALSE(ReceiveQueue::create(name, smallGeometry(), 0600, &status));
        EXPECT_EQ(status, ReceiveQueue::CreateStatus::InUse);
        // The owner is alive, so nothing is reclaimed. The count covers the whole prefix, so it
        // would also show a stale segment left by an earlier test.
        EXPECT_EQ(reclaimStaleSegments(runPrefix()), 0);
    }
    ASSERT_NO_FATAL_FAILURE(leaveStale(name));
    {
        /* A writer that had it open sees that the owner is gone. */
        auto writer = openWriter(name);
        ASSERT_TRUE(writer);
        EXPECT_TRUE(writer->ownerGone());
        auto queue = createQueue(name);
        ASSERT_TRUE(queue);
        // Opened after the new owner took the name, so this writer reaches the new queue; the
        // earlier one served only to see the dead owner.
        auto fresh = openWriter(name);
        EXPECT_EQ(sendText(*fresh, "again"), QueueWriter::SendStatus::Sent);
        EXPECT_EQ(take(queue->reader()), "again");
    }
    EXPECT_FALSE(segmentExists(name));
}

/* Every send to a dead owner's port checks whether the owner is gone, holding the segment's
 * lock shared for a moment: a new owner that comes meanwhile still reclaims the segment (it
 * took the check for a live owner, and its participant went to another index, leaving the
 * dead one's segments behind). */
TEST(ShmemSegment, ASendersCheckOnADeadOwnerDoesNotKeepItsSegment)
{
    const std::string name = uniqueName();
    ASSERT_NO_FATAL_FAILURE(leaveStale(name));
    const int check = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    ASSERT_GE(check, 0);
    // Stands in for a sender's check. LOCK_NB makes a conflict fail the test at once instead of
    // hanging it.
    ASSERT_EQ(::flock(check, LOCK_SH | LOCK_NB), 0);
    // The lock is let go after 20 ms, so the creation below normally meets it held and has to get
    // past it instead of reporting InUse.
    std::thread sender([check] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::flock(check, LOCK_UN);
    });
    auto queue = createQueue(name);
    // Joined before the descriptor is closed, which the thread still uses, and before the next
    // ASSERT: returning with a joinable std::thread would end the program.
    sender.join();
    ::close(check);
    ASSERT_TRUE(queue);
    auto writer = openWriter(name);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->ownerGone());
    EXPECT_EQ(sendText(*writer, "new owner"), QueueWriter::SendStatus::Sent);
    EXPECT_EQ(take(queue->reader()), "new owner");
    queue.reset();
    EXPECT_FALSE(segmentExists(name));
}

TEST(ShmemSegment, WritersRefuseMissingUnfinishedAndForeignSegments)
{
    QueueWriter::OpenStatus status{};
    EXPECT_FALSE(QueueWriter::open(uniqueName(), &status));
    EXPECT_EQ(status, QueueWriter::OpenStatus::Missing);

    const std::string name = uniqueName();
    // Built by hand to stop at each stage of a creation: first no size, then a size with zeroed
    // content, then content that is not a segment header.
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(QueueWriter::open(name, &status));
    EXPECT_EQ(status, QueueWriter::OpenStatus::NotReady);  // size 0: being created
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    EXPECT_FALSE(QueueWriter::open(name, &status));
    EXPECT_EQ(status, QueueWriter::OpenStatus::NotReady);  // no magic yet
    // A nonzero first word that is not the magic gives Invalid, whereas the zeros left by
    // ftruncate gave NotReady.
    std::vector<uint8_t> junk(4096, 0xA5);
    ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), 0), static_cast<ssize_t>(junk.size()));
    EXPECT_FALSE(QueueWriter::open(name, &status));
    EXPECT_EQ(status, QueueWriter::OpenStatus::Invalid);
    ::close(fd);
    /* A segment nobody holds is reclaimed, whatever its content. */
    EXPECT_EQ(reclaimStaleSegments(runPrefix()), 1);
    EXPECT_FALSE(segmentExists(name));
}

TEST(ShmemSegment, AFullRingDropsBestEffortAndBoundsTheReliableWait)
{
    const std::string name = uniqueName();
    auto queue = createQueue(name);
    auto writer = openWriter(name);
    // Fills all four slots, with nothing taken yet.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(sendText(*writer, "f" + std::to_string(i)), QueueWriter::SendStatus::Sent);
    }
    EXPECT_EQ(sendText(*writer, "best effort"), QueueWriter::SendStatus::Full);
    // The reliable send may wait 20 ms for room, but nobody reads meanwhile, so it ends with Full
    // too. Both refusals count in droppedFull.
    EXPECT_EQ(sendText(*writer, "reliable", true, 20), QueueWriter::SendStatus::Full);
    EXPECT_EQ(queue->droppedFull(), 2u);
    EXPECT_EQ(take(queue->reader()), "f0");
    // Taking "f0" freed one slot, so the same kind of send now succeeds.
    EXPECT_EQ(sendText(*writer, "room", true, 20), QueueWriter::SendStatus::Sent);
    // The two refused texts must not turn up, and "room" comes after the messages that were
    // already queued.
    for (const char *expected : {"f1", "f2", "f3", "room", ""}) {
        EXPECT_EQ(take(queue->reader()), expected);
    }
}

TEST(ShmemSegment, ReliableWritersWaitForTheReaderAndNothingIsLostOrReordered)
{
    const std::string name = uniqueName();
    // Eight slots for 9000 messages: the writers run into a full ring again and again and depend
    // on the reader to free slots.
    auto queue = createQueue(name, smallGeometry(8, 64));
    constexpr int kWriters = 3;
    constexpr int kPerWriter = 3000;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            auto writer = openWriter(name);
            for (int i = 0; i < kPerWriter; ++i) {
                // Each message carries its writer's number and a sequence number, so the reader
                // can check every writer's order on its own.
                const uint32_t value[2] = {static_cast<uint32_t>(w), static_cast<uint32_t>(i)};
                const void *data[] = {value};
                const std::size_t sizes[] = {sizeof(value)};
                if (writer->send(data, sizes, 1, true, 10000) != QueueWriter::SendStatus::Sent) {
                    ++failures;
                }
            }
        });
    }
    std::vector<uint32_t> nextOf(kWriters, 0);
    int received = 0;
    std::vector<uint8_t> buffer(64);
    // Bounds the loop, so that a lost message shows as a wrong count instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received < kWriters * kPerWriter && std::chrono::steady_clock::now() < deadline) {
        std::size_t length = 0;
        const auto result = queue->reader().next(buffer.data(), buffer.size(), &length);
        if (result == SegmentReader::Result::Empty) {
            // A short wait, so that the deadline is looked at again even when no more data comes.
            queue->reader().waitForData(50);
            continue;
        }
        ASSERT_EQ(result, SegmentReader::Result::Message);
        ASSERT_EQ(length, 8u);
        uint32_t value[2];
        std::memcpy(value, buffer.data(), sizeof(value));
        ASSERT_LT(value[0], static_cast<uint32_t>(kWriters));
        // Order holds within one writer only; messages of different writers may interleave freely.
        ASSERT_EQ(value[1], nextOf[value[0]]) << "writer " << value[0];
        ++nextOf[value[0]];
        ++received;
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(received, kWriters * kPerWriter);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(queue->reader().corruptionsSeen(), 0u);
}

TEST(ShmemSegment, CorruptIndicesAndLengthsAreDroppedAndTheRingRecovers)
{
    const std::string name = uniqueName();
    auto queue = createQueue(name);
    auto writer = openWriter(name);
    RawMapping raw(name);
    // A slot is 8 bytes of header, starting with the length word, followed by 64 bytes of data.
    const std::size_t stride = 8 + 64;
    const struct {
        const char *what;
        // 65 is one more than the slot holds, so it checks the exact limit; the largest 32-bit
        // value checks that the comparison does not overflow.
        uint32_t length;
    } lengths[] = {{"zero length", 0}, {"beyond the slot", 65}, {"huge", 0xFFFFFFFFu}};
    for (const auto &c : lengths) {
        ASSERT_EQ(sendText(*writer, "victim"), QueueWriter::SendStatus::Sent);
        ASSERT_EQ(sendText(*writer, "next"), QueueWriter::SendStatus::Sent);
        /* The tail points one past the second message; the first sits two slots back. */
        const uint32_t tail = raw.word(kTailOffset);
        // With a tail of 4, (4 - 2) & 3 gives slot 2, whose length word is 2 * 72 = 144 bytes
        // after kSlotsOffset.
        raw.word(kSlotsOffset + ((tail - 2) & 3) * stride) = c.length;
        EXPECT_EQ(take(queue->reader()), "<dropped>") << c.what;
        // Only the damaged message is lost; the one after it is still delivered.
        EXPECT_EQ(take(queue->reader()), "next") << c.what;
    }
    /* A tail far ahead of the head: everything between is dropped, then the ring works again. */
    raw.word(kTailOffset) += 1000;
    // The whole jump gives a single Dropped, not one for each of the 1000 missing messages, and
    // leaves the ring empty.
    EXPECT_EQ(take(queue->reader()), "<dropped>");
    EXPECT_EQ(take(queue->reader()), "");
    EXPECT_EQ(sendText(*writer, "after"), QueueWriter::SendStatus::Sent);
    EXPECT_EQ(take(queue->reader()), "after");
    // Three bad lengths and one bad tail.
    EXPECT_EQ(queue->reader().corruptionsSeen(), 4u);
}

TEST(ShmemSegment, TheReaderRefusesHeadersThatDoNotDescribeTheSegment)
{
    const std::string name = uniqueName();
    auto queue = createQueue(name);
    RawMapping raw(name);
    // A reader of its own, so that the queue's reader stays attached as it was.
    SegmentReader reader;
    ASSERT_TRUE(reader.attach(raw.base, raw.size));
    // The header describes more bytes than the size passed in, so reading the last slot would go
    // past the end.
    EXPECT_FALSE(reader.attach(raw.base, raw.size - 8));
    EXPECT_FALSE(reader.attach(raw.base + 4, raw.size - 8));
    EXPECT_FALSE(reader.attach(nullptr, raw.size));
    // 16 bytes end before the slot count word, so the header itself is not complete.
    EXPECT_FALSE(reader.attach(raw.base, 16));
    // Offset 0 is the magic. A slot count of 8 is accepted for other segments, but this one was
    // made for 4, so the count does not match its size. The last row changes the slot size word.
    const struct {
        std::size_t offset;
        uint32_t value;
    } cases[] = {{0, 0x12345678u}, {kVersionOffset, 99}, {kSlotCountOffset, 3}, {kSlotCountOffset, 8},
                 {kSlotCountOffset + 4, 60}};
    for (const auto &c : cases) {
        const uint32_t saved = raw.word(c.offset);
        raw.word(c.offset) = c.value;
        EXPECT_FALSE(reader.attach(raw.base, raw.size)) << c.offset << "=" << c.value;
        // Put back so that each case has one wrong word only and the final attach sees the
        // original header.
        raw.word(c.offset) = saved;
    }
    EXPECT_TRUE(reader.attach(raw.base, raw.size));
}

TEST(ShmemSegment, AWriterThatDiedHoldingTheLockDoesNotBlockTheOthers)
{
#if defined(SHMEM_TEST_UNDER_TSAN)
    /* ThreadSanitizer does not count a lock taken over from a dead owner (EOWNERDEAD) as taken and
     * reports its unlock; the case is about processes, not threads, and runs in the other builds. */
    GTEST_SKIP() << "robust-lock recovery is not modelled by ThreadSanitizer";
#endif
    const std::string name = uniqueName();
    auto queue = createQueue(name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child locks the mutex through its own mapping of the segment, as a separate writer
        // process would.
        RawMapping raw(name);
        ::pthread_mutex_lock(reinterpret_cast<pthread_mutex_t *>(raw.base + kWriterLockOffset));
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int wstatus = 0;
    // The child must be dead before the send, so that the writer meets a lock whose owner is gone
    // rather than one still held.
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    auto writer = openWriter(name);
    EXPECT_EQ(sendText(*writer, "still works"), QueueWriter::SendStatus::Sent);
    EXPECT_EQ(take(queue->reader()), "still works");
    // A second send shows that the lock was repaired and not just taken over: a robust mutex
    // unlocked without being marked consistent can never be locked again.
    EXPECT_EQ(sendText(*writer, "and again"), QueueWriter::SendStatus::Sent);
    EXPECT_EQ(take(queue->reader()), "and again");
}

TEST(ShmemSegment, ASleepingReaderWakesForANewMessage)
{
    const std::string name = uniqueName();
    auto queue = createQueue(name);
    auto writer = openWriter(name);
    std::thread sender([&] {
        // Gives the reader time to go to sleep on the empty ring first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sendText(*writer, "wake");
    });
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A wait may end with nothing to take; the text is then empty and the loop waits again until
    // the deadline.
    while (got.empty() && std::chrono::steady_clock::now() < deadline) {
        queue->reader().waitForData(10000);
        got = take(queue->reader());
    }
    sender.join();
    EXPECT_EQ(got, "wake");
}

}  // namespace
