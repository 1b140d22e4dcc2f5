// The participant's content-filter registry and content-filtered topics: their expression
// parameters, the string-match rewrite and the selection they make.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dave/common/dave_content_filter.h"
#include "dave/reader/dave_reader.h"
#include "dave/topic/dave_topic.h"
#include "redevadi.h"
#include "redevadi/sqlfilter/dds_c_replication_filter.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "test_support.h"
#include "topic/dds_c_topic_impl.h"
#include "topic_fixture.h"

namespace {

using testsupport::LogCapture;
using topictest::Num;
using topictest::TopicFixture;

// A string sequence owning copies of the given texts.
class Strings {
public:
    // The sequence has to be initialized before the first add, because add reads its length and
    // grows it from there. Without values the object stays an empty sequence, which the tests pass
    // where an expression takes no parameters.
    Strings(std::initializer_list<const char *> values = {})
    {
        DDS_StringSeq_initialize(&seq_);
        for (const char *value : values) {
            add(value);
        }
    }
    ~Strings() { DDS_StringSeq_finalize(&seq_); }
    // A memberwise copy would share the sequence's buffer with the original, and both destructors
    // would then finalize it.
    Strings(const Strings &) = delete;
    Strings &operator=(const Strings &) = delete;
    // Grows the sequence by one and puts the text into the new last slot: with two values present,
    // the length becomes 3 and slot 2 is replaced.
    void add(const char *value)
    {
        const DDS_Long length = DDS_StringSeq_get_length(&seq_);
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&seq_, length + 1, length + 1));
        DDS_String_replace(DDS_StringSeq_get_reference(&seq_, length), value);
    }
    // The pointer is not const because the same object serves as input (parameters for a filter)
    // and as output (names or parameters the API fills in). The sequence stays owned by this
    // object, so the pointer must not outlive it.
    DDS_StringSeq *get() { return &seq_; }
    // Copies the texts into std::string, so the result can be compared, or returned, after the
    // sequence is finalized.
    std::vector<std::string> values()
    {
        std::vector<std::string> out;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&seq_); ++i) {
            out.emplace_back(DDS_StringSeq_get(&seq_, i));
        }
        return out;
    }

private:
    DDS_StringSeq seq_;
};

// Gives each test a participant with one topic "Numbers" of type "Num", and two probes: passing
// shows what the compiled filter does, parametersOf shows which parameter texts are stored. Tests
// that change a filter check both, since a failed change could leave the two out of step.
class ContentFilterTest : public TopicFixture {
protected:
    // The base SetUp has to run first, as the topic is created on what it prepares. A fatal
    // failure here makes googletest skip the test body, so the tests use topic_ without checking
    // it.
    void SetUp() override
    {
        TopicFixture::SetUp();
        topic_ = createTopic("Numbers", "Num");
        ASSERT_NE(nullptr, topic_);
    }

    // The x values of {0, 5, 10, 20} that pass the topic's current filter.
    std::vector<int32_t> passing(DDS_ContentFilteredTopic *filtered)
    {
        std::vector<int32_t> passed;
        for (int32_t x : {0, 5, 10, 20}) {
            Num sample{x};
            int32_t evaluated = 0;
            // The filter is evaluated through the presentation topic, so no reader and no written
            // data are needed. VOX_FALSE marks the sample as a plain struct; the SQL test passes
            // VOX_TRUE for serialized bytes.
            if (DAVEContentFilteredTopic_evaluate(DDS_ContentFilteredTopic_get_presentation_topicI(filtered), &sample,
                                                  VOX_FALSE, nullptr, &evaluated, nullptr)) {
                passed.push_back(x);
            }
        }
        return passed;
    }

    // Goes through the public getter into a fresh sequence, and returns copies because that
    // sequence is finalized on return.
    std::vector<std::string> parametersOf(DDS_ContentFilteredTopic *filtered)
    {
        Strings out;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_get_expression_parameters(filtered, out.get()));
        return out.values();
    }

    // The related topic of the filtered topics the tests create; nullptr until SetUp has made it.
    DDS_Topic *topic_ = nullptr;
};

