/* The participant's presentation component: its hold on the core participant (DAVEParticipant),
 * whose user-object area holds the participant record. It turns the participant QoS into the core
 * participant's property and settings, creates, enables, quiesces and deletes the core
 * participant, keeps the policies that cannot change once the participant exists and guards them
 * in set_qos. */
#include "domain/dds_c_domain_participant_components.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_qos_translate.h"
#include "domain/dds_c_domain_participant_par_impl.h"
#include "domain/dds_c_domain_participant_peers_impl.h"
#include "domain/dds_c_domain_participant_configurator_impl.h"
#include "topic/dds_c_topic_impl.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "builtin/dds_c_builtin_type_settings.h"
#include "common/dds_activity.h"
#include "common/dds_c_domain_participant_globals.h"
#include "common/dds_log.h"
#include "dave/condition/dave_condition.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_autoenable.h"
#include "dave/common/dave_retcode.h"
#include "dave/topic/dave_topic.h"
#include "netio/netio_locator.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_infrastructure_time.h"
#include "redevadi/common/dds_c_retcode.h"
#include "redevadi/common/dds_c_string.h"
#include "redevadi/common/dds_c_string_sequences.h"
#include "redevadi/qos/dds_c_property.h"
#include "redevadi/qos/dds_c_qos_protocol.h"
#include "zizo/zizo_worker.h"

namespace {

// Connects a participant's QoS and record to the core participant that does the work.
// Initialization caches the policies, translates the QoS into a core property and settings, and
// creates the core participant, whose storage also holds the record and the application's user
// object. Enabling checks the multicast addresses, passes on the transport settings, lets the core
// reserve its index and ports, and then runs the post-enable step. The cached policies and the
// last accepted QoS are shared state: get_qos builds its answer from them and set_qos compares
// against them before it changes the core. Events travel the other way through constant listener
// tables, whose callbacks find the record from the core participant. Finalization deletes the core
// participant before the status-condition entity, then releases the cached copies.
constexpr size_t kRecordAlignment = alignof(std::max_align_t);

// Rounds up by division, so the alignment need not be a power of two: value 100 with alignment 16
// gives 115 / 16 = 7, times 16 = 112. An alignment of 0 or 1 returns the value as it is and avoids
// dividing by zero.
size_t alignUp(size_t value, size_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

/* Where the application's user object starts behind the record, and the size of both. */
size_t userObjectOffset(const DDS_UserObjectQosPolicy &policy)
{
    // A zero or negative alignment counts as 1, which puts the user object directly behind the
    // record. For a record of 1000 bytes, say, alignment 64 moves it to offset 1024. The storage
    // size and the pointer given to the application both come from this calculation and have to
    // agree.
    const size_t alignment = policy.participant_user_object.alignment > 0
                                     ? static_cast<size_t>(policy.participant_user_object.alignment)
                                     : 1;
    return alignUp(sizeof(DDS_DomainParticipantImpl), alignment);
}

// Without a positive object size, the storage is the record alone and the alignment adds no
// padding. With a 1000-byte record, alignment 64 and an object of 100 bytes, the total is 1024 +
// 100 = 1124.
size_t totalSize(const DDS_UserObjectQosPolicy &policy)
{
    const DDS_Long size = policy.participant_user_object.size;
    return size > 0 ? userObjectOffset(policy) + static_cast<size_t>(size) : sizeof(DDS_DomainParticipantImpl);
}

// One infinite field is enough: a duration with an ordinary sec but an infinite or all-ones
// nanosec also counts as infinite.
bool isInfinite(const DDS_Duration_t &duration)
{
    return duration.sec == DDS_DURATION_INFINITE_SEC || duration.nanosec == DDS_DURATION_INFINITE_NSEC ||
           duration.nanosec == 0xFFFFFFFFu;
}

/* The checksum of the messages a participant sends, as DAVEParticipantSettings::computedCrcKind:
 * the "computed_crc_kind" property picks it (CRC-32C when it is absent). The legacy kind, or a
 * text that names no kind, puts no header extension on the messages (told once when compute_crc
 * asks for a checksum). */
int32_t computedCrcKind(const DDS_DomainParticipantQos &qos)
{
    const DDS_Property_t *kind = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&qos.property), "dds.participant.wire_protocol.computed_crc_kind");
    // An absent property and an unknown one differ: absence selects kind 1, while a value that is
    // null or matches no name falls through to 0.
    if (kind == nullptr) {
        return 1;
    }
    const char *names[] = {"CRC_32", "CRC_64", "CRC_128"};
    // The position in names gives the kind: CRC_32 becomes 1, CRC_64 becomes 2 and CRC_128 becomes
    // 3, so the order of the array matters. Case is ignored, and "crc_64" also gives 2.
    for (int32_t i = 0; i < 3; ++i) {
        if (kind->value != nullptr && strcasecmp(kind->value, names[i]) == 0) {
            return i + 1;
        }
    }
    if (qos.wire_protocol.compute_crc) {
        DDSLog_warnTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_EMPTY_TEMPLATE,
                            "wire_protocol.compute_crc: computed_crc_kind \"%s\" puts no checksum in the RTPS "
                            "header extension; messages are sent without one\n",
                            kind->value != nullptr ? kind->value : "");
    }
    return 0;
}

/* The core property and settings of a participant from its QoS: the QoS translation fills what
 * the policies say; the identity, ports, transports, peers and announcements follow here, and the
 * record's storage is sized for the participant record and the application's user object behind
 * it. String pointers borrow from the QoS; the core copies them. false (logged) when the QoS
 * cannot be translated. */
