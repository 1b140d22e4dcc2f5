/*
 * Keeps a reader's progress in an SQLite table, one row for each writer. Opening checks the file,
 * drops the old rows when no restore is wanted, reads what is left into memory and only then
 * prepares the statements that record() runs. recorded() answers from that copy, which record()
 * does not update, so it stays what the file held at opening. No lock is taken here, so calls on
 * one store must not overlap.
 */
#include "store/store_checkpoint.h"

#include <cstring>
#include <sqlite3.h>

#include "store/store_sqlite.h"

namespace vox::store {

namespace {

constexpr FileKind kReaderFile{"reader checkpoints 1", "reader checkpoint file", "reader",
                               "CREATE TABLE reader_progress(writer BLOB PRIMARY KEY, sn INTEGER NOT NULL) WITHOUT ROWID"};

class SqliteReaderStore final : public ReaderCheckpointStore, private SqliteFile {
public:
    bool open(const Settings &settings, const std::string &topic, const std::string &type, std::string *reason)
    {
        if (!openFile(settings, kReaderFile, topic, type, reason)) {
            return false;
        }
        // Runs after openFile() has accepted the file, so one refused there keeps its rows. The
        // read below then finds none.
        if (!settings.restore && !exec(db_, "DELETE FROM reader_progress")) {
            *reason = error();
            return false;
        }
        if (!vacuumIfAsked(settings, reason)) {
            return false;
        }
        Statement rows;
        if (!rows.prepare(db_, "SELECT writer, sn FROM reader_progress")) {
            *reason = error();
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            WriterProgress progress{};
            // The size is checked before the memcpy: from a blob of 12 octets, the copy of 16
            // would read past its end.
            if (sqlite3_column_bytes(rows.get(), 0) != static_cast<int>(progress.first.size()) ||
                sqlite3_column_type(rows.get(), 1) != SQLITE_INTEGER) {
                *reason = "corrupt file";
                return false;
            }
            std::memcpy(progress.first.data(), sqlite3_column_blob(rows.get(), 0), progress.first.size());
            progress.second = sqlite3_column_int64(rows.get(), 1);
            recorded_.push_back(progress);
        }
        if (rc != SQLITE_DONE) {
            *reason = error();
            return false;
        }
        if (!begin_.prepare(db_, "BEGIN") || !commit_.prepare(db_, "COMMIT") || !rollback_.prepare(db_, "ROLLBACK") ||
            !upsert_.prepare(db_, "INSERT OR REPLACE INTO reader_progress(writer, sn) VALUES(?, ?)")) {
            *reason = error();
            return false;
        }
        return true;
    }

    std::vector<WriterProgress> recorded() const override { return recorded_; }

    bool record(const std::vector<WriterProgress> &progress) override
    {
        if (!begin_.run()) {
            return false;
        }
        // Each row replaces the writer's earlier one without comparing: with 12 in the file, a 9
        // given here leaves 9, so the caller passes the highest. One failed row undoes the whole
        // batch.
        for (const WriterProgress &writer : progress) {
            sqlite3_bind_blob(upsert_.get(), 1, writer.first.data(), static_cast<int>(writer.first.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(upsert_.get(), 2, writer.second);
            if (!upsert_.run()) {
                (void)rollback_.run();
                return false;
            }
        }
        if (!commit_.run()) {
            (void)rollback_.run();
            return false;
        }
        return true;
    }

private:
    std::vector<WriterProgress> recorded_;
    Statement begin_, commit_, rollback_, upsert_;
};

}  // namespace

std::unique_ptr<ReaderCheckpointStore> ReaderCheckpointStore::open(const Settings &settings, const std::string &topic,
                                                                   const std::string &type, std::string *reason)
{
    return openMade<SqliteReaderStore>(settings, topic, type, reason);
}

}  // namespace vox::store
