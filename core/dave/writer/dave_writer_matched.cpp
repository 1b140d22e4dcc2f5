/* A writer's matched readers, durable subscriptions and original writers. */
#include "dave/writer/dave_writer_private.h"

// Answers queries about which readers a writer is matched with, and keeps its durable
// subscriptions by name. The writer itself holds only the GUIDs of its matched readers, so calls
// that need endpoint details copy or test that set under the writer's mutex, release it, and then
// walk the service's list of remote readers to pick out the matches. Walking matched readers
// follows begin, next, end over a private snapshot held in this iterator, which the caller owns in
// between.
struct DAVEPsWriterReaderIterator {
    std::vector<rtps::Guid> readers;
    std::size_t next = 0;
};

extern "C" {

/* ---- Matched readers --------------------------------------------------------------------------- */

VOXBoolean DAVEPsWriter_beginGetMatchingPsReaders(DAVEPsWriter *self, DAVEPsWriterReaderIterator **iterator,
                                                  int32_t *count, ZIZOWorker * /*worker*/)
{
    // A null `count` is accepted, unlike the other two pointers: the size is then not reported.
    if (self == nullptr || iterator == nullptr) {
        WRITER_LOG_BAD_PARAMETER(self == nullptr ? "self" : "iterator");
        return VOX_FALSE;
    }
    try {
        auto it = std::make_unique<DAVEPsWriterReaderIterator>();
        {
            // The GUIDs are copied under the lock, so readers that match or unmatch later neither
            // disturb the walk nor appear in it, and the next calls need no lock.
            std::lock_guard<std::mutex> lock(self->mutex);
            it->readers.assign(self->matched.begin(), self->matched.end());
        }
        if (count != nullptr) {
            *count = static_cast<int32_t>(it->readers.size());
        }
        *iterator = it.release();
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getNextMatchingPsReader(DAVEPsWriter * /*self*/, void * /*unused*/,
                                                DAVEPsWriterReaderIterator *iterator, DAVEInstanceHandle *handle,
                                                ZIZOWorker * /*worker*/)
{
    // The end of the walk and a null argument give the same false, and `handle` is left untouched
    // in both cases.
    if (iterator == nullptr || handle == nullptr || iterator->next >= iterator->readers.size()) {
        return VOX_FALSE;
    }
    *handle = handleOf(iterator->readers[iterator->next++]);
    return VOX_TRUE;
}

// Frees the snapshot, so it is due once for each successful begin, even when the walk stops early.
// A null iterator does nothing.
VOXBoolean DAVEPsWriter_endGetMatchingPsReaders(DAVEPsWriter * /*self*/, DAVEPsWriterReaderIterator *iterator,
                                                ZIZOWorker * /*worker*/)
{
    delete iterator;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getMatchedSubscriptionData(DAVEPsWriter *self, DAVEReturnCode_t *reason,
                                                   const DAVEInstanceHandle *handle, DAVERemoteEndpointInfo *info,
                                                   ZIZOWorker *worker)
{
    if (writerOf(self, reason) == nullptr) {
        return VOX_FALSE;
    }
    if (handle == nullptr || info == nullptr) {
        WRITER_LOG_BAD_PARAMETER(handle == nullptr ? "handle" : "info");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const rtps::Guid wanted = guidOf(*handle);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // The match is tested first, because the service's list may also hold remote readers this
        // writer is not matched with.
        if (handle->isValid == 0 || self->matched.count(wanted) == 0) {
            setReason(reason, DAVE_RETCODE_NOT_FOUND);
            return VOX_FALSE;
        }
    }
    DAVERemoteEndpointIterator *iterator = nullptr;
    int32_t count = 0;
    if (!DAVEPsService_beginGetRemoteReaders(self->service, &iterator, &count, worker)) {
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    bool found = false;
    DAVERemoteEndpointInfo remote{};
    // `!found` is tested before the next fetch, so the loop stops with `remote` still holding the
    // wanted reader.
    while (!found && DAVEPsService_getNextRemoteReader(self->service, nullptr, 0, iterator, &remote, worker)) {
        found = dave::toEngine(remote.guid) == wanted;
    }
    // Ended before the result is looked at, so that both exits below release the service's
    // iterator.
    DAVEPsService_endGetRemoteReaders(self->service, iterator, worker);
    // The mutex was released after the first test, so the reader may have gone since; `info` is
    // written only on success.
    if (!found) {
        setReason(reason, DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    *info = remote;
    return VOX_TRUE;
}

// Gathers the distinct unicast locators of the matched readers, copies as many as fit and returns
// how many there are in all. With one reader at A and another at A and B, a capacity of 1 copies A
// and returns 2, so a result above the capacity means the list was cut. Null `locators` only
// counts.
int32_t DAVEPsWriter_copyMatchedDestinations(DAVEPsWriter *self, DAVELocator *locators, size_t capacity,
                                             ZIZOWorker *worker)
{
    if (self == nullptr) {
        return 0;
    }
    std::set<rtps::Guid> matched;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        matched = self->matched;
    }
    DAVERemoteEndpointIterator *iterator = nullptr;
    int32_t count = 0;
    // With no matched reader the service is not asked at all. A failed listing also gives 0, so
    // the caller can't tell the two apart.
    if (matched.empty() || !DAVEPsService_beginGetRemoteReaders(self->service, &iterator, &count, worker)) {
        return 0;
    }
    std::vector<DAVELocator> distinct;
    DAVERemoteEndpointInfo remote{};
    while (DAVEPsService_getNextRemoteReader(self->service, nullptr, 0, iterator, &remote, worker)) {
        if (matched.count(dave::toEngine(remote.guid)) == 0) {
            continue;
        }
        // Keeps the reported count within the fixed locator array: a negative count reads nothing,
        // and one too large stops at the array's end.
        const int32_t n = std::clamp<int32_t>(remote.unicastLocators.count, 0, DAVE_LOCATOR_LIST_MAX);
        for (int32_t i = 0; i < n; ++i) {
            const DAVELocator &l = remote.unicastLocators.locators[i];
            auto same = [&](const DAVELocator &o) {
                return o.kind == l.kind && o.port == l.port && std::memcmp(o.address, l.address, sizeof(o.address)) == 0;
            };
            // A linear search keeps the locators in the order they were first met, which decides
            // which ones a small capacity keeps.
            if (std::none_of(distinct.begin(), distinct.end(), same)) {
                distinct.push_back(l);
            }
        }
    }
    DAVEPsService_endGetRemoteReaders(self->service, iterator, worker);
    if (locators != nullptr) {
        std::copy_n(distinct.begin(), std::min<std::size_t>(distinct.size(), capacity), locators);
    }
    return static_cast<int32_t>(distinct.size());
}

int32_t DAVEPsWriter_getMatchedDestinations(DAVEPsWriter *self, DAVELocator *locators, ZIZOWorker *worker)
{
    return DAVEPsWriter_copyMatchedDestinations(self, locators, SIZE_MAX, worker);
}

/* ---- Durable subscriptions and original writers ----------------------------------------------- */

VOXBoolean DAVEPsWriter_setDurableSubscriptionInfo(DAVEPsWriter *self, const DAVEDurableSubscriptionInfo *info,
                                                   ZIZOWorker * /*worker*/)
{
    if (self == nullptr || info == nullptr) {
        return VOX_FALSE;
    }
    // The name must be non-empty and end inside its array, since it becomes the map key through a
    // string constructor that reads up to the terminator.
    const void *end = std::memchr(info->name, '\0', sizeof(info->name));
    if (end == nullptr || end == info->name) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto [it, added] = self->durableSubscriptions.try_emplace(std::string(info->name), *info);
    if (!added) {
        it->second = *info;   // in place: a pointer handed out earlier stays valid
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getDurableSubscriptionInfo(DAVEPsWriter *self, DAVEDurableSubscriptionInfo **info,
                                                   const char *name, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || info == nullptr || name == nullptr) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // An unknown name is still a success, with `*info` null. A found one points at the writer's
    // own entry, not a copy, so a later set under the same name changes what the caller sees.
    auto it = self->durableSubscriptions.find(name);
    *info = it == self->durableSubscriptions.end() ? nullptr : &it->second;
    return VOX_TRUE;
}

VOXBoolean DAVEPsWriter_getOriginalWriterInfoArray(DAVEPsWriter *self, int32_t *count,
                                                   DAVEWriterHistoryOriginalWriterInfo **array, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || count == nullptr || array == nullptr) {
        return VOX_FALSE;
    }
    // This history keeps only the writer's own samples: it relays no other writer's.
    *count = 0;
    *array = nullptr;
    return VOX_TRUE;
}

}  // extern "C"