bool makePropertyAndSettings(DAVEParticipantProperty &property, DAVEParticipantSettings &settings,
                             const DDS_DomainParticipantQos &qos, DDS_Long domain_id, const DDS_UnsignedLong prefix[3],
                             const char *thread_participant_id)
{
    // Both structures get their defaults before the QoS translation writes into them. The
    // assignments further down come after the translation, so they have the last word on the
    // fields they set.
    DAVEParticipantProperty_initialize(&property);
    DAVEParticipantSettings_initialize(&settings);
    DDS_UserObjectRecordSizesI sizes;
    DDS_UserObjectRecordSizes_getI(&sizes);
    if (!DDS_DomainParticipantQos_to_participant_property(&qos, &property, &settings, &sizes)) {
        return false;
    }
    property.participantUserObjectSize = static_cast<int32_t>(totalSize(qos.user_object));
    // The user object's offset is counted from the start of the record, so the offset is a
    // properly aligned address only if the record itself starts on that alignment. The larger of
    // the platform's maximum alignment and the application's request is therefore asked for; a
    // request of 64 makes the storage 64-aligned, a request of 4 leaves the platform value.
    property.participantUserObjectAlignment = static_cast<int32_t>(
            std::max<size_t>(kRecordAlignment, qos.user_object.participant_user_object.alignment > 0
                                                       ? static_cast<size_t>(
                                                                 qos.user_object.participant_user_object.alignment)
                                                       : 1));
    settings.domainId = domain_id;
    settings.participantIndex = qos.wire_protocol.participant_id;
    // snprintf cuts an identifier that is too long to the size of the field and still terminates
    // it.
    std::snprintf(settings.threadParticipantId, sizeof(settings.threadParticipantId), "%s", thread_participant_id);
    settings.facade.hostId = prefix[0];
    settings.facade.appId = prefix[1];
    settings.facade.instanceId = prefix[2];
    const DDS_RtpsWellKnownPorts_t &ports = qos.wire_protocol.rtps_well_known_ports;
    // The seven ports settings travel as a plain array, so their meaning rests on position alone:
    // base, domain gain, participant gain, then the builtin multicast, builtin unicast, user
    // multicast and user unicast offsets. Reordering an entry here would change port numbers
    // without any error from the compiler.
    const int32_t wellKnown[7] = {ports.port_base,
                                  ports.domain_id_gain,
                                  ports.participant_id_gain,
                                  ports.builtin_multicast_port_offset,
                                  ports.builtin_unicast_port_offset,
                                  ports.user_multicast_port_offset,
                                  ports.user_unicast_port_offset};
    std::memcpy(settings.wellKnownPorts, wellKnown, sizeof(wellKnown));
    // The public mask and the core's mask are separate sets of constants, so each bit is
    // translated by name instead of copying the mask. Bits of the public mask that have no test
    // here do not reach the core.
    uint32_t transports = 0;
    const DDS_TransportBuiltinKindMask mask = qos.transport_builtin.mask;
    if ((mask & DDS_TRANSPORTBUILTIN_UDPv4) != 0) {
        transports |= DAVE_BUILTIN_TRANSPORT_UDPv4;
    }
    if ((mask & DDS_TRANSPORTBUILTIN_SHMEM) != 0) {
        transports |= DAVE_BUILTIN_TRANSPORT_SHMEM;
    }
    if ((mask & DDS_TRANSPORTBUILTIN_INTRA) != 0) {
        transports |= DAVE_BUILTIN_TRANSPORT_INTRA;
    }
    if ((mask & DDS_TRANSPORTBUILTIN_UDPv6) != 0) {
        transports |= DAVE_BUILTIN_TRANSPORT_UDPv6;
    }
    settings.builtinTransports = transports;
    /* The builtin writers' reliability protocol comes from the discovery configuration. */
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&qos.discovery_config.publication_writer,
                                                        &settings.publicationWriter);
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&qos.discovery_config.subscription_writer,
                                                        &settings.subscriptionWriter);
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&qos.discovery_config.participant_message_writer,
                                                        &settings.participantMessageWriter);
    // The push-on-write switches are set after the conversion of the same writer's protocol, so
    // the conversion cannot overwrite them. Only the publication and subscription writers have a
    // QoS switch; the participant message, service request and secure volatile writers are fixed
    // to 1.
    settings.publicationWriter.pushOnWrite = qos.discovery_config.publication_writer_push_on_write ? 1 : 0;
    settings.subscriptionWriter.pushOnWrite = qos.discovery_config.subscription_writer_push_on_write ? 1 : 0;
    settings.participantMessageWriter.pushOnWrite = 1;
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&qos.discovery_config.service_request_writer,
                                                        &settings.serviceRequestWriter);
    DDS_RtpsReliableWriterProtocol_to_presentation_qosI(&qos.discovery_config.secure_volatile_writer,
                                                        &settings.secureVolatileWriter);
    settings.serviceRequestWriter.pushOnWrite = 1;
    // Both of the two lowest channel bits are needed: a mask of 0x3 or 0x7 turns the channel on,
    // while 0x1 or 0x2 alone leaves it off.
    settings.serviceRequestChannel =
            (static_cast<DDS_UnsignedLong>(qos.discovery_config.enabled_builtin_channels) & 0x3u) == 0x3u ? 1 : 0;
    settings.secureVolatileWriter.pushOnWrite = 1;
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&qos.discovery_config.service_request_reader,
                                                       &settings.serviceRequestReader);
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&qos.discovery_config.secure_volatile_reader,
                                                       &settings.secureVolatileReader);
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&qos.discovery_config.publication_reader,
                                                       &settings.publicationReader);
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&qos.discovery_config.subscription_reader,
                                                       &settings.subscriptionReader);
    DDS_RtpsReliableReaderProtocol_to_SrReaderProperty(&qos.discovery_config.participant_message_reader,
                                                       &settings.participantMessageReader);
    // The sequence functions take a non-const pointer, hence the cast; the list is only read here.
    DDS_StringSeq *peers = const_cast<DDS_StringSeq *>(&qos.discovery.initial_peers);
    const DDS_Long peerCount = DDS_StringSeq_get_length(peers);
    settings.initialPeerCount = 0;
    // The target has its own counter, so skipped peers leave no gap and do not use up the limit.
    // For a null entry, a shared-memory peer and two address peers, the count ends at 2. Peers
    // beyond DAVE_PARTICIPANT_PEER_MAX are left out without a message.
    for (DDS_Long i = 0; i < peerCount && settings.initialPeerCount < DAVE_PARTICIPANT_PEER_MAX; ++i) {
        const char *peer = DDS_StringSeq_get(peers, i);
        /* Shared-memory peers name no address: the core's shared-memory transport finds the
         * participants of the host by itself. */
        if (peer == nullptr || std::strstr(peer, "shmem://") != nullptr) {
            continue;
        }
        settings.initialPeers[settings.initialPeerCount++] = peer;
    }
    DDS_StringSeq *multicast = const_cast<DDS_StringSeq *>(&qos.discovery.multicast_receive_addresses);
    // Addresses beyond the core's maximum are cut off. Unlike the peers, entries are copied
    // position by position, so the count equals the shortened list length.
    const DDS_Long multicastCount =
            std::min<DDS_Long>(DDS_StringSeq_get_length(multicast), DAVE_PARTICIPANT_MULTICAST_RECEIVE_ADDRESS_MAX);
    settings.multicastReceiveAddressCount = multicastCount;
    for (DDS_Long i = 0; i < multicastCount; ++i) {
        settings.multicastReceiveAddresses[i] = DDS_StringSeq_get(multicast, i);
    }
    /* The announcement period of the second-generation plug-in when it runs and is set; the
     * liveliness assertion period otherwise (an automatic announcement period means that one). */
    const DDS_DiscoveryConfigQosPolicy &discovery = qos.discovery_config;
    // The period counts as automatic only when both of its fields equal DDS_DURATION_AUTO. With
    // the SPDP2 bit set and a period of 5 seconds, 5 seconds is used; with the bit clear, the same
    // 5 seconds is ignored and the liveliness assertion period applies.
    const bool ownPeriod = (discovery.builtin_discovery_plugins & DDS_DISCOVERYCONFIG_BUILTIN_SPDP2) != 0 &&
                           !(discovery.participant_announcement_period.sec == DDS_DURATION_AUTO.sec &&
                             discovery.participant_announcement_period.nanosec == DDS_DURATION_AUTO.nanosec);
    DDS_Duration_to_ntp_time(ownPeriod ? &discovery.participant_announcement_period
                                       : &discovery.participant_liveliness_assert_period,
                             &settings.announcementPeriod);
    settings.initialAnnouncements = discovery.initial_participant_announcements;
    /* 0 in the record is the engine's default: none is asked for by a negative count. */
    settings.newRemoteParticipantAnnouncements =
            discovery.new_remote_participant_announcements > 0 ? discovery.new_remote_participant_announcements : -1;
    DDS_Duration_to_ntp_time(&discovery.min_initial_participant_announcement_period,
                             &settings.minInitialAnnouncementPeriod);
    DDS_Duration_to_ntp_time(&discovery.max_initial_participant_announcement_period,
                             &settings.maxInitialAnnouncementPeriod);
    DDS_Duration_to_ntp_time(&discovery.dns_tracker_polling_period, &settings.dnsTrackerPollingPeriod);
    // Endpoint discovery needs both the SEDP plug-in bit and the discovery policy's switch; either
    // one alone leaves it off.
    settings.endpointDiscovery = (qos.discovery_config.builtin_discovery_plugins & DDS_DISCOVERYCONFIG_BUILTIN_SEDP) != 0 &&
                                                 qos.discovery.enable_endpoint_discovery
                                         ? 1
                                         : 0;
    /* Address changes of the host reach the participant (DDS_DomainParticipant_onNetworkInterfaceChanged). */
    settings.monitorInterfaces = 1;
    /* Announced, and only participants of the same tag discovered. */
    const DDS_Property_t *tag = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(&qos.property), "dds.domain_participant.domain_tag");
    // A participant without the property passes a null tag, which stays distinct from a property
    // that holds a text.
    settings.domainTag = tag != nullptr ? tag->value : nullptr;
    settings.acceptUnknownPeers = qos.discovery.accept_unknown_peers ? 1 : 0;
    settings.metatrafficTransportPriority = qos.discovery.metatraffic_transport_priority;
    settings.computedCrcKind = computedCrcKind(qos);
    /* The limits of the builtin data types, which their plug-ins read when attached. */
    return DDS_BuiltinTypes_sizes_from_propertiesI(&qos.property, DDS_BOOLEAN_TRUE,
                                                   &settings.typePluginInfo.builtinTypes,
                                                   "DDS_DomainParticipantPresentation_initialize") != 0;
}

