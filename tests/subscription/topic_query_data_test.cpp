// The topic-query data types: defaults, copies, equality, sequences, and the parameter-list form
// that travels in service requests (exact layout, round trips, malformed input).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "redevadi.h"

namespace {

// Calls the plug-in twice: without a buffer it only reports the size, then it fills a buffer of
// exactly that size. The size argument is both input and output, so the last check shows that the
// two calls agree.
std::vector<uint8_t> serialize(const DDS_TopicQuerySelection &s)
{
    DDS_UnsignedLong size = 0;
    EXPECT_TRUE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(nullptr, &size, &s));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(out.data()), &size, &s));
    EXPECT_EQ(size, out.size());
    return out;
}

// The same two calls for a whole query, whose selection travels as a nested parameter list.
std::vector<uint8_t> serialize(const DDS_TopicQueryData &d)
{
    DDS_UnsignedLong size = 0;
    EXPECT_TRUE(DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(nullptr, &size, &d));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(out.data()), &size, &d));
    return out;
}

/* A query with every member set: class name, two parameters, continuous, epoch, topic, reader. */
void fill(DDS_TopicQueryData *d, const char *expression = "x > %0 AND y < %1")
{
    // Initializing comes first because callers pass a record with indeterminate contents; they
    // must finalize it afterwards.
    ASSERT_TRUE(DDS_TopicQueryData_initialize(d));
    DDS_TopicQuerySelection &s = d->topic_query_selection;
    // The optional class name is null after initialization, so a plain duplicate can be assigned.
    // The other strings are already allocated and go through DDS_String_replace, which releases
    // the old value.
    s.filter_class_name = DDS_String_dup("DDSSQL");
    DDS_String_replace(&s.filter_expression, expression);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&s.filter_parameters, 2, 2));
    DDS_String_replace(DDS_StringSeq_get_reference(&s.filter_parameters, 0), "15");
    DDS_String_replace(DDS_StringSeq_get_reference(&s.filter_parameters, 1), "'blue'");
    s.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    // The two halves differ, so a swap would show in a comparison; together they mean 1 * 2^32 + 2
    // = 4294967298.
    d->sync_sequence_number.high = 1;
    d->sync_sequence_number.low = 2;
    DDS_String_replace(&d->topic_name, "Square");
    // Sixteen different octets, 1 to 16, so that a lost or misplaced one makes the records
    // unequal.
    for (int i = 0; i < 16; ++i) {
        d->original_related_reader_guid.value[i] = static_cast<DDS_Octet>(i + 1);
    }
}

}  // namespace

// Compares octet by octet, because a round trip alone would not notice a layout error made the
// same way in both directions.
TEST(TopicQueryData, SelectAllHasTheParameterListLayout)
{
    // Each parameter is a 16-bit id, a 16-bit length and a body padded to 4 octets, little-endian.
    // The expression \"1 = 1\" takes 4 octets of length, 5 characters and a NUL, 10 in all, padded
    // to 12 (0x0C). Id 0, the class name, is missing because this selection has none. The total is
    // 4 + 16 + 8 + 8 + 4 = 40 octets.
    const std::vector<uint8_t> expected = {
            0x00, 0x03, 0x00, 0x00,                                            // PL_CDR_LE
            0x01, 0x00, 0x0C, 0x00, 0x06, 0x00, 0x00, 0x00, '1', ' ', '=', ' ', '1', 0, 0, 0,  // expression
            0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,                    // no parameters
            0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,                    // history snapshot
            0x02, 0x3F, 0x00, 0x00};                                           // end of list
    EXPECT_EQ(serialize(DDS_TOPIC_QUERY_SELECTION_SELECT_ALL), expected);
    // A buffer one octet short is refused; the size asked without a buffer includes the header.
    DDS_UnsignedLong size = static_cast<DDS_UnsignedLong>(expected.size() - 1);
    // 39 octets for a form that needs 40.
    std::vector<char> small(size);
    EXPECT_FALSE(
            DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(small.data(), &size, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL));
    // A selection without expression cannot be serialized; neither can XML be asked for.
    EXPECT_FALSE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(
            nullptr, &size, &DDS_TOPIC_QUERY_SELECTION_USE_READER_CONTENT_FILTER));
    // The last argument is the data representation, where 1 stands for XML in DDS-XTypes.
    EXPECT_FALSE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(nullptr, &size,
                                                                          &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL, 1));
    // Without a size pointer there is neither a capacity to read nor a place to report the size.
    EXPECT_FALSE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(nullptr, nullptr,
                                                                       &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL));
}

