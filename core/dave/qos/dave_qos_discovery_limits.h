/* Sizing of the participant's builtin discovery endpoints, filled from the participant's resource
 * limits. Embedded in the participant-discovery, endpoint-discovery and liveliness properties. */
#ifndef daduvoriraz_dave_qos_discovery_limits_h
#define daduvoriraz_dave_qos_discovery_limits_h

#include "osapi/osapi_types.h"

/* Sizing of one builtin reader: fourteen counts (remote entities, samples, instances and their
 * growth, per remote writer and in total) in the order the reader's tables are created. */
#define DAVE_BUILTIN_READER_LIMITS_COUNT 14
struct DAVEBuiltinReaderLimits {
    int32_t count[DAVE_BUILTIN_READER_LIMITS_COUNT];
};

/* Sizing of one builtin writer: initial and most instances, initial and most samples, and the
 * remote readers per instance. */
#define DAVE_BUILTIN_WRITER_LIMITS_COUNT 5
struct DAVEBuiltinWriterLimits {
    int32_t count[DAVE_BUILTIN_WRITER_LIMITS_COUNT];
};

/* Lengths of the variable-size data every discovery plug-in sends and accepts. */
struct DAVESdpProperty {
    int32_t participantUserDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t publisherGroupDataMaxLength;
    int32_t writerUserDataMaxLength;
    int32_t subscriberGroupDataMaxLength;
    int32_t readerUserDataMaxLength;
    int32_t maxPartitions;
    int32_t maxPartitionCumulativeCharacters;
    int32_t typeCodeMaxSerializedLength;
    int32_t typeObjectMaxSerializedLength;
    int32_t serializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectMaxDeserializedLength;
    int32_t deserializedTypeObjectDynamicAllocationThreshold;
    int32_t contentFilterPropertyMaxLength;
    int32_t channelSeqMaxLength;
    int32_t channelFilterExpressionMaxLength;
};

/* Participant-discovery base: the common lengths, the participant's property and transport-info
 * lengths, the announcement writer and reader. */
struct DAVESpdpBaseLimits {
    struct DAVESdpProperty sdp;
    int32_t propertyListMaxLength;
    int32_t propertyStringMaxLength;
    int32_t transportInfoListMaxLength;
    struct DAVEBuiltinWriterLimits writer;
    struct DAVEBuiltinReaderLimits reader;
};

/* Endpoint discovery: the common lengths, the publication and subscription readers and writers,
 * and the property and data-tag lengths of remote endpoints. */
struct DAVESedpLimits {
    struct DAVESdpProperty sdp;
    struct DAVEBuiltinReaderLimits publicationReader;
    struct DAVEBuiltinReaderLimits subscriptionReader;
    struct DAVEBuiltinWriterLimits publicationWriter;
    struct DAVEBuiltinWriterLimits subscriptionWriter;
    int32_t writerPropertyListMaxLength;
    int32_t writerPropertyStringMaxLength;
    int32_t readerPropertyListMaxLength;
    int32_t readerPropertyStringMaxLength;
    int32_t writerDataTagListMaxLength;
    int32_t writerDataTagStringMaxLength;
    int32_t readerDataTagListMaxLength;
    int32_t readerDataTagStringMaxLength;
};

/* Participant liveliness: the message reader and writer and the largest message data. */
struct DAVELivelinessLimits {
    struct DAVEBuiltinReaderLimits reader;
    struct DAVEBuiltinWriterLimits writer;
    int32_t interParticipantDataMaxLength;
};

#endif
