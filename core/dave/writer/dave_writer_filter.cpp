/*
 * Evaluates the content filters of matched readers on the writer's side and tells which readers a
 * sample need not go to. Matching a reader fetches its announced filter and compiles it with the
 * filter class it names, whose attached state is shared by the readers using that class. On a
 * write, filteredOut() first picks up changed announcements, then evaluates each class in use once
 * and lists the filtered readers that did not pass. A reader with an empty className is not
 * filtered for and gets every sample. The mutex guards the reader and class maps and the counters,
 * while tracked_ mirrors the reader count so that writes without filters skip the lock. The cookie
 * access has to be set before readers match, or they are not tracked.
 */
#include "dave/writer/dave_writer_filter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "dave/common/dave_log.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/participant/dave_participant.h"
#include "dave/topic/dave_topic_impl.h"
#include "dave/type/dave_type_plugin.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "rtps/rtps_participant.h"

namespace vox::dave {

namespace {

/* How the cookie sequences of writer evaluations are read (set by the wrapping library). */
std::atomic<const DAVECookieSequenceAccess *> g_cookieAccess{nullptr};
// Storage behind g_cookieAccess: the table is copied, so the caller's structure need not outlive
// the call that sets it.
DAVECookieSequenceAccess g_cookieAccessCopy{};

// Stands for an identity the application did not give: a zero GUID with both halves of the
// sequence number filled with ones.
constexpr DAVEFilterSampleIdentity kUnknownIdentity{{}, -1, 0xffffffffu};

void copyGuid(uint8_t out[16], const rtps::Guid &guid)
{
    const DAVEOctetGuid octets = toDaveOctets(guid);
    std::memcpy(out, octets.value, 16);
}

void copyIdentity(DAVEFilterSampleIdentity *out, const rtps::SampleIdentity &identity)
{
    copyGuid(out->writerGuid, identity.writer);
    // The 64-bit number is split in halves: 0x0000000200000005 gives high 2 and low 5.
    out->sequenceNumberHigh = static_cast<int32_t>(identity.sn >> 32);
    out->sequenceNumberLow = static_cast<uint32_t>(identity.sn & 0xffffffffu);
}

}  // namespace

WriterFilterSet::WriterFilterSet(DAVEParticipant *participant, std::string typeName)
    : participant_(participant), typeName_(std::move(typeName))
{
}

// Order matters: the readers are finalized while their class still has its writerData, then the
// class is detached, and only then is the filter type it calls into given back.
WriterFilterSet::~WriterFilterSet()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[guid, state] : readers_) {
        release(state);
    }
    readers_.clear();
    for (auto &[name, state] : classes_) {
        if (state.writerData != nullptr && state.type.writerDetach != nullptr) {
            state.type.writerDetach(state.type.filterTypeData, state.writerData);
        }
        releaseFilterType(participant_, name);
    }
}

// Noting the current epoch keeps the first write from rereading announcements unless one has
// changed since.
void WriterFilterSet::attach(rtps::Participant *engine, const rtps::Guid &writer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_ = engine;
    writer_ = writer;
    epoch_ = readerFiltersEpoch();
}

// An empty result covers no engine, an unknown reader and a reader without a filter alike. Call it
// without holding mutex_, as the lookup takes the engine's lock.
disc::ContentFilterProperty WriterFilterSet::announcedFilter(const rtps::Guid &reader) const
{
    disc::EndpointData data;
    if (engine_ == nullptr || !engine_->endpointData(reader, &data)) {
        return {};
    }
    return std::move(data.contentFilter);
}

void WriterFilterSet::readerMatched(const rtps::Guid &reader)
{
    disc::ContentFilterProperty filter;
    try {
        filter = announcedFilter(reader);
    } catch (const std::bad_alloc &) {
        return;  // the reader filters for itself
    }
    if (filter.empty() || g_cookieAccess.load(std::memory_order_acquire) == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        // A reader matched again reuses its entry, and compile() releases what it held. The cookie
        // is the reader's 16 GUID octets, from which filteredOut() recovers the reader.
        ReaderState &state = readers_[reader];
        copyGuid(state.cookie.data(), reader);
        compile(reader, state, filter);
    } catch (const std::bad_alloc &) {
        // Without an entry the reader can never be listed as filtered out, so it gets every
        // sample.
        readers_.erase(reader);
    }
    tracked_.store(readers_.size(), std::memory_order_release);
}

void WriterFilterSet::readerUnmatched(const rtps::Guid &reader)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = readers_.find(reader);
    if (found == readers_.end()) {
        return;
    }
    // Noted before release(), which clears className.
    const bool freed = !found->second.className.empty();
    release(found->second);
    readers_.erase(found);
    tracked_.store(readers_.size(), std::memory_order_release);
    // A negative limit means no limit, so no reader can be waiting for a place.
    if (!freed || limit_ < 0) {
        return;
    }
    /* A place among those filtered for freed: the first reader that filters for itself and
     * whose filter the writer may evaluate takes it. */
    for (auto &[guid, state] : readers_) {
        if (filtering_ >= limit_) {
            break;
        }
        if (state.className.empty() && !state.filter.empty()) {
            const disc::ContentFilterProperty filter = state.filter;
            compile(guid, state, filter);
        }
    }
}

