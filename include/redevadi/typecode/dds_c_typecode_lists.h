/* Process-wide, reference-counted lists of the TypeCode factory: shared TypeCode copies and
 * interpreter programs. A holder asserts an entry (finds or makes it, one reference) and removes it
 * when done (drops one reference); an entry is finalized when its count reaches zero. Both lists
 * are guarded by the factory mutex (DDS_TypeCodeFactory_lock); the _w_lock forms take a flag that
 * says the caller already holds it. */
#ifndef redevadi_typecode_dds_c_typecode_lists_h
#define redevadi_typecode_dds_c_typecode_lists_h

#include "redevadi/typecode/dds_c_typecode_factory.h"

/* Key of a caller: 16 hash octets, how many of them count, and a flag (bit 0 compared). */
struct DDS_TypeCodeFactoryHash {
    DDS_Octet value[16];
    DDS_Octet length;
    DDS_Octet flag;
};

typedef DDS_TypeCode *(*DDS_TypeCodeFactoryCreateTcFunction)(const DDS_TypeCode *tc, DDS_Long optimizationLevel);
typedef void (*DDS_TypeCodeFactoryDestroyTcFunction)(DDS_TypeCode *tc);

/* An entry of the TypeCode list; holders read `type_code`. */
struct DDS_TypeCodeFactoryTypeCodeData {
    DDS_TypeCode *type_code;
    DDS_Octet hash[16];
    DDS_Octet hash_length;
    DDS_Octet hash_flag;
    DDS_Octet creator_id;
    DDS_Long optimization_level;
    DDS_TypeCodeFactoryDestroyTcFunction destroy;
    DDS_Long ref_count;
};
typedef struct DDS_TypeCodeFactoryTypeCodeData DDS_TypeCodeFactoryTypeCodeData;

/* Program-generation property of the interpreter: 32 octets compared bytewise. The default has
 * flags 0 to 9 set, flag 10 clear, the value 8, no reference and the bound 0x7fffffff. */
struct DDS_TypeCodeProgramsGenProperty {
    DDS_Octet flags[11];
    DDS_Octet reserved[3];
    DDS_UnsignedShort value;
    void *reference;
    DDS_Long bound;
    DDS_Long reserved2;
};

/* The leading members of the interpreter's programs record, and the record the interpreter made
 * (through the program hooks). */
struct DDS_TypeCodeFactoryPrograms {
    const DDS_TypeCode *top_level_type_code;
    const DDS_TypeCode *type_code;
    struct DDS_TypeCodeProgramsGenProperty gen_property;
    DDS_UnsignedLong program_kind_mask;
    void *interpreter_programs;
};

/* An entry of the program list; it begins with the programs. */
struct DDS_TypeCodeFactoryTypeCodeProgramsData {
    struct DDS_TypeCodeFactoryPrograms programs;
    DDS_Long ref_count;
    DDS_UnsignedLong compliance_mask;
};
typedef struct DDS_TypeCodeFactoryTypeCodeProgramsData DDS_TypeCodeFactoryTypeCodeProgramsData;

/* What the interpreter provides to build programs. initialize builds the kinds asked for from the
 * type code (bound: the programs of the enclosing type, or NULL) and sets program_kind_mask;
 * assert_programs extends existing programs; finalize must accept programs whose initialize failed;
 * compliance_mask reports the process XTypes compliance mask (NULL: 0). */
struct DDS_TypeCodeFactoryProgramHooks {
    DDS_Boolean (*initialize)(struct DDS_TypeCodeFactoryPrograms *programs,
                              const struct DDS_TypeCodeFactoryPrograms *bound, DDS_UnsignedLong kinds);
    DDS_Boolean (*assert_programs)(struct DDS_TypeCodeFactoryPrograms *programs, DDS_UnsignedLong kinds);
    void (*finalize)(struct DDS_TypeCodeFactoryPrograms *programs);
    DDS_UnsignedLong (*compliance_mask)(void);
};

DDS_EXTERN_C_BEGIN