// Decodes twice into the same record, since the second pass has to remove what the first one left.
TEST(TopicQueryData, RoundTripsAndDropsAClassNameTheBufferLacks)
{
    DDS_TopicQueryData sent;
    fill(&sent);
    const auto bytes = serialize(sent);
    DDS_TopicQueryData got;
    ASSERT_TRUE(DDS_TopicQueryData_initialize(&got));
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(
            &got, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(bytes.size())));
    EXPECT_TRUE(DDS_TopicQueryData_equals(&sent, &got));

    // The same query without class name: the one `got` holds goes.
    DDS_String_free(sent.topic_query_selection.filter_class_name);
    // Null marks the member as absent, and it also keeps the finalize below from freeing the
    // string again.
    sent.topic_query_selection.filter_class_name = nullptr;
    const auto without = serialize(sent);
    // At this point got still owns the class name from the first pass. An absent parameter has to
    // clear it, not leave it alone.
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(
            &got, reinterpret_cast<const char *>(without.data()), static_cast<DDS_UnsignedLong>(without.size())));
    EXPECT_EQ(got.topic_query_selection.filter_class_name, nullptr);
    EXPECT_TRUE(DDS_TopicQueryData_equals(&sent, &got));
    DDS_TopicQueryData_finalize(&sent);
    DDS_TopicQueryData_finalize(&got);
}

/* An expression longer than a short parameter header can say goes in the long form. */
TEST(TopicQueryData, LongExpressionRoundTrips)
{
    // 5 + 70000 characters and the NUL make 70006 octets, more than the 65535 that a 16-bit length
    // can hold. The selection around it outgrows the short header too.
    const std::string expression = "x > 1" + std::string(70000, ' ');
    DDS_TopicQueryData sent;
    fill(&sent, expression.c_str());
    const auto bytes = serialize(sent);
    DDS_TopicQueryData got;
    ASSERT_TRUE(DDS_TopicQueryData_initialize(&got));
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(
            &got, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(bytes.size())));
    // Also shows that the 70000 trailing blanks survive, as the whole expression is compared.
    EXPECT_TRUE(DDS_TopicQueryData_equals(&sent, &got));
    DDS_TopicQueryData_finalize(&sent);
    DDS_TopicQueryData_finalize(&got);
}

/* Every truncation of a valid body and a few crafted bodies are refused, never read past. */
TEST(TopicQueryData, MalformedBodiesAreRefused)
{
    DDS_TopicQueryData sent;
    fill(&sent);
    const auto bytes = serialize(sent);
    // One record takes all the failing attempts below, so a refused body must leave it in a state
    // that can be decoded into again and finalized.
    DDS_TopicQueryData got;
    ASSERT_TRUE(DDS_TopicQueryData_initialize(&got));
    // Covers each proper prefix, from no octets at all to a body that lacks just its final octet.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        // The prefix is copied into a vector of its own, so a read past n leaves the allocation,
        // where a memory checker can notice it, and does not land in the rest of the valid body.
        std::vector<char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&got, cut.data(),
                                                                          static_cast<DDS_UnsignedLong>(n)))
                << n;
    }
    // After the first, each body has a valid header and list end and one broken parameter. The
    // topic name claims 255 octets where 4 are left, or 2 octets that are both letters. The
    // selections (id 0, 12 octets) hold a count of 0x7FFFFFFF strings, or kind 7 where the
    // enumerators are 0 and 1. The guid has 8 of its 16 octets. An XCDR2 header alone is no reason
    // for refusal, as Xcdr2RequestsRoundTrip shows; here only a parameter-list end follows it.
    const std::vector<std::vector<uint8_t>> crafted = {
            {0x00, 0x07, 0x00, 0x00, 0x02, 0x3F, 0x00, 0x00},  // XCDR2 identifier
            // a topic name whose length runs past the parameter
            {0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00, 0xFF, 0x00, 0x00, 0x00, 'a', 0, 0, 0, 0x02, 0x3F, 0, 0},
            // a topic name without its NUL
            {0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 'a', 'b', 0, 0, 0x02, 0x3F, 0, 0},
            // a parameter count far beyond the octets
            {0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x02, 0x3F,
             0x00, 0x00, 0x02, 0x3F, 0x00, 0x00},
            // a kind that is not one
            {0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x3F,
             0x00, 0x00, 0x02, 0x3F, 0x00, 0x00},
            // a guid of 8 octets
            {0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x02, 0x3F, 0, 0},
    };
    // The index is printed on failure to tell which crafted body was accepted.
    for (std::size_t i = 0; i < crafted.size(); ++i) {
        EXPECT_FALSE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(
                &got, reinterpret_cast<const char *>(crafted[i].data()), static_cast<DDS_UnsignedLong>(crafted[i].size())))
                << i;
    }
    // A null buffer with a nonzero length and a null destination are refused through the return
    // value.
    EXPECT_FALSE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&got, nullptr, 8));
    EXPECT_FALSE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(nullptr, "", 0));
    DDS_TopicQueryData_finalize(&sent);
    DDS_TopicQueryData_finalize(&got);
}

