/* Parameter lists: the self-describing encoding of discovery data and inline QoS. */
#ifndef daduvoriraz_rtps_param_h
#define daduvoriraz_rtps_param_h

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "osapi/osapi_dll.h"
#include "rtps/rtps_bytes.h"

namespace vox::rtps {

/* Parameter ids used by the engine. */
enum : uint16_t {
    kPidPad = 0x0000,
    kPidSentinel = 0x0001,
    kPidParticipantLeaseDuration = 0x0002,
    kPidTimeBasedFilter = 0x0004,
    kPidTopicName = 0x0005,
    kPidOwnershipStrength = 0x0006,
    kPidTypeName = 0x0007,
    kPidDomainId = 0x000f,
    kPidProtocolVersion = 0x0015,
    kPidVendorId = 0x0016,
    kPidReliability = 0x001a,
    kPidLiveliness = 0x001b,
    kPidDurability = 0x001d,
    kPidDurabilityService = 0x001e,
    kPidOwnership = 0x001f,
    kPidPresentation = 0x0021,
    kPidDeadline = 0x0023,
    kPidDestinationOrder = 0x0025,
    kPidLatencyBudget = 0x0027,
    kPidPartition = 0x0029,
    kPidLifespan = 0x002b,
    kPidUserData = 0x002c,
    kPidGroupData = 0x002d,
    kPidTopicData = 0x002e,
    kPidUnicastLocator = 0x002f,
    kPidMulticastLocator = 0x0030,
    kPidDefaultUnicastLocator = 0x0031,
    kPidMetatrafficUnicastLocator = 0x0032,
    kPidMetatrafficMulticastLocator = 0x0033,
    kPidParticipantManualLivelinessCount = 0x0034,
    kPidHistory = 0x0040,
    kPidResourceLimits = 0x0041,
    kPidExpectsInlineQos = 0x0043,
    kPidDefaultMulticastLocator = 0x0048,
    kPidTransportPriority = 0x0049,
    kPidParticipantGuid = 0x0050,
    kPidGroupGuid = 0x0052,
    kPidBuiltinEndpointSet = 0x0058,
    kPidPropertyList = 0x0059,
    kPidEndpointGuid = 0x005a,
    kPidTypeMaxSizeSerialized = 0x0060,
    kPidEntityName = 0x0062,
    kPidKeyHash = 0x0070,
    kPidStatusInfo = 0x0071,
    kPidDataRepresentation = 0x0073,
    kPidTypeConsistency = 0x0074,
    kPidTypeInformation = 0x0075,
    kPidBuiltinEndpointQos = 0x0077,
    kPidDomainTag = 0x4014,
};
/* Flags in a parameter id: the receiver must understand it; the id is the sender vendor's. */
constexpr uint16_t kPidMustUnderstand = 0x4000;
constexpr uint16_t kPidVendorSpecific = 0x8000;
/* This library's own inline-QoS parameters (vendor-specific ids, 16-octet GUID values). */
constexpr uint16_t kPidTopicQueryGuid = kPidVendorSpecific | 0x0101;
constexpr uint16_t kPidRelatedReaderGuid = kPidVendorSpecific | 0x0102;

/* Status info flags (last octet of the value). */
constexpr uint32_t kStatusInfoDisposed = 0x1;
constexpr uint32_t kStatusInfoUnregistered = 0x2;
constexpr uint32_t kStatusInfoFiltered = 0x4;

using KeyHash = std::array<uint8_t, 16>;

struct Parameter {
    uint16_t id;
    uint16_t length;
    const uint8_t *value;
};

/* Walks a parameter list. next() gives the parameters in order and returns false at the sentinel
 * or at the first malformed parameter (a length that is not a multiple of 4 or runs past the end,
 * or a list without sentinel); malformed() tells the two apart. */
class VOXDllExport ParameterListReader {
public:
    ParameterListReader(const uint8_t *data, std::size_t size, bool littleEndian);
    bool next(Parameter *parameter);
    bool malformed() const { return malformed_; }
    bool done() const { return done_; }
    /* Bytes of the list up to and including its sentinel (valid once next() returned false). */
    std::size_t consumed() const { return reader_.position(); }
    bool littleEndian() const { return reader_.littleEndian(); }

private:
    ByteReader reader_;
    bool malformed_ = false;
    bool done_ = false;
};

/* Checks a whole list; gives its length up to and including the sentinel. */
VOXDllExport bool validateParameterList(const uint8_t *data, std::size_t size, bool littleEndian,
                                        std::size_t *consumed);

/* Writes parameters; every value is padded to a multiple of 4 octets. */
class VOXDllExport ParameterListWriter {
public:
    explicit ParameterListWriter(ByteWriter &writer) : w_(writer) {}
    void add(uint16_t id, const void *value, std::size_t length);
    void addU32(uint16_t id, uint32_t value);
    /* A CDR string: length with the terminator, the characters, the terminator, padding. */
    void addString(uint16_t id, const std::string &value);
    void finish();
    ByteWriter &writer() { return w_; }

private:
    ByteWriter &w_;
};

/* What the engine reads from a DATA or DATA_FRAG's inline QoS. */
struct InlineQos {
    bool hasKeyHash = false;
    KeyHash keyHash{};
    bool hasStatusInfo = false;
    uint32_t statusInfo = 0;
    /* A reply to a topic query: the query's GUID (16 octets). */
    bool hasTopicQueryGuid = false;
    std::array<uint8_t, 16> topicQueryGuid{};
    /* The reader a change is related to (a topic-query request names its reader). */
    bool hasRelatedReaderGuid = false;
    std::array<uint8_t, 16> relatedReaderGuid{};
};

/* Parses an inline-QoS list; false when it is malformed or a key hash or status info has the
 * wrong length. Unknown parameters are skipped. */
VOXDllExport bool parseInlineQos(const uint8_t *data, std::size_t size, bool littleEndian, InlineQos *qos);
/* Encodes a key hash and/or a status info as an inline-QoS list (with sentinel). */
VOXDllExport std::vector<uint8_t> encodeInlineQos(const KeyHash *keyHash, const uint32_t *statusInfo,
                                                  bool littleEndian = true);

}  // namespace vox::rtps

#endif
