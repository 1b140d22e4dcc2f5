// Transport multicast mapping: records, consistency, equality, save and the choice of a reader's
// multicast address.
#include <string>
#include <vector>

#include "redevadi/qos/dds_c_qos_multicast_mapping.h"
#include "common/dds_log.h"
#include "osapi/osapi_heap.h"
#include "redevadi/common/dds_c_string.h"
#include "test_qos_support.h"

namespace {

// The C library's strlen has the mapping function's shape closely enough to stand for one: it
// returns the topic name's length as the index.
constexpr const char *kLibc = "libc.so.6";

// Fixture holding one mapping policy and one settings record. Tests fill the policy through add,
// one record at a time, and read the outcome through choose, which writes into settings_. The
// order of the add calls matters, because the first record whose topic expression matches decides
// the result. The log mask is widened for the length of a test and put back afterwards.
class MulticastMapping : public testsupport::HeapCheckedTest {
protected:
    void SetUp() override
    {
        // The base setup runs first here and its teardown runs last below, so the strings of
        // policy_ and settings_ are allocated and freed between the two base calls.
        HeapCheckedTest::SetUp();
        DDS_TransportMulticastMappingQosPolicy_initialize(&policy_);
        DDS_TransportMulticastSettings_t_initialize(&settings_);
        savedMask_ = DDSLog_g_instrumentationMask;
        // The warning bit is added to the bits already set, so levels that were on stay on. The
        // mask is a global variable: left changed, it would alter what later tests log.
        DDSLog_g_instrumentationMask |= VOX_LOG_BIT_WARN;
    }
    void TearDown() override
    {
        DDSLog_g_instrumentationMask = savedMask_;
        DDS_TransportMulticastSettings_t_finalize(&settings_);
        DDS_TransportMulticastMappingQosPolicy_finalize(&policy_);
        HeapCheckedTest::TearDown();
    }
    // Appends one record. A null argument leaves the matching string null, which is how tests
    // build incomplete records; without dll and symbol the record names no mapping function.
    void add(const char *addresses, const char *topics, const char *dll = nullptr, const char *symbol = nullptr)
    {
        const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(&policy_.value);
        // The old length is the index of the new record: with two records present the length grows
        // to 3 and index 2 is filled. A failed ASSERT returns from add but not from the calling
        // test.
        ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&policy_.value, length + 1, length + 1));
        DDS_TransportMulticastMapping_t *entry = DDS_TransportMulticastMappingSeq_get_reference(&policy_.value, length);
        // The strings are duplicated because a record owns heap strings that DDS_String_free can
        // release; a literal must not end up there.
        entry->addresses = addresses != nullptr ? DDS_String_dup(addresses) : nullptr;
        entry->topic_expression = topics != nullptr ? DDS_String_dup(topics) : nullptr;
        entry->mapping_function.dll = dll != nullptr ? DDS_String_dup(dll) : nullptr;
        entry->mapping_function.function_name = symbol != nullptr ? DDS_String_dup(symbol) : nullptr;
    }
    // The chosen address, or "" with the result when the choice fails.
    std::string choose(const char *topic, DDS_ReturnCode_t expected = DDS_RETCODE_OK)
    {
        // The address from the previous call is freed and cleared first, so a failed choice cannot
        // hand back an older result.
        DDS_String_free(settings_.receive_address);
        settings_.receive_address = nullptr;
        // EXPECT rather than ASSERT, because the fatal form returns without a value and would not
        // compile in a function that returns a string.
        EXPECT_EQ(DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(&policy_, topic, &settings_),
                  expected)
                << topic;
        return settings_.receive_address != nullptr ? settings_.receive_address : "";
    }

    DDS_TransportMulticastMappingQosPolicy policy_ {};
    DDS_TransportMulticastSettings_t settings_ {};

private:
    uint32_t savedMask_ = 0;
};

TEST_F(MulticastMapping, DigestChoosesTheAddress)
{
    // Topic "abc" fits all three expressions, "abd" the last two and "zzz" just the last, so the
    // third number of the address tells which record was used.
    add("239.255.1.1,239.255.1.2,239.255.1.3", "abc");
    add("239.255.2.1-239.255.2.4", "a*");
    add("239.255.3.1", "*");
    EXPECT_EQ(choose("abc"), "239.255.1.2");  // index 1 of 3
    // rfind with position 0 is a prefix test. Which of the four addresses the digest picks is left
    // open here.
    EXPECT_EQ(choose("abd").rfind("239.255.2.", 0), 0u);  // "a*" matches: one of its range
    EXPECT_EQ(choose("zzz"), "239.255.3.1");  // one address: always index 0

    // The digest example with four addresses: index 2.
    DDS_TransportMulticastMappingQosPolicy_finalize(&policy_);
    // The policy starts over empty, since the first of the old records would otherwise still match
    // "abc" and decide the result.
    DDS_TransportMulticastMappingQosPolicy_initialize(&policy_);
    // The expression is a comma-separated list whose second item matches despite the blank before
    // it. The range stands for four addresses, so index 2 is 239.255.2.3. With three addresses the
    // same topic gave index 1: the index depends on the address count.
    add("239.255.2.1-239.255.2.4", "other, abc");
    EXPECT_EQ(choose("abc"), "239.255.2.3");
}

