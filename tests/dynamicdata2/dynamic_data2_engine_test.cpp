// The dynamic data engine against the core interpreter over plain samples: for one type that
// holds every kind of member (key, optional primitive and structure, bounded string, enumeration,
// nested structure, array and sequence of structures, sequence of longs, a union with a string and
// a structure branch), a dynamic sample filled through the setters serializes to the same bytes as
// the equivalent plain sample in XCDR1 and XCDR2 and for every extensibility, and those bytes read
// back into an equal sample. Then the member access rules and their refusals.
#include <functional>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "redevadi.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "dynamicdata2/dds_c_dynamic_data2_engine_impl.h"
#include "dynamicdata2/dds_c_dynamic_data2_interpreter_impl.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_sequence_member.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "redevadi/kova_config/kova_config_logger.h"
#include "test_support.h"
#include "typecode_test_fixture.h"
#include "dynamic_data2_outer_type.h"
#include "osapi/osapi_heap.h"
#include "zizo/zizo_inline_memory.h"

namespace {

using Bytes = std::vector<char>;

/* The plain layout of the type (as generated code lays it out). */
struct Inner {
    // Stands in the order of the inner type's members, because plainInner() passes the offsets in
    // that order.
    DDS_Long a;
    char *s;
};
// The discriminator comes first and the branches lie side by side instead of overlapping.
// makePlain() therefore lists one more offset than the union has members. Label 2 selects str and
// label 3 selects in, as the tests set them.
struct U {
    DDS_Long d;
    DDS_Long l;
    char *str;
    Inner in;
};
// The field order mirrors the member order of the outer type, and makePlain() relies on it twice:
// in its list of offsets and in the fixed indexes into _members. Adding or moving a field means
// changing the struct, both uses and the member ids that the tests write as numbers.
struct Outer {
    DDS_Long id;
    // Optional members are pointers in the plain layout, and null means absent. The same goes for
    // maybe below.
    DDS_Long *opt;
    char *name;
    DDS_Long color;
    Inner inner;
    Inner pair[2];
    DDS_Sequence list;
    DDS_Sequence numbers;
    U u;
    Inner *maybe;
    DDS_Double d;
    DDS_UnsignedLong bits;  // a bit mask, carried as an unsigned long
};

// Pairs a dynamic sample with a hand-written struct of the same type. A comparison builds the type
// with outerType(), the sample with engine(), fills it with fill(), then calls makePlain() to
// attach the struct layout and build the programs that plainBytes() runs. Tests that need no plain
// sample stop after fill().
class Engine : public testsupport::TypeCodeFixture {
protected:
    // The samples go first, ahead of the base fixture's own teardown, because a sample still
    // refers to the typecode it was made from: get_type() hands back the caller's node.
    void TearDown() override
    {
        for (DDS_DynamicData2 *d : engines_) {
            DDS_DynamicData2_delete(d);
        }
        // Runs for tests that never called makePlain() as well, where programs_ is still in its
        // zeroed state, and again after tests that already finalized it themselves.
        VOXXCdrInterpreterPrograms_finalize(&programs_);
        TypeCodeFixture::TearDown();
    }

    // A sample that could not be created is reported and returned as null, and is kept out of
    // engines_, so TearDown() deletes just the ones that exist.
    DDS_DynamicData2 *engine(const DDS_TypeCode *tc)
    {
        DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        EXPECT_NE(nullptr, d);
        if (d != nullptr) {
            engines_.push_back(d);
        }
        return d;
    }

    DDS_TypeCode *outerType(DDS_ExtensibilityKind extensibility)
    {
        return keep(dyntest::buildOuterType(extensibility));
    }

    /* Plain sample access information on the nodes of the outer type's own tree. */
    VOXXCdrSampleAccessInfo *sai(uint32_t size, std::vector<uint32_t> offsets)
    {
        // One inner vector per node. Its data() pointer is stored in the info below and stays good
        // when access_ grows, since moving a vector keeps its heap buffer.
        access_.emplace_back(offsets.size());
        for (size_t i = 0; i < offsets.size(); ++i) {
            access_.back()[i].offset = offsets[i];
        }
        // The address of this element is returned and stored in a typecode, so infos_ must not
        // reallocate while a layout is in use. makePlain() reserves the room beforehand.
        infos_.emplace_back();
        VOXXCdrSampleAccessInfo &info = infos_.back();
        info.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
        info.typeSize = size;
        info.memberAccessInfos = access_.back().data();
        return &info;
    }
    // Has to be called for each place where the inner structure occurs, since every occurrence in
    // the outer type is reached through its own path of nodes.
    void plainInner(DDS_TypeCode *inner)
    {
        inner->_sampleAccessInfo = sai(sizeof(Inner), {offsetof(Inner, a), offsetof(Inner, s)});
    }
    // Attaches the plain layout to the given type and compiles the programs from it. Clearing the
    // two vectors drops the layouts of the type prepared before, so only the latest outer type can
    // be serialized through plainBytes(). A caller that loops over types finalizes programs_
    // between two calls.
    void makePlain(DDS_TypeCode *outer)
    {
        infos_.clear();
        access_.clear();
        // Seven infos are added below: the outer structure, the union, and the inner structure in
        // five places. Within 16 reserved entries the addresses already handed out stay valid.
        infos_.reserve(16);
        outer->_sampleAccessInfo = sai(sizeof(Outer), {offsetof(Outer, id), offsetof(Outer, opt), offsetof(Outer, name),
                                                       offsetof(Outer, color), offsetof(Outer, inner),
                                                       offsetof(Outer, pair), offsetof(Outer, list),
                                                       offsetof(Outer, numbers), offsetof(Outer, u),
                                                       offsetof(Outer, maybe), offsetof(Outer, d),
                                                       offsetof(Outer, bits)});
        // The indexes follow the field order of Outer: 4 is inner, 5 pair, 6 list, 7 numbers, 8
        // the union and 9 maybe. For pair and list a further _typeCode step leads from the
        // collection to its element.
        DDS_TypeCodeMember *m = outer->_members;
        plainInner(m[4]._typeCode);
        plainInner(m[5]._typeCode->_typeCode);
        // A sequence node needs the shared sequence layout, which tells the interpreter how to
        // reach length and buffer. For list the element structure needs its own layout as well;
        // the longs in numbers do not get one.
        m[6]._typeCode->_sampleAccessInfo = &DDS_g_sai_seq;
        plainInner(m[6]._typeCode->_typeCode);
        m[7]._typeCode->_sampleAccessInfo = &DDS_g_sai_seq;
        DDS_TypeCode *u = m[8]._typeCode;
        // The first offset belongs to the discriminator, so the offset of member i stands at i +
        // 1. The in branch is offset 3 here but _members[2] on the next line.
        u->_sampleAccessInfo = sai(sizeof(U), {offsetof(U, d), offsetof(U, l), offsetof(U, str), offsetof(U, in)});
        plainInner(u->_members[2]._typeCode);
        plainInner(m[9]._typeCode);
        // The programs are compiled last, once the layouts are all in place. A failing ASSERT
        // leaves this method only; the calling test goes on.
        ASSERT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs_, outer, nullptr, VOX_XCDR_PROGRAM_ALL));
    }

    Bytes plainBytes(const Outer &sample, uint16_t encapsulation)
    {
        // The ids of the second encoding version start at CDR2_BE, so comparing against it is
        // enough to tell the versions apart.
        int version = encapsulation >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE ? 2 : 1;
        uint32_t size = VOXXCdrInterpreter_getSerializedSampleSize(&programs_, &sample, version, 0);
        EXPECT_GT(size, 0u);
        // The reported size covers the sample without its header, so 4 bytes are put in front. The
        // id goes in high byte first whatever the byte order of the data, and the two option bytes
        // stay 0.
        Bytes out(size + 4, 0);
        out[0] = static_cast<char>(encapsulation >> 8);
        out[1] = static_cast<char>(encapsulation);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        // The stream begins behind the header, which makes alignment count from the first byte of
        // the sample and not from the start of the buffer.
        VOXCdrStream_set(&stream, out.data() + 4, size);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        EXPECT_TRUE(VOXXCdrInterpreter_serialize(&programs_, &sample, &stream, nullptr));
        return out;
    }

public:
    // Lets the tests of the other fixture use the protected helper; it is static, so no Engine
    // object is needed.
    static Bytes dynamicBytesOf(const DDS_DynamicData2 *d, uint16_t encapsulation) { return dynamicBytes(d, encapsulation); }

protected:
    // Serializes in three steps and checks the buffer contract on the way: a null buffer asks for
    // the size, a buffer one byte short is refused, and the exact size succeeds. Every test that
    // compares bytes through here repeats these checks for its own sample and encapsulation.
    static Bytes dynamicBytes(const DDS_DynamicData2 *d, uint16_t encapsulation)
    {
        DDS_UnsignedLong length = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, nullptr, &length, encapsulation));
        Bytes out(length);
        DDS_UnsignedLong shorter = length - 1;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, out.data(), &shorter, encapsulation));
        // A refused call leaves the length as the caller gave it; it does not report the size
        // needed. The string getter behaves differently and does report it.
        EXPECT_EQ(length - 1, shorter);
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer_encapsulationI(d, out.data(), &length, encapsulation));
        return out;
    }

    // Fills the dynamic sample with the values of the plain one built by plainSample().
    static void fill(DDS_DynamicData2 *d, bool unionString)
    {
        // The order of the calls does not follow the member order on purpose of the format: the
        // bytes must depend on the values alone. What is not set keeps its initial value, so
        // pair[0].a and list[0].a are 0, and pair[1].s and list[1].s are empty strings. The plain
        // samples have to spell those out. A failing ASSERT ends this helper, not the test that
        // called it.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "id", 0, 42));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, nullptr, 2, -7));  // opt, by id
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "name", 0, "dynamic"));
        // The value has to be one of the enumerators: 7 is accepted here, while 3 is refused in
        // the test of bad requests.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "color", 0, 7));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "inner.a", 0, 5));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "inner.s", 0, "in"));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "pair[1].a", 0, 11));
        // The elements are set in mixed order, and each one gets just one of its two fields.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "pair[0].s", 0, "p0"));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "list[1].a", 0, 21));  // grows to 2
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "list[0].s", 0, "l0"));
        const DDS_Long numbers[] = {1, -2, 3};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(d, "numbers", 0, 3, numbers));
        if (unionString) {
            // Selects l before str. If the switch left anything of the first branch behind, the
            // bytes would no longer match a plain union that went straight to str.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "u.l", 0, 99));  // then switched away
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "u.str", 0, "branch"));
        } else {
            // Setting a field inside the branch is enough to select it; the discriminator becomes
            // 3 without being set.
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(d, "u.in.s", 0, "deep"));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "u.in.a", 0, 3));
        }
        // Setting a field of an absent optional structure makes the structure present, with its
        // string still empty.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "maybe.a", 0, 8));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_double(d, "d", 0, 2.5));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_ulong(d, "bits", 0, 0x5u));
    }

    DDS_TypeCode *outer_ = nullptr;
    // Starts zeroed, so TearDown() can finalize it even when no test step has filled it.
    VOXXCdrInterpreterPrograms programs_ {};
    std::vector<std::vector<VOXXCdrMemberAccessInfo>> access_;
    // Typecodes point at these elements, hence the reserve in makePlain().
    std::vector<VOXXCdrSampleAccessInfo> infos_;
    // Holds the samples made by engine() until TearDown(). Samples that a test creates by itself
    // are deleted by that test.
    std::vector<DDS_DynamicData2 *> engines_;
};

// Runs 24 combinations: three extensibilities, two union branches and four encapsulations. Each
// one goes through the same circle: plain bytes, dynamic bytes, equality of the two, reading back,
// equality of the samples, and serializing once more.
TEST_F(Engine, SerializesLikeThePlainSampleInEveryEncodingAndReadsItBack)
{
    const uint16_t encapsulations[] = {VOX_CDR_ENCAPSULATION_ID_CDR_LE, VOX_CDR_ENCAPSULATION_ID_CDR_BE,
                                       VOX_CDR_ENCAPSULATION_ID_CDR2_LE, VOX_CDR_ENCAPSULATION_ID_CDR2_BE};
    for (DDS_ExtensibilityKind ext : {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        for (bool unionString : {true, false}) {
            SCOPED_TRACE("extensibility " + std::to_string(ext) + (unionString ? " string branch" : " struct branch"));
            DDS_TypeCode *tc = outerType(ext);
            DDS_DynamicData2 *d = engine(tc);
            ASSERT_NE(nullptr, d);
            fill(d, unionString);
            // Comes after the sample was created and filled, and must come before plainBytes(),
            // which uses the programs built here.
            makePlain(tc);

            DDS_Long opt = -7;
            // Element 0 has its number unset and element 1 its string. Required strings that were
            // not set are written as empty strings here, not as null pointers.
            Inner list[2] = {{0, const_cast<char *>("l0")}, {21, const_cast<char *>("")}};
            DDS_Long numbers[] = {1, -2, 3};
            Inner maybe = {8, const_cast<char *>("")};
            // Zeroed first, so the union branch that is not selected holds nulls and zeros.
            Outer plain {};
            plain.id = 42;
            plain.opt = &opt;
            plain.name = const_cast<char *>("dynamic");
            plain.color = 7;
            plain.inner = {5, const_cast<char *>("in")};
            plain.pair[0] = {0, const_cast<char *>("p0")};
            plain.pair[1] = {11, const_cast<char *>("")};
            plain.list._contiguous_buffer = list;
            plain.list._length = plain.list._maximum = 2;
            plain.numbers._contiguous_buffer = numbers;
            plain.numbers._length = plain.numbers._maximum = 3;
            if (unionString) {
                // The dynamic union got its discriminator from the member that was set. The plain
                // one has no such help, so the label is written by hand: 2 for str, 3 for in.
                plain.u.d = 2;
                plain.u.str = const_cast<char *>("branch");
            } else {
                plain.u.d = 3;
                plain.u.in = {3, const_cast<char *>("deep")};
            }
            plain.maybe = &maybe;
            plain.d = 2.5;
            plain.bits = 5;

            for (uint16_t encapsulation : encapsulations) {
                if (ext == DDS_MUTABLE_EXTENSIBILITY) {
                    // Mutable types are written with parameter-list ids. In the first version
                    // those lie 2 higher (1 becomes 3), in the second 4 higher (7 becomes 11). The
                    // loop variable is a copy, so the table above is unchanged for the next type.
                    encapsulation = static_cast<uint16_t>(encapsulation < 6 ? encapsulation + 2 : encapsulation + 4);
                }
                SCOPED_TRACE("encapsulation " + std::to_string(encapsulation));
                Bytes expected = plainBytes(plain, encapsulation);
                Bytes actual = dynamicBytes(d, encapsulation);
                // The comparison includes the header, the padding and, for mutable types, the
                // order of the members.
                EXPECT_EQ(expected, actual);
                // Back: the bytes read into a fresh sample give an equal sample.
                DDS_DynamicData2 *back = engine(tc);
                // Reads the bytes of the plain sample, not those of the dynamic one, so reading is
                // checked against an encoding the dynamic engine did not produce.
                ASSERT_EQ(DDS_RETCODE_OK,
                          DDS_DynamicData2_from_cdr_buffer(back, expected.data(),
                                                           static_cast<DDS_UnsignedLong>(expected.size())));
                EXPECT_TRUE(DDS_DynamicData2_equal(d, back));
                // Equality alone would not show a value that reads back equal but serializes
                // differently, so the copy is serialized as well.
                EXPECT_EQ(actual, dynamicBytes(back, encapsulation));
            }
            // The next round compiles programs for a new type into the same member, so the old
            // ones are released first.
            VOXXCdrInterpreterPrograms_finalize(&programs_);
        }
    }
}

TEST_F(Engine, InitialSampleRoundTrips)
{
    // Empty sequences, absent optional members and the initial union branch read back.
    for (DDS_ExtensibilityKind ext : {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        DDS_TypeCode *tc = outerType(ext);
        DDS_DynamicData2 *d = engine(tc);
        DDS_DynamicData2 *back = engine(tc);
        // The target is given another value before the read. Otherwise the two samples would be
        // equal from the start and a read that did nothing would pass.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(back, "id", 0, 9));
        // Mutable types use the parameter-list form of the second version; the other two kinds
        // both go through the plain id.
        uint16_t encapsulation = ext == DDS_MUTABLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE
                                                                  : VOX_CDR_ENCAPSULATION_ID_CDR2_LE;
        Bytes bytes = dynamicBytes(d, encapsulation);
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DynamicData2_from_cdr_buffer(back, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size())));
        EXPECT_TRUE(DDS_DynamicData2_equal(d, back));
    }
}

