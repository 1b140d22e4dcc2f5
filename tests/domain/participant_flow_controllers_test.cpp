// The participant's flow-controller component: builtin controllers, the default property and its
// sentinel, the public operations and controllers made from token-bucket properties.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/dds_log.h"
#include "dave/writer/dave_flow_controller.h"
#include "domain/dds_c_domain_participant_flow_controllers_impl.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// The component of a real participant, created disabled (no socket is opened): it comes with the
// builtin controllers.
class FlowControllers : public ::testing::Test {
protected:
    // Each test gets a participant of its own, so names such as "mine" can be used in more than
    // one test without a clash. A failed assertion here makes googletest skip the test body.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(nullptr, factory_);
        participant_ = DDS_DomainParticipantFactory_create_participant_disabled(
                factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(nullptr, participant_);
    }
    // TearDown runs even when SetUp has failed, hence the null check. Several tests leave
    // controllers such as "finite" and "marked" behind, so the expected OK also requires that
    // leftover controllers do not block the deletion of their participant.
    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        }
    }
    DDS_DomainParticipant *participant() { return participant_; }

    // The policy is handed over by value while it is still empty, and the caller fills its own
    // copy. The caller must end it with DDS_PropertyQosPolicy_finalize, because the fixture keeps
    // no track of it.
    struct DDS_PropertyQosPolicy properties()
    {
        struct DDS_PropertyQosPolicy policy;
        DDS_PropertyQosPolicy_initialize(&policy);
        return policy;
    }
    // The policy comes by reference so that the entries land in the caller's object. ASSERT_EQ
    // returns from this helper only: a failed add marks the test as failed, but the test body goes
    // on.
    void add(struct DDS_PropertyQosPolicy &policy, const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&policy, name, value, DDS_BOOLEAN_FALSE));
    }
    // The controller is looked up by name on every call, so the values are the current ones and
    // not those of an earlier read. The checks are EXPECTs because googletest's ASSERTs need a
    // function returning void. If the name is unknown, the result is all zeros and the caller's
    // comparisons still run without using a null controller.
    DDS_FlowControllerProperty_t propertyOf(const char *name)
    {
        DDS_FlowControllerProperty_t p{};
        DDS_FlowController *fc = DDS_DomainParticipant_lookup_flowcontroller(participant(), name);
        EXPECT_NE(nullptr, fc) << name;
        if (fc != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_FlowController_get_property(fc, &p));
        }
        return p;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

}  // namespace

TEST_F(FlowControllers, BuiltinControllersAndListing)
{
    const DDS_FlowControllerProperty_t def = propertyOf(DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    EXPECT_EQ(60, def.token_bucket.period.sec);
    EXPECT_EQ(0, def.token_bucket.tokens_leaked_per_period);
    EXPECT_EQ(DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, def.scheduling_policy);
    const DDS_FlowControllerProperty_t fixed = propertyOf(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME);
    EXPECT_EQ(1, fixed.token_bucket.period.sec);
    // A count of -1 means unlimited. Here it is the leak, so tokens left unused in one period do
    // not pile up for the next, while the default controller above leaks 0 and keeps them.
    EXPECT_EQ(-1, fixed.token_bucket.tokens_leaked_per_period);
    const DDS_FlowControllerProperty_t demand = propertyOf(DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
    // Both halves hold 2^31 - 1, the DDS notation for an infinite duration. No period ever ends on
    // this controller, so its jobs wait for an explicit trigger, as TriggerReleasesQueuedJobs
    // shows.
    EXPECT_EQ(2147483647, demand.token_bucket.period.sec);
    EXPECT_EQ(2147483647u, demand.token_bucket.period.nanosec);

    // This sequence starts empty and with no loaned buffer, so the listing can make room for every
    // controller. ListingIntoALoanedSequenceKeepsWhatFits covers the case where it cannot.
    DDS_FlowControllerSeq all = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_flowcontrollers(participant(), &all));
    // The length must be asserted before the elements are read, since index 2 exists only if all
    // three controllers were listed. The elements are themselves pointers, which is why each
    // reference is dereferenced once more.
    ASSERT_EQ(3, DDS_FlowControllerSeq_get_length(&all));
    EXPECT_STREQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME,
                 DDS_FlowController_get_name(*DDS_FlowControllerSeq_get_reference(&all, 0)));
    EXPECT_EQ(participant(), DDS_FlowController_get_participant(*DDS_FlowControllerSeq_get_reference(&all, 2)));
    // Finalizing gives up the sequence's storage of pointers. The controllers they point to still
    // belong to the participant.
    DDS_FlowControllerSeq_finalize(&all);
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_flowcontroller(participant(), "none"));
}

