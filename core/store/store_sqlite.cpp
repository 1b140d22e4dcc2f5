#include "store/store_sqlite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vox::store {

namespace {

/* The statements run as the pragmas' values: constants, never outside text. */
constexpr const char *kJournalPragmas[] = {
        "PRAGMA journal_mode=DELETE",  "PRAGMA journal_mode=TRUNCATE", "PRAGMA journal_mode=PERSIST",
        "PRAGMA journal_mode=MEMORY",  "PRAGMA journal_mode=WAL",      "PRAGMA journal_mode=OFF",
};
// Indexed directly by synchronizationKind, so the order must follow the kSync constants from
// kSyncNormal to kSyncOff.
constexpr const char *kSyncPragmas[] = {
        "PRAGMA synchronous=NORMAL",
        "PRAGMA synchronous=FULL",
        "PRAGMA synchronous=OFF",
};

// SQLite calls this as a statement starts. The context is the address of the owner's traceFd_, so
// that object must stay in place while its connection is open.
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
    // write may take only part of the line: if 4 of 10 bytes go out, at moves on by 4 and 6 are
    // left. An error other than EINTR drops the rest of the line and does not fail the traced
    // statement.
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

}  // namespace

Statement::~Statement()
{
    // Finalizing a null statement does nothing, so one that was never prepared needs no test.
    sqlite3_finalize(stmt_);
}

bool Statement::prepare(sqlite3 *db, const char *sql)
{
    // The null tail pointer means only the first statement in sql is compiled; a FileKind's tables
    // text must therefore be a single statement.
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) == SQLITE_OK;
}

bool Statement::run()
{
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    // The result of the last step is kept in rc, since these two calls return codes of their own.
    // Clearing the bindings drops pointers bound as SQLITE_STATIC, which need not outlive the
    // call.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return rc == SQLITE_DONE;
}

bool exec(sqlite3 *db, const char *sql)
{
    Statement s;
    return s.prepare(db, sql) && s.run();
}

SqliteFile::~SqliteFile()
{
    // The connection goes before the trace descriptor, because the callback writes to that
    // descriptor while the connection is in use.
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
    }
    if (traceFd_ >= 0) {
        ::close(traceFd_);
    }
}

const char *SqliteFile::error() const
{
    return sqlite3_errmsg(db_);
}

