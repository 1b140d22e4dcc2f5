// Dynamic type supports: a TypeCode registered with a participant through its type support, the
// type plug-in's encoding compared byte for byte with the interpreted test plug-in of the same
// TypeCode, and dynamic samples published on loopback and read back. Each test program runs in a
// network namespace of its own.
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dyntype/dds_c_dynamic_data_type_support_impl.h"
#include "cdr/cdr_stream.h"
#include "dave/type/dave_type_plugin.h"
#include "dave/common/dave_types.h"
#include "redevadi.h"
#include "redevadi/kova_config/kova_config_logger.h"
#include "test_support.h"
#include "test_type_plugin.h"
#include "../dynamicdata2/dynamic_data2_outer_type.h"

namespace {

using namespace std::chrono_literals;

// The native layout the test plug-in gives struct Shape { @key long id; string<32> color; double x; }.
struct NativeShape {
    // Samples made by the test plug-in are cast straight to this struct, so its field order and
    // widths must follow the type code's members. With 8-octet pointers, id sits at 0, color at 8
    // and x at 16, 24 octets in all. The size check in the first test would still pass if color
    // and x were swapped, so keep the order in step by hand.
    int32_t id;
    char *color;
    double x;
};

// The fixture owns one type code for Shape, one type support made from it and whatever
// participants a test creates. Tests that need another extensibility or another type build a
// support of their own and delete it themselves; tests that need the network call
// createParticipant, once for each participant.
class DynamicTypeSupportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // The bounded string type is held in its own member because the fixture made it and has to
        // delete it. The primitive types below come from the factory with get rather than create,
        // and are not deleted here.
        stringTc_ = DDS_TypeCodeFactory_create_string_tc(tcf, 32, &ex);
        // The struct starts from an empty member sequence and gets its members one by one below.
        // The order of the calls gives the order in which the members are encoded: id, color, x.
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc(tcf, "Shape", &none, &ex);
        // Marking id as a key member makes the type keyed. The key hash, key payload, dispose and
        // instance lookup tests all depend on this flag, and id is the only member that carries
        // it.
        DDS_TypeCode_add_member(typeCode_, "id", 0, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG),
                                DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(typeCode_, "color", 1, stringTc_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(typeCode_, "x", 2, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_DOUBLE),
                                DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        ASSERT_EQ(ex, DDS_EXCEPTION_NONE);
        DDS_DynamicDataTypeProperty_t property = DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
        // storeCdr_ is read here, once, so a derived fixture has to set it in its constructor.
        // GoogleTest constructs the fixture before it calls SetUp; a value set after this SetUp
        // has run would no longer reach the type support.
        property.serialization.store_cdr_samples = storeCdr_ ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        // Samples made by the support carry a type code object other than typeCode_, which a later
        // test asserts. Tests that change typeCode_ afterwards therefore make a new support
        // instead of relying on support_ to follow.
        support_ = DDS_DynamicDataTypeSupport_new(typeCode_, &property);
        ASSERT_NE(support_, nullptr);
    }

    // GoogleTest calls TearDown even when SetUp stopped at a fatal assertion or the test body
    // failed, so pointers may still be null here. The order runs from users to what they use:
    // participants, type support, struct type code, string type code, QoS.
    void TearDown() override
    {
        for (DDS_DomainParticipant *participant : participants_) {
            // DDS refuses to delete a participant that still holds entities. This call removes
            // topics, readers, writers, publishers and subscribers in one go, so tests need not
            // delete them, and it also returns OK for a participant that a test has already
            // emptied.
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                                      participant),
                      DDS_RETCODE_OK);
        }
        // The type support goes after the participants because the type they registered came from
        // it, and before the type code it was created from.
        DDS_DynamicDataTypeSupport_delete(support_);
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), typeCode_, nullptr);
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), stringTc_, nullptr);
        // The QoS is set up lazily by createParticipant. A test that never created a participant
        // leaves qos_ merely zeroed, and the flag keeps finalize away from it.
        if (qosInitialized_) {
            DDS_DomainParticipantQos_finalize(&qos_);
        }
    }

    // An enabled participant that discovers only on loopback (participant_ is the first one).
    void createParticipant()
    {
        // The QoS is built on the first call and reused on later ones, so participants of one test
        // share the same discovery settings. Assertions here return from this helper only and not
        // from the test, which is why tests with two participants check the size of participants_
        // afterwards.
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        if (!qosInitialized_) {
            ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos_), DDS_RETCODE_OK);
            // The flag is raised as soon as initialize has succeeded and before the next
            // assertion, so that TearDown finalizes the QoS even if one of the following steps
            // fails.
            qosInitialized_ = true;
            ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos_), DDS_RETCODE_OK);
            // With no multicast receive address and a single loopback peer in the list below,
            // participants find each other by unicast on this host and do not depend on multicast
            // being available.
            ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0));
            ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos_.discovery.initial_peers, 1, 1));
            DDS_String_replace(DDS_StringSeq_get_reference(&qos_.discovery.initial_peers, 0), "9@127.0.0.1");
            // The builtin transports are cut down to UDPv4. Two participants on one host could
            // otherwise pick shared memory, and the samples would not pass over the loopback
            // interface.
            qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        }
        // The domain id is the same for each call, since participants only discover one another
        // within one domain.
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant(factory, 5, &qos_, nullptr, 0);
        ASSERT_NE(participant, nullptr);
        // From here on TearDown deletes the participant. participant_ is only a shorthand for the
        // first element, and it keeps pointing there when a second participant is added.
        participants_.push_back(participant);
        participant_ = participants_.front();
    }

    // Makes a Shape sample through support_ and sets its three members by name. The caller owns
    // the result and gives it back with delete_data. The checks are EXPECT rather than ASSERT
    // because a fatal GoogleTest assertion needs a function that returns void.
    DDS_DynamicData *makeSample(int32_t id, const char *color, double x)
    {
        DDS_DynamicData *data = DDS_DynamicDataTypeSupport_create_data(support_);
        EXPECT_NE(data, nullptr);
        EXPECT_EQ(DDS_DynamicData_set_long(data, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, id), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_set_string(data, "color", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, color),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_set_double(data, "x", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, x), DDS_RETCODE_OK);
        return data;
    }

    bool storeCdr_ = false;  // received samples keep their CDR form
    // Both type codes are owned by the fixture and start null, so that TearDown has defined values
    // to work with if SetUp stops early.
    DDS_TypeCode *stringTc_ = nullptr;
    DDS_TypeCode *typeCode_ = nullptr;
    DDS_DynamicDataTypeSupport *support_ = nullptr;
    DDS_DomainParticipantQos qos_ {};
    bool qosInitialized_ = false;
    // Not an owner: this is the first element of participants_, or null until createParticipant
    // has been called.
    DDS_DomainParticipant *participant_ = nullptr;
    std::vector<DDS_DomainParticipant *> participants_;
};

// The plug-in attached as the core attaches it, for one endpoint.
struct AttachedPlugin {
    // Goes through the attach sequence by hand: build the table, attach a participant, then attach
    // an endpoint to the participant data. Each step needs the result of the one before and is
    // skipped when that is null, so a test has to check only ed to know that the whole chain
    // worked.
    explicit AttachedPlugin(DDS_DynamicDataTypeSupport *support)
        : registration(DDS_DynamicDataTypeSupport_get_registration_data(support)),
          table(DDS_DynamicData2TypePlugin_new("Shape", registration))
    {
        if (table == nullptr) {
            return;
        }
        // The registration data of the type support is passed both to the table's constructor and
        // to this call. The calls that pass nullptr for the remaining context show that the
        // plug-in can be attached without a live participant.
        pd = table->onParticipantAttached(registration, nullptr, VOX_TRUE, nullptr, table->typeCode);
        DAVETypePluginEndpointInfo info {};
        // The endpoint is attached as a writer, yet the tests use the same ed for serializing,
        // deserializing and key hashes alike.
        info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_WRITER;
        info.typePlugin = table;
        ed = pd != nullptr ? table->onEndpointAttached(pd, &info, VOX_TRUE, nullptr, nullptr) : nullptr;
    }
    // Detaches in the reverse order of attaching, endpoint before participant and the table last,
    // because both detach functions are called through the table. The type support must outlive
    // this object; the tests ensure that with an inner scope or by deleting the support after the
    // loop.
    ~AttachedPlugin()
    {
        if (ed != nullptr) {
            table->onEndpointDetached(ed);
        }
        if (pd != nullptr) {
            table->onParticipantDetached(pd);
        }
        DDS_DynamicData2TypePlugin_delete(table);
    }
    // Returns the encoding of a sample, encapsulation header included, or an empty vector on
    // failure. Since a valid encoding has at least the 4 header octets, empty can't be mistaken
    // for a result, and a comparison with the reference bytes then fails as it should.
    std::vector<char> serialize(const void *sample, uint16_t id) const
    {
        // The size is asked for with the header and for the same representation id that is passed
        // to serialize below. A size too small for the sample would make serialize run out of
        // stream and give the empty result.
        const uint32_t size = table->getSerializedSampleSize(ed, VOX_TRUE, id, 0, sample);
        std::vector<char> out(size, 0);
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, out.data(), size);
        // The size test comes first, so serialize is never called on a stream of length 0.
        if (size == 0 || !table->serialize(ed, sample, &stream, VOX_TRUE, id, VOX_TRUE, nullptr)) {
            return {};
        }
        // The vector is cut to the distance the stream has advanced. Without this, a size estimate
        // larger than the real encoding would leave trailing zeros and make the byte comparison
        // fail although the encoding is right.
        out.resize(static_cast<size_t>(stream._currentPosition - stream._buffer));
        return out;
    }

    // Members are initialised in the order of declaration, not in that of the initialiser list.
    // table is built from registration, so registration has to stay declared before it.
    DDS_DynamicData2PluginSupport *registration;
    DAVETypePlugin *table;
    // pd is the participant data and ed the endpoint data that the table's functions expect back
    // as their first argument. Both are null unless the matching attach call succeeded, and the
    // destructor relies on that.
    void *pd = nullptr;
    void *ed = nullptr;
};

