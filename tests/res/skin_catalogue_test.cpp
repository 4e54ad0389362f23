// Which bitmaps the skin has and their sizes, as the main window, the time
// displays and the video grid place them.
#include "skin.h"
#include "skin_table.h"
#include "string_ids.h"

#include <gtest/gtest.h>

#include <QSvgRenderer>

#include <algorithm>
#include <map>
#include <vector>

namespace dashview::res {
namespace {

// Holds the skin's id list, size lookup, entry table and SVG sources against each other.
// ExpectedSizes is the hand-kept reference: the first test compares ids and sizes with it, and the
// source tests then walk AllSkinBitmapIds and take SkinBitmapSize as the truth. Those source tests
// call SkinBitmap first, because they open the compiled-in files directly by path. A new bitmap
// therefore needs an entry in ExpectedSizes too, or the first test fails.
struct SizeGroup {
    QSize size;
    std::vector<int> ids;
};

// The bitmaps the main window loads, grouped by the size it expects.
const std::vector<SizeGroup> &ExpectedSizes() {
    static const std::vector<SizeGroup> groups = {
        {{1024, 675}, {130}},
        {{760, 40}, {220}},
        {{5, 40}, {222}},
        {{158, 40}, {221}},
        {{1024, 98}, {218}},
        {{5, 98}, {219, 274, 275, 276}},
        {{624, 27}, {228, 227}},
        {{124, 27}, {224, 223}},
        {{18, 18}, {229, 230, 225, 226}},
        {{24, 24}, {135, 136, 137, 138, 133, 134, 131, 132, 446, 447, 199, 200}},
        {{56, 56}, {183, 184, 181, 182, 179, 180, 177, 178, 171, 172, 173, 174, 195, 196}},
        {{72, 72}, {185, 186}},
        {{41, 41}, {175, 176, 187, 188, 189, 190, 449, 453, 450, 454, 451,
                    455, 452, 456, 191, 443, 192, 442, 197, 444, 198, 445}},
        {{94, 20}, {233, 235, 236, 237}},
        {{88, 20}, {238, 239, 240, 242, 243, 244, 245, 246, 247, 248, 249, 250}},
        {{39, 13}, {251}},
        {{8, 13}, {252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272}},
        {{3, 13}, {262, 273}},
        {{322, 176}, {277}},
        {{51, 74}, {205, 206, 207, 208, 209, 210, 211, 212, 213, 214}},
        {{592, 60}, {216}},
    };
    return groups;
}

TEST(SkinCatalogue, HoldsEveryBitmapOfTheWindowAtItsSize) {
    // 128 belongs to no size group, so it is added by hand; its size is not compared in this test.
    std::vector<int> expected{128};
    for (const SizeGroup &group : ExpectedSizes()) {
        for (int id : group.ids) {
            SCOPED_TRACE(id);
            EXPECT_EQ(SkinBitmapSize(id), group.size);
            expected.push_back(id);
        }
    }
    // The groups are ordered by size, not by id. The comparison is element by element, so
    // AllSkinBitmapIds has to be ascending, and an id listed twice on one side fails as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(AllSkinBitmapIds(), expected) << "no bitmap missing, none extra";
}

TEST(SkinCatalogue, TableIsSortedForLookup) {
    const auto entries = SkinEntries();
    // With <= in place of <, equal neighbours count as unsorted, so duplicates fail too: for 130,
    // 130 the comparison is true and the check fails, for 130, 131 it asks 131 <= 130 and passes.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const SkinEntry &a, const SkinEntry &b) { return a.id <= b.id; }));
    // Addresses are compared, so the lookup must return the table's own element and not an equal
    // one.
    for (const SkinEntry &entry : entries)
        EXPECT_EQ(FindSkinEntry(entry.id), &entry);
}

TEST(SkinCatalogue, UnknownIdsHaveNoBitmap) {
    // Neighbours of real ids, and the unused 234 and 241 inside the filter range.
    for (int id : {-1, 0, 127, 129, 139, 170, 201, 217, 231, 234, 241, 278, 441, 448, 457}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(SkinBitmapSize(id).isValid());
        EXPECT_TRUE(SkinBitmap(id).isNull());
        EXPECT_TRUE(SkinBitmap(id, 2.0).isNull());
    }
}

TEST(SkinCatalogue, ArtworkIsDrawnForTheSizeItIsShownAt) {
    // A source drawn for another size would be stretched and blurred.
    SkinBitmap(130); // loads the compiled-in sources
    for (int id : AllSkinBitmapIds()) {
        SCOPED_TRACE(id);
        QSvgRenderer source(SkinSourcePath(id));
        ASSERT_TRUE(source.isValid());
        EXPECT_EQ(source.defaultSize(), SkinBitmapSize(id));
    }
}

TEST(SkinCatalogue, WordedBitmapsHaveAKoreanVariantOfTheSameSize) {
    SkinBitmap(130); // loads the compiled-in sources
    const int worded[] = {233, 235, 236, 237, 238, 239, 240, 242, 243, 244, 245, 246, 247, 248, 249, 250, 277};
    for (int id : AllSkinBitmapIds()) {
        SCOPED_TRACE(id);
        const bool hasWords = std::find(std::begin(worded), std::end(worded), id) != std::end(worded);
        const QString korean = SkinSourcePath(id, LANG_KOREAN);
        EXPECT_EQ(SkinSourcePath(id, LANG_ENGLISH), SkinSourcePath(id));
        // This checks both directions: 233 is in the list and must have its own Korean path, while
        // 130 is not and must fall back to the common one.
        EXPECT_EQ(korean != SkinSourcePath(id), hasWords) << korean.toStdString();
        QSvgRenderer source(korean);
        ASSERT_TRUE(source.isValid());
        EXPECT_EQ(source.defaultSize(), SkinBitmapSize(id));
    }
}

} // namespace
} // namespace dashview::res
