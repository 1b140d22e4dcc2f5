/* The lock-free counters behind TransportStatistics, shared by the transports: every sending
 * thread and every receive thread updates them, and statistics() reads a snapshot. */
#ifndef daduvoriraz_netio_counters_h
#define daduvoriraz_netio_counters_h

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "netio/netio_transport.h"

namespace vox::netio {

struct TransportCounters {
    std::atomic<uint64_t> datagramsSent{0};
    std::atomic<uint64_t> bytesSent{0};
    std::atomic<uint64_t> sendFailures{0};
    std::atomic<uint64_t> datagramsDropped{0};
    std::atomic<uint64_t> datagramsReceived{0};
    std::atomic<uint64_t> bytesReceived{0};
    std::atomic<uint64_t> datagramsTruncated{0};

    /* One datagram of `bytes` bytes sent. */
    void countSent(uint64_t bytes)
    {
        datagramsSent.fetch_add(1, std::memory_order_relaxed);
        bytesSent.fetch_add(bytes, std::memory_order_relaxed);
    }
    /* A send that failed; false, what the send returns. */
    bool countFailure()
    {
        sendFailures.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    /* A socket send's result (the bytes sent, or negative when it failed), counted; whether the
     * datagram went out. */
    bool countSendResult(ssize_t sent)
    {
        if (sent < 0) {
            return countFailure();
        }
        countSent(static_cast<uint64_t>(sent));
        return true;
    }

    TransportStatistics snapshot() const
    {
        TransportStatistics s;
        s.datagramsSent = datagramsSent.load(std::memory_order_relaxed);
        s.bytesSent = bytesSent.load(std::memory_order_relaxed);
        s.sendFailures = sendFailures.load(std::memory_order_relaxed);
        s.datagramsDropped = datagramsDropped.load(std::memory_order_relaxed);
        s.datagramsReceived = datagramsReceived.load(std::memory_order_relaxed);
        s.bytesReceived = bytesReceived.load(std::memory_order_relaxed);
        s.datagramsTruncated = datagramsTruncated.load(std::memory_order_relaxed);
        return s;
    }
};

}  // namespace vox::netio

#endif
