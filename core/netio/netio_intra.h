/* The builtin intra-process transport ("builtin.intra").
 *
 * Participants of one process hand messages to each other in memory: a receive port is a queue
 * in a process-wide table, drained by the port's receive thread into its listener, and sending
 * copies the message into the destination port's queue. Locators carry an address drawn at random
 * once per process, so a locator announced by another process is never taken for one of ours. */
#ifndef daduvoriraz_netio_intra_h
#define daduvoriraz_netio_intra_h

#include <memory>
#include <chrono>
#include <string>

#include "osapi/osapi_spawn.hpp"
#include "netio/netio_transport.h"

namespace vox::netio {

struct IntraTransportProperty {
    /* Largest message. */
    std::size_t messageSizeMax = 65536;
    /* Messages a receive port holds before senders wait. */
    std::size_t queueCapacity = 1024;
    /* How long a send waits for room in a full port before the message is dropped (bounded, so
     * that receive threads sending to each other cannot deadlock). */
    int sendWaitMs = 100;
    std::string threadNamePrefix = "rI";
    /* How the receive threads are made (thread factory, priority, stack, CPU set, hooks). */
    osapi::ThreadSettings receiveThread;
    /* How long a receive thread keeps looking for the next message after handing some on
     * before it sleeps (0: it sleeps at once); a sender then need not wake it. Trades processor
     * time for latency, like the other transports' poll. */
    std::chrono::microseconds receivePollTime{0};
};

VOXDllExport std::unique_ptr<Transport> createIntraTransport(const IntraTransportProperty &property);

/* The address of this process's intra-process locators. */
VOXDllExport Address intraProcessAddress();

}  // namespace vox::netio

#endif
