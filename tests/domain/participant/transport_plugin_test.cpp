// Transport plug-ins of a participant: a user transport that carries RTPS messages over Unix
// datagram sockets (one socket file per receive port in a directory of the test's own, with a
// share of the messages dropped on purpose) is loaded from "dds.transport.load_plugins" and
// carries discovery and a reliable exchange between two participants that have no builtin
// transport; and the plug-in support operations on a participant, with their refusals.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/plugins/kova_transport_support.h"
#include "domain/dds_c_domain_participant_record.h"
#include "dave/transport/dave_netio_configurator.h"
#include "take_strings.h"
#include "test_support.h"

namespace {

// Put into each plug-in's property, so that a test can tell this transport from another when it
// looks one up.
constexpr int32_t kUnixClassId = 0x02000001;

// ---- The user transport ----

struct UnixPlugin;

// One receive port: its socket, the socket's file and the thread reading it. createResource makes
// it and destroyResource ends it. The thread works through a plain pointer to this record, so the
// record must outlive the thread.
struct UnixResource {
    // Not owned; the thread uses it to count received messages, so the plug-in must outlive its
    // resources.
    UnixPlugin *plugin = nullptr;
    int fd = -1;
    std::string path;
    VOXNetioPluginReceiveFunction receive = nullptr;
    void *param = nullptr;
    // Atomic because destroyResource sets it while the receive thread reads it.
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The plug-in together with its settings and counters. The settings are fixed before the plug-in
// is handed over; the counters are atomic because sending threads, receive threads and the test
// touch them at the same time.
struct UnixPlugin {
    VOXNetioPlugin base{};  // first: the plug-in pointer is this record's
    // base.property points here, so it has to live as long as base does.
    KOVA_Transport_Property_t property{};
    std::string directory;
    /* Every dropEvery-th message sent is dropped (0: none). */
    unsigned dropEvery = 0;
    // Includes the messages dropped on purpose.
    std::atomic<unsigned> sent{0};
    std::atomic<unsigned> dropped{0};
    std::atomic<unsigned> received{0};
    // One unbound socket for all sends; the destination is given with each message.
    int sendFd = -1;
    // Where deletePlugin counts itself. Null leaves a deletion uncounted, which the tests use for
    // plug-ins they delete themselves.
    std::atomic<int> *deletions = nullptr;
};

// Valid only while base is the first member, since its address is then the address of the whole
// record. A field placed before it would make each callback read the wrong memory.
UnixPlugin *self(VOXNetioPlugin *p) { return reinterpret_cast<UnixPlugin *>(p); }

// Port 7400 becomes "<directory>/7400". Receiver and sender both derive the name from the port
// alone, so participants reach each other only if they share a directory.
std::string socketPath(const UnixPlugin &plugin, int32_t port)
{
    return plugin.directory + "/" + std::to_string(port);
}

// Gives 1 and the resource in out, or 0 with out left untouched. The socket file marks the port as
// taken: bind fails as long as a file of that name exists.
int createResource(VOXNetioPlugin *p, void **out, int32_t port, VOXNetioPluginReceiveFunction receive, void *param)
{
    auto *resource = new UnixResource();
    resource->plugin = self(p);
    resource->path = socketPath(*self(p), port);
    resource->receive = receive;
    resource->param = param;
    resource->fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit sun_path, which is small (108 bytes on Linux); snprintf would cut off a
    // longer one. The short directory under /tmp leaves plenty of room.
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", resource->path.c_str());
    // The descriptor is tested first, so bind does not run on a failed socket.
    if (resource->fd < 0 || ::bind(resource->fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        if (resource->fd >= 0) {
            ::close(resource->fd);
        }
        // No thread runs yet at this point, so the record can simply be deleted.
        delete resource;
        return 0;  // the port is taken
    }
    // Started last, when the socket is bound and every field the thread reads has been set.
    resource->thread = std::thread([resource] {
        // Larger than the 65000 bytes the plug-in declares as its largest message, so no message
        // is cut.
        std::vector<uint8_t> buffer(65536);
        while (!resource->stop.load()) {
            pollfd pfd{resource->fd, POLLIN, 0};
            // The 50 ms limit is what lets the loop notice stop on a silent port. A timeout and an
            // interrupted poll both just go round again.
            if (::poll(&pfd, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = ::recv(resource->fd, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                resource->plugin->received.fetch_add(1);
                // An IPv4 address in the last four of 16 bytes, here 127.0.0.1. It is the address
                // receiveInterfaces announces; the sending socket is unbound and so has no name to
                // report.
                const uint8_t source[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1};
                // Runs on this thread. The next recv overwrites the buffer, so the bytes hold only
                // for the duration of the call.
                resource->receive(resource->param, buffer.data(), static_cast<uint32_t>(n), source, 0);
            }
        }
    });
    *out = resource;
    return 1;
}

// Ends the thread before anything it uses goes away. Removing the socket file then frees the port
// for a later bind and lets the fixture remove the directory. It must not run on the receive
// thread itself, which cannot join itself.
void destroyResource(VOXNetioPlugin *, void *r)
{
    auto *resource = static_cast<UnixResource *>(r);
    resource->stop.store(true);
    // Waits for a receive call in progress, and otherwise for at most about one poll interval.
    resource->thread.join();
    ::close(resource->fd);
    ::unlink(resource->path.c_str());
    delete resource;
}

// Reports success in every case, also for messages that were dropped or had no receiver. Making up
// for the loss is left to the reliable protocol above. The destination address is ignored, since
// the port alone names the socket file.
int sendMessage(VOXNetioPlugin *p, const uint8_t *, int32_t port, const VOXNetioPluginBuffer *buffers, int32_t count)
{
    UnixPlugin &plugin = *self(p);
    // fetch_add returns the old value, so n counts from 1: with dropEvery at 5, messages 5, 10, 15
    // and so on are lost. Threads sending at once still get different numbers.
    const unsigned n = plugin.sent.fetch_add(1) + 1;
    // The test for 0 comes first and also guards the modulo.
    if (plugin.dropEvery != 0 && n % plugin.dropEvery == 0) {
        plugin.dropped.fetch_add(1);
        return 1;  // lost on the way
    }
    // The pieces are joined so that they leave as one datagram and arrive as one message.
    std::vector<uint8_t> message;
    for (int32_t i = 0; i < count; ++i) {
        message.insert(message.end(), buffers[i].pointer, buffers[i].pointer + buffers[i].length);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath(plugin, port).c_str());
    /* A port nobody listens on is not an error of the sender. */
    (void) ::sendto(plugin.sendFd, message.data(), message.size(), MSG_DONTWAIT,
                    reinterpret_cast<sockaddr *>(&address), sizeof(address));
    // A full receiver queue counts as loss too: MSG_DONTWAIT makes the send fail at once instead
    // of blocking the sender.
    return 1;
}

int32_t receiveInterfaces(VOXNetioPlugin *, uint8_t (*addresses)[VOX_NETIO_PLUGIN_ADDRESS_LENGTH], int32_t capacity)
{
    if (capacity >= 1) {
        std::memset(addresses[0], 0, VOX_NETIO_PLUGIN_ADDRESS_LENGTH);
        addresses[0][12] = 127;
        addresses[0][15] = 1;
    }
    return 1;
}

const char *className(VOXNetioPlugin *) { return "unixdgram"; }

// The receive resources must be destroyed first, because their threads count into this record. A
// pointer kept in g_plugins is not removed and must not be used afterwards.
void deletePlugin(VOXNetioPlugin *p)
{
    UnixPlugin *plugin = self(p);
    if (plugin->deletions != nullptr) {
        plugin->deletions->fetch_add(1);
    }
    ::close(plugin->sendFd);
    delete plugin;
}

std::string g_directory;
// Read by createUnixTransport, whose signature leaves no room for it, so a test sets it before
// creating participants. It is not reset between tests.
unsigned g_dropEvery = 0;
// Set back to 0 by SetUp, so each test counts its own deletions.
std::atomic<int> g_deletions{0};
std::mutex g_pluginsMutex;
std::vector<UnixPlugin *> g_plugins;  // made by the create function, for the counters

// Returns a plug-in that belongs to the caller until a participant takes it. It is not entered in
// g_plugins; only createUnixTransport does that.
UnixPlugin *newUnixPlugin(const std::string &directory, unsigned dropEvery)
{
    auto *plugin = new UnixPlugin();
    plugin->property.classid = kUnixClassId;
    plugin->property.address_bit_count = 32;
    plugin->property.message_size_max = 65000;
    plugin->property.gather_send_buffer_count_max = 16;
    plugin->directory = directory;
    plugin->dropEvery = dropEvery;
    plugin->sendFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    plugin->deletions = &g_deletions;
    VOXNetioPlugin &b = plugin->base;
    // Points into the same record, so a plug-in must not be copied or moved once built.
    b.property = reinterpret_cast<const VOXNetioPluginProperty *>(&plugin->property);
    b.create_receive_resource = &createResource;
    b.destroy_receive_resource = &destroyResource;
    b.send = &sendMessage;
    b.get_receive_interfaces = &receiveInterfaces;
    b.get_class_name = &className;
    b.delete_plugin = &deletePlugin;
    return plugin;
}

// The create function "dds.transport.load_plugins" names; "directory" is its own setting.
extern "C" KOVA_Transport_Plugin *createUnixTransport(KOVA_Transport_Address_t *, const DDS_PropertyQosPolicy *properties)
{
    // The participant's property carries the full "dds.transport.UNIX.unixdgram." prefix, but here
    // the name arrives without it. The cast only satisfies the lookup's signature; nothing is
    // changed.
    const DDS_Property_t *directory = DDS_PropertyQosPolicyHelper_lookup_property(
            const_cast<DDS_PropertyQosPolicy *>(properties), "directory");
    // Without a directory there is no place for the sockets, and returning null refuses the
    // plug-in.
    if (directory == nullptr) {
        return nullptr;
    }
    UnixPlugin *plugin = newUnixPlugin(directory->value, g_dropEvery);
    std::lock_guard<std::mutex> lock(g_pluginsMutex);
    g_plugins.push_back(plugin);
    return &plugin->base;
}

extern "C" KOVA_Transport_Plugin *createNothing(KOVA_Transport_Address_t *, const DDS_PropertyQosPolicy *)
{
    return nullptr;
}

// Property values are strings, so the create function's address has to travel as text. 32
// characters hold "0x", 16 digits and the terminator.
std::string pointerText(void *pointer)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

// Gives each test an empty directory and no recorded plug-ins, and deletes the participants still
// listed at the end. A test that deletes one itself must take it off participants_.
class TransportPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/redevadi-unixdgram-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        g_directory = pattern;
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        g_deletions = 0;
        std::lock_guard<std::mutex> lock(g_pluginsMutex);
        // Forgets the pointers only; the plug-ins were deleted along with their participants.
        g_plugins.clear();
    }
    void TearDown() override
    {
        // Contained entities go first, since a participant that still has any refuses to be
        // deleted. All participants must be gone before the directory is removed, as rmdir
        // succeeds only when no socket file is left.
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        ::rmdir(g_directory.c_str());
    }

    /* A participant whose only transport is the user's, loaded by name, its peers reached
     * through it. */
    DDS_DomainParticipant *createOverUnix(void *createFunction = reinterpret_cast<void *>(&createUnixTransport))
    {
        DDS_DomainParticipantQos qos;
        EXPECT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // Without builtin transports, whatever gets through must have gone over the plug-in.
        qos.transport_builtin.mask = 0;
        DDS_PropertyQosPolicy *p = &qos.property;
        // The value is also the prefix of the plug-in's own settings: the create function and the
        // directory follow as properties whose names begin with it.
        DDS_PropertyQosPolicyHelper_add_property(p, "dds.transport.load_plugins", "dds.transport.UNIX.unixdgram",
                                                 DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(p, "dds.transport.UNIX.unixdgram.create_function_ptr",
                                                 pointerText(createFunction).c_str(), DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(p, "dds.transport.UNIX.unixdgram.directory", g_directory.c_str(),
                                                 DDS_BOOLEAN_FALSE);
        DDS_StringSeq_ensure_length(&qos.discovery.initial_peers, 1, 1);
        // The sequence owns its strings, so the old one is freed before the duplicate takes its
        // place; finalizing the QoS frees the duplicate.
        DDS_String_free(*DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0));
        *DDS_StringSeq_get_reference(&qos.discovery.initial_peers, 0) = DDS_String_dup("unixdgram://127.0.0.1");
        // The transport has no multicast delivery, so discovery goes to the peer address alone.
        DDS_StringSeq_ensure_length(&qos.discovery.multicast_receive_addresses, 0, 0);
        DDS_DomainParticipant *participant =
                DDS_DomainParticipantFactory_create_participant(factory_, 3, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        // Null is passed back but not listed, because one test expects creation to fail and
        // TearDown must not see it.
        if (participant != nullptr) {
            participants_.push_back(participant);
        }
        return participant;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> participants_;
};

// Discovery and a reliable exchange go over the user transport alone, also with every fifth
// message lost: the reader gets every sample in order.
TEST_F(TransportPlugin, UserTransportCarriesDiscoveryAndReliableData)
{
    // Set before the participants exist, since each plug-in takes the value when it is created and
    // counts its own messages.
    g_dropEvery = 5;
    DDS_DomainParticipant *a = createOverUnix();
    DDS_DomainParticipant *b = createOverUnix();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each participant's plug-in is found under its alias, and is the user's.
    KOVA_Transport_Plugin *pa = KOVA_Transport_Support_get_transport_plugin(a, "UNIX.unixdgram");
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(kUnixClassId, pa->property->classid);
    // The builtin mask is 0, so there is no UDPv4 transport to find.
    EXPECT_EQ(nullptr, KOVA_Transport_Support_get_transport_plugin(a, "builtin.udpv4"));

    DDS_Topic *ta = DDS_DomainParticipant_create_topic(a, "PluginTopic", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
    DDS_Topic *tb = DDS_DomainParticipant_create_topic(b, "PluginTopic", DDS_StringTYPENAME, &DDS_TOPIC_QOS_DEFAULT,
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
    // Writing starts only after the match: a sample written earlier might not be meant for the
    // reader. A match also shows that discovery got through despite the losses.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        DDS_PublicationMatchedStatus status;
        return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
               status.current_count == 1;
    }));
    constexpr int kSamples = 40;
    for (int i = 0; i < kSamples; ++i) {
        const std::string text = "sample " + std::to_string(i);
        ASSERT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), text.c_str(), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    std::vector<std::string> got;
    ASSERT_TRUE(testsupport::takeStrings(reader, got, static_cast<std::size_t>(kSamples)));
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kSamples));
    // Comparing by index catches gaps, duplicates and wrong order alike: were sample 5 delivered
    // twice, position 6 would hold "sample 5".
    for (int i = 0; i < kSamples; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)], "sample " + std::to_string(i));
    }
    std::lock_guard<std::mutex> lock(g_pluginsMutex);
    // One plug-in per participant. The pointers are still valid here, because the participants are
    // deleted only in TearDown.
    ASSERT_EQ(g_plugins.size(), 2u);
    // Summed, as it does not matter which side lost a message.
    EXPECT_GT(g_plugins[0]->dropped.load() + g_plugins[1]->dropped.load(), 0u);  // repairs were needed
    EXPECT_GT(g_plugins[0]->received.load(), 0u);
    EXPECT_GT(g_plugins[1]->received.load(), 0u);
}

