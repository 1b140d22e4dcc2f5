// The participant's transport configurator component: builtin transport records, their properties,
// the choice of transports at enabling and the immutable QoS values; the public record operations
// on a real participant (created disabled: no socket is opened).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_configurator_impl.h"
#include "osapi/osapi_shared_memory.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Drives a transport configurator directly, with null passed where a participant could go, and
// checks what it makes of a QoS, a property list and a lease. A test calls init() with a transport
// mask, adds properties, then calls enable(), which fills the component's engine settings and
// builtin records for the test to read. The QoS, property list and lease belong to the fixture and
// outlive a finalized component, so a test that runs several rounds carries them over unless it
// resets them. Later tests use real participants for the public operations, and bare property
// records for the transport set-up functions.
class Configurator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&qos));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
        DDS_PropertyQosPolicy_initialize(&properties);
    }
    // Runs even when a test has already finalized the component itself, so finalizing a second
    // time has to be harmless. The component goes first, while the QoS and properties it was given
    // still exist.
    void TearDown() override
    {
        DDS_DomainParticipantConfigurator_finalize(&component, nullptr);
        DDS_PropertyQosPolicy_finalize(&properties);
        DDS_DomainParticipantQos_finalize(&qos);
    }
    // The mask is written into the fixture's QoS and stays there for later rounds. An ASSERT in a
    // helper returns from the helper only, so a failed initialization is reported but the calling
    // test goes on.
    void init(DDS_TransportBuiltinKindMask mask)
    {
        qos.transport_builtin.mask = mask;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantConfigurator_initialize(&component, nullptr, &qos, nullptr));
    }
    // Entries pile up in the fixture's list, which nothing reads before enable(); adding them
    // after init() is therefore early enough.
    void add(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&properties, name, value, DDS_BOOLEAN_FALSE));
    }
    // The "7" ends up in the thread name prefix, giving "rTr7". The lease is read here, so a test
    // that wants another one must change it before this call.
    DDS_ReturnCode_t enable()
    {
        return DDS_DomainParticipantConfigurator_enable(&component, &properties, &lease, "7", nullptr);
    }
    // The caller's record must already carry the class id of the requested kind; a mismatch is
    // refused.
    DDS_ReturnCode_t get(DDS_TransportBuiltinKindMask kind, void *property)
    {
        return DDS_DomainParticipantConfigurator_get_builtin_transport_property(&component, kind, property);
    }
    DDS_ReturnCode_t set(DDS_TransportBuiltinKindMask kind, const void *property)
    {
        return DDS_DomainParticipantConfigurator_set_builtin_transport_property(&component, kind, property);
    }

    DDS_DomainParticipantQos qos;
    DDS_PropertyQosPolicy properties;
    // Ten seconds, which the WAN test expects back as a mapping expiration of 10000 milliseconds.
    DDS_Duration_t lease{10, 0};
    // Value-initialized, so its state starts at 0, the value the tests also expect after a disable
    // or a failed enable.
    DDS_DomainParticipantConfigurator component{};
};

}  // namespace

