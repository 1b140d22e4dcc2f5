// Discovery plug-ins of a participant: a user endpoint-discovery plug-in, loaded from
// "dds.discovery.endpoint.load_plugins", announces the writers and readers of the participants in
// this process through a table they share instead of the builtin endpoint discovery (switched
// off), and so matches a writer and a reader that then exchange reliable samples; removing or
// unregistering what it asserted unmatches them. A participant-discovery plug-in asserts and
// removes a remote participant. And the refusals of the support operations.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "cdr/cdr_typeobject.h"

#include "redevadi.h"
#include "redevadi/plugins/kova_discovery_support.h"
#include "take_strings.h"
#include "test_support.h"

namespace {

// Runs plug-ins inside real participants of one process and checks what they are told and which
// endpoints match. Each StaticPlugin puts its participant's endpoints into g_table, and whichever
// side learns of the other second makes the assertion. g_mutex guards the table, the plug-in list
// and the lists of remotes; assertions are made after it is released and counted in `pending`.
// KeeperPlugin lives on a test's stack, so its participant must be deleted first. The fixture
// creates the participants and deletes those still listed. samePrefix leaves out the fourth key
// word, so a participant's key matches those of its endpoints.
bool samePrefix(const DDS_BuiltinTopicKey_t &a, const DDS_BuiltinTopicKey_t &b)
{
    return a.value[0] == b.value[0] && a.value[1] == b.value[1] && a.value[2] == b.value[2];
}

// ---- The static endpoint plug-in ----

struct StaticPlugin {
    KOVA_Discovery_EndpointPlugin base{};  // first: the plug-in pointer is this record's
    // Set on registration and needed by each support call that asserts or removes something for
    // this plug-in.
    KOVA_Discovery_EndpointPluginHandle handle = nullptr;
    // Passed with the assertions made from the table, so that a test can later withdraw them
    // together without naming their keys.
    KOVA_Discovery_CookieHandle cookie = nullptr;
    // Guarded by g_mutex. An endpoint is asserted into this plug-in when its participant's prefix
    // is listed here.
    std::vector<DDS_BuiltinTopicKey_t> remotes;  // remote participants it was told of
    // This count and the one for changes leave out the service-request channel, so one user writer
    // gives exactly 1.
    std::atomic<int> localEndpoints{0};
    std::atomic<int> changedEndpoints{0};
    // Raised for each deletion told, without a check for the channel, because the callback brings
    // just a key.
    std::atomic<int> deletedEndpoints{0};
    // Assertions into this plug-in taken from the table and not made yet: what a test changes
    // after they were taken would otherwise be overwritten by them.
    std::atomic<int> pending{0};
};

// One writer's or reader's data as its participant's plug-in was told of it.
struct Announced {
    // Says which of the two data records below is filled. The other is initialized and otherwise
    // stays empty.
    bool writer = false;
    DDS_PublicationBuiltinTopicData publication{};
    DDS_SubscriptionBuiltinTopicData subscription{};
    // Expects exactly one non-null argument; a non-null p makes it a writer's entry. The data is
    // copied because the entry stays in the table after the callback has returned. Both records
    // are initialized, whichever is used, so that the destructor can finalize both.
    Announced(const DDS_PublicationBuiltinTopicData *p, const DDS_SubscriptionBuiltinTopicData *s)
    {
        DDS_PublicationBuiltinTopicData_initialize(&publication);
        DDS_SubscriptionBuiltinTopicData_initialize(&subscription);
        writer = p != nullptr;
        if (p != nullptr) {
            DDS_PublicationBuiltinTopicData_copy(&publication, p);
        } else {
            DDS_SubscriptionBuiltinTopicData_copy(&subscription, s);
        }
        // What a plug-in asserts names its type by the type code: a type object is refused.
        dropTypeObject(&publication.type);
        dropTypeObject(&subscription.type);
    }
    // Takes the address of the pointer so that it can be nulled after the object is freed.
    // Otherwise the destructor's finalize would meet a pointer to freed memory.
    static void dropTypeObject(DDS_TypeObject **type)
    {
        if (*type != nullptr) {
            VOXCdrTypeObjectFactory_deleteTypeObject(nullptr, *type);
            *type = nullptr;
        }
    }
    ~Announced()
    {
        DDS_PublicationBuiltinTopicData_finalize(&publication);
        DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
    }
    // A member-by-member copy would share strings and sequences with the original, and both
    // destructors would then finalize them. Entries are shared through shared_ptr instead.
    Announced(const Announced &) = delete;
    Announced &operator=(const Announced &) = delete;
    // The participant's own service-request channel, announced like any endpoint.
    bool channel() const
    {
        const char *topic = writer ? publication.topic_name : subscription.topic_name;
        // Compares just the first 17 or 18 characters, the full lengths of the two texts, so topic
        // names that continue after them count as the channel too. An endpoint without a topic
        // name does not.
        return topic != nullptr && (std::strncmp(topic, "DDSServiceRequest", 17) == 0 || std::strncmp(topic, "DAVEServiceRequest", 18) == 0);
    }
    const DDS_BuiltinTopicKey_t &participant() const
    {
        // Reads the key from the record that was filled; the other one holds no participant.
        return writer ? publication.participant_key : subscription.participant_key;
    }
    const DDS_BuiltinTopicKey_t &key() const { return writer ? publication.key : subscription.key; }
};

// Guards g_plugins, g_table and the remotes of each plug-in. The callbacks take it themselves, so
// it must not be held during a library call that could run one of them: std::mutex is not
// recursive.
std::mutex g_mutex;
// Holds the plug-ins in order of registration. The tests rely on this when they take index 0 for
// the participant created first. The pointers do not own; deletePlugin takes a plug-in out before
// freeing it.
std::vector<StaticPlugin *> g_plugins;
// Entries are shared so that one picked under the lock stays alive for its assertion, even if
// another thread replaces or erases it in the table meanwhile.
std::vector<std::shared_ptr<Announced>> g_table;
std::atomic<int> g_deletedPlugins{0};
// Failed assertions are counted here rather than ending the test from inside a callback. The tests
// expect 0 at their end.
std::atomic<int> g_assertFailures{0};

// Asserts one entry into one plug-in, as a remote writer or reader according to the entry's kind,
// under the plug-in's own cookie. It must be called without g_mutex, and the caller must keep the
// entry alive for the call.
void assertInto(StaticPlugin *plugin, const Announced &entry)
{
    const DDS_ReturnCode_t rc =
            entry.writer ? KOVA_Discovery_EndpointPluginSupport_assert_remote_datawriter(plugin->handle, &entry.publication,
                                                                                         nullptr, plugin->cookie)
                         : KOVA_Discovery_EndpointPluginSupport_assert_remote_datareader(
                                   plugin->handle, &entry.subscription, nullptr, plugin->cookie);
    if (rc != DDS_RETCODE_OK) {
        ++g_assertFailures;
    }
}

void onRegistered(KOVA_Discovery_EndpointPlugin *p, KOVA_Discovery_EndpointPluginHandle handle)
{
    auto *plugin = reinterpret_cast<StaticPlugin *>(p);
    // The handle and the cookie are stored before the plug-in joins g_plugins. Another
    // participant's callback that finds it in the list can therefore use both at once.
    plugin->handle = handle;
    KOVA_Discovery_Cookie_t value{};
    value.value[0] = 0x5747u;
    // Each plug-in uses the same cookie value but gets its cookie through its own handle, so
    // removing by cookie concerns the plug-in whose handle is given.
    EXPECT_EQ(KOVA_Discovery_EndpointPluginSupport_assert_cookie(handle, &plugin->cookie, &value), DDS_RETCODE_OK);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_plugins.push_back(plugin);
}

// A local endpoint, new or changed: into the table (in place of what it held of the endpoint), and
// asserted at once with every plug-in that knows its participant already.
void announceLocal(StaticPlugin *self, std::shared_ptr<Announced> entry, bool changed = false)
{
    // The channel is left out of the counts but still goes into the table and is asserted like any
    // endpoint.
    if (!entry->channel()) {
        ++(changed ? self->changedEndpoints : self->localEndpoints);
    }
    std::vector<StaticPlugin *> targets;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Erasing by key first keeps one entry per endpoint. A writer whose QoS changed replaces
        // its old entry, so a participant that appears later is given the new values and not both.
        g_table.erase(std::remove_if(g_table.begin(), g_table.end(),
                                     [&](const auto &known) { return DDS_BuiltinTopicKey_equals(&known->key(), &entry->key()); }),
                      g_table.end());
        g_table.push_back(entry);
        for (StaticPlugin *other : g_plugins) {
            // A plug-in that does not know the participant yet is skipped, because
            // onRemoteParticipant will find the entry in the table later. Both functions update
            // and read under the same lock, so whichever comes second sees what the first one
            // stored, and no pair is missed.
            if (other != self && std::any_of(other->remotes.begin(), other->remotes.end(), [&](const auto &key) {
                    return samePrefix(key, entry->participant());
                })) {
                targets.push_back(other);
                // Raised while the lock is still held. A test that holds the lock and reads 0
                // knows that no assertion chosen earlier is still on its way.
                ++other->pending;
            }
        }
    }
    // The assertions run after the lock is released, since they call into the library and the
    // callbacks of this plug-in take the same mutex.
    for (StaticPlugin *target : targets) {
        assertInto(target, *entry);
        --target->pending;
    }
}

