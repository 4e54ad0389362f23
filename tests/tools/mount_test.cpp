// `jekt mount`: the demo card as a read-only file system, judged against
// `jekt ls` and `jekt get`, read by other programs and by several readers at
// once, refusing every change, and gone without a trace when unmounted.
#include "loop_device.h"

#include <jekt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cardtest::run;
using Bytes = std::vector<char>;

// sha256sum prints 64 hex digits and then the file name; only the digits are kept, so sums of
// different paths can be compared.
std::string sha256(const std::string &path) {
    auto [status, out] = run({"sha256sum", path});
    EXPECT_EQ(status, 0) << path;
    return out.substr(0, 64);
}

// A file that cannot be opened gives an empty buffer, not an error.
Bytes slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The mount table writes a space in a mount point as \040.
bool mounted(const std::string &mount_point) {
    std::string escaped;
    for (char c : mount_point)
        escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    // The spaces around the path make it match as a whole field, so a mount on /tmp/a/b does not
    // count as one on /tmp/a.
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" " + escaped + " ") != std::string::npos)
            return true;
    return false;
}

// folder -> (name -> size) as `jekt ls` prints it (0: never closed).
std::map<std::string, std::map<std::string, uint64_t>> jekt_ls(const std::string &image) {
    std::map<std::string, std::map<std::string, uint64_t>> listed;
    auto [status, out] = run({JEKT_CLI_PATH, "ls", image});
    EXPECT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string line, folder;
    while (std::getline(lines, line)) {
        // A line such as "DRIVING:" opens a folder, and the file lines after it belong to that
        // folder until the next such line.
        if (!line.empty() && line.back() == ':') {
            folder = line.substr(0, line.size() - 1);
            // Naming the key creates the entry, so a folder without files is listed too and takes
            // part in the comparisons.
            listed[folder];
        } else if (line.find("(no files)") == std::string::npos) {
            std::istringstream words(line);
            uint64_t size = 0;
            std::string name;
            words >> size >> name;
            listed[folder][name] = size;
        }
    }
    return listed;
}

// Gives each test its own copy of the demo card, already mounted, in a fresh temporary folder.
// Tests may unmount it themselves; TearDown looks before it tries again.
class MountedCard : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string demo = std::string(DASHVIEW_DEMO_DIR) + "/card.img";
        if (access("/dev/fuse", R_OK | W_OK) != 0 || run({"fusermount3", "-V"}).first != 0)
            GTEST_SKIP() << "no FUSE here (/dev/fuse or fusermount3 missing)";
        if (!fs::exists(demo))
            GTEST_SKIP() << "no demo card at " << demo << " (build the recgen_demo target)";
        // mkdtemp writes the name it chose over the X characters, so the pattern has to be a
        // writable array and not a literal.
        char pattern[] = "/tmp/jekt-mount-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        image_ = (dir_ / "card.img").string();
        mnt_ = (dir_ / "card mnt").string(); // as file managers name theirs
        fs::create_directory(mnt_);
        ASSERT_EQ(run({"cp", "--sparse=always", demo, image_}).first, 0);
        // Taken before the first mount, so that a later sum shows whether mounting or reading
        // changed a single byte.
        before_ = sha256(image_);
        struct stat st {};
        // The time comes from the demo itself, because cp gives the copy the time of copying.
        ASSERT_EQ(stat(demo.c_str(), &st), 0);
        made_ = st.st_mtime;
        auto [status, out] = run({JEKT_CLI_PATH, "mount", image_, mnt_});
        ASSERT_EQ(status, 0) << out;
        ASSERT_TRUE(mounted(mnt_));
    }
    // Runs after a skipped or failed SetUp too, when the paths may still be empty. The unmount
    // comes before the removal, which would otherwise walk into the mounted card and fail on its
    // read-only files.
    void TearDown() override {
        if (!mnt_.empty() && mounted(mnt_))
            run({JEKT_CLI_PATH, "umount", mnt_});
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // A copy made by `jekt get`, made once per file.
    fs::path got(const std::string &folder, const std::string &name) {
        // The folder is part of the name, so files with the same name in two folders do not share
        // a copy.
        fs::path out = dir_ / ("got-" + folder + "-" + name);
        if (!fs::exists(out)) {
            auto [status, text] = run({JEKT_CLI_PATH, "get", image_, "/" + folder + "/" + name, out.string()});
            EXPECT_EQ(status, 0) << text;
        }
        return out;
    }

    // dir_ stays empty until the temporary folder exists, which is how TearDown knows whether
    // there is anything to remove.
    fs::path dir_;
    std::string image_, mnt_, before_;
    time_t made_ = 0;
};

