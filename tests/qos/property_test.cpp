// Name-value lists and the property policy: add / assert / remove / lookup rules, typed lookups,
// the consistency limits, core conversions and the save that hides secret values.
#include <cstring>
#include <string>

#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::saveToString;

namespace {

// Holds one property policy that starts empty for each test. The helpers work on that policy,
// while tests that need a bare list or a second policy create their own and must finalize it
// themselves.
class Property : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        DDS_PropertyQosPolicy_initialize(&policy);
    }
    void TearDown() override
    {
        // Finalizing before the base `TearDown` frees the policy's strings in time for the heap
        // check.
        DDS_PropertyQosPolicy_finalize(&policy);
        HeapCheckedTest::TearDown();
    }
    // The assertion sits in a helper, so a failure leaves only the helper: the test is marked as
    // failed but carries on.
    void add(const char *name, const char *value, bool propagate = false)
    {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, propagate), DDS_RETCODE_OK);
    }
    // Points into the policy's own element storage, so writes through it change the policy. Fetch
    // it again after a removal, which shifts later elements to lower indexes.
    DDS_Property_t *at(int i) { return DDS_PropertySeq_get_reference(&policy.value, i); }
    DDS_PropertyQosPolicy policy {};
};

TEST_F(Property, AddAssertAndRemove)
{
    add("a", "1");
    add("b", "2");
    add("c", "3");
    {
        testsupport::LogCapture log;
        // A plain add never overwrites. The name is already there, so the call fails and leaves
        // both the value and the propagate flag as they were.
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, "b", "x", DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("ELEMENT 'b' ALREADY EXISTS"));
        EXPECT_STREQ(at(1)->value, "2");
        EXPECT_FALSE(at(1)->propagate);
    }
    // Unlike add, assert replaces an existing entry in place: "b" stays at index 1 with its new
    // value and flag, and the count stays 3.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&policy, "b", "22", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_STREQ(at(1)->name, "b");
    EXPECT_STREQ(at(1)->value, "22");
    EXPECT_TRUE(at(1)->propagate);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(&policy), 3);

    // A full owned list of 3 grows to a maximum of 13.
    DDS_PropertySeq list {};
    for (const char *name : {"x", "y", "z"}) {
        ASSERT_EQ(DDS_PropertySeq_add_element(&list, nullptr, name, "v"), DDS_RETCODE_OK);
    }
    // Sets the capacity to exactly the current length so that the next add has to grow the list.
    // The maximum then goes from 3 to 13, ten more slots although only one is needed.
    ASSERT_TRUE(DDS_PropertySeq_set_maximum(&list, 3));
    ASSERT_EQ(DDS_PropertySeq_add_element(&list, nullptr, "w", "v"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PropertySeq_get_length(&list), 4);
    EXPECT_EQ(DDS_PropertySeq_get_maximum(&list), 13);
    DDS_PropertySeq_finalize(&list);

    // Removal closes the gap and keeps the order, so [a, b, c] becomes [b, c].
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_remove_property(&policy, "a"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(&policy), 2);
    EXPECT_STREQ(at(0)->name, "b");
    EXPECT_STREQ(at(1)->name, "c");
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_remove_property(&policy, "missing"), DDS_RETCODE_PRECONDITION_NOT_MET);
        // A missing name is reported through the return code alone, with nothing logged. The count
        // is read here, before the bad-argument calls below, so that anything they log cannot
        // affect it.
        EXPECT_EQ(log.count(), 0u);
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, nullptr, "v", DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, "n", nullptr, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(nullptr, "n", "v", DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_BAD_PARAMETER);
        // For a null policy the count is -1, which a caller can tell apart from the 0 of an empty
        // one.
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(nullptr), -1);
    }
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(&policy), 2);
}

