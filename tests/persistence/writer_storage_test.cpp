// Writers that keep their history in a file (durability.storage_settings), through the public C
// API. Each case runs its writers and readers in child processes of its own (a writer is killed
// with SIGKILL between writes, then made again from its file): the test process only forks and
// waits, and a child reports what it found in its exit status.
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

namespace {

using namespace std::chrono_literals;
using pubtest::Shape;
using pubtest::Types;

/* A directory of the test's own, removed with what it holds. */
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/redevadi_store_XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            const std::string command = "rm -rf '" + path_ + "'";
            (void)std::system(command.c_str());
        }
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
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
int inChild(const std::function<void()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* The domain of the test process (children share it with each other, not with other programs). */
DDS_Long domain()
{
    return 10 + static_cast<DDS_Long>(getpid() % 160);
}

struct StorageOptions {
    DDS_PersistentJournalKind journal = DDS_WAL_PERSISTENT_JOURNAL;
    DDS_PersistentSynchronizationKind sync = DDS_FULL_PERSISTENT_SYNCHRONIZATION;
    bool restore = true;
    DDS_DurabilityQosPolicyKind durability = DDS_PERSISTENT_DURABILITY_QOS;
    std::string trace;  // empty: none
    DDS_Duration_t lifespan = DDS_DURATION_INFINITE;
};

/* What a child makes: the types, a participant with the topics, and what it needs of them. */
class Node {
public:
    Node() : types_(std::make_unique<Types>())
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        (void)DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        (void)DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1);
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, domain(), &qos, nullptr,
                                                                       DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        CHILD_CHECK(participant_ != nullptr);
        CHILD_CHECK(DDS_DomainParticipant_register_type(participant_, "Shape", types_->shape->plugin(), nullptr) ==
                    DDS_RETCODE_OK);
        CHILD_CHECK(DDS_DomainParticipant_register_type(participant_, "Note", types_->note->plugin(), nullptr) ==
                    DDS_RETCODE_OK);
        shapes_ = DDS_DomainParticipant_create_topic(participant_, "Shapes", "Shape", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                     DDS_STATUS_MASK_NONE);
        notes_ = DDS_DomainParticipant_create_topic(participant_, "Notes", "Note", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                    DDS_STATUS_MASK_NONE);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr,
                                                            DDS_STATUS_MASK_NONE);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
        CHILD_CHECK(shapes_ != nullptr && notes_ != nullptr && publisher_ != nullptr && subscriber_ != nullptr);
    }
    ~Node()
    {
        (void)DDS_DomainParticipant_delete_contained_entities(participant_);
        (void)DDS_DomainParticipantFactory_delete_participant(factory_, participant_);
    }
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
        DDS_String_free(qos.durability.storage_settings.file_name);
        qos.durability.storage_settings.file_name = DDS_String_dup(file.c_str());
        qos.durability.storage_settings.journal_kind = options.journal;
        qos.durability.storage_settings.synchronization_kind = options.sync;
        qos.durability.storage_settings.restore = options.restore ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.lifespan.duration = options.lifespan;
        if (!options.trace.empty()) {
            qos.durability.storage_settings.trace_file_name = DDS_String_dup(options.trace.c_str());
        }
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher_, topic != nullptr ? topic : shapes_, &qos,
                                                            nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&qos);
        return w;
    }

    /* A reliable keep-all transient-local reader of Shapes. */
    DDS_DataReader *reader()
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        (void)DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        DDS_DataReader *r = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(shapes_),
                                                             &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return r;
    }

    DDS_ReturnCode_t write(DDS_DataWriter *w, int32_t id, int32_t x)
    {
        Shape *sample = types_->makeShape(id, "BLUE", x);
        const DDS_ReturnCode_t rc = DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, sample, &DDS_HANDLE_NIL);
        types_->shape->deleteSample(sample);
        return rc;
    }

    DDS_ReturnCode_t unregister(DDS_DataWriter *w, int32_t id)
    {
        Shape *sample = types_->makeShape(id, "BLUE", 0);
        const DDS_ReturnCode_t rc =
                DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, sample, &DDS_HANDLE_NIL);
        types_->shape->deleteSample(sample);
        return rc;
    }

    DDS_Topic *notes() const { return notes_; }
    DDS_Publisher *publisher() const { return publisher_; }

