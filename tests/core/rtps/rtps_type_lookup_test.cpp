/* Type lookup between two processes: a reader whose type differs from the writer's in another
 * process fetches the writer's type and decides the match by assignability; a fetch that gets no
 * reply falls back to the type names after its timeout. */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "cdr/cdr_typeobject.h"
#include "redevadi.h"
#include "rtps/discovery/disc_typelookup.h"
#include "rtps/rtps_param.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_match_counter.h"
#include "rtps_played_peer.h"
#include "test_support.h"

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

ParticipantConfig config(int32_t domain)
{
    return testsupport::loopbackParticipantConfig(domain);
}

using testsupport::Matches;

/* An appendable struct with members `a` (or `first` when named) and, when given, `b`. */
std::shared_ptr<const disc::LocalType> makeType(const char *name, const DDS_TypeCode *a, const DDS_TypeCode *b,
                                                const char *first = "a")
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, name, DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
    std::shared_ptr<const disc::LocalType> result;
    if (tc != nullptr && DDS_TypeCode_add_member(tc, first, 1, a, DDS_TYPECODE_MEMBER_REQUIRED, &ex) >= 0 &&
        (b == nullptr || DDS_TypeCode_add_member(tc, "b", 2, b, DDS_TYPECODE_MEMBER_REQUIRED, &ex) >= 0)) {
        VOXCdrTypeObject *to = VOXCdrTypeObject_createFromTypeCode(nullptr, tc);
        result = disc::LocalType::create(to);
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, to);
    }
    if (tc != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, tc, &ex);
    }
    return result;
}

bool waitByte(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, static_cast<int>(timeout.count())) == 1 && read(fd, &c, 1) == 1;
}

}  // namespace

