/* Discovery data of SPDP and SEDP: the participant and endpoint records, their encoding as
 * parameter lists in a serialized payload, and the QoS matching rules between a writer and a
 * reader. */
#ifndef daduvoriraz_disc_data_h
#define daduvoriraz_disc_data_h

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rtps/discovery/disc_types.h"
#include "netio/netio_locator.h"
#include "osapi/osapi_dll.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_param.h"
#include "rtps/rtps_types.h"

namespace vox::disc {

/* Encapsulation ids of serialized payloads. */
constexpr uint16_t kEncapsulationCdrBe = 0x0000;
constexpr uint16_t kEncapsulationCdrLe = 0x0001;
constexpr uint16_t kEncapsulationPlCdrBe = 0x0002;
constexpr uint16_t kEncapsulationPlCdrLe = 0x0003;

enum class ReliabilityKind : uint32_t { BestEffort = 1, Reliable = 2 };
enum class DurabilityKind : uint32_t { Volatile = 0, TransientLocal = 1, Transient = 2, Persistent = 3 };
enum class LivelinessKind : uint32_t { Automatic = 0, ManualByParticipant = 1, ManualByTopic = 2 };
enum class OwnershipKind : uint32_t { Shared = 0, Exclusive = 1 };
enum class DestinationOrderKind : uint32_t { ByReception = 0, BySource = 1 };
enum class PresentationScope : uint32_t { Instance = 0, Topic = 1, Group = 2 };
enum class HistoryKind : uint32_t { KeepLast = 0, KeepAll = 1 };
/* How a reader acknowledges: by the protocol alone, or also by its application (automatically
 * once a sample was read and returned, in order, or when the application says so). */
enum class AcknowledgmentKind : uint32_t {
    Protocol = 0,
    ApplicationAuto = 1,
    ApplicationOrdered = 2,
    ApplicationExplicit = 3
};

/* Data representation ids. */
constexpr int16_t kDataRepresentationXcdr = 0;
constexpr int16_t kDataRepresentationXml = 1;
constexpr int16_t kDataRepresentationXcdr2 = 2;

/* A writer's or reader's QoS as discovery announces and matching compares it. The kinds have the
 * numbers of the presentation layer's policy records (dave/dave_qos.h), durations are VOXNtpTime
 * as there; dave/dave_vocabulary.h fills this record from those policies. */
struct EndpointQos {
    DurabilityKind durability = DurabilityKind::Volatile;
    VOXNtpTime deadline = osapi::kNtpTimeInfinite;
    VOXNtpTime latencyBudget = osapi::kNtpTimeZero;
    LivelinessKind liveliness = LivelinessKind::Automatic;
    VOXNtpTime livelinessLease = osapi::kNtpTimeInfinite;
    ReliabilityKind reliability = ReliabilityKind::BestEffort;
    VOXNtpTime maxBlockingTime{0, 429496730u};  // 100 ms
    OwnershipKind ownership = OwnershipKind::Shared;
    int32_t ownershipStrength = 0;
    DestinationOrderKind destinationOrder = DestinationOrderKind::ByReception;
    PresentationScope presentationScope = PresentationScope::Instance;
    bool coherentAccess = false;
    bool orderedAccess = false;
    std::vector<std::string> partitions;
    HistoryKind history = HistoryKind::KeepLast;
    int32_t historyDepth = 1;
    VOXNtpTime lifespan = osapi::kNtpTimeInfinite;
    /* A writer offers the first (its encoding), a reader accepts any of them; empty stands for
     * XCDR only, as an absent announcement does. */
    std::vector<int16_t> dataRepresentations;
    /* How strictly a reader's type must agree with a writer's (readers only). */
    TypeConsistency typeConsistency;
    /* How a reliable reader acknowledges (readers only): announced under our vendor's own
     * parameter, and taken from endpoints of our vendor only (Protocol for the others, whose
     * announcements do not say). A writer that asks for application acknowledgment waits for
     * the application of a reader of an application kind from the match on. */
    AcknowledgmentKind acknowledgment = AcknowledgmentKind::Protocol;
    /* Compression: the one algorithm a writer compresses its samples with (0: none), or the set
     * of algorithms a reader restores (bits 1 zlib, 2 bzip2, 4 LZ4; 0: none). Announced under
     * our vendor's own parameter when not 0, and taken from endpoints of our vendor only:
     * another vendor's reader restores none. */
    uint32_t compressionIds = 0;
    /* The endpoint does without positive acknowledgments: between a reliable writer and reader
     * that both do, the reader sends only ACKNACKs that ask for changes, and the writer counts a
     * change acknowledged by it a keep duration after writing it (WriterProtocol). Announced
     * under our vendor's own parameter when set, taken from endpoints of our vendor only. */
    bool disablePositiveAcks = false;
    /* The infrastructure service that owns the endpoint (0: none; 1: a persistence service, the
     * numbers of the presentation layer's service kinds). Announced under our vendor's own
     * parameter when not 0, and taken from endpoints of our vendor only. */
    int32_t serviceKind = 0;
    /* A reader's choice to take the samples of a transient or persistent topic from their
     * writers (true) or only through a persistence service's writers (false). Announced under
     * our vendor's own parameter when false, and taken from readers of our vendor only. */
    bool directCommunication = true;

