#include "rtps/rtps_reassembly.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vox::rtps {

FragmentBuffer::FragmentBuffer(uint32_t sampleSize, uint16_t fragmentSize)
    : sampleSize_(sampleSize), fragmentSize_(fragmentSize),
      fragmentCount_(fragmentSize == 0 ? 0
                                       : static_cast<uint32_t>((uint64_t{sampleSize} + fragmentSize - 1) / fragmentSize))
{
}

uint32_t FragmentBuffer::add(uint32_t first, uint32_t count, const uint8_t *data, std::size_t size)
{
    if (first < 1 || first > fragmentCount_ || count == 0 || data == nullptr) {
        return 0;
    }
    /* Octets [begin, end) of the sample, no further than the fragments given and the sample. */
    const uint64_t begin = (uint64_t{first} - 1) * fragmentSize_;
    const uint64_t last = std::min<uint64_t>(uint64_t{first} + count - 1, fragmentCount_);
    uint64_t end = std::min<uint64_t>(last * fragmentSize_, sampleSize_);
    if (end - begin > size) {
        /* Only the whole fragments the octets cover (or the short last one when it is complete). */
        end = begin + (size / fragmentSize_) * fragmentSize_;
        if (begin + size >= sampleSize_) {
            end = sampleSize_;
        }
        if (end <= begin) {
            return 0;
        }
    }
    const uint32_t before = received_;
    /* Runs are never adjacent (an insert joins them), and they begin and end on fragment
     * boundaries (or at the end of the sample): the octets between the runs that overlap
     * [begin, end) are inserted. */
    uint64_t at = begin;
    auto it = runs_.upper_bound(static_cast<uint32_t>(begin));
    if (it != runs_.begin()) {
        auto previous = std::prev(it);
        const uint64_t previousEnd = uint64_t{previous->first} + previous->second.size();
        if (previousEnd > at) {
            at = std::min(previousEnd, end);
        }
    }
    while (at < end) {
        it = runs_.upper_bound(static_cast<uint32_t>(at));
        uint64_t gapEnd = end;
        uint64_t resume = end;
        if (it != runs_.end() && it->first < end) {
            gapEnd = it->first;
            resume = std::min<uint64_t>(uint64_t{it->first} + it->second.size(), end);
        }
        insert(static_cast<uint32_t>(at), static_cast<uint32_t>(gapEnd), data + (at - begin));
        at = resume;
    }
    return received_ - before;
}

void FragmentBuffer::grow(uint32_t start, std::vector<uint8_t> &run, std::size_t needed)
{
    if (run.capacity() >= needed) {
        return;
    }
    /* Room for twice what the run will hold (never past the end of the sample): a run that
     * began with exactly its first fragment's octets was copied into a larger buffer by the
     * next one, which for a sample of two fragments (64 KiB in datagrams of 64 KB) copied
     * nearly every octet twice. */
    const std::size_t ceiling = sampleSize_ - start;
    const std::size_t wanted = std::min(std::max(needed * 2, run.capacity() * 2), ceiling);
    const std::size_t before = run.capacity();
    run.reserve(std::max(wanted, needed));
    footprint_ += run.capacity() - before;
}

void FragmentBuffer::insert(uint32_t begin, uint32_t end, const uint8_t *src)
{
    const std::size_t length = end - begin;
    auto next = runs_.lower_bound(begin);
    auto run = runs_.end();
    if (next != runs_.begin()) {
        auto previous = std::prev(next);
        if (uint64_t{previous->first} + previous->second.size() == begin) {
            run = previous;  // extends the run before it
        }
    }
    if (run == runs_.end()) {
        const bool adopt = begin == 0 && provided_.capacity() != 0;
        run = runs_.emplace_hint(next, begin, adopt ? std::move(provided_) : std::vector<uint8_t>{});
        footprint_ += kRunOverhead + run->second.capacity();
        if (adopt) {
            provided_ = std::vector<uint8_t>{};
        }
    }
    std::vector<uint8_t> &octets = run->second;
    const bool joinsNext = next != runs_.end() && next->first == end;
    grow(run->first, octets, octets.size() + length + (joinsNext ? next->second.size() : 0));
    octets.insert(octets.end(), src, src + length);
    received_ += static_cast<uint32_t>(length);
    if (joinsNext) {
        octets.insert(octets.end(), next->second.begin(), next->second.end());
        footprint_ -= next->second.capacity() + kRunOverhead;
        runs_.erase(next);
    }
}

