/* The participant of the presentation layer (DAVEParticipant): the core's hold on one engine
 * participant (vox::rtps::Participant) and the registry of what the library builds on it.
 *
 * Life: DAVEParticipant_new makes a disabled participant: its identity, its user-object area (the
 * library's participant record lives at its start, zero-filled, sized and aligned by the
 * property's participantUserObjectSize/Alignment) and its tables; nothing is sent and no socket is
 * open. DAVEParticipant_enable creates the engine participant (transports, receive and event
 * threads, participant and endpoint discovery) and reports its locators. Teardown runs
 * DAVEParticipant_preShutdownWakeup (no listener call starts any more), DAVEParticipant_shutdown
 * (the engine participant says goodbye to its peers and stops every thread) and
 * DAVEParticipant_delete (refused while topics or groups remain); each of them accepts a
 * participant at any stage of its life, also one that was never enabled.
 *
 * Results follow the core's conventions (dave_retcode.h): an operation that can fail for several
 * reasons returns a boolean and writes the reason to a DAVEReturnCode_t that the caller presets
 * (usually to DAVE_RETCODE_OK, sometimes to DAVE_RETCODE_ERROR); the reason is written only on
 * failure. Getters of fixed attributes take no worker; every other operation takes the calling
 * thread's worker last.
 *
 * Threads: application threads call everything here. The engine's receive and event threads call
 * the discovery listener (DAVEParticipant_setDiscoveryListener) with no engine lock and no
 * exclusive area held, with a worker of their own (made on first use); no listener call starts
 * after DAVEParticipant_preShutdownWakeup, and DAVEParticipant_shutdown waits for the calls in
 * progress, so its caller must not hold an area that such a listener enters. */
#ifndef daduvoriraz_dave_participant_h
#define daduvoriraz_dave_participant_h

#include "osapi/osapi_types.h"
#include "dave/common/dave_retcode.h"
#include "dave/common/dave_types.h"
#include "dave/transport/dave_netio_configurator.h"
#include "dave/qos/dave_qos_participant.h"
#include "dave/qos/dave_qos_participant_limits.h"
#include "dave/type/dave_type_plugin.h"

struct ZIZOWorker;
struct ZIZOWorkerFactory;
struct ZIZOExclusiveArea;
struct VOXClock;
struct VOXOsapiThreadFactory;
struct VOXNetioConfigurator;
struct VOXEventActiveDatabase;
struct DAVETypePlugin;
struct DAVEParticipant;
struct VOXNetioCapManager;
struct DAVEPsService;
struct DAVEBuiltinTransportSettings;

/* The 5-character short id of a participant used in the names of its threads, terminator
 * included. */
#define DAVE_THREAD_PARTICIPANT_ID_CAPACITY 6

/* Builtin transports an engine participant may open (DAVEParticipantSettings::builtinTransports). */
#define DAVE_BUILTIN_TRANSPORT_UDPv4 0x1u
#define DAVE_BUILTIN_TRANSPORT_SHMEM 0x2u
#define DAVE_BUILTIN_TRANSPORT_INTRA 0x4u
#define DAVE_BUILTIN_TRANSPORT_UDPv6 0x8u

/* Most initial peers and multicast receive addresses a participant takes at creation. */
#define DAVE_PARTICIPANT_PEER_MAX 64
#define DAVE_PARTICIPANT_MULTICAST_RECEIVE_ADDRESS_MAX 4

/* Entity id of every participant (the fourth GUID word). */
#define DAVE_PARTICIPANT_ENTITY_ID 0x000001C1u

/* The GUID prefix: host, application and instance words (host order). */
struct DAVEGuidPrefix {
    uint32_t hostId;
    uint32_t appId;
    uint32_t instanceId;
};

/* What a participant needs at creation besides its tables and lengths (DAVEParticipantProperty):
 * its domain, its wire settings and its discovery. Texts and arrays are copied by
 * DAVEParticipant_new. Start from DAVEParticipantSettings_initialize. */
