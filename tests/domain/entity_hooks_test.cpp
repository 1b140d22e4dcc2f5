// The factory's entity-listener hooks as the publication and subscription operations call them:
// every pair is called around its operation, a before hook's veto is returned and skips the
// work, a before hook's rewrite of the QoS, listener or mask takes effect, and get-listener
// returns the hook's record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "redevadi.h"
#include "test_support.h"

namespace {

// What the hooks saw, in call order ("slot:result" for after hooks, "slot" for the others).
struct Recorder {
    // Grows until take() or takeRecorded() empties it, so several operations can be checked with
    // one expected list.
    std::vector<std::string> calls;
    // Matters only while vetoSlot names a slot; a test may set it once and then move the veto from
    // hook to hook.
    DDS_Long veto = 0;          // result word a before hook writes
    // Slot numbers here are not negative, so -1 means that no hook vetoes. One slot at a time can
    // veto.
    int vetoSlot = -1;          // the slot that vetoes
    bool rewrite = false;       // set-listener and set-qos before hooks rewrite their copies
};
// Global because the hooks are plain function pointers and cannot capture a fixture. SetUp
// replaces it before each test of the fixture.
Recorder g_recorder;

// For example, note(33) appends "33" and noteAfter(34, 0) appends "34:0", which is the pair a
// successful writer creation leaves.
void note(int slot) { g_recorder.calls.push_back(std::to_string(slot)); }
void noteAfter(int slot, DDS_Long result) { g_recorder.calls.push_back(std::to_string(slot) + ":" + std::to_string(result)); }
// The common end of the before hooks. It records the call, writes the result word only when this
// slot is to veto, and otherwise leaves that word as the caller set it. The returned cookie is
// handed to the matching after hook.
void *vetoIfAsked(int slot, DDS_Long *result)
{
    note(slot);
    if (slot == g_recorder.vetoSlot) {
        *result = g_recorder.veto;
    }
    // The cookie is a number in pointer form and is never dereferenced. Slot 33 returns 1033, and
    // its after hook in slot 34 expects 1000 + 34 - 1 = 1033, which proves that the two calls
    // belong together.
    return reinterpret_cast<void *>(static_cast<intptr_t>(1000 + slot));
}

// These two callbacks do nothing; the tests compare their addresses to recognize a listener that a
// hook has rewritten.
void onMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {}
void onSubscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *) {}

// Only the address is used, as the mark that a listener record came from a hook. Its value is
// never read.
int g_rewrittenData = 0;

// After hook for operations that pass one entity: create, set_qos, set_listener and
// delete_contained_entities. The slot is a template argument because a plain function pointer has
// no other way to carry it. The result it records is the veto, the refusal or 0.
template <int Slot, typename E>
void afterHook4(E *, DDS_Long result, void *cookie, void *)
{
    EXPECT_EQ(reinterpret_cast<void *>(static_cast<intptr_t>(1000 + Slot - 1)), cookie);
    noteAfter(Slot, result);
}
// After hook for deletions, which pass the parent as well as the entity. It serves slots 14, 25,
// 36, 45 and 54.
template <int Slot, typename P, typename E>
void afterHook5(P *, E *, DDS_Long result, void *cookie, void *)
{
    EXPECT_EQ(reinterpret_cast<void *>(static_cast<intptr_t>(1000 + Slot - 1)), cookie);
    noteAfter(Slot, result);
}

