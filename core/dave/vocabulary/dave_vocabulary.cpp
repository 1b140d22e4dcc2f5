/*
 * Translates identifiers, locators and QoS records between the presentation layer's layouts and
 * the engine's, field by field and without state between calls. Compound conversions build on
 * simple ones: a sample identity goes through the GUID and sequence number overloads, a locator
 * list through the single locator's, and the endpoint policies through partitionNames. Lists are
 * cut to the fixed capacity of the record, and where a caller needs to know of a loss or a refusal
 * the function returns false. Encapsulation ids travel apart from their locators: encapsulationsOf
 * collects them, and applyEncapsulations puts them back once the list has been filled by toDave.
 */
#include "dave/vocabulary/dave_vocabulary.h"

#include <algorithm>
#include <cstring>

#include "osapi/osapi_clock.h"
#include "osapi/osapi_time.h"

namespace vox::dave {

namespace {

// Shifts make the result independent of the host's byte order: octets 01 02 03 04 give 0x01020304.
// Each octet is widened to 32 unsigned bits first, since a shift by 24 on a promoted int could
// reach the sign bit.
uint32_t readWord(const uint8_t *octets)
{
    return (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) | octets[3];
}

// The inverse of readWord: 0x01020304 is stored as 01 02 03 04. The casts keep the low eight bits
// of each shifted word.
void writeWord(uint8_t *octets, uint32_t word)
{
    octets[0] = static_cast<uint8_t>(word >> 24);
    octets[1] = static_cast<uint8_t>(word >> 16);
    octets[2] = static_cast<uint8_t>(word >> 8);
    octets[3] = static_cast<uint8_t>(word);
}


/* A policy kind within [lowest, highest] as the engine's enumeration. */
template <typename Kind>
bool kindOf(int32_t value, int32_t lowest, int32_t highest, Kind *out)
{
    // The range is checked before the cast because a cast alone would accept a number that has no
    // enumerator. On refusal *out keeps its value.
    if (value < lowest || value > highest) {
        return false;
    }
    *out = static_cast<Kind>(value);
    return true;
}

}  // namespace

rtps::Guid toEngine(const DAVEGuid &guid)
{
    rtps::Guid out;
    // Three words fill the twelve prefix octets: word 2 lands on octets 8 to 11. The entity id is
    // copied as a number afterwards, with no change of octet order.
    for (int i = 0; i < 3; ++i) {
        writeWord(out.prefix.data() + 4 * i, guid.value[i]);
    }
    out.entityId.value = guid.value[3];
    return out;
}

DAVEGuid toDave(const rtps::Guid &guid)
{
    DAVEGuid out{};
    for (int i = 0; i < 3; ++i) {
        out.value[i] = readWord(guid.prefix.data() + 4 * i);
    }
    out.value[3] = guid.entityId.value;
    return out;
}

rtps::Guid toEngine(const DAVEOctetGuid &guid) { return rtps::guidFromOctets(guid.value); }

DAVEOctetGuid toDaveOctets(const rtps::Guid &guid)
{
    DAVEOctetGuid out{};
    const rtps::GuidOctets octets = rtps::toOctets(guid);
    // The octet array sets the length of the copy, so out.value must hold at least that many
    // octets.
    std::memcpy(out.value, octets.data(), octets.size());
    return out;
}

rtps::SequenceNumber toEngine(const DAVESequenceNumber &sn)
{
    // Both halves have to match for the unknown value; {-1, 5} is converted as an ordinary number.
    if (sn.high == kDaveSequenceNumberUnknown.high && sn.low == kDaveSequenceNumberUnknown.low) {
        return rtps::kSequenceNumberUnknown;
    }
    // The high word passes through unsigned types so that no negative value is shifted. {1, 2}
    // becomes 4294967298, which is 1 * 2^32 + 2.
    return static_cast<rtps::SequenceNumber>((static_cast<uint64_t>(static_cast<uint32_t>(sn.high)) << 32) | sn.low);
}

rtps::SampleIdentity toEngine(const DAVESampleIdentity &identity)
{
    return rtps::SampleIdentity{toEngine(identity.writerGuid), toEngine(identity.sequenceNumber)};
}

DAVESampleIdentity toDave(const rtps::SampleIdentity &identity)
{
    return DAVESampleIdentity{toDave(identity.writer), toDave(identity.sn)};
}

bool toEngine(const DAVEInstanceHandle &handle, rtps::KeyHash *keyHash)
{
    // An invalid handle leaves *keyHash untouched, so callers must test the result before using
    // it. The handle's length plays no part here.
    if (handle.isValid == 0) {
        return false;
    }
    std::memcpy(keyHash->data(), handle.value, keyHash->size());
    return true;
}

DAVEInstanceHandle toDave(const rtps::KeyHash &keyHash)
{
    DAVEInstanceHandle out{};
    std::memcpy(out.value, keyHash.data(), keyHash.size());
    out.length = static_cast<uint32_t>(keyHash.size());
    out.isValid = 1;
    return out;
}

DAVESampleTime toSampleTime(const VOXNtpTime &time)
{
    DAVESampleTime out{};
    VOXNtpTime_unpackToNanosec(&time, &out.sec, &out.nanosec);
    return out;
}

netio::Locator toEngine(const DAVELocator &locator)
{
    netio::Locator out;
    out.kind = locator.kind;
    out.port = locator.port;
    std::memcpy(out.address.data(), locator.address, out.address.size());
    return out;
}

DAVELocator toDave(const netio::Locator &locator)
{
    // Value initialisation also zeroes the encapsulation count, so a converted locator carries no
    // ids until applyEncapsulations runs on it.
    DAVELocator out{};
    out.kind = locator.kind;
    out.port = locator.port;
    std::memcpy(out.address, locator.address.data(), locator.address.size());
    return out;
}

std::vector<netio::Locator> toEngine(const DAVELocatorQosPolicy &list)
{
    // Clamping comes before the cast to an unsigned size: a count of -1 would otherwise ask
    // reserve for an enormous amount and fail.
    const int32_t count = std::clamp<int32_t>(list.count, 0, DAVE_LOCATOR_LIST_MAX);
    std::vector<netio::Locator> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        out.push_back(toEngine(list.locators[i]));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> propagatedProperties(const DAVESequenceProperty &list)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The null test sits in the loop condition, so a list without elements gives an empty result
    // whatever its length says.
    for (uint32_t i = 0; list.elements != nullptr && i < list.length; ++i) {
        const DAVEProperty &property = list.elements[i];
        // A property without a name is skipped, while one without a value is kept with an empty
        // string, because a std::string cannot be built from a null pointer.
        if (property.propagate != 0 && property.name != nullptr) {
            out.emplace_back(property.name, property.value != nullptr ? property.value : "");
        }
    }
    return out;
}

// Appends without clearing *out, so the ids of several lists can be gathered by repeated calls. If
// a locator comes up again, its first ids stay and the later ones are ignored, not merged.
void encapsulationsOf(const DAVELocatorQosPolicy &list, std::vector<disc::LocatorEncapsulations> *out)
{
    const int32_t count = std::clamp<int32_t>(list.count, 0, DAVE_LOCATOR_LIST_MAX);
    for (int32_t i = 0; i < count; ++i) {
        const DAVELocator &locator = list.locators[i];
        const int32_t n = std::clamp<int32_t>(locator.encapsulationCount, 0, DAVE_LOCATOR_ENCAPSULATION_MAX);
        // A locator without ids gets no entry, so it cannot block a later occurrence of the same
        // locator that does have some.
        if (n == 0) {
            continue;
        }
        disc::LocatorEncapsulations entry{toEngine(locator), {locator.encapsulations, locator.encapsulations + n}};
        const auto same = [&](const disc::LocatorEncapsulations &e) { return e.locator == entry.locator; };
        if (std::find_if(out->begin(), out->end(), same) == out->end()) {
            out->push_back(std::move(entry));
        }
    }
}

// The list's count and locators must be filled in beforehand, as they are the search keys. A
// locator without an entry keeps the ids it has.
void applyEncapsulations(const std::vector<disc::LocatorEncapsulations> &ids, DAVELocatorQosPolicy *list)
{
    const int32_t count = std::clamp<int32_t>(list->count, 0, DAVE_LOCATOR_LIST_MAX);
    for (int32_t i = 0; i < count && !ids.empty(); ++i) {
        DAVELocator &locator = list->locators[i];
        // The engine form serves as the key because it leaves out the encapsulation ids, which are
        // about to be overwritten and must not affect the comparison.
        const netio::Locator key = toEngine(locator);
        for (const disc::LocatorEncapsulations &entry : ids) {
            if (entry.locator != key) {
                continue;
            }
            // Ids beyond the record's capacity are dropped, and the function has no result to tell
            // the caller so.
            const std::size_t n = std::min<std::size_t>(entry.ids.size(), DAVE_LOCATOR_ENCAPSULATION_MAX);
            std::copy_n(entry.ids.begin(), n, locator.encapsulations);
            locator.encapsulationCount = static_cast<int32_t>(n);
            break;
        }
    }
}

bool toDave(const std::vector<netio::Locator> &locators, DAVELocatorQosPolicy *list)
{
    const std::size_t count = std::min<std::size_t>(locators.size(), DAVE_LOCATOR_LIST_MAX);
    for (std::size_t i = 0; i < count; ++i) {
        list->locators[i] = toDave(locators[i]);
    }
    // Entries past the new count keep their old contents, so readers must go by the count.
    list->count = static_cast<int32_t>(count);
    return count == locators.size();
}

std::vector<std::string> partitionNames(const DAVEPartitionQosPolicy &partition)
{
    std::vector<std::string> names;
    if (partition.buffer == nullptr || partition.length <= 0) {
        return names;
    }
    // strnlen stops at the first NUL or at the given length, whichever comes first, so the buffer
    // needs no terminator within that length.
    const std::string text(partition.buffer, strnlen(partition.buffer, static_cast<std::size_t>(partition.length)));
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Empty names between commas are kept: "a,,b" gives "a", "" and "b". The last name has no
        // comma after it and takes the rest of the text.
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return names;
        }
        start = comma + 1;
    }
}

