/* The SQL filter's sample type: the description of the in-memory image a serialized sample is read
 * into before a compiled filter runs, built from a type code.
 *
 * Two trees describe the image: the type tree (one DDS_SqlTypeSupport_DynamicType per type, with
 * alignments, member records and union label maps) and the plug-in tree (one
 * DDS_SqlTypeSupportDynamicTypePlugin per type node, with sizes, member offsets, union default
 * selections and the handlers of the node's kind). The type support (DDS_SqlTypePlugin) owns the
 * plug-in tree, a resettable arena every handler allocates from, and the current image.
 *
 * Layout: primitives at their size and the alignment of their row of the alignment table
 * (boolean/char/octet, short/ushort/wchar, long/ulong/enum, float, double, long long, long double,
 * strings/sequences/references); a string is a reference to its characters; a sequence is a 56-octet
 * generic sequence record; a reference member (a pointer member, or an optional member of a
 * structure whose type is not a string) is an 8-octet slot holding the address of a separate block,
 * NULL while absent; a union holds its discriminator at 0 and every branch in a slot of its own;
 * structures lay out their base part, then their members, each rounded up to its slot alignment. */
#ifndef redevadi_dds_c_sqlfilter_typesupport_h
#define redevadi_dds_c_sqlfilter_typesupport_h

#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "cdr/cdr_interpreter.h"

DDS_EXTERN_C_BEGIN

struct VOXCdrStream;
struct VOXXCdrSampleAccessInfo;
struct VOXXCdrMemberValue;
struct VOXCdrTypeCodeMember;

/* ---- Type tree ---------------------------------------------------------------------------------- */

struct DDS_SqlTypeSupport_DynamicTypeMember;

/* A union's label map: pair 0 is {number of labels, 0}, then {label, member index} sorted by label. */
struct DDS_SqlTypeSupport_DynamicTypeLabel {
    DDS_Long label;
    DDS_Long member_index;
};

struct DDS_SqlTypeSupport_DynamicType {
    DDS_UnsignedLong alignment;
    DDS_Boolean is_pointer;
    DDS_Boolean is_optional;
    const DDS_TypeCode *type_code;
    struct DDS_SqlTypeSupport_DynamicType *contained_type;
    struct DDS_SqlTypeSupport_DynamicType *base_type;
    DDS_Long member_count;
    struct DDS_SqlTypeSupport_DynamicTypeLabel *label_map;
    struct DDS_SqlTypeSupport_DynamicTypeMember **members;
};

struct DDS_SqlTypeSupport_DynamicTypeMember {
    struct DDS_SqlTypeSupport_DynamicType *type;
    DDS_Boolean is_pointer;
    DDS_Boolean is_optional;
    DDS_UnsignedLong alignment;
    const DDS_TypeCode *type_code;
    DDS_Long id;
    DDS_Boolean is_referenced;
};

/* The label maps of one compiled filter: they outlive the type tree. */
struct DDS_SqlTypeSupportGlobalUnionMap {
    DDS_Long count;
    DDS_Long used;
    struct DDS_SqlTypeSupport_DynamicTypeLabel **maps;
};

DDSCDllExport struct DDS_SqlTypeSupportGlobalUnionMap *DDS_SqlTypeSupport_GlobalUnionMap_new(void);
DDSCDllExport struct DDS_SqlTypeSupport_DynamicTypeLabel *DDS_SqlTypeSupport_GlobalUnionMap_allocate_map(
        struct DDS_SqlTypeSupportGlobalUnionMap *map, DDS_Long pairs);
DDSCDllExport void DDS_SqlTypeSupport_GlobalUnionMap_delete(struct DDS_SqlTypeSupportGlobalUnionMap *map);

/* The type tree of a structure, union, value or sparse type that has members (possibly through its
 * base types), or NULL (logged). align_qos: the eight alignments of the table, 0 = not rounded.
 * referenced_all: the value every member record's is_referenced starts with. */
DDSCDllExport struct DDS_SqlTypeSupport_DynamicType *DDS_SqlTypeSupport_create_dynamic_type(
        const DDS_TypeCode *type_code, const DDS_UnsignedShort *align_qos,
        struct DDS_SqlTypeSupportGlobalUnionMap *union_map, DDS_Boolean referenced_all);
