// Writers that keep their history in a file (durability.storage_settings), through the public C
// API. Each case runs its writers and readers in child processes of its own (a writer is killed
// with SIGKILL between writes, then made again from its file): the test process only forks and
// waits, and a child reports what it found in its exit status.
#include "storage_fixture.h"

namespace {

using namespace storagetest;

/* In a child: a writer with `options` on `file` writes x 0, 1, 2 to instances 1, 2, 3. */
int writeThreeInChild(const std::string &file, const StorageOptions &options)
{
    return inChild([&] {
        Node node;
        DDS_DataWriter *w = node.writer(file, options);
        CHILD_CHECK(w != nullptr);
        for (int i = 0; i < 3; ++i) {
            CHILD_CHECK(node.write(w, 1 + i, i) == DDS_RETCODE_OK);
        }
    });
}

/* In a child: the writer made again from `file` after writeThreeInChild gives a late volatile
 * reader only what it writes now (x 3), numbered on after the three (4). */
int nextOnlyInChild(const std::string &file, const StorageOptions &options)
{
    return inChild([&] {
        Node node;
        DDS_DataWriter *w = node.writer(file, options);
        CHILD_CHECK(w != nullptr);
        Node late;
        ReaderStorage volatileReader;
        volatileReader.durability = DDS_VOLATILE_DURABILITY_QOS;
        DDS_DataReader *r = late.reader(volatileReader);
        CHILD_CHECK(r != nullptr);
        CHILD_CHECK(pubtest::writerMatched(w));
        CHILD_CHECK(node.write(w, 1, 3) == DDS_RETCODE_OK);
        const std::vector<Received> got = heldWhenCount(r, 1);
        CHILD_CHECK(got.size() == 1 && got[0].x == 3 && got[0].sn == 4);
    });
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
    EXPECT_EQ(writeThreeInChild(file, shortLived), 0);
    std::this_thread::sleep_for(3s);  // past the stored samples' lifespan
    EXPECT_EQ(nextOnlyInChild(file, shortLived), 0);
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

/* The size of `file` in octets (-1: none). */
long long fileSize(const std::string &file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

TEST(WriterStorage, VacuumCompactsTheFileAsItIsOpened)
{
    TempDir dir;
    StorageOptions options;
    options.journal = DDS_DELETE_PERSISTENT_JOURNAL;
    options.sync = DDS_OFF_PERSISTENT_SYNCHRONIZATION;
    // A writer made with `file`, writing `count` samples, then deleted.
    const auto writerMade = [&](const std::string &file, const StorageOptions &made, int count) {
        return inChild([&] {
            Node node;
            DDS_DataWriter *w = node.writer(file, made);
            CHILD_CHECK(w != nullptr);
            for (int i = 0; i < count; ++i) {
                CHILD_CHECK(node.write(w, 1 + i % 4, i) == DDS_RETCODE_OK);
            }
            CHILD_CHECK(DDS_Publisher_delete_datawriter(node.publisher(), w) == DDS_RETCODE_OK);
        });
    };
    // Two files that hold the same history; each is then opened by a writer that starts empty.
    const std::string kept = dir.file("kept.db");
    const std::string compacted = dir.file("compacted.db");
    ASSERT_EQ(writerMade(kept, options, 2000), 0);
    ASSERT_EQ(writerMade(compacted, options, 2000), 0);
    // The two hold the same samples; their sizes may differ by a page or so (what the store
    // writes at once depends on timing), so each is compared with its own size.
    const long long full = fileSize(kept);
    const long long fullCompacted = fileSize(compacted);
    ASSERT_GT(full, 64 * 1024);
    ASSERT_GT(fullCompacted, 64 * 1024);
    StorageOptions dropped = options;
    dropped.restore = false;
    // Without vacuum the file keeps its size (the freed pages stay in it); with vacuum what was
    // dropped is given back at once.
    dropped.vacuum = false;
    ASSERT_EQ(writerMade(kept, dropped, 0), 0);
    EXPECT_EQ(fileSize(kept), full);
    dropped.vacuum = true;
    ASSERT_EQ(writerMade(compacted, dropped, 0), 0);
    EXPECT_LT(fileSize(compacted), fullCompacted / 4);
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

TEST(WriterStorage, WriterWithASmallSampleCacheServesLateReadersFromItsFile)
{
    TempDir dir;
    const std::string file = dir.file("cached.db");
    StorageOptions cached;
    cached.sampleCache = 4;
    cached.trace = dir.file("cached.trace");
    // 50 samples of 2 instances in the history, 4 of them in memory: a late reader gets all of
    // them (the first few pushed as it matches, the rest as it asks for them), read back from
    // the file; and so does one of the writer made again from the file.
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file, cached);
                  CHILD_CHECK(w != nullptr);
                  for (int i = 0; i < 50; ++i) {
                      CHILD_CHECK(node.write(w, 1 + i % 2, i) == DDS_RETCODE_OK);
                  }
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(inOrder(heldWhenCount(r, 50), 50));
                  CHILD_CHECK(DDS_Publisher_delete_datawriter(node.publisher(), w) == DDS_RETCODE_OK);
                  w = node.writer(file, cached);
                  CHILD_CHECK(w != nullptr);
                  Node later;
                  r = later.reader();
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(inOrder(heldWhenCount(r, 50), 50));
              }),
              0);
    // The payloads beyond the cache were read back from the file.
    EXPECT_NE(contents(cached.trace).find("SELECT payload FROM writer_changes"), std::string::npos);
    // With the whole state in memory (the default), none is.
    StorageOptions inMemory;
    inMemory.trace = dir.file("memory.trace");
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(dir.file("memory.db"), inMemory);
                  CHILD_CHECK(w != nullptr);
                  for (int i = 0; i < 10; ++i) {
                      CHILD_CHECK(node.write(w, 1 + i % 2, i) == DDS_RETCODE_OK);
                  }
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(inOrder(heldWhenCount(r, 10), 10));
              }),
              0);
    EXPECT_EQ(contents(inMemory.trace).find("SELECT payload"), std::string::npos);
    EXPECT_EQ(contents(inMemory.trace).find("INTO writer_instances"), std::string::npos);
}