// Follows one type from registration to the wire. The plug-in under test is attached separately
// from the one the participant holds, so its slots can be called directly, and a reference plug-in
// that interprets the same type code supplies the expected bytes and key hash.
TEST_F(DynamicTypeSupportTest, RegisteredTypeMakesATopicAndEncodesLikeTheInterpretedPlugin)
{
    createParticipant();
    // Registered under another name: the type support still names the type code's own name.
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participant_, "ShapeAlias"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_DynamicDataTypeSupport_get_type_name(support_), "Shape");
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, "ShapeAlias"));
    // The topic is created with the registered name. The type code's own name was not registered
    // with this participant.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "Squares", "ShapeAlias", &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);

    AttachedPlugin plugin(support_);
    ASSERT_NE(plugin.ed, nullptr);
    EXPECT_EQ(plugin.table->pluginTag, DAVE_TYPE_PLUGIN_TAG_DYNAMIC_DATA);
    // The plug-in reports a user key because the type code has a member flagged as key. An unkeyed
    // type reports DAVE_TYPE_PLUGIN_NO_KEY instead, as the Note type shows further down.
    EXPECT_EQ(plugin.table->getKeyKind(), DAVE_TYPE_PLUGIN_USER_KEY);

    testsupport::TestType reference(typeCode_, "Shape");
    ASSERT_TRUE(reference.valid());
    // This guards the cast on the next line: if the reference plug-in laid the type out with
    // another size, writing through NativeShape would hit the wrong octets.
    ASSERT_EQ(reference.sampleSize(), sizeof(NativeShape));
    auto *native = static_cast<NativeShape *>(reference.createSample());
    native->id = 42;
    ASSERT_TRUE(reference.setString(native, "color", "MAGENTA"));
    native->x = -2.5;
    // The dynamic sample has to hold the same three values as the native one above. They are the
    // two sides of the comparisons below, so a change to one needs the same change to the other.
    DDS_DynamicData *dynamic = makeSample(42, "MAGENTA", -2.5);

    // XCDR1 and XCDR2, both byte orders; and the key hash.
    for (uint16_t id : {uint16_t{0}, uint16_t{1}, uint16_t{6}, uint16_t{7}}) {
        // Names the representation id in failure messages, since the same assertions run once for
        // each id.
        SCOPED_TRACE(id);
        std::vector<char> expected;
        ASSERT_TRUE(reference.serialize(native, &expected, id));
        // The comparison covers the whole vector, so header, padding octets and total length have
        // to agree and not just the member values.
        EXPECT_EQ(plugin.serialize(dynamic, id), expected);
        // And back: the interpreted bytes read into a fresh dynamic sample equal the original.
        void *read = nullptr;
        VOXCdrStream stream;
        VOXCdrStream_init(&stream);
        VOXCdrStream_set(&stream, expected.data(), static_cast<uint32_t>(expected.size()));
        // read is null on entry, so the plug-in supplies a sample of its own and hands it back
        // through the pointer. It belongs to the endpoint, which is why it is given back with the
        // table's deleteSample and not with the type support's delete_data.
        ASSERT_TRUE(plugin.table->deserialize(plugin.ed, &read, nullptr, &stream, VOX_TRUE, VOX_TRUE, nullptr));
        EXPECT_TRUE(DDS_DynamicData_equal(static_cast<DDS_DynamicData *>(read), dynamic));
        plugin.table->deleteSample(plugin.ed, read);
    }
    uint8_t expectedHash[16] = {};
    // A key hash has 16 octets. The key here is a single 4-octet long, which fits, so for id 42
    // both plug-ins are expected to give 00 00 00 2a followed by twelve zeros.
    ASSERT_TRUE(reference.keyHash(native, expectedHash));
    DAVEInstanceHandle hash {};
    ASSERT_TRUE(plugin.table->instanceToKeyHash(plugin.ed, &hash, dynamic, 1));
    EXPECT_EQ(0, std::memcmp(hash.value, expectedHash, 16));

    // Bytes that do not encode a sample of the type are refused and leave the target as it was.
    DDS_DynamicData *target = makeSample(1, "RED", 1.0);
    std::vector<char> truncated = plugin.serialize(dynamic, 1);
    // Nine octets are the 4 of the header, the 4 of the id and the first octet of the string's
    // length. The id 42 can thus be read before decoding fails, which makes this a test of partial
    // results: the target must still hold its own id, 1.
    truncated.resize(9);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, truncated.data(), static_cast<uint32_t>(truncated.size()));
    // A valid sample pointer on entry asks the plug-in to decode into that sample. This differs
    // from the null pointer used in the loop above, where the plug-in provides one.
    void *into = target;
    EXPECT_FALSE(plugin.table->deserialize(plugin.ed, &into, nullptr, &stream, VOX_TRUE, VOX_TRUE, nullptr));
    DDS_Long kept = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(target, &kept, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
    // Had decoding written directly into the target, the id would now be 42.
    EXPECT_EQ(kept, 1);

    EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(support_, target), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(support_, dynamic), DDS_RETCODE_OK);
    reference.deleteSample(native);
    // The type is in use by the topic.
    EXPECT_NE(DDS_DynamicDataTypeSupport_unregister_type(support_, participant_, "ShapeAlias"), DDS_RETCODE_OK);
    // The topic has to go before the type can be unregistered. The refused attempt above and the
    // accepted one below differ only in this call.
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support_, participant_, "ShapeAlias"), DDS_RETCODE_OK);
}

