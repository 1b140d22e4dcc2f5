/* What the writer's history file and the reader's checkpoint file share: opening an SQLite file
 * safely, taking its exclusive lock, checking what it is before anything is written to it, the
 * journal and synchronization modes, the trace, and prepared statements with bound parameters.
 * Internal to the store module. */
#ifndef daduvoriraz_store_sqlite_h
#define daduvoriraz_store_sqlite_h

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "store/store_history.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vox::store {

/* A prepared statement, finalized with its owner. */
class Statement {
public:
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();
    bool prepare(sqlite3 *db, const char *sql);
    sqlite3_stmt *get() const { return stmt_; }
    /* Runs it to its end (rows ignored) and resets it; true when done. */
    bool run();

private:
    sqlite3_stmt *stmt_ = nullptr;
};

/* Runs a statement of ours (constant text) once; true when it ran to its end. */
bool exec(sqlite3 *db, const char *sql);

/* Makes a `Made` and opens its file with open(settings, topic, type, &why); nullptr with
 * *reason set (when reason is not null) when it is refused or memory runs out. */
template <class Made>
std::unique_ptr<Made> openMade(const Settings &settings, const std::string &topic, const std::string &type,
                               std::string *reason)
{
    std::string why;
    try {
        auto made = std::make_unique<Made>();
        if (settings.fileName.empty()) {
            why = "no file name";
        } else if (made->open(settings, topic, type, &why)) {
            return made;
        }
    } catch (const std::bad_alloc &) {
        why = "out of memory";
    }
    if (reason != nullptr) {
        *reason = why;
    }
    return nullptr;
}

/* What kind of file one of ours is. */
struct FileKind {
    const char *format;   // kept in the meta table: the file is refused for any other
    const char *what;     // "writer history file": the reason given for a file of another kind
    const char *holder;   // "writer": the reason given when another one holds the file
    const char *tables;   // the statement that makes the kind's own table in a new file
};

/* An open file of ours, with its meta table (format, topic, type and the kind's own values). */
class SqliteFile {
public:
    SqliteFile() = default;
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;
    virtual ~SqliteFile();

protected:
    /* Opens (or makes) the file, holds its lock, checks it is of `kind` for `topic` and `type`,
     * and sets its modes. False with *reason set; a file made here and refused is removed, one
     * that existed is left as it was. */
    bool openFile(const Settings &settings, const FileKind &kind, const std::string &topic, const std::string &type,
                  std::string *reason);
    /* Compacts the file when the settings ask for it: called once the store has dropped what it
     * does not restore, so that the space of that goes too. False with *reason set. */
    bool vacuumIfAsked(const Settings &settings, std::string *reason);

    bool putMeta(const char *name, const void *value, int size);
    bool getBlob(const char *name, std::vector<uint8_t> *value);
    const char *error() const;

    sqlite3 *db_ = nullptr;

private:
    bool check(const FileKind &kind, const std::string &topic, const std::string &type, std::string *reason);
    bool checkLocked(const FileKind &kind, const std::string &topic, const std::string &type, std::string *reason);
    bool getText(const char *name, std::string *value);
    bool putText(const char *name, const std::string &value);

    int traceFd_ = -1;
};

}  // namespace vox::store

#endif
