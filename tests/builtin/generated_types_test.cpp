// Every generated type through one table: a filled sample goes through its CDR buffer form in
// XCDR and XCDR2 and comes back equal, copies equal, prints under its member names, and its key
// hash depends on its key members alone (all zero for an unkeyed type).
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "dave/type/dave_type_plugin.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

// Runs generated type support through type-erased callbacks: a table row binds one type's create,
// fill, serialize, deserialize, copy, print and program lookup, so the same parameterized tests
// apply to each row. Samples travel as void pointers that the row's lambdas cast back, so a sample
// may go only to the row that created it. Samples are compared by the bytes encode gives, since a
// void pointer has no equality of its own. The remaining tests use the functions directly: a
// plug-in table attached participant first and detached in reverse, creation without member
// memory, the type-support functions, and the exported type names.
struct GeneratedType {
    const char *name;
    std::function<void *()> create;
    std::function<void(void *)> destroy;
    std::function<void(void *, int)> fill;      // a distinctive value per seed
    // Left empty for an unkeyed type; the key hash test takes an empty function as the sign to
    // expect a zero hash.
    std::function<void(void *, int)> fillKey;   // keyed types: the key members only
    // The length goes in as the buffer's capacity and comes back as the size used; a null buffer
    // only asks for the size.
    std::function<DDS_Boolean(char *, DDS_UnsignedLong *, const void *, DDS_DataRepresentationId_t)> serialize;
    std::function<DDS_Boolean(void *, const char *, DDS_UnsignedLong)> deserialize;
    std::function<DDS_Boolean(void *, const void *)> copy;
    std::function<void(const void *, const char *, DDS_UnsignedLong)> print;
    std::function<VOXXCdrInterpreterPrograms *()> programs;
    // Text that must turn up in the printed sample; one member name is enough.
    const char *printedMember;
};