TEST_F(MulticastMapping, NoMatchAndEmptyLists)
{
    {
        testsupport::LogCapture log;
        EXPECT_EQ(choose("abc", DDS_RETCODE_ERROR), "");
        EXPECT_TRUE(log.contains(": topic does not match any topic_expression"));
    }
    // The first matching entry ends the search, even without addresses.
    add(nullptr, "abc");
    // This record would match too, so the failed choice below shows that the search stopped at the
    // record before it.
    add("239.255.0.1", "*");
    {
        testsupport::LogCapture log;
        EXPECT_EQ(choose("abc", DDS_RETCODE_ERROR), "");
        EXPECT_TRUE(log.contains(": topic does not match any topic_expression"));
    }
    // A valid list of no address: consistent, but nothing to choose (silently).
    DDS_TransportMulticastMappingQosPolicy_finalize(&policy_);
    DDS_TransportMulticastMappingQosPolicy_initialize(&policy_);
    add("", "abc");
    EXPECT_TRUE(DDS_TransportMulticastMappingQosPolicy_is_consistentI(&policy_));
    // Capturing begins after the consistency check, so the lines examined belong to the choice
    // alone.
    testsupport::LogCapture log;
    EXPECT_EQ(choose("abc", DDS_RETCODE_ERROR), "");
    EXPECT_TRUE(log.lines().empty());
}

// The mapping function's return value is a zero-based index into the address list and must be
// below the address count. With strlen the topic's length selects the address: "ab" gives 2, the
// third of three, while "abc" gives 3 and is refused.
TEST_F(MulticastMapping, MappingFunctionFromALibrary)
{
    add("239.255.1.1,239.255.1.2,239.255.1.3", "*", kLibc, "strlen");
    EXPECT_EQ(choose("ab"), "239.255.1.3");  // the last index is valid
    EXPECT_EQ(choose(""), "239.255.1.1");
    struct Case {
        const char *dll;
        const char *symbol;
        const char *topic;
        const char *message;
    } cases[] = {
        {kLibc, "strlen", "abc", "plugin function returned invalid value"},  // the count itself
        {"libno_such_mapping_library.so", "map", "a", "load plugin shared library library"},
        {kLibc, "no_such_mapping_function", "a", "load plugin's create function from library"},
    };
    // The cases rewrite record 0 in place. Its expression "*" matches first, so a record appended
    // after it would not be reached.
    for (const Case &c : cases) {
        DDS_TransportMulticastMapping_t *entry = DDS_TransportMulticastMappingSeq_get_reference(&policy_.value, 0);
        DDS_String_replace(&entry->mapping_function.dll, c.dll);
        DDS_String_replace(&entry->mapping_function.function_name, c.symbol);
        // A new capture for each case keeps a message of an earlier case from satisfying this one.
        testsupport::LogCapture log;
        EXPECT_EQ(choose(c.topic, DDS_RETCODE_ERROR), "") << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.joined();
    }
    // Only one of the two names: the digest, no library.
    DDS_TransportMulticastMapping_t *entry = DDS_TransportMulticastMappingSeq_get_reference(&policy_.value, 0);
    // The name is freed and then cleared so that finalizing the policy does not release it again.
    // The library name stays, and the choice falls back to the digest, with the same index 1 of 3
    // as in the first test.
    DDS_String_free(entry->mapping_function.function_name);
    entry->mapping_function.function_name = nullptr;
    EXPECT_EQ(choose("abc"), "239.255.1.2");
}

// Consistency covers more than the texts. When both names are given, the check opens the library
// and looks up the function, so the result depends on what can be loaded on the machine.
TEST_F(MulticastMapping, ConsistencyChecksTextsAndLoadsTheFunction)
{
    struct Case {
        const char *addresses;
        const char *topics;
        const char *dll;
        const char *symbol;
        bool expected;
        const char *message;
    } cases[] = {
        {"239.255.0.1", "*", nullptr, nullptr, true, ""},
        {"239.255.0.1", "*", kLibc, "strlen", true, ""},
        // Only one of the two names: no library is named, nothing is opened.
        {"239.255.0.1", "*", "/nonexistent/libmapping.so", nullptr, true, ""},
        {"239.255.0.1", nullptr, nullptr, nullptr, false, "topic_expression cannot be null"},
        {nullptr, "*", nullptr, nullptr, false, "addresses string cannot be null"},
        {"239.255.0.x", "*", nullptr, nullptr, false, "incorrect addresses string"},
        {"239.255.0.1", "*", "/nonexistent/libmapping.so", "map", false, "load plugin shared library library"},
        {"239.255.0.1", "*", "", "map", false, "load plugin shared library library"},
        {"239.255.0.1", "*", kLibc, "no_such_mapping_function", false, "load plugin's create function from library"},
        {"239.255.0.1", "*", kLibc, "", false, "load plugin's create function from library"},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty policy; a bad record left by an earlier case would make
        // the later ones fail too.
        DDS_TransportMulticastMappingQosPolicy_finalize(&policy_);
        DDS_TransportMulticastMappingQosPolicy_initialize(&policy_);
        add(c.addresses, c.topics, c.dll, c.symbol);
        qostest::expectCheck(
                qostest::check([&] { return DDS_TransportMulticastMappingQosPolicy_is_consistentI(&policy_); }),
                c.expected, c.message, c.message);
    }
}

