// Type consistency between two participants of this library: a reader's type-consistency policy
// decides whether a writer of another, assignable type matches it, samples then arrive with the
// reader's type (a member the writer lacks takes its default, a member the reader lacks is
// skipped), and a type the reader cannot take is reported as an incompatible type-consistency
// policy on both sides. The types are given as TypeCodes through dynamic-data type supports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cdr/cdr_typecode_record.h"
#include "redevadi.h"
#include "subscription_fixture.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Passed as the member id of the dynamic-data calls below, so that members are looked up by name
// and the tests need not know the ids that automatic numbering gives.
constexpr DDS_DynamicDataMemberId kNoId = DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED;

/* The forms of struct "Shape" the tests give each side. */
enum class Form {
    // Short is a prefix of Long: the two agree on id and label, and Long adds one trailing member.
    // That makes them assignable in both directions as long as coercion is allowed.
    Short,          // appendable { @key long id; string<32> label; }
    Long,           // appendable { @key long id; string<32> label; long size; }
    // Same member names and positions as Short, but label is a number here, so no default or
    // skipped member can bridge the difference.
    LabelIsLong,    // appendable { @key long id; long label; }
    // The final pair repeats Short and Long member for member. Only the extensibility differs, so
    // a refusal of this pair comes from the types being final.
    FinalShort,     // final { @key long id; string<32> label; }
    FinalLong,      // final { @key long id; string<32> label; long size; }
};

