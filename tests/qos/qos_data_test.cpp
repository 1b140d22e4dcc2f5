// Data, partition and lifecycle policies: partition limits and conversions (with and without
// loans), data policies lending their buffer to the core, lifecycle consistency tables, type
// support conversions and saves against a base.
#include <cstring>

#include "dave/qos/dave_qos.h"
#include "dave/common/dave_types.h"
#include "redevadi/qos/dds_c_qos_data.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::expectCheck;
using qostest::saveToString;

namespace {

class QosData : public testsupport::HeapCheckedTest {};

const DDS_Duration_t kInfinite = DDS_DURATION_INFINITE_INITIALIZER;

// A partition policy holding the given names, finalized at the end of the scope.
struct Partition {
    DDS_PartitionQosPolicy policy;
    // Adds the names in the given order. The sequence owns its strings, which is why a test that
    // clears one by hand has to free it first.
    explicit Partition(std::initializer_list<const char *> names)
    {
        DDS_PartitionQosPolicy_initialize(&policy);
        for (const char *name : names) {
            DDS_StringSeq_addElement(&policy.name, name);
        }
    }
    ~Partition() { DDS_PartitionQosPolicy_finalize(&policy); }
};

// Each name costs its length plus one: "a" and "b" need 2 + 2 = 4, so a limit of 4 passes and 3
// fails, and two empty names still need 2. A comma is refused because it separates the names in
// the core text.
TEST_F(QosData, PartitionConsistency)
{
    struct Case {
        // An initializer_list does not own its elements. The arrays behind these lists live as
        // long as the table because the rows are initialized in place; assigning a new list to a
        // row later would leave it dangling.
        std::initializer_list<const char *> names;
        DDS_Long maxPartitions, maxCharacters;
        bool expected;
        const char *message;
    } cases[] = {
        {{"a", "b"}, 2, 4, true, ""},
        {{"a", "b"}, 2, 3, false, "partition and DDS_DomainParticipantQos.resource_limits.max_partition_cumulative_characters"},
        {{"a", "b"}, 1, 64, false, "partition and DDS_DomainParticipantQos.resource_limits.max_partitions"},
        {{"a,b"}, 8, 64, false, "illegal character in partition name"},
        {{"", ""}, 2, 2, true, ""},
        {{}, 0, 0, true, ""},
    };
    for (const Case &c : cases) {
        Partition p(c.names);
        expectCheck(check([&] { return DDS_PartitionQosPolicy_is_consistent(&p.policy, c.maxPartitions, c.maxCharacters) != 0; }),
                    c.expected, c.message, std::to_string(c.names.size()) + " names");
    }
    // Starts with a real name and then empties its slot, to reach the state of a sequence element
    // that holds a null pointer.
    Partition withNull({"a"});
    char **slot = DDS_StringSeq_get_reference(&withNull.policy.name, 0);
    // The string is freed before the slot is overwritten, as the pointer would otherwise be lost
    // and leak.
    DDS_String_free(*slot);
    *slot = nullptr;
    // Limits of 8 and 64 are far from being reached, so the null name is what gets refused.
    expectCheck(check([&] { return DDS_PartitionQosPolicy_is_consistent(&withNull.policy, 8, 64) != 0; }), false,
                "NULL partition name", "NULL name");
}

TEST_F(QosData, PartitionCoreRoundTripAndCopy)
{
    // The empty name in the middle has to survive the joined form, where it shows as two adjacent
    // commas.
    Partition p({"alpha", "", "beta"});
    char buffer[32];
    // Capacity, length and text, in that order. The length starts at -1 so that the value set by
    // the conversion is recognizable.
    DAVEPartitionQosPolicy core = {sizeof buffer, -1, buffer};
    ASSERT_EQ(DDS_PartitionQosPolicy_to_presentation_policy(&p.policy, &core), DDS_RETCODE_OK);
    EXPECT_STREQ(buffer, "alpha,,beta");
    // 5 for "alpha", 0 for the empty name, 4 for "beta" and 2 commas make 11; the terminator is
    // not counted.
    EXPECT_EQ(core.length, 11);

    // Holds a name beforehand, so equality afterwards also proves that the old content is replaced
    // and not extended.
    Partition back({"old"});
    ASSERT_EQ(DDS_PartitionQosPolicy_from_presentation_policy(&back.policy, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PartitionQosPolicy_equals(&p.policy, &back.policy));

    // Too small a core buffer: failure, nothing written past it.
    char small[8];
    // The array has 8 bytes but the core record below admits to 6, so byte 6 is the first one out
    // of bounds and must keep its mark.
    std::memset(small, 'x', sizeof small);
    DAVEPartitionQosPolicy tight = {6, -1, small};
    // Lives to the end of the test, so it also catches the message of the copy to a null
    // destination further down.
    testsupport::LogCapture log;
    EXPECT_NE(DDS_PartitionQosPolicy_to_presentation_policy(&p.policy, &tight), DDS_RETCODE_OK);
    EXPECT_EQ(small[6], 'x');
    EXPECT_TRUE(log.contains("Failed to set partition QoS policy"));

    // No names: an empty text of length 0, read back as no names.
    Partition empty({});
    // Reuses the first core record, whose text still holds the joined names, so the empty result
    // has to be written actively.
    ASSERT_EQ(DDS_PartitionQosPolicy_to_presentation_policy(&empty.policy, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.length, 0);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(DDS_PartitionQosPolicy_from_presentation_policy(&back.policy, &core), DDS_RETCODE_OK);
    // The policy held three names from the earlier conversion; reading the empty text has to
    // remove them.
    EXPECT_EQ(DDS_StringSeq_get_length(&back.policy.name), 0);

    // Has four names against the three of the source, so the copy must shrink the sequence as well
    // as overwrite its elements.
    Partition copy({"x", "y", "z", "w"});
    EXPECT_EQ(DDS_PartitionQosPolicy_copy(&copy.policy, &p.policy), &copy.policy);
    EXPECT_TRUE(DDS_PartitionQosPolicy_equals(&copy.policy, &p.policy));
    EXPECT_EQ(DDS_PartitionQosPolicy_copy(nullptr, &p.policy), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    EXPECT_TRUE(DDS_PartitionQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_PartitionQosPolicy_equals(&p.policy, nullptr));
}

TEST_F(QosData, PartitionFromCoreWithLoans)
{
    // Six characters plus the terminator, which is why the core record gives a capacity of 7 and a
    // length of 6.
    char text[] = "a,bc,d";
    const DAVEPartitionQosPolicy core = {sizeof text, 6, text};
    char *names[3] = {};
    char buffer[16];
    DDS_PartitionQosPolicy p;
    DDS_PartitionQosPolicy_initialize(&p);
    // The names array and the character buffer both come from the caller, and the sequence merely
    // refers to them. They must stay alive until the loan is returned. The result is 0 on success
    // and 1 on failure.
    ASSERT_EQ(DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(&p, &core, names, 3, 3, buffer), 0);
    ASSERT_EQ(DDS_StringSeq_get_length(&p.name), 3);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&p.name, 0), "a");
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&p.name, 1), "bc");
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&p.name, 2), "d");
    // The text is split inside the buffer, keeping its offsets: "a" at 0, "bc" at 2 and "d" at 5,
    // with terminators where the commas were.
    EXPECT_EQ(names[1], buffer + 2);  // pointing into the caller's buffer
    EXPECT_STREQ(text, "a,bc,d");     // the core text is untouched
    // The loan is returned before the sequence is lent memory again or finalized, because the
    // arrays on the stack are not its own to release.
    DDS_StringSeq_unloan(&p.name);

    // More names than the lent array holds.
    EXPECT_EQ(DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(&p, &core, names, 2, 2, buffer), 1);
    // Done after the failed call too, so the next attempt starts from a sequence without a loan.
    DDS_StringSeq_unloan(&p.name);

    // An empty core text gives no name.
    const DAVEPartitionQosPolicy emptyCore = {0, 0, nullptr};
    ASSERT_EQ(DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(&p, &emptyCore, names, 3, 3, buffer), 0);
    EXPECT_EQ(DDS_StringSeq_get_length(&p.name), 0);
    DDS_StringSeq_unloan(&p.name);
    EXPECT_TRUE(DDS_PartitionQosPolicy_finalize(&p));
}

