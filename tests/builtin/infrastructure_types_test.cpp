// Infrastructure data types: type support, round trips through the type plug-ins in XCDR and
// XCDR2 with exact size queries, and text renderings.
#include "typecode/dds_c_program_hooks.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/dynamicdata/dds_c_dynamic_data.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "redevadi/common/dds_c_string.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;

// The TypeCode factory singleton lives for the process: create it before the heap is checked.
class InfrastructureTypes : public HeapCheckedTest {
protected:
    void SetUp() override
    {
        DDS_TypeCodeFactory_get_instance();
        HeapCheckedTest::SetUp();
    }
};

// Serializes with an exact size query, checks that one byte less fails, deserializes into `out`.
template <typename R, typename Ser, typename Des>
std::vector<char> roundTrip(const R *in, R *out, DDS_DataRepresentationId_t representation, Ser serialize, Des deserialize)
{
    // With a null buffer the serializer writes nothing and only reports through the length how
    // many octets it needs, so the buffer below is sized exactly. The checks here are EXPECT
    // rather than ASSERT, because a fatal GoogleTest assertion can't be used in a function that
    // returns a value.
    DDS_UnsignedLong size = 0;
    EXPECT_TRUE(serialize(nullptr, &size, in, representation));
    // The encapsulation header alone takes 4 octets, so a larger size proves that a body is
    // counted too.
    EXPECT_GT(size, 4u);
    std::vector<char> buffer(size);
    // Each call gets its own length variable, since the length goes in by pointer and can be
    // rewritten. A value left by the refused call must not feed the next one.
    DDS_UnsignedLong shortLength = size - 1;
    EXPECT_FALSE(serialize(buffer.data(), &shortLength, in, representation));
    DDS_UnsignedLong length = size;
    EXPECT_TRUE(serialize(buffer.data(), &length, in, representation));
    // The returned length must equal the queried size: a query that merely gave an upper bound
    // would fail here.
    EXPECT_EQ(size, length);
    // The output sample must already be initialized by the caller when its type holds strings or
    // sequences. Whatever it holds afterwards is still the caller's to finalize.
    EXPECT_TRUE(deserialize(out, buffer.data(), length));
    return buffer;
}

TEST_F(InfrastructureTypes, TypeCodesAreCompleteAndShared)
{
    DDS_TypeCode *holder = DDS_DataHolder_get_typecode();
    // Pointer equality shows that repeated calls hand out one shared type code, not a new copy.
    ASSERT_EQ(holder, DDS_DataHolder_get_typecode());
    EXPECT_STREQ("DDS::DataHolder", holder->_name);
    EXPECT_EQ(3u, holder->_memberCount);
    // The first step from a member reaches its sequence type, the second the element type.
    // Comparing pointers proves that the nested type is the shared Property_t record as well.
    EXPECT_EQ(DDS_Property_t_get_typecode(), holder->_members[1]._typeCode->_typeCode);
    EXPECT_EQ(&DDS_g_sai_seq, holder->_members[1]._typeCode->_sampleAccessInfo);
    // 0x7FFFFFFF is the largest signed 32-bit value and is how an unbounded string states its
    // length. The sequence maximum in InitializeFinalizeAndCopy has the same value.
    EXPECT_EQ(0x7FFFFFFFu, holder->_members[0]._typeCode->_length);
    EXPECT_EQ(DDS_TK_STRING, holder->_members[0]._annotations.defaultValue.kind);
    // The mask has one bit for each representation id: 5 is bits 0 and 2, for XCDR and XCDR2. Bit
    // 1, XML, is clear, which fits the refusal of id 1 in the DataHolder round trip.
    EXPECT_EQ(5u, holder->_annotations.allowedDataRepresentationMask);
    EXPECT_NE(nullptr, holder->_sampleAccessInfo);
    EXPECT_NE(nullptr, holder->_typePlugin);
    // The final flag decides the XCDR2 layout: a final type gets no length word before its body.
    // EveryTypeRoundTrips relies on this when it expects 12 octets for the time type in both
    // encodings.
    EXPECT_EQ(VOX_CDR_TYPECODE_FLAG_FINAL, DDS_RTPSTime_t_get_typecode()->_kind & VOX_CDR_TYPECODE_FLAG_FINAL);
    EXPECT_EQ(0u, DDS_GUID_t_get_typecode()->_kind & VOX_CDR_TYPECODE_FLAG_FINAL);
    // The whole kind is compared here, without a mask, so the alias must carry no extensibility
    // flag bits.
    EXPECT_EQ(DDS_TK_ALIAS, DDS_KeyHashValue_get_typecode()->_kind);
    // The access information must give the offset the compiler gives the C struct, as the
    // plug-in's programs reach members by offset. Entry 2 is the third member, after class_id and
    // properties.
    EXPECT_EQ(offsetof(DDS_DataHolder, binary_properties),
              DDS_DataHolder_get_sample_access_info()->memberAccessInfos[2].offset);
    EXPECT_STREQ("DDS::MessageIdentity", DDS_MessageIdentityTYPENAME);
    EXPECT_EQ(0, DDS_GUID_tPlugin_get_key_kind());
}

