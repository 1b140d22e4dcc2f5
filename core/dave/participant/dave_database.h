/* The participant's active database: a thread of the core, started through the thread factory
 * the library hands in, that wakes once per purge period (DAVEActiveDatabaseProperty::purgePeriod)
 * and runs the wake-up callback of its listener (the library's, which calls
 * DAVEParticipant_cleanup), until it is shut down.
 *
 * The listener's first five members are the core's: on-shutdown callback and its parameter,
 * on-started callback and its parameter, and the wake-up callback (no parameter: it is given the
 * listener record). Each runs on the database thread with that thread's worker: on-started once
 * before the first wake-up, on-shutdown once after the last. The listener record is the caller's
 * and must outlive the database; once the database runs, its wake-up callback is changed only with
 * VOXEventActiveDatabase_setWakeupCallback.
 *
 * The thread is named "vDb" followed by the property's name (the participant's short id).
 * VOXEventActiveDatabase_shutdown asks the thread to end and returns at once (the library waits
 * for on-shutdown); VOXEventActiveDatabase_delete joins the thread (shutting it down first when
 * needed) and frees the record. Areas: the database exclusive area is entered by the thread around
 * each wake-up when given. */
#ifndef daduvoriraz_dave_database_h
#define daduvoriraz_dave_database_h

#include "osapi/osapi_types.h"
#include "dave/qos/dave_qos_participant_limits.h"

struct ZIZOWorker;
struct ZIZOWorkerFactory;
struct ZIZOExclusiveArea;
struct VOXOsapiThreadFactory;
struct VOXEventActiveDatabase;
struct VOXEventSmartTimer;

typedef void (*VOXEventActiveObjectCallback)(void *param, void *listener, struct ZIZOWorker *worker);
/* Wake-up: (listener record, the engine clock's time as seconds and 2^-32 fractions, worker). */
typedef void (*VOXEventActiveDatabaseWakeupCallback)(void *listener, const struct VOXNtpTime *now,
                                                     struct ZIZOWorker *worker);

struct VOXEventActiveDatabaseListener {
    VOXEventActiveObjectCallback onShutdown;
    void *onShutdownParam;
    VOXEventActiveObjectCallback onStarted;
    void *onStartedParam;
    VOXEventActiveDatabaseWakeupCallback onWakeup;
};

/* An active object's shutdown listener (the transport configurator's). */
struct VOXEventActiveObjectListener {
    VOXEventActiveObjectCallback onShutdown;
    void *param;
};

VOX_EXTERN_C_BEGIN

/* The database defaults: table block 2, skip-list level 7, 128 initial records, weak references
 * 1 and unlimited, default thread priority and stack, options floating point and stdio, purge
 * period 30 s, name "#####". */
VOXDllExport void VOXEventActiveDatabaseProperty_initialize(struct DAVEActiveDatabaseProperty *self);

VOXDllExport struct VOXEventSmartTimer *VOXEventSmartTimer_new(void);
VOXDllExport void VOXEventSmartTimer_delete(struct VOXEventSmartTimer *self);

/* Starts the database thread, or NULL (logged): no worker factory, no listener, a purge period not
 * above zero, or a thread that cannot be started. `threadFactory` NULL: the default factory. The
 * listener is the caller's; its wake-up callback may be set later (it is read at each wake-up). */
VOXDllExport struct VOXEventActiveDatabase *VOXEventActiveDatabase_new(
        struct ZIZOWorkerFactory *workerFactory, struct ZIZOExclusiveArea *databaseEa,
        struct VOXEventSmartTimer *timer, struct VOXEventActiveDatabaseListener *listener,
        const struct DAVEActiveDatabaseProperty *property, struct VOXOsapiThreadFactory *threadFactory,
        struct ZIZOWorker *worker);
VOXDllExport VOXBoolean VOXEventActiveDatabase_getProperty(const struct VOXEventActiveDatabase *self,
                                                           struct DAVEActiveDatabaseProperty *property,
                                                           struct ZIZOWorker *worker);
/* Installs (NULL: removes) the listener's wake-up callback while the thread runs: writes the
 * listener's onWakeup member under the database's lock, so the thread never sees it half-written.
 * Use this, not a plain store, once the database exists. */
VOXDllExport void VOXEventActiveDatabase_setWakeupCallback(struct VOXEventActiveDatabase *self,
                                                           VOXEventActiveDatabaseWakeupCallback onWakeup);
/* Wakes the thread now (besides the periodic wake-ups). */
VOXDllExport void VOXEventActiveDatabase_wakeup(struct VOXEventActiveDatabase *self);
/* Asks the thread to end; it runs on-shutdown and ends. Later calls do nothing. */
VOXDllExport VOXBoolean VOXEventActiveDatabase_shutdown(struct VOXEventActiveDatabase *self, struct ZIZOWorker *worker);
/* Waits for the thread to end (shutting it down first) and frees the record. NULL is accepted.
 * FALSE when called from the database thread itself. */
VOXDllExport VOXBoolean VOXEventActiveDatabase_delete(struct VOXEventActiveDatabase *self, struct ZIZOWorker *worker);
/* How many wake-ups have run. */
VOXDllExport int64_t VOXEventActiveDatabase_getWakeupCount(const struct VOXEventActiveDatabase *self);

VOX_EXTERN_C_END

#endif