TEST_F(ContentFilterTest, BuiltinClassesAreRegisteredAndCannotBeUnregistered)
{
    Strings names;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_registered_contentfilters(participant_, names.get()));
    const std::vector<std::string> expected = {"DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR", "VEZArirOduzoz"};
    // The comparison is of whole vectors, so the order of the listing counts as well as its
    // content.
    EXPECT_EQ(expected, names.values());
    for (const std::string &name : expected) {
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_unregister_contentfilter(participant_, name.c_str()));
        EXPECT_TRUE(DDS_ContentFilter_is_builtin(name.c_str()));
    }
    // This name counts as builtin although it is not in the listing above. The next check shows
    // that the whole name must match: "DDSSQL2" merely begins with a builtin name.
    EXPECT_TRUE(DDS_ContentFilter_is_builtin("VOXSQLFILTER"));
    EXPECT_FALSE(DDS_ContentFilter_is_builtin("DDSSQL2"));
    // The SQL classes answer their generator settings; the priority filter has no data.
    const auto *sql =
            static_cast<const DDS_SqlFilterGeneratorQos *>(DDS_DomainParticipant_lookup_contentfilter(participant_, "DDSSQL"));
    ASSERT_NE(nullptr, sql);
    EXPECT_EQ(0x8000, sql->min_buffer_size);
    // Lookup returns the data registered with a class, not the class itself. NULL therefore means
    // either a class without data, as here, or an unknown name, and cannot by itself tell whether
    // a class is registered.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_contentfilter(participant_, "DDSPRIFLTR"));
    EXPECT_NE(nullptr, DDS_DomainParticipant_lookup_contentfilter(participant_, "VEZArirOduzoz"));

    // Names that point at the static builtin names are never freed.
    char *builtin = const_cast<char *>(DDS_SQLFILTER_NAME);
    DDS_ContentFilter_free_filter_name(&builtin);
    // EXPECT_EQ on character pointers compares addresses, so this checks that the pointer was left
    // as it was.
    EXPECT_EQ(DDS_SQLFILTER_NAME, builtin);
    // A heap copy of a builtin name is freed and its pointer set to NULL. The decision goes by
    // address and not by text, so a duplicated name does not leak.
    char *copy = DDS_String_dup("DDSSQL");
    DDS_ContentFilter_free_filter_name(&copy);
    EXPECT_EQ(nullptr, copy);
}

