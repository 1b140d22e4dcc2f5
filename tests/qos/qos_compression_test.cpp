// Compression settings: writer narrowing of a topic's algorithms, the consistency rules, the XML
// form of the id mask and the core round trip.
#include "common/dds_log.h"
#include "dave/qos/dave_qos.h"
#include "redevadi/qos/dds_c_qos_compression.h"
#include "log/log_common.h"
#include "test_qos_support.h"

using qostest::check;
using qostest::expectCheck;
using qostest::saveToString;

namespace {

// Switches on the local log bit around each test, because the notice about a narrowed algorithm is
// logged at that level. The mask is global, so the earlier value is kept and put back.
class QosCompression : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        savedMask_ = DDSLog_g_instrumentationMask;
        // The bit is added to the saved mask rather than replacing it, so whatever was enabled
        // before, such as error output, stays enabled.
        DDSLog_g_instrumentationMask = savedMask_ | VOX_LOG_BIT_LOCAL;
    }
    void TearDown() override
    {
        // Undone in the reverse order of the set-up: the mask first, the base fixture last.
        DDSLog_g_instrumentationMask = savedMask_;
        HeapCheckedTest::TearDown();
    }
    uint32_t savedMask_ = 0;
};

// Builds settings in the order ids, level, threshold. The default level 10 and threshold 8192 are
// within the permitted ranges, so a consistency row that names only ids can fail only because of
// its ids.
DDS_CompressionSettings_t settings(DDS_CompressionIdMask ids, DDS_UnsignedLong level = 10, DDS_Long threshold = 8192)
{
    return {ids, level, threshold};
}

TEST_F(QosCompression, EntityDefaultsSetOnlyTheIds)
{
    // None of the three values is a default of the helper or of an entity, so a setter that
    // touched the level or threshold would show up.
    DDS_CompressionSettings_t s = settings(5, 3, 100);
    EXPECT_TRUE(DDS_CompressionSettings_set_reader_default(&s));
    EXPECT_EQ(s.compression_ids, DDS_COMPRESSION_ID_MASK_ALL);
    EXPECT_EQ(s.writer_compression_level, 3u);
    EXPECT_EQ(s.writer_compression_threshold, 100);
    EXPECT_TRUE(DDS_CompressionSettings_set_writer_default(&s));
    EXPECT_EQ(s.compression_ids, 0u);
    // The writer default has just left the ids at 0. Without a nonzero value here, the reset made
    // by the topic default could not be seen.
    s.compression_ids = 2;
    EXPECT_TRUE(DDS_CompressionSettings_set_topic_default(&s));
    EXPECT_EQ(s.compression_ids, DDS_COMPRESSION_ID_MASK_NONE);
}

// For a writer the lowest set bit survives: 7 (binary 111) becomes 1 and 6 (110) becomes 2, each
// with one notice. A mask of 4 or 0 offers no choice and stays silent, and a copy that is not for
// a writer keeps the full 7.
TEST_F(QosCompression, WriterNarrowsTopicIdsToThePreferredOne)
{
    struct Case {
        DDS_CompressionIdMask topic;
        DDS_Boolean forWriter;
        DDS_CompressionIdMask expected;
        const char *message;  // nullptr: silent
    } cases[] = {
        {7, DDS_BOOLEAN_TRUE, 1, "\"DDS_COMPRESSION_ID_ZLIB\" will be used\n."},
        {6, DDS_BOOLEAN_TRUE, 2, "\"DDS_COMPRESSION_ID_BZIP2\" will be used"},
        {4, DDS_BOOLEAN_TRUE, 4, nullptr},
        {0, DDS_BOOLEAN_TRUE, 0, nullptr},
        {7, DDS_BOOLEAN_FALSE, 7, nullptr},
    };
    for (const Case &c : cases) {
        // Level 4 and threshold 77 differ from the 10 and 8192 the writer starts with, so the
        // later checks prove that both are taken over from the topic.
        const DDS_CompressionSettings_t topic = settings(c.topic, 4, 77);
        DDS_CompressionSettings_t writer = settings(0);
        // Created inside the loop so that the message count belongs to one row.
        testsupport::LogCapture log;
        ASSERT_EQ(DDS_CompressionSettings_copy_from_topic_qos(&writer, &topic, c.forWriter), &writer);
        EXPECT_EQ(writer.compression_ids, c.expected) << c.topic;
        EXPECT_EQ(writer.writer_compression_level, 4u);
        EXPECT_EQ(writer.writer_compression_threshold, 77);
        if (c.message == nullptr) {
            EXPECT_EQ(log.count(), 0u) << c.topic;
        } else {
            // Fatal on purpose: the first log line is read below and must exist.
            ASSERT_EQ(log.count(), 1u) << c.topic;
            EXPECT_TRUE(log.contains(c.message)) << log.joined();
            EXPECT_EQ(log.lines()[0].level, VOX_LOG_BIT_LOCAL);
        }
    }
}