// The dynamic sample is filled completely while the plain one has its id set and the rest zeroed.
// Equal hashes therefore show that the key member alone enters the hash.
TEST_F(Engine, KeyHashMatchesThePlainSample)
{
    DDS_TypeCode *tc = outerType(DDS_EXTENSIBLE_EXTENSIBILITY);
    DDS_DynamicData2 *d = engine(tc);
    fill(d, true);
    makePlain(tc);
    Outer plain {};
    plain.id = 42;
    uint8_t expected[16];
    // The plain hash is computed with the same encapsulation id as the dynamic one, since the hash
    // starts from the serialized key.
    ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(&programs_, &plain, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, expected));
    DDS_Octet actual[16];
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_compute_key_hash(d, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, actual));
    EXPECT_EQ(0, std::memcmp(expected, actual, 16));
}

// Follows one sample through a long chain of steps, and the later checks depend on the earlier
// ones: the union object u, for instance, passes through discriminators 2, 4, 2 and 9. A step that
// is inserted or moved changes what the following lines should read.
TEST_F(Engine, ReadsBackWhatWasSetAndReportsPresence)
{
    DDS_DynamicData2 *d = engine(outerType(DDS_FINAL_EXTENSIBILITY));
    DDS_Long l = 0;
    // Unset optional member: NO_DATA; exists in the type but has no value.
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_long(d, &l, "opt", 0));
    // Two separate questions: whether the type knows the member, and whether this sample holds a
    // value for it. For an unset optional member the answers differ.
    EXPECT_TRUE(DDS_DynamicData2_member_exists_in_type(d, "opt", 0));
    EXPECT_FALSE(DDS_DynamicData2_member_exists(d, "opt", 0));
    fill(d, true);
    EXPECT_TRUE(DDS_DynamicData2_member_exists(d, "opt", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "list[1].a", 0));
    EXPECT_EQ(21, l);
    DDS_LongLong wide = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_longlong(d, &wide, "opt", 0));  // widened
    EXPECT_EQ(-7, wide);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "color", 0));  // an enumeration as a long
    EXPECT_EQ(7, l);
    // A null pointer asks the getter to allocate the string; the caller frees it with
    // DDS_String_free, as is done below.
    char *text = nullptr;
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(d, &text, &size, "u.str", 0));
    EXPECT_STREQ("branch", text);
    // The size counts the terminator: six letters and one byte more.
    EXPECT_EQ(7u, size);
    // A buffer too small: the size needed, the buffer untouched.
    char small[4] = "abc";
    // A pointer that is not null names the caller's own buffer. Its 4 bytes are less than the 7
    // needed, so the call fails, reports 7 through size and copies nothing.
    char *p = small;
    size = sizeof small;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_get_string(d, &p, &size, "u.str", 0));
    EXPECT_EQ(7u, size);
    EXPECT_STREQ("abc", small);
    DDS_String_free(text);
    // The union switched from l to str: l is not selected any more.
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_long(d, &l, "u.l", 0));
    // The caller's engine, here of the outer type, takes the member's type and value; an absent
    // optional member leaves it as it was.
    DDS_DynamicData2 *u = DDS_DynamicData2_new(DDS_DynamicData2_get_type(d), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    // Made directly and not through engine(), so the test deletes it further down.
    ASSERT_NE(nullptr, u);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(u, "id", 0, 5));
    // A sample that was never filled supplies the absent maybe.
    DDS_DynamicData2 *initial = engine(DDS_DynamicData2_get_type(d));
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_complex_member(initial, u, "maybe", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(u, &l, "id", 0));
    EXPECT_EQ(5, l);
    // A long is not a complex member, so the request is refused. The object u is still of the
    // outer type at this point.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_get_complex_member(d, u, "id", 0));
    // Rebinds u from the outer type to the union type, which the kind and the pointer comparison
    // below confirm.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_complex_member(d, u, "u", 0));
    EXPECT_EQ(DDS_TK_UNION, DDS_DynamicData2_get_type_kind(u));
    const DDS_TypeCode *memberType = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_type(d, &memberType, "u", 0));
    // The same node, not an equal one: both calls lead to the member's typecode inside the type of
    // d.
    EXPECT_EQ(memberType, DDS_DynamicData2_get_type(u));
    DDS_Long discriminator = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_discriminator(u, &discriminator));
    EXPECT_EQ(2, discriminator);
    // A union counts one member while a branch is selected and none otherwise; see the count of 0
    // below.
    EXPECT_EQ(1u, DDS_DynamicData2_get_member_count(u));
    // Another label of the selected member keeps its value; a label of no member selects none.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_discriminator(u, 4));
    char *kept = nullptr;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(u, &kept, nullptr, "str", 0));
    EXPECT_STREQ("branch", kept);
    DDS_String_free(kept);
    // By label: a label other than the current one reads nothing; setting through it keeps the
    // member and rewrites the discriminator.
    kept = nullptr;
    // In a union the member id is the label. The discriminator is 4 at this moment, so asking for
    // 2 finds nothing, though both labels belong to str.
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_string(u, &kept, nullptr, nullptr, 2));
    // Setting through label 2 moves the discriminator from 4 back to 2, which the next check
    // reads.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(u, nullptr, 2, "again"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_discriminator(u, &discriminator));
    EXPECT_EQ(2, discriminator);
    // No member has the label 9, so the union ends up with a discriminator and no selected member.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_discriminator(u, 9));
    EXPECT_EQ(0u, DDS_DynamicData2_get_member_count(u));
    DDS_DynamicData2_delete(u);
    // Sequences: length and elements.
    DDS_Long numbers[4] = {};
    // On the way in, the length is the room in the array; on return it is the number of elements,
    // 3 of 4 here.
    DDS_UnsignedLong length = 4;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long_array(d, numbers, &length, "numbers", 0));
    EXPECT_EQ(3u, length);
    EXPECT_EQ(-2, numbers[1]);
    // Clearing an optional member makes it absent again; clearing all resets every value.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_optional_member(d, "maybe", 0));
    EXPECT_FALSE(DDS_DynamicData2_member_exists(d, "maybe", 0));
    // Resets the key as well: id reads 0 afterwards. The test of clearing further down covers the
    // call that spares it.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_all_members(d));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "id", 0));
    EXPECT_EQ(0, l);
    EXPECT_FALSE(DDS_DynamicData2_member_exists(d, "opt", 0));
}

// Comparing samples that differ in one place names what differs and the innermost member holding
// it, once, at the local-status level; equal samples say nothing.
TEST_F(Engine, EqualityNamesTheFirstDifference)
{
    // One way to make two equal samples differ. The change is applied to one side first, and lines
    // holds the exact messages in the order they must appear, the innermost cause ahead of the
    // member that contains it.
    struct Case {
        const char *what;
        std::function<void(DDS_DynamicData2 *)> change;
        std::vector<const char *> lines;
    };
    const Case CASES[] = {
            {"long", [](DDS_DynamicData2 *d) { DDS_DynamicData2_set_long(d, "id", 0, 9); },
             {" Member id not equal in type Outer\n"}},
            {"string", [](DDS_DynamicData2 *d) { DDS_DynamicData2_set_string(d, "name", 0, "x"); },
             {" Strings are not equal \"x\" != \"\"\n", " Member name not equal in type Outer\n"}},
            {"optional set on one side", [](DDS_DynamicData2 *d) { DDS_DynamicData2_set_long(d, "opt", 0, 1); },
             {" Members not equal, 'self' is set but 'other' is not\n", " Member opt not equal in type Outer\n"}},
            {"sequence length",
             [](DDS_DynamicData2 *d) {
                 // Two elements against none, so the lengths already differ and no element has to
                 // be compared.
                 const DDS_Long numbers[] = {1, 2};
                 DDS_DynamicData2_set_long_array(d, "numbers", 0, 2, numbers);
             },
             {"Sequence lengths are not equal 2 != 0\n", " Member numbers not equal in type Outer\n"}},
            {"nested member", [](DDS_DynamicData2 *d) { DDS_DynamicData2_set_long(d, "pair[1].a", 0, 3); },
             {" Member a not equal in type Inner\n"}},
    };
    DDS_TypeCode *tc = outerType(DDS_FINAL_EXTENSIBILITY);
    // The messages belong to the local-status level, so the verbosity is raised for the length of
    // this test.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
    for (const Case &c : CASES) {
        DDS_DynamicData2 *a = engine(tc);
        DDS_DynamicData2 *b = engine(tc);
        // Only a is changed, which makes it the side called 'self' in the message about the
        // optional member, and the left-hand value in the others.
        c.change(a);
        // The capture starts after the change, so that nothing the setters might log is counted.
        testsupport::LogCapture capture;
        EXPECT_FALSE(DDS_DynamicData2_equal(a, b)) << c.what;
        std::vector<std::string> texts;
        for (const testsupport::LogLine &line : capture.lines()) {
            const std::string &text = line.text;
            // Cuts off everything up to the first colon and keeps the blank that may follow. If
            // there is no colon, find() returns npos, and npos + 1 wraps to 0, so the whole text
            // is kept.
            texts.push_back(text.substr(text.find(':') + 1));
        }
        // ASSERT rather than EXPECT: the loop below indexes both lists by the same number.
        ASSERT_EQ(texts.size(), c.lines.size()) << c.what << "\n" << capture.joined();
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i], c.lines[i]) << c.what;
        }
        capture.clear();
        // Compares a sample with itself, then with a second sample given the same change. Both
        // comparisons must be true and add no line to the cleared capture.
        EXPECT_TRUE(DDS_DynamicData2_equal(a, a));
        c.change(b);
        EXPECT_TRUE(DDS_DynamicData2_equal(a, b)) << c.what;
        EXPECT_EQ(capture.count(), 0u) << capture.joined();
    }
    // An element of a sequence of primitives names its collection member.
    DDS_DynamicData2 *a = engine(tc);
    DDS_DynamicData2 *b = engine(tc);
    // Same length and same first element, so the comparison has to reach index 1. The index in the
    // message counts from 0.
    const DDS_Long one[] = {1, 2};
    const DDS_Long two[] = {1, 3};
    DDS_DynamicData2_set_long_array(a, "numbers", 0, 2, one);
    DDS_DynamicData2_set_long_array(b, "numbers", 0, 2, two);
    testsupport::LogCapture capture;
    EXPECT_FALSE(DDS_DynamicData2_equal(a, b));
    EXPECT_TRUE(capture.contains(" Member with index 1 not equal in member numbers in type Outer\n")) << capture.joined();
    // Exactly one line: the collection member is not reported again on the way out.
    EXPECT_EQ(capture.count(), 1u) << capture.joined();
}

// Uses the mutable type and the structure branch of the union, so the copy has to carry optional
// members, sequences and nested strings.
TEST_F(Engine, CopyAndComplexMembers)
{
    DDS_TypeCode *tc = outerType(DDS_MUTABLE_EXTENSIBILITY);
    DDS_DynamicData2 *a = engine(tc);
    DDS_DynamicData2 *b = engine(tc);
    fill(a, false);
    EXPECT_FALSE(DDS_DynamicData2_equal(a, b));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(b, a));
    EXPECT_TRUE(DDS_DynamicData2_equal(a, b));
    // Starts with the outer type and takes on the element's type in the next call, as u did in the
    // earlier test.
    DDS_DynamicData2 *inner = engine(tc);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_complex_member(a, inner, "pair[0]", 0));
    // Changes the number and leaves the string, so that the element set below can be recognised by
    // 1234 and by "p0", the string that came from pair[0].
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(inner, "a", 0, 1234));
    // Index 3 in a sequence of two elements: the length becomes 4, and element 2 comes into being
    // with initial values.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_complex_member(b, "list[3]", 0, inner));  // grows to 4
    DDS_Long l = 0;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(b, &l, "list[3].a", 0));
    EXPECT_EQ(1234, l);
    char *s = nullptr;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(b, &s, nullptr, "list[3].s", 0));
    EXPECT_STREQ("p0", s);
    DDS_String_free(s);
    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_info(b, &info, "list", 0));
    EXPECT_EQ(4u, info.element_count);
    EXPECT_EQ(DDS_TK_STRUCT, info.element_kind);
    // A value of another type is refused and changes nothing.
    DDS_DynamicData2 *whole = engine(tc);
    // An object of the outer type is offered for a member of the inner type. The old value of
    // inner.a, 5, must still be there afterwards.
    EXPECT_NE(DDS_RETCODE_OK, DDS_DynamicData2_set_complex_member(b, "inner", 0, whole));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(b, &l, "inner.a", 0));
    EXPECT_EQ(5, l);
}