// Holds two participants in one process: index 0 has the readers and index 1 the writers, so
// endpoints learn of each other through discovery. The fixture also owns the type codes and type
// supports the helpers create, so a test need not free them even when it ends early on an ASSERT.
class TypeConsistencyTest : public ::testing::Test {
protected:
    // Runs before each test. A failed ASSERT returns from here at once, but googletest still calls
    // TearDown, so the members record how far the setup came.
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos_), DDS_RETCODE_OK);
        // Set only after initialize succeeded, because TearDown must not finalize a QoS that was
        // never initialized.
        qosInitialized_ = true;
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos_), DDS_RETCODE_OK);
        // An empty list means no multicast address is listened on, so discovery depends on the
        // unicast peer set next.
        ASSERT_TRUE(DDS_StringSeq_set_length(&qos_.discovery.multicast_receive_addresses, 0));
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos_.discovery.initial_peers, 1, 1));
        // The single initial peer is on the loopback interface, so the two participants look for
        // each other on this host. The string already in the sequence element is replaced, not
        // just overwritten, so that its memory is handled.
        DDS_String_replace(DDS_StringSeq_get_reference(&qos_.discovery.initial_peers, 0), "9@127.0.0.1");
        // UDPv4 is the one builtin transport enabled, which fits the UDP peer address above.
        qos_.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        // The loop variable is a reference to the array element, so the new participant lands in
        // participants_. If the second creation fails, the first is already stored there and
        // TearDown deletes it.
        for (DDS_DomainParticipant *&p : participants_) {
            p = DDS_DomainParticipantFactory_create_participant(factory_, subtest::testDomain(), &qos_, nullptr, 0);
            ASSERT_NE(p, nullptr);
        }
    }

    // Undoes the setup from the users down to what they use: entities and participants first, then
    // the type supports registered with them, then the type codes the supports were made from.
    void TearDown() override
    {
        for (DDS_DomainParticipant *p : participants_) {
            // Null when SetUp stopped before creating this participant.
            if (p != nullptr) {
                // A participant can be deleted only once it is empty, so its topics, readers and
                // writers go first. Tests that clean up after each round come here with nothing
                // left, which is still a success.
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        for (DDS_DynamicDataTypeSupport *s : supports_) {
            DDS_DynamicDataTypeSupport_delete(s);
        }
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        // Reverse order of creation: a type code is built after the ones it refers to, so the
        // struct goes before its string, and an outer alias before the inner one.
        for (auto it = types_.rbegin(); it != types_.rend(); ++it) {
            DDS_TypeCodeFactory_delete_tc(tcf, *it, nullptr);
        }
        if (qosInitialized_) {
            DDS_DomainParticipantQos_finalize(&qos_);
        }
    }

    // Builds the struct for a form and records its type codes in types_, so the caller gets a
    // borrowed pointer that lives until TearDown. The name is given by the caller because both
    // sides of a round must use the same one, even when their members differ.
    DDS_TypeCode *typeOf(Form form, const std::string &name)
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // Separates the two final forms from the rest; the other three are appendable, which the
        // API calls extensible.
        const bool final = form == Form::FinalShort || form == Form::FinalLong;
        DDS_TypeCode *label = DDS_TypeCodeFactory_create_string_tc(tcf, 32, &ex);
        // Stored before the struct that may refer to it, which gives the right order for the
        // reverse deletion in TearDown.
        types_.push_back(label);
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(
                tcf, name.c_str(), final ? DDS_FINAL_EXTENSIBILITY : DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
        types_.push_back(tc);
        // Member ids are assigned automatically in the order the members are added, so id, label
        // and size have the same ids in each form that has them. Changing the order here would
        // change which members correspond between the two sides.
        DDS_TypeCode_add_member(tc, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
        DDS_TypeCode_add_member(tc, "label", DDS_TYPECODE_MEMBER_ID_AUTO,
                                form == Form::LabelIsLong ? &DDS_g_tc_long : label, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        // size is added last, so a Short type differs from a Long one at the end and not in the
        // middle.
        if (form == Form::Long || form == Form::FinalLong) {
            DDS_TypeCode_add_member(tc, "size", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long,
                                    DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        }
        EXPECT_EQ(ex, DDS_EXCEPTION_NONE);
        return tc;
    }

    /* Registers the form under the type name of the current round with participant `side` (0
     * reads, 1 writes) and makes the topic of that round there. */
    DDS_Topic *topicOf(int side, Form form)
    {
        // Both sides of a round get the same type name, for example Shape2 in round 2, so the
        // decision about a match rests on the structure of the types and not on their names.
        const std::string name = "Shape" + std::to_string(round_);
        return topicWith(side, typeOf(form, name), name);
    }

    /* Registers `type` under `name` with participant `side` and makes the topic of the round. */
    DDS_Topic *topicWith(int side, DDS_TypeCode *type, const std::string &name)
    {
        // The support is made from the type code as it is at this point, so a test that changes
        // annotations of the type does so before calling topicWith.
        DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        EXPECT_NE(support, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // by the EXPECT and null is returned for the caller to check.
        if (support == nullptr) {
            return nullptr;
        }
        // Stored before the registration, so the support is deleted in TearDown even if
        // registering fails. It has to outlive the participant's use of it, which is why it is not
        // deleted here.
        supports_.push_back(support);
        EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support, participants_[side], name.c_str()),
                  DDS_RETCODE_OK);
        // Reader and writer can meet only on the same topic name. In round 1 both sides use
        // Assignable1 with type Shape1 or Pair1.
        const std::string topic = "Assignable" + std::to_string(round_);
        return DDS_DomainParticipant_create_topic(participants_[side], topic.c_str(), name.c_str(),
                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    }

    /* `representation` AUTO leaves the reader's default list; anything else is its only entry. */
    DDS_DynamicDataReader *createReader(Form form, DDS_TypeConsistencyKind kind,
                                        DDS_DataRepresentationId_t representation = DDS_AUTO_DATA_REPRESENTATION)
    {
        // Makes the type, its registration and the topic anew, so a second reader in the same
        // round would register the same name again. The tests create one reader per round.
        DDS_Topic *topic = topicOf(0, form);
        if (topic == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        std::memcpy(&qos, &DDS_DATAREADER_QOS_DEFAULT, sizeof(qos));
        DDS_DataReaderQos_initialize(&qos);
        DDS_DomainParticipant_get_default_datareader_qos(participants_[0], &qos);
        // Reliable delivery and a history that keeps all samples let takeSamples insist on an
        // unbroken run of ids, with none lost or replaced before it is taken.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // The other fields of the type-consistency policy keep the participant's defaults; tests
        // that need to set them pass a whole policy to readerOf instead.
        qos.type_consistency.kind = kind;
        // With AUTO the sequence is left as the default QoS has it. Otherwise the sequence is
        // given length 1 and its one entry is set, so the reader asks for exactly that encoding.
        if (representation != DDS_AUTO_DATA_REPRESENTATION) {
            EXPECT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1));
            *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = representation;
        }
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participants_[0], DDS_Topic_as_topicdescription(topic), &qos, nullptr, DDS_STATUS_MASK_NONE);
        // Finalized whether or not the creation worked, since the sequence set above belongs to
        // this local QoS. The caller checks the reader for null.
        DDS_DataReaderQos_finalize(&qos);
        return DDS_DynamicDataReader_narrow(reader);
    }

    DDS_DynamicDataWriter *createWriter(Form form, DDS_DataRepresentationId_t representation)
    {
        // The writer's counterpart of createReader, at participant 1. Both must be called in the
        // same round, before round_ is advanced, or the topics differ and the endpoints never
        // meet.
        DDS_Topic *topic = topicOf(1, form);
        return topic != nullptr ? DDS_DynamicDataWriter_narrow(reliableWriter(topic, representation)) : nullptr;
    }

    /* A reliable KEEP_ALL writer of `topic` at participant 1; `representation` AUTO leaves the
     * default list, anything else is its only entry. */
    DDS_DataWriter *reliableWriter(DDS_Topic *topic, DDS_DataRepresentationId_t representation)
    {
        // Takes a ready topic and not a form, so that tests can use it with types they build or
        // change themselves. It serves the Shape tests and the Pair tests alike.
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_DomainParticipant_get_default_datawriter_qos(participants_[1], &qos);
        // A reliable reader does not match a best-effort writer, so a weaker kind here would bring
        // in a reliability mismatch beside the policy under test.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // Same convention as in createReader: AUTO keeps the default list, anything else becomes a
        // list of one entry.
        if (representation != DDS_AUTO_DATA_REPRESENTATION) {
            EXPECT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1));
            *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = representation;
        }
        DDS_DataWriter *writer =
                DDS_DomainParticipant_create_datawriter(participants_[1], topic, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    // Meant to be polled. It looks at current_count, which reading the status does not reset,
    // unlike the change counters. A status that cannot be read counts as not matched.
    static bool matched(DDS_DynamicDataWriter *writer)
    {
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
               status.current_count >= 1;
    }

    /* Writes samples 1..count: label "s<id>", and size 100 * id when the writer's type has it. */
    static void writeSamples(DDS_DynamicDataWriter *writer, int count, bool withSize)
    {
        // Ids start at 1 because takeSamples compares each id with its running count. For id 2 the
        // sample is label s2 and, with a size member, size 200. Since id is the key, each sample
        // is also an instance of its own.
        for (int id = 1; id <= count; ++id) {
            DDS_DynamicData *sample = DDS_DynamicDataWriter_create_data_w_property(writer, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
            // Ends this helper only, not the test that called it; the test then fails on the
            // recorded failure and on the missing samples.
            ASSERT_NE(sample, nullptr);
            const std::string label = "s" + std::to_string(id);
            EXPECT_EQ(DDS_DynamicData_set_long(sample, "id", kNoId, id), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DynamicData_set_string(sample, "label", kNoId, label.c_str()), DDS_RETCODE_OK);
            // The flag must follow the writer's type: setting size on a type without that member
            // would fail the check.
            if (withSize) {
                EXPECT_EQ(DDS_DynamicData_set_long(sample, "size", kNoId, 100 * id), DDS_RETCODE_OK);
            }
            // The nil handle leaves it to the writer to find the instance from the key in the
            // sample.
            EXPECT_EQ(DDS_DynamicDataWriter_write(writer, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
            // The sample goes back to the writer that created it, once per round of the loop, so
            // none is held after the write.
            EXPECT_TRUE(DDS_DynamicDataWriter_delete_data(writer, sample));
        }
    }

    /* Takes until `count` valid samples came or the time is up; each must be sample id as
     * writeSamples made it, seen through the reader's type (size 0 when the writer had none). */
    static int takeSamples(DDS_DynamicDataReader *reader, int count, bool readerHasSize, bool writerHasSize)
    {
        // Lives outside the lambda and is captured by reference, so the count continues when the
        // samples arrive over several takes.
        int received = 0;
        waitUntil(
                [&] {
                    DDS_DynamicDataSeq samples = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    // The sequences start empty, so a take fills them with samples on loan. When
                    // nothing has arrived yet, the call returns another code, no loan is made and
                    // the predicate is tried again.
                    if (DDS_DynamicDataReader_take(reader, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                        for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&samples); ++i) {
                            // Samples without valid data only report a change of instance state;
                            // they carry no members to compare and must not advance the count.
                            if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                                continue;
                            }
                            DDS_DynamicData *sample = DDS_DynamicDataSeq_get_reference(&samples, i);
                            ++received;
                            DDS_Long id = 0;
                            EXPECT_EQ(DDS_DynamicData_get_long(sample, &id, "id", kNoId), DDS_RETCODE_OK);
                            // received was raised just before, so the first valid sample must have
                            // id 1, the second id 2 and so on. A lost, repeated or reordered
                            // sample fails here.
                            EXPECT_EQ(id, received);
                            // A null pointer asks the call to allocate the string, which is why it
                            // is freed below. The label is compared by content, with null taken as
                            // an empty string so that a failed read gives a test failure and not a
                            // crash.
                            char *label = nullptr;
                            DDS_UnsignedLong size = 0;
                            EXPECT_EQ(DDS_DynamicData_get_string(sample, &label, &size, "label", kNoId), DDS_RETCODE_OK);
                            EXPECT_EQ(std::string(label != nullptr ? label : ""), "s" + std::to_string(id));
                            DDS_String_free(label);
                            if (readerHasSize) {
                                // Starts at a value no sample has, so an untouched variable cannot
                                // pass for the default of 0.
                                DDS_Long value = -1;
                                EXPECT_EQ(DDS_DynamicData_get_long(sample, &value, "size", kNoId), DDS_RETCODE_OK);
                                // For id 3 the size must be 300 if the writer's type has the
                                // member. If it does not, the reader fills it in as 0. The id is
                                // printed to tell which sample failed.
                                EXPECT_EQ(value, writerHasSize ? 100 * id : 0) << id;
                            }
                        }
                        // The loan must be returned before the two sequences are finalized, and
                        // with the same pair of sequences that the take filled.
                        EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader, &samples, &infos), DDS_RETCODE_OK);
                    }
                    DDS_DynamicDataSeq_finalize(&samples);
                    DDS_SampleInfoSeq_finalize(&infos);
                    // A take may bring more than was asked for, so the test is not for equality;
                    // the caller compares the returned total and notices a surplus as well as a
                    // shortfall.
                    return received >= count;
                },
                30s, 5ms);
        return received;
    }

    // Starts at 0 in each test, because googletest makes a new fixture object per test. Tests with
    // several rounds raise it after deleting the entities of the round.
    int round_ = 0;  // names the type and topic: each round of a test has its own
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantQos qos_ {};
    bool qosInitialized_ = false;
    DDS_DomainParticipant *participants_[2] = {};
    std::vector<DDS_DynamicDataTypeSupport *> supports_;
    // Owns the type codes in creation order; that order matters for the deletion in TearDown. The
    // builtin ones such as the long type are not put here, since they are not created by the
    // tests.
    std::vector<DDS_TypeCode *> types_;
};

/* The policies of a status's list that were counted, with their counts. */
using Counts = std::vector<std::pair<DDS_QosPolicyId_t, DDS_Long>>;
Counts countOf(DDS_QosPolicyCountSeq &policies)
{
    Counts counted;
    for (DDS_Long i = 0; i < DDS_QosPolicyCountSeq_get_length(&policies); ++i) {
        const DDS_QosPolicyCount *p = DDS_QosPolicyCountSeq_get_reference(&policies, i);
        // Entries with a count of 0 are left out and the list order is kept. Comparing the result
        // with a list of one pair therefore also proves that no other policy was counted.
        if (p->count > 0) {
            counted.emplace_back(p->policy_id, p->count);
        }
    }
    return counted;
}

// One parameter set of the suite below. The text becomes part of the test name, so it must be
// unique and made of letters, digits and underscores, which googletest requires.
struct Assignable {
    const char *what;
    Form reader;
    Form writer;
    DDS_DataRepresentationId_t representation;
};

// Found by googletest through argument lookup, so it must stay in the namespace of the struct.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Assignable &a, std::ostream *os)
{
    *os << a.what;
}

class AssignableTypes : public TypeConsistencyTest, public ::testing::WithParamInterface<Assignable> {};

/* Under the default policy (AUTO: coercion allowed) a writer whose appendable type lacks the
 * reader's trailing member, or has one more, matches; the samples arrive in either encoding. */
TEST_P(AssignableTypes, MatchAndDeliverUnderTheDefaultPolicy)
{
    const Assignable &c = GetParam();
    constexpr int kCount = 3;
    // AUTO is passed explicitly as the kind, while the reader's representation list stays at its
    // default so that it accepts both encodings of the parameter table.
    DDS_DynamicDataReader *reader = createReader(c.reader, DDS_AUTO_TYPE_COERCION);
    ASSERT_NE(reader, nullptr);
    DDS_DynamicDataWriter *writer = createWriter(c.writer, c.representation);
    ASSERT_NE(writer, nullptr);
    // Durability is not set by the helpers, so samples written before the match might never reach
    // the reader. The match is therefore required before anything is written.
    ASSERT_TRUE(waitUntil([&] { return matched(writer); }, 30s));
    // Among the forms used in this suite, Long is the one with a size member, so the comparison
    // with it yields both flags. With a Long reader and a Short writer, size is not written and is
    // expected to read as 0.
    writeSamples(writer, kCount, c.writer == Form::Long);
    EXPECT_EQ(takeSamples(reader, kCount, c.reader == Form::Long, c.writer == Form::Long), kCount);
}

// Two directions of the missing member, each in both encodings, give four tests. The last argument
// turns the text of a parameter into the test name.
INSTANTIATE_TEST_SUITE_P(
        TypeConsistency, AssignableTypes,
        ::testing::Values(Assignable{"ReaderHasATrailingMemberXcdr", Form::Long, Form::Short, DDS_XCDR_DATA_REPRESENTATION},
                          Assignable{"ReaderHasATrailingMemberXcdr2", Form::Long, Form::Short, DDS_XCDR2_DATA_REPRESENTATION},
                          Assignable{"WriterHasATrailingMemberXcdr", Form::Short, Form::Long, DDS_XCDR_DATA_REPRESENTATION},
                          Assignable{"WriterHasATrailingMemberXcdr2", Form::Short, Form::Long,
                                     DDS_XCDR2_DATA_REPRESENTATION}),
        [](const ::testing::TestParamInfo<Assignable> &info) { return std::string(info.param.what); });

/* Types the reader must not take: with coercion disallowed, any other type; otherwise a member
 * whose type changed or a final type with another member count. Neither side matches, and both
 * report the type-consistency policy as the incompatible one. */
TEST_F(TypeConsistencyTest, TypesTheReaderCannotTakeAreReportedAsTypeConsistency)
{
    struct Case {
        const char *what;
        Form reader;
        Form writer;
        DDS_TypeConsistencyKind kind;
    };
    // The first two rows use pairs that match under the default policy, so the refusal comes from
    // the kind alone. The third allows coercion and still must fail, because a string cannot
    // become a long. The fourth fails because final types cannot gain or lose members.
    const Case cases[] = {
        {"coercion disallowed, reader has a trailing member", Form::Long, Form::Short, DDS_DISALLOW_TYPE_COERCION},
        {"coercion disallowed, writer has a trailing member", Form::Short, Form::Long, DDS_DISALLOW_TYPE_COERCION},
        {"a member's type changed", Form::Short, Form::LabelIsLong, DDS_ALLOW_TYPE_COERCION},
        {"final types of other member counts", Form::FinalLong, Form::FinalShort, DDS_AUTO_TYPE_COERCION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_DynamicDataReader *reader = createReader(c.reader, c.kind);
        ASSERT_NE(reader, nullptr);
        // The writer uses an encoding that a reader with the default list accepts, so the
        // representation policy gives no second reason for a mismatch.
        DDS_DynamicDataWriter *writer = createWriter(c.writer, DDS_XCDR2_DATA_REPRESENTATION);
        ASSERT_NE(writer, nullptr);
        DDS_RequestedIncompatibleQosStatus requested;
        DDS_RequestedIncompatibleQosStatus_initialize(&requested);
        // The reader finds the mismatch only after discovery has brought the writer's
        // announcement, so the status is polled. The same status object is filled again at each
        // try and finalized once at the end.
        EXPECT_TRUE(waitUntil(
                [&] {
                    return DDS_DataReader_get_requested_incompatible_qos_status(reader,
                                                                               &requested) == DDS_RETCODE_OK &&
                           requested.total_count >= 1;
                },
                30s));
        EXPECT_EQ(requested.last_policy_id, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID);
        // Requires a single counted policy with a count of 1, so a second mismatch or a repeated
        // report fails the test.
        EXPECT_EQ(countOf(requested.policies), (Counts{{DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID, 1}}));
        DDS_RequestedIncompatibleQosStatus_finalize(&requested);
        DDS_OfferedIncompatibleQosStatus offered;
        DDS_OfferedIncompatibleQosStatus_initialize(&offered);
        // Waited for separately, because the writer's participant reaches its own verdict and may
        // do so later than the reader's.
        EXPECT_TRUE(waitUntil(
                [&] {
                    return DDS_DataWriter_get_offered_incompatible_qos_status(writer,
                                                                             &offered) == DDS_RETCODE_OK &&
                           offered.total_count >= 1;
                },
                30s));
        EXPECT_EQ(offered.last_policy_id, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID);
        EXPECT_EQ(countOf(offered.policies), (Counts{{DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID, 1}}));
        DDS_OfferedIncompatibleQosStatus_finalize(&offered);
        // Checked after both sides have reported the mismatch. Before that, an unmatched writer
        // could just mean that discovery had not finished.
        EXPECT_FALSE(matched(writer));
        /* The next case has endpoints of its own, on a topic and type names of its own. */
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[0]), DDS_RETCODE_OK);
        // Deletes the endpoints and topics but not the type supports and type codes, which the
        // fixture keeps until the end of the test. The participants stay, so discovery between
        // them need not start again.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[1]), DDS_RETCODE_OK);
        ++round_;
    }
}

