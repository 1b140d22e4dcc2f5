/* Sample layout of dynamic data: sizes and member offsets of a TypeCode tree, kept in the tree's
 * sample access records, and the small kind helpers the engine shares (primitive conversion, kind
 * names, the reference-slot test).
 *
 * Every walk carries the chain of nodes being laid out (the node and its ancestors) so that a type
 * that refers to itself terminates: a node met again on its own chain counts as a 4-byte reference
 * slot and is not entered. */
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_layout.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cdr/cdr_typecode.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/dynamicdata2/dds_c_dynamic_data2_interpreter.h"

// Positional initialiser for a sample access record: slot or value size, then the getter, the
// element-count or length setter, and the finaliser. The three null callbacks in the middle stay
// unset, so the order here must follow the field order of VOXXCdrSampleAccessInfo.
#define DYNDATA_SAI(SIZE, GET, SET, FINALIZE) \
    {VOX_XCDR_SAMPLE_ACCESS_INFO_DYNAMIC_DATA, VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS, (SIZE), (GET), (SET), \
     nullptr, nullptr, nullptr, (FINALIZE)}
// The 16 is the inline size of a sequence's slot and must agree with the 16 that memberOffset and
// containerOffsetsInChain hand out for a sequence held by value.
#define DYNDATA_SEQ_SAI(SET) \
    DYNDATA_SAI(16, DDS_DynamicData2Interpreter_getSequenceMemberValuePointer, (SET), \
                DDS_DynamicData2Interpreter_finalizeSequence)
// SIZE is the width of the value behind the reference, not of the slot: an optional double records
// 8 here while memberOffset gives its member a 4-byte slot. There is no setter, because a
// primitive has no length to set.
#define DYNDATA_OPT_SAI(SIZE) \
    DYNDATA_SAI((SIZE), DDS_DynamicData2Interpreter_getOptionalMemberValuePointer, nullptr, \
                DDS_DynamicData2Interpreter_finalizeMember)

// Only the kind and the address of the shared access record vary between these type codes. The
// initialiser is positional, so a change to the fields of DDS_TypeCode has to be mirrored here.
#define DYNDATA_OPT_TC(KIND, SAI) \
    {(KIND), 0, -1, NULL, NULL, 0, 0, NULL, 0, NULL, 0, \
     {{0, {0}}, {0, {0}}, {0, {0}}, 5, 2, 0, NULL, NULL, 0, 0, 1}, 0, &(SAI), NULL}

namespace {

// Declared ahead of its definition because the setCountNBytes callback generated below calls it.
uint32_t contentSlotSize(const DDS_TypeCode *sequence);

// Generates one callback per element width, since the interpreter's callback signature has no room
// for an element size. SIZE_EXPRESSION is pasted into the body, so it can use the callback's own
// parameters; setCountNBytes does so with `type` to look the size up at call time instead of
// fixing it.
#define DYNDATA_SET_COUNT(NAME, SIZE_EXPRESSION) \
    VOXXCdrMemberValue NAME(uint8_t *failed, void *container, uint32_t count, uint32_t offset, DDS_TypeCode *type, \
                            const DDS_TypeCodeMember *member, VOXBoolean, VOXBoolean, VOXBoolean, void *context) \
    { \
        return DDS_DynamicData2Interpreter_setSequenceMemberElementCount(failed, container, count, offset, type, \
                                                                         member, context, (SIZE_EXPRESSION)); \
    }
DYNDATA_SET_COUNT(setCount1Byte, 1)
DYNDATA_SET_COUNT(setCount2Bytes, 2)
DYNDATA_SET_COUNT(setCount4Bytes, 4)
DYNDATA_SET_COUNT(setCount8Bytes, 8)
DYNDATA_SET_COUNT(setCount16Bytes, 16)
DYNDATA_SET_COUNT(setCountPointers, 4)
DYNDATA_SET_COUNT(setCountSequences, 16)
DYNDATA_SET_COUNT(setCountNBytes, contentSlotSize(type))

}  // namespace

/* The shared records of strings, sequences and optional primitives, with the interpreter callbacks
 * that reach the values behind their slots. */