// Follows one UDPv4 record through its life: read with defaults, replaced, turned into engine
// settings by enabling, and locked from then on.
TEST_F(Configurator, ReadsAndReplacesBuiltinRecords)
{
    init(DDS_TRANSPORTBUILTIN_UDPv4);
    KOVA_Transport_UDP_Property_t udp{};
    // Set before the read because the class id tells the call which kind of record it has been
    // handed.
    udp.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv4;
    ASSERT_EQ(DDS_RETCODE_OK, get(DDS_TRANSPORTBUILTIN_UDPv4, &udp));
    EXPECT_EQ(65507, udp.parent.message_size_max);
    {
        LogCapture log;
        KOVA_Transport_UDP_Property_t wrong{};
        wrong.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv4;
        // A UDPv4 record offered for the UDPv6 kind is a precondition failure, while a null record
        // or component is a bad parameter.
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, set(DDS_TRANSPORTBUILTIN_UDPv6, &wrong));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, set(DDS_TRANSPORTBUILTIN_UDPv4, nullptr));
        EXPECT_TRUE(log.contains("builtin_transport_property_in must be non-NULL"));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantConfigurator_get_builtin_transport_property(
                                                     nullptr, DDS_TRANSPORTBUILTIN_UDPv4, &udp));
    }

    // A replaced record is what the transport is made from.
    udp.parent.message_size_max = 9000;
    // Two fields are changed, one in the common parent part and one specific to UDP, to show that
    // both reach the engine settings.
    udp.multicast_ttl = 3;
    ASSERT_EQ(DDS_RETCODE_OK, set(DDS_TRANSPORTBUILTIN_UDPv4, &udp));
    ASSERT_EQ(DDS_RETCODE_OK, enable());
    EXPECT_EQ(1, component.engine_settings.udpv4.enabled);
    EXPECT_EQ(9000, component.engine_settings.udpv4.messageSizeMax);
    EXPECT_EQ(3, component.engine_settings.udpv4.multicastTtl);
    // Shared memory was not in the mask given to init(), so enabling leaves it off.
    EXPECT_EQ(0, component.engine_settings.shmem.enabled);
    EXPECT_STREQ("rTr7", component.engine_settings.threadNamePrefix);
    {
        LogCapture log;
        // Once enabled, the transports are registered and a new record could no longer affect
        // them, so the set is refused even though the record itself is valid.
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, set(DDS_TRANSPORTBUILTIN_UDPv4, &udp));
        EXPECT_TRUE(log.contains("ERROR: builtin transports already registered"));
    }
    EXPECT_EQ(DDS_RETCODE_OK, enable());  // twice: nothing more
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantConfigurator_disable(&component, nullptr));
    // Disabling brings the state back to where it was before the first enable.
    EXPECT_EQ(0, component.state);
}

// The public operations reach the configurator of the participant they are given.
TEST(ConfiguratorOfAParticipant, PublicRecordOperations)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(nullptr, factory);
    // The configurator refuses a new record once the transports are registered, so the replacement
    // further down needs participants that are not enabled yet. Two in the same domain show
    // whether a change leaks from one to the other.
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabled(
            factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    DDS_DomainParticipant *other = DDS_DomainParticipantFactory_create_participant_disabled(
            factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, participant);
    ASSERT_NE(nullptr, other);
    KOVA_Transport_UDP_Property_t udp{};
    udp.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv4;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_UDPv4, &udp));
    EXPECT_EQ(65507, udp.parent.message_size_max);
    EXPECT_EQ(1, udp.multicast_enabled);
    KOVA_Transport_Shmem_Property_t shmem{};
    shmem.parent.classid = KOVA_TRANSPORT_CLASSID_SHMEM;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_SHMEM, &shmem));
    EXPECT_EQ(65536, shmem.parent.message_size_max);
    EXPECT_EQ(-96, shmem.parent.address_bit_count);
    {
        LogCapture log;
        KOVA_Transport_UDP_Property_t wrong{};
        wrong.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv4;
        // The record has the UDPv4 class id but UDPv6 is asked for. The message names the
        // requested kind, not the one in the record.
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET,
                  DDS_DomainParticipant_get_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_UDPv6, &wrong));
        EXPECT_TRUE(log.contains("Properties for transport 'udpv6' not correctly initialized"));
        // No valid kind has this value, so the call fails on the kind argument before the class id
        // of the record matters.
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_builtin_transport_property(participant, 0x20, &wrong));
        EXPECT_TRUE(log.contains("builtin_transport_kind_in is invalid"));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
                  DDS_DomainParticipant_get_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_UDPv4, nullptr));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
                  DDS_DomainParticipant_set_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_UDPv4, nullptr));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
                  DDS_DomainParticipant_set_builtin_transport_property(nullptr, DDS_TRANSPORTBUILTIN_UDPv4, &udp));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
                  DDS_DomainParticipant_get_builtin_transport_property(nullptr, DDS_TRANSPORTBUILTIN_UDPv4, &udp));
        EXPECT_TRUE(log.contains("participant must be non-NULL"));
    }
    // A replaced record is the participant's own: the other participant keeps the default.
    udp.parent.message_size_max = 9000;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_UDPv4, &udp));
    // A fresh record, so the 9000 read back can only come from the participant and not from the
    // struct that was passed to the set.
    KOVA_Transport_UDP_Property_t read{};
    read.parent.classid = KOVA_TRANSPORT_CLASSID_UDPv4;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_builtin_transport_property(participant, DDS_TRANSPORTBUILTIN_UDPv4, &read));
    EXPECT_EQ(9000, read.parent.message_size_max);
    // The same struct still holds 9000 from the read above; seeing 65507 afterwards proves that
    // the other participant's own value was written over it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_builtin_transport_property(other, DDS_TRANSPORTBUILTIN_UDPv4, &read));
    EXPECT_EQ(65507, read.parent.message_size_max);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, other));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, participant));
}

