// Property collections by prefix, prefix cutting, the list save, core buffers and views, and the
// name classifications of the property-name validation.
#include <cstring>
#include <string>
#include <vector>

#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

using qostest::saveToString;

namespace {

// Checks the calls that pick properties out of a policy by name prefix, together with the list
// save, the core buffers and the name predicates. A test fills the source policy through add(),
// runs a collecting call into the out list or a second policy, and compares the flattened result
// with the expected entries in order. The fixture owns the policy and the out list; what a test
// creates beyond them it releases itself, in a way that depends on who owns the memory.
class PropertyCollect : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        DDS_PropertyQosPolicy_initialize(&policy);
        DDS_PropertySeq_initialize(&out);
    }
    // Releases in reverse order of SetUp, with the base class last.
    void TearDown() override
    {
        DDS_PropertySeq_finalize(&out);
        DDS_PropertyQosPolicy_finalize(&policy);
        HeapCheckedTest::TearDown();
    }
    void add(const char *name, const char *value, bool propagate = false)
    {
        // A failed ASSERT in a helper returns from the helper only; the calling test carries on
        // and then fails on its own comparisons.
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, propagate), DDS_RETCODE_OK);
    }
    // "name=value" of each element of a list.
    static std::vector<std::string> entries(DDS_PropertySeq *list)
    {
        std::vector<std::string> result;
        for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(list); ++i) {
            const DDS_Property_t *p = DDS_PropertySeq_get_reference(list, i);
            // Name and value must both be non-null here, as std::string cannot be built from a
            // null pointer.
            result.push_back(std::string(p->name) + "=" + p->value);
        }
        return result;
    }
    DDS_PropertyQosPolicy policy {};
    DDS_PropertySeq out {};
};

using Entries = std::vector<std::string>;

TEST_F(PropertyCollect, WithoutPrefixAppendsThePrefixElement)
{
    add("dds.transport.UDPv4.builtin.parent.message_size_max", "65507");
    add("dds.participant.property_validation_action", "SKIP");
    add("DDS.Transport.UDPv4.builtin.send_socket_buffer_size", "9216");
    // The last argument says whether letter case is ignored. With false, the "DDS.Transport"
    // property is left out.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties_without_prefix(&policy, &out, "dds.transport.UDPv4.builtin",
                                                                        DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    // The prefix was given without a final dot, so the call supplies one before cutting. The full
    // prefix then follows as an extra last element named "prefix".
    EXPECT_EQ(entries(&out), (Entries {"parent.message_size_max=65507", "prefix=dds.transport.UDPv4.builtin."}));

    // Letter case ignored; a prefix already ending in "." is kept as it is; earlier content goes.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties_without_prefix(&policy, &out, "dds.transport.udpv4.builtin.",
                                                                        DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    // Matches keep the policy's order, and the prefix element carries the caller's spelling, not
    // the one in the matching names.
    EXPECT_EQ(entries(&out), (Entries {"parent.message_size_max=65507", "send_socket_buffer_size=9216",
                                       "prefix=dds.transport.udpv4.builtin."}));
}

TEST_F(PropertyCollect, GetAppendAndTrustPlugins)
{
    add("dds.sec.auth.identity_ca", "file:ca.pem");
    add("com.acme.auth.plugin.key", "v1");
    add("dds.sec.access.governance", "file:gov.p7s");
    // Unlike the call without prefix, this one keeps full names and adds no prefix element.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties(&policy, &out, "dds.sec."), DDS_RETCODE_OK);
    EXPECT_EQ(entries(&out), (Entries {"dds.sec.auth.identity_ca=file:ca.pem", "dds.sec.access.governance=file:gov.p7s"}));
    // Append keeps the two entries already there and adds the one "com." match, making three.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_append_properties(&policy, &out, "com."), DDS_RETCODE_OK);
    EXPECT_EQ(entries(&out).size(), 3u);
    // No match still counts as success, and the earlier content is cleared.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties(&policy, &out, "nothing."), DDS_RETCODE_OK);
    EXPECT_TRUE(entries(&out).empty());

    ASSERT_EQ(DDS_PropertyQosPolicyHelper_getTrustPluginsProperties(&policy, &out, "COM.acme.auth", nullptr),
              DDS_RETCODE_OK);
    // Two groups in one list: matches of the given prefix, cut and followed by the prefix element,
    // then the "dds.sec." properties under their full names.
    EXPECT_EQ(entries(&out), (Entries {"plugin.key=v1", "prefix=COM.acme.auth.", "dds.sec.auth.identity_ca=file:ca.pem",
                                       "dds.sec.access.governance=file:gov.p7s"}));

    // A loaned, full out list keeps what fits and reports the lack of space.
    DDS_Property_t slots[1] = {};
    DDS_PropertySeq loaned;
    DDS_PropertySeq_initialize(&loaned);
    // The loan offers length 0 and capacity 1. Two properties match, so the first fills the slot
    // and the second finds no room.
    ASSERT_TRUE(DDS_PropertySeq_loan_contiguous(&loaned, slots, 0, 1));
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_properties(&policy, &loaned, "dds.sec."), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_PropertySeq_get_length(&loaned), 1);
    // The array belongs to the test, not to the list, so the strings stored in the slot are
    // released by hand before the loan is returned.
    DDS_PropertySeq_finalize_element(&slots[0]);
    DDS_PropertySeq_unloan(&loaned);
}

