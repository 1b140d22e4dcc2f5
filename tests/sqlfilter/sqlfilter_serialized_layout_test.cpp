// The SQL filter's sample image on layouts the main sample type does not have: a value type with a
// base, an optional struct, an array of structs with padding, sequences of strings and of
// sequences, a union switched by an enumeration holding a struct. The encodings are written member
// by member with the core's stream primitives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdr/cdr_stream.h"
#include "sql_sample_type.h"
#include "test_support.h"

namespace {

class SqlLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        auto keep = [this](DDS_TypeCode *tc) {
            owned_.push_back(tc);
            return tc;
        };
        DDS_TypeCode *kind = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "Kind", nullptr, &ex));
        DDS_TypeCode_add_member_to_enum(kind, "A", 0, &ex);
        DDS_TypeCode_add_member_to_enum(kind, "B", 1, &ex);
        DDS_TypeCode *str = keep(DDS_TypeCodeFactory_create_string_tc(factory_, 16, &ex));
        DDS_TypeCode *point = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Point", nullptr, &ex));
        DDS_TypeCode_add_member(point, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_short, 2, &ex);
        DDS_TypeCode_add_member(point, "y", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_double, 2, &ex);
        DDS_TypeCode *v = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "V", kind, -1, nullptr, &ex));
        sqltest::addBranch(v, "p", 0, point);
        sqltest::addBranch(v, "s", 1, str);
        // Type sources other than the factory calls may leave a branch flagged optional; a branch
        // is laid out in place all the same.
        v->_members[0]._memberFlags = VOX_CDR_MEMBER_FLAG_OPTIONAL;
        DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLong two = 2;
        DDS_UnsignedLongSeq_from_array(&dims, &two, 1);
        DDS_TypeCode *points = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, point, &ex));
        DDS_UnsignedLongSeq_finalize(&dims);
        DDS_TypeCode *names = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 3, str, &ex));
        DDS_TypeCode *row = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 2, &DDS_g_tc_long, &ex));
        DDS_TypeCode *grid = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 2, row, &ex));
        DDS_TypeCode *base = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "Base", 0, nullptr, nullptr, &ex));
        DDS_TypeCode_add_member(base, "b1", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 2, &ex);
        DDS_TypeCode_add_member(base, "bname", DDS_TYPECODE_MEMBER_ID_AUTO, str, 2, &ex);
        type_ = keep(DDS_TypeCodeFactory_create_value_tc(factory_, "Derived", 0, base, nullptr, &ex));
        struct M {
            const char *name;
            const DDS_TypeCode *type;
            DDS_Octet flags;
        };
        const M members[] = {{"o", &DDS_g_tc_octet, 2}, {"op", point, DDS_TYPECODE_MEMBER_OPTIONAL},
                             {"pts", points, 2},        {"names", names, 2},
                             {"grid", grid, 2},         {"v", v, 2}};
        for (const M &m : members) {
            ASSERT_GE(DDS_TypeCode_add_member(type_, m.name, DDS_TYPECODE_MEMBER_ID_AUTO, m.type, m.flags, &ex), 0);
        }
        ASSERT_EQ(DDS_EXCEPTION_NONE, ex);
    }
    void TearDown() override { sqltest::deleteTypes(factory_, owned_); }

    struct Values {
        bool optional;       // op present
        int names;           // 0 to 2
        int rows;            // grid rows: 0 or 2
        bool branchString;   // v holds s (else p)
    };

    std::vector<char> encode(const Values &values)
    {
        std::vector<char> buffer(1024, 0);
        VOXCdrStream st;
        VOXCdrStream_init(&st);
        VOXCdrStream_set(&st, buffer.data(), static_cast<uint32_t>(buffer.size()));
        EXPECT_TRUE(VOXCdrStream_setEncapsulationKind(&st, VOX_CDR_ENCAPSULATION_ID_CDR_LE));
        buffer[1] = VOX_CDR_ENCAPSULATION_ID_CDR_LE;
        st._currentPosition = buffer.data() + 4;
        st._relativeBuffer = st._currentPosition;
        auto point = [&](int16_t x, double y) {
            return VOXCdrStream_serializeShort(&st, x) && VOXCdrStream_serializeDouble(&st, y);
        };
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        const uint32_t opId = static_cast<uint32_t>(
                DDS_TypeCode_member_id(type_, DDS_TypeCode_find_member_by_name(type_, "op", &ex), &ex));
        bool ok = VOXCdrStream_serializeLong(&st, 11) && VOXCdrStream_serializeString(&st, "base", 17) &&
                  VOXCdrStream_serializeOctet(&st, 3);
        VOXCdrStreamParameterState state{};
        ok = ok && VOXCdrStream_serializeParameterHeader(&st, &state, opId, VOX_FALSE, VOX_FALSE) &&
             (!values.optional || point(-2, 1.5)) && VOXCdrStream_serializeParameterLength(&st, &state);
        ok = ok && point(1, 0.5) && point(2, 2.5) &&
             VOXCdrStream_serializeUnsignedLong(&st, static_cast<uint32_t>(values.names));
        const char *const texts[] = {"n0", "n1"};
        for (int i = 0; ok && i < values.names; ++i) ok = VOXCdrStream_serializeString(&st, texts[i], 17);
        ok = ok && VOXCdrStream_serializeUnsignedLong(&st, static_cast<uint32_t>(values.rows));
        if (values.rows == 2) {
            const int32_t first[] = {1, 2};
            const int32_t second[] = {3};
            ok = ok && VOXCdrStream_serializePrimitiveSequence(&st, first, 2, 2, VOX_CDR_LONG_TYPE) &&
                 VOXCdrStream_serializePrimitiveSequence(&st, second, 1, 2, VOX_CDR_LONG_TYPE);
        }
        ok = ok && VOXCdrStream_serializeLong(&st, values.branchString ? 1 : 0);
        ok = ok && (values.branchString ? VOXCdrStream_serializeString(&st, "vs", 17) != 0 : point(7, 7.5));
        EXPECT_TRUE(ok);
        buffer.resize(VOXCdrStream_getCurrentPositionOffset(&st));
        return buffer;
    }

    DDS_TypeCodeFactory *factory_ = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned_;
    DDS_TypeCode *type_ = nullptr;
};