// Checks how property text becomes numbers and strings: symbolic values, letter case, lists, and a
// setting that belongs to no single transport.
TEST_F(Configurator, ParsesBuiltinTransportProperties)
{
    init(DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM);
    // A symbolic name is accepted in place of a number and resolves to 65507.
    add("dds.transport.UDPv4.builtin.parent.message_size_max", "udpv4_payload_size_max");
    // The prefix is matched without regard to case: this upper-case spelling still sets the UDPv4
    // send buffer.
    add("DDS.TRANSPORT.UDPV4.BUILTIN.send_socket_buffer_size", "262144");
    add("dds.transport.UDPv4.builtin.parent.allow_interfaces", "127.0.0.1, lo");
    add("dds.transport.UDPv4.builtin.multicast_ttl", "4");
    add("dds.transport.shmem.builtin.received_message_count_max", "32");
    add("dds.transport.shmem.builtin.parent.message_size_max", "4096");
    add("dds.transport.receive_poll_time_usec", "30");
    ASSERT_EQ(DDS_RETCODE_OK, enable());
    EXPECT_EQ(30, component.engine_settings.receivePollMicroseconds);
    // A separate flag records that the poll time came from a property, so the value alone need not
    // tell a given setting from an absent one.
    EXPECT_EQ(1, component.engine_settings.receivePollGiven);
    EXPECT_EQ(65507, component.engine_settings.udpv4.messageSizeMax);
    EXPECT_EQ(262144, component.engine_settings.udpv4.sendSocketBufferSize);
    EXPECT_EQ(4, component.engine_settings.udpv4.multicastTtl);
    EXPECT_STREQ("127.0.0.1,lo", component.engine_settings.udpv4.allowInterfaces);
    EXPECT_EQ(1, component.engine_settings.shmem.enabled);
    EXPECT_EQ(32, component.engine_settings.shmem.receivedMessageCountMax);
    EXPECT_EQ(4096, component.engine_settings.shmem.messageSizeMax);
    // Shared memory first, then UDPv4.
    EXPECT_EQ(DDS_TRANSPORTBUILTIN_SHMEM, component.builtin_plugins[0]);
    EXPECT_EQ(DDS_TRANSPORTBUILTIN_UDPv4, component.builtin_plugins[1]);
    // The prefix is stored in the builtin record as well as in the engine settings; a failed
    // enable leaves it null.
    EXPECT_STREQ("rTr7", component.udpv4_property.parent.thread_name_prefix);
}