TEST_F(PropertyCollect, IntoPolicyCutsPrefixAndSeparator)
{
    add("dds.flow_controller.token_bucket.fast.period", "1");
    add("dds.flow_controller.token_bucket.fast.max_tokens", "8");
    add("other", "x");
    DDS_PropertyQosPolicy into;
    DDS_PropertyQosPolicy_initialize(&into);
    // Present only to show that the target policy is emptied first: "stale" is absent from the
    // result.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&into, "stale", "old", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties_into_policy(&policy, &into,
                                                                     "dds.flow_controller.token_bucket.fast"),
              DDS_RETCODE_OK);
    // The dot after the prefix is cut as well, so "fast.period" leaves "period" and not ".period".
    // No prefix element is added here.
    EXPECT_EQ(entries(&into.value), (Entries {"period=1", "max_tokens=8"}));
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_properties_into_policy(&policy, nullptr, "x"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("outPolicy."));
    DDS_PropertyQosPolicy_finalize(&into);
}

TEST_F(PropertyCollect, CopyWithoutPrefix)
{
    // The casts are needed because the struct holds non-const pointers. These literals must only
    // be read, so source and other are never finalized.
    const DDS_Property_t source = {const_cast<char *>("dds.transport.UDPv4.builtin.parent.message_size_max"),
                                   const_cast<char *>("1400"), DDS_BOOLEAN_TRUE};
    const DDS_Property_t other = {const_cast<char *>("dds.participant.property_validation_action"),
                                  const_cast<char *>("SKIP"), DDS_BOOLEAN_FALSE};
    // The name starts as a heap string longer than the results and the value as null, so the call
    // has to replace the one and fill the other.
    DDS_Property_t copy = {DDS_String_dup("a much longer name than any of the results here"), nullptr, 0};
    ASSERT_EQ(DDS_PropertySeq_copy_property_without_prefix(&copy, &source, "dds.transport.", DDS_BOOLEAN_FALSE), &copy);
    EXPECT_STREQ(copy.name, "UDPv4.builtin.parent.message_size_max");
    EXPECT_STREQ(copy.value, "1400");
    EXPECT_TRUE(copy.propagate);
    ASSERT_EQ(DDS_PropertySeq_copy_property_without_prefix(&copy, &source, "DDS.TRANSPORT", DDS_BOOLEAN_TRUE), &copy);
    // The prefix is cut exactly as given: without a final dot in "DDS.TRANSPORT", the separator
    // stays at the front of the name.
    EXPECT_STREQ(copy.name, ".UDPv4.builtin.parent.message_size_max");
    EXPECT_EQ(DDS_PropertySeq_copy_property_without_prefix(&copy, &other, "dds.transport.", DDS_BOOLEAN_FALSE), nullptr);
    // The same prefix as in the successful call, but with letter case respected it no longer
    // matches and the result is null.
    EXPECT_EQ(DDS_PropertySeq_copy_property_without_prefix(&copy, &source, "DDS.TRANSPORT", DDS_BOOLEAN_FALSE), nullptr);
    EXPECT_EQ(DDS_PropertySeq_copy_property_without_prefix(&copy, &source, nullptr, DDS_BOOLEAN_FALSE), nullptr);
    DDS_PropertySeq_finalize_element(&copy);
}

