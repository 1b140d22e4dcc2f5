// Builtin transport properties beyond the record set-ups: interface lists, the WAN port mappings'
// JSON form, and the builtin transport plug-ins made from property lists.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/plugins/kova_transport_support.h"
#include "json/json_parser.h"
#include "osapi/osapi_process.h"
#include "test_support.h"

namespace {

class Properties {
public:
    Properties() { DDS_PropertyQosPolicy_initialize(&policy); }
    ~Properties() { DDS_PropertyQosPolicy_finalize(&policy); }
    Properties &add(const char *name, const char *value)
    {
        DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, DDS_BOOLEAN_FALSE);
        return *this;
    }
    DDS_PropertyQosPolicy policy;
};

// Entries are trimmed and kept in order; an empty value is a found key with no entry; the
// fallback key is read when the key is absent; neither present changes nothing.
TEST(InterfaceList, ParsedTrimmedWithFallback)
{
    struct Case {
        const char *name;
        const char *value;
        std::vector<std::string> expected;
        DDS_Long counted;
    };
    const Case cases[] = {
            {"p.allow", " eth0 , 10.0.0.1 ", {"eth0", "10.0.0.1"}, 1},
            {"p.allow", "", {}, 1},
            {"p.allow_list", "lo", {"lo"}, 1},
            {"p.other", "lo", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        Properties props;
        props.add(c.name, c.value);
        DDS_Long length = -1;
        char **list = nullptr;
        DDS_Long counter = 0;
        DDS_Long allocated = 0;
        ASSERT_TRUE(KOVA_Transport_Support_parse_interface_list(&length, &list, &counter, &allocated, &props.policy, "p",
                                                                "allow", "allow_list"));
        EXPECT_EQ(counter, c.counted);
        if (c.counted == 0) {
            EXPECT_EQ(length, -1);  // untouched
            continue;
        }
        ASSERT_EQ(length, static_cast<DDS_Long>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(c.expected[i], list[i]);
        }
        KOVA_Transport_Property_finalize_interface_list(&list, &length);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(length, 0);
    }
}

// Comm ports: the default and the mappings in order; "public" defaults to the host port; a text
// without "default", with a non-integer member or that is no JSON fails with nothing handed out.
TEST(CommPorts, JsonMappings)
{
    KOVA_Transport_UDP_WAN_CommPortsMappingInfo *list = nullptr;
    DDS_Long count = 0;
    ASSERT_TRUE(KOVA_Transport_CommPortsHelper_parseJson(
            &list, &count,
            R"({"default": {"rtps": 7400, "host": 7500, "public": 70000}, "mappings": [{"rtps": 7410, "host": 7510}]})"));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0].rtps, 7400);
    EXPECT_EQ(list[0].host, 7500);
    EXPECT_EQ(list[0].public_port, static_cast<DDS_UnsignedShort>(70000 & 0xFFFF));
    EXPECT_EQ(list[1].rtps, 7410);
    EXPECT_EQ(list[1].public_port, 7510);
    std::free(list);

    testsupport::LogCapture log;
    for (const char *bad : {R"({"mappings": []})", R"({"default": {"rtps": "x"}})", "not json",
                            R"({"default": {}, "mappings": [{"host": 1.5}]})"}) {
        SCOPED_TRACE(bad);
        list = nullptr;
        count = 5;
        EXPECT_FALSE(KOVA_Transport_CommPortsHelper_parseJson(&list, &count, bad));
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(count, 0);
    }
    EXPECT_TRUE(log.contains("default comm_ports"));
    EXPECT_TRUE(log.contains("rtps node value"));
}