/* What struct "Pair<round>" holds beside its key `id` on one side of a pair. Deep holds a long
 * behind a chain of aliases nested deeper than a TypeObject may be, so its endpoints announce no
 * type information and only the type names can be compared. */
enum class Holds { Seq5, Seq10, String8, String16, LongA, LongB, LongAB, Color, ColorRenamed, Deep };

// Adds a second family of types and endpoints to the fixture, chosen so that a single flag decides
// each pair. The participants, the round counter and the ownership lists are those of the base
// class.
class ConsistencyFlags : public TypeConsistencyTest {
protected:
    // Hands a new type code to the fixture and passes it through, so it can wrap a creating call
    // within an expression. Call it as types are created, inner before outer, because TearDown
    // deletes in the reverse order.
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        EXPECT_NE(tc, nullptr);
        types_.push_back(tc);
        return tc;
    }

    // Collects the members beside the key first and builds the struct afterwards. Thus the struct
    // is recorded after the types it uses and is deleted before them.
    DDS_TypeCode *pairType(Holds holds, const std::string &name)
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        // Holds borrowed pointers: either builtin types or ones already handed to keep. The names
        // are string literals, so storing the bare pointer is enough.
        std::vector<std::pair<const char *, const DDS_TypeCode *>> members;
        switch (holds) {
        case Holds::Seq5:
        case Holds::Seq10:
            // The two variants differ in the bound alone, 5 against 10, with the same element type
            // and member name, so just the sequence-bound flag matters for the pair.
            members.emplace_back(
                    "v", keep(DDS_TypeCodeFactory_create_sequence_tc(tcf, holds == Holds::Seq5 ? 5 : 10, &DDS_g_tc_long, &ex)));
            break;
        case Holds::String8:
        case Holds::String16:
            members.emplace_back("v", keep(DDS_TypeCodeFactory_create_string_tc(tcf, holds == Holds::String8 ? 8 : 16, &ex)));
            break;
        // The a of LongA and the b of LongB both come directly after the key, so automatic
        // numbering gives them the same member id and they differ by name alone. LongAB starts
        // like LongA and has b as an additional trailing member.
        case Holds::LongA: members.emplace_back("a", &DDS_g_tc_long); break;
        case Holds::LongB: members.emplace_back("b", &DDS_g_tc_long); break;
        case Holds::LongAB:
            members.emplace_back("a", &DDS_g_tc_long);
            members.emplace_back("b", &DDS_g_tc_long);
            break;
        case Holds::Color:
        case Holds::ColorRenamed: {
            // Both variants use the same enum name and the values 0 and 1, so the literal names
            // are the one difference between them.
            DDS_TypeCode *color = keep(
                    DDS_TypeCodeFactory_create_enum_tc_ex(tcf, "Color", DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex));
            const bool renamed = holds == Holds::ColorRenamed;
            DDS_TypeCode_add_member_to_enum(color, renamed ? "ROT" : "RED", 0, &ex);
            DDS_TypeCode_add_member_to_enum(color, renamed ? "GRUEN" : "GREEN", 1, &ex);
            members.emplace_back("c", color);
            break;
        }
        case Holds::Deep: {
            const DDS_TypeCode *inner = &DDS_g_tc_long;
            // Level0 is an alias of long, Level1 an alias of Level0, and so on up to Level69,
            // which the member uses. The chain must stay longer than the nesting limit, or type
            // information would be announced and the row for force_type_validation would no longer
            // test its case.
            for (int level = 0; level < 70; ++level) {
                const std::string alias = "Level" + std::to_string(level);
                inner = keep(DDS_TypeCodeFactory_create_alias_tc(tcf, alias.c_str(), inner, DDS_BOOLEAN_FALSE, &ex));
            }
            members.emplace_back("v", inner);
            break;
        }
        }
        DDS_TypeCode *tc =
                keep(DDS_TypeCodeFactory_create_struct_tc_ex(tcf, name.c_str(), DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex));
        // The key is added first in all variants, so the members after it start at the same id on
        // both sides.
        DDS_TypeCode_add_member(tc, "id", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
        for (const auto &[memberName, type] : members) {
            DDS_TypeCode_add_member(tc, memberName, DDS_TYPECODE_MEMBER_ID_AUTO, type, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        }
        EXPECT_EQ(ex, DDS_EXCEPTION_NONE);
        return tc;
    }

    /* The topic of the round at participant `side`, of the type that holds `holds`. */
    DDS_Topic *pairTopic(int side, Holds holds)
    {
        const std::string name = "Pair" + std::to_string(round_);
        return topicWith(side, pairType(holds, name), name);
    }

    // Takes a complete policy, since the rows change different fields of it. Unlike createReader
    // it leaves the history at its default, because the flag tests check matching and exchange no
    // samples.
    DDS_DataReader *readerOf(Holds holds, const DDS_TypeConsistencyEnforcementQosPolicy &consistency)
    {
        DDS_Topic *topic = pairTopic(0, holds);
        if (topic == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_DomainParticipant_get_default_datareader_qos(participants_[0], &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.type_consistency = consistency;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participants_[0], DDS_Topic_as_topicdescription(topic), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    // AUTO leaves the writer's default representation list in place, so the representation does
    // not take part in the decision.
    DDS_DataWriter *writerOf(Holds holds)
    {
        DDS_Topic *topic = pairTopic(1, holds);
        return topic != nullptr ? reliableWriter(topic, DDS_AUTO_DATA_REPRESENTATION) : nullptr;
    }
};

/* Each flag of a reader's type-consistency policy decides a pair of types of its own: the writer
 * and the reader (in two participants, so the writer judges the reader's policy as announced)
 * match with the flag on one side and are reported as incompatible on the type-consistency
 * policy with it on the other. */
TEST_F(ConsistencyFlags, EachFlagDecidesItsPairOfTypes)
{
    using Set = void (*)(DDS_TypeConsistencyEnforcementQosPolicy &, bool);
    // The setter is a plain function pointer; the lambdas in the table convert to it because they
    // capture nothing.
    struct Row {
        const char *what;
        Holds reader;
        Holds writer;
        Set set;
        bool matchesWhenSet;
    };
    // Five rows relax the check, so setting the flag makes the pair match. The last two tighten
    // it, and there the flag prevents the match. The first row sets the kind to DISALLOW when off,
    // since the default kind would allow coercion too.
    const Row rows[] = {
        {"kind: ALLOW takes a writer without the reader's trailing member", Holds::LongAB, Holds::LongA,
         [](DDS_TypeConsistencyEnforcementQosPolicy &p, bool on) {
             p.kind = on ? DDS_ALLOW_TYPE_COERCION : DDS_DISALLOW_TYPE_COERCION;
         },
         true},
        {"ignore_sequence_bounds: a writer sequence of a larger bound", Holds::Seq5, Holds::Seq10,
         [](DDS_TypeConsistencyEnforcementQosPolicy &p, bool on) { p.ignore_sequence_bounds = on; }, true},
        {"ignore_string_bounds: a writer string of a larger bound", Holds::String8, Holds::String16,
         [](DDS_TypeConsistencyEnforcementQosPolicy &p, bool on) { p.ignore_string_bounds = on; }, true},
        {"ignore_member_names: the same member id under another name", Holds::LongA, Holds::LongB,
         [](DDS_TypeConsistencyEnforcementQosPolicy &p, bool on) { p.ignore_member_names = on; }, true},
        {"ignore_enum_literal_names: enumeration literals renamed, values kept", Holds::Color, Holds::ColorRenamed,
         [](DDS_TypeConsistencyEnforcementQosPolicy &p, bool on) { p.ignore_enum_literal_names = on; }, true},
        {"prevent_type_widening: a writer with a member the reader lacks", Holds::LongA, Holds::LongAB,
         [](DDS_TypeConsistencyEnforcementQosPolicy &p, bool on) { p.prevent_type_widening = on; }, false},
        {"force_type_validation: types without type information, the same name", Holds::Deep, Holds::Deep,
         [](DDS_TypeConsistencyEnforcementQosPolicy &p, bool on) { p.force_type_validation = on; }, false},
    };
    for (const Row &row : rows) {
        // Each row runs both ways with the same types, which proves that the flag decides and that
        // the pair is not matched or refused for another reason.
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (on ? ", set" : ", not set"));
            // With prevent_type_widening set, on is true and matchesWhenSet is false, so an
            // incompatibility is expected; with it not set, both are false and a match is
            // expected.
            const bool expectMatch = on == row.matchesWhenSet;
            DDS_TypeConsistencyEnforcementQosPolicy consistency;
            // Starts from the defaults and changes one field, so the other flags are the same in
            // all rounds.
            DDS_TypeConsistencyEnforcementQosPolicy_get_default(&consistency);
            row.set(consistency, on);
            DDS_DataReader *reader = readerOf(row.reader, consistency);
            ASSERT_NE(reader, nullptr);
            DDS_DataWriter *writer = writerOf(row.writer);
            ASSERT_NE(writer, nullptr);
            if (expectMatch) {
                // Waits until both sides count exactly one match. The two participants decide on
                // their own, so looking at the writer alone would not show that the reader agrees.
                EXPECT_TRUE(waitUntil(
                        [&] {
                            DDS_PublicationMatchedStatus published;
                            DDS_SubscriptionMatchedStatus subscribed;
                            DDS_PublicationMatchedStatus_initialize(&published);
                            DDS_SubscriptionMatchedStatus_initialize(&subscribed);
                            return DDS_DataWriter_get_publication_matched_status(writer, &published) == DDS_RETCODE_OK &&
                                   DDS_DataReader_get_subscription_matched_status(reader, &subscribed) ==
                                           DDS_RETCODE_OK &&
                                   published.current_count == 1 && subscribed.current_count == 1;
                        },
                        30s));
            } else {
                DDS_RequestedIncompatibleQosStatus requested;
                DDS_RequestedIncompatibleQosStatus_initialize(&requested);
                DDS_OfferedIncompatibleQosStatus offered;
                DDS_OfferedIncompatibleQosStatus_initialize(&offered);
                // Both statuses must show a mismatch in the same try. Their counts are totals, so
                // a side that reported early still passes when the other one follows.
                EXPECT_TRUE(waitUntil(
                        [&] {
                            return DDS_DataReader_get_requested_incompatible_qos_status(reader, &requested) ==
                                           DDS_RETCODE_OK &&
                                   DDS_DataWriter_get_offered_incompatible_qos_status(writer, &offered) ==
                                           DDS_RETCODE_OK &&
                                   requested.total_count >= 1 && offered.total_count >= 1;
                        },
                        30s));
                EXPECT_EQ(requested.last_policy_id, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID);
                EXPECT_EQ(offered.last_policy_id, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID);
                DDS_RequestedIncompatibleQosStatus_finalize(&requested);
                DDS_OfferedIncompatibleQosStatus_finalize(&offered);
                DDS_PublicationMatchedStatus published;
                DDS_PublicationMatchedStatus_initialize(&published);
                EXPECT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &published), DDS_RETCODE_OK);
                // Meaningful because both sides have already judged the pair by now; an earlier
                // zero might only mean that discovery was still running.
                EXPECT_EQ(published.current_count, 0);
            }
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[0]), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[1]), DDS_RETCODE_OK);
            // Seven rows in two settings use fourteen rounds, from Pair0 to Pair13, so no type
            // name is registered a second time with other contents.
            ++round_;
        }
    }
}

}  // namespace

