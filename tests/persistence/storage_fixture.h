// What the storage tests share: forked children, a temporary directory, a participant with the
// Shapes and Notes topics and the writers and readers that keep their state in files.
#ifndef redevadi_tests_storage_fixture_h
#define redevadi_tests_storage_fixture_h

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../publication/publication_fixture.h"

namespace storagetest {

using namespace std::chrono_literals;
using pubtest::Shape;
using pubtest::Types;

/* A directory of the test's own, removed with what it holds. */
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal. It returns null on failure, which leaves path_
        // empty.
        char pattern[] = "/tmp/redevadi_store_XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    // Runs in the test process only: children leave through _exit or a signal, so their copies of
    // a TempDir made before the fork never remove the directory the parent still uses.
    ~TempDir()
    {
        // An empty path_ means no directory was made, so there is nothing to remove.
        if (!path_.empty()) {
            const std::string command = "rm -rf '" + path_ + "'";
            (void)std::system(command.c_str());
        }
    }
    // Only joins the names and creates nothing, so a name such as "missing/dir/reader.db" gives a
    // path whose directory does not exist.
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file as raw bytes, for comparing before and after or for searching a trace. A file
// that cannot be opened gives the same empty string as an empty file.
inline std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take each octet as it is; formatted input would skip white space and
    // break the byte comparison.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/* A child's failure, with where it happened: printed, then the child exits with status 1. */
#define CHILD_CHECK(cond)                                                                     \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "child check failed at line %d: %s\n", __LINE__, #cond);     \
            std::fflush(stderr);                                                              \
            _exit(1);                                                                         \
        }                                                                                     \
    } while (0)

/* Runs `body` in a child process; its exit status (0: every check held). */
inline int inChild(const std::function<void()> &body)
{
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending output
    // and could print it a second time when it flushes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        // Nodes made inside the body are already destroyed here. _exit then skips exit handlers,
        // static destructors and the stack objects inherited from the parent. It does not flush
        // stdio either, so children report on stderr.
        _exit(0);
    }
    int status = 0;
    // A failed fork or wait gives -1, which no exit status (0 to 255) and no signal result (above
    // 128) can equal.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    // A killed child is told apart by its signal: SIGKILL is 9 on Linux, so it gives 137, which
    // tests compare with 128 + SIGKILL. A failed CHILD_CHECK gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* The domain of the test process (children share it with each other, not with other programs). */
inline DDS_Long domain()
{
    return testsupport::processDomain();
}

// Node::writer copies these into the QoS. A test changes only the fields it is about and keeps the
// defaults for the rest: WAL journal, full synchronization, restore and vacuum on.
struct StorageOptions {
    DDS_PersistentJournalKind journal = DDS_WAL_PERSISTENT_JOURNAL;
    DDS_PersistentSynchronizationKind sync = DDS_FULL_PERSISTENT_SYNCHRONIZATION;
    bool restore = true;
    bool vacuum = true;
    DDS_DurabilityQosPolicyKind durability = DDS_PERSISTENT_DURABILITY_QOS;
    std::string trace;  // empty: none
    DDS_Duration_t lifespan = DDS_DURATION_INFINITE;
    DDS_Long sampleCache = 0;  // > 0: writer_memory_state false with this sample cache
    DDS_Long instanceCache = 0;  // > 0: writer_memory_state false with this instance cache
};

/* A reader's checkpoint file (empty: none), how often it records, whether it starts from it, and
 * the reader's durability. */
struct ReaderStorage {
    // Tests fill this struct by position, as in {readerFile, 100, true}, so the order of the
    // members matters.
    std::string file;
    // The tests accept at most frequency - 1 samples again after a kill: none for 1, three for 4.
    // For 1000, above the 10 written, all 10 may come again.
    DDS_UnsignedLong frequency = 1;
    bool restore = true;
    // Transient local lets a late reader ask for what was written before it matched; tests set
    // volatile to receive only later samples.
    DDS_DurabilityQosPolicyKind durability = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
};

