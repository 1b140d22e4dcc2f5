// The instance-state channel types: request data (its fixed 40-octet body), instance updates
// and responses with optional lists, their copies and encoded forms, and the refusal of
// encodings that are not theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dave/request/dave_instance_state.h"
#include "redevadi.h"
#include "redevadi/subscription/dds_c_instance_state_listener.h"
#include "test_support.h"

namespace {

/* A response with the lists given (count -1: absent), entry k of list i keyed (i * 16 + k). */
DDS_InstanceStateDataResponse makeResponse(int alive, int disposed, int unregistered)
{
    // Plain initialization leaves the three lists absent, which is the result wanted for a count
    // of -1. The response is returned by value together with its lists, and the caller must
    // finalize it.
    DDS_InstanceStateDataResponse r;
    DDS_InstanceStateDataResponse_initialize(&r);
    const int counts[3] = {alive, disposed, unregistered};
    // The array holds the addresses of the list pointers in the same order as the counts, so one
    // loop can replace the pointers themselves.
    DDS_InstanceUpdateDataSeq **lists[3] = {&r.alive_instances, &r.disposed_instances, &r.unregistered_instances};
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    params.allocate_optional_members = DDS_BOOLEAN_TRUE;
    for (int i = 0; i < 3; ++i) {
        if (counts[i] < 0) {
            continue;
        }
        // A list can be made present only by initializing with optional members allocated, which
        // makes all three. The wanted one is therefore taken from a temporary: for i = 1 the
        // response gets the disposed list and the temporary is left with null.
        DDS_InstanceStateDataResponse holder;
        DDS_InstanceStateDataResponse_initialize_w_params(&holder, &params);  // three empty lists
        std::swap(*lists[i], *(i == 0 ? &holder.alive_instances
                                      : i == 1 ? &holder.disposed_instances : &holder.unregistered_instances));
        // This releases the two lists that weren't taken. The swap has put a null in the place of
        // the third, so the list now held by the response isn't released with them.
        DDS_InstanceStateDataResponse_finalize(&holder);
        // A count of 0 still gets here and gives a list that is present but empty, unlike the
        // skipped case of -1.
        DDS_InstanceUpdateDataSeq_ensure_length(*lists[i], counts[i], counts[i]);
        for (int k = 0; k < counts[i]; ++k) {
            DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(*lists[i], k);
            DDS_InstanceUpdateData one;
            DDS_InstanceUpdateData_initialize_w_params(&one, &params);  // with a key hash
            // Each octet of the hash gets the same value: entry 3 of list 1 has sixteen octets of
            // 1 * 16 + 3 = 19. The largest used in these tests is 2 * 16 + 199 = 231, which still
            // fits an octet.
            std::memset(*one.key_hash, i * 16 + k, 16);
            one.last_update_timestamp = {static_cast<DDS_UnsignedLong>(100 + k), 7};
            one.update_sequence_number = {-1, 0xffffffffu};
            // The entry is built apart and copied in, which brings its key hash into the list
            // element. The copy is deep, so the temporary is finalized right after.
            DDS_InstanceUpdateData_copy(u, &one);
            DDS_InstanceUpdateData_finalize(&one);
        }
    }
    // The two GUIDs get different fill values so that an exchange of writer and reader would be
    // noticed.
    std::memset(r.writer_guid.value, 0xab, 16);
    std::memset(r.reader_guid.value, 0xcd, 16);
    r.reader_group_oid = 0x01020304;
    r.complete_snapshot = DDS_BOOLEAN_TRUE;
    return r;
}

// Encodes in two calls: the first, without a buffer, yields the size, and the second fills a
// buffer of that size. The check after it holds the query to the exact length, so callers may take
// the vector's size as the encoded size.
std::vector<char> encode(const DDS_InstanceStateDataResponse &r)
{
    DDS_UnsignedLong length = 0;
    EXPECT_TRUE(DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer_ex(nullptr, &length, &r,
                                                                              DDS_XCDR2_DATA_REPRESENTATION));
    std::vector<char> buffer(length);
    EXPECT_TRUE(DDS_InstanceStateDataResponsePlugin_serialize_to_cdr_buffer_ex(buffer.data(), &length, &r,
                                                                              DDS_XCDR2_DATA_REPRESENTATION));
    EXPECT_EQ(length, buffer.size());
    return buffer;
}

void expectSameLists(DDS_InstanceUpdateDataSeq *a, DDS_InstanceUpdateDataSeq *b)
{
    // Presence is compared before content, so an absent list and an empty one count as different.
    // A fatal assertion leaves only this function; the caller goes on with the next list.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) {
        return;
    }
    // Equal lengths must be settled before the loop, since it reads both lists by the length of
    // the first.
    ASSERT_EQ(DDS_InstanceUpdateDataSeq_get_length(a), DDS_InstanceUpdateDataSeq_get_length(b));
    for (DDS_Long k = 0; k < DDS_InstanceUpdateDataSeq_get_length(a); ++k) {
        const DDS_InstanceUpdateData *x = DDS_InstanceUpdateDataSeq_get_reference(a, k);
        const DDS_InstanceUpdateData *y = DDS_InstanceUpdateDataSeq_get_reference(b, k);
        // This must stay fatal and come before the comparison, or a hash present on one side only
        // would lead to a null dereference on the other.
        ASSERT_EQ(x->key_hash == nullptr, y->key_hash == nullptr);
        if (x->key_hash != nullptr) {
            EXPECT_EQ(std::memcmp(*x->key_hash, *y->key_hash, 16), 0);
        }
        EXPECT_EQ(x->last_update_timestamp.sec, y->last_update_timestamp.sec);
        EXPECT_EQ(x->last_update_timestamp.frac, y->last_update_timestamp.frac);
        EXPECT_EQ(x->update_sequence_number.high, y->update_sequence_number.high);
        EXPECT_EQ(x->update_sequence_number.low, y->update_sequence_number.low);
    }
}