TEST_F(MountedCard, ShowsWhatJektListsAndGets) {
    const auto listed = jekt_ls(image_);
    ASSERT_FALSE(listed.empty());
    std::vector<std::string> folders;
    for (const auto &entry : fs::directory_iterator(mnt_))
        folders.push_back(entry.path().filename());
    // A directory is read in no particular order, while the map of expected folders is sorted by
    // name.
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> expected_folders;
    for (const auto &[folder, files] : listed)
        expected_folders.push_back(folder);
    EXPECT_EQ(folders, expected_folders);

    int never_closed = 0;
    for (const auto &[folder, files] : listed) {
        std::map<std::string, uint64_t> shown;
        for (const auto &entry : fs::directory_iterator(fs::path(mnt_) / folder))
            shown[entry.path().filename()] = entry.file_size();
        // A copy, because the loop below replaces the zero size of an unclosed file by the size
        // that `jekt get` recovers, and the whole map is then compared with what the mount shows.
        std::map<std::string, uint64_t> expected = files;
        for (auto &[name, size] : expected) {
            const fs::path copy = got(folder, name);
            if (size == 0) {
                ++never_closed; // shown with the size it is recovered with
                size = fs::file_size(copy);
                EXPECT_GT(size, 0u) << name;
            }
            SCOPED_TRACE(folder + "/" + name);
            EXPECT_TRUE(slurp(fs::path(mnt_) / folder / name) == slurp(copy)) << "differs from jekt get";
            struct stat st {};
            ASSERT_EQ(stat((fs::path(mnt_) / folder / name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0444u);
            // The time of the entry: when the demo put the file on the card,
            // shortly before the image was last written.
            EXPECT_LE(st.st_mtime, made_ + 2);
            // The window runs from one hour before the demo's own time to two seconds after it, so
            // neither the time of mounting nor a zero time can pass on a demo built a while ago.
            EXPECT_GT(st.st_mtime, made_ - 3600);
        }
        EXPECT_EQ(shown, expected) << folder;
    }
    EXPECT_EQ(never_closed, 1) << "the demo card's power-cut recording";
    // The card and its folders, an empty one too, show the recordings' times.
    std::vector<fs::path> dirs = {mnt_};
    for (const auto &entry : fs::directory_iterator(mnt_))
        dirs.push_back(entry.path());
    for (const fs::path &dir : dirs) {
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_LE(st.st_mtime, made_ + 2) << dir;
        EXPECT_GT(st.st_mtime, made_ - 3600) << dir;
    }
}

// Players and copies read recordings front to back; the kernel's default
// read-ahead of 128 KiB would cost a request to the card library per step.
TEST_F(MountedCard, ReadsAheadInLargeSteps) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may raise a mount's read-ahead";
    struct stat st {};
    ASSERT_EQ(stat(mnt_.c_str(), &st), 0);
    // The kernel keeps the setting per mount under its device number in the form major:minor, so
    // the number is taken from a stat of the mount point.
    std::ifstream knob("/sys/class/bdi/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) +
                       "/read_ahead_kb");
    int kib = 0;
    ASSERT_TRUE(knob >> kib);
    // Eight times the default of 128 KiB.
    EXPECT_EQ(kib, 1024);
}

// The demo card holds H.264 and, in its newest recording, H.265.
TEST_F(MountedCard, OtherProgramsReadItsFiles) {
    const auto listed = jekt_ls(image_);
    // Both names refer into listed, which therefore has to outlive them. The map is sorted, so
    // this is the first folder by name and not the first one printed.
    const auto &[first_folder, files] = *listed.begin();
    ASSERT_FALSE(files.empty());
    const struct {
        std::string path, codec;
    } cases[] = {{first_folder + "/" + files.begin()->first, "h264"}, {"PARKED/20240517_093004_PK_C1.mp4", "hevc"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string file = (fs::path(mnt_) / c.path).string();
        // ffprobe prints the container and the video codec as bare values, so one search for each
        // in the text is enough.
        auto [probe, format] = run({"ffprobe", "-v", "error", "-show_entries", "format=format_name:stream=codec_name",
                                    "-select_streams", "v", "-of", "csv=p=0", file});
        EXPECT_EQ(probe, 0);
        EXPECT_NE(format.find("mp4"), std::string::npos) << format;
        EXPECT_NE(format.find(c.codec), std::string::npos) << format;
        auto [status, csv] = run({DASHVIEW_TELEMETRY_PATH, file, "--csv"});
        EXPECT_EQ(status, 0);
        // More than two line ends, so the telemetry tool found rows in the file and did not print
        // a heading alone.
        EXPECT_GT(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
    }
}

TEST_F(MountedCard, SeveralReadersAtOnce) {
    // The expected bytes are fetched before any thread starts, so the threads do nothing but read
    // through the mount and compare.
    std::vector<std::pair<fs::path, Bytes>> files;
    for (const auto &[folder, names] : jekt_ls(image_))
        for (const auto &[name, size] : names)
            files.emplace_back(fs::path(mnt_) / folder / name, slurp(got(folder, name)));
    ASSERT_GE(files.size(), 2u);
    // Each reader takes the files in its own order and reads each from the
    // end backwards in odd-sized pieces, so the readers of one file keep
    // asking for places far apart.
    constexpr int kReaders = 6;
    // One string for each reader, sized in advance: a thread writes to its own place only, so no
    // lock is needed, and the expectations run after the threads have ended.
    std::vector<std::string> failures(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            for (size_t k = 0; k < files.size(); ++k) {
                // Reader r starts with file r and wraps around at the end. With two files, readers
                // 0, 2 and 4 start on the first while 1, 3 and 5 start on the second.
                const auto &[path, expected] = files[(k + size_t(r)) % files.size()];
                int fd = open(path.c_str(), O_RDONLY);
                if (fd < 0) {
                    failures[r] = "cannot open " + path.string();
                    return;
                }
                // From 4429 bytes for reader 0 to 24909 for reader 5, so the pieces do not line up
                // with pages or with each other.
                const size_t piece = 4096 * size_t(r + 1) + 333;
                Bytes back(expected.size());
                for (size_t end = expected.size(); end > 0;) {
                    // The last step takes what remains at the front, which may be less than a
                    // piece; without this the unsigned subtraction would wrap around.
                    const size_t start = end > piece ? end - piece : 0;
                    if (pread(fd, back.data() + start, end - start, off_t(start)) != ssize_t(end - start))
                        failures[r] = "short read of " + path.string();
                    end = start;
                }
                close(fd);
                if (back != expected)
                    failures[r] = "wrong bytes from " + path.string();
            }
        });
    // All threads are joined before the strings are read, since until then a reader may still be
    // writing its own.
    for (auto &t : readers)
        t.join();
    for (const auto &f : failures)
        EXPECT_EQ(f, "");
}

TEST_F(MountedCard, RefusesEveryChange) {
    const auto listed = jekt_ls(image_);
    const auto &[folder, files] = *listed.begin();
    const fs::path file = fs::path(mnt_) / folder / files.begin()->first;
    // In the same folder as the existing file, so the rename stays within one file system and
    // cannot fail with EXDEV instead.
    const fs::path fresh = fs::path(mnt_) / folder / "new_recording.mp4";
    struct Case {
        const char *what;
        std::function<int()> attempt; // -1 and errno, as the call gives them
    };
    const Case cases[] = {
        {"write", [&] { return open(file.c_str(), O_WRONLY); }},
        {"read-write", [&] { return open(file.c_str(), O_RDWR); }},
        {"truncate", [&] { return truncate(file.c_str(), 0); }},
        {"create", [&] { return open(fresh.c_str(), O_CREAT | O_WRONLY, 0644); }},
        {"rename", [&] { return rename(file.c_str(), fresh.c_str()); }},
        {"delete", [&] { return unlink(file.c_str()); }},
        {"make folder", [&] { return mkdir((fs::path(mnt_) / "NEW").c_str(), 0755); }},
        {"remove folder", [&] { return rmdir((fs::path(mnt_) / folder).c_str()); }},
        {"chmod", [&] { return chmod(file.c_str(), 0644); }},
    };
    for (const Case &c : cases) {
        // Cleared each time, so that an EROFS left over from the previous attempt cannot pass for
        // this one's.
        errno = 0;
        int rc = c.attempt();
        if (rc >= 0 && std::string(c.what) != "truncate")
            close(rc);
        EXPECT_EQ(rc, -1) << c.what;
        // EROFS says that the file system as a whole is read-only, where EACCES would only mean
        // that the mode of this file forbids the change.
        EXPECT_EQ(errno, EROFS) << c.what << ": " << std::strerror(errno);
    }
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fresh));
}

