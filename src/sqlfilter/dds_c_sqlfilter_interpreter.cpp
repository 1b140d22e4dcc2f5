/* The SQL filter's sample access information for the core's XCDR interpreter: the records that make
 * the interpreter read a serialized sample into the filter's image, in exactly the layout of the
 * sample type, with every string, sequence buffer and referenced value taken from the type support's
 * arena (handed to the callbacks as the memory context of the interpreter's program context).
 *
 * Records are attached to the filter's own copy of the data type code: one per structure, union,
 * value type, array, alias and non-builtin primitive or enum (member offsets, value size); static
 * records for strings and sequences (by element size); and, in place of builtin primitive member
 * types, static twins whose records reach an optional value through the arena. */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "cdr/cdr_interpreter.h"
#include "common/dds_log.h"
#include "redevadi/common/dds_c_sequence.h"
#include "redevadi/typecode/dds_c_interpreter_support.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "sqlfilter/sqlfilter_typesupport.h"

using redevadi::sqlfilter::alignUp64;
using redevadi::sqlfilter::operation;
using redevadi::sqlfilter::BuilderOperationScope;
using redevadi::sqlfilter::typeKind;

namespace {

// Nesting limit shared by the three recursive walks below. The outermost type has depth 0, so
// depth 64 is still handled. Beyond that, building and attaching fail, while releasing stops
// descending.
constexpr int kMaxDepth = 64;
// Size of a slot that holds an address. The address of this constant also serves as the ownership
// mark that configureRecord stores and ownRecord compares, so it must stay a single object with
// its own storage.
constexpr uint32_t kReferenceSize = 8;
// Bytes a sequence takes in the image, whatever its elements are. An optional sequence is also
// taken from the arena with this size and then cleared with sizeof *record, so the struct must not
// outgrow it.
constexpr uint32_t kSequenceSize = 56;


void internalError(const char *what)
{
    DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s,
                        what);
}

// A null context gives a null arena. The callbacks that need memory turn that into a nil value
// instead of dereferencing it.
DDS_SqlTypeSupportBufferManager *arenaOf(void *context)
{
    auto *c = static_cast<VOXXCdrProgramContext *>(context);
    return c != nullptr ? static_cast<DDS_SqlTypeSupportBufferManager *>(c->memoryContext) : nullptr;
}

/* A member whose slot holds the address of its value (an optional member outside a union). */
bool heldByReference(const VOXCdrTypeCodeMember *member)
{
    // A nonzero label count marks a union branch, which is not treated as optional here even if
    // its flags say so. Pointer members are not covered: callers that care test _isPointer as
    // well.
    return member != nullptr && member->_memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL && member->_labelCount == 0;
}

// The nil flag follows from the address, so a null text or an absent optional is reported as nil
// without further work by the caller. The remaining fields are zero.
VOXXCdrMemberValue valueOf(void *address)
{
    VOXXCdrMemberValue v;
    std::memset(&v, 0, sizeof v);
    v.value = address;
    v.nil = address == nullptr ? 1 : 0;
    return v;
}

/* The records this module allocates are marked so that release frees nothing else. */
bool ownRecord(const VOXXCdrSampleAccessInfo *sai)
{
    // The language value is not enough, because the static records below carry it too. Only
    // records from configureRecord have the private address in `reserved`, so a static record is
    // never passed to free.
    return sai != nullptr && sai->language == VOX_XCDR_SAMPLE_ACCESS_INFO_SQL_FILTER && sai->reserved == &kReferenceSize;
}

}  // namespace

