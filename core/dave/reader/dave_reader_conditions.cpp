/* Read, query and index conditions of readers, query classes and indexes. */
#include "dave/reader/dave_reader_private.h"

// Keeps conditions over a reader's history: updateConditions rescans the stored samples and sets
// the trigger value of a read, query or index condition when it changes. A condition is built
// first, then linked into one of the reader's lists under the reader's lock, where its first
// trigger is computed. Query conditions with the same class, expression and parameters share one
// compiled, use-counted filter, whose bit marks the results kept with the samples. Indexes count
// their conditions too, and one in use is not deleted. Query classes are kept per participant
// under a separate mutex and looked up by name when a query is compiled.
bool DAVEPsReader::conditionHolds(uint32_t sampleStates, uint32_t viewStates, uint32_t instanceStates,
                                  const DAVEPsSampleFilter *filter, const DAVEPsIndexCondition *index,
                                  uint32_t filterBit) const
{
    Selection selection;
    selection.sampleStates = sampleStates;
    selection.viewStates = viewStates;
    selection.instanceStates = instanceStates;
    selection.filter = filter;
    selection.filterBit = filterBit;
    selection.index = index;
    // The sample info is filled only for a filter or an index. A plain read condition is decided
    // without it, which spares a fillInfo per sample in a scan that may cover the whole history.
    const bool needInfo = filter != nullptr || index != nullptr;
    for (const auto &[key, instance] : instances) {
        for (const Entry *entry : instance->samples) {
            DAVESampleInfo info;
            if (needInfo) {
                fillInfo(entry, &info);
            }
            // The first sample selected settles the answer, so the scan is longest when nothing
            // matches: then every sample of every instance is looked at. An empty history gives
            // false.
            if (selects(entry, selection, needInfo ? &info : nullptr)) {
                return true;
            }
        }
    }
    return false;
}

/* Sets the trigger values of the reader's conditions after its history changed. */
void DAVEPsReader::updateConditions(ZIZOWorker *worker)
{
    // Without a worker the trigger values cannot be set, so they and the `triggered` flags both
    // stay as they were; the next call with a worker catches up, because it compares against those
    // flags.
    if (worker == nullptr) {
        return;
    }
    // Read and query conditions are the same type and differ only in the filter and bit they hand
    // over; for index conditions the loop below passes the condition itself and no filter.
    for (auto *list : {&readConditions, &queryConditions}) {
        for (DAVEPsReadCondition *condition : *list) {
            const bool holds = conditionHolds(condition->sampleStates, condition->viewStates, condition->instanceStates,
                                              condition->sampleFilter(), nullptr, condition->filterBit());
            // `triggered` mirrors the value last given to the core condition, so
            // DAVECondition_set_trigger_value is called on a change only. A condition that held
            // and still holds after a new sample makes no call.
            if (holds != condition->triggered) {
                condition->triggered = holds;
                DAVECondition_set_trigger_value(condition->condition, holds ? 1 : 0, worker);
            }
        }
    }
    for (DAVEPsIndexCondition *condition : indexConditions) {
        const bool holds = conditionHolds(condition->sampleStates, condition->viewStates, condition->instanceStates,
                                          nullptr, condition);
        if (holds != condition->triggered) {
            condition->triggered = holds;
            DAVECondition_set_trigger_value(condition->condition, holds ? 1 : 0, worker);
        }
    }
}

/* ---- Conditions ------------------------------------------------------------------------------------- */

namespace {

// Returns a reference into the service's own properties, not a copy, so it is good only as long as
// the reader's service.
const DAVEParticipantServiceProperty &serviceLimits(const DAVEPsReader *reader)
{
    return reader->service->property.limits;
}

/* A read or query condition with its area and trigger; the caller fills the query part. */
DAVEPsReadCondition *newReadCondition(DAVEPsReader *self, bool query, uint32_t sampleStates, uint32_t viewStates,
                                      uint32_t instanceStates, uint32_t streamKinds, ZIZOWorker *worker)
{
    // Until release() at the end the HeapPtr owns the condition, so each early return below frees
    // it, along with what it holds by then.
    osapi::HeapPtr<DAVEPsReadCondition> condition(osapi::heapNew<DAVEPsReadCondition>());
    if (condition == nullptr) {
        return nullptr;
    }
    // The participant's limits give query conditions a user object size and alignment of their
    // own. Filter conditions are made with `query` true and so take the query values as well.
    const DAVEParticipantServiceProperty &limits = serviceLimits(self);
    const int32_t size = query ? limits.queryConditionUserObjectSize : limits.readConditionUserObjectSize;
    const int32_t alignment = query ? limits.queryConditionUserObjectAlignment : limits.readConditionUserObjectAlignment;
    if (!condition->userObject.allocate(condition.get(), size, alignment)) {
        return nullptr;
    }
    condition->reader = self;
    condition->query = query;
    condition->sampleStates = sampleStates;
    condition->viewStates = viewStates;
    condition->instanceStates = instanceStates;
    condition->streamKinds = streamKinds;
    // The condition is registered as the owner of its core condition;
    // DAVEPsReadCondition_fromCondition relies on that to get back from the core condition to this
    // object. Query conditions get the READ kind too, so the kind does not tell the two apart.
    condition->condition = DAVECondition_newOwned(DAVE_CONDITION_KIND_READ, condition->userObject.get(),
                                                  condition.get(), self->conditionEa, worker);
    if (condition->condition == nullptr) {
        return nullptr;
    }
    // The condition is complete but in no list yet: the caller has to link it or give it to
    // freeReadCondition.
    return condition.release();
}

// Frees a condition that is in none of the reader's lists. It finalizes only the condition's own
// filter, the one a filter condition brings; a filter shared through `shared` is use-counted and
// has to be given back with releaseQueryFilter under the reader's lock.
void freeReadCondition(DAVEPsReadCondition *condition, ZIZOWorker *worker)
{
    // Null when deleteCondition already deleted the core condition and its `unlinked` step cleared
    // the pointer; the test keeps it from being deleted twice. On a failed creation it is still
    // set and goes here.
    if (condition->condition != nullptr) {
        DAVECondition_deleteOwned(condition->condition, worker);
    }
    finalizeFilter(&condition->filter);
    osapi::heapDelete(condition);
}

/* Under the reader's lock: whether the reader holds as many read conditions (or query
 * conditions, `query`) as the participant's limit per reader allows (logged). */
bool atConditionLimit(const DAVEPsReader *self, bool query)
{
    const DAVEParticipantServiceProperty &limits = serviceLimits(self);
    const int32_t maximal = query ? limits.queryConditionGrowth.maximal : limits.readConditionGrowth.maximal;
    const std::size_t held = query ? self->queryConditions.size() : self->readConditions.size();
    // A negative maximum means no limit. Otherwise the test runs before the new condition is
    // added: with a maximum of 4 and 3 held the fourth is let in, and with 4 held the next is
    // refused.
    if (maximal < 0 || held < static_cast<std::size_t>(maximal)) {
        return false;
    }
    VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "%s: the participant's limit of %d per reader is reached\n",
                             query ? "query conditions" : "read conditions", maximal);
    return true;
}

