/* The engine against other DDS implementations, run as black-box peer programs (tests/interop/
 * peers). Each test moves this process into a network namespace of its own with a loopback
 * interface that can multicast, so discovery traffic never leaves it; the peer inherits it. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cdr/cdr_typeobject.h"
#include "domain/dds_c_domain_participant_record.h"
#include "rtps/discovery/disc_types.h"
#include "private_network.h"
#include "redevadi.h"
#include "rtps/rtps_participant.h"
#include "rtps_match_waiter.h"
#include "interop_peer_process.h"
#include "test_support.h"
#include "test_type_plugin.h"

extern char **environ;

using namespace vox;
using namespace vox::rtps;
using namespace std::chrono_literals;

namespace {

constexpr const char *kTopic = "interop_topic";
constexpr const char *kType = "interop::Message";
constexpr int kTimeoutSeconds = 60;

/* struct { @key long id; string msg; } as plain little-endian CDR. */
std::vector<uint8_t> serialize(int32_t id, const std::string &msg)
{
    std::vector<uint8_t> out = {0x00, 0x01, 0x00, 0x00};
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    u32(static_cast<uint32_t>(id));
    u32(static_cast<uint32_t>(msg.size() + 1));
    out.insert(out.end(), msg.begin(), msg.end());
    out.push_back(0);
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    return out;
}

/* Reads plain or XCDR2 (with or without a delimiter header) encodings in either endianness. */
bool deserialize(const std::vector<uint8_t> &in, int32_t *id, std::string *msg)
{
    if (in.size() < 12) {
        return false;
    }
    const uint16_t kind = static_cast<uint16_t>((in[0] << 8) | in[1]);
    const bool little = (kind & 1) != 0;
    std::size_t pos = 4;
    if (kind == 0x0008 || kind == 0x0009) {
        pos += 4;  // delimiter header
    } else if (kind > 0x0007 || kind == 0x0002 || kind == 0x0003) {
        return false;
    }
    auto u32 = [&](uint32_t *v) {
        if (pos + 4 > in.size()) {
            return false;
        }
        const uint8_t *p = in.data() + pos;
        *v = little ? (p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24))
                    : ((uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
        pos += 4;
        return true;
    };
    uint32_t raw = 0;
    uint32_t length = 0;
    if (!u32(&raw) || !u32(&length) || length == 0 || pos + length > in.size() || in[pos + length - 1] != 0) {
        return false;
    }
    *id = static_cast<int32_t>(raw);
    msg->assign(reinterpret_cast<const char *>(in.data() + pos), length - 1);
    return true;
}

KeyHash keyOf(int32_t id)
{
    KeyHash key{};
    const uint32_t v = static_cast<uint32_t>(id);
    key[0] = static_cast<uint8_t>(v >> 24);
    key[1] = static_cast<uint8_t>(v >> 16);
    key[2] = static_cast<uint8_t>(v >> 8);
    key[3] = static_cast<uint8_t>(v);
    return key;
}

using Peer = interoptest::PeerProcess;

/* The engine's participant as the peers find it: domain 0 on loopback, the peers' address as its
 * initial peer, announced every 500 ms. */
ParticipantConfig peerFacingConfig()
{
    ParticipantConfig config;
    config.domainId = 0;
    config.udpv4Property.interfaceAllowList = {"lo"};
    config.initialPeers = {"127.0.0.1"};
    config.announcementPeriod = 500ms;
    return config;
}

class Collector : public ReaderListener {
public:
    void onSample(const Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sample.kind != ChangeKind::Alive) {
            return;
        }
        int32_t id = 0;
        std::string msg;
        if (!deserialize(sample.payload, &id, &msg)) {
            ++bad_;
            return;
        }
        ids_.push_back(id);
        messages_.push_back(std::move(msg));
        cv_.notify_all();
    }
    bool waitFor(std::size_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return ids_.size() >= n; });
    }
    std::vector<int32_t> ids()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }
    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    int bad()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bad_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<int32_t> ids_;
    std::vector<std::string> messages_;
    int bad_ = 0;
};

using testsupport::MatchWaiter;

struct Scenario {
    bool reliable;
    int count;
    int size;
    /* The engine's endpoints carry the type information of the peers' type and accept both
     * representations. */
    bool typed = false;
};

/* A final struct { @key long id; string<textBound> msg; } (0: unbounded) named `name`. */
std::shared_ptr<const disc::LocalType> messageTypeNamed(const char *name, DDS_UnsignedLong textBound)
{
    interoptest::PeerMessageType message(name, textBound);
    if (!message.valid()) {
        return nullptr;
    }
    VOXCdrTypeObject *to = VOXCdrTypeObject_createFromTypeCode(nullptr, message.typeCode());
    std::shared_ptr<const disc::LocalType> type = disc::LocalType::create(to);
    VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, to);
    return type;
}

/* interop::Message as the peers' IDL declares it (final, the IDL compilers' default). */
std::shared_ptr<const disc::LocalType> messageType()
{
    return messageTypeNamed(kType, 0);
}

/* interop::Message with its text bounded (string<64>) under another name: a different type
 * whose data a reader of the peers' type (unbounded text) can take, and that can take theirs
 * while the bounds are ignored (the default). Only type lookup can tell: the names differ. */
std::shared_ptr<const disc::LocalType> boundedMessageType()
{
    return messageTypeNamed("interop::BoundedMessage", 64);
}

/* When the peer announces type information for its endpoint, it is that of the engine's type but
 * for the must-understand flag of the key member, which the Cyclone DDS peer (release 0.10) sets
 * and current implementations do not: TypeObjects of the same sizes under other identifiers, so
 * that each side fetches the other's type by type lookup before it matches. The Cyclone DDS peer
 * announces it. */
void expectPeerTypeAgrees(const Participant &participant, const disc::LocalType &type, const std::string &peer)
{
    int announced = 0;
    for (const auto &remote : participant.remoteEndpoints()) {
        if (remote.topicName == kTopic && remote.hasTypeInformation) {
            ++announced;
            for (auto [ours, theirs] : {std::pair{type.information().minimal, remote.typeInformation.minimal},
                                        std::pair{type.information().complete, remote.typeInformation.complete}}) {
                EXPECT_NE(ours.typeIdWithSize.typeId, theirs.typeIdWithSize.typeId);
                EXPECT_EQ(ours.typeIdWithSize.typeObjectSerializedSize, theirs.typeIdWithSize.typeObjectSerializedSize);
            }
        }
    }
    if (peer.find("cyclone") != std::string::npos) {
        EXPECT_LT(0, announced);
    }
}

