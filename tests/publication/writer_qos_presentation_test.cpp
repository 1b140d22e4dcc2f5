// A data writer's QoS toward the core writer record: its transport policies as its own receive
// locators and encapsulations (with the core's participant-locators mark), and the buffers a
// core record is given before the core fills it.
#include <cstring>
#include <vector>

#include "dave/transport/dave_netio_configurator.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "publication/dds_c_data_writer_impl.h"
#include "topic/dds_c_topic_impl.h"
#include "publication_fixture.h"

namespace {

using pubtest::PublicationTest;

/* The transport policies of one conversion, owned. */
struct TransportPolicies {
    // These are plain C structures that own memory. The constructor initializes them before
    // anything is set and the destructor finalizes them, also when an assertion leaves the test
    // early.
    DDS_StringSeq transports;
    DDS_TransportUnicastQosPolicy unicast;
    DDS_TransportEncapsulationQosPolicy encapsulation;

    TransportPolicies()
    {
        DDS_StringSeq_initialize(&transports);
        DDS_TransportUnicastQosPolicy_initialize(&unicast);
        DDS_TransportEncapsulationQosPolicy_initialize(&encapsulation);
    }
    ~TransportPolicies()
    {
        DDS_StringSeq_finalize(&transports);
        DDS_TransportUnicastQosPolicy_finalize(&unicast);
        DDS_TransportEncapsulationQosPolicy_finalize(&encapsulation);
    }
    // A copy would share the sequences' buffers, and both destructors would then finalize them.
    TransportPolicies(const TransportPolicies &) = delete;
    TransportPolicies &operator=(const TransportPolicies &) = delete;
};

// Fills a string sequence from a list; an empty list leaves the sequence as it was. A failed
// assertion returns from this helper alone, so the calling test continues with the failure
// recorded.
void setStrings(DDS_StringSeq *seq, const std::vector<const char *> &values)
{
    if (!values.empty()) {
        ASSERT_TRUE(DDS_StringSeq_from_string_array(seq, values.data(), static_cast<DDS_Long>(values.size())));
    }
}

// Makes the policy hold exactly one entry, so a second call on the same policy overwrites the
// first entry instead of adding another.
void addUnicast(DDS_TransportUnicastQosPolicy *policy, const std::vector<const char *> &transports, DDS_Long port)
{
    ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&policy->value, 1, 1));
    // The reference points into the sequence's own memory. It is taken after the length is set and
    // the entry is filled in place.
    DDS_TransportUnicastSettings_t *entry = DDS_TransportUnicastSettingsSeq_get_reference(&policy->value, 0);
    setStrings(&entry->transports, transports);
    entry->receive_port = port;
}

// Like addUnicast, this leaves one entry in the policy: a single transport with a single
// encapsulation id.
void addEncapsulation(DDS_TransportEncapsulationQosPolicy *policy, const char *transport, DDS_EncapsulationId_t id)
{
    ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&policy->value, 1, 1));
    DDS_TransportEncapsulationSettings_t *entry = DDS_TransportEncapsulationSettingsSeq_get_reference(&policy->value, 0);
    setStrings(&entry->transports, {transport});
    ASSERT_TRUE(DDS_EncapsulationIdSeq_ensure_length(&entry->encapsulations, 1, 1));
    *DDS_EncapsulationIdSeq_get_reference(&entry->encapsulations, 0) = id;
}

using WriterQosPresentationTest = PublicationTest;

/* Locators of the writer's own when it names transports or unicast settings (the mark that the
 * participant's stand in cleared only then); its encapsulations only when asked to convert them;
 * a failing step returns its code after its message and leaves the mark set. */