// Before hooks of every kind used here.
template <int Slot>
void *beforeCreateWriter(DDS_Publisher *, DDS_Topic *, DDS_DataWriterQos *qos, DDS_DataWriterListener *, DDS_StatusMask *,
                         DDS_Long *result, void *)
{
    // The caller passes the default QoS, so a depth of 7 read back from the new writer can only
    // come from this line.
    if (g_recorder.rewrite) {
        qos->history.depth = 7;
    }
    return vetoIfAsked(Slot, result);
}
// Serves publisher (11) and subscriber (22) creation, whose hooks differ only in the QoS and
// listener types. It ignores the rewrite flag and can only record and veto.
template <int Slot, typename Qos, typename Listener>
void *beforeCreateGroup(DDS_DomainParticipant *, Qos *, Listener *, DDS_StatusMask *, DDS_Long *result, void *)
{
    return vetoIfAsked(Slot, result);
}
// Like the writer's create hook, except that a reader is created from a topic description instead
// of a topic.
template <int Slot>
void *beforeCreateReader(DDS_Subscriber *, DDS_TopicDescription *, DDS_DataReaderQos *qos, DDS_DataReaderListener *,
                         DDS_StatusMask *, DDS_Long *result, void *)
{
    if (g_recorder.rewrite) {
        qos->history.depth = 7;
    }
    return vetoIfAsked(Slot, result);
}
// One template for the deletion of publishers, subscribers, writers, readers and topics. It looks
// at neither parent nor entity, so it behaves the same when the parent is not the owner.
template <int Slot, typename P, typename E>
void *beforeDelete(P *, E *, DDS_Long *result, void *) { return vetoIfAsked(Slot, result); }
// Has no parent parameter, since the entity is the one being emptied and not the one being
// deleted; hence it pairs with afterHook4.
template <int Slot, typename E>
void *beforeDeleteContained(E *, DDS_Long *result, void *) { return vetoIfAsked(Slot, result); }
// A copy of the text, so it can be compared after the creation has returned. SetUp does not reset
// it.
std::string g_topicNames;  // "topic/type" as the topic create hook saw them
template <int Slot>
void *beforeCreateTopic(DDS_DomainParticipant *, const char *topic, const char *type, DDS_TopicQos *qos,
                        DDS_TopicListener *listener, DDS_StatusMask *, DDS_Long *result, void *)
{
    g_topicNames = std::string(topic) + "/" + type;
    // Both parts of the period are written: the DDS default deadline is infinite, and setting only
    // the seconds would leave its fraction behind. The listener mark lets the test see that this
    // copy was applied too.
    if (g_recorder.rewrite) {
        qos->deadline.period.sec = 5;
        qos->deadline.period.nanosec = 0;
        listener->listener_data = &g_rewrittenData;
    }
    return vetoIfAsked(Slot, result);
}
// Rewrites the deadline and not the history depth, because DDS allows the deadline to change on an
// enabled entity while history is fixed by then. The 9 seconds differ from what the test asks for,
// so the source of a value read back is clear.
template <int Slot>
void *beforeSetWriterQos(DDS_DataWriter *, DDS_DataWriterQos *qos, DDS_Long *result, void *)
{
    if (g_recorder.rewrite) {
        qos->deadline.period.sec = 9;
        qos->deadline.period.nanosec = 0;
    }
    return vetoIfAsked(Slot, result);
}
// The reader's counterpart, with the same 9 seconds, so both endpoint tests can expect the same
// number.
template <int Slot>
void *beforeSetReaderQos(DDS_DataReader *, DDS_DataReaderQos *qos, DDS_Long *result, void *)
{
    if (g_recorder.rewrite) {
        qos->deadline.period.sec = 9;
        qos->deadline.period.nanosec = 0;
    }
    return vetoIfAsked(Slot, result);
}
// Serves publisher (15) and subscriber (26). It leaves the QoS as it is, so for these groups the
// tests check the calls and the veto, not a rewrite.
template <int Slot, typename E, typename Qos>
void *beforeSetGroupQos(E *, Qos *qos, DDS_Long *result, void *)
{
    (void) qos;
    return vetoIfAsked(Slot, result);
}
// Usable for writers and publishers alike, because both listener types have listener_data and
// on_publication_matched as direct members. With rewrite set, a null listener and an empty mask
// from the caller turn into a marked listener and the matched status.
template <int Slot, typename E, typename L>
void *beforeSetWriterLikeListener(E *, L *listener, DDS_StatusMask *mask, DDS_Long *result,
                                  void *)
{
    if (g_recorder.rewrite) {
        listener->listener_data = &g_rewrittenData;
        listener->on_publication_matched = onMatched;
        *mask = DDS_PUBLICATION_MATCHED_STATUS;
    }
    return vetoIfAsked(Slot, result);
}
// The reader form needs its own function because it replaces a different callback and mask bit
// than the writer form.
template <int Slot>
void *beforeSetReaderListener(DDS_DataReader *, DDS_DataReaderListener *listener, DDS_StatusMask *mask, DDS_Long *result, void *)
{
    if (g_recorder.rewrite) {
        listener->listener_data = &g_rewrittenData;
        listener->on_subscription_matched = onSubscriptionMatched;
        *mask = DDS_SUBSCRIPTION_MATCHED_STATUS;
    }
    return vetoIfAsked(Slot, result);
}
// A subscriber's listener holds the reader callbacks in a nested member, so the mark goes one
// level deeper than in the other listener hooks.
template <int Slot>
void *beforeSetSubscriberListener(DDS_Subscriber *, DDS_SubscriberListener *listener, DDS_StatusMask *mask, DDS_Long *result,
                                  void *)
{
    if (g_recorder.rewrite) {
        listener->as_datareaderlistener.listener_data = &g_rewrittenData;
        *mask = 0;
    }
    return vetoIfAsked(Slot, result);
}
// Builds the record that get_listener is to return, without looking at what the entity has stored.
// The mark is set whatever the rewrite flag says.
template <int Slot, typename E, typename L>
L getWriterLikeListener(E *, void *)
{
    note(Slot);
    // The writer's initializer is also used when L is the publisher's listener type, so it has to
    // stay valid for both.
    L listener = DDS_DataWriterListener_INITIALIZER;
    listener.listener_data = &g_rewrittenData;
    return listener;
}
template <int Slot>
DDS_DataReaderListener getReaderListener(DDS_DataReader *, void *)
{
    note(Slot);
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &g_rewrittenData;
    return listener;
}
// Same role as the reader's get hook, but the marked field lies in the nested reader listener.
template <int Slot>
DDS_SubscriberListener getSubscriberListener(DDS_Subscriber *, void *)
{
    note(Slot);
    // Positional initialization: the nested reader listener comes first and the subscriber's own
    // member after it. A change in the order of the members would break this line.
    DDS_SubscriberListener listener = {DDS_DataReaderListener_INITIALIZER, nullptr};
    listener.as_datareaderlistener.listener_data = &g_rewrittenData;
    return listener;
}

// Erases a hook's type so that it fits the table of untyped slots. A function pointer may be
// converted and back, but must be called through its real type, and the compiler cannot check that
// here. Each hook's signature therefore has to match exactly what the library expects in its slot.
template <typename F>
void (*slotOf(F f))(void)
{
    return reinterpret_cast<void (*)(void)>(f);
}