// Sends a list of requests that cannot be met to one filled sample, compares each return code, and
// finally compares the bytes with those taken beforehand. One failed request that changed the
// sample would show up in that last comparison.
TEST_F(Engine, BadRequestsGiveTheirCodesAndLeaveTheSample)
{
    DDS_DynamicData2 *d = engine(outerType(DDS_FINAL_EXTENSIBILITY));
    fill(d, true);
    Bytes before = dynamicBytes(d, VOX_CDR_ENCAPSULATION_ID_CDR2_LE);
    DDS_Long l = 0;
    // Five zeros, passed as elements for members that hold structures and so refused.
    DDS_Long five[5] = {};
    // Seventeen characters exceed the bound of name; the seven of "dynamic" fit.
    std::string longText(17, 'x');
    // The requests are the initializers of actual, so they run one after the other while the array
    // is being built, on the same sample. Reads that miss answer NO_DATA, while sets that name
    // nothing answer ERROR. Id 13 is the first past the twelve members. The name id together with
    // the number 2 names two different members.
    struct Case {
        const char *what;
        DDS_ReturnCode_t expected;
        DDS_ReturnCode_t actual;
    } cases[] = {
            {"unknown name on set", DDS_RETCODE_ERROR, DDS_DynamicData2_set_long(d, "nope", 0, 1)},
            {"unknown name on get", DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_long(d, &l, "nope", 0)},
            {"id past the members", DDS_RETCODE_ERROR, DDS_DynamicData2_set_long(d, nullptr, 13, 1)},
            {"negative id", DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_set_long(d, nullptr, -1, 1)},
            {"no name and no id", DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_set_long(d, nullptr, 0, 1)},
            {"name and id of different members", DDS_RETCODE_ERROR, DDS_DynamicData2_set_long(d, "id", 2, 1)},
            {"type mismatch on set", DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_short(d, "id", 0, 1)},
            {"string into a long", DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_string(d, "id", 0, "1")},
            {"narrowing get", DDS_RETCODE_ILLEGAL_OPERATION,
             DDS_DynamicData2_get_short(d, reinterpret_cast<DDS_Short *>(&l), "id", 0)},
            {"not an enumerator", DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_set_long(d, "color", 0, 3)},
            {"array index past bounds", DDS_RETCODE_ERROR, DDS_DynamicData2_set_long(d, "pair[2].a", 0, 1)},
            {"sequence index past its bound", DDS_RETCODE_ERROR, DDS_DynamicData2_set_long(d, "list[5].a", 0, 1)},
            {"element past the length", DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_long(d, &l, "list[3].a", 0)},
            {"string past its bound", DDS_RETCODE_ILLEGAL_OPERATION,
             DDS_DynamicData2_set_string(d, "name", 0, longText.c_str())},
            {"sequence past its bound", DDS_RETCODE_ILLEGAL_OPERATION,
             DDS_DynamicData2_set_long_array(d, "list", 0, 1, five)},
            {"array of the wrong length", DDS_RETCODE_ILLEGAL_OPERATION,
             DDS_DynamicData2_set_long_array(d, "pair", 0, 1, five)},
            {"union member not selected", DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_long(d, &l, "u.l", 0)},
            {"malformed path", DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_set_long(d, "pair[x].a", 0, 1)},
            {"name of an element", DDS_RETCODE_ERROR, DDS_DynamicData2_set_long(d, "pair.a", 0, 1)},
            {"discriminator of a structure", DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_discriminator(d, 1)},
    };
    // The calls are over by now; this loop just compares the recorded codes.
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, c.actual) << c.what;
    }
    EXPECT_EQ(before, dynamicBytes(d, VOX_CDR_ENCAPSULATION_ID_CDR2_LE));

    // The type queries name a missing object.
    testsupport::LogCapture log;
    // Without an object the queries answer null and DDS_TK_NULL instead of a return code, so the
    // log is where the reason appears: one line for each of the two calls.
    EXPECT_EQ(nullptr, DDS_DynamicData2_get_type(nullptr));
    EXPECT_EQ(DDS_TK_NULL, DDS_DynamicData2_get_type_kind(nullptr));
    EXPECT_EQ(2u, log.count("Bad parameter: self")) << log.joined();
}

// Feeds damaged input to a sample that already holds values. Each read must be refused, and at the
// end the sample must serialize to the same bytes as before the first attempt.
TEST_F(Engine, LyingCdrIsRefusedAndLeavesTheSample)
{
    DDS_DynamicData2 *d = engine(outerType(DDS_EXTENSIBLE_EXTENSIBILITY));
    fill(d, false);
    Bytes good = dynamicBytes(d, VOX_CDR_ENCAPSULATION_ID_CDR2_LE);
    // Every truncation, and a string length that runs past the end, are refused.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_from_cdr_buffer(d, good.data(), static_cast<DDS_UnsignedLong>(n)))
                << n;
    }
    Bytes lying = good;
    // The name's length (after header, DHEADER, id, the optional's flag and value): claims
    // 0x7FFFFFF0 bytes.
    const uint32_t huge = 0x7FFFFFF0u;
    // Behind the 4 header bytes, the size header takes 0 to 3, id 4 to 7, the presence flag 8 with
    // padding to 12, and the optional's value 12 to 15, so the length of name stands at 16. It
    // must be 8: "dynamic" and its terminator. The check stops the test if the layout has moved
    // and the next line would overwrite something else.
    ASSERT_EQ(8, lying[4 + 16]);
    std::memcpy(lying.data() + 4 + 16, &huge, 4);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_from_cdr_buffer(d, lying.data(), static_cast<DDS_UnsignedLong>(lying.size())));
    Bytes badHeader = good;
    // Puts an id that is not a known encapsulation into the low byte of the header; the rest of
    // the input is intact.
    badHeader[1] = 0x44;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_from_cdr_buffer(d, badHeader.data(), static_cast<DDS_UnsignedLong>(badHeader.size())));
    EXPECT_EQ(good, dynamicBytes(d, VOX_CDR_ENCAPSULATION_ID_CDR2_LE));
}

// Calls the memory callbacks of the interpreter directly, without a type or a sample. Each step
// uses the slot as the previous step left it, so the order matters. The buffer count of the
// manager shows whether a replaced string was given back.
TEST(DynamicData2Interpreter, StringSlotsKeepOrReplaceTheirBuffer)
{
    ZIZOInlineMemory *manager = ZIZOInlineMemory_new(nullptr);
    ASSERT_NE(nullptr, manager);
    // The context holds the address of the manager pointer, not the manager itself, so the
    // variable has to live as long as the context is used.
    DDS_DynamicData2MemoryContext memory {&manager, DDS_BOOLEAN_TRUE};
    VOXXCdrProgramContext context;
    DDS_DynamicData2Interpreter_initializeContext(&context, &memory);
    // A string member is kept as a 32-bit slot, and 0 means that it has no buffer.
    uint32_t slot = 0;
    // Starts at 99 to show that reading an empty slot writes 0 into the length.
    uint32_t length = 99;
    VOXXCdrMemberValue v = DDS_DynamicData2Interpreter_getStringValuePointer(&slot, &length, 0, nullptr, nullptr,
                                                                            nullptr, VOX_FALSE, &context);
    EXPECT_TRUE(v.nil);
    EXPECT_EQ(0u, length);
    // Starts as failed, so the call has to clear the flag itself for the check to pass.
    uint8_t failed = 1;
    v = DDS_DynamicData2Interpreter_setStringLength(&failed, &slot, 10, 0, nullptr, nullptr, 0, 0, 0, &context);
    ASSERT_FALSE(failed);
    void *first = v.value;
    // 6 fits into what was allocated for 10, so the same buffer is returned.
    v = DDS_DynamicData2Interpreter_setStringLength(&failed, &slot, 6, 0, nullptr, nullptr, 0, 0, 0, &context);
    EXPECT_EQ(first, v.value);  // fits: kept
    // 20 does not fit, so a new buffer takes the place of the first.
    v = DDS_DynamicData2Interpreter_setStringLength(&failed, &slot, 20, 0, nullptr, nullptr, 0, 0, 0, &context);
    EXPECT_NE(first, v.value);
    EXPECT_EQ(1u, ZIZOInlineMemory_getBufferCount(manager));  // the old one released
    v = DDS_DynamicData2Interpreter_setWstringLength(&failed, &slot, 25, 0, nullptr, nullptr, 0, 0, 0, &context);
    // Wide strings are stored in 2-byte units: a length of 25 needs 50 bytes.
    EXPECT_EQ(50u, ZIZOInlineMemBuffer_getSize(v.value));
    // Releases the buffer and sets the slot back to 0, the state in which the test began.
    DDS_DynamicData2Interpreter_finalizeMember(&slot, 0, nullptr, VOX_TRUE, &context);
    EXPECT_EQ(0u, slot);
    EXPECT_EQ(0u, ZIZOInlineMemory_getBufferCount(manager));
    // A sequence of count 0 succeeds without an element buffer, its element size set.
    DDS_DynamicData2SequenceMember record {};
    // An empty sequence is a success even though the returned value is nil, so the flag has to be
    // read and not the pointer. The element size of 4 is recorded all the same.
    v = DDS_DynamicData2Interpreter_setSequenceMemberElementCount(&failed, &record, 0, 0, nullptr, nullptr, &context, 4);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(v.nil);
    EXPECT_EQ(4u, record.member_size);
    // Comes last, since the context and the slots used its memory.
    ZIZOInlineMemory_delete(manager);
}

}  // namespace

namespace {

// A union of every discriminator kind: { case first: long x; case second: string s; }, the plain
// layout holding the discriminator at 0, x at 8 and s at 16.
struct PlainUnion {
    // Wide enough for the largest discriminator kind. Smaller kinds are read from its first bytes,
    // so one struct serves for all the kinds in the test.
    uint64_t discriminator;
    DDS_Long x;
    char *s;
};

// Types beyond the one of the Engine tests, compared where useful with a plain sample.
class MoreKinds : public testsupport::TypeCodeFixture {
protected:
    // The same order as in the Engine fixture: samples, then programs, then the types of the base
    // class.
    void TearDown() override
    {
        for (DDS_DynamicData2 *d : engines_) {
            DDS_DynamicData2_delete(d);
        }
        VOXXCdrInterpreterPrograms_finalize(&programs_);
        TypeCodeFixture::TearDown();
    }
    // Builds a union of two branches with one label each: first selects the long x, second the
    // string s. It has no default member, so a discriminator with another value would select
    // neither.
    DDS_TypeCode *unionOf(const DDS_TypeCode *discriminator, DDS_Long first, DDS_Long second,
                          DDS_ExtensibilityKind ext)
    {
        DDS_ExceptionCode_t ex = 0;
        DDS_TypeCode *u = keep(DDS_TypeCodeFactory_create_union_tc_ex(factory_, "AnyU", ext, discriminator, -1,
                                                                       nullptr, &ex));
        DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_string_tc(factory_, 10, &ex));
        DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
        DDS_LongSeq_from_array(&labels, &first, 1);
        EXPECT_GE(DDS_TypeCode_add_member_to_union(u, "x", DDS_TYPECODE_MEMBER_ID_AUTO, &labels,
                                                   DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONG), 0, &ex),
                  0);
        // The label list is used for both members; refilling it replaces the first label, and it
        // is finalized once at the end.
        DDS_LongSeq_from_array(&labels, &second, 1);
        EXPECT_GE(DDS_TypeCode_add_member_to_union(u, "s", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, text, 0, &ex), 0);
        DDS_LongSeq_finalize(&labels);
        return u;
    }
    // Attaches the struct layout to the union, builds fresh programs, serializes, and takes the
    // layout off again. Since programs_ is shared by all calls, the programs of the previous call
    // are finalized before new ones are built.
    Bytes plainBytes(DDS_TypeCode *u, const PlainUnion &sample, uint16_t encapsulation)
    {
        // The discriminator's offset comes first, then the branches in member order.
        access_[0].offset = offsetof(PlainUnion, discriminator);
        access_[1].offset = offsetof(PlainUnion, x);
        access_[2].offset = offsetof(PlainUnion, s);
        sai_.language = VOX_XCDR_SAMPLE_ACCESS_INFO_GENERATED;
        sai_.typeSize = sizeof(PlainUnion);
        sai_.memberAccessInfos = access_;
        u->_sampleAccessInfo = &sai_;
        VOXXCdrInterpreterPrograms_finalize(&programs_);
        EXPECT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs_, u, nullptr, VOX_XCDR_PROGRAM_ALL));
        int version = encapsulation >= VOX_CDR_ENCAPSULATION_ID_CDR2_BE ? 2 : 1;
        uint32_t size = VOXXCdrInterpreter_getSerializedSampleSize(&programs_, &sample, version, 0);
        Bytes out(size + 4, 0);
        // Writes just the low byte of the id, which is enough for the small ids used here; the
        // high byte is 0 from the initialization.
        out[1] = static_cast<char>(encapsulation);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, out.data() + 4, size);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        EXPECT_TRUE(VOXXCdrInterpreter_serialize(&programs_, &sample, &stream, nullptr));
        // The layout belongs to this call only. The same type is used for dynamic samples directly
        // afterwards, which do not have the shape of PlainUnion.
        u->_sampleAccessInfo = nullptr;
        return out;
    }
    std::vector<DDS_DynamicData2 *> engines_;
    VOXXCdrMemberAccessInfo access_[3] {};
    VOXXCdrSampleAccessInfo sai_ {};
    VOXXCdrInterpreterPrograms programs_ {};
};