// A second mount would hide the first, whose umount would then fail.
TEST_F(MountedCard, ASecondMountOnTheSameFolderIsRefused) {
    // The shell joins the error output to the captured text. The paths are passed as arguments and
    // quoted, so the space in the mount point survives.
    auto [status, said] = run({"sh", "-c", "\"$0\" mount \"$1\" \"$2\" 2>&1", JEKT_CLI_PATH, image_, mnt_});
    EXPECT_NE(status, 0);
    EXPECT_NE(said.find("is mounted there already"), std::string::npos) << said;
    // The first mount still serves its files after the refusal.
    EXPECT_FALSE(fs::is_empty(mnt_ + "/DRIVING"));
    // One umount is enough to clear the folder, which shows that no second mount was stacked on
    // the first.
    auto [unmounted, text] = run({JEKT_CLI_PATH, "umount", mnt_});
    EXPECT_EQ(unmounted, 0) << text;
    EXPECT_FALSE(mounted(mnt_));
}

TEST_F(MountedCard, CopyingEverythingOutLeavesTheCardAsItWasAndUnmountsCleanly) {
    const fs::path out = dir_ / "copied";
    // The trailing "/." copies the contents of the mount, so the card's folders land directly in
    // the new folder.
    auto [status, text] = run({"cp", "-r", mnt_ + "/.", out.string()});
    EXPECT_EQ(status, 0) << text;
    for (const auto &[folder, names] : jekt_ls(image_))
        for (const auto &[name, size] : names)
            EXPECT_TRUE(slurp(out / folder / name) == slurp(got(folder, name))) << folder << "/" << name;

    // Unmounted here and not left to TearDown, because the checks below concern the state
    // afterwards.
    auto [unmounted, said] = run({JEKT_CLI_PATH, "umount", mnt_});
    EXPECT_EQ(unmounted, 0) << said;
    EXPECT_FALSE(mounted(mnt_));
    // `jekt umount` returns once the serving process has ended: nothing has
    // the image open any more.
    for (const auto &proc : fs::directory_iterator("/proc")) {
        // The error code lets entries of /proc that are not processes, and processes whose
        // descriptors may not be listed, count as empty instead of throwing.
        std::error_code ec;
        for (const auto &fd : fs::directory_iterator(proc.path() / "fd", ec))
            EXPECT_NE(fs::read_symlink(fd.path(), ec).string(), image_) << proc.path();
    }
    // Compared after the serving process is gone, so a write made as late as the unmount would
    // show too.
    EXPECT_EQ(sha256(image_), before_);
}

