/* Unicast and multicast receive settings of an entity: the transport unicast and transport
 * multicast policies, their settings records and sequences, and their resolution into the core's
 * locator lists. Conventions of the policy family: see dds_c_qos_policy.h.
 *
 * A port of 0 stands for the port of the RTPS port formula (dds_c_qos_transport.h). An empty
 * transports list restricts nothing beyond the entity's enabled transports. */
#ifndef redevadi_dds_c_qos_transport_settings_h
#define redevadi_dds_c_qos_transport_settings_h

#include "redevadi/qos/dds_c_qos_transport.h"

struct DAVELocatorQosPolicy;
struct VOXNetioConfigurator;
struct ZIZOWorker;

struct DDS_TransportUnicastSettings_t {
    struct DDS_StringSeq transports;
    DDS_Long receive_port;
};
typedef struct DDS_TransportUnicastSettings_t DDS_TransportUnicastSettings_t;

struct DDS_TransportMulticastSettings_t {
    struct DDS_StringSeq transports;
    char *receive_address;
    DDS_Long receive_port;
};
typedef struct DDS_TransportMulticastSettings_t DDS_TransportMulticastSettings_t;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_TransportUnicastSettingsSeq, DDS_TransportUnicastSettings_t)
DDS_SEQUENCE(DDS_TransportMulticastSettingsSeq, DDS_TransportMulticastSettings_t)
DDS_EXTERN_C_END

/* Unicast receive ports, per group of transports. Empty: the default unicast locators of the
 * entity's enabled transports. */
struct DDS_TransportUnicastQosPolicy {
    struct DDS_TransportUnicastSettingsSeq value;
};
typedef struct DDS_TransportUnicastQosPolicy DDS_TransportUnicastQosPolicy;

typedef enum DDS_TransportMulticastQosPolicyKind {
    DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS = 0,
    DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS = 1
} DDS_TransportMulticastQosPolicyKind;

/* Multicast addresses a data reader receives on. */
struct DDS_TransportMulticastQosPolicy {
    struct DDS_TransportMulticastSettingsSeq value;
    DDS_TransportMulticastQosPolicyKind kind;
};
typedef struct DDS_TransportMulticastQosPolicy DDS_TransportMulticastQosPolicy;

DDS_EXTERN_C_BEGIN

/* ---- Unicast settings ------------------------------------------------------------------------ */

DDSCDllExport DDS_Boolean DDS_TransportUnicastSettings_t_initialize(struct DDS_TransportUnicastSettings_t *self);
DDSCDllExport DDS_Boolean DDS_TransportUnicastSettings_t_finalize(struct DDS_TransportUnicastSettings_t *self);
DDSCDllExport DDS_Boolean DDS_TransportUnicastSettings_t_copy(struct DDS_TransportUnicastSettings_t *self,
                                                              const struct DDS_TransportUnicastSettings_t *from);
/* With log, a difference is reported as a change of an immutable policy. */
DDSCDllExport DDS_Boolean DDS_TransportUnicastSettings_is_equalI(const struct DDS_TransportUnicastSettings_t *left,
                                                                 const struct DDS_TransportUnicastSettings_t *right,
                                                                 DDS_Boolean log);
DDSCDllExport DDS_Boolean DDS_TransportUnicastSettings_t_equals(const struct DDS_TransportUnicastSettings_t *left,
                                                                const struct DDS_TransportUnicastSettings_t *right);