extern "C" {

/* ---- Callbacks -------------------------------------------------------------------------------------- */

VOXXCdrMemberValue DDS_SqlTypeInterpreter_getReferenceMemberValuePointer(
        void *sample, uint32_t *element_count, uint32_t offset, void *, struct VOXCdrTypeCode *type_code,
        const struct VOXCdrTypeCodeMember *member, VOXBoolean allocate, void *context)
{
    // The count is cleared before the first return, so the caller never reads a stale number, not
    // even when the value is nil.
    if (element_count != nullptr) *element_count = 0;
    char *slot = static_cast<char *>(sample) + offset;
    // An inline value, or a call without a member, is answered with the slot's own address. Only
    // the two reference forms go on to read an address out of the slot.
    if (member == nullptr || (!heldByReference(member) && !member->_isPointer)) return valueOf(slot);
    char *block = nullptr;
    std::memcpy(&block, slot, sizeof block);
    // Without `allocate`, an absent value falls through and is reported as nil with the slot
    // unchanged.
    if (block == nullptr && allocate) {
        DDS_SqlTypeSupportBufferManager *arena = arenaOf(context);
        // The size of the new block comes from the value type's record, not from the member. This
        // is why primitive members are given twins: an optional 8-byte primitive finds typeSize 8
        // there. Without a record the size is unknown and the value stays nil.
        const VOXXCdrSampleAccessInfo *sai = type_code != nullptr ? type_code->_sampleAccessInfo : nullptr;
        if (arena == nullptr || sai == nullptr) return VOX_XCDR_MEMBER_VALUE_NIL;
        // At least one byte is requested, so a type of size 0 still gets an address that differs
        // from "absent".
        block = static_cast<char *>(arena->take(std::max<uint32_t>(sai->typeSize, 1), 8));
        if (block == nullptr) return VOX_XCDR_MEMBER_VALUE_NIL;
        // Twins and strings have no plug-in attached by this module. A block for a type without
        // one is used just as the arena returned it.
        const VOXXCdrTypePlugin *plugin = type_code->_typePlugin;
        if (plugin != nullptr && plugin->initializeSampleWithTypeCode != nullptr &&
            !plugin->initializeSampleWithTypeCode(block, type_code, nullptr, context, plugin->pluginData)) {
            return VOX_XCDR_MEMBER_VALUE_NIL;  // the block stays with the arena
        }
        // The reference is stored only once the value is prepared. After a failed initialization
        // the slot still says "absent" and no reader can reach a half-built value.
        std::memcpy(slot, &block, sizeof block);
    }
    return valueOf(block);
}

// A null member is treated as a reference here, unlike in the getter, where it means an inline
// value. Inline members are left alone, since writing an 8-byte null over them would destroy the
// value and perhaps its neighbour.
void DDS_SqlTypeInterpreter_finalizeMember(void *sample, uint32_t offset, const struct VOXCdrTypeCodeMember *member)
{
    /* The value's memory belongs to the arena: only the reference goes. */
    if (sample != nullptr && (member == nullptr || heldByReference(member) || member->_isPointer)) {
        char *none = nullptr;
        std::memcpy(static_cast<char *>(sample) + offset, &none, sizeof none);
    }
}

/* A string slot's text (the container is the slot). */
static VOXXCdrMemberValue textValue(void *sample, uint32_t *element_count, uint32_t offset, void *,
                                    struct VOXCdrTypeCode *, const struct VOXCdrTypeCodeMember *, VOXBoolean, void *)
{
    // The slot holds the address of the text, so the text is returned and not the slot. A slot
    // that is still null gives a nil value.
    char *text = nullptr;
    std::memcpy(&text, static_cast<char *>(sample) + offset, sizeof text);
    if (element_count != nullptr) *element_count = 0;
    return valueOf(text);
}

// Common part of both string setters. `failed` is written only on success, so on the nil returns
// it keeps the value the caller gave it. An earlier text is not released: the slot just moves to
// the new block and the old one stays with the arena.
static VOXXCdrMemberValue textRoom(uint8_t *failed, void *sample, uint32_t count, uint32_t offset, uint32_t unit,
                                   void *context)
{
    DDS_SqlTypeSupportBufferManager *arena = arenaOf(context);
    // The product is formed in 64 bits so that a large count cannot wrap. A count of 0 still takes
    // one unit: with unit 2, count 0 asks for 2 bytes and count 5 for 10.
    void *text = arena != nullptr ? arena->take(static_cast<uint64_t>(std::max<uint32_t>(count, 1)) * unit, unit) : nullptr;
    if (text == nullptr) return VOX_XCDR_MEMBER_VALUE_NIL;
    std::memcpy(static_cast<char *>(sample) + offset, &text, sizeof text);
    if (failed != nullptr) *failed = 0;
    return valueOf(text);
}

VOXXCdrMemberValue DDS_SqlTypeInterpreter_setStringElementCount(uint8_t *failed, void *sample, uint32_t count,
                                                                uint32_t offset, struct VOXCdrTypeCode *,
                                                                const struct VOXCdrTypeCodeMember *, VOXBoolean,
                                                                VOXBoolean, VOXBoolean, void *context)
{
    return textRoom(failed, sample, count, offset, 1, context);
}

// Wide characters take two bytes each in the image, which sets both the size and the alignment of
// the block.
VOXXCdrMemberValue DDS_SqlTypeInterpreter_setWstringElementCount(uint8_t *failed, void *sample, uint32_t count,
                                                                 uint32_t offset, struct VOXCdrTypeCode *,
                                                                 const struct VOXCdrTypeCodeMember *, VOXBoolean,
                                                                 VOXBoolean, VOXBoolean, void *context)
{
    return textRoom(failed, sample, count, offset, 2, context);
}

// Finds the sequence record, inline or behind a reference, makes sure its buffer holds `count`
// elements, then sets the length and returns the buffer for the interpreter to fill. As with
// strings, `failed` is cleared only on the paths that count as success.
VOXXCdrMemberValue DDS_SqlTypeInterpreter_setSequenceMemberElementCount(
        uint8_t *failed, void *sample, uint32_t count, uint32_t offset, struct VOXCdrTypeCode *type_code,
        const struct VOXCdrTypeCodeMember *member, VOXBoolean allocate, void *context, uint32_t element_size)
{
    DDS_SqlTypeSupportBufferManager *arena = arenaOf(context);
    if (sample == nullptr || arena == nullptr) return VOX_XCDR_MEMBER_VALUE_NIL;
    char *slot = static_cast<char *>(sample) + offset;
    auto *record = reinterpret_cast<struct DDS_Sequence *>(slot);
    // For an optional sequence the slot holds the address of the record, so the inline view set
    // just above is replaced by the stored address.
    if (heldByReference(member)) {
        std::memcpy(&record, slot, sizeof record);
        if (record == nullptr) {
            if (!allocate) {
                // An absent sequence that must not be created is no error: the value is nil but
                // `failed` is cleared, which sets this case apart from running out of memory.
                if (failed != nullptr) *failed = 0;
                return VOX_XCDR_MEMBER_VALUE_NIL;
            }
            record = static_cast<struct DDS_Sequence *>(arena->take(kSequenceSize, 8));
            if (record == nullptr) return VOX_XCDR_MEMBER_VALUE_NIL;
            // The reference is stored before any element buffer exists. If a later step fails, the
            // sequence is present but has not received the new elements.
            std::memcpy(slot, &record, sizeof record);
        }
    }
    // A record without the magic number has never been set up, so its length, maximum and buffer
    // mean nothing yet. It is cleared before these fields are used below.
    if (record->_sequence_init != DDS_SEQUENCE_MAGIC_NUMBER) {
        std::memset(static_cast<void *>(record), 0, sizeof *record);
        record->_sequence_init = DDS_SEQUENCE_MAGIC_NUMBER;
    }
    // The buffer only grows. With a maximum of 4, a count of 3 keeps the buffer and changes just
    // the length, and the elements keep their earlier contents instead of being initialized again.
    if (record->_maximum < count) {
        const uint64_t bytes = static_cast<uint64_t>(count) * std::max<uint32_t>(element_size, 1);
        // The byte count must fit in 32 bits. For example, 0x20000000 elements of 8 bytes make
        // 0x100000000 bytes and are refused. The 64-bit product above is what makes this test
        // meaningful.
        if (bytes > 0xffffffffu) return VOX_XCDR_MEMBER_VALUE_NIL;
        void *buffer = arena->take(bytes, 8);
        if (buffer == nullptr) return VOX_XCDR_MEMBER_VALUE_NIL;
        /* New elements get their default values from the element type's plug-in. */
        struct VOXCdrTypeCode *element = type_code != nullptr ? type_code->_typeCode : nullptr;
        // The type code passed in is that of the sequence, so the plug-in has to be looked up one
        // level down, on the element type. Elements without a plug-in are not initialized.
        const VOXXCdrTypePlugin *plugin = element != nullptr ? element->_typePlugin : nullptr;
        if (plugin != nullptr && plugin->initializeSampleWithTypeCode != nullptr) {
            for (uint32_t i = 0; i < count; ++i) {
                if (!plugin->initializeSampleWithTypeCode(static_cast<char *>(buffer) + static_cast<uint64_t>(i) * element_size,
                                                          element, nullptr, context, plugin->pluginData)) {
                    // The record has not been touched yet, so a failed element leaves the sequence
                    // with its former buffer, maximum and length. The new buffer stays with the
                    // arena.
                    return VOX_XCDR_MEMBER_VALUE_NIL;
                }
            }
        }
        // The former buffer is dropped without being freed, because it too came from the arena.
        record->_contiguous_buffer = buffer;
        record->_discontiguous_buffer = nullptr;
        record->_maximum = count;
        // The memory is the arena's, so the sequence must not claim it as its own.
        record->_owned = DDS_BOOLEAN_FALSE;
    }
    record->_length = count;
    if (failed != nullptr) *failed = 0;
    VOXXCdrMemberValue v = valueOf(record->_contiguous_buffer);
    // An empty sequence may never have had a buffer, and valueOf would then report nil. Clearing
    // the flag keeps "present but empty" apart from "absent".
    if (count == 0) v.nil = 0;
    return v;
}

// The interpreter's callback signature has no element size, so each size gets its own entry point.
// The size expression is expanded inside the function body, which lets the NBytes form read
// `type_code`. That form clamps the kind to 23 before using it as an index into the core's size
// table.
#define DDS_SQLTYPEINTERPRETER_SEQUENCE_COUNT(SUFFIX, SIZE_EXPR) \
    VOXXCdrMemberValue DDS_SqlTypeInterpreter_setSequenceMemberElementCount##SUFFIX( \
            uint8_t *failed, void *sample, uint32_t count, uint32_t offset, struct VOXCdrTypeCode *type_code, \
            const struct VOXCdrTypeCodeMember *member, VOXBoolean allocate, VOXBoolean, VOXBoolean, void *context) \
    { \
        return DDS_SqlTypeInterpreter_setSequenceMemberElementCount(failed, sample, count, offset, type_code, member, \
                                                                    allocate, context, (SIZE_EXPR)); \
    }