TEST_F(SqlLayoutTest, EveryLayoutReadsBack)
{
    const std::vector<char> full = encode({true, 2, 2, true});
    const std::vector<char> bare = encode({false, 0, 0, false});
    struct Case {
        const char *expression;
        int onFull;
        int onBare;
    };
    const Case cases[] = {
        {"b1 = 11", 1, 1}, {"bname = 'base'", 1, 1}, {"o = 3", 1, 1}, {"op.x = -2", 1, 0}, {"op.y = 1.5", 1, 0},
        {"op = NULL", 0, 1}, {"pts[0].y = 0.5", 1, 1}, {"pts[1].x = 2 AND pts[1].y = 2.5", 1, 1},
        {"names[1] = 'n1'", 1, 0}, {"names[0] LIKE 'n%'", 1, 0}, {"grid[0][1] = 2", 1, 0}, {"grid[1][0] = 3", 1, 0},
        {"grid[1][1] = 0", 0, 0}, {"v._d = 1", 1, 0}, {"v._d = 'B'", 1, 0}, {"v.s = 'vs'", 1, 0},
        {"v.p.x = 7 AND v.p.y = 7.5", 0, 1}, {"NOT (v.p.x = 0)", 0, 1},
    };
    // Read the encodings alternately with one compiled filter each, so that every sample replaces
    // a different one in the image.
    for (const Case &c : cases) {
        void *program = nullptr;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_SqlFilter_compile(nullptr, &program, c.expression, nullptr, type_, nullptr,
                                                        nullptr))
                << c.expression;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(c.onFull, DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, full.data(), full.size(),
                                                                           nullptr) ? 1 : 0)
                    << c.expression;
            EXPECT_EQ(c.onBare, DDS_SqlFilter_evaluateOnEncapsulatedBuffer(nullptr, program, bare.data(), bare.size(),
                                                                           nullptr) ? 1 : 0)
                    << c.expression;
        }
        DDS_SqlFilter_finalize(nullptr, program);
    }
}

}  // namespace

namespace {

// Members the image cannot lay out as the compiled paths read them (a string held through a
// pointer, a pointer alias) fail the compilation with "Program exhausted" instead of being read
// wrongly; without an image (deserialize_sample 0) the same types compile.
TEST(SqlImageRefusalTest, UnsupportedMembersFailTheCompilation)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    std::vector<DDS_TypeCode *> owned;
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_TypeCode *str = DDS_TypeCodeFactory_create_string_tc(factory, 8, &ex);
    owned.push_back(str);
    DDS_TypeCode *alias = DDS_TypeCodeFactory_create_alias_tc(factory, "LongRef", &DDS_g_tc_long, DDS_BOOLEAN_TRUE, &ex);
    owned.push_back(alias);
    DDS_TypeCode *withPointerText = DDS_TypeCodeFactory_create_struct_tc(factory, "P", nullptr, &ex);
    owned.push_back(withPointerText);
    DDS_TypeCode_add_member(withPointerText, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 2, &ex);
    DDS_TypeCode_add_member_ex(withPointerText, "text", DDS_TYPECODE_MEMBER_ID_AUTO, str, 2, 1, DDS_BOOLEAN_TRUE, -1,
                               &ex);
    DDS_TypeCode *withAlias = DDS_TypeCodeFactory_create_struct_tc(factory, "A", nullptr, &ex);
    owned.push_back(withAlias);
    DDS_TypeCode_add_member(withAlias, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 2, &ex);
    DDS_TypeCode_add_member(withAlias, "ref", DDS_TYPECODE_MEMBER_ID_AUTO, alias, 2, &ex);
    ASSERT_EQ(DDS_EXCEPTION_NONE, ex);
    testsupport::LogCapture log;
    DDS_SqlFilterGeneratorQos noImage = DDS_SQLFILTER_QOS_DEFAULT;
    noImage.deserialize_sample = 0;
    for (DDS_TypeCode *type : {withPointerText, withAlias}) {
        void *program = nullptr;
        DDS_SqlFilterCompileError error;
        EXPECT_EQ(DDS_RETCODE_ERROR,
                  DDS_SqlFilter_compileWithError(nullptr, &program, "id = 1", nullptr, type, &error));
        EXPECT_EQ(-6, error.code);
        EXPECT_EQ(nullptr, program);
        EXPECT_EQ(DDS_RETCODE_OK,
                  DDS_SqlFilter_compileWithError(&noImage, &program, "id = 1", nullptr, type, &error));
        DDS_SqlFilter_finalize(&noImage, program);
    }
    EXPECT_TRUE(log.contains("held through a pointer"));
    EXPECT_TRUE(log.contains("pointer alias"));
    // The refusals name the compile entry called.
    for (const testsupport::LogLine &line : log.lines()) {
        if (line.text.find("filter sample image") != std::string::npos) {
            EXPECT_EQ(0u, line.text.find("DDS_SqlFilter_compileWithError:")) << line.text;
        }
    }
    sqltest::deleteTypes(factory, owned);
}

}  // namespace
