/* Coherent sets of readers: a writer's set held until complete, and group-scope sets held by
 * the subscriber until every reader has its part. */
#include "dave/reader/dave_reader_private.h"


/* The changes of a coherent set enter the history together (no lock held), or are counted lost
 * when the set is incomplete and the subscriber drops such sets. */
void DAVEPsReader::releaseCoherentSet(std::vector<rtps::Sample> &samples, bool complete)
{
    std::shared_ptr<rtps::Reader> engineNow = engineReaderNow();
    if (!complete && dropIncompleteSets) {
        PendingStatus status{};
        {
            std::lock_guard<std::mutex> lock(mutex);
            status = countLost(static_cast<int32_t>(std::min<std::size_t>(samples.size(), INT32_MAX)),
                               DAVE_SAMPLE_LOST_BY_INCOMPLETE_COHERENT_SET);
        }
        // Dropped on purpose: acknowledged, so that the writer does not send them again.
        releaseAcknowledgments(engineNow.get(), samples.data(), samples.size());
        dispatch({status}, false, threadWorker());
        return;
    }
    std::size_t entered = 0;
    {
        const DAVEPsReader *self = this;
        HideArrivals hide(&self, 1);
        for (; entered < samples.size(); ++entered) {
            if (!offerSampleNow(samples[entered])) {
                // The history is full: the rest waits, unacknowledged, for takes that make room.
                keepRefused(engineNow.get(), samples.data() + entered, samples.size() - entered);
                break;
            }
        }
    }
    releaseAcknowledgments(engineNow.get(), samples.data(), entered);
    revealHidden();
}

std::shared_ptr<rtps::Reader> DAVEPsReader::engineReaderNow()
{
    std::lock_guard<std::mutex> lock(engineRefMutex);
    return engineReader.lock();
}

/* Changes of a writer's coherent set that entered the history (or were dropped on purpose) are
 * acknowledged to their writers now. */
void DAVEPsReader::releaseAcknowledgments(rtps::Reader *engineNow, const rtps::Sample *samples, std::size_t count)
{
    if (engineNow == nullptr || count == 0) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        engineNow->releaseAcknowledgment(samples[i].writer, samples[i].sn);
    }
    engineNow->requestRepairs();
}

/* Keeps changes of a complete set the history refused, in order, to enter as takes make room. */
void DAVEPsReader::keepRefused(rtps::Reader *engineNow, const rtps::Sample *samples, std::size_t count)
{
    std::size_t kept = 0;
    {
        std::lock_guard<std::mutex> lock(coherentMutex);
        try {
            for (; kept < count; ++kept) {
                refusedSetChanges.push_back(samples[kept]);
            }
        } catch (const std::bad_alloc &) {
        }
    }
    if (kept < count) {
        // No room to keep them: lost (and acknowledged, as dropped).
        {
            std::lock_guard<std::mutex> history(mutex);
            const int32_t lost = static_cast<int32_t>(std::min<std::size_t>(count - kept, INT32_MAX));
            lostStatus.totalCount += lost;
            lostStatus.totalCountChange += lost;
        }
        releaseAcknowledgments(engineNow, samples + kept, count - kept);
    }
}

/* After a take made room: the refused changes of complete sets enter first, in order, as far as
 * the history takes them; those that entered are acknowledged. */
