// What peers announce beyond matching (user, topic and group data, entity names, properties, time-based
// filter, durability service): decoded from parameter lists as peers send them, absent ones at their
// defaults, and announcements with oversized or contradictory fields refused whole.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_param.h"
#include "test_support.h"

using namespace vox;
using namespace vox::disc;

namespace {

using testsupport::hex;

// A whole parameter ready to paste into a list: id 0x005a and length 16, both low octet first,
// then twelve prefix octets and the entity id 00 00 01 02. The last octet makes it a writer here
// and a reader (07) in the next constant.
const std::string kWriterGuid = "5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 02";
const std::string kReaderGuid = "5a 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 07";
const std::string kParticipantGuid = "50 00 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 00 01 c1";

TEST(AnnouncedFields, EndpointDataAsAPeerSendsIt)
{
    // user data "ud", topic data "td!", group data "g", entity name "w1", two properties, a
    // durability service of 2 s cleanup, keep last 5, limits 10/2/5.
    const std::string fields =
        "2c 00 08 00 02 00 00 00 75 64 00 00"
        "  2e 00 08 00 03 00 00 00 74 64 21 00"
        "  2d 00 08 00 01 00 00 00 67 00 00 00"
        "  62 00 08 00 03 00 00 00 77 31 00 00"
        "  59 00 24 00 02 00 00 00 02 00 00 00 61 00 00 00 02 00 00 00 31 00 00 00"
        "             02 00 00 00 62 00 00 00 02 00 00 00 32 00 00 00"
        "  1e 00 1c 00 02 00 00 00 00 00 00 00 00 00 00 00 05 00 00 00 0a 00 00 00 02 00 00 00 05 00 00 00";
    // The header 00 03 selects a little-endian parameter list and 01 00 00 00 is the sentinel that
    // ends it.
    const auto bytes = hex("00 03 00 00  " + kWriterGuid + "  " + fields + "  01 00 00 00");
    EndpointData d;
    ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &d));
    // The inner count 2, not the parameter length 8, sets the size, so the two padding octets
    // after "ud" do not reach the vector.
    EXPECT_EQ((std::vector<uint8_t>{'u', 'd'}), d.userData);
    EXPECT_EQ((std::vector<uint8_t>{'t', 'd', '!'}), d.topicData);
    EXPECT_EQ((std::vector<uint8_t>{'g'}), d.groupData);
    // The count 3 takes in the terminating zero, which the decoded string drops.
    EXPECT_EQ("w1", d.entityName);
    ASSERT_EQ(2u, d.properties.size());
    EXPECT_EQ("a", d.properties[0].first);
    EXPECT_EQ("2", d.properties[1].second);
    ASSERT_TRUE(d.hasDurabilityService);
    // The seven words are read in order: delay seconds 2, fraction 0, history kind 0, depth 5,
    // then the limits 10, 2 and 5.
    EXPECT_EQ(2, d.durabilityService.serviceCleanupDelay.sec);
    EXPECT_EQ(5, d.durabilityService.historyDepth);
    EXPECT_EQ(10, d.durabilityService.maxSamples);
    EXPECT_EQ(2, d.durabilityService.maxInstances);

    // What we announce ourselves decodes to the same record.
    const auto again = encodeEndpointData(d);
    EndpointData back;
    ASSERT_TRUE(decodeEndpointData(again.data(), again.size(), &back));
    // Records are compared, not octets: the encoder may order parameters its own way and add
    // policies the peer left out, such as reliability and durability.
    EXPECT_EQ(d, back);
}