// Applies to later compilations only: readers already filtered for keep their place until they are
// released.
void WriterFilterSet::setLimit(int32_t limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = limit;
}

// Call with mutex_ held. An empty className marks a reader that holds no place, so releasing twice
// is harmless. The class stays attached even at zero readers, ready for the next one, and
// state.filter is kept for a later compile().
void WriterFilterSet::release(ReaderState &state)
{
    if (state.className.empty()) {
        return;
    }
    auto found = classes_.find(state.className);
    if (found != classes_.end()) {
        ClassState &cls = found->second;
        if (cls.type.writerFinalize != nullptr) {
            cls.type.writerFinalize(cls.type.filterTypeData, cls.writerData, state.cookie.data());
        }
        --cls.readers;
    }
    state.className.clear();
    --filtering_;
}

// Call with mutex_ held. On success className is set and both counters are raised; on the other
// return paths className stays empty and the reader filters for itself.
void WriterFilterSet::compile(const rtps::Guid &reader, ReaderState &state, const disc::ContentFilterProperty &filter)
{
    (void)reader;
    // Releasing first lets a reader whose filter changed keep its place: with a limit of 1 and
    // filtering_ at 1, the count drops to 0 and the check below passes.
    release(state);
    // Stored before the limit check, so that readerUnmatched() can compile it once a place is
    // free.
    state.filter = filter;
    if (limit_ >= 0 && filtering_ >= limit_) {
        return;  // as many readers filtered for as the writer may: this one filters for itself
    }
    const std::string &name = filter.filterClassName;
    auto found = classes_.find(name);
    if (found == classes_.end()) {
        ClassState cls;
        if (!useFilterType(participant_, name, &cls.type)) {
            return;  // a class this participant does not know: the reader filters for itself
        }
        // These three calls are made without a null check later, so a class lacking one is turned
        // away here and its type given back.
        if (cls.type.writerAttach == nullptr || cls.type.writerCompile == nullptr ||
            cls.type.writerEvaluate == nullptr) {
            releaseFilterType(participant_, name);
            return;
        }
        int32_t failure = 0;
        cls.writerData = cls.type.writerAttach(cls.type.filterTypeData, nullptr, &failure);
        // Success is judged by the failure value alone; null writerData is accepted.
        if (failure != 0) {
            if (cls.writerData != nullptr && cls.type.writerDetach != nullptr) {
                cls.type.writerDetach(cls.type.filterTypeData, cls.writerData);
            }
            releaseFilterType(participant_, name);
            VOXLog_warn(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_ANY_FAILURE_s, "writer filter attach");
            return;
        }
        found = classes_.emplace(name, cls).first;
    }
    ClassState &cls = found->second;
    std::string packed;
    // Parameters are packed end to end, each closed by a zero octet: "10" and "red" become 7
    // octets, passed with a count of 2.
    for (const std::string &parameter : filter.expressionParameters) {
        packed.append(parameter);
        packed.push_back('\0');
    }
    const DAVETypePlugin *plugin = DAVEParticipant_lookupTypePlugin(participant_, typeName_.c_str(), nullptr);
    int32_t flags[2] = {0, 0};
    // Starts as failed, so a class that never writes the value counts as not compiled.
    int32_t failure = 1;
    cls.type.writerCompile(cls.type.filterTypeData, cls.writerData, flags, filter.filterExpression.c_str(),
                           packed.data(), static_cast<int32_t>(filter.expressionParameters.size()),
                           plugin != nullptr ? plugin->typeCode : nullptr, typeName_.c_str(), state.cookie.data(),
                           &failure);
    if (failure != 0 || flags[1] == 0) {
        /* Not compiled for the writer side: the class keeps nothing for the reader, which gets
         * every sample and filters it itself. */
        if (cls.type.writerFinalize != nullptr) {
            cls.type.writerFinalize(cls.type.filterTypeData, cls.writerData, state.cookie.data());
        }
        return;
    }
    // Set last: from here on release() has a finalize and two counters to undo.
    state.className = name;
    ++cls.readers;
    ++filtering_;
}

void WriterFilterSet::refresh()
{
    // The epoch is taken before the announcements are read, so a change arriving during the
    // reading moves it past the stored value and the next write refreshes again.
    const uint64_t epoch = readerFiltersEpoch();
    std::vector<rtps::Guid> readers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (epoch == epoch_) {
            return;
        }
        epoch_ = epoch;
        for (const auto &[guid, state] : readers_) {
            readers.push_back(guid);
        }
    }
    /* The announcements are read without the set's lock (they take the engine's). */
    std::vector<std::pair<rtps::Guid, disc::ContentFilterProperty>> now;
    for (const rtps::Guid &reader : readers) {
        now.emplace_back(reader, announcedFilter(reader));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[reader, filter] : now) {
        auto found = readers_.find(reader);
        // The reader may have been unmatched while the lock was free, and an unchanged filter
        // needs no new compilation.
        if (found == readers_.end() || found->second.filter == filter) {
            continue;
        }
        if (filter.empty()) {
            release(found->second);
            readers_.erase(found);
            tracked_.store(readers_.size(), std::memory_order_release);
        } else {
            compile(reader, found->second, filter);
        }
    }
}

