/* Multi-channel policy of a data writer: its traffic split over channels, each with multicast
 * settings, a filter expression selecting its samples and a priority; one filter class, named by
 * the policy, evaluates every channel's expression. Conventions of the policy family: see
 * dds_c_qos_policy.h. */
#ifndef redevadi_dds_c_qos_multichannel_h
#define redevadi_dds_c_qos_multichannel_h

#include "redevadi/qos/dds_c_qos_transport_settings.h"

struct DAVELocatorFilterQosProperty;

struct DDS_ChannelSettings_t {
    struct DDS_TransportMulticastSettingsSeq multicast_settings;
    char *filter_expression; /* empty: nothing is compiled for the channel */
    DDS_Long priority;       /* 0 undefined, -1 automatic */
};
typedef struct DDS_ChannelSettings_t DDS_ChannelSettings_t;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_ChannelSettingsSeq, DDS_ChannelSettings_t)
DDS_SEQUENCE_EQUALS(DDS_ChannelSettingsSeq)
DDS_EXTERN_C_END

struct DDS_MultiChannelQosPolicy {
    struct DDS_ChannelSettingsSeq channels;
    char *filter_name; /* default: the builtin string-match filter name, not owned */
};
typedef struct DDS_MultiChannelQosPolicy DDS_MultiChannelQosPolicy;

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_Boolean DDS_ChannelSettings_t_initialize(struct DDS_ChannelSettings_t *self);
DDSCDllExport DDS_Boolean DDS_ChannelSettings_t_finalize(struct DDS_ChannelSettings_t *self);
DDSCDllExport DDS_Boolean DDS_ChannelSettings_t_copy(struct DDS_ChannelSettings_t *self,
                                                     const struct DDS_ChannelSettings_t *from);
DDSCDllExport DDS_Boolean DDS_ChannelSettings_t_equals(const struct DDS_ChannelSettings_t *left,
                                                       const struct DDS_ChannelSettings_t *right);
/* Element `name` with one "element" (multicast_settings, filter_expression, priority) per channel;
 * nothing when equal to the base (NULL: none). */
DDSCDllExport void DDS_ChannelSettingsSeq_save(const char *name, const struct DDS_ChannelSettingsSeq *self,
                                               const struct DDS_ChannelSettingsSeq *base,
                                               struct VOXXMLSaveContext *context);

DDSCDllExport void DDS_MultiChannelQosPolicy_get_default(struct DDS_MultiChannelQosPolicy *self);
DDSCDllExport void DDS_MultiChannelQosPolicy_initialize(struct DDS_MultiChannelQosPolicy *self);
DDSCDllExport void DDS_MultiChannelQosPolicy_finalize(struct DDS_MultiChannelQosPolicy *self);
DDSCDllExport struct DDS_MultiChannelQosPolicy *DDS_MultiChannelQosPolicy_copy(
        struct DDS_MultiChannelQosPolicy *self, const struct DDS_MultiChannelQosPolicy *from);
/* A NULL filter name matches any name. */
DDSCDllExport DDS_Boolean DDS_MultiChannelQosPolicy_equals(const struct DDS_MultiChannelQosPolicy *left,
                                                           const struct DDS_MultiChannelQosPolicy *right);
/* The checks against a participant's limits: at most channel_seq_max_length channels, a filter
 * name of at most 255 characters, every channel with an expression of at most
 * channel_filter_expression_max_length characters (a negative limit admits any) and at most
 * max_locator_list_size multicast settings. */
DDSCDllExport DDS_Boolean DDS_MultiChannelQosPolicy_is_consistent_with_limitsI(
        const struct DDS_MultiChannelQosPolicy *self, DDS_Long channel_seq_max_length,
        DDS_Long channel_filter_expression_max_length, DDS_Long max_locator_list_size);
/* Element "multi_channel". */
DDSCDllExport void DDS_MultiChannelQosPolicy_save(const struct DDS_MultiChannelQosPolicy *self,
                                                  const struct DDS_MultiChannelQosPolicy *base,
                                                  struct VOXXMLSaveContext *context);
/* Fills the core's locator-filter record with one element per channel, its multicast settings
 * resolved into locators; the record points at the policy's strings. */
DDSCDllExport DDS_ReturnCode_t DDS_MultiChannelQosPolicy_to_presentation_qos_property(
        const struct DDS_MultiChannelQosPolicy *self, struct DAVELocatorFilterQosProperty *dst,
        DDS_Long max_locator_list_size, DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker);
DDSCDllExport DDS_ReturnCode_t DDS_ChannelSettingsSeq_to_presentation_sequence(
        const struct DDS_MultiChannelQosPolicy *policy, struct DAVELocatorFilterQosProperty *dst,
        DDS_Long max_locator_list_size, DDS_Long domain_id, const struct DDS_RtpsWellKnownPorts_t *ports,
        const char *enabled_aliases, struct VOXNetioConfigurator *configurator, struct ZIZOWorker *worker);

DDS_EXTERN_C_END

#endif
