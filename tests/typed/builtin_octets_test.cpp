// The builtin octets and keyed octets types: their serialized forms and what bad or hostile input
// does to them, sample copies and sequences, their registration with a participant, and typed
// writers and readers that carry them between two participants (by loan and by copy, keyed
// instances looked up and disposed by key).
#include <cstring>
#include <string>
#include <vector>

#include "builtin/dds_c_builtin_octets_buffer.h"
#include "cdr/cdr_stream.h"
#include "dave/type/dave_type_plugin.h"
#include "osapi/osapi_heap.h"
#include "typed_fixture.h"

namespace {

using typedtest::TypedTest;
using namespace std::chrono_literals;

using Bytes = std::vector<uint8_t>;

// Serialization takes two passes: the first call has a null buffer and yields the size, the second
// fills a vector of that size. A refusal in either pass comes back as an empty vector. That cannot
// be confused with success, because even an empty sample takes a four-octet header and a
// four-octet length, 8 octets in all.
Bytes serializedOctets(const DDS_Octets *sample, DDS_Short representation)
{
    DDS_UnsignedLong length = 0;
    if (!DDS_OctetsPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, sample, representation)) {
        return {};
    }
    Bytes out(length);
    if (!DDS_OctetsPlugin_serialize_to_cdr_buffer_ex(reinterpret_cast<char *>(out.data()), &length, sample,
                                                    representation)) {
        return {};
    }
    // The length is passed by address again in the second pass, so the vector is cut to what that
    // pass reports and not to the earlier estimate.
    out.resize(length);
    return out;
}

// The same two passes as serializedOctets, for a sample with a key. Callers that go on to use the
// result check first that it is not empty, since that is the only sign of a refusal.
Bytes serializedKeyed(const DDS_KeyedOctets *sample, DDS_Short representation)
{
    DDS_UnsignedLong length = 0;
    if (!DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, sample, representation)) {
        return {};
    }
    Bytes out(length);
    if (!DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer_ex(reinterpret_cast<char *>(out.data()), &length, sample,
                                                         representation)) {
        return {};
    }
    out.resize(length);
    return out;
}

// Copies the octets out, so the result outlives the sample or a loan it came from. The length test
// comes first because an empty sample may have a null value, and a zero or negative length must
// not reach the pointer arithmetic.
Bytes octetsOf(const DDS_Octets &sample)
{
    return sample.length > 0 ? Bytes(sample.value, sample.value + sample.length) : Bytes {};
}

// The wire forms: XCDR1 is the length and the octets after the header; XCDR2 marks the appendable
// type delimited (id 9) with a delimiter header first; the keyed type puts its key string first.
// Every form reads back into a sample that held something else before.
TEST(OctetsPlugin, SerializedFormsAndRoundTrip)
{
    unsigned char abc[] = {'a', 'b', 'c'};
    struct Case {
        DDS_Long length;
        unsigned char *value;
        DDS_Short representation;
        Bytes bytes;
    };
    // In the XCDR2 rows the delimiter counts what follows it: 4 for the empty sample, which is the
    // length field alone, and 7 for "abc", which is the length field plus three octets. The XCDR1
    // rows go straight from the header to the length.
    const Case cases[] = {
            {0, nullptr, DDS_XCDR_DATA_REPRESENTATION, {0, 1, 0, 0, 0, 0, 0, 0}},
            {0, nullptr, DDS_XCDR2_DATA_REPRESENTATION, {0, 9, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}},
            {3, abc, DDS_XCDR_DATA_REPRESENTATION, {0, 1, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}},
            {3, abc, DDS_XCDR2_DATA_REPRESENTATION, {0, 9, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " representation " + std::to_string(c.representation));
        // The sample only borrows c.value, so it is never finalized or deleted; the octets belong
        // to the array on the stack.
        DDS_Octets sample {c.length, c.value};
        const Bytes bytes = serializedOctets(&sample, c.representation);
        EXPECT_EQ(bytes, c.bytes);
        // The target has room for 8 octets, more than any case needs, so the comparison below
        // depends on the length that the read sets and not on the size of the storage.
        DDS_Octets *back = DDS_Octets_new_w_size(8);
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(DDS_OctetsPlugin_deserialize_from_cdr_buffer(back, reinterpret_cast<const char *>(bytes.data()),
                                                                static_cast<DDS_UnsignedLong>(bytes.size())));
        // For the empty cases this builds a range from a null pointer to null plus 0, which C++
        // allows and which gives an empty vector.
        EXPECT_EQ(octetsOf(*back), Bytes(c.value, c.value + c.length));
        DDS_Octets_delete(back);
    }

    unsigned char xy[] = {'x', 'y'};
    // The key member is a plain char pointer, hence the cast. The literal is only borrowed, so
    // this sample must not be finalized, and nothing may write through its key.
    DDS_KeyedOctets keyed {const_cast<char *>("a"), 0, nullptr};
    // The key's length is 2 because it counts the terminating NUL. The key ends at offset 10, so
    // two octets of padding bring the value's length to offset 12, a multiple of 4. With a value
    // length of 0 the form ends there, at 16 octets.
    EXPECT_EQ(serializedKeyed(&keyed, DDS_XCDR_DATA_REPRESENTATION),
              (Bytes {0, 1, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0}));
    keyed.length = 2;
    keyed.value = xy;
    const Bytes bytes = serializedKeyed(&keyed, DDS_XCDR2_DATA_REPRESENTATION);
    // The delimiter 14 is the sum of 4 for the key's length, 2 for "a" and its NUL, 2 of padding,
    // 4 for the value's length and 2 for the octets. Nothing is padded after the value.
    EXPECT_EQ(bytes, (Bytes {0, 9, 0, 0, 14, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 'x', 'y'}));
    // This target is made without any sizes, yet the read has to succeed, so deserializing
    // provides the storage it needs. The record copy, tested further down, differs: it refuses a
    // destination without storage.
    DDS_KeyedOctets *back = DDS_KeyedOctets_new();
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(back, reinterpret_cast<const char *>(bytes.data()),
                                                                 static_cast<DDS_UnsignedLong>(bytes.size())));
    EXPECT_STREQ(back->key, "a");
    // A wrong length has to stop the test here, because the comparison below reads two octets from
    // the value.
    ASSERT_EQ(back->length, 2);
    EXPECT_EQ(std::memcmp(back->value, xy, 2), 0);
    DDS_KeyedOctets_delete(back);
}

