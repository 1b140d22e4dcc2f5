// The bytes of a TypeObject for byte-level checks: a type identifier, one form of the
// TypeObject, or the whole serialized bundle.
#ifndef redevadi_tests_typeobject_bytes_h
#define redevadi_tests_typeobject_bytes_h

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_typeobject.h"

namespace cdrfixture {

inline std::vector<uint8_t> identifier(const VOXCdrTypeObject *to, uint8_t form)
{
    uint32_t length = 0;
    EXPECT_TRUE(VOXCdrTypeObject_getTypeIdentifier(to, form, nullptr, &length));
    std::vector<uint8_t> out(length);
    EXPECT_TRUE(VOXCdrTypeObject_getTypeIdentifier(to, form, out.data(), &length));
    return out;
}

inline std::vector<uint8_t> typeObject(const VOXCdrTypeObject *to, uint8_t form)
{
    uint32_t length = 0;
    EXPECT_TRUE(VOXCdrTypeObject_serializeTypeObjectForm(to, form, nullptr, &length));
    std::vector<uint8_t> out(length);
    EXPECT_TRUE(VOXCdrTypeObject_serializeTypeObjectForm(to, form, out.data(), &length));
    return out;
}

// Serialized into a buffer of exactly the size the TypeObject reports, which it must fill.
inline std::vector<uint8_t> bundle(const VOXCdrTypeObject *to)
{
    std::vector<uint8_t> out(VOXCdrTypeObject_getSerializedSampleSize(nullptr, VOX_FALSE, 0, 0, to));
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(out.data()), static_cast<uint32_t>(out.size()));
    EXPECT_TRUE(VOXCdrTypeObject_serialize(nullptr, to, &stream, VOX_FALSE, 0, VOX_TRUE, nullptr));
    EXPECT_EQ(out.size(), VOXCdrStream_getCurrentPositionOffset(&stream));
    return out;
}

}  // namespace cdrfixture

#endif