/* A reader that lists one representation matches only writers that write it; the other writer
 * is reported as incompatible on the data-representation policy. A reader with the default
 * (AUTO) takes both. */
TEST_F(TypeConsistencyTest, AReaderTakesOnlyTheRepresentationsItLists)
{
    constexpr int kCount = 3;
    struct Case {
        const char *what;
        DDS_DataRepresentationId_t reader;
        DDS_DataRepresentationId_t writer;
        bool match;
    };
    // An explicit reader list is tried against the other encoding in both directions, then against
    // its own, and the default reader against each of the two.
    const Case cases[] = {
        {"XCDR2 reader, XCDR writer", DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION, false},
        {"XCDR reader, XCDR2 writer", DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION, false},
        {"XCDR2 reader, XCDR2 writer", DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION, true},
        {"AUTO reader, XCDR writer", DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION, true},
        {"AUTO reader, XCDR2 writer", DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides use the same form, so the types agree and a refusal can come only from the
        // representations.
        DDS_DynamicDataReader *reader = createReader(Form::Short, DDS_AUTO_TYPE_COERCION, c.reader);
        ASSERT_NE(reader, nullptr);
        DDS_DynamicDataWriter *writer = createWriter(Form::Short, c.writer);
        ASSERT_NE(writer, nullptr);
        if (c.match) {
            EXPECT_TRUE(waitUntil([&] { return matched(writer); }, 30s));
            // Beyond the match, the samples are read back, which shows that the reader can decode
            // the encoding it agreed to. Short has no size member, hence the false flags.
            writeSamples(writer, kCount, false);
            EXPECT_EQ(takeSamples(reader, kCount, false, false), kCount);
        } else {
            DDS_RequestedIncompatibleQosStatus requested;
            DDS_RequestedIncompatibleQosStatus_initialize(&requested);
            EXPECT_TRUE(waitUntil(
                    [&] {
                        return DDS_DataReader_get_requested_incompatible_qos_status(reader, &requested) ==
                                       DDS_RETCODE_OK &&
                               requested.total_count >= 1;
                    },
                    30s));
            // Proves that the representation was the reason and not the type, which the other
            // tests expect to be reported under a different policy.
            EXPECT_EQ(requested.last_policy_id, DDS_DATA_REPRESENTATION_QOS_POLICY_ID);
            DDS_RequestedIncompatibleQosStatus_finalize(&requested);
            EXPECT_FALSE(matched(writer));
        }
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[0]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[1]), DDS_RETCODE_OK);
        ++round_;
    }
}