// Repeats the byte comparison for the extensible and the mutable form of the same type, in which
// the encoding differs by delimiters and member headers and not by values.
TEST_F(DynamicTypeSupportTest, EveryExtensibilityEncodesLikeTheInterpretedPlugin)
{
    for (DDS_ExtensibilityKind kind : {DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // This changes the fixture's own type code in place. The support made in SetUp is left
        // alone, and a new one is created from the changed type code for each kind, as is the
        // reference plug-in.
        DDS_TypeCode_set_extensibility_kindI(typeCode_, kind);
        DDS_DynamicDataTypeSupport *support =
                DDS_DynamicDataTypeSupport_new(typeCode_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(support, nullptr);
        {
            // The plug-in lives in an inner scope so that its destructor detaches and deletes the
            // table before the support that supplied its registration data is deleted at the end
            // of the iteration.
            AttachedPlugin plugin(support);
            ASSERT_NE(plugin.ed, nullptr);
            testsupport::TestType reference(typeCode_, "Shape");
            ASSERT_TRUE(reference.valid());
            auto *native = static_cast<NativeShape *>(reference.createSample());
            // The values repeat those set on the dynamic sample below. The negative id makes sure
            // that the sign survives, as -9 is encoded as the octets ff ff ff f7 in big-endian
            // order.
            native->id = -9;
            ASSERT_TRUE(reference.setString(native, "color", "CYAN"));
            native->x = 1e10;
            DDS_DynamicData *dynamic = DDS_DynamicDataTypeSupport_create_data(support);
            ASSERT_NE(dynamic, nullptr);
            EXPECT_EQ(DDS_DynamicData_set_long(dynamic, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, -9), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicData_set_string(dynamic, "color", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "CYAN"),
                      DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicData_set_double(dynamic, "x", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 1e10),
                      DDS_RETCODE_OK);
            // The core asks for the plain ids; both plug-ins adjust them to the type.
            for (uint16_t id : {uint16_t{1}, uint16_t{7}}) {
                SCOPED_TRACE(id);
                std::vector<char> expected;
                ASSERT_TRUE(reference.serialize(native, &expected, id));
                // Little-endian is enough here, once in XCDR1 (id 1) and once in XCDR2 (id 7).
                // Since whole vectors are compared, the adjusted id in the header is checked
                // together with the payload.
                EXPECT_EQ(plugin.serialize(dynamic, id), expected);
            }
            DDS_DynamicDataTypeSupport_delete_data(support, dynamic);
            reference.deleteSample(native);
        }
        DDS_DynamicDataTypeSupport_delete(support);
    }
}

/* Dispose and unregister carry the key, not the sample: for every extensibility and both XCDR
 * versions the plug-in's key payload is the interpreted plug-in's (the type's encapsulation
 * header, then the key members, in XCDR2 within the DHEADER of an appendable type and the DHEADER
 * and member header of a mutable one), and reading such a
 * payload (as a peer sends it, with no key hash) gives a sample with the key and the key hash of
 * the original, logging nothing. */
TEST_F(DynamicTypeSupportTest, KeysTravelAsTheKeyHolderInEveryRepresentation)
{
    for (DDS_ExtensibilityKind kind : {DDS_FINAL_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY, DDS_MUTABLE_EXTENSIBILITY}) {
        SCOPED_TRACE(static_cast<int>(kind));
        DDS_TypeCode_set_extensibility_kindI(typeCode_, kind);
        DDS_DynamicDataTypeSupport *support =
                DDS_DynamicDataTypeSupport_new(typeCode_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(support, nullptr);
        {
            // As in the test above, the inner scope ends the plug-in before its support. An
            // assertion that fails in here returns from the test, and the destructor still
            // detaches the endpoint.
            AttachedPlugin plugin(support);
            ASSERT_NE(plugin.ed, nullptr);
            testsupport::TestType reference(typeCode_, "Shape");
            ASSERT_TRUE(reference.valid());
            auto *native = static_cast<NativeShape *>(reference.createSample());
            native->id = -9;
            ASSERT_TRUE(reference.setString(native, "color", "CYAN"));
            native->x = 1e10;
            DDS_DynamicData *dynamic = DDS_DynamicDataTypeSupport_create_data(support);
            ASSERT_NE(dynamic, nullptr);
            EXPECT_EQ(DDS_DynamicData_set_long(dynamic, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, -9), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicData_set_string(dynamic, "color", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "CYAN"),
                      DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicData_set_double(dynamic, "x", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 1e10),
                      DDS_RETCODE_OK);
            // The reference hash is taken from the complete sample. Later it is compared with the
            // hash of a sample rebuilt from the key payload, in which color and x have not been
            // sent.
            DAVEInstanceHandle hash {};
            ASSERT_TRUE(plugin.table->instanceToKeyHash(plugin.ed, &hash, dynamic, 1));
            for (uint16_t id : {uint16_t{1}, uint16_t{7}}) {
                SCOPED_TRACE(id);
                std::vector<char> expected;
                ASSERT_TRUE(reference.serializeKey(native, &expected, id));
                // The header of the type's encapsulation, then the id (4 octets): in XCDR2 after a
                // DHEADER (appendable), or after a DHEADER and a member header with its NEXTINT
                // (mutable).
                const std::size_t around = id == 1 || kind == DDS_FINAL_EXTENSIBILITY ? 0
                                           : kind == DDS_MUTABLE_EXTENSIBILITY     ? 12
                                                                                   : 4;
                // Eight octets are the 4 of the header and the 4 of the id. In XCDR2 the
                // appendable key adds a 4-octet DHEADER, giving 12, and the mutable one adds
                // DHEADER, member header and NEXTINT, giving 20. In XCDR1 the key is 8 octets for
                // each of the three kinds, mutable included.
                EXPECT_EQ(expected.size(), 8u + around);
                // The representation id in the header is stored high octet first whatever the byte
                // order of the payload. The casts to uint8_t matter because plain char may be
                // signed, and an octet above 0x7f would otherwise be sign-extended into the
                // result.
                const uint16_t header = static_cast<uint16_t>((static_cast<uint8_t>(expected[0]) << 8) |
                                                              static_cast<uint8_t>(expected[1]));
                // base is the big-endian id of the pair, and the little-endian one follows it. For
                // id 7 the header is 7 for a final type, 9 for an appendable one and 11 for a
                // mutable one; for id 1 it is 1, 1 and 3.
                const uint16_t base = kind == DDS_FINAL_EXTENSIBILITY     ? (id == 7 ? 6 : 0)
                                      : kind == DDS_MUTABLE_EXTENSIBILITY ? (id == 7 ? 10 : 2)
                                                                          : (id == 7 ? 8 : 0);
                EXPECT_EQ(header, base + 1);
                // The buffer is simply larger than the longest key expected here, 20 octets, and
                // is cut to what was written before the comparison. The size functions are not
                // involved in this check.
                std::vector<char> bytes(256, 0);
                VOXCdrStream stream;
                VOXCdrStream_init(&stream);
                VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
                ASSERT_TRUE(plugin.table->serializeKey(plugin.ed, dynamic, &stream, VOX_TRUE, id, VOX_TRUE, nullptr));
                bytes.resize(static_cast<std::size_t>(stream._currentPosition - stream._buffer));
                EXPECT_EQ(bytes, expected);

                // Capturing starts here, after the encoding steps, so the count checked below
                // covers both the successful read of the key and the refused one.
                testsupport::LogCapture log;
                // The key is read into a fresh sample, so an id of -9 found in it can only have
                // come from the payload.
                DDS_DynamicData *key = DDS_DynamicDataTypeSupport_create_data(support);
                ASSERT_NE(key, nullptr);
                VOXCdrStream_init(&stream);
                // The stream is set on the reference plug-in's bytes and not on those just
                // produced, so reading is tested independently of the plug-in's own key encoding.
                VOXCdrStream_set(&stream, expected.data(), static_cast<uint32_t>(expected.size()));
                ASSERT_TRUE(plugin.table->deserializeKeySample(plugin.ed, key, &stream, VOX_TRUE, VOX_TRUE, nullptr));
                DDS_Long read = 0;
                EXPECT_EQ(DDS_DynamicData_get_long(key, &read, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                          DDS_RETCODE_OK);
                EXPECT_EQ(read, -9);
                DAVEInstanceHandle keyHash {};
                // The hash depends on the key member alone. That is why this sample, whose color
                // and x were never set, must give the same 16 octets as the full one.
                ASSERT_TRUE(plugin.table->instanceToKeyHash(plugin.ed, &keyHash, key, 1));
                EXPECT_EQ(0, std::memcmp(keyHash.value, hash.value, 16));
                // A payload cut short is refused, quietly: it comes from the network.
                VOXCdrStream_init(&stream);
                // Only the last octet is withheld, so the header and any delimiters are complete
                // and the id is one octet short. This is the narrowest cut, and the one a loose
                // length check would be most likely to let through.
                VOXCdrStream_set(&stream, expected.data(), static_cast<uint32_t>(expected.size()) - 1);
                EXPECT_FALSE(plugin.table->deserializeKeySample(plugin.ed, key, &stream, VOX_TRUE, VOX_TRUE, nullptr));
                // One check at the end covers both reads. The joined log text is printed on
                // failure to show which message was written.
                EXPECT_EQ(log.count(), 0u) << log.joined();
                DDS_DynamicDataTypeSupport_delete_data(support, key);
            }
            DDS_DynamicDataTypeSupport_delete_data(support, dynamic);
            reference.deleteSample(native);
        }
        DDS_DynamicDataTypeSupport_delete(support);
    }
}

// The plug-in's key, size and deserialize slots as the core calls them: the key bound is the key's
// own (not the sample's), an unbounded type reports 0x7ffffbff, reading the header alone hands back
// no sample, and the key hash of a serialized sample is that of the sample.
TEST_F(DynamicTypeSupportTest, PluginSlotsAnswerForTheKeyAndTheWholeSample)
{
    DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    // The bound 0 gives a string without limit. It is what makes Note an unbounded type and its
    // reported maximum sizes 0x7ffffbff.
    DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(tcf, 0, &ex);
    DDS_TypeCode *unkeyed = DDS_TypeCodeFactory_create_struct_tc(tcf, "Note", &none, &ex);
    DDS_TypeCode_add_member(unkeyed, "text", 0, text, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // Both types are made final, so that their encodings hold the header and the members with no
    // delimiters in XCDR1 and XCDR2 alike. The offsets used below, such as a cut after 6 octets,
    // count on this.
    DDS_TypeCode_set_extensibility_kindI(unkeyed, DDS_FINAL_EXTENSIBILITY);
    DDS_TypeCode_set_extensibility_kindI(typeCode_, DDS_FINAL_EXTENSIBILITY);
    ASSERT_EQ(ex, DDS_EXCEPTION_NONE);
    DDS_DynamicDataTypeSupport *shape = DDS_DynamicDataTypeSupport_new(typeCode_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    DDS_DynamicDataTypeSupport *note = DDS_DynamicDataTypeSupport_new(unkeyed, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(note, nullptr);
    // Each case pairs a type support with the key kind and the two size bounds expected from it.
    // The same checks then run on a keyed bounded type and an unkeyed unbounded one.
    struct Case {
        DDS_DynamicDataTypeSupport *support;
        int32_t keyKind;
        uint32_t keyMax;        // XCDR1, no header
        uint32_t sampleMax;     // XCDR1, no header
    };
    // Shape: the key is the long (4 octets); the sample a long, a string of up to 32 characters and
    // a double (4 + 4 + 33, aligned to 8, + 8). Note: no key, so its key is its unbounded sample.
    for (const Case &c : {Case {shape, DAVE_TYPE_PLUGIN_USER_KEY, 4, 56},
                          Case {note, DAVE_TYPE_PLUGIN_NO_KEY, 0x7ffffbff, 0x7ffffbff}}) {
        // Declared inside the loop, so it is detached at the end of each iteration and before the
        // two supports are deleted after the loop.
        AttachedPlugin plugin(c.support);
        ASSERT_NE(plugin.ed, nullptr);
        SCOPED_TRACE(c.keyMax);
        // The table's sample and key entries are the plug-in's exported operations.
        EXPECT_EQ(plugin.table->returnSample, &DDS_DynamicData2TypePlugin_return_sample);
        // This slot is declared as an untyped pointer, so the function's address has to be cast
        // before the two can be compared. The other slots compare directly with the functions.
        EXPECT_EQ(plugin.table->getSampleCdrBuffer,
                  reinterpret_cast<void *>(&DDS_DynamicData2TypePlugin_get_sample_cdr_buffer));
        EXPECT_EQ(plugin.table->deserializeKey, &DDS_DynamicData2TypePlugin_deserialize_key);
        EXPECT_EQ(plugin.table->deserializeKeySample, &DDS_DynamicData2TypePlugin_deserialize_key_sample);
        {
            // A returned sample goes back to the endpoint's pool or is freed (the leak check sees
            // which); one held as values has no CDR bytes.
            void *pooled = plugin.table->createSample(plugin.ed);
            ASSERT_NE(pooled, nullptr);
            DDS_UnsignedLong length = 7;
            EXPECT_EQ(DDS_DynamicData2TypePlugin_get_sample_cdr_buffer(plugin.ed, pooled, &length), nullptr);
            // A null sample is accepted and answered with null, as is a null sample given to
            // return_sample below.
            EXPECT_EQ(DDS_DynamicData2TypePlugin_get_sample_cdr_buffer(plugin.ed, nullptr, &length), nullptr);
            DDS_DynamicData2TypePlugin_return_sample(plugin.ed, pooled, nullptr);
            DDS_DynamicData2TypePlugin_return_sample(plugin.ed, nullptr, nullptr);
        }
        EXPECT_EQ(plugin.table->getKeyKind(), c.keyKind);
        // The VOX_FALSE leaves the 4-octet encapsulation header out of the result, which is the
        // form in which the bounds of the cases are written.
        EXPECT_EQ(plugin.table->getSerializedKeyMaxSize(plugin.ed, VOX_FALSE, 1, 0), c.keyMax);
        EXPECT_EQ(plugin.table->getSerializedSampleMaxSize(plugin.ed, VOX_FALSE, 1, 0), c.sampleMax);
        // The endpoint data keeps the maximum it computed when it was attached. It must be the
        // figure without the header, 56 for Shape and not 60.
        EXPECT_EQ(static_cast<DAVETypePluginDefaultEndpointData *>(plugin.ed)->maxSerializedSampleSize, c.sampleMax);
        // For Shape the header raises the key bound from 4 to 8. The check is limited to bounded
        // types because 0x7ffffbff is a fixed answer for an unbounded type and not a sum of sizes
        // to which a header could be added.
        if (c.keyMax < 0x7ffffbff) {
            EXPECT_EQ(plugin.table->getSerializedKeyMaxSize(plugin.ed, VOX_TRUE, 1, 0), c.keyMax + 4);
        }

        DDS_DynamicData *sample = DDS_DynamicDataTypeSupport_create_data(c.support);
        ASSERT_NE(sample, nullptr);
        // The two types name their string member differently. Choosing the name here lets the rest
        // of the loop set one string in either sample; only Shape has an id to set as well.
        const char *member = c.keyKind == DAVE_TYPE_PLUGIN_USER_KEY ? "color" : "text";
        if (c.keyKind == DAVE_TYPE_PLUGIN_USER_KEY) {
            EXPECT_EQ(DDS_DynamicData_set_long(sample, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, -9), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DynamicData_set_string(sample, member, DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "RED"),
                  DDS_RETCODE_OK);
        for (uint16_t id : {uint16_t {1}, uint16_t {7}}) {
            SCOPED_TRACE(id);
            std::vector<char> bytes = plugin.serialize(sample, id);
            ASSERT_FALSE(bytes.empty());
            VOXCdrStream stream;
            // The header alone: no sample comes back, and none is asked for.
            VOXCdrStream_init(&stream);
            VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
            // The pointer starts as a value that is not null, so finding null afterwards proves
            // that deserialize wrote it and did not merely leave it as it was.
            void *out = reinterpret_cast<void *>(1);
            VOXBoolean drop = VOX_FALSE;
            EXPECT_TRUE(plugin.table->deserialize(plugin.ed, &out, &drop, &stream, VOX_TRUE, VOX_FALSE, nullptr));
            EXPECT_EQ(out, nullptr);
            VOXCdrStream_init(&stream);
            VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
            // When only the header is read, the place for the sample may itself be null.
            EXPECT_TRUE(plugin.table->deserialize(plugin.ed, nullptr, &drop, &stream, VOX_TRUE, VOX_FALSE, nullptr));
            // The header alone needs no sample.
            {
                // The buffer has room for 8 octets although the header needs 4, so the position
                // check below would notice anything written after the header.
                char header[8] = {};
                VOXCdrStream_init(&stream);
                VOXCdrStream_set(&stream, header, sizeof header);
                ASSERT_TRUE(plugin.table->serialize(plugin.ed, nullptr, &stream, VOX_TRUE, id, VOX_FALSE, nullptr));
                EXPECT_EQ(stream._currentPosition, header + 4);
                // The header written alone must be the same as the first 4 octets of the complete
                // encoding.
                EXPECT_EQ(0, std::memcmp(header, bytes.data(), 4));
            }
            // The invalid sample 1, or the stream's own buffer, in place of a sample asks for one of
            // the endpoint's.
            for (void *asked : {reinterpret_cast<void *>(1), static_cast<void *>(bytes.data())}) {
                VOXCdrStream_init(&stream);
                VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
                out = asked;
                ASSERT_TRUE(plugin.table->deserialize(plugin.ed, &out, &drop, &stream, VOX_TRUE, VOX_TRUE, nullptr));
                // The pointer must have been replaced. Neither the value 1 nor the stream's own
                // buffer is a sample that could be decoded into, and the plug-in has to recognise
                // both.
                ASSERT_NE(out, asked);
                EXPECT_TRUE(DDS_DynamicData_equal(static_cast<DDS_DynamicData *>(out), sample));
                // The sample came from the endpoint, so it goes back through the table, once for
                // each of the two requests.
                plugin.table->deleteSample(plugin.ed, out);
            }
            // Likewise for a key: no key sample is made when only the header is read.
            VOXCdrStream_init(&stream);
            VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
            out = nullptr;
            EXPECT_TRUE(plugin.table->deserializeKey(plugin.ed, &out, &drop, &stream, VOX_TRUE, VOX_FALSE, nullptr));
            EXPECT_EQ(out, nullptr);
            // Although no key was produced, the header must have been consumed: the stream stands
            // at octet 4, where a payload would begin.
            EXPECT_EQ(stream._currentPosition, bytes.data() + 4);
            // The key hash of the serialized sample is the sample's.
            ASSERT_NE(plugin.table->serializedSampleToKeyHash, nullptr);
            // One hash is computed from the sample in memory, the other by decoding the serialized
            // bytes. For Note there is no expected constant, so their agreement is the whole
            // check.
            DAVEInstanceHandle direct {};
            DAVEInstanceHandle fromBytes {};
            ASSERT_TRUE(plugin.table->instanceToKeyHash(plugin.ed, &direct, sample, id));
            if (c.keyKind == DAVE_TYPE_PLUGIN_USER_KEY) {
                // A key of at most 16 octets is its own hash: -9 big-endian, then zeros.
                const uint8_t expected[16] = {0xff, 0xff, 0xff, 0xf7};
                // The expected octets are the same whether the id passed is 1 or 7, so the hash
                // does not follow the representation or byte order in which the sample is sent.
                EXPECT_EQ(0, std::memcmp(direct.value, expected, 16));
            }
            VOXCdrStream_init(&stream);
            VOXCdrStream_set(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
            ASSERT_TRUE(plugin.table->serializedSampleToKeyHash(plugin.ed, &stream, &fromBytes, VOX_TRUE, nullptr));
            EXPECT_EQ(fromBytes.length, 16u);
            EXPECT_EQ(0, std::memcmp(direct.value, fromBytes.value, 16));
            // Bytes that hold no sample give no hash, and say so.
            testsupport::LogCapture log;
            VOXCdrStream_init(&stream);
            // Six octets are the header and half of the first 4-octet field, which is the id for
            // Shape and the length of the string for Note. Decoding therefore fails at the first
            // field for both types.
            VOXCdrStream_set(&stream, bytes.data(), 6);
            EXPECT_FALSE(plugin.table->serializedSampleToKeyHash(plugin.ed, &stream, &fromBytes, VOX_TRUE, nullptr));
            EXPECT_TRUE(log.contains("Deserialize failure: sample")) << log.joined();
            // A stream whose length would not fit a 32-bit length once a header is put in front is
            // refused before anything is read.
            log.clear();
            VOXCdrStream_init(&stream);
            // The length is a claim only; the buffer behind it is far shorter. Adding a 4-octet
            // header to 0xFFFFFFFF would wrap to 3 in 32 bits, so the call has to refuse on the
            // length alone. Reading first would run past the end of the vector.
            VOXCdrStream_set(&stream, bytes.data(), 0xFFFFFFFFu);
            out = reinterpret_cast<void *>(1);
            EXPECT_FALSE(plugin.table->deserialize(plugin.ed, &out, &drop, &stream, VOX_FALSE, VOX_TRUE, nullptr));
            // After a refusal the caller must not be left with the value 1 as if it were a sample.
            // The pointer comes back null.
            EXPECT_EQ(out, nullptr);
            DDS_DynamicData *key = DDS_DynamicDataTypeSupport_create_data(c.support);
            EXPECT_FALSE(plugin.table->deserializeKeySample(plugin.ed, key, &stream, VOX_FALSE, VOX_TRUE, nullptr));
            DDS_DynamicDataTypeSupport_delete_data(c.support, key);
            // One message comes from deserialize and one from deserializeKeySample, as both take a
            // stream without a header and apply the same limit.
            EXPECT_EQ(log.count("serialized stream buffer too big"), 2u) << log.joined();
        }
        DDS_DynamicDataTypeSupport_delete_data(c.support, sample);
    }
    // The supports are deleted after the loop because each iteration's plug-in was attached
    // through one of them. The type codes they were made from follow, the struct before the string
    // it contains.
    DDS_DynamicDataTypeSupport_delete(shape);
    DDS_DynamicDataTypeSupport_delete(note);
    DDS_TypeCodeFactory_delete_tc(tcf, unkeyed, nullptr);
    DDS_TypeCodeFactory_delete_tc(tcf, text, nullptr);

    // The smallest sample of a union is that of its smallest member, whichever member a new
    // sample starts with: union Choice switch (long) { case 0: double wide[4]; case 1: octet narrow; }.
    DDS_UnsignedLong four = 4;
    DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_UnsignedLongSeq_from_array(&dimensions, &four, 1));
    DDS_TypeCode *wide = DDS_TypeCodeFactory_create_array_tc(
            tcf, &dimensions, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_DOUBLE), &ex);
    // The dimension sequence is needed only for the call that creates the array type, so it is
    // released at once, before any assertion could leave the test.
    DDS_UnsignedLongSeq_finalize(&dimensions);
    DDS_TypeCode *choice = DDS_TypeCodeFactory_create_union_tc_ex(
            tcf, "Choice", DDS_FINAL_EXTENSIBILITY, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG), -1, nullptr,
            &ex);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(choice, nullptr);
    // The label counts up with the members: wide gets case 0 and narrow gets case 1. No member
    // claims another value, which leaves the discriminator values that select nothing.
    DDS_Long label = 0;
    for (const std::pair<const char *, const DDS_TypeCode *> &m :
         {std::pair<const char *, const DDS_TypeCode *> {"wide", wide},
          {"narrow", DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_OCTET)}}) {
        // Each member gets a label sequence of its own, finalized as soon as the member has been
        // added.
        DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_LongSeq_from_array(&labels, &label, 1));
        EXPECT_GE(DDS_TypeCode_add_member_to_union(choice, m.first, DDS_TYPECODE_MEMBER_ID_AUTO, &labels, m.second, 0,
                                                   &ex),
                  0);
        DDS_LongSeq_finalize(&labels);
        ++label;
    }
    DDS_DynamicDataTypeSupport *choices = DDS_DynamicDataTypeSupport_new(choice, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(choices, nullptr);
    {
        AttachedPlugin plugin(choices);
        ASSERT_NE(plugin.ed, nullptr);
        // The discriminator alone (a value that selects no member); with the header 4 more.
        EXPECT_EQ(plugin.table->getSerializedSampleMinSize(plugin.ed, VOX_FALSE, 1, 0), 4u);
        // The minimum is 4 for the discriminator plus 4 for the header. Even the smaller member
        // would take it to 5 without the header, so the expected 4 is the case in which no member
        // follows.
        EXPECT_EQ(plugin.table->getSerializedSampleMinSize(plugin.ed, VOX_TRUE, 1, 0), 8u);
        // The maximum is reached with wide: 4 octets of discriminator, 4 of padding to bring the
        // doubles to a multiple of 8, and 4 times 8 octets of data, 40 in all.
        EXPECT_EQ(plugin.table->getSerializedSampleMaxSize(plugin.ed, VOX_FALSE, 1, 0), 40u);
    }
    // The support goes before the union type, and the union before the array type that one of its
    // members uses.
    DDS_DynamicDataTypeSupport_delete(choices);
    DDS_TypeCodeFactory_delete_tc(tcf, choice, nullptr);
    DDS_TypeCodeFactory_delete_tc(tcf, wide, nullptr);
}

// A type marked for shared-memory reference transfer: without flat data the type support warns
// once that zero copy is not supported; no zero-copy library is attached at registration either,
// and samples still travel serialized.
TEST_F(DynamicTypeSupportTest, ZeroCopyTypesWarnAndTravelSerialized)
{
    // The flags are set on a clone because they are written directly into the type code. typeCode_
    // and the fixture's support stay unmarked.
    DDS_TypeCode *marked = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), typeCode_, nullptr);
    ASSERT_NE(marked, nullptr);
    marked->_kind |= DDS_TYPECODE_SHMEM_REF_FLAG;
    createParticipant();
    // The text expected below is logged as a warning, so the verbosity must let warnings through
    // before the support is created. The capture has to be in place by then as well, since the
    // message is written during construction.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    testsupport::LogCapture capture;
    DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(marked, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(capture.count(" DynamicData only supports zero copy types when combined with flat data. Zero copy will not "
                            "be supported for type Shape.\n"),
              1u)
            << capture.joined();
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support, participant_, "Marked"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "MarkedTopic", "Marked", &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    // Creating a writer makes the participant use the registered type at an endpoint. The message
    // about the library is looked for only after that.
    DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant_, topic, &DDS_DATAWRITER_QOS_DEFAULT,
                                                                     nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(capture.contains("registry record for metp library. Zero copy for DynamicData will not be enabled in "
                                 "this participant."))
            << capture.joined();
    // Still one: registering the type and creating the topic and the writer must not repeat the
    // warning that was given when the support was made.
    EXPECT_EQ(capture.count("DynamicData only supports zero copy"), 1u) << capture.joined();
    // The writer and the topic use the type, so they have to be deleted before it can be
    // unregistered. TearDown later finds this participant already empty.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support, participant_, "Marked"), DDS_RETCODE_OK);
    // The plug-in table says whether zero copy is on: only for a flat-data type, which gets no
    // warning.
    DAVETypePlugin *table = DDS_DynamicDataTypePlugin_newI("Marked", support);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->zeroCopyTransfer, 0);
    // Each table is deleted before the type support it was made from.
    DDS_DynamicDataTypePlugin_delete(table);
    DDS_DynamicDataTypeSupport_delete(support);
    // The flat-data flag is added to the same clone, which now carries both flags. A new support
    // is needed for the change to be seen, and the capture is cleared so that the earlier warning
    // is not counted again.
    marked->_kind |= DDS_TYPECODE_FLAT_DATA_FLAG;
    capture.clear();
    support = DDS_DynamicDataTypeSupport_new(marked, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(capture.count("DynamicData only supports zero copy"), 0u) << capture.joined();
    table = DDS_DynamicDataTypePlugin_newI("Marked", support);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->zeroCopyTransfer, 1);
    DDS_DynamicDataTypePlugin_delete(table);
    DDS_DynamicDataTypeSupport_delete(support);
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), marked, nullptr);
}

// Covers the refusals of the public type support and of the engine-level one beneath it, along
// with the create, copy and delete calls that no other test here makes directly. It needs no
// participant.
TEST_F(DynamicTypeSupportTest, BadArgumentsAndPropertiesAreRefused)
{
    DDS_DynamicDataTypeProperty_t property = DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT;
    EXPECT_EQ(DDS_DynamicDataTypeSupport_new(nullptr, &property), nullptr);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_new(typeCode_, nullptr), nullptr);
    // The interesting boundary lies between 1, which is refused, and 2, which is accepted. The
    // largest 32-bit value is accepted too.
    struct Case {
        DDS_UnsignedLong maxSizeSerialized;
        bool accepted;
    };
    for (const Case &c : {Case {0, false}, Case {1, false}, Case {2, true}, Case {0xffffffffu, true}}) {
        // Only this field changes between cases. The rest of the property keeps its defaults, so a
        // refusal can be put down to the value under test.
        property.serialization.max_size_serialized = c.maxSizeSerialized;
        testsupport::LogCapture capture;
        DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(typeCode_, &property);
        EXPECT_EQ(support != nullptr, c.accepted) << c.maxSizeSerialized;
        // Both layers name the setting, then the type support that could not be made.
        EXPECT_EQ(capture.count("property.serialization.max_size_serialized"), c.accepted ? 0u : 1u) << capture.joined();
        EXPECT_EQ(capture.count("Failed to initialize type support"), c.accepted ? 0u : 1u) << capture.joined();
        // For the refused values this passes null, so the delete function must accept it. The same
        // holds for the engine-level delete at the end of the loop.
        DDS_DynamicDataTypeSupport_delete(support);
        DDS_DynamicData2TypeSupport *engineLevel = DDS_DynamicData2TypeSupport_new(typeCode_, &property);
        EXPECT_EQ(engineLevel != nullptr, c.accepted) << c.maxSizeSerialized;
        // The capture is not cleared between the two layers, so the count is cumulative: one
        // message from the public support and one more from the engine-level support make 2.
        EXPECT_EQ(capture.count("Failed to initialize type support"), c.accepted ? 0u : 2u) << capture.joined();
        DDS_DynamicData2TypeSupport_delete(engineLevel);
    }
    // A type the engine cannot hold as a sample.
    DDS_TypeCode *longTc =
            const_cast<DDS_TypeCode *>(DDS_TypeCodeFactory_get_primitive_tc(DDS_TypeCodeFactory_get_instance(), DDS_TK_LONG));
    EXPECT_EQ(DDS_DynamicDataTypeSupport_new(longTc, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT), nullptr);
    // A top-level sequence holds values in a dynamic data object but is no topic sample.
    {
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_TypeCode *longs =
                DDS_TypeCodeFactory_create_sequence_tc(DDS_TypeCodeFactory_get_instance(), 4, longTc, &ex);
        ASSERT_NE(longs, nullptr);
        testsupport::LogCapture capture;
        // The capture is needed because the result alone, null, would not tell this refusal from
        // another. The message names the kind of type code.
        EXPECT_EQ(DDS_DynamicDataTypeSupport_new(longs, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT), nullptr);
        EXPECT_TRUE(capture.contains("not supported for dynamic data objects with TypeCode kind DDS_TK_SEQUENCE"))
                << capture.joined();
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), longs, nullptr);
    }

    EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(nullptr, participant_, "T"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, nullptr, "T"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support_, nullptr, "T"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(support_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_copy_data(support_, nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_get_type_name(nullptr), nullptr);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_create_data(nullptr), nullptr);
    // Printing a null sample has no result to check. The call only has to return.
    DDS_DynamicDataTypeSupport_print_data(support_, nullptr);

    // A handle record in the caller's storage: made a sample, filled, ended; NULLs refused.
    DDS_DynamicData local;
    // local is an uninitialised record on the stack, so initialize_data has to come before any
    // other use of it and can't rely on what the record contains.
    ASSERT_EQ(DDS_DynamicDataTypeSupport_initialize_data(support_, &local), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_set_long(&local, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 5), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_finalize_data(support_, &local), DDS_RETCODE_OK);
    // A null impl marks a handle without a sample. The deletion attempts below are recognised by
    // this state, and the record itself is still valid storage.
    EXPECT_EQ(local.impl, nullptr);
    {
        // A handle that holds no sample is not deleted: it may live in the caller's storage.
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(support_, &local), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data_ex(support_, &local, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_BAD_PARAMETER);
        // Each of the two delete calls logs one line that names the argument and one for the
        // failed operation, hence 2 of each.
        EXPECT_EQ(capture.count("Bad parameter: a_data"), 2u) << capture.joined();
        EXPECT_EQ(capture.count("Failed to delete type support"), 2u) << capture.joined();
    }
    EXPECT_EQ(DDS_DynamicDataTypeSupport_initialize_data(nullptr, &local), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_initialize_data(support_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_finalize_data(support_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_DynamicData *made = DDS_DynamicDataTypeSupport_create_data_ex(support_, DDS_BOOLEAN_TRUE);
    ASSERT_NE(made, nullptr);
    // The flag passed on deletion matches the one given to create_data_ex above.
    EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data_ex(support_, made, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataTypePlugin_newI("Shape", nullptr), nullptr);
    DAVETypePlugin *table = DDS_DynamicDataTypePlugin_newI("Shape", support_);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->pluginTag, DAVE_TYPE_PLUGIN_TAG_DYNAMIC_DATA);
    DDS_DynamicDataTypePlugin_delete(table);

    // The engine-level type support makes engine objects of the same type, copies and deletes them.
    DDS_DynamicData2TypeSupport *engineLevel =
            DDS_DynamicData2TypeSupport_new(typeCode_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(engineLevel, nullptr);
    EXPECT_STREQ(DDS_DynamicData2TypeSupport_get_type_name(engineLevel), "Shape");
    EXPECT_NE(DDS_DynamicData2TypeSupport_get_registration_data(engineLevel), nullptr);
    DDS_DynamicData2 *x = DDS_DynamicData2TypeSupport_create_data(engineLevel);
    // One object is made with the plain call and the other with the extended one, and each is
    // later deleted with its counterpart.
    DDS_DynamicData2 *y = DDS_DynamicData2TypeSupport_create_data_ex(engineLevel, DDS_BOOLEAN_TRUE);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(DDS_DynamicData2_set_long(x, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 77), DDS_RETCODE_OK);
    // The destination comes before the source. Only x has been given the id 77, so the two are
    // equal afterwards only if the value went from x to y.
    EXPECT_EQ(DDS_DynamicData2TypeSupport_copy_data(engineLevel, y, x), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData2_equal(x, y));
    EXPECT_EQ(DDS_DynamicData2TypeSupport_delete_data(engineLevel, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicData2TypeSupport_delete_data(engineLevel, x), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData2TypeSupport_delete_data_ex(engineLevel, y, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData2TypeSupport_create_data(nullptr), nullptr);
    EXPECT_EQ(DDS_DynamicData2TypeSupport_new(nullptr, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT), nullptr);
    // The engine-level registration refuses a null participant with the same code as the public
    // one.
    EXPECT_EQ(DDS_DynamicData2TypeSupport_register_type(engineLevel, nullptr, "T"), DDS_RETCODE_BAD_PARAMETER);
    DDS_DynamicData2TypeSupport_delete(engineLevel);

    // Copy through the type support gives an equal sample.
    DDS_DynamicData *a = makeSample(3, "GREEN", 0.5);
    DDS_DynamicData *b = DDS_DynamicDataTypeSupport_create_data(support_);
    // The destination is again the first of the two samples. b was created without values and must
    // equal a after the copy.
    EXPECT_EQ(DDS_DynamicDataTypeSupport_copy_data(support_, b, a), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_equal(a, b));
    DDS_DynamicDataTypeSupport_delete_data(support_, a);
    DDS_DynamicDataTypeSupport_delete_data(support_, b);
}

// Uses the untyped reader and writer calls on which typed endpoints can be built, with the dynamic
// samples passed as plain pointers. The typed wrappers are tested further down with
// DynamicEndpointsTest.
TEST_F(DynamicTypeSupportTest, DynamicSamplesPublishedOnLoopbackComeBackEqual)
{
    // A subscribing and a publishing participant, the type registered with both.
    createParticipant();
    createParticipant();
    // createParticipant can fail without ending the test, so the count is checked before the
    // elements are used.
    ASSERT_EQ(participants_.size(), 2u);
    DDS_Topic *topics[2] = {};
    // Type registrations and topics belong to a participant, so each side needs its own. The two
    // topics match through their equal name and type name.
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participants_[i], "Shape"), DDS_RETCODE_OK);
        topics[i] = DDS_DomainParticipant_create_topic(participants_[i], "Circles", "Shape", &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(topics[i], nullptr);
    }
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participants_[0], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants_[1], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    ASSERT_NE(publisher, nullptr);
    DDS_DataReaderQos rq;
    std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
    DDS_DataReaderQos_initialize(&rq);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
    // Reliable delivery with an unlimited history depth means that none of the samples is dropped
    // or replaced before the reader gets to them. The exact count checked at the end depends on
    // it.
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topics[0]), &rq, nullptr, 0);
    DDS_DataReaderQos_finalize(&rq);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topics[1], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    // The writer has to know the reader before the first write. Under the default volatile
    // durability, a sample written earlier would not be sent to a reader that is matched later.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status {};
                return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                       status.current_count == 1;
            },
            20s));

    std::vector<DDS_DynamicData *> sent;
    for (int32_t id = 1; id <= 3; ++id) {
        // The second sample has an empty string, the shortest value the member can have. The
        // samples stay in sent until the end because the received ones are compared with them.
        sent.push_back(makeSample(id, id == 2 ? "" : "YELLOW", id * 1.25));
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, sent.back(), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    std::vector<bool> seen(sent.size(), false);
    size_t received = 0;
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
                void **data = nullptr;
                DDS_Long count = 0;
                DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                // The last argument asks for a take and not a read. Samples must leave the reader
                // here, since received is added up over several polls and a sample read twice
                // would be counted twice.
                if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &data, &count, &infos, 0, 0,
                                                         DDS_BOOLEAN_TRUE, nullptr, sizeof(void *), -1,
                                                         DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                         DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
                    // Any result other than OK, such as no data yet, just means another poll until
                    // the time is up.
                    return false;
                }
                for (DDS_Long i = 0; i < count; ++i) {
                    auto *sample = static_cast<DDS_DynamicData *>(data[i]);
                    DDS_Long id = 0;
                    EXPECT_EQ(DDS_DynamicData_get_long(sample, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                              DDS_RETCODE_OK);
                    // An EXPECT does not stop the lambda, so the id is checked before it is used
                    // as an index. An id of 2, for example, is compared with sent[1].
                    if (id >= 1 && id <= 3) {
                        EXPECT_TRUE(DDS_DynamicData_equal(sample, sent[static_cast<size_t>(id - 1)])) << id;
                        seen[static_cast<size_t>(id - 1)] = true;
                    }
                    ++received;
                }
                // The data belongs to the reader until the loan is returned, so this comes after
                // the comparisons and before the sequence of infos is finalized. It is done for
                // each successful poll.
                EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, data, &infos), DDS_RETCODE_OK);
                DDS_SampleInfoSeq_finalize(&infos);
                // The wait ends at three or more. Extra samples do not keep it waiting, and they
                // are caught by the exact comparison that follows.
                return received >= sent.size();
            },
            20s, 5ms));
    EXPECT_EQ(received, sent.size());
    // The count alone could be right with one id repeated and another lost. The flags make sure
    // that each id arrived at least once.
    EXPECT_EQ(seen, std::vector<bool>(sent.size(), true));
    for (DDS_DynamicData *data : sent) {
        DDS_DynamicDataTypeSupport_delete_data(support_, data);
    }
}