DDSCDllExport void DDS_SqlTypeSupport_delete_dynamic_type(struct DDS_SqlTypeSupport_DynamicType *type);
/* Whether member `index` of a structure, value or union type is held through a reference. */
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_DynamicType_is_member_pointer(
        const DDS_TypeCode *type_code, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_get_primitive_alignment(
        const DDS_UnsignedShort *align_qos, DDS_TCKind kind, struct DDS_SqlTypeSupport_DynamicType *node);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupportTypeCodeHelper_is_primitive(DDS_TCKind kind);
/* 0 with *size set for a primitive, enum or string kind; 1 for others. */
DDSCDllExport int DDS_SqlTypeSupportTypeCodeHelper_get_primitive_size(DDS_TCKind kind, DDS_UnsignedLong *size);
/* Sizes in the image: of a type node; of a member's slot (at a running position of 0); the _internal
 * form adds to *pos, rounding against it. 0 on success, 1 on failure. */
DDSCDllExport int DDS_TypeCode_get_size(const struct DDS_SqlTypeSupport_DynamicType *type, DDS_UnsignedLong *size);
DDSCDllExport int DDS_TypeCode_get_member_size(const struct DDS_SqlTypeSupport_DynamicType *type,
                                               const struct DDS_SqlTypeSupport_DynamicTypeMember *member,
                                               DDS_UnsignedLong *size);
DDSCDllExport int DDS_TypeCode_get_member_size_internal(const struct DDS_SqlTypeSupport_DynamicType *type,
                                                        const struct DDS_SqlTypeSupport_DynamicTypeMember *member,
                                                        DDS_UnsignedLong *pos);
/* A discriminator value stored in the image as a label; FALSE for kinds that cannot discriminate. */
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_DynamicType_get_label(DDS_TCKind kind, const void *address,
                                                                   DDS_Long *label);
/* The member index of `label` in a label map, or -1. */
DDSCDllExport DDS_Long DDS_SqlTypeSupport_DynamicType_get_label_index(
        const struct DDS_SqlTypeSupport_DynamicTypeLabel *label_map, DDS_Long label);
DDSCDllExport void DDS_SqlTypeSupport_print_indent(int indent, const char *format, ...);
DDSCDllExport void DDS_SqlTypeSupport_print_dynamic_type(const struct DDS_SqlTypeSupport_DynamicType *type, int indent);
DDSCDllExport void DDS_SqlTypeSupport_print_dynamic_type_member(
        const struct DDS_SqlTypeSupport_DynamicTypeMember *member, int indent);

/* ---- Plug-in tree and type support -------------------------------------------------------------- */

struct DDS_SqlTypeSupportDynamicTypePlugin;
struct DDS_SqlTypeSupportDynamicTypePluginMember;
/* The arena the handlers take image memory from (reset before every sample). */
struct DDS_SqlTypeSupportBufferManager;

typedef DDS_Boolean (*DDS_SqlTypeSupport_InitializeFunction)(
        struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, char *base, DDS_UnsignedLong offset,
        DDS_Boolean is_reference, DDS_Boolean skip);
typedef DDS_Boolean (*DDS_SqlTypeSupport_DeserializeFunction)(
        struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, struct VOXCdrStream *stream, char *base,
        DDS_UnsignedLong offset, DDS_Boolean is_reference, DDS_Boolean skip);
typedef void (*DDS_SqlTypeSupport_FreeFunction)(
        struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, char *base, DDS_UnsignedLong offset,
        DDS_Boolean is_reference, DDS_Boolean skip);

struct DDS_SqlTypeSupportDynamicTypePlugin {
    DDS_SqlTypeSupport_DeserializeFunction deserialize;
    DDS_SqlTypeSupport_FreeFunction free;
    DDS_SqlTypeSupport_InitializeFunction initialize;
    DDS_UnsignedLong size;
    /* structure, union, value type: member count; string, wide string, sequence: bound; enum: the
     * first enumerator's ordinal; alias, array: see contained_plugin. */
    union {
        DDS_UnsignedLong length;
        struct DDS_SqlTypeSupportDynamicTypePlugin *contained_plugin;
    } u1;
    /* sequence: element plug-in; union: discriminator plug-in; array: element count. */
    union {
        struct DDS_SqlTypeSupportDynamicTypePlugin *contained_plugin;
        DDS_UnsignedLong element_count;
    } u2;
    DDS_Long default_index;
    DDS_LongLong default_discriminator;
    DDS_Long selected_member;
    struct DDS_SqlTypeSupportDynamicTypePlugin *parent_plugin;
    DDS_Boolean is_pointer;
    DDS_TCKind kind;
    DDS_Long extensibility;
    struct DDS_SqlTypeSupportBufferManager *buffer_manager;
    struct DDS_SqlTypeSupportDynamicTypePluginMember **member;
};

struct DDS_SqlTypeSupportDynamicTypePluginMember {
    DDS_Long id;
    struct DDS_SqlTypeSupportDynamicTypePlugin *type_plugin;
    DDS_UnsignedLong offset;
    DDS_Boolean is_pointer;
    DDS_Boolean is_optional;
    DDS_Boolean skip;
    DDS_Long label;
    DDS_Long *labels;
};

/* The type support: the head of a compiled filter's image. */
struct DDS_SqlTypePlugin {
    struct DDS_SqlTypeSupportGlobalUnionMap *union_map;
    struct DDS_SqlTypeSupportDynamicTypePlugin *plugin;
    char *sample;
    struct DDS_SqlTypeSupportBufferManager *buffer_manager;
    DDS_UnsignedLong max_total_size;
    DDS_TypeCode *type_code;
    void *programs;
    DDS_Octet options[2];
};

/* {min_buffer_size (DDS_LENGTH_UNLIMITED allowed), trim_to_size} and
 * {compliance_setting, unknown_union_discriminator_mode} of the generator settings. */
struct DDS_SqlTypeSupportBufferQos {
    DDS_Long min_buffer_size;
    DDS_Boolean trim_to_size;
};

DDSCDllExport struct DDS_SqlTypeSupportDynamicTypePlugin *DDS_SqlTypeSupport_create_dynamic_plugin(
        struct DDS_SqlTypeSupport_DynamicType *type, struct DDS_SqlTypeSupportBufferManager *buffer_manager);
DDSCDllExport void DDS_SqlTypeSupport_delete_dynamic_plugin(struct DDS_SqlTypeSupportDynamicTypePlugin *plugin);
DDSCDllExport DDS_UnsignedLong DDS_SqlTypeSupport_get_max_deserialized_size(
        const struct DDS_SqlTypeSupportDynamicTypePlugin *plugin);
/* The most out-of-line memory (references, strings, sequence buffers) one value may need; 0x7ffffbff
 * when unbounded or recursive. */
DDSCDllExport DDS_UnsignedLong DDS_SqlTypeSupport_DynamicType_calculate_heap_max_size(
        const struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, DDS_Boolean is_pointer);
/* Readies `support` for the type tree `type` of a "FilterSample" structure whose member 0 ("__data")
 * is the data type: builds the plug-in tree, the arena and the first image. options may be NULL. */
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_initialize(
        struct DDS_SqlTypePlugin *support, struct DDS_SqlTypeSupportGlobalUnionMap *union_map,
        struct DDS_SqlTypeSupport_DynamicType *type, const struct DDS_SqlTypeSupportBufferQos *buffer_qos,
        const DDS_Octet *options);
DDSCDllExport void DDS_SqlTypeSupport_finalize(struct DDS_SqlTypePlugin *support);
/* Resets the arena and takes a fresh image of the data type's size (FALSE when out of memory). */
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_reset_sample(struct DDS_SqlTypePlugin *support);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_initialize_deserialize_buffer(struct DDS_SqlTypePlugin *support);
/* Reads one sample (no encapsulation header) from the stream into `sample` with the per-kind
 * handlers. */
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_deserialize(struct DDS_SqlTypePlugin *support,
                                                         struct VOXCdrStream *stream, char *sample);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_release(struct DDS_SqlTypeSupportDynamicTypePlugin *plugin,
                                                     char *sample, DDS_UnsignedLong offset);
/* The data type's plug-in: member 0 of the filter-sample root. */
DDSCDllExport struct DDS_SqlTypeSupportDynamicTypePlugin *DDS_SqlTypeSupport_get_data_plugin(
        const struct DDS_SqlTypePlugin *support);

/* ---- Handlers per kind ---------------------------------------------------------------------------- */

#define DDS_SQLTYPESUPPORT_KIND_HANDLERS(K) \
    DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_initialize_##K( \
            struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, char *base, DDS_UnsignedLong offset, \
            DDS_Boolean is_reference, DDS_Boolean skip); \
    DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_deserialize_##K( \
            struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, struct VOXCdrStream *stream, char *base, \
            DDS_UnsignedLong offset, DDS_Boolean is_reference, DDS_Boolean skip); \
    DDSCDllExport void DDS_SqlTypeSupport_free_##K( \
            struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, char *base, DDS_UnsignedLong offset, \
            DDS_Boolean is_reference, DDS_Boolean skip); \
    extern DDSCDllVariable const struct DDS_SqlTypeSupportDynamicTypePlugin DDS_SqlTypeSupport_DynamicType_##K;
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Boolean)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Char)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Wchar)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Octet)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Short)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(UnsignedShort)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Long)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(UnsignedLong)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(LongLong)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(UnsignedLongLong)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Float)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Double)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(LongDouble)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(String)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Wstring)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Struct)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Union)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Alias)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Array)
DDS_SQLTYPESUPPORT_KIND_HANDLERS(Sequence)
#undef DDS_SQLTYPESUPPORT_KIND_HANDLERS

