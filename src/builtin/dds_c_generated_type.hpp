/* The family every generated type of the library is stamped from.
 *
 * A generated type is a plain record with a static TypeCode that describes it to the core's XCDR
 * interpreter (member offsets through sample access information, element lifecycles through
 * type-plugin information). The type itself writes only what is particular to it: its TypeCode
 * (with the builders below), its sample access offsets, and its member-wise _initialize_w_params,
 * _finalize_w_params, _copy and print. Everything else is stamped here, the same for every type:
 *
 *   DDS_GENERATED_TYPE_LIFECYCLE(T, R)      _initialize, _initialize_ex, _finalize, _finalize_ex,
 *                                           _finalize_w_return, _get_type_plugin_info
 *   DDS_GENERATED_TYPE_NO_OPTIONALS(T, R)   _finalize_optional_members that has nothing to release
 *   DDS_GENERATED_TYPE_PLAIN(T, R)          member-wise operations of a record that owns no memory
 *   DDS_GENERATED_TYPE_SAI(T, RECORDS, ...) _get_sample_access_info from the member offsets
 *   DDS_GENERATED_PLUGIN_SUPPORT(T, R, L)   PluginSupport_create/destroy/copy_data, Plugin_copy_sample
 *   DDS_GENERATED_PLUGIN_SUPPORT_W(T, R, L, REFUSE)  the same, choosing whether create_data_w_params
 *                                           refuses parameters without allocate_memory
 *   DDS_GENERATED_PLUGIN_SIZES(T, R, KEYED) size bounds and key kind over the interpreter
 *   DDS_GENERATED_PLUGIN_BUFFER(T, R)       deserialize_key, get_programs, CDR buffer conversions,
 *                                           data_to_string
 *   DDS_GENERATED_PLUGIN_KEY(T, R, COPYKEY) key holders and key copies of a keyed type
 *   DDS_GENERATED_PLUGIN_TABLE(T, R, NAME, KEYED)  the registrable DAVETypePlugin table and its
 *                                           attach operations
 *
 * Serialization, sizes and key hashes all run the interpreter over programs made from the
 * TypeCode, so the wire form follows from the TypeCode alone. */
#ifndef redevadi_src_builtin_dds_c_generated_type_hpp
#define redevadi_src_builtin_dds_c_generated_type_hpp

#include <cstddef>
#include <cstring>
#include <mutex>

#include "builtin/dds_c_interpreted_plugin.h"
#include "cdr/cdr_interpreter.h"
#include "cdr/cdr_typecode.h"
#include "dave/type/dave_type_plugin.h"
#include "redevadi/common/dds_c_data_representation_id.h"
#include "redevadi/common/dds_c_type_alloc.h"
#include "redevadi/typecode/dds_c_print_format.h"
#include "redevadi/typecode/dds_c_typecode.h"

struct VOXCdrStream;