bool toEngine(const EndpointPolicies &p, disc::EndpointQos *qos)
{
    // Work happens on a copy that replaces *qos only at the end. A refused kind therefore changes
    // nothing, and members not assigned below keep the caller's values.
    disc::EndpointQos q = *qos;
    disc::TypeConsistencyKind consistency{};
    // The bounds must follow the engine's enumerations: a kind added there is refused here until
    // its upper limit is raised.
    if (!kindOf(p.durability.kind, 0, 3, &q.durability) || !kindOf(p.liveliness.kind, 0, 2, &q.liveliness) ||
        !kindOf(p.reliability.kind, DAVE_RELIABILITY_BEST_EFFORT, DAVE_RELIABILITY_RELIABLE, &q.reliability) ||
        !kindOf(p.ownership.kind, 0, 1, &q.ownership) || !kindOf(p.destinationOrder.kind, 0, 1, &q.destinationOrder) ||
        !kindOf(p.presentation.accessScope, 0, 2, &q.presentationScope) || !kindOf(p.history.kind, 0, 1, &q.history) ||
        !kindOf(p.typeConsistency.kind, 0, 1, &consistency)) {
        return false;
    }
    q.deadline = p.deadline;
    q.latencyBudget = p.latencyBudget;
    q.livelinessLease = p.liveliness.leaseDuration;
    q.maxBlockingTime = p.reliability.maxBlockingTime;
    q.ownershipStrength = p.ownershipStrength;
    q.coherentAccess = p.presentation.coherentAccess != 0;
    q.orderedAccess = p.presentation.orderedAccess != 0;
    q.partitions = partitionNames(p.partition);
    q.historyDepth = p.history.depth;
    q.lifespan = p.lifespan;
    // The length is unsigned, so only the upper bound needs a check; without it the copy could
    // read past the fixed array.
    const uint32_t representations = std::min<uint32_t>(p.dataRepresentation.length, DAVE_DATA_REPRESENTATION_MAX);
    q.dataRepresentations.assign(p.dataRepresentation.value, p.dataRepresentation.value + representations);
    q.compressionIds = p.dataRepresentation.compressionSettings.compressionIds;
    q.typeConsistency.kind = consistency;
    q.typeConsistency.ignoreSequenceBounds = p.typeConsistency.ignoreSequenceBounds != 0;
    q.typeConsistency.ignoreStringBounds = p.typeConsistency.ignoreStringBounds != 0;
    q.typeConsistency.ignoreMemberNames = p.typeConsistency.ignoreMemberNames != 0;
    q.typeConsistency.preventTypeWidening = p.typeConsistency.preventTypeWidening != 0;
    q.typeConsistency.forceTypeValidation = p.typeConsistency.forceTypeValidation != 0;
    q.typeConsistency.ignoreEnumLiteralNames = p.typeConsistency.ignoreEnumLiteralNames != 0;
    *qos = std::move(q);
    return true;
}