// Deleting the participant deletes the plug-ins it loaded, once each.
TEST_F(TransportPlugin, LoadedPluginsAreDeletedWithTheParticipant)
{
    g_dropEvery = 0;
    DDS_DomainParticipant *a = createOverUnix();
    ASSERT_NE(a, nullptr);
    // Still 0, so the 1 below comes from deleting the participant and not from creating it.
    EXPECT_EQ(0, g_deletions.load());
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, a), DDS_RETCODE_OK);
    // Already deleted above, so TearDown must not delete it again.
    participants_.clear();
    EXPECT_EQ(1, g_deletions.load());
}

// A create function that gives no plug-in fails the participant's creation; nothing stays behind.
TEST_F(TransportPlugin, FailingCreateFunctionFailsTheParticipant)
{
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, createOverUnix(reinterpret_cast<void *>(&createNothing)));
    EXPECT_TRUE(log.contains("custom transport plugin"));
}

// The support operations on a disabled participant: install under aliases, look up, routes, and
// their refusals; on an enabled one installing and routes are refused.
TEST_F(TransportPlugin, SupportOperations)
{
    DDS_DomainParticipantFactoryQos fqos;
    DDS_DomainParticipantFactoryQos_initialize(&fqos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &fqos), DDS_RETCODE_OK);
    // Makes the factory create a disabled participant, because plug-ins and routes are accepted
    // only until it is enabled.
    fqos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &fqos), DDS_RETCODE_OK);
    DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant(factory_, 3, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    // Switched back right after the creation: the factory is shared by the whole process, and
    // later tests expect their participants to be enabled.
    fqos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &fqos), DDS_RETCODE_OK);
    DDS_DomainParticipantFactoryQos_finalize(&fqos);
    ASSERT_NE(p, nullptr);
    participants_.push_back(p);

    UnixPlugin *plugin = newUnixPlugin(g_directory, 0);
    DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_from_delimited_string(&aliases, "unix.one,unix.two", ',');
    KOVA_Transport_Address_t network{};
    // An arbitrary mark, recognized again when the lookup returns the network address.
    network.network_ordered_value[0] = 10;
    {
        testsupport::LogCapture log;
        // Refusal shows as a handle without a participant. Each call leaves out one argument, and
        // the plug-in remains the test's, so it can be offered again.
        EXPECT_EQ(nullptr, KOVA_Transport_Support_register_transport(nullptr, &plugin->base, &aliases, &network).participant);
        EXPECT_EQ(nullptr, KOVA_Transport_Support_register_transport(p, nullptr, &aliases, &network).participant);
        EXPECT_EQ(nullptr, KOVA_Transport_Support_register_transport(p, &plugin->base, nullptr, &network).participant);
        EXPECT_EQ(nullptr, KOVA_Transport_Support_register_transport(p, &plugin->base, &aliases, nullptr).participant);
        EXPECT_TRUE(log.contains("transport_in must be non-NULL"));
        EXPECT_TRUE(log.contains("network_address_in must be non-NULL"));
    }
    // From here on the plug-in is the participant's, and the test no longer deletes it.
    const KOVA_Transport_Handle_t handle = KOVA_Transport_Support_register_transport(p, &plugin->base, &aliases, &network);
    ASSERT_EQ(handle.participant, p);
    EXPECT_NE(handle.epoch, -1);
    {
        // The same aliases again: refused, the second plug-in stays the caller's.
        UnixPlugin *second = newUnixPlugin(g_directory, 0);
        testsupport::LogCapture log;
        EXPECT_EQ(nullptr, KOVA_Transport_Support_register_transport(p, &second->base, &aliases, &network).participant);
        EXPECT_TRUE(log.contains("!install transport plugin aliases = unix.one,unix.two"));
        // Keeps the test's own deletion out of g_deletions.
        second->deletions = nullptr;
        deletePlugin(&second->base);
    }
    DDS_StringSeq found = DDS_SEQUENCE_INITIALIZER;
    KOVA_Transport_Address_t foundAddress{};
    // Searches by the plug-in's pointer and fills in the aliases and the network address it was
    // registered with.
    const KOVA_Transport_Handle_t again = KOVA_Transport_Support_lookup_transport(p, &found, &foundAddress, &plugin->base);
    EXPECT_EQ(again.participant, p);
    EXPECT_EQ(again.epoch, handle.epoch);
    ASSERT_EQ(DDS_StringSeq_get_length(&found), 2);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&found, 0), "unix.one");
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&found, 1), "unix.two");
    EXPECT_EQ(foundAddress.network_ordered_value[0], 10);
    EXPECT_EQ(&plugin->base, KOVA_Transport_Support_get_transport_plugin(p, "unix.two"));
    // The last part of a dotted alias is enough to find the plug-in.
    EXPECT_EQ(&plugin->base, KOVA_Transport_Support_get_transport_plugin(p, "two"));

    KOVA_Transport_Address_t range{};
    range.network_ordered_value[12] = 127;
    EXPECT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_add_send_route(handle, &range, 0));
    // The bit count is a prefix length over 16 bytes: 104 bits are the 12 leading zero bytes plus
    // the 127, so the range is 127.x.x.x. A count of 0 covers every address and 128 exactly one,
    // while 129 below is just out of range.
    EXPECT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_add_receive_route(handle, &range, 104));
    EXPECT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_add_send_route(handle, &range, 128));
    {
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, KOVA_Transport_Support_add_send_route(handle, &range, 129));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, KOVA_Transport_Support_add_receive_route(handle, nullptr, 8));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, KOVA_Transport_Support_add_send_route(KOVA_TRANSPORT_HANDLE_NIL, &range, 8));
        EXPECT_TRUE(log.contains("0 <= address_range_bit_count_in <= 128"));
        EXPECT_TRUE(log.contains("transport_handle_in must be valid"));
    }
    // Before enabling there is no builtin UDP transport to read.
    KOVA_Transport_UDP_Statistics_t statistics;
    EXPECT_EQ(DDS_RETCODE_NO_DATA, KOVA_Transport_Support_get_udpv4_statistics(p, &statistics));
    EXPECT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_remove_fake_ipv4_address(p));

    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(p)), DDS_RETCODE_OK);
    {
        testsupport::LogCapture log;
        UnixPlugin *late = newUnixPlugin(g_directory, 0);
        DDS_StringSeq other = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_from_delimited_string(&other, "unix.late", ',');
        // The alias is new and the arguments are valid, so only the enabled state can be the
        // reason for the refusal. The same holds for the route below.
        EXPECT_EQ(nullptr, KOVA_Transport_Support_register_transport(p, &late->base, &other, &network).participant);
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, KOVA_Transport_Support_add_send_route(handle, &range, 8));
        EXPECT_TRUE(log.contains("participant has already been enabled"));
        DDS_StringSeq_finalize(&other);
        late->deletions = nullptr;
        deletePlugin(&late->base);
    }
    // The builtin UDPv4 transport of the enabled participant: statistics and its test hooks.
    EXPECT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_get_udpv4_statistics(p, &statistics));
    DDS_UnsignedLongLong c0 = 0;
    // The three further results may be left out as null.
    EXPECT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_get_udp_liveliness_statistics(p, &c0, nullptr, nullptr, nullptr,
                                                                                   KOVA_TRANSPORT_CLASSID_UDPv4,
                                                                                   DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              KOVA_Transport_Support_get_udp_liveliness_statistics(p, &c0, nullptr, nullptr, nullptr, 77,
                                                                   DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    KOVA_Transport_Address_t fake{};
    fake.network_ordered_value[12] = 192;
    fake.network_ordered_value[13] = 0;
    fake.network_ordered_value[14] = 2;
    fake.network_ordered_value[15] = 7;
    EXPECT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_assert_fake_ipv4_address(p, &fake));
    KOVA_Transport_Plugin *udp = KOVA_Transport_Support_get_transport_plugin(p, "builtin.udpv4");
    ASSERT_NE(udp, nullptr);
    // Room for four, so that a real interface announced next to the fake one would raise the count
    // above 1.
    uint8_t announced[4][VOX_NETIO_PLUGIN_ADDRESS_LENGTH] = {};
    ASSERT_EQ(1, udp->get_receive_interfaces(udp, announced, 4));
    EXPECT_EQ(0, std::memcmp(announced[0], fake.network_ordered_value, 16));
    EXPECT_EQ(DDS_RETCODE_OK, KOVA_Transport_Support_remove_fake_ipv4_address(p));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, KOVA_Transport_Support_assert_fake_address(p, &fake, 2));
    {
        testsupport::LogCapture log;
        // The interface does not exist, so the change fails; the false argument asks for DOWN, as
        // the log text confirms.
        EXPECT_EQ(DDS_RETCODE_ERROR, KOVA_Transport_Support_change_interface_status(p, KOVA_TRANSPORT_CLASSID_UDPv4,
                                                                                    "no-such-interface0", DDS_BOOLEAN_FALSE));
        EXPECT_TRUE(log.contains("status of interface no-such-interface0 to DOWN"));
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, KOVA_Transport_Support_change_binding_ping_generation(p, DDS_BOOLEAN_TRUE));
    }
    DDS_StringSeq_finalize(&aliases);
    DDS_StringSeq_finalize(&found);
}

}  // namespace
