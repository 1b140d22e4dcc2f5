/* Shared pieces of the security plug-in adapter: the log suffix of plug-in failures, the slot
 * names, and the participant-side holder of the adapter and the local security state. */
#ifndef redevadi_src_domain_dds_c_trust_plugins_impl_h
#define redevadi_src_domain_dds_c_trust_plugins_impl_h

#include "redevadi/security/dds_c_trust_plugins.h"
#include "common/dds_log.h"

/* The two strings that end a plug-in failure message: " Plugin message: " and the exception's
 * message, or two empty strings. */
#define DDS_TRUST_PLUGIN_MESSAGE(EX) \
    ((EX).message != NULL ? " Plugin message: " : ""), ((EX).message != NULL ? (EX).message : "")

#define DDS_TRUST_SUBMODULE DDS_SUBMODULE_MASK_DOMAIN

DDS_EXTERN_C_BEGIN
/* Slot names of each table, by slot number (NULL: not used). */
extern const char *const DDS_TRUST_LOGGING_SLOT_NAMES[6];
extern const char *const DDS_TRUST_INTERCEPTOR_SLOT_NAMES[47];
extern const char *const DDS_TRUST_AUTHENTICATION_SLOT_NAMES[35];
extern const char *const DDS_TRUST_ACCESS_CONTROL_SLOT_NAMES[25];
/* "dds.participant.trust_plugins.key_revision_max_history_depth", else its ".test" form, else 0. */
DDS_UnsignedLong DDS_DomainParticipantTrustPlugins_getKeyRevisionDepthI(const struct DDS_PropertyQosPolicy *policy);
DDS_EXTERN_C_END

/* A secure participant's security record: the adapter first (the participant's trust plug-ins
 * reference points here), then the local state it obtained. */
struct DDS_DomainParticipantTrustState {
    DDS_DomainParticipantTrustPlugins plugins;
    DDS_ParticipantTrustHandles handles;
    DDS_ParticipantTrustTokens tokens;
    DDS_ParticipantTrustCoreRecord record;
    DDS_ParticipantTrustOverheads overheads;
    DDS_Boolean state_obtained;
    /* The security layer the core runs (dds_c_trust_engine.h), once the participant has one. */
    void *engine;
};

#ifdef __cplusplus
namespace dds::trust {

/* An exception record for one plug-in call, cleared as the calling convention asks. */
struct Exception {
    DDS_TrustPluginException value = DDS_TRUST_PLUGIN_EXCEPTION_INITIALIZER;
};

inline const DDS_Property_t *lookup(const DDS_PropertyQosPolicy *policy, const char *name)
{
    return DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(policy), name);
}

/* Endpoint kinds from the lowest octet of an entity id. */
inline bool isWriterKind(DDS_UnsignedLong entityId)
{
    const unsigned k = entityId & 0xffu;
    return (k & 0x3eu) == 0x02u || (k & 0x3fu) == 0x0cu;
}

inline bool isReaderKind(DDS_UnsignedLong entityId)
{
    const unsigned k = entityId & 0x3fu;
    return k == 0x04u || k == 0x07u || k == 0x0du || k == 0x3cu || k == 0x3du;
}

}  // namespace dds::trust
#endif

DDS_EXTERN_C_BEGIN
/* Pools of remote builtin-topic data used by the remote permission checks. */
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_initializePools(
        DDS_DomainParticipantTrustPlugins *self, const struct DDS_DomainParticipantResourceLimitsQosPolicy *limits,
        struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_initializeParticipantPool(
        DDS_DomainParticipantTrustPlugins *self, const struct DDS_DomainParticipantResourceLimitsQosPolicy *limits,
        struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_initializePublicationPool(
        DDS_DomainParticipantTrustPlugins *self, const struct DDS_DomainParticipantResourceLimitsQosPolicy *limits,
        struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_initializeSubscriptionPool(
        DDS_DomainParticipantTrustPlugins *self, const struct DDS_DomainParticipantResourceLimitsQosPolicy *limits,
        struct ZIZOWorker *worker);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_finalizeParticipantPool(
        DDS_DomainParticipantTrustPlugins *self);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_finalizePublicationPool(
        DDS_DomainParticipantTrustPlugins *self);
DDSCDllExport DDS_Boolean DDS_DomainParticipantTrustPlugins_finalizeSubscriptionPool(
        DDS_DomainParticipantTrustPlugins *self);
DDS_EXTERN_C_END

#endif
