/* The RTPS writer's flow control (the flight limit of unacknowledged octets, the send window) and
 * filtering (the readers a change goes to: directed changes, channels, writer-side filters). */

#include "rtps/rtps_endpoint_writer_impl.h"

namespace vox::rtps::writer {

/* The channels whose locators include one of these (a reader's) multicast locators. */
uint64_t WriterImpl::channelsOf(const std::vector<netio::Locator> &locators) const
{
    uint64_t mask = 0;
    const std::size_t count = std::min(config_.channels.size(), WriterConfig::kMaxChannels);
    for (std::size_t c = 0; c < count; ++c) {
        for (const auto &l : locators) {
            if (netio::isMulticastLocator(l) &&
                std::find(config_.channels[c].begin(), config_.channels[c].end(), l) != config_.channels[c].end()) {
                mask |= uint64_t{1} << c;
                break;
            }
        }
    }
    return mask;
}

/* Under mutex_, while some reader is on a channel: where a change of `channels` goes. The
 * readers on no channel get it as usual; those on channels at the locators of the channels
 * among `channels` they take. */
std::shared_ptr<const std::vector<netio::Locator>> WriterImpl::channelDestinations(uint64_t channels) const
{
    std::vector<netio::Locator> all;
    const std::size_t count = std::min(config_.channels.size(), WriterConfig::kMaxChannels);
    for (const auto &[guid, proxy] : proxies_) {
        if (proxy.channelMask == 0) {
            appendSharedDestinations(proxy.locators, &all);
            continue;
        }
        const uint64_t taken = proxy.channelMask & channels;
        for (std::size_t c = 0; c < count; ++c) {
            if ((taken & (uint64_t{1} << c)) != 0) {
                all.insert(all.end(), config_.channels[c].begin(), config_.channels[c].end());
            }
        }
    }
    return std::make_shared<const std::vector<netio::Locator>>(unique(std::move(all)));
}

/* Under mutex_: whether a write of `size` octets has to wait for acknowledgments first: its
 * change would take the unacknowledged octets (the whole history of a volatile keep-all
 * writer) past the flight limit, and a reliable reader is reached over UDP (readers of this
 * process that take this thread's writes on it overflow no socket). `counted`: what
 * flightOctets answered for the write. */
bool WriterImpl::flightLimited(bool counted, bool directed, bool batched, std::size_t size) const
{
    if (directed || batched || !counted || !udpReliable_ || history_.empty()) {
        return false;
    }
    const bool unacknowledged = historyBytes_ + size > flightRoom(size);
    const std::size_t socket = socketRoom(size);
    if (!unacknowledged && historyBytes_ + size <= socket) {
        return false;
    }
    const bool handedOver = local::collecting();
    for (const auto &[guid, proxy] : proxies_) {
        if (!proxy.reliable || proxy.acked >= nextSn_ - 1 ||
            (!unacknowledged && octetsAfter(std::max(proxy.acked, proxy.reported)) + size <= socket)) {
            continue;
        }
        for (const auto &l : proxy.locators) {
            if ((l.kind == netio::kLocatorKindUdpv4 || l.kind == netio::kLocatorKindUdpv6) &&
                !(handedOver && local::isLocal(l))) {
                return true;
            }
        }
    }
    return false;
}

/* Under mutex_: the octets a write of `size` may take the unacknowledged ones to. While no
 * reader asks for repairs (see lossy), half of a reader's socket buffer (the flight limit's
 * configured octets): the system counts each frame of a datagram with its bookkeeping, about
 * twice the payload of a full Ethernet frame, and the adapted limit overflowed it (1 KiB
 * samples across a clean link needed 3,000-5,000 repairs per 10,000, and went at a third of
 * the rate). While they do, the adapted limit: changes held for a lost one are acknowledged
 * only once it is repaired, and half a buffer made 10,000 such samples at 10 % frame loss
 * take 25 s instead of under one. At least kFlightSamplesMin changes of that size either way
 * (a flight of one or two large samples waited for an acknowledgment at every write).
 * Where every link carries a whole datagram in one frame (loopback), the system counts a
 * datagram with little more than its payload, and the socket holds twice the configured
 * octets: one and a half times the configured octets go in flight, three quarters of what
 * the socket holds, whatever the size of the changes and from the first change on (half of
 * the configured octets kept a stream of 1 KiB samples waiting for an acknowledgment every
 * 64 samples, at half of its rate; the configured octets alone still left a reader that was
 * slow to be scheduled without data while its answer came, about a tenth slower on a loaded
 * machine; four 64 KiB samples overflowed a socket of 128 KiB, twice the configured octets
 * did at 1 KiB), losses or not (a loss there is the socket overflowing, which more in flight
 * only makes worse). */
std::size_t WriterImpl::flightRoom(std::size_t size) const
{
    if (wholeFrames_) {
        return wholeFrameRoom(size);
    }
    return lossyNow() ? std::max(flightLimit_, kFlightSamplesMin * size) : socketRoom(size);
}

/* Under mutex_: where every link carries a whole datagram in one frame, the room of a write,
 * lossy or not (see flightRoom). */
std::size_t WriterImpl::wholeFrameRoom(std::size_t size) const
{
    /* Three changes of `size` where they take the room by at most a thirty-second of the
     * configured octets: three 64 KiB samples (65,544 octets each of the octets type) miss
     * one and a half times 128 KiB by 24 octets, and the socket holds their datagrams
     * (three of 65,000 octets). With two in flight a stream of them waited for both to be
     * acknowledged at every third write, and the reader, its socket empty, slept meanwhile. */
    const std::size_t room = config_.flightBytes * 3 / 2;
    return std::max(room, std::min(3 * size, room + config_.flightBytes / 32));
}

/* Under mutex_: the octets a write of `size` may take those a reader has not reported on yet
 * to (see ReaderProxy::reported), lossy or not: half of its socket buffer, as for the
 * unacknowledged ones on a clean link (where every link carries a whole datagram in one frame,
 * the room flightRoom gives there). What it reported holds no place in its socket, so the
 * adapted limit of a lossy stream (up to 32 buffers unacknowledged behind a lost change) no
 * longer goes to the socket in one burst: it overflowed the socket of a reader of 1 KiB
 * samples several hundred times per 10,000 at 1-10 % frame loss, each time a repair. */
std::size_t WriterImpl::socketRoom(std::size_t size) const
{
    if (wholeFrames_) {
        return wholeFrameRoom(size);
    }
    return std::max(std::min(flightLimit_, config_.flightBytes / 2), kFlightSamplesMin * size);
}

/* Under mutex_: the payload octets of the history's changes after `sn`. */
uint64_t WriterImpl::octetsAfter(SequenceNumber sn) const
{
    const auto after = history_.upper_bound(sn);
    if (after == history_.end()) {
        return 0;
    }
    const std::size_t size = after->second.payloadSize();
    return addedBytes_ - (after->second.addedBytes - size);
}

/* Under mutex_: `proxy`'s reader lost changes; fewer octets go in flight from now on. The
 * link counts as losing messages (see lossy) unless the reader left an ask at the end of a
 * window of fragments unanswered for the whole wait lately: its receiving thread did not run
 * for that long (a loaded machine) and what it lost overflowed its socket. On a clean link
 * such a loss put the writer into fragments of one frame for the rest of a short stream: more
 * datagrams for the same octets, at a fraction of the rate, and slower still for that reader.
 * (Leaving out the requests of a reader that has acknowledged nothing yet, which most likely
 * lost the first changes because it did not know this writer yet, kept more clean streams out
 * of the one-frame mode; but such a reader catching up at 10 % frame loss then had the rest of
 * the stream cut for eight frames, and took two to three times as long.) */
void WriterImpl::narrowFlight(const ReaderProxy &proxy, Clock::time_point now)
{
    if (proxy.silentWindowAt == event::kNever || now - proxy.silentWindowAt >= kLossMemory) {
        lossAt_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    }
    /* One loss brings requests from every reader, and again until the repair arrives: once
     * per kFlightNarrowEvery. */
    if (flightNarrowedAt_ != event::kNever && now - flightNarrowedAt_ < kFlightNarrowEvery) {
        return;
    }
    flightNarrowedAt_ = now;
    flightLimit_ = std::max(config_.flightBytes, flightLimit_ - flightLimit_ / 4);
}

/* Under mutex_, for a writer with a send window: the window is full (see windowFull); it grows
 * first when a period passed without a reader asking for repairs. */
bool WriterImpl::sendWindowFull()
{
    const auto now = Clock::now();
    if (windowUpdatedAt_ == event::kNever) {
        windowUpdatedAt_ = now;
    } else if (now - windowUpdatedAt_ >= protocol_.sendWindowUpdatePeriod) {
        if (!windowNarrowed_ && protocol_.maxSendWindow > 0) {
            const int64_t grown = std::max<int64_t>(sendWindow_ + 1, sendWindow_ * protocol_.sendWindowIncreaseFactor / 100);
            sendWindow_ = std::min<int64_t>(grown, protocol_.maxSendWindow);
        }
        windowNarrowed_ = false;
        windowUpdatedAt_ = now;
    }
    return unacknowledgedCount() >= sendWindow_;
}

/* Under mutex_: a reader asked for repairs; the send window narrows, once per period. */
void WriterImpl::narrowSendWindow(Clock::time_point now)
{
    if (sendWindow_ < 0 || windowNarrowed_) {
        return;
    }
    const int64_t floor = protocol_.minSendWindow > 0 ? protocol_.minSendWindow : 1;
    sendWindow_ = std::max<int64_t>(floor, sendWindow_ * protocol_.sendWindowDecreaseFactor / 100);
    windowNarrowed_ = true;
    if (windowUpdatedAt_ == event::kNever) {
        windowUpdatedAt_ = now;
    }
}

/* Under mutex_: whether a change goes to a reader: every change but another reader's
 * directed one and those the writer's filters kept from it, and for a reader on channels
 * those of its channels. */
bool WriterImpl::forReader(const Change &change, const Guid &reader) const
{
    if (change.directed() && !(change.target() == reader)) {
        return false;
    }
    if (const auto &filteredOut = change.filteredOut();
        filteredOut != nullptr && std::binary_search(filteredOut->begin(), filteredOut->end(), reader)) {
        return false;
    }
    return onReaderChannels(change, reader);
}

/* Under mutex_: whether a change of a multi-channel writer is on a channel the reader
 * receives (every change is, for a reader on no channel or a writer without channels). */
bool WriterImpl::onReaderChannels(const Change &change, const Guid &reader) const
{
    if (!channelled_ || change.channels == ~uint64_t{0}) {
        return true;
    }
    auto it = proxies_.find(reader);
    return it == proxies_.end() || it->second.channelMask == 0 || (change.channels & it->second.channelMask) != 0;
}

/* Under mutex_: where a change that the writer's filters kept from some readers goes (the
 * locators of the others), and a GAP for it to each reliable reader it was kept from, so
 * that the reader does not wait for it. Counted as filtered for those readers. */
std::shared_ptr<const std::vector<netio::Locator>> WriterImpl::filteredDestinations(const Change &change,
                                                                                    std::vector<Addressed> *gaps)
{
    std::vector<netio::Locator> to;
    const std::size_t size = change.payloadSize();
    bool kept = false;
    bool sent = false;
    for (auto &[readerGuid, proxy] : proxies_) {
        if (forReader(change, readerGuid)) {
            to.insert(to.end(), proxy.locators.begin(), proxy.locators.end());
            sent = true;
            continue;
        }
        if (!onReaderChannels(change, readerGuid)) {
            continue;  // on none of the change's channels: not the filters' doing
        }
        kept = true;
        proxy.own.samplesFiltered += 1;
        proxy.own.sampleBytesFiltered += size;
        if (!proxy.reliable) {
            continue;
        }
        MessageBuilder b(guid_.prefix);
        b.infoDestination(readerGuid.prefix);
        SequenceNumberSet list;
        list.base = change.sn + 1;
        b.gap(readerGuid.entityId, guid_.entityId, change.sn, list);
        stats_.gapsSent += 1;
        proxy.own.gapsSent += 1;
        gaps->push_back(Addressed{replyDestinations(proxy), b.bytes()});
    }
    if (kept) {
        stats_.samplesFiltered += 1;
        stats_.sampleBytesFiltered += size;
    }
    if (!sent) {
        pushedBytes_ -= size;  // pushed to nobody
    }
    return std::make_shared<const std::vector<netio::Locator>>(unique(std::move(to)));
}

}  // namespace vox::rtps::writer
