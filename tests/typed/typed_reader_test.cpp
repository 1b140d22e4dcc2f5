// Typed readers of the builtin types: strings from a typed writer of the same participant and of
// another participant, taken by loan and by copy; keyed strings whose instances are disposed and
// unregistered; loans returned once, to the reader that made them.
#include <set>
#include <string>
#include <vector>

#include "typed_fixture.h"

namespace {

using typedtest::TypedTest;
using namespace std::chrono_literals;

// Adds a second participant in the same process and domain, so samples cross between participants.
// Delivery is asynchronous, so the tests match both ends, write, then poll with a time limit
// before they check exact results.
class TypedReaderTest : public TypedTest {
protected:
    void TearDown() override
    {
        // The second participant has to be gone before the base's TearDown, which ends with the
        // heap check. It stays null in a test that reads on participant_ itself.
        if (other_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other_), DDS_RETCODE_OK);
        }
        TypedTest::TearDown();
    }

    /* A reliable keep-all reader of the topic on participant p (the topic made there if needed). */
    DDS_DataReader *createReader(DDS_DomainParticipant *p, const char *topicName, const char *typeName)
    {
        // The lookup lets a test make two readers of one topic: the first call creates it, the
        // second finds it. When it is found, typeName is not used.
        DDS_TopicDescription *description = DDS_DomainParticipant_lookup_topicdescription(p, topicName);
        if (description == nullptr) {
            DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, topicName, typeName, &DDS_TOPIC_QOS_DEFAULT,
                                                                  nullptr, DDS_STATUS_MASK_NONE);
            if (topic == nullptr) {
                return nullptr;
            }
            description = DDS_Topic_as_topicdescription(topic);
        }
        // Each call makes a subscriber of its own. Nobody keeps the pointer; it goes with the
        // participant's contained entities.
        DDS_Subscriber *subscriber =
                DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
        if (subscriber == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
        // The DDS defaults for a reader are best effort and keep-last 1, with which samples could
        // be lost or replaced before a test polls. Reliable and keep-all let several strings wait
        // in the reader, in order.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader =
                DDS_Subscriber_create_datareader(subscriber, description, &qos, nullptr, DDS_STATUS_MASK_NONE);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    // The reader's counterpart of waitForMatch. Each end learns of the other on its own, so a
    // match seen by the writer does not prove one here.
    bool waitForReaderMatch(DDS_DataReader *reader)
    {
        return testsupport::waitUntil(
                [&] {
                    DDS_SubscriptionMatchedStatus status;
                    DDS_SubscriptionMatchedStatus_initialize(&status);
                    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK &&
                           status.current_count >= 1;
                },
                20s);
    }

    /* Takes by loan until `count` strings have come (bounded in time); returns them in order. */
    std::vector<std::string> takeStrings(DDS_StringDataReader *reader, std::size_t count)
    {
        // Outside the lambda, so that strings add up over the polls: four strings may come as one
        // take of 1 and a later one of 3.
        std::vector<std::string> texts;
        testsupport::waitUntil(
                [&] {
                    // Empty sequences with maximum 0 ask the reader for a loan; with a buffer of
                    // their own they would get copies.
                    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
                    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                    const DDS_ReturnCode_t rc = DDS_StringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                          DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                          DDS_ANY_INSTANCE_STATE);
                    if (rc == DDS_RETCODE_OK) {
                        // No ownership proves that the buffer belongs to the reader and was not
                        // copied.
                        EXPECT_FALSE(DDS_StringSeq_has_ownership(&data));
                        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&data); ++i) {
                            // A sample without valid data reports only a change of instance state
                            // and has no string to collect.
                            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                                // The text is copied here because the lent buffer may no longer be
                                // used after return_loan.
                                texts.emplace_back(*DDS_StringSeq_get_reference(&data, i));
                            }
                        }
                        EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
                    } else {
                        // An empty reader is normal while polling; any other code fails the test
                        // but does not end the wait.
                        EXPECT_EQ(rc, DDS_RETCODE_NO_DATA);
                    }
                    DDS_StringSeq_finalize(&data);
                    DDS_SampleInfoSeq_finalize(&infos);
                    return texts.size() >= count;
                },
                20s);
        // After a timeout this is whatever arrived, so the caller's comparison shows what is
        // missing. It can also hold more than `count`, since the last take is unlimited.
        return texts;
    }

    // Created by the tests that need it, deleted in TearDown.
    DDS_DomainParticipant *other_ = nullptr;
};

