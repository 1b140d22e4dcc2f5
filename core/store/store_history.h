/* The file in which a writer keeps its history (an SQLite database).
 *
 * A writer whose durability keeps samples for late joiners and whose storage settings name a file
 * keeps there what its history holds for them, as it changes: each change that enters the history
 * (sequence number, kind, key hash, source timestamp, payload and the inline QoS it goes with) and
 * the removal of each change that leaves it, with the writer's identity (the GUID its changes
 * carry as their sample identity) and the last sequence number it gave. A writer made again with
 * the same file starts from what the file holds: its history and its sequence numbers continue
 * where the stored writer stopped, and its changes carry the stored identity, so a reader that
 * already has one takes it again as a duplicate.
 *
 * A writer whose instances do not all stay in memory (writer_memory_state false with an instance
 * cache) keeps the others in the same file, in a table of their own, until it needs one again.
 * Every writer that keeps its history there also keeps the key sample of each instance it
 * registers (a third table), so that one killed gets its instances back with their keys.
 *
 * The file records the topic and type it was made for and is refused for others. While a store
 * is open it holds the file's exclusive lock (SQLite's exclusive locking mode): a second store of
 * the same file, in this process or another, is refused. A file that is refused is left as it was:
 * nothing is written to it before it has been checked.
 *
 * Every statement is prepared once with bound parameters: no name or value is ever part of the
 * SQL text. The trace file, when named, receives the text of each statement run (with its
 * parameters as placeholders, never their values). A store's calls may come from several threads
 * (the writer's and its engine's): each runs whole under the store's own lock. */
#ifndef daduvoriraz_store_history_h
#define daduvoriraz_store_history_h

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "osapi/osapi_dll.h"

namespace vox::store {

/* Journal modes (the database's by name): DELETE, TRUNCATE, PERSIST, MEMORY, WAL, OFF; and
 * synchronization modes: NORMAL, FULL, OFF. */
constexpr int32_t kJournalDelete = 0;
constexpr int32_t kJournalTruncate = 1;
constexpr int32_t kJournalPersist = 2;
constexpr int32_t kJournalMemory = 3;
constexpr int32_t kJournalWal = 4;
constexpr int32_t kJournalOff = 5;
constexpr int32_t kSyncNormal = 0;
constexpr int32_t kSyncFull = 1;
constexpr int32_t kSyncOff = 2;

struct Settings {
    std::string fileName;
    std::string traceFileName;  // empty: no trace
    int32_t journalKind = kJournalWal;
    int32_t synchronizationKind = kSyncNormal;
    bool vacuum = true;
    bool restore = true;  // false: whatever the file held is dropped as it is opened
};

/* One change of the history as it is kept. */
struct StoredChange {
    int64_t sn = 0;
    uint8_t kind = 0;  // the engine's change kind
    bool hasKey = false;
    std::array<uint8_t, 16> key{};
    int32_t timestampSeconds = 0;
    uint32_t timestampFraction = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> inlineQos;  // encoded, without sentinel (empty: none)
};

/* An instance the writer keeps in the file only (writer_memory_state false with an instance cache):
 * its key hash, state, counts, last change and the serialized key sample it was registered with. */
struct StoredInstance {
    std::array<uint8_t, 16> key{};
    int32_t state = 0;  // 0 alive, 1 disposed, 2 unregistered
    bool registered = true;
    int64_t written = 0;
    int64_t lastSn = 0;
    int64_t updateSeconds = 0;
    uint32_t updateFraction = 0;
    int64_t notAliveSince = 0;     // steady-clock nanoseconds (this boot's clock)
    std::vector<uint8_t> keySample;  // serialized key (empty: none known)
};

/* A change about to enter the history, as the store reads it (the octets stay the caller's). */
struct ChangeView {
    int64_t sn = 0;
    uint8_t kind = 0;
    const uint8_t *key = nullptr;  // 16 octets; nullptr: none
    int32_t timestampSeconds = 0;
    uint32_t timestampFraction = 0;
    const uint8_t *payload = nullptr;
    std::size_t payloadSize = 0;
    const uint8_t *inlineQos = nullptr;
    std::size_t inlineQosSize = 0;
};

class VOXDllExport WriterHistoryStore {
public:
    /* Opens (or makes) the file of a writer of `topic` and `type`. nullptr with *reason set (a
     * short text: why the file is refused) when it cannot be opened or made, is not a database of
     * this kind, is corrupt, belongs to another topic or type, or is open in another store. */
    static std::unique_ptr<WriterHistoryStore> open(const Settings &settings, const std::string &topic,
                                                    const std::string &type, std::string *reason);
    virtual ~WriterHistoryStore() = default;

    /* The GUID the stored writer's changes carry (false: none stored yet, a new file). */
    virtual bool identity(std::array<uint8_t, 16> *guid) const = 0;
    /* Records the identity of a writer whose file held none; false when it could not be written. */
    virtual bool setIdentity(const std::array<uint8_t, 16> &guid) = 0;
    /* The last sequence number the stored writer gave (0: none). */
    virtual int64_t lastSn() const = 0;
    /* The stored changes, oldest first (read as the file was opened; handed over once). */
    virtual std::vector<StoredChange> takeRestored() = 0;

    /* A change entered the history: kept, and the last sequence number with it (one transaction,
     * synchronized as the settings say). False when it could not be written. */
    virtual bool add(const ChangeView &change) = 0;
    /* The payload of the kept change `sn`, read back from the file; false when the file holds
     * no such change or cannot be read. */
    virtual bool payload(int64_t sn, std::vector<uint8_t> *out) = 0;
    /* A change was written that the file does not keep (a volatile writer's): its number alone
     * is kept as the last one given (one transaction, with the removals held). False when it
     * could not be written. */
    virtual bool advance(int64_t sn) = 0;
    /* A change left the history: deleted from the file with the next change added (in its
     * transaction), or after a few more removals, or as the store closes. */
    virtual bool remove(int64_t sn) = 0;

    /* The writer's instances kept in the file only. putInstance keeps one (replacing what the
     * file held for its key); takeInstance reads one back and deletes it from the file (*found
     * false: the file holds none of that key); eraseInstance deletes one; instances lists them
     * all; purgeInstances deletes those of `state` not alive since `notAliveUpTo` or earlier and
     * gives how many (-1: could not). False (or -1) when the file could not be read or written. */
    virtual bool putInstance(const StoredInstance &instance) = 0;
    virtual bool takeInstance(const std::array<uint8_t, 16> &key, StoredInstance *out, bool *found) = 0;
    virtual bool eraseInstance(const std::array<uint8_t, 16> &key) = 0;
    virtual bool instances(std::vector<StoredInstance> *out) = 0;
    virtual int64_t purgeInstances(int32_t state, int64_t notAliveUpTo) = 0;

    /* The serialized key sample of each instance the writer knows, kept as the instance is
     * registered so that a writer made again after a crash has the keys of the instances it had
     * in memory. keySample gives one (*found false: none kept); dropKeySample deletes one (the
     * instance was forgotten). False when the file could not be read or written. */
    virtual bool keepKeySample(const std::array<uint8_t, 16> &key, const std::vector<uint8_t> &sample) = 0;
    virtual bool keySample(const std::array<uint8_t, 16> &key, std::vector<uint8_t> *out, bool *found) = 0;
    virtual bool dropKeySample(const std::array<uint8_t, 16> &key) = 0;
};

}  // namespace vox::store

#endif