TEST(AnnouncedFields, AbsentFieldsKeepTheirDefaults)
{
    // The GUID and the sentinel are enough for a record; even topic and type names may be absent.
    const auto bytes = hex("00 03 00 00  " + kReaderGuid + "  01 00 00 00");
    EndpointData d;
    ASSERT_TRUE(decodeEndpointData(bytes.data(), bytes.size(), &d));
    EXPECT_TRUE(d.userData.empty());
    EXPECT_TRUE(d.topicData.empty());
    EXPECT_TRUE(d.entityName.empty());
    EXPECT_TRUE(d.properties.empty());
    EXPECT_FALSE(d.hasDurabilityService);
    EXPECT_EQ(osapi::kNtpTimeZero, d.timeBasedFilter);

    // A reader's time-based filter round-trips; a participant's properties and user data too.
    d.timeBasedFilter = VOXNtpTime{1, 0};
    const auto encoded = encodeEndpointData(d);
    EndpointData back;
    ASSERT_TRUE(decodeEndpointData(encoded.data(), encoded.size(), &back));
    EXPECT_EQ(VOXNtpTime({1, 0}), back.timeBasedFilter);

    ParticipantData p;
    p.guid = rtps::Guid{rtps::GuidPrefix{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, rtps::kEntityIdParticipant};
    p.userData = {1, 2, 3};
    p.properties = {{"dds.sys_info.hostname", "h"}};
    const auto participant = encodeParticipantData(p);
    ParticipantData decoded;
    ASSERT_TRUE(decodeParticipantData(participant.data(), participant.size(), &decoded));
    EXPECT_EQ(p.userData, decoded.userData);
    EXPECT_EQ(p.properties, decoded.properties);
}

TEST(AnnouncedFields, OversizedOrContradictoryFieldsRefuseTheAnnouncement)
{
    struct Case {
        const char *name;
        std::string field;
    };
    // Each outer length agrees with the octets after it, so the fault sits inside the value. For
    // the entity name, count 2 covers only 77 31: the last counted octet is not zero, and the zero
    // padding behind it does not serve as a terminator.
    const Case cases[] = {
        {"user data longer than its parameter", "2c 00 08 00 09 00 00 00 75 64 00 00"},
        {"topic data length huge", "2e 00 04 00 ff ff ff ff"},
        {"group data cut short", "2d 00 02 00 01 00"},
        {"entity name without terminator", "62 00 08 00 02 00 00 00 77 31 00 00"},
        {"property count past the limit", "59 00 04 00 00 10 00 00"},
        {"property count past the parameter", "59 00 04 00 05 00 00 00"},
        {"property value missing", "59 00 0c 00 01 00 00 00 02 00 00 00 61 00 00 00"},
        {"durability service history kind 4", "1e 00 1c 00 00 00 00 00 00 00 00 00 04 00 00 00 01 00 00 00"
                                               " ff ff ff ff ff ff ff ff ff ff ff ff"},
        {"durability service cut short", "1e 00 08 00 00 00 00 00 00 00 00 00"},
        {"time-based filter cut short", "04 00 04 00 01 00 00 00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The field stands between a good GUID and a good sentinel, so a refusal can only come
        // from the field.
        const auto bytes = hex("00 03 00 00  " + kWriterGuid + "  " + c.field + "  01 00 00 00");
        EndpointData d;
        EXPECT_FALSE(decodeEndpointData(bytes.data(), bytes.size(), &d));
    }
    // The same for a participant: oversized user data or a malformed property list.
    for (const std::string field : {"2c 00 04 00 00 01 00 00", "59 00 04 00 ff ff ff ff"}) {
        SCOPED_TRACE(field);
        // The first field claims 256 octets of user data and the second 0xffffffff properties,
        // with nothing behind either count.
        const auto bytes = hex("00 03 00 00  " + kParticipantGuid + "  " + field + "  01 00 00 00");
        ParticipantData p;
        EXPECT_FALSE(decodeParticipantData(bytes.data(), bytes.size(), &p));
    }
    // At the limit a property list is taken whole.
    const std::size_t count = kMaxAnnouncedProperties;
    // Four octets of count, then 16 per property: name and value each take a length word, one
    // character, its zero and two octets of padding. One property gives 20.
    const std::size_t length = 4 + count * 16;
    std::ostringstream out;
    // Numbers print in hex without a leading zero, so hex() has to take one-digit groups between
    // blanks.
    out << "59 00 " << std::hex << (length & 0xff) << " " << (length >> 8) << " " << (count & 0xff) << " "
        << (count >> 8) << " 00 00";
    for (std::size_t i = 0; i < count; ++i) {
        out << " 02 00 00 00 6e 00 00 00 02 00 00 00 76 00 00 00";
    }
    const auto bytes = hex("00 03 00 00  " + kParticipantGuid + "  " + out.str() + "  01 00 00 00");
    ParticipantData p;
    ASSERT_TRUE(decodeParticipantData(bytes.data(), bytes.size(), &p));
    // Every entry is "n" = "v", so the full count also shows that repeated names are not merged.
    EXPECT_EQ(count, p.properties.size());
}

}  // namespace