// One process, two participants: what the string writer writes, the string reader of the other
// participant takes, in order, by loan.
TEST_F(TypedReaderTest, StringsAcrossParticipantsByLoan)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_DataWriter *untypedWriter = createWriter("Text", DDS_StringTYPENAME);
    ASSERT_NE(untypedWriter, nullptr);
    DDS_StringDataReader *remote = DDS_StringDataReader_narrow(createReader(other_, "Text", DDS_StringTYPENAME));
    ASSERT_NE(remote, nullptr);
    // Narrowing checks the type: a string reader is not a keyed-string reader, so the result is
    // null and not a miscast pointer.
    EXPECT_EQ(DDS_KeyedStringDataReader_narrow(remote), nullptr);
    EXPECT_EQ(DDS_StringDataReader_as_datareader(remote), remote);
    // Both ends must be matched before the first write: with the default volatile durability, a
    // reader that matches later does not get the earlier samples.
    ASSERT_TRUE(waitForReaderMatch(remote));
    ASSERT_TRUE(waitForMatch(untypedWriter));

    DDS_StringDataWriter *writer = DDS_StringDataWriter_narrow(untypedWriter);
    // The two extremes of length: an empty string must arrive as a valid sample, not vanish, and
    // 30000 characters must arrive whole. Between short strings they would also show a shift in
    // the order.
    const std::string big(30000, 'y');
    const std::vector<std::string> sent = {"one", "", "three", big};
    for (const std::string &text : sent) {
        ASSERT_EQ(DDS_StringDataWriter_write(writer, text.c_str(), &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    EXPECT_EQ(takeStrings(remote, sent.size()), sent);
}

// Taking into a sequence that owns its buffer copies the samples into its elements; a loan goes
// back once and only to its reader, and next-sample replaces the caller's string to fit.
TEST_F(TypedReaderTest, StringsByCopyAndLoanRules)
{
    // The two readers hold the samples independently: what `reader` reads or takes leaves those of
    // `second` as they were. The checks below depend on which of them has read what.
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_DataWriter *untypedWriter = createWriter("Text", DDS_StringTYPENAME);
    DDS_StringDataReader *reader = DDS_StringDataReader_narrow(createReader(other_, "Text", DDS_StringTYPENAME));
    DDS_StringDataReader *second = DDS_StringDataReader_narrow(createReader(other_, "Text", DDS_StringTYPENAME));
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(waitForReaderMatch(reader));
    ASSERT_TRUE(waitForReaderMatch(second));
    // waitForMatch would be content with one reader. Writing then could leave the other without
    // "alpha", which the next-sample check expects first.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status;
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status(untypedWriter, &status) == DDS_RETCODE_OK &&
                       status.current_count >= 2;
            },
            20s));
    DDS_StringDataWriter *writer = DDS_StringDataWriter_narrow(untypedWriter);
    for (const char *text : {"alpha", "beta", "gamma"}) {
        ASSERT_EQ(DDS_StringDataWriter_write(writer, text, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }

    // By copy, two at most.
    DDS_StringSeq owned = DDS_SEQUENCE_INITIALIZER;
    // A maximum above 0 gives the sequence its own buffer, which turns the take into a copy. The
    // infos get the same maximum because DDS wants both sequences to agree in length, maximum and
    // ownership.
    ASSERT_TRUE(DDS_StringSeq_set_maximum(&owned, 2));
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 2));
    // Waits for all three strings by reading, which leaves them in the reader, so that the take
    // below finds its two. The read also marks them as read, and the next-sample check on this
    // reader relies on that.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_SampleInfoSeq probe = DDS_SEQUENCE_INITIALIZER;
                DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
                bool ready = DDS_StringDataReader_read(reader, &none, &probe, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK &&
                             DDS_StringSeq_get_length(&none) == 3;
                // A poll that found only one or two strings got a loan as well, and has to give it
                // back before the next try.
                if (DDS_StringSeq_get_length(&none) > 0) {
                    EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &none, &probe), DDS_RETCODE_OK);
                }
                DDS_StringSeq_finalize(&none);
                DDS_SampleInfoSeq_finalize(&probe);
                return ready;
            },
            20s));
    // Three strings are there and 2 are asked for: "alpha" and "beta" are copied, "gamma" stays.
    // The samples were read by the probe, so the mask has to admit read ones.
    ASSERT_EQ(DDS_StringDataReader_take(reader, &owned, &infos, 2, DDS_ANY_SAMPLE_STATE,
                                        DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&owned), 2);
    EXPECT_TRUE(DDS_StringSeq_has_ownership(&owned));
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&owned, 0), "alpha");
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&owned, 1), "beta");
    // Nothing is lent: return_loan of an owning sequence has nothing to do.
    EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &owned, &infos), DDS_RETCODE_OK);

    // next-sample takes the next sample not read before (the second reader has read none); the
    // caller's string is replaced by one that fits.
    char *text = DDS_String_dup("x");
    DDS_SampleInfo info;
    // Passes the address of the pointer because "x" has room for one character and "alpha" needs
    // five: the call may put another buffer in its place. Polled, since the arrival of samples at
    // the first reader says nothing about this one.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] { return DDS_StringDataReader_take_next_sample(second, &text, &info) == DDS_RETCODE_OK; }, 20s));
    EXPECT_STREQ(text, "alpha");
    // "gamma" is still in this reader, but the probe marked it as read and next-sample looks for
    // unread samples. The answer is no data, and the text of the previous call stays.
    EXPECT_EQ(DDS_StringDataReader_take_next_sample(reader, &text, &info), DDS_RETCODE_NO_DATA);
    EXPECT_STREQ(text, "alpha");
    // Frees whichever buffer the pointer holds now; the original "x" is no longer the caller's to
    // free.
    DDS_String_free(text);
    // No place for the text: a failed copy, for both forms.
    {
        // The capture lives for this block, so the count of 2 stands for the two calls in it, one
        // message each.
        testsupport::LogCapture log;
        // The null is met while copying a sample, so it yields the general error and the copy
        // message, not the bad-parameter code that return_loan gives for a null sequence below.
        EXPECT_EQ(DDS_StringDataReader_take_next_sample(second, nullptr, &info), DDS_RETCODE_ERROR);
        EXPECT_EQ(DDS_StringDataReader_read_next_sample(second, nullptr, &info), DDS_RETCODE_ERROR);
        EXPECT_EQ(log.count("Failed to copy sample"), 2u) << log.joined();
        EXPECT_FALSE(log.contains("Bad parameter")) << log.joined();
    }

    // A loan of the second reader: not returnable to the first, returnable once to its own.
    DDS_StringSeq loaned = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq loanInfos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return DDS_StringDataReader_read(second, &loaned, &loanInfos, DDS_LENGTH_UNLIMITED,
                                                 DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                 DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK;
            },
            20s));
    // A lower bound, because the next-sample calls above came first and the exact remainder is not
    // what is tested.
    EXPECT_GE(DDS_StringSeq_get_length(&loaned), 1);
    // The refusal must leave the loan as it was: the next line returns the same sequences to their
    // own reader and expects OK.
    EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &loaned, &loanInfos), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_StringDataReader_return_loan(second, &loaned, &loanInfos), DDS_RETCODE_OK);
    // These two calls check null arguments once no loan is open, so that a refusal cannot be put
    // down to sequences still lent.
    EXPECT_EQ(DDS_StringDataReader_return_loan(second, nullptr, &loanInfos), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_StringDataReader_take(nullptr, &loaned, &loanInfos, 1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                        DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_BAD_PARAMETER);

    // After its loan went back, `loaned` has nothing of the reader's. `owned` frees the two copied
    // strings itself.
    DDS_StringSeq_finalize(&loaned);
    DDS_SampleInfoSeq_finalize(&loanInfos);
    DDS_StringSeq_finalize(&owned);
    DDS_SampleInfoSeq_finalize(&infos);
}