class Interop : public ::testing::TestWithParam<std::tuple<std::string, Scenario>> {
protected:
    void SetUp() override
    {
        path_ = std::get<0>(GetParam());
        if (const std::string why = interoptest::preparePeerTest(path_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ParticipantConfig config = peerFacingConfig();
        config.udpv4Property.receiveSocketBufferSize = 8 << 20;
        participant_ = Participant::create(config);
        ASSERT_NE(nullptr, participant_);
    }
    void TearDown() override { participant_.reset(); }

    std::vector<std::string> peerArgs(bool publish, const Scenario &s) const
    {
        return {publish ? "pub" : "sub", s.reliable ? "reliable" : "besteffort", std::to_string(s.count),
                std::to_string(s.size), "0", std::to_string(kTimeoutSeconds)};
    }

    std::string path_;
    /* Declared before the participant, so that they outlive it. */
    MatchWaiter matched_;
    Collector collector_;
    std::unique_ptr<Participant> participant_;
};

TEST_P(Interop, EngineWritesPeerReads)
{
    const Scenario s = std::get<1>(GetParam());
    Peer peer(path_.c_str(), peerArgs(false, s), true);
    ASSERT_TRUE(peer.started());
    MatchWaiter &matched = matched_;
    WriterConfig wc;
    wc.topicName = kTopic;
    wc.typeName = kType;
    wc.qos.reliability = s.reliable ? vox::disc::ReliabilityKind::Reliable
                                    : vox::disc::ReliabilityKind::BestEffort;
    wc.qos.history = s.reliable ? vox::disc::HistoryKind::KeepAll : vox::disc::HistoryKind::KeepLast;
    wc.maxSamples = s.reliable ? 64 : -1;
    wc.heartbeatPeriod = 50ms;
    wc.matchListener = &matched;
    if (s.typed) {
        wc.type = messageType();
        ASSERT_NE(nullptr, wc.type);
    }
    auto writer = participant_->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(matched.wait(std::chrono::seconds(kTimeoutSeconds)));
    if (s.typed) {
        expectPeerTypeAgrees(*participant_, *wc.type, path_);
    }
    // The peer's volatile reader takes only what is written once it has matched the writer too.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    for (int id = 1; id <= s.count; ++id) {
        const auto payload = serialize(id, interoptest::peerText(id, s.size));
        const KeyHash key = keyOf(id);
        ASSERT_EQ(VOX_RETCODE_OK,
                  writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, VOXNtpTime{1, 0}, 10s));
        if (!s.reliable) {
            std::this_thread::sleep_for(2ms);
        }
    }
    if (s.reliable) {
        EXPECT_TRUE(writer->waitForAcknowledgments(std::chrono::seconds(kTimeoutSeconds)));
    } else {
        std::this_thread::sleep_for(500ms);
        participant_->deleteWriter(writer->guid().entityId);  // tells the peer the writer left
    }
    EXPECT_EQ(0, peer.finish(std::chrono::seconds(kTimeoutSeconds)));
}

TEST_P(Interop, PeerWritesEngineReads)
{
    const Scenario s = std::get<1>(GetParam());
    Collector &collector = collector_;
    ReaderConfig rc;
    rc.topicName = kTopic;
    rc.typeName = kType;
    rc.qos.reliability = s.reliable ? vox::disc::ReliabilityKind::Reliable
                                    : vox::disc::ReliabilityKind::BestEffort;
    if (s.typed) {
        rc.type = messageType();
        ASSERT_NE(nullptr, rc.type);
        rc.qos.dataRepresentations = {disc::kDataRepresentationXcdr, disc::kDataRepresentationXcdr2};
        rc.matchListener = &matched_;
    }
    auto reader = participant_->createReader(rc, &collector);
    ASSERT_NE(nullptr, reader);
    Peer peer(path_.c_str(), peerArgs(true, s));
    ASSERT_TRUE(peer.started());
    if (s.typed) {
        ASSERT_TRUE(matched_.wait(std::chrono::seconds(kTimeoutSeconds)));
        expectPeerTypeAgrees(*participant_, *rc.type, path_);
    }
    const bool all = collector.waitFor(static_cast<std::size_t>(s.count), std::chrono::seconds(kTimeoutSeconds));
    EXPECT_EQ(0, peer.finish(std::chrono::seconds(kTimeoutSeconds)));
    EXPECT_EQ(0, collector.bad());
    const auto ids = collector.ids();
    const auto messages = collector.messages();
    if (s.reliable) {
        EXPECT_TRUE(all);
        ASSERT_EQ(static_cast<std::size_t>(s.count), ids.size());
    } else {
        EXPECT_FALSE(ids.empty());
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (s.reliable) {
            ASSERT_EQ(static_cast<int32_t>(i + 1), ids[i]);
        } else if (i > 0) {
            ASSERT_LT(ids[i - 1], ids[i]);
        }
        ASSERT_EQ(interoptest::peerText(ids[i], s.size), messages[i]);
    }
}

/* Type lookup runs in the typed reliable scenario only. */
class InteropTypeLookup : public Interop {};

/* A reader whose type differs from the peer writer's (name and identifiers) but can take its
 * data matches once type lookup fetched the peer's type, and receives the samples. */
TEST_P(InteropTypeLookup, TypeLookupMatchesAnAssignableType)
{
    const Scenario s = std::get<1>(GetParam());
    Collector &collector = collector_;
    ReaderConfig rc;
    rc.topicName = kTopic;
    rc.typeName = "interop::BoundedMessage";
    rc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    rc.type = boundedMessageType();
    ASSERT_NE(nullptr, rc.type);
    rc.qos.dataRepresentations = {disc::kDataRepresentationXcdr, disc::kDataRepresentationXcdr2};
    rc.matchListener = &matched_;
    auto reader = participant_->createReader(rc, &collector);
    ASSERT_NE(nullptr, reader);
    Peer peer(path_.c_str(), peerArgs(true, s));
    ASSERT_TRUE(peer.started());
    if (path_.find("cyclone") == std::string::npos) {
        /* The Fast DDS peer announces no type information: the names decide, and differ. */
        EXPECT_FALSE(matched_.wait(3s));
        return;
    }
    ASSERT_TRUE(matched_.wait(std::chrono::seconds(kTimeoutSeconds)));
    EXPECT_TRUE(collector.waitFor(static_cast<std::size_t>(s.count), std::chrono::seconds(kTimeoutSeconds)));
    EXPECT_EQ(0, peer.finish(std::chrono::seconds(kTimeoutSeconds)));
    ASSERT_EQ(static_cast<std::size_t>(s.count), collector.ids().size());
}

/* The other way: the engine writer's type differs from the peer reader's (bounded text) under the
 * peer's type name; the Cyclone DDS peer fetches it by type lookup (a getTypes request for its
 * minimal identifier, answered by the engine) and matches. Under another type name that peer
 * does not match whatever the types. */
