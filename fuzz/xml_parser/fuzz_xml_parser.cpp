// Fuzz target: any bytes as a configuration document, read by the library's parser with the
// compiled-in grammar and every builtin tag class, first as a new tree and then into that tree.
//
//   fuzz_xml_parser -max_len=65536 fuzz/xml_parser/corpus
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_quiet.h"
#include "xml/dds_c_xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DDS_XMLParser *parser = DDS_XMLParser_new();
    if (parser == nullptr) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *pieces[] = {text.c_str()};
    DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, nullptr);
    if (root != nullptr) {
        DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, root);
        DDS_XMLParser_free_dom(parser, root);
    }
    return 0;
}
