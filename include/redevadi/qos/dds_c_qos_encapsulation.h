/* Transport encapsulation policy of data writers and data readers: which encapsulation ids an
 * endpoint uses on which transports. Conventions of the policy family: see dds_c_qos_policy.h.
 *
 * An entry without transports applies to every transport. A writer's entries become the core's
 * encapsulation policy (one property per named transport); a reader's entries are added to those
 * of its own locators that belong to a named transport (same transport class and network part of
 * the address). */
#ifndef redevadi_dds_c_qos_encapsulation_h
#define redevadi_dds_c_qos_encapsulation_h

#include "redevadi/common/dds_c_locator.h"
#include "redevadi/qos/dds_c_qos_transport.h"

struct DAVELocator;
struct DAVELocatorQosPolicy;
struct DAVETransportEncapsulationQosPolicy;
struct VOXNetioConfigurator;
struct ZIZOWorker;

struct DDS_TransportEncapsulationSettings_t {
    struct DDS_StringSeq transports;
    struct DDS_EncapsulationIdSeq encapsulations;
};
typedef struct DDS_TransportEncapsulationSettings_t DDS_TransportEncapsulationSettings_t;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_TransportEncapsulationSettingsSeq, DDS_TransportEncapsulationSettings_t)
DDS_EXTERN_C_END

struct DDS_TransportEncapsulationQosPolicy {
    struct DDS_TransportEncapsulationSettingsSeq value;
};
typedef struct DDS_TransportEncapsulationQosPolicy DDS_TransportEncapsulationQosPolicy;

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_Boolean DDS_TransportEncapsulationSettings_t_initialize(
        struct DDS_TransportEncapsulationSettings_t *self);
DDSCDllExport DDS_Boolean DDS_TransportEncapsulationSettings_t_finalize(
        struct DDS_TransportEncapsulationSettings_t *self);
DDSCDllExport DDS_Boolean DDS_TransportEncapsulationSettings_t_copy(
        struct DDS_TransportEncapsulationSettings_t *self, const struct DDS_TransportEncapsulationSettings_t *from);
/* A difference of presence or of transports is reported as a change of an immutable policy. */
DDSCDllExport DDS_Boolean DDS_TransportEncapsulationSettings_is_equal(
        const struct DDS_TransportEncapsulationSettings_t *left, const struct DDS_TransportEncapsulationSettings_t *right);
/* Whether the locator's address shares the network part of `network_address`: the bits outside
 * the |address_bit_count| host bits (leading ones for a positive count, trailing ones for a
 * negative count; all bits for 0). */
DDSCDllExport DDS_Boolean DDS_TransportEncapsulationSettings_is_network_address_equal(
        const DDS_Octet *network_address, DDS_Long address_bit_count, const struct DAVELocator *locator);

DDSCDllExport void DDS_TransportEncapsulationQosPolicy_initialize(struct DDS_TransportEncapsulationQosPolicy *self);
DDSCDllExport void DDS_TransportEncapsulationQosPolicy_finalize(struct DDS_TransportEncapsulationQosPolicy *self);
DDSCDllExport struct DDS_TransportEncapsulationQosPolicy *DDS_TransportEncapsulationQosPolicy_copy(
        struct DDS_TransportEncapsulationQosPolicy *self, const struct DDS_TransportEncapsulationQosPolicy *from);
DDSCDllExport DDS_Boolean DDS_TransportEncapsulationQosPolicy_equals(
        const struct DDS_TransportEncapsulationQosPolicy *left, const struct DDS_TransportEncapsulationQosPolicy *right);
/* As equals; a length difference is reported as a change of an immutable policy. */
DDSCDllExport DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_equalI(
        const struct DDS_TransportEncapsulationQosPolicy *current,
        const struct DDS_TransportEncapsulationQosPolicy *next);
/* No NULL or empty alias. */
DDSCDllExport DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_consistentI(
        const struct DDS_TransportEncapsulationQosPolicy *self);
/* Element "encapsulation", the whole list once it differs from the base. */
DDSCDllExport void DDS_TransportEncapsulationQosPolicy_save(const struct DDS_TransportEncapsulationQosPolicy *self,
                                                            const struct DDS_TransportEncapsulationQosPolicy *base,
                                                            struct VOXXMLSaveContext *context);
/* Fills the core's encapsulation policy (length reset; the array grown through the core heap when
 * too small). DDS_RETCODE_BAD_PARAMETER for a NULL argument, DDS_RETCODE_ERROR when memory runs
 * out or an alias names no installed transport. `unused` is not read. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
        const struct DDS_TransportEncapsulationQosPolicy *self, struct DAVETransportEncapsulationQosPolicy *core,
        DDS_Long unused, struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker);
/* Adds the ids of each entry to the reader's matching unicast and multicast locators; an empty
 * unicast list is first filled with the default unicast locators at the user unicast port. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_locators(
        const struct DDS_TransportEncapsulationQosPolicy *self, struct DAVELocatorQosPolicy *unicast,
        DDS_Long max_unicast_locators, struct DAVELocatorQosPolicy *multicast, DDS_Long domain_id,
        DDS_Long participant_index, const struct DDS_RtpsWellKnownPorts_t *ports, const char *enabled_aliases,
        struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker);
/* Frees the core policy's array; maximum and length become 0. */
DDSCDllExport void DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(
        struct DAVETransportEncapsulationQosPolicy *core);

DDS_EXTERN_C_END

#endif
