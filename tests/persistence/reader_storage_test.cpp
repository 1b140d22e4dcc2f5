// Readers that record in a file how far they received from each writer
// (durability.storage_settings with reader_checkpoint_frequency), through the public C API. Each
// case runs in child processes of its own: a reader is killed with SIGKILL or deleted, then made
// again with its file, and must not be given again what it already had.
#include "storage_fixture.h"

namespace {

using namespace storagetest;

/* The x values the reader holds, in sequence-number order. */
std::vector<int32_t> xs(const std::vector<Received> &got)
{
    std::vector<int32_t> out;
    for (const Received &r : got) {
        out.push_back(r.x);
    }
    return out;
}

/* Waits until the reader holds a sample with x == last, then gives what it holds. */
std::vector<Received> heldUpTo(DDS_DataReader *reader, int32_t last)
{
    std::vector<Received> got;
    testsupport::waitUntil(
            [&] {
                got = held(reader);
                return !got.empty() && got.back().x == last;
            },
            30s);
    return got;
}

TEST(ReaderStorage, KilledReaderIsNotGivenAgainWhatItHadBeyondItsCheckpointFrequency)
{
    struct Row {
        DDS_UnsignedLong frequency;
        int redeliveredAtMost;
    };
    for (const Row row : {Row{1, 0}, Row{4, 3}, Row{1000, 10}}) {
        SCOPED_TRACE(row.frequency);
        TempDir dir;
        const std::string writerFile = dir.file("writer.db");
        const std::string readerFile = dir.file("reader.db");
        ReaderStorage storage{readerFile, row.frequency, true};
        ASSERT_TRUE(writtenThenKilled(writerFile, 10));
        // The restored writer gives the reader the 10 stored samples; once the writer has their
        // acknowledgments, the reader took them in. Then the reader's process is killed.
        EXPECT_EQ(inChild([&] {
                      Node writerSide;
                      DDS_DataWriter *w = writerSide.writer(writerFile);
                      CHILD_CHECK(w != nullptr);
                      Node readerSide;
                      DDS_DataReader *r = readerSide.reader(storage);
                      CHILD_CHECK(r != nullptr);
                      CHILD_CHECK(inOrder(heldWhenCount(r, 10), 10));
                      const DDS_Duration_t wait{30, 0};
                      CHILD_CHECK(DDS_DataWriter_wait_for_acknowledgments(w, &wait) == DDS_RETCODE_OK);
                      kill(getpid(), SIGKILL);
                  }),
                  128 + SIGKILL);
        // Made again with its file: of the samples it had, at most those since its last
        // checkpoint come again; the later ones all come, numbered on.
        EXPECT_EQ(inChild([&] {
                      Node writerSide;
                      DDS_DataWriter *w = writerSide.writer(writerFile);
                      CHILD_CHECK(w != nullptr);
                      for (int i = 10; i < 15; ++i) {
                          CHILD_CHECK(writerSide.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
                      }
                      Node readerSide;
                      DDS_DataReader *r = readerSide.reader(storage);
                      CHILD_CHECK(r != nullptr);
                      const std::vector<Received> got = heldUpTo(r, 14);
                      const int redelivered = static_cast<int>(got.size()) - 5;
                      std::fprintf(stderr, "frequency %u: %d given again\n", row.frequency, redelivered);
                      CHILD_CHECK(redelivered >= 0 && redelivered <= row.redeliveredAtMost);
                      for (std::size_t i = 0; i < got.size(); ++i) {
                          // A tail of what was written: no hole, nothing twice.
                          CHILD_CHECK(got[i].x == 15 - static_cast<int32_t>(got.size()) + static_cast<int32_t>(i));
                          CHILD_CHECK(got[i].sn == got[i].x + 1);
                      }
                  }),
                  0);
    }
}

TEST(ReaderStorage, DeletedReaderMadeAgainGetsOnlyWhatFollowsFromAWriterThatStayed)
{
    TempDir dir;
    const std::string readerFile = dir.file("reader.db");
    // A transient-local writer without storage (its samples carry no identity of their own):
    // the reader records the writer's GUID. A frequency above the count: the checkpoint that
    // counts is the one written as the reader is deleted.
    ReaderStorage storage{readerFile, 100, true};
    EXPECT_EQ(inChild([&] {
                  Node writerSide;
                  DDS_DataWriterQos qos;
                  DDS_DataWriterQos_initialize(&qos);
                  (void)DDS_Publisher_get_default_datawriter_qos(writerSide.publisher(), &qos);
                  qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
                  qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                  qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                  DDS_DataWriter *w = DDS_Publisher_create_datawriter(writerSide.publisher(), writerSide.shapes(),
                                                                      &qos, nullptr, DDS_STATUS_MASK_NONE);
                  DDS_DataWriterQos_finalize(&qos);
                  CHILD_CHECK(w != nullptr);
                  for (int i = 0; i < 10; ++i) {
                      CHILD_CHECK(writerSide.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
                  }
                  {
                      Node readerSide;
                      DDS_DataReader *r = readerSide.reader(storage);
                      CHILD_CHECK(r != nullptr);
                      CHILD_CHECK(inOrder(heldWhenCount(r, 10), 10));
                      const DDS_Duration_t wait{30, 0};
                      CHILD_CHECK(DDS_DataWriter_wait_for_acknowledgments(w, &wait) == DDS_RETCODE_OK);
                  }
                  for (int i = 10; i < 15; ++i) {
                      CHILD_CHECK(writerSide.write(w, 1 + i % 3, i) == DDS_RETCODE_OK);
                  }
                  {
                      Node readerSide;
                      DDS_DataReader *r = readerSide.reader(storage);
                      CHILD_CHECK(r != nullptr);
                      CHILD_CHECK((xs(heldUpTo(r, 14)) == std::vector<int32_t>{10, 11, 12, 13, 14}));
                  }
                  // restore false: the file's checkpoints are dropped, everything comes again.
                  ReaderStorage fresh = storage;
                  fresh.restore = false;
                  Node readerSide;
                  DDS_DataReader *r = readerSide.reader(fresh);
                  CHILD_CHECK(r != nullptr);
                  CHILD_CHECK(inOrder(heldWhenCount(r, 15), 15));
              }),
              0);
}

TEST(ReaderStorage, RefusedFilesMakeNoReaderAndStayAsTheyWere)
{
    TempDir dir;
    EXPECT_EQ(inChild([&] {
                  Node node;
                  const std::string readerFile = dir.file("reader.db");
                  DDS_DataReader *r = node.reader(ReaderStorage{readerFile});
                  CHILD_CHECK(r != nullptr);
                  // Two readers may not share a file.
                  CHILD_CHECK(node.reader(ReaderStorage{readerFile}) == nullptr);
                  CHILD_CHECK(DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(r), r) == DDS_RETCODE_OK);
                  const std::string readerBefore = contents(readerFile);
                  // A reader of another topic.
                  CHILD_CHECK(node.reader(ReaderStorage{readerFile}, node.notes()) == nullptr);
                  CHILD_CHECK(contents(readerFile) == readerBefore);
                  // A writer's history file is not a reader's checkpoint file, nor the other way.
                  const std::string writerFile = dir.file("writer.db");
                  DDS_DataWriter *w = node.writer(writerFile);
                  CHILD_CHECK(w != nullptr);
                  CHILD_CHECK(node.write(w, 1, 0) == DDS_RETCODE_OK);
                  CHILD_CHECK(DDS_Publisher_delete_datawriter(node.publisher(), w) == DDS_RETCODE_OK);
                  const std::string writerBefore = contents(writerFile);
                  CHILD_CHECK(node.reader(ReaderStorage{writerFile}) == nullptr);
                  CHILD_CHECK(contents(writerFile) == writerBefore);
                  CHILD_CHECK(node.writer(readerFile) == nullptr);
                  CHILD_CHECK(contents(readerFile) == readerBefore);
                  // A file that cannot be made.
                  CHILD_CHECK(node.reader(ReaderStorage{dir.file("missing/dir/reader.db")}) == nullptr);
                  // The file itself is still good.
                  CHILD_CHECK(node.reader(ReaderStorage{readerFile}) != nullptr);
              }),
              0);
}

}  // namespace