extern "C" {
// This and the records below are static objects that many type codes point to at once. Each must
// also be listed in isStaticRecord, or freeRecord would pass static memory to the heap and
// markReferenceHeld would alter it for all its users.
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_string =
        DYNDATA_SAI(4, DDS_DynamicData2Interpreter_getStringValuePointer, DDS_DynamicData2Interpreter_setStringLength,
                    DDS_DynamicData2Interpreter_finalizeMember);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_wstring =
        DYNDATA_SAI(4, DDS_DynamicData2Interpreter_getWstringValuePointer, DDS_DynamicData2Interpreter_setWstringLength,
                    DDS_DynamicData2Interpreter_finalizeMember);
// Plain records for sequences held inline; setSequenceRecord picks one by the kind and width of
// the element. They differ only in the setter, which knows how many bytes an element takes.
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq1Byte = DYNDATA_SEQ_SAI(setCount1Byte);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq2Bytes = DYNDATA_SEQ_SAI(setCount2Bytes);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq4Bytes = DYNDATA_SEQ_SAI(setCount4Bytes);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq8Bytes = DYNDATA_SEQ_SAI(setCount8Bytes);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seq16Bytes = DYNDATA_SEQ_SAI(setCount16Bytes);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seqPointers = DYNDATA_SEQ_SAI(setCountPointers);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seqSequences = DYNDATA_SEQ_SAI(setCountSequences);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_seqNBytes = DYNDATA_SEQ_SAI(setCountNBytes);
// Counterparts for sequences held behind a reference. The contents match the plain set, so what
// distinguishes them is the address stored in the type code.
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq1Byte = DYNDATA_SEQ_SAI(setCount1Byte);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq2Bytes = DYNDATA_SEQ_SAI(setCount2Bytes);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq4Bytes = DYNDATA_SEQ_SAI(setCount4Bytes);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq8Bytes = DYNDATA_SEQ_SAI(setCount8Bytes);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeq16Bytes = DYNDATA_SEQ_SAI(setCount16Bytes);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeqPointers = DYNDATA_SEQ_SAI(setCountPointers);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeqSequences = DYNDATA_SEQ_SAI(setCountSequences);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optSeqNBytes = DYNDATA_SEQ_SAI(setCountNBytes);
// Records for optional primitives, one per value width; the type codes below share them, so short,
// ushort and wchar all use the 2-byte one.
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional1Byte = DYNDATA_OPT_SAI(1);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional2Bytes = DYNDATA_OPT_SAI(2);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional4Bytes = DYNDATA_OPT_SAI(4);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional8Bytes = DYNDATA_OPT_SAI(8);
DDSCDllVariable VOXXCdrSampleAccessInfo DDS_g_to_dyndata_optional16Bytes = DYNDATA_OPT_SAI(16);

// Ready-made type codes that memberOffset puts in place of the type of an optional primitive
// member, so that the member carries a record without one being allocated. They are shared between
// types and must not be deleted or changed through any one of them.
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_short = DYNDATA_OPT_TC(DDS_TK_SHORT, DDS_g_to_dyndata_optional2Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_long = DYNDATA_OPT_TC(DDS_TK_LONG, DDS_g_to_dyndata_optional4Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_ushort = DYNDATA_OPT_TC(DDS_TK_USHORT, DDS_g_to_dyndata_optional2Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_ulong = DYNDATA_OPT_TC(DDS_TK_ULONG, DDS_g_to_dyndata_optional4Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_float = DYNDATA_OPT_TC(DDS_TK_FLOAT, DDS_g_to_dyndata_optional4Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_double = DYNDATA_OPT_TC(DDS_TK_DOUBLE, DDS_g_to_dyndata_optional8Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_boolean =
        DYNDATA_OPT_TC(DDS_TK_BOOLEAN, DDS_g_to_dyndata_optional1Byte);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_char = DYNDATA_OPT_TC(DDS_TK_CHAR, DDS_g_to_dyndata_optional1Byte);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_octet = DYNDATA_OPT_TC(DDS_TK_OCTET, DDS_g_to_dyndata_optional1Byte);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_longlong =
        DYNDATA_OPT_TC(DDS_TK_LONGLONG, DDS_g_to_dyndata_optional8Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_ulonglong =
        DYNDATA_OPT_TC(DDS_TK_ULONGLONG, DDS_g_to_dyndata_optional8Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_longdouble =
        DYNDATA_OPT_TC(DDS_TK_LONGDOUBLE, DDS_g_to_dyndata_optional16Bytes);
DDSCDllVariable DDS_TypeCode DDS_g_tc_opt_wchar = DYNDATA_OPT_TC(DDS_TK_WCHAR, DDS_g_to_dyndata_optional2Bytes);
}

namespace {

// Largest signed 32-bit value. Totals are computed in 64 bits and compared with this before being
// narrowed to the 32-bit typeSize.
constexpr uint64_t kMaxTypeSize = 0x7FFFFFFFu;

DDS_TCKind kindOf(const DDS_TypeCode *tc)
{
    // Null maps to DDS_TK_NULL, so callers can test the kind of a missing type without a separate
    // null check.
    return tc == nullptr ? DDS_TK_NULL : DDS_TypeCode_kind(tc, nullptr);
}

void setEx(DDS_ExceptionCode_t *ex, DDS_ExceptionCode_t code)
{
    // The public functions accept a null `ex`, and internal calls pass null when they don't need
    // the code.
    if (ex != nullptr) {
        *ex = code;
    }
}

/* The layout reads and writes the in-memory record; a TypeCode held in serialized form has none. */
bool inMemory(const DDS_TypeCode *tc)
{
    return tc != nullptr && VOXCdrTypeCode_hasCdrRepresentation(tc) == 0;
}

bool visited(const DDS_TypeCode *tc, const DDS_TypeCodeNode *chain)
{
    // A null chain means the walk is at its root, where nothing has been entered yet.
    return chain != nullptr && VOXCdrTypeCode_isResourceVisited(tc, chain, nullptr);
}

DDS_TypeCode *resolveAlias(DDS_TypeCode *tc)
{
    // The limit of 100 steps ends an alias chain that loops. Such a chain yields a node that is
    // still an alias, so callers must go on testing the kind of the result.
    for (int i = 0; inMemory(tc) && i < 100 && kindOf(tc) == DDS_TK_ALIAS; ++i) {
        tc = tc->_typeCode;
    }
    // A chain that ends in null or in a serialized type code gives null, so a non-null result can
    // have its fields read directly.
    return inMemory(tc) ? tc : nullptr;
}

DDS_TypeCode *optTypeCodeFor(DDS_TCKind kind)
{
    // Covers the same kinds as primitiveSlot, which lets memberOffset use the result without a
    // null check once primitiveSlot has returned non-zero. A kind added to one must be added to
    // the other.
    switch (kind) {
    case DDS_TK_SHORT: return &DDS_g_tc_opt_short;
    case DDS_TK_LONG: return &DDS_g_tc_opt_long;
    case DDS_TK_USHORT: return &DDS_g_tc_opt_ushort;
    case DDS_TK_ULONG: return &DDS_g_tc_opt_ulong;
    case DDS_TK_FLOAT: return &DDS_g_tc_opt_float;
    case DDS_TK_DOUBLE: return &DDS_g_tc_opt_double;
    case DDS_TK_BOOLEAN: return &DDS_g_tc_opt_boolean;
    case DDS_TK_CHAR: return &DDS_g_tc_opt_char;
    case DDS_TK_OCTET: return &DDS_g_tc_opt_octet;
    case DDS_TK_LONGLONG: return &DDS_g_tc_opt_longlong;
    case DDS_TK_ULONGLONG: return &DDS_g_tc_opt_ulonglong;
    case DDS_TK_LONGDOUBLE: return &DDS_g_tc_opt_longdouble;
    case DDS_TK_WCHAR: return &DDS_g_tc_opt_wchar;
    default: return nullptr;
    }
}

/* Inline slot of a primitive kind (0: not a primitive). */
uint32_t primitiveSlot(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: return 1;
    // A wide character takes 2 bytes in a sample whatever the size of the platform's wchar_t.
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR: return 2;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_FLOAT: return 4;
    case DDS_TK_DOUBLE: case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: return 8;
    case DDS_TK_LONGDOUBLE: return 16;
    default: return 0;
    }
}

// Declared here because markReferenceHeld needs it before the table of records is defined.
bool isStaticRecord(const VOXXCdrSampleAccessInfo *info);

// Slot size of a sequence's elements, as laid out (0 when not laid out).
uint32_t contentSlotSize(const DDS_TypeCode *sequence)
{
    const DDS_TypeCode *element = sequence != nullptr ? sequence->_typeCode : nullptr;
    if (!inMemory(element)) {
        return 0;
    }
    DDS_TCKind kind = kindOf(element);
    // The kind has to answer for an enumeration: memberOffset gives one a record only when it is
    // held by reference, and a sequence's elements are not.
    if (kind == DDS_TK_ENUM) {
        return 4;
    }
    if (primitiveSlot(kind) != 0) {
        return primitiveSlot(kind);
    }
    // For structs, unions and arrays this is the size stored by the layout pass, so the element
    // type must have been laid out before a count is set. Strings and nested sequences report the
    // 4 and 16 of their shared records.
    return element->_sampleAccessInfo != nullptr ? element->_sampleAccessInfo->typeSize : 0;
}

// Gives a node that a pointer-represented member holds the callbacks that reach its value.
void markReferenceHeld(DDS_TypeCode *node)
{
    VOXXCdrSampleAccessInfo *info = node->_sampleAccessInfo;
    // Shared records are skipped: they already have their callbacks, and a write here would reach
    // every type that uses them.
    if (info == nullptr || isStaticRecord(info)) {
        return;
    }
    // The flag and the two callbacks go together. Records made by sampleAccessInfoNew start
    // without them, which is how a value held inline is left.
    info->flags |= VOX_XCDR_SAMPLE_ACCESS_FLAG_SLOT_CALLBACKS;
    info->getMemberValuePointer = DDS_DynamicData2Interpreter_getOptionalMemberValuePointer;
    info->finalizeMemberWithContext = DDS_DynamicData2Interpreter_finalizeMember;
}

bool isStaticRecord(const VOXXCdrSampleAccessInfo *info)
{
    // Identifies the shared records by address. The list must stay complete, because it decides
    // whether a record may be freed or modified.
    static const VOXXCdrSampleAccessInfo *const records[] = {
            &DDS_g_to_dyndata_string, &DDS_g_to_dyndata_wstring, &DDS_g_to_dyndata_seq1Byte,
            &DDS_g_to_dyndata_seq2Bytes, &DDS_g_to_dyndata_seq4Bytes, &DDS_g_to_dyndata_seq8Bytes,
            &DDS_g_to_dyndata_seq16Bytes, &DDS_g_to_dyndata_seqPointers, &DDS_g_to_dyndata_seqSequences,
            &DDS_g_to_dyndata_seqNBytes, &DDS_g_to_dyndata_optSeq1Byte, &DDS_g_to_dyndata_optSeq2Bytes,
            &DDS_g_to_dyndata_optSeq4Bytes, &DDS_g_to_dyndata_optSeq8Bytes, &DDS_g_to_dyndata_optSeq16Bytes,
            &DDS_g_to_dyndata_optSeqPointers, &DDS_g_to_dyndata_optSeqSequences, &DDS_g_to_dyndata_optSeqNBytes,
            &DDS_g_to_dyndata_optional1Byte, &DDS_g_to_dyndata_optional2Bytes, &DDS_g_to_dyndata_optional4Bytes,
            &DDS_g_to_dyndata_optional8Bytes, &DDS_g_to_dyndata_optional16Bytes};
    for (const VOXXCdrSampleAccessInfo *r : records) {
        if (r == info) {
            return true;
        }
    }
    return false;
}

void freeRecord(DDS_TypeCode *tc)
{
    VOXXCdrSampleAccessInfo *info = tc->_sampleAccessInfo;
    // A shared record is only detached from the node; one from the heap is freed, its member array
    // first because that is reached through the record.
    if (info != nullptr && !isStaticRecord(info)) {
        if (info->memberAccessInfos != nullptr) {
            VOXOsapiHeap_freeArray(info->memberAccessInfos);
        }
        VOXOsapiHeap_freeStructure(info);
    }
    // Clearing the pointer lets a type used by several members be met again in the same deletion
    // walk: the second visit finds null and does nothing.
    tc->_sampleAccessInfo = nullptr;
}

void freeTypePlugin(DDS_TypeCode *tc)
{
    VOXXCdrTypePlugin *plugin = tc->_typePlugin;
    if (plugin != nullptr) {
        // The data hangs off the plug-in and is released before it. Plug-ins made by
        // initializeTypePluginWNode are zeroed, so they have none unless something sets it later.
        if (plugin->pluginData != nullptr) {
            VOXOsapiHeap_freeStructure(plugin->pluginData);
        }
        VOXOsapiHeap_freeStructure(plugin);
    }
    tc->_typePlugin = nullptr;
}

/* The node's own record with `entries` zeroed member entries (a record of this owner that is there
 * already is kept). */
bool sampleAccessInfoNew(DDS_TypeCode *tc, uint32_t entries)
{
    VOXXCdrSampleAccessInfo *info = tc->_sampleAccessInfo;
    // Keeping the record lets a layout be run again, with the offsets overwritten in place. The
    // existing member array is not resized, so `entries` must be the count the record was created
    // with; delete the access information first if the member count changes.
    if (info != nullptr && info->language == VOX_XCDR_SAMPLE_ACCESS_INFO_DYNAMIC_DATA) {
        return true;
    }
    if (info != nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_OTHER_LANGUAGE_sd,
                         "DDS_TypeCodeSupport2_sampleAccessInfoNew", static_cast<int>(info->language));
        freeRecord(tc);
        return false;
    }
    if (!VOXOsapiHeap_allocateStructure(&info, VOXXCdrSampleAccessInfo)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typeOffset");
        return false;
    }
    // Zeroing leaves flags and callbacks unset, the state for a value stored inline;
    // markReferenceHeld fills them in for one held by reference.
    std::memset(info, 0, sizeof(*info));
    info->language = VOX_XCDR_SAMPLE_ACCESS_INFO_DYNAMIC_DATA;
    // Arrays and enumerations ask for no entries, as does a struct without members, and their
    // memberAccessInfos stays null. Readers such as printOffsets must test for that.
    if (entries > 0) {
        if (!VOXOsapiHeap_allocateArray(&info->memberAccessInfos, entries, VOXXCdrMemberAccessInfo)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "allocating offset array");
            VOXOsapiHeap_freeStructure(info);
            return false;
        }
        std::memset(info->memberAccessInfos, 0, sizeof(VOXXCdrMemberAccessInfo) * entries);
    }
    // Attached only once both allocations have succeeded, so a failure leaves the node without a
    // half-built record.
    tc->_sampleAccessInfo = info;
    return true;
}

// Selects one of the shared records from the element type, so no sequence needs an allocation of
// its own.
void setSequenceRecord(DDS_TypeCode *sequence, bool pointer)
{
    DDS_TCKind e = inMemory(sequence->_typeCode) ? kindOf(sequence->_typeCode) : DDS_TK_NULL;
    // The primitive test comes first because it guards the index into the size table; a width of 0
    // means that none of the fixed-width cases applies.
    uint32_t width = DDS_TCKind_is_primitive(e) ? VOXXCdr_TCKind_g_primitiveSizes[e] : 0;
    // The default serves elements whose size varies by type, such as structs; its setter asks
    // contentSlotSize when a count is set.
    VOXXCdrSampleAccessInfo *plain = &DDS_g_to_dyndata_seqNBytes;
    VOXXCdrSampleAccessInfo *opt = &DDS_g_to_dyndata_optSeqNBytes;
    // String elements are 4-byte references, whatever the length of the text they lead to.
    if (e == DDS_TK_STRING || e == DDS_TK_WSTRING) {
        plain = &DDS_g_to_dyndata_seqPointers;
        opt = &DDS_g_to_dyndata_optSeqPointers;
    } else if (e == DDS_TK_SEQUENCE) {
        plain = &DDS_g_to_dyndata_seqSequences;
        opt = &DDS_g_to_dyndata_optSeqSequences;
    } else if (width == 1) {
        plain = &DDS_g_to_dyndata_seq1Byte;
        opt = &DDS_g_to_dyndata_optSeq1Byte;
    } else if (width == 2) {
        plain = &DDS_g_to_dyndata_seq2Bytes;
        opt = &DDS_g_to_dyndata_optSeq2Bytes;
    } else if (width == 4) {
        plain = &DDS_g_to_dyndata_seq4Bytes;
        opt = &DDS_g_to_dyndata_optSeq4Bytes;
    } else if (width == 8) {
        plain = &DDS_g_to_dyndata_seq8Bytes;
        opt = &DDS_g_to_dyndata_optSeq8Bytes;
    } else if (width == 16) {
        plain = &DDS_g_to_dyndata_seq16Bytes;
        opt = &DDS_g_to_dyndata_optSeq16Bytes;
    }
    // Overwrites what was there without freeing it, which is fine for a sequence because its
    // layout assigns shared records only.
    sequence->_sampleAccessInfo = pointer ? opt : plain;
}

// Declared early because memberOffset and containerOffsets call each other as the walk goes down
// the tree.
DDS_ExceptionCode_t containerOffsets(DDS_TypeCode *tc, DDS_TypeCodeNode *chain, uint32_t *size);

void logTooBig(uint64_t size)
{
    // The cast makes the argument match %llu on platforms where uint64_t is another integer type.
    DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                             "type size. %llu is too big for a member in a typecode.",
                             static_cast<unsigned long long>(size));
}

/* Slot of the member at index of a container (its content type for a collection). */
DDS_ExceptionCode_t memberOffset(DDS_TypeCode *container, uint32_t index, DDS_TypeCodeNode *chain, uint32_t *slot)
{
    // Works out how many bytes the member takes inside its container and, on the way, gives the
    // member's type the record it needs. A composite member is first laid out in full through
    // containerOffsets. `subjectSlot` is kept as the address of the type pointer because an
    // optional primitive has its type replaced.
    DDS_TCKind containerKind = kindOf(container);
    DDS_TypeCode **subjectSlot = nullptr;
    bool pointer = false;
    if (containerKind == DDS_TK_SEQUENCE || containerKind == DDS_TK_ARRAY) {
        // A collection has one content type, so `index` is ignored, and its elements are stored by
        // value: `pointer` stays false.
        subjectSlot = &container->_typeCode;
    } else {
        subjectSlot = &container->_members[index]._typeCode;
        pointer = DDS_TypeCodeSupport_isMemberRepresentationPointer(container, index, nullptr) != 0;
    }
    DDS_TypeCode *subject = *subjectSlot;
    if (!inMemory(subject)) {
        return DDS_EXCEPTION_BAD_KIND;
    }
    DDS_TCKind kind = kindOf(subject);
    uint32_t primitive = primitiveSlot(kind);
    if (primitive != 0) {
        if (!pointer) {
            *slot = primitive;
            return DDS_EXCEPTION_NONE;
        }
        DDS_TypeCode *opt = optTypeCodeFor(kind);
        // The comparison makes a second layout a no-op for a member that already holds the shared
        // type code.
        if (subject != opt) {
            // The member's former type code is deleted here unless it is a builtin one, so
            // pointers to it taken before the layout must not be used afterwards.
            if (!DDS_TypeCodeFactory_is_builtin_typecodeI(subject)) {
                DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), subject, nullptr);
            }
            *subjectSlot = opt;
        }
        *slot = 4;
        return DDS_EXCEPTION_NONE;
    }
    switch (kind) {
    case DDS_TK_ENUM:
        // A required enumeration needs no record, since its 4 bytes follow from the kind. One held
        // by reference gets its own record to carry the callbacks.
        if (pointer) {
            if (!sampleAccessInfoNew(subject, 0)) {
                return DDS_EXCEPTION_NO_MEMORY;
            }
            subject->_sampleAccessInfo->typeSize = 4;
            markReferenceHeld(subject);
        }
        *slot = 4;
        return DDS_EXCEPTION_NONE;
    case DDS_TK_STRING:
        subject->_sampleAccessInfo = &DDS_g_to_dyndata_string;
        *slot = 4;
        return DDS_EXCEPTION_NONE;
    case DDS_TK_WSTRING:
        subject->_sampleAccessInfo = &DDS_g_to_dyndata_wstring;
        *slot = 4;
        return DDS_EXCEPTION_NONE;
    case DDS_TK_SEQUENCE: {
        // The size is ignored because a sequence's slot doesn't depend on its elements; the call
        // is made for its effect of laying out the element type.
        uint32_t ignored = 0;
        DDS_ExceptionCode_t code = containerOffsets(subject, chain, &ignored);
        if (code != DDS_EXCEPTION_NONE) {
            return code;
        }
        // Replaces the plain record that containerOffsets has just set, so this must follow that
        // call for an optional sequence to end up with the optional one.
        setSequenceRecord(subject, pointer);
        *slot = pointer ? 4 : 16;
        return DDS_EXCEPTION_NONE;
    }
    case DDS_TK_STRUCT: case DDS_TK_UNION: case DDS_TK_VALUE: case DDS_TK_ARRAY: {
        if (kind != DDS_TK_ARRAY) {
            subject->_typePlugin = nullptr;
        }
        uint32_t size = 0;
        // For a type already on the chain this returns 4 without entering it. A struct with an
        // optional member of its own type thus gets a 4-byte slot for it, and the recursion stops.
        DDS_ExceptionCode_t code = containerOffsets(subject, chain, &size);
        if (code != DDS_EXCEPTION_NONE) {
            return code;
        }
        // Done after the layout, because the record that takes the callbacks is created by it.
        if (pointer) {
            markReferenceHeld(subject);
        }
        *slot = pointer ? 4 : size;
        return DDS_EXCEPTION_NONE;
    }
    default:
        // One member without a slot fails the whole layout: the code travels up through the
        // containerOffsets calls, each of which removes the records of its own level.
        return DDS_EXCEPTION_BAD_KIND;
    }
}

// Places members in declaration order from `start`, which is 0 for a struct and the base's size
// for a value type. For required members octet, double, short the offsets are 0, 4 and 12, the end
// is 14 and the size is rounded up to 16.
DDS_ExceptionCode_t structOffsets(DDS_TypeCode *tc, DDS_TypeCodeNode *chain, uint64_t start, uint32_t *size)
{
    if (!sampleAccessInfoNew(tc, tc->_memberCount)) {
        return DDS_EXCEPTION_NO_MEMORY;
    }
    // Kept in 64 bits so that adding a slot to a large offset can't wrap before the range checks
    // see it.
    uint64_t end = start;
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        if (end > 0xFFFFFFFFu) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "type size too big");
            return DDS_EXCEPTION_BAD_TYPECODE;
        }
        uint32_t s = 0;
        DDS_ExceptionCode_t code = memberOffset(tc, i, chain, &s);
        if (code != DDS_EXCEPTION_NONE) {
            return code;
        }
        // A member is aligned to its slot size but to no more than 4, so a double may sit at
        // offset 4 or 12. Code that reads 8-byte values from a sample should copy them rather than
        // rely on 8-byte alignment.
        uint64_t a = s < 4 ? s : 4;
        // A slot of 0 bytes, such as an array with no elements, must not reach the mask below:
        // with a of 0 the mask would be 0 and the offset would fall back to the start of the
        // sample.
        if (a == 0) {
            a = 1;
        }
        // Rounds up to the next multiple of the alignment: with an end of 5 and an alignment of 4,
        // (5 + 3) & ~3 gives 8.
        uint64_t offset = (end + a - 1) & ~(a - 1);
        if (offset > 0xFFFFFFFFu) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, VOX_LOG_ANY_FAILURE_s, "type size too big");
            return DDS_EXCEPTION_BAD_TYPECODE;
        }
        tc->_sampleAccessInfo->memberAccessInfos[i].offset = static_cast<uint32_t>(offset);
        end = offset + s;
    }
    // The size is rounded to a multiple of 4 so that consecutive elements of an array keep their
    // 4-byte alignment.
    uint64_t total = (end + 3) & ~static_cast<uint64_t>(3);
    if (total > kMaxTypeSize) {
        logTooBig(total);
        return DDS_EXCEPTION_BAD_TYPECODE;
    }
    // A struct without members still takes 4 bytes, which gives each element of an array of them
    // an address of its own.
    if (total == 0) {
        total = 4;
    }
    tc->_sampleAccessInfo->typeSize = static_cast<uint32_t>(total);
    *size = static_cast<uint32_t>(total);
    return DDS_EXCEPTION_NONE;
}