void onLocalWriter(KOVA_Discovery_EndpointPlugin *p, void *, const DDS_PublicationBuiltinTopicData *data)
{
    // The null second argument makes this a writer's entry; onLocalReader passes its data in the
    // other place.
    announceLocal(reinterpret_cast<StaticPlugin *>(p), std::make_shared<Announced>(data, nullptr));
}

void onLocalReader(KOVA_Discovery_EndpointPlugin *p, void *, const DDS_SubscriptionBuiltinTopicData *data)
{
    announceLocal(reinterpret_cast<StaticPlugin *>(p), std::make_shared<Announced>(nullptr, data));
}

void onLocalWriterChanged(KOVA_Discovery_EndpointPlugin *p, void *, const DDS_PublicationBuiltinTopicData *data)
{
    // A change takes the same path as a new endpoint: the entry is replaced and asserted again
    // where the participant is known. The flag just chooses the other counter.
    announceLocal(reinterpret_cast<StaticPlugin *>(p), std::make_shared<Announced>(data, nullptr), true);
}

void onLocalReaderChanged(KOVA_Discovery_EndpointPlugin *p, void *, const DDS_SubscriptionBuiltinTopicData *data)
{
    announceLocal(reinterpret_cast<StaticPlugin *>(p), std::make_shared<Announced>(nullptr, data), true);
}

void onLocalDeleted(KOVA_Discovery_EndpointPlugin *p, void *, const DDS_BuiltinTopicKey_t *key)
{
    // One function serves writers and readers, as both callbacks bring just the key and the table
    // is searched by key. The entry leaves the table here; nothing is withdrawn from the plug-ins
    // that already asserted it.
    ++reinterpret_cast<StaticPlugin *>(p)->deletedEndpoints;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_table.erase(std::remove_if(g_table.begin(), g_table.end(),
                                 [&](const auto &entry) { return DDS_BuiltinTopicKey_equals(&entry->key(), key); }),
                  g_table.end());
}

// A remote participant: what the table holds of it is asserted.
void onRemoteParticipant(KOVA_Discovery_EndpointPlugin *p, void *, const DDS_ParticipantBuiltinTopicData *data)
{
    auto *self = reinterpret_cast<StaticPlugin *>(p);
    std::vector<std::shared_ptr<Announced>> entries;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The participant is recorded and the table read under one lock. An endpoint announced
        // before this is found in the table, and one announced after finds the participant in
        // remotes. Split into two locks, an endpoint could fall between them.
        self->remotes.push_back(data->key);
        for (const auto &entry : g_table) {
            if (samePrefix(entry->participant(), data->key)) {
                entries.push_back(entry);
            }
        }
        // Counts the whole batch as one, even when the table held nothing of this participant. It
        // goes down after the last entry has been asserted.
        ++self->pending;
    }
    for (const auto &entry : entries) {
        assertInto(self, *entry);
    }
    --self->pending;
}

void onRemoteDeleted(KOVA_Discovery_EndpointPlugin *p, void *, const DDS_BuiltinTopicKey_t *key, DDS_UnsignedLong)
{
    auto *self = reinterpret_cast<StaticPlugin *>(p);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Forgets the participant, so endpoints it announces from now on are not asserted here. If the
    // participant is told again, it is added afresh.
    self->remotes.erase(std::remove_if(self->remotes.begin(), self->remotes.end(),
                                       [&](const auto &known) { return samePrefix(known, *key); }),
                        self->remotes.end());
}

void deletePlugin(KOVA_Discovery_EndpointPlugin *p)
{
    auto *plugin = reinterpret_cast<StaticPlugin *>(p);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Taken out of the list before it is freed, so a later announcement can no longer choose
        // it as a target.
        g_plugins.erase(std::remove(g_plugins.begin(), g_plugins.end(), plugin), g_plugins.end());
    }
    // Counted in a global, since the record itself is gone when a test wants to check that it was
    // deleted.
    ++g_deletedPlugins;
    // Matches the new in createStaticPlugin: the record is made there on the heap and frees itself
    // when this slot is called.
    delete plugin;
}

