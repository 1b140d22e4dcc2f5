/* The data writer entity: the record's accessors, the entity functions, the finalize hook and the
 * size of the user-object area the core reserves for the record. */
#include "publication/dds_c_data_writer_impl.h"

#include <cstring>

#include "common/dds_log.h"
#include "dave/condition/dave_condition.h"
#include "dave/service/dave_group.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "publication/dds_c_publication_support.h"
#include "redevadi/builtin/dds_c_infrastructure_types.h"
#include "redevadi/common/dds_c_retcode.h"
#include "topic/dds_c_topic_impl.h"

namespace {

// Implements the data writer's record-level services: sizing its storage, answering the generic
// entity queries, releasing what it holds and handing out its parts. The entity functions get a
// DDS_Entity pointer and turn it into the writer by a plain cast, which is right only while the
// entity head sits at the start of the writer record. From there they ask the core writer in
// presentation_writer, using the worker of the participant where the core wants one. In the other
// direction, the facade functions go from a core object back to the record through its user
// object.
DDS_DataWriter *asWriter(DDS_Entity *entity)
{
    return reinterpret_cast<DDS_DataWriter *>(entity);
}

}  // namespace

extern "C" {

DDS_Long DDS_DataWriter_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings)
{
    // The size comes from sizeof, so a field added to the record enlarges the reserved area
    // without an edit here.
    return DDS_PublicationUserObject_total_sizeI(settings, static_cast<DDS_Long>(sizeof(DDS_DataWriterImpl)));
}

DDS_Long DDS_DataWriter_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_PublicationUserObject_total_alignmentI(settings);
}

/* ---- Entity functions ---------------------------------------------------------------------- */

DDS_Boolean DDS_DataWriter_is_enabledI(DDS_Entity *self)
{
    DDS_DataWriter *writer = asWriter(self);
    // A null writer, or a record that has no core writer yet, counts as not enabled instead of
    // raising an error.
    return writer != nullptr && writer->presentation_writer != nullptr &&
                           DAVEPsWriter_isEnabled(writer->presentation_writer)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
}

DDS_StatusMask DDS_DataWriter_get_status_changesI(DDS_Entity *self)
{
    DDS_DataWriter *writer = asWriter(self);
    if (writer == nullptr || writer->presentation_writer == nullptr) {
        return 0;
    }
    // The core reports changes in its own status bits, so they are translated into the API's mask
    // before they leave.
    return DDS_StatusMask_get_dds_maskI(DAVEPsWriter_getStatusChange(
            writer->presentation_writer, DDS_DomainParticipant_get_workerI(writer->entity._participant)));
}

DDS_InstanceHandle_t DDS_DataWriter_get_instance_handleI(DDS_Entity *self)
{
    // The handle starts as DDS_HANDLE_NIL and is overwritten only when there is a core writer to
    // ask, so nil is the answer for a null or half-built writer.
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DDS_DataWriter *writer = asWriter(self);
    if (writer != nullptr && writer->presentation_writer != nullptr) {
        DAVEInstanceHandle core;
        DAVEPsWriter_getInstanceHandle(writer->presentation_writer, &core);
        DDS_InstanceHandle_tcopy_from_pres_instance_handle(&handle, &core);
    }
    return handle;
}

/* ---- Finalize ------------------------------------------------------------------------------ */

void DDS_DataWriter_finalizeI(void *, void *record, void *)
{
    DDS_DataWriter *self = static_cast<DDS_DataWriter *>(record);
    if (self != nullptr) {
        // This comes ahead of the participant test below, so that a record without a participant
        // still gives up its channels.
        DDS_DataWriter_delete_channelsI(self->channels);  // the core writer evaluates with them no more
        self->channels = nullptr;
    }
    if (self == nullptr || self->entity._participant == nullptr) {
        return;   /* a record whose creation stopped before the head was made holds nothing */
    }
    // The worker is found through the participant, which is why the null test on _participant has
    // to come first; deleting the status entity needs it.
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    DDS_TransportSelectionQosPolicy_finalize(&self->transport_selection);
    DDS_TransportUnicastQosPolicy_finalize(&self->unicast);
    DDS_TransportEncapsulationQosPolicy_finalize(&self->encapsulation);
    DDS_MultiChannelQosPolicy_finalize(&self->multi_channel);
    DDS_DataWriterQos_finalize(&self->accepted_qos);
    if (self->status_entity != nullptr) {
        DAVEEntity_delete(self->status_entity, worker);
        self->status_entity = nullptr;
    }
    if (self->topic != nullptr) {
        // The writer's use of the topic ends here; clearing the pointer keeps a second finalize
        // from dropping the reference twice.
        DDS_TopicDescription_drop_user_referenceI(DDS_Topic_as_topicdescription(self->topic));
        self->topic = nullptr;
    }
}

