// User-object policy: defaults, equality, consistency tables, totals, saves against a base and the
// conversions into the participant and service properties.
#include <string>

#include "dave/qos/dave_qos_participant_limits.h"
#include "redevadi/qos/dds_c_qos_user_object.h"
#include "test_qos_support.h"

namespace {

// The policy tests start from the library's default policy, change a few members and check what
// the C functions return, write or log. A size and alignment pair is combined with a record size
// from kSizes into a total, and the totals are stored in a participant or service property.
// Reading a property back yields those totals instead of the sizes first given, so the service
// round trip is compared through the record sizes as well as by plain equality. Log lines and XML
// text are captured, which makes message wording and order part of what is checked.
class QosUserObject : public testsupport::HeapCheckedTest {};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Distinct record sizes, some not multiples of 16, so a total shows which record it used.
constexpr DDS_UserObjectRecordSizesI kSizes = {1000, 200, 300, 400, 501, 600, 701, 80, 90, 100, 111};

// The library fills every member, so a test that changes one setting leaves the other ten at size
// 0 and alignment 8.
DDS_UserObjectQosPolicy defaultPolicy()
{
    DDS_UserObjectQosPolicy policy;
    DDS_UserObjectQosPolicy_get_default(&policy);
    return policy;
}

TEST_F(QosUserObject, DefaultsAndEquals)
{
    DDS_UserObjectQosPolicy a = defaultPolicy();
    const DDS_UserObjectSettings_t *all = &a.participant_user_object;
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(all[i].size, 0) << i;
        EXPECT_EQ(all[i].alignment, 8) << i;
    }
    // Neither 5 is a default, so equality with an untouched member of the policy shows that the
    // call below wrote both fields.
    DDS_UserObjectSettings_t s {5, 5};
    DDS_UserObjectSettings_get_defaultI(&s);
    EXPECT_TRUE(DDS_UserObjectSettings_equals(&s, &a.flow_controller_user_object));
    EXPECT_TRUE(DDS_UserObjectSettings_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_UserObjectSettings_equals(&s, nullptr));

    DDS_UserObjectQosPolicy b = a;
    EXPECT_TRUE(DDS_UserObjectQosPolicy_equals(&a, &b));
    EXPECT_TRUE(DDS_UserObjectQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_UserObjectQosPolicy_equals(&a, nullptr));
    // Alignment of the last member is changed first, then size of the first member. A comparison
    // that skipped a field or stopped early would miss one of the two.
    b.flow_controller_user_object.alignment = 16;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_equals(&a, &b));
    // Restores the alignment, so the next inequality can come from the size alone.
    b = a;
    b.participant_user_object.size = 1;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_equals(&a, &b));
    EXPECT_TRUE(DDS_UserObjectQosPolicy_is_consistentI(&a));
}

TEST_F(QosUserObject, SettingsConsistency)
{
    struct Case {
        DDS_Long size, alignment;
        bool ok;
        const char *message;
    };
    // Zero and negative alignments give the range message, other refused ones the power-of-two
    // message; 1024 is the largest accepted here, and 2048 gets the latter message too. The record
    // size plays no part in this check: 2147483647 passes, although adding a 1000-byte record to
    // it fails in Totals.
    const Case cases[] = {
        {0, 1, true, ""},           {10, 2, true, ""},
        {10, 64, true, ""},         {0, 1024, true, ""},
        {0, 0, false, "alignment range"},
        {0, -8, false, "alignment range"},
        {0, 3, false, "alignment!= 2^x"},
        {0, 2048, false, "alignment!= 2^x"},
        {0, 24, false, "alignment!= 2^x"},
        {-1, 8, false, "inconsistent QoS policy: size"},
        {2147483647, 8, true, ""},
    };
    for (const Case &c : cases) {
        const DDS_UserObjectSettings_t s {c.size, c.alignment};
        // expectCheck wants exactly one log line from a refused setting and none from an accepted
        // one. The size/alignment label identifies the failing row.
        qostest::expectCheck(qostest::check([&] { return DDS_UserObjectSettings_is_consistentI(&s) != 0; }), c.ok,
                             c.message, std::to_string(c.size) + "/" + std::to_string(c.alignment));
    }
}

