/*
 * Checks how discovery records are written to and read from parameter lists, and how the decoded
 * values decide matching. Records go through encoder and decoder, mostly in both byte orders,
 * while hand-written octets pin the wire layout and feed the decoders broken input. A malformed
 * standard QoS policy refuses the whole record, whereas an unreadable parameter of our vendor, or
 * unreadable type information, is dropped and the rest kept. The remaining tests call QoS,
 * partition and channel matching, duration conversion and withdrawn-endpoint key decoding
 * directly. Two helpers build fresh baseline records, which each test alters before encoding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_param.h"
#include "test_support.h"

using namespace vox;
using namespace vox::disc;

namespace {

using testsupport::hex;

// The same twelve octets, 01 to 0c, stand in the hand-written GUID strings below, so decoded GUIDs
// can be compared with ones built from this prefix.
const rtps::GuidPrefix kPrefix{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Sets only the GUID, one locator, the lease and the endpoint mask. The vendor and product version
// seen in its encoding are not set here, so tests that need another vendor must assign vendorId
// themselves.
ParticipantData minimalParticipant()
{
    ParticipantData d;
    d.guid = rtps::Guid{kPrefix, rtps::kEntityIdParticipant};
    d.metatrafficUnicast.push_back(netio::makeUdpv4Locator(0x7F000001u, 7410));
    d.leaseDuration = VOXNtpTime{100, 0};
    d.builtinEndpoints = 0x3f;
    return d;
}

// Gives most fields values other than their defaults, so that a parameter lost on the way shows up
// as an unequal record. A test that turns the result into a reader changes the entity id and,
// before comparing whole records, must set ownershipStrength back to 0, because a reader's
// announcement does not carry it.
EndpointData richWriter()
{
    EndpointData d;
    // The low octet 0x02 is what makes isWriter() true; tests put 0x07 there to get a reader.
    d.guid = rtps::Guid{kPrefix, rtps::EntityId{0x00000102}};
    d.participantGuid = rtps::Guid{kPrefix, rtps::kEntityIdParticipant};
    d.topicName = "Square";
    d.typeName = "ShapeType";
    d.qos.reliability = ReliabilityKind::Reliable;
    d.qos.durability = DurabilityKind::TransientLocal;
    // 1500 ms is one second plus the fraction 0x80000000, exactly a half, so no rounding can
    // disturb the round-trip comparison.
    d.qos.deadline = osapi::ntpTimeFromMilliseconds(1500);
    d.qos.liveliness = LivelinessKind::ManualByTopic;
    d.qos.livelinessLease = VOXNtpTime{3, 0};
    d.qos.ownership = OwnershipKind::Exclusive;
    d.qos.ownershipStrength = 7;
    d.qos.destinationOrder = DestinationOrderKind::BySource;
    d.qos.presentationScope = PresentationScope::Topic;
    d.qos.coherentAccess = true;
    d.qos.partitions = {"A", "B*"};
    d.qos.history = HistoryKind::KeepAll;
    d.qos.historyDepth = 1;
    d.unicast.push_back(netio::makeUdpv4Locator(0x7F000001u, 7411));
    d.qos.dataRepresentations = {0, 2};
    d.hasTypeInformation = true;
    // A type identifier is 15 octets: a leading F1 for the minimal form or F2 for the complete
    // one, then 14 more. The number beside it is the serialized size of the type object.
    d.typeInformation.minimal.typeIdWithSize = {hex("F1 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e"), 52};
    // Kept equal to the number of entries in dependentTypeIds on the next line.
    d.typeInformation.minimal.dependentTypeIdCount = 1;
    d.typeInformation.minimal.dependentTypeIds = {{hex("F1 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e"), 30}};
    d.typeInformation.complete.typeIdWithSize = {hex("F2 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e"), 90};
    // The second tag has an empty value, which must come back as an empty string and not make the
    // tag disappear.
    d.dataTags = {{"tier", "gold"}, {"zone", ""}};
    return d;
}

}  // namespace

TEST(DiscoveryData, ParticipantEncodingIsByteExact)
{
    // Pins parameter order as well as content, in the encoder's default little-endian form. Port
    // 7410 is 0x1cf2 and appears as f2 1c 00 00, the IPv4 address fills the last four of sixteen
    // address octets, and the lease of 100 s is 0x64 with a zero fraction. Adding or reordering a
    // parameter that is sent by default breaks this test.
    const auto bytes = encodeParticipantData(minimalParticipant());
    EXPECT_EQ(hex("00 03 00 00"
                  "  15 00 04 00 02 05 00 00"
                  "  16 00 04 00 01 21 00 00"
                  "  50 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 c1"
                  "  32 00 18 00 01 00 00 00 f2 1c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7f 00 00 01"
                  "  02 00 08 00 64 00 00 00 00 00 00 00"
                  "  58 00 04 00 3f 00 00 00"
                  "  10 8f 04 00 07 03 01 02"
                  "  01 00 00 00"),
              bytes);
}

TEST(DiscoveryData, ProductVersionIsReadOnlyFromOurVendor)
{
    /* The product version travels under our vendor's own parameter id, which another vendor may
     * use for something else: it is read only when the participant's vendor is ours. */
    ParticipantData p = minimalParticipant();
    // Differs from our own version, whose octets are 07 03 01 02, so a decoder that merely filled
    // in its own constant would fail here.
    p.productVersion = {1, 2, 3, 4};
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        const auto bytes = encodeParticipantData(p, little);
        ParticipantData back;
        ASSERT_TRUE(decodeParticipantData(bytes.data(), bytes.size(), &back));
        EXPECT_TRUE(back.hasProductVersion);
        EXPECT_EQ((ProductVersion{1, 2, 3, 4}), back.productVersion);
    }
    const std::string guid = "50 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 c1";
    struct Case {
        const char *name;
        std::string parameters;
        bool hasVersion;
    };
    // The first case puts the vendor behind the version, so the decoder cannot settle the question
    // when it meets the version: it has to wait until the vendor is known. An absent vendor does
    // not count as ours, although a ParticipantData built locally is encoded with our vendor id. A
    // cut value costs only the version, not the record.
    const Case cases[] = {
        {"ours, vendor after it", "10 8f 04 00 07 03 01 02  16 00 04 00 01 21 00 00", true},
        {"another vendor's", "16 00 04 00 01 10 00 00  10 8f 04 00 07 03 01 02", false},
        {"no vendor", "10 8f 04 00 07 03 01 02", false},
        {"ours, cut short", "16 00 04 00 01 21 00 00  10 8f 00 00", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = hex("00 03 00 00  " + guid + "  " + c.parameters + "  01 00 00 00");
        ParticipantData d;
        ASSERT_TRUE(decodeParticipantData(bytes.data(), bytes.size(), &d));
        EXPECT_EQ(c.hasVersion, d.hasProductVersion);
        // When the version is not taken the field must stay at its default, not hold the octets
        // that were passed over.
        EXPECT_EQ(c.hasVersion ? kProductVersionOwn : ProductVersion{}, d.productVersion);
    }
    /* Another vendor's participant record never announces ours. */
    p.vendorId = rtps::VendorId{0x01, 0x10};
    const auto other = encodeParticipantData(p);
    // 0x8f10 as the default little-endian encoding writes it. The search covers every offset,
    // values included, so the record used must not happen to contain these two octets elsewhere.
    const auto id = hex("10 8f");
    EXPECT_EQ(other.end(), std::search(other.begin(), other.end(), id.begin(), id.end()));
}

/* The channels a participant of ours runs travel under our vendor's own parameter, sent only when
 * there are some and read only from participants of our vendor (another vendor's parameter of that
 * id says something else); a value cut short is not taken, and does not refuse the record. */
