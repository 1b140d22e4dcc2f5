/*
 * Connects the TypeCode factory's shared program list to the CDR interpreter through a table of
 * callbacks with which the list builds, extends and releases interpreter programs. Programs live
 * inside an OwnedPrograms block that also records their list entry, so either one can be found
 * from the other. Building comes first and stores the pointer and kind mask in the entry;
 * extending refreshes the mask, and releasing clears both.
 */
#include "typecode/dds_c_program_hooks.h"

#include <cstddef>
#include <cstring>

#include "osapi/osapi_heap.h"

// The list's generation property and the interpreter's are the same 32 octets.
static_assert(offsetof(DDS_TypeCodeFactoryTypeCodeProgramsData, programs) == 0,
              "a list entry begins with its programs");
static_assert(sizeof(DDS_TypeCodeProgramsGenProperty) == sizeof(VOXXCdrInterpreterProgramsGenProperty),
              "generation properties must have one layout");

namespace {

// The interpreter's programs of one list entry, with the way back to the entry (a list entry
// begins with its DDS_TypeCodeFactoryPrograms).
struct OwnedPrograms {
    // Must stay the first member: the list entry stores a pointer to this field, and both
    // finalizePrograms and the reverse lookup cast that pointer back to OwnedPrograms.
    VOXXCdrInterpreterPrograms programs;
    DDS_TypeCodeFactoryTypeCodeProgramsData *entry;
};

VOXXCdrInterpreterPrograms *interpreterPrograms(const DDS_TypeCodeFactoryPrograms *programs)
{
    return programs != nullptr ? static_cast<VOXXCdrInterpreterPrograms *>(programs->interpreter_programs) : nullptr;
}

DDS_Boolean initializePrograms(DDS_TypeCodeFactoryPrograms *programs, const DDS_TypeCodeFactoryPrograms *bound,
                               DDS_UnsignedLong kinds)
{
    OwnedPrograms *owned = nullptr;
    if (programs == nullptr || !VOXOsapiHeap_allocateStructure(&owned, OwnedPrograms)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Relies on the caller passing the programs that begin a list entry; the offset assertion
    // above is what makes this cast land on the entry.
    owned->entry = reinterpret_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(programs);
    VOXXCdrInterpreterPrograms *made = &owned->programs;
    // The interpreter never changes the type code; the list hands it out as const.
    auto *typeCode = const_cast<DDS_TypeCode *>(programs->type_code);
    VOXBoolean ok;
    // Programs already built for the bound type are the starting point if there are any; otherwise
    // generation starts from this entry's own property.
    if (bound != nullptr && interpreterPrograms(bound) != nullptr) {
        ok = VOXXCdrInterpreterPrograms_initializeFromPrograms(made, typeCode, interpreterPrograms(bound), kinds);
    } else {
        VOXXCdrInterpreterProgramsGenProperty property;
        std::memcpy(&property, &programs->gen_property, sizeof property);
        ok = VOXXCdrInterpreterPrograms_initialize(made, typeCode, &property, kinds);
    }
    // Stored even when building failed, so that finalizePrograms can still find and release the
    // block. The mask is 0 in that case.
    programs->interpreter_programs = made;
    programs->program_kind_mask = ok ? made->programKindMask : 0;
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean assertPrograms(DDS_TypeCodeFactoryPrograms *programs, DDS_UnsignedLong kinds)
{
    VOXXCdrInterpreterPrograms *made = interpreterPrograms(programs);
    if (made == nullptr || !VOXXCdrInterpreterPrograms_assertPrograms(made, kinds)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Reached on success only, so a failed extension leaves the entry's previous mask in place.
    programs->program_kind_mask = made->programKindMask;
    return DDS_BOOLEAN_TRUE;
}

void finalizePrograms(DDS_TypeCodeFactoryPrograms *programs)
{
    VOXXCdrInterpreterPrograms *made = interpreterPrograms(programs);
    if (made == nullptr) {
        return;
    }
    // The interpreter finalizes its programs before the block that contains them is freed.
    // Clearing the pointer afterwards makes a second call return early.
    VOXXCdrInterpreterPrograms_finalize(made);
    VOXOsapiHeap_freeStructure(reinterpret_cast<OwnedPrograms *>(made));
    programs->interpreter_programs = nullptr;
    programs->program_kind_mask = 0;
}

DDS_UnsignedLong complianceMask()
{
    return VOXXCdrInterpreter_getGlobalXtypeComplianceMask();
}

const DDS_TypeCodeFactoryProgramHooks kHooks = {initializePrograms, assertPrograms, finalizePrograms, complianceMask};

}  // namespace

extern "C" {

const struct DDS_TypeCodeFactoryProgramHooks *DDS_Interpreter_get_program_hooksI(void)
{
    return &kHooks;
}

struct VOXXCdrInterpreterPrograms *DDS_TypeCodeFactoryTypeCodeProgramsData_get_interpreter_programsI(
        const DDS_TypeCodeFactoryTypeCodeProgramsData *entry)
{
    return entry != nullptr ? interpreterPrograms(&entry->programs) : nullptr;
}

DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactoryTypeCodeProgramsData_from_interpreter_programsI(
        const struct VOXXCdrInterpreterPrograms *programs)
{
    return programs != nullptr ? reinterpret_cast<const OwnedPrograms *>(programs)->entry : nullptr;
}

}  // extern "C"