// Supplies a participant with one topic, one publisher and one subscriber, and a factory with
// recording hooks. A test steers the hooks through g_recorder, calls an operation and compares
// take() with the expected calls.
class EntityHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, because a test may end with a veto slot, a rewrite flag or recorded calls
        // still in place.
        g_recorder = Recorder();
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = DDS_DomainParticipantFactory_create_participant_disabled(
                factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(nullptr, participant_);
        topic_ = DDS_DomainParticipant_create_topic(participant_, "hooked", DDS_StringTYPENAME,
                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(nullptr, topic_);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(nullptr, publisher_);
        ASSERT_NE(nullptr, subscriber_);

        DDS_EntityListener hooks;
        // Slots that are not filled below stay null, which means that no hook is called for them.
        std::memset(&hooks, 0, sizeof(hooks));
        auto *slots = hooks.contained_hooks;
        // Publisher (11-21) and subscriber (22-32): create, delete, set_qos, set_listener,
        // get_listener.
        slots[11] = slotOf(&beforeCreateGroup<11, DDS_PublisherQos, DDS_PublisherListener>);
        // Here and below, each before hook is followed by its after hook one slot higher. The
        // number appears both as index and as template argument, and the two must agree: the hook
        // records the argument, and the cookie check counts from it.
        slots[12] = slotOf(&afterHook4<12, DDS_Publisher>);
        slots[13] = slotOf(&beforeDelete<13, DDS_DomainParticipant, DDS_Publisher>);
        slots[14] = slotOf(&afterHook5<14, DDS_DomainParticipant, DDS_Publisher>);
        slots[22] = slotOf(&beforeCreateGroup<22, DDS_SubscriberQos, DDS_SubscriberListener>);
        slots[23] = slotOf(&afterHook4<23, DDS_Subscriber>);
        slots[24] = slotOf(&beforeDelete<24, DDS_DomainParticipant, DDS_Subscriber>);
        slots[25] = slotOf(&afterHook5<25, DDS_DomainParticipant, DDS_Subscriber>);
        slots[15] = slotOf(&beforeSetGroupQos<15, DDS_Publisher, DDS_PublisherQos>);
        slots[16] = slotOf(&afterHook4<16, DDS_Publisher>);
        slots[19] = slotOf(&beforeSetWriterLikeListener<19, DDS_Publisher, DDS_PublisherListener>);
        slots[20] = slotOf(&afterHook4<20, DDS_Publisher>);
        // Getting a listener has a single hook and no before and after pair, so slots 21, 32, 41
        // and 50 stand alone.
        slots[21] = slotOf(&getWriterLikeListener<21, DDS_Publisher, DDS_PublisherListener>);
        // Subscriber (22-32).
        slots[26] = slotOf(&beforeSetGroupQos<26, DDS_Subscriber, DDS_SubscriberQos>);
        slots[27] = slotOf(&afterHook4<27, DDS_Subscriber>);
        // The subscriber cannot share the publisher's template, because its listener nests the
        // fields to be rewritten.
        slots[30] = slotOf(&beforeSetSubscriberListener<30>);
        slots[31] = slotOf(&afterHook4<31, DDS_Subscriber>);
        slots[32] = slotOf(&getSubscriberListener<32>);
        // Data writer (33-41).
        slots[33] = slotOf(&beforeCreateWriter<33>);
        slots[34] = slotOf(&afterHook4<34, DDS_DataWriter>);
        slots[35] = slotOf(&beforeDelete<35, DDS_Publisher, DDS_DataWriter>);
        slots[36] = slotOf(&afterHook5<36, DDS_Publisher, DDS_DataWriter>);
        slots[37] = slotOf(&beforeSetWriterQos<37>);
        slots[38] = slotOf(&afterHook4<38, DDS_DataWriter>);
        slots[39] = slotOf(&beforeSetWriterLikeListener<39, DDS_DataWriter, DDS_DataWriterListener>);
        slots[40] = slotOf(&afterHook4<40, DDS_DataWriter>);
        slots[41] = slotOf(&getWriterLikeListener<41, DDS_DataWriter, DDS_DataWriterListener>);
        // Data reader (42-50).
        slots[42] = slotOf(&beforeCreateReader<42>);
        slots[43] = slotOf(&afterHook4<43, DDS_DataReader>);
        slots[44] = slotOf(&beforeDelete<44, DDS_Subscriber, DDS_DataReader>);
        slots[45] = slotOf(&afterHook5<45, DDS_Subscriber, DDS_DataReader>);
        slots[46] = slotOf(&beforeSetReaderQos<46>);
        slots[47] = slotOf(&afterHook4<47, DDS_DataReader>);
        slots[48] = slotOf(&beforeSetReaderListener<48>);
        slots[49] = slotOf(&afterHook4<49, DDS_DataReader>);
        slots[50] = slotOf(&getReaderListener<50>);
        // Delete-contained pairs of the publisher (17-18) and subscriber (28-29); topic create
        // and delete (51-54).
        slots[17] = slotOf(&beforeDeleteContained<17, DDS_Publisher>);
        // The children's own delete hooks run between the two calls of such a pair, so slots 35
        // and 36 appear between 17 and 18.
        slots[18] = slotOf(&afterHook4<18, DDS_Publisher>);
        slots[28] = slotOf(&beforeDeleteContained<28, DDS_Subscriber>);
        slots[29] = slotOf(&afterHook4<29, DDS_Subscriber>);
        slots[51] = slotOf(&beforeCreateTopic<51>);
        slots[52] = slotOf(&afterHook4<52, DDS_Topic>);
        slots[53] = slotOf(&beforeDelete<53, DDS_DomainParticipant, DDS_Topic>);
        slots[54] = slotOf(&afterHook5<54, DDS_DomainParticipant, DDS_Topic>);
        // Installed last, so creating the topic, publisher and subscriber above leaves no record,
        // and a test's first take() holds only its own calls.
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_entity_listener(factory_, &hooks));
    }
    // Removes the hooks before the cleanup, so a veto slot left by a test cannot block a deletion
    // and the cleanup records nothing.
    void TearDown() override
    {
        DDS_EntityListener none;
        std::memset(&none, 0, sizeof(none));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_set_entity_listener(factory_, &none));
        // A participant that still contains entities cannot be deleted, so its contents go first.
        // This also removes the writers, readers and groups that some tests leave behind.
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, participant_));
    }
    // Swaps the list with an empty one, so each call returns only what was recorded since the last
    // and the next check starts from nothing.
    std::vector<std::string> take()
    {
        std::vector<std::string> calls;
        calls.swap(g_recorder.calls);
        return calls;
    }

    // TearDown uses only the factory and the participant, so a test may delete the publisher, the
    // subscriber or the topic itself.
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