// A handle record in a sequence starts without type, takes its source's on copy, and is ended
// with the sequence.
TEST_F(DynamicTypeSupportTest, SequenceElementsAreHandlesThatTakeTheirSourcesType)
{
    DDS_DynamicDataSeq seq = DDS_SEQUENCE_INITIALIZER;
    // The maximum makes room for three elements and the length puts two of them in use. The first
    // will be given a type below, and the second is left without one to test that case too.
    ASSERT_TRUE(DDS_DynamicDataSeq_set_maximum(&seq, 3));
    ASSERT_TRUE(DDS_DynamicDataSeq_set_length(&seq, 2));
    DDS_DynamicData *first = DDS_DynamicDataSeq_get_reference(&seq, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, nullptr);
    // Without type, value operations are refused rather than run on nothing.
    DDS_Long id = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(first, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
              DDS_RETCODE_PRECONDITION_NOT_MET);

    DDS_DynamicData *sample = makeSample(7, "BLUE", 3.5);
    // The destination is the first argument. The element had no type until now and takes over that
    // of the sample together with its values.
    ASSERT_TRUE(DDS_DynamicData_copyEx(first, sample));
    EXPECT_TRUE(DDS_DynamicData_equal(first, sample));
    // A deep copy: changing the source leaves the element.
    ASSERT_EQ(DDS_DynamicData_set_long(sample, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 8), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_long(first, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
    // The source was changed to 8 after the copy. A copy that shared the values would show 8 here.
    EXPECT_EQ(id, 7);

    // Copying the sequence copies every element; growing it keeps them.
    DDS_DynamicDataSeq other = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_DynamicDataSeq_copy(&other, &seq), nullptr);
    ASSERT_EQ(DDS_DynamicDataSeq_get_length(&other), 2);
    EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&other, 0), first));
    // Copying keeps an element without type as it is, next to one that has a type and values.
    EXPECT_EQ(DDS_DynamicDataSeq_get_reference(&other, 1)->type, nullptr);
    // Raising the maximum from that of a two-element copy to 10 may move the elements to new
    // storage. The handle must still hold its sample afterwards.
    ASSERT_TRUE(DDS_DynamicDataSeq_set_maximum(&other, 10));
    EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&other, 0), first));
    // A copy from a handle without type leaves the target without type.
    ASSERT_TRUE(DDS_DynamicData_copyEx(DDS_DynamicDataSeq_get_reference(&other, 0),
                                       DDS_DynamicDataSeq_get_reference(&seq, 1)));
    // The target did have a type and a sample before this copy, so taking over an empty source
    // means giving them up and not keeping the old ones.
    EXPECT_EQ(DDS_DynamicDataSeq_get_reference(&other, 0)->type, nullptr);
    EXPECT_FALSE(DDS_DynamicData_copyEx(nullptr, sample));
    EXPECT_FALSE(DDS_DynamicData_finalize(nullptr));
    // A handle of an equal type held in another type code keeps its own type code (the one its
    // owner may delete with it, not the support's).
    DDS_DynamicData *own = DDS_DynamicData_new(typeCode_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    // Without this the next check would prove nothing: if both handles shared one type code
    // object, own could not be seen to keep its own.
    ASSERT_NE(sample->type, typeCode_);
    ASSERT_TRUE(DDS_DynamicData_copyEx(own, sample));
    EXPECT_EQ(own->type, typeCode_);
    EXPECT_TRUE(DDS_DynamicData_equal(own, sample));
    // own was built on typeCode_, so it is deleted here, well before TearDown deletes the type
    // code.
    DDS_DynamicData_delete(own);

    EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&other));
    EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&seq));
    DDS_DynamicDataTypeSupport_delete_data(support_, sample);
}

