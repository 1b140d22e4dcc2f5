// The replication filter: its parameter record and encoding, the decoder's refusals, the
// replication rule and the optional SQL user filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dave/reader/dave_reader.h"
#include "osapi/osapi_heap.h"
#include "osapi/osapi_utility.h"
#include "sql_fixture.h"
#include "sql_serialize.h"

namespace {

using Bytes = std::vector<unsigned char>;

DDS_Filter_Guid guidOf(unsigned char tag)
{
    DDS_Filter_Guid g;
    for (int i = 0; i < 16; ++i) g.value[i] = static_cast<unsigned char>(tag + i);
    return g;
}

DDS_GUID_t dguidOf(unsigned char tag)
{
    DDS_GUID_t g;
    std::memcpy(g.value, guidOf(tag).value, 16);
    return g;
}

void addComponent(DDS_Filter_ReplicationFilter *f, unsigned char source, unsigned char provider, DDS_Long high,
                  DDS_UnsignedLong low)
{
    DDS_Long n = DDS_Filter_SourceComponentSeq_get_length(&f->source_components);
    ASSERT_TRUE(DDS_Filter_SourceComponentSeq_ensure_length(&f->source_components, n + 1, n + 1));
    DDS_Filter_SourceComponent *c = DDS_Filter_SourceComponentSeq_get_reference(&f->source_components, n);
    c->source_virtual_guid = guidOf(source);
    c->selected_remote_provider = provider == 0 ? DDS_Filter_Guid{} : guidOf(provider);
    c->last_published_virtual_sn = {high, low};
}

Bytes encode(const DDS_Filter_ReplicationFilter *f)
{
    DDS_UnsignedLong length = 0;
    EXPECT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(nullptr, &length, f));
    Bytes out(length);
    DDS_UnsignedLong written = length;
    EXPECT_TRUE(DDS_Filter_ReplicationFilterPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(out.data()),
                                                                            &written, f));
    EXPECT_EQ(written, length);
    return out;
}

std::string base64(const Bytes &bytes)
{
    char *text = VOXOsapiUtility_base64Encode(bytes.data(), bytes.size(), 0);
    std::string s = text != nullptr ? text : "";
    VOXOsapiHeap_free(text);
    return s;
}

