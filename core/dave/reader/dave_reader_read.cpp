/* Reads and takes of readers: lending samples and their information, instances and keys. */
#include "dave/reader/dave_reader_private.h"

namespace {

/* Lends the chosen entries: read marks them read, take removes them from the history. */
VOXBoolean lendLocked(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count, DAVESampleInfo **infos,
                int32_t maxSamples, const Selection &selection, bool take, ZIZOWorker *worker)
{
    *data = nullptr;
    *infos = nullptr;
    *count = 0;
    std::lock_guard<std::mutex> lock(self->mutex);
    // Expired samples are dealt with before the choice is made, under the same lock, so the
    // collection below works on the history as it is after that.
    if (self->expires()) {
        self->expire(wallNow());
    }
    const int32_t perRead = self->qos.readerResourceLimits.maxSamplesPerRead;
    // A maxSamples of -1 means no limit of the caller's own. With perRead at 256, -1 and 1000 both
    // become 256 while 10 stays 10; a perRead of zero or less sets no cap.
    if (perRead > 0 && (maxSamples < 0 || maxSamples > perRead)) {
        maxSamples = perRead;
    }
    if (!self->loanFits(&maxSamples)) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    // A returned loan is used again when there is one: its arrays are already sized.
    Loan *loan = nullptr;
    if (!self->spareLoans.empty()) {
        loan = self->spareLoans.back();
        self->spareLoans.pop_back();
        loan->entries.clear();
    }
    // With no spare loan the entries are gathered here first, so a read that finds nothing does
    // not create a Loan just to drop it again.
    std::vector<Entry *> fresh;
    Selection conditional = selection;
    if (selection.query != nullptr) {  // its filter may change until the lock is held
        conditional.filter = selection.query->sampleFilter();
        conditional.filterBit = selection.query->filterBit();
    }
    try {
        self->collect(conditional, maxSamples, loan != nullptr ? &loan->entries : &fresh);
        // A store only when set: a status set after it is set after the clear too.
        self->endpoint->statusChanges.consume(DAVE_STATUS_DATA_AVAILABLE);
        // Both statuses are consumed before the test for an empty result, so a read that finds
        // nothing clears them as well.
        self->group->statusChanges.consume(DAVE_STATUS_DATA_ON_READERS);
        if (loan != nullptr ? loan->entries.empty() : fresh.empty()) {
            if (loan != nullptr) {
                self->spareLoans.push_back(loan);  // back where it was taken from: no allocation
            }
            setReason(reason, DAVE_RETCODE_OK);
            return VOX_TRUE;
        }
        if (loan == nullptr) {
            loan = osapi::heapNew<Loan>();
            if (loan == nullptr) {
                throw std::bad_alloc();
            }
            loan->entries = std::move(fresh);
        }
        // The arrays get their full size before the loan is listed, and no chosen entry has been
        // marked, counted or removed yet. So when memory runs out in this block, only the loan
        // itself has to be given up and no entry needs putting back.
        loan->data.resize(loan->entries.size());
        loan->infos.resize(loan->entries.size());
        self->loans.push_back(loan);
    } catch (const std::bad_alloc &) {
        osapi::heapDelete(loan);
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "reader loan");
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    const std::vector<Entry *> &chosen = loan->entries;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        Entry *entry = chosen[i];
        // The information is filled in before the loop further down sets read and the view state,
        // so the caller sees the states from before this call. Done later, each sample would show
        // as already read.
        self->fillInfo(entry, &loan->infos[i]);
        loan->data[i] = entry->sample != nullptr ? entry->sample : static_cast<void *>(&entry->serialized);
        // This count keeps the entry from being freed while the caller holds its pointers, even
        // when it has left the history; DAVEPsReader_finish takes it back.
        ++entry->loans;
    }
    // Ranks: counted within the collection, against its most recent sample of each instance. One
    // pass from the end counts the later samples of each instance and meets its most recent one
    // first (kept in the instances themselves, marked with this pass).
    const uint64_t pass = ++self->lendPasses;
    // For example, take three lent samples of one instance with generations 0, 0 and 1, the
    // instance itself now at 2. From the last to the first they get sample ranks 0, 1, 2,
    // generation ranks 0, 1, 1 and absolute generation ranks 1, 2, 2. The decrement in the loop
    // test lets the unsigned index reach 0 without wrapping inside the body.
    for (std::size_t i = chosen.size(); i-- > 0;) {
        const Entry *entry = chosen[i];
        Instance *instance = entry->instance;
        // An instance not stamped with this pass is met for the first time, and its scratch fields
        // still hold the values of an earlier lend. The stamp spares a loop to reset them. It
        // works because the reader's lock is held from the increment of lendPasses to the end of
        // this loop.
        if (instance->lendPass != pass) {
            instance->lendPass = pass;
            instance->lendLater = 0;
            instance->lendRecent = entry;
        }
        DAVESampleInfo &info = loan->infos[i];
        const Entry *recent = instance->lendRecent;
        const int32_t generation = entry->disposedGeneration + entry->noWritersGeneration;
        info.sampleRank = instance->lendLater++;
        info.generationRank = recent->disposedGeneration + recent->noWritersGeneration - generation;
        info.absoluteGenerationRank = instance->disposedGeneration + instance->noWritersGeneration - generation;
    }
    // A take lets no instance go here: every entry it takes is lent (counted above) as it leaves
    // the history, so its instance counts it among its taken samples still lent and stays until
    // the loan comes back (DAVEPsReader_finish lets it go then, when it is done).
    for (Entry *entry : chosen) {
        // Marked only now, when the infos are complete. A read leaves the entry in the history, to
        // be found again under the read state; a take removes it, but the lent pointer stays
        // usable.
        entry->read = true;
        entry->instance->viewState = DAVE_NOT_NEW_VIEW_STATE;
        if (take) {
            self->removeEntry(entry);
        }
    }
    if (self->hasReadConditions()) {
        self->updateConditions(worker);
    }
    *data = loan->data.data();
    *infos = loan->infos.data();
    *count = static_cast<int32_t>(chosen.size());
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

/* As lendLocked; a take that made room after the history refused samples asks the engine for
 * them again at once (outside the history lock). */
VOXBoolean lend(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count, DAVESampleInfo **infos,
                int32_t maxSamples, const Selection &selection, bool take, ZIZOWorker *worker)
{
    // The mutex is free again once lendLocked returns. The follow-up work below runs only for a
    // take that got at least one sample, as a read removes nothing it lends from the history.
    const VOXBoolean ok = lendLocked(self, reason, data, count, infos, maxSamples, selection, take, worker);
    if (ok && take && *count > 0 && self->coherentSets) {
        self->retryRefused();
    }
    // Read first: the exchange (a locked write) only when a sample was refused.
    if (ok && take && *count > 0 && self->refusedSince.load(std::memory_order_relaxed) &&
        self->refusedSince.exchange(false)) {
        // The exchange lets just one of several concurrent takes make the request for the refusals
        // so far. The engine is copied out under enableMutex as a shared_ptr, which keeps it alive
        // for a call made after that lock is released.
        std::shared_ptr<rtps::Reader> engineReader;
        {
            std::lock_guard<std::mutex> enableLock(self->enableMutex);
            engineReader = self->engineReader.lock();
        }
        if (engineReader != nullptr) {
            engineReader->requestRepairs();
        }
    }
    return ok;
}
}  // namespace

