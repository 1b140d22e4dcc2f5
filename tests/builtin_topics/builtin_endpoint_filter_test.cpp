// What a remote participant learns of a writer's data tags and of a reader's time-based filter and
// content filter: the observer's publication and subscription records carry them, and a reader
// whose filter parameters change announces the new ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

DDS_Long processDomain()
{
    return 10 + static_cast<DDS_Long>((getpid() + 83) % 160);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

/* A reader's content filter as a record shows it. */
struct Filter {
    std::string topic;
    std::string related;
    std::string className;
    std::string expression;
    std::vector<std::string> parameters;
    bool operator==(const Filter &) const = default;
};

std::string textOf(const char *text)
{
    return text != nullptr ? text : "";
}

/* Takes the observer's builtin records until `plain`'s is shown (announced after `refused`'s, so
 * by then `refused`'s has been judged); true when `refused`'s was shown too. */
template <typename Reader, typename Seq, typename Data>
bool shownBeforePlain(Reader *records, const DDS_BuiltinTopicKey_t &refused, const DDS_BuiltinTopicKey_t &plain,
                      DDS_ReturnCode_t (*take)(Reader *, Seq *, DDS_SampleInfoSeq *, DDS_Long, DDS_SampleStateMask,
                                               DDS_ViewStateMask, DDS_InstanceStateMask),
                      DDS_ReturnCode_t (*returnLoan)(Reader *, Seq *, DDS_SampleInfoSeq *),
                      Data *(*reference)(Seq *, DDS_Long))
{
    bool sawRefused = false;
    bool sawPlain = false;
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                Seq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (take(records, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                         DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                        const Data &d = *reference(&data, i);
                        sawRefused = sawRefused || DDS_BuiltinTopicKey_equals(&d.key, &refused);
                        sawPlain = sawPlain || DDS_BuiltinTopicKey_equals(&d.key, &plain);
                    }
                    EXPECT_EQ(returnLoan(records, &data, &infos), DDS_RETCODE_OK);
                }
                return sawPlain;
            },
            20s, 5ms));
    return sawRefused;
}

class EndpointFilterRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        observer_ = createParticipant();
        peer_ = createParticipant();
        ASSERT_NE(observer_, nullptr);
        ASSERT_NE(peer_, nullptr);
        DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(observer_);
        ASSERT_NE(builtin, nullptr);
        publications_ = DDS_PublicationBuiltinTopicDataDataReader_narrow(
                DDS_Subscriber_lookup_datareader(builtin, "DCPSPublication"));
        subscriptions_ = DDS_SubscriptionBuiltinTopicDataDataReader_narrow(
                DDS_Subscriber_lookup_datareader(builtin, "DCPSSubscription"));
        ASSERT_NE(publications_, nullptr);
        ASSERT_NE(subscriptions_, nullptr);
    }

    void TearDown() override
    {
        for (DDS_DomainParticipant *p : {peer_, observer_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
    }

    /* tagRoom: the data-tag limits of the records below; filterLimit: the content-filter property
     * limit when not negative. */
    DDS_DomainParticipant *createParticipant(bool tagRoom = true, DDS_Long filterLimit = -1)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        // Room for the data tags, in the writer and in the observer's publication records.
        if (tagRoom) {
            qos.resource_limits.writer_data_tag_list_max_length = 4;
            qos.resource_limits.writer_data_tag_string_max_length = 64;
        }
        if (filterLimit >= 0) {
            qos.resource_limits.contentfilter_property_max_length = filterLimit;
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos,
                                                                                   nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }

    /* Takes the observer's publication records until the writer's shows these tags (bounded). */
    bool publicationShows(DDS_DataWriter *writer, const Pairs &tags)
    {
        DDS_BuiltinTopicKey_t key;
        EXPECT_EQ(DDS_DataWriter_get_builtin_topic_key(writer, &key), DDS_RETCODE_OK);
        return testsupport::waitUntil(
                [&] {
                    DDS_PublicationBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    if (DDS_PublicationBuiltinTopicDataDataReader_take(publications_, &data, &infos,
                                                                       DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                                       DDS_ANY_VIEW_STATE,
                                                                       DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                            DDS_PublicationBuiltinTopicData &d = *DDS_PublicationBuiltinTopicDataSeq_get_reference(&data, i);
                            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data ||
                                !DDS_BuiltinTopicKey_equals(&d.key, &key)) {
                                continue;
                            }
                            lastTags_.clear();
                            for (DDS_Long t = 0; t < DDS_TagSeq_get_length(&d.data_tags.tags); ++t) {
                                const DDS_Tag *tag = DDS_TagSeq_get_reference(&d.data_tags.tags, t);
                                lastTags_.emplace_back(textOf(tag->name), textOf(tag->value));
                            }
                        }
                        EXPECT_EQ(DDS_PublicationBuiltinTopicDataDataReader_return_loan(publications_, &data, &infos),
                                  DDS_RETCODE_OK);
                    }
                    return lastTags_ == tags;
                },
                20s, 5ms);
    }

    /* The same for the reader's time-based filter (seconds, nanoseconds) and content filter. */
    bool subscriptionShows(DDS_DataReader *reader, const DDS_Duration_t &separation, const Filter &filter)
    {
        DDS_BuiltinTopicKey_t key;
        EXPECT_EQ(DDS_DataReader_get_builtin_topic_key(reader, &key), DDS_RETCODE_OK);
        return testsupport::waitUntil(
                [&] {
                    DDS_SubscriptionBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    if (DDS_SubscriptionBuiltinTopicDataDataReader_take(subscriptions_, &data, &infos,
                                                                        DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                                        DDS_ANY_VIEW_STATE,
                                                                        DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                            DDS_SubscriptionBuiltinTopicData &d =
                                    *DDS_SubscriptionBuiltinTopicDataSeq_get_reference(&data, i);
                            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data ||
                                !DDS_BuiltinTopicKey_equals(&d.key, &key)) {
                                continue;
                            }
                            lastSeparation_ = d.time_based_filter.minimum_separation;
                            DDS_ContentFilterProperty_t &f = d.content_filter_property;
                            lastFilter_ = Filter{textOf(f.content_filter_topic_name), textOf(f.related_topic_name),
                                                 textOf(f.filter_class_name), textOf(f.filter_expression), {}};
                            for (DDS_Long p = 0; p < DDS_StringSeq_get_length(&f.expression_parameters); ++p) {
                                lastFilter_.parameters.push_back(
                                        textOf(*DDS_StringSeq_get_reference(&f.expression_parameters, p)));
                            }
                        }
                        EXPECT_EQ(DDS_SubscriptionBuiltinTopicDataDataReader_return_loan(subscriptions_, &data,
                                                                                          &infos),
                                  DDS_RETCODE_OK);
                    }
                    return lastSeparation_.sec == separation.sec && lastSeparation_.nanosec == separation.nanosec &&
                           lastFilter_ == filter;
                },
                20s, 5ms);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *observer_ = nullptr;
    DDS_DomainParticipant *peer_ = nullptr;
    DDS_PublicationBuiltinTopicDataDataReader *publications_ = nullptr;
    DDS_SubscriptionBuiltinTopicDataDataReader *subscriptions_ = nullptr;
    Pairs lastTags_;
    DDS_Duration_t lastSeparation_{-1, 0};
    Filter lastFilter_;
};

TEST_F(EndpointFilterRecordTest, WriterDataTagsAndReaderFiltersReachTheRemoteRecords)
{
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "Tagged", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(peer_, &writerQos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&writerQos.data_tags, "tier", "gold"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&writerQos.data_tags, "zone", ""), DDS_RETCODE_OK);
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(peer_, topic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(publicationShows(writer, Pairs{{"tier", "gold"}, {"zone", ""}}));

    // A reader of the plain topic with a time-based filter announces it, and no content filter.
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(peer_, &readerQos), DDS_RETCODE_OK);
    readerQos.time_based_filter.minimum_separation = DDS_Duration_t{0, 250000000};
    DDS_DataReader *plain = DDS_DomainParticipant_create_datareader(peer_, DDS_Topic_as_topicdescription(topic),
                                                                    &readerQos, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(subscriptionShows(plain, DDS_Duration_t{0, 250000000}, Filter{}));

    // A reader of a content-filtered topic announces its filter, and its parameters once changed.
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 2, 2));
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'a*'");
    *DDS_StringSeq_get_reference(&parameters, 1) = DDS_String_dup("''");
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic(
            peer_, "TaggedA", topic, "value MATCH %0 OR value = %1", &parameters);
    ASSERT_NE(filtered, nullptr);
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            peer_, DDS_ContentFilteredTopic_as_topicdescription(filtered), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(subscriptionShows(reader, DDS_Duration_t{0, 0},
                                  Filter{"TaggedA", "Tagged", "DDSSQL", "value MATCH %0 OR value = %1",
                                         {"'a*'", "''"}}));
    DDS_String_free(*DDS_StringSeq_get_reference(&parameters, 0));
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'b*'");
    ASSERT_EQ(DDS_ContentFilteredTopic_set_expression_parameters(filtered, &parameters), DDS_RETCODE_OK);
    EXPECT_TRUE(subscriptionShows(reader, DDS_Duration_t{0, 0},
                                  Filter{"TaggedA", "Tagged", "DDSSQL", "value MATCH %0 OR value = %1",
                                         {"'b*'", "''"}}));
    DDS_StringSeq_finalize(&parameters);
    DDS_DataReaderQos_finalize(&readerQos);
}

