/* Discovery plug-ins: the participant's manager of the participant-discovery and
 * endpoint-discovery plug-ins an application registers, the listener tables through which the
 * engine's discovery events reach them, and the operations with which a plug-in asserts and
 * removes remote participants, writers and readers and manages the cookies it tags them with.
 *
 * A participant has one manager (DAVEParticipant_getDiscoveryPluginManager), made on first use
 * and deleted with the participant. Plug-ins are registered before the participant is enabled;
 * from then on the engine calls their listeners:
 *   - participant plug-ins: the local participant enabled (once the engine runs), changed (it
 *     announced itself with another name, user data or locators) and deleted, a remote
 *     participant enabled (discovered) and ignored;
 *   - endpoint plug-ins: the local participant enabled and deleted, a remote participant deleted
 *     or unregistered, and each local user writer and reader enabled, changed (announced again
 *     with other policies, user data or locators) and deleted.
 * A change is told once, with the record as now announced, after the announcement went out.
 * In every callback the core value (second argument) is the local DAVEParticipant. The data
 * records are borrowed for the call. Listeners run on the engine's threads (and on the thread
 * that creates or deletes a local endpoint) with no lock of this layer held: a plug-in may call
 * the assert and remove operations from inside them.
 *
 * Remote endpoints asserted here are matched with the local ones as if SEDP had announced them;
 * a participant whose SEDP is off still keeps its endpoint tables when an endpoint plug-in is
 * registered (DAVEParticipantSettings.endpointDiscoveryPlugins). Operations return TRUE on
 * success; on failure *reason (when given) holds a DAVE_RETCODE_* value. */
#ifndef daduvoriraz_dave_discovery_plugin_h
#define daduvoriraz_dave_discovery_plugin_h

#include "dave/discovery/dave_discovery_data.h"
#include "dave/common/dave_types.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_time.h"
#include "osapi/osapi_types.h"

struct DAVEParticipant;
struct ZIZOWorker;
struct DISCPluginManager;
struct DISCParticipantDiscoveryPlugin;
struct DISCEndpointDiscoveryPlugin;
/* An asserted cookie; valid until removed or its plug-in's participant is deleted. */
struct DISCCookieHandle;

/* A plug-in's tag for what it asserts: eight words compared whole (or by the plug-in's
 * compareCookies). */
struct DISCCookie_t {
    uint32_t value[8];
};

/* Who asserted or removed something, and when. */
struct DISCSourceInfo {
    struct DAVEGuid guid;
    struct VOXNtpTime timestamp;
};

typedef int32_t (*DISCPluginListener_CompareCookiesFunction)(void *listenerData, const struct DISCCookie_t *left,
                                                             const struct DISCCookie_t *right);

struct DISCParticipantDiscoveryListener {
    DISCPluginListener_CompareCookiesFunction compareCookies;
    int32_t (*getPluginInformation)(struct DISCParticipantDiscoveryPlugin *plugin, void *first, void *second,
                                    void *listenerData);
    void (*onAfterLocalParticipantEnabled)(struct DISCParticipantDiscoveryPlugin *plugin, void *coreValue,
                                           const struct DISCBuiltinTopicParticipantData *data, void *listenerData,
                                           struct ZIZOWorker *worker);
    void (*onAfterRemoteParticipantEnabled)(struct DISCParticipantDiscoveryPlugin *plugin, void *coreValue,
                                            const struct DISCBuiltinTopicParticipantData *data,
                                            const struct DISCSourceInfo *source, void *listenerData,
                                            struct ZIZOWorker *worker);
    void *reserved4;
    void (*onAfterLocalParticipantChanged)(struct DISCParticipantDiscoveryPlugin *plugin, void *coreValue,
                                           const struct DISCBuiltinTopicParticipantData *data, void *listenerData,
                                           const struct DISCSourceInfo *source, struct ZIZOWorker *worker);
    void *reserved6;
    void (*onBeforeRemoteParticipantIgnored)(struct DISCParticipantDiscoveryPlugin *plugin, void *coreValue,
                                             const struct DAVEGuid *guid, void *listenerData);
    void *reserved8;
    void (*onBeforeLocalParticipantDeleted)(struct DISCParticipantDiscoveryPlugin *plugin, void *coreValue,
                                            const struct DAVEGuid *guid, void *listenerData);
    void *reserved10;
    void *reserved11;
};

