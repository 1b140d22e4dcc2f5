// Event, receiver-pool, database and exclusive-area policies: defaults, copies with CPU lists,
// consistency tables, saves and the conversions into the facade and active-database properties.
#include <string>

#include "dave/qos/dave_qos_participant.h"
#include "redevadi/qos/dds_c_qos_participant_threads.h"
#include "test_qos_support.h"

namespace {

// Exercises the event, receiver-pool, database and exclusive-area policies through their C
// functions, comparing results with literal expected values. Policies with a thread block are
// filled by initialize or get_default, changed field by field, passed to the function under test
// and then finalized. The consistency tests run tables of cases, each row starting from a fresh
// default so that only the listed fields can cause a refusal. The conversion tests write a policy
// into a core property and read it back, while the save tests look for fragments in the XML text.
class QosParticipantThreads : public testsupport::HeapCheckedTest {};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Sizes the CPU list and then writes the ids in the order given, so {3, 1} is stored as 3 followed
// by 1. The thread settings must already be initialized, because the existing sequence is resized
// in place. ASSERT_TRUE needs a function returning void and leaves only this helper, so after a
// failed resize the calling test still runs on with its failure recorded.
void setCpus(DDS_ThreadSettings_t &thread, std::initializer_list<DDS_Long> cpus)
{
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&thread.cpu_list, static_cast<DDS_Long>(cpus.size()),
                                          static_cast<DDS_Long>(cpus.size())));
    DDS_Long index = 0;
    for (DDS_Long cpu : cpus) {
        *DDS_LongSeq_get_reference(&thread.cpu_list, index++) = cpu;
    }
}

// Separates the two ways of filling a policy: initialize leaves the thread mask at 0, while
// get_default sets the mask meant for that kind of thread. Code that needs the default thread
// options therefore can't stop at initialize.
TEST_F(QosParticipantThreads, DefaultsAndMasks)
{
    DDS_EventQosPolicy event;
    DDS_EventQosPolicy_initialize(&event);
    EXPECT_EQ(event.thread.mask, 0u);
    EXPECT_EQ(event.initial_count, 256);
    // The same struct goes through get_default without a finalize in between, so the call has to
    // work on an already initialized policy. The pool below reaches get_default with no initialize
    // at all, so it also has to work on a struct that was never set.
    DDS_EventQosPolicy_get_default(&event);
    EXPECT_EQ(event.thread.mask, 0x03u);
    DDS_ReceiverPoolQosPolicy pool;
    DDS_ReceiverPoolQosPolicy_get_default(&pool);
    EXPECT_EQ(pool.thread.mask, 0x03u);
    EXPECT_EQ(pool.buffer_size, DDS_LENGTH_AUTO);
    EXPECT_TRUE(pool.is_timestamp_enabled);
    DDS_DatabaseQosPolicy database;
    DDS_DatabaseQosPolicy_initialize(&database);
    EXPECT_EQ(database.thread.mask, 0u);
    DDS_DatabaseQosPolicy_get_default(&database);
    EXPECT_EQ(database.thread.mask, 0x02u);
    // 10000000 nanoseconds is 10 ms.
    EXPECT_EQ(database.shutdown_cleanup_period.nanosec, 10000000u);
    // The defaults must pass their own consistency checks, since the table tests further down use
    // them as the valid starting point for each row.
    EXPECT_TRUE(DDS_EventQosPolicy_is_consistentI(&event));
    EXPECT_TRUE(DDS_ReceiverPoolQosPolicy_is_consistentI(&pool));
    EXPECT_TRUE(DDS_DatabaseQosPolicy_is_consistentI(&database));
    DDS_EventQosPolicy_finalize(&event);
    DDS_ReceiverPoolQosPolicy_finalize(&pool);
    DDS_DatabaseQosPolicy_finalize(&database);
}

