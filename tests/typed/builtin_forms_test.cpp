// The builtin types' exported plug-in operations (serialized round trips, sizes, key hashes and
// bad input), their sample and type-support forms with flags, parameters and sizes, and the
// typed writer and reader forms with keys, conditions and take flags, between participants
// and against what the writer puts on the wire.
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cdr/cdr_stream.h"
#include "dave/type/dave_type_plugin.h"
#include "typed_fixture.h"

namespace {

using typedtest::TypedTest;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

/* A key hash as the plug-ins fill it: 16 octets, then the length. */
struct KeyHash {
    // The plug-ins receive this struct through a void pointer, so the order and width of the three
    // fields are the contract with them, and no compiler check would catch a change here.
    std::array<uint8_t, 16> value {};
    uint32_t length = 0;
    // Not checked by the tests, but it has to stay so that a plug-in filling the whole record
    // writes inside this object.
    int32_t isValid = 0;
};

/* The exported operations of one builtin plug-in over sample type T. */
template <typename T>
struct Plugin {
    // The members are filled by position from the PLUGIN list, so their order here and the order
    // there must change together. Two neighbours of the same signature, such as the two detach
    // operations, would swap without a compile error.
    void *(*participantAttached)(void *, const void *, int, void *, VOXCdrTypeCode *);
    void (*participantDetached)(void *);
    void *(*endpointAttached)(void *, const DAVETypePluginEndpointInfo *, int, void *, void *);
    void (*endpointDetached)(void *);
    int (*serialize)(void *, const T *, VOXCdrStream *, int, DDS_UnsignedShort, int, void *);
    int (*deserialize)(void *, T **, int *, VOXCdrStream *, int, int, void *);
    // Both size operations take the endpoint data, a flag for counting the header, the
    // encapsulation id and a starting offset. Only the second also takes a sample, because the
    // minimum does not depend on one.
    DDS_UnsignedLong (*minSize)(void *, int, DDS_UnsignedShort, DDS_UnsignedLong);
    DDS_UnsignedLong (*size)(void *, int, DDS_UnsignedShort, DDS_UnsignedLong, const T *);
    int (*keyKind)(void);
};

// Pastes the plug-in's prefix onto each operation name and brace-initializes a Plugin of the
// sample type. The names follow the declaration order of the struct's members.
#define PLUGIN(P, T)                                                                                           \
    Plugin<T>                                                                                                  \
    {                                                                                                          \
        P##_on_participant_attached, P##_on_participant_detached, P##_on_endpoint_attached,                    \
                P##_on_endpoint_detached, P##_serialize, P##_deserialize, P##_get_serialized_sample_min_size,  \
                P##_get_serialized_sample_size, P##_get_key_kind                                               \
    }

/* Participant and endpoint data of a plug-in outside any participant, released at scope end. */
template <typename T>
struct Endpoint {
    // Attaches the participant first, since its data is an argument of the endpoint's attachment.
    // If that gives null, the endpoint is not tried and ed stays null, so callers test ed alone to
    // learn whether both steps worked.
    explicit Endpoint(const Plugin<T> &p) : plugin(p)
    {
        info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_WRITER;
        // The null arguments stand where a live participant would hand over its own data; the
        // tests that use this need no domain, discovery or network.
        pd = plugin.participantAttached(nullptr, nullptr, 1, nullptr, nullptr);
        ed = pd != nullptr ? plugin.endpointAttached(pd, &info, 1, nullptr, nullptr) : nullptr;
    }
    // Detaches in the reverse of the attach order, because the endpoint data was made from the
    // participant data. The null tests cover a constructor that got only part of the way.
    ~Endpoint()
    {
        if (ed != nullptr) {
            plugin.endpointDetached(ed);
        }
        if (pd != nullptr) {
            plugin.participantDetached(pd);
        }
    }
    // A copy would hold the same pd and ed, and both destructors would then detach them.
    Endpoint(const Endpoint &) = delete;
    Endpoint &operator=(const Endpoint &) = delete;
    Plugin<T> plugin;
    // A member rather than a local of the constructor, so the address given at attachment stays
    // valid for as long as ed does.
    DAVETypePluginEndpointInfo info {};
    void *pd = nullptr;
    void *ed = nullptr;
};

/* `sample` serialized with its header under `id`, or empty on failure. */
template <typename T>
Bytes serialized(const Endpoint<T> &e, const T &sample, DDS_UnsignedShort id)
{
    // The size is asked for with the header counted, and the buffer gets exactly that many octets,
    // so a measurement that is too small makes the serialization below run out of room.
    const DDS_UnsignedLong size = e.plugin.size(e.ed, 1, id, 0, &sample);
    Bytes out(size);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(out.data()), size);
    // A size of zero is tested first, so the serializer is not called on a buffer without storage.
    // An invalid id is measured as 1 and passes that test, which leaves the refusal to the
    // serializer.
    if (size == 0 || !e.plugin.serialize(e.ed, &sample, &stream, 1, id, 1, nullptr)) {
        return {};
    }
    // Ties the two operations together: the measured size has to be the exact count of octets
    // written, not merely an upper bound.
    EXPECT_EQ(VOXCdrStream_getCurrentPositionOffset(&stream), size);
    return out;
}

// Reads a header and sample from `bytes` into the caller's record and tells whether the plug-in
// accepted them. The plug-in gets the address of the local copy of `into`, so the caller's own
// pointer cannot be redirected, only the record it points to changed.
template <typename T>
bool deserialized(const Endpoint<T> &e, const Bytes &bytes, T *into)
{
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    // The stream takes a pointer to mutable characters even for reading, hence the cast that drops
    // const.
    VOXCdrStream_set(&stream, const_cast<char *>(reinterpret_cast<const char *>(bytes.data())),
                     static_cast<uint32_t>(bytes.size()));
    return e.plugin.deserialize(e.ed, &into, nullptr, &stream, 1, 1, nullptr) != 0;
}

/* Every plug-in round-trips its sample under XCDR1 (both byte orders) and XCDR2, measures it
 * exactly, refuses what it cannot write and reports its key kind. */
