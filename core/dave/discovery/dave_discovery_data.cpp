/* Records of discovered entities for the API library (dave_discovery_data.h): filled from the
 * engine's discovery data, queried by GUID, and delivered as samples to the builtin-topic readers
 * of each participant. */
#include "dave/discovery/dave_discovery_data.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "cdr/cdr_stream.h"
#include "cdr/cdr_typeobject.h"
#include "dave/discovery/dave_discovery_data_impl.h"
#include "dave/common/dave_log.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/reader/dave_reader_impl.h"
#include "dave/service/dave_service.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "osapi/osapi_hash.h"
#include "osapi/osapi_heap.h"
#include "rtps/rtps_participant.h"

using namespace vox;

namespace {

/* ---- Heap copies ------------------------------------------------------------------------------- */

char *copyString(const std::string &text)
{
    char *copy = static_cast<char *>(VOXOsapiHeap_malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

bool copyOctets(const std::vector<uint8_t> &octets, DAVEOctetSequence *out)
{
    out->maximum = out->length = 0;
    out->buffer = nullptr;
    if (octets.empty()) {
        return true;
    }
    out->buffer = static_cast<uint8_t *>(VOXOsapiHeap_malloc(octets.size()));
    if (out->buffer == nullptr) {
        return false;
    }
    std::memcpy(out->buffer, octets.data(), octets.size());
    out->maximum = out->length = static_cast<uint32_t>(octets.size());
    return true;
}

void freeOctets(DAVEOctetSequence *octets)
{
    VOXOsapiHeap_free(octets->buffer);
    octets->buffer = nullptr;
    octets->maximum = octets->length = 0;
}

bool copyStrings(const std::vector<std::string> &names, DAVEStringList *out)
{
    out->length = 0;
    out->names = nullptr;
    if (names.empty()) {
        return true;
    }
    out->names = static_cast<char **>(VOXOsapiHeap_calloc(names.size(), sizeof(char *)));
    if (out->names == nullptr) {
        return false;
    }
    for (const std::string &name : names) {
        char *copy = copyString(name);
        if (copy == nullptr) {
            return false;
        }
        out->names[out->length++] = copy;
    }
    return true;
}

void freeStrings(DAVEStringList *list)
{
    for (int32_t i = 0; i < list->length; ++i) {
        VOXOsapiHeap_free(list->names[i]);
    }
    VOXOsapiHeap_free(list->names);
    list->names = nullptr;
    list->length = 0;
}

bool copyProperties(const std::vector<std::pair<std::string, std::string>> &properties, DAVESequenceProperty *out)
{
    std::memset(out, 0, sizeof(*out));
    if (properties.empty()) {
        return true;
    }
    out->elements = static_cast<DAVEProperty *>(VOXOsapiHeap_calloc(properties.size(), sizeof(DAVEProperty)));
    if (out->elements == nullptr) {
        return false;
    }
    out->maximum = static_cast<uint32_t>(properties.size());
    for (const auto &[name, value] : properties) {
        DAVEProperty &element = out->elements[out->length];
        element.name = copyString(name);
        element.value = copyString(value);
        element.propagate = 1;
        ++out->length;
        if (element.name == nullptr || element.value == nullptr) {
            return false;
        }
    }
    return true;
}

void freeProperties(DAVESequenceProperty *properties)
{
    for (uint32_t i = 0; i < properties->length; ++i) {
        VOXOsapiHeap_free(properties->elements[i].name);
        VOXOsapiHeap_free(properties->elements[i].value);
    }
    VOXOsapiHeap_free(properties->elements);
    std::memset(properties, 0, sizeof(*properties));
}

/* A heap copy of a content filter (none when its expression is empty). */
bool copyFilter(const disc::ContentFilterProperty &filter, DAVEContentFilterProperty *out)
{
    std::memset(out, 0, sizeof(*out));
    if (filter.empty()) {
        return true;
    }
    std::size_t block = 0;
    for (const std::string &parameter : filter.expressionParameters) {
        block += parameter.size() + 1;
    }
    out->contentFilterTopicName = copyString(filter.contentFilteredTopicName);
    out->relatedTopicName = copyString(filter.relatedTopicName);
    out->filterClassName = copyString(filter.filterClassName);
    out->filterExpression = copyString(filter.filterExpression);
    if (block > 0) {
        out->parameters = static_cast<char *>(VOXOsapiHeap_malloc(block));
        if (out->parameters != nullptr) {
            char *cursor = out->parameters;
            for (const std::string &parameter : filter.expressionParameters) {
                std::memcpy(cursor, parameter.c_str(), parameter.size() + 1);
                cursor += parameter.size() + 1;
            }
        }
    }
    out->parameterCount = static_cast<int32_t>(filter.expressionParameters.size());
    out->totalLength = static_cast<uint32_t>(block + filter.contentFilteredTopicName.size() +
                                             filter.relatedTopicName.size() + filter.filterClassName.size() +
                                             filter.filterExpression.size() + 4);
    return out->contentFilterTopicName != nullptr && out->relatedTopicName != nullptr &&
           out->filterClassName != nullptr && out->filterExpression != nullptr &&
           (block == 0 || out->parameters != nullptr);
}

void freeFilter(DAVEContentFilterProperty *filter)
{
    for (char *text : {filter->contentFilterTopicName, filter->relatedTopicName, filter->filterClassName,
                       filter->filterExpression, filter->parameters}) {
        VOXOsapiHeap_free(text);
    }
    std::memset(filter, 0, sizeof(*filter));
}

void freeName(DAVEEntityNameQosPolicy *name)
{
    VOXOsapiHeap_free(name->name);
    VOXOsapiHeap_free(name->roleName);
    name->name = name->roleName = nullptr;
}

uint16_t twoOctets(const std::array<uint8_t, 2> &octets)
{
    return static_cast<uint16_t>((octets[0] << 8) | octets[1]);
}

void initializeLocators(DAVELocatorQosPolicy *list)
{
    std::memset(list, 0, sizeof(*list));
}

/* ---- Builtin-topic readers of the participants ----------------------------------------------------- */

struct BuiltinSlot {
    DAVEPsReader *reader = nullptr;
    DISCBuiltinTopicTransform transform = nullptr;
    void *poolData = nullptr;
};

/* What the topic reader shows of one topic name: the remote announcements of it (by announcing
 * participant and topic key) and the remote endpoints on it. The instance is alive while either
 * remains; its sample comes from an announcement when there is one, else from the first endpoint. */
struct TopicInstance {
    using AnnouncementKey = std::pair<rtps::GuidPrefix, rtps::Guid>;
    std::map<AnnouncementKey, disc::TopicData> announcements;
    std::set<rtps::Guid> endpoints;
    bool shown = false;
    bool shownAnnounced = false;  // the sample shown came from the announcement shownKey
    AnnouncementKey shownKey{};
};

struct BuiltinReaders {
    std::mutex mutex;
    std::condition_variable idle;
    BuiltinSlot slots[4];
    /* The topic reader's instances by key, and the topic of each remote endpoint counted in them.
     * topicMutex orders each decision with its delivery (recursive: a listener of the topic
     * reader may cause another discovery event on its thread). */
    std::recursive_mutex topicMutex;
    std::map<rtps::GuidOctets, TopicInstance> topicInstances;
    std::map<rtps::Guid, rtps::GuidOctets> topicOfEndpoint;
    int active = 0;                  // deliveries in progress
    std::thread::id deliveringThread;  // of the one delivery that may be in progress when active == 1
    rtps::SequenceNumber nextSn = 1;
};

std::mutex g_registryMutex;
std::map<const DAVEParticipant *, std::shared_ptr<BuiltinReaders>> g_registry;

std::shared_ptr<BuiltinReaders> readersOf(const DAVEParticipant *participant, bool create)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(participant);
    if (it != g_registry.end()) {
        return it->second;
    }
    if (!create) {
        return nullptr;
    }
    try {
        auto made = std::make_shared<BuiltinReaders>();
        g_registry.emplace(participant, made);
        return made;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

/* What the fill of one delivery needs. */
struct FillContext {
    DISCBuiltinTopicTransform transform;
    const void *record;
    void *poolData;
};

bool fillFromTransform(const void *data, void *sample)
{
    const auto *context = static_cast<const FillContext *>(data);
    return context->transform(sample, context->record, context->poolData) != VOX_FALSE;
}

rtps::KeyHash keyOf(const rtps::Guid &guid) { return rtps::toOctets(guid); }

/* Delivers one event of `kind` to the participant's reader of that kind, if it has one. An alive
 * event's sample is filled by the transform from `record`. */
void deliver(const DAVEParticipant *participant, int32_t kind, const rtps::Guid &guid, rtps::ChangeKind change,
             const void *record)
{
    std::shared_ptr<BuiltinReaders> readers = readersOf(participant, false);
    if (readers == nullptr) {
        return;
    }
    BuiltinSlot slot;
    rtps::SequenceNumber sn = 0;
    {
        std::lock_guard<std::mutex> lock(readers->mutex);
        slot = readers->slots[kind];
        if (slot.reader == nullptr) {
            return;
        }
        ++readers->active;
        readers->deliveringThread = std::this_thread::get_id();
        sn = readers->nextSn++;
    }
    rtps::Sample sample;
    sample.writer = guid;
    sample.sn = sn;
    sample.kind = change;
    sample.hasKeyHash = true;
    sample.keyHash = keyOf(guid);
    FillContext context{slot.transform, record, slot.poolData};
    dave::LocalSampleFill fill{fillFromTransform, &context};
    dave::deliverLocalSample(slot.reader, sample, change == rtps::ChangeKind::Alive ? &fill : nullptr);
    {
        std::lock_guard<std::mutex> lock(readers->mutex);
        --readers->active;
    }
    readers->idle.notify_all();
}

bool copyEndpointFromEngine(const disc::EndpointData &data, DAVEEndpointParameter *out);

DAVEProductVersion productVersionOf(const disc::ProductVersion &version)
{
    return DAVEProductVersion{version[0], version[1], version[2], version[3]};
}

/* The type-object parameter an endpoint announced, when it decodes and is the type that the
 * endpoint's type information names (without type information there is nothing to check it
 * against, and it is not reported). */
VOXCdrTypeObject *announcedTypeObject(const disc::EndpointData &data)
{
    if (data.typeObject.size() < 4 || !data.hasTypeInformation) {
        return nullptr;
    }
    // The value is padded to a multiple of 4; the form's own header (its length) says where it ends.
    const uint8_t *bytes = data.typeObject.data();
    const uint32_t body = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    if (body > data.typeObject.size() - 4) {
        return nullptr;
    }
    VOXCdrStream stream;
    VOXCdrStream_init(&stream);
    VOXCdrStream_set(&stream, reinterpret_cast<char *>(const_cast<uint8_t *>(bytes)), body + 4);
    VOXCdrTypeObject *typeObject = VOXCdrTypeObjectFactory_deserializeTypeObject(nullptr, nullptr, &stream, 0, 0);
    if (typeObject == nullptr) {
        return nullptr;
    }
    // Its identifiers must be the announced ones: the minimal, and the complete when announced.
    auto names = [typeObject](uint8_t form, const disc::TypeIdentifierBytes &announced) {
        disc::TypeIdentifierBytes id(announced.size() + 1);
        uint32_t length = static_cast<uint32_t>(id.size());
        return VOXCdrTypeObject_getTypeIdentifier(typeObject, form, id.data(), &length) &&
               length == announced.size() && std::equal(announced.begin(), announced.end(), id.begin());
    };
    const disc::TypeInformation &info = data.typeInformation;
    if (!names(VOX_XTYPES_EK_MINIMAL, info.minimal.typeIdWithSize.typeId) ||
        (!info.complete.typeIdWithSize.typeId.empty() &&
         !names(VOX_XTYPES_EK_COMPLETE, info.complete.typeIdWithSize.typeId))) {
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, typeObject);
        return nullptr;
    }
    return typeObject;
}

/* The key of a topic's instance on the topic reader: the MD5 digest of its name. */
rtps::Guid topicKeyOf(const char *topicName)
{
    VOXOsapiHashMd5 md5;
    VOXOsapiHash_md5Init(&md5);
    VOXOsapiHash_md5Update(&md5, topicName, std::strlen(topicName));
    unsigned char digest[16];
    VOXOsapiHash_md5Finish(&md5, digest);
    return rtps::guidFromOctets(digest);
}

/* A topic's policies as one of its endpoints shows them (the topic data is the endpoint's, not
 * copied). */
void topicPropertyOf(const DAVEEndpointParameter &p, DAVETopicProperty *out)
{
    DAVETopicProperty_initialize(out);
    out->durability.kind = p.durabilityKind;
    out->durabilityService = p.durabilityService;
    out->deadline = p.deadline;
    out->latencyBudget = p.latencyBudget;
    out->liveliness = p.liveliness;
    out->reliability = p.reliability;
    out->destinationOrder = p.destinationOrder;
    out->history = p.history;
    out->lifespan = p.lifespan;
    out->ownership = p.ownership;
    out->topicData = p.topicData;
    out->representation = p.representation;
}

/* Whether the participant has a topic reader (the instances are kept only while it has). */
bool hasTopicReader(BuiltinReaders &readers)
{
    std::lock_guard<std::mutex> lock(readers.mutex);
    return readers.slots[DISC_BUILTIN_TOPIC_TOPIC].reader != nullptr;
}

/* The durability service an announcement gives (the members the engine knows). */
void durabilityServiceOf(const disc::DurabilityService &ds, DAVEDurabilityServiceQosPolicy *out)
{
    out->serviceCleanupDelay = ds.serviceCleanupDelay;
    out->history.kind = static_cast<int32_t>(ds.history);
    out->history.depth = ds.historyDepth;
    out->resourceLimits.sampleAllocation.maximal = ds.maxSamples;
    out->resourceLimits.instanceAllocation.maximal = ds.maxInstances;
    out->resourceLimits.maxSamplesPerInstance = ds.maxSamplesPerInstance;
}

/* A topic's policies as an announcement gives them (the topic data is the record's, not copied). */
void topicPropertyOf(const disc::TopicData &t, DAVETopicProperty *out)
{
    DAVETopicProperty_initialize(out);
    dave::EndpointPolicies policies{};
    (void) dave::toDave(t.qos, &policies);  // no partition buffer: only the names stay out
    out->durability.kind = policies.durability.kind;
    out->deadline = policies.deadline;
    out->latencyBudget = policies.latencyBudget;
    out->liveliness = policies.liveliness;
    out->reliability = policies.reliability;
    out->destinationOrder = policies.destinationOrder;
    out->history = policies.history;
    out->lifespan = policies.lifespan;
    out->ownership = policies.ownership;
    out->representation = policies.dataRepresentation;
    durabilityServiceOf(t.durabilityService, &out->durabilityService);
    out->transportPriority = t.transportPriority;
    out->resourceLimits.sampleAllocation.maximal = t.resourceLimits.maxSamples;
    out->resourceLimits.instanceAllocation.maximal = t.resourceLimits.maxInstances;
    out->resourceLimits.maxSamplesPerInstance = t.resourceLimits.maxSamplesPerInstance;
    out->topicData.buffer = const_cast<uint8_t *>(t.topicData.data());
    out->topicData.length = out->topicData.maximum = static_cast<uint32_t>(t.topicData.size());
}

/* Under topicMutex: shows an announced topic on the topic reader. */
void showAnnouncedTopic(const DAVEParticipant *participant, const rtps::Guid &key, const disc::TopicData &t)
{
    DAVETopicProperty property;
    topicPropertyOf(t, &property);
    DISCBuiltinTopicTopicData record{dave::toDave(key), t.topicName.c_str(), t.typeName.c_str(), &property};
    deliver(participant, DISC_BUILTIN_TOPIC_TOPIC, key, rtps::ChangeKind::Alive, &record);
}

/* Under topicMutex: the instance has lost an announcement or an endpoint; with neither left it
 * is disposed (`withdrawn`) or unregistered and forgotten. */
void settleTopic(const DAVEParticipant *participant, BuiltinReaders &readers,
                 std::map<rtps::GuidOctets, TopicInstance>::iterator it, bool withdrawn)
{
    if (!it->second.announcements.empty() || !it->second.endpoints.empty()) {
        return;
    }
    const bool shown = it->second.shown;
    const rtps::Guid key = rtps::guidFromOctets(it->first.data());
    readers.topicInstances.erase(it);
    if (shown) {
        deliver(participant, DISC_BUILTIN_TOPIC_TOPIC, key,
                withdrawn ? rtps::ChangeKind::Disposed : rtps::ChangeKind::Unregistered, nullptr);
    }
}

/* A discovered endpoint counts for its topic: the first thing known of the topic shows it, with
 * the endpoint's policies (a participant that announces no topics shows them through its
 * endpoints). */
void deliverDerivedTopic(const DAVEParticipant *participant, const DAVEEndpointParameter &p)
{
    if (p.topicName == nullptr || p.typeName == nullptr || DISCBuiltin_isBuiltinTopicName(p.topicName)) {
        return;
    }
    std::shared_ptr<BuiltinReaders> readers = readersOf(participant, false);
    if (readers == nullptr || !hasTopicReader(*readers)) {
        return;
    }
    const rtps::Guid key = topicKeyOf(p.topicName);
    const rtps::Guid endpoint = dave::toEngine(p.guid);
    std::lock_guard<std::recursive_mutex> lock(readers->topicMutex);
    try {
        TopicInstance &instance = readers->topicInstances[rtps::toOctets(key)];
        instance.endpoints.insert(endpoint);
        readers->topicOfEndpoint[endpoint] = rtps::toOctets(key);
        if (instance.shown) {
            return;
        }
        instance.shown = true;
        instance.shownAnnounced = false;
    } catch (const std::bad_alloc &) {
        return;
    }
    DAVETopicProperty property;
    topicPropertyOf(p, &property);
    DISCBuiltinTopicTopicData record{dave::toDave(key), p.topicName, p.typeName, &property};
    deliver(participant, DISC_BUILTIN_TOPIC_TOPIC, key, rtps::ChangeKind::Alive, &record);
}

/* A remote endpoint is gone: its topic's instance goes when nothing else shows the topic. */
void derivedTopicEndpointLost(const DAVEParticipant *participant, const rtps::Guid &endpoint, bool withdrawn)
{
    std::shared_ptr<BuiltinReaders> readers = readersOf(participant, false);
    if (readers == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(readers->topicMutex);
    auto of = readers->topicOfEndpoint.find(endpoint);
    if (of == readers->topicOfEndpoint.end()) {
        return;
    }
    auto it = readers->topicInstances.find(of->second);
    readers->topicOfEndpoint.erase(of);
    if (it != readers->topicInstances.end()) {
        it->second.endpoints.erase(endpoint);
        settleTopic(participant, *readers, it, withdrawn);
    }
}

/* A remote topic announcement, new or changed: shown unless another announcement of the topic
 * is shown already (one instance per topic name). */
void announcedTopicChanged(const DAVEParticipant *participant, const disc::TopicData &t)
{
    if (DISCBuiltin_isBuiltinTopicName(t.topicName.c_str())) {
        return;
    }
    std::shared_ptr<BuiltinReaders> readers = readersOf(participant, false);
    if (readers == nullptr || !hasTopicReader(*readers)) {
        return;
    }
    const rtps::Guid key = topicKeyOf(t.topicName.c_str());
    const TopicInstance::AnnouncementKey announcement{t.participantGuid.prefix, t.guid};
    std::lock_guard<std::recursive_mutex> lock(readers->topicMutex);
    try {
        TopicInstance &instance = readers->topicInstances[rtps::toOctets(key)];
        instance.announcements[announcement] = t;
        if (instance.shown && instance.shownAnnounced && instance.shownKey != announcement) {
            return;
        }
        instance.shown = true;
        instance.shownAnnounced = true;
        instance.shownKey = announcement;
    } catch (const std::bad_alloc &) {
        return;
    }
    showAnnouncedTopic(participant, key, t);
}

/* A remote topic announcement is gone: another announcement of the topic is shown in its place;
 * with none, the endpoints keep the instance, and without those it goes. */
void announcedTopicLost(const DAVEParticipant *participant, const disc::TopicData &t, bool withdrawn)
{
    std::shared_ptr<BuiltinReaders> readers = readersOf(participant, false);
    if (readers == nullptr) {
        return;
    }
    const rtps::Guid key = topicKeyOf(t.topicName.c_str());
    const TopicInstance::AnnouncementKey announcement{t.participantGuid.prefix, t.guid};
    std::lock_guard<std::recursive_mutex> lock(readers->topicMutex);
    auto it = readers->topicInstances.find(rtps::toOctets(key));
    if (it == readers->topicInstances.end() || it->second.announcements.erase(announcement) == 0) {
        return;
    }
    TopicInstance &instance = it->second;
    if (instance.announcements.empty() && instance.endpoints.empty()) {
        settleTopic(participant, *readers, it, withdrawn);
        return;
    }
    if (!instance.shownAnnounced || instance.shownKey != announcement) {
        return;
    }
    if (instance.announcements.empty()) {
        instance.shownAnnounced = false;  // an announcement that comes later is shown again
        return;
    }
    const auto next = instance.announcements.begin();
    instance.shownKey = next->first;
    const disc::TopicData shown = next->second;
    showAnnouncedTopic(participant, key, shown);
}

/* Delivers a discovered endpoint to the publication or subscription reader and its topic to the
 * topic reader, to those of them the participant has. */
/* Whether a remote endpoint is one the application's builtin readers report: a user entity kind.
 * A participant's own channel endpoints (the service-request channel, instance-state responses)
 * carry builtin or vendor-specific kinds; the application did not create them, and they are
 * reported neither as publications and subscriptions nor through their topics. */
bool reportedToApplication(const rtps::Guid &guid)
{
    return (guid.entityId.value & 0xc0u) == 0;
}

void deliverEndpoint(const DAVEParticipant *participant, const disc::EndpointData &data, bool endpoint = true,
                     bool topic = true)
{
    if (!reportedToApplication(data.guid)) {
        return;
    }
    const int32_t kind = data.isWriter() ? DISC_BUILTIN_TOPIC_PUBLICATION : DISC_BUILTIN_TOPIC_SUBSCRIPTION;
    std::shared_ptr<BuiltinReaders> readers = readersOf(participant, false);
    if (readers == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(readers->mutex);
        endpoint = endpoint && readers->slots[kind].reader != nullptr;
        topic = topic && readers->slots[DISC_BUILTIN_TOPIC_TOPIC].reader != nullptr;
        if (!endpoint && !topic) {
            return;
        }
    }
    DAVEEndpointParameter parameter;
    DAVEEndpointParameter_initialize(&parameter);
    if (!copyEndpointFromEngine(data, &parameter)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_GET_FAILURE_s, "discovered endpoint record");
        DAVEEndpointParameter_finalize(&parameter);
        return;
    }
    if (endpoint) {
        // Publication and subscription records have the same layout.
        DISCBuiltinTopicPublicationData record{parameter.participantGuid, parameter.guid, &parameter};
        deliver(participant, kind, data.guid, rtps::ChangeKind::Alive, &record);
    }
    if (topic) {
        deliverDerivedTopic(participant, parameter);
    }
    DAVEEndpointParameter_finalize(&parameter);
}

void deliverParticipant(const DAVEParticipant *participant, const disc::ParticipantData &data)
{
    std::shared_ptr<BuiltinReaders> readers = readersOf(participant, false);
    if (readers == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(readers->mutex);
        if (readers->slots[DISC_BUILTIN_TOPIC_PARTICIPANT].reader == nullptr) {
            return;
        }
    }
    DAVEParticipantParameter parameter;
    DAVEParticipantParameter_initialize(&parameter);
    if (!dave::fillParticipantFromEngine(data, &parameter)) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_GET_FAILURE_s,
                         "discovered participant record");
        DAVEParticipantParameter_finalize(&parameter);
        return;
    }
    DISCBuiltinTopicParticipantData record{dave::toDave(data.guid), &parameter, 0};
    deliver(participant, DISC_BUILTIN_TOPIC_PARTICIPANT, data.guid, rtps::ChangeKind::Alive, &record);
    DAVEParticipantParameter_finalize(&parameter);
}

/* A writer's channels into the record's heap blocks (none: an empty record). */
bool copyLocatorFilter(const disc::LocatorFilter &in, DAVELocatorFilterQosProperty *out)
{
    *out = DAVELocatorFilterQosProperty{};
    if (in.empty()) {
        return true;
    }
    const std::size_t count = std::min(in.channels.size(), disc::kMaxAnnouncedChannels);
    auto *elements = static_cast<DAVELocatorFilterProperty *>(VOXOsapiHeap_calloc(count, sizeof(DAVELocatorFilterProperty)));
    if (elements == nullptr) {
        return false;
    }
    out->elements = elements;
    out->buffer = elements;
    out->maximum = static_cast<int32_t>(count);
    out->bufferSize = static_cast<int32_t>(count * sizeof(DAVELocatorFilterProperty));
    out->elementAreaSize = out->bufferSize;
    if ((out->filterName = copyString(in.filterName)) == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const disc::LocatorFilter::Channel &channel = in.channels[i];
        DAVELocatorFilterProperty &element = elements[i];
        dave::toDave(channel.locators, &element.locators);
        if ((element.expression = copyString(channel.expression)) == nullptr) {
            return false;
        }
        out->length = static_cast<int32_t>(i + 1);
        element.expressionLength = static_cast<int32_t>(channel.expression.size() + 1);
        element.expressionMaximum = element.expressionLength;
    }
    return true;
}

void freeLocatorFilter(DAVELocatorFilterQosProperty *self)
{
    for (int32_t i = 0; self->elements != nullptr && i < self->length; ++i) {
        VOXOsapiHeap_free(self->elements[i].expression);
    }
    VOXOsapiHeap_free(self->filterName);
    VOXOsapiHeap_free(self->elements);
    *self = DAVELocatorFilterQosProperty{};
}

bool copyEndpointFromEngine(const disc::EndpointData &data, DAVEEndpointParameter *out)
{
    DAVEEndpointParameter_finalize(out);
    const disc::EndpointQos &q = data.qos;
    out->participantGuid = dave::toDave(data.participantGuid);
    out->guid = dave::toDave(data.guid);
    out->topicName = copyString(data.topicName);
    out->typeName = copyString(data.typeName);
    if (out->topicName == nullptr || out->typeName == nullptr) {
        return false;
    }
    out->noUnicastLocators = data.unicast.empty() ? 1 : 0;
    dave::toDave(data.unicast, &out->unicastLocators);
    dave::toDave(data.multicast, &out->multicastLocators);
    dave::applyEncapsulations(data.encapsulations, &out->unicastLocators);
    dave::applyEncapsulations(data.encapsulations, &out->multicastLocators);
    out->durabilityKind = static_cast<int32_t>(q.durability);
    if (data.hasDurabilityService) {
        durabilityServiceOf(data.durabilityService, &out->durabilityService);
    }
    out->deadline = q.deadline;
    out->latencyBudget = q.latencyBudget;
    out->liveliness.kind = static_cast<int32_t>(q.liveliness);
    out->liveliness.leaseDuration = q.livelinessLease;
    out->reliability.kind = q.reliability == disc::ReliabilityKind::Reliable ? DAVE_RELIABILITY_RELIABLE
                                                                             : DAVE_RELIABILITY_BEST_EFFORT;
    out->reliability.maxBlockingTime = q.maxBlockingTime;
    /* Of a reader of our vendor, as it announced it; protocol for every other endpoint. */
    out->reliability.acknowledgmentMode = static_cast<int32_t>(q.acknowledgment);
    out->lifespan = q.lifespan;
    out->ownership.kind = static_cast<int32_t>(q.ownership);
    out->ownershipStrength = q.ownershipStrength;
    out->destinationOrder.kind = static_cast<int32_t>(q.destinationOrder);
    out->presentation.accessScope = static_cast<int32_t>(q.presentationScope);
    out->presentation.coherentAccess = q.coherentAccess ? 1 : 0;
    out->presentation.orderedAccess = q.orderedAccess ? 1 : 0;
    out->timeBasedFilter = data.timeBasedFilter;
    out->history.kind = static_cast<int32_t>(q.history);
    out->history.depth = q.historyDepth;
    const std::size_t representations = std::min<std::size_t>(q.dataRepresentations.size(), DAVE_DATA_REPRESENTATION_MAX);
    out->representation.maximum = DAVE_DATA_REPRESENTATION_MAX;
    out->representation.length = static_cast<uint32_t>(representations);
    for (std::size_t i = 0; i < representations; ++i) {
        out->representation.value[i] = q.dataRepresentations[i];
    }
    out->representation.compressionSettings.compressionIds = q.compressionIds;
    dave::toDave(q.typeConsistency, &out->typeConsistency);
    out->hasTypeInformation = data.hasTypeInformation ? 1 : 0;
    out->typeObject = dave::typeObjectOf(data);
    out->vendorId = twoOctets(data.vendorId);
    out->protocolVersion = static_cast<uint16_t>((data.protocolVersion.major << 8) | data.protocolVersion.minor);
    if (data.hasProductVersion) {
        out->productVersion = productVersionOf(data.productVersion);
    }
    out->expectsInlineQos = data.expectsInlineQos ? 1 : 0;
    out->disablePositiveAcks = data.qos.disablePositiveAcks ? 1 : 0;
    out->serviceKind = data.qos.serviceKind;
    out->virtualGuid = dave::toDave(data.virtualGuid);
    out->groupObjectId = data.groupEntityId.value;
    if (!data.entityName.empty() && (out->entityName.name = copyString(data.entityName)) == nullptr) {
        return false;
    }
    if (!data.roleName.empty() && (out->entityName.roleName = copyString(data.roleName)) == nullptr) {
        return false;
    }
    return copyOctets(data.userData, &out->userData) && copyOctets(data.topicData, &out->topicData) &&
           copyOctets(data.groupData, &out->groupData) && copyStrings(q.partitions, &out->partition) &&
           copyProperties(data.properties, &out->property) && copyProperties(data.dataTags, &out->dataTags) &&
           copyFilter(data.contentFilter, &out->contentFilterProperty) &&
           copyLocatorFilter(data.locatorFilter, &out->locatorFilter);
}

/* The vendor and protocol version of the participant of an endpoint, when it is known. */
void addParticipantOrigin(DAVEParticipant *participant, const rtps::GuidPrefix &prefix, DAVEEndpointParameter *out)
{
    dave::withEngine(participant, [&](rtps::Participant &engine) {
        disc::ParticipantData remote;
        if (engine.remoteParticipant(prefix, &remote)) {
            out->vendorId = twoOctets(remote.vendorId);
            out->protocolVersion = static_cast<uint16_t>((remote.protocolVersion.major << 8) |
                                                         remote.protocolVersion.minor);
        }
    });
}

/* With a local endpoint asking (a matched-endpoint query), endpoints of this participant are
 * found as well: a local endpoint may be matched with one of its own participant. */
VOXBoolean remoteEndpointProperty(DAVEPsService *service, DAVEReturnCode_t *reason, DAVEEndpointParameter *record,
                                  const DAVEGuid *guid, bool writers, bool includeLocal)
{
    auto setReason = [reason](DAVEReturnCode_t code) {
        if (reason != nullptr) {
            *reason = code;
        }
    };
    if (service == nullptr || record == nullptr || guid == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_SERVICE, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                         service == nullptr ? "service" : record == nullptr ? "record" : "guid");
        setReason(DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    DAVEParticipant *participant = DAVEPsService_getParticipant(service);
    const rtps::Guid wanted = dave::toEngine(*guid);
    disc::EndpointData data;
    bool found = false;
    if (participant != nullptr) {
        try {
            dave::withEngine(participant,
                             [&](rtps::Participant &engine) {
                                 found = includeLocal ? engine.endpointData(wanted, &data)
                                                      : engine.remoteEndpoint(wanted, &data);
                             });
        } catch (const std::bad_alloc &) {
            found = false;
        }
    }
    if (!found || data.isWriter() != writers) {
        setReason(DAVE_RETCODE_NOT_FOUND);
        return VOX_FALSE;
    }
    if (!copyEndpointFromEngine(data, record)) {
        DAVEEndpointParameter_finalize(record);
        setReason(DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
    addParticipantOrigin(participant, wanted.prefix, record);
    setReason(DAVE_RETCODE_OK);
    return VOX_TRUE;
}

}  // namespace

namespace vox::dave {

VOXCdrTypeObject *typeObjectOf(const disc::EndpointData &data)
{
    std::shared_ptr<const disc::LocalType> type = data.localType != nullptr ? data.localType : data.fetchedType;
    if (type == nullptr && data.hasTypeInformation) {
        type = disc::LocalType::find(data.typeInformation.minimal.typeIdWithSize.typeId);
        // Equal minimal forms may still differ in names: the complete form must agree too, when announced.
        const disc::TypeIdentifierBytes &complete = data.typeInformation.complete.typeIdWithSize.typeId;
        if (type != nullptr && !complete.empty() && type->information().complete.typeIdWithSize.typeId != complete) {
            type = nullptr;
        }
    }
    if (type != nullptr && type->typeObject() != nullptr) {
        return VOXCdrTypeObjectFactory_copyTypeObject(nullptr, type->typeObject(), VOX_TRUE);
    }
    return announcedTypeObject(data);
}

std::shared_ptr<const disc::LocalType> localTypeOf(const VOXCdrTypeCode *typeCode)
{
    if (typeCode == nullptr) {
        return nullptr;
    }
    VOXCdrTypeObject *typeObject = VOXCdrTypeObject_createFromTypeCode(nullptr, typeCode);
    if (typeObject == nullptr) {
        return nullptr;
    }
    std::shared_ptr<const disc::LocalType> type;
    try {
        type = disc::LocalType::create(typeObject);
    } catch (const std::bad_alloc &) {
        type = nullptr;
    }
    VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, typeObject);
    return type;
}

bool fillEndpointFromEngine(const disc::EndpointData &data, DAVEEndpointParameter *out)
{
    return copyEndpointFromEngine(data, out);
}

namespace {

std::vector<uint8_t> octetsOf(const DAVEOctetSequence &in)
{
    return in.buffer != nullptr ? std::vector<uint8_t>(in.buffer, in.buffer + in.length) : std::vector<uint8_t>{};
}

bool propertiesOf(const DAVESequenceProperty &in, std::vector<std::pair<std::string, std::string>> *out)
{
    out->clear();
    if (in.length > disc::kMaxAnnouncedProperties || (in.length > 0 && in.elements == nullptr)) {
        return false;
    }
    for (uint32_t i = 0; i < in.length; ++i) {
        const DAVEProperty &p = in.elements[i];
        if (p.name == nullptr || p.value == nullptr) {
            return false;
        }
        out->emplace_back(p.name, p.value);
    }
    return true;
}

bool locatorsOf(const DAVELocatorQosPolicy &in, std::vector<netio::Locator> *out)
{
    if (in.count < 0 || in.count > DAVE_LOCATOR_LIST_MAX) {
        return false;
    }
    *out = toEngine(in);
    return true;
}

rtps::VendorId vendorOf(uint16_t value)
{
    return rtps::VendorId{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
}

rtps::ProtocolVersion protocolOf(uint16_t value)
{
    rtps::ProtocolVersion version;
    if (value != 0) {
        version.major = static_cast<uint8_t>(value >> 8);
        version.minor = static_cast<uint8_t>(value & 0xFF);
    }
    return version;
}

}  // namespace

bool participantToEngine(const DAVEGuid &guid, const DAVEParticipantParameter &in, disc::ParticipantData *out)
{
    *out = disc::ParticipantData{};
    out->guid = toEngine(guid);
    out->guid.entityId = rtps::kEntityIdParticipant;
    out->protocolVersion = protocolOf(in.protocolVersion);
    out->vendorId = in.vendorId != 0 ? vendorOf(in.vendorId) : rtps::kVendorIdOwn;
    out->hasProductVersion = true;
    out->productVersion = {in.productVersion.major, in.productVersion.minor, in.productVersion.release,
                           in.productVersion.revision};
    out->leaseDuration = in.leaseDuration;
    out->builtinEndpoints = in.builtinEndpoints;
    out->serviceKind = in.serviceKind;
    out->hasDomainId = in.domainId >= 0;
    out->domainId = in.domainId >= 0 ? static_cast<uint32_t>(in.domainId) : 0;
    if (in.domainTag != nullptr) {
        out->domainTag = in.domainTag;
    }
    if (in.participantName.name != nullptr) {
        out->entityName = in.participantName.name;
    }
    out->userData = octetsOf(in.userData);
    return locatorsOf(in.metatrafficUnicastLocators, &out->metatrafficUnicast) &&
           locatorsOf(in.metatrafficMulticastLocators, &out->metatrafficMulticast) &&
           locatorsOf(in.defaultUnicastLocators, &out->defaultUnicast) && propertiesOf(in.property, &out->properties);
}

bool endpointToEngine(const DAVEGuid &participantGuid, const DAVEGuid &guid, const DAVEEndpointParameter &in,
                      disc::EndpointData *out)
{
    *out = disc::EndpointData{};
    out->guid = toEngine(guid);
    out->participantGuid = toEngine(participantGuid);
    out->participantGuid.entityId = rtps::kEntityIdParticipant;
    if (in.topicName == nullptr || in.typeName == nullptr || in.topicName[0] == '\0') {
        return false;
    }
    out->topicName = in.topicName;
    out->typeName = in.typeName;
    disc::EndpointQos &q = out->qos;
    q.durability = static_cast<disc::DurabilityKind>(std::clamp(in.durabilityKind, 0, 3));
    q.deadline = in.deadline;
    q.latencyBudget = in.latencyBudget;
    q.liveliness = static_cast<disc::LivelinessKind>(std::clamp(in.liveliness.kind, 0, 2));
    q.livelinessLease = in.liveliness.leaseDuration;
    q.reliability = in.reliability.kind == DAVE_RELIABILITY_RELIABLE ? disc::ReliabilityKind::Reliable
                                                                      : disc::ReliabilityKind::BestEffort;
    q.maxBlockingTime = in.reliability.maxBlockingTime;
    q.acknowledgment = static_cast<disc::AcknowledgmentKind>(std::clamp(in.reliability.acknowledgmentMode, 0, 3));
    q.ownership = static_cast<disc::OwnershipKind>(std::clamp(in.ownership.kind, 0, 1));
    q.ownershipStrength = in.ownershipStrength;
    q.destinationOrder = static_cast<disc::DestinationOrderKind>(std::clamp(in.destinationOrder.kind, 0, 1));
    q.presentationScope = static_cast<disc::PresentationScope>(std::clamp(in.presentation.accessScope, 0, 2));
    q.coherentAccess = in.presentation.coherentAccess != 0;
    q.orderedAccess = in.presentation.orderedAccess != 0;
    if (in.partition.length < 0 || (in.partition.length > 0 && in.partition.names == nullptr)) {
        return false;
    }
    for (int32_t i = 0; i < in.partition.length; ++i) {
        q.partitions.emplace_back(in.partition.names[i] != nullptr ? in.partition.names[i] : "");
    }
    q.history = static_cast<disc::HistoryKind>(std::clamp(in.history.kind, 0, 1));
    q.historyDepth = in.history.depth;
    q.lifespan = in.lifespan;
    const uint32_t representations = std::min<uint32_t>(in.representation.length, DAVE_DATA_REPRESENTATION_MAX);
    for (uint32_t i = 0; i < representations; ++i) {
        q.dataRepresentations.push_back(in.representation.value[i]);
    }
    q.compressionIds = in.representation.compressionSettings.compressionIds;
    q.typeConsistency.kind = static_cast<disc::TypeConsistencyKind>(std::clamp(in.typeConsistency.kind, 0, 1));
    q.typeConsistency.ignoreSequenceBounds = in.typeConsistency.ignoreSequenceBounds != 0;
    q.typeConsistency.ignoreStringBounds = in.typeConsistency.ignoreStringBounds != 0;
    q.typeConsistency.ignoreMemberNames = in.typeConsistency.ignoreMemberNames != 0;
    q.typeConsistency.preventTypeWidening = in.typeConsistency.preventTypeWidening != 0;
    q.typeConsistency.forceTypeValidation = in.typeConsistency.forceTypeValidation != 0;
    q.typeConsistency.ignoreEnumLiteralNames = in.typeConsistency.ignoreEnumLiteralNames != 0;
    out->expectsInlineQos = in.expectsInlineQos != 0;
    q.disablePositiveAcks = in.disablePositiveAcks != 0;
    q.serviceKind = in.serviceKind;
    out->virtualGuid = dave::toEngine(in.virtualGuid);
    out->groupEntityId.value = in.groupObjectId;
    out->userData = octetsOf(in.userData);
    out->topicData = octetsOf(in.topicData);
    out->groupData = octetsOf(in.groupData);
    if (in.entityName.name != nullptr) {
        out->entityName = in.entityName.name;
    }
    if (in.entityName.roleName != nullptr) {
        out->roleName = in.entityName.roleName;
    }
    out->timeBasedFilter = in.timeBasedFilter;
    if (rtps::isWriterEntity(out->guid.entityId)) {
        out->hasDurabilityService = true;
        disc::DurabilityService &ds = out->durabilityService;
        ds.serviceCleanupDelay = in.durabilityService.serviceCleanupDelay;
        ds.history = static_cast<disc::HistoryKind>(std::clamp(in.durabilityService.history.kind, 0, 1));
        ds.historyDepth = in.durabilityService.history.depth;
        ds.maxSamples = in.durabilityService.resourceLimits.sampleAllocation.maximal;
        ds.maxInstances = in.durabilityService.resourceLimits.instanceAllocation.maximal;
        ds.maxSamplesPerInstance = in.durabilityService.resourceLimits.maxSamplesPerInstance;
    }
    if (in.noUnicastLocators == 0 && !locatorsOf(in.unicastLocators, &out->unicast)) {
        return false;
    }
    const DAVEContentFilterProperty &f = in.contentFilterProperty;
    if (f.filterExpression != nullptr && f.filterExpression[0] != '\0') {
        const auto text = [](const char *t) { return std::string(t != nullptr ? t : ""); };
        out->contentFilter.contentFilteredTopicName = text(f.contentFilterTopicName);
        out->contentFilter.relatedTopicName = text(f.relatedTopicName);
        out->contentFilter.filterClassName = text(f.filterClassName);
        out->contentFilter.filterExpression = f.filterExpression;
        const char *cursor = f.parameters;
        for (int32_t i = 0; cursor != nullptr && i < f.parameterCount; ++i) {
            out->contentFilter.expressionParameters.emplace_back(cursor);
            cursor += std::strlen(cursor) + 1;
        }
    }
    const DAVELocatorFilterQosProperty &channels = in.locatorFilter;
    if (channels.length > 0 && channels.elements != nullptr) {
        out->locatorFilter.filterName = channels.filterName != nullptr ? channels.filterName : "";
        for (int32_t i = 0; i < channels.length && static_cast<std::size_t>(i) < disc::kMaxAnnouncedChannels; ++i) {
            const DAVELocatorFilterProperty &element = channels.elements[i];
            disc::LocatorFilter::Channel channel;
            if (!locatorsOf(element.locators, &channel.locators)) {
                return false;
            }
            channel.expression = element.expression != nullptr ? element.expression : "";
            out->locatorFilter.channels.push_back(std::move(channel));
        }
    }
    if (in.noUnicastLocators == 0) {
        dave::encapsulationsOf(in.unicastLocators, &out->encapsulations);
    }
    dave::encapsulationsOf(in.multicastLocators, &out->encapsulations);
    return locatorsOf(in.multicastLocators, &out->multicast) && propertiesOf(in.property, &out->properties) &&
           propertiesOf(in.dataTags, &out->dataTags);
}

bool fillParticipantFromEngine(const disc::ParticipantData &data, DAVEParticipantParameter *out)
{
    DAVEParticipantParameter_finalize(out);
    out->protocolVersion = static_cast<uint16_t>((data.protocolVersion.major << 8) | data.protocolVersion.minor);
    out->vendorId = twoOctets(data.vendorId);
    if (data.hasProductVersion) {
        out->productVersion = productVersionOf(data.productVersion);
    }
    out->leaseDuration = data.leaseDuration;
    out->builtinEndpoints = data.builtinEndpoints;
    out->serviceKind = data.serviceKind;
    out->domainId = data.hasDomainId ? static_cast<int32_t>(data.domainId) : -1;
    toDave(data.metatrafficUnicast, &out->metatrafficUnicastLocators);
    toDave(data.metatrafficMulticast, &out->metatrafficMulticastLocators);
    toDave(data.defaultUnicast, &out->defaultUnicastLocators);
    if (!data.domainTag.empty() && (out->domainTag = copyString(data.domainTag)) == nullptr) {
        return false;
    }
    if (!data.entityName.empty() && (out->participantName.name = copyString(data.entityName)) == nullptr) {
        return false;
    }
    if (!data.roleName.empty() && (out->participantName.roleName = copyString(data.roleName)) == nullptr) {
        return false;
    }
    return copyOctets(data.userData, &out->userData) && copyProperties(data.properties, &out->property) &&
           copyStrings(data.partitions, &out->partition);
}

void builtinParticipantChanged(const DAVEParticipant *participant, const disc::ParticipantData &data)
{
    deliverParticipant(participant, data);
}

void builtinParticipantLost(const DAVEParticipant *participant, const rtps::Guid &guid, bool expired)
{
    deliver(participant, DISC_BUILTIN_TOPIC_PARTICIPANT, guid,
            expired ? rtps::ChangeKind::Unregistered : rtps::ChangeKind::Disposed, nullptr);
}

void builtinEndpointChanged(const DAVEParticipant *participant, const disc::EndpointData &data)
{
    deliverEndpoint(participant, data);
}

void builtinEndpointLost(const DAVEParticipant *participant, const rtps::Guid &guid, bool withdrawn)
{
    if (!reportedToApplication(guid)) {
        return;
    }
    const int32_t kind = rtps::isWriterEntity(guid.entityId) ? DISC_BUILTIN_TOPIC_PUBLICATION
                                                             : DISC_BUILTIN_TOPIC_SUBSCRIPTION;
    deliver(participant, kind, guid, withdrawn ? rtps::ChangeKind::Disposed : rtps::ChangeKind::Unregistered, nullptr);
    derivedTopicEndpointLost(participant, guid, withdrawn);
}

void builtinTopicChanged(const DAVEParticipant *participant, const disc::TopicData &data)
{
    announcedTopicChanged(participant, data);
}

void builtinTopicLost(const DAVEParticipant *participant, const disc::TopicData &data, bool withdrawn)
{
    announcedTopicLost(participant, data, withdrawn);
}

bool topicToEngine(const DAVEGuid &guid, const char *topicName, const char *typeName,
                   const DAVETopicProperty &property, const std::vector<uint8_t> &topicData, disc::TopicData *out)
{
    EndpointPolicies policies{};
    policies.durability = property.durability;
    policies.deadline = property.deadline;
    policies.latencyBudget = property.latencyBudget;
    policies.liveliness = property.liveliness;
    policies.reliability = property.reliability;
    policies.ownership = property.ownership;
    policies.destinationOrder = property.destinationOrder;
    policies.history = property.history;
    policies.lifespan = property.lifespan;
    policies.dataRepresentation = property.representation;
    disc::TopicData t;
    if (topicName == nullptr || typeName == nullptr || !toEngine(policies, &t.qos)) {
        return false;
    }
    const DAVEDurabilityServiceQosPolicy &ds = property.durabilityService;
    if (ds.history.kind < 0 || ds.history.kind > 1) {
        return false;
    }
    t.guid = toEngine(guid);
    t.topicName = topicName;
    t.typeName = typeName;
    t.durabilityService.serviceCleanupDelay = ds.serviceCleanupDelay;
    t.durabilityService.history = static_cast<disc::HistoryKind>(ds.history.kind);
    t.durabilityService.historyDepth = ds.history.depth;
    t.durabilityService.maxSamples = ds.resourceLimits.sampleAllocation.maximal;
    t.durabilityService.maxInstances = ds.resourceLimits.instanceAllocation.maximal;
    t.durabilityService.maxSamplesPerInstance = ds.resourceLimits.maxSamplesPerInstance;
    t.transportPriority = property.transportPriority;
    t.resourceLimits.maxSamples = property.resourceLimits.sampleAllocation.maximal;
    t.resourceLimits.maxInstances = property.resourceLimits.instanceAllocation.maximal;
    t.resourceLimits.maxSamplesPerInstance = property.resourceLimits.maxSamplesPerInstance;
    t.topicData = topicData;
    *out = std::move(t);
    return true;
}

namespace {

/* Moves on whenever a reader's announcement may have changed. */
std::atomic<uint64_t> g_filterEpoch{1};

}  // namespace

void noteReaderFiltersChanged()
{
    g_filterEpoch.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t readerFiltersEpoch()
{
    return g_filterEpoch.load(std::memory_order_acquire);
}

}  // namespace vox::dave

extern "C" {

void DAVEParticipantParameter_initialize(DAVEParticipantParameter *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    self->leaseDuration = VOX_NTP_TIME_INFINITE;
    self->reachabilityLeaseDuration = VOX_NTP_TIME_INFINITE;
    self->domainId = -1;
    initializeLocators(&self->metatrafficUnicastLocators);
    initializeLocators(&self->metatrafficMulticastLocators);
    initializeLocators(&self->defaultUnicastLocators);
}

void DAVEParticipantParameter_finalize(DAVEParticipantParameter *self)
{
    if (self == nullptr) {
        return;
    }
    VOXOsapiHeap_free(self->domainTag);
    freeOctets(&self->userData);
    freeProperties(&self->property);
    freeName(&self->participantName);
    freeStrings(&self->partition);
    DAVEParticipantParameter_initialize(self);
}

void DAVEEndpointParameter_initialize(DAVEEndpointParameter *self)
{
    if (self == nullptr) {
        return;
    }
    std::memset(self, 0, sizeof(*self));
    const VOXNtpTime infinite = VOX_NTP_TIME_INFINITE;
    self->deadline = infinite;
    self->lifespan = infinite;
    self->liveliness.leaseDuration = infinite;
    self->reliability.kind = DAVE_RELIABILITY_BEST_EFFORT;
    self->reliability.maxBlockingTime = VOXNtpTime{0, 429496730u};  // 100 ms
    self->history.depth = 1;
    self->durabilityService.history.depth = 1;
    self->durabilityService.resourceLimits.sampleAllocation.maximal = -1;
    self->durabilityService.resourceLimits.instanceAllocation.maximal = -1;
    self->durabilityService.resourceLimits.maxSamplesPerInstance = -1;
    self->sendQueueSize = 1;
    self->receiveQueueSize = 1;
    self->representation.maximum = DAVE_DATA_REPRESENTATION_MAX;
}

void DAVEEndpointParameter_finalize(DAVEEndpointParameter *self)
{
    if (self == nullptr) {
        return;
    }
    VOXOsapiHeap_free(self->topicName);
    VOXOsapiHeap_free(self->typeName);
    freeOctets(&self->userData);
    freeOctets(&self->topicData);
    freeOctets(&self->groupData);
    freeStrings(&self->partition);
    freeProperties(&self->property);
    freeProperties(&self->dataTags);
    freeFilter(&self->contentFilterProperty);
    freeLocatorFilter(&self->locatorFilter);
    freeName(&self->entityName);
    if (self->typeObject != nullptr) {
        VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, self->typeObject);
    }
    DAVEEndpointParameter_initialize(self);
}

VOXBoolean DISCBuiltin_isBuiltinTopicName(const char *topicName)
{
    static const char *const names[] = {
            "DCPSParticipant", "DCPSPublication", "DCPSSubscription", "DCPSTopic", "DCPSParticipantMessage",
            "DCPSParticipantSecure", "DCPSPublicationsSecure", "DCPSSubscriptionsSecure", "DISCParticipantBootstrap",
            "DISCParticipantConfig", "DISCParticipantConfigSecure", "DDSParticipantProxy", "DDSParticipantState",
            "DAVEServiceRequest", "DAVEServiceRequestSecure"};
    if (topicName == nullptr) {
        return VOX_FALSE;
    }
    for (const char *name : names) {
        if (std::strcmp(name, topicName) == 0) {
            return VOX_TRUE;
        }
    }
    return VOX_FALSE;
}

VOXBoolean DAVEParticipant_getRemoteParticipantProperty(DAVEParticipant *self, DAVEParticipantParameter *record,
                                                        const DAVEGuid *guid, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || record == nullptr || guid == nullptr) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                         self == nullptr ? "participant" : record == nullptr ? "record" : "guid");
        return VOX_FALSE;
    }
    const rtps::GuidPrefix prefix = dave::toEngine(*guid).prefix;
    bool found = false;
    bool filled = false;
    dave::withEngine(self, [&](rtps::Participant &engine) {
        disc::ParticipantData remote;
        if (engine.remoteParticipant(prefix, &remote)) {
            found = true;
            filled = dave::fillParticipantFromEngine(remote, record);
        }
    });
    if (found && !filled) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_GET_FAILURE_s, "participant record");
        DAVEParticipantParameter_finalize(record);
    }
    return filled ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEPsService_getRemoteWriterProperty(DAVEPsService *self, DAVEReturnCode_t *reason,
                                                 DAVEEndpointParameter *record, DAVEPsEndpoint *local,
                                                 const DAVEGuid *guid, ZIZOWorker * /*worker*/)
{
    return remoteEndpointProperty(self, reason, record, guid, true, local != nullptr);
}

