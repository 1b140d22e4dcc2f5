/* Reader groups (ordered and coherent access, notification) and a reader's matched writers. */
#include "dave/reader/dave_reader_private.h"

extern "C" {

/* ---- Reader groups ------------------------------------------------------------------------------------ */

VOXBoolean DAVEPsReaderGroup_beginAccess(DAVEPsGroup *group, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    // Only a group whose type is reader group gets past this check. Null or another type is logged
    // and refused before the shared access map is touched.
    if (group == nullptr || DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_READER) {
        DAVE_READER_LOG_BAD_PARAMETER("reader group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(g_accessMutex);
    try {
        // Accesses nest. The first begin creates the group's entry at zero and raises it to 1, and
        // a second begin makes it 2. Only that first insertion can allocate, and if it throws, no
        // access has been counted.
        ++g_access[group];
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

// Closes one level of access opened by DAVEPsReaderGroup_beginAccess, so calls have to balance:
// after two begins, the first end leaves the count at 1 and the second removes the entry. One end
// more fails with DAVE_RETCODE_PRECONDITION_NOT_MET.
VOXBoolean DAVEPsReaderGroup_endAccess(DAVEPsGroup *group, DAVEReturnCode_t *reason, ZIZOWorker * /*worker*/)
{
    if (group == nullptr || DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_READER) {
        DAVE_READER_LOG_BAD_PARAMETER("reader group");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(g_accessMutex);
    auto found = g_access.find(group);
    if (found == g_access.end()) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s, "end without begin access");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    // Erasing at zero keeps the rule the lookup above relies on: a group is in the map only while
    // an access is open.
    if (--found->second == 0) {
        g_access.erase(found);
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

/* The group's readers (snapshot), skipping endpoints without a history. */
static std::vector<DAVEPsReader *> groupReaders(DAVEPsGroup *group)
{
    std::vector<DAVEPsReader *> out;
    // The table lock covers the walk over the endpoints and is released on return, so callers take
    // each reader's mutex without holding it. The pointers are borrowed, and push_back may throw
    // std::bad_alloc, which the callers catch.
    std::lock_guard<std::mutex> lock(group->service->table);
    for (DAVEPsEndpoint *endpoint : group->endpoints) {
        if (endpoint->reader != nullptr) {
            out.push_back(endpoint->reader);
        }
    }
    return out;
}

// Dispatches DATA_AVAILABLE for each reader of the group that holds an unread sample, in any view
// or instance state. Works on a snapshot from groupReaders and returns true even when no reader
// had anything unread.
VOXBoolean DAVEPsReaderGroup_notifyPsReaders(DAVEPsGroup *group, ZIZOWorker *worker)
{
    if (group == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(group == nullptr ? "group" : "worker");
        return VOX_FALSE;
    }
    std::vector<DAVEPsReader *> readers;
    try {
        readers = groupReaders(group);
    } catch (const std::bad_alloc &) {
        // The snapshot is complete before the first dispatch, so running out of memory here means
        // no reader was notified.
        return VOX_FALSE;
    }
    for (DAVEPsReader *reader : readers) {
        bool unread = false;
        {
            // The inner scope drops the reader's mutex before the dispatch below. A std::mutex is
            // not recursive, so a listener that came back to lock this reader on the same thread
            // would block.
            std::lock_guard<std::mutex> lock(reader->mutex);
            unread = reader->conditionHolds(DAVE_NOT_READ_SAMPLE_STATE, DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE,
                                            nullptr, nullptr);
        }
        if (unread) {
            DAVEPsService_dispatchStatus(reader->service, group, reader->endpoint, DAVE_PS_LISTENER_DATA_AVAILABLE,
                                         DAVE_STATUS_DATA_AVAILABLE, nullptr, worker);
        }
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReaderGroup_callListener(DAVEPsGroup *group, DAVEReturnCode_t *reason, uint32_t mask,
                                          ZIZOWorker *worker)
{
    if (group == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Both must hold: the caller's mask asks for DATA_ON_READERS and the group has that status
    // pending. Other bits in the mask are ignored, and the call still succeeds when nothing is
    // dispatched.
    if ((mask & DAVE_STATUS_DATA_ON_READERS) != 0 &&
        (group->statusChanges.load() & DAVE_STATUS_DATA_ON_READERS) != 0) {
        DAVEPsService_dispatchStatus(group->service, group, nullptr, DAVE_PS_LISTENER_DATA_ON_READERS,
                                     DAVE_STATUS_DATA_ON_READERS, nullptr, worker);
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

// Moves the iterator on until a reader qualifies, so repeated calls continue after the last reader
// returned. Null means the iteration gave no further endpoint.
DAVEPsReader *DAVEPsReaderGroup_getNextPsReaderWithSamples(DAVEPsGroup *group, DAVEReturnCode_t *reason,
                                                           DAVEPsGroupIterator *iterator, int32_t stateFilter,
                                                           uint32_t sampleStates, uint32_t viewStates,
                                                           uint32_t instanceStates, ZIZOWorker *worker)
{
    setReason(reason, DAVE_RETCODE_OK);
    while (DAVEPsEndpoint *endpoint = DAVEPsReaderGroup_getNextPsReader(group, reason, iterator, worker)) {
        DAVEPsReader *reader = endpoint->reader;
        if (reader == nullptr) {
            continue;
        }
        // A zero stateFilter turns the state masks off: the reader is returned whether or not it
        // has samples.
        if (stateFilter == 0) {
            return reader;
        }
        // Held only for the test and released on return, so the reader's samples may have changed
        // by the time the caller reads them.
        std::lock_guard<std::mutex> lock(reader->mutex);
        if (reader->conditionHolds(sampleStates, viewStates, instanceStates, nullptr, nullptr)) {
            return reader;
        }
    }
    return nullptr;
}

// Lists one reader per matching sample, not per reader, so a reader appears as often as it has
// samples to be read in group order. Without ordered access at the required scope it succeeds with
// ordered false and count 0.
VOXBoolean DAVEPsReaderGroup_getPsReadersInSampleOrder(DAVEPsGroup *group, DAVEReturnCode_t *reason,
                                                       VOXBoolean *ordered, DAVEPsReader **readers, int32_t max,
                                                       int32_t *count, uint32_t sampleStates, uint32_t viewStates,
                                                       uint32_t instanceStates, ZIZOWorker *worker)
{
    if (group == nullptr || ordered == nullptr || count == nullptr || worker == nullptr ||
        (readers == nullptr && max > 0) || DAVEPsGroup_getType(group) != DAVE_PS_GROUP_TYPE_READER) {
        DAVE_READER_LOG_BAD_PARAMETER(group == nullptr ? "group" : "ordered, count, readers or worker");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    *ordered = VOX_FALSE;
    *count = 0;
    {
        std::lock_guard<std::mutex> lock(group->service->table);
        if (group->presentation.orderedAccess == 0 || group->presentation.accessScope != 2) {
            setReason(reason, DAVE_RETCODE_OK);
            return VOX_TRUE;
        }
    }
    *ordered = VOX_TRUE;
    // (group sequence, 0 for none: last; the reader's place; the sample's arrival) per sample.
    struct Place {
        rtps::SequenceNumber groupSeq;
        std::size_t reader;
        uint64_t serial;
    };
    std::vector<DAVEPsReader *> members;
    std::vector<Place> places;
    try {
        members = groupReaders(group);
        for (std::size_t i = 0; i < members.size(); ++i) {
            DAVEPsReader *reader = members[i];
            // Readers are locked one after another, so the places are not a single instant across
            // the group: a sample may reach an earlier reader while a later one is scanned.
            std::lock_guard<std::mutex> lock(reader->mutex);
            for (const auto &[key, instance] : reader->instances) {
                for (const Entry *entry : instance->samples) {
                    if (reader->entryMatches(entry, sampleStates, viewStates, instanceStates)) {
                        places.push_back(Place{entry->groupSeq, i, entry->serial});
                    }
                }
            }
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    auto rank = [](const Place &place) {
        return place.groupSeq > 0 ? place.groupSeq : std::numeric_limits<rtps::SequenceNumber>::max();
    };
    // Ties on the group sequence fall to the reader's index, then to arrival. For example (5,
    // reader 1), (0, reader 0) and (3, reader 0) sort as 3, 5, 0, giving readers 0, 1, 0.
    std::sort(places.begin(), places.end(), [&](const Place &a, const Place &b) {
        return std::make_tuple(rank(a), a.reader, a.serial) < std::make_tuple(rank(b), b.reader, b.serial);
    });
    *count = static_cast<int32_t>(std::min<std::size_t>(places.size(), INT32_MAX));
    // The count reports all matches while at most max slots are written: with 5 matches and max 3,
    // count is 5 and three readers are stored. A max of 0 with null readers thus asks for the size
    // alone.
    for (int32_t i = 0; i < max && i < *count; ++i) {
        readers[i] = members[places[static_cast<std::size_t>(i)].reader];
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

}  // extern "C"

/* ---- Matched writers ---------------------------------------------------------------------------- */

struct DAVEPsReaderWriterIterator {
    // GUIDs copied from the reader, so the iteration needs no lock and does not see writers
    // matched or lost later.
    std::vector<rtps::Guid> writers;
    std::size_t next = 0;
};

extern "C" {

// Hands the caller an iterator it owns and must give back to DAVEPsReader_endGetMatchingPsWriters.
// The count is optional.
VOXBoolean DAVEPsReader_beginGetMatchingPsWriters(DAVEPsReader *self, DAVEPsReaderWriterIterator **iterator,
                                                  int32_t *count, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || iterator == nullptr) {
        return VOX_FALSE;
    }
    try {
        // Held by unique_ptr until the list is complete: if a push_back throws, it is freed and
        // the caller's pointer stays unset.
        auto it = std::make_unique<DAVEPsReaderWriterIterator>();
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            for (const auto &[guid, writer] : self->writers) {
                it->writers.push_back(guid);
            }
        }
        if (count != nullptr) {
            *count = static_cast<int32_t>(it->writers.size());
        }
        *iterator = it.release();
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_getNextMatchingPsWriter(DAVEPsReader * /*self*/, void * /*unused*/,
                                                DAVEPsReaderWriterIterator *iterator, DAVEInstanceHandle *handle,
                                                ZIZOWorker * /*worker*/)
{
    // The end of the list and a null argument both return false, and the handle is then left
    // unwritten.
    if (iterator == nullptr || handle == nullptr || iterator->next >= iterator->writers.size()) {
        return VOX_FALSE;
    }
    *handle = handleOf(iterator->writers[iterator->next++]);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_endGetMatchingPsWriters(DAVEPsReader * /*self*/, DAVEPsReaderWriterIterator *iterator,
                                                ZIZOWorker * /*worker*/)
{
    // Deleting null does nothing, so ending without an iterator is harmless.
    delete iterator;
    return VOX_TRUE;
}

// Tells a writer that is matched but not alive (success, alive 0) from one that is not matched
// (DAVE_RETCODE_NOT_FOUND). On failure alive is not written.
VOXBoolean DAVEPsReader_isMatchedWriterAlive(DAVEPsReader *self, int32_t *alive, DAVEReturnCode_t *reason,
                                             const DAVEGuid *writer, ZIZOWorker * /*worker*/)
{
    setReason(reason, DAVE_RETCODE_OK);
    if (self == nullptr || alive == nullptr || writer == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto known = self->writers.find(dave::toEngine(*writer));
    if (known == self->writers.end()) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    *alive = known->second.alive ? 1 : 0;
    return VOX_TRUE;
}

// Tests the match alone: a matched writer that is no longer alive still counts. A null argument
// gives the same false as an unmatched writer.
VOXBoolean DAVEPsReader_isMatchedWriter(DAVEPsReader *self, const DAVEGuid *writer)
{
    if (self == nullptr || writer == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->writers.count(dave::toEngine(*writer)) != 0 ? VOX_TRUE : VOX_FALSE;
}

}  // extern "C"