DDS_ExceptionCode_t containerOffsetsInChain(DDS_TypeCode *tc, DDS_TypeCodeNode *chain, uint32_t *size)
{
    switch (kindOf(tc)) {
    case DDS_TK_STRUCT:
        return structOffsets(tc, chain, 0, size);
    case DDS_TK_VALUE: {
        uint64_t start = 0;
        // The base is laid out first and its members keep their offsets in the base's own record.
        // The record of the derived type lists only its own members, which begin where the base's
        // rounded size ends: after a base of 12 bytes the first one is at 12.
        DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, nullptr);
        if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
            uint32_t baseSize = 0;
            DDS_ExceptionCode_t code = containerOffsets(base, chain, &baseSize);
            if (code != DDS_EXCEPTION_NONE) {
                return code;
            }
            start = baseSize;
        }
        return structOffsets(tc, chain, start, size);
    }
    case DDS_TK_UNION: {
        // One entry more than there are members: entry 0 is the discriminator, and member i is
        // found at entry i + 1.
        if (!sampleAccessInfoNew(tc, tc->_memberCount + 1)) {
            return DDS_EXCEPTION_NO_MEMORY;
        }
        // The discriminator may be declared through an alias, so it is resolved before its size is
        // looked up.
        DDS_TCKind discriminatorKind = kindOf(resolveAlias(tc->_typeCode));
        // The discriminator's size is rounded up to a multiple of 4: a short takes 4 bytes and a
        // long long 8. The kind is tested first to keep the index inside the size table.
        uint32_t discriminator =
                discriminatorKind < 24 ? (VOXXCdr_TCKind_g_primitiveSizes[discriminatorKind] + 3u) & ~3u : 4u;
        uint64_t largest = 0;
        VOXXCdrMemberAccessInfo *entries = tc->_sampleAccessInfo->memberAccessInfos;
        entries[0].offset = 0;
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            uint32_t s = 0;
            DDS_ExceptionCode_t code = memberOffset(tc, i, chain, &s);
            if (code != DDS_EXCEPTION_NONE) {
                return code;
            }
            // All members overlap at the same offset, right after the discriminator, so only the
            // largest slot counts towards the total. With a long discriminator and members octet
            // and double, both are at 4 and the union takes 4 + 8 = 12 bytes.
            entries[i + 1].offset = discriminator;
            largest = s > largest ? s : largest;
        }
        uint64_t total = (discriminator + largest + 3) & ~static_cast<uint64_t>(3);
        if (total > kMaxTypeSize) {
            logTooBig(total);
            return DDS_EXCEPTION_BAD_TYPECODE;
        }
        tc->_sampleAccessInfo->typeSize = static_cast<uint32_t>(total);
        *size = static_cast<uint32_t>(total);
        return DDS_EXCEPTION_NONE;
    }
    case DDS_TK_SEQUENCE: {
        uint32_t element = 0;
        // Called to lay out the element type; the element's size isn't part of the sequence's
        // slot.
        DDS_ExceptionCode_t code = memberOffset(tc, 0, chain, &element);
        if (code != DDS_EXCEPTION_NONE) {
            return code;
        }
        setSequenceRecord(tc, false);
        *size = 16;
        return DDS_EXCEPTION_NONE;
    }
    case DDS_TK_ARRAY: {
        // The record has no member entries because elements are found by multiplying the index by
        // the element size; only the total is stored.
        if (!sampleAccessInfoNew(tc, 0)) {
            return DDS_EXCEPTION_NO_MEMORY;
        }
        uint32_t element = 0;
        DDS_ExceptionCode_t code = memberOffset(tc, 0, chain, &element);
        if (code != DDS_EXCEPTION_NONE) {
            return code;
        }
        // Multiplied in 64 bits: 16-byte elements times 268435456 is 2^32, which would become 0 in
        // 32 bits and pass the limit. The total isn't rounded, so an array of three shorts takes 6
        // bytes.
        uint64_t total = static_cast<uint64_t>(element) * DDS_TypeCode_element_count(tc, nullptr);
        if (total > kMaxTypeSize) {
            logTooBig(total);
            return DDS_EXCEPTION_BAD_TYPECODE;
        }
        tc->_sampleAccessInfo->typeSize = static_cast<uint32_t>(total);
        *size = static_cast<uint32_t>(total);
        return DDS_EXCEPTION_NONE;
    }
    default:
        return DDS_EXCEPTION_BAD_PARAMETER;
    }
}