/* The table entry of type T (prefix P) with the given fill functions. */
#define GENERATED_TYPE_ROW(P, R, FILL, FILL_KEY, MEMBER) \
    GeneratedType { \
        #P, [] { return static_cast<void *>(P##PluginSupport_create_data()); }, \
                [](void *s) { P##PluginSupport_destroy_data(static_cast<R *>(s)); }, \
                [](void *s, int seed) { FILL(static_cast<R *>(s), seed); }, FILL_KEY, \
                [](char *b, DDS_UnsignedLong *l, const void *s, DDS_DataRepresentationId_t r) { \
                    return P##Plugin_serialize_to_cdr_buffer_ex(b, l, static_cast<const R *>(s), r); \
                }, \
                [](void *s, const char *b, DDS_UnsignedLong l) { \
                    return P##Plugin_deserialize_from_cdr_buffer(static_cast<R *>(s), b, l); \
                }, \
                [](void *d, const void *s) { return P##PluginSupport_copy_data(static_cast<R *>(d), static_cast<const R *>(s)); }, \
                [](const void *s, const char *d, DDS_UnsignedLong i) { \
                    P##PluginSupport_print_data(static_cast<const R *>(s), d, i); \
                }, \
                [] { return P##Plugin_get_programs(); }, MEMBER \
    }

// Octets count up from seed * 16, so seed 3 gives 48 to 63 and seeds 0 to 15 give runs that do not
// overlap.
void fillGuid(DDS_GUID_t *g, int seed)
{
    for (int i = 0; i < 16; ++i) {
        g->value[i] = static_cast<DDS_Octet>(seed * 16 + i);
    }
}
// Seed 3 gives high -3 and low 0xfffffff3, which covers a negative high word and a low word beyond
// the signed range. From seed 16 on, low wraps round to 0.
void fillSn(DDS_SequenceNumber_t *s, int seed)
{
    s->high = -seed;
    s->low = 0xfffffff0u + static_cast<DDS_UnsignedLong>(seed);
}
void fillLocator(DDS_LocatorReachabilityLocator_t *l, int seed)
{
    l->kind = seed;
    l->port = 7400u + static_cast<DDS_UnsignedLong>(seed);
    std::memset(l->address, seed, 16);
}
void fillProperty(DDS_Property_t *p, int seed)
{
    // The temporary string lives until the end of the statement, which is long enough for the call
    // to read it.
    DDS_String_replace(&p->name, ("name" + std::to_string(seed)).c_str());
    DDS_String_replace(&p->value, ("value" + std::to_string(seed)).c_str());
}
// The length of the value follows the seed as well as its contents: seed 3 gives the four octets
// 3, 4, 5, 6, and seed 5 gives six octets. Refilling or decoding over an older sample therefore
// has to resize the sequence.
void fillBinaryProperty(DDS_BinaryProperty_t *p, int seed)
{
    DDS_String_replace(&p->name, ("binary" + std::to_string(seed)).c_str());
    DDS_OctetSeq_ensure_length(&p->value, seed + 1, seed + 1);
    for (int i = 0; i <= seed; ++i) {
        *DDS_OctetSeq_get_reference(&p->value, i) = static_cast<DDS_Octet>(i + seed);
    }
}
// Nests strings and two kinds of sequence. With seed 3 the properties are name3 and name4, so
// swapped or repeated elements change the encoding.
void fillDataHolder(DDS_DataHolder *h, int seed)
{
    DDS_String_replace(&h->class_id, ("class" + std::to_string(seed)).c_str());
    DDS_PropertySeq_ensure_length(&h->properties, 2, 2);
    fillProperty(DDS_PropertySeq_get_reference(&h->properties, 0), seed);
    fillProperty(DDS_PropertySeq_get_reference(&h->properties, 1), seed + 1);
    DDS_BinaryPropertySeq_ensure_length(&h->binary_properties, 1, 1);
    fillBinaryProperty(DDS_BinaryPropertySeq_get_reference(&h->binary_properties, 0), seed);
}
void fillDataHolderSeqHelper(DDS_DataHolderSeqHelper *h, int seed)
{
    // A fatal assertion returns from this helper alone, not from the test that called it, and it
    // needs a function returning void.
    ASSERT_NE(h->DataHolderSequence, nullptr);
    DDS_DataHolderSeq_ensure_length(h->DataHolderSequence, 2, 2);
    fillDataHolder(DDS_DataHolderSeq_get_reference(h->DataHolderSequence, 0), seed);
    // Seed + 3 keeps the two holders apart in strings and in binary length: seed 3 fills them from
    // 3 and 6.
    fillDataHolder(DDS_DataHolderSeq_get_reference(h->DataHolderSequence, 1), seed + 3);
}
// Seed 3 gives 0x03030303, 0x03030304, 0x03030305 and 0x03030306. The four words differ in their
// lowest octet, so word order and octet order can both be checked.
void fillKey(DDS_BuiltinTopicKey_t *k, int seed)
{
    for (int i = 0; i < 4; ++i) {
        k->value[i] = static_cast<DDS_UnsignedLong>(seed * 0x01010101 + i);
    }
}
void fillIdentity(DDS_MessageIdentity *m, int seed)
{
    fillGuid(&m->source_guid, seed);
    // Negative and 64 bits wide: seed 3 gives -3000.
    m->sequence_number = -1000LL * seed;
}
void fillTime(DDS_RTPSTime_t *t, int seed)
{
    t->sec = static_cast<DDS_UnsignedLong>(seed);
    // Only the top bit is set, so a signed reading of this word would come out negative.
    t->frac = 0x80000000u;
}
// Only the sequence number, the writer GUID and the writer group id follow the seed; the other two
// ids are fixed.
void fillRequest(DDS_InstanceStateRequestData *r, int seed)
{
    fillSn(&r->last_physical_sn, seed);
    fillGuid(&r->writer_guid, seed);
    r->writer_group_oid = 1u + static_cast<DDS_UnsignedLong>(seed);
    r->reader_group_oid = 2u;
    r->writer_session_id = 3u;
}
// Rebuilds the record with its optional members allocated before filling it, because key_hash is
// reached through a pointer.
void fillUpdate(DDS_InstanceUpdateData *u, int seed)
{
    DDS_TypeAllocationParams_t withOptional = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    withOptional.allocate_optional_members = DDS_BOOLEAN_TRUE;
    // Finalize comes first so that what the sample already owns is released before initialization
    // overwrites its pointers.
    DDS_InstanceUpdateData_finalize(u);
    DDS_InstanceUpdateData_initialize_w_params(u, &withOptional);
    // Needs the storage that the initialization above made; filling before that step would also be
    // undone by it.
    std::memset(*u->key_hash, seed, 16);
    fillTime(&u->last_update_timestamp, seed);
    fillSn(&u->update_sequence_number, seed);
}
// Rebuilt like fillUpdate, since the instance lists are pointers that need storage before they can
// be sized. With seed 3 the alive list holds records of seeds 3 and 4 and the unregistered list
// one of seed 5.
void fillResponse(DDS_InstanceStateDataResponse *r, int seed)
{
    DDS_TypeAllocationParams_t withOptional = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    withOptional.allocate_optional_members = DDS_BOOLEAN_TRUE;
    DDS_InstanceStateDataResponse_finalize(r);
    DDS_InstanceStateDataResponse_initialize_w_params(r, &withOptional);
    DDS_InstanceUpdateDataSeq_ensure_length(r->alive_instances, 2, 2);
    // fillUpdate finalizes the element it is given and initializes it again, so the list must have
    // its length first.
    fillUpdate(DDS_InstanceUpdateDataSeq_get_reference(r->alive_instances, 0), seed);
    fillUpdate(DDS_InstanceUpdateDataSeq_get_reference(r->alive_instances, 1), seed + 1);
    // The disposed list is present and empty; the unregistered list holds one entry.
    DDS_InstanceUpdateDataSeq_ensure_length(r->unregistered_instances, 1, 1);
    fillUpdate(DDS_InstanceUpdateDataSeq_get_reference(r->unregistered_instances, 0), seed + 2);
    fillGuid(&r->writer_guid, seed);
    fillGuid(&r->reader_guid, seed + 1);
    r->reader_group_oid = 9;
    r->complete_snapshot = DDS_BOOLEAN_TRUE;
}
// Sets the key together with the topic name, name and quorum, so tests can change one part while
// the other stays.
void fillVirtualSubscription(DDS_VirtualSubscriptionBuiltinTopicData *v, int seed)
{
    fillKey(&v->key, seed);
    DDS_String_replace(&v->topic_name, ("topic" + std::to_string(seed)).c_str());
    DDS_String_replace(&v->name, ("durable" + std::to_string(seed)).c_str());
    v->quorum = seed;
}

// The body is seed + 3 octets of seed ^ i: seed 3 gives 3, 2, 1, 0, 7, 6. The length changes with
// the seed, although the body is no part of the key.
void fillServiceRequest(DDS_ServiceRequest *r, int seed)
{
    r->service_id = seed;
    fillGuid(&r->instance_id, seed);
    DDS_OctetSeq_ensure_length(&r->request_body, seed + 3, seed + 3);
    for (int i = 0; i < seed + 3; ++i) {
        *DDS_OctetSeq_get_reference(&r->request_body, i) = static_cast<DDS_Octet>(seed ^ i);
    }
}

// One row for each type under test. A nullptr in the fourth place declares the type unkeyed; the
// two rows with a lambda there are the keyed ones. A row's lambda must set exactly the key
// members, or the key hash test fails.
std::vector<GeneratedType> table()
{
    return {
            GENERATED_TYPE_ROW(DDS_GUID_t, DDS_GUID_t, fillGuid, nullptr, "value"),
            GENERATED_TYPE_ROW(DDS_SequenceNumber_t, DDS_SequenceNumber_t, fillSn, nullptr, "low"),
            GENERATED_TYPE_ROW(DDS_LocatorReachabilityLocator_t, DDS_LocatorReachabilityLocator_t, fillLocator,
                               nullptr, "port"),
            GENERATED_TYPE_ROW(DDS_Property_t, DDS_Property_t, fillProperty, nullptr, "value"),
            GENERATED_TYPE_ROW(DDS_BinaryProperty_t, DDS_BinaryProperty_t, fillBinaryProperty, nullptr, "name"),
            GENERATED_TYPE_ROW(DDS_DataHolder, DDS_DataHolder, fillDataHolder, nullptr, "class_id"),
            GENERATED_TYPE_ROW(DDS_DataHolderSeqHelper, DDS_DataHolderSeqHelper, fillDataHolderSeqHelper, nullptr,
                               "DataHolderSequence"),
            GENERATED_TYPE_ROW(DDS_BuiltinTopicKey_t, DDS_BuiltinTopicKey_t, fillKey, nullptr, "value"),
            GENERATED_TYPE_ROW(DDS_MessageIdentity, DDS_MessageIdentity, fillIdentity, nullptr, "sequence_number"),
            GENERATED_TYPE_ROW(DDS_RTPSTime_t, DDS_RTPSTime_t, fillTime, nullptr, "frac"),
            GENERATED_TYPE_ROW(DDS_InstanceStateRequestData, DDS_InstanceStateRequestData, fillRequest, nullptr,
                               "writer_session_id"),
            GENERATED_TYPE_ROW(DDS_InstanceUpdateData, DDS_InstanceUpdateData, fillUpdate, nullptr,
                               "update_sequence_number"),
            GENERATED_TYPE_ROW(DDS_InstanceStateDataResponse, DDS_InstanceStateDataResponse, fillResponse, nullptr,
                               "complete_snapshot"),
            GENERATED_TYPE_ROW(DDS_VirtualSubscriptionBuiltinTopicData, DDS_VirtualSubscriptionBuiltinTopicData,
                               fillVirtualSubscription,
                               [](void *s, int seed) {
                                   // Topic name, name and quorum are left alone, so the key hash
                                   // test can see whether they leak into the hash.
                                   fillKey(&static_cast<DDS_VirtualSubscriptionBuiltinTopicData *>(s)->key, seed);
                               },
                               "quorum"),
            GENERATED_TYPE_ROW(DDS_ServiceRequest, DDS_ServiceRequest, fillServiceRequest,
                               [](void *s, int seed) {
                                   // The key is the service id and the instance id together;
                                   // request_body keeps its old length and contents.
                                   auto *r = static_cast<DDS_ServiceRequest *>(s);
                                   r->service_id = seed;
                                   fillGuid(&r->instance_id, seed);
                               },
                               "request_body"),
    };
}

// Encodes in two passes, first for the size and then into a buffer of just that size. It uses
// EXPECT checks because a fatal assertion cannot return from a function that has a result; after a
// failure the caller still gets a buffer.
std::vector<char> encode(const GeneratedType &type, const void *sample, DDS_DataRepresentationId_t representation)
{
    DDS_UnsignedLong length = 0;
    EXPECT_TRUE(type.serialize(nullptr, &length, sample, representation));
    std::vector<char> buffer(length);
    EXPECT_TRUE(type.serialize(buffer.data(), &length, sample, representation));
    // The size that was announced and the size that was written must agree, or callers that
    // allocate by the first pass would be wrong.
    EXPECT_EQ(length, buffer.size());
    // One octet too few is refused.
    if (length > 0) {
        // A copy of the length, because the refused call takes its address and may change it.
        DDS_UnsignedLong shorter = length - 1;
        std::vector<char> small(shorter);
        EXPECT_FALSE(type.serialize(small.data(), &shorter, sample, representation));
    }
    return buffer;
}

// Carries no state of its own: each test makes its samples from the row and destroys them itself.
class GeneratedTypes : public ::testing::TestWithParam<GeneratedType> {};

// Encodes a sample of seed 3, decodes it over one of seed 5 and encodes the result again; equal
// bytes mean that no member was lost or left over.
TEST_P(GeneratedTypes, RoundTripInBothEncodings)
{
    const GeneratedType &type = GetParam();
    void *original = type.create();
    ASSERT_NE(original, nullptr);
    type.fill(original, 3);
    for (const DDS_DataRepresentationId_t representation : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        SCOPED_TRACE(representation);
        const std::vector<char> encoded = encode(type, original, representation);
        // The encapsulation header takes four octets, and the next checks index into it, so a
        // shorter result has to stop the test here.
        ASSERT_GE(encoded.size(), 4u);
        EXPECT_EQ(encoded[0], 0);
        // Little endian; XCDR2 of an appendable type is delimited.
        EXPECT_EQ(encoded[1] & 1, 1);
        // An equality of two conditions: the id must be 6 or above for XCDR2 and below 6 for XCDR,
        // so a header of the wrong encoding fails either way.
        EXPECT_EQ(encoded[1] >= 6, representation == DDS_XCDR2_DATA_REPRESENTATION);
        void *back = type.create();
        // Seed 5 also leaves longer sequences than the encoded seed 3, for example six octets
        // against four in a binary property, so decoding has to shrink them.
        type.fill(back, 5);  // everything is overwritten
        ASSERT_TRUE(type.deserialize(back, encoded.data(), static_cast<DDS_UnsignedLong>(encoded.size())));
        EXPECT_EQ(encode(type, back, representation), encoded);
        // A truncated body is refused (the sample may hold a part, and is released whole).
        EXPECT_FALSE(type.deserialize(back, encoded.data(), 3));
        // Follows a failed decode on purpose: the sample must still be in a state that can be
        // destroyed.
        type.destroy(back);
    }
    // XML is refused even when only the size is asked for, and so is a call with a null length.
    DDS_UnsignedLong length = 0;
    EXPECT_FALSE(type.serialize(nullptr, &length, original, DDS_XML_DATA_REPRESENTATION));
    EXPECT_FALSE(type.serialize(nullptr, nullptr, original, DDS_AUTO_DATA_REPRESENTATION));
    type.destroy(original);
}

// The target is filled with another seed before the copy, so copying has to replace strings and
// sequences that already exist and not just fill an empty sample.
TEST_P(GeneratedTypes, CopyIsDeepAndPrintNamesTheMembers)
{
    const GeneratedType &type = GetParam();
    void *source = type.create();
    void *target = type.create();
    type.fill(source, 4);
    type.fill(target, 1);
    ASSERT_TRUE(type.copy(target, source));
    // The bytes are taken while the source still exists; after its destruction they are the record
    // of what the target must hold.
    const auto sourceBytes = encode(type, source, DDS_XCDR2_DATA_REPRESENTATION);
    type.destroy(source);  // the copy owns nothing of the source
    // Encoding walks through the strings and sequences of the target, so a pointer still shared
    // with the destroyed source would be read here.
    EXPECT_EQ(encode(type, target, DDS_XCDR2_DATA_REPRESENTATION), sourceBytes);
    // A null on either side gives a false result, and the target can still be printed afterwards.
    EXPECT_FALSE(type.copy(nullptr, target));
    EXPECT_FALSE(type.copy(target, nullptr));

    testsupport::LogCapture log;
    type.print(target, "sample", 0);
    EXPECT_TRUE(log.contains("sample:")) << log.joined();
    EXPECT_TRUE(log.contains(type.printedMember)) << log.joined();
    // Clears the first print, so that the NULL looked for next can only come from the second one.
    log.clear();
    type.print(nullptr, "none", 1);
    EXPECT_TRUE(log.contains("NULL")) << log.joined();
    type.destroy(target);
}

// Sample a stays at seed 2 while b moves between keys: different keys must give different hashes,
// and equal keys the same hash although the other members differ.
TEST_P(GeneratedTypes, KeyHashFollowsTheKeyMembersOnly)
{
    const GeneratedType &type = GetParam();
    VOXXCdrInterpreterPrograms *programs = type.programs();
    ASSERT_NE(programs, nullptr);
    void *a = type.create();
    void *b = type.create();
    type.fill(a, 2);
    type.fill(b, 6);
    uint8_t hashA[16] = {};
    uint8_t hashB[16] = {};
    // Both encodings are tried, so the hash has to follow the key under either encapsulation id.
    for (const uint16_t id : {VOX_CDR_ENCAPSULATION_ID_CDR_LE, VOX_CDR_ENCAPSULATION_ID_CDR2_LE}) {
        ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(programs, a, id, hashA));
        ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(programs, b, id, hashB));
        // An empty std::function converts to false. Seeds 2 and 6 differ throughout, yet both
        // hashes must be zero for such a type.
        if (!type.fillKey) {
            const uint8_t zero[16] = {};
            EXPECT_EQ(std::memcmp(hashA, zero, 16), 0);
            EXPECT_EQ(std::memcmp(hashB, zero, 16), 0);
            continue;
        }
        // The service request's key, a service id plus 16 octets, is longer than the hash, so its
        // hash cannot simply be the key itself.
        EXPECT_NE(std::memcmp(hashA, hashB, 16), 0);
        type.fillKey(b, 2);  // same key, other members still different
        ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(programs, b, id, hashB));
        EXPECT_EQ(std::memcmp(hashA, hashB, 16), 0);
        // Gives b its own key back; without this the next encoding would start with equal keys and
        // the inequality check would fail.
        type.fillKey(b, 6);
    }
    type.destroy(a);
    type.destroy(b);
}

