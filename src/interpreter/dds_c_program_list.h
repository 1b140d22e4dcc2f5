/* The TypeCode factory's shared program list as the type plug-ins use it: assert (find or make
 * the programs of a type code, one reference) and remove (drop that reference). */
#ifndef redevadi_interpreter_dds_c_program_list_h
#define redevadi_interpreter_dds_c_program_list_h

#include "cdr/cdr_interpreter.h"
#include "typecode/dds_c_typecode_factory.h"

struct DDS_TypeCodeFactoryTypeCodeProgramsData;

DDS_EXTERN_C_BEGIN

DDSCDllExport struct DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_programs_in_global_list(
        DDS_TypeCodeFactory *self, DDS_TypeCode *type, const struct VOXXCdrInterpreterProgramsGenProperty *property,
        DDS_UnsignedLong program_kinds);
DDSCDllExport void DDS_TypeCodeFactory_remove_programs_from_global_list(
        DDS_TypeCodeFactory *self, struct DDS_TypeCodeFactoryTypeCodeProgramsData *entry);

DDS_EXTERN_C_END

#endif
