// The common forwarders of writer events: each turns the core's event data into what the
// application's callback takes, calls it with the writer of the core endpoint, records the
// running callback for the legality rule, and skips a listener without the callback.
#include <cstring>
#include <string>
#include <vector>

#include "dave/service/dave_service.h"
#include "dave/writer/dave_writer.h"
#include "domain/dds_c_domain_participant_impl.h"
#include "publication/dds_c_data_writer_impl.h"
#include "publication/dds_c_publication_status_presentation.h"
#include "publication_fixture.h"

namespace {

using pubtest::PublicationTest;

// Each test owns one of these: the callbacks built by recordingListener write into it and the
// assertions read it once the forwarder has returned. The counts start at -1 and the pointers at
// null, so a field that no callback touched can be told from a delivered zero.
struct Seen {
    DDS_DataWriter *writer = nullptr;
    // One counter serves all the callbacks, so tests compare running totals rather than a count
    // per event.
    int calls = 0;
    DDS_Long matchedTotal = -1;
    DDS_Long matchedCurrent = -1;
    // Holds a copy of the octets, so the comparison does not depend on how long the cookie handed
    // to the callback stays valid.
    std::vector<unsigned char> cookie;
    // Only kind, port and address are copied in here. The encapsulation sequence inside it is left
    // empty; its length and first element go into the two fields that follow.
    DDS_Locator_t locator{};
    DDS_Long encapsulations = -1;
    DDS_EncapsulationId_t firstEncapsulation = 0;
    void *pointer = nullptr;
    DDS_SequenceNumber_t sequence{};
    DDS_Boolean validResponse = DDS_BOOLEAN_FALSE;
    // Starts as OK, so the refusal expected by the sample-removed test can only come from the read
    // made inside that callback.
    DDS_ReturnCode_t nestedStatusRead = DDS_RETCODE_OK;
};

// Valid only for a listener whose listener_data is a Seen, as recordingListener sets it. The Seen
// must outlive every call made through that listener.
Seen *seenOf(void *data) { return static_cast<Seen *>(data); }

void copyCookie(Seen *seen, const DDS_Cookie_t *cookie)
{
    // The constness is cast away for the sequence accessors; the loop only reads the octets.
    auto *octets = const_cast<DDS_OctetSeq *>(&cookie->value);
    const DDS_Long length = DDS_OctetSeq_get_length(octets);
    // Without this, a second callback on the same Seen would append: two cookies of 7, 8, 9 would
    // give six octets instead of three.
    seen->cookie.clear();
    for (DDS_Long i = 0; i < length; ++i) {
        seen->cookie.push_back(*DDS_OctetSeq_get_reference(octets, i));
    }
}

// Builds a listener whose callbacks all report into the given Seen, which it borrows and does not
// own. The lambdas capture nothing, because they have to convert to plain C function pointers;
// their state therefore comes in through the first argument. Callbacks not assigned here keep the
// initializer's value.
DDS_DataWriterListener recordingListener(Seen *seen)
{
    DDS_DataWriterListener l = DDS_DataWriterListener_INITIALIZER;
    l.listener_data = seen;
    l.on_publication_matched = [](void *d, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *s) {
        seenOf(d)->writer = w;
        seenOf(d)->calls++;
        seenOf(d)->matchedTotal = s->total_count;
        seenOf(d)->matchedCurrent = s->current_count;
    };
    l.on_data_request = [](void *d, DDS_DataWriter *w, const DDS_Cookie_t *c) -> void * {
        seenOf(d)->writer = w;
        seenOf(d)->calls++;
        copyCookie(seenOf(d), c);
        // Answers with the listener data, the address of the Seen, which gives the test a known
        // pointer to look for in the event's result.
        return d;
    };
    l.on_data_return = [](void *d, DDS_DataWriter *w, void *value, const DDS_Cookie_t *c) {
        seenOf(d)->writer = w;
        seenOf(d)->calls++;
        seenOf(d)->pointer = value;
        copyCookie(seenOf(d), c);
    };
    l.on_destination_unreachable = [](void *d, DDS_DataWriter *w, void *value, const DDS_Locator_t *locator) {
        seenOf(d)->writer = w;
        seenOf(d)->calls++;
        seenOf(d)->pointer = value;
        seenOf(d)->locator.kind = locator->kind;
        seenOf(d)->locator.port = locator->port;
        // The size is that of the whole address array, so its last octets are copied too; the test
        // checks octet 15.
        std::memcpy(seenOf(d)->locator.address, locator->address, sizeof(locator->address));
        auto *encapsulations = const_cast<DDS_EncapsulationIdSeq *>(&locator->encapsulations);
        seenOf(d)->encapsulations = DDS_EncapsulationIdSeq_get_length(encapsulations);
        // Element 0 exists only in a sequence that is not empty; for an empty one
        // firstEncapsulation keeps its 0.
        if (seenOf(d)->encapsulations > 0) {
            seenOf(d)->firstEncapsulation = DDS_EncapsulationIdSeq_get(encapsulations, 0);
        }
    };
    l.on_sample_removed = [](void *d, DDS_DataWriter *w, const DDS_Cookie_t *c) {
        seenOf(d)->writer = w;
        seenOf(d)->calls++;
        copyCookie(seenOf(d), c);
        // Nothing that checks call legality may run in here.
        DDS_PublicationMatchedStatus status;
        DDS_PublicationMatchedStatus_initialize(&status);
        // The return code is stored instead of asserted, so the test judges it after the callback
        // has ended. The read is made on the same writer whose callback is running, and the status
        // is finalized whether or not the read succeeds.
        seenOf(d)->nestedStatusRead = DDS_DataWriter_get_publication_matched_status(w, &status);
        DDS_PublicationMatchedStatus_finalize(&status);
    };
    l.on_instance_replaced = [](void *d, DDS_DataWriter *w, void *value) {
        seenOf(d)->writer = w;
        seenOf(d)->calls++;
        seenOf(d)->pointer = value;
    };
    l.on_application_acknowledgment = [](void *d, DDS_DataWriter *w, const DDS_AcknowledgmentInfo *info) {
        seenOf(d)->writer = w;
        seenOf(d)->calls++;
        seenOf(d)->sequence = info->sample_identity.sequence_number;
        seenOf(d)->validResponse = info->valid_response_data;
        copyCookie(seenOf(d), &info->cookie);
    };
    l.on_empty_virtual_writer = [](void *d, DDS_DataWriter *w, const DDS_VirtualWriterInfo *info) {
        seenOf(d)->writer = w;
        seenOf(d)->calls++;
        // Shares the sequence field with the acknowledgment callback, so a test has to check one
        // number before it triggers the other event.
        seenOf(d)->sequence = info->virtual_sequence_number;
    };
    return l;
}

// Prepares the three things a forwarder call needs, a writer, its core endpoint and a worker, so
// that tests can raise events by direct calls instead of waiting for real traffic.
class WriterForwardersTest : public PublicationTest {
protected:
    void SetUp() override
    {
        // Must come first: participant_ and shapeTopic_, used below, belong to the base fixture.
        PublicationTest::SetUp();
        DDS_Publisher *publisher = createPublisher();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null writer.
        ASSERT_NE(publisher, nullptr);
        writer_ = createWriter(publisher, shapeTopic_);
        ASSERT_NE(writer_, nullptr);
        // The forwarders receive this core endpoint, not the writer. They have to find the writer
        // again from it, which the comparisons of seen.writer with writer_ check.
        endpoint_ = DAVEPsWriter_getEndpoint(DDS_DataWriter_get_presentation_writerI(writer_));
        worker_ = DDS_DomainParticipant_get_workerI(participant_);
    }
    DDS_DataWriter *writer_ = nullptr;
    DAVEPsEndpoint *endpoint_ = nullptr;
    ZIZOWorker *worker_ = nullptr;
};

TEST_F(WriterForwardersTest, StatusEventsReachTheCallbackConverted)
{
    Seen seen;
    const DDS_DataWriterListener listener = recordingListener(&seen);
    // The two counts differ, so exchanging total and current in the conversion would show up as 2
    // and 3.
    DAVEPublicationMatchedStatus core{};
    core.totalCount = 3;
    core.currentCount = 2;
    DDS_DataWriterListener_forward_onPublicationMatchedI(&listener, endpoint_, &core, worker_);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.writer, writer_);
    EXPECT_EQ(seen.matchedTotal, 3);
    EXPECT_EQ(seen.matchedCurrent, 2);
    // The dispatcher the publisher's listener uses reaches the same forwarder.
    DDS_DataWriterListener_forwardI(DAVE_PS_LISTENER_PUBLICATION_MATCHED, &listener, writer_, &core, worker_);
    // The dispatcher takes the writer itself and picks the forwarder by the listener kind; its
    // call raises the total from 1 to 2.
    EXPECT_EQ(seen.calls, 2);