// Tests eleven discriminator kinds with three extensibilities each. For both branches the dynamic
// bytes must equal the plain ones in both encoding versions, and the string branch is also read
// back.
TEST_F(MoreKinds, EveryKindSerializesLikeThePlainUnion)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *e = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "Sel", nullptr, &ex));
    // The enumerators are 0 and 5, so the labels in the enumeration row are both valid values.
    DDS_TypeCode_add_member_to_enum(e, "ONE", 0, &ex);
    DDS_TypeCode_add_member_to_enum(e, "FIVE", 5, &ex);
    // The label pairs lie at the awkward ends of their kinds where possible: negative numbers,
    // 65535 for the unsigned short, 200 for the octet, and a wide character above the 8-bit range.
    struct Case {
        DDS_TCKind kind;
        DDS_Long first;
        DDS_Long second;
    } cases[] = {
            {DDS_TK_BOOLEAN, 1, 0}, {DDS_TK_CHAR, 'a', 'b'}, {DDS_TK_OCTET, 200, 7},
            {DDS_TK_SHORT, -3, 300}, {DDS_TK_USHORT, 65535, 2}, {DDS_TK_LONG, -100000, 9},
            {DDS_TK_ULONG, 7, 3000000}, {DDS_TK_LONGLONG, -1, 4}, {DDS_TK_ULONGLONG, 8, 9},
            {DDS_TK_WCHAR, 0x263A, 'z'}, {DDS_TK_ENUM, 5, 0},
    };
    for (const Case &c : cases) {
        // An enumeration has no primitive typecode to fetch, so the one built above is used.
        const DDS_TypeCode *d = c.kind == DDS_TK_ENUM ? e : DDS_TypeCodeFactory_get_primitive_tc(factory_, c.kind);
        for (DDS_ExtensibilityKind ext : {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
            SCOPED_TRACE(std::string(DDS_TypeCodeSupport2_stringifyTypeKind(c.kind)) + " ext " + std::to_string(ext));
            DDS_TypeCode *u = unionOf(d, c.first, c.second, ext);
            // One sample for each branch, on the same type. Setting a branch gives the sample the
            // label of that branch as its discriminator.
            DDS_DynamicData2 *x = DDS_DynamicData2_new(u, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
            DDS_DynamicData2 *s = DDS_DynamicData2_new(u, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
            ASSERT_NE(nullptr, x);
            ASSERT_NE(nullptr, s);
            engines_.push_back(x);
            engines_.push_back(s);
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(x, "x", 0, 77));
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(s, "s", 0, "text"));
            PlainUnion px {};
            PlainUnion ps {};
            // Goes through a signed 64-bit value, so negative labels are sign-extended. For the
            // short -3 the slot holds FD FF FF and so on, and its first two bytes are -3 as a
            // 16-bit number.
            uint64_t firstBits = static_cast<uint64_t>(static_cast<int64_t>(c.first));
            uint64_t secondBits = static_cast<uint64_t>(static_cast<int64_t>(c.second));
            // Little-endian: the discriminator's own width is the low bytes of the 64-bit slot.
            std::memcpy(&px.discriminator, &firstBits, 8);
            std::memcpy(&ps.discriminator, &secondBits, 8);
            px.x = 77;
            ps.s = const_cast<char *>("text");
            // Uses the little-endian ids alone, in line with the way the discriminator slot is
            // filled above.
            for (uint16_t base : {VOX_CDR_ENCAPSULATION_ID_CDR_LE, VOX_CDR_ENCAPSULATION_ID_CDR2_LE}) {
                // Mutable unions need the parameter-list ids: 3 for the first version and 11 for
                // the second.
                uint16_t encapsulation = static_cast<uint16_t>(
                        ext != DDS_MUTABLE_EXTENSIBILITY ? base : base == VOX_CDR_ENCAPSULATION_ID_CDR_LE ? 3 : 11);
                Bytes expected = plainBytes(u, px, encapsulation);
                EXPECT_EQ(expected, Engine::dynamicBytesOf(x, encapsulation));
                // From here on, expected holds the string branch. The read further down uses these
                // bytes, which is why the result is compared with s and not with x.
                expected = plainBytes(u, ps, encapsulation);
                EXPECT_EQ(expected, Engine::dynamicBytesOf(s, encapsulation));
                DDS_DynamicData2 *back = DDS_DynamicData2_new(u, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
                engines_.push_back(back);
                ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_from_cdr_buffer(back, expected.data(),
                                                                           static_cast<DDS_UnsignedLong>(expected.size())));
                EXPECT_TRUE(DDS_DynamicData2_equal(s, back));
                DDS_Long discriminator = 0;
                EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_discriminator(back, &discriminator));
                // The discriminator is returned as a long whatever its own kind is, and must match
                // the label that setting s selected.
                EXPECT_EQ(c.second, discriminator);
            }
        }
    }
}

}  // namespace

namespace {

// Covers one wide string of bound 5 and one optional wide string without a real bound, in one
// encapsulation of each version and byte order.
TEST_F(MoreKinds, WideStringsKeepTheirUnitsAndBound)
{
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "W", nullptr, &ex));
    DDS_TypeCode_add_member(tc, "w", DDS_TYPECODE_MEMBER_ID_AUTO, keep(DDS_TypeCodeFactory_create_wstring_tc(factory_, 5, &ex)),
                            DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "o", DDS_TYPECODE_MEMBER_ID_AUTO,
                            keep(DDS_TypeCodeFactory_create_wstring_tc(factory_, 0x7FFFFFFF, &ex)),
                            DDS_TYPECODE_MEMBER_OPTIONAL, &ex);
    DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, d);
    engines_.push_back(d);
    // Five units, exactly the bound, one of them above the 8-bit range so that a loss of the upper
    // byte would show.
    const DDS_Wchar five[] = {'h', 0x263A, 'l', 'l', 'o', 0};
    const DDS_Wchar six[] = {'h', 'e', 'l', 'l', 'o', '!', 0};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_wstring(d, "w", 0, five));
    // Refused for being one unit too long. The read below still finds the five units of the
    // previous call.
    EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_wstring(d, "w", 0, six));
    DDS_Wchar *out = nullptr;
    // An optional member that was never set gives NO_DATA, and nothing is allocated into out.
    EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_wstring(d, &out, nullptr, "o", 0));
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_wstring(d, &out, &size, "w", 0));
    // Counted in units with the terminator, not in bytes: 5 + 1.
    EXPECT_EQ(6u, size);
    EXPECT_EQ(0, std::memcmp(five, out, sizeof five));
    DDS_Wstring_free(out);
    // The six units that were too many for w are accepted here.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_wstring(d, "o", 0, six));
    for (uint16_t encapsulation : {VOX_CDR_ENCAPSULATION_ID_CDR_LE, VOX_CDR_ENCAPSULATION_ID_CDR2_BE}) {
        Bytes bytes = Engine::dynamicBytesOf(d, encapsulation);
        DDS_DynamicData2 *back = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        engines_.push_back(back);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_from_cdr_buffer(back, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size())));
        EXPECT_TRUE(DDS_DynamicData2_equal(d, back));
    }
}

}  // namespace

namespace {

// Collections of references and references to collections: sequences of strings and of sequences,
// an optional sequence, an optional string and enumeration, an array of strings. Each reaches its
// values through another interpreter callback; every encoding reads back into an equal sample, and
// a second read into a used sample (shorter collections, an unset optional) replaces the values.
TEST_F(MoreKinds, ReferenceHeldCollectionsRoundTrip)
{
    // The members are chosen by how their values are held. Two sequences have elements that are
    // themselves references, three optional members may be missing altogether, and the array holds
    // strings. The type is extensible, so the encapsulations below use the delimited ids for the
    // second version.
    DDS_ExceptionCode_t ex = 0;
    const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONG);
    // 0x7FFFFFFF is used as the bound of strings and sequences that shall have no practical limit.
    DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_string_tc(factory_, 0x7FFFFFFF, &ex));
    DDS_TypeCode *strs = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 0x7FFFFFFF, text, &ex));
    DDS_TypeCode *longs = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 0x7FFFFFFF, longTc, &ex));
    DDS_TypeCode *nested = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 0x7FFFFFFF, longs, &ex));
    DDS_UnsignedLong three = 3;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, &three, 1);
    DDS_TypeCode *names = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, text, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    DDS_TypeCode *e = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "E", nullptr, &ex));
    DDS_TypeCode_add_member_to_enum(e, "A", 0, &ex);
    DDS_TypeCode_add_member_to_enum(e, "B", 1, &ex);
    DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "Refs", DDS_EXTENSIBLE_EXTENSIBILITY,
                                                                    nullptr, &ex));
    DDS_TypeCode_add_member(tc, "strs", DDS_TYPECODE_MEMBER_ID_AUTO, strs, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "nested", DDS_TYPECODE_MEMBER_ID_AUTO, nested, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(tc, "optseq", DDS_TYPECODE_MEMBER_ID_AUTO, longs, DDS_TYPECODE_MEMBER_OPTIONAL, &ex);
    DDS_TypeCode_add_member(tc, "optstr", DDS_TYPECODE_MEMBER_ID_AUTO, text, DDS_TYPECODE_MEMBER_OPTIONAL, &ex);
    DDS_TypeCode_add_member(tc, "optenum", DDS_TYPECODE_MEMBER_ID_AUTO, e, DDS_TYPECODE_MEMBER_OPTIONAL, &ex);
    DDS_TypeCode_add_member(tc, "names", DDS_TYPECODE_MEMBER_ID_AUTO, names, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // Creates a sample of this type and leaves it to the fixture to delete.
    auto make = [&]() {
        DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        EXPECT_NE(nullptr, d);
        engines_.push_back(d);
        return d;
    };
    DDS_DynamicData2 *full = make();
    // Setting the last element first brings the sequence to length 3 at once. Element 1 is not set
    // at all and must come back as an empty string.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(full, "strs[2]", 0, "third"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(full, "strs[0]", 0, "first"));
    const DDS_Long a[] = {1, 2, 3};
    const DDS_Long b[] = {-4};
    // The outer sequence grows to 2 before its first element gets a value, and the two inner
    // sequences have different lengths, 3 and 1.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(full, "nested[1]", 0, 1, b));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(full, "nested[0]", 0, 3, a));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(full, "optseq", 0, 3, a));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(full, "optstr", 0, "here"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(full, "optenum", 0, 1));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(full, "names[1]", 0, "mid"));
    // Holds one string and nothing else: no nested sequences and no optional members.
    DDS_DynamicData2 *small = make();
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(small, "strs[0]", 0, "only"));
    // The first pair is the first encoding version, the second pair the delimited form of the
    // second version, each in both byte orders.
    for (uint16_t encapsulation : {VOX_CDR_ENCAPSULATION_ID_CDR_LE, VOX_CDR_ENCAPSULATION_ID_CDR_BE,
                                   VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE, VOX_CDR_ENCAPSULATION_ID_D_CDR2_BE}) {
        SCOPED_TRACE(encapsulation);
        Bytes fullBytes = Engine::dynamicBytesOf(full, encapsulation);
        Bytes smallBytes = Engine::dynamicBytesOf(small, encapsulation);
        DDS_DynamicData2 *back = make();
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DynamicData2_from_cdr_buffer(back, fullBytes.data(), static_cast<DDS_UnsignedLong>(fullBytes.size())));
        // First read: into a sample with initial values. The second read below goes into the same
        // object, which by then holds the longer collections.
        EXPECT_TRUE(DDS_DynamicData2_equal(full, back));
        char *s = nullptr;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(back, &s, nullptr, "strs[1]", 0));
        EXPECT_STREQ("", s);
        DDS_String_free(s);
        DDS_Long out[4] = {};
        DDS_UnsignedLong n = 4;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long_array(back, out, &n, "nested[0]", 0));
        EXPECT_EQ(3u, n);
        EXPECT_EQ(3, out[2]);
        // Read the smaller sample over it: every reference-held value follows.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_from_cdr_buffer(back, smallBytes.data(),
                                                                   static_cast<DDS_UnsignedLong>(smallBytes.size())));
        // Would fail if the second read kept elements beyond the new length, or an optional value
        // that the shorter input does not contain.
        EXPECT_TRUE(DDS_DynamicData2_equal(small, back));
        EXPECT_FALSE(DDS_DynamicData2_member_exists(back, "optseq", 0));
        EXPECT_FALSE(DDS_DynamicData2_member_exists(back, "optstr", 0));
        // The bytes are compared as well, so leftovers that equality does not look at could not go
        // unnoticed in the output.
        EXPECT_EQ(Engine::dynamicBytesOf(small, encapsulation), Engine::dynamicBytesOf(back, encapsulation));
    }
    // Shrinking a sequence of strings through its length keeps the first elements.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_sequence_length(full, "strs", 0, 1));
    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_info(full, &info, "strs", 0));
    // The strings of the two dropped elements are gone with the length; the first one is still
    // readable below.
    EXPECT_EQ(1u, info.element_count);
    char *first = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(full, &first, nullptr, "strs[0]", 0));
    EXPECT_STREQ("first", first);
    DDS_String_free(first);
}

}  // namespace