// Pins down the difference between an absent optional string and an empty one, which
// initialization, copying and equality all have to respect.
TEST(TopicQueryData, DefaultsCopiesAndEquality)
{
    DDS_TopicQuerySelection a;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&a));
    // Default initialization leaves the optional class name absent but allocates the required
    // expression as an empty string.
    EXPECT_EQ(a.filter_class_name, nullptr);
    EXPECT_STREQ(a.filter_expression, "");
    EXPECT_EQ(a.kind, DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT);
    DDS_TopicQuerySelection b;
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    // With this flag the optional member is allocated too, so b starts with an empty class name
    // where a has none.
    params.allocate_optional_members = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize_w_params(&b, &params));
    ASSERT_NE(b.filter_class_name, nullptr);
    EXPECT_STREQ(b.filter_class_name, "");
    // The class name is the only difference here: null against an empty string counts as unequal.
    EXPECT_FALSE(DDS_TopicQuerySelection_equals(&a, &b));
    // Copying a selection without class name releases the destination's.
    ASSERT_TRUE(DDS_TopicQuerySelection_copy(&b, &a));
    EXPECT_EQ(b.filter_class_name, nullptr);
    EXPECT_TRUE(DDS_TopicQuerySelection_equals(&a, &b));
    // Two null pointers compare equal, while a null and a record do not.
    EXPECT_TRUE(DDS_TopicQuerySelection_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_TopicQuerySelection_equals(&a, nullptr));
    // A null destination makes the copy fail with a false result.
    EXPECT_FALSE(DDS_TopicQuerySelection_copy(nullptr, &a));
    DDS_TopicQuerySelection_finalize(&a);
    DDS_TopicQuerySelection_finalize(&b);

    // Two records without topic name are equal when the rest is.
    DDS_TopicQueryData left = DDS_TOPIC_QUERY_DATA_DEFAULT;
    DDS_TopicQueryData right = DDS_TOPIC_QUERY_DATA_DEFAULT;
    EXPECT_TRUE(DDS_TopicQueryData_equals(&left, &right));
    // Read as one signed 64-bit number the two halves are -1, outside the range of real sequence
    // numbers.
    EXPECT_EQ(DDS_TOPIC_QUERY_DATA_DEFAULT.sync_sequence_number.high, -1);
    EXPECT_EQ(DDS_TOPIC_QUERY_DATA_DEFAULT.sync_sequence_number.low, 0xFFFFFFFFu);
    // The strings and the parameter sequence have no bound of their own, so both types report the
    // same ceiling, 1024 below the largest signed 32-bit value.
    EXPECT_EQ(DDS_TopicQueryDataPlugin_get_serialized_sample_max_size(nullptr, DDS_BOOLEAN_TRUE, 1, 0), 0x7FFFFBFFu);
    EXPECT_EQ(DDS_TopicQuerySelectionPlugin_get_serialized_sample_max_size(nullptr, DDS_BOOLEAN_TRUE, 1, 0),
              0x7FFFFBFFu);
    // Kind 0 means no key, in line with the type codes, where no member is a key.
    EXPECT_EQ(DDS_TopicQueryDataPlugin_get_key_kind(), 0);
}