/* Whether each discovery multicast receive address ("[transport://]address") that is an IP
 * address is a multicast group; the first that is not is logged. Texts that are no IP address
 * are left to the transports (which ignore what they cannot receive on). */
bool multicastGroupsValid(const DDS_StringSeq &addresses)
{
    auto *list = const_cast<DDS_StringSeq *>(&addresses);
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(list); ++i) {
        const char *text = DDS_StringSeq_get(list, i);
        if (text == nullptr) {
            continue;
        }
        std::string address = text;
        const std::size_t scheme = address.find("://");
        if (scheme != std::string::npos) {
            address.erase(0, scheme + 3);
        }
        // IPv6 addresses may stand in brackets, so "[FF02::1]" is parsed as "FF02::1". The size
        // test leaves a bare "[]" untouched instead of turning it into an empty text.
        if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
            address = address.substr(1, address.size() - 2);
        }
        vox::netio::Address parsed{};
        bool v6 = false;
        if (vox::netio::parseAddress(address.c_str(), &parsed, &v6) && !vox::netio::isMulticastAddress(parsed)) {
            const std::string shown = vox::netio::addressToString(parsed).substr(0, 72);
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_INVALID_MULTICAST_GROUP_ADDRESS_s, shown.c_str());
            return false;
        }
    }
    return true;
}

void warnNoValidLocators()
{
    DDSLog_warnTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_EMPTY_TEMPLATE, "%s",
                        "There are no valid locators for use by this participant. Please validate that a valid "
                        "transport is available for use by the participant and check your "
                        "DDS_TransportUnicastQosPolicy and DDS_TransportMulticastQosPolicy settings. \n");
}

/* Copies the policies that cannot change once the participant exists. false (logged) on failure. */
bool cacheIrreversible(DDS_DomainParticipantPresentation *self, const DDS_DomainParticipantQos &qos)
{
    // The cache function reports success as 0, which is turned into true here for the callers'
    // checks.
    return DDS_DomainParticipantPresentation_cache_irreversible_qos(self, &qos) == 0;
}

/* The participant's own listener table: invalid local identity advance notices reach the
 * participant's listener; inconsistent topics are delivered once topics exist. */
void forwardInvalidLocalIdentity(void *, DAVEParticipant *core, const void *eventData, ZIZOWorker *worker)
{
    // The core passes its own participant, and the record is looked up from it. A core participant
    // without a record has nobody to notify, so the event is dropped quietly.
    DDS_DomainParticipant *participant = DDS_DomainParticipant_get_facadeI(core);
    if (participant == nullptr) {
        return;
    }
    // The listener is copied into a local structure, so the callback tested for null below is the
    // very one that is called, even if the application installs another listener in between.
    DDS_DomainParticipantListener listener;
    DDS_DomainParticipant_get_listenerXI(participant, &listener);
    if (listener.on_invalid_local_identity_status_advance_notice == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILURE_TEMPLATE, "%s",
                                 "user callback not called.");
        return;
    }
    // The worker of the calling thread is handed to the participant before the application's code
    // runs, because the participant's operations take their worker from the participant.
    DDS_DomainParticipant_set_workerI(participant, worker);
    listener.on_invalid_local_identity_status_advance_notice(listener.listener_data, &participant->entity, eventData);
}

/* An inconsistent topic whose own listener does not take it reaches the participant's listener
 * with the topic as the entity. */
