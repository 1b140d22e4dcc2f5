/* A publisher QoS as the core writer group's settings and back. */
#include "publication/dds_c_publisher_impl.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/service/dave_group.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/qos/dds_c_qos_async.h"

extern "C" {

// Translates between a publisher's QoS and the property record of the core writer group, one
// function for each direction. The forward function converts the four structured policies one by
// one and stops at the first failure, so the record may be partly written on error and only an OK
// result makes it usable. Plain flags and names come last. What it stores is partly borrowed from
// the QoS, so the QoS must stay alive and unchanged until the core has taken the record.
DDS_ReturnCode_t DDS_PublisherQos_to_group_propertyI(const struct DDS_PublisherQos *qos, DDS_Boolean vendor_specific,
                                                    struct DAVEPsGroupProperty *property)
{
    if (qos == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_PresentationQosPolicy_to_presentation_qos_policy(&qos->presentation, &property->presentation) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "presentation");
        return DDS_RETCODE_ERROR;
    }
    /* The conversions only read the policies; the QoS's own buffers are lent to the core record,
     * which copies them. */
    auto *mutableQos = const_cast<DDS_PublisherQos *>(qos);
    if (DDS_PartitionQosPolicy_to_presentation_policy(&mutableQos->partition, &property->partition) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "partition");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_GroupDataQosPolicy_to_presentation_qos_policy(&mutableQos->group_data, &property->groupData) != 0) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "group_data");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_AsynchronousPublisherQosPolicy_to_presentation_qos_policy(&qos->asynchronous_publisher,
                                                                      &property->asynchronousPublisher) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "asynchronous_publisher");
        return DDS_RETCODE_ERROR;
    }
    // Any nonzero DDS_Boolean is reduced to exactly 1 here, so the core record holds only 0 or 1.
    property->autoenableCreatedEntities = qos->entity_factory.autoenable_created_entities ? 1 : 0;
    property->vendorSpecific = vendor_specific ? 1 : 0;
    // Only the pointers are stored: a NULL name stays NULL, and the strings still belong to the
    // QoS.
    property->entityName = qos->publisher_name.name;
    property->roleName = qos->publisher_name.role_name;
    return DDS_RETCODE_OK;
}

// The reverse direction. vendorSpecific is not read back, because the forward function got it as a
// separate argument and not from the QoS.
DDS_ReturnCode_t DDS_PublisherQos_from_group_propertyI(struct DDS_PublisherQos *qos,
                                                      const struct DAVEPsGroupProperty *property)
{
    if (qos == nullptr || property == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, qos == nullptr ? "qos" : "property");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The || chain stops at the first conversion that fails. Policies converted before it keep
    // their new values in the QoS, and this function adds no log line of its own.
    if (DDS_PresentationQosPolicy_from_presentation_qos_policy(&qos->presentation, &property->presentation) !=
                DDS_RETCODE_OK ||
        DDS_PartitionQosPolicy_from_presentation_policy(&qos->partition, &property->partition) != DDS_RETCODE_OK ||
        DDS_GroupDataQosPolicy_from_presentation_qos_policy(&qos->group_data, &property->groupData) != 0 ||
        DDS_AsynchronousPublisherQosPolicy_from_presentation_qos_policy(&qos->asynchronous_publisher,
                                                                        &property->asynchronousPublisher) !=
                DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    qos->entity_factory.autoenable_created_entities =
            property->autoenableCreatedEntities != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    // A temporary view over the record's strings. The casts only satisfy the char * members; the
    // view owns nothing, so it is not finalized.
    DDS_EntityNameQosPolicy name = {const_cast<char *>(property->entityName), const_cast<char *>(property->roleName)};
    // The copy reports failure by returning NULL rather than a return code.
    if (DDS_EntityNameQosPolicy_copy(&qos->publisher_name, &name) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
