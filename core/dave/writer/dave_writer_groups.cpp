/* Writer groups: held publications, coherent sets of topic and group scope, group waits. */
#include "dave/writer/dave_writer_private.h"

namespace vox::dave::writer {

// The result is a snapshot: g_writerMutex is released on return, so callers can take each writer's
// own locks, or block in a wait, without holding the global one. An unknown group gives an empty
// list.
std::vector<DAVEPsWriter *> writersOf(DAVEPsGroup *group)
{
    std::vector<DAVEPsWriter *> out;
    std::lock_guard<std::mutex> lock(g_writerMutex);
    for (const auto &entry : g_writers) {
        if (entry.second->group == group) {
            out.push_back(entry.second);
        }
    }
    return out;
}

// Marks the coherent sets among a writer's held changes (mutex held): each run of changes
// written while coherent changes were open is one set; its first change opens the set, its last
// tells how many changes the set has.
void markCoherentSets(DAVEPsWriter *w)
{
    auto &held = w->held;
    for (std::size_t i = 0; i < held.size();) {
        // Changes outside a set, and those an earlier pass already marked, are stepped over, so
        // running this again leaves their marks as they are.
        if (!held[i].inCoherentSet || held[i].coherent != rtps::WriteOptions::Coherent::None) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < held.size() && held[end].inCoherentSet) {
            ++end;
        }
        // For example, with inCoherentSet no, yes, yes, yes, no, the run is i = 1 to end = 4:
        // change 1 opens, 2 and 3 continue, and change 3 carries the count 3. A run of one both
        // opens the set and ends it with count 1.
        for (std::size_t j = i; j < end; ++j) {
            HeldChange &change = held[j];
            change.coherent = j == i ? rtps::WriteOptions::Coherent::Opens : rtps::WriteOptions::Coherent::Continues;
        }
        HeldChange &last = held[end - 1];
        last.hasQos = true;
        last.qos->hasCoherentSetEnd = true;  // made when the change was held (see deliver)
        last.qos->coherentSetCount = static_cast<uint32_t>(end - i);
        if (last.groupWriters != nullptr) {
            // The group's set is released: its list of writers is final. Without it (no memory)
            // subscribers take each writer's part on its own.
            try {
                last.qos->groupWriters = *last.groupWriters;
            } catch (const std::bad_alloc &) {
                // An empty list is what tells the failed copy apart, so no partial one goes out.
                last.qos->groupWriters.clear();
            }
        }
        i = end;
    }
}

}  // namespace vox::dave::writer

namespace vox::dave::writer {

// Takes each writer's sendMutex before its mutex and keeps it across marking and flushing, while
// mutex is given up before flushHeld is called. Keep that order when adding steps here.
void releaseGroupHold(DAVEPsGroup *group)
{
    for (DAVEPsWriter *w : writersOf(group)) {
        std::lock_guard<std::mutex> sending(w->sendMutex);
        {
            std::lock_guard<std::mutex> lock(w->mutex);
            markCoherentSets(w);
        }
        flushHeld(w);
    }
}

}  // namespace vox::dave::writer

