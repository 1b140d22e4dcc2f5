/* A reader's content filter as discovery announces it, and its three conversions from the core's
 * discovery record: into preallocated strings, into fresh allocations, or packed into one caller
 * buffer that every string then points into. */
#ifndef redevadi_dds_c_content_filter_property_h
#define redevadi_dds_c_content_filter_property_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_string_sequences.h"

struct DAVEContentFilterProperty;

struct DDS_ContentFilterProperty_t {
    char *content_filter_topic_name;
    char *related_topic_name;
    char *filter_class_name;
    char *filter_expression;
    struct DDS_StringSeq expression_parameters;
};
typedef struct DDS_ContentFilterProperty_t DDS_ContentFilterProperty_t;

DDS_EXTERN_C_BEGIN

/* The four strings become NULL (whatever they held is dropped). */
DDSCDllExport DDS_Boolean DDS_ContentFilterProperty_t_initialize(struct DDS_ContentFilterProperty_t *self);
DDSCDllExport DDS_Boolean DDS_ContentFilterProperty_t_finalize(struct DDS_ContentFilterProperty_t *self);
DDSCDllExport struct DDS_ContentFilterProperty_t *DDS_ContentFilterProperty_t_copy(
        struct DDS_ContentFilterProperty_t *self, const struct DDS_ContentFilterProperty_t *src);
/* Each string equal (both NULL, or equal text), then the parameters. */
DDSCDllExport DDS_Boolean DDS_ContentFilterProperty_equals(const struct DDS_ContentFilterProperty_t *left,
                                                           const struct DDS_ContentFilterProperty_t *right);

/* Writes into the core's preallocated buffers (sized by the caller). The parameter texts follow
 * one 8-octet slot per parameter. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilterProperty_to_presentation_qos_policy(
        const struct DDS_ContentFilterProperty_t *self, struct DAVEContentFilterProperty *dst);
/* Copies the names into the property's preallocated strings and the parameter texts (`length`
 * octets) into `buffer`; a loaned parameter sequence then points into `buffer`, an owned one gets
 * copies. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy(
        struct DDS_ContentFilterProperty_t *self, const struct DAVEContentFilterProperty *src, char *buffer,
        DDS_Long length);
/* Every string and parameter as a fresh copy. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy_w_alloc(
        struct DDS_ContentFilterProperty_t *self, const struct DAVEContentFilterProperty *src);
/* Packs the four names and the parameters into the `length`-octet buffer that
 * content_filter_topic_name points at, and points every string into it. */
DDSCDllExport DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(
        struct DDS_ContentFilterProperty_t *self, const struct DAVEContentFilterProperty *src, DDS_Long length);

DDS_EXTERN_C_END

#endif