/* The x of the samples `reader` holds of instances in `states`, in the order of their numbers. */
std::vector<int32_t> xsIn(DDS_DataReader *reader, DDS_InstanceStateMask states)
{
    std::vector<int32_t> xs;
    for (const Received &got : held(reader, states)) {
        xs.push_back(got.x);
    }
    return xs;
}

/* In a child: the writer's cache status gives these instance counts. */
bool instanceCounts(DDS_DataWriter *w, int64_t alive, int64_t disposed, int64_t unregistered)
{
    DDS_DataWriterCacheStatus status{};
    return DDS_DataWriter_get_datawriter_cache_status(w, &status) == DDS_RETCODE_OK &&
           status.alive_instance_count == alive && status.disposed_instance_count == disposed &&
           status.unregistered_instance_count == unregistered;
}

/* In a child: a late reader comes to hold the samples x `alive` of alive instances, `disposed` of
 * disposed ones and `gone` of ones no writer writes. */
bool lateReaderSees(const std::vector<int32_t> &alive, const std::vector<int32_t> &disposed,
                    const std::vector<int32_t> &gone)
{
    Node late;
    DDS_DataReader *r = late.reader();
    if (r == nullptr) {
        return false;
    }
    return testsupport::waitUntil(
            [&] {
                return xsIn(r, DDS_ALIVE_INSTANCE_STATE) == alive &&
                       xsIn(r, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) == disposed &&
                       xsIn(r, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) == gone;
            },
            30s);
}

