/* Takes every valid sample a string reader holds, appending its text to `into`, until `count`
 * have been gathered or the bounded wait ends. */
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace testsupport {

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