TEST_F(InfrastructureTypes, ConcurrentFirstUseCompletesOnce)
{
    // Completion runs under once flags: racing first calls all see the same complete record.
    std::vector<std::thread> threads;
    // The vector gets its full size before a thread starts and each thread writes only its own
    // slot, so no lock is needed and no element moves while the threads run.
    std::vector<DDS_TypeCode *> seen(8, nullptr);
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value, as the loop goes on changing it while the threads run.
        // The vector is captured by reference and outlives them, because all are joined below.
        threads.emplace_back([&seen, i] { seen[i] = DDS_DataHolderSeqHelper_get_typecode(); });
    }
    for (auto &t : threads) {
        // Joining first makes the writes of each thread visible to the checks that follow.
        t.join();
    }
    for (DDS_TypeCode *tc : seen) {
        ASSERT_EQ(seen[0], tc);
        EXPECT_EQ(1u, tc->_memberCount);
        // Completing the outer type must also complete what it refers to: the path goes from the
        // helper's member through the sequence to the element type.
        EXPECT_NE(nullptr, tc->_members[0]._typeCode->_typeCode->_sampleAccessInfo);
    }
}

TEST_F(InfrastructureTypes, InitializeFinalizeAndCopy)
{
    DDS_DataHolder holder;
    // The struct is zeroed first so that a member which initialization leaves alone reads as null
    // and not as stack garbage. The null check on class_id below depends on it.
    std::memset(&holder, 0, sizeof holder);
    EXPECT_FALSE(DDS_DataHolder_initialize_w_params(&holder, nullptr));
    EXPECT_FALSE(DDS_GUID_t_initialize_w_params(nullptr, &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT));
    // The two flags govern different things. With the second one false the string isn't allocated
    // and class_id stays null; the plain initialize below allocates it as an empty string.
    ASSERT_TRUE(DDS_DataHolder_initialize_ex(&holder, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(nullptr, holder.class_id);
    ASSERT_TRUE(DDS_DataHolder_initialize(&holder));
    ASSERT_NE(nullptr, holder.class_id);
    EXPECT_STREQ("", holder.class_id);
    EXPECT_EQ(0x7FFFFFFFu, holder.properties._absolute_maximum);

    DDS_DataHolderSeqHelper helper;
    // Here the flags are the other way round: with the first one false the pointer member isn't
    // allocated, although memory allocation is on.
    ASSERT_TRUE(DDS_DataHolderSeqHelper_initialize_ex(&helper, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(nullptr, helper.DataHolderSequence);
    DDS_DataHolderSeqHelper other;
    ASSERT_TRUE(DDS_DataHolderSeqHelper_initialize(&other));
    // The source has no sequence behind its pointer, so there is nothing to copy from and the copy
    // must fail instead of following the null.
    EXPECT_FALSE(DDS_DataHolderSeqHelper_copy(&other, &helper));
    // With the flag false, finalizing leaves the pointed-to sequence in place. The plain finalize
    // that follows then releases it and resets the pointer to null.
    DDS_DataHolderSeqHelper_finalize_ex(&other, DDS_BOOLEAN_FALSE);
    EXPECT_NE(nullptr, other.DataHolderSequence);
    DDS_DataHolderSeqHelper_finalize(&other);
    EXPECT_EQ(nullptr, other.DataHolderSequence);

    DDS_Property_t a = {nullptr, nullptr, DDS_BOOLEAN_TRUE};
    DDS_Property_t b = {nullptr, nullptr, DDS_BOOLEAN_FALSE};
    ASSERT_TRUE(DDS_Property_t_initialize(&a));
    ASSERT_TRUE(DDS_Property_t_initialize(&b));
    DDS_String_replace(&a.name, "n");
    // The flag is set after initialization, so that the source holds true while the target holds
    // false. If the copy included this member, the target would change.
    a.propagate = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_Property_t_copy(&b, &a));
    EXPECT_STREQ("n", b.name);
    EXPECT_FALSE(b.propagate);  // local field, not copied
    EXPECT_TRUE(DDS_Property_t_finalize_w_return(nullptr));
    DDS_Property_t_finalize(&a);
    DDS_Property_t_finalize(&b);
    DDS_DataHolder_finalize(&holder);
    DDS_DataHolder_finalize(&holder);  // harmless twice
}

DDS_DataHolder makeHolder()
{
    // The holder is returned by value, so its string and sequence pointers go to the caller, who
    // must finalize it once. A plain struct assignment would share those pointers;
    // DDS_DataHolder_copy is the way to get a separate one.
    DDS_DataHolder holder;
    std::memset(&holder, 0, sizeof holder);
    DDS_DataHolder_initialize(&holder);
    DDS_String_replace(&holder.class_id, "DDS:Auth:PKI-DH:1.0+Req");
    // The length must be set before the contiguous buffer is fetched and indexed, because that is
    // what creates the two elements.
    DDS_PropertySeq_ensure_length(&holder.properties, 2, 2);
    DDS_Property_t *p = DDS_PropertySeq_get_contiguous_buffer(&holder.properties);
    DDS_String_replace(&p[0].name, "c.id");
    DDS_String_replace(&p[0].value, "subject");
    DDS_String_replace(&p[1].name, "c.perm");
    // An empty value is used on purpose: it must come back as an empty string, not as null.
    DDS_String_replace(&p[1].value, "");
    DDS_BinaryPropertySeq_ensure_length(&holder.binary_properties, 1, 1);
    DDS_BinaryProperty_t *bp = DDS_BinaryPropertySeq_get_contiguous_buffer(&holder.binary_properties);
    DDS_String_replace(&bp->name, "hash_c1");
    DDS_OctetSeq_ensure_length(&bp->value, 5, 5);
    for (int i = 0; i < 5; ++i) {
        // The octets run from 0xA0 to 0xA4. The round trip checks the last one, index 4, which
        // also shows that the sequence wasn't cut short.
        DDS_OctetSeq_get_contiguous_buffer(&bp->value)[i] = static_cast<DDS_Octet>(0xA0 + i);
    }
    return holder;
}

auto holderSer = [](char *b, DDS_UnsignedLong *l, const DDS_DataHolder *s, DDS_DataRepresentationId_t r) {
    return DDS_DataHolderPlugin_serialize_to_cdr_buffer_ex(b, l, s, r);
};

TEST_F(InfrastructureTypes, DataHolderRoundTripsInBothEncodings)
{
    DDS_DataHolder in = makeHolder();
    for (DDS_DataRepresentationId_t representation : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        DDS_DataHolder out;
        std::memset(&out, 0, sizeof out);
        // Decoding fills an existing sample, so its members must be valid first. A fresh one for
        // each representation keeps the result of the first pass from hiding a failure in the
        // second.
        DDS_DataHolder_initialize(&out);
        std::vector<char> bytes = roundTrip(&in, &out, representation, holderSer, DDS_DataHolderPlugin_deserialize_from_cdr_buffer);
        // XCDR: CDR_LE (0x0001); XCDR2 of an appendable type: D_CDR2_LE (0x0009).
        EXPECT_EQ(0, bytes[0]);
        EXPECT_EQ(representation == DDS_XCDR_DATA_REPRESENTATION ? 1 : 9, bytes[1]);
        EXPECT_STREQ(in.class_id, out.class_id);
        ASSERT_EQ(2, DDS_PropertySeq_get_length(&out.properties));
        EXPECT_STREQ("subject", DDS_PropertySeq_get_reference(&out.properties, 0)->value);
        EXPECT_STREQ("", DDS_PropertySeq_get_reference(&out.properties, 1)->value);
        ASSERT_EQ(1, DDS_BinaryPropertySeq_get_length(&out.binary_properties));
        DDS_BinaryProperty_t *bp = DDS_BinaryPropertySeq_get_reference(&out.binary_properties, 0);
        EXPECT_STREQ("hash_c1", bp->name);
        ASSERT_EQ(5, DDS_OctetSeq_get_length(&bp->value));
        EXPECT_EQ(0xA4, DDS_OctetSeq_get_contiguous_buffer(&bp->value)[4]);
        DDS_DataHolder_finalize(&out);
    }
    DDS_UnsignedLong length = 0;
    // Even a bare size query is refused when the type doesn't support the representation, so the
    // check on the id can't depend on having a buffer.
    EXPECT_FALSE(DDS_DataHolderPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, &in, 1));  // XML
    // Without a length there is nowhere to report the size, so a null length is an error and not a
    // shorter form of the query.
    EXPECT_FALSE(DDS_DataHolderPlugin_serialize_to_cdr_buffer(nullptr, nullptr, &in));
    DDS_DataHolder_finalize(&in);
}

TEST_F(InfrastructureTypes, EveryTypeRoundTrips)
{
    for (DDS_DataRepresentationId_t r : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        DDS_GUID_t guid;
        // The values run from 0 to 15 * 7 = 105, all different and within an octet, so swapped or
        // shifted octets would show up.
        for (int i = 0; i < 16; ++i) guid.value[i] = static_cast<DDS_Octet>(i * 7);
        DDS_GUID_t guidOut {};
        roundTrip(&guid, &guidOut, r, DDS_GUID_tPlugin_serialize_to_cdr_buffer_ex, DDS_GUID_tPlugin_deserialize_from_cdr_buffer);
        EXPECT_EQ(0, std::memcmp(&guid, &guidOut, sizeof guid));

        // A negative high part and a low part with its top bit set reveal a mix-up of signed and
        // unsigned, or of the two halves.
        DDS_SequenceNumber_t sn = {-5, 0xFFFFFFF0u};
        DDS_SequenceNumber_t snOut {};
        roundTrip(&sn, &snOut, r, DDS_SequenceNumber_tPlugin_serialize_to_cdr_buffer_ex,
                  DDS_SequenceNumber_tPlugin_deserialize_from_cdr_buffer);
        EXPECT_EQ(sn.high, snOut.high);
        EXPECT_EQ(sn.low, snOut.low);

        DDS_LocatorReachabilityLocator_t loc = {1, 7400, {0}};
        // Only the last address octet is nonzero, so a copy that stops early would lose it.
        loc.address[15] = 1;
        DDS_LocatorReachabilityLocator_t locOut {};
        roundTrip(&loc, &locOut, r, DDS_LocatorReachabilityLocator_tPlugin_serialize_to_cdr_buffer_ex,
                  DDS_LocatorReachabilityLocator_tPlugin_deserialize_from_cdr_buffer);
        EXPECT_EQ(0, std::memcmp(&loc, &locOut, sizeof loc));

        DDS_BuiltinTopicKey_t key = {{1, 2, 3, 0xFFFFFFFFu}};
        DDS_BuiltinTopicKey_t keyOut {};
        roundTrip(&key, &keyOut, r, DDS_BuiltinTopicKey_tPlugin_serialize_to_cdr_buffer_ex,
                  DDS_BuiltinTopicKey_tPlugin_deserialize_from_cdr_buffer);
        EXPECT_EQ(0, std::memcmp(&key, &keyOut, sizeof key));

        DDS_MessageIdentity id {};
        id.source_guid = guid;
        // The value needs more than 32 bits and is negative, so both truncation and a lost sign
        // would change it.
        id.sequence_number = -1234567890123LL;
        DDS_MessageIdentity idOut {};
        roundTrip(&id, &idOut, r, DDS_MessageIdentityPlugin_serialize_to_cdr_buffer_ex,
                  DDS_MessageIdentityPlugin_deserialize_from_cdr_buffer);
        EXPECT_EQ(0, std::memcmp(&id, &idOut, sizeof id));

        DDS_RTPSTime_t t = {100, 200};
        DDS_RTPSTime_t tOut {};
        std::vector<char> bytes = roundTrip(&t, &tOut, r, DDS_RTPSTime_tPlugin_serialize_to_cdr_buffer_ex,
                                            DDS_RTPSTime_tPlugin_deserialize_from_cdr_buffer);
        EXPECT_EQ(12u, bytes.size());  // final: header and two longs, no DHEADER
        EXPECT_EQ(t.frac, tOut.frac);

        DDS_Property_t p {};
        DDS_Property_t_initialize(&p);
        DDS_String_replace(&p.name, "name");
        // The flag is set in the source only. Below, the output must still hold false, which shows
        // that the member is left out of the encoding just as the copy leaves it out.
        p.propagate = DDS_BOOLEAN_TRUE;
        DDS_Property_t pOut {};
        DDS_Property_t_initialize(&pOut);
        roundTrip(&p, &pOut, r, DDS_Property_tPlugin_serialize_to_cdr_buffer_ex, DDS_Property_tPlugin_deserialize_from_cdr_buffer);
        EXPECT_STREQ("name", pOut.name);
        EXPECT_FALSE(pOut.propagate);
        DDS_Property_t_finalize(&p);
        DDS_Property_t_finalize(&pOut);
    }
}

TEST_F(InfrastructureTypes, DataHolderSequenceWrappers)
{
    DDS_DataHolderSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_DataHolderSeq_ensure_length(&seq, 2, 2);
    DDS_DataHolder holder = makeHolder();
    // Only element 1 is filled; element 0 stays as it was initialized, so the encoding also covers
    // a default holder. The copy is deep, which is why both the sequence and the source holder are
    // finalized at the end.
    DDS_DataHolder_copy(DDS_DataHolderSeq_get_reference(&seq, 1), &holder);
    DDS_UnsignedLong size = 0;
    ASSERT_TRUE(DDS_DataHolderSeq_serialize_to_cdr_buffer(nullptr, &size, &seq));
    std::vector<char> a(size);
    std::vector<char> b(size);
    DDS_UnsignedLong la = size;
    DDS_UnsignedLong lb = size;
    ASSERT_TRUE(DDS_DataHolderSeq_serialize_to_cdr_buffer(a.data(), &la, &seq));
    // The helper only borrows the sequence on the stack. It must not be finalized, because that
    // would release a sequence it doesn't own; the sequence is finalized by itself.
    DDS_DataHolderSeqHelper helper = {&seq};
    ASSERT_TRUE(DDS_DataHolderSeqHelperPlugin_serialize_to_cdr_buffer(b.data(), &lb, &helper));
    // The sequence routines must give the same octets as the helper type with its single member,
    // so either side can read what the other wrote.
    EXPECT_EQ(a, b);
    DDS_DataHolderSeq out = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DataHolderSeq_deserialize_from_cdr_buffer(&out, a.data(), la));
    ASSERT_EQ(2, DDS_DataHolderSeq_get_length(&out));
    EXPECT_STREQ("DDS:Auth:PKI-DH:1.0+Req", DDS_DataHolderSeq_get_reference(&out, 1)->class_id);
    // Malformed input: truncated buffers fail without leaks.
    for (DDS_UnsignedLong cut = 0; cut < la; cut += 3) {
        // The cut takes the values 0, 3, 6 and so on, below the full length, so the complete
        // encoding is never among them. A new sequence for each cut, finalized even after the
        // failure, lets the heap check notice elements left behind.
        DDS_DataHolderSeq partial = DDS_SEQUENCE_INITIALIZER;
        EXPECT_FALSE(DDS_DataHolderSeq_deserialize_from_cdr_buffer(&partial, a.data(), cut));
        DDS_DataHolderSeq_finalize(&partial);
    }
    DDS_DataHolderSeq_finalize(&out);
    DDS_DataHolderSeq_finalize(&seq);
    DDS_DataHolder_finalize(&holder);
}

TEST_F(InfrastructureTypes, SizeBounds)
{
    DAVETypePluginDefaultParticipantData pd {};
    DAVETypePluginDefaultEndpointData ed {};
    VOXXCdrInterpreterPrograms *programs = DDS_RTPSTime_tPlugin_get_programs();
    ASSERT_NE(nullptr, programs);
    pd.programs = programs;
    // The size bound is found through a chain: the endpoint data points to the participant data,
    // which points to the programs. All three must be linked before the call.
    ed.participantData = &pd;
    // The true flag counts the encapsulation header: 4 octets plus two longs of 4 each give 12,
    // the size the round trip measured.
    EXPECT_EQ(12u, DDS_RTPSTime_tPlugin_get_serialized_sample_max_size(&ed, DDS_BOOLEAN_TRUE, 1, 0));
    // Programs fetched by hand sit in the factory's global list, so each fetch in this test is
    // paired with a removal before the pointer is reused.
    DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory_get_instance(),
                                                         DDS_TypeCodeFactoryTypeCodeProgramsData_from_interpreter_programsI(programs));
    // Unbounded strings: the bound overflows and is reported as the ceiling.
    programs = DDS_Property_tPlugin_get_programs();
    ASSERT_NE(nullptr, programs);
    pd.programs = programs;
    // The ceiling is 2147483647 - 1024 = 2147482623, a little below the largest signed 32-bit
    // value.
    EXPECT_EQ(2147482623u, DDS_Property_tPlugin_get_serialized_sample_max_size(&ed, DDS_BOOLEAN_TRUE, 1, 0));
    DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory_get_instance(),
                                                         DDS_TypeCodeFactoryTypeCodeProgramsData_from_interpreter_programsI(programs));
}

}  // namespace