DDS_SQLTYPEINTERPRETER_SEQUENCE_COUNT(1Byte, 1)
DDS_SQLTYPEINTERPRETER_SEQUENCE_COUNT(2Bytes, 2)
DDS_SQLTYPEINTERPRETER_SEQUENCE_COUNT(4Bytes, 4)
DDS_SQLTYPEINTERPRETER_SEQUENCE_COUNT(8Bytes, 8)
DDS_SQLTYPEINTERPRETER_SEQUENCE_COUNT(16Bytes, 16)
/* The element's size from its own record, else the core's size of its kind. */
DDS_SQLTYPEINTERPRETER_SEQUENCE_COUNT(
        NBytes, type_code == nullptr || type_code->_typeCode == nullptr ? 0u
                : type_code->_typeCode->_sampleAccessInfo != nullptr
                        ? type_code->_typeCode->_sampleAccessInfo->typeSize
                        : VOXXCdr_TCKind_g_primitiveSizes[std::min<uint32_t>(
                                  type_code->_typeCode->_kind & VOX_CDR_TYPECODE_KIND_MASK, 23)])
#undef DDS_SQLTYPEINTERPRETER_SEQUENCE_COUNT

/* Default values of a value the interpreter creates (an optional member, a sequence element, a
 * union branch): the filter-sample plug-in of its type prepares it and, unless legacy
 * initialization is on, writes the type's default values. */
static VOXBoolean initializeWithPlugin(void *sample, void *pluginData)
{
    // The data record is the one DDS_SqlTypeInterpreter_initializeTypePlugin stored. The address
    // passed in is the start of the value itself, which is why both steps below work at offset 0.
    auto *data = static_cast<DDS_SqlTypeInterpreterTypePluginData *>(pluginData);
    DDS_SqlTypeSupportDynamicTypePlugin *plugin = data != nullptr ? data->plugin : nullptr;
    if (plugin == nullptr || sample == nullptr) return VOX_FALSE;
    char *value = static_cast<char *>(sample);
    // This step must come first, since the default values are written into the prepared value. A
    // failure in either step makes the calling callback give up the new value.
    if (!plugin->initialize(plugin, value, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE)) return VOX_FALSE;
    if (DDS_SqlTypeSupport_legacy_impl_initialization_is_enabled()) return VOX_TRUE;
    return DDS_SqlTypeSupport_initialize_sample(plugin, value, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) ? VOX_TRUE
                                                                                                       : VOX_FALSE;
}

VOXBoolean DDS_SqlTypeInterpreter_initializeMember(void *sample, struct VOXCdrTypeCode *, void *, void *,
                                                   void *plugin_data)
{
    return initializeWithPlugin(sample, plugin_data);
}

// Attached only to union type codes. Any other kind, or a null type code, is refused before memory
// is touched.
VOXBoolean DDS_SqlTypeInterpreter_initializeUnion(void *sample, struct VOXCdrTypeCode *type_code, void *, void *,
                                                  void *plugin_data)
{
    /* The discriminator of the default selection, then that branch. */
    if (type_code == nullptr || (type_code->_kind & VOX_CDR_TYPECODE_KIND_MASK) != DDS_TK_UNION) return VOX_FALSE;
    return initializeWithPlugin(sample, plugin_data);
}

/* ---- Static records and twins ------------------------------------------------------------------------ */

#define DDS_SQLTYPEINTERPRETER_RECORD(SIZE, GET, SET) \
    {VOX_XCDR_SAMPLE_ACCESS_INFO_SQL_FILTER, VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS, (SIZE), (GET), (SET), \
     nullptr, DDS_SqlTypeInterpreter_finalizeMember, nullptr, nullptr}

// The string records hold no state of a particular type, so one record serves all non-builtin
// strings. Size 8 is the slot's size, not the text's, which the setter takes separately.
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_string =
        DDS_SQLTYPEINTERPRETER_RECORD(8, textValue, DDS_SqlTypeInterpreter_setStringElementCount);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_wstring =
        DDS_SQLTYPEINTERPRETER_RECORD(8, textValue, DDS_SqlTypeInterpreter_setWstringElementCount);
