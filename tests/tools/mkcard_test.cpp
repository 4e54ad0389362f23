// jekt mkcard: the card it makes, judged by the partition table's bytes, by
// the card library (through `jekt info`) and by the standard FAT tools.
#include "harness.hpp"

#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "programs.hpp"

namespace fs = std::filesystem;

namespace jekttest {
namespace {

// 200 MiB at 2048 sectors of 512 bytes each, so 409600 sectors.
constexpr uint32_t kFatSectors = 200 * 2048;

// Each byte is widened before its shift, since a plain byte of 0x80 or more shifted left by 24
// would overflow a signed int.
uint32_t le32(const std::vector<unsigned char> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A file that cannot be opened or is too short fails the expectation but still returns 512 bytes,
// so callers can index the result without a check.
std::vector<unsigned char> sector0(const std::string &image) {
    std::vector<unsigned char> bytes(512);
    int fd = ::open(image.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), 512);
    ::close(fd);
    return bytes;
}

// The members stand in the order of the columns that folder_rows extracts.
struct FolderRow {
    std::string name;
    uint64_t max_files = 0, files = 0, not_committed = 0, total = 0, free = 0;
};

// Rows count only after the "Folders:" line. A line that does not give a name followed by five
// numbers is dropped, so headings and blank lines need no special case.
std::vector<FolderRow> folder_rows(const std::string &info) {
    std::vector<FolderRow> rows;
    bool in_folders = false;
    for (const std::string &line : lines_of(info)) {
        if (line == "Folders:") {
            in_folders = true;
            continue;
        }
        FolderRow row;
        std::istringstream fields(line);
        if (in_folders &&
            fields >> row.name >> row.max_files >> row.files >> row.not_committed >> row.total >> row.free)
            rows.push_back(row);
    }
    return rows;
}

class Mkcard : public TempDirTest {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests below need not look
    // for the FAT tools that mkcard depends on.
    void SetUp() override {
        TempDirTest::SetUp();
        std::string missing;
        if (!fat_tools_available(missing))
            GTEST_SKIP() << missing << " is not installed";
    }
    std::string image() const { return path("card.img").string(); }
    // The card is always 300M, which the sector sums in the tests rely on. A failed assertion here
    // returns from make alone; the calling test is marked as failed but goes on.
    void make(const std::vector<std::string> &extra = {}) {
        std::vector<std::string> args = {"mkcard", image(), "--size", "300M"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult result = run_jekt(args);
        ASSERT_EQ(result.exit_code, 0) << result.err;
    }
};

TEST_F(Mkcard, WritesFat32SlotAndCardSlotBehindIt) {
    make();
    std::vector<unsigned char> s = sector0(image());
    EXPECT_EQ(s[446 + 4], 0x0C);
    EXPECT_EQ(le32(s, 446 + 8), 32u);
    EXPECT_EQ(le32(s, 446 + 12), kFatSectors);
    EXPECT_EQ(s[430 + 4], 0x52);
    // The card partition starts where the FAT one ends, at sector 32 + 409600 = 409632.
    EXPECT_EQ(le32(s, 430 + 8), 32u + kFatSectors);
    // 100 MiB asked, shrunk to end at the end of the disk.
    EXPECT_EQ(le32(s, 430 + 12), (300u - 200u) * 2048 - 32);
    // These 48 bytes are the second to fourth standard slots, which stay empty so that ordinary
    // tools find the FAT partition alone.
    for (size_t i = 462; i < 510; ++i)
        EXPECT_EQ(s[i], 0) << "byte " << i;
    EXPECT_EQ(s[510], 0x55);
    EXPECT_EQ(s[511], 0xAA);
    struct stat st {};
    ASSERT_EQ(::stat(image().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 300 << 20);
    // st_blocks counts units of 512 bytes whatever the block size of the file system, so the image
    // may take up less than 75 MiB of its 300 MiB.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(st.st_size) / 4) << "the image should be sparse";
    // Nothing but the image is left in the folder, no working file either.
    EXPECT_EQ(entries(), std::vector<std::string>{"card.img"});
}

// The slot at 430 lies outside the four standard ones, so a standard tool must list one partition
// and not stumble over the bytes before it.
TEST_F(Mkcard, SfdiskSeesOnlyTheFat32Partition) {
    std::optional<std::string> sfdisk = jektcli::find_program("sfdisk");
    if (!sfdisk)
        GTEST_SKIP() << "sfdisk is not installed";
    make();
    jektcli::ProgramResult dump = jektcli::run_program({*sfdisk, "--dump", image()});
    ASSERT_EQ(dump.exit_code, 0) << dump.output;
    std::vector<std::string> partitions;
    // In a dump only the lines that describe partitions carry "start="; the header lines fall
    // away.
    for (const std::string &line : lines_of(dump.output))
        if (line.find("start=") != std::string::npos)
            partitions.push_back(line);
    ASSERT_EQ(partitions.size(), 1u) << dump.output;
    // sfdisk names a partition after the image with its number appended, and prints the type in
    // hex without a prefix, so 0x0C shows as c.
    EXPECT_EQ(partitions[0], image() + "1 : start=          32, size=      409600, type=c");
}

// Copies the FAT32 partition out of the image, keeping holes as holes.
void extract_fat_partition(const std::string &image, const fs::path &out) {
    int in = ::open(image.c_str(), O_RDONLY);
    int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(in, 0);
    ASSERT_GE(to, 0);
    std::vector<char> chunk(1 << 20), zero(1 << 20);
    // The partition starts at byte 32 * 512 = 16384 of the image and is read in 200 steps of 1
    // MiB, which divide it evenly, so a short read is an error.
    for (off_t done = 0; done < off_t(kFatSectors) * 512; done += off_t(chunk.size())) {
        ASSERT_EQ(::pread(in, chunk.data(), chunk.size(), 32 * 512 + done), ssize_t(chunk.size()));
        if (chunk != zero) {
            ASSERT_EQ(::pwrite(to, chunk.data(), chunk.size(), done), ssize_t(chunk.size()));
        }
    }
    // Skipped zero chunks at the end leave the file short; this gives it the full 200 MiB that the
    // FAT volume claims to have.
    ASSERT_EQ(::ftruncate(to, off_t(kFatSectors) * 512), 0);
    ::close(in);
    ::close(to);
}

TEST_F(Mkcard, FsckAcceptsTheFat32Partition) {
    std::optional<std::string> fsck = jektcli::find_program("fsck.fat");
    if (!fsck)
        GTEST_SKIP() << "fsck.fat is not installed";
    make({"--label", "fleet7"});
    extract_fat_partition(image(), path("fat.img"));
    // With -n fsck.fat only reports and repairs nothing, so exit code 0 means that it found no
    // errors.
    jektcli::ProgramResult check = jektcli::run_program({*fsck, "-n", path("fat.img").string()});
    EXPECT_EQ(check.exit_code, 0) << check.output;
    EXPECT_NE(check.output.find("3 files"), std::string::npos) << check.output;
}

TEST_F(Mkcard, FatPartitionHoldsSettingAndUpgradeUnderTheLabel) {
    std::optional<std::string> mdir = jektcli::find_program("mdir");
    if (!mdir)
        GTEST_SKIP() << "mdir is not installed";
    make({"--label", "fleet7"});
    // The @@ suffix is the byte offset of the partition, 32 * 512, which lets mtools read it
    // inside the image without extracting it. The variable turns off mtools' own sanity checks.
    jektcli::ProgramResult listing =
        jektcli::run_program({*mdir, "-i", image() + "@@16384", "::"}, {"MTOOLS_SKIP_CHECK=1"});
    ASSERT_EQ(listing.exit_code, 0) << listing.output;
    // The label was given in lower case and comes back in upper case.
    EXPECT_NE(listing.output.find("Volume in drive : is FLEET7"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("SETTING      <DIR>"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("UPGRADE      <DIR>"), std::string::npos) << listing.output;
}

// The parameter pairs a --proportion number with the percentages it stands for, in folder order.
class MkcardProportion : public Mkcard,
                         public ::testing::WithParamInterface<std::pair<int, std::array<unsigned, 4>>> {};

// The folder table reaches the format in plan order with the plan's
// shares: folder i gets floor(share * (N - 1) / 100) clusters (the last
// one the rest), 5 of them for its 5000 file entries.
TEST_P(MkcardProportion, FoldersGetThePlannedShares) {
    auto [proportion, shares] = GetParam();
    make({"--proportion", std::to_string(proportion)});
    RunResult info = run_jekt({"info", image()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    std::vector<FolderRow> rows = folder_rows(info.out);
    ASSERT_EQ(rows.size(), 4u) << info.out;
    // Worked through for 300M: t is 204768 sectors, f is 237248 / 32770 = 7, and n is the smaller
    // of 896 and 204729 / 256 = 799. That leaves 798 clusters to share out.
    uint64_t t = (300 - 200) * 2048 - 32;
    uint64_t f = (t + 32480) / 32770;
    uint64_t n = std::min(128 * f, (t - 32 - f) / 256);
    uint64_t left = n - 1;
    const char *names[] = {"DRIVING", "EVENT", "PARKED", "PHOTO"};
    for (size_t i = 0; i < 4; ++i) {
        // For shares 50, 28, 20 and 2 of 798 this gives 399, 223 and 159 clusters, rounded down,
        // and the last folder takes the remaining 17 instead of the 15 its share alone would give.
        uint64_t clusters = i < 3 ? shares[i] * (n - 1) / 100 : left;
        left -= clusters;
        EXPECT_EQ(rows[i].name, names[i]);
        EXPECT_EQ(rows[i].max_files, 5000u);
        EXPECT_EQ(rows[i].files, 0u);
        // PHOTO with its 17 clusters thus reports 12 * 131072 = 1572864 bytes, all of them free on
        // a new card.
        EXPECT_EQ(rows[i].total, (clusters - 5) * 131072) << names[i];
        EXPECT_EQ(rows[i].free, rows[i].total) << names[i];
    }
}

// The shares of each plan add up to 100. The generator builds test names from letters and digits,
// as googletest requires.
INSTANTIATE_TEST_SUITE_P(Plans, MkcardProportion,
                         ::testing::Values(std::make_pair(1, std::array<unsigned, 4>{50, 28, 20, 2}),
                                           std::make_pair(2, std::array<unsigned, 4>{45, 33, 20, 2}),
                                           std::make_pair(3, std::array<unsigned, 4>{40, 38, 20, 2})),
                         [](const auto &info) { return "Proportion" + std::to_string(info.param.first); });

TEST_F(Mkcard, ReplacesAnExistingImageOnlyWhenForced) {
    write_bytes(image(), {'k', 'e', 'e', 'p'});
    // Run directly, because make() asserts success and this call has to fail.
    RunResult refused = run_jekt({"mkcard", image(), "--size", "300M"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "jekt: " + image() + " exists (use --force to replace it)\n");
    EXPECT_EQ(read_bytes(image()), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    make({"--force"});
    // The slot type shows that the four old bytes really gave way to a card.
    EXPECT_EQ(sector0(image())[430 + 4], 0x52);
}

TEST_F(Mkcard, RefusesBadArgumentsAndLeavesNoImage) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char *fragment;
    };
    // A well-formed size outside the limits ends with exit code 1, an argument that is malformed
    // or not among the choices with 2. 255M lies just under the least size, and the long label has
    // 12 characters, one too many.
    const Case cases[] = {
        {{"--size", "100M"}, 1, "the least is 256M"},
        {{"--size", "255M"}, 1, "the least is 256M"},
        {{"--size", "2048G"}, 1, "too large"},
        {{"--size", "512"}, 2, "bad size '512'"},
        {{"--size", "1.5G"}, 2, "bad size"},
        {{"--size", "300M", "--proportion", "4"}, 2, "proportion must be 1, 2 or 3"},
        {{"--size", "300M", "--label", "TWELVE_CHARS"}, 2, "1 to 11"},
        {{"--size", "300M", "--label", "A/B"}, 2, "1 to 11"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"mkcard", image()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult result = run_jekt(args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_NE(result.err.find(c.fragment), std::string::npos) << result.err;
        // One line means that the message comes alone, without a usage text behind it.
        EXPECT_EQ(lines_of(result.err).size(), 1u) << result.err;
        // Checked after each case, so every case also starts from an empty folder.
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(Mkcard, RefusesWhatIsNotAnImageFile) {
    fs::create_directory(path("folder"));
    // --force permits replacing a file, yet a folder is refused even with it.
    RunResult on_dir = run_jekt({"mkcard", path("folder").string(), "--size", "300M", "--force"});
    EXPECT_EQ(on_dir.exit_code, 1);
    EXPECT_NE(on_dir.err.find("is not a regular file"), std::string::npos) << on_dir.err;

    // Never with --force here: a broken check must not be able to format a disk.
    for (const char *device : {"/dev/loop0", "/dev/vda", "/dev/sda", "/dev/nvme0n1", "/dev/mmcblk0"}) {
        // Names that are absent or not block devices are passed over. The first real one settles
        // the test, and with none the test is skipped instead of passing unchecked.
        struct stat st {};
        if (::stat(device, &st) != 0 || !S_ISBLK(st.st_mode))
            continue;
        RunResult on_disk = run_jekt({"mkcard", device, "--size", "300M"});
        EXPECT_EQ(on_disk.exit_code, 1);
        EXPECT_EQ(on_disk.err, std::string("jekt: mkcard makes card images; ") + device + " is a block device\n");
        return;
    }
    GTEST_SKIP() << "no block device to try";
}

} // namespace
} // namespace jekttest

namespace jekttest {
namespace {

// Card size, then the folders that come out no larger than what the dashcam
// keeps free in them.
struct SmallFolders {
    // An empty warned list means that mkcard must print nothing to its error output.
    const char *size;
    std::vector<std::string> warned;
};

class MkcardReserve : public Mkcard, public ::testing::WithParamInterface<SmallFolders> {};

// Calls run_jekt itself because make() fixes the size at 300M and does not hand back the warnings.
TEST_P(MkcardReserve, WarnsAboutFoldersNoLargerThanTheirReserve) {
    RunResult made = run_jekt({"mkcard", image(), "--size", GetParam().size});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    std::vector<std::string> warned;
    for (const std::string &line : lines_of(made.err)) {
        // rfind from position 0 tests for a prefix, so any other message fails the test.
        ASSERT_EQ(line.rfind("jekt: warning: folder ", 0), 0u) << line;
        EXPECT_NE(line.find("every new recording there deletes all older ones"), std::string::npos) << line;
        // The prefix is 22 characters long, so the folder name runs from there to the next space.
        warned.push_back(line.substr(22, line.find(' ', 22) - 22));
    }
    EXPECT_EQ(warned, GetParam().warned) << made.err;
}

// The larger the card, the fewer the warnings: at 700M only the two folders with the smallest
// shares are left, at 1G none.
INSTANTIATE_TEST_SUITE_P(Sizes, MkcardReserve,
                         ::testing::Values(SmallFolders{"256M", {"DRIVING", "EVENT", "PARKED", "PHOTO"}},
                                           SmallFolders{"700M", {"PARKED", "PHOTO"}}, SmallFolders{"1G", {}}),
                         [](const auto &info) { return std::string("Size") + info.param.size; });

} // namespace
} // namespace jekttest
