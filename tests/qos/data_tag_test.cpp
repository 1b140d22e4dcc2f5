// Tag lists and the data-tag policy: name-value rules, limits, core round trip and saves.
#include <cstring>
#include <string>

#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_data_tag.h"
#include "redevadi/qos/dds_c_property.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::expectCheck;
using qostest::saveToString;

namespace {

// Exercises the data-tag list calls and the policy calls built on them. The fixture hands each
// test one empty, initialized list, which the test fills through the helper before checking
// lookups, limits, the conversion to a core property sequence and back, or the saved XML. Further
// lists that a test declares are initialized and finalized inside that test.
class DataTag : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        DDS_DataTags_initialize(&tags);
    }
    void TearDown() override
    {
        // The list is released before the base TearDown runs, mirroring SetUp, so the base class
        // sees the tags already gone.
        DDS_DataTags_finalize(&tags);
        HeapCheckedTest::TearDown();
    }
    // Points into the list itself, so an index means the current position: once "a" is removed,
    // at(0) is "A".
    DDS_Tag *at(int i) { return DDS_TagSeq_get_reference(&tags.tags, i); }
    DDS_DataTags tags {};
};

TEST_F(DataTag, AddAssertRemoveAndLookup)
{
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "a", "1"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "A", "2"), DDS_RETCODE_OK);  // case matters
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "b", "3"), DDS_RETCODE_OK);
    // Capacity runs ahead of length: three tags are held, yet there is room for ten.
    EXPECT_EQ(DDS_TagSeq_get_maximum(&tags.tags), 10);
    testsupport::LogCapture log;
    // Adding under an existing name is refused and leaves the stored "1" alone; assert_tag below
    // is the call that overwrites.
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "a", "x"), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("ELEMENT 'a' ALREADY EXISTS"));
    EXPECT_STREQ(at(0)->value, "1");
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_assert_tag(&tags, "a", "new"), DDS_RETCODE_OK);
    EXPECT_STREQ(at(0)->value, "new");
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_get_number_of_tags(&tags), 3);
    // Lookup returns the stored element, not a copy, hence the pointer comparison.
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_lookup_tag(&tags, "b"), at(2));
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_remove_tag(&tags, "missing"), DDS_RETCODE_PRECONDITION_NOT_MET);
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_remove_tag(&tags, "a"), DDS_RETCODE_OK);
    // Removal closes the gap and keeps the order: "A" moves from index 1 to 0 and "b" from 2 to 1.
    EXPECT_STREQ(at(0)->name, "A");
    EXPECT_STREQ(at(1)->name, "b");
    // A null list gives -1, which cannot be mistaken for a real count.
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_get_number_of_tags(nullptr), -1);
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "c", nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_get_number_of_tags(&tags), 2);
}

TEST_F(DataTag, Consistency)
{
    // Each tag costs its name, its value and two terminators: 3 + 1 + 5 + 1 = 10. The two tags
    // need 20, so a string limit of 20 passes below and 19 fails.
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "abc", "defgh"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "xyz", "vwxyz"), DDS_RETCODE_OK);
    // The kind selects which resource limits the message names: 6 gives the writer's, 5 the
    // reader's.
    struct Case {
        DDS_Long kind, listMax, stringMax;
        bool expected;
        const char *message;
    } cases[] = {
        {6, 2, 20, true, ""},
        {6, 2, 19, false, "cumulative string length of the data tags in the DataTag QoS policy and "
                          "DDS_DomainParticipantQos.resource_limits.writer_data_tag_string_max_length"},
        {5, 1, 20, false, "number of data tags in the DataTag QoS policy and "
                          "DDS_DomainParticipantQos.resource_limits.reader_data_tag_list_max_length"},
    };
    for (const Case &c : cases) {
        expectCheck(check([&] { return DDS_DataTagQosPolicy_is_consistent(&tags, c.kind, c.listMax, c.stringMax) != 0; }),
                    c.expected, c.message, std::to_string(c.stringMax));
    }
    // The string is freed first because overwriting the pointer would lose it. Limits of 8 and
    // 1000 are ample, so only the null value can fail the check.
    DDS_String_free(at(1)->value);
    at(1)->value = nullptr;
    expectCheck(check([&] { return DDS_DataTagQosPolicy_is_consistent(&tags, 6, 8, 1000) != 0; }), false,
                "inconsistent QoS policy: tag", "NULL value");
}

TEST_F(DataTag, CoreRoundTripCopyAndSave)
{
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "region", "eu"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags, "vault.passphrase", "s3cret"), DDS_RETCODE_OK);
    DAVESequenceProperty core {};
    ASSERT_EQ(DDS_DataTagQosPolicy_to_presentation_qos_policy(&tags, &core), DDS_RETCODE_OK);
    ASSERT_EQ(core.length, 2u);
    EXPECT_EQ(core.elements[0].propagate, 0);
    core.elements[1].propagate = 1;  // ignored on the way back
    DDS_DataTags back;
    DDS_DataTags_initialize(&back);
    ASSERT_EQ(DDS_DataTagQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    // The core array goes before the comparison, so equality also shows that back does not depend
    // on that block.
    VOXOsapiHeap_freeArray(core.elements);
    EXPECT_TRUE(DDS_DataTagQosPolicy_equals(&back, &tags));

    const std::string text = saveToString([&](VOXXMLSaveContext *c) { DDS_DataTagQosPolicy_save(&tags, nullptr, c); }).text;
    EXPECT_EQ(text, "<data_tags>\n   <tags>\n      <element>\n         <name>region</name>\n         <value>eu</value>\n"
                    "      </element>\n      <element>\n         <name>vault.passphrase</name>\n"
                    "         <value>[redacted]</value>\n      </element>\n   </tags>\n</data_tags>\n");
    // With an equal base nothing is written, not even the outer element; an empty list without a
    // base, further down, still writes it.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_DataTagQosPolicy_save(&tags, &back, c); }).text, "");

    DDS_DataTags copy;
    DDS_DataTags_initialize(&copy);
    EXPECT_EQ(DDS_DataTags_copy(&copy, &tags), &copy);
    EXPECT_TRUE(DDS_DataTagQosPolicy_equals(&copy, &tags));
    // Changing the copy must leave the "eu" in the source alone, so the two lists stop being
    // equal.
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_assert_tag(&copy, "region", "us"), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DataTagQosPolicy_equals(&copy, &tags));
    EXPECT_EQ(DDS_DataTags_copy(nullptr, &tags), nullptr);
    DDS_DataTags empty;
    DDS_DataTags_initialize(&empty);
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_DataTagQosPolicy_save(&empty, nullptr, c); }).text,
              "<data_tags>\n</data_tags>\n");
    DDS_DataTags_finalize(&empty);
    DDS_DataTags_finalize(&copy);
    DDS_DataTags_finalize(&back);
}

}  // namespace
