// jekt info and jekt ls on a card with files, including a file that was
// written but never closed.
#include "harness.hpp"
#include "printable.hpp"

#include <algorithm>
#include <map>
#include <sstream>

namespace jekttest {
namespace {

// One file row of `jekt ls`. The defaulted operator== compares size, name and mark together, so a
// test can check a folder's rows and their order by comparing two vectors.
struct Listed {
    uint64_t size;
    std::string name;
    bool not_committed;
    bool operator==(const Listed &) const = default;
};

// "FOLDER:" headers and "  SIZE  NAME[  (not committed)]" lines.
std::map<std::string, std::vector<Listed>> parse_ls(const std::string &out) {
    // The map sorts folders by name, so the order in which they were printed is lost here;
    // LsListsEveryFolderInCardOrder compares the raw text for that reason.
    std::map<std::string, std::vector<Listed>> folders;
    std::string current;
    for (const std::string &line : lines_of(out)) {
        // Headers start in the first column and file rows are indented, so a file name that ends
        // in a colon is not taken for a header.
        if (!line.empty() && line.back() == ':' && line[0] != ' ') {
            current = line.substr(0, line.size() - 1);
            // Indexing creates the entry even when no file follows, so an empty folder still
            // counts in the size of the result.
            folders[current];
            continue;
        }
        Listed entry{};
        std::istringstream fields(line);
        // "  (no files)" is dropped here because "(no" does not parse as a number. The name is
        // read up to the next whitespace, so the mark has to be looked for in the whole line.
        if (fields >> entry.size >> entry.name) {
            entry.not_committed = line.ends_with("  (not committed)");
            folders[current].push_back(entry);
        }
    }
    return folders;
}

// Finds a folder's row by its indent, name and a following space; that space keeps a longer name
// with the same beginning from matching. With no such row it returns an empty string, and the
// caller's extraction then fails its ASSERT_TRUE.
std::string info_row(const std::string &info, const std::string &folder) {
    for (const std::string &line : lines_of(info))
        if (line.starts_with("  " + folder + " "))
            return line;
    return {};
}

// CardTest makes a new card for each test, so the counts below include only what the test itself
// wrote.
class Listing : public CardTest {};

TEST_F(Listing, InfoShowsTablesVolumeAndFolders) {
    // 300000 bytes fill two clusters of 131072 and part of a third, while the next file fills
    // exactly one; rounding an exact multiple up by a cluster would show in the free space below.
    put("/EVENT/20240101_120000_E1.mp4", pattern_bytes(300000, 1));
    put("/EVENT/20240101_120100_E1.mp4", pattern_bytes(131072, 2));
    RunResult info = run_jekt({"info", card()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    const std::string &out = info.out;
    EXPECT_NE(out.find("Device: " + card() + ", 2097152 sectors"), std::string::npos) << out;
    EXPECT_NE(out.find("slot 0 (byte 446): type 0x0c FAT32 (LBA), first sector 32, 409600 sectors"), std::string::npos)
        << out;
    // The two partitions meet and fill the card: 32 + 409600 = 409632, and 409632 + 1687520 =
    // 2097152 sectors of 512 bytes, which is 1 GiB.
    EXPECT_NE(out.find("slot 1 (byte 430): type 0x52 card file system, first sector 409632, 1687520 sectors"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Card file system partition: present"), std::string::npos);
    EXPECT_NE(out.find("Volume: first sector 409632, 1687520 sectors"), std::string::npos) << out;
    EXPECT_NE(out.find("allocation table: sector 32, 52 sectors"), std::string::npos) << out;
    // A cluster is 256 sectors, so 6591 of them take 1687296 of the volume's 1687520 sectors.
    EXPECT_NE(out.find("clusters: 6591 of 128 KiB"), std::string::npos) << out;

    // 1840 content clusters in EVENT; three plus one are in use.
    std::istringstream event(info_row(out, "EVENT"));
    std::string name;
    uint64_t max_files, files, not_committed, total, free;
    ASSERT_TRUE(event >> name >> max_files >> files >> not_committed >> total >> free) << out;
    EXPECT_EQ(max_files, 5000u);
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(not_committed, 0u);
    EXPECT_EQ(total, 1840u * 131072);
    EXPECT_EQ(free, total - 4 * 131072);
    std::istringstream parked(info_row(out, "PARKED"));
    ASSERT_TRUE(parked >> name >> max_files >> files);
    EXPECT_EQ(files, 0u);
}

TEST_F(Listing, LsListsEveryFolderInCardOrder) {
    put("/PARKED/20240101_120000_P1.mp4", pattern_bytes(1000, 3));
    RunResult ls = run_jekt({"ls", card()});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    // Sizes are right-aligned in ten columns after the two-space indent.
    EXPECT_EQ(ls.out, "DRIVING:\n  (no files)\nEVENT:\n  (no files)\n"
                      "PARKED:\n        1000  20240101_120000_P1.mp4\nPHOTO:\n  (no files)\n");
}

TEST_F(Listing, LsOrdersOldestOrNewestFirst) {
    const std::vector<std::string> names = {"20240101_120000_D1.mp4", "20240101_120100_D1.mp4",
                                            "20240101_120200_D1.mp4"};
    // The sizes 1000, 1001 and 1002 differ, so a size shown beside the wrong name fails the
    // comparison.
    for (size_t i = 0; i < names.size(); ++i)
        put("/DRIVING/" + names[i], pattern_bytes(1000 + i, uint32_t(i)));
    RunResult oldest = run_jekt({"ls", card(), "DRIVING"});
    RunResult newest = run_jekt({"ls", card(), "DRIVING", "--newest-first"});
    ASSERT_EQ(oldest.exit_code, 0) << oldest.err;
    ASSERT_EQ(newest.exit_code, 0) << newest.err;
    std::vector<Listed> expected;
    for (size_t i = 0; i < names.size(); ++i)
        expected.push_back({1000 + i, names[i], false});
    EXPECT_EQ(parse_ls(oldest.out)["DRIVING"], expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(parse_ls(newest.out)["DRIVING"], expected);
    EXPECT_EQ(parse_ls(oldest.out).size(), 1u) << "only the folder asked for";
}

// 65 files take three pages of 30: every file once, in order.
TEST_F(Listing, LsPagesThroughLargeFolders) {
    write_many(card(), "EVENT", "20240101_1200_", 65);
    RunResult ls = run_jekt({"ls", card(), "EVENT"});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    std::vector<Listed> files = parse_ls(ls.out)["EVENT"];
    // Must stop the test on a wrong count, since the loop below indexes up to 64 without a check.
    ASSERT_EQ(files.size(), 65u);
    for (int i = 0; i < 65; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "20240101_1200_%04d.mp4", i);
        // Comparing by position catches a file skipped or repeated where pages meet, such as
        // between 29 and 30 or 59 and 60.
        EXPECT_EQ(files[size_t(i)], (Listed{1, name, false}));
    }
    RunResult info = run_jekt({"info", card()});
    std::istringstream row(info_row(info.out, "EVENT"));
    std::string name;
    uint64_t max_files = 0, count = 0;
    ASSERT_TRUE(row >> name >> max_files >> count) << info.out;
    EXPECT_EQ(count, 65u);
}

// Listing must not open files: opening a never-closed file commits it.
TEST_F(Listing, NeverClosedFileIsMarkedAndStaysUncommitted) {
    put("/DRIVING/20240101_120000_D1.mp4", pattern_bytes(5000, 4));
    write_unclosed(card(), "/DRIVING/20240101_120100_D1.mp4", pattern_bytes(200000, 5));
    // The second run would show the file as committed if the first listing had changed the card.
    for (int run = 0; run < 2; ++run) {
        RunResult ls = run_jekt({"ls", card(), "DRIVING"});
        ASSERT_EQ(ls.exit_code, 0) << ls.err;
        // The unclosed file is listed with size 0 although 200000 bytes were written to it.
        EXPECT_EQ(ls.out, "DRIVING:\n        5000  20240101_120000_D1.mp4\n"
                          "           0  20240101_120100_D1.mp4  (not committed)\n");
    }
    RunResult info = run_jekt({"info", card()});
    std::istringstream row(info_row(info.out, "DRIVING"));
    std::string name;
    uint64_t max_files = 0, files = 0, not_committed = 0;
    ASSERT_TRUE(row >> name >> max_files >> files >> not_committed) << info.out;
    // The file count includes the uncommitted one, so the two columns overlap.
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(not_committed, 1u);
}

TEST_F(Listing, LsOfUnknownFolderFails) {
    // The card has DRIVING, so this also checks that folder names match by case.
    RunResult ls = run_jekt({"ls", card(), "driving"});
    EXPECT_EQ(ls.exit_code, 1);
    EXPECT_EQ(ls.err, "jekt: no folder driving on card " + card() + "\n");
    EXPECT_EQ(ls.out, "");
}

struct EscapeCase {
    std::string name;
    std::string shown;
};

// Calls the escaping function directly and needs no card; LsNeverSendsACardNameRawToTheTerminal
// covers the same rule through the tool.
class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, UnprintableBytesAreShownAsHex) {
    EXPECT_EQ(jektcli::printable(GetParam().name), GetParam().shown);
}

// The explicit length 3 keeps the NUL, at which a plain literal would end. Space and ~ stay as
// they are while 0x7f and above are escaped. Backslash is doubled so that a name containing the
// text \x1b differs from one containing that byte. Cases are named by index because test names
// cannot hold these characters.
INSTANTIATE_TEST_SUITE_P(Names, Escapes,
                         ::testing::Values(EscapeCase{"20261215_101500_NF_C1.mp4", "20261215_101500_NF_C1.mp4"},
                                           EscapeCase{"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
                                           EscapeCase{std::string("a\0b", 3), "a\\x00b"},
                                           EscapeCase{"tab\tnl\n", "tab\\x09nl\\x0a"},
                                           EscapeCase{"\x7f\x80\xff~ ", "\\x7f\\x80\\xff~ "},
                                           EscapeCase{"back\\slash", "back\\\\slash"}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(Listing, LsNeverSendsACardNameRawToTheTerminal) {
    // The helper appends the index and extension, hence the 0000.mp4 expected at the end of the
    // escaped name.
    write_many(card(), "EVENT", "\x1b]0;owned\x07\x1b[2J_", 1);
    RunResult ls = run_jekt({"ls", card(), "EVENT"});
    ASSERT_EQ(ls.exit_code, 0) << ls.err;
    EXPECT_EQ(ls.out.find('\x1b'), std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find("\\x1b]0;owned\\x07\\x1b[2J_0000.mp4"), std::string::npos) << ls.out;
}

} // namespace
} // namespace jekttest
