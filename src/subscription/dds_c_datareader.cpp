/* The data-reader entity: construction over a core reader with the topic type's plug-in,
 * enabling, destruction and finalization, the listener and the small queries. */
#include "domain/dds_c_entity_impl.h"
#include "domain/dds_c_entity_hooks.hpp"
#include "subscription/dds_c_subscription_local.hpp"
#include "domain/dds_c_entity_monitoring.h"
#include "builtin/dds_c_builtin_octets_buffer.h"
#include "builtin/dds_c_builtin_type_settings.h"
#include "common/dds_activity.h"

#include <cstring>
#include <strings.h>
#include <new>
#include <vector>

#include "cdr/cdr_stream.h"
#include "dave/condition/dave_condition.h"
#include "dave/common/dave_content_filter.h"
#include "dave/service/dave_group.h"
#include "dave/reader/dave_reader.h"
#include "dave/discovery/dave_discovery_data.h"
#include "dave/type/dave_type_plugin.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "domain/dds_c_domain_participant_trust.h"
#include "osapi/osapi_heap.h"
#include "redevadi/subscription/dds_c_datareader_qos.h"
#include "topic/dds_c_topic_impl.h"

using redevadi::subscription::kSubmodule;

namespace {

/* ---- The reader's type support over the topic type's plug-in ----------------------------------- */

using TypeSupport = DDS_DataReaderTypeSupportI;

// The core passes `support.data` back as `data` in each callback below, and attachType stores the
// TypeSupport there. The cast is valid only for that pointer.
TypeSupport *supportOf(void *data)
{
    return static_cast<TypeSupport *>(data);
}

// Samples are made with this reader's endpoint data, and deleteSample gives them back with the
// same endpoint data. They therefore have to be deleted before detachType gives that data up.
void *createSample(void *data)
{
    TypeSupport *t = supportOf(data);
    return t->plugin->createSample(t->endpoint_data);
}

void deleteSample(void *data, void *sample)
{
    TypeSupport *t = supportOf(data);
    t->plugin->deleteSample(t->endpoint_data, sample);
}

// Lays a stream over the received octets without copying them, so `payload` must stay in place for
// the whole call. The const is cast away because the stream takes a mutable pointer. The plug-in
// gets the address of a local pointer to the sample, and the core sees only the returned result.
VOXBoolean deserialize(void *data, void *sample, const uint8_t *payload, uint32_t length)
{
    TypeSupport *t = supportOf(data);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(const_cast<uint8_t *>(payload)), length);
    VOXBoolean drop = VOX_FALSE;
    void *target = sample;
    return t->plugin->deserialize(t->endpoint_data, &target, &drop, &stream, VOX_TRUE, VOX_TRUE, nullptr);
}

/* The octets types' payloads, read in place by their plug-in. */
VOXBoolean deserializeOctets(void *data, void *sample, const uint8_t *payload, uint32_t length)
{
    // The payload goes to the octets plug-in directly, with no stream around it. attachType picks
    // this function instead of deserialize when the topic type's plug-in is the octets one.
    return DDS_OctetsPlugin_deserialize_bufferI(supportOf(data)->endpoint_data, sample, payload, length);
}

// The counterpart of deserialize for a payload that holds only a key. No check of the plug-in's
// function is needed here, as attachType installs this callback only when `deserializeKeySample`
// exists.
VOXBoolean deserializeKey(void *data, void *sample, const uint8_t *payload, uint32_t length)
{
    TypeSupport *t = supportOf(data);
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(const_cast<uint8_t *>(payload)), length);
    return t->plugin->deserializeKeySample(t->endpoint_data, sample, &stream, VOX_TRUE, VOX_TRUE, nullptr);
}

VOXBoolean copySample(void *data, void *destination, const void *source)
{
    TypeSupport *t = supportOf(data);
    return t->plugin->copySample(t->endpoint_data, destination, source);
}

// The hash is asked for in big-endian CDR, the form RTPS defines key hashes over, so one key gives
// the same 16 octets on hosts of either byte order. The plug-in writes into a local handle, which
// leaves `out` untouched when hashing fails.
VOXBoolean keyHash(void *data, const void *sample, uint8_t out[16])
{
    TypeSupport *t = supportOf(data);
    DAVEInstanceHandle handle{};
    if (!t->plugin->instanceToKeyHash(t->endpoint_data, handle.value, sample, VOX_CDR_ENCAPSULATION_ID_CDR_BE)) {
        return VOX_FALSE;
    }
    std::memcpy(out, handle.value, 16);
    return VOX_TRUE;
}

// Works in two calls. With a NULL buffer it only reports in `*length` the octets needed. With a
// buffer, `*length` is the capacity on entry and the octets written on return. If the first call
// reports 52 and the sample then takes 48, the second call leaves 48.
VOXBoolean serializeSample(void *data, const void *sample, uint8_t *buffer, uint32_t *length)
{
    TypeSupport *t = supportOf(data);
    if (buffer == nullptr) {
        uint32_t size = 0;
        if (t->plugin->getSerializedSampleSize != nullptr) {
            size = t->plugin->getSerializedSampleSize(t->endpoint_data, VOX_TRUE, VOX_CDR_ENCAPSULATION_ID_CDR_LE, 0,
                                                      sample);
        }
        // The size of this very sample is preferred. The type's maximum is the fallback when the
        // plug-in has no such function or it answers 0.
        if (size == 0 && t->plugin->getSerializedSampleMaxSize != nullptr) {
            size = t->plugin->getSerializedSampleMaxSize(t->endpoint_data, VOX_TRUE, VOX_CDR_ENCAPSULATION_ID_CDR_LE,
                                                         0);
        }
        *length = size;
        // Zero means that neither function gave a size, so it is returned as a failure and not as
        // an empty sample.
        return size != 0 ? VOX_TRUE : VOX_FALSE;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(buffer), *length);
    // Uses the same little-endian encapsulation as the size query above, so the size reported
    // first fits what is written here. When this fails, `*length` still holds the capacity the
    // caller passed.
    if (!t->plugin->serialize(t->endpoint_data, sample, &stream, VOX_TRUE, VOX_CDR_ENCAPSULATION_ID_CDR_LE, VOX_TRUE,
                              nullptr)) {
        return VOX_FALSE;
    }
    *length = static_cast<uint32_t>(stream._currentPosition - stream._buffer);
    return VOX_TRUE;
}

