// libFuzzer target for a whole participant's receive path: discovery (SPDP and SEDP records),
// the dispatch to endpoints, and the reliable reader and writer state machines. Every datagram
// the participant would send is dropped by the transport's test hook, so nothing the input
// makes it announce leaves the process.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_quiet.h"
#include "netio/netio_udp.h"
#include "rtps/rtps_participant.h"

namespace {

using namespace vox;
using namespace vox::rtps;

struct Sink : ReaderListener {
    void onSample(const Sample &s) override { bytes += s.payload.size(); }
    std::size_t bytes = 0;
};

struct World {
    std::unique_ptr<Participant> participant;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<Reader> reader;
    Sink sink;

    World()
    {
        ParticipantConfig config;
        config.domainId = 231;
        config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
        config.udpv4Property.dropPermille = 1000;
        config.multicast = false;
        /* Checksums are checked (a datagram without one is taken as before) and computed. */
        config.checkMessageChecksum = true;
        config.messageChecksum = ChecksumKind::Crc32;
        participant = Participant::create(config);
        if (participant == nullptr) {
            return;
        }
        /* Endpoints matched with a fixed remote GUID prefix (01 01 ... 01) that inputs can use. */
        const GuidPrefix remote{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        WriterConfig wc;
        wc.entityId = EntityId{0x00000102};
        wc.qos.durability = vox::disc::DurabilityKind::TransientLocal;
        wc.qos.historyDepth = 4;
        writer = participant->createWriter(wc);
        ReaderConfig rc;
        rc.entityId = EntityId{0x00000107};
        rc.maxPendingSamples = 64;
        rc.maxReassemblies = 4;
        rc.maxSampleSize = 1 << 20;
        reader = participant->createReader(rc, &sink);
        const std::vector<netio::Locator> loopback = {netio::makeUdpv4Locator(0x7F000001u, 7411)};
        writer->matchReader(Guid{remote, EntityId{0x00000107}}, loopback, true);
        reader->matchWriter(Guid{remote, EntityId{0x00000102}}, loopback, true);
        const uint8_t payload[] = {0, 1, 0, 0, 1, 2, 3, 4};
        for (int i = 0; i < 4; ++i) {
            writer->write(payload, sizeof(payload), nullptr, ChangeKind::Alive, VOXNtpTime{1, 0}, std::chrono::milliseconds(0));
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static World world;
    if (world.participant != nullptr) {
        world.participant->injectDatagram(data, size);
    }
    return 0;
}
