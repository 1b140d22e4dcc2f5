// The secure submessages' wire forms as plug-ins build and read them, and the small services and
// record conversions the adapter offers them.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dave/discovery/dave_discovery_data.h"
#include "dave/security/dave_trust_submessage.h"
#include "security/dds_c_trust_plugins_channel.h"
#include "test_support.h"

namespace {

// Writes a prefix, a body and a postfix one after another into one buffer, reads them back with
// the matching deserializers, then feeds those cut or mismatched input. These functions return
// zero for success, the reverse of the boolean conversions tested further down, so a plain truth
// test on them would be inverted.
TEST(TrustWire, SecureSubmessagesRoundTripInBothByteOrders)
{
    for (DDS_Boolean little : {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        // The non-zero fill makes an unwritten octet show: in the big-endian pass the flags octet
        // must be 0, which untouched memory would not give.
        std::vector<DDS_Octet> buffer(256, 0xee);
        // The record holds the data, the octets used so far and the capacity. The serializers
        // append at the length and advance it, so they must run in wire order on this same record.
        MIGRtpsTrustBuffer out = {buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
        MIGRtpsTrustCryptoHeader header = {{0, 0, 0, 4}, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
        const DDS_Octet body[] = {'s', 'e', 'c', 'r', 'e', 't'};
        DDS_Octet mac[16];
        std::memset(mac, 0xab, sizeof(mac));
        MIGRtpsTrustReceiverMac receivers[2] = {};
        receivers[1].keyId[3] = 7;
        receivers[1].mac[0] = 0x5a;
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg(&out, MIG_RTPS_SUBMESSAGE_SEC_PREFIX,
                                                                           &header, little),
                  0);
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_serialize_body_submsg(&out, body, sizeof(body), little), 0);
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_serialize_postfix_submsg(&out, MIG_RTPS_SUBMESSAGE_SEC_POSTFIX, mac,
                                                                            receivers, 2, little),
                  0);
        // The prefix is 4 octets of submessage header and 20 of crypto header. The body is 4 of
        // header, 4 of content length and the 6 content octets padded to 8, so 16. The postfix is
        // 4 of header, 16 of common MAC, 4 of receiver count and two receivers of 4 + 16, so 64.
        // That makes 104, with the body at 24 and the postfix at 40.
        EXPECT_EQ(out.length, 24u + 4u + 4u + 8u + 4u + 16u + 4u + 40u);
        EXPECT_EQ(buffer[0], MIG_RTPS_SUBMESSAGE_SEC_PREFIX);
        // The lowest bit of an RTPS flags octet marks little-endian content. Comparing the whole
        // octet also shows that no other flag is set.
        EXPECT_EQ(buffer[1], little ? 1 : 0);

        MIGRtpsTrustCryptoHeader read = {};
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg(buffer.data(), out.length,
                                                                             MIG_RTPS_SUBMESSAGE_SEC_PREFIX, &read),
                  0);
        EXPECT_EQ(std::memcmp(&read, &header, sizeof(header)), 0);
        DDS_UnsignedLong offset = 0;
        // The offset goes in as 0 and comes back at the header of the submessage found, just past
        // the 24-octet prefix. Readers then get the data plus the offset and the length minus it,
        // so both must be adjusted together.
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_skip_to_submsg(buffer.data(), out.length,
                                                                  MIG_RTPS_SUBMESSAGE_SEC_BODY, &offset),
                  0);
        EXPECT_EQ(offset, 24u);
        const DDS_Octet *content = nullptr;
        DDS_UnsignedLong contentLength = 0;
        // The byte order is no argument here, so it has to come from the submessage's own flags.
        // Read the wrong way round, the content length 6 would become 0x06000000.
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_deserialize_body(buffer.data() + offset, out.length - offset,
                                                                    &content, &contentLength),
                  0);
        // The length is that of the content, 6, and leaves out the two padding octets that follow
        // it on the wire.
        ASSERT_EQ(contentLength, sizeof(body));
        EXPECT_EQ(std::memcmp(content, body, sizeof(body)), 0);
        offset = 0;
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_skip_to_submsg(buffer.data(), out.length,
                                                                  MIG_RTPS_SUBMESSAGE_SEC_POSTFIX, &offset),
                  0);
        DDS_Octet readMac[16];
        MIGRtpsTrustReceiverMac readReceivers[1] = {};
        DDS_UnsignedLong count = 0;
        ASSERT_EQ(DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg(
                          buffer.data() + offset, out.length - offset, MIG_RTPS_SUBMESSAGE_SEC_POSTFIX, readMac,
                          readReceivers, 1, &count),
                  0);
        // The count tells how many receivers are on the wire, 2, although the array passed in has
        // room for 1. A caller must bound its loop by its own array as well as by this count.
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(std::memcmp(readMac, mac, sizeof(mac)), 0);

        /* Truncated or of another kind: refused, never read past the length. */
        EXPECT_NE(DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg(buffer.data(), 10,
                                                                             MIG_RTPS_SUBMESSAGE_SEC_PREFIX, &read),
                  0);
        // The full length is given this time, so the refusal has to come from the submessage kind.
        EXPECT_NE(DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg(buffer.data(), out.length,
                                                                             MIG_RTPS_SUBMESSAGE_SRTPS_PREFIX, &read),
                  0);
        // Nine octets cover the submessage header, the content length and one content octet, while
        // the length field announces six.
        EXPECT_NE(DDS_DomainParticipantTrustPlugins_deserialize_body(buffer.data() + 24, 9, &content, &contentLength),
                  0);
        // Header, common MAC and count take 4 + 16 + 4 = 24 of the 30 octets, which leaves 6 for a
        // first receiver that needs 20.
        EXPECT_NE(DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg(
                          buffer.data() + offset, 30, MIG_RTPS_SUBMESSAGE_SEC_POSTFIX, readMac, readReceivers, 1,
                          &count),
                  0);
        /* No room: refused without writing past the capacity. */
        MIGRtpsTrustBuffer small = {buffer.data(), 0, 10};
        // A prefix needs 24 octets and 10 are offered. The length must stay at 0 on failure, so
        // that the record still describes just what was completely written.
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg(&small, MIG_RTPS_SUBMESSAGE_SRTPS_PREFIX,
                                                                           &header, little),
                  1);
        EXPECT_EQ(small.length, 0u);
    }
}