extern "C" {

/* ---- Read and take -------------------------------------------------------------------------------- */

static bool checkLendArguments(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                               DAVESampleInfo **infos, int32_t maxSamples, ZIZOWorker *worker)
{
    // maxSamples may be -1 or positive; zero and anything below -1 are refused. On failure count
    // is set to zero when there is one to set, while data and infos are left as they were.
    if (self == nullptr || data == nullptr || count == nullptr || infos == nullptr || worker == nullptr ||
        maxSamples == 0 || maxSamples < -1) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : maxSamples == 0 || maxSamples < -1 ? "max samples"
                                                                                                       : "arrays");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        if (count != nullptr) {
            *count = 0;
        }
        return false;
    }
    return true;
}

static VOXBoolean lendWithMasks(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                                DAVESampleInfo **infos, int32_t maxSamples, Selection selection, uint32_t sampleStates,
                                uint32_t viewStates, uint32_t instanceStates, bool take, ZIZOWorker *worker)
{
    // The arguments are checked before the masks because the mask failure writes *count without a
    // null test.
    if (!checkLendArguments(self, reason, data, count, infos, maxSamples, worker)) {
        return VOX_FALSE;
    }
    if (!checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER("state masks");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        *count = 0;
        return VOX_FALSE;
    }
    // selection is this function's own copy, so the instance or next-instance fields its caller
    // filled in stay as they are and only the states are added.
    selection.sampleStates = sampleStates;
    selection.viewStates = viewStates;
    selection.instanceStates = instanceStates;
    return lend(self, reason, data, count, infos, maxSamples, selection, take, worker);
}

