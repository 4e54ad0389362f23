// The bridge on PC files, and how it tells card paths from PC paths.
#include "recording_source.h"
#include "card_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace dashview;

namespace {

// Drives RecordingSource on ordinary files in a temporary directory, then checks how paths are
// sorted into card and PC ones. The fixture's source is built without a card, and its calls go
// through the FileOps interface, so reads and writes end up at the operating system. Handles
// opened on that source must be closed within the test, since teardown expects none left. The
// later tests give a source a card prefix, or hand whole paths to FindCardLocation, and compare
// the card path found with the expected one.
class BridgePcTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(source_.OpenCount(), 0); }

    // The ASSERTs end only this helper, not the calling test, which goes on with the failure
    // recorded; they also require the void return type.
    void write_file(const std::string &path, const cardtest::Bytes &data) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
        ::close(fd);
    }

    RecordingSource source_;
    const FileOps &ops = source_;
    cardtest::TempDir dir;
};

TEST_F(BridgePcTest, ReadsAtOffsetsBeyondFourGiB) {
    const std::string path = dir.file("big.bin");
    const int64_t size = 5LL << 30;
    // This is 4294971399. Cut to 32 bits it would be 4103, which lies in the hole at the start of
    // the file, so a truncated offset would read zeros instead of the pattern.
    const int64_t at = (4LL << 30) + 4096 + 7;
    cardtest::Bytes data = cardtest::pattern(10000, 42);
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Extending the file this way leaves a hole, so 5 GiB of size needs little disk space on
        // file systems with sparse files.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ASSERT_EQ(::pwrite(fd, data.data(), data.size(), at), ssize_t(data.size()));
        ::close(fd);
    }
    int h = ops.open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(ops.seek(h, at, SEEK_SET), at);
    cardtest::Bytes got(data.size());
    EXPECT_EQ(ops.read(h, got.data(), unsigned(got.size())), int(got.size()));
    EXPECT_EQ(got, data);
    // A move by 0 from the current position only reports it, and shows that the read advanced it
    // by the 10000 bytes delivered.
    EXPECT_EQ(ops.seek(h, 0, SEEK_CUR), at + int64_t(data.size()));
    EXPECT_EQ(ops.seek(h, -1, SEEK_END), size - 1);
    struct stat st;
    ASSERT_EQ(ops.fstat(h, &st), 0);
    EXPECT_EQ(st.st_size, size);
    EXPECT_EQ(ops.close(h), 0);
}