// In the sequence records the size is that of the sequence itself. The element size appears only
// in the choice of setter.
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_1Byte = DDS_SQLTYPEINTERPRETER_RECORD(
        kSequenceSize, DDS_Sequence_get_member_value_pointer, DDS_SqlTypeInterpreter_setSequenceMemberElementCount1Byte);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_2Bytes = DDS_SQLTYPEINTERPRETER_RECORD(
        kSequenceSize, DDS_Sequence_get_member_value_pointer, DDS_SqlTypeInterpreter_setSequenceMemberElementCount2Bytes);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_4Bytes = DDS_SQLTYPEINTERPRETER_RECORD(
        kSequenceSize, DDS_Sequence_get_member_value_pointer, DDS_SqlTypeInterpreter_setSequenceMemberElementCount4Bytes);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_8Bytes = DDS_SQLTYPEINTERPRETER_RECORD(
        kSequenceSize, DDS_Sequence_get_member_value_pointer, DDS_SqlTypeInterpreter_setSequenceMemberElementCount8Bytes);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_16Bytes = DDS_SQLTYPEINTERPRETER_RECORD(
        kSequenceSize, DDS_Sequence_get_member_value_pointer, DDS_SqlTypeInterpreter_setSequenceMemberElementCount16Bytes);
// Used when no fixed size fits: the setter works out the element size on each call from the
// element's record, which therefore has to be built by then.
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_sequence_NBytes = DDS_SQLTYPEINTERPRETER_RECORD(
        kSequenceSize, DDS_Sequence_get_member_value_pointer, DDS_SqlTypeInterpreter_setSequenceMemberElementCountNBytes);
// In the optional records the size is that of the value, not of the 8-byte slot holding its
// address, because the getter allocates this many bytes. They have no count setter, as a primitive
// is a single value.
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_1Byte_optional =
        DDS_SQLTYPEINTERPRETER_RECORD(1, DDS_SqlTypeInterpreter_getReferenceMemberValuePointer, nullptr);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_2Bytes_optional =
        DDS_SQLTYPEINTERPRETER_RECORD(2, DDS_SqlTypeInterpreter_getReferenceMemberValuePointer, nullptr);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_4Bytes_optional =
        DDS_SQLTYPEINTERPRETER_RECORD(4, DDS_SqlTypeInterpreter_getReferenceMemberValuePointer, nullptr);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_8Bytes_optional =
        DDS_SQLTYPEINTERPRETER_RECORD(8, DDS_SqlTypeInterpreter_getReferenceMemberValuePointer, nullptr);
VOXXCdrSampleAccessInfo DDS_g_sqlfilter_sai_16Bytes_optional =
        DDS_SQLTYPEINTERPRETER_RECORD(16, DDS_SqlTypeInterpreter_getReferenceMemberValuePointer, nullptr);
#undef DDS_SQLTYPEINTERPRETER_RECORD

// The twins hold nothing useful until twins() has run once. Code that hands one out must go
// through that function, as DDS_SqlTypeInterpreter_getBuiltinTc does.
DDS_TypeCode DDS_g_tc_boolean_opt;
DDS_TypeCode DDS_g_tc_char_opt;
DDS_TypeCode DDS_g_tc_octet_opt;
DDS_TypeCode DDS_g_tc_short_opt;
DDS_TypeCode DDS_g_tc_ushort_opt;
DDS_TypeCode DDS_g_tc_wchar_opt;
DDS_TypeCode DDS_g_tc_long_opt;
DDS_TypeCode DDS_g_tc_ulong_opt;
DDS_TypeCode DDS_g_tc_float_opt;
DDS_TypeCode DDS_g_tc_longlong_opt;
DDS_TypeCode DDS_g_tc_ulonglong_opt;
DDS_TypeCode DDS_g_tc_double_opt;
DDS_TypeCode DDS_g_tc_longdouble_opt;

}  // extern "C"

