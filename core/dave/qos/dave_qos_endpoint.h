/* Endpoint QoS records of the presentation layer: the reliability protocol settings of readers
 * and writers, their protocol properties, and the readers' and writers' resource limits and
 * availability settings. Conventions of dave_qos.h (booleans 32-bit words, durations NTP times). */
#ifndef daduvoriraz_dave_qos_endpoint_h
#define daduvoriraz_dave_qos_endpoint_h

#include "osapi/osapi_types.h"
#include "dave/common/dave_types.h"
#include "dave/qos/dave_qos.h"

/* Endpoint flag of a protocol property: the endpoint keeps no per-reader or per-writer state. */
#define DAVE_ENDPOINT_FLAG_STATELESS 0x2

/* DAVESrReaderProperty and DAVESrWriterProperty: dave_qos.h. */

struct DAVEReaderProtocolProperty {
    struct DAVEGuid virtualGuid;
    int32_t expectsInlineQos;
    int32_t disablePositiveAcks;
    int32_t propagateDisposeOfUnregisteredInstances;
    int32_t propagateUnregisterOfDisposedInstances;
    uint16_t endpointFlags; /* DAVE_ENDPOINT_FLAG_* */
    struct DAVESrReaderProperty reliableReader;
};

struct DAVEWriterProtocolProperty {
    struct DAVEGuid virtualGuid;
    int32_t disablePositiveAcks;
    int32_t disableInlineKeyhash;
    int32_t serializeKeyWithDispose;
    int32_t initialVirtualSequenceNumberHigh;
    uint32_t initialVirtualSequenceNumberLow;
    uint16_t endpointFlags; /* DAVE_ENDPOINT_FLAG_* */
    struct DAVESrWriterProperty reliableWriter;
};

/* A required group of endpoints: its role name (borrowed) and how many must be matched. */
struct DAVEEndpointGroup {
    char *roleName;
    int32_t quorumCount;
};

/* Required-subscription settings. The group list and the string area may share one buffer
 * prepared by the API library (group entries first, role-name characters after them). */
struct DAVEAvailabilityQosPolicy {
    int32_t enableRequiredSubscriptions;
    struct VOXNtpTime maxDataAvailabilityWaitingTime;
    struct VOXNtpTime maxEndpointAvailabilityWaitingTime;
    int32_t groupCapacity;
    int32_t groupLength;
    struct DAVEEndpointGroup *groups;
    int32_t stringCapacity;
    int32_t stringUsed;
    char *strings;
};

/* Tables and limits of one reader. Growth records: initial and maximum from the reader's policy,
 * the increment prepared by the caller. Booleans 32-bit words, delays NTP times. */
struct DAVEReaderResourceLimitsQosPolicy {
    int32_t maxSamplesPerRemoteWriter;
    struct DAVEGrowthProperty remoteWriterAllocation;
    struct DAVEGrowthProperty infoAllocation;
    struct DAVEGrowthProperty remoteWritersPerInstanceAllocation;
    struct DAVEGrowthProperty outstandingReadAllocation;
    int32_t maxSamplesPerRead;
    int32_t disableFragmentationSupport;
    struct DAVEGrowthProperty fragmentedSampleAllocation;
    int32_t maxFragmentedSamplesPerRemoteWriter;
    int32_t maxFragmentsPerSample;
    int32_t dynamicallyAllocateFragmentedSamples;
    int32_t maxTotalInstances; /* 0 automatic, -2 automatic length, -1 unlimited */
    struct DAVEGrowthProperty remoteVirtualWriterAllocation;
    struct DAVEGrowthProperty remoteVirtualWritersPerInstanceAllocation;
    int32_t maxQueryConditionFilters;
    int32_t maxRemoteWritersPerSample;
    int32_t maxAppAckResponseLength;
    int32_t keepMinimumStateForInstances;
    struct DAVEGrowthProperty topicQueryAllocation;
    struct DAVEGrowthProperty attachedSegmentAllocation;
    int32_t aliveInstanceRemoval;     /* 0 none, 1 empty, 2 fully processed, 3 any */
    int32_t disposedInstanceRemoval;
    int32_t noWritersInstanceRemoval;
    struct VOXNtpTime autopurgeRemoteNotAliveWriterDelay;
    struct VOXNtpTime autopurgeRemoteVirtualWriterDelay;
};

/* Instance-replacement kinds of a writer: 0 unregistered, 1 alive, 2 disposed, 3 alive then
 * disposed, 4 disposed then alive, 5 alive or disposed. */
#define DAVE_INSTANCE_REPLACEMENT_KIND_COUNT 6

/* Tables and limits of one writer. */
struct DAVEWriterResourceLimitsQosPolicy {
    int32_t initialConcurrentBlockingThreads;
    int32_t maxConcurrentBlockingThreads;
    int32_t maxRemoteReaderFilters;
    int32_t initialBatches;
    int32_t maxBatches;
    int32_t cookieMaxLength;
    int32_t instanceReplacementKind;
    int32_t replaceEmptyInstances;
    int32_t autoregisterInstances;
    int32_t initialVirtualWriters;
    int32_t maxVirtualWriters;
    int32_t maxRemoteReaders;
    int32_t maxAppAckRemoteReaders;
    int32_t initialActiveTopicQueries;
    int32_t maxActiveTopicQueries;
    struct DAVEGrowthProperty loanedSampleAllocation;
};

#endif
