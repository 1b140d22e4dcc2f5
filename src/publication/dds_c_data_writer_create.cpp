/* A data writer's life: creation over a core writer of the publisher's group, enabling and
 * destruction. */
#include "domain/dds_c_entity_impl.h"
#include "dave/request/dave_topic_query.h"
#include "redevadi/domain/dds_c_service_request_channel.h"
#include "publication/dds_c_data_writer_impl.h"
#include "domain/dds_c_entity_monitoring.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "builtin/dds_c_builtin_type_settings.h"
#include "common/dds_activity.h"
#include "common/dds_log.h"
#include "dave/condition/dave_condition.h"
#include "dave/service/dave_group.h"
#include "dave/type/dave_type_plugin.h"
#include "dave/writer/dave_writer.h"
#include "osapi/osapi_heap.h"
#include "redevadi/qos/dds_c_qos_availability.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "redevadi/qos/dds_c_qos_encapsulation.h"
#include "publication/dds_c_publication_support.h"
#include "publication/dds_c_publisher_impl.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/sqlfilter/dds_c_multichannel_filter.h"
#include "redevadi/sqlfilter/dds_c_sqlfilter.h"
#include "topic/dds_c_topic_impl.h"

namespace {

/* What a local endpoint is, by the kind octet of its entity id, for the creation log line. */
const char *endpointKindName(uint32_t entityId)
{
    const uint32_t kind = entityId & 0xFFu;
    // Only the lowest octet of the entity id tells the kind; the upper three are the object
    // number. For example 0x00012302 gives kind 0x02, a keyed user datawriter.
    switch (kind) {
    case 0x02: return "keyed user datawriter";
    case 0x03: return "unkeyed user datawriter";
    case 0x04: return "unkeyed user datareader";
    case 0x07: return "keyed user datareader";
    case 0x08: return "user publisher";
    case 0x09: return "user subscriber";
    case 0x0A: return "user topic";
    default: break;
    }
    // Masking with ~0x41 drops bits 0x40 and 0x01, so one test takes 0x82, 0x83, 0xC2 and 0xC3:
    // keyed and unkeyed, with or without the 0x40 bit.
    if ((kind & ~0x41u) == 0x82) {
        return "builtin datawriter";
    }
    // The reader kinds 0x84 and 0x87 differ in two bits, so one mask cannot fold them together as
    // it does for writers. Only 0x40 is dropped, which adds 0xC4 and 0xC7.
    if ((kind & ~0x40u) == 0x84 || (kind & ~0x40u) == 0x87) {
        return "builtin datareader";
    }
    if (kind == 0x8D) {
        return "builtin group datareader";
    }
    if (kind == 0x8C) {
        return "builtin group datawriter";
    }
    // An unlisted kind yields an empty string and not null, because logCreated hands the result
    // straight to a %s conversion.
    return "";
}

// The caller passes its own __func__ in, since __func__ used here would put this helper's name in
// the log line. The fourth GUID word is the entity id, from which endpointKindName reads the kind;
// a null topic name is printed as an empty string.
void logCreated(const char *function, DAVEPsWriter *writer, const char *topicName)
{
    DAVEGuid guid;
    DAVEPsWriter_getGuid(writer, &guid);
    DDSLog_messageTemplateFor(function, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATE_TEMPLATE,
                              "Local %s (GUID: 0x%08X,0x%08X,0x%08X:0x%08X) for topic \"%s\".\n",
                              endpointKindName(guid.value[3]), guid.value[0], guid.value[1], guid.value[2],
                              guid.value[3], topicName != nullptr ? topicName : "");
}

// Called once the core writer has been enabled, again with the caller's function name. It prints
// the same four GUID words as logCreated, so the two lines of one writer can be matched in a log.
void logEnabled(const char *function, DAVEPsWriter *writer)
{
    DAVEGuid guid;
    DAVEPsWriter_getGuid(writer, &guid);
    DDSLog_messageTemplateFor(function, VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ENABLE_TEMPLATE,
                              "Local datawriter (GUID: 0x%08X,0x%08X,0x%08X:0x%08X).\n", guid.value[0],
                              guid.value[1], guid.value[2], guid.value[3]);
}

/* The compiled channel filters of a multi-channel writer, shared by its writing threads (a
 * compiled expression keeps working memory of its own). */
struct WriterChannels {
    // Held by selectChannels for its whole loop, because evaluating an expression changes the
    // working memory inside the record. Any new code that evaluates the record must take it too.
    std::mutex mutex;
    // Value-initialized because the destructor finalizes it in every case, also when compiling
    // failed or was never reached.
    DDS_MultiChannelFilterPolicy record{};
    WriterChannels() = default;
    // A copy would hold the same compiled filters, and both destructors would then finalize them.
    // Ownership moves by pointer instead, from the creating function to the writer record.
    WriterChannels(const WriterChannels &) = delete;
    WriterChannels &operator=(const WriterChannels &) = delete;
    ~WriterChannels() { DDS_MultiChannelFilterPolicy_finalize(&record); }
};

/* The channels a sample goes to: those whose filter passes it (the priority filter judges the
 * priority the sample was written with). */
uint64_t selectChannels(void *context, const void *sample, int32_t priority)
{
    // The context is the pointer stored in coreQos.channels.context when the writer was created,
    // so the WriterChannels must live as long as the core may still write samples.
    auto *channels = static_cast<WriterChannels *>(context);
    DDS_FilterSampleInfo info = DDS_FILTERSAMPLEINFO_DEFAULT;
    info.priority = priority;
    uint64_t mask = 0;
    std::lock_guard<std::mutex> lock(channels->mutex);
    // The result has one bit per channel and 64 bits in all, so the loop stops at 64; shifting a
    // 64-bit value by 64 or more would be undefined.
    const DDS_Long count = std::min<DDS_Long>(channels->record.length, 64);
    for (DDS_Long i = 0; i < count; ++i) {
        if (DDS_MultiChannelFilterPolicy_evaluate(&channels->record, i, sample, &info, DDS_BOOLEAN_FALSE)) {
            // Bit i stands for channel i. With three channels of which 0 and 2 pass the sample,
            // the mask becomes 1 | 4 = 5; if none passes it stays 0. The one is 64 bits wide
            // because a plain int could not be shifted up to bit 63.
            mask |= uint64_t{1} << i;
        }
    }
    return mask;
}

}  // namespace