// Entry point for laying out one composite type. It stops recursion through the chain, passes the
// work to containerOffsetsInChain and undoes the subtree if that fails.
DDS_ExceptionCode_t containerOffsets(DDS_TypeCode *tc, DDS_TypeCodeNode *chain, uint32_t *size)
{
    if (!inMemory(tc)) {
        return DDS_EXCEPTION_BAD_PARAMETER;
    }
    if (visited(tc, chain)) {
        *size = 4;  // laid out further up: held by reference here
        return DDS_EXCEPTION_NONE;
    }
    // The chain is a linked list of stack nodes, one per active call, so it is valid only while
    // the walk is below this frame and must not be stored.
    DDS_TypeCodeNode node{chain, tc, nullptr};
    DDS_ExceptionCode_t code = containerOffsetsInChain(tc, &node, size);
    if (code != DDS_EXCEPTION_NONE) {
        // The original chain is passed, not &node: with this type already on it, the deletion
        // would take it as visited and return without freeing anything. Ancestors are skipped here
        // and cleaned up by their own calls as the error goes up.
        DDS_TypeCode_delete_sample_access_information_with_node(tc, chain, nullptr);
    }
    return code;
}

void printIndent(DDS_Long depth)
{
    for (DDS_Long i = 0; i < depth; ++i) {
        std::fputc('\t', stdout);
    }
}