namespace {

// Ties a primitive kind to its shared type code, which is only read as a copy source, to the twin
// that is filled from it, and to the optional record the twin receives. Several kinds share one
// record, since only the size matters there.
struct Twin {
    DDS_TCKind kind;
    const DDS_TypeCode *builtin;
    DDS_TypeCode *twin;
    VOXXCdrSampleAccessInfo *sai;
};

const std::vector<Twin> &twins()
{
    static std::vector<Twin> table;
    static std::once_flag once;
    // The first caller fills the table and the twins, and concurrent callers wait for it.
    // Afterwards neither is written here again, so readers need no lock.
    std::call_once(once, [] {
        table = {{DDS_TK_BOOLEAN, &DDS_g_tc_boolean, &DDS_g_tc_boolean_opt, &DDS_g_sqlfilter_sai_1Byte_optional},
                 {DDS_TK_CHAR, &DDS_g_tc_char, &DDS_g_tc_char_opt, &DDS_g_sqlfilter_sai_1Byte_optional},
                 {DDS_TK_OCTET, &DDS_g_tc_octet, &DDS_g_tc_octet_opt, &DDS_g_sqlfilter_sai_1Byte_optional},
                 {DDS_TK_SHORT, &DDS_g_tc_short, &DDS_g_tc_short_opt, &DDS_g_sqlfilter_sai_2Bytes_optional},
                 {DDS_TK_USHORT, &DDS_g_tc_ushort, &DDS_g_tc_ushort_opt, &DDS_g_sqlfilter_sai_2Bytes_optional},
                 {DDS_TK_WCHAR, &DDS_g_tc_wchar, &DDS_g_tc_wchar_opt, &DDS_g_sqlfilter_sai_2Bytes_optional},
                 {DDS_TK_LONG, &DDS_g_tc_long, &DDS_g_tc_long_opt, &DDS_g_sqlfilter_sai_4Bytes_optional},
                 {DDS_TK_ULONG, &DDS_g_tc_ulong, &DDS_g_tc_ulong_opt, &DDS_g_sqlfilter_sai_4Bytes_optional},
                 {DDS_TK_FLOAT, &DDS_g_tc_float, &DDS_g_tc_float_opt, &DDS_g_sqlfilter_sai_4Bytes_optional},
                 {DDS_TK_LONGLONG, &DDS_g_tc_longlong, &DDS_g_tc_longlong_opt, &DDS_g_sqlfilter_sai_8Bytes_optional},
                 {DDS_TK_ULONGLONG, &DDS_g_tc_ulonglong, &DDS_g_tc_ulonglong_opt, &DDS_g_sqlfilter_sai_8Bytes_optional},
                 {DDS_TK_DOUBLE, &DDS_g_tc_double, &DDS_g_tc_double_opt, &DDS_g_sqlfilter_sai_8Bytes_optional},
                 {DDS_TK_LONGDOUBLE, &DDS_g_tc_longdouble, &DDS_g_tc_longdouble_opt, &DDS_g_sqlfilter_sai_16Bytes_optional}};
        /* Each twin is its primitive's static record with the optional access information: like the
         * static records it is builtin (never copied, changed or released). */
        for (Twin &t : table) {
            // The whole type code is copied so that the twin describes the same primitive. The
            // access information is then changed in the copy alone, because the builtin original
            // is shared with code outside the filter.
            std::memcpy(static_cast<void *>(t.twin), t.builtin, sizeof(DDS_TypeCode));
            t.twin->_sampleAccessInfo = t.sai;
        }
    });
    return table;
}

// Sizes without an entry of their own use the NBytes record. This covers a 12-byte structure as
// well as 0, which the caller passes when it could not determine the size.
VOXXCdrSampleAccessInfo *sequenceRecord(uint32_t elementSize)
{
    switch (elementSize) {
    case 1: return &DDS_g_sqlfilter_sai_sequence_1Byte;
    case 2: return &DDS_g_sqlfilter_sai_sequence_2Bytes;
    case 4: return &DDS_g_sqlfilter_sai_sequence_4Bytes;
    case 8: return &DDS_g_sqlfilter_sai_sequence_8Bytes;
    case 16: return &DDS_g_sqlfilter_sai_sequence_16Bytes;
    default: return &DDS_g_sqlfilter_sai_sequence_NBytes;
    }
}

/* A record of this module for a type code: its own, kept when it has one already. */
VOXXCdrSampleAccessInfo *configureRecord(DDS_TypeCode *tc, uint32_t members)
{
    // A type reached twice, or built again, keeps its record, and the caller writes the same
    // fields over it. The entry array is not resized, so the member count of a type code must not
    // change between builds.
    if (ownRecord(tc->_sampleAccessInfo)) return tc->_sampleAccessInfo;
    // Zeroed memory matters: fields not set below stay null or 0, and so do the member entries
    // until the caller fills them.
    auto *sai = static_cast<VOXXCdrSampleAccessInfo *>(std::calloc(1, sizeof(VOXXCdrSampleAccessInfo)));
    if (sai == nullptr) return nullptr;
    if (members > 0) {
        sai->memberAccessInfos = static_cast<VOXXCdrMemberAccessInfo *>(std::calloc(members, sizeof(VOXXCdrMemberAccessInfo)));
        if (sai->memberAccessInfos == nullptr) {
            std::free(sai);
            return nullptr;
        }
    }
    sai->language = VOX_XCDR_SAMPLE_ACCESS_INFO_SQL_FILTER;
    sai->flags = VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS;
    sai->getMemberValuePointer = DDS_SqlTypeInterpreter_getReferenceMemberValuePointer;
    sai->finalizeMember = DDS_SqlTypeInterpreter_finalizeMember;
    // Only the address is used, as the mark ownRecord looks for. Nothing may write through this
    // pointer, since it refers to a constant.
    sai->reserved = const_cast<uint32_t *>(&kReferenceSize);
    // Attached last, so an allocation failure leaves the type code as it was.
    tc->_sampleAccessInfo = sai;
    return sai;
}

// Records without this module's mark are left in place. The pointer is cleared after freeing, so a
// second call finds nothing to do.
void releaseRecord(DDS_TypeCode *tc)
{
    if (tc == nullptr || !ownRecord(tc->_sampleAccessInfo)) return;
    std::free(tc->_sampleAccessInfo->memberAccessInfos);
    std::free(tc->_sampleAccessInfo);
    tc->_sampleAccessInfo = nullptr;
}

// Walks the type tree depth first and attaches a record to each type code that needs one. `path`
// holds the types on the way from the root to the current one, which is how a recursive type is
// noticed.
struct AccessBuilder {
    bool skipDisabled;
    std::vector<const DDS_SqlTypeSupport_DynamicType *> path;

