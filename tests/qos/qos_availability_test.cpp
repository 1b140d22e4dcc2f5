// Availability policy: endpoint groups, the consistency rules, the save and the core conversions.
#include <functional>
#include <string>

#include "dave/qos/dave_qos_endpoint.h"
#include "osapi/osapi_heap.h"
#include "redevadi/qos/dds_c_qos_availability.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

namespace {

// Adds nothing to the base fixture. The tests release what they allocate before their body ends,
// through the destructor of Availability or by an explicit finalize or free.
class QosAvailability : public testsupport::HeapCheckedTest {};

// Ties the policy's initialize and finalize to a scope, so its groups and role names are released
// even when an ASSERT leaves the test early.
struct Availability {
    DDS_AvailabilityQosPolicy policy {};
    Availability() { DDS_AvailabilityQosPolicy_initialize(&policy); }
    ~Availability() { DDS_AvailabilityQosPolicy_finalize(&policy); }
    // Appends one endpoint group and returns the object, so calls can be chained to build several.
    // A null name gives a group without a role name, which the last table row and the second save
    // depend on.
    Availability &group(const char *name, DDS_Long quorum)
    {
        DDS_EndpointGroupSeq *seq = &policy.required_matched_endpoint_groups;
        // The length before growth is also the index of the element about to be added.
        const DDS_Long n = DDS_EndpointGroupSeq_get_length(seq);
        // For an empty sequence this asks for length 1 with a maximum of 4, so the next chained
        // calls find room. EXPECT is used because a fatal gtest assertion needs a function
        // returning void.
        EXPECT_TRUE(DDS_EndpointGroupSeq_ensure_length(seq, n + 1, n + 4));
        // Fetched after the growth, since enlarging the sequence may move its elements and leave
        // an earlier pointer dangling.
        DDS_EndpointGroup_t *g = DDS_EndpointGroupSeq_get_reference(seq, n);
        DDS_String_replace(&g->role_name, name);
        g->quorum_count = quorum;
        return *this;
    }
};

// Each row builds a policy from the defaults and checks it against limits passed as plain
// arguments, so no participant is needed. The rows for one rule come in pairs on either side of
// its border.
TEST_F(QosAvailability, ConsistencyTable)
{
    // These two lengths straddle the role name limit: 255 characters pass and 256 are refused.
    // Their rows allow 1000 cumulative characters, so that limit cannot be the cause. Both strings
    // must outlive the table, because the builders capture them by reference.
    const std::string name255(255, 'a');
    const std::string name256(256, 'b');
    struct Case {
        std::function<void(Availability &)> build;
        // Decides whether groups need enable_required_subscriptions: the same single group "a" is
        // refused for a writer, where the flag is still false, and accepted otherwise.
        bool writer;
        DDS_Long maxGroups;
        // Each name counts with one extra character. "abcd" and "efgh" take 5 + 5 = 10 and just
        // fit a limit of 10; "abcde" and "efgh" take 6 + 5 = 11 and do not.
        DDS_Long maxCharacters;
        bool expected;
        const char *message;
    } cases[] = {
        {[](Availability &) {}, true, 0, 0, true, ""},
        {[](Availability &a) { a.group("a", 1); }, true, 8, 100, false,
         "inconsistent QoS policies: enable_required_subscriptions and required_matched_endpoint_groups"},
        {[](Availability &a) { a.group("a", 1); }, false, 8, 100, true, ""},
        {[](Availability &a) { a.group("a", 1).group("b", 1).group("c", 1); }, false, 2, 100, false,
         "number of endpoint groups and DDS_DomainParticipantQos.resource_limits.max_endpoint_groups"},
        {[](Availability &a) { a.group("a", 0); }, false, 8, 100, false, "inconsistent QoS policy: endpoint_group.quorum_count"},
        {[](Availability &a) { a.group("a", -1); }, false, 8, 100, false, "endpoint_group.quorum_count"},
        {[](Availability &a) { a.group("a", 5); }, false, 8, 100, true, ""},
        {[&](Availability &a) { a.group(name255.c_str(), 1); }, false, 8, 1000, true, ""},
        {[&](Availability &a) { a.group(name256.c_str(), 1); }, false, 8, 1000, false, "inconsistent QoS policy: endpoint_group.role_name"},
        {[](Availability &a) { a.group("abcd", 1).group("efgh", 1); }, false, 8, 10, true, ""},
        {[](Availability &a) { a.group("abcde", 1).group("efgh", 1); }, false, 8, 10, false,
         "endpoint group cumulative characters"},
        {[](Availability &a) { a.group("x", 1).group("x", 2); }, false, 8, 100, false,
         "endpoint_group.role_name (duplicate role name)"},
        {[](Availability &a) { a.group("x", 1).group(nullptr, 2); }, false, 8, 100, false,
         "inconsistent QoS policy: endpoint_group.role_name\n"},
    };
    // Numbers the rows from 0 for the failure label, so "case 10" is the row with 11 cumulative
    // characters. Inserting a row shifts the labels after it.
    int index = 0;
    for (const Case &c : cases) {
        // A new policy for each row keeps the groups of one row out of the next.
        Availability a;
        c.build(a);
        qostest::expectCheck(qostest::check([&] {
                                 return DDS_AvailabilityQosPolicy_is_consistentI(&a.policy, c.writer, c.maxGroups,
                                                                                 c.maxCharacters) != 0;
                             }),
                             c.expected, c.message, "case " + std::to_string(index++));
    }
}

TEST_F(QosAvailability, GroupCopyEqualsFinalize)
{
    DDS_EndpointGroup_t target {};
    DDS_EndpointGroup_t_initialize(&target);
    // The target's own string has 13 characters, more than the 5 of the source, so the copy can
    // write into the existing allocation.
    target.role_name = DDS_String_dup("a longer name");
    char *kept = target.role_name;
    // The source borrows a string literal, hence the cast. It must not be finalized, as its name
    // did not come from the string allocator.
    const DDS_EndpointGroup_t source = {const_cast<char *>("short"), 3};
    ASSERT_TRUE(DDS_EndpointGroup_t_copy(&target, &source));
    EXPECT_EQ(target.role_name, kept);  // reused
    EXPECT_TRUE(DDS_EndpointGroup_t_equals(&target, &source));
    // The quorum matches the target's 3, so the missing name alone has to make the two unequal.
    const DDS_EndpointGroup_t unnamed = {nullptr, 3};
    EXPECT_FALSE(DDS_EndpointGroup_t_equals(&target, &unnamed));
    EXPECT_TRUE(DDS_EndpointGroup_t_equals(nullptr, nullptr));
    // Finalizing also puts the group back to its defaults, a null name and a quorum of 1, as the
    // next two checks show.
    DDS_EndpointGroup_t_finalize(&target);
    EXPECT_EQ(target.role_name, nullptr);
    EXPECT_EQ(target.quorum_count, 1);
}

TEST_F(QosAvailability, CopyAndEquals)
{
    Availability a;
    a.group("one", 2).group("two", 1);
    a.policy.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
    Availability b;
    // A successful copy returns its destination, while a null destination gives null, so callers
    // can test the result.
    ASSERT_EQ(DDS_AvailabilityQosPolicy_copy(&b.policy, &a.policy), &b.policy);
    EXPECT_TRUE(DDS_AvailabilityQosPolicy_equals(&a.policy, &b.policy));
    // One differing duration is enough to break equality, although the groups and the flag still
    // match.
    b.policy.max_data_availability_waiting_time = {1, 0};
    EXPECT_FALSE(DDS_AvailabilityQosPolicy_equals(&a.policy, &b.policy));
    EXPECT_FALSE(DDS_AvailabilityQosPolicy_equals(&a.policy, nullptr));
    EXPECT_EQ(DDS_AvailabilityQosPolicy_copy(nullptr, &a.policy), nullptr);
}

TEST_F(QosAvailability, Save)
{
    Availability a;
    // With a null base the whole policy is written, defaults included, and the empty group list
    // still gets its element.
    auto defaults = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_AvailabilityQosPolicy_save(&a.policy, nullptr, c); });
    EXPECT_EQ(defaults.text,
              "<availability>\n   <enable_required_subscriptions>false</enable_required_subscriptions>\n"
              "   <max_data_availability_waiting_time>\n      <sec>-1</sec>\n      <nanosec>0</nanosec>\n"
              "   </max_data_availability_waiting_time>\n   <max_endpoint_availability_waiting_time>\n"
              "      <sec>-1</sec>\n      <nanosec>0</nanosec>\n   </max_endpoint_availability_waiting_time>\n"
              "   <required_matched_endpoint_groups>\n   </required_matched_endpoint_groups>\n</availability>\n");
    // Stays at the defaults, so the groups added to the other policy are the one difference and
    // the flag and both waiting times drop out of the text.
    Availability base;
    a.group("r", 2).group(nullptr, 4);
    auto groups = qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_AvailabilityQosPolicy_save(&a.policy, &base.policy, c); });
    EXPECT_EQ(groups.text,
              "<availability>\n   <required_matched_endpoint_groups>\n      <element>\n"
              "         <role_name>r</role_name>\n         <quorum_count>2</quorum_count>\n      </element>\n"
              "      <element>\n         <quorum_count>4</quorum_count>\n      </element>\n"
              "   </required_matched_endpoint_groups>\n</availability>\n");
    // Saved against itself the policy has no differences, and then even the outer element is left
    // out.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) { DDS_AvailabilityQosPolicy_save(&a.policy, &a.policy, c); }).text,
              "");
}