bool toDave(const disc::EndpointQos &q, EndpointPolicies *p)
{
    // A loss clears this flag but does not stop the conversion, so the remaining policies are
    // written even when the result is false.
    bool complete = true;
    p->durability.kind = static_cast<int32_t>(q.durability);
    p->deadline = q.deadline;
    p->latencyBudget = q.latencyBudget;
    p->liveliness.kind = static_cast<int32_t>(q.liveliness);
    p->liveliness.leaseDuration = q.livelinessLease;
    p->reliability.kind = static_cast<int32_t>(q.reliability);
    p->reliability.maxBlockingTime = q.maxBlockingTime;
    p->ownership.kind = static_cast<int32_t>(q.ownership);
    p->ownershipStrength = q.ownershipStrength;
    p->destinationOrder.kind = static_cast<int32_t>(q.destinationOrder);
    p->presentation.accessScope = static_cast<int32_t>(q.presentationScope);
    p->presentation.coherentAccess = q.coherentAccess ? 1 : 0;
    p->presentation.orderedAccess = q.orderedAccess ? 1 : 0;
    p->history.kind = static_cast<int32_t>(q.history);
    p->history.depth = q.historyDepth;
    p->lifespan = q.lifespan;

    std::string joined;
    for (std::size_t i = 0; i < q.partitions.size(); ++i) {
        joined += (i == 0 ? "" : ",") + q.partitions[i];
    }
    DAVEPartitionQosPolicy &partition = p->partition;
    // The comparison is strict to leave room for the NUL: "a" and "b" join to the three characters
    // "a,b", which need a maximum of at least 4.
    if (partition.buffer != nullptr && partition.maximum > 0 && joined.size() < static_cast<std::size_t>(partition.maximum)) {
        std::memcpy(partition.buffer, joined.c_str(), joined.size() + 1);
        partition.length = static_cast<int32_t>(joined.size());
    } else {
        // The buffer itself is not touched in this case; partitionNames reads a length of -1 as no
        // names.
        partition.length = -1;
        complete = false;
    }

    const std::size_t representations = std::min<std::size_t>(q.dataRepresentations.size(), DAVE_DATA_REPRESENTATION_MAX);
    std::copy_n(q.dataRepresentations.begin(), representations, p->dataRepresentation.value);
    p->dataRepresentation.length = static_cast<uint32_t>(representations);
    p->dataRepresentation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    p->dataRepresentation.compressionSettings.compressionIds = q.compressionIds;
    // Combined with the earlier value, so that representations that fit cannot hide partition
    // names that did not.
    complete = complete && representations == q.dataRepresentations.size();

    toDave(q.typeConsistency, &p->typeConsistency);
    return complete;
}