    bool node(const DDS_SqlTypeSupport_DynamicType *n, uint64_t start, uint64_t &end, int depth);
};

/* The slot a member takes: a reference, or its value inline. */
bool memberSlot(const DDS_SqlTypeSupport_DynamicTypeMember *m, uint64_t &size)
{
    // A pointer member takes 8 bytes whatever it points to, so its type's size is not asked for.
    DDS_UnsignedLong s = kReferenceSize;
    if (!m->is_pointer && DDS_TypeCode_get_size(m->type, &s) != 0) return false;
    size = s;
    return true;
}

// Builds the records below `n` and then its own. `start` is where the value begins in the
// enclosing image and `end` receives the position just after it. Recorded offsets count from
// `start`, so one record serves every place the type appears. On failure `end` equals `start`.
bool AccessBuilder::node(const DDS_SqlTypeSupport_DynamicType *n, uint64_t start, uint64_t &end, int depth)
{
    end = start;
    if (n == nullptr || depth > kMaxDepth) return false;
    // A recursive type is left to the outer call, which is still filling its record. `end` stays
    // at `start` here, which does no harm to a structure, because it advances by the member's slot
    // size and not by this result.
    if (std::find(path.begin(), path.end(), n) != path.end()) return true;  // built further up
    auto *tc = const_cast<DDS_TypeCode *>(n->type_code);
    const DDS_TCKind kind = typeKind(tc);
    const bool builtin = DDS_TypeCodeFactory_is_builtin_typecodeI(tc) != 0;
    path.push_back(n);
    bool ok = true;
    uint64_t pos = start;
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_UNION: {
        if (builtin) {
            ok = false;  // a shared record cannot carry this image's offsets
            break;
        }
        if (n->base_type != nullptr) {
            // The base comes first, so the members of the derived type continue after it. If the
            // base ends at 12 and the first own member needs alignment 8, that member gets offset
            // 16. Passing `pos` twice works because the start is taken by value.
            ok = node(n->base_type, pos, pos, depth + 1);
        }
        const bool isUnion = kind == DDS_TK_UNION;
        if (ok && isUnion) {
            uint64_t discriminatorEnd = 0;
            // The discriminator is built at 0 to measure it, and the branches start after it at
            // the union's alignment. A 4-byte discriminator in a union of alignment 8 puts the
            // first branch at offset 8.
            ok = node(n->contained_type, 0, discriminatorEnd, depth + 1);
            pos = start + alignUp64(discriminatorEnd, n->alignment);
        }
        // A union gets one entry more than it has branches. Entry 0 stands for the discriminator
        // and keeps the zeros from allocation: offset 0, not skipped.
        VOXXCdrSampleAccessInfo *sai = ok ? configureRecord(tc, static_cast<uint32_t>(n->member_count) + (isUnion ? 1 : 0)) : nullptr;
        if (sai == nullptr) {
            // Logged only when the allocation failed. If `ok` is already false, an inner step went
            // wrong and no record was requested.
            if (ok) DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s,
                                        "memberOffsets array");
            ok = false;
            break;
        }
        for (DDS_Long i = 0; ok && i < n->member_count; ++i) {
            const DDS_SqlTypeSupport_DynamicTypeMember *m = n->members[i];
            DDS_TypeCodeMember &record = tc->_members[i];
            /* A union branch is never optional: only a pointer branch is held by reference (some
             * type sources leave branch flags at "optional"). */
            if (isUnion && record._memberFlags == VOX_CDR_MEMBER_FLAG_OPTIONAL) {
                record._memberFlags = VOX_CDR_MEMBER_FLAG_REQUIRED;
            }
            // Alignment is applied to the distance from `start`, not to the absolute position.
            // With a start of 4 and a position of 12, a member of alignment 8 is already at offset
            // 8. Aligning the absolute position would give 16, and so offset 12, which would be
            // wrong for other places the type is used.
            pos = start + alignUp64(pos - start, m->alignment);
            VOXXCdrMemberAccessInfo &entry = sai->memberAccessInfos[i + (isUnion ? 1 : 0)];
            entry.offset = static_cast<uint32_t>(pos - start);
            // Members the filter does not refer to are marked to be skipped, unless skipping is
            // disabled. They still get an offset and take up room, so the layout does not depend
            // on the filter expression.
            entry.skip = !m->is_referenced && !DDS_SqlTypeSupport_member_skip_is_disabled() ? 1u : 0u;
            uint64_t slot = 0;
            uint64_t valueEnd = 0;
            // A value behind a pointer lives in a block of its own, so it is built from position
            // 0, while an inline value continues at `pos`. `valueEnd` is not needed, since the
            // slot size decides where the next member goes.
            ok = memberSlot(m, slot) && node(m->type, m->is_pointer ? 0 : pos, valueEnd, depth + 1);
            if (!ok) {
                internalError("failed to get member type");
                break;
            }
            /* Primitive members read through the optional twin of their builtin record. */
            record._typeCode = DDS_SqlTypeInterpreter_getBuiltinTc(record._typeCode);
            // This applies to union branches too: they follow one another like structure members
            // and do not overlap.
            pos += slot;
        }
        const uint32_t discriminatorAlignment = isUnion && n->contained_type != nullptr ? n->contained_type->alignment : 0;
        // Tail padding makes the size a multiple of the strictest alignment, so that consecutive
        // elements stay aligned. Members ending at 13 in a type of alignment 8 give a size of 16.
        // A union also takes its discriminator's alignment into account.
        pos = start + alignUp64(pos - start, std::max<uint32_t>(n->alignment, discriminatorAlignment));
        if (ok) sai->typeSize = static_cast<uint32_t>(pos - start);
        break;
    }
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS: {
        uint64_t contentEnd = 0;
        DDS_UnsignedLong size = 0;
        // The content is built for its own record. `contentEnd` covers just one element of an
        // array, so the full size is asked for separately.
        ok = !builtin && node(n->contained_type, 0, contentEnd, depth + 1) && DDS_TypeCode_get_size(n, &size) == 0;
        VOXXCdrSampleAccessInfo *sai = ok ? configureRecord(tc, 0) : nullptr;
        if (sai == nullptr) {
            if (ok) DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s,
                                        "typeOffset structure");
            ok = false;
            break;
        }
        sai->typeSize = size;
        pos = start + size;
        break;
    }
    case DDS_TK_SEQUENCE: {
        uint64_t contentEnd = 0;
        DDS_UnsignedLong elementSize = 0;
        // The element type is built first, so its record and size are in place when the NBytes
        // setter looks for them.
        ok = !builtin && node(n->contained_type, 0, contentEnd, depth + 1);
        // An unknown size is not an error. It becomes 0, which selects the NBytes record, and the
        // size is then looked up when a sample is read.
        if (ok && DDS_TypeCode_get_size(n->contained_type, &elementSize) != 0) elementSize = 0;
        if (ok && !ownRecord(tc->_sampleAccessInfo)) tc->_sampleAccessInfo = sequenceRecord(elementSize);
        // The elements live in the arena, so a sequence adds the same 56 bytes whatever it
        // contains.
        pos = start + kSequenceSize;
        break;
    }
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        /* A shared (builtin) string keeps the interpreter's own texts. */
        if (!builtin) tc->_sampleAccessInfo = kind == DDS_TK_STRING ? &DDS_g_sqlfilter_sai_string : &DDS_g_sqlfilter_sai_wstring;
        pos = start + kReferenceSize;
        break;
    default: {
        DDS_UnsignedLong size = 0;
        // Primitives and enums arrive here. A builtin one adds only its size to the position. A
        // non-builtin one also gets a record of its own, because it has no twin to supply the
        // size.
        if (DDS_SqlTypeSupportTypeCodeHelper_get_primitive_size(kind, &size) != 0) {
            internalError("failed to get primitive size");
            ok = false;
            break;
        }
        if (!builtin) {
            VOXXCdrSampleAccessInfo *sai = configureRecord(tc, 0);
            if (sai == nullptr) {
                DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s,
                                    "typeOffset structure");
                ok = false;
                break;
            }
            sai->typeSize = size;
        }
        pos = start + size;
        break;
    }
    }
    // Leaving the path lets the same type be visited again as a sibling. Only a type nested inside
    // itself counts as recursive.
    path.pop_back();
    if (!ok) {
        // Only this type's record is released. Records already finished further down remain until
        // DDS_SqlTypeInterpreter_generateSampleAccessInfos releases the whole tree after the
        // failure.
        releaseRecord(tc);
        return false;
    }
    end = pos;
    return true;
}

