// Discovery policy: the peer-descriptor grammar, default peers, consistency, equality and save.
#include <cstdlib>
#include <string>

#include "redevadi/qos/dds_c_qos_discovery.h"
#include "test_qos_support.h"

namespace {

// Isolates the tests from the machine they run on: default peers can come from an environment
// variable or a file, so SetUp removes the variable and turns the file lookup off. TearDown undoes
// both, because environment and flag belong to the process and would otherwise leak into the next
// test. Tests may therefore set the variable freely and need not clean it up.
class QosDiscovery : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        const char *peers = std::getenv("KOVA_DISCOVERY_PEERS");
        if (peers != nullptr) {
            // The text is copied because the pointer from getenv may become invalid once the
            // environment is changed, which happens a few lines below.
            saved_ = peers;
            hadPeers_ = true;
        }
        unsetenv("KOVA_DISCOVERY_PEERS");
        DDS_DiscoveryQosPolicy_setFileExistsFlag(-1);  // never read a file of the test's directory
    }
    void TearDown() override
    {
        if (hadPeers_) {
            setenv("KOVA_DISCOVERY_PEERS", saved_.c_str(), 1);
        } else {
            unsetenv("KOVA_DISCOVERY_PEERS");
        }
        // The flag is set without naming a policy, so it would outlast this test if it were not
        // put back.
        DDS_DiscoveryQosPolicy_setFileExistsFlag(0);
        HeapCheckedTest::TearDown();
    }

private:
    std::string saved_;
    // Tells a variable that was unset from one that was set to an empty text; saved_ alone is
    // empty in both cases.
    bool hadPeers_ = false;
};

// Copies the elements, so the result stays valid after the policy is finalized. A null element
// must not occur, since std::string cannot be built from a null pointer.
std::vector<std::string> strings(DDS_StringSeq *seq)
{
    std::vector<std::string> out;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(seq); ++i) {
        out.emplace_back(DDS_StringSeq_get(seq, i));
    }
    return out;
}