TEST_F(ContentFilterTest, RegistrationChecksTheTableAndTheName)
{
    auto noop = [](void *, void *) {};
    // The altered tables differ from the accepted plain one in a single entry each, so a refusal
    // can only come from that entry. Attach without detach, and detach without attach, are both
    // refused: the writer functions have to come together.
    DDS_ContentFilter attachOnly = topictest::thresholdFilter();
    attachOnly.writer_attach = [](void *, void **, void *) { return DDS_RETCODE_OK; };
    DDS_ContentFilter detachOnly = topictest::thresholdFilter();
    detachOnly.writer_detach = noop;
    DDS_ContentFilter noEvaluate = topictest::thresholdFilter();
    noEvaluate.evaluate = nullptr;
    DDS_ContentFilter noCompile = topictest::thresholdFilter();
    noCompile.compile = nullptr;
    const DDS_ContentFilter plain = topictest::thresholdFilter();
    // 255 characters is the longest name accepted and 256 is one too many. Both strings are named
    // variables because the table keeps their c_str() pointers through the loop.
    const std::string longest(255, 'c');
    const std::string tooLong(256, 'c');
    // A NULL message means the log is not checked for that row.
    struct Case {
        const char *name;
        const DDS_ContentFilter *filter;
        DDS_ReturnCode_t expected;
        const char *message;
    };
    const Case cases[] = {
            {"a", &attachOnly, DDS_RETCODE_BAD_PARAMETER, "writer filter api"},
            {"a", &detachOnly, DDS_RETCODE_BAD_PARAMETER, "writer filter api"},
            {"a", &noEvaluate, DDS_RETCODE_BAD_PARAMETER, "evaluate of content filter"},
            {"a", &noCompile, DDS_RETCODE_BAD_PARAMETER, "compile of content filter"},
            {"", &plain, DDS_RETCODE_BAD_PARAMETER, "filter_name"},
            {tooLong.c_str(), &plain, DDS_RETCODE_BAD_PARAMETER, "filter_name"},
            {"a", nullptr, DDS_RETCODE_BAD_PARAMETER, "contentFilter"},
            {longest.c_str(), &plain, DDS_RETCODE_OK, nullptr},
            {"DDSSQL", &plain, DDS_RETCODE_PRECONDITION_NOT_MET, nullptr},
    };
    for (const Case &c : cases) {
        // A new capture for each row keeps a message logged by an earlier row from satisfying a
        // later one.
        LogCapture log;
        const DDS_ReturnCode_t result = DDS_DomainParticipant_register_contentfilter(participant_, c.name, c.filter);
        // A name already registered is refused by the registry; its code is mapped as it comes.
        if (c.expected == DDS_RETCODE_PRECONDITION_NOT_MET) {
            EXPECT_NE(DDS_RETCODE_OK, result);
            continue;
        }
        // The label is cut to eight characters so that the 255 and 256 character names do not
        // flood a failure message.
        EXPECT_EQ(c.expected, result) << std::string(c.name).substr(0, 8);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
        }
    }
    int data = 0;
    ASSERT_EQ(DDS_RETCODE_OK, registerThreshold(participant_, &data));
    // The pointer that comes back is the one given at registration, which shows that the class
    // data is handed through and not replaced.
    EXPECT_EQ(&data, DDS_DomainParticipant_lookup_contentfilter(participant_, "threshold"));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_contentfilter(participant_, "unknown"));
    // The 255 character class is registered but has no data, so its answer looks the same as that
    // for "unknown" above.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_contentfilter(participant_, longest.c_str()));
    Strings names;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_registered_contentfilters(participant_, names.get()));
    // Four builtin classes, the 255 character name and "threshold" make six, so none of the
    // refused rows left an entry behind.
    EXPECT_EQ(6u, names.values().size());
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_unregister_contentfilter(participant_, longest.c_str()));
    EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipant_unregister_contentfilter(participant_, "unknown"));
    // "threshold" stays: the participant's destruction unregisters it.
}

