/* The type support of the topic-query data types beyond what their wire form needs: static type
 * codes (so that dynamic data, text output and the interpreter know the three types), sample access
 * and type-plugin information, heap samples, printing and the key and program operations of the
 * generated-type family. Serialization itself is the parameter-list codec of
 * dds_c_topic_query_data.cpp; the text form loads that serialization into dynamic data of the
 * type code, so the two must describe the same members. */
#include <cstddef>

#include "builtin/dds_c_generated_type.hpp"
#include "cdr/cdr_type.h"
#include "cdr/cdr_typecode_record.h"
#include "log/log_common.h"
#include "redevadi/builtin/dds_c_infrastructure_types_plugin.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/subscription/dds_c_topic_query.h"
#include "subscription/dds_c_subscription_local.hpp"

using namespace redevadi::builtin::generated;

namespace {

// The static records below hold everything the three type codes point to, so a returned type code
// stays usable for the life of the process. The template argument is the size of the member table:
// two enumerators for the kind, four members for each structure. Adding a member means raising
// this number together with the initMember calls and the offset list.
TypeRecords<2> g_kind;
TypeRecords<4> g_selection;
TypeRecords<4> g_data;
// The bounds and contents of these helper type codes are filled in by the initializers of the
// structures that use them. Member tables keep their addresses, so they must be static objects and
// not locals of the initializer.
DDS_TypeCode g_classNameString;
DDS_TypeCode g_expressionString;
DDS_TypeCode g_parameterString;
DDS_TypeCode g_parameterSequence;
DDS_TypeCode g_topicNameString;

// An enumerator is stored as a member without a type and with the invalid member id; what
// identifies it is its name and the ordinal, which has to equal the value of the C enumerator.
void enumerator(DDS_TypeCodeMember &m, const char *name, int32_t ordinal)
{
    initMember(m, name, VOX_CDR_TYPECODE_MEMBER_ID_INVALID, nullptr);
    m._ordinal = ordinal;
}

// The kind tag says which field of the value union is in use, so both are set together. The
// literal 0 is the default of the structure member, while the enum's own type code names its
// default enumerator; a change to one needs a look at the other.
void enumDefault(DDS_TypeCodeMember &m)
{
    m._annotations.defaultValue.kind = DDS_TK_ENUM;
    m._annotations.defaultValue.value.enumValue = 0;
}

/* Key bounds of a type without key: the interpreter's over the endpoint the core passes; without
 * one, only the encapsulation header (no member is a key). */
DDS_UnsignedLong keyBound(DAVETypePluginDefaultEndpointData *endpoint, DDS_Boolean include, DDS_UnsignedShort id,
                          DDS_UnsignedLong alignment)
{
    if (endpoint != nullptr) {
        return keyMaxSize(endpoint, include, id, alignment);
    }
    // The 4 is the size of the encapsulation header in bytes; with no key member nothing is added
    // to it, so the current alignment does not matter here.
    return include ? 4u : 0u;
}

// There is no encapsulation flag here, unlike in keyBound, so without an endpoint the bound of a
// type with no key member is simply 0.
DDS_UnsignedLong keyhashBound(DAVETypePluginDefaultEndpointData *endpoint, DDS_UnsignedShort id,
                              DDS_UnsignedLong alignment)
{
    return endpoint != nullptr ? keyMaxSizeForKeyhash(endpoint, id, alignment) : 0u;
}

// A string sequence may keep its elements in one array or as an array of pointers to them, and
// each layout has its own print function. The label and the indentation are the same for both, so
// the output does not show which layout was used.
void printParameters(const DDS_StringSeq &parameters, DDS_UnsignedLong level)
{
    // The sequence accessors take a non-const pointer; the cast serves them, and the sequence is
    // just read here.
    auto *sequence = const_cast<DDS_StringSeq *>(&parameters);
    const auto length = static_cast<uint32_t>(DDS_StringSeq_get_length(sequence));
    char **contiguous = DDS_StringSeq_get_contiguous_bufferI(sequence);
    // The length test keeps an empty sequence on this branch even when it has no buffer at all:
    // with length 0 and a null pointer the array printer gets nothing to walk. The pointer-array
    // branch is thus reached just for a non-empty sequence without a contiguous buffer.
    if (contiguous != nullptr || length == 0) {
        VOXCdrType_printStringArray(contiguous, length, "filter_parameters", level, 0);
    } else {
        VOXCdrType_printStringPointerArray(DDS_StringSeq_get_discontiguous_bufferI(sequence), length,
                                           "filter_parameters", level, 0);
    }
}

}  // namespace