namespace redevadi::builtin::generated {

/* ---- TypeCode builders -------------------------------------------------------------------------- */

constexpr DDS_UnsignedLong kUnbounded = 0x7FFFFFFFu;
constexpr uint32_t kExtensible = 0;
constexpr uint32_t kFinal = VOX_CDR_TYPECODE_FLAG_FINAL;
/* The largest serialized size reported; a bound that overflows is reported as this. */
constexpr DDS_UnsignedLong kSizeCeiling = 2147482623u;

/* A type's static records: its TypeCode and members, its sample access information, and the
 * once flags that complete them. */
template <std::size_t N>
struct TypeRecords {
    DDS_TypeCode tc;
    DDS_TypeCodeMember members[N];
    VOXXCdrSampleAccessInfo sai;
    VOXXCdrMemberAccessInfo memberAccessInfos[N];
    std::once_flag tcOnce;
    std::once_flag saiOnce;
};

void initTypeCode(DDS_TypeCode &tc, uint32_t kindWord, const char *name);
void initMember(DDS_TypeCodeMember &m, const char *name, int32_t id, DDS_TypeCode *type, bool pointer = false);
/* Marks a member as a key member. */
void keyMember(DDS_TypeCodeMember &m);
/* Marks a member as optional (held through a pointer, NULL when absent). */
void optionalMember(DDS_TypeCodeMember &m);
void stringTypeCode(DDS_TypeCode &tc);
void sequenceTypeCode(DDS_TypeCode &tc, DDS_TypeCode *content);
void arrayTypeCode(DDS_TypeCode &tc, DDS_TypeCode *content, uint32_t dimension);
/* Default, minimum and maximum annotations of 32-bit signed and unsigned members. */
void longRange(DDS_TypeCodeMember &m);
void ulongRange(DDS_TypeCodeMember &m);
void longLongRange(DDS_TypeCodeMember &m);
void emptyStringDefault(DDS_TypeCodeMember &m);
void completeSaiRecords(VOXXCdrSampleAccessInfo &sai, VOXXCdrMemberAccessInfo *infos, const std::size_t *offsets,
                        std::size_t count, uint32_t typeSize);

template <std::size_t N>
void completeSai(TypeRecords<N> &r, const std::size_t (&offsets)[N], uint32_t typeSize)
{
    completeSaiRecords(r.sai, r.memberAccessInfos, offsets, N, typeSize);
}

/* A struct type's TypeCode, completed once: build sets up the anonymous TypeCodes, the TypeCode
 * and its members; then the members, the sample access information and the type plugin are
 * linked. */
template <std::size_t N, typename Build>
DDS_TypeCode *completeStructTypeCode(TypeRecords<N> &r, VOXXCdrSampleAccessInfo *(*sai)(void),
                                     VOXXCdrTypePlugin *(*plugin)(void), Build build)
{
    std::call_once(r.tcOnce, [&] {
        build();
        r.tc._memberCount = static_cast<uint32_t>(N);
        r.tc._members = r.members;
        r.tc._sampleAccessInfo = sai();
        r.tc._typePlugin = plugin();
    });
    return &r.tc;
}

/* Type-plugin information slots over the typed operations. */
template <typename R, DDS_Boolean (*F)(R *, DDS_Boolean, DDS_Boolean)>
VOXBoolean initializeSlot(void *sample, VOXBoolean allocatePointers, VOXBoolean allocateMemory)
{
    return F(static_cast<R *>(sample), allocatePointers ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE,
             allocateMemory ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
}
template <typename R, DDS_Boolean (*F)(R *)>
VOXBoolean finalizeSlot(void *sample)
{
    return F(static_cast<R *>(sample));
}

/* String members: an empty text when memory is allocated, else the existing text emptied. */
bool initString(char **slot, const DDS_TypeAllocationParams_t *params);
void finalizeString(char **slot);
bool copyString(char **destination, const char *source);

/* The header line of a printed sample: the indent, then the description and a colon, or only a
 * line end without one; false (after printing "NULL") when there is no sample to print. */
bool printHeader(const void *sample, const char *desc, DDS_UnsignedLong level);

/* ---- Plug-in runtime ---------------------------------------------------------------------------- */

DDS_TypeAllocationParams_t allocationParams(DDS_Boolean allocatePointers, DDS_Boolean allocateMemory);
DDS_TypeDeallocationParams_t deallocationParams(DDS_Boolean deletePointers);

/* A zeroed heap record of `size` octets (the label names its type in heap reports). */
void *allocateRecord(std::size_t size, const char *typeLabel);
void freeRecord(void *record);
/* The refusal of create_data_w_params without allocate_memory (logged under the CDR masks). */
void logAllocateMemoryRefused(const char *function);

/* The programs of the type from the TypeCode factory's shared list (kept for the process). */
VOXXCdrInterpreterPrograms *sharedPrograms(DDS_TypeCode *type);

DDS_UnsignedLong sampleMaxSize(DAVETypePluginDefaultEndpointData *ed, DDS_Boolean include, DDS_UnsignedShort id,
                               DDS_UnsignedLong alignment);
DDS_UnsignedLong keyMaxSize(DAVETypePluginDefaultEndpointData *ed, DDS_Boolean include, DDS_UnsignedShort id,
                            DDS_UnsignedLong alignment);
DDS_UnsignedLong keyMaxSizeForKeyhash(DAVETypePluginDefaultEndpointData *ed, DDS_UnsignedShort id,
                                      DDS_UnsignedLong alignment);
DDS_Boolean deserializeKey(DAVETypePluginDefaultEndpointData *ed, void *sample, VOXCdrStream *stream,
                           DDS_Boolean deserializeEncapsulation, DDS_Boolean deserializeKeyMembers, void *qos);

/* The sample with its encapsulation header in the representation's encoding (automatic: XCDR
 * unless the type takes XCDR2 alone); with a NULL buffer *length receives the size needed. */
bool serializeToBuffer(DDS_TypeCode *type, char *buffer, DDS_UnsignedLong *length, const void *sample,
                       DDS_DataRepresentationId_t representation);
bool deserializeFromBuffer(DDS_TypeCode *type, void *sample, const char *buffer, DDS_UnsignedLong length);
using BufferSerializer = DDS_Boolean (*)(char *, DDS_UnsignedLong *, const void *);
DDS_ReturnCode_t dataToString(DDS_TypeCode *type, const void *sample, BufferSerializer serialize, char *text,
                              DDS_UnsignedLong *textSize, const DDS_PrintFormatProperty *property);

/* The key hash of a serialized sample, read whole into a scratch sample of the plug-in. */
VOXBoolean serializedSampleToKeyhash(void *ed, VOXCdrStream *stream, void *keyHash, VOXBoolean deserializeEncapsulation,
                                     void *qos);

/* The registrable table of a generated type. */
struct TableSlots {
    DAVETypePlugin_CreateSampleFunction createSample;
    DAVETypePlugin_DeleteSampleFunction deleteSample;
    DAVETypePlugin_CopySampleFunction copySample;
    DAVETypePlugin_FinalizeOptionalMembersFunction finalizeOptionalMembers;
    DAVETypePlugin_InstanceToKeyFunction instanceToKey; /* NULL: the whole sample is the key holder */
    DAVETypePlugin_KeyToInstanceFunction keyToInstance;
};
DAVETypePlugin *newTable(DDS_TypeCode *type, const char *typeName, bool keyed, const TableSlots &slots);
void deleteTable(DAVETypePlugin *table);

template <typename R, R *(*Create)(void)>
void *createSampleSlot(void *)
{
    return Create();
}
template <typename R, void (*Destroy)(R *)>
void deleteSampleSlot(void *, void *sample)
{
    Destroy(static_cast<R *>(sample));
}
template <typename R, DDS_Boolean (*Copy)(R *, const R *)>
VOXBoolean copySampleSlot(void *, void *dst, const void *src)
{
    return Copy(static_cast<R *>(dst), static_cast<const R *>(src)) ? VOX_TRUE : VOX_FALSE;
}
template <typename R, void (*Finalize)(R *, DDS_Boolean)>
void finalizeOptionalSlot(void *, void *sample, VOXBoolean deletePointers)
{
    if (sample != nullptr) {
        Finalize(static_cast<R *>(sample), deletePointers ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    }
}
template <typename R, DDS_Boolean (*Move)(void *, R *, const R *)>
VOXBoolean keyMoveSlot(void *ed, void *dst, const void *src)
{
    return Move(ed, static_cast<R *>(dst), static_cast<const R *>(src)) ? VOX_TRUE : VOX_FALSE;
}

}  // namespace redevadi::builtin::generated

/* ---- Stamps --------------------------------------------------------------------------------------- */

#define DDS_GENERATED_TYPE_LIFECYCLE(T, R) \
    DDS_Boolean T##_initialize(R *self) { return T##_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE); } \
    DDS_Boolean T##_initialize_ex(R *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory) \
    { \
        const struct DDS_TypeAllocationParams_t params = \
                redevadi::builtin::generated::allocationParams(allocate_pointers, allocate_memory); \
        return T##_initialize_w_params(self, &params); \
    } \
    void T##_finalize(R *self) { T##_finalize_ex(self, DDS_BOOLEAN_TRUE); } \
    void T##_finalize_ex(R *self, DDS_Boolean delete_pointers) \
    { \
        if (self == nullptr) { \
            return; \
        } \
        const struct DDS_TypeDeallocationParams_t params = \
                redevadi::builtin::generated::deallocationParams(delete_pointers); \
        T##_finalize_w_params(self, &params); \
    } \
    DDS_Boolean T##_finalize_w_return(R *self) \
    { \
        T##_finalize_ex(self, DDS_BOOLEAN_TRUE); \
        return DDS_BOOLEAN_TRUE; \
    } \
    static VOXXCdrTypePlugin T##_g_typePlugin = { \
            redevadi::builtin::generated::initializeSlot<R, T##_initialize_ex>, nullptr, \
            redevadi::builtin::generated::finalizeSlot<R, T##_finalize_w_return>, nullptr, nullptr}; \
    struct VOXXCdrTypePlugin *T##_get_type_plugin_info(void) { return &T##_g_typePlugin; }

#define DDS_GENERATED_TYPE_NO_OPTIONALS(T, R) \
    void T##_finalize_optional_members(R *, DDS_Boolean) {}

/* A record whose members are all primitives, arrays of them or such records: initialize clears,
 * copy is a plain copy, finalize has nothing to release. */
#define DDS_GENERATED_TYPE_PLAIN(T, R) \
    DDS_Boolean T##_initialize_w_params(R *self, const struct DDS_TypeAllocationParams_t *params) \
    { \
        if (self == nullptr || params == nullptr) { \
            return DDS_BOOLEAN_FALSE; \
        } \
        std::memset(static_cast<void *>(self), 0, sizeof(R)); \
        return DDS_BOOLEAN_TRUE; \
    } \
    void T##_finalize_w_params(R *, const struct DDS_TypeDeallocationParams_t *) {} \
    DDS_Boolean T##_copy(R *dst, const R *src) \
    { \
        if (dst == nullptr || src == nullptr) { \
            return DDS_BOOLEAN_FALSE; \
        } \
        std::memmove(static_cast<void *>(dst), static_cast<const void *>(src), sizeof(R)); \
        return DDS_BOOLEAN_TRUE; \
    }

#define DDS_GENERATED_TYPE_SAI(T, RECORDS, SIZE, ...) \
    struct VOXXCdrSampleAccessInfo *T##_get_sample_access_info(void) \
    { \
        std::call_once(RECORDS.saiOnce, [] { \
            static const std::size_t offsets[] = {__VA_ARGS__}; \
            redevadi::builtin::generated::completeSai(RECORDS, offsets, static_cast<uint32_t>(SIZE)); \
        }); \
        return &RECORDS.sai; \
    }

#define DDS_GENERATED_PLUGIN_SUPPORT(T, R, TYPE_LABEL) DDS_GENERATED_PLUGIN_SUPPORT_W(T, R, TYPE_LABEL, true)

/* As DDS_GENERATED_PLUGIN_SUPPORT; with REFUSE_UNALLOCATED false, create_data_w_params also takes
 * parameters without allocate_memory (the record is then initialized without member storage). */
#define DDS_GENERATED_PLUGIN_SUPPORT_W(T, R, TYPE_LABEL, REFUSE_UNALLOCATED) \
    R *T##PluginSupport_create_data_w_params(const struct DDS_TypeAllocationParams_t *alloc_params) \
    { \
        if (alloc_params == nullptr) { \
            return nullptr; \
        } \
        if ((REFUSE_UNALLOCATED) && !alloc_params->allocate_memory) { \
            redevadi::builtin::generated::logAllocateMemoryRefused(#T "PluginSupport_create_data_w_params"); \
            return nullptr; \
        } \
        auto *sample = static_cast<R *>(redevadi::builtin::generated::allocateRecord(sizeof(R), TYPE_LABEL)); \
        if (sample == nullptr) { \
            return nullptr; \
        } \
        if (!T##_initialize_w_params(sample, alloc_params)) { \
            const struct DDS_TypeDeallocationParams_t undo = {alloc_params->allocate_pointers, \
                                                              alloc_params->allocate_pointers}; \
            T##_finalize_w_params(sample, &undo); \
            redevadi::builtin::generated::freeRecord(sample); \
            return nullptr; \
        } \
        return sample; \
    } \
    R *T##PluginSupport_create_data_ex(DDS_Boolean allocate_pointers) \
    { \
        auto *sample = static_cast<R *>(redevadi::builtin::generated::allocateRecord(sizeof(R), TYPE_LABEL)); \
        if (sample == nullptr) { \
            return nullptr; \
        } \
        if (!T##_initialize_ex(sample, allocate_pointers, DDS_BOOLEAN_TRUE)) { \
            T##_finalize_ex(sample, DDS_BOOLEAN_TRUE); \
            redevadi::builtin::generated::freeRecord(sample); \
            return nullptr; \
        } \
        return sample; \
    } \
    R *T##PluginSupport_create_data(void) { return T##PluginSupport_create_data_ex(DDS_BOOLEAN_TRUE); } \
    void T##PluginSupport_destroy_data_w_params(R *sample, const struct DDS_TypeDeallocationParams_t *dealloc_params) \
    { \
        if (sample == nullptr) { \
            return; \
        } \
        T##_finalize_w_params(sample, dealloc_params); \
        redevadi::builtin::generated::freeRecord(sample); \
    } \
    void T##PluginSupport_destroy_data_ex(R *sample, DDS_Boolean deallocate_pointers) \
    { \
        if (sample == nullptr) { \
            return; \
        } \
        T##_finalize_ex(sample, deallocate_pointers); \
        redevadi::builtin::generated::freeRecord(sample); \
    } \
    void T##PluginSupport_destroy_data(R *sample) { T##PluginSupport_destroy_data_ex(sample, DDS_BOOLEAN_TRUE); } \
    DDS_Boolean T##PluginSupport_copy_data(R *dst, const R *src) { return T##_copy(dst, src); } \
    DDS_Boolean T##Plugin_copy_sample(struct DAVETypePluginDefaultEndpointData *, R *dst, const R *src) \
    { \
        return T##PluginSupport_copy_data(dst, src); \
    }

#define DDS_GENERATED_PLUGIN_SIZES(T, R, KEY_KIND) \
    DDS_UnsignedLong T##Plugin_get_serialized_sample_max_size(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return redevadi::builtin::generated::sampleMaxSize(endpoint_data, include_encapsulation, encapsulation_id, \
                                                           current_alignment); \
    } \
    DDS_Long T##Plugin_get_key_kind(void) { return (KEY_KIND); } \
    DDS_UnsignedLong T##Plugin_get_serialized_key_max_size(struct DAVETypePluginDefaultEndpointData *endpoint_data, \
            DDS_Boolean include_encapsulation, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return redevadi::builtin::generated::keyMaxSize(endpoint_data, include_encapsulation, encapsulation_id, \
                                                        current_alignment); \
    } \
    DDS_UnsignedLong T##Plugin_get_serialized_key_max_size_for_keyhash( \
            struct DAVETypePluginDefaultEndpointData *endpoint_data, DDS_UnsignedShort encapsulation_id, \
            DDS_UnsignedLong current_alignment) \
    { \
        return redevadi::builtin::generated::keyMaxSizeForKeyhash(endpoint_data, encapsulation_id, \
                                                                  current_alignment); \
    }