// Undoes attachType in reverse: the endpoint data goes first because it was attached on top of the
// participant data. Each part is tested on its own, so a half-built type support can be passed,
// which the failure exits of attachType rely on. It also frees `t`, so the caller must not use it
// afterwards.
void detachType(TypeSupport *t)
{
    if (t == nullptr) {
        return;
    }
    if (t->plugin != nullptr && t->endpoint_data != nullptr && t->plugin->onEndpointDetached != nullptr) {
        t->plugin->onEndpointDetached(t->endpoint_data);
    }
    if (t->plugin != nullptr && t->participant_data != nullptr && t->plugin->onParticipantDetached != nullptr) {
        t->plugin->onParticipantDetached(t->participant_data);
    }
    delete t;
}

/* Attaches the topic type's plug-in for a new reader and fills the core's type support; NULL when
 * the plug-in cannot serve a reader. */
TypeSupport *attachType(DDS_TopicDescription *description, DAVEPsReaderTypeSupport &support,
                        const DDS_PropertyQosPolicy *properties)
{
    DAVETypePlugin *plugin = DDS_TopicDescription_get_type_pluginI(description);
    // These four functions are the least a reader needs. The optional ones are tested where the
    // callbacks are chosen below, and a missing one becomes a NULL callback or is skipped.
    if (plugin == nullptr || plugin->createSample == nullptr || plugin->deleteSample == nullptr ||
        plugin->deserialize == nullptr || plugin->copySample == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "type plug-in");
        return nullptr;
    }
    // From here on a failure hands `t` to detachType, which skips whatever has not been attached
    // yet and frees the record.
    auto *t = new (std::nothrow) TypeSupport{plugin, nullptr, nullptr, 0};
    if (t == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "type support");
        return nullptr;
    }
    if (plugin->onParticipantAttached != nullptr) {
        // The data the type was registered with (a dynamic type's plug-in cannot work without it).
        DDS_DomainParticipant *participant = DDS_TopicDescription_get_participant(description);
        void *registration = participant != nullptr
                                     ? DAVEParticipant_getTypeRegistrationData(
                                               DDS_DomainParticipant_get_presentation_participantI(participant),
                                               DDS_TopicDescription_get_type_name(description),
                                               DDS_DomainParticipant_get_workerI(participant))
                                     : nullptr;
        // NULL counts as a failure only for a plug-in that has this function. For a plug-in
        // without it, `participant_data` stays NULL and is passed on as such to the endpoint
        // attachment below.
        t->participant_data = plugin->onParticipantAttached(
                registration,
                participant != nullptr ? DAVEParticipant_getTypePluginParticipantInfo(
                                                 DDS_DomainParticipant_get_presentation_participantI(participant))
                                       : nullptr,
                VOX_TRUE, nullptr, plugin->typeCode);
        if (t->participant_data == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "type participant data");
            detachType(t);
            return nullptr;
        }
    }
    if (plugin->onEndpointAttached != nullptr) {
        DAVETypePluginEndpointInfo info{};
        info.endpointKind = DAVE_TYPE_PLUGIN_ENDPOINT_KIND_READER;
        // The reader's properties, which the builtin-topic plug-ins size their pools from.
        info.propertyList = properties;
        info.maximumSampleCount = -1;
        info.typePlugin = plugin;
        // The reader's own limits of the builtin data types' samples.
        if (!DDS_BuiltinTypes_sizes_from_propertiesI(properties, DDS_BOOLEAN_FALSE, &info.builtinTypes,
                                                     "DDS_Subscriber_create_datareader")) {
            detachType(t);
            return nullptr;
        }
        // This must follow the participant attachment, whose result it takes as its first
        // argument. The data returned here is what each sample callback above passes to the
        // plug-in.
        t->endpoint_data = plugin->onEndpointAttached(t->participant_data, &info, VOX_TRUE, nullptr, nullptr);
        if (t->endpoint_data == nullptr) {
            DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "type endpoint data");
            detachType(t);
            return nullptr;
        }
    }
    // Read before the callbacks are chosen, because the key hash callback depends on the key kind.
    DDS_TopicDescription_get_key_kind(description, &t->key_kind);
    // The core's type support is filled only after the last failure exit, so a failed attachment
    // never leaves a pointer to a freed record in the core QoS.
    support.data = t;
    support.createSample = &createSample;
    support.deleteSample = &deleteSample;
    support.deserialize = DDS_OctetsPlugin_is_octets_pluginI(plugin) ? &deserializeOctets : &deserialize;
    support.deserializeKey = plugin->deserializeKeySample != nullptr ? &deserializeKey : nullptr;
    support.copy = &copySample;
    // An unkeyed topic gets no key hash callback even when its plug-in could compute one; a keyed
    // topic gets one only if the plug-in has the function.
    support.keyHash = t->key_kind != 0 && plugin->instanceToKeyHash != nullptr ? &keyHash : nullptr;
    support.serialize = plugin->serialize != nullptr ? &serializeSample : nullptr;
    support.deserializeOverwrites = plugin->deserializeOverwrites;
    // Asked for with the endpoint data, so it has to come after the endpoint attachment.
    support.maxSerializedSize = DAVETypePlugin_boundedSampleMaxSize(plugin, t->endpoint_data);
    return t;
}

/* ---- Readers of a content-filtered topic -------------------------------------------------------- */

/* The core reader's content filter: the topic's filter class run with the topic's compiled
 * filter of the moment (a change of expression or parameters recompiles it). */
struct TopicFilter {
    // Borrowed: finalizeTopicFilter frees only this record, so the topic has to outlive the core
    // reader that evaluates through it.
    DDS_ContentFilteredTopic *topic;
    DAVEContentFilterType type;
};

/* The reader's own evaluation sees the received sample's identities and GUIDs, as the writer's
 * evaluation of the same filter does. */
VOXBoolean evaluateTopicFilter(void *data, const void *sample, const DAVESampleInfo *info)
{
    // The compiled filter is fetched again for each sample and never kept here, which is how a
    // change of expression or parameters takes effect from the next evaluation on. Storing the
    // pointer in TopicFilter would leave it stale after a recompilation.
    auto *filter = static_cast<TopicFilter *>(data);
    void *compiled = DDS_ContentFilteredTopic_get_compiled_filterI(filter->topic);
    DAVEFilterSampleInfo filterInfo{};
    DAVESampleInfo_toFilterSampleInfo(info, &filterInfo);
    // The function needs no NULL check: the reader's creation is refused when the filter type has
    // no `evaluate`.
    return filter->type.evaluate(nullptr, filter->type.filterTypeData, compiled, sample, &filterInfo);
}

