// The participant's status records: initial values, copy, and equality down to a nanosecond.
#include "redevadi/domain/dds_c_domain_participant_status.h"
#include "test_support.h"

namespace {

// Follows one record through initialize, copy and equality, then checks how null arguments are
// handled. The equality functions accept null and report a result, while initialize, copy and
// finalize return a bad parameter code.
TEST(ParticipantStatus, ProtocolStatusStartsWithAnInvalidTimeAndCopiesWhole)
{
    DDS_DomainParticipantProtocolStatus a;
    DDS_DomainParticipantProtocolStatus b;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_initialize(&a));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_initialize(&b));
    EXPECT_TRUE(DDS_DomainParticipantProtocolStatus_equals(&a, &b));
    EXPECT_EQ(0, DDS_Time_compare(&a.interpreter_time, &DDS_TIME_INVALID));
    EXPECT_EQ(0, a.interpreter_count_1);

    // One differing counter is enough to make the records unequal.
    a.interpreter_count_2 = 42;
    EXPECT_FALSE(DDS_DomainParticipantProtocolStatus_equals(&a, &b));
    a.interpreter_time.sec = 5;
    // b now differs from a in a counter and in the time; the copy has to bring both across.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_copy(&b, &a));
    EXPECT_TRUE(DDS_DomainParticipantProtocolStatus_equals(&a, &b));
    // The seconds still agree, so only a comparison that includes nanoseconds can see this.
    b.interpreter_time.nanosec += 1;
    EXPECT_FALSE(DDS_DomainParticipantProtocolStatus_equals(&a, &b));

    EXPECT_TRUE(DDS_DomainParticipantProtocolStatus_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantProtocolStatus_equals(&a, nullptr));
    // Started just before the failing calls, so the message looked for comes from one of them.
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantProtocolStatus_initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantProtocolStatus_copy(&a, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantProtocolStatus_finalize(nullptr));
    EXPECT_TRUE(capture.contains("Bad parameter: source"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_finalize(&a));
}

TEST(ParticipantStatus, IdentityNoticeComparesTheExpiryTime)
{
    DDS_InvalidLocalIdentityAdvanceNoticeStatus a;
    DDS_InvalidLocalIdentityAdvanceNoticeStatus b;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_InvalidLocalIdentityAdvanceNoticeStatus_initialize(&a));
    EXPECT_EQ(0, a.credential_expiry_time.sec);
    EXPECT_EQ(0u, a.credential_expiry_time.nanosec);
    a.credential_expiry_time = {1700000000, 999999999};
    // b has not been initialized, so the copy itself must write whatever the equality below reads.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_InvalidLocalIdentityAdvanceNoticeStatus_copy(&b, &a));
    EXPECT_TRUE(DDS_InvalidLocalIdentityAdvanceNoticeStatus_equals(&a, &b));
    // 999999999 becomes 999999998 within the same second: the smallest difference the type can
    // express.
    b.credential_expiry_time.nanosec -= 1;
    EXPECT_FALSE(DDS_InvalidLocalIdentityAdvanceNoticeStatus_equals(&a, &b));
    EXPECT_FALSE(DDS_InvalidLocalIdentityAdvanceNoticeStatus_equals(nullptr, &b));
    EXPECT_TRUE(DDS_InvalidLocalIdentityAdvanceNoticeStatus_equals(nullptr, nullptr));
    testsupport::LogCapture capture;
    // Here the destination is null, so the message names self; a null source is reported as source
    // in the test above.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_InvalidLocalIdentityAdvanceNoticeStatus_copy(nullptr, &a));
    EXPECT_TRUE(capture.contains("Bad parameter: self"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_InvalidLocalIdentityAdvanceNoticeStatus_finalize(&a));
}

}  // namespace
