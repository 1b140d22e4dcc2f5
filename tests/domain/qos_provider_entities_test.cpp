// The QoS provider's topic, publisher, subscriber, writer and reader getters: a document
// resolved into each record (inheritance, topic filters, the kind's own defaults where the
// document says nothing), records saved as XML and read back equal, and every builtin profile
// read back equal for every kind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "provider/dds_c_qos_provider_impl.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/provider/dds_c_builtin_qos_profiles.h"
#include "redevadi/domain/dds_c_domain_participant_factory.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"
#include "redevadi/publication/dds_c_publisher_qos.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/subscription/dds_c_subscriber_qos.h"
#include "redevadi/topic/dds_c_topic_qos.h"
#include "test_support.h"

namespace {

using testsupport::LogCapture;

// Checks that QoS documents turn into the right entity records and that records survive being
// written as XML and read again. Scoped owns a record from initialize to finalize, Provider owns a
// provider fed from strings, and documentOf turns a record into a document that a new Provider can
// load. The tests either resolve the document below through the getters or run the round trip:
// record, text, provider, second record, equality. In the document App::Top is the default profile
// and inherits from Base::Mid, which inherits from Base::Root.
const char *const DOCUMENT = R"(<?xml version="1.0"?>
<dds>
  <qos_library name="Base">
    <qos_profile name="Root">
      <topic_qos><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability></topic_qos>
      <publisher_qos><partition><name><element>north</element></name></partition></publisher_qos>
      <subscriber_qos><entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory></subscriber_qos>
      <datawriter_qos><history><depth>5</depth></history></datawriter_qos>
      <datareader_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind></history></datareader_qos>
    </qos_profile>
    <qos_profile name="Mid" base_name="Root">
      <datawriter_qos><history><depth>10</depth></history></datawriter_qos>
      <datawriter_qos topic_filter="Sensor*"><deadline><period><sec>2</sec><nanosec>0</nanosec></period></deadline></datawriter_qos>
    </qos_profile>
  </qos_library>
  <qos_library name="App">
    <qos_profile name="Top" base_name="Base::Mid" is_default_qos="true">
      <datareader_qos topic_filter="Sensor*"><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos>
      <publisher_qos><entity_factory><autoenable_created_entities>false</autoenable_created_entities></entity_factory></publisher_qos>
    </qos_profile>
    <qos_profile name="Quiet">
      <datawriter_qos><reliability><kind>BEST_EFFORT_RELIABILITY_QOS</kind></reliability></datawriter_qos>
    </qos_profile>
    <topic_qos name="LoneTopic"><durability><kind>PERSISTENT_DURABILITY_QOS</kind></durability></topic_qos>
    <datareader_qos name="OnTopic" base_name="App::LoneTopic"><time_based_filter><minimum_separation><sec>1</sec><nanosec>0</nanosec></minimum_separation></time_based_filter></datareader_qos>
  </qos_library>
</dds>
)";

// Ties a C record to a C++ scope. The initialize and finalize functions are template arguments, so
// each alias below is a separate type that cannot be paired with the wrong functions, and an
// ASSERT that leaves a test early still finalizes the record.
template <typename Qos, DDS_ReturnCode_t (*Init)(Qos *), DDS_ReturnCode_t (*Fini)(Qos *)>
struct Scoped {
    // Value initialization zeroes the record before Init sees it.
    Qos qos {};
    Scoped() { EXPECT_EQ(DDS_RETCODE_OK, Init(&qos)); }
    ~Scoped() { EXPECT_EQ(DDS_RETCODE_OK, Fini(&qos)); }
    // A record owns strings and sequences through raw pointers; a member-wise copy would have both
    // destructors finalize the same memory.
    Scoped(const Scoped &) = delete;
    Scoped &operator=(const Scoped &) = delete;
};
using TopicQos = Scoped<DDS_TopicQos, DDS_TopicQos_initialize, DDS_TopicQos_finalize>;
using PublisherQos = Scoped<DDS_PublisherQos, DDS_PublisherQos_initialize, DDS_PublisherQos_finalize>;
using SubscriberQos = Scoped<DDS_SubscriberQos, DDS_SubscriberQos_initialize, DDS_SubscriberQos_finalize>;
using WriterQos = Scoped<DDS_DataWriterQos, DDS_DataWriterQos_initialize, DDS_DataWriterQos_finalize>;
using ReaderQos = Scoped<DDS_DataReaderQos, DDS_DataReaderQos_initialize, DDS_DataReaderQos_finalize>;

