// Compressed samples between two participants: a writer that names an algorithm sends a large
// compressible sample in far fewer octets and the reader takes it back intact, for each algorithm,
// while a sample at or below the threshold goes out as it is; a reader that does not restore the
// writer's algorithm does not match it (both report the data representation policy); compressed
// payloads that do not restore are dropped and counted as lost, and the reader goes on.
#include <cstring>
#include <string>
#include <vector>

#include "compress/compress_payload.h"
#include "typed_fixture.h"

namespace {

using typedtest::TypedTest;
using namespace std::chrono_literals;
namespace rtps = vox::rtps;

using Bytes = std::vector<uint8_t>;

/* The reason a sample that does not decode is lost for. */
constexpr DDS_SampleLostStatusKind kLostByDecodeFailure = 12;

/* Octets that compress well but are not one value repeated. */
Bytes compressible(std::size_t size, uint8_t seed)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(seed + (i / 64) % 7 + (i % 5 == 0 ? 1 : 0));
    }
    return out;
}

/* The octets' serialized payload (XCDR, little-endian): header, length, octets. */
Bytes serialized(const Bytes &value)
{
    Bytes out{0, 1, 0, 0};
    const uint32_t length = static_cast<uint32_t>(value.size());
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(length >> shift));
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

class CompressionTest : public TypedTest {
protected:
    void SetUp() override
    {
        TypedTest::SetUp();
        readerParticipant_ = createParticipant();
        ASSERT_NE(readerParticipant_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(readerParticipant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
        ASSERT_NE(subscriber_, nullptr);
    }

    void TearDown() override
    {
        if (readerParticipant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(readerParticipant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, readerParticipant_), DDS_RETCODE_OK);
        }
        TypedTest::TearDown();
    }

    /* A reliable keep-all octets writer of the topic with these compression settings. */
    DDS_DataWriter *compressingWriter(const char *topicName, DDS_CompressionIdMask ids, DDS_Long threshold = 8192)
    {
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, topicName, DDS_OctetsTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (topic == nullptr) {
            return nullptr;
        }
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.representation.compression_settings.compression_ids = ids;
        qos.representation.compression_settings.writer_compression_threshold = threshold;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    /* A reliable keep-all octets reader of the other participant that restores `ids`. */
    DDS_DataReader *reader(const char *topicName, DDS_CompressionIdMask ids = 7)
    {
        DDS_TopicDescription *topic = DDS_DomainParticipant_lookup_topicdescription(readerParticipant_, topicName);
        if (topic == nullptr) {
            topic = DDS_Topic_as_topicdescription(DDS_DomainParticipant_create_topic(
                    readerParticipant_, topicName, DDS_OctetsTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr,
                    DDS_STATUS_MASK_NONE));
        }
        if (topic == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.representation.compression_settings.compression_ids = ids;
        DDS_DataReader *out = DDS_Subscriber_create_datareader(subscriber_, topic, &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return out;
    }

    static bool readerMatched(DDS_DataReader *reader)
    {
        return testsupport::waitUntil(
                [&] {
                    DDS_SubscriptionMatchedStatus status;
                    DDS_SubscriptionMatchedStatus_initialize(&status);
                    return DDS_DataReader_get_subscription_matched_status_ex(reader, &status, DDS_BOOLEAN_FALSE) ==
                                   DDS_RETCODE_OK &&
                           status.current_count >= 1;
                },
                20s);
    }

    static int64_t pushedBytes(DDS_DataWriter *writer)
    {
        DDS_DataWriterProtocolStatus status;
        std::memset(&status, 0, sizeof status);
        EXPECT_EQ(DDS_DataWriter_get_datawriter_protocol_status_ex(writer, &status, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        return status.pushed_sample_bytes;
    }

    /* The octets the writer pushed once they grew past `before` (or 20 s passed). */
    static int64_t pushedBytesAfter(DDS_DataWriter *writer, int64_t before)
    {
        int64_t now = before;
        testsupport::waitUntil([&] { return (now = pushedBytes(writer)) > before; }, 20s);
        return now;
    }

    static void write(DDS_DataWriter *writer, const Bytes &value)
    {
        DDS_Octets sample{static_cast<DDS_Long>(value.size()), const_cast<unsigned char *>(value.data())};
        ASSERT_EQ(DDS_OctetsDataWriter_write(DDS_OctetsDataWriter_narrow(writer), &sample, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }

    /* Takes until `count` samples with data arrived (or 20 s passed); their octets in order. */
    static std::vector<Bytes> take(DDS_DataReader *reader, std::size_t count)
    {
        std::vector<Bytes> out;
        testsupport::waitUntil(
                [&] {
                    DDS_OctetsSeq samples = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    DDS_OctetsDataReader *typed = DDS_OctetsDataReader_narrow(reader);
                    if (DDS_OctetsDataReader_take(typed, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                  DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&samples); ++i) {
                            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                                const DDS_Octets &s = *DDS_OctetsSeq_get_reference(&samples, i);
                                out.emplace_back(s.value, s.value + s.length);
                            }
                        }
                        DDS_OctetsDataReader_return_loan(typed, &samples, &infos);
                    }
                    return out.size() >= count;
                },
                20s);
        return out;
    }

    /* The samples the reader's cache status counts as received compressed. */
    static DDS_LongLong compressedSamples(DDS_DataReader *reader)
    {
        DDS_DataReaderCacheStatus cache{};
        EXPECT_EQ(DDS_DataReader_get_datareader_cache_status(reader, &cache), DDS_RETCODE_OK);
        return cache.compressed_sample_count;
    }

    DDS_DomainParticipant *readerParticipant_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

// For each algorithm: a 20 kB compressible sample goes out in under a quarter of its octets and
// arrives as written (counted compressed in the reader's cache status); a 1 kB sample (below the 8192-octet threshold) and a 20 kB sample of a
// writer whose threshold is -1 go out as they are, octet for octet.
TEST_F(CompressionTest, CompressedSamplesShrinkOnTheWireAndArriveIntact)
{
    struct Case {
        const char *name;
        DDS_CompressionIdMask id;
    };
    const Case cases[] = {{"ZLIB", DDS_COMPRESSION_ID_ZLIB}, {"BZIP2", DDS_COMPRESSION_ID_BZIP2},
                          {"LZ4", DDS_COMPRESSION_ID_LZ4}};
    const Bytes large = compressible(20000, 'a');
    const Bytes small = compressible(1000, 'k');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string topic = std::string("Compressed") + c.name;
        DDS_DataReader *in = reader(topic.c_str());
        ASSERT_NE(in, nullptr);
        DDS_DataWriter *out = compressingWriter(topic.c_str(), c.id);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(waitForMatch(out));
        ASSERT_TRUE(readerMatched(in));

        write(out, large);
        const int64_t largeBytes = pushedBytesAfter(out, 0);
        write(out, small);
        const int64_t smallBytes = pushedBytesAfter(out, largeBytes) - largeBytes;
        EXPECT_GT(largeBytes, 0);
        EXPECT_LT(largeBytes, static_cast<int64_t>(serialized(large).size() / 4));
        EXPECT_EQ(smallBytes, static_cast<int64_t>(serialized(small).size()));
        EXPECT_EQ(take(in, 2), (std::vector<Bytes>{large, small}));
        EXPECT_EQ(compressedSamples(in), 1);  // the large one alone arrived compressed
    }

    // Threshold -1: no sample is large enough.
    DDS_DataReader *in = reader("Uncompressed");
    ASSERT_NE(in, nullptr);
    DDS_DataWriter *out = compressingWriter("Uncompressed", DDS_COMPRESSION_ID_ZLIB, DDS_LENGTH_UNLIMITED);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(waitForMatch(out));
    ASSERT_TRUE(readerMatched(in));
    write(out, large);
    EXPECT_EQ(pushedBytesAfter(out, 0), static_cast<int64_t>(serialized(large).size()));
    EXPECT_EQ(take(in, 1), std::vector<Bytes>{large});
    EXPECT_EQ(compressedSamples(in), 0);
}

// A reader matches a compressing writer only when it restores the writer's algorithm: otherwise
// both sides report the data representation policy as incompatible. A writer that does not
// compress matches a reader that restores nothing.
TEST_F(CompressionTest, ReaderWithoutTheWritersAlgorithmDoesNotMatch)
{
    DDS_DataReader *lz4Only = reader("Mismatch", DDS_COMPRESSION_ID_LZ4);
    ASSERT_NE(lz4Only, nullptr);
    DDS_DataWriter *zlib = compressingWriter("Mismatch", DDS_COMPRESSION_ID_ZLIB);
    ASSERT_NE(zlib, nullptr);
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_OfferedIncompatibleQosStatus status;
                DDS_OfferedIncompatibleQosStatus_initialize(&status);
                const bool seen = DDS_DataWriter_get_offered_incompatible_qos_status_ex(zlib, &status,
                                                                                        DDS_BOOLEAN_FALSE) ==
                                          DDS_RETCODE_OK &&
                                  status.total_count >= 1 &&
                                  status.last_policy_id == DDS_DATA_REPRESENTATION_QOS_POLICY_ID;
                DDS_OfferedIncompatibleQosStatus_finalize(&status);
                return seen;
            },
            20s));
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_RequestedIncompatibleQosStatus status;
                DDS_RequestedIncompatibleQosStatus_initialize(&status);
                const bool seen = DDS_DataReader_get_requested_incompatible_qos_status_ex(lz4Only, &status,
                                                                                          DDS_BOOLEAN_FALSE) ==
                                          DDS_RETCODE_OK &&
                                  status.total_count >= 1 &&
                                  status.last_policy_id == DDS_DATA_REPRESENTATION_QOS_POLICY_ID;
                DDS_RequestedIncompatibleQosStatus_finalize(&status);
                return seen;
            },
            20s));

