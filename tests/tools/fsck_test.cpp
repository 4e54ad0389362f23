// jekt fsck: exit 0 on a clean card, 1 with one line per finding, 2 when the
// card cannot be read; it never writes.
#include "harness.hpp"

namespace jekttest {
namespace {

class Fsck : public CardTest {};

TEST_F(Fsck, CleanCardExitsZero) {
    put("/DRIVING/20240101_120000_D1.mp4", pattern_bytes(300000, 1));
    RunResult r = run_jekt({"fsck", card()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The listing has to count the file as well, so a check that skipped the folder could not pass
    // by printing only the last line.
    EXPECT_NE(r.out.find("DRIVING: 1 files"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("clean\n")) << r.out;
}

TEST_F(Fsck, NeverClosedFileIsAFindingAndStaysSo) {
    write_unclosed(card(), "/EVENT/20240101_120100_E1.mp4", pattern_bytes(200000, 2));
    // Taken after the helper has written to the image, so a later time can only come from the fsck
    // run.
    const auto before = std::filesystem::last_write_time(card());
    RunResult r = run_jekt({"fsck", card()});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    // Findings come before the summary, so with a single finding its line is the first one.
    EXPECT_EQ(lines_of(r.out).front(), "/EVENT/20240101_120100_E1.mp4: never closed (not committed)");
    EXPECT_TRUE(r.out.ends_with("1 finding\n")) << r.out;
    EXPECT_TRUE(std::filesystem::last_write_time(card()) == before) << "fsck must not write";
}

TEST_F(Fsck, CardWithoutTheFileSystemExitsTwo) {
    // 64 MiB of zeros: the image opens and reads, but holds no partition to find.
    make_sparse_file(path("blank.img"), 64ull << 20);
    RunResult r = run_jekt({"fsck", path("blank.img").string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("no card file system partition"), std::string::npos) << r.err;
    RunResult missing = run_jekt({"fsck", path("missing.img").string()});
    EXPECT_EQ(missing.exit_code, 2);
}

} // namespace
} // namespace jekttest