/* Orders of the two lists: creator id, hash flag bit 0, hash length, hash octets, optimization
 * level; top-level type code and type code (by address), compliance mask, generation property.
 * Negative, 0 or positive. */
DDSCDllExport int DDS_TypeCodeFactoryTypeCodeData_compare(const struct DDS_TypeCodeFactoryTypeCodeData *left,
                                                          const struct DDS_TypeCodeFactoryTypeCodeData *right);
DDSCDllExport int DDS_TypeCodeFactoryTypeCodeProgramsData_compare(
        const struct DDS_TypeCodeFactoryTypeCodeProgramsData *left,
        const struct DDS_TypeCodeFactoryTypeCodeProgramsData *right);
/* Calls the destroy callback on the entry's type code and clears the entry (count 0). */
DDSCDllExport void DDS_TypeCodeFactoryTypeCodeData_finalize(struct DDS_TypeCodeFactoryTypeCodeData *self);
/* Finalizes the programs and returns them to their initial state (count 0, default generation
 * property); the compliance mask stays. */
DDSCDllExport void DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(struct DDS_TypeCodeFactoryTypeCodeProgramsData *self);
DDSCDllExport void DDS_TypeCodeProgramsGenProperty_get_default(struct DDS_TypeCodeProgramsGenProperty *property);
/* Installs the interpreter's hooks (copied); NULL removes them. Until hooks are installed every
 * program assert fails. */
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_set_program_hooksI(
        DDS_TypeCodeFactory *self, const struct DDS_TypeCodeFactoryProgramHooks *hooks);

DDSCDllExport DDS_TypeCodeFactoryTypeCodeData *DDS_TypeCodeFactory_assert_tc_in_global_list(
        DDS_TypeCodeFactory *self, DDS_Boolean *already_existed, DDS_Octet creator_id, DDS_Long optimization_level,
        const struct DDS_TypeCodeFactoryHash *key, const DDS_TypeCode *type_code,
        DDS_TypeCodeFactoryCreateTcFunction create, DDS_TypeCodeFactoryDestroyTcFunction destroy);
DDSCDllExport void DDS_TypeCodeFactory_remove_tc_from_global_list(
        DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeData *entry);
DDSCDllExport DDS_UnsignedLong DDS_TypeCodeFactory_get_global_list_typecode_count(DDS_TypeCodeFactory *self);
DDSCDllExport DDS_UnsignedLong DDS_TypeCodeFactory_get_global_list_program_count(DDS_TypeCodeFactory *self);

DDSCDllExport DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_programs_in_global_list(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *type_code,
        const struct DDS_TypeCodeProgramsGenProperty *property, DDS_UnsignedLong program_kinds);
DDSCDllExport DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_programs_in_global_list_w_lock(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *type_code,
        const struct DDS_TypeCodeProgramsGenProperty *property, DDS_UnsignedLong program_kinds, DDS_Boolean lock_held);
DDSCDllExport DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_bound_programs_in_global_list(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *type_code, DDS_TypeCodeFactoryTypeCodeProgramsData *bound);
DDSCDllExport DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_bound_programs_in_global_list_w_lock(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *type_code, DDS_TypeCodeFactoryTypeCodeProgramsData *bound,
        DDS_Boolean lock_held);
DDSCDllExport void DDS_TypeCodeFactory_remove_programs_from_global_list(
        DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeProgramsData *entry);
DDSCDllExport void DDS_TypeCodeFactory_remove_programs_from_global_list_w_lock(
        DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeProgramsData *entry, DDS_Boolean lock_held);
DDSCDllExport DDS_Boolean DDS_TypeCodeFactory_expand_programs_in_global_list(
        DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeProgramsData *entry, DDS_UnsignedLong program_kinds);
DDSCDllExport void DDS_TypeCodeFactory_finalize_type_code_programs_from_global_list(
        DDS_TypeCodeFactory *self, const DDS_TypeCode *type_code);

/* Teardown of the factory: every entry still listed is finalized, programs first. */
DDSCDllExport void DDS_TypeCodeFactory_finalize_global_listsI(DDS_TypeCodeFactory *self);

DDS_EXTERN_C_END

#endif