TEST_F(PropertyCollect, ListSaveHidesSecrets)
{
    add("dds.sec.auth.password", "hunter2");
    add("com.acme.private_key_pem", "-----BEGIN");
    add("plain", "visible");
    const std::string text = saveToString([&](VOXXMLSaveContext *c) {
        DDS_PropertySeq_save(&policy.value, nullptr, c, "data_tags", "tags");
    }).text;
    // The two sensitive values must not appear anywhere in the output, while the name of a hidden
    // property is still written.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("BEGIN"), std::string::npos);
    EXPECT_NE(text.find("<name>dds.sec.auth.password</name>"), std::string::npos);
    EXPECT_NE(text.find("<value>visible</value>"), std::string::npos);
    // Searching backwards from position 0 can only match at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(text.rfind("<data_tags>\n   <tags>\n", 0), 0u);
    // Equal to the base: the outer element alone.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *c) {
                  DDS_PropertySeq_save(&policy.value, &policy.value, c, "data_tags", "tags");
              }).text,
              "<data_tags>\n</data_tags>\n");
}

TEST_F(PropertyCollect, CoreBufferSetupAndView)
{
    DAVESequenceProperty core {};
    ASSERT_EQ(DDS_PropertyQosPolicy_setup_presentation_policyI(&core, 4, 64), DDS_RETCODE_OK);
    EXPECT_EQ(core.maximum, 4u);
    // An ASSERT, because the next line indexes into the block.
    ASSERT_NE(core.elements, nullptr);
    EXPECT_EQ(core.elements[3].name, nullptr);
    // The core writes two properties into the block; a view reads them without copying.
    char name0[] = "n0", value0[] = "v0", name1[] = "n1", value1[] = "v1";
    // The strings live on the stack, so finalizing the core sequence later must release the block
    // alone and not each name and value.
    core.elements[0] = {name0, value0, 1};
    core.elements[1] = {name1, value1, 0};
    core.length = 2;
    DDS_PropertySeq view;
    // The view is passed without being initialized; this call has to set it up completely.
    DDS_PropertySeq_from_presentation_sequence_no_copy(&view, &core);
    EXPECT_EQ(entries(&view), (Entries {"n0=v0", "n1=v1"}));
    EXPECT_TRUE(DDS_PropertySeq_get_reference(&view, 0)->propagate);
    // Equal addresses, not just equal text, prove that the view borrows the core's strings.
    EXPECT_EQ(DDS_PropertySeq_get_reference(&view, 1)->name, name1);
    // Reading the view back copies nothing.
    EXPECT_EQ(DDS_PropertySeq_from_presentation_sequence(&view, &core), DDS_RETCODE_OK);
    // Initializing again drops the borrowed pointer without freeing anything. Finalizing the view
    // instead would treat the core's block as the view's own.
    DDS_PropertySeq_initialize(&view);
    EXPECT_EQ(DDS_PropertyQosPolicy_finalize_presentation_policy(&core), DDS_RETCODE_OK);
    EXPECT_EQ(core.elements, nullptr);
    EXPECT_EQ(core.maximum, 0u);
}

TEST_F(PropertyCollect, NameClassifications)
{
    EXPECT_TRUE(DDS_PropertyQosPolicy_isPropertyIgnored("com.rti.openssl_engine.name"));
    EXPECT_FALSE(DDS_PropertyQosPolicy_isPropertyIgnored("com.OPENSSL_ENGINE.name"));
    EXPECT_FALSE(DDS_PropertyQosPolicy_isPropertyIgnored(nullptr));

    // No length is passed with these arrays; the empty string marks the end, and a scan without it
    // would run past the array.
    const char *const first[] = {"dds.a", "dds.b", ""};
    const char *const second[] = {"dds.c", ""};
    EXPECT_TRUE(DDS_PropertyQosPolicy_isPropertyPrivate("dds.b", first, nullptr));
    // "dds.c" is found only when the second array is given; that array may be null, as the calls
    // around this one show.
    EXPECT_TRUE(DDS_PropertyQosPolicy_isPropertyPrivate("dds.c", first, second));
    EXPECT_FALSE(DDS_PropertyQosPolicy_isPropertyPrivate("dds.c", first, nullptr));
    EXPECT_FALSE(DDS_PropertyQosPolicy_isPropertyPrivate("DDS.A", first, second));

    DDS_StringSeq omitted;
    DDS_StringSeq_initialize(&omitted);
    DDS_StringSeq_addElement(&omitted, "Transport.");
    // "Transport." matches in the middle of the name and in another letter case, so an omitted
    // entry works as a fragment and not as a strict prefix.
    EXPECT_TRUE(DDS_PropertyQosPolicy_isPrefixOmitted("dds.transport.UDPv4.x", &omitted));
    EXPECT_FALSE(DDS_PropertyQosPolicy_isPrefixOmitted("dds.participant.x", &omitted));
    DDS_StringSeq_finalize(&omitted);
}

}  // namespace
