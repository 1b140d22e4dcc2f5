// Reading a configuration file whose one token (a comment) is large: the time should grow with
// the file's size, not with its square (the file is fed to the parser whole, not in slices that
// make it scan the unfinished token again each time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "xml/dds_c_xml_parser.h"

namespace {

void BM_ParseFileWithOneLargeComment(benchmark::State &state)
{
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    char path[] = "/tmp/vox_bench_xml_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot create a temporary file");
        return;
    }
    const std::string text = "<dds><!--" + std::string(megabytes << 20, 'c') + "--></dds>\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    DDS_XMLParser *parser = DDS_XMLParser_new();
    if (!written || parser == nullptr) {
        state.SkipWithError("cannot prepare the file or the parser");
    } else {
        for (auto _ : state) {
            DDS_XMLObject *root = DDS_XMLParser_parse_from_file(parser, nullptr, 0, path, nullptr);
            if (root == nullptr) {
                state.SkipWithError("the file was refused");
                break;
            }
            DDS_XMLParser_free_dom(parser, root);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    }
    DDS_XMLParser_delete(parser);
    std::remove(path);
}
BENCHMARK(BM_ParseFileWithOneLargeComment)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
