// Teardown steps of a participant called one by one: disabling, the builtin entities the library
// made for itself, and the accessors of the builtin record and the per-worker callback records.
#include <gtest/gtest.h>

#include "redevadi.h"
#include "common/dds_c_domain_participant_globals.h"
#include "dave/participant/dave_participant.h"
#include "domain/dds_c_domain_participant_discovery_component.h"
#include "domain/dds_c_domain_participant_teardown.h"
#include "redevadi/domain/dds_c_builtin.h"
#include "test_support.h"

namespace {

// Each test takes the process-wide factory, creates participants in a domain number of its own
// (44, 46 or 45) and ends by deleting them through that factory. The first runs internal teardown
// steps by hand on a live participant, so the final deletion has to cope with steps already done.
// The second lets the deletion do the work and checks when it succeeds and when it is refused. The
// last addresses the service embedded in the participant directly, for its QoS and its status
// listener. Order matters throughout: lookups come before the deletions that invalidate them.
TEST(ParticipantTeardown, BuiltinEntitiesDisableAndAccessors)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory, 44, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    EXPECT_NE(nullptr, DDS_DomainParticipant_get_builtinI(participant));
    EXPECT_EQ(nullptr, DDS_DomainParticipant_get_builtinI(nullptr));
    EXPECT_NE(nullptr, DDS_DomainParticipant_get_callbackInfoPerWorkerI(participant));
    // Both calls must yield the same pointer: the participant hands out the record held by the
    // process globals, not one of its own.
    EXPECT_EQ(DDS_DomainParticipantGlobals_get_callbackInfoPerWorkerI(DDS_DomainParticipantGlobals_get_instanceI()),
              DDS_DomainParticipant_get_callbackInfoPerWorkerI(participant));

    // The builtin subscriber's readers, forgotten and then deleted.
    ASSERT_NE(nullptr, DDS_DomainParticipant_get_builtin_subscriber(participant));
    // The pointer is only compared with null. It must not be used after the deletion below, which
    // takes the reader away.
    DDS_DataReader *reader = DDS_DomainParticipant_get_builtin_datareaderI(participant, "DCPSParticipant");
    EXPECT_NE(nullptr, reader);
    EXPECT_EQ(nullptr, DDS_DomainParticipant_get_builtin_datareaderI(participant, "NoSuchTopic"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_non_user_entities(participant));
    // The same name that found a reader above now finds none, so the lookup returns null instead
    // of a pointer to a deleted reader.
    EXPECT_EQ(nullptr, DDS_DomainParticipant_get_builtin_datareaderI(participant, "DCPSParticipant"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipant_delete_non_user_entities(nullptr));
    DDS_DomainParticipant_set_builtin_entities_nullI(participant);  // nothing left to forget

    // Disabling marks the core participant as closing; the participant is still deleted whole.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_disableI(participant));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_disableI(participant));  // nothing left to do
    // A null participant counts as success here, unlike in delete_non_user_entities, which answers
    // BAD_PARAMETER.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_disableI(nullptr));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, participant));
}

// The implicit publisher and subscriber are the participant's own: a participant that holds
// nothing else is deleted whole, whichever of them it made. An implicit subscriber that still
// holds a reader stops the deletion before the participant leaves the factory's list.
TEST(ParticipantTeardown, ImplicitPublisherAndSubscriberAreDeletedWithTheParticipant)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    // Each row picks which implicit entities get made, so either one alone and the two together
    // are covered.
    const struct {
        const char *what;
        bool publisher;
        bool subscriber;
    } cases[] = {
            {"implicit publisher", true, false},
            {"implicit subscriber", false, true},
            {"both", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every round reuses domain 46, so a participant left in the factory's list by one round
        // would show up in the lookup that closes it.
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
                factory, 46, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(participant, nullptr);
        if (c.publisher) {
            // The getter is called for its side effect: asking for the implicit publisher is what
            // makes it, and the pointer is not kept.
            ASSERT_NE(nullptr, DDS_DomainParticipant_get_implicit_publisher(participant));
        }
        if (c.subscriber) {
            ASSERT_NE(nullptr, DDS_DomainParticipant_get_implicit_subscriber(participant));
        }
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, participant));
        EXPECT_EQ(nullptr, DDS_DomainParticipantFactory_lookup_participant(factory, 46));
    }

    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory, 46, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    // No register_type call comes first: the topic uses the built-in string type by its name.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Held", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    // Created through the participant rather than a subscriber, the reader lands in the implicit
    // subscriber, which is what blocks the deletion below.
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
            participant, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr,
            DDS_STATUS_MASK_NONE);
    ASSERT_NE(reader, nullptr);
    {
        // The capture lives only for this block, so the message searched for is one logged around
        // the refused deletion.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DomainParticipantFactory_delete_participant(factory, participant));
        EXPECT_TRUE(log.contains("default subscriber")) << log.joined();
    }
    // The refusal left the participant listed, so it can still be found by its domain and deleted
    // later.
    EXPECT_EQ(participant, DDS_DomainParticipantFactory_lookup_participant(factory, 46));
    // This removes the reader and the topic; with them gone, the deletion refused above now
    // succeeds.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_delete_contained_entities(participant));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, participant));
}

}  // namespace

#include "dave/service/dave_service.h"
#include "domain/dds_c_domain_participant_service_qos.h"

namespace {

TEST(ParticipantServiceComponent, QosIsFixedAndTheStatusListenerIsInstalled)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    // 77 is a marker: reading it back from the service below shows that the value given at
    // creation got there.
    qos.resource_limits.local_writer_allocation.max_count = 77;
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 45, &qos, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);

    DDS_DomainParticipantQos read;
    DDS_DomainParticipantQos_initialize(&read);
    DDS_DomainParticipantService_get_qos(&participant->service, &read);
    EXPECT_EQ(77, read.resource_limits.local_writer_allocation.max_count);
    // Setting back exactly what was read is accepted; only a difference is refused, as the next
    // step shows with initial_count raised by one.
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantService_set_qos(&participant->service, &read));
    read.resource_limits.local_writer_allocation.initial_count += 1;  // the service grows by it
    EXPECT_EQ(DDS_RETCODE_IMMUTABLE_POLICY, DDS_DomainParticipantService_set_qos(&participant->service, &read));
    // Each initialized QoS record is finalized once, and neither is needed by the calls that
    // follow.
    DDS_DomainParticipantQos_finalize(&read);
    DDS_DomainParticipantQos_finalize(&qos);

    // The listener data is a local variable, so the listener has to be unset before this scope
    // ends.
    int data = 0;
    DAVEPsServiceStatusListener listener{};
    listener.listenerData = &data;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantService_set_status_listener(&participant->service, &listener,
                                                                              nullptr));
    // A null listener gives the general ERROR code, not BAD_PARAMETER, so callers should not test
    // for the latter.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantService_set_status_listener(&participant->service, nullptr,
                                                                                 nullptr));
    // Unsetting comes before the deletion, so the participant is taken down without a listener
    // that points into this stack frame.
    DDS_DomainParticipantService_unset_status_listener(&participant->service, nullptr);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactory_delete_participant(factory, participant));
}

}  // namespace
