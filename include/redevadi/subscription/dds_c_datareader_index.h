/* Reader indexes and index conditions.
 *
 * A reader index orders the reader's samples by their sample information with one comparator; an
 * index condition selects, among the samples whose states its masks accept, those that the index
 * orders equal to a given sample-information value. Three indexes are offered, each fixed by its
 * comparator:
 * - correlation: the related sample identity's sequence number only;
 * - related sample identity: the related writer GUID, then that sequence number;
 * - related source GUID: the related source GUID only.
 * An index is named by a string of the application's choice. An index condition is a read
 * condition: read/take_w_condition and wait sets accept it, and
 * DDS_DataReader_delete_readcondition deletes it. An index is deleted only while no index
 * condition uses it. */
#ifndef redevadi_dds_c_datareader_index_h
#define redevadi_dds_c_datareader_index_h

#include "redevadi/common/dds_c_basic_types.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_sampleinfo.h"
#include "redevadi/domain/dds_c_condition.h"
#include "redevadi/subscription/dds_c_subscription_fwd.h"

DDS_EXTERN_C_BEGIN

/* The comparators: negative, 0 or positive as left orders before, equal to or after right. */
DDSCDllExport int DDS_DataReader_correlation_index_compare(const struct DDS_SampleInfo *left,
                                                           const struct DDS_SampleInfo *right);
DDSCDllExport int DDS_DataReader_related_sample_identity_index_compare(const struct DDS_SampleInfo *left,
                                                                       const struct DDS_SampleInfo *right);
DDSCDllExport int DDS_DataReader_related_source_guid_index_compare(const struct DDS_SampleInfo *left,
                                                                   const struct DDS_SampleInfo *right);

/* Create an index on an enabled reader (NOT_ENABLED otherwise); ERROR when the core refuses,
 * e.g. for a name in use. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_create_correlation_index(DDS_DataReader *self, const char *index_name);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_create_related_sample_identity_index(DDS_DataReader *self,
                                                                                   const char *index_name);
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_create_related_source_guid_index(DDS_DataReader *self,
                                                                               const char *index_name);
/* ERROR for an unknown name or an index that index conditions still use. */
DDSCDllExport DDS_ReturnCode_t DDS_DataReader_delete_index(DDS_DataReader *self, const char *index_name);

/* The samples whose states the masks accept and that the named index orders equal to
 * index_value (copied). NULL for an unknown index or a NULL value. */
DDSCDllExport DDS_IndexCondition *DDS_DataReader_create_indexcondition(DDS_DataReader *self,
                                                                      DDS_SampleStateMask sample_states,
                                                                      DDS_ViewStateMask view_states,
                                                                      DDS_InstanceStateMask instance_states,
                                                                      const char *index_name,
                                                                      const struct DDS_SampleInfo *index_value);

DDSCDllExport DDS_ReadCondition *DDS_IndexCondition_as_readcondition(DDS_IndexCondition *self);
DDSCDllExport DDS_Condition *DDS_IndexCondition_as_condition(DDS_IndexCondition *self);
/* NULL for a condition that is not an index condition. */
DDSCDllExport DDS_IndexCondition *DDS_IndexCondition_narrow(DDS_Condition *condition);

DDS_EXTERN_C_END

#endif
