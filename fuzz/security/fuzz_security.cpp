// libFuzzer target for a secure participant's security layer, before any peer is authenticated:
// what anyone may send it. The participant runs the tests' plug-in suite and knows two made-up
// remote participants (one that begins handshakes, one that waits for ours). The first octet of
// an input says what the rest is:
//   mode 0: a whole datagram (secure submessages, protected messages, announcements with tokens);
//   mode 1: a stateless-channel message (a ParticipantGenericMessage with its data holders: the
//           handshake messages) from one of the two made-up participants (bit 2: the one that
//           waits for our request);
//   mode 2: an identity token (a data holder) in the announcement of a new made-up participant;
//   mode 3: a permissions token, the same way.
// The seeds are handshake messages of the suite (a request and a final message it sent, and a
// reply made as it makes them), its tokens, and secure submessages and a protected message of its
// transformation kind.
// Every datagram the participant would send is dropped by the transport's test hook.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dave/participant/dave_participant_engine.h"
#include "domain/dds_c_domain_participant_record.h"
#include "fuzz_quiet.h"
#include "netio/netio_udp.h"
#include "redevadi.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_participant.h"
#include "rtps/rtps_security.h"

namespace {

using namespace vox;
using namespace vox::rtps;

const GuidPrefix kInitiator {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const GuidPrefix kReplier {0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe};

/* An identity token of the suite's class, in CDR. */
const uint8_t kIdentityToken[] = {24, 0, 0, 0, 'D', 'D', 'S', ':', 'A', 'u', 't', 'h', ':', 'T', 'e', 's', 't',
                                  'S', 'e', 'c', 'r', 'e', 't', ':', '1', '.', '0', 0, 0, 0, 0, 0, 0, 0, 0, 0};

std::vector<uint8_t> announcement(const GuidPrefix &prefix, const uint8_t *identity, std::size_t identitySize,
                                  const uint8_t *permissions, std::size_t permissionsSize)
{
    disc::ParticipantData d;
    d.guid = Guid {prefix, kEntityIdParticipant};
    d.hasDomainId = true;
    d.domainId = 0;
    d.metatrafficUnicast = {netio::makeUdpv4Locator(0x7F000001u, 7411)};
    d.defaultUnicast = d.metatrafficUnicast;
    d.leaseDuration = VOXNtpTime {1000, 0};
    d.builtinEndpoints = disc::kBuiltinParticipantAnnouncer | disc::kBuiltinParticipantDetector |
                         kBuiltinStatelessMessageWriter | kBuiltinStatelessMessageReader;
    d.identityToken.assign(identity, identity + identitySize);
    d.permissionsToken.assign(permissions, permissions + permissionsSize);
    const auto payload = disc::encodeParticipantData(d);
    MessageBuilder b(prefix);
    b.data(kEntityIdSpdpReader, kEntityIdSpdpWriter, 1, nullptr, 0, payload.data(), payload.size(), false);
    return b.bytes();
}

struct World {
    DDS_DomainParticipant *participant = nullptr;
    Participant *engine = nullptr;
    SequenceNumber sn = 1;

    World()
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        if (DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos) == DDS_RETCODE_OK &&
            DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1)) {
            DDS_String_replace(DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0), "127.0.0.1");
            qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
            auto set = [&](const char *name, const char *value) {
                DDS_PropertyQosPolicyHelper_assert_property(&qos.property, name, value, DDS_BOOLEAN_FALSE);
            };
            set("com.vox.serv.load_plugin", "com.vox.serv.fuzz_suite");
            set("com.vox.serv.fuzz_suite.library", REDEVADI_FUZZ_TRUST_SUITE);
            set("com.vox.serv.fuzz_suite.create_function", "RedevadiTestTrustSuite_create");
            set("dds.sec.auth.password", "fuzz");
            set("dds.sec.access.publish", "Square");
            set("dds.sec.access.subscribe", "Square");
            set("dds.sec.access.protection", "payload,submessage,origin");
            participant =
                    DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, DDS_STATUS_MASK_NONE);
        }
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant == nullptr) {
            return;
        }
        engine = dave::engineParticipant(DDS_DomainParticipant_get_presentation_participantI(participant));
        if (engine == nullptr) {
            return;
        }
        for (netio::Transport *t : engine->transports()) {
            netio::setUdpDropPermille(t, 1000);
        }
        for (const GuidPrefix &p : {kInitiator, kReplier}) {
            const auto a = announcement(p, kIdentityToken, sizeof kIdentityToken, nullptr, 0);
            engine->injectDatagram(a.data(), a.size());
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static World world;
    if (world.engine == nullptr || size < 1) {
        return 0;
    }
    const uint8_t mode = data[0] & 0x3;
    const uint8_t *rest = data + 1;
    const std::size_t n = size - 1;
    std::vector<uint8_t> datagram;
    if (mode == 0) {
        datagram.assign(rest, rest + n);
    } else if (mode == 1) {
        const GuidPrefix &from = (data[0] & 0x4) != 0 ? kReplier : kInitiator;
        MessageBuilder b(from);
        b.data(kEntityIdStatelessMessageReader, kEntityIdStatelessMessageWriter, world.sn++, nullptr, 0, rest, n, false);
        datagram = b.bytes();
    } else {
        /* A participant new to it (forgotten again once its tokens were taken). */
        GuidPrefix p {};
        p.fill(0x42);
        datagram = mode == 2 ? announcement(p, rest, n, nullptr, 0) : announcement(p, kIdentityToken,
                                                                                    sizeof kIdentityToken, rest, n);
        world.engine->injectDatagram(datagram.data(), datagram.size());
        world.engine->removeRemoteParticipant(p);
        return 0;
    }
    world.engine->injectDatagram(datagram.data(), datagram.size());
    return 0;
}