/* What a child makes: the types, a participant with the topics, and what it needs of them. */
class Node {
public:
    // Must be made in a child process: a failed step ends the process through CHILD_CHECK. Several
    // Nodes in one child are separate participants in the same domain, which is how a test gets a
    // writer side and a reader side.
    Node() : types_(std::make_unique<Types>())
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        (void)DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        (void)DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1);
        // The slot owns its string: the old one is freed before the duplicate replaces it, and the
        // finalize below frees the duplicate. With the length set to 1, loopback is the only
        // initial peer.
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, domain(), &qos, nullptr,
                                                                       DDS_STATUS_MASK_NONE);
        // Has to follow the create call, which reads the QoS strings that this frees.
        DDS_DomainParticipantQos_finalize(&qos);
        CHILD_CHECK(participant_ != nullptr);
        // Types are registered before the topics, because create_topic refers to them by these
        // registered names.
        CHILD_CHECK(DDS_DomainParticipant_register_type(participant_, "Shape", types_->shape->plugin(), nullptr) ==
                    DDS_RETCODE_OK);
        CHILD_CHECK(DDS_DomainParticipant_register_type(participant_, "Note", types_->note->plugin(), nullptr) ==
                    DDS_RETCODE_OK);
        shapes_ = DDS_DomainParticipant_create_topic(participant_, "Shapes", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                     DDS_STATUS_MASK_NONE);
        // Gives tests a topic of another type, to try a file that was made for Shapes.
        notes_ = DDS_DomainParticipant_create_topic(participant_, "Notes", "Note", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                    DDS_STATUS_MASK_NONE);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr,
                                                            DDS_STATUS_MASK_NONE);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
        CHILD_CHECK(shapes_ != nullptr && notes_ != nullptr && publisher_ != nullptr && subscriber_ != nullptr);
    }
    // Contained entities go first, since a participant that still has some cannot be deleted.
    // Writers and readers obtained from this Node are invalid afterwards. This is an orderly end,
    // so tests of an abrupt one leave by _exit or SIGKILL before it runs.
    ~Node()
    {
        (void)DDS_DomainParticipant_delete_contained_entities(participant_);
        (void)DDS_DomainParticipantFactory_delete_participant(factory_, participant_);
    }
    // A copy would delete the same participant a second time.
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    /* A reliable keep-all writer of `topic` (Shapes by default) keeping its history in `file`. */
    DDS_DataWriter *writer(const std::string &file, const StorageOptions &options = {}, DDS_Topic *topic = nullptr)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        (void)DDS_Publisher_get_default_datawriter_qos(publisher_, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.durability.kind = options.durability;
        qos.durability.storage_settings.enable = DDS_BOOLEAN_TRUE;
        // The QoS owns file_name: the old string is freed before it is replaced, and finalize
        // frees the duplicate once the writer has been created.
        DDS_String_free(qos.durability.storage_settings.file_name);
        qos.durability.storage_settings.file_name = DDS_String_dup(file.c_str());
        qos.durability.storage_settings.journal_kind = options.journal;
        qos.durability.storage_settings.synchronization_kind = options.sync;
        qos.durability.storage_settings.restore = options.restore ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.durability.storage_settings.vacuum = options.vacuum ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.lifespan.duration = options.lifespan;
        // Equal initial and maximum counts fix the cache size. With 4 and a history of 50 samples,
        // most payloads have to come back from the file. Zero leaves the memory settings at their
        // defaults.
        if (options.sampleCache > 0) {
            qos.durability.storage_settings.writer_memory_state = DDS_BOOLEAN_FALSE;
            qos.durability.storage_settings.writer_sample_cache_allocation.initial_count = options.sampleCache;
            qos.durability.storage_settings.writer_sample_cache_allocation.max_count = options.sampleCache;
        }
        // Independent of the sample cache: either or both may be set, and each one switches
        // writer_memory_state off.
        if (options.instanceCache > 0) {
            qos.durability.storage_settings.writer_memory_state = DDS_BOOLEAN_FALSE;
            qos.durability.storage_settings.writer_instance_cache_allocation.initial_count = options.instanceCache;
            qos.durability.storage_settings.writer_instance_cache_allocation.max_count = options.instanceCache;
            // The initial count is already the maximum, so there is no step to grow by.
            qos.durability.storage_settings.writer_instance_cache_allocation.incremental_count = 0;
        }
        if (!options.trace.empty()) {
            qos.durability.storage_settings.trace_file_name = DDS_String_dup(options.trace.c_str());
        }
        // Null is passed on to the caller and not checked here, because the tests of refused files
        // expect it.
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher_, topic != nullptr ? topic : shapes_, &qos,
                                                            nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&qos);
        return w;
    }

    /* A reliable keep-all reader of Shapes (of `topic` when given), transient local unless
     * `storage` says otherwise, recording its checkpoints in `storage.file` when one is named. */
    DDS_DataReader *reader(const ReaderStorage &storage = {}, DDS_Topic *topic = nullptr)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        (void)DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.durability.kind = storage.durability;
        // Without a file name the storage settings keep their defaults, and frequency and restore
        // have no effect.
        if (!storage.file.empty()) {
            qos.durability.storage_settings.enable = DDS_BOOLEAN_TRUE;
            DDS_String_free(qos.durability.storage_settings.file_name);
            qos.durability.storage_settings.file_name = DDS_String_dup(storage.file.c_str());
            qos.durability.storage_settings.synchronization_kind = DDS_FULL_PERSISTENT_SYNCHRONIZATION;
            qos.durability.storage_settings.reader_checkpoint_frequency = storage.frequency;
            qos.durability.storage_settings.restore = storage.restore ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        // As with writer(), a refused file shows as a null result that the caller checks.
        DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber_,
                                                             DDS_Topic_as_topicdescription(topic != nullptr ? topic : shapes_),
                                                             &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return r;
    }

    // The nil handle makes the writer find the instance from the key in the sample, the id. The
    // color is fixed, and the trace test searches for it to show that no payload is logged.
    DDS_ReturnCode_t write(DDS_DataWriter *w, int32_t id, int32_t x)
    {
        Shape *sample = types_->makeShape(id, "BLUE", x);
        const DDS_ReturnCode_t rc = DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
        types_->shape->deleteSample(sample);
        return rc;
    }

    // Only the key of the sample matters here. Tests expect DDS_RETCODE_PRECONDITION_NOT_MET when
    // the instance is already unregistered, so the code is returned unchecked.
    DDS_ReturnCode_t unregister(DDS_DataWriter *w, int32_t id)
    {
        Shape *sample = types_->makeShape(id, "BLUE", 0);
        const DDS_ReturnCode_t rc =
                DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, sample, &DDS_HANDLE_NIL);
        types_->shape->deleteSample(sample);
        return rc;
    }

    DDS_ReturnCode_t dispose(DDS_DataWriter *w, int32_t id)
    {
        Shape *sample = types_->makeShape(id, "BLUE", 0);
        const DDS_ReturnCode_t rc =
                DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
        types_->shape->deleteSample(sample);
        return rc;
    }

    /* Registers (lookup false) or looks up the instance `id`: its handle (nil: none). */
    DDS_InstanceHandle_t instance(DDS_DataWriter *w, int32_t id, bool lookup)
    {
        Shape *sample = types_->makeShape(id, "BLUE", 0);
        // A lookup leaves the writer's instances as they are, so it can show that an unregistered
        // instance is unknown: it then gives nil.
        const DDS_InstanceHandle_t handle = lookup ? DDS_DataWriter_lookup_instance_untypedI(w, sample)
                                                   : DDS_DataWriter_register_instance_untypedI(w, sample);
        types_->shape->deleteSample(sample);
        return handle;
    }

    /* The key (id) of the writer's instance `handle`; -1 when the writer cannot give it. */
    int32_t keyOf(DDS_DataWriter *w, const DDS_InstanceHandle_t &handle)
    {
        Shape *sample = types_->makeShape(-1, "", 0);
        // The id is copied out before the sample is deleted.
        const int32_t id = DDS_DataWriter_get_key_value_untypedI(w, sample, &handle) == DDS_RETCODE_OK ? sample->id : -1;
        types_->shape->deleteSample(sample);
        return id;
    }

    DDS_Topic *shapes() const { return shapes_; }
    DDS_Topic *notes() const { return notes_; }
    DDS_Publisher *publisher() const { return publisher_; }

