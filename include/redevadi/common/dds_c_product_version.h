/* The four-part product version a participant runs, as discovery carries it. */
#ifndef redevadi_dds_c_product_version_h
#define redevadi_dds_c_product_version_h

#include "redevadi/common/dds_c_basic_types.h"

struct DAVEProductVersion;

struct DDS_ProductVersion_t {
    DDS_Octet major;
    DDS_Octet minor;
    DDS_Octet release;
    DDS_Octet revision;
};
typedef struct DDS_ProductVersion_t DDS_ProductVersion_t;

/* Room DDS_ProductVersion_to_string needs: "255.255.255.255" and the terminator. */
#define DDS_PRODUCT_VERSION_STRING_LENGTH_MAX 16

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_ReturnCode_t DDS_ProductVersion_to_presentation_qos_policy(const struct DDS_ProductVersion_t *self,
                                                                             struct DAVEProductVersion *dst);
DDSCDllExport DDS_ReturnCode_t DDS_ProductVersion_from_presentation_qos_policy(struct DDS_ProductVersion_t *self,
                                                                               const struct DAVEProductVersion *src);
DDSCDllExport struct DDS_ProductVersion_t *DDS_ProductVersion_copyI(struct DDS_ProductVersion_t *self,
                                                                    const struct DDS_ProductVersion_t *src);
/* This library's own version, 7.3.1.2. */
DDSCDllExport struct DDS_ProductVersion_t *DDS_ProductVersion_get_vaviva_version(struct DDS_ProductVersion_t *self);
/* Negative when left is the lower version, 0 when equal, positive when higher. */
DDSCDllExport DDS_Long DDS_ProductVersion_compare(const struct DDS_ProductVersion_t *left,
                                                  const struct DDS_ProductVersion_t *right);
/* "major.minor.release.revision" into a buffer of DDS_PRODUCT_VERSION_STRING_LENGTH_MAX octets. */
DDSCDllExport DDS_Boolean DDS_ProductVersion_to_string(const struct DDS_ProductVersion_t *self, char *text);
/* FALSE, leaving the version unchanged, for NULL arguments or a text that is not a version. */
DDSCDllExport DDS_Boolean DDS_ProductVersion_from_string(struct DDS_ProductVersion_t *self, const char *text);

DDS_EXTERN_C_END

#endif