// Prints a type and then, one level deeper, the composite types of its members. It reads the
// records made by the layout and creates none, so a type not laid out shows only its name.
void printOffsets(const DDS_TypeCode *in, DDS_Long depth, const DDS_TypeCodeNode *chain)
{
    // The cast only satisfies resolveAlias, which takes a non-const pointer; the walk doesn't
    // modify the type.
    DDS_TypeCode *tc = resolveAlias(const_cast<DDS_TypeCode *>(in));
    // The chain stops types that contain themselves, and the depth limit stops very deep nesting.
    if (tc == nullptr || visited(tc, chain) || depth > 100) {
        return;
    }
    DDS_TypeCodeNode node{const_cast<DDS_TypeCodeNode *>(chain), tc, nullptr};
    const VOXXCdrSampleAccessInfo *info = tc->_sampleAccessInfo;
    DDS_TCKind kind = kindOf(tc);
    if (kind == DDS_TK_VALUE) {
        DDS_TypeCode *base = resolveAlias(DDS_TypeCode_concrete_base_type(tc, nullptr));
        if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
            // The base is printed first and at the same depth, since its members come before the
            // derived ones in the same sample.
            printOffsets(base, depth, &node);
        }
    }
    if (kind != DDS_TK_UNION && kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE) {
        return;
    }
    printIndent(depth);
    std::printf("%s\n", DDS_TypeCodeSupport2_get_type_name_for_logging(tc));
    if (info == nullptr || info->memberAccessInfos == nullptr) {
        return;
    }
    if (kind == DDS_TK_UNION) {
        printIndent(depth);
        std::printf("%u DISCRIMINATOR\n", info->memberAccessInfos[0].offset);
        printIndent(depth);
        // Members share one offset, so a single line stands for them all. A union without members
        // has no entry 1, hence the count test.
        std::printf("%u UNION_MEMBER\n", tc->_memberCount > 0 ? info->memberAccessInfos[1].offset : 0u);
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            printOffsets(tc->_members[i]._typeCode, depth + 1, &node);
        }
        return;
    }
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        printIndent(depth);
        DDS_TypeCode *memberType = resolveAlias(tc->_members[i]._typeCode);
        // The star marks a member whose slot holds a reference, which includes every string,
        // required or not.
        std::printf("%u %s%s\n", info->memberAccessInfos[i].offset,
                    DDS_TypeCodeSupport_isMemberRepresentationPointer(tc, i, nullptr) ? "*" : "",
                    DDS_TypeCodeSupport2_stringifyTypeKind(kindOf(memberType)));
        printOffsets(memberType, depth + 1, &node);
    }
}

