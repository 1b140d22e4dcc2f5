/*
 * Changes the discovery peers of a running participant by handing descriptors to the engine and
 * turning its results into return codes. The overloads taking an engine participant do the work;
 * those taking a DAVEParticipant find its engine and forward to them.
 */
#include "dave/discovery/dave_peers.h"

#include <new>
#include <string>

#include "dave/participant/dave_participant_engine.h"
#include "rtps/rtps_participant.h"

namespace vox::dave {

VOXReturnCode_t addPeer(rtps::Participant &participant, const char *descriptor, int32_t *locatorCount)
{
    if (descriptor == nullptr) {
        return VOX_RETCODE_BAD_PARAMETER;
    }
    try {
        const int added = participant.addPeer(descriptor);
        // Only a negative result means the descriptor was refused; zero locators added still
        // counts as success. The caller's count is raised, not set: starting at 3 and gaining 2
        // gives 5, so one counter can total several calls.
        if (added < 0) {
            return VOX_RETCODE_BAD_PARAMETER;
        }
        if (locatorCount != nullptr) {
            *locatorCount += added;
        }
        return VOX_RETCODE_OK;
    } catch (const std::bad_alloc &) {
        return VOX_RETCODE_OUT_OF_RESOURCES;
    }
}

VOXReturnCode_t removePeer(rtps::Participant &participant, const char *descriptor)
{
    if (descriptor == nullptr) {
        return VOX_RETCODE_BAD_PARAMETER;
    }
    try {
        // The number of locators removed is dropped; only the sign of the result matters.
        return participant.removePeer(descriptor) < 0 ? VOX_RETCODE_BAD_PARAMETER : VOX_RETCODE_OK;
    } catch (const std::bad_alloc &) {
        return VOX_RETCODE_OUT_OF_RESOURCES;
    }
}

VOXReturnCode_t addPeer(DAVEParticipant *participant, const char *descriptor, int32_t *locatorCount)
{
    rtps::Participant *engine = participant != nullptr ? engineParticipant(participant) : nullptr;
    if (engine == nullptr) {
        return VOX_RETCODE_NOT_ENABLED;
    }
    return addPeer(*engine, descriptor, locatorCount);
}

VOXReturnCode_t removePeer(DAVEParticipant *participant, const char *descriptor)
{
    rtps::Participant *engine = participant != nullptr ? engineParticipant(participant) : nullptr;
    if (engine == nullptr) {
        return VOX_RETCODE_NOT_ENABLED;
    }
    return removePeer(*engine, descriptor);
}

}  // namespace vox::dave