void DAVEPsReader::retryRefused()
{
    std::deque<rtps::Sample> pending;
    {
        std::lock_guard<std::mutex> lock(coherentMutex);
        if (refusedSetChanges.empty()) {
            return;
        }
        pending.swap(refusedSetChanges);
    }
    std::shared_ptr<rtps::Reader> engineNow = engineReaderNow();
    while (!pending.empty()) {
        if (!offerSampleNow(pending.front())) {
            break;
        }
        releaseAcknowledgments(engineNow.get(), &pending.front(), 1);
        pending.pop_front();
    }
    if (pending.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(coherentMutex);
    // What came while this ran goes after what is still refused.
    for (rtps::Sample &later : refusedSetChanges) {
        try {
            pending.push_back(std::move(later));
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    refusedSetChanges.swap(pending);
}

void DAVEPsReader::revealHidden()
{
    ZIZOWorker *worker = threadWorker();
    bool shown = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &[key, instance] : instances) {
            for (Entry *entry : instance->samples) {
                shown = shown || entry->hidden;
                entry->hidden = false;
            }
        }
        if (shown) {
            updateConditions(worker);
        }
    }
    if (shown) {
        dispatch(nullptr, 0, true, worker);
    }
}

/* A writer that leaves takes its open coherent set with it: incomplete. */
void DAVEPsReader::dropCoherentSet(const rtps::Guid &writer)
{
    std::vector<rtps::Sample> released;
    {
        std::lock_guard<std::mutex> lock(coherentMutex);
        auto open = coherentHolds.find(writer);
        if (open == coherentHolds.end()) {
            return;
        }
        released = std::move(open->second.samples);
        coherentHolds.erase(open);
    }
    settleCoherentSet(released, false);
}

/* ---- Group-scope coherent sets ------------------------------------------------------------------- */

namespace {

/* Whether every reader of the subscriber that matches a writer of the set has that writer's part
 * (g_groupSetMutex held). Unknown until a part tells the set's writers. */
bool groupSetWhole(const SubscriberSets &subscriber, const GroupSetKey &key, const GroupSet &set)
{
    if (set.writers.empty()) {
        return false;
    }
    for (DAVEPsReader *reader : subscriber.readers) {
        for (const rtps::EntityId &id : set.writers) {
            const rtps::Guid writer{key.prefix, id};
            if (reader->groupMatched.count(writer) == 0) {
                continue;
            }
            const bool have = std::any_of(set.parts.begin(), set.parts.end(), [&](const GroupPart &part) {
                return part.reader == reader && part.writer == writer;
            });
            if (!have) {
                return false;
            }
        }
    }
    return true;
}

/* Resolves the set when it is whole, or when a part came incomplete (g_groupSetMutex held):
 * moves its parts to `out` and forgets it. */
bool resolveGroupSet(SubscriberSets &subscriber, std::map<GroupSetKey, GroupSet>::iterator set,
                     std::vector<GroupRelease> &out)
{
    const bool broken = std::any_of(set->second.parts.begin(), set->second.parts.end(),
                                    [](const GroupPart &part) { return !part.complete; });
    if (!broken && !groupSetWhole(subscriber, set->first, set->second)) {
        return false;
    }
    try {
        out.push_back(GroupRelease{std::move(set->second.parts), !broken});
    } catch (const std::bad_alloc &) {
        return false;  // tried again at the next part or change of matches
    }
    if (broken) {
        try {
            subscriber.givenUp.push_back(set->first);
            if (subscriber.givenUp.size() > kGivenUpKept) {
                subscriber.givenUp.pop_front();
            }
        } catch (const std::bad_alloc &) {
        }
    }
    subscriber.open.erase(set);
    return true;
}

/* Every open set of the subscriber that a change of its readers or matches made resolvable. */
void resolveGroupSets(SubscriberSets &subscriber, std::vector<GroupRelease> &out)
{
    for (auto set = subscriber.open.begin(); set != subscriber.open.end();) {
        auto next = std::next(set);
        (void)resolveGroupSet(subscriber, set, out);
        set = next;
    }
}

/* Puts resolved sets into their readers' histories (no lock held), then ends the release. A
 * whole set goes in the order of the publisher's group sequence across the readers; an
 * incomplete one is dropped as lost or delivered as it is, as each reader asks. */
void deliverGroupSets(const DAVEPsGroup *group, std::vector<GroupRelease> &releases)
{
    for (GroupRelease &release : releases) {
        if (!release.complete) {
            for (GroupPart &part : release.parts) {
                part.reader->releaseCoherentSet(part.samples, false);
            }
            continue;
        }
        std::vector<std::pair<const rtps::Sample *, DAVEPsReader *>> order;
        try {
            for (const GroupPart &part : release.parts) {
                for (const rtps::Sample &sample : part.samples) {
                    order.emplace_back(&sample, part.reader);
                }
            }
            std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
                return a.first->qos.groupSeqNum < b.first->qos.groupSeqNum;
            });
        } catch (const std::bad_alloc &) {
            // Part by part then: each reader's changes still in their order.
            for (GroupPart &part : release.parts) {
                part.reader->releaseCoherentSet(part.samples, true);
            }
            continue;
        }
        // Per sample whether it entered; a reader whose history refused one keeps the rest of
        // its changes of the set, in order, for takes that make room.
        std::vector<char> entered;
        try {
            entered.assign(order.size(), 0);
        } catch (const std::bad_alloc &) {
            for (GroupPart &part : release.parts) {
                part.reader->releaseCoherentSet(part.samples, true);
            }
            continue;
        }
        std::vector<const DAVEPsReader *> hiding;
        try {
            for (const GroupPart &part : release.parts) {
                hiding.push_back(part.reader);
            }
        } catch (const std::bad_alloc &) {
            for (GroupPart &part : release.parts) {
                part.reader->releaseCoherentSet(part.samples, true);
            }
            continue;
        }
        {
            HideArrivals hide(hiding.data(), hiding.size());
            std::vector<DAVEPsReader *> refusing;
            for (std::size_t i = 0; i < order.size(); ++i) {
                const auto &[sample, reader] = order[i];
                const bool stopped = std::find(refusing.begin(), refusing.end(), reader) != refusing.end();
                if (!stopped && reader->offerSampleNow(*sample)) {
                    entered[i] = 1;
                    continue;
                }
                if (!stopped) {
                    try {
                        refusing.push_back(reader);
                    } catch (const std::bad_alloc &) {
                    }
                }
                reader->keepRefused(reader->engineReaderNow().get(), sample, 1);
            }
        }
        for (std::size_t i = 0; i < release.parts.size(); ++i) {
            DAVEPsReader *reader = release.parts[i].reader;
            const bool first = std::none_of(release.parts.begin(), release.parts.begin() + static_cast<std::ptrdiff_t>(i),
                                            [&](const GroupPart &part) { return part.reader == reader; });
            if (!first) {
                continue;
            }
            std::shared_ptr<rtps::Reader> engineNow = reader->engineReaderNow();
            for (std::size_t j = 0; j < order.size(); ++j) {
                if (entered[j] != 0 && order[j].second == reader && engineNow != nullptr) {
                    engineNow->releaseAcknowledgment(order[j].first->writer, order[j].first->sn);
                }
            }
            if (engineNow != nullptr) {
                engineNow->requestRepairs();
            }
            reader->revealHidden();
        }
    }
    releases.clear();
    std::lock_guard<std::mutex> lock(g_groupSetMutex);
    auto found = g_groupSets.find(group);
    if (found != g_groupSets.end() && --found->second.releasing == 0) {
        if (found->second.readers.empty() && found->second.open.empty()) {
            g_groupSets.erase(found);
        }
        g_groupSetIdle.notify_all();
    }
}

}  // namespace