#define DDS_GENERATED_PLUGIN_BUFFER(T, R) \
    DDS_Boolean T##Plugin_deserialize_key(struct DAVETypePluginDefaultEndpointData *endpoint_data, R **sample, \
            DDS_Boolean *, struct VOXCdrStream *stream, DDS_Boolean deserialize_encapsulation, \
            DDS_Boolean deserialize_key, void *endpoint_plugin_qos) \
    { \
        return redevadi::builtin::generated::deserializeKey(endpoint_data, sample != nullptr ? *sample : nullptr, \
                                                            stream, deserialize_encapsulation, deserialize_key, \
                                                            endpoint_plugin_qos); \
    } \
    struct VOXXCdrInterpreterPrograms *T##Plugin_get_programs(void) \
    { \
        return redevadi::builtin::generated::sharedPrograms(T##_get_typecode()); \
    } \
    DDS_Boolean T##Plugin_serialize_to_cdr_buffer_ex(char *buffer, DDS_UnsignedLong *length, const R *sample, \
                                                     DDS_DataRepresentationId_t representation) \
    { \
        return redevadi::builtin::generated::serializeToBuffer(T##_get_typecode(), buffer, length, sample, \
                                                               representation) \
                       ? DDS_BOOLEAN_TRUE \
                       : DDS_BOOLEAN_FALSE; \
    } \
    DDS_Boolean T##Plugin_serialize_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length, const R *sample) \
    { \
        return T##Plugin_serialize_to_cdr_buffer_ex(buffer, length, sample, DDS_AUTO_DATA_REPRESENTATION); \
    } \
    DDS_Boolean T##Plugin_deserialize_from_cdr_buffer(R *sample, const char *buffer, DDS_UnsignedLong length) \
    { \
        if (sample == nullptr) { \
            return DDS_BOOLEAN_FALSE; \
        } \
        T##_finalize_optional_members(sample, DDS_BOOLEAN_TRUE); \
        return redevadi::builtin::generated::deserializeFromBuffer(T##_get_typecode(), sample, buffer, length) \
                       ? DDS_BOOLEAN_TRUE \
                       : DDS_BOOLEAN_FALSE; \
    } \
    static DDS_Boolean T##Plugin_serialize_untyped(char *buffer, DDS_UnsignedLong *length, const void *sample) \
    { \
        return T##Plugin_serialize_to_cdr_buffer(buffer, length, static_cast<const R *>(sample)); \
    } \
    DDS_ReturnCode_t T##Plugin_data_to_string(const R *sample, char *str, DDS_UnsignedLong *str_size, \
                                              const struct DDS_PrintFormatProperty *property) \
    { \
        return redevadi::builtin::generated::dataToString(T##_get_typecode(), sample, T##Plugin_serialize_untyped, \
                                                          str, str_size, property); \
    }

