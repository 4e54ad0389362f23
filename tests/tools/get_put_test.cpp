// jekt put and jekt get: round trips, the output file rules of get, the
// checks of put, and a never-closed file.
#include "harness.hpp"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jekttest {
namespace {

class GetPut : public CardTest {
protected:
    // Runs get with `extra` placed after the card path, which is where OUT and the options go. An
    // empty `cwd` leaves the child in the test's own working directory.
    RunResult get(const std::string &card_path, const std::vector<std::string> &extra = {}, const fs::path &cwd = {}) {
        std::vector<std::string> args = {"get", card(), card_path};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_jekt(args, cwd);
    }
};

// GetPut already brings in the gtest base class, so only the parameter interface is added;
// TestWithParam would add that base a second time.
class RoundTrip : public GetPut, public ::testing::WithParamInterface<size_t> {};

// Sizes around sector, cluster (128 KiB), put chunk (64 KiB) and get
// buffer (1 MiB) boundaries.
TEST_P(RoundTrip, GetReturnsTheBytesPut) {
    // The size doubles as the seed, so each size gets its own content.
    std::vector<unsigned char> bytes = pattern_bytes(GetParam(), uint32_t(GetParam()));
    const std::string name = "20240101_120000_D1.mp4";
    put("/DRIVING/" + name, bytes);
    RunResult got = get("/DRIVING/" + name, {path("copy.mp4").string()});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_TRUE(read_bytes(path("copy.mp4")) == bytes) << "copy differs";
    // run_jekt sends stderr to a temporary file, so get must notice that it has no terminal and
    // stay silent.
    EXPECT_EQ(got.err, "") << "no progress line when stderr is not a terminal";
    RunResult ls = run_jekt({"ls", card(), "DRIVING"});
    EXPECT_NE(ls.out.find(std::to_string(GetParam()) + "  " + name + "\n"), std::string::npos) << ls.out;
}

// 65537 is one byte past a put chunk and 131072 exactly one cluster. 300000 is two clusters plus
// 37856 bytes, 1048593 runs 17 bytes over the get buffer, and 3 MiB fills 24 clusters with nothing
// left over.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(1, 511, 65536 + 1, 131072, 300000, (1u << 20) + 17, 3u << 20),
                         [](const auto &info) { return "Bytes" + std::to_string(info.param); });

TEST_F(GetPut, GetWritesNameInCurrentDirectoryOrInsideAGivenDirectory) {
    std::vector<unsigned char> bytes = pattern_bytes(4000, 7);
    put("/EVENT/20240101_120000_E1.mp4", bytes);
    fs::create_directory(path("work"));
    // Without OUT the copy takes the card name in the working directory, so the child is started
    // inside `work`.
    ASSERT_EQ(get("/EVENT/20240101_120000_E1.mp4", {}, path("work")).exit_code, 0);
    EXPECT_TRUE(read_bytes(path("work") / "20240101_120000_E1.mp4") == bytes);
    fs::create_directory(path("into"));
    // An OUT that is an existing directory receives the copy under its card name instead of being
    // refused as taken.
    ASSERT_EQ(get("/EVENT/20240101_120000_E1.mp4", {path("into").string()}).exit_code, 0);
    EXPECT_TRUE(read_bytes(path("into") / "20240101_120000_E1.mp4") == bytes);
}

TEST_F(GetPut, CopiesShowProgressOnATerminal) {
    std::vector<unsigned char> bytes = pattern_bytes(3 << 20, 17);
    write_bytes(path("source.bin"), bytes);
    RunResult put = run_jekt_on_terminal({"put", card(), path("source.bin").string(), "/EVENT/20240101_120000_E1.mp4"});
    ASSERT_EQ(put.exit_code, 0) << put.out;
    // On the terminal stdout and stderr arrive together in `out`, so the progress line is looked
    // for there. The leading carriage return shows that the line is redrawn in place.
    EXPECT_NE(put.out.find("\r/EVENT/20240101_120000_E1.mp4 100% (3.0 of 3.0 MiB)"), std::string::npos) << put.out;
    RunResult got = run_jekt_on_terminal({"get", card(), "/EVENT/20240101_120000_E1.mp4", path("copy.mp4").string()});
    ASSERT_EQ(got.exit_code, 0) << got.out;
    EXPECT_NE(got.out.find("\r/EVENT/20240101_120000_E1.mp4 100% (3.0 of 3.0 MiB)"), std::string::npos) << got.out;
    EXPECT_TRUE(read_bytes(path("copy.mp4")) == bytes);
}

