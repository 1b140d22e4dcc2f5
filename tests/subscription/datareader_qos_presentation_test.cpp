// A data reader's QoS through the core reader QoS and back: every policy the core record holds
// comes back as it went; a NULL argument is refused. The whole conversion of a reader of a topic
// adds its receive locators (its multicast resolved through the participant's multicast mapping)
// and its required groups, which the free releases.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dave/transport/dave_netio_configurator.h"
#include "redevadi.h"
#include "subscription/dds_c_datareader_qos_from_presentation.h"
#include "subscription/dds_c_subscription_impl.h"
#include "test_support.h"
#include "test_type_plugin.h"

namespace {

// Converts a filled reader QoS to the core record and then into a second, freshly initialised QoS,
// and compares the two. The values set differ from the DDS defaults (depth 7 against 1, reliable
// against best effort), so a policy lost in either direction would come back as its default and
// fail the check.
TEST(DataReaderQosPresentation, PoliciesComeBackAsTheyWent)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos.history.depth = 7;
    qos.resource_limits.max_samples = 70;
    // The nanosecond parts matter: the deadline must come back as 3 s and 500 ns exactly, so a
    // conversion that kept only whole seconds would fail the comparison below.
    qos.deadline.period = DDS_Duration_t{3, 500};
    qos.latency_budget.duration = DDS_Duration_t{0, 2000};
    qos.time_based_filter.minimum_separation = DDS_Duration_t{1, 0};
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    qos.reader_data_lifecycle.autopurge_nowriter_samples_delay = DDS_Duration_t{9, 0};
    const DDS_Octet octets[] = {1, 2, 3};
    // The sequence takes its own copy of the array, which the finalize of qos at the end releases.
    ASSERT_TRUE(DDS_OctetSeq_from_array(&qos.user_data.value, octets, 3));

    // The record is handed over without being initialised here; the conversion has to give it its
    // initial values itself before it fills in the policies.
    DAVEPsReaderQos core;
    ASSERT_EQ(DDS_DataReaderQos_to_presentation_qosI(&qos, &core, 5), DDS_RETCODE_OK);
    // A separate QoS receives the way back, so nothing checked below can be left over from the one
    // that was sent.
    DDS_DataReaderQos back;
    DDS_DataReaderQos_initialize(&back);
    ASSERT_EQ(DDS_DataReaderQos_from_presentation_qos(&back, &core), DDS_RETCODE_OK);

    EXPECT_EQ(back.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(back.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(back.history.depth, 7);
    EXPECT_EQ(back.resource_limits.max_samples, 70);
    // Durations are compared through the API, where 0 means equal, and against the values still
    // held in qos, so qos has to stay alive until the checks are done.
    EXPECT_EQ(DDS_Duration_compare(&back.deadline.period, &qos.deadline.period), 0);
    EXPECT_EQ(DDS_Duration_compare(&back.time_based_filter.minimum_separation, &qos.time_based_filter.minimum_separation),
              0);
    EXPECT_EQ(back.ownership.kind, DDS_EXCLUSIVE_OWNERSHIP_QOS);
    EXPECT_EQ(back.destination_order.kind, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS);
    EXPECT_EQ(DDS_Duration_compare(&back.reader_data_lifecycle.autopurge_nowriter_samples_delay,
                                   &qos.reader_data_lifecycle.autopurge_nowriter_samples_delay),
              0);
    // The length is asserted first because the next line reads index 2, which exists only when all
    // three octets came back.
    ASSERT_EQ(DDS_OctetSeq_get_length(&back.user_data.value), 3);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&back.user_data.value, 2), 3);