    bool operator==(const EndpointQos &) const = default;
};

/* The durability-service policy a writer announces. */
struct DurabilityService {
    VOXNtpTime serviceCleanupDelay = osapi::kNtpTimeZero;
    HistoryKind history = HistoryKind::KeepLast;
    int32_t historyDepth = 1;
    int32_t maxSamples = -1;
    int32_t maxInstances = -1;
    int32_t maxSamplesPerInstance = -1;

    bool operator==(const DurabilityService &) const = default;
};

/* Most properties an announcement may carry; more refuse the announcement. */
constexpr std::size_t kMaxAnnouncedProperties = 128;

/* Builtin endpoint flags of a participant. */
constexpr uint32_t kBuiltinParticipantAnnouncer = 1u << 0;
constexpr uint32_t kBuiltinParticipantDetector = 1u << 1;
constexpr uint32_t kBuiltinPublicationsAnnouncer = 1u << 2;
constexpr uint32_t kBuiltinPublicationsDetector = 1u << 3;
constexpr uint32_t kBuiltinSubscriptionsAnnouncer = 1u << 4;
constexpr uint32_t kBuiltinSubscriptionsDetector = 1u << 5;
constexpr uint32_t kBuiltinParticipantMessageWriter = 1u << 10;
constexpr uint32_t kBuiltinParticipantMessageReader = 1u << 11;
constexpr uint32_t kBuiltinTypeLookupRequestWriter = 1u << 12;
constexpr uint32_t kBuiltinTypeLookupRequestReader = 1u << 13;
constexpr uint32_t kBuiltinTypeLookupReplyWriter = 1u << 14;
constexpr uint32_t kBuiltinTypeLookupReplyReader = 1u << 15;
/* The optional topic announcement: the writer and reader of topic records. */
constexpr uint32_t kBuiltinTopicsAnnouncer = 1u << 28;
constexpr uint32_t kBuiltinTopicsDetector = 1u << 29;

/* A product version: major, minor, release, revision. */
using ProductVersion = std::array<uint8_t, 4>;
/* The version this engine announces as its own. */
constexpr ProductVersion kProductVersionOwn{7, 3, 1, 2};

/* Bits of ParticipantData::ownChannels: the service-request channel's writer and reader
 * (kEntityIdServiceRequestWriter, kEntityIdServiceRequestReader). */
constexpr uint32_t kOwnChannelServiceRequest = 0x1;

struct ParticipantData {
    rtps::Guid guid;
    rtps::ProtocolVersion protocolVersion = rtps::kProtocolVersion;
    rtps::VendorId vendorId = rtps::kVendorIdOwn;
    bool hasDomainId = false;
    uint32_t domainId = 0;
    std::string domainTag;
    bool expectsInlineQos = false;
    std::vector<netio::Locator> metatrafficUnicast;
    std::vector<netio::Locator> metatrafficMulticast;
    std::vector<netio::Locator> defaultUnicast;
    std::vector<netio::Locator> defaultMulticast;
    VOXNtpTime leaseDuration{100, 0};
    uint32_t builtinEndpoints = 0;
    std::string entityName;
    std::vector<uint8_t> userData;
    /* The announced name-value properties (the propagated ones of the remote participant). */
    std::vector<std::pair<std::string, std::string>> properties;
    /* The role name and the partitions of the participant: announced under our vendor's own
     * parameters and read only from participants of our vendor. */
    std::string roleName;
    std::vector<std::string> partitions;
    /* The service the participant belongs to (0: none): announced under our vendor's own
     * parameter when not 0, and read only from participants of our vendor. */
    int32_t serviceKind = 0;
    /* The participant's own builtin channels whose endpoints are not announced one by one but
     * matched from this announcement (kOwnChannel*): announced under our vendor's own parameter
     * when not 0, and read only from participants of our vendor. */
    uint32_t ownChannels = 0;
    /* Announced under our vendor's own parameter and read only from participants of our vendor
     * (another vendor may use the same parameter id for something else). */
    bool hasProductVersion = true;
    ProductVersion productVersion = kProductVersionOwn;
    /* DDS Security: the identity and permissions tokens as they travel (a DataHolder in CDR,
     * without the parameter's padding; empty: not announced), and the participant security
     * information (attributes and plug-in attributes masks; announced when the first is not 0). */
    std::vector<uint8_t> identityToken;
    std::vector<uint8_t> permissionsToken;
    std::array<uint32_t, 2> securityInfo{};

