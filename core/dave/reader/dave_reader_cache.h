// What a reader's cache status counts besides the samples it holds: samples dropped on their way
// into the history or out of it, by reason, and the instance counts by state with their peaks.
// Kept by the reader under its history lock, where the events happen.
#ifndef daduvoriraz_dave_reader_cache_h
#define daduvoriraz_dave_reader_cache_h

#include <algorithm>
#include <cstdint>

#include "dave/reader/dave_reader.h"

namespace vox::dave::reader {

struct CacheCounters {
    // Samples dropped: older than the instance's newest source time stamp (destination order by
    // source time stamp), from a writer that does not own the instance (exclusive ownership),
    // past their lifespan (on arrival or in the history), and pushed out of a keep-last history
    // by a newer sample of their instance.
    int64_t oldSourceTimestampDropped = 0;
    int64_t ownershipDropped = 0;
    int64_t expiredDropped = 0;
    int64_t replacedDropped = 0;
    // Samples dropped for a source time stamp beyond the reception time plus the destination
    // order's tolerance (destination order by source time stamp), and samples that went with an
    // instance that a new one replaced at the instance limit.
    int64_t toleranceDropped = 0;
    int64_t instanceReplacementDropped = 0;
    // Samples dropped as duplicates of a virtual writer's sample taken already.
    int64_t virtualDuplicateDropped = 0;
    // The most instances kept detached (minimum state of instances the history let go).
    int64_t detachedPeak = 0;
    // Instances by state, and the most there have been of each.
    int64_t alive = 0;
    int64_t disposed = 0;
    int64_t noWriters = 0;
    int64_t alivePeak = 0;
    int64_t disposedPeak = 0;
    int64_t noWritersPeak = 0;

    /* An instance came into `state` (delta 1) or left it (delta -1). */
    void countInstance(uint32_t state, int64_t delta)
    {
        int64_t *count = state == DAVE_ALIVE_INSTANCE_STATE              ? &alive
                         : state == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE ? &disposed
                                                                           : &noWriters;
        *count += delta;
        alivePeak = std::max(alivePeak, alive);
        disposedPeak = std::max(disposedPeak, disposed);
        noWritersPeak = std::max(noWritersPeak, noWriters);
    }

    /* An instance moves from one state to another. */
    void moveInstance(uint32_t from, uint32_t to)
    {
        if (from != to) {
            countInstance(from, -1);
            countInstance(to, 1);
        }
    }

    /* Fills the counters of `status` kept here (its instance counts, taken from the instances
     * themselves, already in it). */
    void fill(DAVEReaderCacheStatus *status) const
    {
        status->aliveInstanceCountPeak = std::max(alivePeak, status->aliveInstanceCount);
        status->disposedInstanceCountPeak = std::max(disposedPeak, status->disposedInstanceCount);
        status->noWritersInstanceCountPeak = std::max(noWritersPeak, status->noWritersInstanceCount);
        status->oldSourceTimestampDroppedSampleCount = oldSourceTimestampDropped;
        status->ownershipDroppedSampleCount = ownershipDropped;
        status->expiredDroppedSampleCount = expiredDropped;
        status->replacedDroppedSampleCount = replacedDropped;
        status->toleranceSourceTimestampDroppedSampleCount = toleranceDropped;
        status->totalSamplesDroppedByInstanceReplacement = instanceReplacementDropped;
        status->virtualDuplicateDroppedSampleCount = virtualDuplicateDropped;
        status->detachedInstanceCountPeak = std::max(detachedPeak, status->detachedInstanceCount);
    }

    /* Takes the counters a status setter gives (peaks never below what there is now). */
    void set(const DAVEReaderCacheStatus &status)
    {
        alivePeak = std::max(status.aliveInstanceCountPeak, alive);
        disposedPeak = std::max(status.disposedInstanceCountPeak, disposed);
        noWritersPeak = std::max(status.noWritersInstanceCountPeak, noWriters);
        oldSourceTimestampDropped = status.oldSourceTimestampDroppedSampleCount;
        ownershipDropped = status.ownershipDroppedSampleCount;
        expiredDropped = status.expiredDroppedSampleCount;
        replacedDropped = status.replacedDroppedSampleCount;
        toleranceDropped = status.toleranceSourceTimestampDroppedSampleCount;
        instanceReplacementDropped = status.totalSamplesDroppedByInstanceReplacement;
        virtualDuplicateDropped = status.virtualDuplicateDroppedSampleCount;
        detachedPeak = status.detachedInstanceCountPeak;
    }
};

}  // namespace vox::dave::reader

#endif
