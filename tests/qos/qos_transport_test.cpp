// Wire protocol and well-known ports, alias lists, transport selection and builtin transports.
#include <cstring>
#include <string>

#include "dave/qos/dave_qos_participant.h"
#include "redevadi/qos/dds_c_qos_transport.h"
#include "common/dds_log.h"
#include "test_qos_support.h"

namespace {

// Warnings are off by default; these tests check some.
class QosTransport : public testsupport::HeapCheckedTest {
protected:
    // The base class is set up before the mask is read, so the saved value is the one in force
    // after any work the base does. The mask is a global shared by the tests in the process, which
    // is why it is saved instead of assumed.
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        savedMask_ = DDSLog_g_instrumentationMask;
        // OR-ing the bit in keeps whatever categories were already enabled. The rows below that
        // count warning messages, such as the two for domain 9000, depend on this bit.
        DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    }
    void TearDown() override
    {
        // Restored before the base teardown, the reverse of the set-up order. Without it, later
        // tests in the same process would run with warnings switched on and could count extra log
        // lines.
        DDSLog_g_instrumentationMask = savedMask_;
        HeapCheckedTest::TearDown();
    }

private:
    uint32_t savedMask_ = 0;
};

// Returns a fresh policy by value, so a test can change its copy without affecting another. The
// defaults carry the interoperable ports: base 7400, domain gain 250, participant gain 2, offsets
// 0, 10, 1 and 11.
DDS_WireProtocolQosPolicy defaults()
{
    DDS_WireProtocolQosPolicy policy;
    DDS_WireProtocolQosPolicy_get_default(&policy);
    return policy;
}

// Each row gives a domain and participant index with the four ports expected from them. Multicast
// ports are base + domain gain * domain + offset; unicast ports also add participant gain * index.
// For the interoperable ports with domain 1 and index 1, metatraffic multicast is 7400 + 250 + 0 =
// 7650 and metatraffic unicast is 7400 + 250 + 2 + 10 = 7662.
TEST_F(QosTransport, PortFormulasTable)
{
    // The port sets are named objects because the table rows hold pointers to them; they must
    // outlive the loop.
    const DDS_RtpsWellKnownPorts_t interop = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    const DDS_RtpsWellKnownPorts_t compat = DDS_VOX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS;
    // Fields run base, domain gain, participant gain, then the builtin multicast, builtin unicast,
    // user multicast and user unicast offsets. With domain 1 and index 1 the metatraffic unicast
    // port is 2147483000 + 2147483647 + 2147483647 + 1 = 6442450295, far beyond 32 bits, so an
    // intermediate 32-bit result would show up here.
    const DDS_RtpsWellKnownPorts_t wide = {2147483000, 2147483647, 2147483647, 0, 1, 2, 3};
    struct Case {
        const DDS_RtpsWellKnownPorts_t *ports;
        DDS_Long domain;
        DDS_Long index;
        // Expected ports are 64-bit to match the getters' range; a 32-bit field could not hold the
        // last row.
        DDS_LongLong metaMulticast, userMulticast, metaUnicast, userUnicast;
    } cases[] = {
        {&interop, 0, 0, 7400, 7401, 7410, 7411},
        {&interop, 1, 1, 7650, 7651, 7662, 7663},
        {&interop, 232, 119, 65400, 65401, 65648, 65649},
        {&compat, 0, 0, 7402, 7401, 7400, 7403},
        {&compat, 3, 2, 7432, 7431, 9430, 9433},
        // 64-bit arithmetic: no wrap-around of 32-bit products.
        {&wide, 1, 1, 4294966647LL, 4294966649LL, 6442450295LL, 6442450297LL},
    };
    for (const Case &c : cases) {
        // Labels a failure with domain/index. Rows for different port sets can share a label, as
        // 0/0 does, so the expected value in the failure output tells them apart.
        const std::string what = std::to_string(c.domain) + "/" + std::to_string(c.index);
        EXPECT_EQ(DDS_RtpsWellKnownPorts_get_metatraffic_multicast_port(c.ports, c.domain), c.metaMulticast) << what;
        EXPECT_EQ(DDS_RtpsWellKnownPorts_get_user_multicast_port(c.ports, c.domain), c.userMulticast) << what;
        EXPECT_EQ(DDS_RtpsWellKnownPorts_get_metatraffic_unicast_port(c.ports, c.domain, c.index), c.metaUnicast)
                << what;
        EXPECT_EQ(DDS_RtpsWellKnownPorts_get_user_unicast_port(c.ports, c.domain, c.index), c.userUnicast) << what;
    }
}

