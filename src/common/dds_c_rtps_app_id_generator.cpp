/* GUID prefixes and instance ids of this process. */
#include "common/dds_c_rtps_app_id_generator.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_process.h"
#include "osapi/osapi_semaphore.h"

namespace {

/* The process-wide override of the hardware address: plain state, set before participants are
 * created. */
DDS_Octet g_overrideAddress[8] = {};
// The stored octets count only while this is true.
bool g_overrideSet = false;

// After false the mutex is not held, so the caller must neither touch the guarded fields nor call
// unlock.
bool lock(DDS_RtpsAppIdGenerator *self)
{
    if (VOXOsapiSemaphore_take(self->mutex, nullptr) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return false;
    }
    return true;
}

// A false result comes after the guarded work is done; some callers turn it into a failure, others
// ignore it and return the value they already have.
bool unlock(DDS_RtpsAppIdGenerator *self)
{
    if (VOXOsapiSemaphore_give(self->mutex) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_GIVE_FAILURE);
        return false;
    }
    return true;
}

/* Four random octets from the kernel; when it has none to give, the clock's low bits, which the
 * process id and the counter beside them keep unique on this host anyway. */
uint32_t randomWord()
{
    uint32_t word = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // With GRND_NONBLOCK the call fails at once instead of waiting for the kernel's entropy
        // pool to be ready.
        const ssize_t got = getrandom(&word, sizeof(word), GRND_NONBLOCK);
        if (got == static_cast<ssize_t>(sizeof(word))) {
            return word;
        }
        // An interrupted call or a short read uses up one of the four attempts; any other error
        // goes straight to the clock.
        if (got < 0 && errno != EINTR) {
            break;
        }
    }
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // Folds the upper half into the lower: ticks of 0x512345678 give 0x12345678 ^ 0x5 =
    // 0x1234567D.
    return static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
}

uint32_t bigEndianWord(const DDS_Octet *in)
{
    // Each octet is widened before the shift, since a promoted signed int could not hold a high
    // octet moved up by 24. Octets 0A 1B 2C 3D give 0x0A1B2C3D.
    return (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
           (static_cast<uint32_t>(in[2]) << 8) | static_cast<uint32_t>(in[3]);
}

/* Octets 0 to 3 (first) or 4 to 7 of the hardware address, read on first use. */
uint32_t hardwareWord(DDS_RtpsAppIdGenerator *self, bool first)
{
    // The null test must come first because lock reads self->mutex.
    if (self == nullptr || !lock(self)) {
        return 0;
    }
    static const DDS_Octet zero[8] = {};
    // All zeros marks an address not yet read. The test and the fill happen under the mutex, so
    // two threads cannot fill it at the same time.
    if (std::memcmp(self->hardwareAddress, zero, sizeof(zero)) == 0) {
        // The override is consulted only at this first read; setting or clearing it later does not
        // change an address this generator already holds.
        if (g_overrideSet) {
            std::memcpy(self->hardwareAddress, g_overrideAddress, sizeof(g_overrideAddress));
        } else {
            VOXOsapiHost_getHWAddress(self->hardwareAddress);
        }
    }
    const uint32_t word = bigEndianWord(self->hardwareAddress + (first ? 0 : 4));
    return unlock(self) ? word : 0;
}

// The inverse of bigEndianWord: 0x0A1B2C3D is stored as 0A 1B 2C 3D on any host byte order.
void putBigEndian(DDS_Octet *out, uint32_t value)
{
    out[0] = static_cast<DDS_Octet>(value >> 24);
    out[1] = static_cast<DDS_Octet>(value >> 16);
    out[2] = static_cast<DDS_Octet>(value >> 8);
    out[3] = static_cast<DDS_Octet>(value);
}

}  // namespace

extern "C" {

struct DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_newI(void)
{
    DDS_RtpsAppIdGenerator *self = nullptr;
    if (!VOXOsapiHeap_allocateStructure(&self, struct DDS_RtpsAppIdGenerator)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_OUT_OF_RESOURCES_s, "RtpsAppIdGenerator");
        return nullptr;
    }
    self->mutex = VOXOsapiSemaphore_new(VOX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "RtpsAppIdGenerator mutex");
        // The structure has no other owner yet, so it is released here before reporting failure.
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    // Zeros in hardwareAddress and hostId are the markers that make later calls read the real
    // values.
    std::memset(self->hardwareAddress, 0, sizeof(self->hardwareAddress));
    self->instanceCounter = 0;
    self->hostId = 0;
    self->prefixCounter = 0;
    self->appId = VOXOsapiProcess_getId();
    return self;
}