private:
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
std::vector<Received> held(DDS_DataReader *reader)
{
    std::vector<Received> out;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long n = 0;
    if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &n, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                                             sizeof(Shape), -1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                             DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < n; ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            if (info->valid_data) {
                const int64_t sn = (static_cast<int64_t>(info->publication_sequence_number.high) << 32) |
                                   info->publication_sequence_number.low;
                out.push_back({static_cast<const Shape *>(received[i])->x, sn});
            }
        }
        DDS_DataReader_return_loan_untypedI(reader, received, &infos);
    }
    DDS_SampleInfoSeq_finalize(&infos);
    std::sort(out.begin(), out.end(), [](const Received &a, const Received &b) { return a.sn < b.sn; });
    return out;
}

std::vector<Received> heldWhenCount(DDS_DataReader *reader, std::size_t count)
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
bool inOrder(const std::vector<Received> &got, std::size_t count)
{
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
pid_t writeAndWait(const std::string &file, int count, int upTo = 0)
{
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        Node node;
        DDS_DataWriter *w = node.writer(file);
        CHILD_CHECK(w != nullptr);
        for (int i = 0; i < count; ++i) {
            CHILD_CHECK(node.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
        }
        const char done = 1;
        CHILD_CHECK(write(ready[1], &done, 1) == 1);
        for (int i = count; i < upTo; ++i) {
            CHILD_CHECK(node.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
        }
        for (;;) {
            pause();
        }
    }
    close(ready[1]);
    char done = 0;
    const bool told = read(ready[0], &done, 1) == 1;
    close(ready[0]);
    if (!told) {
        int status = 0;
        (void)waitpid(pid, &status, 0);
        return -1;
    }
    return pid;
}

/* writeAndWait, then the writer killed with SIGKILL; true when it was. */
bool writtenThenKilled(const std::string &file, int count, int upTo = 0)
{
    const pid_t pid = writeAndWait(file, count, upTo);
    int status = 0;
    return pid > 0 && kill(pid, SIGKILL) == 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

TEST(WriterStorage, WriterKilledBetweenWritesResumesFromItsFile)
{
    TempDir dir;
    const std::string file = dir.file("shapes.db");
    ASSERT_TRUE(writtenThenKilled(file, 10));
    // Made again from the file: a late reader gets what was written before the kill, and the
    // numbers of what is written now continue after it.
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file);
                  CHILD_CHECK(w != nullptr);
                  for (int i = 10; i < 15; ++i) {
                      CHILD_CHECK(node.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
                  }
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(inOrder(heldWhenCount(r, 15), 15));
              }),
              0);
    // And once more, after a writer that ended normally.
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(node.write(w, 1, 15) == DDS_RETCODE_OK);
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(inOrder(heldWhenCount(r, 16), 16));
                  // Instance 2, written only by the writers before, is registered still.
                  CHILD_CHECK(node.unregister(w, 2) == DDS_RETCODE_OK);
                  CHILD_CHECK(node.unregister(w, 2) == DDS_RETCODE_PRECONDITION_NOT_MET);
              }),
              0);
}

TEST(WriterStorage, WriterKilledWhileWritingLeavesAFileThatResumes)
{
    TempDir dir;
    const std::string file = dir.file("shapes.db");
    ASSERT_TRUE(writtenThenKilled(file, 10, 100000));
    // Every write that returned before the kill is in the file (FULL), numbered without a hole,
    // and the writer made again numbers on after them.
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file);
                  CHILD_CHECK(w != nullptr);
                  constexpr int32_t kNew = 1000000;
                  for (int32_t j = 0; j < 5; ++j) {
                      CHILD_CHECK(node.write(w, 1, kNew + j) == DDS_RETCODE_OK);
                  }
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  std::vector<Received> got;
                  testsupport::waitUntil(
                          [&] {
                              got = held(r);
                              return !got.empty() && got.back().x == kNew + 4;
                          },
                          60s);
                  CHILD_CHECK(got.size() >= 15);
                  const std::size_t before = got.size() - 5;
                  for (std::size_t i = 0; i < got.size(); ++i) {
                      CHILD_CHECK(got[i].sn == static_cast<int64_t>(i) + 1);
                      CHILD_CHECK(got[i].x == (i < before ? static_cast<int32_t>(i) : kNew + static_cast<int32_t>(i - before)));
                  }
              }),
              0);
}

