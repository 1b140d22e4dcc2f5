// Bounded endpoints of the builtin data types: a participant's limits of the builtin types (and a
// writer's or reader's own) bound what its writers send and what its readers accept.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cdr/cdr_stream.h"
#include "dave/type/dave_type_plugin.h"
#include "redevadi.h"
#include "take_strings.h"
#include "test_support.h"
#include "typed_fixture.h"

namespace {

using namespace typedtest;
using Properties = std::vector<std::pair<const char *, const char *>>;
using Bytes = std::vector<unsigned char>;

// Strings and keys count their terminator against the bound, octets do not: 8 admits a string of 7
// characters but 8 octets, and a key bound of 4 admits a key of 3 characters.
const Properties kBounded = {
        {"dds.builtin_type.string.max_size", "8"},       {"dds.builtin_type.octets.max_size", "8"},
        {"dds.builtin_type.keyed_string.max_size", "8"}, {"dds.builtin_type.keyed_string.max_key_size", "4"},
        {"dds.builtin_type.keyed_octets.max_size", "8"}, {"dds.builtin_type.keyed_octets.max_key_size", "4"},
};

// A property that cannot be added is reported as a test failure, but the loop goes on with the
// remaining ones.
void addProperties(DDS_PropertyQosPolicy *policy, const Properties &properties)
{
    for (const auto &[name, value] : properties) {
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(policy, name, value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    }
}

// Fixture for tests that need participants with other properties than participant_, which comes
// from TypedTest together with factory_. participantWith() sets bounds for a whole participant,
// while writerOf() and readerOf() can add bounds for one endpoint and create the topic on first
// use. Creation functions return nullptr on failure rather than asserting, because some tests
// expect the failure.
class BuiltinBoundsTest : public TypedTest {
protected:
    void TearDown() override
    {
        for (DDS_DomainParticipant *p : others_) {
            // A participant that still contains entities cannot be deleted, so its publishers,
            // subscribers, topics and endpoints go first.
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        // Comes last, since the loop above still uses factory_ from the base fixture.
        TypedTest::TearDown();
    }

    /* A participant on loopback with `properties`; kept for TearDown. */
    DDS_DomainParticipant *participantWith(const Properties &properties)
    {
        DDS_DomainParticipantQos qos;
        // The QoS has to be initialized before the getter fills it, and finalized once the
        // participant has been created.
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // Cuts the peer list to one entry, so discovery is addressed to loopback only.
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1));
        // The sequence owns its strings: the old one is freed before its pointer is overwritten,
        // and the new one comes from DDS_String_dup so that finalizing the QoS can free it.
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("127.0.0.1");
        addProperties(&qos.property, properties);
        // May return nullptr, as it does for a bound that is not valid; the QoS is finalized
        // either way and the caller judges the result.
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, processDomain(), &qos,
                                                                                   nullptr, DDS_STATUS_MASK_NONE);
        DDS_DomainParticipantQos_finalize(&qos);
        // Only participants that exist are kept, so TearDown never passes a null one to the
        // factory.
        if (p != nullptr) {
            others_.push_back(p);
        }
        return p;
    }

    // Returns the participant's topic of this name, or creates it. A writer and a reader of one
    // participant can therefore name the same topic; on the second call the type argument is not
    // looked at. No type is registered first, because the names passed in are those of builtin
    // types.
    DDS_Topic *topicOf(DDS_DomainParticipant *p, const char *name, const char *type)
    {
        DDS_TopicDescription *found = DDS_DomainParticipant_lookup_topicdescription(p, name);
        if (found != nullptr) {
            return DDS_Topic_narrow(found);
        }
        return DDS_DomainParticipant_create_topic(p, name, type, &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                  DDS_STATUS_MASK_NONE);
    }