using Calls = std::vector<std::string>;

// Follows one writer through its whole life. The steps build on one another: the QoS, the veto
// code and the recorder flags set in one step carry over to the next.
TEST_F(EntityHooks, WriterOperationsCallTheirHooks)
{
    g_recorder.rewrite = true;
    // Passes the default QoS and no listener, so any difference found in the writer later was made
    // by a hook.
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ((Calls{"33", "34:0"}), take());
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    // One QoS record is reused for every get and set of this test, which is why it is finalized
    // only after the last read.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_get_qos(writer, &qos));
    EXPECT_EQ(7, qos.history.depth);  // the create hook's rewrite

    // set_qos: the rewrite is applied; a veto is returned and changes nothing.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataWriter_set_qos(writer, &qos));
    EXPECT_EQ((Calls{"37", "38:0"}), take());
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_get_qos(writer, &qos));
    EXPECT_EQ(9, qos.deadline.period.sec);
    g_recorder.vetoSlot = 37;
    g_recorder.veto = DDS_RETCODE_NOT_ALLOWED_BY_SECURITY;
    // Asks for 20 where the writer has 9, so the read below can tell an unchanged writer from one
    // that took the request.
    qos.deadline.period.sec = 20;
    // With the rewrite still on, the hook would turn 20 into 9, and the check for 9 would pass
    // even if the veto had been ignored.
    g_recorder.rewrite = false;
    EXPECT_EQ(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, DDS_DataWriter_set_qos(writer, &qos));
    // The after hook runs although the work was skipped, and it receives the same code that the
    // caller gets.
    EXPECT_EQ((Calls{"37", "38:" + std::to_string(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY)}), take());
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriter_get_qos(writer, &qos));
    EXPECT_EQ(9, qos.deadline.period.sec);
    DDS_DataWriterQos_finalize(&qos);

    // set_listener: a veto is returned; a rewrite of listener and mask is stored.
    g_recorder.vetoSlot = 39;
    // The veto code set for set_qos is still in place; only the slot has moved to 39.
    EXPECT_EQ(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, DDS_DataWriter_set_listener(writer, nullptr, 0));
    EXPECT_EQ((Calls{"39", "40:" + std::to_string(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY)}), take());
    g_recorder.vetoSlot = -1;
    g_recorder.rewrite = true;
    // The caller passes no listener and an empty mask, so everything found in the stored record
    // came from the hook or from the listener it was given.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataWriter_set_listener(writer, nullptr, 0));
    EXPECT_EQ((Calls{"39", "40:0"}), take());
    {
        // The stored listener is the hook's rewrite (read with the get-listener hook off).
        DDS_EntityListener *installed = DDS_DomainParticipantFactory_get_entity_listener(factory_);
        auto getHook = installed->contained_hooks[41];
        // While slot 41 is filled, get_listener returns the hook's record and hides the stored
        // one. The pointer is put back right after the read, since the checks that follow need the
        // hook again.
        installed->contained_hooks[41] = nullptr;
        const DDS_DataWriterListener stored = DDS_DataWriter_get_listener(writer);
        installed->contained_hooks[41] = getHook;
        EXPECT_EQ(&g_rewrittenData, stored.listener_data);
        EXPECT_EQ(&onMatched, stored.on_publication_matched);
        // The no-op listener the hook started from: the exported writer no-ops.
        EXPECT_EQ(&DDS_DataWriterListener_on_sample_removed_noop, stored.on_sample_removed);
        EXPECT_EQ(&DDS_DataWriterListener_on_data_request_noop, stored.on_data_request);
    }

    // get_listener: the hook's record, in both forms.
    EXPECT_EQ(&g_rewrittenData, DDS_DataWriter_get_listener(writer).listener_data);
    DDS_DataWriterListener got = DDS_DataWriterListener_INITIALIZER;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataWriter_get_listenerX(writer, &got));
    EXPECT_EQ(&g_rewrittenData, got.listener_data);
    // One entry for each of the two forms. The earlier read with the slot empty left none.
    EXPECT_EQ((Calls{"41", "41"}), take());

    // delete: a veto keeps the writer; then it goes.
    g_recorder.vetoSlot = 35;
    EXPECT_EQ(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, DDS_Publisher_delete_datawriter(publisher_, writer));
    // The lookup goes by topic name and still finds the same writer, so the veto stopped the
    // deletion before it changed anything.
    EXPECT_EQ(writer, DDS_Publisher_lookup_datawriter(publisher_, "hooked"));
    g_recorder.vetoSlot = -1;
    // Drops the two calls of the vetoed deletion, so the next check sees only the successful one.
    take();
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Publisher_delete_datawriter(publisher_, writer));
    EXPECT_EQ((Calls{"35", "36:0"}), take());

    // A vetoed creation yields NULL and the after hook learns the veto.
    g_recorder.vetoSlot = 33;
    // A creation has no return code, so the caller sees only null; the reason reaches the after
    // hook, as the next line shows.
    EXPECT_EQ(nullptr, DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0));
    EXPECT_EQ((Calls{"33", "34:" + std::to_string(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY)}), take());

    // The QoS is checked before the hooks: a refused one reaches neither of them.
    g_recorder.vetoSlot = -1;
    DDS_DataWriterQos refused;
    DDS_DataWriterQos_initialize(&refused);
    // Starts from the publisher's own defaults, so the single field changed below is the only
    // reason for the refusal.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_get_default_datawriter_qos(publisher_, &refused));
    refused.resource_limits.max_samples = 1;  // fewer than its initial samples
    EXPECT_EQ(nullptr, DDS_Publisher_create_datawriter(publisher_, topic_, &refused, nullptr, 0));
    // Neither half of the pair is called, so a before hook does not see a QoS that has failed the
    // check.
    EXPECT_EQ(Calls{}, take());
    DDS_DataWriterQos_finalize(&refused);
}