/* Links a new condition into the reader and sets its first trigger value. */
template <typename Condition>
bool linkCondition(DAVEPsReader *self, std::vector<Condition *> *list, Condition *condition, ZIZOWorker *worker)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    // The list's address tells which limit applies. The comparison goes through void pointers
    // because the template's list type need not be that of queryConditions.
    if (atConditionLimit(self, static_cast<const void *>(list) == &self->queryConditions)) {
        return false;
    }
    // The limit test and the push happen under one lock, so two threads cannot both take the last
    // place. On false the condition is in no list and still belongs to the caller.
    try {
        list->push_back(condition);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Recomputes all conditions of the reader, not just the new one; the others come out unchanged
    // unless the history moved since, and then no trigger is set for them.
    self->updateConditions(worker);
    return true;
}

/* A query condition's filter over a content-filter type: its compile data and functions. */
struct ContentFilterQuery {
    // A copy of the type's functions and data pointer, so evaluate and finalize need no further
    // lookup in the participant after the query is compiled.
    DAVEContentFilterType type;
    void *compileData;

    // Adapts the reader's filter signature to the content-filter type's: the sample info is
    // converted to the filter's own info first, then passed on with the compile data.
    static VOXBoolean evaluate(void *data, const void *sample, const DAVESampleInfo *info)
    {
        auto *self = static_cast<ContentFilterQuery *>(data);
        DAVEFilterSampleInfo filterInfo{};
        DAVESampleInfo_toFilterSampleInfo(info, &filterInfo);
        return self->type.evaluate(nullptr, self->type.filterTypeData, self->compileData, sample, &filterInfo);
    }
    static void finalize(void *data)
    {
        auto *self = static_cast<ContentFilterQuery *>(data);
        // The type's finalize is optional; the ContentFilterQuery itself is freed either way. It
        // must run once only, which is why the functions below move a filter or swap it and never
        // leave two owners.
        if (self->type.finalize != nullptr) {
            self->type.finalize(nullptr, self->type.filterTypeData, self->compileData);
        }
        osapi::heapDelete(self);
    }
};


/* Compiles a query through a content-filter type of the participant (typed samples only). */
bool compileContentFilter(DAVEPsReader *self, const DAVEContentFilterType &type, const char *expression,
                          const char *parameters, int32_t count, DAVEPsSampleFilter *filter)
{
    // Without createSample there is no typed sample to evaluate, and a type lacking compile or
    // evaluate cannot serve a query, so these are refused before anything is compiled.
    if (self->qos.typeSupport.createSample == nullptr || type.compile == nullptr || type.evaluate == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s,
                         "query on a reader without a registered type");
        return false;
    }
    std::vector<const char *> list;
    try {
        // Walks the packed strings by their NULs: for "10" and "abc" the pointers are at offsets 0
        // and 3. They point into the caller's buffer, so the buffer must live through the compile
        // call below. `count` must match the strings really packed, which packedParameters sees
        // to.
        const char *p = parameters;
        for (int32_t i = 0; i < count; ++i) {
            list.push_back(p);
            p += std::strlen(p) + 1;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    int32_t failure = 0;
    // Type code and type name are passed only when a plugin is attached to the reader, else null.
    // Success is judged by `failure` and not by the returned pointer, so a type may compile to
    // null data.
    void *compiled = type.compile(nullptr, type.filterTypeData, expression, list.empty() ? nullptr : list.data(),
                                  count, self->plugin.attached ? self->plugin.plugin.typeCode : nullptr,
                                  self->plugin.attached ? self->plugin.typeName.c_str() : nullptr, nullptr, &failure);
    if (failure != 0) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_ss, "query expression:",
                         expression);
        return false;
    }
    auto *query = osapi::heapNew<ContentFilterQuery>();
    // The expression is already compiled here, so its data has to be finalized by hand: no
    // ContentFilterQuery exists yet that would do it.
    if (query == nullptr) {
        if (type.finalize != nullptr) {
            type.finalize(nullptr, type.filterTypeData, compiled);
        }
        return false;
    }
    query->type = type;
    query->compileData = compiled;
    *filter = DAVEPsSampleFilter{query, &ContentFilterQuery::evaluate, &ContentFilterQuery::finalize};
    return true;
}

