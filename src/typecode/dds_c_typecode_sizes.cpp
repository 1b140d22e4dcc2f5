/* Serialized sample sizes of a type: obtained from the core's interpreted type plug-in over the
 * type's interpreter programs from the factory's shared program list, as a registered type's
 * plug-in would compute them. Non-aggregated types are measured as the only member of a temporary
 * final struct. */
#include "redevadi/typecode/dds_c_typecode.h"

#include "cdr/cdr_interpreter.h"
#include "common/dds_c_representation_check.h"
#include "dave/type/dave_type_plugin.h"
#include "typecode/dds_c_program_hooks.h"
#include "redevadi/typecode/dds_c_typecode_factory.h"
#include "redevadi/typecode/dds_c_typecode_lists.h"
#include "typecode/typecode_impl.h"

using namespace redevadi::typecode;

namespace {

// These two program kinds are bits that can be combined: a request may need both, and an entry's
// program_kind_mask is tested against them.
constexpr DDS_UnsignedLong kProgramMax = DDS_TYPECODE_PROGRAM_MAX_SIZE;
constexpr DDS_UnsignedLong kProgramMin = DDS_TYPECODE_PROGRAM_MIN_SIZE;
// Little-endian encapsulation ids, one for each encoding version. Id 1 falls under the `<= 3` test
// that selects XCDR1 in the measuring function, and id 7 does not.
constexpr DDS_UnsignedShort kEncapsulationCdrLe = 1;
constexpr DDS_UnsignedShort kEncapsulationCdr2Le = 7;

// Aliases are not in this list, so an alias of a struct counts as non-aggregated unless the caller
// resolves it first.
bool isAggregated(DDS_TCKind kind)
{
    return kindIn(kind, {DDS_TK_STRUCT, DDS_TK_UNION, DDS_TK_VALUE, DDS_TK_SPARSE});
}

// What one call made and must release: the in-memory copy, the wrapper struct, the programs taken.
struct Owned {
    // Must be set before `programs` is, because the destructor hands it to the call that gives the
    // programs back.
    DDS_TypeCodeFactory *factory = nullptr;
    DDS_TypeCode *copy = nullptr;
    DDS_TypeCode *wrapper = nullptr;
    DDS_TypeCodeFactoryTypeCodeProgramsData *programs = nullptr;

    Owned() = default;
    // Not copyable: two holders of the same pointers would release them twice.
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    // Runs on each return path of the measuring function, so its early returns need no cleanup of
    // their own. The programs go first because they were requested for a typecode that may be the
    // copy or the wrapper destroyed right after them.
    ~Owned()
    {
        if (programs != nullptr) {
            DDS_TypeCodeFactory_remove_programs_from_global_list(factory, programs);
        }
        if (copy != nullptr) {
            DDS_TypeCodeFactory_destroy_tc(copy);
        }
        if (wrapper != nullptr) {
            DDS_TypeCodeFactory_destroy_tc(wrapper);
        }
    }
};

}  // namespace

