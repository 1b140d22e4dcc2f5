/* The participant's registry of content-filter types: named tables of functions that compile a
 * filter expression against a type and evaluate samples against the result (the library registers
 * one per filter class, wrapping the class's public table).
 *
 * The registry copies a table at registration and keeps it until unregistration; it hands the
 * table's filterTypeData back to every function. Content-filtered topics, query conditions and
 * filtered readers look a type up by class name and call its functions:
 *  - compile(unused, filterTypeData, expression, parameters, count, typeCode, typeClassName,
 *    previousCompileData, &failure) returns the new compile data; *failure is 0 on success,
 *    2 for a bad expression or parameters, 1 for other failures, -1 when memory ran out.
 *    Content-filtered topics pass NULL as previousCompileData: they compile a changed expression
 *    afresh and finalize the data it replaces only once the new one exists, so that a refused
 *    change leaves the working filter in place. Other users may pass what their last compile
 *    returned; the type owns it from then on (it may reuse or release it).
 *  - evaluate(unused, filterTypeData, compileData, sample, info): non-zero when the sample passes.
 *    evaluateOnSerialized (may be NULL) takes a serialized sample instead.
 *  - finalize(unused, filterTypeData, compileData) releases compile data.
 *  - query(unused, filterTypeData, compileData): a flag of the compiled expression.
 *  - the writer functions (all set or all NULL, writerAttach/writerDetach may be NULL) run on the
 *    writing side: attach and detach once per writer, writer-compile once per matched reader
 *    (cookie: 16 octets naming the reader), writer-evaluate per sample answering the cookies of
 *    the readers the sample passes for (lent until writerReturnLoan). The serialized flag of
 *    writerEvaluate is set only for types that evaluate serialized samples.
 * A user must call compile and finalize (and a writer's functions) while holding what serializes
 * its own uses of the compile data; the registry takes no lock around these calls.
 *
 * A type is in use while content-filtered topics name it; unregistering it is then refused with
 * DAVE_RETCODE_PRECONDITION_NOT_MET. Every operation may be called from any thread. */
#ifndef daduvoriraz_dave_content_filter_h
#define daduvoriraz_dave_content_filter_h

#include "osapi/osapi_types.h"
#include "dave/common/dave_retcode.h"

struct ZIZOWorker;
struct DAVEParticipant;

/* Sample metadata a filter sees: GUIDs as 16 network-order octets, sequence numbers as {high,
 * low} words (unknown: {-1, 0xffffffff}). */
struct DAVEFilterSampleIdentity {
    uint8_t writerGuid[16];
    int32_t sequenceNumberHigh;
    uint32_t sequenceNumberLow;
};
struct DAVEFilterSampleInfo {
    struct DAVEFilterSampleIdentity relatedSampleIdentity;
    uint8_t relatedSourceGuid[16];
    uint8_t relatedReaderGuid[16];
    struct DAVEFilterSampleIdentity sampleIdentity;
    uint8_t sourceGuid[16];
    int32_t priority;
};

typedef void *(*DAVEContentFilterCompileFunction)(void *unused, void *filterTypeData, const char *expression,
                                                  const char *const *parameters, int32_t count,
                                                  const void *typeCode, const char *typeClassName,
                                                  void *previousCompileData, int32_t *failure);
/* parameters: `count` NUL-terminated strings one after another. flags: two words the type writes
 * on success. */
typedef void (*DAVEContentFilterWriterCompileFunction)(void *filterTypeData, void *writerFilterData,
                                                       int32_t flags[2], const char *expression,
                                                       const char *parameters, int32_t count, const void *typeCode,
                                                       const char *typeClassName, const uint8_t cookie[16],
                                                       int32_t *failure);
typedef VOXBoolean (*DAVEContentFilterEvaluateFunction)(void *unused, void *filterTypeData, void *compileData,
                                                        const void *sample, const struct DAVEFilterSampleInfo *info);
typedef void *(*DAVEContentFilterWriterEvaluateFunction)(void *filterTypeData, void *writerFilterData,
                                                         const void *sample, const struct DAVEFilterSampleInfo *info,
                                                         VOXBoolean serialized);
typedef int32_t (*DAVEContentFilterQueryFunction)(void *unused, void *filterTypeData, void *compileData);
typedef void (*DAVEContentFilterFinalizeFunction)(void *unused, void *filterTypeData, void *compileData);
typedef void (*DAVEContentFilterWriterFinalizeFunction)(void *filterTypeData, void *writerFilterData,
                                                        const uint8_t cookie[16]);
typedef void *(*DAVEContentFilterWriterAttachFunction)(void *filterTypeData, void *attachArgument,
                                                       int32_t *failure);
typedef void (*DAVEContentFilterWriterDetachFunction)(void *filterTypeData, void *writerFilterData);
typedef void (*DAVEContentFilterWriterReturnLoanFunction)(void *filterTypeData, void *writerFilterData,
                                                          void *cookies);

