// The builtin string and keyed string types end to end: their serialized forms, their automatic
// registration with a participant, and typed writers whose samples reach an engine reader of
// another participant on loopback (keyed instances disposed and unregistered by key).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "typed_fixture.h"

namespace {

using typedtest::TypedTest;
using namespace std::chrono_literals;
namespace rtps = vox::rtps;

std::vector<uint8_t> serialized(const char *text, DDS_Short representation)
{
    DDS_UnsignedLong length = 0;
    if (!DDS_StringPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, text, representation)) {
        return {};
    }
    std::vector<uint8_t> out(length);
    if (!DDS_StringPlugin_serialize_to_cdr_buffer_ex(reinterpret_cast<char *>(out.data()), &length, text,
                                                     representation)) {
        return {};
    }
    out.resize(length);
    return out;
}

// The string's wire form: XCDR1 is the length (with the NUL), the characters and the NUL after the
// header; XCDR2 marks the appendable type delimited (id 9) and puts a delimiter header first.
// Every form reads back to the text it came from.
TEST(StringPlugin, SerializedFormsAndRoundTrip)
{
    struct Case {
        const char *text;
        DDS_Short representation;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
            {"abc", DDS_XCDR_DATA_REPRESENTATION, {0, 1, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}},
            {"abc", DDS_XCDR2_DATA_REPRESENTATION, {0, 9, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}},
            {"", DDS_XCDR_DATA_REPRESENTATION, {0, 1, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " representation " + std::to_string(c.representation));
        const std::vector<uint8_t> bytes = serialized(c.text, c.representation);
        EXPECT_EQ(bytes, c.bytes);
        char *back = DDS_String_dup("previous");
        ASSERT_TRUE(DDS_StringPlugin_deserialize_from_cdr_buffer(&back, reinterpret_cast<const char *>(bytes.data()),
                                                                 static_cast<DDS_UnsignedLong>(bytes.size())));
        EXPECT_STREQ(back, c.text);
        DDS_String_free(back);
    }
}

// Bad input is refused with the caller's data left as it was: a NULL text, an unknown
// representation, a buffer too short to write into, a truncated buffer to read.
TEST(StringPlugin, BadInputIsRefused)
{
    DDS_UnsignedLong length = 64;
    char buffer[64];
    EXPECT_FALSE(DDS_StringPlugin_serialize_to_cdr_buffer(buffer, &length, nullptr));
    EXPECT_FALSE(DDS_StringPlugin_serialize_to_cdr_buffer_ex(buffer, &length, "abc", 7));
    length = 11;  // one octet short of the 12 the text needs
    EXPECT_FALSE(DDS_StringPlugin_serialize_to_cdr_buffer(buffer, &length, "abc"));

    const std::vector<uint8_t> bytes = serialized("abcdef", DDS_XCDR_DATA_REPRESENTATION);
    ASSERT_FALSE(bytes.empty());
    char *text = DDS_String_dup("kept");
    for (std::size_t cut : {std::size_t {2}, std::size_t {6}, bytes.size() - 1}) {
        EXPECT_FALSE(DDS_StringPlugin_deserialize_from_cdr_buffer(&text, reinterpret_cast<const char *>(bytes.data()),
                                                                  static_cast<DDS_UnsignedLong>(cut)))
                << cut;
        EXPECT_STREQ(text, "kept");
    }
    DDS_String_free(text);
    EXPECT_FALSE(DDS_StringPlugin_deserialize_from_cdr_buffer(nullptr, reinterpret_cast<const char *>(bytes.data()),
                                                              static_cast<DDS_UnsignedLong>(bytes.size())));
}

TEST(KeyedStringSample, LifecycleAndCopy)
{
    DDS_KeyedString *a = DDS_KeyedString_new();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->key, "");
    EXPECT_STREQ(a->value, "");
    // An initialized sample holds no strings: nothing to serialize, print shows NULL, copy refuses.
    DDS_KeyedString b;
    ASSERT_TRUE(DDS_KeyedString_initialize(&b));
    EXPECT_EQ(b.key, nullptr);
    EXPECT_EQ(b.value, nullptr);
    DDS_UnsignedLong length = 0;
    EXPECT_FALSE(DDS_KeyedStringPlugin_serialize_to_cdr_buffer(nullptr, &length, &b));
    DDS_KeyedStringPluginSupport_print_data(&b, "initialized", 0);
    EXPECT_FALSE(DDS_KeyedString_copy(a, &b));
    EXPECT_STREQ(a->key, "");
    DDS_String_free(b.key);
    b.key = DDS_String_dup("k");
    DDS_String_free(b.value);
    b.value = DDS_String_dup("a longer value than before");
    ASSERT_TRUE(DDS_KeyedString_copy(a, &b));
    EXPECT_STREQ(a->key, "k");
    EXPECT_STREQ(a->value, "a longer value than before");
    // A source with a NULL member is refused and the destination kept.
    DDS_String_free(b.value);
    b.value = nullptr;
    EXPECT_FALSE(DDS_KeyedString_copy(a, &b));
    EXPECT_STREQ(a->value, "a longer value than before");
    EXPECT_FALSE(DDS_KeyedString_copy(nullptr, a));
    // A destination without strings of its own (initialized, or made by the plug-in support) is
    // refused as well and left without strings.
    DDS_KeyedString *bare = DDS_KeyedStringPluginSupport_create_data();
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(DDS_KeyedString_copy(bare, a));
    EXPECT_EQ(bare->key, nullptr);
    EXPECT_EQ(bare->value, nullptr);
    DDS_KeyedStringPluginSupport_destroy_data(bare);
    // A sequence copy fills its fresh elements all the same.
    DDS_KeyedStringSeq from = DDS_SEQUENCE_INITIALIZER;
    DDS_KeyedStringSeq to = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_KeyedStringSeq_ensure_length(&from, 2, 2));
    for (DDS_Long i = 0; i < 2; ++i) {
        DDS_KeyedString *element = DDS_KeyedStringSeq_get_reference(&from, i);
        element->key = DDS_String_dup(i == 0 ? "abc" : "k");
        element->value = DDS_String_dup(i == 0 ? "hello" : "a longer value than before");
    }
    ASSERT_TRUE(DDS_KeyedStringSeq_copy(&to, &from));
    ASSERT_EQ(DDS_KeyedStringSeq_get_length(&to), 2);
    EXPECT_STREQ(DDS_KeyedStringSeq_get_reference(&to, 0)->key, "abc");
    EXPECT_STREQ(DDS_KeyedStringSeq_get_reference(&to, 0)->value, "hello");
    EXPECT_STREQ(DDS_KeyedStringSeq_get_reference(&to, 1)->value, "a longer value than before");
    DDS_KeyedStringSeq_finalize(&to);
    DDS_KeyedStringSeq_finalize(&from);
    EXPECT_FALSE(DDS_KeyedString_initialize(nullptr));
    DDS_KeyedString_finalize(&b);
    DDS_KeyedString_finalize(nullptr);
    DDS_KeyedString_delete(a);
    DDS_KeyedString_delete(nullptr);
}