TEST_F(WriterQosPresentationTest, TransportPoliciesBecomeTheWritersLocators)
{
    // The fields up to convert are the input of one conversion and the rest is what it should
    // leave behind. unicastEntry is kept apart from entryTransports so that a row can say whether
    // there is an entry at all.
    struct Case {
        const char *name;
        std::vector<const char *> transports;
        bool unicastEntry;
        std::vector<const char *> entryTransports;
        DDS_Long port;
        bool encapsulation;
        DDS_Boolean convert;
        DDS_ReturnCode_t result;
        bool ownLocators;
        const char *message;
    };
    // The last two rows differ only in convert. Encapsulations belong to locators, so converting
    // them gives the writer locators of its own even though it names neither transports nor
    // unicast settings; without the conversion the participant's stand in and the count stays
    // zero.
    const Case cases[] = {
            {"nothing of its own", {}, false, {}, 0, false, DDS_BOOLEAN_TRUE, DDS_RETCODE_OK, false, nullptr},
            {"enabled transports", {"builtin.udpv4"}, false, {}, 0, false, DDS_BOOLEAN_TRUE, DDS_RETCODE_OK, true,
             nullptr},
            {"unicast port", {}, true, {"builtin.udpv4"}, 7788, false, DDS_BOOLEAN_TRUE, DDS_RETCODE_OK, true,
             nullptr},
            {"unknown transport", {"nonesuch"}, false, {}, 0, false, DDS_BOOLEAN_TRUE, DDS_RETCODE_ERROR, false,
             "!determine unicast transport locators"},
            {"encapsulations converted", {}, false, {}, 0, true, DDS_BOOLEAN_TRUE, DDS_RETCODE_OK, true, nullptr},
            {"encapsulations not converted", {}, false, {}, 0, true, DDS_BOOLEAN_FALSE, DDS_RETCODE_OK, false,
             nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TransportPolicies policies;
        setStrings(&policies.transports, c.transports);
        if (c.unicastEntry) {
            addUnicast(&policies.unicast, c.entryTransports, c.port);
        }
        if (c.encapsulation) {
            addEncapsulation(&policies.encapsulation, "builtin.udpv4", 1);
        }
        DAVEPsWriterQos core;
        DAVEPsWriterQos_initialize(&core);
        // The mark is set from the start, so a zero after the conversion is the conversion's
        // doing, and a one after a failure means that it was left untouched.
        ASSERT_EQ(core.unicastLocatorsUnset, 1);
        // Made anew for each case, so a message from an earlier row cannot satisfy a later one.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                          &core, &policies.transports, &policies.unicast, &policies.encapsulation, participant_,
                          DDS_BOOLEAN_FALSE, c.convert),
                  c.result);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
        }
        // The count and the mark have to agree: locators with the mark still set, or a cleared
        // mark without locators, would both be wrong.
        EXPECT_EQ(core.unicastLocators.count > 0, c.ownLocators);
        EXPECT_EQ(core.unicastLocatorsUnset, c.ownLocators ? 0 : 1);
        for (int32_t i = 0; i < core.unicastLocators.count; ++i) {
            const DAVELocator &locator = core.unicastLocators.locators[i];
            // The port is checked only where the row gives one. In the row with 7788, every
            // locator must carry it.
            if (c.unicastEntry) {
                EXPECT_EQ(locator.port, static_cast<uint32_t>(c.port));
            }
            // The encapsulation row names no transport for its locators, so they may be of other
            // kinds and only the rows that ask for UDPv4 are held to it.
            if (!c.transports.empty() || c.unicastEntry) {
                EXPECT_EQ(locator.kind, VOX_NETIO_CLASSID_UDPv4);
            }
        }
        // Both are needed: the policy must have an entry and the caller must ask for its
        // conversion.
        const bool converted = c.encapsulation && c.convert;
        EXPECT_EQ(core.encapsulation.length > 0, converted);
        // Converted, the UDPv4 encapsulations are on the UDPv4 locators alone.
        for (int32_t i = 0; i < core.unicastLocators.count; ++i) {
            const DAVELocator &locator = core.unicastLocators.locators[i];
            EXPECT_EQ(locator.encapsulationCount > 0, converted && locator.kind == VOX_NETIO_CLASSID_UDPv4);
        }
        // The encapsulations in the core record are released by this call, apart from the
        // policies, which their own destructor finalizes. It runs for the rows without any as
        // well.
        DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(&core.encapsulation);
    }

    // A NULL argument is refused (the participant included).
    TransportPolicies policies;
    DAVEPsWriterQos core;
    DAVEPsWriterQos_initialize(&core);
    // Each of these calls leaves out one argument and passes the others in order, so the refusal
    // can only be due to the missing one.
    EXPECT_EQ(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                      nullptr, &policies.transports, &policies.unicast, &policies.encapsulation, participant_,
                      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                      &core, nullptr, &policies.unicast, &policies.encapsulation, participant_, DDS_BOOLEAN_FALSE,
                      DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                      &core, &policies.transports, nullptr, &policies.encapsulation, participant_, DDS_BOOLEAN_FALSE,
                      DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                      &core, &policies.transports, &policies.unicast, nullptr, participant_, DDS_BOOLEAN_FALSE,
                      DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                      &core, &policies.transports, &policies.unicast, &policies.encapsulation, nullptr,
                      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
}

