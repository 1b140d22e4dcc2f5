/* The participant's liveliness channel (DAVEInterParticipant) and locator-ping channel
 * (DAVELocatorPingChannel).
 *
 * Both run inside the engine participant: its builtin participant-message writer and reader carry
 * the liveliness messages, and its announcements and leases tell which remote participants are
 * reached. These records are the library's handles on them: they keep the settings the library
 * converted from its QoS, follow the participant's life (enable after the participant is enabled,
 * shutdown, delete) and let the library stop the liveliness writer or suspend pinging. */
#ifndef daduvoriraz_dave_liveliness_h
#define daduvoriraz_dave_liveliness_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos.h"

struct ZIZOWorker;
struct ZIZOExclusiveArea;
struct DAVEParticipant;
struct DAVEInterParticipant;
struct DAVELocatorPingChannel;

/* Writer selectors of DAVEInterParticipant_shutdownWriter. */
#define DAVE_INTER_PARTICIPANT_WRITER_AUTOMATIC 0x1
#define DAVE_INTER_PARTICIPANT_WRITER_MANUAL    0x2

/* The locator-ping channel's settings. */
struct DAVELocatorPingProperty {
    int32_t transportPriority;
    struct VOXNtpTime assertPeriod;
    struct VOXNtpTime changeDetectionPeriod;
    struct DAVEGrowthProperty remoteParticipantAllocation;
    struct DAVEGrowthProperty remoteLocatorAllocation;
    int32_t locatorsPerParticipant;
};

VOX_EXTERN_C_BEGIN

/* Defaults: assert every 20 s, change detection every 60 s, unlimited allocations. */
VOXDllExport void DAVELocatorPingProperty_initialize(struct DAVELocatorPingProperty *self);

/* NULL (logged) without a participant, a property or a worker. The property is copied. */
VOXDllExport struct DAVEInterParticipant *DAVEInterParticipant_new(struct DAVEParticipant *participant, void *facade,
                                                                   struct ZIZOExclusiveArea *ea1,
                                                                   struct ZIZOExclusiveArea *ea2,
                                                                   const struct DAVELivelinessProperty *property,
                                                                   struct ZIZOWorker *worker);
/* FALSE while the participant is not enabled. */
VOXDllExport VOXBoolean DAVEInterParticipant_enable(struct DAVEInterParticipant *self, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVEInterParticipant_isEnabled(const struct DAVEInterParticipant *self);
VOXDllExport VOXBoolean DAVEInterParticipant_shutdown(struct DAVEInterParticipant *self, struct ZIZOWorker *worker);
/* Stops the selected liveliness writer(s): DAVEParticipant_assertLiveliness then sends nothing. */
VOXDllExport VOXBoolean DAVEInterParticipant_shutdownWriter(struct DAVEInterParticipant *self, int32_t selector,
                                                            struct ZIZOWorker *worker);
/* Asserts the participant's manual liveliness unless the manual writer was shut down. */
VOXDllExport VOXBoolean DAVEInterParticipant_assertLiveliness(struct DAVEInterParticipant *self,
                                                              struct ZIZOWorker *worker);
VOXDllExport void DAVEInterParticipant_getProperty(const struct DAVEInterParticipant *self,
                                                   struct DAVELivelinessProperty *property);
VOXDllExport void DAVEInterParticipant_delete(struct DAVEInterParticipant *self, struct ZIZOWorker *worker);

VOXDllExport struct DAVELocatorPingChannel *DAVELocatorPingChannel_new(struct DAVEParticipant *participant,
                                                                       void *facade, struct ZIZOExclusiveArea *ea1,
                                                                       struct ZIZOExclusiveArea *ea2,
                                                                       const struct DAVELocatorPingProperty *property,
                                                                       struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVELocatorPingChannel_enable(struct DAVELocatorPingChannel *self, struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVELocatorPingChannel_shutdown(struct DAVELocatorPingChannel *self,
                                                        struct ZIZOWorker *worker, int32_t flags);
VOXDllExport void DAVELocatorPingChannel_delete(struct DAVELocatorPingChannel *self, struct ZIZOWorker *worker);
/* Suspending is counted: pinging resumes when every suspend has been resumed. */
VOXDllExport VOXBoolean DAVELocatorPingChannel_suspendPingI(struct DAVELocatorPingChannel *self,
                                                            struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVELocatorPingChannel_resumePingI(struct DAVELocatorPingChannel *self,
                                                           struct ZIZOWorker *worker);
VOXDllExport VOXBoolean DAVELocatorPingChannel_isPinging(const struct DAVELocatorPingChannel *self);

VOX_EXTERN_C_END

#endif
