// Writer-side SQL filtering: which readers' expressions a writer keeps, the cookies it answers per
// sample, the cache of answers per GUID and its invalidation, resource limits; the member hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sql_fixture.h"
#include "test_support.h"

namespace {

// Drives the writer-side calls through one attached writer that the fixture's helpers share in
// `writer_`. A test registers readers with writerCompile(), giving each a small integer id, then
// calls passing() with a GUID octet and gets back the ids whose expressions hold. The id travels
// as the cookie: it goes in as 16 equal octets and is read back from the first octet of each
// answered cookie. Compiling comes before asking, since an answer reflects the readers kept at
// that moment. The member hash test at the end stands apart and needs no writer.
class SqlWriterTest : public sqltest::SqlFixture {
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_writerAttach(nullptr, &writer_, nullptr));
    }
    void TearDown() override
    {
        // Reverse order of SetUp(). Whatever `writer_` holds at this point is detached, so a test
        // that swaps in another writer has to swap the original back first.
        DDS_SqlFilter_writerDetach(nullptr, writer_);
        SqlFixture::TearDown();
    }

    struct Cookie {
        DDS_Octet octets[16];
        DDS_Cookie_t cookie;
        // The id is narrowed to one octet, so ids must stay within 0 to 255 to remain distinct:
        // 256 would give the same cookie as 0.
        explicit Cookie(int id)
        {
            std::fill(std::begin(octets), std::end(octets), static_cast<DDS_Octet>(id));
            DDS_Cookie_t_initialize(&cookie);
            // The sequence borrows `octets` instead of allocating, so it is valid only while this
            // object lives; the destructor takes the loan back before the array goes.
            DDS_OctetSeq_loan_contiguous(&cookie.value, octets, 16, 16);
        }
        ~Cookie() { DDS_OctetSeq_unloan(&cookie.value); }
    };

    // The two property octets of a writer compilation of `expression` for reader `id`.
    std::pair<bool, bool> writerCompile(int id, const char *expression)
    {
        // Destroyed on return, while passing() reads the same octets later: the tests rely on the
        // writer keeping its own copy of the cookie.
        Cookie c(id);
        // Both start as true, so a false in the result shows that the call wrote it.
        DDS_Boolean properties[2] = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
        EXPECT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_writerCompile(nullptr, writer_, properties, expression, nullptr,
                                                              type_, nullptr, &c.cookie));
        return {properties[0] != 0, properties[1] != 0};
    }

    // The reader ids (first cookie octet) a sample with this related reader GUID passes for.
    std::set<int> passing(int guidOctet, const void *sample = nullptr)
    {
        DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
        std::fill(std::begin(info.related_reader_guid.value), std::end(info.related_reader_guid.value),
                  static_cast<DDS_Octet>(guidOctet));
        DDS_CookieSeq *result = DDS_SqlFilter_writerEvaluate(nullptr, writer_, sample, &info);
        std::set<int> ids;
        if (result == nullptr) {
            // No reader has id -1, so a null result cannot be mistaken for an empty answer, which
            // is a valid outcome.
            ids.insert(-1);
            return ids;
        }
        for (DDS_Long i = 0; i < DDS_CookieSeq_get_length(result); ++i) {
            DDS_Cookie_t *cookie = DDS_CookieSeq_get_reference(result, i);
            EXPECT_EQ(16, DDS_OctetSeq_get_length(&cookie->value));
            ids.insert(*DDS_OctetSeq_get_reference(&cookie->value, 0));
        }
        // The ids are copied out before this, because returning the loan empties the sequence, as
        // the next check confirms.
        DDS_SqlFilter_writerReturnLoan(nullptr, writer_, result);
        EXPECT_EQ(0, DDS_CookieSeq_get_length(result));
        return ids;
    }

    // Builds a GUID constant of 16 equal octets, matching how passing() fills the related reader
    // GUID: octet 1 gives "01" sixteen times, 32 hex digits. `two` holds two digits and the
    // terminator, enough for 0 to 255.
    static std::string guidHex(int octet)
    {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", octet);
        std::string hex;
        for (int i = 0; i < 16; ++i) hex += two;
        return "&hex(" + hex + ")";
    }

    void *writer_ = nullptr;
};

