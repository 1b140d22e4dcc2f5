// A data reader's QoS through the core reader QoS and back: every policy the core record holds
// comes back as it went; a NULL argument is refused.
#include <gtest/gtest.h>

#include "redevadi.h"
#include "subscription/dds_c_datareader_qos_from_presentation.h"
#include "subscription/dds_c_subscription_impl.h"

namespace {

TEST(DataReaderQosPresentation, PoliciesComeBackAsTheyWent)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos.history.depth = 7;
    qos.resource_limits.max_samples = 70;
    qos.deadline.period = DDS_Duration_t{3, 500};
    qos.latency_budget.duration = DDS_Duration_t{0, 2000};
    qos.time_based_filter.minimum_separation = DDS_Duration_t{1, 0};
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    qos.reader_data_lifecycle.autopurge_nowriter_samples_delay = DDS_Duration_t{9, 0};
    const DDS_Octet octets[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&qos.user_data.value, octets, 3));

    DAVEPsReaderQos core;
    ASSERT_EQ(DDS_DataReaderQos_to_presentation_qosI(&qos, &core), DDS_RETCODE_OK);
    DDS_DataReaderQos back;
    DDS_DataReaderQos_initialize(&back);
    ASSERT_EQ(DDS_DataReaderQos_from_presentation_qos(&back, &core), DDS_RETCODE_OK);

    EXPECT_EQ(back.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(back.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(back.history.depth, 7);
    EXPECT_EQ(back.resource_limits.max_samples, 70);
    EXPECT_EQ(DDS_Duration_compare(&back.deadline.period, &qos.deadline.period), 0);
    EXPECT_EQ(DDS_Duration_compare(&back.time_based_filter.minimum_separation, &qos.time_based_filter.minimum_separation),
              0);
    EXPECT_EQ(back.ownership.kind, DDS_EXCLUSIVE_OWNERSHIP_QOS);
    EXPECT_EQ(back.destination_order.kind, DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS);
    EXPECT_EQ(DDS_Duration_compare(&back.reader_data_lifecycle.autopurge_nowriter_samples_delay,
                                   &qos.reader_data_lifecycle.autopurge_nowriter_samples_delay),
              0);
    ASSERT_EQ(DDS_OctetSeq_get_length(&back.user_data.value), 3);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&back.user_data.value, 2), 3);

    EXPECT_EQ(DDS_DataReaderQos_from_presentation_qos(nullptr, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReaderQos_from_presentation_qos(&back, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_DataReaderQos_finalize(&back);
    DDS_DataReaderQos_finalize(&qos);
}

/* The type-consistency policy reaches the core reader as the application set it (AUTO as allow
 * coercion), flags included, and comes back from it. */
TEST(DataReaderQosPresentation, TypeConsistencyReachesTheCore)
{
    struct Case {
        DDS_TypeConsistencyKind kind;
        int32_t coreKind;
        DDS_TypeConsistencyKind back;
        bool flags;
    };
    const Case cases[] = {
        {DDS_AUTO_TYPE_COERCION, 1, DDS_ALLOW_TYPE_COERCION, false},
        {DDS_ALLOW_TYPE_COERCION, 1, DDS_ALLOW_TYPE_COERCION, true},
        {DDS_DISALLOW_TYPE_COERCION, 0, DDS_DISALLOW_TYPE_COERCION, true},
    };
    for (const Case &c : cases) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.type_consistency.kind = c.kind;
        if (c.flags) {
            qos.type_consistency.ignore_sequence_bounds = DDS_BOOLEAN_FALSE;
            qos.type_consistency.ignore_string_bounds = DDS_BOOLEAN_FALSE;
            qos.type_consistency.ignore_member_names = DDS_BOOLEAN_TRUE;
            qos.type_consistency.prevent_type_widening = DDS_BOOLEAN_TRUE;
            qos.type_consistency.force_type_validation = DDS_BOOLEAN_TRUE;
        }
        DAVEPsReaderQos core;
        ASSERT_EQ(DDS_DataReaderQos_to_presentation_qosI(&qos, &core), DDS_RETCODE_OK) << c.kind;
        EXPECT_EQ(core.typeConsistency.kind, c.coreKind) << c.kind;
        EXPECT_EQ(core.typeConsistency.ignoreSequenceBounds, c.flags ? 0 : 1) << c.kind;
        EXPECT_EQ(core.typeConsistency.ignoreStringBounds, c.flags ? 0 : 1) << c.kind;
        EXPECT_EQ(core.typeConsistency.ignoreMemberNames, c.flags ? 1 : 0) << c.kind;
        EXPECT_EQ(core.typeConsistency.preventTypeWidening, c.flags ? 1 : 0) << c.kind;
        EXPECT_EQ(core.typeConsistency.forceTypeValidation, c.flags ? 1 : 0) << c.kind;

        DDS_DataReaderQos back;
        DDS_DataReaderQos_initialize(&back);
        ASSERT_EQ(DDS_DataReaderQos_from_presentation_qos(&back, &core), DDS_RETCODE_OK);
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
    EXPECT_NE(DDS_DataReaderQos_to_presentation_qosI(&qos, &core), DDS_RETCODE_OK);
    DDS_DataReaderQos_finalize(&qos);
}

}  // namespace
