// The SQL filter on serialized samples: the same expressions give the same answers on the record
// and on its encoding (both byte orders), absent members stay absent from one sample to the next,
// malformed encodings fail without reading outside the buffer, and GUID-only programs read no data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "osapi/osapi_heap.h"
#include "sql_fixture.h"
#include "sql_serialize.h"
#include "test_support.h"

namespace {

using sqltest::Sample;

class SqlSerializedTest : public sqltest::SqlFixture {
protected:
    // 1 pass, 0 fail, -1 does not compile; checks that record and encodings agree.
    int evalBoth(const std::string &expression, const Sample &s)
    {
        void *program = compile(expression);
        if (program == nullptr) return -1;
        const int onRecord = DDS_SqlFilter_evaluate(nullptr, program, &s, nullptr) ? 1 : 0;
        for (uint16_t encapsulation : {VOX_CDR_ENCAPSULATION_ID_CDR_LE, VOX_CDR_ENCAPSULATION_ID_CDR_BE}) {
            std::vector<char> bytes = sqltest::serializeSample(s, type_, encapsulation);
            EXPECT_FALSE(bytes.empty());
            const int onBytes = DDS_SqlFilter_evaluateOnEncapsulatedBuffer(
                    nullptr, program, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size()), nullptr) ? 1 : 0;
            EXPECT_EQ(onRecord, onBytes) << expression << " encapsulation " << encapsulation;
        }
        DDS_SqlFilter_finalize(nullptr, program);
        return onRecord;
    }
};

struct Case {
    const char *expression;
    int first;   // on the filled sample
    int second;  // on the variant: optional members set, other union branch, shorter sequences
};

TEST_F(SqlSerializedTest, RecordAndEncodingAgree)
{
    const Case cases[] = {
        {"id = 7", 1, 1}, {"s = -3", 1, 1}, {"us = 65535", 1, 1}, {"l >= 100", 1, 1}, {"ul < 0", 1, 1},
        {"ll = -5000000000L", 1, 1}, {"ull = 18000000000000000000L", 1, 1}, {"f = 0.1", 1, 1}, {"d = 2.5", 1, 1},
        {"b = TRUE", 1, 1}, {"c = 'q'", 1, 1}, {"o = 200", 1, 1}, {"color = 'GREEN'", 1, 1}, {"name = 'abd'", 1, 0},
        {"name LIKE 'x%'", 0, 1}, {"wc = 'W'", 1, 1}, {"ws = 'abc'", 1, 1}, {"inner.x = 42", 1, 1},
        {"inner.name = 'hello'", 1, 1}, {"arr[2][3] = 11", 1, 1}, {"arr[0][1] = 1", 1, 1},
        {"seq[1] = 20", 1, 0}, {"seq[0] = 10", 1, 1}, {"NOT (seq[1] = 20)", 0, 0}, {"inners[0].x = 5", 1, 1},
        {"inners[0].name = 'hello'", 1, 1}, {"inners[1].x = 6", 0, 1}, {"u._d = 1", 1, 0}, {"u.a = 9", 1, 0},
        {"u.b = 0.5", 0, 1}, {"u.c = NULL", 1, 1}, {"bytes = &hex(01020304)", 1, 1}, {"opt = NULL", 1, 0},
        {"opt = 5", 0, 1}, {"NOT (opt = 5)", 0, 0}, {"optname = NULL", 1, 0}, {"optname = 'zz'", 0, 1},
        {"(opt = 1 OR u.b = 2) AND id = 7", 0, 0}, {"id = 7 AND name LIKE 'ab%' OR opt = 5", 1, 1},
        {"d BETWEEN 2 AND 3 AND NOT l BETWEEN 101 AND 200", 1, 1},
    };
    Sample first;
    fill(first);
    Sample second;
    sqltest::SampleBuffers moreBuffers;
    sqltest::fillSample(second, moreBuffers);
    DDS_Long optValue = 5;
    char optText[] = "zz";
    char otherName[] = "xyz";
    second.opt = &optValue;
    second.optname = optText;
    second.name = otherName;
    second.u._d = 2;
    second.u._u.b = 0.5;
    second.seq._length = 1;
    moreBuffers.innerBuffer[1].x = 6;
    moreBuffers.innerBuffer[1].name = otherName;
    second.inners._length = 2;
    for (const Case &c : cases) {
        EXPECT_EQ(c.first, evalBoth(c.expression, first)) << c.expression;
        EXPECT_EQ(c.second, evalBoth(c.expression, second)) << c.expression;
    }
}