    // A listener without the callback: nothing is called, for every status event.
    const DDS_DataWriterListener empty = DDS_DataWriterListener_INITIALIZER;
    // Zeroed records are enough here, since no callback is there to read them.
    DAVEOfferedDeadlineMissedStatus deadline{};
    DAVEOfferedIncompatibleQosStatus incompatible{};
    DAVELivelinessLostStatus lost{};
    DAVEReliableReaderActivityChangedStatus activity{};
    DAVEReliableWriterCacheChangedStatus cache{};
    DAVEServiceRequestAcceptedStatus accepted{};
    // The empty listener carries no Seen, so what matters in this group is that each forwarder
    // returns instead of calling through a null function pointer.
    DDS_DataWriterListener_forward_onOfferedDeadlineMissedI(&empty, endpoint_, &deadline, worker_);
    DDS_DataWriterListener_forward_onOfferedIncompatibleQosI(&empty, endpoint_, &incompatible, worker_);
    DDS_DataWriterListener_forward_onLivelinessLostI(&empty, endpoint_, &lost, worker_);
    // Despite its name, this forwarder takes the record of reliable reader activity, and the
    // reliable queue one below takes the cache-changed record.
    DDS_DataWriterListener_forward_onLivelinessChangedI(&empty, endpoint_, &activity, worker_);
    DDS_DataWriterListener_forward_onPublicationMatchedI(&empty, endpoint_, &core, worker_);
    DDS_DataWriterListener_forward_onPublicationReliableQueueI(&empty, endpoint_, &cache, worker_);
    DDS_DataWriterListener_forward_onServiceRequestAcceptedI(&empty, endpoint_, &accepted, worker_);
    // No writer behind the endpoint, or no listener: nothing either.
    DDS_DataWriterListener_forward_onPublicationMatchedI(&listener, nullptr, &core, worker_);
    DDS_DataWriterListener_forward_onPublicationMatchedI(nullptr, endpoint_, &core, worker_);
    // The call with the null endpoint used the recording listener, so a callback run there would
    // have made this 3.
    EXPECT_EQ(seen.calls, 2);
}

