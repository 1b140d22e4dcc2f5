/*
 * Checks raw presentation state numbers against the known sample, view and instance state kinds
 * and defines the exported ANY and NOT_ALIVE masks. The three exported converters each pass their
 * own list of accepted kinds to one shared check, which hands a listed number straight back. No
 * mapping table is involved, because the assertion below ties the public kinds to the core's
 * numbers.
 */
#include "redevadi/common/dds_c_sampleinfo.h"

#include <initializer_list>

#include "dave/common/dave_sample_info.h"
#include "common/dds_log.h"

// The converters return the core's number as the public kind, so a difference on either side has
// to stop the build here rather than give wrong kinds at run time.
static_assert(DDS_READ_SAMPLE_STATE == DAVE_READ_SAMPLE_STATE && DDS_NOT_READ_SAMPLE_STATE == DAVE_NOT_READ_SAMPLE_STATE &&
                      DDS_NEW_VIEW_STATE == DAVE_NEW_VIEW_STATE && DDS_NOT_NEW_VIEW_STATE == DAVE_NOT_NEW_VIEW_STATE &&
                      DDS_ALIVE_INSTANCE_STATE == DAVE_ALIVE_INSTANCE_STATE &&
                      DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE == DAVE_NOT_ALIVE_DISPOSED_INSTANCE_STATE &&
                      DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE == DAVE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE,
              "the state kinds are the core's values");

namespace {

// The low sixteen bits are all set, so a filter that ANDs this mask with a kind held in those bits
// matches it.
constexpr DDS_UnsignedLong kAnyState = 0xFFFFu;

// A known kind passes unchanged; anything else is logged and answered with the ANY mask.
DDS_UnsignedLong knownKindOrAny(DDS_UnsignedLong state, std::initializer_list<DDS_UnsignedLong> kinds,
                                const char *function, const char *what)
{
    for (const DDS_UnsignedLong kind : kinds) {
        // The whole value is compared, not single bits: a union such as READ | NOT_READ equals
        // neither entry and ends up as the ANY mask.
        if (state == kind) {
            return state;
        }
    }
    DDSLog_exceptionFor(function, DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_LOG_GET_FAILURE_s, what);
    return kAnyState;
}

}  // namespace

extern "C" {

const DDS_SampleStateMask DDS_ANY_SAMPLE_STATE = kAnyState;
const DDS_ViewStateMask DDS_ANY_VIEW_STATE = kAnyState;
// This union is meant as a mask only. Passed to the instance state converter it equals none of the
// three kinds and is answered with ANY.
const DDS_InstanceStateMask DDS_NOT_ALIVE_INSTANCE_STATE =
        DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE | DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
const DDS_InstanceStateMask DDS_ANY_INSTANCE_STATE = kAnyState;

DDSCDllExport DDS_SampleStateKind DDS_SampleStateKind_from_presentation_state(DDS_UnsignedLong state)
{
    return knownKindOrAny(state, {DDS_READ_SAMPLE_STATE, DDS_NOT_READ_SAMPLE_STATE},
                          "DDS_SampleStateKind_from_presentation_state", "sample state (unknown state)");
}

DDSCDllExport DDS_ViewStateKind DDS_ViewStateKind_from_presentation_state(DDS_UnsignedLong state)
{
    return knownKindOrAny(state, {DDS_NEW_VIEW_STATE, DDS_NOT_NEW_VIEW_STATE},
                          "DDS_ViewStateKind_from_presentation_state", "view state (unknown state)");
}

DDSCDllExport DDS_InstanceStateKind DDS_InstanceStateKind_from_presentation_state(DDS_UnsignedLong state)
{
    return knownKindOrAny(state,
                          {DDS_ALIVE_INSTANCE_STATE, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE,
                           DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE},
                          "DDS_InstanceStateKind_from_presentation_state", "instance state (unknown state)");
}

}