/* Key holders of a keyed type are whole samples; COPY_KEY(dst, src) copies the key members only. */
#define DDS_GENERATED_PLUGIN_KEY(T, R, COPY_KEY) \
    R *T##PluginSupport_create_key_ex(DDS_Boolean allocate_pointers) \
    { \
        return T##PluginSupport_create_data_ex(allocate_pointers); \
    } \
    R *T##PluginSupport_create_key(void) { return T##PluginSupport_create_key_ex(DDS_BOOLEAN_TRUE); } \
    void T##PluginSupport_destroy_key_ex(R *key, DDS_Boolean deallocate_pointers) \
    { \
        T##PluginSupport_destroy_data_ex(key, deallocate_pointers); \
    } \
    void T##PluginSupport_destroy_key(R *key) { T##PluginSupport_destroy_key_ex(key, DDS_BOOLEAN_TRUE); } \
    DDS_Boolean T##Plugin_instance_to_key(void *, R *dst, const R *src) \
    { \
        return dst != nullptr && src != nullptr && COPY_KEY(dst, src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; \
    } \
    DDS_Boolean T##Plugin_key_to_instance(void *, R *dst, const R *src) \
    { \
        return dst != nullptr && src != nullptr && COPY_KEY(dst, src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; \
    } \
    DDS_Boolean T##Plugin_serialized_sample_to_keyhash(void *endpoint_data, struct VOXCdrStream *stream, \
            void *key_hash, DDS_Boolean deserialize_encapsulation, void *endpoint_plugin_qos) \
    { \
        return redevadi::builtin::generated::serializedSampleToKeyhash(endpoint_data, stream, key_hash, \
                                                                       deserialize_encapsulation, \
                                                                       endpoint_plugin_qos) \
                       ? DDS_BOOLEAN_TRUE \
                       : DDS_BOOLEAN_FALSE; \
    }

/* The registrable table: the interpreted slots, this type's sample slots and, for a keyed type,
 * its key copies. */
#define DDS_GENERATED_PLUGIN_TABLE(T, R, TYPE_NAME, KEYED) \
    void *T##Plugin_on_participant_attached(void *registration_data, const void *participant_info, \
            DDS_Boolean top_level, void *container_context, struct VOXCdrTypeCode *type_code) \
    { \
        return DDS_InterpretedPlugin_on_participant_attachedI(registration_data, participant_info, top_level, \
                                                              container_context, \
                                                              type_code != nullptr ? type_code : T##_get_typecode()); \
    } \
    void T##Plugin_on_participant_detached(void *participant_data) \
    { \
        DDS_InterpretedPlugin_on_participant_detachedI(participant_data); \
    } \
    void *T##Plugin_on_endpoint_attached(void *participant_data, const struct DAVETypePluginEndpointInfo *info, \
            DDS_Boolean top_level, void *container_context, void *listener) \
    { \
        return DDS_InterpretedPlugin_on_endpoint_attachedI(participant_data, info, top_level, container_context, \
                                                           listener); \
    } \
    void T##Plugin_on_endpoint_detached(void *endpoint_data) \
    { \
        DDS_InterpretedPlugin_on_endpoint_detachedI(endpoint_data); \
    } \
    struct DAVETypePlugin *T##Plugin_new(void) \
    { \
        redevadi::builtin::generated::TableSlots slots{}; \
        slots.createSample = redevadi::builtin::generated::createSampleSlot<R, T##PluginSupport_create_data>; \
        slots.deleteSample = redevadi::builtin::generated::deleteSampleSlot<R, T##PluginSupport_destroy_data>; \
        slots.copySample = redevadi::builtin::generated::copySampleSlot<R, T##PluginSupport_copy_data>; \
        slots.finalizeOptionalMembers = \
                redevadi::builtin::generated::finalizeOptionalSlot<R, T##_finalize_optional_members>; \
        DDS_GENERATED_KEY_SLOTS_##KEYED(T, R) \
        return redevadi::builtin::generated::newTable(T##_get_typecode(), TYPE_NAME, KEYED != 0, slots); \
    } \
    void T##Plugin_delete(struct DAVETypePlugin *self) { redevadi::builtin::generated::deleteTable(self); }

#define DDS_GENERATED_KEY_SLOTS_0(T, R)
#define DDS_GENERATED_KEY_SLOTS_1(T, R) \
    slots.instanceToKey = redevadi::builtin::generated::keyMoveSlot<R, T##Plugin_instance_to_key>; \
    slots.keyToInstance = redevadi::builtin::generated::keyMoveSlot<R, T##Plugin_key_to_instance>;

#endif
