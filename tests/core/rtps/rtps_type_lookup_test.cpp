/* Type lookup between two processes: a reader whose type differs from the writer's in another
 * process fetches the writer's type and decides the match by assignability; a fetch that gets no
 * reply falls back to the type names after its timeout. */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "cdr/cdr_typeobject.h"
#include "redevadi.h"
#include "rtps/rtps_param.h"
#include "rtps/rtps_participant.h"
#include "rtps_loopback_config.h"
#include "rtps_match_counter.h"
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

/* An appendable struct with members `a` and, when given, `b`. */
std::shared_ptr<const disc::LocalType> makeType(const char *name, const DDS_TypeCode *a, const DDS_TypeCode *b)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, name, DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
    std::shared_ptr<const disc::LocalType> result;
    if (tc != nullptr && DDS_TypeCode_add_member(tc, "a", 1, a, DDS_TYPECODE_MEMBER_REQUIRED, &ex) >= 0 &&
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
        ASSERT_NE(nullptr, wideReader);
        ASSERT_NE(nullptr, wrongReader);
        EXPECT_TRUE(wide.waitMatched(20s));
        EXPECT_EQ(disc::kIncompatibleTypeConsistency,
                  wrong.waitIncompatible(20s) & disc::kIncompatibleTypeConsistency);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(0, wrong.matched());
        participant->deleteReader(wideReader->guid().entityId);
        participant->deleteReader(wrongReader->guid().entityId);
        wideReader.reset();
        wrongReader.reset();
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
