// Serialized sample sizes: maxima, minima and key maxima of types built member by member, checked
// against sizes worked out by hand from the XCDR1 and XCDR2 encoding rules. Sizes with the
// encapsulation header count its 4 bytes; the sample then starts aligned at 0.
#include <vector>

#include "redevadi.h"
#include "test_support.h"
#include "typecode_test_fixture.h"
#include "cdr/cdr_typecode.h"
#include "typecode/dds_c_program_hooks.h"
#include "redevadi/typecode/dds_c_typecode_lists.h"

namespace {

constexpr DDS_UnsignedShort kXcdr1 = 1;
constexpr DDS_UnsignedShort kXcdr2 = 7;
constexpr DDS_UnsignedLong kUnbounded = 0x7FFFFBFFu;

class SizesTest : public testsupport::TypeCodeFixture {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        // Other tests of this program replace the factory's program hooks: use the interpreter's.
        DDS_TypeCodeFactory_set_program_hooksI(factory_, DDS_Interpreter_get_program_hooksI());
    }
    void TearDown() override
    {
        deleteOwned();
        EXPECT_EQ(programsAtStart_, DDS_TypeCodeFactory_get_global_list_program_count(factory_));
        HeapCheckedTest::TearDown();
    }
    DDS_TypeCode *structOf(const char *name, DDS_ExtensibilityKind extensibility, std::vector<Member> members)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, name, extensibility, nullptr, &ex));
        for (const Member &m : members) {
            EXPECT_GE(DDS_TypeCode_add_member(tc, m.name, DDS_TYPECODE_MEMBER_ID_AUTO, m.type, m.flags, &ex), 0);
        }
        return tc;
    }
    DDS_TypeCode *string(DDS_UnsignedLong bound)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(DDS_TypeCodeFactory_create_string_tc(factory_, bound, &ex));
    }
    DDS_TypeCode *sequence(DDS_UnsignedLong bound, const DDS_TypeCode *element)
    {
        DDS_ExceptionCode_t ex = 0;
        return keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, bound, element, &ex));
    }
    DDS_TypeCode *array(std::vector<DDS_UnsignedLong> dims, const DDS_TypeCode *element)
    {
        DDS_UnsignedLongSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_from_array(&seq, dims.data(), static_cast<DDS_Long>(dims.size()));
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_array_tc(factory_, &seq, element, &ex);
        DDS_UnsignedLongSeq_finalize(&seq);
        return keep(tc);
    }
    static DDS_UnsignedLong max(const DDS_TypeCode *tc, DDS_UnsignedShort encapsulation, DDS_Boolean header = 1,
                                DDS_UnsignedLong alignment = 0)
    {
        return DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(tc, header, encapsulation, alignment);
    }
    static DDS_UnsignedLong min(const DDS_TypeCode *tc, DDS_UnsignedShort encapsulation, DDS_Boolean header = 1,
                                DDS_UnsignedLong alignment = 0)
    {
        return DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(tc, header, encapsulation, alignment);
    }
    static DDS_UnsignedLong keyMax(const DDS_TypeCode *tc, DDS_UnsignedShort encapsulation)
    {
        return DDS_TypeCode_get_cdr_serialized_sample_sizes(tc, DDS_TYPECODE_PROGRAM_MAX_SIZE, 1, 1, encapsulation,
                                                            0, nullptr);
    }

    DDS_UnsignedLong programsAtStart_ = DDS_TypeCodeFactory_get_global_list_program_count(factory_);
};

constexpr DDS_Octet kRequired = DDS_TYPECODE_MEMBER_REQUIRED;
constexpr DDS_Octet kKey = DDS_TYPECODE_MEMBER_KEY;
constexpr DDS_Octet kOptional = DDS_TYPECODE_MEMBER_OPTIONAL;