TEST(ReplicationFilterType, FreshRecordAndItsExactEncoding)
{
    DDS_Filter_ReplicationFilter *f = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->user_filter, nullptr);
    EXPECT_STREQ(f->user_filter, "");
    EXPECT_EQ(DDS_Filter_SourceComponentSeq_get_length(&f->source_components), 0);
    EXPECT_EQ(DDS_Filter_SourceComponentSeq_get_maximum(&f->source_components), 0);
    EXPECT_EQ(f->source_components._absolute_maximum, 2147483647u);

    Bytes expected = {0x00, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0x00};
    expected.resize(expected.size() + 16 + 3 + 4, 0);
    EXPECT_EQ(encode(f), expected);

    /* "abc" (L = 4) needs no alignment before the count, "abcd" (L = 5) needs three octets. */
    ASSERT_NE(DDS_String_replace(&f->user_filter, "abc"), nullptr);
    EXPECT_EQ(encode(f).size(), 4u + 4 + 4 + 16 + 4);
    ASSERT_NE(DDS_String_replace(&f->user_filter, "abcd"), nullptr);
    EXPECT_EQ(encode(f).size(), 4u + 4 + 5 + 16 + 3 + 4);

    /* Two components: 80 octets after the count, little-endian numbers. */
    f->self_guid = guidOf(0x40);
    addComponent(f, 0x10, 0x20, -1, 0x01020304u);
    addComponent(f, 0x30, 0x00, 7, 9);
    const Bytes two = encode(f);
    ASSERT_EQ(two.size(), 4u + 4 + 5 + 16 + 3 + 4 + 80);
    const std::size_t first = 4 + 4 + 5 + 16 + 3 + 4;
    EXPECT_EQ(two[first - 4], 2);
    EXPECT_EQ(std::memcmp(&two[first], guidOf(0x10).value, 16), 0);
    EXPECT_EQ(two[first + 32], 0xff);
    EXPECT_EQ(two[first + 36], 0x04);
    EXPECT_EQ(two[first + 39], 0x01);

    /* Decoding gives the record back. */
    DDS_Filter_ReplicationFilter *back = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    const std::string text = base64(two);
    ASSERT_TRUE(DDS_SyncFilter_decodeReplicationFilter(back, text.c_str()));
    EXPECT_STREQ(back->user_filter, "abcd");
    EXPECT_EQ(std::memcmp(back->self_guid.value, f->self_guid.value, 16), 0);
    ASSERT_EQ(DDS_Filter_SourceComponentSeq_get_length(&back->source_components), 2);
    for (DDS_Long i = 0; i < 2; ++i) {
        const DDS_Filter_SourceComponent *a = DDS_Filter_SourceComponentSeq_get_reference(&f->source_components, i);
        const DDS_Filter_SourceComponent *b = DDS_Filter_SourceComponentSeq_get_reference(&back->source_components, i);
        EXPECT_EQ(std::memcmp(a, b, sizeof *a), 0);
    }
    /* The encoder's own text gives the same. */
    char *own = DDS_SyncFilter_encodeReplicationFilter(f);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(text, own);
    VOXOsapiHeap_free(own);

    /* copy grows a short destination; NULL source fails. */
    DDS_Filter_ReplicationFilter *copy = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    ASSERT_TRUE(DDS_Filter_ReplicationFilter_copy(copy, f));
    EXPECT_EQ(DDS_Filter_SourceComponentSeq_get_length(&copy->source_components), 2);
    EXPECT_STREQ(copy->user_filter, "abcd");
    EXPECT_FALSE(DDS_Filter_ReplicationFilter_copy(copy, nullptr));

    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(copy);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(back);
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(f);
}

TEST(ReplicationFilterType, InitializeWithoutMemoryKeepsANullString)
{
    DDS_Filter_ReplicationFilter f;
    std::memset(&f, 0, sizeof f);
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    params.allocate_memory = DDS_BOOLEAN_FALSE;
    EXPECT_TRUE(DDS_Filter_ReplicationFilter_initialize_w_params(&f, &params));
    EXPECT_EQ(f.user_filter, nullptr);
    EXPECT_FALSE(DDS_Filter_ReplicationFilter_initialize_w_params(nullptr, &params));
    EXPECT_EQ(DDS_Filter_ReplicationFilterPluginSupport_create_data_w_params(&params), nullptr);
    DDS_Filter_ReplicationFilter_finalize(&f);
    EXPECT_EQ(DDS_Filter_ReplicationFilterPlugin_get_key_kind(), 0);
    EXPECT_EQ(DDS_Filter_GuidPlugin_get_key_kind(), 0);
}