    bool operator==(const ParticipantData &) const = default;
};

/* A reader's content filter as its subscription announces it: the names of its content-filtered
 * topic, of the topic that one filters and of the filter class, the expression and its
 * parameters. A reader without a filter announces none (an empty expression). */
struct ContentFilterProperty {
    std::string contentFilteredTopicName;
    std::string relatedTopicName;
    std::string filterClassName;
    std::string filterExpression;
    std::vector<std::string> expressionParameters;

    bool empty() const { return filterExpression.empty(); }
    bool operator==(const ContentFilterProperty &) const = default;
};

/* Most parameters of an announced content filter; more refuse the announcement. */
constexpr std::size_t kMaxFilterParameters = 100;

/* A multi-channel writer's channels as its publication announces them: the name of the filter
 * class of their expressions and, for each channel, its multicast locators and the expression
 * that selects its samples. Announced under our vendor's own parameter and kept only from
 * writers of our vendor. */
struct LocatorFilter {
    struct Channel {
        std::vector<netio::Locator> locators;
        std::string expression;

        bool operator==(const Channel &) const = default;
    };
    std::string filterName;
    std::vector<Channel> channels;

    bool empty() const { return channels.empty(); }
    bool operator==(const LocatorFilter &) const = default;
};

/* Most channels and locators per channel an announced locator filter may carry; more refuse the
 * parameter (it is left out). */
constexpr std::size_t kMaxAnnouncedChannels = 64;
constexpr std::size_t kMaxChannelLocators = 16;

/* The encapsulation ids an endpoint accepts at one of its announced locators. Announced under our
 * vendor's own parameter, only for locators that have ids, and kept only from endpoints of our
 * vendor. */
struct LocatorEncapsulations {
    netio::Locator locator;
    std::vector<uint16_t> ids;

