/*
 * Looks for a name in a table by exact comparison first, and only when no entry matches scores
 * each entry with an edit distance to report the nearest one. Costs are counted in half steps, so
 * a difference in case alone can weigh less than a different letter while the arithmetic stays in
 * integers.
 */
#include "zizo/zizo_name_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Cost of replacing one character by another, in half steps: a different case costs 1, any other
// difference 2.
int32_t substitution(char a, char b)
{
    if (a == b) {
        return 0;
    }
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)) ? 1 : 2;
}

// Keeps a single row of the dynamic-programming table, one cell per prefix of b. "Foo" against
// "foo" gives 1, "foo" against "fo" gives 2.
int32_t editDistance(const char *a, const char *b)
{
    const std::size_t n = std::strlen(a);
    const std::size_t m = std::strlen(b);
    std::vector<int32_t> row(m + 1);
    for (std::size_t j = 0; j <= m; ++j) {
        row[j] = static_cast<int32_t>(2 * j);
    }
    for (std::size_t i = 1; i <= n; ++i) {
        int32_t diagonal = row[0];
        row[0] = static_cast<int32_t>(2 * i);
        for (std::size_t j = 1; j <= m; ++j) {
            const int32_t above = row[j];
            // Before this write row[j] belongs to the previous row and row[j - 1] already to the
            // current one; diagonal keeps the previous row's j - 1 cell, which has been
            // overwritten.
            row[j] = std::min({above + 2, row[j - 1] + 2, diagonal + substitution(a[i - 1], b[j - 1])});
            diagonal = above;
        }
    }
    return row[m];
}

}  // namespace

extern "C" void ZIZOString_validateName(const char *name, const char *const *table, int *isValid,
                                        int32_t *closestIndex, int32_t *distance)
{
    *isValid = 0;
    if (name == nullptr || table == nullptr) {
        return;
    }
    for (int32_t i = 0; table[i] != nullptr && table[i][0] != '\0'; ++i) {
        if (std::strcmp(name, table[i]) == 0) {
            *isValid = 1;
            return;
        }
    }
    for (int32_t i = 0; table[i] != nullptr && table[i][0] != '\0'; ++i) {
        const int32_t d = editDistance(name, table[i]);
        // On a tie the earliest entry wins, and the distance passed in acts as a cutoff.
        if (d < *distance) {
            *distance = d;
            *closestIndex = i;
        }
    }
}
