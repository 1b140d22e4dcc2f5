/* Discovery peers named by host name ("peerhost", "2@peerhost", "udpv4://peerhost"): the DNS
 * tracker resolves each name on a thread of its own, so that a slow or failing name service never
 * holds up the participant, and resolves it again every polling period, so that a peer whose
 * address changes is found there. Each resolved address becomes the numeric peer descriptor that
 * the participant adds to its announcement destinations; when the address changes the previous
 * descriptor is removed first. A name that does not resolve is tried again each period and is
 * logged once, until it resolves. */
#ifndef daduvoriraz_rtps_dns_tracker_h
#define daduvoriraz_rtps_dns_tracker_h

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "osapi/osapi_dll.h"
#include "osapi/osapi_spawn.hpp"

namespace vox::rtps {

/* A peer descriptor whose address part is a host name, split into its parts. */
struct HostPeerDescriptor {
    std::string indexPart;   /* "" or what precedes '@' ("2", "[0-3]") */
    std::string scheme;      /* "" or the transport part with "://" ("udpv4://") */
    std::string host;
    bool v6 = false;         /* the scheme names UDPv6: resolve IPv6 addresses */
};

/* True when the descriptor names its peer by host name ("localhost" and numeric addresses are
 * not host names); `out` (may be NULL) receives the parts. */
VOXDllExport bool parseHostPeerDescriptor(const std::string &text, HostPeerDescriptor *out);

class VOXDllExport DnsTracker {
public:
    /* Called on the tracker's thread, or on the thread that removes a peer, never with a lock of
     * the tracker held; calls are serialized. */
    using PeerChange = std::function<void(const std::string &numericDescriptor)>;
    /* Resolves a host name to the text of its first address of the family; false when it does
     * not resolve (`error` says why). Tests replace the system's resolver. */
    using Resolver = std::function<bool(const std::string &host, bool v6, std::string *address, std::string *error)>;

    /* `period`: zero or negative means no polling (each name is resolved once it is added, a name
     * that fails is tried again only when the period becomes finite). The thread starts with
     * the first tracked name. */
    DnsTracker(PeerChange add, PeerChange remove, std::chrono::milliseconds period,
               const osapi::ThreadSettings &thread, Resolver resolver = {});
    /* Stops the thread (waiting for a resolution in progress). */
    ~DnsTracker();
    DnsTracker(const DnsTracker &) = delete;
    DnsTracker &operator=(const DnsTracker &) = delete;

    /* Tracks a host-name descriptor (a second add of the same text is ignored): it is resolved on
     * the tracker's thread at once. False when the text is not a host-name descriptor or the
     * thread cannot be started. */
    bool add(const std::string &descriptor);
    /* Stops tracking it; the descriptor its name resolved to is removed. False when not tracked. */
    bool remove(const std::string &descriptor);
    void setPeriod(std::chrono::milliseconds period);
    std::chrono::milliseconds period() const;
    /* The numeric descriptor a tracked name resolves to now ("" while it does not resolve). */
    std::string resolvedDescriptor(const std::string &descriptor) const;
    /* Polls done so far (each one resolves every tracked name). */
    uint64_t pollCount() const;

    /* The system's resolver (getaddrinfo). */
    static bool resolveWithSystem(const std::string &host, bool v6, std::string *address, std::string *error);

private:
    struct Entry;
    void run();
    void pollOnce(std::unique_lock<std::mutex> &lock, bool all);

    PeerChange add_;
    PeerChange remove_;
    Resolver resolver_;
    osapi::ThreadSettings threadSettings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    /* Held while peers are added to or removed from the participant, so that a removal and a
     * change the thread found are applied in one order. */
    std::mutex applyMutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::chrono::milliseconds period_;
    bool stop_ = false;
    bool pending_ = false;   /* names added and not resolved yet, or the period changed */
    bool started_ = false;
    uint64_t polls_ = 0;
    osapi::SpawnedThread thread_;
};

}  // namespace vox::rtps

#endif