namespace {

// struct Node { long id; sequence<Node> children; } built by hand (the member refers to the
// structure itself), and a union whose branch is a sequence of the union.
TEST_F(MoreKinds, RecursiveTypesHoldTreesOfValues)
{
    // Builds a type whose sequence member has the structure itself as its element, fills a small
    // tree through paths, sends it through two encodings, and then offers a very deep input. At
    // the end a self-reference without a sequence in between is tried.
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *node = DDS_TypeCodeFactory_create_struct_tc(factory_, "Node", nullptr, &ex);
    ASSERT_NE(nullptr, node);
    DDS_TypeCode_add_member(node, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // Made as a bare node and completed by hand, because the element must be the node that
    // receives this member a few lines later.
    DDS_TypeCode *children = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE);
    children->_length = 0x7FFFFFFF;
    children->_typeCode = node;
    ASSERT_GE(DDS_TypeCode_add_member_exI(node, DDS_String_dup("children"), DDS_TYPECODE_MEMBER_ID_AUTO, children,
                                          DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, 0, -1, DDS_BOOLEAN_FALSE,
                                          &ex),
              0);
    DDS_DynamicData2 *tree = DDS_DynamicData2_new(node, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, tree);
    engines_.push_back(tree);
    // One path builds the whole way: children grows to 2, the second child gets a child of its
    // own, and that one gets the id 10.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(tree, "children[1].children[0].id", 0, 10));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(tree, "children[0].id", 0, 1));
    for (uint16_t encapsulation : {VOX_CDR_ENCAPSULATION_ID_CDR_LE, VOX_CDR_ENCAPSULATION_ID_CDR2_BE}) {
        Bytes bytes = Engine::dynamicBytesOf(tree, encapsulation);
        DDS_DynamicData2 *back = DDS_DynamicData2_new(node, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        engines_.push_back(back);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_from_cdr_buffer(back, bytes.data(), static_cast<DDS_UnsignedLong>(bytes.size())));
        EXPECT_TRUE(DDS_DynamicData2_equal(tree, back));
        DDS_Long id = 0;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(back, &id, "children[1].children[0].id", 0));
        EXPECT_EQ(10, id);
        // The first child has an id but no children, so the path ends at a missing element and not
        // at a value of 0.
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_long(back, &id, "children[0].children[0].id", 0));
    }
    // A deep chain of nested sequences in the input is refused, not followed without end.
    Bytes deep;
    // Each level is one node in little-endian form, an id of 0 and a count of 1, so 200 rounds
    // give 1600 bytes of nested nodes.
    for (int i = 0; i < 200; ++i) {
        const char level[] = {0, 0, 0, 0, 1, 0, 0, 0};  // id 0, one child
        deep.insert(deep.end(), level, level + sizeof level);
    }
    // The header for little-endian data of the first version is put in front once the levels are
    // complete.
    deep.insert(deep.begin(), {0, 1, 0, 0});
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_from_cdr_buffer(tree, deep.data(), static_cast<DDS_UnsignedLong>(deep.size())));
    DDS_TypeCodeFactory_delete_tc(factory_, node, &ex);

    // A structure holding itself by an external (pointer) member has no layout: refused.
    DDS_TypeCode *list = DDS_TypeCodeFactory_create_struct_tc(factory_, "List", nullptr, &ex);
    DDS_TypeCode_add_member(list, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // Passes 1 where the sequence member passed 0 and names the structure itself as the member's
    // type.
    ASSERT_GE(DDS_TypeCode_add_member_exI(list, DDS_String_dup("next"), DDS_TYPECODE_MEMBER_ID_AUTO, list,
                                          DDS_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, 1, -1, DDS_BOOLEAN_FALSE,
                                          &ex),
              0);
    // The member is required and leads straight back to its own type, so creating the sample
    // fails; there is no point at which the structure would end.
    EXPECT_EQ(nullptr, DDS_DynamicData2_new(list, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
    DDS_TypeCodeFactory_delete_tc(factory_, list, &ex);
}

}  // namespace

namespace {

// Checks what can be asked about a member apart from its value, then what clearing leaves behind.
// The filled sample uses the structure branch of the union, so that clearing the union has
// something to undo.
TEST_F(Engine, MemberQueriesAndClearing)
{
    DDS_TypeCode *tc = outerType(DDS_FINAL_EXTENSIBILITY);
    DDS_DynamicData2 *d = engine(tc);
    fill(d, false);
    DDS_DynamicDataMemberInfo info;
    // Indexes count from 0 and ids from 1, so index 2 is the member with id 3. Index 12 is the
    // first past the end.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_info_by_index(d, &info, 2));
    EXPECT_STREQ("name", info.member_name);
    EXPECT_EQ(3, info.member_id);
    EXPECT_EQ(DDS_TK_STRING, info.member_kind);
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_get_member_info_by_index(d, &info, 12));
    const DDS_TypeCode *type = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_type(d, &type, "list", 0));
    EXPECT_EQ(tc->_members[6]._typeCode, type);  // the caller's own node
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_type(d, &type, "u.in", 0));
    // A path into the union works for the branch that is selected at the moment.
    EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(type, nullptr));
    DDS_Boolean key = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_is_member_key(d, &key, "id", 0));
    EXPECT_TRUE(key);
    // The question is about the inner structure's own member, which carries no key flag.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_is_member_key(d, &key, "inner.a", 0));
    EXPECT_FALSE(key);
    // Elements and union branches have no key flag: the log says which kind of container.
    const struct {
        const char *path;
        const char *said;
    } noKeyFlag[] = {{"pair[0]", "unsupported for arrays"},
                     {"list[0]", "unsupported for sequences"},
                     {"u.l", "unsupported for unions"}};
    // A fresh capture for each row, so the message found belongs to this path and not to the one
    // before.
    for (const auto &row : noKeyFlag) {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_UNSUPPORTED, DDS_DynamicData2_is_member_key(d, &key, row.path, 0)) << row.path;
        EXPECT_TRUE(log.contains(row.said)) << row.path << ": " << log.joined();
    }
    // The serialized size is the encoding without its header.
    Bytes bytes = dynamicBytes(d, VOX_CDR_ENCAPSULATION_ID_CDR2_LE);
    // The flag decides whether the 4 header bytes are counted; the two results differ by exactly
    // that.
    EXPECT_EQ(bytes.size() - 4, DDS_DynamicData2_get_serialized_size(d, DDS_BOOLEAN_FALSE, VOX_CDR_ENCAPSULATION_ID_CDR2_LE));
    EXPECT_EQ(bytes.size(), DDS_DynamicData2_get_serialized_size(d, DDS_BOOLEAN_TRUE, VOX_CDR_ENCAPSULATION_ID_CDR2_LE));
    // Clearing a member gives its initial value; clearing the non-key members keeps the key.
    DDS_Long l = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_member(d, "u", 0));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(d, &l, "u.l", 0));  // the initial branch again
    EXPECT_EQ(0, l);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_member(d, "numbers", 0));
    DDS_UnsignedLong n = 0;
    // A null array asks for the length alone, just as a null buffer does when serializing.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long_array(d, nullptr, &n, "numbers", 0));
    EXPECT_EQ(0u, n);
    // The key value 42 survives while the other members return to their initial values. The
    // comparison with a fresh sample that has the same id set covers them in one step, the
    // optional members included.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_nonkey_members(d));
    DDS_DynamicData2 *fresh = engine(tc);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(fresh, "id", 0, 42));
    EXPECT_TRUE(DDS_DynamicData2_equal(d, fresh));
}

}  // namespace

namespace {

// A sequence of large arrays whose count claims more elements than the bytes left could hold is
// refused before anything is reserved for them.
TEST_F(MoreKinds, ElementCountsBeyondTheInputAreRefused)
{
    // Reading a count means reserving room for the elements, so a few hundred input bytes could
    // ask for a very large amount of memory. The test builds such an input and checks that it is
    // turned away.
    DDS_ExceptionCode_t ex = 0;
    // One million longs, so one element of the sequence takes 4,000,000 bytes.
    DDS_UnsignedLong big = 1000000;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, &big, 1);
    DDS_TypeCode *block = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims,
                                                                   DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONG), &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    DDS_TypeCode *blocks = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 0x7FFFFFFF, block, &ex));
    DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory_, "Blocks", DDS_FINAL_EXTENSIBILITY, nullptr, &ex));
    DDS_TypeCode_add_member(tc, "blocks", DDS_TYPECODE_MEMBER_ID_AUTO, blocks, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, d);
    engines_.push_back(d);
    // XCDR2 LE: a DHEADER, then a count of 400 and 500 bytes: more bytes than elements, but 400
    // arrays of 4 MB (1.6 GB, within what a sample may reserve) cannot follow.
    Bytes lying = {0, 7, 0, 0, static_cast<char>(0xF8), 1, 0, 0, static_cast<char>(0x90), 1, 0, 0};
    // The size header says 0x1F8, which is 504: 4 bytes of count and the 500 bytes added here. The
    // framing is consistent, and the only thing wrong is that 400 elements cannot fit into what is
    // left.
    lying.resize(lying.size() + 500, 1);
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_from_cdr_buffer(d, lying.data(), static_cast<DDS_UnsignedLong>(lying.size())));
    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_info(d, &info, "blocks", 0));
    // The sequence is still empty after the refusal.
    EXPECT_EQ(0u, info.element_count);
}

}  // namespace

// Fixes what counts as equal. Presence, the discriminator and the sign of a zero make a
// difference. The way in which a value was reached, such as an earlier branch, a longer sequence
// or an explicit empty string, makes none.
TEST_F(Engine, EqualityComparesValuesNotEncodings)
{
    DDS_TypeCode *tc = outerType(DDS_MUTABLE_EXTENSIBILITY);
    DDS_DynamicData2 *a = engine(tc);
    DDS_DynamicData2 *b = engine(tc);
    DDS_Long five[] = {5, 5, 5, 5, 5};
    DDS_Long one[] = {1};
    // The change receives both samples, so a case can alter one side or bring both to the same
    // value by different routes. An ASSERT inside a change leaves just that change.
    struct Case {
        const char *what;
        bool equal;
        std::function<void(DDS_DynamicData2 *, DDS_DynamicData2 *)> change;
    };
    const Case cases[] = {
        {"an absent optional member against one present with its initial value", false,
         [](DDS_DynamicData2 *, DDS_DynamicData2 *y) { ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(y, "opt", 0, 0)); }},
        {"an optional structure present in both with equal values", true,
         [](DDS_DynamicData2 *x, DDS_DynamicData2 *y) {
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(x, "maybe.a", 0, 3));
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(y, "maybe.a", 0, 3));
         }},
        {"the same union member selected by two of its labels", false,
         [](DDS_DynamicData2 *x, DDS_DynamicData2 *y) {
             // Both sides hold str with the same text. The second one is then read into a union
             // object, given the label 4 and put back, so the two differ in the discriminator
             // alone, 2 against 4, and must count as unequal.
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(x, "u.str", 0, "t"));
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(y, "u.str", 0, "t"));
             DDS_DynamicData2 *u = DDS_DynamicData2_new(DDS_DynamicData2_get_type(y), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_complex_member(y, u, "u", 0));
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_discriminator(u, 4));
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_complex_member(y, "u", 0, u));
             DDS_DynamicData2_delete(u);
         }},
        {"a union that left a branch and came back to the one the other holds", true,
         [](DDS_DynamicData2 *x, DDS_DynamicData2 *y) {
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(x, "u.l", 0, 8));
             // The second sample visits the structure branch before it returns to l. The 99 set
             // there must not influence the comparison.
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(y, "u.in.a", 0, 99));
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(y, "u.l", 0, 8));
         }},
        {"a sequence grown then shortened against one set to the same elements", true,
         [&](DDS_DynamicData2 *x, DDS_DynamicData2 *y) {
             // Five elements, then one: the buffer may be larger than the value needs, but only
             // the first element counts.
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(x, "numbers", 0, 5, five));
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(x, "numbers", 0, 1, one));
             ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(y, "numbers", 0, 1, one));
         }},
        {"a required string set to empty against one never set", true,
         [](DDS_DynamicData2 *x, DDS_DynamicData2 *) { ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(x, "name", 0, "")); }},
        {"0.0 against -0.0", false,
         [](DDS_DynamicData2 *, DDS_DynamicData2 *y) { ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_double(y, "d", 0, -0.0)); }},
        {"one element of an array of structures", false,
         [](DDS_DynamicData2 *, DDS_DynamicData2 *y) { ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(y, "pair[1].s", 0, "x")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both samples are used for all cases, so each round starts by clearing them and by
        // checking that they are equal again.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_all_members(a));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_all_members(b));
        ASSERT_TRUE(DDS_DynamicData2_equal(a, b));
        c.change(a, b);
        // Asks in both directions, since one side may hold something that the other lacks. The
        // result is turned into a bool before it is compared.
        EXPECT_EQ(c.equal, DDS_DynamicData2_equal(a, b) != 0);
        EXPECT_EQ(c.equal, DDS_DynamicData2_equal(b, a) != 0);
    }
}

// Covers the calls that take a data representation instead of an encapsulation id. For each
// extensibility the chosen id is checked by comparing with the bytes that the explicit id
// produces.
TEST_F(Engine, SerializesByDataRepresentation)
{
    for (DDS_ExtensibilityKind ext : {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        SCOPED_TRACE("extensibility " + std::to_string(ext));
        DDS_TypeCode *tc = outerType(ext);
        DDS_DynamicData2 *d = engine(tc);
        fill(d, true);
        // The first version has two cases, mutable or not. The second has three, since extensible
        // types get the delimited form there.
        const struct {
            DDS_DataRepresentationId_t representation;
            uint16_t encapsulation;
        } rows[] = {
                {DDS_XCDR_DATA_REPRESENTATION,
                 static_cast<uint16_t>(ext == DDS_MUTABLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE
                                                                        : VOX_CDR_ENCAPSULATION_ID_CDR_LE)},
                {DDS_XCDR2_DATA_REPRESENTATION,
                 static_cast<uint16_t>(ext == DDS_MUTABLE_EXTENSIBILITY      ? VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE
                                       : ext == DDS_EXTENSIBLE_EXTENSIBILITY ? VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE
                                                                             : VOX_CDR_ENCAPSULATION_ID_CDR2_LE)},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE("representation " + std::to_string(row.representation));
            DDS_UnsignedLong length = 0;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer_ex(d, nullptr, &length, row.representation));
            // Eight bytes longer than needed and filled with 0x55, to see that a larger buffer is
            // accepted and that the length returned is that of the sample and not of the buffer.
            Bytes out(length + 8, '\x55');
            DDS_UnsignedLong shorter = length - 1;
            EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_to_cdr_buffer_ex(d, out.data(), &shorter, row.representation));
            DDS_UnsignedLong room = static_cast<DDS_UnsignedLong>(out.size());
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer_ex(d, out.data(), &room, row.representation));
            EXPECT_EQ(length, room);
            // Drops the spare bytes before the comparison, which would otherwise differ in length.
            out.resize(room);
            EXPECT_EQ(dynamicBytes(d, row.encapsulation), out);
            DDS_DynamicData2 *back = engine(tc);
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_from_cdr_buffer(back, out.data(), room));
            EXPECT_TRUE(DDS_DynamicData2_equal(d, back));
        }
        // to_cdr_buffer is XCDR1.
        DDS_UnsignedLong length = 0;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer(d, nullptr, &length));
        Bytes out(length);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer(d, out.data(), &length));
        // The first row is the first version, so its id is the one expected from the call without
        // a representation.
        EXPECT_EQ(dynamicBytes(d, rows[0].encapsulation), out);
        // The bound: the type holds an unbounded sequence and string, so the answer is the
        // unbounded mark; the estimated memory can hold such a sample.
        DDS_UnsignedLong bound = 0;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_serialized_sample_max_size(d, &bound, DDS_BOOLEAN_TRUE,
                                                                                  VOX_CDR_ENCAPSULATION_ID_CDR2_LE));
        // Not a computed size but the fixed mark for a type without an upper limit. The value is
        // the same for the three extensibilities.
        EXPECT_EQ(0x7ffffbffu, bound);
        DDS_UnsignedLong estimate = 0;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_estimated_max_buffer_size(d, &estimate));
        EXPECT_GE(estimate, 0x7ffffbffu);
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_get_estimated_max_buffer_size(d, nullptr));
        // An unknown representation, and missing arguments.
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_to_cdr_buffer_ex(d, nullptr, &length, 1));
        // The missing length pointer is refused, and so is the missing object on the next line.
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_to_cdr_buffer_ex(d, nullptr, nullptr, 0));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_to_cdr_buffer_ex(nullptr, nullptr, &length, 0));
    }
}