// Checks that copy gives the destination its own CPU list and that equals notices a single changed
// field. The event half adds the null rules of equals.
TEST_F(QosParticipantThreads, CopyEqualsWithCpuList)
{
    DDS_DatabaseQosPolicy a, b;
    DDS_DatabaseQosPolicy_get_default(&a);
    DDS_DatabaseQosPolicy_initialize(&b);
    setCpus(a.thread, {3, 1});
    a.cleanup_period = {5, 0};
    EXPECT_EQ(DDS_DatabaseQosPolicy_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_DatabaseQosPolicy_equals(&a, &b));
    // Two policies sharing one buffer would both try to release it in the finalize calls below,
    // and a later edit of one list would show up in the other.
    EXPECT_NE(a.thread.cpu_list._contiguous_buffer, b.thread.cpu_list._contiguous_buffer);
    b.initial_records = 7;
    EXPECT_FALSE(DDS_DatabaseQosPolicy_equals(&a, &b));
    {
        // The capture lives in its own block so that the line count covers just the copy from a
        // null source. That copy returns null and logs one line naming the src argument.
        testsupport::LogCapture log;
        EXPECT_EQ(DDS_DatabaseQosPolicy_copy(&b, nullptr), nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(contains(log.lines()[0].text, "src"));
    }
    DDS_DatabaseQosPolicy_finalize(&a);
    DDS_DatabaseQosPolicy_finalize(&b);

    DDS_EventQosPolicy e1, e2;
    DDS_EventQosPolicy_get_default(&e1);
    DDS_EventQosPolicy_initialize(&e2);
    // The two differ at least in the thread mask, 0x03 after get_default against 0 after
    // initialize, so the equality after the copy can't come from equal starting values.
    EXPECT_FALSE(DDS_EventQosPolicy_equals(&e1, &e2));
    EXPECT_EQ(DDS_EventQosPolicy_copy(&e2, &e1), &e2);
    EXPECT_TRUE(DDS_EventQosPolicy_equals(&e1, &e2));
    // Two null pointers count as equal, but a policy never equals null.
    EXPECT_TRUE(DDS_EventQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_EventQosPolicy_equals(&e1, nullptr));
    DDS_EventQosPolicy_finalize(&e1);
    DDS_EventQosPolicy_finalize(&e2);
}

// Runs both is_consistentI functions over tables of limits. Each failing row names the field, or
// pair of fields, that the message has to mention, and a valid row carries an empty message.
TEST_F(QosParticipantThreads, EventAndReceiverPoolConsistency)
{
    // A max_count of -1 means unlimited, so 300/-1 passes while 300/200 fails because the initial
    // count exceeds the maximum. Zero is refused for either field, and 1000001 is refused as an
    // initial count even with no maximum.
    struct EventCase {
        DDS_Long initial, max;
        bool expected;
        const char *message;
    } events[] = {
        {300, 200, false, "max_count and initial_count"}, {300, -1, true, ""}, {0, -1, false, "initial_count"},
        {1000001, -1, false, "initial_count"},            {1, 0, false, "max_count"},
    };
    for (const EventCase &c : events) {
        DDS_EventQosPolicy event;
        DDS_EventQosPolicy_get_default(&event);
        event.initial_count = c.initial;
        event.max_count = c.max;
        // The lambda reads the event by reference, so the check has to run before finalize. The
        // last argument labels the row by its values, for example 300/200.
        qostest::expectCheck(qostest::check([&] { return DDS_EventQosPolicy_is_consistentI(&event); }), c.expected,
                             c.message, std::to_string(c.initial) + "/" + std::to_string(c.max));
        DDS_EventQosPolicy_finalize(&event);
    }
    // The alignment has to be a power of two from 1 to 1024: 512 passes, 12 fails for not being a
    // power of two, and 2048 for being too large. The buffer size may be -2 or a positive value up
    // to 1073741824, which is 2 to the 30th, so -1, 0 and one byte more are refused. A thread
    // maximum of -5 is reported against the initial count, 10001 as a field of its own.
    struct PoolCase {
        DDS_Long max_threads, size, alignment;
        bool expected;
        const char *message;
    } pools[] = {
        {-1, -2, 1, true, ""},           {-1, 1073741824, 1024, true, ""},  {-1, -2, 512, true, ""},
        {-1, -2, 2, true, ""},           {-1, -2, 0, false, "alignment"},    {-1, -2, 3, false, "alignment"},
        {-1, -2, 12, false, "alignment"}, {-1, -2, 2048, false, "alignment"}, {-1, -1, 16, false, "buffer_size"},
        {-1, 0, 16, false, "buffer_size"}, {-1, 1073741825, 16, false, "buffer_size"},
        {-5, -2, 16, false, "initial_receive_threads and max_receive_threads"},
        {10001, -2, 16, false, "max_receive_threads"},
    };
    for (const PoolCase &c : pools) {
        DDS_ReceiverPoolQosPolicy pool;
        DDS_ReceiverPoolQosPolicy_get_default(&pool);
        pool.max_receive_threads = c.max_threads;
        pool.buffer_size = c.size;
        pool.buffer_alignment = c.alignment;
        qostest::expectCheck(qostest::check([&] { return DDS_ReceiverPoolQosPolicy_is_consistentI(&pool); }),
                             c.expected, c.message,
                             std::to_string(c.max_threads) + "/" + std::to_string(c.size) + "/" +
                                     std::to_string(c.alignment));
        DDS_ReceiverPoolQosPolicy_finalize(&pool);
    }
}

// Changes one default at a time, except in the row that needs both weak-reference limits, and
// checks that the refusal names the right field.
TEST_F(QosParticipantThreads, DatabaseConsistency)
{
    // The change member is a plain function pointer, which works because the lambdas capture
    // nothing. A new row must keep to that and take its values as literals. Cleanup_period must be
    // finite while shutdown_timeout may be infinite, and the year limit is 31536000 seconds, or
    // 365 days, so one nanosecond more is refused. A weak-reference maximum of 0 is a real limit
    // that an initial value of 1 exceeds, not a way to say unlimited.
    struct Case {
        const char *what;
        void (*change)(DDS_DatabaseQosPolicy &);
        bool expected;
        const char *message;
    } cases[] = {
        {"skiplist 31", [](DDS_DatabaseQosPolicy &d) { d.max_skiplist_level = 31; }, true, ""},
        {"skiplist 32", [](DDS_DatabaseQosPolicy &d) { d.max_skiplist_level = 32; }, false, "max_skiplist_level"},
        {"infinite cleanup", [](DDS_DatabaseQosPolicy &d) { d.cleanup_period = DDS_DURATION_INFINITE; }, false,
         "cleanup_period"},
        {"infinite shutdown timeout", [](DDS_DatabaseQosPolicy &d) { d.shutdown_timeout = DDS_DURATION_INFINITE; },
         true, ""},
        {"negative shutdown timeout", [](DDS_DatabaseQosPolicy &d) { d.shutdown_timeout = {-1, 0}; }, false,
         "shutdown_timeout"},
        {"shutdown cleanup above a year",
         [](DDS_DatabaseQosPolicy &d) { d.shutdown_cleanup_period = {31536000, 1}; }, false,
         "shutdown_cleanup_period"},
        {"records 0", [](DDS_DatabaseQosPolicy &d) { d.initial_records = 0; }, false, "initial_records"},
        {"block 0", [](DDS_DatabaseQosPolicy &d) { d.table_allocation_block_size = 0; }, false,
         "table_allocation_block_size"},
        {"weak above max", [](DDS_DatabaseQosPolicy &d) { d.max_weak_references = 100; }, false,
         "initial_weak_references and max_weak_references"},
        {"weak max 0", [](DDS_DatabaseQosPolicy &d) { d.max_weak_references = 0; d.initial_weak_references = 1; },
         false, "initial_weak_references and max_weak_references"},
        {"weak max -3", [](DDS_DatabaseQosPolicy &d) { d.max_weak_references = -3; }, false, "max_weak_references"},
    };
    for (const Case &c : cases) {
        DDS_DatabaseQosPolicy database;
        DDS_DatabaseQosPolicy_get_default(&database);
        // The change is applied after get_default, which would otherwise overwrite it.
        c.change(database);
        qostest::expectCheck(qostest::check([&] { return DDS_DatabaseQosPolicy_is_consistentI(&database); }),
                             c.expected, c.message, c.what);
        DDS_DatabaseQosPolicy_finalize(&database);
    }
}

// Writes three policies into one shared facade property and reads each back into a second policy.
// The back policies start from initialize rather than get_default, so default masks can only reach
// them through the facade.
TEST_F(QosParticipantThreads, FacadeRoundTrip)
{
    DAVEParticipantFacadeProperty facade {};
    // Presets a bit that the receiver-pool conversion doesn't own, to show later that the
    // conversion changes its own bit and leaves the rest alone.
    facade.threads.receiverFlags = 0x10;
    DDS_EventQosPolicy event, eventBack;
    DDS_EventQosPolicy_get_default(&event);
    DDS_EventQosPolicy_initialize(&eventBack);
    setCpus(event.thread, {2, 0});
    event.initial_count = 9;
    DDS_EventQosPolicy_to_facade_property(&event, &facade);
    // The growth increment comes out as -1 although the policy was only given an initial count of
    // 9, and the thread mask 0x03 becomes the thread options unchanged.
    EXPECT_EQ(facade.threads.eventPoolGrowth.increment, -1);
    EXPECT_EQ(facade.threads.eventThread.options, 0x03u);
    DDS_EventQosPolicy_from_facade_property(&eventBack, &facade);
    EXPECT_TRUE(DDS_EventQosPolicy_equals(&event, &eventBack));

    DDS_ReceiverPoolQosPolicy pool, poolBack;
    DDS_ReceiverPoolQosPolicy_get_default(&pool);
    DDS_ReceiverPoolQosPolicy_initialize(&poolBack);
    pool.is_timestamp_enabled = DDS_BOOLEAN_FALSE;
    pool.buffer_size = 4096;
    DDS_ReceiverPoolQosPolicy_to_facade_property(&pool, &facade);
    // The flag is inverted: disabling timestamps sets bit 0, so 0x10 becomes 0x11.
    EXPECT_EQ(facade.threads.receiverFlags, 0x11u);
    DDS_ReceiverPoolQosPolicy_from_facade_property(&poolBack, &facade);
    EXPECT_TRUE(DDS_ReceiverPoolQosPolicy_equals(&pool, &poolBack));
    pool.is_timestamp_enabled = DDS_BOOLEAN_TRUE;
    DDS_ReceiverPoolQosPolicy_to_facade_property(&pool, &facade);
    // Enabling timestamps again has to clear bit 0 and not merely skip setting it, which brings
    // 0x11 back to 0x10.
    EXPECT_EQ(facade.threads.receiverFlags, 0x10u);

    DDS_DatabaseQosPolicy database, databaseBack;
    DDS_DatabaseQosPolicy_get_default(&database);
    DDS_DatabaseQosPolicy_initialize(&databaseBack);
    // One and a half seconds has both a seconds and a nanoseconds part, so losing either in the
    // conversion would show in the comparison.
    database.shutdown_cleanup_period = {1, 500000000};
    DDS_DatabaseQosPolicy_to_facade_property(&database, &facade);
    DDS_DatabaseQosPolicy_from_facade_property(&databaseBack, &facade);
    EXPECT_EQ(DDS_Duration_compare(&databaseBack.shutdown_cleanup_period, &database.shutdown_cleanup_period), 0);

    DDS_EventQosPolicy_finalize(&event);
    DDS_EventQosPolicy_finalize(&eventBack);
    DDS_ReceiverPoolQosPolicy_finalize(&pool);
    DDS_ReceiverPoolQosPolicy_finalize(&poolBack);
    DDS_DatabaseQosPolicy_finalize(&database);
    DDS_DatabaseQosPolicy_finalize(&databaseBack);
}

// Converts the database policy to the active-database property and back, then checks how
// out-of-range levels and long names are handled.
TEST_F(QosParticipantThreads, ActiveDatabaseRoundTrip)
{
    DDS_DatabaseQosPolicy database, back;
    DDS_DatabaseQosPolicy_get_default(&database);
    // Starting from defaults means a field that the property doesn't carry still matches the
    // source. The fields changed in database, such as the level of 12, have to arrive through the
    // property.
    DDS_DatabaseQosPolicy_get_default(&back);
    setCpus(database.thread, {1});
    database.max_skiplist_level = 12;
    DAVEActiveDatabaseProperty property {};
    DDS_DatabaseQosPolicy_to_active_database_property(&database, &property, "participant-db");
    EXPECT_EQ(property.maxWeakReferences, -1);
    EXPECT_EQ(property.initialTables, -1);
    EXPECT_EQ(property.skipListLevel, 12);
    // The block size and the purge period below come from default values that the test leaves
    // alone.
    EXPECT_EQ(property.tableBlockSize, 48);
    EXPECT_EQ(std::string(property.name), "#####");  // the core refuses a name that does not fit
    EXPECT_EQ(property.purgePeriod.sec, 61);

    // Sets the core's own unlimited constant by hand, so the reverse mapping to
    // DDS_LENGTH_UNLIMITED is tested apart from the value the forward conversion wrote.
    property.maxWeakReferences = DAVE_ACTIVE_DATABASE_WEAK_REFERENCES_UNLIMITED;
    DDS_DatabaseQosPolicy_from_active_database_property(&back, &property);
    EXPECT_EQ(back.max_weak_references, DDS_LENGTH_UNLIMITED);
    EXPECT_TRUE(DDS_DatabaseQosPolicy_equals(&database, &back));

    database.max_skiplist_level = 200;
    DDS_DatabaseQosPolicy_to_active_database_property(&database, &property, "db");
    // A level of 200 is capped at 31, the highest value the consistency check accepts, so the
    // conversion doesn't rely on a consistent policy. The property is reused here, and the short
    // name replaces the earlier one.
    EXPECT_EQ(property.skipListLevel, 31);
    EXPECT_EQ(std::string(property.name), "db");
    DDS_DatabaseQosPolicy_finalize(&database);
    DDS_DatabaseQosPolicy_finalize(&back);
}

// Saving writes the differences from a base policy: a policy equal to its base gives an empty
// text, and a changed field appears with its new value.
TEST_F(QosParticipantThreads, Saves)
{
    DDS_ReceiverPoolQosPolicy pool, base;
    DDS_ReceiverPoolQosPolicy_get_default(&pool);
    DDS_ReceiverPoolQosPolicy_get_default(&base);
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_ReceiverPoolQosPolicy_save(&pool, &base, DDS_BOOLEAN_TRUE, c);
              }).text,
              "");
    pool.is_timestamp_enabled = DDS_BOOLEAN_FALSE;
    pool.buffer_alignment = 32;
    auto saved = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_ReceiverPoolQosPolicy_save(&pool, &base, DDS_BOOLEAN_FALSE, c); });
    EXPECT_TRUE(contains(saved.text, "<buffer_alignment>32</buffer_alignment>")) << saved.text;
    EXPECT_TRUE(contains(saved.text, "<!--")) << saved.text;
    EXPECT_TRUE(contains(saved.text, "is_timestamp_enabled")) << saved.text;
    // Fields still equal to the base must stay out of the text. Streaming the saved text into the
    // expectation shows the whole output when one fails.
    EXPECT_FALSE(contains(saved.text, "initial_receive_threads")) << saved.text;
    EXPECT_FALSE(contains(saved.text, "buffer_size")) << saved.text;
    DDS_ReceiverPoolQosPolicy_finalize(&pool);
    DDS_ReceiverPoolQosPolicy_finalize(&base);

    DDS_EventQosPolicy event;
    DDS_EventQosPolicy_get_default(&event);
    // With a null base there is nothing to compare against, so max_count is written even at its
    // default, and as a symbolic name rather than -1.
    saved = qostest::saveToString(
            [&](VOXXMLSaveContext *c) { DDS_EventQosPolicy_save(&event, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_TRUE(contains(saved.text, "<max_count>LENGTH_UNLIMITED</max_count>")) << saved.text;
    DDS_EventQosPolicy_finalize(&event);

    DDS_DatabaseQosPolicy database, databaseBase;
    DDS_DatabaseQosPolicy_get_default(&database);
    DDS_DatabaseQosPolicy_get_default(&databaseBase);
    database.table_allocation_block_size = 64;
    database.cleanup_period = {5, 0};
    saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_DatabaseQosPolicy_save(&database, &databaseBase, DDS_BOOLEAN_FALSE, c);
    });
    EXPECT_TRUE(contains(saved.text, "<table_allocation_block_size>64</table_allocation_block_size>")) << saved.text;
    EXPECT_TRUE(contains(saved.text, "<cleanup_period>")) << saved.text;
    // The timeout was left at its default, so it must be absent even though its neighbours are
    // written.
    EXPECT_FALSE(contains(saved.text, "shutdown_timeout")) << saved.text;
    DDS_DatabaseQosPolicy_finalize(&database);
    DDS_DatabaseQosPolicy_finalize(&databaseBase);
}

