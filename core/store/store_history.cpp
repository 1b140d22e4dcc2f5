#include "store/store_history.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vox::store {

namespace {

/* What identifies a file as one of ours, in the meta table. */
constexpr const char *kFormat = "writer history 1";
/* The largest octets bound as one value. */
constexpr std::size_t kMaxBlob = 0x7fffffff;

/* The statements run as the pragmas' values: constants, never outside text. */
constexpr const char *kJournalPragmas[] = {
        "PRAGMA journal_mode=DELETE",  "PRAGMA journal_mode=TRUNCATE", "PRAGMA journal_mode=PERSIST",
        "PRAGMA journal_mode=MEMORY",  "PRAGMA journal_mode=WAL",      "PRAGMA journal_mode=OFF",
};
constexpr const char *kSyncPragmas[] = {
        "PRAGMA synchronous=NORMAL",
        "PRAGMA synchronous=FULL",
        "PRAGMA synchronous=OFF",
};

/* A prepared statement, finalized with its owner. */
class Statement {
public:
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    bool prepare(sqlite3 *db, const char *sql)
    {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt *get() const { return stmt_; }
    /* Runs it to its end (rows ignored) and resets it; true when done. */
    bool run()
    {
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt *stmt_ = nullptr;
};

/* Runs a statement of ours (constant text) once; true when it ran to its end. */
bool exec(sqlite3 *db, const char *sql)
{
    Statement s;
    return s.prepare(db, sql) && s.run();
}

int traceStatement(unsigned kind, void *context, void * /*statement*/, void *text)
{
    const int fd = *static_cast<int *>(context);
    if (kind != SQLITE_TRACE_STMT || fd < 0 || text == nullptr) {
        return 0;
    }
    /* The statement's own text: its parameters stay placeholders, so no value is written. */
    const char *sql = static_cast<const char *>(text);
    std::string line(sql);
    line += ";\n";
    const char *at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

class SqliteWriterStore final : public WriterHistoryStore {
public:
    ~SqliteWriterStore() override
    {
        /* close_v2 lets the statements (finalized with their members, after this) go first. */
        if (!removed_.empty() && begin_.get() != nullptr) {
            if (!(begin_.run() && erasePending() && commit_.run())) {
                (void)rollback_.run();
            }
        }
        if (db_ != nullptr) {
            sqlite3_close_v2(db_);
        }
        if (traceFd_ >= 0) {
            ::close(traceFd_);
        }
    }

    bool openFile(const Settings &settings, const std::string &topic, const std::string &type, std::string *reason)
    {
        if (settings.journalKind < kJournalDelete || settings.journalKind > kJournalOff ||
            settings.synchronizationKind < kSyncNormal || settings.synchronizationKind > kSyncOff) {
            *reason = "unknown journal or synchronization kind";
            return false;
        }
        if (!settings.traceFileName.empty()) {
            traceFd_ = ::open(settings.traceFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                              0600);
            if (traceFd_ < 0) {
                *reason = std::string("trace file: ") + std::strerror(errno);
                return false;
            }
        }
        struct stat st {};
        const bool existed = ::lstat(settings.fileName.c_str(), &st) == 0;
        if (existed && !S_ISREG(st.st_mode)) {
            *reason = "not a regular file";
            return false;
        }
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX |
                          (existed ? 0 : SQLITE_OPEN_CREATE);
        if (sqlite3_open_v2(settings.fileName.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            *reason = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot be opened";
            return false;
        }
        if (traceFd_ >= 0) {
            sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, traceStatement, &traceFd_);
        }
        const bool made = check(topic, type, reason);
        if (!made && !existed) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            ::unlink(settings.fileName.c_str());  // made here: nothing of it stays
        }
        return made && configure(settings, reason) && load(settings.restore, reason) && prepareWrites(reason);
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
        bool ok = erasePending() && insert_.run();
        if (ok && c.sn > lastSn_) {
            sqlite3_bind_int64(last_.get(), 1, c.sn);
            ok = last_.run();
        }
        if (!ok || !commit_.run()) {
            (void)rollback_.run();
            return false;
        }
        lastSn_ = std::max(lastSn_, c.sn);
        removed_.clear();
        return true;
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
    /* Takes the file's lock and checks what it is, writing nothing to a file that already held
     * tables until it is known to be ours. */
    bool check(const std::string &topic, const std::string &type, std::string *reason)
    {
        sqlite3_busy_timeout(db_, 0);
        if (!exec(db_, "PRAGMA locking_mode=EXCLUSIVE")) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        if (!exec(db_, "BEGIN EXCLUSIVE")) {
            const int code = sqlite3_errcode(db_);
            *reason = code == SQLITE_BUSY || code == SQLITE_LOCKED ? "in use by another writer" : sqlite3_errmsg(db_);
            return false;
        }
        const bool ok = checkLocked(topic, type, reason);
        if (!exec(db_, ok ? "COMMIT" : "ROLLBACK") && ok) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        return ok;
    }

    bool checkLocked(const std::string &topic, const std::string &type, std::string *reason)
    {
        Statement tables;
        int count = -1;
        if (tables.prepare(db_, "SELECT count(*) FROM sqlite_master") && sqlite3_step(tables.get()) == SQLITE_ROW) {
            count = sqlite3_column_int(tables.get(), 0);
        }
        if (count < 0) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        if (count == 0) {
            // A new (or empty) file: made ours.
            if (!exec(db_, "CREATE TABLE store_meta(name TEXT PRIMARY KEY, value BLOB) WITHOUT ROWID") ||
                !exec(db_, "CREATE TABLE writer_changes(sn INTEGER PRIMARY KEY, kind INTEGER NOT NULL, key BLOB, "
                           "ts_sec INTEGER NOT NULL, ts_frac INTEGER NOT NULL, payload BLOB, inline_qos BLOB)") ||
                !putText("format", kFormat) || !putText("topic", topic) || !putText("type", type)) {
                *reason = sqlite3_errmsg(db_);
                return false;
            }
            return true;
        }
        Statement integrity;
        if (!integrity.prepare(db_, "PRAGMA quick_check") || sqlite3_step(integrity.get()) != SQLITE_ROW) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        const unsigned char *verdict = sqlite3_column_text(integrity.get(), 0);
        if (verdict == nullptr || std::strcmp(reinterpret_cast<const char *>(verdict), "ok") != 0) {
            *reason = "corrupt file";
            return false;
        }
        std::string format, storedTopic, storedType;
        if (!getText("format", &format) || format != kFormat) {
            *reason = "not a writer history file";
            return false;
        }
        if (!getText("topic", &storedTopic) || !getText("type", &storedType)) {
            *reason = "not a writer history file";
            return false;
        }
        if (storedTopic != topic) {
            *reason = "file of another topic";
            return false;
        }
        if (storedType != type) {
            *reason = "file of another type";
            return false;
        }
        return true;
    }

    bool configure(const Settings &settings, std::string *reason)
    {
        if (!exec(db_, kJournalPragmas[settings.journalKind]) || !exec(db_, kSyncPragmas[settings.synchronizationKind]) ||
            (settings.vacuum && !exec(db_, "VACUUM"))) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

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
            !erase_.prepare(db_, "DELETE FROM writer_changes WHERE sn = ?")) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    bool putMeta(const char *name, const void *value, int size)
    {
        Statement s;
        if (!s.prepare(db_, "INSERT OR REPLACE INTO store_meta(name, value) VALUES(?, ?)")) {
            return false;
        }
        sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_blob(s.get(), 2, value, size, SQLITE_STATIC);
        return s.run();
    }

    bool putText(const char *name, const std::string &value)
    {
        return putMeta(name, value.data(), static_cast<int>(value.size()));
    }

    bool getBlob(const char *name, std::vector<uint8_t> *value)
    {
        Statement s;
        if (!s.prepare(db_, "SELECT value FROM store_meta WHERE name = ?")) {
            return false;
        }
        sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
        if (sqlite3_step(s.get()) != SQLITE_ROW) {
            return false;
        }
        const auto *data = static_cast<const uint8_t *>(sqlite3_column_blob(s.get(), 0));
        value->assign(data, data + sqlite3_column_bytes(s.get(), 0));
        return true;
    }

    bool getText(const char *name, std::string *value)
    {
        std::vector<uint8_t> blob;
        if (!getBlob(name, &blob)) {
            return false;
        }
        value->assign(blob.begin(), blob.end());
        return true;
    }

    sqlite3 *db_ = nullptr;
    int traceFd_ = -1;
    Statement begin_, insert_, last_, commit_, rollback_, erase_;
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
    std::string why;
    try {
        auto store = std::make_unique<SqliteWriterStore>();
        if (settings.fileName.empty()) {
            why = "no file name";
        } else if (store->openFile(settings, topic, type, &why)) {
            return store;
        }
    } catch (const std::bad_alloc &) {
        why = "out of memory";
    }
    if (reason != nullptr) {
        *reason = why;
    }
    return nullptr;
}

}  // namespace vox::store
