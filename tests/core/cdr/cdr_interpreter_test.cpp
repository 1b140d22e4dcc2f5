// The XCDR interpreter over hand-built TypeCodes: extensibility kinds, optional members, keys and
// key hashes, exact sizes and malformed input.
#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_stream.h"
#include "cdr/cdr_typecode.h"
#include "osapi/osapi_hash.h"
#include "osapi/osapi_heap.h"
#include "cdr_typecode_fixture.h"
#include "test_support.h"

namespace {

using testsupport::HeapCheckedTest;

using cdrfixture::Sample;
using cdrfixture::member;
using cdrfixture::primitive;

class Interpreter : public HeapCheckedTest, protected cdrfixture::SampleType {
protected:
    void SetUp() override
    {
        HeapCheckedTest::SetUp();
        buildSampleType(true);
    }

    void use(uint32_t extensibilityFlags)
    {
        type._kind = VOX_CDR_TK_STRUCT | extensibilityFlags;
        VOXXCdrInterpreterProgramsGenProperty property;
        VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
        ASSERT_TRUE(VOXXCdrInterpreterPrograms_initialize(&programs, &type, &property, VOX_XCDR_PROGRAM_ALL));
    }

    void TearDown() override
    {
        VOXXCdrInterpreterPrograms_finalize(&programs);
        HeapCheckedTest::TearDown();
    }

    static void release(Sample &s)
    {
        VOXOsapiHeap_freeBufferNotAligned(s.opt);
        VOXOsapiHeap_freeString(s.name);
        s.opt = nullptr;
        s.name = nullptr;
    }

    std::vector<char> serialize(const Sample &s, uint16_t encapsulation)
    {
        VOXCdrStream probe;
        VOXCdrStream_init(&probe);
        VOXCdrStream_setEncapsulationKind(&probe, encapsulation);
        uint32_t size = VOXXCdrInterpreter_getSerializedSampleSize(&programs, &s, probe._xcdrVersion, 0);
        EXPECT_GT(size, 0u);
        std::vector<char> buffer(size);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, buffer.data(), size - 1);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        EXPECT_FALSE(VOXXCdrInterpreter_serialize(&programs, &s, &stream, nullptr));  // one byte short
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, buffer.data(), size);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        EXPECT_TRUE(VOXXCdrInterpreter_serialize(&programs, &s, &stream, nullptr));
        EXPECT_EQ(size, VOXCdrStream_getCurrentPositionOffset(&stream));
        return buffer;
    }

    bool deserialize(std::vector<char> &bytes, uint16_t encapsulation, Sample *out, uint32_t length)
    {
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data(), length);
        VOXCdrStream_setEncapsulationKind(&stream, encapsulation);
        return VOXXCdrInterpreter_deserialize(&programs, out, &stream, nullptr) != 0;
    }

    VOXXCdrInterpreterPrograms programs {};
};

TEST_F(Interpreter, RoundTripsEveryExtensibilityInBothVersions)
{
    struct Case {
        uint32_t flags;
        uint16_t encapsulation;
    } cases[] = {
        {VOX_CDR_TYPECODE_FLAG_FINAL, VOX_CDR_ENCAPSULATION_ID_CDR_LE},
        {VOX_CDR_TYPECODE_FLAG_FINAL, VOX_CDR_ENCAPSULATION_ID_CDR2_BE},
        {0, VOX_CDR_ENCAPSULATION_ID_CDR_BE},
        {0, VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE},
        {VOX_CDR_TYPECODE_FLAG_MUTABLE, VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE},
        {VOX_CDR_TYPECODE_FLAG_MUTABLE, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encapsulation);
        use(c.flags);
        int32_t optValue = -7;
        for (bool present : {true, false}) {
            Sample in {42, present ? &optValue : nullptr, const_cast<char *>("hello")};
            std::vector<char> bytes = serialize(in, c.encapsulation);
            Sample out {};
            // A previous optional value is dropped when the member is absent.
            VOXOsapiHeap_allocateBufferNotAligned(&out.opt, sizeof(int32_t));
            ASSERT_TRUE(deserialize(bytes, c.encapsulation, &out, static_cast<uint32_t>(bytes.size())));
            EXPECT_EQ(42, out.id);
            ASSERT_STREQ("hello", out.name);
            if (present) {
                ASSERT_NE(nullptr, out.opt);
                EXPECT_EQ(-7, *out.opt);
            } else {
                EXPECT_EQ(nullptr, out.opt);
            }
            // Every truncation fails cleanly, but that of an appendable type in XCDR1 where a
            // member after the key starts: undelimited, it is a sample of an older version of
            // the type, without the members from there on (OlderAppendableXcdr1SamplesEndEarly).
            const bool undelimitedAppendable = c.flags == 0 && c.encapsulation == VOX_CDR_ENCAPSULATION_ID_CDR_BE;
            for (uint32_t cut = 0; cut < bytes.size(); ++cut) {
                Sample partial {};
                const bool read = deserialize(bytes, c.encapsulation, &partial, cut);
                if (undelimitedAppendable && read) {
                    EXPECT_EQ(42, partial.id) << cut;
                    EXPECT_TRUE(cut == 4 || (present && cut == 12) || (!present && cut == 8)) << cut;
                } else {
                    EXPECT_FALSE(read) << cut;
                }
                release(partial);
            }
            VOXCdrStream skip;
            VOXCdrStream_init(&skip);
            VOXCdrStream_set(&skip, bytes.data(), static_cast<uint32_t>(bytes.size()));
            VOXCdrStream_setEncapsulationKind(&skip, c.encapsulation);
            EXPECT_TRUE(VOXXCdrInterpreter_skip(&programs, &skip));
            EXPECT_EQ(bytes.size(), VOXCdrStream_getCurrentPositionOffset(&skip));
            release(out);
        }
        VOXXCdrInterpreterPrograms_finalize(&programs);
    }
}

