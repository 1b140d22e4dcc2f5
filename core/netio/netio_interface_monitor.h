/* Network-interface changes: a monitor that tells its callback when an address appears on or
 * disappears from an interface of the host (or of the network namespace the process runs in).
 *
 * The monitor listens to the system's routing messages for IPv4 and IPv6 addresses on a thread
 * of its own and calls the callback there, once per change, in the order the system reports
 * them. The participant's transports use it to learn that their locators changed. */
#ifndef daduvoriraz_netio_interface_monitor_h
#define daduvoriraz_netio_interface_monitor_h

#include <functional>
#include <memory>

#include "netio/netio_locator.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_spawn.hpp"

namespace vox::netio {

struct InterfaceChange {
    /* 1: the address was added (or changed), 2: it was removed. */
    static constexpr int kAddressAdded = 1;
    static constexpr int kAddressRemoved = 2;
    int kind = kAddressAdded;
    /* IPv4 addresses in the last four octets, the rest zero (the locator form). */
    Address address{};
    bool v6 = false;
    unsigned interfaceIndex = 0;
};

class VOXDllExport InterfaceMonitor {
public:
    using Callback = std::function<void(const InterfaceChange &)>;
    /* Starts listening; NULL (logged) when the system's routing messages cannot be subscribed to. */
    static std::unique_ptr<InterfaceMonitor> create(Callback callback);
    /* The same, with the monitor's thread made as `thread` says. */
    static std::unique_ptr<InterfaceMonitor> create(Callback callback, const osapi::ThreadSettings &thread);
    /* Stops the thread (after the callback in progress, if any, has returned). */
    ~InterfaceMonitor();
    InterfaceMonitor(const InterfaceMonitor &) = delete;
    InterfaceMonitor &operator=(const InterfaceMonitor &) = delete;

    class Impl;

private:
    explicit InterfaceMonitor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vox::netio

#endif