TEST_F(SqlWriterTest, KeepsOnlyGuidOnlyExpressionsOfOneField)
{
    testsupport::LogCapture log;
    struct Row {
        const char *expression;
        bool keyOnly;
        bool kept;
    };
    const std::string rrg = "@related_reader_guid.value = " + guidHex(1);
    const std::string rrgShort = "@rrg.v = " + guidHex(2) + " OR @rrg.v = " + guidHex(3);
    const std::string other = "@source_guid.value = " + guidHex(1);
    const std::string mixed = "@related_reader_guid.value = " + guidHex(1) + " AND id = 7";
    const std::string againstMember = "@related_reader_guid.value = bytes";
    // The rows point into the strings above, which must outlive them. Order matters too: the first
    // row settles the GUID field that later rows are measured against.
    const Row rows[] = {
        {rrg.c_str(), false, true},            // the first kept expression fixes the field
        {rrgShort.c_str(), false, true},       // same field, short name
        {other.c_str(), false, false},         // another GUID field
        {mixed.c_str(), false, false},         // reads the sample too
        {againstMember.c_str(), false, false}, // compared with a member, not a constant
        {"id = 7", true, false},               // key only, but not a GUID
        {"id =", false, false},                // does not compile
        {"1 = 1", true, false},                // reads no GUID (nor any non-key member)
    };
    int id = 1;
    for (const Row &row : rows) {
        // Ids follow row order from 1, so the two kept rows are readers 1 and 2, the ids expected
        // below.
        auto [keyOnly, kept] = writerCompile(id++, row.expression);
        EXPECT_EQ(row.keyOnly, keyOnly) << row.expression;
        EXPECT_EQ(row.kept, kept) << row.expression;
    }
    EXPECT_EQ((std::set<int>{1}), passing(1));
    EXPECT_EQ((std::set<int>{2}), passing(2));
    // Reader 2 answers for GUIDs 2 and 3 because its expression joins both with OR.
    EXPECT_EQ((std::set<int>{2}), passing(3));
    EXPECT_EQ((std::set<int>{}), passing(4));
}

TEST_F(SqlWriterTest, AnswersFollowReaderChangesAndAreCachedPerGuid)
{
    const std::string forOne = "@related_reader_guid.value = " + guidHex(1);
    const std::string notOne = "@related_reader_guid.value <> " + guidHex(1);
    EXPECT_TRUE(writerCompile(10, forOne.c_str()).second);
    EXPECT_TRUE(writerCompile(11, notOne.c_str()).second);
    // A reader passes for many GUIDs: each cached answer lists it.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ((std::set<int>{10}), passing(1));
        EXPECT_EQ((std::set<int>{11}), passing(2));
        EXPECT_EQ((std::set<int>{11}), passing(3));
    }
    // A reader's new expression replaces its old one; cached answers do not survive the change.
    EXPECT_TRUE(writerCompile(10, notOne.c_str()).second);
    // Both readers now exclude GUID 1, so it has no takers, while GUID 2 passes for both.
    EXPECT_EQ((std::set<int>{}), passing(1));
    EXPECT_EQ((std::set<int>{10, 11}), passing(2));
    // An expression that is not kept removes the reader from the answers.
    EXPECT_FALSE(writerCompile(11, "id = 7").second);
    EXPECT_EQ((std::set<int>{10}), passing(2));
    // So does finalizing it; an unknown cookie changes nothing.
    Cookie ten(10);
    Cookie unknown(99);
    DDS_SqlFilter_writerFinalize(nullptr, writer_, &unknown.cookie);
    // Asking for GUID 3 here gives finalize an answer to invalidate; a stale one would still list
    // reader 10 below.
    EXPECT_EQ((std::set<int>{10}), passing(3));
    DDS_SqlFilter_writerFinalize(nullptr, writer_, &ten.cookie);
    EXPECT_EQ((std::set<int>{}), passing(3));
}

TEST_F(SqlWriterTest, ManyReadersGrowTheResultAndLimitsBoundTheReaders)
{
    const std::string notZero = "@related_reader_guid.value <> " + guidHex(0);
    std::set<int> all;
    for (int id = 1; id <= 40; ++id) {
        EXPECT_TRUE(writerCompile(id, notZero.c_str()).second);
        all.insert(id);
    }
    EXPECT_EQ(all, passing(5));
    // An empty answer between two full ones checks that the result can shrink and then grow back
    // to 40.
    EXPECT_EQ((std::set<int>{}), passing(0));
    EXPECT_EQ(all, passing(6));

    // Limits {initial, maximum, increment, cap}: the cap bounds the readers kept and the answers.
    void *limited = nullptr;
    DDS_Long limits[4] = {1, -1, 1, 2};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_writerAttach(nullptr, &limited, limits));
    // The helpers work on `writer_`, so the limited writer takes its place. Only EXPECT checks run
    // until the swap back: an ASSERT would return early and leave the wrong writer for TearDown().
    std::swap(writer_, limited);
    EXPECT_TRUE(writerCompile(1, notZero.c_str()).second);
    EXPECT_TRUE(writerCompile(2, notZero.c_str()).second);
    EXPECT_FALSE(writerCompile(3, notZero.c_str()).second);  // no room: the reader filters itself
    EXPECT_TRUE(writerCompile(2, notZero.c_str()).second);   // a kept reader may still change
    for (int guid = 1; guid <= 5; ++guid) {                  // more GUIDs than cached answers
        EXPECT_EQ((std::set<int>{1, 2}), passing(guid)) << guid;
    }
    // GUID 1 was asked for first, and four others followed against a cap of 2; its answer must be
    // the same whether remembered or computed again.
    EXPECT_EQ((std::set<int>{1, 2}), passing(1));
    std::swap(writer_, limited);
    DDS_SqlFilter_writerDetach(nullptr, limited);
}

