/*
 * Keeps on file how far a reader has got with each writer, so that a reader opened again can tell
 * which samples it already had. Opening loads the recorded progress into highest_, which
 * received() consults and note() raises. Each advance also enters changed_, which is written out
 * after every frequency_ advances and once more on destruction. One mutex guards this state, and
 * recordLocked() expects it to be held.
 */
#include "dave/reader/dave_reader_checkpoint.h"

#include <new>
#include <vector>

#include "dave/qos/dave_qos.h"

namespace vox::dave {

store::Settings storeSettingsOf(const DAVEPersistentStorageSettings &settings)
{
    store::Settings open;
    open.fileName = settings.fileName != nullptr ? settings.fileName : "";
    open.traceFileName = settings.traceFileName != nullptr ? settings.traceFileName : "";
    open.journalKind = settings.journalKind;
    open.synchronizationKind = settings.synchronizationKind;
    open.vacuum = settings.vacuum != 0;
    open.restore = settings.restore != 0;
    return open;
}

void StorageNames::keep(DAVEPersistentStorageSettings *settings)
{
    // Both copies are made before either member changes, because the settings may already point
    // into file or trace, and assigning first would overwrite the text being read.
    std::string keptFile = settings->fileName != nullptr ? settings->fileName : "";
    std::string keptTrace = settings->traceFileName != nullptr ? settings->traceFileName : "";
    hasFile = settings->fileName != nullptr;
    hasTrace = settings->traceFileName != nullptr;
    file = std::move(keptFile);
    trace = std::move(keptTrace);
    // The settings now point into this object's strings, so they are valid only while it lives and
    // its strings stay unchanged. A null name stays null and does not become an empty one.
    settings->fileName = hasFile ? &file[0] : nullptr;
    settings->traceFileName = hasTrace ? &trace[0] : nullptr;
}

std::unique_ptr<ReaderCheckpoints> ReaderCheckpoints::open(const DAVEDurabilityQosPolicy &durability,
                                                           const char *topic, const char *type, bool *refused,
                                                           std::string *why)
{
    *refused = false;
    const DAVEPersistentStorageSettings &settings = durability.storageSettings;
    // A null result has two meanings, told apart by refused: false here, where storage is off or
    // has no file name, and true when opening failed.
    if (settings.enable == 0 || settings.fileName == nullptr) {
        return nullptr;
    }
    *refused = true;
    try {
        std::unique_ptr<store::ReaderCheckpointStore> file =
                store::ReaderCheckpointStore::open(storeSettingsOf(settings), topic, type, why);
        if (file == nullptr) {
            *why = std::string("persistent storage file \"") + settings.fileName + "\": " + *why;
            return nullptr;
        }
        // The frequency was checked with the QoS (1 to 1000000); anything else counts as 1.
        const uint32_t frequency = settings.readerCheckpointFrequency > 0 ? settings.readerCheckpointFrequency : 1;
        std::unique_ptr<ReaderCheckpoints> made(new ReaderCheckpoints(std::move(file), frequency));
        // Loaded progress goes into highest_ but not into changed_, since the file holds it
        // already.
        for (const store::WriterProgress &writer : made->file_->recorded()) {
            made->highest_[rtps::guidFromOctets(writer.first.data())] = writer.second;
        }
        *refused = false;
        return made;
    } catch (const std::bad_alloc &) {
        *why = "persistent storage file (out of memory)";
        return nullptr;
    }
}

ReaderCheckpoints::ReaderCheckpoints(std::unique_ptr<store::ReaderCheckpointStore> file, uint32_t frequency)
    : file_(std::move(file)), frequency_(frequency)
{
}

ReaderCheckpoints::~ReaderCheckpoints()
{
    // A reader deleted keeps what it received up to the end.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!changed_.empty()) {
        recordLocked();
    }
}

bool ReaderCheckpoints::received(const rtps::Guid &writer, rtps::SequenceNumber sn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = highest_.find(writer);
    // A writer without an entry has delivered nothing yet. With a highest number of 10, both 8 and
    // 10 count as received and 11 does not.
    return it != highest_.end() && sn <= it->second;
}

void ReaderCheckpoints::note(const rtps::Guid &writer, rtps::SequenceNumber sn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        rtps::SequenceNumber &highest = highest_[writer];
        // Repeats and older numbers leave here, so they neither lower the progress nor count
        // towards the next checkpoint.
        if (sn <= highest) {
            return;
        }
        highest = sn;
        changed_[writer] = sn;
    } catch (const std::bad_alloc &) {
        return;  // not recorded: given again after a restart, never lost
    }
    // Advances of all writers share this counter: with a frequency of 3, two samples of one writer
    // and one of another cause a write.
    if (++sinceCheckpoint_ >= frequency_) {
        recordLocked();
    }
}

/* Under mutex_: the changed writers' progress into the file, in one transaction. One that cannot
 * be written stays changed and goes with the next checkpoint. */
void ReaderCheckpoints::recordLocked()
{
    // Reset before the attempt, so after a failed write the next try comes only after another
    // frequency_ advances, or on destruction.
    sinceCheckpoint_ = 0;
    try {
        std::vector<store::WriterProgress> progress;
        progress.reserve(changed_.size());
        for (const auto &[writer, sn] : changed_) {
            progress.emplace_back(rtps::toOctets(writer), sn);
        }
        if (file_->record(progress)) {
            changed_.clear();
        }
    } catch (const std::bad_alloc &) {
    }
}

}  // namespace vox::dave
