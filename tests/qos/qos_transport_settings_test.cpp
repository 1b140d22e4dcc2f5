// Unicast and multicast settings: records, sequences, consistency, equality, XML save and the
// resolution into locators.
#include <cstring>
#include <string>
#include <vector>

#include "redevadi/qos/dds_c_qos_transport_settings.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"
#include "transport_fixture.h"

namespace {

using transporttest::TransportFixture;

// Tests the unicast and multicast transport policies, from single entries up to the network
// locators they resolve to. Helpers append entries to unicast_ or multicast_; a test then copies,
// compares, checks or saves the policy, or resolves it into list_, whose locators texts turns into
// readable strings. The policies keep their entries for a whole test, so a test that needs a fresh
// start finalizes and initializes them itself. The transports, the configurator and the locator
// text come from the base fixture.
class TransportSettings : public TransportFixture {
protected:
    void TearDown() override
    {
        // The policies own their entries and strings, so they are released before the base fixture
        // goes away.
        DDS_TransportUnicastQosPolicy_finalize(&unicast_);
        DDS_TransportMulticastQosPolicy_finalize(&multicast_);
        TransportFixture::TearDown();
    }

    // Appends one entry and leaves earlier ones in place, so the order of calls is the order of
    // entries. It returns void because the ASSERT macros need that; a failed one leaves only this
    // helper, not the test.
    void addUnicast(std::vector<const char *> transports, DDS_Long port)
    {
        DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(&unicast_.value);
        ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&unicast_.value, length + 1, length + 1));
        DDS_TransportUnicastSettings_t *entry = DDS_TransportUnicastSettingsSeq_get_reference(&unicast_.value, length);
        // For an empty transport list the result of the call is ignored, so only a failure to
        // store real names counts.
        ASSERT_TRUE(DDS_StringSeq_from_string_array(&entry->transports, transports.data(),
                                                    static_cast<DDS_Long>(transports.size())) ||
                    transports.empty());
        entry->receive_port = port;
    }
    void addMulticast(std::vector<const char *> transports, const char *address, DDS_Long port)
    {
        DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(&multicast_.value);
        ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&multicast_.value, length + 1, length + 1));
        DDS_TransportMulticastSettings_t *entry =
                DDS_TransportMulticastSettingsSeq_get_reference(&multicast_.value, length);
        ASSERT_TRUE(DDS_StringSeq_from_string_array(&entry->transports, transports.data(),
                                                    static_cast<DDS_Long>(transports.size())) ||
                    transports.empty());
        // A null address is kept as null on purpose, because the repair test needs such an entry.
        // Any other address is duplicated, so the policy owns a string that its finalize can
        // release.
        entry->receive_address = address != nullptr ? DDS_String_dup(address) : nullptr;
        entry->receive_port = port;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        // With a count of -1, which a unicast-only policy produces, the loop does not run and the
        // result is empty.
        for (int32_t i = 0; i < list_.count; ++i) {
            out.push_back(text(list_.locators[i]));
        }
        return out;
    }

    // Initialized as a member, before any test body runs, so entries can be added at once;
    // TearDown finalizes it.
    DDS_TransportUnicastQosPolicy unicast_ = [] {
        DDS_TransportUnicastQosPolicy p;
        DDS_TransportUnicastQosPolicy_initialize(&p);
        return p;
    }();
    DDS_TransportMulticastQosPolicy multicast_ = [] {
        DDS_TransportMulticastQosPolicy p;
        DDS_TransportMulticastQosPolicy_initialize(&p);
        return p;
    }();
    DAVELocatorQosPolicy list_ {};
    // The standard RTPS port numbers: base 7400, 250 per domain, 2 per participant, then offsets
    // 10 (builtin unicast), 11 (user unicast) and 1 (user multicast). The ports expected below
    // follow from these.
    const DDS_RtpsWellKnownPorts_t ports_ = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
};