// Finds the class by name, first among the query classes registered for the participant, then
// among its content-filter types, so a registered class hides a content-filter type of the same
// name. `*filter` is written only on success; after a failure the caller has nothing to finalize.
bool compileQuery(DAVEPsReader *self, const std::string &className, const char *expression, const char *parameters,
                  int32_t count, DAVEPsSampleFilter *filter)
{
    DAVEPsQueryClass queryClass{};
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(g_queryClassMutex);
        for (const QueryClassEntry &entry : g_queryClasses) {
            if (entry.participant == self->participant && entry.name == className) {
                // The entry is copied and the mutex released before compile runs. The class's code
                // therefore runs without g_queryClassMutex, and a class registered again or
                // removed meanwhile does not disturb this call.
                queryClass = entry.queryClass;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        // The participant's content-filter types.
        DAVEContentFilterType type{};
        if (DAVEParticipant_lookupContentFilterType(self->participant, className.c_str(), &type, nullptr, VOX_FALSE,
                                                    nullptr)) {
            return compileContentFilter(self, type, expression, parameters, count, filter);
        }
    }
    if (!found || queryClass.compile == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_ss, "query class unknown:",
                         className.c_str());
        return false;
    }
    DAVEPsSampleFilter compiled{};
    // A compile that reports success but sets no evaluate function counts as failed, since the
    // filter could never be asked. What it did set up is finalized here.
    if (!queryClass.compile(queryClass.data, &compiled, expression, parameters, count, &self->qos.typeSupport) ||
        compiled.evaluate == nullptr) {
        finalizeFilter(&compiled);
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_ss, "query expression:",
                         expression);
        return false;
    }
    *filter = compiled;
    return true;
}

/* The packed parameters: `count` NUL-terminated strings (false when count is negative). */
bool packedParameters(const char *parameters, int32_t count, std::string *out)
{
    // Null parameters are fine when count is 0 and give an empty string. A positive count needs a
    // pointer, or the loop would read through null.
    if (count < 0 || (count > 0 && parameters == nullptr)) {
        return false;
    }
    out->clear();
    const char *p = parameters;
    for (int32_t i = 0; i < count; ++i) {
        const std::size_t length = std::strlen(p);
        // The terminating NUL is copied with each string, so "5" and "abc" pack into 6 bytes. That
        // keeps the string boundaries, and comparing two packed strings compares the whole
        // parameter lists.
        out->append(p, length + 1);
        p += length + 1;
    }
    return true;
}

/* ---- Query filters shared by query conditions --------------------------------------------------- */

/* Under the reader's lock: the reader's filter of that query, or NULL. */
QueryFilter *findQueryFilter(DAVEPsReader *self, const std::string &className, const std::string &expression,
                             const std::string &parameters, int32_t count)
{
    for (QueryFilter *filter : self->queryFilters) {
        // The cheap count comparison comes first. The match is on exact text: a query that means
        // the same but is spelled with other spaces gets a filter of its own.
        if (filter != nullptr && filter->parameterCount == count && filter->className == className &&
            filter->expression == expression && filter->parameters == parameters) {
            return filter;
        }
    }
    return nullptr;
}

/* Under the reader's lock: a free slot for one more filter within the reader's limit, -1 when the
 * limit is reached. `leaving` (may be NULL) is a filter about to go: its slot counts free. */
int freeQueryFilterSlot(DAVEPsReader *self, const QueryFilter *leaving)
{
    // The limit is clamped to the number of slots. So whenever `used` is below it at least one
    // slot is empty, and the index returned is not -1.
    const int32_t limit = std::clamp<int32_t>(self->qos.readerResourceLimits.maxQueryConditionFilters, 0,
                                              static_cast<int32_t>(self->queryFilters.size()));
    int32_t used = 0;
    int free = -1;
    for (std::size_t i = 0; i < self->queryFilters.size(); ++i) {
        const QueryFilter *filter = self->queryFilters[i];
        if (filter == nullptr || filter == leaving) {
            free = free < 0 ? static_cast<int>(i) : free;
        } else {
            ++used;
        }
    }
    // An empty slot alone is not enough: with a limit of 2 and the slots A, empty, B, `used` is 2
    // and the result is -1 although slot 1 is free.
    return used < limit ? free : -1;
}

/* Under the reader's lock: forgets the results of the filter of `bit` kept with the samples. */
void forgetQueryFilterResults(DAVEPsReader *self, uint32_t bit)
{
    for (const auto &[key, instance] : self->instances) {
        for (const Entry *entry : instance->samples) {
            // Both bits go together: the first says whether the filter was run on the sample, the
            // second what it said. A slot's bit is used again by later filters, and without this a
            // new query would be answered with its predecessor's results.
            entry->filtersEvaluated &= ~bit;
            entry->filtersPassed &= ~bit;
        }
    }
}

/* Under the reader's lock: one user less of `filter`; the filter itself when it has none left
 * (the caller frees it outside the lock, see freeQueryFilter). */
QueryFilter *releaseQueryFilter(DAVEPsReader *self, QueryFilter *filter)
{
    // Null comes from conditions that share no filter, plain read conditions and filter
    // conditions, and is passed over. With 2 users the count drops to 1 and the filter stays; with
    // 1 it drops to 0 and leaves its slot below.
    if (filter == nullptr || --filter->users > 0) {
        return nullptr;
    }
    for (QueryFilter *&slot : self->queryFilters) {
        if (slot == filter) {
            slot = nullptr;
        }
    }
    return filter;
}

// Called after the reader's lock is released, as finalizing runs the code of the query class. Null
// is accepted, so callers can pass on what releaseQueryFilter gave them without a test.
void freeQueryFilter(QueryFilter *filter)
{
    if (filter != nullptr) {
        finalizeFilter(&filter->filter);
        osapi::heapDelete(filter);
    }
}