TEST_F(QosUserObject, PolicyConsistencyNamesMemberInCheckOrder)
{
    struct Case {
        // A pointer to member lets one loop body break each setting in turn.
        DDS_UserObjectSettings_t DDS_UserObjectQosPolicy::*member;
        const char *name;
    };
    // Each name must match the text the library logs for that member. Every row gets a fresh
    // policy with a single fault, so the order of the rows does not matter.
    const Case cases[] = {
        {&DDS_UserObjectQosPolicy::participant_user_object, "participant_user_object"},
        {&DDS_UserObjectQosPolicy::topic_user_object, "topic_user_object"},
        {&DDS_UserObjectQosPolicy::content_filtered_topic_user_object, "content_filtered_topic_user_object"},
        {&DDS_UserObjectQosPolicy::publisher_user_object, "publisher_user_object"},
        {&DDS_UserObjectQosPolicy::data_writer_user_object, "data_writer_user_object"},
        {&DDS_UserObjectQosPolicy::subscriber_user_object, "subscriber_user_object"},
        {&DDS_UserObjectQosPolicy::data_reader_user_object, "data_reader_user_object"},
        {&DDS_UserObjectQosPolicy::read_condition_user_object, "read_condition_user_object"},
        {&DDS_UserObjectQosPolicy::query_condition_user_object, "query_condition_user_object"},
        {&DDS_UserObjectQosPolicy::index_condition_user_object, "index_condition_user_object"},
        {&DDS_UserObjectQosPolicy::flow_controller_user_object, "flow_controller_user_object"},
    };
    for (const Case &c : cases) {
        DDS_UserObjectQosPolicy p = defaultPolicy();
        (p.*c.member).size = -1;
        // A refused policy logs two lines: the settings check first reports the bad field, then
        // the policy check names the member that held it.
        const auto checked = qostest::check([&] { return DDS_UserObjectQosPolicy_is_consistentI(&p) != 0; });
        EXPECT_FALSE(checked.result) << c.name;
        // This has to be an ASSERT, because the lines below index both entries and would read past
        // the end of a shorter list.
        ASSERT_EQ(checked.lines.size(), 2u) << c.name;
        EXPECT_TRUE(contains(checked.lines[0].text, "inconsistent QoS policy: size")) << checked.lines[0].text;
        EXPECT_TRUE(contains(checked.lines[1].text, std::string("inconsistent QoS policy: ") + c.name))
                << checked.lines[1].text;
    }
    // The content-filtered topic is checked after the data reader, so a bad reader is named first.
    DDS_UserObjectQosPolicy p = defaultPolicy();
    // The two faults give different messages: 3 is not a power of two, while 0 is out of range.
    // The first line therefore tells which member was reached, and a count of two shows that
    // checking stops at the first bad member.
    p.content_filtered_topic_user_object.alignment = 3;
    p.data_reader_user_object.alignment = 0;
    const auto checked = qostest::check([&] { return DDS_UserObjectQosPolicy_is_consistentI(&p) != 0; });
    ASSERT_EQ(checked.lines.size(), 2u);
    EXPECT_TRUE(contains(checked.lines[0].text, "alignment range"));
    EXPECT_TRUE(contains(checked.lines[1].text, "data_reader_user_object"));
}

TEST_F(QosUserObject, Totals)
{
    struct Case {
        DDS_Long size, alignment, record, total, totalAlignment;
    };
    // The record is rounded up to the setting's own alignment and the size is added, while the
    // reported alignment is at least 8. With 10/4 and a record of 1001, rounding gives 1004 and
    // the total is 1014, yet the alignment is 8. A negative size or alignment, or a sum above
    // 2147483647, gives -1; 2147483647 - 1000 plus 1000 just fits.
    const Case cases[] = {
        {0, 8, 1000, 1000, 8},           // nothing added: the record alone
        {0, 64, 1000, 1000, 8},          // alignment ignored without added bytes
        {10, 16, 1000, 1018, 16},        // 1000 rounded up to 1008, plus 10
        {10, 16, 1008, 1018, 16},        // already aligned
        {10, 4, 1001, 1014, 8},          // small alignments still give 8
        {10, 1, 1001, 1011, 8},
        {-1, 8, 1000, -1, 8},
        {0, -1, 1000, -1, 8},
        {2147483647, 8, 1000, -1, 8},    // overflow
        {2147483647 - 1000, 8, 1000, 2147483647, 8},
        {10, 0, 1000, -1, 8},            // a zero alignment cannot place added bytes
    };
    for (const Case &c : cases) {
        const DDS_UserObjectSettings_t s {c.size, c.alignment};
        EXPECT_EQ(DDS_UserObjectSettings_calculate_total_sizeI(&s, c.record), c.total)
                << c.size << "/" << c.alignment << "/" << c.record;
        // The alignment call takes no record size and returns 8 even in the rows whose total is
        // -1, so failure shows in the total alone.
        EXPECT_EQ(DDS_UserObjectSettings_calculate_total_alignmentI(&s), c.totalAlignment)
                << c.size << "/" << c.alignment;
    }
}