TEST_F(FlowControllers, DefaultPropertySentinelAndConsistency)
{
    // A copy with changed fields is passed by its own address and counts as ordinary values. The
    // sentinel is the constant itself, passed directly in the calls that follow.
    DDS_FlowControllerProperty_t p = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    p.token_bucket.max_tokens = 32;
    p.token_bucket.bytes_per_token = 1024;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_set_default_flowcontroller_property(participant(), &p));
    // The sentinel changes nothing and, at creation, stands for the default last set.
    EXPECT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipant_set_default_flowcontroller_property(participant(), &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT));
    DDS_FlowController *fc =
            DDS_DomainParticipant_create_flowcontroller(participant(), "mine", &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, fc);
    // The values 32 and 1024 were given only through the default set above, so they show that
    // creation used that default and that the sentinel call in between did not reset it.
    EXPECT_EQ(32, propertyOf("mine").token_bucket.max_tokens);
    EXPECT_EQ(1024, propertyOf("mine").token_bucket.bytes_per_token);

    {
        LogCapture log;
        DDS_FlowControllerProperty_t bad = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        bad.token_bucket.max_tokens = 0;
        // The refused call must also leave the stored default alone: the read near the end of the
        // test still finds 32, not 0.
        EXPECT_EQ(DDS_RETCODE_INCONSISTENT_POLICY,
                  DDS_DomainParticipant_set_default_flowcontroller_property(participant(), &bad));
        EXPECT_TRUE(log.contains("ERROR: Inconsistent QoS"));
        log.clear();
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_flowcontroller(participant(), "bad", &bad));
        EXPECT_TRUE(log.contains("flow controller"));
        // A second controller under a taken name, refused with the reason.
        log.clear();
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_flowcontroller(participant(), "mine", &p));
        EXPECT_TRUE(log.contains("name not unique")) << log.joined();
        // Another scheduling policy is refused; the controller keeps its own.
        DDS_FlowControllerProperty_t hpf = p;
        // Only the policy differs from the values "mine" was created with, so nothing else can
        // cause the refusal.
        hpf.scheduling_policy = DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY;
        EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_FlowController_set_property(fc, &hpf));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_get_default_flowcontroller_property(nullptr, &p));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_delete_flowcontroller(participant(), nullptr));
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_flowcontroller(participant(), nullptr, &p));
        // A scheduling code outside the enumeration is read safely: the consistency check leaves
        // it, the conversion for the core refuses it, and a controller keeps its own.
        DDS_FlowControllerProperty_t unknown = p;
        const int32_t code = 7;
        // Casting an integer outside an enumeration's range is undefined behaviour in C++ when the
        // underlying type is not fixed, so the bytes of 7 are written straight into the field.
        // This needs a field at least as large as the four bytes of code.
        std::memcpy(&unknown.scheduling_policy, &code, sizeof(code));
        EXPECT_TRUE(DDS_FlowControllerProperty_is_consistentI(&unknown, participant()));
        log.clear();
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_flowcontroller(participant(), "unknown", &unknown));
        EXPECT_TRUE(log.contains("schedPolicy")) << log.joined();
        EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_FlowController_set_property(fc, &unknown));
    }
    // The result starts zeroed, so a 32 in it can only come from the call.
    DDS_FlowControllerProperty_t read{};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_default_flowcontroller_property(participant(), &read));
    EXPECT_EQ(32, read.token_bucket.max_tokens);
    // Deletion ends the life of fc, which must not be used afterwards. The lookup that follows
    // goes by name and finds nothing.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_flowcontroller(participant(), fc));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_flowcontroller(participant(), "mine"));
}