// Follows one element through growth, a sequence copy and shrinking, and relies on the finalize
// calls to show that each holder owns its strings.
TEST(TopicQueryData, SequencesDeepCopyTheirElementsWhenTheyGrow)
{
    DDS_TopicQueryDataSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TopicQueryDataSeq_set_maximum(&seq, 2));
    ASSERT_TRUE(DDS_TopicQueryDataSeq_set_length(&seq, 1));
    DDS_TopicQueryData one;
    fill(&one);
    // A deep copy: element 0 gets strings of its own, so one can be finalized separately.
    ASSERT_TRUE(DDS_TopicQueryData_copy(DDS_TopicQueryDataSeq_get_reference(&seq, 0), &one));
    // Growing from 2 to 4 needs a larger buffer, so the element has to move there with its
    // contents while the length stays 1.
    ASSERT_TRUE(DDS_TopicQueryDataSeq_set_maximum(&seq, 4));
    EXPECT_EQ(DDS_TopicQueryDataSeq_get_maximum(&seq), 4);
    EXPECT_EQ(DDS_TopicQueryDataSeq_get_length(&seq), 1);
    EXPECT_TRUE(DDS_TopicQueryData_equals(DDS_TopicQueryDataSeq_get_reference(&seq, 0), &one));
    DDS_TopicQueryDataSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_TopicQueryDataSeq_copy(&copy, &seq), nullptr);
    EXPECT_TRUE(DDS_TopicQueryData_equals(DDS_TopicQueryDataSeq_get_reference(&copy, 0), &one));
    // The copy, the sequence and the single record are released one after another; a string shared
    // between them would be freed twice here.
    DDS_TopicQueryDataSeq_finalize(&copy);
    DDS_TopicQueryDataSeq_finalize(&seq);
    DDS_TopicQueryData_finalize(&one);

    DDS_TopicQuerySelectionSeq selections = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_ensure_length(&selections, 3, 3));
    DDS_String_replace(&DDS_TopicQuerySelectionSeq_get_reference(&selections, 0)->filter_expression, "x > 1");
    // The length drops from 3 to 1 before the maximum does, so the smaller buffer still has room
    // for each element in use, and element 0 must keep its expression.
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_set_length(&selections, 1));
    ASSERT_TRUE(DDS_TopicQuerySelectionSeq_set_maximum(&selections, 1));
    EXPECT_STREQ(DDS_TopicQuerySelectionSeq_get_reference(&selections, 0)->filter_expression, "x > 1");
    DDS_TopicQuerySelectionSeq_finalize(&selections);
}

/* The type codes describe the records: the enumeration with its two enumerators, the two mutable
 * structures with member ids 0 to 3 and filter_class_name the only optional member. The text form
 * loads the parameter-list serialization into dynamic data of that type code, so it shows whether
 * the two agree. */
