/* The user-object conversions and agreement check under their public names: the entity code
 * knows the size of each kind's own record, which the QoS module (below the entities) cannot
 * see, so the totals are formed here from those sizes. */
#include <cstring>

#include "domain/dds_c_domain_participant_flow_controllers_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/qos/dds_c_qos_user_object.h"
#include "subscription/dds_c_subscription_impl.h"
#include "topic/dds_c_topic_impl.h"

extern "C" {

void DDS_UserObjectRecordSizes_getI(struct DDS_UserObjectRecordSizesI *sizes)
{
    if (sizes == nullptr) {
        return;
    }
    std::memset(sizes, 0, sizeof(*sizes));
    sizes->participant = static_cast<DDS_Long>(sizeof(DDS_DomainParticipantImpl));
    sizes->topic = static_cast<DDS_Long>(sizeof(DDS_TopicImpl));
    sizes->content_filtered_topic = static_cast<DDS_Long>(sizeof(DDS_ContentFilteredTopicImpl));
    sizes->publisher = static_cast<DDS_Long>(sizeof(DDS_PublisherImpl));
    sizes->data_writer = static_cast<DDS_Long>(sizeof(DDS_DataWriterImpl));
    sizes->subscriber = DDS_Subscriber_get_record_sizeI();
    sizes->data_reader = DDS_DataReader_get_record_sizeI();
    /* Read, query and index conditions share one record. */
    sizes->read_condition = DDS_ReadCondition_get_record_sizeI();
    sizes->query_condition = sizes->read_condition;
    sizes->index_condition = sizes->read_condition;
    sizes->flow_controller = DDS_FlowController_get_record_sizeI();
}

DDS_Boolean DDS_UserObjectQosPolicy_to_participant_property(const struct DDS_UserObjectQosPolicy *self,
                                                            struct DAVEParticipantProperty *property)
{
    DDS_UserObjectRecordSizesI sizes;
    DDS_UserObjectRecordSizes_getI(&sizes);
    return DDS_UserObjectQosPolicy_to_participant_propertyI(self, property, &sizes);
}

DDS_Boolean DDS_UserObjectQosPolicy_to_service_property(const struct DDS_UserObjectQosPolicy *self,
                                                        struct DAVEParticipantServiceProperty *property)
{
    DDS_UserObjectRecordSizesI sizes;
    DDS_UserObjectRecordSizes_getI(&sizes);
    return DDS_UserObjectQosPolicy_to_service_propertyI(self, property, &sizes);
}

DDS_Boolean DDS_UserObjectQosPolicy_is_service_qos_equal(const struct DDS_UserObjectQosPolicy *a,
                                                         const struct DDS_UserObjectQosPolicy *b)
{
    DDS_UserObjectRecordSizesI sizes;
    DDS_UserObjectRecordSizes_getI(&sizes);
    return DDS_UserObjectQosPolicy_is_service_qos_equalI(a, b, &sizes);
}

}  // extern "C"