TEST_F(ContentFilterTest, FilteredTopicSelectsWhatItsClassAcceptsAsParametersChange)
{
    // The class has to be registered before a filtered topic can name it; creation with an unknown
    // class is refused.
    ASSERT_EQ(DDS_RETCODE_OK, registerThreshold());
    Strings parameters{"4"};
    // "%0" stands for the parameter at index 0, so this filter reads x > 4 until the parameters
    // change.
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant_, "Big", topic_, "x > %0", parameters.get(), "threshold");
    ASSERT_NE(nullptr, filtered);
    // The description is another view of the same entity. Narrowing it to a plain topic gives
    // NULL, narrowing it to a filtered topic gives back the original pointer, and lookup by name
    // finds the same description.
    DDS_TopicDescription *description = DDS_ContentFilteredTopic_as_topicdescription(filtered);
    EXPECT_TRUE(DDS_TopicDescription_is_contentfiltered_topic(description));
    EXPECT_EQ(nullptr, DDS_Topic_narrow(description));
    EXPECT_EQ(filtered, DDS_ContentFilteredTopic_narrow(description));
    EXPECT_STREQ("Big", DDS_TopicDescription_get_name(description));
    // The type name is that of the related topic, as none is given when the filtered topic is
    // created.
    EXPECT_STREQ("Num", DDS_TopicDescription_get_type_name(description));
    EXPECT_STREQ("x > %0", DDS_ContentFilteredTopic_get_filter_expression(filtered));
    EXPECT_STREQ("threshold", DDS_ContentFilteredTopic_get_filter_class_name(filtered));
    EXPECT_EQ(topic_, DDS_ContentFilteredTopic_get_related_topic(filtered));
    EXPECT_EQ(description, DDS_DomainParticipant_lookup_topicdescription(participant_, "Big"));
    // With the parameter "4", 0 > 4 fails while 5, 10 and 20 pass.
    EXPECT_EQ((std::vector<int32_t>{5, 10, 20}), passing(filtered));

    Strings higher{"9"};
    // Only the parameters change and the expression stays, so the filter now reads x > 9 and 5
    // drops out.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_set_expression_parameters(filtered, higher.get()));
    EXPECT_EQ((std::vector<int32_t>{10, 20}), passing(filtered));
    EXPECT_EQ((std::vector<std::string>{"9"}), parametersOf(filtered));
    // A change the class refuses leaves the working filter and its parameters.
    Strings bad{"nine"};
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ContentFilteredTopic_set_expression_parameters(filtered, bad.get()));
    EXPECT_EQ((std::vector<int32_t>{10, 20}), passing(filtered));
    EXPECT_EQ((std::vector<std::string>{"9"}), parametersOf(filtered));
    Strings anyParameters;
    // The expression and its parameters are replaced together. "any" lets even 0 through and takes
    // no parameters, so the old "9" must be gone afterwards.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_set_expression(filtered, "any", anyParameters.get()));
    EXPECT_EQ((std::vector<int32_t>{0, 5, 10, 20}), passing(filtered));
    EXPECT_TRUE(parametersOf(filtered).empty());
    // A NULL expression is refused although the parameters passed with it are usable.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ContentFilteredTopic_set_expression(filtered, nullptr, higher.get()));

    // A reader's reference keeps it (and its topic).
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicDescription_take_user_referenceI(description));
    EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered));
    EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic_));
    // The reference has to be dropped before the deletion below, which is refused as long as it is
    // held.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicDescription_drop_user_referenceI(description));
    // The class cannot go while the topic compiles with it.
    EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipant_unregister_contentfilter(participant_, "threshold"));
    // This order is required: first the filtered topic, then its class. The unregistration that
    // was refused just above succeeds once the topic is gone.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered));
    // Several filters were compiled for this one topic as its parameters changed. A count of zero
    // shows that the replaced ones were released as well as the last.
    EXPECT_EQ(0, topictest::liveCompiles());
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_unregister_contentfilter(participant_, "threshold"));
}