// The same contract for a publisher, on the one the fixture made. The vetoed calls and the get are
// left to pile up and are compared as one list, which also fixes their order.
TEST_F(EntityHooks, PublisherOperationsCallTheirHooks)
{
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Publisher_get_qos(publisher_, &qos));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Publisher_set_qos(publisher_, &qos));
    EXPECT_EQ((Calls{"15", "16:0"}), take());
    g_recorder.vetoSlot = 15;
    g_recorder.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Publisher_set_qos(publisher_, &qos));
    DDS_PublisherQos_finalize(&qos);
    g_recorder.vetoSlot = 19;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Publisher_set_listener(publisher_, nullptr, 0));
    g_recorder.vetoSlot = -1;
    // The rewrite flag is off here, but the get hook marks its record regardless.
    EXPECT_EQ(&g_rewrittenData, DDS_Publisher_get_listener(publisher_).listener_data);
    EXPECT_EQ((Calls{"15", "16:" + std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET), "19",
                     "20:" + std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET), "21"}),
              take());
}

TEST_F(EntityHooks, ReaderOperationsCallTheirHooks)
{
    g_recorder.rewrite = true;
    // Readers are created from a topic description, so the topic is converted once and the result
    // is used for both creations in this test.
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic_);
    DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber_, description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ((Calls{"42", "43:0"}), take());
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReader_get_qos(reader, &qos));
    EXPECT_EQ(7, qos.history.depth);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataReader_set_qos(reader, &qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReader_get_qos(reader, &qos));
    // The QoS read from the reader was handed back unchanged, so the 9 seconds come from the
    // set_qos hook.
    EXPECT_EQ(9, qos.deadline.period.sec);
    EXPECT_EQ((Calls{"46", "47:0"}), take());
    g_recorder.vetoSlot = 46;
    g_recorder.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DataReader_set_qos(reader, &qos));
    DDS_DataReaderQos_finalize(&qos);
    // The vetoed set_qos was checked by its return code; its two calls are dropped here so that
    // the listener list below starts clean.
    take();

    g_recorder.vetoSlot = 48;
    // The rewrite flag is still on, but the veto wins: the hook changes its copies and the
    // operation still stops with the code.
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DataReader_set_listener(reader, nullptr, 0));
    g_recorder.vetoSlot = -1;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataReader_set_listener(reader, nullptr, 0));
    EXPECT_EQ(&g_rewrittenData, DDS_DataReader_get_listener(reader).listener_data);
    // Three operations in one list: the vetoed set_listener, the accepted one, and the get with
    // its single slot.
    EXPECT_EQ((Calls{"48", "49:" + std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET), "48", "49:0", "50"}), take());
    {
        DDS_EntityListener *installed = DDS_DomainParticipantFactory_get_entity_listener(factory_);
        auto getHook = installed->contained_hooks[50];
        // As for the writer, slot 50 is emptied for one read so that the stored listener becomes
        // visible, and is filled again at once.
        installed->contained_hooks[50] = nullptr;
        const DDS_DataReaderListener stored = DDS_DataReader_get_listener(reader);
        installed->contained_hooks[50] = getHook;
        EXPECT_EQ(&onSubscriptionMatched, stored.on_subscription_matched);
        // The caller passed a null listener and the hook does not touch this callback, so a
        // non-null value was already in the record that the hook received.
        EXPECT_NE(nullptr, stored.on_data_available);
    }

    g_recorder.vetoSlot = 44;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Subscriber_delete_datareader(subscriber_, reader));
    g_recorder.vetoSlot = -1;
    // Succeeds on the same reader, which shows that the vetoed deletion before it left the reader
    // usable.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_delete_datareader(subscriber_, reader));
    EXPECT_EQ((Calls{"44", "45:" + std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET), "44", "45:0"}), take());
    g_recorder.vetoSlot = 42;
    // The reader is already gone, so the null result comes from the veto on creation and not from
    // anything left of the earlier reader.
    EXPECT_EQ(nullptr,
              DDS_Subscriber_create_datareader(subscriber_, description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0));
    EXPECT_EQ((Calls{"42", "43:" + std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET)}), take());
}