extern "C" {

// Takes a void pointer because WriterChannels is known only inside this source, while the writer
// record stores it untyped. Deleting it also finalizes the compiled filters. Null is accepted, as
// delete ignores it.
void DDS_DataWriter_delete_channelsI(void *channels)
{
    delete static_cast<WriterChannels *>(channels);
}

// Gathers what the filter compiler needs, namely the type code and name of the topic's type, the
// participant's SQL text settings and the registered filter class, and fills the record with one
// compiled filter per channel. The record belongs to the caller, who must finalize it;
// WriterChannels does so in its destructor, after a failed compile as well.
DDS_ReturnCode_t DDS_DataWriter_compile_channelsI(DDS_DomainParticipant *participant,
                                                 DDS_TopicDescription *description,
                                                 const struct DDS_MultiChannelQosPolicy *policy,
                                                 struct DDS_MultiChannelFilterPolicy *record)
{
    // A missing type name, or a type without a plugin at the participant, is not an error here:
    // the type code is then passed as null and the compile call decides the outcome.
    const char *typeName = DDS_TopicDescription_get_type_name(description);
    const DAVETypePlugin *plugin =
            typeName != nullptr ? DDS_DomainParticipant_get_type_pluginI(participant, typeName) : nullptr;
    // Filled with defaults first because the result of the next call is deliberately dropped. The
    // three fields copied into the settings thus have a defined value beforehand.
    DDS_SqlFilterGeneratorQos sql = DDS_SQLFILTER_QOS_DEFAULT;
    (void) DDS_DomainParticipant_initializeSqlGeneratorQos(&sql, participant, nullptr,
                                                           DDS_DomainParticipant_get_workerI(participant));
    DDS_MultiChannelFilterSettings settings{};
    settings.character_encoding_kind = sql.character_encoding_kind;
    settings.unicode_normalization_kind = sql.unicode_normalization_kind;
    settings.escaped_characters_supported = sql.escaped_characters_supported;
    /* A class other than the builtin ones must be registered with the participant. */
    settings.registered_class =
            policy->filter_name != nullptr ? DDS_ContentFilter_lookup_classI(participant, policy->filter_name) : nullptr;
    return DDS_MultiChannelQosPolicy_compile(
            policy, plugin != nullptr ? reinterpret_cast<const DDS_TypeCode *>(plugin->typeCode) : nullptr, typeName,
            &settings, record);
}

// Builds the 32-bit entity id of a writer: rtps_object_id moves up 8 bits and the kind octet fills
// the gap. Object id 0x123 with key kind 1 and both flags false gives 0x12302. The shift drops the
// top octet of rtps_object_id, so only its low 24 bits count. With rtps_object_id 0 just the kind
// octet is left, the case DDS_DataWriter_createI records as object_id_automatic.
DDS_UnsignedLong DDS_DataWriter_generateObjectId(DDS_Long key_kind,
                                                 const struct DDS_DataWriterProtocolQosPolicy *protocol)
{
    static const DDS_UnsignedLong kKinds[2][2][2] = {
            /* vendor false: meta false {keyed, unkeyed}, meta true */
            {{0x02, 0x03}, {0xC2, 0xC3}},
            /* vendor true */
            {{0x42, 0x43}, {0x82, 0x83}},
    };
    DDS_UnsignedLong kind = 0;
    // Key kinds 0 to 2 are known. Any other value is logged and leaves the kind octet 0; the
    // function has no error result, so the caller still gets an id.
    if (key_kind < 0 || key_kind > 2) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "unknown key kind");
    } else {
        // The last index is inverted: key kind 0 means no key and picks the second column, while 1
        // and 2 both pick the keyed one. A meta entity that is not vendor specific, with key kind
        // 0, therefore gets 0xC3.
        kind = kKinds[protocol->vendor_specific_entity ? 1 : 0][protocol->meta_entity ? 1 : 0][key_kind == 0 ? 1 : 0];
    }
    return (protocol->rtps_object_id << 8) | kind;
}