TEST_F(SizesTest, PrimitivesGiveTheTableSizeWhateverIsAsked)
{
    struct Case {
        const DDS_TypeCode *tc;
        DDS_UnsignedLong xcdr1;
        DDS_UnsignedLong xcdr2;
    } cases[] = {{&DDS_g_tc_octet, 1, 1}, {&DDS_g_tc_short, 2, 2}, {&DDS_g_tc_long, 4, 4},
                 {&DDS_g_tc_double, 8, 8}, {&DDS_g_tc_longlong, 8, 8}};
    for (const Case &c : cases) {
        for (DDS_UnsignedLong alignment : {0u, 3u}) {
            for (DDS_Boolean header : {0, 1}) {
                EXPECT_EQ(c.xcdr1, max(c.tc, kXcdr1, header, alignment));
                EXPECT_EQ(c.xcdr1, min(c.tc, kXcdr1, header, alignment));
                EXPECT_EQ(c.xcdr2, max(c.tc, kXcdr2, header, alignment));
                EXPECT_EQ(c.xcdr2, min(c.tc, kXcdr2, header, alignment));
                EXPECT_EQ(c.xcdr2, keyMax(c.tc, kXcdr2));
            }
        }
    }
}

TEST_F(SizesTest, FinalStructsFollowTheAlignmentOfEachVersion)
{
    // octet at 0, double aligned to 8 in XCDR1 (1 + 7 + 8) and to 4 in XCDR2 (1 + 3 + 8).
    DDS_TypeCode *od = structOf("OD", DDS_FINAL_EXTENSIBILITY,
                                {{"o", &DDS_g_tc_octet, kRequired}, {"d", &DDS_g_tc_double, kRequired}});
    EXPECT_EQ(4u + 16u, max(od, kXcdr1));
    EXPECT_EQ(4u + 12u, max(od, kXcdr2));
    EXPECT_EQ(16u, max(od, kXcdr1, 0));
    EXPECT_EQ(4u + 16u, min(od, kXcdr1));
    EXPECT_EQ(4u + 12u, min(od, kXcdr2));
    // Without the header the start position counts: at 4 the double is already aligned in XCDR2
    // (4 + 1 + 3 + 8 = 16, 12 bytes), and at 1 in XCDR1 (1 + 1 + 6 + 8 = 16, 15 bytes).
    EXPECT_EQ(12u, max(od, kXcdr2, 0, 4));
    EXPECT_EQ(15u, max(od, kXcdr1, 0, 1));
    EXPECT_EQ(4u + 16u, DDS_TypeCode_get_cdr_serialized_sample_max_size_all_representationI(od, 1));
    EXPECT_EQ(4u + 12u, DDS_TypeCode_get_cdr_serialized_sample_min_size_all_representation(od, 1));
}