/* ---- Accessors ----------------------------------------------------------------------------- */

DDS_DataWriter *DDS_DataWriter_get_facadeI(struct DAVEPsEndpoint *endpoint)
{
    // The user object is an untyped pointer, so the cast relies on the endpoint carrying a writer
    // record and not that of another entity kind.
    return endpoint != nullptr ? static_cast<DDS_DataWriter *>(DAVEPsEndpoint_getUserObject(endpoint)) : nullptr;
}

DDS_DataWriter *DDS_DataWriter_get_facade_of_writerI(struct DAVEPsWriter *writer)
{
    return writer != nullptr ? static_cast<DDS_DataWriter *>(DAVEPsWriter_getUserObject(writer)) : nullptr;
}

DDS_DataWriter *DDS_DataWriter_get_facade_from_endpointI(void *endpoint)
{
    return DDS_DataWriter_get_facadeI(static_cast<DAVEPsEndpoint *>(endpoint));
}

struct DAVEPsWriter *DDS_DataWriter_get_presentation_writerI(DDS_DataWriter *self)
{
    return self != nullptr ? self->presentation_writer : nullptr;
}

DDS_Publisher *DDS_DataWriter_get_publisherI(DDS_DataWriter *self)
{
    // Returns null for a null writer without logging, unlike DDS_DataWriter_get_publisher, which
    // reports the bad parameter.
    return self != nullptr ? self->publisher : nullptr;
}

DDS_Boolean DDS_DataWriter_is_meta(DDS_DataWriter *self)
{
    return self != nullptr ? self->meta_entity : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataWriter_is_initialized(DDS_DataWriter *self)
{
    // The acquire load ensures that a thread reading a value stored with release order also sees
    // what the storing thread wrote before it.
    return self != nullptr ? __atomic_load_n(&self->is_initialized, __ATOMIC_ACQUIRE) : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataWriter_is_initialize_writer_loaned_sample(DDS_DataWriter *self)
{
    return self != nullptr ? self->initialize_writer_loaned_sample : DDS_BOOLEAN_FALSE;
}

DDS_DataWriter *DDS_DataWriter_allow_write_within_participant_ea(DDS_DataWriter *self)
{
    /* Writes take no lock a participant's callback holds: nothing to allow. */
    return self;
}

DDS_Topic *DDS_DataWriter_get_topic(DDS_DataWriter *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->topic;
}

DDS_Publisher *DDS_DataWriter_get_publisher(DDS_DataWriter *self)
{
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->publisher;
}

struct DDS_EntityImpl *DDS_DataWriter_as_entity(DDS_DataWriter *self)
{
    // The result points into the writer record itself, so it is valid only as long as the record
    // is.
    return self != nullptr ? &self->entity : nullptr;
}

DDS_ReturnCode_t DDS_DataWriter_get_builtin_topic_key(DDS_DataWriter *self, struct DDS_BuiltinTopicKey_t *key)
{
    if (self == nullptr || key == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "key");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DAVEGuid guid;
    DAVEPsWriter_getGuid(self->presentation_writer, &guid);
    // The key's own size sets the length of the copy, and the GUID's value must be at least that
    // long.
    std::memcpy(key->value, guid.value, sizeof(key->value));
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DataWriter_is_keyed(const struct DDS_BuiltinTopicKey_t *key)
{
    if (key == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "key");
        return DDS_BOOLEAN_FALSE;
    }
    // The last word is the entity id: its low octet the kind, 0x02 (user) or 0xC2 (built-in) for
    // a writer with a key.
    const uint32_t kind = static_cast<uint32_t>(key->value[3]) & 0xFFu;
    // For example, a last word of 0x00000102 leaves 0x02 after the mask and gives TRUE, while
    // 0x00000103 leaves 0x03 and gives FALSE.
    return kind == 0x02u || kind == 0xC2u ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataWriter_compare_typeI(DDS_DataWriter *self, const char *type_name)
{
    if (self == nullptr || type_name == nullptr || self->topic == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The comparison is exact and case-sensitive against the topic's endpoint type name; a topic
    // that yields no name matches nothing.
    const char *own = DDS_TopicDescription_get_endpoint_type_name(DDS_Topic_as_topicdescription(self->topic));
    return own != nullptr && std::strcmp(own, type_name) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"