// Set as the content filter's `finalize`, so the record is freed by whoever holds the core QoS's
// filter: the core once the reader exists, or the creation function itself when the core refuses
// the reader.
void finalizeTopicFilter(void *data)
{
    delete static_cast<TopicFilter *>(data);
}

/* The content-filtered topic behind a description, or NULL. */
DDS_ContentFilteredTopic *filteredTopicOf(DDS_TopicDescription *description)
{
    return DDS_TopicDescription_is_contentfiltered_topic(description) ? DDS_ContentFilteredTopic_narrow(description)
                                                                      : nullptr;
}

/* ---- Entity functions --------------------------------------------------------------------------- */

DDS_Boolean isEnabled(DDS_Entity *entity)
{
    // The cast from entity to reader works only while `entity` is the first member of the reader
    // record. The same holds for the other entity functions here, which DDS_DataReader_createI
    // registers with `&self->entity`.
    auto *self = reinterpret_cast<DDS_DataReader *>(entity);
    return DAVEPsEndpoint_isEnabled(DAVEPsReader_getEndpoint(self->pres_reader)) ? DDS_BOOLEAN_TRUE
                                                                                 : DDS_BOOLEAN_FALSE;
}

DDS_StatusMask getStatusChanges(DDS_Entity *entity)
{
    auto *self = reinterpret_cast<DDS_DataReader *>(entity);
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self->entity._participant);
    // An illegal call is logged and answered with an empty mask, which the caller cannot tell from
    // a reader without status changes.
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, worker, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_STATUS_MASK_NONE;
    }
    // The core keeps its own status bits, so they are translated to the DDS mask before they leave
    // this layer.
    return DDS_StatusMask_get_dds_maskI(DAVEPsReader_getStatusChange(self->pres_reader, worker));
}

DDS_InstanceHandle_t getInstanceHandle(DDS_Entity *entity)
{
    auto *self = reinterpret_cast<DDS_DataReader *>(entity);
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DAVEInstanceHandle core{};
    DAVEPsReader_getInstanceHandle(self->pres_reader, &core);
    DDS_InstanceHandle_tcopy_from_pres_instance_handle(&handle, &core);
    return handle;
}

}  // namespace

extern "C" {

// The size is that of DDS_DataReaderImpl, the same type whose size DDS_DataReader_createI uses to
// find the user object behind the record. The two must agree, or the user data would overlap the
// record.
DDS_Long DDS_DataReader_get_record_sizeI(void)
{
    return static_cast<DDS_Long>(sizeof(DDS_DataReaderImpl));
}

DDS_Long DDS_DataReader_calculate_total_sizeI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_sizeI(settings, DDS_DataReader_get_record_sizeI());
}

DDS_Long DDS_DataReader_calculate_total_alignmentI(const struct DDS_UserObjectSettings_t *settings)
{
    return DDS_UserObjectSettings_calculate_total_alignmentI(settings);
}

/* The reader's object id: the fixed ids of the monitoring topics' readers, the subscriber-derived
 * ids of the instance-state response readers, else protocol.rtps_object_id as the object key (0:
 * the participant picks one) with the entity kind from the protocol flags: 0x84 / 0x87 for a
 * vendor-specific meta reader, 0xC4 / 0xC7 for a meta reader, else the requested kind when given,
 * else 0x44 / 0x47 vendor-specific and 0x04 / 0x07 user. 0 when the topic's key kind cannot be
 * read. */
DDS_UnsignedLong DDS_DataReader_generateObjectId(DDS_Subscriber *subscriber, DDS_TopicDescription *topic_description,
                                                 DDS_UnsignedLong requested_kind,
                                                 const struct DDS_DataReaderProtocolQosPolicy *protocol)
{
    // Zero is the failure answer throughout, so callers cannot tell these cases apart by the
    // value; the log line says which it was.
    if (topic_description == nullptr || protocol == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, topic_description == nullptr ? "topic_description" : "protocol");
        return 0;
    }
    DDS_Long keyKind = 0;
    if (DDS_TopicDescription_get_key_kind(topic_description, &keyKind) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "key kind");
        return 0;
    }
    /* The monitoring topics' readers have fixed object ids. */
    const DDS_UnsignedLong monitoring = DDS_Entity_generateExternalBuiltinObjectId(1, topic_description, requested_kind);
    // A nonzero answer settles the id: the protocol settings are not looked at for such a reader.
    // The same holds for the subscriber-derived id below.
    if (monitoring != 0) {
        return monitoring;
    }
    /* The instance-state response readers take their subscriber's key. */
    DDS_GUID_t subscriberGuid = DDS_GUID_UNKNOWN;
    // The subscriber may be NULL. The unknown GUID is then what the subscriber-derived id is
    // computed from.
    if (subscriber != nullptr) {
        DDS_Entity_get_guid(&subscriber->entity, &subscriberGuid);
    }
    const DDS_UnsignedLong group = DDS_Entity_generateGroupBuiltinObjectId(1, topic_description, &subscriberGuid);
    if (group != 0) {
        return group;
    }
    // The object key takes the upper 24 bits of the id and the entity kind the low 8. The shift
    // drops the top 8 bits of `rtps_object_id`, so only its low 24 bits count. For example, 0x12
    // becomes 0x1200, and a keyed user reader ends up as 0x1207.
    const DDS_UnsignedLong key = protocol->rtps_object_id << 8;
    if (keyKind < 0 || keyKind > 2) {
        DDSLog_exception(kSubmodule, VOX_LOG_ANY_FAILURE_s, "unknown key kind");
        // With an unknown key kind the key is returned with a zero kind octet, since neither the
        // keyed nor the unkeyed kind can be chosen.
        return key;
    }
    const bool keyed = keyKind != 0;
    DDS_UnsignedLong kind = 0;
    // The order of the tests decides: a meta entity ignores the requested kind, and a requested
    // kind in turn overrides the vendor-specific flag.
    if (protocol->meta_entity) {
        kind = protocol->vendor_specific_entity ? (keyed ? 0x87u : 0x84u) : (keyed ? 0xC7u : 0xC4u);
    } else if (requested_kind != 0) {
        // The mask keeps a requested kind from spilling into the key. An isolated keyed reader
        // asks for 0x3D, so with `rtps_object_id` 5 the id is 0x53D.
        kind = requested_kind & 0xFFu;
    } else if (protocol->vendor_specific_entity) {
        kind = keyed ? 0x47u : 0x44u;
    } else {
        kind = keyed ? 0x07u : 0x04u;
    }
    return key | kind;
}