struct DISCEndpointDiscoveryListener {
    DISCPluginListener_CompareCookiesFunction compareCookies;
    int32_t (*getPluginInformation)(struct DISCEndpointDiscoveryPlugin *plugin, void *first, void *second,
                                    void *listenerData);
    void (*onAfterLocalParticipantEnabled)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                           const struct DISCBuiltinTopicParticipantData *data, void *listenerData,
                                           struct ZIZOWorker *worker);
    void (*onBeforeLocalParticipantDeleted)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                            const struct DAVEGuid *guid, void *listenerData);
    VOXBoolean (*onAfterRemoteParticipantEnabled)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                                  const struct DISCBuiltinTopicParticipantData *data,
                                                  const struct DISCSourceInfo *source, void *listenerData,
                                                  struct ZIZOWorker *worker);
    /* `first`, `second`: 1 and 0 for a participant that said goodbye. */
    void (*onBeforeRemoteParticipantUnregistered)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                                  const struct DAVEGuid *guid, uint32_t first, uint32_t second,
                                                  const struct DISCSourceInfo *source, void *listenerData);
    /* `expired`: 1 when its lease ran out, 0 when it was forgotten or removed. */
    void (*onBeforeRemoteParticipantDeleted)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                             const struct DAVEGuid *guid, uint32_t expired,
                                             const struct DISCSourceInfo *source, void *listenerData);
    void (*onAfterLocalWriterEnabled)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                      const struct DISCBuiltinTopicPublicationData *data,
                                      const struct DISCSourceInfo *source, void *listenerData,
                                      struct ZIZOWorker *worker);
    void (*onAfterLocalWriterChanged)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                      const struct DISCBuiltinTopicPublicationData *data,
                                      const struct DISCSourceInfo *source, void *listenerData,
                                      struct ZIZOWorker *worker);
    void (*onAfterLocalWriterDeleted)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                      const struct DAVEGuid *guid, const struct DISCSourceInfo *source,
                                      void *listenerData);
    void (*onAfterLocalReaderEnabled)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                      const struct DISCBuiltinTopicSubscriptionData *data,
                                      const struct DISCSourceInfo *source, void *listenerData,
                                      struct ZIZOWorker *worker);
    void (*onAfterLocalReaderChanged)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                      const struct DISCBuiltinTopicSubscriptionData *data,
                                      const struct DISCSourceInfo *source, void *listenerData,
                                      struct ZIZOWorker *worker);
    void (*onAfterLocalReaderDeleted)(struct DISCEndpointDiscoveryPlugin *plugin, void *coreValue,
                                      const struct DAVEGuid *guid, const struct DISCSourceInfo *source,
                                      void *listenerData);
};

VOX_EXTERN_C_BEGIN

/* The participant's manager, made on first call; NULL when it cannot be made. */
VOXDllExport struct DISCPluginManager *DAVEParticipant_getDiscoveryPluginManager(struct DAVEParticipant *self);

/* Registers a plug-in with its listener table (copied) and listener data (kept as given: it must
 * stay valid while the participant lives). NULL on a NULL argument, an enabled participant or
 * memory shortage. */
VOXDllExport struct DISCParticipantDiscoveryPlugin *DISCPluginManager_registerParticipantDiscoveryPlugin(
        struct DISCPluginManager *self, const struct DISCParticipantDiscoveryListener *listener, void *listenerData,
        struct ZIZOWorker *worker);
VOXDllExport struct DISCEndpointDiscoveryPlugin *DISCPluginManager_registerEndpointDiscoveryPlugin(
        struct DISCPluginManager *self, const struct DISCEndpointDiscoveryListener *listener, void *listenerData,
        struct ZIZOWorker *worker);
/* Unregisters the plug-ins whose listener data `match` accepts (their listener data deleters run);
 * only while the participant's engine does not run. The number unregistered, or -1 (running). */
VOXDllExport int32_t DISCPluginManager_unregisterPlugins(struct DISCPluginManager *self,
                                                         VOXBoolean (*match)(void *listenerData, void *param),
                                                         void *param);
