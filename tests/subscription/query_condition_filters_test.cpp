// The distinct query filters a reader holds (reader_resource_limits.max_query_condition_filters):
// query conditions that differ only in their state masks share one filter; a condition or a
// parameter change needing one beyond the limit is refused and changes nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "subscription_fixture.h"

namespace {

using subtest::Shape;
using subtest::SubscriptionTest;

// Fixture helpers that make a reader with a given filter limit, build and change one-parameter
// query conditions on it, and look at a condition from two sides. parameterOf shows what the
// condition reports, selected shows what its filter lets through; a refused change has to leave
// both as they were.
class QueryConditionFiltersTest : public SubscriptionTest {
protected:
    // Reliable delivery with keep-all history keeps the published samples in the reader, so one
    // missing from a result was left out by the condition and not lost or replaced. Returns null
    // when creation fails; the caller checks.
    DDS_DataReader *createLimitedReader(DDS_Long filters)
    {
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in
        // a function that returns one.
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &rq), DDS_RETCODE_OK);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        rq.reader_resource_limits.max_query_condition_filters = filters;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                                                  &rq, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&rq);
        return reader;
    }

    // Returns null when the reader refuses the condition, which some steps expect, so the result
    // is not checked here. The parameter sequence is released before the return.
    static DDS_QueryCondition *query(DDS_DataReader *reader, DDS_SampleStateMask states, const char *expression,
                                     const char *parameter)
    {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
        // The element owns its string. Replacing it through the reference stores a copy, which
        // finalize can free; a literal assigned directly could not be freed.
        DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), parameter);
        DDS_QueryCondition *condition = DDS_DataReader_create_querycondition(
                reader, states, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, expression, &parameters);
        DDS_StringSeq_finalize(&parameters);
        return condition;
    }

    // Hands the return code on unchecked, because a refusal is a valid outcome for the caller.
    static DDS_ReturnCode_t setParameter(DDS_QueryCondition *condition, const char *parameter)
    {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
        DDS_String_replace(DDS_StringSeq_get_reference(&parameters, 0), parameter);
        const DDS_ReturnCode_t rc = DDS_QueryCondition_set_query_parameters(condition, &parameters);
        DDS_StringSeq_finalize(&parameters);
        return rc;
    }

    static std::string parameterOf(DDS_QueryCondition *condition)
    {
        DDS_StringSeq current = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_QueryCondition_get_query_parameters(condition, &current), DDS_RETCODE_OK);
        // A length other than one gives "?", which equals none of the parameters the steps set,
        // instead of reading an element that is not there.
        std::string value = DDS_StringSeq_get_length(&current) == 1 ? DDS_StringSeq_get(&current, 0) : "?";
        DDS_StringSeq_finalize(&current);
        return value;
    }

    /* The x of the samples a read with the condition returns, in ascending order. */
    std::vector<int32_t> selected(DDS_DataReader *reader, DDS_QueryCondition *condition)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        std::vector<int32_t> xs;
        // Length and maximum 0 with no buffer ask for a loan and not for a copy. The last argument
        // makes it a read, so the samples stay for later steps, though marked as read.
        const DDS_ReturnCode_t rc = DDS_DataReader_read_or_take_w_condition_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(Shape), -1,
                DDS_QueryCondition_as_readcondition(condition), DDS_BOOLEAN_FALSE);
        // Only DDS_RETCODE_OK brings a loan. The values are copied out before it is returned,
        // since the records belong to the reader.
        if (rc == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < count; ++i) {
                xs.push_back(static_cast<Shape *>(received[i])->x);
            }
            EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, &infos), DDS_RETCODE_OK);
        } else {
            EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
        }
        // Sorting frees the expected lists from the order in which the reader visits its
        // instances.
        std::sort(xs.begin(), xs.end());
        return xs;
    }
};

/* One reader with room for two filters holds samples x = 5, 7, 500, 700; each step creates a
 * condition, changes one's parameter or deletes one, and says what the reader then selects. */