/* The selection of a read or query or index condition of this reader; false for any other. */
static bool conditionSelection(DAVEPsReader *self, DAVECondition *condition, Selection *selection)
{
    void *owner = DAVECondition_getOwner(condition);
    if (owner == nullptr) {
        return false;
    }
    // Read and query conditions share one kind and one owner type. The kind has to be tested
    // before the cast, as static_cast does not check what owner points to.
    if (DAVECondition_getKind(condition) == DAVE_CONDITION_KIND_READ) {
        auto *rc = static_cast<DAVEPsReadCondition *>(owner);
        if (rc->reader != self) {
            return false;
        }
        selection->sampleStates = rc->sampleStates;
        selection->viewStates = rc->viewStates;
        selection->instanceStates = rc->instanceStates;
        // Set for a query condition only. lendLocked later takes the filter from it under the
        // reader's lock, so the filter is not read here, where it could still change.
        selection->query = rc->query ? rc : nullptr;
        return true;
    }
    auto *ic = static_cast<DAVEPsIndexCondition *>(owner);
    if (ic->reader != self) {
        return false;
    }
    selection->sampleStates = ic->sampleStates;
    selection->viewStates = ic->viewStates;
    selection->instanceStates = ic->instanceStates;
    selection->index = ic;
    return true;
}

static VOXBoolean lendWithCondition(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                                    DAVESampleInfo **infos, int32_t maxSamples, Selection selection,
                                    DAVECondition *condition, bool take, ZIZOWorker *worker)
{
    if (!checkLendArguments(self, reason, data, count, infos, maxSamples, worker)) {
        return VOX_FALSE;
    }
    if (condition == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("condition");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        *count = 0;
        return VOX_FALSE;
    }
    // A condition that has no owner or was made for another reader is a failed precondition,
    // unlike the missing condition above, which is a bad parameter. Either way no sample is
    // touched.
    if (!conditionSelection(self, condition, &selection)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                         "condition of another reader");
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        *count = 0;
        return VOX_FALSE;
    }
    return lend(self, reason, data, count, infos, maxSamples, selection, take, worker);
}

/* An instance the reader knows, or BAD_PARAMETER. */
static bool knownInstance(DAVEPsReader *self, DAVEReturnCode_t *reason, const DAVEInstanceHandle *handle, Key *key,
                          int32_t *count)
{
    // A reader without key has its one instance, named by the NIL handle (and found even before
    // its first sample: reading it then finds nothing).
    if (self != nullptr && handle != nullptr && handle->isValid == 0 && self->keyless()) {
        key->fill(0);
        return true;
    }
    bool known = keyOf(handle, key);
    if (known && self != nullptr) {
        // The lock is released before the lend takes it again, and the instance may be gone in
        // between. So only the key is passed on, no Instance pointer, and the lend has to look for
        // it anew.
        std::lock_guard<std::mutex> lock(self->mutex);
        known = self->findInstance(*key) != nullptr;
    }
    if (!known) {
        DAVE_READER_LOG_BAD_PARAMETER("instance handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        if (count != nullptr) {
            *count = 0;
        }
    }
    return known;
}