TEST_P(InteropTypeLookup, PeerLooksUpTheEngineWritersType)
{
    const Scenario s = std::get<1>(GetParam());
    if (path_.find("cyclone") == std::string::npos) {
        GTEST_SKIP() << "the Fast DDS peer announces no type information and looks up no types";
    }
    Peer peer(path_.c_str(), peerArgs(false, s), true);
    ASSERT_TRUE(peer.started());
    WriterConfig wc;
    wc.topicName = kTopic;
    wc.typeName = kType;
    wc.qos.reliability = vox::disc::ReliabilityKind::Reliable;
    wc.qos.history = vox::disc::HistoryKind::KeepAll;
    wc.maxSamples = 64;
    wc.heartbeatPeriod = 50ms;
    wc.matchListener = &matched_;
    wc.type = boundedMessageType();
    ASSERT_NE(nullptr, wc.type);
    auto writer = participant_->createWriter(wc);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(matched_.wait(std::chrono::seconds(kTimeoutSeconds)));
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    for (int id = 1; id <= s.count; ++id) {
        const auto payload = serialize(id, interoptest::peerText(id, s.size));
        const KeyHash key = keyOf(id);
        ASSERT_EQ(VOX_RETCODE_OK, writer->write(payload.data(), payload.size(), &key, ChangeKind::Alive, VOXNtpTime{1, 0}, 10s));
    }
    EXPECT_TRUE(writer->waitForAcknowledgments(std::chrono::seconds(kTimeoutSeconds)));
    EXPECT_EQ(0, peer.finish(std::chrono::seconds(kTimeoutSeconds)));
}

/* interop::Palette of interop_msg.idl (appendable; its enumeration and unions final, the IDL
 * compiler's default, which the TypeCodes declare) built as TypeCodes; null when the factory
 * refuses a part. */
VOXCdrTypeObject *paletteTypeObject()
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = 0;
    std::vector<DDS_TypeCode *> made;
    auto keep = [&made](DDS_TypeCode *tc) {
        if (tc != nullptr) {
            made.push_back(tc);
        }
        return tc;
    };
    auto unionOf = [&](const char *name, const DDS_TypeCode *discriminator, DDS_Long defaultIndex,
                       std::vector<std::tuple<const char *, std::vector<DDS_Long>, const DDS_TypeCode *>> members) {
        DDS_UnionMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_UnionMemberSeq_ensure_length(&seq, static_cast<DDS_Long>(members.size()), static_cast<DDS_Long>(members.size()));
        for (std::size_t i = 0; i < members.size(); ++i) {
            DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(&seq, static_cast<DDS_Long>(i));
            m->name = const_cast<char *>(std::get<0>(members[i]));
            m->type = std::get<2>(members[i]);
            auto &labels = std::get<1>(members[i]);
            DDS_LongSeq_from_array(&m->labels, labels.data(), static_cast<DDS_Long>(labels.size()));
        }
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_union_tc_ex(factory, name, DDS_FINAL_EXTENSIBILITY, discriminator,
                                                                  defaultIndex, &seq, &ex);
        for (std::size_t i = 0; i < members.size(); ++i) {
            DDS_UnionMemberSeq_get_reference(&seq, static_cast<DDS_Long>(i))->name = nullptr;
        }
        DDS_UnionMemberSeq_finalize(&seq);
        return keep(tc);
    };
    VOXCdrTypeObject *to = nullptr;
    DDS_TypeCode *color = keep(DDS_TypeCodeFactory_create_enum_tc_ex(factory, "interop::Color", DDS_FINAL_EXTENSIBILITY,
                                                                     nullptr, &ex));
    DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_string_tc(factory, 16, &ex));
    if (color != nullptr && text != nullptr && DDS_TypeCode_add_member_to_enum(color, "RED", 0, &ex) >= 0 &&
        DDS_TypeCode_add_member_to_enum(color, "GREEN", 1, &ex) >= 0 &&
        DDS_TypeCode_add_member_to_enum(color, "BLUE", 2, &ex) >= 0) {
        DDS_TypeCode *choice = unionOf("interop::Choice", color, -1, {{"a", {0}, &DDS_g_tc_long}, {"s", {1, 2}, text}});
        DDS_TypeCode *pick = unionOf("interop::Pick", &DDS_g_tc_long, 2,
                                     {{"a", {1}, &DDS_g_tc_short}, {"x", {2}, &DDS_g_tc_double}, {"o", {3}, &DDS_g_tc_octet}});
        DDS_TypeCode *palette = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory, "interop::Palette",
                                                                             DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex));
        if (choice != nullptr && pick != nullptr && palette != nullptr &&
            DDS_TypeCode_add_member(palette, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex) >= 0 &&
            DDS_TypeCode_add_member(palette, "color", DDS_TYPECODE_MEMBER_ID_AUTO, color, DDS_TYPECODE_MEMBER_REQUIRED, &ex) >= 0 &&
            DDS_TypeCode_add_member(palette, "choice", DDS_TYPECODE_MEMBER_ID_AUTO, choice, DDS_TYPECODE_MEMBER_REQUIRED, &ex) >= 0 &&
            DDS_TypeCode_add_member(palette, "pick", DDS_TYPECODE_MEMBER_ID_AUTO, pick, DDS_TYPECODE_MEMBER_REQUIRED, &ex) >= 0) {
            to = VOXCdrTypeObject_createFromTypeCode(nullptr, palette);
        }
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        DDS_TypeCodeFactory_delete_tc(factory, *it, &ex);
    }
    return to;
}

std::vector<uint8_t> fromHex(const std::string &text)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

/* The identifiers of the types a keyed type holds, an enumeration (final, as the IDL leaves it and
 * our TypeCode declares it) and unions (one discriminated by the enumeration, one by a long with
 * a default case), are those the Cyclone DDS peer's IDL compiler
 * gives them: equal hashes mean the TypeObjects agree byte for byte, minimal and complete. Our
 * type information lists them as the peer's does. The keyed type itself differs from this peer's
 * (an older release that flags key members must-understand, where current ones do not) in that
 * flag alone: its TypeObjects are of the same sizes. The peer prints its TypeInformation; no
 * network is used. */
