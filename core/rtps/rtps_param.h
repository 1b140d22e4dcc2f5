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
    kPidContentFilterProperty = 0x0035,
    kPidHistory = 0x0040,
    kPidResourceLimits = 0x0041,
    kPidExpectsInlineQos = 0x0043,
    kPidDefaultMulticastLocator = 0x0048,
    kPidTransportPriority = 0x0049,
    kPidParticipantGuid = 0x0050,
    kPidGroupGuid = 0x0052,
    kPidGroupEntityId = 0x0053,
    kPidBuiltinEndpointSet = 0x0058,
    kPidPropertyList = 0x0059,
    kPidEndpointGuid = 0x005a,
    kPidTypeMaxSizeSerialized = 0x0060,
    kPidEntityName = 0x0062,
    kPidCoherentSet = 0x0056,
    kPidGroupCoherentSet = 0x0063,
    kPidGroupSeqNum = 0x0064,
    kPidRelatedSampleIdentity = 0x0083,
    kPidKeyHash = 0x0070,
    kPidStatusInfo = 0x0071,
    kPidTypeObject = 0x0072,
    kPidDataRepresentation = 0x0073,
    kPidTypeConsistency = 0x0074,
    kPidTypeInformation = 0x0075,
    kPidBuiltinEndpointQos = 0x0077,
    kPidDomainTag = 0x4014,
    /* DDS Security: a participant's identity and permissions tokens (DataHolder in CDR), and
     * its security information (two 32-bit masks). */
    kPidIdentityToken = 0x1001,
    kPidPermissionsToken = 0x1002,
    kPidDataTags = 0x1003,
    kPidParticipantSecurityInfo = 0x1005,
};
/* Flags in a parameter id: the receiver must understand it; the id is the sender vendor's. */
constexpr uint16_t kPidMustUnderstand = 0x4000;
constexpr uint16_t kPidVendorSpecific = 0x8000;

/* Our own inline-QoS parameters (vendor-specific ids: read only from participants of our vendor,
 * whose ids other vendors may use for something else). */
enum : uint16_t {
    /* The identity the writing application gave the sample: writer GUID (16) + sequence number. */
    kPidOwnSampleIdentity = kPidVendorSpecific | 0x0f01,
    /* The GUIDs of the application-level source, of the related source and of the reader the
     * sample answers (16 octets each). */
    kPidOwnSourceGuid = kPidVendorSpecific | 0x0f02,
    kPidOwnRelatedSourceGuid = kPidVendorSpecific | 0x0f03,
    kPidOwnRelatedReaderGuid = kPidVendorSpecific | 0x0f04,
    /* The write-parameter flags (32 bits). */
    kPidOwnWriteFlags = kPidVendorSpecific | 0x0f05,
    /* The write's cookie: its length (32 bits) and octets. */
    kPidOwnCookie = kPidVendorSpecific | 0x0f06,
    /* On the last change of a coherent set: the number of changes of the set (32 bits). */
    kPidOwnCoherentSetEnd = kPidVendorSpecific | 0x0f07,
    /* On each writer's last change of a group-scope coherent set: the writers of the group that
     * wrote in the set (a 32-bit count, then each writer's 4-octet entity id). */
    kPidOwnGroupWriters = kPidVendorSpecific | 0x0f08,
    /* A reply to a topic query: the query's GUID (16 octets). */
    kPidTopicQueryGuid = kPidVendorSpecific | 0x0101,
    /* In a participant announcement: the product version (major, minor, release, revision). */
    kPidOwnProductVersion = kPidVendorSpecific | 0x0f10,
    /* In a subscription announcement: how the reader acknowledges (32 bits, 0 protocol, 1
     * application auto, 2 application ordered, 3 application explicit). */
    kPidOwnAcknowledgmentKind = kPidVendorSpecific | 0x0f11,
    /* In a publication announcement: the compression algorithm of the writer's samples; in a
     * subscription announcement: the algorithms the reader restores (32-bit mask, 1 zlib, 2 bzip2,
     * 4 LZ4). */
    kPidOwnCompressionIds = kPidVendorSpecific | 0x0f12,
    /* In a publication or subscription announcement: the endpoint does without positive
     * acknowledgments (32-bit word, 1); sent only when it does. */
    kPidOwnPositiveAcksDisabled = kPidVendorSpecific | 0x0f13,
};