VOXBoolean DAVEPsService_getRemoteReaderProperty(DAVEPsService *self, DAVEReturnCode_t *reason,
                                                 DAVEEndpointParameter *record, DAVEPsEndpoint *local,
                                                 const DAVEGuid *guid, ZIZOWorker * /*worker*/)
{
    return remoteEndpointProperty(self, reason, record, guid, false, local != nullptr);
}

void DAVEPsService_returnRemoteWriterProperty(DAVEPsService * /*self*/, DAVEEndpointParameter *record,
                                              ZIZOWorker * /*worker*/)
{
    DAVEEndpointParameter_finalize(record);
}

void DAVEPsService_returnRemoteReaderProperty(DAVEPsService * /*self*/, DAVEEndpointParameter *record,
                                              ZIZOWorker * /*worker*/)
{
    DAVEEndpointParameter_finalize(record);
}

VOXBoolean DAVEParticipant_registerBuiltinTopic(DAVEParticipant *self, DAVEPsReader *reader, int32_t kind,
                                                DISCBuiltinTopicTransform transform, void *poolData,
                                                ZIZOWorker * /*worker*/)
{
    if (self == nullptr || reader == nullptr || transform == nullptr || kind < DISC_BUILTIN_TOPIC_PARTICIPANT ||
        kind > DISC_BUILTIN_TOPIC_TOPIC) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                         self == nullptr ? "participant" : reader == nullptr ? "reader" : transform == nullptr ? "transform" : "kind");
        return VOX_FALSE;
    }
    std::shared_ptr<BuiltinReaders> readers = readersOf(self, true);
    if (readers == nullptr) {
        VOXLog_exception(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_GET_FAILURE_s, "builtin readers");
        return VOX_FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(readers->mutex);
        readers->slots[kind] = BuiltinSlot{reader, transform, poolData};
    }
    if (kind == DISC_BUILTIN_TOPIC_TOPIC) {
        std::lock_guard<std::recursive_mutex> lock(readers->topicMutex);
        readers->topicInstances.clear();
        readers->topicOfEndpoint.clear();
    }
    // What discovery knows already. A change that arrives meanwhile is delivered twice at most:
    // the reader keeps the latest of an instance.
    if (kind == DISC_BUILTIN_TOPIC_PARTICIPANT) {
        std::vector<disc::ParticipantData> known;
        dave::withEngine(self, [&](rtps::Participant &engine) { known = engine.remoteParticipants(); });
        for (const disc::ParticipantData &data : known) {
            deliverParticipant(self, data);
        }
    } else if (kind != DISC_BUILTIN_TOPIC_TOPIC) {
        std::vector<disc::EndpointData> known;
        if (dave::remoteEndpoints(self, kind == DISC_BUILTIN_TOPIC_PUBLICATION, &known)) {
            for (const disc::EndpointData &data : known) {
                deliverEndpoint(self, data, true, false);
            }
        }
    } else {
        // The topics discovery knows: those announced, then those of the endpoints.
        std::vector<disc::TopicData> announced;
        dave::withEngine(self, [&](rtps::Participant &engine) { announced = engine.remoteTopics(); });
        for (const disc::TopicData &topic : announced) {
            announcedTopicChanged(self, topic);
        }
        for (bool writers : {true, false}) {
            std::vector<disc::EndpointData> known;
            if (dave::remoteEndpoints(self, writers, &known)) {
                for (const disc::EndpointData &data : known) {
                    deliverEndpoint(self, data, false, true);
                }
            }
        }
    }
    return VOX_TRUE;
}