// Translates the writer QoS into the core's form, creates the core writer in the publisher's group
// and hands it the compiled channels. Much of coreQos only borrows memory from qos and from local
// vectors, so these must stay alive and unchanged until the creation call returns. Null means
// failure, with the temporary resources released; on success the caller has to destroy the core
// writer.
DAVEPsWriter *DDS_DataWriter_create_presentation_writerI(DDS_Boolean *need_enable, DDS_Publisher *publisher,
                                                        DDS_Topic *topic, const struct DDS_DataWriterQos *qos,
                                                        const struct DDS_DataWriterListener *listener,
                                                        DDS_StatusMask mask)
{
    // Cleared before the first check, so that a caller sees false after any failing exit.
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    if (publisher == nullptr || topic == nullptr || qos == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s,
                         publisher == nullptr ? "publisher" : topic == nullptr ? "topic" : "qos");
        return nullptr;
    }
    DDS_DomainParticipant *participant = DDS_Publisher_get_participant(publisher);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    DDS_Long keyKind = 0;
    if (DDS_TopicDescription_get_key_kind(description, &keyKind) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_GET_FAILURE_s, "key kind");
        return nullptr;
    }
    /* The channels' filter expressions must compile with the class the policy names, which the
     * participant must know: a writer whose channels cannot be evaluated is not made. */
    auto *channelSettings = const_cast<DDS_ChannelSettingsSeq *>(&qos->multi_channel.channels);
    // The cast above removes const only because the sequence accessors take a non-const pointer;
    // nothing in qos is changed. Length 0 means a writer without channels: the pointer stays null
    // and the core's channel settings keep their initial values.
    const DDS_Long channelCount = DDS_ChannelSettingsSeq_get_length(channelSettings);
    std::unique_ptr<WriterChannels> channels;
    std::vector<DAVELocatorQosPolicy> channelLocators;
    if (channelCount > 0) {
        channels.reset(new (std::nothrow) WriterChannels);
        if (channels == nullptr) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_OUT_OF_RESOURCES_s, "channels");
            return nullptr;
        }
        if (DDS_DataWriter_compile_channelsI(participant, description, &qos->multi_channel, &channels->record) !=
            DDS_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "DDS_SequenceLocatorFilterPolicy");
            return nullptr;
        }
        // This function has C linkage and C callers, so an exception must not leave it. Each
        // vector that grows here is guarded this way and running out of memory becomes a null
        // result.
        try {
            channelLocators.resize(static_cast<std::size_t>(channelCount));
        } catch (const std::bad_alloc &) {
            DDS_DataWriter_delete_channelsI(channels.release());
            return nullptr;
        }
        // Index i means the same channel everywhere: in the compiled record, in these locators, in
        // the expressions and priorities below, and as bit i of the mask from selectChannels.
        // Skipping or reordering an entry in one of them would send samples to the wrong
        // addresses.
        for (DDS_Long i = 0; i < channelCount; ++i) {
            if (DDS_DomainParticipant_resolve_channel_locatorsI(
                        participant, &qos->transport_selection,
                        &DDS_ChannelSettingsSeq_get_reference(channelSettings, i)->multicast_settings,
                        &channelLocators[static_cast<std::size_t>(i)]) != DDS_RETCODE_OK) {
                DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s,
                                 "DDS_TransportMulticastSettingsSeq_to_locators failure");
                DDS_DataWriter_delete_channelsI(channels.release());
                return nullptr;
            }
        }
    }
    // Usable on every path: release() empties the pointer, so a later call, or the pointer's own
    // destructor, finds null and does nothing.
    const auto releaseChannels = [&] { DDS_DataWriter_delete_channelsI(channels.release()); };
    DAVEPsWriterQos coreQos;
    DAVEPsWriterQos_initialize(&coreQos);
    /* The monitoring topics' writers have fixed object ids; every other writer's is built from its
     * protocol policy and key kind. */
    DDS_UnsignedLong objectId = DDS_Entity_generateExternalBuiltinObjectId(2, description, 0);
    if (objectId == 0) {
        objectId = DDS_DataWriter_generateObjectId(keyKind, &qos->protocol);
    }
    if (DDS_DataWriterQos_to_presentation_qosI(qos, &coreQos, participant, objectId, description) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "writer QoS");
        releaseChannels();
        return nullptr;
    }
    /* The writer's own limits of the builtin data types' samples. */
    if (!DDS_BuiltinTypes_sizes_from_propertiesI(&qos->property, DDS_BOOLEAN_FALSE, &coreQos.builtinTypes,
                                                 "DDS_Publisher_create_datawriter")) {
        releaseChannels();
        return nullptr;
    }
    /* What the publication announces of the channels, and their priorities (the core copies them). */
    std::vector<const char *> channelExpressions;
    std::vector<int32_t> channelPriorities;
    if (channels != nullptr) {
        try {
            // A null filter expression is announced as an empty string, so the list has an entry
            // for each channel and keeps its indexes in step with the locators.
            for (DDS_Long i = 0; i < channelCount; ++i) {
                const DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(channelSettings, i);
                channelExpressions.push_back(channel->filter_expression != nullptr ? channel->filter_expression : "");
                channelPriorities.push_back(channel->priority);
            }
        } catch (const std::bad_alloc &) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_OUT_OF_RESOURCES_s, "channels");
            releaseChannels();
            return nullptr;
        }
        // The data() pointers are taken only now that the vectors are complete, since further
        // growth could move their storage. The context is lent with get(); ownership stays here
        // until the writer record takes it over after creation.
        coreQos.channels.count = channelCount;
        coreQos.channels.locators = channelLocators.data();
        coreQos.channels.select = &selectChannels;
        coreQos.channels.context = channels.get();
        // A policy that names no filter class is announced under the builtin SQL filter's name.
        coreQos.channels.filterName =
                qos->multi_channel.filter_name != nullptr ? qos->multi_channel.filter_name : DDS_SQLFILTER_NAME;
        coreQos.channels.expressions = channelExpressions.data();
        coreQos.channels.priorities = channelPriorities.data();
    }
    /* The data tags, lent to the core for the creation (it copies them). */
    std::vector<DAVEProperty> tags;
    auto *tagList = const_cast<DDS_TagSeq *>(&qos->data_tags.tags);
    const DDS_Long tagCount = DDS_TagSeq_get_length(tagList);
    try {
        // Only the name and value pointers are stored, so the strings remain those of qos, which
        // has to outlive the creation call.
        for (DDS_Long i = 0; i < tagCount; ++i) {
            const DDS_Tag *tag = DDS_TagSeq_get_reference(tagList, i);
            tags.push_back(DAVEProperty{tag->name, tag->value, 0});
        }
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_OUT_OF_RESOURCES_s, "data_tags");
        releaseChannels();
        return nullptr;
    }
    /* The writer's own unicast receive locators, where its readers send their acknowledgments,
     * and the encapsulations it uses there (announced with them; the core copies them). */
    if (DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                &coreQos, &qos->transport_selection.enabled_transports, &qos->unicast, &qos->encapsulation,
                participant, qos->protocol.meta_entity, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "transport Qos policies");
        // From this step on each exit frees the encapsulation list, and once the availability
        // policy has been converted its group list too. A new early return further down must free
        // both and release the channels.
        DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(&coreQos.encapsulation);
        releaseChannels();
        return nullptr;
    }
    /* The required subscriptions: the core copies the groups (their list is freed below). */
    if (DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&qos->availability, &coreQos.availability) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_SET_FAILURE_s, "availability");
        DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(&coreQos.encapsulation);
        releaseChannels();
        return nullptr;
    }
    // Set after the vector has its final size. An empty list is passed as null with length 0.
    coreQos.dataTags.maximum = static_cast<uint32_t>(tags.size());
    coreQos.dataTags.length = static_cast<uint32_t>(tags.size());
    coreQos.dataTags.elements = tags.empty() ? nullptr : tags.data();
    /* The properties the writer propagates, lent likewise: the core announces them. */
    std::vector<DAVEProperty> propagated;
    try {
        auto *properties = const_cast<DDS_PropertySeq *>(&qos->property.value);
        for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(properties); ++i) {
            const DDS_Property_t *property = DDS_PropertySeq_get_reference(properties, i);
            // Properties without the propagate flag stay local to this writer's QoS and are not
            // announced; entries without a name are left out as well.
            if (property != nullptr && property->propagate && property->name != nullptr) {
                propagated.push_back(DAVEProperty{property->name, property->value, 1});
            }
        }
    } catch (const std::bad_alloc &) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_OUT_OF_RESOURCES_s, "property");
        VOXOsapiHeap_free(coreQos.availability.groups);
        DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(&coreQos.encapsulation);
        releaseChannels();
        return nullptr;
    }
    coreQos.property.maximum = static_cast<uint32_t>(propagated.size());
    coreQos.property.length = static_cast<uint32_t>(propagated.size());
    coreQos.property.elements = propagated.empty() ? nullptr : propagated.data();
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    int32_t coreNeedEnable = 0;
    // The core is given the shared presentation listener only if the application supplied one; the
    // application's own callbacks go into the writer record in DDS_DataWriter_createI. The core
    // also allocates that record and returns it as the writer's user object.
    DAVEPsWriter *core = DAVEParticipant_createLocalWriter(
            DDS_DomainParticipant_get_presentation_participantI(participant), &reason, &coreNeedEnable,
            publisher->presentation_group, DDS_TopicDescription_get_name(description),
            DDS_TopicDescription_get_endpoint_type_name(description),
            objectId, &coreQos,
            listener != nullptr ? DDS_DataWriter_get_presentation_listener() : nullptr,
            DDS_StatusMask_get_presentation_maskI(mask), worker);
    // The core has copied the groups and encapsulations by now, so they are freed whether or not
    // creation succeeded.
    VOXOsapiHeap_free(coreQos.availability.groups);
    coreQos.availability.groups = nullptr;
    DDS_TransportEncapsulationQosPolicy_free_presentation_qos_policy(&coreQos.encapsulation);
    if (core != nullptr) {
        /* The writer record owns the channels from now on (its finalize deletes them). */
        auto *record = static_cast<DDS_DataWriter *>(DAVEPsWriter_getUserObject(core));
        if (record != nullptr) {
            record->channels = channels.release();
        }
    }
    // After a successful hand-over the pointer is already empty and this does nothing; after a
    // failed creation it deletes the channels.
    releaseChannels();
    if (core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "LocalEndpoint");
        return nullptr;
    }
    if (need_enable != nullptr) {
        *need_enable = coreNeedEnable != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return core;
}