TEST_F(QosData, DataPoliciesLendTheirBufferToTheCore)
{
    DDS_UserDataQosPolicy user;
    ASSERT_TRUE(DDS_UserDataQosPolicy_initialize(&user));
    DAVEOctetSequence core {};
    // Gives the core record a buffer of 16 octets that belongs to the policy. The record starts
    // with length 0, and whoever fills the buffer has to set the length.
    ASSERT_EQ(DDS_UserDataQosPolicy_setup_presentation_policyI(&user, &core, 16), 0);
    ASSERT_NE(core.buffer, nullptr);
    EXPECT_EQ(core.maximum, 16u);
    EXPECT_EQ(core.length, 0u);
    // The core fills the lent buffer; reading back has nothing to copy.
    core.buffer[0] = 7;
    // 200 lies above the range of a signed 8-bit value, so it would come back changed if octets
    // were treated as signed anywhere on the way or in the saved text.
    core.buffer[1] = 200;
    core.length = 2;
    // The policy had length 0 until now; this call makes the two octets written above visible
    // through its sequence.
    ASSERT_EQ(DDS_UserDataQosPolicy_from_presentation_qos_policy(&user, &core), 0);
    ASSERT_EQ(DDS_OctetSeq_get_length(&user.value), 2);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&user.value, 1), 200);

    // A core record over another buffer is copied.
    DDS_Octet other[3] = {1, 2, 3};
    const DAVEOctetSequence foreign = {3, 3, other};
    DDS_UserDataQosPolicy copy;
    ASSERT_TRUE(DDS_UserDataQosPolicy_initialize(&copy));
    ASSERT_EQ(DDS_UserDataQosPolicy_from_presentation_qos_policy(&copy, &foreign), 0);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&copy.value, 2), 3);
    EXPECT_FALSE(DDS_UserDataQosPolicy_equals(&copy, &user));
    // Replaces three octets with two, so the destination's length must drop along with the change
    // of content.
    EXPECT_EQ(DDS_UserDataQosPolicy_copy(&copy, &user), &copy);
    EXPECT_TRUE(DDS_UserDataQosPolicy_equals(&copy, &user));

    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_UserDataQosPolicy_save(&user, nullptr, c); }).text,
              "<user_data>\n   <value>7,200</value>\n</user_data>\n");
    // The two policies are equal after the copy, so there is nothing to write.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_UserDataQosPolicy_save(&user, &copy, c); }).text, "");
    // Empties the policy again. Saved without a base it yields the outer element with no value
    // inside, unlike the entirely empty text for a policy equal to its base.
    ASSERT_EQ(DDS_UserDataQosPolicy_get_default(&copy), DDS_RETCODE_OK);
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_UserDataQosPolicy_save(&copy, nullptr, c); }).text,
              "<user_data>\n</user_data>\n");

    // A source the copy cannot read.
    core.buffer = nullptr;
    core.maximum = 0;
    // Claims four octets with no buffer and no capacity, so the conversion has to fail with 1
    // instead of reading through the null pointer.
    core.length = 4;
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_UserDataQosPolicy_from_presentation_qos_policy(&copy, &core), 1);
    EXPECT_TRUE(log.contains("Failed to set length"));
    EXPECT_EQ(DDS_UserDataQosPolicy_copy(&copy, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: src"));
    EXPECT_TRUE(DDS_UserDataQosPolicy_finalize(&copy));
    EXPECT_TRUE(DDS_UserDataQosPolicy_finalize(&user));

    // Topic and group data share the pattern; their elements differ.
    DDS_TopicDataQosPolicy topic;
    DDS_GroupDataQosPolicy group;
    ASSERT_TRUE(DDS_TopicDataQosPolicy_initialize(&topic));
    ASSERT_TRUE(DDS_GroupDataQosPolicy_initialize(&group));
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_TopicDataQosPolicy_save(&topic, nullptr, c); }).text,
              "<topic_data>\n</topic_data>\n");
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_GroupDataQosPolicy_save(&group, nullptr, c); }).text,
              "<group_data>\n</group_data>\n");
    EXPECT_TRUE(DDS_TopicDataQosPolicy_finalize(&topic));
    EXPECT_TRUE(DDS_GroupDataQosPolicy_finalize(&group));
}