/* Writes default values (texts empty, enums their first enumerator, union default selections,
 * everything else zero) into a value whose memory is initialized. */
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_initialize_sample(
        struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, char *base, DDS_UnsignedLong offset,
        DDS_Boolean is_reference, DDS_Boolean skip);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_initialize_optional_member(
        struct DDS_SqlTypeSupportDynamicTypePluginMember *member, char *base, DDS_UnsignedLong offset);
/* The branch a discriminator value (or, in a mutable union, a member id) selects, or NULL. */
DDSCDllExport struct DDS_SqlTypeSupportDynamicTypePluginMember *DDS_SqlTypeSupport_findSelectedUnionMember(
        const struct DDS_SqlTypeSupportDynamicTypePlugin *union_plugin, DDS_Long key);
DDSCDllExport DDS_Long DDS_SqlTypeSupport_get_label(const struct DDS_SqlTypeSupportDynamicTypePlugin *discriminator,
                                                    const void *address);
/* Parameter-list cursor. */
struct DDS_SqlTypePluginParameterCursor {
    struct VOXCdrStream *stream;
    DDS_UnsignedLong parameter_id;
    DDS_UnsignedLong parameter_length;
    struct {
        char *data_start;
        char *saved_origin;
        DDS_UnsignedLong length;
    } state;
};
/* Moves to the next member parameter: *found set when one is current, *end at the list end. */
DDSCDllExport DDS_Boolean DDS_SqlTypePlugin_gotoNextMember(DDS_Boolean *found, DDS_Boolean *end,
                                                           struct DDS_SqlTypePluginParameterCursor *cursor,
                                                           DDS_Boolean first);