// Samples that cannot be written are refused, and so is input that lies: a length that is
// negative or larger than what follows is refused before anything is allocated, and truncated
// input at every cut fails without a leak.
TEST(OctetsPlugin, BadInputIsRefused)
{
    // On the way in, length tells how much room the buffer has. 64 octets are ample for the
    // samples below, so a refusal comes from the sample or the arguments and not from lack of
    // space.
    DDS_UnsignedLong length = 64;
    char buffer[64];
    DDS_Octets negative {-1, nullptr};
    // A null value is valid only together with length 0. Here three octets are announced and there
    // is nowhere to read them from.
    DDS_Octets missing {3, nullptr};
    EXPECT_FALSE(DDS_OctetsPlugin_serialize_to_cdr_buffer(buffer, &length, &negative));
    EXPECT_FALSE(DDS_OctetsPlugin_serialize_to_cdr_buffer(buffer, &length, &missing));
    EXPECT_FALSE(DDS_OctetsPlugin_serialize_to_cdr_buffer(buffer, &length, nullptr));
    // An empty value is fine for the keyed type, but a null key is not: the serialized form needs
    // a key string, even if it is an empty one.
    DDS_KeyedOctets noKey {nullptr, 0, nullptr};
    EXPECT_FALSE(DDS_KeyedOctetsPlugin_serialize_to_cdr_buffer(buffer, &length, &noKey));
    DDS_Octets empty {0, nullptr};
    // The sample is valid and the room sufficient, so this refusal rests on the last argument,
    // which is neither of the two representations used elsewhere in these tests.
    EXPECT_FALSE(DDS_OctetsPlugin_serialize_to_cdr_buffer_ex(buffer, &length, &empty, 7));
    length = 7;  // one short of the 8 octets an empty sample takes
    EXPECT_FALSE(DDS_OctetsPlugin_serialize_to_cdr_buffer(buffer, &length, &empty));

    struct Hostile {
        const char *what;
        Bytes bytes;
    };
    // Each entry is wrong in one respect. 0xffffffff reads as length -1. 0x7fffffff is the largest
    // positive length, with two octets behind it, so a bounds check that added a position to it
    // would overflow. The delimiter announces 255 octets where four follow. The last entry would
    // be a proper empty sample but for its identifier.
    const Hostile hostile[] = {
            {"negative length", {0, 1, 0, 0, 0xff, 0xff, 0xff, 0xff}},
            {"length past the end", {0, 1, 0, 0, 0xff, 0xff, 0xff, 0x7f, 1, 2}},
            {"delimiter past the end", {0, 9, 0, 0, 0xff, 0, 0, 0, 0, 0, 0, 0}},
            {"unknown encapsulation", {0, 0x42, 0, 0, 0, 0, 0, 0}},
    };
    for (const Hostile &h : hostile) {
        SCOPED_TRACE(h.what);
        DDS_Octets *sample = DDS_Octets_new();
        ASSERT_NE(sample, nullptr);
        EXPECT_FALSE(DDS_OctetsPlugin_deserialize_from_cdr_buffer(
                sample, reinterpret_cast<const char *>(h.bytes.data()), static_cast<DDS_UnsignedLong>(h.bytes.size())));
        // A refused read must leave the sample in a state that can still be used and deleted, here
        // with length 0 and not the length claimed by the input.
        EXPECT_EQ(sample->length, 0);
        DDS_Octets_delete(sample);
    }

    unsigned char payload[5] = {1, 2, 3, 4, 5};
    // In XCDR2 this sample takes 25 octets: header 4, delimiter 4, key length 4, "key" with its
    // NUL 4, value length 4 and payload 5. No padding is needed, as the key happens to end on a
    // multiple of 4.
    DDS_KeyedOctets keyed {const_cast<char *>("key"), 5, payload};
    const Bytes bytes = serializedKeyed(&keyed, DDS_XCDR2_DATA_REPRESENTATION);
    ASSERT_FALSE(bytes.empty());
    // The cuts run from 0 to one octet short of the whole, so they fall inside each field once.
    // The vector still holds the full sample behind the cut, so a read that ignored the given
    // length would succeed and be caught by the expectation. A new sample each time gives the
    // delete a partly filled one to release.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        DDS_KeyedOctets *sample = DDS_KeyedOctets_new();
        ASSERT_NE(sample, nullptr);
        EXPECT_FALSE(DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(
                sample, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(cut)))
                << cut;
        DDS_KeyedOctets_delete(sample);
    }
    // The input is complete here, so the null target alone is the reason for the refusal.
    EXPECT_FALSE(DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(nullptr, reinterpret_cast<const char *>(bytes.data()),
                                                                   static_cast<DDS_UnsignedLong>(bytes.size())));
}

