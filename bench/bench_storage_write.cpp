/* The cost of one write of a writer that keeps its history in a file (durability storage
 * settings, SQLite in WAL mode), in each synchronization mode (NORMAL, FULL, OFF), beside the same
 * writer without storage.
 *
 * The writer is reliable, transient local, keep last 1 of one instance, with no matched reader,
 * in a participant that finds no peer: each write adds its change to the file and removes the one
 * it replaces. The sample is a struct { string text; } of 1 KiB served by the tests' type plug-in.
 * The file lives in the directory $BENCH_STORAGE_DIR (default /tmp): the FULL figure is the
 * device's sync. Run it inside a network namespace of your own (unshare -n). */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "redevadi.h"
#include "test_type_plugin.h"

namespace {

struct Note {
    char *text;
};

std::string storageFile()
{
    const char *dir = getenv("BENCH_STORAGE_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/bench_storage_" + std::to_string(getpid()) + ".db";
}

/* A participant that finds no peer, with the type, a topic and the writer (`sync` < 0: no
 * storage). */
class StorageWriter {
public:
    StorageWriter(DDS_Long domain, int sync, const std::string &file)
    {
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_ExceptionCode_t ex = DDS_EXCEPTION_NONE;
        string_ = DDS_TypeCodeFactory_create_string_tc(tcf, 0, &ex);
        typeCode_ = DDS_TypeCodeFactory_create_struct_tc(tcf, "Note", &none, &ex);
        DDS_TypeCode_add_member(typeCode_, "text", 0, string_, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        type = std::make_unique<testsupport::TestType>(typeCode_, "Note");
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant_ == nullptr ||
            DDS_DomainParticipant_register_type(participant_, "Note", type->plugin(), nullptr) != DDS_RETCODE_OK) {
            return;
        }
        DDS_Topic *topic =
                DDS_DomainParticipant_create_topic(participant_, "bench", "Note", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
                DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr || publisher == nullptr) {
            return;
        }
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        wq.history.depth = 1;
        wq.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        if (sync >= 0) {
            wq.durability.storage_settings.enable = DDS_BOOLEAN_TRUE;
            DDS_String_free(wq.durability.storage_settings.file_name);
            wq.durability.storage_settings.file_name = DDS_String_dup(file.c_str());
            wq.durability.storage_settings.restore = DDS_BOOLEAN_FALSE;
            wq.durability.storage_settings.synchronization_kind = static_cast<DDS_PersistentSynchronizationKind>(sync);
        }
        writer = DDS_Publisher_create_datawriter(publisher, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
    }
    ~StorageWriter()
    {
        if (participant_ != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant_);
            DDS_DomainParticipantFactory_delete_participant(factory_, participant_);
        }
        type.reset();
        DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
        DDS_TypeCodeFactory_delete_tc(tcf, typeCode_, nullptr);
        DDS_TypeCodeFactory_delete_tc(tcf, string_, nullptr);
    }
    StorageWriter(const StorageWriter &) = delete;
    StorageWriter &operator=(const StorageWriter &) = delete;

    std::unique_ptr<testsupport::TestType> type;
    DDS_DataWriter *writer = nullptr;

private:
    DDS_TypeCode *string_ = nullptr;
    DDS_TypeCode *typeCode_ = nullptr;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

/* Argument: the synchronization mode (0 NORMAL, 1 FULL, 2 OFF), or -1 for no storage. */
void BM_WriteWithStorage(benchmark::State &state)
{
    const std::string file = storageFile();
    {
        StorageWriter w(22, static_cast<int>(state.range(0)), file);
        if (w.writer == nullptr) {
            state.SkipWithError("no writer");
            return;
        }
        auto *note = static_cast<Note *>(w.type->createSample());
        w.type->setString(note, "text", std::string(1024, 'x').c_str());
        for (auto _ : state) {
            if (DDS_DataWriter_write_untyped_generalI(w.writer, nullptr, nullptr, note, &DDS_HANDLE_NIL) !=
                DDS_RETCODE_OK) {
                state.SkipWithError("write failed");
                break;
            }
        }
        w.type->deleteSample(note);
    }
    for (const char *suffix : {"", "-wal", "-shm"}) {
        (void)unlink((file + suffix).c_str());
    }
}
BENCHMARK(BM_WriteWithStorage)->ArgName("sync")->Arg(-1)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