// Only set_listener is vetoed here. Setting the QoS passes, and the five entries at the end cover
// the three operations in order.
TEST_F(EntityHooks, SubscriberOperationsCallTheirHooks)
{
    DDS_SubscriberQos qos;
    DDS_SubscriberQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Subscriber_get_qos(subscriber_, &qos));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_set_qos(subscriber_, &qos));
    DDS_SubscriberQos_finalize(&qos);
    g_recorder.vetoSlot = 30;
    g_recorder.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_Subscriber_set_listener(subscriber_, nullptr, 0));
    g_recorder.vetoSlot = -1;
    // The mark is read from the nested reader listener, where the subscriber's get hook puts it.
    EXPECT_EQ(&g_rewrittenData, DDS_Subscriber_get_listener(subscriber_).as_datareaderlistener.listener_data);
    EXPECT_EQ((Calls{"26", "27:0", "30", "31:" + std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET), "32"}), take());
}

// Creates and deletes groups of its own, so the fixture's publisher and subscriber stay out of it.
// The first half vetoes both creations, the second creates both, vetoes one deletion and then
// deletes both.
TEST_F(EntityHooks, PublisherAndSubscriberCreationAndDeletionCallTheirHooks)
{
    g_recorder.vetoSlot = 11;
    g_recorder.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    EXPECT_EQ(nullptr, DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0));
    g_recorder.vetoSlot = 22;
    EXPECT_EQ(nullptr, DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0));
    const std::string veto = std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ((Calls{"11", "12:" + veto, "22", "23:" + veto}), take());
    g_recorder.vetoSlot = -1;
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, publisher);
    ASSERT_NE(nullptr, subscriber);
    g_recorder.vetoSlot = 13;
    // The publisher outlives this veto, since the same pointer is deleted successfully two lines
    // further on.
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_publisher(participant_, publisher));
    g_recorder.vetoSlot = -1;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_publisher(participant_, publisher));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_subscriber(participant_, subscriber));
    // Ten entries from five operations: two creations, the vetoed and the accepted publisher
    // deletion, and the subscriber's deletion.
    EXPECT_EQ((Calls{"11", "12:0", "22", "23:0", "13", "14:" + veto, "13", "14:0", "24", "25:0"}), take());
}

// Topic creation and deletion: the create hook sees the names and copies it may rewrite, a veto
// yields NULL, and the delete hooks run around the ownership check too.
TEST_F(EntityHooks, TopicCreationAndDeletionCallTheirHooks)
{
    g_recorder.rewrite = true;
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "hookedTopic", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, topic);
    // The hook received the names that the caller gave, both the topic and its type.
    EXPECT_EQ(std::string("hookedTopic/") + DDS_StringTYPENAME, g_topicNames);
    EXPECT_EQ((Calls{"51", "52:0"}), take());
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_Topic_get_qos(topic, &qos));
    EXPECT_EQ(5, qos.deadline.period.sec);  // the hook's rewrite
    DDS_TopicQos_finalize(&qos);
    // No hook is installed for reading a topic's listener, so this is the stored one. The caller
    // passed null, so the mark shows that the create hook's rewrite was kept.
    EXPECT_EQ(&g_rewrittenData, DDS_Topic_get_listener(topic).listener_data);
    g_recorder.rewrite = false;

    const std::string veto = std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET);
    g_recorder.vetoSlot = 51;
    g_recorder.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    EXPECT_EQ(nullptr, DDS_DomainParticipant_create_topic(participant_, "vetoed", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE));
    // The veto left no trace of the topic in the participant; a lookup by name finds nothing.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_lookup_topicdescription(participant_, "vetoed"));
    EXPECT_EQ((Calls{"51", "52:" + veto}), take());

    g_recorder.vetoSlot = 53;
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_topic(participant_, topic));
    // After the vetoed deletion the topic can still be found, and the two deletions below use it
    // again.
    EXPECT_NE(nullptr, DDS_DomainParticipant_lookup_topicdescription(participant_, "hookedTopic"));
    g_recorder.vetoSlot = -1;
    // A topic of another participant: refused, and the after hook learns it.
    DDS_DomainParticipant *other = DDS_DomainParticipantFactory_create_participant_disabled(
            factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, other);
    // No veto is active now. The before hook runs and lets the call through, and the refusal comes
    // from the ownership check.
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_topic(other, topic));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_topic(participant_, topic));
    // The first two pairs look alike because the veto was given the same code that the ownership
    // check returns. The first is the hook's veto, the second the foreign participant, and the
    // third the successful deletion.
    EXPECT_EQ((Calls{"53", "54:" + veto, "53", "54:" + veto, "53", "54:0"}), take());
    // TearDown knows only the fixture's participant, so this one has to be deleted by the test.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, other));
}