// A sample the reader lends out keeps the storage the reader gave it: the application cannot
// replace it with its own (the reader would later free or reuse what it does not own).
void expectReaderOwned(DDS_DynamicData *got)
{
    // The buffers are static so that they would still exist after this function returns, even if
    // one of the calls were wrongly accepted and the handle kept pointing at them.
    alignas(16) static char storage[512];
    static const char cdr[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    // Callers pass samples in either form, native or CDR. The form is noted first and must be the
    // same after the two refused calls.
    const bool wasCdr = DDS_DynamicData_is_cdr(got);
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_DynamicData_set_buffer(got, storage, sizeof storage), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DynamicData_set_cdr_buffer(got, cdr, sizeof cdr), DDS_RETCODE_PRECONDITION_NOT_MET);
    // One message is expected for each of the two refused calls.
    EXPECT_EQ(log.count("This DynamicData is reader-owned and immutable"), 2u) << log.joined();
    EXPECT_EQ(DDS_DynamicData_is_cdr(got), wasCdr);
    DDS_UnsignedLong size = 0;
    // For a native sample the first operand is true and the buffer is not asked for. For a CDR
    // sample the buffer must not have become the one offered here.
    EXPECT_TRUE(!wasCdr || DDS_DynamicData_get_cdr_buffer(got, &size) != cdr);
}