bool SqliteFile::openFile(const Settings &settings, const FileKind &kind, const std::string &topic,
                          const std::string &type, std::string *reason)
{
    // Both kinds are used below as array indexes, so this range test has to come first.
    if (settings.journalKind < kJournalDelete || settings.journalKind > kJournalOff ||
        settings.synchronizationKind < kSyncNormal || settings.synchronizationKind > kSyncOff) {
        *reason = "unknown journal or synchronization kind";
        return false;
    }
    if (!settings.traceFileName.empty()) {
        traceFd_ = ::open(settings.traceFileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (traceFd_ < 0) {
            *reason = std::string("trace file: ") + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    // lstat looks at a symbolic link itself, which then fails the regular-file test. The result is
    // used twice more: to allow creation, and to decide whether a refused file is removed.
    const bool existed = ::lstat(settings.fileName.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    // Without SQLITE_OPEN_CREATE, a file that vanished since lstat gives an error instead of an
    // empty new one. NOMUTEX leaves it to the callers not to use the connection from two threads
    // at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX |
                      (existed ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(settings.fileName.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        *reason = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot be opened";
        return false;
    }
    if (traceFd_ >= 0) {
        // Set before check, so that its statements are traced too.
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, traceStatement, &traceFd_);
    }
    if (!check(kind, topic, type, reason)) {
        if (!existed) {
            // Closed before the unlink; the null then keeps the destructor from closing the
            // connection again.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            ::unlink(settings.fileName.c_str());  // made here: nothing of it stays
        }
        return false;
    }
    // These wait until the file is accepted, as changing the journal mode can write to it, and
    // until the transaction of check has ended, as SQLite does not change the synchronous setting
    // inside one.
    if (!exec(db_, kJournalPragmas[settings.journalKind]) || !exec(db_, kSyncPragmas[settings.synchronizationKind])) {
        *reason = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteFile::vacuumIfAsked(const Settings &settings, std::string *reason)
{
    // VACUUM fails inside a transaction, so the caller must have ended its own.
    if (settings.vacuum && !exec(db_, "VACUUM")) {
        *reason = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

/* Takes the file's lock and checks what it is, writing nothing to a file that already held
 * tables until it is known to be ours. */
bool SqliteFile::check(const FileKind &kind, const std::string &topic, const std::string &type, std::string *reason)
{
    // With no wait, a file held elsewhere is reported at once.
    sqlite3_busy_timeout(db_, 0);
    // In this mode SQLite keeps the lock after COMMIT, so the one taken by BEGIN EXCLUSIVE lasts
    // beyond the check.
    if (!exec(db_, "PRAGMA locking_mode=EXCLUSIVE")) {
        *reason = sqlite3_errmsg(db_);
        return false;
    }
    if (!exec(db_, "BEGIN EXCLUSIVE")) {
        const int code = sqlite3_errcode(db_);
        *reason = code == SQLITE_BUSY || code == SQLITE_LOCKED ? std::string("in use by another ") + kind.holder
                                                               : std::string(sqlite3_errmsg(db_));
        return false;
    }
    const bool ok = checkLocked(kind, topic, type, reason);
    // The transaction is ended either way. A failed COMMIT refuses the file, while a failed
    // ROLLBACK leaves the reason from checkLocked in place.
    if (!exec(db_, ok ? "COMMIT" : "ROLLBACK") && ok) {
        *reason = sqlite3_errmsg(db_);
        return false;
    }
    return ok;
}

bool SqliteFile::checkLocked(const FileKind &kind, const std::string &topic, const std::string &type,
                             std::string *reason)
{
    Statement tables;
    int count = -1;
    // A failed query leaves -1, which keeps an error apart from the 0 of an empty file.
    if (tables.prepare(db_, "SELECT count(*) FROM sqlite_master") && sqlite3_step(tables.get()) == SQLITE_ROW) {
        count = sqlite3_column_int(tables.get(), 0);
    }
    if (count < 0) {
        *reason = sqlite3_errmsg(db_);
        return false;
    }
    // A failure part way returns false, and the ROLLBACK in check then undoes the tables already
    // made.
    if (count == 0) {
        // A new (or empty) file: made ours.
        if (!exec(db_, "CREATE TABLE store_meta(name TEXT PRIMARY KEY, value BLOB) WITHOUT ROWID") ||
            !exec(db_, kind.tables) || !putText("format", kind.format) || !putText("topic", topic) ||
            !putText("type", type)) {
            *reason = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }
    Statement integrity;
    // quick_check gives a single row "ok" for a sound file and problem descriptions otherwise, so
    // the first row is enough.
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
    // In a database without store_meta the query cannot be prepared, so getText fails and the file
    // is reported as being of another kind.
    if (!getText("format", &format) || format != kind.format || !getText("topic", &storedTopic) ||
        !getText("type", &storedType)) {
        *reason = std::string("not a ") + kind.what;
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

bool SqliteFile::putMeta(const char *name, const void *value, int size)
{
    Statement s;
    if (!s.prepare(db_, "INSERT OR REPLACE INTO store_meta(name, value) VALUES(?, ?)")) {
        return false;
    }
    // SQLITE_STATIC makes no copy: name and value need to live only until run returns, which is
    // before this method does.
    sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_blob(s.get(), 2, value, size, SQLITE_STATIC);
    return s.run();
}

bool SqliteFile::putText(const char *name, const std::string &value)
{
    // Stored as a blob by length, so embedded zero bytes survive and the later comparison is
    // exact.
    return putMeta(name, value.data(), static_cast<int>(value.size()));
}

bool SqliteFile::getBlob(const char *name, std::vector<uint8_t> *value)
{
    Statement s;
    if (!s.prepare(db_, "SELECT value FROM store_meta WHERE name = ?")) {
        return false;
    }
    sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
    // An absent name and a failed step both give false, with *value untouched.
    if (sqlite3_step(s.get()) != SQLITE_ROW) {
        return false;
    }
    // The column's memory belongs to the statement, so it is copied before s is finalized. An
    // empty blob comes back as a null pointer with size 0 and gives an empty vector.
    const auto *data = static_cast<const uint8_t *>(sqlite3_column_blob(s.get(), 0));
    value->assign(data, data + sqlite3_column_bytes(s.get(), 0));
    return true;
}

bool SqliteFile::getText(const char *name, std::string *value)
{
    std::vector<uint8_t> blob;
    if (!getBlob(name, &blob)) {
        return false;
    }
    value->assign(blob.begin(), blob.end());
    return true;
}

}  // namespace vox::store