VOXDllExport int32_t DISCPluginManager_getNumberOfEndpointPlugins(const struct DISCPluginManager *self);
VOXDllExport int32_t DISCPluginManager_getNumberOfParticipantPlugins(const struct DISCPluginManager *self);

VOXDllExport void DISCParticipantDiscoveryPlugin_setUserData(struct DISCParticipantDiscoveryPlugin *self, void *data);
VOXDllExport void *DISCParticipantDiscoveryPlugin_getUserData(const struct DISCParticipantDiscoveryPlugin *self);
VOXDllExport void DISCEndpointDiscoveryPlugin_setUserData(struct DISCEndpointDiscoveryPlugin *self, void *data);
VOXDllExport void *DISCEndpointDiscoveryPlugin_getUserData(const struct DISCEndpointDiscoveryPlugin *self);

/* Hands the listener data to the plug-in record: `deleter` is called with it when the manager is
 * deleted (with the participant), after the last listener call. */
VOXDllExport void DISCParticipantDiscoveryPlugin_setListenerDataDeleter(struct DISCParticipantDiscoveryPlugin *self,
                                                                        void (*deleter)(void *listenerData));
VOXDllExport void DISCEndpointDiscoveryPlugin_setListenerDataDeleter(struct DISCEndpointDiscoveryPlugin *self,
                                                                     void (*deleter)(void *listenerData));

/* Cookies: assert gives the handle of the cookie with that value (the same handle for an equal
 * value); remove forgets it (what was asserted with it stays, untagged). */
