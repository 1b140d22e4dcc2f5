// An enabled participant with two registered types: an unkeyed struct Num { long x; } and a keyed
// struct Keyed { @key long id; long x; }, and a plain filter class "threshold" for the
// content-filtered topics (parameter 0 is a number; a Num sample passes when its x is above it).
#ifndef redevadi_tests_topic_fixture_h
#define redevadi_tests_topic_fixture_h

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "test_type_plugin.h"

namespace topictest {

// Sets up and takes down the surroundings of a topic test. SetUp makes the type codes, then the
// test types built on them, then a participant that registers both; TearDown goes the other way,
// so that no participant still refers to a type when it is freed. The filter callbacks share one
// count of live compiled thresholds: compile raises it, finalize lowers it, and TearDown expects
// zero, which makes a forgotten finalize fail the test that caused it. The create and register
// helpers fall back to the fixture's own participant when given none.
struct Num {
    int32_t x;
};

// The static local of an inline function is one object for the whole program, so every file that
// includes this header sees the same count. It is atomic, so it can change on whichever thread
// compiles or finalizes.
inline std::atomic<int> &liveCompileCount()
{
    static std::atomic<int> count{0};
    return count;
}
inline int liveCompiles() { return liveCompileCount().load(); }

// Accepts "x > %0" with one numeric parameter, and "any" with any parameters (passes everything).
inline DDS_ReturnCode_t thresholdCompile(void *, void **compiled, const char *expression,
                                         const DDS_StringSeq *parameters, const DDS_TypeCode *, const char *, void *old)
{
    // A recompilation passes the former program in old. It is freed and taken off the count here,
    // so a successful replacement leaves the count where it was.
    if (old != nullptr) {
        delete static_cast<int32_t *>(old);
        liveCompileCount().fetch_sub(1);
    }
    *compiled = nullptr;
    DDS_StringSeq *sequence = const_cast<DDS_StringSeq *>(parameters);
    // This branch does not look at the parameters, so an empty sequence will do. The smallest
    // int32_t is written as a subtraction because 2147483648 does not fit an int.
    if (std::strcmp(expression, "any") == 0) {
        *compiled = new int32_t(-2147483647 - 1);
        liveCompileCount().fetch_add(1);
        return DDS_RETCODE_OK;
    }
    // The length is checked here so that element 0 exists when it is fetched below.
    if (std::strcmp(expression, "x > %0") != 0 || DDS_StringSeq_get_length(sequence) < 1) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const char *text = DDS_StringSeq_get(sequence, 0);
    char *end = nullptr;
    const long threshold = std::strtol(text, &end, 10);
    // When end equals text no digit was read, as with an empty string; a character left at end is
    // trailing text. So "3" gives 3 and "3a" is refused.
    if (end == text || *end != '\0') {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *compiled = new int32_t(static_cast<int32_t>(threshold));
    liveCompileCount().fetch_add(1);
    return DDS_RETCODE_OK;
}

// Reads the sample as a Num, so the filter suits only types laid out like it. The comparison is
// strict: with threshold 3, x = 3 fails and x = 4 passes.
inline DDS_Boolean thresholdEvaluate(void *, void *compiled, const void *sample, const DDS_FilterSampleInfo *)
{
    return static_cast<const Num *>(sample)->x > *static_cast<int32_t *>(compiled) ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE;
}

inline void thresholdFinalize(void *, void *compiled)
{
    // A refused compile leaves null in compiled; nothing was counted for it, so nothing is
    // subtracted.
    if (compiled != nullptr) {
        delete static_cast<int32_t *>(compiled);
        liveCompileCount().fetch_sub(1);
    }
}

inline DDS_ContentFilter thresholdFilter(void *data = nullptr)
{
    DDS_ContentFilter filter{};
    filter.compile = &thresholdCompile;
    filter.evaluate = &thresholdEvaluate;
    filter.finalize = &thresholdFinalize;
    filter.filter_data = data;
    return filter;
}

class TopicFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(nullptr, factory_);
        DDS_TypeCodeFactory *types = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(types, DDS_TK_LONG);
        numTc_ = DDS_TypeCodeFactory_create_struct_tc(types, "Num", &none, &ex);
        DDS_TypeCode_add_member(numTc_, "x", 0, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        keyedTc_ = DDS_TypeCodeFactory_create_struct_tc(types, "Keyed", &none, &ex);
        DDS_TypeCode_add_member(keyedTc_, "id", 0, longTc, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(keyedTc_, "x", 1, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        num_ = std::make_unique<testsupport::TestType>(numTc_, "Num");
        keyed_ = std::make_unique<testsupport::TestType>(keyedTc_, "Keyed");
        ASSERT_TRUE(num_->valid());
        ASSERT_TRUE(keyed_->valid());
        // Starts from zero, so that a leak in one test is not charged to the next.
        liveCompileCount() = 0;
        if (!withParticipant_) {
            return;
        }
        participant_ = createParticipant();
        ASSERT_NE(nullptr, participant_);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(participant_, "Num", num_->plugin(), nullptr));
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DomainParticipant_register_type(participant_, "Keyed", keyed_->plugin(), nullptr));
        liveCompileCount() = 0;
    }

    void TearDown() override
    {
        // Contained entities go first, because a participant that still has some refuses deletion.
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant_));
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
        }
        // Checked only after the participant is gone, since its deletion finalizes the filters
        // still in use.
        EXPECT_EQ(0, liveCompiles());
        num_.reset();
        keyed_.reset();
        DDS_TypeCodeFactory *types = DDS_TypeCodeFactory_get_instance();
        DDS_TypeCodeFactory_delete_tc(types, numTc_, nullptr);
        DDS_TypeCodeFactory_delete_tc(types, keyedTc_, nullptr);
    }

    DDS_DomainParticipant *createParticipant(bool enabled = true, DDS_Long domain = 3)
    {
        return enabled ? DDS_DomainParticipantFactory_create_participant(factory_, domain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                         nullptr, DDS_STATUS_MASK_NONE)
                       : DDS_DomainParticipantFactory_create_participant_disabled(
                                 factory_, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    }

    DDS_Topic *createTopic(const char *name, const char *type, DDS_DomainParticipant *participant = nullptr)
    {
        return DDS_DomainParticipant_create_topic(participant != nullptr ? participant : participant_, name, type,
                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    }

    DDS_ReturnCode_t registerThreshold(DDS_DomainParticipant *participant = nullptr, void *data = nullptr)
    {
        const DDS_ContentFilter filter = thresholdFilter(data);
        return DDS_DomainParticipant_register_contentfilter(participant != nullptr ? participant : participant_,
                                                            "threshold", &filter);
    }

    // A derived fixture clears this before calling SetUp to get the types without a participant.
    bool withParticipant_ = true;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_TypeCode *numTc_ = nullptr;
    DDS_TypeCode *keyedTc_ = nullptr;
    std::unique_ptr<testsupport::TestType> num_;
    std::unique_ptr<testsupport::TestType> keyed_;
};

}  // namespace topictest

#endif