/* The base part of a value type at *offset (its alias or structure handler, not as a reference,
 * nothing skipped); *offset then advances by the base's size. */
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_initialize_parent_Struct(
        struct DDS_SqlTypeSupportDynamicTypePlugin *parent, char *base, DDS_UnsignedLong *offset);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_deserialize_parent_Struct(
        struct DDS_SqlTypeSupportDynamicTypePlugin *parent, struct VOXCdrStream *stream, char *base,
        DDS_UnsignedLong *offset);
DDSCDllExport void DDS_SqlTypeSupport_free_parent_Struct(
        struct DDS_SqlTypeSupportDynamicTypePlugin *parent, char *base, DDS_UnsignedLong *offset);
/* Element callback of the core's array and sequence readers: reads one element with the element
 * plug-in at the element address plus `offset`, as a reference when `is_reference`, nothing
 * skipped. */
struct DDS_SqlTypeSupportElementParam {
    struct DDS_SqlTypeSupportDynamicTypePlugin *plugin;
    DDS_UnsignedLong offset;
    DDS_Boolean is_reference;
};
DDSCDllExport VOXBoolean DDS_SqlTypeSupport_deserializeWrapper(void *param, void *element, struct VOXCdrStream *stream);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_initializeStringBuffer(
        struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, char **slot, DDS_UnsignedLong length);
DDSCDllExport DDS_Boolean DDS_SqlTypeSupport_initializeSequenceBuffer(
        struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, void *sequence, DDS_UnsignedLong count);

/* ---- Interpreter access information ----------------------------------------------------------- */

/* Attaches to the type codes under `node` (the filter's own copy of the data type) the records
 * that make the core's interpreter read into the image's layout, starting at `start`; builtin
 * primitive member types are replaced by their optional twins. *size_out: the node's slot size.
 * FALSE (logged, attachments released) for a shared aggregate or a type the layout cannot hold.
 * The callbacks take memory from the DDS_SqlTypeSupportBufferManager that the interpreter's program
 * context carries as its memory context. */
DDSCDllExport DDS_Boolean DDS_SqlTypeInterpreter_generateSampleAccessInfos(
        const struct DDS_SqlTypeSupport_DynamicType *node, DDS_UnsignedLong *size_out, DDS_UnsignedLong start);
/* Releases what generateSampleAccessInfos attached under a type code. */
DDSCDllExport DDS_Boolean DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(DDS_TypeCode *type_code);
/* What an interpreter type plug-in of the filter keeps: the programs it was made with and the
 * filter-sample plug-in of its type. */