TEST(DiscoveryData, OwnChannelsTravelUnderOurParameter)
{
    ParticipantData p = minimalParticipant();
    p.ownChannels = kOwnChannelServiceRequest;
    for (bool little : {true, false}) {
        const auto bytes = encodeParticipantData(p, little);
        ParticipantData back;
        ASSERT_TRUE(decodeParticipantData(bytes.data(), bytes.size(), &back));
        // Reading the flag back in both byte orders shows the value is handled as a 32-bit number
        // and not as loose octets.
        EXPECT_EQ(kOwnChannelServiceRequest, back.ownChannels);
    }
    // Fits only little-endian output, which is why the searches below encode with the default byte
    // order.
    const auto id = hex("26 8f");
    const auto none = encodeParticipantData(minimalParticipant());
    EXPECT_EQ(none.end(), std::search(none.begin(), none.end(), id.begin(), id.end()));
    const std::string guid = "50 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 c1";
    struct Case {
        const char *name;
        std::string parameters;
        uint32_t channels;
    };
    // The first two cases carry the same value 1 and differ only in the vendor id, 01 21 against
    // 01 10, so the vendor alone decides whether it is taken.
    const Case cases[] = {
        {"ours", "16 00 04 00 01 21 00 00  26 8f 04 00 01 00 00 00", kOwnChannelServiceRequest},
        {"another vendor's", "16 00 04 00 01 10 00 00  26 8f 04 00 01 00 00 00", 0},
        {"ours, cut short", "16 00 04 00 01 21 00 00  26 8f 00 00", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = hex("00 03 00 00  " + guid + "  " + c.parameters + "  01 00 00 00");
        ParticipantData d;
        ASSERT_TRUE(decodeParticipantData(bytes.data(), bytes.size(), &d));
        EXPECT_EQ(c.channels, d.ownChannels);
    }
    p.vendorId = rtps::VendorId{0x01, 0x10};
    const auto other = encodeParticipantData(p);
    EXPECT_EQ(other.end(), std::search(other.begin(), other.end(), id.begin(), id.end()));
}

/* An endpoint's group goes as its entity id under PID_GROUP_ENTITYID (0x0053), its propagated
 * properties as PID_PROPERTY_LIST (0x0059); neither goes when there is none. */
TEST(DiscoveryData, EndpointGroupAndPropertiesOnTheWire)
{
    EndpointData w = richWriter();
    // True when the octets written as hex text occur anywhere in the record, whether as a
    // parameter or inside a value; longer patterns, with id, length and value, make a chance hit
    // unlikely.
    const auto contains = [](const std::vector<uint8_t> &bytes, const std::string &text) {
        const auto needle = hex(text);
        return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
    };
    // richWriter sets neither a group nor properties, so this record shows the silent case.
    const auto bare = encodeEndpointData(w, true);
    EXPECT_FALSE(contains(bare, "53 00 04 00"));
    EXPECT_FALSE(contains(bare, "59 00"));
    w.groupEntityId = rtps::EntityId{0x00000308};
    w.properties = {{"k", "v"}};
    const auto announced = encodeEndpointData(w, true);
    // An entity id goes out as four octets, most significant first, even in a little-endian
    // record: 0x00000308 is 00 00 03 08, not 08 03 00 00.
    EXPECT_TRUE(contains(announced, "53 00 04 00  00 00 03 08"));
    // One property: count 1, "k" (length 2), "v" (length 2), each padded to four octets.
    EXPECT_TRUE(contains(announced, "59 00 14 00  01 00 00 00  02 00 00 00 6b 00 00 00  02 00 00 00 76 00 00 00"));
    EndpointData back;
    ASSERT_TRUE(decodeEndpointData(announced.data(), announced.size(), &back));
    EXPECT_EQ(back.groupEntityId, w.groupEntityId);
    EXPECT_EQ(back.properties, w.properties);
}

TEST(DiscoveryData, RoundTripsInBothEndiannesses)
{
    ParticipantData p = minimalParticipant();
    p.hasDomainId = true;
    p.domainId = 7;
    p.domainTag = "tag";
    p.expectsInlineQos = true;
    p.metatrafficMulticast.push_back(netio::makeUdpv4Locator(0xEFFF0001u, 7400));
    p.defaultUnicast.push_back(netio::makeUdpv4Locator(0x7F000001u, 7411));
    p.entityName = "participant one";
    p.userData = {9, 8, 7};
    // Starting from the writer's record keeps the common policies rich. Fields that only writers
    // announce are then set to what the decoder gives a reader; left at 7, the ownership strength
    // would make the final comparison fail.
    EndpointData reader = richWriter();
    reader.guid.entityId = rtps::EntityId{0x00000207};
    reader.expectsInlineQos = true;
    reader.qos.ownershipStrength = 0;  // readers do not carry it
    reader.qos.lifespan = osapi::kNtpTimeInfinite;
    reader.qos.acknowledgment = AcknowledgmentKind::ApplicationExplicit;
    reader.roleName = "archiver";  // what required subscription groups count
    reader.qos.serviceKind = 4;       // our vendor's parameters
    reader.qos.directCommunication = false;
    reader.multicast.push_back(netio::makeUdpv4Locator(0xEFFF2A07u, 7777));
    // 250 ms is the fraction 0x40000000, again exact.
    reader.timeBasedFilter = osapi::ntpTimeFromMilliseconds(250);
    // Two expression parameters, one of them with quotes inside, must keep both their order and
    // their text.
    reader.contentFilter = {"SquareBig", "Square", "DDSSQL", "x > %0 AND color = %1", {"4", "'BLUE'"}};
    reader.groupEntityId = rtps::EntityId{0x00000409};
    reader.properties = {{"app.reader", "r1"}};
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        // Each pass decodes into new records, so nothing left from the little-endian pass can hide
        // a parameter lost in the big-endian one.
        ParticipantData p2;
        const auto pb = encodeParticipantData(p, little);
        ASSERT_TRUE(decodeParticipantData(pb.data(), pb.size(), &p2));
        EXPECT_EQ(p, p2);
        EndpointData w2;
        const auto wb = encodeEndpointData(richWriter(), little);
        ASSERT_TRUE(decodeEndpointData(wb.data(), wb.size(), &w2));
        // richWriter() is called again for the expected value; it returns equal records on each
        // call, so no copy needs to be kept.
        EXPECT_EQ(richWriter(), w2);
        EXPECT_TRUE(w2.isWriter());
        EndpointData r2;
        const auto rb = encodeEndpointData(reader, little);
        ASSERT_TRUE(decodeEndpointData(rb.data(), rb.size(), &r2));
        EXPECT_EQ(reader, r2);
        EXPECT_FALSE(r2.isWriter());
    }
}

TEST(DiscoveryData, ReaderAcknowledgmentKindTravelsUnderOurParameter)
{
    /* A reader that acknowledges by protocol announces nothing new: the record is the one it
     * was before the kind was announced. A writer never announces one. */
    EndpointData reader = richWriter();
    reader.guid.entityId = rtps::EntityId{0x00000207};
    reader.qos.ownershipStrength = 0;
    reader.qos.lifespan = osapi::kNtpTimeInfinite;
    // 0x8f11, low octet first, to match the default byte order of the records searched.
    const auto id = hex("11 8f");
    const auto protocol = encodeEndpointData(reader);
    EXPECT_EQ(protocol.end(), std::search(protocol.begin(), protocol.end(), id.begin(), id.end()));
    EndpointData writer = richWriter();
    // The kind is set on the writer on purpose: leaving it out must follow from the entity being a
    // writer, not from the value being the default.
    writer.qos.acknowledgment = AcknowledgmentKind::ApplicationAuto;
    const auto writerBytes = encodeEndpointData(writer);
    EXPECT_EQ(writerBytes.end(), std::search(writerBytes.begin(), writerBytes.end(), id.begin(), id.end()));

    /* Each application kind, read back; a value this engine does not know, or a cut one,
     * leaves the reader one that acknowledges by protocol and keeps the announcement. */
    const std::string guid = "5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 02 07";
    struct Case {
        const char *name;
        std::string parameter;
        AcknowledgmentKind expected;
    };
    // The kind is a 32-bit number from 0 to 3, and 4 is the first value outside. Unlike an unknown
    // reliability or durability kind, it must not refuse the record.
    const Case cases[] = {
        {"protocol", "11 8f 04 00 00 00 00 00", AcknowledgmentKind::Protocol},
        {"application auto", "11 8f 04 00 01 00 00 00", AcknowledgmentKind::ApplicationAuto},
        {"application ordered", "11 8f 04 00 02 00 00 00", AcknowledgmentKind::ApplicationOrdered},
        {"application explicit", "11 8f 04 00 03 00 00 00", AcknowledgmentKind::ApplicationExplicit},
        {"unknown kind", "11 8f 04 00 04 00 00 00", AcknowledgmentKind::Protocol},
        {"cut short", "11 8f 00 00", AcknowledgmentKind::Protocol},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = hex("00 03 00 00  " + guid + "  " + c.parameter + "  01 00 00 00");
        EndpointData d;
        ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &d));
        EXPECT_EQ(c.expected, d.qos.acknowledgment);
    }
}