struct DAVEParticipantSettings {
    int32_t domainId;
    /* -1: the first free index from 0 up when enabled. */
    int32_t participantIndex;
    /* Short id used in the names of the participant's threads ("" allowed). */
    char threadParticipantId[DAVE_THREAD_PARTICIPANT_ID_CAPACITY];
    /* Non-zero: DAVEParticipant_enable reports that the contained entities are to be enabled. */
    int32_t autoenableCreatedEntities;
    /* Facade: GUID and receive-thread settings. */
    struct DAVEParticipantFacadeProperty facade;
    /* Port formula: base, domain gain, participant gain, builtin multicast offset, builtin unicast
     * offset, user multicast offset, user unicast offset. */
    int32_t wellKnownPorts[7];
    /* DAVE_BUILTIN_TRANSPORT_* bits. When a transport configurator is given and has builtin
     * transports installed ("udpv4", "udpv6", "shmem", "intra"), only those of them that are
     * also in this mask are opened. */
    uint32_t builtinTransports;
    /* Non-zero: user data goes over UDP too (otherwise only over shared memory/intra-process). */
    int32_t userDataOverUdp;
    /* The checksum the messages carry in their header extension when facade.computeCrc is set:
     * 1 CRC-32C, 2 CRC-64, 3 MD5; 0 none (no header extension is sent). */
    int32_t computedCrcKind;
    /* Peer descriptors ("address", "N@address", "[A-B]@address", "udpv4://address"). */
    int32_t initialPeerCount;
    const char *initialPeers[DAVE_PARTICIPANT_PEER_MAX];
    /* Addresses to receive discovery multicast on; none: no multicast. The first IPv4 one and the
     * first IPv6 one are used. */
    int32_t multicastReceiveAddressCount;
    const char *multicastReceiveAddresses[DAVE_PARTICIPANT_MULTICAST_RECEIVE_ADDRESS_MAX];
    /* Participant announcements. */
    struct VOXNtpTime announcementPeriod;
    /* Non-zero: endpoint discovery runs. */
    int32_t endpointDiscovery;
    /* Name announced with the participant (NULL: the property's participantName). */
    const char *entityName;
    /* The builtin transports and their settings as the transport configurator chose them
     * (dave_transport_settings.h; copied). NULL: `builtinTransports` with the engine's defaults. */
    const struct DAVEBuiltinTransportSettings *transportSettings;
    /* Non-zero: the engine participant watches the host's interfaces and reports address changes
     * to the network-interface listener (DAVEParticipant_setNetworkInterfaceListener). */
    int32_t monitorInterfaces;
    /* User data announced with the participant (copied; NULL or length 0: none). */
    const uint8_t *userData;
    int32_t userDataLength;
    /* Announcements sent right after enabling before the period takes over (0 or 1: only the
     * one sent while enabling), each after a random pause between the two bounds (zero: the
     * engine's defaults). */
    int32_t initialAnnouncements;
    struct VOXNtpTime minInitialAnnouncementPeriod;
    struct VOXNtpTime maxInitialAnnouncementPeriod;
    /* Announcements a newly discovered participant gets at its unicast locators: the first at
     * once, the others each after a random pause between the initial bounds (0: the engine's
     * default, two; negative: none). */
    int32_t newRemoteParticipantAnnouncements;
    /* How often peers given by host name are resolved again on the DNS tracker's thread (zero or
     * infinite: each name once). */
    struct VOXNtpTime dnsTrackerPollingPeriod;
    /* The domain tag announced with the participant; only participants with the same tag are
     * discovered (NULL or "": none, matching participants that announce none). */
    const char *domainTag;
    /* Zero: only participants among the peers (the announcement destinations) are discovered. */
    int32_t acceptUnknownPeers;
    /* The transport priority of the participant's own traffic (discovery, liveliness). */
    int32_t metatrafficTransportPriority;
    /* The properties announced with the participant (the propagated ones; copied). */
    int32_t announcedPropertyCount;
    const char *const *announcedPropertyNames;
    const char *const *announcedPropertyValues;
    /* The participant's partitions, announced with it (copied). */
    int32_t partitionCount;
    const char *const *partitions;
    /* The reliability protocol of the builtin writers of endpoint announcements (publications,
     * subscriptions) and of participant messages (a zero heartbeat period: the engine's
     * defaults; pushOnWrite 0 with a heartbeat period: changes sent as readers ask). */
    struct DAVESrWriterProperty publicationWriter;
    struct DAVESrWriterProperty subscriptionWriter;
    struct DAVESrWriterProperty participantMessageWriter;
    /* The reliability protocol of the builtin readers of endpoint announcements and of
     * participant messages (all zero: the engine's defaults). */
    struct DAVESrReaderProperty publicationReader;
    struct DAVESrReaderProperty subscriptionReader;
    struct DAVESrReaderProperty participantMessageReader;
    /* Likewise the service-request channel (service requests and topic queries) and the secure
     * volatile (key exchange) channel. */
    struct DAVESrWriterProperty serviceRequestWriter;
    struct DAVESrReaderProperty serviceRequestReader;
    struct DAVESrWriterProperty secureVolatileWriter;
    struct DAVESrReaderProperty secureVolatileReader;
    /* The service the participant belongs to (0: none; the service kinds 1 to 8), announced with
     * it to participants of our vendor and shown in their discovered participant data. */
    int32_t serviceKind;
    /* Non-zero: the participant runs the service-request channel (its writer and reader of our
     * vendor's builtin kinds), matched from participant announcements with our vendor's peers. */
    int32_t serviceRequestChannel;
    /* The aliases of the transports discovery uses, comma-joined ("builtin.udpv4", "udpv4", or a
     * transport plug-in's alias); empty: every transport. Only their metatraffic locators are
     * announced, and the participant's announcements, endpoint discovery and liveliness go only
     * over them. An alias that names no transport is logged and left out. */
    char discoveryTransportAliases[VOX_NETIO_ALIAS_LIST_SIZE];
    /* Non-zero: the user unicast port is not held while the participant index is chosen (the
     * first index whose metatraffic unicast port is free is taken) and is opened afterwards: the
     * well-known port when it is free, otherwise one the system hands out, which the participant
     * announces as its default unicast locators. */
    int32_t userUnicastPortNotReserved;
    /* Non-zero: the metatraffic unicast port is not held while the participant index is chosen.
     * With an automatic index and the user unicast port not held either, the index is still
     * chosen by whether its metatraffic unicast port is free (without a message when it is not);
     * otherwise the port is opened like an unheld user unicast port: the well-known port when it
     * is free, else one the system hands out (announced in the metatraffic unicast locators). */
    int32_t metatrafficUnicastPortNotReserved;
    /* The limits of the builtin data types' samples, told to their type plug-ins when attached
     * for the participant's endpoints (DAVEParticipant_getTypePluginParticipantInfo). */
    struct DAVETypePluginParticipantInfo typePluginInfo;
    /* The most locators the participant announces in each of its unicast lists (metatraffic and
     * default), the first ones its transports give; -1 (the initial value): no bound. 0 leaves
     * both lists empty. */
    int32_t unicastLocatorLimit;
};