void expectSame(DDS_InstanceStateDataResponse &a, DDS_InstanceStateDataResponse &b)
{
    expectSameLists(a.alive_instances, b.alive_instances);
    expectSameLists(a.disposed_instances, b.disposed_instances);
    expectSameLists(a.unregistered_instances, b.unregistered_instances);
    EXPECT_EQ(std::memcmp(a.writer_guid.value, b.writer_guid.value, 16), 0);
    EXPECT_EQ(std::memcmp(a.reader_guid.value, b.reader_guid.value, 16), 0);
    EXPECT_EQ(a.reader_group_oid, b.reader_group_oid);
    EXPECT_EQ(a.complete_snapshot, b.complete_snapshot);
}

}  // namespace

TEST(InstanceStateRequestData, EncodesToFortyOctetsAndBack)
{
    DDS_InstanceStateRequestData request;
    ASSERT_TRUE(DDS_InstanceStateRequestData_initialize(&request));
    DDS_UnsignedLong length = 0;
    ASSERT_TRUE(DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &request));
    // The 40 octets are 4 of header, 8 of sequence number, 16 of GUID and three words of 4. The
    // type has no optional parts, so the size doesn't depend on the values.
    EXPECT_EQ(length, 40u);
    EXPECT_FALSE(DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(nullptr, nullptr, &request));

    // High -1 and low 0xffffffff set all 64 bits, so a lost sign or a shortened word would be seen
    // after decoding.
    request.last_physical_sn = {-1, 0xffffffffu};
    for (int i = 0; i < 16; ++i) {
        request.writer_guid.value[i] = static_cast<DDS_Octet>(i + 1);
    }
    request.writer_group_oid = 7;
    request.reader_group_oid = 0xfffffffeu;
    request.writer_session_id = 3;
    char buffer[40];
    length = sizeof(buffer);
    ASSERT_TRUE(DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(buffer, &length, &request));
    EXPECT_EQ(length, 40u);
    // CDR little endian, writer GUID as its octets.
    EXPECT_EQ(buffer[1], 0x01);
    // The GUID starts at 12: 4 octets of header, then the two words of the sequence number.
    EXPECT_EQ(std::memcmp(buffer + 12, request.writer_guid.value, 16), 0);

    DDS_InstanceStateRequestData back;
    DDS_InstanceStateRequestData_initialize(&back);
    ASSERT_TRUE(DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(&back, buffer, length));
    EXPECT_EQ(back.last_physical_sn.high, -1);
    EXPECT_EQ(back.last_physical_sn.low, 0xffffffffu);
    EXPECT_EQ(std::memcmp(back.writer_guid.value, request.writer_guid.value, 16), 0);
    EXPECT_EQ(back.writer_group_oid, 7u);
    EXPECT_EQ(back.reader_group_oid, 0xfffffffeu);
    EXPECT_EQ(back.writer_session_id, 3u);

    // A big-endian body says the same.
    char big[40];
    std::memcpy(big, buffer, 40);
    // The second header octet selects the byte order: 1 is little endian, 0 is big endian.
    big[1] = 0x00;
    // These are the offsets of the five 32-bit words: the sequence number at 4 and 8, then the two
    // group ids and the session id at 28, 32 and 36. Octets 12 to 27 are the GUID, which has no
    // byte order and must not be reversed.
    for (int word : {4, 8, 28, 32, 36}) {
        std::reverse(big + word, big + word + 4);
    }
    DDS_InstanceStateRequestData fromBig;
    DDS_InstanceStateRequestData_initialize(&fromBig);
    ASSERT_TRUE(DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(&fromBig, big, 40));
    EXPECT_EQ(fromBig.reader_group_oid, 0xfffffffeu);
    EXPECT_EQ(fromBig.last_physical_sn.high, -1);

    // Too short a buffer: nothing is written; the XML representation is not one of the type's.
    char small[39];
    length = sizeof(small);
    EXPECT_FALSE(DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(small, &length, &request));
    length = sizeof(buffer);
    EXPECT_FALSE(DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer_ex(buffer, &length, &request, 1));
    // Bodies that are not requests: short, or of an unknown encapsulation.
    DDS_InstanceStateRequestData untouched = back;
    EXPECT_FALSE(DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(&back, buffer, 39));
    EXPECT_FALSE(DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(&back, buffer, 0));
    // The body is still valid and has its full length; only the encapsulation id is wrong, so the
    // refusal can come from nothing else.
    buffer[1] = 0x07;
    EXPECT_FALSE(DDS_InstanceStateRequestDataPlugin_deserialize_from_cdr_buffer(&back, buffer, 40));
    EXPECT_EQ(std::memcmp(&back, &untouched, sizeof(back)), 0);
}

