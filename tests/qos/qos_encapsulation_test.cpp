// Transport encapsulation: records, consistency, equality, save, the writer's core policy and the
// ids added to a reader's locators.
#include <cstring>
#include <string>
#include <vector>

#include "dave/qos/dave_qos_transport.h"
#include "osapi/osapi_heap.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"
#include "test_qos_support.h"
#include "transport_fixture.h"
#include "zizo/zizo_worker.h"

namespace {

// Adds a policy, its core form and a worker to the transport fixture. The worker exists because
// the conversions to the core policy and to the locators require one. Tests append entries with
// add() and convert them into core_ or into locator lists of their own; TearDown frees core_
// whether or not a test filled it, which is why it starts zeroed.
class Encapsulation : public transporttest::TransportFixture {
protected:
    void SetUp() override
    {
        TransportFixture::SetUp();
        DDS_TransportEncapsulationQosPolicy_initialize(&policy_);
        factory_ = ZIZOWorkerFactory_newWithProperty(nullptr, "encapsulation");
        ASSERT_NE(factory_, nullptr);
        worker_ = ZIZOWorkerFactory_createWorker(factory_, "test");
        ASSERT_NE(worker_, nullptr);
    }
    void TearDown() override
    {
        DDS_TransportEncapsulationQosPolicy_finalize(&policy_);
        DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(&core_);
        // Only the factory is deleted here; the worker made from it has no release of its own in
        // this fixture. The policy and core_ are released before it, while factory and worker
        // still exist.
        ZIZOWorkerFactory_delete(factory_);
        TransportFixture::TearDown();
    }
    // Appends one entry to the policy and never replaces one, so a test that wants a fresh policy
    // has to finalize and initialize it first. The old length is the index of the new entry: with
    // two entries present, the sequence grows to 3 and index 2 is filled. The entry pointer is for
    // use in this call only, since growing the sequence again may move its elements.
    void add(std::vector<const char *> transports, std::vector<DDS_EncapsulationId_t> ids)
    {
        const DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(&policy_.value);
        ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&policy_.value, length + 1, length + 1));
        DDS_TransportEncapsulationSettings_t *entry =
                DDS_TransportEncapsulationSettingsSeq_get_reference(&policy_.value, length);
        // No transports means that the entry applies to all of them, so the sequence is left as
        // the new element has it.
        if (!transports.empty()) {
            ASSERT_TRUE(DDS_StringSeq_from_string_array(&entry->transports, transports.data(),
                                                        static_cast<DDS_Long>(transports.size())));
        }
        ASSERT_TRUE(DDS_EncapsulationIdSeq_ensure_length(&entry->encapsulations, static_cast<DDS_Long>(ids.size()),
                                                         static_cast<DDS_Long>(ids.size())));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            *DDS_EncapsulationIdSeq_get_reference(&entry->encapsulations, static_cast<DDS_Long>(i)) = ids[i];
        }
    }
    // Copies just the ids in use, the first encapsulationCount of the array.
    static std::vector<uint16_t> idsOf(const DAVELocator &locator)
    {
        return {locator.encapsulations, locator.encapsulations + locator.encapsulationCount};
    }

    DDS_TransportEncapsulationQosPolicy policy_ {};
    DAVETransportEncapsulationQosPolicy core_ {};
    ZIZOWorkerFactory *factory_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
};