// Each bad setting fails the enabling, which leaves the component disabled with nothing chosen.
TEST_F(Configurator, RefusesBadTransportProperties)
{
    // The message is a fragment expected in the log: usually the setting's name, but the permitted
    // range for the out-of-range address bit count.
    struct Case {
        const char *name;
        const char *value;
        const char *message;
    };
    // Covers text that is no number, a fraction where an integer is needed, values outside their
    // range, a symbolic name the bitmap does not accept, and an unknown setting. For example, 129
    // is just one above the upper limit of 128.
    const Case cases[] = {
            {"dds.transport.UDPv4.builtin.send_socket_buffer_size", "big", "send_socket_buffer_size"},
            {"dds.transport.UDPv4.builtin.parent.address_bit_count", "129", "[-128, 128]"},
            {"dds.transport.UDPv4.builtin.parent.properties_bitmap", "transport_property_bitmap_default",
             "parent.properties_bitmap"},
            {"dds.transport.UDPv4.builtin.no_such_setting", "1", "no_such_setting"},
            {"dds.transport.shmem.builtin.receive_buffer_size", "1.5", "receive_buffer_size"},
            {"dds.transport.receive_poll_time_usec", "1001", "receive_poll_time_usec"},
            {"dds.transport.receive_poll_time_usec", "-1", "receive_poll_time_usec"},
            {"dds.transport.receive_poll_time_usec", "soon", "receive_poll_time_usec"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        init(DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM);
        add(c.name, c.value);
        // Created after init() and add(), and anew for each case, so only the messages of this
        // enable can satisfy the checks.
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_ERROR, enable());
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
        // Whatever the cause, the failure is also reported under this common step.
        EXPECT_TRUE(log.contains("!install transport plugin aliases = builtin transports"));
        EXPECT_EQ(0, component.state);
        // UDPv4 was in the mask, so a 0 here shows that a failed enable leaves no half-made
        // choice, even when the bad setting belongs to shared memory.
        EXPECT_EQ(0, component.engine_settings.udpv4.enabled);
        EXPECT_EQ(nullptr, component.udpv4_property.parent.thread_name_prefix);
        // Both the component and the property list are renewed; otherwise the bad setting of this
        // case would also fail the next one. The list is initialized again so that TearDown has a
        // valid one to finalize after the last case.
        DDS_DomainParticipantConfigurator_finalize(&component, nullptr);
        DDS_PropertyQosPolicy_finalize(&properties);
        DDS_PropertyQosPolicy_initialize(&properties);
    }
}

// Runs several rounds on one fixture. Each finalizes the component before the next init(), but the
// QoS and the property list carry over.
TEST_F(Configurator, MaskReceiverPoolAndLocatorKinds)
{
    // No builtin transport: nothing chosen, success.
    init(0);
    EXPECT_EQ(DDS_RETCODE_OK, enable());
    EXPECT_EQ(0, component.engine_settings.udpv4.enabled);
    DDS_DomainParticipantConfigurator_finalize(&component, nullptr);

    // The WAN kind alone: chosen, with its defaults (no public address, the port offset, pings).
    init(DDS_TRANSPORTBUILTIN_UDPv4_WAN);
    EXPECT_EQ(DDS_RETCODE_OK, enable());
    // The WAN transport has its own engine settings; choosing it does not switch on plain UDPv4.
    EXPECT_EQ(0, component.engine_settings.udpv4.enabled);
    EXPECT_EQ(1, component.engine_settings.udpv4Wan.udp.enabled);
    EXPECT_EQ(0u, component.engine_settings.udpv4Wan.publicAddress);
    EXPECT_EQ(125, component.engine_settings.udpv4Wan.portOffset);
    EXPECT_EQ(1000u, component.engine_settings.udpv4Wan.bindingPingPeriodMs);
    DDS_DomainParticipantConfigurator_finalize(&component, nullptr);

    // A receive buffer smaller than the largest UDP message; DDS_LENGTH_AUTO compares nothing.
    qos.receiver_pool.buffer_size = 9000;
    // Initialization accepts the 9000-byte buffer. Only enable() compares it with the UDPv4
    // record, whose default message size is 65507, and reports the two policies as inconsistent.
    init(DDS_TRANSPORTBUILTIN_UDPv4);
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_INCONSISTENT_POLICY, enable());
        EXPECT_TRUE(log.contains("builtin_udpv4_transport_property.parent.message_size_max"));
    }
    DDS_DomainParticipantConfigurator_finalize(&component, nullptr);
    // Finalizing the component does not restore the fixture's QoS, so the 9000 has to be replaced
    // by hand before the next round.
    qos.receiver_pool.buffer_size = DDS_LENGTH_AUTO;
    init(DDS_TRANSPORTBUILTIN_UDPv4);
    EXPECT_EQ(DDS_RETCODE_OK, enable());
    DDS_DomainParticipantConfigurator_finalize(&component, nullptr);

    // An old minimum compatibility version selects the 5.1.0 locator kinds, unless overridden.
    init(DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM);
    add("dds.transport.minimum_compatibility_version", "5.1.0.0");
    {
        LogCapture log;  // shared memory with robust mutexes reports the old version
        EXPECT_EQ(DDS_RETCODE_OK, enable());
    }
    EXPECT_EQ(KOVA_TRANSPORT_CLASSID_SHMEM_510, component.shmem_property.parent.classid);
    // UDPv6 is not in the mask, yet its record takes the 5.1.0 class id too: the choice applies to
    // the records, not just to the enabled transports.
    EXPECT_EQ(KOVA_TRANSPORT_CLASSID_UDPv6_510, component.udpv6_property.parent.classid);
    DDS_DomainParticipantConfigurator_finalize(&component, nullptr);
    init(DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_SHMEM);
    add("dds.transport.use_510_compatible_locator_kinds", "false");
    EXPECT_EQ(DDS_RETCODE_OK, enable());
    EXPECT_EQ(KOVA_TRANSPORT_CLASSID_SHMEM, component.shmem_property.parent.classid);
}