TEST_F(SqlWriterTest, BadArguments)
{
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_SqlFilter_writerAttach(nullptr, nullptr, nullptr));
    DDS_Boolean properties[2];
    Cookie c(1);
    const char *expression = "@rrg.v = &hex(01)";
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_SqlFilter_writerCompile(nullptr, nullptr, properties, expression, nullptr, type_, nullptr, &c.cookie));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_SqlFilter_writerCompile(nullptr, writer_, nullptr, expression, nullptr, type_, nullptr, &c.cookie));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_SqlFilter_writerCompile(nullptr, writer_, properties, expression, nullptr, type_, nullptr, nullptr));
    // One octet more than the 16 used for the other cookies.
    DDS_Octet long_octets[17] = {0};
    DDS_Cookie_t longCookie;
    DDS_Cookie_t_initialize(&longCookie);
    DDS_OctetSeq_loan_contiguous(&longCookie.value, long_octets, 17, 17);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_SqlFilter_writerCompile(nullptr, writer_, properties, expression, nullptr,
                                                                     type_, nullptr, &longCookie));
    DDS_OctetSeq_unloan(&longCookie.value);
    // A NULL type code: not kept, and still OK to the caller.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_writerCompile(nullptr, writer_, properties, expression, nullptr, nullptr,
                                                          nullptr, &c.cookie));
    // `properties` is uninitialized until a compile succeeds, so it is read only after the call
    // that returned OK.
    EXPECT_FALSE(properties[1]);
    EXPECT_EQ(nullptr, DDS_SqlFilter_writerEvaluate(nullptr, nullptr, nullptr, nullptr));
    // With a live writer, a null sample and null info still give a sequence, though an empty one;
    // null is the answer for a missing writer.
    DDS_CookieSeq *empty = DDS_SqlFilter_writerEvaluate(nullptr, writer_, nullptr, nullptr);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, DDS_CookieSeq_get_length(empty));
    // These calls are made with nothing to check afterwards: the test is that null arguments are
    // tolerated.
    DDS_SqlFilter_writerFinalize(nullptr, nullptr, &c.cookie);
    DDS_SqlFilter_writerFinalize(nullptr, writer_, nullptr);
    DDS_SqlFilter_writerReturnLoan(nullptr, writer_, nullptr);
    DDS_SqlFilter_writerDetach(nullptr, nullptr);
    EXPECT_EQ(nullptr, DDS_FilterSampleInfo_getGuid(nullptr, 7));
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    const int known[] = {1, 4, 7, 8, 9};
    // Paired by index with `known`, so 7 must give the related reader GUID. Addresses are
    // compared, which requires a pointer into `info` itself and not to a copy.
    const DDS_GUID_t *expected[] = {&info.sample_identity.writer_guid, &info.related_sample_identity.writer_guid,
                                    &info.related_reader_guid, &info.related_source_guid, &info.source_guid};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], DDS_FilterSampleInfo_getGuid(&info, known[i]));
    EXPECT_EQ(nullptr, DDS_FilterSampleInfo_getGuid(&info, 2));
}

// The hash is computed from the expression text alone, with no writer or type code.
TEST(SqlMemberHashTest, SameFieldsSameHash)
{
    testsupport::LogCapture log;
    auto hashOf = [](const char *expression, DDS_Long *count = nullptr) {
        // Zeroed first, so comparisons between two results do not depend on leftover memory.
        std::vector<DDS_Octet> hash(16, 0);
        EXPECT_TRUE(DDS_SqlFilter_getFilterExpressionMemberHash(hash.data(), count, expression)) << expression;
        return hash;
    };
    DDS_Long count = -1;
    const auto base = hashOf("a[1].x = 1 AND b > 2", &count);
    // The two fields are a.x and b; the index is not part of the name, and b counts once however
    // often it appears.
    EXPECT_EQ(2, count);
    EXPECT_EQ(base, hashOf("b < 7 OR a[2].x = 'q' OR b = 1"));      // other order, index, repeats
    EXPECT_EQ(base, hashOf("a[ 3 ].x BETWEEN 1 AND 2 AND NOT b = 0"));
    EXPECT_NE(base, hashOf("a[1].y = 1 AND b > 2"));
    EXPECT_NE(base, hashOf("a.x = 1 AND b > 2 AND c = 3"));
    hashOf("1 = 1", &count);
    // Constants name no field, and the earlier 2 must be overwritten with 0.
    EXPECT_EQ(0, count);
    std::vector<DDS_Octet> hash(16);
    EXPECT_FALSE(DDS_SqlFilter_getFilterExpressionMemberHash(hash.data(), nullptr, nullptr));
    EXPECT_FALSE(DDS_SqlFilter_getFilterExpressionMemberHash(nullptr, nullptr, "a = 1"));
    // Malformed text is refused as well: an index without its closing bracket, then a stray `$`.
    EXPECT_FALSE(DDS_SqlFilter_getFilterExpressionMemberHash(hash.data(), nullptr, "a[1.x = 1"));
    EXPECT_FALSE(DDS_SqlFilter_getFilterExpressionMemberHash(hash.data(), nullptr, "a = $ 1"));
}

}  // namespace