// The UDP set-up takes "comm_ports" as an integer port or as JSON; a bad text fails the set-up.
TEST(CommPorts, FromTheUdpSetUp)
{
    struct Case {
        const char *value;
        DDS_Long result;
        DDS_Long count;
    };
    const Case cases[] = {{"7400", 1, 1}, {R"({"default": {"host": 9}, "mappings": [{}, {}]})", 1, 3}, {"[1", -1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Properties props;
        props.add("comm_ports", c.value).add("property_validation_action", "VALIDATION_ACTION_SKIP");
        KOVA_Transport_UDP_Property_t record = KOVA_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT;
        KOVA_Transport_PropertyAllocationInfo owned{};
        testsupport::LogCapture log;
        const DDS_Long parsed = KOVA_Transport_setupUDPv4WanProperty(&record, &owned, &props.policy, nullptr);
        EXPECT_EQ(parsed < 0 ? -1 : 1, c.result);
        EXPECT_EQ(record.comm_ports_list_count, c.count);
        if (c.count == 1) {
            EXPECT_EQ(record.comm_ports_list[0].rtps, 7400);
            EXPECT_EQ(record.comm_ports_list[0].public_port, 7400);
        }
        KOVA_Transport_cleanupUDPProperty(&record, &owned);
    }
}

// The create functions make working plug-ins of the builtin kinds, and NULL (leaking nothing)
// for a bad key.
TEST(BuiltinPlugins, CreatedFromProperties)
{
    {
        Properties props;
        props.add("parent.message_size_max", "9000").add("property_validation_action", "VALIDATION_ACTION_SKIP");
        KOVA_Transport_Address_t address{};
        KOVA_Transport_Plugin *plugin = KOVA_Transport_UDPv4_create(&address, &props.policy);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->property->classid, KOVA_TRANSPORT_CLASSID_UDPv4);
        EXPECT_EQ(plugin->property->message_size_max, 9000);
        EXPECT_STREQ(plugin->get_class_name(plugin), "udpv4");
        uint8_t addresses[8][VOX_NETIO_PLUGIN_ADDRESS_LENGTH];
        EXPECT_GE(plugin->get_receive_interfaces(plugin, addresses, 8), 1);
        KOVA_Transport_UDP_Statistics_t statistics;
        KOVA_Transport_UDP_get_statistics(plugin, &statistics);
        EXPECT_EQ(statistics.datagrams_sent, 0u);
        plugin->delete_plugin(plugin);
    }
    testsupport::LogCapture log;
    Properties bad;
    bad.add("parent.address_bit_count", "129");
    KOVA_Transport_Address_t address{};
    EXPECT_EQ(nullptr, KOVA_Transport_UDPv4_create(&address, &bad.policy));
    EXPECT_TRUE(log.contains("UDPv4 Transport: Properties not properly set"));
    EXPECT_EQ(nullptr, KOVA_Transport_UDPv6_create_from_properties_with_prefix(&address, &bad.policy, nullptr));
    EXPECT_TRUE(log.contains("UDPv6 Transport: Properties not properly set"));
    EXPECT_EQ(nullptr, KOVA_Transport_Shmem_create(&address, &bad.policy, nullptr));
    EXPECT_TRUE(log.contains("Shared Memory Transport: Properties not properly set"));
}

// The WAN kind makes a working plug-in from its public address and port mappings; bad comm_ports
// JSON or a public address that is no IPv4 address make none.
TEST(BuiltinPlugins, WanCreatedFromProperties)
{
    KOVA_Transport_Address_t address{};
    {
        Properties props;
        props.add("public_address", "127.0.0.1")
                .add("comm_ports", R"({"default":{"rtps":7400,"host":17400,"public":27400}})")
                .add("participant_guid_prefix", "0x0A0B0C0D,0x01020304,0x000000AA")
                .add("property_validation_action", "VALIDATION_ACTION_EXCEPTION");
        KOVA_Transport_Plugin *plugin = KOVA_Transport_UDPv4_WAN_create(&address, &props.policy);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->property->classid, KOVA_TRANSPORT_CLASSID_UDPv4_WAN);
        EXPECT_STREQ(plugin->get_class_name(plugin), "udpv4_wan");
        EXPECT_EQ(1, KOVA_Transport_UDP_change_binding_ping_generation(plugin, 0));
        plugin->delete_plugin(plugin);
    }
    struct Case {
        const char *key;
        const char *value;
        const char *message;
    };
    const Case cases[] = {
            {"comm_ports", R"({"mappings":[]})", "default comm_ports"},
            {"comm_ports", "{not json", "parse JSON string"},
            {"comm_ports", R"({"default":{"host":"x"}})", "host node value"},
            {"public_address", "no.such.address", "public_address"},
    };
    for (const Case &c : cases) {
        testsupport::LogCapture log;
        Properties props;
        props.add(c.key, c.value).add("property_validation_action", "VALIDATION_ACTION_SKIP");
        EXPECT_EQ(nullptr, KOVA_Transport_UDPv4_WAN_create(&address, &props.policy)) << c.value;
        EXPECT_TRUE(log.contains(c.message)) << c.value;
    }
    // A UDPv4 plug-in has no binding pings.
    Properties plain;
    plain.add("property_validation_action", "VALIDATION_ACTION_SKIP");
    KOVA_Transport_Plugin *udp = KOVA_Transport_UDPv4_create(&address, &plain.policy);
    ASSERT_NE(udp, nullptr);
    EXPECT_EQ(0, KOVA_Transport_UDP_change_binding_ping_generation(udp, 1));
    udp->delete_plugin(udp);
}