TEST_F(BridgePcTest, ReadsWholeFileThenEnd) {
    const std::string path = dir.file("clip.bin");
    cardtest::Bytes data = cardtest::pattern(70001, 7);
    write_file(path, data);
    int h = ops.open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(h, 0);
    cardtest::Bytes got;
    // With full reads, 70001 bytes take 17 buffers of 4099 (69683 bytes) and a short one of 318;
    // the next read returns 0 and ends the loop.
    char buf[4099];
    int n;
    while ((n = ops.read(h, buf, sizeof buf)) > 0)
        got.insert(got.end(), buf, buf + n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(ops.close(h), 0);
}

TEST_F(BridgePcTest, WritesNewFile) {
    const std::string path = dir.file("out.bin");
    cardtest::Bytes data = cardtest::pattern(5000, 3);
    // O_EXCL makes the open fail if the file exists, so success also shows that the flags were met
    // by a new file.
    int h = ops.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(h, 0);
    EXPECT_EQ(ops.write(h, data.data(), unsigned(data.size())), int(data.size()));
    EXPECT_EQ(ops.close(h), 0);
    EXPECT_EQ(std::filesystem::file_size(path), data.size());
}

TEST_F(BridgePcTest, MissingFileIsNotOpened) {
    EXPECT_EQ(ops.open(dir.file("nothing.mp4").c_str(), O_RDONLY, 0), -1);
    // A refused open must not leave an entry in the open-file list.
    EXPECT_EQ(source_.OpenCount(), 0);
}

TEST_F(BridgePcTest, Utf8PathOpens) {
    std::filesystem::create_directory(dir.file("주행"));
    const std::string path = dir.file("주행/녹화_C1.mp4");
    // Both the folder and the file name hold non-ASCII characters, which must reach the system
    // unchanged for the open to find the file.
    write_file(path, cardtest::pattern(100, 1));
    int h = ops.open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(ops.close(h), 0);
}

// Handles are the bridge's own numbers, never the descriptor underneath.
TEST_F(BridgePcTest, HandlesAreNotDescriptors) {
    const std::string path = dir.file("a.bin");
    write_file(path, cardtest::pattern(10, 1));
    int h1 = ops.open(path.c_str(), O_RDONLY, 0);
    int h2 = ops.open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(h1, kFirstBridgeHandle);
    ASSERT_GE(h2, kFirstBridgeHandle);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(ops.close(h1), 0);
    // A closed handle is forgotten, so closing it again is refused, while h2, open on the same
    // file, stays usable.
    EXPECT_EQ(ops.close(h1), -1);
    EXPECT_EQ(ops.close(h2), 0);
}

// A PC folder named Brix holds PC files: only the card source's prefix marks
// a card path.
TEST_F(BridgePcTest, PcFolderNamedBrixIsReadFromThePc) {
    // The device lives on the stack, so the shared_ptr gets a deleter that does nothing. It is
    // zeroed and never opened, as the path below must not lead to the card.
    stDEV_DESC fake_dev{};
    const RecordingSource card(std::shared_ptr<stDEV_DESC>(&fake_dev, [](stDEV_DESC *) {}),
                               dir.file("card.img") + "/Brix");
    // Hides the fixture's ops, so the calls below go to the source that has a card prefix.
    const FileOps &ops = card;
    std::filesystem::create_directories(dir.file("Brix/DRIVING"));
    const std::string path = dir.file("Brix/DRIVING/20191029_105636_AB_C1.mp4");
    cardtest::Bytes data = cardtest::pattern(300, 9);
    write_file(path, data);
    int h = ops.open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(h, 0);
    cardtest::Bytes got(data.size());
    EXPECT_EQ(ops.read(h, got.data(), unsigned(got.size())), int(got.size()));
    EXPECT_EQ(got, data);
    EXPECT_EQ(ops.close(h), 0);
}

TEST(CardPathTest, RecognisedByTheSourcePrefixOnly) {
    const std::string src = "/media/u/card.img/Brix";
    struct Case {
        std::string source;
        std::string path;
        bool card;
        // Compared only when `card` is true. It starts with a slash and uses forward slashes, even
        // where the path given had backslashes.
        std::string card_path;
    } cases[] = {
        {src, src + "/DRIVING/20191029_105636_AB_C1.mp4", true, "/DRIVING/20191029_105636_AB_C1.mp4"},
        {src, src + "\\EVENT\\x_C1.mp4", true, "/EVENT/x_C1.mp4"},
        {src + "/", src + "/PHOTO/p.jpg", true, "/PHOTO/p.jpg"},
        {src, src + "X/DRIVING/a.mp4", false, ""},
        {src, src, false, ""},
        {src, src + "/", false, ""},
        {src, "/home/u/Brix/DRIVING/a.mp4", false, ""},
        {src, "/media/u/card.img/brix/DRIVING/a.mp4", false, ""},
        {"", "/Brix/DRIVING/a.mp4", false, ""},
    };
    for (const Case &c : cases) {
        // The source has no device here: a path is recognised from the two strings alone. The
        // prefix must end at a separator, so "BrixX/DRIVING" does not match, letter case counts,
        // and something must follow the separator.
        const RecordingSource source(nullptr, c.source);
        const std::optional<std::string> got = source.CardPathOf(c.path);
        EXPECT_EQ(got.has_value(), c.card) << c.source << " | " << c.path;
        // EXPECT does not stop the test, so `got` is checked again before it is dereferenced.
        if (c.card && got) {
            EXPECT_EQ(*got, c.card_path) << c.path;
        }
    }
}

// A path on a command line names a card only when the part before "/Brix/"
// is a file (an image) or a block device.
TEST_F(BridgePcTest, CommandLinePathsFindTheirCard) {
    // The file holds a 512-byte test pattern; that it is a regular file is what makes its path
    // name a card.
    write_file(dir.file("card.img"), cardtest::pattern(512, 1));
    std::filesystem::create_directories(dir.file("photos/Brix/DRIVING"));
    struct Case {
        std::string path;
        std::string device; // "" for a PC path
        std::string card_path;
    } cases[] = {
        {dir.file("card.img") + "/Brix/DRIVING/a_C1.mp4", dir.file("card.img"), "/DRIVING/a_C1.mp4"},
        {dir.file("photos") + "/Brix/DRIVING/a_C1.mp4", "", ""},      // a folder called Brix
        {dir.file("missing.img") + "/Brix/DRIVING/a_C1.mp4", "", ""}, // nothing there
        {"/Brix/DRIVING/a_C1.mp4", "", ""},
        {dir.file("card.img") + "/DRIVING/a_C1.mp4", "", ""},
    };
    for (const Case &c : cases) {
        const std::optional<CardLocation> got = FindCardLocation(c.path);
        // No location found is read as an empty string, which is how the table marks a PC path.
        EXPECT_EQ(got ? got->device : "", c.device) << c.path;
        EXPECT_EQ(got ? got->cardPath : "", c.card_path) << c.path;
    }
}

} // namespace