TEST(WriterStorage, WriterWithASmallInstanceCacheKeepsTheOthersInItsFile)
{
    TempDir dir;
    const std::string file = dir.file("instances.db");
    StorageOptions cached;
    cached.instanceCache = 2;
    cached.trace = dir.file("instances.trace");
    // Ten instances, two of them in memory: each is registered, looked up, written, disposed or
    // unregistered as if all were in memory (the others read back from the file as needed).
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file, cached);
                  CHILD_CHECK(w != nullptr);
                  DDS_InstanceHandle_t handles[11];
                  for (int32_t id = 1; id <= 10; ++id) {
                      handles[id] = node.instance(w, id, false);
                      CHILD_CHECK(!DDS_InstanceHandle_equals(&handles[id], &DDS_HANDLE_NIL));
                  }
                  for (int32_t id = 1; id <= 10; ++id) {
                      const DDS_InstanceHandle_t found = node.instance(w, id, true);
                      CHILD_CHECK(DDS_InstanceHandle_equals(&found, &handles[id]));
                      CHILD_CHECK(node.keyOf(w, handles[id]) == id);
                      CHILD_CHECK(node.write(w, id, id * 10) == DDS_RETCODE_OK);
                  }
                  for (int32_t id = 1; id <= 3; ++id) {
                      CHILD_CHECK(node.dispose(w, id) == DDS_RETCODE_OK);
                  }
                  for (int32_t id = 4; id <= 6; ++id) {
                      CHILD_CHECK(DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, nullptr,
                                                                                      &handles[id]) == DDS_RETCODE_OK);
                  }
                  CHILD_CHECK(node.unregister(w, 5) == DDS_RETCODE_PRECONDITION_NOT_MET);
                  for (int32_t id = 1; id <= 10; ++id) {
                      CHILD_CHECK(node.keyOf(w, handles[id]) == id);  // the key read back from the file
                  }
                  CHILD_CHECK(instanceCounts(w, 4, 3, 3));
                  CHILD_CHECK(lateReaderSees({70, 80, 90, 100}, {10, 20, 30}, {40, 50, 60}));
              }),
              0);
    // The instances beyond the cache went to the file and were read back from it.
    const std::string trace = contents(cached.trace);
    EXPECT_NE(trace.find("INSERT OR REPLACE INTO writer_instances"), std::string::npos) << trace;
    EXPECT_NE(trace.find("FROM writer_instances WHERE key = ?"), std::string::npos) << trace;
    // Made again from its file, the writer knows every instance in its state.
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file, cached);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(instanceCounts(w, 4, 3, 3));
                  for (int32_t id = 1; id <= 10; ++id) {
                      const DDS_InstanceHandle_t found = node.instance(w, id, true);
                      CHILD_CHECK(static_cast<bool>(DDS_InstanceHandle_equals(&found, &DDS_HANDLE_NIL)) == (id >= 4 && id <= 6));
                  }
                  CHILD_CHECK(node.unregister(w, 4) == DDS_RETCODE_PRECONDITION_NOT_MET);
                  CHILD_CHECK(node.write(w, 1, 11) == DDS_RETCODE_OK);
                  CHILD_CHECK(node.unregister(w, 7) == DDS_RETCODE_OK);
                  CHILD_CHECK(node.dispose(w, 8) == DDS_RETCODE_OK);
                  const DDS_InstanceHandle_t nine = node.instance(w, 9, true);
                  CHILD_CHECK(node.keyOf(w, nine) == 9);
                  CHILD_CHECK(instanceCounts(w, 3, 3, 4));
                  CHILD_CHECK(lateReaderSees({10, 90, 100, 11}, {20, 30, 80}, {40, 50, 60, 70}));
              }),
              0);
    // A writer that ends without being deleted (as if killed): the instances it had in memory
    // come back from its changes, the others from the file.
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file, cached);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(node.write(w, 11, 110) == DDS_RETCODE_OK);
                  CHILD_CHECK(node.write(w, 9, 91) == DDS_RETCODE_OK);
                  _exit(0);
              }),
              0);
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file, cached);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(instanceCounts(w, 4, 3, 4));
                  CHILD_CHECK(node.keyOf(w, node.instance(w, 2, true)) == 2);
                  CHILD_CHECK(node.unregister(w, 11) == DDS_RETCODE_OK);
                  CHILD_CHECK(node.unregister(w, 7) == DDS_RETCODE_PRECONDITION_NOT_MET);
                  CHILD_CHECK(lateReaderSees({10, 90, 100, 11, 91}, {20, 30, 80}, {40, 50, 60, 70, 110}));
              }),
              0);
}