TEST(WriterStorage, ReaderThatStayedIsNotSentWhatItHas)
{
    TempDir dir;
    const std::string file = dir.file("shapes.db");
    EXPECT_EQ(inChild([&] {
                  Node readerSide;
                  DDS_DataReader *r = readerSide.reader();
                  CHILD_CHECK(r != nullptr);
                  {
                      Node first;
                      DDS_DataWriter *w = first.writer(file);
                      CHILD_CHECK(w != nullptr);
                      for (int i = 0; i < 5; ++i) {
                          CHILD_CHECK(first.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
                      }
                      CHILD_CHECK(heldWhenCount(r, 5).size() == 5);
                  }
                  // The writer is made again from its file while the reader stays: the reader
                  // gets what follows, not the stored samples a second time.
                  Node second;
                  DDS_DataWriter *w = second.writer(file);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(pubtest::writerMatched(w));
                  CHILD_CHECK(second.write(w, 1, 5) == DDS_RETCODE_OK);
                  const std::vector<Received> got = heldWhenCount(r, 6);
                  CHILD_CHECK(got.size() == 6);
                  for (std::size_t i = 0; i < got.size(); ++i) {
                      CHILD_CHECK(got[i].x == static_cast<int32_t>(i));
                  }
                  // A stored sample sent again would come before the new one: none came.
                  CHILD_CHECK(held(r).size() == 6);
              }),
              0);
}

TEST(WriterStorage, StoredSamplesWhoseLifespanEndedAreNotRestored)
{
    TempDir dir;
    const std::string file = dir.file("shapes.db");
    StorageOptions shortLived;
    shortLived.lifespan = DDS_Duration_t{2, 0};
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file, shortLived);
                  CHILD_CHECK(w != nullptr);
                  for (int i = 0; i < 3; ++i) {
                      CHILD_CHECK(node.write(w, 1 + i, i) == DDS_RETCODE_OK);
                  }
              }),
              0);
    std::this_thread::sleep_for(3s);  // past the stored samples' lifespan
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file, shortLived);
                  CHILD_CHECK(w != nullptr);
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(pubtest::writerMatched(w));
                  CHILD_CHECK(node.write(w, 1, 3) == DDS_RETCODE_OK);
                  const std::vector<Received> got = heldWhenCount(r, 1);
                  CHILD_CHECK(got.size() == 1 && got[0].x == 3 && got[0].sn == 4);
              }),
              0);
}

TEST(WriterStorage, RestoreFalseStartsEmpty)
{
    TempDir dir;
    const std::string file = dir.file("shapes.db");
    ASSERT_TRUE(writtenThenKilled(file, 5));
    EXPECT_EQ(inChild([&] {
                  Node node;
                  StorageOptions fresh;
                  fresh.restore = false;
                  DDS_DataWriter *w = node.writer(file, fresh);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(node.write(w, 1, 0) == DDS_RETCODE_OK);
                  CHILD_CHECK(node.write(w, 2, 1) == DDS_RETCODE_OK);
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(inOrder(heldWhenCount(r, 2), 2));
              }),
              0);
}