// The type name becomes the test name. GoogleTest wants these names unique and made of letters,
// digits and underscores, which a new row's prefix must respect.
INSTANTIATE_TEST_SUITE_P(EveryType, GeneratedTypes, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<GeneratedType> &info) { return std::string(info.param.name); });

/* A keyed type's registrable table: its key hash is the interpreter's over the attached programs,
 * and its key copies move the key members alone. */
TEST(GeneratedTypeTable, KeyedTableHashesAndMovesKeys)
{
    // The caller owns this table and deletes it at the end, after what was attached through it has
    // been detached.
    DAVETypePlugin *plugin = DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getKeyKind(), DAVE_TYPE_PLUGIN_USER_KEY);
    EXPECT_STREQ(plugin->typeName, DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME);
    // Compares pointers, so the table has to refer to the very type code object the getter
    // returns.
    EXPECT_EQ(plugin->typeCode, DDS_VirtualSubscriptionBuiltinTopicData_get_typecode());
    // The participant data comes first because the endpoint attachment takes it as an argument.
    void *pd = plugin->onParticipantAttached(nullptr, nullptr, VOX_TRUE, nullptr, plugin->typeCode);
    ASSERT_NE(pd, nullptr);
    // Zeroed first, so the fields not set here are null or zero when the plug-in reads them.
    DAVETypePluginEndpointInfo info{};
    info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_WRITER;
    info.typePlugin = plugin;
    void *ed = plugin->onEndpointAttached(pd, &info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);

    auto *sample = static_cast<DDS_VirtualSubscriptionBuiltinTopicData *>(plugin->createSample(ed));
    fillVirtualSubscription(sample, 7);
    // The plug-in writes through this address, so the layout of 16 octets followed by a 32-bit
    // length has to match what it fills in.
    struct {
        uint8_t value[16];
        uint32_t length;
    } hash{};
    // Seed 7 makes the key words 0x07070707 to 0x0707070a.
    ASSERT_TRUE(plugin->instanceToKeyHash(ed, &hash, sample, VOX_CDR_ENCAPSULATION_ID_CDR2_LE));
    EXPECT_EQ(hash.length, 16u);
    // The key is four words, big endian: the hash is that form itself.
    EXPECT_EQ(hash.value[3], static_cast<uint8_t>(sample->key.value[0] & 0xff));
    // Word 3 is 0x0707070a, so octet 15 is 0x0a in big endian and would be 0x07 in little endian.
    // Word 0 has four equal octets and cannot tell the two orders apart.
    EXPECT_EQ(hash.value[15], static_cast<uint8_t>(sample->key.value[3] & 0xff));

    // The key is borrowed from the endpoint and goes back through returnKey before the endpoint is
    // detached.
    void *key = plugin->getKey(ed, nullptr);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(plugin->instanceToKey(ed, key, sample));
    auto *holder = static_cast<DDS_VirtualSubscriptionBuiltinTopicData *>(key);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&holder->key, &sample->key));
    EXPECT_STREQ(holder->name, "");  // only the key moves
    plugin->returnKey(ed, key, nullptr);

    // The serialized sample hashes to the same key hash.
    char buffer[256];
    // Holds the capacity before the call and the encoded size after it; the stream below is set to
    // that size.
    DDS_UnsignedLong length = sizeof buffer;
    ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
            buffer, &length, sample, DDS_XCDR2_DATA_REPRESENTATION));
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    // The stream is laid over the local buffer, which must stay in place until the hash has been
    // computed.
    VOXCdrStream_set(&stream, buffer, length);
    // Takes the type of the unnamed struct, so both hashes share one layout, and starts at zero so
    // that a match has to come from the call.
    decltype(hash) fromStream{};
    ASSERT_TRUE(plugin->serializedSampleToKeyHash(ed, &stream, &fromStream, VOX_TRUE, nullptr));
    EXPECT_EQ(std::memcmp(fromStream.value, hash.value, 16), 0);

    // Taken down in reverse order: the sample while its endpoint exists, the endpoint before its
    // participant, and the table last, since the calls go through it.
    plugin->deleteSample(ed, sample);
    plugin->onEndpointDetached(ed);
    plugin->onParticipantDetached(pd);
    DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(plugin);
}