// Enables UDPv4 and UDPv4 WAN together, first with the 10-second lease and then with the largest
// one, and checks the expiration derived from each.
TEST_F(Configurator, WanMappingExpirationFollowsTheLease)
{
    init(DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_UDPv4_WAN);
    add("dds.participant.property_validation_action", "VALIDATION_ACTION_SKIP");
    add("dds.transport.UDPv4_WAN.builtin.port_offset", "10");
    add("dds.transport.UDPv4_WAN.builtin.public_address", "198.51.100.7");
    // The default entry names no public port and the 7410 entry does, so both ways of filling in
    // the public port are covered.
    add("dds.transport.UDPv4_WAN.builtin.comm_ports",
        R"({"default":{"rtps":7400,"host":17400},"mappings":[{"rtps":7410,"host":20000,"public":30000}]})");
    EXPECT_EQ(DDS_RETCODE_OK, enable());
    EXPECT_EQ(10000u, component.udpv4_wan_property.binding_ping_mapping_expiration);
    EXPECT_EQ(10, component.udpv4_wan_property.port_offset);
    // Both kinds chosen; the engine's WAN settings carry the public address and the mappings.
    EXPECT_EQ(1, component.engine_settings.udpv4.enabled);
    const DAVEUdpWanTransportSettings &wan = component.engine_settings.udpv4Wan;
    EXPECT_EQ(1, wan.udp.enabled);
    // The address as one number with the first octet highest: 198 is C6, 51 is 33, 100 is 64 and 7
    // is 07.
    EXPECT_EQ(0xC6336407u, wan.publicAddress);
    EXPECT_EQ(10, wan.portOffset);
    EXPECT_EQ(10000u, wan.bindingMappingExpirationMs);
    EXPECT_EQ(1, wan.hasDefaultMapping);
    EXPECT_EQ(17400, wan.defaultMapping.host);
    EXPECT_EQ(17400, wan.defaultMapping.publicPort);  // the host port when absent
    ASSERT_EQ(1, wan.mappingCount);
    EXPECT_EQ(7410, wan.mappings[0].rtps);
    // An explicit public port is kept as given and not replaced by the host port, 20000.
    EXPECT_EQ(30000, wan.mappings[0].publicPort);
    DDS_DomainParticipantConfigurator_finalize(&component, nullptr);

    // Set before enable(), which derives the expiration from it. A lease this long does not fit in
    // 32-bit milliseconds; the result expected below is one day, 24 * 3600 * 1000 = 86400000.
    lease = DDS_Duration_t{2147483647, 2147483647u};
    init(DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_UDPv4_WAN);
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_OK, enable());
    }
    EXPECT_EQ(86400000u, component.udpv4_wan_property.binding_ping_mapping_expiration);
}

// One name is a builtin transport and the other points to a library that cannot be loaded. Both
// are reported, so the first complaint does not stop the second name from being handled.
TEST_F(Configurator, LoadPluginsAreCheckedByName)
{
    init(DDS_TRANSPORTBUILTIN_UDPv4);
    add("dds.transport.load_plugins", "dds.transport.UDPv4.builtin,dds.transport.mine");
    add("dds.transport.mine.library", "libno_such_transport_library.so");
    add("dds.transport.mine.create_function", "create");
    LogCapture log;
    // The unloadable library is what fails this call; builtin names in the list are merely
    // reported, as the next test shows by enabling successfully with nothing else in it.
    EXPECT_EQ(DDS_RETCODE_ERROR, enable());
    EXPECT_TRUE(log.contains("Cannot specify builtin transport instance in dds.transport.load_plugins"));
    EXPECT_TRUE(log.contains("failed to load library"));
    EXPECT_EQ(0, component.state);
    // The failed load leaves no library behind in this slot.
    EXPECT_EQ(nullptr, component.custom_libraries[1]);
}

