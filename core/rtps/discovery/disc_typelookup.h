/* Type lookup: the builtin request/reply service through which a participant fetches the
 * TypeObjects of a remote endpoint's type that it does not know, and answers such requests for
 * the types of its own endpoints.
 *
 * Wire types (XCDR2, encapsulated): a request is a request header (the requester's sample
 * identity: its request writer's GUID and the request's sequence number, and an instance name)
 * followed by a call, a union on the operation id: getTypes (a sequence of TypeIdentifiers) or
 * getTypeDependencies (a sequence of TypeIdentifiers and a continuation point of at most 32
 * octets). A reply is a reply header (the request's sample identity and a remote exception code)
 * followed by a return, a union on the same operation id holding a result union on a return code
 * (0: ok): getTypes answers with (TypeIdentifier, TypeObject) pairs and (complete, minimal)
 * identifier pairs, getTypeDependencies with the dependencies' identifiers and sizes and a
 * continuation point. The operation ids are the low 28 bits of the first four octets (little
 * endian) of the MD5 of the operation's hashed name ("getTypes", "getDependencies").
 *
 * The service (TypeLookup) runs four builtin endpoints (request writer/reader, reply
 * writer/reader; reliable, volatile, keep-last), matched with a remote participant's when its
 * announcement lists them. A fetch asks the remote participant for the complete TypeObjects of a
 * type (the root and the dependencies its type information lists; getTypeDependencies first when
 * it lists fewer than it counts), checks that each TypeObject hashes to its identifier, and builds
 * the type from them. A fetch ends with the type, with a failure (no reply within the timeout, an
 * unusable reply, the participant gone), and the owner is told either way. */
#ifndef daduvoriraz_disc_typelookup_h
#define daduvoriraz_disc_typelookup_h

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "rtps/discovery/disc_types.h"
#include "osapi/osapi_dll.h"
#include "rtps/rtps_endpoint.h"

namespace vox::disc {

/* Operation ids. */
constexpr uint32_t kTypeLookupGetTypes = 0x018252d3;
constexpr uint32_t kTypeLookupGetDependencies = 0x05aafb31;
/* The id of an operation name (the hash the constants above come from). */
VOXDllExport uint32_t typeLookupOperationId(const std::string &name);

/* Encapsulation ids of XCDR2 payloads. */
constexpr uint16_t kEncapsulationCdr2Be = 0x0006;
constexpr uint16_t kEncapsulationCdr2Le = 0x0007;
constexpr uint16_t kEncapsulationDCdr2Be = 0x0008;
constexpr uint16_t kEncapsulationDCdr2Le = 0x0009;
constexpr uint16_t kEncapsulationPlCdr2Be = 0x000a;
constexpr uint16_t kEncapsulationPlCdr2Le = 0x000b;

struct SampleIdentity {
    rtps::Guid writer;
    rtps::SequenceNumber sequenceNumber = 0;
    bool operator==(const SampleIdentity &) const = default;
};

/* Bounds on what a peer can make us decode or keep. */
constexpr std::size_t kTypeLookupMaxIdentifiers = 256;
constexpr std::size_t kTypeLookupMaxContinuation = 32;
constexpr std::size_t kTypeLookupMaxInstanceName = 255;

struct TypeLookupRequest {
    SampleIdentity requestId;
    std::string instanceName;
    uint32_t operation = kTypeLookupGetTypes;
    std::vector<TypeIdentifierBytes> typeIds;
    std::vector<uint8_t> continuationPoint;  // getTypeDependencies

    bool operator==(const TypeLookupRequest &) const = default;
};

struct TypeIdentifierTypeObjectPair {
    TypeIdentifierBytes typeId;
    /* The TypeObject in XCDR2 little-endian as it hashes (its own DHEADER first). */
    std::vector<uint8_t> typeObject;
    bool operator==(const TypeIdentifierTypeObjectPair &) const = default;
};

struct TypeIdentifierPair {
    TypeIdentifierBytes first;
    TypeIdentifierBytes second;
    bool operator==(const TypeIdentifierPair &) const = default;
};

struct TypeLookupReply {
    SampleIdentity relatedRequestId;
    int32_t remoteException = 0;  // 0: ok
    uint32_t operation = kTypeLookupGetTypes;
    int32_t returnCode = 0;  // 0: ok, the lists below hold the result
    /* getTypes */
    std::vector<TypeIdentifierTypeObjectPair> types;
    std::vector<TypeIdentifierPair> completeToMinimal;
    /* getTypeDependencies */
    std::vector<TypeIdentifierWithSize> dependentTypeIds;
    std::vector<uint8_t> continuationPoint;

    bool operator==(const TypeLookupReply &) const = default;
};

/* Serialized payloads with their encapsulation header. Encoding fails (empty) only on an
 * identifier that is not well formed. A reply that carries TypeObjects is encoded little endian
 * whatever is asked (the objects are the little-endian bytes they hash as); received in a
 * big-endian reply they would not hash to their identifiers and are not used. */
VOXDllExport std::vector<uint8_t> encodeTypeLookupRequest(const TypeLookupRequest &request, bool littleEndian = true);
VOXDllExport std::vector<uint8_t> encodeTypeLookupReply(const TypeLookupReply &reply, bool littleEndian = true);
/* False on a malformed payload (bounds, lengths, limits above, identifiers) or an operation id
 * that is not known; *out is then unchanged. */
VOXDllExport bool decodeTypeLookupRequest(const uint8_t *payload, std::size_t size, TypeLookupRequest *out);
VOXDllExport bool decodeTypeLookupReply(const uint8_t *payload, std::size_t size, TypeLookupReply *out);

/* Whether a TypeObject (XCDR2 little-endian, as received) hashes to a hashed identifier of its
 * form (minimal or complete). */
VOXDllExport bool typeObjectMatchesIdentifier(const std::vector<uint8_t> &typeObject, const TypeIdentifierBytes &id);

/* What the service needs of its participant (the endpoint-discovery host). */
class SedpHost;

class TypeLookup {
public:
    /* Called without the service's lock when a fetch ends (the type, or a failure). */
    using Done = std::function<void(const TypeIdentifierBytes &complete)>;

    TypeLookup(SedpHost &host, std::chrono::milliseconds timeout, Done done);
    ~TypeLookup();
    TypeLookup(const TypeLookup &) = delete;
    TypeLookup &operator=(const TypeLookup &) = delete;

    bool start();
    static uint32_t builtinEndpoints();

    void participantDiscovered(const ParticipantData &participant);
    /* Fetches from the participant end as failures. */
    void participantLost(const rtps::GuidPrefix &prefix);

    enum class State { Unknown, Pending, Fetched, Failed };
    /* What is known of the type with this type information; the fetched type when Fetched. */
    State state(const TypeInformation &info, std::shared_ptr<const LocalType> *type = nullptr) const;
    /* Starts fetching the type of `info` from the participant unless it is fetched, failed or in
     * flight already. Returns the state afterwards: Pending while a fetch is in flight, Failed
     * when none can be made (the participant has no type lookup service, or the information has
     * no complete identifier). Call send() for a true `*mustSend` without holding locks the
     * service's endpoints take. */
    State fetch(const rtps::GuidPrefix &from, const TypeInformation &info, bool *mustSend);
    /* Sends the requests that fetch() queued. */
    void send();
    /* Requests of other participants refused as ill-formed (not decodable, an operation not
     * known). Every well-formed request that reaches the request reader is answered: the service
     * instance it names is advisory. */
    uint64_t refusedRequests() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vox::disc

#endif