/* ---- Listener tables and hooks of the library ---------------------------------------------------- */

/* Thread hooks: called on a core thread the participant starts (database thread) with the hook's
 * data and that thread's worker, right after it starts and right before it ends. */
typedef void (*DAVEThreadHookFunction)(void *data, struct ZIZOWorker *worker);
struct DAVEThreadHooks {
    DAVEThreadHookFunction onStarted;
    void *onStartedData;
    DAVEThreadHookFunction onStopped;
    void *onStoppedData;
};

/* A finalize hook: called as function(data, record, argument) just before the core frees a
 * record whose user object holds a library record; `argument` is the core entity. */
typedef void (*DAVEFinalizeHookFunction)(void *data, void *record, void *argument);
struct DAVEFinalizeHook {
    DAVEFinalizeHookFunction function;
    void *data;
};

/* Finalize hooks of the participant's own entities. */
struct DAVEPresentationEntityFinalizeHooks {
    struct DAVEFinalizeHook topic;
    struct DAVEFinalizeHook contentFilteredTopic;
    struct DAVEFinalizeHook flowController;
};

/* The participant's listener table (status kinds that only the participant raises). Each slot is
 * called as slot(param, participant, event data, worker) on the thread that raised the event. */
typedef void (*DAVEParticipantListenerFunction)(void *param, struct DAVEParticipant *participant,
                                                const void *eventData, struct ZIZOWorker *worker);
struct DAVEParticipantListener {
    void *param;
    DAVEParticipantListenerFunction onInvalidLocalIdentityAdvanceNotice;
    DAVEParticipantListenerFunction onInconsistentTopic;
};

/* A remote participant as discovery learned it. */
struct DAVERemoteParticipantInfo {
    struct DAVEGuid guid;
    int32_t domainId;
    struct VOXNtpTime leaseDuration;
    uint8_t vendorId[2];
    struct DAVEProductVersion productVersion;
    /* Name the participant announced, "" when none (cut to 255 characters). */
    char name[256];
    struct DAVELocatorQosPolicy metatrafficUnicastLocators;
    struct DAVELocatorQosPolicy defaultUnicastLocators;
};

/* Discovery events of the engine, forwarded on the receive or event thread that learned them,
 * with that thread's worker and no engine lock or exclusive area held. `expired`: the lease ran
 * out (otherwise the participant said it leaves). */
struct DAVEParticipantDiscoveryListener {
    void *param;
    void (*onParticipantDiscovered)(void *param, struct DAVEParticipant *participant,
                                    const struct DAVERemoteParticipantInfo *remote, struct ZIZOWorker *worker);
    void (*onParticipantLost)(void *param, struct DAVEParticipant *participant, const struct DAVEGuid *guid,
                              int expired, struct ZIZOWorker *worker);
};

/* An address that appeared on (kind 1) or left (kind 2) an interface of the host. IPv4
 * addresses sit in the last four octets, the others zero. */
#define DAVE_NETWORK_INTERFACE_ADDRESS_ADDED 1
#define DAVE_NETWORK_INTERFACE_ADDRESS_REMOVED 2
struct DAVENetworkInterfaceChange {
    int32_t kind;
    uint8_t address[16];
    int32_t v6;
    uint32_t interfaceIndex;
};

/* Interface changes, forwarded one at a time on the engine's interface-monitor thread, with that
 * thread's worker and no engine lock or exclusive area held; none starts after
 * DAVEParticipant_preShutdownWakeup, and DAVEParticipant_shutdown waits for the one in progress. */
struct DAVEParticipantNetworkInterfaceListener {
    void *param;
    void (*onNetworkInterfaceChanged)(void *param, struct DAVEParticipant *participant,
                                      const struct DAVENetworkInterfaceChange *change, struct ZIZOWorker *worker);
};

