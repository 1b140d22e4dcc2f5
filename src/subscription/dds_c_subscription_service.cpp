/* What the participant's publish-subscribe service needs of the subscription side: the sizes of
 * the user-object areas that hold subscriber, reader and condition records, and the finalizers the
 * core calls when it frees them. */
#include "subscription/dds_c_subscription_local.hpp"

#include "dave/service/dave_service.h"

extern "C" {

// Works in two stages: the loop writes a size and an alignment for each kind of user-object area
// into the participant limits, then the hooks and the built-in channel forwarder are set. A FALSE
// return leaves the hooks and forwarder as they were, but areas handled before the failing one
// have already changed their limits.
DDS_Boolean DDS_Subscription_setup_service_propertyI(DAVEPsServiceProperty *property,
                                                     const DDS_UserObjectQosPolicy *user_object)
{
    // Checked before the references below are bound; this failure writes nothing and, unlike bad
    // settings, logs nothing here.
    if (property == nullptr || user_object == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The reference members let the loop write straight into the property's limits, so an Area
    // must not outlive the property or the policy.
    struct Area {
        const DDS_UserObjectSettings_t &settings;
        DDS_Long record;
        int32_t &size;
        int32_t &alignment;
    };
    DAVEParticipantServiceProperty &limits = property->limits;
    // The read, query and index condition rows use the same record size but their own settings, so
    // their areas can still differ.
    const Area areas[] = {
            {user_object->subscriber_user_object, DDS_Subscriber_get_record_sizeI(), limits.readerGroupUserObjectSize,
             limits.readerGroupUserObjectAlignment},
            {user_object->data_reader_user_object, DDS_DataReader_get_record_sizeI(), limits.readerUserObjectSize,
             limits.readerUserObjectAlignment},
            {user_object->read_condition_user_object, DDS_ReadCondition_get_record_sizeI(),
             limits.readConditionUserObjectSize, limits.readConditionUserObjectAlignment},
            {user_object->query_condition_user_object, DDS_ReadCondition_get_record_sizeI(),
             limits.queryConditionUserObjectSize, limits.queryConditionUserObjectAlignment},
            {user_object->index_condition_user_object, DDS_ReadCondition_get_record_sizeI(),
             limits.indexConditionUserObjectSize, limits.indexConditionUserObjectAlignment},
    };
    for (const Area &area : areas) {
        const DDS_Long size = DDS_UserObjectSettings_calculate_total_sizeI(&area.settings, area.record);
        // A negative total marks unusable settings; zero is accepted.
        if (size < 0) {
            DDSLog_exception(redevadi::subscription::kSubmodule, DDS_LOG_BAD_PARAMETER_s, "user object settings");
            return DDS_BOOLEAN_FALSE;
        }
        area.size = size;
        area.alignment = DDS_UserObjectSettings_calculate_total_alignmentI(&area.settings);
    }
    property->finalizeHooks.readerGroup.function = &DDS_Subscriber_finalizeI;
    property->finalizeHooks.reader.function = &DDS_DataReader_finalizeI;
    property->finalizeHooks.readCondition.function = &DDS_ReadCondition_finalizeI;
    property->finalizeHooks.topicQuery.function = &DDS_DataReader_finalize_topic_query;
    property->enableHook.function = &DDS_DataReader_enable_topic_queryI;
    // Only the address is kept, so the forwarder must outlive every use of the property.
    property->builtinChannelForwarder = &DDS_BUILTIN_CHANNEL_FORWARDER;
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