TEST(InstanceStateDataResponse, AFreshResponseHasNoListsAndZeroMembers)
{
    DDS_InstanceStateDataResponse r;
    ASSERT_TRUE(DDS_InstanceStateDataResponse_initialize(&r));
    EXPECT_EQ(r.alive_instances, nullptr);
    EXPECT_EQ(r.disposed_instances, nullptr);
    EXPECT_EQ(r.unregistered_instances, nullptr);
    EXPECT_EQ(r.reader_group_oid, 0u);
    EXPECT_FALSE(r.complete_snapshot);
    DDS_InstanceStateDataResponse_finalize(&r);

    DDS_TypeAllocationParams_t noMemory = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    // With memory allocation off, a sample can't be created on the heap: the call returns null and
    // logs a line naming the flag it refused.
    noMemory.allocate_memory = DDS_BOOLEAN_FALSE;
    // The capture must exist before the call whose log line it is to hold.
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_InstanceStateDataResponsePluginSupport_create_data_w_params(&noMemory), nullptr);
    EXPECT_TRUE(log.contains("alloc_params->allocate_memory"));
}

/* Absent, empty and filled lists survive the encoding as they were; decoding into a sample that
 * holds lists drops the ones the encoding does not carry. */
TEST(InstanceStateDataResponse, EncodingKeepsAbsentEmptyAndFilledLists)
{
    struct Case {
        int alive, disposed, unregistered;
    };
    // The cases mix absent (-1), empty (0) and filled lists in different positions, so a presence
    // flag applied to the wrong list would show. The last one has 600 entries in all, to cover
    // long lists.
    for (const Case c : {Case{-1, -1, -1}, Case{0, -1, 0}, Case{3, 1, -1}, Case{-1, 0, 5}, Case{200, 200, 200}}) {
        SCOPED_TRACE(testing::Message() << c.alive << "/" << c.disposed << "/" << c.unregistered);
        DDS_InstanceStateDataResponse original = makeResponse(c.alive, c.disposed, c.unregistered);
        const std::vector<char> encoded = encode(original);
        // The target starts with one entry in each list. Absent lists must therefore be removed,
        // empty ones emptied and filled ones replaced, not appended to.
        DDS_InstanceStateDataResponse decoded = makeResponse(1, 1, 1);  // lists to be dropped
        ASSERT_TRUE(DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
                &decoded, encoded.data(), static_cast<DDS_UnsignedLong>(encoded.size())));
        expectSame(original, decoded);
        DDS_InstanceStateDataResponse_finalize(&decoded);
        DDS_InstanceStateDataResponse_finalize(&original);
    }
}

