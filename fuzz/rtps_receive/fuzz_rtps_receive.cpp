// libFuzzer target for the receive path: every datagram goes through the message parser, and
// every view the parser hands out is read whole (inline QoS, payloads, parameter-list payloads
// of discovery data, and the discovery decoders; the ranges of virtual heartbeats) so that any view outside the input shows up under AddressSanitizer.
// The checksum of a header extension is checked too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_quiet.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/discovery/disc_typelookup.h"
#include "rtps/rtps_checksum.h"
#include "rtps/rtps_message.h"
#include "rtps/rtps_param.h"

namespace {

volatile uint8_t g_sink;

void touch(const uint8_t *data, std::size_t size)
{
    uint8_t x = 0;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= data[i];
    }
    g_sink = x;
}

struct Visitor : vox::rtps::SubmessageVisitor {
    void onData(const vox::rtps::ReceiveContext &, const vox::rtps::DataSubmessage &m) override
    {
        touch(m.inlineQos, m.inlineQosSize);
        touch(m.qos.cookie, m.qos.cookieLength);
        touch(m.payload, m.payloadSize);
        /* Discovery data is a parameter list after a 4-octet encapsulation header. */
        if (m.payloadSize >= 4) {
            const bool little = (m.payload[1] & 1) != 0;
            vox::rtps::ParameterListReader reader(m.payload + 4, m.payloadSize - 4, little);
            vox::rtps::Parameter p;
            while (reader.next(&p)) {
                touch(p.value, p.length);
            }
            /* And through the discovery decoders (type information included). */
            vox::disc::EndpointData endpoint;
            (void)vox::disc::decodeEndpointData(m.payload, m.payloadSize, &endpoint);
            vox::disc::ParticipantData participant;
            (void)vox::disc::decodeParticipantData(m.payload, m.payloadSize, &participant);
            /* And as a type lookup request or reply. */
            vox::disc::TypeLookupRequest request;
            (void)vox::disc::decodeTypeLookupRequest(m.payload, m.payloadSize, &request);
            vox::disc::TypeLookupReply reply;
            (void)vox::disc::decodeTypeLookupReply(m.payload, m.payloadSize, &reply);
        }
    }
    void onDataFrag(const vox::rtps::ReceiveContext &, const vox::rtps::DataFragSubmessage &m) override
    {
        touch(m.inlineQos, m.inlineQosSize);
        touch(m.payload, m.payloadSize);
    }
    void onVirtualHeartbeat(const vox::rtps::ReceiveContext &, const vox::rtps::VirtualHeartbeatSubmessage &m) override
    {
        for (const vox::rtps::VirtualWriterRange &range : m.writers) {
            touch(range.writer.prefix.data(), range.writer.prefix.size());
            g_sink = static_cast<uint8_t>(range.first ^ range.last);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    Visitor visitor;
    vox::rtps::ParseStatistics stats;
    vox::rtps::parseMessage(data, size, visitor, &stats);
    /* And through the checksum of a header extension, as a receiver that checks them does. */
    (void)vox::rtps::checkMessageChecksum(data, size);
    std::vector<uint8_t> stripped;
    (void)vox::rtps::removeHeaderExtension(data, size, &stripped);
    return 0;
}