/* The untyped serializers the text form runs (the parameter-list codec). */
static DDS_Boolean serializeSelection(char *buffer, DDS_UnsignedLong *length, const void *sample)
{
    // dataToString takes one serializer signature for all types, with an untyped sample. This
    // adapter restores the type, so it must be paired with the selection's type code, as the macro
    // use further down does.
    return DDS_TopicQuerySelectionPlugin_serialize_to_cdr_buffer(
            buffer, length, static_cast<const DDS_TopicQuerySelection *>(sample));
}

static DDS_Boolean serializeData(char *buffer, DDS_UnsignedLong *length, const void *sample)
{
    return DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(buffer, length,
                                                            static_cast<const DDS_TopicQueryData *>(sample));
}

/* The operations of the family that the two structures share, over their own type code. */
#define DDS_TOPIC_QUERY_PLUGIN_EXTRAS(T, R, SERIALIZE) \
    DDS_UnsignedLong T##Plugin_get_serialized_key_max_size(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return keyBound(endpoint_data, include_encapsulation, encapsulation_id, current_alignment); \
    } \
    DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return keyhashBound(endpoint_data, encapsulation_id, current_alignment); \
    } \
    DDS_Boolean T##Plugin_deserialize_key(struct DAVETypePluginDefaultEndpointData *endpoint_data, R **sample, \
            DDS_Boolean *, struct VOXCdrStream *stream, DDS_Boolean deserialize_encapsulation, \
            DDS_Boolean deserialize_key, void *endpoint_plugin_qos) \
    { \
        return deserializeKey(endpoint_data, sample != nullptr ? *sample : nullptr, stream, \
                              deserialize_encapsulation, deserialize_key, endpoint_plugin_qos); \
    } \
    struct VOXXCdrInterpreterPrograms *T##Plugin_get_programs(void) { return sharedPrograms(T##_get_typecode()); } \
    DDS_ReturnCode_t T##Plugin_data_to_string(const R *sample, char *str, DDS_UnsignedLong *str_size, \
                                              const struct DDS_PrintFormatProperty *property) \
    { \
        return dataToString(T##_get_typecode(), sample, SERIALIZE, str, str_size, property); \
    }

// The selection flag decides how the untyped sample is read: true means a DDS_TopicQuerySelection,
// false a DDS_TopicQueryData. Nothing here can check that the pointer matches the flag. Unlike the
// plugin's own serializers, this path is driven by the type code and asks for the XCDR2
// representation.
bool redevadi::subscription::topicQueryToXcdr2(bool selection, char *buffer, DDS_UnsignedLong *length,
                                              const void *sample)
{
    DDS_TypeCode *type = selection ? DDS_TopicQuerySelection_get_typecode() : DDS_TopicQueryData_get_typecode();
    return serializeToBuffer(type, buffer, length, sample, DDS_XCDR2_DATA_REPRESENTATION);
}

// The flag must be the one the buffer was written with, because it selects both the type code used
// for decoding and the structure that sample is taken to be.
bool redevadi::subscription::topicQueryFromXcdr2(bool selection, void *sample, const char *buffer,
                                                DDS_UnsignedLong length)
{
    DDS_TypeCode *type = selection ? DDS_TopicQuerySelection_get_typecode() : DDS_TopicQueryData_get_typecode();
    return deserializeFromBuffer(type, sample, buffer, length);
}

extern "C" {

/* ---- Selection kind ------------------------------------------------------------------------------ */

DDS_TypeCode *DDS_TopicQuerySelectionKind_get_typecode(void)
{
    // The two getters passed along link the type code to its sample access and plugin information,
    // and the lambda supplies the part that is specific to this type. The same helper serves the
    // enum and the structures.
    return completeStructTypeCode(g_kind, DDS_TopicQuerySelectionKind_get_sample_access_info,
                                  DDS_TopicQuerySelectionKind_get_type_plugin_info, [] {
        initTypeCode(g_kind.tc, DDS_TK_ENUM, DDS_TopicQuerySelectionKindTYPENAME);
        enumerator(g_kind.members[0], "DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT",
                   DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT);
        enumerator(g_kind.members[1], "DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS",
                   DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS);
        // This default belongs to the enum type itself. A structure member of this type carries
        // its own default, which enumDefault sets.
        g_kind.tc._annotations.defaultValue.kind = DDS_TK_ENUM;
        g_kind.tc._annotations.defaultValue.value.enumValue = DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT;
    });
}

/* One 32-bit value at position 0. */
struct VOXXCdrSampleAccessInfo *DDS_TopicQuerySelectionKind_get_sample_access_info(void)
{
    // The once flag makes concurrent first callers wait until the records are complete; later
    // calls just return the address.
    std::call_once(g_kind.saiOnce, [] {
        // There is one offset although the type has two enumerators: they are alternative values
        // of a single field, not two fields. A count of 2 here would describe a second value that
        // the sample does not have.
        static const std::size_t offsets[] = {0};
        completeSaiRecords(g_kind.sai, g_kind.memberAccessInfos, offsets, 1,
                           static_cast<uint32_t>(sizeof(DDS_TopicQuerySelectionKind)));
    });
    return &g_kind.sai;
}

// Both flags are ignored, since an enum value holds no pointers and needs no memory of its own.
DDS_Boolean DDS_TopicQuerySelectionKind_initialize_ex(DDS_TopicQuerySelectionKind *sample, DDS_Boolean,
                                                      DDS_Boolean)
{
    return DDS_TopicQuerySelectionKind_initialize(sample);
}

// The finalize functions of the kind have nothing to release. They exist so that the enum offers
// the same set of operations as the structures.
void DDS_TopicQuerySelectionKind_finalize(DDS_TopicQuerySelectionKind *) {}

void DDS_TopicQuerySelectionKind_finalize_ex(DDS_TopicQuerySelectionKind *, DDS_Boolean) {}

// The plugin table needs a finalizer that reports success, which the void variants cannot do.
DDS_Boolean DDS_TopicQuerySelectionKind_finalize_w_return(DDS_TopicQuerySelectionKind *)
{
    return DDS_BOOLEAN_TRUE;
}

void DDS_TopicQuerySelectionKind_finalize_optional_members(DDS_TopicQuerySelectionKind *, DDS_Boolean) {}

// The slot templates wrap the typed functions in the signatures the plugin table expects. The
// table is static because its address is handed out.
static VOXXCdrTypePlugin g_kindTypePlugin = {
        initializeSlot<DDS_TopicQuerySelectionKind, DDS_TopicQuerySelectionKind_initialize_ex>, nullptr,
        finalizeSlot<DDS_TopicQuerySelectionKind, DDS_TopicQuerySelectionKind_finalize_w_return>, nullptr, nullptr};

struct VOXXCdrTypePlugin *DDS_TopicQuerySelectionKind_get_type_plugin_info(void)
{
    return &g_kindTypePlugin;
}

DDS_UnsignedLong DDS_TopicQuerySelectionKindPlugin_get_serialized_sample_max_size(
        struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_Boolean include_encapsulation,
        DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment)
{
    if (endpoint_data != nullptr) {
        return sampleMaxSize(endpoint_data, include_encapsulation, encapsulation_id, current_alignment);
    }
    // One 32-bit value, after the encapsulation header or aligned from the current position.
    if (include_encapsulation) {
        // Four bytes of encapsulation header and four of value. The value starts aligned after the
        // header, so the current position plays no part.
        return 8u;
    }
    // Padding up to the next multiple of 4, then the value. From position 6 the padding is (4 - 2)
    // % 4 = 2 and the result 6; from position 8 it is (4 - 0) % 4 = 0 and the result 4. Without
    // the outer remainder an aligned position would count four bytes too many.
    return (4u - current_alignment % 4u) % 4u + 4u;
}

void DDS_TopicQuerySelectionKindPluginSupport_print_data(const DDS_TopicQuerySelectionKind *sample, const char *desc,
                                                         DDS_UnsignedLong indent_level)
{
    // The label is optional, but the value below is indented one level deeper whether or not the
    // label was printed.
    if (desc != nullptr) {
        VOXCdrType_printIndent(indent_level);
        VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, "%s:\n", desc);
    }
    if (sample == nullptr) {
        VOXCdrType_printIndent(indent_level + 1);
        VOXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, __func__, "NULL\n");
        return;
    }
    VOXCdrType_printEnum(sample, "DDS_TopicQuerySelectionKind", indent_level + 1);
}