KOVA_Discovery_EndpointPlugin *createStaticPlugin(const DDS_PropertyQosPolicy *properties)
{
    // The participant hands over the plug-in's own properties, without its prefix.
    if (DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(properties), "table") ==
        nullptr) {
        // Without its "table" property the plug-in refuses to be made. The lookup uses the short
        // name because the prefix has been removed.
        return nullptr;
    }
    // The base starts out zeroed, so slots not assigned below stay null.
    auto *plugin = new StaticPlugin();
    plugin->base.on_plugin_registered = onRegistered;
    plugin->base.on_after_remote_participant_enabled = onRemoteParticipant;
    plugin->base.on_before_remote_participant_deleted = onRemoteDeleted;
    plugin->base.on_after_local_writer_enabled = onLocalWriter;
    plugin->base.on_after_local_reader_enabled = onLocalReader;
    // The two slots for changes are filled on request, so that a test can also run a plug-in that
    // leaves them null.
    if (DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(properties), "changes") !=
        nullptr) {
        plugin->base.on_after_local_writer_changed = onLocalWriterChanged;
        plugin->base.on_after_local_reader_changed = onLocalReaderChanged;
    }
    plugin->base.on_after_local_writer_deleted = onLocalDeleted;
    plugin->base.on_after_local_reader_deleted = onLocalDeleted;
    plugin->base.delete_plugin = deletePlugin;
    // The base is the first member, so this address is also that of the whole record, and the
    // callbacks can cast it back.
    return &plugin->base;
}

// Stands for a plug-in that fails to start: a null result must make the creation of the
// participant fail.
KOVA_Discovery_EndpointPlugin *createNothing(const DDS_PropertyQosPolicy *) { return nullptr; }

// ---- A participant plug-in that only keeps its handle ----

struct KeeperPlugin {
    // Placed first for the same reason as in StaticPlugin: the callbacks cast this pointer back to
    // the whole record. No test fills its delete_plugin slot, as the record is a local variable of
    // the test.
    KOVA_Discovery_ParticipantPlugin base{};
    KOVA_Discovery_ParticipantPluginHandle handle = nullptr;
    std::atomic<int> localEnabled{0};
    std::atomic<int> ignored{0};
    // Copied when the local participant is enabled. Tests use it as the participant's own data,
    // which must be refused, and as the discovered_by argument of a removal.
    DDS_BuiltinTopicKey_t localKey{};
    // What the local participant's changes said, in order: its user data and name.
    std::mutex mutex;
    // Guarded by the mutex above. One element is added for each change told, so the size is the
    // number of calls.
    std::vector<std::pair<std::vector<uint8_t>, std::string>> changes;
    // When set: told of the first change, the plug-in sets the participant's QoS again as it is.
    DDS_DomainParticipant *echoTo = nullptr;
    // Starts with a code other than OK, so a test can tell an echo that never ran from one that
    // succeeded.
    DDS_ReturnCode_t echoResult = DDS_RETCODE_NO_DATA;
};

// Properties carry text, so the address of a create function has to be written out as text for the
// participant to read back.
std::string pointerText(void *pointer)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

// Keeps the participants that create() made, so that a test that stops at a failed ASSERT still
// has them deleted. A test that deletes them itself must also clear the list, or TearDown would
// delete them again.
class DiscoveryPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // The counters and the table belong to the process, so they are reset before each test.
        // g_plugins needs no reset here because plug-ins leave it when they are deleted.
        g_deletedPlugins = 0;
        g_assertFailures = 0;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_table.clear();
    }
    void TearDown() override
    {
        // A participant can't be deleted while it still contains entities, so these go first. The
        // deletions run plug-in callbacks that take g_mutex, so the lock is taken after the loop.
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        g_table.clear();
    }

    /* A participant on loopback with participant discovery only; `create` (when given) is the
     * endpoint plug-in's create function, loaded by the participant. */
    DDS_DomainParticipant *create(void *createFunction, KeeperPlugin *keeper = nullptr, bool tellChanges = false)
    {
        DDS_DomainParticipantQos qos;
        EXPECT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // Leaves just participant discovery on. Participants still find each other, but a writer
        // and a reader can match through nothing but what the plug-ins assert.
        qos.discovery_config.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_SPDP;
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        DDS_PropertyQosPolicy *p = &qos.property;
        if (createFunction != nullptr) {
            // The value names a prefix, and the properties below with that prefix configure the
            // plug-in. "dds.discovery.endpoint.statictable.table" thus reaches the create function
            // as "table".
            DDS_PropertyQosPolicyHelper_add_property(p, "dds.discovery.endpoint.load_plugins",
                                                     "dds.discovery.endpoint.statictable", DDS_BOOLEAN_FALSE);
            // Gives the create function by its address in this process, so no library has to be
            // loaded.
            DDS_PropertyQosPolicyHelper_add_property(p, "dds.discovery.endpoint.statictable.create_function_ptr",
                                                     pointerText(createFunction).c_str(), DDS_BOOLEAN_FALSE);
            DDS_PropertyQosPolicyHelper_add_property(p, "dds.discovery.endpoint.statictable.table", "process",
                                                     DDS_BOOLEAN_FALSE);
            if (tellChanges) {
                DDS_PropertyQosPolicyHelper_add_property(p, "dds.discovery.endpoint.statictable.changes", "1",
                                                         DDS_BOOLEAN_FALSE);
            }
        }
        DDS_DomainParticipant *participant = nullptr;
        if (keeper != nullptr) {
            // Registered by the application on the participant before it is enabled.
            DDS_DomainParticipantFactoryQos fqos;
            DDS_DomainParticipantFactoryQos_initialize(&fqos);
            DDS_DomainParticipantFactory_get_qos(factory_, &fqos);
            // The plug-in has to be registered before the participant is enabled, so automatic
            // enabling is turned off for this one creation. The setting belongs to the shared
            // factory and is turned on again right after the call, even if the creation failed.
            fqos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
            DDS_DomainParticipantFactory_set_qos(factory_, &fqos);
            participant = DDS_DomainParticipantFactory_create_participant(factory_, 5, &qos, nullptr, 0);
            fqos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
            DDS_DomainParticipantFactory_set_qos(factory_, &fqos);
            DDS_DomainParticipantFactoryQos_finalize(&fqos);
            if (participant != nullptr) {
                // The order matters: the plug-in is registered first, and enabling then runs its
                // callback for the local participant. When create() returns, the handle and the
                // local key are already there.
                EXPECT_EQ(KOVA_Discovery_Support_register_participant_plugin(participant, &keeper->base),
                          DDS_RETCODE_OK);
                EXPECT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)), DDS_RETCODE_OK);
            }
        } else {
            participant = DDS_DomainParticipantFactory_create_participant(factory_, 5, &qos, nullptr, 0);
        }
        DDS_DomainParticipantQos_finalize(&qos);
        // A failed creation gives null and is not listed, so TearDown has nothing to delete for
        // it.
        if (participant != nullptr) {
            participants_.push_back(participant);
        }
        return participant;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> participants_;
};

int32_t publicationMatches(DDS_DataWriter *writer)
{
    DDS_PublicationMatchedStatus status;
    // A failed read gives -1, which matches none of the counts the tests wait for, so an error
    // does not pass for "no match".
    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK ? status.current_count : -1;
}

int32_t subscriptionMatches(DDS_DataReader *reader)
{
    DDS_SubscriptionMatchedStatus status;
    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK ? status.current_count
                                                                                             : -1;
}