TEST(TypeLookup, ReaderInAnotherProcessFetchesTheWritersTypeAndDecidesByAssignability)
{
    const int32_t domain = testsupport::processDomain();
    int down[2];
    ASSERT_EQ(0, pipe(down));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        /* The writer's process: "Narrow" { long a; }. Its type is known only here. */
        close(down[1]);
        int rc = 1;
        {
            auto participant = Participant::create(config(domain));
            WriterConfig wc;
            wc.topicName = "Looked";
            wc.typeName = "Narrow";
            wc.type = makeType("Narrow", &DDS_g_tc_long, nullptr);
            if (participant != nullptr && wc.type != nullptr && participant->createWriter(wc) != nullptr) {
                rc = waitByte(down[0], 60s) ? 0 : 2;
            }
        }
        _exit(rc);
    }
    close(down[0]);
    {
        auto participant = Participant::create(config(domain));
        ASSERT_NE(nullptr, participant);
        Matches wide, wrong;
        /* "Wide" { long a; long b; } under another name: assignable from "Narrow" (appendable,
         * one more member), which only the fetched type shows. */
        ReaderConfig rc;
        rc.topicName = "Looked";
        rc.typeName = "Wide";
        rc.type = makeType("Wide", &DDS_g_tc_long, &DDS_g_tc_long);
        rc.matchListener = &wide;
        auto wideReader = participant->createReader(rc, nullptr);
        /* "Narrow" with a double member: the same name, yet not assignable. */
        rc.typeName = "Narrow";
        rc.type = makeType("Narrow", &DDS_g_tc_double, nullptr);
        rc.matchListener = &wrong;
        auto wrongReader = participant->createReader(rc, nullptr);
        /* The reader's flags judge the fetched type: "Renamed" { long z; } has the writer's
         * member under another name, taken only with member names ignored; "Wide" with widening
         * prevented still takes the narrower writer. */
        Matches renamedStrict, renamedLoose, wideStrict;
        rc.typeName = "Renamed";
        rc.type = makeType("Renamed", &DDS_g_tc_long, nullptr, "z");
        rc.matchListener = &renamedStrict;
        auto renamedStrictReader = participant->createReader(rc, nullptr);
        rc.qos.typeConsistency.ignoreMemberNames = true;
        rc.matchListener = &renamedLoose;
        auto renamedLooseReader = participant->createReader(rc, nullptr);
        rc.qos.typeConsistency.ignoreMemberNames = false;
        rc.qos.typeConsistency.preventTypeWidening = true;
        rc.typeName = "Wide";
        rc.type = makeType("Wide", &DDS_g_tc_long, &DDS_g_tc_long);
        rc.matchListener = &wideStrict;
        auto wideStrictReader = participant->createReader(rc, nullptr);
        ASSERT_NE(nullptr, wideReader);
        ASSERT_NE(nullptr, wrongReader);
        ASSERT_NE(nullptr, renamedStrictReader);
        ASSERT_NE(nullptr, renamedLooseReader);
        ASSERT_NE(nullptr, wideStrictReader);
        EXPECT_TRUE(wide.waitMatched(20s));
        EXPECT_TRUE(renamedLoose.waitMatched(20s));
        EXPECT_TRUE(wideStrict.waitMatched(20s));
        EXPECT_EQ(disc::kIncompatibleTypeConsistency,
                  wrong.waitIncompatible(20s) & disc::kIncompatibleTypeConsistency);
        EXPECT_EQ(disc::kIncompatibleTypeConsistency,
                  renamedStrict.waitIncompatible(20s) & disc::kIncompatibleTypeConsistency);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(0, wrong.matched());
        EXPECT_EQ(0, renamedStrict.matched());
        for (auto *reader : {&wideReader, &wrongReader, &renamedStrictReader, &renamedLooseReader, &wideStrictReader}) {
            participant->deleteReader((*reader)->guid().entityId);
        }
        wideReader.reset();
        wrongReader.reset();
        renamedStrictReader.reset();
        renamedLooseReader.reset();
        wideStrictReader.reset();
    }
    EXPECT_EQ(1, write(down[1], "x", 1));
    close(down[1]);
    const int status = testsupport::reapChild(pid, 30s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

/* A participant that announces a type lookup service and never answers (its announcements are
 * handed to the receive path; its locators lead nowhere): the match waits for the timeout, then
 * the type names decide. */
TEST(TypeLookup, FetchWithoutReplyFallsBackToTheNamesAfterTheTimeout)
{
    ParticipantConfig c = config(testsupport::processDomain());
    c.initialPeers.clear();
    c.typeLookupTimeout = 600ms;
    auto participant = Participant::create(c);
    ASSERT_NE(nullptr, participant);
    Matches sameName, otherName;
    ReaderConfig rc;
    rc.topicName = "Silent";
    rc.typeName = "Silent::Type";
    rc.type = makeType("Silent::Type", &DDS_g_tc_long, nullptr);
    rc.matchListener = &sameName;
    auto reader = participant->createReader(rc, nullptr);
    rc.typeName = "Other::Type";
    rc.matchListener = &otherName;
    auto other = participant->createReader(rc, nullptr);
    ASSERT_NE(nullptr, reader);
    ASSERT_NE(nullptr, other);

    const GuidPrefix silent{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    netio::Locator nowhere;
    nowhere.kind = netio::kLocatorKindUdpv4;
    nowhere.port = 9;  // discard: nothing answers there
    nowhere.address[12] = 127;
    nowhere.address[15] = 1;
    disc::ParticipantData p;
    p.guid = Guid{silent, kEntityIdParticipant};
    p.hasDomainId = true;
    p.domainId = static_cast<uint32_t>(c.domainId);
    p.metatrafficUnicast = {nowhere};
    p.defaultUnicast = {nowhere};
    p.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinPublicationsAnnouncer |
                         disc::kBuiltinTypeLookupRequestReader | disc::kBuiltinTypeLookupReplyWriter;
    disc::EndpointData w;
    w.guid = Guid{silent, EntityId{0x00000102}};
    w.participantGuid = p.guid;
    w.topicName = "Silent";
    w.typeName = "Silent::Type";
    w.qos.reliability = disc::ReliabilityKind::Reliable;
    w.unicast = {nowhere};
    w.hasTypeInformation = true;
    w.typeInformation.minimal.typeIdWithSize.typeId = disc::TypeIdentifierBytes(15, 0x5a);
    w.typeInformation.minimal.typeIdWithSize.typeId[0] = 0xf1;
    w.typeInformation.complete.typeIdWithSize.typeId = disc::TypeIdentifierBytes(15, 0x5b);
    w.typeInformation.complete.typeIdWithSize.typeId[0] = 0xf2;
    const auto spdp = disc::encodeParticipantData(p);
    const auto sedp = disc::encodeEndpointData(w);
    MessageBuilder b(silent);
    b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, spdp.data(), spdp.size(), false);
    participant->injectDatagram(b.bytes().data(), b.size());
    MessageBuilder e(silent);
    e.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, nullptr, 0, sedp.data(), sedp.size(),
           false);
    e.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, 1, 1, false, false);
    const auto start = std::chrono::steady_clock::now();
    participant->injectDatagram(e.bytes().data(), e.size());

    ASSERT_EQ(1u, participant->remoteParticipants().size());
    ASSERT_EQ(1u, participant->remoteEndpoints().size());
    /* Pending while the fetch lasts, then decided by the names. When the match came is taken
     * from the listener, not from when this thread got to look: a thread held up past the
     * timeout would otherwise see the match at once. */
    ASSERT_TRUE(sameName.waitMatched(30s));
    EXPECT_GE(sameName.firstMatchAt() - start, 550ms);
    EXPECT_EQ(0, otherName.matched());
    EXPECT_EQ(0u, otherName.waitIncompatible(10ms));
    participant->deleteReader(reader->guid().entityId);
    participant->deleteReader(other->guid().entityId);
}