// The value (length and octets) written and read through the plug-in's serialize and deserialize
// with a stream of either byte order: big-endian lengths, the length aligned on 4 from the
// alignment origin with its padding zeroed (a key of odd length before it), and a stream cut short
// anywhere refused with the stream marked failed, on the write and on the read.
TEST(OctetsPlugin, ValueInBothByteOrdersAndStreamsCutShort)
{
    unsigned char abc[] = {'a', 'b', 'c'};
    struct Case {
        uint16_t id;
        bool keyed;
        Bytes bytes;
    };
    // The bytes serve twice: as the expected output, once 0xEE has been replaced by 0, and as the
    // input of the read. The read therefore meets padding that is not zero and has to step over it
    // without looking at it. In the keyed rows the key ends at offset 10 and the length sits at
    // offset 12.
    const Case cases[] = {
            {VOX_CDR_ENCAPSULATION_ID_CDR_BE, false, {0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'}},
            {VOX_CDR_ENCAPSULATION_ID_CDR_LE, false, {0, 1, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}},
            {VOX_CDR_ENCAPSULATION_ID_CDR2_BE, false, {0, 8, 0, 0, 0, 0, 0, 7, 0, 0, 0, 3, 'a', 'b', 'c'}},
            {VOX_CDR_ENCAPSULATION_ID_CDR_BE, true,
             {0, 0, 0, 0, 0, 0, 0, 2, 'k', 0, 0xEE, 0xEE, 0, 0, 0, 3, 'a', 'b', 'c'}},
            {VOX_CDR_ENCAPSULATION_ID_CDR_LE, true,
             {0, 1, 0, 0, 2, 0, 0, 0, 'k', 0, 0xEE, 0xEE, 3, 0, 0, 0, 'a', 'b', 'c'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.keyed ? " keyed" : ""));
        DDS_Octets plain {3, abc};
        DDS_KeyedOctets keyed {const_cast<char *>("k"), 3, abc};
        // Runs one write over a fresh stream that may use room octets of the buffer, and returns
        // the number written, or 0 when refused. Zero is unambiguous, as a successful write
        // includes the header. Each call also checks that the stream's status is nonzero exactly
        // when the write was refused.
        auto write = [&](char *buffer, uint32_t room) {
            VOXCdrStream stream;
            VOXCdrStream_init(&stream);
            VOXCdrStream_set(&stream, buffer, room);
            const bool ok = c.keyed ? DDS_KeyedOctetsPlugin_serialize(nullptr, &keyed, &stream, 1, c.id, 1, nullptr)
                                    : DDS_OctetsPlugin_serialize(nullptr, &plain, &stream, 1, c.id, 1, nullptr);
            EXPECT_EQ(ok, stream._status == 0) << "a failed write marks the stream";
            return ok ? VOXCdrStream_getCurrentPositionOffset(&stream) : 0u;
        };
        // The four spare octets let the size check below show that the write stops by itself at
        // the end of the value, not because the room ran out.
        Bytes written(c.bytes.size() + 4, 0xEE);  // 0xEE shows padding left unwritten
        ASSERT_EQ(write(reinterpret_cast<char *>(written.data()), static_cast<uint32_t>(written.size())),
                  c.bytes.size());
        // The spare tail still holds 0xEE and must go before the comparison, otherwise the sizes
        // would differ.
        written.resize(c.bytes.size());
        Bytes expected = c.bytes;
        for (uint8_t &octet : expected) {
            octet = octet == 0xEE ? 0 : octet;  // the padding, zeroed
        }
        EXPECT_EQ(written, expected);
        for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
            // With cut + 1 octets the vector is never empty, so at cut 0 the stream gets a real
            // address together with a room of 0. The stream is told about cut octets, not about
            // the extra one.
            Bytes room(cut + 1);
            EXPECT_EQ(write(reinterpret_cast<char *>(room.data()), static_cast<uint32_t>(cut)), 0u) << cut;
        }

        // Unlike the loop for the writes, this one includes the full size. The success at the last
        // step shows that the earlier refusals are due to the cut and not to the input itself.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            // Only the octets before the cut are copied, into a vector of their own, so the rest
            // of the sample does not lie behind the end of the stream.
            Bytes input(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            VOXCdrStream stream;
            VOXCdrStream_init(&stream);
            VOXCdrStream_set(&stream, reinterpret_cast<char *>(input.data()), static_cast<uint32_t>(cut));
            bool ok = false;
            Bytes value;
            if (c.keyed) {
                DDS_KeyedOctets *back = DDS_KeyedOctets_new();
                ASSERT_NE(back, nullptr);
                // The plug-in's deserialize takes the address of the sample pointer, not the
                // pointer itself. The endpoint data is null here, so no endpoint's bound comes
                // into play.
                ok = DDS_KeyedOctetsPlugin_deserialize(nullptr, &back, nullptr, &stream, 1, 1, nullptr);
                if (ok) {
                    EXPECT_STREQ(back->key, "k");
                    value.assign(back->value, back->value + back->length);
                }
                // Deleted whether the read succeeded or not, so a sample abandoned in the middle,
                // for example with a key but no value, has to be releasable too.
                DDS_KeyedOctets_delete(back);
            } else {
                DDS_Octets *back = DDS_Octets_new();
                ASSERT_NE(back, nullptr);
                ok = DDS_OctetsPlugin_deserialize(nullptr, &back, nullptr, &stream, 1, 1, nullptr);
                if (ok) {
                    value = octetsOf(*back);
                }
                DDS_Octets_delete(back);
            }
            EXPECT_EQ(ok, cut == c.bytes.size()) << cut;
            if (ok) {
                EXPECT_EQ(value, Bytes(abc, abc + 3));
                // The position counts from the start of the buffer, header included. Equality with
                // the full size shows that the read consumed the whole sample and nothing beyond
                // it.
                EXPECT_EQ(VOXCdrStream_getCurrentPositionOffset(&stream), c.bytes.size());
            }
        }
    }
}

// A reader's read of a whole received payload in place answers as the plug-in's deserialize over
// a stream does, for every payload: the common XCDR1 forms in both byte orders, lengths at and over
// the endpoint's bound, negative or past the payload, payloads cut short, other encapsulations and
// the keyed type (these through the stream), each into a sample that held other octets before.
TEST(OctetsPlugin, PayloadReadInPlaceAnswersAsTheStreamRead)
{
    // Keeps together what one attached plug-in needs for its reads and for its later release: pd
    // is the result of onParticipantAttached and ed the result of onEndpointAttached.
    struct Endpoint {
        DAVETypePlugin *plugin;
        void *pd;
        void *ed;
    };
    // Attaches a plug-in as a reader would have it, but without a real participant or reader. The
    // order matters, since the result of the participant step is an argument of the endpoint step.
    // The info is zeroed first, then the bound is put in the maxSize slot of the given kind.
    auto attach = [](DAVETypePlugin *plugin, int32_t kind, int32_t bound) {
        Endpoint e {plugin, nullptr, nullptr};
        e.pd = plugin->onParticipantAttached(nullptr, nullptr, VOX_TRUE, nullptr, plugin->typeCode);
        DAVETypePluginEndpointInfo info {};
        info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER;
        info.typePlugin = plugin;
        info.builtinTypes.maxSize[kind] = bound;
        e.ed = plugin->onEndpointAttached(e.pd, &info, VOX_TRUE, nullptr, nullptr);
        return e;
    };
    // The bound of 8 is what the cases below are built around: a value of 8 octets has to be read
    // and one of 9 refused, although its payload is complete.
    Endpoint plain = attach(DDS_OctetsPlugin_new(), DAVE_TYPE_PLUGIN_BUILTIN_OCTETS, 8);
    Endpoint keyed = attach(DDS_KeyedOctetsPlugin_new(), DAVE_TYPE_PLUGIN_BUILTIN_KEYED_OCTETS, 8);
    ASSERT_NE(plain.ed, nullptr);
    ASSERT_NE(keyed.ed, nullptr);
    // The predicate answers true for both octets plug-ins, keyed or not. The string plug-in and a
    // null pointer show the other answer.
    EXPECT_TRUE(DDS_OctetsPlugin_is_octets_pluginI(plain.plugin));
    EXPECT_TRUE(DDS_OctetsPlugin_is_octets_pluginI(keyed.plugin));
    DAVETypePlugin *string = DDS_StringPlugin_new();
    EXPECT_FALSE(DDS_OctetsPlugin_is_octets_pluginI(string));
    EXPECT_FALSE(DDS_OctetsPlugin_is_octets_pluginI(nullptr));
    DDS_StringPlugin_delete(string);

    // ok is the verdict expected of both reads, and value is compared only when ok is true, so
    // refused cases leave it empty.
    struct Case {
        const char *name;
        bool keyed;
        Bytes payload;
        bool ok;
        Bytes value;
    };
    const Bytes abc {'a', 'b', 'c'};
    // Some rows show what is tolerated: identifier 3 is read like identifier 1, and a nonzero
    // options octet or three octets after the value do no harm. Others show the limits: identifier
    // 4 is refused, and so is {1, 1}, whose low octet alone would look familiar. "length past the
    // payload" announces 4 octets with 3 present, and "no length" has three octets where the
    // length needs four.
    const Case cases[] = {
            {"big endian", false, {0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'}, true, abc},
            {"little endian", false, {0, 1, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}, true, abc},
            {"parameter list id", false, {0, 3, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}, true, abc},
            {"options and trailing octets", false, {0, 1, 0, 3, 3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0}, true, abc},
            {"same length as held", false, {0, 1, 0, 0, 2, 0, 0, 0, 'p', 'q'}, true, {'p', 'q'}},
            {"empty", false, {0, 1, 0, 0, 0, 0, 0, 0}, true, {}},
            {"at the bound", false, {0, 1, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, true, {1, 2, 3, 4, 5, 6, 7, 8}},
            {"over the bound", false, {0, 1, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, {}},
            {"negative length", false, {0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false, {}},
            {"length past the payload", false, {0, 0, 0, 0, 0, 0, 0, 4, 'a', 'b', 'c'}, false, {}},
            {"no length", false, {0, 1, 0, 0, 3, 0, 0}, false, {}},
            {"header only", false, {0, 1, 0, 0}, false, {}},
            {"nothing", false, {}, false, {}},
            {"unknown encapsulation", false, {0, 4, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}, false, {}},
            {"high identifier octet", false, {1, 1, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}, false, {}},
            {"delimited", false, {0, 8, 0, 0, 0, 0, 0, 7, 0, 0, 0, 3, 'a', 'b', 'c'}, true, abc},
            {"keyed", true, {0, 1, 0, 0, 2, 0, 0, 0, 'k', 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}, true, abc},
            {"keyed cut short", true, {0, 1, 0, 0, 2, 0, 0, 0, 'k', 0, 0, 0, 3, 0, 0, 0, 'a', 'b'}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Endpoint &e = c.keyed ? keyed : plain;
        // Both reads start from a sample holding two other octets.
        auto held = [&] {
            // The value is allocated from VOXOsapiHeap because the sample owns it from here on: a
            // read may replace it, and deleteSample releases it at the end. A pointer to a local
            // array would not survive either.
            void *sample = e.plugin->createSample(e.ed);
            auto *value = static_cast<unsigned char *>(VOXOsapiHeap_malloc(2));
            value[0] = 'x';
            value[1] = 'y';
            if (c.keyed) {
                static_cast<DDS_KeyedOctets *>(sample)->value = value;
                static_cast<DDS_KeyedOctets *>(sample)->length = 2;
            } else {
                static_cast<DDS_Octets *>(sample)->value = value;
                static_cast<DDS_Octets *>(sample)->length = 2;
            }
            return sample;
        };
        // Reads the value through the type that fits the case. The length is tested first, so a
        // null value with length 0 gives an empty vector.
        auto valueOf = [&](void *sample) {
            const DDS_Long length = c.keyed ? static_cast<DDS_KeyedOctets *>(sample)->length
                                            : static_cast<DDS_Octets *>(sample)->length;
            const unsigned char *value = c.keyed ? static_cast<DDS_KeyedOctets *>(sample)->value
                                                 : static_cast<DDS_Octets *>(sample)->value;
            return length > 0 ? Bytes(value, value + length) : Bytes {};
        };
        // The stream takes a pointer to non-const characters, so the payload is copied out of the
        // const case. In the "nothing" case the vector is empty: its data pointer may be null and
        // the length is 0, and both reads have to refuse that.
        Bytes payload = c.payload;
        const auto length = static_cast<uint32_t>(payload.size());
        void *inPlace = held();
        // Remembers where the held octets lie, to tell later whether the read reused that storage.
        // This is followed for the plain type only.
        const unsigned char *before = c.keyed ? nullptr : static_cast<DDS_Octets *>(inPlace)->value;
        const bool inPlaceOk = DDS_OctetsPlugin_deserialize_bufferI(e.ed, inPlace, payload.data(), length) != 0;

        // A second sample, prepared in the same way, keeps the two reads independent: neither sees
        // what the other left behind.
        void *streamed = held();
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(payload.data()), length);
        const bool streamOk = e.plugin->deserialize(e.ed, &streamed, nullptr, &stream, VOX_TRUE, VOX_TRUE, nullptr) != 0;

        // Both verdicts are compared with the expected one and not just with each other, so two
        // reads that agree on a wrong answer still fail.
        EXPECT_EQ(inPlaceOk, c.ok);
        EXPECT_EQ(streamOk, c.ok);
        if (c.ok) {
            EXPECT_EQ(valueOf(inPlace), c.value);
            EXPECT_EQ(valueOf(streamed), c.value);
            // The storage check applies where the new value has two octets, like the one held
            // before. "same length as held" replaces 'x', 'y' with 'p', 'q', and the address must
            // not change, so no new allocation took place.
            if (c.keyed) {
                EXPECT_STREQ(static_cast<DDS_KeyedOctets *>(inPlace)->key, "k");
            } else if (c.value.size() == 2) {
                EXPECT_EQ(static_cast<DDS_Octets *>(inPlace)->value, before) << "storage of the same length reused";
            }
        }
        // Both samples are released through the plug-in for refused payloads too, so a failed read
        // must leave them fit for deletion.
        e.plugin->deleteSample(e.ed, inPlace);
        e.plugin->deleteSample(e.ed, streamed);
    }
    // 11 is the full size of the first payload: header 4, length 4 and three octets. The input is
    // good, so it is the null sample that is refused.
    EXPECT_FALSE(DDS_OctetsPlugin_deserialize_bufferI(plain.ed, nullptr, cases[0].payload.data(), 11));
    // Release runs in the reverse order of attach: endpoint, then participant, then the plug-in
    // itself, because the endpoint data was made from the participant data and both are detached
    // through the plug-in's own functions.
    for (Endpoint *e : {&plain, &keyed}) {
        e->plugin->onEndpointDetached(e->ed);
        e->plugin->onParticipantDetached(e->pd);
    }
    DDS_OctetsPlugin_delete(plain.plugin);
    DDS_KeyedOctetsPlugin_delete(keyed.plugin);
}

// The table's serialize writes what the plug-in's general write does, octet for octet, and refuses
// what it refuses (a stream without the room marked failed as it marks it): both byte orders and the parameter-list identifiers, values at and over the
// endpoint's bound, invalid values, streams of every room short of the whole and a stream that
// starts off its buffer's origin, each written through both and compared.
TEST(OctetsPlugin, TableSerializeWritesAsTheGeneralWrite)
{
    // Needs a writer's endpoint data with a bound, because both writes are given it and have to
    // apply the same limit of 8 octets.
    DAVETypePlugin *plugin = DDS_OctetsPlugin_new();
    ASSERT_NE(plugin, nullptr);
    void *pd = plugin->onParticipantAttached(nullptr, nullptr, VOX_TRUE, nullptr, plugin->typeCode);
    DAVETypePluginEndpointInfo info {};
    info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_WRITER;
    info.typePlugin = plugin;
    info.builtinTypes.maxSize[DAVE_TYPE_PLUGIN_BUILTIN_OCTETS] = 8;
    void *ed = plugin->onEndpointAttached(pd, &info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(ed, nullptr);

    // Nine octets, one more than the bound. The "over the bound" sample thus points at real data,
    // and its refusal comes from the bound alone.
    unsigned char octets[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char *name;
        uint16_t id;
        DDS_Octets sample;
        bool ok;
    };
    // ok says whether the sample can be written at all, given enough room. The largest accepted
    // one is "at the bound": header 4, length 4 and 8 octets, 16 in all. The delimited sample
    // takes 4 more than the plain one of three octets, 15.
    const Case cases[] = {
            {"big endian", VOX_CDR_ENCAPSULATION_ID_CDR_BE, {3, octets}, true},
            {"little endian", VOX_CDR_ENCAPSULATION_ID_CDR_LE, {3, octets}, true},
            {"parameter list", VOX_CDR_ENCAPSULATION_ID_PL_CDR_BE, {3, octets}, true},
            {"empty", VOX_CDR_ENCAPSULATION_ID_CDR_LE, {0, nullptr}, true},
            {"at the bound", VOX_CDR_ENCAPSULATION_ID_CDR_LE, {8, octets}, true},
            {"over the bound", VOX_CDR_ENCAPSULATION_ID_CDR_LE, {9, octets}, false},
            {"negative length", VOX_CDR_ENCAPSULATION_ID_CDR_LE, {-1, octets}, false},
            {"no value", VOX_CDR_ENCAPSULATION_ID_CDR_LE, {2, nullptr}, false},
            {"delimited", VOX_CDR_ENCAPSULATION_ID_CDR2_LE, {3, octets}, true},
            {"unknown encapsulation", 5, {3, octets}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With offset 2 the write begins at a place that is not a multiple of 4 from the start of
        // the buffer, so any difference in how the two writes work out alignment shows in the
        // octets.
        for (uint32_t offset : {0u, 2u}) {
            // Both writes into rooms of every size up to the whole and a little more; 0xEE marks
            // octets left unwritten.
            for (uint32_t room = 0; room <= 24; ++room) {
                // Performs one write, through the table or through the general function, and hands
                // back the octets up to where the stream stopped along with its status. On a
                // refusal this includes what had been written before the failure, so the two ways
                // must match even in how far they got.
                auto write = [&](bool table, Bytes *out, int *status) {
                    Bytes buffer(offset + room, 0xEE);
                    VOXCdrStream stream;
                    VOXCdrStream_init(&stream);
                    VOXCdrStream_set(&stream, reinterpret_cast<char *>(buffer.data()), offset + room);
                    // Moves the stream forward by hand. The buffer was made offset octets larger,
                    // so the room behind the new position is still exactly room octets.
                    stream._currentPosition += offset;
                    const bool ok =
                            table ? plugin->serialize(ed, &c.sample, &stream, VOX_TRUE, c.id, VOX_TRUE, nullptr) != 0
                                  : DDS_OctetsPlugin_serialize(ed, &c.sample, &stream, VOX_TRUE, c.id, VOX_TRUE,
                                                               nullptr) != 0;
                    *status = stream._status;
                    // Cutting the buffer at the current position turns the position into the
                    // vector's size. One comparison then covers both the octets and the place
                    // where the write ended. The skipped octets at the front stay 0xEE in both
                    // results.
                    buffer.resize(static_cast<std::size_t>(stream._currentPosition -
                                                           reinterpret_cast<char *>(buffer.data())));
                    *out = buffer;
                    return ok;
                };
                Bytes viaTable;
                Bytes viaGeneral;
                int tableStatus = 0;
                int generalStatus = 0;
                const bool tableOk = write(true, &viaTable, &tableStatus);
                const bool generalOk = write(false, &viaGeneral, &generalStatus);
                EXPECT_EQ(tableOk, generalOk) << offset << " " << room;
                EXPECT_EQ(viaTable, viaGeneral) << offset << " " << room;
                EXPECT_EQ(tableStatus, generalStatus) << "the stream marked failed alike, " << room;
                // An invalid sample must be refused at each room. For a valid one the expected
                // answer is checked at the largest room; below that, the comparison with the
                // general write decides.
                if (!c.ok || room == 24) {
                    EXPECT_EQ(tableOk, c.ok) << room;  // 24 octets hold every sample here
                }
            }
        }
    }
    plugin->onEndpointDetached(ed);
    plugin->onParticipantDetached(pd);
    DDS_OctetsPlugin_delete(plugin);
}

// The plug-in support forms: samples and key holders sized by an endpoint's configuration (none
// for an unbounded one), the pool callbacks, and the sized forms' refusals.
TEST(OctetsPluginSupport, SamplesAndKeyHoldersSizedByTheEndpoint)
{
    // The checks below rely on the first two numbers: 100 octets of value storage and 8 characters
    // of key storage.
    DAVETypePluginDefaultEndpointBuiltinTypeConfigData bounded {100, 8, 0, 16};
    DAVETypePluginDefaultEndpointBuiltinTypeConfigData unbounded {DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED,
                                                                  DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED, 0, 16};
    DDS_KeyedOctets *keyed = DDS_KeyedOctetsPluginSupport_create_data_exI(DDS_BOOLEAN_TRUE, &bounded);
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(keyed->key, nullptr);
    EXPECT_STREQ(keyed->key, "");
    EXPECT_NE(keyed->value, nullptr);
    EXPECT_EQ(keyed->length, 0);
    // Seven characters fill the key storage up to its last place, and the 100 octets do the same
    // for the value. Storage smaller than configured would be overrun here, which a memory checker
    // reports.
    std::memset(keyed->key, 'k', 7);  // the key storage holds key_alloc_size characters with the NUL
    std::memset(keyed->value, 1, 100);
    DDS_KeyedOctetsPluginSupport_destroy_data_exI(keyed, DDS_BOOLEAN_TRUE);
    // The cast gives both list elements the same pointer type. With a bare nullptr the element
    // type of the list could not be deduced. The two configurations lead to the same result: a
    // holder with neither key nor value storage.
    for (const auto *config : {&unbounded, static_cast<DAVETypePluginDefaultEndpointBuiltinTypeConfigData *>(nullptr)}) {
        DDS_KeyedOctets *bare = DDS_KeyedOctetsPluginSupport_create_key_exI(DDS_BOOLEAN_TRUE, config);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->key, nullptr);
        EXPECT_EQ(bare->value, nullptr);
        DDS_KeyedOctetsPluginSupport_destroy_key(bare);
    }

    void *pooled = nullptr;
    // The pool callbacks work through the address of an untyped pointer: create stores the new
    // sample there, and destroy sets it back to null. That is why a second destroy finds nothing
    // to do, and why the same variable can serve the key holder next.
    ASSERT_TRUE(DDS_OctetsPluginSupport_create_dataI(&pooled, &bounded));
    ASSERT_NE(pooled, nullptr);
    EXPECT_NE(static_cast<DDS_Octets *>(pooled)->value, nullptr);
    DDS_OctetsPluginSupport_destroy_dataI(&pooled);
    EXPECT_EQ(pooled, nullptr);
    DDS_OctetsPluginSupport_destroy_dataI(&pooled);  // already gone: nothing
    ASSERT_TRUE(DDS_KeyedOctetsPluginSupport_create_keyI(&pooled, &bounded));
    EXPECT_NE(static_cast<DDS_KeyedOctets *>(pooled)->key, nullptr);
    DDS_KeyedOctetsPluginSupport_destroy_keyI(&pooled);
    // Without a place to store the sample, creation has to report failure.
    EXPECT_FALSE(DDS_OctetsPluginSupport_create_dataI(nullptr, &bounded));

    EXPECT_EQ(DDS_OctetsPluginSupport_create_data_w_size(-1), nullptr);
    // A key size of 0 is refused because not even the terminating NUL would fit.
    EXPECT_EQ(DDS_KeyedOctetsPluginSupport_create_data_w_size(0, 10), nullptr);
    EXPECT_EQ(DDS_OctetsPluginSupport_create_data_w_params(nullptr), nullptr);
    // These are the smallest sizes accepted: one character, which holds the NUL of an empty key,
    // and no value storage, which leaves the value null.
    DDS_KeyedOctets *smallest = DDS_KeyedOctetsPluginSupport_create_data_w_size(1, 0);
    ASSERT_NE(smallest, nullptr);
    EXPECT_STREQ(smallest->key, "");
    EXPECT_EQ(smallest->value, nullptr);
    // The support's copy brings no storage: a sample made without a size takes no copy.
    DDS_KeyedOctets *bare = DDS_KeyedOctetsPluginSupport_create_data();
    ASSERT_NE(bare, nullptr);
    unsigned char two[] = {7, 9};
    DDS_KeyedOctets source {const_cast<char *>("id"), 2, two};
    EXPECT_FALSE(DDS_KeyedOctetsPluginSupport_copy_data(bare, &source));
    DDS_KeyedOctetsPluginSupport_destroy_data(bare);
    // The key storage of one character is too small for "id", which needs three with its NUL, so
    // the copy has to enlarge it. The value storage of two octets fits exactly. What counts for
    // the copy is that storage exists, not that it is large enough.
    DDS_KeyedOctets *copy = DDS_KeyedOctetsPluginSupport_create_data_w_size(1, 2);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(DDS_KeyedOctetsPluginSupport_copy_data(copy, &source));
    EXPECT_STREQ(copy->key, "id");
    DDS_TypeDeallocationParams_t dealloc = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    DDS_KeyedOctetsPluginSupport_destroy_data_w_params(copy, &dealloc);
    DDS_KeyedOctetsPluginSupport_destroy_data(smallest);
    DDS_TypeAllocationParams_t alloc = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    DDS_Octets *plain = DDS_OctetsPluginSupport_create_data_w_params(&alloc);
    ASSERT_NE(plain, nullptr);
    DDS_OctetsPluginSupport_destroy_data(plain);
}

// Skip passes over exactly one serialized keyed sample in either encoding, and refuses one that
// ends early or carries a negative length.
TEST(OctetsPluginSupport, SkipPassesOverOneKeyedSample)
{
    unsigned char payload[5] = {1, 2, 3, 4, 5};
    DDS_KeyedOctets keyed {const_cast<char *>("key"), 5, payload};
    // The sample takes 21 octets in XCDR1, and 25 in XCDR2 because of the delimiter.
    for (DDS_Short representation : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        SCOPED_TRACE(representation);
        Bytes bytes = serializedKeyed(&keyed, representation);
        ASSERT_FALSE(bytes.empty());
        const std::size_t end = bytes.size();
        bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC, 0xDD});  // what follows the sample
        // The value end stands for the complete buffer with the four foreign octets behind the
        // sample. Cut 6 leaves two octets after the header, too few for the four-octet field that
        // comes next. The cut at end - 1 lacks just the last payload octet.
        for (std::size_t cut : {end, std::size_t {6}, end - 1}) {
            VOXCdrStream stream;
            VOXCdrStream_init(&stream);
            VOXCdrStream_set(&stream, reinterpret_cast<char *>(bytes.data()),
                             static_cast<uint32_t>(cut == end ? bytes.size() : cut));
            // The header is read (it sets the encoding); skip passes over the rest.
            ASSERT_TRUE(VOXXCdrStream_deserializeAndSetCdrEncapsulation(&stream));
            // The two flags select the parts to skip, header first and sample second. The header
            // is left out here because it has just been read and the stream already stands behind
            // it.
            const bool skipped = DDS_KeyedOctetsPlugin_skip(nullptr, &stream, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
            EXPECT_EQ(skipped, cut == end) << cut;
            if (skipped) {
                // The position has to be the end of the sample, not the end of the buffer: skip
                // must not touch the octets that follow.
                EXPECT_EQ(VOXCdrStream_getCurrentPositionOffset(&stream), end);
            }
        }
    }
    // Skipping the header alone moves past its four octets.
    Bytes header {0, 1, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(header.data()), static_cast<uint32_t>(header.size()));
    ASSERT_TRUE(DDS_KeyedOctetsPlugin_skip(nullptr, &stream, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(VOXCdrStream_getCurrentPositionOffset(&stream), 4u);
    // The header was skipped and not read, so the encoding is set by hand to the identifier it
    // carries. The stream goes on from offset 4 past the key "a" and its padding to offset 12,
    // where the length is found to be negative.
    stream._encapsulationKind = 1;
    EXPECT_FALSE(DDS_KeyedOctetsPlugin_skip(nullptr, &stream, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));  // length -1
    EXPECT_FALSE(DDS_KeyedOctetsPlugin_skip(nullptr, nullptr, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
}

// The text form names the members with their values; bad arguments are refused.
TEST(OctetsPluginSupport, DataToString)
{
    unsigned char two[] = {7, 9};
    DDS_KeyedOctets keyed {const_cast<char *>("sensor"), 2, two};
    const DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    char text[512] = {};
    // The size goes in by address as the room of the text buffer. It is set again before later
    // calls, so that a value left by one call does not decide the result of the next.
    DDS_UnsignedLong size = sizeof text;
    ASSERT_EQ(DDS_KeyedOctetsPlugin_data_to_string(&keyed, text, &size, &property), DDS_RETCODE_OK);
    const std::string shown(text);
    EXPECT_NE(shown.find("sensor"), std::string::npos) << shown;
    EXPECT_NE(shown.find("value"), std::string::npos) << shown;
    DDS_Octets plain {2, two};
    size = sizeof text;
    ASSERT_EQ(DDS_OctetsPlugin_data_to_string(&plain, text, &size, &property), DDS_RETCODE_OK);
    EXPECT_NE(std::string(text).find("value"), std::string::npos) << text;
    EXPECT_EQ(DDS_OctetsPlugin_data_to_string(nullptr, text, &size, &property), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_OctetsPlugin_data_to_string(&plain, text, nullptr, &property), DDS_RETCODE_BAD_PARAMETER);
    // A bad argument and a bad sample are told apart: a null pointer in the call gives
    // BAD_PARAMETER, while a sample that announces three octets without having them gives ERROR.
    DDS_Octets broken {3, nullptr};
    size = sizeof text;
    EXPECT_EQ(DDS_OctetsPlugin_data_to_string(&broken, text, &size, &property), DDS_RETCODE_ERROR);
}

// The record copies write into the destination's own storage: one without a value takes only an
// empty source, one without a key nothing. A destination with storage is sized to the source (never
// written past its storage); a refused copy leaves the destination as it was. Sequences give their
// fresh elements the storage first, so they copy all the same.
TEST(OctetsSample, CopiesAndSequences)
{
    EXPECT_FALSE(DDS_Octets_initialize_w_size(nullptr, 4));
    DDS_Octets small;
    // The refused call is made on a variable not yet initialized; the call after it does the real
    // initialization. Size 0 is valid and leaves the value null, which is the state the next
    // checks need.
    ASSERT_FALSE(DDS_Octets_initialize_w_size(&small, -1));
    ASSERT_TRUE(DDS_Octets_initialize_w_size(&small, 0));
    EXPECT_EQ(small.value, nullptr);
    std::vector<unsigned char> big(1000, 0xab);
    DDS_Octets source {static_cast<DDS_Long>(big.size()), big.data()};
    DDS_Octets empty {0, nullptr};
    // A thousand octets cannot go into a sample without storage, and the copy does not create any.
    // An empty source needs none, so the same destination accepts it below.
    EXPECT_FALSE(DDS_Octets_copy(&small, &source));
    EXPECT_EQ(small.value, nullptr);
    EXPECT_EQ(small.length, 0);
    EXPECT_TRUE(DDS_Octets_copy(&small, &empty));
    DDS_Octets_finalize(&small);
    // Now there is storage, if only for 4 octets, and the copy of 1000 has to enlarge it before
    // writing.
    ASSERT_TRUE(DDS_Octets_initialize_w_size(&small, 4));
    ASSERT_TRUE(DDS_Octets_copy(&small, &source));
    EXPECT_EQ(octetsOf(small), Bytes(big.begin(), big.end()));
    DDS_Octets bad {5, nullptr};
    // The source is examined before the destination is changed, so the 1000 octets copied earlier
    // are still there after the refusal.
    EXPECT_FALSE(DDS_Octets_copy(&small, &bad));
    EXPECT_EQ(small.length, 1000);
    EXPECT_FALSE(DDS_Octets_copy(nullptr, &source));

    DDS_KeyedOctets keyed;
    ASSERT_TRUE(DDS_KeyedOctets_initialize(&keyed));
    // The key has 26 characters and takes 27 with its NUL, more than any key storage given below.
    DDS_KeyedOctets keyedSource {const_cast<char *>("a longer key than the room"), 3, big.data()};
    EXPECT_FALSE(DDS_KeyedOctets_copy(&keyed, &keyedSource));  // neither key nor value
    EXPECT_EQ(keyed.key, nullptr);
    DDS_KeyedOctets_finalize(&keyed);
    ASSERT_FALSE(DDS_KeyedOctets_initialize_w_size(&keyed, 0, 10));
    ASSERT_TRUE(DDS_KeyedOctets_initialize_w_size(&keyed, 1, 0));
    // The key could have been copied, as its storage can grow, but the value cannot. The key must
    // still be empty afterwards: a copy is done in full or not at all.
    EXPECT_FALSE(DDS_KeyedOctets_copy(&keyed, &keyedSource));  // a key but no value
    EXPECT_STREQ(keyed.key, "");
    DDS_KeyedOctets_finalize(&keyed);
    // Both parts have storage that is too small, 1 character against 27 and 2 octets against 3, so
    // a successful copy shows that both are enlarged.
    ASSERT_TRUE(DDS_KeyedOctets_initialize_w_size(&keyed, 1, 2));
    ASSERT_TRUE(DDS_KeyedOctets_copy(&keyed, &keyedSource));
    EXPECT_STREQ(keyed.key, keyedSource.key);
    EXPECT_EQ(keyed.length, 3);
    // Losing its key makes the source invalid. The destination keeps the long key, and it is used
    // again below as the source for the sequence element.
    keyedSource.key = nullptr;
    EXPECT_FALSE(DDS_KeyedOctets_copy(&keyed, &keyedSource));
    EXPECT_STREQ(keyed.key, "a longer key than the room");

    DDS_OctetsSeq from = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetsSeq to = DDS_SEQUENCE_INITIALIZER;
    // New elements have no storage, so element 1 gets an octet of its own before the record copy,
    // which would refuse it otherwise. Element 0 stays as it is, to have an empty sample in the
    // sequence as well.
    ASSERT_TRUE(DDS_OctetsSeq_ensure_length(&from, 2, 2));
    ASSERT_TRUE(DDS_Octets_initialize_w_size(DDS_OctetsSeq_get_reference(&from, 1), 1));
    ASSERT_TRUE(DDS_Octets_copy(DDS_OctetsSeq_get_reference(&from, 1), &source));
    // The target sequence starts with no elements at all. No storage has to be prepared for it by
    // hand, in contrast to the single record above.
    ASSERT_TRUE(DDS_OctetsSeq_copy(&to, &from));
    EXPECT_EQ(DDS_OctetsSeq_get_reference(&to, 0)->length, 0);
    EXPECT_EQ(octetsOf(*DDS_OctetsSeq_get_reference(&to, 1)), Bytes(big.begin(), big.end()));
    DDS_OctetsSeq_finalize(&from);
    DDS_OctetsSeq_finalize(&to);

    DDS_KeyedOctetsSeq keyedFrom = DDS_SEQUENCE_INITIALIZER;
    DDS_KeyedOctetsSeq keyedTo = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_KeyedOctetsSeq_ensure_length(&keyedFrom, 1, 1));
    ASSERT_TRUE(DDS_KeyedOctets_initialize_w_size(DDS_KeyedOctetsSeq_get_reference(&keyedFrom, 0), 1, 1));
    ASSERT_TRUE(DDS_KeyedOctets_copy(DDS_KeyedOctetsSeq_get_reference(&keyedFrom, 0), &keyed));
    ASSERT_TRUE(DDS_KeyedOctetsSeq_copy(&keyedTo, &keyedFrom));
    EXPECT_STREQ(DDS_KeyedOctetsSeq_get_reference(&keyedTo, 0)->key, "a longer key than the room");
    EXPECT_EQ(DDS_KeyedOctetsSeq_get_reference(&keyedTo, 0)->length, 3);
    DDS_KeyedOctetsSeq_finalize(&keyedFrom);
    DDS_KeyedOctetsSeq_finalize(&keyedTo);

    DDS_StringWrapperSeq wrappers = DDS_SEQUENCE_INITIALIZER;
    DDS_StringWrapperSeq wrapperCopies = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringWrapperSeq_ensure_length(&wrappers, 1, 1));
    // The wrapper owns its string, which is why it is a duplicate and not the literal, and why it
    // is finalized below.
    DDS_StringWrapper text {DDS_String_dup("text")};
    // The same rule holds for string wrappers: a destination whose value is null is refused. An
    // owned empty string, set next, is enough to make the copy possible, and the element then
    // releases it like any other.
    EXPECT_FALSE(DDS_StringWrapper_copy(DDS_StringWrapperSeq_get_reference(&wrappers, 0), &text));
    DDS_StringWrapperSeq_get_reference(&wrappers, 0)->value = DDS_String_dup("");
    ASSERT_TRUE(DDS_StringWrapper_copy(DDS_StringWrapperSeq_get_reference(&wrappers, 0), &text));
    ASSERT_TRUE(DDS_StringWrapperSeq_copy(&wrapperCopies, &wrappers));
    EXPECT_STREQ(DDS_StringWrapperSeq_get_reference(&wrapperCopies, 0)->value, "text");
    DDS_StringWrapper_finalize(&text);
    DDS_StringWrapperSeq_finalize(&wrappers);
    DDS_StringWrapperSeq_finalize(&wrapperCopies);

    DDS_Octets_finalize(&small);
    DDS_KeyedOctets_finalize(&keyed);
}

// Adds a second participant to the fixture, so that writer and reader belong to different
// participants, together with the helpers to create a reader there and to wait until both ends
// have found each other.
class OctetsTypedTest : public TypedTest {
protected:
    void TearDown() override
    {
        // A DDS participant can be deleted only once its contained entities are gone, so these go
        // first. The whole step precedes the base class's TearDown because it still uses factory_
        // from there. Tests that never set other_ skip it.
        if (other_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other_), DDS_RETCODE_OK);
        }
        TypedTest::TearDown();
    }

    // Creates the topic, the subscriber and the reader in participant p and returns null if one of
    // them fails. Nothing is handed over for deletion but the participant: its contained entities
    // are deleted together in TearDown.
    DDS_DataReader *createReader(DDS_DomainParticipant *p, const char *topicName, const char *typeName)
    {
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, topicName, typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                              DDS_STATUS_MASK_NONE);
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (topic == nullptr || subscriber == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
        // The tests write several samples before the first take and expect each of them. Reliable
        // delivery keeps samples from being lost on the way, and keep-all history keeps a newer
        // one from replacing an older one not yet taken.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    // Waits for the reader to see the writer, then for the writer to see the reader. Tests call it
    // before they write, because a sample written before the match need not reach a reader of
    // volatile durability, the DDS default. If the reader's side times out, the writer's side is
    // not waited for.
    bool matched(DDS_DataReader *reader, DDS_DataWriter *writer)
    {
        return testsupport::waitUntil(
                [&] {
                    DDS_SubscriptionMatchedStatus status;
                    DDS_SubscriptionMatchedStatus_initialize(&status);
                    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK &&
                           status.current_count >= 1;
                },
                20s) &&
               waitForMatch(writer);
    }

    // Null until a test creates the participant. From then on TearDown deletes it, so tests must
    // not do so themselves.
    DDS_DomainParticipant *other_ = nullptr;
};

// A participant registers all four builtin types at creation (none when its property says no);
// the octets type supports register them on demand and name them.
TEST_F(OctetsTypedTest, OctetsTypesRegisteredAtCreation)
{
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, DDS_OctetsTYPENAME));
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, DDS_KeyedOctetsTYPENAME));
    // This participant is kept in a local variable and not in other_, because the test deletes it
    // itself at the end and TearDown would otherwise delete it again.
    DDS_DomainParticipant *p = createParticipant("dds.builtin_type.auto_register", "No");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registered(p, DDS_OctetsTYPENAME));
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registered(p, DDS_KeyedOctetsTYPENAME));
    EXPECT_EQ(DDS_OctetsTypeSupport_register_type(p, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_OctetsTypeSupport_register_type(p, DDS_OctetsTypeSupport_get_type_name()), DDS_RETCODE_OK);
    // A type can be registered under a name of the caller's choice; the lookup and the
    // unregistration then have to use that same name.
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_register_type(p, "Blobs"), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(p, DDS_OctetsTYPENAME));
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(p, "Blobs"));
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_unregister_type(p, "Blobs"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_OctetsTypeSupport_get_type_name(), "DDS::Octets");
    EXPECT_STREQ(DDS_KeyedOctetsTypeSupport_get_type_name(), "DDS::KeyedOctets");
    // The pointers are compared, not the contents: the type support hands out the same type code
    // object as the type itself.
    EXPECT_EQ(DDS_OctetsTypeSupport_get_typecode(), DDS_Octets_get_typecode());
    EXPECT_EQ(DDS_OctetsTypeSupport_create_data_w_params(nullptr), nullptr);
    EXPECT_EQ(DDS_OctetsTypeSupport_copy_data(nullptr, nullptr), DDS_RETCODE_ERROR);
}