// A reader of a type without key has one instance: its samples carry the NIL handle, which reads
// and takes that instance; a handle that is not NIL is refused. get_key_value has no key to fill
// and answers OK with the caller's text untouched.
TEST_F(TypedReaderTest, KeylessReaderReadsItsInstanceByTheHandleOfItsSamples)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_DataWriter *untypedWriter = createWriter("Text", DDS_StringTYPENAME);
    ASSERT_NE(untypedWriter, nullptr);
    DDS_StringDataReader *reader = DDS_StringDataReader_narrow(createReader(other_, "Text", DDS_StringTYPENAME));
    ASSERT_NE(reader, nullptr);
    // One pair of sequences serves the whole test, so each successful read or take is followed by
    // a return_loan before the next call uses them.
    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Before any sample the instance is there to read, with nothing in it.
    EXPECT_EQ(DDS_StringDataReader_read_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &DDS_HANDLE_NIL,
                                                 DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);
    ASSERT_TRUE(waitForReaderMatch(reader));
    ASSERT_TRUE(waitForMatch(untypedWriter));
    DDS_StringDataWriter *writer = DDS_StringDataWriter_narrow(untypedWriter);
    for (const char *text : {"a", "b"}) {
        ASSERT_EQ(DDS_StringDataWriter_write(writer, text, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    // A value that is neither 0 nor 1: the later check for 0 passes only if the handle was really
    // overwritten from a sample's info.
    handle.isValid = 7;
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                bool both = false;
                if (DDS_StringDataReader_read(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                    both = DDS_StringSeq_get_length(&data) == 2;
                    // Copied out before the loan goes back, since the info is lent memory too. The
                    // polls read and do not take, so both samples stay for the instance calls
                    // below.
                    handle = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
                    EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
                }
                return both;
            },
            20s));
    EXPECT_EQ(handle.isValid, 0);

    // The poll has already read both samples; the any-state mask still selects them, so the count
    // is 2 again.
    ASSERT_EQ(DDS_StringDataReader_read_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &handle,
                                                 DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&data), 2);
    EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    // A handle that is not NIL names no instance of this reader.
    DDS_InstanceHandle_t made = DDS_HANDLE_NIL;
    // Differs from NIL only in the flag. The answer is a bad parameter, unlike the no-data answer
    // for an instance that exists but is empty.
    made.isValid = 1;
    EXPECT_EQ(DDS_StringDataReader_read_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &made,
                                                 DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_BAD_PARAMETER);
    // get_key_value and lookup_instance: nothing to fill, no instance handle to give.
    char text[] = "kept";
    // The handle is the NIL one taken from the samples, and it is accepted here too. A null holder
    // is refused even though there is no key to put in it.
    EXPECT_EQ(DDS_StringDataReader_get_key_value(reader, text, &handle), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(DDS_StringDataReader_get_key_value(reader, nullptr, &handle), DDS_RETCODE_BAD_PARAMETER);
    DDS_InstanceHandle_t looked = DDS_StringDataReader_lookup_instance(reader, text);
    EXPECT_EQ(looked.isValid, 0);

    // A limit of 1 takes the older sample and leaves the other: "a" now, "b" in the unlimited take
    // that follows.
    ASSERT_EQ(DDS_StringDataReader_take_instance(reader, &data, &infos, 1, &handle, DDS_ANY_SAMPLE_STATE,
                                                 DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&data), 1);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&data, 0), "a");
    EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringDataReader_take_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &handle,
                                                 DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&data), 1);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&data, 0), "b");
    EXPECT_EQ(DDS_StringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    // Emptied by the takes, the one instance still exists: the handle gives no data, as it did
    // before the first sample, and not a bad parameter.
    EXPECT_EQ(DDS_StringDataReader_take_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &handle,
                                                 DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);
    DDS_StringSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
}