TEST(TopicQueryData, TypeCodesAndTheFamilyOperations)
{
    DDS_TypeCode *kind = DDS_TopicQuerySelectionKind_get_typecode();
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(DDS_TypeCode_kind(kind, nullptr), DDS_TK_ENUM);
    EXPECT_STREQ(DDS_TypeCode_name(kind, nullptr), "DDS::TopicQuerySelectionKind");
    ASSERT_EQ(DDS_TypeCode_member_count(kind, nullptr), 2u);
    // Index 1 has ordinal 1, so the continuous kind travels as the value 1.
    EXPECT_EQ(DDS_TypeCode_member_ordinal(kind, 1, nullptr), 1);
    // Repeated calls return the same object, which the pointer comparisons further down depend on.
    EXPECT_EQ(DDS_TopicQuerySelectionKind_get_typecode(), kind);

    // What one structure should report; the position of a name in members is also its expected
    // member id.
    struct Expected {
        DDS_TypeCode *type;
        const char *name;
        const char *members[4];
    };
    for (const Expected &e : {Expected{DDS_TopicQuerySelection_get_typecode(), "DDS::TopicQuerySelection",
                                       {"filter_class_name", "filter_expression", "filter_parameters", "kind"}},
                              Expected{DDS_TopicQueryData_get_typecode(), "DDS::TopicQueryData",
                                       {"topic_query_selection", "sync_sequence_number", "topic_name",
                                        "original_related_reader_guid"}}}) {
        ASSERT_NE(e.type, nullptr);
        EXPECT_EQ(DDS_TypeCode_kind(e.type, nullptr), DDS_TK_STRUCT);
        EXPECT_STREQ(DDS_TypeCode_name(e.type, nullptr), e.name);
        EXPECT_EQ(DDS_TypeCode_extensibility_kind(e.type, nullptr), DDS_MUTABLE_EXTENSIBILITY);
        ASSERT_EQ(DDS_TypeCode_member_count(e.type, nullptr), 4u);
        for (DDS_UnsignedLong i = 0; i < 4; ++i) {
            EXPECT_STREQ(DDS_TypeCode_member_name(e.type, i, nullptr), e.members[i]);
            EXPECT_EQ(DDS_TypeCode_member_id(e.type, i, nullptr), static_cast<DDS_Long>(i));
            EXPECT_FALSE(DDS_TypeCode_is_member_key(e.type, i, nullptr));
            // True for index 0 of the selection alone, filter_class_name; the other seven members
            // of the two structures must be required.
            const bool optional = e.type == DDS_TopicQuerySelection_get_typecode() && i == 0;
            EXPECT_EQ(DDS_TypeCode_is_member_required(e.type, i, nullptr) != 0, !optional) << e.members[i];
        }
    }
    // The member refers to the very type code that the enumeration's own getter returns, not to an
    // equal copy.
    EXPECT_EQ(DDS_TypeCode_member_type(DDS_TopicQuerySelection_get_typecode(), 3, nullptr), kind);
    for (VOXXCdrTypePlugin *info : {DDS_TopicQuerySelectionKind_get_type_plugin_info(),
                                    DDS_TopicQuerySelection_get_type_plugin_info(),
                                    DDS_TopicQueryData_get_type_plugin_info()}) {
        EXPECT_NE(info, nullptr);
    }

    // Heap samples start initialized and copy deeply.
    DDS_TopicQueryData *made = DDS_TopicQueryDataPluginSupport_create_data();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->topic_name, "");
    EXPECT_EQ(made->topic_query_selection.filter_class_name, nullptr);
    DDS_TopicQueryData filled;
    fill(&filled);
    ASSERT_TRUE(DDS_TopicQueryDataPluginSupport_copy_data(made, &filled));
    EXPECT_TRUE(DDS_TopicQueryData_equals(made, &filled));
    // Equal contents at different addresses prove that the copy duplicated the string.
    EXPECT_NE(made->topic_name, filled.topic_name);

    // The text form: the serialization read back through the type code.
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT_INITIALIZER;
    DDS_UnsignedLong size = 0;
    // As with serialization, a call without a buffer only reports the size. It counts the
    // terminating NUL, so a size above 1 means that there is some text.
    ASSERT_EQ(DDS_TopicQueryDataPlugin_data_to_string(made, nullptr, &size, &property), DDS_RETCODE_OK);
    ASSERT_GT(size, 1u);
    std::string text(size, '\0');
    ASSERT_EQ(DDS_TopicQueryDataPlugin_data_to_string(made, text.data(), &size, &property), DDS_RETCODE_OK);
    // The parts are member names and values set by fill(). The kind has to appear under its
    // enumerator name, which the text can only take from the type code.
    for (const char *part : {"topic_name", "Square", "filter_expression", "x > %0 AND y < %1", "'blue'",
                             "DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS", "DDSSQL"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    }
    // A null sample and a null size pointer both give the bad-parameter code.
    EXPECT_EQ(DDS_TopicQueryDataPlugin_data_to_string(nullptr, nullptr, &size, &property), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQuerySelectionPlugin_data_to_string(&DDS_TOPIC_QUERY_SELECTION_SELECT_ALL, nullptr, nullptr,
                                                           &property),
              DDS_RETCODE_BAD_PARAMETER);
    size = 0;
    ASSERT_EQ(DDS_TopicQuerySelectionPlugin_data_to_string(&DDS_TOPIC_QUERY_SELECTION_SELECT_ALL, nullptr, &size,
                                                           &property),
              DDS_RETCODE_OK);
    std::string selection(size, '\0');
    ASSERT_EQ(DDS_TopicQuerySelectionPlugin_data_to_string(&DDS_TOPIC_QUERY_SELECTION_SELECT_ALL, selection.data(),
                                                           &size, &property),
              DDS_RETCODE_OK);
    // The expression of the select-all constant has to show up in its text.
    EXPECT_NE(selection.find("1 = 1"), std::string::npos) << selection;

    // Printing walks every member and takes a NULL sample.
    DDS_TopicQueryDataPluginSupport_print_data(made, "query", 0);
    DDS_TopicQueryDataPluginSupport_print_data(nullptr, nullptr, 1);
    DDS_TopicQuerySelectionKindPluginSupport_print_data(nullptr, "kind", 0);

    // No key: the key bounds are the encapsulation header at most; the kind is one 32-bit value.
    EXPECT_EQ(DDS_TopicQueryDataPlugin_get_serialized_key_max_size(nullptr, DDS_BOOLEAN_TRUE, 1, 0), 4u);
    EXPECT_EQ(DDS_TopicQuerySelectionPlugin_get_serialized_key_max_size_for_keyhash(nullptr, 1, 0), 0u);
    // The last argument is the current alignment: from offset 2 a 32-bit value needs 2 octets of
    // padding and 4 of data, which makes 6.
    EXPECT_EQ(DDS_TopicQuerySelectionKindPlugin_get_serialized_sample_max_size(nullptr, DDS_BOOLEAN_FALSE, 1, 2), 6u);
    EXPECT_NE(DDS_TopicQueryDataPlugin_get_programs(), nullptr);

    DDS_TopicQueryDataPluginSupport_destroy_data(made);
    DDS_TopicQueryData_finalize(&filled);
    // Even with the flag set, the expression starts as an empty string, not as null.
    DDS_TopicQuerySelection *selectionSample = DDS_TopicQuerySelectionPluginSupport_create_data_ex(DDS_BOOLEAN_TRUE);
    ASSERT_NE(selectionSample, nullptr);
    EXPECT_STREQ(selectionSample->filter_expression, "");
    DDS_TopicQuerySelectionPluginSupport_destroy_data(selectionSample);
}