// One compiled filter reads many samples into the same image: nothing of a sample survives into
// the next (optional members, shorter sequences, the union branch).
TEST_F(SqlSerializedTest, ImageHoldsOnlyTheLastSample)
{
    Sample full;
    fill(full);
    DDS_Long optValue = 5;
    char optText[] = "zz";
    full.opt = &optValue;
    full.optname = optText;
    Sample bare;
    sqltest::SampleBuffers bareBuffers;
    sqltest::fillSample(bare, bareBuffers);
    bare.seq._length = 1;
    bare.inners._length = 0;
    bare.u._d = 3;
    char branch[] = "c-branch";
    bare.u._u.c = branch;
    const std::vector<char> fullBytes = sqltest::serializeSample(full, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    const std::vector<char> bareBytes = sqltest::serializeSample(bare, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    struct Expect {
        const char *expression;
        int onFull;
        int onBare;
    };
    const Expect expectations[] = {
        {"opt = 5", 1, 0}, {"opt = NULL", 0, 1}, {"optname = NULL", 0, 1}, {"seq[1] = 20", 1, 0},
        {"inners[0].x = 5", 1, 0}, {"u.a = 9", 1, 0}, {"u.c = 'c-branch'", 0, 1},
    };
    for (const Expect &e : expectations) {
        void *program = compile(e.expression);
        ASSERT_NE(nullptr, program) << e.expression;
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(e.onFull, DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, fullBytes.data(),
                                                                           fullBytes.size(), nullptr) ? 1 : 0)
                    << e.expression;
            EXPECT_EQ(e.onBare, DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, bareBytes.data(),
                                                                           bareBytes.size(), nullptr) ? 1 : 0)
                    << e.expression;
        }
        DDS_SqlFilter_finalize(nullptr, program);
    }
}

// Every truncation of a valid encoding, and encodings with a corrupted length field, fail; the
// buffer is copied to a block of exactly its length so that a read past it is caught by the
// sanitizers.
TEST_F(SqlSerializedTest, MalformedEncodingsFail)
{
    Sample s;
    fill(s);
    const std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    ASSERT_FALSE(bytes.empty());
    void *program = compile("id = 7");
    ASSERT_NE(nullptr, program);
    testsupport::LogCapture log;
    // A prefix that ends where a member after the key starts is a sample of an older version of
    // the (appendable, undelimited) type, with the key 7: the filter passes it. Any other fails,
    // and most do.
    std::size_t olderVersions = 0;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        std::vector<char> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const bool passed =
                DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, prefix.data(), length, nullptr);
        EXPECT_TRUE(!passed || length >= 8) << "length " << length;
        olderVersions += passed ? 1 : 0;
    }
    EXPECT_LT(olderVersions, bytes.size() / 4);
    EXPECT_TRUE(log.contains("Deserialize failure: sample"));
    // The name's length field claims more octets than there are, or none.
    const std::size_t nameLength = 4 + 56;  // header, then the members before "name"
    for (uint32_t claimed : {0xFFFFFFFFu, 0x7FFFFFFFu, 4096u, 0u}) {
        std::vector<char> corrupt = bytes;
        std::memcpy(&corrupt[nameLength], &claimed, 4);
        EXPECT_FALSE(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, corrupt.data(), corrupt.size(),
                                                                nullptr))
                << claimed;
    }
    // An unknown encapsulation identifier.
    std::vector<char> unknown = bytes;
    unknown[1] = 0x55;
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, unknown.data(), unknown.size(), nullptr));
    // The intact encoding still passes after all that.
    EXPECT_TRUE(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, bytes.data(), bytes.size(), nullptr));
    DDS_SqlFilter_finalize(nullptr, program);
}

TEST_F(SqlSerializedTest, SerializedDataAndStreams)
{
    Sample s;
    fill(s);
    std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    void *program = compile("name = 'abd'");
    ASSERT_NE(nullptr, program);
    // As the core's reader lends a sample it keeps serialized.
    DAVEPsSerializedData data{reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    EXPECT_TRUE(DDS_SqlFilter_evaluateOnSerialized(nullptr, program, &data, nullptr));
    data.length = 3;
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnSerialized(nullptr, program, &data, nullptr));
    // A stream past the encapsulation header is left as it was given.
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(VOXCdrStream_setEncapsulationKind(&stream, VOX_CDR_ENCAPSULATION_ID_CDR_LE));
    stream._currentPosition = bytes.data() + 4;
    stream._relativeBuffer = stream._currentPosition;
    EXPECT_TRUE(DDS_SqlFilter_evaluateOnStream(nullptr, program, &stream, nullptr));
    EXPECT_EQ(4u, VOXCdrStream_getCurrentPositionOffset(&stream));
    EXPECT_EQ(bytes.data() + 4, stream._relativeBuffer);
    EXPECT_TRUE(DDS_SqlFilter_evaluateOnStream(nullptr, program, &stream, nullptr));
    DDS_SqlFilter_finalize(nullptr, program);
}

TEST_F(SqlSerializedTest, GuidOnlyProgramsReadNoData)
{
    void *program = compile("@related_reader_guid.value = &hex(0102030405060708090a0b0c0d0e0f10)");
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(DDS_SqlFilter_isGuidOnly(program));
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    for (int i = 0; i < 16; ++i) info.related_reader_guid.value[i] = static_cast<DDS_Octet>(i + 1);
    const char garbage[] = {0x00, 0x01, 0x00, 0x00, 0x7f};
    EXPECT_TRUE(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, garbage, sizeof garbage, &info));
    info.related_reader_guid.value[15] = 0;
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, garbage, sizeof garbage, &info));
    DDS_SqlFilter_finalize(nullptr, program);
}