/* No prefix of an encoding, no encoding with a list count beyond what it holds, and no other
 * encapsulation decodes; the sample is left whole (finalize frees what it holds). */
TEST(InstanceStateDataResponse, MalformedEncodingsAreRefused)
{
    DDS_InstanceStateDataResponse original = makeResponse(2, 0, 1);
    std::vector<char> encoded = encode(original);
    DDS_InstanceStateDataResponse target;
    // One target serves all the refused decodes, so whatever an earlier failure leaves in it must
    // be fit for the next attempt and for the final finalize.
    DDS_InstanceStateDataResponse_initialize(&target);
    // The loop runs from 0 to one octet short of the full size, so it covers each possible cut,
    // including those inside the header and inside a count.
    for (std::size_t n = 0; n < encoded.size(); ++n) {
        EXPECT_FALSE(DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
                &target, encoded.data(), static_cast<DDS_UnsignedLong>(n)))
                << "prefix of " << n << " octets";
    }
    // The alive list's count (after the length word of the whole, the presence octet, padding and
    // the list's length word) made huge.
    std::vector<char> huge = encoded;
    const uint32_t count = 0x7fffffffu;
    // The offset is 16: the encapsulation header, the length word of the whole, the presence octet
    // with its three octets of padding, and the list's length word, 4 octets each.
    std::memcpy(huge.data() + 4 + 4 + 4 + 4, &count, 4);
    EXPECT_FALSE(DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
            &target, huge.data(), static_cast<DDS_UnsignedLong>(huge.size())));
    std::vector<char> other = encoded;
    other[1] = 0x01;  // plain CDR: not this type's encoding
    EXPECT_FALSE(DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
            &target, other.data(), static_cast<DDS_UnsignedLong>(other.size())));
    std::vector<char> flag = encoded;
    // Offset 8 is the alive list's presence octet, after the header and the length word of the
    // whole.
    flag[8] = 2;  // a presence octet that is neither 0 nor 1
    EXPECT_FALSE(DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
            &target, flag.data(), static_cast<DDS_UnsignedLong>(flag.size())));
    DDS_InstanceStateDataResponse_finalize(&target);
    DDS_InstanceStateDataResponse_finalize(&original);

    // The core's own decoder says the same, and sizes nothing by a count it cannot hold.
    uint32_t needed = 99;
    EXPECT_FALSE(DAVEInstanceStateResponse_decode(reinterpret_cast<const uint8_t *>(huge.data()),
                                                  static_cast<uint32_t>(huge.size()), nullptr, nullptr, 0, &needed));
    EXPECT_EQ(needed, 99u);
}

TEST(InstanceStateDataResponse, CopyFollowsTheSourcesLists)
{
    DDS_InstanceStateDataResponse source = makeResponse(0, -1, 2);  // alive present and empty
    // The presence of each list is the opposite of the source's, so the copy must create the alive
    // and unregistered lists and drop the disposed one with its three entries.
    DDS_InstanceStateDataResponse target = makeResponse(-1, 3, -1);
    ASSERT_TRUE(DDS_InstanceStateDataResponse_copy(&target, &source));
    ASSERT_NE(target.alive_instances, nullptr);
    EXPECT_EQ(DDS_InstanceUpdateDataSeq_get_length(target.alive_instances), 0);
    EXPECT_EQ(target.disposed_instances, nullptr);
    expectSame(source, target);
    EXPECT_FALSE(DDS_InstanceStateDataResponse_copy(nullptr, &source));
    // Both are finalized because the copy has lists of its own and shares none with the source.
    DDS_InstanceStateDataResponse_finalize(&target);
    DDS_InstanceStateDataResponse_finalize(&source);
}