// Checks the validity result, the number of log lines and the text of the last line together. A
// port above 65535 stays valid and costs one warning, while a port outside the positive 32-bit
// range makes the check fail. The builtin port is examined before the user port: base 2147483000
// with domain 3 gives 2147483750, which ends the check after one message, whereas offset 648 first
// yields a warning for the builtin port and then the error for the user port.
TEST_F(QosTransport, PortChecksOverflowAnd16BitWarning)
{
    const DDS_RtpsWellKnownPorts_t interop = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    struct Case {
        DDS_RtpsWellKnownPorts_t ports;
        DDS_Long domain;
        // Chooses the multicast or the unicast check for the row; each looks at its own gains and
        // offsets. That is why a participant gain of 0 passes in a multicast row.
        bool multicast;
        bool valid;
        // Counts warnings and errors together. For domain 9000 both multicast ports, 2257400 and
        // 2257401, are too large for 16 bits, hence 2. The negative domain -100 gives 7400 - 25000
        // + 10 = -17590, which is reported through the same overflow message.
        size_t messages;
        const char *text;
    } cases[] = {
        {interop, 0, true, true, 0, ""},
        {interop, 232, false, true, 0, ""},
        // domain 9000: ports above 65535 are valid for RTPS, with a warning per port.
        {interop, 9000, true, true, 2,
         "The RTPS protocol uses 32-bit port numbers. The TCP/IP protocol uses 16-bit instead. Even "
         "though the user multicast port calculation based in your 'rtps_well_known_ports' values is correct for "
         "RTPS, the resulting port number (2257401) is not valid for the UPD and TCP transports. The port will be "
         "truncated to 16-bits (29177) if you use any of these transports."},
        {{2147483000, 250, 2, 0, 10, 1, 11}, 3, true, false, 1,
         "potential overflow in the builtin multicast port calculation"},
        // 2^31 - 1 is the last port accepted.
        {{2147483000, 250, 2, 0, 10, 647, 11}, 0, true, true, 2, "resulting port number (2147483647)"},
        {{2147483000, 250, 2, 0, 10, 648, 11}, 0, true, false, 2, "potential overflow in the user multicast port"},
        {{7400, 250, 2, 0, 10, 1, 11}, -100, false, false, 1, "potential overflow in the builtin unicast port"},
        {{7400, 0, 2, 0, 10, 1, 11}, 0, false, false, 1, "values must be greater than 0"},
        {{7400, 250, 0, 0, 10, 1, 11}, 0, true, true, 0, ""},  // the multicast check ignores the gain
        {{7400, 250, 2, -1, 10, 1, 11}, 0, true, false, 1, "values must be greater than 0"},
    };
    for (const Case &c : cases) {
        // A new capture per row, so lines logged by one row are not counted in the next.
        testsupport::LogCapture log;
        const bool valid = c.multicast ? DDS_RtpsWellKnownPorts_isMulticastValid(&c.ports, c.domain)
                                       : DDS_RtpsWellKnownPorts_isUnicastValid(&c.ports, c.domain, 0);
        EXPECT_EQ(valid, c.valid) << c.text;
        // This has to be an ASSERT: the text check below calls back() on the lines, which must not
        // be empty.
        ASSERT_EQ(log.lines().size(), c.messages) << c.text;
        if (c.messages > 0) {
            EXPECT_NE(log.lines().back().text.find(c.text), std::string::npos) << log.lines().back().text;
        }
    }
}

