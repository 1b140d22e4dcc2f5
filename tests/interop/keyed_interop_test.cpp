/* Dispose and unregister of keyed types against other DDS implementations (the peers' "keyed"
 * mode, see peers/peer_common.h), both ways: our writer disposes instance 1 and unregisters
 * instance 2 and the peer's reader sees those changes of those instances and no other; the peer's
 * writer does the same and our reader holds instance 1 disposed, instance 2 without writers, the
 * others alive, and gives each changed instance's key. Each side checks the values of the samples
 * it takes. A final type (interop::Message, XCDR1 as the peers write it by default) and appendable
 * ones (interop::Palette, DDS::KeyedString), through dynamic data and the builtin keyed string
 * type; and a keyed structure with an enumeration member whose types all declare one
 * extensibility, appendable or final, on both sides (ours from an XML type document, the peer's
 * from its IDL). Each test moves this process into a network namespace of its own (see
 * interop_test.cpp); the peer inherits it. */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "interop_peer_process.h"
#include "interop_types.h"
#include "log/log_common.h"
#include "private_network.h"
#include "redevadi.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kTimeoutSeconds = 60;
constexpr int kCount = 4;

using interoptest::PeerProcess;

/* What our side writes and reads: a type of the peers' IDL through dynamic data, or the builtin
 * keyed string type. */
enum class Kind { Message, Palette, Lamp, FinalLamp, KeyedString };

struct Case {
    std::string peer;
    Kind kind;
    // The representation our writer offers: Cyclone DDS reads appendable types in XCDR2 only,
    // Fast DDS reads XCDR1.
    DDS_DataRepresentationId_t representation;
};

std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::Message: return "message";
    case Kind::Palette: return "palette";
    case Kind::Lamp: return "lamp";
    case Kind::FinalLamp: return "finallamp";
    default: return "keyedstring";
    }
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    const std::vector<std::string> peers = interoptest::peerPaths();
    const std::string &cyclone = peers[0];
    const std::string &fastdds = peers[1];
    all.push_back({cyclone, Kind::Message, DDS_XCDR_DATA_REPRESENTATION});
    all.push_back({cyclone, Kind::Message, DDS_XCDR2_DATA_REPRESENTATION});
    all.push_back({cyclone, Kind::Palette, DDS_XCDR2_DATA_REPRESENTATION});
    all.push_back({cyclone, Kind::KeyedString, DDS_XCDR2_DATA_REPRESENTATION});
    all.push_back({cyclone, Kind::Lamp, DDS_XCDR2_DATA_REPRESENTATION});
    all.push_back({cyclone, Kind::FinalLamp, DDS_XCDR_DATA_REPRESENTATION});
    all.push_back({cyclone, Kind::FinalLamp, DDS_XCDR2_DATA_REPRESENTATION});
    all.push_back({fastdds, Kind::Message, DDS_XCDR_DATA_REPRESENTATION});
    all.push_back({fastdds, Kind::KeyedString, DDS_XCDR_DATA_REPRESENTATION});
    return all;
}

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    std::string kind = kindName(info.param.kind);
    kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
    return interoptest::peerName(info.param.peer) + "_" + kind +
           (info.param.representation == DDS_XCDR2_DATA_REPRESENTATION ? "_Xcdr2" : "_Xcdr1") + "_" +
           std::to_string(info.index);
}

/* A lost sample of the peer's or a dispose of no instance: the number of the sample or key. */
constexpr int kNoNumber = -1;