void logQueryFilterLimit()
{
    VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_ss, "query filter:",
                     "the reader holds reader_resource_limits.max_query_condition_filters distinct queries");
}

/* Gives `condition` the reader's filter of its query, or a new one in a free slot made from
 * `compiled` (taken, or finalized when not needed); links it into the reader. False when the
 * reader holds as many filters as its limit allows, or on a lack of memory. */
bool linkQueryCondition(DAVEPsReader *self, DAVEPsReadCondition *condition, DAVEPsSampleFilter *compiled,
                        ZIZOWorker *worker)
{
    // Allocated before the lock, though it is needed only when no equal query is found. If it is
    // not used, the HeapPtr frees it on return.
    osapi::HeapPtr<QueryFilter> made(osapi::heapNew<QueryFilter>());
    if (made == nullptr) {
        finalizeFilter(compiled);
        return false;
    }
    bool linked = false;
    bool limited = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // The number of conditions and the number of distinct filters are limited separately: a
        // condition that could share a filter the reader has is still refused when the reader
        // holds its maximum of query conditions.
        if (atConditionLimit(self, true)) {
            finalizeFilter(compiled);
            return false;
        }
        try {
            QueryFilter *filter = findQueryFilter(self, condition->className, condition->expression,
                                                  condition->parameters, condition->parameterCount);
            if (filter == nullptr) {
                const int slot = freeQueryFilterSlot(self, nullptr);
                limited = slot < 0;
                if (!limited) {
                    made->className = condition->className;
                    made->expression = condition->expression;
                    made->parameters = condition->parameters;
                    made->parameterCount = condition->parameterCount;
                    // The slot number gives the filter's bit, for example slot 3 gives 8. One
                    // filter per slot keeps the bits of the reader's filters distinct.
                    made->bit = uint32_t{1} << slot;
                    // The string copies above and this push can run out of memory, so they come
                    // before the compiled filter is moved and the slot filled. If one throws,
                    // `made` still owns a filter outside the reader and *compiled is still
                    // finalized at the end.
                    self->queryConditions.push_back(condition);
                    // The exchange leaves an empty filter in *compiled, so that the finalizeFilter
                    // at the end of the function does not reach the one `made` now owns.
                    made->filter = std::exchange(*compiled, DAVEPsSampleFilter{});
                    forgetQueryFilterResults(self, made->bit);
                    filter = made.release();
                    self->queryFilters[static_cast<std::size_t>(slot)] = filter;
                    linked = true;
                }
            } else {
                self->queryConditions.push_back(condition);
                linked = true;
            }
            if (linked) {
                // The user is counted and `shared` set before updateConditions, because that call
                // already asks the new condition for its filter and bit.
                filter->users += 1;
                condition->shared = filter;
                self->updateConditions(worker);
            }
        } catch (const std::bad_alloc &) {
            linked = false;
        }
    }
    finalizeFilter(compiled);  // shared with a filter the reader had, or not linked
    if (limited) {
        logQueryFilterLimit();
    }
    return linked;
}

}  // namespace

extern "C" {

// Creates a plain read condition, which looks at the state masks only. Invalid masks, a reached
// limit or a lack of memory give null. The returned condition stays in the reader's list until
// DAVEPsReader_deleteReadCondition or DAVEPsReader_destroyAllConditions removes it.
DAVEPsReadCondition *DAVEPsReader_createReadCondition(DAVEPsReader *self, uint32_t sampleStates, uint32_t viewStates,
                                                      uint32_t instanceStates, uint32_t streamKinds,
                                                      ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr || !checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : worker == nullptr ? "worker" : "state masks");
        return nullptr;
    }
    DAVEPsReadCondition *condition =
            newReadCondition(self, false, sampleStates, viewStates, instanceStates, streamKinds, worker);
    // A condition that was made but not linked is known to no list, so it is freed directly and
    // not through DAVEPsReader_deleteReadCondition, which would refuse it.
    if (condition == nullptr || !linkCondition(self, &self->readConditions, condition, worker)) {
        if (condition != nullptr) {
            freeReadCondition(condition, worker);
        }
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "read condition");
        return nullptr;
    }
    return condition;
}

// Creates a query condition in three steps: build the condition, compile its query outside the
// reader's lock, then link it to a shared or new filter. The expression and parameters are copied
// into the condition, because DAVEPsQueryCondition_setQueryParameters compiles the expression
// again and equal queries are found by comparing these texts.
DAVEPsReadCondition *DAVEPsReader_createQueryCondition(DAVEPsReader *self, uint32_t sampleStates, uint32_t viewStates,
                                                       uint32_t instanceStates, uint32_t streamKinds,
                                                       const char *expression, const char *parameters, int32_t count,
                                                       const char *className, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr || expression == nullptr ||
        !checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : expression == nullptr ? "expression" : "masks");
        return nullptr;
    }
    DAVEPsReadCondition *condition =
            newReadCondition(self, true, sampleStates, viewStates, instanceStates, streamKinds, worker);
    if (condition == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "query condition");
        return nullptr;
    }
    bool ok = false;
    try {
        // With no class name the query is compiled as "DDSSQL"; a condition that names this class
        // explicitly therefore shares filters with one that leaves it out.
        condition->className = className != nullptr ? className : "DDSSQL";
        condition->expression = expression;
        ok = packedParameters(parameters, count, &condition->parameters);
        condition->parameterCount = count;
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    DAVEPsSampleFilter compiled{};
    // The order matters for ownership: compileQuery leaves `compiled` empty when it fails, and
    // linkQueryCondition takes or finalizes it whatever its result. So only the condition itself
    // is left to free here.
    if (!ok || !compileQuery(self, condition->className, expression, condition->parameters.data(), count,
                             &compiled) ||
        !linkQueryCondition(self, condition, &compiled, worker)) {
        freeReadCondition(condition, worker);
        return nullptr;
    }
    return condition;
}