/* Room the library gives for the transports a participant announces. */
struct DAVETransportInfoList {
    int32_t maximum;
    int32_t length;
    struct VOXNetioTransportInfo *entries;
};

/* Iterator over the remote participants (a snapshot taken at begin). */
struct DAVERemoteParticipantIterator;

VOX_EXTERN_C_BEGIN

/* Defaults: domain 0, automatic index, UDPv4 and shared memory off, intra off, interoperable
 * ports, multicast on 239.255.0.1, announcements every 3 s, endpoint discovery on,
 * autoenable on. */
VOXDllExport void DAVEParticipantSettings_initialize(struct DAVEParticipantSettings *self);
/* The core's default participant property (tables, lengths, lease 100 s, user object 0). */
VOXDllExport void DAVEParticipantProperty_initialize(struct DAVEParticipantProperty *self);

/* ---- Creation and lifecycle ------------------------------------------------------------------- */

/* A disabled participant, or NULL (logged). `guidPrefix` is the prefix the library generated
 * (all zero: the engine generates one when enabled). `configurator`, `database`, clocks, areas,
 * hooks, listener, security and the thread factories may be NULL; the table area guards the
 * participant's tables when given (otherwise a private lock does). The participant's user-object
 * area is allocated zero-filled with property->participantUserObjectSize bytes aligned to
 * property->participantUserObjectAlignment (a size of 0 gives no area). `listenerMask` is the
 * core status mask (DAVE_STATUS_*) of the listener table. */
VOXDllExport struct DAVEParticipant *DAVEParticipant_new(
        const struct DAVEGuidPrefix *guidPrefix, struct VOXNetioConfigurator *configurator,
        struct ZIZOWorkerFactory *workerFactory, struct VOXEventActiveDatabase *database,
        struct VOXClock *internalClock, struct VOXClock *externalClock, struct ZIZOExclusiveArea *tableEa,
        struct ZIZOExclusiveArea *recordEa, struct ZIZOExclusiveArea *remoteEa,
        const struct DAVEThreadHooks *threadHooks, const struct DAVEPresentationEntityFinalizeHooks *finalizeHooks,
        const struct DAVEParticipantProperty *property, const struct DAVEParticipantSettings *settings,
        const struct DAVEParticipantListener *listener, uint32_t listenerMask, const void *security,
        struct VOXOsapiThreadFactory *eventThreadFactory, struct VOXOsapiThreadFactory *receiveThreadFactory,
        struct VOXOsapiThreadFactory *asynchronousPublisherThreadFactory, struct ZIZOWorker *worker);

/* Enables the participant: creates the engine participant and fills the lists given (each may be
 * NULL): default unicast, metatraffic unicast and metatraffic multicast locators and the
 * transports (up to transportInfo->maximum). *enableContained (may be NULL) is set non-zero when
 * the contained entities are to be enabled with it. FALSE when already enabled or shut down, or
 * when the engine participant cannot be made (no free participant index, or no unicast locator
 * with an automatic index): nothing is then left open. */
VOXDllExport VOXBoolean DAVEParticipant_enable(struct DAVEParticipant *self, int32_t *enableContained,
                                               struct DAVELocatorQosPolicy *defaultUnicastLocators,
                                               struct DAVELocatorQosPolicy *metatrafficUnicastLocators,
                                               struct DAVELocatorQosPolicy *metatrafficMulticastLocators,
                                               struct DAVETransportInfoList *transportInfo, struct ZIZOWorker *worker);
/* True when the last enable found no unicast locator for the participant (no transport, or none
 * with an address): it then failed with an automatic participant index, and went on with a fixed
 * one. */
VOXDllExport VOXBoolean DAVEParticipant_hasNoUnicastLocator(const struct DAVEParticipant *self);
/* True when the last enable failed because no participant index could be reserved: the fixed
 * one, or every automatic one, was taken by another participant or gave ports outside the UDP
 * range. */
VOXDllExport VOXBoolean DAVEParticipant_isIndexUnavailable(const struct DAVEParticipant *self);
/* Replaces the builtin transports and their settings that DAVEParticipant_enable makes the engine
 * participant's transports from (copied; NULL: back to the creation settings' builtinTransports
 * mask with the engine's defaults). The library's transport configurator chooses them when the
 * participant is enabled, after creation. FALSE (logged) once the participant is enabled, while
 * it is being enabled, or after it was shut down; a failed enabling allows it again. */
VOXDllExport VOXBoolean DAVEParticipant_setTransportSettings(struct DAVEParticipant *self,
                                                             const struct DAVEBuiltinTransportSettings *settings,
                                                             struct ZIZOWorker *worker);
/* After the library's own components are enabled: sends the first announcement. */
VOXDllExport VOXBoolean DAVEParticipant_postEnable(struct DAVEParticipant *self, struct ZIZOWorker *worker);
/* Enables every topic of the participant and every group of its service that is not enabled
 * yet. */