private:
    // Members are destroyed after the destructor's body, so the type plugins outlive the
    // participant they were registered with.
    std::unique_ptr<Types> types_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *shapes_ = nullptr;
    DDS_Topic *notes_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

/* One received sample: its x and its publication sequence number. */
struct Received {
    int32_t x;
    int64_t sn;
};

/* What the reader holds (read, not taken), in the order of their sequence numbers (a read gives
 * them instance by instance). */
inline std::vector<Received> held(DDS_DataReader *reader, DDS_InstanceStateMask states = DDS_ANY_INSTANCE_STATE)
{
    std::vector<Received> out;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long n = 0;
    // The final false makes this a read, and any sample state includes those read before, so
    // repeated polls see the full set. Length -1 sets no limit. A result other than OK, such as no
    // data, leaves the list empty.
    if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &n, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                                             sizeof(Shape), -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, states,
                                             DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < n; ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            // Disposing or unregistering can arrive as an info without data; these are left out so
            // that the counts cover written samples only.
            if (info->valid_data) {
                // Joins the two halves: high 0 and low 5 give 5, high 1 and low 2 give 4294967298.
                // The low half is unsigned, so it cannot spill sign bits into the high one.
                const int64_t sn = (static_cast<int64_t>(info->publication_sequence_number.high) << 32) |
                                   info->publication_sequence_number.low;
                out.push_back({static_cast<const Shape *>(received[i])->x, sn});
            }
        }
        // Returned only after a successful read, and after x was copied out, since the sample
        // pointers end with the loan.
        DDS_DataReader_return_loan_untypedI(reader, received, &infos);
    }
    DDS_SampleInfoSeq_finalize(&infos);
    // Sequence numbers are counted per writer, so this order is the writing order only while the
    // reader hears a single writer.
    std::sort(out.begin(), out.end(), [](const Received &a, const Received &b) { return a.sn < b.sn; });
    return out;
}