// Two participants with the type registered under another name than the type code's; a dynamic
// data writer on one and a dynamic data reader on the other.
class DynamicEndpointsTest : public DynamicTypeSupportTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because it creates support_, which both registrations below
        // use. There is no TearDown here: the base one deletes the endpoints together with the
        // participants.
        DynamicTypeSupportTest::SetUp();
        createParticipant();
        createParticipant();
        ASSERT_EQ(participants_.size(), 2u);
        DDS_Topic *topics[2] = {};
        for (size_t i = 0; i < 2; ++i) {
            // The type is registered as Figure although the type code is named Shape, so the
            // dynamic endpoints have to find the type through the registration and not through the
            // type code's name.
            ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participants_[i], "Figure"), DDS_RETCODE_OK);
            topics[i] = DDS_DomainParticipant_create_topic(participants_[i], "Figures", "Figure",
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
            ASSERT_NE(topics[i], nullptr);
        }
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(participants_[0], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(participants_[1], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
        ASSERT_NE(publisher, nullptr);
        DDS_DataReaderQos rq;
        std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
        // Reliable delivery and a history that keeps everything let the tests count on each
        // written sample still being in the reader when they look.
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        untypedReader_ = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topics[0]), &rq,
                                                          nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_NE(untypedReader_, nullptr);
        untypedWriter_ =
                DDS_Publisher_create_datawriter(publisher, topics[1], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(untypedWriter_, nullptr);
        reader_ = DDS_DynamicDataReader_narrow(untypedReader_);
        writer_ = DDS_DynamicDataWriter_narrow(untypedWriter_);
        // Narrowing converts the view of the endpoint and makes no new object, so the pointers are
        // equal and only one of each pair is ever deleted.
        ASSERT_EQ(reader_, untypedReader_);
        ASSERT_EQ(writer_, untypedWriter_);
        // The tests start writing immediately, so SetUp does not finish until the writer has
        // matched the reader. Samples written before that would not reach it.
        ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    DDS_PublicationMatchedStatus status {};
                    return DDS_DataWriter_get_publication_matched_status(untypedWriter_, &status) == DDS_RETCODE_OK &&
                           status.current_count == 1;
                },
                20s));
    }

    // Takes or reads into seq until it holds `count` samples or the time is up.
    DDS_ReturnCode_t readUntil(DDS_DynamicDataSeq *seq, DDS_SampleInfoSeq *infos, DDS_Long count, bool take)
    {
        // The initial value stands if no call succeeds in time. The result of waitUntil is not
        // used; callers look at the code returned here.
        DDS_ReturnCode_t rc = DDS_RETCODE_NO_DATA;
        testsupport::waitUntil(
                [&] {
                    // A take removes samples even when fewer than count came back, and a short
                    // batch is not offered again. Callers therefore use take with a count of 1, or
                    // after a read has shown that all samples are there.
                    rc = take ? DDS_DynamicDataReader_take(reader_, seq, infos, DDS_LENGTH_UNLIMITED,
                                                           DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE)
                              : DDS_DynamicDataReader_read(reader_, seq, infos, DDS_LENGTH_UNLIMITED,
                                                           DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE);
                    if (rc == DDS_RETCODE_OK && DDS_DynamicDataSeq_get_length(seq) < count) {
                        // A sequence that owns its elements holds copies, so there is no loan to
                        // give back before the next attempt.
                        if (DDS_DynamicDataSeq_has_ownership(seq)) {
                            return false;
                        }
                        // A sequence on loan has to be handed back before it can be filled again.
                        // The result is then reset to no data, so that a wait which ends with too
                        // few samples is not reported as a success.
                        EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader_, seq, infos), DDS_RETCODE_OK);
                        rc = DDS_RETCODE_NO_DATA;
                    }
                    return rc == DDS_RETCODE_OK;
                },
                20s, 5ms);
        return rc;
    }

    // These are the same two endpoints as reader_ and writer_ below, kept in their untyped form
    // for the calls that take it. The participants own them.
    DDS_DataReader *untypedReader_ = nullptr;
    DDS_DataWriter *untypedWriter_ = nullptr;
    DDS_DynamicDataReader *reader_ = nullptr;
    DDS_DynamicDataWriter *writer_ = nullptr;
};