// A publisher's and a subscriber's delete_contained_entities: a veto keeps their writers and
// readers; otherwise the children go (their own delete hooks running) between the pair.
TEST_F(EntityHooks, PublisherAndSubscriberDeleteContainedCallTheirHooks)
{
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, reader);
    // Discards the entries of the two creations.
    take();
    const std::string veto = std::to_string(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY);
    g_recorder.veto = DDS_RETCODE_NOT_ALLOWED_BY_SECURITY;
    g_recorder.vetoSlot = 17;
    EXPECT_EQ(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, DDS_Publisher_delete_contained_entities(publisher_));
    EXPECT_EQ(writer, DDS_Publisher_lookup_datawriter(publisher_, "hooked"));
    g_recorder.vetoSlot = 28;
    EXPECT_EQ(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, DDS_Subscriber_delete_contained_entities(subscriber_));
    EXPECT_EQ(reader, DDS_Subscriber_lookup_datareader(subscriber_, "hooked"));
    // Slots 35 and 44 are missing from this list: the veto came before any child was touched, so
    // no child's delete hook ran.
    EXPECT_EQ((Calls{"17", "18:" + veto, "28", "29:" + veto}), take());
    g_recorder.vetoSlot = -1;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Publisher_delete_contained_entities(publisher_));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_delete_contained_entities(subscriber_));
    EXPECT_EQ(nullptr, DDS_Publisher_lookup_datawriter(publisher_, "hooked"));
    EXPECT_EQ(nullptr, DDS_Subscriber_lookup_datareader(subscriber_, "hooked"));
    // Shows the nesting. The publisher's pair 17 and 18 encloses the writer's 35 and 36, and the
    // subscriber's 28 and 29 encloses the reader's 44 and 45.
    EXPECT_EQ((Calls{"17", "35", "36:0", "18:0", "28", "44", "45:0", "29:0"}), take());
}

}  // namespace

namespace {

// Deleting a publisher or subscriber: the delete hooks run before the ownership and legality
// checks, so a veto is returned whatever the entity, and the after hook learns every refusal.
TEST_F(EntityHooks, GroupDeletionHooksRunAroundTheChecks)
{
    DDS_DomainParticipant *other = DDS_DomainParticipantFactory_create_participant_disabled(
            factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(nullptr, other);
    take();
    // The veto and the refusal have different codes here, so each entry in the lists below tells
    // which of the two stopped the deletion.
    const std::string refused = std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET);
    const std::string veto = std::to_string(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY);
    g_recorder.veto = DDS_RETCODE_NOT_ALLOWED_BY_SECURITY;
    g_recorder.vetoSlot = 13;
    // Goes through a participant that does not own the publisher, yet the veto code is returned
    // and not the ownership refusal. The before hook must therefore run first.
    EXPECT_EQ(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, DDS_DomainParticipant_delete_publisher(other, publisher_));
    g_recorder.vetoSlot = 24;
    EXPECT_EQ(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, DDS_DomainParticipant_delete_subscriber(other, subscriber_));
    g_recorder.vetoSlot = -1;
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_publisher(other, publisher_));
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_subscriber(other, subscriber_));
        // Exactly one line for each refused deletion, even though the hooks run as well.
        EXPECT_EQ(1u, capture.count("Destruction failure: publisher")) << capture.joined();
        EXPECT_EQ(1u, capture.count("Destruction failure: subscriber")) << capture.joined();
        EXPECT_FALSE(capture.contains("another participant")) << capture.joined();
    }
    EXPECT_EQ((Calls{"13", "14:" + veto, "24", "25:" + veto, "13", "14:" + refused, "24", "25:" + refused}), take());
    {
        // Raised for this block only, because the lines that report a successful deletion are
        // logged at the status level.
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_publisher(participant_, publisher_));
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_subscriber(participant_, subscriber_));
        EXPECT_EQ(1u, capture.count("deleted publisher")) << capture.joined();
        EXPECT_EQ(1u, capture.count("deleted subscriber")) << capture.joined();
    }
    // Both entities are gone, so the fixture must not keep pointers to them.
    publisher_ = nullptr;
    subscriber_ = nullptr;
    EXPECT_EQ((Calls{"13", "14:0", "24", "25:0"}), take());
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory_, other));
}

// Deleting an endpoint through another group: the delete hooks (`slot`, `slot` + 1) run before
// the ownership check, so a veto is returned whatever the group, and the after hook learns the
// refusal ("Destruction failure: <kind>"); through its own group it goes, naming its topic.
std::vector<std::string> takeRecorded()
{
    // A free function with the same swap as take(), because the template below is not a member of
    // the fixture and cannot call take().
    std::vector<std::string> calls;
    calls.swap(g_recorder.calls);
    return calls;
}

