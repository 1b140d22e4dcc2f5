/* The seam between the presentation layer's records and the RTPS engine's types (C++ only).
 *
 * The presentation layer keeps the record layouts the API library relies on (GUIDs as four
 * host-order words, locators with encapsulation ids, policies as 32-bit words); the engine keeps
 * the forms its protocol work needs (GUIDs as prefix octets and an entity id, locator vectors,
 * one EndpointQos for announcing and matching). Times and durations need no conversion: both
 * sides hold VOXNtpTime. Everything that crosses between the two forms goes through the
 * functions here, so that code calling the engine with presentation records (or filling those
 * records from what the engine reports) has no field-by-field copies of its own.
 *
 * Direction: this module includes the engine's headers; the engine never includes this one. */
#ifndef daduvoriraz_dave_vocabulary_h
#define daduvoriraz_dave_vocabulary_h

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "dave/qos/dave_qos.h"
#include "dave/qos/dave_qos_extension.h"
#include "dave/common/dave_sample_info.h"
#include "dave/common/dave_types.h"
#include "rtps/discovery/disc_data.h"
#include "netio/netio_locator.h"
#include "osapi/osapi_dll.h"
#include "rtps/rtps_endpoint.h"
#include "rtps/rtps_param.h"
#include "rtps/rtps_types.h"