// With the builtin endpoint discovery off, the plug-ins' static table matches a writer and a
// reader of two participants; every sample arrives in order; then unregistering the remote
// writer by its cookie unmatches the reader, and deleting the participants deletes the plug-ins.
TEST_F(DiscoveryPlugin, StaticTableMatchesWriterAndReaderWithoutSedp)
{
    // Both participants load the plug-in and differ in nothing else; the writer will belong to a
    // and the reader to b.
    DDS_DomainParticipant *a = create(reinterpret_cast<void *>(&createStaticPlugin));
    DDS_DomainParticipant *b = create(reinterpret_cast<void *>(&createStaticPlugin));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(KOVA_Discovery_Support_get_num_registered_endpoint_plugins(a), 1);
    StaticPlugin *pluginA = nullptr;
    StaticPlugin *pluginB = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The size is asserted before the list is indexed. a was created first, so its plug-in is
        // at index 0 and b's at index 1.
        ASSERT_EQ(g_plugins.size(), 2u);
        pluginA = g_plugins[0];
        pluginB = g_plugins[1];
    }

    DDS_Topic *ta = DDS_DomainParticipant_create_topic(a, "StaticTopic", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
    DDS_Topic *tb = DDS_DomainParticipant_create_topic(b, "StaticTopic", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(b, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    testsupport::createReliableKeepAllPair(publisher, ta, subscriber, tb, &writer, &reader);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    // One user endpoint on each side: the service-request channel is announced too but is not
    // counted.
    EXPECT_EQ(pluginA->localEndpoints.load(), 1);
    EXPECT_EQ(pluginB->localEndpoints.load(), 1);

    // Both ends must report the match before anything is written, so that the writer already knows
    // the reader when the first sample goes out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return publicationMatches(writer) == 1 && subscriptionMatches(reader) == 1; }));
    EXPECT_EQ(g_assertFailures.load(), 0);

    constexpr int kSamples = 30;
    for (int i = 0; i < kSamples; ++i) {
        const std::string text = "static " + std::to_string(i);
        ASSERT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), text.c_str(), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    std::vector<std::string> got;
    ASSERT_TRUE(testsupport::takeStrings(reader, got, static_cast<std::size_t>(kSamples)));
    // A size of exactly 30 also rules out a duplicate. The loop below then compares the texts
    // position by position, "static 0" to "static 29", so a changed order fails as well.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kSamples));
    for (int i = 0; i < kSamples; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)], "static " + std::to_string(i));
    }

    // The remote reader goes by cookie at the writer's side, the remote writer at the reader's.
    EXPECT_EQ(KOVA_Discovery_EndpointPluginSupport_remove_remote_datareaders_by_cookie(pluginA->handle, pluginA->cookie,
                                                                                       nullptr),
              DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return publicationMatches(writer) == 0; }));
    // The same for b's view, this time through the unregister operation. Both kinds of withdrawal
    // must end the match.
    EXPECT_EQ(KOVA_Discovery_EndpointPluginSupport_unregister_remote_datawriters_by_cookie(pluginB->handle,
                                                                                           pluginB->cookie, nullptr),
              DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return subscriptionMatches(reader) == 0; }));

    // Asserted again, one by one, they match again; removed by key, they unmatch.
    std::shared_ptr<Announced> writerEntry;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto &entry : g_table) {
            if (entry->writer) {
                // The shared pointer keeps the entry's data valid after the lock is released,
                // through the assertions and removals that follow.
                writerEntry = entry;
            }
        }
    }
    ASSERT_NE(writerEntry, nullptr);
    // Asserted without a cookie this time, so it has to be withdrawn by key.
    EXPECT_EQ(KOVA_Discovery_EndpointPluginSupport_assert_remote_datawriter(pluginB->handle, &writerEntry->publication,
                                                                            nullptr, nullptr),
              DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return subscriptionMatches(reader) == 1; }));
    EXPECT_EQ(KOVA_Discovery_EndpointPluginSupport_remove_remote_datawriter(pluginB->handle,
                                                                            &writerEntry->publication.key, nullptr),
              DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return subscriptionMatches(reader) == 0; }));
    // Not known any more: the removal is refused.
    EXPECT_EQ(KOVA_Discovery_EndpointPluginSupport_remove_remote_datawriter(pluginB->handle,
                                                                            &writerEntry->publication.key, nullptr),
              DDS_RETCODE_ERROR);
    // A writer's data as a reader's is refused.
    DDS_SubscriptionBuiltinTopicData wrongKind;
    DDS_SubscriptionBuiltinTopicData_initialize(&wrongKind);
    // The key is that of a real writer, while topic, type and participant are filled in sensibly.
    // The refusal is thus about the kind of endpoint and not about a field left empty.
    wrongKind.key = writerEntry->publication.key;
    wrongKind.participant_key = writerEntry->publication.participant_key;
    DDS_String_replace(&wrongKind.topic_name, "StaticTopic");
    DDS_String_replace(&wrongKind.type_name, DDS_StringTYPENAME);
    EXPECT_EQ(KOVA_Discovery_EndpointPluginSupport_assert_remote_datareader(pluginA->handle, &wrongKind, nullptr, nullptr),
              DDS_RETCODE_ERROR);
    DDS_SubscriptionBuiltinTopicData_finalize(&wrongKind);

    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    // Read right after the deletion without waiting: the callback has run by the time
    // delete_datawriter returns.
    EXPECT_EQ(pluginA->deletedEndpoints.load(), 1);
    // Done here and not left to TearDown, because the test wants to count the deleted plug-ins
    // afterwards.
    for (DDS_DomainParticipant *p : participants_) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    }
    // TearDown walks the same list, so it must be empty by then or the participants would be
    // deleted twice.
    participants_.clear();
    EXPECT_EQ(g_deletedPlugins.load(), 2);
}

// A create function that makes no plug-in, or a library that cannot be opened, fails the
// participant's creation; nothing stays registered.
TEST_F(DiscoveryPlugin, FailingPluginFailsTheParticipant)
{
    // The function is found and called, but returns null. No participant comes back and none is
    // listed for TearDown.
    EXPECT_EQ(create(reinterpret_cast<void *>(&createNothing)), nullptr);

    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
    // Built by hand because create() passes functions by address. Here the plug-in is given by a
    // library file and the name of a function in it, and the loading itself must fail.
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.discovery.endpoint.load_plugins",
                                             "dds.discovery.endpoint.missing", DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.discovery.endpoint.missing.library",
                                             "libredevadi_no_such_discovery_plugin.so", DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.discovery.endpoint.missing.create_function", "create",
                                             DDS_BOOLEAN_FALSE);
    {
        // The capture covers just this creation, so both messages must come from it: the cause,
        // and the step of the participant's creation that failed.
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory_, 5, &qos, nullptr, 0), nullptr);
        EXPECT_TRUE(capture.contains("failed to load library")) << capture.joined();
        EXPECT_TRUE(capture.contains("load endpoint-discovery plugins")) << capture.joined();
    }
    DDS_DomainParticipantQos_finalize(&qos);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Neither failure reached onRegistered, so nothing may be in the list. It would also show a
    // plug-in left behind by an earlier test.
    EXPECT_TRUE(g_plugins.empty());
}

