/* The interpreter's side of the TypeCode factory's shared program list: the hooks through which
 * the list builds, extends and releases interpreter programs for its entries. */
#ifndef redevadi_interpreter_dds_c_program_hooks_h
#define redevadi_interpreter_dds_c_program_hooks_h

#include "cdr/cdr_interpreter.h"
#include "redevadi/typecode/dds_c_typecode_lists.h"

DDS_EXTERN_C_BEGIN

/* The hooks the factory installs when it creates its lists. */
DDSCDllExport const struct DDS_TypeCodeFactoryProgramHooks *DDS_Interpreter_get_program_hooksI(void);

/* The interpreter programs of a program-list entry (NULL for NULL). */
DDSCDllExport struct VOXXCdrInterpreterPrograms *DDS_TypeCodeFactoryTypeCodeProgramsData_get_interpreter_programsI(
        const DDS_TypeCodeFactoryTypeCodeProgramsData *entry);

/* The list entry whose programs these are (what DDS_TypeCodeFactory_remove_programs_from_global_list
 * takes back); NULL for NULL. */
DDSCDllExport DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactoryTypeCodeProgramsData_from_interpreter_programsI(
        const struct VOXXCdrInterpreterPrograms *programs);

DDS_EXTERN_C_END

#endif