TEST_F(QosAvailability, CoreConversions)
{
    Availability a;
    DAVEAvailabilityQosPolicy core {};
    // Without groups the conversion succeeds and allocates nothing, so there is no array to free
    // before the same structure is used again.
    ASSERT_EQ(DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&a.policy, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.groups, nullptr);
    EXPECT_EQ(core.groupCapacity, 0);

    a.group("alpha", 2).group("beta", 3);
    a.policy.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&a.policy, &core), DDS_RETCODE_OK);
    ASSERT_NE(core.groups, nullptr);
    EXPECT_EQ(core.groupLength, 2);
    EXPECT_EQ(core.enableRequiredSubscriptions, 1);
    EXPECT_EQ(core.groups[1].quorumCount, 3);

    Availability back;
    ASSERT_EQ(DDS_AvailabilityQosPolicy_from_presentation_qos_policy(&back.policy, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_EndpointGroupSeq_equals(&back.policy.required_matched_endpoint_groups,
                                            &a.policy.required_matched_endpoint_groups));
    // The names are duplicated on the way back, so this policy stays valid after the core array is
    // freed below.
    EXPECT_NE(DDS_EndpointGroupSeq_get_reference(&back.policy.required_matched_endpoint_groups, 0)->role_name,
              core.groups[0].roleName);  // duplicated
    // The array allocated by the conversion belongs to the caller. It is freed after the pointer
    // comparison, which still reads from it.
    VOXOsapiHeap_free(core.groups);

    DAVEAvailabilityQosPolicy prepared {};
    ASSERT_EQ(DDS_AvailabilityQosPolicy_setup_presentation_policyI(&prepared, 4, 64), DDS_RETCODE_OK);
    EXPECT_EQ(prepared.groupCapacity, 4);
    EXPECT_EQ(prepared.stringCapacity, 64);
    // The string area starts right behind the 4 group records. Both pointers are cast to bytes
    // because the offset is a byte count.
    EXPECT_EQ(reinterpret_cast<unsigned char *>(prepared.strings),
              reinterpret_cast<unsigned char *>(prepared.groups) + 4 * sizeof(DAVEEndpointGroup));
    // Clears the group pointer as well as releasing the storage, so nothing stale is left in the
    // structure.
    DDS_AvailabilityQosPolicy_finalize_presentation_policyI(&prepared);
    EXPECT_EQ(prepared.groups, nullptr);
}

}  // namespace
