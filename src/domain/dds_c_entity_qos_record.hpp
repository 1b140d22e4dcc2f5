// Setting up, releasing and resetting an entity QoS record that owns lists (the publisher,
// subscriber, writer and reader records): the steps around the record's own handling of its
// lists, given as callables. `function` names the exported function a missing record is reported
// for, in the record's log submodule.
#ifndef redevadi_domain_dds_c_entity_qos_record_hpp
#define redevadi_domain_dds_c_entity_qos_record_hpp

#include "common/dds_log.h"
#include "redevadi/common/dds_c_basic_types.h"

namespace redevadi::entity_qos {

// A record given; a missing one is reported.
inline bool recordGiven(const char *function, DDS_UnsignedLong submodule, const void *self)
{
    if (self == nullptr) {
        DDSLog_exceptionFor(function, submodule, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    return true;
}

// The record set to its initial value, then its lists set up empty.
template <typename Qos, typename Lists>
DDS_ReturnCode_t initializeRecord(const char *function, DDS_UnsignedLong submodule, Qos *self, const Qos &initial,
                                  Lists initializeLists)
{
    if (!recordGiven(function, submodule, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *self = initial;
    initializeLists(self);
    return DDS_RETCODE_OK;
}

template <typename Qos, typename Lists>
DDS_ReturnCode_t finalizeRecord(const char *function, DDS_UnsignedLong submodule, Qos *self, Lists finalizeLists)
{
    if (!recordGiven(function, submodule, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    finalizeLists(self);
    return DDS_RETCODE_OK;
}

// The record released and set up again, so that no list or name of the old value survives; then
// `complete` sets the defaults that differ from the initial value and gives the result.
template <typename Qos, typename Finalize, typename Initialize, typename Complete>
DDS_ReturnCode_t resetRecord(const char *function, DDS_UnsignedLong submodule, Qos *self, const Qos &initial,
                             Finalize finalizeLists, Initialize initializeLists, Complete complete)
{
    if (!recordGiven(function, submodule, self)) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    finalizeLists(self);
    *self = initial;
    initializeLists(self);
    return complete(self);
}

}  // namespace redevadi::entity_qos

#endif
