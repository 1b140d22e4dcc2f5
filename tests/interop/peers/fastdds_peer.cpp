// Interoperability peer on Fast DDS (its public C++ API only). See peer_common.h.
#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/domain/DomainParticipantListener.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/ContentFilteredTopic.hpp>
#include <fastdds/dds/topic/IContentFilter.hpp>
#include <fastdds/dds/topic/IContentFilterFactory.hpp>
#include <fastdds/dds/topic/TopicDataType.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>
#include <fastrtps/utils/md5.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "peer_common.h"

using namespace eprosima::fastdds::dds;
using eprosima::fastrtps::rtps::InstanceHandle_t;
using eprosima::fastrtps::rtps::SerializedPayload_t;

namespace {

// Runs one side of an interoperability test on Fast DDS and reports through stdout lines and the
// exit code. main picks a mode function from the arguments; apart from the watch mode, it creates
// a participant, registers one of the hand-written type classes and creates topic and endpoints.
// Modes that send data wait for a matched reader, pause briefly, write and then check
// acknowledgments if reliable. Modes that receive report the match, then poll the reader until a
// deadline and judge what they took. The type classes convert between plain structs and CDR octets
// and compute the key hash that identifies an instance, so their octet layouts must agree with the
// remote side. Teardown deletes the contained entities before the participant.
struct Msg {
    int32_t id = 0;
    std::string msg;
};

// struct interop::Message { @key long id; string msg; } in plain CDR.
class MsgType : public TopicDataType {
public:
    // maxSize is the longest text in octets, without its terminator. The registered name is part
    // of what endpoints are matched on, so it has to equal the name passed to create_topic and the
    // one the remote peer uses.
    explicit MsgType(uint32_t maxSize)
    {
        setName("interop::Message");
        // The 16 covers the octets around the text: 4 of encapsulation header, 4 of id, 4 of
        // string length, 1 terminating NUL and up to 3 of padding. With maxSize 256 the type size
        // is 272.
        m_typeSize = maxSize + 16;
        m_isGetKeyDefined = true;
    }
    // Fast CDR throws when the text does not fit in max_size. The exception is turned into false
    // here, so that it does not escape into the middleware, and payload->length is set only on
    // success.
    bool serialize(void *data, SerializedPayload_t *payload) override
    {
        auto *m = static_cast<Msg *>(data);
        eprosima::fastcdr::FastBuffer buffer(reinterpret_cast<char *>(payload->data), payload->max_size);
        eprosima::fastcdr::Cdr ser(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN, eprosima::fastcdr::Cdr::DDS_CDR);
        // The payload's encapsulation field has to name the same byte order as the header that
        // serialize_encapsulation writes into the data, so both are taken from the serializer.
        payload->encapsulation = ser.endianness() == eprosima::fastcdr::Cdr::BIG_ENDIANNESS ? CDR_BE : CDR_LE;
        try {
            ser.serialize_encapsulation();
            ser.serialize(m->id);
            ser.serialize(m->msg);
        } catch (...) {
            return false;
        }
        payload->length = static_cast<uint32_t>(ser.getSerializedDataLength());
        return true;
    }
    // The buffer is bounded by the received length rather than by max_size, so a truncated sample
    // makes Fast CDR throw and the method return false. The members must be read in the order
    // serialize writes them: id, then msg.
    bool deserialize(SerializedPayload_t *payload, void *data) override
    {
        auto *m = static_cast<Msg *>(data);
        eprosima::fastcdr::FastBuffer buffer(reinterpret_cast<char *>(payload->data), payload->length);
        eprosima::fastcdr::Cdr deser(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN, eprosima::fastcdr::Cdr::DDS_CDR);
        try {
            // This reads the sender's byte order from the header and switches the deserializer to
            // it. The DEFAULT_ENDIAN given above is just a starting value, and skipping this call
            // would also leave the header to be read as the id.
            deser.read_encapsulation();
            deser.deserialize(m->id);
            deser.deserialize(m->msg);
        } catch (...) {
            return false;
        }
        return true;
    }
    // The returned function keeps the raw sample pointer, so it has to be called while the sample
    // still exists. The result is an upper bound: a text of 8 octets gives 4+4+4+8+1+3 = 24, while
    // serialize writes 21.
    std::function<uint32_t()> getSerializedSizeProvider(void *data) override
    {
        return [data]() -> uint32_t {
            return static_cast<uint32_t>(4 + 4 + 4 + static_cast<Msg *>(data)->msg.size() + 1 + 3);
        };
    }
    void *createData() override { return new Msg(); }
    void deleteData(void *data) override { delete static_cast<Msg *>(data); }
    // Id 258 gives the octets 00 00 01 02 followed by twelve zeros. instances() decodes this same
    // layout to get the id back from a handle, so the two must change together. The shifts make
    // the result independent of the host's byte order.
    bool getKey(void *data, InstanceHandle_t *handle, bool) override
    {
        // The key hash of a key that fits in 16 octets: its big-endian serialization, zero padded.
        const uint32_t id = static_cast<uint32_t>(static_cast<Msg *>(data)->id);
        std::memset(handle->value, 0, 16);
        handle->value[0] = static_cast<uint8_t>(id >> 24);
        handle->value[1] = static_cast<uint8_t>(id >> 16);
        handle->value[2] = static_cast<uint8_t>(id >> 8);
        handle->value[3] = static_cast<uint8_t>(id);
        return true;
    }
};

// A template because the writer and reader QoS are separate types with the same accessors. Call it
// before overriding single policies, as reliableReader does with durability, since it overwrites
// limits, history and reliability.
template <typename Qos>
void setReliability(Qos &qos, bool reliable)
{
    // Every sample is an instance of its own (the key is its id): lift the instance limit.
    qos.resource_limits().max_samples = 5000;
    // The limits have to stay consistent with each other: 5000 instances of 1 sample each need
    // 5000 samples, and the history depth of 1 does not exceed the samples per instance. Raising
    // one of them means checking the others.
    qos.resource_limits().max_instances = 5000;
    qos.resource_limits().max_samples_per_instance = 1;  // one sample per id
    qos.history().depth = 1;
    if (reliable) {
        qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
        // Keep-all stops the history from replacing an unacknowledged sample with a newer one,
        // which a reliable run that counts every id depends on. The depth set above has an effect
        // only under keep-last.
        qos.history().kind = KEEP_ALL_HISTORY_QOS;
    } else {
        qos.reliability().kind = BEST_EFFORT_RELIABILITY_QOS;
        qos.history().kind = KEEP_LAST_HISTORY_QOS;
    }
}

/* Waits (until `deadline`) for the reader to match a writer, then says so on a line of its own:
 * the test writing to this volatile reader waits for "matched", since what is written before the
 * reader knows the writer never reaches it. */
void reportMatch(DataReader *rd, std::chrono::steady_clock::time_point deadline)
{
    SubscriptionMatchedStatus st;
    // The loop ends on a match, on an error from the status call or at the deadline; in the last
    // two cases nothing is printed if the count is still 0. Callers pass their own deadline, so
    // time spent here comes out of their receiving time.
    while (rd->get_subscription_matched_status(st) == ReturnCode_t::RETCODE_OK && st.current_count == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (st.current_count > 0) {
        std::printf("matched\n");
        // When stdout is a pipe it is block buffered. Without the flush a test waiting for this
        // line before it writes could wait until the process exits.
        std::fflush(stdout);
    }
}

// Returns 0 on success, 2 if the writer cannot be created, 3 if no reader matches in time, 4 if a
// write fails, 5 if acknowledgments do not arrive in time and 6 if the dispose or unregister
// fails. main deletes the entities afterwards, so the early returns need no cleanup.
int publish(DomainParticipant *pp, Topic *topic, const peer_args &a)
{
    Publisher *pub = pp->create_publisher(PUBLISHER_QOS_DEFAULT);
    DataWriterQos qos = DATAWRITER_QOS_DEFAULT;
    setReliability(qos, a.reliable != 0);
    // The samples are sent from a separate thread, which is also how Fast DDS sends samples large
    // enough to be split into fragments. A successful write therefore does not mean that the
    // sample has left the process, hence the waits further down.
    qos.publish_mode().kind = ASYNCHRONOUS_PUBLISH_MODE;
    DataWriter *wr = pub->create_datawriter(topic, qos);
    if (wr == nullptr) {
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(a.timeout);
    PublicationMatchedStatus st;
    while (std::chrono::steady_clock::now() < deadline) {
        wr->get_publication_matched_status(st);
        if (st.current_count > 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (st.current_count == 0) {
        return 3;
    }
    // The match seen here is the writer's own view. The remote reader may not know this writer
    // yet, and a volatile reader would miss what is sent before it does, so it gets 200 ms to
    // catch up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The extra octet leaves room for a terminator, and it keeps &text[0] valid even when a.size
    // is 0. The sample takes exactly a.size characters from this buffer, which is reused for each
    // id.
    std::string text(static_cast<size_t>(a.size) + 1, '\0');
    for (int id = 1; id <= a.count; ++id) {
        Msg m;
        peer_fill(&text[0], id, a.size);
        m.id = id;
        m.msg.assign(text.c_str(), static_cast<size_t>(a.size));
        if (!wr->write(&m)) {
            return 4;
        }
        // Best-effort samples are not repeated when lost, so they are paced to avoid overrunning
        // the receiver. At 2 ms each, 1000 samples take at least 2 seconds.
        if (!a.reliable) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Waiting here makes sure the reader has acknowledged the data before instances 1 and 2 change
    // state. The duration is in whole seconds and starts afresh, so a run can last longer than
    // a.timeout in total.
    if (a.reliable) {
        eprosima::fastrtps::Duration_t wait(a.timeout, 0);
        if (wr->wait_for_acknowledgments(wait) != ReturnCode_t::RETCODE_OK) {
            return 5;
        }
    }
    // Instances 1 and 2 must have been written before they can change, so with a count below 2 the
    // step is skipped and the run still succeeds. The id alone is set in the samples passed, since
    // the instance is found by its key.
    if (a.dispose && a.count >= 2) {
        Msg key;
        key.id = 1;
        if (wr->dispose(&key, HANDLE_NIL) != ReturnCode_t::RETCODE_OK) {
            return 6;
        }
        key.id = 2;
        if (wr->unregister_instance(&key, HANDLE_NIL) != ReturnCode_t::RETCODE_OK) {
            return 6;
        }
        if (a.reliable) {
            eprosima::fastrtps::Duration_t wait(a.timeout, 0);
            if (wr->wait_for_acknowledgments(wait) != ReturnCode_t::RETCODE_OK) {
                return 5;
            }
        }
    }
    // Gives the asynchronous sender time to finish before main deletes the writer. For a
    // best-effort run this pause is the only wait, because there are no acknowledgments to go by.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return 0;
}

// Returns 0 on success, 2 if the reader cannot be created, 6 if a sample was invalid and 7 if too
// few came. An invalid sample takes precedence over a missing one. Reliable runs need the full
// count, while best-effort ones pass with a single sample.
int subscribe(DomainParticipant *pp, Topic *topic, const peer_args &a)
{
    Subscriber *sub = pp->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
    DataReaderQos qos = DATAREADER_QOS_DEFAULT;
    setReliability(qos, a.reliable != 0);
    DataReader *rd = sub->create_datareader(topic, qos);
    if (rd == nullptr) {
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(a.timeout);
    reportMatch(rd, deadline);
    int received = 0;
    int bad = 0;
    bool matched = false;
    while (std::chrono::steady_clock::now() < deadline && received < a.count) {
        Msg m;
        SampleInfo info;
        if (rd->take_next_sample(&m, &info) == ReturnCode_t::RETCODE_OK) {
            // A sample without valid data announces an instance state change, and m is not filled
            // in. It must not be checked or counted as a message.
            if (!info.valid_data) {
                continue;
            }
            // Reliable delivery must also keep the order, so the id has to be one more than the
            // number already taken. Invalid samples count as taken too: ids 1, 3, 4 give two
            // invalid ones, since 3 is compared with 2 and 4 with 3.
            if (m.id < 1 || m.id > a.count || !peer_check(m.msg.c_str(), m.id, a.size) ||
                (a.reliable && m.id != received + 1)) {
                bad++;
            }
            received++;
            continue;
        }
        SubscriptionMatchedStatus st;
        rd->get_subscription_matched_status(st);
        matched = matched || st.current_count > 0;
        // A best-effort reader may have lost samples and would otherwise wait for the full count
        // until the deadline. The match is looked at after a take found nothing, so samples
        // already queued are drained before the loop gives up.
        if (!a.reliable && received > 0 && matched && st.current_count == 0) {
            break;  // the writer left
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("fastdds peer received %d samples, %d invalid\n", received, bad);
    if (bad != 0) {
        return 6;
    }
    // With a count of 0 the loop takes nothing, which is a success for a reliable run but 7 for a
    // best-effort one.
    return (a.reliable ? received == a.count : received > 0) ? 0 : 7;
}

/* "watch": the participant of the prefix as the participant discovery callback reports it. */
class Watcher : public DomainParticipantListener {
public:
    explicit Watcher(std::string prefix) : prefix_(std::move(prefix)) {}

    void on_participant_discovery(DomainParticipant *, eprosima::fastrtps::rtps::ParticipantDiscoveryInfo &&info) override
    {
        using Status = eprosima::fastrtps::rtps::ParticipantDiscoveryInfo::DISCOVERY_STATUS;
        // A GUID prefix has 12 octets, which makes 24 hexadecimal digits plus the terminator. The
        // comparison below is on text, so the prefix on the command line must be written exactly
        // as peer_prefix_text writes it.
        char text[25];
        peer_prefix_text(info.info.m_guid.guidPrefix.value, text);
        if (prefix_ != text) {
            return;
        }
        // prefix_ is const and can be compared without the lock. The lock is taken for the flags
        // and held while printing, which keeps the lines of concurrent callbacks in order.
        std::lock_guard<std::mutex> lock(mutex_);
        if (info.status == Status::DISCOVERED_PARTICIPANT && !seen_) {
            const std::string name = info.info.m_participantName.to_string();
            std::printf("seen %s %s\n", text, name.empty() ? "-" : name.c_str());
            // "gone" is reported only after "seen", so a removal that was not preceded by a
            // reported discovery prints nothing.
            seen_ = true;
        } else if ((info.status == Status::REMOVED_PARTICIPANT || info.status == Status::DROPPED_PARTICIPANT) && seen_ &&
                   !gone_) {
            // REMOVED means that the participant announced its departure, DROPPED that its lease
            // ran out without such an announcement. The test can tell a clean shutdown from a
            // vanished process by this word.
            std::printf("gone %s %s\n", text, info.status == Status::REMOVED_PARTICIPANT ? "disposed" : "expired");
            gone_ = true;
        }
        std::fflush(stdout);
        changed_.notify_all();
    }

    bool waitGone(int timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate guards against spurious wakeups and against the notifications sent for
        // "seen", and it returns at once if the participant went before the wait began. On a
        // timeout the result is the last value of gone_.
        return changed_.wait_for(lock, std::chrono::seconds(timeout), [this] { return gone_; });
    }

private:
    const std::string prefix_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool seen_ = false;
    bool gone_ = false;
};

// Returns 0 when the participant was seen to go, 1 on a timeout and 2 if no participant could be
// created. The watcher is already attached during creation, so a "seen" line can come before
// "ready".
int watch(int domain, const char *prefix, int timeout)
{
    Watcher watcher(prefix);
    DomainParticipant *pp = DomainParticipantFactory::get_instance()->create_participant(
        static_cast<DomainId_t>(domain), PARTICIPANT_QOS_DEFAULT, &watcher, StatusMask::all());
    if (pp == nullptr) {
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const bool gone = watcher.waitGone(timeout);
    if (!gone) {
        std::printf("timeout\n");
        std::fflush(stdout);
    }
    // No callback runs once the participant is deleted: the watcher may go after it.
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return gone ? 0 : 1;
}

/* A participant in <domain> (returned in *pp) with a reliable keep-all reader of the given
 * durability on "interop_topic", for samples of up to <maxSize> octets. On failure it deletes
 * what it made and returns nullptr. */
DataReader *reliableReader(int domain, uint32_t maxSize, DurabilityQosPolicyKind durability, DomainParticipant **pp)
{
    *pp = DomainParticipantFactory::get_instance()->create_participant(static_cast<DomainId_t>(domain),
                                                                       PARTICIPANT_QOS_DEFAULT);
    if (*pp == nullptr) {
        return nullptr;
    }
    // The participant keeps its own reference to the registered type.
    TypeSupport type(new MsgType(maxSize));
    type.register_type(*pp);
    Topic *topic = (*pp)->create_topic("interop_topic", "interop::Message", TOPIC_QOS_DEFAULT);
    // Each step is skipped when the one before it failed, so any failure ends up as a null rd and
    // is handled in one place below.
    Subscriber *sub = topic == nullptr ? nullptr : (*pp)->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
    DataReaderQos qos = DATAREADER_QOS_DEFAULT;
    setReliability(qos, true);
    // This must come after setReliability and before the reader is created, because durability
    // cannot be changed on an enabled reader.
    qos.durability().kind = durability;
    DataReader *rd = sub == nullptr ? nullptr : sub->create_datareader(topic, qos);
    if (rd == nullptr) {
        (*pp)->delete_contained_entities();
        // A participant that still contains entities is not deleted, so the topic and subscriber
        // made above have to go first.
        DomainParticipantFactory::get_instance()->delete_participant(*pp);
        *pp = nullptr;
    }
    return rd;
}

/* "instances": the states of the instances a remote writer disposes and unregisters. The id of
 * an instance is read from its handle: the key hash of the id, big-endian in the first octets. */
int instances(int domain, int count, int timeout)
{
    DomainParticipant *pp = nullptr;
    DataReader *rd = reliableReader(domain, 256, VOLATILE_DURABILITY_QOS, &pp);
    if (rd == nullptr) {
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int received = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    reportMatch(rd, deadline);
    bool grace = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // After the last expected sample the loop runs one more second to report state changes
        // that follow it. The flag keeps later samples from extending this. The new deadline
        // replaces the old one: with a timeout of 10 and the last sample at 9.8 seconds, it ends
        // at 10.8.
        if (!grace && received >= count) {
            grace = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        Msg m;
        SampleInfo info;
        if (rd->take_next_sample(&m, &info) != ReturnCode_t::RETCODE_OK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        const InstanceHandle_t &handle = info.instance_handle;
        const auto key = [&](int i) { return static_cast<uint32_t>(handle.value[i]); };
        // Undoes the key hash of MsgType::getKey: 00 00 01 02 gives 258. State changes carry no
        // valid message, which is why the id comes from the handle. The octets are widened to
        // unsigned first, so that shifting the top one by 24 stays well defined.
        const int id = static_cast<int>((key(0) << 24) | (key(1) << 16) | (key(2) << 8) | key(3));
        if (info.valid_data) {
            std::printf("sample %d\n", static_cast<int>(m.id));
            const auto &related = info.related_sample_identity.sequence_number();
            // unknown() marks a sample without a related identity, in which case no line is
            // printed. The sequence number is printed as its two halves, a signed high and an
            // unsigned low one.
            if (related != eprosima::fastrtps::rtps::SequenceNumber_t::unknown()) {
                std::printf("related %d %d %u\n", static_cast<int>(m.id), static_cast<int>(related.high),
                            static_cast<unsigned>(related.low));
            }
            received++;
        } else if (info.instance_state == NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            std::printf("disposed %d\n", id);
        } else if (info.instance_state == NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
            std::printf("unregistered %d\n", id);
        }
        std::fflush(stdout);
    }
    const int rc = received >= count ? 0 : 1;
    if (rc != 0) {
        std::printf("timeout\n");
        std::fflush(stdout);
    }
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return rc;
}

/* "strings": the builtin string types as structures of the same names and layouts. */
struct StringPair {
    std::string key;
    std::string value;
};

// @appendable struct DDS::String { string value; } or DDS::KeyedString { @key string key; string value; },
// in XCDR1, where appendable structures are written as final ones.
class BuiltinStringType : public TopicDataType {
public:
    explicit BuiltinStringType(bool keyed) : keyed_(keyed)
    {
        setName(keyed ? "DDS::KeyedString" : "DDS::String");
        // The strings have no bound of their own, so this is a fixed size rather than one derived
        // from the members, unlike the size in MsgType.
        m_typeSize = 4096;
        // Without a key the topic has no instances, and the middleware has no reason to call
        // getKey.
        m_isGetKeyDefined = keyed;
    }
    bool serialize(void *data, SerializedPayload_t *payload) override
    {
        auto *p = static_cast<StringPair *>(data);
        eprosima::fastcdr::FastBuffer buffer(reinterpret_cast<char *>(payload->data), payload->max_size);
        eprosima::fastcdr::Cdr ser(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN, eprosima::fastcdr::Cdr::DDS_CDR);
        payload->encapsulation = ser.endianness() == eprosima::fastcdr::Cdr::BIG_ENDIANNESS ? CDR_BE : CDR_LE;
        try {
            ser.serialize_encapsulation();
            if (keyed_) {
                ser.serialize(p->key);
            }
            ser.serialize(p->value);
        } catch (...) {
            return false;
        }
        payload->length = static_cast<uint32_t>(ser.getSerializedDataLength());
        return true;
    }
    bool deserialize(SerializedPayload_t *payload, void *data) override
    {
        auto *p = static_cast<StringPair *>(data);
        eprosima::fastcdr::FastBuffer buffer(reinterpret_cast<char *>(payload->data), payload->length);
        eprosima::fastcdr::Cdr deser(buffer, eprosima::fastcdr::Cdr::DEFAULT_ENDIAN, eprosima::fastcdr::Cdr::DDS_CDR);
        try {
            deser.read_encapsulation();
            if (keyed_) {
                deser.deserialize(p->key);
            }
            deser.deserialize(p->value);
        } catch (...) {
            return false;
        }
        return true;
    }
    std::function<uint32_t()> getSerializedSizeProvider(void *data) override
    {
        return [data]() -> uint32_t {
            auto *p = static_cast<StringPair *>(data);
            // An upper bound for both forms: the 4-octet header, and for each string 12 octets on
            // top of its characters, where length, terminator and padding need at most 8. A key of
            // 1 and a value of 10 characters give 39, while serialize writes 27. The unkeyed form
            // counts its empty key as well.
            return static_cast<uint32_t>(4 + 8 + p->key.size() + 4 + 8 + p->value.size() + 4);
        };
    }
    void *createData() override { return new StringPair(); }
    void deleteData(void *data) override { delete static_cast<StringPair *>(data); }
    // Whether to hash depends on the largest size the key type allows, not on the actual key, so
    // even a one-character key is hashed. For key "1" the input is 00 00 00 02 31 00: the
    // big-endian length including the terminator, then the characters and the terminator.
    bool getKey(void *data, InstanceHandle_t *handle, bool) override
    {
        // The key (an unbounded string) serialized big-endian may exceed 16 octets: its MD5.
        const std::string &key = static_cast<StringPair *>(data)->key;
        const uint32_t n = static_cast<uint32_t>(key.size() + 1);
        std::string form = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n)};
        // c_str() guarantees the terminator, so copying n octets, one more than the characters,
        // includes it. Leaving it out would give a hash that differs from the one the other side
        // computes.
        form.append(key.c_str(), n);
        ::MD5 md5;
        md5.init();
        md5.update(form.data(), static_cast<unsigned int>(form.size()));
        md5.finalize();
        std::memcpy(handle->value, md5.digest, 16);
        return true;
    }

private:
    bool keyed_;
};

// Any role but "pub" subscribes, and any kind but "keyed" uses the plain type. Returns 0 on
// success, 2 for failed setup, 3 for no match, 4 for a failed write, 5 for missing
// acknowledgments, 6 for invalid samples and 7 for too few.
int strings(const char *role, const char *kind, int count, int domain, int timeout)
{
    const bool keyed = std::strcmp(kind, "keyed") == 0;
    const bool publisher = std::strcmp(role, "pub") == 0;
    DomainParticipant *pp = DomainParticipantFactory::get_instance()->create_participant(
        static_cast<DomainId_t>(domain), PARTICIPANT_QOS_DEFAULT);
    if (pp == nullptr) {
        return 2;
    }
    TypeSupport type(new BuiltinStringType(keyed));
    type.register_type(pp);
    Topic *topic = pp->create_topic("interop_strings", type.get_type_name(), TOPIC_QOS_DEFAULT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    // This value stands if the topic could not be created, since neither branch below runs then.
    int rc = 2;
    if (topic != nullptr && publisher) {
        DataWriterQos qos = DATAWRITER_QOS_DEFAULT;
        qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
        qos.history().kind = KEEP_ALL_HISTORY_QOS;
        DataWriter *wr = pp->create_publisher(PUBLISHER_QOS_DEFAULT)->create_datawriter(topic, qos);
        PublicationMatchedStatus st;
        while (wr != nullptr && std::chrono::steady_clock::now() < deadline) {
            wr->get_publication_matched_status(st);
            if (st.current_count > 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The loop above also ends at the deadline or when there is no writer, so the cause is
        // worked out here. A nonzero rc makes the following steps skip themselves and leaves the
        // cleanup at the end as the single way out.
        rc = wr == nullptr ? 2 : st.current_count == 0 ? 3 : 0;
        if (rc == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (int i = 1; i <= count && rc == 0; ++i) {
            char key[64];
            char value[64];
            peer_string_key(key, i);
            peer_string_value(value, i);
            StringPair sample{key, value};
            if (!wr->write(&sample)) {
                rc = 4;
            }
        }
        if (rc == 0 && wr->wait_for_acknowledgments(eprosima::fastrtps::Duration_t(timeout, 0)) !=
                               ReturnCode_t::RETCODE_OK) {
            rc = 5;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else if (topic != nullptr) {
        DataReaderQos qos = DATAREADER_QOS_DEFAULT;
        qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
        qos.history().kind = KEEP_ALL_HISTORY_QOS;
        DataReader *rd = pp->create_subscriber(SUBSCRIBER_QOS_DEFAULT)->create_datareader(topic, qos);
        if (rd != nullptr) {
            reportMatch(rd, deadline);
        }
        // One flag per sample number, with index 0 unused so that numbers 1 to count can be used
        // directly.
        std::string seen(static_cast<size_t>(count) + 1, '\0');
        int received = 0;
        int bad = 0;
        while (rd != nullptr && received < count && std::chrono::steady_clock::now() < deadline) {
            StringPair sample;
            SampleInfo info;
            if (rd->take_next_sample(&sample, &info) != ReturnCode_t::RETCODE_OK) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (!info.valid_data) {
                continue;
            }
            const int number = peer_string_number(keyed ? sample.key.c_str() : nullptr, sample.value.c_str(), count);
            // Number 0 stands for a sample whose content was not recognised, and a flag already
            // set means a duplicate. Neither advances received, so the loop goes on until count
            // different samples came or time runs out, unlike subscribe(), which counts invalid
            // ones too.
            if (number == 0 || seen[static_cast<size_t>(number)]) {
                bad++;
            } else {
                seen[static_cast<size_t>(number)] = 1;
                received++;
            }
        }
        std::printf("received %d\n", received);
        // A missing reader is reported first, then invalid samples, then an incomplete count. One
        // bad sample fails the run even if all the expected ones arrived.
        rc = rd == nullptr ? 2 : bad != 0 ? 6 : received == count ? 0 : 7;
    }
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return rc;
}

/* "endpoint": a reader or writer that reports its match coming and going, or deletes itself. */
int endpoint(int domain, const char *kind, int hold, int timeout)
{
    const bool isWriter = std::strcmp(kind, "writer") == 0;
    DomainParticipant *pp = DomainParticipantFactory::get_instance()->create_participant(
        static_cast<DomainId_t>(domain), PARTICIPANT_QOS_DEFAULT);
    if (pp == nullptr) {
        return 2;
    }
    TypeSupport type(new MsgType(256));
    type.register_type(pp);
    Topic *topic = pp->create_topic("interop_topic", "interop::Message", TOPIC_QOS_DEFAULT);
    Publisher *pub = nullptr;
    Subscriber *sub = nullptr;
    DataWriter *wr = nullptr;
    DataReader *rd = nullptr;
    if (topic != nullptr && isWriter) {
        pub = pp->create_publisher(PUBLISHER_QOS_DEFAULT);
        DataWriterQos qos = DATAWRITER_QOS_DEFAULT;
        setReliability(qos, true);
        wr = pub != nullptr ? pub->create_datawriter(topic, qos) : nullptr;
    } else if (topic != nullptr) {
        sub = pp->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
        DataReaderQos qos = DATAREADER_QOS_DEFAULT;
        setReliability(qos, true);
        rd = sub != nullptr ? sub->create_datareader(topic, qos) : nullptr;
    }
    if (wr == nullptr && rd == nullptr) {
        pp->delete_contained_entities();
        DomainParticipantFactory::get_instance()->delete_participant(pp);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // Exactly one of wr and rd is set, and this hides which. An error gives -1, which is neither
    // above 0 nor equal to 0, so the loop below takes it neither for a match nor for a loss.
    auto current = [&]() -> int32_t {
        if (wr != nullptr) {
            PublicationMatchedStatus st;
            return wr->get_publication_matched_status(st) == ReturnCode_t::RETCODE_OK ? st.current_count : -1;
        }
        SubscriptionMatchedStatus st;
        return rd->get_subscription_matched_status(st) == ReturnCode_t::RETCODE_OK ? st.current_count : -1;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    bool matched = false;
    bool present = true;
    auto matchedAt = deadline;
    int rc = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        // Once the endpoint is deleted wr or rd points to nothing usable, so current() must not be
        // called again.
        if (present) {
            const int32_t n = current();
            if (!matched && n > 0) {
                matched = true;
                matchedAt = std::chrono::steady_clock::now();
                std::printf("matched\n");
                std::fflush(stdout);
            } else if (matched && n == 0) {
                std::printf("unmatched\n");
                std::fflush(stdout);
                rc = 0;
                break;
            }
            if (matched && hold > 0 && std::chrono::steady_clock::now() >= matchedAt + std::chrono::seconds(hold)) {
                if (wr != nullptr) {
                    pub->delete_datawriter(wr);
                } else {
                    sub->delete_datareader(rd);
                }
                // The loop is not left here: the participant stays alive without its endpoint
                // until the deadline. The remote side thus sees the endpoint go on its own, and
                // not as part of a departing participant.
                present = false;
                std::printf("deleted\n");
                std::fflush(stdout);
                rc = 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (rc != 0) {
        std::printf("timeout\n");
        std::fflush(stdout);
    }
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return rc;
}

// The terminating NUL is not included, so "ab" gives two octets.
std::vector<eprosima::fastrtps::rtps::octet> octets(const char *text)
{
    return std::vector<eprosima::fastrtps::rtps::octet>(text, text + std::strlen(text));
}

/* "announce": a participant, a writer and a reader with the data of peer_common.h's announce
 * mode; the writer goes after <hold> seconds, the participant <hold> seconds later. */
int announce(int domain, int hold, int timeout)
{
    DomainParticipantQos pqos = PARTICIPANT_QOS_DEFAULT;
    pqos.user_data().data_vec(octets(PEER_PARTICIPANT_DATA));
    DomainParticipant *pp =
        DomainParticipantFactory::get_instance()->create_participant(static_cast<DomainId_t>(domain), pqos);
    if (pp == nullptr) {
        return 2;
    }
    TypeSupport type(new MsgType(256));
    type.register_type(pp);
    Topic *topic = pp->create_topic("interop_topic", "interop::Message", TOPIC_QOS_DEFAULT);
    PublisherQos gqos = PUBLISHER_QOS_DEFAULT;
    // Partition and group data are policies of the publisher, not of the writer, and reach the
    // remote side along with the writer's announcement. The subscriber below keeps the defaults.
    gqos.partition().push_back(PEER_PARTITION);
    gqos.group_data().data_vec(octets(PEER_GROUP_DATA));
    Publisher *pub = topic != nullptr ? pp->create_publisher(gqos) : nullptr;
    DataWriterQos wqos = DATAWRITER_QOS_DEFAULT;
    wqos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    wqos.durability().kind = TRANSIENT_LOCAL_DURABILITY_QOS;
    wqos.user_data().data_vec(octets(PEER_WRITER_DATA));
    DataWriter *wr = pub != nullptr ? pub->create_datawriter(topic, wqos) : nullptr;
    Subscriber *sub = topic != nullptr ? pp->create_subscriber(SUBSCRIBER_QOS_DEFAULT) : nullptr;
    DataReaderQos rqos = DATAREADER_QOS_DEFAULT;
    rqos.reliability().kind = BEST_EFFORT_RELIABILITY_QOS;
    rqos.user_data().data_vec(octets(PEER_READER_DATA));
    DataReader *rd = sub != nullptr ? sub->create_datareader(topic, rqos) : nullptr;
    if (wr == nullptr || rd == nullptr) {
        pp->delete_contained_entities();
        DomainParticipantFactory::get_instance()->delete_participant(pp);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(hold));
    pub->delete_datawriter(wr);
    std::printf("deleted\n");
    std::fflush(stdout);
    // The second pause is capped by timeout: hold 5 and timeout 3 give 5 seconds before the writer
    // goes and 3 after. Participant and reader stay during this time, so the writer's departure
    // can be observed separately.
    std::this_thread::sleep_for(std::chrono::seconds(hold < timeout ? hold : timeout));
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    // Printed after the deletion, so whoever reads this line knows that the participant has
    // already been taken down.
    std::printf("bye\n");
    std::fflush(stdout);
    return 0;
}

/* "filtered": a content-filtered topic of a filter class of the peer's own that passes even ids
 * above 2, reading the id from the serialized sample (see peer_common.h). */
class EvenIdsFilter : public IContentFilter, public IContentFilterFactory {
public:
    bool evaluate(const SerializedPayload &payload, const FilterSampleInfo &, const GUID_t &) const override
    {
        // The 4-octet encapsulation header and the 4-octet id must both be there before they are
        // read. Anything shorter is rejected as not passing.
        if (payload.length < 8) {
            return false;
        }
        const uint8_t *d = payload.data;
        // The lowest bit of the second header octet gives the byte order, and the id follows the
        // header. The octets 00 01 00 00 04 00 00 00 give id 4 in little endian, which passes,
        // while ids 2 and 5 do not.
        const bool little = (d[1] & 1) != 0;
        const uint32_t id = little ? (uint32_t(d[4]) | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24)
                                   : (uint32_t(d[7]) | uint32_t(d[6]) << 8 | uint32_t(d[5]) << 16 | uint32_t(d[4]) << 24);
        const int32_t value = static_cast<int32_t>(id);
        return value > 2 && value % 2 == 0;
    }
    // Expression and parameters are ignored: the condition is fixed in evaluate. The text given to
    // create_contentfilteredtopic therefore changes nothing in what passes.
    ReturnCode_t create_content_filter(const char *, const char *, const TopicDataType *, const char *,
                                       const ParameterSeq &, IContentFilter *&instance) override
    {
        instance = this;
        return ReturnCode_t::RETCODE_OK;
    }
    // Nothing is freed, because the instance handed out is the factory itself and not an
    // allocation.
    ReturnCode_t delete_content_filter(const char *, IContentFilter *) override { return ReturnCode_t::RETCODE_OK; }
};

// count is the id that ends the run, not a number of samples, so it has to be one the filter
// passes. With count 10 the expected ids are 4, 6, 8 and 10. Returns 0 when it came, 8 on a
// timeout and 2 if setup failed.
int filtered(int domain, int count, int timeout)
{
    DomainParticipant *pp = DomainParticipantFactory::get_instance()->create_participant(
        static_cast<DomainId_t>(domain), PARTICIPANT_QOS_DEFAULT);
    if (pp == nullptr) {
        return 2;
    }
    // The participant keeps a pointer to the factory, so the object has to outlive it. Static
    // storage ensures this on every return path.
    static EvenIdsFilter filter;
    TypeSupport type(new MsgType(256));
    type.register_type(pp);
    Topic *topic = pp->create_topic("interop_topic", "interop::Message", TOPIC_QOS_DEFAULT);
    ContentFilteredTopic *cft = nullptr;
    // The filter class has to be registered under this name before a filtered topic can refer to
    // it.
    if (topic != nullptr && pp->register_content_filter_factory("PEER_EVEN_IDS", &filter) == ReturnCode_t::RETCODE_OK) {
        cft = pp->create_contentfilteredtopic("interop_topic_filtered", topic, "even ids above 2", {}, "PEER_EVEN_IDS");
    }
    Subscriber *sub = cft != nullptr ? pp->create_subscriber(SUBSCRIBER_QOS_DEFAULT) : nullptr;
    DataReaderQos qos = DATAREADER_QOS_DEFAULT;
    setReliability(qos, true);
    DataReader *rd = sub != nullptr ? sub->create_datareader(cft, qos) : nullptr;
    if (rd == nullptr) {
        pp->delete_contained_entities();
        DomainParticipantFactory::get_instance()->delete_participant(pp);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    reportMatch(rd, deadline);
    auto end = deadline;
    bool last = false;
    while (std::chrono::steady_clock::now() < end) {
        Msg m;
        SampleInfo info;
        if (rd->take_next_sample(&m, &info) == ReturnCode_t::RETCODE_OK) {
            if (info.valid_data) {
                std::printf("sample %d\n", static_cast<int>(m.id));
                // Listening goes on for another 500 ms to catch samples that should not follow the
                // last one. The flag keeps a repeated id from moving the end again.
                if (m.id == count && !last) {
                    last = true;
                    end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                }
            }
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf(last ? "done\n" : "timeout\n");
    std::fflush(stdout);
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return last ? 0 : 8;
}

/* "keyed": a reliable keep-all writer that disposes instance 1 and unregisters instance 2 (without
 * disposing it), or a reader that reports samples and instance changes (peer_common.h). The
 * instance of a change is the one of the sample taken before with the same instance handle. */
int keyed(const char *role, const char *type, int count, int domain, int timeout)
{
    const bool strings = std::strcmp(type, "keyedstring") == 0;
    if (!strings && std::strcmp(type, "message") != 0) {
        return 1;
    }
    const bool publishing = std::strcmp(role, "pub") == 0;
    DomainParticipant *pp = DomainParticipantFactory::get_instance()->create_participant(
        static_cast<DomainId_t>(domain), PARTICIPANT_QOS_DEFAULT);
    if (pp == nullptr) {
        return 2;
    }
    // The casts give both branches the common base type, which the conditional expression needs.
    // TypeSupport takes over the allocated object and releases it.
    TypeSupport support(strings ? static_cast<TopicDataType *>(new BuiltinStringType(true))
                                : static_cast<TopicDataType *>(new MsgType(256)));
    support.register_type(pp);
    Topic *topic = pp->create_topic(strings ? "keyed_strings" : "keyed_message", support.get_type_name(),
                                    TOPIC_QOS_DEFAULT);
    DataWriter *wr = nullptr;
    DataReader *rd = nullptr;
    if (topic != nullptr && publishing) {
        DataWriterQos qos = DATAWRITER_QOS_DEFAULT;
        qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
        qos.history().kind = KEEP_ALL_HISTORY_QOS;
        // The default is true, with which unregistering instance 2 would dispose it as well, and
        // the reader could not tell the two changes apart.
        qos.writer_data_lifecycle().autodispose_unregistered_instances = false;
        Publisher *pub = pp->create_publisher(PUBLISHER_QOS_DEFAULT);
        wr = pub != nullptr ? pub->create_datawriter(topic, qos) : nullptr;
    } else if (topic != nullptr) {
        DataReaderQos qos = DATAREADER_QOS_DEFAULT;
        qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
        qos.history().kind = KEEP_ALL_HISTORY_QOS;
        Subscriber *sub = pp->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
        rd = sub != nullptr ? sub->create_datareader(topic, qos) : nullptr;
    }
    if (wr == nullptr && rd == nullptr) {
        pp->delete_contained_entities();
        DomainParticipantFactory::get_instance()->delete_participant(pp);
        return 2;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    int rc = 1;
    if (wr != nullptr) {
        // Instance i as a sample of the type.
        auto act = [&](int i, int op) {
            Msg m;
            StringPair pair;
            char key[16];
            char value[64];
            void *sample = &m;
            if (strings) {
                peer_keyed_key(key, i);
                peer_string_value(value, i);
                pair.key = key;
                pair.value = value;
                sample = &pair;
            } else {
                char text[16];
                peer_fill(text, i, 8);
                m.id = i;
                m.msg = text;
            }
            if (op == 0) {
                return wr->write(sample);
            }
            return (op == 1 ? wr->dispose(sample, HANDLE_NIL) : wr->unregister_instance(sample, HANDLE_NIL)) ==
                   ReturnCode_t::RETCODE_OK;
        };
        PublicationMatchedStatus st;
        while (std::chrono::steady_clock::now() < deadline) {
            wr->get_publication_matched_status(st);
            if (st.current_count > 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        rc = st.current_count > 0 ? 0 : 3;
        if (rc == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (int i = 1; rc == 0 && i <= count; ++i) {
            rc = act(i, 0) ? 0 : 4;
        }
        const eprosima::fastrtps::Duration_t wait(timeout, 0);
        // The samples must have arrived before the state changes are sent, because the reader
        // finds the number of a changed instance through a sample it took earlier.
        if (rc == 0 && wr->wait_for_acknowledgments(wait) != ReturnCode_t::RETCODE_OK) {
            rc = 5;
        }
        if (rc == 0 && count >= 2) {
            // The unregister is attempted only if the dispose succeeded. A count below 2 skips
            // both changes, and "changed" is still printed.
            rc = act(1, 1) && act(2, 2) ? 0 : 6;
        }
        if (rc == 0 && wr->wait_for_acknowledgments(wait) != ReturnCode_t::RETCODE_OK) {
            rc = 5;
        }
        if (rc == 0) {
            std::printf("changed\n");
            std::fflush(stdout);
            // The writer stays until the deadline on purpose of the state reports: if it left, the
            // remaining instances would lose their writer too, and the reader would see more than
            // the one unregistered instance.
            while (std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    } else {
        std::printf("ready\n");
        std::fflush(stdout);
        reportMatch(rd, deadline);
        // Pairs of instance handle and sample number. For a string key the handle is an MD5 digest
        // from which the number cannot be recovered, so it is remembered from the samples, and the
        // message type is handled the same way.
        std::vector<std::pair<InstanceHandle_t, int>> numbers;
        int received = 0;
        int changes = 0;
        bool grace = false;
        while (std::chrono::steady_clock::now() < deadline) {
            // Unlike in instances(), both the samples and two state changes are needed. One more
            // second then shows whether anything unexpected follows. The exit code depends on this
            // flag, so a run in which it was not set before the deadline is a timeout.
            if (!grace && received >= count && changes >= 2) {
                grace = true;
                deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            }
            Msg m;
            StringPair pair;
            SampleInfo info;
            // The reader fills the object through a void pointer, so the one passed must be of the
            // registered type. The other stays empty and is not looked at.
            if (rd->take_next_sample(strings ? static_cast<void *>(&pair) : static_cast<void *>(&m), &info) !=
                ReturnCode_t::RETCODE_OK) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (info.valid_data) {
                const int number = strings ? std::atoi(pair.key.c_str()) : static_cast<int>(m.id);
                numbers.emplace_back(info.instance_handle, number);
                std::printf("sample %d\n", number);
                received++;
            } else {
                // Stays -1 when the change concerns an instance of which no sample was taken,
                // which makes the case visible in the output.
                int number = -1;
                for (const auto &known : numbers) {
                    if (known.first == info.instance_handle) {
                        number = known.second;
                    }
                }
                if (info.instance_state == NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
                    std::printf("disposed %d\n", number);
                    changes++;
                } else if (info.instance_state == NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
                    std::printf("unregistered %d\n", number);
                    changes++;
                }
            }
            std::fflush(stdout);
        }
        rc = grace ? 0 : 1;
        if (rc != 0) {
            std::printf("timeout\n");
            std::fflush(stdout);
        }
    }
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return rc;
}

/* "tagged": interop::Tagged { @key long id; string tag; } or, wide, interop::TaggedWide with a
 * trailing long weight, both appendable. Written in XCDR1 (where appendable structures are
 * written as final ones); read from XCDR1 or XCDR2, where the delimiter bounds what is read: a
 * trailing member the data does not hold reads as 0, one the type lacks is skipped. */
struct Tagged {
    int32_t id = 0;
    std::string tag;
    int32_t weight = 0;
};

// The octets are laid out by hand rather than by Fast CDR, which lets deserialize accept several
// encapsulations and a missing trailing member. wide_ selects the type name and whether weight
// takes part.
class TaggedType : public TopicDataType {
public:
    explicit TaggedType(bool wide) : wide_(wide)
    {
        setName(wide ? "interop::TaggedWide" : "interop::Tagged");
        m_typeSize = 4096;
        m_isGetKeyDefined = true;
    }
    bool serialize(void *data, SerializedPayload_t *payload) override
    {
        auto *t = static_cast<Tagged *>(data);
        std::vector<uint8_t> out = {0x00, 0x01, 0x00, 0x00};  // CDR, little endian
        put(out, static_cast<uint32_t>(t->id));
        put(out, static_cast<uint32_t>(t->tag.size() + 1));
        out.insert(out.end(), t->tag.begin(), t->tag.end());
        out.push_back(0);
        if (wide_) {
            // Alignment counts from the end of the 4-octet header. Tag "abcd" with its NUL ends
            // the body at 4+4+5 = 13, so three zeros put weight at 16, while after "abc" it
            // follows directly at 12.
            while ((out.size() - 4) % 4 != 0) {
                out.push_back(0);
            }
            put(out, static_cast<uint32_t>(t->weight));
        }
        // The size is known only after the vector is built, and it is checked before the copy so
        // that nothing is written past the payload's buffer.
        if (out.size() > payload->max_size) {
            return false;
        }
        std::memcpy(payload->data, out.data(), out.size());
        payload->length = static_cast<uint32_t>(out.size());
        payload->encapsulation = CDR_LE;
        return true;
    }
    bool deserialize(SerializedPayload_t *payload, void *data) override
    {
        auto *t = static_cast<Tagged *>(data);
        const uint8_t *b = payload->data;
        std::size_t end = payload->length;
        // The header must be complete before its second octet is used, and the encapsulations
        // accepted below all have 0 as their first.
        if (end < 4 || b[0] != 0) {
            return false;
        }
        const uint8_t kind = b[1];
        const bool little = (kind & 1) != 0;
        std::size_t pos = 4;
        uint32_t value = 0;
        // Reads one aligned 4-octet value in the sender's byte order. The position is first
        // rounded up relative to the end of the header, so 17 becomes 20. On failure *v is left as
        // it was, and nothing beyond end is read.
        auto get = [&](uint32_t *v) {
            pos = 4 + ((pos - 4 + 3) & ~static_cast<std::size_t>(3));
            if (pos + 4 > end) {
                return false;
            }
            *v = little ? (b[pos] | b[pos + 1] << 8 | b[pos + 2] << 16 | static_cast<uint32_t>(b[pos + 3]) << 24)
                        : (static_cast<uint32_t>(b[pos]) << 24 | b[pos + 1] << 16 | b[pos + 2] << 8 | b[pos + 3]);
            pos += 4;
            return true;
        };
        // The delimiter is the length of the structure in octets. It is checked against what is
        // left, and then end is moved back to it, so the reads below cannot run past the
        // structure. Kinds 0, 1, 6 and 7 have no delimiter and use the whole payload.
        if (kind == 0x08 || kind == 0x09) {  // delimited XCDR2
            if (!get(&value) || value > end - pos) {
                return false;
            }
            end = pos + value;
        } else if (kind > 0x01 && kind != 0x06 && kind != 0x07) {
            return false;
        }
        if (!get(&value)) {
            return false;
        }
        t->id = static_cast<int32_t>(value);
        // The length includes the terminator, so 0 is malformed. Its upper limit has to be checked
        // before the last octet is examined, an order the || guarantees. The subtraction cannot
        // wrap, since a successful get leaves pos at or before end.
        if (!get(&value) || value == 0 || value > end - pos || b[pos + value - 1] != 0) {
            return false;
        }
        t->tag.assign(reinterpret_cast<const char *>(b + pos), value - 1);
        pos += value;
        // Reset first, because the object may hold a weight from earlier use. A wide reader given
        // the narrow sample with tag "abc", 16 octets long, finds nothing at position 16 and keeps
        // the 0.
        t->weight = 0;
        if (wide_ && get(&value)) {
            t->weight = static_cast<int32_t>(value);
        }
        return true;
    }
    std::function<uint32_t()> getSerializedSizeProvider(void *data) override
    {
        return [data]() -> uint32_t {
            // Room for weight is counted in both forms, so the narrow one gets more than it needs.
            // For a wide sample with tag "abcd" the bound is exact: 4+4+4+4+1+3+4 = 24.
            return static_cast<uint32_t>(4 + 4 + 4 + static_cast<Tagged *>(data)->tag.size() + 1 + 3 + 4);
        };
    }
    void *createData() override { return new Tagged(); }
    void deleteData(void *data) override { delete static_cast<Tagged *>(data); }
    // The tag is not part of the key, so the layout is the same as in MsgType::getKey: the
    // big-endian id, then zeros.
    bool getKey(void *data, InstanceHandle_t *handle, bool) override
    {
        const uint32_t id = static_cast<uint32_t>(static_cast<Tagged *>(data)->id);
        std::memset(handle->value, 0, 16);
        handle->value[0] = static_cast<uint8_t>(id >> 24);
        handle->value[1] = static_cast<uint8_t>(id >> 16);
        handle->value[2] = static_cast<uint8_t>(id >> 8);
        handle->value[3] = static_cast<uint8_t>(id);
        return true;
    }

private:
    // Appends the lowest octet first whatever the host's byte order, to agree with the
    // little-endian header in serialize: 258 becomes 02 01 00 00.
    static void put(std::vector<uint8_t> &out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    bool wide_;
};

// Any form but "wide" is the narrow one. The exit codes are those of strings(): 0 success, 2
// setup, 3 no match, 4 write, 5 acknowledgments, 6 invalid samples, 7 too few.
int tagged(const char *role, const char *form, int count, int domain, int timeout)
{
    const bool wide = std::strcmp(form, "wide") == 0;
    const bool publisher = std::strcmp(role, "pub") == 0;
    DomainParticipant *pp = DomainParticipantFactory::get_instance()->create_participant(
        static_cast<DomainId_t>(domain), PARTICIPANT_QOS_DEFAULT);
    if (pp == nullptr) {
        return 2;
    }
    TypeSupport type(new TaggedType(wide));
    type.register_type(pp);
    Topic *topic = pp->create_topic("tagged_topic", type.get_type_name(), TOPIC_QOS_DEFAULT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    int rc = 2;
    if (topic != nullptr && publisher) {
        DataWriterQos qos = DATAWRITER_QOS_DEFAULT;
        qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
        qos.history().kind = KEEP_ALL_HISTORY_QOS;
        DataWriter *wr = pp->create_publisher(PUBLISHER_QOS_DEFAULT)->create_datawriter(topic, qos);
        PublicationMatchedStatus st;
        while (wr != nullptr && std::chrono::steady_clock::now() < deadline) {
            wr->get_publication_matched_status(st);
            if (st.current_count > 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        rc = wr == nullptr ? 2 : st.current_count == 0 ? 3 : 0;
        if (rc == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        for (int id = 1; id <= count && rc == 0; ++id) {
            char tag[32];
            peer_tag(tag, id);
            // The weight is set in both forms, and the narrow type leaves it out when it
            // serializes.
            Tagged sample{id, tag, peer_weight(id)};
            if (!wr->write(&sample)) {
                rc = 4;
            }
        }
        if (rc == 0 && wr->wait_for_acknowledgments(eprosima::fastrtps::Duration_t(timeout, 0)) !=
                               ReturnCode_t::RETCODE_OK) {
            rc = 5;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else if (topic != nullptr) {
        DataReaderQos qos = DATAREADER_QOS_DEFAULT;
        qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
        qos.history().kind = KEEP_ALL_HISTORY_QOS;
        DataReader *rd = pp->create_subscriber(SUBSCRIBER_QOS_DEFAULT)->create_datareader(topic, qos);
        if (rd != nullptr) {
            reportMatch(rd, deadline);
        }
        int received = 0;
        int bad = 0;
        int weights = 0;
        while (rd != nullptr && received < count && std::chrono::steady_clock::now() < deadline) {
            Tagged sample;
            SampleInfo info;
            if (rd->take_next_sample(&sample, &info) != ReturnCode_t::RETCODE_OK) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (!info.valid_data) {
                continue;
            }
            char tag[32];
            peer_tag(tag, sample.id);
            // received also counts invalid samples, so the expected id moves on with each one
            // taken. A gap or a duplicate therefore makes the later samples of the run invalid as
            // long as the ids stay shifted.
            bool ok = sample.id == received + 1 && sample.tag == tag;
            if (wide) {
                weights += sample.weight == peer_weight(sample.id) ? 1 : 0;
                // A weight of 0 is accepted because a narrow writer sends none. The weights
                // counter is printed so that the test can tell whether the values really came
                // across, which the exit code alone does not show.
                ok = ok && (sample.weight == 0 || sample.weight == peer_weight(sample.id));
            }
            bad += ok ? 0 : 1;
            received++;
        }
        std::printf("tagged received %d invalid %d weights %d\n", received, bad, weights);
        std::fflush(stdout);
        rc = rd == nullptr ? 2 : bad != 0 ? 6 : received == count ? 0 : 7;
    }
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return rc;
}

}  // namespace

/* "durable transient|volatile": a reliable keep-all reader of that durability reports "ready",
 * "matched", "sample <id>" for each sample it takes; once <count> came it reports what else comes
 * within a second and exits 0 ("timeout" and non-zero when the time runs out first). */
int durableSub(const char *kind, int domain, int count, int timeout)
{
    const DurabilityQosPolicyKind durability =
            std::strcmp(kind, "transient") == 0 ? TRANSIENT_LOCAL_DURABILITY_QOS : VOLATILE_DURABILITY_QOS;
    DomainParticipant *pp = nullptr;
    DataReader *rd = reliableReader(domain, 64, durability, &pp);
    if (rd == nullptr) {
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    reportMatch(rd, deadline);
    int received = 0;
    bool grace = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // Samples beyond count are still printed during this extra second, so a test can see
        // whether a reader got older samples it was not meant to get.
        if (!grace && received >= count) {
            grace = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        Msg m;
        SampleInfo info;
        if (rd->take_next_sample(&m, &info) == ReturnCode_t::RETCODE_OK) {
            if (info.valid_data) {
                std::printf("sample %d\n", static_cast<int>(m.id));
                std::fflush(stdout);
                received++;
            }
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int rc = received >= count ? 0 : 1;
    std::printf(rc == 0 ? "done\n" : "timeout\n");
    std::fflush(stdout);
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return rc;
}

// A mode is taken only if both its name and its argument count fit; anything else falls through to
// peer_parse, and a failure there exits with 1. The process exit code is the mode function's
// result.
int main(int argc, char **argv)
{
    // Mind the argument order: keyed, strings and tagged take role, type and count before the
    // domain, whereas announce, endpoint, instances, filtered and watch start with the domain.
    if (argc == 7 && std::strcmp(argv[1], "keyed") == 0) {
        return keyed(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    }
    if (argc == 7 && std::strcmp(argv[1], "strings") == 0) {
        return strings(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    }
    if (argc == 7 && std::strcmp(argv[1], "tagged") == 0) {
        return tagged(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    }
    if (argc == 5 && std::strcmp(argv[1], "announce") == 0) {
        return announce(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (argc == 6 && std::strcmp(argv[1], "endpoint") == 0) {
        return endpoint(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (argc == 5 && std::strcmp(argv[1], "instances") == 0) {
        return instances(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (argc == 5 && std::strcmp(argv[1], "filtered") == 0) {
        return filtered(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    // "durable pub" is excluded here and left to peer_parse, so this branch covers the reading
    // side alone.
    if (argc == 6 && std::strcmp(argv[1], "durable") == 0 && std::strcmp(argv[2], "pub") != 0) {
        return durableSub(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (argc == 5 && std::strcmp(argv[1], "watch") == 0) {
        return watch(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
    }
    peer_args a;
    if (!peer_parse(argc, argv, &a)) {
        return 1;
    }
    DomainParticipant *pp = DomainParticipantFactory::get_instance()->create_participant(
        static_cast<DomainId_t>(a.domain), PARTICIPANT_QOS_DEFAULT);
    if (pp == nullptr) {
        return 2;
    }
    // The type is sized for the text length of this run, where the other modes that use MsgType
    // pass a fixed 256 or 64.
    TypeSupport type(new MsgType(static_cast<uint32_t>(a.size)));
    type.register_type(pp);
    Topic *topic = pp->create_topic("interop_topic", "interop::Message", TOPIC_QOS_DEFAULT);
    if (topic == nullptr) {
        return 2;
    }
    const int rc = a.publish ? publish(pp, topic, a) : subscribe(pp, topic, a);
    pp->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(pp);
    return rc;
}