TEST_F(QueryConditionFiltersTest, ConditionsShareFiltersWithinTheLimit)
{
    DDS_DataReader *limited = createLimitedReader(2);
    DDS_DataReader *none = createLimitedReader(0);
    ASSERT_NE(limited, nullptr);
    ASSERT_NE(none, nullptr);
    startWriter();
    for (const auto &[id, x] : {std::pair{1, 5}, {2, 500}, {3, 7}, {4, 700}}) {
        publish(id, x);
    }
    // The samples must all be in before the first step, as each step compares with the full
    // selection.
    ASSERT_TRUE(waitForSamples(4, limited));

    enum class Op { Create, Set, Delete };
    struct Step {
        const char *rule;
        Op op;
        int slot;                    // the condition created, changed or deleted
        DDS_SampleStateMask states;  // Create
        const char *expression;      // Create
        const char *parameter;       // Create, Set
        bool succeeds;               // Create: made; Set: OK (else OUT_OF_RESOURCES, nothing changed)
        // Not looked at when the slot is empty after the step, so a refused Create and a Delete
        // leave it empty.
        std::vector<int32_t> selects;  // what the slot's condition selects afterwards (Create, Set)
    };
    // The steps depend on their order. After the third, "x > 100" serves slots 0 and 1 and "x <
    // 10" serves slot 2, so the limit of 2 is reached. Giving slot 0 the parameter 6 would need a
    // third filter while slot 1 still uses the first. The READ mask of slot 1 finds 500 and 700
    // only because the step before it has read them.
    const std::vector<Step> steps = {
            {"a first filter", Op::Create, 0, DDS_ANY_SAMPLE_STATE, "x > %0", "100", true, {500, 700}},
            {"the same query with other state masks shares it", Op::Create, 1, DDS_READ_SAMPLE_STATE, "x > %0",
             "100", true, {500, 700}},
            {"a second filter", Op::Create, 2, DDS_ANY_SAMPLE_STATE, "x < %0", "10", true, {5, 7}},
            {"a third one is beyond the limit", Op::Create, 3, DDS_ANY_SAMPLE_STATE, "x < %0", "600", false, {}},
            {"a shared filter's parameters need a filter of their own: beyond the limit", Op::Set, 0, 0, nullptr, "6",
             false, {500, 700}},
            {"an unshared filter changes in place", Op::Set, 2, 0, nullptr, "6", true, {5}},
            {"the query of another filter takes that one", Op::Create, 3, DDS_ANY_SAMPLE_STATE, "x < %0", "6", true,
             {5}},
            {"the sharing condition goes", Op::Delete, 1, 0, nullptr, nullptr, true, {}},
            {"now unshared, the first filter changes", Op::Set, 0, 0, nullptr, "6", true, {7, 500, 700}},
            {"parameters equal to another filter's share it", Op::Set, 0, 0, nullptr, "100", true, {500, 700}},
    };
    DDS_QueryCondition *conditions[4] = {};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.rule);
        // A reference, so that creating and deleting update the slot for the steps that follow.
        DDS_QueryCondition *&condition = conditions[step.slot];
        if (step.op == Op::Create) {
            condition = query(limited, step.states, step.expression, step.parameter);
            ASSERT_EQ(condition != nullptr, step.succeeds);
        } else if (step.op == Op::Set) {
            // Taken before the change, so that a refused one can be compared with it.
            const std::string before = parameterOf(condition);
            EXPECT_EQ(setParameter(condition, step.parameter),
                      step.succeeds ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES);
            EXPECT_EQ(parameterOf(condition), step.succeeds ? std::string(step.parameter) : before);
        } else {
            ASSERT_EQ(DDS_DataReader_delete_readcondition(limited, DDS_QueryCondition_as_readcondition(condition)),
                      DDS_RETCODE_OK);
            condition = nullptr;
        }
        if (condition != nullptr) {
            // After a refused Set this shows that the old filter still works: slot 0 keeps
            // selecting 500 and 700, where the parameter 6 would add 7.
            EXPECT_EQ(selected(limited, condition), step.selects);
        }
    }
    // A reader with no room for filters makes no query condition; read conditions need none.
    EXPECT_EQ(query(none, DDS_ANY_SAMPLE_STATE, "x > %0", "1"), nullptr);
    DDS_ReadCondition *read =
            DDS_DataReader_create_readcondition(none, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(read, nullptr);
    // Slots 0, 2 and 3 still hold conditions here, which go with the reader's contained entities.
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(limited), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(none), DDS_RETCODE_OK);
}

}  // namespace
