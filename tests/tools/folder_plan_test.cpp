/*
 * Checks the packed folder table byte by byte for three proportions, then that unknown proportions
 * give no table at all.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "folder_plan.hpp"
#include "jekt.h"

namespace {

struct PlanCase {
    int proportion;
    // Expected shares in record order; each row adds up to 100, as in 50 + 28 + 20 + 2.
    std::array<uint64_t, 4> shares;
};

void PrintTo(const PlanCase &c, std::ostream *os) {
    *os << "proportion " << c.proportion;
}

class FolderTable : public ::testing::TestWithParam<PlanCase> {};

// The bytes handed to CL_Marl_Format: count, then packed 77-byte records.
TEST_P(FolderTable, HoldsTheFourRecordingFoldersInPlanOrder) {
    std::vector<uint8_t> table = jektcli::folder_table(GetParam().proportion);
    ASSERT_EQ(table.size(), 1 + 4 * 77u);
    EXPECT_EQ(table[0], 4);
    const char *names[] = {"DRIVING", "EVENT", "PARKED", "PHOTO"};
    for (size_t i = 0; i < 4; ++i) {
        // Skips the count byte and i whole records, so record 1 starts at byte 78.
        const uint8_t *record = table.data() + 1 + i * 77;
        EXPECT_STREQ(reinterpret_cast<const char *>(record), names[i]);
        EXPECT_EQ(record[63], 0) << "name must stay NUL-terminated";
        uint64_t share = 0;
        uint32_t max_files = 0;
        // The packed layout leaves these fields unaligned (the first share sits at byte 65), so
        // they are copied out rather than read through a cast pointer.
        std::memcpy(&share, record + 64, 8);
        std::memcpy(&max_files, record + 72, 4);
        EXPECT_EQ(share, GetParam().shares[i]) << names[i];
        EXPECT_EQ(max_files, 5000u);
        EXPECT_EQ(record[76], 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Proportions, FolderTable,
                         ::testing::Values(PlanCase{1, {50, 28, 20, 2}}, PlanCase{2, {45, 33, 20, 2}},
                                           PlanCase{3, {40, 38, 20, 2}}),
                         [](const auto &info) { return "Proportion" + std::to_string(info.param.proportion); });

TEST(FolderTableUnknownProportion, IsEmpty) {
    // 0 and 4 lie just outside the known range of 1 to 3.
    for (int proportion : {0, 4, -1})
        EXPECT_TRUE(jektcli::folder_table(proportion).empty()) << proportion;
}

} // namespace