// A participant plug-in registered by the application is told of its participant; it asserts a
// remote participant (refused for the participant's own data) that the participant then reports
// as discovered, and removes it again.
TEST_F(DiscoveryPlugin, ParticipantPluginAssertsAndRemovesRemoteParticipant)
{
    KeeperPlugin keeper;
    // The lambdas capture nothing, so they convert to the plain function pointers of the slots.
    // They reach the keeper through the pointer they are given, which is its first member.
    keeper.base.on_plugin_registered = [](KOVA_Discovery_ParticipantPlugin *p,
                                          KOVA_Discovery_ParticipantPluginHandle handle) {
        reinterpret_cast<KeeperPlugin *>(p)->handle = handle;
    };
    keeper.base.on_after_local_participant_enabled = [](KOVA_Discovery_ParticipantPlugin *p, void *,
                                                        const DDS_ParticipantBuiltinTopicData *data) {
        auto *self = reinterpret_cast<KeeperPlugin *>(p);
        // The key is copied, since the test uses it long after this callback has returned.
        self->localKey = data->key;
        ++self->localEnabled;
    };
    keeper.base.on_before_remote_participant_ignored = [](KOVA_Discovery_ParticipantPlugin *p, void *,
                                                          const DDS_BuiltinTopicKey_t *) {
        ++reinterpret_cast<KeeperPlugin *>(p)->ignored;
    };
    DDS_DomainParticipant *participant = create(nullptr, &keeper);
    ASSERT_NE(participant, nullptr);
    // Tells whether registration reached the plug-in. The support calls below all go through this
    // handle.
    ASSERT_NE(keeper.handle, nullptr);
    EXPECT_EQ(keeper.localEnabled.load(), 1);

    DDS_ParticipantBuiltinTopicData data;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&data));
    // First uses the local participant's own key: a plug-in may not assert its own participant as
    // a remote one, and the call returns UNSUPPORTED. The same record is then given a foreign key
    // and used again.
    data.key = keeper.localKey;
    data.domain_id = 5;
    DDS_Duration_t lease{100, 0};
    data.lease_duration = lease;
    EXPECT_EQ(KOVA_Discovery_ParticipantPluginSupport_assert_remote_participant(keeper.handle, &data, nullptr, nullptr),
              DDS_RETCODE_UNSUPPORTED);

    // A participant of another host: made-up prefix, a loopback locator.
    data.key.value[0] = 0x0a0b0c0du;
    data.key.value[1] = 0x01020304u;
    data.key.value[2] = 0x05060708u;
    data.key.value[3] = 0;
    // Makes room for exactly one locator, so that element 0 can be referenced on the next line.
    DDS_LocatorSeq_ensure_length(&data.metatraffic_unicast_locators, 1, 1);
    DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(&data.metatraffic_unicast_locators, 0);
    locator->kind = DDS_LOCATOR_KIND_UDPv4;
    locator->port = 7399;
    // An IPv4 address sits in the last four of the sixteen bytes. With everything zeroed first,
    // setting bytes 12 and 15 gives 127.0.0.1.
    std::memset(locator->address, 0, sizeof(locator->address));
    locator->address[12] = 127;
    locator->address[15] = 1;
    KOVA_Discovery_CookieHandle cookie = nullptr;
    KOVA_Discovery_Cookie_t value{};
    value.value[7] = 9;
    ASSERT_EQ(KOVA_Discovery_ParticipantPluginSupport_assert_cookie(keeper.handle, &cookie, &value), DDS_RETCODE_OK);
    KOVA_Discovery_CookieHandle again = nullptr;
    // Asserting a value that is already known succeeds and returns the existing handle instead of
    // making a second cookie.
    EXPECT_EQ(KOVA_Discovery_ParticipantPluginSupport_assert_cookie(keeper.handle, &again, &value), DDS_RETCODE_OK);
    EXPECT_EQ(again, cookie);  // the same value, the same cookie
    // Tied to the cookie, so the removal further down can find this participant without its key.
    EXPECT_EQ(KOVA_Discovery_ParticipantPluginSupport_assert_remote_participant(keeper.handle, &data, nullptr, cookie),
              DDS_RETCODE_OK);
    const auto discoveredCount = [&] {
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        // Stays -1 when the query fails, so that waiting for 0 is not satisfied by an error.
        DDS_Long count = -1;
        if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
            count = DDS_InstanceHandleSeq_get_length(&handles);
        }
        // The sequence is finalized on each call, because this function is polled many times while
        // waiting.
        DDS_InstanceHandleSeq_finalize(&handles);
        return count;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return discoveredCount() == 1; }));
    // By cookie it goes; a second removal by key finds nothing.
    EXPECT_EQ(KOVA_Discovery_ParticipantPluginSupport_remove_remote_participants_by_cookie(keeper.handle, cookie, nullptr),
              DDS_RETCODE_OK);
    EXPECT_TRUE(testsupport::waitUntil([&] { return discoveredCount() == 0; }));
    // A removal by key also has to say which participant discovered the other; here that is the
    // local one.
    DDS_BuiltinTopicKey_t discoveredBy = keeper.localKey;
    EXPECT_EQ(KOVA_Discovery_ParticipantPluginSupport_remove_remote_participant(keeper.handle, &discoveredBy, &data.key,
                                                                               nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_EQ(KOVA_Discovery_ParticipantPluginSupport_remove_cookie(keeper.handle, cookie), DDS_RETCODE_OK);
    // The cookie was just removed by its handle, so its value is no longer known and the second
    // removal fails.
    EXPECT_EQ(KOVA_Discovery_ParticipantPluginSupport_remove_cookie_by_value(keeper.handle, &value), DDS_RETCODE_ERROR);

    // Asserted again and ignored by the application: the plug-in hears of it first.
    EXPECT_EQ(KOVA_Discovery_ParticipantPluginSupport_assert_remote_participant(keeper.handle, &data, nullptr, nullptr),
              DDS_RETCODE_OK);
    ASSERT_TRUE(testsupport::waitUntil([&] { return discoveredCount() == 1; }));
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participants(participant, &handles), DDS_RETCODE_OK);
    // Exactly one handle must be there, because the next call takes element 0.
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    EXPECT_EQ(DDS_DomainParticipant_ignore_participant(participant, DDS_InstanceHandleSeq_get_reference(&handles, 0)),
              DDS_RETCODE_OK);
    DDS_InstanceHandleSeq_finalize(&handles);
    // No waiting is needed: the plug-in has been told by the time ignore_participant returns. The
    // count of discovered participants, in contrast, is polled.
    EXPECT_EQ(keeper.ignored.load(), 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return discoveredCount() == 0; }));
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    // The plug-in lives on this test's stack: its participant goes first.
    TearDown();
    // The fixture runs TearDown again after the test body. With the list empty, that second run
    // deletes nothing.
    participants_.clear();
}