// Keyed strings across participants: the reader sees each key as an instance; a disposed instance
// and an unregistered one end in their not-alive states, found by key.
TEST_F(TypedReaderTest, KeyedStringInstanceStates)
{
    // Three keys with one value each: "a" is then disposed, "b" unregistered and "c" left alone,
    // so each ends in a different instance state.
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_DataWriter *untypedWriter = createWriter("Keyed", DDS_KeyedStringTYPENAME);
    DDS_KeyedStringDataWriter *writer = DDS_KeyedStringDataWriter_narrow(untypedWriter);
    DDS_KeyedStringDataReader *reader =
            DDS_KeyedStringDataReader_narrow(createReader(other_, "Keyed", DDS_KeyedStringTYPENAME));
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitForReaderMatch(reader));
    ASSERT_TRUE(waitForMatch(untypedWriter));

    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "a", "1", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "b", "2", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "c", "3", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedStringDataWriter_dispose_w_key(writer, "a", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // This is the topic's only writer, so unregistering "b" leaves that instance without any.
    ASSERT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key(writer, "b", &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // What one key must end with: `state` is checked on the newest sample of the instance, `value`
    // on the oldest.
    struct Expected {
        const char *key;
        DDS_InstanceStateKind state;
        const char *value;
    };
    const Expected expected[] = {{"a", DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE, "1"},
                                 {"b", DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE, "2"},
                                 {"c", DDS_ALIVE_INSTANCE_STATE, "3"}};
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.key);
        DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
        // Used in two ways in each round: empty, for loans while polling, then with a buffer of
        // their own for copies. A new pair per key makes the next round start with loans again.
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        bool settled = testsupport::waitUntil(
                [&] {
                    // The handle is looked up anew in each poll because it is invalid until the
                    // key's first sample has arrived.
                    handle = DDS_KeyedStringDataReader_lookup_instance_w_key(reader, e.key);
                    if (!handle.isValid) {
                        return false;
                    }
                    // Anything but OK means nothing was lent, so this way out has no loan to
                    // return.
                    if (DDS_KeyedStringDataReader_read_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &handle,
                                                                DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
                        return false;
                    }
                    const DDS_Long n = DDS_KeyedStringSeq_get_length(&data);
                    // The state can arrive after the value: "a" may first show up alive with "1"
                    // and turn disposed in a later poll. The test n > 0 also keeps the index n - 1
                    // from being -1.
                    const bool done = n > 0 && DDS_SampleInfoSeq_get_reference(&infos, n - 1)->instance_state == e.state;
                    EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
                    return done;
                },
                20s);
        ASSERT_TRUE(settled);
        // Initialized samples hold no strings: the key holder and the elements of a sequence the
        // application owns get theirs from the reader.
        DDS_KeyedString holder;
        ASSERT_TRUE(DDS_KeyedString_initialize(&holder));
        EXPECT_EQ(DDS_KeyedStringDataReader_get_key_value(reader, &holder, &handle), DDS_RETCODE_OK);
        EXPECT_STREQ(holder.key, e.key);
        DDS_KeyedString_finalize(&holder);
        // Possible only now that the loan is back: the sequences are empty and can get buffers of
        // their own, so the take copies. Four places are ample for one value and a change of state
        // after it.
        ASSERT_TRUE(DDS_KeyedStringSeq_set_maximum(&data, 4));
        ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 4));
        ASSERT_EQ(DDS_KeyedStringDataReader_take_instance(reader, &data, &infos, DDS_LENGTH_UNLIMITED, &handle,
                                                          DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                          DDS_ANY_INSTANCE_STATE),
                  DDS_RETCODE_OK);
        ASSERT_GE(DDS_KeyedStringSeq_get_length(&data), 1);
        const DDS_KeyedString *first = DDS_KeyedStringSeq_get_reference(&data, 0);
        // The oldest sample is the written value; one that reports a disposal or a lost writer
        // comes after it and has no valid data.
        EXPECT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, 0)->valid_data);
        EXPECT_STREQ(first->key, e.key);
        EXPECT_STREQ(first->value, e.value);
        DDS_KeyedStringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
    }
    // Looking up a key that was never written must give an invalid handle rather than make an
    // instance for it.
    const DDS_InstanceHandle_t none = DDS_KeyedStringDataReader_lookup_instance_w_key(reader, "nobody");
    EXPECT_FALSE(none.isValid);
}