namespace {

// Moves the values of one sample through several places: its own memory, two buffers of the
// caller, and back. After each move it is compared with a reference sample that stayed in its own
// memory. Equality also works between samples whose types were built by separate calls.
TEST_F(Engine, CallerStorageHoldsTheValuesAndKeepsThemOnRequest)
{
    DDS_DynamicData2 *d = engine(outerType(DDS_FINAL_EXTENSIBILITY));
    fill(d, true);
    DDS_DynamicData2 *reference = engine(outerType(DDS_FINAL_EXTENSIBILITY));
    fill(reference, true);
    DDS_DynamicData2 *initial = engine(outerType(DDS_FINAL_EXTENSIBILITY));
    ASSERT_TRUE(DDS_DynamicData2_equal(d, reference));
    // Taken before the move, to check below that moving does not change the number of bytes in
    // use.
    const DDS_UnsignedLong used = DDS_DynamicData2_get_buffer_size(d);
    EXPECT_GT(used, 0u);

    // Kept values move into the caller's storage (at an odd address: the leading bytes are lost),
    // and from one storage into another.
    alignas(16) static unsigned char first[16384 + 1];
    // The buffers are static because a sample may still live in one when the test body returns:
    // the object called filled is moved into this one near the end and is not deleted until
    // TearDown().
    alignas(16) static unsigned char second[16384];
    // The number of heap blocks before the move; it has to be lower afterwards, when the sample no
    // longer needs blocks of its own.
    const size_t blocks = VOXOsapiHeap_getLiveBlockCount(0);
    // One byte past an aligned address, with the full 16384 bytes still available behind it. The
    // manager is found again at the address that was passed in.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_buffer_ex(d, first + 1, 16384, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(ZIZOInlineMemory_isAliveManager(first + 1));
    EXPECT_TRUE(DDS_DynamicData2_equal(d, reference));
    EXPECT_EQ(used, DDS_DynamicData2_get_buffer_size(d));
    EXPECT_LT(VOXOsapiHeap_getLiveBlockCount(0), blocks) << "the engine's own memory is freed";
    // From one caller buffer to another. The first must then no longer contain a live manager, so
    // the caller may use it for something else.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_buffer_ex(d, second, sizeof(second), DDS_BOOLEAN_TRUE));
    EXPECT_FALSE(ZIZOInlineMemory_isAliveManager(first + 1)) << "the previous storage is released";
    EXPECT_TRUE(DDS_DynamicData2_equal(d, reference));
    // The same storage again keeps the values; new values land in it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_buffer_ex(d, second, sizeof(second), DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_DynamicData2_equal(d, reference));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "list[1].a", 0, 99));
    EXPECT_FALSE(DDS_DynamicData2_equal(d, reference));
    // The same change is made to the reference, which shows that the new value landed in the right
    // place and that nothing else moved.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(reference, "list[1].a", 0, 99));
    EXPECT_TRUE(DDS_DynamicData2_equal(d, reference));

    // Without keeping, the sample starts from initial values (in the same or another storage).
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_buffer(d, second, sizeof(second)));
    EXPECT_TRUE(DDS_DynamicData2_equal(d, initial));
    // Filled with the other union branch before the next call, so that starting over in another
    // buffer has values to discard.
    fill(d, false);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_buffer(d, first, sizeof(first)));
    EXPECT_TRUE(DDS_DynamicData2_equal(d, initial));

    // Storage too small for the values: refused, the sample as it was.
    fill(d, true);
    // Not static, unlike the other two: the call is refused, so no sample ever lives in it.
    alignas(16) unsigned char tiny[256];
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_DynamicData2_set_buffer_ex(d, tiny, sizeof(tiny), DDS_BOOLEAN_TRUE));
    // The reference was changed further up, so a newly filled sample is needed for this
    // comparison.
    DDS_DynamicData2 *filled = engine(outerType(DDS_FINAL_EXTENSIBILITY));
    fill(filled, true);
    EXPECT_TRUE(DDS_DynamicData2_equal(d, filled));

    // Back to engine-owned memory, values kept; the caller's storage is then free.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_buffer_ex(d, nullptr, 0, DDS_BOOLEAN_TRUE));
    // Asks at the start of first, since the last call that used it passed the aligned address and
    // not first + 1.
    EXPECT_FALSE(ZIZOInlineMemory_isAliveManager(first));
    EXPECT_TRUE(DDS_DynamicData2_equal(d, filled));
    // The caller's storage outlives nothing: deleting a sample in caller storage never frees it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_buffer_ex(filled, second, sizeof(second), DDS_BOOLEAN_TRUE));

    // Bad arguments.
    testsupport::LogCapture log;
    // One bad call with the text its message has to contain, so that two refusals with the same
    // code can still be told apart.
    struct Case {
        DDS_DynamicData2 *self;
        void *storage;
        DDS_UnsignedLong size;
        DDS_ReturnCode_t expected;
        const char *message;
    };
    // Storage and size have to agree: both given or both missing. The last row agrees, but 8 bytes
    // are too few for the manager itself, and that message comes from the memory layer.
    for (const Case &c : {Case {nullptr, first, 16, DDS_RETCODE_BAD_PARAMETER, "self"},
                          Case {d, nullptr, 16, DDS_RETCODE_PRECONDITION_NOT_MET, "size must be 0 if storage is NULL."},
                          Case {d, first, 0, DDS_RETCODE_PRECONDITION_NOT_MET, "storage must be NULL if size is 0."},
                          Case {d, first, 8, DDS_RETCODE_ERROR, "ZIZOInlineMemory"}}) {
        log.clear();
        EXPECT_EQ(c.expected, DDS_DynamicData2_set_buffer_ex(c.self, c.storage, c.size, DDS_BOOLEAN_TRUE)) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
    }
    // None of the refused calls has disturbed the sample.
    EXPECT_TRUE(DDS_DynamicData2_equal(d, filled));
    EXPECT_EQ(0u, DDS_DynamicData2_get_buffer_size(nullptr));
    // Asking for a larger buffer is accepted, while the stream calls below answer that they are
    // not supported and the string call returns 0.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_ensure_buffer_size(d, 100000));
    EXPECT_EQ(DDS_RETCODE_UNSUPPORTED, DDS_DynamicData2_to_stream(d, nullptr));
    EXPECT_EQ(DDS_RETCODE_UNSUPPORTED, DDS_DynamicData2_from_key_streamI(d, nullptr));
    EXPECT_EQ(0u, DDS_DynamicData2_to_string(d, nullptr, 0));
}

// An object in CDR form holds the caller's buffer itself: it serializes (the very bytes, or
// re-encoded for another encapsulation), sizes and hashes its key like the sample the bytes
// encode, and refuses every operation that needs native values.
TEST_F(Engine, CdrFormHoldsTheCallersBufferAndRefusesNativeAccess)
{
    // Runs for a final and a mutable type, because the encapsulation ids and the way members are
    // found in the bytes differ between them.
    for (DDS_ExtensibilityKind ext : {DDS_FINAL_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        SCOPED_TRACE(static_cast<int>(ext));
        DDS_TypeCode *tc = outerType(ext);
        DDS_DynamicData2 *d = engine(tc);
        fill(d, true);
        DDS_UnsignedLong length = 0;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer_ex(d, nullptr, &length, DDS_XCDR2_DATA_REPRESENTATION));
        Bytes xcdr2(length);
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DynamicData2_to_cdr_buffer_ex(d, xcdr2.data(), &length, DDS_XCDR2_DATA_REPRESENTATION));
        // The id is taken from the header that was actually written. The casts to unsigned bytes
        // keep a high bit from spreading when the two are joined.
        const uint16_t id2 = static_cast<uint16_t>((static_cast<uint8_t>(xcdr2[0]) << 8) | static_cast<uint8_t>(xcdr2[1]));

        // Held in caller storage first: that manager is finalized, the storage left to the caller.
        DDS_DynamicData2 *c = engine(tc);
        // Static, with 16384 bytes, as in the test of caller storage.
        alignas(16) static unsigned char storage[16384];
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_buffer(c, storage, sizeof(storage)));
        EXPECT_FALSE(DDS_DynamicData2_is_cdr(c));
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(nullptr, DDS_DynamicData2_get_cdr_buffer(c, &size)) << "not in CDR form yet";
        // From here on, c stands for the bytes in xcdr2. The manager that lived in storage is
        // gone, as the next check shows.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_cdr_buffer(c, xcdr2.data(), length));
        EXPECT_FALSE(ZIZOInlineMemory_isAliveManager(storage));
        EXPECT_TRUE(DDS_DynamicData2_is_cdr(c));
        // The same address comes back: the bytes were not copied, so the buffer belongs to the
        // caller and has to stay in place while c uses it.
        EXPECT_EQ(xcdr2.data(), DDS_DynamicData2_get_cdr_buffer(c, &size));
        EXPECT_EQ(length, size);
        EXPECT_EQ(length, DDS_DynamicData2_get_buffer_size(c));
        EXPECT_EQ(tc, DDS_DynamicData2_get_type(c));

        // What works: serialization in the held encapsulation gives the bytes, in another the
        // encoding of the same sample; sizes and key hashes are those of the sample.
        EXPECT_EQ(xcdr2, dynamicBytes(c, id2));
        for (uint16_t id : {uint16_t{VOX_CDR_ENCAPSULATION_ID_CDR_LE}, uint16_t{VOX_CDR_ENCAPSULATION_ID_CDR_BE}}) {
            // The first version again has its parameter-list ids 2 above the plain ones.
            const uint16_t adjusted = static_cast<uint16_t>(ext == DDS_MUTABLE_EXTENSIBILITY ? id + 2 : id);
            // The held bytes are of the second version, so an answer in the first version means
            // decoding and encoding again. The native sample d supplies the expected result.
            EXPECT_EQ(dynamicBytes(d, adjusted), dynamicBytes(c, adjusted)) << adjusted;
            EXPECT_EQ(DDS_DynamicData2_get_serialized_size(d, DDS_BOOLEAN_FALSE, adjusted),
                      DDS_DynamicData2_get_serialized_size(c, DDS_BOOLEAN_FALSE, adjusted));
        }
        EXPECT_EQ(length, DDS_DynamicData2_get_serialized_size(c, DDS_BOOLEAN_TRUE, id2));
        DDS_Octet hashD[16] = {};
        DDS_Octet hashC[16] = {};
        // The hash must not depend on whether the sample is native or given as bytes.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_compute_key_hash(d, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, hashD));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_compute_key_hash(c, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, hashC));
        EXPECT_EQ(0, std::memcmp(hashD, hashC, 16));

        // What is refused: everything that needs native values, with PRECONDITION_NOT_MET.
        DDS_DynamicData2 *other = engine(tc);
        DDS_Long value = 0;
        DDS_UnsignedLong estimate = 0;
        DDS_DynamicDataMemberInfo info;
        // Each entry wraps one call, so that a single loop can check them. The object in CDR form
        // appears as source, as target and as the object asked. The calls run when the loop
        // invokes them, not while the list is built.
        const std::vector<std::pair<const char *, std::function<DDS_ReturnCode_t()>>> refused = {
                {"get", [&] { return DDS_DynamicData2_get_long(c, &value, "id", 0); }},
                {"set", [&] { return DDS_DynamicData2_set_long(c, "id", 0, 1); }},
                {"set string", [&] { return DDS_DynamicData2_set_string(c, "name", 0, "x"); }},
                {"set array", [&] { return DDS_DynamicData2_set_long_array(c, "numbers", 0, 1, &value); }},
                {"member info", [&] { return DDS_DynamicData2_get_member_info(c, &info, "id", 0); }},
                {"discriminator", [&] { return DDS_DynamicData2_get_discriminator(c, &value); }},
                {"clear all", [&] { return DDS_DynamicData2_clear_all_members(c); }},
                {"clear member", [&] { return DDS_DynamicData2_clear_member(c, "name", 0); }},
                {"copy into", [&] { return DDS_DynamicData2_copy(c, d); }},
                {"copy from", [&] { return DDS_DynamicData2_copy(other, c); }},
                {"complex member", [&] { return DDS_DynamicData2_get_complex_member(d, c, "inner", 0); }},
                {"deserialize into", [&] { return DDS_DynamicData2_from_cdr_buffer(c, xcdr2.data(), length); }},
                {"set_buffer", [&] { return DDS_DynamicData2_set_buffer(c, nullptr, 0); }},
                {"estimate", [&] { return DDS_DynamicData2_get_estimated_max_buffer_size(c, &estimate); }},
        };
        for (const auto &[what, call] : refused) {
            EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, call()) << what;
        }
        // A negative member id is a bad argument, refused before the CDR form is looked at.
        char *text = nullptr;
        DDS_UnsignedLong textSize = 0;
        // The second field is the argument name expected in the message. It is spelled differently
        // by different calls, memberId in some and member_id in others, so it is listed for each
        // row.
        const std::vector<std::tuple<const char *, const char *, std::function<DDS_ReturnCode_t()>>> badId = {
                {"get", "memberId", [&] { return DDS_DynamicData2_get_long(c, &value, nullptr, -1); }},
                {"set", "memberId", [&] { return DDS_DynamicData2_set_long(c, nullptr, -1, 1); }},
                {"get string", "member_id", [&] { return DDS_DynamicData2_get_string(c, &text, &textSize, nullptr, -1); }},
                {"set string", "memberId", [&] { return DDS_DynamicData2_set_string(c, nullptr, -1, "x"); }},
                {"get complex member", "member_id", [&] { return DDS_DynamicData2_get_complex_member(c, other, nullptr, -1); }},
                {"set complex member", "member_id", [&] { return DDS_DynamicData2_set_complex_member(c, nullptr, -1, other); }},
        };
        for (const auto &[what, word, call] : badId) {
            testsupport::LogCapture log;
            EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, call()) << what;
            EXPECT_TRUE(log.contains(std::string("Bad parameter: ") + word)) << what << ": " << log.joined();
            // If the CDR form had been looked at first, the message would be about the format and
            // the code would be PRECONDITION_NOT_MET.
            EXPECT_FALSE(log.contains("CDR format")) << what << ": " << log.joined();
        }
        // Calls that return no code cannot name a refusal: equality is false, existence is false
        // and the member count is 0, although the bytes do contain a sample.
        EXPECT_FALSE(DDS_DynamicData2_equal(c, d));
        EXPECT_FALSE(DDS_DynamicData2_member_exists(c, "id", 0));
        EXPECT_EQ(0u, DDS_DynamicData2_get_member_count(c));
        EXPECT_TRUE(DDS_DynamicData2_is_cdr(c)) << "still in CDR form";
        // The refused copy had other as its target; it must still equal a sample that was just
        // created.
        EXPECT_TRUE(DDS_DynamicData2_equal(other, engine(tc))) << "a refused copy leaves its target";

        // The buffer's contents, read into another object, give the sample back.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_from_cdr_buffer(other, DDS_DynamicData2_get_cdr_buffer(c, &size), size));
        EXPECT_TRUE(DDS_DynamicData2_equal(other, d));

        // A new buffer replaces the old; bytes that encode no sample of the type are held as given
        // (never read) but cannot be re-encoded.
        Bytes junk(12, '\x7f');
        // Gives the twelve bytes a header with an encapsulation id that fits the type. Everything
        // behind it is 0x7F and encodes no sample.
        junk[0] = 0;
        junk[1] = static_cast<char>(id2 & 0xFF);
        // Taking the buffer does not look at the contents, so this succeeds, and the old buffer is
        // let go.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_cdr_buffer(c, junk.data(), static_cast<DDS_UnsignedLong>(junk.size())));
        EXPECT_EQ(junk.data(), DDS_DynamicData2_get_cdr_buffer(c, &size));
        EXPECT_EQ(junk.size(), size);
        DDS_UnsignedLong junkLength = 0;
        // Asks for the first version, so the held bytes cannot simply be passed on. They would
        // have to be decoded, and that is where the error arises.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_to_cdr_buffer_encapsulationI(
                                             c, nullptr, &junkLength, ext == DDS_MUTABLE_EXTENSIBILITY ? 3 : 1));
        // The size call has no error code and returns 0 instead.
        EXPECT_EQ(0u, DDS_DynamicData2_get_serialized_size(c, DDS_BOOLEAN_TRUE, ext == DDS_MUTABLE_EXTENSIBILITY ? 3 : 1));
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_compute_key_hash(c, 1, hashC));
    }

    // Bad arguments.
    DDS_DynamicData2 *d = engine(outerType(DDS_FINAL_EXTENSIBILITY));
    char byte = 0;
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_set_cdr_buffer(nullptr, &byte, 1));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_set_cdr_buffer(d, nullptr, 1));
    // The object stays native after the refused call, so a null buffer does not leave it half
    // converted.
    EXPECT_FALSE(DDS_DynamicData2_is_cdr(d)) << "a refused call changes nothing";
    EXPECT_EQ(nullptr, DDS_DynamicData2_get_cdr_buffer(nullptr, &size));
    // The size pointer is required here even though the object itself is valid.
    EXPECT_EQ(nullptr, DDS_DynamicData2_get_cdr_buffer(d, nullptr));
    EXPECT_FALSE(DDS_DynamicData2_is_cdr(nullptr));
}