TEST_F(TransportSettings, UnicastCopyEqualsAndSaveRoundTrip)
{
    addUnicast({"builtin.udpv4", "builtin.shmem"}, 7777);
    // An entry without transports and with port 0 is added so that copy and save are also tried on
    // an entry with nothing set.
    addUnicast({}, 0);
    DDS_TransportUnicastQosPolicy copy;
    DDS_TransportUnicastQosPolicy_initialize(&copy);
    ASSERT_EQ(DDS_TransportUnicastQosPolicy_copy(&copy, &unicast_), &copy);
    EXPECT_TRUE(DDS_TransportUnicastQosPolicy_equals(&copy, &unicast_));

    DDS_TransportUnicastQosPolicy empty;
    DDS_TransportUnicastQosPolicy_initialize(&empty);
    // The base equals the copy, so nothing is written; against the empty policy below, both
    // entries are.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_TransportUnicastQosPolicy_save("unicast", &copy, &unicast_, c);
              }).text,
              "");
    const std::string saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
                                  DDS_TransportUnicastQosPolicy_save("unicast", &copy, &empty, c);
                              }).text;
    EXPECT_NE(saved.find("<unicast>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<receive_port>7777</receive_port>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<element>builtin.shmem</element>"), std::string::npos) << saved;
    // The second entry is written whole too, port included.
    EXPECT_NE(saved.find("<receive_port>0</receive_port>"), std::string::npos) << saved;

    // A differing port, transports and lengths, logged only when asked.
    DDS_TransportUnicastSettingsSeq_get_reference(&copy.value, 0)->receive_port = 1;
    {
        // The capture lives in its own block, so it ends before the next check collects its own
        // lines.
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_TransportUnicastQosPolicy_equals(&copy, &unicast_));
        EXPECT_TRUE(log.lines().empty());
    }
    // The last argument turns logging on; the plain equals above found the same difference in
    // silence.
    const auto checked = qostest::check([&] { return DDS_TransportUnicastQosPolicy_is_equalI(&copy, &unicast_, 1); });
    qostest::expectCheck(checked, false, "default_unicast value.receive_port", "port");
    // The port of entry 0 still differs, yet the length is what gets reported.
    ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_set_length(&copy.value, 1));
    qostest::expectCheck(qostest::check([&] { return DDS_TransportUnicastQosPolicy_is_equalI(&copy, &unicast_, 1); }),
                         false, "sequence length", "length");
    // TearDown covers only the members, so this local copy is finalized here.
    DDS_TransportUnicastQosPolicy_finalize(&copy);
}

TEST_F(TransportSettings, ConsistencyTable)
{
    // Each row is applied to both policies, which must give the same result and the same message.
    // The rows cover a null name, an empty name, a negative port, and the valid case of no
    // transports with port 65535.
    struct Case {
        std::vector<const char *> transports;
        DDS_Long port;
        bool expected;
        const char *message;
    } cases[] = {
        {{"builtin.udpv4"}, 0, true, ""},
        {{"builtin.udpv4", nullptr}, 0, false, "value[i].transports (null string)"},
        {{""}, 0, false, "value[i].transports (empty string)"},
        {{"builtin.udpv4"}, -1, false, "value[i].receive_port<0"},
        {{}, 65535, true, ""},
    };
    for (const Case &c : cases) {
        // The helpers append, so without this reset the bad entry of one row would make the next
        // row fail too.
        DDS_TransportUnicastQosPolicy_finalize(&unicast_);
        DDS_TransportUnicastQosPolicy_initialize(&unicast_);
        DDS_TransportMulticastQosPolicy_finalize(&multicast_);
        DDS_TransportMulticastQosPolicy_initialize(&multicast_);
        addUnicast(c.transports, c.port);
        addMulticast(c.transports, "239.255.0.1", c.port);
        qostest::expectCheck(qostest::check([&] { return DDS_TransportUnicastQosPolicy_is_consistentI(&unicast_); }),
                             c.expected, c.message, std::string("unicast ") + c.message);
        qostest::expectCheck(
                qostest::check([&] { return DDS_TransportMulticastQosPolicy_is_consistentI(&multicast_); }),
                c.expected, c.message, std::string("multicast ") + c.message);
    }

    // Unicast-only with elements; unicast-only without elements is fine.
    multicast_.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    qostest::expectCheck(qostest::check([&] { return DDS_TransportMulticastQosPolicy_is_consistentI(&multicast_); }),
                         false, "kind ==  DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS but value has elements", "kind");
    ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_set_length(&multicast_.value, 0));
    EXPECT_TRUE(DDS_TransportMulticastQosPolicy_is_consistentI(&multicast_));
}

