/* Fragment reassembly: the received fragments of one sample, held in runs of contiguous octets that
 * grow as fragments arrive (nothing is allocated for a sample's declared size up front), and the
 * budget of octets in reassembly per remote participant that a participant's readers share. */
#ifndef daduvoriraz_rtps_reassembly_h
#define daduvoriraz_rtps_reassembly_h

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "osapi/osapi_dll.h"
#include "rtps/rtps_types.h"

namespace vox::rtps {

/* The fragments of one sample received so far. Fragment numbers are 1-based; every fragment has
 * fragmentSize octets but the last, which may be short. Memory grows with the octets received
 * (a run's buffer holds at most twice its octets, and never reaches past the end of the sample),
 * never with the declared size alone (a buffer the reader provides is memory it held already). */
class VOXDllExport FragmentBuffer {
public:
    /* sampleSize and fragmentSize must be at least 1. */
    FragmentBuffer(uint32_t sampleSize, uint16_t fragmentSize);

    uint32_t sampleSize() const { return sampleSize_; }
    uint16_t fragmentSize() const { return fragmentSize_; }
    uint32_t fragmentCount() const { return fragmentCount_; }
    uint32_t receivedOctets() const { return received_; }
    bool complete() const { return received_ == sampleSize_; }
    /* Octets of memory the buffer holds: its runs' capacities and their bookkeeping. */
    std::size_t footprint() const { return footprint_; }

    /* Copies `count` consecutive fragments from `first` out of `data` (`size` octets: the
     * fragments' octets, the last one possibly short) and keeps those not received yet.
     * Fragments beyond the sample or beyond `size` are ignored. Returns the octets that were
     * new. */
    uint32_t add(uint32_t first, uint32_t count, const uint8_t *data, std::size_t size);
    bool has(uint32_t fragment) const;
    /* The first fragment at or after `from` that was not received, 0 when there is none. */
    uint32_t nextMissing(uint32_t from) const;
    /* The complete sample's octets (empty when not complete); the buffer is empty afterwards. */
    std::vector<uint8_t> take();
    /* An empty buffer, with room, for the run that begins the sample when it is made (counted
     * in the footprint from then): a reader hands over one that a delivered sample left, so
     * that a stream of large samples reuses its buffers instead of allocating each sample's
     * octets anew by doubling (and freeing them after delivery). Memory already held, so it
     * does not count as growth with the declared size. */
    void provide(std::vector<uint8_t> buffer);
    /* The largest buffer the partial sample holds (a run's or the provided one), emptied, for the
     * reader to give to the next sample: a partial sample dropped (replaced, or beyond a bound)
     * otherwise took its buffer with it, and under losses the next samples reassembled in new
     * buffers again. The buffer is empty afterwards. */
    std::vector<uint8_t> reclaim();

    /* Bookkeeping counted per run besides its octets (the map node and vector header). */
    static constexpr std::size_t kRunOverhead = 96;

private:
    /* Inserts [begin, end) (not received yet, whole fragments) from src. */
    void insert(uint32_t begin, uint32_t end, const uint8_t *src);
    void grow(uint32_t start, std::vector<uint8_t> &run, std::size_t needed);

    std::map<uint32_t, std::vector<uint8_t>> runs_;  // first octet's offset -> octets
    std::vector<uint8_t> provided_;                   // see provide
    uint32_t sampleSize_;
    uint16_t fragmentSize_;
    uint32_t fragmentCount_;
    uint32_t received_ = 0;
    std::size_t footprint_ = 0;
};

/* Octets in reassembly per remote participant, shared by the readers of one participant: the
 * builtin (discovery) readers and the user readers each have a limit of their own. */
class VOXDllExport ReassemblyBudget {
public:
    ReassemblyBudget(std::size_t userLimit, std::size_t builtinLimit) : limits_{userLimit, builtinLimit} {}

    /* Whether `extra` more octets from `remote` stay within the limit. */
    bool fits(const GuidPrefix &remote, bool builtin, std::size_t extra) const;
    /* Adds (or with a negative delta takes back) octets held for `remote`. */
    void adjust(const GuidPrefix &remote, bool builtin, std::ptrdiff_t delta);
    /* Octets held: for every remote participant, or for one. */
    std::size_t held() const;
    std::size_t held(const GuidPrefix &remote) const;
    std::size_t limit(bool builtin) const { return limits_[builtin ? 1 : 0]; }

private:
    struct Held {
        std::size_t octets[2] = {0, 0};
    };
    mutable std::mutex mutex_;
    std::map<GuidPrefix, Held> held_;
    std::size_t total_ = 0;
    std::size_t limits_[2];
};

}  // namespace vox::rtps

#endif
