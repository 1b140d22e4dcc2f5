/*
 * Turns peers named by host into numeric peer descriptors and keeps those up to date through the
 * add_ and remove_ callbacks. add() lists an entry and wakes the thread; run() decides when a pass
 * is due and whether it covers all entries or just new ones, and pollOnce() resolves them and
 * applies the outcome. mutex_ guards the entry list and the scheduling state, while applyMutex_
 * serializes the callbacks; where both are held, applyMutex_ is taken first. Names are resolved
 * with neither held, so a slow name service does not block add() or remove().
 */
#include "rtps/rtps_dns_tracker.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include "log/log_rtps.h"
#include "netio/netio_locator.h"

namespace vox::rtps {

namespace {

constexpr std::size_t kHostLengthMax = 253;

// Refuses empty labels and punctuation at either end: "a-b.c" passes, while "a..b", "-a" and "a."
// do not.
bool isHostName(const std::string &host)
{
    if (host.empty() || host.size() > kHostLengthMax || !std::isalnum(static_cast<unsigned char>(host.front())) ||
        host.back() == '.' || host.back() == '-') {
        return false;
    }
    char previous = '\0';
    for (const char c : host) {
        // The <cctype> functions need a value in the range of unsigned char, and a plain char may
        // be negative.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '.') {
            return false;
        }
        if (c == '.' && previous == '.') {
            return false;
        }
        previous = c;
    }
    return true;
}

}  // namespace

bool parseHostPeerDescriptor(const std::string &text, HostPeerDescriptor *out)
{
    HostPeerDescriptor result;
    std::string rest = text;
    const auto at = rest.find('@');
    if (at != std::string::npos) {
        result.indexPart = rest.substr(0, at);
        rest = rest.substr(at + 1);
    }
    const auto scheme = rest.find("://");
    if (scheme != std::string::npos) {
        result.scheme = rest.substr(0, scheme + 3);
        std::string alias = rest.substr(0, scheme);
        // Only what follows the last '.' of the scheme selects the family, in either letter case;
        // a name other than "udpv6" leaves IPv4.
        const auto dot = alias.rfind('.');
        if (dot != std::string::npos) {
            alias = alias.substr(dot + 1);
        }
        std::transform(alias.begin(), alias.end(), alias.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        result.v6 = alias == "udpv6";
        rest = rest.substr(scheme + 3);
    }
    if (rest == "localhost" || !isHostName(rest)) {
        return false;
    }
    netio::Address address{};
    bool v6 = false;
    // A dotted IPv4 address is made of digits and dots, so isHostName lets it through and it has
    // to be turned away here.
    if (netio::parseAddress(rest.c_str(), &address, &v6)) {
        return false;  // a numeric address
    }
    result.host = rest;
    if (out != nullptr) {
        *out = std::move(result);
    }
    return true;
}

// Held by shared_ptr so that a pass can go on using an entry that remove() has taken off the list.
// `descriptor` and `parts` do not change once the entry is listed, so the pass reads them without
// a lock.
struct DnsTracker::Entry {
    std::string descriptor;
    HostPeerDescriptor parts;
    // Changes only with applyMutex_ held; pollOnce() also takes mutex_ to store it, because
    // resolvedDescriptor() reads it under that one.
    std::string resolved;    /* the numeric descriptor added to the participant; "" while none */
    bool failureLogged = false;
    // Tells a pass that picked the entry up before its removal to drop the outcome.
    bool removed = false;
    // Cleared when a pass picks the entry up, not when the name resolves, so a failed name waits
    // for the next full pass.
    bool needsResolution = true;
};

DnsTracker::DnsTracker(PeerChange add, PeerChange remove, std::chrono::milliseconds period,
                       const osapi::ThreadSettings &thread, Resolver resolver)
    : add_(std::move(add)), remove_(std::move(remove)),
      resolver_(resolver ? std::move(resolver) : Resolver(&DnsTracker::resolveWithSystem)), threadSettings_(thread),
      period_(period)
{
}

// stop_ is set under mutex_ so that the thread cannot miss it between testing its wait condition
// and going to sleep. run() tests it only between passes, so the join may wait for several names.
// Peers still resolved are not withdrawn through remove_.
DnsTracker::~DnsTracker()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool DnsTracker::resolveWithSystem(const std::string &host, bool v6, std::string *address, std::string *error)
{
    addrinfo hints{};
    hints.ai_family = v6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        if (error != nullptr) {
            *error = rc != 0 ? gai_strerror(rc) : "no address";
        }
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    const void *raw = v6 ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(found->ai_addr)->sin6_addr)
                         : static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr);
    // Must precede freeaddrinfo(), as `raw` points into the list that call frees.
    const bool ok = inet_ntop(v6 ? AF_INET6 : AF_INET, raw, text, sizeof(text)) != nullptr;
    freeaddrinfo(found);
    if (!ok) {
        if (error != nullptr) {
            *error = "unprintable address";
        }
        return false;
    }
    *address = text;
    return true;
}

bool DnsTracker::add(const std::string &descriptor)
{
    HostPeerDescriptor parts;
    if (!parseHostPeerDescriptor(descriptor, &parts)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::any_of(entries_.begin(), entries_.end(),
                        [&](const auto &entry) { return entry->descriptor == descriptor; })) {
            return true;
        }
        if (!started_) {
            // The new thread first locks mutex_ in run(), so it waits until this entry is listed.
            // When the start fails, nothing is listed and started_ stays false, so a later add()
            // tries again.
            if (!thread_.start(threadSettings_, "rDns", [this] { run(); })) {
                VOXLog_exceptionTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                         "DNS tracker thread\n");
                return false;
            }
            started_ = true;
        }
        auto entry = std::make_shared<Entry>();
        entry->descriptor = descriptor;
        entry->parts = std::move(parts);
        entries_.push_back(std::move(entry));
        pending_ = true;
    }
    wake_.notify_all();
    return true;
}