// Each row starts from the defaults, breaks one rule and names the message expected. The values
// sit right on the limits: 250 / 2 = 125, so participant 124 passes and 125 fails; a user
// multicast offset of 250 is exactly the domain gain away from 0; a user unicast offset of 12 is
// exactly the participant gain away from 10.
TEST_F(QosTransport, WireProtocolConsistencyTable)
{
    struct Case {
        // A plain function pointer is enough because the lambdas in the table capture nothing; a
        // row that needed a capture would not convert to this type.
        void (*change)(DDS_WireProtocolQosPolicy &);
        DDS_Long domain;
        bool expected;
        const char *message;
    } cases[] = {
        {[](DDS_WireProtocolQosPolicy &) {}, 0, true, ""},
        {[](DDS_WireProtocolQosPolicy &p) { p.participant_id = 124; }, 0, true, ""},
        {[](DDS_WireProtocolQosPolicy &p) { p.participant_id = 125; }, 0, false,
         "participant_index < (domain_id_gain / participant_id_gain)"},
        {[](DDS_WireProtocolQosPolicy &p) {
             p.participant_id = 5000;
             // These ports have a domain gain of 10 and a participant gain of 1000, so the
             // quotient used by the index limit would be 0 in integer division. The row expects
             // participant 5000 to be accepted here, with domain -1.
             p.rtps_well_known_ports = DDS_VOX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS;
         },
         -1, true, ""},
        {[](DDS_WireProtocolQosPolicy &p) { p.rtps_well_known_ports.port_base = 0; }, 0, false, "port_base > 0"},
        {[](DDS_WireProtocolQosPolicy &p) { p.rtps_well_known_ports.participant_id_gain = 0; }, 0, false,
         "X_id_gain > 0"},
        {[](DDS_WireProtocolQosPolicy &p) { p.rtps_well_known_ports.user_unicast_port_offset = -1; }, 0, false,
         "X_port_offset >= 0"},
        {[](DDS_WireProtocolQosPolicy &p) { p.rtps_well_known_ports.user_unicast_port_offset = 10; }, 0, false,
         "X_port_offset unique"},
        {[](DDS_WireProtocolQosPolicy &p) { p.rtps_well_known_ports.user_multicast_port_offset = 250; }, 0, false,
         "domain_id_gain > abs(builtin_multicast_port_offset - user_multicast_port_offset)"},
        {[](DDS_WireProtocolQosPolicy &p) { p.rtps_well_known_ports.user_unicast_port_offset = 260; }, 0, false,
         "domain_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)"},
        {[](DDS_WireProtocolQosPolicy &p) { p.rtps_well_known_ports.user_unicast_port_offset = 12; }, 0, false,
         "participant_id_gain > abs(builtin_unicast_port_offset - user_unicast_port_offset)"},
        {[](DDS_WireProtocolQosPolicy &p) { p.rtps_auto_id_kind = static_cast<DDS_RtpsAutoIdKind_t>(3); }, 0, false,
         "rtps_auto_id_kind should be"},
        {[](DDS_WireProtocolQosPolicy &p) {
             const DDS_Long kind = -1;  // a value an application may store in the C record
             // Copies the bit pattern instead of casting, since converting a value outside an
             // enum's range can be undefined in C++. The check must then reject a negative kind as
             // well as one that is too large.
             std::memcpy(&p.rtps_auto_id_kind, &kind, sizeof(kind));
         },
         0,
         false, "rtps_auto_id_kind should be"},
    };
    for (const Case &c : cases) {
        DDS_WireProtocolQosPolicy policy = defaults();
        c.change(policy);
        // The lambda lets the helper run the check and keep its result together with the lines it
        // logged, so both can be examined afterwards.
        const auto checked =
                qostest::check([&] { return DDS_WireProtocolQosPolicy_is_consistentI(&policy, c.domain); });
        qostest::expectCheck(checked, c.expected, c.message, c.message);
        if (!checked.lines.empty()) {  // the operation's name, not a helper's
            // rfind with position 0 can match only at the start, so this is a prefix test: the
            // message has to open with the public operation's name.
            EXPECT_EQ(checked.lines[0].text.rfind("DDS_WireProtocolQosPolicy_is_consistentI:", 0), 0u)
                    << checked.lines[0].text;
        }
    }
    // A domain whose multicast port overflows: the port check's message, then the member's.
    DDS_WireProtocolQosPolicy policy = defaults();
    // With domain 5 the builtin multicast port becomes 2147483000 + 1250 = 2147484250, above
    // 2147483647. This case stays out of the table because its two log lines have to be told apart
    // by position.
    policy.rtps_well_known_ports.port_base = 2147483000;
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_WireProtocolQosPolicy_is_consistentI(&policy, 5));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[1].text.find("wire_protocol.rtps_well_known_ports"), std::string::npos);
}