struct DDS_SqlTypeInterpreterTypePluginData {
    void *programs;
    struct DDS_SqlTypeSupportDynamicTypePlugin *plugin;
    const void *owner;
};
typedef struct DDS_SqlTypeInterpreterTypePluginData DDS_SqlTypeInterpreterTypePluginData;
extern DDSCDllVariable struct VOXXCdrTypePlugin DDS_SqlTypeInterpreter_g_typePlugin;
/* Gives the type codes under `node` (with `plugin`, the filter-sample plug-in built from it) the
 * interpreter type plug-ins whose initializers write the image's default values into values the
 * interpreter creates. A type code that has a plug-in keeps it. */
DDSCDllExport DDS_Boolean DDS_SqlTypeInterpreter_generateTypePlugins(
        const struct DDS_SqlTypeSupport_DynamicType *node, struct DDS_SqlTypeSupportDynamicTypePlugin *plugin,
        void *parent_programs);
DDSCDllExport DDS_Boolean DDS_SqlTypeInterpreter_initializeTypePlugin(
        struct DDS_SqlTypeSupportDynamicTypePlugin *plugin, DDS_TypeCode *type_code, void *programs);
/* Initializers of the interpreter type plug-ins (union: the default discriminator and branch). */
DDSCDllExport VOXBoolean DDS_SqlTypeInterpreter_initializeMember(void *sample, struct VOXCdrTypeCode *type_code,
                                                                 void *reserved, void *context, void *plugin_data);
DDSCDllExport VOXBoolean DDS_SqlTypeInterpreter_initializeUnion(void *sample, struct VOXCdrTypeCode *type_code,
                                                                void *reserved, void *context, void *plugin_data);
/* The optional twin of a builtin primitive type code; any other type code itself. */
DDSCDllExport DDS_TypeCode *DDS_SqlTypeInterpreter_getBuiltinTc(DDS_TypeCode *type_code);

DDSCDllExport struct VOXXCdrMemberValue DDS_SqlTypeInterpreter_getReferenceMemberValuePointer(
        void *sample, uint32_t *element_count, uint32_t offset, void *reserved, struct VOXCdrTypeCode *type_code,
        const struct VOXCdrTypeCodeMember *member, int allocate, void *context);
DDSCDllExport void DDS_SqlTypeInterpreter_finalizeMember(void *sample, uint32_t offset,
                                                        const struct VOXCdrTypeCodeMember *member);
#define DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(NAME) \
    DDSCDllExport struct VOXXCdrMemberValue NAME( \
            uint8_t *failed, void *sample, uint32_t count, uint32_t offset, struct VOXCdrTypeCode *type_code, \
            const struct VOXCdrTypeCodeMember *member, int allocate, int size_to_count, \
            int initialize_elements, void *context);
DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(DDS_SqlTypeInterpreter_setStringElementCount)
DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(DDS_SqlTypeInterpreter_setWstringElementCount)
DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(DDS_SqlTypeInterpreter_setSequenceMemberElementCount1Byte)
DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(DDS_SqlTypeInterpreter_setSequenceMemberElementCount2Bytes)
DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(DDS_SqlTypeInterpreter_setSequenceMemberElementCount4Bytes)
DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(DDS_SqlTypeInterpreter_setSequenceMemberElementCount8Bytes)
DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(DDS_SqlTypeInterpreter_setSequenceMemberElementCount16Bytes)
DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT(DDS_SqlTypeInterpreter_setSequenceMemberElementCountNBytes)
#undef DDS_SQLTYPEINTERPRETER_ELEMENT_COUNT
/* The sequence record at sample + offset (behind the slot for an optional member) gets `count`
 * elements of element_size octets (a new buffer from the arena when its maximum is below count). */
DDSCDllExport struct VOXXCdrMemberValue DDS_SqlTypeInterpreter_setSequenceMemberElementCount(
        uint8_t *failed, void *sample, uint32_t count, uint32_t offset, struct VOXCdrTypeCode *type_code,
        const struct VOXCdrTypeCodeMember *member, int allocate, void *context, uint32_t element_size);

extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_string;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_wstring;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_1Byte;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_2Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_4Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_8Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_16Bytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_NBytes;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_1Byte_optional;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_2Bytes_optional;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_4Bytes_optional;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_8Bytes_optional;
extern DDSCDllVariable struct VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_16Bytes_optional;
/* Twins of the builtin primitive type codes (complete after the first getBuiltinTc). */
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_boolean_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_char_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_octet_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_short_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_ushort_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_wchar_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_long_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_ulong_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_float_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_longlong_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_ulonglong_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_double_opt;
extern DDSCDllVariable DDS_TypeCode DDS_g_tc_longdouble_opt;

DDS_EXTERN_C_END

#endif