namespace {

/* The serialized payloads of the DATA submessages of `writer` in one datagram. */
std::vector<std::vector<uint8_t>> dataPayloads(const uint8_t *d, std::size_t n, EntityId writer)
{
    std::vector<std::vector<uint8_t>> out;
    std::size_t at = 20;  // after the message header
    while (at + 4 <= n) {
        const uint8_t id = d[at];
        const bool little = (d[at + 1] & 1) != 0;
        const std::size_t length = little ? (d[at + 2] | d[at + 3] << 8) : (d[at + 2] << 8 | d[at + 3]);
        const std::size_t body = at + 4;
        if (body + length > n) {
            break;
        }
        if (id == 0x15 && length >= 20) {
            const std::size_t toInlineQos = little ? (d[body + 2] | d[body + 3] << 8) : (d[body + 2] << 8 | d[body + 3]);
            const uint32_t writerId = static_cast<uint32_t>(d[body + 8] << 24 | d[body + 9] << 16 | d[body + 10] << 8 |
                                                            d[body + 11]);
            std::size_t payload = body + 4 + toInlineQos;
            if ((d[at + 1] & 0x02) != 0) {  // inline QoS: skip its parameters up to the sentinel
                while (payload + 4 <= body + length) {
                    const uint16_t pid = little ? static_cast<uint16_t>(d[payload] | d[payload + 1] << 8)
                                                : static_cast<uint16_t>(d[payload] << 8 | d[payload + 1]);
                    const std::size_t size = little ? (d[payload + 2] | d[payload + 3] << 8)
                                                    : (d[payload + 2] << 8 | d[payload + 3]);
                    payload += 4 + size;
                    if (pid == 1) {
                        break;
                    }
                }
            }
            if (writerId == writer.value && payload <= body + length) {
                out.emplace_back(d + payload, d + body + length);
            }
        }
        if (length == 0) {
            break;
        }
        at = body + length;
    }
    return out;
}

/* A played peer that hands `take` the payload of each DATA of `writer` reaching it within
 * `within`, until it returns true (then true). */
template <typename Take>
bool receiveData(const testsupport::PlayedPeer &peer, EntityId writer, std::chrono::milliseconds within,
                 Take &&take)
{
    return peer.receive(within, [&](const uint8_t *bytes, std::size_t n) {
        for (const auto &payload : dataPayloads(bytes, n, writer)) {
            if (take(payload)) {
                return true;
            }
        }
        return false;
    });
}

}  // namespace