TEST_F(QosDiscovery, PeerDescriptorGrammarTable)
{
    // One row per descriptor. A bare number N before the '@' means the indexes 0 to N, while [N]
    // means N alone: "3@" gives 0 to 3 and "[3]@" gives 3 to 3. Without a usable number the range
    // is 0 to 4. Blanks and a plus sign in front are skipped, and so is text after the closing
    // bracket.
    struct Case {
        std::string text;
        // Highest participant index allowed; 0 means no limit, so "20@" keeps 20 with limit 0 and
        // becomes 10 with limit 10.
        DDS_Long limit;
        DDS_ReturnCode_t result;
        // Kind 1 is a plain peer and kind 2 an RTPS one, chosen as soon as the part before the '@'
        // starts with "rtps", so "rtpsx@" counts too. The port is -1 until an RTPS port was read;
        // 65534 is the highest one accepted. In failing rows min and max are not compared, so
        // their values there prove nothing.
        DDS_Long kind, port, min, max;
        std::string locator;
    } cases[] = {
        {"builtin.udpv4://239.255.0.1", 0, DDS_RETCODE_OK, 1, -1, 0, 4, "builtin.udpv4://239.255.0.1"},
        {"shmem://", 0, DDS_RETCODE_OK, 1, -1, 0, 4, "shmem://"},
        {"3@udpv4://10.0.0.5", 0, DDS_RETCODE_OK, 1, -1, 0, 3, "udpv4://10.0.0.5"},
        {"[2-6]@udpv4://10.0.0.5", 0, DDS_RETCODE_OK, 1, -1, 2, 6, "udpv4://10.0.0.5"},
        {"[3]@10.0.0.5", 0, DDS_RETCODE_OK, 1, -1, 3, 3, "10.0.0.5"},
        {" +[ 1 - 3 ] @10.0.0.5", 0, DDS_RETCODE_OK, 1, -1, 1, 3, "10.0.0.5"},
        {"[1-3]z@10.0.0.5", 0, DDS_RETCODE_OK, 1, -1, 1, 3, "10.0.0.5"},
        {"@10.0.0.5", 0, DDS_RETCODE_OK, 1, -1, 0, 4, "10.0.0.5"},
        {"rtps@udpv4://10.0.0.5:7410", 0, DDS_RETCODE_OK, 2, 7410, 0, 4, "udpv4://10.0.0.5"},
        {"rtps@udpv6://[ff02::1]:65534", 0, DDS_RETCODE_OK, 2, 65534, 0, 4, "udpv6://[ff02::1]"},
        {"rtpsx@10.0.0.5:7400", 0, DDS_RETCODE_OK, 2, 7400, 0, 4, "10.0.0.5"},
        {"rtps.example.org", 0, DDS_RETCODE_OK, 1, -1, 0, 4, "rtps.example.org"},  // no '@': not RTPS
        // Index limits clamp a range that goes above them (with a message); no '@' never clamps.
        {"20@udpv4://10.0.0.5", 10, DDS_RETCODE_OK, 1, -1, 0, 10, "udpv4://10.0.0.5"},
        {"20@udpv4://10.0.0.5", 0, DDS_RETCODE_OK, 1, -1, 0, 20, "udpv4://10.0.0.5"},
        {"udpv4://10.0.0.5", 2, DDS_RETCODE_OK, 1, -1, 0, 4, "udpv4://10.0.0.5"},
        // Bad forms.
        {"", 0, DDS_RETCODE_ERROR, 1, -1, 0, 4, ""},
        {"[1x@10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 1, -1, 0, 4, ""},
        {"[1-3@10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 1, -1, 1, 4, ""},
        {"1 2@10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 1, -1, 0, 4, ""},
        {"-1@10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 1, -1, 0, 4, ""},
        {"+ 1@10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 1, -1, 0, 4, ""},
        {"99999999999@10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 1, -1, 0, 4, ""},
        {"rtps@udpv4://10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 2, -1, 0, 4, ""},
        {"rtps@10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 2, -1, 0, 4, ""},
        {"rtps@10.0.0.5:70000", 0, DDS_RETCODE_BAD_PARAMETER, 2, -1, 0, 4, ""},
        {"rtps@10.0.0.5:65535", 0, DDS_RETCODE_BAD_PARAMETER, 2, -1, 0, 4, ""},
        {"rtps@10.0.0.5:-1", 0, DDS_RETCODE_BAD_PARAMETER, 2, -1, 0, 4, ""},
        {"rtps@10.0.0.5:abc", 0, DDS_RETCODE_BAD_PARAMETER, 2, -1, 0, 4, ""},
        {"rtps@10.0.0.5:", 0, DDS_RETCODE_BAD_PARAMETER, 2, -1, 0, 4, ""},
        {std::string(63, '1') + "@10.0.0.5", 0, DDS_RETCODE_BAD_PARAMETER, 1, -1, 0, 4, ""},
        {std::string(64, '1') + "@10.0.0.5", 0, DDS_RETCODE_ERROR, 1, -1, 0, 4, ""},
        {"1@" + std::string(208, 'a'), 0, DDS_RETCODE_OK, 1, -1, 0, 1, std::string(208, 'a')},
        {"1@" + std::string(209, 'a'), 0, DDS_RETCODE_BAD_PARAMETER, 1, -1, 0, 1, ""},
    };
    for (const Case &c : cases) {
        // Left uninitialized on purpose of the checks below: kind and port are compared for
        // failing rows too, so the parser has to set both before it can return an error.
        DDS_DiscoveryPeerDescriptor descriptor;
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, c.text.c_str(), c.limit), c.result)
                << c.text;
        EXPECT_EQ(descriptor.kind, c.kind) << c.text;
        EXPECT_EQ(descriptor.port, c.port) << c.text;
        if (c.result == DDS_RETCODE_OK) {
            EXPECT_EQ(descriptor.participant_index_min, c.min) << c.text;
            EXPECT_EQ(descriptor.participant_index_max, c.max) << c.text;
            EXPECT_EQ(std::string(descriptor.locator), c.locator) << c.text;
            // Takes each row with a limit and an '@' as one that goes above the limit, which holds
            // for the table as it stands. A new row such as "3@" with limit 10 would be in range
            // and log nothing, so it would need a finer condition here.
            const bool clamped = c.limit > 0 && c.text.find('@') != std::string::npos;
            EXPECT_EQ(log.count(), clamped ? 1u : 0u) << c.text;
        } else {
            // A refusal must leave at least one message; its wording is checked in the next test.
            EXPECT_GE(log.count(), 1u) << c.text;
        }
    }
    DDS_DiscoveryPeerDescriptor clamped;
    testsupport::LogCapture log;
    // Repeats one row of the table, because the loop counts the messages but does not read them.
    ASSERT_EQ(DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&clamped, "20@udpv4://10.0.0.5", 10), DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("locator \"20@udpv4://10.0.0.5\" specifies out of range max participant index, "
                             "limiting to legal range [0,10]"));
}

// The parser's free-form refusals print their own text whole, with no unfilled template line.
TEST_F(QosDiscovery, PeerDescriptorRefusalsPrintTheirText)
{
    struct Case {
        std::string text;
        // Part of the expected log line. The last two rows start at the colon and leave out the
        // function name, so the same text serves the plain and the RTPS path.
        std::string line;
    } cases[] = {
        {"[1x@10.0.0.5", "DDS_DiscoveryQosPolicy_parseParticipantIndexDescriptor: unrecognized participant id "
                         "descriptor format. Expected: [id_max-id_min] || id"},
        {"rtps@10.0.0.5", "DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor: RTPS peer descriptor must specify a port. "
                          "Found: 10.0.0.5"},
        {"1@" + std::string(209, 'a'), ": locator string too long: " + std::string(209, 'a')},
        {"rtps@" + std::string(209, 'a') + ":7400", ": locator string too long: " + std::string(209, 'a')},
    };
    for (const Case &c : cases) {
        DDS_DiscoveryPeerDescriptor descriptor;
        testsupport::LogCapture log;
        EXPECT_NE(DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, c.text.c_str(), 0), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains(c.line)) << log.joined();
        // A format marker in the log would mean that a message template was printed without its
        // argument.
        EXPECT_FALSE(log.contains("%s")) << log.joined();
    }
}

// The parser's character classes are the POSIX ones whatever the locale.
TEST_F(QosDiscovery, CharacterClassesOfThePeerParser)
{
    // Runs over all 256 char values, with an int counter because a signed char could never reach
    // 128 and end the loop. The negative values matter: bytes above 127 are where a
    // locale-dependent or table-based classification may go astray.
    for (int c = -128; c < 128; ++c) {
        const char ch = static_cast<char>(c);
        EXPECT_EQ(c >= '0' && c <= '9', DDS_DiscoveryQosPolicy_isdigit(ch) != 0) << c;
        // The range from '\t' to '\r' is codes 9 to 13: tab, line feed, vertical tab, form feed
        // and carriage return.
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        EXPECT_EQ(space, DDS_DiscoveryQosPolicy_isspace(ch) != 0) << c;
    }
}

TEST_F(QosDiscovery, AppendPortAndRtpsPeerSearch)
{
    DDS_DiscoveryPeerDescriptor descriptor;
    ASSERT_EQ(DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, "rtps@udpv4://10.0.0.5:7410", 0),
              DDS_RETCODE_OK);
    // Parsing took the port off the locator and kept it as a number; this call joins the two again
    // in place.
    EXPECT_TRUE(DDS_DiscoveryQosPolicy_appendLocatorPortString(&descriptor));
    EXPECT_STREQ(descriptor.locator, "udpv4://10.0.0.5:7410");
    // The locator fits when parsed, but 207 characters plus ":1" make 209, one more than the
    // longest locator the grammar table accepts, so appending has to refuse.
    ASSERT_EQ(DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, ("rtps@" + std::string(207, 'a') + ":1").c_str(), 0),
              DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DiscoveryQosPolicy_appendLocatorPortString(&descriptor));

    DDS_DiscoveryQosPolicy policy;
    DDS_DiscoveryQosPolicy_initialize(&policy);
    const char *peers[] = {"udpv4://10.0.0.1", "rtps@udpv4://10.0.0.2:7400", "[x@bad"};
    // The length 2 leaves the malformed third entry out, so the RTPS peer is found in second place
    // among well-formed peers only.
    DDS_StringSeq_from_string_array(&policy.initial_peers, peers, 2);
    EXPECT_TRUE(DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(&policy, 0));
    const char *withBad[] = {"[x@bad", "rtps@udpv4://10.0.0.2:7400"};
    DDS_StringSeq_from_string_array(&policy.initial_peers, withBad, 2);
    testsupport::LogCapture log;
    // The search ends at the first peer that does not parse. The answer is false although an RTPS
    // peer follows, so false does not prove that there is none.
    EXPECT_FALSE(DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(&policy, 0));
    EXPECT_TRUE(log.contains("initial peer [x@bad"));
    DDS_DiscoveryQosPolicy_finalize(&policy);
}

TEST_F(QosDiscovery, DefaultPeersBuiltinAndFromTheVariable)
{
    DDS_DiscoveryQosPolicy policy;
    // The policy is filled from raw storage, with no initialize before it. Each further call in
    // this test therefore needs a finalize first, or the strings of the previous round would be
    // lost.
    ASSERT_EQ(DDS_DiscoveryQosPolicy_get_default(&policy), DDS_RETCODE_OK);
    EXPECT_EQ(strings(&policy.initial_peers),
              (std::vector<std::string> {"builtin.udpv4://239.255.0.1", "builtin.udpv4://127.0.0.1", "builtin.shmem://"}));
    EXPECT_EQ(strings(&policy.multicast_receive_addresses), (std::vector<std::string> {"builtin.udpv4://239.255.0.1"}));
    EXPECT_TRUE(DDS_DiscoveryQosPolicy_is_consistentI(&policy));
    DDS_DiscoveryQosPolicy_finalize(&policy);

    setenv("KOVA_DISCOVERY_PEERS", "udpv4://239.255.0.5,4@udpv4://10.1.1.1,rtps@udpv4://239.255.0.1:7400,[bad@x", 1);
    ASSERT_EQ(DDS_DiscoveryQosPolicy_get_default(&policy), DDS_RETCODE_OK);
    // The malformed "[bad@x" is kept as a fourth peer and does not fail the call; it just
    // contributes no receive address.
    EXPECT_EQ(strings(&policy.initial_peers).size(), 4u);
    EXPECT_EQ(strings(&policy.multicast_receive_addresses),
              (std::vector<std::string> {"udpv4://239.255.0.5", "udpv4://239.255.0.1"}));
    DDS_DiscoveryQosPolicy_finalize(&policy);

    // Five multicast peers give five addresses, which the consistency check refuses.
    setenv("KOVA_DISCOVERY_PEERS", "239.255.0.1,239.255.0.2,239.255.0.3,[ff02::1],udpv4://224.0.0.9", 1);
    // Building the defaults succeeds even with more addresses than the policy may have, so OK here
    // does not imply a consistent policy.
    ASSERT_EQ(DDS_DiscoveryQosPolicy_get_default(&policy), DDS_RETCODE_OK);
    EXPECT_EQ(strings(&policy.multicast_receive_addresses).size(), 5u);
    qostest::expectCheck(qostest::check([&] { return DDS_DiscoveryQosPolicy_is_consistentI(&policy); }), false,
                         "multicast_receive_addresses length", "five addresses");
    DDS_DiscoveryQosPolicy_finalize(&policy);
}

TEST_F(QosDiscovery, ConsistencyTable)
{
    // A null string is refused in all three sequences. An empty one is refused in the transports
    // and the receive addresses but allowed among the initial peers, as the first row shows.
    struct Case {
        std::vector<const char *> transports, peers, addresses;
        bool expected;
        const char *message;
    } cases[] = {
        {{"udpv4"}, {"", "10.0.0.1"}, {"239.255.0.1"}, true, ""},
        {{"udpv4", nullptr}, {}, {}, false, "enabled_transports (null string)"},
        {{""}, {}, {}, false, "enabled_transports (empty string)"},
        {{}, {}, {nullptr}, false, "multicast_receive_addresses (null string)"},
        {{}, {}, {""}, false, "multicast_receive_addresses (empty string)"},
        {{}, {}, {"a", "b", "c", "d", "e"}, false, "multicast_receive_addresses length"},
        {{}, {"10.0.0.1", nullptr}, {}, false, "The initial_peers sequence cannot contain a null string."},
    };
    for (const Case &c : cases) {
        DDS_DiscoveryQosPolicy policy;
        DDS_DiscoveryQosPolicy_initialize(&policy);
        DDS_StringSeq_from_string_array(&policy.enabled_transports, c.transports.data(),
                                        static_cast<DDS_Long>(c.transports.size()));
        DDS_StringSeq_from_string_array(&policy.initial_peers, c.peers.data(), static_cast<DDS_Long>(c.peers.size()));
        DDS_StringSeq_from_string_array(&policy.multicast_receive_addresses, c.addresses.data(),
                                        static_cast<DDS_Long>(c.addresses.size()));
        const auto checked = qostest::check([&] { return DDS_DiscoveryQosPolicy_is_consistentI(&policy); });
        qostest::expectCheck(checked, c.expected, c.message, c.message);
        // Consistent rows log nothing, so there is no first line to look at. rfind with position 0
        // is a test for the start of the text: it gives 0 only if the line begins with the name.
        if (!checked.lines.empty()) {  // the operation's name, not a helper's
            EXPECT_EQ(checked.lines[0].text.rfind("DDS_DiscoveryQosPolicy_is_consistentI:", 0), 0u)
                    << checked.lines[0].text;
        }
        DDS_DiscoveryQosPolicy_finalize(&policy);
    }
}

TEST_F(QosDiscovery, EqualityCopyAliasesAndSave)
{
    DDS_DiscoveryQosPolicy a;
    DDS_DiscoveryQosPolicy b;
    DDS_DiscoveryQosPolicy_initialize(&a);
    DDS_DiscoveryQosPolicy_initialize(&b);
    const char *peers[] = {"10.0.0.1", "rtps@10.0.0.2:7400"};
    DDS_StringSeq_from_string_array(&a.initial_peers, peers, 2);
    // Splits the comma-separated list into the enabled_transports sequence; the call on b below
    // joins it again, which closes the round trip through the copy.
    EXPECT_EQ(DDS_DiscoveryQosPolicy_from_enabled_transport_plugin_aliases(&a, "builtin.udpv4,builtin.shmem"),
              DDS_RETCODE_OK);
    a.metatraffic_transport_priority = 3;
    EXPECT_EQ(DDS_DiscoveryQosPolicy_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_DiscoveryQosPolicy_equals(&a, &b));
    char list[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    EXPECT_EQ(DDS_DiscoveryQosPolicy_to_enabled_transport_plugin_aliases(&b, list), DDS_RETCODE_OK);
    EXPECT_STREQ(list, "builtin.udpv4,builtin.shmem");

    // Differing only in the initial peers: unequal, and the save still writes every peer.
    DDS_StringSeq_set_length(&b.initial_peers, 1);
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_DiscoveryQosPolicy_is_equalI(&a, &b, DDS_BOOLEAN_TRUE));
        // Exactly one message is expected, so the comparison reports the differing field once and
        // nothing else.
        ASSERT_EQ(log.count(), 1u);
        EXPECT_TRUE(log.contains("immutable policy initial_peers"));
    }
    auto saved = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_DiscoveryQosPolicy_save(&a, &b, c); });
    EXPECT_EQ(saved.text,
              "<discovery>\n   <initial_peers>\n      <element>10.0.0.1</element>\n"
              "      <element>rtps@10.0.0.2:7400</element>\n   </initial_peers>\n</discovery>\n");
    // With no difference not even the enclosing discovery element is written.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_DiscoveryQosPolicy_save(&a, &a, c); }).text, "");
    // Without a policy to compare with, fields are written whether or not they were changed:
    // accept_unknown_peers appears although this test never sets it.
    auto full = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_DiscoveryQosPolicy_save(&a, nullptr, c); });
    EXPECT_NE(full.text.find("<metatraffic_transport_priority>3</metatraffic_transport_priority>"), std::string::npos);
    EXPECT_NE(full.text.find("<accept_unknown_peers>true</accept_unknown_peers>"), std::string::npos);
    EXPECT_NE(full.text.find("<element>builtin.shmem</element>"), std::string::npos);
    DDS_DiscoveryQosPolicy_finalize(&a);
    DDS_DiscoveryQosPolicy_finalize(&b);
}

}  // namespace