// Creates a condition with a ready-made filter in place of a query text. It counts and is listed
// as a query condition but shares no filter: it has no expression, so its parameters cannot be
// changed later and its expression reads as null.
DAVEPsReadCondition *DAVEPsReader_createFilterCondition(DAVEPsReader *self, uint32_t sampleStates,
                                                        uint32_t viewStates, uint32_t instanceStates,
                                                        const DAVEPsSampleFilter *filter, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr || filter == nullptr || filter->evaluate == nullptr ||
        !checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : filter == nullptr ? "filter" : "masks or worker");
        return nullptr;
    }
    DAVEPsReadCondition *condition =
            newReadCondition(self, true, sampleStates, viewStates, instanceStates, DAVE_ANY_STREAM, worker);
    if (condition == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "query condition");
        return nullptr;
    }
    // From here the condition owns the filter, whose finalize runs in freeReadCondition: when the
    // condition is deleted, and also just below when linking fails.
    condition->filter = *filter;
    if (!linkCondition(self, &self->queryConditions, condition, worker)) {
        freeReadCondition(condition, worker);
        return nullptr;
    }
    return condition;
}

/* Deletes one condition of `self` held in `list`: its core condition goes first (refused while
 * attached to a wait set, when the condition stays whole), `unlinked` runs under the reader's
 * lock once it is out of the list, the finalize hook sees the user object, then `release` frees
 * it. */
extern "C++" {
// A template cannot have C linkage, hence the C++ block around it. The two callables carry what
// differs between the condition types: `unlinked` gives back the filter or index while the lock is
// held, `release` frees the memory after it.
template <typename Condition, typename Unlinked, typename Release>
static DAVEReturnCode_t deleteCondition(DAVEPsReader *self, std::vector<Condition *> *list, Condition *condition,
                                        ZIZOWorker *worker, Unlinked unlinked, Release release)
{
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // The condition is searched by address in this reader's list, so one of another reader, or
        // one already removed, is refused before its core condition is touched.
        auto found = std::find(list->begin(), list->end(), condition);
        if (found == list->end()) {
            DAVE_READER_LOG_BAD_PARAMETER("condition of another reader");
            return DAVE_RETCODE_BAD_PARAMETER;
        }
        // This is the step that can be refused, so it precedes all changes: on an error the
        // condition is still listed, keeps its filter or index and goes on being triggered.
        const DAVEReturnCode_t deleted = DAVECondition_deleteOwned(condition->condition, worker);
        if (deleted != DAVE_RETCODE_OK) {
            return deleted;
        }
        list->erase(found);
        unlinked();
    }
    // Runs after the lock is released, so a hook that calls back into the reader does not block on
    // its mutex, and before `release`, while the user object still exists.
    const DAVEFinalizeHook &hook = self->service->property.finalizeHooks.readCondition;
    if (hook.function != nullptr && condition->userObject.get() != nullptr) {
        hook.function(hook.data, condition->userObject.get(), condition);
    }
    release();
    return DAVE_RETCODE_OK;
}
}  // extern "C++"