TEST_F(TransportSettings, MulticastCheckRepairsNullAddressAndSavesIt)
{
    addMulticast({"builtin.udpv4"}, nullptr, 0);
    // The check is not read-only: it replaces a null address with an empty string in the policy it
    // is given. It therefore has to run before the save, which writes that empty address.
    ASSERT_TRUE(DDS_TransportMulticastQosPolicy_is_consistentI(&multicast_));
    EXPECT_STREQ(DDS_TransportMulticastSettingsSeq_get_reference(&multicast_.value, 0)->receive_address, "");
    const std::string saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
                                  DDS_TransportMulticastQosPolicy_save("multicast", &multicast_, nullptr, c);
                              }).text;
    EXPECT_NE(saved.find("<receive_address></receive_address>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<kind>AUTOMATIC_TRANSPORT_MULTICAST_QOS</kind>"), std::string::npos) << saved;
}

TEST_F(TransportSettings, MulticastCopyEqualsAndSave)
{
    addMulticast({"builtin.udpv4"}, "239.255.0.2", 7900);
    DDS_TransportMulticastQosPolicy copy;
    DDS_TransportMulticastQosPolicy_initialize(&copy);
    ASSERT_EQ(DDS_TransportMulticastQosPolicy_copy(&copy, &multicast_), &copy);
    EXPECT_TRUE(DDS_TransportMulticastQosPolicy_equals(&copy, &multicast_));
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_TransportMulticastQosPolicy_save("multicast", &copy, &multicast_, c);
              }).text,
              "");

    // Only the kind differs: no value element, only kind.
    copy.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    std::string saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
                            DDS_TransportMulticastQosPolicy_save("multicast", &copy, &multicast_, c);
                        }).text;
    EXPECT_EQ(saved.find("<value>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<kind>DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS</kind>"), std::string::npos) << saved;

    // A kind without a text fails the save.
    const DDS_Long invalidKind = 7;
    // Copying the bytes puts 7, which is no enumerator, into the field without casting an
    // out-of-range number to the enum type.
    std::memcpy(&copy.kind, &invalidKind, sizeof(invalidKind));
    const auto bad = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_TransportMulticastQosPolicy_save("multicast", &copy, &multicast_, c);
    });
    EXPECT_TRUE(bad.failed);

    // A length difference is reported even through equals.
    copy.kind = multicast_.kind;
    ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_set_length(&copy.value, 0));
    qostest::expectCheck(qostest::check([&] { return DDS_TransportMulticastQosPolicy_equals(&copy, &multicast_); }),
                         false, "sequence length", "equals");
    // An address difference is not.
    ASSERT_NE(DDS_TransportMulticastQosPolicy_copy(&copy, &multicast_), nullptr);
    // The address is changed through the string function because the policy owns it and releases
    // it in its finalize.
    DDS_String_replace(&DDS_TransportMulticastSettingsSeq_get_reference(&copy.value, 0)->receive_address, "239.1.1.1");
    const auto address = qostest::check([&] { return DDS_TransportMulticastQosPolicy_equals(&copy, &multicast_); });
    EXPECT_FALSE(address.result);
    EXPECT_TRUE(address.lines.empty());
    DDS_TransportMulticastQosPolicy_finalize(&copy);
}