class SyncFilterTest : public sqltest::SqlFixture {
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        filter_ = DDS_SyncFilter_new(nullptr);
        ASSERT_NE(filter_, nullptr);
        record_ = DDS_Filter_ReplicationFilterPluginSupport_create_data();
        ASSERT_NE(record_, nullptr);
    }
    void TearDown() override
    {
        DDS_SyncFilter_filterFinalize(filter_, compiled_);
        DDS_Filter_ReplicationFilterPluginSupport_destroy_data(record_);
        DDS_SyncFilter_delete(filter_);
        SqlFixture::TearDown();
    }
    DDS_ReturnCode_t compileText(const std::string &text)
    {
        void *old = compiled_;
        compiled_ = nullptr;
        return DDS_SyncFilter_compile(filter_, &compiled_, text.c_str(), nullptr, type_, "DDSSQL", old);
    }
    DDS_ReturnCode_t compileRecord() { return compileText(base64(encode(record_))); }

    /* Evaluates the compiled filter for a sample from writer `writer` with number {high, low},
     * through provider `provider` (0: directly). */
    bool pass(unsigned char writer, DDS_Long high, DDS_UnsignedLong low, unsigned char provider = 0,
              unsigned char source = 0x90, const void *sample = nullptr)
    {
        DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
        info.source_guid = dguidOf(source);
        info.sample_identity.writer_guid = dguidOf(writer);
        info.sample_identity.sequence_number.high = high;
        info.sample_identity.sequence_number.low = low;
        info.related_source_guid = provider == 0 ? DDS_GUID_t{} : dguidOf(provider);
        return DDS_SyncFilter_evaluate(filter_, compiled_, sample, &info) != 0;
    }

    DDS_SyncFilter *filter_ = nullptr;
    DDS_Filter_ReplicationFilter *record_ = nullptr;
    void *compiled_ = nullptr;
};

TEST_F(SyncFilterTest, ReplicationRule)
{
    /* No components: direct samples pass, samples through a provider do not, own samples do not. */
    record_->self_guid = guidOf(0x70);
    ASSERT_EQ(compileRecord(), DDS_RETCODE_OK);
    EXPECT_TRUE(pass(0x10, 0, 1));
    EXPECT_FALSE(pass(0x10, 0, 1, 0x20));
    EXPECT_FALSE(pass(0x10, 0, 1, 0, 0x70));
    EXPECT_FALSE(DDS_SyncFilter_query(filter_, compiled_));

    addComponent(record_, 0x10, 0x20, 0, 5);
    addComponent(record_, 0x30, 0x40, 0, 9);
    addComponent(record_, 0x30, 0x40, 0, 2);
    ASSERT_EQ(compileRecord(), DDS_RETCODE_OK);
    const struct {
        unsigned char writer;
        DDS_Long high;
        DDS_UnsignedLong low;
        unsigned char provider;
        bool passes;
    } cases[] = {
        {0x10, 0, 5, 0, false},  {0x10, 0, 6, 0, true},   {0x10, 1, 0, 0, true},     {0x10, -1, 0xffffffffu, 0, false},
        {0x10, 0, 6, 0x20, true}, {0x10, 0, 5, 0x20, false}, {0x10, 0, 6, 0x40, false}, {0x50, 0, 1, 0, true},
        {0x50, 0, 1, 0x20, false}, {0x30, 0, 3, 0, true},   {0x30, 0, 2, 0, false},    {0x30, 0, 3, 0x40, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pass(c.writer, c.high, c.low, c.provider), c.passes)
                << int(c.writer) << " {" << c.high << "," << c.low << "} via " << int(c.provider);
    }

    /* An all-zero self GUID drops samples whose source GUID is zero too. */
    DDS_Filter_ReplicationFilter *plain = DDS_Filter_ReplicationFilterPluginSupport_create_data();
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    EXPECT_FALSE(DDS_SyncFilter_evaluateReplicationFilter(plain, &plain->source_components, &info));
    info.source_guid = dguidOf(1);
    EXPECT_TRUE(DDS_SyncFilter_evaluateReplicationFilter(plain, &plain->source_components, &info));
    DDS_Filter_ReplicationFilterPluginSupport_destroy_data(plain);
}