TEST(WriterStorage, VolatileWriterKeepsItsNumbersAndNoSamples)
{
    TempDir dir;
    const std::string file = dir.file("volatile.db");
    StorageOptions volatileWriter;
    volatileWriter.durability = DDS_VOLATILE_DURABILITY_QOS;
    ASSERT_EQ(writeThreeInChild(file, volatileWriter), 0);
    // Made again: it starts with nothing to give a late reader, and its numbers go on after the
    // last one the file recorded.
    EXPECT_EQ(nextOnlyInChild(file, volatileWriter), 0);
    // A file a persistent writer kept samples in: the volatile writer made with it drops them,
    // and a persistent writer made after it finds none.
    StorageOptions persistent;
    ASSERT_TRUE(writtenThenKilled(dir.file("kept.db"), 4));
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(dir.file("kept.db"), volatileWriter);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(DDS_Publisher_delete_datawriter(node.publisher(), w) == DDS_RETCODE_OK);
                  w = node.writer(dir.file("kept.db"), persistent);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(node.write(w, 1, 4) == DDS_RETCODE_OK);
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  const std::vector<Received> got = heldWhenCount(r, 1);
                  CHILD_CHECK(got.size() == 1 && got[0].x == 4 && got[0].sn == 5);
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

                  // A file whose pages past the first were overwritten.
                  const std::string damaged = dir.file("damaged.db");
                  {
                      std::string bytes = shapesBefore;
                      CHILD_CHECK(bytes.size() > 3 * 4096);
                      std::fill(bytes.begin() + 4096, bytes.begin() + 3 * 4096, '\xff');
                      std::ofstream out(damaged, std::ios::binary);
                      out << bytes;
                  }
                  const std::string damagedBefore = contents(damaged);
                  CHILD_CHECK(node.writer(damaged) == nullptr);
                  CHILD_CHECK(contents(damaged) == damagedBefore);

                  // The file itself is still good.
                  w = node.writer(shapes);
                  CHILD_CHECK(w != nullptr);
              }),
              0);
}

TEST(WriterStorage, FileInUseByAWriterOfAnotherProcessIsRefused)
{
    TempDir dir;
    const std::string file = dir.file("shared.db");
    const pid_t holder = writeAndWait(file, 3);
    ASSERT_GT(holder, 0);
    const int second = inChild([&] {
        Node node;
        CHILD_CHECK(node.writer(file) == nullptr);
    });
    int status = 0;
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_EQ(second, 0);
    // Once the holder is gone the file is taken, with all the holder wrote.
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(file);
                  CHILD_CHECK(w != nullptr);
                  Node late;
                  DDS_DataReader *r = late.reader();
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(inOrder(heldWhenCount(r, 3), 3));
              }),
              0);
}

TEST(WriterStorage, KilledWriterHasTheKeysOfItsInstancesAtOnce)
{
    // A writer that ends without being deleted, its instances in memory (all of them, or two of
    // them with an instance cache): made again, it gives the key of each stored instance before
    // any write names it.
    for (const DDS_Long instanceCache : {0, 2}) {
        SCOPED_TRACE(instanceCache);
        TempDir dir;
        const std::string file = dir.file("keys.db");
        StorageOptions options;
        options.instanceCache = instanceCache;
        EXPECT_EQ(inChild([&] {
                      Node node;
                      DDS_DataWriter *w = node.writer(file, options);
                      CHILD_CHECK(w != nullptr);
                      for (int32_t id = 1; id <= 4; ++id) {
                          CHILD_CHECK(node.write(w, id, id * 10) == DDS_RETCODE_OK);
                      }
                      CHILD_CHECK(node.dispose(w, 4) == DDS_RETCODE_OK);
                      std::fflush(nullptr);
                      raise(SIGKILL);
                  }),
                  128 + SIGKILL);
        EXPECT_EQ(inChild([&] {
                      Node node;
                      DDS_DataWriter *w = node.writer(file, options);
                      CHILD_CHECK(w != nullptr);
                      for (int32_t id = 1; id <= 4; ++id) {
                          const DDS_InstanceHandle_t handle = node.instance(w, id, true);
                          CHILD_CHECK(!DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL));
                          CHILD_CHECK(node.keyOf(w, handle) == id);
                      }
                      CHILD_CHECK(instanceCounts(w, 3, 1, 0));
                  }),
                  0);
    }
}

