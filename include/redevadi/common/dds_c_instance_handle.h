/* Instance handles and key hashes.
 *
 * A handle names an instance of a keyed topic or an entity: its key hash (for an entity, the
 * entity's GUID in network order), the number of significant octets and a validity word (0 for an
 * invalid handle; 1 to 4 for a valid one, also telling the kind of key hash). Its layout is the
 * core's, so it passes to and from the core by plain field copies. */
#ifndef redevadi_dds_c_instance_handle_h
#define redevadi_dds_c_instance_handle_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_sequence_TSeq.h"

struct DAVEInstanceHandle;
struct DAVEGuid;

#define DDS_KEY_HASH_LENGTH 16

/* The first two fields of DDS_InstanceHandle_t: a handle's address serves as its key hash's. */
struct DDS_KeyHash_t {
    DDS_Octet value[DDS_KEY_HASH_LENGTH];
    DDS_UnsignedLong length;
};
typedef struct DDS_KeyHash_t DDS_KeyHash_t;

struct DDS_InstanceHandle_t {
    DDS_Octet value[DDS_KEY_HASH_LENGTH];
    DDS_UnsignedLong length;  /* never above 16 */
    DDS_Long isValid;
};
typedef struct DDS_InstanceHandle_t DDS_InstanceHandle_t;

#define DDS_HANDLE_NIL_INITIALIZER {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 0}

DDS_EXTERN_C_BEGIN

/* 16 zero octets, length 16, isValid 0. */
extern DDSCDllVariable const struct DDS_InstanceHandle_t DDS_HANDLE_NIL;

/* Handles must be non-NULL. Equal when isValid, length and the first length octets agree. */
DDSCDllExport DDS_Boolean DDS_InstanceHandle_equals(const struct DDS_InstanceHandle_t *left,
                                                    const struct DDS_InstanceHandle_t *right);
/* Orders by isValid, then length, then the significant octets (only the sign is meaningful). */
DDSCDllExport DDS_Long DDS_InstanceHandle_compare(const struct DDS_InstanceHandle_t *left,
                                                  const struct DDS_InstanceHandle_t *right);
DDSCDllExport void DDS_InstanceHandle_copy(struct DDS_InstanceHandle_t *self,
                                           const struct DDS_InstanceHandle_t *src);

/* Conversions to and from the core: source first, destination second, except the _from_ forms,
 * which take the destination first. */
DDSCDllExport void DDS_InstanceHandle_tcopy_to_pres_instance_handle(const struct DDS_InstanceHandle_t *self,
                                                                    struct DAVEInstanceHandle *dst);
DDSCDllExport void DDS_InstanceHandle_tcopy_from_pres_instance_handle(struct DDS_InstanceHandle_t *self,
                                                                      const struct DAVEInstanceHandle *src);
/* Reads the 16 octets as a GUID, whatever length and isValid say. */
DDSCDllExport void DDS_InstanceHandle_to_pres_guid(const struct DDS_InstanceHandle_t *self, struct DAVEGuid *dst);

DDS_SEQUENCE(DDS_InstanceHandleSeq, DDS_InstanceHandle_t)

/* Prints the handle as indented text (its value, length and validity one level deeper); a NULL
 * handle prints "NULL". Written whatever the log masks say. */
DDSCDllExport void DDS_InstanceHandle_tPlugin_print(const struct DDS_InstanceHandle_t *handle, const char *desc,
                                                    DDS_UnsignedLong indent_level);

DDS_EXTERN_C_END

#endif
