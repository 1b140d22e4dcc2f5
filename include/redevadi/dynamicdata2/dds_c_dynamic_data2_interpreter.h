/* Callbacks through which the core's XCDR interpreter reaches the values of a dynamic sample that
 * are not plain inline fields: strings (a slot holding a reference to the characters), sequences
 * (a sequence member record, or a reference to one for an optional sequence) and optional members
 * (a slot holding a reference to the value). Every buffer comes from the sample's inline memory,
 * which the interpreter context's memoryContext names (a DDS_DynamicData2MemoryContext). */
#ifndef redevadi_dynamicdata2_dds_c_dynamic_data2_interpreter_h
#define redevadi_dynamicdata2_dds_c_dynamic_data2_interpreter_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/typecode/dds_c_typecode.h"
#include "cdr/cdr_interpreter.h"

struct ZIZOInlineMemory;

struct DDS_DynamicData2MemoryContext {
    struct ZIZOInlineMemory **memory_manager_field;  /* the engine's manager field */
    DDS_Boolean initialize_reserved;                 /* reserved values are initialized at once */
};

DDS_EXTERN_C_BEGIN

DDSCDllExport struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_getStringValuePointer(
        void *container, uint32_t *length, uint32_t offset, void *reserved, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, VOXBoolean allocate, void *context);
DDSCDllExport struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_getWstringValuePointer(
        void *container, uint32_t *length, uint32_t offset, void *reserved, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, VOXBoolean allocate, void *context);
/* Room for `size` characters including the terminator (wide characters for the wide variant). */
DDSCDllExport struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setStringLength(
        uint8_t *failed, void *container, uint32_t size, uint32_t offset, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, VOXBoolean allocate, VOXBoolean sizeToCount, VOXBoolean initialize,
        void *context);
DDSCDllExport struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setWstringLength(
        uint8_t *failed, void *container, uint32_t size, uint32_t offset, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, VOXBoolean allocate, VOXBoolean sizeToCount, VOXBoolean initialize,
        void *context);
/* Empties a string or optional slot, releasing its buffer with `release`. */
DDSCDllExport void DDS_DynamicData2Interpreter_finalizeMember(
        void *container, uint32_t offset, const DDS_TypeCodeMember *member, VOXBoolean release, void *context);
DDSCDllExport struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_getOptionalMemberValuePointer(
        void *container, uint32_t *length, uint32_t offset, void *reserved, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, VOXBoolean allocate, void *context);
DDSCDllExport struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_getSequenceMemberValuePointer(
        void *container, uint32_t *count, uint32_t offset, void *reserved, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, VOXBoolean allocate, void *context);
DDSCDllExport struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setSequenceMemberElementCount(
        uint8_t *failed, void *container, uint32_t count, uint32_t offset, DDS_TypeCode *type,
        const DDS_TypeCodeMember *member, void *context, uint32_t elementSize);
DDSCDllExport void DDS_DynamicData2Interpreter_finalizeSequence(
        void *container, uint32_t offset, const DDS_TypeCodeMember *member, VOXBoolean release, void *context);

/* Element-count callbacks of sequences whose element size is fixed by the variant (Pointers: one
 * 4-byte reference per string element; Sequences: one 16-byte sequence record per element; NBytes:
 * the element type's sample size). */
#define DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(SUFFIX) \
    DDSCDllExport struct VOXXCdrMemberValue DDS_DynamicData2Interpreter_setSequenceMemberElementCount##SUFFIX( \
            uint8_t *failed, void *container, uint32_t count, uint32_t offset, DDS_TypeCode *type, \
            const DDS_TypeCodeMember *member, void *context);
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(1Byte)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(2Bytes)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(4Bytes)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(8Bytes)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(16Bytes)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(Pointers)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(Sequences)
DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT(NBytes)
#undef DDS_DYNAMIC_DATA2_ELEMENT_COUNT_VARIANT
/* Type-plug-in initialize callbacks (the shape of VOXXCdrTypePlugin's initializeSampleWithTypeCode):
 * a nested value gets its initial state; a union given the pair {current, wanted} discriminator
 * releases its current member and selects the wanted one (equal values: nothing to do), without a
 * pair it selects its initial member. context is the interpreter's program context. */
DDSCDllExport VOXBoolean DDS_DynamicData2Interpreter_initializeMember(void *value, struct VOXCdrTypeCode *type,
                                                                     void *reserved, void *context,
                                                                     void *plugin_data);
DDSCDllExport VOXBoolean DDS_DynamicData2Interpreter_initializeUnion(void *value, struct VOXCdrTypeCode *type,
                                                                    const DDS_Long *discriminators, void *context,
                                                                    void *plugin_data);

DDS_EXTERN_C_END

#endif