// Returns the sorted GUIDs of the readers to leave out, or null when the sample goes to all. Cases
// that cannot be decided also return null: a reader can drop an unwanted sample itself but cannot
// recover one withheld.
std::shared_ptr<const std::vector<rtps::Guid>> WriterFilterSet::filteredOut(const void *sample,
                                                                            const rtps::InlineQos &qos)
{
    /* No reader whose filter the writer evaluates, nor one to look at again: the sample goes to
     * every reader. (A reader matched meanwhile is added under the lock and seen by the next
     * write, as a write that took the lock just before the match would not see it either.) */
    if (tracked_.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    try {
        refresh();
    } catch (const std::bad_alloc &) {
        return nullptr;  // the filters of before; they go on as they were
    }
    const DAVECookieSequenceAccess *access = g_cookieAccess.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(mutex_);
    if (filtering_ == 0 || access == nullptr || sample == nullptr) {
        return nullptr;
    }
    /* What the readers' filters see of the sample: the application's identity and GUIDs when
     * it gave them, else this writer's. */
    DAVEFilterSampleInfo info{};
    info.relatedSampleIdentity = kUnknownIdentity;
    info.sampleIdentity = kUnknownIdentity;
    // Without an identity from the application, the sample carries this writer's GUID and the
    // unknown sequence number.
    copyGuid(info.sampleIdentity.writerGuid, writer_);
    copyGuid(info.sourceGuid, writer_);
    if (qos.hasSampleIdentity) {
        copyIdentity(&info.sampleIdentity, qos.sampleIdentity);
    }
    if (qos.hasRelatedSampleIdentity) {
        copyIdentity(&info.relatedSampleIdentity, qos.relatedSampleIdentity);
    }
    if (qos.hasSourceGuid) {
        copyGuid(info.sourceGuid, qos.sourceGuid);
    }
    if (qos.hasRelatedSourceGuid) {
        copyGuid(info.relatedSourceGuid, qos.relatedSourceGuid);
    }
    if (qos.hasRelatedReaderGuid) {
        copyGuid(info.relatedReaderGuid, qos.relatedReaderGuid);
    }
    std::vector<rtps::Guid> passing;
    for (auto &[name, cls] : classes_) {
        if (cls.readers == 0) {
            continue;
        }
        // One evaluation serves all readers of the class: the result is a sequence holding the
        // cookies of those that passed.
        void *cookies = cls.type.writerEvaluate(cls.type.filterTypeData, cls.writerData, sample, &info, VOX_FALSE);
        if (cookies == nullptr) {
            return nullptr;  // the class could not tell: every reader gets the sample
        }
        const int32_t count = access->length(cookies);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t length = 0;
            const uint8_t *octets = access->cookie(cookies, i, &length);
            if (octets == nullptr || length != 16) {
                continue;
            }
            rtps::Guid guid;
            std::memcpy(guid.prefix.data(), octets, 12);
            // The last four octets are the entity id, most significant first: 00 00 01 02 gives
            // 0x00000102.
            guid.entityId = rtps::EntityId{static_cast<uint32_t>((octets[12] << 24) | (octets[13] << 16) |
                                                                 (octets[14] << 8) | octets[15])};
            passing.push_back(guid);
        }
        // The GUIDs have been copied out by now, so the loan can go back to the class.
        if (cls.type.writerReturnLoan != nullptr) {
            cls.type.writerReturnLoan(cls.type.filterTypeData, cls.writerData, cookies);
        }
    }
    // The classes append their readers one after another, and the binary search below needs a
    // single sorted range.
    std::sort(passing.begin(), passing.end());
    auto out = std::make_shared<std::vector<rtps::Guid>>();
    for (const auto &[guid, state] : readers_) {
        // If A and B are filtered for, C is not and only A passed, the list holds just B.
        if (!state.className.empty() && !std::binary_search(passing.begin(), passing.end(), guid)) {
            out->push_back(guid);
        }
    }
    if (out->empty()) {
        return nullptr;
    }
    return out;  // readers_ is ordered by GUID: sorted
}

}  // namespace vox::dave

extern "C" {

void DAVEContentFilter_setCookieSequenceAccess(const DAVECookieSequenceAccess *access)
{
    using namespace vox::dave;
    // The first complete table stays for the life of the process; later calls and tables with a
    // null function are ignored.
    if (access == nullptr || access->length == nullptr || access->cookie == nullptr ||
        g_cookieAccess.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    static std::once_flag once;
    // Two threads can both get past the check above; call_once lets just one of them write the
    // copy.
    std::call_once(once, [access] {
        g_cookieAccessCopy = *access;
        // Published after the copy is filled: the release store pairs with the acquire loads, so
        // whoever sees the pointer sees the whole table.
        g_cookieAccess.store(&g_cookieAccessCopy, std::memory_order_release);
    });
}

}  // extern "C"
