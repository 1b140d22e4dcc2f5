/* The presentation layer's sample information: what a reader hands out with every sample.
 *
 * The API library lends these records to the application under its public name, so the layout
 * (field order, widths and natural alignment) is fixed and must not change. Every field is plain
 * value data; the record owns nothing. */
#ifndef daduvoriraz_dave_sample_info_h
#define daduvoriraz_dave_sample_info_h

#include "dave/common/dave_types.h"

/* Sample, view and instance states; a reader's masks are ORs of these bits. */
#define DAVE_READ_SAMPLE_STATE 1u
#define DAVE_NOT_READ_SAMPLE_STATE 2u
#define DAVE_NEW_VIEW_STATE 1u
#define DAVE_NOT_NEW_VIEW_STATE 2u
#define DAVE_ALIVE_INSTANCE_STATE 1u
#define DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE 2u
#define DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE 4u

/* A time stamp of a sample: seconds and nanoseconds. Invalid is {-1, 0xFFFFFFFF}. */
struct DAVESampleTime {
    int64_t sec;
    uint32_t nanosec;
};

struct DAVESampleInfo {
    uint32_t sampleState;
    uint32_t viewState;
    uint32_t instanceState;
    struct DAVESampleTime sourceTimestamp;
    struct DAVEInstanceHandle instanceHandle;
    struct DAVEInstanceHandle publicationHandle;
    int32_t disposedGenerationCount;
    int32_t noWritersGenerationCount;
    int32_t sampleRank;
    int32_t generationRank;
    int32_t absoluteGenerationRank;
    uint8_t validData;
    struct DAVESampleTime receptionTimestamp;
    /* Where the sample came from: a sample injected into a remote writer queue carries its
     * identity's sequence number and writer GUID here. */
    struct DAVESequenceNumber publicationSequenceNumber;
    struct DAVESequenceNumber receptionSequenceNumber;
    struct DAVEOctetGuid publicationGuid;
    struct DAVESequenceNumber reservedSequenceNumber;
    struct DAVEOctetGuid sampleIdentityGuid;
    struct DAVESequenceNumber sampleIdentitySequenceNumber;
    struct DAVEOctetGuid relatedSampleIdentityGuid;
    struct DAVESequenceNumber relatedSampleIdentitySequenceNumber;
    uint32_t flag;
    struct DAVEOctetGuid sourceGuid;
    struct DAVEOctetGuid relatedSourceGuid;
    struct DAVEOctetGuid relatedReaderGuid;
    struct DAVEOctetGuid topicQueryGuid;
    uint32_t reservedWords[7];
    uint32_t reservedWord;       /* 0xFFFF in a new record */
    uint32_t opaqueWords[2];     /* the two opaque words of the write parameters */
    uint32_t reservedTail[3];
};

VOX_EXTERN_C_BEGIN

/* Copies source into destination (the record holds no references, so a field copy is deep).
 * Gives destination, or NULL when either argument is NULL. */
VOXDllExport struct DAVESampleInfo *DAVESampleInfo_copy(struct DAVESampleInfo *destination,
                                                        const struct DAVESampleInfo *source);
/* Releases what the record holds: nothing today. NULL is accepted. */
VOXDllExport void DAVESampleInfo_finalize(struct DAVESampleInfo *info);
/* What a content filter on the reader side sees of a received sample: its identity, its related
 * identity and its source, related source and related reader GUIDs, as the sample information
 * holds them (priority 0, as a writer's filter sees it). A NULL info gives the unknown
 * identities and zero GUIDs. */
struct DAVEFilterSampleInfo;
VOXDllExport void DAVESampleInfo_toFilterSampleInfo(const struct DAVESampleInfo *info,
                                                    struct DAVEFilterSampleInfo *out);

VOX_EXTERN_C_END

#endif