void DAVEPsReader_refreshStatusConditions(DAVEPsReader *self, ZIZOWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    DAVEPsEndpoint *endpoint = self->endpoint;
    // The entity pointer is loaded once into a local so that the null test and the call use the
    // same value. The current status bits are pushed to the reader's entity and then to the
    // group's, the latter only when there is a worker.
    DAVEEntity *entity = endpoint->statusEntity.load();
    if (entity != nullptr) {
        DAVEEntity_setStatusChanges(entity, endpoint->statusChanges.load(), worker);
    }
    DAVEPsGroup *group = endpoint->group;
    entity = group != nullptr ? group->statusEntity.load() : nullptr;
    if (entity != nullptr && worker != nullptr) {
        DAVEEntity_setStatusChanges(entity, group->statusChanges.load(), worker);
    }
}

// A plain read starts from an empty Selection, so the three masks alone narrow it. The take below
// differs in one flag, which makes lendLocked remove what it lends.
VOXBoolean DAVEPsReader_read(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                             DAVESampleInfo **infos, int32_t maxSamples, uint32_t sampleStates, uint32_t viewStates,
                             uint32_t instanceStates, ZIZOWorker *worker)
{
    return lendWithMasks(self, reason, data, count, infos, maxSamples, Selection{}, sampleStates, viewStates,
                         instanceStates, false, worker);
}

VOXBoolean DAVEPsReader_take(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                             DAVESampleInfo **infos, int32_t maxSamples, uint32_t sampleStates, uint32_t viewStates,
                             uint32_t instanceStates, ZIZOWorker *worker)
{
    return lendWithMasks(self, reason, data, count, infos, maxSamples, Selection{}, sampleStates, viewStates,
                         instanceStates, true, worker);
}

VOXBoolean DAVEPsReader_readWCondition(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                                       DAVESampleInfo **infos, int32_t maxSamples, DAVECondition *condition,
                                       ZIZOWorker *worker)
{
    return lendWithCondition(self, reason, data, count, infos, maxSamples, Selection{}, condition, false, worker);
}

VOXBoolean DAVEPsReader_takeWCondition(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,
                                       DAVESampleInfo **infos, int32_t maxSamples, DAVECondition *condition,
                                       ZIZOWorker *worker)
{
    return lendWithCondition(self, reason, data, count, infos, maxSamples, Selection{}, condition, true, worker);
}

// The generated functions keep the key on their own stack and put its address in the selection.
// That works because the lend is over before they return. An unknown instance ends the call with
// BAD_PARAMETER before any sample is touched. The next-instance macros further down do no such
// lookup: previous need not be an instance the reader still has, and when it yields no key,
// selection.after stays unset.
#define DAVE_READER_INSTANCE_FORM(name, take)                                                                      \
    VOXBoolean name(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,                    \
                    DAVESampleInfo **infos, int32_t maxSamples, const DAVEInstanceHandle *handle,                  \
                    uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates, ZIZOWorker *worker)       \
    {                                                                                                              \
        Key key{};                                                                                                 \
        if (!knownInstance(self, reason, handle, &key, count)) {                                                  \
            return VOX_FALSE;                                                                                      \
        }                                                                                                          \
        Selection selection;                                                                                       \
        selection.instance = &key;                                                                                 \
        return lendWithMasks(self, reason, data, count, infos, maxSamples, selection, sampleStates, viewStates,    \
                             instanceStates, take, worker);                                                        \
    }
DAVE_READER_INSTANCE_FORM(DAVEPsReader_readInstance, false)
DAVE_READER_INSTANCE_FORM(DAVEPsReader_takeInstance, true)