// Durable-subscription records: strings start empty, or stay NULL without memory; finalize is
// safe twice; the type support's name is not the type code's.
TEST(GeneratedTypeTable, VirtualSubscriptionRecordsStartEmptyAndFinalizeTwice)
{
    DDS_VirtualSubscriptionBuiltinTopicData v{};
    ASSERT_TRUE(DDS_VirtualSubscriptionBuiltinTopicData_initialize(&v));
    ASSERT_NE(v.topic_name, nullptr);
    ASSERT_NE(v.name, nullptr);
    EXPECT_STREQ(v.topic_name, "");
    EXPECT_STREQ(v.name, "");
    EXPECT_EQ(v.quorum, 0);
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(&v);
    // The first finalize clears the pointer, which is what leaves the second call nothing to free
    // twice.
    EXPECT_EQ(v.topic_name, nullptr);
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(&v);
    DDS_VirtualSubscriptionBuiltinTopicData bare{};
    // The last flag turns member memory off. The call still succeeds, so null strings are a valid
    // state of the record and not a sign of failure.
    EXPECT_TRUE(DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(&bare, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(bare.topic_name, nullptr);
    EXPECT_EQ(bare.name, nullptr);
    DDS_VirtualSubscriptionBuiltinTopicData_finalize(&bare);
    // Two names for one type: the type support uses an underscore after DDS and the type code uses
    // two colons, so one cannot be used to look up the other.
    EXPECT_STREQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_type_name(),
                 "DDS_VirtualSubscriptionBuiltinTopicData");
    EXPECT_STREQ(DDS_TypeCode_name(DDS_VirtualSubscriptionBuiltinTopicData_get_typecode(), nullptr),
                 "DDS::VirtualSubscriptionBuiltinTopicData");
}

}  // namespace

