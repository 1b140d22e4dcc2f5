/* Private records of the presentation layer's readers: the history (instances and samples), the
 * loans, the conditions and the reader's view of its matched writers. */
#ifndef daduvoriraz_dave_reader_impl_h
#define daduvoriraz_dave_reader_impl_h

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "dave/participant/dave_participant_impl.h"
#include "dave/reader/dave_reader.h"
#include "osapi/osapi_time.h"
#include "rtps/rtps_endpoint.h"

struct ZIZOWorkerFactory;

namespace vox::dave::reader {

using SteadyClock = std::chrono::steady_clock;
using Key = std::array<uint8_t, 16>;

struct Instance;

/* A writer's samples in a reader's history (the reader's samplesPerWriter), and whether the
 * reader knows the writer now (it is in the reader's writers): a known writer's count stays at
 * zero, an unknown one's goes with its last sample. */
struct WriterSamples {
    int32_t count = 0;
    bool known = false;
};

/* One sample of the history, valid or not (a dispose or unregister without data). Every member
 * has an initializer (or a default constructor that sets it): a freed entry is made again by
 * default-initialization (clearEntry). */
struct Entry {
    uint64_t serial = 0;
    Instance *instance = nullptr;
    rtps::Guid writer{};
    rtps::SequenceNumber sn = 0;
    bool valid = true;
    bool read = false;
    bool inHistory = true;
    int32_t loans = 0;
    bool hasSourceTime = false;
    VOXNtpTime sourceTime{};
    VOXNtpTime receptionTime{};
    /* Wall-clock time after which the sample is gone (infinite: never). */
    VOXNtpTime expiry{};
    int32_t disposedGeneration = 0;
    int32_t noWritersGeneration = 0;
    /* A reply to a topic query: the query's GUID. */
    bool hasTopicQueryGuid = false;
    std::array<uint8_t, 16> topicQueryGuid{};
    /* The typed sample (owned), or NULL when the reader keeps samples serialized. */
    void *sample = nullptr;
    /* A kept entry's sample from its last use (owned), decoded into by the next sample when the
     * type's deserialize overwrites a used sample. */
    void *spareSample = nullptr;
    std::vector<uint8_t> payload;
    DAVEPsSerializedData serialized{};
    std::list<Entry *>::iterator position;
    /* What the writer's inline QoS said of the sample: the identity its application gave it
     * (else its own writer and sequence number), the sample it relates to, the application-level
     * source (else the writer), the related source and reader, the write flags. */
    bool hasIdentity = false;
    rtps::SampleIdentity identity{};
    rtps::SampleIdentity related{};
    bool hasSource = false;
    rtps::Guid source{};
    rtps::Guid relatedSource{};
    rtps::Guid relatedReader{};
    uint32_t flag = 0;
    /* The change's place in its publisher's group sequence (0: none): orders the samples of a
     * subscriber's readers under ordered group access. */
    rtps::SequenceNumber groupSeq = 0;
    /* Entered with the rest of its coherent set, not shown yet: read, take and conditions skip
     * it until the whole set is in (DAVEPsReader::revealHidden). */
    bool hidden = false;
    /* Taken while lent: the instance it was taken from, kept until the loan is returned. */
    Instance *lentFrom = nullptr;
    /* While in the history: its writer's count of samples there (the reader's samplesPerWriter
     * entry, which stays while the count is above zero), or NULL when it was not counted. */
    WriterSamples *writerCount = nullptr;
    /* The results of the reader's query filters for this sample (bit i: the filter in slot i):
     * which were evaluated, and which passed it; each filter runs once per sample. Guarded by
     * the reader's mutex. */
    mutable uint32_t filtersEvaluated = 0;
    mutable uint32_t filtersPassed = 0;
};

struct Instance {
    Key key{};
    uint32_t viewState = DAVE_NEW_VIEW_STATE;
    uint32_t instanceState = DAVE_ALIVE_INSTANCE_STATE;
    int32_t disposedGeneration = 0;
    int32_t noWritersGeneration = 0;
    /* Without writers because they unregistered it (not because they were lost): a later
     * dispose of it is passed on only when the reader propagates disposes of unregistered
     * instances. */
    bool unregistered = false;
    std::list<Entry *> samples;
    /* The key as last received: a typed sample holding at least the key members, or the
     * serialized key. */
    void *keySample = nullptr;
    std::vector<uint8_t> keyPayload;
    std::vector<rtps::Guid> writers;
    /* The newest sequence number taken from each virtual writer of the instance (the identity
     * a sample's application gave it): a sample of a virtual writer numbered no later is a
     * duplicate (from another writer of the same virtual writer, or sent again). */
    std::vector<std::pair<rtps::Guid, rtps::SequenceNumber>> virtualSns;
    /* Its samples taken and still lent: the instance (and its key, for get-key) stays until the
     * application returns them, even when it has no samples and no writers left. */
    int32_t lentTaken = 0;
    bool hasOwner = false;
    rtps::Guid owner{};
    int32_t ownerStrength = 0;
    bool hasAccepted = false;
    SteadyClock::time_point lastAccepted{};
    bool hasNewestSource = false;
    VOXNtpTime newestSource{};
    SteadyClock::time_point lastUpdate{};
    SteadyClock::time_point notAliveSince{};
    /* Scratch of one read or take (the reader's lend pass that set them): the samples of this
     * instance counted so far from the end of the collection, and its most recent one there. */
    uint64_t lendPass = 0;
    int32_t lendLater = 0;
    const Entry *lendRecent = nullptr;
};

/* A matched writer as the reader knows it. */
struct RemoteWriter {
    int32_t strength = 0;
    /* The strength above is the writer's own (from the match or from discovery), not the
     * default of an entry made first for its liveliness. */
    bool strengthKnown = false;
    bool alive = false;
    /* Lost its liveliness and not heard since: counted in the not-alive count. */
    bool notAlive = false;
    /* When it lost its liveliness (while notAlive). */
    SteadyClock::time_point notAliveSince{};
    /* How long its samples live from their source time stamp (infinite: for ever). */
    VOXNtpTime lifespan = osapi::kNtpTimeInfinite;
};

/* The arrays of one read or take, lent until finish (known by its data array). */
struct Loan {
    std::vector<void *> data;
    std::vector<DAVESampleInfo> infos;
    std::vector<Entry *> entries;
};

struct Index {
    std::string name;
    DAVEPsIndexComparator comparator = nullptr;
    int32_t users = 0;
};

}  // namespace vox::dave::reader

