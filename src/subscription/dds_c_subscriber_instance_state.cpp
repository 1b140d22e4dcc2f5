/* A subscriber's instance-state readers (redevadi/subscription/dds_c_subscriber_instance_state.h).
 *
 * The readers are found by their topic's name among the subscriber's readers, so that nothing
 * points at a reader deleted with the subscriber's other readers. */
#include "redevadi/subscription/dds_c_subscriber_instance_state.h"

#include <cstring>
#include <mutex>

#include "common/dds_log.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_instance_state.h"
#include "redevadi/builtin/dds_c_instance_state.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/domain/dds_c_entity.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "redevadi/topic/dds_c_topic.h"
#include "subscription/dds_c_subscription_impl.h"


namespace {

// Finds, makes and deletes a subscriber's instance-state readers. The two assert functions share
// one pattern: under a common mutex they look the reader up by topic name, and when there is none
// they assert the topic, fill a QoS, then create and, where due, enable the reader.
// DDS_Subscriber_assertInstanceStatesForReaderI decides from a reader's QoS and topic whether the
// internal reader is needed and in which variant. DDS_Subscriber_deleteInstanceStateReadersI takes
// them all away once the subscriber holds no other reader.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;

}  // namespace

extern "C" {

// The secure flag picks the topic name, so the protected and the plain variant are two separate
// readers that can exist side by side. A null subscriber gives nullptr, the same answer as a
// subscriber without the reader.
DDS_DataReader *DDS_Subscriber_getInstanceStateReaderI(DDS_Subscriber *self, DDS_Boolean secure)
{
    return self != nullptr ? DDS_Subscriber_lookup_datareader_plainI(self, dds::instanceStateTopicNameOf(secure)) : nullptr;
}

// Looks under the user topic's own name, with no secure variant, so this reader is never confused
// with the internal ones.
DDS_DataReader *DDS_Subscriber_getInstanceStateUserReader(DDS_Subscriber *self)
{
    return self != nullptr ? DDS_Subscriber_lookup_datareader_plainI(self, DDS_INSTANCE_STATE_TOPIC_NAME) : nullptr;
}

// Returns TRUE both when the reader was already there and when it was made now, so it can be
// called again for each reader that needs the service.
DDS_Boolean DDS_Subscriber_assertInstanceStateReader(DDS_Subscriber *self, DDS_Boolean secure, ZIZOWorker *worker)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    // Held from the lookup to the end of the creation: without it two threads could both find no
    // reader and make two on the same topic. The mutex is recursive, so a thread that already
    // holds it can enter here without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(dds::instanceStateAssertMutex());
    if (DDS_Subscriber_getInstanceStateReaderI(self, secure) != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_DomainParticipant *participant = DDS_Subscriber_get_participant(self);
    DDS_Topic *topic = dds::assertInstanceStateEndpointTopic(participant, secure, "DataReader", "Internal ", kSubmodule, worker);
    if (topic == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Reliable, keep all, volatile: every answer written while the reader is matched arrives.
    // The reader is enabled with an enabled subscriber whatever its entity factory says: the
    // readers it serves cannot do without it.
    DDS_DataReaderQos qos;
    // The local record starts with undefined bytes; the copy gives it defined ones before
    // initialize works on it. From here on the only way out passes the finalize at the end.
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    DDS_DataReaderQos_initialize(&qos);
    bool made = DDS_DataReaderQos_get_defaultI(&qos) == DDS_RETCODE_OK;
    if (!made) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "Internal instance state datareader QoS");
    } else {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        // Created disabled, so that enabling is a separate step whose failure can be undone below.
        // needEnable reports whether the creation itself asks for the reader to be enabled.
        DDS_DataReader *reader = DDS_Subscriber_create_datareader_disabledI(
                self, &needEnable, DDS_Topic_as_topicdescription(topic), &qos,
                &DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL, DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
        if (reader == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CREATE_TEMPLATE,
                                     "Internal %sinstance state datareader", dds::instanceStatePrefixOf(secure));
            // No early return: the QoS still has to be finalized.
            made = false;
        } else if ((needEnable || DDS_Entity_is_enabled(&self->entity)) &&
                   DDS_Entity_enable(&reader->entity) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                     "Internal %sinstance state datareader", dds::instanceStatePrefixOf(secure));
            // A reader left behind disabled would be found by name at the next assert, which would
            // then report success for a reader that does not work.
            DDS_Subscriber_delete_datareader(self, reader);
            made = false;
        }
    }
    DDS_DataReaderQos_finalize(&qos);
    return made ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// A missing reader counts as success, and so does a null subscriber, because the lookup answers
// nullptr for it. Callers can therefore ask for both variants without checking which one exists.
DDS_ReturnCode_t DDS_Subscriber_deleteInstanceStateReader(DDS_Subscriber *self, DDS_Boolean secure)
{
    DDS_DataReader *reader = DDS_Subscriber_getInstanceStateReaderI(self, secure);
    if (reader == nullptr) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t result = DDS_Subscriber_delete_datareader(self, reader);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "Instance state DataReader ('%s')",
                                 DDS_ReturnCode_toString(result));
    }
    return result;
}