/* The plug-ins this module attaches carry a data record that points back at this marker. */
const char kTypePluginMark = 0;

bool ownPlugin(const VOXXCdrTypePlugin *plugin)
{
    return plugin != nullptr && plugin->pluginData != nullptr &&
           static_cast<const DDS_SqlTypeInterpreterTypePluginData *>(plugin->pluginData)->owner == &kTypePluginMark;
}

void releaseTypePlugin(DDS_TypeCode *tc)
{
    // Plug-ins attached by other code are left alone. The data record goes first because it is
    // reached through the plug-in. The filter-sample plug-in it refers to is not owned here and is
    // not freed.
    if (tc == nullptr || !ownPlugin(tc->_typePlugin)) return;
    std::free(tc->_typePlugin->pluginData);
    std::free(tc->_typePlugin);
    tc->_typePlugin = nullptr;
}

/* The plug-in member of `plugin` that describes member `index` of `node` (mutable types keep
 * their plug-in members sorted by id). */
DDS_SqlTypeSupportDynamicTypePlugin *memberPlugin(const DDS_SqlTypeSupport_DynamicType *node,
                                                  const DDS_SqlTypeSupportDynamicTypePlugin *plugin, DDS_Long index)
{
    if (plugin->member == nullptr) return nullptr;
    // Members are matched by id because the two lists may be ordered differently, so `index` is
    // valid only for the type node. When no plug-in member has the id, the null result makes the
    // attaching walk fail.
    const DDS_Long id = node->members[index]->id;
    for (DDS_UnsignedLong i = 0; i < plugin->u1.length; ++i) {
        if (plugin->member[i]->id == id) return plugin->member[i]->type_plugin;
    }
    return nullptr;
}

// Walks the type tree and the tree of filter-sample plug-ins side by side, attaching to each
// constructed type code a plug-in that initializes values of that type. As in AccessBuilder,
// `path` stops recursion.
struct PluginAttacher {
    std::vector<const DDS_SqlTypeSupport_DynamicType *> path;

    bool attach(const DDS_SqlTypeSupport_DynamicType *n, DDS_SqlTypeSupportDynamicTypePlugin *p, void *programs,
                int depth)
    {
        // Each type node needs a counterpart in the plug-in tree. A missing one is an error,
        // because values of that type could not be given their defaults later.
        if (n == nullptr || p == nullptr || depth > kMaxDepth) return false;
        if (std::find(path.begin(), path.end(), n) != path.end()) return true;
        auto *tc = const_cast<DDS_TypeCode *>(n->type_code);
        const DDS_TCKind kind = typeKind(tc);
        path.push_back(n);
        bool ok = true;
        if (n->base_type != nullptr) ok = attach(n->base_type, p->parent_plugin, programs, depth + 1);
        switch (kind) {
        case DDS_TK_UNION:
        case DDS_TK_SEQUENCE:
            if (ok && n->contained_type == nullptr) {
                internalError("failed to get contained type");
                ok = false;
            }
            // Unions and sequences keep the plug-in of their discriminator or element in u2, while
            // arrays and aliases keep theirs in u1. Reading the wrong one would pair a type with
            // something unrelated.
            if (ok) ok = attach(n->contained_type, p->u2.contained_plugin, programs, depth + 1);
            break;
        case DDS_TK_ARRAY:
        case DDS_TK_ALIAS:
            if (ok && n->contained_type == nullptr) {
                internalError("failed to get contained type");
                ok = false;
            }
            if (ok) ok = attach(n->contained_type, p->u1.contained_plugin, programs, depth + 1);
            break;
        default:
            break;
        }
        for (DDS_Long i = 0; ok && i < n->member_count; ++i) {
            ok = attach(n->members[i]->type, memberPlugin(n, p, i), programs, depth + 1);
            if (!ok) DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s,
                                         "memberTc sample access info's typePlugins");
        }
        const bool wantsPlugin = (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE) ||
                                 kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS;
        // Inner types are finished before this one. A type code used in several places keeps the
        // first plug-in it was given, and shared builtin type codes are never written to.
        if (ok && wantsPlugin && !DDS_TypeCodeFactory_is_builtin_typecodeI(tc) && tc->_typePlugin == nullptr) {
            ok = DDS_SqlTypeInterpreter_initializeTypePlugin(p, tc, programs) != 0;
            if (!ok) DDSLog_exceptionFor(operation(__func__), DDS_SUBMODULE_MASK_SQLFILTER, VOX_LOG_CREATION_FAILURE_s,
                                         "tc sample access info's typePlugin");
        }
        path.pop_back();
        return ok;
    }
};

// Walks the type codes themselves, not the dynamic type nodes. `seen` keeps every type code
// visited in the whole walk, unlike the builders' path, so each is handled once and recursive
// types end the descent.
void releaseTree(DDS_TypeCode *tc, std::vector<DDS_TypeCode *> &seen, int depth)
{
    if (tc == nullptr || depth > kMaxDepth || DDS_TypeCodeFactory_is_builtin_typecodeI(tc) ||
        std::find(seen.begin(), seen.end(), tc) != seen.end()) {
        return;
    }
    seen.push_back(tc);
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const DDS_TCKind kind = typeKind(tc);
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        // The exception code is not examined. If a lookup yields no type code, the nested call
        // returns at once on null.
        releaseTree(DDS_TypeCode_concrete_base_type(tc, &ex), seen, depth + 1);
    }
    if (kind == DDS_TK_UNION) releaseTree(DDS_TypeCode_discriminator_type(tc, &ex), seen, depth + 1);
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS) {
        releaseTree(DDS_TypeCode_content_type(tc, &ex), seen, depth + 1);
    }
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE || kind == DDS_TK_UNION || kind == DDS_TK_SPARSE) {
        for (uint32_t i = 0; i < tc->_memberCount; ++i) releaseTree(tc->_members[i]._typeCode, seen, depth + 1);
    }
    releaseTypePlugin(tc);
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING || kind == DDS_TK_SEQUENCE) {
        tc->_sampleAccessInfo = nullptr;  // a static record
    } else {
        // Enums, structures and the other kinds have allocated records. Their members were visited
        // above, so nothing below this type code still holds one within the depth limit.
        releaseRecord(tc);
    }
}

}  // namespace

