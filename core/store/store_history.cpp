#include "store/store_history.h"

#include "store/store_sqlite.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace vox::store {

namespace {

constexpr FileKind kWriterFile{
        "writer history 1", "writer history file", "writer",
        "CREATE TABLE writer_changes(sn INTEGER PRIMARY KEY, kind INTEGER NOT NULL, key BLOB, ts_sec INTEGER NOT NULL, "
        "ts_frac INTEGER NOT NULL, payload BLOB, inline_qos BLOB)"};
/* The largest octets bound as one value. */
constexpr std::size_t kMaxBlob = 0x7fffffff;

class SqliteWriterStore final : public WriterHistoryStore, private SqliteFile {
public:
    ~SqliteWriterStore() override
    {
        if (!removed_.empty() && begin_.get() != nullptr) {
            if (!(begin_.run() && erasePending() && commit_.run())) {
                (void)rollback_.run();
            }
        }
    }

    bool open(const Settings &settings, const std::string &topic, const std::string &type, std::string *reason)
    {
        return openFile(settings, kWriterFile, topic, type, reason) && load(settings.restore, reason) &&
               prepareWrites(reason);
    }

    bool identity(std::array<uint8_t, 16> *guid) const override
    {
        if (haveIdentity_) {
            *guid = identity_;
        }
        return haveIdentity_;
    }

    bool setIdentity(const std::array<uint8_t, 16> &guid) override
    {
        if (!putMeta("guid", guid.data(), static_cast<int>(guid.size()))) {
            return false;
        }
        identity_ = guid;
        haveIdentity_ = true;
        return true;
    }

    int64_t lastSn() const override { return lastSn_; }

    std::vector<StoredChange> takeRestored() override { return std::move(restored_); }

    bool add(const ChangeView &c) override
    {
        if (c.payloadSize > kMaxBlob || c.inlineQosSize > kMaxBlob || !begin_.run()) {
            return false;
        }
        sqlite3_stmt *s = insert_.get();
        sqlite3_bind_int64(s, 1, c.sn);
        sqlite3_bind_int(s, 2, c.kind);
        if (c.key != nullptr) {
            sqlite3_bind_blob(s, 3, c.key, 16, SQLITE_STATIC);
        }
        sqlite3_bind_int(s, 4, c.timestampSeconds);
        sqlite3_bind_int64(s, 5, c.timestampFraction);
        sqlite3_bind_blob(s, 6, c.payloadSize > 0 ? c.payload : reinterpret_cast<const uint8_t *>(""),
                          static_cast<int>(c.payloadSize), SQLITE_STATIC);
        if (c.inlineQosSize > 0) {
            sqlite3_bind_blob(s, 7, c.inlineQos, static_cast<int>(c.inlineQosSize), SQLITE_STATIC);
        }
        return finish(c.sn, erasePending() && insert_.run());
    }

    bool payload(int64_t sn, std::vector<uint8_t> *out) override
    {
        sqlite3_stmt *s = payload_.get();
        sqlite3_bind_int64(s, 1, sn);
        bool found = false;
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
        return begin_.run() && finish(sn, erasePending());
    }

    bool remove(int64_t sn) override
    {
        try {
            removed_.push_back(sn);
        } catch (const std::bad_alloc &) {
            return false;
        }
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

private:
    bool load(bool restore, std::string *reason)
    {
        if (!restore) {
            if (!exec(db_, "BEGIN") || !exec(db_, "DELETE FROM writer_changes") ||
                !exec(db_, "DELETE FROM store_meta WHERE name IN ('guid', 'last_sn')") || !exec(db_, "COMMIT")) {
                *reason = sqlite3_errmsg(db_);
                (void)exec(db_, "ROLLBACK");
                return false;
            }
            return true;
        }
        std::vector<uint8_t> blob;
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
            lastSn_ = std::max(lastSn_, c.sn);
            restored_.push_back(std::move(c));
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
        if (ok && sn > lastSn_) {
            sqlite3_bind_int64(last_.get(), 1, sn);
            ok = last_.run();
        }
        if (!ok || !commit_.run()) {
            (void)rollback_.run();
            return false;
        }
        lastSn_ = std::max(lastSn_, sn);
        removed_.clear();
        return true;
    }

    /* Deletes the changes that left the history since the last transaction (in one). */
    bool erasePending()
    {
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
        if (!begin_.prepare(db_, "BEGIN") ||
            !insert_.prepare(db_, "INSERT OR REPLACE INTO writer_changes(sn, kind, key, ts_sec, ts_frac, payload, "
                                  "inline_qos) VALUES(?, ?, ?, ?, ?, ?, ?)") ||
            !last_.prepare(db_, "INSERT OR REPLACE INTO store_meta(name, value) VALUES('last_sn', ?)") ||
            !commit_.prepare(db_, "COMMIT") || !rollback_.prepare(db_, "ROLLBACK") ||
            !erase_.prepare(db_, "DELETE FROM writer_changes WHERE sn = ?") ||
            !payload_.prepare(db_, "SELECT payload FROM writer_changes WHERE sn = ?")) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    Statement begin_, insert_, last_, commit_, rollback_, erase_, payload_;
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