#define DAVE_READER_INSTANCE_CONDITION_FORM(name, take)                                                            \
    VOXBoolean name(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,                    \
                    DAVESampleInfo **infos, int32_t maxSamples, const DAVEInstanceHandle *handle,                  \
                    DAVECondition *condition, ZIZOWorker *worker)                                                  \
    {                                                                                                              \
        Key key{};                                                                                                 \
        if (!knownInstance(self, reason, handle, &key, count)) {                                                  \
            return VOX_FALSE;                                                                                      \
        }                                                                                                          \
        Selection selection;                                                                                       \
        selection.instance = &key;                                                                                 \
        return lendWithCondition(self, reason, data, count, infos, maxSamples, selection, condition, take,         \
                                 worker);                                                                          \
    }
DAVE_READER_INSTANCE_CONDITION_FORM(DAVEPsReader_readInstanceWCondition, false)
DAVE_READER_INSTANCE_CONDITION_FORM(DAVEPsReader_takeInstanceWCondition, true)

#define DAVE_READER_NEXT_INSTANCE_FORM(name, take)                                                                 \
    VOXBoolean name(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,                    \
                    DAVESampleInfo **infos, int32_t maxSamples, const DAVEInstanceHandle *previous,                \
                    uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates, ZIZOWorker *worker)       \
    {                                                                                                              \
        Key key{};                                                                                                 \
        Selection selection;                                                                                       \
        selection.next = true;                                                                                     \
        if (keyOf(previous, &key)) {                                                                               \
            selection.after = &key;                                                                                \
        }                                                                                                          \
        return lendWithMasks(self, reason, data, count, infos, maxSamples, selection, sampleStates, viewStates,    \
                             instanceStates, take, worker);                                                        \
    }
DAVE_READER_NEXT_INSTANCE_FORM(DAVEPsReader_readNextInstance, false)
DAVE_READER_NEXT_INSTANCE_FORM(DAVEPsReader_takeNextInstance, true)

#define DAVE_READER_NEXT_INSTANCE_CONDITION_FORM(name, take)                                                       \
    VOXBoolean name(DAVEPsReader *self, DAVEReturnCode_t *reason, void ***data, int32_t *count,                    \
                    DAVESampleInfo **infos, int32_t maxSamples, const DAVEInstanceHandle *previous,                \
                    DAVECondition *condition, ZIZOWorker *worker)                                                  \
    {                                                                                                              \
        Key key{};                                                                                                 \
        Selection selection;                                                                                       \
        selection.next = true;                                                                                     \
        if (keyOf(previous, &key)) {                                                                               \
            selection.after = &key;                                                                                \
        }                                                                                                          \
        return lendWithCondition(self, reason, data, count, infos, maxSamples, selection, condition, take,         \
                                 worker);                                                                          \
    }
DAVE_READER_NEXT_INSTANCE_CONDITION_FORM(DAVEPsReader_readNextInstanceWCondition, false)
DAVE_READER_NEXT_INSTANCE_CONDITION_FORM(DAVEPsReader_takeNextInstanceWCondition, true)

