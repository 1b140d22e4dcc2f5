/* What a participant knows of the others: ignoring remote participants, endpoints and topics,
 * the listing of topics, and the text snapshot of the discovered participants. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "dave/discovery/dave_discovery_plugin_impl.h"
#include "dave/participant/dave_participant.h"
#include "dave/participant/dave_participant_engine.h"
#include "dave/participant/dave_participant_impl.h"
#include "dave/topic/dave_topic.h"
#include "dave/vocabulary/dave_vocabulary.h"
#include "netio/netio_locator.h"
#include "osapi/osapi_object.h"
#include "rtps/rtps_participant.h"

using namespace vox;

// Handles are copied when the listing begins, so topics that come or go later do not disturb a
// listing in progress. DAVEParticipant_beginGetTopicTypes allocates it and
// DAVEParticipant_endGetTopicTypes frees it; next is the index of the handle to give out next.
struct DAVETopicTypeIterator {
    std::vector<DAVEInstanceHandle> handles;
    std::size_t next = 0;
};

namespace {

void setReason(DAVEReturnCode_t *reason, DAVEReturnCode_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

// Compares the value bytes only. isValid is not looked at, so a caller has to check it beforehand,
// as DAVEParticipant_ignoreTopicByHandle does.
bool sameHandle(const DAVEInstanceHandle &a, const DAVEInstanceHandle &b)
{
    return std::memcmp(a.value, b.value, sizeof a.value) == 0;
}

/* Local topics (name -> handle), in creation order of first appearance. */
std::vector<std::pair<std::string, DAVEInstanceHandle>> localTopics(DAVEParticipant *participant, ZIZOWorker *worker)
{
    std::vector<std::pair<std::string, DAVEInstanceHandle>> out;
    DAVETopicIterator *iterator = DAVEParticipant_getTopicIterator(participant, worker);
    // Without an iterator the list is empty, which callers cannot tell from a participant that has
    // no topics.
    if (iterator == nullptr) {
        return out;
    }
    while (DAVETopic *topic = DAVEParticipant_getNextTopic(participant, iterator, DAVE_OBJECT_KIND_TOPIC)) {
        const char *name = DAVETopic_getTopicName(topic, worker);
        DAVEInstanceHandle handle{};
        DAVETopic_getInstanceHandle(topic, &handle);
        // A std::string cannot be built from a null pointer, so a topic without a name is listed
        // under the empty string.
        out.emplace_back(name != nullptr ? name : "", handle);
    }
    DAVEParticipant_returnUserTopicIterator(participant, iterator);
    return out;
}

/* Topics of remote endpoints that no local topic names: each named by the lowest GUID among its
 * endpoints, so that the handle leads back to the topic while such an endpoint lives. */
std::map<std::string, rtps::Guid> remoteTopics(DAVEParticipant *participant,
                                               const std::vector<std::pair<std::string, DAVEInstanceHandle>> &local)
{
    std::map<std::string, rtps::Guid> out;
    // Writers and readers go into the same map, so a topic that has both still gets a single
    // entry.
    for (const bool writers : {true, false}) {
        std::vector<disc::EndpointData> endpoints;
        // When one kind cannot be fetched, the other is still listed.
        if (!dave::remoteEndpoints(participant, writers, &endpoints)) {
            continue;
        }
        for (const auto &endpoint : endpoints) {
            const bool isLocal = std::any_of(local.begin(), local.end(),
                                             [&](const auto &entry) { return entry.first == endpoint.topicName; });
            if (isLocal) {
                continue;
            }
            auto it = out.find(endpoint.topicName);
            if (it == out.end()) {
                out.emplace(endpoint.topicName, endpoint.guid);
            } else if (endpoint.guid < it->second) {
                // Keeping the smallest GUID makes the result independent of the order in which
                // endpoints are returned: 5, 3, 9 and 9, 5, 3 both leave 3. That lets a later call
                // work out the same handle from the same endpoints.
                it->second = endpoint.guid;
            }
        }
    }
    return out;
}

/* Appends text within capacity (bounded mode) or adds its length (measuring mode). */
class SnapshotText {
public:
    // With a buffer, *length is its capacity and is left unchanged, and the buffer must already
    // hold a NUL-terminated string, empty for a fresh start. Without one, *length is a running
    // total that starts from the caller's value and leaves out the terminating NUL, so the buffer
    // needs one byte more than the measured text.
    SnapshotText(char *buffer, uint64_t *length) : buffer_(buffer), length_(length) {}
    bool add(const std::string &text)
    {
        if (buffer_ == nullptr) {
            *length_ += text.size();
            return true;
        }
        const std::size_t used = std::strlen(buffer_);
        // The first test keeps the unsigned subtraction from wrapping round. With a capacity of
        // 100 and 90 used, 10 bytes are left: a text of 9 fits with its NUL, one of 10 is refused.
        if (*length_ <= used || *length_ - used <= text.size()) {
            return false;  // no room for the text and the terminating NUL
        }
        // The extra byte copies the NUL, which the next add needs to find the end of the text.
        std::memcpy(buffer_ + used, text.c_str(), text.size() + 1);
        return true;
    }

private:
    char *buffer_;
    uint64_t *length_;
};

