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

#include "bench_note_writer.h"

namespace {

std::string storageFile()
{
    const char *dir = getenv("BENCH_STORAGE_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/bench_storage_" + std::to_string(getpid()) + ".db";
}

/* Argument: the synchronization mode (0 NORMAL, 1 FULL, 2 OFF), or -1 for no storage. */
void BM_WriteWithStorage(benchmark::State &state)
{
    const std::string file = storageFile();
    {
        const int sync = static_cast<int>(state.range(0));
        bench::NoteWriter w(22, [&](DDS_DataWriterQos &wq) {
            wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            wq.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            if (sync >= 0) {
                wq.durability.storage_settings.enable = DDS_BOOLEAN_TRUE;
                DDS_String_free(wq.durability.storage_settings.file_name);
                wq.durability.storage_settings.file_name = DDS_String_dup(file.c_str());
                wq.durability.storage_settings.restore = DDS_BOOLEAN_FALSE;
                wq.durability.storage_settings.synchronization_kind =
                        static_cast<DDS_PersistentSynchronizationKind>(sync);
            }
        });
        if (w.writer == nullptr) {
            state.SkipWithError("no writer");
            return;
        }
        auto *note = static_cast<bench::Note *>(w.type->createSample());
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