// Flags come out as exactly 0 or 1, whatever nonzero number the presentation layer had used for
// true.
void toDave(const disc::TypeConsistency &in, DAVETypeConsistencyEnforcementQosPolicy *out)
{
    out->kind = static_cast<int32_t>(in.kind);
    out->ignoreSequenceBounds = in.ignoreSequenceBounds ? 1 : 0;
    out->ignoreStringBounds = in.ignoreStringBounds ? 1 : 0;
    out->ignoreMemberNames = in.ignoreMemberNames ? 1 : 0;
    out->preventTypeWidening = in.preventTypeWidening ? 1 : 0;
    out->forceTypeValidation = in.forceTypeValidation ? 1 : 0;
    out->ignoreEnumLiteralNames = in.ignoreEnumLiteralNames ? 1 : 0;
}

namespace {

std::chrono::nanoseconds protocolTime(const VOXNtpTime &time)
{
    // A time with no finite duration becomes 365 days. That is about 3.2e16 ns, far below the
    // 64-bit limit of 9.2e18, so it can still be added to a clock reading without overflow.
    return osapi::toDuration(time).value_or(std::chrono::hours(24 * 365));
}

std::chrono::milliseconds protocolPeriod(const VOXNtpTime &time)
{
    // Rounds up, so 1.5 ms becomes 2 ms, and a zero is raised to 1 ms. A period of 0 ms would
    // leave a repeating timer no pause.
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(protocolTime(time)), std::chrono::milliseconds(1));
}

