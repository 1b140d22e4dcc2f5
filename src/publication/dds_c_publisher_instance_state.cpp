/* A publisher's instance-state writers (redevadi/publication/dds_c_publisher_instance_state.h).
 *
 * The writers are found by their topic's name in the publisher, so that nothing points at a
 * writer deleted with the publisher's other writers. */
#include "redevadi/publication/dds_c_publisher_instance_state.h"

#include <cstring>
#include <mutex>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_instance_state.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/publication/dds_c_data_writer.h"
#include "redevadi/publication/dds_c_publication_seq.h"
#include "redevadi/publication/dds_c_datawriter_qos.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

}  // namespace

extern "C" {

DDS_Boolean DDS_Publisher_assertInstanceStatesForWriterI(DDS_Publisher *self, DDS_Topic *topic,
                                                         const struct DDS_DataWriterQos *qos, ZIZOWorker *worker)
{
    if (qos->reliability.instance_state_consistency_kind != DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_Long keyKind = 0;
    if (DDS_TopicDescription_get_key_kind(DDS_Topic_as_topicdescription(topic), &keyKind) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "key kind");
        return DDS_BOOLEAN_FALSE;
    }
    if (keyKind == 0) {
        DDSLog_warnTemplate(kSubmodule, VOX_LOG_INCONSISTENT_FAILURE_TEMPLATE,
                            "instanceStateConsistencyKind is configured as '%s' but the DataWriter is unkeyed and "
                            "therefore does not use instances. Not creating instance state datawriter.",
                            "RECOVER_INSTANCE_STATE_CONSISTENCY");
        return DDS_BOOLEAN_TRUE;
    }
    // A writer whose submessages or payloads are protected is served by the protected variant.
    const DDS_Boolean secure = dds::instanceStateSecureFor(
            DDS_Publisher_get_participant(self), DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic)),
            true);
    if (!DDS_Publisher_assertInstanceStateWriter(self, secure, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "%s",
                                 "Instance state consistency writer in publisher");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Every callback present and doing nothing (the exported writer no-ops): the instance-state
// writers take all their statuses themselves, so none reaches the publisher's or the
// participant's listener.
const struct DDS_DataWriterListener DDS_INSTANCE_STATE_WRITER_LISTENER_GLOBAL = DDS_DataWriterListener_NOOP_INITIALIZER;

DDS_DataWriter *DDS_Publisher_getInstanceStateWriterI(DDS_Publisher *self, DDS_Boolean secure)
{
    return self != nullptr ? DDS_Publisher_lookup_datawriter(self, dds::instanceStateTopicNameOf(secure)) : nullptr;
}

DDS_Boolean DDS_Publisher_assertInstanceStateWriter(DDS_Publisher *self, DDS_Boolean secure, ZIZOWorker *worker)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(dds::instanceStateAssertMutex());
    if (DDS_Publisher_getInstanceStateWriterI(self, secure) != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_DomainParticipant *participant = DDS_Publisher_get_participant(self);
    DDS_Topic *topic = dds::assertInstanceStateEndpointTopic(participant, secure, "DataWriter", "", kSubmodule, worker);
    if (topic == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Reliable and volatile: an answer goes to the readers matched when it is written. Keep all,
    // so that answers written together all reach their readers. Published asynchronously through
    // the default flow controller, so a publisher that disables asynchronous write refuses it
    // (and with it the writer that asked for it). Enabled with an enabled publisher whatever its
    // entity factory says: the writers it serves cannot do without it.
    DDS_DataWriterQos qos;
    std::memcpy(&qos, &DDS_DATAWRITER_QOS_DEFAULT, sizeof(qos));
    DDS_DataWriterQos_initialize(&qos);
    bool made = DDS_Publisher_get_default_datawriter_qos(self, &qos) == DDS_RETCODE_OK;
    if (!made) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%sinstance state datawriter Qos",
                                 dds::instanceStatePrefixOf(secure));
    } else {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.instance_state_consistency_kind = DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
        qos.resource_limits.max_instances = DDS_LENGTH_UNLIMITED;
        qos.resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
        DDS_PublishModeQosPolicy_get_default(&qos.publish_mode);
        qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter_disabledI(
                self, &needEnable, topic, &qos, &DDS_INSTANCE_STATE_WRITER_LISTENER_GLOBAL,
                static_cast<DDS_StatusMask>(-1));
        if (writer == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%sinstance state datawriter",
                                     dds::instanceStatePrefixOf(secure));
            made = false;
        } else if ((needEnable || DDS_Entity_is_enabled(DDS_Publisher_as_entity(self))) &&
                   DDS_Entity_enable(&writer->entity) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "%sinstance state datawriter",
                                     dds::instanceStatePrefixOf(secure));
            DDS_Publisher_delete_datawriter(self, writer);
            made = false;
        }
    }
    DDS_DataWriterQos_finalize(&qos);
    return made ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_Publisher_deleteInstanceStateWriter(DDS_Publisher *self, DDS_Boolean secure)
{
    DDS_DataWriter *writer = DDS_Publisher_getInstanceStateWriterI(self, secure);
    if (writer == nullptr) {
        return;
    }
    const DDS_ReturnCode_t result = DDS_Publisher_delete_datawriter(self, writer);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%sinstance state DataWriter ('%s')",
                                 dds::instanceStatePrefixOf(secure), DDS_ReturnCode_toString(result));
    }
}

}  // extern "C"

extern "C" void DDS_Publisher_deleteInstanceStateWritersI(DDS_Publisher *self)
{
    const DDS_Long held = (DDS_Publisher_getInstanceStateWriterI(self, DDS_BOOLEAN_FALSE) != nullptr ? 1 : 0) +
                          (DDS_Publisher_getInstanceStateWriterI(self, DDS_BOOLEAN_TRUE) != nullptr ? 1 : 0);
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    const bool listed = DDS_Publisher_get_all_datawriters(self, &writers) == DDS_RETCODE_OK;
    const DDS_Long all = DDS_DataWriterSeq_get_length(&writers);
    DDS_DataWriterSeq_finalize(&writers);
    if (held == 0 || !listed || all > held) {
        return;
    }
    DDS_Publisher_deleteInstanceStateWriter(self, DDS_BOOLEAN_FALSE);
    DDS_Publisher_deleteInstanceStateWriter(self, DDS_BOOLEAN_TRUE);
}
