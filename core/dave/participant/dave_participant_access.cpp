/* The participant record's accessors and settings: its identity, user object, service, topic
 * limits, properties, user data, thread hooks, security and engine statistics. */
#include "dave/participant/dave_participant_record.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "dave/common/dave_log.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "osapi/osapi_clock.h"

namespace vox::dave {

// Lays out one zeroed block as padding, owner pointer, user object. The offset is the pointer size
// rounded up to the alignment: with 8-byte pointers, alignment 4 is raised to 8 and gives offset
// 8, while alignment 64 gives offset 64 with the owner in bytes 56 to 63. Any earlier block is
// released first, so a failed call leaves the area empty.
bool UserObjectArea::allocate(void *owner, int32_t size, int32_t alignment)
{
    release();
    // An alignment of 0 passes the power-of-two test and later becomes pointer alignment; 12
    // fails, since 12 & 11 is 8.
    if (size < 0 || alignment < 0 || (alignment & (alignment - 1)) != 0) {
        return false;
    }
    // Size 0 means no user object is wanted: it succeeds with userObject_ still null, and no owner
    // is recorded.
    if (size == 0) {
        return true;
    }
    const std::size_t align = std::max<std::size_t>(static_cast<std::size_t>(alignment), alignof(void *));
    // The back pointer sits right in front of the user object.
    const std::size_t offset = (sizeof(void *) + align - 1) / align * align;
    void *block = nullptr;
    // The block is aligned to at least 16 and the offset is a multiple of align, so the user
    // object keeps the requested alignment.
    if (!VOXOsapiHeap_allocateBufferAligned(&block, offset + static_cast<std::size_t>(size),
                                            static_cast<int>(std::max<std::size_t>(align, 16)))) {
        return false;
    }
    block_ = static_cast<unsigned char *>(block);
    std::memset(block_, 0, offset + static_cast<std::size_t>(size));
    userObject_ = block_ + offset;
    // The owner ends exactly where the user object begins, so ownerOf finds it without knowing the
    // size or alignment.
    std::memcpy(block_ + offset - sizeof(void *), &owner, sizeof(void *));
    return true;
}

// Clearing both pointers makes a repeated call a no-op and lets allocate call this first on an
// empty area.
void UserObjectArea::release()
{
    if (block_ != nullptr) {
        VOXOsapiHeap_freeBufferAligned(block_);
    }
    block_ = nullptr;
    userObject_ = nullptr;
}

// Reads the pointer stored just in front of the object. The argument must be null or an address
// produced by allocate; nothing in the bytes identifies a foreign pointer.
void *UserObjectArea::ownerOf(const void *userObject)
{
    if (userObject == nullptr) {
        return nullptr;
    }
    void *owner = nullptr;
    std::memcpy(&owner, static_cast<const unsigned char *>(userObject) - sizeof(void *), sizeof(void *));
    return owner;
}

// A participant holds one service at a time: a second attach fails, even with the same service,
// until detachService clears the slot. On success the participant's sample limit is also pushed
// into the service.
bool attachService(DAVEParticipant *participant, DAVEPsService *service)
{
    std::lock_guard<std::mutex> lock(participant->mutex);
    if (participant->service != nullptr) {
        return false;
    }
    participant->service = service;
    /* The growth record counts two entries per outstanding sample (a maximum of 0 is a record
     * left unset: no bound, as for -1). */
    const int32_t outstanding = participant->property.outstandingSampleGrowth.maximal;
    // Taken while the participant mutex is held, so code needing both locks must take them in this
    // order.
    std::lock_guard<std::mutex> samples(service->outstandingSamples->mutex);
    // A maximum of 5 gives 2 samples, 1 would halve to 0 and is raised to 1, and 0 or less becomes
    // -1.
    service->outstandingSamples->max = outstanding <= 0 ? -1 : std::max(outstanding / 2, 1);
    return true;
}

void detachService(DAVEParticipant *participant, DAVEPsService *service)
{
    std::lock_guard<std::mutex> lock(participant->mutex);
    // Detaching a service that is not the attached one leaves the current attachment alone.
    if (participant->service == service) {
        participant->service = nullptr;
    }
}

bool participantIsEnabled(const DAVEParticipant *participant)
{
    return participant->enabled.load(std::memory_order_acquire);
}

TopicTable &topicTableOf(DAVEParticipant *participant)
{
    return participant->topics;
}

DAVEPresentationEntityFinalizeHooks finalizeHooksOf(const DAVEParticipant *participant)
{
    return participant->finalizeHooks;
}

// Any kind other than topics and filtered falls through to the content filter table's maximum.
int32_t topicLimitOf(const DAVEParticipant *participant, TopicLimit kind)
{
    std::lock_guard<std::mutex> lock(participant->mutex);
    const DAVEParticipantProperty &p = participant->property;
    return kind == TopicLimit::topics     ? p.topicTable.maximal
           : kind == TopicLimit::filtered ? p.contentFilteredTopicTable.maximal
                                          : p.contentFilterTable.maximal;
}

void topicUserObjectSettings(const DAVEParticipant *participant, bool filtered, int32_t *size, int32_t *alignment)
{
    std::lock_guard<std::mutex> lock(participant->mutex);
    *size = filtered ? participant->property.contentFilteredTopicUserObjectSize
                     : participant->property.topicUserObjectSize;
    *alignment = filtered ? participant->property.contentFilteredTopicUserObjectAlignment
                          : participant->property.topicUserObjectAlignment;
}

// Both conditions are read on every call, so the setting may be stored before enabling but counts
// only once the participant is enabled.
bool participantAutoenables(const DAVEParticipant *participant)
{
    return participant->enabled.load(std::memory_order_acquire) && participant->autoenableCreatedEntities.load() != 0;
}

// The shared lock covers only the read of the pointer. The caller gets a borrowed engine, or null
// when there is none, and must ensure that it outlives the use.
rtps::Participant *engineParticipant(DAVEParticipant *participant)
{
    if (participant == nullptr) {
        return nullptr;
    }
    std::shared_lock<std::shared_mutex> lock(participant->engineMutex);
    return participant->engine.get();
}

DAVEGuid participantGuid(const DAVEParticipant *participant)
{
    return participant->guid;
}

VOXClock *participantExternalClock(const DAVEParticipant *participant)
{
    return participant != nullptr ? participant->externalClock : nullptr;
}

// A null result covers a missing participant, a participant without security, and whatever null
// the security object itself returns.
std::shared_ptr<rtps::PayloadProtection> payloadProtectionFor(const DAVEParticipant *participant,
                                                              const std::string &topicName, bool writer)
{
    return participant != nullptr && participant->security != nullptr
                   ? participant->security->payloadProtection(topicName, writer)
                   : nullptr;
}

bool submessageProtectionFor(const DAVEParticipant *participant, const std::string &topicName, bool writer)
{
    return participant != nullptr && participant->security != nullptr &&
           participant->security->submessageProtection(topicName, writer);
}

// Replaces the security object only before enabling starts, because the accessors here read that
// pointer without a lock and hand it out raw. If make runs out of memory the previous object
// stays; if it returns null, security is removed and the call still succeeds.
bool setParticipantSecurity(DAVEParticipant *participant,
                            const std::function<std::unique_ptr<ParticipantSecurity>()> &make)
{
    if (participant->enabled.load() || participant->enabling.load() || participant->shutDown.load()) {
        return false;
    }
    try {
        participant->security = make();
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

ParticipantSecurity *participantSecurity(const DAVEParticipant *participant)
{
    return participant != nullptr ? participant->security.get() : nullptr;
}

}  // namespace vox::dave

using namespace vox;

extern "C" {

void *DAVEParticipant_getUserObject(const DAVEParticipant *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

// Inverse of DAVEParticipant_getUserObject. The cast holds only for a user object whose recorded
// owner is a participant.
DAVEParticipant *DAVEParticipant_fromUserObject(const void *userObject)
{
    return static_cast<DAVEParticipant *>(dave::UserObjectArea::ownerOf(userObject));
}

void *DAVEParticipant_getFacade(const DAVEParticipant *self)
{
    return const_cast<DAVEParticipant *>(self);
}

DAVEPsService *DAVEParticipant_getService(const DAVEParticipant *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->service;
}

void DAVEParticipant_getGuid(const DAVEParticipant *self, DAVEGuid *guid)
{
    if (self != nullptr && guid != nullptr) {
        *guid = self->guid;
    }
}

// Points into the participant, so the reference ends with it; DAVEParticipant_getGuid gives a copy
// instead.
const DAVEGuid *DAVEParticipant_getGuidRef(const DAVEParticipant *self)
{
    return self != nullptr ? &self->guid : nullptr;
}

// Host, application and instance ids are words 0, 1 and 2 of the GUID. A null participant yields
// 0.
uint32_t DAVEParticipant_getHostId(const DAVEParticipant *self)
{
    return self != nullptr ? self->guid.value[0] : 0;
}

uint32_t DAVEParticipant_getAppId(const DAVEParticipant *self)
{
    return self != nullptr ? self->guid.value[1] : 0;
}

uint32_t DAVEParticipant_getInstanceId(const DAVEParticipant *self)
{
    return self != nullptr ? self->guid.value[2] : 0;
}

// The GUID words are converted through the engine form into octets before copying, rather than
// copied as integers. On a null argument the handle is left untouched.
void DAVEParticipant_getInstanceHandle(const DAVEParticipant *self, DAVEInstanceHandle *handle)
{
    if (self == nullptr || handle == nullptr) {
        return;
    }
    const DAVEOctetGuid octets = dave::toDaveOctets(dave::toEngine(self->guid));
    std::memcpy(handle->value, octets.value, sizeof(handle->value));
    handle->length = 16;
    handle->isValid = 1;
}

int32_t DAVEParticipant_getDomainId(const DAVEParticipant *self)
{
    return self != nullptr ? self->domainId : -1;
}

int32_t DAVEParticipant_getParticipantIndex(const DAVEParticipant *self)
{
    return self != nullptr ? self->participantIndex.load() : -1;
}

const char *DAVEParticipant_getThreadParticipantId(const DAVEParticipant *self)
{
    return self != nullptr ? self->threadId : nullptr;
}

ZIZOWorkerFactory *DAVEParticipant_getWorkerFactory(const DAVEParticipant *self)
{
    return self != nullptr ? self->workerFactory : nullptr;
}

ZIZOExclusiveArea *DAVEParticipant_getTableEa(const DAVEParticipant *self)
{
    return self != nullptr ? self->tableEa : nullptr;
}

// The two names in the result point into the participant's own strings: the caller must not free
// or modify them, and a later DAVEParticipant_setProperty may invalidate them.
VOXBoolean DAVEParticipant_getProperty(const DAVEParticipant *self, DAVEParticipantProperty *property,
                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || property == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *property = self->property;
    // An empty name is reported as null, which DAVEParticipant_setProperty turns back into an
    // empty string.
    property->participantName = self->participantName.empty() ? nullptr : const_cast<char *>(self->participantName.c_str());
    property->participantRoleName = self->roleName.empty() ? nullptr : const_cast<char *>(self->roleName.c_str());
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_setProperty(DAVEParticipant *self, DAVEReturnCode_t *reason,
                                       const DAVEParticipantProperty *property, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || property == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Everything but the names and the lease must stay as it is.
    DAVEParticipantProperty current = self->property;
    DAVEParticipantProperty wanted = *property;
    // Names would compare by address rather than text, so they are cleared in both copies; the
    // lease is copied across so that a new value passes the comparison.
    current.participantName = current.participantRoleName = nullptr;
    wanted.participantName = wanted.participantRoleName = nullptr;
    current.leaseDuration = wanted.leaseDuration;
    // A bytewise comparison of the whole struct, made before anything is stored, so a rejected
    // call changes nothing.
    if (std::memcmp(&current, &wanted, sizeof(current)) != 0) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "immutable participant property");
        setReason(reason, DAVE_RETCODE_IMMUTABLE_POLICY);
        return VOX_FALSE;
    }
    try {
        // Both names are copied before any member changes. An allocation failure then leaves the
        // old names, and arguments that point into the participant's own strings, as
        // DAVEParticipant_getProperty returns them, are still readable.
        std::string name = property->participantName != nullptr ? property->participantName : "";
        std::string role = property->participantRoleName != nullptr ? property->participantRoleName : "";
        // The announced name follows the participant name unless it was given apart.
        if (self->entityName == self->participantName) {
            // This must precede the swap, which would replace the name being compared against. It
            // copies because name is still needed below.
            self->entityName = name;
        }
        self->participantName.swap(name);
        self->roleName.swap(role);
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // Only the lease is written to the stored struct; its name pointers are not used, since
    // DAVEParticipant_getProperty fills them from the strings.
    self->property.leaseDuration = property->leaseDuration;
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_setAutoenableCreatedEntities(DAVEParticipant *self, VOXBoolean autoenable)
{
    if (self == nullptr) {
        return VOX_FALSE;
    }
    self->autoenableCreatedEntities.store(autoenable ? 1 : 0);
    return VOX_TRUE;
}

// Replaces the whole user data; length 0 clears it, even with a null value.
VOXBoolean DAVEParticipant_setUserData(DAVEParticipant *self, DAVEReturnCode_t *reason, const uint8_t *value,
                                       uint32_t length, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || (value == nullptr && length > 0)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    try {
        // The copy is built before locking, so a failed allocation leaves the old data. Declared
        // ahead of the lock, it also frees the swapped-out buffer after the mutex is released.
        std::vector<uint8_t> userData(value, value + length);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->userData.swap(userData);
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

// Copies the hooks, or resets them to defaults on null. The exclusive engine lock keeps the check
// for an existing engine and the assignment together.
VOXBoolean DAVEParticipant_setThreadHooks(DAVEParticipant *self, const DAVEThreadHooks *hooks)
{
    if (self == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                 "%s\n", "self");
        return VOX_FALSE;
    }
    std::unique_lock<std::shared_mutex> lock(self->engineMutex);
    if (self->engine != nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_PRECONDITION_FAILURE_s,
                         "thread hooks after enable");
        return VOX_FALSE;
    }
    self->threadHooks = hooks != nullptr ? *hooks : DAVEThreadHooks{};
    return VOX_TRUE;
}

uint32_t DAVEParticipant_getStatusChanges(const DAVEParticipant *self, ZIZOWorker * /*worker*/)
{
    return self != nullptr ? self->statusChanges.load() : 0;
}

VOXBoolean DAVEParticipant_getInterpreterStatistics(DAVEParticipant *self, DAVEInterpreterStatistics *statistics,
                                                    VOXBoolean clear, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || statistics == nullptr) {
        return VOX_FALSE;
    }
    // These presets stand if no engine fills them in, and the call still returns true.
    statistics->corruptedCount = 0;
    statistics->corruptedChange = 0;
    statistics->lastCorrupted = VOXNtpTime{-1, 0xFFFFFFFFu};
    dave::withEngine(self, [&](auto &engine) {
        const auto stats = engine.corruptionStatistics(clear != VOX_FALSE);
        statistics->corruptedCount = stats.count;
        statistics->corruptedChange = stats.change;
        // Without a positive time from the engine, lastCorrupted keeps its preset of -1 seconds.
        if (stats.lastTimeNs > 0) {
            // Splits nanoseconds into seconds and remainder: 1500000000 becomes 1 second and
            // 500000000 nanoseconds.
            VOXNtpTime_packFromNanosec(&statistics->lastCorrupted, stats.lastTimeNs / 1000000000,
                                       static_cast<uint32_t>(stats.lastTimeNs % 1000000000));
        }
    });
    return VOX_TRUE;
}

}  // extern "C"

VOXNetioCapManager *DAVEParticipant_getCaptureManager(const DAVEParticipant *self)
{
    return self != nullptr ? self->capture : nullptr;
}