TEST(DiscoveryData, CompressionIdsTravelUnderOurParameter)
{
    /* Nothing is announced for ids 0 (a writer that does not compress, a reader that restores
     * none): such a record is the one it was before compression was announced. */
    const auto id = hex("12 8f");
    EndpointData writer = richWriter();
    const auto plain = encodeEndpointData(writer);
    EXPECT_EQ(plain.end(), std::search(plain.begin(), plain.end(), id.begin(), id.end()));
    // compressionIds is a bit mask, with 1 for zlib, 2 for bzip2 and 4 for LZ4, so the expected
    // value word is 02 00 00 00.
    writer.qos.compressionIds = 2;
    const auto bzip2 = encodeEndpointData(writer);
    const auto parameter = hex("12 8f 04 00 02 00 00 00");
    EXPECT_NE(bzip2.end(), std::search(bzip2.begin(), bzip2.end(), parameter.begin(), parameter.end()));
    EndpointData back;
    ASSERT_TRUE(decodeEndpointData(bzip2.data(), bzip2.size(), &back));
    EXPECT_EQ(back, writer);

    EndpointData reader = richWriter();
    reader.guid.entityId = rtps::EntityId{0x00000207};
    reader.qos.ownershipStrength = 0;
    reader.qos.lifespan = osapi::kNtpTimeInfinite;
    // 7 is 1 + 2 + 4, a reader that can restore all three.
    reader.qos.compressionIds = 7;
    const auto all = encodeEndpointData(reader, false);
    // Encoded big endian and decoded into a record that still holds the writer's value 2, which
    // has to be overwritten.
    ASSERT_TRUE(decodeEndpointData(all.data(), all.size(), &back));
    EXPECT_EQ(back.qos.compressionIds, 7u);

    /* A cut value (maybe another vendor's parameter of that id) is skipped: the reader restores
     * none. */
    const auto cut = hex("00 03 00 00  5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 02 07  "
                         "12 8f 00 00  01 00 00 00");
    ASSERT_TRUE(decodeEndpointData(cut.data(), cut.size(), &back));
    // back held 7 from the call before. Reading 0 shows that decoding starts from defaults and
    // does not leave old values in a reused output record.
    EXPECT_EQ(back.qos.compressionIds, 0u);
}

/* An endpoint that does without positive acknowledgments says so under our parameter, in either
 * byte order; one that does not announces nothing. */
TEST(DiscoveryData, DisabledPositiveAcksTravelUnderOurParameter)
{
    const auto id = hex("13 8f");
    EndpointData writer = richWriter();
    const auto plain = encodeEndpointData(writer);
    EXPECT_EQ(plain.end(), std::search(plain.begin(), plain.end(), id.begin(), id.end()));
    // The only change from the plain record, so equality below requires the flag itself to have
    // been sent and read; the record without it announced nothing.
    writer.qos.disablePositiveAcks = true;
    for (const bool little : {true, false}) {
        const auto bytes = encodeEndpointData(writer, little);
        EndpointData back;
        ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &back));
        EXPECT_EQ(back, writer) << (little ? "little" : "big") << " endian";
    }
}

TEST(DiscoveryData, AbsentPoliciesTakeTheirDefaults)
{
    /* A publication with only its GUID, topic and type: a writer defaults to reliable; the
     * participant GUID comes from the endpoint's prefix. */
    const auto writer = hex("00 03 00 00"
                            "  5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 02"
                            "  05 00 08 00 02 00 00 00 54 00 00 00"
                            "  07 00 08 00 02 00 00 00 4d 00 00 00"
                            "  01 00 00 00");
    EndpointData d;
    ASSERT_TRUE(decodeEndpointData(writer.data(), writer.size(), &d));
    EXPECT_EQ("T", d.topicName);
    EXPECT_EQ("M", d.typeName);
    // The default depends on the entity kind in the GUID: reliable for a writer, best effort for a
    // reader, as the second half of the test shows.
    EXPECT_EQ(ReliabilityKind::Reliable, d.qos.reliability);
    EXPECT_EQ(DurabilityKind::Volatile, d.qos.durability);
    EXPECT_EQ(osapi::kNtpTimeInfinite, d.qos.deadline);
    // No participant GUID was sent; it is put together from the endpoint's own prefix and the
    // fixed participant entity id.
    EXPECT_EQ((rtps::Guid{kPrefix, rtps::kEntityIdParticipant}), d.participantGuid);
    /* The same as a subscription (key hash instead of endpoint GUID): best effort. */
    auto reader = writer;
    // The encapsulation header takes octets 0 to 3, so octet 4 is the low half of the first
    // parameter's id.
    reader[4] = 0x70;  // PID_KEY_HASH
    // The last octet of the GUID: 4 of header, 4 of id and length, then 15 more. Changing 02 to 07
    // turns the writer into a reader.
    reader[23] = 0x07;
    // d still holds the reliable writer, so best effort below must come from the decoder resetting
    // the record for the new entity kind.
    ASSERT_TRUE(decodeEndpointData(reader.data(), reader.size(), &d));
    EXPECT_FALSE(d.isWriter());
    EXPECT_EQ(ReliabilityKind::BestEffort, d.qos.reliability);
}

namespace {

/* The parameter ids of an encoded announcement, in order. */
std::vector<uint16_t> parameterIds(const std::vector<uint8_t> &payload)
{
    std::vector<uint16_t> ids;
    // The second header octet is 0x03 for a little-endian list; the encoder's other form is read
    // as big endian.
    const bool little = payload.size() > 1 && payload[1] == 0x03;
    // The reader starts behind the four-octet header. The payload must hold at least that much,
    // since size() - 4 is unsigned and would wrap on a shorter one; the tests pass only encoder
    // output.
    rtps::ParameterListReader reader(payload.data() + 4, payload.size() - 4, little);
    rtps::Parameter p;
    while (reader.next(&p)) {
        ids.push_back(p.id);
    }
    return ids;
}

// Walks the list instead of searching for octets, so an id that happens to occur inside a value is
// not taken for a parameter, and the same call works in both byte orders.
bool holds(const std::vector<uint8_t> &payload, uint16_t pid)
{
    const auto ids = parameterIds(payload);
    return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

}  // namespace

/* A policy whose value is the one a receiver assumes when it is absent is left out, and the
 * decoder puts that same value back; any other value is announced. Reliability, durability and
 * a reader's type consistency are announced with their defaults too. */
TEST(DiscoveryData, DefaultPoliciesAreLeftOutAndReadBackTheSame)
{
    EndpointData writer;
    writer.guid = rtps::Guid{kPrefix, rtps::EntityId{0x00000102}};
    writer.participantGuid = rtps::Guid{kPrefix, rtps::kEntityIdParticipant};
    writer.topicName = "T";
    writer.typeName = "M";
    writer.qos.reliability = ReliabilityKind::Reliable;
    // The reader shares everything but entity kind and reliability, and each side gets the
    // reliability a decoder assumes for it, so both records hold nothing but defaults apart from
    // their names and GUIDs.
    EndpointData reader = writer;
    reader.guid.entityId = rtps::EntityId{0x00000107};
    reader.qos.reliability = ReliabilityKind::BestEffort;

    // Ids that must not appear while their policies are at the default; the table further down
    // changes these policies and expects the ids back.
    const uint16_t optional[] = {rtps::kPidDeadline,        rtps::kPidLatencyBudget,   rtps::kPidLiveliness,
                                 rtps::kPidOwnership,       rtps::kPidOwnershipStrength, rtps::kPidLifespan,
                                 rtps::kPidDestinationOrder, rtps::kPidPresentation,   rtps::kPidHistory,
                                 rtps::kPidDurabilityService};
    for (bool little : {true, false}) {
        for (const EndpointData *d : {&writer, &reader}) {
            const auto bytes = encodeEndpointData(*d, little);
            for (uint16_t pid : optional) {
                EXPECT_FALSE(holds(bytes, pid)) << std::hex << pid;
            }
            EXPECT_TRUE(holds(bytes, rtps::kPidReliability));
            EXPECT_TRUE(holds(bytes, rtps::kPidDurability));
            EXPECT_EQ(!d->isWriter(), holds(bytes, rtps::kPidTypeConsistency));
            EndpointData back;
            ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &back));
            // Leaving a parameter out is only correct while the encoder and the decoder agree on
            // its default. Changing a default on one side alone makes this comparison fail.
            EXPECT_EQ(*d, back);
        }
    }
    /* A writer's default durability service is left out as well; the receiver has the default. */
    EndpointData withService = writer;
    withService.hasDurabilityService = true;
    const auto serviceBytes = encodeEndpointData(withService);
    EXPECT_FALSE(holds(serviceBytes, rtps::kPidDurabilityService));
    EndpointData serviceBack;
    ASSERT_TRUE(decodeEndpointData(serviceBytes.data(), serviceBytes.size(), &serviceBack));
    // Only the policy is compared, not the whole record: with the parameter left out, the decoder
    // has nothing to set hasDurabilityService from, and the flag comes back false.
    EXPECT_EQ(DurabilityService{}, serviceBack.durabilityService);

    // change makes one departure from the defaults and pid names the parameter that must then
    // appear. writerOnly marks policies that a reader does not announce, for which the reader pass
    // is skipped.
    struct Case {
        const char *name;
        bool writerOnly;
        uint16_t pid;
        std::function<void(EndpointData &)> change;
    };
    // Liveliness, presentation and history each pack several settings into one parameter, so every
    // setting is changed on its own: one value off its default must bring back the whole
    // parameter. Zero lifespan and negative strength guard against taking "zero" or "not positive"
    // to mean "default".
    const Case cases[] = {
        {"deadline", false, rtps::kPidDeadline, [](EndpointData &d) { d.qos.deadline = VOXNtpTime{1, 0}; }},
        {"latency budget", false, rtps::kPidLatencyBudget, [](EndpointData &d) { d.qos.latencyBudget = VOXNtpTime{0, 1}; }},
        {"liveliness kind", false, rtps::kPidLiveliness,
         [](EndpointData &d) { d.qos.liveliness = LivelinessKind::ManualByParticipant; }},
        {"liveliness lease", false, rtps::kPidLiveliness, [](EndpointData &d) { d.qos.livelinessLease = VOXNtpTime{5, 0}; }},
        {"ownership", false, rtps::kPidOwnership, [](EndpointData &d) { d.qos.ownership = OwnershipKind::Exclusive; }},
        {"ownership strength", true, rtps::kPidOwnershipStrength, [](EndpointData &d) { d.qos.ownershipStrength = 5; }},
        {"negative ownership strength", true, rtps::kPidOwnershipStrength, [](EndpointData &d) { d.qos.ownershipStrength = -1; }},
        {"lifespan", true, rtps::kPidLifespan, [](EndpointData &d) { d.qos.lifespan = VOXNtpTime{10, 0}; }},
        {"lifespan zero", true, rtps::kPidLifespan, [](EndpointData &d) { d.qos.lifespan = osapi::kNtpTimeZero; }},
        {"destination order", false, rtps::kPidDestinationOrder,
         [](EndpointData &d) { d.qos.destinationOrder = DestinationOrderKind::BySource; }},
        {"presentation scope", false, rtps::kPidPresentation,
         [](EndpointData &d) { d.qos.presentationScope = PresentationScope::Group; }},
        {"coherent access", false, rtps::kPidPresentation, [](EndpointData &d) { d.qos.coherentAccess = true; }},
        {"ordered access", false, rtps::kPidPresentation, [](EndpointData &d) { d.qos.orderedAccess = true; }},
        {"keep all", false, rtps::kPidHistory, [](EndpointData &d) { d.qos.history = HistoryKind::KeepAll; }},
        {"history depth", false, rtps::kPidHistory, [](EndpointData &d) { d.qos.historyDepth = 5; }},
        {"durability service", true, rtps::kPidDurabilityService,
         [](EndpointData &d) {
             // The flag is needed besides the value, since the decoder sets it whenever the
             // parameter is present and the whole records are compared.
             d.hasDurabilityService = true;
             d.durabilityService.historyDepth = 4;
         }},
        {"durability service cleanup delay", true, rtps::kPidDurabilityService,
         [](EndpointData &d) {
             d.hasDurabilityService = true;
             d.durabilityService.serviceCleanupDelay = VOXNtpTime{1, 0};
         }},
    };
    for (const Case &c : cases) {
        // d is a copy, so the change of one case does not carry over into the next case or to the
        // other side.
        for (EndpointData d : {writer, reader}) {
            if (c.writerOnly && !d.isWriter()) {
                continue;
            }
            c.change(d);
            for (bool little : {true, false}) {
                const auto bytes = encodeEndpointData(d, little);
                EXPECT_TRUE(holds(bytes, c.pid)) << c.name;
                EndpointData back;
                ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &back)) << c.name;
                EXPECT_EQ(d, back) << c.name << (d.isWriter() ? " writer" : " reader");
            }
        }
    }
}

