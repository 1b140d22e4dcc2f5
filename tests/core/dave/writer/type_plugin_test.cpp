// The test type plug-in: its layout matches the native struct, samples survive a round trip
// through its serialize/deserialize slots, and the key hash follows the key members only.
#include <cstring>
#include <vector>

#include "cdr/cdr_stream.h"
#include "test_support.h"
#include "writer_types.h"

namespace {

using writertest::Shape;

// Each test gets its own Types and calls the plug-in's function pointers directly, with no
// participant or network behind them. A test that needs endpoint data first attaches a
// participant, passes the result on to attach an endpoint, then detaches in the reverse order.
// TypeCodes that a test builds itself are deleted by hand, after the TestType laid over them has
// gone out of scope.
class TypePluginTest : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // Has to run before the base SetUp, so that the factory, which outlives the test, is not
        // counted as one of its heap blocks.
        DDS_TypeCodeFactory_get_instance();  // made once per process
        HeapCheckedTest::SetUp();
        types_ = std::make_unique<writertest::Types>();
    }
    void TearDown() override
    {
        // Mirrors SetUp: what was allocated after the base SetUp is released before the base
        // TearDown.
        types_.reset();
        HeapCheckedTest::TearDown();
    }
    std::unique_ptr<writertest::Types> types_;
};

TEST_F(TypePluginTest, LaysOutTheNativeStructAndNamesTheSlots)
{
    ASSERT_TRUE(types_->shape->valid());
    EXPECT_TRUE(types_->shape->keyed());
    EXPECT_FALSE(types_->note->keyed());
    // Equal sizes are what let the tests cast the plug-in's untyped samples to Shape and back.
    EXPECT_EQ(sizeof(Shape), types_->shape->sampleSize());
    const DAVETypePlugin *plugin = types_->shape->plugin();
    EXPECT_EQ(DAVE_TYPE_PLUGIN_USER_KEY, plugin->getKeyKind());
    EXPECT_EQ(DAVE_TYPE_PLUGIN_NO_KEY, types_->note->plugin()->getKeyKind());
    EXPECT_STREQ("Shape", plugin->typeName);
    EXPECT_EQ(types_->shape->typeCode(), plugin->typeCode);
}

TEST_F(TypePluginTest, SlotsRoundTripCopyAndHashThroughAnEndpoint)
{
    const DAVETypePlugin *plugin = types_->shape->plugin();
    // The participant data goes into onEndpointAttached below, so it has to stay attached until
    // the endpoint is detached.
    void *pd = plugin->onParticipantAttached(nullptr, nullptr, VOX_TRUE, nullptr, plugin->typeCode);
    ASSERT_NE(nullptr, pd);
    DAVETypePluginEndpointInfo info {};
    info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_WRITER;
    info.typePlugin = const_cast<DAVETypePlugin *>(plugin);
    void *ed = plugin->onEndpointAttached(pd, &info, VOX_TRUE, nullptr, nullptr);
    ASSERT_NE(nullptr, ed);

    Shape *in = types_->makeShape(7, "BLUE", -3);
    auto *out = static_cast<Shape *>(plugin->createSample(ed));
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("", out->color);  // created samples hold empty strings, never NULL

    // Serialize with the header in both XCDR versions, read back into another sample.
    for (uint16_t id : {uint16_t(VOX_CDR_ENCAPSULATION_ID_CDR_LE), uint16_t(VOX_CDR_ENCAPSULATION_ID_CDR2_BE)}) {
        // The size is for this very sample and includes the 4-byte encapsulation header, so
        // anything above 4 means that a body follows.
        uint32_t size = plugin->getSerializedSampleSize(ed, VOX_TRUE, id, 0, in);
        ASSERT_GT(size, 4u);
        EXPECT_LE(size, plugin->getSerializedSampleMaxSize(ed, VOX_TRUE, id, 0));
        std::vector<char> buffer(size);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        // The stream gets exactly the computed size, so a size reported too small would leave
        // serialize without room.
        VOXCdrStream_set(&stream, buffer.data(), size);
        ASSERT_TRUE(plugin->serialize(ed, in, &stream, VOX_TRUE, id, VOX_TRUE, nullptr));
        // Setting the stream over the same buffer again starts the read at the header, not behind
        // the bytes just written.
        VOXCdrStream_set(&stream, buffer.data(), size);
        // The slot takes the address of a sample pointer; a local one is passed so that out itself
        // stays as it is.
        void *target = out;
        ASSERT_TRUE(plugin->deserialize(ed, &target, nullptr, &stream, VOX_TRUE, VOX_TRUE, nullptr));
        EXPECT_EQ(7, out->id);
        EXPECT_EQ(-3, out->x);
        EXPECT_STREQ("BLUE", out->color);
        // Clears the 7 read in this round, so that the next round has to take it from its own
        // bytes. After the last round, copySample has to bring it back.
        out->id = 0;
    }

    // Copy, then key hashes: equal for equal keys whatever the other members, different otherwise.
    ASSERT_TRUE(plugin->copySample(ed, out, in));
    EXPECT_STREQ("BLUE", out->color);
    DAVEInstanceHandle a {};
    DAVEInstanceHandle b {};
    // Now in is (7, BLUE, -3) and out is (7, RED, -3). Only the non-key colour differs, so both
    // hashes must be equal.
    types_->shape->setString(out, "color", "RED");
    ASSERT_TRUE(plugin->instanceToKeyHash(ed, &a, in, VOX_CDR_ENCAPSULATION_ID_CDR_LE));
    ASSERT_TRUE(plugin->instanceToKeyHash(ed, &b, out, VOX_CDR_ENCAPSULATION_ID_CDR_LE));
    EXPECT_EQ(16u, a.length);
    EXPECT_EQ(0, std::memcmp(a.value, b.value, 16));
    // Changing the key from 7 to 8 must change the hash; a still holds the hash for 7.
    out->id = 8;
    ASSERT_TRUE(plugin->instanceToKeyHash(ed, &b, out, VOX_CDR_ENCAPSULATION_ID_CDR_LE));
    EXPECT_NE(0, std::memcmp(a.value, b.value, 16));

    // Each sample goes back the way it was made: out through the endpoint, which must still be
    // attached, and in through the TestType.
    plugin->deleteSample(ed, out);
    types_->shape->deleteSample(in);
    plugin->onEndpointDetached(ed);
    plugin->onParticipantDetached(pd);
}