bool DnsTracker::remove(const std::string &descriptor)
{
    // Held across the whole removal, so a pass applies its outcomes entirely before or after it.
    // The callbacks run with this non-recursive mutex held and must not call remove() themselves.
    std::lock_guard<std::mutex> apply(applyMutex_);
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const auto &e) { return e->descriptor == descriptor; });
        if (it == entries_.end()) {
            return false;
        }
        entry = *it;
        entries_.erase(it);
        entry->removed = true;
    }
    if (!entry->resolved.empty()) {
        remove_(entry->resolved);
        // Needs no mutex_: the entry has left the list, so resolvedDescriptor() can no longer
        // reach it.
        entry->resolved.clear();
    }
    return true;
}

void DnsTracker::setPeriod(std::chrono::milliseconds period)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        period_ = period;
        // Wakes a thread that sleeps towards the old deadline or without one.
        pending_ = true;
    }
    wake_.notify_all();
}

std::chrono::milliseconds DnsTracker::period() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return period_;
}

std::string DnsTracker::resolvedDescriptor(const std::string &descriptor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &entry : entries_) {
        if (entry->descriptor == descriptor) {
            return entry->resolved;
        }
    }
    return {};
}

uint64_t DnsTracker::pollCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return polls_;
}

/* Resolves the tracked names (all of them, or those not resolved since they were added) without
 * the lock, then applies what changed. */
void DnsTracker::pollOnce(std::unique_lock<std::mutex> &lock, bool all)
{
    // Entered and left with `lock` held, but it is released in between, so the list and the flags
    // may have changed when this returns.
    std::vector<std::shared_ptr<Entry>> work;
    for (const auto &entry : entries_) {
        if (all || entry->needsResolution) {
            entry->needsResolution = false;
            work.push_back(entry);
        }
    }
    lock.unlock();
    struct Outcome {
        bool resolved = false;
        std::string descriptor;
        std::string error;
    };
    std::vector<Outcome> outcomes(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) {
        const HostPeerDescriptor &parts = work[i]->parts;
        std::string address;
        outcomes[i].resolved = resolver_(parts.host, parts.v6, &address, &outcomes[i].error);
        if (outcomes[i].resolved) {
            std::string descriptor = parts.indexPart.empty() ? std::string() : parts.indexPart + "@";
            descriptor += parts.scheme;
            descriptor += parts.v6 ? "[" + address + "]" : address;
            outcomes[i].descriptor = std::move(descriptor);
        }
    }
    {
        std::lock_guard<std::mutex> apply(applyMutex_);
        for (std::size_t i = 0; i < work.size(); ++i) {
            Entry &entry = *work[i];
            {
                // Released before the callbacks run, so they may call functions that take mutex_,
                // such as period().
                std::lock_guard<std::mutex> entryLock(mutex_);
                if (entry.removed) {
                    continue;
                }
            }
            if (!outcomes[i].resolved) {
                /* The peer keeps the address it had: a name service that fails for a while does
                 * not cut a peer off. */
                if (!entry.failureLogged) {
                    entry.failureLogged = true;
                    VOXLog_warnTemplate(VOXRtpsLog, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_FAILED_TO_GET_TEMPLATE,
                                        "address of peer \"%s\": %s (tried again every DNS tracker polling period)\n",
                                        entry.descriptor.c_str(), outcomes[i].error.c_str());
                }
                continue;
            }
            entry.failureLogged = false;
            if (outcomes[i].descriptor == entry.resolved) {
                continue;
            }
            if (!entry.resolved.empty()) {
                remove_(entry.resolved);
            }
            VOXLog_message(VOXRtpsLog, VOX_LOG_BIT_LOCAL, VOX_RTPS_SUBMODULE_MASK_DISC, VOX_LOG_ANY_s,
                           ("peer \"" + entry.descriptor + "\" resolved to \"" + outcomes[i].descriptor + "\"").c_str());
            add_(outcomes[i].descriptor);
            std::lock_guard<std::mutex> entryLock(mutex_);
            // Stored after add_ has returned, so resolvedDescriptor() does not report a descriptor
            // before it was handed over.
            entry.resolved = outcomes[i].descriptor;
        }
    }
    lock.lock();
}

void DnsTracker::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(mutex_);
    Clock::time_point nextPoll = Clock::now();
    bool first = true;
    while (!stop_) {
        const bool polling = period_.count() > 0;
        const bool due = polling && Clock::now() >= nextPoll;
        if (pending_ || due || first) {
            // A pass woken by pending_ alone takes only new names and does not count as a poll.
            const bool all = due || first;
            first = false;
            // Cleared before pollOnce() releases the lock: an add() during the pass sets it again
            // and gets a pass of its own, where clearing it afterwards would lose that request.
            pending_ = false;
            pollOnce(lock, all);
            if (all) {
                ++polls_;
            }
            if (due || polling) {
                if (due) {
                    // Counted from the end of the pass: with a period of 5 s and passes of 2 s,
                    // full passes start 7 s apart.
                    nextPoll = Clock::now() + period_;
                } else if (nextPoll <= Clock::now()) {
                    nextPoll = Clock::now() + period_;
                }
            }
            continue;
        }
        if (polling) {
            // Reaching nextPoll also ends the wait, and the loop then finds the poll due.
            wake_.wait_until(lock, nextPoll, [this] { return stop_ || pending_; });
        } else {
            wake_.wait(lock, [this] { return stop_ || pending_; });
        }
    }
}

}  // namespace vox::rtps