// Follows a policy through comparison, XML saving and the facade conversion. The policy a keeps
// its default values throughout, and serves as the base against which the changed copies are
// compared and saved.
TEST_F(QosTransport, WireProtocolEqualitySaveAndFacade)
{
    DDS_WireProtocolQosPolicy a = defaults();
    DDS_WireProtocolQosPolicy b = defaults();
    b.rtps_reserved_port_mask = 0xF;
    EXPECT_TRUE(DDS_WireProtocolQosPolicy_equals(&a, &b));  // the mask takes no part
    b.participant_id = 3;
    {
        testsupport::LogCapture log;
        // The last argument asks for the difference to be logged; one line naming the differing
        // field is expected.
        EXPECT_FALSE(DDS_WireProtocolQosPolicy_is_equalI(&a, &b, DDS_BOOLEAN_TRUE));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find("participant_id"), std::string::npos);
    }
    // Undoes the participant_id change, so the nested port offset is the only difference left and
    // must be enough to make the policies unequal.
    b = a;
    b.rtps_well_known_ports.user_unicast_port_offset = 13;
    EXPECT_FALSE(DDS_WireProtocolQosPolicy_equals(&a, &b));

    // With a null base there is nothing to compare against, so each field is written, defaults
    // included. The reserved port mask appears here although equality ignores it.
    auto all = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_WireProtocolQosPolicy_save(&a, nullptr, c); });
    EXPECT_EQ(all.text,
              "<wire_protocol>\n"
              "   <participant_id>-1</participant_id>\n"
              "   <rtps_host_id>RTPS_AUTO_ID</rtps_host_id>\n"
              "   <rtps_app_id>RTPS_AUTO_ID</rtps_app_id>\n"
              "   <rtps_instance_id>RTPS_AUTO_ID</rtps_instance_id>\n"
              "   <rtps_well_known_ports>\n"
              "      <port_base>7400</port_base>\n"
              "      <domain_id_gain>250</domain_id_gain>\n"
              "      <participant_id_gain>2</participant_id_gain>\n"
              "      <builtin_multicast_port_offset>0</builtin_multicast_port_offset>\n"
              "      <builtin_unicast_port_offset>10</builtin_unicast_port_offset>\n"
              "      <user_multicast_port_offset>1</user_multicast_port_offset>\n"
              "      <user_unicast_port_offset>11</user_unicast_port_offset>\n"
              "   </rtps_well_known_ports>\n"
              "   <rtps_reserved_port_mask>RTPS_RESERVED_PORT_BUILTIN_UNICAST | RTPS_RESERVED_PORT_BUILTIN_MULTICAST "
              "| RTPS_RESERVED_PORT_USER_UNICAST</rtps_reserved_port_mask>\n"
              "   <rtps_auto_id_kind>RTPS_AUTO_ID_FROM_UUID</rtps_auto_id_kind>\n"
              "   <compute_crc>false</compute_crc>\n"
              "   <check_crc>false</check_crc>\n"
              "</wire_protocol>\n");

    DDS_WireProtocolQosPolicy changed = a;
    changed.rtps_host_id = 0xC0A8;
    changed.rtps_well_known_ports.domain_id_gain = 300;
    // With a base, only the differing fields are written, and this holds inside the nested ports
    // element too: domain_id_gain appears without its six neighbours. The host id is written in
    // lower-case hexadecimal.
    auto diff = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_WireProtocolQosPolicy_save(&changed, &a, c); });
    EXPECT_EQ(diff.text,
              "<wire_protocol>\n   <rtps_host_id>0xc0a8</rtps_host_id>\n   <rtps_well_known_ports>\n"
              "      <domain_id_gain>300</domain_id_gain>\n   </rtps_well_known_ports>\n</wire_protocol>\n");

    // The mask counts as little for a save against a base as it does for equality. When it alone
    // differs, even the enclosing wire_protocol element is left out.
    DDS_WireProtocolQosPolicy maskOnly = a;
    maskOnly.rtps_reserved_port_mask = 0;
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_WireProtocolQosPolicy_save(&maskOnly, &a, c); })
                      .text,
              "");

    DDS_WireProtocolQosPolicy bad = a;
    // The kind is saved as a name, and this value has none, so the save must report failure
    // through the context.
    bad.rtps_auto_id_kind = static_cast<DDS_RtpsAutoIdKind_t>(3);
    testsupport::LogCapture log;
    auto failed = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_WireProtocolQosPolicy_save(&bad, &a, c); });
    EXPECT_TRUE(failed.failed);

    // Three calls produce two elements. Zero with no base is written as RTPS_AUTO_ID, zero equal
    // to its base is skipped, and 0x80000001 differs from the base and is written. Its high bit
    // shows that the id is handled as unsigned.
    auto objectId = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_WireProtocolQosPolicy_saveRtpsObjectId(0, nullptr, c);
        const DDS_UnsignedLong base = 0;
        DDS_WireProtocolQosPolicy_saveRtpsObjectId(0, &base, c);
        DDS_WireProtocolQosPolicy_saveRtpsObjectId(0x80000001u, &base, c);
    });
    EXPECT_EQ(objectId.text,
              "<rtps_object_id>RTPS_AUTO_ID</rtps_object_id>\n<rtps_object_id>0x80000001</rtps_object_id>\n");

    // Gives the ids distinct values, so that a mix-up between host, app and instance would be seen
    // after the round trip.
    DDS_WireProtocolQosPolicy source = a;
    source.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_MAC;
    source.rtps_host_id = 1;
    source.rtps_app_id = 2;
    source.rtps_instance_id = 3;
    source.compute_crc = DDS_BOOLEAN_TRUE;
    DAVEParticipantFacadeProperty facade {};
    EXPECT_EQ(DDS_WireProtocolQosPolicy_to_facade_property(&source, &facade), DDS_RETCODE_OK);
    EXPECT_EQ(facade.autoIdKind, 1);
    EXPECT_EQ(facade.instanceId, 3u);
    EXPECT_EQ(facade.computeCrc, 1);
    EXPECT_EQ(facade.checkCrc, 0);
    // Starts from the defaults, which differ from source in the kind, the three ids and
    // compute_crc. Equality with source therefore shows that these came back from the facade. The
    // reserved port mask is not covered, as equality leaves it out.
    DDS_WireProtocolQosPolicy back = a;
    EXPECT_EQ(DDS_WireProtocolQosPolicy_from_facade_property(&back, &facade), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_WireProtocolQosPolicy_equals(&back, &source));
}

