// Named writer-history plug-ins of a participant: registered and found again by name, replaced by
// a second registration, and refused with the argument named.
#include <gtest/gtest.h>

#include "redevadi.h"
#include "redevadi/plugins/kova_writerhistory_support.h"
#include "test_support.h"

namespace {

// Registers writer-history plug-ins by name on one participant and looks them up again, covering a
// replacement and calls with null arguments. The steps share that participant's registry and build
// on each other: the name must be unknown at first, the second registration overwrites the first,
// and the final lookup relies on the refusals having stored nothing.
TEST(WriterHistoryRegistry, RegisterLookupAndRefusals)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipant *participant =
            DDS_DomainParticipantFactory_create_participant(factory, 5, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    int first = 1;
    // Results are compared by address only, so two distinct ints are enough to tell the
    // registrations apart.
    int second = 2;
    {
        testsupport::LogCapture log;
        EXPECT_EQ(nullptr, KOVA_WriterHistory_PluginSupport_lookup_plugin(participant, "odbc"));
        EXPECT_FALSE(log.contains("odbc"));  // an unknown name is not an error
    }
    EXPECT_TRUE(KOVA_WriterHistory_PluginSupport_register_plugin(participant, &first, "odbc"));
    EXPECT_EQ(&first, KOVA_WriterHistory_PluginSupport_lookup_plugin(participant, "odbc"));
    // Names match by exact case.
    EXPECT_EQ(nullptr, KOVA_WriterHistory_PluginSupport_lookup_plugin(participant, "ODBC"));
    EXPECT_TRUE(KOVA_WriterHistory_PluginSupport_register_plugin(participant, &second, "odbc"));
    EXPECT_EQ(&second, KOVA_WriterHistory_PluginSupport_lookup_plugin(participant, "odbc"));
    {
        testsupport::LogCapture log;
        // Each call has exactly one null argument, so each expected message belongs to a single
        // cause.
        EXPECT_FALSE(KOVA_WriterHistory_PluginSupport_register_plugin(nullptr, &first, "x"));
        EXPECT_FALSE(KOVA_WriterHistory_PluginSupport_register_plugin(participant, nullptr, "x"));
        EXPECT_FALSE(KOVA_WriterHistory_PluginSupport_register_plugin(participant, &first, nullptr));
        EXPECT_EQ(nullptr, KOVA_WriterHistory_PluginSupport_lookup_plugin(participant, nullptr));
        EXPECT_TRUE(log.contains("participant_in must be non-NULL"));
        EXPECT_TRUE(log.contains("wh_plugin_in must be non-NULL"));
        EXPECT_TRUE(log.contains("name_in must be non-NULL"));
    }
    // The refused calls under this name left no entry behind.
    EXPECT_EQ(nullptr, KOVA_WriterHistory_PluginSupport_lookup_plugin(participant, "x"));
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

}  // namespace