TEST(InteropTypeIdentifiers, EnumAndUnionAgreeWithCycloneDds)
{
#ifndef REDEVADI_CYCLONE_PEER
    GTEST_SKIP() << "Cyclone DDS peer not built (its DDS implementation is not installed)";
#else
    int status = 0;
    const std::string out = interoptest::runPeerForFirstLine(REDEVADI_CYCLONE_PEER, {"typeinfo", "interop::Palette"},
                                                             std::chrono::seconds(kTimeoutSeconds), &status);
    ASSERT_EQ(0, status) << out;
    const std::vector<uint8_t> bytes = fromHex(out);
    disc::TypeInformation peer;
    ASSERT_TRUE(disc::decodeTypeInformation(bytes.data(), bytes.size(), true, &peer)) << out;

    VOXCdrTypeObject *to = paletteTypeObject();
    ASSERT_NE(nullptr, to);
    auto local = disc::LocalType::create(to);
    VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, to);
    ASSERT_NE(nullptr, local);
    const disc::TypeInformation &ours = local->information();
    for (auto [theirs, mine] : {std::pair{peer.minimal, ours.minimal}, std::pair{peer.complete, ours.complete}}) {
        EXPECT_NE(theirs.typeIdWithSize.typeId, mine.typeIdWithSize.typeId);
        EXPECT_EQ(theirs.typeIdWithSize.typeObjectSerializedSize, mine.typeIdWithSize.typeObjectSerializedSize);
        /* Listed in the type information, as the peer lists them. */
        std::vector<disc::TypeIdentifierWithSize> listed = mine.dependentTypeIds;
        /* The dependencies (Color, Choice, Pick), in whatever order each side lists them. */
        std::vector<disc::TypeIdentifierWithSize> dependencies;
        ASSERT_TRUE(disc::LocalType::findDependencies(mine.typeIdWithSize.typeId, &dependencies));
        auto order = [](const disc::TypeIdentifierWithSize &a, const disc::TypeIdentifierWithSize &b) {
            return a.typeId < b.typeId;
        };
        std::sort(theirs.dependentTypeIds.begin(), theirs.dependentTypeIds.end(), order);
        std::sort(dependencies.begin(), dependencies.end(), order);
        std::sort(listed.begin(), listed.end(), order);
        EXPECT_EQ(dependencies, listed);
        EXPECT_EQ(3, theirs.dependentTypeIdCount);
        EXPECT_EQ(3, mine.dependentTypeIdCount);
        ASSERT_EQ(theirs.dependentTypeIds.size(), dependencies.size());
        for (std::size_t i = 0; i < dependencies.size(); ++i) {
            EXPECT_EQ(theirs.dependentTypeIds[i].typeId, dependencies[i].typeId);
            EXPECT_EQ(theirs.dependentTypeIds[i].typeObjectSerializedSize, dependencies[i].typeObjectSerializedSize);
        }
    }
#endif
}

std::string scenarioName(const ::testing::TestParamInfo<Interop::ParamType> &info)
{
    const Scenario s = std::get<1>(info.param);
    return interoptest::peerName(std::get<0>(info.param)) + "_" + (s.reliable ? "Reliable" : "BestEffort") + "_" +
           std::to_string(s.size) + "B_" + (s.typed ? "Typed_" : "") + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Peers, Interop,
                         ::testing::Combine(::testing::ValuesIn(interoptest::peerPaths()),
                                            ::testing::Values(Scenario{true, 200, 32}, Scenario{false, 50, 32},
                                                              Scenario{true, 4, 256 * 1024},
                                                              Scenario{true, 20, 32, true})),
                         scenarioName);

INSTANTIATE_TEST_SUITE_P(Peers, InteropTypeLookup,
                         ::testing::Combine(::testing::ValuesIn(interoptest::peerPaths()), ::testing::Values(Scenario{true, 20, 32, true})),
                         scenarioName);

}  // namespace

/* ---- A participant of the library's API as the peers see it ---------------------------------- */

namespace {

/* A peer program whose standard output is read line by line. */
/* Stops a peer process and waits (bounded) until every one of its threads is stopped: the signal
 * stops the threads one after the other, and one that still runs can acknowledge what it has been
 * sent meanwhile. */
bool stopPeer(pid_t pid)
{
    if (kill(pid, SIGSTOP) != 0) {
        return false;
    }
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    return testsupport::waitUntil(
            [&] {
                DIR *dir = opendir(tasks.c_str());
                if (dir == nullptr) {
                    return false;
                }
                bool allStopped = true;
                while (const dirent *entry = readdir(dir)) {
                    if (entry->d_name[0] == '.') {
                        continue;
                    }
                    FILE *stat = std::fopen((tasks + "/" + entry->d_name + "/stat").c_str(), "r");
                    char line[512] = {};
                    const bool read = stat != nullptr && std::fgets(line, sizeof line, stat) != nullptr;
                    if (stat != nullptr) {
                        std::fclose(stat);
                    }
                    // The state follows the parenthesized command name: 'T' for stopped.
                    const char *close = read ? std::strrchr(line, ')') : nullptr;
                    if (close != nullptr && (close[1] != ' ' || close[2] != 'T')) {
                        allStopped = false;
                    }
                }
                closedir(dir);
                return allStopped;
            },
            std::chrono::seconds(kTimeoutSeconds));
}

class WatchingPeer : public interoptest::PeerProcess {
public:
    WatchingPeer(const std::string &path, const std::vector<std::string> &args) : PeerProcess(path, args, true) {}
};

std::string prefixText(const DDS_BuiltinTopicKey_t &key)
{
    char text[25];
    std::snprintf(text, sizeof text, "%08x%08x%08x", static_cast<unsigned>(key.value[0]),
                  static_cast<unsigned>(key.value[1]), static_cast<unsigned>(key.value[2]));
    return text;
}

/* A participant of the C API, on a domain inside a network namespace: a Cyclone DDS participant
 * (reading the builtin participant topic) and a Fast DDS one (its participant discovery callback)
 * report it by its GUID prefix and name, it discovers them, and once it is deleted both report
 * that it left by saying so (disposed), long before its lease could run out. */
TEST(InteropApiParticipant, PeersSeeItComeAndLeave)
{
    std::vector<std::string> paths;
    for (const std::string &path : interoptest::peerPaths()) {
        if (!path.empty()) {
            paths.push_back(path);
        }
    }
    if (paths.empty()) {
        GTEST_SKIP() << "no peer built (their DDS implementations are not installed)";
    }
    if (const std::string why = interoptest::preparePeerTest(paths.front()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipant *participant = interoptest::createLoopbackParticipant(factory, "interop_watched");
    ASSERT_NE(participant, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos), DDS_RETCODE_OK);
    const DDS_Duration_t lease = qos.discovery_config.participant_liveliness_lease_duration;
    DDS_DomainParticipantQos_finalize(&qos);
    DDS_BuiltinTopicKey_t key;
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(participant, &key), DDS_RETCODE_OK);
    const std::string prefix = prefixText(key);

    std::vector<std::unique_ptr<WatchingPeer>> watchers;
    for (const std::string &path : paths) {
        watchers.push_back(std::make_unique<WatchingPeer>(
                path, std::vector<std::string>{"watch", "0", prefix, std::to_string(kTimeoutSeconds)}));
        ASSERT_TRUE(watchers.back()->started()) << path;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string seen = watchers[i]->waitLine("seen ", std::chrono::seconds(kTimeoutSeconds));
        EXPECT_EQ(seen, "seen " + prefix + " interop_watched") << paths[i] << "\n" << watchers[i]->output();
    }
    EXPECT_TRUE(testsupport::waitUntil(
            [&] { return DDS_DomainParticipant_get_discovered_participant_countI(participant) >= static_cast<int>(paths.size()); },
            std::chrono::seconds(kTimeoutSeconds)));

    const auto deleted = std::chrono::steady_clock::now();
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string gone = watchers[i]->waitLine("gone ", std::chrono::seconds(kTimeoutSeconds));
        EXPECT_EQ(gone, "gone " + prefix + " disposed") << paths[i] << "\n" << watchers[i]->output();
        EXPECT_EQ(watchers[i]->finish(std::chrono::seconds(kTimeoutSeconds)), 0) << paths[i];
    }
    EXPECT_LT(std::chrono::steady_clock::now() - deleted, std::chrono::seconds(lease.sec));
}

}  // namespace

