/*
 * Converts, compares, prints and parses four-part product versions. The public struct and the
 * core's DAVEProductVersion are separate types, so comparing and parsing go through a converted
 * copy and leave the actual work to the core.
 */
#include "redevadi/common/dds_c_product_version.h"

#include <cstdio>

#include "dave/common/dave_types.h"

namespace {

// The initializer is positional: major, minor, release, revision must match the order of the
// core's fields.
DAVEProductVersion toCore(const DDS_ProductVersion_t &version)
{
    return DAVEProductVersion{version.major, version.minor, version.release, version.revision};
}

}  // namespace

extern "C" {

DDSCDllExport DDS_ReturnCode_t DDS_ProductVersion_to_presentation_qos_policy(const struct DDS_ProductVersion_t *self,
                                                                             struct DAVEProductVersion *dst)
{
    *dst = toCore(*self);
    return DDS_RETCODE_OK;
}

DDSCDllExport DDS_ReturnCode_t DDS_ProductVersion_from_presentation_qos_policy(struct DDS_ProductVersion_t *self,
                                                                               const struct DAVEProductVersion *src)
{
    *self = DDS_ProductVersion_t{src->major, src->minor, src->release, src->revision};
    return DDS_RETCODE_OK;
}

DDSCDllExport struct DDS_ProductVersion_t *DDS_ProductVersion_copyI(struct DDS_ProductVersion_t *self,
                                                                    const struct DDS_ProductVersion_t *src)
{
    *self = *src;
    return self;
}

DDSCDllExport struct DDS_ProductVersion_t *DDS_ProductVersion_get_vaviva_version(struct DDS_ProductVersion_t *self)
{
    *self = DDS_ProductVersion_t{7, 3, 1, 2};
    return self;
}

DDSCDllExport DDS_Long DDS_ProductVersion_compare(const struct DDS_ProductVersion_t *left,
                                                  const struct DDS_ProductVersion_t *right)
{
    const DAVEProductVersion l = toCore(*left);
    const DAVEProductVersion r = toCore(*right);
    return DAVEProductVersion_compare(&l, &r);
}

DDSCDllExport DDS_Boolean DDS_ProductVersion_to_string(const struct DDS_ProductVersion_t *self, char *text)
{
    std::snprintf(text, DDS_PRODUCT_VERSION_STRING_LENGTH_MAX, "%d.%d.%d.%d", self->major, self->minor,
                  self->release, self->revision);
    return DDS_BOOLEAN_TRUE;
}

DDSCDllExport DDS_Boolean DDS_ProductVersion_from_string(struct DDS_ProductVersion_t *self, const char *text)
{
    if (self == nullptr || text == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Parsing into a local keeps self unchanged when the text is rejected.
    DAVEProductVersion parsed{};
    if (!DAVEProductVersion_fromString(text, &parsed)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_ProductVersion_from_presentation_qos_policy(self, &parsed);
    return DDS_BOOLEAN_TRUE;
}

}