TEST_F(Configurator, TooManyLoadPluginsWarn)
{
    init(DDS_TRANSPORTBUILTIN_UDPv4);
    // Builds nine comma-separated names, with no comma before the first. Repeating a builtin name
    // avoids loading any library.
    std::string names;
    for (int i = 0; i < 9; ++i) {
        names += std::string(i > 0 ? "," : "") + "dds.transport.UDPv4.builtin";
    }
    add("dds.transport.load_plugins", names.c_str());
    // The mask is global to the process, so it is saved and put back to keep the added warnings
    // out of other tests. The check in between is an EXPECT, which lets the test reach the
    // restoring line even when it fails.
    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_OK, enable());
    DDSLog_g_instrumentationMask = savedMask;
    EXPECT_TRUE(log.contains("More transport plugins specified than allowed"));
    // Eight of the nine names are looked at and each draws this message; the ninth is dropped with
    // the warning above.
    EXPECT_EQ(8u, log.count("Cannot specify builtin transport instance"));
}

// The configurator compares a new QoS with the values it was initialized with and names the policy
// that differs.
TEST_F(Configurator, ImmutableQosValues)
{
    // Set before init(), so that -1 is the value the configurator holds for all the comparisons
    // below.
    qos.resource_limits.remote_participant_allocation.incremental_count = -1;
    init(DDS_TRANSPORTBUILTIN_UDPv4);
    DDS_DomainParticipantQos next;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&next));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&next, &qos));
    next.resource_limits.remote_participant_allocation.incremental_count = -5;  // both negative: equal
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantConfigurator_set_qos(&component, &next));
    // Each change is a lambda without captures, which converts to a plain function pointer; the
    // name is the text the log must show after "immutable policy".
    struct Change {
        void (*apply)(DDS_DomainParticipantQos &);
        const char *name;
    };
    // The first entry moves the increment from -1 to 0. Unlike the step from -1 to -5, this leaves
    // the negative range and therefore counts as a change.
    const Change changes[] = {
            {[](DDS_DomainParticipantQos &q) { q.resource_limits.remote_participant_allocation.incremental_count = 0; },
             "remote_participant_allocation.incremental_count"},
            {[](DDS_DomainParticipantQos &q) { q.transport_builtin.mask = DDS_TRANSPORTBUILTIN_SHMEM; }, "transport_builtin"},
            {[](DDS_DomainParticipantQos &q) { q.receiver_pool.buffer_size = 1000; }, "receiver pool buffer size"},
    };
    for (const Change &c : changes) {
        // Starting again from the original QoS keeps a single policy different, so the name in the
        // log can only come from the change just applied.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_copy(&next, &qos));
        c.apply(next);
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_DomainParticipantConfigurator_set_qos(&component, &next));
        EXPECT_TRUE(log.contains(std::string("immutable policy ") + c.name)) << log.joined();
    }
    DDS_DomainParticipantQos read;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&read));
    DDS_DomainParticipantConfigurator_get_qos(&component, &read);
    // None of the refused changes was stored, although each was made on a complete QoS.
    EXPECT_EQ(DDS_TRANSPORTBUILTIN_UDPv4, read.transport_builtin.mask);
    // Still -1 and not -5: the accepted call treated the two as equal without taking over the new
    // number.
    EXPECT_EQ(-1, read.resource_limits.remote_participant_allocation.incremental_count);
    DDS_DomainParticipantQos_finalize(&read);
    DDS_DomainParticipantQos_finalize(&next);
}