// Two kinds of rule are covered. The sample delays accept a range from 1 nanosecond to 1 year,
// which is 365 * 86400 = 31536000 seconds, so 31536001 is refused. The instance delays accept just
// zero or infinite, so even 1 second fails.
TEST_F(QosData, ReaderDataLifecycleConsistency)
{
    struct Case {
        // Index into the pointer array built in the loop: 0 and 1 are the sample delays, 2 and 3
        // the instance delays.
        int member;
        DDS_Duration_t value;
        bool expected;
        const char *message;
    } cases[] = {
        {0, {0, 0}, false, "autopurge_nowriter_samples_delay (0s 0ns) is outside of range [1 nanosec, 1 year]."},
        {0, {0, 1}, true, ""},
        {1, {31536001, 0}, false, "autopurge_disposed_samples_delay (31536001s 0ns) is outside of range"},
        {1, {31536000, 0}, true, ""},
        {2, {1, 0}, false, "autopurge_disposed_instances_delay (1s 0ns) must be DDS_DURATION_ZERO or DDS_DURATION_INFINITE."},
        {2, {0, 0}, true, ""},
        {2, kInfinite, true, ""},
        {3, {0, 5}, false, "autopurge_nowriter_instances_delay (0s 5ns) must be DDS_DURATION_ZERO"},
        {3, kInfinite, true, ""},
    };
    for (const Case &c : cases) {
        DDS_ReaderDataLifecycleQosPolicy p;
        // The other three delays stay at defaults, so the outcome of a row hangs on the one value
        // it sets.
        DDS_ReaderDataLifecycleQosPolicy_get_default(&p);
        // Rebuilt for each row because the pointers refer to the policy local to that pass.
        DDS_Duration_t *members[] = {&p.autopurge_nowriter_samples_delay, &p.autopurge_disposed_samples_delay,
                                     &p.autopurge_disposed_instances_delay, &p.autopurge_nowriter_instances_delay};
        *members[c.member] = c.value;
        expectCheck(check([&] { return DDS_ReaderDataLifecycleQosPolicy_is_consistentI(&p) != 0; }), c.expected,
                    c.message, std::to_string(c.member));
    }
}