    // One argument is NULL at a time while the other is valid, so each refusal can only be due to
    // that argument. The refused calls leave back fit to be finalised.
    EXPECT_EQ(DDS_DataReaderQos_from_presentation_qos(nullptr, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReaderQos_from_presentation_qos(&back, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_DataReaderQos_finalize(&back);
    DDS_DataReaderQos_finalize(&qos);
}

/* The type-consistency policy reaches the core reader as the application set it (AUTO as allow
 * coercion), flags included, and comes back from it. */
TEST(DataReaderQosPresentation, TypeConsistencyReachesTheCore)
{
    // One row: the kind the application sets, the number expected in the core record, the kind
    // expected on return, and whether the five flags are set away from their initial values.
    struct Case {
        DDS_TypeConsistencyKind kind;
        int32_t coreKind;
        DDS_TypeConsistencyKind back;
        bool flags;
    };
    // AUTO and ALLOW both become 1 in the core, so the way back cannot tell them apart: a reader
    // set to AUTO returns as ALLOW. DISALLOW becomes 0 and returns unchanged.
    const Case cases[] = {
        {DDS_AUTO_TYPE_COERCION, 1, DDS_ALLOW_TYPE_COERCION, false},
        {DDS_ALLOW_TYPE_COERCION, 1, DDS_ALLOW_TYPE_COERCION, true},
        {DDS_DISALLOW_TYPE_COERCION, 0, DDS_DISALLOW_TYPE_COERCION, true},
    };
    for (const Case &c : cases) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.type_consistency.kind = c.kind;
        // Each flag is set to the opposite of its initial value. An untouched QoS gives 1, 1, 0,
        // 0, 0 in the core, in the order checked below; with the flags set it has to give 0, 0, 1,
        // 1, 1, so a flag that is not carried over shows in the rows that set them.
        if (c.flags) {
            qos.type_consistency.ignore_sequence_bounds = DDS_BOOLEAN_FALSE;
            qos.type_consistency.ignore_string_bounds = DDS_BOOLEAN_FALSE;
            qos.type_consistency.ignore_member_names = DDS_BOOLEAN_TRUE;
            qos.type_consistency.prevent_type_widening = DDS_BOOLEAN_TRUE;
            qos.type_consistency.force_type_validation = DDS_BOOLEAN_TRUE;
        }
        DAVEPsReaderQos core;
        ASSERT_EQ(DDS_DataReaderQos_to_presentation_qosI(&qos, &core, 5), DDS_RETCODE_OK) << c.kind;
        EXPECT_EQ(core.typeConsistency.kind, c.coreKind) << c.kind;
        EXPECT_EQ(core.typeConsistency.ignoreSequenceBounds, c.flags ? 0 : 1) << c.kind;
        EXPECT_EQ(core.typeConsistency.ignoreStringBounds, c.flags ? 0 : 1) << c.kind;
        EXPECT_EQ(core.typeConsistency.ignoreMemberNames, c.flags ? 1 : 0) << c.kind;
        EXPECT_EQ(core.typeConsistency.preventTypeWidening, c.flags ? 1 : 0) << c.kind;
        EXPECT_EQ(core.typeConsistency.forceTypeValidation, c.flags ? 1 : 0) << c.kind;

        DDS_DataReaderQos back;
        DDS_DataReaderQos_initialize(&back);
        ASSERT_EQ(DDS_DataReaderQos_from_presentation_qos(&back, &core), DDS_RETCODE_OK);
        // Compared with c.back and not c.kind, because AUTO does not survive the round trip.
        EXPECT_EQ(back.type_consistency.kind, c.back);
        EXPECT_EQ(back.type_consistency.prevent_type_widening, c.flags ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        DDS_DataReaderQos_finalize(&back);
        DDS_DataReaderQos_finalize(&qos);
    }
    /* A kind out of range is refused. */
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.type_consistency.kind = static_cast<DDS_TypeConsistencyKind>(7);
    DAVEPsReaderQos core;
    // Only the refusal is checked here, not which error code it gives.
    EXPECT_NE(DDS_DataReaderQos_to_presentation_qosI(&qos, &core, 5), DDS_RETCODE_OK);
    DDS_DataReaderQos_finalize(&qos);
}

/* The conversion stops at the first policy that does not convert, after one message naming it:
 * the policies after it keep the core's initial values. */
TEST(DataReaderQosPresentation, FirstFailingPolicyEndsTheConversion)
{
    // One row: a function that puts one policy out of range, the message the conversion must log
    // for it, and whether ownership was already converted by then. The lambdas capture nothing, so
    // they convert to the plain function pointer.
    struct Case {
        const char *name;
        void (*breakIt)(DDS_DataReaderQos &);
        const char *message;
        // Ownership marks how far the conversion got. It comes after durability, reliability and
        // history but before type_consistency, so only a failure in the last leaves it converted.
        // Changing the order of the policies in the conversion can change this column.
        bool ownershipConverted;
    };
    const Case cases[] = {
            {"durability", [](DDS_DataReaderQos &q) { q.durability.kind = static_cast<DDS_DurabilityQosPolicyKind>(9); },
             "Failed to set durability", false},
            {"reliability",
             [](DDS_DataReaderQos &q) { q.reliability.kind = static_cast<DDS_ReliabilityQosPolicyKind>(9); },
             "Failed to set reliability", false},
            {"history", [](DDS_DataReaderQos &q) { q.history.kind = static_cast<DDS_HistoryQosPolicyKind>(9); },
             "Failed to set history", false},
            {"type_consistency",
             [](DDS_DataReaderQos &q) { q.type_consistency.kind = static_cast<DDS_TypeConsistencyKind>(7); },
             "Failed to get type_consistency", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        // Exclusive ownership is set in every row as the probe: the check below reads a core kind
        // other than 0 as converted and 0 as still at its initial value.
        qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        c.breakIt(qos);
        DAVEPsReaderQos core;
        // The capture has to exist before the conversion runs, or the message would be logged
        // before anything records it.
        testsupport::LogCapture log;
        EXPECT_NE(DDS_DataReaderQos_to_presentation_qosI(&qos, &core, 5), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
        // With a broken durability the conversion ends before ownership, and the kind must still
        // be 0. With a broken type_consistency ownership has already gone through, and the kind
        // must not be 0.
        EXPECT_EQ(core.ownership.kind != 0, c.ownershipConverted);
        DDS_DataReaderQos_finalize(&qos);
    }
}

/* An enabled participant that maps the multicast of readers of "Sq*" topics to one group. */
class ReaderTransportConversion : public ::testing::Test {
protected:
    // Starts from the factory's default participant QoS and replaces only the initial peers and
    // the multicast mapping. A failed assertion here makes GoogleTest skip the test body but still
    // call TearDown.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // Cuts or grows the peer list to exactly one entry, so the loopback address set below is
        // the only initial peer.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        // The sequence owns its strings: the old one is freed before its slot is overwritten, and
        // the duplicate put there is released when the QoS is finalised.
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&qos.multicast_mapping.value, 1, 1));
        DDS_TransportMulticastMapping_t *mapping =
                DDS_TransportMulticastMappingSeq_get_reference(&qos.multicast_mapping.value, 0);
        mapping->addresses = DDS_String_dup("239.255.42.7");
        // "Square" matches this expression and "Circle" does not; the tests use the two names to
        // get a mapped and an unmapped topic.
        mapping->topic_expression = DDS_String_dup("Sq*");
        participant_ = DDS_DomainParticipantFactory_create_participant(
                factory_, testsupport::processDomain(), &qos, nullptr, DDS_STATUS_MASK_NONE);
        // Finalised before the assertion, so the QoS is released even when the participant could
        // not be created.
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant_, nullptr);
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp stopped early, and then there is nothing to delete.
        // Otherwise the delete succeeds only if the test has removed the entities it created in
        // the participant.
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
    }

    // The factory is the process-wide singleton, so the fixture keeps the pointer but never
    // deletes it.
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

// Copies the strings into the sequence; an empty list leaves the sequence as it was, which the
// table rows use for "not set". A failed assertion returns from this helper only, and the caller
// carries on.
void setStrings(DDS_StringSeq *seq, const std::vector<const char *> &values)
{
    if (!values.empty()) {
        ASSERT_TRUE(DDS_StringSeq_from_string_array(seq, values.data(), static_cast<DDS_Long>(values.size())));
    }
}

/* What a reader QoS conversion fills (the resolved multicast and the core record), released
 * when it goes. */
struct ReaderConversion {
    DDS_TransportMulticastQosPolicy resolved;
    DAVEPsReaderQos core;
    // Both records are initialised up front because the destructor releases them whatever happened
    // in between, including a conversion that was refused or stopped halfway.
    ReaderConversion()
    {
        DDS_TransportMulticastQosPolicy_initialize(&resolved);
        DAVEPsReaderQos_initialize(&core);
    }
    ~ReaderConversion()
    {
        DDS_DataReaderQos_free_presentation_qosI(&core);
        DDS_TransportMulticastQosPolicy_finalize(&resolved);
    }
    // Not copyable: two copies would hold the same lists, and each destructor would release them.
    ReaderConversion(const ReaderConversion &) = delete;
    ReaderConversion &operator=(const ReaderConversion &) = delete;
};

/* Gives the reader's QoS one encapsulation setting: encapsulation 1 on builtin UDPv4. */
bool encapsulateOnUdp(DDS_DataReaderQos &qos)
{
    // Failures are reported through the return value, since GoogleTest's fatal assertions can only
    // be used in functions that return void; the callers wrap the call in ASSERT_TRUE.
    if (!DDS_TransportEncapsulationSettingsSeq_ensure_length(&qos.encapsulation.value, 1, 1)) {
        return false;
    }
    DDS_TransportEncapsulationSettings_t *entry = DDS_TransportEncapsulationSettingsSeq_get_reference(&qos.encapsulation.value, 0);
    const char *udp = "builtin.udpv4";
    if (!DDS_StringSeq_from_string_array(&entry->transports, &udp, 1) ||
        !DDS_EncapsulationIdSeq_ensure_length(&entry->encapsulations, 1, 1)) {
        return false;
    }
    *DDS_EncapsulationIdSeq_get_reference(&entry->encapsulations, 0) = 1;
    return true;
}

/* Receive locators and resolved multicast of a reader, case by case: its own unicast ones only
 * when it names settings or transports; a multicast address copied as given, an automatic one
 * ("AUTOMATIC", or empty with the automatic kind) chosen by the mapping at the given port; the
 * encapsulations on its locators; failures with their message and code. */
TEST_F(ReaderTransportConversion, LocatorsOfTheReader)
{
    // One row describes the reader's transport settings, then what the conversion must return and
    // leave behind. ownUnicast tells whether the core record must hold unicast locators, and
    // message, when given, is text the log must contain.
    struct Case {
        const char *name;
        const char *topic;
        std::vector<const char *> transports;
        DDS_Long unicastPort;           /* 0: no unicast setting */
        const char *multicastAddress;   /* nullptr: no multicast setting */
        DDS_TransportMulticastQosPolicyKind kind;
        bool encapsulation;
        DDS_ReturnCode_t result;
        bool ownUnicast;
        const char *resolvedAddress;    /* nullptr: no setting resolved */
        const char *message;
    };
    const DDS_TransportMulticastQosPolicyKind automatic = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
    const Case cases[] = {
            {"defaults", "Square", {}, 0, nullptr, automatic, false, DDS_RETCODE_OK, false, nullptr, nullptr},
            {"enabled transports", "Square", {"builtin.udpv4"}, 0, nullptr, automatic, false, DDS_RETCODE_OK, true,
             nullptr, nullptr},
            {"unicast port", "Square", {}, 7788, nullptr, automatic, false, DDS_RETCODE_OK, true, nullptr, nullptr},
            {"multicast address", "Square", {}, 0, "239.255.0.9", automatic, false, DDS_RETCODE_OK, false,
             "239.255.0.9", nullptr},
            {"AUTOMATIC address", "Square", {}, 0, "AUTOMATIC", automatic, false, DDS_RETCODE_OK, false,
             "239.255.42.7", nullptr},
            {"empty address", "Square", {}, 0, "", automatic, false, DDS_RETCODE_OK, false, "239.255.42.7", nullptr},
            {"empty address, unicast only", "Square", {}, 0, "", DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS, false,
             DDS_RETCODE_OK, false, "", nullptr},
            {"encapsulations", "Square", {}, 0, nullptr, automatic, true, DDS_RETCODE_OK, true, nullptr, nullptr},
            {"unmapped topic", "Circle", {}, 0, "AUTOMATIC", automatic, false, DDS_RETCODE_ERROR, false, nullptr,
             "!determine multicast transport locators"},
            {"unknown transport", "Square", {"nonesuch"}, 0, nullptr, automatic, false, DDS_RETCODE_ERROR, false,
             nullptr, "!determine unicast transport locators"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        setStrings(&qos.transport_selection.enabled_transports, c.transports);
        if (c.unicastPort != 0) {
            ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&qos.unicast.value, 1, 1));
            DDS_TransportUnicastSettings_t *entry = DDS_TransportUnicastSettingsSeq_get_reference(&qos.unicast.value, 0);
            // The setting is limited to UDPv4, which is why the check further down may demand that
            // kind of every locator in this row.
            setStrings(&entry->transports, {"builtin.udpv4"});
            entry->receive_port = c.unicastPort;
        }
        // Set even in rows without a multicast setting; where a setting is resolved, the resolved
        // policy must carry the same kind.
        qos.multicast.kind = c.kind;
        if (c.multicastAddress != nullptr) {
            ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 1, 1));
            DDS_TransportMulticastSettings_t *entry =
                    DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0);
            // Duplicated because the QoS owns the string and frees it when it is finalised; the
            // table's literal must not be handed over.
            entry->receive_address = DDS_String_dup(c.multicastAddress);
            entry->receive_port = 7401;
        }
        if (c.encapsulation) {
            ASSERT_TRUE(encapsulateOnUdp(qos));
        }
        // Made anew for each row, so no locators carry over. It is destroyed at the end of the
        // iteration, after qos has been finalised, so the free runs when the QoS it was converted
        // from has already been released.
        ReaderConversion conversion;
        DDS_TransportMulticastQosPolicy &resolved = conversion.resolved;
        DAVEPsReaderQos &core = conversion.core;
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataReaderQos_to_presentation_qos(&qos, &resolved, &core, c.topic, participant_, 0, nullptr),
                  c.result);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
        }
        // Checks whether there are any unicast locators, not how many. The comparison also holds
        // in the failing rows, where the list must be empty.
        EXPECT_EQ(core.unicastLocators.count > 0, c.ownUnicast);
        for (int32_t i = 0; i < core.unicastLocators.count; ++i) {
            if (c.unicastPort != 0) {
                EXPECT_EQ(core.unicastLocators.locators[i].port, static_cast<uint32_t>(c.unicastPort));
            }
            // Only rows that name a transport can insist on UDPv4. The "encapsulations" row names
            // none in its selection, so its locators may be of other kinds too.
            if (!c.transports.empty() || c.unicastPort != 0) {
                EXPECT_EQ(core.unicastLocators.locators[i].kind, VOX_NETIO_CLASSID_UDPv4);
            }
            // The encapsulations are those of the UDPv4 transport: on its locators alone.
            const bool udpv4 = core.unicastLocators.locators[i].kind == VOX_NETIO_CLASSID_UDPv4;
            // Works in both directions: a UDPv4 locator must carry encapsulations when the row
            // sets them, and in all other combinations the count must not be above 0.
            EXPECT_EQ(core.unicastLocators.locators[i].encapsulationCount > 0, c.encapsulation && udpv4);
        }
        if (c.resolvedAddress == nullptr) {
            EXPECT_EQ(DDS_TransportMulticastSettingsSeq_get_length(&resolved.value), 0);
            // A count of zero or below is accepted as "no multicast locators"; the loop over the
            // unicast ones likewise does nothing for such a count.
            EXPECT_LE(core.multicastLocators.count, 0);
        } else {
            // Fatal on purpose, since the entry at index 0 is read right after it.
            ASSERT_EQ(DDS_TransportMulticastSettingsSeq_get_length(&resolved.value), 1);
            const DDS_TransportMulticastSettings_t *entry =
                    DDS_TransportMulticastSettingsSeq_get_reference(&resolved.value, 0);
            EXPECT_STREQ(entry->receive_address, c.resolvedAddress);
            EXPECT_EQ(entry->receive_port, 7401);
            EXPECT_EQ(resolved.kind, c.kind);
            if (c.kind == automatic) {
                ASSERT_EQ(core.multicastLocators.count, 1);
                in_addr group{};
                std::memcpy(&group, &core.multicastLocators.locators[0].address[12], sizeof(group));
                EXPECT_EQ(group.s_addr, inet_addr(c.resolvedAddress));
                EXPECT_EQ(core.multicastLocators.locators[0].port, 7401u);
            } else {
                // With the unicast-only kind the setting is still copied to the resolved policy,
                // but it must not produce a multicast locator.
                EXPECT_LE(core.multicastLocators.count, 0);
            }
        }
        DDS_DataReaderQos_finalize(&qos);
    }
}