// The property's limits, each refused with its field's word: a period of 1 ns up to one year (or
// infinite), a token that carries more than the participant's RTPS overhead (1023 octets without
// one), and no zero token counts.
TEST_F(FlowControllers, PropertyLimits)
{
    // The rows below are filled by position, and three neighbouring fields have the same type, so
    // a swapped pair would still compile. In the "no tokens" row, for example, -1, 0, -1 means
    // unlimited bytes per token, zero max_tokens and unlimited added tokens.
    struct Case {
        const char *what;
        DDS_Duration_t period;
        DDS_Long bytesPerToken;
        DDS_Long maxTokens;
        DDS_Long tokensAdded;
        const char *refused;  // nullptr: accepted
    };
    // One year is 365 * 86400 = 31536000 seconds, and the bound is inclusive: that value passes
    // and one nanosecond more is refused. For tokens, 1024 is just above the overhead of 1023,
    // while 1000 is below it. Each refused row has a single bad field, so the expected message can
    // only concern that field.
    const Case cases[] = {
            {"one nanosecond", {0, 1}, -1, -1, -1, nullptr},
            {"one year", {31536000, 0}, -1, -1, -1, nullptr},
            {"infinite", DDS_DURATION_INFINITE, -1, -1, -1, nullptr},
            {"zero period", {0, 0}, -1, -1, -1, "inconsistent QoS policy: period"},
            {"one year and 1 ns", {31536000, 1}, -1, -1, -1, "inconsistent QoS policy: period"},
            {"1024 octets a token", {1, 0}, 1024, -1, -1, nullptr},
            {"1000 octets a token", {1, 0}, 1000, -1, -1, "inconsistent QoS policy: bytes_per_token"},
            {"no tokens", {1, 0}, -1, 0, -1, "inconsistent QoS policy: max_tokens"},
            {"none added", {1, 0}, -1, -1, 0, "inconsistent QoS policy: tokens_added_per_period"},
            {"negative counts are unlimited", {1, 0}, -1, -5, -7, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The trace adds the row's description to any failure below, which would otherwise name
        // only a line shared by all rows.
        SCOPED_TRACE(c.what);
        DDS_FlowControllerProperty_t p = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        p.token_bucket.period = c.period;
        p.token_bucket.bytes_per_token = c.bytesPerToken;
        p.token_bucket.max_tokens = c.maxTokens;
        p.token_bucket.tokens_added_per_period = c.tokensAdded;
        // The capture is created anew for each row, so a message logged for an earlier row cannot
        // satisfy this one.
        LogCapture log;
        // Each row gets its own name, limits0 to limits9, so that a controller left by a failed
        // row cannot make a later one fail as a duplicate. The string is a named variable, so the
        // pointer from c_str() stays valid through the call.
        const std::string name = "limits" + std::to_string(n++);
        DDS_FlowController *fc = DDS_DomainParticipant_create_flowcontroller(participant(), name.c_str(), &p);
        if (c.refused == nullptr) {
            ASSERT_NE(nullptr, fc) << log.joined();
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_flowcontroller(participant(), fc));
        } else {
            EXPECT_EQ(nullptr, fc);
            EXPECT_TRUE(log.contains(c.refused)) << log.joined();
        }
    }
}