// Creates the core writer and then fills the DDS_DataWriter record that comes with it as its user
// object. The record has no allocation of its own to free: later failures destroy the core writer,
// and self must not be used after that. The publisher must not be null, as its entity is read
// before the null checks of the function that creates the core writer. The writer is not enabled
// here; need_enable tells the caller whether to do it.
DDS_DataWriter *DDS_DataWriter_createI(DDS_Boolean *need_enable, DDS_Publisher *publisher, DDS_Topic *topic,
                                       const struct DDS_DataWriterQos *qos,
                                       const struct DDS_DataWriterListener *listener, DDS_StatusMask mask,
                                       struct ZIZOWorker *worker)
{
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipant *participant = DDS_Publisher_get_participant(publisher);
    DDS_Long keyKind = 0;
    if (DDS_TopicDescription_get_key_kind(DDS_Topic_as_topicdescription(topic), &keyKind) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_GET_FAILURE_s, "key kind");
        return nullptr;
    }
    // Made before the core writer, in the publisher's exclusive area, so a failure here leaves
    // nothing to undo. Until the record holds it, the failure branches below must delete it
    // themselves.
    DAVEEntity *statusEntity = DAVEEntity_new(publisher->entity._ea, worker);
    if (statusEntity == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "status condition");
        return nullptr;
    }
    DAVEParticipant *coreParticipant = DDS_DomainParticipant_get_presentation_participantI(participant);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    DDS_Boolean coreNeedEnable = DDS_BOOLEAN_FALSE;
    DAVEPsWriter *core =
            DDS_DataWriter_create_presentation_writerI(&coreNeedEnable, publisher, topic, qos, listener, mask);
    if (core == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s, "DAVEPsWriter");
        DAVEEntity_delete(statusEntity, worker);
        return nullptr;
    }
    DDS_DataWriter *self = static_cast<DDS_DataWriter *>(DAVEPsWriter_getUserObject(core));
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic);
    // The order of the test matters: the topic reference is taken only when a record exists, so
    // this branch never leaves a reference behind.
    if (self == nullptr || DDS_TopicDescription_take_user_referenceI(description) != DDS_RETCODE_OK) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_CREATION_FAILURE_s,
                         self == nullptr ? "userdata" : "topic reference");
        DAVEEntity_delete(statusEntity, worker);
        if (!DAVEParticipant_destroyLocalWriter(coreParticipant, &reason, publisher->presentation_group, core,
                                                worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s, "writer internals");
        }
        return nullptr;
    }
    DDS_UserObjectQosPolicy userObject;
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObject);
    // The application's user object shares the record's memory: its address is worked out from the
    // record's address, the size of DDS_DataWriterImpl and the participant's settings for writer
    // user objects. It must not be freed separately.
    void *applicationObject = DDS_PublicationUserObject_addressI(
            self, static_cast<DDS_Long>(sizeof(DDS_DataWriterImpl)), &userObject.data_writer_user_object);
    self->presentation_writer = core;
    self->status_entity = statusEntity;
    self->publisher = publisher;
    self->topic = topic;
    self->key_kind = keyKind;
    self->enabled_seen = DDS_BOOLEAN_FALSE;
    // These function pointers are how generic entity calls reach the writer; enabling it through
    // its DDS_Entity, for example, runs DDS_DataWriter_enableI. The writer shares the publisher's
    // exclusive area.
    DDS_DomainEntity_initializeI(&self->entity, participant, DDS_DataWriter_enableI,
                                 DDS_DataWriter_get_status_changesI, DDS_DataWriter_is_enabledI,
                                 DDS_DataWriter_get_instance_handleI, statusEntity, applicationObject,
                                 publisher->entity._ea);
    /* The core records the writer's statuses into this entity, so its status condition follows. */
    DAVEPsEndpoint_setStatusEntity(DAVEPsWriter_getEndpoint(core), statusEntity);
    self->object_id_automatic = qos->protocol.rtps_object_id == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (listener != nullptr) {
        self->listener = *listener;
    }
    // All copy targets are initialized before the first copy. The copies write into existing
    // sequences, and the chain below stops at its first failure, so policies not yet reached must
    // already be in a state that can be released.
    DDS_TransportSelectionQosPolicy_initialize(&self->transport_selection);
    DDS_TransportUnicastQosPolicy_initialize(&self->unicast);
    DDS_TransportEncapsulationQosPolicy_initialize(&self->encapsulation);
    DDS_MultiChannelQosPolicy_initialize(&self->multi_channel);
    DDS_DataWriterQos_initialize(&self->accepted_qos);
    const bool copied = DDS_DataWriterQos_copy(&self->accepted_qos, qos) == DDS_RETCODE_OK && DDS_TransportSelectionQosPolicy_copy(&self->transport_selection, &qos->transport_selection) !=
                                nullptr &&
                        DDS_TransportUnicastQosPolicy_copy(&self->unicast, &qos->unicast) != nullptr &&
                        DDS_TransportEncapsulationQosPolicy_copy(&self->encapsulation, &qos->encapsulation) !=
                                nullptr &&
                        DDS_MultiChannelQosPolicy_copy(&self->multi_channel, &qos->multi_channel) != nullptr;
    // Unlike the earlier failure branch, this one does not delete the status entity, because the
    // record holds it by now; destroying the core writer is the only step left.
    if (!copied) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_COPY_FAILURE_s, "writer QoS");
        /* The finalize hook releases what the record holds. */
        if (!DAVEParticipant_destroyLocalWriter(coreParticipant, &reason, publisher->presentation_group, core,
                                                worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s, "writer internals");
        }
        return nullptr;
    }
    self->writer_loaned_sample_allocation = qos->writer_resource_limits.writer_loaned_sample_allocation;
    self->initialize_writer_loaned_sample = qos->writer_resource_limits.initialize_writer_loaned_sample;
    self->vendor_specific_entity = qos->protocol.vendor_specific_entity;
    self->meta_entity = qos->protocol.meta_entity;
    // True only if the core asks for enabling and the publisher is already enabled. Under a
    // disabled publisher the answer is false even when the core asks, since DDS_DataWriter_enableI
    // would refuse with a precondition error.
    if (need_enable != nullptr) {
        *need_enable = coreNeedEnable && DDS_Entity_is_enabled(&publisher->entity) ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
    }
    {
        /* Log lines of the writer's operations name it. */
        DAVEGuid guid;
        DAVEPsWriter_getGuid(core, &guid);
        dds::setEndpointActivityContext(&self->entity, guid.value, "DW", DDS_TopicDescription_get_name(description),
                                        DDS_TopicDescription_get_endpoint_type_name(description),
                                        DDS_DomainParticipant_get_domain_id(DDS_Publisher_get_participant(publisher)));
    }
    /* Other threads find the writer in its publisher's list before this point (a listing skips it
     * until then): the flag publishes everything set above. */
    __atomic_store_n(&self->is_initialized, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
    logCreated(__func__, core, DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(topic)));
    return self;
}