/* "transports" and "receive_port", each unless equal to the base's (NULL base: both). */
DDSCDllExport void DDS_TransportUnicastSettings_t_save(const struct DDS_TransportUnicastSettings_t *self,
                                                       const struct DDS_TransportUnicastSettings_t *base,
                                                       struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_TransportUnicastQosPolicy_initialize(struct DDS_TransportUnicastQosPolicy *self);
DDSCDllExport void DDS_TransportUnicastQosPolicy_finalize(struct DDS_TransportUnicastQosPolicy *self);
DDSCDllExport struct DDS_TransportUnicastQosPolicy *DDS_TransportUnicastQosPolicy_copy(
        struct DDS_TransportUnicastQosPolicy *self, const struct DDS_TransportUnicastQosPolicy *from);
/* No NULL or empty alias, no negative port. */
DDSCDllExport DDS_Boolean DDS_TransportUnicastQosPolicy_is_consistentI(
        const struct DDS_TransportUnicastQosPolicy *self);
DDSCDllExport DDS_Boolean DDS_TransportUnicastQosPolicy_is_equalI(const struct DDS_TransportUnicastQosPolicy *left,
                                                                  const struct DDS_TransportUnicastQosPolicy *right,
                                                                  DDS_Boolean log);
DDSCDllExport DDS_Boolean DDS_TransportUnicastQosPolicy_equals(const struct DDS_TransportUnicastQosPolicy *left,
                                                               const struct DDS_TransportUnicastQosPolicy *right);
/* Element `name` ("default_unicast" for participants, "unicast" for endpoints) holding the whole
 * "value" sequence once it differs from the base. */
DDSCDllExport void DDS_TransportUnicastQosPolicy_save(const char *name,
                                                      const struct DDS_TransportUnicastQosPolicy *self,
                                                      const struct DDS_TransportUnicastQosPolicy *base,
                                                      struct VOXXMLSaveContext *context);
/* Resolves the policy into unicast locators (count reset first). At most `capacity` locators, and
 * never more than the list holds (DAVE_LOCATOR_LIST_MAX); more only warn. An empty policy takes
 * the default unicast locators of the enabled transports at the formula's port (builtin offset
 * when `builtin` is set, else the user offset); each entry otherwise at its receive port or, for
 * 0, the user unicast port. DDS_RETCODE_ERROR for a negative participant index, a failed
 * resolution, or an entry whose transports yield no locator. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportUnicastQosPolicy_to_default_locators(
        const struct DDS_TransportUnicastQosPolicy *self, struct DAVELocatorQosPolicy *locators, DDS_Long capacity,
        DDS_Long domain_id, DDS_Long participant_index, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, DDS_Boolean builtin,
        struct ZIZOWorker *worker);

/* ---- Multicast settings ---------------------------------------------------------------------- */

DDSCDllExport DDS_Boolean DDS_TransportMulticastSettings_t_initialize(struct DDS_TransportMulticastSettings_t *self);
DDSCDllExport DDS_Boolean DDS_TransportMulticastSettings_t_finalize(struct DDS_TransportMulticastSettings_t *self);
DDSCDllExport DDS_Boolean DDS_TransportMulticastSettings_t_copy(struct DDS_TransportMulticastSettings_t *self,
                                                                const struct DDS_TransportMulticastSettings_t *from);
DDSCDllExport DDS_Boolean DDS_TransportMulticastSettings_is_equal(const struct DDS_TransportMulticastSettings_t *left,
                                                                  const struct DDS_TransportMulticastSettings_t *right,
                                                                  DDS_Boolean log);
DDSCDllExport DDS_Boolean DDS_TransportMulticastSettings_equals(const struct DDS_TransportMulticastSettings_t *left,
                                                                const struct DDS_TransportMulticastSettings_t *right);

/* A length difference is logged under `function` when log is set; the elements without logging. */
DDSCDllExport DDS_Boolean DDS_TransportMulticastSettingsSeq_is_equalI(
        const struct DDS_TransportMulticastSettingsSeq *left, const struct DDS_TransportMulticastSettingsSeq *right,
        const char *function, DDS_Boolean log);
/* Element `name` with one "element" (transports, receive_address, receive_port) per entry;
 * nothing when equal to the base (NULL: none). */
DDSCDllExport void DDS_TransportMulticastSettingsSeq_save(const char *name,
                                                          const struct DDS_TransportMulticastSettingsSeq *self,
                                                          const struct DDS_TransportMulticastSettingsSeq *base,
                                                          struct VOXXMLSaveContext *context);
/* Resolves each entry's address into multicast locators (count reset first) at its receive port
 * or, for 0, the user multicast port. At most `capacity` locators (never more than
 * DAVE_LOCATOR_LIST_MAX); more only warn and end the resolution. An entry whose transports yield
 * no locator only warns. `caller_flag` is handed to the core's resolution options; `function`
 * names the caller in messages. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportMulticastSettingsSeq_to_locators(
        const struct DDS_TransportMulticastSettingsSeq *self, struct DAVELocatorQosPolicy *locators,
        DDS_Long capacity, DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, DDS_Boolean caller_flag,
        struct ZIZOWorker *worker, const char *function);

DDSCDllExport void DDS_TransportMulticastQosPolicy_initialize(struct DDS_TransportMulticastQosPolicy *self);
DDSCDllExport void DDS_TransportMulticastQosPolicy_finalize(struct DDS_TransportMulticastQosPolicy *self);
DDSCDllExport struct DDS_TransportMulticastQosPolicy *DDS_TransportMulticastQosPolicy_copy(
        struct DDS_TransportMulticastQosPolicy *self, const struct DDS_TransportMulticastQosPolicy *from);
/* No elements with the unicast-only kind, no NULL or empty alias, no negative port. A NULL
 * receive address is replaced by an empty one. */
DDSCDllExport DDS_Boolean DDS_TransportMulticastQosPolicy_is_consistentI(struct DDS_TransportMulticastQosPolicy *self);
/* A length difference of the value sequences is always logged. */
DDSCDllExport DDS_Boolean DDS_TransportMulticastQosPolicy_is_equalI(const struct DDS_TransportMulticastQosPolicy *left,
                                                                    const struct DDS_TransportMulticastQosPolicy *right);
DDSCDllExport DDS_Boolean DDS_TransportMulticastQosPolicy_equals(const struct DDS_TransportMulticastQosPolicy *left,
                                                                 const struct DDS_TransportMulticastQosPolicy *right);
/* Element `name` ("multicast") with "value" and "kind", each unless equal to the base's. */
DDSCDllExport void DDS_TransportMulticastQosPolicy_save(const char *name,
                                                        const struct DDS_TransportMulticastQosPolicy *self,
                                                        const struct DDS_TransportMulticastQosPolicy *base,
                                                        struct VOXXMLSaveContext *context);
/* Unicast-only: the locator count becomes -1 and the core is not asked. Otherwise the settings'
 * resolution above. */
DDSCDllExport DDS_ReturnCode_t DDS_TransportMulticastQosPolicy_to_locators(
        const struct DDS_TransportMulticastQosPolicy *self, struct DAVELocatorQosPolicy *locators,
        DDS_Long capacity, DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#endif