    // A reader of the same topic that restores zlib (among others) matches the writer.
    DDS_DataReader *zlibAndLz4 = reader("Mismatch", DDS_COMPRESSION_ID_ZLIB | DDS_COMPRESSION_ID_LZ4);
    ASSERT_NE(zlibAndLz4, nullptr);
    EXPECT_TRUE(readerMatched(zlibAndLz4));
    EXPECT_TRUE(waitForMatch(zlib));
    DDS_PublicationMatchedStatus matched;
    DDS_PublicationMatchedStatus_initialize(&matched);
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(zlib, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count, 1);  // the LZ4-only reader is still not matched

    // No compression: a reader that restores nothing matches.
    DDS_DataReader *none = reader("Plain", 0);
    ASSERT_NE(none, nullptr);
    DDS_DataWriter *plain = compressingWriter("Plain", 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(waitForMatch(plain));
    EXPECT_TRUE(readerMatched(none));
}

// Compressed payloads that lie are dropped, each counted as a lost sample that did not decode:
// a stream that does not inflate, one longer than it says, a stated length beyond any sample the
// reader takes, an unknown algorithm id and a header cut short. A good one after them arrives.
TEST_F(CompressionTest, CorruptCompressedPayloadsAreDroppedAndCounted)
{
    DDS_DataReader *in = reader("Corrupt");
    ASSERT_NE(in, nullptr);
    // An engine writer of our vendor that announces zlib, to put any payload on the wire.
    rtps::ParticipantConfig config;
    config.domainId = typedtest::processDomain();
    config.udpv4Property.interfaceAllowList = {"127.0.0.1"};
    config.multicast = false;
    config.initialPeers = {"127.0.0.1"};
    config.announcementPeriod = 200ms;
    engine_ = rtps::Participant::create(config);
    ASSERT_NE(engine_, nullptr);
    rtps::WriterConfig writerConfig;
    writerConfig.topicName = "Corrupt";
    writerConfig.typeName = DDS_OctetsTYPENAME;
    writerConfig.qos.history = vox::disc::HistoryKind::KeepAll;
    writerConfig.qos.compressionIds = vox::compress::kZlib;
    std::shared_ptr<rtps::Writer> writer = engine_->createWriter(writerConfig);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(readerMatched(in));
    ASSERT_TRUE(testsupport::waitUntil([&] { return writer->matchedReaderCount() >= 1; }, 20s));

    const Bytes value = compressible(20000, 'q');
    Bytes good = serialized(value);
    ASSERT_TRUE(vox::compress::compress({vox::compress::kZlib, 6, 0}, &good));
    Bytes longer = good;  // says it holds fewer octets than the stream gives
    longer[6] = 0;
    Bytes garbage = good;
    for (std::size_t i = vox::compress::kHeaderSize; i < garbage.size(); ++i) {
        garbage[i] = static_cast<uint8_t>(i * 31);
    }
    Bytes huge = good;  // a stated length of 2 GB
    huge[4] = 0x7f;
    Bytes unknown = good;
    unknown[1] = 8;
    const Bytes cut{vox::compress::kMarker, 1, 0, 0, 0};
    const std::vector<Bytes> bad{garbage, longer, huge, unknown, cut};
    for (const Bytes &payload : bad) {
        ASSERT_EQ(writer->write(payload.data(), payload.size(), nullptr, rtps::ChangeKind::Alive, VOXNtpTime{1, 0},
                                1s),
                  VOX_RETCODE_OK);
    }
    ASSERT_EQ(writer->write(good.data(), good.size(), nullptr, rtps::ChangeKind::Alive, VOXNtpTime{2, 0}, 1s),
              VOX_RETCODE_OK);

    EXPECT_EQ(take(in, 1), std::vector<Bytes>{value});
    DDS_SampleLostStatus lost{};
    EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                return DDS_DataReader_get_sample_lost_status(in, &lost) == DDS_RETCODE_OK && lost.total_count >= 5;
            },
            20s));
    EXPECT_EQ(lost.total_count, static_cast<DDS_Long>(bad.size()));
    EXPECT_EQ(lost.last_reason, kLostByDecodeFailure);
}

}  // namespace