// The argument of deleteThrough chooses the group: false for one that does not own the endpoint,
// true for its own. The record must be empty on entry. The order is fixed, since the two failing
// attempts need the endpoint alive and the last one deletes it.
template <typename Delete>
void expectDeletionHooksAroundTheChecks(int slot, const std::string &kind, Delete deleteThrough)
{
    const std::string before = std::to_string(slot);
    const std::string after = std::to_string(slot + 1) + ":";
    g_recorder.veto = DDS_RETCODE_NOT_ALLOWED_BY_SECURITY;
    g_recorder.vetoSlot = slot;
    // Called through the wrong group while the veto is active. Had the ownership check come first,
    // the code would be that of the refusal.
    EXPECT_EQ(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY, deleteThrough(false));
    g_recorder.vetoSlot = -1;
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, deleteThrough(false));
        EXPECT_EQ(1u, capture.count("Destruction failure: " + kind)) << capture.joined();
    }
    // Four entries from two attempts. For slot 35 they are 35, 36 with the veto code, 35 again and
    // 36 with the refusal code.
    EXPECT_EQ((Calls{before, after + std::to_string(DDS_RETCODE_NOT_ALLOWED_BY_SECURITY), before,
                     after + std::to_string(DDS_RETCODE_PRECONDITION_NOT_MET)}),
              takeRecorded());
    {
        testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
        testsupport::LogCapture capture;
        EXPECT_EQ(DDS_RETCODE_OK, deleteThrough(true));
        // The expected text contains the name of the fixture's topic, so the helper fits only
        // endpoints created on that topic.
        EXPECT_EQ(1u, capture.count("deleted " + kind + ": topic=hooked")) << capture.joined();
    }
    EXPECT_EQ((Calls{before, after + "0"}), takeRecorded());
}

TEST_F(EntityHooks, WriterDeletionHooksRunAroundTheChecks)
{
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, writer);
    // Belongs to the same participant as the writer's publisher, so only the group is wrong. It is
    // left for TearDown to remove.
    DDS_Publisher *another = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, another);
    // The helper compares complete lists, so the entries from creating the writer and the
    // publisher must go first.
    take();
    expectDeletionHooksAroundTheChecks(35, "writer", [&](bool own) {
        return DDS_Publisher_delete_datawriter(own ? publisher_ : another, writer);
    });
}

// A NULL reader is deleted at once, without a hook, as a NULL writer is.
TEST_F(EntityHooks, ReaderDeletionHooksRunAroundTheChecks)
{
    DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                             &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, reader);
    DDS_Subscriber *another =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(nullptr, another);
    take();
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Subscriber_delete_datareader(subscriber_, nullptr));
    // A null subscriber is an error where a null reader is not. The reader is untouched by it and
    // is used by the helper below.
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_Subscriber_delete_datareader(nullptr, reader));
    // Both calls with a null argument returned before any hook was called.
    EXPECT_EQ(Calls{}, take());
    expectDeletionHooksAroundTheChecks(44, "reader", [&](bool own) {
        return DDS_Subscriber_delete_datareader(own ? subscriber_ : another, reader);
    });
}

// The implicit publisher and subscriber are forgotten when their deletion reaches the destroy,
// also when the core keeps them (a writer or reader left): the next request makes new ones.
TEST_F(EntityHooks, ImplicitGroupsAreForgottenEvenWhenTheirDestroyIsRefused)
{
    // These groups are made by the participant on request and are separate from the fixture's
    // publisher and subscriber.
    DDS_Publisher *publisher = DDS_DomainParticipant_get_implicit_publisher(participant_);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_implicit_subscriber(participant_);
    ASSERT_NE(nullptr, publisher);
    ASSERT_NE(nullptr, subscriber);
    // A writer in the publisher, and a reader in the subscriber below, make the core refuse to
    // destroy them, which is the case under test.
    ASSERT_NE(nullptr, DDS_Publisher_create_datawriter(publisher, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0));
    ASSERT_NE(nullptr, DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic_),
                                                        &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0));
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_publisher(participant_, publisher));
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipant_delete_subscriber(participant_, subscriber));
    DDS_Publisher *nextPublisher = DDS_DomainParticipant_get_implicit_publisher(participant_);
    DDS_Subscriber *nextSubscriber = DDS_DomainParticipant_get_implicit_subscriber(participant_);
    EXPECT_NE(nullptr, nextPublisher);
    EXPECT_NE(nullptr, nextSubscriber);
    // The refused groups still exist beside the new ones, so different addresses really mean
    // different entities and not reused memory.
    EXPECT_NE(publisher, nextPublisher);
    EXPECT_NE(subscriber, nextSubscriber);
}

// The instance-state writers' listener is made of the exported writer no-ops too.
TEST(WriterNoopListeners, TheInstanceStateWritersListenerIsTheExportedNoops)
{
    // A plain TEST is enough, since it compares a constant record with an initializer and needs no
    // factory or participant.
    const DDS_DataWriterListener noop = DDS_DataWriterListener_NOOP_INITIALIZER;
    const DDS_DataWriterListener &global = DDS_INSTANCE_STATE_WRITER_LISTENER_GLOBAL;
    EXPECT_EQ(nullptr, global.listener_data);
    // Compares the callbacks by address, one field at a time. Equal pointers show that the global
    // uses the very same functions and not others that also do nothing.
    EXPECT_EQ(noop.on_offered_deadline_missed, global.on_offered_deadline_missed);
    EXPECT_EQ(noop.on_publication_matched, global.on_publication_matched);
    EXPECT_EQ(noop.on_data_request, global.on_data_request);
    EXPECT_EQ(noop.on_sample_removed, global.on_sample_removed);
    EXPECT_EQ(noop.on_empty_virtual_writer, global.on_empty_virtual_writer);
}

}  // namespace
