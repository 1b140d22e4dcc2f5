/* Helpers of the tests that send strings between two participants: a reliable keep-all writer
 * and reader, and taking what the reader holds. */
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace testsupport {

/* A reliable keep-all writer of `writerTopic` in `publisher` and reader of `readerTopic` in
 * `subscriber`, the other settings their factories' defaults; each NULL when it could not be
 * made. */
inline void createReliableKeepAllPair(DDS_Publisher *publisher, DDS_Topic *writerTopic, DDS_Subscriber *subscriber,
                                      DDS_Topic *readerTopic, DDS_DataWriter **writer, DDS_DataReader **reader)
{
    DDS_DataWriterQos wqos;
    DDS_DataWriterQos_initialize(&wqos);
    DDS_DataReaderQos rqos;
    DDS_DataReaderQos_initialize(&rqos);
    *writer = nullptr;
    *reader = nullptr;
    if (DDS_Publisher_get_default_datawriter_qos(publisher, &wqos) == DDS_RETCODE_OK &&
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rqos) == DDS_RETCODE_OK) {
        wqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wqos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rqos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        *writer = DDS_Publisher_create_datawriter(publisher, writerTopic, &wqos, nullptr, 0);
        *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(readerTopic), &rqos,
                                                   nullptr, 0);
    }
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReaderQos_finalize(&rqos);
}

/* Takes every valid sample a string reader holds, appending its text to `into`, until `count`
 * have been gathered or the bounded wait ends. */
inline bool takeStrings(DDS_DataReader *reader, std::vector<std::string> &into, std::size_t count)
{
    DDS_StringDataReader *strings = DDS_StringDataReader_narrow(reader);
    return waitUntil([&] {
        DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        while (DDS_StringDataReader_take(strings, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                         DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&data); ++i) {
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    into.emplace_back(*DDS_StringSeq_get_reference(&data, i));
                }
            }
            DDS_StringDataReader_return_loan(strings, &data, &infos);
        }
        DDS_StringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
        return into.size() >= count;
    });
}

}  // namespace testsupport