    bool operator==(const LocatorEncapsulations &) const = default;
};

/* Most ids per locator (more are cut when announced and refuse the parameter when read), and most
 * locators with ids one endpoint announces. */
constexpr std::size_t kMaxLocatorEncapsulations = 4;
constexpr std::size_t kMaxEncapsulatedLocators = 32;

/* A publication (writer) or subscription (reader), as SEDP tells it. */
struct EndpointData {
    rtps::Guid guid;
    rtps::Guid participantGuid;
    std::string topicName;
    std::string typeName;
    EndpointQos qos;
    std::vector<netio::Locator> unicast;
    std::vector<netio::Locator> multicast;
    bool expectsInlineQos = false;
    /* XTypes type information, announced or received (absent when it was malformed). */
    bool hasTypeInformation = false;
    TypeInformation typeInformation;
    /* A local endpoint's own type (never received); its information is what is announced. */
    std::shared_ptr<const LocalType> localType;
    /* A remote endpoint's type as fetched from its participant by type lookup (never announced). */
    std::shared_ptr<const LocalType> fetchedType;
    /* The value of a type-object parameter as received (announced only when set): a TypeObject
     * in the engine's serialized form (cdr/cdr_typeobject.h). Not used by matching; whoever
     * reports it decodes and checks it first, and an unreadable one counts as absent. */
    std::vector<uint8_t> typeObject;
    /* Of the endpoint's participant, filled on receipt from that participant's announcement
     * (never announced with the endpoint). */
    rtps::VendorId vendorId = rtps::kVendorIdUnknown;
    rtps::ProtocolVersion protocolVersion{0, 0};
    bool hasProductVersion = false;
    ProductVersion productVersion{};
    /* Announced as given (empty: not announced), for the builtin topics; not used by matching. */
    std::vector<uint8_t> userData;
    std::vector<uint8_t> topicData;
    std::vector<uint8_t> groupData;
    std::string entityName;
    /* The role name of the endpoint's publication or subscription: announced under our vendor's
     * own parameter (when not empty) and kept only from endpoints of our vendor. */
    std::string roleName;
    /* The GUID of the writer the endpoint stands for (zero: none): announced under our vendor's
     * own parameter when set and kept only from endpoints of our vendor; for the builtin
     * topics. */
    rtps::Guid virtualGuid{};
    /* The properties the endpoint propagates (announced when there are any). */
    std::vector<std::pair<std::string, std::string>> properties;
    /* The entity id of the endpoint's publisher or subscriber (zero: not announced). */
    rtps::EntityId groupEntityId{};
    VOXNtpTime timeBasedFilter = osapi::kNtpTimeZero;
    /* A reader's content filter (announced when it has one). */
    ContentFilterProperty contentFilter;
    /* A writer's or reader's data tags, name-value pairs (announced when there are any). */
    std::vector<std::pair<std::string, std::string>> dataTags;
    /* A multi-channel writer's channels (announced when it has any). */
    LocatorFilter locatorFilter;
    /* The ids of those of its unicast and multicast locators that have any (announced when some
     * have). */
    std::vector<LocatorEncapsulations> encapsulations;
    /* A writer's durability service: announced when set and not the default one; on receipt,
     * whether it was announced (a writer that leaves it out has the default one). */
    bool hasDurabilityService = false;
    DurabilityService durabilityService;
    /* A local writer's bound on the readers it is matched with at once (-1: none); never
     * announced. Readers beyond it are not matched until one of those matched goes. */
    int32_t matchLimit = -1;
    /* A local writer's bound on the readers that acknowledge by application it is matched with
     * at once (-1: none); never announced. Such readers beyond it are not matched until one of
     * those matched goes. */
    int32_t appAckMatchLimit = -1;

    bool isWriter() const { return rtps::isWriterEntity(guid.entityId); }
    bool operator==(const EndpointData &) const = default;
};

/* The resource limits a topic announces (-1: unlimited). */
struct ResourceLimits {
    int32_t maxSamples = -1;
    int32_t maxInstances = -1;
    int32_t maxSamplesPerInstance = -1;

    bool operator==(const ResourceLimits &) const = default;
};

/* A topic as the topic announcement tells it: its key (a GUID), names and policies. Of qos only
 * the policies a topic has are announced and read (durability, deadline, latency budget,
 * liveliness, reliability, lifespan, destination order, history, ownership, data
 * representation); absent ones keep the topic defaults (best-effort reliability among them). */
struct TopicData {
    rtps::Guid guid;
    /* The announcing participant: not on the wire, taken from the writer of the announcement
     * (a peer's topic key need not start with its participant's prefix). */
    rtps::Guid participantGuid;
    std::string topicName;
    std::string typeName;
    EndpointQos qos;
    DurabilityService durabilityService;
    int32_t transportPriority = 0;
    ResourceLimits resourceLimits;
    std::vector<uint8_t> topicData;
    /* Of the announcing participant, filled on receipt (never announced). */
    rtps::VendorId vendorId = rtps::kVendorIdUnknown;