TEST(DiscoveryData, MalformedRecordsAreRefused)
{
    const std::string guid = "5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 02";
    struct Case {
        const char *name;
        std::string bytes;
    };
    // Several cases turn on one number. A string of length 0 is refused because the count must
    // include the terminating zero. The content filter claims 0x65, or 101, parameters. Id 0x4077
    // has the must-understand bit 0x4000 set and is not known here. The last GUID ends in c1, a
    // participant's kind, so the record is neither a writer's nor a reader's.
    const Case cases[] = {
        {"no guid", "00 03 00 00  05 00 08 00 02 00 00 00 54 00 00 00  01 00 00 00"},
        {"not a parameter list", "00 01 00 00  " + guid + "  01 00 00 00"},
        {"payload too short", "00 03"},
        {"no sentinel", "00 03 00 00  " + guid},
        {"string without terminator", "00 03 00 00  " + guid + "  05 00 08 00 02 00 00 00 54 54 00 00  01 00 00 00"},
        {"string longer than parameter", "00 03 00 00  " + guid + "  05 00 08 00 09 00 00 00 54 00 00 00  01 00 00 00"},
        {"empty string length", "00 03 00 00  " + guid + "  05 00 04 00 00 00 00 00  01 00 00 00"},
        {"reliability kind 3", "00 03 00 00  " + guid + "  1a 00 0c 00 03 00 00 00 00 00 00 00 00 00 00 00  01 00 00 00"},
        {"durability kind 9", "00 03 00 00  " + guid + "  1d 00 04 00 09 00 00 00  01 00 00 00"},
        {"reliability cut short", "00 03 00 00  " + guid + "  1a 00 04 00 02 00 00 00  01 00 00 00"},
        {"partition count huge", "00 03 00 00  " + guid + "  29 00 04 00 ff ff ff ff  01 00 00 00"},
        {"content filter cut short", "00 03 00 00  " + guid + "  35 00 08 00 02 00 00 00 54 00 00 00  01 00 00 00"},
        {"content filter parameters beyond 100",
         "00 03 00 00  " + guid + "  35 00 24 00 02 00 00 00 41 00 00 00 02 00 00 00 42 00 00 00 02 00 00 00 43 00 00 00"
         " 02 00 00 00 44 00 00 00 65 00 00 00  01 00 00 00"},
        {"unknown must-understand", "00 03 00 00  " + guid + "  77 40 04 00 00 00 00 00  01 00 00 00"},
        {"reader-or-writer kind missing", "00 03 00 00  5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 c1"
                                          "  01 00 00 00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = hex(c.bytes);
        EndpointData d;
        EXPECT_FALSE(decodeEndpointData(bytes.data(), bytes.size(), &d));
    }
    /* Vendor-specific parameters are skipped even with the must-understand bit. */
    const auto vendor = hex("00 03 00 00  " + guid + "  00 c0 04 00 00 00 00 00  01 00 00 00");
    EndpointData d;
    // Id 0xc000 has both the vendor bit 0x8000 and the must-understand bit 0x4000; the vendor bit
    // wins, in contrast to 0x4077 above.
    EXPECT_TRUE(decodeEndpointData(vendor.data(), vendor.size(), &d));
    ParticipantData p;
    // A null payload is refused even though the size claims ten octets, so the pointer has to be
    // checked apart from the size.
    EXPECT_FALSE(decodeParticipantData(nullptr, 10, &p));
}

/* The per-group endpoints (kind 0x8c writer, 0x8d reader, the protected ones under 0xff) are
 * announced and taken back as writers and readers. */
TEST(DiscoveryData, GroupEndpointKindsAreWritersAndReaders)
{
    // Each kind appears with a leading octet of 00 and of ff. That octet must not affect the
    // direction, which comes from the low octet alone: 8c writes and 8d reads.
    for (uint32_t id : {0x0000018cu, 0xff00018cu, 0x0000018du, 0xff00018du}) {
        SCOPED_TRACE(id);
        EndpointData data = richWriter();
        data.guid.entityId = rtps::EntityId{id};
        const bool writer = (id & 0xffu) == 0x8cu;
        if (!writer) {
            data.qos.ownershipStrength = 0;
            data.qos.lifespan = osapi::kNtpTimeInfinite;
        }
        EXPECT_EQ(data.isWriter(), writer);
        // isWriter() and isReaderEntity() must give opposite answers for these kinds; if only one
        // of them knew a kind, an endpoint could be handled as both or as neither.
        EXPECT_EQ(rtps::isReaderEntity(data.guid.entityId), !writer);
        const auto bytes = encodeEndpointData(data, true);
        EndpointData back;
        ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &back));
        EXPECT_EQ(back.guid.entityId.value, id);
        EXPECT_EQ(back.isWriter(), writer);
    }
}