/* Kind as the conversion table sees it: an enumeration is a long. */
DDS_TCKind castKind(DDS_TCKind kind)
{
    // Lets enumerations be read and written through the entries for long, as both occupy 4 bytes.
    return kind == DDS_TK_ENUM ? DDS_TK_LONG : kind;
}

// Widens an integer to 64 bits: signed kinds are sign-extended and unsigned ones zero-extended, so
// a short of -1 stays -1 while an octet of 255 becomes 255. memcpy is used because the source may
// not be aligned for its type. Floating-point kinds return false and leave `value` untouched.
bool readSigned(const void *source, DDS_TCKind kind, int64_t *value)
{
    switch (kind) {
    case DDS_TK_SHORT: { int16_t v; std::memcpy(&v, source, 2); *value = v; return true; }
    case DDS_TK_LONG: { int32_t v; std::memcpy(&v, source, 4); *value = v; return true; }
    case DDS_TK_USHORT: case DDS_TK_WCHAR: { uint16_t v; std::memcpy(&v, source, 2); *value = v; return true; }
    case DDS_TK_ULONG: { uint32_t v; std::memcpy(&v, source, 4); *value = v; return true; }
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: {
        uint8_t v; std::memcpy(&v, source, 1); *value = v; return true;
    }
    // Both 8-byte kinds are copied bit for bit. An unsigned value above the signed range looks
    // negative here, but its bits are intact when copyPrimitive writes them out.
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: std::memcpy(value, source, 8); return true;
    default: return false;
    }
}

// States which source kinds each destination accepts. The table is not symmetric, so the argument
// order matters: a ushort may go into a short, but a short may not go into a ushort.
bool allowed(DDS_TCKind destination, DDS_TCKind source)
{
    auto in = [source](std::initializer_list<DDS_TCKind> kinds) {
        for (DDS_TCKind k : kinds) {
            if (k == source) {
                return true;
            }
        }
        return false;
    };
    switch (destination) {
    case DDS_TK_SHORT: return in({DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR});
    case DDS_TK_USHORT: return in({DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR});
    case DDS_TK_LONG:
        return in({DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_BOOLEAN, DDS_TK_CHAR, DDS_TK_OCTET,
                   DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_WCHAR});
    case DDS_TK_ULONG:
        return in({DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_WCHAR});
    case DDS_TK_LONGLONG:
        return in({DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_CHAR, DDS_TK_OCTET, DDS_TK_LONGLONG,
                   DDS_TK_ULONGLONG, DDS_TK_WCHAR});
    case DDS_TK_ULONGLONG:
        return in({DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_CHAR, DDS_TK_OCTET,
                   DDS_TK_ULONGLONG, DDS_TK_WCHAR});
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: return in({DDS_TK_LONG});
    case DDS_TK_WCHAR: return in({DDS_TK_LONG, DDS_TK_CHAR, DDS_TK_WCHAR});
    case DDS_TK_DOUBLE: return in({DDS_TK_FLOAT, DDS_TK_DOUBLE});
    case DDS_TK_LONGDOUBLE: return in({DDS_TK_LONGDOUBLE});
    // Kinds without a case can't be destinations; float is one, though it is accepted as a source
    // for double.
    default: return false;
    }
}

}  // namespace