TEST_F(QosData, LifecyclesCoreRoundTripsAndSaves)
{
    DDS_ReaderDataLifecycleQosPolicy reader = {{1, 2}, {3, 4}, {0, 0}, kInfinite};
    DAVEReaderDataLifecycleQosPolicy coreReader {};
    ASSERT_EQ(DDS_ReaderDataLifecycleQosPolicy_to_presentation_qos_policy(&reader, &coreReader), DDS_RETCODE_OK);
    DDS_ReaderDataLifecycleQosPolicy readerBack;
    DDS_ReaderDataLifecycleQosPolicy_get_default(&readerBack);
    ASSERT_EQ(DDS_ReaderDataLifecycleQosPolicy_from_presentation_qos_policy(&readerBack, &coreReader), DDS_RETCODE_OK);
    EXPECT_EQ(readerBack.autopurge_nowriter_samples_delay.sec, 1);
    EXPECT_EQ(readerBack.autopurge_disposed_samples_delay.sec, 3);
    EXPECT_TRUE(DDS_ReaderDataLifecycleQosPolicy_equals(&readerBack, &readerBack));

    // Word-by-word equality: two spellings of infinite differ.
    DDS_ReaderDataLifecycleQosPolicy a, b;
    DDS_ReaderDataLifecycleQosPolicy_get_default(&a);
    DDS_ReaderDataLifecycleQosPolicy_get_default(&b);
    b.autopurge_disposed_instances_delay = {0, 2147483647};
    EXPECT_FALSE(DDS_ReaderDataLifecycleQosPolicy_equals(&a, &b));
    // Drops the previous change, so both policies are equal again before the saves.
    b = a;
    b.autopurge_nowriter_instances_delay = {0, 0};
    // With this delay at zero and the other members equal to the base, the save produces no text
    // at all.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ReaderDataLifecycleQosPolicy_save(&b, &a, c); }).text, "");
    // This change is reported: the element holds the one delay, with seconds and nanoseconds both
    // written out even though the latter is 0.
    b.autopurge_disposed_samples_delay = {5, 0};
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_ReaderDataLifecycleQosPolicy_save(&b, &a, c); }).text,
              "<reader_data_lifecycle>\n   <autopurge_disposed_samples_delay>\n      <sec>5</sec>\n"
              "      <nanosec>0</nanosec>\n   </autopurge_disposed_samples_delay>\n</reader_data_lifecycle>\n");

    DDS_WriterDataLifecycleQosPolicy writer = {DDS_BOOLEAN_TRUE, kInfinite, {0, 4294967295u}};
    DAVEWriterDataLifecycleQosPolicy coreWriter {};
    ASSERT_EQ(DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(&writer, &coreWriter), DDS_RETCODE_OK);
    EXPECT_EQ(coreWriter.autodisposeUnregisteredInstances, 1);
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) {
                  // The caller supplies the element name, which lets the same policy be saved
                  // under different tags; a second name is used further down. Although there is no
                  // base, the two delays set above are left out and the flag alone is written.
                  DDS_WriterDataLifecycleQosPolicy_save("writer_data_lifecycle", &writer, nullptr, c);
              }).text,
              "<writer_data_lifecycle>\n   <autodispose_unregistered_instances>true</autodispose_unregistered_instances>\n"
              "</writer_data_lifecycle>\n");
    DDS_WriterDataLifecycleQosPolicy writerCopy {};
    EXPECT_EQ(DDS_WriterDataLifecycleQosPolicy_copy(&writerCopy, &writer), &writerCopy);
    EXPECT_TRUE(DDS_WriterDataLifecycleQosPolicy_equals(&writerCopy, &writer));
    // Now differs from the base in this delay only, so the flag, written by the save above,
    // disappears from the text.
    writerCopy.autopurge_unregistered_instances_delay = {2, 0};
    const std::string named = saveToString([&](VOXXMLSaveContext *c) {
        DDS_WriterDataLifecycleQosPolicy_save("publication_writer_data_lifecycle", &writerCopy, &writer, c);
    }).text;
    EXPECT_EQ(named, "<publication_writer_data_lifecycle>\n   <autopurge_unregistered_instances_delay>\n"
                     "      <sec>2</sec>\n      <nanosec>0</nanosec>\n   </autopurge_unregistered_instances_delay>\n"
                     "</publication_writer_data_lifecycle>\n");
}