TEST(WriterStorage, EveryJournalAndSynchronizationModeKeepsTheHistory)
{
    static const DDS_PersistentJournalKind journals[] = {
            DDS_DELETE_PERSISTENT_JOURNAL, DDS_TRUNCATE_PERSISTENT_JOURNAL, DDS_PERSIST_PERSISTENT_JOURNAL,
            DDS_MEMORY_PERSISTENT_JOURNAL, DDS_WAL_PERSISTENT_JOURNAL,      DDS_OFF_PERSISTENT_JOURNAL,
    };
    static const DDS_PersistentSynchronizationKind syncs[] = {
            DDS_NORMAL_PERSISTENT_SYNCHRONIZATION,
            DDS_FULL_PERSISTENT_SYNCHRONIZATION,
            DDS_OFF_PERSISTENT_SYNCHRONIZATION,
    };
    TempDir dir;
    EXPECT_EQ(inChild([&] {
                  Node node;
                  Node late;
                  int n = 0;
                  for (const DDS_PersistentJournalKind journal : journals) {
                      for (const DDS_PersistentSynchronizationKind sync : syncs) {
                          std::fprintf(stderr, "journal %d synchronization %d\n", static_cast<int>(journal),
                                       static_cast<int>(sync));
                          const std::string file = dir.file("modes" + std::to_string(n++) + ".db");
                          StorageOptions options;
                          options.journal = journal;
                          options.sync = sync;
                          // TRANSIENT durability as well as PERSISTENT keeps the file.
                          options.durability = n % 2 == 0 ? DDS_TRANSIENT_DURABILITY_QOS : DDS_PERSISTENT_DURABILITY_QOS;
                          DDS_DataWriter *w = node.writer(file, options);
                          CHILD_CHECK(w != nullptr);
                          for (int i = 0; i < 3; ++i) {
                              CHILD_CHECK(node.write(w, 1 + i, i) == DDS_RETCODE_OK);
                          }
                          CHILD_CHECK(DDS_Publisher_delete_datawriter(node.publisher(), w) == DDS_RETCODE_OK);
                          w = node.writer(file, options);
                          CHILD_CHECK(w != nullptr);
                          DDS_DataReader *r = late.reader();
                          CHILD_CHECK(r != nullptr);
                          CHILD_CHECK(inOrder(heldWhenCount(r, 3), 3));
                          CHILD_CHECK(DDS_Publisher_delete_datawriter(node.publisher(), w) == DDS_RETCODE_OK);
                          CHILD_CHECK(DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(r), r) ==
                                      DDS_RETCODE_OK);
                      }
                  }
              }),
              0);
}

TEST(WriterStorage, TraceFileHoldsTheStatementsNotTheSamples)
{
    TempDir dir;
    const std::string trace = dir.file("trace.log");
    EXPECT_EQ(inChild([&] {
                  Node node;
                  StorageOptions options;
                  options.trace = trace;
                  DDS_DataWriter *w = node.writer(dir.file("traced.db"), options);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(node.write(w, 1, 0) == DDS_RETCODE_OK);
              }),
              0);
    const std::string text = contents(trace);
    EXPECT_NE(text.find("INSERT OR REPLACE INTO writer_changes"), std::string::npos) << text;
    EXPECT_EQ(text.find("BLUE"), std::string::npos) << text;  // the sample's color
    EXPECT_EQ(text.find("Shapes"), std::string::npos) << text;  // nor the topic's name
}

TEST(WriterStorage, RefusedFilesMakeNoWriterAndStayAsTheyWere)
{
    TempDir dir;
    EXPECT_EQ(inChild([&] {
                  Node node;
                  // A file that cannot be made.
                  CHILD_CHECK(node.writer(dir.file("missing/dir/shapes.db")) == nullptr);

                  // A file that is no database.
                  const std::string garbage = dir.file("garbage.db");
                  {
                      std::ofstream out(garbage, std::ios::binary);
                      for (int i = 0; i < 200; ++i) {
                          out << "not a database, line " << i << "\n";
                      }
                  }
                  const std::string garbageBefore = contents(garbage);
                  CHILD_CHECK(node.writer(garbage) == nullptr);
                  CHILD_CHECK(contents(garbage) == garbageBefore);

                  // A file of another topic and type.
                  const std::string shapes = dir.file("shapes.db");
                  DDS_DataWriter *w = node.writer(shapes);
                  CHILD_CHECK(w != nullptr);
                  for (int i = 0; i < 200; ++i) {
                      CHILD_CHECK(node.write(w, 1 + i % 50, i) == DDS_RETCODE_OK);
                  }
                  // Two writers may not share a file.
                  CHILD_CHECK(node.writer(shapes) == nullptr);
                  CHILD_CHECK(DDS_Publisher_delete_datawriter(node.publisher(), w) == DDS_RETCODE_OK);
                  const std::string shapesBefore = contents(shapes);
                  CHILD_CHECK(node.writer(shapes, {}, node.notes()) == nullptr);
                  CHILD_CHECK(contents(shapes) == shapesBefore);

                  // A truncated file.
                  const std::string cut = dir.file("cut.db");
                  {
                      std::ofstream out(cut, std::ios::binary);
                      out << shapesBefore.substr(0, shapesBefore.size() / 2);
                  }
                  const std::string cutBefore = contents(cut);
                  CHILD_CHECK(node.writer(cut) == nullptr);
                  CHILD_CHECK(contents(cut) == cutBefore);

                  // The file itself is still good.
                  w = node.writer(shapes);
                  CHILD_CHECK(w != nullptr);
              }),
              0);
}

}  // namespace