TEST(InstanceUpdateData, EncodesWithAndWithoutItsKeyHash)
{
    DDS_TypeAllocationParams_t withKey = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    // The key hash is an optional member, so this flag decides whether initialization allocates
    // it; with the default parameters the pointer stays null.
    withKey.allocate_optional_members = DDS_BOOLEAN_TRUE;
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "with key hash" : "without key hash");
        DDS_InstanceUpdateData update;
        DDS_InstanceUpdateData_initialize_w_params(&update, keyed ? &withKey : &DDS_TYPE_ALLOCATION_PARAMS_DEFAULT);
        ASSERT_EQ(update.key_hash != nullptr, keyed);
        if (keyed) {
            std::memset(*update.key_hash, 0x42, 16);
        }
        update.last_update_timestamp = {5, 6};
        update.update_sequence_number = {1, 2};
        DDS_UnsignedLong length = 0;
        ASSERT_TRUE(DDS_InstanceUpdateDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &update));
        std::vector<char> buffer(length);
        ASSERT_TRUE(DDS_InstanceUpdateDataPlugin_serialize_to_cdr_buffer(buffer.data(), &length, &update));
        DDS_InstanceUpdateData back;
        // The target always starts with a key hash, whatever was encoded. In the keyed pass it
        // must be overwritten, in the other it must be removed, and the checks below tell the two
        // apart.
        DDS_InstanceUpdateData_initialize_w_params(&back, &withKey);  // a key hash to drop or overwrite
        ASSERT_TRUE(DDS_InstanceUpdateDataPlugin_deserialize_from_cdr_buffer(&back, buffer.data(), length));
        ASSERT_EQ(back.key_hash != nullptr, keyed);
        if (keyed) {
            EXPECT_EQ(std::memcmp(*back.key_hash, *update.key_hash, 16), 0);
        }
        EXPECT_EQ(back.last_update_timestamp.sec, 5u);
        EXPECT_EQ(back.update_sequence_number.low, 2u);
        // One octet short must be refused for both forms. The sample has been decoded once already
        // and must still be fit to finalize afterwards.
        EXPECT_FALSE(DDS_InstanceUpdateDataPlugin_deserialize_from_cdr_buffer(&back, buffer.data(), length - 1));
        DDS_InstanceUpdateData_finalize(&back);
        DDS_InstanceUpdateData_finalize(&update);
    }
}

/* A response the core encoded (as the writer's participant sends it) decodes through the type's
 * plug-in, and the plug-in's XCDR2 form is what the core decodes. */