VOXDllExport VOXBoolean DAVEParticipant_enableAllEntities(struct DAVEParticipant *self, void *unused,
                                                          struct ZIZOWorker *worker);
/* Marks the participant as being torn down: no listener call starts any more. */
VOXDllExport VOXBoolean DAVEParticipant_preShutdown(struct DAVEParticipant *self, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_preShutdownWakeup(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                          struct ZIZOWorker *worker);
/* Deletes the engine participant (goodbye to the peers, every engine thread stopped and
 * joined). Later calls do nothing. Refused with DAVE_RETCODE_PRECONDITION_NOT_MET from the
 * participant's own listener (its thread is one of those to be joined). */
VOXDllExport VOXBoolean DAVEParticipant_shutdown(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                 struct ZIZOWorker *worker);
/* Frees the participant (shutting it down first when needed). Refused with
 * DAVE_RETCODE_PRECONDITION_NOT_MET while topics, groups or a service remain; NULL is accepted. */
VOXDllExport VOXBoolean DAVEParticipant_delete(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                               struct ZIZOWorker *worker);
/* Destroys every group of the service (their finalize hooks run). */
VOXDllExport VOXBoolean DAVEParticipant_destroyAllEntities(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                           struct ZIZOWorker *worker);
/* Non-zero while topics or content-filtered topics remain (dave_topic.h). */
VOXDllExport VOXBoolean DAVEParticipant_hasTopic(struct DAVEParticipant *self, struct ZIZOWorker *worker);
/* The database thread's periodic work: frees records retired while an iteration held them. */
VOXDllExport void DAVEParticipant_cleanup(struct DAVEParticipant *self, const struct VOXNtpTime *now,
                                          struct ZIZOWorker *worker);
/* How many times DAVEParticipant_cleanup ran. */
VOXDllExport int64_t DAVEParticipant_getCleanupCount(const struct DAVEParticipant *self);

/* ---- Identity and fixed attributes ------------------------------------------------------------ */

VOXDllExport VOXBoolean DAVEParticipant_isEnabled(const struct DAVEParticipant *self);
/* Start of the user-object area (the library's participant record); NULL without one. */
VOXDllExport void *DAVEParticipant_getUserObject(const struct DAVEParticipant *self);
/* The participant back from its user object (NULL for NULL). */
VOXDllExport struct DAVEParticipant *DAVEParticipant_fromUserObject(const void *userObject);
/* The facade: the participant itself until the facade has operations of its own. */
VOXDllExport void *DAVEParticipant_getFacade(const struct DAVEParticipant *self);
/* The message generator's tampering listener: onMessage sees each RTPS message the participant
 * sends as it leaves (after protection and the checksum, on whichever thread sends it) and may
 * change its `length` octets in place, to damage messages on purpose (what do peers make of a
 * corrupted or forged message). While one is installed, the participant's changes reach the
 * participants of this process as messages too. */
struct DAVEMessageTamperingListener {
    void *listenerData;
    void (*onMessage)(void *listenerData, uint8_t *message, size_t length);
};
/* Installs a copy of `listener` (a participant not yet enabled uses it from its first message),
 * or removes it (NULL, or a NULL onMessage); false for a NULL participant. `self` is the
 * participant or its facade. */
VOXDllExport VOXBoolean DAVEParticipant_setTamperingListener(struct DAVEParticipant *self,
                                                            const struct DAVEMessageTamperingListener *listener);
/* The participant's network capture (netio/netio_capture.h): NULL unless capture was enabled when
 * the participant was made. */
VOXDllExport struct VOXNetioCapManager *DAVEParticipant_getCaptureManager(const struct DAVEParticipant *self);
VOXDllExport struct DAVEPsService *DAVEParticipant_getService(const struct DAVEParticipant *self);
/* GUID: prefix words, then DAVE_PARTICIPANT_ENTITY_ID. The prefix is the one given at creation,
 * or once enabled the engine's (the same unless it was all zero). */
VOXDllExport void DAVEParticipant_getGuid(const struct DAVEParticipant *self, struct DAVEGuid *guid);
VOXDllExport const struct DAVEGuid *DAVEParticipant_getGuidRef(const struct DAVEParticipant *self);
VOXDllExport uint32_t DAVEParticipant_getHostId(const struct DAVEParticipant *self);
VOXDllExport uint32_t DAVEParticipant_getAppId(const struct DAVEParticipant *self);
VOXDllExport uint32_t DAVEParticipant_getInstanceId(const struct DAVEParticipant *self);
/* The GUID as 16 network-order octets, length 16, valid. */
VOXDllExport void DAVEParticipant_getInstanceHandle(const struct DAVEParticipant *self,
                                                    struct DAVEInstanceHandle *handle);
VOXDllExport int32_t DAVEParticipant_getDomainId(const struct DAVEParticipant *self);
/* The participant index the engine took; -1 before enabling. */
VOXDllExport int32_t DAVEParticipant_getParticipantIndex(const struct DAVEParticipant *self);
VOXDllExport const char *DAVEParticipant_getThreadParticipantId(const struct DAVEParticipant *self);
VOXDllExport struct ZIZOWorkerFactory *DAVEParticipant_getWorkerFactory(const struct DAVEParticipant *self);
VOXDllExport struct ZIZOExclusiveArea *DAVEParticipant_getTableEa(const struct DAVEParticipant *self);

/* ---- Property, listener, statuses, liveliness ------------------------------------------------- */

VOXDllExport VOXBoolean DAVEParticipant_getProperty(const struct DAVEParticipant *self,
                                                    struct DAVEParticipantProperty *property, struct ZIZOWorker *worker);
/* Takes the mutable parts: participantName and participantRoleName (copied; the announced name
 * follows participantName unless the settings gave it apart), leaseDuration (for the next
 * enable). Any other difference is refused with DAVE_RETCODE_IMMUTABLE_POLICY. An enabled
 * participant announces a new name with DAVEParticipant_announceChanges. */
VOXDllExport VOXBoolean DAVEParticipant_setProperty(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                    const struct DAVEParticipantProperty *property,
                                                    struct ZIZOWorker *worker);
/* Takes the participant's user data (copied; NULL with length 0: none). An enabled participant
 * announces it with DAVEParticipant_announceChanges. */
VOXDllExport VOXBoolean DAVEParticipant_setUserData(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                   const uint8_t *value, uint32_t length, struct ZIZOWorker *worker);
/* An enabled participant announces its name and user data as they are now, at once when they
 * differ from what it announced; the discovery plug-ins then hear that the local participant
 * changed. Does nothing before the participant is enabled (it announces them when enabled). */
VOXDllExport VOXBoolean DAVEParticipant_announceChanges(struct DAVEParticipant *self, struct ZIZOWorker *worker);
/* Installs (NULL: removes) the participant's listener table with its status mask. */
VOXDllExport VOXBoolean DAVEParticipant_setListener(struct DAVEParticipant *self,
                                                    const struct DAVEParticipantListener *listener, uint32_t mask,
                                                    struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_setDiscoveryListener(struct DAVEParticipant *self,
                                                             const struct DAVEParticipantDiscoveryListener *listener,
                                                             struct ZIZOWorker *worker);
/* Installs (NULL: removes) the network-interface listener; changes are reported only when the
 * participant was created with settings.monitorInterfaces. */
VOXDllExport VOXBoolean DAVEParticipant_setNetworkInterfaceListener(
        struct DAVEParticipant *self, const struct DAVEParticipantNetworkInterfaceListener *listener,
        struct ZIZOWorker *worker);
/* Announces the participant to its peers now, with the locators its transports have (after an
 * interface change). FALSE before enabling and after shutdown. */
VOXDllExport VOXBoolean DAVEParticipant_announce(struct DAVEParticipant *self, struct ZIZOWorker *worker);
/* Replaces the thread hooks given at creation (NULL: none); they run on every thread the
 * participant's engine starts. Only before the participant is enabled: FALSE after. */
VOXDllExport VOXBoolean DAVEParticipant_setThreadHooks(struct DAVEParticipant *self,
                                                       const struct DAVEThreadHooks *hooks);
/* The unicast locators at which a remote writer or reader is reached: its own, or its
 * participant's default ones when it announced none (up to DAVE_LOCATOR_LIST_MAX). FALSE when
 * the endpoint is not known (or the participant is not enabled). */
VOXDllExport VOXBoolean DAVEPsService_getRemoteEndpointUnicastLocators(struct DAVEPsService *self,
                                                                      struct DAVELocatorQosPolicy *list,
                                                                      const struct DAVEGuid *guid,
                                                                      struct ZIZOWorker *worker);
/* After an interface change: the engine lists its transports' interfaces again and recomputes
 * the participant's unicast locators; when they changed, the participant and the local writers
 * and readers announced with the previous locators are announced again with the new ones.
 * `announceEndpoints` non-zero announces every local writer and reader again even when nothing
 * changed. FALSE when the participant is not enabled; *changed (may be NULL) tells whether the
 * locators changed. */
VOXDllExport VOXBoolean DAVEParticipant_updateLocators(struct DAVEParticipant *self, VOXBoolean announceEndpoints,
                                                       VOXBoolean *changed, struct ZIZOWorker *worker);
/* The initial announcements the participant still sends at the initial pace before its period
 * takes over; -1 before enabling and after shutdown. */
VOXDllExport int32_t DAVEParticipant_getRemainingAnnouncementCount(struct DAVEParticipant *self,
                                                                   struct ZIZOWorker *worker);
/* One local writer or reader (its GUID) takes the participant's current default unicast locators
 * and is announced again when they changed, or in any case with `announce`. FALSE before enabling,
 * for an endpoint the engine does not know (a local-only one), or without endpoint discovery. */
VOXDllExport VOXBoolean DAVEParticipant_updateLocalEndpointLocators(struct DAVEParticipant *self,
                                                                    const struct DAVEGuid *endpoint,
                                                                    VOXBoolean announce, struct ZIZOWorker *worker);
/* Statuses raised and not read yet (DAVE_STATUS_*). */
VOXDllExport uint32_t DAVEParticipant_getStatusChanges(const struct DAVEParticipant *self, struct ZIZOWorker *worker);
/* The message interpreter's counters of corrupted messages received (a bad header or an invalid
 * submessage). */
struct DAVEInterpreterStatistics {
    uint64_t corruptedCount;    /* since the participant was enabled */
    uint64_t corruptedChange;   /* since the last read with `clear` */
    struct VOXNtpTime lastCorrupted;   /* wall clock; {-1, all ones} while there was none */
};
/* Fills `statistics` (zero counts, no time before enabling and after shutdown); `clear` restarts
 * the change count. FALSE for a NULL argument. */
VOXDllExport VOXBoolean DAVEParticipant_getInterpreterStatistics(struct DAVEParticipant *self,
                                                                  struct DAVEInterpreterStatistics *statistics,
                                                                  VOXBoolean clear, struct ZIZOWorker *worker);
/* Asserts the liveliness of the manual-by-participant writers (FALSE before enabling). */
VOXDllExport VOXBoolean DAVEParticipant_assertLiveliness(struct DAVEParticipant *self, struct ZIZOWorker *worker);

/* ---- Discovery peers -------------------------------------------------------------------------- */

/* Adds a peer descriptor: before enabling to the initial peers, afterwards to the running engine
 * participant's announcement destinations (*locatorCount, when given, raised by the locators
 * added). DAVE_RETCODE_BAD_PARAMETER for a malformed descriptor. */
VOXDllExport DAVEReturnCode_t DAVEParticipant_addPeer(struct DAVEParticipant *self, const char *descriptor,
                                                      int32_t *locatorCount, struct ZIZOWorker *worker);
/* Removes a peer descriptor (before enabling: DAVE_RETCODE_NOT_FOUND when it is not among the
 * initial peers); once enabled, remote participants reached only through it are forgotten. */
VOXDllExport DAVEReturnCode_t DAVEParticipant_removePeer(struct DAVEParticipant *self, const char *descriptor,
                                                         struct ZIZOWorker *worker);
/* The participant- and endpoint-discovery properties as the participant's discovery
 * configuration filled them (copied; NULL: that one is left as it was), read when the participant
 * is enabled: the announcements to the default domain go as often as `spdpBase` says (zero: none),
 * and the builtin publication and subscription readers take their fragmentation limits from
 * `sedp`. */
struct DAVESpdpBaseProperty;
struct DAVESedpProperty;
VOXDllExport DAVEReturnCode_t DAVEParticipant_setDiscoveryProperties(struct DAVEParticipant *self,
                                                                     const struct DAVESpdpBaseProperty *spdpBase,
                                                                     const struct DAVESedpProperty *sedp);
/* The DNS tracker's polling period (see DAVEParticipantSettings): before enabling the setting the
 * engine starts with, afterwards the running tracker's. Zero or infinite: no polling. The getter
 * gives VOX_NTP_TIME_INFINITE for no polling. */
VOXDllExport DAVEReturnCode_t DAVEParticipant_setDnsTrackerPeriod(struct DAVEParticipant *self,
                                                                  const struct VOXNtpTime *period);
VOXDllExport DAVEReturnCode_t DAVEParticipant_getDnsTrackerPeriod(struct DAVEParticipant *self,
                                                                  struct VOXNtpTime *period);
/* The announcement destinations of the enabled participant: their count, and up to `maximum` of
 * them copied to `kinds`, `ports` and `addresses` (16 octets each; any may be NULL with maximum
 * 0). -1 before enabling. */
VOXDllExport int32_t DAVEParticipant_getAnnouncementDestinations(struct DAVEParticipant *self, int32_t maximum,
                                                                 int32_t *kinds, uint32_t *ports,
                                                                 uint8_t (*addresses)[16]);

/* Number of initial peers (those given at creation and added before enabling). */
VOXDllExport int32_t DAVEParticipant_getPeerCount(struct DAVEParticipant *self);

/* ---- Remote participants ---------------------------------------------------------------------- */

/* Snapshot of the discovered participants: begin, next until FALSE, end. */
VOXDllExport VOXBoolean DAVEParticipant_beginGetRemoteParticipants(struct DAVEParticipant *self,
                                                                   struct DAVERemoteParticipantIterator **iterator,
                                                                   int32_t *count, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_getNextRemoteParticipant(struct DAVEParticipant *self, void *unused,
                                                                 struct DAVERemoteParticipantIterator *iterator,
                                                                 struct DAVERemoteParticipantInfo *remote,
                                                                 struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_endGetRemoteParticipants(struct DAVEParticipant *self,
                                                                 struct DAVERemoteParticipantIterator *iterator,
                                                                 struct ZIZOWorker *worker);

/* ---- Ignoring remote entities, topics known, discovery snapshot -------------------------------- */

/* Ignores a remote participant from now on: what it sends is dropped on receipt and it is
 * forgotten as if it had left (its endpoints unmatched). FALSE before enabling, or when the
 * table of ignored participants is full. */
VOXDllExport VOXBoolean DAVEParticipant_ignoreRemoteParticipant(struct DAVEParticipant *self,
                                                                const struct DAVEGuid *guid,
                                                                struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_isRemoteParticipantIgnored(struct DAVEParticipant *self,
                                                                   const struct DAVEGuid *guid);
/* Ignores a remote writer or reader: its matches end and its announcements are dropped. */
VOXDllExport VOXBoolean DAVEParticipant_ignoreRemoteEndpoint(struct DAVEParticipant *self,
                                                             const struct DAVEGuid *guid, struct ZIZOWorker *worker);
/* Topics known to the participant: its own topics (their handles), then the topics of remote
 * endpoints that none of its topics names (each by the handle of its lowest remote endpoint
 * GUID). begin (snapshot, *count), next until FALSE, end. */
struct DAVETopicTypeIterator;
VOXDllExport VOXBoolean DAVEParticipant_beginGetTopicTypes(struct DAVEParticipant *self,
                                                           struct DAVETopicTypeIterator **iterator, int32_t *count,
                                                           struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_getNextTopicType(struct DAVEParticipant *self, void *unused,
                                                         struct DAVETopicTypeIterator *iterator,
                                                         struct DAVEInstanceHandle *handle, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEParticipant_endGetTopicTypes(struct DAVEParticipant *self,
                                                         struct DAVETopicTypeIterator *iterator,
                                                         struct ZIZOWorker *worker);
/* Ignores the remote writers and readers of the topic a handle of the listing above names:
 * DAVE_RETCODE_NOT_FOUND for a handle that names none. */
VOXDllExport VOXBoolean DAVEParticipant_ignoreTopicByHandle(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                            const struct DAVEInstanceHandle *handle,
                                                            struct ZIZOWorker *worker);
/* One line of text per discovered participant (GUID, domain, name, vendor, locators). With a
 * NULL buffer adds the text's length to *length; otherwise appends the text to the NUL-ended
 * text in buffer, whose capacity (NUL included) is *length: DAVE_RETCODE_OUT_OF_RESOURCES when it
 * does not fit. */
VOXDllExport DAVEReturnCode_t DAVEParticipant_getStringRegisteredParticipantDiscoverySnapshot(
        struct DAVEParticipant *self, char *buffer, uint64_t *length, struct ZIZOWorker *worker);

/* ---- Types ------------------------------------------------------------------------------------ */

/* Registers a copy of the plug-in under `typeName` with its registration data. The same name
 * again: FALSE with DAVE_RETCODE_ALREADY_EXISTS when the type codes are equal (the first
 * registration stays), DAVE_RETCODE_PRECONDITION_NOT_MET (logged) when they differ; NULL
 * arguments: DAVE_RETCODE_BAD_PARAMETER. */
VOXDllExport VOXBoolean DAVEParticipant_registerType(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                     const struct DAVETypePlugin *plugin, const char *typeName,
                                                     void *registrationData, struct ZIZOWorker *worker);
/* DAVE_RETCODE_NOT_FOUND for an unknown name; DAVE_RETCODE_PRECONDITION_NOT_MET while the type is
 * in use (DAVEParticipant_useType). */
VOXDllExport VOXBoolean DAVEParticipant_unregisterType(struct DAVEParticipant *self, DAVEReturnCode_t *reason,
                                                       const char *typeName, struct ZIZOWorker *worker);
/* The participant's copy of the plug-in, NULL when not registered. */
VOXDllExport struct DAVETypePlugin *DAVEParticipant_lookupTypePlugin(struct DAVEParticipant *self,
                                                                     const char *typeName, struct ZIZOWorker *worker);
/* What type plug-ins are told of this participant (participantInfo of on_participant_attached). */
VOXDllExport const struct DAVETypePluginParticipantInfo *DAVEParticipant_getTypePluginParticipantInfo(
        const struct DAVEParticipant *self);
VOXDllExport void *DAVEParticipant_getTypeRegistrationData(struct DAVEParticipant *self, const char *typeName,
                                                           struct ZIZOWorker *worker);
/* Counts a user of a registered type in (+1) or out (-1); FALSE for an unknown type. */
VOXDllExport VOXBoolean DAVEParticipant_useType(struct DAVEParticipant *self, const char *typeName, int32_t delta,
                                                struct ZIZOWorker *worker);
VOXDllExport int32_t DAVEParticipant_getRegisteredTypeCount(struct DAVEParticipant *self, struct ZIZOWorker *worker);
/* The registered types that carry a TypeCode, from which the participant makes the type objects it
 * announces; -1 for a NULL participant. */
VOXDllExport int32_t DAVEParticipant_getTypeObjectCount(struct DAVEParticipant *self, struct ZIZOWorker *worker);

VOX_EXTERN_C_END

#endif
