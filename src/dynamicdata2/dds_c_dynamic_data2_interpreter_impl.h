/* Interpreter-callback helpers used inside the library (the engine) and by its tests: no
 * installed header declares them. */
#ifndef dynamicdata2_dds_c_dynamic_data2_interpreter_impl_h
#define dynamicdata2_dds_c_dynamic_data2_interpreter_impl_h

#include "redevadi/dynamicdata2/dds_c_dynamic_data2_interpreter.h"

DDS_EXTERN_C_BEGIN

/* The interpreter context for one call over a sample whose memory the context names. */
DDSCDllExport void DDS_DynamicData2Interpreter_initializeContext(
        struct VOXXCdrProgramContext *context, struct DDS_DynamicData2MemoryContext *memory);

/* The record of the sequence in a slot: inline, or behind the slot's reference for an optional
 * member (created when `allocate`). NULL when there is none. */
DDSCDllExport struct DDS_DynamicData2SequenceMember *DDS_DynamicData2Interpreter_sequenceRecord(
        void *container, uint32_t offset, const DDS_TypeCodeMember *member, DDS_Boolean allocate,
        struct ZIZOInlineMemory **manager);

DDS_EXTERN_C_END

#endif