TEST_F(TransportSettings, DefaultUnicastLocatorPorts)
{
    // Empty policy: user port 7411, builtin port 7410, on every enabled transport.
    ASSERT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, DAVE_LOCATOR_LIST_MAX, 0, 0,
                                                                &ports_, "builtin.udpv4", configurator_, 0, nullptr),
              DDS_RETCODE_OK);
    // Without entries, each interface of the enabled UDP transport gives one locator, on 7400 + 11
    // = 7411 for domain 0 and participant 0.
    EXPECT_EQ(texts(), (std::vector<std::string> {"udpv4://127.0.0.1:7411", "udpv4://10.0.0.7:7411"}));
    // Domain 1, participant 2, and the flag after the configurator set to 1 for builtin traffic:
    // 7400 + 250 + 2 * 2 + 10 = 7664.
    ASSERT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, DAVE_LOCATOR_LIST_MAX, 1, 2,
                                                                &ports_, "builtin.udpv4", configurator_, 1, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(list_.locators[0].port, 7400u + 250u + 4u + 10u);

    // An entry with port 0 takes the user port even for builtin traffic; an explicit port as is.
    addUnicast({"builtin.udpv4"}, 0);
    addUnicast({"builtin.shmem"}, 9000);
    ASSERT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, DAVE_LOCATOR_LIST_MAX, 0, 0,
                                                                &ports_, "", configurator_, 1, nullptr),
              DDS_RETCODE_OK);
    // The UDP entry yields two locators, one per interface, and the shared-memory entry one. The
    // first two have port 7411 rather than 7410, although builtin traffic was asked for.
    ASSERT_EQ(list_.count, 3);
    EXPECT_EQ(list_.locators[0].port, 7411u);
    EXPECT_EQ(list_.locators[1].port, 7411u);
    EXPECT_EQ(list_.locators[2].port, 9000u);
    EXPECT_EQ(list_.locators[2].kind, VOX_NETIO_CLASSID_SHMEM);
}

TEST_F(TransportSettings, UnicastResolutionFailures)
{
    // A negative index fails before the list is touched.
    list_.count = 5;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, DAVE_LOCATOR_LIST_MAX, 0, -1,
                                                                    &ports_, "", configurator_, 0, nullptr),
                  DDS_RETCODE_ERROR);
        EXPECT_EQ(list_.count, 5);
        EXPECT_TRUE(log.contains("precondition not met"));
    }
    // Transports that exist but are not enabled yield no locator: an error.
    addUnicast({"builtin.shmem"}, 0);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, DAVE_LOCATOR_LIST_MAX, 0, 0,
                                                                    &ports_, "builtin.udpv4", configurator_, 0,
                                                                    nullptr),
                  DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("no unicast locators for"));
        // The lines of the per-entry resolution carry its own name.
        EXPECT_EQ(log.count("DDS_TransportUnicastQosPolicy_to_locators_without_default:"), 1u) << log.joined();
    }
    // An alias no transport has: the core refuses.
    DDS_TransportUnicastQosPolicy_finalize(&unicast_);
    DDS_TransportUnicastQosPolicy_initialize(&unicast_);
    addUnicast({"tcpv4"}, 0);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, DAVE_LOCATOR_LIST_MAX, 0, 0,
                                                                &ports_, "", configurator_, 0, nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("!determine unicast transport locators"));
    EXPECT_EQ(log.count("DDS_TransportUnicastQosPolicy_to_locators_without_default:"), 1u) << log.joined();
}

TEST_F(TransportSettings, LocatorListHoldsSixteen)
{
    addWideTransport();
    // 20 interfaces: 16 are kept, the rest only warn; a larger stated capacity cannot overflow.
    for (DDS_Long capacity : {DDS_Long {DAVE_LOCATOR_LIST_MAX}, DDS_Long {1000}}) {
        // A new capture for each capacity, so the warning of the first round cannot satisfy the
        // second.
        testsupport::LogCapture log;
        ASSERT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, capacity, 0, 0, &ports_,
                                                                    "wide.many", configurator_, 0, nullptr),
                  DDS_RETCODE_OK);
        // Both capacities stop at 16: stating 1000 does not let the resolution write past the
        // fixed array. The call still returns OK, so the warning is the only sign of the locators
        // left out.
        EXPECT_EQ(list_.count, DAVE_LOCATOR_LIST_MAX);
        EXPECT_TRUE(log.contains("too many (> 16) unicast transport locators"));
    }
    // An excess ends the entries: the shared-memory entry after it is not resolved.
    addUnicast({"wide.many"}, 0);
    addUnicast({"builtin.shmem"}, 0);
    ASSERT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, 16, 0, 0, &ports_, "",
                                                                configurator_, 0, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(list_.count, 16);
    // A shared-memory locator here would mean that resolution had gone on after the excess.
    for (int32_t i = 0; i < list_.count; ++i) {
        EXPECT_EQ(list_.locators[i].kind, VOX_NETIO_CLASSID_UDPv4);
    }
    // A smaller capacity is honoured.
    ASSERT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, &list_, 3, 0, 0, &ports_, "",
                                                                configurator_, 0, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(list_.count, 3);
}