TEST_F(Property, LookupIsExactAndStopsAtANamelessElement)
{
    add("Name", "upper");
    add("name", "lower");
    EXPECT_STREQ(DDS_PropertyQosPolicyHelper_lookup_property(&policy, "name")->value, "lower");
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property(&policy, "NAME"), nullptr);

    DDS_PropertySeq list {};
    // Sets the length without filling the elements, so any slot not assigned below has a null
    // name. Index 1 is left that way on purpose.
    ASSERT_TRUE(DDS_PropertySeq_set_length(&list, 3));
    DDS_Property_t *e = DDS_PropertySeq_get_reference(&list, 0);
    // The list frees its strings when finalized, so they must come from the DDS string allocator
    // and not be literals.
    e[0].name = DDS_String_dup("first");
    e[0].value = DDS_String_dup("1");
    e[2].name = DDS_String_dup("third");
    e[2].value = DDS_String_dup("3");
    // The lookup ends at the nameless element at index 1 and never reaches index 2.
    EXPECT_EQ(DDS_PropertySeq_lookup_element(&list, "third"), nullptr);
    // Removal does not stop there: it passes the nameless element, finds "third" and shortens the
    // list from 3 to 2.
    EXPECT_EQ(DDS_PropertySeq_remove_element(&list, "third"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PropertySeq_get_length(&list), 2);
    DDS_PropertySeq_finalize(&list);

    add("dds.transport.UDPv4.builtin.parent.message_size_max", "65507");
    // The prefix and the name are joined with a dot before the search, so neither argument carries
    // the joining dot. With a null prefix the name is used alone.
    EXPECT_STREQ(DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(&policy, "dds.transport.UDPv4.builtin",
                                                                         "parent.message_size_max")->value,
                 "65507");
    EXPECT_STREQ(DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(&policy, nullptr, "Name")->value, "upper");
    DDS_Property_t *found = nullptr;
    // Returns the position and also hands out the element itself, not a copy, as the pointer
    // comparison shows.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property_index(&policy, "name", &found), 1);
    EXPECT_EQ(found, at(1));
}

TEST_F(Property, TypedLookups)
{
    // A text, the return code it must give and the value expected afterwards. A value of 7 means
    // the output was not written.
    struct Case {
        const char *text;
        DDS_ReturnCode_t rc;
        DDS_Boolean value;
    } booleans[] = {
        {"true", DDS_RETCODE_OK, 1}, {"yes", DDS_RETCODE_OK, 1}, {"YES", DDS_RETCODE_OK, 1}, {"1", DDS_RETCODE_OK, 1},
        {"false", DDS_RETCODE_OK, 0}, {"No", DDS_RETCODE_OK, 0}, {"0", DDS_RETCODE_OK, 0},
        {"true ", DDS_RETCODE_ERROR, 7}, {"01", DDS_RETCODE_ERROR, 7}, {"", DDS_RETCODE_ERROR, 7},
    };
    for (const Case &c : booleans) {
        // Assert is used because "flag" already exists from the second row on, where an add would
        // be refused.
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&policy, "flag", c.text, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        // 7 is neither a boolean nor the default of 5 passed below, so the three outcomes (parsed,
        // default, untouched) cannot be confused. Malformed text must leave the 7 and must not
        // fall back to the default.
        DDS_Boolean value = 7;
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_boolean_property(&policy, &value, "flag", 5), c.rc) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    DDS_Boolean value = 7;
    // Only an absent property yields the default, and the return code still says that no data was
    // found.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_boolean_property(&policy, &value, "absent", DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
    EXPECT_EQ(value, DDS_BOOLEAN_TRUE);

    // Integers are stored as decimal text and are not propagated. Adding the same name again is
    // refused just as for a string property.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_integer_property(&policy, "negative", -42), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_PropertyQosPolicyHelper_lookup_property(&policy, "negative")->value, "-42");
    EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_property(&policy, "negative")->propagate);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_integer_property(&policy, "negative", 1), DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_Long number = 0;
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_integer_property(&policy, &number, "negative"));
    EXPECT_EQ(number, -42);

    // Malformed numbers and durations: FALSE, out value unchanged.
    const char *malformed[] = {"12abc", "", " 5", "99999999999999999999999", "1.5.2"};
    for (const char *text : malformed) {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&policy, "n", text, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        // Each output starts at 9, so a parser that wrote a partial result before failing, such as
        // 12 from "12abc", would be noticed.
        DDS_Long l = 9;
        DDS_LongLong ll = 9;
        DDS_UnsignedLong u = 9;
        VOXNtpTime t = {9, 9};
        EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_integer_property(&policy, &l, "n")) << text;
        EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_long_long_property(&policy, &ll, "n")) << text;
        EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(&policy, &u, "n")) << text;
        // "1.5.2" matters most here, since a single decimal point is valid for a duration, as
        // "2.5" shows below.
        EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_duration_property(&policy, &t, "n")) << text;
        EXPECT_EQ(l, 9);
        EXPECT_EQ(ll, 9);
        EXPECT_EQ(u, 9u);
        EXPECT_EQ(t.sec, 9);
    }
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&policy, "n", "-1", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    DDS_UnsignedLong u = 9;
    // A negative number is refused for an unsigned lookup instead of wrapping round to 4294967295.
    EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(&policy, &u, "n"));
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&policy, "d", "2.5", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    VOXNtpTime t {};
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_duration_property(&policy, &t, "d"));
    // Only the whole seconds of 2.5 are checked; the half second lies in the fraction part of the
    // time value.
    EXPECT_EQ(t.sec, 2);

    int anchor = 0;
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_pointer_property(&policy, "p", &anchor), DDS_RETCODE_OK);
    void *pointer = nullptr;
    // The pointer must survive being stored as a property and come back as the same address. The
    // policy does not own what it points to: `anchor` is a local variable.
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_pointer_property(&policy, &pointer, "p"));
    EXPECT_EQ(pointer, &anchor);
}