/* The kind an isolated reader ("dds.data_reader.is_isolated" true, yes or 1) asks for: 0x3D keyed,
 * 0x3C unkeyed; 0 for other readers. FALSE when the topic's key kind cannot be read. */
static bool isolatedKind(DDS_TopicDescription *description, const DDS_DataReaderQos *qos, DDS_UnsignedLong *kind)
{
    *kind = 0;
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&qos->property), "dds.data_reader.is_isolated");
    const char *isolated = property != nullptr ? property->value : nullptr;
    // "TRUE" or "Yes" count too, as the words are compared without regard to case. A missing
    // property, a NULL value or any other text means the reader is not isolated.
    if (isolated == nullptr || (strcasecmp(isolated, "true") != 0 && strcasecmp(isolated, "yes") != 0 &&
                                std::strcmp(isolated, "1") != 0)) {
        // Success with kind 0, which DDS_DataReader_generateObjectId takes as no request. The
        // result says whether the question could be answered, not whether the reader is isolated.
        return true;
    }
    DDS_Long keyKind = 0;
    if (DDS_TopicDescription_get_key_kind(description, &keyKind) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, VOX_LOG_GET_FAILURE_s, "key kind");
        return false;
    }
    *kind = keyKind != 0 ? 0x3Du : 0x3Cu;
    return true;
}