namespace vox::dave {

/* ---- Identity ----------------------------------------------------------------------------------- */

/* Word i of a DAVEGuid is octets 4i..4i+3 of the GUID read big-endian; the fourth word is the
 * entity id exactly as rtps::EntityId holds it. */
VOXDllExport rtps::Guid toEngine(const DAVEGuid &guid);
VOXDllExport DAVEGuid toDave(const rtps::Guid &guid);
/* The 16 octets in network order (the public GUID and the sample information's form). */
VOXDllExport rtps::Guid toEngine(const DAVEOctetGuid &guid);
VOXDllExport DAVEOctetGuid toDaveOctets(const rtps::Guid &guid);
/* The instance handle of an entity: its GUID's 16 octets in network order. */
inline DAVEInstanceHandle handleOf(const rtps::Guid &guid)
{
    DAVEInstanceHandle handle{};
    const rtps::GuidOctets octets = rtps::toOctets(guid);
    std::memcpy(handle.value, octets.data(), sizeof(handle.value));
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

/* Sequence numbers: {high, low} against one 64-bit number. The presentation layer's unknown
 * value {-1, 0xFFFFFFFF} and the protocol's {-1, 0} both mean "unknown" and map onto each
 * other. */
inline constexpr DAVESequenceNumber kDaveSequenceNumberUnknown{-1, 0xFFFFFFFFu};
VOXDllExport rtps::SequenceNumber toEngine(const DAVESequenceNumber &sn);
/* Inline: the sample information converts three of these per sample. */
inline DAVESequenceNumber toDave(rtps::SequenceNumber sn)
{
    if (sn == rtps::kSequenceNumberUnknown) {
        return kDaveSequenceNumberUnknown;
    }
    return DAVESequenceNumber{static_cast<int32_t>(static_cast<uint64_t>(sn) >> 32), static_cast<uint32_t>(sn)};
}
/* A protocol status's sequence number: the engine's 0 or less (none yet) is unknown. */
inline DAVESequenceNumber toDaveStatus(rtps::SequenceNumber sn)
{
    return sn <= 0 ? kDaveSequenceNumberUnknown : toDave(sn);
}

VOXDllExport rtps::SampleIdentity toEngine(const DAVESampleIdentity &identity);
VOXDllExport DAVESampleIdentity toDave(const rtps::SampleIdentity &identity);

/* Instance handle against the key hash the engine sends and receives. A handle that is not valid
 * gives no key hash (false); a key hash gives a valid handle of 16 octets. */
VOXDllExport bool toEngine(const DAVEInstanceHandle &handle, rtps::KeyHash *keyHash);
VOXDllExport DAVEInstanceHandle toDave(const rtps::KeyHash &keyHash);

/* Source and reception timestamps of the sample information (seconds and nanoseconds). */
VOXDllExport DAVESampleTime toSampleTime(const VOXNtpTime &time);

/* ---- Locators ----------------------------------------------------------------------------------- */

/* The engine routes by kind, port and address; encapsulation ids stay with the presentation
 * record (an engine locator converts to one without any). */
VOXDllExport netio::Locator toEngine(const DAVELocator &locator);
VOXDllExport DAVELocator toDave(const netio::Locator &locator);
/* The list's first `count` locators (a count outside 0..DAVE_LOCATOR_LIST_MAX is clamped). */
VOXDllExport std::vector<netio::Locator> toEngine(const DAVELocatorQosPolicy &list);
/* False when more than DAVE_LOCATOR_LIST_MAX locators are given; the list then holds the first
 * DAVE_LOCATOR_LIST_MAX of them. */
VOXDllExport bool toDave(const std::vector<netio::Locator> &locators, DAVELocatorQosPolicy *list);
/* The encapsulation ids of the list's locators that have any, appended to `out` (a locator once). */
VOXDllExport void encapsulationsOf(const DAVELocatorQosPolicy &list, std::vector<disc::LocatorEncapsulations> *out);
/* Each locator of the list takes the ids announced for it (at most DAVE_LOCATOR_ENCAPSULATION_MAX). */
VOXDllExport void applyEncapsulations(const std::vector<disc::LocatorEncapsulations> &ids, DAVELocatorQosPolicy *list);

/* ---- QoS ---------------------------------------------------------------------------------------- */

/* The name-value pairs of the list's properties marked to propagate (what an endpoint announces
 * of its properties), in order. */
VOXDllExport std::vector<std::pair<std::string, std::string>> propagatedProperties(const DAVESequenceProperty &list);

/* The policies of one writer or reader that discovery announces and matching compares, as the
 * presentation layer holds them. Deadline, latency budget and lifespan have no record of their
 * own there (a duration each); ownership strength is a plain word. */
struct EndpointPolicies {
    DAVEDurabilityQosPolicy durability;
    VOXNtpTime deadline;
    VOXNtpTime latencyBudget;
    DAVELivelinessQosPolicy liveliness;
    DAVEReliabilityQosPolicy reliability;
    DAVEOwnershipQosPolicy ownership;
    int32_t ownershipStrength;
    DAVEDestinationOrderQosPolicy destinationOrder;
    DAVEPresentationQosPolicy presentation;
    DAVEPartitionQosPolicy partition;
    DAVEHistoryQosPolicy history;
    VOXNtpTime lifespan;
    DAVEDataRepresentationQosPolicy dataRepresentation;
    DAVETypeConsistencyEnforcementQosPolicy typeConsistency;
};

/* Partition names of the comma-joined buffer (length -1 or 0, or a NULL buffer: none). */
VOXDllExport std::vector<std::string> partitionNames(const DAVEPartitionQosPolicy &partition);

/* The engine's record of these policies. Kinds keep their numbers (the engine's enumerations are
 * numbered as the presentation layer's kinds); a kind outside the engine's range is refused
 * (false, *qos unchanged). */
VOXDllExport bool toEngine(const EndpointPolicies &policies, disc::EndpointQos *qos);

/* The policies from the engine's record, e.g. of a discovered endpoint. Only the members the
 * engine knows are written (of compression, the ids alone); the others (durability storage
 * settings, compression level and threshold, acknowledgment mode, ...) keep what the caller put
 * there. The partition names are joined with "," into the
 * caller's buffer (partition.maximum characters at partition.buffer, NUL included); false when
 * they do not fit (length then -1) or there are more representations than
 * DAVE_DATA_REPRESENTATION_MAX. */
VOXDllExport bool toDave(const disc::EndpointQos &qos, EndpointPolicies *policies);
/* The type consistency an announcement gives. */
VOXDllExport void toDave(const disc::TypeConsistency &consistency, DAVETypeConsistencyEnforcementQosPolicy *policy);

/* ---- Reliability protocol ----------------------------------------------------------------------- */

/* A reliable writer's protocol in the engine's form: its heartbeat period (at least 1 ms) and
 * the rest (rtps::WriterProtocol). False, and nothing written, for a protocol never set (a zero
 * heartbeat period, as DAVEPsWriterQos_initialize leaves it): the engine keeps its defaults.
 * The default heartbeats per max samples (8) leaves the engine its own pacing of the heartbeats
 * that ride along the data (it asks every half of the history's limit: more often drew more
 * acknowledgments than it saved waits); other values are taken as they are. */
VOXDllExport bool toEngine(const DAVESrWriterProperty &property, std::chrono::milliseconds *heartbeatPeriod,
                           rtps::WriterProtocol *protocol);

/* A reliable reader's protocol into its engine configuration: heartbeat response delays,
 * heartbeat suppression, NACK period and receive window (the most changes kept out of order per
 * writer). The defaults of the suppression (62.5 ms) and of the receive window (256) leave the
 * engine its own: a writer waiting for acknowledgments asks again within milliseconds when an
 * answer went missing, which a suppression would hold back for the whole duration, and a fast
 * writer's burst after one lost change goes beyond 256 changes, all of which a smaller window
 * drops and has repaired. Other values are taken as they are; a zero (never set) time is none. */
VOXDllExport void toEngine(const DAVESrReaderProperty &property, rtps::ReaderConfig *config);

/* A reader's bounds on samples that come in fragments (a user reader's resource limits or a
 * builtin reader's fragmentation limits: the members are named alike); a bound left unset (0 or
 * unlimited) keeps the engine's. */
template <typename Limits>
void fragmentLimitsToEngine(const Limits &limits, rtps::ReaderConfig *config)
{
    config->fragmentsRefused = limits.disableFragmentationSupport != 0;
    if (limits.maxFragmentedSamplesPerRemoteWriter > 0) {
        config->maxReassemblies = static_cast<std::size_t>(limits.maxFragmentedSamplesPerRemoteWriter);
    }
    if (limits.fragmentedSampleAllocation.maximal > 0) {
        config->maxReassembliesTotal = static_cast<std::size_t>(limits.fragmentedSampleAllocation.maximal);
    }
    if (limits.maxFragmentsPerSample > 0) {
        config->maxFragmentsPerSample = static_cast<std::size_t>(limits.maxFragmentsPerSample);
    }
}

}  // namespace vox::dave

#endif