/* An explicit XCDR2 request serializes through the type code (an XCDR2 encapsulation), and the
 * plain deserialization reads it back by its header; an absent class name stays absent. */
TEST(TopicQueryData, Xcdr2RequestsRoundTrip)
{
    DDS_TopicQueryData sent;
    fill(&sent);
    DDS_UnsignedLong size = 0;
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer_ex(nullptr, &size, &sent,
                                                                   DDS_XCDR2_DATA_REPRESENTATION));
    std::vector<char> buffer(size);
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer_ex(buffer.data(), &size, &sent,
                                                                   DDS_XCDR2_DATA_REPRESENTATION));
    // The header is read next, so the buffer must hold its 4 octets.
    ASSERT_GE(size, 4u);
    // The encapsulation identifier is big-endian whatever the byte order of the body: octets 0x00
    // and 0x0B give 11. The casts keep a negative char from spreading its sign bits. The range
    // 0x0006 to 0x000B covers the XCDR2 identifiers without fixing which one is chosen.
    const int id = static_cast<uint8_t>(buffer[0]) << 8 | static_cast<uint8_t>(buffer[1]);
    EXPECT_GE(id, 0x0006);
    EXPECT_LE(id, 0x000B);
    DDS_TopicQueryData got;
    ASSERT_TRUE(DDS_TopicQueryData_initialize(&got));
    // No representation is passed here, so the decoder has only the header to tell it that this is
    // XCDR2.
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&got, buffer.data(), size));
    EXPECT_TRUE(DDS_TopicQueryData_equals(&got, &sent));
    DDS_TopicQueryData_finalize(&got);
    // The receiving side starts from the constant default (no strings yet).
    DDS_TopicQueryData received = DDS_TOPIC_QUERY_DATA_DEFAULT;
    // Decodes the same buffer again into a record whose strings are still null, so the decoder has
    // to allocate them and cannot count on existing ones.
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&received, buffer.data(), size));
    EXPECT_TRUE(DDS_TopicQueryData_equals(&received, &sent));
    DDS_TopicQueryData_finalize(&received);
    DDS_TopicQueryData_finalize(&sent);

    DDS_TopicQuerySelection selection;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&selection));
    // Copies the constant into an initialized record, which then owns its strings and can be
    // finalized.
    ASSERT_TRUE(DDS_TopicQuerySelection_copy(&selection, &DDS_TOPIC_QUERY_SELECTION_SELECT_ALL));
    size = 0;
    ASSERT_TRUE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(nullptr, &size, &selection,
                                                                        DDS_XCDR2_DATA_REPRESENTATION));
    // Resizes the buffer of the earlier query to the selection's size and clears it, so no old
    // octets remain.
    buffer.assign(size, 0);
    ASSERT_TRUE(DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer_ex(buffer.data(), &size, &selection,
                                                                        DDS_XCDR2_DATA_REPRESENTATION));
    DDS_TopicQuerySelection back;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&back));
    // Plants a class name that the encoded selection lacks. Decoding has to remove it in the XCDR2
    // form as well, as the earlier round trip asks of the parameter-list form.
    back.filter_class_name = DDS_String_dup("stale");
    ASSERT_TRUE(DDS_TopicQuerySelectionPlugin_deserialize_from_cdr_buffer(&back, buffer.data(), size));
    EXPECT_EQ(back.filter_class_name, nullptr);
    EXPECT_TRUE(DDS_TopicQuerySelection_equals(&back, &selection));
    DDS_TopicQuerySelection_finalize(&back);
    DDS_TopicQuerySelection_finalize(&selection);
}