TEST(WriterStorage, DeadlineMadeFiniteWatchesTheInstancesInTheFile)
{
    TempDir dir;
    StorageOptions cached;
    cached.instanceCache = 2;
    // Five instances written without a deadline, three of them then in the file only. A deadline
    // set afterwards watches all five from the same moment, so each round of misses counts five
    // (the deadline thread counts a round under the writer's lock; watching only the two in
    // memory, it would count two).
    EXPECT_EQ(inChild([&] {
                  Node node;
                  DDS_DataWriter *w = node.writer(dir.file("deadline.db"), cached);
                  CHILD_CHECK(w != nullptr);
                  constexpr int32_t kInstances = 5;
                  for (int32_t id = 1; id <= kInstances; ++id) {
                      CHILD_CHECK(node.write(w, id, id) == DDS_RETCODE_OK);
                  }
                  DDS_DataWriterQos qos;
                  DDS_DataWriterQos_initialize(&qos);
                  CHILD_CHECK(DDS_DataWriter_get_qos(w, &qos) == DDS_RETCODE_OK);
                  qos.deadline.period = DDS_Duration_t{1, 0};
                  CHILD_CHECK(DDS_DataWriter_set_qos(w, &qos) == DDS_RETCODE_OK);
                  DDS_DataWriterQos_finalize(&qos);
                  DDS_OfferedDeadlineMissedStatus missed{};
                  CHILD_CHECK(testsupport::waitUntil(
                          [&] {
                              return DDS_DataWriter_get_offered_deadline_missed_status(w, &missed) == DDS_RETCODE_OK &&
                                     missed.total_count > 0;
                          },
                          30s));
                  std::fprintf(stderr, "deadlines missed: %d\n", static_cast<int>(missed.total_count));
                  CHILD_CHECK(missed.total_count % kInstances == 0);
                  CHILD_CHECK(instanceCounts(w, kInstances, 0, 0));
              }),
              0);
}

TEST(WriterStorage, QosGivesBackTheStorageFileNamesAndIsTakenAgain)
{
    TempDir dir;
    EXPECT_EQ(inChild([&] {
                  Node node;
                  StorageOptions options;
                  options.trace = dir.file("writer.trace");
                  DDS_DataWriter *w = node.writer(dir.file("writer.db"), options);
                  ReaderStorage storage;
                  storage.file = dir.file("reader.db");
                  DDS_DataReader *r = node.reader(storage);
                  CHILD_CHECK(w != nullptr && r != nullptr);
                  DDS_DataWriterQos writerQos;
                  DDS_DataWriterQos_initialize(&writerQos);
                  CHILD_CHECK(DDS_DataWriter_get_qos(w, &writerQos) == DDS_RETCODE_OK);
                  const DDS_PersistentStorageSettings &ws = writerQos.durability.storage_settings;
                  CHILD_CHECK(ws.file_name != nullptr && ws.file_name == dir.file("writer.db"));
                  CHILD_CHECK(ws.trace_file_name != nullptr && ws.trace_file_name == options.trace);
                  CHILD_CHECK(DDS_DataWriter_set_qos(w, &writerQos) == DDS_RETCODE_OK);
                  DDS_DataWriterQos_finalize(&writerQos);
                  DDS_DataReaderQos readerQos;
                  DDS_DataReaderQos_initialize(&readerQos);
                  CHILD_CHECK(DDS_DataReader_get_qos(r, &readerQos) == DDS_RETCODE_OK);
                  const DDS_PersistentStorageSettings &rs = readerQos.durability.storage_settings;
                  CHILD_CHECK(rs.file_name != nullptr && rs.file_name == storage.file);
                  CHILD_CHECK(DDS_DataReader_set_qos(r, &readerQos) == DDS_RETCODE_OK);
                  DDS_DataReaderQos_finalize(&readerQos);
                  // The names stay the entity's own after the QoS given to set_qos is gone.
                  for (int round = 0; round < 2; ++round) {
                      DDS_DataReaderQos again;
                      DDS_DataReaderQos_initialize(&again);
                      CHILD_CHECK(DDS_DataReader_get_qos(r, &again) == DDS_RETCODE_OK);
                      CHILD_CHECK(again.durability.storage_settings.file_name != nullptr &&
                                  again.durability.storage_settings.file_name == storage.file);
                      DDS_DataReaderQos_finalize(&again);
                      DDS_DataWriterQos writerAgain;
                      DDS_DataWriterQos_initialize(&writerAgain);
                      CHILD_CHECK(DDS_DataWriter_get_qos(w, &writerAgain) == DDS_RETCODE_OK);
                      CHILD_CHECK(writerAgain.durability.storage_settings.file_name != nullptr &&
                                  writerAgain.durability.storage_settings.file_name == dir.file("writer.db"));
                      DDS_DataWriterQos_finalize(&writerAgain);
                  }
              }),
              0);
}

}  // namespace