// Saves the same changed policy with the first flag on and then off, the participant and publisher
// forms, and checks the number and place of XML comments in the text.
TEST_F(QosParticipantThreads, ExclusiveAreaSaveCommentForms)
{
    DDS_ExclusiveAreaQosPolicy area, base;
    DDS_ExclusiveAreaQosPolicy_get_default(&area);
    DDS_ExclusiveAreaQosPolicy_get_default(&base);
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_ExclusiveAreaQosPolicy_save(&area, &base, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, c);
              }).text,
              "");
    area.level = 5;
    // Counts occurrences by restarting the search one character past each match, so overlapping
    // matches count too. For the comment opener that gives the plain number of comments.
    auto count = [](const std::string &text, const std::string &part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    const auto participant = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_ExclusiveAreaQosPolicy_save(&area, &base, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, c);
    });
    // Exactly one comment is expected, so a form that wraps each field separately would fail here.
    EXPECT_EQ(count(participant.text, "<!--"), 1u) << participant.text;
    EXPECT_TRUE(contains(participant.text, "<level>5</level>")) << participant.text;
    const auto publisher = qostest::saveToString([&](VOXXMLSaveContext *c) {
        DDS_ExclusiveAreaQosPolicy_save(&area, &base, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, c);
    });
    EXPECT_EQ(count(publisher.text, "<!--"), 1u) << publisher.text;
    // The opening tag has to come before the comment, which puts the comment after the start of
    // the element. If the tag were missing, find would return npos and the comparison would fail;
    // the count above covers a missing comment.
    EXPECT_LT(publisher.text.find("<exclusive_area>"), publisher.text.find("<!--")) << publisher.text;
    EXPECT_TRUE(DDS_ExclusiveAreaQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_ExclusiveAreaQosPolicy_equals(&area, &base));
}

}  // namespace