void forwardInconsistentTopic(void *, DAVEParticipant *core, const void *eventData, ZIZOWorker *worker)
{
    DDS_DomainParticipant *participant = DDS_DomainParticipant_get_facadeI(core);
    const auto *event = static_cast<const DAVETopicInconsistentEvent *>(eventData);
    // A null event leaves topic null, so event is not read again further down. A core topic
    // without a user object, or whose record is not yet initialized, is skipped in the same test,
    // since the listener could not be given a usable topic.
    DDS_Topic *topic = event != nullptr ? static_cast<DDS_Topic *>(DAVETopic_getUserObject(event->topic)) : nullptr;
    if (participant == nullptr || topic == nullptr || !DDS_Topic_is_initialized(topic)) {
        return;
    }
    DDS_DomainParticipantListener listener;
    DDS_DomainParticipant_get_listenerXI(participant, &listener);
    if (listener.on_inconsistent_topic == nullptr) {
        DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_FAILURE_TEMPLATE, "%s",
                                 "user callback not called.");
        return;
    }
    // The core's counts are converted into a public status before the call. The callback gets
    // topic_listener_data, not the listener_data used for the identity notice, and the topic as
    // its entity.
    DDS_InconsistentTopicStatus status = DDS_InconsistentTopicStatus_INITIALIZER;
    DDS_InconsistentTopicStatus_from_presentation_status(&status, &event->status);
    DDS_DomainParticipant_set_workerI(participant, worker);
    listener.on_inconsistent_topic(listener.topic_listener_data, DDS_Topic_as_entity(topic), &status);
}

// The callbacks leave their first argument unnamed and find the participant from the core
// participant they are given. The table therefore holds no state of its own, and one constant
// instance can serve every participant in the process.
const DAVEParticipantListener kParticipantListener = {nullptr, &forwardInvalidLocalIdentity,
                                                      &forwardInconsistentTopic};

/* Interface changes the engine reports reach the participant's handling on the monitor thread. */
void forwardInterfaceChange(void *, DAVEParticipant *core, const DAVENetworkInterfaceChange *change, ZIZOWorker *worker)
{
    // As with the listener callbacks, the record comes from the core participant. Without a record
    // the change is dropped, and otherwise the worker is set before the participant handles the
    // change.
    DDS_DomainParticipant *participant = DDS_DomainParticipant_get_facadeI(core);
    if (participant == nullptr) {
        return;
    }
    DDS_DomainParticipant_set_workerI(participant, worker);
    DDS_DomainParticipant_onNetworkInterfaceChanged(participant, nullptr, change, DDS_BOOLEAN_FALSE);
}

const DAVEParticipantNetworkInterfaceListener kNetworkInterfaceListener = {nullptr, &forwardInterfaceChange};

/* The core calls these just before it frees a topic's or content-filtered topic's record. */
const DAVEPresentationEntityFinalizeHooks kFinalizeHooks = {
        {&DDS_Topic_finalizeI, nullptr}, {&DDS_ContentFilteredTopic_finalizeI, nullptr}, {nullptr, nullptr}};

// Frees what initialization cached and is used both by its failure exits and by finalization. The
// three policies must have been initialized before the first call. The accepted QoS may be null,
// and its pointer is cleared after the free so that a later call does not release it again.
void releaseCached(DDS_DomainParticipantPresentation *self)
{
    DDS_DomainParticipantPresentation_release_participant_index_entryports(self, nullptr);
    DDS_TransportUnicastQosPolicy_finalize(&self->default_unicast);
    DDS_TransportMulticastMappingQosPolicy_finalize(&self->multicast_mapping);
    DDS_DiscoveryQosPolicy_finalize(&self->discovery);
    if (self->accepted != nullptr) {
        DDS_DomainParticipantQos_finalize(self->accepted);
        VOXOsapiHeap_freeStructure(self->accepted);
        self->accepted = nullptr;
    }
}

}  // namespace

extern "C" {

const DAVEParticipantListener *DDS_DomainParticipant_get_topic_listener(void)
{
    return &kParticipantListener;
}

// Builds the component in an order that allows each failure to be undone: empty policies first,
// then the accepted QoS, then the core participant, and the status-condition entity last. Failures
// before the core participant exists only release the cached copies; the failure after it goes
// through the full finalization.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_initialize(
        DDS_DomainParticipantPresentation *self, DDS_DomainParticipantFactory *, DDS_Long domain_id,
        const DDS_DomainParticipantQos *qos, const DDS_UnsignedLong prefix[3], const char *thread_participant_id,
        DDS_Boolean index_specified, DDS_Boolean listener_given, DDS_StatusMask mask,
        DDS_DomainParticipantConcurrency *concurrency, DDS_DomainParticipantConfigurator *configurator,
        VOXEventActiveDatabase *database, VOXClock *internal_clock, VOXClock *external_clock,
        VOXOsapiThreadFactory *thread_factories[3], ZIZOWorker *worker)
{
    // Zeroing comes first because releaseCached and finalization decide by null pointers what
    // there is to free. The three policies are initialized below before any step that can fail, so
    // each error exit finds them in a state that can be finalized.
    std::memset(self, 0, sizeof(*self));
    self->domain_id = domain_id;
    std::snprintf(self->thread_participant_id, sizeof(self->thread_participant_id), "%s", thread_participant_id);
    self->participant_index_specified = index_specified;
    DDS_TransportUnicastQosPolicy_initialize(&self->default_unicast);
    DDS_TransportMulticastMappingQosPolicy_initialize(&self->multicast_mapping);
    DDS_DiscoveryQosPolicy_initialize(&self->discovery);
    self->locator_reachability_disabled =
            isInfinite(qos->discovery_config.locator_reachability_lease_duration) ? DDS_BOOLEAN_TRUE
                                                                                   : DDS_BOOLEAN_FALSE;
    if (!VOXOsapiHeap_allocateStructure(&self->accepted, struct DDS_DomainParticipantQos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant QoS");
        releaseCached(self);
        return DDS_RETCODE_ERROR;
    }
    // Initialized directly after the allocation, because from here on releaseCached finalizes this
    // structure whenever a later step fails.
    DDS_DomainParticipantQos_initialize(self->accepted);
    if (DDS_DomainParticipantPresentation_read_propertiesI(self, qos) != DDS_RETCODE_OK) {
        releaseCached(self);
        return DDS_RETCODE_ERROR;
    }
    // Two copies are kept: the whole QoS in accepted, which get_qos starts from, and the fixed
    // policies in the component itself, which set_qos compares with.
    if (DDS_DomainParticipantQos_copy(self->accepted, qos) != DDS_RETCODE_OK || !cacheIrreversible(self, *qos)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "QoS");
        releaseCached(self);
        return DDS_RETCODE_ERROR;
    }
    DAVEParticipantProperty property;
    DAVEParticipantSettings settings;
    if (!makePropertyAndSettings(property, settings, *qos, domain_id, prefix, thread_participant_id)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "QoS");
        releaseCached(self);
        return DDS_RETCODE_ERROR;
    }
    // This has to follow makePropertyAndSettings, which begins by resetting the settings to their
    // defaults and would wipe the limit.
    settings.unicastLocatorLimit = self->max_announced_locator_list_size;
    /* What remote participants learn besides the name and user data: the properties marked to
     * propagate (the system information ones among them) and the partitions. The core copies
     * the texts. */
    std::vector<const char *> propertyNames;
    // Names and values are parallel lists: entry i of one belongs to entry i of the other, so both
    // are extended together. The settings point into these vectors, which therefore have to live
    // until DAVEParticipant_new has returned.
    std::vector<const char *> propertyValues;
    DDS_PropertySeq *properties = const_cast<DDS_PropertySeq *>(&qos->property.value);
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(properties); ++i) {
        const DDS_Property_t *entry = DDS_PropertySeq_get_reference(properties, i);
        // Entries not marked to propagate, or without a name, are left out. A null value is
        // announced as an empty text, so that the two lists keep the same length.
        if (entry != nullptr && entry->propagate && entry->name != nullptr) {
            propertyNames.push_back(entry->name);
            propertyValues.push_back(entry->value != nullptr ? entry->value : "");
        }
    }
    // The data pointers are taken after the last push_back, since growing a vector can move its
    // storage and leave an earlier pointer dangling.
    settings.announcedPropertyCount = static_cast<int32_t>(propertyNames.size());
    settings.announcedPropertyNames = propertyNames.data();
    settings.announcedPropertyValues = propertyValues.data();
    std::vector<const char *> partitions;
    DDS_StringSeq *names = const_cast<DDS_StringSeq *>(&qos->partition.name);
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(names); ++i) {
        // Null names are skipped, so the count covers only real texts: "A", null, "B" gives two
        // partitions.
        if (const char *name = DDS_StringSeq_get(names, i)) {
            partitions.push_back(name);
        }
    }
    settings.partitionCount = static_cast<int32_t>(partitions.size());
    settings.partitions = partitions.data();
    const DAVEGuidPrefix guidPrefix {prefix[0], prefix[1], prefix[2]};
    // The core participant allocates the storage sized in property, and the record becomes
    // reachable as its user object. A missing configurator passes a null network configurator. The
    // listener table is given only when the application supplied a listener, but the status mask
    // is converted and passed in both cases.
    self->participant = DAVEParticipant_new(
            &guidPrefix, configurator != nullptr ? configurator->netio_configurator : nullptr,
            DDS_DomainParticipantGlobals_get_worker_factoryI(), database, internal_clock, external_clock,
            concurrency->table_ea,
            concurrency->record_ea, concurrency->remote_ea, nullptr, &kFinalizeHooks, &property, &settings,
            listener_given ? DDS_DomainParticipant_get_topic_listener() : nullptr, DDS_StatusMask_get_presentation_maskI(mask), nullptr,
            thread_factories[0], thread_factories[1], thread_factories[2], worker);
    if (self->participant == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant core");
        releaseCached(self);
        return DDS_RETCODE_ERROR;
    }
    DAVEParticipant_setNetworkInterfaceListener(self->participant, &kNetworkInterfaceListener, worker);
    self->entity = DAVEEntity_new(concurrency->table_ea, worker);
    // The core participant exists by now, so this exit calls finalization instead of releaseCached
    // alone. Finalization deletes the core participant and skips the entity, which is still null.
    if (self->entity == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "participant status condition");
        DDS_DomainParticipantPresentation_finalize(self, worker);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// The record has no pointer of its own here; it is the user-object area of the core participant.