/* ---- Selection ----------------------------------------------------------------------------------- */

DDS_TypeCode *DDS_TopicQuerySelection_get_typecode(void)
{
    // The helper type codes are completed before the members that refer to them, and the string
    // element before the sequence built on it. Keep that order when adding members.
    return completeStructTypeCode(g_selection, DDS_TopicQuerySelection_get_sample_access_info,
                                  DDS_TopicQuerySelection_get_type_plugin_info, [] {
        stringTypeCode(g_classNameString);
        stringTypeCode(g_expressionString);
        stringTypeCode(g_parameterString);
        sequenceTypeCode(g_parameterSequence, &g_parameterString);
        // In a mutable type members are matched by id and not by position. The ids 0 to 3 below
        // are therefore part of the wire contract and must stay the same as those the
        // parameter-list codec uses.
        initTypeCode(g_selection.tc, DDS_TK_STRUCT | VOX_CDR_TYPECODE_FLAG_MUTABLE, DDS_TopicQuerySelectionTYPENAME);
        initMember(g_selection.members[0], "filter_class_name", 0, &g_classNameString);
        // The class name may be absent, which differs from being empty. The expression below is
        // not optional and falls back to the empty string instead.
        optionalMember(g_selection.members[0]);
        initMember(g_selection.members[1], "filter_expression", 1, &g_expressionString);
        emptyStringDefault(g_selection.members[1]);
        initMember(g_selection.members[2], "filter_parameters", 2, &g_parameterSequence);
        // Calling the getter, and not taking the address of g_kind, makes sure the enum's type
        // code is complete before it is referenced. The references run one way, from query data to
        // selection to kind, so the nested calls cannot loop.
        initMember(g_selection.members[3], "kind", 3, DDS_TopicQuerySelectionKind_get_typecode());
        enumDefault(g_selection.members[3]);
    });
}
// The offsets are matched to the members by position, so they must be listed in the same order as
// the members of the type code above: class name, expression, parameters, kind.
DDS_GENERATED_TYPE_SAI(DDS_TopicQuerySelection, g_selection, sizeof(DDS_TopicQuerySelection),
                       offsetof(DDS_TopicQuerySelection, filter_class_name),
                       offsetof(DDS_TopicQuerySelection, filter_expression),
                       offsetof(DDS_TopicQuerySelection, filter_parameters), offsetof(DDS_TopicQuerySelection, kind))