bool FragmentBuffer::has(uint32_t fragment) const
{
    if (fragment < 1 || fragment > fragmentCount_) {
        return false;
    }
    const uint64_t offset = (uint64_t{fragment} - 1) * fragmentSize_;
    auto it = runs_.upper_bound(static_cast<uint32_t>(offset));
    if (it == runs_.begin()) {
        return false;
    }
    --it;
    return uint64_t{it->first} + it->second.size() > offset;
}

uint32_t FragmentBuffer::nextMissing(uint32_t from) const
{
    if (from < 1) {
        from = 1;
    }
    if (from > fragmentCount_) {
        return 0;
    }
    const uint64_t offset = (uint64_t{from} - 1) * fragmentSize_;
    auto it = runs_.upper_bound(static_cast<uint32_t>(offset));
    if (it == runs_.begin()) {
        return from;
    }
    --it;
    const uint64_t runEnd = uint64_t{it->first} + it->second.size();
    if (runEnd <= offset) {
        return from;
    }
    if (runEnd >= sampleSize_) {
        return 0;
    }
    /* Runs end on fragment boundaries (but at the end of the sample). */
    return static_cast<uint32_t>(runEnd / fragmentSize_) + 1;
}

void FragmentBuffer::provide(std::vector<uint8_t> buffer)
{
    if (runs_.count(0) == 0) {
        buffer.clear();
        provided_ = std::move(buffer);
    }
}

std::vector<uint8_t> FragmentBuffer::reclaim()
{
    std::vector<uint8_t> out = std::move(provided_);
    for (auto &[start, octets] : runs_) {
        if (octets.capacity() > out.capacity()) {
            out = std::move(octets);
        }
    }
    out.clear();
    runs_.clear();
    provided_ = std::vector<uint8_t>{};
    received_ = 0;
    footprint_ = 0;
    return out;
}

std::vector<uint8_t> FragmentBuffer::take()
{
    if (!complete() || runs_.size() != 1 || runs_.begin()->first != 0) {
        return {};
    }
    std::vector<uint8_t> out = std::move(runs_.begin()->second);
    runs_.clear();
    received_ = 0;
    footprint_ = 0;
    return out;
}

bool ReassemblyBudget::fits(const GuidPrefix &remote, bool builtin, std::size_t extra) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t limit = limits_[builtin ? 1 : 0];
    auto it = held_.find(remote);
    const std::size_t now = it != held_.end() ? it->second.octets[builtin ? 1 : 0] : 0;
    return now <= limit && extra <= limit - now;
}

void ReassemblyBudget::adjust(const GuidPrefix &remote, bool builtin, std::ptrdiff_t delta)
{
    if (delta == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = held_.find(remote);
    if (it == held_.end()) {
        if (delta < 0) {
            return;
        }
        try {
            it = held_.emplace(remote, Held{}).first;
        } catch (const std::bad_alloc &) {
            return;  // the reader still bounds what it holds per writer
        }
    }
    std::size_t &octets = it->second.octets[builtin ? 1 : 0];
    if (delta < 0) {
        const std::size_t taken = std::min(octets, static_cast<std::size_t>(-delta));
        octets -= taken;
        total_ -= taken;
    } else {
        octets += static_cast<std::size_t>(delta);
        total_ += static_cast<std::size_t>(delta);
    }
    if (it->second.octets[0] == 0 && it->second.octets[1] == 0) {
        held_.erase(it);
    }
}

std::size_t ReassemblyBudget::held() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

std::size_t ReassemblyBudget::held(const GuidPrefix &remote) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = held_.find(remote);
    return it != held_.end() ? it->second.octets[0] + it->second.octets[1] : 0;
}

}  // namespace vox::rtps