// The public handle in CDR form: to_string and deserializing into it are refused, serialization
// gives the held bytes, a copy of it is native.
TEST_F(Engine, HandleInCdrForm)
{
    // Repeats the essential points for the handle type around the engine object. The sample d
    // provides the bytes and later the values to compare with.
    DDS_TypeCode *tc = outerType(DDS_EXTENSIBLE_EXTENSIBILITY);
    DDS_DynamicData2 *d = engine(tc);
    fill(d, false);
    DDS_UnsignedLong length = 0;
    // Without a representation argument the bytes are of the first version, and the handle is
    // asked for the same version below, so the held bytes can be returned unchanged.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer(d, nullptr, &length));
    Bytes xcdr1(length);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer(d, xcdr1.data(), &length));

    // Handles are not collected by the fixture; both of them are deleted at the end of the test.
    DDS_DynamicData *handle = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, handle);
    EXPECT_FALSE(DDS_DynamicData_is_cdr(handle));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_set_cdr_buffer(handle, xcdr1.data(), length));
    EXPECT_TRUE(DDS_DynamicData_is_cdr(handle));
    DDS_UnsignedLong size = 0;
    // The pointer that was passed in, as with the engine object: the handle refers to the caller's
    // bytes.
    EXPECT_EQ(xcdr1.data(), DDS_DynamicData_get_cdr_buffer(handle, &size));
    Bytes out(length);
    DDS_UnsignedLong outLength = length;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData_to_cdr_buffer(handle, out.data(), &outLength));
    EXPECT_EQ(xcdr1, out);
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    // Holds a known text beforehand, to see that the refused call writes nothing into the buffer.
    char text[8] = "keep";
    DDS_UnsignedLong textSize = sizeof(text);
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData_to_string(handle, text, &textSize, &property));
    EXPECT_STREQ("keep", text);
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData_from_cdr_buffer(handle, xcdr1.data(), length));
    // A copy of it is native: the sample its bytes encode.
    DDS_DynamicData *copy = DDS_DynamicData_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    // The target comes first, the source second. Copying decodes the held bytes, so the copy can
    // be changed like an ordinary sample while the source stays in CDR form.
    ASSERT_TRUE(DDS_DynamicData_copyEx(copy, handle));
    EXPECT_FALSE(DDS_DynamicData_is_cdr(copy));
    EXPECT_TRUE(DDS_DynamicData2_equal(DDS_DynamicData_get_engine(copy), d));
    DDS_DynamicData_delete(copy);
    DDS_DynamicData_delete(handle);
}


// A member asked for by a name and an id of another member, or by an index past the members,
// names what was asked.
TEST_F(Engine, MemberInfoMissesNameWhatWasAsked)
{
    // A miss can have different reasons, and each has its own message. The blocks below use
    // separate captures, so that the absence of a message can be checked as well as its presence.
    DDS_TypeCode *tc = outerType(DDS_FINAL_EXTENSIBILITY);
    DDS_DynamicData2 *d = engine(tc);
    DDS_DynamicDataMemberInfo info;
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_get_member_info_by_index(d, &info, 99));
        EXPECT_TRUE(capture.contains(" Cannot find a member with index 99 in type Outer.\n")) << capture.joined();
        // The search by index reports the index and does not add the general message about a name
        // and an id, which were not given.
        EXPECT_FALSE(capture.contains("Cannot find a member (name")) << capture.joined();
    }
    {
        testsupport::LogCapture capture;
        // Id 5 does exist, but it belongs to inner and not to id. That is a contradiction and gets
        // its own line, unlike 99 in the next block, which is no member at all.
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_member_info(d, &info, "id", 5));
        EXPECT_TRUE(capture.contains(" The provided member_id (5) and member_name (id) do not match.\n"))
                << capture.joined();
    }
    {
        // An id outside the type's members is simply not that member.
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_member_info(d, &info, "id", 99));
        EXPECT_FALSE(capture.contains("do not match")) << capture.joined();
    }
    // A valid index still works after the failed requests.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_member_info_by_index(d, &info, 2));
    EXPECT_STREQ("name", info.member_name);
    // Views of an array and of a sequence member: no element by name or by id 0; the miss names
    // the collection's kind.
    const struct {
        const char *member;
        const char *byName;
        const char *byIdZero;
        const char *kind;
    } COLLECTIONS[] = {
            {"pair", "A member of an array may not be referenced by name",
             "Member IDs for an array must be greater than 0 ", "array"},
            {"numbers", "A member of a sequence may not be referenced by name",
             "Member IDs for sequences must be greater than 0 ", "sequence"},
    };
    // Arrays and sequences word their refusals differently, so the expected texts stand in the
    // table along with the kind that the closing message names.
    for (const auto &c : COLLECTIONS) {
        // Created without a type; binding it to the member gives it one.
        DDS_DynamicData2 *view = DDS_DynamicData2_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_complex_member(d, view, c.member, 0)) << c.member;
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_member_info(view, &info, "x", 0));
        EXPECT_TRUE(capture.contains(c.byName)) << capture.joined();
        EXPECT_TRUE(capture.contains(std::string("Cannot find a member (name = \"x\", id = 0) in type ") + c.kind))
                << capture.joined();
        // The capture still holds the lines of the first request. The text looked for next is a
        // different one, so the earlier lines cannot satisfy it.
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_get_member_info(view, &info, nullptr, 0));
        EXPECT_TRUE(capture.contains(c.byIdZero)) << capture.joined();
        // The view is unbound from its parent before it is deleted, since its value belongs to the
        // parent.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(d, view));
        DDS_DynamicData2_delete(view);
    }
}


// Serializing an object without type, and reading into an object in CDR form, are refused with
// their own lines.
TEST_F(Engine, SerializationRefusalsNameTheirReason)
{
    // Uses two objects, one without a type and one that is put into CDR form, to reach the two
    // refusals and to check that each names its own reason.
    DDS_TypeCode *tc = outerType(DDS_FINAL_EXTENSIBILITY);
    DDS_DynamicData2 *d = engine(tc);
    // Creating an object without a type succeeds; the refusal comes when it is asked to serialize.
    DDS_DynamicData2 *none = DDS_DynamicData2_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(none, nullptr);
    DDS_UnsignedLong length = 0;
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_to_cdr_buffer(none, nullptr, &length));
        EXPECT_TRUE(capture.contains("does not have an associated type")) << capture.joined();
        // Emptied between the two calls because both must log the same text, and the first line
        // would otherwise hide a missing second one.
        capture.clear();
        char byte = 0;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_from_cdr_buffer(none, &byte, 1));
        EXPECT_TRUE(capture.contains("does not have an associated type")) << capture.joined();
    }
    DDS_DynamicData2_delete(none);
    std::vector<char> bytes(512);
    // The length goes in as the room available and comes back as the number of bytes written,
    // which the next calls use.
    length = static_cast<DDS_UnsignedLong>(bytes.size());
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer(d, bytes.data(), &length));
    // The sample now refers to its own serialized form in bytes.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_cdr_buffer(d, bytes.data(), length));
    testsupport::LogCapture capture;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_from_cdr_buffer(d, bytes.data(), length));
    // The missing blank inside "DynamicDataobject" is part of the text that is compared.
    EXPECT_TRUE(capture.contains("This operation cannot be invoked in a DynamicDataobject that is in CDR format.\n"))
            << capture.joined();
    // The object is still in CDR form, but the null buffer is reported first: arguments are
    // checked before the state.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DynamicData2_from_cdr_buffer(d, nullptr, length));
}

}  // namespace