DDS_GENERATED_TYPE_LIFECYCLE(DDS_TopicQuerySelection, DDS_TopicQuerySelection)

DDS_GENERATED_PLUGIN_SUPPORT(DDS_TopicQuerySelection, DDS_TopicQuerySelection, "DDS_TopicQuerySelection")
DDS_TOPIC_QUERY_PLUGIN_EXTRAS(DDS_TopicQuerySelection, DDS_TopicQuerySelection, serializeSelection)

void DDS_TopicQuerySelectionPluginSupport_print_data(const DDS_TopicQuerySelection *sample, const char *desc,
                                                     DDS_UnsignedLong indent_level)
{
    // The members are dereferenced just when printHeader agrees, so its false result ends the
    // printing.
    if (!printHeader(sample, desc, indent_level)) {
        return;
    }
    VOXCdrType_printString(sample->filter_class_name, "filter_class_name", indent_level + 1);
    VOXCdrType_printString(sample->filter_expression, "filter_expression", indent_level + 1);
    printParameters(sample->filter_parameters, indent_level + 1);
    // The address of a member is passed, so the NULL branch of the kind printer is not taken from
    // here.
    DDS_TopicQuerySelectionKindPluginSupport_print_data(&sample->kind, "kind", indent_level + 1);
}

/* ---- Query data ---------------------------------------------------------------------------------- */