// Follows the same steps as DDS_Subscriber_assertInstanceStateReader, but the QoS comes whole from
// the participant and the reader gets no listener and an empty status mask.
DDS_Boolean DDS_Subscriber_assertInstanceStateUserReader(DDS_Subscriber *self, ZIZOWorker *worker)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(dds::instanceStateAssertMutex());
    // Checked under the same mutex as the internal readers, so a second caller waits and then
    // finds the reader the first one made.
    if (DDS_Subscriber_getInstanceStateUserReader(self) != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_DomainParticipant *participant = DDS_Subscriber_get_participant(self);
    DDS_Topic *topic = DDS_DomainParticipant_assertInstanceStateUserTopic(participant, worker);
    if (topic == nullptr) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "%s", "User instance state topic");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DataReaderQos qos;
    std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
    DDS_DataReaderQos_initialize(&qos);
    // This call answers with a boolean and not a return code, hence the comparison with FALSE
    // where the internal reader compares with OK.
    bool made = DDS_DomainParticipant_get_instance_state_cached_datareader_qos(participant, &qos) != DDS_BOOLEAN_FALSE;
    if (!made) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s", "User instance state datareader QoS");
    } else {
        // Made directly: the application asked for it by looking the topic up, not by creating it.
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        DDS_DataReader *reader =
                DDS_DataReader_createI(&needEnable, self, DDS_Topic_as_topicdescription(topic), &qos, nullptr, 0);
        if (reader == nullptr) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_CREATE_TEMPLATE, "%s",
                                     "User instance state datareader");
            made = false;
        } else if ((needEnable || DDS_Entity_is_enabled(&self->entity)) &&
                   DDS_Entity_enable(&reader->entity) != DDS_RETCODE_OK) {
            DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ENABLE_TEMPLATE, "%s",
                                     "User instance state datareader");
            // Deleted for the same reason as the internal reader: the next lookup must not find
            // one that could not be enabled.
            DDS_Subscriber_delete_datareader(self, reader);
            made = false;
        }
    }
    DDS_DataReaderQos_finalize(&qos);
    return made ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Acts only when the instance-state readers are the last ones left. It counts those it finds,
// compares that with the number of listed readers, and stops while the list is longer.
void DDS_Subscriber_deleteInstanceStateReadersI(DDS_Subscriber *self)
{
    DDS_DataReader *internal[3] = {DDS_Subscriber_getInstanceStateReaderI(self, DDS_BOOLEAN_TRUE),
                                   DDS_Subscriber_getInstanceStateReaderI(self, DDS_BOOLEAN_FALSE),
                                   DDS_Subscriber_getInstanceStateUserReader(self)};
    DDS_Long held = 0;
    // Gives 0 to 3, one for each variant found.
    for (DDS_DataReader *reader : internal) {
        held += reader != nullptr ? 1 : 0;
    }
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    const bool listed = DDS_Subscriber_get_all_datareaders(self, &readers) == DDS_RETCODE_OK;
    // The length has to be read before the sequence is finalized in the next step.
    const DDS_Long all = DDS_DataReaderSeq_get_length(&readers);
    DDS_DataReaderSeq_finalize(&readers);
    // With held 2 and a list of 3, at least one reader is none of these, so nothing is deleted;
    // with 2 and 2 the deletion goes on. A failed listing also stops here, since its length says
    // nothing about other readers.
    if (held == 0 || !listed || all > held) {
        return;
    }
    (void) DDS_Subscriber_deleteInstanceStateReader(self, DDS_BOOLEAN_TRUE);
    (void) DDS_Subscriber_deleteInstanceStateReader(self, DDS_BOOLEAN_FALSE);
    // The pointer from the first lookup is still the one to delete, as the two deletions before it
    // concern readers of other topics.
    if (internal[2] != nullptr && DDS_Subscriber_delete_datareader(self, internal[2]) != DDS_RETCODE_OK) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_DELETE_TEMPLATE, "%s", "Instance state user DataReader");
    }
}

// TRUE means the reader may be created, with or without the service; FALSE means the service was
// required and could not be provided. The QoS is read without a check, so it must not be null.
DDS_Boolean DDS_Subscriber_assertInstanceStatesForReaderI(DDS_Subscriber *self,
                                                          DDS_TopicDescription *topic_description,
                                                          const DDS_DataReaderQos *qos, ZIZOWorker *worker)
{
    // Any other consistency kind needs no internal reader, so neither the topic nor the
    // participant is asked.
    if (qos->reliability.instance_state_consistency_kind != DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_Long keyKind = 0;
    if (DDS_TopicDescription_get_key_kind(topic_description, &keyKind) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "key kind");
        return DDS_BOOLEAN_FALSE;
    }
    if (keyKind == 0) {
        // No instances: nothing to recover, and the reader is made without the service.
        DDSLog_warnTemplate(kSubmodule, VOX_LOG_INCONSISTENT_FAILURE_TEMPLATE,
                            "instanceStateConsistencyKind is configured as '%s' but the DataReader is unkeyed and "
                            "therefore does not use instances. Not creating instance state datareader.",
                            "RECOVER_INSTANCE_STATE_CONSISTENCY");
        return DDS_BOOLEAN_TRUE;
    }
    // A reader whose submessages or payloads are protected is served by the protected variant.
    const DDS_Boolean secure = dds::instanceStateSecureFor(DDS_Subscriber_get_participant(self),
                                                           DDS_TopicDescription_get_name(topic_description), false);
    // An internal reader made for an earlier reader of the same variant is found again, so several
    // recovering readers share it.
    if (!DDS_Subscriber_assertInstanceStateReader(self, secure, worker)) {
        DDSLog_exceptionTemplate(kSubmodule, VOX_LOG_FAILED_TO_ASSERT_TEMPLATE, "%s",
                                 "Instance state consistency reader in subscriber");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