// The writer leaves: its instances become NOT_ALIVE_NO_WRITERS, and the key of each stays available
// to get_key_value while the reader holds the instance, also after the application took its last
// samples on loan (until the loan goes back, when the instance is forgotten).
TEST_F(TypedReaderTest, KeyOfAnInstanceWithoutWritersStaysWhileItsSamplesAreLent)
{
    other_ = createParticipant();
    ASSERT_NE(other_, nullptr);
    DDS_DataWriter *untypedWriter = createWriter("KeyedGone", DDS_KeyedStringTYPENAME);
    DDS_KeyedStringDataWriter *writer = DDS_KeyedStringDataWriter_narrow(untypedWriter);
    DDS_KeyedStringDataReader *reader =
            DDS_KeyedStringDataReader_narrow(createReader(other_, "KeyedGone", DDS_KeyedStringTYPENAME));
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    // The writer's instances are left without a writer, not disposed, when it goes.
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    // Starts from the writer's current QoS, so that just this one policy changes. With autodispose
    // on, the writer's departure would dispose its instances, and the wait for the no-writers
    // state would fail.
    ASSERT_EQ(DDS_DataWriter_get_qos(untypedWriter, &qos), DDS_RETCODE_OK);
    qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DataWriter_set_qos(untypedWriter, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_TRUE(waitForReaderMatch(reader));
    ASSERT_TRUE(waitForMatch(untypedWriter));
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "k1", "1", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "k2", "2", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // "k2" was written last and a reliable reader delivers in order, so once it is known "k1" is
    // there too. This has to come before the deletion: a writer that is gone cannot resend a lost
    // sample.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] { return DDS_KeyedStringDataReader_lookup_instance_w_key(reader, "k2").isValid; }, 20s));
    // Both `writer` and `untypedWriter` are invalid from here on. The reader notices the departure
    // some time later, hence the next poll.
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, untypedWriter), DDS_RETCODE_OK);

    // Every instance without writers, taken on loan: each sample's handle gives its key.
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Reads with a mask for the no-writers state, so an instance still alive is not counted.
    // Nothing is taken, which leaves the samples for the real take below.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                if (DDS_KeyedStringDataReader_read(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                   DDS_ANY_VIEW_STATE, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) !=
                    DDS_RETCODE_OK) {
                    return false;
                }
                // A set, because an instance can give several samples, such as its value and a
                // change of state: two keys are wanted, not two samples.
                std::set<std::string> keys;
                for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
                    keys.insert(DDS_KeyedStringSeq_get_reference(&data, i)->key);
                }
                EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
                return keys.size() == 2;
            },
            20s));
    // Takes in any state, so both instances are left without samples while the loan is still open,
    // the situation this test is about.
    ASSERT_EQ(DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    const DDS_Long n = DDS_KeyedStringSeq_get_length(&data);
    // One value per key gives 2; samples that report the state change can add to that.
    ASSERT_GE(n, 2);
    // Copies of the handles, needed after the loan, and the infos with it, has gone back.
    std::vector<DDS_InstanceHandle_t> handles;
    for (DDS_Long i = 0; i < n; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        EXPECT_EQ(info->instance_state, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        DDS_KeyedString *holder = DDS_KeyedString_new();
        ASSERT_NE(holder, nullptr);
        // The sample was already taken, yet its handle must still lead to the key. What keeps the
        // instance known is the open loan, so this loop has to run before return_loan.
        EXPECT_EQ(DDS_KeyedStringDataReader_get_key_value(reader, holder, &info->instance_handle), DDS_RETCODE_OK);
        EXPECT_STREQ(holder->key, DDS_KeyedStringSeq_get_reference(&data, i)->key);
        DDS_KeyedString_delete(holder);
        handles.push_back(info->instance_handle);
    }
    // The turning point: the same handles that answered OK above are refused after this call.
    EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    // Returned, nothing of the instances is left: they are forgotten.
    DDS_KeyedString *holder = DDS_KeyedString_new();
    ASSERT_NE(holder, nullptr);
    // A handle can occur more than once here when its instance gave several samples; the answer is
    // the same each time.
    for (const DDS_InstanceHandle_t &handle : handles) {
        EXPECT_EQ(DDS_KeyedStringDataReader_get_key_value(reader, holder, &handle), DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_KeyedString_delete(holder);
    // The instance is gone by key as well as by handle.
    EXPECT_FALSE(DDS_KeyedStringDataReader_lookup_instance_w_key(reader, "k1").isValid);
    DDS_KeyedStringSeq_finalize(&data);
    DDS_SampleInfoSeq_finalize(&infos);
}

}  // namespace

namespace {

// A typed reader fed through a remote writer queue: the string the application adds arrives as
// from the queue's writer.
TEST_F(TypedReaderTest, StringsAddedToARemoteWriterQueueArrive)
{
    // Reads on the fixture's first participant. No writer exists and no match is waited for, since
    // the samples come from the queue.
    DDS_StringDataReader *reader = DDS_StringDataReader_narrow(createReader(participant_, "Queued", DDS_StringTYPENAME));
    ASSERT_NE(reader, nullptr);
    DDS_GUID_t queue{};
    for (int i = 0; i < 16; ++i) {
        // Fills the GUID with 0x30, 0x31 and so on up to 0x3f. The last byte is then replaced,
        // because it gives the kind of entity and has to suit a type without key.
        queue.value[i] = static_cast<DDS_Octet>(0x30 + i);
    }
    queue.value[15] = 0x03;  // a writer without a key
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    // The queue has to be added before the sample, which names it by the same GUID.
    ASSERT_EQ(DDS_DataReader_add_remote_writer_queue(DDS_StringDataReader_as_datareader(reader), &queue, &writerQos),
              DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    // The sample is handed straight to the reader, with no writer and no transport; takeStrings
    // then fetches it like any other.
    ASSERT_EQ(DDS_StringDataReader_add_sample_to_remote_writer_queue(reader, "queued text", &queue, &params),
              DDS_RETCODE_OK);
    // Without a GUID there is no queue to add to, so "x" is refused and must not show up in the
    // strings taken below.
    EXPECT_EQ(DDS_StringDataReader_add_sample_to_remote_writer_queue(reader, "x", nullptr, &params),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_WriteParams_t_finalize(&params);
    EXPECT_EQ(takeStrings(reader, 1), (std::vector<std::string>{"queued text"}));
    // Removes the queue while the reader still exists; the reader itself is deleted in TearDown.
    EXPECT_EQ(DDS_DataReader_delete_all_remote_writer_queues(DDS_StringDataReader_as_datareader(reader)),
              DDS_RETCODE_OK);
}

}  // namespace