// Polls held() until at least `count` samples are there, for up to 30 seconds. On a timeout it
// gives the shorter list, so callers still check the size or use inOrder.
inline std::vector<Received> heldWhenCount(DDS_DataReader *reader, std::size_t count)
{
    std::vector<Received> out;
    testsupport::waitUntil(
            [&] {
                out = held(reader);
                return out.size() >= count;
            },
            30s);
    return out;
}

/* The reader holds x = 0, 1, ... count - 1 with sequence numbers 1 ... count. */
inline bool inOrder(const std::vector<Received> &got, std::size_t count)
{
    // An exact match, so a sample delivered twice fails as well as a missing one.
    if (got.size() != count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (got[i].x != static_cast<int32_t>(i) || got[i].sn != static_cast<int64_t>(i) + 1) {
            std::fprintf(stderr, "sample %zu: x %d sn %lld\n", i, got[i].x, static_cast<long long>(got[i].sn));
            return false;
        }
    }
    return true;
}

/* A writer that writes `count` samples (x 0 ...), tells the parent, goes on writing up to `upTo`
 * samples, and waits to be killed. */
inline pid_t writeAndWait(const std::string &file, int count, int upTo = 0)
{
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child keeps only the write end and the parent only the read end.
        close(ready[0]);
        Node node;
        DDS_DataWriter *w = node.writer(file);
        CHILD_CHECK(w != nullptr);
        // The ids cycle through 1, 2, 3, so the history spans three instances while x and the
        // sequence numbers run on.
        for (int i = 0; i < count; ++i) {
            CHILD_CHECK(node.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
        }
        // Sent only after the first `count` writes returned, so a kill by the parent cannot come
        // before them.
        const char done = 1;
        CHILD_CHECK(write(ready[1], &done, 1) == 1);
        // Does nothing when upTo is not above count. With 10 and 100000 the parent's kill can land
        // in the middle of these writes.
        for (int i = count; i < upTo; ++i) {
            CHILD_CHECK(node.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
        }
        // Never returns, so the Node is not destroyed and the writer keeps its file in use until
        // the signal comes. The loop covers pause() returning after a handled signal.
        for (;;) {
            pause();
        }
    }
    // With the parent's copy of the write end closed, a child that dies early leaves end of file,
    // and the read below returns 0 instead of blocking for good.
    close(ready[1]);
    char done = 0;
    const bool told = read(ready[0], &done, 1) == 1;
    close(ready[0]);
    // The child ended before it was ready; it is reaped here and the caller gets -1.
    if (!told) {
        int status = 0;
        (void)waitpid(pid, &status, 0);
        return -1;
    }
    // The child is still running: the caller has to kill it and wait for it.
    return pid;
}

/* writeAndWait, then the writer killed with SIGKILL; true when it was. */
inline bool writtenThenKilled(const std::string &file, int count, int upTo = 0)
{
    const pid_t pid = writeAndWait(file, count, upTo);
    int status = 0;
    // The order matters: kill with pid -1 would signal every process it may, so pid is checked
    // first. WIFSIGNALED rejects a child that had already exited on a failed check, even though
    // kill succeeds on one not yet reaped.
    return pid > 0 && kill(pid, SIGKILL) == 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

}  // namespace storagetest

#endif
