/* GUIDs: 16 octets in network order (12 of prefix, then the entity id whose last octet is the
 * entity kind). The core keeps GUIDs as four 32-bit words in host order; the conversions here are
 * the only place where their byte order changes. */
#ifndef redevadi_dds_c_guid_h
#define redevadi_dds_c_guid_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_instance_handle.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

struct DAVEGuid;
struct DAVEOctetGuid;
struct VOXXMLSaveContext;

#define DDS_GUID_LENGTH 16

struct DDS_GUID_t {
    DDS_Octet value[DDS_GUID_LENGTH];
};
typedef struct DDS_GUID_t DDS_GUID_t;

#define DDS_GUID_ZERO_INITIALIZER {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}

DDS_EXTERN_C_BEGIN

/* Three names of one value, 16 zero octets. DDS_GUID_AUTO is written as "GUID_AUTO" in XML. */
extern DDSCDllVariable const struct DDS_GUID_t DDS_GUID_ZERO;
extern DDSCDllVariable const struct DDS_GUID_t DDS_GUID_AUTO;
extern DDSCDllVariable const struct DDS_GUID_t DDS_GUID_UNKNOWN;

/* Either GUID may be NULL: a NULL GUID orders before any other; two NULLs are equal. Otherwise the
 * octets are compared as unsigned (only the sign of the result is meaningful). */
DDSCDllExport DDS_Long DDS_GUID_compare(const struct DDS_GUID_t *left, const struct DDS_GUID_t *right);
DDSCDllExport DDS_Boolean DDS_GUID_equals(const struct DDS_GUID_t *left, const struct DDS_GUID_t *right);
/* Copies other into self; a NULL argument copies nothing and logs. */
DDSCDllExport void DDS_GUID_copy(struct DDS_GUID_t *self, const struct DDS_GUID_t *other);
DDSCDllExport void DDS_GUID_zero(struct DDS_GUID_t *self);

/* Network octets to and from the core's host-order words. */
DDSCDllExport void DDS_GUID_copy_to_pres_guid(const struct DDS_GUID_t *self, struct DAVEGuid *dst);
DDSCDllExport void DDS_GUID_copy_from_pres_guid(struct DDS_GUID_t *self, const struct DAVEGuid *src);
/* Octet copies in both directions; nothing is reordered. */
DDSCDllExport void DDS_GUID_copy_to_pres_octet_guid(const struct DDS_GUID_t *self, struct DAVEOctetGuid *dst);
DDSCDllExport void DDS_GUID_copy_from_pres_octet_guid(struct DDS_GUID_t *self, const struct DAVEOctetGuid *src);
DDSCDllExport void DDS_GUID_copy_to_key_hash(const struct DDS_GUID_t *self, struct DDS_KeyHash_t *dst);
DDSCDllExport void DDS_GUID_copy_from_key_hash(struct DDS_GUID_t *self, const struct DDS_KeyHash_t *src);
/* The handle gets the 16 octets, length 16 and isValid 1. */
DDSCDllExport void DDS_GUID_to_instance_handle(const struct DDS_GUID_t *self, struct DDS_InstanceHandle_t *dst);
DDSCDllExport void DDS_GUID_from_instance_handle(struct DDS_GUID_t *self, const struct DDS_InstanceHandle_t *src);

/* Writes the element `name` holding "value": "GUID_AUTO" for the all-zero GUID, else the 16 octets
 * as decimal numbers joined by ","; nothing when the context has failed or base equals self. */
DDSCDllExport void DDS_GUID_save(const char *name, const struct DDS_GUID_t *self, const struct DDS_GUID_t *base,
                                 struct VOXXMLSaveContext *context);

DDS_SEQUENCE(DDS_GUIDSeq, DDS_GUID_t)
DDS_SEQUENCE_EQUALS(DDS_GUIDSeq)

/* Prints the 16 octets as an array named by the description at the indentation level. */
DDSCDllExport void DDS_GUID_print(const struct DDS_GUID_t *self, const char *desc, DDS_UnsignedLong indent_level);

DDS_EXTERN_C_END

#endif