// The refusals: NULL arguments give the documented codes and messages, registration needs a
// participant and a plug-in, and an enabled participant takes no more plug-ins.
TEST_F(DiscoveryPlugin, SupportOperationsRefuseBadArguments)
{
    // Empty records with no slot filled. They supply non-null pointers, so that each case is
    // refused for the one argument it leaves null.
    KOVA_Discovery_EndpointPlugin endpoint{};
    KOVA_Discovery_ParticipantPlugin participantPlugin{};
    DDS_BuiltinTopicKey_t key{};
    KOVA_Discovery_Cookie_t value{};
    KOVA_Discovery_CookieHandle cookie = nullptr;
    auto *handle = reinterpret_cast<KOVA_Discovery_EndpointPluginHandle>(&endpoint);  // never reached
    struct Case {
        const char *message;
        DDS_ReturnCode_t expected;
        const char *operation;
        std::function<DDS_ReturnCode_t()> call;
    };
    // Each case leaves out one argument. The code is not the same for all: a missing writer or
    // participant to assert gives ERROR, while the other cases give BAD_PARAMETER. Leaving out
    // either key of a participant removal is checked separately, since each has its own message.
    const Case cases[] = {
            {"disabled_participant must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
             "KOVA_Discovery_Support_register_endpoint_plugin",
             [&] { return KOVA_Discovery_Support_register_endpoint_plugin(nullptr, &endpoint); }},
            {"disabled_participant must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
             "KOVA_Discovery_Support_register_participant_plugin",
             [&] { return KOVA_Discovery_Support_register_participant_plugin(nullptr, &participantPlugin); }},
            {"remote_datawriter must be non-NULL", DDS_RETCODE_ERROR,
             "KOVA_Discovery_EndpointPluginSupport_assert_remote_datawriter",
             [&] { return KOVA_Discovery_EndpointPluginSupport_assert_remote_datawriter(handle, nullptr, nullptr, nullptr); }},
            {"remote_participant_data must be non-NULL", DDS_RETCODE_ERROR,
             "KOVA_Discovery_ParticipantPluginSupport_assert_remote_participant",
             [&] {
                 return KOVA_Discovery_ParticipantPluginSupport_assert_remote_participant(
                         reinterpret_cast<KOVA_Discovery_ParticipantPluginHandle>(&participantPlugin), nullptr, nullptr,
                         nullptr);
             }},
            {"remote_participant_key must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
             "KOVA_Discovery_ParticipantPluginSupport_remove_remote_participant",
             [&] {
                 return KOVA_Discovery_ParticipantPluginSupport_remove_remote_participant(
                         reinterpret_cast<KOVA_Discovery_ParticipantPluginHandle>(&participantPlugin), &key, nullptr,
                         nullptr);
             }},
            {"discovered_by must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
             "KOVA_Discovery_ParticipantPluginSupport_remove_remote_participant",
             [&] {
                 return KOVA_Discovery_ParticipantPluginSupport_remove_remote_participant(
                         reinterpret_cast<KOVA_Discovery_ParticipantPluginHandle>(&participantPlugin), nullptr, &key,
                         nullptr);
             }},
            {"cookie_value must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
             "KOVA_Discovery_EndpointPluginSupport_assert_cookie",
             [&] { return KOVA_Discovery_EndpointPluginSupport_assert_cookie(handle, &cookie, nullptr); }},
            {"plugin_handle must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
             "KOVA_Discovery_EndpointPluginSupport_remove_cookie_by_value",
             [&] { return KOVA_Discovery_EndpointPluginSupport_remove_cookie_by_value(nullptr, &value); }},
            {"cookie_handle must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
             "KOVA_Discovery_EndpointPluginSupport_remove_remote_datawriters_by_cookie",
             [&] {
                 return KOVA_Discovery_EndpointPluginSupport_remove_remote_datawriters_by_cookie(handle, nullptr, nullptr);
             }},
            {"remote_datareader_key must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
             "KOVA_Discovery_EndpointPluginSupport_unregister_remote_datareader",
             [&] { return KOVA_Discovery_EndpointPluginSupport_unregister_remote_datareader(handle, nullptr, nullptr); }},
    };
    for (const Case &c : cases) {
        // A new capture for each case, so that a message logged by an earlier one cannot satisfy
        // this check.
        testsupport::LogCapture capture;
        EXPECT_EQ(c.call(), c.expected) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << c.message << ": " << capture.joined();
        // The line names the operation that was called, not a helper of it.
        const std::string called = std::string(c.operation) + ":ERROR: Bad parameter: " + c.message;
        EXPECT_TRUE(capture.contains(called)) << called << ": " << capture.joined();
    }
    // A null participant gives -1, which can't be mistaken for a participant without plug-ins,
    // which gives 0 as below.
    EXPECT_EQ(KOVA_Discovery_Support_get_num_registered_endpoint_plugins(nullptr), -1);

    DDS_DomainParticipant *enabled = create(nullptr);
    ASSERT_NE(enabled, nullptr);
    {
        testsupport::LogCapture capture;
        // This participant is already enabled, but the missing plug-in is what gets reported: the
        // arguments are checked before the state of the participant.
        EXPECT_EQ(KOVA_Discovery_Support_register_endpoint_plugin(enabled, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(capture.contains("discovery_plugin must be non-NULL")) << capture.joined();
    }
    // Both arguments are valid now, so the refusal comes from the participant being enabled. The
    // count below confirms that nothing was added.
    EXPECT_EQ(KOVA_Discovery_Support_register_endpoint_plugin(enabled, &endpoint), DDS_RETCODE_ERROR);
    EXPECT_EQ(KOVA_Discovery_Support_get_num_registered_endpoint_plugins(enabled), 0);
}

// A participant whose user data or name is set anew tells its participant plug-in once per change,
// with the new values; setting what it has already tells nothing, also from inside the plug-in.
TEST_F(DiscoveryPlugin, ParticipantPluginHearsEachLocalChangeOnce)
{
    KeeperPlugin keeper;
    keeper.base.on_plugin_registered = [](KOVA_Discovery_ParticipantPlugin *p,
                                          KOVA_Discovery_ParticipantPluginHandle handle) {
        reinterpret_cast<KeeperPlugin *>(p)->handle = handle;
    };
    keeper.base.on_after_local_participant_changed = [](KOVA_Discovery_ParticipantPlugin *p, void *,
                                                        const DDS_ParticipantBuiltinTopicData *data) {
        auto *self = reinterpret_cast<KeeperPlugin *>(p);
        // The sequence functions take a non-const pointer even for reading; the data itself is not
        // changed.
        auto *value = const_cast<DDS_OctetSeq *>(&data->user_data.value);
        std::vector<uint8_t> userData;
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(value); ++i) {
            userData.push_back(*DDS_OctetSeq_get_reference(value, i));
        }
        DDS_DomainParticipant *echoTo = nullptr;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            // A participant without a name is recorded with an empty text, as a std::string can't
            // be made from a null pointer.
            self->changes.emplace_back(userData,
                                       data->participant_name.name != nullptr ? data->participant_name.name : "");
            // Takes the pointer out and leaves null behind, so the echo runs for the first change
            // alone. If setting the QoS did call back again, the nested call would find null and
            // not echo a second time.
            std::swap(echoTo, self->echoTo);
        }
        // Runs after the lock is released. Setting the QoS may enter this callback again on the
        // same thread, and locking the same std::mutex twice would hang.
        if (echoTo != nullptr) {
            DDS_DomainParticipantQos qos;
            DDS_DomainParticipantQos_initialize(&qos);
            DDS_ReturnCode_t result = DDS_DomainParticipant_get_qos(echoTo, &qos);
            if (result == DDS_RETCODE_OK) {
                result = DDS_DomainParticipant_set_qos(echoTo, &qos);
            }
            DDS_DomainParticipantQos_finalize(&qos);
            self->echoResult = result;
        }
    };
    DDS_DomainParticipant *participant = create(nullptr, &keeper);
    ASSERT_NE(participant, nullptr);
    // Set after the participant was created and enabled, so the echo belongs to the first change
    // that the test makes itself.
    keeper.echoTo = participant;
    const auto changes = [&] {
        std::lock_guard<std::mutex> lock(keeper.mutex);
        // Returns a copy made under the lock, so the test can look at the elements without holding
        // it.
        return keeper.changes;
    };

    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
    // Starts from the participant's current QoS, so that what the test then sets is the one
    // difference.
    ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &qos), DDS_RETCODE_OK);
    const DDS_Octet bytes[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&qos.user_data.value, bytes, 3));
    ASSERT_EQ(DDS_DomainParticipant_set_qos(participant, &qos), DDS_RETCODE_OK);
    // The callback has run by the time set_qos returns, so no waiting is needed. An echo wrongly
    // taken for a change would make this 2.
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].first, (std::vector<uint8_t>{1, 2, 3}));
    // The plug-in set the QoS again from inside the callback: accepted, and nothing new to tell.
    EXPECT_EQ(keeper.echoResult, DDS_RETCODE_OK);

    ASSERT_EQ(DDS_DomainParticipant_set_qos(participant, &qos), DDS_RETCODE_OK);  // nothing new
    EXPECT_EQ(changes().size(), 1u);

    // Changes the name alone. The plug-in must be given the whole new state, so the user data {1,
    // 2, 3} from the first change is expected again.
    DDS_String_replace(&qos.participant_name.name, "renamed");
    ASSERT_EQ(DDS_DomainParticipant_set_qos(participant, &qos), DDS_RETCODE_OK);
    ASSERT_EQ(changes().size(), 2u);
    EXPECT_EQ(changes()[1].second, "renamed");
    EXPECT_EQ(changes()[1].first, (std::vector<uint8_t>{1, 2, 3}));

    // A refused change is not told.
    qos.wire_protocol.rtps_host_id ^= 1u;
    // The user data could be changed by itself, but it is set together with a host id that may not
    // change. The whole call is refused, so the plug-in must hear nothing of either.
    DDS_OctetSeq_set_length(&qos.user_data.value, 0);
    EXPECT_EQ(DDS_DomainParticipant_set_qos(participant, &qos), DDS_RETCODE_IMMUTABLE_POLICY);
    EXPECT_EQ(changes().size(), 2u);
    DDS_DomainParticipantQos_finalize(&qos);
    // The participant holds a pointer to the keeper on this stack, so it is deleted before the
    // test returns. Clearing the list keeps the fixture's own TearDown from repeating it.
    TearDown();
    participants_.clear();
}

