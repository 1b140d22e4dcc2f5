// One side of the reliable large-sample runs (tests/core/rtps/rtps_large_samples_udp_test.cpp and
// bench/reliable_large_samples.cpp): a participant on UDPv4 only, with 128 KiB socket buffers and
// the default QoS otherwise, and a topic of the builtin octets type.
#ifndef redevadi_tests_core_rtps_large_samples_side_h
#define redevadi_tests_core_rtps_large_samples_side_h

#include "redevadi.h"

namespace largesamples {

// Sets up a participant and one topic in the constructor and tears both down in the destructor.
// Failures are not thrown: they leave null pointers, so callers check participant and topic before
// use. The topic can be null while the participant is valid. Readers from reliableKeepAllReader
// belong to the participant passed in, so their pointers must not be used after its Side is
// destroyed.
struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;

    Side(int domain, const char *topicName)
    {
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        // The mask and the buffer properties must be set before the participant is created,
        // because the builtin transport is configured from them.
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.recv_socket_buffer_size",
                                                 "131072", DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.send_socket_buffer_size",
                                                 "131072", DDS_BOOLEAN_FALSE);
        participant = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr,
                                                                      DDS_STATUS_MASK_NONE);
        // Runs before the null check, so the QoS memory is released on failure too.
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant != nullptr) {
            topic = DDS_DomainParticipant_create_topic(participant, topicName, DDS_OctetsTYPENAME,
                                                       &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        }
    }
    ~Side()
    {
        if (participant != nullptr) {
            // A participant that still holds entities refuses deletion, so the topic and any
            // readers go first.
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
        }
    }
    // A copy would delete the same participant a second time.
    Side(const Side &) = delete;
    Side &operator=(const Side &) = delete;
};

/* A reliable keep-all reader of the topic, the default QoS otherwise; NULL when it cannot be made. */
inline DDS_OctetsDataReader *reliableKeepAllReader(DDS_DomainParticipant *participant, DDS_Topic *topic)
{
    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    DDS_DomainParticipant_get_default_datareader_qos(participant, &rq);
    rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // With keep-last, a newer sample could replace one not yet taken.
    rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *r = DDS_DomainParticipant_create_datareader(participant, DDS_Topic_as_topicdescription(topic), &rq,
                                                                nullptr, DDS_STATUS_MASK_NONE);
    DDS_DataReaderQos_finalize(&rq);
    return r != nullptr ? DDS_OctetsDataReader_narrow(r) : nullptr;
}

}  // namespace largesamples

#endif