/* A content-filter type. compile and evaluate are required. */
struct DAVEContentFilterType {
    DAVEContentFilterCompileFunction compile;
    DAVEContentFilterWriterCompileFunction writerCompile;
    DAVEContentFilterEvaluateFunction evaluate;
    DAVEContentFilterWriterEvaluateFunction writerEvaluate;
    DAVEContentFilterEvaluateFunction evaluateOnSerialized;
    DAVEContentFilterQueryFunction query;
    DAVEContentFilterFinalizeFunction finalize;
    DAVEContentFilterWriterFinalizeFunction writerFinalize;
    DAVEContentFilterWriterAttachFunction writerAttach;
    DAVEContentFilterWriterDetachFunction writerDetach;
    DAVEContentFilterWriterReturnLoanFunction writerReturnLoan;
    int32_t builtin;
    void *filterTypeData;
};

/* Longest class name (terminator excluded). */
#define DAVE_CONTENT_FILTER_NAME_MAX 255

VOX_EXTERN_C_BEGIN

/* Registers a copy of `type` under `name` (its builtin flag := `builtin`). FALSE with
 * BAD_PARAMETER (NULL, empty or over-long name, no compile or evaluate) or ALREADY_EXISTS. */
VOXDllExport VOXBoolean DAVEParticipant_registerContentFilterType(struct DAVEParticipant *self,
                                                                  DAVEReturnCode_t *reason, const char *name,
                                                                  const struct DAVEContentFilterType *type,
                                                                  int32_t builtin, struct ZIZOWorker *worker);
/* Removes the type; *filterTypeData (may be NULL) receives its filterTypeData. NOT_FOUND for an
 * unknown name, PRECONDITION_NOT_MET while content-filtered topics use it. */
VOXDllExport VOXBoolean DAVEParticipant_unregisterContentFilterType(struct DAVEParticipant *self,
                                                                    DAVEReturnCode_t *reason, const char *name,
                                                                    void **filterTypeData, struct ZIZOWorker *worker);
/* TRUE and a copy of the type in *type (may be NULL) when `name` is registered. */
VOXDllExport VOXBoolean DAVEParticipant_lookupContentFilterType(struct DAVEParticipant *self, const char *name,
                                                                struct DAVEContentFilterType *type, void *unused,
                                                                VOXBoolean unused2, struct ZIZOWorker *worker);
/* The registered names in registration order. With a NULL buffer: *count := the number of names.
 * Otherwise at most *count names go into buffer[0 .. *count) and *count := the number written:
 * `owned` replaces each buffer[i] with a copy from VOXOsapiHeap_allocateString (freeing the old
 * one with VOXOsapiHeap_freeString); otherwise the name is copied into the existing buffer[i],
 * which must hold DAVE_CONTENT_FILTER_NAME_MAX + 1 characters (a NULL one is refused: FALSE). */
VOXDllExport VOXBoolean DAVEParticipant_getContentFilterTypes(struct DAVEParticipant *self, char **buffer,
                                                              int32_t *count, VOXBoolean owned,
                                                              struct ZIZOWorker *worker);

/* How the core reads the cookie sequence a writer evaluation returns: its length, and the octets
 * of one cookie (*length of them). The library that wraps the filter classes sets it; until then
 * no writer filters for its readers. */
struct DAVECookieSequenceAccess {
    int32_t (*length)(const void *cookies);
    const uint8_t *(*cookie)(const void *cookies, int32_t index, uint32_t *length);
};
VOXDllExport void DAVEContentFilter_setCookieSequenceAccess(const struct DAVECookieSequenceAccess *access);

/* Evaluates a sample against a content-filtered topic's current compiled filter: TRUE when it
 * passes (also when nothing is compiled). `serialized`: the sample is serialized, which needs a
 * type with evaluateOnSerialized (*evaluated := 0 and TRUE otherwise). Recompiles wait for
 * evaluations in progress. */
struct DAVEContentFilteredTopic;
VOXDllExport VOXBoolean DAVEContentFilteredTopic_evaluate(struct DAVEContentFilteredTopic *self, const void *sample,
                                                          VOXBoolean serialized,
                                                          const struct DAVEFilterSampleInfo *info,
                                                          int32_t *evaluated, struct ZIZOWorker *worker);
/* A copy of the topic's filter type (its class's functions and data). */
VOXDllExport VOXBoolean DAVEContentFilteredTopic_getFilterType(const struct DAVEContentFilteredTopic *self,
                                                               struct DAVEContentFilterType *type);
/* The current compile data (changes with each recompile: use DAVEContentFilteredTopic_evaluate
 * while the topic's expression may change). */
VOXDllExport void *DAVEContentFilteredTopic_getCompileData(const struct DAVEContentFilteredTopic *self);

VOX_EXTERN_C_END

#endif