template <typename T, typename Equal>
void checkPlugin(const Plugin<T> &plugin, const T &sample, T *back, Equal equal, int keyKind, std::size_t xcdr1Size)
{
    // The helper returns void so that ASSERT can be used in it. A failed ASSERT leaves only this
    // function, and the caller still reaches the finalize of its `back` record.
    Endpoint<T> e(plugin);
    ASSERT_NE(e.ed, nullptr);
    EXPECT_EQ(plugin.keyKind(), keyKind);
    // Kept beyond the loop below, because the truncation check at the end shortens a copy of this
    // same little-endian form.
    const Bytes little = serialized(e, sample, 1);
    ASSERT_EQ(little.size(), xcdr1Size);
    EXPECT_EQ(little[1], 1);  // the header's id, most significant octet first
    // The same `back` record is read into three times, so from the second round on each read also
    // has to replace the contents left by the round before.
    for (DDS_UnsignedShort id : {0, 1, 7}) {
        SCOPED_TRACE("id " + std::to_string(id));
        // The size is not compared with a constant here, since id 7 adds a DHEADER; the match
        // between measured and written size is checked inside serialized().
        const Bytes bytes = serialized(e, sample, id);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[1], id == 7 ? 9 : id);  // appendable: XCDR2 is written delimited
        ASSERT_TRUE(deserialized(e, bytes, back));
        EXPECT_TRUE(equal(sample, *back));
        // The minimum is computed without seeing the sample, so it can only be a lower bound. For
        // the octets sample under id 1 it may not exceed 11.
        EXPECT_LE(plugin.minSize(e.ed, 1, id, 0), bytes.size());
    }
    // Bad input: an invalid id writes nothing and is measured as 1; a truncated form is refused.
    Bytes room(64);
    // The 64 octets are well above the 11 to 22 that these samples take in XCDR1, so the refusals
    // below come from the id or the null sample and not from a lack of room.
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(room.data()), static_cast<uint32_t>(room.size()));
    EXPECT_FALSE(plugin.serialize(e.ed, &sample, &stream, 1, 4, 1, nullptr));
    EXPECT_EQ(plugin.size(e.ed, 1, 5, 0, &sample), 1u);
    EXPECT_EQ(plugin.minSize(e.ed, 1, 12, 0), 1u);
    EXPECT_FALSE(plugin.serialize(e.ed, nullptr, &stream, 1, 1, 1, nullptr));
    Bytes truncated = little;
    // One octet less is the smallest possible cut. For the octets sample it leaves 10 of 11: the
    // length word still says 3, but only two value octets follow.
    truncated.resize(truncated.size() - 1);
    EXPECT_FALSE(deserialized(e, truncated, back));
}

// Runs checkPlugin over the four builtin types, each with its expected key kind and its XCDR1 size
// worked out by hand: kind 0 for the two types without a key and 2 for the two with one. Refusals
// without endpoint data and the resizing copy follow.
TEST(BuiltinPlugins, RoundTripSizesAndBadInput)
{
    unsigned char abc[] = {'a', 'b', 'c'};
    {
        SCOPED_TRACE("octets");
        // 11 octets in XCDR1: 4 of header, 4 of length word and the 3 values. The sample borrows
        // the local array, so only `back` is finalized.
        DDS_Octets sample {3, abc};
        DDS_Octets back {0, nullptr};
        checkPlugin(
                PLUGIN(DDS_OctetsPlugin, DDS_Octets), sample, &back,
                [](const DDS_Octets &a, const DDS_Octets &b) {
                    // The lengths are compared first, so the fixed count of 3 is used only when
                    // both records hold the three octets of the sample.
                    return a.length == b.length && std::memcmp(a.value, b.value, 3) == 0;
                },
                0, 11);
        DDS_Octets_finalize(&back);
    }
    {
        SCOPED_TRACE("keyed octets");
        // The sum in the call below is, in order: header, key length word, "k1" with its NUL, one
        // alignment octet, value length word and 3 value octets, which makes 19. The alignment
        // octet is there because the value's length word must start on a multiple of 4 after the
        // header.
        DDS_KeyedOctets sample {const_cast<char *>("k1"), 3, abc};
        DDS_KeyedOctets back {nullptr, 0, nullptr};
        checkPlugin(
                PLUGIN(DDS_KeyedOctetsPlugin, DDS_KeyedOctets), sample, &back,
                [](const DDS_KeyedOctets &a, const DDS_KeyedOctets &b) {
                    return std::strcmp(a.key, b.key) == 0 && a.length == b.length &&
                           std::memcmp(a.value, b.value, 3) == 0;
                },
                2, 4 + 4 + 3 + 1 + 4 + 3);
        DDS_KeyedOctets_finalize(&back);
    }
    {
        SCOPED_TRACE("string");
        DDS_StringWrapper sample {const_cast<char *>("abc")};
        // The destination starts with a heap copy of an empty text. A literal would not do,
        // because the string is later rewritten and released. The expected 12 octets are 4 of
        // header, 4 of length word and "abc" with its NUL.
        DDS_StringWrapper back {DDS_String_dup("")};
        checkPlugin(
                PLUGIN(DDS_StringPlugin, DDS_StringWrapper), sample, &back,
                [](const DDS_StringWrapper &a, const DDS_StringWrapper &b) { return std::strcmp(a.value, b.value) == 0; },
                0, 12);
        DDS_StringWrapper_finalize(&back);
    }
    {
        SCOPED_TRACE("keyed string");
        // 22 octets in XCDR1: 4 of header, 4 of key length, "abc" with its NUL, 4 of value length
        // and "hello" with its NUL. The key ends on a multiple of 4, so no alignment octet is
        // needed here.
        DDS_KeyedString sample {const_cast<char *>("abc"), const_cast<char *>("hello")};
        DDS_KeyedString back {DDS_String_dup(""), DDS_String_dup("")};
        checkPlugin(
                PLUGIN(DDS_KeyedStringPlugin, DDS_KeyedString), sample, &back,
                [](const DDS_KeyedString &a, const DDS_KeyedString &b) {
                    return std::strcmp(a.key, b.key) == 0 && std::strcmp(a.value, b.value) == 0;
                },
                2, 22);
        DDS_KeyedString_finalize(&back);
    }
    // The string plug-in needs its endpoint data: without it every operation refuses.
    DDS_StringWrapper text {const_cast<char *>("x")};
    // Missing endpoint data is measured as 0, unlike an invalid id, which checkPlugin expects to
    // be measured as 1.
    EXPECT_EQ(DDS_StringPlugin_get_serialized_sample_size(nullptr, 1, 1, 0, &text), 0u);
    EXPECT_FALSE(DDS_StringPlugin_serialize(nullptr, &text, nullptr, 1, 1, 1, nullptr));
    // The octets plug-in refuses one step earlier: without participant data and endpoint
    // information its attachment gives null.
    EXPECT_FALSE(DDS_OctetsPlugin_on_endpoint_attached(nullptr, nullptr, 1, nullptr, nullptr));
    // Copies fit the destination to the source.
    DDS_KeyedString from {const_cast<char *>("key"), const_cast<char *>("a longer value")};
    // Both destination strings begin with room for a NUL only, so the copy succeeds only if it
    // replaces or grows them; "a longer value" needs 15 octets.
    DDS_KeyedString to {DDS_String_dup(""), DDS_String_dup("")};
    EXPECT_TRUE(DDS_KeyedStringPlugin_copy(nullptr, &to, &from));
    EXPECT_STREQ(to.value, "a longer value");
    EXPECT_FALSE(DDS_KeyedStringPlugin_copy(nullptr, nullptr, &from));
    DDS_KeyedString_finalize(&to);
}

/* The key hash a plug-in computes from a sample equals the one it computes from that sample's
 * serialized form, whatever the value and encoding; another key hashes differently. */