    bool operator==(const TopicData &) const = default;
};

/* Serialized payloads (encapsulation header, parameter list, sentinel). */
VOXDllExport std::vector<uint8_t> encodeParticipantData(const ParticipantData &data, bool littleEndian = true);
VOXDllExport std::vector<uint8_t> encodeEndpointData(const EndpointData &data, bool littleEndian = true);

/* Decoding fills defaults for what is absent. False when the payload is malformed or lacks the
 * GUID; unknown parameters are skipped, unknown ones with the must-understand flag refuse the
 * whole record. `endpointEntityId`, when the GUID parameter is absent, is taken from the key
 * hash when present. */
VOXDllExport bool decodeParticipantData(const uint8_t *payload, std::size_t size, ParticipantData *data);
VOXDllExport bool decodeEndpointData(const uint8_t *payload, std::size_t size, EndpointData *data);
/* A topic announcement: false when the payload is malformed or lacks the topic or type name. The
 * key is the key parameter, else `keyHash` when given, else a digest of the two names (a peer that
 * keys its topics otherwise). Absent policies keep their defaults. */
VOXDllExport std::vector<uint8_t> encodeTopicData(const TopicData &data, bool littleEndian = true);
VOXDllExport bool decodeTopicData(const uint8_t *payload, std::size_t size, const rtps::KeyHash *keyHash,
                                  TopicData *data);
/* A key-only announcement (a withdrawn topic): a parameter list holding only the GUID. */
VOXDllExport std::vector<uint8_t> encodeGuidKey(const rtps::Guid &guid, bool littleEndian = true);
/* The endpoint GUID of a key-only announcement (a withdrawn endpoint): a parameter list holding
 * the endpoint GUID, or the 16 octets of the GUID in plain CDR. False when it holds neither. */
VOXDllExport bool decodeEndpointKey(const uint8_t *payload, std::size_t size, rtps::Guid *guid);

/* The channels of a multi-channel writer a reader with content filter `filter` subscribes to: those
 * whose expression is the reader's own (a class of the same family, the reader's parameters put
 * in for %0, %1, ..., runs of blanks as one), or every channel when none is. Their multicast
 * locators, each once. */
VOXDllExport std::vector<netio::Locator> subscribedChannelLocators(const LocatorFilter &channels,
                                                                   const ContentFilterProperty &filter);

/* Policies a reader and a writer can disagree on. */
enum IncompatiblePolicy : uint32_t {
    kIncompatibleReliability = 1u << 0,
    kIncompatibleDurability = 1u << 1,
    kIncompatibleDeadline = 1u << 2,
    kIncompatibleLatencyBudget = 1u << 3,
    kIncompatibleLiveliness = 1u << 4,
    kIncompatibleOwnership = 1u << 5,
    kIncompatibleDestinationOrder = 1u << 6,
    kIncompatiblePresentation = 1u << 7,
    /* The reader does not accept the representation the writer offers, or does not restore the
     * writer's compression algorithm. */
    kIncompatibleDataRepresentation = 1u << 8,
    /* The types are known to disagree under the reader's type-consistency settings. */
    kIncompatibleTypeConsistency = 1u << 9,
};

/* The representation a writer offers: the first of its list, XCDR for an empty list. */
VOXDllExport int16_t offeredDataRepresentation(const std::vector<int16_t> &writer);
/* Whether a reader's list (empty: XCDR only) holds the writer's offer. */
VOXDllExport bool dataRepresentationAccepted(const std::vector<int16_t> &writer, const std::vector<int16_t> &reader);

/* Whether a reader restores what a writer compresses with (always, for a writer that does not). */
VOXDllExport bool compressionAccepted(uint32_t writer, uint32_t reader);

/* The requested-versus-offered rules (data representation included): 0 when the writer's offer satisfies the reader's request,
 * else the set of policies that do not. */
VOXDllExport uint32_t incompatiblePolicies(const EndpointQos &writer, const EndpointQos &reader);

/* Partition match: both default (no name or only ""), or a name of one side matches a name of
 * the other, where either may hold shell wildcards ('*', '?', '[...]'). */
VOXDllExport bool partitionsMatch(const std::vector<std::string> &a, const std::vector<std::string> &b);

/* The service kind of a persistence service's endpoints. */
constexpr int32_t kServiceKindPersistence = 1;

/* Whether a writer and a reader communicate: same topic, matching types (disc_types.h), matching
 * partitions, a writer the reader takes samples from (a transient or persistent reader without
 * direct communication takes them only from a persistence service's writers) and compatible QoS
 * (incompatibilities, an incompatible type included, in *incompatible, when given). */
VOXDllExport bool endpointsMatch(const EndpointData &writer, const EndpointData &reader, uint32_t *incompatible);

}  // namespace vox::disc

#endif