TEST_F(ContentFilterTest, CreationRefusals)
{
    ASSERT_EQ(DDS_RETCODE_OK, registerThreshold());
    Strings one{"1"};
    Strings hundred;
    Strings hundredOne;
    // The loop runs 101 times: hundred receives values for i = 0 to 99 and hundredOne for i = 100
    // too, so they lie on either side of the limit.
    for (int i = 0; i < 101; ++i) {
        if (i < 100) {
            hundred.add("1");
        }
        hundredOne.add("1");
    }
    // The second participant needs its own registration of "Num" before it can hold a topic of
    // that type. Its topic serves as a related topic from the wrong participant.
    DDS_DomainParticipant *other = createParticipant();
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_register_type(other, "Num", num_->plugin(), nullptr));
    DDS_Topic *foreign = createTopic("Foreign", "Num", other);
    ASSERT_NE(nullptr, foreign);
    const std::string tooLong(256, 'f');
    struct Case {
        const char *name;
        DDS_Topic *related;
        const char *expression;
        DDS_StringSeq *parameters;
        const char *filter;
        const char *message;
    };
    // Rows spoil a call that is otherwise valid, and the message is the fragment expected in the
    // log. The "Numbers" row fails because the topic from SetUp already has that name, so topics
    // and filtered topics share one set of names. "x >" is well-formed as an argument and is
    // refused only when the class compiles it.
    const Case cases[] = {
            {tooLong.c_str(), topic_, "x > %0", one.get(), "threshold", "name"},
            {"F", nullptr, "x > %0", one.get(), "threshold", "related_topic"},
            {"F", topic_, nullptr, one.get(), "threshold", "filter_expression"},
            {"F", topic_, "x > %0", nullptr, "threshold", "filter_parameters"},
            {"F", topic_, "x > %0", one.get(), nullptr, "filter_name"},
            {"F", topic_, "", one.get(), "DDSSQL", "filter_expression empty"},
            {"F", topic_, "x > %0", hundredOne.get(), "threshold", "length not in range"},
            {"F", foreign, "x > %0", one.get(), "threshold", "not in same participant"},
            {"F", topic_, "x > %0", one.get(), "unregistered", "content filtered topic"},
            {"F", topic_, "x >", one.get(), "threshold", "content filtered topic"},
            {"Numbers", topic_, "x > %0", one.get(), "threshold", "content filtered topic"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                                   participant_, c.name, c.related, c.expression, c.parameters, c.filter))
                << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message << ": " << log.joined();
    }
    // Refused creations must not leave a compiled filter behind, including those refused late,
    // such as the one whose name is taken.
    EXPECT_EQ(0, topictest::liveCompiles());

    // 100 parameters reach the class; an empty expression is accepted by other classes.
    DDS_ContentFilteredTopic *many = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant_, "Many", topic_, "x > %0", hundred.get(), "threshold");
    ASSERT_NE(nullptr, many);
    EXPECT_EQ(100u, parametersOf(many).size());
    // The limit of 100 holds for later changes as well as for creation; the next line sets exactly
    // 100 and succeeds.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ContentFilteredTopic_set_expression_parameters(many, hundredOne.get()));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_set_expression_parameters(many, hundred.get()));
    Strings none;
    {
        // Only the SQL classes refuse an empty expression up front; another class judges it.
        LogCapture log;
        // Since this creation is refused, the name "Priority" stays free and the creation after
        // this block can use it.
        EXPECT_EQ(nullptr, DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                                   participant_, "Priority", topic_, "", none.get(), "DDSPRIFLTR"));
        EXPECT_FALSE(log.contains("filter_expression empty"));
        EXPECT_TRUE(log.contains("does not compile"));
    }
    DDS_ContentFilteredTopic *priority = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant_, "Priority", topic_, "@priority > 1", none.get(), "DDSPRIFLTR");
    ASSERT_NE(nullptr, priority);
    EXPECT_TRUE(parametersOf(priority).empty());
    // Deleting another participant's content-filtered topic is illegal; NULL is nothing to do.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DomainParticipant_delete_contentfilteredtopic(other, many));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contentfilteredtopic(participant_, nullptr));

    DDS_ContentFilteredTopicSeq listed = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_contentfilteredtopics(participant_, &listed));
    // The two are "Many" and "Priority"; the refused creations do not show up.
    EXPECT_EQ(2, DDS_ContentFilteredTopicSeq_get_length(&listed));
    // Finalizing releases the storage of the sequence, not the filtered topics it points to.
    DDS_ContentFilteredTopicSeq_finalize(&listed);
    // A participant that still contains entities cannot be deleted, so its topic has to go first.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(other));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, other));
}

TEST_F(ContentFilterTest, SqlFilteredTopicCompilesOverTheRelatedTopicsType)
{
    Strings parameters{"6"};
    // This creation call takes no class name and leaves the expression to the SQL class, which
    // needs the type of the related topic to resolve "x".
    DDS_ContentFilteredTopic *filtered =
            DDS_DomainParticipant_create_contentfilteredtopic(participant_, "Sql", topic_, "x > %0", parameters.get());
    ASSERT_NE(nullptr, filtered);
    // The first compilation filled the zero alignments of the participant's SQL settings.
    const auto *sql =
            static_cast<const DDS_SqlFilterGeneratorQos *>(DDS_DomainParticipant_lookup_contentfilter(participant_, "DDSSQL"));
    ASSERT_NE(nullptr, sql);
    // The long double entry is taken from the compiler because its alignment differs between
    // platforms.
    const DDS_UnsignedShort alignments[8] = {1, 2, 4, 4, 8, 8, alignof(DDS_LongDouble), 8};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(alignments[i], sql->alignment[i]) << "entry " << i;
    }
    // With the parameter "6", 0 and 5 fail while 10 and 20 pass.
    EXPECT_EQ((std::vector<int32_t>{10, 20}), passing(filtered));
    // The same selection over serialized samples, as readers that keep them serialized ask.
    for (int32_t x : {5, 10}) {
        Num sample{x};
        std::vector<char> bytes;
        ASSERT_TRUE(num_->serialize(&sample, &bytes));
        // This only describes the buffer held by bytes and copies nothing, so the vector has to
        // stay alive and unchanged until the evaluation is done.
        const DAVEPsSerializedData serialized = {reinterpret_cast<const uint8_t *>(bytes.data()),
                                                 static_cast<uint32_t>(bytes.size())};
        int32_t evaluated = 0;
        EXPECT_EQ(x > 6 ? VOX_TRUE : VOX_FALSE,
                  DAVEContentFilteredTopic_evaluate(DDS_ContentFilteredTopic_get_presentation_topicI(filtered),
                                                    &serialized, VOX_TRUE, nullptr, &evaluated, nullptr));
        // Set for the rejected 5 as well as for the accepted 10, so a caller can tell a sample
        // that failed the filter from one that was not evaluated.
        EXPECT_EQ(1, evaluated);
    }
    // A negative parameter is accepted, and 0 > -1 holds, so 0 now passes too.
    Strings lower{"-1"};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_set_expression_parameters(filtered, lower.get()));
    EXPECT_EQ((std::vector<int32_t>{0, 5, 10, 20}), passing(filtered));
    Strings none;
    // The incomplete expression fails to compile, and the filter with "-1" goes on working, as the
    // next check shows.
    EXPECT_NE(DDS_RETCODE_OK, DDS_ContentFilteredTopic_set_expression(filtered, "y >", none.get()));
    EXPECT_EQ((std::vector<int32_t>{0, 5, 10, 20}), passing(filtered));
    // The expression is well-formed but names a field that "Num" does not have, so compiling
    // checks field names against the type.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_create_contentfilteredtopic(participant_, "Wrong", topic_,
                                                                         "nosuchfield > 1", none.get()));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered));
}