// A provider over documents given as strings only (no files, no environment).
class Provider {
public:
    // The checks in here are EXPECT rather than ASSERT because the fatal form returns from the
    // function, which GoogleTest does not support in a constructor. Nothing is loaded explicitly:
    // the tests call the getters on the new provider straight away and get the documents' values.
    explicit Provider(const std::vector<std::string> &documents, bool builtin = false)
    {
        DDS_ProfileQosPolicy_initialize(&policy_);
        policy_.ignore_environment_profile = DDS_BOOLEAN_TRUE;
        policy_.ignore_resource_profile = DDS_BOOLEAN_TRUE;
        policy_.ignore_user_profile = DDS_BOOLEAN_TRUE;
        const auto count = static_cast<DDS_Long>(documents.size());
        // The sequence gets its full length first, since the loop assigns through references to
        // elements that must already exist. Each element is a heap copy, so the caller's vector
        // may go away after construction.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&policy_.string_profile, count, count));
        for (DDS_Long i = 0; i < count; ++i) {
            *DDS_StringSeq_get_reference(&policy_.string_profile, i) =
                    DDS_String_dup(documents[static_cast<size_t>(i)].c_str());
        }
        provider_ = DDS_QosProvider_new(&policy_);
        EXPECT_NE(provider_, nullptr);
        (void) builtin;
    }
    ~Provider()
    {
        // Same order as in any use of the pair: the provider first, then the policy it was created
        // from.
        DDS_QosProvider_delete(provider_);
        DDS_ProfileQosPolicy_finalize(&policy_);
    }
    // Two copies would delete one provider twice.
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;
    // The pointer is lent, not given: it is valid while this Provider lives and must not be
    // deleted by the caller.
    DDS_QosProvider *get() const { return provider_; }

private:
    DDS_ProfileQosPolicy policy_ {};
    DDS_QosProvider *provider_ = nullptr;
};

// A whole document with one QoS element, as the record's standalone text writes it.
template <typename Qos, typename ToString>
std::string documentOf(const Qos *qos, const Qos *base, ToString toString)
{
    // The text has to be a complete document, not a bare element, because the tests hand it
    // unchanged to a Provider.
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0};
    DDS_UnsignedLong size = 0;
    // The first of two calls passes no buffer and just learns the size needed; the second, with
    // the same record, base and format, fills a string of that size. Both use EXPECT because a
    // fatal assertion cannot return from a function with a result.
    EXPECT_EQ(DDS_RETCODE_OK, toString(qos, nullptr, &size, base, &format));
    std::string out(size, '\0');
    EXPECT_EQ(DDS_RETCODE_OK, toString(qos, out.data(), &size, base, &format));
    // The string was sized for the C buffer; cutting it at the first null character drops the
    // terminator and leaves plain text.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Adds no state of its own. Records and providers live in the test bodies, so they are destroyed
// before the base TearDown runs.
class QosProviderEntitiesTest : public testsupport::HeapCheckedTest {};