DAVEReturnCode_t DAVEPsReader_deleteReadCondition(DAVEPsReader *self, DAVEPsReadCondition *condition,
                                                  ZIZOWorker *worker)
{
    if (self == nullptr || condition == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "condition or worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    // Filter conditions have `query` set as well and so are found in the query list.
    std::vector<DAVEPsReadCondition *> *list = condition->query ? &self->queryConditions : &self->readConditions;
    QueryFilter *unused = nullptr;
    const DAVEReturnCode_t deleted = deleteCondition(
            self, list, condition, worker,
            [self, condition, &unused] {
                // deleteCondition has already deleted the core condition; clearing the pointer
                // keeps freeReadCondition from deleting it again.
                condition->condition = nullptr;
                // The use count may change only under the reader's lock, which is held here. When
                // this was the last user the filter is carried out in `unused` and freed below,
                // after the lock.
                unused = releaseQueryFilter(self, std::exchange(condition->shared, nullptr));
            },
            [condition, worker] { freeReadCondition(condition, worker); });
    freeQueryFilter(unused);
    return deleted;
}

DAVEReturnCode_t DAVEPsReader_deleteIndexCondition(DAVEPsReader *self, DAVEPsIndexCondition *condition,
                                                   ZIZOWorker *worker)
{
    if (self == nullptr || condition == nullptr || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "condition or worker");
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    // Lowering the index's use count under the lock is what lets DAVEPsReader_deleteIndex delete
    // the index once the last condition on it has gone.
    return deleteCondition(
            self, &self->indexConditions, condition, worker, [condition] { --condition->index->users; },
            [condition] { osapi::heapDelete(condition); });
}

VOXBoolean DAVEPsReader_destroyAllConditions(DAVEPsReader *self, DAVEReturnCode_t *reason, ZIZOWorker *worker)
{
    if (self == nullptr || worker == nullptr) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::vector<DAVEPsReadCondition *> reads;
    std::vector<DAVEPsIndexCondition *> indexes;
    {
        // The lists are copied because each deletion below takes the same non-recursive mutex and
        // erases from the list being walked. A condition added after the copy is not deleted by
        // this call.
        std::lock_guard<std::mutex> lock(self->mutex);
        reads = self->readConditions;
        reads.insert(reads.end(), self->queryConditions.begin(), self->queryConditions.end());
        indexes = self->indexConditions;
    }
    DAVEReturnCode_t result = DAVE_RETCODE_OK;
    for (DAVEPsReadCondition *condition : reads) {
        const DAVEReturnCode_t deleted = DAVEPsReader_deleteReadCondition(self, condition, worker);
        // A refused deletion does not stop the others. The last error is the one reported: OK, an
        // error, OK yields the error. Conditions that could not be deleted remain in the reader,
        // and the call can be repeated.
        result = deleted != DAVE_RETCODE_OK ? deleted : result;
    }
    for (DAVEPsIndexCondition *condition : indexes) {
        const DAVEReturnCode_t deleted = DAVEPsReader_deleteIndexCondition(self, condition, worker);
        result = deleted != DAVE_RETCODE_OK ? deleted : result;
    }
    setReason(reason, result);
    return result == DAVE_RETCODE_OK ? VOX_TRUE : VOX_FALSE;
}

/* The number of conditions in one of the reader's lists, 0 without a reader. */
extern "C++" {
// Takes the list as a pointer to member, so that it is reached only after the reader was tested
// for null.
template <typename Condition>
static int32_t countIn(DAVEPsReader *self, std::vector<Condition *> DAVEPsReader::*list)
{
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<int32_t>((self->*list).size());
}
}  // extern "C++"

int32_t DAVEPsReader_getReadConditionCount(DAVEPsReader *self)
{
    return countIn(self, &DAVEPsReader::readConditions);
}

int32_t DAVEPsReader_getQueryConditionCount(DAVEPsReader *self)
{
    return countIn(self, &DAVEPsReader::queryConditions);
}

int32_t DAVEPsReader_getIndexConditionCount(DAVEPsReader *self)
{
    return countIn(self, &DAVEPsReader::indexConditions);
}

// Steps through a list by searching for the previous condition each time, so no iterator outlives
// the lock. The price is a search per step. A condition deleted in the meantime is not found and
// ends the walk, so a caller that deletes as it goes has to fetch the next one first.
static DAVEPsReadCondition *nextIn(DAVEPsReader *self, std::vector<DAVEPsReadCondition *> &list,
                                   DAVEPsReadCondition *after)
{
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (after == nullptr) {
        return list.empty() ? nullptr : list.front();
    }
    auto found = std::find(list.begin(), list.end(), after);
    // The increment is reached only when the condition was found, so the end iterator is never
    // advanced. Null follows both an unknown condition and the last one.
    if (found == list.end() || ++found == list.end()) {
        return nullptr;
    }
    return *found;
}

DAVEPsReadCondition *DAVEPsReader_getFirstReadCondition(DAVEPsReader *self)
{
    return self != nullptr ? nextIn(self, self->readConditions, nullptr) : nullptr;
}

// A null condition gives null here; passed on to nextIn it would start again from the first.
DAVEPsReadCondition *DAVEPsReader_getNextReadCondition(DAVEPsReader *self, DAVEPsReadCondition *condition)
{
    return self != nullptr && condition != nullptr ? nextIn(self, self->readConditions, condition) : nullptr;
}

DAVEPsReadCondition *DAVEPsReader_getFirstQueryCondition(DAVEPsReader *self)
{
    return self != nullptr ? nextIn(self, self->queryConditions, nullptr) : nullptr;
}

DAVEPsReadCondition *DAVEPsReader_getNextQueryCondition(DAVEPsReader *self, DAVEPsReadCondition *condition)
{
    return self != nullptr && condition != nullptr ? nextIn(self, self->queryConditions, condition) : nullptr;
}

DAVECondition *DAVEPsReadCondition_asCondition(DAVEPsReadCondition *self)
{
    return self != nullptr ? self->condition : nullptr;
}

// Gets back from a core condition to the read or query condition that owns it. The kind is tested
// before the cast, since index conditions are owned in the same way but are another type.
DAVEPsReadCondition *DAVEPsReadCondition_fromCondition(DAVECondition *condition)
{
    if (DAVECondition_getKind(condition) != DAVE_CONDITION_KIND_READ) {
        return nullptr;
    }
    return static_cast<DAVEPsReadCondition *>(DAVECondition_getOwner(condition));
}

void *DAVEReadCondition_getUserObject(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

DAVEPsReader *DAVEPsReadCondition_getReader(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->reader : nullptr;
}

VOXBoolean DAVEPsReadCondition_isQueryCondition(const DAVEPsReadCondition *self)
{
    return self != nullptr && self->query ? VOX_TRUE : VOX_FALSE;
}

uint32_t DAVEPsReadCondition_getSampleStateMask(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->sampleStates : 0;
}

uint32_t DAVEPsReadCondition_getViewStateMask(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->viewStates : 0;
}

uint32_t DAVEPsReadCondition_getInstanceStateMask(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->instanceStates : 0;
}

uint32_t DAVEPsReadCondition_getStreamKindMask(const DAVEPsReadCondition *self)
{
    return self != nullptr ? self->streamKinds : 0;
}

// Null for plain read conditions and filter conditions, and also for a query whose expression is
// the empty string.
const char *DAVEPsQueryCondition_getQueryExpression(const DAVEPsReadCondition *self)
{
    return self != nullptr && self->query && !self->expression.empty() ? self->expression.c_str() : nullptr;
}

// Returns the parameters packed as `count` NUL-terminated strings one after the other. The pointer
// leads into the condition's own string, which a successful
// DAVEPsQueryCondition_setQueryParameters replaces, so it must not be kept beyond such a call.
const char *DAVEPsQueryCondition_getQueryParameters(const DAVEPsReadCondition *self, int32_t *count)
{
    if (count != nullptr) {
        *count = self != nullptr ? self->parameterCount : 0;
    }
    return self != nullptr && self->parameterCount > 0 ? self->parameters.data() : nullptr;
}

// Changes a query's parameters by compiling the stored expression again. The new query is compiled
// before the lock is taken, and if that fails the condition keeps its old filter and parameters.
// The same holds when the reader has no slot left for the new filter.
VOXBoolean DAVEPsQueryCondition_setQueryParameters(DAVEPsReadCondition *self, DAVEReturnCode_t *reason,
                                                   const char *parameters, int32_t count, ZIZOWorker *worker)
{
    if (self == nullptr || !self->query || self->expression.empty() || worker == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER("query condition");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::string packed;
    DAVEPsSampleFilter filter{};
    try {
        if (!packedParameters(parameters, count, &packed)) {
            setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
            return VOX_FALSE;
        }
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    DAVEPsReader *reader = self->reader;
    // The class is looked up by name again, so this fails when the class was unregistered after
    // the condition was made and no content-filter type has its name.
    if (!compileQuery(reader, self->className, self->expression.c_str(), packed.data(), count, &filter)) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    /* The condition takes the reader's filter of the new query, or a filter of its own: its old
     * one when no other condition shares it, else a new one in a free slot within the limit. */
    osapi::HeapPtr<QueryFilter> made(osapi::heapNew<QueryFilter>());
    QueryFilter *unused = nullptr;
    bool limited = false;
    DAVEReturnCode_t result = made != nullptr ? DAVE_RETCODE_OK : DAVE_RETCODE_OUT_OF_RESOURCES;
    if (result == DAVE_RETCODE_OK) {
        std::lock_guard<std::mutex> lock(reader->mutex);
        try {
            QueryFilter *old = self->shared;
            QueryFilter *taken = findQueryFilter(reader, self->className, self->expression, packed, count);
            if (old == nullptr) {
                result = DAVE_RETCODE_BAD_PARAMETER;  // a filter condition has no query to change
            } else if (taken == old) {
                // The same query again: nothing changes.
            } else if (taken != nullptr) {
                // Another condition already has this query: its filter is joined and the old one
                // left. The filter just compiled is not needed and is finalized at the end.
                taken->users += 1;
                unused = releaseQueryFilter(reader, old);
            } else if (old->users == 1) {
                // Copying the text may run out of memory, so it comes before the compiled filter
                // is swapped.
                old->parameters = packed;
                old->parameterCount = count;
                std::swap(old->filter, filter);  // the old compiled filter is finalized below
                // The bit stays the same while the query behind it changes, so results kept with
                // the samples belong to the old parameters and have to go before the triggers are
                // computed.
                forgetQueryFilterResults(reader, old->bit);
                taken = old;
            } else if (const int slot = freeQueryFilterSlot(reader, nullptr); slot < 0) {
                result = DAVE_RETCODE_OUT_OF_RESOURCES;
                limited = true;
            } else {
                // Other conditions still use the old filter, so this one moves to a filter of its
                // own. With 3 users before, the old one keeps 2, and releaseQueryFilter returns
                // null.
                made->className = old->className;
                made->expression = old->expression;
                made->parameters = packed;
                made->parameterCount = count;
                made->bit = uint32_t{1} << slot;
                made->filter = std::exchange(filter, DAVEPsSampleFilter{});
                made->users = 1;
                forgetQueryFilterResults(reader, made->bit);
                taken = made.release();
                reader->queryFilters[static_cast<std::size_t>(slot)] = taken;
                unused = releaseQueryFilter(reader, old);
            }
            if (result == DAVE_RETCODE_OK) {
                // Reached only when a filter was settled on, so filter, parameters and count
                // change together under the lock, and the triggers are computed from the new
                // query.
                self->shared = taken;
                self->parameters.swap(packed);
                self->parameterCount = count;
                reader->updateConditions(worker);
            }
        } catch (const std::bad_alloc &) {
            result = DAVE_RETCODE_OUT_OF_RESOURCES;
        }
    }
    // What `filter` holds depends on the path taken: the new compiled filter when it was not
    // needed or the change failed, the old one after the swap, or an empty one once moved into
    // `made`.
    finalizeFilter(&filter);
    freeQueryFilter(unused);
    if (limited) {
        logQueryFilterLimit();
    }
    setReason(reason, result);
    return result == DAVE_RETCODE_OK ? VOX_TRUE : VOX_FALSE;
}

// Registers, replaces or, with a null `queryClass`, removes a query class of the participant;
// removing a name that is not there succeeds too. Filters already compiled keep the functions they
// were given, so a change reaches only queries compiled later, those of
// DAVEPsQueryCondition_setQueryParameters included.
VOXBoolean DAVEParticipant_registerQueryClass(DAVEParticipant *participant, const char *className,
                                              const DAVEPsQueryClass *queryClass)
{
    if (participant == nullptr || className == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(participant == nullptr ? "participant" : "class name");
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(g_queryClassMutex);
    // Entries are told apart by participant and name together, so two participants may use the
    // same class name for different classes.
    auto found = std::find_if(g_queryClasses.begin(), g_queryClasses.end(), [&](const QueryClassEntry &entry) {
        return entry.participant == participant && entry.name == className;
    });
    if (queryClass == nullptr) {
        if (found != g_queryClasses.end()) {
            g_queryClasses.erase(found);
        }
        return VOX_TRUE;
    }
    try {
        if (found != g_queryClasses.end()) {
            found->queryClass = *queryClass;
        } else {
            g_queryClasses.push_back(QueryClassEntry{participant, className, *queryClass});
        }
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
    return VOX_TRUE;
}

/* ---- Indexes ----------------------------------------------------------------------------------------- */

VOXBoolean DAVEPsReader_createIndex(DAVEPsReader *self, DAVEReturnCode_t *reason, const char *name,
                                    DAVEPsIndexComparator comparator, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || name == nullptr || comparator == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : name == nullptr ? "name" : "comparator");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    // Held from the search for the name to the push, so two threads cannot both add an index of
    // the same name.
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const Index *index : self->indexes) {
        if (index->name == name) {
            setReason(reason, DAVE_RETCODE_ALREADY_EXISTS);
            return VOX_FALSE;
        }
    }
    Index *index = osapi::heapNew<Index>();
    try {
        // Turns a failed heapNew into the exception the string copy and the push may throw, so
        // that all three end in the one clean-up below.
        if (index == nullptr) {
            throw std::bad_alloc();
        }
        index->name = name;
        index->comparator = comparator;
        self->indexes.push_back(index);
    } catch (const std::bad_alloc &) {
        osapi::heapDelete(index);
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

// Deletes an index by name. An unknown name is a bad parameter, while an index that conditions
// still use gives PRECONDITION_NOT_MET and stays: those conditions point at it and read it on
// every update, so they have to be deleted first.
VOXBoolean DAVEPsReader_deleteIndex(DAVEPsReader *self, DAVEReturnCode_t *reason, const char *name,
                                    ZIZOWorker * /*worker*/)
{
    if (self == nullptr || name == nullptr) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "name");
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = std::find_if(self->indexes.begin(), self->indexes.end(),
                              [&](const Index *index) { return index->name == name; });
    if (found == self->indexes.end()) {
        setReason(reason, DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    if ((*found)->users > 0) {
        setReason(reason, DAVE_RETCODE_PRECONDITION_NOT_MET);
        return VOX_FALSE;
    }
    osapi::heapDelete(*found);
    self->indexes.erase(found);
    setReason(reason, DAVE_RETCODE_OK);
    return VOX_TRUE;
}

// Creates a condition that compares samples with `value` through the named index. The value is
// copied into the condition as a structure. The index must exist already, and the condition holds
// it in use until it is deleted.
DAVEPsIndexCondition *DAVEPsReader_createIndexCondition(DAVEPsReader *self, const char *indexName,
                                                        const DAVESampleInfo *value, uint32_t sampleStates,
                                                        uint32_t viewStates, uint32_t instanceStates,
                                                        ZIZOWorker *worker)
{
    if (self == nullptr || indexName == nullptr || value == nullptr || worker == nullptr ||
        !checkMasks(sampleStates, viewStates, instanceStates)) {
        DAVE_READER_LOG_BAD_PARAMETER(self == nullptr ? "reader" : "index name, value, masks or worker");
        return nullptr;
    }
    osapi::HeapPtr<DAVEPsIndexCondition> condition(osapi::heapNew<DAVEPsIndexCondition>());
    const DAVEParticipantServiceProperty &limits = serviceLimits(self);
    if (condition == nullptr ||
        !condition->userObject.allocate(condition.get(), limits.indexConditionUserObjectSize,
                                        limits.indexConditionUserObjectAlignment)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_CREATION_FAILURE_s, "index condition");
        return nullptr;
    }
    condition->reader = self;
    condition->value = *value;
    condition->sampleStates = sampleStates;
    condition->viewStates = viewStates;
    condition->instanceStates = instanceStates;
    condition->condition = DAVECondition_newOwned(DAVE_CONDITION_KIND_INDEX, condition->userObject.get(),
                                                  condition.get(), self->conditionEa, worker);
    if (condition->condition == nullptr) {
        return nullptr;
    }
    // Finding the index, listing the condition and counting the use happen under one lock;
    // otherwise DAVEPsReader_deleteIndex could free the index in between.
    std::lock_guard<std::mutex> lock(self->mutex);
    auto found = std::find_if(self->indexes.begin(), self->indexes.end(),
                              [&](const Index *index) { return index->name == indexName; });
    bool linked = false;
    if (found != self->indexes.end()) {
        condition->index = *found;
        try {
            self->indexConditions.push_back(condition.get());
            linked = true;
        } catch (const std::bad_alloc &) {
        }
    }
    if (!linked) {
        DAVE_READER_LOG_BAD_PARAMETER("index name");
        // The HeapPtr frees the condition, but its core condition has to be deleted explicitly
        // first. This one path serves both an unknown index name and a push that ran out of
        // memory.
        DAVECondition_deleteOwned(condition->condition, worker);
        return nullptr;
    }
    ++condition->index->users;
    // Gives the new condition its first trigger value, so samples already in the history can
    // trigger it at once.
    self->updateConditions(worker);
    return condition.release();
}

DAVECondition *DAVEPsIndexCondition_asCondition(DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->condition : nullptr;
}

// The counterpart for index conditions: the INDEX kind is tested before the owner is cast, so a
// read or query condition passed here gives null.
DAVEPsIndexCondition *DAVEPsIndexCondition_fromCondition(DAVECondition *condition)
{
    if (DAVECondition_getKind(condition) != DAVE_CONDITION_KIND_INDEX) {
        return nullptr;
    }
    return static_cast<DAVEPsIndexCondition *>(DAVECondition_getOwner(condition));
}

void *DAVEPsIndexCondition_getUserObject(const DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->userObject.get() : nullptr;
}

uint32_t DAVEPsIndexCondition_getSampleStateMask(const DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->sampleStates : 0;
}

uint32_t DAVEPsIndexCondition_getViewStateMask(const DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->viewStates : 0;
}

uint32_t DAVEPsIndexCondition_getInstanceStateMask(const DAVEPsIndexCondition *self)
{
    return self != nullptr ? self->instanceStates : 0;
}

}  // extern "C"