// The builtin types' members are unbounded: their type codes say 0x7fffffff, and the type objects
// peers receive say 0 (no bound), as for the same types declared with unbounded members.
TEST(BuiltinTypeCodes, MembersAreUnboundedInTypeCodesAndTypeObjects)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    struct Row {
        const char *name;
        DDS_TypeCode *(*typeCode)(void);
    };
    const Row rows[] = {{"string", DDS_String_get_typecode},
                        {"keyed string", DDS_KeyedString_get_typecode},
                        {"octets", DDS_Octets_get_typecode},
                        {"keyed octets", DDS_KeyedOctets_get_typecode}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const DDS_TypeCode *tc = row.typeCode();
        ASSERT_NE(tc, nullptr);
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_TypeCode *declared = DDS_TypeCodeFactory_create_struct_tc_ex(factory, DDS_TypeCode_name(tc, &ex),
                                                                         DDS_EXTENSIBLE_EXTENSIBILITY, &none, &ex);
        ASSERT_NE(declared, nullptr);
        const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
        ASSERT_GE(count, 1u);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            const DDS_TypeCode *member = DDS_TypeCode_member_type(tc, i, &ex);
            EXPECT_EQ(DDS_TypeCode_length(member, &ex), 0x7fffffffu) << DDS_TypeCode_member_name(tc, i, &ex);
            EXPECT_EQ(ex, DDS_EXCEPTION_NONE);
            DDS_TypeCode *unbounded = DDS_TypeCode_kind(member, &ex) == DDS_TK_STRING
                                              ? DDS_TypeCodeFactory_create_string_tc(factory, 0, &ex)
                                              : DDS_TypeCodeFactory_create_sequence_tc(factory, 0, &DDS_g_tc_octet, &ex);
            ASSERT_NE(unbounded, nullptr);
            DDS_TypeCode_add_member(declared, DDS_TypeCode_member_name(tc, i, &ex), DDS_TypeCode_member_id(tc, i, &ex),
                                    unbounded,
                                    DDS_TypeCode_is_member_key(tc, i, &ex) ? DDS_TYPECODE_MEMBER_KEY
                                                                           : DDS_TYPECODE_MEMBER_REQUIRED,
                                    &ex);
            EXPECT_EQ(ex, DDS_EXCEPTION_NONE);
            DDS_TypeCodeFactory_delete_tc(factory, unbounded, nullptr);
        }
        DDS_TypeObject *builtin = DDS_TypeObject_create_from_typecode(tc);
        DDS_TypeObject *expected = DDS_TypeObject_create_from_typecode(declared);
        ASSERT_NE(builtin, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(DDS_TypeObject_equal(builtin, expected));
        DDS_TypeObject_delete(builtin);
        DDS_TypeObject_delete(expected);
        DDS_TypeCodeFactory_delete_tc(factory, declared, nullptr);
    }
}

