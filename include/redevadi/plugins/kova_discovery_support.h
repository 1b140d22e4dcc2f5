/* Discovery plug-ins written by an application: a participant-discovery plug-in and an
 * endpoint-discovery plug-in, registered with a participant before it is enabled (directly, or by
 * the participant from "dds.discovery.participant.load_plugins" and
 * "dds.discovery.endpoint.load_plugins": for each name N, N.library and N.create_function, or
 * N.create_function_ptr, give a create function called with N's properties without the prefix).
 *
 * The participant tells a plug-in of its own and the remote participants and, for endpoint
 * plug-ins, of its local writers and readers through the plug-in's function slots, on its own
 * threads; the plug-in asserts remote participants, writers and readers with the support
 * operations, from any thread (its slots included). A remote writer or reader asserted is matched
 * with the local readers and writers as one announced by the builtin endpoint discovery would be,
 * so a participant whose builtin endpoint discovery (SEDP) is off communicates through what its
 * endpoint plug-in asserts.
 *
 * The data and keys handed to the slots are borrowed for the call. A plug-in is deleted by the
 * participant (its delete_plugin slot) when the participant that loaded it goes away. */
#ifndef redevadi_kova_discovery_support_h
#define redevadi_kova_discovery_support_h

#include "redevadi/builtin/dds_c_builtin_topic_data.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_domain_fwd.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/qos/dds_c_property.h"

struct DISCPluginManager;
struct DISCParticipantDiscoveryPlugin;
struct DISCEndpointDiscoveryPlugin;
struct DISCCookieHandle;
struct DISCParticipantDiscoveryListener;
struct DISCEndpointDiscoveryListener;

typedef struct DISCParticipantDiscoveryPlugin *KOVA_Discovery_ParticipantPluginHandle;
typedef struct DISCEndpointDiscoveryPlugin *KOVA_Discovery_EndpointPluginHandle;
/* A cookie asserted with the core: filled by assert, handed back to remove and the by-cookie
 * operations. */
typedef struct DISCCookieHandle *KOVA_Discovery_CookieHandle;

/* The opaque value a plug-in tags what it asserts with: eight words, copied whole. */
struct KOVA_Discovery_Cookie_t {
    DDS_UnsignedLong value[8];
};
typedef struct KOVA_Discovery_Cookie_t KOVA_Discovery_Cookie_t;

/* Who asserts or removes, and when. */
struct KOVA_Discovery_SourceInfo {
    struct DDS_BuiltinTopicKey_t key;
    struct DDS_Time_t timestamp;
};
typedef struct KOVA_Discovery_SourceInfo KOVA_Discovery_SourceInfo;

struct KOVA_Discovery_ParticipantPlugin;
struct KOVA_Discovery_EndpointPlugin;

/* A participant-discovery plug-in: a record that begins with these slots (an empty slot is
 * NULL). The core value is the participant's own core record, passed on unchanged. */
struct KOVA_Discovery_ParticipantPlugin {
    DDS_Long (*compare_cookies)(const KOVA_Discovery_Cookie_t *left, const KOVA_Discovery_Cookie_t *right,
                                struct KOVA_Discovery_ParticipantPlugin *plugin);
    void (*on_plugin_registered)(struct KOVA_Discovery_ParticipantPlugin *plugin,
                                 KOVA_Discovery_ParticipantPluginHandle handle);
    DDS_Long (*get_plugin_information)(struct KOVA_Discovery_ParticipantPlugin *plugin, void *first, void *second);
    void (*on_after_local_participant_enabled)(struct KOVA_Discovery_ParticipantPlugin *plugin, void *core_value,
                                               const struct DDS_ParticipantBuiltinTopicData *data);
    void (*on_after_local_participant_changed)(struct KOVA_Discovery_ParticipantPlugin *plugin, void *core_value,
                                               const struct DDS_ParticipantBuiltinTopicData *data);
    void (*on_before_local_participant_deleted)(struct KOVA_Discovery_ParticipantPlugin *plugin, void *core_value,
                                                const struct DDS_BuiltinTopicKey_t *key);
    void (*on_after_remote_participant_enabled)(struct KOVA_Discovery_ParticipantPlugin *plugin, void *core_value,
                                                const struct DDS_ParticipantBuiltinTopicData *data);
    void (*on_before_remote_participant_ignored)(struct KOVA_Discovery_ParticipantPlugin *plugin, void *core_value,
                                                 const struct DDS_BuiltinTopicKey_t *key);
    void (*delete_plugin)(struct KOVA_Discovery_ParticipantPlugin *plugin);
};
typedef struct KOVA_Discovery_ParticipantPlugin KOVA_Discovery_ParticipantPlugin;