template <typename T>
void checkKeyHash(const Plugin<T> &plugin, int (*toHash)(void *, void *, const T *, DDS_UnsignedShort),
                  int (*fromSerialized)(void *, VOXCdrStream *, void *, int, void *), const T &sample,
                  const T &sameKey, const T &otherKey)
{
    Endpoint<T> e(plugin);
    ASSERT_NE(e.ed, nullptr);
    KeyHash expected;
    // One hash, taken from the sample itself under id 1, is the reference for each comparison that
    // follows.
    ASSERT_TRUE(toHash(e.ed, &expected, &sample, 1));
    EXPECT_EQ(expected.length, 16u);
    for (DDS_UnsignedShort id : {0, 1, 7}) {
        // Three ids and two samples give six serialized forms that must all produce the reference
        // hash. sameKey differs from sample in its value alone, so a hash that took in value
        // octets would show here.
        for (const T *s : {&sample, &sameKey}) {
            SCOPED_TRACE("id " + std::to_string(id));
            Bytes bytes = serialized(e, *s, id);
            ASSERT_FALSE(bytes.empty());
            VOXCdrStream stream;
            VOXCdrStream_init(&stream);
            VOXCdrStream_set(&stream, reinterpret_cast<char *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
            // A new, zeroed record in each round, so a call that reports success without writing
            // cannot pass on the hash of the round before.
            KeyHash read;
            ASSERT_TRUE(fromSerialized(e.ed, &stream, &read, 1, nullptr));
            EXPECT_EQ(read.value, expected.value);
        }
    }
    KeyHash other;
    // otherKey is built to differ from the sample in the key's last character, so a hash that
    // ignored the end of the key would come out equal.
    ASSERT_TRUE(toHash(e.ed, &other, &otherKey, 1));
    EXPECT_NE(other.value, expected.value);
    // A sample without a key has no hash; nor has a stream cut inside the key.
    T keyless = sample;
    // `keyless` is a shallow copy. Clearing its pointer leaves the caller's sample and its key
    // text as they were, and the sample is used again just below.
    keyless.key = nullptr;
    EXPECT_FALSE(toHash(e.ed, &other, &keyless, 1));
    Bytes cut = serialized(e, sample, 1);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    // Seven octets are the 4 of the header and 3 of the key's 4-octet length word, so the read
    // fails before a single key character is reached.
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(cut.data()), 7);
    EXPECT_FALSE(fromSerialized(e.ed, &stream, &other, 1, nullptr));
}

// Runs checkKeyHash for the two keyed types. Each gets a sample, one with the same key and another
// value, and one whose key differs only in its last character.
TEST(BuiltinPlugins, KeyHashOfSampleAndOfItsSerializedForm)
{
    // The two values differ in content and in length, so neither may leak into the hash of the
    // shared key "instance".
    unsigned char one[] = {1};
    unsigned char two[] = {2, 2};
    {
        SCOPED_TRACE("keyed octets");
        checkKeyHash(PLUGIN(DDS_KeyedOctetsPlugin, DDS_KeyedOctets), DDS_KeyedOctetsPlugin_instance_to_keyhash,
                     DDS_KeyedOctetsPlugin_serialized_sample_to_keyhash,
                     DDS_KeyedOctets {const_cast<char *>("instance"), 1, one},
                     DDS_KeyedOctets {const_cast<char *>("instance"), 2, two},
                     DDS_KeyedOctets {const_cast<char *>("instancf"), 1, one});
    }
    {
        SCOPED_TRACE("keyed string");
        checkKeyHash(PLUGIN(DDS_KeyedStringPlugin, DDS_KeyedString), DDS_KeyedStringPlugin_instance_to_keyhash,
                     DDS_KeyedStringPlugin_serialized_sample_to_keyhash,
                     DDS_KeyedString {const_cast<char *>("abc"), const_cast<char *>("1")},
                     DDS_KeyedString {const_cast<char *>("abc"), const_cast<char *>("22")},
                     DDS_KeyedString {const_cast<char *>("abd"), const_cast<char *>("1")});
    }
}

