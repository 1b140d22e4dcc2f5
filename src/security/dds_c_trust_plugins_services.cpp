/* Services this library offers the plug-in library: the secure submessages' wire forms, the
 * sample-hash test, the remote participant's information, the authentication plug-in's status
 * callback; and the secure channel's sample operations in the form the builtin-channel forwarder
 * calls them. */
#include <cstring>

#include "common/dds_activity.h"
#include "dave/discovery/dave_discovery_data.h"
#include "dave/participant/dave_participant.h"
#include "dave/security/dave_security.h"
#include "dave/security/dave_trust_submessage.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "domain/dds_c_domain_participant_record.h"
#include "security/dds_c_trust_plugins_channel.h"

extern "C" {

// ---- Wire forms ----------------------------------------------------------------------------------

DDS_Long DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg(MIGRtpsTrustBuffer *out, DDS_Octet id,
                                                                   const MIGRtpsTrustCryptoHeader *header,
                                                                   DDS_Boolean little_endian)
{
    // The wrapper turns the writer's result into exactly 1 or 0, so the plug-in library may
    // compare with 1. The postfix and body writers below do the same, while the readers, the skip
    // and the two source-information functions hand the callee's result through unchanged.
    return MIGRtpsTrustSubmessage_serializePrefix(out, id, header, little_endian) != 0 ? 1 : 0;
}

// The common MAC and the list of receiver-specific MACs go into one postfix submessage. The count
// is the number of entries in receiver_macs and must agree with that array, since nothing is
// checked here before the call.
DDS_Long DDS_DomainParticipantTrustPlugins_serialize_postfix_submsg(MIGRtpsTrustBuffer *out, DDS_Octet id,
                                                                    const DDS_Octet *common_mac,
                                                                    const MIGRtpsTrustReceiverMac *receiver_macs,
                                                                    DDS_UnsignedLong count, DDS_Boolean little_endian)
{
    return MIGRtpsTrustSubmessage_serializePostfix(out, id, common_mac, receiver_macs, count, little_endian) != 0 ? 1
                                                                                                                : 0;
}

DDS_Long DDS_DomainParticipantTrustPlugins_serialize_body_submsg(MIGRtpsTrustBuffer *out, const DDS_Octet *content,
                                                                 DDS_UnsignedLong length, DDS_Boolean little_endian)
{
    return MIGRtpsTrustSubmessage_serializeBody(out, content, length, little_endian) != 0 ? 1 : 0;
}

// The header reader's result goes back as it came, together with the outputs it filled. A caller
// must therefore test it by the convention of MIGRtpsTrustSubmessage_deserializeSubMsgHeader and
// not assume the 1 or 0 of the serializers above.
DDS_Long DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(const DDS_Octet *data, DDS_UnsignedLong length,
                                                                     DDS_Octet *id, DDS_Octet *flags,
                                                                     DDS_UnsignedLong *content_length)
{
    return MIGRtpsTrustSubmessage_deserializeSubMsgHeader(data, length, id, flags, content_length);
}

DDS_Long DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg(const DDS_Octet *data, DDS_UnsignedLong length,
                                                                     DDS_Octet id, MIGRtpsTrustCryptoHeader *header)
{
    return MIGRtpsTrustSubmessage_deserializePrefix(data, length, id, header);
}

DDS_Long DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg(const DDS_Octet *data, DDS_UnsignedLong length,
                                                                      DDS_Octet id, DDS_Octet *common_mac,
                                                                      MIGRtpsTrustReceiverMac *receiver_macs,
                                                                      DDS_UnsignedLong max_count,
                                                                      DDS_UnsignedLong *count)
{
    return MIGRtpsTrustSubmessage_deserializePostfix(data, length, id, common_mac, receiver_macs, max_count, count);
}

DDS_Long DDS_DomainParticipantTrustPlugins_skip_to_submsg(const DDS_Octet *data, DDS_UnsignedLong length, DDS_Octet id,
                                                          DDS_UnsignedLong *offset)
{
    return MIGRtpsTrustSubmessage_skipToSubmessage(data, length, id, offset);
}

DDS_Long DDS_DomainParticipantTrustPlugins_deserialize_body(const DDS_Octet *data, DDS_UnsignedLong length,
                                                            const DDS_Octet **content, DDS_UnsignedLong *content_length)
{
    return MIGRtpsTrustSubmessage_deserializeBody(data, length, content, content_length);
}

DDS_Long DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(MIGRtpsTrustBuffer *out,
                                                                              const DDS_Octet *rtps_header,
                                                                              DDS_Boolean little_endian)
{
    return MIGRtpsTrustSubmessage_serializeInfoSrcFromRtpsBuffer(out, rtps_header, little_endian);
}

DDS_Long DDS_DomainParticipantTrustPlugins_validate_infosrc(const DDS_Octet *data, DDS_UnsignedLong length,
                                                            const DDS_Octet *rtps_header)
{
    return MIGRtpsTrustSubmessage_validateInfoSrc(data, length, rtps_header);
}

DDS_Boolean DDS_SampleHash_is_valid(const DDS_Octet *sample_hash)
{
    // Bit 0 of octet 17 alone decides, so a non-null hash must have at least 18 readable octets.
    // An octet of 0x03 gives TRUE, 0x02 gives FALSE, and a NULL pointer gives FALSE without any
    // read.
    return sample_hash != nullptr && (sample_hash[17] & 0x1u) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Remote participant information and status ------------------------------------------------------

DDS_Boolean DDS_TrustedParticipantInfo_fromPresentationQosPolicy(DDS_TrustedParticipantInfo *out,
                                                                 const DAVEParticipantParameter *in)
{
    if (out == nullptr || in == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Clearing the whole record first means that members not assigned below reach the plug-in as
    // zero and not as leftover memory.
    std::memset(out, 0, sizeof(*out));
    // The two-octet numbers are split high octet first, whatever the byte order of the host: a
    // vendorId of 0x0102 gives the octets 1 and 2. The protocol version below is split the same
    // way.
    out->vendor_id[0] = static_cast<DDS_Octet>(in->vendorId >> 8);
    out->vendor_id[1] = static_cast<DDS_Octet>(in->vendorId);
    out->product_version[0] = in->productVersion.major;
    out->product_version[1] = in->productVersion.minor;
    out->product_version[2] = in->productVersion.release;
    out->product_version[3] = in->productVersion.revision;
    out->extra[0] = static_cast<DDS_Octet>(in->protocolVersion >> 8);
    out->extra[1] = static_cast<DDS_Octet>(in->protocolVersion);
    out->word = in->vendorBuiltinEndpoints;
    out->long_word = in->builtinEndpoints;
    return DDS_BOOLEAN_TRUE;
}

// The plug-in reports only its table and a handle, so the way to the core participant is rebuilt
// here: table to domain participant, then to its worker and its core participant. Each link is
// tested before the next is used, and a missing one ends the call with a message. As the function
// returns nothing, the log is the one place where a failure shows.
void DDS_DomainParticipantTrustPlugins_on_status_changed(DDS_TrustAuthenticationPlugin *table,
                                                         DDS_TrustPluginHandle handle, DDS_Long status)
{
    if (table == nullptr || table->get_domain_participant == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_CONFIG_FAILURE_TEMPLATE, "%s",
                                 "Trust plugins get_domain_participant function is not set");
        return;
    }
    auto *participant = static_cast<DDS_DomainParticipant *>(table->get_domain_participant(table, handle));
    if (participant == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "DDS participant from authentication plugin");
        return;
    }
    ZIZOWorker *worker = DDS_DomainParticipant_get_workerI(participant);
    if (worker == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "worker from authentication plugin");
        return;
    }
    DAVEParticipant *core = DDS_DomainParticipant_get_presentation_participantI(participant);
    if (core == nullptr) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILED_TO_GET_TEMPLATE, "%s",
                                 "presentation participant from DDS participant");
        return;
    }
    // The scope object lives until the function returns, so the security log category covers the
    // core's handling of the change as well as the messages below.
    const dds::ActivityCategoryScope category(VOX_LOG_CATEGORY_SECURITY);
    if (!DAVEParticipant_onSecureStatusChanged(core, handle, status, worker)) {
        DDSLog_exceptionTemplate(DDS_TRUST_SUBMODULE, VOX_LOG_FAILURE_TEMPLATE, "%s", "change security status");
        return;
    }
    DDSLog_messageTemplate(VOX_LOG_BIT_LOCAL, DDS_TRUST_SUBMODULE, VOX_LOG_VALIDATE_TEMPLATE,
                           "Security status of handle %llu changed to %d.\n",
                           static_cast<unsigned long long>(handle), static_cast<int>(status));
}