/* Requests of another implementation: the request reader answers every well-formed request that
 * reaches it, whatever service instance it names (one peer names none of ours: "dds.builtin.TOS."
 * and 32 zeros), getTypes with the TypeObject of the type asked for and getTypeDependencies with
 * the types it depends on; a request that does not decode is refused and counted. The peer is
 * played by datagrams handed to the receive path, its replies come to a socket of the test. */
TEST(TypeLookup, RequestsOfOtherImplementationsAreAnsweredWhateverInstanceTheyName)
{
    ParticipantConfig c = config(testsupport::processDomain());
    c.initialPeers.clear();
    auto participant = Participant::create(c);
    ASSERT_NE(nullptr, participant);
    /* A writer of a type that depends on another: { Inner a; } with Inner { long a; }. */
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *inner = DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Inner", DDS_FINAL_EXTENSIBILITY, nullptr, &ex);
    ASSERT_NE(nullptr, inner);
    ASSERT_GE(DDS_TypeCode_add_member(inner, "a", 1, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex), 0);
    WriterConfig wc;
    wc.topicName = "Asked";
    wc.typeName = "Outer";
    wc.type = makeType("Outer", inner, nullptr);
    DDS_TypeCodeFactory_delete_tc(factory, inner, &ex);
    ASSERT_NE(nullptr, wc.type);
    auto writer = participant->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    const disc::TypeInformation &info = wc.type->information();
    ASSERT_EQ(1, info.complete.dependentTypeIdCount);
    ASSERT_EQ(1u, info.complete.dependentTypeIds.size());
    const disc::TypeIdentifierBytes &innerId = info.complete.dependentTypeIds[0].typeId;

    const testsupport::PlayedPeer played(GuidPrefix{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, c.domainId,
                            disc::kBuiltinParticipantAnnouncer | disc::kBuiltinTypeLookupRequestWriter |
                                    disc::kBuiltinTypeLookupReplyReader);
    ASSERT_TRUE(played.bound());
    const GuidPrefix peer = played.prefix();
    played.announce(*participant);
    ASSERT_EQ(1u, participant->remoteParticipants().size());

    const Guid requester{peer, kEntityIdTypeLookupRequestWriter};
    auto ask = [&](SequenceNumber sn, const std::vector<uint8_t> &payload) {
        MessageBuilder b(peer);
        b.infoDestination(participant->guidPrefix());
        b.data(kEntityIdTypeLookupRequestReader, kEntityIdTypeLookupRequestWriter, sn, nullptr, 0, payload.data(),
               payload.size(), false);
        b.heartbeat(kEntityIdTypeLookupRequestReader, kEntityIdTypeLookupRequestWriter, 1, sn, static_cast<uint32_t>(sn),
                    true, false);
        participant->injectDatagram(b.bytes().data(), b.size());
    };
    /* The reply to request `sn`, from what reaches the socket within a few seconds. */
    auto replyTo = [&](SequenceNumber sn, disc::TypeLookupReply *reply) {
        return receiveData(played, kEntityIdTypeLookupReplyWriter, 10s, [&](const std::vector<uint8_t> &payload) {
            disc::TypeLookupReply decoded;
            if (disc::decodeTypeLookupReply(payload.data(), payload.size(), &decoded) &&
                decoded.relatedRequestId.writer == requester && decoded.relatedRequestId.sequenceNumber == sn) {
                *reply = decoded;
                return true;
            }
            return false;
        });
    };

    disc::TypeLookupRequest request;
    request.requestId = disc::SampleIdentity{requester, 1};
    request.instanceName = "dds.builtin.TOS." + std::string(32, '0');
    request.operation = disc::kTypeLookupGetTypes;
    request.typeIds = {info.complete.typeIdWithSize.typeId};
    ask(1, disc::encodeTypeLookupRequest(request));
    disc::TypeLookupReply reply;
    ASSERT_TRUE(replyTo(1, &reply));
    EXPECT_EQ(0, reply.returnCode);
    ASSERT_EQ(1u, reply.types.size());
    EXPECT_EQ(info.complete.typeIdWithSize.typeId, reply.types[0].typeId);
    EXPECT_TRUE(disc::typeObjectMatchesIdentifier(reply.types[0].typeObject, reply.types[0].typeId));
    ASSERT_EQ(1u, reply.completeToMinimal.size());
    EXPECT_EQ(info.minimal.typeIdWithSize.typeId, reply.completeToMinimal[0].second);

    /* Another participant's instance name, and the dependencies. */
    request.requestId.sequenceNumber = 2;
    request.instanceName = "dds.builtin.TOS.0102030405060708090a0b0c000001c1";
    request.operation = disc::kTypeLookupGetDependencies;
    ask(2, disc::encodeTypeLookupRequest(request));
    ASSERT_TRUE(replyTo(2, &reply));
    ASSERT_EQ(1u, reply.dependentTypeIds.size());
    EXPECT_EQ(innerId, reply.dependentTypeIds[0].typeId);

    /* Not a request: refused, counted, unanswered; the next one is answered again. */
    EXPECT_EQ(0u, participant->refusedTypeLookupRequests());
    const std::vector<uint8_t> garbage = {0, 7, 0, 0, 1, 2, 3};
    ask(3, garbage);
    EXPECT_TRUE(testsupport::waitUntil([&] { return participant->refusedTypeLookupRequests() == 1; }, 10s));
    request.requestId.sequenceNumber = 4;
    request.operation = disc::kTypeLookupGetTypes;
    request.typeIds = {innerId};
    ask(4, disc::encodeTypeLookupRequest(request));
    ASSERT_TRUE(replyTo(4, &reply));
    ASSERT_EQ(1u, reply.types.size());
    EXPECT_EQ(innerId, reply.types[0].typeId);
    EXPECT_EQ(1u, participant->refusedTypeLookupRequests());
    participant->deleteWriter(writer->guid().entityId);
}

/* A request that gets no reply goes again (a new request, after a pause that doubles) while the
 * fetch lasts; the first reply, to any of them, ends the fetch and the retries. A writer whose
 * announced type this process holds is matched without a request. The peer is played by
 * datagrams handed to the receive path; what our participant sends it reaches a socket of the
 * test. */
TEST(TypeLookup, AnUnansweredRequestIsSentAgainUntilTheFirstReply)
{
    ParticipantConfig c = config(testsupport::processDomain());
    c.initialPeers.clear();
    c.typeLookupTimeout = 60s;  // the fetch outlasts the test: only a reply ends it
    auto participant = Participant::create(c);
    ASSERT_NE(nullptr, participant);
    Matches matches;
    ReaderConfig rc;
    rc.topicName = "Retried";
    rc.typeName = "Retried::Type";
    rc.type = makeType("Retried::Type", &DDS_g_tc_long, nullptr);
    rc.matchListener = &matches;
    auto reader = participant->createReader(rc, nullptr);
    ASSERT_NE(nullptr, reader);
    /* One writer's type is held here (a live type of this process), the other's is not. */
    const auto held = makeType("Retried::Type", &DDS_g_tc_long, &DDS_g_tc_long);
    ASSERT_NE(nullptr, held);
    disc::TypeInformation unheld;
    {
        const auto gone = makeType("Retried::Type", &DDS_g_tc_long, &DDS_g_tc_double);
        ASSERT_NE(nullptr, gone);
        unheld = gone->information();
    }

    const testsupport::PlayedPeer played(GuidPrefix{6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, c.domainId,
                            disc::kBuiltinParticipantAnnouncer | disc::kBuiltinPublicationsAnnouncer |
                                    disc::kBuiltinTypeLookupRequestReader | disc::kBuiltinTypeLookupReplyWriter);
    ASSERT_TRUE(played.bound());
    const GuidPrefix peer = played.prefix();
    const netio::Locator here = played.here;
    played.announce(*participant);
    ASSERT_EQ(1u, participant->remoteParticipants().size());

    auto writerData = [&](uint32_t key, const disc::TypeInformation &info) {
        disc::EndpointData w;
        w.guid = Guid{peer, EntityId{key << 8 | 0x02}};
        w.participantGuid = played.data.guid;
        w.topicName = "Retried";
        w.typeName = "Retried::Type";
        w.qos.reliability = disc::ReliabilityKind::Reliable;
        w.unicast = {here};
        w.hasTypeInformation = true;
        w.typeInformation = info;
        return disc::encodeEndpointData(w);
    };
    const auto first = writerData(1, held->information());
    const auto second = writerData(2, unheld);
    MessageBuilder e(peer);
    e.infoDestination(participant->guidPrefix());
    e.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, nullptr, 0, first.data(), first.size(),
           false);
    e.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 2, nullptr, 0, second.data(),
           second.size(), false);
    e.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, 2, 1, false, false);
    /* The first datagram addressed to our participant proves the peer, which matches the
     * endpoints that take the next one. */
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                participant->injectDatagram(e.bytes().data(), e.size());
                return participant->remoteEndpoints().size() == 2;
            },
            10s));
    /* The writer of the held type is matched at once. */
    ASSERT_TRUE(matches.waitMatched(10s, 1));

    /* The requests that reach the peer: a second one after the first went unanswered. */
    std::vector<disc::TypeLookupRequest> requests;
    auto collect = [&](std::chrono::milliseconds within) {
        (void) receiveData(played, kEntityIdTypeLookupRequestWriter, within, [&](const std::vector<uint8_t> &payload) {
            disc::TypeLookupRequest decoded;
            if (disc::decodeTypeLookupRequest(payload.data(), payload.size(), &decoded) &&
                std::none_of(requests.begin(), requests.end(),
                             [&](const auto &r) { return r.requestId == decoded.requestId; })) {
                requests.push_back(decoded);
            }
            return requests.size() >= 2 && within > 5s;
        });
    };
    collect(20s);
    ASSERT_EQ(2u, requests.size());
    for (const auto &request : requests) {
        ASSERT_FALSE(request.typeIds.empty());
        EXPECT_EQ(unheld.complete.typeIdWithSize.typeId, request.typeIds[0]);
        EXPECT_EQ(requests[0].operation, request.operation);
        EXPECT_TRUE(std::find(request.typeIds.begin(), request.typeIds.end(),
                              held->information().complete.typeIdWithSize.typeId) == request.typeIds.end());
    }
    EXPECT_EQ(1, matches.matched());

    /* The peer answers the first request (it has no such type): the fetch ends, the writer is
     * matched by its type's name, and no further request goes. */
    disc::TypeLookupReply reply;
    reply.relatedRequestId = requests[0].requestId;
    reply.operation = requests[0].operation;
    const auto payload = disc::encodeTypeLookupReply(reply);
    MessageBuilder r(peer);
    r.infoDestination(participant->guidPrefix());
    r.data(kEntityIdTypeLookupReplyReader, kEntityIdTypeLookupReplyWriter, 1, nullptr, 0, payload.data(), payload.size(),
           false);
    r.heartbeat(kEntityIdTypeLookupReplyReader, kEntityIdTypeLookupReplyWriter, 1, 1, 1, false, false);
    participant->injectDatagram(r.bytes().data(), r.size());
    ASSERT_TRUE(matches.waitMatched(10s, 2));
    collect(3s);
    EXPECT_EQ(2u, requests.size());
    participant->deleteReader(reader->guid().entityId);
}