DDS_TypeCode *DDS_TopicQueryData_get_typecode(void)
{
    return completeStructTypeCode(g_data, DDS_TopicQueryData_get_sample_access_info,
                                  DDS_TopicQueryData_get_type_plugin_info, [] {
        stringTypeCode(g_topicNameString);
        initTypeCode(g_data.tc, DDS_TK_STRUCT | VOX_CDR_TYPECODE_FLAG_MUTABLE, DDS_TopicQueryDataTYPENAME);
        // This getter completes the selection's type code, and through it the kind's, before the
        // query data refers to them. The sequence number and GUID members rely on their own
        // getters in the same way.
        initMember(g_data.members[0], "topic_query_selection", 0, DDS_TopicQuerySelection_get_typecode());
        initMember(g_data.members[1], "sync_sequence_number", 1, DDS_SequenceNumber_t_get_typecode());
        initMember(g_data.members[2], "topic_name", 2, &g_topicNameString);
        emptyStringDefault(g_data.members[2]);
        initMember(g_data.members[3], "original_related_reader_guid", 3, DDS_GUID_t_get_typecode());
    });
}
// Listed in the order of the member table above; a swapped pair would make access through the type
// code read one member with the type of another.
DDS_GENERATED_TYPE_SAI(DDS_TopicQueryData, g_data, sizeof(DDS_TopicQueryData),
                       offsetof(DDS_TopicQueryData, topic_query_selection),
                       offsetof(DDS_TopicQueryData, sync_sequence_number), offsetof(DDS_TopicQueryData, topic_name),
                       offsetof(DDS_TopicQueryData, original_related_reader_guid))

DDS_GENERATED_TYPE_LIFECYCLE(DDS_TopicQueryData, DDS_TopicQueryData)

DDS_GENERATED_PLUGIN_SUPPORT(DDS_TopicQueryData, DDS_TopicQueryData, "DDS_TopicQueryData")
DDS_TOPIC_QUERY_PLUGIN_EXTRAS(DDS_TopicQueryData, DDS_TopicQueryData, serializeData)

void DDS_TopicQueryDataPluginSupport_print_data(const DDS_TopicQueryData *sample, const char *desc,
                                                DDS_UnsignedLong indent_level)
{
    if (!printHeader(sample, desc, indent_level)) {
        return;
    }
    // The selection prints its own label and puts its members one level below it, so at level 0
    // here its label is at level 1 and its members are printed at level 2.
    DDS_TopicQuerySelectionPluginSupport_print_data(&sample->topic_query_selection, "topic_query_selection",
                                                    indent_level + 1);
    DDS_SequenceNumber_tPluginSupport_print_data(&sample->sync_sequence_number, "sync_sequence_number",
                                                 indent_level + 1);
    VOXCdrType_printString(sample->topic_name, "topic_name", indent_level + 1);
    DDS_GUID_tPluginSupport_print_data(&sample->original_related_reader_guid, "original_related_reader_guid",
                                       indent_level + 1);
}

}  // extern "C"