/* The required groups go to the core as a list of the conversion's own, which the free releases
 * (also after a conversion that stopped early, and twice); NULL arguments are refused. */
TEST_F(ReaderTransportConversion, FreeReleasesWhatTheConversionMade)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&qos.availability.required_matched_endpoint_groups, 2, 2));
    // Gives the two groups different names and quorums, "archive" with 1 and "monitor" with 2, so
    // a swapped or repeated entry would be noticed.
    for (DDS_Long i = 0; i < 2; ++i) {
        DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(&qos.availability.required_matched_endpoint_groups, i);
        group->role_name = DDS_String_dup(i == 0 ? "archive" : "monitor");
        group->quorum_count = i + 1;
    }
    // Held directly and not in a ReaderConversion, because this test calls the free itself, at
    // chosen points and more than once.
    DDS_TransportMulticastQosPolicy resolved;
    DDS_TransportMulticastQosPolicy_initialize(&resolved);
    DAVEPsReaderQos core;
    DAVEPsReaderQos_initialize(&core);
    ASSERT_EQ(DDS_DataReaderQos_to_presentation_qos(&qos, &resolved, &core, "Square", participant_, 0, nullptr),
              DDS_RETCODE_OK);
    ASSERT_EQ(core.availability.groupLength, 2);
    ASSERT_NE(core.availability.groups, nullptr);
    // Looking at the second entry shows that the whole list was converted and that its order was
    // kept.
    EXPECT_STREQ(core.availability.groups[1].roleName, "monitor");
    EXPECT_EQ(core.availability.groups[1].quorumCount, 2);
    DDS_DataReaderQos_free_presentation_qosI(&core);
    // The free also clears the pointer and the length, so the second call below finds an empty
    // list and has nothing to release twice.
    EXPECT_EQ(core.availability.groups, nullptr);
    EXPECT_EQ(core.availability.groupLength, 0);
    DDS_DataReaderQos_free_presentation_qosI(&core);

    // A conversion that stops at the multicast mapping: the free is safe on what it left.
    ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 1, 1));
    DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0)->receive_address =
            DDS_String_dup("AUTOMATIC");
    // The record is put back to its initial values before it is used for another conversion.
    DAVEPsReaderQos_initialize(&core);
    EXPECT_EQ(DDS_DataReaderQos_to_presentation_qos(&qos, &resolved, &core, "Circle", participant_, 0, nullptr),
              DDS_RETCODE_ERROR);
    DDS_DataReaderQos_free_presentation_qosI(&core);
    EXPECT_EQ(core.availability.groups, nullptr);
    // The free accepts NULL and does nothing, which the test shows by simply getting past this
    // call.
    DDS_DataReaderQos_free_presentation_qosI(nullptr);

    // A false field means that argument is passed as NULL. Each row has exactly one, so the error
    // can only come from that argument.
    struct NullCase {
        const char *name;
        bool qos, resolved, core, participant;
    };
    const NullCase nulls[] = {
            {"qos", false, true, true, true},
            {"resolved", true, false, true, true},
            {"core", true, true, false, true},
            {"participant", true, true, true, false},
    };
    for (const NullCase &n : nulls) {
        SCOPED_TRACE(n.name);
        // qos still holds the "AUTOMATIC" setting added above, so the mapped topic "Square" is
        // used: the mapping has an address for it, and the call expects BAD_PARAMETER, not the
        // plain ERROR of a failed mapping.
        EXPECT_EQ(DDS_DataReaderQos_to_presentation_qos(n.qos ? &qos : nullptr, n.resolved ? &resolved : nullptr,
                                                        n.core ? &core : nullptr, "Square",
                                                        n.participant ? participant_ : nullptr, 0, nullptr),
                  DDS_RETCODE_BAD_PARAMETER);
    }
    // The transport helper is also called directly, once without a participant and once without a
    // core record, to show that it checks these arguments itself and does not depend on its caller
    // having done so.
    EXPECT_EQ(DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
                      &core, &qos.transport_selection, &qos.unicast, &resolved, &qos.encapsulation, nullptr,
                      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReaderQosHelper_transport_qos_policies_to_presentation_qos(
                      nullptr, &qos.transport_selection, &qos.unicast, &resolved, &qos.encapsulation, participant_,
                      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_TransportMulticastQosPolicy_finalize(&resolved);
    DDS_DataReaderQos_finalize(&qos);
}

/* AUTO type consistency allows coercion, except for a reader of a topic whose type is not flat
 * data when the reader names encapsulations of its own. */
TEST_F(ReaderTransportConversion, AutoTypeConsistencyWithEncapsulations)
{
    // The built-in string type stands in as a type that is not flat data, registered under the
    // name the topic below refers to.
    ASSERT_EQ(DDS_StringTypeSupport_register_type(participant_, "Text"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "Square", "Text", &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    // topic tells whether the topic's description is passed to the conversion. In coreKind 1
    // allows coercion and 0 disallows it.
    struct Case {
        const char *name;
        bool encapsulation;
        bool topic;
        int32_t coreKind;
    };
    // Each of the first two rows lacks one of the two conditions and stays at 1. Only with both
    // encapsulations and a topic description, through which the type can be examined, does AUTO
    // become 0.
    const Case cases[] = {
            {"no encapsulations", false, true, 1},
            {"encapsulations, no topic", true, false, 1},
            {"encapsulations and topic", true, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        // Set explicitly, so the test does not depend on which kind an initialised QoS starts
        // with.
        qos.type_consistency.kind = DDS_AUTO_TYPE_COERCION;
        if (c.encapsulation) {
            ASSERT_TRUE(encapsulateOnUdp(qos));
        }
        ReaderConversion conversion;
        DDS_TransportMulticastQosPolicy &resolved = conversion.resolved;
        DAVEPsReaderQos &core = conversion.core;
        EXPECT_EQ(DDS_DataReaderQos_to_presentation_qos(&qos, &resolved, &core, "Square", participant_, 0,
                                                        c.topic ? DDS_Topic_as_topicdescription(topic) : nullptr),
                  DDS_RETCODE_OK);
        EXPECT_EQ(core.typeConsistency.kind, c.coreKind);
        DDS_DataReaderQos_finalize(&qos);
    }
    // The topic has to go before TearDown, because a participant that still contains entities
    // refuses to be deleted.
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic), DDS_RETCODE_OK);
}

/* The representations a reader accepts resolve against its type's allowed ones, as a writer's
 * offer does: an id the type refuses or an unknown one becomes the type's choice, an allowed one
 * stays, AUTO accepts XCDR and XCDR2, and more than four ids are refused. Each reader is seen
 * through the default writer of its own topic: matched, with the list the reader announces, or
 * incompatible. */
TEST_F(ReaderTransportConversion, AcceptedRepresentationsFollowTheTypesAllowedRepresentations)
{
    const DDS_DataRepresentationId_t kXcdr = DDS_XCDR_DATA_REPRESENTATION;
    const DDS_DataRepresentationId_t kXcdr2 = DDS_XCDR2_DATA_REPRESENTATION;
    const DDS_DataRepresentationId_t kAuto = DDS_AUTO_DATA_REPRESENTATION;
    // One row: the representations the type allows, as a mask, the ids the reader asks for, and
    // the list its matched writer must see announced.
    struct Case {
        const char *name;
        DDS_UnsignedLong typeMask;
        std::vector<DDS_DataRepresentationId_t> requested;
        std::vector<DDS_DataRepresentationId_t> announced; /* empty: the writer finds it incompatible */
    };
    // In "unknown after an allowed one" XCDR2 stays, 9 becomes the type's choice XCDR, and the
    // order is kept. In "allowed id kept" XCDR2 also stays, but alone, so the default writer finds
    // no common representation; had it been replaced by XCDR, the reader would have matched as in
    // "unknown id". AUTO announces both ids even under mask 4, which refuses XCDR when it is asked
    // for by name.
    const Case cases[] = {
            {"refused id", 4, {kXcdr}, {kXcdr2}},
            {"unknown id", 5, {9}, {kXcdr}},
            {"unknown after an allowed one", 5, {kXcdr2, 9}, {kXcdr2, kXcdr}},
            {"allowed id kept", 5, {kXcdr2}, {}},
            {"AUTO", 4, {kAuto}, {kXcdr, kXcdr2}},
    };
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
    /* One type (allowing the case's representations) and topic per case. */
    struct Typed {
        // The type is built from the type code, so the type code has to outlive it; the cleanup at
        // the end releases them in that order.
        DDS_TypeCode *tc = nullptr;
        std::unique_ptr<testsupport::TestType> type;
    };
    // Keeps each type alive as long as the participant's entities use it. Growing the vector moves
    // the elements, but the TestType objects stay at their addresses on the heap, so the plugins
    // already registered remain valid.
    std::vector<Typed> types;
    // Builds a struct with one long member, registers it and creates a topic, using the same name
    // for both type and topic. Failure to register or create gives nullptr, which the callers
    // assert on, since a lambda that returns a value cannot use the fatal assertions.
    const auto topicFor = [&](const std::string &name, DDS_UnsignedLong mask) -> DDS_TopicDescription * {
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // This reference is good only until the next emplace_back, so it is not kept beyond this
        // call.
        Typed &typed = types.emplace_back();
        typed.tc = DDS_TypeCodeFactory_create_struct_tc(tcf, name.c_str(), &none, &ex);
        DDS_TypeCode_add_member(typed.tc, "v", 0, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG),
                                DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        // Written straight into the type code, before the plugin is made from it and registered,
        // so that readers and writers of the topic see the mask.
        typed.tc->_annotations.allowedDataRepresentationMask = mask;
        typed.type = std::make_unique<testsupport::TestType>(typed.tc, name.c_str());
        if (DDS_DomainParticipant_register_type(participant_, name.c_str(), typed.type->plugin(), nullptr) !=
            DDS_RETCODE_OK) {
            return nullptr;
        }
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, name.c_str(), name.c_str(),
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        return topic != nullptr ? DDS_Topic_as_topicdescription(topic) : nullptr;
    };
    // Starts from the subscriber's default reader QoS and replaces only the representation list,
    // so the requested ids are the one difference from a reader that matches by default.
    const auto readerQos = [&](const std::vector<DDS_DataRepresentationId_t> &ids, DDS_DataReaderQos *qos) {
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, qos), DDS_RETCODE_OK);
        const auto length = static_cast<DDS_Long>(ids.size());
        ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos->representation.value, length, length));
        for (DDS_Long i = 0; i < length; ++i) {
            *DDS_DataRepresentationIdSeq_get_reference(&qos->representation.value, i) =
                    ids[static_cast<std::size_t>(i)];
        }
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A name per case, "Rep0", "Rep1" and so on, keeps each writer with the reader of its own
        // case and lets the match below wait for exactly one.
        DDS_TopicDescription *topic = topicFor("Rep" + std::to_string(index++), c.typeMask);
        ASSERT_NE(topic, nullptr);
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
                publisher, DDS_Topic_narrow(topic), &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writer, nullptr);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        readerQos(c.requested, &qos);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, topic, &qos, nullptr, 0);
        // Released before the assertion, so a reader that could not be created does not leave the
        // QoS behind.
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(reader, nullptr);
        if (c.announced.empty()) {
            DDS_OfferedIncompatibleQosStatus incompatible;
            // Matching happens in the background, so the status is polled for up to 20 seconds.
            // total_count is cumulative and cannot be missed between polls, and it is read only
            // after the call returned OK, since the struct is not initialised here.
            EXPECT_TRUE(testsupport::waitUntil(
                    [&] {
                        return DDS_DataWriter_get_offered_incompatible_qos_status(writer, &incompatible) ==
                                       DDS_RETCODE_OK &&
                               incompatible.total_count > 0;
                    },
                    std::chrono::seconds(20)));
            continue;
        }
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    return DDS_DataWriter_get_matched_subscriptions(writer, &handles) == DDS_RETCODE_OK &&
                           DDS_InstanceHandleSeq_get_length(&handles) == 1;
                },
                std::chrono::seconds(20)));
        // The wait above is not fatal, so after a timeout there may be no handle to read; the data
        // is then skipped and the sequence is still finalised.
        if (DDS_InstanceHandleSeq_get_length(&handles) == 1) {
            DDS_SubscriptionBuiltinTopicData data;
            DDS_SubscriptionBuiltinTopicData_initialize(&data);
            ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(writer, &data,
                                                                   DDS_InstanceHandleSeq_get_reference(&handles, 0)),
                      DDS_RETCODE_OK);
            // Collected into a vector so that length, ids and order are compared at once and a
            // mismatch prints both lists.
            std::vector<DDS_DataRepresentationId_t> announced;
            for (DDS_Long i = 0; i < DDS_DataRepresentationIdSeq_get_length(&data.representation.value); ++i) {
                announced.push_back(*DDS_DataRepresentationIdSeq_get_reference(&data.representation.value, i));
            }
            EXPECT_EQ(announced, c.announced);
            DDS_SubscriptionBuiltinTopicData_finalize(&data);
        }
        DDS_InstanceHandleSeq_finalize(&handles);
    }

    /* More than four ids are refused when the reader is made. */
    DDS_TopicDescription *topic = topicFor("RepMany", 5);
    ASSERT_NE(topic, nullptr);
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    // Five ids, each allowed under mask 5, so only their number can be the reason for the refusal.
    readerQos({kXcdr, kXcdr2, kXcdr, kXcdr2, kXcdr}, &qos);
    {
        // The inner block ends the capture right after the refused creation, so the cleanup below
        // is no longer recorded.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_Subscriber_create_datareader(subscriber, topic, &qos, nullptr, 0), nullptr);
        EXPECT_TRUE(log.contains("Maximum number of data representations currently supported are 4"))
                << log.joined();
    }
    DDS_DataReaderQos_finalize(&qos);

    // Readers, writers and topics go first because they work through the plugins in types; the
    // loop may release those only afterwards. The participant itself is left for TearDown.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    for (Typed &typed : types) {
        typed.type.reset();
        DDS_TypeCodeFactory_delete_tc(tcf, typed.tc, nullptr);
    }
}

}  // namespace
