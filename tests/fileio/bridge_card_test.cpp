// The bridge on a real card image, through the card library.
#include "recording_source.h"
#include "recording_card.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

using namespace dashview;
using cardtest::Bytes;

namespace {

// Runs RecordingSource against recordings on a card image and checks that its open, read, seek,
// fstat, write and close behave as the POSIX calls do on ordinary files. The fixture puts one
// patterned recording on the card before each test and keeps the same bytes in memory, so what a
// read returns is compared with a slice of that copy. A test has to close the handles it opens,
// because teardown expects the open count to be back at zero. The last test adds a PC file, to
// show that equal numbers underneath do not mix up two open files.
const std::string kName = "20191029_105636_AB_C1.mp4";

class BridgeCardTest : public dashview_test::RecordingCardTest {
protected:
    void SetUp() override {
        RecordingCardTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is looked up
        // here before the card is used.
        if (HasFatalFailure())
            return;
        data = cardtest::pattern(300001, 5); // three clusters, the last one partly used
        put("DRIVING", kName, data);
        source_ = recordings();
    }
    void TearDown() override {
        // source_ is still null when SetUp returned early.
        if (source_)
            EXPECT_EQ(source_->OpenCount(), 0);
        RecordingCardTest::TearDown();
    }
    std::string card_path(const std::string &folder, const std::string &name) const {
        return source() + "/" + folder + "/" + name;
    }
    // A failed read and the end of the file both give an empty result here; a test that must tell
    // them apart checks what read itself returns.
    Bytes read_n(int h, size_t n) {
        Bytes out(n);
        int got = source_->read(h, out.data(), unsigned(n));
        out.resize(got < 0 ? 0 : size_t(got));
        return out;
    }
    // The end is clamped to the data, so a slice near the end comes out short, as a read there
    // does; `at` itself must not exceed data.size().
    Bytes slice(int64_t at, size_t n) const {
        return Bytes(data.begin() + at, data.begin() + std::min<int64_t>(at + int64_t(n), int64_t(data.size())));
    }