class KeyedInterop : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        case_ = GetParam();
        if (const std::string why = interoptest::preparePeerTest(case_.peer); !why.empty()) {
            GTEST_SKIP() << why;
        }
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = interoptest::createLoopbackParticipant(factory_);
        ASSERT_NE(participant_, nullptr);
        const char *topicName = case_.kind == Kind::Message     ? "keyed_message"
                                : case_.kind == Kind::Palette   ? "keyed_palette"
                                : case_.kind == Kind::Lamp      ? "keyed_lamp"
                                : case_.kind == Kind::FinalLamp ? "keyed_final_lamp"
                                                                : "keyed_strings";
        const char *typeName = DDS_KeyedStringTYPENAME;
        if (case_.kind != Kind::KeyedString) {
            DDS_TypeCode *tc = case_.kind == Kind::Message   ? messageType()
                               : case_.kind == Kind::Palette ? paletteType()
                                                             : types_.lamp(case_.kind == Kind::FinalLamp);
            ASSERT_NE(tc, nullptr);
            support_ = DDS_DynamicDataTypeSupport_new(tc, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
            ASSERT_NE(support_, nullptr);
            typeName = DDS_DynamicDataTypeSupport_get_type_name(support_);
            ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, participant_, typeName), DDS_RETCODE_OK);
        }
        topic_ = DDS_DomainParticipant_create_topic(participant_, topicName, typeName, &DDS_TOPIC_QOS_DEFAULT,
                                                    nullptr, 0);
        ASSERT_NE(topic_, nullptr);
    }

    void TearDown() override
    {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        DDS_DynamicDataTypeSupport_delete(support_);
        types_.release();
    }

    /* interop::Message { @key long id; string msg; }, final as the peers' IDL declares it. */
    DDS_TypeCode *messageType() { return types_.message(); }

    /* interop::Palette of interop_msg.idl: appendable, keyed by its id. */
    DDS_TypeCode *paletteType() { return types_.palette(); }

    /* Instance i as the peers write it (peer_common.h, "keyed"). */
    static bool fillDynamic(DDS_DynamicData *d, Kind kind, int i)
    {
        constexpr DDS_DynamicDataMemberId none = DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED;
        if (DDS_DynamicData_set_long(d, "id", none, i) != DDS_RETCODE_OK) {
            return false;
        }
        if (kind == Kind::Message) {
            return DDS_DynamicData_set_string(d, "msg", none, interoptest::peerText(i, 8).c_str()) == DDS_RETCODE_OK;
        }
        if (kind == Kind::Lamp || kind == Kind::FinalLamp) {
            return DDS_DynamicData_set_long(d, "shade", none, i % 3) == DDS_RETCODE_OK &&
                   DDS_DynamicData_set_long(d, "level", none, i * 7 - 10) == DDS_RETCODE_OK;  // peer_lamp_level
        }
        const std::string text = "c" + std::to_string(i);
        bool ok = DDS_DynamicData_set_long(d, "color", none, i % 3) == DDS_RETCODE_OK &&
                  (i % 2 == 0 ? DDS_DynamicData_set_long(d, "choice.a", none, i * 10)
                              : DDS_DynamicData_set_string(d, "choice.s", none, text.c_str())) == DDS_RETCODE_OK;
        switch (i % 3) {
        case 0:
            return ok && DDS_DynamicData_set_short(d, "pick.a", none, static_cast<DDS_Short>(-i)) == DDS_RETCODE_OK;
        case 1:
            return ok && DDS_DynamicData_set_double(d, "pick.x", none, i + 0.5) == DDS_RETCODE_OK;
        default:
            return ok && DDS_DynamicData_set_octet(d, "pick.o", none, static_cast<DDS_Octet>(i)) == DDS_RETCODE_OK;
        }
    }

    DDS_DataWriter *createWriter()
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // An unregister says only that: the peer sees the instance without writers, not disposed.
        qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
        EXPECT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 1, 1));
        *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = case_.representation;
        DDS_DataWriter *writer = DDS_DomainParticipant_create_datawriter(participant_, topic_, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    DDS_DataReader *createReader()
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
                participant_, DDS_Topic_as_topicdescription(topic_), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    std::vector<std::string> peerArgs(bool publish, int timeoutSeconds = kTimeoutSeconds) const
    {
        return {"keyed", publish ? "pub" : "sub", kindName(case_.kind), std::to_string(kCount), "0",
                std::to_string(timeoutSeconds)};
    }

    /* Whether the peer reads the key-only payloads our writer sends. The Cyclone DDS peer is of
     * release 0.10, which reads an XCDR2 key-only payload of an appendable type without its DHEADER
     * (it takes the DHEADER for the key; later releases read it as written): our dispose and
     * unregister of such a type name no instance of it (see docs/interop.md, "Working with other DDS
     * implementations"). */
    bool peerReadsOurKeys() const
    {
        const bool final = case_.kind == Kind::Message || case_.kind == Kind::FinalLamp;
        return !(interoptest::peerName(case_.peer) == "Cyclone" && !final &&
                 case_.representation == DDS_XCDR2_DATA_REPRESENTATION);
    }

    /* Writes (op 0), disposes (1) or unregisters (2) instance i; byHandle: the change names the
     * instance by its handle alone (the writer serializes the key it kept). */
    DDS_ReturnCode_t change(DDS_DataWriter *writer, int i, int op, bool byHandle)
    {
        if (case_.kind == Kind::KeyedString) {
            DDS_KeyedStringDataWriter *typed = DDS_KeyedStringDataWriter_narrow(writer);
            const std::string key = std::to_string(i);
            const std::string value = "text number " + std::to_string(i);
            DDS_KeyedString *sample = DDS_KeyedString_new();
            DDS_String_replace(&sample->key, key.c_str());
            DDS_String_replace(&sample->value, value.c_str());
            DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
            if (byHandle) {
                handle = DDS_KeyedStringDataWriter_lookup_instance(typed, sample);
            }
            const DDS_KeyedString *data = byHandle ? nullptr : sample;
            const DDS_ReturnCode_t rc =
                    op == 0   ? DDS_KeyedStringDataWriter_write(typed, sample, &DDS_HANDLE_NIL)
                    : op == 1 ? DDS_KeyedStringDataWriter_dispose(typed, data, &handle)
                              : DDS_KeyedStringDataWriter_unregister_instance(typed, data, &handle);
            DDS_KeyedString_delete(sample);
            return rc;
        }
        DDS_DynamicDataWriter *typed = DDS_DynamicDataWriter_narrow(writer);
        DDS_DynamicData *sample = DDS_DynamicDataTypeSupport_create_data(support_);
        if (sample == nullptr || !fillDynamic(sample, case_.kind, i)) {
            DDS_DynamicDataTypeSupport_delete_data(support_, sample);
            return DDS_RETCODE_ERROR;
        }
        DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
        if (byHandle) {
            handle = DDS_DynamicDataWriter_lookup_instance(typed, sample);
        }
        const DDS_DynamicData *data = byHandle ? nullptr : sample;
        const DDS_ReturnCode_t rc = op == 0   ? DDS_DynamicDataWriter_write(typed, sample, &DDS_HANDLE_NIL)
                                    : op == 1 ? DDS_DynamicDataWriter_dispose(typed, data, &handle)
                                              : DDS_DynamicDataWriter_unregister_instance(typed, data, &handle);
        DDS_DynamicDataTypeSupport_delete_data(support_, sample);
        return rc;
    }

    /* One instance as our reader holds it. */
    struct Held {
        DDS_InstanceStateKind state;
        int key;  // from get_key_value, kNoNumber when it failed
    };

    /* Reads every sample of every state with a loan: per instance handle, its state and the number
     * get_key_value gives; *others counts samples whose instance has no key of 1..kCount, *wrong
     * the samples with data whose values are not those of their instance. */
    std::vector<Held> readInstances(DDS_DataReader *reader, int *others, int *wrong)
    {
        *wrong = 0;
        std::vector<DDS_InstanceHandle_t> handles;
        std::vector<DDS_InstanceStateKind> states;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        auto note = [&](const DDS_SampleInfo &info) {
            for (std::size_t j = 0; j < handles.size(); ++j) {
                if (DDS_InstanceHandle_equals(&handles[j], &info.instance_handle)) {
                    states[j] = info.instance_state;
                    return;
                }
            }
            handles.push_back(info.instance_handle);
            states.push_back(info.instance_state);
        };
        if (case_.kind == Kind::KeyedString) {
            DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
            DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
            if (DDS_KeyedStringDataReader_read(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                               DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                    const DDS_SampleInfo &info = *DDS_SampleInfoSeq_get_reference(&infos, i);
                    note(info);
                    const DDS_KeyedString *sample = DDS_KeyedStringSeq_get_reference(&data, i);
                    if (info.valid_data && (sample->key == nullptr || sample->value == nullptr ||
                                            std::string(sample->value) != "text number " + std::string(sample->key))) {
                        ++*wrong;
                    }
                }
                EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
            }
            DDS_KeyedStringSeq_finalize(&data);
        } else {
            DDS_DynamicDataReader *typed = DDS_DynamicDataReader_narrow(reader);
            DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
            if (DDS_DynamicDataReader_read(typed, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                    const DDS_SampleInfo &info = *DDS_SampleInfoSeq_get_reference(&infos, i);
                    note(info);
                    if (info.valid_data && !hasItsValues(DDS_DynamicDataSeq_get_reference(&data, i))) {
                        ++*wrong;
                    }
                }
                EXPECT_EQ(DDS_DynamicDataReader_return_loan(typed, &data, &infos), DDS_RETCODE_OK);
            }
            DDS_DynamicDataSeq_finalize(&data);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        std::vector<Held> held;
        *others = 0;
        for (std::size_t j = 0; j < handles.size(); ++j) {
            const int key = keyOf(reader, handles[j]);
            if (key < 1 || key > kCount) {
                ++*others;
            }
            held.push_back(Held{states[j], key});
        }
        return held;
    }

    /* Whether a sample taken has the values the peer writes for its id. */
    bool hasItsValues(DDS_DynamicData *sample)
    {
        DDS_Long id = 0;
        if (DDS_DynamicData_get_long(sample, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED) != DDS_RETCODE_OK) {
            return false;
        }
        DDS_DynamicData *expected = DDS_DynamicDataTypeSupport_create_data(support_);
        const bool equal = expected != nullptr && fillDynamic(expected, case_.kind, id) &&
                           DDS_DynamicData_equal(sample, expected);
        DDS_DynamicDataTypeSupport_delete_data(support_, expected);
        return equal;
    }

    /* get_key_value of an instance of our reader: the instance's number. */
    int keyOf(DDS_DataReader *reader, const DDS_InstanceHandle_t &handle)
    {
        int number = kNoNumber;
        if (case_.kind == Kind::KeyedString) {
            DDS_KeyedString *key = DDS_KeyedString_new();
            if (DDS_KeyedStringDataReader_get_key_value(DDS_KeyedStringDataReader_narrow(reader), key, &handle) ==
                        DDS_RETCODE_OK &&
                key->key != nullptr && key->key[0] != '\0') {
                char *end = nullptr;
                const long n = std::strtol(key->key, &end, 10);
                number = *end == '\0' ? static_cast<int>(n) : kNoNumber;
            }
            DDS_KeyedString_delete(key);
            return number;
        }
        DDS_DynamicData *key = DDS_DynamicDataTypeSupport_create_data(support_);
        DDS_Long id = 0;
        if (key != nullptr &&
            DDS_DynamicDataReader_get_key_value(DDS_DynamicDataReader_narrow(reader), key, &handle) == DDS_RETCODE_OK &&
            DDS_DynamicData_get_long(key, &id, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED) == DDS_RETCODE_OK) {
            number = id;
        }
        DDS_DynamicDataTypeSupport_delete_data(support_, key);
        return number;
    }

    Case case_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    interoptest::InteropTypes types_;
    DDS_DynamicDataTypeSupport *support_ = nullptr;
    DDS_Topic *topic_ = nullptr;
};

/* Lines of the peer's output that start with `start`. */
std::vector<std::string> linesStarting(const std::string &output, const std::string &start)
{
    std::vector<std::string> found;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, start.size(), start) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

/* Our writer writes the instances, disposes instance 1 (by its sample) and unregisters instance 2
 * (by its handle alone): the peer's reader sees exactly those two changes of those two instances,
 * and no change of any other. Nothing is logged as an error on our side. */
TEST_P(KeyedInterop, OurDisposeAndUnregisterReachThePeersInstances)
{
    DDS_DataWriter *writer = createWriter();
    ASSERT_NE(writer, nullptr);
    // A peer that cannot read our keys waits for the changes until its time runs out.
    constexpr int kShortSeconds = 15;
    PeerProcess peer(case_.peer, peerArgs(false, peerReadsOurKeys() ? kTimeoutSeconds : kShortSeconds), true);
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("ready", std::chrono::seconds(kTimeoutSeconds)), "ready") << peer.output();
    ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                DDS_PublicationMatchedStatus status;
                DDS_PublicationMatchedStatus_initialize(&status);
                return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK &&
                       status.current_count > 0;
            },
            std::chrono::seconds(kTimeoutSeconds)));
    // The peer's volatile reader takes what is written once it has matched our writer too.
    ASSERT_TRUE(peer.waitExactLine("matched", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
    for (int i = 1; i <= kCount; ++i) {
        ASSERT_EQ(change(writer, i, 0, false), DDS_RETCODE_OK) << i;
    }
    for (int i = 1; i <= kCount; ++i) {
        const std::string line = "sample " + std::to_string(i);
        ASSERT_TRUE(peer.waitExactLine(line, std::chrono::seconds(kTimeoutSeconds))) << line << "\n" << peer.output();
    }
    EXPECT_EQ(peer.output().find("wrong "), std::string::npos) << peer.output();
    testsupport::LogCapture log;
    EXPECT_EQ(change(writer, 1, 1, false), DDS_RETCODE_OK);
    EXPECT_EQ(change(writer, 2, 2, true), DDS_RETCODE_OK);
    const DDS_Duration_t wait = {kTimeoutSeconds, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &wait), DDS_RETCODE_OK);
    if (!peerReadsOurKeys()) {
        // What a user of that release sees: the samples, and no change of instance 1 or 2.
        EXPECT_TRUE(peer.waitExactLine("timeout", std::chrono::seconds(kTimeoutSeconds))) << peer.output();
        EXPECT_NE(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
        for (const char *line : {"disposed 1", "disposed 2", "unregistered 1", "unregistered 2"}) {
            EXPECT_EQ(peer.output().find(std::string(line) + "\n"), std::string::npos) << line << "\n" << peer.output();
        }
        return;
    }
    for (const char *line : {"disposed 1", "unregistered 2"}) {
        EXPECT_TRUE(peer.waitExactLine(line, std::chrono::seconds(kTimeoutSeconds))) << line << "\n" << peer.output();
    }
    EXPECT_EQ(peer.finish(std::chrono::seconds(kTimeoutSeconds)), 0) << peer.output();
    // Everything the peer printed up to its end (it reports what else came within a second).
    EXPECT_FALSE(peer.waitExactLine("(end)", std::chrono::seconds(kTimeoutSeconds)));
    EXPECT_EQ(linesStarting(peer.output(), "disposed "), std::vector<std::string>{"disposed 1"}) << peer.output();
    EXPECT_EQ(linesStarting(peer.output(), "unregistered "), std::vector<std::string>{"unregistered 2"})
            << peer.output();
    for (const testsupport::LogLine &line : log.lines()) {
        EXPECT_NE(line.level, VOX_LOG_BIT_EXCEPTION) << line.text;
    }
}

/* The peer's writer writes the instances, disposes instance 1 and unregisters instance 2 (keyed by
 * their serialized keys, by Cyclone DDS without a key hash): our reader holds exactly the peer's
 * instances, 1 disposed, 2 without writers, the others alive, and gives the keys of 1 and 2.
 * Nothing is logged as an error on our side. */
TEST_P(KeyedInterop, PeersDisposeAndUnregisterReachOurInstances)
{
    DDS_DataReader *reader = createReader();
    ASSERT_NE(reader, nullptr);
    testsupport::LogCapture log;
    PeerProcess peer(case_.peer, peerArgs(true), true);
    ASSERT_TRUE(peer.started());
    ASSERT_EQ(peer.waitLine("changed", std::chrono::seconds(kTimeoutSeconds)), "changed") << peer.output();

    std::vector<Held> held;
    int others = 0;
    int wrong = 0;
    auto settled = [&] {
        if (held.size() != static_cast<std::size_t>(kCount) || others != 0) {
            return false;
        }
        for (const Held &h : held) {
            const DDS_InstanceStateKind expected = h.key == 1   ? DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE
                                                   : h.key == 2 ? DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE
                                                                : DDS_ALIVE_INSTANCE_STATE;
            if (h.state != expected) {
                return false;
            }
        }
        return true;
    };
    const bool reached = testsupport::waitUntil(
            [&] {
                held = readInstances(reader, &others, &wrong);
                return settled();
            },
            std::chrono::seconds(kTimeoutSeconds));
    std::ostringstream seen;
    for (const Held &h : held) {
        seen << " (key " << h.key << ", state " << h.state << ")";
    }
    EXPECT_TRUE(reached) << "instances:" << seen.str() << ", without a key of the peer's: " << others;
    EXPECT_EQ(0, wrong) << "samples with other values than the peer wrote";
    std::map<int, DDS_InstanceStateKind> byKey;
    for (const Held &h : held) {
        byKey[h.key] = h.state;
    }
    EXPECT_EQ(byKey[1], DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    EXPECT_EQ(byKey[2], DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
    for (int i = 3; i <= kCount; ++i) {
        EXPECT_EQ(byKey[i], DDS_ALIVE_INSTANCE_STATE) << i;
    }
    for (const testsupport::LogLine &line : log.lines()) {
        EXPECT_NE(line.level, VOX_LOG_BIT_EXCEPTION) << line.text;
    }
    // The peer holds its writer until the time runs out: stop it now.
    if (peer.pid() > 0) {
        kill(peer.pid(), SIGTERM);
    }
    peer.finish(std::chrono::seconds(kTimeoutSeconds));
}

INSTANTIATE_TEST_SUITE_P(Peers, KeyedInterop, ::testing::ValuesIn(cases()), caseName);

}  // namespace