namespace vox::dave::reader {

/* A reader of a subscriber with group-scope coherent sets joins its subscriber's sets. */
void joinGroupSets(DAVEPsReader *reader)
{
    std::lock_guard<std::mutex> lock(g_groupSetMutex);
    SubscriberSets &subscriber = g_groupSets[reader->group];
    if (std::find(subscriber.readers.begin(), subscriber.readers.end(), reader) == subscriber.readers.end()) {
        subscriber.readers.push_back(reader);
    }
}

/* A reader that goes leaves its subscriber's sets: its parts go with it, and sets that waited
 * only for it are resolved. Waits for releases in progress, which may reach it. */
void leaveGroupSets(DAVEPsReader *reader)
{
    std::vector<GroupRelease> releases;
    {
        std::unique_lock<std::mutex> lock(g_groupSetMutex);
        auto found = g_groupSets.find(reader->group);
        if (found == g_groupSets.end()) {
            return;
        }
        SubscriberSets &subscriber = found->second;
        g_groupSetIdle.wait(lock, [&] { return subscriber.releasing == 0; });
        subscriber.readers.erase(std::remove(subscriber.readers.begin(), subscriber.readers.end(), reader),
                                 subscriber.readers.end());
        reader->groupMatched.clear();
        for (auto set = subscriber.open.begin(); set != subscriber.open.end();) {
            auto &parts = set->second.parts;
            parts.erase(std::remove_if(parts.begin(), parts.end(),
                                       [&](const GroupPart &part) { return part.reader == reader; }),
                        parts.end());
            set = parts.empty() ? subscriber.open.erase(set) : std::next(set);
        }
        resolveGroupSets(subscriber, releases);
        if (!releases.empty()) {
            ++subscriber.releasing;
        } else if (subscriber.readers.empty() && subscriber.open.empty()) {
            g_groupSets.erase(found);
        }
    }
    if (!releases.empty()) {
        deliverGroupSets(reader->group, releases);
    }
}

/* A reader's writer matched or went: sets waiting for its part may be resolvable now. */
void groupWriterMatched(DAVEPsReader *reader, const rtps::Guid &writer, bool matched)
{
    std::vector<GroupRelease> releases;
    {
        std::lock_guard<std::mutex> lock(g_groupSetMutex);
        auto found = g_groupSets.find(reader->group);
        if (found == g_groupSets.end()) {
            return;
        }
        try {
            if (matched) {
                reader->groupMatched.insert(writer);
                return;
            }
        } catch (const std::bad_alloc &) {
            return;
        }
        reader->groupMatched.erase(writer);
        resolveGroupSets(found->second, releases);
        if (releases.empty()) {
            return;
        }
        ++found->second.releasing;
    }
    deliverGroupSets(reader->group, releases);
}

}  // namespace vox::dave::reader