TEST(DiscoveryData, RepresentationTypeConsistencyAndTypeInformationParameters)
{
    const std::string guid = "5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 07";
    /* Bytes as a peer sends them: representations {XCDR, XCDR2}, type consistency allow coercion
     * with both bounds ignored, and type information with a minimal and a complete identifier. */
    const std::string representation = "73 00 08 00 02 00 00 00 00 00 02 00";
    // Kind 1 in two octets, then the flags 01 01 00 00 00 and one last octet, eight in all.
    const std::string consistency = "74 00 08 00 01 00 01 01 00 00 00 00";
    // Nested lengths have to agree: the parameter holds 0x64 = 100 octets, a size word plus the
    // 0x60 = 96 it counts. Those are two members of 48, each with a 4-octet member header, a
    // 4-octet length and 0x28 = 40 octets of content. Inside, 0x14 = 20 covers the 15-octet
    // identifier, one octet of padding and the 4-octet object size.
    const std::string information =
        "75 00 64 00 60 00 00 00 01 10 00 40 28 00 00 00 24 00 00 00 14 00 00 00 f1 22 9c 19 5e 51 20 ca"
        " fc 64 d7 08 86 bb c3 00 38 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 02 10 00 40 28 00 00 00"
        " 24 00 00 00 14 00 00 00 f2 5c cc 04 3c 65 dc 74 87 51 58 6a f3 89 2b 00 5e 00 00 00 00 00 00 00"
        " 04 00 00 00 00 00 00 00";
    const auto bytes = hex("00 03 00 00  " + guid + "  " + representation + "  " + consistency + "  " + information +
                           "  01 00 00 00");
    EndpointData d;
    ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &d));
    EXPECT_EQ((std::vector<int16_t>{kDataRepresentationXcdr, kDataRepresentationXcdr2}), d.qos.dataRepresentations);
    // The octets sent spell out the default policy, so this also pins what the defaults are.
    EXPECT_EQ(TypeConsistency{}, d.qos.typeConsistency);
    ASSERT_TRUE(d.hasTypeInformation);
    EXPECT_EQ(hex("f1 22 9c 19 5e 51 20 ca fc 64 d7 08 86 bb c3"), d.typeInformation.minimal.typeIdWithSize.typeId);
    // 0x38 from the minimal member; the complete one below carries 0x5e, which is 94.
    EXPECT_EQ(56u, d.typeInformation.minimal.typeIdWithSize.typeObjectSerializedSize);
    EXPECT_EQ(94u, d.typeInformation.complete.typeIdWithSize.typeObjectSerializedSize);
    /* Encoding it again gives the same parameters. */
    d.qos.typeConsistency.preventTypeWidening = true;
    const auto again = encodeEndpointData(d);
    const auto expectInformation = hex(information);
    EXPECT_NE(again.end(), std::search(again.begin(), again.end(), expectInformation.begin(), expectInformation.end()));
    // Only the fourth flag, the one for type widening, changes from 00 to 01; the type information
    // searched for above must come out octet for octet as it was received.
    const auto expectConsistency = hex("74 00 08 00 01 00 01 01 00 01 00 00");
    EXPECT_NE(again.end(), std::search(again.begin(), again.end(), expectConsistency.begin(), expectConsistency.end()));
    EndpointData back;
    ASSERT_TRUE(decodeEndpointData(again.data(), again.size(), &back));
    EXPECT_EQ(d, back);

    struct Case {
        const char *name;
        std::string parameter;
        bool accepted;
    };
    // Three representations would need 4 + 3 * 2 = 10 octets where the parameter has 8. An empty
    // list, in contrast, is well formed and accepted.
    const Case cases[] = {
        /* The representation list and the type-consistency policy are QoS: a bad value refuses
         * the record, as for any other policy. */
        {"representations cut short", "73 00 08 00 03 00 00 00 00 00 02 00", false},
        {"representation count huge", "73 00 04 00 ff ff ff 7f", false},
        {"representation list empty", "73 00 04 00 00 00 00 00", true},
        {"type consistency kind 2", "74 00 08 00 02 00 01 01 00 00 00 00", false},
        {"type consistency cut short", "74 00 04 00 01 00 01 01", false},
        /* Type information only refines matching: a value we cannot read is dropped. */
        {"type information empty", "75 00 00 00", true},
        {"type information lying header", "75 00 04 00 ff ff ff ff", true},
        {"type information garbled", "75 00 0c 00 08 00 00 00 01 10 00 40 ff ff ff ff", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = hex("00 03 00 00  " + guid + "  " + c.parameter + "  01 00 00 00");
        EndpointData e;
        EXPECT_EQ(c.accepted, decodeEndpointData(record.data(), record.size(), &e));
        // Holds for refused and accepted records alike, since no case carries type information
        // that can be read.
        EXPECT_FALSE(e.hasTypeInformation);
    }
    /* A type-object parameter is kept as received, whatever it holds (its reader checks it),
     * and announced again as it was. */
    const auto withObject = hex("00 03 00 00  " + guid + "  72 00 08 00 04 00 00 00 0a 0b 0c 0d  01 00 00 00");
    EndpointData o;
    ASSERT_TRUE(decodeEndpointData(withObject.data(), withObject.size(), &o));
    // The stored value includes its own leading length word 04 00 00 00; only the parameter's id
    // and length are taken off.
    EXPECT_EQ(hex("04 00 00 00 0a 0b 0c 0d"), o.typeObject);
    const auto reencoded = encodeEndpointData(o);
    EndpointData o2;
    ASSERT_TRUE(decodeEndpointData(reencoded.data(), reencoded.size(), &o2));
    EXPECT_EQ(o.typeObject, o2.typeObject);
    /* Every truncation of the type information leaves the record readable, without it. */
    const auto full = hex(information);
    // length counts the four octets of id and length as well, so the first pass has an empty value
    // and the last one stops four octets short of the full 104. Steps of four keep the parameter
    // that follows aligned.
    for (std::size_t length = 4; length < full.size(); length += 4) {
        auto cut = full;
        cut.resize(length);
        // The parameter's length is rewritten to match the cut, for example 8 octets in total
        // gives 04 00. The list itself thus stays well formed and the sentinel is found; only the
        // type information inside is short.
        const uint16_t value = static_cast<uint16_t>(length - 4);
        cut[2] = static_cast<uint8_t>(value);
        cut[3] = static_cast<uint8_t>(value >> 8);
        auto record = hex("00 03 00 00  " + guid);
        record.insert(record.end(), cut.begin(), cut.end());
        const auto sentinel = hex("01 00 00 00");
        record.insert(record.end(), sentinel.begin(), sentinel.end());
        EndpointData e;
        ASSERT_TRUE(decodeEndpointData(record.data(), record.size(), &e)) << length;
        EXPECT_FALSE(e.hasTypeInformation) << length;
    }
}

/* A reader announces its type-consistency policy as it holds it, defaults included, in the
 * record of the policy (kind in two octets, then the five flags, then the padding octet, which
 * carries ignore_enum_literal_names); a writer never
 * announces one. A remote reader's announcement is read back as sent. */
TEST(DiscoveryData, ReaderAnnouncesItsTypeConsistency)
{
    // A reader made from the writer baseline, with the writer-only values put back as in the tests
    // above.
    EndpointData reader = richWriter();
    reader.guid.entityId = rtps::EntityId{0x00000207};
    reader.qos.ownershipStrength = 0;
    reader.qos.lifespan = osapi::kNtpTimeInfinite;
    using Tweak = std::function<void(TypeConsistency &)>;
    // little and big hold the complete parameter, id and length included, in each byte order.
    struct Case {
        const char *name;
        Tweak tweak;
        std::string little;
        std::string big;
    };
    // Between the byte orders only the 16-bit numbers swap: id, length and kind, so 01 00 becomes
    // 00 01. The flags are single octets and keep their places. Turning off the string bounds
    // alone clears the second flag, which fixes the order of the first two.
    const Case cases[] = {
        {"defaults", [](TypeConsistency &) {}, "74 00 08 00 01 00 01 01 00 00 00 00",
         "00 74 00 08 00 01 01 01 00 00 00 00"},
        {"coercion disallowed",
         [](TypeConsistency &c) { c.kind = TypeConsistencyKind::DisallowTypeCoercion; },
         "74 00 08 00 00 00 01 01 00 00 00 00", "00 74 00 08 00 00 01 01 00 00 00 00"},
        {"every flag turned",
         [](TypeConsistency &c) {
             c.ignoreSequenceBounds = false;
             c.ignoreStringBounds = false;
             c.ignoreMemberNames = true;
             c.preventTypeWidening = true;
             c.forceTypeValidation = true;
         },
         "74 00 08 00 01 00 00 00 01 01 01 00", "00 74 00 08 00 01 00 00 01 01 01 00"},
        {"bounds only", [](TypeConsistency &c) { c.ignoreStringBounds = false; },
         "74 00 08 00 01 00 01 00 00 00 00 00", "00 74 00 08 00 01 01 00 00 00 00 00"},
        {"enumeration literal names ignored (in the padding octet)",
         [](TypeConsistency &c) { c.ignoreEnumLiteralNames = true; },
         "74 00 08 00 01 00 01 01 00 00 00 01", "00 74 00 08 00 01 01 01 00 00 00 01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied for each case, so the tweaks do not add up.
        EndpointData r = reader;
        c.tweak(r.qos.typeConsistency);
        for (bool little : {true, false}) {
            const auto bytes = encodeEndpointData(r, little);
            const auto expected = hex(little ? c.little : c.big);
            EXPECT_NE(bytes.end(), std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end())) << little;
            EndpointData back;
            ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &back));
            EXPECT_EQ(r.qos.typeConsistency, back.qos.typeConsistency) << little;
        }
    }
    const auto writerBytes = encodeEndpointData(richWriter());
    // Id and length together, a longer pattern than the id alone and so less open to a chance
    // match inside a value.
    const auto pid = hex("74 00 08 00");
    EXPECT_EQ(writerBytes.end(), std::search(writerBytes.begin(), writerBytes.end(), pid.begin(), pid.end()));
}