// Key serialization, the key holders and skipping a serialized sample.
TEST(BuiltinPlugins, KeysAndSkip)
{
    Endpoint<DDS_KeyedString> e(PLUGIN(DDS_KeyedStringPlugin, DDS_KeyedString));
    ASSERT_NE(e.ed, nullptr);
    DDS_KeyedString sample {const_cast<char *>("ab"), const_cast<char *>("x")};
    // Starts empty, so the key that comes back was put there by instance_to_key; the sample's
    // value plays no part.
    DDS_KeyedString holder {nullptr, nullptr};
    ASSERT_TRUE(DDS_KeyedStringPlugin_instance_to_key(e.ed, &holder, &sample));
    EXPECT_STREQ(holder.key, "ab");
    DDS_KeyedString target {nullptr, nullptr};
    // The way back: the key moves from the holder into another record. Both records are finalized
    // further down, which requires each to have a key string of its own.
    ASSERT_TRUE(DDS_KeyedStringPlugin_key_to_instance(e.ed, &target, &holder));
    EXPECT_STREQ(target.key, "ab");
    EXPECT_EQ(target.value, nullptr);  // the value is not touched
    EXPECT_FALSE(DDS_KeyedStringPlugin_key_to_instance(e.ed, nullptr, &holder));
    DDS_KeyedString_finalize(&holder);
    DDS_KeyedString_finalize(&target);

    for (DDS_UnsignedShort id : {1, 7}) {
        SCOPED_TRACE("id " + std::to_string(id));
        // Key ab and value x take 18 octets in XCDR1: one alignment octet after the key's NUL.
        Bytes bytes = serialized(e, sample, id);
        // Under id 7 the 4 octets of the DHEADER come on top of the 18, which gives 22; the rest
        // of the layout is the same for this sample.
        ASSERT_EQ(bytes.size(), id == 1 ? 18u : 22u);
        Bytes twice = bytes;
        // The second body is added without its 4 header octets: 18 + 14 = 32 octets for id 1 and
        // 22 + 18 = 40 for id 7. With data following, a skip that merely ran to the end of the
        // stream would be noticed.
        twice.insert(twice.end(), bytes.begin() + 4, bytes.end());  // a second body after the first
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(twice.data()), static_cast<uint32_t>(twice.size()));
        // The stream's kind is set by hand to the id the header carries, which for id 7 is the
        // delimited form, 9.
        stream._encapsulationKind = id == 1 ? 1 : 9;
        ASSERT_TRUE(DDS_KeyedStringPlugin_skip(e.ed, &stream, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
        // The offset counts from the start of the buffer, so it has to equal the size of the first
        // sample, header included.
        EXPECT_EQ(VOXCdrStream_getCurrentPositionOffset(&stream), bytes.size());
        // The key alone of a whole sample: an XCDR2 body is passed whole.
        VOXCdrStream_setCurrentPositionOffset(&stream, 0);
        // The same stream is read again from offset 0, this time for the key only. The record gets
        // heap strings before the call, and finalize releases them at the end of the round.
        DDS_KeyedString read {nullptr, nullptr};
        DDS_KeyedString *into = &read;
        read.key = DDS_String_dup("");
        read.value = DDS_String_dup("");
        ASSERT_TRUE(DDS_KeyedStringPlugin_deserialize_key(e.ed, &into, nullptr, &stream, 1, 1, nullptr));
        EXPECT_STREQ(read.key, "ab");
        // The end position is checked for XCDR2 alone, where the DHEADER states the body's length
        // and lets the reader pass over the value it does not read.
        if (id == 7) {
            EXPECT_EQ(VOXCdrStream_getCurrentPositionOffset(&stream), bytes.size());
        }
        DDS_KeyedString_finalize(&read);
    }
    EXPECT_FALSE(DDS_KeyedStringPlugin_skip(e.ed, nullptr, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));

    // The key-only payload of dispose and unregister: the key alone after the header of the type's
    // encapsulation (delimited XCDR2 for this appendable type, where the DHEADER comes first); it
    // reads back into the key alone.
    for (DDS_UnsignedShort id : {1, 7}) {
        SCOPED_TRACE("key of id " + std::to_string(id));
        // Larger than either key form needs. After serialization it is cut to the position the
        // stream reached, 11 octets for id 1 and 15 for id 7, and so can be compared whole.
        Bytes key(32, 0);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(key.data()), static_cast<uint32_t>(key.size()));
        ASSERT_TRUE(DDS_KeyedStringPlugin_serialize_key(e.ed, &sample, &stream, 1, id, 1, nullptr));
        key.resize(VOXCdrStream_getCurrentPositionOffset(&stream));
        // The key takes 4 octets of length word and 3 for "ab" with its NUL. In XCDR2 the DHEADER
        // in front of it therefore says 7, while the length word itself says 3 in both forms.
        const Bytes expected = id == 1 ? Bytes {0, 1, 0, 0, 3, 0, 0, 0, 'a', 'b', 0}
                                       : Bytes {0, 9, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0};
        EXPECT_EQ(key, expected);
        // The stream is set up anew over the shortened buffer. This puts the position back to the
        // start and the end right after the key, so reading on for a value would run out of data.
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(key.data()), static_cast<uint32_t>(key.size()));
        // "kept" is a marker: it is still there afterwards only if the key read leaves the value
        // alone.
        DDS_KeyedString read {DDS_String_dup(""), DDS_String_dup("kept")};
        DDS_KeyedString *into = &read;
        ASSERT_TRUE(DDS_KeyedStringPlugin_deserialize_key(e.ed, &into, nullptr, &stream, 1, 1, nullptr));
        EXPECT_STREQ(read.key, "ab");
        EXPECT_STREQ(read.value, "kept");
        DDS_KeyedString_finalize(&read);
    }

    // The keyed octets key form: length word, characters, NUL, after the header.
    Endpoint<DDS_KeyedOctets> o(PLUGIN(DDS_KeyedOctetsPlugin, DDS_KeyedOctets));
    DDS_KeyedOctets keyed {const_cast<char *>("a"), 0, nullptr};
    // 14 octets are the size of the XCDR2 form: header, DHEADER, length word and "a" with its NUL.
    // The XCDR1 form written first has no DHEADER and fills only 10, which is why just that part
    // is compared.
    Bytes key(14);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(key.data()), static_cast<uint32_t>(key.size()));
    ASSERT_TRUE(DDS_KeyedOctetsPlugin_serialize_key(o.ed, &keyed, &stream, 1, 1, 1, nullptr));
    EXPECT_EQ(Bytes(key.begin(), key.begin() + 10), (Bytes {0, 1, 0, 0, 2, 0, 0, 0, 'a', 0}));
    // In XCDR2 the key inside its DHEADER, after the delimited header; it reads back, and so does
    // the key alone without the DHEADER, as older peers send it.
    VOXCdrStream_init(&stream);
    // The same buffer is written over from its start. The new form fills all 14 octets, so nothing
    // of the XCDR1 key is left in the comparison.
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(key.data()), static_cast<uint32_t>(key.size()));
    ASSERT_TRUE(DDS_KeyedOctetsPlugin_serialize_key(o.ed, &keyed, &stream, 1, 7, 1, nullptr));
    EXPECT_EQ(key, (Bytes {0, 9, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 'a', 0}));
    // In the first form the word after the header is the DHEADER, 6, for 4 octets of length word
    // and 2 of text. In the second it is already the key's length, 2. The reader has to tell the
    // two apart under the same header id 9.
    for (const Bytes &form : {key, Bytes {0, 9, 0, 0, 2, 0, 0, 0, 'a', 0}}) {
        DDS_KeyedOctets *read = DDS_KeyedOctets_new();
        ASSERT_NE(read, nullptr);
        // A copy, since the elements of the list are const and the stream wants a mutable pointer.
        Bytes bytes = form;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        EXPECT_TRUE(DDS_KeyedOctetsPlugin_deserialize_key(o.ed, &read, nullptr, &stream, 1, 1, nullptr));
        EXPECT_STREQ(read->key, "a");
        DDS_KeyedOctets_delete(read);
    }
    EXPECT_EQ(DDS_KeyedOctetsPlugin_get_serialized_key_max_size(o.ed, 1, 1, 0), 0x7ffffbffu);
    // The record only borrows its key from a literal, so the pointer can simply be cleared, and
    // the record is never finalized.
    keyed.key = nullptr;
    EXPECT_FALSE(DDS_KeyedOctetsPlugin_serialize_key(o.ed, &keyed, &stream, 1, 1, 1, nullptr));
}