// Whether the period is infinite is fixed at creation, either way; the other token-bucket fields
// change, an infinite period included.
TEST_F(FlowControllers, PeriodFinitenessIsFixed)
{
    DDS_FlowControllerProperty_t finite = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    DDS_FlowControllerProperty_t infinite = finite;
    // The two properties differ in the period alone, so each can serve as the forbidden change for
    // the other's controller.
    infinite.token_bucket.period = DDS_DURATION_INFINITE;
    DDS_FlowController *a = DDS_DomainParticipant_create_flowcontroller(participant(), "finite", &finite);
    DDS_FlowController *b = DDS_DomainParticipant_create_flowcontroller(participant(), "infinite", &infinite);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_FlowController_set_property(a, &infinite));
        EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_FlowController_set_property(b, &finite));
        // The message reads the same in both directions, so a count of two is needed to show that
        // each refusal was logged.
        EXPECT_EQ(2u, log.count("token_bucket.period (infinite <-> finite)")) << log.joined();
    }
    // The refused change was not applied in part: the controller still has its period of one
    // second.
    EXPECT_EQ(1, propertyOf("finite").token_bucket.period.sec);
    // Each property keeps the period its controller was created with and changes only max_tokens,
    // so both updates now go through, on the infinite controller too.
    finite.token_bucket.max_tokens = 9;
    infinite.token_bucket.max_tokens = 11;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_FlowController_set_property(a, &finite));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_FlowController_set_property(b, &infinite));
    EXPECT_EQ(9, propertyOf("finite").token_bucket.max_tokens);
    EXPECT_EQ(11, propertyOf("infinite").token_bucket.max_tokens);
}

// The vendor-specific mark of the creation property is the controller's for good: read back, and
// a change refused.
TEST_F(FlowControllers, VendorSpecificMarkIsFixed)
{
    DDS_FlowControllerProperty_t marked = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    marked.is_vendor_specific = DDS_BOOLEAN_TRUE;
    DDS_FlowController *fc = DDS_DomainParticipant_create_flowcontroller(participant(), "marked", &marked);
    ASSERT_NE(nullptr, fc);
    EXPECT_TRUE(propertyOf("marked").is_vendor_specific);
    EXPECT_FALSE(propertyOf(DDS_DEFAULT_FLOW_CONTROLLER_NAME).is_vendor_specific);
    // The copy differs from the controller's property in the mark alone, so the refusal cannot
    // come from another field.
    DDS_FlowControllerProperty_t plain = marked;
    plain.is_vendor_specific = DDS_BOOLEAN_FALSE;
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_FlowController_set_property(fc, &plain));
    EXPECT_TRUE(log.contains("is_vendor_specific")) << log.joined();
    // With the mark still set as at creation, another field can change. What is refused is a
    // change of the mark, not every update of a marked controller.
    marked.token_bucket.max_tokens = 4;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_FlowController_set_property(fc, &marked));
    EXPECT_EQ(4, propertyOf("marked").token_bucket.max_tokens);
}

// A missing argument is named in the refusal.
TEST_F(FlowControllers, MissingArgumentsAreNamed)
{
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    struct Case {
        const char *what;
        // Returns true when the call gave its failure value: null for the two getters,
        // DDS_RETCODE_BAD_PARAMETER for the two copies. std::function lets lambdas with and
        // without captures share one table. Those that capture refer to the local property, so the
        // table must not outlive it.
        std::function<bool()> refused;
        const char *message;
    };
    const std::vector<Case> cases = {
            {"name of no controller", [] { return DDS_FlowController_get_name(nullptr) == nullptr; },
             "Bad parameter: self"},
            {"participant of no controller", [] { return DDS_FlowController_get_participant(nullptr) == nullptr; },
             "Bad parameter: self"},
            {"copy into nothing",
             [&] { return DDS_FlowControllerProperty_copy(nullptr, &property) == DDS_RETCODE_BAD_PARAMETER; },
             "Bad parameter: out"},
            {"copy from nothing",
             [&] { return DDS_FlowControllerProperty_copy(&property, nullptr) == DDS_RETCODE_BAD_PARAMETER; },
             "Bad parameter: in"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // A failed expectation does not leave the loop, so the remaining cases still run. The
        // description is added by hand to tell them apart.
        EXPECT_TRUE(c.refused()) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what << ":\n" << log.joined();
    }
}

// A loaned sequence too short for every controller keeps those that fit.
TEST_F(FlowControllers, ListingIntoALoanedSequenceKeepsWhatFits)
{
    // Two slots for the three builtin controllers, so exactly one does not fit.
    DDS_FlowController *buffer[2] = {};
    DDS_FlowControllerSeq loaned = DDS_SEQUENCE_INITIALIZER;
    // The loan starts with length 0 and a maximum of 2. The sequence does not own this memory and
    // so cannot replace it with a larger block, which is what forces the shortage.
    ASSERT_TRUE(DDS_FlowControllerSeq_loan_contiguous(&loaned, buffer, 0, 2));
    // The log mask is global, so it is saved and put back for the tests that follow. The warning
    // bit is switched on for the message expected below. Only EXPECTs stand in between, because a
    // failed ASSERT would return before the mask is restored.
    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_DomainParticipant_get_flowcontrollers(participant(), &loaned));
        EXPECT_TRUE(log.contains("sequence out of space")) << log.joined();
        // The line says which listing it comes from.
        EXPECT_TRUE(log.contains("LOOKUP FLOWCONTROLLER(ALL)]")) << log.joined();
    }
    DDSLog_g_instrumentationMask = savedMask;
    // The call reports an error and still sets the length to the two entries written. They are
    // read through buffer because the sequence works directly on the loaned array.
    ASSERT_EQ(2, DDS_FlowControllerSeq_get_length(&loaned));
    EXPECT_STREQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, DDS_FlowController_get_name(buffer[0]));
    EXPECT_NE(nullptr, buffer[1]);
    // The loan is returned before buffer goes out of scope, so the sequence does not keep a
    // pointer to a dead stack array.
    EXPECT_TRUE(DDS_FlowControllerSeq_unloan(&loaned));
}