void DAVEParticipant_unregisterBuiltinTopic(DAVEParticipant *self, DAVEPsReader *reader, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || reader == nullptr) {
        return;
    }
    std::shared_ptr<BuiltinReaders> readers = readersOf(self, false);
    if (readers == nullptr) {
        return;
    }
    bool empty = true;
    {
        std::unique_lock<std::mutex> lock(readers->mutex);
        for (BuiltinSlot &slot : readers->slots) {
            if (slot.reader == reader) {
                slot = BuiltinSlot{};
            }
            empty = empty && slot.reader == nullptr;
        }
        // A delivery in progress on another thread may still use the reader: wait for it (not for
        // one on this thread, a listener of the reader deleting it).
        readers->idle.wait_for(lock, std::chrono::seconds(10), [&] {
            return readers->active == 0 ||
                   (readers->active == 1 && readers->deliveringThread == std::this_thread::get_id());
        });
    }
    if (empty) {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto it = g_registry.find(self);
        if (it != g_registry.end() && it->second == readers) {
            g_registry.erase(it);
        }
    }
}

}  // extern "C"

VOXBoolean DAVEParticipant_printTable(DAVEParticipant *self, int32_t table, ZIZOWorker * /*worker*/)
{
    if (self == nullptr || table < DAVE_TABLE_REMOTE_PARTICIPANTS || table > DAVE_TABLE_REMOTE_READERS) {
        VOXLog_exceptionTemplate(DAVELog, DAVE_SUBMODULE_MASK_PARTICIPANT, VOX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "%s\n",
                                 self == nullptr ? "participant" : "table");
        return VOX_FALSE;
    }
    auto printGuid = [](const rtps::Guid &guid) {
        const DAVEGuid words = dave::toDave(guid);
        std::printf("%08x.%08x.%08x.%08x", words.value[0], words.value[1], words.value[2], words.value[3]);
    };
    if (table == DAVE_TABLE_REMOTE_PARTICIPANTS) {
        std::vector<disc::ParticipantData> participants;
        if (!dave::withEngine(self, [&](rtps::Participant &engine) { participants = engine.remoteParticipants(); })) {
            return VOX_FALSE;
        }
        std::printf("remote participants: %zu\n", participants.size());
        for (const disc::ParticipantData &p : participants) {
            std::printf("  ");
            printGuid(p.guid);
            std::printf(" vendor %02x%02x name \"%s\"\n", p.vendorId[0], p.vendorId[1], p.entityName.c_str());
        }
    } else {
        const bool writers = table == DAVE_TABLE_REMOTE_WRITERS;
        std::vector<disc::EndpointData> endpoints;
        if (!dave::remoteEndpoints(self, writers, &endpoints)) {
            return VOX_FALSE;
        }
        std::printf("remote %s: %zu\n", writers ? "writers" : "readers", endpoints.size());
        for (const disc::EndpointData &e : endpoints) {
            std::printf("  ");
            printGuid(e.guid);
            std::printf(" topic \"%s\" type \"%s\"\n", e.topicName.c_str(), e.typeName.c_str());
        }
    }
    std::fflush(stdout);
    return VOX_TRUE;
}