// A writer's or reader's QoS set anew reaches its participant's endpoint plug-in once per change,
// with the new values; the static table asserts the changed writer again at the other
// participant, whose reader then reports the writer's new user data. A plug-in without the
// changed slots is simply not told.
TEST_F(DiscoveryPlugin, EndpointPluginHearsEachLocalChangeOnce)
{
    DDS_DomainParticipant *a = create(reinterpret_cast<void *>(&createStaticPlugin), nullptr, true);
    DDS_DomainParticipant *b = create(reinterpret_cast<void *>(&createStaticPlugin), nullptr, true);
    // Loads the same plug-in without the "changes" property, so its two slots for changes stay
    // null.
    DDS_DomainParticipant *quiet = create(reinterpret_cast<void *>(&createStaticPlugin));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(quiet, nullptr);
    StaticPlugin *pluginA = nullptr;
    StaticPlugin *pluginB = nullptr;
    StaticPlugin *pluginQuiet = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The order of creation gives the indexes: a, b, then the quiet one.
        ASSERT_EQ(g_plugins.size(), 3u);
        pluginA = g_plugins[0];
        pluginB = g_plugins[1];
        pluginQuiet = g_plugins[2];
    }
    const auto topicOf = [](DDS_DomainParticipant *p) {
        return DDS_DomainParticipant_create_topic(p, "ChangingTopic", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                  nullptr, 0);
    };
    DDS_Topic *ta = topicOf(a);
    DDS_Topic *tb = topicOf(b);
    DDS_Topic *tq = topicOf(quiet);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    ASSERT_NE(tq, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(a, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(b, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *quietPublisher =
            DDS_DomainParticipant_create_publisher(quiet, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, ta, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(tb),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *quietWriter =
            DDS_Publisher_create_datawriter(quietPublisher, tq, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(quietWriter, nullptr);
    // b's reader matches two writers, that of a and that of the quiet participant. Waiting for
    // both also means the first assertions have arrived before anything is changed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return subscriptionMatches(reader) == 2; }));
    EXPECT_EQ(pluginA->changedEndpoints.load(), 0);

    // The writer's user data and deadline, in one change.
    DDS_DataWriterQos wqos;
    DDS_DataWriterQos_initialize(&wqos);
    ASSERT_EQ(DDS_DataWriter_get_qos(writer, &wqos), DDS_RETCODE_OK);
    const DDS_Octet bytes[] = {4, 2};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&wqos.user_data.value, bytes, 2));
    // Two policies are changed in a single set_qos, which must give one call and not two. The 30
    // seconds also mark the changed entry in the searches below. The reader's default deadline is
    // infinite, so the writer still matches it.
    wqos.deadline.period = DDS_Duration_t{30, 0};
    ASSERT_EQ(DDS_DataWriter_set_qos(writer, &wqos), DDS_RETCODE_OK);
    // The table entry is replaced in the same callback, so it can be searched right away, without
    // waiting.
    EXPECT_EQ(pluginA->changedEndpoints.load(), 1);
    std::shared_ptr<Announced> told;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto &entry : g_table) {
            // Finds the writer's new entry by its deadline; the old one with the default period
            // was replaced under the same key.
            if (entry->writer && entry->publication.deadline.period.sec == 30) {
                told = entry;
            }
        }
    }
    ASSERT_NE(told, nullptr);
    ASSERT_EQ(DDS_OctetSeq_get_length(&told->publication.user_data.value), 2);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&told->publication.user_data.value, 0), 4);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&told->publication.user_data.value, 1), 2);

    // The other participant's reader learns the new user data from the asserted writer.
    const auto remoteWriterWithUserData = [&] {
        // Goes through the writers the reader is matched with and looks for one with both new
        // values. The quiet participant's writer is matched as well but has neither, so checking
        // the first handle alone would not do.
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        bool found = false;
        if (DDS_DataReader_get_matched_publications(reader, &handles) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&handles) && !found; ++i) {
                DDS_PublicationBuiltinTopicData data;
                DDS_PublicationBuiltinTopicData_initialize(&data);
                found = DDS_DataReader_get_matched_publication_data(
                                reader, &data, DDS_InstanceHandleSeq_get_reference(&handles, i)) == DDS_RETCODE_OK &&
                        DDS_OctetSeq_get_length(&data.user_data.value) == 2 && data.deadline.period.sec == 30;
                DDS_PublicationBuiltinTopicData_finalize(&data);
            }
        }
        DDS_InstanceHandleSeq_finalize(&handles);
        return found;
    };
    // Polled, because the changed data reaches the reader through an assertion into b's plug-in.
    EXPECT_TRUE(testsupport::waitUntil(remoteWriterWithUserData));

    // The same QoS again: nothing changed, nothing told.
    ASSERT_EQ(DDS_DataWriter_set_qos(writer, &wqos), DDS_RETCODE_OK);
    EXPECT_EQ(pluginA->changedEndpoints.load(), 1);
    DDS_DataWriterQos_finalize(&wqos);

    DDS_DataReaderQos rqos;
    DDS_DataReaderQos_initialize(&rqos);
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &rqos), DDS_RETCODE_OK);
    // Takes just the first of the two bytes, so the reader's user data becomes {4}, a real change
    // from its empty default.
    ASSERT_TRUE(DDS_OctetSeq_from_array(&rqos.user_data.value, bytes, 1));
    ASSERT_EQ(DDS_DataReader_set_qos(reader, &rqos), DDS_RETCODE_OK);
    DDS_DataReaderQos_finalize(&rqos);
    EXPECT_EQ(pluginB->changedEndpoints.load(), 1);
    // Still 1: a plug-in is told of the endpoints of its own participant, so b's reader does not
    // count at a.
    EXPECT_EQ(pluginA->changedEndpoints.load(), 1);

    // Without the changed slots the change still goes through.
    DDS_DataWriterQos qqos;
    DDS_DataWriterQos_initialize(&qqos);
    ASSERT_EQ(DDS_DataWriter_get_qos(quietWriter, &qqos), DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_OctetSeq_from_array(&qqos.user_data.value, bytes, 2));
    EXPECT_EQ(DDS_DataWriter_set_qos(quietWriter, &qqos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qqos);
    // The set_qos above succeeded, yet nothing was counted: a null slot is skipped and does not
    // fail the change.
    EXPECT_EQ(pluginQuiet->changedEndpoints.load(), 0);
    // Covers the changed endpoints too: asserting one that is already known must be accepted as an
    // update.
    EXPECT_EQ(g_assertFailures.load(), 0);
}