namespace vox::dave::reader {
/* One distinct query of a reader's query conditions (class, expression and parameters), shared
 * by the conditions that differ only in their state masks. */
struct QueryFilter {
    std::string className;
    std::string expression;
    std::string parameters;  // packed NUL-terminated strings
    int32_t parameterCount = 0;
    DAVEPsSampleFilter filter{};
    uint32_t bit = 0;  // its results' bit in each entry
    int32_t users = 0;
};
}  // namespace vox::dave::reader

struct DAVEPsReadCondition {
    DAVEPsReader *reader = nullptr;
    DAVECondition *condition = nullptr;
    bool query = false;
    uint32_t sampleStates = 0;
    uint32_t viewStates = 0;
    uint32_t instanceStates = 0;
    uint32_t streamKinds = 0;
    std::string className;
    std::string expression;
    std::string parameters;  // packed NUL-terminated strings
    int32_t parameterCount = 0;
    DAVEPsSampleFilter filter{};  // a filter condition's own (a query condition's is shared)
    vox::dave::reader::QueryFilter *shared = nullptr;  // guarded by the reader's mutex
    bool triggered = false;  // guarded by the reader's mutex
    vox::dave::UserObjectArea userObject;

    const DAVEPsSampleFilter *sampleFilter() const
    {
        return shared != nullptr ? &shared->filter : query ? &filter : nullptr;
    }
    uint32_t filterBit() const { return shared != nullptr ? shared->bit : 0; }
};

struct DAVEPsIndexCondition {
    DAVEPsReader *reader = nullptr;
    DAVECondition *condition = nullptr;
    vox::dave::reader::Index *index = nullptr;
    DAVESampleInfo value{};
    uint32_t sampleStates = 0;
    uint32_t viewStates = 0;
    uint32_t instanceStates = 0;
    bool triggered = false;
    vox::dave::UserObjectArea userObject;
};

namespace vox::dave {

/* Hands a sample to the reader as its engine reader would (the receive path: decoding, filters,
 * QoS, history, conditions and listeners), on the calling thread. For benchmarks and tests that
 * fill a history without a network; the reader need not be enabled. */
VOXDllExport void deliverToReader(DAVEPsReader *reader, const rtps::Sample &sample);
/* Fills a sample made by the reader's type support; false when it cannot. */
struct LocalSampleFill {
    bool (*fill)(const void *data, void *sample);
    const void *data;
};
/* Delivers a sample made inside the process to an enabled reader: as an engine sample, except
 * that an alive one is filled by `fill` instead of being decoded from the payload. */
VOXDllExport void deliverLocalSample(DAVEPsReader *reader, const rtps::Sample &sample, const LocalSampleFill *fill);
bool readerIsLocalOnly(const DAVEPsReader *reader);
/* An enabled reader announces its changeable policies (and its group's partition) and user data as
 * they are now; the engine announces it again, and tells the discovery plug-ins, when they differ
 * from what it announced. Does nothing for a reader not enabled or fed only from inside the
 * process. */
void announceReaderChanges(DAVEPsReader *reader);

}  // namespace vox::dave

#endif
