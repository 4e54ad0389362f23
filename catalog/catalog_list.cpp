/*
 * Builds the rows of the recordings list and works out the steps through them. The stepping
 * functions see only a count, so an index holds just for the list that count came from.
 */
#include "catalog_list.h"

#include <algorithm>
#include <cctype>

namespace dashview {

namespace {

int compare_no_case(const std::string &a, const std::string &b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        int ca = std::tolower(static_cast<unsigned char>(a[k]));
        int cb = std::tolower(static_cast<unsigned char>(b[k]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text begins the other, the shorter comes first: "AB" before "abc".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

std::vector<ListRow> BuildListRows(const std::vector<CGroupFile> &entries, const std::string &filter) {
    std::vector<ListRow> rows;
    for (const CGroupFile &e : entries) {
        if (!filter.empty() && e.strPath[0].find(filter) == std::string::npos)
            continue;
        rows.push_back({e.strKey, std::to_string(e.nFiles), e});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ListRow &a, const ListRow &b) { return compare_no_case(b.text, a.text) < 0; });
    return rows;
}

int NextIndex(int index, int count) {
    if (count <= 0)
        return -1;
    // Of 5 rows, 3 leads to 2 and 0 to 4; an index out of range, such as -1, also gives the last
    // row.
    return index <= 0 || index >= count ? count - 1 : index - 1;
}

int PreviousIndex(int index, int count) {
    if (count <= 0)
        return -1;
    return index < 0 || index >= count - 1 ? 0 : index + 1;
}

} // namespace dashview