static VOXBoolean nextSample(DAVEPsReader *self, DAVEReturnCode_t *reason, int32_t *count, void *sample,
                             DAVESampleInfo *info, bool take, ZIZOWorker *worker)
{
    if (self == nullptr || count == nullptr || sample == nullptr || info == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "sample, info or count");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    void **data = nullptr;
    DAVESampleInfo *infos = nullptr;
    int32_t lent = 0;
    // One unread sample is borrowed through the ordinary lend, copied to the caller and handed
    // back, so this path shares the limits, ranks and status handling of read and take. After a
    // read the sample counts as read, so the next call moves on to another.
    if (!lendWithMasks(self, reason, &data, &lent, &infos, 1, Selection{}, DAVE_NOT_READ_SAMPLE_STATE,
                       DAVE_ANY_VIEW_STATE, DAVE_ANY_INSTANCE_STATE, take, worker)) {
        *count = 0;
        return VOX_FALSE;
    }
    *count = lent;
    // No unread sample is a success with *count at zero: no loan was made, and sample and info
    // keep what they held.
    if (lent == 0) {
        return VOX_TRUE;
    }
    bool copied = true;
    *info = infos[0];
    if (self->qos.typeSupport.copy != nullptr && self->qos.typeSupport.createSample != nullptr) {
        copied = self->qos.typeSupport.copy(self->qos.typeSupport.data, sample, data[0]);
    } else {
        // The lock guards nextSampleBuffer, which belongs to the reader and is shared by these
        // calls. The caller gets a pointer into it, not a buffer of its own, so the octets last
        // only until the next such call on this reader.
        std::lock_guard<std::mutex> lock(self->mutex);
        const auto *serialized = static_cast<const DAVEPsSerializedData *>(data[0]);
        try {
            self->nextSampleBuffer.assign(serialized->buffer, serialized->buffer + serialized->length);
        } catch (const std::bad_alloc &) {
            copied = false;
        }
        auto *out = static_cast<DAVEPsSerializedData *>(sample);
        out->buffer = self->nextSampleBuffer.data();
        out->length = static_cast<uint32_t>(self->nextSampleBuffer.size());
    }
    // The loan goes back after the copy and not before: a taken sample has left the history and
    // may be freed here, which would leave data[0] dangling. It also goes back when the copy
    // failed, so no loan is left behind. No reason is passed, so the one the lend set stays.
    DAVEPsReader_finish(self, nullptr, data, infos, lent, VOX_TRUE, worker);
    if (!copied) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        *count = 0;
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_readNextSample(DAVEPsReader *self, DAVEReturnCode_t *reason, int32_t *count, void *sample,
                                       DAVESampleInfo *info, ZIZOWorker *worker)
{
    return nextSample(self, reason, count, sample, info, false, worker);
}

VOXBoolean DAVEPsReader_takeNextSample(DAVEPsReader *self, DAVEReturnCode_t *reason, int32_t *count, void *sample,
                                       DAVESampleInfo *info, ZIZOWorker *worker)
{
    return nextSample(self, reason, count, sample, info, true, worker);
}

VOXBoolean DAVEPsReader_finish(DAVEPsReader *self, DAVEReturnCode_t *reason, void **data, DAVESampleInfo *infos,
                               int32_t count, VOXBoolean /*returnedLoan*/, ZIZOWorker * /*worker*/)
{
    // A read that found nothing gave out a null data array and made no loan, so there is nothing
    // to hand back; passing that null here is reported as a bad parameter.
    if (self == nullptr || data == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "data array");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    Loan *loan = nullptr;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto found = std::find_if(self->loans.rbegin(), self->loans.rend(),
                                  [data](const Loan *held) { return held->data.data() == data; });
        // infos and count must belong to the same loan, so a part of a loan cannot be returned. A
        // negative count turns into a huge unsigned one and fails too.
        if (found == self->loans.rend() || (*found)->infos.data() != infos ||
            static_cast<std::size_t>(count) != (*found)->entries.size()) {
            VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_PRECONDITION_FAILURE_s,
                             "loan not held from this reader");
            setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
            return VOX_FALSE;
        }
        loan = *found;
        // Out of the list: the last loan takes its place (the order of the others does not matter).
        *found = self->loans.back();
        self->loans.pop_back();
        // The entries that go are freed in groups: one pool lock for a group, not one each.
        constexpr std::size_t kFreeGroup = 32;
        Entry *freed[kFreeGroup];
        std::size_t freedCount = 0;
        for (Entry *entry : loan->entries) {
            if (self->appAckMode == DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_AUTO) {
                self->appAckRelease(entry);
            }
            // An entry goes only when its last loan is back and it has left the history. Lent
            // twice by reads and then removed, it has loans at 2: the first return leaves 1 and
            // keeps it, the second leaves 0 and frees it.
            if (--entry->loans == 0 && !entry->inHistory) {
                // Read before the group is freed, since the entry may be gone after that.
                Instance *from = entry->lentFrom;
                freed[freedCount++] = entry;
                if (freedCount == kFreeGroup) {
                    self->freeEntries(freed, freedCount);
                    freedCount = 0;
                }
                // lentTaken falls with each such entry. At zero the instance has no taken sample
                // still lent, and the purge may let it go.
                if (from != nullptr && --from->lentTaken == 0) {
                    self->purgeInstanceIfDone(from);
                }
            }
        }
        // The rest that did not fill a group: of 70 entries that go, 64 are freed in the loop and
        // 6 here.
        self->freeEntries(freed, freedCount);
        // A few returned loans are kept for the reads and takes to come.
        constexpr std::size_t kSpareLoans = 4;
        if (self->spareLoans.size() < kSpareLoans) {
            try {
                // Clearing entries keeps its capacity for the next collection. loan becomes null
                // only after push_back has succeeded, so a loan that found no place, because
                // memory ran out or four spares are already kept, is deleted below.
                loan->entries.clear();
                self->spareLoans.push_back(loan);
                loan = nullptr;
            } catch (const std::bad_alloc &) {
            }
        }
    }
    osapi::heapDelete(loan);
    // The entries were released one by one above; the acknowledgments go out once for the whole
    // loan, after the mutex is released. The weak pointer yields nothing when the engine's reader
    // is gone.
    if (self->appAckMode == DAVE_ACKNOWLEDGMENT_MODE_APPLICATION_AUTO) {
        if (auto engine = self->engineReader.lock()) {
            engine->sendApplicationAcknowledgments();
        }
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

int32_t DAVEPsReader_getLoanCount(DAVEPsReader *self)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Counts loans, not samples: a read that lent 10 samples adds one. Spare loans kept for reuse
    // are not in this list.
    return static_cast<int32_t>(self->loans.size());
}

