/* Locator filter policy: the channels of a data writer as other participants see them, each a set
 * of locators with the filter expression that selects the samples sent there, and the filter class
 * of the expressions. Conventions of the policy family: see dds_c_qos_policy.h; no consistency
 * check and no XML save. */
#ifndef redevadi_dds_c_qos_locator_filter_h
#define redevadi_dds_c_qos_locator_filter_h

#include "redevadi/common/dds_c_locator.h"
#include "redevadi/qos/dds_c_qos_policy.h"

struct DAVELocatorFilterQosProperty;

struct DDS_LocatorFilter_t {
    struct DDS_LocatorSeq locators;
    char *filter_expression;
};
typedef struct DDS_LocatorFilter_t DDS_LocatorFilter_t;

DDS_EXTERN_C_BEGIN
DDS_SEQUENCE(DDS_LocatorFilterSeq, DDS_LocatorFilter_t)
DDS_SEQUENCE_EQUALS(DDS_LocatorFilterSeq)
DDS_EXTERN_C_END

struct DDS_LocatorFilterQosPolicy {
    struct DDS_LocatorFilterSeq locator_filters;
    char *filter_name; /* owned, or a builtin filter-name constant */
};
typedef struct DDS_LocatorFilterQosPolicy DDS_LocatorFilterQosPolicy;

DDS_EXTERN_C_BEGIN

DDSCDllExport DDS_Boolean DDS_LocatorFilter_t_initialize(struct DDS_LocatorFilter_t *self);
DDSCDllExport DDS_Boolean DDS_LocatorFilter_t_finalize(struct DDS_LocatorFilter_t *self);
DDSCDllExport DDS_Boolean DDS_LocatorFilter_t_copy(struct DDS_LocatorFilter_t *self,
                                                   const struct DDS_LocatorFilter_t *from);
DDSCDllExport DDS_Boolean DDS_LocatorFilter_t_equals(const struct DDS_LocatorFilter_t *left,
                                                     const struct DDS_LocatorFilter_t *right);

/* Stores the defaults over the record without releasing anything. */
DDSCDllExport void DDS_LocatorFilterQosPolicy_get_default(struct DDS_LocatorFilterQosPolicy *self);
DDSCDllExport void DDS_LocatorFilterQosPolicy_initialize(struct DDS_LocatorFilterQosPolicy *self);
DDSCDllExport void DDS_LocatorFilterQosPolicy_finalize(struct DDS_LocatorFilterQosPolicy *self);
DDSCDllExport struct DDS_LocatorFilterQosPolicy *DDS_LocatorFilterQosPolicy_copy(
        struct DDS_LocatorFilterQosPolicy *self, const struct DDS_LocatorFilterQosPolicy *from);
/* A NULL filter name matches any name. */
DDSCDllExport DDS_Boolean DDS_LocatorFilterQosPolicy_equals(const struct DDS_LocatorFilterQosPolicy *left,
                                                            const struct DDS_LocatorFilterQosPolicy *right);

/* Points the core record at the policy's own strings (the policy must outlive the record's use);
 * only the element array is allocated. At most 16 locators per filter. */
DDSCDllExport DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_to_presentation_qos_property(
        const struct DDS_LocatorFilterQosPolicy *self, struct DAVELocatorFilterQosProperty *dst);
DDSCDllExport DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_from_presentation_qos_property(
        struct DDS_LocatorFilterQosPolicy *self, const struct DAVELocatorFilterQosProperty *src);
DDSCDllExport DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_setup_presentation_policyI(
        struct DDS_LocatorFilterQosPolicy *unused, struct DAVELocatorFilterQosProperty *dst,
        DDS_Long max_filters, DDS_Long max_expression_length);
DDSCDllExport DDS_ReturnCode_t DDS_LocatorFilterQosPolicy_finalize_presentation_policyI(
        struct DAVELocatorFilterQosProperty *dst);

DDSCDllExport DDS_ReturnCode_t DDS_LocatorFilterSeq_to_presentation_sequence(
        const struct DDS_LocatorFilterQosPolicy *policy, struct DAVELocatorFilterQosProperty *dst);
DDSCDllExport DDS_ReturnCode_t DDS_LocatorFilterSeq_from_presentation_sequence(
        struct DDS_LocatorFilterSeq *self, const struct DAVELocatorFilterQosProperty *src);
/* Room for max_filters filters of max_expression_length characters and a 255-character name, in
 * one buffer, for the core to fill from discovery. */
DDSCDllExport DDS_ReturnCode_t DDS_LocatorFilterSeq_setup_presentation_qosI(
        struct DDS_LocatorFilterSeq *unused, struct DAVELocatorFilterQosProperty *dst, DDS_Long max_filters,
        DDS_Long max_expression_length);
DDSCDllExport DDS_ReturnCode_t DDS_LocatorFilterSeq_finalize_presentation_qosI(
        struct DAVELocatorFilterQosProperty *dst);

DDS_EXTERN_C_END

#endif