// Before the core participant is created and after it is deleted the result is null, so callers
// have to check it.
DDS_DomainParticipant *DDS_DomainParticipantPresentation_get_record(DDS_DomainParticipantPresentation *self)
{
    return self->participant != nullptr
                   ? static_cast<DDS_DomainParticipant *>(DAVEParticipant_getUserObject(self->participant))
                   : nullptr;
}

// Same lookup for callers that hold only the core participant, such as code that receives it in an
// event. A null participant gives a null record.
DDS_DomainParticipant *DDS_DomainParticipantPresentation_record_of(DAVEParticipant *participant)
{
    return participant != nullptr ? static_cast<DDS_DomainParticipant *>(DAVEParticipant_getUserObject(participant))
                                  : nullptr;
}

DAVEEntity *DDS_DomainParticipantPresentation_get_entity(DDS_DomainParticipantPresentation *self)
{
    return self->entity;
}

// The application's object follows the record in the same storage, at the aligned offset. Null is
// returned when there is no record, no accepted QoS, or when the QoS asked for no object; in the
// last case the storage ends with the record and an address behind it would be out of bounds.
void *DDS_DomainParticipantPresentation_get_user_object(DDS_DomainParticipantPresentation *self)
{
    DDS_DomainParticipant *record = DDS_DomainParticipantPresentation_get_record(self);
    if (record == nullptr || self->accepted == nullptr ||
        self->accepted->user_object.participant_user_object.size <= 0) {
        return nullptr;
    }
    return reinterpret_cast<char *>(record) + userObjectOffset(self->accepted->user_object);
}

void DDS_DomainParticipantPresentation_get_guid(const DDS_DomainParticipantPresentation *self,
                                                DDS_UnsignedLong guid[4])
{
    // The value starts as zeros, so a component without a core participant reports an all-zero
    // GUID instead of leaving the caller's array unset.
    DAVEGuid core {{0, 0, 0, 0}};
    if (self->participant != nullptr) {
        DAVEParticipant_getGuid(self->participant, &core);
    }
    for (int word = 0; word < 4; ++word) {
        guid[word] = core.value[word];
    }
}

DDS_Boolean DDS_DomainParticipantPresentation_is_enabled(const DDS_DomainParticipantPresentation *self)
{
    return self->participant != nullptr && DAVEParticipant_isEnabled(self->participant) ? DDS_BOOLEAN_TRUE
                                                                                        : DDS_BOOLEAN_FALSE;
}

DDS_StatusMask DDS_DomainParticipantPresentation_get_status_changes(DDS_DomainParticipantPresentation *self,
                                                                    ZIZOWorker *worker)
{
    // Without a core participant no status can have changed. Otherwise the core's bits are
    // converted, since the public mask uses its own numbering.
    if (self->participant == nullptr) {
        return DDS_STATUS_MASK_NONE;
    }
    return DDS_StatusMask_get_dds_maskI(DAVEParticipant_getStatusChanges(self->participant, worker));
}