TEST(InstanceStateDataResponse, TheCoresEncodingAndThePluginsAgree)
{
    // Both entries start zeroed, so the second has no key hash and the list mixes an entry with a
    // hash and one without.
    DAVEInstanceUpdate entries[2]{};
    entries[0].hasKeyHash = VOX_TRUE;
    std::memset(entries[0].keyHash, 0x11, 16);
    entries[0].sec = 5;
    entries[0].snLow = 9;
    entries[1].sec = 6;
    DAVEInstanceStateResponseView view{};
    // The view's arrays are indexed in the order alive, disposed, unregistered. Index 1 stays zero
    // and so decodes as absent; index 2 is present with a count of 0 and decodes as an empty list.
    view.present[0] = VOX_TRUE;
    view.count[0] = 2;
    // The view only points at the entries, so the array must live until the encoding is done.
    view.entries[0] = entries;
    view.present[2] = VOX_TRUE;
    std::memset(view.writerGuid, 0xab, 16);
    view.readerGroupOid = 77;
    view.completeSnapshot = VOX_TRUE;
    uint32_t length = 0;
    // The core's encoder follows the same two-step pattern: a null buffer asks for the length, the
    // second call writes.
    ASSERT_TRUE(DAVEInstanceStateResponse_encode(&view, nullptr, &length));
    std::vector<uint8_t> core(length);
    ASSERT_TRUE(DAVEInstanceStateResponse_encode(&view, core.data(), &length));

    DDS_InstanceStateDataResponse decoded;
    DDS_InstanceStateDataResponse_initialize(&decoded);
    ASSERT_TRUE(DDS_InstanceStateDataResponsePlugin_deserialize_from_cdr_buffer(
            &decoded, reinterpret_cast<const char *>(core.data()), length));
    ASSERT_NE(decoded.alive_instances, nullptr);
    ASSERT_EQ(DDS_InstanceUpdateDataSeq_get_length(decoded.alive_instances), 2);
    EXPECT_EQ(decoded.disposed_instances, nullptr);
    ASSERT_NE(decoded.unregistered_instances, nullptr);
    EXPECT_EQ(decoded.reader_group_oid, 77u);
    EXPECT_TRUE(decoded.complete_snapshot);
    const DDS_InstanceUpdateData *first = DDS_InstanceUpdateDataSeq_get_reference(decoded.alive_instances, 0);
    ASSERT_NE(first->key_hash, nullptr);
    EXPECT_EQ((*first->key_hash)[0], 0x11);
    EXPECT_EQ(first->update_sequence_number.low, 9u);

    const std::vector<char> ours = encode(decoded);
    // The core's octets, decoded by the plug-in and encoded again, must come out unchanged. That
    // equality also covers the other direction, as the core then meets the very form it writes
    // itself. The vector is rebuilt only to match the character type.
    EXPECT_EQ(std::vector<char>(core.begin(), core.end()), ours);
    DDS_InstanceStateDataResponse_finalize(&decoded);
}

/* The listener's batch steps refuse a malformed batch and pass over samples without data. */
TEST(InstanceStateListener, BatchStepsCheckTheirBatch)
{
    DDS_InstanceStateDataResponseSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_InstanceStateDataResponseSeq_ensure_length(&samples, 2, 2));
    ASSERT_TRUE(DDS_SampleInfoSeq_ensure_length(&infos, 1, 1));
    auto *participant = reinterpret_cast<DDS_DomainParticipant *>(&samples);  // never reached: nothing to hand over
    // Two samples against one info: the lengths must agree, because the infos are matched to the
    // samples by index.
    EXPECT_FALSE(DDS_InstanceStateListener_dispatchInstanceStateResponses(participant, &samples, &infos));
    EXPECT_FALSE(DDS_InstanceStateListener_addSamplesToUserReader(nullptr, &samples, &infos));
    ASSERT_TRUE(DDS_SampleInfoSeq_ensure_length(&infos, 2, 2));
    DDS_SampleInfoSeq_get_reference(&infos, 0)->valid_data = DDS_BOOLEAN_FALSE;
    DDS_SampleInfoSeq_get_reference(&infos, 1)->valid_data = DDS_BOOLEAN_FALSE;
    EXPECT_TRUE(DDS_InstanceStateListener_dispatchInstanceStateResponses(participant, &samples, &infos));
    // The listener is a global structure filled with the routines, so its callback must be the
    // same function that is tested directly.
    EXPECT_EQ(DDS_INSTANCE_STATE_READER_LISTENER_GLOBAL.on_data_available, &DDS_InstanceStateListener_onDataAvailable);
    DDS_SampleInfoSeq_finalize(&infos);
    DDS_InstanceStateDataResponseSeq_finalize(&samples);
}

/* The listener's lines name its public routines, also when a helper prints them; a subscription
 * match that grows does nothing. */