extern "C" {

// Lays out a type and everything it contains. The same code goes to the return value and to `ex`;
// after a failure in the layout, the records of the type and its subtree have been removed.
DDS_ExceptionCode_t DDS_TypeCode_generate_offsets(DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    switch (inMemory(self) ? kindOf(self) : DDS_TK_NULL) {
    case DDS_TK_STRUCT: case DDS_TK_UNION: case DDS_TK_SEQUENCE: case DDS_TK_ARRAY: case DDS_TK_ALIAS:
    case DDS_TK_VALUE: case DDS_TK_SPARSE:
        break;
    default:
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return DDS_EXCEPTION_BAD_PARAMETER;
    }
    uint32_t size = 0;
    DDS_ExceptionCode_t code = containerOffsets(self, nullptr, &size);
    setEx(ex, code);
    return code;
}

void DDS_TypeCode_delete_sample_access_information(DDS_TypeCode *self, DDS_ExceptionCode_t *ex)
{
    // A null chain makes `self` the root of the walk.
    DDS_TypeCode_delete_sample_access_information_with_node(self, nullptr, ex);
}

// Frees records and plug-ins below a type, skipping types already on the chain so that recursive
// types end. The chain holds ancestors only, so a type shared by two members is visited twice; the
// second visit finds its pointers cleared.
void DDS_TypeCode_delete_sample_access_information_with_node(
        DDS_TypeCode *self, DDS_TypeCodeNode *chain, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    DDS_TypeCode *tc = resolveAlias(self);
    if (tc == nullptr || visited(tc, chain)) {
        return;
    }
    DDS_TypeCodeNode node{chain, tc, nullptr};
    switch (kindOf(tc)) {
    case DDS_TK_VALUE: {
        DDS_TypeCode *base = resolveAlias(DDS_TypeCode_concrete_base_type(tc, nullptr));
        if (base != nullptr && kindOf(base) != DDS_TK_NULL) {
            DDS_TypeCode_delete_sample_access_information_with_node(base, &node, nullptr);
        }
    }
        // A value type is a struct with a base: once the base is done, its own record and members
        // are handled by the struct case.
        [[fallthrough]];
    case DDS_TK_STRUCT: case DDS_TK_UNION:
        freeRecord(tc);
        freeTypePlugin(tc);
        // The members themselves are untouched by the frees above, so they can still be walked
        // after the container's record is gone.
        for (uint32_t i = 0; i < tc->_memberCount; ++i) {
            DDS_TypeCode_delete_sample_access_information_with_node(tc->_members[i]._typeCode, &node, nullptr);
        }
        return;
    case DDS_TK_ENUM:
        freeRecord(tc);
        return;
    case DDS_TK_SEQUENCE: case DDS_TK_ARRAY:
        freeRecord(tc);
        freeTypePlugin(tc);
        DDS_TypeCode_delete_sample_access_information_with_node(tc->_typeCode, &node, nullptr);
        return;
    default:
        // Strings and primitives keep their shared records. An optional primitive member also
        // keeps the shared type code that memberOffset gave it; deletion doesn't bring back the
        // earlier one.
        return;
    }
}

void DDS_TypeCode_print_offsets(const DDS_TypeCode *self, DDS_Long depth, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr || depth < 0) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return;
    }
    printOffsets(self, depth, nullptr);
}

// Decides whether a member's slot holds a 4-byte reference or the value itself. The layout and the
// printing both ask here, and the offsets already stored depend on the answer, so a member's flags
// must not change without a new layout.
DDS_Boolean DDS_TypeCodeSupport_isMemberRepresentationPointer(
        const DDS_TypeCode *self, DDS_UnsignedLong index, DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (!inMemory(self) || index >= self->_memberCount) {
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TypeCode *memberType = self->_members[index]._typeCode;
    DDS_TCKind memberKind = inMemory(memberType) ? kindOf(memberType) : DDS_TK_NULL;
    // Tested before the union case, because text is held by reference in a union as well.
    if (memberKind == DDS_TK_STRING || memberKind == DDS_TK_WSTRING) {
        return DDS_BOOLEAN_TRUE;
    }
    // Other union members are stored inline: they share one area, and the optional rule below
    // doesn't apply to them.
    if (kindOf(self) == DDS_TK_UNION) {
        return DDS_BOOLEAN_FALSE;
    }
    // Key members are required whatever their flags say.
    bool required = DDS_TypeCode_is_member_required(self, index, nullptr) || DDS_TypeCode_is_member_key(self, index, nullptr);
    return required ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
}

// Copies one primitive value and converts it when the kinds differ. On false an error has been
// logged and the destination is unchanged. Integers go through a 64-bit intermediate; double and
// long double have branches of their own.
DDS_Boolean DDS_TypeCodeSupport2_copyPrimitive(
        void *destination, const void *source, DDS_TCKind destinationKind, DDS_TCKind sourceKind)
{
    DDS_TCKind to = castKind(destinationKind);
    DDS_TCKind from = castKind(sourceKind);
    if (destination == nullptr || source == nullptr || !allowed(to, from)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_DYNAMICDATA2_CAST_NOT_ALLOWED_ss,
                         DDS_TypeCodeSupport2_stringifyTypeKind(from), DDS_TypeCodeSupport2_stringifyTypeKind(to));
        return DDS_BOOLEAN_FALSE;
    }
    if (to == DDS_TK_DOUBLE) {
        double d = 0;
        // The table admits only float and double as sources here, so the other branch is a plain
        // copy of a double.
        if (from == DDS_TK_FLOAT) {
            float f;
            std::memcpy(&f, source, sizeof f);
            d = f;
        } else {
            std::memcpy(&d, source, sizeof d);
        }
        std::memcpy(destination, &d, sizeof d);
        return DDS_BOOLEAN_TRUE;
    }
    if (to == DDS_TK_LONGDOUBLE) {
        // Only another long double is accepted, so its 16 bytes are copied without interpretation.
        std::memcpy(destination, source, 16);
        return DDS_BOOLEAN_TRUE;
    }
    int64_t value = 0;
    // The result can be ignored: `allowed` lets no floating-point source through to the
    // destinations that remain.
    readSigned(source, from, &value);
    // Truncation to the destination's width keeps the low bytes (two's complement).
    uint64_t bits = static_cast<uint64_t>(value);
    // For example, a long of 300 is 0x12C, and stored into an octet it keeps 0x2C, which is 44. A
    // long of -1 stored into a long long was sign-extended by readSigned and stays -1.
    switch (primitiveSlot(to)) {
    case 1: { uint8_t v = static_cast<uint8_t>(bits); std::memcpy(destination, &v, 1); break; }
    case 2: { uint16_t v = static_cast<uint16_t>(bits); std::memcpy(destination, &v, 2); break; }
    case 4: { uint32_t v = static_cast<uint32_t>(bits); std::memcpy(destination, &v, 4); break; }
    default: std::memcpy(destination, &bits, 8); break;
    }
    return DDS_BOOLEAN_TRUE;
}