// A partition set anew on a running publisher is a change of its writer: the plug-in is told once
// with the new partition, and the table carries it to the other participant, whose reader in that
// partition then matches the writer.
TEST_F(DiscoveryPlugin, PublisherPartitionChangeIsAWriterChange)
{
    DDS_DomainParticipant *a = create(reinterpret_cast<void *>(&createStaticPlugin), nullptr, true);
    DDS_DomainParticipant *b = create(reinterpret_cast<void *>(&createStaticPlugin), nullptr, true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    StaticPlugin *pluginA = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ASSERT_EQ(g_plugins.size(), 2u);
        pluginA = g_plugins[0];
    }
    // Makes the partition hold one name. The text is duplicated because the sequence owns its
    // strings and frees them when it is finalized. It gives false if there is no room or no
    // memory, so callers can assert on it.
    const auto inPartition = [](DDS_PartitionQosPolicy *partition, const char *name) {
        return DDS_StringSeq_ensure_length(&partition->name, 1, 1) &&
               (*DDS_StringSeq_get_reference(&partition->name, 0) = DDS_String_dup(name)) != nullptr;
    };
    DDS_Topic *ta = DDS_DomainParticipant_create_topic(a, "PartitionedTopic", DDS_StringTYPENAME,
                                                       &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *tb = DDS_DomainParticipant_create_topic(b, "PartitionedTopic", DDS_StringTYPENAME,
                                                       &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    DDS_PublisherQos pqos;
    DDS_PublisherQos_initialize(&pqos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(a, &pqos), DDS_RETCODE_OK);
    // The writer starts in "elsewhere" and the reader in "here". With no partition in common they
    // must not match, although topic, type and the other policies agree.
    ASSERT_TRUE(inPartition(&pqos.partition, "elsewhere"));
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(a, &pqos, nullptr, 0);
    DDS_SubscriberQos sqos;
    DDS_SubscriberQos_initialize(&sqos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(b, &sqos), DDS_RETCODE_OK);
    ASSERT_TRUE(inPartition(&sqos.partition, "here"));
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(b, &sqos, nullptr, 0);
    DDS_SubscriberQos_finalize(&sqos);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, ta, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(tb),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    // Each side has asserted the other's endpoint once both participants know each other.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A remote in the list is not enough, as its assertions may still be running; pending at 0
        // shows that they are done. Both are read under the lock under which pending is raised.
        return g_plugins.size() == 2 && g_plugins[0]->remotes.size() == 1 && g_plugins[1]->remotes.size() == 1 &&
               g_plugins[0]->pending == 0 && g_plugins[1]->pending == 0;
    }));
    // Means something only after the wait above: the endpoints are known on both sides, so 0 comes
    // from the partitions and not from discovery still being under way.
    EXPECT_EQ(subscriptionMatches(reader), 0);

    // Frees the old name and makes the sequence empty and usable again. inPartition overwrites the
    // element's pointer, so without this the text "elsewhere" would be lost without being freed.
    DDS_StringSeq_finalize(&pqos.partition.name);
    DDS_StringSeq_initialize(&pqos.partition.name);
    ASSERT_TRUE(inPartition(&pqos.partition, "here"));
    // The change is made on the publisher, but a partition is part of what is announced of each of
    // its writers. The plug-in is therefore told through the slot for a changed writer.
    ASSERT_EQ(DDS_Publisher_set_qos(publisher, &pqos), DDS_RETCODE_OK);
    DDS_PublisherQos_finalize(&pqos);
    // The publisher has one writer, so one call is expected.
    EXPECT_EQ(pluginA->changedEndpoints.load(), 1);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto &entry : g_table) {
            // Picks out the user's writer. The channel's writers are in the table as well and have
            // nothing to do with this publisher's partition.
            if (entry->writer && !entry->channel()) {
                ASSERT_EQ(DDS_StringSeq_get_length(&entry->publication.partition.name), 1);
                EXPECT_STREQ(*DDS_StringSeq_get_reference(&entry->publication.partition.name, 0), "here");
            }
        }
    }
    // The changed entry was asserted again into b's plug-in. Writer and reader now share "here",
    // so they match without either being created anew.
    EXPECT_TRUE(testsupport::waitUntil([&] { return subscriptionMatches(reader) == 1; }));
    EXPECT_EQ(g_assertFailures.load(), 0);
}

}  // namespace