TEST_F(SizesTest, StringsSequencesAndKeys)
{
    // @key long id; string<8> s: the string takes its length and at most 8 characters plus the NUL,
    // at least the NUL alone. The key is the long.
    DDS_TypeCode *keyed = structOf("Keyed", DDS_FINAL_EXTENSIBILITY,
                                   {{"id", &DDS_g_tc_long, kKey}, {"s", string(8), kRequired}});
    for (DDS_UnsignedShort encapsulation : {kXcdr1, kXcdr2}) {
        EXPECT_EQ(4u + 4u + 4u + 9u, max(keyed, encapsulation));
        EXPECT_EQ(4u + 4u + 4u + 1u, min(keyed, encapsulation));
        EXPECT_EQ(4u + 4u, keyMax(keyed, encapsulation));
    }
    // A key maximum without key members is the whole sample's.
    DDS_TypeCode *plain = structOf("Plain", DDS_FINAL_EXTENSIBILITY, {{"x", &DDS_g_tc_long, kRequired}});
    EXPECT_EQ(4u + 4u, keyMax(plain, kXcdr2));

    // sequence<short, 3>: length, then 3 shorts; an empty one is the length alone.
    DDS_TypeCode *shorts = structOf("Shorts", DDS_FINAL_EXTENSIBILITY,
                                    {{"v", sequence(3, &DDS_g_tc_short), kRequired}});
    EXPECT_EQ(4u + 4u + 6u, max(shorts, kXcdr2));
    EXPECT_EQ(4u + 4u, min(shorts, kXcdr2));
    // sequence<string<2>, 2> in XCDR2 carries a DHEADER before its length (non-primitive elements);
    // after the first string the position is unknown, so the second one counts its largest padding.
    DDS_TypeCode *strings = structOf("Strings", DDS_FINAL_EXTENSIBILITY,
                                     {{"v", sequence(2, string(2)), kRequired}});
    EXPECT_EQ(4u + 4u + 4u + (4u + 3u) + (3u + 4u + 3u), max(strings, kXcdr2));
    EXPECT_EQ(4u + 4u + 4u + (4u + 3u) + (3u + 4u + 3u) - 4u, max(strings, kXcdr1));
    EXPECT_EQ(4u + 4u + 4u, min(strings, kXcdr2));
    EXPECT_EQ(4u + 4u, min(strings, kXcdr1));

    // Arrays of primitives have no header: long[2][3] is 24 bytes in both versions.
    DDS_TypeCode *grid = structOf("Grid", DDS_FINAL_EXTENSIBILITY, {{"g", array({2, 3}, &DDS_g_tc_long), kRequired}});
    EXPECT_EQ(4u + 24u, max(grid, kXcdr1));
    EXPECT_EQ(4u + 24u, min(grid, kXcdr2));

    // An unbounded member has no maximum.
    DDS_TypeCode *open = structOf("Open", DDS_FINAL_EXTENSIBILITY, {{"v", sequence(0, &DDS_g_tc_long), kRequired}});
    DDS_ExceptionCode_t ex = 9;
    EXPECT_EQ(kUnbounded, DDS_TypeCode_cdr_serialized_sample_max_size(open, DDS_XCDR2_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(kUnbounded, max(structOf("OpenString", DDS_FINAL_EXTENSIBILITY, {{"s", string(0), kRequired}}), kXcdr1));
    EXPECT_EQ(4u + 4u, DDS_TypeCode_cdr_serialized_sample_min_size(open, DDS_XCDR2_DATA_REPRESENTATION, &ex));
}

TEST_F(SizesTest, OptionalMembersAndExtensibility)
{
    // long a; @optional long b.
    // XCDR2: a, a presence flag, then b aligned to 4: max 4 + 1 + 3 + 4, min 4 + 1.
    // XCDR1: b is a parameter (4-byte header, then its data): max 4 + 4 + 4, min 4 + 4 (empty).
    DDS_TypeCode *opt = structOf("Opt", DDS_FINAL_EXTENSIBILITY,
                                 {{"a", &DDS_g_tc_long, kRequired}, {"b", &DDS_g_tc_long, kOptional}});
    EXPECT_EQ(4u + 12u, max(opt, kXcdr2));
    EXPECT_EQ(4u + 5u, min(opt, kXcdr2));
    EXPECT_EQ(4u + 12u, max(opt, kXcdr1));
    EXPECT_EQ(4u + 8u, min(opt, kXcdr1));

    // Appendable: XCDR2 adds a DHEADER, XCDR1 nothing.
    DDS_TypeCode *app = structOf("App", DDS_EXTENSIBLE_EXTENSIBILITY, {{"a", &DDS_g_tc_long, kRequired}});
    EXPECT_EQ(4u + 4u + 4u, max(app, kXcdr2));
    EXPECT_EQ(4u + 4u, max(app, kXcdr1));

    // Mutable {long a; long b}: XCDR2 DHEADER, then per member EMHEADER + length and the value
    // (4 + 2 * 12); XCDR1 parameter header and value per member and the list's end (2 * 8 + 4).
    DDS_TypeCode *mut = structOf("Mut", DDS_MUTABLE_EXTENSIBILITY,
                                 {{"a", &DDS_g_tc_long, kRequired}, {"b", &DDS_g_tc_long, kRequired}});
    EXPECT_EQ(4u + 28u, max(mut, kXcdr2));
    EXPECT_EQ(4u + 28u, min(mut, kXcdr2));
    EXPECT_EQ(4u + 20u, max(mut, kXcdr1));
    EXPECT_EQ(4u + 20u, min(mut, kXcdr1));
    // A mutable member that may be absent leaves the position after it unknown: from there on every
    // alignment counts its largest padding (DHEADER, b's headers and octet, 3 + 8 + 3 + 4 for a).
    DDS_TypeCode *mutOptFirst = structOf("MutOptFirst", DDS_MUTABLE_EXTENSIBILITY,
                                         {{"b", &DDS_g_tc_octet, kOptional}, {"a", &DDS_g_tc_long, kRequired}});
    EXPECT_EQ(4u + 4u + 9u + 3u + 8u + 3u + 4u, max(mutOptFirst, kXcdr2));
    DDS_TypeCode *mutOpt = structOf("MutOpt", DDS_MUTABLE_EXTENSIBILITY,
                                    {{"a", &DDS_g_tc_long, kRequired}, {"b", &DDS_g_tc_long, kOptional}});
    EXPECT_EQ(4u + 4u + 12u, min(mutOpt, kXcdr2));
    EXPECT_EQ(4u + 8u + 4u, min(mutOpt, kXcdr1));
}

TEST_F(SizesTest, NonAggregatedTypesAreMeasuredAsTheOnlyMemberOfAStruct)
{
    DDS_ExceptionCode_t ex = 0;
    // string<5> as a member: length + 6 at most, length + NUL at least.
    EXPECT_EQ(10u, max(string(5), kXcdr1, 0));
    EXPECT_EQ(5u, min(string(5), kXcdr1, 0));
    // Started at 1, the member's length is aligned to 4 first.
    EXPECT_EQ(3u + 10u, max(string(5), kXcdr1, 0, 1));
    DDS_TypeCode *seq = sequence(3, &DDS_g_tc_long);
    EXPECT_EQ(16u, max(seq, kXcdr2, 0));
    DDS_TypeCode *seqAlias = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "Longs", seq, 0, &ex));
    EXPECT_EQ(16u, max(seqAlias, kXcdr2, 0));
    // An alias of a struct is measured as the struct.
    DDS_TypeCode *od = structOf("OD", DDS_FINAL_EXTENSIBILITY,
                                {{"o", &DDS_g_tc_octet, kRequired}, {"d", &DDS_g_tc_double, kRequired}});
    DDS_TypeCode *odAlias = keep(DDS_TypeCodeFactory_create_alias_tc(factory_, "ODAlias", od, 0, &ex));
    EXPECT_EQ(max(od, kXcdr1), max(odAlias, kXcdr1));
    EXPECT_EQ(20u, max(odAlias, kXcdr1));
}