TEST_F(Encapsulation, NetworkAddressMatchTable)
{
    uint8_t network[16];
    for (int i = 0; i < 16; ++i) {
        // Gives the octets the different values 0x10 to 0x1f, so a comparison that mixes up
        // positions cannot match by chance.
        network[i] = static_cast<uint8_t>(0x10 + i);
    }
    struct Case {
        // Number of address bits to ignore: counted from the end if positive, from the front if
        // negative. With 100, octets 4 to 15 (96 bits) and the low half of octet 3 are ignored, so
        // a change of 0x10 there is noticed and 0x0F is not. With -100, octets 0 to 11 and the
        // high half of octet 12 are ignored. 0 compares everything and 128 nothing.
        DDS_Long bits;
        int octet;       // octet of the locator address to change
        uint8_t change;  // xor applied to it
        bool expected;
    } cases[] = {
        {0, 15, 0x01, false},   {0, 0, 0x00, true},     {32, 11, 0x01, false}, {32, 12, 0xFF, true},
        {-32, 4, 0x01, false},  {-32, 3, 0xFF, true},   {100, 3, 0x10, false}, {100, 3, 0x0F, true},
        {-100, 12, 0x08, false}, {-100, 12, 0xF0, true}, {128, 0, 0xFF, true},
    };
    for (const Case &c : cases) {
        DAVELocator locator {};
        std::memcpy(locator.address, network, 16);
        // Changes one octet of an otherwise equal address, so the result depends only on whether
        // the changed bits lie in the compared part. The row with change 0x00 is the plain equal
        // case.
        locator.address[c.octet] ^= c.change;
        EXPECT_EQ(DDS_TransportEncapsulationSettings_is_network_address_equal(network, c.bits, &locator) != 0,
                  c.expected)
                << c.bits << " octet " << c.octet;
    }
}

TEST_F(Encapsulation, ConsistencyTable)
{
    // The last row has an empty string in front of a null one and still expects the null message,
    // so the null check covers the whole sequence before the check for empty strings reports.
    struct Case {
        std::vector<const char *> transports;
        bool expected;
        const char *message;
    } cases[] = {
        {{}, true, ""},
        {{"builtin.udpv4"}, true, ""},
        {{""}, false, "value[i].transports (empty string)"},
        {{"", nullptr}, false, "value[i].transports (null string)"},
    };
    for (const Case &c : cases) {
        // Without this reset the entries of earlier rows would stay in the policy, and a bad one
        // would fail the rows after it.
        DDS_TransportEncapsulationQosPolicy_finalize(&policy_);
        DDS_TransportEncapsulationQosPolicy_initialize(&policy_);
        add(c.transports, {1});
        qostest::expectCheck(
                qostest::check([&] { return DDS_TransportEncapsulationQosPolicy_is_consistentI(&policy_); }),
                c.expected, c.message, c.message);
    }
}

TEST_F(Encapsulation, CopyEqualsAndSave)
{
    add({}, {DDS_ENCAPSULATION_ID_CDR_LE});
    add({"builtin.shmem"}, {DDS_ENCAPSULATION_ID_SHMEM_REF_PLAIN, DDS_ENCAPSULATION_ID_CDR2_LE});
    DDS_TransportEncapsulationQosPolicy copy;
    // The copy target is initialized first, since copying goes into sequences that must already be
    // valid.
    DDS_TransportEncapsulationQosPolicy_initialize(&copy);
    ASSERT_EQ(DDS_TransportEncapsulationQosPolicy_copy(&copy, &policy_), &copy);
    EXPECT_TRUE(DDS_TransportEncapsulationQosPolicy_equals(&copy, &policy_));
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_TransportEncapsulationQosPolicy_save(&copy, &policy_, c);
              }).text,
              "");
    DDS_TransportEncapsulationQosPolicy empty;
    DDS_TransportEncapsulationQosPolicy_initialize(&empty);
    // Comparing with an empty policy makes the whole value differ, so both entries are written.
    const std::string saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
                                  DDS_TransportEncapsulationQosPolicy_save(&copy, &empty, c);
                              }).text;
    // Ids are written as decimal numbers, not by name.
    EXPECT_NE(saved.find("<element>49152</element>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<element>builtin.shmem</element>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<encapsulation>"), std::string::npos) << saved;

    // A different id: unequal without a message; different transports: with one.
    *DDS_EncapsulationIdSeq_get_reference(
            &DDS_TransportEncapsulationSettingsSeq_get_reference(&copy.value, 0)->encapsulations, 0) = 6;
    // Callers that rely on the log to explain a mismatch get nothing when only an id differs.
    auto checked = qostest::check([&] { return DDS_TransportEncapsulationQosPolicy_equals(&copy, &policy_); });
    EXPECT_FALSE(checked.result);
    EXPECT_TRUE(checked.lines.empty());
    // Copying again undoes the changed id, so the next comparison differs in the transports alone.
    // It also shows that a policy that already has contents can be a copy target.
    ASSERT_NE(DDS_TransportEncapsulationQosPolicy_copy(&copy, &policy_), nullptr);
    DDS_StringSeq_set_length(&DDS_TransportEncapsulationSettingsSeq_get_reference(&copy.value, 1)->transports, 0);
    qostest::expectCheck(qostest::check([&] { return DDS_TransportEncapsulationQosPolicy_equals(&copy, &policy_); }),
                         false, "encapsulation value.transports", "transports");
    // Drops the entry whose transports were just emptied. The one left equals its counterpart, so
    // only the length, 1 against 2, can cause the result.
    DDS_TransportEncapsulationSettingsSeq_set_length(&copy.value, 1);
    qostest::expectCheck(
            qostest::check([&] { return DDS_TransportEncapsulationQosPolicy_is_equalI(&policy_, &copy); }), false,
            "sequence length", "length");
    DDS_TransportEncapsulationQosPolicy_finalize(&copy);
    DDS_TransportEncapsulationQosPolicy_finalize(&empty);
}

