/* The type of a discovered endpoint as the core's endpoint record carries it: known from a type
 * of this process with the endpoint's identifiers, or from a type object the endpoint announced,
 * and only when it is the type that the endpoint's type information names. Anything else leaves
 * the record without a type. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_typeobject.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "redevadi.h"

using namespace vox;

namespace {

/* A struct { long <member>; } named `name`, final. */
struct Struct {
    Struct(const char *name, const char *member)
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, name, DDS_FINAL_EXTENSIBILITY, nullptr, &ex);
        DDS_TypeCode_add_member(tc, member, 0, DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG),
                                DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        object = VOXCdrTypeObject_createFromTypeCode(nullptr, tc);
    }
    ~Struct()
    {
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, object);
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, nullptr);
    }
    /* The type object in the form the engine serializes it, padded to 4 as a parameter is. */
    std::vector<uint8_t> serialized() const
    {
        const uint32_t size = VOXCdrTypeObject_getSerializedSampleSize(nullptr, VOX_FALSE, 0, 0, object);
        std::vector<uint8_t> bytes((size + 3) & ~3u);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, reinterpret_cast<char *>(bytes.data()), size);
        EXPECT_TRUE(VOXCdrTypeObject_serialize(nullptr, object, &stream, VOX_FALSE, 0, VOX_TRUE, nullptr));
        return bytes;
    }
    DDS_TypeCode *tc = nullptr;
    VOXCdrTypeObject *object = nullptr;
};

disc::EndpointData describedBy(const disc::TypeInformation &info)
{
    disc::EndpointData data;
    data.hasTypeInformation = true;
    data.typeInformation = info;
    return data;
}

/* The record's type, released after the comparison: true when it is `expected`'s type. */
bool carries(const disc::EndpointData &data, const VOXCdrTypeObject *expected)
{
    VOXCdrTypeObject *type = dave::typeObjectOf(data);
    const bool same = type != nullptr && expected != nullptr && VOXCdrTypeObject_equals(type, expected);
    const bool none = type == nullptr && expected == nullptr;
    if (type != nullptr) {
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, type);
    }
    return same || none;
}

}  // namespace

TEST(DiscoveredType, KnownWhenAliveHereOrAnnouncedAndNamedByTheTypeInformation)
{
    Struct shape("Shape", "x");
    ASSERT_NE(shape.object, nullptr);
    auto shapeType = disc::LocalType::create(shape.object);
    ASSERT_NE(shapeType, nullptr);
    const disc::TypeInformation info = shapeType->information();

    // A type of this process with the announced identifiers.
    EXPECT_TRUE(carries(describedBy(info), shape.object));
    // Its minimal form alone does not make it the endpoint's type.
    disc::TypeInformation otherComplete = info;
    otherComplete.complete.typeIdWithSize.typeId[3] ^= 0xFF;
    EXPECT_TRUE(carries(describedBy(otherComplete), nullptr));
    // No type information: nothing names a type.
    EXPECT_TRUE(carries(disc::EndpointData{}, nullptr));
    shapeType.reset();
    // Gone from this process: unknown.
    EXPECT_TRUE(carries(describedBy(info), nullptr));

    // An announced type object, when it is the type the type information names.
    disc::EndpointData announced = describedBy(info);
    announced.typeObject = shape.serialized();
    EXPECT_TRUE(carries(announced, shape.object));
    disc::EndpointData unnamed = announced;
    unnamed.hasTypeInformation = false;
    EXPECT_TRUE(carries(unnamed, nullptr));
    // Another type: another name (the same minimal form: names are not part of it), or another member.
    for (const char *name : {"Other", "Shape"}) {
        disc::EndpointData contradicting = announced;
        contradicting.typeObject = Struct(name, std::strcmp(name, "Shape") == 0 ? "y" : "x").serialized();
        EXPECT_TRUE(carries(contradicting, nullptr)) << name;
    }

    // Malformed values count as absent.
    const std::vector<uint8_t> whole = shape.serialized();
    struct Case {
        const char *what;
        std::vector<uint8_t> value;
    };
    std::vector<Case> cases = {
            {"empty", {}},
            {"header only", {0, 0, 0, 0}},
            {"length past the value", {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4}},
            {"garbage", std::vector<uint8_t>(64, 0xA5)},
    };
    for (std::size_t cut = 4; cut + 4 <= whole.size(); cut += 12) {
        std::vector<uint8_t> value(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        cases.push_back({"cut short", value});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        disc::EndpointData bad = announced;
        bad.typeObject = c.value;
        EXPECT_TRUE(carries(bad, nullptr));
    }
}