/* ---- A data writer of the library's API as the peers see it ---------------------------------- */

namespace {

using ApiMessage = interoptest::PeerMessage;

/* A participant of the C API with the peers' type registered (its TypeCode built here, served by
 * the test type plug-in), the peers' topic and a publisher. */
class InteropApiWriter : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        path_ = GetParam();
        if (const std::string why = interoptest::preparePeerTest(path_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        message_ = std::make_unique<interoptest::PeerMessageType>();
        ASSERT_TRUE(message_->valid());
        type_ = message_->type();

        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, kType, type_->plugin(), nullptr), DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
    }

    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    /* batchSamples > 0: a batching writer whose batches close at that many samples (no byte
     * limit, no flush delay). */
    DDS_DataWriter *createWriter(DDS_ReliabilityQosPolicyKind reliability, DDS_Long batchSamples = 0,
                                 bool withoutInlineKeyHash = false, bool virtualHeartbeats = false)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
        if (virtualHeartbeats) {
            // A virtual GUID of its own and a virtual heartbeat with every change and every 20 ms.
            for (int i = 0; i < 16; ++i) {
                qos.protocol.virtual_guid.value[i] = static_cast<DDS_Octet>(0x60 + i);
            }
            qos.protocol.rtps_reliable_writer.samples_per_virtual_heartbeat = 1;
            qos.protocol.rtps_reliable_writer.virtual_heartbeat_period = DDS_Duration_t{0, 20000000};
        }
        qos.reliability.kind = reliability;
        qos.protocol.disable_inline_keyhash = withoutInlineKeyHash ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (batchSamples > 0) {
            qos.batch.enable = DDS_BOOLEAN_TRUE;
            qos.batch.max_samples = batchSamples;
            qos.batch.max_data_bytes = DDS_LENGTH_UNLIMITED;
        }
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, topic_, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    /* Writes samples of keys 1 to 3 and waits for the peer to take them, then disposes key 1 and
     * unregisters key 2 and waits for the peer to read those changes of the right instances. */
    void writeThenDisposeAndUnregister(DDS_DataWriter *writer, WatchingPeer &peer)
    {
        ApiMessage *sample = static_cast<ApiMessage *>(type_->createSample());
        ASSERT_NE(sample, nullptr);
        for (int32_t id = 1; id <= 3; ++id) {
            sample->id = id;
            EXPECT_TRUE(type_->setString(sample, "msg", interoptest::peerText(id, 32).c_str()));
            EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
        }
        // The peer has taken the samples before the instances change: a change that comes with no
        // sample left to take is reported as such.
        for (const char *line : {"sample 1", "sample 2", "sample 3"}) {
            EXPECT_EQ(peer.waitLine(line, std::chrono::seconds(kTimeoutSeconds)), line) << peer.output();
        }
        sample->id = 1;
        EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        sample->id = 2;
        EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        type_->deleteSample(sample);
        for (const char *line : {"disposed 1", "unregistered 2"}) {
            EXPECT_EQ(peer.waitLine(line, std::chrono::seconds(kTimeoutSeconds)), line) << peer.output();
        }
    }

    /* A peer watching the instances meets the writer (its volatile reader takes only what is written
     * once it has matched the writer too), then writeThenDisposeAndUnregister; with
     * `waitForAcknowledgments` the writer then waits for the peer's acknowledgments. Ends with
     * the peer. */
    void keyedExchangeWithPeer(DDS_DataWriter *writer, bool waitForAcknowledgments)
    {
        WatchingPeer peer(path_, {"instances", "0", "3", std::to_string(kTimeoutSeconds)});
        ASSERT_TRUE(peer.started());
        ASSERT_EQ(peer.waitLine("ready", std::chrono::seconds(kTimeoutSeconds)), "ready");
        ASSERT_TRUE(testsupport::waitUntil([&] { return currentMatches(writer) == 1; },
                                           std::chrono::seconds(kTimeoutSeconds)));
        ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
        writeThenDisposeAndUnregister(writer, peer);
        if (waitForAcknowledgments) {
            const DDS_Duration_t wait = {kTimeoutSeconds, 0};
            EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
        }
        EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
    }

    DDS_Long currentMatches(DDS_DataWriter *writer)
    {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        EXPECT_EQ(DDS_DataWriter_get_publication_matched_status_ex(writer, &status, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status.current_count;
    }

    std::string path_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::unique_ptr<interoptest::PeerMessageType> message_;
    testsupport::TestType *type_ = nullptr;  // message_'s
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
};

/* A sample written with a related sample identity carries it in the standard form: the Fast DDS
 * peer reads it in its sample information. */
TEST_P(InteropApiWriter, RelatedSampleIdentityReachesThePeer)
{
    if (path_.find("fastdds") == std::string::npos) {
        GTEST_SKIP() << "only the Fast DDS peer shows related sample identities";
    }
    DDS_DataWriter *writer = createWriter(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(writer, nullptr);
    WatchingPeer peer(path_, {"instances", "0", "2", std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("ready", std::chrono::seconds(kTimeoutSeconds)), "ready");
    ASSERT_TRUE(testsupport::waitUntil([&] { return currentMatches(writer) == 1; },
                                       std::chrono::seconds(kTimeoutSeconds)));
    // The peer's volatile reader takes only what is written once it has matched the writer too.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();

    ApiMessage *sample = static_cast<ApiMessage *>(type_->createSample());
    ASSERT_NE(sample, nullptr);
    sample->id = 1;
    ASSERT_TRUE(type_->setString(sample, "msg", interoptest::peerText(1, 32).c_str()));
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    for (int i = 0; i < 16; ++i) {
        params.related_sample_identity.writer_guid.value[i] = static_cast<DDS_Octet>(i + 1);
    }
    params.related_sample_identity.sequence_number.high = 0;
    params.related_sample_identity.sequence_number.low = 77;
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample, &params), DDS_RETCODE_OK);
    sample->id = 2;
    ASSERT_TRUE(type_->setString(sample, "msg", interoptest::peerText(2, 32).c_str()));
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    type_->deleteSample(sample);
    EXPECT_EQ(peer.waitLine("related", std::chrono::seconds(kTimeoutSeconds)), "related 1 0 77") << peer.output();
    EXPECT_EQ(peer.waitLine("sample 2", std::chrono::seconds(kTimeoutSeconds)), "sample 2") << peer.output();
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
    // Only the first names a related sample.
    EXPECT_EQ(peer.output().find("related 2"), std::string::npos) << peer.output();
}

/* Keyed samples written through the C API reach the peer's reader, followed by a dispose and an
 * unregister; the writer counts the peer as matched while it is there and no longer once it has
 * gone. */
TEST_P(InteropApiWriter, KeyedSamplesReachThePeerAndTheMatchFollowsIt)
{
    DDS_DataWriter *writer = createWriter(DDS_RELIABLE_RELIABILITY_QOS);
    ASSERT_NE(writer, nullptr);
    ASSERT_NO_FATAL_FAILURE(keyedExchangeWithPeer(writer, true));
    EXPECT_TRUE(testsupport::waitUntil([&] { return currentMatches(writer) == 0; },
                                       std::chrono::seconds(kTimeoutSeconds)));
    DDS_PublicationMatchedStatus matched;
    DDS_PublicationMatchedStatus_initialize(&matched);
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &matched), DDS_RETCODE_OK);
    EXPECT_GE(matched.total_count, 1);
}