// Values of the UDP and shared-memory set-ups beyond the common converters: each row is one
// property; a refused one fails the set-up with its own line, and a failed UDP set-up leaves no
// comm ports list behind.
TEST(TransportSetUp, SpecialKeysAndTheirMessages)
{
    struct Case {
        const char *key;
        const char *value;
        bool accepted;
        const char *message;
    };
    const Case udp[] = {
            {"participant_guid_prefix", "0x00000001,0x00000002,0x00000003,0x00000004", false, "Insufficient space: 33, 44"},
            {"binding_ping_mapping_expiration", "soon", false,
             "Failed to convert: 'binding_ping_mapping_expiration' value"},
            {"binding_ping_mapping_expiration", "3000", true, nullptr},
            {"wan_listener_ptr", "0x1234", true, nullptr},
            {"wan_listener_ptr", "somewhere", false, "wan_listener_ptr"},
            {"gather_detailed_statistics", "perhaps", false, "gather_detailed_statistics"},
    };
    for (const Case &c : udp) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Properties props;
        props.add("comm_ports", "7400").add(c.key, c.value).add("property_validation_action", "VALIDATION_ACTION_SKIP");
        KOVA_Transport_UDP_Property_t record = KOVA_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT;
        KOVA_Transport_PropertyAllocationInfo owned{};
        testsupport::LogCapture log;
        const DDS_Long taken = KOVA_Transport_setupUDPv4WanProperty(&record, &owned, &props.policy, nullptr);
        if (c.accepted) {
            EXPECT_EQ(taken, 2);  // "comm_ports" and the key
            EXPECT_EQ(record.comm_ports_list_count, 1);
        } else {
            EXPECT_EQ(taken, -1);
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
            EXPECT_EQ(record.comm_ports_list, nullptr);
            EXPECT_EQ(record.comm_ports_list_count, 0);
        }
        KOVA_Transport_cleanupUDPProperty(&record, &owned);
    }
    {
        Properties props;
        props.add("wan_listener_ptr", "0x1234").add("binding_ping_mapping_expiration", "3000")
                .add("property_validation_action", "VALIDATION_ACTION_SKIP");
        KOVA_Transport_UDP_Property_t record = KOVA_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT;
        KOVA_Transport_PropertyAllocationInfo owned{};
        EXPECT_EQ(2, KOVA_Transport_setupUDPv4WanProperty(&record, &owned, &props.policy, nullptr));
        EXPECT_EQ(record.wan_listener, reinterpret_cast<void *>(0x1234));
        EXPECT_EQ(record.binding_ping_mapping_expiration, 3000u);
        KOVA_Transport_cleanupUDPProperty(&record, &owned);
    }

    // The UDP debugging address is read only when debugging is enabled.
    struct ShmemCase {
        const char *enabled;
        const char *address;
        DDS_Long taken;
        DDS_Octet last;
    };
    const ShmemCase shmem[] = {{"true", "10.1.2.3", 2, 3}, {"false", "10.1.2.3", 1, 2}, {"false", "nowhere", 1, 2},
                               {"true", "nowhere", -1, 0}};
    for (const ShmemCase &c : shmem) {
        SCOPED_TRACE(std::string(c.enabled) + " " + c.address);
        Properties props;
        props.add("enable_udp_debugging", c.enabled).add("udp_debugging_address", c.address)
                .add("property_validation_action", "VALIDATION_ACTION_SKIP");
        KOVA_Transport_Shmem_Property_t record = KOVA_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
        KOVA_Transport_PropertyAllocationInfo owned{};
        testsupport::LogCapture log;
        EXPECT_EQ(c.taken, KOVA_Transport_setupShmemProperty(&record, &owned, &props.policy, nullptr, nullptr, nullptr));
        if (c.taken < 0) {
            EXPECT_TRUE(log.contains("resolve UDP debugging IP address")) << log.joined();
        } else {
            EXPECT_EQ(record.udp_debugging_address[15], c.last);
            EXPECT_EQ(record.udp_debugging_address[12], c.last == 3 ? 10 : 239);
        }
        KOVA_Transport_cleanupShmemProperty(&record, &owned);
    }
}