VOXDllExport VOXBoolean DISCParticipantDiscoveryPlugin_assertCookie(struct DISCParticipantDiscoveryPlugin *self,
                                                                    int32_t *reason, struct DISCCookieHandle **handle,
                                                                    const struct DISCCookie_t *value,
                                                                    struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCParticipantDiscoveryPlugin_removeCookie(struct DISCParticipantDiscoveryPlugin *self,
                                                                    int32_t *reason, struct DISCCookieHandle *handle,
                                                                    struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCParticipantDiscoveryPlugin_removeCookieByValue(
        struct DISCParticipantDiscoveryPlugin *self, int32_t *reason, const struct DISCCookie_t *value,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_assertCookie(struct DISCEndpointDiscoveryPlugin *self,
                                                                 int32_t *reason, struct DISCCookieHandle **handle,
                                                                 const struct DISCCookie_t *value,
                                                                 struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_removeCookie(struct DISCEndpointDiscoveryPlugin *self,
                                                                 int32_t *reason, struct DISCCookieHandle *handle,
                                                                 struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_removeCookieByValue(struct DISCEndpointDiscoveryPlugin *self,
                                                                        int32_t *reason,
                                                                        const struct DISCCookie_t *value,
                                                                        struct ZIZOWorker *worker);

/* Remote participants. `flags` is not used. Fails with DAVE_RETCODE_NOT_ENABLED before the
 * participant is enabled, DAVE_RETCODE_PRECONDITION_NOT_MET when the engine refuses the
 * participant (its own GUID, another domain, ignored, table full), DAVE_RETCODE_NOT_FOUND when a
 * removed one is not known. */
VOXDllExport VOXBoolean DISCParticipantDiscoveryPlugin_assertRemoteParticipantFull(
        int32_t flags, struct DISCParticipantDiscoveryPlugin *self, int32_t *reason,
        const struct DISCBuiltinTopicParticipantData *data, const struct DISCSourceInfo *source,
        struct DISCCookieHandle *cookie, int32_t unused, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCParticipantDiscoveryPlugin_removeRemoteParticipant(
        struct DISCParticipantDiscoveryPlugin *self, int32_t *reason, const struct DAVEGuid *guid,
        const struct DISCSourceInfo *source, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(
        struct DISCParticipantDiscoveryPlugin *self, int32_t *reason, const struct DAVEGuid *guid,
        const struct DISCSourceInfo *source, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(
        struct DISCParticipantDiscoveryPlugin *self, int32_t *reason, struct DISCCookieHandle *cookie,
        const struct DISCSourceInfo *source, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCParticipantDiscoveryPlugin_unregisterRemoteParticipantsByCookie(
        struct DISCParticipantDiscoveryPlugin *self, int32_t *reason, struct DISCCookieHandle *cookie,
        const struct DISCSourceInfo *source, struct ZIZOWorker *worker);

/* Remote writers and readers: as the participant's, the endpoint matched with the local ones
 * as SEDP's would be. Remove forgets it as a withdrawal, unregister as its unregistration. */
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_assertRemoteWriter(
        struct DISCEndpointDiscoveryPlugin *self, int32_t *reason, const struct DISCBuiltinTopicPublicationData *data,
        const struct DISCSourceInfo *source, struct DISCCookieHandle *cookie, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_assertRemoteReader(
        struct DISCEndpointDiscoveryPlugin *self, int32_t *reason, const struct DISCBuiltinTopicSubscriptionData *data,
        const struct DISCSourceInfo *source, struct DISCCookieHandle *cookie, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_removeRemoteWriter(struct DISCEndpointDiscoveryPlugin *self,
                                                                       int32_t *reason, const struct DAVEGuid *guid,
                                                                       const struct DISCSourceInfo *source,
                                                                       struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(struct DISCEndpointDiscoveryPlugin *self,
                                                                           int32_t *reason, const struct DAVEGuid *guid,
                                                                           const struct DISCSourceInfo *source,
                                                                           struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_removeRemoteReader(struct DISCEndpointDiscoveryPlugin *self,
                                                                       int32_t *reason, const struct DAVEGuid *guid,
                                                                       const struct DISCSourceInfo *source,
                                                                       struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_unregisterRemoteReader(struct DISCEndpointDiscoveryPlugin *self,
                                                                           int32_t *reason, const struct DAVEGuid *guid,
                                                                           const struct DISCSourceInfo *source,
                                                                           struct ZIZOWorker *worker);
/* Every remote writer (reader) this plug-in asserted with the cookie. */
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_removeRemoteWritersByCookie(
        struct DISCEndpointDiscoveryPlugin *self, int32_t *reason, struct DISCCookieHandle *cookie,
        const struct DISCSourceInfo *source, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_removeRemoteReadersByCookie(
        struct DISCEndpointDiscoveryPlugin *self, int32_t *reason, struct DISCCookieHandle *cookie,
        const struct DISCSourceInfo *source, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_unregisterRemoteWritersByCookie(
        struct DISCEndpointDiscoveryPlugin *self, int32_t *reason, struct DISCCookieHandle *cookie,
        const struct DISCSourceInfo *source, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DISCEndpointDiscoveryPlugin_unregisterRemoteReadersByCookie(
        struct DISCEndpointDiscoveryPlugin *self, int32_t *reason, struct DISCCookieHandle *cookie,
        const struct DISCSourceInfo *source, struct ZIZOWorker *worker);

/* The core records the assert operations take, set up and released with their buffers. */
VOXDllExport VOXBoolean DISCBuiltinTopicParticipantDataPluginSupport_initializeDataEx(
        struct DISCBuiltinTopicParticipantData *self, VOXBoolean allocate);
VOXDllExport void DISCBuiltinTopicParticipantDataPluginSupport_finalizeDataEx(
        struct DISCBuiltinTopicParticipantData *self, VOXBoolean release);
VOXDllExport VOXBoolean DISCBuiltinTopicPublicationDataPluginSupport_initializeData_ex(
        struct DISCBuiltinTopicPublicationData *self, VOXBoolean allocate);
VOXDllExport void DISCBuiltinTopicPublicationDataPluginSupport_finalizeData_ex(
        struct DISCBuiltinTopicPublicationData *self, VOXBoolean release);
VOXDllExport VOXBoolean DISCBuiltinTopicSubscriptionDataPluginSupport_initializeData_ex(
        struct DISCBuiltinTopicSubscriptionData *self, VOXBoolean allocate);
VOXDllExport void DISCBuiltinTopicSubscriptionDataPluginSupport_finalizeData_ex(
        struct DISCBuiltinTopicSubscriptionData *self, VOXBoolean release);

VOX_EXTERN_C_END

#endif
