// The entity QoS records (topic, publisher, subscriber, data writer, data reader) share one
// contract: initialize gives the exported default, copy is deep, equality names the first
// differing policy, and the text form follows the buffer rules and writes only what differs
// from its base. Each behaviour runs once per record through a small traits type.
#include <cstring>
#include <string>

#include "redevadi/common/dds_c_string.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Sets an owned list member to two octets (what each record keeps as free-form data).
void setOctets(DDS_OctetSeq *seq)
{
    // Length and maximum are both raised to two first, because the writes below go straight
    // through the element pointers. ASSERT_TRUE returns from this helper alone, so on failure the
    // calling test runs on with the failure recorded.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(seq, 2, 2));
    *DDS_OctetSeq_get_reference(seq, 0) = 0x12;
    *DDS_OctetSeq_get_reference(seq, 1) = 0x34;
}

// Gives the C functions of one record the same short names in each traits type, so the typed tests
// can call them without knowing the record. The argument is pasted onto the suffixes: DDS_TopicQos
// with _copy becomes DDS_TopicQos_copy, so it has to be the plain type name, not an alias or a
// qualified name. The plain equals logs a difference; equalsQuiet passes false as the report flag
// to leave the log line out.
#define QOS_OPERATIONS(QOS)                                                                                    \
    using Qos = QOS;                                                                                           \
    static DDS_ReturnCode_t initialize(Qos *q) { return QOS##_initialize(q); }                                 \
    static DDS_ReturnCode_t finalize(Qos *q) { return QOS##_finalize(q); }                                     \
    static DDS_ReturnCode_t getDefault(Qos *q) { return QOS##_get_defaultI(q); }                               \
    static DDS_ReturnCode_t copy(Qos *out, const Qos *in) { return QOS##_copy(out, in); }                      \
    static DDS_Boolean equals(const Qos *a, const Qos *b) { return QOS##_equals(a, b); }                       \
    static DDS_Boolean equalsQuiet(const Qos *a, const Qos *b)                                                 \
    {                                                                                                          \
        return QOS##_equals_w_params(a, b, DDS_BOOLEAN_FALSE);                                                 \
    }                                                                                                          \
    static DDS_ReturnCode_t toStringWithParams(const Qos *q, char *text, DDS_UnsignedLong *size, const Qos *base, \
                                               const DDS_QosPrintFormat *format)                              \
    {                                                                                                          \
        return QOS##_to_string_w_params(q, text, size, base, format);                                          \
    }                                                                                                          \
    static DDS_ReturnCode_t toString(const Qos *q, char *text, DDS_UnsignedLong *size)                         \
    {                                                                                                          \
        return QOS##_to_string(q, text, size);                                                                 \
    }                                                                                                          \
    static DDS_ReturnCode_t print(const Qos *q) { return QOS##_print(q); }

// One record's side of the shared contract. changeOwned and changePlain must each move a policy
// away from its initial value, and the plain policy has to come earlier in the comparison order,
// since the copy test changes the owned one first and then expects the plain one to be named.
struct TopicTraits {
    QOS_OPERATIONS(DDS_TopicQos)
    static const Qos *defaultRecord() { return &DDS_TOPIC_QOS_DEFAULT; }
    // Null means that an initialized record equals the exported default; a string names the policy
    // that differs. InitialValueIsTheExportedDefault picks its branch on this at run time.
    static constexpr const char *kInitialDifference = nullptr;
    // Untyped because the sentinel is a marker that stands in the place of a base, not a record of
    // this type.
    static const void *printAll() { return DDS_TOPIC_QOS_PRINT_ALL; }
    static constexpr const char *kElement = "topic_qos";
    // Log lines carry the name of the _w_params function even when the test calls the plain
    // equals, so the longer name belongs here.
    static constexpr const char *kEqualsName = "DDS_TopicQos_equals_w_params";
    // An owned member, then a plain one that compares earlier than it.
    static void changeOwned(Qos *q) { setOctets(&q->topic_data.value); }
    static constexpr const char *kOwnedElement = "<topic_data>";
    // Spelled as the log spells it, here without the DDS_ prefix. The copy test looks for a colon
    // and a space right before the name, so adding the prefix would make that search fail.
    static constexpr const char *kOwnedPolicy = "TopicDataQosPolicy";
    static void changePlain(Qos *q) { q->deadline.period = {1, 0}; }
    static constexpr const char *kPlainElement = "<deadline>";
    static constexpr const char *kPlainPolicy = "DDS_DeadlineQosPolicy";
};

struct PublisherTraits {
    QOS_OPERATIONS(DDS_PublisherQos)
    static const Qos *defaultRecord() { return &DDS_PUBLISHER_QOS_DEFAULT; }
    static constexpr const char *kInitialDifference = nullptr;
    static const void *printAll() { return DDS_PUBLISHER_QOS_PRINT_ALL; }
    static constexpr const char *kElement = "publisher_qos";
    static constexpr const char *kEqualsName = "DDS_PublisherQos_equals_w_params";
    static void changeOwned(Qos *q) { setOctets(&q->group_data.value); }
    static constexpr const char *kOwnedElement = "<group_data>";
    static constexpr const char *kOwnedPolicy = "DDS_GroupDataQosPolicy";
    static void changePlain(Qos *q) { q->entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE; }
    static constexpr const char *kPlainElement = "<entity_factory>";
    // The publisher's log line has no DDS_ prefix for this policy while the subscriber's has one,
    // so the two traits cannot share the string.
    static constexpr const char *kPlainPolicy = "EntityFactoryQosPolicy";
};

// Changes the same two policies as the publisher, but the subscriber has its own comparison and
// text functions, so their order and wording are checked separately.
struct SubscriberTraits {
    QOS_OPERATIONS(DDS_SubscriberQos)
    static const Qos *defaultRecord() { return &DDS_SUBSCRIBER_QOS_DEFAULT; }
    static constexpr const char *kInitialDifference = nullptr;
    static const void *printAll() { return DDS_SUBSCRIBER_QOS_PRINT_ALL; }
    static constexpr const char *kElement = "subscriber_qos";
    static constexpr const char *kEqualsName = "DDS_SubscriberQos_equals_w_params";
    static void changeOwned(Qos *q) { setOctets(&q->group_data.value); }
    static constexpr const char *kOwnedElement = "<group_data>";
    static constexpr const char *kOwnedPolicy = "DDS_GroupDataQosPolicy";
    static void changePlain(Qos *q) { q->entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE; }
    static constexpr const char *kPlainElement = "<entity_factory>";
    static constexpr const char *kPlainPolicy = "DDS_EntityFactoryQosPolicy";
};

struct DataWriterTraits {
    QOS_OPERATIONS(DDS_DataWriterQos)
    static const Qos *defaultRecord() { return &DDS_DATAWRITER_QOS_DEFAULT; }
    // The static record names no flow controller; an initialized one names the default one.
    static constexpr const char *kInitialDifference = "DDS_PublishModeQosPolicy";
    static const void *printAll() { return DDS_DATAWRITER_QOS_PRINT_ALL; }
    static constexpr const char *kElement = "datawriter_qos";
    static constexpr const char *kEqualsName = "DDS_DataWriterQos_equals_w_params";
    static void changeOwned(Qos *q) { setOctets(&q->user_data.value); }
    static constexpr const char *kOwnedElement = "<user_data>";
    static constexpr const char *kOwnedPolicy = "DDS_UserDataQosPolicy";
    // Depth 7 has to differ from the initial depth. History compares before user data in a writer,
    // which the check with both policies changed relies on.
    static void changePlain(Qos *q) { q->history.depth = 7; }
    static constexpr const char *kPlainElement = "<history>";
    static constexpr const char *kPlainPolicy = "DDS_HistoryQosPolicy";
};

struct DataReaderTraits {
    QOS_OPERATIONS(DDS_DataReaderQos)
    static const Qos *defaultRecord() { return &DDS_DATAREADER_QOS_DEFAULT; }
    static constexpr const char *kInitialDifference = nullptr;
    static const void *printAll() { return DDS_DATAREADER_QOS_PRINT_ALL; }
    static constexpr const char *kElement = "datareader_qos";
    static constexpr const char *kEqualsName = "DDS_DataReaderQos_equals_w_params";
    static void changeOwned(Qos *q) { setOctets(&q->user_data.value); }
    static constexpr const char *kOwnedElement = "<user_data>";
    static constexpr const char *kOwnedPolicy = "DDS_UserDataQosPolicy";
    // Transport priority compares before user data in a reader, so with both changed this policy
    // is the one named. The value 3 has to differ from the initial one.
    static void changePlain(Qos *q) { q->transport_priority.value = 3; }
    static constexpr const char *kPlainElement = "<transport_priority>";
    static constexpr const char *kPlainPolicy = "DDS_TransportPriorityQosPolicy";
};

// Holds two records of the type under test: one for the tests to change, and one that keeps its
// initial values as a base and a comparison partner. The tests reach them through this->, because
// the base class depends on the template parameter.
template <typename Traits>
class EntityQosRecordTest : public testsupport::HeapCheckedTest {
protected:
    using Qos = typename Traits::Qos;

    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so both records live entirely
        // inside it.
        HeapCheckedTest::SetUp();
        ASSERT_EQ(DDS_RETCODE_OK, Traits::initialize(&qos_));
        ASSERT_EQ(DDS_RETCODE_OK, Traits::initialize(&initial_));
    }
    void TearDown() override
    {
        // EXPECT rather than ASSERT, so that a failed finalize does not skip the second record or
        // the base TearDown.
        EXPECT_EQ(DDS_RETCODE_OK, Traits::finalize(&qos_));
        EXPECT_EQ(DDS_RETCODE_OK, Traits::finalize(&initial_));
        HeapCheckedTest::TearDown();
    }

    // The text against a base, through a size query and then the text itself.
    std::string text(const void *base, DDS_Boolean standalone = DDS_BOOLEAN_FALSE)
    {
        const DDS_QosPrintFormat format = {standalone, DDS_BOOLEAN_FALSE, 0};
        // The parameter is untyped so that the print-all sentinel and a real record can both be
        // passed; the pointer value goes on unchanged.
        const auto *baseQos = static_cast<const Qos *>(base);
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_OK, Traits::toStringWithParams(&qos_, nullptr, &size, baseQos, &format));
        // The size counts the terminator, so the string is one character too long until the resize
        // below. An empty topic element has 25 characters with its two newlines: size is 26, and
        // the result is cut back to 25. Without the cut, comparisons with expected strings would
        // fail on the trailing zero.
        std::string out(size, '\0');
        EXPECT_EQ(DDS_RETCODE_OK, Traits::toStringWithParams(&qos_, out.data(), &size, baseQos, &format));
        out.resize(std::strlen(out.c_str()));
        return out;
    }

    Qos qos_ {};
    // The tests leave this record as initialize made it. Changing it would shift the base that the
    // texts and comparisons of the same test are measured against.
    Qos initial_ {};
};

using Records = ::testing::Types<TopicTraits, PublisherTraits, SubscriberTraits, DataWriterTraits, DataReaderTraits>;
TYPED_TEST_SUITE(EntityQosRecordTest, Records);

// An initialized record equals the exported default silently (a writer's differs in the one
// policy its traits name), and its text is an empty element; the built-in default passes the same
// record lifecycle without leaking.
TYPED_TEST(EntityQosRecordTest, InitialValueIsTheExportedDefault)
{
    LogCapture capture;
    if (TypeParam::kInitialDifference == nullptr) {
        EXPECT_TRUE(TypeParam::equals(&this->qos_, TypeParam::defaultRecord()));
        EXPECT_EQ(0u, capture.count("unequal"));
    } else {
        // Both branches compile for each record, but the search for the policy name is reached
        // just when that name is not null.
        EXPECT_FALSE(TypeParam::equals(&this->qos_, TypeParam::defaultRecord()));
        EXPECT_EQ(1u, capture.count("unequal"));
        EXPECT_TRUE(capture.contains(TypeParam::kInitialDifference)) << capture.joined();
    }
    // Both records are fresh here, so no policy differs and just the opening and closing tags
    // remain. This holds for the writer too, because the base is an initialized record and not the
    // exported default.
    EXPECT_EQ(testsupport::concat("<", TypeParam::kElement, ">\n</", TypeParam::kElement, ">\n"),
              this->text(&this->initial_));

    // The second call runs over a record that the first has already filled, so whatever it owns by
    // then must be reused or released, not dropped. TearDown finalizes the result.
    EXPECT_EQ(DDS_RETCODE_OK, TypeParam::getDefault(&this->qos_));
    EXPECT_EQ(DDS_RETCODE_OK, TypeParam::getDefault(&this->qos_));
}

// A copy owns its lists: the source can go and the copy is still whole. Equality reports the
// first differing policy in its fixed order, once, and only when asked to.
TYPED_TEST(EntityQosRecordTest, CopyIsDeepAndEqualityNamesTheFirstDifference)
{
    // Declared without an initializer, so initialize has to fill it without relying on its earlier
    // content. It is not part of the fixture and must be finalized by this test.
    typename TypeParam::Qos source;
    ASSERT_EQ(DDS_RETCODE_OK, TypeParam::initialize(&source));
    TypeParam::changeOwned(&source);
    ASSERT_EQ(DDS_RETCODE_OK, TypeParam::copy(&this->qos_, &source));
    ASSERT_EQ(DDS_RETCODE_OK, TypeParam::copy(&this->qos_, &source));  // over a record that owns lists
    EXPECT_TRUE(TypeParam::equals(&this->qos_, &source));
    // Finalizing the source before the next checks is what proves the copy deep. Had copy kept the
    // source's buffer, the text and the comparison below would read released memory, and TearDown
    // would release it a second time.
    ASSERT_EQ(DDS_RETCODE_OK, TypeParam::finalize(&source));
    EXPECT_NE(std::string::npos, this->text(&this->initial_).find(TypeParam::kOwnedElement));
    {
        LogCapture capture;
        EXPECT_FALSE(TypeParam::equals(&this->qos_, &this->initial_));
        // The colon and space in front pin the start of the policy name, so a longer name that
        // merely ends the same way does not match.
        EXPECT_TRUE(capture.contains(std::string(": ") + TypeParam::kOwnedPolicy + " unequal")) << capture.joined();
    }

    // With a policy that compares earlier changed too, that one is named.
    TypeParam::changePlain(&this->qos_);
    {
        // The answer must still be false; just the log line goes away. The block ends this capture
        // before the next one starts.
        LogCapture capture;
        EXPECT_FALSE(TypeParam::equalsQuiet(&this->qos_, &this->initial_));
        EXPECT_EQ(0u, capture.count("unequal"));
    }
    LogCapture capture;
    EXPECT_FALSE(TypeParam::equals(&this->qos_, &this->initial_));
    // Two policies differ by now, yet one line is expected, because the comparison stops at the
    // first. For a topic the deadline is reported and the topic data are not.
    EXPECT_EQ(1u, capture.count("unequal")) << capture.joined();
    EXPECT_TRUE(capture.contains(std::string(TypeParam::kEqualsName) + ": " + TypeParam::kPlainPolicy + " unequal"))
            << capture.joined();

    // Two null records count as equal, and a null on either side alone gives false rather than an
    // error code.
    EXPECT_TRUE(TypeParam::equals(nullptr, nullptr));
    EXPECT_FALSE(TypeParam::equals(&this->qos_, nullptr));
    EXPECT_FALSE(TypeParam::equals(nullptr, &this->qos_));
}

// Against a base only the differing policies appear; with the print-all sentinel, or the default
// record's own address, every policy appears; against itself nothing does.
TYPED_TEST(EntityQosRecordTest, TextWritesWhatDiffersFromTheBase)
{
    // The owned policy keeps its initial value, so its absence from the text shows that equal
    // policies are left out.
    TypeParam::changePlain(&this->qos_);
    const std::string changed = this->text(&this->initial_);
    EXPECT_NE(std::string::npos, changed.find(TypeParam::kPlainElement)) << changed;
    EXPECT_EQ(std::string::npos, changed.find(TypeParam::kOwnedElement)) << changed;

    const std::string all = this->text(TypeParam::printAll());
    EXPECT_NE(std::string::npos, all.find(TypeParam::kPlainElement)) << all;
    EXPECT_NE(std::string::npos, all.find(TypeParam::kOwnedElement)) << all;
    // The default record is recognized by its address. If it were compared by value, the unchanged
    // owned policy would be missing and this text would be shorter than the full one.
    EXPECT_EQ(all, this->text(TypeParam::defaultRecord()));

    // The plain policy is still changed here, but the record serves as its own base, so nothing
    // differs and the element is empty.
    EXPECT_EQ(testsupport::concat("<", TypeParam::kElement, ">\n</", TypeParam::kElement, ">\n"),
              this->text(&this->qos_));

    const std::string document = this->text(&this->initial_, DDS_BOOLEAN_TRUE);
    // Position 0 is required, not mere presence: the XML declaration has to open the document.
    EXPECT_EQ(0u, document.find("<?xml")) << document;
    EXPECT_NE(std::string::npos, document.find("<qos_library name=\"QosLibrary\">")) << document;
    EXPECT_NE(std::string::npos, document.find("<qos_profile name=\"QosProfile\">")) << document;
    EXPECT_NE(std::string::npos, document.find("</dds>")) << document;
}

// The size query gives the length with the terminator; a buffer of exactly the text's length is
// refused with the needed size; a larger one is filled and its size left alone.
TYPED_TEST(EntityQosRecordTest, ToStringBufferContract)
{
    TypeParam::changePlain(&this->qos_);
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, TypeParam::toString(&this->qos_, nullptr, &size));
    // Guards the size - 1 below, which would wrap round if the unsigned size were zero.
    ASSERT_GT(size, 1u);

    // The filler makes a missing terminator visible: without one, strlen would run over the eight
    // spare characters and give more than size - 1.
    std::string buffer(size + 8, 'x');
    DDS_UnsignedLong given = size + 8;
    ASSERT_EQ(DDS_RETCODE_OK, TypeParam::toString(&this->qos_, buffer.data(), &given));
    EXPECT_EQ(size + 8, given);
    EXPECT_EQ(size - 1, std::strlen(buffer.c_str()));

    // With a text of 40 characters, size is 41 and exact starts at 40: one byte short for the
    // terminator. The call is refused, and exact comes back as 41, ready for a retry.
    DDS_UnsignedLong exact = size - 1;
    LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::toString(&this->qos_, buffer.data(), &exact));
    EXPECT_EQ(size, exact);
    EXPECT_TRUE(capture.contains("buffer must be at least length " + std::to_string(size - 1))) << capture.joined();

    EXPECT_EQ(DDS_RETCODE_OK, TypeParam::print(&this->qos_));
}

// Missing arguments are refused with the argument's name; nothing is touched.
TYPED_TEST(EntityQosRecordTest, MissingArgumentsAreRefusedByName)
{
    // One capture spans all the refused calls, so the loop at the end can look for the argument
    // names together.
    LogCapture capture;
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::finalize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::getDefault(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::copy(nullptr, &this->qos_));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::copy(&this->qos_, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::print(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::toString(&this->qos_, nullptr, nullptr));
    // Each of these calls has one bad argument and valid ones for the rest, so the name in the log
    // can come from that argument alone.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              TypeParam::toStringWithParams(nullptr, nullptr, &size, &this->initial_, &format));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              TypeParam::toStringWithParams(&this->qos_, nullptr, &size, &this->initial_, nullptr));
    // A null base is refused rather than read as "no base"; a caller who wants each policy written
    // passes the print-all sentinel.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, TypeParam::toStringWithParams(&this->qos_, nullptr, &size, nullptr, &format));
    // Shows that each name was logged at least once, not which call logged it. The return codes
    // above tie the refusals to the calls.
    for (const char *name : {"self", "out", "in", "string_size", "format", "base"}) {
        EXPECT_TRUE(capture.contains(std::string("Bad parameter: ") + name)) << name << "\n" << capture.joined();
    }
    // The record was the target of a copy with a null source, so equality with the initial one
    // shows that the refusal came before any write.
    EXPECT_TRUE(TypeParam::equals(&this->qos_, &this->initial_));
}

}  // namespace