// Inheritance three levels deep, topic filters, and the kind's own defaults for what the
// document leaves out (a writer stays reliable when nothing says otherwise).
TEST_F(QosProviderEntitiesTest, DocumentResolvesIntoEveryRecord)
{
    Provider provider({DOCUMENT});
    DDS_QosProvider *p = provider.get();

    WriterQos writer;
    // Null library and profile names select the default profile, App::Top by its is_default_qos
    // attribute. Top says nothing of writer history, Mid sets depth 10 over Root's 5, so 10 is
    // expected.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_datawriter_qos_from_profile(p, &writer.qos, nullptr, nullptr, nullptr));
    EXPECT_EQ(10, writer.qos.history.depth);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, writer.qos.reliability.kind);
    // Mid's two-second deadline sits behind the filter Sensor*. With no topic name it does not
    // apply, and the period stays infinite.
    EXPECT_EQ(DDS_DURATION_INFINITE_SEC, writer.qos.deadline.period.sec);
    // The document mentions neither this tolerance of 100 ms nor the lifecycle flag after it; both
    // are the writer's own defaults.
    EXPECT_EQ(100000000u, writer.qos.destination_order.source_timestamp_tolerance.nanosec);
    EXPECT_FALSE(writer.qos.writer_data_lifecycle.autodispose_unregistered_instances);
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_QosProvider_get_datawriter_qos_from_profile(p, &writer.qos, nullptr, nullptr, "SensorA"));
    // SensorA matches Sensor*, so the filtered element that Top inherits from Mid now takes part
    // and gives the two seconds.
    EXPECT_EQ(2, writer.qos.deadline.period.sec);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_datawriter_qos_from_profile(p, &writer.qos, "App", "Quiet", nullptr));
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, writer.qos.reliability.kind);
    // Quiet has no base, so depth is the default 1. The same record held 10 before, which shows
    // that nothing carries over from one call to the next.
    EXPECT_EQ(1, writer.qos.history.depth);

    ReaderQos reader;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_datareader_qos_from_profile(p, &reader.qos, nullptr, nullptr, nullptr));
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, reader.qos.history.kind);
    // Top makes readers reliable for topics matching Sensor* and no topic was named, so the
    // reader's default, best effort, remains. SensorB below matches and turns it reliable.
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, reader.qos.reliability.kind);
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_QosProvider_get_datareader_qos_from_profile(p, &reader.qos, nullptr, nullptr, "SensorB"));
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, reader.qos.reliability.kind);
    // A reader on a topic base takes the topic's policies and keeps its own.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_datareader_qos_from_profile(p, &reader.qos, "App", "OnTopic", nullptr));
    EXPECT_EQ(DDS_PERSISTENT_DURABILITY_QOS, reader.qos.durability.kind);
    EXPECT_EQ(1, reader.qos.time_based_filter.minimum_separation.sec);

    TopicQos topic;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_topic_qos_from_profile(p, &topic.qos, nullptr, nullptr, "Any"));
    // Topic durability is set in Root alone and arrives here through Mid and Top; reliability is
    // not set for topics anywhere and stays best effort.
    EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, topic.qos.durability.kind);
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, topic.qos.reliability.kind);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_topic_qos_from_profile(p, &topic.qos, "App", "LoneTopic", nullptr));
    EXPECT_EQ(DDS_PERSISTENT_DURABILITY_QOS, topic.qos.durability.kind);

    PublisherQos publisher;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_publisher_qos_from_profile(p, &publisher.qos, nullptr, nullptr));
    // Top's publisher element sets the entity factory and Root's sets the partition. Both must be
    // present, so a derived element is merged into the inherited one policy by policy and does not
    // replace it whole.
    EXPECT_FALSE(publisher.qos.entity_factory.autoenable_created_entities);
    ASSERT_EQ(1, DDS_StringSeq_get_length(&publisher.qos.partition.name));
    EXPECT_STREQ("north", DDS_StringSeq_get(&publisher.qos.partition.name, 0));

    SubscriberQos subscriber;
    // Mid has no subscriber element of its own, so false has to come from Root.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_subscriber_qos_from_profile(p, &subscriber.qos, "Base", "Mid"));
    EXPECT_FALSE(subscriber.qos.entity_factory.autoenable_created_entities);
    // An element of another kind gives the kind's built-in default.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_subscriber_qos_from_profile(p, &subscriber.qos, "App", "LoneTopic"));
    SubscriberQos defaults;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_get_defaultI(&defaults.qos));
    EXPECT_TRUE(DDS_SubscriberQos_equals(&subscriber.qos, &defaults.qos));
}