/* An endpoint-discovery plug-in: a record that begins with these slots. */
struct KOVA_Discovery_EndpointPlugin {
    DDS_Long (*compare_cookies)(const KOVA_Discovery_Cookie_t *left, const KOVA_Discovery_Cookie_t *right,
                                struct KOVA_Discovery_EndpointPlugin *plugin);
    void (*on_plugin_registered)(struct KOVA_Discovery_EndpointPlugin *plugin,
                                 KOVA_Discovery_EndpointPluginHandle handle);
    void (*on_after_remote_participant_enabled)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                                const struct DDS_ParticipantBuiltinTopicData *data);
    void (*on_before_remote_participant_unregistered)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                                      const struct DDS_BuiltinTopicKey_t *key, DDS_UnsignedLong first,
                                                      DDS_UnsignedLong second);
    void (*on_before_remote_participant_deleted)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                                 const struct DDS_BuiltinTopicKey_t *key, DDS_UnsignedLong expired);
    DDS_Long (*get_plugin_information)(struct KOVA_Discovery_EndpointPlugin *plugin, void *first, void *second);
    void (*on_after_local_participant_enabled)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                               const struct DDS_ParticipantBuiltinTopicData *data);
    void (*on_before_local_participant_deleted)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                                const struct DDS_BuiltinTopicKey_t *key);
    void (*on_after_local_writer_enabled)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                          const struct DDS_PublicationBuiltinTopicData *data);
    void (*on_after_local_writer_changed)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                          const struct DDS_PublicationBuiltinTopicData *data);
    void (*on_after_local_writer_deleted)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                          const struct DDS_BuiltinTopicKey_t *key);
    void (*on_after_local_reader_enabled)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                          const struct DDS_SubscriptionBuiltinTopicData *data);
    void (*on_after_local_reader_changed)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                          const struct DDS_SubscriptionBuiltinTopicData *data);
    void (*on_after_local_reader_deleted)(struct KOVA_Discovery_EndpointPlugin *plugin, void *core_value,
                                          const struct DDS_BuiltinTopicKey_t *key);
    void (*delete_plugin)(struct KOVA_Discovery_EndpointPlugin *plugin);
};
typedef struct KOVA_Discovery_EndpointPlugin KOVA_Discovery_EndpointPlugin;

/* The create function a plug-in library exports (named by the plug-in's create_function). */
typedef KOVA_Discovery_ParticipantPlugin *(*KOVA_Discovery_ParticipantPluginCreateFunction)(
        const struct DDS_PropertyQosPolicy *properties);
typedef KOVA_Discovery_EndpointPlugin *(*KOVA_Discovery_EndpointPluginCreateFunction)(
        const struct DDS_PropertyQosPolicy *properties);

DDS_EXTERN_C_BEGIN

/* The core listener tables whose callbacks forward to the plug-ins' slots. */
extern DDSCDllVariable const struct DISCParticipantDiscoveryListener DDS_Discovery_ParticipantDiscovery_LISTENER;
extern DDSCDllVariable const struct DISCEndpointDiscoveryListener DDS_Discovery_EndpointDiscovery_LISTENER;

/* Registers a plug-in with a participant that is not enabled yet (BAD_PARAMETER for NULL, ERROR
 * when the participant refuses it); its on_plugin_registered slot receives the handle. */
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_Support_register_participant_plugin(
        DDS_DomainParticipant *disabled_participant, KOVA_Discovery_ParticipantPlugin *discovery_plugin);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_Support_register_endpoint_plugin(
        DDS_DomainParticipant *disabled_participant, KOVA_Discovery_EndpointPlugin *discovery_plugin);
/* The number of endpoint plug-ins registered, or -1. */
DDSCDllExport DDS_Long KOVA_Discovery_Support_get_num_registered_endpoint_plugins(DDS_DomainParticipant *participant);

DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_assert_cookie(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, KOVA_Discovery_CookieHandle *cookie_handle,
        const KOVA_Discovery_Cookie_t *cookie_value);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_remove_cookie(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_remove_cookie_by_value(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, const KOVA_Discovery_Cookie_t *cookie_value);
/* UNSUPPORTED when the participant refuses the data (its own, another domain, ignored). */
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_assert_remote_participant(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle,
        const struct DDS_ParticipantBuiltinTopicData *remote_participant_data, const KOVA_Discovery_SourceInfo *source,
        KOVA_Discovery_CookieHandle cookie_handle);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_remove_remote_participant(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, const struct DDS_BuiltinTopicKey_t *discovered_by,
        const struct DDS_BuiltinTopicKey_t *remote_participant_key, const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_unregister_remote_participant(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, const struct DDS_BuiltinTopicKey_t *remote_participant_key,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_remove_remote_participants_by_cookie(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_ParticipantPluginSupport_unregister_remote_participants_by_cookie(
        KOVA_Discovery_ParticipantPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source);

DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_assert_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle *cookie_handle,
        const KOVA_Discovery_Cookie_t *cookie_value);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_cookie_by_value(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const KOVA_Discovery_Cookie_t *cookie_value);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_assert_remote_datawriter(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const struct DDS_PublicationBuiltinTopicData *remote_datawriter,
        const KOVA_Discovery_SourceInfo *source, KOVA_Discovery_CookieHandle cookie_handle);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_remote_datawriter(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const struct DDS_BuiltinTopicKey_t *remote_datawriter_key,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_unregister_remote_datawriter(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const struct DDS_BuiltinTopicKey_t *remote_datawriter_key,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_assert_remote_datareader(
        KOVA_Discovery_EndpointPluginHandle plugin_handle,
        const struct DDS_SubscriptionBuiltinTopicData *remote_datareader_data, const KOVA_Discovery_SourceInfo *source,
        KOVA_Discovery_CookieHandle cookie_handle);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_remote_datareader(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const struct DDS_BuiltinTopicKey_t *remote_datareader_key,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_unregister_remote_datareader(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, const struct DDS_BuiltinTopicKey_t *remote_datareader_key,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_remote_datawriters_by_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_remove_remote_datareaders_by_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_unregister_remote_datawriters_by_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source);
DDSCDllExport DDS_ReturnCode_t KOVA_Discovery_EndpointPluginSupport_unregister_remote_datareaders_by_cookie(
        KOVA_Discovery_EndpointPluginHandle plugin_handle, KOVA_Discovery_CookieHandle cookie_handle,
        const KOVA_Discovery_SourceInfo *source);

/* The participant's discovery plug-in manager (made on first use). */
DDSCDllExport struct DISCPluginManager *DDS_DomainParticipant_get_discovery_plugin_managerI(
        DDS_DomainParticipant *self);

DDS_EXTERN_C_END

#endif
