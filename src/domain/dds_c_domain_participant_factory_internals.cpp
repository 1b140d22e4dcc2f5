/* Factory internals offered to layered libraries: the record's creation under a version text,
 * per-thread workers, the TSS factory, the measured spin rate, the XML root of the QoS provider,
 * and the finalize, thread and remote-endpoint-configuration listeners. */
#include "domain/dds_c_domain_participant_factory_impl.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_factory_profiles.h"

namespace {

// Serializes the first measurement of the spin rate and guards the factory's spinPerUsec and
// spinPerUsecPending in DDS_DomainParticipantFactory_get_spin_per_usec. It is separate from the
// factory mutex, so a measurement under way does not hold up work that needs only the factory
// mutex.
std::mutex g_spinMutex;

/* Busy-wait spins per microsecond: a spin loop timed against the steady clock over about a
 * millisecond, the best of a few runs (a run that lost the processor counts too few). 0 when the
 * clock did not advance. */
DDS_UnsignedLongLong measureSpinPerUsec()
{
    using Clock = std::chrono::steady_clock;
    DDS_UnsignedLongLong best = 0;
    for (int run = 0; run < 3; ++run) {
        // volatile makes each increment a real load and store; without it the inner loop could be
        // folded away and the rate would be meaningless.
        volatile DDS_UnsignedLongLong counter = 0;
        const auto start = Clock::now();
        const auto end = start + std::chrono::milliseconds(1);
        DDS_UnsignedLongLong spins = 0;
        Clock::time_point now = start;
        while (now < end) {
            // The clock is read once per 1000 spins to keep its cost a small part of the run. The
            // loop may therefore end somewhat past `end`, which is why the division below uses the
            // time that really elapsed.
            for (int i = 0; i < 1000; ++i) {
                counter = counter + 1;
            }
            spins += 1000;
            now = Clock::now();
        }
        const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
        if (usec > 0) {
            // Whole-number division: 400000 spins in 1003 microseconds give 398. If the three runs
            // give 398, 350 and 401, the result is 401.
            const DDS_UnsignedLongLong rate = spins / static_cast<DDS_UnsignedLongLong>(usec);
            best = rate > best ? rate : best;
        }
    }
    return best;
}

}  // namespace

extern "C" {

struct ZIZOWorker *DDS_DomainParticipantFactory_create_worker_per_threadI(DDS_DomainParticipantFactory *self,
                                                                          const char *name)
{
    // Called for its effect: it creates the process worker factory when there is none yet, which
    // must have happened before the globals are asked for a worker.
    if (DDS_DomainParticipantFactory_get_worker_factoryI(self) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_INIT_FAILURE_s, "worker factory");
        return nullptr;
    }
    ZIZOWorker *worker = DDS_DomainParticipantGlobals_create_worker_per_thread_with_nameI(
            DDS_DomainParticipantGlobals_get_instanceI(), name);
    if (worker == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_ss, "worker",
                         name != nullptr ? name : "");
    }
    return worker;
}

struct VOXOsapiTssFactory *DDS_DomainParticipantFactory_get_tss_factoryI(DDS_DomainParticipantFactory *)
{
    // The TSS factory belongs to the process globals, so the answer is the same whichever factory
    // is passed; the parameter is ignored.
    return DDS_DomainParticipantGlobals_get_instanceI()->tssFactory;
}

DDS_UnsignedLongLong DDS_DomainParticipantFactory_get_spin_per_usec(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_spinMutex);
    // A flag of its own marks the rate as unmeasured, so a measured rate of 0 is kept and not
    // measured again. The first caller spends about three milliseconds here with the mutex held,
    // and callers arriving meanwhile wait for its result.
    if (self->spinPerUsecPending) {
        self->spinPerUsec = measureSpinPerUsec();
        self->spinPerUsecPending = DDS_BOOLEAN_FALSE;
    }
    return self->spinPerUsec;
}

struct VOXXMLObject *DDS_DomainParticipantFactory_get_xml_rootI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "self");
        return nullptr;
    }
    // The root of what is loaded now: NULL while no profile is loaded (nothing is loaded here).
    if (self->qosProvider == nullptr) {
        return nullptr;
    }
    return DDS_DomainParticipantFactory_get_profile_supportI()->get_xml_root(self->qosProvider);
}

void DDS_DomainParticipantFactory_set_finalize_listenerI(DDS_DomainParticipantFactory *self,
                                                         struct DDS_DomainParticipantFactoryFinalizeListener *listener)
{
    // The release store pairs with the acquire loads in the getter and in notify_finalizeI: a
    // thread that sees the pointer also sees the pairs written before this call. Only the address
    // is kept, so the record must stay valid for as long as a notification may use it.
    std::atomic_ref<DDS_DomainParticipantFactoryFinalizeListener *>(self->finalizeListener)
            .store(listener, std::memory_order_release);
}

struct DDS_DomainParticipantFactoryFinalizeListener *DDS_DomainParticipantFactory_get_finalize_listenerI(
        DDS_DomainParticipantFactory *self)
{
    return std::atomic_ref<DDS_DomainParticipantFactoryFinalizeListener *>(self->finalizeListener)
            .load(std::memory_order_acquire);
}

void DDS_DomainParticipantFactory_notify_finalizeI(struct DDS_DomainParticipantFactoryFinalizeListener *const *field,
                                                   int kind, void *entity, void *argument)
{
    // `kind` indexes the nine pairs directly, so anything outside 0 to 8 is dropped here without a
    // message.
    if (field == nullptr || kind < 0 || kind > DDS_FACTORY_FINALIZE_TOPIC_QUERY) {
        return;
    }
    // The pointer is loaded once into a local, so the NULL test and the call below work on the
    // same listener even if another thread replaces it in between.
    DDS_DomainParticipantFactoryFinalizeListener *listener =
            std::atomic_ref<DDS_DomainParticipantFactoryFinalizeListener *const>(*field).load(
                    std::memory_order_acquire);
    if (listener != nullptr && listener->pairs[kind].callback != nullptr) {
        listener->pairs[kind].callback(listener->pairs[kind].data, entity, argument);
    }
}

void DDS_DomainParticipantFactory_set_thread_listenerI(DDS_DomainParticipantFactory *self,
                                                       struct DDS_DomainParticipantFactoryThreadListener *listener)
{
    // Keeps the address, not a copy; the listener record must outlive its use by the factory.
    self->threadListener = listener;
}

struct DDS_DomainParticipantFactoryThreadListener *DDS_DomainParticipantFactory_get_thread_listenerI(
        DDS_DomainParticipantFactory *self)
{
    return self->threadListener;
}

void DDS_DomainParticipantFactory_set_remote_endpoint_config_listenerI(
        DDS_DomainParticipantFactory *self, const struct DDS_DomainParticipantFactoryRemoteEndpointConfigListener *listener)
{
    // NULL leaves the words as they are; to clear them, pass a record whose three words are NULL.
    if (listener != nullptr) {
        self->remoteEndpointConfigListener = *listener;
    }
}

struct DDS_DomainParticipantFactoryRemoteEndpointConfigListener *
DDS_DomainParticipantFactory_get_remote_endpoint_config_listenerI(DDS_DomainParticipantFactory *self)
{
    // Gives the factory's own record and not a copy: words changed through this pointer are what
    // participants created later receive.
    return &self->remoteEndpointConfigListener;
}

}  // extern "C"