/* An appendable sample in XCDR1 carries no delimiter: one of an older version of the type, without
 * trailing members, ends with the data, padding to four octets included, and the members it lacks
 * keep their initial value; one of a newer version has its extra trailing members ignored. Data
 * that is neither (a cut inside a member, octets left that are not padding, no key) is refused. */
TEST_F(Interpreter, OlderAppendableXcdr1SamplesEndEarly)
{
    use(0);
    // id 42, optional member absent (parameter header of length 0), name "hi".
    const std::vector<unsigned char> full = {0, 0, 0, 42, 0, 2, 0, 0, 0, 0, 0, 3, 'h', 'i', 0};
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        bool accepted;
        const char *name;  // expected name, nullptr when it keeps its initial value
    };
    const Case cases[] = {
        {"whole", full, true, "hi"},
        {"whole, padded to four", {0, 0, 0, 42, 0, 2, 0, 0, 0, 0, 0, 3, 'h', 'i', 0, 0}, true, "hi"},
        {"a newer version's trailing member", {0, 0, 0, 42, 0, 2, 0, 0, 0, 0, 0, 3, 'h', 'i', 0, 0, 0, 0, 0, 9}, true,
         "hi"},
        {"key only", {0, 0, 0, 42}, true, nullptr},
        {"key and optional member", {0, 0, 0, 42, 0, 2, 0, 0}, true, nullptr},
        {"key, optional member and padding", {0, 0, 0, 42, 0, 2, 0, 0, 0, 0}, false, nullptr},
        {"cut inside the name", {0, 0, 0, 42, 0, 2, 0, 0, 0, 0, 0, 3, 'h'}, false, nullptr},
        {"octets that are not padding", {0, 0, 0, 42, 0, 2, 0, 0, 7}, false, nullptr},
        {"nothing, not even the key", {}, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
        bytes.reserve(1);
        Sample out {};
        const bool read = deserialize(bytes, VOX_CDR_ENCAPSULATION_ID_CDR_BE, &out, static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(c.accepted, read);
        if (read) {
            EXPECT_EQ(42, out.id);
            EXPECT_EQ(nullptr, out.opt);
            if (c.name != nullptr) {
                EXPECT_STREQ(c.name, out.name);
            } else {
                EXPECT_EQ(nullptr, out.name);
            }
        }
        release(out);
    }
    // A final type has every member in every sample.
    VOXXCdrInterpreterPrograms_finalize(&programs);
    use(VOX_CDR_TYPECODE_FLAG_FINAL);
    std::vector<char> keyOnly = {0, 0, 0, 42};
    Sample out {};
    EXPECT_FALSE(deserialize(keyOnly, VOX_CDR_ENCAPSULATION_ID_CDR_BE, &out, 4));
    release(out);
}

TEST_F(Interpreter, Xcdr2MutableLayout)
{
    use(VOX_CDR_TYPECODE_FLAG_MUTABLE);
    Sample in {5, nullptr, const_cast<char *>("a")};
    std::vector<char> bytes = serialize(in, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE);
    const unsigned char expected[] = {
        0, 0, 0, 26,                 // DHEADER
        0xC0, 0, 0, 1, 0, 0, 0, 4,   // EMHEADER: must understand (key), LC 4, id 1; NEXTINT 4
        0, 0, 0, 5,
        0x40, 0, 0, 3, 0, 0, 0, 6,   // id 3, NEXTINT 6
        0, 0, 0, 2, 'a', 0};
    ASSERT_EQ(sizeof expected, bytes.size());
    EXPECT_EQ(0, std::memcmp(expected, bytes.data(), sizeof expected));
    // An unknown member that need not be understood is skipped.
    std::vector<char> extended(bytes);
    const unsigned char extra[] = {0, 0, 0x20, 0, 0, 9, 0, 0, 0, 7};  // padding; LC 2 (4 bytes), id 9
    extended.insert(extended.end(), extra, extra + sizeof extra);
    extended[3] = static_cast<char>(26 + sizeof extra);
    Sample out {};
    ASSERT_TRUE(deserialize(extended, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE, &out, static_cast<uint32_t>(extended.size())));
    EXPECT_EQ(5, out.id);
    release(out);
    // With the must-understand flag it is refused.
    extended[4 + 26 + 2] = static_cast<char>(0xA0);
    Sample refused {};
    EXPECT_FALSE(deserialize(extended, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_BE, &refused, static_cast<uint32_t>(extended.size())));
    release(refused);
}

TEST_F(Interpreter, KeyHashPadsOrHashes)
{
    // Key of a long only (string member not a key): big-endian bytes padded to 16.
    use(VOX_CDR_TYPECODE_FLAG_FINAL);
    Sample s {0x01020304, nullptr, const_cast<char *>("x")};
    uint8_t hash[16];
    ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(&programs, &s, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, hash));
    const uint8_t padded[16] = {1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(padded, hash, 16));
    VOXXCdrInterpreterPrograms_finalize(&programs);

    // With the unbounded string also a key, the key can exceed 16 bytes: MD5 of the key bytes.
    members[2]._memberFlags = VOX_CDR_MEMBER_FLAG_KEY;
    use(VOX_CDR_TYPECODE_FLAG_MUTABLE);
    ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(&programs, &s, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE, hash));
    const unsigned char key[] = {1, 2, 3, 4, 0, 0, 0, 2, 'x', 0};
    uint8_t md5[16];
    ASSERT_TRUE(VOXOsapiHash_computeMd5(key, sizeof key, md5));
    EXPECT_EQ(0, std::memcmp(md5, hash, 16));
    VOXBoolean overflow = VOX_FALSE;
    VOXXCdrInterpreter_getSerializedSampleMaxSize(&programs, &overflow, 2, 0, VOX_TRUE);
    EXPECT_TRUE(overflow);
}