const char *DDS_TypeCodeSupport2_stringifyTypeKind(DDS_TCKind kind)
{
    // Indexed by the numeric value of the kind, so the order must match the DDS_TCKind
    // enumeration.
    static const char *const names[] = {
            "DDS_TK_NULL", "DDS_TK_SHORT", "DDS_TK_LONG", "DDS_TK_USHORT", "DDS_TK_ULONG", "DDS_TK_FLOAT",
            "DDS_TK_DOUBLE", "DDS_TK_BOOLEAN", "DDS_TK_CHAR", "DDS_TK_OCTET", "DDS_TK_STRUCT", "DDS_TK_UNION",
            "DDS_TK_ENUM", "DDS_TK_STRING", "DDS_TK_SEQUENCE", "DDS_TK_ARRAY", "DDS_TK_ALIAS", "DDS_TK_LONGLONG",
            "DDS_TK_ULONGLONG", "DDS_TK_LONGDOUBLE", "DDS_TK_WCHAR", "DDS_TK_WSTRING", "DDS_TK_VALUE"};
    // The unsigned cast turns a negative value into a large one, so a single comparison rejects
    // both ends of the range.
    unsigned k = static_cast<unsigned>(kind);
    return k < sizeof names / sizeof names[0] ? names[k] : "Unknown Type Kind";
}

const char *DDS_TypeCodeSupport2_get_type_name_for_logging(const DDS_TypeCode *self)
{
    DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
    const char *name = self != nullptr ? DDS_TypeCode_name(self, &ex) : nullptr;
    // A name that can't be had becomes "unknown", so the result can go straight to a %s; the
    // exception code is dropped on purpose.
    return name != nullptr ? name : "unknown";
}

}  // extern "C"

namespace {

// A union's initialize callback in the shape of the type plug-in's (its third argument, reserved
// there, carries the {current, wanted} discriminator pair when there is one).
VOXBoolean initializeUnionPlugin(void *value, struct VOXCdrTypeCode *type, void *reserved, void *context,
                                 void *pluginData)
{
    return DDS_DynamicData2Interpreter_initializeUnion(value, type, static_cast<const DDS_Long *>(reserved), context,
                                                       pluginData);
}

// Gives each composite type in a tree a plug-in whose callback initialises samples of it. It
// returns 0 for success and 1 for failure, the reverse of the bool helpers above.
int initializeTypePluginWNode(DDS_TypeCode *tc, DDS_TypeCodeNode *chain, int depth)
{
    tc = resolveAlias(tc);
    // A type with nothing to set up counts as success, as does one already on the chain, whose
    // plug-in was attached before the walk went down.
    if (tc == nullptr || visited(tc, chain)) {
        return 0;
    }
    if (depth > 100) {
        // Unlike printOffsets, which just stops at this depth, too deep a tree is an error here,
        // since types further down would be left without a plug-in.
        return 1;
    }
    const DDS_TCKind kind = kindOf(tc);
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE && kind != DDS_TK_UNION && kind != DDS_TK_SEQUENCE &&
        kind != DDS_TK_ARRAY) {
        return 0;
    }
    // An existing plug-in is kept, so a type reached by several paths gets one, and a repeated
    // call allocates nothing new. The walk still continues into the members.
    if (tc->_typePlugin == nullptr) {
        VOXXCdrTypePlugin *plugin = nullptr;
        if (!VOXOsapiHeap_allocateStructure(&plugin, VOXXCdrTypePlugin)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_OUT_OF_RESOURCES_s, "allocating typePlugin");
            return 1;
        }
        std::memset(plugin, 0, sizeof *plugin);
        // Unions need their own callback because they can be given a discriminator pair; the other
        // kinds share the general member initialiser.
        plugin->initializeSampleWithTypeCode =
                kind == DDS_TK_UNION ? initializeUnionPlugin : DDS_DynamicData2Interpreter_initializeMember;
        // Attached before the recursion. If a nested type fails, this plug-in remains and is
        // released by DDS_TypeCode_delete_sample_access_information.
        tc->_typePlugin = plugin;
    }
    DDS_TypeCodeNode node{chain, tc, nullptr};
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY) {
        if (initializeTypePluginWNode(tc->_typeCode, &node, depth + 1) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s,
                             "collection member type plugin");
            return 1;
        }
        return 0;
    }
    if (kind == DDS_TK_VALUE) {
        DDS_TypeCode *base = resolveAlias(DDS_TypeCode_concrete_base_type(tc, nullptr));
        if (base != nullptr && kindOf(base) != DDS_TK_NULL && initializeTypePluginWNode(base, &node, depth + 1) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s,
                             "base types's member type plugins");
            return 1;
        }
    }
    // Each level logs its own failure, so one nested error leaves a line for each container on the
    // way up.
    for (uint32_t i = 0; i < tc->_memberCount; ++i) {
        if (initializeTypePluginWNode(tc->_members[i]._typeCode, &node, depth + 1) != 0) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_INITIALIZE_FAILURE_s, "member type plugins");
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Run it after DDS_TypeCode_generate_offsets: the layout clears the plug-in pointer of nested
// structs, unions and value types, so plug-ins made earlier would be lost. The programs argument
// isn't used. Returns 0 on success.
int DDS_TypeCodeSupport2_initializeTypePlugin(DDS_TypeCode *type, const VOXXCdrInterpreterPrograms *)
{
    if (type == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DYNAMICDATA, DDS_LOG_BAD_PARAMETER_s, "type");
        return 1;
    }
    return initializeTypePluginWNode(type, nullptr, 0);
}
