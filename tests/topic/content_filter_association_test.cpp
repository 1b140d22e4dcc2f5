// Readers of a subscriber associated with a content-filtered topic through the subscriber, and
// dissociated again; the builtin classes registered one by one.
#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "test_support.h"
#include "topic/dds_c_topic_impl.h"
#include "topic_fixture.h"

namespace {

using topictest::TopicFixture;

// Exercises how a reader is tied to a content filter and how a participant's filter classes are
// set up, using the participant that the fixture supplies. One test takes a reader through
// dissociation and renewed association, then checks that unsuitable arguments give an error code.
// The other checks that built-in filters cannot be registered twice, and how the SQL filter's
// buffer setting is derived from a participant QoS.
class ContentFilterAssociation : public TopicFixture {};

TEST_F(ContentFilterAssociation, ReaderAssociatesThroughItsSubscriber)
{
    DDS_Topic *topic = createTopic("Numbers", "Num");
    ASSERT_NE(nullptr, topic);
    // The expression "x > 5" has no %0-style placeholders, so its parameter list is empty.
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *filtered =
            DDS_DomainParticipant_create_contentfilteredtopic(participant_, "Big", topic, "x > 5", &none);
    ASSERT_NE(nullptr, filtered);
    EXPECT_EQ(nullptr, DDS_ContentFilteredTopic_get_user_dataI(nullptr));
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, subscriber);
    DDS_TopicDescription *description = DDS_ContentFilteredTopic_as_topicdescription(filtered);
    DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber, description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, reader);
    // Created for the filtered topic it is associated already; dissociated, it can be again.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_disassociate_reader(subscriber, reader));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ContentFilteredTopic_associate_reader(subscriber, description, reader));
    // Only the filtered topic's description is accepted: the plain topic it was built on is
    // refused, even with the same subscriber and reader.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_ContentFilteredTopic_associate_reader(
                                         subscriber, DDS_Topic_as_topicdescription(topic), reader));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_ContentFilteredTopic_associate_reader(nullptr, description, reader));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_ContentFilteredTopic_disassociate_reader(subscriber, nullptr));
    // The reader is associated again at this point, and deleting it must succeed without
    // dissociating it first.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_delete_datareader(subscriber, reader));
}

TEST_F(ContentFilterAssociation, BuiltinClassesRegisterOneByOne)
{
    // A participant has its four builtin classes: registering one again is refused by the core.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_register_priority_filterI(participant_));
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipant_register_sql_filterI(participant_, nullptr, nullptr));
    DDS_SqlFilterGeneratorQos qos;
    DDS_DomainParticipantQos participantQos;
    // The QoS must be initialized before get_qos copies into it, and finalized at the end to
    // release what it holds.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_initialize(&participantQos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qos(participant_, &participantQos));
    // The property goes into this local copy only; it is never set on the participant.
    ASSERT_TRUE(DDS_PropertyQosPolicyHelper_add_property(
            &participantQos.property, "dds.content_filter.sql.deserialized_sample.min_buffer_size", "64",
            DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_DomainParticipant_initializeSqlGeneratorQos(&qos, participant_, &participantQos, nullptr));
    EXPECT_EQ(64, qos.min_buffer_size);
    // Without a QoS argument the added property is not seen: the same struct goes from 64 to
    // 0x8000 (32768), so the earlier value must be overwritten.
    ASSERT_TRUE(DDS_DomainParticipant_initializeSqlGeneratorQos(&qos, participant_, nullptr, nullptr));
    EXPECT_EQ(0x8000, qos.min_buffer_size);
    EXPECT_FALSE(DDS_DomainParticipant_initializeSqlGeneratorQos(nullptr, participant_, nullptr, nullptr));
    DDS_DomainParticipantQos_finalize(&participantQos);
}

}  // namespace