// These three defaults serve only to recognise a field left at its default. None of them is handed
// to the engine, so they must stay equal to the values the properties are initialised with.
constexpr int32_t kDefaultHeartbeatsPerMaxSamples = 8;
constexpr std::chrono::nanoseconds kDefaultHeartbeatSuppression = std::chrono::microseconds(62500);
constexpr int32_t kDefaultReceiveWindow = 256;

}  // namespace

bool toEngine(const DAVESrWriterProperty &p, std::chrono::milliseconds *heartbeatPeriod, rtps::WriterProtocol *out)
{
    // This test comes before any write, because protocolPeriod would turn the zero into a
    // valid-looking 1 ms.
    if (p.heartbeatPeriod.sec == 0 && p.heartbeatPeriod.frac == 0) {
        return false;
    }
    *heartbeatPeriod = protocolPeriod(p.heartbeatPeriod);
    rtps::WriterProtocol w;
    w.fastHeartbeatPeriod = protocolPeriod(p.fastHeartbeatPeriod);
    w.lateJoinerHeartbeatPeriod = protocolPeriod(p.lateJoinerHeartbeatPeriod);
    /* A lost or dropped change is asked for within the engine's own period, not a whole
     * configured one (longer than a short lifespan). */
    w.heartbeatAfterData = std::chrono::milliseconds(100);
    // {-1, 0} is a marker and not a time, so it has to be recognised before any conversion to a
    // duration.
    const bool virtualAuto = p.virtualHeartbeatPeriod.sec == -1 && p.virtualHeartbeatPeriod.frac == 0;
    // A time without a finite value becomes the largest duration here, not the year protocolTime
    // would give. Anything below 1 ms is raised to 1 ms.
    w.virtualHeartbeatPeriod =
            virtualAuto ? rtps::WriterProtocol::kVirtualHeartbeatAuto
                        : std::max(osapi::toDuration(p.virtualHeartbeatPeriod).value_or(std::chrono::nanoseconds::max()),
                                   std::chrono::nanoseconds(std::chrono::milliseconds(1)));
    w.samplesPerVirtualHeartbeat = p.samplesPerVirtualHeartbeat > 0 ? p.samplesPerVirtualHeartbeat : -1;
    w.highWatermark = p.highWatermark;
    w.lowWatermark = p.lowWatermark;
    // 8 turns into -1, the engine's own pacing, while 4 stays 4.
    w.heartbeatsPerMaxSamples =
            p.heartbeatsPerMaxSamples == kDefaultHeartbeatsPerMaxSamples ? -1 : p.heartbeatsPerMaxSamples;
    w.maxHeartbeatRetries = p.maxHeartbeatRetries < 0 ? -1 : p.maxHeartbeatRetries;
    w.inactivateNonprogressingReaders = p.inactivateNonprogressingReaders != 0;
    // Delays go through protocolTime and so keep their nanoseconds, without the rounding and the 1
    // ms floor of the heartbeat periods.
    w.minNackResponseDelay = protocolTime(p.minNackResponseDelay);
    w.maxNackResponseDelay = protocolTime(p.maxNackResponseDelay);
    w.nackSuppressionDuration = protocolTime(p.nackSuppressionDuration);
    w.maxBytesPerNackResponse = p.maxBytesPerNackResponse;
    // Zero and negative sizes both become -1, so the engine has a single value to test for an
    // unset window.
    w.minSendWindow = p.minSendWindowSize > 0 ? p.minSendWindowSize : -1;
    w.maxSendWindow = p.maxSendWindowSize > 0 ? p.maxSendWindowSize : -1;
    w.sendWindowUpdatePeriod = protocolTime(p.sendWindowUpdatePeriod);
    w.sendWindowIncreaseFactor = p.sendWindowIncreaseFactor;
    w.sendWindowDecreaseFactor = p.sendWindowDecreaseFactor;
    w.disableRepairPiggybackHeartbeat = p.disableRepairPiggybackHeartbeat != 0;
    w.pushOnWrite = p.pushOnWrite != 0;
    w.multicastPeriodicHeartbeat = p.enableMulticastPeriodicHeartbeat != 0;
    w.positiveAcksMinKeep = protocolTime(p.disablePositiveAcksMinSampleKeepDuration);
    w.positiveAcksMaxKeep = protocolTime(p.disablePositiveAcksMaxSampleKeepDuration);
    w.positiveAcksAdaptive = p.disablePositiveAcksEnableAdaptiveSampleKeepDuration != 0;
    w.positiveAcksIncreaseFactor = p.disablePositiveAcksIncreaseSampleKeepDurationFactor;
    w.positiveAcksDecreaseFactor = p.disablePositiveAcksDecreaseSampleKeepDurationFactor;
    w.positiveAcksMinSeparation = protocolTime(p.disablePositiveAcksSampleMinSeparation);
    w.positiveAcksSpinWait = p.disablePositiveAcksEnableSpinWait != 0;
    w.multicastResendThreshold = p.multicastResendThreshold;
    *out = w;
    return true;
}

