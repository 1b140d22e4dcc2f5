/* A reader's checkpoints: how far it has received from each writer, kept in its storage file
 * every reader_checkpoint_frequency samples (and as it is deleted), so that a reader made again
 * with the file drops what a writer that kept its samples sends it again. */
#ifndef daduvoriraz_dave_reader_checkpoint_h
#define daduvoriraz_dave_reader_checkpoint_h

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "rtps/rtps_types.h"
#include "store/store_checkpoint.h"

struct DAVEDurabilityQosPolicy;
struct DAVEPersistentStorageSettings;

namespace vox::dave {

/* The store's settings of a writer's or reader's storage settings (the file names copied). */
store::Settings storeSettingsOf(const DAVEPersistentStorageSettings &settings);

/* The file names of a writer's storage settings, owned by the writer: the settings it keeps point
 * at these copies, not at the caller's memory, and so give them back in its QoS (which the
 * writer's set_qos must then take again). */
struct StorageNames {
    std::string file;
    std::string trace;
    bool hasFile = false;
    bool hasTrace = false;
    /* Copies the names `settings` points at and points it at the copies (may throw bad_alloc,
     * leaving `settings` as it was). */
    void keep(DAVEPersistentStorageSettings *settings);
};

class ReaderCheckpoints {
public:
    /* The checkpoints of a reader whose storage settings are enabled: nullptr when they are not
     * (*refused false), or when the file is refused (*refused true, *why says why). */
    static std::unique_ptr<ReaderCheckpoints> open(const DAVEDurabilityQosPolicy &durability, const char *topic,
                                                   const char *type, bool *refused, std::string *why);
    ~ReaderCheckpoints();

    /* Whether the reader already received the change `sn` of `writer` (the identity the change
     * names: its virtual writer, else the writer that sent it) before it was made again. */
    bool received(const rtps::Guid &writer, rtps::SequenceNumber sn);
    /* The change was received (taken into the history or dropped on purpose): recorded in the
     * file with every frequency-th change. */
    void note(const rtps::Guid &writer, rtps::SequenceNumber sn);

private:
    ReaderCheckpoints(std::unique_ptr<store::ReaderCheckpointStore> file, uint32_t frequency);
    void recordLocked();

    std::unique_ptr<store::ReaderCheckpointStore> file_;
    const uint32_t frequency_;
    std::mutex mutex_;
    // Guarded by mutex_: the highest number received of each writer, those changed since the
    // last checkpoint, and the changes noted since.
    std::map<rtps::Guid, rtps::SequenceNumber> highest_;
    std::map<rtps::Guid, rtps::SequenceNumber> changed_;
    uint32_t sinceCheckpoint_ = 0;
};

}  // namespace vox::dave

#endif