TEST_F(WriterForwardersTest, CookiesAndPointersReachTheCallback)
{
    Seen seen;
    const DDS_DataWriterListener listener = recordingListener(&seen);
    uint8_t bytes[3] = {7, 8, 9};
    // The sequence borrows the local array; both leading numbers are 3 to match its three octets.
    const DAVEOctetSequence cookie{3, 3, bytes};
    // Only the address of this variable matters: it plays the sample pointer that has to pass
    // through a forwarder unchanged.
    int token = 0;

    // The event works in both directions: the cookie goes in and the callback's answer comes back
    // in result, which starts as null so that a match with &seen must come from the callback.
    DAVEWriterDataRequestEvent request{&cookie, nullptr};
    DDS_DataWriterListener_forward_onDataRequestI(&listener, endpoint_, &request, worker_);
    EXPECT_EQ(seen.writer, writer_);
    EXPECT_EQ(request.result, &seen);  // the callback's answer goes back to the core
    EXPECT_EQ(seen.cookie, (std::vector<unsigned char>{7, 8, 9}));

    // Emptied so that the next comparison cannot pass on the octets left by the data request.
    seen.cookie.clear();
    DAVEWriterDataReturnEvent ret{&token, &cookie};
    DDS_DataWriterListener_forward_onDataReturnI(&listener, endpoint_, &ret, worker_);
    EXPECT_EQ(seen.pointer, &token);
    EXPECT_EQ(seen.cookie, (std::vector<unsigned char>{7, 8, 9}));

    seen.pointer = nullptr;
    // This event is the bare pointer, with no structure around it.
    DDS_DataWriterListener_forward_onInstanceReplacedI(&listener, endpoint_, &token, worker_);
    EXPECT_EQ(seen.pointer, &token);

    DAVELocator core{};
    core.kind = 1;
    core.port = 7411;
    // The only octet set, so finding 1 at index 15 shows that the address kept its positions.
    core.address[15] = 1;
    // Two different identifiers: a length of 2 and a first element of 0x0001 show that the list
    // arrived with its order kept.
    core.encapsulationCount = 2;
    core.encapsulations[0] = 0x0001;
    core.encapsulations[1] = 0x0007;
    DAVEWriterDestinationUnreachableEvent unreachable{&token, &core};
    seen.pointer = nullptr;
    DDS_DataWriterListener_forward_onDestinationUnreachableI(&listener, endpoint_, &unreachable, worker_);
    EXPECT_EQ(seen.pointer, &token);
    EXPECT_EQ(seen.locator.kind, 1);
    EXPECT_EQ(seen.locator.port, 7411u);
    EXPECT_EQ(seen.locator.address[15], 1);
    EXPECT_EQ(seen.encapsulations, 2);
    EXPECT_EQ(seen.firstEncapsulation, 0x0001);
    // One call each for data request, data return, instance replaced and destination unreachable.
    EXPECT_EQ(seen.calls, 4);

    // Without the callbacks: the data request answers NULL, nothing is called.
    const DDS_DataWriterListener empty = DDS_DataWriterListener_INITIALIZER;
    // Preset to a pointer that is not null, so the null found afterwards must have been written by
    // the forwarder. A stale answer would otherwise go back to the core.
    request.result = &token;
    DDS_DataWriterListener_forward_onDataRequestI(&empty, endpoint_, &request, worker_);
    EXPECT_EQ(request.result, nullptr);
    DDS_DataWriterListener_forward_onDataReturnI(&empty, endpoint_, &ret, worker_);
    DDS_DataWriterListener_forward_onDestinationUnreachableI(&empty, endpoint_, &unreachable, worker_);
    DDS_DataWriterListener_forward_onInstanceReplacedI(&empty, endpoint_, &token, worker_);
    DDS_DataWriterListener_forward_onSampleRemovedI(&empty, endpoint_, &cookie, worker_);
    EXPECT_EQ(seen.calls, 4);
}