TEST(TrustWire, InfoSourceCarriesTheMessageHeader)
{
    // An RTPS header: the four magic octets, protocol version 2.4, a two-octet vendor id and the
    // twelve-octet GUID prefix.
    const DDS_Octet header[20] = {'R', 'T', 'P', 'S', 2, 4, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<DDS_Octet> buffer(32);
    MIGRtpsTrustBuffer out = {buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
    ASSERT_EQ(DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(&out, header, DDS_BOOLEAN_TRUE), 0);
    // The submessage header takes 4 octets and the INFO_SRC content 20: 4 unused ones, then
    // version, vendor id and GUID prefix. The magic is not carried over.
    EXPECT_EQ(out.length, 24u);
    EXPECT_EQ(DDS_DomainParticipantTrustPlugins_validate_infosrc(buffer.data(), out.length, header), 0);
    DDS_Octet other[20];
    std::memcpy(other, header, sizeof(other));
    // Turns the last octet of the GUID prefix from 12 into 13, so the comparison has to reach the
    // very end of the header to notice.
    other[19] ^= 1;
    EXPECT_NE(DDS_DomainParticipantTrustPlugins_validate_infosrc(buffer.data(), out.length, other), 0);
    const DDS_Octet notRtps[20] = {'X'};
    EXPECT_NE(DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(&out, notRtps, DDS_BOOLEAN_TRUE), 0);
}

TEST(TrustServices, SampleHashRemoteInfoStatusAndMessageForms)
{
    DDS_Octet hash[18] = {};
    EXPECT_FALSE(DDS_SampleHash_is_valid(hash));
    // A hash of zeros counts as not valid, and one non-zero octet at the last index is enough to
    // change that.
    hash[17] = 0x3;
    EXPECT_TRUE(DDS_SampleHash_is_valid(hash));

    DAVEParticipantParameter parameter {};
    parameter.vendorId = 0x0101;
    parameter.productVersion = {5, 3, 0, 0};
    parameter.protocolVersion = 0x0204;
    DDS_TrustedParticipantInfo info;
    ASSERT_TRUE(DDS_TrustedParticipantInfo_fromPresentationQosPolicy(&info, &parameter));
    EXPECT_EQ(info.vendor_id[0], 1);
    EXPECT_EQ(info.vendor_id[1], 1);
    EXPECT_EQ(info.product_version[0], 5);
    EXPECT_EQ(info.product_version[1], 3);
    // The version 0x0204 is split by value, high octet first. Copying its memory on a
    // little-endian host would put 4 here instead.
    EXPECT_EQ(info.extra[0], 2);

    // The table's function pointers are null, so the status change cannot obtain a participant.
    // The capture must exist before the call, because the log is where the outcome shows.
    DDS_TrustAuthenticationPlugin table {};
    testsupport::LogCapture log;
    DDS_DomainParticipantTrustPlugins_on_status_changed(&table, 1, 2);
    EXPECT_TRUE(log.contains("Trust plugins get_domain_participant function is not set")) << log.joined();

    DDS_ParticipantGenericMessage message {};
    // The two halves differ, 5 above and 7 below, so that swapped words would be noticed.
    message.message_identity.sequence_number = 0x0000000500000007LL;
    message.message_identity.source_guid.value[15] = 0xc1;
    message.destination_endpoint_key.value[0] = 9;
    DDS_ParticipantGenericMessageCoreForm core {};
    ASSERT_TRUE(DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_to_pres(&core, &message));
    // The core form keeps the 64-bit number as two 32-bit words, the low one first.
    EXPECT_EQ(core.message_identity.sequence_number[0], 7u);
    EXPECT_EQ(core.message_identity.sequence_number[1], 5u);
    // Sixteen GUID octets become four words with the first octet most significant: octet 15 ends
    // up as the low octet of word 3, and a 9 in octet 0 makes word 0 equal to 0x09000000.
    EXPECT_EQ(core.message_identity.source_guid.value[3], 0xc1u);
    EXPECT_EQ(core.destination_endpoint_guid.value[0], 0x09000000u);
    DDS_ParticipantGenericMessage back {};
    ASSERT_TRUE(DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_transform_sample_from_pres(&back, &core));
    EXPECT_EQ(back.message_identity.sequence_number, message.message_identity.sequence_number);
    EXPECT_EQ(back.message_identity.source_guid.value[15], 0xc1);
}

TEST(TrustChannel, SamplesByKindCopiesAndGiveBack)
{
    DDS_DomainParticipantTrustPluginsChannel channel;
    ASSERT_EQ(DDS_DomainParticipantTrustPluginsChannel_initialize(&channel, nullptr, nullptr), 0);
    // The kind selects how the message is prepared, here its class id. The same kind is passed
    // again when the sample is returned.
    DDS_ParticipantGenericMessage *source =
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(&channel, 3, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->message_class_id, "dds.sec.participant_crypto_tokens");
    source->destination_participant_key.value[0] = 1;
    source->source_endpoint_key.value[0] = 2;
    ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&source->message_data, 1, 1));
    // The holder owns its class id and frees it, so it needs a heap string and not a literal.
    DDS_DataHolderSeq_get_reference(&source->message_data, 0)->class_id = DDS_String_dup("token");
    // The record carries the channel, a message and a data holder. The message getter reads the
    // second member and the data holder getter the third, so the other may be null.
    const DDS_DomainParticipantTrustPluginsChannelSampleSource record = {&channel, source, nullptr};
    DDS_ParticipantGenericMessage *copy =
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sample(0, &record, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->destination_participant_key.value[0], 0);   // not copied
    EXPECT_EQ(copy->source_endpoint_key.value[0], 2);
    ASSERT_EQ(DDS_DataHolderSeq_get_length(&copy->message_data), 1);
    EXPECT_STREQ(DDS_DataHolderSeq_get_reference(&copy->message_data, 0)->class_id, "token");
    // The class id follows the kind given to the getter, 0, and is not taken from the source,
    // whose own id came from kind 3.
    EXPECT_STREQ(copy->message_class_id, "UNKNOWN");
    /* Without plug-ins nothing is given back to them; the memory goes all the same. */
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(0, &channel, copy, DDS_BOOLEAN_TRUE,
                                                                              nullptr);
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sample(3, &channel, source, DDS_BOOLEAN_FALSE,
                                                                              nullptr);
    DDS_ParticipantGenericMessage *handshake =
            DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(&channel, 1, nullptr);
    ASSERT_NE(handshake, nullptr);
    // Unlike the kind 3 message, whose sequence was sized above, this one's sequence does not own
    // its buffer.
    EXPECT_FALSE(DDS_DataHolderSeq_has_ownership(&handshake->message_data));
    DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(&channel, 1, handshake, nullptr);
    /* Key-revision messages leave the channel without a class id of their own. */
    for (DDS_Long kind : {DDS_TRUST_MESSAGE_KIND_KEY_REVISION_LATEST, DDS_TRUST_MESSAGE_KIND_KEY_REVISION_ALL}) {
        DDS_ParticipantGenericMessage *revision =
                DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_get_sampleI(&channel, kind, nullptr);
        ASSERT_NE(revision, nullptr);
        EXPECT_STREQ(revision->message_class_id, "UNKNOWN") << kind;
        DDS_DomainParticipantTrustPluginsChannelGenericMessagePlugin_return_sampleI(&channel, kind, revision, nullptr);
    }
    /* Data holders come from the plug-in record: empty, or a deep copy of its holder. */
    DDS_DataHolder original {};
    DDS_DataHolder_initialize(&original);
    original.class_id = DDS_String_dup("holder");
    const DDS_DomainParticipantTrustPluginsChannelSampleSource holderRecord = {&channel, nullptr, &original};
    DDS_DataHolder *held = DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&holderRecord, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->class_id, "holder");
    // Distinct pointers matter because the copy and the original are released separately below; a
    // shared string would be freed twice.
    EXPECT_NE(held->class_id, original.class_id);
    DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(&channel, held, DDS_BOOLEAN_TRUE);
    const DDS_DomainParticipantTrustPluginsChannelSampleSource emptyRecord = {&channel, nullptr, nullptr};
    held = DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(&emptyRecord, nullptr);
    ASSERT_NE(held, nullptr);
    // A record without a holder still yields a sample, and its class id may be either null or an
    // empty string. A null record, further down, yields no sample.
    EXPECT_TRUE(held->class_id == nullptr || held->class_id[0] == '\0');
    DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_return_sample(&channel, held, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(DDS_DomainParticipantTrustPluginsChannelDataHolderPlugin_get_sample(nullptr, nullptr), nullptr);
    DDS_DataHolder_finalize(&original);
    // Comes after the last sample has been returned, since returning one needs the channel.
    DDS_DomainParticipantTrustPluginsChannel_finalize(&channel, nullptr);
    DDS_DomainParticipantTrustPluginsChannel_finalize(nullptr, nullptr);
}

}  // namespace