TEST_F(FlowControllers, ControllersFromTokenBucketProperties)
{
    // A key is made of the common prefix, the controller's name and the field. The controller is
    // then found under prefix and name together, as the lookups below show, not under the short
    // name alone.
    auto policy = properties();
    add(policy, "dds.flow_controller.token_bucket.fast_flow.token_bucket.max_tokens", "128");
    add(policy, "dds.flow_controller.token_bucket.fast_flow.token_bucket.tokens_added_per_period", "128");
    add(policy, "dds.flow_controller.token_bucket.fast_flow.token_bucket.bytes_per_token", "8192");
    // The period is built from two separate keys: 0 s and 10000000 ns, that is 10 ms.
    add(policy, "dds.flow_controller.token_bucket.fast_flow.token_bucket.period.sec", "0");
    add(policy, "dds.flow_controller.token_bucket.fast_flow.token_bucket.period.nanosec", "10000000");
    // A name that begins another name: two controllers, each with its own keys.
    add(policy, "dds.flow_controller.token_bucket.fast.token_bucket.max_tokens", "lEnGtH_UnLiMiTeD");
    // With this policy "fast" differs from "fast_flow", which keeps the default one. Keys matched
    // by the bare beginning of the name would mix the two up.
    add(policy, "dds.flow_controller.token_bucket.fast.scheduling_policy", "HIGHEST_PRIORITY_FIRST");
    // Small letters are not a scheduling policy; an integer that does not read is skipped.
    add(policy, "dds.flow_controller.token_bucket.slow.scheduling_policy", "round_robin");
    add(policy, "dds.flow_controller.token_bucket.slow.token_bucket.tokens_added_per_period", "many");
    // A hexadecimal value is accepted: 0x800 is 8 * 256 = 2048, checked below.
    add(policy, "dds.flow_controller.token_bucket.slow.token_bucket.bytes_per_token", "0x800");
    // Only the prefix and a word: no controller.
    add(policy, "dds.flow_controller.token_bucket.lonely", "1");
    // An entry outside the prefix, which the set-up has to pass over.
    add(policy, "dds.other.setting", "1");

    const uint32_t savedMask = DDSLog_g_instrumentationMask;
    DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    {
        LogCapture log;
        // The result is 0 in spite of the three complaints checked below. A bad entry costs only
        // that entry and does not stop the set-up of the other controllers.
        EXPECT_EQ(0, DDS_DomainParticipant_setup_flow_controllers(participant(), &policy));
        EXPECT_TRUE(log.contains("Flow controller name missing"));
        EXPECT_TRUE(log.contains("invalid value for scheduling policy"));
        EXPECT_TRUE(log.contains("error reading token_bucket.tokens_added_per_period"));
    }
    DDSLog_g_instrumentationMask = savedMask;

    const DDS_FlowControllerProperty_t fast = propertyOf("dds.flow_controller.token_bucket.fast_flow");
    EXPECT_EQ(128, fast.token_bucket.max_tokens);
    EXPECT_EQ(128, fast.token_bucket.tokens_added_per_period);
    EXPECT_EQ(8192, fast.token_bucket.bytes_per_token);
    EXPECT_EQ(0, fast.token_bucket.period.sec);
    EXPECT_EQ(10000000u, fast.token_bucket.period.nanosec);
    EXPECT_EQ(0, fast.token_bucket.tokens_leaked_per_period);   // the default's
    EXPECT_EQ(DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, fast.scheduling_policy);

    const DDS_FlowControllerProperty_t other = propertyOf("dds.flow_controller.token_bucket.fast");
    // The word for unlimited was written in mixed case above and still reads as -1, whereas policy
    // names must match in case.
    EXPECT_EQ(-1, other.token_bucket.max_tokens);
    EXPECT_EQ(DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY, other.scheduling_policy);

    const DDS_FlowControllerProperty_t slow = propertyOf("dds.flow_controller.token_bucket.slow");
    // Both unreadable values leave the default's in place: the EDF policy and -1 added tokens. The
    // good key of the same controller still takes effect.
    EXPECT_EQ(DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, slow.scheduling_policy);
    EXPECT_EQ(-1, slow.token_bucket.tokens_added_per_period);
    EXPECT_EQ(2048, slow.token_bucket.bytes_per_token);
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_flowcontroller(participant(), "dds.flow_controller.token_bucket.lonely"));

    // Applied again: existing controllers are updated; a refused change (another policy) leaves the
    // controller as it was and the set-up still succeeds.
    auto again = properties();
    // Only max_tokens is given for "fast_flow" this time. The period checked afterwards is still
    // 10 ms, so an update starts from the controller's present values and not from the default.
    add(again, "dds.flow_controller.token_bucket.fast_flow.token_bucket.max_tokens", "64");
    add(again, "dds.flow_controller.token_bucket.fast.scheduling_policy", "ROUND_ROBIN");
    // This value is valid on its own, but it is refused together with the policy change, since a
    // controller's keys are applied as one property. The count therefore stays -1 and does not
    // become 5.
    add(again, "dds.flow_controller.token_bucket.fast.token_bucket.max_tokens", "5");
    {
        LogCapture log;
        EXPECT_EQ(0, DDS_DomainParticipant_setup_flow_controllers(participant(), &again));
    }
    EXPECT_EQ(64, propertyOf("dds.flow_controller.token_bucket.fast_flow").token_bucket.max_tokens);
    EXPECT_EQ(10000000u, propertyOf("dds.flow_controller.token_bucket.fast_flow").token_bucket.period.nanosec);
    EXPECT_EQ(-1, propertyOf("dds.flow_controller.token_bucket.fast").token_bucket.max_tokens);

    // Both policies hold the entries added to them, so each is finalized once, after its last use.
    DDS_PropertyQosPolicy_finalize(&policy);
    DDS_PropertyQosPolicy_finalize(&again);
}