// Enables the writer after its parents: publisher and topic must both be enabled, otherwise
// nothing changes and the call can be repeated later. An already enabled writer returns OK at
// once, so the monitoring steps at the end are not repeated. The cast relies on the entity being
// the first member of the record.
DDS_ReturnCode_t DDS_DataWriter_enableI(DDS_Entity *entity)
{
    DDS_DataWriter *self = reinterpret_cast<DDS_DataWriter *>(entity);
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DataWriter_is_enabledI(entity)) {
        return DDS_RETCODE_OK;
    }
    if (!DDS_Entity_is_enabled(&self->publisher->entity)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_NOT_ENABLED_ERROR_s, "parent publisher");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!DDS_Entity_is_enabled(DDS_Topic_as_entity(self->topic))) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_NOT_ENABLED_ERROR_s, "associated topic");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The core's own reason becomes the return code; the enabled log line and the monitoring steps
    // are reached only on success.
    if (!DAVEPsWriter_enable(self->presentation_writer, &reason, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    logEnabled(__func__, self->presentation_writer);
    /* A writer that answers topic queries receives them on the participant's service-request
     * channel. */
    if (DAVEPsWriter_dispatchesTopicQueries(self->presentation_writer) &&
        !DDS_DomainParticipant_assert_service_request_channelI(participant)) {
        // Only a warning: the core writer is already enabled at this point, so the call still
        // reports success although topic queries may not reach the writer.
        DDSLog_warn(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_ANY_FAILURE_s, "service request channel");
    }
    DDS_MONITORING_CALL_HOOK(participant, datawriter_enable_after, entity);
    DDS_DataWriter_registerWithMonitoringI(self, __func__);
    return DDS_RETCODE_OK;
}

// Destroys the core writer, and the record goes with it, so self is invalid after an OK result.
// Participant and worker are therefore read from the record first. Null is accepted and counts as
// already destroyed.
DDS_ReturnCode_t DDS_DataWriter_destroyI(DDS_DataWriter *self)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // A refusal by the core is returned as the matching DDS code, so the caller can tell why the
    // writer was not destroyed.
    if (!DAVEParticipant_destroyLocalWriter(DDS_DomainParticipant_get_presentation_participantI(participant), &reason,
                                            self->publisher->presentation_group, self->presentation_writer,
                                            worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_PUBLICATION, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVEPsWriter");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

}  // extern "C"