TEST_F(TransportSettings, MulticastLocators)
{
    // Port 0 becomes the user multicast port of domain 1: 7400 + 250 + 1 = 7651. The explicit 7999
    // below is kept as it is.
    addMulticast({}, "239.255.0.1", 0);
    addMulticast({"builtin.shmem"}, "239.255.0.2", 0);  // shared memory has no multicast: only a warning
    addMulticast({"builtin.udpv4"}, "239.255.0.3", 7999);
    testsupport::LogCapture log;
    ASSERT_EQ(DDS_TransportMulticastQosPolicy_to_locators(&multicast_, &list_, DAVE_LOCATOR_LIST_MAX, 1, &ports_, "",
                                                          configurator_, nullptr),
              DDS_RETCODE_OK);
    // Each address appears once, not once per interface as with unicast. The shared-memory entry
    // between them is skipped without stopping the later one.
    EXPECT_EQ(texts(), (std::vector<std::string> {"udpv4://239.255.0.1:7651", "udpv4://239.255.0.3:7999"}));
    EXPECT_TRUE(log.contains("no multicast locators for: multicast address = \"239.255.0.2\""));

    // Capacity 1 (a reader's conversion): the second address is an excess and ends the resolution.
    ASSERT_EQ(DDS_TransportMulticastQosPolicy_to_locators(&multicast_, &list_, 1, 0, &ports_, "", configurator_,
                                                          nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(list_.count, 1);

    // Unicast only: -1 without asking the core.
    DDS_TransportMulticastQosPolicy_finalize(&multicast_);
    DDS_TransportMulticastQosPolicy_initialize(&multicast_);
    multicast_.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    // The configurator can be null here because this kind is answered without it. The result is -1
    // rather than 0.
    ASSERT_EQ(DDS_TransportMulticastQosPolicy_to_locators(&multicast_, &list_, 1, 0, &ports_, "", nullptr, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(list_.count, -1);
}

TEST_F(TransportSettings, NullArgumentsAreRefused)
{
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_TransportUnicastQosPolicy_to_default_locators(&unicast_, nullptr, 16, 0, 0, &ports_, "",
                                                                configurator_, 0, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TransportMulticastQosPolicy_to_locators(&multicast_, &list_, 16, 0, nullptr, "", configurator_,
                                                          nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TransportMulticastSettingsSeq_to_locators(nullptr, &list_, 16, 0, &ports_, "", configurator_, 0,
                                                            nullptr, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    // One line for each refused call: the missing list, the missing ports and the missing
    // sequence.
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(TransportSettings, MulticastAliasTooLongFails)
{
    // The string must stay alive until addMulticast returns, since the vector holds only a pointer
    // into it.
    const std::string longAlias(128, 'a');
    addMulticast({longAlias.c_str()}, "239.255.0.1", 0);
    testsupport::LogCapture log;
    // The sequence function is called directly, without the policy around it. An alias of 128
    // characters is reported as OUT_OF_RESOURCES, unlike the unknown unicast alias above, which
    // gives a plain ERROR.
    EXPECT_EQ(DDS_TransportMulticastSettingsSeq_to_locators(&multicast_.value, &list_, DAVE_LOCATOR_LIST_MAX, 0,
                                                            &ports_, "", configurator_, 0, nullptr, "caller"),
              DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(log.contains("!determine enabled transport plugins"));
}

}  // namespace