TEST_F(QosUserObject, SaveAgainstBase)
{
    const DDS_UserObjectQosPolicy base = defaultPolicy();
    DDS_UserObjectQosPolicy p = base;
    // The policy is captured by reference, so each save sees the edits made to it up to that call.
    auto save = [&](const DDS_UserObjectQosPolicy *b, DDS_Boolean comment) {
        return qostest::saveToString([&](VOXXMLSaveContext *ctx) { DDS_UserObjectQosPolicy_save(&p, b, comment, ctx); });
    };
    // With nothing different from the base, even the enclosing element and the comment are left
    // out.
    EXPECT_EQ(save(&base, DDS_BOOLEAN_TRUE).text, "");
    EXPECT_EQ(save(&base, DDS_BOOLEAN_FALSE).text, "");

    // Only the size differs from the base here, so this member must be written without its
    // alignment of 8. The flow controller differs in both fields and gets both.
    p.data_writer_user_object.size = 32;
    p.flow_controller_user_object = {4, 16};
    const auto saved = save(&base, DDS_BOOLEAN_TRUE);
    EXPECT_FALSE(saved.failed);
    const std::string &t = saved.text;
    EXPECT_TRUE(contains(t, "<!--")) << t;
    EXPECT_TRUE(contains(t, "-->")) << t;
    EXPECT_TRUE(contains(t, "<user_object>")) << t;
    EXPECT_TRUE(contains(t, "<data_writer_user_object>")) << t;
    EXPECT_TRUE(contains(t, "<size>32</size>")) << t;
    EXPECT_TRUE(contains(t, "<alignment>16</alignment>")) << t;
    EXPECT_FALSE(contains(t, "participant_user_object")) << t;
    EXPECT_FALSE(contains(t, "<alignment>8</alignment>")) << t;
    EXPECT_LT(t.find("data_writer_user_object"), t.find("flow_controller_user_object")) << t;

    const auto plain = save(&base, DDS_BOOLEAN_FALSE);
    EXPECT_FALSE(contains(plain.text, "<!--")) << plain.text;
    EXPECT_TRUE(contains(plain.text, "<user_object>")) << plain.text;

    // Without a base every member is written, in the record's order.
    const auto full = save(nullptr, DDS_BOOLEAN_FALSE).text;
    // The first member must be found beyond offset 0, which holds because the enclosing tag comes
    // before it.
    size_t last = 0;
    for (const char *name : {"participant_user_object", "topic_user_object", "content_filtered_topic_user_object",
                             "publisher_user_object", "data_writer_user_object", "subscriber_user_object",
                             "data_reader_user_object", "read_condition_user_object", "query_condition_user_object",
                             "index_condition_user_object", "flow_controller_user_object"}) {
        // The angle brackets matter: a bare search for topic_user_object would also hit inside
        // content_filtered_topic_user_object. Note that this order differs from the consistency
        // check, which reaches the content-filtered topic after the data reader.
        const size_t at = full.find(std::string("<") + name + ">");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name;
        last = at;
    }

    // A failed context stays untouched.
    const auto failed = qostest::saveToString([&](VOXXMLSaveContext *ctx) {
        // The test sets the flag itself, so the failed field would prove nothing; the empty text
        // is what shows that the save wrote nothing.
        ctx->error = 1;
        DDS_UserObjectQosPolicy_save(&p, nullptr, DDS_BOOLEAN_TRUE, ctx);
    });
    EXPECT_EQ(failed.text, "");
}