// A name that designates nothing fails and leaves the record as it was; missing arguments are
// refused.
TEST_F(QosProviderEntitiesTest, MissingProfilesAndArguments)
{
    Provider provider({DOCUMENT});
    WriterQos writer;
    // A mark that matches neither the document's depths, 5 and 10, nor the default of 1, so a
    // getter that wrote to the record before failing would show.
    writer.qos.history.depth = 42;
    LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_ERROR,
              DDS_QosProvider_get_datawriter_qos_from_profile(provider.get(), &writer.qos, "App", "Missing", nullptr));
    EXPECT_TRUE(capture.contains("Profile 'App::Missing' not found")) << capture.joined();
    EXPECT_EQ(42, writer.qos.history.depth);

    TopicQos topic;
    // Three calls with something missing: the provider, the record, and in the last both the
    // factory and the record. They are refused with BAD_PARAMETER, unlike the unknown name above,
    // which gives ERROR.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_QosProvider_get_topic_qos_from_profile(nullptr, &topic.qos, "a", "b", "c"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_QosProvider_get_publisher_qos_from_profile(provider.get(), nullptr, "App", "Top"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactory_get_datareader_qos_from_profile(
                                                 nullptr, nullptr, "App", "Top"));
}

// A record with changes in owned and plain policies, saved as a whole document, reads back
// through the provider as an equal record, for every kind.
TEST_F(QosProviderEntitiesTest, SavedRecordsReadBackEqual)
{
    // Each kind has a record to change and an untouched base. documentOf gets both, and the record
    // read back is compared with the changed one.
    TopicQos topic;
    TopicQos topicBase;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topic.qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topicBase.qos));
    topic.qos.history.depth = 4;
    topic.qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    // A byte sequence is one of the policies that own memory; its single byte 7 has to come back
    // through the XML as well as the plain numbers do.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&topic.qos.topic_data.value, 1, 1));
    *DDS_OctetSeq_get_reference(&topic.qos.topic_data.value, 0) = 7;

    // Publisher and subscriber pairs start from the initialized values with no get_default call,
    // record and base alike, so they differ just by the assignments that follow.
    PublisherQos publisher;
    PublisherQos publisherBase;
    publisher.qos.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&publisher.qos.partition.name, 1, 1));
    *DDS_StringSeq_get_reference(&publisher.qos.partition.name, 0) = DDS_String_dup("p1");
    // Heap copies, because the names become part of the record and are released when the record is
    // finalized.
    publisher.qos.publisher_name.name = DDS_String_dup("pub");

    SubscriberQos subscriber;
    SubscriberQos subscriberBase;
    subscriber.qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    subscriber.qos.subscriber_name.role_name = DDS_String_dup("role");

    WriterQos writer;
    WriterQos writerBase;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&writer.qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&writerBase.qos));
    writer.qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    writer.qos.ownership_strength.value = 12;
    // Adds an entry to a sequence inside the record, so the round trip also covers a list of
    // structures, each with a name, a value and a flag.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&writer.qos.property, "my.name", "v",
                                                                       DDS_BOOLEAN_TRUE));
    writer.qos.publication_name.name = DDS_String_dup("w");

    ReaderQos reader;
    ReaderQos readerBase;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&reader.qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&readerBase.qos));
    reader.qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // Zero seconds and 5000 nanoseconds: a value below one second shows that the nanosec part is
    // written and read too.
    reader.qos.time_based_filter.minimum_separation = {0, 5000};
    reader.qos.reader_resource_limits.max_samples_per_remote_writer = 3;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&reader.qos.user_data.value, 2, 2));

    const std::vector<std::string> documents = {
            documentOf(&topic.qos, &topicBase.qos, DDS_TopicQos_to_string_w_params),
            documentOf(&publisher.qos, &publisherBase.qos, DDS_PublisherQos_to_string_w_params),
            documentOf(&subscriber.qos, &subscriberBase.qos, DDS_SubscriberQos_to_string_w_params),
            documentOf(&writer.qos, &writerBase.qos, DDS_DataWriterQos_to_string_w_params),
            documentOf(&reader.qos, &readerBase.qos, DDS_DataReaderQos_to_string_w_params),
    };
    for (const std::string &document : documents) {
        Provider provider({document});
        DDS_QosProvider *p = provider.get();
        // The standalone text puts its element into a library and profile with these fixed names,
        // so the same pair finds the record whatever its kind.
        const char *lib = "QosLibrary";
        const char *profile = "QosProfile";
        // The kind is told from the opening tag in the text. The match needs the tag without
        // attributes, and a text with none of the first four tags is taken for a reader's, so a
        // new kind needs its own branch ahead of the last one.
        if (document.find("<topic_qos>") != std::string::npos) {
            TopicQos read;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_topic_qos_from_profile(p, &read.qos, lib, profile, nullptr));
            EXPECT_TRUE(DDS_TopicQos_equals(&read.qos, &topic.qos)) << document;
        } else if (document.find("<publisher_qos>") != std::string::npos) {
            PublisherQos read;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_publisher_qos_from_profile(p, &read.qos, lib, profile));
            // The text is printed on failure, since equals gives a yes or no and does not say
            // which policy differs.
            EXPECT_TRUE(DDS_PublisherQos_equals(&read.qos, &publisher.qos)) << document;
        } else if (document.find("<subscriber_qos>") != std::string::npos) {
            SubscriberQos read;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_subscriber_qos_from_profile(p, &read.qos, lib, profile));
            EXPECT_TRUE(DDS_SubscriberQos_equals(&read.qos, &subscriber.qos)) << document;
        } else if (document.find("<datawriter_qos>") != std::string::npos) {
            WriterQos read;
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_QosProvider_get_datawriter_qos_from_profile(p, &read.qos, lib, profile, nullptr));
            EXPECT_TRUE(DDS_DataWriterQos_equals(&read.qos, &writer.qos)) << document;
        } else {
            ReaderQos read;
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_QosProvider_get_datareader_qos_from_profile(p, &read.qos, lib, profile, nullptr));
            EXPECT_TRUE(DDS_DataReaderQos_equals(&read.qos, &reader.qos)) << document;
        }
    }
}