// The shared-memory set-up's host id and network address: "host_id" when given; the wire protocol's
// host id for the IP kind; the host's unique id itself as the address for the UUID kind when the
// minimum compatible version is older than 6.0.0.0. Each key and decision taken counts.
TEST(TransportSetUp, SharedMemoryHostIdAndNetworkAddress)
{
    uint8_t uuid[16] = {};
    VOXOsapiHost_getUniqueId(uuid);
    DDS_WireProtocolQosPolicy fromIp {};
    fromIp.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_IP;
    fromIp.rtps_host_id = 0x01020304u;
    DDS_WireProtocolQosPolicy fromUuid {};
    fromUuid.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_UUID;
    const DDS_ProductVersion_t old530 = {5, 3, 0, 0};
    struct Case {
        const char *what;
        const char *hostId;
        const DDS_WireProtocolQosPolicy *wire;
        const DDS_ProductVersion_t *version;
        DDS_Long taken;
        const uint8_t *address;   // NULL: the host id word only
        DDS_UnsignedLong word;
    };
    const Case cases[] = {
            {"host_id key", "0x0A0B0C0D", &fromIp, nullptr, 1, nullptr, 0x0A0B0C0Du},
            {"wire host id", nullptr, &fromIp, nullptr, 0, nullptr, 0x01020304u},
            {"no wire protocol", nullptr, nullptr, nullptr, 0, nullptr, 0},
            {"uuid before 6.0", nullptr, &fromUuid, &old530, 2, uuid, 0},
            {"bad host_id", "many", &fromIp, nullptr, -1, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Properties props;
        props.add("property_validation_action", "VALIDATION_ACTION_SKIP");
        if (c.hostId != nullptr) {
            props.add("host_id", c.hostId);
        }
        KOVA_Transport_Shmem_Property_t record = KOVA_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
        std::memset(record.network_address, 0, sizeof(record.network_address));
        KOVA_Transport_PropertyAllocationInfo owned{};
        const DDS_Long taken =
                KOVA_Transport_setupShmemProperty(&record, &owned, &props.policy, c.wire, nullptr, c.version);
        // A version given also counts once for the compatibility level (robust mutexes or not).
        EXPECT_EQ(c.taken, taken);
        if (c.taken >= 0 && c.address != nullptr) {
            EXPECT_EQ(0, std::memcmp(record.network_address, c.address, 16));
        } else if (c.taken >= 0) {
            const uint8_t word[4] = {static_cast<uint8_t>(c.word >> 24), static_cast<uint8_t>(c.word >> 16),
                                     static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word)};
            EXPECT_EQ(0, std::memcmp(record.network_address + 8, word, 4));
        }
        KOVA_Transport_cleanupShmemProperty(&record, &owned);
    }
}

}  // namespace