// The API controller drives its core controller: an on-demand one releases a job per trigger.
TEST_F(FlowControllers, TriggerReleasesQueuedJobs)
{
    DDS_FlowController *fc = DDS_DomainParticipant_lookup_flowcontroller(participant(), DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
    ASSERT_NE(nullptr, fc);
    DAVEFlowController *core = DDS_FlowController_get_presentation_flow_controllerI(fc);
    int sent = 0;
    // A lambda without captures converts to the plain function pointer a C interface takes, so the
    // counter travels through the void pointer instead.
    auto send = [](void *param) { ++*static_cast<int *>(param); };
    // Queueing alone must not run the job: sent is still 0 right after. It points to a local
    // variable, so the job also has to run before the test returns.
    ASSERT_TRUE(DAVEFlowController_enqueue(core, 1, 0, 0, 100, send, &sent));
    EXPECT_EQ(0, sent);
    // The job has run by the time the trigger returns, so the counter can be read without waiting.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_FlowController_trigger_flow(fc));
    EXPECT_EQ(1, sent);
    // A controller in use cannot be deleted.
    DAVEFlowController_attachSource(core);
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_flowcontroller(participant(), fc));
    }
    // The attached source is what blocked the deletion. It is taken off again so that TearDown
    // deletes the participant with no source left on its controller.
    DAVEFlowController_detachSource(core, 1);
}