/* A writer made with a unicast port of its own hands the core that port, mark cleared; a default
 * writer leaves the participant's locators to stand in. */
TEST_F(WriterQosPresentationTest, CreatedWriterCarriesItsOwnLocators)
{
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    pubtest::WriterQos own;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &own.value), DDS_RETCODE_OK);
    // Only the unicast policy departs from the publisher's defaults, which leaves it as the one
    // source of the port found in the core writer.
    addUnicast(&own.value.unicast, {"builtin.udpv4"}, 7789);
    DDS_DataWriter *ported = createWriter(publisher, shapeTopic_, &own.value);
    ASSERT_NE(ported, nullptr);
    DDS_DataWriter *plain = createWriter(publisher, shapeTopic_);
    ASSERT_NE(plain, nullptr);

    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant_);
    DAVEPsWriterQos core;
    DAVEPsWriterQos_initialize(&core);
    // The QoS is read from the core writer, not from the DDS writer, so it shows what creation
    // really handed down.
    ASSERT_TRUE(DAVEPsWriter_getQos(DDS_DataWriter_get_presentation_writerI(ported), &core, worker));
    EXPECT_EQ(core.unicastLocatorsUnset, 0);
    ASSERT_GT(core.unicastLocators.count, 0);
    EXPECT_EQ(core.unicastLocators.locators[0].port, 7789u);
    // The record is set back to its defaults so that the ported writer's locators are not carried
    // into the second reading.
    DAVEPsWriterQos_initialize(&core);
    ASSERT_TRUE(DAVEPsWriter_getQos(DDS_DataWriter_get_presentation_writerI(plain), &core, worker));
    EXPECT_EQ(core.unicastLocatorsUnset, 1);
    EXPECT_EQ(core.unicastLocators.count, 0);
}

/* The setup gives the core record room of the given sizes, so that what the core writes there
 * reads back; a size the heap cannot give fails cleanly, and the finalize releases whatever was
 * reserved (also twice). */