TEST(InstanceStateListener, LinesNameTheListenerRoutines)
{
    testsupport::LogCapture log;
    // A null reader can't be narrowed. The routine must report that in a single line and return
    // without touching a reader.
    DDS_InstanceStateListener_onDataAvailable(nullptr, nullptr);
    EXPECT_EQ(log.count("DDS_InstanceStateListener_onDataAvailable"), 1u) << log.joined();
    EXPECT_EQ(log.count("narrowing instance state response reader"), 1u) << log.joined();

    // Clearing between the steps keeps each count tied to the calls just before it.
    log.clear();
    DDS_InstanceStateDataResponseSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // The sequences are empty and of equal length, so the batch itself is in order and the null
    // first argument is what gets refused. Each routine must log one line under its own name.
    EXPECT_FALSE(DDS_InstanceStateListener_addSamplesToUserReader(nullptr, &samples, &infos));
    EXPECT_FALSE(DDS_InstanceStateListener_dispatchInstanceStateResponses(nullptr, &samples, &infos));
    EXPECT_EQ(log.count("DDS_InstanceStateListener_addSamplesToUserReader"), 1u) << log.joined();
    EXPECT_EQ(log.count("DDS_InstanceStateListener_dispatchInstanceStateResponses"), 1u) << log.joined();

    log.clear();
    DDS_SubscriptionMatchedStatus status{};
    // A positive change means that a writer was gained. The call must leave the log empty, even
    // with null for the first two arguments.
    status.current_count_change = 1;
    DDS_InstanceStateListener_onSubscriptionMatched(nullptr, nullptr, &status);
    EXPECT_EQ(log.count(), 0u) << log.joined();
}

/* A fresh response prints its three absent lists and an absent key hash whole through the log
 * printer; returning a sample drops its lists; creating without memory is refused with the
 * not-assignable line. */
TEST(InstanceStateDataResponse, PrintReturnAndRefusedCreate)
{
    DDS_InstanceStateDataResponse fresh;
    ASSERT_TRUE(DDS_InstanceStateDataResponse_initialize(&fresh));
    DDS_InstanceUpdateData update;
    ASSERT_TRUE(DDS_InstanceUpdateData_initialize(&update));
    {
        testsupport::LogCapture log;
        DDS_InstanceStateDataResponsePluginSupport_print_data(&fresh, "response", 0);
        DDS_InstanceUpdateDataPluginSupport_print_data(&update, "update", 0);
        const std::string text = log.joined();
        // Each line must appear exactly once, which shows that the three lists are printed under
        // their own names and none is repeated.
        for (const char *line : {"alive_instances: NULL", "disposed_instances: NULL", "unregistered_instances: NULL"}) {
            EXPECT_EQ(log.count(line), 1u) << line << "\n" << text;
        }
        EXPECT_NE(text.find("key_hash:"), std::string::npos) << text;
        // The first and the last occurrence differ only if the text holds at least two of them.
        EXPECT_NE(text.find("NULL"), text.rfind("NULL")) << text;
    }

    DDS_InstanceStateDataResponse response = makeResponse(2, 0, -1);
    // Returning the sample releases its optional lists and sets the pointers to null, but the
    // response itself lives on the stack and can be used again.
    DDS_InstanceStateDataResponsePlugin_return_sample(nullptr, &response, nullptr);
    EXPECT_EQ(response.alive_instances, nullptr);
    EXPECT_EQ(response.disposed_instances, nullptr);
    // A null sample must be accepted without effect.
    DDS_InstanceStateDataResponsePlugin_return_sample(nullptr, nullptr, nullptr);
    // Assigning over the response without finalizing it is right only because its lists have just
    // been dropped; otherwise the old pointers would be lost.
    response = makeResponse(-1, -1, 1);
    DDS_InstanceStateDataResponsePlugin_finalize_optional_members(nullptr, &response, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(response.unregistered_instances, nullptr);
    // The lists are already gone, so this also shows that finalizing works on a response whose
    // optional members were removed before.
    DDS_InstanceStateDataResponse_finalize(&response);

    DDS_TypeAllocationParams_t noMemory = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    noMemory.allocate_memory = DDS_BOOLEAN_FALSE;
    testsupport::LogCapture log;
    EXPECT_EQ(DDS_InstanceStateDataResponsePluginSupport_create_data_w_params(&noMemory), nullptr);
    EXPECT_EQ(DDS_InstanceUpdateDataPluginSupport_create_data_w_params(&noMemory), nullptr);
    // Two refused creations, one for each type, must leave two lines in the log.
    EXPECT_EQ(log.count("alloc_params->allocate_memory"), 2u) << log.joined();
}