namespace {

// A sequence or array type bound at top level holds its elements' values: elements are set and
// read by index (member id index + 1), a sequence grows to the highest index set within its bound,
// a view binds to an element, copies and equality cover the whole collection; serialization is
// refused naming the kind, and a type that is neither a collection nor an aggregate is refused with
// the invalid-kind line.
TEST_F(MoreKinds, TopLevelCollectionsHoldTheirElements)
{
    // Goes through top-level collections step by step: a sequence of longs with bound 4, one of
    // structures, an array of three strings, views, lengths, and finally the refusals. The objects
    // are reused along the way; the sequence seq, for example, has length 3 for a while and is
    // brought to 4 later.
    DDS_ExceptionCode_t ex = 0;
    const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONG);
    DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_string_tc(factory_, 0x7FFFFFFF, &ex));
    DDS_TypeCode *point = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Point", nullptr, &ex));
    DDS_TypeCode_add_member(point, "x", DDS_TYPECODE_MEMBER_ID_AUTO, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(point, "name", DDS_TYPECODE_MEMBER_ID_AUTO, text, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // The small bound of 4 is what the refusals at 5 further down test against.
    DDS_TypeCode *longs = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 4, longTc, &ex));
    DDS_TypeCode *points = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 0x7FFFFFFF, point, &ex));
    DDS_UnsignedLong three = 3;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, &three, 1);
    DDS_TypeCode *names = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, text, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    // Returns null for a type that cannot be bound, without reporting it, because one of the steps
    // below expects exactly that. Callers check the result where it matters.
    auto make = [&](const DDS_TypeCode *tc) {
        DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        if (d != nullptr) {
            engines_.push_back(d);
        }
        return d;
    };

    DDS_DynamicData2 *seq = make(longs);
    ASSERT_NE(nullptr, seq);
    EXPECT_EQ(DDS_TK_SEQUENCE, DDS_DynamicData2_get_type_kind(seq));
    EXPECT_EQ(0u, DDS_DynamicData2_get_member_count(seq));
    // Id 3 is the third element, so the empty sequence grows to 3, and setting id 1 afterwards
    // leaves the length alone.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(seq, nullptr, 3, 30));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(seq, nullptr, 1, 10));
    EXPECT_EQ(3u, DDS_DynamicData2_get_member_count(seq));
    DDS_Long value = -1;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(seq, &value, nullptr, 3));
    EXPECT_EQ(30, value);
    // Element 2 came into being through the growth and has the initial value 0. The variable held
    // 30 before, so a read that wrote nothing would be noticed.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(seq, &value, nullptr, 2));
    EXPECT_EQ(0, value);
    {
        testsupport::LogCapture capture;
        EXPECT_NE(DDS_RETCODE_OK, DDS_DynamicData2_set_long(seq, nullptr, 5, 50));  // past the bound of 4
        // The refused set has not changed the length.
        EXPECT_EQ(3u, DDS_DynamicData2_get_member_count(seq));
    }

    DDS_DynamicData2 *copy = make(longs);
    ASSERT_NE(nullptr, copy);
    EXPECT_FALSE(DDS_DynamicData2_equal(seq, copy));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(copy, seq));
    // The target was empty, so the copy had to take over the length as well as the elements.
    EXPECT_EQ(3u, DDS_DynamicData2_get_member_count(copy));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(copy, &value, nullptr, 3));
    EXPECT_EQ(30, value);
    EXPECT_TRUE(DDS_DynamicData2_equal(seq, copy));
    // The copy has its own elements: changing one there makes the two unequal.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(copy, nullptr, 2, 20));
    EXPECT_FALSE(DDS_DynamicData2_equal(seq, copy));

    // A view of a structure element of a top-level sequence writes into the sequence.
    DDS_DynamicData2 *many = make(points);
    ASSERT_NE(nullptr, many);
    // An object without a type, ready to be bound to an element or member.
    DDS_DynamicData2 *view = make(nullptr);
    ASSERT_NE(nullptr, view);
    // Binding to id 2 of an empty sequence creates the elements up to that one, so the count after
    // unbinding is 2.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_complex_member(many, view, nullptr, 2));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(view, "x", 0, 7));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(view, "name", 0, "second"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(many, view));
    EXPECT_EQ(2u, DDS_DynamicData2_get_member_count(many));
    // A path counts from 0 while ids count from 1, so [1] is the element that was bound as 2.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_long(many, &value, "[1].x", 0));
    EXPECT_EQ(7, value);
    char *s = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(many, &s, nullptr, "[1].name", 0));
    EXPECT_STREQ("second", s);
    DDS_String_free(s);
    // Set back to null after the free. The getter writes into a pointer that is not null, so the
    // next call would otherwise be given released memory.
    s = nullptr;

    // A copy of a sequence of structures holding strings, and a copy of a shorter one over it.
    DDS_DynamicData2 *twin = make(points);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(twin, many));
    EXPECT_TRUE(DDS_DynamicData2_equal(twin, many));
    DDS_DynamicData2 *single = make(points);
    // One element with an unset name, copied over two elements of which the second holds a string.
    // The longer value has to shrink, not merely be overwritten at the front.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(single, "[0].x", 0, 1));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(twin, single));
    EXPECT_EQ(1u, DDS_DynamicData2_get_member_count(twin));
    EXPECT_TRUE(DDS_DynamicData2_equal(twin, single));

    // The length of a top-level sequence is its own: shortened (the strings of dropped elements
    // given back) and refused past the bound.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_sequence_length(many, nullptr, 0, 1));
    EXPECT_EQ(1u, DDS_DynamicData2_get_member_count(many));
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_ILLEGAL_OPERATION, DDS_DynamicData2_set_sequence_length(seq, nullptr, 0, 5));
        EXPECT_TRUE(capture.contains("Provided length (5), max length (4)"));
    }
    // Growing up to the bound itself is allowed; the new fourth element has the initial value.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_sequence_length(seq, nullptr, 0, 4));
    EXPECT_EQ(4u, DDS_DynamicData2_get_member_count(seq));

    // Views of sequence members of two samples compare their elements.
    DDS_TypeCode *holder = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Holder", nullptr, &ex));
    DDS_TypeCode_add_member(holder, "v", DDS_TYPECODE_MEMBER_ID_AUTO, longs, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // Two samples with equal sequences. The views below are compared in place of the samples that
    // hold them.
    DDS_DynamicData2 *h1 = make(holder);
    DDS_DynamicData2 *h2 = make(holder);
    ASSERT_TRUE(h1 != nullptr && h2 != nullptr);
    const DDS_Long values[] = {4, 5};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(h1, "v", 0, 2, values));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long_array(h2, "v", 0, 2, values));
    DDS_DynamicData2 *v1 = make(nullptr);
    DDS_DynamicData2 *v2 = make(nullptr);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_complex_member(h1, v1, "v", 0));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_complex_member(h2, v2, "v", 0));
    EXPECT_TRUE(DDS_DynamicData2_equal(v1, v2));
    // Writing through the second view changes element 2 from 5 to 6, and the next comparison must
    // see it.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(v2, nullptr, 2, 6));
    EXPECT_FALSE(DDS_DynamicData2_equal(v1, v2));
    // Both views are detached from their parents before the test goes on, matching the two binds
    // above.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(h1, v1));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(h2, v2));

    // An array has all its elements from the start.
    DDS_DynamicData2 *arr = make(names);
    ASSERT_NE(nullptr, arr);
    // The count does not depend on what was set, unlike that of a sequence, which began at 0.
    EXPECT_EQ(3u, DDS_DynamicData2_get_member_count(arr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_string(arr, nullptr, 3, "last"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(arr, &s, nullptr, nullptr, 3));
    EXPECT_STREQ("last", s);
    DDS_String_free(s);
    s = nullptr;
    // Element 1 was not set and reads as an empty string, not as missing.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_get_string(arr, &s, nullptr, nullptr, 1));
    EXPECT_STREQ("", s);
    DDS_String_free(s);

    // Only structures, value types and unions serialize.
    for (DDS_DynamicData2 *d : {seq, arr}) {
        const char *kind = d == seq ? "DDS_TK_SEQUENCE" : "DDS_TK_ARRAY";
        SCOPED_TRACE(kind);
        testsupport::LogCapture capture;
        DDS_UnsignedLong length = 0;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_to_cdr_buffer(d, nullptr, &length));
        EXPECT_TRUE(capture.contains(std::string("This operation is not supported for dynamic data objects with "
                                                 "TypeCode kind ") + kind + "."));
        // Begins with a valid header for little-endian data, so the refusal can be put down to the
        // kind of the object and not to the input.
        const char bytes[8] = {0, 1, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_from_cdr_buffer(d, bytes, sizeof bytes));
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET,
                  DDS_DynamicData2_get_serialized_sample_max_size(d, &size, DDS_BOOLEAN_TRUE,
                                                                  VOX_CDR_ENCAPSULATION_ID_CDR_LE));
        DDS_Octet hash[16] = {};
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET,
                  DDS_DynamicData2_compute_key_hash(d, VOX_CDR_ENCAPSULATION_ID_CDR_LE, hash));
    }

    // A bare long or an enumeration cannot be bound.
    DDS_TypeCode *e = keep(DDS_TypeCodeFactory_create_enum_tc(factory_, "E", nullptr, &ex));
    DDS_TypeCode_add_member_to_enum(e, "A", 0, &ex);
    // Two types without members or elements: a primitive and an enumeration.
    for (const DDS_TypeCode *tc : {longTc, static_cast<const DDS_TypeCode *>(e)}) {
        testsupport::LogCapture capture;
        EXPECT_EQ(nullptr, make(tc));
        // A rebind to it fails and leaves the object without type.
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_bind_type(copy, tc));
        // The failed rebind has already dropped the old type, so the object is bound to the
        // sequence type again before the next round uses it.
        EXPECT_EQ(DDS_TK_NULL, DDS_DynamicData2_get_type_kind(copy));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_bind_type(copy, longs));
        // One line from creating and one from rebinding; the successful bind in between adds none.
        EXPECT_EQ(2u, capture.count("DynamicData object has invalid TypeCode kind"));
        EXPECT_TRUE(capture.contains("Only DynamicData objects with TypeCode kind DDS_TK_ARRAY, DDS_TK_SEQUENCE, "
                                     "DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION are valid."));
    }
}

}  // namespace

namespace {

// The size a NULL buffer reports is what a buffer of that size receives; one byte less is a
// serialize failure of the buffer, for the sample and for its key.
TEST_F(MoreKinds, BufferOneByteShortIsASerializeFailure)
{
    // Uses the smallest useful type, one key member, so that the sample and its key can both be
    // tested with a buffer that is a single byte too short.
    DDS_ExceptionCode_t ex = 0;
    DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_struct_tc(factory_, "Small", nullptr, &ex));
    DDS_TypeCode_add_member(tc, "k", DDS_TYPECODE_MEMBER_ID_AUTO,
                            DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONG), DDS_TYPECODE_MEMBER_KEY, &ex);
    DDS_DynamicData2 *d = DDS_DynamicData2_new(tc, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(nullptr, d);
    engines_.push_back(d);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(d, "k", 0, 3));
    // A null buffer reports the size, and the second call confirms that exactly this many bytes
    // are enough and are used.
    DDS_UnsignedLong needed = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer(d, nullptr, &needed));
    std::vector<char> bytes(needed);
    DDS_UnsignedLong length = needed;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_to_cdr_buffer(d, bytes.data(), &length));
    EXPECT_EQ(needed, length);
    {
        testsupport::LogCapture capture;
        // The length was overwritten by the successful call, so it is set anew from the saved
        // size.
        length = needed - 1;
        EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DynamicData2_to_cdr_buffer(d, bytes.data(), &length));
        EXPECT_TRUE(capture.contains("Serialize failure: buffer")) << capture.joined();
    }
    // The key has its own size query. The sample's buffer is used again for the failing call, with
    // the length cut to one less than the key needs.
    DDS_UnsignedLong keyNeeded = 0;
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DynamicData2_to_key_cdr_bufferI(d, nullptr, &keyNeeded, VOX_CDR_ENCAPSULATION_ID_CDR_LE));
    ASSERT_GT(keyNeeded, 0u);
    testsupport::LogCapture capture;
    length = keyNeeded - 1;
    EXPECT_EQ(DDS_RETCODE_ERROR,
              DDS_DynamicData2_to_key_cdr_bufferI(d, bytes.data(), &length, VOX_CDR_ENCAPSULATION_ID_CDR_LE));
    // The message names the key buffer, which tells this failure from the one above.
    EXPECT_TRUE(capture.contains("Serialize failure: key buffer")) << capture.joined();
}

}  // namespace

namespace {

// Element access of top-level collections by id: an array's element by name, id 0 or past the
// count, and a sequence's element past its length, are not there; setting past the length grows the
// sequence; an array counts the product of its dimensions; an object without type refuses member
// access with the no-associated-type line.
TEST_F(MoreKinds, CollectionElementsByIdFollowTheirBounds)
{
    // Compares reading and setting at the edges of an array and of a sequence. Reading past the
    // end is a miss for both; setting past the length makes the sequence longer.
    DDS_ExceptionCode_t ex = 0;
    const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(factory_, DDS_TK_LONG);
    DDS_UnsignedLong dimensions[] = {2, 3};
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_from_array(&dims, dimensions, 2);
    DDS_TypeCode *grid = keep(DDS_TypeCodeFactory_create_array_tc(factory_, &dims, longTc, &ex));
    DDS_UnsignedLongSeq_finalize(&dims);
    DDS_TypeCode *ten = keep(DDS_TypeCodeFactory_create_sequence_tc(factory_, 10, longTc, &ex));
    DDS_DynamicData2 *arr = DDS_DynamicData2_new(grid, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    DDS_DynamicData2 *seq = DDS_DynamicData2_new(ten, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    // An object without a type, for the refusals at the end.
    DDS_DynamicData2 *none = DDS_DynamicData2_new(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_TRUE(arr != nullptr && seq != nullptr && none != nullptr);
    // Handed over together, after the check that the three exist, since TearDown() deletes
    // whatever is in the list.
    engines_.insert(engines_.end(), {arr, seq, none});

    // Two dimensions of 2 and 3 are addressed as one run of elements with ids from 1 to 6.
    EXPECT_EQ(6u, DDS_DynamicData2_get_member_count(arr));
    DDS_Long value = 0;
    struct Case {
        DDS_DynamicData2 *d;
        const char *name;
        DDS_DynamicDataMemberId id;
        DDS_ReturnCode_t expected;
    };
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(arr, nullptr, 6, 66));
    // Brings the sequence to length 3, with a bound of 10. The table below therefore asks for one
    // id inside, one past the length (4) and one past the bound (11).
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(seq, nullptr, 3, 33));
    // Both kinds of miss in the sequence give the same code, so a reader cannot tell from it
    // whether the element could still be created.
    for (const Case &c : {Case {arr, nullptr, 6, DDS_RETCODE_OK}, Case {arr, nullptr, 7, DDS_RETCODE_NO_DATA},
                          Case {arr, "x", 0, DDS_RETCODE_NO_DATA}, Case {seq, nullptr, 3, DDS_RETCODE_OK},
                          Case {seq, nullptr, 4, DDS_RETCODE_NO_DATA}, Case {seq, nullptr, 11, DDS_RETCODE_NO_DATA}}) {
        testsupport::LogCapture capture;
        EXPECT_EQ(c.expected, DDS_DynamicData2_get_long(c.d, &value, c.name, c.id))
                << (c.d == arr ? "array " : "sequence ") << c.id;
    }
    EXPECT_FALSE(DDS_DynamicData2_member_exists(seq, nullptr, 4));
    EXPECT_TRUE(DDS_DynamicData2_member_exists(seq, nullptr, 3));
    // Still 3: the failed reads and the questions about existence have not made the sequence grow.
    EXPECT_EQ(3u, DDS_DynamicData2_get_member_count(seq));
    // Setting id 6 adds the elements 4 and 5 as well.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_set_long(seq, nullptr, 6, 60));
    EXPECT_EQ(6u, DDS_DynamicData2_get_member_count(seq));

    testsupport::LogCapture capture;
    // Without a type there is nothing to search, so the answer is not a miss but a refusal, for
    // reading and for setting alike.
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_get_long(none, &value, "x", 0));
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_set_long(none, "x", 0, 1));
    EXPECT_TRUE(capture.contains("This DynamicData object does not have an associated type.")) << capture.joined();
}

}  // namespace