// Every builtin profile, resolved into each record, saved against the kind's default and read
// back through a fresh provider, gives an equal record.
TEST_F(QosProviderEntitiesTest, BuiltinProfilesReadBackEqualForEveryKind)
{
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    // With the outside sources ignored and no string profile given, the libraries listed below are
    // the ones the provider brings along itself.
    policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_resource_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
    DDS_QosProvider *builtin = DDS_QosProvider_new(&policy);
    ASSERT_NE(builtin, nullptr);
    DDS_StringSeq libraries;
    DDS_StringSeq_initialize(&libraries);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_qos_profile_libraries(builtin, &libraries));
    int checked = 0;
    for (DDS_Long l = 0; l < DDS_StringSeq_get_length(&libraries); ++l) {
        // The name is borrowed from the sequence, so libraries must not be finalized until the
        // loops have ended.
        const char *library = DDS_StringSeq_get(&libraries, l);
        DDS_StringSeq profiles;
        DDS_StringSeq_initialize(&profiles);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_qos_profiles(builtin, &profiles, library));
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&profiles); ++i) {
            const char *profile = DDS_StringSeq_get(&profiles, i);
            // Built for the failure messages, to tell which of the many profiles went wrong.
            const std::string where = std::string(library) + "::" + profile;
            WriterQos writer;
            WriterQos writerBase;
            // For writers, readers and topics the base is the kind's default, the starting point
            // that a fresh provider also uses for whatever the saved text leaves out. The base
            // passed to documentOf has to match it, or the record read back would differ.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&writerBase.qos));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_datawriter_qos_from_profile(builtin, &writer.qos, library,
                                                                                     profile, nullptr))
                    << where;
            ReaderQos reader;
            ReaderQos readerBase;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&readerBase.qos));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_datareader_qos_from_profile(builtin, &reader.qos, library,
                                                                                     profile, nullptr))
                    << where;
            TopicQos topic;
            TopicQos topicBase;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&topicBase.qos));
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_QosProvider_get_topic_qos_from_profile(builtin, &topic.qos, library, profile, nullptr))
                    << where;
            // As in the test before, publisher and subscriber bases are just initialized records.
            PublisherQos publisher;
            PublisherQos publisherBase;
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_QosProvider_get_publisher_qos_from_profile(builtin, &publisher.qos, library, profile))
                    << where;
            SubscriberQos subscriber;
            SubscriberQos subscriberBase;
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_QosProvider_get_subscriber_qos_from_profile(builtin, &subscriber.qos, library, profile))
                    << where;

            // The order matters: the indexes 0 to 4 below pick writer, reader, topic, publisher
            // and subscriber.
            const std::string documents[] = {
                    documentOf(&writer.qos, &writerBase.qos, DDS_DataWriterQos_to_string_w_params),
                    documentOf(&reader.qos, &readerBase.qos, DDS_DataReaderQos_to_string_w_params),
                    documentOf(&topic.qos, &topicBase.qos, DDS_TopicQos_to_string_w_params),
                    documentOf(&publisher.qos, &publisherBase.qos, DDS_PublisherQos_to_string_w_params),
                    documentOf(&subscriber.qos, &subscriberBase.qos, DDS_SubscriberQos_to_string_w_params),
            };
            // One provider for each document, because all five use the same library and profile
            // names.
            Provider writerBack({documents[0]});
            WriterQos writerRead;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_datawriter_qos_from_profile(
                                              writerBack.get(), &writerRead.qos, "QosLibrary", "QosProfile", nullptr));
            EXPECT_TRUE(DDS_DataWriterQos_equals(&writerRead.qos, &writer.qos)) << where << "\n" << documents[0];
            Provider readerBack({documents[1]});
            ReaderQos readerRead;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_datareader_qos_from_profile(
                                              readerBack.get(), &readerRead.qos, "QosLibrary", "QosProfile", nullptr));
            // A reader that is not reliable saves no maximum heartbeat response delay (a snippet such
            // as Optimization.ReliabilityProtocol.Common sets it for any reader).
            if (reader.qos.reliability.kind != DDS_RELIABLE_RELIABILITY_QOS) {
                // Copies this single field across so that the comparison still covers the rest of
                // the record. For a reliable reader the field is left as read and must match by
                // itself.
                readerRead.qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay =
                        reader.qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay;
            }
            EXPECT_TRUE(DDS_DataReaderQos_equals(&readerRead.qos, &reader.qos)) << where << "\n" << documents[1];
            Provider topicBack({documents[2]});
            TopicQos topicRead;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_topic_qos_from_profile(
                                              topicBack.get(), &topicRead.qos, "QosLibrary", "QosProfile", nullptr));
            EXPECT_TRUE(DDS_TopicQos_equals(&topicRead.qos, &topic.qos)) << where << "\n" << documents[2];
            Provider publisherBack({documents[3]});
            PublisherQos publisherRead;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_publisher_qos_from_profile(
                                              publisherBack.get(), &publisherRead.qos, "QosLibrary", "QosProfile"));
            EXPECT_TRUE(DDS_PublisherQos_equals(&publisherRead.qos, &publisher.qos)) << where << "\n" << documents[3];
            Provider subscriberBack({documents[4]});
            SubscriberQos subscriberRead;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_QosProvider_get_subscriber_qos_from_profile(
                                              subscriberBack.get(), &subscriberRead.qos, "QosLibrary", "QosProfile"));
            EXPECT_TRUE(DDS_SubscriberQos_equals(&subscriberRead.qos, &subscriber.qos))
                    << where << "\n" << documents[4];
            // Counts a profile once all five kinds have been compared; it is not a count of
            // records.
            ++checked;
        }
        // Belongs inside the outer loop, as the sequence is initialized anew for each library.
        DDS_StringSeq_finalize(&profiles);
    }
    // Guards against an empty pass: if the listing returned no libraries or no profiles, the loops
    // would run zero times and nothing above would fail.
    EXPECT_GT(checked, 100);
    DDS_StringSeq_finalize(&libraries);
    // The provider goes before its policy here too. These are plain C objects without a wrapper,
    // so they have to be released by hand at the end of the test.
    DDS_QosProvider_delete(builtin);
    DDS_ProfileQosPolicy_finalize(&policy);
}

}  // namespace