/* A writer that leaves the key hash out of its samples' inline QoS: the peer's reader takes each
 * sample under the instance of the key in its payload, and the dispose (which keeps its key hash)
 * under the right one. */
TEST_P(InteropApiWriter, KeyedSamplesWithoutInlineKeyHashReachThePeer)
{
    DDS_DataWriter *writer = createWriter(DDS_RELIABLE_RELIABILITY_QOS, 0, true);
    ASSERT_NE(writer, nullptr);
    ASSERT_NO_FATAL_FAILURE(keyedExchangeWithPeer(writer, false));
}

/* A writer that sends virtual heartbeats (submessages of our vendor) with every change and
 * periodically: the peer skips them and takes every sample, dispose and unregister as from any
 * writer. */
TEST_P(InteropApiWriter, VirtualHeartbeatsLeaveThePeerUnaffected)
{
    DDS_DataWriter *writer = createWriter(DDS_RELIABLE_RELIABILITY_QOS, 0, false, true);
    ASSERT_NE(writer, nullptr);
    ASSERT_NO_FATAL_FAILURE(keyedExchangeWithPeer(writer, true));
}

/* A batching writer: a full batch goes out by itself, a batch holding a dispose and an
 * unregister among samples reaches the peer as those instance changes, and the rest goes on
 * flush. The peer needs nothing of batching: each sample is a DATA of its own. */
TEST_P(InteropApiWriter, BatchedSamplesAndInstanceChangesReachThePeer)
{
    DDS_DataWriter *writer = createWriter(DDS_RELIABLE_RELIABILITY_QOS, 4);
    ASSERT_NE(writer, nullptr);
    WatchingPeer peer(path_, {"instances", "0", "7", std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("ready", std::chrono::seconds(kTimeoutSeconds)), "ready");
    ASSERT_TRUE(testsupport::waitUntil([&] { return currentMatches(writer) == 1; },
                                       std::chrono::seconds(kTimeoutSeconds)));
    // The peer's volatile reader takes only what is written once it has matched the writer too.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();

    ApiMessage *sample = static_cast<ApiMessage *>(type_->createSample());
    ASSERT_NE(sample, nullptr);
    auto writeSample = [&](int32_t id) {
        sample->id = id;
        ASSERT_TRUE(type_->setString(sample, "msg", interoptest::peerText(id, 32).c_str()));
        EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    };
    // A full batch of four goes out without a flush.
    for (int32_t id = 1; id <= 4; ++id) {
        writeSample(id);
    }
    for (const char *line : {"sample 1", "sample 2", "sample 3", "sample 4"}) {
        EXPECT_EQ(peer.waitLine(line, std::chrono::seconds(kTimeoutSeconds)), line) << peer.output();
    }
    // The next batch: a sample, a dispose, an unregister, a sample.
    writeSample(5);
    sample->id = 1;
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    sample->id = 2;
    EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(writer, nullptr, sample, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    writeSample(6);
    for (const char *line : {"sample 5", "disposed 1", "unregistered 2", "sample 6"}) {
        EXPECT_EQ(peer.waitLine(line, std::chrono::seconds(kTimeoutSeconds)), line) << peer.output();
    }
    // A batch that is not full waits for the flush.
    writeSample(7);
    EXPECT_EQ(DDS_DataWriter_flush(writer), DDS_RETCODE_OK);
    EXPECT_EQ(peer.waitLine("sample 7", std::chrono::seconds(kTimeoutSeconds)), "sample 7") << peer.output();
    type_->deleteSample(sample);
    const DDS_Duration_t wait = {kTimeoutSeconds, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
}

/* A best-effort writer offers less than the peer's reliable reader asks for: the writer reports
 * an offered incompatible QoS naming the reliability policy, and matches nothing. */
TEST_P(InteropApiWriter, ReliableReaderMeetsBestEffortWriter)
{
    DDS_DataWriter *writer = createWriter(DDS_BEST_EFFORT_RELIABILITY_QOS);
    ASSERT_NE(writer, nullptr);
    Peer peer(path_.c_str(), {"sub", "reliable", "1", "32", "0", "5"});
    ASSERT_TRUE(peer.started());
    DDS_OfferedIncompatibleQosStatus status;
    DDS_OfferedIncompatibleQosStatus_initialize(&status);
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                EXPECT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status_ex(writer, &status, DDS_BOOLEAN_FALSE),
                          DDS_RETCODE_OK);
                return status.total_count >= 1;
            },
            std::chrono::seconds(kTimeoutSeconds)));
    EXPECT_EQ(status.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(currentMatches(writer), 0);
    DDS_OfferedIncompatibleQosStatus_finalize(&status);
    peer.finish(std::chrono::seconds(kTimeoutSeconds));
}

/* A reliable keep-all writer whose history holds eight samples, matched with a peer reader that
 * stops taking part (its process is stopped): the ninth write blocks for the writer's maximum
 * blocking time and fails with TIMEOUT; once the reader runs again the writer goes on. */