namespace {

// Parameters without allocate_memory: the service request and the virtual subscription make a
// record without member storage; the instance-state request data refuses them.
TEST(GeneratedTypeTable, CreateWithoutMemoryIsTakenOrRefusedPerType)
{
    // Starts from the defaults and switches off just the one flag, so the results below depend on
    // allocate_memory alone.
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    params.allocate_memory = DDS_BOOLEAN_FALSE;

    DDS_ServiceRequest *request = DDS_ServiceRequestPluginSupport_create_data_w_params(&params);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->service_id, 0);
    EXPECT_EQ(DDS_OctetSeq_get_length(&request->request_body), 0);
    // Returning a request keeps it whole (the type has no optional members).
    request->service_id = DDS_INSTANCE_STATE_SERVICE_REQUEST_ID;
    DDS_ServiceRequestPlugin_return_sample(nullptr, request, nullptr);
    // A null sample must be accepted without effect; the check is that the call returns.
    DDS_ServiceRequestPlugin_return_sample(nullptr, nullptr, nullptr);
    EXPECT_EQ(request->service_id, DDS_INSTANCE_STATE_SERVICE_REQUEST_ID);
    // The record itself was allocated even though its members were not, so it still has to be
    // destroyed.
    DDS_ServiceRequestPluginSupport_destroy_data(request);