// Reading and changing the parameters, listing the filtered topics and registering a filter class
// run under their own activity, so their log lines say what was being done.
TEST_F(ContentFilterTest, FilterOperationsLogUnderTheirActivity)
{
    Strings parameters{"6"};
    DDS_ContentFilteredTopic *filtered =
            DDS_DomainParticipant_create_contentfilteredtopic(participant_, "Logged", topic_, "x > %0", parameters.get());
    ASSERT_NE(nullptr, filtered);
    Strings tooMany;
    // Counting up to and including 100 gives 101 values, one above the limit.
    for (int i = 0; i <= 100; ++i) {
        tooMany.add("1");
    }
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ContentFilteredTopic_set_expression_parameters(filtered, tooMany.get()));
        // The bar and the closing bracket are part of the match, so the activity must be the last
        // one in the logged context and its name must match to the end.
        EXPECT_TRUE(capture.contains("|SET EXPRESSION PARAMS]")) << capture.joined();
        EXPECT_TRUE(capture.contains("filter_parameters length not in range [0,100]")) << capture.joined();
    }
    {
        // A lent string too short for the parameter is refused, not written past.
        char shortText[1] = {'\0'};
        char *slot[1] = {shortText};
        DDS_StringSeq lent = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&lent, slot, 1, 1));
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_ContentFilteredTopic_get_expression_parameters(filtered, &lent));
        EXPECT_TRUE(capture.contains("|GET EXPRESSION PARAMS]")) << capture.joined();
        // The slots live on the stack and belong to the test, so the loan is handed back and the
        // sequence must not free them.
        DDS_StringSeq_unloan(&lent);
    }
    {
        // Listing into a lent sequence with no room: the warning names the listing.
        DDS_ContentFilteredTopic *slot[1] = {nullptr};
        DDS_ContentFilteredTopicSeq lent = DDS_SEQUENCE_INITIALIZER;
        // The loan has a maximum of 0 although the array has one slot. A lent buffer cannot be
        // enlarged, so the one existing filtered topic does not fit.
        ASSERT_TRUE(DDS_ContentFilteredTopicSeq_loan_contiguous(&lent, slot, 0, 0));
        // This failure is logged as a warning, so the verbosity has to be raised before the call
        // for the line to appear at all.
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_DomainParticipant_get_contentfilteredtopics(participant_, &lent));
        EXPECT_TRUE(capture.contains("|LOOKUP CFs]")) << capture.joined();
        DDS_ContentFilteredTopicSeq_unloan(&lent);
    }
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered));
    {
        // A filter class without compile is refused under the registration's activity.
        DDS_ContentFilter table;
        // Zeroing the table leaves compile NULL, which is enough to have it refused. The activity
        // in the log carries the class name given by the caller.
        std::memset(&table, 0, sizeof(table));
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_register_contentfilter(participant_, "noCompile", &table));
        EXPECT_TRUE(capture.contains("|REGISTER CF noCompile]")) << capture.joined();
    }
}