extern "C" {

// Measures one type by turning it into something the interpreted plug-in accepts: a serialized
// typecode is cloned, an alias is resolved for its kind, and a non-aggregated, non-primitive type
// is wrapped. Programs are then found or requested, a plug-in context is built on the stack, and
// the matching size function is called. A return of 0 reports a failure, with the reason logged.
// `programs` is an optional entry lent by the caller, and `key` matters just for a request of the
// maximum alone.
DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_sizes(
        const DDS_TypeCode *self, DDS_UnsignedLong program_kind, DDS_Boolean key, DDS_Boolean include_encapsulation,
        DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment,
        struct DDS_TypeCodeFactoryTypeCodeProgramsData *programs)
{
    Owned owned;
    owned.factory = DDS_TypeCodeFactory_get_instance();
    if (owned.factory == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_GET_FAILURE_s, "type code factory");
        return 0;
    }
    // `measured` is what the later steps work on. It starts as the caller's typecode and may move
    // to the clone and then to the wrapper, both held by `owned`.
    const DDS_TypeCode *measured = self;
    if (self != nullptr && isSerialized(self)) {
        owned.copy = DDS_TypeCodeFactory_clone_tc_optimizedI(owned.factory, self, DDS_BOOLEAN_TRUE, nullptr);
        if (owned.copy == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_COPY_FAILURE_s, "typecode");
            return 0;
        }
        measured = owned.copy;
    }
    DDS_ExceptionCode_t kindEx = DDS_EXCEPTION_NONE;
    // The kind is taken behind any alias, so an alias of a struct is measured directly as a
    // struct, without a wrapper.
    const DDS_TCKind kind = DDS_TypeCode_resolve_alias_kind(measured, &kindEx);
    if (kindEx != DDS_EXCEPTION_NONE) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_GET_FAILURE_s, "typecode kind");
        return 0;
    }
    // Splits the encapsulation ids into two encodings: 1 gives true, 7 gives false. The result
    // selects the primitive size row and decides whether a minimum request also needs the maximum
    // program.
    const bool xcdr1 = encapsulation_id <= 3;
    if (!isAggregated(kind)) {
        // Primitives are answered from the table before a wrapper or program is made. Row 1 serves
        // ids up to 3 and row 0 the others. `include_encapsulation` and `current_alignment` play
        // no part in this result.
        if (DDS_TCKind_is_primitive(kind)) {
            return VOXXCdr_TCKind_g_primitiveCdrSizes[xcdr1 ? 1 : 0][kind];
        }
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // Strings, sequences, arrays and the like need an enclosing struct to be measured. Final
        // extensibility matters: a final struct has no delimiter header and a required member no
        // presence flag, so the wrapper adds no bytes to the member's size.
        owned.wrapper = DDS_TypeCodeFactory_create_struct_tc_ex(
                owned.factory, "vox_typecodefactory_temporary_struct_tc", DDS_FINAL_EXTENSIBILITY, nullptr, &ex);
        if (owned.wrapper == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_CREATE_FAILURE_s, "temporary struct typecode");
            return 0;
        }
        if (DDS_TypeCode_add_member(owned.wrapper, "vox_dummy_member", 0, measured, DDS_TYPECODE_MEMBER_REQUIRED,
                                    &ex) == -1) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_CREATE_FAILURE_s, "temporary struct member");
            return 0;
        }
        // Moved after the member is added, since add_member still needs `measured` to be the type
        // being wrapped.
        measured = owned.wrapper;
    }
    // An XCDR1 minimum also needs the maximum, which is stored in the endpoint data before the
    // minimum is computed. So a minimum request with id 1 becomes both bits, while with id 7 it
    // stays the minimum alone.
    DDS_UnsignedLong kinds = program_kind;
    if (kinds == kProgramMin && xcdr1) {
        kinds = kProgramMax | kProgramMin;
    }
    DDS_TypeCodeFactoryTypeCodeProgramsData *entry = programs;
    // The lent entry must cover all the requested bits: one that holds just the minimum program is
    // passed over when both are needed. A lent entry that fits is used without being put in
    // `owned`, so it is not released here.
    if (entry == nullptr || (entry->programs.program_kind_mask & kinds) != kinds) {
        struct DDS_TypeCodeProgramsGenProperty property;
        DDS_TypeCodeProgramsGenProperty_get_default(&property);
        // Kept in `owned` so that the reference taken on the shared list is given back on return.
        // `entry` is then a plain alias of it.
        owned.programs = DDS_TypeCodeFactory_assert_programs_in_global_list(owned.factory, measured, &property, kinds);
        if (owned.programs == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, VOX_LOG_ASSERT_FAILURE_s, "program");
            return 0;
        }
        entry = owned.programs;
    }

    // A type plug-in context for the interpreted plug-in, as a registered type would have.
    DAVETypePlugin plugin {};
    // The const is cast away to fill the plug-in's field. The plug-in, participant and endpoint
    // data are locals that point to one another, so none of these pointers may outlive this call.
    plugin.typeCode = const_cast<DDS_TypeCode *>(measured);
    DAVETypePluginDefaultParticipantData participantData {};
    participantData.programs = DDS_TypeCodeFactoryTypeCodeProgramsData_get_interpreter_programsI(entry);
    DAVETypePluginDefaultEndpointData endpointData {};
    endpointData.participantData = &participantData;
    endpointData.typePlugin = &plugin;
    VOXXCdrProgramContext_initialize(&endpointData.programContext);
    // Translates the process-wide compliance mask into the endpoint's settings. For the
    // discriminator, a mask of 0x20 gives 2, 0x60 gives 1, and 0x40 alone gives 0, because bit
    // 0x40 counts just when 0x20 is set.
    const uint32_t compliance = VOXXCdrInterpreter_getGlobalXtypeComplianceMask();
    endpointData.sampleAssignability = (compliance & 0x10u) != 0 ? 1 : 0;
    endpointData.unionDiscriminatorAcceptance =
            (compliance & 0x20u) == 0 ? 0 : ((compliance & 0x40u) != 0 ? 1 : 2);

    // Also reached when the caller passes both bits itself; the result is then the minimum size.
    if (kinds == (kProgramMax | kProgramMin)) {
        // The nested call goes one level deep: it asks for the maximum alone, which is never
        // widened, and `entry` already holds that program, so nothing new is requested. It
        // measures from alignment 0, whatever alignment the outer call was given.
        endpointData.maxSerializedSampleSize = DDS_TypeCode_get_cdr_serialized_sample_sizes(
                measured, kProgramMax, DDS_BOOLEAN_FALSE, include_encapsulation, encapsulation_id, 0, entry);
        return DAVETypePlugin_interpretedGetSerializedSampleMinSize(&endpointData, include_encapsulation,
                                                                    encapsulation_id, current_alignment);
    }
    // The one path that looks at `key`, choosing between the key's maximum and the whole sample's.
    if (kinds == kProgramMax) {
        VOXBoolean overflow = VOX_FALSE;
        DDS_UnsignedLong size =
                key ? DAVETypePlugin_interpretedGetSerializedKeyMaxSize(&endpointData, &overflow, include_encapsulation,
                                                                        encapsulation_id, current_alignment)
                    : DAVETypePlugin_interpretedGetSerializedSampleMaxSize(
                              &endpointData, &overflow, include_encapsulation, encapsulation_id, current_alignment);
        // An overflow replaces the computed size with the unbounded constant, so callers must
        // compare with that constant before using the result as a byte count.
        return overflow ? DDS_TYPECODE_UNBOUNDED_SERIALIZED_SIZE : size;
    }
    // A minimum request for an encapsulation id above 3 ends here, with maxSerializedSampleSize
    // left at its initial value.
    return DAVETypePlugin_interpretedGetSerializedSampleMinSize(&endpointData, include_encapsulation, encapsulation_id,
                                                                current_alignment);
}

DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(const DDS_TypeCode *self,
                                                                 DDS_Boolean include_encapsulation,
                                                                 DDS_UnsignedShort encapsulation_id,
                                                                 DDS_UnsignedLong current_alignment)
{
    return DDS_TypeCode_get_cdr_serialized_sample_sizes(self, kProgramMax, DDS_BOOLEAN_FALSE, include_encapsulation,
                                                        encapsulation_id, current_alignment, nullptr);
}

// For encapsulation ids up to 3 this also runs the maximum computation, so it does more work than
// the maximum variant.
DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(const DDS_TypeCode *self,
                                                                 DDS_Boolean include_encapsulation,
                                                                 DDS_UnsignedShort encapsulation_id,
                                                                 DDS_UnsignedLong current_alignment)
{
    return DDS_TypeCode_get_cdr_serialized_sample_sizes(self, kProgramMin, DDS_BOOLEAN_FALSE, include_encapsulation,
                                                        encapsulation_id, current_alignment, nullptr);
}

// Measures both encodings from alignment 0 and returns the larger size: 20 and 24 give 24. The
// result is 0 just when both measurements give 0.
DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_size_all_representationI(const DDS_TypeCode *self,
                                                                                    DDS_Boolean include_encapsulation)
{
    DDS_UnsignedLong xcdr = DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(self, include_encapsulation,
                                                                            kEncapsulationCdrLe, 0);
    DDS_UnsignedLong xcdr2 = DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(self, include_encapsulation,
                                                                             kEncapsulationCdr2Le, 0);
    return xcdr > xcdr2 ? xcdr : xcdr2;
}

// Returns the smaller of the two encodings' sizes. A failed measurement counts as 0 and so becomes
// the result, even when the other one succeeded.
DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_min_size_all_representation(const DDS_TypeCode *self,
                                                                                    DDS_Boolean include_encapsulation)
{
    DDS_UnsignedLong xcdr = DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(self, include_encapsulation,
                                                                            kEncapsulationCdrLe, 0);
    DDS_UnsignedLong xcdr2 = DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(self, include_encapsulation,
                                                                             kEncapsulationCdr2Le, 0);
    return xcdr < xcdr2 ? xcdr : xcdr2;
}