    DDS_VirtualSubscriptionBuiltinTopicData *v =
            DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(&params);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->topic_name, nullptr);
    EXPECT_EQ(v->name, nullptr);
    EXPECT_EQ(v->quorum, 0);
    DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(v);

    // Here null is the answer to the flag; in the next two calls it is the answer to null
    // parameters, which the types that accept the flag refuse as well.
    EXPECT_EQ(DDS_InstanceStateRequestDataPluginSupport_create_data_w_params(&params), nullptr);
    EXPECT_EQ(DDS_ServiceRequestPluginSupport_create_data_w_params(nullptr), nullptr);
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(nullptr), nullptr);
}

// The whole type-support family of the virtual-subscription and instance-state response types:
// buffer forms, in-place lifecycle, text and the reader's consistency answer.
template <typename T>
struct SupportForms {
    T *(*create_w_params)(const DDS_TypeAllocationParams_t *);
    // Takes a sample made by create_w_params, while finalize is for one the caller holds in place.
    DDS_ReturnCode_t (*delete_w_params)(T *, const DDS_TypeDeallocationParams_t *);
    DDS_ReturnCode_t (*initialize)(T *);
    DDS_ReturnCode_t (*finalize)(T *);
    DDS_ReturnCode_t (*serialize)(char *, DDS_UnsignedLong *, const T *, DDS_DataRepresentationId_t);
    DDS_ReturnCode_t (*deserialize)(T *, const char *, DDS_UnsignedLong);
    DDS_ReturnCode_t (*to_string)(const T *, char *, DDS_UnsignedLong *, const DDS_PrintFormatProperty *);
    DDS_TypeCode *(*typecode)();
    // The type's own getter, kept beside the type support's so that the two can be compared.
    DDS_TypeCode *(*ownTypecode)();
};

