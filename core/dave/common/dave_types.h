/* Value records that the presentation layer exchanges with the API library.
 *
 * Their layouts are fixed: the API library converts its public records into these field by field
 * (and, where the layouts are the same, hands its own records over directly). GUIDs are kept as
 * four 32-bit words in host byte order; every other value keeps the byte order it arrives in. */
#ifndef daduvoriraz_dave_types_h
#define daduvoriraz_dave_types_h

#include "osapi/osapi_types.h"

/* GUID as four host-order words: three of prefix (host, application, instance), then the entity
 * id whose lowest octet is the entity kind. */
struct DAVEGuid {
    uint32_t value[4];
};

/* GUID as 16 octets in network order. */
struct DAVEOctetGuid {
    uint8_t value[16];
};

/* Instance handle: a key hash, the number of its significant octets and a validity word (0
 * invalid; 1 to 4 valid, also telling the kind of key hash). */
struct DAVEInstanceHandle {
    uint8_t value[16];
    uint32_t length;
    int32_t isValid;
};

struct DAVESequenceNumber {
    int32_t high;
    uint32_t low;
};

struct DAVESampleIdentity {
    struct DAVEGuid writerGuid;
    struct DAVESequenceNumber sequenceNumber;
};

/* Octet sequence that borrows its buffer. */
struct DAVEOctetSequence {
    uint32_t maximum;
    uint32_t length;
    uint8_t *buffer;
};

/* Locators: a fixed number of encapsulation slots per locator and of locators per list. */
#define DAVE_LOCATOR_ENCAPSULATION_MAX 4
#define DAVE_LOCATOR_LIST_MAX 16

struct DAVELocator {
    int32_t kind;
    uint8_t address[16];
    uint32_t port;
    int32_t encapsulationCount;
    uint16_t encapsulations[DAVE_LOCATOR_ENCAPSULATION_MAX];
};

struct DAVELocatorQosPolicy {
    int32_t count;
    struct DAVELocator locators[DAVE_LOCATOR_LIST_MAX];
};

/* One installed transport as a participant announces it. */
struct VOXNetioTransportInfo {
    int32_t class_id;
    int32_t message_size_max;
};

/* View of a caller's array of transport infos. */
struct DAVETransportInfoSequence {
    uint32_t maximum;
    uint32_t length;
    struct VOXNetioTransportInfo *buffer;
};

struct DAVEProductVersion {
    uint8_t major;
    uint8_t minor;
    uint8_t release;
    uint8_t revision;
};

/* Coherent-set information carried with a sample. */
struct DAVECoherentSetInfo {
    struct DAVEOctetGuid guid;
    struct DAVESequenceNumber coherentSetSequenceNumber;
    struct DAVESequenceNumber groupCoherentSetSequenceNumber;
    uint32_t incompleteCoherentSet;
};

/* Parameters of one write. The pointers refer to caller storage that must outlive the write. */
struct DAVEWriteParams {
    struct VOXNtpTime *sourceTimestamp;       /* NULL: no timestamp given */
    struct DAVEOctetSequence *cookie;
    struct DAVEInstanceHandle *handle;
    int32_t priority;
    int32_t flushOnWrite;
    struct DAVESampleIdentity identity;       /* filled by the write */
    struct DAVESampleIdentity relatedIdentity;
    uint32_t flag;
    struct DAVEGuid relatedReaderGuid;
    struct DAVEGuid sourceGuid;
    struct DAVEGuid relatedSourceGuid;
    struct DAVEGuid topicQueryGuid;
    struct DAVEProductVersion remoteProductVersion;
    uint32_t opaqueWords[2];
};

/* The writer history's record of an original writer. */
struct DAVEWriterHistoryOriginalWriterInfo {
    struct DAVEGuid virtualGuid;
    struct DAVESequenceNumber virtualSequenceNumber;
};

/* A reader's content filter as discovery carries it. The parameters are consecutive
 * NUL-terminated texts in `parameters`. */
struct DAVEContentFilterProperty {
    uint32_t totalLength;
    char *contentFilterTopicName;
    char *relatedTopicName;
    char *filterClassName;
    char *filterExpression;
    char *parameters;
    int32_t parameterCount;
};

VOX_EXTERN_C_BEGIN

/* Three-way order of two versions: major, then minor, release and revision. */
VOXDllExport int DAVEProductVersion_compare(const struct DAVEProductVersion *left,
                                            const struct DAVEProductVersion *right);
/* Reads "major.minor.release.revision" (each 0 to 255, decimal, nothing after the fourth number)
 * into *version; FALSE, leaving *version unchanged, for any other text. */
VOXDllExport VOXBoolean DAVEProductVersion_fromString(const char *text, struct DAVEProductVersion *version);

/* Non-zero when all fields of the two records are equal. */
VOXDllExport int DAVECoherentSetInfo_equal(const struct DAVECoherentSetInfo *left,
                                           const struct DAVECoherentSetInfo *right);

VOX_EXTERN_C_END

#endif