/* A multi-channel writer's channels travel under our vendor's parameter (0x8f30) in both byte
 * orders, texts of odd lengths included; a value that does not read is left out and the rest of
 * the record stands. A reader announces none. */
TEST(DiscoveryData, WriterChannelsTravelUnderOurParameter)
{
    EndpointData writer = richWriter();
    writer.locatorFilter.filterName = "DDSSQL";
    // The middle channel has neither locators nor an expression and must still come back in its
    // place, since an empty entry is not the same as no entry.
    writer.locatorFilter.channels = {
            {{netio::makeUdpv4Locator(0xEFFF2A0Bu, 7600), netio::makeUdpv4Locator(0xEFFF2A0Cu, 7601)}, "x < 1"},
            {{}, ""},
            {{netio::makeUdpv4Locator(0xEFFF2A0Du, 7602)}, "color = 'RED'"},
    };
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        const auto bytes = encodeEndpointData(writer, little);
        EndpointData back;
        ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &back));
        EXPECT_EQ(writer.locatorFilter, back.locatorFilter);
        EXPECT_EQ(writer, back);
    }
    const auto id = hex("30 8f");
    const auto plain = encodeEndpointData(richWriter());
    EXPECT_EQ(plain.end(), std::search(plain.begin(), plain.end(), id.begin(), id.end()));
    // Keeps the channels and changes only the entity id, so their absence below shows that the
    // encoder goes by the entity kind and not by whether there are channels.
    EndpointData reader = writer;
    reader.guid.entityId = rtps::EntityId{0x00000207};
    const auto readerBytes = encodeEndpointData(reader);
    EXPECT_EQ(readerBytes.end(), std::search(readerBytes.begin(), readerBytes.end(), id.begin(), id.end()));

    /* Malformed values after the class name "DDSSQL": cut short, a channel count beyond the bound,
     * a locator count beyond it. */
    const std::string guid = "5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 02";
    // Length 7 counts "DDSSQL" with its zero, padded to eight octets. The first value ends right
    // there, before the channel count; the second claims 0x41 = 65 channels; the third has one
    // channel that claims 0x11 = 17 locators.
    const char *values[] = {
            "30 8f 0c 00 " "07 00 00 00 44 44 53 53 51 4c 00 00",
            "30 8f 10 00 " "07 00 00 00 44 44 53 53 51 4c 00 00 41 00 00 00",
            "30 8f 14 00 " "07 00 00 00 44 44 53 53 51 4c 00 00 01 00 00 00 11 00 00 00",
    };
    for (const char *value : values) {
        SCOPED_TRACE(value);
        const auto bytes = hex("00 03 00 00  " + guid + "  " + value + "  01 00 00 00");
        EndpointData d;
        ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &d));
        EXPECT_TRUE(d.locatorFilter.empty());
        // The class name could be read in each case, yet it must not stay behind without its
        // channels: the value is taken whole or not at all.
        EXPECT_TRUE(d.locatorFilter.filterName.empty());
    }
}

/* Which channels of a writer a reader subscribes to: those whose expression is its own content
 * filter's (SQL-like classes alike, parameters put in, blanks aside), else all of them; only their
 * multicast locators, each once. */
TEST(ChannelSubscription, ReaderTakesTheChannelsOfItsFilterOrAll)
{
    const auto low = netio::makeUdpv4Locator(0xEFFF2A15u, 7700);
    const auto high = netio::makeUdpv4Locator(0xEFFF2A16u, 7701);
    const auto unicast = netio::makeUdpv4Locator(0x7F000001u, 7702);
    LocatorFilter channels;
    channels.filterName = "DDSSTRINGMATCH";
    // The low address stands in two channels and the first channel also lists a unicast address.
    // The expected lists therefore show duplicates merged and unicast left out.
    channels.channels = {{{low, unicast}, "x < 100"}, {{high}, "x >= 100"}, {{low}, "color = 'RED'"}};
    // Compared as a vector, so the order counts too: the order in which the addresses first appear
    // in the channels.
    const std::vector<netio::Locator> all{low, high};
    struct Case {
        const char *name;
        ContentFilterProperty filter;
        std::vector<netio::Locator> expected;
    };
    // Parameters are put into the text before comparing: "x >= %0" with "100" equals the second
    // channel's expression, while "99" gives "x >= 99", which is no channel's. Without a match the
    // reader takes every channel, so it does not miss samples its own filter would have let
    // through. DDSSQL here matches the writer's DDSSTRINGMATCH, but MyFilter does not.
    const Case cases[] = {
            {"no filter", {}, all},
            {"the same expression", {"Low", "Shapes", "DDSSQL", "x < 100", {}}, {low}},
            {"other blanks", {"Low", "Shapes", "DDSSQL", "  x   <  100 ", {}}, {low}},
            {"a parameter put in", {"High", "Shapes", "DDSSQL", "x >= %0", {"100"}}, {high}},
            {"a parameter that does not fit", {"High", "Shapes", "DDSSQL", "x >= %0", {"99"}}, all},
            {"an expression of no channel", {"Odd", "Shapes", "DDSSQL", "x = 3", {}}, all},
            {"another class", {"Low", "Shapes", "MyFilter", "x < 100", {}}, all},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, subscribedChannelLocators(channels, c.filter));
    }
    // With the same custom class on both sides the expressions are compared as well, so a class
    // outside the SQL-like ones works when its name is equal.
    channels.filterName = "MyFilter";
    EXPECT_EQ((std::vector<netio::Locator>{high}),
              subscribedChannelLocators(channels, {"High", "Shapes", "MyFilter", "x >= 100", {}}));
    // A writer without channels yields no addresses, even for a reader without a filter: "all of
    // them" is then an empty list.
    EXPECT_TRUE(subscribedChannelLocators(LocatorFilter{}, {}).empty());
}

/* The encapsulation ids of an endpoint's locators travel under our vendor's parameter (0x8f31) in
 * both byte orders, written exactly as laid out; ids beyond four per locator are cut. Without ids
 * the parameter is not written, and a value that does not read is left out while the rest of the
 * record stands. */
TEST(DiscoveryData, LocatorEncapsulationsTravelUnderOurParameter)
{
    const auto multicast = netio::makeUdpv4Locator(0xEFFF2A17u, 7800);
    EndpointData reader = richWriter();
    reader.guid.entityId = rtps::EntityId{0x00000107};
    reader.multicast = {multicast};
    // Each entry ties a locator to its own list of ids; here a unicast locator has two and a
    // multicast locator one, so the lists differ in length.
    reader.encapsulations = {{reader.unicast[0], {7, 0xC000}}, {multicast, {1}}};
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        const auto bytes = encodeEndpointData(reader, little);
        EndpointData back;
        ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &back));
        EXPECT_EQ(reader.encapsulations, back.encapsulations);
        // The rest reads as without the parameter.
        EndpointData without = reader;
        without.encapsulations.clear();
        const auto plainBytes = encodeEndpointData(without, little);
        EndpointData plainBack;
        ASSERT_TRUE(decodeEndpointData(plainBytes.data(), plainBytes.size(), &plainBack));
        // Taken out after being checked, so the comparison that follows covers everything else in
        // the record.
        back.encapsulations.clear();
        EXPECT_EQ(plainBack, back);
    }
    const auto id = hex("31 8f");
    const auto plain = encodeEndpointData(richWriter());
    EXPECT_EQ(plain.end(), std::search(plain.begin(), plain.end(), id.begin(), id.end()));

    // One locator 127.0.0.1:7411 with ids 7 and 0xC000, as written.
    EndpointData one = richWriter();
    one.encapsulations = {{one.unicast[0], {7, 0xC000}}};
    // The length 0x24 = 36 is a 4-octet locator count, one locator of 24, a 4-octet id count and
    // two ids of two octets. Port 7411 is f3 1c, and 0xC000 goes out as 00 c0.
    const auto value = hex("31 8f 24 00  01 00 00 00  01 00 00 00 f3 1c 00 00"
                           "  00 00 00 00 00 00 00 00 00 00 00 00 7f 00 00 01  02 00 00 00  07 00 00 c0");
    const auto bytes = encodeEndpointData(one);
    EXPECT_NE(bytes.end(), std::search(bytes.begin(), bytes.end(), value.begin(), value.end()));

    // More than four ids: the first four are announced.
    one.encapsulations[0].ids = {1, 2, 3, 4, 5, 6};
    const auto cut = encodeEndpointData(one);
    EndpointData back;
    ASSERT_TRUE(decodeEndpointData(cut.data(), cut.size(), &back));
    ASSERT_EQ(back.encapsulations.size(), 1u);
    // The ids are cut from the end and keep their order, so the ones that matter most have to come
    // first in the list.
    EXPECT_EQ(back.encapsulations[0].ids, (std::vector<uint16_t>{1, 2, 3, 4}));

    // Malformed values: cut short inside the locator, a locator count beyond the bound, an id
    // count beyond four.
    const std::string guid = "5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 07";
    const std::string locator = "01 00 00 00 f3 1c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7f 00 00 01";
    // The second value claims 0x21 = 33 locators. The third is long enough for its locator but
    // claims five ids and holds two. An id count over four is cut when writing but drops the whole
    // parameter when reading.
    const std::string values[] = {
            "31 8f 08 00  01 00 00 00 01 00 00 00",
            "31 8f 04 00  21 00 00 00",
            "31 8f 24 00  01 00 00 00 " + locator + " 05 00 00 00 01 00 02 00",
    };
    for (const std::string &malformed : values) {
        SCOPED_TRACE(malformed);
        // The topic name follows the broken value, so reading "Square" shows that decoding goes on
        // at the next parameter, found through the broken one's length.
        const auto record = hex("00 03 00 00  " + guid + "  " + malformed +
                                "  05 00 0c 00 07 00 00 00 53 71 75 61 72 65 00 00  01 00 00 00");
        EndpointData d;
        ASSERT_TRUE(decodeEndpointData(record.data(), record.size(), &d));
        EXPECT_TRUE(d.encapsulations.empty());
        EXPECT_EQ(d.topicName, "Square");
        EXPECT_EQ(d.guid.entityId, rtps::EntityId{0x00000107});
    }
}

