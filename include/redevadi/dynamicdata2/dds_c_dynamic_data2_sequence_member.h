/* How the value memory of a dynamic sample holds a sequence: a 16-byte record at the member's slot
 * with the element buffer's inline-memory reference. Elements follow each other at member_size
 * steps; a string element is a 4-byte reference. */
#ifndef redevadi_dynamicdata2_dds_c_dynamic_data2_sequence_member_h
#define redevadi_dynamicdata2_dds_c_dynamic_data2_sequence_member_h

#include "redevadi/common/dds_c_dll.h"
#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/typecode/dds_c_typecode.h"

struct ZIZOInlineMemory;

struct DDS_DynamicData2SequenceMember {
    DDS_UnsignedLong maximum;      /* elements the element buffer holds */
    DDS_UnsignedLong length;       /* current number of elements */
    DDS_UnsignedLong member_size;  /* bytes per element */
    DDS_UnsignedLong buffer;       /* reference of the element buffer; 0: none */
};

DDS_EXTERN_C_BEGIN

/* Field accessors; the getters give 0 for NULL. */
DDSCDllExport DDS_UnsignedLong DDS_DynamicData2SequenceMember_getLength(const struct DDS_DynamicData2SequenceMember *self);
DDSCDllExport void DDS_DynamicData2SequenceMember_setLength(struct DDS_DynamicData2SequenceMember *self, DDS_UnsignedLong length);
DDSCDllExport DDS_UnsignedLong DDS_DynamicData2SequenceMember_getMaximum(const struct DDS_DynamicData2SequenceMember *self);
DDSCDllExport void DDS_DynamicData2SequenceMember_setMaximum(struct DDS_DynamicData2SequenceMember *self, DDS_UnsignedLong maximum);
DDSCDllExport DDS_UnsignedLong DDS_DynamicData2SequenceMember_getMemberSize(const struct DDS_DynamicData2SequenceMember *self);
DDSCDllExport void DDS_DynamicData2SequenceMember_setMemberSize(struct DDS_DynamicData2SequenceMember *self, DDS_UnsignedLong size);
/* The element buffer in the manager, NULL when there is none. */
DDSCDllExport void *DDS_DynamicData2SequenceMember_getBuffer(
        const struct DDS_DynamicData2SequenceMember *self, const struct ZIZOInlineMemory *manager);
/* Grows the element buffer to newMaximum elements (exactly, no spare) and sets the length; a
 * maximum already large enough only sets the length. The current elements keep their bytes; new
 * ones are zero, and with initializeNew they are then initialized by the element type's
 * interpreter plug-in when it has one. OK, ERROR (element size 0, buffer past 2^31 - 1 bytes, a
 * failed release or initialization) or OUT_OF_RESOURCES; on failure the record is unchanged. */
DDSCDllExport DDS_ReturnCode_t DDS_DynamicData2SequenceMember_ensureLength(
        struct DDS_DynamicData2SequenceMember *self, const DDS_TypeCode *sequenceType,
        struct ZIZOInlineMemory **manager, DDS_UnsignedLong newLength, DDS_UnsignedLong newMaximum,
        DDS_Boolean initializeNew);
/* Address of element index, NULL (logged) when index is negative, not below the maximum, or there
 * is no buffer. */
DDSCDllExport void *DDS_DynamicData2SequenceMember_getReference(
        const struct DDS_DynamicData2SequenceMember *self, const struct ZIZOInlineMemory *manager, DDS_Long index);

/* Copies count elements (count x member_size bytes) from values into the element buffer, or from
 * it into values; FALSE (logged) when count passes the maximum or there is no buffer. */
DDSCDllExport DDS_Boolean DDS_DynamicData2SequenceMember_set(struct DDS_DynamicData2SequenceMember *self,
                                                             const struct ZIZOInlineMemory *manager,
                                                             const void *values, DDS_UnsignedLong count);
DDSCDllExport DDS_Boolean DDS_DynamicData2SequenceMember_get(const struct DDS_DynamicData2SequenceMember *self,
                                                             const struct ZIZOInlineMemory *manager, void *values,
                                                             DDS_UnsignedLong count);

DDS_EXTERN_C_END

#endif