/* The key-only payload of dispose and unregister: the key members alone in the payload's encoding
 * (a mutable type's by member id). In XCDR2 an appendable type keeps its DHEADER and a mutable one
 * its DHEADER and member headers (must understand); in XCDR1 and for a final type the key members
 * are plain. Read back into the key members alone. The key hash is the same for all three
 * extensibilities (the key holder is final there). */
TEST_F(Interpreter, KeyPayloadIsTheKeyMembersInTheirTypesForm)
{
    members[2]._memberFlags = VOX_CDR_MEMBER_FLAG_KEY;  // keys: id and name
    using Bytes = std::vector<unsigned char>;
    const Bytes flat = {4, 3, 2, 1, 3, 0, 0, 0, 'a', 'b', 0};
    const Bytes delimited = {11, 0, 0, 0, 4, 3, 2, 1, 3, 0, 0, 0, 'a', 'b', 0};
    const Bytes memberHeaders = {27, 0, 0, 0,                      // DHEADER
                                 1, 0, 0, 0xC0, 4, 0, 0, 0,        // must understand, LC 4, id 1; NEXTINT 4
                                 4, 3, 2, 1,
                                 3, 0, 0, 0xC0, 7, 0, 0, 0,        // id 3, NEXTINT 7
                                 3, 0, 0, 0, 'a', 'b', 0};
    struct Case {
        uint32_t flags;
        uint16_t encapsulation;
        const Bytes *expected;
    } cases[] = {
        {VOX_CDR_TYPECODE_FLAG_FINAL, VOX_CDR_ENCAPSULATION_ID_CDR_LE, &flat},
        {VOX_CDR_TYPECODE_FLAG_FINAL, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, &flat},
        {0, VOX_CDR_ENCAPSULATION_ID_CDR_LE, &flat},
        {0, VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE, &delimited},
        {VOX_CDR_TYPECODE_FLAG_MUTABLE, VOX_CDR_ENCAPSULATION_ID_PL_CDR_LE, &flat},
        {VOX_CDR_TYPECODE_FLAG_MUTABLE, VOX_CDR_ENCAPSULATION_ID_PL_CDR2_LE, &memberHeaders},
    };
    int32_t optValue = 9;
    Sample in {0x01020304, &optValue, const_cast<char *>("ab")};
    std::vector<uint8_t> firstHash;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " encapsulation " << c.encapsulation);
        use(c.flags);
        std::vector<char> bytes(64, 0);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
        VOXCdrStream_setEncapsulationKind(&stream, c.encapsulation);
        ASSERT_TRUE(VOXXCdrInterpreter_serializeKey(&programs, &in, &stream, nullptr));
        bytes.resize(VOXCdrStream_getCurrentPositionOffset(&stream));
        EXPECT_EQ(*c.expected, Bytes(bytes.begin(), bytes.end()));
        VOXBoolean overflow = VOX_FALSE;
        VOXXCdrInterpreter_getSerializedSampleMaxSize(&programs, &overflow, stream._xcdrVersion, 0, VOX_TRUE);
        EXPECT_TRUE(overflow);  // an unbounded string key

        // Read back: the key members only; the optional member keeps what it had.
        int32_t kept = 5;
        Sample out {0, &kept, nullptr};
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
        VOXCdrStream_setEncapsulationKind(&stream, c.encapsulation);
        ASSERT_TRUE(VOXXCdrInterpreter_deserializeKey(&programs, &out, &stream, nullptr));
        EXPECT_EQ(0x01020304, out.id);
        EXPECT_STREQ("ab", out.name);
        EXPECT_EQ(&kept, out.opt);
        VOXOsapiHeap_freeString(out.name);
        // Truncated, it is refused.
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()) - 1);
        VOXCdrStream_setEncapsulationKind(&stream, c.encapsulation);
        Sample cut {0, nullptr, nullptr};
        EXPECT_FALSE(VOXXCdrInterpreter_deserializeKey(&programs, &cut, &stream, nullptr));
        release(cut);

        uint8_t hash[16];
        ASSERT_TRUE(VOXXCdrInterpreter_computeKeyHash(&programs, &in, VOX_CDR_ENCAPSULATION_ID_CDR2_LE, hash));
        if (firstHash.empty()) {
            firstHash.assign(hash, hash + 16);
            const unsigned char bigEndian[] = {1, 2, 3, 4, 0, 0, 0, 3, 'a', 'b', 0};
            uint8_t md5[16];
            ASSERT_TRUE(VOXOsapiHash_computeMd5(bigEndian, sizeof bigEndian, md5));
            EXPECT_EQ(std::vector<uint8_t>(md5, md5 + 16), firstHash);
        }
        EXPECT_EQ(firstHash, std::vector<uint8_t>(hash, hash + 16));
        VOXXCdrInterpreterPrograms_finalize(&programs);
    }
}