// A participant registers the builtin types when it is created, unless its property says not to.
TEST_F(TypedTest, BuiltinTypesRegisteredAtCreation)
{
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, DDS_StringTYPENAME));
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(participant_, DDS_KeyedStringTYPENAME));
    struct Case {
        const char *value;
        bool registered;
    };
    for (const Case &c : {Case {"0", false}, Case {"false", false}, Case {"NO", false}, Case {"1", true},
                          Case {"true", true}}) {
        SCOPED_TRACE(c.value);
        DDS_DomainParticipant *p = createParticipant("dds.builtin_type.auto_register", c.value);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(DDS_DomainParticipant_is_type_registered(p, DDS_StringTYPENAME) != 0, c.registered);
        EXPECT_EQ(DDS_DomainParticipant_is_type_registered(p, DDS_KeyedStringTYPENAME) != 0, c.registered);
        // The type support registers it on demand, under another name too; a NULL name is refused
        // (after the plug-in was made and dropped).
        EXPECT_EQ(DDS_StringTypeSupport_register_type(p, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_StringTypeSupport_unregister_type(p, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_StringTypeSupport_register_type(p, DDS_StringTypeSupport_get_type_name()), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_KeyedStringTypeSupport_register_type(p, "Renamed"), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(p, DDS_StringTYPENAME));
        EXPECT_TRUE(DDS_DomainParticipant_is_type_registered(p, "Renamed"));
        EXPECT_EQ(DDS_KeyedStringTypeSupport_unregister_type(p, "Renamed"), DDS_RETCODE_OK);
        EXPECT_FALSE(DDS_DomainParticipant_is_type_registered(p, "Renamed"));
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    }
    EXPECT_STREQ(DDS_StringTypeSupport_get_type_name(), "DDS::String");
    EXPECT_STREQ(DDS_KeyedStringTypeSupport_get_type_name(), "DDS::KeyedString");
}

// Strings written through the typed writer arrive in the serialized form of the type; NULL text,
// a writer of another type and writer loans are refused.
TEST_F(TypedTest, StringWriterSamplesReachAnotherParticipant)
{
    DDS_DataWriter *untyped = createWriter("Text", DDS_StringTYPENAME);
    ASSERT_NE(untyped, nullptr);
    DDS_StringDataWriter *writer = DDS_StringDataWriter_narrow(untyped);
    ASSERT_EQ(writer, untyped);
    EXPECT_EQ(DDS_StringDataWriter_as_datawriter(writer), untyped);
    EXPECT_EQ(DDS_KeyedStringDataWriter_narrow(untyped), nullptr);
    EXPECT_EQ(DDS_StringDataWriter_narrow(nullptr), nullptr);

    createEngineReader("Text", DDS_StringTYPENAME);
    ASSERT_TRUE(waitForMatch(untyped));

    const std::string big(60000, 'x');
    const char *texts[] = {"hello", "", big.c_str()};
    for (const char *text : texts) {
        EXPECT_EQ(DDS_StringDataWriter_write(writer, text, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_StringDataWriter_write(writer, nullptr, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_StringDataWriter_write(nullptr, "x", &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);

    char *sample = DDS_StringDataWriter_create_data(writer);
    ASSERT_NE(sample, nullptr);
    EXPECT_STREQ(sample, "");
    // The string type has no key: the caller's text is left as it is.
    EXPECT_EQ(DDS_StringDataWriter_get_key_value(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringDataWriter_get_key_value(writer, nullptr, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_STREQ(sample, "");
    EXPECT_TRUE(DDS_StringDataWriter_delete_data(writer, sample));
    {
        // The string writer's own checks: the text is not tested, the loans refuse silently.
        char *loan = nullptr;
        const DDS_TypeAllocationParams_t alloc = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
        struct Case {
            const char *what;
            std::function<bool()> call;
            const char *logged;  // NULL: nothing
        } cases[] = {
                {"delete no text, no params", [&] { return !DDS_StringDataWriter_delete_data_w_params(writer, nullptr, nullptr); },
                 "Bad parameter: null dealloc_params"},
                {"delete no writer", [&] { return !DDS_StringDataWriter_delete_data(nullptr, nullptr); },
                 "Bad parameter: null writer"},
                {"delete no text", [&] { return DDS_StringDataWriter_delete_data(writer, nullptr) == DDS_BOOLEAN_TRUE; },
                 nullptr},
                {"create no writer", [&] { return DDS_StringDataWriter_create_data_w_params(nullptr, &alloc) == nullptr; },
                 "Bad parameter: null writer"},
                {"create no params", [&] { return DDS_StringDataWriter_create_data_w_params(writer, nullptr) == nullptr; },
                 "Bad parameter: null alloc_params"},
                {"get_loan", [&] { return DDS_StringDataWriter_get_loan(writer, &loan) == DDS_RETCODE_UNSUPPORTED; },
                 nullptr},
                {"discard_loan", [&] { return DDS_StringDataWriter_discard_loan(writer, loan) == DDS_RETCODE_UNSUPPORTED; },
                 nullptr},
        };
        for (const Case &c : cases) {
            testsupport::LogCapture log;
            EXPECT_TRUE(c.call()) << c.what;
            if (c.logged != nullptr) {
                EXPECT_EQ(1u, log.count(c.logged)) << c.what << "\n" << log.joined();
            }
            EXPECT_EQ(c.logged != nullptr ? 1u : 0u, log.count()) << c.what << "\n" << log.joined();
        }
    }

    const DDS_Duration_t wait = {20, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(untyped, &wait), DDS_RETCODE_OK);
    ASSERT_TRUE(collector_.waitFor(3, 20s));
    const std::vector<rtps::Sample> samples = collector_.samples();
    ASSERT_EQ(samples.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(samples[i].kind, rtps::ChangeKind::Alive) << i;
        EXPECT_EQ(samples[i].payload, serialized(texts[i], DDS_XCDR_DATA_REPRESENTATION)) << i;
    }
}

// Keyed strings: instances by key, registered, looked up, disposed and unregistered by key; the
// reader sees each change with the key hash of its instance. A handle of another instance is
// refused.
TEST_F(TypedTest, KeyedStringInstancesByKey)
{
    DDS_DataWriter *untyped = createWriter("Keyed", DDS_KeyedStringTYPENAME);
    ASSERT_NE(untyped, nullptr);
    DDS_KeyedStringDataWriter *writer = DDS_KeyedStringDataWriter_narrow(untyped);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(DDS_StringDataWriter_narrow(untyped), nullptr);
    createEngineReader("Keyed", DDS_KeyedStringTYPENAME);
    ASSERT_TRUE(waitForMatch(untyped));

    const DDS_InstanceHandle_t c = DDS_KeyedStringDataWriter_register_instance_w_key(writer, "c");
    EXPECT_FALSE(DDS_InstanceHandle_equals(&c, &DDS_HANDLE_NIL));
    const DDS_InstanceHandle_t found = DDS_KeyedStringDataWriter_lookup_instance_w_key(writer, "c");
    EXPECT_TRUE(DDS_InstanceHandle_equals(&found, &c));
    const DDS_InstanceHandle_t unknown = DDS_KeyedStringDataWriter_lookup_instance_w_key(writer, "nobody");
    EXPECT_TRUE(DDS_InstanceHandle_equals(&unknown, &DDS_HANDLE_NIL));

    DDS_KeyedString *holder = DDS_KeyedStringDataWriter_create_data(writer);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(DDS_KeyedStringDataWriter_get_key_value(writer, holder, &c), DDS_RETCODE_OK);
    EXPECT_STREQ(holder->key, "c");

    // Registering with write parameters: the handle comes back in the params as well.
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    params.source_timestamp = DDS_Time_t{1000, 0};
    const DDS_InstanceHandle_t again = DDS_KeyedStringDataWriter_register_instance_w_params(writer, holder, &params);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&again, &c));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&params.handle, &c));
    const DDS_InstanceHandle_t refused = DDS_KeyedStringDataWriter_register_instance_w_params(writer, holder, nullptr);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&refused, &DDS_HANDLE_NIL));

    EXPECT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "a", "first", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_String_free(holder->key);
    holder->key = DDS_String_dup("b");
    DDS_String_free(holder->value);
    holder->value = DDS_String_dup("second");
    EXPECT_EQ(DDS_KeyedStringDataWriter_write(writer, holder, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "c", "third", &c), DDS_RETCODE_OK);
    // The handle of "c" does not name the instance "a".
    EXPECT_NE(DDS_KeyedStringDataWriter_write_string_w_key(writer, "a", "wrong", &c), DDS_RETCODE_OK);
    // NULL members and records are refused.
    EXPECT_NE(DDS_KeyedStringDataWriter_write_string_w_key(writer, nullptr, "x", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_NE(DDS_KeyedStringDataWriter_write_string_w_key(writer, "a", nullptr, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedStringDataWriter_write(writer, nullptr, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);

    EXPECT_EQ(DDS_KeyedStringDataWriter_dispose_w_key(writer, "a", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key(writer, "b", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_NE(DDS_KeyedStringDataWriter_unregister_instance_w_key(writer, "nobody", &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_KeyedStringDataWriter_delete_data(writer, holder));

    const DDS_Duration_t wait = {20, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(untyped, &wait), DDS_RETCODE_OK);
    ASSERT_TRUE(collector_.waitFor(5, 20s));
    const std::vector<rtps::Sample> samples = collector_.samples();
    ASSERT_EQ(samples.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(samples[i].kind, rtps::ChangeKind::Alive) << i;
        EXPECT_TRUE(samples[i].hasKeyHash) << i;
    }
    EXPECT_FALSE(samples[0].keyHash == samples[1].keyHash);
    EXPECT_EQ(samples[3].kind, rtps::ChangeKind::Disposed);
    EXPECT_TRUE(samples[3].keyHash == samples[0].keyHash);
    EXPECT_TRUE(samples[4].kind == rtps::ChangeKind::Unregistered ||
                samples[4].kind == rtps::ChangeKind::DisposedUnregistered);
    EXPECT_TRUE(samples[4].keyHash == samples[1].keyHash);
    // XCDR1: key then value, each a length, the characters and a NUL, aligned to 4.
    const std::vector<uint8_t> first = {0, 1, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 6, 0, 0, 0, 'f', 'i', 'r', 's', 't', 0};
    EXPECT_EQ(samples[0].payload, first);
}

}  // namespace