// Two recordings written at once take turns at the clusters, so a read of
// either through the mount is made of several stretches of the card, each
// handed on from the card's own descriptor.
TEST(MountedFragmentedCard, ReadsEveryStretchAsJektGetsIt) {
    // Does its own setup instead of using the fixture, because the recordings have to be on the
    // card before it is mounted.
    const std::string demo = std::string(DASHVIEW_DEMO_DIR) + "/card.img";
    if (access("/dev/fuse", R_OK | W_OK) != 0 || run({"fusermount3", "-V"}).first != 0 || !fs::exists(demo))
        GTEST_SKIP() << "no FUSE or no demo card here";
    char pattern[] = "/tmp/jekt-mount-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string image = (dir / "card.img").string(), mnt = (dir / "mnt").string();
    fs::create_directory(mnt);
    ASSERT_EQ(run({"cp", "--sparse=always", demo, image}).first, 0);

    const char *const names[] = {"/EVENT/20240517_090000_EV_C1.mp4", "/EVENT/20240517_090000_EV_C2.mp4"};
    {
        // The card library runs inside this test process here. The device is closed and the
        // library stopped before the block ends, so the mount starts from a finished image.
        ASSERT_EQ(CL_Marl_Start(), 0);
        stDEV_DESC dev{};
        ASSERT_EQ(CL_Marl_Device_Open(image.c_str(), image.c_str(), JEKT_OPEN_WRITE, &dev), 0);
        int fds[2];
        for (int i = 0; i < 2; ++i)
            ASSERT_GT(fds[i] = CL_Marl_File_Open(&dev, names[i], "w", 0, 0, 0), 0);
        // Twelve rounds of 200000 bytes make 2400000 bytes for each recording, written in turn:
        // C1, C2, C1, C2 and so on.
        Bytes chunk(200000);
        for (int round = 0; round < 12; ++round)
            for (int i = 0; i < 2; ++i) {
                // The bytes depend on the place, the round and the file, so a stretch taken from
                // the wrong spot shows. The first byte is 0 for C1 and 101 >> 3 = 12 for C2 in
                // round 0, and 13 >> 3 = 1 for C1 in round 1.
                for (size_t k = 0; k < chunk.size(); ++k)
                    chunk[k] = char((k * 7 + size_t(round) * 13 + size_t(i) * 101) >> 3);
                ASSERT_EQ(CL_Marl_File_Write(&dev, chunk.data(), int(chunk.size()), fds[i]), int(chunk.size()));
            }
        for (int fd : fds)
            ASSERT_EQ(CL_Marl_File_Close(&dev, fd), 0);
        // Reopened for reading once both files are closed, to prove that the layout really is
        // broken up; otherwise the reads below would test nothing special.
        const int fd = CL_Marl_File_Open(&dev, names[0], "r", 0, 0, 0);
        stFILE_EXTENT runs[64];
        EXPECT_GT(CL_Marl_Get_FileExtents(&dev, fd, 0, UINT64_MAX, runs, 64), 4) << "the file is in pieces";
        CL_Marl_File_Close(&dev, fd);
        ASSERT_EQ(CL_Marl_Device_Close(&dev), 0);
        CL_Marl_Stop();
    }

    auto [status, out] = run({JEKT_CLI_PATH, "mount", image, mnt});
    ASSERT_EQ(status, 0) << out;
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const fs::path copy = dir / "got.mp4";
        // The same output name serves both recordings, so the second run needs --force to replace
        // the first copy.
        auto [got, text] = run({JEKT_CLI_PATH, "get", image, name, copy.string(), "--force"});
        ASSERT_EQ(got, 0) << text;
        const Bytes expected = slurp(copy);
        // The names start with a slash, so they can be appended to the mount point as they are.
        const std::string path = mnt + name;
        EXPECT_TRUE(slurp(path) == expected) << "read straight through";
        // Windows that start and end inside clusters, across the gaps; past
        // the page cache, so each reaches the mount as it is asked for.
        const int direct = open(path.c_str(), O_RDONLY | O_DIRECT);
        // Where O_DIRECT is refused, an ordinary descriptor takes its place and the same windows
        // are compared.
        const int reader = direct >= 0 ? direct : open(path.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        // Each start moves on by 135168 bytes: 1000, 136168, 271336. The extra 4096 shifts it
        // against any 128 KiB boundary, and since a window is 300000 bytes long, neighbours
        // overlap and no byte after the first 1000 is left out.
        for (size_t from = 1000; from < expected.size(); from += 131072 + 4096) {
            Bytes back(300000);
            const ssize_t n = pread(reader, back.data(), back.size(), off_t(from));
            // Near the end less remains than a window holds: of 2400000 bytes the last window
            // starts at 2298856 and must return exactly 101144.
            const size_t want = std::min(back.size(), expected.size() - from);
            ASSERT_EQ(n, ssize_t(want)) << "at " << from;
            EXPECT_TRUE(std::equal(back.begin(), back.begin() + long(want), expected.begin() + long(from)))
                << "at " << from;
        }
        close(reader);
    }
    // Unmounted first, so that the removal meets an empty folder and not the card.
    EXPECT_EQ(run({JEKT_CLI_PATH, "umount", mnt}).first, 0);
    fs::remove_all(dir);
}

} // namespace