// Checks the arguments before measuring, and returns 0 with an exception code for each refusal.
// The order matters: the representation mask is read once the kind and the id are known to be
// valid, and it serves both the permission check and the choice made for AUTO.
DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(const DDS_TypeCode *self,
                                                                      DDS_DataRepresentationId_t representation_id,
                                                                      DDS_UnsignedLong program_kind, DDS_Boolean key,
                                                                      DDS_ExceptionCode_t *ex)
{
    setEx(ex, DDS_EXCEPTION_NONE);
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "self");
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return 0;
    }
    DDS_ExceptionCode_t qex = DDS_EXCEPTION_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self, &qex);
    if (qex != DDS_EXCEPTION_NONE) {
        setEx(ex, qex);
        return 0;
    }
    // This kind comes from DDS_TypeCode_kind and not from the alias-resolving call, so the check
    // is stricter than the measuring function, which accepts non-aggregated types by wrapping
    // them.
    if (!isAggregated(kind)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_PRECONDITION_NOT_MET_s, "type kind must be aggregation");
        setEx(ex, DDS_EXCEPTION_BAD_KIND);
        return 0;
    }
    if (representation_id != DDS_XCDR_DATA_REPRESENTATION && representation_id != DDS_XCDR2_DATA_REPRESENTATION &&
        representation_id != DDS_AUTO_DATA_REPRESENTATION) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s, "representation_id");
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return 0;
    }
    DDS_UnsignedLong mask = DDS_TypeCode_data_representation_mask(self, &qex);
    if (qex != DDS_EXCEPTION_NONE) {
        setEx(ex, qex);
        return 0;
    }
    // A refused id is logged with its reason by the check itself.
    if (!redevadi::common::isRepresentationAllowed(representation_id, mask, nullptr, nullptr, VOX_LOG_BIT_EXCEPTION) ||
        mask == VOX_CDR_DATA_REPRESENTATION_MASK_XML) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, DDS_LOG_BAD_PARAMETER_s,
                         "representation_id: mismatch between allowed and requested representations");
        setEx(ex, DDS_EXCEPTION_BAD_PARAMETER);
        return 0;
    }
    // CDR is the starting choice, and it stays for XCDR and for an AUTO type whose mask allows
    // both encodings. The AUTO test below compares the whole mask, so XCDR2 must be the sole bit
    // set.
    DDS_UnsignedShort encapsulation = kEncapsulationCdrLe;
    if (representation_id == DDS_XCDR2_DATA_REPRESENTATION) {
        encapsulation = kEncapsulationCdr2Le;
    } else if (representation_id == DDS_AUTO_DATA_REPRESENTATION) {
        // AUTO is XCDR2 for flat-data types and for types that allow XCDR2 alone.
        if (DDS_TypeCode_is_flat_data_language_binding(self, nullptr) || mask == VOX_CDR_DATA_REPRESENTATION_MASK_XCDR2) {
            encapsulation = kEncapsulationCdr2Le;
        }
    }
    // Sizes from the checked entry points include the encapsulation header and start at alignment
    // 0. No entry is lent, so each call requests programs and gives them back.
    DDS_UnsignedLong size = DDS_TypeCode_get_cdr_serialized_sample_sizes(self, program_kind, key, DDS_BOOLEAN_TRUE,
                                                                         encapsulation, 0, nullptr);
    // The measuring function reports failure through 0 alone, so that value is turned into an
    // exception code here.
    if (size == 0) {
        setEx(ex, DDS_EXCEPTION_BAD_TYPECODE);
    }
    return size;
}

DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_max_size(const DDS_TypeCode *self,
                                                            DDS_DataRepresentationId_t representation_id,
                                                            DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(self, representation_id, kProgramMax,
                                                                 DDS_BOOLEAN_FALSE, ex);
}

DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_size(const DDS_TypeCode *self,
                                                                DDS_DataRepresentationId_t representation_id,
                                                                DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_cdr_serialized_sample_max_size(self, representation_id, ex);
}

DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_min_size(const DDS_TypeCode *self,
                                                            DDS_DataRepresentationId_t representation_id,
                                                            DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(self, representation_id, kProgramMin,
                                                                 DDS_BOOLEAN_FALSE, ex);
}

// Differs from the sample maximum by the key flag alone. The same kind and representation checks
// apply before the key is measured.
DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_key_max_size(const DDS_TypeCode *self,
                                                                DDS_DataRepresentationId_t representation_id,
                                                                DDS_ExceptionCode_t *ex)
{
    return DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(self, representation_id, kProgramMax,
                                                                 DDS_BOOLEAN_TRUE, ex);
}

}  // extern "C"
