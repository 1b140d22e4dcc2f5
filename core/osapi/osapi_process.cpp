/* Process and host identity. */
#include "osapi/osapi_process.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Cached process id; 0 means not read yet, so a reset just stores 0.
std::atomic<uint32_t> g_processId{0};
// Host id, with 0 as the unset mark; once stored, it is never replaced.
std::atomic<uint32_t> g_hostId{0};

uint32_t firstInterfaceAddress()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return 0;
    }
    uint32_t found = 0;
    for (ifaddrs *i = list; i != nullptr && found == 0; i = i->ifa_next) {
        // ifa_addr can be null for an interface without an address, so that test must come before
        // the family is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0 ||
            (i->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        sockaddr_in address{};
        std::memcpy(&address, i->ifa_addr, sizeof(address));
        found = ntohl(address.sin_addr.s_addr);
    }
    freeifaddrs(list);
    return found;
}

/* The 6-octet link-layer address of the first interface that is up, not loopback and has one that
 * is not all zeros; false when there is none. */
bool firstHardwareAddress(uint8_t out[6])
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (ifaddrs *i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET || (i->ifa_flags & IFF_UP) == 0 ||
            (i->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        sockaddr_ll link{};
        std::memcpy(&link, i->ifa_addr, sizeof(link));
        // Link-layer addresses differ in length by hardware; only 6 octets fit out.
        if (link.sll_halen != 6) {
            continue;
        }
        static const uint8_t zero[6] = {};
        if (std::memcmp(link.sll_addr, zero, 6) == 0) {
            continue;
        }
        std::memcpy(out, link.sll_addr, 6);
        found = true;
    }
    freeifaddrs(list);
    return found;
}

// Last source for the host id. It must not return 0, which marks an unset id: a hash of 0 becomes
// 1, and a failed gethostname gives a fixed non-zero value.
uint32_t hostNameHash()
{
    // The last byte is held back and stays zero, so a name cut without a terminator still ends.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return 0x7F000001u;
    }
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char *p = name; *p != '\0'; ++p) {
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    }
    return hash != 0 ? hash : 1;
}

}  // namespace

extern "C" {

// Threads racing on an empty cache each store the same getpid result, so no lock is needed. A
// forked child inherits the parent's cached id until the reset is called.
VOXDllExport uint32_t VOXOsapiProcess_getId(void)
{
    uint32_t id = g_processId.load(std::memory_order_acquire);
    if (id == 0) {
        id = static_cast<uint32_t>(getpid());
        g_processId.store(id, std::memory_order_release);
    }
    return id;
}

VOXDllExport void VOXOsapiProcess_resetId(void)
{
    g_processId.store(0, std::memory_order_release);
}

VOXDllExport int VOXOsapiHost_getUniqueId(uint8_t uuid[16])
{
    char text[64] = {};
    bool read = false;
    if (FILE *file = std::fopen("/etc/machine-id", "re")) {
        read = std::fgets(text, sizeof(text), file) != nullptr;
        std::fclose(file);
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    uint8_t parsed[16] = {};
    // Two digits make one octet: "4f" gives (4 << 4) | 15 = 0x4F. A short line stops at its
    // newline or zero byte, which digit rejects.
    for (int i = 0; read && i < 16; ++i) {
        const int high = digit(text[2 * i]);
        const int low = high < 0 ? -1 : digit(text[2 * i + 1]);
        if (low < 0) {
            read = false;
            break;
        }
        parsed[i] = static_cast<uint8_t>((high << 4) | low);
    }
    // The output is written only after all 32 digits parsed, so the fallback never mixes with half
    // a machine id.
    if (read) {
        std::memcpy(uuid, parsed, sizeof(parsed));
        return 0;
    }
    const uint32_t host = VOXOsapiHost_getId();
    std::memset(uuid, 0, 16);
    uuid[0] = static_cast<uint8_t>(host >> 24);
    uuid[1] = static_cast<uint8_t>(host >> 16);
    uuid[2] = static_cast<uint8_t>(host >> 8);
    uuid[3] = static_cast<uint8_t>(host);
    return -1;
}

VOXDllExport uint32_t VOXOsapiHost_getId(void)
{
    uint32_t id = g_hostId.load(std::memory_order_acquire);
    if (id != 0) {
        return id;
    }
    id = firstInterfaceAddress();
    if (id == 0) {
        id = static_cast<uint32_t>(gethostid());
    }
    if (id == 0) {
        id = hostNameHash();
    }
    // The first thread to swap out the 0 wins; the reload then gives racing callers that same id,
    // even if their own lookup found another.
    uint32_t expected = 0;
    g_hostId.compare_exchange_strong(expected, id, std::memory_order_acq_rel);
    return g_hostId.load(std::memory_order_acquire);
}

VOXDllExport int VOXOsapiHost_getHWAddress(uint8_t address[8])
{
    if (address == nullptr) {
        return -1;
    }
    uint8_t mac[6] = {};
    if (firstHardwareAddress(mac)) {
        // The octets are copied unchanged: 02:11:22:33:44:55 becomes 02 11 22 FF FE 33 44 55.
        const uint8_t eui64[8] = {mac[0], mac[1], mac[2], 0xFF, 0xFE, mac[3], mac[4], mac[5]};
        std::memcpy(address, eui64, sizeof(eui64));
        return 0;
    }
    const uint32_t host = VOXOsapiHost_getId();
    const uint8_t fallback[8] = {static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16),
                                 static_cast<uint8_t>(host >> 8), static_cast<uint8_t>(host), 0, 0, 0, 0};
    std::memcpy(address, fallback, sizeof(fallback));
    return -1;
}

VOXDllExport int VOXOsapiHost_getHostName(char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0) {
        return -1;
    }
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        buffer[0] = '\0';
        return -1;
    }
    // One byte is kept for the terminator: size 5 and the name "worker" give n = 4 and "work". A
    // cut name still returns 0.
    const size_t n = std::strlen(name) < size - 1 ? std::strlen(name) : size - 1;
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
    return 0;
}

}  // extern "C"