TEST_F(Encapsulation, CopyWithoutMemoryFails)
{
    add({"builtin.udpv4"}, {1, 7});
    DDS_TransportEncapsulationQosPolicy copy;
    DDS_TransportEncapsulationQosPolicy_initialize(&copy);
    // Switched on only after the source is filled and the target initialized, so the failures hit
    // the copy and not the preparation.
    VOXOsapiHeap_injectFailures(0, 1000);
    EXPECT_EQ(DDS_TransportEncapsulationQosPolicy_copy(&copy, &policy_), nullptr);
    // Must be switched off before anything else allocates, and stay off for TearDown and later
    // tests, as the setting is not tied to this policy.
    VOXOsapiHeap_injectFailures(0, 0);
    // A target whose copy failed halfway still has to be finalized by its owner.
    DDS_TransportEncapsulationQosPolicy_finalize(&copy);
}

TEST_F(Encapsulation, CoreConversion)
{
    // Empty: nothing allocated.
    ASSERT_EQ(DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(&policy_, &core_, 0, configurator_,
                                                                            worker_),
              DDS_RETCODE_OK);
    EXPECT_EQ(core_.properties, nullptr);

    add({}, {1});
    add({"builtin.udpv4", "builtin.shmem"}, {7});
    ASSERT_EQ(DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(&policy_, &core_, 0, configurator_,
                                                                            worker_),
              DDS_RETCODE_OK);
    // An entry without transports makes one property and an entry with aliases makes one per
    // alias, so the two entries give 1 + 2 = 3. This is an ASSERT because the lines below index up
    // to 2.
    ASSERT_EQ(core_.length, 3u);
    EXPECT_EQ(core_.maximum, 3u);
    EXPECT_EQ(core_.properties[0].allTransports, 1);
    EXPECT_EQ(core_.properties[0].encapsulations[0], 1);
    // The properties keep the order of the entries and, within an entry, that of its aliases; both
    // of these carry the id 7.
    EXPECT_EQ(core_.properties[1].transport->classId, VOX_NETIO_CLASSID_UDPv4);
    EXPECT_EQ(core_.properties[2].transport->classId, VOX_NETIO_CLASSID_SHMEM);
    EXPECT_EQ(core_.properties[2].networkAddress[0], 0x5a);
    EXPECT_EQ(core_.properties[2].encapsulations[0], 7);

    // Argument checks in order, then an unknown alias.
    struct Case {
        // Each row leaves the arguments before the tested one valid. Where several are null, the
        // first in the order self, dst, configuratorIn, worker is the one reported: the third row
        // lacks a worker too but names the configurator.
        const DDS_TransportEncapsulationQosPolicy *self;
        DAVETransportEncapsulationQosPolicy *core;
        VOXNetioConfigurator *configurator;
        ZIZOWorker *worker;
        const char *name;
    } cases[] = {{nullptr, nullptr, nullptr, nullptr, "self"},
                 {&policy_, nullptr, configurator_, worker_, "dst"},
                 {&policy_, &core_, nullptr, nullptr, "configuratorIn"},
                 {&policy_, &core_, configurator_, nullptr, "worker"}};
    for (const Case &c : cases) {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(c.self, c.core, 0, c.configurator,
                                                                                c.worker),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.name)) << c.name;
    }
    // The unknown alias comes third, behind two entries that resolve, so the failure occurs in the
    // middle of a conversion.
    add({"tcpv4"}, {1});
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(&policy_, &core_, 0, configurator_,
                                                                            worker_),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("transport with specified alias not found"));
    EXPECT_EQ(core_.length, 3u);  // the properties asserted so far stay
}

