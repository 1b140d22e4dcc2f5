// What the public-API QoS tests of readers and writers share: two participants of the process's
// domain that find each other on loopback, each with a publisher, a subscriber and the keyed
// string topic "Rules", and helpers that make writers and readers with changed QoS, wait for
// matches, read what a reader holds and read its cache status.
#ifndef redevadi_tests_subscription_public_api_fixture_h
#define redevadi_tests_subscription_public_api_fixture_h

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace pubtest {

using namespace std::chrono_literals;
using testsupport::waitUntil;

inline DDS_Long processDomain()
{
    return testsupport::processDomain();
}

/* Two participants of the process's domain that find each other on loopback, each with a
 * publisher and a subscriber, and the keyed string topic "Rules" on both. */
class PublicApiTest : public ::testing::Test {
protected:
    // An ASSERT that fails here ends SetUp at once, and googletest then skips the test body but
    // still runs TearDown. The sides not reached keep their null pointers, which is how TearDown
    // knows what there is to delete.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        for (Side &side : sides_) {
            side.participant = createParticipant();
            ASSERT_NE(side.participant, nullptr);
            side.publisher = DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                    nullptr, DDS_STATUS_MASK_NONE);
            side.subscriber = DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                      nullptr, DDS_STATUS_MASK_NONE);
            side.topic = DDS_DomainParticipant_create_topic(side.participant, "Rules", DDS_KeyedStringTYPENAME,
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
            ASSERT_NE(side.publisher, nullptr);
            ASSERT_NE(side.subscriber, nullptr);
            ASSERT_NE(side.topic, nullptr);
        }
    }

    // Contained entities go first, because a participant that still has publishers, subscribers or
    // topics cannot be deleted. This also removes the writers and readers made by the helpers, so
    // a test need not delete its own. EXPECT lets the second side be cleaned up when the first
    // fails.
    void TearDown() override
    {
        for (Side &side : sides_) {
            if (side.participant != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(side.participant), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, side.participant), DDS_RETCODE_OK);
            }
        }
    }

    // Starts from the factory's default QoS and replaces the initial peers with loopback alone. It
    // returns a value, so it can use only EXPECT; the caller's ASSERT_NE catches a null
    // participant.
    DDS_DomainParticipant *createParticipant()
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        // The string already in the slot is freed before the pointer is overwritten, or it would
        // leak. Its replacement is made with DDS_String_dup because finalizing the QoS below frees
        // it.
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos,
                                                                                   nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }

    // The null defaults matter: TearDown skips a side whose participant was never created.
    struct Side {
        DDS_DomainParticipant *participant = nullptr;
        DDS_Publisher *publisher = nullptr;
        DDS_Subscriber *subscriber = nullptr;
        DDS_Topic *topic = nullptr;
    };

    /* A reliable writer on side `side`, its QoS changed by `change` first. */
    template <typename Change>
    DDS_KeyedStringDataWriter *writer(int side, Change change, const DDS_DataWriterListener *listener = nullptr,
                                      DDS_StatusMask mask = DDS_STATUS_MASK_NONE)
    {
        // The QoS is built in layers: the publisher's default, then reliable, then `change`. As
        // `change` runs last, a test can override the reliability set here. The participant owns
        // the writer, which lasts until TearDown unless the test deletes it.
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(sides_[side].publisher, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        change(qos);
        DDS_DataWriter *made =
                DDS_Publisher_create_datawriter(sides_[side].publisher, sides_[side].topic, &qos, listener, mask);
        DDS_DataWriterQos_finalize(&qos);
        return DDS_KeyedStringDataWriter_narrow(made);
    }
    DDS_KeyedStringDataWriter *writer(int side)
    {
        return writer(side, [](DDS_DataWriterQos &) {});
    }

    /* A reliable keep-all reader on side `side`, its QoS changed by `change` first. */
    template <typename Change>
    DDS_KeyedStringDataReader *reader(int side, Change change, const DDS_DataReaderListener *listener = nullptr,
                                      DDS_StatusMask mask = DDS_STATUS_MASK_NONE)
    {
        // Keep-all matters to tests that count samples. With the standard default of keep-last and
        // depth 1, writing "1" and "2" to one instance would leave just "2", while here both stay
        // until taken, expired or purged. `change` runs last and may undo either setting.
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(sides_[side].subscriber, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        change(qos);
        DDS_DataReader *made = DDS_Subscriber_create_datareader(
                sides_[side].subscriber, DDS_Topic_as_topicdescription(sides_[side].topic), &qos, listener, mask);
        DDS_DataReaderQos_finalize(&qos);
        return DDS_KeyedStringDataReader_narrow(made);
    }
    DDS_KeyedStringDataReader *reader(int side)
    {
        return reader(side, [](DDS_DataReaderQos &) {});
    }

    // Waits up to 20 s for the writer to have at least `readers` matched readers at this moment;
    // more also pass. It returns false on timeout, so callers wrap it in ASSERT_TRUE. It shows the
    // writer's side of the match alone.
    static bool matched(DDS_KeyedStringDataWriter *w, DDS_Long readers)
    {
        return waitUntil(
                [&] {
                    DDS_PublicationMatchedStatus s;
                    DDS_PublicationMatchedStatus_initialize(&s);
                    // Passing false leaves the status's change counters as they are, so polling
                    // does not disturb them.
                    return DDS_DataWriter_get_publication_matched_status_ex(DDS_KeyedStringDataWriter_as_datawriter(w),
                                                                           &s, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK &&
                           s.current_count >= readers;
                },
                20s);
    }

    /* The valid samples the reader holds now (read, not taken). */
    static std::vector<std::string> held(DDS_KeyedStringDataReader *r)
    {
        // The sequences start empty, so the read lends the reader's own memory. The values are
        // copied into strings before the loan goes back, and the result stays valid afterwards.
        // Asking for any sample state makes repeated calls see samples that were already read.
        std::vector<std::string> values;
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        const DDS_ReturnCode_t rc = DDS_KeyedStringDataReader_read(r, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                   DDS_ANY_INSTANCE_STATE);
        if (rc == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
                // Samples that only report a dispose or an unregister carry no data, so their
                // value must not be read.
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    values.emplace_back(DDS_KeyedStringSeq_get_reference(&data, i)->value);
                }
            }
            EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(r, &data, &infos), DDS_RETCODE_OK);
        } else {
            // An empty reader answers NO_DATA, which is an ordinary result here and gives an empty
            // vector. Any other code fails the test.
            EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
        }
        DDS_KeyedStringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
        return values;
    }

    // Gives a snapshot. Two calls may straddle an arriving sample, so a test that adds or compares
    // several counters should take them from one returned status.
    static DDS_DataReaderCacheStatus cacheOf(DDS_KeyedStringDataReader *r)
    {
        DDS_DataReaderCacheStatus status;
        DDS_DataReaderCacheStatus_initialize(&status);
        EXPECT_EQ(DDS_DataReader_get_datareader_cache_status(DDS_KeyedStringDataReader_as_datareader(r), &status),
                  DDS_RETCODE_OK);
        return status;
    }

    // The nil handle leaves it to the writer to find the instance from the key, so tests need not
    // register instances first.
    static DDS_ReturnCode_t write(DDS_KeyedStringDataWriter *w, const char *key, const char *value)
    {
        return DDS_KeyedStringDataWriter_write_string_w_key(w, key, value, &DDS_HANDLE_NIL);
    }

    // Writes with a source timestamp of whole seconds, letting a test place a sample in the past
    // or the future without waiting.
    static DDS_ReturnCode_t writeAt(DDS_KeyedStringDataWriter *w, const char *key, const char *value,
                                    DDS_Long seconds)
    {
        const DDS_Time_t at{seconds, 0};
        return DDS_KeyedStringDataWriter_write_string_w_key_w_timestamp(w, key, value, &DDS_HANDLE_NIL, &at);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    Side sides_[2];
};

// Reads the participant's own clock, the base from which tests work out source timestamps for
// writeAt.
inline DDS_Time_t now(DDS_DomainParticipant *participant)
{
    DDS_Time_t time{};
    EXPECT_EQ(DDS_DomainParticipant_get_current_time(participant, &time), DDS_RETCODE_OK);
    return time;
}

}  // namespace pubtest

#endif
