/*
 * Keeps a writer's history, identity, last sequence number and instances in one SQLite file.
 * Opening makes the side tables, loads and checks the rows, then prepares the statements that
 * later calls bind and run. add() and advance() share one path: begin, delete the removals queued
 * in memory, write, and let finish() store the number and commit or roll back. remove() mostly
 * just queues a number for that path. The store's public calls take one mutex that is not
 * recursive, so code already under it uses the private helpers, which take none.
 */
#include "store/store_history.h"

#include "store/store_sqlite.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace vox::store {

namespace {

// As INTEGER PRIMARY KEY, sn is SQLite's own row number, so reading in sn order or by sn needs no
// further index.
constexpr FileKind kWriterFile{
        "writer history 1", "writer history file", "writer",
        "CREATE TABLE writer_changes(sn INTEGER PRIMARY KEY, kind INTEGER NOT NULL, key BLOB, ts_sec INTEGER NOT NULL, "
        "ts_frac INTEGER NOT NULL, payload BLOB, inline_qos BLOB)"};
/* The instances a writer keeps in the file only (older files have no such table: it is made as
 * they are opened). */
constexpr const char *kInstanceTable =
        "CREATE TABLE IF NOT EXISTS writer_instances(key BLOB PRIMARY KEY, state INTEGER NOT NULL, "
        "registered INTEGER NOT NULL, written INTEGER NOT NULL, last_sn INTEGER NOT NULL, ts_sec INTEGER NOT NULL, "
        "ts_frac INTEGER NOT NULL, not_alive_since INTEGER NOT NULL, key_sample BLOB)";
/* The key samples of the writer's instances (older files have no such table either). */
constexpr const char *kKeyTable = "CREATE TABLE IF NOT EXISTS writer_keys(key BLOB PRIMARY KEY, key_sample BLOB NOT NULL)";
// The order here is a contract: putInstance() binds these columns as parameters 1 to 9 and
// readInstance() reads them as columns 0 to 8. A column added or moved has to change in both, and
// in the table and the count of placeholders.
constexpr const char *kInstanceColumns =
        "key, state, registered, written, last_sn, ts_sec, ts_frac, not_alive_since, key_sample";
/* The largest octets bound as one value. */
constexpr std::size_t kMaxBlob = 0x7fffffff;

class SqliteWriterStore final : public WriterHistoryStore, private SqliteFile {
public:
    // Runs the deletions still queued, 63 at most. A null begin_ means the opening never reached
    // prepareWrites(). A failure cannot be reported from here: the rows then stay in the file and
    // a restoring load() reads them again.
    ~SqliteWriterStore() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!removed_.empty() && begin_.get() != nullptr) {
            if (!(begin_.run() && erasePending() && commit_.run())) {
                (void)rollback_.run();
            }
        }
    }

    bool open(const Settings &settings, const std::string &topic, const std::string &type, std::string *reason)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!openFile(settings, kWriterFile, topic, type, reason)) {
            return false;
        }
        if (!exec(db_, kInstanceTable) || !exec(db_, kKeyTable)) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        return load(settings.restore, reason) && vacuumIfAsked(settings, reason) && prepareWrites(reason);
    }

    bool identity(std::array<uint8_t, 16> *guid) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (haveIdentity_) {
            *guid = identity_;
        }
        return haveIdentity_;
    }

    bool setIdentity(const std::array<uint8_t, 16> &guid) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!putMeta("guid", guid.data(), static_cast<int>(guid.size()))) {
            return false;
        }
        identity_ = guid;
        haveIdentity_ = true;
        return true;
    }

    int64_t lastSn() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastSn_;
    }

    std::vector<StoredChange> takeRestored() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(restored_);
    }

    bool add(const ChangeView &c) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (c.payloadSize > kMaxBlob || c.inlineQosSize > kMaxBlob || !begin_.run()) {
            return false;
        }
        sqlite3_stmt *s = insert_.get();
        sqlite3_bind_int64(s, 1, c.sn);
        sqlite3_bind_int(s, 2, c.kind);
        // Without a key, parameter 3 is left unbound, which SQLite stores as NULL. sqlite3_reset()
        // keeps old bindings, so this relies on the key of an earlier insert having been cleared;
        // the same holds for parameter 7.
        if (c.key != nullptr) {
            sqlite3_bind_blob(s, 3, c.key, 16, SQLITE_STATIC);
        }
        sqlite3_bind_int(s, 4, c.timestampSeconds);
        // Bound as 64 bits because the fraction is unsigned: 0x80000000 would turn into
        // -2147483648 as an int, whereas here it is stored as 2147483648.
        sqlite3_bind_int64(s, 5, c.timestampFraction);
        // A null pointer would bind NULL, so an empty payload gets a non-null pointer with length
        // 0. SQLITE_STATIC makes SQLite use the caller's memory without a copy, which holds
        // because the insert runs before this call returns.
        sqlite3_bind_blob(s, 6, c.payloadSize > 0 ? c.payload : reinterpret_cast<const uint8_t *>(""),
                          static_cast<int>(c.payloadSize), SQLITE_STATIC);
        if (c.inlineQosSize > 0) {
            sqlite3_bind_blob(s, 7, c.inlineQos, static_cast<int>(c.inlineQosSize), SQLITE_STATIC);
        }
        // The deletions go before the insert: if sn itself were among the queued numbers, the
        // other order would delete the row just added. When either fails, finish() gets false and
        // rolls both back.
        return finish(c.sn, erasePending() && insert_.run());
    }

    bool payload(int64_t sn, std::vector<uint8_t> *out) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sqlite3_stmt *s = payload_.get();
        sqlite3_bind_int64(s, 1, sn);
        bool found = false;
        // A large payload may not fit in memory. The exception is caught here so that the reset
        // below still runs, which ends the read and leaves the statement ready for the next call.
        try {
            if (sqlite3_step(s) == SQLITE_ROW) {
                const auto *data = static_cast<const uint8_t *>(sqlite3_column_blob(s, 0));
                out->assign(data, data + sqlite3_column_bytes(s, 0));
                found = true;
            }
        } catch (const std::bad_alloc &) {
            found = false;
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return found;
    }

    bool advance(int64_t sn) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // No row is written for the change itself: with 7 as the last number, advance(8) runs the
        // queued deletions and stores 8, so load() finds 8 even though no row carries it.
        return begin_.run() && finish(sn, erasePending());
    }

    bool remove(int64_t sn) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            removed_.push_back(sn);
        } catch (const std::bad_alloc &) {
            return false;
        }
        // True here means only that the number is queued. The first 63 do not touch the file; the
        // 64th makes the size equal to kRemovalsHeld and deletes them all in one transaction,
        // which bounds the list when no add() or advance() comes to empty it.
        if (removed_.size() < kRemovalsHeld) {
            return true;
        }
        const bool ok = begin_.run() && erasePending() && commit_.run();
        if (!ok) {
            (void)rollback_.run();
        }
        removed_.clear();
        return ok;
    }

    bool putInstance(const StoredInstance &i) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (i.keySample.size() > kMaxBlob) {
            return false;
        }
        sqlite3_stmt *s = putInstance_.get();
        sqlite3_bind_blob(s, 1, i.key.data(), static_cast<int>(i.key.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 2, i.state);
        sqlite3_bind_int(s, 3, i.registered ? 1 : 0);
        sqlite3_bind_int64(s, 4, i.written);
        sqlite3_bind_int64(s, 5, i.lastSn);
        sqlite3_bind_int64(s, 6, i.updateSeconds);
        sqlite3_bind_int64(s, 7, i.updateFraction);
        sqlite3_bind_int64(s, 8, i.notAliveSince);
        if (!i.keySample.empty()) {
            sqlite3_bind_blob(s, 9, i.keySample.data(), static_cast<int>(i.keySample.size()), SQLITE_STATIC);
        }
        return putInstance_.run();
    }

    bool takeInstance(const std::array<uint8_t, 16> &key, StoredInstance *out, bool *found) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reads first and deletes after, as two separate statements. If the deletion fails, the
        // result is false with *found true and *out filled. A key that is not there gives true
        // with *found false, and nothing is deleted.
        const bool ok = rowOfKey(getInstance_, key, found, [&](sqlite3_stmt *s) { return readInstance(s, out); });
        return ok && (!*found || eraseKey(key));
    }

    bool eraseInstance(const std::array<uint8_t, 16> &key) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return eraseKey(key);
    }

    bool instances(std::vector<StoredInstance> *out) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return listInstances(out);
    }

    int64_t purgeInstances(int32_t state, int64_t notAliveUpTo) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The key samples of the purged instances go with them (one transaction).
        for (Statement *s : {&purgeKeys_, &purgeInstances_}) {
            sqlite3_bind_int(s->get(), 1, state);
            sqlite3_bind_int64(s->get(), 2, notAliveUpTo);
        }
        // The key samples have to go first: purgeKeys_ finds its keys through writer_instances,
        // and once those rows were deleted it would match none. A ROLLBACK after a failed BEGIN
        // has nothing to undo, and its result is ignored.
        if (!begin_.run() || !purgeKeys_.run() || !purgeInstances_.run()) {
            (void)rollback_.run();
            return -1;
        }
        // sqlite3_changes() counts the rows of the latest finished DELETE, which is
        // purgeInstances_ and not purgeKeys_. With notAliveUpTo 500, rows of that state at 300 and
        // 500 are deleted, one at 501 stays, and the result is 2.
        const int64_t purged = sqlite3_changes(db_);
        if (!commit_.run()) {
            (void)rollback_.run();
            return -1;
        }
        return purged;
    }

    bool keepKeySample(const std::array<uint8_t, 16> &key, const std::vector<uint8_t> &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sample.empty() || sample.size() > kMaxBlob) {
            return false;
        }
        sqlite3_stmt *s = putKey_.get();
        sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(s, 2, sample.data(), static_cast<int>(sample.size()), SQLITE_STATIC);
        return putKey_.run();
    }

    bool keySample(const std::array<uint8_t, 16> &key, std::vector<uint8_t> *out, bool *found) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The octets are copied out here because SQLite's pointer does not outlive the reset that
        // rowOfKey() does next. Catching bad_alloc makes sure that reset is reached.
        return rowOfKey(getKey_, key, found, [&](sqlite3_stmt *s) {
            const auto *data = static_cast<const uint8_t *>(sqlite3_column_blob(s, 0));
            try {
                out->assign(data, data + sqlite3_column_bytes(s, 0));
                return true;
            } catch (const std::bad_alloc &) {
                return false;
            }
        });
    }

    bool dropKeySample(const std::array<uint8_t, 16> &key) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sqlite3_bind_blob(eraseKeySample_.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        return eraseKeySample_.run();
    }

