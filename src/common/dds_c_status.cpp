/*
 * Translates status masks between the public DDS bits and the core's presentation bits, in both
 * directions, from one constant table of pairs. Each direction walks the whole table and ORs in
 * the partner of every pair that overlaps the input, so several statuses convert in one call and
 * the order of the rows does not matter. Input bits without a row are dropped silently, and an
 * empty mask stays empty.
 */
#include "redevadi/common/dds_c_status.h"

#include <array>

#include "dave/common/dave_retcode.h"

namespace {

// One status in its two encodings. Both functions read the same rows, so a status added to the
// table is translated both ways.
struct StatusBit {
    DDS_StatusMask dds;
    DDS_UnsignedLong presentation;
};

// The writer status under which the destination-unreachable, data-request and data-return
// callbacks of a writer listener run; it has no public constant of its own.
constexpr DDS_StatusMask kWriterCallbacksStatus = 0x40000000u;

// The row count is part of the type: adding a row without raising it does not compile, while a
// count that is too high leaves zeroed pairs, which match no mask.
constexpr std::array<StatusBit, 22> kStatusBits = {{
    {DDS_INCONSISTENT_TOPIC_STATUS, DAVE_STATUS_INCONSISTENT_TOPIC},
    {DDS_OFFERED_DEADLINE_MISSED_STATUS, DAVE_STATUS_OFFERED_DEADLINE_MISSED},
    {DDS_REQUESTED_DEADLINE_MISSED_STATUS, DAVE_STATUS_REQUESTED_DEADLINE_MISSED},
    {DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, DAVE_STATUS_OFFERED_INCOMPATIBLE_QOS},
    {DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, DAVE_STATUS_REQUESTED_INCOMPATIBLE_QOS},
    {DDS_SAMPLE_LOST_STATUS, DAVE_STATUS_SAMPLE_LOST},
    {DDS_SAMPLE_REJECTED_STATUS, DAVE_STATUS_SAMPLE_REJECTED},
    {DDS_DATA_ON_READERS_STATUS, DAVE_STATUS_DATA_ON_READERS},
    {DDS_DATA_AVAILABLE_STATUS, DAVE_STATUS_DATA_AVAILABLE},
    {DDS_LIVELINESS_LOST_STATUS, DAVE_STATUS_LIVELINESS_LOST},
    {DDS_LIVELINESS_CHANGED_STATUS, DAVE_STATUS_LIVELINESS_CHANGED},
    {DDS_PUBLICATION_MATCHED_STATUS, DAVE_STATUS_PUBLICATION_MATCHED},
    {DDS_SUBSCRIPTION_MATCHED_STATUS, DAVE_STATUS_SUBSCRIPTION_MATCHED},
    {DDS_DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS, DAVE_STATUS_EMPTY_VIRTUAL_WRITER},
    {DDS_INVALID_LOCAL_IDENTITY_ADVANCE_NOTICE_STATUS, DAVE_STATUS_INVALID_LOCAL_IDENTITY},
    {DDS_SERVICE_REQUEST_ACCEPTED_STATUS, DAVE_STATUS_SERVICE_REQUEST_ACCEPTED},
    {DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS, DAVE_STATUS_APPLICATION_ACKNOWLEDGMENT},
    {DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS, DAVE_STATUS_INSTANCE_REPLACED},
    {DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS, DAVE_STATUS_RELIABLE_WRITER_CACHE_CHANGED},
    {DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, DAVE_STATUS_RELIABLE_READER_ACTIVITY_CHANGED},
    {kWriterCallbacksStatus, DAVE_STATUS_WRITER},
    {DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS, DAVE_STATUS_SAMPLE_REMOVED},
}};

}  // namespace

extern "C" {

DDSCDllExport DDS_UnsignedLong DDS_StatusMask_get_presentation_maskI(DDS_StatusMask mask)
{
    DDS_UnsignedLong result = 0;
    for (const StatusBit &bit : kStatusBits) {
        // For example, SAMPLE_LOST | DATA_AVAILABLE matches those two rows and gives
        // DAVE_STATUS_SAMPLE_LOST | DAVE_STATUS_DATA_AVAILABLE.
        if ((mask & bit.dds) != 0) {
            result |= bit.presentation;
        }
    }
    return result;
}

DDSCDllExport DDS_StatusMask DDS_StatusMask_get_dds_maskI(DDS_UnsignedLong presentation_mask)
{
    DDS_StatusMask result = 0;
    for (const StatusBit &bit : kStatusBits) {
        // Any overlap is enough, so a presentation constant made of several bits would be
        // recognised by one of them.
        if ((presentation_mask & bit.presentation) != 0) {
            result |= bit.dds;
        }
    }
    return result;
}

}