TEST_F(WriterQosPresentationTest, SetupReservesTheCoreBuffers)
{
    pubtest::WriterQos qos;
    DAVEPsWriterQos core;
    DAVEPsWriterQos_initialize(&core);
    // The sizes are, in order, 300 octets of user data, 4 properties with 128 for their strings, 2
    // data tags with 64, and 3 availability groups with 32. The values all differ, so a mixed-up
    // argument shows in the checks below.
    ASSERT_EQ(DDS_DataWriterQos_setup_presentation_qosI(&qos.value, &core, 300, 4, 128, 2, 64, 3, 32), DDS_RETCODE_OK);
    // The user data buffer may be larger than asked for, while the capacities of the lists below
    // must match exactly.
    EXPECT_GE(core.userData.maximum, 300u);
    EXPECT_NE(core.userData.buffer, nullptr);
    // The names and the storage file name have no size among the arguments, yet the setup must
    // give them room too.
    EXPECT_NE(core.publicationName.name, nullptr);
    EXPECT_NE(core.publicationName.roleName, nullptr);
    EXPECT_NE(core.durability.storageSettings.fileName, nullptr);
    EXPECT_EQ(core.property.maximum, 4u);
    EXPECT_EQ(core.property.stringMaximum, 128u);
    EXPECT_EQ(core.dataTags.maximum, 2u);
    EXPECT_EQ(core.dataTags.stringMaximum, 64u);
    EXPECT_EQ(core.availability.groupCapacity, 3);
    EXPECT_EQ(core.availability.stringCapacity, 32);

    // 300 octets of user data written into the reserved buffer come back whole.
    std::vector<uint8_t> octets(300);
    for (std::size_t i = 0; i < octets.size(); ++i) {
        // Seven and 256 have no common factor, so 256 octets in a row all differ: index 37 gives
        // 259, stored as 3, and the pattern starts again at index 256. A shifted or shortened copy
        // would not compare equal.
        octets[i] = static_cast<uint8_t>(i * 7);
    }
    std::memcpy(core.userData.buffer, octets.data(), octets.size());
    // The setup provides the room; the length says how much of it is in use, and the conversion
    // back is expected to yield just that many octets.
    core.userData.length = 300;
    pubtest::WriterQos back;
    ASSERT_EQ(DDS_DataWriterQos_from_presentation_qosI(&back.value, &core), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_OctetSeq_get_length(&back.value.user_data.value), 300);
    EXPECT_EQ(std::memcmp(DDS_OctetSeq_get_reference(&back.value.user_data.value, 0), octets.data(), 300), 0);

    EXPECT_EQ(DDS_DataWriterQos_finalize_presentation_qosI(&core), DDS_RETCODE_OK);
    // Null pointers after the release are what lets the second finalize below find nothing left to
    // free.
    EXPECT_EQ(core.property.elements, nullptr);
    EXPECT_EQ(core.dataTags.elements, nullptr);
    EXPECT_EQ(core.availability.groups, nullptr);
    EXPECT_EQ(core.publicationName.name, nullptr);
    EXPECT_EQ(DDS_DataWriterQos_finalize_presentation_qosI(&core), DDS_RETCODE_OK);

    // A property list larger than the heap can give: the setup fails after the buffers before
    // it, and the finalize releases those (the heap check of the fixture sees no block left).
    pubtest::WriterQos big;
    DAVEPsWriterQos_initialize(&core);
    // The user data comes before the properties and can be had at 16 octets, so the failure leaves
    // a record that is partly set up. The test accepts any code other than success.
    EXPECT_NE(DDS_DataWriterQos_setup_presentation_qosI(&big.value, &core, 16, 0x7FFFFFFF, 0x7FFFFFFF, 2, 64, 3, 32),
              DDS_RETCODE_OK);
    // The lists that were not obtained must read as null, since the finalize that follows goes
    // over the same record and may release only what was reserved.
    EXPECT_EQ(core.property.elements, nullptr);
    EXPECT_EQ(core.dataTags.elements, nullptr);
    EXPECT_EQ(DDS_DataWriterQos_finalize_presentation_qosI(&core), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_DataWriterQos_setup_presentation_qosI(nullptr, &core, 1, 1, 1, 1, 1, 1, 1),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriterQos_setup_presentation_qosI(&qos.value, nullptr, 1, 1, 1, 1, 1, 1, 1),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriterQos_finalize_presentation_qosI(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace

namespace {

/* A struct type whose type code allows only the representations of `mask`, registered with a
 * participant under `name`, with a topic of the same name. */
class MaskedType {
public:
    // Builds the type code, the plug-in and the topic in that order, each from the one before. The
    // topic is left for the test to check, because a constructor cannot use googletest's fatal
    // assertions.
    MaskedType(DDS_DomainParticipant *participant, const char *name, DDS_UnsignedLong mask)
    {
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        tc_ = DDS_TypeCodeFactory_create_struct_tc(factory, name, &none, &ex);
        // A single long member is enough, as only the representation mask matters to the test.
        DDS_TypeCode_add_member(tc_, "v", 0, DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG),
                                DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        // The mask is written straight into the type code, before the plug-in is built from it and
        // registered, so no step sees the type without its restriction.
        tc_->_annotations.allowedDataRepresentationMask = mask;
        type_ = std::make_unique<testsupport::TestType>(tc_, name);
        EXPECT_EQ(DDS_DomainParticipant_register_type(participant, name, type_->plugin(), nullptr), DDS_RETCODE_OK);
        topic = DDS_DomainParticipant_create_topic(participant, name, name, &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                   DDS_STATUS_MASK_NONE);
    }
    // Releases the plug-in before the type code it was built from. The topic is not deleted here,
    // so the participant's entities must be gone before this object is.
    ~MaskedType()
    {
        type_.reset();
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc_, nullptr);
    }
    MaskedType(const MaskedType &) = delete;
    MaskedType &operator=(const MaskedType &) = delete;

    // Belongs to the participant that created it, and is null if the creation failed.
    DDS_Topic *topic = nullptr;

private:
    DDS_TypeCode *tc_ = nullptr;
    std::unique_ptr<testsupport::TestType> type_;
};

/* The representation a writer offers resolves over what its topic's type allows: AUTO (the
 * default) is XCDR2 for a type that allows XCDR2 alone, and an id the type does not allow is
 * replaced the same way. Such a writer then matches a reader that accepts XCDR2 only. */
TEST_F(WriterQosPresentationTest, OfferedRepresentationFollowsTheTypesAllowedRepresentations)
{
    // The mask has one bit for each representation id: XCDR is id 0 and gives 1, XCDR2 is id 2 and
    // gives 4, and a type that allows both has 5.
    constexpr DDS_UnsignedLong kXcdr = 1;
    constexpr DDS_UnsignedLong kXcdr2 = 4;
    {
        // The enclosing block makes these three end after the entities are deleted at its bottom
        // and before the fixture is torn down.
        MaskedType xcdr2Only(participant_, "X2Only", kXcdr2);
        MaskedType xcdrOnly(participant_, "X1Only", kXcdr);
        MaskedType both(participant_, "Both", kXcdr | kXcdr2);
        ASSERT_NE(xcdr2Only.topic, nullptr);
        ASSERT_NE(xcdrOnly.topic, nullptr);
        ASSERT_NE(both.topic, nullptr);
        struct Case {
            DDS_Topic *topic;
            DDS_DataRepresentationId_t requested;
            DDS_DataRepresentationId_t offered;
        };
        // Where both are allowed, AUTO settles on XCDR, so XCDR2 has to be asked for by name.
        // Without a topic there is no type to restrict the choice, and AUTO gives XCDR again.
        const std::vector<Case> cases = {
                {xcdr2Only.topic, DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION},
                {xcdr2Only.topic, DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION},
                {xcdrOnly.topic, DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION},
                {both.topic, DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION},
                {both.topic, DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION},
                {nullptr, DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION},
        };
        for (const Case &c : cases) {
            pubtest::WriterQos qos;
            ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.value.representation.value, 1, 1));
            *DDS_DataRepresentationIdSeq_get_reference(&qos.value.representation.value, 0) = c.requested;
            DAVEPsWriterQos core;
            DAVEPsWriterQos_initialize(&core);
            // The object id is passed complete with its kind octet: 0x3 with the keyed user writer
            // kind 0x02.
            ASSERT_EQ(DDS_DataWriterQos_to_presentation_qosI(
                              &qos.value, &core, participant_, 0x00000302u,
                              c.topic != nullptr ? DDS_Topic_as_topicdescription(c.topic) : nullptr),
                      DDS_RETCODE_OK);
            // The core record must hold one resolved id, never AUTO itself.
            ASSERT_EQ(core.representation.length, 1u);
            EXPECT_EQ(core.representation.value[0], c.offered)
                    << "requested " << c.requested << " on "
                    << (c.topic != nullptr ? DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(c.topic))
                                           : "no topic");
        }

        DDS_Publisher *publisher = createPublisher();
        ASSERT_NE(publisher, nullptr);
        // Made with the default QoS, so its XCDR2 offer comes from the type alone.
        DDS_DataWriter *writer = createWriter(publisher, xcdr2Only.topic);
        ASSERT_NE(writer, nullptr);
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &readerQos), DDS_RETCODE_OK);
        // The reader accepts nothing but XCDR2, so a writer that had resolved AUTO to XCDR would
        // not match it.
        ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&readerQos.representation.value, 1, 1));
        *DDS_DataRepresentationIdSeq_get_reference(&readerQos.representation.value, 0) = DDS_XCDR2_DATA_REPRESENTATION;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber, DDS_Topic_as_topicdescription(xcdr2Only.topic), &readerQos, nullptr, 0);
        // Released before the reader is checked, because a failed assertion would leave the test
        // without reaching a later call.
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(reader, nullptr);
        DDS_PublicationMatchedStatus matched;
        // The match need not be complete when the reader is returned, so the status is polled for
        // up to 20 seconds.
        EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    return DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK &&
                           matched.current_count == 1;
                },
                std::chrono::seconds(20)));
        // Writer, reader and topics use the plug-ins and type codes of the three types above, so
        // they must go before those are destroyed at the end of this block.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    }
}

}  // namespace