// A participant without room for data tags (the default limits) refuses a publication that has
// some: it never appears in its records, while a publication without tags does.
TEST_F(EndpointFilterRecordTest, DataTagsBeyondTheObserversLimitsAreRefused)
{
    DDS_DomainParticipant *narrow = createParticipant(false);
    ASSERT_NE(narrow, nullptr);
    DDS_PublicationBuiltinTopicDataDataReader *records = DDS_PublicationBuiltinTopicDataDataReader_narrow(
            DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(narrow), "DCPSPublication"));
    ASSERT_NE(records, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "Tagged", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(peer_, &writerQos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&writerQos.data_tags, "tier", "gold"), DDS_RETCODE_OK);
    DDS_DataWriter *tagged = DDS_DomainParticipant_create_datawriter(peer_, topic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(tagged, nullptr);
    // Announced after the tagged one: once it is shown, the tagged one has been refused.
    DDS_DataWriter *plain = DDS_DomainParticipant_create_datawriter(peer_, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    DDS_BuiltinTopicKey_t taggedKey;
    DDS_BuiltinTopicKey_t plainKey;
    ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(tagged, &taggedKey), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(plain, &plainKey), DDS_RETCODE_OK);
    EXPECT_FALSE(shownBeforePlain(records, taggedKey, plainKey, DDS_PublicationBuiltinTopicDataDataReader_take,
                                  DDS_PublicationBuiltinTopicDataDataReader_return_loan,
                                  DDS_PublicationBuiltinTopicDataSeq_get_reference));
    // The observer with room shows both.
    EXPECT_TRUE(publicationShows(tagged, Pairs{{"tier", "gold"}}));
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(narrow), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, narrow), DDS_RETCODE_OK);
}

// A participant whose content-filter property limit is smaller than a reader's filter (its names,
// expression and parameters with their terminators) refuses that reader's subscription record.
TEST_F(EndpointFilterRecordTest, ContentFiltersBeyondTheObserversLimitAreRefused)
{
    DDS_DomainParticipant *narrow = createParticipant(true, 40);
    ASSERT_NE(narrow, nullptr);
    DDS_SubscriptionBuiltinTopicDataDataReader *records = DDS_SubscriptionBuiltinTopicDataDataReader_narrow(
            DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(narrow), "DCPSSubscription"));
    ASSERT_NE(records, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer_, "Filtered", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    // "F", "Filtered", "DDSSQL" and the expression: 2 + 9 + 7 + 39 octets, beyond 40.
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic(
            peer_, "F", topic, "value = 'a long enough value to refuse'", &parameters);
    DDS_StringSeq_finalize(&parameters);
    ASSERT_NE(filtered, nullptr);
    DDS_DataReader *refused = DDS_DomainParticipant_create_datareader(
            peer_, DDS_ContentFilteredTopic_as_topicdescription(filtered), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(refused, nullptr);
    // Announced after it: once shown, the filtered one has been refused.
    DDS_DataReader *plain = DDS_DomainParticipant_create_datareader(peer_, DDS_Topic_as_topicdescription(topic),
                                                                    &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    DDS_BuiltinTopicKey_t refusedKey;
    DDS_BuiltinTopicKey_t plainKey;
    ASSERT_EQ(DDS_DataReader_get_builtin_topic_key(refused, &refusedKey), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_builtin_topic_key(plain, &plainKey), DDS_RETCODE_OK);
    EXPECT_FALSE(shownBeforePlain(records, refusedKey, plainKey, DDS_SubscriptionBuiltinTopicDataDataReader_take,
                                  DDS_SubscriptionBuiltinTopicDataDataReader_return_loan,
                                  DDS_SubscriptionBuiltinTopicDataSeq_get_reference));
    // The observer with the default limit shows it with its filter.
    EXPECT_TRUE(subscriptionShows(refused, DDS_Duration_t{0, 0},
                                  Filter{"F", "Filtered", "DDSSQL", "value = 'a long enough value to refuse'", {}}));
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(narrow), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, narrow), DDS_RETCODE_OK);
}

}  // namespace