// No other thread may still be using the generator, since its mutex is destroyed along with it.
void DDS_RtpsAppIdGenerator_deleteI(struct DDS_RtpsAppIdGenerator *self)
{
    if (self == nullptr) {
        return;
    }
    VOXOsapiSemaphore_delete(self->mutex);
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    VOXOsapiHeap_freeStructure(self);
}


DDS_Boolean DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(struct DDS_RtpsAppIdGenerator *self, DDS_Octet *buffer)
{
    if (self == nullptr || buffer == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!lock(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->hostId == 0) {
        self->hostId = VOXOsapiHost_getId();
    }
    // Incremented under the mutex, so concurrent callers get different numbers; the first prefix
    // uses 1.
    const uint32_t counter = ++self->prefixCounter;
    const uint32_t random = randomWord();
    /* Two octets of host id: the rest of the prefix keeps hosts apart through its random bits. */
    const uint32_t host = self->hostId ^ (self->hostId >> 16) ^ (random >> 16);
    // With hostId 0x12345678 and random 0xABCD1234, the low half of host is 0x5678 ^ 0x1234 ^
    // 0xABCD = 0xEF81, so the prefix starts EF 81. For counter 1 its last four octets are 01 CD 12
    // 34.
    buffer[0] = static_cast<DDS_Octet>(host >> 8);
    buffer[1] = static_cast<DDS_Octet>(host);
    buffer[2] = 0x01;
    buffer[3] = 0x01;
    putBigEndian(buffer + 4, self->appId);
    /* The counter in the top byte keeps the prefixes of one process apart even if the random word
     * repeats. */
    putBigEndian(buffer + 8, (random & 0x00FFFFFFu) ^ (counter << 24));
    // If the mutex cannot be given back the result is FALSE although the buffer has been filled.
    return unlock(self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_UnsignedLong DDS_RtpsAppIdGenerator_get_rtps_host_id(struct DDS_RtpsAppIdGenerator *self)
{
    if (!lock(self)) {
        return self->hostId;
    }
    if (self->hostId == 0) {
        self->hostId = VOXOsapiHost_getId();
    }
    // Copied while the mutex is held, because the return comes after unlock.
    const DDS_UnsignedLong hostId = self->hostId;
    unlock(self);
    return hostId;
}

DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id(struct DDS_RtpsAppIdGenerator *self)
{
    // Needs no lock: appId is set at creation and not changed until deletion, so repeated calls
    // return the same value.
    return self->appId;
}

DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_instance_id(struct DDS_RtpsAppIdGenerator *self)
{
    if (!lock(self)) {
        return 0;
    }
    // Shares its counter with the _from_mac variant below, so calls to either one advance the
    // numbers of both.
    const DDS_UnsignedLong id = static_cast<DDS_UnsignedLong>(++self->instanceCounter);
    unlock(self);
    return id;
}

DDS_UnsignedLong DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(struct DDS_RtpsAppIdGenerator *self)
{
    return hardwareWord(self, true);
}

DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(struct DDS_RtpsAppIdGenerator *self)
{
    return hardwareWord(self, false);
}

DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(struct DDS_RtpsAppIdGenerator *self)
{
    if (self == nullptr) {
        return 0;
    }
    const DDS_UnsignedLong next = DDS_RtpsAppIdGenerator_generate_rtps_instance_id(self);
    // Uses the process id, not the hardware address. With appId 0x1234 and next 258 (0x102) the
    // result is 0x123402: the top octet of appId is shifted out and only the low octet of the
    // counter remains.
    return static_cast<DDS_UnsignedLong>((static_cast<uint32_t>(self->appId) << 8) | (next & 0xFFu));
}

DDS_Boolean DDS_RtpsAppIdGenerator_set_hardware_address_override(const DDS_Octet *address)
{
    if (address == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "address");
        return DDS_BOOLEAN_FALSE;
    }
    // Reads exactly 8 octets from address. No lock guards this copy or the flag, so it must not
    // run while another thread is reading a hardware address for the first time.
    std::memcpy(g_overrideAddress, address, sizeof(g_overrideAddress));
    g_overrideSet = true;
    return DDS_BOOLEAN_TRUE;
}

void DDS_RtpsAppIdGenerator_unset_hardware_address_override(void)
{
    g_overrideSet = false;
}

}  // extern "C"
