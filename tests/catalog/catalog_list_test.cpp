// The list rows shown for the catalogue, and moving through them.
#include "catalog_list.h"

#include <gtest/gtest.h>

using namespace dashview;

namespace {

const std::string S = "/img/card.img/Brix";

// Index 0 of strPath takes the _C1 file and index 1 the _C2 file. Without has_c0 the first path
// stays empty. n is stored as given, not counted from the paths.
CGroupFile entry(const std::string &key, const std::string &folder, bool has_c0, int n) {
    CGroupFile e;
    e.strKey = key;
    if (has_c0)
        e.strPath[0] = S + "/" + folder + "/" + key + "_C1.mp4";
    e.strPath[1] = S + "/" + folder + "/" + key + "_C2.mp4";
    e.nFiles = n;
    return e;
}

std::vector<std::string> texts(const std::vector<ListRow> &rows) {
    std::vector<std::string> out;
    for (const ListRow &r : rows)
        out.push_back(r.text);
    return out;
}

// Rows run from the highest key down, ignoring case: "ab" comes after "AC", though by byte value
// it would come first. The filter goes by the folder of the channel-0 file; an empty filter lets
// through even an entry without one.
TEST(CatalogListTest, FilterAndOrder) {
    const std::vector<CGroupFile> entries = {
        entry("20191029_105636_AA", "PARKED", true, 2),  entry("20191029_105636_ab", "EVENT", true, 1),
        entry("20191030_000000_AB", "DRIVING", true, 3), entry("20191029_105636_AC", "EVENT", false, 1),
        entry("20191029_105636_AB", "DRIVING", true, 2),
    };
    struct Case {
        std::string filter;
        std::vector<std::string> keys;
    } cases[] = {
        {"",
         {"20191030_000000_AB", "20191029_105636_AC", "20191029_105636_ab", "20191029_105636_AB",
          "20191029_105636_AA"}},
        {"EVENT", {"20191029_105636_ab"}}, // the entry without a channel-0 file never passes
        {"DRIVING", {"20191030_000000_AB", "20191029_105636_AB"}},
        {"PARKED", {"20191029_105636_AA"}},
        {"event", {}}, // case-sensitive
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(BuildListRows(entries, c.filter)), c.keys) << "filter '" << c.filter << "'";
}

TEST(CatalogListTest, RowCarriesCountAndCopy) {
    const std::vector<CGroupFile> entries = {entry("20191029_105636_AB", "DRIVING", true, 2)};
    std::vector<ListRow> rows = BuildListRows(entries, "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "20191029_105636_AB");
    EXPECT_EQ(rows[0].channels, "2");
    // The whole entry is compared, so the row must carry its paths too, not just key and count.
    EXPECT_EQ(rows[0].entry, entries[0]);
}

// Rows run newest first, so next lowers the index and previous raises it. With 5 rows, next from 0
// wraps to 4 and previous from 4 wraps to 0. Index -1 enters at an end: of 3 rows, next gives 2
// and previous 0. An empty list gives -1.
TEST(CatalogListTest, NextAndPreviousWrap) {
    struct Case {
        int index, count, next, previous;
    } cases[] = {
        {0, 5, 4, 1}, {2, 5, 1, 3}, {4, 5, 3, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {-1, 3, 2, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NextIndex(c.index, c.count), c.next) << c.index << "/" << c.count;
        EXPECT_EQ(PreviousIndex(c.index, c.count), c.previous) << c.index << "/" << c.count;
    }
}

} // namespace