TEST_F(QosData, TypeSupport)
{
    DDS_TypeSupportQosPolicy p;
    DDS_TypeSupportQosPolicy_get_default(&p);
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_TypeSupportQosPolicy_save(&p, nullptr, c); }).text,
              "<type_support>\n   <cdr_padding_kind>DDS_AUTO_CDR_PADDING</cdr_padding_kind>\n</type_support>\n");

    // Only the address of this variable matters: it stands for plugin data that the conversions
    // pass through as a pointer.
    int plugin = 0;
    DDS_TypeSupportQosPolicy q = {&plugin, DDS_ZERO_CDR_PADDING};
    DAVETypeSupportQosPolicy core {};
    ASSERT_EQ(DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&q, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.pluginData, &plugin);
    EXPECT_EQ(core.cdrPaddingKind, 0);
    DDS_TypeSupportQosPolicy back;
    // Starts with the automatic padding kind, so reading back the zero kind is a visible change.
    DDS_TypeSupportQosPolicy_get_default(&back);
    ASSERT_EQ(DDS_TypeSupportQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_TypeSupportQosPolicy_equals(&back, &q));
    DDS_TypeSupportQosPolicy copy {};
    EXPECT_EQ(DDS_TypeSupportQosPolicy_copy(&copy, &q), &copy);
    EXPECT_TRUE(DDS_TypeSupportQosPolicy_equals(&copy, &q));

    DAVESpdpBaseProperty spdp {};
    DAVESedpProperty sedp {};
    DAVELivelinessProperty liveliness {};
    q.cdr_padding_kind = DDS_NOT_SET_CDR_PADDING;
    ASSERT_EQ(DDS_TypeSupportQosPolicy_to_spdp_base_property(&q, &spdp), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TypeSupportQosPolicy_to_sedp_property(&q, &sedp), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TypeSupportQosPolicy_to_liveliness_property(&q, &liveliness), DDS_RETCODE_OK);
    // The one kind is sent to three discovery structures and checked as a sum, 1 + 1 + 1 = 3.
    EXPECT_EQ(spdp.cdrPaddingKind + sedp.cdrPaddingKind + liveliness.cdrPaddingKind, 3);

    // The pointer goes inside a comment; against a base with the same kind, only the pointer.
    const std::string withPointer =
            saveToString([&](VOXXMLSaveContext *c) { DDS_TypeSupportQosPolicy_save(&q, &p, c); }).text;
    EXPECT_NE(withPointer.find("<!--"), std::string::npos);
    EXPECT_NE(withPointer.find("<plugin_data>"), std::string::npos);
    EXPECT_NE(withPointer.find("DDS_NOT_SET_CDR_PADDING"), std::string::npos);

    testsupport::LogCapture log;
    // A number with no enumerator, forced in by the cast, to reach the branch that refuses unknown
    // kinds.
    q.cdr_padding_kind = static_cast<DDS_CdrPaddingKind>(3);
    // A known value placed here in advance shows that the refused conversion leaves the
    // destination's kind alone.
    core.cdrPaddingKind = 2;
    EXPECT_EQ(DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&q, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(core.cdrPaddingKind, 2);
    EXPECT_EQ(DDS_TypeSupportQosPolicy_to_sedp_property(&q, &sedp), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("cdr_padding_kind (unknown kind)"));
    // The opposite direction checks its input too, and refuses a core value it cannot map.
    core.cdrPaddingKind = -1;
    EXPECT_EQ(DDS_TypeSupportQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_BAD_PARAMETER);
    auto failed = saveToString([&](VOXXMLSaveContext *c) { DDS_TypeSupportQosPolicy_save(&q, nullptr, c); });
    // A save has no policy to return, so an unknown kind is reported through the failure state of
    // the save context as well as in the log.
    EXPECT_TRUE(failed.failed);
    EXPECT_TRUE(log.contains("found inconsistent entity type_support, field cdr_padding_kind"));
}

TEST_F(QosData, EntityFactoryAndTransportPriority)
{
    // The pair serves in both roles: false saved against true writes the flag, and true against
    // itself writes nothing.
    const DDS_EntityFactoryQosPolicy on = {DDS_BOOLEAN_TRUE}, off = {DDS_BOOLEAN_FALSE};
    EXPECT_FALSE(DDS_EntityFactoryQosPolicy_equals(&on, &off));
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_EntityFactoryQosPolicy_save(&off, &on, c); }).text,
              "<entity_factory>\n   <autoenable_created_entities>false</autoenable_created_entities>\n</entity_factory>\n");
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_EntityFactoryQosPolicy_save(&on, &on, c); }).text, "");
    // A negative priority is included to show that the value is saved with its sign.
    const DDS_TransportPriorityQosPolicy low = {0}, high = {-5};
    EXPECT_TRUE(DDS_TransportPriorityQosPolicy_equals(&low, &low));
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_TransportPriorityQosPolicy_save(&high, &low, c); }).text,
              "<transport_priority>\n   <value>-5</value>\n</transport_priority>\n");
}

}  // namespace