// Enabling runs in a fixed order: address check, transport settings, the core's own enable, then
// postEnable. The transport settings have to arrive before the core opens its transports. A
// missing locator can be an error or a warning: it fails the call when the core did not enable,
// and is only logged when it did. The enable_contained result is written on success alone.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_enable(DDS_DomainParticipantPresentation *self,
                                                          const DDS_DomainParticipantQos *qos,
                                                          DDS_DomainParticipantConfigurator *configurator,
                                                          DDS_Boolean *enable_contained, ZIZOWorker *worker)
{
    /* Every discovery multicast receive address must be a multicast group. */
    if (!multicastGroupsValid(self->discovery.multicast_receive_addresses)) {
        return DDS_RETCODE_ERROR;
    }
    // A zero limit is only mentioned in the log and does not stop the enabling. The qos argument
    // may be null, in which case the test is skipped.
    if (qos != nullptr && qos->resource_limits.transport_info_list_max_length == 0) {
        DDSLog_message(VOX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_TRANSPORT_INFO_SIZE_ZERO);
    }
    /* The transports the configurator chose (and the settings parsed from the transport
     * properties) are what the core participant opens. */
    if (configurator != nullptr && configurator->state == 1 &&
        !DAVEParticipant_setTransportSettings(self->participant, &configurator->engine_settings, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "transport settings");
        return DDS_RETCODE_ERROR;
    }
    int32_t contained = 0;
    /* The engine reserves the participant index and its entry ports while it enables; the
     * locators it computed for them are the participant's. Its lines say that the index was being
     * computed; the verdicts below are printed after. */
    bool enabled = false;
    {
        const dds::ActivityScope activity(
                dds::activityOf(DDS_DomainParticipantPresentation_record_of(self->participant)),
                DDS_ACTIVITY_AUTO_ID_COMPUTE);
        if (!self->participant_index_specified) {
            /* Well-known ports that leave no index to search are reported by what is wrong with
             * them; the engine then finds no index. */
            (void) DDS_DomainParticipantPresentation_get_max_participant_indexI(&self->rtps_well_known_ports);
        }
        enabled = DAVEParticipant_enable(self->participant, &contained, &self->default_unicast_locators,
                                         &self->metatraffic_unicast_locators, &self->metatraffic_multicast_locators,
                                         nullptr, worker) != VOX_FALSE;
    }
    if (!enabled) {
        // The causes are tested from the most specific to the most general. A missing unicast
        // locator returns DDS_RETCODE_NO_DATA, so a caller can tell it from the other failures,
        // which return DDS_RETCODE_ERROR.
        if (DAVEParticipant_hasNoUnicastLocator(self->participant)) {
            /* No unicast locator and an automatic participant index: nothing to enable. */
            warnNoValidLocators();
            DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_EMPTY_TEMPLATE,
                                     "Automatic participant index failed to initialize. PLEASE VERIFY CONSISTENT "
                                     "TRANSPORT / DISCOVERY CONFIGURATION. %s\n",
                                     "\n  [NOTE: If the participant is running on a machine where the network "
                                     "interfaces can change, you should manually set wire protocol's participant id]");
            return DDS_RETCODE_NO_DATA;
        }
        if (DAVEParticipant_isIndexUnavailable(self->participant)) {
            // The advice depends on who chose the index: one given in the QoS is printed with its
            // number so that it can be changed, while a failed automatic search points to the
            // configuration.
            if (self->participant_index_specified) {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_EMPTY_TEMPLATE,
                                         "Participant index %d is in use or led to an invalid port calculation. "
                                         "PLEASE SPECIFY A DIFFERENT PARTICIPANT INDEX.\n",
                                         static_cast<int>(DDS_DomainParticipant_get_participant_indexI(
                                                 DDS_DomainParticipantPresentation_record_of(self->participant))));
            } else {
                DDSLog_exceptionTemplate(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_EMPTY_TEMPLATE,
                                         "Automatic participant index failed to initialize. PLEASE VERIFY CONSISTENT "
                                         "TRANSPORT / DISCOVERY CONFIGURATION. %s\n",
                                         "");
            }
            return DDS_RETCODE_ERROR;
        }
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_CREATION_FAILURE_s, "enable");
        return DDS_RETCODE_ERROR;
    }
    if (DAVEParticipant_hasNoUnicastLocator(self->participant)) {
        /* A fixed participant index: the participant runs without a locator, with a warning. */
        warnNoValidLocators();
    }
    if (self->default_unicast_locators.count <= 0) {
        DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NO_DEFAULT_UNICAST_TRANSPORT_LOCATORS);
    }
    // Discovery traffic can arrive by unicast or by multicast, so the warning needs both lists to
    // be empty. One multicast locator with no unicast locator is enough to keep it quiet.
    if (self->metatraffic_unicast_locators.count <= 0 && self->metatraffic_multicast_locators.count <= 0) {
        DDSLog_warn(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_NO_DISCOVERY_TRANSPORT_LOCATORS);
    }
    (void) DDS_DomainParticipantPresentation_log_peers_and_locators(self, worker);
    // Set once the core has enabled and before postEnable, so the reservation stays recorded even
    // if postEnable fails.
    self->entryports_reserved = DDS_BOOLEAN_TRUE;
    if (!DAVEParticipant_postEnable(self->participant, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_ANY_FAILURE_s, "DAVEParticipant_postEnable");
        return DDS_RETCODE_ERROR;
    }
    *enable_contained = contained != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_Long DDS_DomainParticipantPresentation_get_participant_index(const DDS_DomainParticipantPresentation *self,
                                                                 DDS_Long requested)
{
    const int32_t index = self->participant != nullptr ? DAVEParticipant_getParticipantIndex(self->participant) : -1;
    // An index assigned by the core wins over the requested one. If -1 was requested and the core
    // settled on 3, the result is 3; as long as the core reports a negative index, or does not
    // exist, the requested value is returned.
    return index >= 0 ? index : requested;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_enable_all_entities(DDS_DomainParticipantPresentation *self,
                                                                       ZIZOWorker *worker)
{
    /* The application's disabled topics are enabled as their own enable does (with its log line);
     * the core then enables what is left. The topics are collected first: enabling one takes the
     * participant's topic table, which the iterator holds. */
    std::vector<DDS_Topic *> disabled;
    if (self->participant != nullptr) {
        DAVETopicIterator *topics = DAVEParticipant_getTopicIterator(self->participant, worker);
        // Only disabled topics that have a user object are collected. Disabled topics without one
        // have no public topic to enable and are left to the call on the core at the end.
        while (DAVETopic *topic = DAVEParticipant_getNextTopic(self->participant, topics, 0)) {
            auto *facade = static_cast<DDS_Topic *>(DAVETopic_getUserObject(topic));
            if (!DAVETopic_isEnabled(topic) && facade != nullptr) {
                disabled.push_back(facade);
            }
        }
        DAVEParticipant_returnUserTopicIterator(self->participant, topics);
    }
    // Runs after the iterator has been returned above. The first topic that fails ends the call,
    // so topics after it stay disabled and the core's own pass is not reached; topics enabled
    // before it stay enabled.
    for (DDS_Topic *topic : disabled) {
        if (DDS_Topic_enableI(DDS_Topic_as_entity(topic)) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
    }
    return DAVEParticipant_enableAllEntities(self->participant, nullptr, worker) ? DDS_RETCODE_OK
                                                                                 : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_destroy_all_entities(DDS_DomainParticipantPresentation *self,
                                                                        ZIZOWorker *worker)
{
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // The core writes the cause of a refusal into reason, which is converted so that the
    // application sees a specific public code and not just a general error.
    if (!DAVEParticipant_destroyAllEntities(self->participant, &reason, worker)) {
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_get_qos(DDS_DomainParticipantPresentation *self,
                                                           DDS_DomainParticipant *, DDS_DomainParticipantQos *qos,
                                                           DDS_Boolean, ZIZOWorker *worker)
{
    /* What the core holds mutable (names) comes from it; the rest is what was accepted last. */
    DDS_DomainParticipantQos current;
    // The answer is put together in a local copy and handed over in the last copy step, so a
    // failure in an earlier step leaves the caller's qos as it was. The steps are chained through
    // result instead of returning early, which lets the finalize call at the end free the copy on
    // each path.
    DDS_DomainParticipantQos_initialize(&current);
    DDS_ReturnCode_t result = DDS_DomainParticipantQos_copy(&current, self->accepted);
    if (result == DDS_RETCODE_OK) {
        DAVEParticipantProperty property;
        DAVEParticipantProperty_initialize(&property);
        if (!DAVEParticipant_getProperty(self->participant, &property, worker)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "QoS");
            result = DDS_RETCODE_ERROR;
        }
    }
    // The cached policies replace the ones copied from the accepted QoS, so the caller sees the
    // values the component itself works with. The port settings below follow for the same reason.
    if (result == DDS_RETCODE_OK &&
        (DDS_TransportUnicastQosPolicy_copy(&current.default_unicast, &self->default_unicast) == nullptr ||
         DDS_TransportMulticastMappingQosPolicy_copy(&current.multicast_mapping, &self->multicast_mapping) ==
                 nullptr ||
         DDS_DiscoveryQosPolicy_copy(&current.discovery, &self->discovery) == nullptr)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "QoS");
        result = DDS_RETCODE_ERROR;
    }
    if (result == DDS_RETCODE_OK) {
        current.wire_protocol.rtps_well_known_ports = self->rtps_well_known_ports;
        current.wire_protocol.rtps_reserved_port_mask = self->rtps_reserved_port_mask;
        result = DDS_DomainParticipantQos_copy(qos, &current);
    }
    DDS_DomainParticipantQos_finalize(&current);
    return result;
}


/* Whether two string lists hold the same texts in the same order. */
static bool sameStrings(const DDS_StringSeq &left, const DDS_StringSeq &right)
{
    auto *a = const_cast<DDS_StringSeq *>(&left);
    auto *b = const_cast<DDS_StringSeq *>(&right);
    const DDS_Long length = DDS_StringSeq_get_length(a);
    if (length != DDS_StringSeq_get_length(b)) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const char *x = DDS_StringSeq_get(a, i);
        const char *y = DDS_StringSeq_get(b, i);
        // A null entry equals only another null entry. The null comparison stands first, so strcmp
        // is reached only when both texts exist.
        if ((x == nullptr) != (y == nullptr) || (x != nullptr && std::strcmp(x, y) != 0)) {
            return false;
        }
    }
    return true;
}

// Works in three stages: compare the policies that are fixed, change the core, then store the new
// QoS. All comparisons come before the first change, so a refusal with
// DDS_RETCODE_IMMUTABLE_POLICY leaves the participant as it was. A new fixed policy belongs in the
// comparisons, a changeable one in the second stage.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_set_qos(DDS_DomainParticipantPresentation *self,
                                                           const DDS_DomainParticipantQos *qos, ZIZOWorker *worker)
{
    if (!DDS_TransportUnicastQosPolicy_is_equalI(&qos->default_unicast, &self->default_unicast, DDS_BOOLEAN_TRUE)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "default_unicast");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    DAVEGuid guid {{0, 0, 0, 0}};
    DAVEParticipant_getGuid(self->participant, &guid);
    const DDS_UnsignedLong ids[3] = {qos->wire_protocol.rtps_host_id, qos->wire_protocol.rtps_app_id,
                                     qos->wire_protocol.rtps_instance_id};
    for (int word = 0; word < 3; ++word) {
        // A zero id means that the caller did not state it and is accepted; any other value has to
        // match the running GUID. With a GUID prefix of 7, 5, 1, the ids 0, 5, 0 pass and 0, 6, 0
        // are refused.
        if (ids[word] != 0 && ids[word] != guid.value[word]) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, "wire_protocol");
            return DDS_RETCODE_IMMUTABLE_POLICY;
        }
    }
    /* The remaining policies the core cannot take once it runs. */
    struct Immutable {
        bool changed;
        const char *name;
    };
    // There are two sources for the old values: policies cached in the component are compared with
    // the component, the remaining ones with the last accepted QoS.
    const DDS_DomainParticipantQos &old = *self->accepted;
    // The comparisons all run while the table is built, and the loop below only looks for the
    // first one that is true. When several policies differ, the log names the one that stands
    // first in the table.
    const Immutable immutables[] = {
            {!DDS_TransportMulticastMappingQosPolicy_equals(&qos->multicast_mapping, &self->multicast_mapping),
             "multicast_mapping"},
            /* Of the discovery policy only the multicast receive addresses and the endpoint
             * discovery switch are fixed; the initial peers, for one, may change. */
            {!sameStrings(qos->discovery.multicast_receive_addresses, self->discovery.multicast_receive_addresses),
             "discovery.multicast_receive_addresses"},
            {qos->discovery.enable_endpoint_discovery != self->discovery.enable_endpoint_discovery,
             "discovery.enable_endpoint_discovery"},
            {std::memcmp(&qos->wire_protocol.rtps_well_known_ports, &self->rtps_well_known_ports,
                         sizeof(self->rtps_well_known_ports)) != 0,
             "wire_protocol.rtps_well_known_ports"},
            {qos->wire_protocol.rtps_reserved_port_mask != self->rtps_reserved_port_mask,
             "wire_protocol.rtps_reserved_port_mask"},
            {qos->wire_protocol.rtps_auto_id_kind != old.wire_protocol.rtps_auto_id_kind,
             "wire_protocol.rtps_auto_id_kind"},
            {!DDS_DomainParticipantResourceLimitsQosPolicy_equals(&qos->resource_limits, &old.resource_limits),
             "resource_limits"},
            {!DDS_EventQosPolicy_equals(&qos->event, &old.event), "event"},
            {!DDS_ReceiverPoolQosPolicy_equals(&qos->receiver_pool, &old.receiver_pool), "receiver_pool"},
            {!DDS_TransportBuiltinQosPolicy_equals(&qos->transport_builtin, &old.transport_builtin),
             "transport_builtin"},
    };
    for (const Immutable &entry : immutables) {
        if (entry.changed) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_IMMUTABLE_POLICY_s, entry.name);
            return DDS_RETCODE_IMMUTABLE_POLICY;
        }
    }
    // The current property is read first and only the names and the lease duration are replaced,
    // so the fields not touched here go back to the core with their present values. Starting from
    // an initialized property alone would reset them to defaults.
    DAVEParticipantProperty property;
    DAVEParticipantProperty_initialize(&property);
    if (!DAVEParticipant_getProperty(self->participant, &property, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_GET_FAILURE_s, "DAVEParticipant property");
        return DDS_RETCODE_ERROR;
    }
    property.participantName = qos->participant_name.name;
    property.participantRoleName = qos->participant_name.role_name;
    DDS_Duration_to_ntp_time(&qos->discovery_config.participant_liveliness_lease_duration, &property.leaseDuration);
    // Starts as an error, so a failure for which the core gives no reason is not converted into
    // success.
    DAVEReturnCode_t reason = DAVE_RETCODE_ERROR;
    if (!DAVEParticipant_setProperty(self->participant, &reason, &property, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "participant QoS");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    auto *userDataSeq = const_cast<DDS_OctetSeq *>(&qos->user_data.value);
    const DDS_UnsignedLong userDataLength = static_cast<DDS_UnsignedLong>(DDS_OctetSeq_get_length(userDataSeq));
    // The core takes one contiguous buffer. Empty user data is passed as a null pointer with
    // length 0, which is valid; a null buffer with a positive length means that the sequence has
    // no contiguous storage, and the call fails.
    const DDS_Octet *userData = userDataLength > 0 ? DDS_OctetSeq_get_contiguous_bufferI(userDataSeq) : nullptr;
    if (userDataLength > 0 && userData == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_GET_FAILURE_s, "user_data");
        return DDS_RETCODE_ERROR;
    }
    if (!DAVEParticipant_setUserData(self->participant, &reason, userData, userDataLength, worker)) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, "user_data");
        return DDS_ReturnCode_from_presentation_return_codeI(reason);
    }
    // Stored only after the core has taken the property and the user data. The separate discovery
    // copy must be refreshed as well, because get_qos lets it override the one in accepted;
    // otherwise newly set initial peers would not show up there.
    if (DDS_DomainParticipantQos_copy(self->accepted, qos) != DDS_RETCODE_OK ||
        DDS_DiscoveryQosPolicy_copy(&self->discovery, &qos->discovery) == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_COPY_FAILURE_s, "QoS");
        return DDS_RETCODE_ERROR;
    }
    // The entities created from now on follow the factory setting as it is now.
    (void) DAVEParticipant_setAutoenableCreatedEntities(
            self->participant, qos->entity_factory.autoenable_created_entities ? VOX_TRUE : VOX_FALSE);
    // A running participant announces a new name or user data at once.
    (void) DAVEParticipant_announceChanges(self->participant, worker);
    return DDS_RETCODE_OK;
}