/* XCDR2 key-only payloads as peers send them, for an appendable type keyed by a long: with the
 * DHEADER (current peers: "04000000 01000000" for key 1), without it (older peers: "01000000"),
 * and as this library sent them before (no DHEADER, 12 zero octets after the key). Each reads as
 * its key; a payload that is neither form (a DHEADER longer than what follows and something other
 * than padding after a plain key, or a DHEADER with no key in its body) is no key. */
TEST_F(Interpreter, Xcdr2KeyPayloadsOfBothFormsAreRead)
{
    use(0);  // appendable, key: id
    struct Case {
        std::vector<unsigned char> payload;  // after the encapsulation header
        bool decodes;
        int32_t id;
    } cases[] = {
        {{4, 0, 0, 0, 1, 0, 0, 0}, true, 1},
        {{1, 0, 0, 0}, true, 1},
        {{4, 0, 0, 0}, true, 4},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 1},
        {{8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true, 1},   // a body longer than the key (a newer type)
        {{4, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, true, 7},   // zero padding after the body
        {{8, 0, 0, 0, 1, 0, 0, 0}, false, 0},
        {{0, 0, 0, 0, 5, 0, 0, 0}, false, 0},
        {{4, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0}, false, 0},
        {{}, false, 0},
        {{1, 0}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.payload));
        std::vector<char> bytes(c.payload.begin(), c.payload.end());
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
        VOXCdrStream_setEncapsulationKind(&stream, VOX_CDR_ENCAPSULATION_ID_D_CDR2_LE);
        Sample out {-1, nullptr, nullptr};
        EXPECT_EQ(c.decodes, VOXXCdrInterpreter_deserializeKey(&programs, &out, &stream, nullptr) != 0);
        if (c.decodes) {
            EXPECT_EQ(c.id, out.id);
        }
        release(out);
    }
}

TEST_F(Interpreter, RefusesWhatItCannotWalk)
{
    type._sampleAccessInfo = nullptr;
    VOXXCdrInterpreterProgramsGenProperty property;
    VOXXCdrInterpreterProgramsGenProperty_initialize(&property);
    testsupport::LogCapture log;
    EXPECT_FALSE(VOXXCdrInterpreterPrograms_initialize(&programs, &type, &property, VOX_XCDR_PROGRAM_ALL));
    EXPECT_FALSE(VOXXCdrInterpreter_serialize(&programs, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, VOXXCdrInterpreter_getSerializedSampleSize(&programs, nullptr, 2, 0));
}

}  // namespace
