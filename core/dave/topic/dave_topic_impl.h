/* Private records of the participant's topics, content-filtered topics and content-filter types.
 *
 * Locks, in the order they are taken:
 *  - TopicTable::allTopics (recursive): held by DAVEParticipant_lockAllTopics and by the creation
 *    and destruction of topics and content-filtered topics, never across a call out of the layer
 *    other than a filter type's compile or finalize.
 *  - a content-filtered topic's `filter` mutex: its expression, parameters and compile data; held
 *    across the filter type's compile, evaluate and finalize.
 *  - TopicTable::mutex (leaf): the tables and every topic's mutable state. Held for a few
 *    instructions, never across a call out of the layer, a listener or a filter function.
 * Listener calls are made with no lock held; a topic counts the calls in progress and its
 * destruction waits for them. */
#ifndef daduvoriraz_dave_topic_impl_h
#define daduvoriraz_dave_topic_impl_h

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dave/common/dave_content_filter.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/topic/dave_topic.h"

namespace vox::dave {

/* A registered content-filter type. */
struct FilterTypeEntry {
    std::string name;
    DAVEContentFilterType type{};
    int32_t users = 0;  // content-filtered topics naming it
};

struct TopicTable {
    std::recursive_mutex allTopics;
    std::mutex mutex;
    std::condition_variable changed;  // a topic was created, a listener call ended, or closing
    // Guarded by `mutex`.
    std::vector<DAVETopic *> topics;                    // creation order
    std::vector<DAVEContentFilteredTopic *> filtered;   // creation order
    std::vector<FilterTypeEntry> filterTypes;           // registration order
    uint32_t nextKey = 1;
    int32_t finders = 0;  // threads waiting in DAVEParticipant_findTopic
    bool closing = false;

    TopicTable() = default;
    TopicTable(const TopicTable &) = delete;
    TopicTable &operator=(const TopicTable &) = delete;
    /* Wakes the finders and waits for them to leave. */
    ~TopicTable();

    FilterTypeEntry *findFilterType(const char *name);
    bool nameTaken(const std::string &name) const;
};

/* The participant's topic table and what topics need of their participant. */
TopicTable &topicTableOf(DAVEParticipant *participant);
/* A filter class a writer uses: its table in *type, counted as a user (it cannot be unregistered
 * until released). False when the class is not registered. */
bool useFilterType(DAVEParticipant *participant, const std::string &name, DAVEContentFilterType *type);
void releaseFilterType(DAVEParticipant *participant, const std::string &name);
DAVEPresentationEntityFinalizeHooks finalizeHooksOf(const DAVEParticipant *participant);
/* Most topics, content-filtered topics or registered content filters the participant may hold at
 * once; -1 unlimited. */
enum class TopicLimit { topics, filtered, filters };
int32_t topicLimitOf(const DAVEParticipant *participant, TopicLimit kind);
/* {size, alignment} of the user-object area of a topic (filtered: of a content-filtered topic). */
void topicUserObjectSettings(const DAVEParticipant *participant, bool filtered, int32_t *size, int32_t *alignment);
/* Discovery reported a remote endpoint (engine threads). */
void remoteEndpointSeen(DAVEParticipant *participant, const DAVEGuid &remote, const std::string &topicName,
                        const std::string &typeName, ZIZOWorker *worker);

}  // namespace vox::dave

struct DAVETopic {
    DAVEParticipant *participant = nullptr;
    std::string name;
    std::string typeName;
    int32_t objectKind = DAVE_OBJECT_KIND_TOPIC;
    DAVEGuid guid{};
    std::atomic<bool> enabled{false};
    std::atomic<uint32_t> statusChanges{0};
    // Guarded by the table mutex.
    DAVETopicProperty property{};
    std::string storageFileName;
    std::string storageTraceFileName;
    std::vector<uint8_t> topicData;
    DAVETopicListener listener{};
    bool hasListener = false;
    uint32_t mask = 0;
    DAVEInconsistentTopicStatus inconsistent{};
    DAVEEntity *statusEntity = nullptr;  // the status condition's entity, set by the topic's owner
    std::set<std::vector<uint32_t>> inconsistentRemotes;
    int32_t users = 0;          // writers and readers
    int32_t filteredUsers = 0;  // content-filtered topics relating to it
    int32_t listenerCalls = 0;
    std::vector<std::thread::id> listenerThreads;
    vox::dave::UserObjectArea userObject;
};

struct DAVEContentFilteredTopic {
    DAVEParticipant *participant = nullptr;
    DAVETopic *related = nullptr;
    std::string name;
    std::string className;
    int32_t vendorSpecific = 0;
    DAVEContentFilterType type{};
    // Guarded by `filter`.
    mutable std::mutex filter;
    std::string expression;
    std::vector<std::string> parameters;
    std::vector<const char *> parameterPointers;
    void *compileData = nullptr;
    // Guarded by the table mutex.
    int32_t users = 0;
    std::vector<void *> readers;
    vox::dave::UserObjectArea userObject;
};

struct DAVETopicIterator {
    std::vector<DAVETopic *> items;
    std::size_t next = 0;
};

struct DAVEContentFilteredTopicIterator {
    std::vector<DAVEContentFilteredTopic *> items;
    std::size_t next = 0;
};

#endif