TEST_F(ContentFilterTest, AppendAndRemoveEditOneParameterAsAList)
{
    ASSERT_EQ(DDS_RETCODE_OK, registerThreshold());
    struct Edit {
        const char *before;
        bool append;
        const char *value;
        const char *after;  // NULL: refused, parameter unchanged
    };
    // The rows show the rules of the list. Quotes around the parameter are kept, those around the
    // value are dropped: 'a,b' plus 'c' gives 'a,b,c'. An empty list takes the value without a
    // comma, and removing the last element leaves an empty quoted text. Elements match as a whole,
    // so removing "ab" from 'a,abc' is refused.
    const Edit edits[] = {
            {"'a,b'", true, "c", "'a,b,c'"},   {"''", true, "c", "'c'"},        {"a", true, "c", "a,c"},
            {"'a,b'", true, "'c'", "'a,b,c'"}, {"", true, "'c'", "c"},          {"'a,b,c'", false, "b", "'a,c'"},
            {"'a,b'", false, "a", "'b'"},      {"'b'", false, "b", "''"},       {"'a,b'", false, "'b'", "'a'"},
            {"'a,abc'", false, "ab", nullptr}, {"'a,b'", false, "c", nullptr},
    };
    for (const Edit &e : edits) {
        // The edited parameter sits at index 1; the "x" at index 0 must come back unchanged after
        // each edit.
        Strings parameters{"x", e.before};
        // "any" compiles with these parameters although they are not numbers, so the result
        // depends on the editing alone.
        DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                participant_, "Edited", topic_, "any", parameters.get(), "threshold");
        ASSERT_NE(nullptr, filtered);
        const DDS_ReturnCode_t result =
                e.append ? DDS_ContentFilteredTopic_append_to_expression_parameter(filtered, 1, e.value)
                         : DDS_ContentFilteredTopic_remove_from_expression_parameter(filtered, 1, e.value);
        const std::string label = std::string(e.before) + (e.append ? " + " : " - ") + e.value;
        if (e.after == nullptr) {
            EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, result) << label;
            EXPECT_EQ((std::vector<std::string>{"x", e.before}), parametersOf(filtered)) << label;
        } else {
            EXPECT_EQ(DDS_RETCODE_OK, result) << label;
            EXPECT_EQ((std::vector<std::string>{"x", e.after}), parametersOf(filtered)) << label;
        }
        // Each row reuses the name "Edited", so the topic must be gone before the next row creates
        // its own.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered));
    }
    Strings parameters{"a"};
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant_, "Edited", topic_, "any", parameters.get(), "threshold");
    ASSERT_NE(nullptr, filtered);
    // With one parameter only index 0 is valid; -1 and 1 lie directly on either side of it.
    for (DDS_Long index : {-1, 1}) {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ContentFilteredTopic_append_to_expression_parameter(filtered, index, "b"));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
                  DDS_ContentFilteredTopic_remove_from_expression_parameter(filtered, index, "a"));
        // Each refusal names the operation called.
        EXPECT_TRUE(log.contains("DDS_ContentFilteredTopic_append_to_expression_parameter:")) << log.joined();
        EXPECT_TRUE(log.contains("DDS_ContentFilteredTopic_remove_from_expression_parameter:")) << log.joined();
    }
    // A NULL value is reported as success, whereas a NULL topic is a bad parameter.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_append_to_expression_parameter(filtered, 0, nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ContentFilteredTopic_append_to_expression_parameter(nullptr, 0, "b"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contentfilteredtopic(participant_, filtered));
}

