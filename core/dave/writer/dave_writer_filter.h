/* Writer-side content filtering: a writer compiles, through the writer functions of the filter
 * class, the content filter each matched reader announces, and tells the engine per sample which
 * readers it is not for (WriteOptions::filteredOut): those are sent a GAP instead of the data.
 *
 * A reader is filtered at the writer only when its filter's class is registered with the writer's
 * participant under the same name, has writer functions, and its writer compile succeeds and says
 * the writer can filter for it (the second expression flag); otherwise the reader gets every sample
 * and filters on its own, as it always does. A class is held (it cannot be unregistered) from its
 * first writer compile to the writer's deletion. When a reader announces another filter (its
 * expression parameters changed) the writer compiles it again before its next write.
 *
 * Every call for one writer is serialized by the set's own lock, which is taken last: the filter
 * class's functions run under it and must not call back into the writer. */
#ifndef daduvoriraz_dave_writer_filter_h
#define daduvoriraz_dave_writer_filter_h

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dave/common/dave_content_filter.h"
#include "rtps/discovery/disc_data.h"
#include "rtps/rtps_types.h"

namespace vox::rtps {
class Participant;
struct InlineQos;
}  // namespace vox::rtps

namespace vox::dave {

class WriterFilterSet {
public:
    /* For a writer of `typeName` in `participant`; `writer` is its GUID (the sample information's
     * writer and source GUIDs). */
    WriterFilterSet(DAVEParticipant *participant, std::string typeName);
    ~WriterFilterSet();
    WriterFilterSet(const WriterFilterSet &) = delete;
    WriterFilterSet &operator=(const WriterFilterSet &) = delete;

    /* The engine participant the readers' announcements are read from, and the writer's GUID
     * (set once when the writer is enabled, before it can match). */
    void attach(rtps::Participant *engine, const rtps::Guid &writer);
    /* The most readers the writer filters for (-1: no limit); those matched beyond it filter
     * for themselves, until the writer no longer filters for one of the others. */
    void setLimit(int32_t limit);
    /* A reader matched: its announced filter is compiled when the writer can filter for it. */
    void readerMatched(const rtps::Guid &reader);
    void readerUnmatched(const rtps::Guid &reader);
    /* The readers `sample` (deserialized, with the write's inline QoS) is not for, sorted; nullptr
     * when it goes to every reader. */
    std::shared_ptr<const std::vector<rtps::Guid>> filteredOut(const void *sample, const rtps::InlineQos &qos);
    /* Whether some reader's filter is tracked: filteredOut answers nullptr (every reader) when
     * none is, which a write asks first without the call. */
    bool tracksAny() const { return tracked_.load(std::memory_order_acquire) != 0; }

private:
    struct ClassState {
        DAVEContentFilterType type{};
        void *writerData = nullptr;
        int32_t readers = 0;
    };
    struct ReaderState {
        disc::ContentFilterProperty filter;
        std::array<uint8_t, 16> cookie{};
        std::string className;  // empty: the reader filters for itself
    };

    disc::ContentFilterProperty announcedFilter(const rtps::Guid &reader) const;
    /* Under mutex_: (re)compiles the reader's filter, or lets the reader filter for itself. */
    void compile(const rtps::Guid &reader, ReaderState &state, const disc::ContentFilterProperty &filter);
    /* Under mutex_: the writer no longer filters for the reader. */
    void release(ReaderState &state);
    void refresh();

    DAVEParticipant *participant_;
    std::string typeName_;
    rtps::Participant *engine_ = nullptr;
    rtps::Guid writer_{};
    std::mutex mutex_;
    std::map<std::string, ClassState> classes_;
    std::map<rtps::Guid, ReaderState> readers_;
    /* readers_.size(), stored under mutex_ and read without it: a write while no matched reader
     * announced a filter the writer could compile (the common case) takes no lock here. */
    std::atomic<std::size_t> tracked_{0};
    uint64_t epoch_ = 0;
    int32_t filtering_ = 0;  // readers the writer filters for
    int32_t limit_ = -1;     // the most it filters for (setLimit)
};

}  // namespace vox::dave

#endif