// The string sample forms: the caller's storage is emptied, never freed; sized forms refuse
// sizes that leave no room for the NUL.
TEST(BuiltinSamples, StringAndKeyedStringForms)
{
    // A stack array on purpose: none of the calls on it may release or reallocate it, and a text
    // copied into it has to fit in 8 octets with its NUL.
    char text[8] = "abc";
    EXPECT_TRUE(DDS_String_initialize(text));
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(DDS_String_copy(text, "xyz"));
    EXPECT_STREQ(text, "xyz");
    DDS_String_finalize(text);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(DDS_String_copy(nullptr, "a"));
    EXPECT_FALSE(DDS_String_copy(text, nullptr));
    EXPECT_FALSE(DDS_String_initialize(nullptr));
    // Null parameters are refused even though the text itself is valid.
    EXPECT_FALSE(DDS_String_initialize_w_params(text, nullptr));

    struct SizeCase {
        DDS_Long size;
        bool ok;
    };
    // The cases sit on both sides of the limit: 1 is the smallest accepted size, with room for the
    // NUL and an empty text only, while 0 and below are refused.
    for (const SizeCase &c : {SizeCase {-1, false}, SizeCase {0, false}, SizeCase {1, true}, SizeCase {9, true}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(DDS_String_initialize_w_size(text, c.size) != 0, c.ok);
        char *made = DDS_StringPluginSupport_create_data_w_size(c.size);
        EXPECT_EQ(made != nullptr, c.ok);
        if (made != nullptr) {
            EXPECT_STREQ(made, "");
        }
        // For the refused sizes `made` is null, so this also runs the destroy form on nothing.
        DDS_StringPluginSupport_destroy_data(made);
        DDS_KeyedString keyed;
        // Here the key's size varies and the value's stays at 4; the heap form below varies the
        // value's size instead. Between them, a bad size is refused in either position.
        EXPECT_EQ(DDS_KeyedString_initialize_w_size(&keyed, c.size, 4) != 0, c.ok);
        // The record is declared without an initializer, so after a refused initialization its
        // pointers cannot be relied on, and it is neither read nor finalized.
        if (c.ok) {
            EXPECT_STREQ(keyed.key, "");
            DDS_KeyedString_finalize(&keyed);
        }
        DDS_KeyedString *heap = DDS_KeyedString_new_w_size(4, c.size);
        EXPECT_EQ(heap != nullptr, c.ok);
        DDS_KeyedStringPluginSupport_destroy_data(heap);
    }
    // A string made without a size holds ordinary texts copied into it.
    char *made = DDS_StringPluginSupport_create_data();
    ASSERT_NE(made, nullptr);
    // The temporary string lives until the end of the full expression, which covers the copy. The
    // length of 1000 stays below the default room of 1023 characters and a NUL that another test
    // fills.
    EXPECT_TRUE(DDS_StringPluginSupport_copy_data(made, std::string(1000, 'x').c_str()));
    EXPECT_EQ(std::strlen(made), 1000u);
    DDS_StringPluginSupport_destroy_data(made);
    EXPECT_EQ(DDS_StringPluginSupport_create_data_w_params(nullptr), nullptr);
    EXPECT_EQ(DDS_KeyedStringPluginSupport_create_data_w_params(nullptr), nullptr);

    // Pool samples: sized by a bounded endpoint, none for an unbounded one.
    DAVETypePluginDefaultEndpointBuiltinTypeConfigData bounded {16, 8, 0, 16};
    DAVETypePluginDefaultEndpointBuiltinTypeConfigData unbounded {DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED,
                                                                  DAVE_TYPE_PLUGIN_BUILTIN_UNBOUNDED, 0, 32};
    void *pooled = nullptr;
    // The samples come back through a void pointer, and their real type is the wrapper or keyed
    // record, not a bare text, as the casts show.
    ASSERT_TRUE(DDS_StringPluginSupport_create_dataI(&pooled, &bounded));
    EXPECT_STREQ(static_cast<DDS_StringWrapper *>(pooled)->value, "");
    // The destroy form takes the address of the pointer and clears it, which lets `pooled` be used
    // again for the key holder below.
    DDS_StringPluginSupport_destroy_dataI(&pooled);
    EXPECT_EQ(pooled, nullptr);
    ASSERT_TRUE(DDS_KeyedStringPluginSupport_create_keyI(&pooled, &unbounded));
    // With an unbounded endpoint there is no size to allocate for, so the holder is created but
    // its key stays null.
    EXPECT_EQ(static_cast<DDS_KeyedString *>(pooled)->key, nullptr);
    DDS_KeyedStringPluginSupport_destroy_keyI(&pooled);
    EXPECT_FALSE(DDS_StringPluginSupport_create_dataI(nullptr, &bounded));

    // The CDR-buffer forms of the keyed string: a NULL buffer asks for the length.
    DDS_KeyedString sample {const_cast<char *>("abc"), const_cast<char *>("hello")};
    DDS_UnsignedLong length = 0;
    // The first of two calls: with no buffer only `length` is set, to the same 22 octets the
    // plug-in test expects for this sample. The buffer is then allocated from it.
    ASSERT_TRUE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(nullptr, &length, &sample));
    EXPECT_EQ(length, 22u);
    Bytes buffer(length);
    // A separate variable, so that the refused call with 21 octets cannot disturb `length`, which
    // the next call needs at 22.
    DDS_UnsignedLong shorter = length - 1;
    EXPECT_FALSE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(buffer.data()), &shorter,
                                                               &sample));
    ASSERT_TRUE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(buffer.data()), &length,
                                                              &sample));
    DDS_KeyedString *back = DDS_KeyedString_new();
    ASSERT_TRUE(DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(back, reinterpret_cast<char *>(buffer.data()),
                                                                  length));
    EXPECT_STREQ(back->value, "hello");
    // Nine octets hold the header, the key's length word and only the first character of "abc", so
    // the read breaks off inside the key, after the earlier read had filled the record.
    EXPECT_FALSE(DDS_KeyedStringPlugin_deserialize_from_cdr_buffer(back, reinterpret_cast<char *>(buffer.data()), 9));
    EXPECT_STREQ(back->key, "abc");  // a failed read leaves the record as it was
    DDS_KeyedString_delete(back);
}