TEST(DiscoveryData, LocatorListsAreBounded)
{
    ParticipantData p = minimalParticipant();
    p.metatrafficUnicast.assign(40, netio::makeUdpv4Locator(0x7F000001u, 7410));
    const auto bytes = encodeParticipantData(p);
    ParticipantData back;
    ASSERT_TRUE(decodeParticipantData(bytes.data(), bytes.size(), &back));
    // Of 40 locators 16 come back and the record is still accepted: a long list is shortened, not
    // refused. The entries are identical, so the result also shows that they are not merged.
    EXPECT_EQ(16u, back.metatrafficUnicast.size());
}

TEST(QosMatching, RequestedVersusOffered)
{
    // writer and reader change default policies on either side; expected is the set of bits for
    // the policies in conflict, with 0 meaning compatible. The lambdas capture nothing, which lets
    // them convert to plain function pointers.
    struct Case {
        const char *name;
        void (*writer)(EndpointQos &);
        void (*reader)(EndpointQos &);
        uint32_t expected;
    };
    // The writer must offer at least what the reader asks: a 2 s deadline fails a request for 1 s,
    // while 1 s satisfies 2 s. An empty representation list stands for XCDR on both sides. For
    // compression the writer's bit must be in the reader's mask: 1 is not in 6, 4 is in 7, and 0
    // needs nothing. A compression conflict is reported as one of data representation.
    const Case cases[] = {
        {"defaults", [](EndpointQos &) {}, [](EndpointQos &) {}, 0},
        {"reliable reader, best-effort writer", [](EndpointQos &) {},
         [](EndpointQos &r) { r.reliability = ReliabilityKind::Reliable; }, kIncompatibleReliability},
        {"reliable writer, best-effort reader", [](EndpointQos &w) { w.reliability = ReliabilityKind::Reliable; },
         [](EndpointQos &) {}, 0},
        {"transient-local reader, volatile writer", [](EndpointQos &) {},
         [](EndpointQos &r) { r.durability = DurabilityKind::TransientLocal; }, kIncompatibleDurability},
        {"writer deadline longer", [](EndpointQos &w) { w.deadline = VOXNtpTime{2, 0}; },
         [](EndpointQos &r) { r.deadline = VOXNtpTime{1, 0}; }, kIncompatibleDeadline},
        {"writer deadline shorter", [](EndpointQos &w) { w.deadline = VOXNtpTime{1, 0}; },
         [](EndpointQos &r) { r.deadline = VOXNtpTime{2, 0}; }, 0},
        {"infinite writer deadline, finite reader", [](EndpointQos &) {},
         [](EndpointQos &r) { r.deadline = VOXNtpTime{5, 0}; }, kIncompatibleDeadline},
        {"latency budget", [](EndpointQos &w) { w.latencyBudget = VOXNtpTime{1, 0}; }, [](EndpointQos &) {},
         kIncompatibleLatencyBudget},
        {"liveliness kind", [](EndpointQos &) {},
         [](EndpointQos &r) { r.liveliness = LivelinessKind::ManualByParticipant; }, kIncompatibleLiveliness},
        {"liveliness lease", [](EndpointQos &w) { w.livelinessLease = VOXNtpTime{10, 0}; },
         [](EndpointQos &r) { r.livelinessLease = VOXNtpTime{5, 0}; }, kIncompatibleLiveliness},
        {"ownership", [](EndpointQos &w) { w.ownership = OwnershipKind::Exclusive; }, [](EndpointQos &) {},
         kIncompatibleOwnership},
        {"destination order", [](EndpointQos &) {},
         [](EndpointQos &r) { r.destinationOrder = DestinationOrderKind::BySource; }, kIncompatibleDestinationOrder},
        {"presentation scope", [](EndpointQos &) {},
         [](EndpointQos &r) { r.presentationScope = PresentationScope::Group; }, kIncompatiblePresentation},
        {"coherent access", [](EndpointQos &w) { w.presentationScope = PresentationScope::Topic; },
         [](EndpointQos &r) { r.coherentAccess = true; }, kIncompatiblePresentation},
        {"XCDR2 writer, default reader", [](EndpointQos &w) { w.dataRepresentations = {kDataRepresentationXcdr2}; },
         [](EndpointQos &) {}, kIncompatibleDataRepresentation},
        {"XCDR2 writer, reader accepting both",
         [](EndpointQos &w) { w.dataRepresentations = {kDataRepresentationXcdr2, kDataRepresentationXcdr}; },
         [](EndpointQos &r) { r.dataRepresentations = {kDataRepresentationXcdr, kDataRepresentationXcdr2}; }, 0},
        {"writer offers only its first", [](EndpointQos &w) {
             // XCDR2 comes first and is therefore the one offered; the XCDR behind it does not
             // help a reader that accepts XCDR alone.
             w.dataRepresentations = {kDataRepresentationXcdr2, kDataRepresentationXcdr};
         },
         [](EndpointQos &r) { r.dataRepresentations = {kDataRepresentationXcdr}; }, kIncompatibleDataRepresentation},
        {"default writer, XCDR2-only reader", [](EndpointQos &) {},
         [](EndpointQos &r) { r.dataRepresentations = {kDataRepresentationXcdr2}; }, kIncompatibleDataRepresentation},
        {"explicit XCDR writer, default reader",
         [](EndpointQos &w) { w.dataRepresentations = {kDataRepresentationXcdr}; }, [](EndpointQos &) {}, 0},
        {"XML writer, reader accepting XCDR and XCDR2",
         [](EndpointQos &w) { w.dataRepresentations = {kDataRepresentationXml}; },
         [](EndpointQos &r) { r.dataRepresentations = {kDataRepresentationXcdr, kDataRepresentationXcdr2}; },
         kIncompatibleDataRepresentation},
        {"zlib writer, reader restoring none", [](EndpointQos &w) { w.compressionIds = 1; }, [](EndpointQos &) {},
         kIncompatibleDataRepresentation},
        {"zlib writer, reader restoring bzip2 and LZ4", [](EndpointQos &w) { w.compressionIds = 1; },
         [](EndpointQos &r) { r.compressionIds = 6; }, kIncompatibleDataRepresentation},
        {"LZ4 writer, reader restoring all", [](EndpointQos &w) { w.compressionIds = 4; },
         [](EndpointQos &r) { r.compressionIds = 7; }, 0},
        {"writer without compression, reader restoring none", [](EndpointQos &) {}, [](EndpointQos &) {}, 0},
        {"several at once", [](EndpointQos &) {},
         [](EndpointQos &r) {
             // Both bits are expected, so the check must not stop at the first policy in conflict.
             r.reliability = ReliabilityKind::Reliable;
             r.durability = DurabilityKind::Persistent;
         },
         kIncompatibleReliability | kIncompatibleDurability},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EndpointQos w;
        EndpointQos r;
        c.writer(w);
        c.reader(r);
        EXPECT_EQ(c.expected, incompatiblePolicies(w, r));
    }
}