// Owns a string sequence for the length of a scope: the constructor fills it from literals and the
// destructor finalizes it, also when an ASSERT leaves the test early. Entries may be null, which
// the selection test uses.
struct StringSeqHolder {
    DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
    explicit StringSeqHolder(std::initializer_list<const char *> texts)
    {
        std::vector<const char *> array(texts);
        // An empty list leaves the sequence as its initializer made it, and the conversion is not
        // called with the data pointer of an empty vector, which may be null.
        if (!array.empty()) {
            DDS_StringSeq_from_string_array(&seq, array.data(), static_cast<DDS_Long>(array.size()));
        }
    }
    ~StringSeqHolder() { DDS_StringSeq_finalize(&seq); }
};

// Covers joining aliases into a fixed buffer and splitting them again. 127 characters fit and 128
// do not, because the terminating null takes one place of the 128.
TEST_F(QosTransport, AliasListsJoinWithinTheCapacity)
{
    char list[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    StringSeqHolder two({"builtin.udpv4", "builtin.shmem"});
    EXPECT_EQ(DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(list, &two.seq), DDS_RETCODE_OK);
    EXPECT_STREQ(list, "builtin.udpv4,builtin.shmem");

    const std::string fits(127, 'a');
    StringSeqHolder ok({fits.c_str()});
    EXPECT_EQ(DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(list, &ok.seq), DDS_RETCODE_OK);
    EXPECT_EQ(std::string(list), fits);

    const std::string tooLong(128, 'a');
    StringSeqHolder bad({tooLong.c_str()});
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(list, &bad.seq),
              DDS_RETCODE_OUT_OF_RESOURCES);
    // The buffer still held the 127 letters from the previous call, so an empty string here shows
    // that a failed join clears old content and does not leave a truncated list.
    EXPECT_STREQ(list, "");
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().back().text.find("exceeded internal alias list capacity of 128 characters; using \"\""),
              std::string::npos);

    DDS_TransportSelectionQosPolicy selection;
    DDS_TransportSelectionQosPolicy_initialize(&selection);
    EXPECT_EQ(DDS_TransportSelectionQosPolicy_from_presentation_qos_policy(&selection, "builtin.udpv4,builtin.shmem"),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_StringSeq_equals(&selection.enabled_transports, &two.seq));
    // A null list is accepted and changes nothing: the two entries set by the call before must
    // still be there.
    EXPECT_EQ(DDS_TransportSelectionQosPolicy_from_presentation_qos_policy(&selection, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&selection.enabled_transports), 2);
    // The buffer was left empty by the failed join, so the text compared next can only come from
    // this call.
    EXPECT_EQ(DDS_TransportSelectionQosPolicy_to_presentation_qos_policy(&selection, list), DDS_RETCODE_OK);
    EXPECT_STREQ(list, "builtin.udpv4,builtin.shmem");
    DDS_TransportSelectionQosPolicy_finalize(&selection);
}