// Octets of 0 B, 16 B and 64 KiB written on one participant arrive whole and in order at the
// other, taken by loan; a take into an owning sequence copies them; bad writes are refused.
TEST_F(OctetsTypedTest, OctetsAcrossParticipants)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(createWriter("Blob", DDS_OctetsTYPENAME));
    ASSERT_NE(writer, nullptr);
    // Narrowing checks the actual type of the writer and gives null for a mismatch, so an octets
    // writer cannot be used as a keyed one by mistake.
    EXPECT_EQ(DDS_KeyedOctetsDataWriter_narrow(writer), nullptr);
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(createReader(other_, "Blob", DDS_OctetsTYPENAME));
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(matched(reader, writer));

    std::vector<Bytes> sent = {Bytes {}, Bytes(16, 7), Bytes(65536, 0)};
    for (std::size_t i = 0; i < sent.back().size(); ++i) {
        // The pattern is i * 31 modulo 256, for example 248 at i = 8 and 23 at i = 9. As 31 is
        // odd, all 256 values occur before it repeats, so neighbouring octets differ and misplaced
        // data would show, as it would not in a block of equal octets.
        sent.back()[i] = static_cast<uint8_t>(i * 31);
    }
    for (const Bytes &b : sent) {
        // For the empty sample the vector's data pointer may be null, which is accepted with
        // length 0. The call below passes null with length 4 and is refused.
        ASSERT_EQ(DDS_OctetsDataWriter_write_octets(writer, b.data(), static_cast<DDS_Long>(b.size()),
                                                    &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_OctetsDataWriter_write_octets(writer, nullptr, 4, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    DDS_Octets negative {-2, nullptr};
    EXPECT_NE(DDS_OctetsDataWriter_write(writer, &negative, &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    std::vector<Bytes> received;
    // Polls until as many samples have arrived as were written, over as many takes as that needs.
    // The result is not checked here; after a timeout the comparison below fails and shows what
    // did arrive.
    testsupport::waitUntil(
            [&] {
                // Sequences that are empty, owned and of maximum 0 are what makes take lend its
                // own samples in place of copying them. The ownership check below confirms that
                // this is a loan.
                DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    EXPECT_FALSE(DDS_OctetsSeq_has_ownership(&data));
                    for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
                        // The octets are copied out while the loan lasts. After return_loan the
                        // storage belongs to the reader again and may be used for other samples.
                        received.push_back(octetsOf(*DDS_OctetsSeq_get_reference(&data, i)));
                    }
                    EXPECT_EQ(DDS_OctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
                }
                DDS_OctetsSeq_finalize(&data);
                DDS_SampleInfoSeq_finalize(&infos);
                return received.size() >= sent.size();
            },
            20s);
    EXPECT_EQ(received, sent);

    // By copy: the owning sequence's elements get storage of their own.
    ASSERT_EQ(DDS_OctetsDataWriter_write_octets(writer, sent[1].data(), 16, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_OctetsSeq owned = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // With a maximum above 0 and storage of its own the sequence is filled by copying. Both
    // sequences get the same maximum, since take refuses a pair that does not agree, and the 4
    // samples asked for do not exceed it.
    ASSERT_TRUE(DDS_OctetsSeq_set_maximum(&owned, 4));
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 4));
    bool copied = testsupport::waitUntil(
            [&] {
                return DDS_OctetsDataReader_take(reader, &owned, &infos, 4, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                 DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK;
            },
            20s);
    ASSERT_TRUE(copied);
    ASSERT_EQ(DDS_OctetsSeq_get_length(&owned), 1);
    EXPECT_EQ(octetsOf(*DDS_OctetsSeq_get_reference(&owned, 0)), sent[1]);
    // There is no loan to return here; the sequence owns its elements, and finalizing it releases
    // them.
    DDS_OctetsSeq_finalize(&owned);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Keyed octets: each key is an instance on both sides; the reader finds it by key, sees its
// dispose, and next-sample fills the caller's sample.
// Sequences never initialised (zero-filled, as static records are) read as empty, unowned-buffer
// sequences of maximum 0: a take lends into them and the loan goes back; an initialised copy
// sequence beside a never-initialised information sequence is refused as inconsistent.
TEST_F(OctetsTypedTest, TakeIntoSequencesNeverInitialised)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(createWriter("Zeroed", DDS_OctetsTYPENAME));
    ASSERT_NE(writer, nullptr);
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(createReader(other_, "Zeroed", DDS_OctetsTYPENAME));
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(matched(reader, writer));
    const Bytes sent(16, 5);
    ASSERT_EQ(DDS_OctetsDataWriter_write_octets(writer, sent.data(), 16, &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    DDS_OctetsSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_OctetsSeq_set_maximum(&owned, 4));
    DDS_SampleInfoSeq zeroInfos;
    std::memset(&zeroInfos, 0, sizeof zeroInfos);
    // There is no wait before this call, so the sequences have to be judged before any data is
    // looked for; otherwise the answer could be NO_DATA while the sample is still on its way. The
    // refusal must not use up the sample either, because the take below expects to find it.
    EXPECT_EQ(DDS_OctetsDataReader_take(reader, &owned, &zeroInfos, 4, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                        DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_OctetsSeq_finalize(&owned);
    DDS_SampleInfoSeq_finalize(&zeroInfos);

    DDS_OctetsSeq data;
    DDS_SampleInfoSeq infos;
    // Clearing the memory takes the place of the initializer, so it has to happen before the first
    // call that reads the sequences.
    std::memset(&data, 0, sizeof data);
    std::memset(&infos, 0, sizeof infos);
    Bytes received;
    const bool taken = testsupport::waitUntil(
            [&] {
                return DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                 DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK;
            },
            20s);
    ASSERT_TRUE(taken);
    ASSERT_EQ(DDS_OctetsSeq_get_length(&data), 1);
    EXPECT_EQ(octetsOf(*DDS_OctetsSeq_get_reference(&data, 0)), sent);
    EXPECT_EQ(DDS_OctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OctetsSeq_get_length(&data), 0);
    // Returning a second time finds sequences that are already empty, and that counts as success.
    EXPECT_EQ(DDS_OctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK) << "nothing lent: owned";
    DDS_OctetsSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
}

/* A loan goes to an initialised empty data sequence as loan_discontiguous lends it, and comes back
 * as unloan clears it; a sequence whose absolute maximum cannot hold the samples refuses the loan,
 * which goes back to the reader (ERROR), and both sequences stay as they were. */
TEST_F(OctetsTypedTest, ALoanTheDataSequenceCannotHoldGoesBack)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_OctetsDataWriter *writer = DDS_OctetsDataWriter_narrow(createWriter("Bounded", DDS_OctetsTYPENAME));
    ASSERT_NE(writer, nullptr);
    DDS_OctetsDataReader *reader = DDS_OctetsDataReader_narrow(createReader(other_, "Bounded", DDS_OctetsTYPENAME));
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(matched(reader, writer));
    // Repeats the take until the answer is something other than NO_DATA, then hands that answer
    // back, errors included. After a timeout the result is still NO_DATA, so the caller's
    // comparison fails.
    const auto takeOne = [&](DDS_OctetsSeq *data, DDS_SampleInfoSeq *infos) {
        DDS_ReturnCode_t rc = DDS_RETCODE_NO_DATA;
        testsupport::waitUntil(
                [&] {
                    rc = DDS_OctetsDataReader_take(reader, data, infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
                    return rc != DDS_RETCODE_NO_DATA;
                },
                20s);
        return rc;
    };
    const Bytes first(16, 7);
    ASSERT_EQ(DDS_OctetsDataWriter_write_octets(writer, first.data(), 16, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // With an absolute maximum of 0 the sequence cannot hold even the one sample that is waiting.
    // Until that sample arrives the take answers NO_DATA, which is why takeOne is needed to see
    // the refusal.
    data._absolute_maximum = 0;
    EXPECT_EQ(takeOne(&data, &infos), DDS_RETCODE_ERROR);
    // After the refusal both sequences must be just as they were, empty and owning, because they
    // are used again for the next take without being initialized anew.
    EXPECT_EQ(DDS_OctetsSeq_get_length(&data), 0);
    EXPECT_EQ(DDS_OctetsSeq_get_maximum(&data), 0);
    EXPECT_TRUE(DDS_OctetsSeq_has_ownership(&data));
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);
    EXPECT_TRUE(DDS_SampleInfoSeq_has_ownership(&infos));

    // Lifts the limit to the largest signed 32-bit value, so the same sequence can now accept a
    // loan.
    data._absolute_maximum = 0x7FFFFFFF;
    const Bytes second(16, 8);
    ASSERT_EQ(DDS_OctetsDataWriter_write_octets(writer, second.data(), 16, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(takeOne(&data, &infos), DDS_RETCODE_OK);
    // One sample, and below it is the second: the first was taken by the call that failed and is
    // not offered again.
    ASSERT_EQ(DDS_OctetsSeq_get_length(&data), 1);
    // During a loan the maximum equals the number of samples lent, 1 here. The discontiguous
    // buffer is set because the loan refers to the reader's samples where they lie, not to one
    // block. Returning the loan undoes both.
    EXPECT_EQ(DDS_OctetsSeq_get_maximum(&data), 1);
    EXPECT_FALSE(DDS_OctetsSeq_has_ownership(&data));
    EXPECT_NE(DDS_OctetsSeq_get_discontiguous_bufferI(&data), nullptr);
    EXPECT_EQ(octetsOf(*DDS_OctetsSeq_get_reference(&data, 0)), second);
    EXPECT_EQ(DDS_OctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OctetsSeq_get_length(&data), 0);
    EXPECT_EQ(DDS_OctetsSeq_get_maximum(&data), 0);
    EXPECT_TRUE(DDS_OctetsSeq_has_ownership(&data));
    EXPECT_EQ(DDS_OctetsSeq_get_discontiguous_bufferI(&data), nullptr);
    // Nothing left: an empty take leaves the sequences empty.
    EXPECT_EQ(DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                        DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);
    EXPECT_EQ(DDS_OctetsSeq_get_length(&data), 0);
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);
    DDS_OctetsSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
}

// The writer works with key strings throughout. Key "a" gets a sample and then a dispose, key "b"
// just a sample, so the reader should end up with two samples and one disposed instance.
TEST_F(OctetsTypedTest, KeyedOctetsInstancesByKey)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_KeyedOctetsDataWriter *writer =
            DDS_KeyedOctetsDataWriter_narrow(createWriter("Keyed", DDS_KeyedOctetsTYPENAME));
    ASSERT_NE(writer, nullptr);
    DDS_KeyedOctetsDataReader *reader =
            DDS_KeyedOctetsDataReader_narrow(createReader(other_, "Keyed", DDS_KeyedOctetsTYPENAME));
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(matched(reader, writer));

    const unsigned char one[] = {1};
    const unsigned char two[] = {2, 2};
    // Registering by key yields the instance's handle, and the lookup has to find the same one.
    // The writes below pass the nil handle nonetheless, which leaves it to the writer to find the
    // instance from the key.
    const DDS_InstanceHandle_t a = DDS_KeyedOctetsDataWriter_register_instance_w_key(writer, "a");
    EXPECT_TRUE(a.isValid);
    const DDS_InstanceHandle_t found = DDS_KeyedOctetsDataWriter_lookup_instance_w_key(writer, "a");
    EXPECT_TRUE(DDS_InstanceHandle_equals(&a, &found));
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key(writer, "a", one, 1, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key(writer, "b", two, 2, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // Without a key there is no instance that the sample could belong to, so the write has to
    // fail.
    EXPECT_NE(DDS_KeyedOctetsDataWriter_write_octets_w_key(writer, nullptr, one, 1, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_dispose_w_key(writer, "a", &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // The reader knows an instance once a sample of it has arrived. "b" is written after "a", so
    // this wait covers the data of both, but not yet the dispose, which was sent last.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_InstanceHandle_t handle = DDS_KeyedOctetsDataReader_lookup_instance_w_key(reader, "b");
                return handle.isValid != 0;
            },
            20s));
    // The caller owns this one sample, and it is filled again by each take. What is to be kept
    // must therefore be copied out before the next call, as the loop does with the key and the
    // length.
    DDS_KeyedOctets *sample = DDS_KeyedOctets_new();
    ASSERT_NE(sample, nullptr);
    std::vector<std::string> keys;
    bool disposed = false;
    testsupport::waitUntil(
            [&] {
                DDS_SampleInfo info;
                while (DDS_KeyedOctetsDataReader_take_next_sample(reader, sample, &info) == DDS_RETCODE_OK) {
                    // A sample that merely reports the dispose carries no valid data, so its
                    // contents must not be recorded as a third entry.
                    if (info.valid_data) {
                        keys.emplace_back(std::string(sample->key) + ":" + std::to_string(sample->length));
                    }
                    // The dispose shows on the instance's last sample, or as a sample of its own
                    // when the data was taken before it came.
                    disposed = disposed || info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE;
                }
                // Data and dispose may arrive in different rounds, so the wait goes on until both
                // have been seen.
                return keys.size() >= 2 && disposed;
            },
            20s);
    EXPECT_EQ(keys, (std::vector<std::string> {"a:1", "b:2"}));
    EXPECT_TRUE(disposed);
    DDS_KeyedOctets_delete(sample);
}

}  // namespace

namespace {

// The reader decodes each sample into the storage of a sample taken and returned before it:
// keys and values that grow, shrink and empty out arrive exact, nothing of an earlier sample
// shows through.
TEST_F(OctetsTypedTest, KeyedOctetsReusedSamplesArriveExact)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_KeyedOctetsDataWriter *writer =
            DDS_KeyedOctetsDataWriter_narrow(createWriter("Reused", DDS_KeyedOctetsTYPENAME));
    ASSERT_NE(writer, nullptr);
    DDS_KeyedOctetsDataReader *reader =
            DDS_KeyedOctetsDataReader_narrow(createReader(other_, "Reused", DDS_KeyedOctetsTYPENAME));
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(matched(reader, writer));

    struct Case {
        std::string key;
        Bytes value;
    };
    // The order is what matters. Keys go from 25 characters to 1, up to 10 and down again; values
    // go from 300 octets to 3, to none, to 4096 and to 1. The second "k" would reveal the three
    // octets of the first, and the two blocks of 4096 have the same size with different contents,
    // so stale data cannot pass for new.
    const std::vector<Case> cases = {
            {"a-long-key-of-an-instance", Bytes(300, 9)},
            {"k", Bytes(3, 1)},
            {"k", Bytes {}},
            {"medium-key", Bytes(4096, 5)},
            {"x", Bytes(4096, 6)},
            {"z", Bytes(1, 7)},
    };
    // One sample at a time is written, taken and given back before the next is written. Were all
    // written at once, the reader would hold them side by side, and no storage would come free for
    // reuse between them.
    for (const Case &c : cases) {
        ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key(writer, c.key.c_str(), c.value.data(),
                                                               static_cast<DDS_Long>(c.value.size()), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        std::vector<Case> got;
        testsupport::waitUntil(
                [&] {
                    DDS_KeyedOctetsSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    if (DDS_KeyedOctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                       DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_KeyedOctetsSeq_get_length(&data); ++i) {
                            const DDS_KeyedOctets *s = DDS_KeyedOctetsSeq_get_reference(&data, i);
                            // A missing key is reported as a failure and then replaced by a
                            // visible text, since building a string from a null pointer would be
                            // undefined. Key and value are copied here, before the loan goes back.
                            EXPECT_NE(s->key, nullptr);
                            EXPECT_GE(s->length, 0);
                            got.push_back(Case {s->key != nullptr ? s->key : "(null)",
                                                s->length > 0 ? Bytes(s->value, s->value + s->length) : Bytes {}});
                        }
                        EXPECT_EQ(DDS_KeyedOctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
                    }
                    DDS_KeyedOctetsSeq_finalize(&data);
                    DDS_SampleInfoSeq_finalize(&infos);
                    return !got.empty();
                },
                20s);
        // Each round must yield exactly one sample: none means the wait timed out, and more would
        // mean that something was delivered twice. The test stops here in that case, as the lines
        // below read the first element.
        ASSERT_EQ(got.size(), 1u) << c.key;
        EXPECT_EQ(got[0].key, c.key);
        EXPECT_EQ(got[0].value, c.value) << c.key;
    }
}

}  // namespace