// ---- The channel's sample operations as the builtin-channel forwarder calls them -------------------

void DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(
        DDS_Long kind, DDS_DomainParticipantTrustPluginsChannel *channel, DDS_ParticipantGenericMessage *message,
        DDS_Boolean give_back, ZIZOWorker *worker)
{
    // The adapter is looked up only when the sample is to be given back and the channel still has
    // a participant. The cast works because the participant's trust_plugins pointer refers to a
    // security record whose first member is the adapter, so both have the same address; that
    // member must stay first.
    DDS_DomainParticipantTrustPlugins *plugins = nullptr;
    if (give_back && channel != nullptr && channel->participant != nullptr) {
        DDS_DomainParticipant *participant = DDS_DomainParticipant_get_facadeI(channel->participant);
        plugins = participant != nullptr ? static_cast<DDS_DomainParticipantTrustPlugins *>(participant->trust_plugins)
                                         : nullptr;
    }
    // The channel takes a pointer to the adapter pointer. When no adapter was found it gets NULL,
    // not the address of a null pointer, so the callee has a single case to test.
    DDS_DomainParticipantTrustPluginsChannel_returnMessage(channel, kind, message,
                                                          plugins != nullptr ? &plugins : nullptr, worker);
}

DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_to_pres(
        DDS_ParticipantGenericMessageCoreForm *out, const DDS_ParticipantGenericMessage *in)
{
    // One lambda serves both identities, so message and related identity cannot drift apart in
    // form. Note the argument order: DDS_GUID_copy_to_pres_guid takes the source first, while the
    // reverse function used below takes the destination first.
    auto identity = [](DDS_ParticipantGenericMessageCoreIdentity &to, const DDS_MessageIdentity &from) {
        DDS_GUID_copy_to_pres_guid(&from.source_guid, &to.source_guid);
        // The 64-bit number is cut into a low word at index 0 and a high word at index 1. For
        // 0x100000002 these are 2 and 1. The cast to unsigned before the shift keeps a negative
        // number's bits intact, so -1 becomes two words of 0xffffffff.
        to.sequence_number[0] = static_cast<DDS_UnsignedLong>(static_cast<unsigned long long>(from.sequence_number));
        to.sequence_number[1] =
                static_cast<DDS_UnsignedLong>(static_cast<unsigned long long>(from.sequence_number) >> 32);
    };
    identity(out->message_identity, in->message_identity);
    identity(out->related_message_identity, in->related_message_identity);
    DDS_GUID_copy_to_pres_guid(&in->source_endpoint_key, &out->source_endpoint_guid);
    DDS_GUID_copy_to_pres_guid(&in->destination_participant_key, &out->destination_participant_guid);
    DDS_GUID_copy_to_pres_guid(&in->destination_endpoint_key, &out->destination_endpoint_guid);
    return DDS_BOOLEAN_TRUE;
}

// This direction writes the two identities and leaves the other members of out as they were, so a
// caller must not expect the endpoint and participant keys to be filled from the core form. Both
// pointers must be valid, as neither is tested.
DDS_Boolean DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_from_pres(
        DDS_ParticipantGenericMessage *out, const DDS_ParticipantGenericMessageCoreForm *in)
{
    auto identity = [](DDS_MessageIdentity &to, const DDS_ParticipantGenericMessageCoreIdentity &from) {
        DDS_GUID_copy_from_pres_guid(&to.source_guid, &from.source_guid);
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined. Words 2 and 1 at index 0 and 1 join to 0x100000002, the exact reverse of the
        // split above.
        to.sequence_number = static_cast<DDS_LongLong>(static_cast<unsigned long long>(from.sequence_number[1]) << 32 |
                                                       from.sequence_number[0]);
    };
    identity(out->message_identity, in->message_identity);
    identity(out->related_message_identity, in->related_message_identity);
    return DDS_BOOLEAN_TRUE;
}

}  // extern "C"