// Takes one policy through the states empty, invalid and valid. The sequence is overwritten by
// each copy, so the steps depend on their order; the saves at the end rely on a and b having been
// made equal.
TEST_F(QosTransport, SelectionConsistencyEqualityCopyAndSave)
{
    StringSeqHolder empty({"udpv4", ""});
    StringSeqHolder withNull({"udpv4", nullptr});
    DDS_TransportSelectionQosPolicy a;
    DDS_TransportSelectionQosPolicy b;
    DDS_TransportSelectionQosPolicy_initialize(&a);
    DDS_TransportSelectionQosPolicy_initialize(&b);
    // An empty sequence is consistent; only an entry that is empty or null is rejected. In both
    // failing cases the bad entry is the second, so looking at the first alone would not find it.
    EXPECT_TRUE(DDS_TransportSelectionQosPolicy_is_consistentI(&a));
    DDS_StringSeq_copy(&a.enabled_transports, &empty.seq);
    qostest::expectCheck(qostest::check([&] { return DDS_TransportSelectionQosPolicy_is_consistentI(&a); }), false,
                         "enabled_transports (empty string)", "empty");
    DDS_StringSeq_copy(&a.enabled_transports, &withNull.seq);
    qostest::expectCheck(qostest::check([&] { return DDS_TransportSelectionQosPolicy_is_consistentI(&a); }), false,
                         "enabled_transports (null string)", "null");

    StringSeqHolder two({"builtin.udpv4", "builtin.shmem"});
    DDS_StringSeq_copy(&a.enabled_transports, &two.seq);
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_TransportSelectionQosPolicy_is_equalI(&a, &b, DDS_BOOLEAN_TRUE));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // Copy returns its destination on success, which lets the caller tell it from the null
    // returned for a bad argument.
    EXPECT_EQ(DDS_TransportSelectionQosPolicy_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_TransportSelectionQosPolicy_equals(&a, &b));
    {
        testsupport::LogCapture log;
        // A null on either side gives a null result and one log line, which makes two lines for
        // the two calls.
        EXPECT_EQ(DDS_TransportSelectionQosPolicy_copy(nullptr, &a), nullptr);
        EXPECT_EQ(DDS_TransportSelectionQosPolicy_copy(&b, nullptr), nullptr);
        EXPECT_EQ(log.lines().size(), 2u);
    }
    auto saved = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_TransportSelectionQosPolicy_save(&a, nullptr, c); });
    EXPECT_NE(saved.text.find("<transport_selection>"), std::string::npos);
    EXPECT_NE(saved.text.find("<element>builtin.shmem</element>"), std::string::npos);
    // After the copy b equals a, so saving against it as the base writes nothing, not even an
    // empty element.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_TransportSelectionQosPolicy_save(&a, &b, c); }).text,
              "");
    // The policies hold their own sequences, filled by copying, so they need finalizing apart from
    // the holders, whose destructors see to theirs.
    DDS_TransportSelectionQosPolicy_finalize(&a);
    DDS_TransportSelectionQosPolicy_finalize(&b);
}