/* The end of a writer's coherent set: into the history, or, of a publisher's group-scope set,
 * into the subscriber's hold (our writers tell the set's writers; sets of writers that do not
 * are taken per writer). */
void DAVEPsReader::settleCoherentSet(std::vector<rtps::Sample> &samples, bool complete)
{
    if (groupSets && !samples.empty() && samples.front().qos.hasGroupCoherentSet &&
        (!complete || !samples.back().qos.groupWriters.empty())) {
        offerGroupPart(samples, complete);
        return;
    }
    releaseCoherentSet(samples, complete);
}

/* A writer's part of a group-scope set waits in the subscriber until every reader of the
 * subscriber that matches a writer of the set has its part; then the whole set enters the
 * readers' histories at once. An incomplete part gives the whole set up. */
void DAVEPsReader::offerGroupPart(std::vector<rtps::Sample> &samples, bool complete)
{
    const GroupSetKey key{samples.front().writer.prefix, samples.front().qos.groupCoherentSetStart};
    std::vector<GroupRelease> releases;
    bool alone = true;
    {
        std::lock_guard<std::mutex> lock(g_groupSetMutex);
        auto found = g_groupSets.find(group);
        if (found != g_groupSets.end()) {
            SubscriberSets &subscriber = found->second;
            if (std::find(subscriber.givenUp.begin(), subscriber.givenUp.end(), key) != subscriber.givenUp.end()) {
                // A late part of a set given up: it follows the set.
                complete = false;
            } else {
                GroupPart part{this, samples.front().writer, std::move(samples), complete};
                try {
                    auto set = subscriber.open.try_emplace(key).first;
                    if (set->second.writers.empty() && !part.samples.back().qos.groupWriters.empty()) {
                        set->second.writers = part.samples.back().qos.groupWriters;
                    }
                    set->second.parts.push_back(std::move(part));
                    alone = false;
                    (void)resolveGroupSet(subscriber, set, releases);
                } catch (const std::bad_alloc &) {
                    samples = std::move(part.samples);
                    complete = false;
                }
                if (!releases.empty()) {
                    ++subscriber.releasing;
                }
            }
        }
    }
    if (alone) {
        releaseCoherentSet(samples, complete);
        return;
    }
    if (!releases.empty()) {
        deliverGroupSets(group, releases);
    }
}