// Samples made by the writer for the type registered under "Figure" reach the reader: read with a
// loan of the reader's own samples, returned, then taken by copy into the sequence's elements.
TEST_F(DynamicEndpointsTest, WrittenSamplesAreReadOnLoanAndTakenByCopy)
{
    // One sample made by the writer carries all three values in turn. This relies on write being
    // finished with the sample when it returns, so that it can be overwritten for the next id.
    DDS_DynamicData *sample = DDS_DynamicDataWriter_create_data_w_property(writer_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(sample, nullptr);
    std::vector<DDS_DynamicData *> sent;
    for (int32_t id = 1; id <= 3; ++id) {
        sent.push_back(makeSample(id, id == 2 ? "" : "ORANGE", id * 0.5));
        ASSERT_EQ(DDS_DynamicData_copyEx(sample, sent.back()), DDS_BOOLEAN_TRUE);
        ASSERT_EQ(DDS_DynamicDataWriter_write(writer_, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    // The instance of id 1 became known to the writer through the write. The lookup uses a
    // different sample object, so it goes by the key.
    EXPECT_NE(DDS_DynamicDataWriter_lookup_instance(writer_, sent[0]).isValid, DDS_BOOLEAN_FALSE);
    EXPECT_TRUE(DDS_DynamicDataWriter_delete_data(writer_, sample));

    DDS_DynamicDataSeq loaned = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // A read, not a take: the samples stay in the reader and are taken by copy further down.
    ASSERT_EQ(readUntil(&loaned, &infos, 3, false), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicDataSeq_get_length(&loaned), 3);
    EXPECT_FALSE(DDS_DynamicDataSeq_has_ownership(&loaned));
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_DynamicData *got = DDS_DynamicDataSeq_get_reference(&loaned, i);
        DDS_Long id = 0;
        ASSERT_EQ(DDS_DynamicData_get_long(got, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
        // The samples are matched by id and not by position, so the test makes no assumption about
        // the order of instances.
        ASSERT_TRUE(id >= 1 && id <= 3);
        EXPECT_TRUE(DDS_DynamicData_equal(got, sent[static_cast<size_t>(id - 1)])) << id;
        expectReaderOwned(got);
        // The comparison is repeated because the refused attempts to replace the storage must not
        // have changed the values either.
        EXPECT_TRUE(DDS_DynamicData_equal(got, sent[static_cast<size_t>(id - 1)])) << id;
    }
    // The key value of a received instance, into a handle the reader made.
    DDS_DynamicData *key = DDS_DynamicDataReader_create_data_w_property(reader_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(key, nullptr);
    // The handle is copied out of the infos while the loan is still held. It is used after that
    // without going back to the sequence.
    const DDS_InstanceHandle_t instance = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
    ASSERT_EQ(DDS_DynamicDataReader_get_key_value(reader_, key, &instance), DDS_RETCODE_OK);
    DDS_Long keyId = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(key, &keyId, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
    EXPECT_TRUE(keyId >= 1 && keyId <= 3);
    EXPECT_TRUE(DDS_DynamicDataReader_delete_data(reader_, key));

    ASSERT_EQ(DDS_DynamicDataReader_return_loan(reader_, &loaned, &infos), DDS_RETCODE_OK);
    // Returning the loan leaves the sequence empty, owning and without a buffer, in the state in
    // which it began. It could be used for another loan or be finalized.
    EXPECT_EQ(DDS_DynamicDataSeq_get_length(&loaned), 0);
    EXPECT_TRUE(DDS_DynamicDataSeq_has_ownership(&loaned));
    EXPECT_EQ(DDS_DynamicDataSeq_get_discontiguous_bufferI(&loaned), nullptr);

    // The same samples again (they were only read), now copied into an owning sequence.
    DDS_DynamicDataSeq copied = DDS_SEQUENCE_INITIALIZER;
    // The room set here decides how the data arrives. A sequence with a maximum of its own gets
    // copies in its elements, whereas the earlier one with no room was lent the reader's samples.
    ASSERT_TRUE(DDS_DynamicDataSeq_set_maximum(&copied, 8));
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 8));  // both sequences of the same shape
    ASSERT_EQ(readUntil(&copied, &infos, 3, true), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicDataSeq_get_length(&copied), 3);
    EXPECT_TRUE(DDS_DynamicDataSeq_has_ownership(&copied));
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_DynamicData *got = DDS_DynamicDataSeq_get_reference(&copied, i);
        DDS_Long id = 0;
        ASSERT_EQ(DDS_DynamicData_get_long(got, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
        ASSERT_TRUE(id >= 1 && id <= 3);
        EXPECT_TRUE(DDS_DynamicData_equal(got, sent[static_cast<size_t>(id - 1)])) << id;
    }
    // A copy belongs to the application, which may give it storage of its own.
    alignas(16) static char storage[512];
    // The same call is refused for a sample on loan. The storage is static and so outlives the
    // sequence, whose element now uses it until it is finalized.
    EXPECT_EQ(DDS_DynamicData_set_buffer(DDS_DynamicDataSeq_get_reference(&copied, 0), storage, sizeof storage),
              DDS_RETCODE_OK);
    // Everything was taken.
    EXPECT_EQ(DDS_DynamicDataReader_take(reader_, &copied, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);
    // When there is nothing to take, the old length of 3 must not remain, or a caller would see
    // the earlier samples as new ones.
    EXPECT_EQ(DDS_DynamicDataSeq_get_length(&copied), 0);

    // The next sample, into a handle the reader made.
    ASSERT_EQ(DDS_DynamicDataWriter_write(writer_, sent[1], &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // take_next_sample fills a handle supplied by the caller, so there is neither a sequence nor a
    // loan to return in this part.
    DDS_DynamicData *next = DDS_DynamicDataReader_create_data_w_property(reader_, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(next, nullptr);
    DDS_SampleInfo info {};
    ASSERT_TRUE(testsupport::waitUntil(
            [&] { return DDS_DynamicDataReader_take_next_sample(reader_, next, &info) == DDS_RETCODE_OK; }, 20s,
            5ms));
    EXPECT_TRUE(DDS_DynamicData_equal(next, sent[1]));
    DDS_Boolean consistent = DDS_BOOLEAN_FALSE;
    // The flag starts as false, so the check below passes only if the call has set it.
    EXPECT_EQ(DDS_DynamicDataReader_is_data_consistent(reader_, &consistent, next, &info), DDS_RETCODE_OK);
    EXPECT_TRUE(consistent);
    DDS_DynamicData_delete(next);

    EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&copied));
    EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&loaned));
    EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&infos));
    for (DDS_DynamicData *data : sent) {
        DDS_DynamicDataTypeSupport_delete_data(support_, data);
    }
}

// The key of Shape fits in a key hash, so a dispose travels with its key hash alone: the reader
// disposes the instance it knows, and learns the key of one it never received a sample of.
TEST_F(DynamicEndpointsTest, DisposesWithTheKeyHashAloneReachTheReader)
{
    // Both samples have a valid key, but only the first is ever written. The second is used for a
    // dispose only, so the reader meets its instance for the first time through that dispose.
    DDS_DynamicData *seen = makeSample(4, "BLUE", 1.0);
    DDS_DynamicData *unseen = makeSample(5, "BLUE", 1.0);
    ASSERT_EQ(DDS_DynamicDataWriter_write(writer_, seen, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_DynamicDataSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Taking the one written sample empties the reader. What arrives after this can only be the
    // two changes of instance state, as the loop below expects.
    ASSERT_EQ(readUntil(&samples, &infos, 1, true), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicDataReader_return_loan(reader_, &samples, &infos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicDataWriter_dispose(writer_, seen, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // The nil handle leaves the writer to find the instance from the key in the sample, although
    // that instance was never registered or written.
    ASSERT_EQ(DDS_DynamicDataWriter_dispose(writer_, unseen, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    std::vector<DDS_Long> disposed;
    testsupport::waitUntil(
            [&] {
                if (DDS_DynamicDataReader_take(reader_, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                               DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
                    return false;
                }
                // The loop goes over the infos because a dispose brings no data. The only way to
                // the key is through the instance handle in the info.
                for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                    const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                    EXPECT_FALSE(info->valid_data);
                    EXPECT_EQ(info->instance_state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
                    DDS_DynamicData *key = DDS_DynamicDataReader_create_data_w_property(reader_,
                                                                                    &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
                    DDS_Long id = 0;
                    // For id 5 the reader has never held a sample, so the key has to come from
                    // what was sent with the dispose.
                    EXPECT_EQ(DDS_DynamicDataReader_get_key_value(reader_, key, &info->instance_handle), DDS_RETCODE_OK);
                    EXPECT_EQ(DDS_DynamicData_get_long(key, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                              DDS_RETCODE_OK);
                    disposed.push_back(id);
                    EXPECT_TRUE(DDS_DynamicDataReader_delete_data(reader_, key));
                }
                // The infos are on loan as well and are used throughout the loop above, so the
                // loan is returned only now. The two disposes may come in separate polls, which is
                // why disposed is filled across calls.
                EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader_, &samples, &infos), DDS_RETCODE_OK);
                return disposed.size() >= 2;
            },
            20s, 5ms);
    // The order counts here: 4 was disposed before 5 by the same writer. An empty or short list
    // after the time is up fails this check too.
    EXPECT_EQ(disposed, (std::vector<DDS_Long> {4, 5}));
    EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&samples));
    EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&infos));
    DDS_DynamicDataTypeSupport_delete_data(support_, seen);
    DDS_DynamicDataTypeSupport_delete_data(support_, unseen);
}

// Narrowing checks the endpoint's type; the own operations refuse missing arguments.
TEST_F(DynamicEndpointsTest, NarrowAndOwnOperationsRefuseWhatIsNotTheirs)
{
    EXPECT_EQ(DDS_DynamicDataReader_narrow(nullptr), nullptr);
    EXPECT_EQ(DDS_DynamicDataWriter_narrow(nullptr), nullptr);
    // The conversion back gives the original pointer, so narrow and the as functions undo each
    // other.
    EXPECT_EQ(DDS_DynamicDataReader_as_datareader(reader_), untypedReader_);
    EXPECT_EQ(DDS_DynamicDataWriter_as_datawriter(writer_), untypedWriter_);
    // A writer and a reader of the builtin string type are not dynamic ones.
    DDS_Topic *strings = DDS_DomainParticipant_create_topic(participant_, "Strings", DDS_StringTYPENAME,
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(strings, nullptr);
    // These entities are made in the participant that already holds the dynamic reader. They are
    // not deleted in the test; the fixture removes them with the participant.
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *stringWriter =
            DDS_Publisher_create_datawriter(publisher, strings, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(stringWriter, nullptr);
    EXPECT_EQ(DDS_DynamicDataWriter_narrow(stringWriter), nullptr);
    DDS_DataReader *stringReader = DDS_DomainParticipant_create_datareader(
            participant_, DDS_Topic_as_topicdescription(strings), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(stringReader, nullptr);
    EXPECT_EQ(DDS_DynamicDataReader_narrow(stringReader), nullptr);

    EXPECT_EQ(DDS_DynamicDataWriter_create_data_w_property(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT), nullptr);
    // The property is required: a null one is refused although the writer is valid.
    EXPECT_EQ(DDS_DynamicDataWriter_create_data_w_property(writer_, nullptr), nullptr);
    EXPECT_EQ(DDS_DynamicDataReader_create_data_w_property(nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT), nullptr);
    DDS_DynamicData *sample = makeSample(1, "RED", 0.0);
    EXPECT_FALSE(DDS_DynamicDataReader_delete_data(reader_, nullptr));
    EXPECT_FALSE(DDS_DynamicDataReader_delete_data(nullptr, sample));
    EXPECT_FALSE(DDS_DynamicDataWriter_delete_data(writer_, nullptr));
    // The refused calls above must not have deleted the sample they were given. Being able to ask
    // it for a member shows that it is still alive, and it is then deleted through the writer.
    EXPECT_TRUE(DDS_DynamicData_member_exists(sample, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED));
    EXPECT_TRUE(DDS_DynamicDataWriter_delete_data(writer_, sample));

    // A sequence that cannot hold the samples: no loan into an owning sequence with a buffer of
    // no room, and a return of a loan that was never made.
    DDS_DynamicDataSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DynamicDataReader_read(reader_, nullptr, &infos, 1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                         DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_BAD_PARAMETER);
    // Returning a sequence that never held a loan is harmless and answered with OK, unlike the
    // read with a null sequence above.
    EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader_, &seq, &infos), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&infos));
}

// A type whose received samples keep their CDR form: loaned samples hold the bytes that arrived
// (which read into another sample give the sample sent) and refuse member access; a copying take
// gives native samples.
class DynamicCdrEndpointsTest : public DynamicEndpointsTest {
protected:
    // This has to happen in the constructor and not in SetUp, because the base SetUp passes the
    // flag to the type support. The rest of the endpoint setup is inherited unchanged.
    DynamicCdrEndpointsTest() { storeCdr_ = true; }
};

TEST_F(DynamicCdrEndpointsTest, ReceivedSamplesKeepTheirCdrForm)
{
    std::vector<DDS_DynamicData *> sent;
    for (int32_t id = 1; id <= 2; ++id) {
        sent.push_back(makeSample(id, id == 1 ? "TEAL" : "", -id * 2.0));
        ASSERT_EQ(DDS_DynamicDataWriter_write(writer_, sent.back(), &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    DDS_DynamicDataSeq loaned = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // A read is used so that the same two samples can be taken by copy in the second half of the
    // test.
    ASSERT_EQ(readUntil(&loaned, &infos, 2, false), DDS_RETCODE_OK);
    // This sample is filled by the test and not by a reader, so it holds values even though the
    // support was told to keep received samples as CDR. It is reused for each loaned sample.
    DDS_DynamicData *native = DDS_DynamicDataTypeSupport_create_data(support_);
    for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&loaned); ++i) {
        DDS_DynamicData *got = DDS_DynamicDataSeq_get_reference(&loaned, i);
        ASSERT_TRUE(DDS_DynamicData_is_cdr(got));
        DDS_Long id = 0;
        // Member access needs decoded values. A sample held as CDR is refused with the same code
        // as a handle without type.
        EXPECT_EQ(DDS_DynamicData_get_long(got, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
        DDS_UnsignedLong size = 0;
        const char *bytes = DDS_DynamicData_get_cdr_buffer(got, &size);
        ASSERT_NE(bytes, nullptr);
        // The bytes handed out include what is needed to decode them, so they can be passed on
        // unchanged with their size.
        ASSERT_EQ(DDS_DynamicData_from_cdr_buffer(native, bytes, size), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_get_long(native, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
        ASSERT_TRUE(id == 1 || id == 2);
        EXPECT_TRUE(DDS_DynamicData_equal(native, sent[static_cast<size_t>(id - 1)])) << id;
        // This is the CDR branch of the helper. It also checks that the sample's buffer is still
        // the reader's own after the attempt to set another.
        expectReaderOwned(got);
    }
    ASSERT_EQ(DDS_DynamicDataReader_return_loan(reader_, &loaned, &infos), DDS_RETCODE_OK);

    DDS_DynamicDataSeq copied = DDS_SEQUENCE_INITIALIZER;
    // Room in the sequence asks for copies, as in the native test above. The copies come out
    // decoded although the reader keeps CDR.
    ASSERT_TRUE(DDS_DynamicDataSeq_set_maximum(&copied, 4));
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 4));
    ASSERT_EQ(readUntil(&copied, &infos, 2, true), DDS_RETCODE_OK);
    for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&copied); ++i) {
        DDS_DynamicData *got = DDS_DynamicDataSeq_get_reference(&copied, i);
        // This is the difference between the two ways of reading: the loan shows the reader's CDR
        // form, while the copy holds members that can be accessed directly.
        EXPECT_FALSE(DDS_DynamicData_is_cdr(got));
        DDS_Long id = 0;
        ASSERT_EQ(DDS_DynamicData_get_long(got, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED), DDS_RETCODE_OK);
        ASSERT_TRUE(id == 1 || id == 2);
        EXPECT_TRUE(DDS_DynamicData_equal(got, sent[static_cast<size_t>(id - 1)])) << id;
    }
    EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&copied));
    EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&loaned));
    EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&infos));
    DDS_DynamicDataTypeSupport_delete_data(support_, native);
    for (DDS_DynamicData *data : sent) {
        DDS_DynamicDataTypeSupport_delete_data(support_, data);
    }
}

}  // namespace

namespace {

// A type of its own, struct Other { @key long id; }, and a type code equal to Shape's made apart.
struct OtherTypes {
    // Builds both types without a fixture, starting each from a null member sequence. The failure
    // check is an EXPECT because a fatal GoogleTest assertion can't be used in a constructor.
    OtherTypes()
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        other = DDS_TypeCodeFactory_create_struct_tc(tcf, "Other", nullptr, &ex);
        DDS_TypeCode_add_member(other, "id", 0, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG),
                                DDS_TYPECODE_MEMBER_KEY, &ex);
        // The same bound of 32 as in the fixture's type is needed for the two Shape types to be
        // equal. Member names, ids, order and key flag repeat the fixture's as well.
        DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(tcf, 32, &ex);
        equal = DDS_TypeCodeFactory_create_struct_tc(tcf, "Shape", nullptr, &ex);
        DDS_TypeCode_add_member(equal, "id", 0, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG),
                                DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(equal, "color", 1, text, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(equal, "x", 2, DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_DOUBLE),
                                DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        // The string type is deleted as soon as the struct is complete. The struct is used
        // afterwards, so it does not depend on this object.
        DDS_TypeCodeFactory_delete_tc(tcf, text, nullptr);
        EXPECT_EQ(ex, DDS_EXCEPTION_NONE);
    }
    ~OtherTypes()
    {
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), other, nullptr);
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), equal, nullptr);
    }
    // other has the same first member as Shape, a key named id, but a different name and no
    // further members. equal has the same content as the fixture's type and is a separate object.
    DDS_TypeCode *other = nullptr;
    DDS_TypeCode *equal = nullptr;
};