TEST_F(GetPut, GetReplacesAnExistingFileOnlyWhenForced) {
    std::vector<unsigned char> bytes = pattern_bytes(4000, 8);
    put("/EVENT/20240101_120000_E1.mp4", bytes);
    write_bytes(path("out.mp4"), {'o', 'l', 'd'});
    // The refusal must come before the output is touched: the old three bytes are read back
    // unchanged below.
    RunResult refused = get("/EVENT/20240101_120000_E1.mp4", {path("out.mp4").string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "jekt: " + path("out.mp4").string() + " exists (use --force to replace it)\n");
    EXPECT_EQ(read_bytes(path("out.mp4")), (std::vector<unsigned char>{'o', 'l', 'd'}));
    RunResult forced = get("/EVENT/20240101_120000_E1.mp4", {path("out.mp4").string(), "--force"});
    ASSERT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_TRUE(read_bytes(path("out.mp4")) == bytes);
    // The put helper deletes its own source file, so whatever else turned up here would have been
    // left by get.
    EXPECT_EQ(entries(), (std::vector<std::string>{"card.img", "out.mp4"})) << "no temporary file left";
}

// Standard output of `sha256sum -c FILE` run in `dir`, where its names are.
std::string sha256sum_check(const fs::path &dir, const std::string &file) {
    // The checksum file lists bare names, so sha256sum has to run in their directory. Its
    // complaints on stderr are merged in, so they show up in a failed comparison. The single
    // quotes hold as long as neither path contains one.
    std::string command = "cd '" + dir.string() + "' && sha256sum -c '" + file + "' 2>&1";
    std::string out;
    // If the shell cannot be started the result stays empty, which the callers' comparison with an
    // OK line rejects.
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST_F(GetPut, GetWritesAChecksumFileThatSha256sumAccepts) {
    std::vector<unsigned char> bytes = pattern_bytes((1u << 20) + 5, 21);
    put("/EVENT/20240101_120000_E1.mp4", bytes);
    RunResult got = get("/EVENT/20240101_120000_E1.mp4", {path("copy.mp4").string(), "--sha256"});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    // An independent program recomputes the hash from the copy on disk, so both the sum and the
    // line format have to be right.
    EXPECT_EQ(sha256sum_check(dir(), "copy.mp4.sha256"), "copy.mp4: OK\n");
    EXPECT_TRUE(read_bytes(path("copy.mp4")) == bytes);

    // A checksum file already there is as taken as the copy itself.
    fs::remove(path("copy.mp4"));
    // Only copy.mp4.sha256 is left at this point, so the refusal is due to the checksum file
    // alone.
    RunResult refused = get("/EVENT/20240101_120000_E1.mp4", {path("copy.mp4").string(), "--sha256"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err,
              "jekt: " + path("copy.mp4").string() + " or its .sha256 exists (use --force to replace it)\n");
    // The refused run must not have written the copy before it noticed the checksum file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"card.img", "copy.mp4.sha256"}));
    // With --force the old checksum file is replaced and the missing copy is written anew.
    RunResult forced = get("/EVENT/20240101_120000_E1.mp4", {path("copy.mp4").string(), "--sha256", "--force"});
    ASSERT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(sha256sum_check(dir(), "copy.mp4.sha256"), "copy.mp4: OK\n");
}

// A name from the card names a file here only when it cannot act on the
// terminal or reach another folder; the user can always give OUT.
TEST_F(GetPut, GetNamesACopyAfterTheCardOnlyWhenTheNameIsSafe) {
    // The name goes in through the library because jekt put refuses control characters. write_many
    // adds the number and the extension, which gives the D0000.mp4 ending used below.
    write_many(card(), "DRIVING", "20240101_12\x1b[2J_D", 1);
    const std::string card_path = "/DRIVING/20240101_12\x1b[2J_D0000.mp4";
    fs::create_directory(path("work"));
    fs::create_directory(path("into"));
    // The message must show the escape byte as the four characters \x1B; printed raw, it would act
    // on the terminal.
    const std::string refusal =
        "jekt: the card name 20240101_12\\x1B[2J_D0000.mp4 holds a control character; give OUT to name the copy\n";
    RunResult here = get(card_path, {}, path("work"));
    EXPECT_EQ(here.exit_code, 1);
    EXPECT_EQ(here.err, refusal);
    // Naming a directory still takes the file name from the card, so it is refused just like the
    // run without OUT.
    RunResult into = get(card_path, {path("into").string()});
    EXPECT_EQ(into.exit_code, 1);
    EXPECT_EQ(into.err, refusal);
    EXPECT_TRUE(fs::is_empty(path("work")));
    EXPECT_TRUE(fs::is_empty(path("into")));
    RunResult named = get(card_path, {path("named.mp4").string()});
    ASSERT_EQ(named.exit_code, 0) << named.err;
    // write_many stores the file's index as its single byte, and the first index is 0.
    EXPECT_EQ(read_bytes(path("named.mp4")), std::vector<unsigned char>{0});
}

TEST_F(GetPut, GetOfWhatIsNotOnTheCardLeavesNothing) {
    put("/EVENT/20240101_120000_E1.mp4", pattern_bytes(10, 9));
    struct Case {
        std::string card_path;
        std::string error;
    };
    // The second case differs from the stored name only in the case of its extension, so it pins
    // down that names are matched with case.
    const Case cases[] = {
        {"/EVENT/20240101_999999_E1.mp4", "no file /EVENT/20240101_999999_E1.mp4 on card " + card()},
        {"/EVENT/20240101_120000_E1.MP4", "no file /EVENT/20240101_120000_E1.MP4 on card " + card()},
        {"/NOPE/20240101_120000_E1.mp4", "no folder NOPE on card " + card()},
    };
    for (const Case &c : cases) {
        RunResult result = get(c.card_path, {path("out.mp4").string()});
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, "jekt: " + c.error + "\n");
    }
    // No empty or partial out.mp4 may remain after a failed lookup.
    EXPECT_EQ(entries(), std::vector<std::string>{"card.img"});
}

// Opening a never-closed file commits it with whole clusters; get copies
// that size and says that the card was changed.
TEST_F(GetPut, GetOfNeverClosedFileCopiesItsWholeClusters) {
    std::vector<unsigned char> bytes = pattern_bytes(200000, 10);
    write_unclosed(card(), "/DRIVING/20240101_120000_D1.mp4", bytes);
    RunResult got = get("/DRIVING/20240101_120000_D1.mp4", {path("copy.mp4").string()});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_NE(got.err.find("was never closed"), std::string::npos) << got.err;
    std::vector<unsigned char> copy = read_bytes(path("copy.mp4"));
    // 200000 bytes need two clusters of 131072, so the copy is 262144 bytes long.
    ASSERT_EQ(copy.size(), 2u * 131072);
    // Only the first 200000 bytes are compared; the rest is the unused end of the second cluster,
    // whose content the test does not fix.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), copy.begin()));
    // Copying changed nothing on the card; a repair commits the size copied.
    RunResult ls = run_jekt({"ls", card(), "DRIVING"});
    // The directory entry still shows size 0 after the get, so the size of the copy was worked out
    // without being stored.
    EXPECT_EQ(ls.out, "DRIVING:\n           0  20240101_120000_D1.mp4  (not committed)\n");
    RunResult repaired = run_jekt({"repair", card()});
    EXPECT_EQ(repaired.exit_code, 0) << repaired.out << repaired.err;
    ls = run_jekt({"ls", card(), "DRIVING"});
    // The repaired size is the 262144 bytes get copied, not the 200000 that were written: the
    // exact length was not recorded before the file was left open.
    EXPECT_EQ(ls.out, "DRIVING:\n      262144  20240101_120000_D1.mp4\n");
}

TEST_F(GetPut, PutAcceptsNamesOf9To39Characters) {
    const std::string nine(9, 'a');
    // 16 characters of date and time, 19 of filler and 4 of extension make 39, the longest name
    // allowed.
    const std::string thirty_nine = "20240101_120000_" + std::string(19, 'x') + ".mp4";
    ASSERT_EQ(thirty_nine.size(), 39u);
    put("/DRIVING/" + nine, pattern_bytes(10, 11));
    put("/DRIVING/" + thirty_nine, pattern_bytes(10, 12));
    RunResult ls = run_jekt({"ls", card(), "DRIVING"});
    EXPECT_EQ(ls.out, "DRIVING:\n          10  " + nine + "\n          10  " + thirty_nine + "\n");
}

TEST_F(GetPut, PutRefusesWithAClearReasonAndChangesNothing) {
    std::vector<unsigned char> original = pattern_bytes(1000, 13);
    put("/EVENT/20240101_120000_E1.mp4", original);
    write_bytes(path("source.bin"), pattern_bytes(2000, 14));
    write_bytes(path("empty.bin"), {});
    // One byte over the limit, 268435457 in all. The file is sparse, so it takes almost no space
    // on the host.
    make_sparse_file(path("huge.bin"), 256ull * 1024 * 1024 + 1);
    fs::create_directory(path("folder"));
    const std::string source = path("source.bin").string();
    struct Case {
        std::string file;
        std::string card_path;
        std::string error;
    };
    // The two length cases sit just outside the range, at 8 and 40 characters. The Korean name is
    // valid UTF-8, yet it is refused for its bytes above 0x7E, and the message writes them as hex
    // escapes so that it stays printable itself.
    const Case cases[] = {
        {source, "/EVENT/a1234567", "cannot create /EVENT/a1234567: a name must be 9 to 39 characters long, not 8"},
        {source, "/EVENT/" + std::string(40, 'n'),
         "cannot create /EVENT/" + std::string(40, 'n') + ": a name must be 9 to 39 characters long, not 40"},
        {source, "/EVENT/20240101_120000_E1.mp4",
         "cannot create /EVENT/20240101_120000_E1.mp4: a file of that name exists on " + card()},
        {source, "/NOPE/20240101_120000_E1.mp4", "no folder NOPE on card " + card()},
        {path("absent.bin").string(), "/EVENT/20240101_130000_E1.mp4",
         "cannot read " + path("absent.bin").string() + ": No such file or directory"},
        {path("folder").string(), "/EVENT/20240101_130000_E1.mp4",
         "cannot read " + path("folder").string() + ": not a regular file"},
        {path("empty.bin").string(), "/EVENT/20240101_130000_E1.mp4",
         "cannot write " + path("empty.bin").string() + ": it is empty, and the card cannot hold an empty file"},
        {path("huge.bin").string(), "/EVENT/20240101_130000_E1.mp4",
         "cannot write " + path("huge.bin").string() +
             ": 268435457 bytes is more than the 256 MiB a card file can hold"},
        // Names the card's check would report are never written.
        {source, "/EVENT/20240101_\xeb\x85\xb9\xed\x99\x94.mp4",
         "cannot create /EVENT/20240101_\\xeb\\x85\\xb9\\xed\\x99\\x94.mp4: the name holds bytes above 0x7E; "
         "a name on the card is printable ASCII without '/'"},
        {source, "/EVENT/20240101\t130000.mp4",
         "cannot create /EVENT/20240101\\x09130000.mp4: the name holds control characters; "
         "a name on the card is printable ASCII without '/'"},
    };
    // All cases share one card, so a trace left by any of them shows up in the listing and the
    // fsck run after the loop.
    for (const Case &c : cases) {
        RunResult result = run_jekt({"put", card(), c.file, c.card_path});
        EXPECT_EQ(result.exit_code, 1) << c.card_path;
        EXPECT_EQ(result.err, "jekt: " + c.error + "\n");
    }
    RunResult ls = run_jekt({"ls", card(), "EVENT"});
    EXPECT_EQ(ls.out, "EVENT:\n        1000  20240101_120000_E1.mp4\n");
    ASSERT_EQ(get("/EVENT/20240101_120000_E1.mp4", {path("copy.mp4").string()}).exit_code, 0);
    // The put onto an existing name must have left the old content alone as well as the entry.
    EXPECT_TRUE(read_bytes(path("copy.mp4")) == original);
    RunResult fsck = run_jekt({"fsck", card()});
    EXPECT_EQ(fsck.exit_code, 0) << fsck.out;
}

// PHOTO on this card has 127 content clusters and keeps 80 (10 MiB) free:
// a second 3 MiB recording only fits once the library has reclaimed the
// first, as on the dashcam. put must not fail for lack of space.
TEST_F(GetPut, PutIntoAFullFolderReclaimsTheOldestRecordingAndSaysSo) {
    // 3 MiB takes 24 clusters and leaves 103 of the 127 free. A second file of that size would
    // bring this down to 79, one below the 80 kept free, so the first has to go.
    put("/PHOTO/20240101_120000_F1.jpg", pattern_bytes(3 << 20, 15));
    std::vector<unsigned char> second = pattern_bytes(3 << 20, 16);
    write_bytes(path("second.jpg"), second);
    RunResult made = run_jekt({"put", card(), path("second.jpg").string(), "/PHOTO/20240101_120100_F1.jpg"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // The deletion is reported ahead of any other output, and it names the lost recording by its
    // full path.
    EXPECT_EQ(lines_of(made.out).at(0), "deleted 1 older recording to make room: /PHOTO/20240101_120000_F1.jpg");
    RunResult ls = run_jekt({"ls", card(), "PHOTO"});
    EXPECT_EQ(ls.out, "PHOTO:\n     3145728  20240101_120100_F1.jpg\n");
    ASSERT_EQ(get("/PHOTO/20240101_120100_F1.jpg", {path("copy.jpg").string()}).exit_code, 0);
    // Reading the content back shows that the new file was stored whole, even where it may reuse
    // clusters of the deleted one.
    EXPECT_TRUE(read_bytes(path("copy.jpg")) == second);
}

// Where `needle` first stands in the file, looking only at its data extents
// (the image is sparse); -1 when nowhere.
int64_t find_in_sparse_file(const fs::path &file, const std::vector<unsigned char> &needle) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int64_t found = -1;
    // Steps from one data extent to the next. SEEK_DATA fails with -1 once no data follows, which
    // ends the loop, as does the first hit.
    for (off_t data = ::lseek(fd, 0, SEEK_DATA); data >= 0 && found < 0; data = ::lseek(fd, data, SEEK_DATA)) {
        // The end of the file counts as a hole, so the last extent gets an end too.
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // Extents are searched one by one, so a match has to lie inside a single extent.
        std::vector<unsigned char> extent(size_t(hole - data));
        if (::pread(fd, extent.data(), extent.size(), data) != ssize_t(extent.size()))
            break;
        auto at = std::search(extent.begin(), extent.end(), needle.begin(), needle.end());
        // `at` is an index into the extent; adding its start turns it into an offset in the file.
        if (at != extent.end())
            found = data + (at - extent.begin());
        data = hole;
    }
    ::close(fd);
    return found;
}

// The image file cannot grow past a limit (as a full host disk): the put
// fails with the system's reason and leaves neither an entry nor a cluster.
TEST_F(GetPut, PutThatFailsHalfWayLeavesNothingAndSaysWhy) {
    // Saved before the probe is written, so each case below starts from a card whose DRIVING
    // folder is still empty.
    fs::copy_file(card(), path("pristine.img"));
    std::vector<unsigned char> probe = pattern_bytes(4096, 21);
    // The probe shows where the first file of an empty DRIVING folder lands in the image. The put
    // under test starts from the same state and is expected to begin at the same offset.
    put("/DRIVING/20240101_120000_D1.mp4", probe);
    const int64_t first_data = find_in_sparse_file(card(), probe);
    // Rules out the -1 of a failed search, which would turn into a huge limit when cast to
    // unsigned.
    ASSERT_GT(first_data, 0);
    write_bytes(path("big.bin"), pattern_bytes(1 << 20, 22));
    struct Case {
        const char *label;
        uint64_t limit;
    };
    // With the limit at the first data byte no content can be written at all. With 256 KiB more,
    // two clusters of 128 KiB fit and the put fails on its third, when there are already clusters
    // to give back.
    for (const Case &c :
         {Case{"first write", uint64_t(first_data)}, Case{"third cluster", uint64_t(first_data) + (256 << 10)}}) {
        SCOPED_TRACE(c.label);
        // Undoes the probe on the first pass and whatever the previous case did on the second.
        fs::copy_file(path("pristine.img"), card(), fs::copy_options::overwrite_existing);
        RunResult failed = run_jekt_with_file_limit(
            {"put", card(), path("big.bin").string(), "/DRIVING/20240101_120100_D1.mp4"}, c.limit);
        EXPECT_EQ(failed.exit_code, 1);
        // The number of bytes written before the failure differs between the cases, so only the
        // words around it are matched.
        EXPECT_NE(failed.err.find("failed after "), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find(": File too large; nothing of /DRIVING/20240101_120100_D1.mp4 is left on the card"),
                  std::string::npos)
            << failed.err;
        // An entry without content would be listed here, so the failed put must have removed its
        // name too.
        EXPECT_EQ(run_jekt({"ls", card(), "DRIVING"}).out, "DRIVING:\n  (no files)\n");
        RunResult fsck = run_jekt({"fsck", card()});
        EXPECT_EQ(fsck.exit_code, 0) << fsck.out;
        // The full count of free clusters shows that none stayed allocated without an owner, which
        // the listing alone would not reveal.
        EXPECT_NE(fsck.out.find("DRIVING: 0 files, 3290 of 3290 clusters free"), std::string::npos) << fsck.out;
    }
}

} // namespace
} // namespace jekttest