// Four words of ten characters and three separators make 43 characters, which fits the 64-byte
// array with its NUL.
std::string guidText(const rtps::Guid &guid)
{
    const DAVEGuid words = dave::toDave(guid);
    char text[64];
    std::snprintf(text, sizeof text, "0x%08X,0x%08X,0x%08X:0x%08X", words.value[0], words.value[1], words.value[2],
                  words.value[3]);
    return text;
}

// An empty list gives an empty string, so the snapshot shows such a field as a pair of quotes with
// nothing between.
std::string locatorsText(const std::vector<netio::Locator> &locators)
{
    std::string text;
    for (const auto &locator : locators) {
        if (!text.empty()) {
            text += ',';
        }
        text += netio::locatorToString(locator);
    }
    return text;
}

}  // namespace

extern "C" {

VOXBoolean DAVEParticipant_ignoreRemoteParticipant(DAVEParticipant *self, const DAVEGuid *guid,
                                                   ZIZOWorker * /*worker*/)
{
    rtps::Participant *engine = dave::engineParticipant(self);
    if (engine == nullptr || guid == nullptr) {
        return VOX_FALSE;
    }
    // The participant discovery plug-ins hear of it first.
    dave::pluginsRemoteParticipantIgnored(dave::discoveryPluginsOf(self), dave::toEngine(*guid));
    // The plug-ins have been told by now, so they hear of the request even when the ignore below
    // fails and the caller gets FALSE.
    try {
        rtps::Guid key{};
        // Only the prefix is copied, so the GUID of any entity in the remote participant selects
        // the whole participant.
        key.prefix = dave::toEngine(*guid).prefix;
        return dave::ignoreWithPlace(self, *engine, dave::IgnoredKind::Participant, key,
                                     [&] { return engine->ignoreParticipant(key.prefix); })
                       ? VOX_TRUE
                       : VOX_FALSE;
    } catch (const std::bad_alloc &) {
        // The exception must not escape through the C interface, so running out of memory is
        // reported as a plain failure.
        return VOX_FALSE;
    }
}

VOXBoolean DAVEParticipant_isRemoteParticipantIgnored(DAVEParticipant *self, const DAVEGuid *guid)
{
    rtps::Participant *engine = dave::engineParticipant(self);
    if (engine == nullptr || guid == nullptr) {
        return VOX_FALSE;
    }
    return engine->isParticipantIgnored(dave::toEngine(*guid).prefix) ? VOX_TRUE : VOX_FALSE;
}

VOXBoolean DAVEParticipant_ignoreRemoteEndpoint(DAVEParticipant *self, const DAVEGuid *guid, ZIZOWorker * /*worker*/)
{
    rtps::Participant *engine = dave::engineParticipant(self);
    if (engine == nullptr || guid == nullptr) {
        return VOX_FALSE;
    }
    try {
        // Unlike for a participant, the full GUID is the key, entity id included.
        const rtps::Guid key = dave::toEngine(*guid);
        return dave::ignoreWithPlace(self, *engine, dave::IgnoredKind::Endpoint, key,
                                     [&] { return engine->ignoreEndpoint(key); })
                       ? VOX_TRUE
                       : VOX_FALSE;
    } catch (const std::bad_alloc &) {
        return VOX_FALSE;
    }
}

VOXBoolean DAVEParticipant_beginGetTopicTypes(DAVEParticipant *self, DAVETopicTypeIterator **iterator, int32_t *count,
                                              ZIZOWorker *worker)
{
    if (self == nullptr || iterator == nullptr) {
        return VOX_FALSE;
    }
    // Declared outside the try block so that the handler can free a partly filled snapshot. The
    // caller's iterator and count are written only on success.
    DAVETopicTypeIterator *snapshot = nullptr;
    try {
        snapshot = osapi::heapNew<DAVETopicTypeIterator>();
        if (snapshot == nullptr) {
            return VOX_FALSE;
        }
        const auto local = localTopics(self, worker);
        for (const auto &[name, handle] : local) {
            snapshot->handles.push_back(handle);
        }
        // Remote topics follow the local ones, sorted by name because they come from a map. With
        // local topics A and B and remote endpoints on B and C, the listing has three handles: A,
        // B, C.
        for (const auto &[name, guid] : remoteTopics(self, local)) {
            snapshot->handles.push_back(dave::handleOf(guid));
        }
    } catch (const std::bad_alloc &) {
        osapi::heapDelete(snapshot);
        return VOX_FALSE;
    }
    if (count != nullptr) {
        *count = static_cast<int32_t>(snapshot->handles.size());
    }
    *iterator = snapshot;
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_getNextTopicType(DAVEParticipant * /*self*/, void * /*unused*/,
                                            DAVETopicTypeIterator *iterator, DAVEInstanceHandle *handle,
                                            ZIZOWorker * /*worker*/)
{
    // The bounds test comes before the increment, so calls past the end keep returning FALSE and
    // leave *handle as it was.
    if (iterator == nullptr || handle == nullptr || iterator->next >= iterator->handles.size()) {
        return VOX_FALSE;
    }
    *handle = iterator->handles[iterator->next++];
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_endGetTopicTypes(DAVEParticipant * /*self*/, DAVETopicTypeIterator *iterator,
                                            ZIZOWorker * /*worker*/)
{
    // The caller's pointer is dead after this. The call is needed even when the listing was left
    // before its end.
    osapi::heapDelete(iterator);
    return VOX_TRUE;
}

VOXBoolean DAVEParticipant_ignoreTopicByHandle(DAVEParticipant *self, DAVEReturnCode_t *reason,
                                               const DAVEInstanceHandle *handle, ZIZOWorker *worker)
{
    setReason(reason, DAVE_RETCODE_OK);
    rtps::Participant *engine = dave::engineParticipant(self);
    if (engine == nullptr || handle == nullptr || handle->isValid == 0) {
        // A missing engine takes precedence: with a bad handle as well, the reason is still
        // NOT_ENABLED.
        setReason(reason, engine == nullptr ? DAVE_RETCODE_NOT_ENABLED : DAVE_RETCODE_BAD_PARAMETER);
        return VOX_FALSE;
    }
    try {
        std::string name;
        bool found = false;
        // No table of handles is kept, so both lists are built afresh and searched for the one
        // given, local topics first.
        const auto local = localTopics(self, worker);
        for (const auto &[topicName, topicHandle] : local) {
            if (sameHandle(topicHandle, *handle)) {
                name = topicName;
                found = true;
                break;
            }
        }
        if (!found) {
            // A remote handle matches only while the same endpoint still has the lowest GUID of
            // its topic; once that changes, the old handle ends in NOT_FOUND.
            for (const auto &[topicName, guid] : remoteTopics(self, local)) {
                if (sameHandle(dave::handleOf(guid), *handle)) {
                    name = topicName;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            setReason(reason, DAVE_RETCODE_NOT_FOUND);
            return VOX_FALSE;
        }
        // Cuts the handle's bytes back into a GUID, prefix first and entity id after it, without
        // reordering. The assertion guarantees that the two parts cover the whole value. This GUID
        // is only the key of the entry, while the engine is given the topic's name.
        rtps::Guid key{};
        static_assert(sizeof(key.prefix) + sizeof(key.entityId.value) == sizeof(handle->value));
        std::memcpy(key.prefix.data(), handle->value, key.prefix.size());
        std::memcpy(&key.entityId.value, handle->value + key.prefix.size(), sizeof(key.entityId.value));
        if (!dave::ignoreWithPlace(self, *engine, dave::IgnoredKind::Topic, key,
                                   [&] { return engine->ignoreTopic(name); })) {
            // Whatever made the call fail, the caller sees it as a lack of resources.
            setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
            return VOX_FALSE;
        }
        return VOX_TRUE;
    } catch (const std::bad_alloc &) {
        setReason(reason, DAVE_RETCODE_OUT_OF_RESOURCES);
        return VOX_FALSE;
    }
}

DAVEReturnCode_t DAVEParticipant_getStringRegisteredParticipantDiscoverySnapshot(DAVEParticipant *self, char *buffer,
                                                                                 uint64_t *length,
                                                                                 ZIZOWorker * /*worker*/)
{
    if (self == nullptr || length == nullptr) {
        return DAVE_RETCODE_BAD_PARAMETER;
    }
    try {
        std::vector<disc::ParticipantData> remotes;
        // A participant without an engine leaves the list empty, and the call then returns OK with
        // nothing added.
        if (rtps::Participant *engine = dave::engineParticipant(self)) {
            remotes = engine->remoteParticipants();
        }
        // Sorting by GUID gives the same participants the same order in each snapshot, whatever
        // order the engine returns them in.
        std::sort(remotes.begin(), remotes.end(),
                  [](const auto &a, const auto &b) { return a.guid < b.guid; });
        SnapshotText out(buffer, length);
        for (const auto &remote : remotes) {
            std::string line = "guid=\"" + guidText(remote.guid) + "\" ";
            // The domain id and the name are left out when unknown or empty, so a reader of the
            // text must go by the field names and not by position.
            if (remote.hasDomainId) {
                line += "domain_id=" + std::to_string(remote.domainId) + " ";
            }
            if (!remote.entityName.empty()) {
                line += "name=\"" + remote.entityName + "\" ";
            }
            line += "vendor_id=\"" + std::to_string(remote.vendorId[0]) + "." + std::to_string(remote.vendorId[1]) +
                    "\" ";
            line += "metatraffic_unicast=\"" + locatorsText(remote.metatrafficUnicast) + "\" ";
            line += "default_unicast=\"" + locatorsText(remote.defaultUnicast) + "\"\n";
            // Text is added a whole line at a time, so a buffer that is too small ends after the
            // last participant that fitted completely.
            if (!out.add(line)) {
                return DAVE_RETCODE_OUT_OF_RESOURCES;
            }
        }
        return DAVE_RETCODE_OK;
    } catch (const std::bad_alloc &) {
        return DAVE_RETCODE_OUT_OF_RESOURCES;
    }
}

}  // extern "C"