// Overwrites only the members named here, so *config must already hold valid defaults for the
// others.
void toEngine(const DAVESrReaderProperty &p, rtps::ReaderConfig *config)
{
    config->minHeartbeatResponseDelay = protocolTime(p.minHeartbeatResponseDelay);
    config->maxHeartbeatResponseDelay = protocolTime(p.maxHeartbeatResponseDelay);
    /* The duration comes in the wire form of time, whose fraction of a second reads back up to
     * a nanosecond short (62.5 ms came back as 62499999 ns): the default is recognised within a
     * microsecond. */
    const std::chrono::nanoseconds suppression = protocolTime(p.heartbeatSuppressionDuration);
    const bool defaultSuppression =
            std::chrono::abs(suppression - kDefaultHeartbeatSuppression) < std::chrono::microseconds(1);
    // A recognised default is passed as 0, whereas 50 ms goes through unchanged.
    config->heartbeatSuppression = defaultSuppression ? std::chrono::nanoseconds(0) : suppression;
    config->nackPeriod = protocolTime(p.nackPeriod);
    /* Unlimited (-1) sends by the period alone; 0 is no valid count (a record left empty). */
    config->samplesPerAppAck = p.samplesPerAppAck < 0 ? -1 : std::max<int32_t>(p.samplesPerAppAck, 1);
    config->appAckPeriod = protocolTime(p.appAckPeriod);
    config->appAckResponseKeep = protocolTime(p.minAppAckResponseKeepDuration);
    config->roundTripTime = protocolTime(p.roundTripTime);
    // With 256, zero or a negative size the configured maxPendingSamples stays as it was; 512
    // replaces it.
    if (p.receiveWindowSize > 0 && p.receiveWindowSize != kDefaultReceiveWindow) {
        config->maxPendingSamples = static_cast<std::size_t>(p.receiveWindowSize);
    }
}

}  // namespace vox::dave