/* A representation the endpoint's type does not allow is accepted with one warning that names the
 * topic and the type; the type's own allowed representations decide (here a type that allows only
 * XCDR refuses XCDR2), for writers and readers alike. */
TEST_F(TypeConsistencyTest, ARefusedRepresentationIsWarnedWithItsTopicAndType)
{
    // A row describes one endpoint, not a pair: the warning is given when the endpoint is created,
    // so no peer and no waiting are needed.
    struct Case {
        const char *what;
        bool writer;
        bool xcdrOnly;
        DDS_DataRepresentationId_t representation;
        const char *text;  // nullptr: no warning
    };
    const Case cases[] = {
        {"reader, unknown id", false, false, 3, "The data representation does not match xcdr, xcdr2, or auto"},
        {"writer, XCDR2 of an XCDR type", true, true, DDS_XCDR2_DATA_REPRESENTATION,
         "This type does not allow xcdr2 data representation"},
        {"reader, XCDR2 of an XCDR type", false, true, DDS_XCDR2_DATA_REPRESENTATION,
         "This type does not allow xcdr2 data representation"},
        {"writer, XCDR of an XCDR type", true, true, DDS_XCDR_DATA_REPRESENTATION, nullptr},
    };
    // The expected messages are warnings, so the verbosity must include that level before the
    // first endpoint is created.
    testsupport::LogVerbosity verbosity(KOVA_CONFIG_LOG_VERBOSITY_WARNING);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The names are built here as well as in topicWith because the expected message has to
        // contain them. Both follow the same pattern, so a change there must be repeated here.
        const std::string type = "Shape" + std::to_string(round_);
        const std::string topicName = "Assignable" + std::to_string(round_);
        const int side = c.writer ? 1 : 0;
        DDS_TypeCode *tc = typeOf(Form::Short, type);
        if (c.xcdrOnly) {
            // Done before topicWith makes the type support from this type code. The mask 1 stands
            // for XCDR alone, so a request for XCDR2 is refused.
            tc->_annotations.allowedDataRepresentationMask = 1;
        }
        DDS_Topic *topic = topicWith(side, tc, type);
        ASSERT_NE(topic, nullptr);
        // Starts capturing after the topic exists, so the log holds what the creation of the
        // endpoint writes and nothing from the type or topic.
        testsupport::LogCapture log;
        if (c.writer) {
            // The endpoint must be created in spite of the refused representation; the captured
            // log is printed if it is not.
            EXPECT_NE(reliableWriter(topic, c.representation), nullptr) << log.joined();
        } else {
            // createReader cannot be used, as it builds its own type from a form and the changed
            // annotation would be lost.
            DDS_DataReaderQos qos;
            DDS_DataReaderQos_initialize(&qos);
            DDS_DomainParticipant_get_default_datareader_qos(participants_[0], &qos);
            EXPECT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1));
            *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = c.representation;
            EXPECT_NE(DDS_DomainParticipant_create_datareader(participants_[0], DDS_Topic_as_topicdescription(topic),
                                                              &qos, nullptr, DDS_STATUS_MASK_NONE),
                      nullptr);
            DDS_DataReaderQos_finalize(&qos);
        }
        // The message starts with the name of the function that reports it. Searching for this
        // part alone finds a warning of any text, which serves the row that expects none.
        const std::string head = "DDS_DataRepresentationQosPolicy_is_representation_allowed: ";
        if (c.text == nullptr) {
            EXPECT_FALSE(log.contains(head));
        } else {
            // Counts the start of the message, so a repeated warning or one with another text
            // fails here; the next check then compares the full line. In round 0 that line ends
            // with topic Assignable0 and type Shape0.
            EXPECT_EQ(log.count(head), 1u) << log.joined();
            EXPECT_TRUE(log.contains(head + c.text + " (topic: '" + topicName + "', type: '" + type + "')\n"))
                    << log.joined();
        }
        // The other participant has no entities in this test, so one side is enough.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[side]), DDS_RETCODE_OK);
        ++round_;
    }
}

