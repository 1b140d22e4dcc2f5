// Fuzz target: any bytes as a type-definition document read by the type-only parser; every type
// element that reads is saved as XML and the saved text read again (names are written as they
// were read, unescaped, so the second read may refuse what the first accepted). The same
// bytes are also evaluated as a constant expression of each kind.
//
//   fuzz_xml_types -max_len=65536 fuzz/xml_types/corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_quiet.h"
#include "xml/dds_c_xml_expression.h"
#include "xml/dds_c_xml_parser.h"
#include "xml/dds_c_xml_typecode.h"
#include "xml/xml_save_context.h"

namespace {

std::string saved(DDS_XMLObject *root)
{
    VOXXMLSaveContext counting{};
    VOXXMLSaveContext_initialize(&counting, nullptr, 0);
    DDS_XMLObject_save(root, &counting);
    if (counting.error) {
        return std::string();
    }
    std::vector<char> buffer(counting.outputStringLength + 1);
    VOXXMLSaveContext context{};
    VOXXMLSaveContext_initialize(&context, buffer.data(), static_cast<uint32_t>(buffer.size()));
    DDS_XMLObject_save(root, &context);
    return context.error ? std::string() : std::string(buffer.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DDS_XMLTypeCodeParser *parser = DDS_XMLTypeCodeParser_new(255, 100, nullptr, nullptr);
    if (parser == nullptr) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *pieces[] = {text.c_str()};
    DDS_XMLObject *root = DDS_XMLTypeCodeParser_parse_from_string(parser, nullptr, 0, pieces, 1, nullptr, nullptr);
    if (root != nullptr) {
        const std::string again = saved(root);
        DDS_XMLTypeCodeParser_free_dom(parser, root);
        if (!again.empty()) {
            const char *savedPieces[] = {again.c_str()};
            DDS_XMLObject *reread =
                    DDS_XMLTypeCodeParser_parse_from_string(parser, nullptr, 0, savedPieces, 1, nullptr, nullptr);
            if (reread != nullptr) {
                DDS_XMLTypeCodeParser_free_dom(parser, reread);
            }
        }
    }
    if (size < 1024) {
        for (DDS_TCKind kind : {DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_DOUBLE}) {
            DDS_ExpressionEvaluator *evaluator = DDS_ExpressionEvaluator_new(nullptr, nullptr, 0);
            if (evaluator != nullptr) {
                DDS_ExpressionValue value{};
                value.kind = kind;
                DDS_ExpressionEvaluator_evaluate(evaluator, &value, text.c_str());
                DDS_ExpressionEvaluator_delete(evaluator);
            }
        }
    }
    return 0;
}