    /* A reliable keep-all writer of `p` with the writer's own `properties`. */
    DDS_DataWriter *writerOf(DDS_DomainParticipant *p, const char *topic, const char *type,
                             const Properties &properties = {})
    {
        // Each writer gets a publisher of its own, which is not returned; it is deleted with the
        // other contained entities of its participant.
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
        // Reliable and keep-all together keep a sample from being lost or replaced by a later one,
        // so a sample absent at the reader was dropped on purpose.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // Added to the default QoS just before creation, so these properties belong to this writer
        // alone and leave the participant's bounds as they were.
        addProperties(&qos.property, properties);
        DDS_DataWriter *writer =
                DDS_Publisher_create_datawriter(publisher, topicOf(p, topic, type), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    /* A reliable keep-all reader of `p` with the reader's own `properties`. */
    DDS_DataReader *readerOf(DDS_DomainParticipant *p, const char *topic, const char *type,
                             const Properties &properties = {})
    {
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
        // Matches the writer's settings: a reader asking for reliable delivery does not match a
        // best-effort writer, and keep-all holds samples until the test takes them.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        addProperties(&qos.property, properties);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscriber, DDS_Topic_as_topicdescription(topicOf(p, topic, type)), &qos, nullptr,
                DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* Both sides matched: the reader with the writer, the writer with `readers` readers. */
    bool matched(DDS_DataReader *reader, DDS_DataWriter *writer, DDS_Long readers = 1)
    {
        // Polls both ends until they agree or 20 seconds pass. Both are needed because each side
        // discovers the other on its own, and a writer that has not yet matched does not send to
        // that reader.
        return testsupport::waitUntil(
                [&] {
                    DDS_SubscriptionMatchedStatus status;
                    DDS_SubscriptionMatchedStatus_initialize(&status);
                    DDS_PublicationMatchedStatus written;
                    DDS_PublicationMatchedStatus_initialize(&written);
                    // current_count is the number of matches now. The writer's count covers its
                    // readers together, so with one reader matched already, waiting for the second
                    // needs `readers` = 2.
                    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK &&
                           status.current_count >= 1 &&
                           DDS_DataWriter_get_publication_matched_status(writer, &written) == DDS_RETCODE_OK &&
                           written.current_count >= readers;
                },
                20s);
    }

    // Participants made by participantWith(), to be deleted in TearDown; participant_ is not among
    // them.
    std::vector<DDS_DomainParticipant *> others_;
};

/* Writes one sample; the log lines it printed go to *log. */
template <typename Write>
DDS_ReturnCode_t writeLogged(Write write, std::string *log)
{
    // The capture has to exist before the write and end with this function, so that *log holds the
    // lines of this one call. The return code is passed on unchanged, whether or not the write
    // succeeded.
    testsupport::LogCapture capture;
    const DDS_ReturnCode_t result = write();
    *log = capture.joined();
    return result;
}

// A writer of a bounded participant sends what fits its bounds and refuses, with the member's
// message, a value or key one character (octet) over them, for each builtin type.
TEST_F(BuiltinBoundsTest, WritersRefuseSamplesOverTheParticipantsBounds)
{
    DDS_DomainParticipant *p = participantWith(kBounded);
    ASSERT_NE(p, nullptr);
    DDS_StringDataWriter *strings = DDS_StringDataWriter_narrow(writerOf(p, "BoundS", DDS_StringTYPENAME));
    DDS_OctetsDataWriter *octets = DDS_OctetsDataWriter_narrow(writerOf(p, "BoundO", DDS_OctetsTYPENAME));
    DDS_KeyedStringDataWriter *keyedStrings =
            DDS_KeyedStringDataWriter_narrow(writerOf(p, "BoundKS", DDS_KeyedStringTYPENAME));
    DDS_KeyedOctetsDataWriter *keyedOctets =
            DDS_KeyedOctetsDataWriter_narrow(writerOf(p, "BoundKO", DDS_KeyedOctetsTYPENAME));
    // No reader is created in this test, so what is checked is the write call's own refusal.
    ASSERT_TRUE(strings != nullptr && octets != nullptr && keyedStrings != nullptr && keyedOctets != nullptr);

    // One buffer at the octet bound of 8 and one just over it; the length is passed separately
    // from the pointer.
    const Bytes eight(8, 1);
    const Bytes nine(9, 1);
    // Each refused row breaks one bound only: the keys of 4 go with short values, and the long
    // values go with the key "abc", which fits. The messages follow the way of counting: "greater
    // or equal" for strings and keys, where 8 characters and a terminator need 9 bytes, and
    // "greater" for octets, where exactly 8 are accepted.
    const struct {
        const char *what;
        std::function<DDS_ReturnCode_t()> write;
        const char *refusal;  // nullptr: the sample fits
    } cases[] = {
            {"string of 7", [&] { return DDS_StringDataWriter_write(strings, "1234567", &DDS_HANDLE_NIL); }, nullptr},
            {"string of 8", [&] { return DDS_StringDataWriter_write(strings, "12345678", &DDS_HANDLE_NIL); },
             "string length cannot be greater or equal than alloc size"},
            {"octets of 8",
             [&] { return DDS_OctetsDataWriter_write_octets(octets, eight.data(), 8, &DDS_HANDLE_NIL); }, nullptr},
            {"octets of 9",
             [&] { return DDS_OctetsDataWriter_write_octets(octets, nine.data(), 9, &DDS_HANDLE_NIL); },
             "value length cannot be greater than alloc size"},
            {"key of 3, value of 7",
             [&] { return DDS_KeyedStringDataWriter_write_string_w_key(keyedStrings, "abc", "1234567",
                                                                       &DDS_HANDLE_NIL); },
             nullptr},
            {"key of 4",
             [&] { return DDS_KeyedStringDataWriter_write_string_w_key(keyedStrings, "abcd", "1", &DDS_HANDLE_NIL); },
             "key length cannot be greater or equal than alloc key size"},
            {"string value of 8",
             [&] { return DDS_KeyedStringDataWriter_write_string_w_key(keyedStrings, "abc", "12345678",
                                                                       &DDS_HANDLE_NIL); },
             "value length cannot be greater or equal than alloc size"},
            {"key of 3, octets of 8",
             [&] { return DDS_KeyedOctetsDataWriter_write_octets_w_key(keyedOctets, "abc", eight.data(), 8,
                                                                       &DDS_HANDLE_NIL); },
             nullptr},
            {"octets key of 4",
             [&] { return DDS_KeyedOctetsDataWriter_write_octets_w_key(keyedOctets, "abcd", eight.data(), 1,
                                                                       &DDS_HANDLE_NIL); },
             "key length cannot be greater or equal than alloc key size"},
            {"keyed octets of 9",
             [&] { return DDS_KeyedOctetsDataWriter_write_octets_w_key(keyedOctets, "abc", nine.data(), 9,
                                                                       &DDS_HANDLE_NIL); },
             "value length cannot be greater than alloc size"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        // The lambdas capture the writers and buffers by reference, so they have to run while
        // those locals are still in scope, as they do here.
        const DDS_ReturnCode_t result = writeLogged(c.write, &log);
        if (c.refusal == nullptr) {
            EXPECT_EQ(result, DDS_RETCODE_OK) << log;
        } else {
            // Any code other than OK will do; the message text is what tells which bound refused
            // the sample.
            EXPECT_NE(result, DDS_RETCODE_OK);
            EXPECT_NE(log.find(c.refusal), std::string::npos) << log;
        }
    }
}

// A writer's own bound replaces its participant's, larger or smaller; a participant without
// bounds sends any size.
TEST_F(BuiltinBoundsTest, AWritersOwnBoundReplacesTheParticipants)
{
    DDS_DomainParticipant *p = participantWith(kBounded);
    ASSERT_NE(p, nullptr);
    // The participant says 8 and this writer says 4, so three characters and the terminator just
    // fit, and "abcd" is refused although the participant's bound would admit it.
    DDS_StringDataWriter *smaller = DDS_StringDataWriter_narrow(
            writerOf(p, "OwnS", DDS_StringTYPENAME, {{"dds.builtin_type.string.alloc_size", "4"}}));
    DDS_StringDataWriter *larger = DDS_StringDataWriter_narrow(
            writerOf(p, "OwnL", DDS_StringTYPENAME, {{"dds.builtin_type.string.alloc_size", "100"}}));
    // Made from participant_, to which this test gives no bounds, as the case without a limit.
    DDS_StringDataWriter *anySize = DDS_StringDataWriter_narrow(writerOf(participant_, "OwnF", DDS_StringTYPENAME));
    ASSERT_TRUE(smaller != nullptr && larger != nullptr && anySize != nullptr);
    std::string log;
    EXPECT_EQ(DDS_StringDataWriter_write(smaller, "abc", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_NE(writeLogged([&] { return DDS_StringDataWriter_write(smaller, "abcd", &DDS_HANDLE_NIL); }, &log),
              DDS_RETCODE_OK);
    EXPECT_NE(log.find("string length cannot be greater or equal than alloc size"), std::string::npos) << log;
    // With alloc size 100, 99 characters and the terminator fill the bound exactly; one more
    // character makes 101 and is refused.
    const std::string long99(99, 'x');
    EXPECT_EQ(DDS_StringDataWriter_write(larger, long99.c_str(), &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_NE(DDS_StringDataWriter_write(larger, (long99 + "x").c_str(), &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const std::string huge(100000, 'y');
    EXPECT_EQ(DDS_StringDataWriter_write(anySize, huge.c_str(), &DDS_HANDLE_NIL), DDS_RETCODE_OK);
}

// Samples received over a reader's bounds (its participant's, or its own) are dropped with the
// member's message; those that fit arrive, in order.
TEST_F(BuiltinBoundsTest, ReadersDropReceivedSamplesOverTheirBounds)
{
    DDS_DomainParticipant *bounded = participantWith(kBounded);
    ASSERT_NE(bounded, nullptr);
    // The writer belongs to participant_, which has no bounds here, so the oversized samples
    // really are sent and the dropping has to happen in the readers.
    DDS_DataWriter *writer = writerOf(participant_, "Recv", DDS_StringTYPENAME);
    DDS_DataReader *byParticipant = readerOf(bounded, "Recv", DDS_StringTYPENAME);
    // This participant carries no bounds, so what the second reader drops is due to the reader's
    // own property.
    DDS_DomainParticipant *plain = participantWith({});
    ASSERT_NE(plain, nullptr);
    DDS_DataReader *byOwn = readerOf(plain, "Recv", DDS_StringTYPENAME, {{"dds.builtin_type.string.alloc_size", "4"}});
    ASSERT_TRUE(writer != nullptr && byParticipant != nullptr && byOwn != nullptr);
    // Both readers must be matched before the first write: unless durability is raised, a reader
    // that joins later does not get earlier samples. The second call waits for a count of 2
    // because the first reader is already counted.
    ASSERT_TRUE(matched(byParticipant, writer));
    ASSERT_TRUE(matched(byOwn, writer, 2));

    // Started before the writes, so that it also holds lines logged while the samples arrive.
    testsupport::LogCapture capture;
    // With bound 8 the first reader drops only "12345678"; with bound 4 the second also drops
    // "1234567". "end" fits both and is written last, so its arrival shows that the readers
    // carried on after a dropped sample.
    for (const char *text : {"abc", "1234567", "12345678", "end"}) {
        ASSERT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), text, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    std::vector<std::string> first;
    std::vector<std::string> second;
    EXPECT_TRUE(testsupport::takeStrings(byParticipant, first, 3));
    EXPECT_TRUE(testsupport::takeStrings(byOwn, second, 2)) << capture.joined();
    EXPECT_EQ(first, (std::vector<std::string> {"abc", "1234567", "end"}));
    EXPECT_EQ(second, (std::vector<std::string> {"abc", "end"}));
    EXPECT_TRUE(capture.contains("value")) << capture.joined();

    // Keyed octets: a key or a value over the bounds is dropped likewise.
    DDS_KeyedOctetsDataWriter *keyedWriter =
            DDS_KeyedOctetsDataWriter_narrow(writerOf(participant_, "RecvKO", DDS_KeyedOctetsTYPENAME));
    DDS_KeyedOctetsDataReader *keyedReader =
            DDS_KeyedOctetsDataReader_narrow(readerOf(bounded, "RecvKO", DDS_KeyedOctetsTYPENAME));
    ASSERT_TRUE(keyedWriter != nullptr && keyedReader != nullptr);
    ASSERT_TRUE(matched(DDS_KeyedOctetsDataReader_as_datareader(keyedReader),
                        DDS_KeyedOctetsDataWriter_as_datawriter(keyedWriter)));
    // Serves as the data of each row below, whose lengths run from 0 to 9.
    const Bytes nine(9, 2);
    const struct {
        const char *key;
        DDS_Long length;
    } sent[] = {{"abc", 8}, {"abcd", 1}, {"xyz", 9}, {"end", 0}};
    // "abcd" breaks the key bound with a short value and "xyz" breaks the value bound with a key
    // that fits. "end" has no octets at all, which is a valid sample, and closes the series.
    for (const auto &s : sent) {
        ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key(keyedWriter, s.key, nine.data(), s.length,
                                                               &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    std::vector<std::string> keys;
    // The result is not checked here: after a timeout the comparison of keys below fails and shows
    // what did arrive.
    testsupport::waitUntil(
            [&] {
                // Both sequences start empty on each round, so that take can lend them the
                // reader's own samples.
                DDS_KeyedOctetsSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (DDS_KeyedOctetsDataReader_take(keyedReader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                   DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    for (DDS_Long i = 0; i < DDS_KeyedOctetsSeq_get_length(&data); ++i) {
                        // A sample without valid data only reports a change of instance state, and
                        // its key must not be read.
                        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                            // Copied into a std::string, since the sample's key is no longer ours
                            // once the loan is returned.
                            keys.emplace_back(DDS_KeyedOctetsSeq_get_reference(&data, i)->key);
                        }
                    }
                    // The loan goes back before the sequences are finalized, and only after a
                    // successful take, as otherwise nothing was lent.
                    DDS_KeyedOctetsDataReader_return_loan(keyedReader, &data, &infos);
                }
                DDS_KeyedOctetsSeq_finalize(&data);
                DDS_SampleInfoSeq_finalize(&infos);
                // Keys add up over several rounds, because the two samples may come in separate
                // takes.
                return keys.size() >= 2;
            },
            20s);
    EXPECT_EQ(keys, (std::vector<std::string> {"abc", "end"}));
}

// A bound that is not a positive decimal number within 32 bits fails the participant, writer or
// reader that carries it, naming the property; 2147483647 means no bound.
TEST_F(BuiltinBoundsTest, BadBoundsFailTheEntity)
{
    // Zero, a sign, a trailing letter, a leading space and 2147483648, which is one more than a
    // signed 32-bit number can hold, are each refused instead of being read in part.
    for (const char *value : {"0", "-1", "12x", " 8", "2147483648", ""}) {
        SCOPED_TRACE(value);
        testsupport::LogCapture capture;
        // participantWith() returns nullptr here and stores nothing, so there is nothing to delete
        // for these rounds.
        EXPECT_EQ(participantWith({{"dds.builtin_type.octets.max_size", value}}), nullptr);
        EXPECT_TRUE(capture.contains("the value of the property 'dds.builtin_type.octets.max_size' is not valid"))
                << capture.joined();
    }
    // The largest value that is still accepted, one below the refused 2147483648.
    DDS_DomainParticipant *p = participantWith({{"dds.builtin_type.keyed_string.max_key_size", "2147483647"}});
    ASSERT_NE(p, nullptr);
    testsupport::LogCapture capture;
    EXPECT_EQ(writerOf(p, "Bad", DDS_StringTYPENAME, {{"dds.builtin_type.string.alloc_size", "0"}}), nullptr);
    // The number 4 is well formed, yet the reader is not created: key_alloc_size is given for the
    // plain string type, while the keyed string below accepts a property of that kind.
    EXPECT_EQ(readerOf(p, "Bad", DDS_StringTYPENAME, {{"dds.builtin_type.string.key_alloc_size", "4"}}), nullptr);
    EXPECT_TRUE(capture.contains("dds.builtin_type.string.alloc_size")) << capture.joined();
    // The same participant still creates a writer after the two failures, so a refused endpoint
    // does not spoil it.
    EXPECT_NE(writerOf(p, "Good", DDS_KeyedStringTYPENAME, {{"dds.builtin_type.keyed_string.key_alloc_size", "9"}}),
              nullptr);
}

// The size bounds of a bounded endpoint follow its bounds: for octets of alloc 100, 108 with the
// header in XCDR1 and 112 in XCDR2; the keyed types add the key's length word and characters;
// an unbounded endpoint answers 0x7ffffbff.
TEST(BuiltinBoundsPlugin, MaximumSizesOfABoundedEndpoint)
{
    // Here the plug-in functions are called directly, without a DDS participant. The bounds are
    // set in the participant information, taken up when the participant is attached, and reach the
    // size functions through the endpoint data.
    DAVETypePluginParticipantInfo participant {};
    participant.builtinTypes.maxSize[DAVE_TYPE_PLUGIN_BUILTIN_OCTETS] = 100;
    participant.builtinTypes.maxSize[DAVE_TYPE_PLUGIN_BUILTIN_STRING] = 100;
    participant.builtinTypes.maxSize[DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS] = 100;
    participant.builtinTypes.maxKeySize[DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS] = 10;
    DAVETypePluginEndpointInfo endpoint {};
    endpoint.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER;

    void *pd = DDS_OctetsPlugin_on_participant_attached(nullptr, &participant, 1, nullptr, nullptr);
    ASSERT_NE(pd, nullptr);
    void *ed = DDS_OctetsPlugin_on_endpoint_attached(pd, &endpoint, 1, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);
    // 4 bytes of header, 4 of length word and 100 octets make 108; under identifier 7 one more
    // 4-byte word precedes the sample, giving 112.
    EXPECT_EQ(DDS_OctetsPlugin_get_serialized_sample_max_size(ed, 1, 1, 0), 108u);
    EXPECT_EQ(DDS_OctetsPlugin_get_serialized_sample_max_size(ed, 1, 7, 0), 112u);
    // The smallest sample has no octets, so only the header and length words remain: 4 + 4 = 8, or
    // 12 with the extra word.
    EXPECT_EQ(DDS_OctetsPlugin_get_serialized_sample_min_size(ed, 1, 1, 0), 8u);
    EXPECT_EQ(DDS_OctetsPlugin_get_serialized_sample_min_size(ed, 1, 7, 0), 12u);
    {
        testsupport::LogCapture capture;
        // A bounded endpoint has to work out the size for the given identifier; 5 is not accepted,
        // so it answers 1 and logs a single line.
        EXPECT_EQ(DDS_OctetsPlugin_get_serialized_sample_max_size(ed, 1, 5, 0), 1u);
        EXPECT_EQ(capture.count(), 1u);
    }
    // Detached in the reverse order of attaching, since the endpoint data was made from the
    // participant data.
    DDS_OctetsPlugin_on_endpoint_detached(ed);
    DDS_OctetsPlugin_on_participant_detached(pd);

    // Keyed octets: A4(4 + 4 + 10) + 4 + 100 = 124; the key alone 4 + 4 + 10 = 18.
    pd = DDS_KeyedOctetsPlugin_on_participant_attached(nullptr, &participant, 1, nullptr, nullptr);
    ASSERT_NE(pd, nullptr);
    ed = DDS_KeyedOctetsPlugin_on_endpoint_attached(pd, &endpoint, 1, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);
    // The header, key length and key take 18 bytes; the length word of the octets must start at a
    // multiple of 4, so 18 is rounded up to 20 before 4 + 100 is added.
    EXPECT_EQ(DDS_KeyedOctetsPlugin_get_serialized_sample_max_size(ed, 1, 1, 0), 124u);
    // Nothing follows the key in its own serialization, so the 18 is not rounded up.
    EXPECT_EQ(DDS_KeyedOctetsPlugin_get_serialized_key_max_size(ed, 1, 1, 0), 18u);
    DDS_KeyedOctetsPlugin_on_endpoint_detached(ed);
    DDS_KeyedOctetsPlugin_on_participant_detached(pd);

    // The string: 4 + 4 + 100; without a bound (no participant settings) 0x7ffffbff.
    pd = DDS_StringPlugin_on_participant_attached(nullptr, &participant, 1, nullptr, nullptr);
    ASSERT_NE(pd, nullptr);
    ed = DDS_StringPlugin_on_endpoint_attached(pd, &endpoint, 1, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);
    // Again 108, but the 100 already includes the string's terminator.
    EXPECT_EQ(DDS_StringPlugin_get_serialized_sample_max_size(ed, 1, 1, 0), 108u);
    DDS_StringPlugin_on_endpoint_detached(ed);
    DDS_StringPlugin_on_participant_detached(pd);
    pd = DDS_OctetsPlugin_on_participant_attached(nullptr, nullptr, 1, nullptr, nullptr);
    ed = DDS_OctetsPlugin_on_endpoint_attached(pd, &endpoint, 1, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);
    // Identifier 5, refused above, makes no difference here: without a bound the answer is the
    // fixed limit.
    EXPECT_EQ(DDS_OctetsPlugin_get_serialized_sample_max_size(ed, 1, 5, 0), 0x7ffffbffu);
    DDS_OctetsPlugin_on_endpoint_detached(ed);
    DDS_OctetsPlugin_on_participant_detached(pd);
}

}  // namespace

namespace {

// The key holders of the keyed types take a key that fits the endpoint's key bound and refuse a
// missing or longer one with "coping key"; a NULL sample is refused by key_to_instance.
TEST(BuiltinBoundsPlugin, KeyHoldersWithinTheKeyBound)
{
    DAVETypePluginParticipantInfo participant {};
    participant.builtinTypes.maxKeySize[DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS] = 4;
    participant.builtinTypes.maxKeySize[DAVE_TYPE_PLUGIN_BUILTIN_KEYED_STRING] = 4;
    DAVETypePluginEndpointInfo endpoint {};
    endpoint.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER;
    // Each plug-in has its own participant and endpoint data, though both pairs come from the same
    // two information structures; they must not be mixed in the calls below.
    void *octetsPd = DDS_KeyedOctetsPlugin_on_participant_attached(nullptr, &participant, 1, nullptr, nullptr);
    void *octetsEd = DDS_KeyedOctetsPlugin_on_endpoint_attached(octetsPd, &endpoint, 1, nullptr, nullptr);
    void *stringPd = DDS_KeyedStringPlugin_on_participant_attached(nullptr, &participant, 1, nullptr, nullptr);
    void *stringEd = DDS_KeyedStringPlugin_on_endpoint_attached(stringPd, &endpoint, 1, nullptr, nullptr);
    ASSERT_TRUE(octetsEd != nullptr && stringEd != nullptr);

    // The bound of 4 includes the terminator, so "abc" fills it and "abcd" needs 5.
    const struct {
        const char *key;
        bool fits;
    } rows[] = {{"abc", true}, {"abcd", false}, {nullptr, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key != nullptr ? row.key : "NULL");
        // The key is duplicated on the heap because finalizing the sample frees it; a literal
        // could not be used here.
        DDS_KeyedOctets octets {row.key != nullptr ? DDS_String_dup(row.key) : nullptr, 0, nullptr};
        // The holder starts without a key, so a successful copy has to give it one of its own.
        DDS_KeyedOctets octetsHolder {nullptr, 0, nullptr};
        DDS_KeyedString text {row.key != nullptr ? DDS_String_dup(row.key) : nullptr, nullptr};
        DDS_KeyedString textHolder {nullptr, nullptr};
        testsupport::LogCapture log;
        // Comparing with 0 turns the DDS boolean into a bool that can be set against the row's
        // `fits`.
        EXPECT_EQ(DDS_KeyedOctetsPlugin_instance_to_key(octetsEd, &octetsHolder, &octets) != 0, row.fits);
        // The destination comes first in both directions, so this copies into the same holder
        // again, which for a fitting key is already filled.
        EXPECT_EQ(DDS_KeyedOctetsPlugin_key_to_instance(octetsEd, &octetsHolder, &octets) != 0, row.fits);
        EXPECT_EQ(DDS_KeyedStringPlugin_instance_to_key(stringEd, &textHolder, &text) != 0, row.fits);
        EXPECT_EQ(DDS_KeyedStringPlugin_key_to_instance(stringEd, &textHolder, &text) != 0, row.fits);
        if (row.fits) {
            EXPECT_STREQ(octetsHolder.key, row.key);
            EXPECT_STREQ(textHolder.key, row.key);
        } else {
            // Four calls were made in this row and each must log its own line; the capture is new
            // for each row.
            EXPECT_EQ(log.count("coping key"), 4u) << log.joined();
        }
        DDS_KeyedOctets_finalize(&octets);
        DDS_KeyedOctets_finalize(&octetsHolder);
        DDS_KeyedString_finalize(&text);
        DDS_KeyedString_finalize(&textHolder);
    }
    // A serialized keyed string whose key is over the bound: its key is not read, nor skipped.
    {
        // This sample points at string literals and is therefore never finalized.
        DDS_KeyedString sample {const_cast<char *>("abcd"), const_cast<char *>("v")};
        char buffer[64];
        // On input the size of the buffer, on return the number of bytes written, which the
        // streams below use as their end. The call takes no endpoint, so the key bound does not
        // stop the serialization.
        DDS_UnsignedLong length = sizeof(buffer);
        ASSERT_TRUE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(buffer, &length, &sample));
        DDS_KeyedString holder {nullptr, nullptr};
        DDS_KeyedString *target = &holder;
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, buffer, length);
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_KeyedStringPlugin_deserialize_key(stringEd, &target, nullptr, &stream, 1, 1, nullptr));
        EXPECT_TRUE(log.contains("key")) << log.joined();
        // Reading moves the stream's position, so it is set back to the start of the buffer before
        // each attempt.
        VOXCdrStream_set(&stream, buffer, length);
        EXPECT_FALSE(DDS_KeyedStringPlugin_skip(stringEd, &stream, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
        VOXCdrStream_set(&stream, buffer, length);
        // The same bytes are skipped without trouble when no endpoint gives a bound, which shows
        // that the refusal above came from the bound and not from the data.
        EXPECT_TRUE(DDS_KeyedStringPlugin_skip(nullptr, &stream, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
        DDS_KeyedString_finalize(&holder);
    }
    {
        // The key "k" is within the bound, so the missing destination sample is the only reason
        // left for the refusal.
        DDS_KeyedOctets holder {DDS_String_dup("k"), 0, nullptr};
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_KeyedOctetsPlugin_key_to_instance(octetsEd, nullptr, &holder));
        EXPECT_TRUE(log.contains("key")) << log.joined();
        DDS_KeyedOctets_finalize(&holder);
    }
    DDS_KeyedOctetsPlugin_on_endpoint_detached(octetsEd);
    DDS_KeyedOctetsPlugin_on_participant_detached(octetsPd);
    DDS_KeyedStringPlugin_on_endpoint_detached(stringEd);
    DDS_KeyedStringPlugin_on_participant_detached(stringPd);
}

}  // namespace

namespace {

// The string plug-ins name a header they cannot write or read ("cdr encapsulation") and the member
// they cannot read; a stream too short for the sample fails without a line.
TEST(StringPluginLines, HeaderAndMemberFailures)
{
    // No participant information is given, so the failures below come from headers and stream
    // lengths, not from a size bound.
    void *pd = DDS_StringPlugin_on_participant_attached(nullptr, nullptr, 1, nullptr, nullptr);
    DAVETypePluginEndpointInfo endpoint {};
    endpoint.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER;
    void *ed = DDS_StringPlugin_on_endpoint_attached(pd, &endpoint, 1, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);
    char text[] = "abc";
    // Points at the local array, so the wrapper's text must not be freed.
    DDS_StringWrapper wrapper {text};
    char buffer[64] = {};
    // The whole sample needs 12 bytes: 4 of header, 4 of length and "abc" with its terminator.
    // Room for 3 cuts the header; room for 8 takes header and length but leaves nothing for the
    // characters.
    const struct {
        const char *what;
        uint16_t id;
        uint32_t room;
        const char *line;  // nullptr: no line
    } writes[] = {
            {"identifier 5", 5, sizeof(buffer), "cdr encapsulation"},
            {"no room for the header", 1, 3, "cdr encapsulation"},
            {"no room for the text", 1, 8, nullptr},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(w.what);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        // The stream is told of only w.room bytes, although the buffer behind it is larger, so a
        // write past that end would not leave the buffer.
        VOXCdrStream_set(&stream, buffer, w.room);
        testsupport::LogCapture log;
        EXPECT_FALSE(DDS_StringPlugin_serialize(ed, &wrapper, &stream, 1, w.id, 1, nullptr));
        if (w.line != nullptr) {
            EXPECT_TRUE(log.contains(w.line)) << log.joined();
        } else {
            // Running out of room for the sample is reported through the return value alone.
            EXPECT_EQ(log.count(), 0u) << log.joined();
        }
    }
    // abc in XCDR1 little-endian, then cut short or with a bad identifier.
    const char good[] = {0, 1, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0};
    // A length of 10 leaves header, length word and two of the four characters, so the header is
    // accepted and the member "value" fails. Only the row without a line is expected to succeed.
    const struct {
        const char *what;
        char first;
        uint32_t length;
        const char *line;
    } reads[] = {
            {"whole", 0, sizeof(good), nullptr},
            {"identifier 5", 5, sizeof(good), "cdr encapsulation"},
            {"truncated header", 0, 3, "cdr encapsulation"},
            {"truncated text", 0, 10, "value"},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.what);
        // Each row works on its own copy, so a changed identifier does not carry over to the next.
        char copy[sizeof(good)];
        std::memcpy(copy, good, sizeof(good));
        // `first` goes into the second byte, the low byte of the identifier; 0 means the
        // identifier is left as it is.
        copy[1] = r.first != 0 ? r.first : copy[1];
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, copy, r.length);
        // The target starts with a heap string, so it holds something that can be freed even when
        // the read fails.
        DDS_StringWrapper into {DDS_String_dup("")};
        DDS_StringWrapper *target = &into;
        testsupport::LogCapture log;
        // Success is expected exactly when the row names no line.
        EXPECT_EQ(DDS_StringPlugin_deserialize(ed, &target, nullptr, &stream, 1, 1, nullptr) != 0, r.line == nullptr);
        if (r.line != nullptr) {
            EXPECT_TRUE(log.contains(r.line)) << log.joined();
        } else {
            EXPECT_STREQ(into.value, "abc");
        }
        // Freed through into.value, whatever string it holds after the read, on success and
        // failure alike.
        DDS_String_free(into.value);
    }
    // The endpoint goes before the participant data it was attached to.
    DDS_StringPlugin_on_endpoint_detached(ed);
    DDS_StringPlugin_on_participant_detached(pd);
}

}  // namespace