extern "C" {

/* ---- Writer groups ----------------------------------------------------------------------------- */

static VOXBoolean changeHold(DAVEPsGroup *self, DAVEReturnCode_t *reason, int32_t GroupHold::*counter, int32_t delta)
{
    if (self == nullptr || DAVEPsGroup_getType(self) != DAVE_PS_GROUP_TYPE_WRITER) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "group is not a writer group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    bool released = false;
    // Coherent sets are marked on the wire when the publisher asks for coherent access.
    DAVEPsGroupProperty property{};
    // Read before g_groupMutex is taken; if the property cannot be read, the set counts as one
    // without coherent access.
    const bool coherentAccess =
            DAVEPsGroup_getProperty(self, &property, nullptr) && property.presentation.coherentAccess != 0;
    try {
        std::lock_guard<std::mutex> lock(g_groupMutex);
        GroupHold &hold = g_groups[self];
        // The lookup above creates an entry for a group that had none, so an unmatched end or
        // resume removes it again unless the group still holds something through the other
        // counter.
        if (delta < 0 && hold.*counter <= 0) {
            if (!hold.holding()) {
                g_groups.erase(self);
            }
            noteHolds();
            WRITER_LOG(VOX_LOG_PRECONDITION_FAILURE_s, "no matching begin or suspend");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        // Only the outermost begin fixes the access settings and clears the group set's state; a
        // nested begin keeps what the first one chose, even if the presentation policy has changed
        // since.
        if (counter == &GroupHold::coherent && delta > 0 && hold.coherent == 0) {
            hold.coherentAccess = coherentAccess;
            hold.groupScope = coherentAccess && property.presentation.accessScope == 2;
            hold.groupSetStart = 0;
            hold.groupWriters.reset();
        }
        hold.*counter += delta;
        // Calls nest: two suspends take the counter to 2, the first resume to 1 with everything
        // still held, and the second to 0.
        if (!hold.holding()) {
            g_groups.erase(self);
            released = true;
        }
        noteHolds();
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // Done after the block above has released g_groupMutex, since the release takes the writer
    // locks and sends on the calling thread.
    if (released) {
        releaseGroupHold(self);
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriterGroup_suspendPublications(DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                 ZIZOWorker * /*worker*/)
{
    return changeHold(self, reason, &GroupHold::suspended, 1);
}

VOXBoolean DAVEPsWriterGroup_resumePublications(DAVEPsGroup *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    return changeHold(self, reason, &GroupHold::suspended, -1);
}

VOXBoolean DAVEPsWriterGroup_beginCoherentChanges(DAVEPsGroup *self, DAVEReturnCode_t *reason,
                                                  ZIZOWorker * /*worker*/)
{
    return changeHold(self, reason, &GroupHold::coherent, 1);
}

VOXBoolean DAVEPsWriterGroup_endCoherentChanges(DAVEPsGroup *self, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    return changeHold(self, reason, &GroupHold::coherent, -1);
}

// All writers share one time budget and are waited for in turn; the first result other than OK
// ends the wait and is returned, leaving later writers unasked.
static DAVEReturnCode_t waitGroup(DAVEPsGroup *self, const VOXNtpTime *maxWait, ZIZOWorker *worker, bool async)
{
    if (self == nullptr || maxWait == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "maxWait");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    const auto start = SteadyClock::now();
    const auto limit = toMilliseconds(*maxWait, std::chrono::hours(24 * 365));
    for (DAVEPsWriter *w : writersOf(self)) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
        // With a limit of 1000 ms and 300 ms spent on earlier writers, the next gets 700 ms. Once
        // the budget is used up the clamp gives zero, not a negative time, and the remaining
        // writers are still asked.
        const VOXNtpTime left = osapi::ntpTimeFromMilliseconds(std::max<int64_t>(0, (limit - spent).count()));
        DAVEReturnCode_t result = DAVE_RETCODE_OK;
        if (async) {
            // Asked of every writer, enabled or not, whereas the acknowledgment wait below passes
            // over writers not yet enabled as if they had succeeded.
            result = DAVEPsWriter_waitForAsynchPub(w, &left, worker);
        } else if (DAVEPsWriter_isEnabled(w)) {
            result = DAVEPsWriter_waitForAcknowledgments(w, &left, worker);
        }
        if (result != DAVE_RETCODE_OK) {
            return result;
        }
    }
    return DAVE_RETCODE_OK;
}

DAVEReturnCode_t DAVEPsWriterGroup_waitForAcknowledgments(DAVEPsGroup *self, const VOXNtpTime *maxWait,
                                                          ZIZOWorker *worker)
{
    return waitGroup(self, maxWait, worker, false);
}

DAVEReturnCode_t DAVEPsWriterGroup_waitForAsynchPub(DAVEPsGroup *self, const VOXNtpTime *maxWait, ZIZOWorker *worker)
{
    return waitGroup(self, maxWait, worker, true);
}

}  // extern "C"

extern "C" {

// The GUID is converted to the engine's form, which keys the matched set. The answer holds for the
// moment of the lookup, as a reader may match or go once the lock is released.
VOXBoolean DAVEPsWriter_isMatchedReader(DAVEPsWriter *self, const DAVEGuid *reader)
{
    if (self == nullptr || reader == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->matched.count(dave::toEngine(*reader)) != 0 ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"
