// What reading one remote endpoint costs as the number of known remote endpoints grows: looked up
// by its GUID, beside copying the whole table and finding it there (what every match of a reader
// with a new remote writer did to read the writer's ownership strength). The endpoints are those
// of one made-up participant, handed to the receive path; run it inside a network namespace of its
// own (`unshare -n`): the participant opens ports on loopback.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"

using namespace vox;
using namespace vox::rtps;

namespace {

const GuidPrefix kRemote = [] {
    GuidPrefix prefix{};
    prefix.fill(0x77);
    return prefix;
}();

Guid endpointGuid(uint32_t n) { return Guid{kRemote, EntityId{(n << 8) | 0x02u}}; }

/* A participant that knows `count` remote writers of one made-up participant. */
std::unique_ptr<Participant> participantKnowing(uint32_t count)
{
    ParticipantConfig config;
    config.domainId = 200;
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.announcementPeriod = std::chrono::hours(1);
    auto participant = Participant::create(config);
    if (participant == nullptr) {
        return nullptr;
    }
    netio::Locator nowhere = netio::makeUdpv4Locator(0x7f000001u, 9);
    disc::ParticipantData d;
    d.guid = Guid{kRemote, kEntityIdParticipant};
    d.hasDomainId = true;
    d.domainId = 200;
    d.metatrafficUnicast = {nowhere};
    d.defaultUnicast = {nowhere};
    d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinPublicationsAnnouncer;
    const auto spdp = disc::encodeParticipantData(d);
    MessageBuilder announcement(kRemote);
    announcement.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, spdp.data(), spdp.size(), false);
    participant->injectDatagram(announcement.bytes().data(), announcement.bytes().size());
    for (uint32_t n = 1; n <= count; ++n) {
        disc::EndpointData e;
        e.guid = endpointGuid(n);
        e.participantGuid = d.guid;
        e.topicName = "Topic" + std::to_string(n % 50);
        e.typeName = "Type";
        e.qos.ownershipStrength = static_cast<int32_t>(n);
        const auto payload = disc::encodeEndpointData(e);
        MessageBuilder b(kRemote);
        b.data(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, n, nullptr, 0, payload.data(),
               payload.size(), false);
        b.heartbeat(kEntityIdSedpPublicationsReader, kEntityIdSedpPublicationsWriter, 1, n, n, false, false);
        participant->injectDatagram(b.bytes().data(), b.bytes().size());
    }
    return participant;
}

void BM_RemoteEndpointByGuid(benchmark::State &state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    auto participant = participantKnowing(count);
    if (participant == nullptr) {
        state.SkipWithError("no participant");
        return;
    }
    uint32_t n = 0;
    for (auto _ : state) {
        disc::EndpointData data;
        const bool found = participant->remoteEndpoint(endpointGuid(n % count + 1), &data);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(data.qos.ownershipStrength);
        ++n;
    }
}
BENCHMARK(BM_RemoteEndpointByGuid)->Arg(1000)->Arg(6000)->Arg(16000);

void BM_RemoteEndpointFromTableCopy(benchmark::State &state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    auto participant = participantKnowing(count);
    if (participant == nullptr) {
        state.SkipWithError("no participant");
        return;
    }
    uint32_t n = 0;
    for (auto _ : state) {
        const Guid wanted = endpointGuid(n % count + 1);
        int32_t strength = 0;
        for (const disc::EndpointData &data : participant->remoteEndpoints()) {
            if (data.guid == wanted) {
                strength = data.qos.ownershipStrength;
                break;
            }
        }
        benchmark::DoNotOptimize(strength);
        ++n;
    }
}
BENCHMARK(BM_RemoteEndpointFromTableCopy)->Arg(1000)->Arg(6000)->Arg(16000);

}  // namespace