// Gathers everything the core reader needs into one core QoS: object id, propagated properties,
// converted QoS, security attributes, type support and content filter. It then creates the reader
// from it. On success the caller owns `*type_support` and must detach it after the core reader is
// gone. On failure it returns NULL, with what it acquired released.
DAVEPsReader *DDS_DataReader_create_presentation_readerI(
        DDS_TransportMulticastQosPolicy *resolved_multicast, DDS_Boolean *core_autoenable, DDS_Subscriber *subscriber,
        DDS_TopicDescription *topic_description, const DDS_DataReaderQos *qos, const DDS_DataReaderListener *listener,
        DDS_StatusMask mask, DDS_StatusMask /*requested_mask*/, DDS_UnsignedLong requested_kind,
        DDS_DataReaderTypeSupportI **type_support)
{
    // The outputs are reset before anything can fail, so a caller never reads a stale type support
    // after NULL is returned.
    if (core_autoenable != nullptr) {
        *core_autoenable = DDS_BOOLEAN_FALSE;
    }
    if (type_support != nullptr) {
        *type_support = nullptr;
    }
    if (resolved_multicast == nullptr || subscriber == nullptr || topic_description == nullptr || qos == nullptr ||
        type_support == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s,
                         resolved_multicast == nullptr ? "resolved_multicast"
                         : subscriber == nullptr       ? "subscriber"
                         : topic_description == nullptr ? "topic_description"
                         : qos == nullptr              ? "qos"
                                                       : "type_support");
        return nullptr;
    }
    DDS_DomainParticipant *participant = subscriber->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    DAVEParticipant *coreParticipant = DDS_DomainParticipant_get_presentation_participantI(participant);
    const char *topicName = DDS_TopicDescription_get_name(topic_description);
    // Computed first because both the QoS conversion and the security query below take the object
    // id.
    const DDS_UnsignedLong objectId =
            DDS_DataReader_generateObjectId(subscriber, topic_description, requested_kind, &qos->protocol);
    /* The properties the reader propagates, lent to the core (it copies them) to be announced. */
    std::vector<DAVEProperty> propagated;
    // Growing the vector may throw, and an exception must not leave a function with C linkage, so
    // it is turned into a logged failure here.
    try {
        auto *properties = const_cast<DDS_PropertySeq *>(&qos->property.value);
        for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(properties); ++i) {
            const DDS_Property_t *property = DDS_PropertySeq_get_reference(properties, i);
            if (property != nullptr && property->propagate && property->name != nullptr) {
                // Only the pointers to name and value are stored. `qos` must therefore stay
                // unchanged until the core reader has been created.
                propagated.push_back(DAVEProperty{property->name, property->value, 1});
            }
        }
    } catch (const std::bad_alloc &) {
        DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "property");
        return nullptr;
    }
    /* The core reader QoS with the reader's own receive locators, where its writers are to send to
     * it, and the encapsulations it accepts there (announced with them). */
    DAVEPsReaderQos coreQos;
    // Initialized before the conversion so that the QoS can be freed on any later exit, including
    // after a conversion that stopped half way.
    DAVEPsReaderQos_initialize(&coreQos);
    if (DDS_DataReaderQos_to_presentation_qos(qos, resolved_multicast, &coreQos, topicName, participant, objectId,
                                              topic_description) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_SET_FAILURE_s, "reader QoS");
        DDS_DataReaderQos_free_presentation_qosI(&coreQos);
        return nullptr;
    }
    /* The endpoint security attributes the participant's security gives the reader: the core
     * reader keeps them (what its data protection is answered from). */
    if (const DDS_DomainParticipantTrustHooks *trust = DDS_DomainParticipant_get_trust_hooksI();
        trust != nullptr && trust->local_reader_security_state != nullptr) {
        DDS_SubscriberQos subscriberQos;
        // The defaults are laid down and initialized before the query, so the finalize below has a
        // well-formed QoS to work on even when the query fails.
        std::memcpy(&subscriberQos, &DDS_SUBSCRIBER_QOS_DEFAULT, sizeof(subscriberQos));
        DDS_SubscriberQos_initialize(&subscriberQos);
        bool ok = DDS_Subscriber_get_qos(subscriber, &subscriberQos) == DDS_RETCODE_OK;
        if (!ok) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "subscriber QoS");
        } else {
            DDS_UnsignedLong securityMask = 0;
            DDS_UnsignedLong pluginAttributes = 0;
            DDS_UnsignedLong required = 0;
            DDS_UnsignedLong supported = 0;
            // A refusal by the security hook stops the creation: `ok` turns false and the function
            // returns NULL below, before any type support is attached.
            ok = trust->local_reader_security_state(participant, topicName, &subscriberQos, qos, objectId,
                                                    &securityMask, &pluginAttributes, &required, &supported,
                                                    worker) != DDS_BOOLEAN_FALSE;
            if (!ok) {
                DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "local datareader security state");
            }
            coreQos.security.mask = securityMask;
            coreQos.security.pluginAttributes = pluginAttributes;
            coreQos.security.required = required;
            coreQos.security.supported = supported;
        }
        // Runs for success and failure alike, which is why `ok` is only tested after it; an
        // earlier return would leak the subscriber QoS.
        DDS_SubscriberQos_finalize(&subscriberQos);
        if (!ok) {
            DDS_DataReaderQos_free_presentation_qosI(&coreQos);
            return nullptr;
        }
    }
    /* A reader of a discovery topic in the builtin subscriber is fed by discovery itself; the
     * core service-request readers match the remote service-request writers. */
    if (subscriber->vendor_specific_entity && DISCBuiltin_isBuiltinTopicName(topicName) &&
        std::strcmp(topicName, "DAVEServiceRequest") != 0 && std::strcmp(topicName, "DAVEServiceRequestSecure") != 0) {
        coreQos.localOnly = 1;
    }
    // The type support is written straight into the core QoS. From here until the core reader
    // exists, each failure exit has to detach it as well as free the converted QoS.
    TypeSupport *typeSupport = attachType(topic_description, coreQos.typeSupport, &qos->property);
    if (typeSupport == nullptr) {
        DDS_DataReaderQos_free_presentation_qosI(&coreQos);
        return nullptr;
    }
    /* A reader of a content-filtered topic reads the related topic, through the topic's filter. */
    DDS_ContentFilteredTopic *filtered = filteredTopicOf(topic_description);
    // `wire` is the topic whose name and type name the core reader is created with. For a filtered
    // topic "hot" over "temperature" the core reader is made on "temperature", while the object id
    // and the type plug-in were taken from "hot".
    DDS_TopicDescription *wire = topic_description;
    if (filtered != nullptr) {
        wire = DDS_ContentFilteredTopic_get_related_topic_topic_description(filtered);
        auto *filter = new (std::nothrow) TopicFilter{filtered, {}};
        // The order of these tests matters: `filter` is known to be non-NULL before its `type` is
        // filled, and `type.evaluate` is read only after the filling succeeded.
        if (wire == nullptr || filter == nullptr || !DDS_ContentFilteredTopic_get_filter_typeI(filtered, &filter->type) ||
            filter->type.evaluate == nullptr) {
            DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "content filter");
            delete filter;
            detachType(typeSupport);
            DDS_DataReaderQos_free_presentation_qosI(&coreQos);
            return nullptr;
        }
        // Ownership of the filter moves to the core QoS here, so it is released through `finalize`
        // from now on and no longer by a plain delete.
        coreQos.contentFilter.data = filter;
        coreQos.contentFilter.evaluate = &evaluateTopicFilter;
        coreQos.contentFilter.finalize = &finalizeTopicFilter;
        coreQos.contentFilteredTopic = static_cast<const DAVEContentFilteredTopic *>(
                DDS_TopicDescription_get_presentation_topicI(topic_description));
    }
    // Set after the QoS conversion, so these are the properties the core sees. The elements are
    // lent from the local vector, which must not grow after this point and is gone when the
    // function returns.
    coreQos.property.maximum = static_cast<uint32_t>(propagated.size());
    coreQos.property.length = static_cast<uint32_t>(propagated.size());
    coreQos.property.elements = propagated.empty() ? nullptr : propagated.data();
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    int32_t autoenable = 0;
    // Without a listener the core gets neither the table nor any status bits. With one it gets the
    // shared forwarding table, not the caller's own functions, and the caller's mask in core form.
    DAVEPsReader *core = DAVEParticipant_createLocalReaderWithObjectId(
            coreParticipant, &reason, &autoenable, subscriber->pres_subscriber, DDS_TopicDescription_get_name(wire),
            DDS_TopicDescription_get_type_name(wire), objectId, &coreQos,
            listener != nullptr ? &DDS_DataReader_PRESENTATION_LISTENER : nullptr,
            listener != nullptr ? DDS_StatusMask_get_presentation_maskI(mask) : 0, worker);
    /* The core has copied what the conversion lent it. */
    DDS_DataReaderQos_free_presentation_qosI(&coreQos);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "LocalEndpoint");
        // The core did not take the filter over, so it is released here. Without a
        // content-filtered topic there is no finalizer to call.
        if (coreQos.contentFilter.finalize != nullptr) {
            coreQos.contentFilter.finalize(coreQos.contentFilter.data);
        }
        detachType(typeSupport);
        return nullptr;
    }
    // The DDS reader record lives in the core reader's user object, so a core reader without one
    // is useless and is destroyed again. The type support is detached only afterwards, because the
    // core works with it until then.
    if (DAVEPsReader_getUserObject(core) == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_GET_FAILURE_s, "object buffer");
        DAVEParticipant_destroyLocalReader(coreParticipant, &reason, subscriber->pres_subscriber, core, worker);
        detachType(typeSupport);
        return nullptr;
    }
    if (core_autoenable != nullptr) {
        *core_autoenable = autoenable != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    *type_support = typeSupport;
    return core;
}