/* A writer encodes with the representation it resolves against its type: AUTO is XCDR unless the
 * type allows XCDR2 alone, and an id the type does not allow (or an unknown one) becomes that same
 * choice. The writer announces what it writes, and a reader of the same type takes the samples. */
TEST_F(TypeConsistencyTest, AWriterWritesTheRepresentationItsTypeResolves)
{
    struct Case {
        const char *what;
        DDS_UnsignedLong mask;  // the type's allowed representations
        DDS_DataRepresentationId_t writer;
        DDS_DataRepresentationId_t written;
    };
    // The masks add up bits: 1 for XCDR, 2 for XML and 4 for XCDR2. So 5 allows XCDR and XCDR2,
    // and 4 only XCDR2. Mask 6 with AUTO still gives XCDR, because XCDR2 is not the sole bit. A
    // request for XCDR under mask 4 turns into XCDR2.
    const Case cases[] = {
        {"AUTO, any representation", 5, DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION},
        {"AUTO, XCDR2 alone", 4, DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION},
        {"AUTO, XCDR2 or XML", 6, DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION},
        {"XCDR2 of an XCDR type", 1, DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION},
        {"XCDR of an XCDR2 type", 4, DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION},
        {"unknown id", 5, 3, DDS_XCDR_DATA_REPRESENTATION},
        {"XCDR2, any representation", 5, DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION},
    };
    constexpr int kCount = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string type = "Shape" + std::to_string(round_);
        // Each side gets a type code of its own with the same name and members; both get the same
        // mask, so the reader's idea of the allowed encodings agrees with the writer's.
        DDS_TypeCode *readerType = typeOf(Form::Short, type);
        DDS_TypeCode *writerType = typeOf(Form::Short, type);
        readerType->_annotations.allowedDataRepresentationMask = c.mask;
        writerType->_annotations.allowedDataRepresentationMask = c.mask;
        DDS_Topic *readerTopic = topicWith(0, readerType, type);
        DDS_Topic *writerTopic = topicWith(1, writerType, type);
        ASSERT_NE(readerTopic, nullptr);
        ASSERT_NE(writerTopic, nullptr);
        // The representation list is not touched, so the reader keeps its default and must still
        // accept whatever encoding the writer settles on.
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_DomainParticipant_get_default_datareader_qos(participants_[0], &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participants_[0], DDS_Topic_as_topicdescription(readerTopic), &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(reader, nullptr);
        DDS_DynamicDataWriter *writer = DDS_DynamicDataWriter_narrow(reliableWriter(writerTopic, c.writer));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitUntil([&] { return matched(writer); }, 30s));

        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        // The writer having matched does not mean that the reader has, so the reader's side is
        // waited for too. The wait also yields the handle needed to look up the writer's
        // announcement.
        ASSERT_TRUE(waitUntil(
                [&] {
                    return DDS_DataReader_get_matched_publications(reader, &handles) == DDS_RETCODE_OK &&
                           DDS_InstanceHandleSeq_get_length(&handles) == 1;
                },
                30s));
        DDS_PublicationBuiltinTopicData publication;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
        // Reads the writer's data as the reader's participant received it through discovery, so
        // the check covers what was announced and not just the local QoS.
        ASSERT_EQ(DDS_DataReader_get_matched_publication_data(reader, &publication,
                                                              DDS_InstanceHandleSeq_get_reference(&handles, 0)),
                  DDS_RETCODE_OK);
        // Must hold before the entry is read below. A length of 1 also shows that the announcement
        // names the one encoding in use and not a list of choices.
        ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&publication.representation.value), 1);
        EXPECT_EQ(*DDS_DataRepresentationIdSeq_get_reference(&publication.representation.value, 0), c.written);
        DDS_PublicationBuiltinTopicData_finalize(&publication);
        DDS_InstanceHandleSeq_finalize(&handles);

        // Both sides have matched by now. Reading the samples back shows that the announced
        // encoding is one the reader can decode.
        writeSamples(writer, kCount, false);
        EXPECT_EQ(takeSamples(DDS_DynamicDataReader_narrow(reader), kCount, false, false), kCount);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[0]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participants_[1]), DDS_RETCODE_OK);
        ++round_;
    }
}
