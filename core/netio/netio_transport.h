/* The transport interface of the RTPS engine.
 *
 * A transport moves whole datagrams to and from locators of its own kind. The engine asks it for
 * the locators under which the participant can be reached, opens receive resources (one per
 * receive port: the "entry ports"), and sends gathered buffers to a locator. UDPv4 and UDPv6 are
 * built in (netio_udp.h); a shared-memory transport implements the same interface.
 *
 * Threads: each receive resource owns one receive thread that calls its listener for every
 * datagram, so a listener must be thread-safe with respect to the other receive threads and the
 * engine's own threads. send() may be called from any thread at the same time. */
#ifndef daduvoriraz_netio_transport_h
#define daduvoriraz_netio_transport_h

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "netio/netio_locator.h"

namespace vox::netio {

struct ConstBuffer {
    const void *data;
    std::size_t size;
};

class ReceiveListener {
public:
    virtual ~ReceiveListener() = default;
    /* One datagram that arrived on `receivedOn` from `source`. The bytes are only valid during the
     * call. Runs on the receive resource's thread. */
    virtual void onDatagram(const uint8_t *data, std::size_t size, const Locator &source,
                            const Locator &receivedOn) = 0;
    /* The datagrams one receive call took, in the order they arrived (each as onDatagram): a
     * listener that answers may gather the answers of the whole burst. */
    struct Datagram {
        const uint8_t *data;
        std::size_t size;
        Locator source;
    };
    virtual void onDatagrams(const Datagram *datagrams, std::size_t count, const Locator &receivedOn)
    {
        for (std::size_t i = 0; i < count; ++i) {
            onDatagram(datagrams[i].data, datagrams[i].size, datagrams[i].source, receivedOn);
        }
    }
};

/* An open receive port. Destroying it stops its thread (after the listener call in progress, if
 * any, has returned) and closes the port. */
class ReceiveResource {
public:
    virtual ~ReceiveResource() = default;
    virtual const Locator &locator() const = 0;
    /* Asks the system for a receive buffer of at least `bytes` on this port, within what it
     * grants without privileges; a larger one stays. Transports without a socket buffer ignore
     * it. */
    virtual void widenReceiveBuffer(int bytes) { (void) bytes; }
};

/* Counters every transport keeps. */
struct TransportStatistics {
    uint64_t datagramsSent = 0;
    uint64_t bytesSent = 0;
    uint64_t sendFailures = 0;
    uint64_t datagramsDropped = 0;  /* by the test drop hook */
    uint64_t datagramsReceived = 0;
    uint64_t bytesReceived = 0;
    uint64_t datagramsTruncated = 0;
};

class Transport {
public:
    virtual ~Transport() = default;

    /* Locator kind (and class id) this transport handles. */
    virtual int32_t kind() const = 0;
    /* Short type name: "udpv4", "udpv6", "shmem". */
    virtual const char *typeName() const = 0;
    /* Largest datagram this transport sends or receives. */
    virtual std::size_t messageSizeMax() const = 0;
    /* Largest datagram send() carries to `destination`: a transport whose receivers say how much
     * they take (a shared-memory segment's slots) answers for that receiver; the others give
     * messageSizeMax(). */
    virtual std::size_t messageSizeMaxTo(const Locator &destination)
    {
        (void) destination;
        return messageSizeMax();
    }

    /* The locators under which this host is reached on `port`, one per selected interface. */
    virtual std::vector<Locator> unicastLocators(uint32_t port) const = 0;

    /* Opens a receive port for a unicast locator (the address is ignored: the port is bound on
     * every selected interface) or a multicast locator (the group is joined). A unicast port is
     * exclusive: opening a port that another socket holds fails, which is how a free participant
     * index is found. A multicast port is shared between processes. A UDP transport opens a
     * unicast locator of port 0 on a port the system hands out, named by the resource's locator.
     * NULL on failure. */
    virtual std::unique_ptr<ReceiveResource> openReceive(const Locator &locator,
                                                         ReceiveListener *listener) = 0;

    /* Whether send() can reach this locator. */
    virtual bool canSendTo(const Locator &destination) const = 0;

    /* Sends the concatenated buffers as one datagram. False when the datagram could not be handed
     * to the network (the failure is counted); a datagram dropped by the test hook counts as sent.
     * `priority` is the sending entity's transport priority: the UDP transports mark the datagram
     * with the IP TOS octet (IPv6: traffic class) their priority mapping gives it; the others
     * (shared memory, intra-process, plug-ins) ignore it. */
    virtual bool send(const Locator &destination, const ConstBuffer *buffers, std::size_t count,
                      int32_t priority = 0) = 0;

    virtual TransportStatistics statistics() const = 0;
    /* Lists the host's interfaces again after an address appeared or disappeared: the locators
     * unicastLocators() gives follow the new list, and sends use the addresses that are there
     * now. True when the list changed. Transports that do not depend on the host's addresses
     * keep the default. */
    virtual bool refreshInterfaces() { return false; }
};

}  // namespace vox::netio

#endif