// The transport properties' own set-up, without a participant.
TEST(TransportProperties, SetupAndCleanup)
{
    // The entries use bare setting names, without the transport prefix seen in the configurator
    // tests, because the set-up functions are called directly here.
    DDS_PropertyQosPolicy list;
    DDS_PropertyQosPolicy_initialize(&list);
    const std::pair<const char *, const char *> entries[] = {
            {"parent.thread_name_prefix", "abcdefghij"},
            {"participant_guid_prefix", "0x00000001,0x00000002,0x00000003"},
            {"parent.max_interface_count", "length_unlimited"},
            {"send_blocking", "KOVA_TRANSPORT_UDPV6_BLOCKING_NEVER"},
            {"comm_ports", "7400"},
            {"public_address", "10.1.2.3"},
    };
    for (const auto &[name, value] : entries) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&list, name, value, DDS_BOOLEAN_FALSE));
    }
    // Kept out of the entries above because set-up does not count it: the list holds seven
    // properties, but the result expected below is 6.
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&list, "property_validation_action", "VALIDATION_ACTION_SKIP",
                                                       DDS_BOOLEAN_FALSE));
    KOVA_Transport_UDP_Property_t v6 = KOVA_TRANSPORT_UDPV6_PROPERTY_DEFAULT;
    KOVA_Transport_PropertyAllocationInfo owned{};
    EXPECT_EQ(6, KOVA_Transport_setupUDPv6Property(&v6, &owned, &list, nullptr));
    // The ten-letter name is cut to its first eight characters.
    EXPECT_STREQ("abcdefgh", v6.parent.thread_name_prefix);
    EXPECT_EQ(1u, v6.parent.participant_guid_prefix[0]);
    EXPECT_EQ(3u, v6.parent.participant_guid_prefix[2]);
    // The symbolic name for no limit is stored as -1.
    EXPECT_EQ(-1, v6.parent.max_interface_count);
    EXPECT_EQ(0, v6.send_blocking);
    ASSERT_EQ(1, v6.comm_ports_list_count);
    // A bare number is accepted where the WAN test gives JSON; it stands for both the RTPS port
    // and the public port.
    EXPECT_EQ(7400, v6.comm_ports_list[0].rtps);
    EXPECT_EQ(7400, v6.comm_ports_list[0].public_port);
    EXPECT_STREQ("10.1.2.3", v6.public_address);
    // Takes the same record and allocation info that set-up was given. The strings are gone
    // afterwards and their pointers are null, so values must be checked before this call.
    KOVA_Transport_cleanupUDPv6Property(&v6, &owned);
    EXPECT_EQ(nullptr, v6.public_address);
    EXPECT_EQ(nullptr, v6.parent.thread_name_prefix);

    // The UDPv6 blocking name is not a UDPv4 one; neither key present gives the default prefix.
    KOVA_Transport_UDP_Property_t v4 = KOVA_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
    KOVA_Transport_PropertyAllocationInfo owned4{};
    {
        LogCapture log;
        EXPECT_EQ(-1, KOVA_Transport_setupUDPv4Property(&v4, &owned4, &list, nullptr));
        EXPECT_TRUE(log.contains("send_blocking"));
    }
    // Clean-up is also called after the failed set-up, since some entries may have been applied
    // before the bad one was met.
    KOVA_Transport_cleanupUDPv4Property(&v4, &owned4);
    DDS_PropertyQosPolicy empty;
    DDS_PropertyQosPolicy_initialize(&empty);
    KOVA_Transport_Shmem_Property_t shm = KOVA_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
    KOVA_Transport_PropertyAllocationInfo ownedShm{};
    // Without robust mutexes, version 6.1 gives the level 4 expected below.
    const DDS_ProductVersion_t v61 = {6, 1, 0, 0};
    // The app-id generator has its own argument ahead of the version, which still sets the level.
    DDS_RtpsAppIdGenerator *generator =
            DDS_DomainParticipantGlobals_get_rtps_app_id_generatorI(DDS_DomainParticipantGlobals_get_instanceI());
    // The list is empty and the result is still 1, so here the return value is not a count of list
    // entries.
    EXPECT_EQ(1, KOVA_Transport_setupShmemProperty(&shm, &ownedShm, &empty, nullptr, generator, &v61));
    EXPECT_STREQ("rTr#####", shm.parent.thread_name_prefix);
    // Robust shared-memory mutexes need level 5, whatever the version asks.
    EXPECT_EQ(VOXOsapiSharedMemorySemMutex_useRobustMutex() ? 5 : 4, shm.compatibility_level);
    KOVA_Transport_cleanupShmemProperty(&shm, &ownedShm);
    DDS_PropertyQosPolicy_finalize(&empty);
    DDS_PropertyQosPolicy_finalize(&list);
}