TEST_F(WriterForwardersTest, SampleRemovedForbidsNestedOperations)
{
    Seen seen;
    const DDS_DataWriterListener listener = recordingListener(&seen);
    uint8_t bytes[2] = {1, 2};
    const DAVEOctetSequence cookie{2, 2, bytes};
    // The cookie sequence itself is the event here. The callback runs inside this call and tries
    // its status read before the forwarder returns.
    DDS_DataWriterListener_forward_onSampleRemovedI(&listener, endpoint_, &cookie, worker_);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.cookie, (std::vector<unsigned char>{1, 2}));
    // The callback did run and copy its cookie, so the refusal concerns only the operation nested
    // in it.
    EXPECT_EQ(seen.nestedStatusRead, DDS_RETCODE_ILLEGAL_OPERATION);
    // Once the callback is over, the same read is allowed again.
    DDS_PublicationMatchedStatus status;
    DDS_PublicationMatchedStatus_initialize(&status);
    EXPECT_EQ(DDS_DataWriter_get_publication_matched_status(writer_, &status), DDS_RETCODE_OK);
    DDS_PublicationMatchedStatus_finalize(&status);
}

TEST_F(WriterForwardersTest, AcknowledgmentsAndEmptyVirtualWriters)
{
    Seen seen;
    const DDS_DataWriterListener listener = recordingListener(&seen);
    uint8_t bytes[1] = {5};
    DAVEAcknowledgmentInfo ack{};
    // The sequence number is split into two halves; 42 fits in the low one, so the high one stays
    // 0 and only the low one is compared.
    ack.sampleIdentity.sequenceNumber.high = 0;
    ack.sampleIdentity.sequenceNumber.low = 42;
    // The record holds the sequence by value, but its octets still live in the local array, which
    // must outlast the forwarder calls.
    ack.cookie = DAVEOctetSequence{1, 1, bytes};
    ack.validResponse = 1;
    DDS_DataWriterListener_forward_onApplicationAcknowledgmentI(&listener, endpoint_, &ack, worker_);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.sequence.low, 42u);
    EXPECT_TRUE(seen.validResponse);
    EXPECT_EQ(seen.cookie, (std::vector<unsigned char>{5}));

    DAVEWriterHistoryOriginalWriterInfo original{};
    original.virtualSequenceNumber.high = 0;
    original.virtualSequenceNumber.low = 9;
    DDS_DataWriterListener_forward_onOnEmptyVirtualWriterI(&listener, endpoint_, &original, worker_);
    EXPECT_EQ(seen.calls, 2);
    // The 9 replaces the 42 that the acknowledgment left in the same field, so this also shows
    // that the second callback wrote its own number.
    EXPECT_EQ(seen.sequence.low, 9u);

    const DDS_DataWriterListener empty = DDS_DataWriterListener_INITIALIZER;
    DDS_DataWriterListener_forward_onApplicationAcknowledgmentI(&empty, endpoint_, &ack, worker_);
    DDS_DataWriterListener_forward_onOnEmptyVirtualWriterI(&empty, endpoint_, &original, worker_);
    EXPECT_EQ(seen.calls, 2);
}

}  // namespace

/* Every writer status record has its conversion from the core's record, callable from outside the
 * library: the counts arrive as they are, the cache status's sample count and peak swapped back
 * into the public order, and a NULL record is refused. */
