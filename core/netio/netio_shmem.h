/* The builtin shared-memory transport ("builtin.shmem").
 *
 * Every receive port is a shared-memory receive queue (netio_shmem_segment.h) named after the
 * port; a receive thread per port drains it into the listener. Sending opens the destination
 * port's segment once and appends to it, so a message is copied once, into the segment.
 *
 * A shared-memory locator carries the port and an address that names the shared-memory domain
 * it can be reached in: a digest of the boot, the /dev/shm mount, the user and the segment
 * prefix. canSendTo() accepts only locators of this same domain, so a locator announced by a
 * participant on another host (or of another user, or in another container) is never used, and
 * the engine falls back to the peer's UDP locators. */
#ifndef daduvoriraz_netio_shmem_h
#define daduvoriraz_netio_shmem_h

#include <sys/types.h>

#include <memory>
#include <chrono>
#include <string>

#include "osapi/osapi_spawn.hpp"
#include "netio/netio_shmem_segment.h"
#include "netio/netio_transport.h"

namespace vox::netio {

/* How long a shared-memory receive thread looks for the next message before it sleeps, unless
 * the participant says otherwise. */
inline constexpr std::chrono::microseconds kDefaultShmemReceivePoll{20};

struct ShmemTransportProperty {
    /* Prefix of the segment names; empty: the user's default (shm::defaultSegmentPrefix()).
     * Tests give one unique to their run. */
    std::string segmentPrefix;
    /* Messages a receive queue holds and the largest message (the transport's message_size_max). */
    shm::SegmentGeometry geometry{};
    /* Octets a slot holds beyond the largest message: the framing around a sample of that size
     * (message header, destination, time stamp, the submessage with its inline QoS), so that a
     * sample as large as message_size_max goes in one message instead of in fragments. A
     * multiple of 8; the segments' slots are geometry.slotSize + slotHeadroom octets. */
    uint32_t slotHeadroom = kSlotHeadroomDefault;
    static constexpr uint32_t kSlotHeadroomDefault = 512;
    /* Permissions of the segments. */
    mode_t mode = 0600;
    /* How long a send waits for room in a full queue before the message is dropped. The wait is
     * bounded so that two participants whose receive threads send to each other cannot deadlock. */
    int sendWaitMs = 100;
    /* Prefix of the receive threads' names (at most 8 characters are kept). */
    std::string threadNamePrefix = "rS";
    /* How the receive threads are made (thread factory, priority, stack, CPU set, hooks). */
    osapi::ThreadSettings receiveThread;
    /* How long a receive thread keeps looking for the next message after handing some on
     * before it sleeps (0: it sleeps at once). Looking costs no system call, and a writer
     * skips the wake-up of a reader that is not asleep, so a request/reply exchange runs
     * without sleeping and waking at either end. Trades processor time for latency: by default
     * a shared-memory receive thread looks for 20 us, about what a sleep and a wake-up cost on
     * their own, so a reply or the next message of a stream is taken without either, and a
     * thread that gets no more messages spends at most that long per message it got. */
    std::chrono::microseconds receivePollTime{kDefaultShmemReceivePoll};
};

VOXDllExport std::unique_ptr<Transport> createShmemTransport(const ShmemTransportProperty &property);

/* The address of this process's shared-memory locators under a segment prefix. */
VOXDllExport Address shmemDomainAddress(const std::string &segmentPrefix);

}  // namespace vox::netio

#endif