TEST_F(QosCompression, NarrowingAnUnknownBitFails)
{
    // Bits 8 and 16: the lowest is no algorithm, so its name cannot be given.
    const DDS_CompressionSettings_t topic = settings(24);
    DDS_CompressionSettings_t writer = settings(0);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_CompressionSettings_copyI(&writer, &topic, DDS_BOOLEAN_TRUE), nullptr);
    // The destination has already been narrowed, from 24 to its lowest bit 8, when the name lookup
    // fails. After a null result its contents are therefore changed and must not be taken for the
    // old ones.
    EXPECT_EQ(writer.compression_ids, 8u);
    // The refusal is logged under the name of the step that looks the name up.
    EXPECT_TRUE(log.contains("DDS_CompressionSettings_get_compression_id_name:ERROR: Bad parameter: ids"))
            << log.joined();
    EXPECT_TRUE(log.contains("Failed to get get_compression_id_name"));
}

// Each null argument is refused with a null result and a message naming the parameter, so the two
// calls can be told apart in one log.
TEST_F(QosCompression, CopyRefusesNullArguments)
{
    DDS_CompressionSettings_t s = settings(1);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_CompressionSettings_copy(nullptr, &s), nullptr);
    EXPECT_EQ(DDS_CompressionSettings_copy(&s, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    EXPECT_TRUE(log.contains("Bad parameter: from"));
}

// The rows show the order of the rules too: mask 8 with a batching writer reports the unknown
// algorithm, not the batching restriction. An empty mask passes even for a batching writer.
TEST_F(QosCompression, ConsistencyRules)
{
    struct Case {
        DDS_CompressionSettings_t s;
        // These flags add rules. Mask 3 passes for a reader but holds two algorithms for a writer;
        // mask 4 passes for a writer until batching is on, which accepts ZLIB (1) alone.
        bool writer, batching, expected;
        const char *message;
    } cases[] = {
        {settings(7), false, false, true, ""},
        {settings(0, 0, -1), true, true, true, ""},
        {settings(8), false, false, false, "does not match zlib, bzip2 or lz4."},
        {settings(8), true, true, false, "does not match zlib, bzip2 or lz4."},
        {settings(1, 11), false, false, false, "The writer compression level (11) is out of bounds. Min: 0 - Max: 10"},
        {settings(1, 10), true, true, true, ""},
        {settings(1, 0xFFFFFFFFu), false, false, false, "is out of bounds"},
        {settings(1, 10, -2), false, false, false,
         "The provided writer compression threshold (-2) is not within bounds [-1, 2147483647]."},
        {settings(3), false, false, true, ""},
        {settings(3), true, false, false, "DataWriters only support one compression method."},
        {settings(4), true, true, false, "only support compression using the ZLIB compression algorithm when"},
        {settings(4), true, false, true, ""},
        {settings(0), true, true, true, ""},
    };
    for (const Case &c : cases) {
        // The mask value serves as the label, so rows sharing a mask, such as the three with 8 or
        // 4, are told apart by their message.
        expectCheck(check([&] {
                        return DDS_CompressionSettings_is_consistentI(&c.s, c.writer, c.batching) != 0;
                    }),
                    c.expected, c.message, std::to_string(c.s.compression_ids));
    }
}

TEST_F(QosCompression, EqualsAndCoreRoundTrip)
{
    const DDS_CompressionSettings_t s = settings(5, 2, -1);
    EXPECT_TRUE(DDS_CompressionSettings_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_CompressionSettings_equals(&s, nullptr));
    DAVECompressionSettings core {};
    EXPECT_EQ(DDS_CompressionSettings_to_presentation_qos(&s, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.compressionIds, 5u);
    EXPECT_EQ(core.writerCompressionLevel, 2u);
    EXPECT_EQ(core.writerCompressionThreshold, -1);
    // Starts with ids 0, level 10 and threshold 8192, all different from the source, so equality
    // at the end means that each field made the trip.
    DDS_CompressionSettings_t back = settings(0);
    EXPECT_EQ(DDS_CompressionSettings_from_presentation_qos(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_CompressionSettings_equals(&back, &s));
    // Each candidate changes exactly one field, so a comparison that skipped a field would be
    // caught.
    for (const DDS_CompressionSettings_t other : {settings(4, 2, -1), settings(5, 3, -1), settings(5, 2, 0)}) {
        EXPECT_FALSE(DDS_CompressionSettings_equals(&other, &s));
    }
}

TEST_F(QosCompression, SaveWritesIdsAsNamesAndOnlyDifferences)
{
    // Mask 5 is 1 + 4, which is written as the names ZLIB and LZ4 joined by a bar.
    const DDS_CompressionSettings_t s = settings(5);
    const std::string all = saveToString([&](VOXXMLSaveContext *ctx) { DDS_CompressionSettings_save(&s, nullptr, ctx); }).text;
    EXPECT_NE(all.find("<compression_settings>"), std::string::npos) << all;
    EXPECT_NE(all.find("<compression_ids>ZLIB | LZ4</compression_ids>\n"), std::string::npos) << all;
    EXPECT_NE(all.find("<writer_compression_level>10</writer_compression_level>"), std::string::npos) << all;
    EXPECT_NE(all.find("<writer_compression_threshold>8192</writer_compression_threshold>"), std::string::npos);
    EXPECT_NE(all.find("</compression_settings>"), std::string::npos);

    // The last mask is 10, bit 8 plus bit 2. Bit 8 has no name and is dropped from the text,
    // leaving BZIP2; an empty mask is written as MASK_NONE.
    const DDS_CompressionSettings_t seven = settings(7), none = settings(0), high = settings(8 | 2);
    auto ids = [](const DDS_CompressionSettings_t &x) {
        return saveToString([&](VOXXMLSaveContext *ctx) { DDS_CompressionSettings_save(&x, nullptr, ctx); }).text;
    };
    EXPECT_NE(ids(seven).find(">ZLIB | BZIP2 | LZ4<"), std::string::npos);
    EXPECT_NE(ids(none).find(">MASK_NONE<"), std::string::npos);
    EXPECT_NE(ids(high).find(">BZIP2<"), std::string::npos) << ids(high);

    // Differs from the settings saved below in the level alone, 3 against 10. The ids and the
    // threshold match and must not appear.
    const DDS_CompressionSettings_t base = settings(5, 3, -1);
    const std::string level = saveToString([&](VOXXMLSaveContext *ctx) {
        DDS_CompressionSettings_t unlimited = settings(5, 10, -1);
        DDS_CompressionSettings_save(&unlimited, &base, ctx);
    }).text;
    EXPECT_NE(level.find("<writer_compression_level>10</writer_compression_level>"), std::string::npos) << level;
    EXPECT_EQ(level.find("compression_ids"), std::string::npos) << level;
    EXPECT_EQ(level.find("threshold"), std::string::npos) << level;
    // With no difference from the base, not even the enclosing element is written.
    EXPECT_EQ(saveToString([&](VOXXMLSaveContext *ctx) { DDS_CompressionSettings_save(&base, &base, ctx); }).text,
              "");
}

}  // namespace