// The type-support forms of every builtin type: results mapped to return codes, creation NULL on
// bad sizes, delete and finalize always OK, text rendering of a sample.
TEST(BuiltinTypeSupports, FormsWithFlagsParametersAndSizes)
{
    const DDS_TypeDeallocationParams_t dealloc = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    const DDS_TypeAllocationParams_t alloc = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    DDS_PrintFormatProperty format = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    char text[256];

    // The two sizes are the room for the key and for the value, in this order. A key size of 0 is
    // refused in the next call because not even the NUL would fit.
    DDS_KeyedOctets *ko = DDS_KeyedOctetsTypeSupport_create_data_w_size_ex(8, 4, DDS_BOOLEAN_TRUE);
    ASSERT_NE(ko, nullptr);
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_create_data_w_size_ex(0, 4, DDS_BOOLEAN_TRUE), nullptr);
    // The record alternates between finalize and initialize from here on. Finalize releases the
    // contents but not the record, so the record can be initialized again, and each successful
    // initialization must be followed by a release before the next one.
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_finalize_data_w_params(ko, &dealloc), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_initialize_data_w_size(ko, 0, 4), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_initialize_data_w_size_ex(ko, 4, 2, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    std::strcpy(ko->key, "k");
    // The size given at initialization is only room. The length is set by hand, and 2 uses up all
    // of the room asked for.
    ko->length = 2;
    ko->value[0] = 7;
    ko->value[1] = 8;
    // The size is passed by address and is set to the full buffer again before each rendering, so
    // that one call's result cannot limit the next.
    DDS_UnsignedLong size = sizeof(text);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_data_to_string(ko, text, &size, &format), DDS_RETCODE_OK);
    // Only a field name is looked for, which leaves the exact layout of the printed text open.
    EXPECT_NE(std::string(text).find("key"), std::string::npos);
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_data_to_string(nullptr, text, &size, &format), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_finalize_data_ex(ko, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_initialize_data_w_params(ko, &alloc), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_initialize_data_w_params(ko, nullptr), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_delete_data_ex(ko, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // Deleting nothing counts as success, so callers can delete without testing for null first.
    EXPECT_EQ(DDS_KeyedOctetsTypeSupport_delete_data_ex(nullptr, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    DDS_KeyedOctetsTypeSupport_finalize();

    DDS_Octets *o = DDS_OctetsTypeSupport_create_data_ex(DDS_BOOLEAN_TRUE);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(DDS_OctetsTypeSupport_initialize_data_ex(o, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // A negative size is refused with ERROR. The sample remains valid for the delete that follows.
    EXPECT_EQ(DDS_OctetsTypeSupport_initialize_data_w_size(o, -1), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_OctetsTypeSupport_delete_data_ex(o, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);

    DDS_KeyedString *ks = DDS_KeyedStringTypeSupport_create_data_ex(DDS_BOOLEAN_TRUE);
    ASSERT_NE(ks, nullptr);
    // Creation without sizes leaves the strings null. The initialization with sizes below is what
    // provides the room the two strcpy calls write into.
    EXPECT_EQ(ks->key, nullptr);
    EXPECT_EQ(DDS_KeyedStringTypeSupport_initialize_data_w_size(ks, 4, 8), DDS_RETCODE_OK);
    std::strcpy(ks->key, "k");
    std::strcpy(ks->value, "v");
    size = sizeof(text);
    ASSERT_EQ(DDS_KeyedStringTypeSupport_data_to_string(ks, text, &size, &format), DDS_RETCODE_OK);
    EXPECT_NE(std::string(text).find("v"), std::string::npos);
    DDS_UnsignedLong length = 0;
    EXPECT_EQ(DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer_ex(nullptr, &length, ks,
                                                                          DDS_XCDR2_DATA_REPRESENTATION),
              DDS_RETCODE_OK);
    // The terms are header, DHEADER, key length word, "k" with its NUL, two alignment octets,
    // value length word and "v" with its NUL: 22 in all. The default XCDR1 form would lack the 4
    // octets of the DHEADER.
    EXPECT_EQ(length, 4u + 4 + 4 + 2 + 2 + 4 + 2);
    // Asking for the length is no excuse for a missing sample: without one there is nothing to
    // measure, and the call gives ERROR.
    EXPECT_EQ(DDS_KeyedStringTypeSupport_serialize_data_to_cdr_buffer(nullptr, &length, nullptr), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_KeyedStringTypeSupport_finalize_data_ex(ks, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // After finalize the record still exists with its pointers cleared, so the delete that follows
    // has only the record left to release.
    EXPECT_EQ(ks->key, nullptr);
    EXPECT_EQ(DDS_KeyedStringTypeSupport_delete_data_ex(ks, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);

    // Six octets are exactly "hello" and its NUL, so the strcpy below fills the allocation to its
    // end.
    char *s = DDS_StringTypeSupport_create_data_w_size_ex(6, DDS_BOOLEAN_TRUE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DDS_StringTypeSupport_initialize_data_w_size_ex(s, 0, DDS_BOOLEAN_TRUE), DDS_RETCODE_ERROR);
    std::strcpy(s, "hello");
    size = sizeof(text);
    ASSERT_EQ(DDS_StringTypeSupport_data_to_string(s, text, &size, &format), DDS_RETCODE_OK);
    EXPECT_NE(std::string(text).find("hello"), std::string::npos);
    EXPECT_EQ(DDS_StringTypeSupport_finalize_data_w_params(s, &dealloc), DDS_RETCODE_OK);
    // Finalizing a string only empties it. The storage is still readable here and is released by
    // the delete in the next statement.
    EXPECT_STREQ(s, "");
    EXPECT_EQ(DDS_StringTypeSupport_delete_data_ex(s, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
}

// Without a participant every builtin type support's register and unregister give ERROR and log
// nothing; the string type support's sample made from allocation parameters has the plug-in's
// default room, as its plain create form, and NULL parameters give no sample.
TEST(BuiltinTypeSupports, NullParticipantAndStringParameters)
{
    // One row for each builtin type. The register and unregister functions share their signatures
    // across the types, so a single loop can drive them all.
    struct Row {
        const char *name;
        DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *);
        DDS_ReturnCode_t (*unregisterType)(DDS_DomainParticipant *, const char *);
    };
    const Row rows[] = {
            {"string", DDS_StringTypeSupport_register_type, DDS_StringTypeSupport_unregister_type},
            {"octets", DDS_OctetsTypeSupport_register_type, DDS_OctetsTypeSupport_unregister_type},
            {"keyed string", DDS_KeyedStringTypeSupport_register_type, DDS_KeyedStringTypeSupport_unregister_type},
            {"keyed octets", DDS_KeyedOctetsTypeSupport_register_type, DDS_KeyedOctetsTypeSupport_unregister_type},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop so that each row has a capture of its own, and a logged line is
        // charged to the type that caused it.
        testsupport::LogCapture log;
        EXPECT_EQ(row.registerType(nullptr, "T"), DDS_RETCODE_ERROR);
        // With the type name null as well, the result is still ERROR.
        EXPECT_EQ(row.registerType(nullptr, nullptr), DDS_RETCODE_ERROR);
        EXPECT_EQ(row.unregisterType(nullptr, "T"), DDS_RETCODE_ERROR);
        // On failure the captured lines are added to the message, so the unexpected log text can
        // be read from the test's output.
        EXPECT_EQ(log.count(), 0u) << log.joined();
    }

    const DDS_TypeAllocationParams_t alloc = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    const DDS_TypeDeallocationParams_t dealloc = DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT;
    char *made = DDS_StringTypeSupport_create_data_w_params(&alloc);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made, "");
    const std::string text(1023, 'x');  // the default room, its NUL included
    // Copies 1024 octets, the 1023 characters and the NUL, which fills the default room exactly. A
    // smaller allocation would be overrun here.
    std::memcpy(made, text.c_str(), text.size() + 1);
    EXPECT_EQ(std::strlen(made), text.size());
    DDS_StringTypeSupport_delete_data_w_params(made, &dealloc);
    EXPECT_EQ(DDS_StringTypeSupport_create_data_w_params(nullptr), nullptr);
}

// Adds to the typed fixture a reader in a second participant and a helper that computes the
// expected key hash. Tests that only watch the wire use the fixture's engine reader instead and
// leave the second participant unset.
class BuiltinFormsTest : public TypedTest {
protected:
    // The second participant goes first, while the base fixture's factory is still there to delete
    // it. Its contents are deleted before it, because DDS refuses to delete a participant that
    // still contains entities.
    void TearDown() override
    {
        if (other_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other_), DDS_RETCODE_OK);
        }
        TypedTest::TearDown();
    }

    // Creates a typed reader in a participant of its own, so that samples pass between
    // participants. Gives null if a step fails. Call it at most once in a test, because other_
    // holds a single participant and TearDown deletes only that one.
    DDS_DataReader *createReader(const char *topicName, const char *typeName)
    {
        // Stored in the member before anything else is made, so TearDown also cleans up after one
        // of the early returns.
        other_ = createParticipant();
        if (other_ == nullptr) {
            return nullptr;
        }
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(other_, topicName, typeName, &DDS_TOPIC_QOS_DEFAULT,
                                                              nullptr, DDS_STATUS_MASK_NONE);
        DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(other_, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                            nullptr, DDS_STATUS_MASK_NONE);
        if (topic == nullptr || subscriber == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        // Starts from the subscriber's defaults and then asks for reliable delivery and full
        // history, so that no sample is lost or pushed out by a newer one before the test reads
        // it.
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &qos, nullptr, DDS_STATUS_MASK_NONE);
        // The settings are needed only while the reader is created. They are released on this path
        // whether or not that succeeded.
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* The key hash the plug-in computes for `key`. */
    template <typename T>
    KeyHash hashOf(const Plugin<T> &plugin, int (*toHash)(void *, void *, const T *, DDS_UnsignedShort), T sample)
    {
        // Works on a plug-in endpoint of its own, apart from the writer under test, so the
        // expected hash does not come from the path being checked. Only the key has to be set in
        // the sample; callers leave the value null.
        Endpoint<T> e(plugin);
        KeyHash hash;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. On failure the hash stays zeroed.
        EXPECT_TRUE(toHash(e.ed, &hash, &sample, 1));
        return hash;
    }

    // Null until createReader() runs; TearDown uses this to tell whether there is anything to
    // delete.
    DDS_DomainParticipant *other_ = nullptr;
};

// Every key form of the keyed writers reaches the wire with the key hash the plug-in computes
// for its key: writes from octets, octet sequences (in place and through a copy), and key-only
// registrations, disposals and unregistrations with timestamps and parameters.
TEST_F(BuiltinFormsTest, KeyFormsCarryThePluginsKeyHash)
{
    createEngineReader("KO", DDS_KeyedOctetsTYPENAME);
    DDS_DataWriter *untyped = createWriter("KO", DDS_KeyedOctetsTYPENAME);
    DDS_KeyedOctetsDataWriter *writer = DDS_KeyedOctetsDataWriter_narrow(untyped);
    ASSERT_NE(writer, nullptr);
    // Writing starts only after the match, so the engine reader can be expected to receive every
    // sample from the first one on.
    ASSERT_TRUE(waitForMatch(untyped));

    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    const DDS_Time_t stamp {1000, 0};
    const unsigned char three[] = {1, 2, 3};
    DDS_Octet a = 9, b = 8;
    // The two octets are separate variables, reached through an array of pointers. The sequence is
    // therefore not contiguous, and the writer has to gather 9 and 8 into one value.
    DDS_Octet *pieces[] = {&a, &b};
    DDS_OctetSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_OctetSeq_loan_discontiguous(&loaned, pieces, 2, 2));
    DDS_OctetSeq owned = DDS_SEQUENCE_INITIALIZER;
    // The counterpart of the loaned sequence: this one owns a contiguous copy of the three octets
    // and has to be finalized.
    ASSERT_TRUE(DDS_OctetSeq_from_array(&owned, three, 3));

    struct Sent {
        const char *key;
        Bytes value;  // empty for key-only forms
    };
    // One entry for each call below, in the order of the calls: four writes, two disposals and one
    // unregistration. The comparison goes by index, so a call added or moved needs the same change
    // here.
    const std::vector<Sent> sent = {{"k1", {1, 2, 3}}, {"k2", {9, 8}}, {"k3", {1, 2, 3}}, {"k4", {1, 2, 3}},
                                    {"k1", {}},        {"k2", {}},     {"k3", {}}};
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key_w_params(writer, "k1", three, 3, &params), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_seq_w_key(writer, "k2", &loaned, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_seq_w_key_w_timestamp(writer, "k3", &owned, &DDS_HANDLE_NIL,
                                                                           &stamp),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key_w_timestamp(writer, "k4", three, 3, &DDS_HANDLE_NIL,
                                                                       &stamp),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_dispose_w_key_w_params(writer, "k1", &params), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_dispose_w_key_w_timestamp(writer, "k2", &DDS_HANDLE_NIL, &stamp),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_unregister_instance_w_key_w_timestamp(writer, "k3", &DDS_HANDLE_NIL, &stamp),
              DDS_RETCODE_OK);
    // The loaned sequence was read, not changed.
    EXPECT_EQ(DDS_OctetSeq_get_length(&loaned), 2);
    // Still without ownership, so writing did not turn the loan into storage the sequence would
    // release itself.
    EXPECT_FALSE(DDS_OctetSeq_has_ownership(&loaned));
    EXPECT_EQ(DDS_KeyedOctetsDataWriter_write_octets_seq_w_key(writer, "k", nullptr, &DDS_HANDLE_NIL),
              DDS_RETCODE_BAD_PARAMETER);
    // A null pointer with a length of 2 is refused.
    EXPECT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key_w_params(writer, "k", nullptr, 2, &params),
              DDS_RETCODE_BAD_PARAMETER);

    ASSERT_TRUE(collector_.waitFor(sent.size(), 20s));
    const auto received = collector_.samples();
    // Checked with ASSERT, since the loop below indexes `received` by the positions of `sent`.
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + " " + sent[i].key);
        // The hash is recomputed from the key text alone, with no value, and has to match for the
        // writes as well as for the key-only forms.
        const KeyHash expected = hashOf(PLUGIN(DDS_KeyedOctetsPlugin, DDS_KeyedOctets),
                                        DDS_KeyedOctetsPlugin_instance_to_keyhash,
                                        DDS_KeyedOctets {const_cast<char *>(sent[i].key), 0, nullptr});
        ASSERT_TRUE(received[i].hasKeyHash);
        EXPECT_TRUE(std::equal(expected.value.begin(), expected.value.end(), received[i].keyHash.begin()));
        // An empty value marks a disposal or unregistration. Its payload is not a whole sample, so
        // only the key hash is checked.
        if (!sent[i].value.empty()) {
            DDS_KeyedOctets back {nullptr, 0, nullptr};
            ASSERT_TRUE(DDS_KeyedOctetsPlugin_deserialize_from_cdr_buffer(
                    &back, reinterpret_cast<const char *>(received[i].payload.data()),
                    static_cast<DDS_UnsignedLong>(received[i].payload.size())));
            EXPECT_STREQ(back.key, sent[i].key);
            EXPECT_EQ(Bytes(back.value, back.value + back.length), sent[i].value);
            // Deserialization gave the record its own key and value, so they are released in each
            // round.
            DDS_KeyedOctets_finalize(&back);
        }
    }
    // The loan is handed back rather than finalized, because its elements are the local variables
    // a and b; the owned sequence releases its copy.
    DDS_OctetSeq_unloan(&loaned);
    DDS_OctetSeq_finalize(&owned);
}

// The keyed string counterpart: an instance is registered, written and unregistered by its key
// text. The hashes of the write and the unregistration are compared with the plug-in's, and then
// the key is asked back from the handle.
TEST_F(BuiltinFormsTest, KeyedStringKeyFormsCarryThePluginsKeyHash)
{
    createEngineReader("KS", DDS_KeyedStringTYPENAME);
    DDS_DataWriter *untyped = createWriter("KS", DDS_KeyedStringTYPENAME);
    DDS_KeyedStringDataWriter *writer = DDS_KeyedStringDataWriter_narrow(untyped);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitForMatch(untyped));
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;

    // The handle is kept because the key lookup at the end of the test needs it, after the
    // instance has been unregistered.
    const DDS_InstanceHandle_t registered = DDS_KeyedStringDataWriter_register_instance_w_key_w_params(writer, "r",
                                                                                                      &params);
    ASSERT_TRUE(registered.isValid);
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "r", "value", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key_w_params(writer, "r", &params), DDS_RETCODE_OK);
    const char *keys[] = {"r", "r"};
    // Two samples are awaited, the write and the unregistration, both for key "r". The loop below
    // relies on this count for its indexes.
    ASSERT_TRUE(collector_.waitFor(2, 20s));
    const auto received = collector_.samples();
    for (std::size_t i = 0; i < 2; ++i) {
        const KeyHash expected = hashOf(PLUGIN(DDS_KeyedStringPlugin, DDS_KeyedString),
                                        DDS_KeyedStringPlugin_instance_to_keyhash,
                                        DDS_KeyedString {const_cast<char *>(keys[i]), nullptr});
        ASSERT_TRUE(received[i].hasKeyHash);
        EXPECT_TRUE(std::equal(expected.value.begin(), expected.value.end(), received[i].keyHash.begin()));
    }
    // The writer gives the key of its instance back as text.
    char key[16] = "";
    // Asked after the unregistration: the handle from the registration still leads to the key text
    // in the writer. The result is written into the caller's array, so the array must have room
    // for the key and its NUL.
    ASSERT_EQ(DDS_KeyedStringDataWriter_get_key_value_w_key(writer, key, &registered), DDS_RETCODE_OK);
    EXPECT_STREQ(key, "r");
    EXPECT_EQ(DDS_KeyedStringDataWriter_get_key_value_w_key(writer, nullptr, &registered), DDS_RETCODE_BAD_PARAMETER);
}

// A keyed octets reader: the instance forms with a read condition see only what the condition
// selects, the take-flag forms read or take, the key forms name instances by text.
TEST_F(BuiltinFormsTest, KeyedOctetsReaderConditionAndKeyForms)
{
    DDS_DataWriter *untyped = createWriter("KR", DDS_KeyedOctetsTYPENAME);
    DDS_KeyedOctetsDataWriter *writer = DDS_KeyedOctetsDataWriter_narrow(untyped);
    // The reader lives in the second participant, while the writer is in the fixture's own, so the
    // samples cross from one to the other.
    DDS_KeyedOctetsDataReader *reader = DDS_KeyedOctetsDataReader_narrow(createReader("KR", DDS_KeyedOctetsTYPENAME));
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitForMatch(untyped));
    const unsigned char one[] = {1};
    const DDS_Time_t stamp {1000, 0};
    const DDS_InstanceHandle_t a = DDS_KeyedOctetsDataWriter_register_instance_w_key_w_timestamp(
            writer, "a", &stamp);
    ASSERT_TRUE(a.isValid);
    char key[8] = "";
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_get_key_value_w_key(writer, key, &a), DDS_RETCODE_OK);
    EXPECT_STREQ(key, "a");
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key(writer, "a", one, 1, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataWriter_write_octets_w_key(writer, "b", one, 1, &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    DDS_InstanceHandle_t handleA = DDS_HANDLE_NIL;
    DDS_InstanceHandle_t handleB = DDS_HANDLE_NIL;
    // The reader knows an instance only once a sample of it has arrived, so this polls until both
    // keys resolve. Looking up a handle does not read samples, so both are still unread for the
    // condition below.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                handleA = DDS_KeyedOctetsDataReader_lookup_instance_w_key(reader, "a");
                handleB = DDS_KeyedOctetsDataReader_lookup_instance_w_key(reader, "b");
                return handleA.isValid && handleB.isValid;
            },
            20s));
    // Clears the "a" left by the writer's lookup, so that the "b" expected next can only come from
    // the reader.
    std::memset(key, 0, sizeof key);
    ASSERT_EQ(DDS_KeyedOctetsDataReader_get_key_value_w_key(reader, key, &handleB), DDS_RETCODE_OK);
    EXPECT_STREQ(key, "b");

    DDS_ReadCondition *notRead = DDS_DataReader_create_readcondition(reader, DDS_NOT_READ_SAMPLE_STATE,
                                                                     DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(notRead, nullptr);
    // Both sequences start empty, so the reader lends its own buffers. Each successful read or
    // take must therefore be followed by return_loan before the sequences are used again.
    DDS_KeyedOctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Read "a" once through the condition: a second read through it finds nothing new.
    ASSERT_EQ(DDS_KeyedOctetsDataReader_read_instance_w_condition(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                  &handleA, notRead),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsSeq_get_length(&data), 1);
    EXPECT_STREQ(DDS_KeyedOctetsSeq_get_reference(&data, 0)->key, "a");
    // Starts as false, so the true expected below must have been set by the call.
    DDS_Boolean consistent = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_KeyedOctetsDataReader_is_data_consistent(reader, &consistent, DDS_KeyedOctetsSeq_get_reference(&data, 0),
                                                           DDS_SampleInfoSeq_get_reference(&infos, 0)),
              DDS_RETCODE_OK);
    EXPECT_TRUE(consistent);
    // The read has marked the sample of "a" as read but left it in the reader. The same call
    // repeated below therefore selects nothing, and with NO_DATA there is no loan to return.
    ASSERT_EQ(DDS_KeyedOctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedOctetsDataReader_read_instance_w_condition(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                  &handleA, notRead),
              DDS_RETCODE_NO_DATA);
    // The next instance after "a" through the condition is the unread "b", taken.
    const DDS_InstanceHandle_t *first = &DDS_HANDLE_NIL;
    // Starts as NO_DATA and is overwritten by the first call in the loop; the value left when the
    // loop ends is checked after it.
    DDS_ReturnCode_t rc = DDS_RETCODE_NO_DATA;
    std::vector<std::string> taken;
    // `first` stays at the nil handle, so each round starts from the beginning. Round one skips
    // the already read "a" and takes "b"; round two finds nothing unread and breaks. The limit of
    // three keeps a take that removes nothing from looping forever.
    for (int i = 0; i < 3; ++i) {
        rc = DDS_KeyedOctetsDataReader_take_next_instance_w_condition(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                      first, notRead);
        if (rc != DDS_RETCODE_OK) {
            break;
        }
        // The text is copied out before the loan is returned, because the key belongs to the
        // reader's buffer.
        taken.emplace_back(DDS_KeyedOctetsSeq_get_reference(&data, 0)->key);
        ASSERT_EQ(DDS_KeyedOctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    }
    EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
    EXPECT_EQ(taken, std::vector<std::string> {"b"});
    // The read-or-take forms: read leaves "a" there, take removes it.
    ASSERT_EQ(DDS_KeyedOctetsDataReader_read_or_take_instanceI(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &handleA,
                                                               DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                               DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedOctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    // With any state accepted and the take flag set, this removes everything that is left.
    ASSERT_EQ(DDS_KeyedOctetsDataReader_read_or_takeI(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                      DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                      DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    // One sample only: "b" was taken in the loop above, and the earlier reads left "a" in place.
    EXPECT_EQ(DDS_KeyedOctetsSeq_get_length(&data), 1);
    ASSERT_EQ(DDS_KeyedOctetsDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedOctetsDataReader_read_or_take_w_conditionI(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                  notRead, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
    // Bad arguments.
    EXPECT_EQ(DDS_KeyedOctetsDataReader_read_instance_w_condition(reader, nullptr, &infos, 1, &handleA, notRead),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_KeyedOctetsDataReader_get_key_value_w_key(reader, nullptr, &handleA), DDS_RETCODE_BAD_PARAMETER);
    // Null arguments are accepted here, unlike in the two calls before.
    EXPECT_EQ(DDS_KeyedOctetsDataReader_is_data_consistent(reader, nullptr, nullptr, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringDataReader_read_or_take_next_sampleI(reader, nullptr, nullptr, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_ERROR);
    // Deleted through the reader that created it, after its last use and before the participant is
    // torn down.
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader, notRead), DDS_RETCODE_OK);
    // The loans have all been returned by now, so the sequences hold no reader buffers when they
    // are finalized.
    DDS_KeyedOctetsSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
}

}  // namespace