TEST_F(TypePluginTest, RefusesTypesItCannotLayOut)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    // A sequence of at most 4 longs is the member that makes the layout of Holder fail.
    DDS_TypeCode *seq = DDS_TypeCodeFactory_create_sequence_tc(
            factory, 4, DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG), &ex);
    DDS_TypeCode *holder = DDS_TypeCodeFactory_create_struct_tc(factory, "Holder", &none, &ex);
    DDS_TypeCode_add_member(holder, "values", 0, seq, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    {
        // The inner scope ends the TestType before holder is inspected and deleted below.
        testsupport::TestType type(holder, "Holder");
        EXPECT_FALSE(type.valid());
        // A type without a layout has to return null here instead of a sample of unknown size.
        EXPECT_EQ(nullptr, type.createSample());
    }
    EXPECT_EQ(nullptr, holder->_sampleAccessInfo);  // nothing of a failed layout stays
    DDS_TypeCodeFactory_delete_tc(factory, holder, nullptr);
    DDS_TypeCodeFactory_delete_tc(factory, seq, nullptr);
}

}  // namespace

/* The bound a reader puts on fragmented samples: the largest serialized sample of a bounded
 * type that is final at the top, none for an appendable one (a writer's extended type may send
 * more) or for an unbounded one. */
TEST_F(TypePluginTest, BoundedSampleMaxSizeOnlyForBoundedFinalTypes)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *bounded = DDS_TypeCodeFactory_create_string_tc(factory, 100, &ex);
    // A bound of 0 creates the string without a limit, in contrast to the 100 characters above.
    DDS_TypeCode *unbounded = DDS_TypeCodeFactory_create_string_tc(factory, 0, &ex);
    const DDS_TypeCode *longTc = DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG);
    // The second and third rows each change one thing against the first, the extensibility or the
    // string bound, so a wrong result points to its cause.
    struct Case {
        const char *name;
        DDS_ExtensibilityKind extensibility;
        DDS_TypeCode *text;
        bool expectBound;
    };
    for (const Case &c : {Case{"FinalBounded", DDS_FINAL_EXTENSIBILITY, bounded, true},
                          Case{"AppendableBounded", DDS_EXTENSIBLE_EXTENSIBILITY, bounded, false},
                          Case{"FinalUnbounded", DDS_FINAL_EXTENSIBILITY, unbounded, false}}) {
        SCOPED_TRACE(c.name);
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, c.name, c.extensibility, &none, &ex);
        DDS_TypeCode_add_member(tc, "id", 0, longTc, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(tc, "text", 1, c.text, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        {
            testsupport::TestType type(tc, c.name);
            ASSERT_TRUE(type.valid());
            const DAVETypePlugin *plugin = type.plugin();
            void *pd = plugin->onParticipantAttached(nullptr, nullptr, VOX_TRUE, nullptr, plugin->typeCode);
            DAVETypePluginEndpointInfo info {};
            // Attached as a reader, since the bound is meant for the reading side.
            info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER;
            info.typePlugin = const_cast<DAVETypePlugin *>(plugin);
            void *ed = plugin->onEndpointAttached(pd, &info, VOX_TRUE, nullptr, nullptr);
            ASSERT_NE(nullptr, ed);
            const uint32_t bound = DAVETypePlugin_boundedSampleMaxSize(plugin, ed);
            if (c.expectBound) {
                /* Header, id, length, 100 characters and the terminator, at least. */
                EXPECT_GE(bound, 4u + 4u + 4u + 101u);
                // The parts add up to 4 + 4 + 4 + 101 = 113. The ceiling leaves room for padding
                // but catches a bound that ignores the string's limit of 100.
                EXPECT_LT(bound, 256u);
                // 113 is not a multiple of 4, so the bound has to include padding; 116 is the
                // smallest value that meets all three checks.
                EXPECT_EQ(0u, bound % 4);
            } else {
                // Zero is how the function reports that there is no bound.
                EXPECT_EQ(0u, bound);
            }
            plugin->onEndpointDetached(ed);
            plugin->onParticipantDetached(pd);
        }
        DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
    }
    // Without a plug-in and endpoint data the answer is also zero, not a crash.
    EXPECT_EQ(0u, DAVETypePlugin_boundedSampleMaxSize(nullptr, nullptr));
    DDS_TypeCodeFactory_delete_tc(factory, unbounded, nullptr);
    DDS_TypeCodeFactory_delete_tc(factory, bounded, nullptr);
}