TEST_F(MulticastMapping, CopyWithoutMemoryFails)
{
    add("239.255.0.1", "a*", "libmapping.so", "map");
    DDS_TransportMulticastMapping_t entry;
    DDS_TransportMulticastMapping_t_initialize(&entry);
    // The source record was built before this point and is complete, so the failures below come
    // from the copy's own allocations.
    VOXOsapiHeap_injectFailures(0, 1000);
    EXPECT_FALSE(DDS_TransportMulticastMapping_t_copy(&entry, DDS_TransportMulticastMappingSeq_get_reference(&policy_.value, 0)));
    DDS_TransportMulticastMappingQosPolicy copy;
    // The second target is initialized while allocations still fail, so initializing must leave a
    // usable empty policy without needing memory.
    DDS_TransportMulticastMappingQosPolicy_initialize(&copy);
    EXPECT_EQ(DDS_TransportMulticastMappingQosPolicy_copy(&copy, &policy_), nullptr);
    // Allocation works again before anything is released. Both targets are finalized although
    // their copies failed, so a copy that stops halfway must leave strings that finalize can
    // handle.
    VOXOsapiHeap_injectFailures(0, 0);
    DDS_TransportMulticastMapping_t_finalize(&entry);
    DDS_TransportMulticastMappingQosPolicy_finalize(&copy);
}

TEST_F(MulticastMapping, CopyEqualsAndSave)
{
    add("239.255.0.1", "a*", "libmapping.so", "map");
    // A record of null strings checks that copy, comparison and save accept missing texts.
    add(nullptr, nullptr);
    DDS_TransportMulticastMappingQosPolicy copy;
    DDS_TransportMulticastMappingQosPolicy_initialize(&copy);
    ASSERT_EQ(DDS_TransportMulticastMappingQosPolicy_copy(&copy, &policy_), &copy);
    EXPECT_TRUE(DDS_TransportMulticastMappingQosPolicy_equals(&copy, &policy_));
    // The policy equals its base, so nothing is written; with a null base below, every record is
    // written.
    EXPECT_EQ(qostest::saveToString([&](VOXXMLSaveContext *c) {
                  DDS_TransportMulticastMappingQosPolicy_save(&copy, &policy_, c);
              }).text,
              "");
    const std::string saved = qostest::saveToString([&](VOXXMLSaveContext *c) {
                                  DDS_TransportMulticastMappingQosPolicy_save(&copy, nullptr, c);
                              }).text;
    EXPECT_NE(saved.find("<dll>libmapping.so</dll>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<topic_expression>a*</topic_expression>"), std::string::npos) << saved;
    // The entry of NULL strings is an element with only an empty mapping_function.
    const std::size_t second = saved.find("<element>", saved.find("</element>"));
    // Without a second element substr would be called with npos and throw, so the test stops here
    // instead.
    ASSERT_NE(second, std::string::npos) << saved;
    const std::string tail = saved.substr(second);
    EXPECT_EQ(tail.find("addresses"), std::string::npos) << tail;
    EXPECT_NE(tail.find("<mapping_function>"), std::string::npos) << tail;

    // A different entry: unequal, silently; a different length: reported when asked.
    DDS_String_replace(&DDS_TransportMulticastMappingSeq_get_reference(&copy.value, 0)->mapping_function.dll, "x");
    // Reporting is requested with DDS_BOOLEAN_TRUE, yet a difference inside a record produces no
    // message.
    auto checked = qostest::check(
            [&] { return DDS_TransportMulticastMappingQosPolicy_is_equalI(&copy, &policy_, DDS_BOOLEAN_TRUE); });
    EXPECT_FALSE(checked.result);
    EXPECT_TRUE(checked.lines.empty());
    // The copy shrinks to one record against two in policy_. Record 0 still differs in its dll,
    // but what gets reported is the length.
    ASSERT_TRUE(DDS_TransportMulticastMappingSeq_set_length(&copy.value, 1));
    qostest::expectCheck(qostest::check([&] {
                             return DDS_TransportMulticastMappingQosPolicy_is_equalI(&copy, &policy_,
                                                                                     DDS_BOOLEAN_TRUE);
                         }),
                         false, "sequence length", "length");
    // The same pair compared through equals gives no message even for the length.
    checked = qostest::check([&] { return DDS_TransportMulticastMappingQosPolicy_equals(&copy, &policy_); });
    EXPECT_TRUE(checked.lines.empty());
    DDS_TransportMulticastMappingQosPolicy_finalize(&copy);
}

}  // namespace