extern "C" {

// Gives the twin to use in place of a builtin primitive. Non-builtin type codes, null and builtin
// kinds without a twin, such as strings, are returned as they came.
DDS_TypeCode *DDS_SqlTypeInterpreter_getBuiltinTc(DDS_TypeCode *type_code)
{
    if (type_code == nullptr || !DDS_TypeCodeFactory_is_builtin_typecodeI(type_code)) return type_code;
    const DDS_TCKind kind = typeKind(type_code);
    for (const Twin &t : twins()) {
        if (t.kind == kind) return t.twin;
    }
    return type_code;
}

// Builds the records for the whole tree under `node`. On success `size_out` receives the room the
// value takes in its parent: 8 bytes when it is optional or a pointer to something other than an
// array, else the distance from `start` to its end. On failure it is not written.
DDS_Boolean DDS_SqlTypeInterpreter_generateSampleAccessInfos(const DDS_SqlTypeSupport_DynamicType *node,
                                                             DDS_UnsignedLong *size_out, DDS_UnsignedLong start)
{
    const BuilderOperationScope scope(__func__);
    if (node == nullptr || size_out == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, node == nullptr ? "node" : "size_out");
        return DDS_BOOLEAN_FALSE;
    }
    // Fills the twins before the walk starts to put them into member entries.
    twins();
    AccessBuilder builder{DDS_SqlTypeSupport_member_skip_is_disabled() != 0, {}};
    uint64_t end = 0;
    if (!builder.node(node, start, end, 0)) {
        internalError("failed to configure type offsets");
        // A failure can leave finished records in parts of the tree. The whole tree is released,
        // including plug-ins attached earlier, so no type code stays half configured.
        DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(const_cast<DDS_TypeCode *>(node->type_code));
        return DDS_BOOLEAN_FALSE;
    }
    *size_out = node->is_optional || (node->is_pointer && typeKind(node->type_code) != DDS_TK_ARRAY)
                        ? kReferenceSize
                        : static_cast<DDS_UnsignedLong>(end - start);
    return DDS_BOOLEAN_TRUE;
}

// Empty template copied into each new plug-in, so that callbacks this module does not set are
// null.
VOXXCdrTypePlugin DDS_SqlTypeInterpreter_g_typePlugin = {nullptr, nullptr, nullptr, nullptr, nullptr};

// A builtin type code, or one that already has a plug-in, counts as success and is left unchanged.
// `plugin` and `programs` are stored as plain addresses and not copied, so both must outlive the
// attached plug-in.
DDS_Boolean DDS_SqlTypeInterpreter_initializeTypePlugin(DDS_SqlTypeSupportDynamicTypePlugin *plugin,
                                                        DDS_TypeCode *type_code, void *programs)
{
    if (plugin == nullptr || type_code == nullptr) return DDS_BOOLEAN_FALSE;
    if (DDS_TypeCodeFactory_is_builtin_typecodeI(type_code) || type_code->_typePlugin != nullptr) return DDS_BOOLEAN_TRUE;
    auto *typePlugin = static_cast<VOXXCdrTypePlugin *>(std::malloc(sizeof(VOXXCdrTypePlugin)));
    if (typePlugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typePlugin");
        return DDS_BOOLEAN_FALSE;
    }
    auto *data = static_cast<DDS_SqlTypeInterpreterTypePluginData *>(std::calloc(1, sizeof(DDS_SqlTypeInterpreterTypePluginData)));
    if (data == nullptr) {
        std::free(typePlugin);
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typePlugin param");
        return DDS_BOOLEAN_FALSE;
    }
    *typePlugin = DDS_SqlTypeInterpreter_g_typePlugin;
    data->programs = programs;
    data->plugin = plugin;
    // The mark by which releaseTypePlugin recognizes the plug-in. Without it, neither allocation
    // would be freed.
    data->owner = &kTypePluginMark;
    typePlugin->pluginData = data;
    typePlugin->initializeSampleWithTypeCode =
            typeKind(type_code) == DDS_TK_UNION ? DDS_SqlTypeInterpreter_initializeUnion : DDS_SqlTypeInterpreter_initializeMember;
    // Attached only when complete, so each failure above leaves the type code without a plug-in.
    type_code->_typePlugin = typePlugin;
    return DDS_BOOLEAN_TRUE;
}

// Attaches plug-ins to the tree under `node`, each carrying the same `parent_programs`. After a
// failure, the plug-ins attached so far stay on their type codes until
// DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins is called.
DDS_Boolean DDS_SqlTypeInterpreter_generateTypePlugins(const DDS_SqlTypeSupport_DynamicType *node,
                                                       DDS_SqlTypeSupportDynamicTypePlugin *plugin, void *parent_programs)
{
    const BuilderOperationScope scope(__func__);
    if (node == nullptr || plugin == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, DDS_LOG_BAD_PARAMETER_s, node == nullptr ? "node" : "plugin");
        return DDS_BOOLEAN_FALSE;
    }
    PluginAttacher attacher;
    return attacher.attach(node, plugin, parent_programs, 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Removes what both generate functions attached. It can be called on a partly built tree or a
// second time, because each release checks the module's mark and clears the pointer. Only a null
// type code gives false.
DDS_Boolean DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(DDS_TypeCode *type_code)
{
    if (type_code == nullptr) return DDS_BOOLEAN_FALSE;
    std::vector<DDS_TypeCode *> seen;
    releaseTree(type_code, seen, 0);
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