// Shows the two text forms of the same mask. The rows give 0x01 for UDPv4, 0x02 for shared memory,
// 0x04 for intra, 0x08 for UDPv6 and 0x10 for UDPv4_WAN: 0x13 is 0x10 + 0x02 + 0x01 and yields
// three aliases. The alias list is in alphabetical order, while the saved words keep a different
// order, so the two columns cannot be derived from each other by renaming.
TEST_F(QosTransport, BuiltinMaskAliasesWordsAndParsing)
{
    struct Case {
        DDS_Long mask;
        const char *aliases;
        // Intra has an alias but no word in the saved form, so a mask of 0x04 is saved as
        // MASK_NONE, the same as 0x00.
        const char *words;
    } cases[] = {
        {0x07, "builtin.intra,builtin.shmem,builtin.udpv4", "UDPv4 | SHMEM"},
        {0x13, "builtin.shmem,builtin.udpv4,builtin.udpv4_wan", "UDPv4 | UDPv4_WAN | SHMEM"},
        {0x04, "builtin.intra", "MASK_NONE"},
        {0x00, "", "MASK_NONE"},
        {0x1F, "builtin.intra,builtin.shmem,builtin.udpv4,builtin.udpv4_wan,builtin.udpv6",
         "UDPv4 | UDPv4_WAN | SHMEM | UDPv6"},
    };
    for (const Case &c : cases) {
        const DDS_TransportBuiltinQosPolicy policy {c.mask};
        char list[DDS_TRANSPORT_ALIAS_LIST_SIZE];
        EXPECT_EQ(DDS_TransportBuiltinQosPolicy_to_alias_list(&policy, list), DDS_RETCODE_OK);
        EXPECT_STREQ(list, c.aliases);
        auto saved = qostest::saveToString([&](VOXXMLSaveContext *ctx) {
            DDS_TransportBuiltinQosPolicy_save(&policy, nullptr, ctx);
        });
        EXPECT_EQ(saved.text, std::string("<transport_builtin>\n   <mask>") + c.words + "</mask>\n</transport_builtin>\n");
    }
    const DDS_TransportBuiltinQosPolicy a {0x03};
    // The policy serves as its own base, so there is no difference and nothing is written.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_TransportBuiltinQosPolicy_save(&a, &a, c); }).text,
              "");

    DDS_TransportBuiltinQosPolicy parsed {0};
    // Names match whatever their case, and the "builtin." prefix is optional: the two entries give
    // 0x01 + 0x02 = 0x03.
    StringSeqHolder good({"UDPv4", "Builtin.SHMEM"});
    EXPECT_TRUE(DDS_TransportBuiltinQosPolicy_fromStringSeq(&parsed, &good.seq));
    EXPECT_EQ(parsed.mask, 0x03);
    StringSeqHolder unknown({"udpv4", "tcp", "shmem"});
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_TransportBuiltinQosPolicy_fromStringSeq(&parsed, &unknown.seq));
    // The mask was 0x03 before this call. Ending at 0x01 shows that parsing starts from a cleared
    // mask, adds udpv4, and stops at the unknown tcp without reaching shmem. A caller that gets
    // false must therefore expect a partly filled mask, not its old value.
    EXPECT_EQ(parsed.mask, 0x01);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("Unknown built-in transport alias:  tcp"), std::string::npos)
            << log.lines()[0].text;
}

}  // namespace
