/* TypeCode utilities that work on the type description alone: bounds of the classic-CDR
 * serialized size of a type and of its key, CDR alignment, member counts over inheritance and small
 * queries. The size operations return 0 on any error. */
#ifndef redevadi_dynamicdata_dds_c_dynamic_data_typecode_h
#define redevadi_dynamicdata_dds_c_dynamic_data_typecode_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/typecode/dds_c_typecode.h"

DDS_EXTERN_C_BEGIN

/* Largest serialized size from position currentAlignment; with includeEncapsulation the 4-byte
 * header counts too (encapsulation ids 0 to 3 and 6 to 11 only) and the type starts at 0. */
DDSCDllExport DDS_UnsignedLong DDS_TypeCodeSupport_get_type_serialized_max_size(
        const DDS_TypeCode *self, DDS_Boolean includeEncapsulation, DDS_UnsignedShort encapsulationId,
        DDS_UnsignedLong currentAlignment);
/* Smallest serialized size; useDefaultMember sizes a union by its default member, noHeaders
 * leaves out the parameter headers of mutable types. */
DDSCDllExport DDS_UnsignedLong DDS_TypeCodeSupport_get_type_serialized_min_size(
        const DDS_TypeCode *self, DDS_UnsignedShort encapsulationId, DDS_UnsignedLong currentAlignment,
        DDS_Boolean useDefaultMember, DDS_Boolean noHeaders);
DDSCDllExport DDS_UnsignedLong DDS_TypeCodeSupport_get_serialized_min_sizeI(
        const DDS_TypeCode *self, void *ignored, DDS_UnsignedShort encapsulationId, DDS_UnsignedLong currentAlignment);
DDSCDllExport DDS_UnsignedLong DDS_TypeCodeSupport_get_serialized_min_size_defaultI(
        const DDS_TypeCode *self, void *ignored, DDS_UnsignedShort encapsulationId, DDS_UnsignedLong currentAlignment);
/* Largest serialized size of the key members. */
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_type_serialized_key_max_size(
        const DDS_TypeCode *self, DDS_UnsignedShort encapsulationId, DDS_UnsignedLong currentAlignment);
/* CDR alignment of the type (0xFFFFFFFF for a value type without any member). */
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_get_alignment(const DDS_TypeCode *self);
/* Members including those inherited from the concrete bases. */
DDSCDllExport DDS_UnsignedLong DDS_TypeCode_total_member_count(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_type_keyed(const DDS_TypeCode *self);
DDSCDllExport DDS_Boolean DDS_TypeCode_is_type_raw(const DDS_TypeCode *self);
/* TRUE when the type or any type inside it is a mutable structure, union or value type. */
DDSCDllExport DDS_Boolean DDS_TypeCode_has_mutable_aggregation_type(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
/* The name of the enumerator with that ordinal, or NULL. */
DDSCDllExport const char *DDS_TypeCode_lookup_enum_value(
        const DDS_TypeCode *self, DDS_Long ordinal, DDS_ExceptionCode_t *ex);
/* A discriminator value that selects the union's default (no member's label). */
DDSCDllExport DDS_Long DDS_TypeCode_select_default_discriminator(const DDS_TypeCode *self, DDS_ExceptionCode_t *ex);
/* TRUE when a member of that kind and id needs the 12-byte parameter header. */
DDSCDllExport DDS_Boolean DDS_TypeCode_member_require_extended_header(DDS_TCKind memberKind, DDS_Long memberId);

DDS_EXTERN_C_END

#endif