// The reader is built inside the user object of a newly created core reader, so no record is
// allocated here. Until the core reader exists, failures only have to release the QoS copy; from
// then on the record owns that copy and DDS_DataReader_deleteI cleans up. Other threads may see
// the record early and must wait for `initialized`.
DDS_DataReader *DDS_DataReader_createI(DDS_Boolean *need_enable, DDS_Subscriber *subscriber,
                                       DDS_TopicDescription *topic_description, const DDS_DataReaderQos *qos,
                                       const DDS_DataReaderListener *listener, DDS_StatusMask mask)
{
    if (need_enable != nullptr) {
        *need_enable = DDS_BOOLEAN_FALSE;
    }
    DDS_DomainParticipant *participant = subscriber->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    /* The record keeps its own copy of the QoS, which the core reader's type support is attached
     * with. */
    auto *ownQos = static_cast<DDS_DataReaderQos *>(VOXOsapiHeap_malloc(sizeof(DDS_DataReaderQos)));
    if (ownQos == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_OUT_OF_RESOURCES_s, "DataReader QoS");
        return nullptr;
    }
    // The copy below writes into an existing QoS, so the new memory is first given the defaults
    // and initialized. This also makes the finalize valid when the copy fails.
    std::memcpy(ownQos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(*ownQos));
    DDS_DataReaderQos_initialize(ownQos);
    if (DDS_DataReaderQos_copy(ownQos, qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_COPY_FAILURE_s, "DataReader QoS");
        DDS_DataReaderQos_finalize(ownQos);
        VOXOsapiHeap_free(ownQos);
        return nullptr;
    }
    DDS_UnsignedLong requestedKind = 0;
    // Resolved before the core reader is created because the kind becomes part of its object id.
    if (!isolatedKind(topic_description, ownQos, &requestedKind)) {
        DDS_DataReaderQos_finalize(ownQos);
        VOXOsapiHeap_free(ownQos);
        return nullptr;
    }
    DDS_TransportMulticastQosPolicy resolvedMulticast;
    DDS_TransportMulticastQosPolicy_initialize(&resolvedMulticast);
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    TypeSupport *typeSupport = nullptr;
    DAVEPsReader *core = DDS_DataReader_create_presentation_readerI(&resolvedMulticast, &autoenable, subscriber,
                                                                    topic_description, ownQos, listener, mask, mask,
                                                                    requestedKind, &typeSupport);
    // The resolved multicast settings are needed only during the creation, so they are finalized
    // before the result is looked at, and both outcomes are covered.
    DDS_TransportMulticastQosPolicy_finalize(&resolvedMulticast);
    if (core == nullptr) {
        DDSLog_exception(kSubmodule, VOX_LOG_CREATION_FAILURE_s, "reader");
        // No record exists yet that could own the QoS copy, so it is released by hand. Later
        // failures must not do this, as DDS_DataReader_finalizeI frees the QoS through the record.
        DDS_DataReaderQos_finalize(ownQos);
        VOXOsapiHeap_free(ownQos);
        return nullptr;
    }
    DDS_ContentFilteredTopic *filtered = filteredTopicOf(topic_description);
    auto *self = static_cast<DDS_DataReader *>(DAVEPsReader_getUserObject(core));
    DDS_UserObjectQosPolicy userObject;
    DDS_DomainParticipant_get_user_object_qosI(participant, &userObject);
    // The user object sits behind the record in the same block. Its place is worked out from the
    // record size and the participant's user object settings.
    void *userData = redevadi::subscription::userObjectAfter(self, sizeof(DDS_DataReaderImpl),
                                                             userObject.data_reader_user_object);
    self->status_entity = DAVEEntity_new(subscriber->entity._ea, worker);
    // Fills in the entity base with the functions this file supplies for enabling, status changes,
    // enabled state and instance handle. The reader shares its subscriber's `_ea`.
    DDS_DomainEntity_initializeI(&self->entity, participant, &DDS_DataReader_enableI, &getStatusChanges, &isEnabled,
                                 &getInstanceHandle, self->status_entity, userData, subscriber->entity._ea);
    /* The core records the reader's statuses into this entity, so its status condition follows. */
    DAVEPsEndpoint_setStatusEntity(DAVEPsReader_getEndpoint(core), self->status_entity);
    self->pres_reader = core;
    self->subscriber = subscriber;
    self->topic_description = topic_description;
    self->type_support = typeSupport;
    self->qos = ownQos;
    /* Published to the forwarders by `initialized` below. */
    self->listener_version = 0;
    self->enabled_seen = DDS_BOOLEAN_FALSE;
    if (listener != nullptr) {
        // The listener is copied by value, so the caller's structure may go away after the call.
        // What its `listener_data` points to is still the caller's to keep alive.
        self->listener = *listener;
        self->listener_mask = mask;
    } else {
        self->listener = DDS_DataReaderListener_INITIALIZER;
        self->listener_mask = DDS_STATUS_MASK_NONE;
    }
    if (filtered != nullptr && DDS_ContentFilteredTopic_associate_readerI(filtered, core, worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_READER_ASSOCIATION_FAILURE);
        // `initialized` is still false here, so the deletion does not disassociate a reader that
        // was never associated, and the finalizer does not drop a topic reference that has not
        // been taken yet.
        DDS_DataReader_deleteI(self);
        return nullptr;
    }
    // Paired with the drop in DDS_DataReader_finalizeI, which happens only for an initialized
    // reader. No failure exit may be put between this line and the store to `initialized`, or the
    // topic would keep a reference nobody drops.
    DDS_TopicDescription_take_user_referenceI(topic_description);
    // Enabling is left to the caller. It is asked for only when the subscriber is already enabled,
    // since DDS_DataReader_enableI refuses a reader whose subscriber is not.
    if (need_enable != nullptr) {
        *need_enable = autoenable && DDS_Entity_is_enabled(&subscriber->entity) ? DDS_BOOLEAN_TRUE
                                                                                     : DDS_BOOLEAN_FALSE;
    }
    {
        /* Log lines of the reader's operations name it. */
        DAVEGuid guid;
        DAVEPsReader_getGuid(core, &guid);
        dds::setEndpointActivityContext(&self->entity, guid.value, "DR", DDS_TopicDescription_get_name(topic_description),
                                        DDS_TopicDescription_get_endpoint_type_name(topic_description),
                                        DDS_DomainParticipant_get_domain_id(participant));
    }
    /* Other threads find the reader in its subscriber's list before this point (a listing skips
     * it until then): the flag publishes everything set above. */
    __atomic_store_n(&self->initialized, DDS_BOOLEAN_TRUE, __ATOMIC_RELEASE);
    return self;
}