TEST_F(QosUserObject, ParticipantPropertyRoundTrip)
{
    DDS_UserObjectQosPolicy p = defaultPolicy();
    p.participant_user_object = {10, 16};
    p.topic_user_object = {3, 4};
    p.flow_controller_user_object = {1, 1024};
    DAVEParticipantProperty property {};
    ASSERT_TRUE(DDS_UserObjectQosPolicy_to_participant_propertyI(&p, &property, &kSizes));
    // The 1000-byte record rounds up to 1008 for alignment 16, and 10 more bytes make 1018. The
    // topic's 200 is already a multiple of 4, so 3 bytes give 203, with the alignment raised to 8.
    // The untouched content-filtered topic keeps its bare record of 300, and the flow controller's
    // record rounds up to 1024 before its one byte is added.
    EXPECT_EQ(property.participantUserObjectSize, 1018);
    EXPECT_EQ(property.participantUserObjectAlignment, 16);
    EXPECT_EQ(property.topicUserObjectSize, 203);
    EXPECT_EQ(property.topicUserObjectAlignment, 8);
    EXPECT_EQ(property.contentFilteredTopicUserObjectSize, 300);
    EXPECT_EQ(property.contentFilteredTopicUserObjectAlignment, 8);
    EXPECT_EQ(property.flowControllerUserObjectSize, 1025);
    EXPECT_EQ(property.flowControllerUserObjectAlignment, 1024);

    DDS_UserObjectQosPolicy back = defaultPolicy();
    DDS_UserObjectQosPolicy_from_participant_property(&back, &property);
    // The reverse conversion takes no record sizes, so it cannot subtract them: the 10 bytes asked
    // for come back as the total of 1018.
    EXPECT_EQ(back.participant_user_object.size, 1018);
    EXPECT_EQ(back.participant_user_object.alignment, 16);
    EXPECT_EQ(back.content_filtered_topic_user_object.size, 300);
    EXPECT_EQ(back.flow_controller_user_object.size, 1025);
    // Service-side members are not in the participant property.
    EXPECT_EQ(back.data_writer_user_object.size, 0);

}

TEST_F(QosUserObject, ConversionStopsAtFirstNegativeTotal)
{
    DDS_UserObjectQosPolicy p = defaultPolicy();
    // The settings check accepts this size; it is adding the 200-byte topic record that overflows
    // and turns the total into -1.
    p.topic_user_object.size = 2147483647;
    {
        DAVEParticipantProperty property {};
        // Marker values: a conversion that ran on would replace them with 300 and 8.
        property.contentFilteredTopicUserObjectSize = 77;
        property.topicUserObjectAlignment = 55;
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_UserObjectQosPolicy_to_participant_propertyI(&p, &property, &kSizes));
        // Members converted before the failure keep their new values. There is no rollback, so a
        // property is only partly filled when the call returns false.
        EXPECT_EQ(property.participantUserObjectSize, 1000);
        EXPECT_EQ(property.topicUserObjectSize, -1);          // stored before it is tested
        EXPECT_EQ(property.topicUserObjectAlignment, 55);     // later words untouched
        EXPECT_EQ(property.contentFilteredTopicUserObjectSize, 77);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(contains(log.lines()[0].text, "dst->topicUserObjectSize -1")) << log.lines()[0].text;
    }

    DDS_UserObjectQosPolicy s = defaultPolicy();
    // Any negative size yields -1, not the size itself. The query condition is converted just
    // before this member, so its 90 is already stored.
    s.index_condition_user_object.size = -3;
    DAVEParticipantServiceProperty service {};
    testsupport::LogCapture serviceLog;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_to_service_propertyI(&s, &service, &kSizes));
    EXPECT_EQ(service.queryConditionUserObjectSize, 90);
    EXPECT_EQ(service.indexConditionUserObjectSize, -1);
    ASSERT_EQ(serviceLog.lines().size(), 1u);
    EXPECT_TRUE(contains(serviceLog.lines()[0].text, "dst->indexConditionUserObjectSize")) << serviceLog.lines()[0].text;
}

