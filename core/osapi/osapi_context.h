/* Activity contexts: a per-thread stack of entries naming what the thread is working on (an
 * entity, an activity such as "CREATE DP"), rendered into log lines.
 *
 * An entry holds a context template (its format may use %s, %d, %u, %x, %X, %p and %g, a GUID given
 * as a pointer to four 32-bit words, and %%) and up to five pointer-size parameters, one per
 * conversion. The stack stores pointers to entries: an entry must stay in place until it is
 * popped. */
#ifndef daduvoriraz_osapi_context_h
#define daduvoriraz_osapi_context_h

#include "log/log_common.h"
#include "osapi/osapi_types.h"

struct VOXOsapiTssFactory;

#define VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_NONE     0
#define VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_ENTITY   3
#define VOX_OSAPI_ACTIVITY_CONTEXT_ENTRY_KIND_ACTIVITY 4
#define VOX_OSAPI_ACTIVITY_CONTEXT_PARAM_MAX 5
/* Entries a stack holds; pushes beyond it are counted but not stored. */
#define VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY 16

struct VOXOsapiActivityContextEntry {
    int32_t kind;
    const struct VOXLogMessageTemplate *contextTemplate;
    void *const *paramList; /* NULL: the parameters are in params; else the caller's array */
    void *params[VOX_OSAPI_ACTIVITY_CONTEXT_PARAM_MAX];
};

struct VOXOsapiActivityContext {
    const struct VOXOsapiActivityContextEntry *entries[VOX_OSAPI_ACTIVITY_CONTEXT_CAPACITY];
    uint32_t depth;        /* pushes minus pops; may exceed the capacity */
    uint32_t categoryWord; /* log categories of the current work (0x1 discovery, 0x2 security, 0x4 user) */
};
#define VOX_OSAPI_ACTIVITY_CONTEXT_INITIALIZER {{NULL}, 0, 0}

VOX_EXTERN_C_BEGIN

VOXDllExport void VOXOsapiActivityContext_initialize(struct VOXOsapiActivityContext *self);
/* Pushes one entry (stored only while there is room; the depth grows either way). */
VOXDllExport void VOXOsapiActivityContext_push(struct VOXOsapiActivityContext *self,
                                               const struct VOXOsapiActivityContextEntry *entry);
/* Pushes two entries, stored only when there is room for both; the depth grows by two either way. */
VOXDllExport void VOXOsapiActivityContext_pushPair(struct VOXOsapiActivityContext *self,
                                                   const struct VOXOsapiActivityContextEntry *first,
                                                   const struct VOXOsapiActivityContextEntry *second);
/* Removes count entries; the depth never goes below 0. */
VOXDllExport void VOXOsapiActivityContext_pop(struct VOXOsapiActivityContext *self, uint32_t count);
/* The same, compiled into the caller (a scope that pops what it pushed on every public operation
 * pays no call into the core for it). */
static inline void VOXOsapiActivityContext_popInline(struct VOXOsapiActivityContext *self, uint32_t count)
{
    if (self != NULL) {
        self->depth = count < self->depth ? self->depth - count : 0;
    }
}
VOXDllExport uint32_t VOXOsapiActivityContext_getDepth(const struct VOXOsapiActivityContext *self);
/* Renders the stored entries, outermost first, separated by '|', into buffer (terminated, cut to
 * size-1). Returns the length written, or -1 for a NULL argument or size 0. */
VOXDllExport int VOXOsapiActivityContext_toString(const struct VOXOsapiActivityContext *self, char *buffer,
                                                  size_t size);
/* Fills params (VOX_OSAPI_ACTIVITY_CONTEXT_PARAM_MAX slots) from the arguments, one per conversion
 * of the template's format: strings and pointers as given, integers widened to pointer size.
 * FALSE (nothing to push) for NULL arguments, an unknown conversion or more than five. */
VOXDllExport VOXBoolean VOXOsapiActivityContext_getParamList(void **params, int *paramCount,
                                                             const struct VOXLogMessageTemplate *contextTemplate,
                                                             ...);
/* Attributes of the resources an activity entry names that log lines show (a process-wide mask of
 * the VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_* bits; all of them by default). FALSE (nothing changed)
 * for a mask with other bits. */
#define VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_KIND   0x1
#define VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_NAME   0x2
#define VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_TOPIC  0x4
#define VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_GUID   0x8
#define VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_DOMAIN 0x10
#define VOX_OSAPI_ACTIVITY_CONTEXT_ATTRIBUTE_ALL    0x1F
VOXDllExport VOXBoolean VOXOsapiActivityContext_setAttributeMask(uint32_t mask);
VOXDllExport uint32_t VOXOsapiActivityContext_getAttributeMask(void);

/* The calling thread's context, created on first use; NULL while context support is disabled. */
VOXDllExport struct VOXOsapiActivityContext *VOXOsapiActivityContext_getCurrent(void);
/* Pushes on the calling thread's context (created on first use) first and second as
 * VOXOsapiActivityContext_pushPair does, or second alone as VOXOsapiActivityContext_push does when
 * first is NULL, and returns the context: one call for what getCurrent and a push do. NULL (nothing
 * pushed) while context support is disabled or the context cannot be made. */
VOXDllExport struct VOXOsapiActivityContext *VOXOsapiActivityContext_pushOnCurrent(
        const struct VOXOsapiActivityContextEntry *first, const struct VOXOsapiActivityContextEntry *second);

/* Context support: per-thread contexts kept under a TSS key from the given factory. Enable and
 * disable nest (the support stays on until as many disables as enables). */
VOXDllExport VOXBoolean VOXOsapiContextSupport_enable(struct VOXOsapiTssFactory *tssFactory);
VOXDllExport void VOXOsapiContextSupport_disable(void);
/* TSS key of the per-thread contexts, -1 while disabled. */
VOXDllExport int32_t VOXOsapiContextSupport_getTssKey(void);
/* Releases the calling thread's context (a thread that stops using the middleware). */
VOXDllExport void VOXOsapiContextSupport_finalizeContextTss(void);

/* Inside the core: the calling thread's context when it has one (never creates one). */
struct VOXOsapiActivityContext *VOXOsapiActivityContext_findCurrent(void);

VOX_EXTERN_C_END

#endif