// Runs one type's functions over a sample with default contents. It returns void because the fatal
// assertions need that.
template <typename T>
void exerciseSupportForms(const SupportForms<T> &f)
{
    // Both getters must return the same object, not merely an equal one.
    EXPECT_EQ(f.typecode(), f.ownTypecode());
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    T *sample = f.create_w_params(&params);
    ASSERT_NE(sample, nullptr);
    DDS_UnsignedLong length = 0;
    ASSERT_EQ(f.serialize(nullptr, &length, sample, DDS_XCDR2_DATA_REPRESENTATION), DDS_RETCODE_OK);
    std::vector<char> buffer(length);
    ASSERT_EQ(f.serialize(buffer.data(), &length, sample, DDS_XCDR2_DATA_REPRESENTATION), DDS_RETCODE_OK);
    // Representation 1 is refused. The failed call gets the address of length, so the decoding
    // below goes by buffer.size() instead.
    EXPECT_EQ(f.serialize(buffer.data(), &length, sample, 1), DDS_RETCODE_ERROR);
    T back;
    // The record is a plain local with no contents yet, so it has to be initialized before
    // decoding writes into its strings and sequences.
    ASSERT_EQ(f.initialize(&back), DDS_RETCODE_OK);
    EXPECT_EQ(f.deserialize(&back, buffer.data(), static_cast<DDS_UnsignedLong>(buffer.size())), DDS_RETCODE_OK);
    // Two octets do not even hold the four-octet header. The record must still finalize properly
    // after the failure.
    EXPECT_EQ(f.deserialize(&back, buffer.data(), 2), DDS_RETCODE_ERROR);
    EXPECT_EQ(f.finalize(&back), DDS_RETCODE_OK);

    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(f.to_string(sample, nullptr, &size, &property), DDS_RETCODE_OK);
    // The size counts the terminating null, so a size of 1 would mean empty text.
    EXPECT_GT(size, 1u);
    // A null buffer is a size query, but a null format property or a null sample is an error.
    EXPECT_EQ(f.to_string(sample, nullptr, &size, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(f.to_string(nullptr, nullptr, &size, &property), DDS_RETCODE_BAD_PARAMETER);
    DDS_TypeDeallocationParams_t release = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    EXPECT_EQ(f.delete_w_params(sample, &release), DDS_RETCODE_OK);
}

// Fills SupportForms by position, so the names must stay in the order of its fields. Initialize
// and finalize have the same signature, and swapping them would still compile.
#define SUPPORT_FORMS(T) \
    SupportForms<T> { \
        T##TypeSupport_create_data_w_params, T##TypeSupport_delete_data_w_params, T##TypeSupport_initialize_data, \
                T##TypeSupport_finalize_data, T##TypeSupport_serialize_data_to_cdr_buffer_ex, \
                T##TypeSupport_deserialize_data_from_cdr_buffer, T##TypeSupport_data_to_string, \
                T##TypeSupport_get_typecode, T##_get_typecode \
    }

TEST(GeneratedTypeTable, ChannelTypeSupportsHaveTheWholeFamily)
{
    exerciseSupportForms(SUPPORT_FORMS(DDS_VirtualSubscriptionBuiltinTopicData));
    exerciseSupportForms(SUPPORT_FORMS(DDS_InstanceStateDataResponse));
    DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize();
    DDS_InstanceStateDataResponseTypeSupport_finalize();

    // Starts false, and is set back to false before the second call, so a true value can only come
    // from the function under test.
    DDS_Boolean consistent = DDS_BOOLEAN_FALSE;
    // The reader is null, yet the call succeeds: the answer does not depend on a reader.
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataDataReader_is_data_consistent(nullptr, &consistent, nullptr,
                                                                                   nullptr),
              DDS_RETCODE_OK);
    EXPECT_TRUE(consistent);
    consistent = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_InstanceStateDataResponseDataReader_is_data_consistent(nullptr, &consistent, nullptr, nullptr),
              DDS_RETCODE_OK);
    EXPECT_TRUE(consistent);
    // The condition forms refuse a NULL reader as the family does.
    DDS_VirtualSubscriptionBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataDataReader_read_instance_w_condition(nullptr, &data, &infos, 1,
                                                                                          &DDS_HANDLE_NIL, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
}

// The channel types' names are exported data, readable by name from the loaded library.
TEST(GeneratedTypeTable, ChannelTypeNamesAreExportedData)
{
    // The value is not always formed from the symbol: DDS_InstanceUpdateData is named
    // DDS::InstanceTransitionData, and the last two rows use an underscore where the others use
    // colons.
    const struct {
        const char *symbol;
        const char *value;
    } rows[] = {{"DDS_InstanceStateRequestDataTYPENAME", "DDS::InstanceStateRequestData"},
                {"DDS_InstanceUpdateDataTYPENAME", "DDS::InstanceTransitionData"},
                {"DDS_InstanceStateDataResponseTYPENAME", "DDS::InstanceStateDataResponse"},
                {"DDS_ServiceRequestTYPENAME", "DDS_ServiceRequest"},
                {"DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME", "DDS_VirtualSubscriptionBuiltinTopicData"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.symbol);
        // dlsym gives the address of the variable, which is itself a pointer to the text, so one
        // dereference is needed to reach the name.
        auto *const *name = static_cast<const char *const *>(dlsym(RTLD_DEFAULT, row.symbol));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(*name, row.value);
    }
    EXPECT_STREQ(DDS_ServiceRequestTypeSupport_get_type_name(), DDS_ServiceRequestTYPENAME);
    // For this type the exported name and the type code's name agree, unlike for the virtual
    // subscription, whose two names differ.
    EXPECT_STREQ(DDS_TypeCode_name(DDS_InstanceStateDataResponse_get_typecode(), nullptr),
                 DDS_InstanceStateDataResponseTYPENAME);
}

}  // namespace
