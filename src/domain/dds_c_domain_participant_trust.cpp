/* The security adapter's operations as the participant reaches them (dds_c_domain_participant_trust.h). */
#include "domain/dds_c_domain_participant_trust.h"

#include <atomic>

#include "domain/dds_c_domain_participant_record.h"

namespace {

// Holds one process-wide pointer to the security operations. The release store pairs with the
// acquire load, so a thread that gets the pointer also sees the table as written before
// installation. The table itself is not copied and must outlive its use.
std::atomic<const DDS_DomainParticipantTrustHooks *> g_trustHooks {nullptr};

}  // namespace

extern "C" {

void DDS_DomainParticipant_set_trust_hooksI(const DDS_DomainParticipantTrustHooks *hooks)
{
    g_trustHooks.store(hooks, std::memory_order_release);
}

const DDS_DomainParticipantTrustHooks *DDS_DomainParticipant_get_trust_hooksI(void)
{
    return g_trustHooks.load(std::memory_order_acquire);
}

DDS_Boolean DDS_DomainParticipant_isSecurityEnabled(DDS_DomainParticipant *self)
{
    return self->trust_plugins != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