TEST_F(SizesTest, SerializedTypeCodesAndCallerProgramsGiveTheSameSizes)
{
    DDS_TypeCode *keyed = structOf("Keyed", DDS_FINAL_EXTENSIBILITY,
                                   {{"id", &DDS_g_tc_long, kKey}, {"s", string(8), kRequired}});
    DDS_TypeCode *stream = VOXCdrTypeCode_create_serialized(keyed);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(max(keyed, kXcdr2), max(stream, kXcdr2));
    EXPECT_EQ(min(keyed, kXcdr1), min(stream, kXcdr1));
    DDS_ExceptionCode_t ex = 9;
    EXPECT_EQ(21u, DDS_TypeCode_cdr_serialized_sample_max_size(stream, DDS_XCDR_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(0, ex);
    VOXCdrTypeCode_delete_stream(stream);

    DDS_TypeCodeProgramsGenProperty property;
    DDS_TypeCodeProgramsGenProperty_get_default(&property);
    DDS_TypeCodeFactoryTypeCodeProgramsData *programs =
            DDS_TypeCodeFactory_assert_programs_in_global_list(factory_, keyed, &property, DDS_TYPECODE_PROGRAM_MAX_SIZE);
    ASSERT_NE(nullptr, programs);
    DDS_UnsignedLong held = DDS_TypeCodeFactory_get_global_list_program_count(factory_);
    EXPECT_EQ(21u, DDS_TypeCode_get_cdr_serialized_sample_sizes(keyed, DDS_TYPECODE_PROGRAM_MAX_SIZE, 0, 1, kXcdr1,
                                                                      0, programs));
    EXPECT_EQ(held, DDS_TypeCodeFactory_get_global_list_program_count(factory_));
    DDS_TypeCodeFactory_remove_programs_from_global_list(factory_, programs);
}

TEST_F(SizesTest, CheckedFormsRefuseWrongKindsAndRepresentations)
{
    DDS_ExceptionCode_t ex = 0;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(0u, DDS_TypeCode_cdr_serialized_sample_max_size(nullptr, DDS_XCDR_DATA_REPRESENTATION, &ex));
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("Bad parameter: self"));
        log.clear();
        EXPECT_EQ(0u, DDS_TypeCode_cdr_serialized_sample_max_size(sequence(3, &DDS_g_tc_long),
                                                                  DDS_XCDR_DATA_REPRESENTATION, &ex));
        EXPECT_EQ(DDS_EXCEPTION_BAD_KIND, ex);
        EXPECT_TRUE(log.contains("precondition not met: type kind must be aggregation"));
    }
    DDS_TypeCode *od = structOf("OD", DDS_FINAL_EXTENSIBILITY,
                                {{"o", &DDS_g_tc_octet, kRequired}, {"d", &DDS_g_tc_double, kRequired}});
    {
        testsupport::LogCapture log;
        EXPECT_EQ(0u, DDS_TypeCode_cdr_serialized_sample_min_size(od, 5, &ex));
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("Bad parameter: representation_id"));
    }
    // Both XCDR versions allowed: AUTO is XCDR.
    EXPECT_EQ(20u, DDS_TypeCode_cdr_serialized_sample_max_size(od, DDS_AUTO_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(16u, DDS_TypeCode_get_cdr_serialized_sample_max_size(od, DDS_XCDR2_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(20u, DDS_TypeCode_cdr_serialized_sample_key_max_size(od, DDS_XCDR_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(0, ex);
    // XCDR2 alone: AUTO is XCDR2 and XCDR is refused.
    od->_annotations.allowedDataRepresentationMask = VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2;
    EXPECT_EQ(16u, DDS_TypeCode_cdr_serialized_sample_max_size(od, DDS_AUTO_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(0, ex);
    {
        testsupport::LogCapture log;
        EXPECT_EQ(0u, DDS_TypeCode_cdr_serialized_sample_max_size(od, DDS_XCDR_DATA_REPRESENTATION, &ex));
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        EXPECT_TRUE(log.contains("mismatch between allowed and requested representations"));
        // The check says why before the refusal.
        EXPECT_TRUE(log.contains("DDS_DataRepresentationQosPolicy_is_representation_allowed: This type does not "
                                 "allow xcdr data representation"))
                << log.joined();
        // XML alone allows no size at all.
        od->_annotations.allowedDataRepresentationMask = VOX_CDR_DATA_REPRESENTATION_MASK_XML;
        EXPECT_EQ(0u, DDS_TypeCode_cdr_serialized_sample_max_size(od, DDS_AUTO_DATA_REPRESENTATION, &ex));
        EXPECT_EQ(DDS_EXCEPTION_BAD_PARAMETER, ex);
        log.clear();
        EXPECT_EQ(0u, DDS_TypeCode_cdr_serialized_sample_max_size(od, DDS_XCDR2_DATA_REPRESENTATION, &ex));
        EXPECT_TRUE(log.contains("This type does not allow xcdr2 data representation")) << log.joined();
    }
    // A type that names no CDR version still answers for AUTO, as XCDR (what AUTO resolves to).
    od->_annotations.allowedDataRepresentationMask = 0;
    EXPECT_EQ(20u, DDS_TypeCode_cdr_serialized_sample_max_size(od, DDS_AUTO_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(0, ex);
    // A union is measured too: encapsulation header, DHEADER, the discriminator alone (other values
    // select nothing) or with its long member.
    DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc(factory_, "U", &DDS_g_tc_long, -1, nullptr, &ex));
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    DDS_Long one = 1;
    DDS_LongSeq_from_array(&labels, &one, 1);
    DDS_TypeCode_add_member_to_union(u, "a", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long, 0, &ex);
    DDS_LongSeq_finalize(&labels);
    EXPECT_EQ(12u, DDS_TypeCode_cdr_serialized_sample_min_size(u, DDS_XCDR2_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_EQ(16u, DDS_TypeCode_cdr_serialized_sample_max_size(u, DDS_XCDR2_DATA_REPRESENTATION, &ex));
    EXPECT_EQ(0, ex);
}

}  // namespace