// The iteration is opened just to obtain the count and is closed at once without visiting a
// participant. Zero means that none has been discovered, while -1 means that there is no
// participant or that the iteration could not be started.
DDS_Long DDS_DomainParticipant_get_discovered_participant_countI(DDS_DomainParticipant *self)
{
    if (self == nullptr || self->presentation.participant == nullptr) {
        return -1;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(self);
    DAVERemoteParticipantIterator *iterator = nullptr;
    int32_t count = 0;
    if (!DAVEParticipant_beginGetRemoteParticipants(self->presentation.participant, &iterator, &count, worker)) {
        return -1;
    }
    // The end call gives back what the begin call took, so it has to run on the success path
    // before the count is returned.
    DAVEParticipant_endGetRemoteParticipants(self->presentation.participant, iterator, worker);
    return count;
}

// The core gets the same constant table whichever listener the application installs; the callbacks
// fetch the application's listener when an event arrives. With installed false the core gets no
// table, and the mask is still passed along.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_set_listener(DDS_DomainParticipantPresentation *self,
                                                                DDS_Boolean installed, DDS_StatusMask mask,
                                                                ZIZOWorker *worker)
{
    if (!DAVEParticipant_setListener(self->participant, installed ? DDS_DomainParticipant_get_topic_listener() : nullptr,
                                     DDS_StatusMask_get_presentation_maskI(mask), worker)) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_preShutdown(DDS_DomainParticipantPresentation *self,
                                                               ZIZOWorker *worker)
{
    // No core participant means there is nothing to quiesce, so the step succeeds. The wakeup and
    // prefinalize steps treat a missing core participant in the same way, which allows cleanup
    // after an incomplete creation.
    if (self->participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    return DAVEParticipant_preShutdown(self->participant, worker) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_checkShutdownPrecondition(DDS_DomainParticipantPresentation *self,
                                                                            ZIZOWorker *worker)
{
    // Remaining topics block the shutdown. The check changes nothing, so the caller can delete the
    // topics and ask again.
    if (self->participant != nullptr && DAVEParticipant_hasTopic(self->participant, worker)) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_wakeup(DDS_DomainParticipantPresentation *self, ZIZOWorker *worker)
{
    if (self->participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    // Used only when the core refuses; on success the public result is DDS_RETCODE_OK whatever
    // reason holds.
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    return DAVEParticipant_preShutdownWakeup(self->participant, &reason, worker)
                   ? DDS_RETCODE_OK
                   : DDS_ReturnCode_from_presentation_return_codeI(reason);
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_prefinalize(DDS_DomainParticipantPresentation *self,
                                                               ZIZOWorker *worker)
{
    if (self->participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    DAVEReturnCode_t reason = DAVE_RETCODE_OK;
    // Shuts the core participant down but keeps it allocated, so the record in its storage can
    // still be reached until finalization deletes it.
    return DAVEParticipant_shutdown(self->participant, &reason, worker)
                   ? DDS_RETCODE_OK
                   : DDS_ReturnCode_from_presentation_return_codeI(reason);
}

// Deletes the core participant first and the entity second. Each pointer is cleared only after its
// deletion succeeds, so a repeated call does not delete the same object twice. It also accepts a
// component whose core participant or entity was never created, which the failure exit of
// initialization relies on.
DDS_ReturnCode_t DDS_DomainParticipantPresentation_finalize(DDS_DomainParticipantPresentation *self,
                                                            ZIZOWorker *worker)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->participant != nullptr) {
        DAVEReturnCode_t reason = DAVE_RETCODE_OK;
        if (!DAVEParticipant_delete(self->participant, &reason, worker)) {
            result = DDS_ReturnCode_from_presentation_return_codeI(reason);
        } else {
            self->participant = nullptr;
        }
    }
    // The entity is kept when the core participant could not be deleted, because that participant
    // still exists and the first error is the one to report.
    if (result == DDS_RETCODE_OK && self->entity != nullptr) {
        if (DAVEEntity_delete(self->entity, worker) != DAVE_RETCODE_OK) {
            DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, VOX_LOG_DESTRUCTION_FAILURE_s, "participant status condition");
            result = DDS_RETCODE_ERROR;
        } else {
            self->entity = nullptr;
        }
    }
    releaseCached(self);
    return result;
}

}  // extern "C"