    std::shared_ptr<RecordingSource> source_;
    Bytes data;
};

TEST_F(BridgeCardTest, ReadsTheSameBytesAsWritten) {
    int h = source_->open(card_path("DRIVING", kName).c_str(), O_RDONLY, 0);
    ASSERT_GE(h, kFirstBridgeHandle);
    Bytes got;
    // 4099 does not divide 131072, so with full reads the 32nd one covers offsets 127069 to 131167
    // and crosses that boundary.
    char buf[4099];
    int n;
    while ((n = source_->read(h, buf, sizeof buf)) > 0)
        got.insert(got.end(), buf, buf + n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(source_->close(h), 0);
}

TEST_F(BridgeCardTest, SeeksThenReads) {
    int h = source_->open(card_path("DRIVING", kName).c_str(), O_RDONLY, 0);
    ASSERT_GE(h, 0);
    const int64_t size = int64_t(data.size());
    struct Step {
        int64_t offset;
        int whence;
        int64_t position;
        size_t read;
    } steps[] = {
        {131072 + 5, SEEK_SET, 131072 + 5, 1000},
        {-500, SEEK_CUR, 131072 + 505, 200000},
        {0, SEEK_SET, 0, 10},
        {-10, SEEK_END, size - 10, 100}, // short read at the end
        {0, SEEK_END, size, 100},        // nothing past the end
        {size, SEEK_SET, size, 100},     // the end itself is a position
        {size + 50, SEEK_SET, size + 50, 100},
        {7, SEEK_SET, 7, 3},
    };
    // The steps share one handle and build on each other: the first ends at 131077 + 1000 =
    // 132077, so going back 500 gives 131577, and of the 200000 bytes asked for there only 168424
    // are left.
    for (const Step &s : steps) {
        EXPECT_EQ(source_->seek(h, s.offset, s.whence), s.position) << s.offset << " " << s.whence;
        EXPECT_EQ(read_n(h, s.read), slice(std::min(s.position, size), s.read)) << s.offset << " " << s.whence;
    }
    EXPECT_EQ(source_->close(h), 0);
}

TEST_F(BridgeCardTest, StatusGivesSizeAndRegularFile) {
    int h = source_->open(card_path("DRIVING", kName).c_str(), O_RDONLY, 0);
    ASSERT_GE(h, 0);
    struct stat st;
    ASSERT_EQ(source_->fstat(h, &st), 0);
    EXPECT_EQ(st.st_size, off_t(data.size()));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(source_->close(h), 0);
}

TEST_F(BridgeCardTest, BackslashesAfterTheSourceAreSeparators) {
    int h = source_->open((source() + "\\DRIVING\\" + kName).c_str(), O_RDONLY, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_n(h, 64), slice(0, 64));
    EXPECT_EQ(source_->close(h), 0);
}

TEST_F(BridgeCardTest, MissingCardFileIsNotOpened) {
    EXPECT_EQ(source_->open(card_path("EVENT", kName).c_str(), O_RDONLY, 0), -1);
    EXPECT_EQ(source_->open(card_path("NOFOLDER", kName).c_str(), O_RDONLY, 0), -1);
}

// The library shares one position among opens of a file; each bridge handle
// keeps its own.
TEST_F(BridgeCardTest, TwoHandlesOnOneFileKeepTheirPositions) {
    const std::string path = card_path("DRIVING", kName);
    int a = source_->open(path.c_str(), O_RDONLY, 0);
    int b = source_->open(path.c_str(), O_RDONLY, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(read_n(a, 1000), slice(0, 1000));
    EXPECT_EQ(read_n(b, 1000), slice(0, 1000));
    EXPECT_EQ(read_n(a, 1000), slice(1000, 1000));
    EXPECT_EQ(source_->close(a), 0);
    // b still stands at 1000 although a has read 2000 bytes and is closed; 140000 bytes from there
    // run across offset 131072.
    EXPECT_EQ(read_n(b, 140000), slice(1000, 140000));
    EXPECT_EQ(source_->close(b), 0);
}

TEST_F(BridgeCardTest, WritesANewCardFile) {
    const std::string name = "20191029_110000_AB_C2.mp4";
    Bytes out = cardtest::pattern(200000, 11);
    int h = source_->open(card_path("EVENT", name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(h, 0);
    EXPECT_EQ(source_->write(h, out.data(), unsigned(out.size())), int(out.size()));
    EXPECT_EQ(source_->close(h), 0);
    EXPECT_EQ(cardtest::get_file(dev(), "EVENT", name), out);
}

bool fd_in_use(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

std::string fd_target(int fd) {
    char buf[PATH_MAX] = {};
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure gives an empty string.
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// A card file and a PC file whose card fd and OS descriptor are the same
// number each read their own bytes.
TEST_F(BridgeCardTest, CardFdAndOsDescriptorWithTheSameNumber) {
    for (int i = 0; i < 12; ++i)
        put("PARKED", "20191030_0000" + std::to_string(10 + i) + "_AB_C1.mp4", cardtest::pattern(100, uint32_t(i)));
    // A card file whose fd is a free descriptor number.
    int number = -1;
    std::string card_name;
    for (const stFILE_INFO &fi : cardtest::list_files(dev(), "PARKED")) {
        int fd = cardtest::info_fd(fi);
        // The number must be free now, or the PC file could not be given it later, and it is kept
        // above the standard streams 0 to 2.
        if (fd >= 3 && fd < 64 && !fd_in_use(fd)) {
            number = fd;
            card_name = cardtest::info_name(fi);
            break;
        }
    }
    ASSERT_GT(number, 0) << "no card fd is a free descriptor number";
    int card = source_->open(card_path("PARKED", card_name).c_str(), O_RDONLY, 0);
    ASSERT_GE(card, 0);

    // Fill every free descriptor below `number`, so the PC open gets it.
    std::vector<int> fillers;
    for (;;) {
        // open returns the lowest free descriptor, so each filler plugs the next gap. If 3 to 5
        // are in use and number is 7, the loop keeps 6, then gets 7, closes it and stops, leaving
        // 7 as the lowest free one.
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (fd == number) {
            ::close(fd);
            break;
        }
        fillers.push_back(fd);
        ASSERT_LT(fd, number) << "descriptor " << number << " was taken meanwhile";
    }
    const std::string pc_path = dir.file("pc.bin");
    Bytes pc_data = cardtest::pattern(100, 999);
    {
        // This stream may take `number` for itself, so it has to be closed before the bridge opens
        // the file.
        FILE *f = std::fopen(pc_path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(pc_data.data(), 1, pc_data.size(), f);
        std::fclose(f);
    }
    int pc = source_->open(pc_path.c_str(), O_RDONLY, 0);
    for (int fd : fillers)
        ::close(fd);
    ASSERT_GE(pc, 0);
    // Without this check the test could pass with no collision having taken place.
    ASSERT_EQ(fd_target(number), pc_path) << "the PC file did not get descriptor " << number;

    EXPECT_NE(card, pc);
    EXPECT_NE(card, number);
    EXPECT_NE(pc, number);
    EXPECT_EQ(read_n(pc, 100), pc_data);
    // Characters 13 and 14 of the name hold 10 + i, and i seeded the pattern:
    // "20191030_000013_AB_C1.mp4" gives 13 - 10 = 3.
    const uint32_t seed = uint32_t(std::stoi(card_name.substr(13, 2)) - 10);
    EXPECT_EQ(read_n(card, 100), cardtest::pattern(100, seed));
    char c;
    // The number shared by both files underneath is not itself a handle, so reading through it is
    // refused.
    EXPECT_EQ(source_->read(number, &c, 1), -1);
    EXPECT_EQ(source_->close(card), 0);
    EXPECT_EQ(source_->close(pc), 0);
}

} // namespace