DDS_ReturnCode_t DDS_DataReader_enableI(DDS_Entity *entity)
{
    auto *self = reinterpret_cast<DDS_DataReader *>(entity);
    // Enabling twice succeeds without effect, so the topic query and monitoring steps below are
    // not repeated for a reader that is already enabled.
    if (isEnabled(entity)) {
        return DDS_RETCODE_OK;
    }
    if (self->subscriber == nullptr || !DDS_Entity_is_enabled(&self->subscriber->entity)) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED_ERROR_s, "parent subscriber");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A topic (not a content-filtered topic) must be enabled before its readers.
    if (DDS_Topic *topic = DDS_Topic_narrow(self->topic_description);
        topic != nullptr && !DDS_Entity_is_enabled(DDS_Topic_as_entity(topic))) {
        DDSLog_exception(kSubmodule, DDS_LOG_NOT_ENABLED_ERROR_s, "associated topic");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker,
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // If the core refuses, its reason is translated and returned, and the steps that depend on an
    // enabled reader are skipped.
    if (!DAVEPsReader_enable(self->pres_reader, &reason, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    DDS_DataReader_enable_topic_queriesI(self);
    DDS_MONITORING_CALL_HOOK(participant, datareader_enable_after, entity);
    DDS_DataReader_registerWithMonitoringI(self, __func__);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_deleteI(DDS_DataReader *self)
{
    // Deleting NULL counts as done and is not logged.
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = self->entity._participant;
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    // The record lies inside the core reader and disappears with it. Whatever is needed after the
    // destruction is copied to locals first: the type support, the core address and whether the
    // topic is filtered.
    TypeSupport *typeSupport = self->type_support;
    DAVEPsReader *core = self->pres_reader;
    // Testing `initialized` leaves out a reader whose association failed during creation, as there
    // is nothing to disassociate then.
    const bool filtered = self->initialized && self->topic_description != nullptr &&
                          filteredTopicOf(self->topic_description) != nullptr;
    // Tells DDS_DataReader_finalizeI to leave the type support alone, because this function
    // detaches it after the destruction. Without the flag it would be detached twice.
    self->destroying = DDS_BOOLEAN_TRUE;
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    if (!DAVEParticipant_destroyLocalReader(DDS_DomainParticipant_get_presentation_participantI(participant), &reason,
                                            self->subscriber->pres_subscriber, core, worker)) {
        // The reader lives on after a refused destruction. The flag is cleared so that, if the
        // reader later goes with its subscriber or participant, the finalizer detaches the type
        // support.
        self->destroying = DDS_BOOLEAN_FALSE;
        DDSLog_exception(kSubmodule, VOX_LOG_DESTRUCTION_FAILURE_s, "DAVELocalEndpoint");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    /* The record is gone; the samples that needed the type support too. The core reader's
     * address is only the key its content-filtered topic knew it by. */
    if (filtered) {
        // Done only once the core reader is gone, so a refused destruction leaves the association
        // in place.
        DDS_ContentFilteredTopic_disassociate_readerI(participant, core, worker);
    }
    detachType(typeSupport);
    return DDS_RETCODE_OK;
}

// Releases what the record owns, however the reader ends. The fields are cleared as they are
// released, so nothing is left pointing at freed data.
void DDS_DataReader_finalizeI(void *, void *record, void *)
{
    auto *self = static_cast<DDS_DataReader *>(record);
    // A record without a participant never got as far as the entity initialization in
    // DDS_DataReader_createI, so it holds nothing to release.
    if (self == nullptr || self->entity._participant == nullptr) {
        return;
    }
    // Covers a reader that goes without DDS_DataReader_deleteI; in the other case that function
    // still holds the pointer and detaches it itself.
    if (!self->destroying) {
        detachType(self->type_support);
    }
    if (self->status_entity != nullptr) {
        DAVEEntity_delete(self->status_entity, DDS_DomainParticipant_get_workerI(self->entity._participant));
        self->status_entity = nullptr;
    }
    self->type_support = nullptr;
    /* However the reader goes (deleted alone or with its subscriber or participant), its topic
     * is free of it afterwards. */
    if (self->initialized && self->topic_description != nullptr) {
        // Only an initialized reader has taken this reference, so dropping it for one that failed
        // during creation would upset the topic's count.
        DDS_TopicDescription_drop_user_referenceI(self->topic_description);
        self->topic_description = nullptr;
    }
    if (self->qos != nullptr) {
        DDS_DataReaderQos_finalize(self->qos);
        // The QoS came from VOXOsapiHeap_malloc in DDS_DataReader_createI, so it has to go back
        // through the matching free after its contents are finalized.
        VOXOsapiHeap_free(self->qos);
        self->qos = nullptr;
    }
}

void DDS_DataReader_refresh_status_conditionI(DDS_DataReader *self, ZIZOWorker *worker)
{
    if (self != nullptr && self->status_entity != nullptr) {
        // The status condition is brought in line with the core's current status bits as a whole,
        // so a status that has been cleared in the core is cleared in the condition too.
        DAVEEntity_setStatusChanges(self->status_entity, DAVEPsReader_getStatusChange(self->pres_reader, worker),
                                    worker);
    }
    /* Reading or taking clears the subscriber's data on readers too. */
    if (self != nullptr && self->subscriber != nullptr) {
        DAVEPsGroup_refreshStatusCondition(self->subscriber->pres_subscriber, worker);
    }
}

DDS_ReturnCode_t DDS_DataReader_get_data_protection_kindI(DDS_DataReader *self, DDS_Long *protection_kind)
{
    if (self == nullptr || protection_kind == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "protection_kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* From the endpoint security attributes the core reader was made with. */
    const uint32_t attributes = DAVEPsReader_getSecurityAttributesMask(self->pres_reader);
    // Without the valid bit the other bits are not consulted and the kind is 0. Otherwise key
    // protection is tested first: a mask with both the key and the payload bit gives 2, the
    // payload bit alone gives 1, and neither gives 0.
    if ((attributes & DAVE_ENDPOINT_SECURITY_VALID) == 0) {
        *protection_kind = 0;
    } else if ((attributes & DAVE_ENDPOINT_SECURITY_KEY_PROTECTED) != 0) {
        *protection_kind = 2;
    } else {
        *protection_kind = (attributes & DAVE_ENDPOINT_SECURITY_PAYLOAD_PROTECTED) != 0 ? 1 : 0;
    }
    return DDS_RETCODE_OK;
}

// The way back from the core reader to its DDS record, which is the core reader's user object;
// DDS_DataReader_get_presentation_readerI goes the other way. The record may still be under
// construction, which DDS_DataReader_is_initialized tells.
DDS_DataReader *DDS_DataReader_get_facadeI(DAVEPsReader *reader)
{
    return reader != nullptr ? static_cast<DDS_DataReader *>(DAVEPsReader_getUserObject(reader)) : nullptr;
}

DAVEPsReader *DDS_DataReader_get_presentation_readerI(DDS_DataReader *self)
{
    return self != nullptr ? self->pres_reader : nullptr;
}

DDS_Entity *DDS_DataReader_as_entity(DDS_DataReader *self)
{
    return self != nullptr ? &self->entity : nullptr;
}

DDS_Subscriber *DDS_DataReader_get_subscriber(DDS_DataReader *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->subscriber;
}

DDS_TopicDescription *DDS_DataReader_get_topicdescription(DDS_DataReader *self)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->topic_description;
}

DDS_Boolean DDS_DataReader_is_initialized(DDS_DataReader *self)
{
    // The acquire load pairs with the release store at the end of DDS_DataReader_createI: a thread
    // that reads true here also sees all the fields set before that store.
    return self != nullptr && __atomic_load_n(&self->initialized, __ATOMIC_ACQUIRE) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DataReader_is_meta(DDS_DataReader *self)
{
    // A record may have no QoS, for example once the finalizer has cleared it, and then counts as
    // not meta.
    return self != nullptr && self->qos != nullptr && self->qos->protocol.meta_entity ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE;
}

const char *DDS_DataReader_get_topic_nameI(DDS_DataReader *self)
{
    // For a reader of a content-filtered topic this is the filtered topic's own name, not the name
    // of the related topic the core reader was created on.
    return self != nullptr ? DDS_TopicDescription_get_name(self->topic_description) : nullptr;
}

DDS_DataReaderListener DDS_DataReader_get_listener(DDS_DataReader *self)
{
    // This form has no way to return an error code, so the result starts as the empty listener,
    // and callers who need the reason use DDS_DataReader_get_listenerX.
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    DDS_DataReader_get_listenerX(self, &listener);
    return listener;
}

DDS_ReturnCode_t DDS_DataReader_get_listenerX(DDS_DataReader *self, DDS_DataReaderListener *listener)
{
    // Goes through the listener hooks, unlike DDS_DataReader_get_listenerXI, which copies the
    // stored listener directly.
    return redevadi::subscription::getListener(__func__, dds::hooks::kDataReader, self, listener);
}

DDS_ReturnCode_t DDS_DataReader_set_listener(DDS_DataReader *self, const DDS_DataReaderListener *listener,
                                             DDS_StatusMask mask)
{
    return DDS_DataReader_set_listenerI(self, listener, mask, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_DataReader_get_listenerXI(DDS_DataReader *self, DDS_DataReaderListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}

// The checking half of setting a listener: the mask has to suit the listener and the operation has
// to be legal now. The change itself is left to DDS_DataReader_set_listener_uncheckedI.
DDS_ReturnCode_t DDS_DataReader_set_listenerI(DDS_DataReader *self, const DDS_DataReaderListener *listener,
                                             DDS_StatusMask mask, DDS_Boolean warn_if_empty)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const dds::ActivityScope activity(dds::activityOf(self), DDS_ACTIVITY_SET_LISTENER);
    if (!DDS_DataReader_check_listener_maskI(listener, mask, warn_if_empty)) {
        return DDS_RETCODE_BAD_PARAMETER;  // the check logged the reason
    }
    if (!DDS_DomainParticipant_is_operation_legalI(self->entity._participant, self->entity._ea, DDS_BOOLEAN_FALSE,
                                                   nullptr, DDS_DomainParticipant_get_workerI(self->entity._participant),
                                                   DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(kSubmodule, DDS_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_DataReader_set_listener_uncheckedI(self, listener, mask);
}

// Installs a listener without checking the mask or whether the operation is legal, so a caller has
// to have settled both. On success it returns only after waiting for running listener calls.
DDS_ReturnCode_t DDS_DataReader_set_listener_uncheckedI(DDS_DataReader *self, const DDS_DataReaderListener *listener,
                                                       DDS_StatusMask mask)
{
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Entity_lock(&self->entity) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, DDS_LOG_LOCK_ENTITY_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    /* The stored copy and the core's table change together: the core sends the reader's table
     * only the statuses of its mask, the others go on to the subscriber's and participant's. */
    // With a before hook the working listener and mask, as the hook left them, are stored; the
    // core gets the table only when the caller gave a listener.
    const bool given = listener != nullptr;
    // The hook layer runs the lambda with the working listener and mask. The lambda updates the
    // core first and the stored copy second, so a refusal by the core leaves the old listener and
    // mask in place.
    const DDS_ReturnCode_t result = dds::hooks::setListener(
            dds::hooks::of(self->entity._participant), dds::hooks::kDataReader, self, listener, mask,
            dds::hooks::noopReaderListener(), [&](const DDS_DataReaderListener *working, DDS_StatusMask workingMask) {
                DAVEReturnCode_t reason = DAVE_RETCODE_OK;
                if (!DAVEPsReader_setListener(self->pres_reader, &reason,
                                              given ? &DDS_DataReader_PRESENTATION_LISTENER : nullptr,
                                              given ? DDS_StatusMask_get_presentation_maskI(workingMask) : 0,
                                              DDS_DomainParticipant_get_workerI(self->entity._participant))) {
                    // Inside a lambda `__func__` is "operator()", so the public operation is named
                    // explicitly for the log line.
                    DDSLog_exceptionFor("DDS_DataReader_set_listener", kSubmodule, DDS_LOG_SET_FAILURE_s, "listener");
                    return DDS_ReturnCode_from_presentation_return_codeI(reason);
                }
                /* Stored for the forwarders, which copy it without the area. */
                if (working != nullptr) {
                    // The listener goes in through storeListener, not a plain assignment, because
                    // the forwarders may be copying it at the same moment without the entity lock.
                    redevadi::subscription::storeListener(self, *working);
                    self->listener_mask = workingMask;
                } else {
                    redevadi::subscription::storeListener(self, DDS_DataReaderListener_INITIALIZER);
                    self->listener_mask = DDS_STATUS_MASK_NONE;
                }
                return DDS_RETCODE_OK;
            });
    DDS_Entity_unlock(&self->entity);
    /* The old listener's data is the caller's again once no call of it runs; a call reads the
     * listener under the entity lock, so the wait is outside it. */
    if (result == DDS_RETCODE_OK) {
        // Waiting while holding the entity lock would deadlock, as a running call may need that
        // lock to finish. After a failure the old listener is still installed, so there is nothing
        // to wait for.
        DAVEPsEndpoint_waitForListenerCalls(DAVEPsReader_getEndpoint(self->pres_reader));
    }
    return result;
}

}  // extern "C"