TEST_F(Encapsulation, ReaderLocators)
{
    const DDS_RtpsWellKnownPorts_t ports = DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
    add({"builtin.shmem"}, {DDS_ENCAPSULATION_ID_SHMEM_REF_PLAIN});
    add({}, {DDS_ENCAPSULATION_ID_CDR2_LE});
    DAVELocatorQosPolicy unicast {};
    DAVELocatorQosPolicy multicast {};
    // A hand-made UDPv4 multicast locator. The IPv4 address occupies the last four of the 16
    // octets, so index 12 is its first one.
    multicast.count = 1;
    multicast.locators[0].kind = VOX_NETIO_CLASSID_UDPv4;
    multicast.locators[0].port = 7401;
    multicast.locators[0].address[12] = 239;
    // Both lists are updated in place. The unicast list is empty and has to be filled from the
    // configurator's transports before ids can be added.
    ASSERT_EQ(DDS_TransportEncapsulationQosPolicy_to_presentation_locators(&policy_, &unicast, DAVE_LOCATOR_LIST_MAX,
                                                                          &multicast, 0, 0, &ports, "",
                                                                          configurator_, worker_),
              DDS_RETCODE_OK);
    // The empty unicast list was filled: two UDPv4 locators and one shared-memory locator.
    ASSERT_EQ(unicast.count, 3);
    for (int32_t i = 0; i < unicast.count; ++i) {
        // Domain 0 and participant index 0 give the RTPS user unicast port 7400 + 11 = 7411, not
        // the metatraffic port 7410.
        EXPECT_EQ(unicast.locators[i].port, 7411u);
        // The shared-memory locator matches both entries and collects their ids in entry order; a
        // UDPv4 locator matches only the entry without transports.
        const std::vector<uint16_t> expected =
                unicast.locators[i].kind == VOX_NETIO_CLASSID_SHMEM
                        ? std::vector<uint16_t> {DDS_ENCAPSULATION_ID_SHMEM_REF_PLAIN, DDS_ENCAPSULATION_ID_CDR2_LE}
                        : std::vector<uint16_t> {DDS_ENCAPSULATION_ID_CDR2_LE};
        EXPECT_EQ(idsOf(unicast.locators[i]), expected) << i;
    }
    // A multicast list that already has locators gets ids by the same rule, so the shared-memory
    // id does not reach it.
    EXPECT_EQ(idsOf(multicast.locators[0]), std::vector<uint16_t> {DDS_ENCAPSULATION_ID_CDR2_LE});

    // A transport the reader has no locator on only warns.
    DDS_TransportEncapsulationQosPolicy_finalize(&policy_);
    DDS_TransportEncapsulationQosPolicy_initialize(&policy_);
    add({"builtin.shmem"}, {1});
    DAVELocatorQosPolicy udpOnly {};
    udpOnly.count = 1;
    udpOnly.locators[0].kind = VOX_NETIO_CLASSID_UDPv4;
    // Both lists are passed even when there is no multicast; an empty one is valid.
    DAVELocatorQosPolicy none {};
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_TransportEncapsulationQosPolicy_to_presentation_locators(&policy_, &udpOnly, 16, &none, 0, 0, &ports,
                                                                          "", configurator_, worker_),
              DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("did not find locators for specified transport-encapsulation pair"));
    // The entry names only shared memory, so its id must not end up on the UDPv4 locator in place
    // of the missing one.
    EXPECT_EQ(udpOnly.locators[0].encapsulationCount, 0);
}

}  // namespace