TEST_F(QosUserObject, ServicePropertyRoundTripAgreesButIsNotEqual)
{
    DDS_UserObjectQosPolicy given = defaultPolicy();
    given.publisher_user_object = {10, 16};
    given.data_writer_user_object = {24, 4};
    given.subscriber_user_object = {1, 64};
    given.read_condition_user_object = {8, 8};
    DAVEParticipantServiceProperty service {};
    ASSERT_TRUE(DDS_UserObjectQosPolicy_to_service_propertyI(&given, &service, &kSizes));
    EXPECT_EQ(service.writerGroupUserObjectSize, 410);  // 400 is already a multiple of 16
    EXPECT_EQ(service.writerGroupUserObjectAlignment, 16);
    // The 501-byte record rounds up to 504 for alignment 4, then 24 is added. The reported
    // alignment is still 8, the lowest reported.
    EXPECT_EQ(service.writerUserObjectSize, 504 + 24);
    EXPECT_EQ(service.writerUserObjectAlignment, 8);
    EXPECT_EQ(service.readerGroupUserObjectSize, 640 + 1);
    EXPECT_EQ(service.readerGroupUserObjectAlignment, 64);
    EXPECT_EQ(service.readerUserObjectSize, 701);
    EXPECT_EQ(service.readConditionUserObjectSize, 88);
    EXPECT_EQ(service.queryConditionUserObjectSize, 90);
    EXPECT_EQ(service.indexConditionUserObjectSize, 100);

    // Starting from the given policy keeps the participant-side members equal, so the inequality
    // below comes from the service-side members alone.
    DDS_UserObjectQosPolicy back = given;
    DDS_UserObjectQosPolicy_from_service_property(&back, &service);
    EXPECT_EQ(back.data_writer_user_object.size, 528);
    EXPECT_EQ(back.data_writer_user_object.alignment, 8);
    EXPECT_FALSE(DDS_UserObjectQosPolicy_equals(&back, &given));
    // One side holds 528/8 as read back, the other 24/4 as requested, which comes to the same
    // total with the 501-byte record. The comparison must hold in both directions, and for a
    // policy with itself.
    EXPECT_TRUE(DDS_UserObjectQosPolicy_is_service_qos_equalI(&back, &given, &kSizes));
    EXPECT_TRUE(DDS_UserObjectQosPolicy_is_service_qos_equalI(&given, &back, &kSizes));
    EXPECT_TRUE(DDS_UserObjectQosPolicy_is_service_qos_equalI(&given, &given, &kSizes));

    DDS_UserObjectQosPolicy changed = given;
    // One byte more makes the total 529 against 528.
    changed.data_writer_user_object.size = 25;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_is_service_qos_equalI(&back, &changed, &kSizes));
    changed = given;
    // The size is needed too, since alignment is ignored when no bytes are added. Together they
    // turn the 100-byte record into 112 plus 1, or 113.
    changed.index_condition_user_object.alignment = 16;
    changed.index_condition_user_object.size = 1;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_is_service_qos_equalI(&back, &changed, &kSizes));
    // Participant-side members do not take part.
    changed = given;
    changed.topic_user_object.size = 99;
    EXPECT_TRUE(DDS_UserObjectQosPolicy_is_service_qos_equalI(&back, &changed, &kSizes));
}

TEST_F(QosUserObject, NullArguments)
{
    DDS_UserObjectQosPolicy p = defaultPolicy();
    DAVEParticipantProperty property {};
    // The captured lines are not examined; this test is about results.
    testsupport::LogCapture log;
    EXPECT_FALSE(DDS_UserObjectQosPolicy_to_participant_propertyI(&p, &property, nullptr));
    EXPECT_FALSE(DDS_UserObjectQosPolicy_to_participant_propertyI(nullptr, &property, &kSizes));
    EXPECT_FALSE(DDS_UserObjectQosPolicy_is_consistentI(nullptr));
    EXPECT_FALSE(DDS_UserObjectQosPolicy_is_service_qos_equalI(&p, nullptr, &kSizes));
    // There is no result to check here; what counts is that the call returns when the property is
    // null.
    DDS_UserObjectQosPolicy_from_service_property(&p, nullptr);
    EXPECT_TRUE(DDS_UserObjectQosPolicy_equals(&p, &p));
}

}  // namespace