TEST(WriterStatusFromCore, EveryWriterStatusConvertsFromTheCoreRecord)
{
    // Each block below sets a counter to a value of its own, from 3 up to 12, in an otherwise
    // zeroed core record, so a conversion that read the wrong field would give 0 or another
    // number.
    DAVELivelinessLostStatus lost{};
    lost.totalCount = 3;
    DDS_LivelinessLostStatus lostOut{};
    ASSERT_EQ(DDS_LivelinessLostStatus_initialize(&lostOut), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_LivelinessLostStatus_from_presentation_status(&lostOut, &lost), DDS_RETCODE_OK);
    EXPECT_EQ(lostOut.total_count, 3);

    DAVEOfferedDeadlineMissedStatus missed{};
    missed.totalCount = 4;
    DDS_OfferedDeadlineMissedStatus missedOut{};
    ASSERT_EQ(DDS_OfferedDeadlineMissedStatus_initialize(&missedOut), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OfferedDeadlineMissedStatus_from_presentation_status(&missedOut, &missed), DDS_RETCODE_OK);
    EXPECT_EQ(missedOut.total_count, 4);

    DAVEOfferedIncompatibleQosStatus incompatible{};
    incompatible.totalCount = 5;
    DDS_OfferedIncompatibleQosStatus incompatibleOut{};
    ASSERT_EQ(DDS_OfferedIncompatibleQosStatus_initialize(&incompatibleOut), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OfferedIncompatibleQosStatus_from_presentation_status(&incompatibleOut, &incompatible),
              DDS_RETCODE_OK);
    EXPECT_EQ(incompatibleOut.total_count, 5);
    // This status holds a sequence of counts per policy, so it is finalized after use.
    DDS_OfferedIncompatibleQosStatus_finalize(&incompatibleOut);

    DAVEPublicationMatchedStatus matched{};
    // Here the current count is set and the total stays 0, so taking one for the other would give
    // 0 instead of 6.
    matched.currentCount = 6;
    DDS_PublicationMatchedStatus matchedOut{};
    ASSERT_EQ(DDS_PublicationMatchedStatus_initialize(&matchedOut), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublicationMatchedStatus_from_presentation_status(&matchedOut, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matchedOut.current_count, 6);

    DAVEReliableWriterCacheChangedStatus cache{};
    cache.counter3 = 7;
    DDS_ReliableWriterCacheChangedStatus cacheOut{};
    ASSERT_EQ(DDS_ReliableWriterCacheChangedStatus_initialize(&cacheOut), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ReliableWriterCacheChangedStatus_from_presentation_status(&cacheOut, &cache), DDS_RETCODE_OK);
    EXPECT_EQ(cacheOut.counter_3, 7);

    DAVEReliableReaderActivityChangedStatus activity{};
    activity.inactiveCount = 8;
    DDS_ReliableReaderActivityChangedStatus activityOut{};
    ASSERT_EQ(DDS_ReliableReaderActivityChangedStatus_initialize(&activityOut), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ReliableReaderActivityChangedStatus_from_presentation_status(&activityOut, &activity),
              DDS_RETCODE_OK);
    EXPECT_EQ(activityOut.inactive_count, 8);

    DAVEServiceRequestAcceptedStatus accepted{};
    accepted.serviceId = 9;
    DDS_ServiceRequestAcceptedStatus acceptedOut{};
    ASSERT_EQ(DDS_ServiceRequestAcceptedStatus_initialize(&acceptedOut), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ServiceRequestAcceptedStatus_from_presentation_status(&acceptedOut, &accepted), DDS_RETCODE_OK);
    EXPECT_EQ(acceptedOut.service_id, 9);

    DAVEDataWriterCacheStatus samples{};
    // Count and peak get different values on purpose: if the conversion crossed them, the checks
    // would see 11 and 10 instead of 10 and 11.
    samples.sampleCount = 10;
    samples.sampleCountPeak = 11;
    samples.unregisteredInstanceCountPeak = 12;
    DDS_DataWriterCacheStatus samplesOut{};
    ASSERT_EQ(DDS_DataWriterCacheStatus_initialize(&samplesOut), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriterCacheStatus_from_presentation_status(&samplesOut, &samples), DDS_RETCODE_OK);
    EXPECT_EQ(samplesOut.sample_count, 10);
    EXPECT_EQ(samplesOut.sample_count_peak, 11);
    EXPECT_EQ(samplesOut.unregistered_instance_count_peak, 12);
    // The source record is the valid one used just above, so the refusal can only be due to the
    // null destination.
    EXPECT_EQ(DDS_DataWriterCacheStatus_from_presentation_status(nullptr, &samples), DDS_RETCODE_BAD_PARAMETER);
}
