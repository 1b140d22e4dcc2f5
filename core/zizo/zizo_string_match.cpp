/*
 * Splits a list at a separator and tests each trimmed element as an fnmatch pattern against one
 * name, stopping at the first match.
 */
#include "zizo/zizo_string_match.h"

#include <fnmatch.h>

#include <string>
#include <string_view>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

extern "C" {

int ZIZOString_hasMatchingElement(const char *list, const char *name, char separator)
{
    if (list == nullptr || name == nullptr) {
        return 0;
    }
    std::string_view rest(list);
    while (true) {
        const std::size_t end = rest.find(separator);
        // fnmatch needs a terminated text, hence the copy out of the view. For the last element
        // end is npos, which substr cuts to the rest of the list.
        const std::string pattern(trimmed(rest.substr(0, end)));
        // Empty elements, like the middle one of "a,,b", are skipped and so match no name, not
        // even an empty one.
        if (!pattern.empty() && fnmatch(pattern.c_str(), name, 0) == 0) {
            return 1;
        }
        if (end == std::string_view::npos) {
            return 0;
        }
        rest.remove_prefix(end + 1);
    }
}

}  // extern "C"