// Each participant has controllers of its own: another participant neither finds nor deletes them.
TEST_F(FlowControllers, ControllersBelongToTheirParticipant)
{
    // Both participants are in domain 0, so the separation tested here comes from the participant
    // and not from the domain.
    DDS_DomainParticipant *other = DDS_DomainParticipantFactory_create_participant_disabled(
            factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, other);
    DDS_FlowController *mine =
            DDS_DomainParticipant_create_flowcontroller(participant(), "mine", &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_flowcontroller(other, "mine"));
    // The builtin names exist in both participants, so a lookup succeeds in each but must give two
    // different objects.
    EXPECT_NE(DDS_DomainParticipant_lookup_flowcontroller(other, DDS_DEFAULT_FLOW_CONTROLLER_NAME),
              DDS_DomainParticipant_lookup_flowcontroller(participant(), DDS_DEFAULT_FLOW_CONTROLLER_NAME));
    {
        LogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_flowcontroller(other, mine));
        EXPECT_TRUE(log.contains("of another participant"));
    }
    EXPECT_EQ(other, DDS_FlowController_get_participant(
                             DDS_DomainParticipant_lookup_flowcontroller(other, DDS_FIXED_RATE_FLOW_CONTROLLER_NAME)));
    // The refused attempt left the controller intact, and its owner can still delete it.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_flowcontroller(participant(), mine));
    // The fixture deletes only its own participant, so this one has to be deleted here.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, other));
}

// A property to the core's form and back: the scheduling policy is checked both ways, negative
// counts reach the core as -1, the vendor-specific flag stays the property's own.
TEST(FlowControllerPropertyPresentation, ConvertedBothWaysWithPolicyChecked)
{
    DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    property.scheduling_policy = DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY;
    property.token_bucket.max_tokens = -7;
    property.token_bucket.tokens_added_per_period = 4;
    property.token_bucket.bytes_per_token = 2048;
    property.token_bucket.period = DDS_Duration_t{0, 10000000};
    // The core form starts zeroed, so the values checked below come from the conversion.
    DAVEFlowControllerProperty core{};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_FlowControllerProperty_to_presentation_qos(&property, &core));
    EXPECT_EQ(core.schedulingPolicy, 2);
    // Every negative count becomes the same -1, so the original -7 is lost: the way back below
    // gives -1 as well.
    EXPECT_EQ(core.maxTokens, -1);
    EXPECT_EQ(core.tokensAddedPerPeriod, 4);
    EXPECT_EQ(core.bytesPerToken, 2048);

    // The target starts from the default with the mark set. The core form does not supply the
    // mark, so it must still be true after the conversion.
    DDS_FlowControllerProperty_t back = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    back.is_vendor_specific = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_FlowControllerProperty_from_presentation_qos(&back, &core));
    EXPECT_EQ(back.scheduling_policy, DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY);
    EXPECT_EQ(back.token_bucket.max_tokens, -1);
    EXPECT_EQ(back.token_bucket.period.nanosec, 10000000u);
    EXPECT_TRUE(back.is_vendor_specific);

    // The other fields are still those that converted above, so the policy alone causes the
    // refusal. The value 3 lies just above the 2 that stands for highest priority first in the
    // core.
    property.scheduling_policy = static_cast<DDS_FlowControllerSchedulingPolicy>(3);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_FlowControllerProperty_to_presentation_qos(&property, &core));
    // The reverse direction is tried with a code below the valid range. Since back already holds a
    // policy from the earlier conversion, a refused call that wrote to it would show.
    core.schedulingPolicy = -1;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_FlowControllerProperty_from_presentation_qos(&back, &core));
    EXPECT_EQ(back.scheduling_policy, DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY);  // untouched
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_FlowControllerProperty_to_presentation_qos(nullptr, &core));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_FlowControllerProperty_from_presentation_qos(&back, nullptr));
}