TEST_P(InteropApiWriter, KeepAllWriterTimesOutOnAStoppedReader)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = DDS_Duration_t{0, 200000000};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    constexpr int kHeld = 8;
    qos.resource_limits.max_samples = kHeld;
    qos.resource_limits.max_samples_per_instance = kHeld;
    qos.resource_limits.initial_samples = kHeld;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, topic_, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(writer, nullptr);
    WatchingPeer peer(path_, {"instances", "0", std::to_string(kHeld + 1), std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("ready", std::chrono::seconds(kTimeoutSeconds)), "ready");
    ASSERT_TRUE(testsupport::waitUntil([&] { return currentMatches(writer) == 1; },
                                       std::chrono::seconds(kTimeoutSeconds)));
    // The peer's volatile reader takes only what is written once it has matched the writer too.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    ASSERT_TRUE(stopPeer(peer.pid()));

    ApiMessage *sample = static_cast<ApiMessage *>(type_->createSample());
    ASSERT_NE(sample, nullptr);
    sample->id = 1;
    ASSERT_TRUE(type_->setString(sample, "msg", interoptest::peerText(1, 32).c_str()));
    for (int i = 0; i < kHeld; ++i) {
        EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK)
                << i;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL),
              DDS_RETCODE_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

    ASSERT_EQ(kill(peer.pid(), SIGCONT), 0);
    const DDS_Duration_t wait = {kTimeoutSeconds, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    type_->deleteSample(sample);
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
}

std::string apiPeerName(const ::testing::TestParamInfo<std::string> &info)
{
    return interoptest::peerName(info.param) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropApiWriter, ::testing::ValuesIn(interoptest::peerPaths()), apiPeerName);

}  // namespace

/* ---- A data reader of the library's API receiving from the peers --------------------------------- */