TEST_F(Property, ConsistencyLimits)
{
    add("a", "bb");
    add("cc", "d");  // 2 + 3 + 3 + 2 = 10 characters
    // Both limits are inclusive: 2 properties against 2 and 10 characters against 10 pass, and
    // lowering the string limit to 9 fails. The terminating null of each string is counted, so "a"
    // takes 2 and "bb" takes 3.
    EXPECT_TRUE(check([&] { return DDS_PropertyQosPolicy_is_consistentI(&policy, 6, 2, 10) != 0; }).result);
    auto strings = check([&] { return DDS_PropertyQosPolicy_is_consistentI(&policy, 6, 2, 9) != 0; });
    EXPECT_FALSE(strings.result);
    ASSERT_EQ(strings.lines.size(), 1u);
    // `rfind` with position 0 can match only at the start, so this checks that the line begins
    // with the function name.
    EXPECT_EQ(strings.lines[0].text.rfind("DDS_PropertyQosPolicy_is_consistentI:", 0), 0u) << strings.lines[0].text;
    EXPECT_NE(strings.lines[0].text.find("cumulative string length of the properties in the property QoS policy (10) "
                                         "and DDS_DomainParticipantQos.resource_limits.writer_property_string_max_length (9)"),
              std::string::npos);

    // The second argument selects which limit the message names: 1 gives the participant's, 6 the
    // writer's. The list limit of 1 is exceeded by two properties, while 100 characters leave the
    // string check out of play.
    auto participant = check([&] { return DDS_PropertyQosPolicy_is_consistentI(&policy, 1, 1, 100) != 0; });
    EXPECT_FALSE(participant.result);
    ASSERT_EQ(participant.lines.size(), 1u);
    EXPECT_NE(participant.lines[0].text.find("resource_limits.participant_property_list_max_length (1). By default,"),
              std::string::npos);
    auto writer = check([&] { return DDS_PropertyQosPolicy_is_consistentI(&policy, 6, 1, 100) != 0; });
    ASSERT_EQ(writer.lines.size(), 1u);
    EXPECT_NE(writer.lines[0].text.find("resource_limits.writer_property_list_max_length (1)\n"), std::string::npos);
    // The sentence about the default belongs to the participant message only.
    EXPECT_EQ(writer.lines[0].text.find("By default"), std::string::npos);

    // The string is freed before the pointer is cleared, because finalizing the policy could no
    // longer find it.
    DDS_String_free(at(1)->value);
    at(1)->value = nullptr;
    // Limits of 10 and 100 are ample for two properties, so only the null value can make this
    // fail. The message gives the element's name and index.
    auto invalid = check([&] { return DDS_PropertyQosPolicy_is_consistentI(&policy, 5, 10, 100) != 0; });
    EXPECT_FALSE(invalid.result);
    ASSERT_EQ(invalid.lines.size(), 1u);
    EXPECT_NE(invalid.lines[0].text.find("(name=cc, value=NULL) at index 1"), std::string::npos);
}

