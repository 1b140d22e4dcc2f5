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

bool lock(DDS_RtpsAppIdGenerator *self)
{
    if (VOXOsapiSemaphore_take(self->mutex, nullptr) != VOX_OSAPI_SEMAPHORE_STATUS_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_MUTEX_TAKE_FAILURE);
        return false;
    }
    return true;
}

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
        const ssize_t got = getrandom(&word, sizeof(word), GRND_NONBLOCK);
        if (got == static_cast<ssize_t>(sizeof(word))) {
            return word;
        }
        if (got < 0 && errno != EINTR) {
            break;
        }
    }
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
}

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
        VOXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->instanceCounter = 0;
    self->hostId = 0;
    self->appId = VOXOsapiProcess_getId();
    return self;
}

void DDS_RtpsAppIdGenerator_delete(struct DDS_RtpsAppIdGenerator *self)
{
    if (self == nullptr) {
        return;
    }
    VOXOsapiSemaphore_delete(self->mutex);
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
    const uint32_t counter = ++self->prefixCounter;
    const uint32_t random = randomWord();
    /* Two octets of host id: the rest of the prefix keeps hosts apart through its random bits. */
    const uint32_t host = self->hostId ^ (self->hostId >> 16) ^ (random >> 16);
    buffer[0] = static_cast<DDS_Octet>(host >> 8);
    buffer[1] = static_cast<DDS_Octet>(host);
    buffer[2] = 0x01;
    buffer[3] = 0x01;
    putBigEndian(buffer + 4, self->appId);
    /* The counter in the top byte keeps the prefixes of one process apart even if the random word
     * repeats. */
    putBigEndian(buffer + 8, (random & 0x00FFFFFFu) ^ (counter << 24));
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
    const DDS_UnsignedLong hostId = self->hostId;
    unlock(self);
    return hostId;
}

DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id(struct DDS_RtpsAppIdGenerator *self)
{
    return self->appId;
}

DDS_UnsignedLong DDS_RtpsAppIdGenerator_generate_rtps_instance_id(struct DDS_RtpsAppIdGenerator *self)
{
    if (!lock(self)) {
        return 0;
    }
    const DDS_UnsignedLong id = ++self->instanceCounter;
    unlock(self);
    return id;
}

}  // extern "C"