namespace {

using ReaderMessage = interoptest::PeerMessage;

class InteropApiReader : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (const std::string why = interoptest::preparePeerTest(GetParam()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);

        message_ = std::make_unique<interoptest::PeerMessageType>();
        ASSERT_TRUE(message_->valid());
        type_ = message_->type();
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, kType, type_->plugin(), nullptr), DDS_RETCODE_OK);
        topic_ = DDS_DomainParticipant_create_topic(participant_, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
        DDS_DataReaderQos rq;
        std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
        DDS_DataReaderQos_initialize(&rq);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        reader_ = DDS_DomainParticipant_create_datareader(participant_, DDS_Topic_as_topicdescription(topic_), &rq,
                                                          nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    /* Reads everything with a loan and hands each (sample, info) to `visit`; false when the read
     * failed. */
    template <typename Visit>
    bool readAll(Visit visit)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_untypedI(
                reader_, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(ReaderMessage), -1,
                DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE);
        if (rc == DDS_RETCODE_NO_DATA) {
            return true;
        }
        if (rc != DDS_RETCODE_OK) {
            return false;
        }
        for (DDS_Long i = 0; i < count; ++i) {
            visit(*static_cast<const ReaderMessage *>(received[i]), *DDS_SampleInfoSeq_get_reference(&infos, i));
        }
        const bool returned = DDS_DataReader_return_loan_untypedI(reader_, received, &infos) == DDS_RETCODE_OK;
        DDS_SampleInfoSeq_finalize(&infos);
        return returned;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    std::unique_ptr<interoptest::PeerMessageType> message_;
    testsupport::TestType *type_ = nullptr;  // message_'s
    DDS_Topic *topic_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
};

/* The peer writes five keyed samples, disposes instance 1 and unregisters instance 2 (its writer
 * disposes what it unregisters, as writers do by default), then leaves: the reader holds the five
 * with their texts, instance 1 disposed, and no instance alive once the writer is gone. */
TEST_P(InteropApiReader, ReceivesKeyedSamplesDisposeAndUnregister)
{
    constexpr int kCount = 5;
    constexpr int kSize = 12;
    Peer peer(GetParam().c_str(), {"pubdispose", "reliable", std::to_string(kCount), std::to_string(kSize), "0",
                                   std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    EXPECT_EQ(0, peer.finish(std::chrono::seconds(kTimeoutSeconds)));
    std::vector<int32_t> valid;
    std::map<int32_t, DDS_InstanceStateKind> states;
    const bool settled = testsupport::waitUntil([&] {
        valid.clear();
        states.clear();
        const bool ok = readAll([&](const ReaderMessage &m, const DDS_SampleInfo &info) {
            if (info.valid_data) {
                valid.push_back(m.id);
                char expected[kSize + 1];
                for (int i = 0; i < kSize; ++i) {
                    expected[i] = static_cast<char>('a' + (m.id + i) % 26);
                }
                expected[kSize] = '\0';
                EXPECT_STREQ(m.msg, expected);
            }
            states[m.id] = info.instance_state;
        });
        const bool noneAlive = std::none_of(states.begin(), states.end(), [](const auto &entry) {
            return entry.second == DDS_ALIVE_INSTANCE_STATE;
        });
        return ok && valid.size() >= static_cast<std::size_t>(kCount) && states.size() == kCount && noneAlive;
    }, std::chrono::seconds(kTimeoutSeconds));
    EXPECT_TRUE(settled) << "valid samples " << valid.size() << ", instances " << states.size();
    std::sort(valid.begin(), valid.end());
    EXPECT_EQ(valid, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(states[1], DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    EXPECT_NE(states[2] & DDS_NOT_ALIVE_INSTANCE_STATE, 0u);
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropApiReader, ::testing::ValuesIn(interoptest::peerPaths()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.param.empty() ? std::string("missing") + std::to_string(info.index)
                                                       : interoptest::peerName(info.param);
                         });

}  // namespace

/* ---- Endpoints that leave while their participants stay -------------------------------------- */

namespace {

/* Counts the matches and unmatches of one engine endpoint. */
class MatchCounter : public MatchListener {
public:
    void onMatched(const Guid &) override { change(+1); }
    void onUnmatched(const Guid &) override { change(-1); }
    /* Whether the endpoint has `count` current matches within `timeout`. */
    bool waitCurrent(int count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return current_ == count; });
    }

private:
    void change(int delta)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ += delta;
        cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    int current_ = 0;
};

struct Removal {
    const char *name;
    bool peerIsWriter;  // the peer's endpoint; the engine has the other kind
    bool peerDeletes;   // else the engine deletes its endpoint
};

class InteropEndpointRemoval : public ::testing::TestWithParam<std::tuple<std::string, Removal>> {
protected:
    void SetUp() override
    {
        path_ = std::get<0>(GetParam());
        if (const std::string why = interoptest::preparePeerTest(path_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        participant_ = Participant::create(peerFacingConfig());
        ASSERT_NE(nullptr, participant_);
    }
    void TearDown() override { participant_.reset(); }

    std::string path_;
    MatchCounter counter_;  // outlives the participant
    Collector collector_;
    std::unique_ptr<Participant> participant_;
};

/* A reader or writer deleted on one side, its participant kept, ends the match on the other side:
 * the endpoint's withdrawal is announced, and read, without waiting for the participant to go. */
TEST_P(InteropEndpointRemoval, MatchEndsWhenOneEndpointGoes)
{
    const Removal r = std::get<1>(GetParam());
    const auto seconds = std::chrono::seconds(kTimeoutSeconds);
    WatchingPeer peer(path_, {"endpoint", "0", r.peerIsWriter ? "writer" : "reader", r.peerDeletes ? "1" : "0",
                              std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("ready", seconds), "ready") << peer.output();

    std::shared_ptr<Writer> writer;
    std::shared_ptr<Reader> reader;
    if (r.peerIsWriter) {
        ReaderConfig rc;
        rc.topicName = kTopic;
        rc.typeName = kType;
        rc.type = messageType();
        rc.qos.dataRepresentations = {disc::kDataRepresentationXcdr, disc::kDataRepresentationXcdr2};
        rc.matchListener = &counter_;
        reader = participant_->createReader(rc, &collector_);
        ASSERT_NE(nullptr, reader);
    } else {
        WriterConfig wc;
        wc.topicName = kTopic;
        wc.typeName = kType;
        wc.type = messageType();
        wc.qos.reliability = disc::ReliabilityKind::Reliable;
        wc.matchListener = &counter_;
        writer = participant_->createWriter(wc);
        ASSERT_NE(nullptr, writer);
    }
    ASSERT_TRUE(counter_.waitCurrent(1, seconds));
    ASSERT_EQ(peer.waitLine("matched", seconds), "matched") << peer.output();

    if (r.peerDeletes) {
        ASSERT_EQ(peer.waitLine("deleted", seconds), "deleted") << peer.output();
        EXPECT_TRUE(counter_.waitCurrent(0, seconds));
        // The peer's participant is still there: the match ended with the endpoint alone.
        EXPECT_EQ(peer.waitLine("timeout", 0ms), "") << peer.output();
        EXPECT_FALSE(participant_->remoteParticipants().empty());
    } else {
        if (writer != nullptr) {
            const EntityId id = writer->guid().entityId;
            writer.reset();
            participant_->deleteWriter(id);
        } else {
            const EntityId id = reader->guid().entityId;
            reader.reset();
            participant_->deleteReader(id);
        }
        EXPECT_EQ(peer.waitLine("unmatched", seconds), "unmatched") << peer.output();
        EXPECT_EQ(peer.finish(seconds), 0) << peer.output();
    }
}

INSTANTIATE_TEST_SUITE_P(
        Peers, InteropEndpointRemoval,
        ::testing::Combine(::testing::ValuesIn(interoptest::peerPaths()),
                           ::testing::Values(Removal{"PeerReaderLeaves", false, true},
                                             Removal{"PeerWriterLeaves", true, true},
                                             Removal{"EngineWriterLeaves", false, false},
                                             Removal{"EngineReaderLeaves", true, false})),
        [](const ::testing::TestParamInfo<std::tuple<std::string, Removal>> &info) {
            const std::string &path = std::get<0>(info.param);
            const std::string peer = path.find("cyclone") != std::string::npos   ? "Cyclone"
                                     : path.find("fastdds") != std::string::npos ? "FastDds"
                                                                                 : "None";
            return peer + "_" + std::get<1>(info.param).name;
        });

}  // namespace

/* ---- A peer's dispose and unregister read by the engine --------------------------------------- */

namespace {

/* The id of a change's instance: from its key hash (the id big-endian first), else from its
 * serialized key (plain or XCDR2 encoding, either byte order); -1 when neither came. */
int32_t instanceId(const Sample &sample)
{
    if (sample.hasKeyHash) {
        const KeyHash &k = sample.keyHash;
        return static_cast<int32_t>((uint32_t{k[0]} << 24) | (uint32_t{k[1]} << 16) | (uint32_t{k[2]} << 8) | k[3]);
    }
    const std::vector<uint8_t> &p = sample.payload;
    if (p.size() < 8) {
        return -1;
    }
    const bool little = (p[1] & 1) != 0;
    const std::size_t at = (p[1] == 0x08 || p[1] == 0x09) ? 8 : 4;  // past a delimiter header
    if (p.size() < at + 4) {
        return -1;
    }
    const uint8_t *v = p.data() + at;
    const uint32_t raw = little ? (v[0] | (v[1] << 8) | (v[2] << 16) | (uint32_t{v[3]} << 24))
                                : ((uint32_t{v[0]} << 24) | (v[1] << 16) | (v[2] << 8) | v[3]);
    return static_cast<int32_t>(raw);
}

class KindCollector : public ReaderListener {
public:
    void onSample(const Sample &sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_.emplace_back(sample.kind, sample.kind == ChangeKind::Alive ? -1 : instanceId(sample));
    }
    std::vector<std::pair<ChangeKind, int32_t>> changes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return changes_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<ChangeKind, int32_t>> changes_;
};

class InteropPeerDisposes : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        path_ = GetParam();
        if (const std::string why = interoptest::preparePeerTest(path_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        participant_ = Participant::create(peerFacingConfig());
        ASSERT_NE(nullptr, participant_);
    }
    void TearDown() override { participant_.reset(); }

    std::string path_;
    KindCollector changes_;  // outlives the participant
    std::unique_ptr<Participant> participant_;
};

/* The peer writes three instances, disposes the first and unregisters the second: the engine's
 * reader gets them as those change kinds of those instances, whichever form the peer sends. */
TEST_P(InteropPeerDisposes, ChangesArriveWithTheirKindsAndInstances)
{
    ReaderConfig rc;
    rc.topicName = kTopic;
    rc.typeName = kType;
    rc.type = messageType();
    rc.qos.dataRepresentations = {disc::kDataRepresentationXcdr, disc::kDataRepresentationXcdr2};
    rc.qos.history = disc::HistoryKind::KeepAll;
    auto reader = participant_->createReader(rc, &changes_);
    ASSERT_NE(nullptr, reader);
    Peer peer(path_.c_str(), {"pubdispose", "reliable", "3", "16", "0", std::to_string(kTimeoutSeconds)});
    ASSERT_TRUE(peer.started());
    const bool all = testsupport::waitUntil([&] { return changes_.changes().size() >= 5; },
                                            std::chrono::seconds(kTimeoutSeconds));
    EXPECT_EQ(0, peer.finish(std::chrono::seconds(kTimeoutSeconds)));
    ASSERT_TRUE(all);
    const auto changes = changes_.changes();
    ASSERT_LE(5u, changes.size());
    EXPECT_EQ(std::make_pair(ChangeKind::Disposed, 1), changes[3]);
    // An unregister may say disposed too (an implementation's choice for its last writer).
    EXPECT_TRUE(changes[4].first == ChangeKind::Unregistered || changes[4].first == ChangeKind::DisposedUnregistered);
    EXPECT_EQ(2, changes[4].second);
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropPeerDisposes, ::testing::ValuesIn(interoptest::peerPaths()), apiPeerName);

}  // namespace