/* Another vendor's id for the related sample identity (same value as the standard parameter):
 * sent beside the standard one, since some peers read only this one, and read only from that
 * vendor's participants (kVendorIdRelatedIdentityPeer). */
constexpr uint16_t kPidPeerRelatedSampleIdentity = kPidVendorSpecific | 0x000f;

/* Longest cookie carried inline. */
constexpr std::size_t kInlineCookieMax = 256;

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
    /* The sample this one relates to (a reply's request): the standard parameter. */
    bool hasRelatedSampleIdentity = false;
    SampleIdentity relatedSampleIdentity{};
    /* The same under kPidPeerRelatedSampleIdentity: whoever reads the list takes it as the related
     * identity only from the vendor that uses that id (see acceptPeerParameters). */
    bool hasPeerRelatedSampleIdentity = false;
    SampleIdentity peerRelatedSampleIdentity{};
    /* A coherent set: the sequence number of its first change in the writer; of a group's set,
     * and the change's place in its group's sequence. */
    bool hasCoherentSet = false;
    SequenceNumber coherentSetStart = 0;
    bool hasGroupCoherentSet = false;
    SequenceNumber groupCoherentSetStart = 0;
    bool hasGroupSeqNum = false;
    SequenceNumber groupSeqNum = 0;
    /* Our own parameters (see kPidOwn*): true in `vendorSpecific` when any was read. Whoever
     * reads the list must ignore them unless the sender is of our vendor. */
    bool vendorSpecific = false;
    bool hasSampleIdentity = false;
    SampleIdentity sampleIdentity{};
    bool hasSourceGuid = false;
    Guid sourceGuid{};
    bool hasRelatedSourceGuid = false;
    Guid relatedSourceGuid{};
    /* The reader the change is related to (a topic-query request names its reader). */
    bool hasRelatedReaderGuid = false;
    Guid relatedReaderGuid{};
    /* A reply to a topic query: the query's GUID. */
    bool hasTopicQueryGuid = false;
    std::array<uint8_t, 16> topicQueryGuid{};
    bool hasWriteFlags = false;
    uint32_t writeFlags = 0;
    /* Points into the parsed list (valid while it is); nullptr: none. */
    const uint8_t *cookie = nullptr;
    uint32_t cookieLength = 0;
    bool hasCoherentSetEnd = false;
    uint32_t coherentSetCount = 0;
    /* The writers of a group-scope coherent set (on each writer's last change of the set; empty:
     * not told). At most kGroupWritersMax. */
    std::vector<EntityId> groupWriters;
};

constexpr std::size_t kGroupWritersMax = 1024;

/* Parses an inline-QoS list; false when it is malformed or a standard parameter it knows has the
 * wrong length. Unknown parameters are skipped, and so are our vendor-specific ones that do not
 * have our lengths (a cookie longer than kInlineCookieMax included). */
VOXDllExport bool parseInlineQos(const uint8_t *data, std::size_t size, bool littleEndian, InlineQos *qos);
/* Drops the parameters of our own vendor from a parsed list (a sender of another vendor means
 * something else by those ids). */
VOXDllExport void dropVendorSpecific(InlineQos *qos);
/* Vendor of the senders whose kPidPeerRelatedSampleIdentity is read as the related identity. */
constexpr VendorId kVendorIdRelatedIdentityPeer{0x01, 0x0f};
/* Applies what a list's vendor-specific parameters mean for a sender of `vendor`: ours only from
 * our vendor, the peer's related identity only from that peer's vendor (when the standard
 * parameter did not come). */
VOXDllExport void acceptVendorParameters(InlineQos *qos, const VendorId &vendor);
/* Encodes a key hash and/or a status info as an inline-QoS list (with sentinel). */
VOXDllExport std::vector<uint8_t> encodeInlineQos(const KeyHash *keyHash, const uint32_t *statusInfo,
                                                  bool littleEndian = true);
/* Appends the parameters of `qos` other than key hash and status info that are set (no
 * sentinel), to go after those two in a change's inline QoS. A cookie beyond kInlineCookieMax
 * is not written (false). */
VOXDllExport bool appendInlineQos(ByteWriter &writer, const InlineQos &qos);

}  // namespace vox::rtps

#endif