TEST_F(Property, SaveHidesSecrets)
{
    // The sensitive words appear at the start, in the middle and at the end of names, with
    // different prefixes and once in upper case, so exact matching against known names would not
    // be enough.
    const char *secretNames[] = {
        "dds.sec.auth.password", "com.example.private_key", "a.private_key_file", "x.rsa_private_key",
        "dds.sec.crypto.rtps_psk_secret_passphrase", "password", "db_password", "my.PASSWORD",
        "x.private_key.pem", "some_passphrase_here", "dds.sec.crypto.cryptography.key",
    };
    for (const char *name : secretNames) {
        // All of these share one value, so a single search of the output shows whether any of them
        // got through.
        add(name, "s3cr3t-value");
    }
    // An ordinary property as a counter-check: its value must still be written, so hiding every
    // value would fail the test.
    add("dds.transport.UDPv4.builtin.parent.message_size_max", "65507");
    const std::string text = saveToString([&](VOXXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&policy, nullptr, c); }).text;
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    for (const char *name : secretNames) {
        // Only the values are hidden. The names stay in the output, so a reader can still see
        // which properties were set.
        EXPECT_NE(text.find(std::string("<name>") + name + "</name>"), std::string::npos) << name;
    }
    EXPECT_NE(text.find("<value>65507</value>"), std::string::npos);
    EXPECT_NE(text.find("<value>[redacted]</value>"), std::string::npos);

    // A NULL value is left out, propagate is not written, an equal base writes nothing.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&policy, &policy, c); }).text, "");
    DDS_PropertyQosPolicy empty;
    DDS_PropertyQosPolicy_initialize(&empty);
    // Without a base to compare with, an empty policy still writes its enclosing element, whereas
    // saving against an equal base gives no output at all.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&empty, nullptr, c); }).text,
              "<property>\n</property>\n");
    DDS_PropertyQosPolicy_finalize(&empty);
}

TEST_F(Property, CopyEqualsAndCoreRoundTrip)
{
    add("a", "1", true);
    add("b", "2", false);
    add("c", "3", true);
    DDS_PropertyQosPolicy copy;
    DDS_PropertyQosPolicy_initialize(&copy);
    // Copy returns its destination, so the result can be compared with the address passed in.
    ASSERT_EQ(DDS_PropertyQosPolicy_copy(&copy, &policy), &copy);
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&copy, &policy, DDS_BOOLEAN_FALSE));

    DAVESequenceProperty core {};
    ASSERT_EQ(DDS_PropertyQosPolicy_to_presentation_qos_policy(&policy, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.length, 3u);
    // The core elements point at the policy's own strings, so the policy must stay alive and
    // unchanged while the core list is in use.
    EXPECT_EQ(core.elements[0].name, at(0)->name);  // borrowed
    EXPECT_EQ(core.elements[1].propagate, 0);
    DDS_PropertyQosPolicy back;
    DDS_PropertyQosPolicy_initialize(&back);
    // The way back makes copies: `back` and `policy` are each finalized later, so they cannot
    // share strings.
    ASSERT_EQ(DDS_PropertyQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&back, &policy, DDS_BOOLEAN_FALSE));
    // Only the array belongs to the caller. Freeing the strings as well would release memory the
    // policy still holds.
    VOXOsapiHeap_freeArray(core.elements);

    // Skipping unpropagated entries: [a, b(not), c] equals [a, c].
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_remove_property(&copy, "b"), DDS_RETCODE_OK);
    // With the last argument false every entry counts, so the missing "b" makes the two differ.
    // With true, "b" is skipped in `policy` because it is not propagated, and [a, c] matches.
    EXPECT_FALSE(DDS_PropertyQosPolicy_equals(&copy, &policy, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&copy, &policy, DDS_BOOLEAN_TRUE));
    // Two null policies count as equal, while a null one never matches a real one.
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(nullptr, nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_PropertyQosPolicy_equals(&copy, nullptr, DDS_BOOLEAN_FALSE));

    DDS_PropertyQosPolicy_finalize(&copy);
    DDS_PropertyQosPolicy_finalize(&back);
}

}  // namespace