/* A stateless meta writer (object id 0x201 or 0x100) converts only as the participant's
 * stateless-message writer; the participant's own discovery and locator-ping writer ids and any
 * other id are refused, and a public writer that would take the participant's SPDP writer id is
 * not made. */
TEST_F(WriterQosPresentationTest, StatelessMetaWriterTakesOnlyTheStatelessMessageId)
{
    struct Case {
        DDS_UnsignedLong objectId;
        DDS_ReturnCode_t result;
        const char *message;
    };
    // The first and last rows share the object id 0x201 and differ only in the kind octet, C3
    // without a key and C2 with one. That alone decides between acceptance and refusal, so the
    // whole id is compared.
    const std::vector<Case> cases = {
            {0x000201C3u, DDS_RETCODE_OK, nullptr},
            {0x000100C2u, DDS_RETCODE_ERROR, "unsupported spdp participant writer"},
            {0x00010082u, DDS_RETCODE_ERROR, "unsupported SPDP2 participant bootstrap writer"},
            {0x00020182u, DDS_RETCODE_ERROR, "unsupported locator ping writer"},
            {0x000201C2u, DDS_RETCODE_ERROR, "object-id"},
    };
    // One QoS serves all rows. Its rtps_object_id stays 0x201 while the id passed to the
    // conversion changes, so the outcome depends on the passed id alone.
    pubtest::WriterQos qos;
    qos.value.protocol.meta_entity = DDS_BOOLEAN_TRUE;
    qos.value.protocol.rtps_object_id = 0x201u;
    qos.value.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    // Guards the setup: if the policy did not count as stateless, the rows would not exercise the
    // stateless conversion at all.
    ASSERT_TRUE(DDS_DataWriterProtocolQosPolicy_is_stateless_writer(&qos.value.protocol));
    for (const Case &c : cases) {
        DAVEPsWriterQos core;
        DAVEPsWriterQos_initialize(&core);
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DataWriterQos_to_presentation_qosI(&qos.value, &core, participant_, c.objectId, nullptr),
                  c.result)
                << std::hex << c.objectId;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << std::hex << c.objectId << ": " << log.joined();
        } else {
            // The reader that goes with the writer has the same object id, 0x201, and the kind
            // octet for a keyless built-in reader: 0x000201C3 is paired with 0x000201C4.
            EXPECT_EQ(core.statelessReaderObjectId, 0x000201C4u);
            // Both flags are checked, since a record marked as stateful and stateless at once
            // would pass either check alone.
            EXPECT_EQ(core.writerKindFlags & DAVE_WRITER_KIND_FLAG_STATEFUL, 0u);
            EXPECT_NE(core.writerKindFlags & DAVE_WRITER_KIND_FLAG_STATELESS, 0u);
        }
    }

    qos.value.protocol.rtps_object_id = 0x100u;  // on a keyed topic: 0x000100C2
    DDS_Publisher *publisher = createPublisher();
    ASSERT_NE(publisher, nullptr);
    testsupport::LogCapture log;
    // Here the id comes from the QoS and the topic instead of being passed in, and the
    // conversion's refusal has to reach the caller as a null writer.
    EXPECT_EQ(createWriter(publisher, shapeTopic_, &qos.value), nullptr);
    EXPECT_TRUE(log.contains("unsupported spdp participant writer")) << log.joined();
}