TEST(QosMatching, PartitionsAndNames)
{
    struct Case {
        std::vector<std::string> a, b;
        bool match;
    };
    // An empty list and a list holding the empty name mean the same partition, which a named one
    // does not match. One common name is enough, and a pattern may stand on either side.
    const Case cases[] = {
        {{}, {}, true},
        {{}, {""}, true},
        {{"A"}, {}, false},
        {{"A"}, {"A"}, true},
        {{"A", "B"}, {"C", "B"}, true},
        {{"A*"}, {"Apple"}, true},
        {{"Apple"}, {"A?ple"}, true},
        {{"A*"}, {"Banana"}, false},
        {{"[ab]x"}, {"bx"}, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.match, partitionsMatch(c.a, c.b));
    }
    EndpointData w = richWriter();
    EndpointData r = w;
    r.guid.entityId = rtps::EntityId{0x00000207};
    // "Bee" is matched by the writer's pattern "B*"; the other policies are copied from the writer
    // and so agree with it.
    r.qos.partitions = {"Bee"};
    uint32_t incompatible = 0;
    EXPECT_TRUE(endpointsMatch(w, r, &incompatible));
    /* Without type information on a side, the type names decide. */
    r.hasTypeInformation = false;
    // Only the type name differs now, and with type information on one side alone the names are
    // what is left to compare.
    r.typeName = "Other";
    EXPECT_FALSE(endpointsMatch(w, r, &incompatible));
    // A type mismatch is no QoS conflict: the endpoints do not match, but no policy is reported.
    // Callers can tell the two apart by this value.
    EXPECT_EQ(0u, incompatible);
    r.typeName = w.typeName;
    // The writer is exclusive, so with the type name restored ownership is the only difference and
    // the only bit expected.
    r.qos.ownership = OwnershipKind::Shared;
    EXPECT_FALSE(endpointsMatch(w, r, &incompatible));
    EXPECT_EQ(kIncompatibleOwnership, incompatible);
}

TEST(Durations, OrderAndConversion)
{
    // The fraction counts in units of 1/2^32 second: 500 ms is 2^32 / 2 = 2147483648. A negative
    // input gives zero, not a negative duration.
    EXPECT_EQ((VOXNtpTime{1, 2147483648u}), osapi::ntpTimeFromMilliseconds(1500));
    EXPECT_EQ(osapi::kNtpTimeZero, osapi::ntpTimeFromMilliseconds(-5));
    // compare() gives a negative, zero or positive result. Infinite sorts behind finite values and
    // equals itself, and the fraction decides when the seconds are equal.
    EXPECT_LT(osapi::compare(VOXNtpTime{1, 0}, osapi::kNtpTimeInfinite), 0);
    EXPECT_EQ(0, osapi::compare(osapi::kNtpTimeInfinite, osapi::kNtpTimeInfinite));
    EXPECT_GT(osapi::compare(VOXNtpTime{1, 1}, VOXNtpTime{1, 0}), 0);
}

/* The wire's 32-bit form of a duration or timestamp against the core's: each listed pair converts
 * both ways, so announced durations keep their octets through decode and encode. */
TEST(Durations, WireForm)
{
    struct Case {
        VOXNtpTime core;
        rtps::Time wire;
    };
    // The third pair has the largest wire seconds with a zero fraction and must stay finite: only
    // with the fraction 0xffffffff does it mean infinite. Negative seconds such as -5 pass through
    // unchanged.
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{1, 0x80000000u}, {1, 0x80000000u}},
        {{0x7fffffff, 0}, {0x7fffffff, 0}},
        {osapi::kNtpTimeInfinite, rtps::kTimeInfinite},
        {{-1, 0xffffffffu}, rtps::kTimeInvalid},
        {{-5, 7}, {-5, 7}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.wire, rtps::toWireTime(c.core)) << c.core.sec;
        EXPECT_EQ(c.core, rtps::fromWireTime(c.wire)) << c.core.sec;
    }
    /* Beyond the wire's seconds: infinite above, invalid below. */
    EXPECT_EQ(rtps::kTimeInfinite, rtps::toWireTime(VOXNtpTime{int64_t{0x80000000}, 0}));
    // INT32_MIN is widened to 64 bits before the subtraction, which would overflow in 32 bits.
    EXPECT_EQ(rtps::kTimeInvalid, rtps::toWireTime(VOXNtpTime{int64_t{INT32_MIN} - 1, 0}));
}

/* Durations held in the core's form reach the wire as the protocol's Duration_t: infinite as
 * {0x7fffffff, 0xffffffff}, finite values unchanged. */
TEST(Durations, EndpointDurationsKeepTheirWireOctets)
{
    EndpointData d = richWriter();
    d.qos.reliability = ReliabilityKind::BestEffort;
    // About 0.1 s: 0.1 * 2^32 rounds to 429496730, which is 0x1999999a and goes out as 9a 99 99
    // 19.
    d.qos.maxBlockingTime = VOXNtpTime{0, 429496730u};
    d.qos.liveliness = LivelinessKind::ManualByTopic;
    d.qos.livelinessLease = osapi::kNtpTimeInfinite;
    d.qos.latencyBudget = VOXNtpTime{2, 0x80000000u};
    const auto bytes = encodeEndpointData(d, true);
    const auto contains = [&bytes](const std::vector<uint8_t> &part) {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    };
    // Reliability and liveliness put a kind word before the duration, 1 for best effort and 2 for
    // manual by topic. The latency budget is the bare duration, here 2.5 s.
    EXPECT_TRUE(contains(hex("1a 00 0c 00 01 00 00 00 00 00 00 00 9a 99 99 19")));
    EXPECT_TRUE(contains(hex("1b 00 0c 00 02 00 00 00 ff ff ff 7f ff ff ff ff")));
    EXPECT_TRUE(contains(hex("27 00 08 00 02 00 00 00 00 00 00 80")));
}

/* The GUID of a withdrawn endpoint, from the key-only payloads implementations send: a parameter
 * list in either byte order, or the bare GUID in plain CDR; anything else yields none. */
TEST(EndpointKey, DecodedFromEachFormAndRefusedWhenAbsent)
{
    EndpointData keyOnly;
    keyOnly.guid = rtps::Guid{rtps::GuidPrefix{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, rtps::EntityId{0x00000107}};
    const auto octets = rtps::toOctets(keyOnly.guid);
    // The header 00 01 marks little-endian plain CDR. The sixteen GUID octets follow with no id or
    // length, in the order toOctets gives them.
    std::vector<uint8_t> plain = {0x00, 0x01, 0x00, 0x00};
    plain.insert(plain.end(), octets.begin(), octets.end());
    EndpointData noGuid;
    // Even a default record is encoded with a GUID parameter, so it has to be cut out by hand to
    // get a well-formed list without one.
    auto withoutGuid = encodeEndpointData(noGuid);
    // Remove the endpoint GUID parameter (id, length 16, value) from the list.
    for (std::size_t at = 4; at + 4 <= withoutGuid.size();) {
        // Low octet first, because the record was encoded in the default little-endian form. The
        // loop condition keeps these four octets inside the buffer.
        const uint16_t id = static_cast<uint16_t>(withoutGuid[at] | (withoutGuid[at + 1] << 8));
        const uint16_t length = static_cast<uint16_t>(withoutGuid[at + 2] | (withoutGuid[at + 3] << 8));
        if (id == rtps::kPidEndpointGuid) {
            // Removes id, length and value together, 4 + 16 = 20 octets, so that the next
            // parameter closes up. The loop must then stop, as the list has moved under the
            // current position.
            withoutGuid.erase(withoutGuid.begin() + static_cast<std::ptrdiff_t>(at),
                              withoutGuid.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
            break;
        }
        if (id == rtps::kPidSentinel) {
            break;
        }
        // Steps over the four octets of id and length and then the value: a 16-octet value at 4
        // leads to 24.
        at += 4 + length;
    }
    struct Case {
        const char *name;
        std::vector<uint8_t> payload;
        bool found;
    };
    // The cut case is one octet short of the sixteen a GUID needs. The list without the GUID still
    // has its other parameters and sentinel, so it fails for lack of a key and not for its form.
    const Case cases[] = {
            {"list, little endian", encodeEndpointData(keyOnly, true), true},
            {"list, big endian", encodeEndpointData(keyOnly, false), true},
            {"the GUID alone, as our withdrawals send it", encodeGuidKey(keyOnly.guid, true), true},
            {"plain CDR", plain, true},
            {"plain CDR cut short", std::vector<uint8_t>(plain.begin(), plain.end() - 1), false},
            {"list without the GUID", withoutGuid, false},
            {"header only", {0x00, 0x03, 0x00, 0x00}, false},
            {"unknown encapsulation", {0x00, 0x0a, 0x00, 0x00, 1, 2, 3, 4}, false},
            {"empty", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rtps::Guid guid{};
        EXPECT_EQ(c.found, decodeEndpointKey(c.payload.data(), c.payload.size(), &guid));
        // The output is looked at only on success; what it holds after a refusal is left open.
        if (c.found) {
            EXPECT_EQ(keyOnly.guid, guid);
        }
    }
}
