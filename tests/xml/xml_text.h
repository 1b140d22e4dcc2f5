// A save context over a buffer large enough for the tests, and its text.
#ifndef redevadi_tests_xml_text_h
#define redevadi_tests_xml_text_h

#include <string>

#include "xml/xml_save_context.h"

namespace xmltest {

class SavedText {
public:
    explicit SavedText(int depth = 0)
    {
        VOXXMLSaveContext_initialize(&context_, buffer_, sizeof(buffer_));
        context_.depth = depth;
    }
    ~SavedText() { VOXXMLSaveContext_finalize(&context_); }
    SavedText(const SavedText &) = delete;
    SavedText &operator=(const SavedText &) = delete;

    VOXXMLSaveContext *context() { return &context_; }
    std::string text() const { return buffer_; }

private:
    char buffer_[4096] = {0};
    VOXXMLSaveContext context_{};
};

// Runs `save` once on a counting context and once on a buffer; checks that both agree on the
// length and returns the text.
template <typename Save>
std::string saveAndCount(Save save, int depth = 0)
{
    VOXXMLSaveContext counting{};
    VOXXMLSaveContext_initialize(&counting, nullptr, 0);
    counting.depth = depth;
    save(&counting);
    SavedText saved(depth);
    save(saved.context());
    const std::string text = saved.text();
    if (counting.outputStringLength != text.size() || saved.context()->outputStringLength != text.size()) {
        return "<length mismatch>";
    }
    return text;
}

}  // namespace xmltest

#endif