/* ---- Instances ------------------------------------------------------------------------------------ */

VOXBoolean DAVEPsReader_getKey(DAVEPsReader *self, DAVEReturnCode_t *reason, void *keyHolder,
                               const DAVEInstanceHandle *handle, ZIZOWorker * /*worker*/)
{
    Key key{};
    if (self == nullptr || keyHolder == nullptr || !keyOf(handle, &key)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : keyHolder == nullptr ? "key holder" : "handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    const DAVEPsReaderTypeSupport &ts = self->qos.typeSupport;
    // No createSample means samples are kept serialized, so there is no typed key sample to copy
    // from.
    if (ts.createSample == nullptr) {
        setReason(reason, DAVE_RETCODE_UNSUPPORTED);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    Instance *instance = self->findInstance(key);
    // An instance that has no key sample gets the same answer as an unknown handle.
    if (instance == nullptr || instance->keySample == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("instance handle");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // The copy is made under the lock because keySample belongs to the instance, which could
    // otherwise go while it is read.
    if (!ts.copy(ts.data, keyHolder, instance->keySample)) {
        setReason(reason, DAVE_RETCODE_ERROR);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

VOXBoolean DAVEPsReader_lookupInstance(DAVEPsReader *self, const void *keyHolder, DAVEInstanceHandle *handle,
                                       ZIZOWorker * /*worker*/)
{
    if (self == nullptr || keyHolder == nullptr || handle == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "key holder or handle");
        return VOX_FALSE;
    }
    // Unknown keys get the nil handle (all zero, 16 octets long, not valid).
    *handle = DAVEInstanceHandle{};
    handle->length = sizeof(handle->value);
    Key key{};
    const DAVEPsReaderTypeSupport &ts = self->qos.typeSupport;
    // The key is worked out before the lock is taken. If that fails, the call returns false with
    // the nil handle already in place.
    if (ts.keyHash != nullptr && !ts.keyHash(ts.data, keyHolder, key.data())) {
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // An unknown key is no failure: the call still returns true, and the caller has to look at the
    // handle to tell.
    if (self->findInstance(key) != nullptr) {
        *handle = handleOf(key);
    }
    return VOX_TRUE;
}

}  // extern "C"