TEST_F(SyncFilterTest, UserFilterNarrowsTheResult)
{
    sqltest::Sample s;
    fill(s);
    ASSERT_NE(DDS_String_replace(&record_->user_filter, "id = 7"), nullptr);
    ASSERT_EQ(compileRecord(), DDS_RETCODE_OK);
    EXPECT_TRUE(pass(0x10, 0, 1, 0, 0x90, &s));
    EXPECT_FALSE(pass(0x10, 0, 1, 0x20, 0x90, &s));  /* the rule rejects first */
    /* The same verdicts on the serialized sample. */
    const std::vector<char> bytes = sqltest::serializeSample(s, type_, VOX_CDR_ENCAPSULATION_ID_CDR_LE);
    DAVEPsSerializedData stream{reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size())};
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    info.source_guid = dguidOf(0x90);
    info.sample_identity.writer_guid = dguidOf(0x10);
    info.sample_identity.sequence_number.low = 1;
    EXPECT_TRUE(DDS_SyncFilter_evaluateOnSerialized(filter_, compiled_, &stream, &info));
    info.related_source_guid = dguidOf(0x20);
    EXPECT_FALSE(DDS_SyncFilter_evaluateOnSerialized(filter_, compiled_, &stream, &info));
    ASSERT_NE(DDS_String_replace(&record_->user_filter, "id = 8"), nullptr);
    ASSERT_EQ(compileRecord(), DDS_RETCODE_OK);
    EXPECT_FALSE(pass(0x10, 0, 1, 0, 0x90, &s));
    info.related_source_guid = DDS_GUID_t{};
    EXPECT_FALSE(DDS_SyncFilter_evaluateOnSerialized(filter_, compiled_, &stream, &info));

    /* A user filter that does not compile fails the compile with the SQL compiler's code. */
    ASSERT_NE(DDS_String_replace(&record_->user_filter, "nosuchfield = 1"), nullptr);
    EXPECT_EQ(compileRecord(), DDS_RETCODE_ERROR);
    EXPECT_EQ(compiled_, nullptr);
    void *out = nullptr;
    const std::string text = base64(encode(record_));
    EXPECT_EQ(DDS_SyncFilter_compile(filter_, &out, text.c_str(), nullptr, nullptr, nullptr, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(out, nullptr);
}

TEST_F(SyncFilterTest, MalformedExpressionsAreRefused)
{
    ASSERT_NE(DDS_String_replace(&record_->user_filter, "l>0"), nullptr);
    addComponent(record_, 0x10, 0x20, 0, 5);
    const Bytes good = encode(record_);
    auto patched = [&good](std::size_t at, std::vector<unsigned char> with) {
        Bytes b = good;
        for (std::size_t i = 0; i < with.size(); ++i) b[at + i] = with[i];
        return b;
    };
    const std::size_t countAt = 4 + 4 + 4 + 16;
    const std::vector<Bytes> lies = {
        Bytes(good.begin(), good.begin() + 3),                   /* shorter than the header */
        patched(0, {0x00, 0x07}),                                /* not plain CDR */
        patched(4, {0xff, 0xff, 0xff, 0x7f}),                    /* string past the end */
        patched(8 + 3, {'x'}),                                   /* no terminator */
        patched(8 + 1, {0}),                                     /* terminator inside */
        patched(countAt, {0xff, 0xff, 0xff, 0xff}),              /* count far past the end */
        patched(countAt, {2, 0, 0, 0}),                          /* one element short */
        Bytes(good.begin(), good.end() - 1),                     /* last element cut */
        Bytes(good.begin(), good.begin() + countAt + 2),         /* count cut */
    };
    for (std::size_t i = 0; i < lies.size(); ++i) {
        EXPECT_EQ(compileText(base64(lies[i])), DDS_RETCODE_ERROR) << "case " << i;
        EXPECT_EQ(compiled_, nullptr);
    }
    for (const char *text : {"", "not base64!", "AAE=A", "Zg"}) {
        EXPECT_EQ(compileText(text), DDS_RETCODE_ERROR) << text;
        EXPECT_EQ(compiled_, nullptr);
    }
    /* A refused recompile has released the previous compiled data (checked by the leak checker). */
    ASSERT_EQ(compileText(base64(good)), DDS_RETCODE_OK);
    EXPECT_EQ(compileText("@@@"), DDS_RETCODE_ERROR);
    EXPECT_EQ(compiled_, nullptr);
}

}  // namespace