TEST_F(ContentFilterTest, StringMatchExpressionsAreRewrittenToOneQuotedParameter)
{
    struct Case {
        const char *expression;
        std::vector<const char *> parameters;
        const char *newExpression;  // NULL: refused
        const char *newParameter;
        const char *message;
    };
    // A quoted literal in the expression moves into the parameter and "%0" takes its place. A
    // parameter given as well is joined to it, so 'a*' with 'b*' becomes 'a*,b*', and a bare b*
    // gains quotes. With no pattern, or only a lone quote, the result is an empty quoted text.
    // "%1" is refused, since only index 0 can be used, and "nameMATCH" because the operator is not
    // a separate word.
    const Case cases[] = {
            {"name MATCH 'a*'", {}, "name MATCH %0", "'a*'", nullptr},
            {"name MATCH %0", {"b*"}, "name MATCH %0", "'b*'", nullptr},
            {"name MATCH 'a*'", {"'b*'"}, "name MATCH %0", "'a*,b*'", nullptr},
            {"name MATCH %0", {}, "name MATCH %0", "''", nullptr},
            {"name MATCH '", {}, "name MATCH %0", "''", nullptr},
            {"name MATCH 'x'", {"a", "b"}, nullptr, nullptr, "too many filter_parameters"},
            {"name MATCH %1", {}, nullptr, nullptr, "parameter index out of range"},
            {"nameMATCH 'x'", {}, nullptr, nullptr, "filter_expression"},
    };
    for (const Case &c : cases) {
        Strings parameters;
        for (const char *p : c.parameters) {
            parameters.add(p);
        }
        Strings rewritten;
        // On success the call sets this to a string that the caller has to free; after a refusal
        // it must still be NULL.
        char *expression = nullptr;
        LogCapture log;
        const DDS_ReturnCode_t result =
                DDS_StringMatchFilter_adjust_parametersI(c.expression, parameters.get(), &expression, rewritten.get());
        if (c.newExpression == nullptr) {
            EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, result) << c.expression;
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
            // A refusal logs twice: the particular reason checked above and this general line.
            EXPECT_TRUE(log.contains("bad parameters"));
            EXPECT_EQ(nullptr, expression);
            continue;
        }
        ASSERT_EQ(DDS_RETCODE_OK, result) << c.expression;
        EXPECT_STREQ(c.newExpression, expression);
        EXPECT_EQ((std::vector<std::string>{c.newParameter}), rewritten.values()) << c.expression;
        DDS_String_free(expression);
    }
}

TEST_F(ContentFilterTest, FilterSampleInformationFromTheCore)
{
    // The braces zero all fields, so those not set below are known to be 0 when the result is
    // checked.
    DAVEFilterSampleInfo core{};
    core.priority = 7;
    // The last byte of this GUID and the first byte of the source GUID are marked, so a copy that
    // is cut short or mixes up the two would show.
    core.sampleIdentity.writerGuid[15] = 0xC2;
    core.sampleIdentity.sequenceNumberHigh = 1;
    core.sampleIdentity.sequenceNumberLow = 2;
    core.sourceGuid[0] = 0x01;
    DDS_FilterSampleInfo info;
    DDS_FilterSampleInfo_initialize(&info);
    // Checked before the conversion, to show that initialization alone gives the default value.
    EXPECT_TRUE(DDS_FilterSampleInfo_equals(&info, &DDS_FILTERSAMPLEINFO_DEFAULT));
    DDS_FilterSampleInfo_from_pres_filter_sample_info(&info, &core);
    EXPECT_EQ(7, info.priority);
    EXPECT_EQ(0xC2, info.sample_identity.writer_guid.value[15]);
    EXPECT_EQ(1, info.sample_identity.sequence_number.high);
    EXPECT_EQ(2u, info.sample_identity.sequence_number.low);
    EXPECT_EQ(0x01, info.source_guid.value[0]);
    // The related identity was left at zero, so this would fail if the sample's own identity were
    // copied into it.
    EXPECT_EQ(0, info.related_sample_identity.sequence_number.high);
    LogCapture log;
    // The conversion returns nothing, so the log line is the only sign that a NULL source was
    // noticed.
    DDS_FilterSampleInfo_from_pres_filter_sample_info(&info, nullptr);
    EXPECT_TRUE(log.contains("other"));
}

}  // namespace