TEST_F(SqlSerializedTest, BadArgumentsAndProgramsWithoutImage)
{
    Sample s;
    fill(s);
    std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    DAVEPsSerializedData data{reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnSerialized(nullptr, nullptr, &data, nullptr));
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnStream(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, nullptr, bytes.data(), bytes.size(), nullptr));
    void *program = compile("id = 7");
    ASSERT_NE(nullptr, program);
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnSerialized(nullptr, program, nullptr, nullptr));
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnStream(nullptr, program, nullptr, nullptr));
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, nullptr, 100, nullptr));
    DDS_SqlFilter_finalize(nullptr, program);

    // Filter data that asks for no image: the program still runs on records, never on encodings.
    DDS_SqlFilterGeneratorQos qos = DDS_SQLFILTER_QOS_DEFAULT;
    qos.deserialize_sample = 0;
    void *bare = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(&qos, &bare, "id = 7", nullptr, type_, nullptr, nullptr));
    EXPECT_TRUE(DDS_SqlFilter_evaluate(&qos, bare, &s, nullptr));
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnEncapsulatedBuffer(&qos, bare, bytes.data(), bytes.size(), nullptr));
    DDS_SqlFilter_finalize(&qos, bare);
}

}  // namespace

namespace {

// Every core-heap allocation of a compilation, of reading a serialized sample and of the writer
// side fails once in turn: each call then fails cleanly or succeeds, nothing is left allocated,
// and the heap refuses no free.
class SqlHeapFailureTest : public sqltest::SqlFixture {};

TEST_F(SqlHeapFailureTest, EveryAllocationMayFail)
{
    Sample s;
    fill(s);
    DDS_Long optValue = 5;
    char optText[] = "zz";
    s.opt = &optValue;
    s.optname = optText;
    const std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    ASSERT_FALSE(bytes.empty());
    testsupport::LogCapture log;
    // One compile first: the filter's process-wide builtin type codes are made on first use and
    // live for the process, so they are not counted as the sweep's blocks.
    {
        void *program = nullptr;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(nullptr, &program, "optname = 'zz' AND inners[0].x = 5",
                                                        nullptr, type_, nullptr, nullptr));
        DDS_SqlFilter_finalize(nullptr, program);
    }
    const std::size_t liveAtStart = VOXOsapiHeap_getLiveBlockCount(0);
    const std::size_t errorsAtStart = VOXOsapiHeap_getErrorCount();
    // The sweep ends once the injected failure lies past every allocation: then every call
    // succeeds, iteration after iteration.
    int successesInARow = 0;
    for (unsigned int skip = 0; skip < 3000 && successesInARow < 25; ++skip) {
        VOXOsapiHeap_injectFailures(skip, 1);
        void *program = nullptr;
        const DDS_ReturnCode_t rc = DDS_SqlFilter_compile(nullptr, &program, "optname = 'zz' AND inners[0].x = 5",
                                                          nullptr, type_, nullptr, nullptr);
        bool passed = false;
        if (rc == DDS_RETCODE_OK) {
            passed = DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, bytes.data(), bytes.size(),
                                                                nullptr) != 0;
            DDS_SqlFilter_finalize(nullptr, program);
        } else {
            EXPECT_EQ(nullptr, program);
        }
        bool writerAnswered = false;
        void *writer = nullptr;
        if (DDS_SqlFilter_writerAttach(nullptr, &writer, nullptr) == DDS_RETCODE_OK) {
            DDS_Octet octets[16] = {1};
            DDS_Cookie_t cookie;
            DDS_Cookie_t_initialize(&cookie);
            DDS_OctetSeq_loan_contiguous(&cookie.value, octets, 16, 16);
            DDS_Boolean properties[2];
            DDS_SqlFilter_writerCompile(nullptr, writer, properties, "@rrg.v <> &hex(00)", nullptr, type_, nullptr,
                                        &cookie);
            DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
            info.related_reader_guid.value[0] = 1;
            DDS_CookieSeq *result = DDS_SqlFilter_writerEvaluate(nullptr, writer, nullptr, &info);
            writerAnswered = result != nullptr && DDS_CookieSeq_get_length(result) == 1 && properties[1];
            if (result != nullptr) DDS_SqlFilter_writerReturnLoan(nullptr, writer, result);
            DDS_OctetSeq_unloan(&cookie.value);
            DDS_SqlFilter_writerDetach(nullptr, writer);
        }
        VOXOsapiHeap_injectFailures(0, 0);
        successesInARow = rc == DDS_RETCODE_OK && passed && writerAnswered ? successesInARow + 1 : 0;
        EXPECT_EQ(liveAtStart, VOXOsapiHeap_getLiveBlockCount(0)) << "skip " << skip;
        EXPECT_EQ(errorsAtStart, VOXOsapiHeap_getErrorCount()) << "skip " << skip;
    }
    EXPECT_EQ(25, successesInARow);
}

}  // namespace