private:
    /* Runs `statement` (one parameter: a key) for `key` and hands the row it gives, if any, to
     * `read` (*found: a row was read). False when the statement failed or `read` refused the row. */
    template <typename Read>
    static bool rowOfKey(Statement &statement, const std::array<uint8_t, 16> &key, bool *found, Read &&read)
    {
        *found = false;
        sqlite3_stmt *s = statement.get();
        sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(s);
        // No row is a success with *found false, a row is as good as `read` says, and another
        // code, such as a busy or damaged file, is a failure.
        bool ok = rc == SQLITE_DONE;
        if (rc == SQLITE_ROW) {
            ok = read(s);
            *found = ok;
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return ok;
    }

    /* The instance row `s` is at; false when it is not one this store writes (a corrupt file). */
    static bool readInstance(sqlite3_stmt *s, StoredInstance *out)
    {
        // SQLite does not enforce a length on a BLOB column, so the key is measured before 16
        // octets are copied from it.
        if (sqlite3_column_bytes(s, 0) != static_cast<int>(out->key.size())) {
            return false;
        }
        std::memcpy(out->key.data(), sqlite3_column_blob(s, 0), out->key.size());
        out->state = sqlite3_column_int(s, 1);
        out->registered = sqlite3_column_int(s, 2) != 0;
        out->written = sqlite3_column_int64(s, 3);
        out->lastSn = sqlite3_column_int64(s, 4);
        out->updateSeconds = sqlite3_column_int64(s, 5);
        out->updateFraction = static_cast<uint32_t>(sqlite3_column_int64(s, 6));
        out->notAliveSince = sqlite3_column_int64(s, 7);
        const auto *sample = static_cast<const uint8_t *>(sqlite3_column_blob(s, 8));
        try {
            out->keySample.assign(sample, sample + sqlite3_column_bytes(s, 8));
        } catch (const std::bad_alloc &) {
            return false;
        }
        // The range check comes after the fields are set, so on false *out may hold part or all of
        // a refused row. States 0 to 2 pass; a state of 3 or a negative written count is refused.
        return out->state >= 0 && out->state <= 2 && out->written >= 0;
    }

    bool eraseKey(const std::array<uint8_t, 16> &key)
    {
        sqlite3_bind_blob(eraseInstance_.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        return eraseInstance_.run();
    }

    bool listInstances(std::vector<StoredInstance> *out)
    {
        sqlite3_stmt *s = listInstances_.get();
        int rc;
        bool ok = true;
        // ok is tested first, so after a refused row the loop stops without another step. Rows are
        // appended to *out, and on failure those read so far remain in it, together with a refused
        // one.
        while (ok && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            try {
                out->emplace_back();
                ok = readInstance(s, &out->back());
            } catch (const std::bad_alloc &) {
                ok = false;
            }
        }
        ok = ok && rc == SQLITE_DONE;
        sqlite3_reset(s);
        return ok;
    }

    bool load(bool restore, std::string *reason)
    {
        // Starting afresh empties the three tables in one transaction, so a failure midway leaves
        // their rows in place. Of store_meta only guid and last_sn are deleted. The members keep
        // their defaults: no identity, last number 0, nothing restored.
        if (!restore) {
            if (!exec(db_, "BEGIN") || !exec(db_, "DELETE FROM writer_changes") ||
                !exec(db_, "DELETE FROM writer_instances") || !exec(db_, "DELETE FROM writer_keys") ||
                !exec(db_, "DELETE FROM store_meta WHERE name IN ('guid', 'last_sn')") || !exec(db_, "COMMIT")) {
                *reason = sqlite3_errmsg(db_);
                (void)exec(db_, "ROLLBACK");
                return false;
            }
            return true;
        }
        std::vector<uint8_t> blob;
        // An entry that is missing or not 16 octets long counts as no identity, and identity()
        // then answers false.
        if (getBlob("guid", &blob) && blob.size() == identity_.size()) {
            std::memcpy(identity_.data(), blob.data(), blob.size());
            haveIdentity_ = true;
        }
        {
            Statement s;
            if (!s.prepare(db_, "SELECT value FROM store_meta WHERE name = 'last_sn'")) {
                *reason = sqlite3_errmsg(db_);
                return false;
            }
            if (sqlite3_step(s.get()) == SQLITE_ROW) {
                lastSn_ = sqlite3_column_int64(s.get(), 0);
            }
        }
        Statement rows;
        if (!rows.prepare(db_, "SELECT sn, kind, key, ts_sec, ts_frac, payload, inline_qos FROM writer_changes "
                               "ORDER BY sn")) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            sqlite3_stmt *s = rows.get();
            StoredChange c;
            c.sn = sqlite3_column_int64(s, 0);
            c.kind = static_cast<uint8_t>(sqlite3_column_int(s, 1));
            const int keySize = sqlite3_column_bytes(s, 2);
            // A key column of 0 octets means no key and 16 means a key; another length, say 8,
            // leaves hasKey false and is refused as corrupt by the check below.
            if (keySize == static_cast<int>(c.key.size())) {
                c.hasKey = true;
                std::memcpy(c.key.data(), sqlite3_column_blob(s, 2), c.key.size());
            }
            c.timestampSeconds = sqlite3_column_int(s, 3);
            c.timestampFraction = static_cast<uint32_t>(sqlite3_column_int64(s, 4));
            const auto *payload = static_cast<const uint8_t *>(sqlite3_column_blob(s, 5));
            c.payload.assign(payload, payload + sqlite3_column_bytes(s, 5));
            const auto *qos = static_cast<const uint8_t *>(sqlite3_column_blob(s, 6));
            c.inlineQos.assign(qos, qos + sqlite3_column_bytes(s, 6));
            if (c.sn <= 0 || c.kind > 3 || (keySize != 0 && !c.hasKey)) {
                *reason = "corrupt file";
                return false;
            }
            // The last number is the larger of the stored one and the highest row. With 40 in
            // store_meta and rows up to 38 it stays 40, as 39 and 40 may belong to changes since
            // removed or never kept.
            lastSn_ = std::max(lastSn_, c.sn);
            restored_.push_back(std::move(c));
        }
        if (rc != SQLITE_DONE) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        // The instances kept in the file only are read when the writer needs them: checked here.
        Statement instanceRows;
        if (!instanceRows.prepare(db_, (std::string("SELECT ") + kInstanceColumns + " FROM writer_instances").c_str())) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        // The instances are read only to be checked, into one scratch object, so no list of them
        // builds up in memory. A bad row refuses the file now and not in the middle of a later
        // takeInstance().
        StoredInstance row;
        while ((rc = sqlite3_step(instanceRows.get())) == SQLITE_ROW) {
            if (!readInstance(instanceRows.get(), &row)) {
                *reason = "corrupt file";
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    /* Ends the transaction of a write numbered `sn` (`ok`: its statements ran): the last number
     * with it, then committed; rolled back on any failure. */
    bool finish(int64_t sn, bool ok)
    {
        // Only a higher number is stored: with lastSn_ at 12, finishing 9 leaves 12 in the file.
        if (ok && sn > lastSn_) {
            sqlite3_bind_int64(last_.get(), 1, sn);
            ok = last_.run();
        }
        if (!ok || !commit_.run()) {
            (void)rollback_.run();
            return false;
        }
        // Memory follows the file: the number and the queue change only once the commit has
        // succeeded. After a rollback the deleted rows are back and their numbers are still in
        // removed_, so the next transaction deletes them again.
        lastSn_ = std::max(lastSn_, sn);
        removed_.clear();
        return true;
    }

    /* Deletes the changes that left the history since the last transaction (in one). */
    bool erasePending()
    {
        // removed_ is left as it is here, because the deletions count only once the caller has
        // committed. For SQLite, deleting a number that has no row is no error.
        for (const int64_t sn : removed_) {
            sqlite3_bind_int64(erase_.get(), 1, sn);
            if (!erase_.run()) {
                return false;
            }
        }
        return true;
    }

    bool prepareWrites(std::string *reason)
    {
        // SQLite numbers the placeholders from 1 in the order they appear, and the binding code
        // above depends on it. One statement that cannot be prepared fails the whole opening.
        if (!begin_.prepare(db_, "BEGIN") ||
            !insert_.prepare(db_, "INSERT OR REPLACE INTO writer_changes(sn, kind, key, ts_sec, ts_frac, payload, "
                                  "inline_qos) VALUES(?, ?, ?, ?, ?, ?, ?)") ||
            !last_.prepare(db_, "INSERT OR REPLACE INTO store_meta(name, value) VALUES('last_sn', ?)") ||
            !commit_.prepare(db_, "COMMIT") || !rollback_.prepare(db_, "ROLLBACK") ||
            !erase_.prepare(db_, "DELETE FROM writer_changes WHERE sn = ?") ||
            !payload_.prepare(db_, "SELECT payload FROM writer_changes WHERE sn = ?") ||
            !putInstance_.prepare(db_, (std::string("INSERT OR REPLACE INTO writer_instances(") + kInstanceColumns +
                                        ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)").c_str()) ||
            !getInstance_.prepare(db_, (std::string("SELECT ") + kInstanceColumns +
                                        " FROM writer_instances WHERE key = ?").c_str()) ||
            !eraseInstance_.prepare(db_, "DELETE FROM writer_instances WHERE key = ?") ||
            !listInstances_.prepare(db_, (std::string("SELECT ") + kInstanceColumns +
                                          " FROM writer_instances ORDER BY key").c_str()) ||
            !purgeInstances_.prepare(db_, "DELETE FROM writer_instances WHERE state = ? AND not_alive_since <= ?") ||
            !purgeKeys_.prepare(db_, "DELETE FROM writer_keys WHERE key IN (SELECT key FROM writer_instances "
                                     "WHERE state = ? AND not_alive_since <= ?)") ||
            !putKey_.prepare(db_, "INSERT OR REPLACE INTO writer_keys(key, key_sample) VALUES(?, ?)") ||
            !getKey_.prepare(db_, "SELECT key_sample FROM writer_keys WHERE key = ?") ||
            !eraseKeySample_.prepare(db_, "DELETE FROM writer_keys WHERE key = ?")) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    // These are members of this class while db_ comes from its base, so C++ destroys them before
    // the base. SQLite wants statements finalized before their connection closes.
    Statement begin_, insert_, last_, commit_, rollback_, erase_, payload_;
    Statement putInstance_, getInstance_, eraseInstance_, listInstances_, purgeInstances_;
    Statement purgeKeys_, putKey_, getKey_, eraseKeySample_;
    /* Each call runs whole under it (the writer's thread and its engine's share the store). */
    mutable std::mutex mutex_;
    bool haveIdentity_ = false;
    std::array<uint8_t, 16> identity_{};
    int64_t lastSn_ = 0;
    std::vector<StoredChange> restored_;
    /* Changes that left the history, deleted with the next change added (or once there are
     * kRemovalsHeld of them, or as the store closes): a change replaced by the write that adds
     * another one goes in that write's transaction, not in one of its own. One that a crash left
     * in the file is back in the history after the restart, where the history's depth drops it
     * again. */
    static constexpr std::size_t kRemovalsHeld = 64;
    std::vector<int64_t> removed_;
};

}  // namespace

std::unique_ptr<WriterHistoryStore> WriterHistoryStore::open(const Settings &settings, const std::string &topic,
                                                             const std::string &type, std::string *reason)
{
    return openMade<SqliteWriterStore>(settings, topic, type, reason);
}

}  // namespace vox::store