// Every writer and reader operation that takes a sample refuses a sample of another type with
// BAD_PARAMETER (or a nil handle) before anything is sent; a sample of an equal type made from
// another type code object is taken.
TEST_F(DynamicEndpointsTest, SamplesOfAnotherTypeAreRefused)
{
    // Declared first so that it is destroyed last. The samples made from these type codes are
    // deleted inside the test, before the destructor deletes the types.
    OtherTypes types;
    DDS_DynamicData *wrong = DDS_DynamicData_new(types.other, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(wrong, nullptr);
    // The id is set to a normal value, so the sample is complete for its own type and only the
    // type can be the reason for a refusal.
    ASSERT_EQ(DDS_DynamicData_set_long(wrong, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 9), DDS_RETCODE_OK);
    DDS_Time_t now {};
    // A real current time is used so that the calls with a timestamp can't be refused because of
    // the time.
    ASSERT_EQ(DDS_DomainParticipant_get_current_time(participants_[1], &now), DDS_RETCODE_OK);
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    // The calls are made while the array is initialised, in the order listed. Keeping only the
    // codes lets one loop check them all, and the index in the failure message tells which call it
    // was.
    const DDS_ReturnCode_t codes[] = {
            DDS_DynamicDataWriter_write(writer_, wrong, &nil),
            DDS_DynamicDataWriter_write_w_timestamp(writer_, wrong, &nil, &now),
            DDS_DynamicDataWriter_write_w_params(writer_, wrong, &params),
            DDS_DynamicDataWriter_unregister_instance(writer_, wrong, &nil),
            DDS_DynamicDataWriter_unregister_instance_w_timestamp(writer_, wrong, &nil, &now),
            DDS_DynamicDataWriter_unregister_instance_w_params(writer_, wrong, &params),
            DDS_DynamicDataWriter_dispose(writer_, wrong, &nil),
            DDS_DynamicDataWriter_dispose_w_timestamp(writer_, wrong, &nil, &now),
            DDS_DynamicDataWriter_dispose_w_params(writer_, wrong, &params),
            DDS_DynamicDataWriter_get_key_value(writer_, wrong, &nil),
            DDS_DynamicDataReader_get_key_value(reader_, wrong, &nil),
    };
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
        EXPECT_EQ(codes[i], DDS_RETCODE_BAD_PARAMETER) << "operation " << i;
    }
    // These operations return a handle and not a code, so a refusal shows as a handle that is not
    // valid.
    const DDS_InstanceHandle_t handles[] = {
            DDS_DynamicDataWriter_register_instance(writer_, wrong),
            DDS_DynamicDataWriter_register_instance_w_timestamp(writer_, wrong, &now),
            DDS_DynamicDataWriter_register_instance_w_params(writer_, wrong, &params),
            DDS_DynamicDataWriter_lookup_instance(writer_, wrong),
            DDS_DynamicDataReader_lookup_instance(reader_, wrong),
    };
    for (const DDS_InstanceHandle_t &handle : handles) {
        EXPECT_FALSE(handle.isValid);
    }
    DDS_DynamicData_delete(wrong);

    // A sample of an equal type from another type code object is written, registered and found.
    DDS_DynamicData *equal = DDS_DynamicData_new(types.equal, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(equal, nullptr);
    ASSERT_EQ(DDS_DynamicData_set_long(equal, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, 4), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_string(equal, "color", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "TEAL"),
              DDS_RETCODE_OK);
    // The writer has to compare the types by content here, since the type code object of this
    // sample is neither the fixture's nor the support's.
    const DDS_InstanceHandle_t registered = DDS_DynamicDataWriter_register_instance(writer_, equal);
    EXPECT_TRUE(registered.isValid);
    EXPECT_EQ(DDS_DynamicDataWriter_write(writer_, equal, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicDataWriter_lookup_instance(writer_, equal).isValid);
    DDS_DynamicDataSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(readUntil(&seq, &infos, 1, true), DDS_RETCODE_OK);
    // Exactly one sample has arrived, the one just written. The refused writes above have left
    // nothing in the reader.
    ASSERT_EQ(DDS_DynamicDataSeq_get_length(&seq), 1);
    EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&seq, 0), equal));
    // The reader also accepts the sample as a key holder and finds the instance it has just
    // received.
    EXPECT_TRUE(DDS_DynamicDataReader_lookup_instance(reader_, equal).isValid);
    EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader_, &seq, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataWriter_dispose(writer_, equal, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&seq));
    EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&infos));
    DDS_DynamicData_delete(equal);
}

// Dynamic data readers of content-filtered topics get exactly the samples their expressions pass:
// members of every kind of the type, combinations, parameters.
TEST_F(DynamicTypeSupportTest, ContentFilteredDynamicReadersGetOnlyMatchingSamples)
{
    createParticipant();
    createParticipant();
    ASSERT_EQ(participants_.size(), 2u);
    DDS_Topic *topics[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participants_[i], "Figure"), DDS_RETCODE_OK);
        topics[i] = DDS_DomainParticipant_create_topic(participants_[i], "Figures", "Figure", &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(topics[i], nullptr);
    }
    // One row of the table: the participant that reads, the topic name, the filter with at most
    // one parameter, and the result expected. The reader is filled in when the row is set up.
    struct Filter {
        size_t participant;
        const char *name;
        const char *expression;
        const char *parameter;
        std::vector<int32_t> expected;  // ids, in the order written
        DDS_DynamicDataReader *reader = nullptr;
    };
    // Worked against the samples written below: x > 100 passes 150, 300 and 500, so ids 2, 4 and
    // 5. In the third row AND binds more tightly than OR, so it passes the blue ones above id 2,
    // which are 3 and 5, and also id 1. A string parameter carries its own quotes, a number does
    // not.
    Filter filters[] = {
            {0, "Far", "x > 100", nullptr, {2, 4, 5}},
            {0, "Blue", "color = %0", "'BLUE'", {2, 3, 5}},
            {0, "BlueOrFirst", "color = 'BLUE' AND id > 2 OR id = 1", nullptr, {1, 3, 5}},
            {0, "Everything", "x >= 0", nullptr, {1, 2, 3, 4, 5}},
            {0, "FarBy", "x > %0", "100", {2, 4, 5}},
    };
    DDS_DataReaderQos rq;
    std::memcpy(&rq, &DDS_DATAREADER_QOS_DEFAULT, sizeof(rq));
    DDS_DataReaderQos_initialize(&rq);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    for (Filter &f : filters) {
        // The sequence stays empty for a filter without parameters and is passed all the same. It
        // is finalized right after the topic is created, before the assertion on the result.
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        if (f.parameter != nullptr) {
            ASSERT_TRUE(DDS_StringSeq_from_string_array(&parameters, &f.parameter, 1));
        }
        DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic(
                participants_[f.participant], f.name, topics[f.participant], f.expression, &parameters);
        DDS_StringSeq_finalize(&parameters);
        // The expression is printed on failure because five different ones go through this line.
        ASSERT_NE(cft, nullptr) << f.expression;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participants_[f.participant], DDS_ContentFilteredTopic_as_topicdescription(cft), &rq, nullptr, 0);
        ASSERT_NE(reader, nullptr);
        f.reader = DDS_DynamicDataReader_narrow(reader);
        ASSERT_NE(f.reader, nullptr);
    }
    DDS_DataReaderQos_finalize(&rq);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants_[1], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriterQos wq;
    std::memcpy(&wq, &DDS_DATAWRITER_QOS_DEFAULT, sizeof(wq));
    DDS_DataWriterQos_initialize(&wq);
    DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
    // The writer is made reliable and keeps all samples as well. Together with the readers'
    // settings this rules out loss, so an absent id means that the filter rejected it.
    wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DynamicDataWriter *writer =
            DDS_DynamicDataWriter_narrow(DDS_Publisher_create_datawriter(publisher, topics[1], &wq, nullptr, 0));
    DDS_DataWriterQos_finalize(&wq);
    ASSERT_NE(writer, nullptr);
    DDS_PublicationMatchedStatus matched {};
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                // All readers have to be matched before the first write, not just one. The
                // expected number is taken from the table, so a new row is counted without a
                // change here.
                return DDS_DataWriter_get_publication_matched_status(writer, &matched) == DDS_RETCODE_OK &&
                       matched.current_count == static_cast<DDS_Long>(sizeof filters / sizeof filters[0]);
            },
            30s)) << matched.current_count;
    struct Written {
        int32_t id;
        const char *color;
        double x;
    };
    // The last sample passes every filter: once it is in, everything before it was judged.
    const Written written[] = {{1, "RED", 50}, {2, "BLUE", 150}, {3, "BLUE", 20}, {4, "RED", 300}, {5, "BLUE", 500}};
    for (const Written &w : written) {
        DDS_DynamicData *sample = makeSample(w.id, w.color, w.x);
        // The sample can be deleted right after the write, which does not need it any longer.
        ASSERT_EQ(DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
        DDS_DynamicDataTypeSupport_delete_data(support_, sample);
    }
    for (Filter &f : filters) {
        std::vector<int32_t> received;
        DDS_DynamicDataSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        testsupport::waitUntil(
                [&] {
                    if (DDS_DynamicDataReader_take(f.reader, &seq, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&seq); ++i) {
                            DDS_Long id = 0;
                            EXPECT_EQ(DDS_DynamicData_get_long(DDS_DynamicDataSeq_get_reference(&seq, i), &id, "id",
                                                               DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED),
                                      DDS_RETCODE_OK);
                            received.push_back(id);
                        }
                        EXPECT_EQ(DDS_DynamicDataReader_return_loan(f.reader, &seq, &infos), DDS_RETCODE_OK);
                    }
                    // Id 5 is the last sample written and is in each expected list, so its arrival
                    // ends the wait. Without such a common last sample the loop could not tell a
                    // rejected sample from one still on its way.
                    return !received.empty() && received.back() == 5;
                },
                30s, 5ms);
        // The comparison includes the order and the number of ids, so a sample that should have
        // been rejected, a duplicate or a change in order shows up, as does a wait that ran out of
        // time.
        EXPECT_EQ(received, f.expected) << f.expression;
        EXPECT_TRUE(DDS_DynamicDataSeq_finalize(&seq));
        EXPECT_TRUE(DDS_SampleInfoSeq_finalize(&infos));
    }
}

}  // namespace

namespace {

// A type holding a union, as a remote participant's TypeObject describes it: a writer of the local
// type accepts samples built from the type code the TypeObject turns back into.
TEST_F(DynamicTypeSupportTest, WritersAcceptSamplesOfTheTypeTheirTypeObjectDescribes)
{
    createParticipant();
    DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
    // This is the type the participant registers. It is converted to a TypeObject and back below,
    // which gives a second type code with the same meaning but built along another path.
    DDS_TypeCode *local = dyntest::buildOuterType(DDS_MUTABLE_EXTENSIBILITY);
    ASSERT_NE(local, nullptr);
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(local);
    ASSERT_NE(object, nullptr);
    DDS_TypeCode *discovered = DDS_TypeObject_convert_to_typecode_w_vendor_id(object, 0x0101);
    ASSERT_NE(discovered, nullptr);
    // The type support is made from the local type only. The type code that came back from the
    // TypeObject is never registered.
    DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(local, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support, participant_, "Outer"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "Outers", "Outer", &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DynamicDataWriter *writer = DDS_DynamicDataWriter_narrow(
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0));
    ASSERT_NE(writer, nullptr);
    // The sample is built on the converted type code, so the writer has to accept it by comparing
    // the types, union included.
    DDS_DynamicData *sample = DDS_DynamicData_new(discovered, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    ASSERT_NE(sample, nullptr);
    constexpr DDS_DynamicDataMemberId kNone = DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED;
    ASSERT_EQ(DDS_DynamicData_set_long(sample, "id", kNone, 3), DDS_RETCODE_OK);
    // The dotted name reaches a member inside the nested u, so the sample that is written carries
    // a value in the union as well as at the top level.
    ASSERT_EQ(DDS_DynamicData_set_string(sample, "u.str", kNone, "branch"), DDS_RETCODE_OK);
    // This is the point of the test: if the conversion lost something that the comparison looks
    // at, the write would be refused as it is for a sample of another type.
    EXPECT_EQ(DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_DynamicData_delete(sample);
    // This support belongs to the test and is deleted before TearDown runs. The writer and topic
    // that use its type have to go first, then the registration, then the support itself.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support, participant_, "Outer"), DDS_RETCODE_OK);
    DDS_DynamicDataTypeSupport_delete(support);
    // The sample built on this type code was deleted above. The TypeObject and the local type
    // follow once nothing in the test uses them.
    DDS_TypeCodeFactory_delete_tc(tcf, discovered, nullptr);
    DDS_TypeObject_delete(object);
    DDS_TypeCodeFactory_delete_tc(tcf, local, nullptr);
}

}  // namespace
