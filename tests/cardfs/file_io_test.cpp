// Reading, writing, positioning and closing files: data lands in the file's
// clusters, space is charged per cluster, sizes are committed at close, and
// files left open by a power loss come back.
#include "card_image.h"

#include <algorithm>

namespace cardtest {
namespace {

// Gives each test its own card image, mounted through `dev`. The tests look at a file from two
// sides: the CL_Marl calls on d() show what the library reports, and `card` shows what the image
// holds. The two may differ while a file is open, so many tests check both before and after the
// close.
class FileIoTest : public CardFsTest {
protected:
    void SetUp() override {
        CardFsTest::SetUp();
        card = make_card(image_path(), data_card());
        dev = std::make_unique<Device>(card.path);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // card that didn't mount.
        ASSERT_EQ(dev->open(), 0) << log.dump();
    }
    void TearDown() override {
        // The device goes first, so it is destroyed before the base fixture takes down what it set
        // up.
        dev.reset();
        CardFsTest::TearDown();
    }
    // Fetched anew for each call because remount() replaces `dev`; a descriptor kept across a
    // remount would belong to the destroyed Device.
    stDEV_DESC *d() { return dev->desc(); }
    // Closes the device and mounts the same image with a new Device, so whatever a test sees
    // afterwards was read back from the card and not kept in library memory. File handles from
    // before don't carry over. A failing ASSERT here returns from remount() only; the calling test
    // goes on.
    void remount() {
        ASSERT_EQ(dev->close(), 0);
        dev = std::make_unique<Device>(card.path);
        ASSERT_EQ(dev->open(), 0) << log.dump();
    }
    // Rounds up to whole clusters: 131072 bytes give 1, 131073 give (131073 + 131071) / 131072 =
    // 2, and 0 bytes give 0.
    uint32_t clusters_for(size_t bytes) const { return uint32_t((bytes + kClusterBytes - 1) / kClusterBytes); }

    Card card;
    std::unique_ptr<Device> dev;
};

// ------------------------------------------------------------ round trips

struct RoundTrip {
    size_t size;
    size_t chunk; // 0: one call
};

// FileIoTest is already a fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class RoundTripTest : public FileIoTest, public ::testing::WithParamInterface<RoundTrip> {};

// Writes one file, then checks it four ways: through the library's listing, in the image, by
// reading it back in the same mount, and again after a remount.
TEST_P(RoundTripTest, BytesComeBackAndLieInTheFilesClusters) {
    const auto [size, chunk] = GetParam();
    const auto &data = card.folder("DATA");
    const Bytes content = pattern(size, uint32_t(size));

    int fd = CL_Marl_File_Open(d(), "/DATA/round_trip_file.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1) << log.dump();
    size_t done = 0;
    while (done < size) {
        // The last piece is cut to what is left: 300000 bytes in pieces of 511 make 587 full
        // writes and one of 43. With chunk 0 the whole size goes in a single call and the loop
        // runs once.
        size_t n = chunk ? std::min(chunk, size - done) : size;
        ASSERT_EQ(CL_Marl_File_Write(d(), content.data() + done, int(n), fd), int(n)) << "at " << done;
        done += n;
    }
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), int(size));
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);

    const uint32_t clusters = clusters_for(size);
    auto listed = list_files(d(), "DATA");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(info_size(listed[0]), size);
    // The charge is in whole clusters, so the 1-byte case costs 131072 bytes and the 131073-byte
    // case 262144.
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - uint64_t(clusters) * kClusterBytes);

    // On the card: the entry, a chain of exactly that many clusters, the bytes in them.
    auto entry = decode_entry(card.read_entry(data, 0));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->size, size);
    // The folder was empty, so its first file starts at the folder's first content cluster.
    EXPECT_EQ(entry->first_cluster, data.fc_start);
    auto chain = card.chain(entry->first_cluster);
    EXPECT_EQ(chain.size(), clusters);
    EXPECT_EQ(card.fat(chain.back()), kEoc);
    EXPECT_TRUE(card.file_bytes(entry->first_cluster, uint32_t(size)) == content) << "bytes on the card";

    // Through the library, in one read and then past the end.
    fd = CL_Marl_File_Open(d(), "/DATA/round_trip_file.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    Bytes back(size);
    ASSERT_EQ(CL_Marl_File_Read(d(), back.data(), int(size), fd), int(size));
    EXPECT_TRUE(back == content);
    // Ten bytes longer than a cluster, so the read below can only stop because the chain ends, not
    // because the buffer is full.
    Bytes rest(kClusterBytes + 10);
    // The size does not stop a read; the end of the chain does. For 300000 bytes, 300000 % 131072
    // = 37856, so 93216 more bytes come back. For 131072 or 262144 the last cluster is full and
    // the result is 0. Callers that want only file data must limit the request themselves.
    EXPECT_EQ(CL_Marl_File_Read(d(), rest.data(), int(rest.size()), fd),
              int(size % kClusterBytes ? kClusterBytes - size % kClusterBytes : 0))
        << "reads run to the end of the last cluster";
    EXPECT_EQ(CL_Marl_File_Read(d(), rest.data(), int(rest.size()), fd), 0);
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);

    // And once more after a remount, in odd-sized pieces.
    remount();
    fd = CL_Marl_File_Open(d(), "/DATA/round_trip_file.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    Bytes pieces;
    Bytes buf(777);
    while (pieces.size() < size) {
        // Limited to the bytes still missing, since a full 777-byte request at the end would also
        // return what lies behind the file in its last cluster. For 300000 bytes the last request
        // is 78.
        int want = int(std::min(buf.size(), size - pieces.size()));
        int n = CL_Marl_File_Read(d(), buf.data(), want, fd);
        ASSERT_EQ(n, want) << "at " << pieces.size();
        pieces.insert(pieces.end(), buf.begin(), buf.begin() + n);
    }
    EXPECT_TRUE(pieces == content);
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);
    // The mount has to work out the free space again from the card, and must arrive at the same
    // figure as the session that wrote the file.
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - uint64_t(clusters) * kClusterBytes);
}

// The sizes sit around the cluster limits: far below one, exactly one, one byte over, exactly two,
// and partly into a third. The chunked cases add writes that straddle a cluster boundary (511 and
// 4099 don't divide 131072) and writes that end exactly on one.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest,
                         ::testing::Values(RoundTrip{1, 0}, RoundTrip{512, 0}, RoundTrip{1000, 0}, RoundTrip{131072, 0},
                                           RoundTrip{131073, 0}, RoundTrip{262144, 0}, RoundTrip{300000, 0},
                                           RoundTrip{300000, 7 * 73}, RoundTrip{300000, 4099},
                                           RoundTrip{400000, 131072}),
                         [](const auto &info) {
                             // Builds names such as 300000_bytes_in_511 and 1_bytes_at_once.
                             // GoogleTest needs them unique within the suite and made of letters,
                             // digits and underscores, so two cases with the same size and chunk
                             // would clash.
                             return std::to_string(info.param.size) + "_bytes_" +
                                    (info.param.chunk ? "in_" + std::to_string(info.param.chunk)
                                                      : std::string("at_once"));
                         });

// ------------------------------------------------------------ size and space

TEST_F(FileIoTest, SpaceIsChargedPerClusterAndTheSizeCommittedAtClose) {
    const auto &data = card.folder("DATA");
    const Bytes content = pattern(300000, 3);
    int fd = CL_Marl_File_Open(d(), "/DATA/three_clusters.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space()) << "creating charges nothing";
    ASSERT_EQ(CL_Marl_File_Write(d(), content.data(), int(content.size()), fd), 300000);
    // 300000 bytes need three clusters, and they are charged while the file is still open.
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - 3 * kClusterBytes);

    stFILE_INFO fi;
    // Fills the struct with a known byte, so the loop below can tell the bytes the library leaves
    // alone from those it writes.
    std::memset(&fi, 0x5C, sizeof fi);
    ASSERT_EQ(CL_Marl_Get_FileInfo(d(), fd, &fi), 0);
    EXPECT_EQ(info_name(fi), "three_clusters.bin");
    EXPECT_EQ(info_fd(fi), fd);
    EXPECT_EQ(info_size(fi), 300000u) << "the size grows while the file is written";
    // Bytes 106 to 127 belong to the caller: the call must not clear or fill them.
    for (size_t b = 106; b < 128; ++b)
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(&fi)[b], 0x5C) << "caller byte " << b;

    EXPECT_EQ(decode_entry(card.read_entry(data, 0)).value().size, 0u) << "nothing committed before the close";
    // Until the close, the third cluster's FAT entry reads 0, the same value as a free cluster.
    // That is the state the power loss tests further down start from.
    EXPECT_EQ(card.fat(data.fc_start + 2), 0u) << "the last cluster is marked at close";

    log.clear();
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);
    EXPECT_EQ(decode_entry(card.read_entry(data, 0)).value().size, 300000u);
    EXPECT_EQ(card.chain(data.fc_start), (std::vector<uint32_t>{data.fc_start, data.fc_start + 1, data.fc_start + 2}));
    EXPECT_EQ(card.fat(data.fc_start + 2), kEoc);
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - 3 * kClusterBytes);

    remount();
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - 3 * kClusterBytes);
    // Each folder has its own space, so writing to DATA takes nothing from PHOTO.
    EXPECT_EQ(dir_info(d(), "PHOTO").free, card.folder("PHOTO").total_space());
}

// The entry names a first cluster even when nothing was written, but that cluster's FAT entry
// stays 0 and no space is charged. A first cluster in an entry therefore doesn't prove that the
// file owns it.
TEST_F(FileIoTest, ClosingAnUnwrittenFileLeavesAnEmptyEntry) {
    const auto &data = card.folder("DATA");
    int fd = CL_Marl_File_Open(d(), "/DATA/never_written.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);
    auto e = decode_entry(card.read_entry(data, 0));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->size, 0u);
    EXPECT_EQ(card.fat(e->first_cluster), 0u);
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space());
    auto listed = list_files(d(), "DATA");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(info_size(listed[0]), 0u);
}

TEST_F(FileIoTest, ZeroByteTransfersDoNothing) {
    int fd = CL_Marl_File_Open(d(), "/DATA/zero_byte_calls.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    uint8_t b = 0;
    EXPECT_EQ(CL_Marl_File_Write(d(), &b, 0, fd), 0);
    // A write of no bytes must not allocate the first cluster; one that did would show here as
    // 131072 bytes less.
    EXPECT_EQ(dir_info(d(), "DATA").free, card.folder("DATA").total_space());
    // The handle still works after the empty write, and the real data starts at position 0.
    ASSERT_EQ(CL_Marl_File_Write(d(), "abc", 3, fd), 3);
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);
    fd = CL_Marl_File_Open(d(), "/DATA/zero_byte_calls.bin", "r", 0, 0, 0);
    EXPECT_EQ(CL_Marl_File_Read(d(), &b, 0, fd), 0);
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), 0);
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);
}

// ------------------------------------------------------------ opening

TEST_F(FileIoTest, OpeningRules) {
    ASSERT_NE(put_file(d(), "DATA", "existing_file.bin", pattern(5000, 4)), -1);

    // The same file opened twice for reading is one handle with one position.
    int a = CL_Marl_File_Open(d(), "/DATA/existing_file.bin", "r", 0, 0, 0);
    int b = CL_Marl_File_Open(d(), "/DATA/existing_file.bin", "rb", 0, 0, 0);
    ASSERT_NE(a, -1);
    EXPECT_EQ(b, a);
    Bytes buf(10);
    ASSERT_EQ(CL_Marl_File_Read(d(), buf.data(), 10, a), 10);
    // Ten bytes were read through `a`, and `b` reports the new position because both are the same
    // number.
    EXPECT_EQ(CL_Marl_File_Tell(d(), b), 10);
    // Opens are not counted: one close ends the handle for both openers, so the second close finds
    // nothing and returns -1.
    EXPECT_EQ(CL_Marl_File_Close(d(), a), 0);
    log.clear();
    EXPECT_EQ(CL_Marl_File_Close(d(), b), -1);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Close, get_file_open_file_list failed\n")) << log.dump();

    // No overwriting.
    log.clear();
    // The refused open must leave the file as it was, which the listing and the read-back below
    // confirm.
    EXPECT_EQ(CL_Marl_File_Open(d(), "/DATA/existing_file.bin", "w", 0, 0, 0), -1);
    EXPECT_TRUE(log.has("[INFO]CL_Marl_File_Open, find_file_object for writing, same file existed\n")) << log.dump();
    EXPECT_EQ(list_names(d(), "DATA"), std::vector<std::string>{"existing_file.bin"});
    auto back = get_file(d(), "DATA", "existing_file.bin");
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == pattern(5000, 4));

    // Missing files and folders.
    log.clear();
    EXPECT_EQ(CL_Marl_File_Open(d(), "/DATA/not_there_file.bin", "r", 0, 0, 0), -1);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Open for read, find_file_object failed\n")) << log.dump();
    EXPECT_EQ(CL_Marl_File_Open(d(), "/PHOTO/existing_file.bin", "r", 0, 0, 0), -1) << "files live in one folder";
    log.clear();
    EXPECT_EQ(CL_Marl_File_Open(d(), "/NOPE/existing_file.bin", "r", 0, 0, 0), -1);
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Open, get_folder_object failed\n")) << log.dump();
    EXPECT_EQ(CL_Marl_File_Open(d(), "/NOPE/new_file_name.bin", "w", 0, 0, 0), -1);
    // Folder names are case-sensitive: /data does not find DATA.
    EXPECT_EQ(CL_Marl_File_Open(d(), "/data/existing_file.bin", "r", 0, 0, 0), -1);

    // The same name may exist in another folder.
    EXPECT_NE(put_file(d(), "PHOTO", "existing_file.bin", pattern(10, 5)), -1);

    // A file being written is opened for reading through its writing handle.
    int w = CL_Marl_File_Open(d(), "/DATA/being_written.bin", "w", 0, 0, 0);
    ASSERT_NE(w, -1);
    ASSERT_EQ(CL_Marl_File_Write(d(), "abcdef", 6, w), 6);
    // The read open returns `w` itself, so there is only one handle to close.
    EXPECT_EQ(CL_Marl_File_Open(d(), "/DATA/being_written.bin", "r", 0, 0, 0), w);
    EXPECT_EQ(CL_Marl_File_Close(d(), w), 0);
}

// ------------------------------------------------------------ positioning

struct SeekCase {
    // Serves as the test's name and also selects the additional log checks in MovesThePosition,
    // which compare it as text. Renaming SetToTheSizeFails or PastTheLastCluster here means
    // changing it there too.
    const char *label;
    uint32_t size;
    int pre_read; // bytes read before the seek
    int origin;
    int offset;
    // Not enough to tell failure from success: SetToTheSizeFails and SetNegativeIsZero both return
    // 0, but the first leaves the position at 5 and the second moves it to 0. Hence the separate
    // `position`.
    int expected; // Seek's result
    int position; // Tell afterwards
    int read_len;
    int read_result; // bytes a read returns from there
};

// Origin 0 counts from the start, 1 from the current position, 2 from the end; only the low byte
// counts, so 0x102 acts as 2. Results below zero become 0. Seeking to the size fails from the
// start but works from the end: EndZero lands on 300000 and can still read 393216 - 300000 = 93216
// bytes. CurrentForward goes from 1000 by 500 to 1500, while origin 7 ignores the 1000 and lands
// on 123. Counting from the current position may even pass the chain, where a read returns 0.
std::vector<SeekCase> seek_cases() {
    return {
        {"SetStart", 300000, 100, 0, 0, 0, 0, 10, 10},
        {"SetAcrossAClusterBoundary", 300000, 0, 0, 131000, 131000, 131000, 200, 200},
        {"SetLastByte", 300000, 0, 0, 299999, 299999, 299999, 1, 1},
        {"SetToTheSizeFails", 300000, 5, 0, 300000, 0, 5, 5, 5},
        {"SetNegativeIsZero", 300000, 5, 0, -5, 0, 0, 10, 10},
        {"EndZero", 300000, 0, 2, 0, 300000, 300000, 200000, 3 * 131072 - 300000},
        {"EndZeroOnWholeClusters", 262144, 0, 2, 0, 262144, 262144, 100, 0},
        {"EndBack", 300000, 0, 2, -10, 299990, 299990, 10, 10},
        {"EndBeforeTheStartIsZero", 300000, 0, 2, -400000, 0, 0, 10, 10},
        {"CurrentForward", 300000, 1000, 1, 500, 1500, 1500, 100, 100},
        {"CurrentBackBeforeTheStartIsZero", 300000, 1000, 1, -5000, 0, 0, 10, 10},
        {"OriginIsItsLowByte", 300000, 0, 0x102, -10, 299990, 299990, 10, 10},
        {"UnknownOriginCountsFromTheStart", 300000, 1000, 7, 123, 123, 123, 10, 10},
        {"PastTheLastCluster", 300000, 0, 1, 1000000, 1000000, 1000000, 10, 0},
    };
}

class SeekTest : public FileIoTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTest, MovesThePosition) {
    const SeekCase &c = GetParam();
    const Bytes content = pattern(c.size, 11);
    ASSERT_NE(put_file(d(), "DATA", "seek_target_file.bin", content), -1);
    int fd = CL_Marl_File_Open(d(), "/DATA/seek_target_file.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    // Large enough for both the read before the seek and the one after it, and never empty.
    Bytes buf(std::max(c.pre_read, c.read_len) + 16);
    if (c.pre_read) {
        ASSERT_EQ(CL_Marl_File_Read(d(), buf.data(), c.pre_read, fd), c.pre_read);
    }

    log.clear();
    // Seek's result and Tell are checked separately, because after a refused seek they differ: 0
    // is returned and the position stays.
    EXPECT_EQ(CL_Marl_File_Seek(d(), fd, c.origin, c.offset), c.expected);
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), c.position);
    if (std::string(c.label) == "SetToTheSizeFails") {
        EXPECT_TRUE(log.has("[ERROR]seek_file, SEEK_SET offset over the file length, offset:300000\n")) << log.dump();
        EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Seek, seek_file failed, ret:-1\n")) << log.dump();
    }
    if (std::string(c.label) == "PastTheLastCluster") {
        EXPECT_TRUE(log.has("[INFO]setup_file_pos_on_cluster_pos, start cluster have to be registered\n"))
            << log.dump();
    }

    // Shows that the position is really used for the transfer and not merely reported by Tell.
    int n = CL_Marl_File_Read(d(), buf.data(), c.read_len, fd);
    EXPECT_EQ(n, c.read_result);
    // Bytes up to the size are the file's; beyond it the cluster's leftovers.
    const int64_t from = c.position;
    // Counts how many of the bytes read belong to the file. EndBack reads 10 at 299990, so all 10
    // are compared; EndZero starts at the size, so none are; past the last cluster the difference
    // is negative and is raised to 0, so the content is not indexed out of range.
    const int64_t within = std::max<int64_t>(0, std::min<int64_t>(n, int64_t(c.size) - from));
    for (int64_t i = 0; i < within; ++i)
        ASSERT_EQ(buf[size_t(i)], content[size_t(from + i)]) << "byte " << from + i;
    if (n >= 0) {
        EXPECT_EQ(CL_Marl_File_Tell(d(), fd), c.read_result ? c.position + n : c.position);
    }
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeekTest, ::testing::ValuesIn(seek_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

// The file fills exactly two clusters, so the end of its data is also the end of its chain and no
// leftover bytes follow.
TEST_F(FileIoTest, ReadingAtTheEndOfTheChainKeepsReturningZero) {
    ASSERT_NE(put_file(d(), "DATA", "whole_clusters.bin", pattern(262144, 12)), -1);
    int fd = CL_Marl_File_Open(d(), "/DATA/whole_clusters.bin", "r", 0, 0, 0);
    Bytes buf(262144 + 100);
    log.clear();
    // 262244 bytes are asked for and 262144 come back: running into the end gives a short count,
    // not -1, even though the library logs it as an error.
    EXPECT_EQ(CL_Marl_File_Read(d(), buf.data(), int(buf.size()), fd), 262144);
    EXPECT_EQ(log.starting_with("[ERROR]read_file, EOC:").size(), 1u) << log.dump();
    EXPECT_EQ(CL_Marl_File_Read(d(), buf.data(), 100, fd), 0);
    EXPECT_EQ(CL_Marl_File_Read(d(), buf.data(), 100, fd), 0);
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), 262144);
    // Going back still works.
    EXPECT_EQ(CL_Marl_File_Seek(d(), fd, 0, 131072), 131072);
    ASSERT_EQ(CL_Marl_File_Read(d(), buf.data(), 4, fd), 4);
    Bytes want = pattern(262144, 12);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 4, want.begin() + 131072));
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);
}

// A new write handle has no position, so Tell gives -1. A seek in that state returns 0 and puts
// the position at 0, whatever offset was asked for, so the first write always starts the file at
// its beginning.
TEST_F(FileIoTest, WriteHandleHasNoPositionBeforeItsFirstWrite) {
    int fd = CL_Marl_File_Open(d(), "/DATA/positioned_later.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), -1);
    EXPECT_EQ(CL_Marl_File_Seek(d(), fd, 0, 100), 0) << "the request is not applied";
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), 0);
    const Bytes content = pattern(1000, 13);
    ASSERT_EQ(CL_Marl_File_Write(d(), content.data(), 1000, fd), 1000);
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), 1000);
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);
    auto back = get_file(d(), "DATA", "positioned_later.bin");
    ASSERT_TRUE(back.has_value());
    // The content matches from its first byte, so the earlier seek to 100 left no gap.
    EXPECT_TRUE(*back == content);

    fd = CL_Marl_File_Open(d(), "/DATA/end_seek_first.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    // An end-relative seek before the first write behaves the same way: offset 50 is dropped and
    // the position is 0.
    EXPECT_EQ(CL_Marl_File_Seek(d(), fd, 2, 50), 0);
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), 0);
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);
}

// The first write of 200000 bytes takes two clusters. The seek goes to 131077, five bytes into the
// second, and the next 131072 bytes end at 262149, five bytes into a third. The second write thus
// replaces bytes 131077 to 199999, continues past the old end and has to add a cluster.
TEST_F(FileIoTest, WritingAfterASeekBackOverwritesAndExtends) {
    const auto &data = card.folder("DATA");
    const Bytes first = pattern(200000, 21), second = pattern(131072, 22);
    int fd = CL_Marl_File_Open(d(), "/DATA/rewritten_file.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(CL_Marl_File_Write(d(), first.data(), int(first.size()), fd), 200000);
    ASSERT_EQ(CL_Marl_File_Seek(d(), fd, 0, 131077), 131077);
    ASSERT_EQ(CL_Marl_File_Write(d(), second.data(), int(second.size()), fd), 131072);
    EXPECT_EQ(CL_Marl_File_Tell(d(), fd), 262149);
    // Only the added cluster is charged by the second write; the overwritten part keeps the one it
    // had.
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - 3 * kClusterBytes);
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);

    // The expected file is the first 131077 bytes of `first` followed by all of `second`; the rest
    // of `first` is gone.
    Bytes want(first.begin(), first.begin() + 131077);
    want.insert(want.end(), second.begin(), second.end());
    auto back = get_file(d(), "DATA", "rewritten_file.bin");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->size(), 262149u);
    EXPECT_TRUE(*back == want);
    EXPECT_EQ(card.chain(data.fc_start).size(), 3u);
    EXPECT_TRUE(card.file_bytes(data.fc_start, 262149) == want);

    // Appending: reopening for writing is refused, so append through a
    // handle that stays open, after seeking to its end.
    fd = CL_Marl_File_Open(d(), "/DATA/appended_later.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(CL_Marl_File_Write(d(), first.data(), 1000, fd), 1000);
    // Moves away from the end first, so that the next seek has to find it again at 1000, the
    // number of bytes written so far. The file isn't closed yet, so this size can't come from its
    // entry on the card.
    ASSERT_EQ(CL_Marl_File_Seek(d(), fd, 0, 10), 10);
    ASSERT_EQ(CL_Marl_File_Seek(d(), fd, 2, 0), 1000);
    ASSERT_EQ(CL_Marl_File_Write(d(), second.data(), 500, fd), 500);
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);
    back = get_file(d(), "DATA", "appended_later.bin");
    ASSERT_TRUE(back.has_value());
    Bytes appended(first.begin(), first.begin() + 1000);
    appended.insert(appended.end(), second.begin(), second.begin() + 500);
    EXPECT_TRUE(*back == appended);
}

// Both files grow in turns of 50000 bytes, so they ask for new clusters while the other is still
// open and its chain has no end mark. A cluster that is in use but looks free must not be given
// out twice.
TEST_F(FileIoTest, InterleavedWritersInOneFolderKeepTheirClustersApart) {
    const auto &data = card.folder("DATA");
    const Bytes a = pattern(600000, 91), b = pattern(450000, 92);
    int fa = CL_Marl_File_Open(d(), "/DATA/interleaved_a.bin", "w", 0, 0, 0);
    int fb = CL_Marl_File_Open(d(), "/DATA/interleaved_b.bin", "w", 0, 0, 0);
    ASSERT_NE(fa, -1);
    ASSERT_NE(fb, -1);
    ASSERT_NE(fa, fb);
    const size_t step = 50000;
    for (size_t done = 0; done < a.size() || done < b.size(); done += step) {
        // Each file is checked on its own because the loop runs until the longer one is done. `b`
        // is finished after nine rounds; at `done` = 500000 the unsigned b.size() - done would
        // wrap to a huge count.
        if (done < a.size()) {
            int n = int(std::min(step, a.size() - done));
            ASSERT_EQ(CL_Marl_File_Write(d(), a.data() + done, n, fa), n);
        }
        if (done < b.size()) {
            int n = int(std::min(step, b.size() - done));
            ASSERT_EQ(CL_Marl_File_Write(d(), b.data() + done, n, fb), n);
        }
    }
    ASSERT_EQ(CL_Marl_File_Close(d(), fa), 0);
    ASSERT_EQ(CL_Marl_File_Close(d(), fb), 0);
    // 600000 bytes need five clusters and 450000 need four.
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - uint64_t(5 + 4) * kClusterBytes);

    auto ea = decode_entry(card.read_entry(data, 0)), eb = decode_entry(card.read_entry(data, 1));
    ASSERT_TRUE(ea && eb);
    auto ca = card.chain(ea->first_cluster), cb = card.chain(eb->first_cluster);
    EXPECT_EQ(ca.size(), 5u);
    EXPECT_EQ(cb.size(), 4u);
    // Looks at the chains directly, so a shared cluster is found and named even before the
    // contents are compared.
    for (uint32_t c : ca)
        EXPECT_EQ(std::count(cb.begin(), cb.end(), c), 0) << "cluster " << c << " in both files";
    EXPECT_TRUE(card.file_bytes(ea->first_cluster, uint32_t(a.size())) == a);
    EXPECT_TRUE(card.file_bytes(eb->first_cluster, uint32_t(b.size())) == b);
    remount();
    auto back_a = get_file(d(), "DATA", "interleaved_a.bin"), back_b = get_file(d(), "DATA", "interleaved_b.bin");
    ASSERT_TRUE(back_a && back_b);
    EXPECT_TRUE(*back_a == a);
    EXPECT_TRUE(*back_b == b);
}

// Puts a write handle far behind its single cluster and writes there. Both refusing the write and
// extending the file are accepted; what is fixed is that the neighbour keeps its cluster and its
// bytes and that the space adds up.
TEST_F(FileIoTest, WritingPastTheChainNeverTouchesAnotherFile) {
    const auto &data = card.folder("DATA");
    const Bytes other = pattern(131072, 71);
    ASSERT_NE(put_file(d(), "DATA", "neighbour_file.bin", other), -1);

    int fd = CL_Marl_File_Open(d(), "/DATA/sought_too_far.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(CL_Marl_File_Write(d(), pattern(1000, 72).data(), 1000, fd), 1000);
    // 1000 + 300000 = 301000, which falls in the third cluster of a file that has only one.
    ASSERT_EQ(CL_Marl_File_Seek(d(), fd, 1, 300000), 301000);
    const int written = CL_Marl_File_Write(d(), "0123456789", 10, fd);
    EXPECT_TRUE(written == -1 || written == 10) << written;
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);

    auto neighbour = decode_entry(card.read_entry(data, 0));
    auto far = decode_entry(card.read_entry(data, 1));
    ASSERT_TRUE(neighbour && far);
    // Still one cluster long: the neighbour's chain has not been linked on to anything.
    EXPECT_EQ(card.chain(neighbour->first_cluster), std::vector<uint32_t>{neighbour->first_cluster});
    EXPECT_TRUE(card.file_bytes(neighbour->first_cluster, 131072) == other);
    for (uint32_t c : card.chain(far->first_cluster))
        EXPECT_NE(c, neighbour->first_cluster);
    if (written == 10) {
        // Extended up to the position: the ten bytes are where they belong.
        auto back = get_file(d(), "DATA", "sought_too_far.bin");
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->size(), 301010u);
        EXPECT_EQ(std::string(back->end() - 10, back->end()), "0123456789");
    }

    // Whatever happened is accounted for: after a remount the free space
    // matches the clusters the two files hold.
    const size_t held = card.chain(neighbour->first_cluster).size() + card.chain(far->first_cluster).size();
    remount();
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - held * kClusterBytes);
    auto back = get_file(d(), "DATA", "neighbour_file.bin");
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == other);
}

// ------------------------------------------------------------ limits

TEST_F(FileIoTest, FileHoldsAtMost256MiB) {
    const auto &data = card.folder("DATA");
    constexpr size_t kChunk = 8 * kMiB;
    constexpr size_t kChunks = 32; // 256 MiB
    Bytes chunk = pattern(kChunk, 31);
    int fd = CL_Marl_File_Open(d(), "/DATA/largest_possible.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    for (size_t i = 0; i < kChunks; ++i) {
        put32(chunk.data(), uint32_t(i)); // each chunk distinct
        ASSERT_EQ(CL_Marl_File_Write(d(), chunk.data(), int(kChunk), fd), int(kChunk)) << "chunk " << i << log.dump();
    }
    log.clear();
    uint8_t one = 0xEE;
    // The limit is exact: the write that reached 256 MiB succeeded, and a single byte beyond it is
    // refused.
    EXPECT_EQ(CL_Marl_File_Write(d(), &one, 1, fd), -1);
    EXPECT_TRUE(log.has("[ERROR]write_file, file size is over limit\n")) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Write, write_file failed, ret:-1\n")) << log.dump();
    // The refused write must not spoil the handle: the close still commits the full size, with
    // neither an additional byte nor an additional cluster.
    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);

    const uint32_t full = uint32_t(kChunk * kChunks);
    auto listed = list_files(d(), "DATA");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(info_size(listed[0]), full);
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - 2048ull * kClusterBytes);
    auto chain = card.chain(data.fc_start);
    EXPECT_EQ(chain.size(), 2048u);
    EXPECT_EQ(card.fat(chain.back()), kEoc);

    // The last cluster read back through the library.
    fd = CL_Marl_File_Open(d(), "/DATA/largest_possible.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(CL_Marl_File_Seek(d(), fd, 2, -int(kClusterBytes)), int(full - kClusterBytes));
    // One byte more than the last cluster holds, to show that the read stops at the end of the
    // chain. That spare byte is left out of the comparison by tail.end() - 1.
    Bytes tail(kClusterBytes + 1);
    EXPECT_EQ(CL_Marl_File_Read(d(), tail.data(), int(tail.size()), fd), int(kClusterBytes));
    put32(chunk.data(), uint32_t(kChunks - 1));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end() - 1, chunk.end() - kClusterBytes));
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);
}

// ------------------------------------------------------------ power loss

enum class Interruption { DeviceClose, LibraryStop };

class NeverClosedTest : public FileIoTest, public ::testing::WithParamInterface<Interruption> {};

// Leaves a written file without its close, in two ways, and follows the recovery in its two steps.
// The mount repairs the chain but keeps the size at 0; the first open for reading then gives the
// file a size. The true 300000 was never stored, so the size can only be the clusters in the chain
// times 131072.
TEST_P(NeverClosedTest, NewestFileIsRepairedAndRecoveredWithWholeClusters) {
    const auto &data = card.folder("DATA");
    const Bytes content = pattern(300000, 41);
    int fd = CL_Marl_File_Open(d(), "/DATA/power_was_lost.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(CL_Marl_File_Write(d(), content.data(), int(content.size()), fd), 300000);

    // Either way CL_Marl_File_Close is never called for `fd`. Both must leave the card in the same
    // state, which the checks after the branch rely on.
    if (GetParam() == Interruption::DeviceClose) {
        ASSERT_EQ(dev->close(), 0);
    } else {
        fresh_session();
        dev->close(); // the descriptor went with the stop
    }
    EXPECT_EQ(decode_entry(card.read_entry(data, 0)).value().size, 0u);
    EXPECT_EQ(card.fat(data.fc_start + 2), 0u) << "the chain is still open";

    log.clear();
    dev = std::make_unique<Device>(card.path);
    ASSERT_EQ(dev->open(), 0) << log.dump();
    auto listed = list_files(d(), "DATA");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(info_name(listed[0]), "power_was_lost.bin");
    EXPECT_EQ(info_size(listed[0]), 0u);

    // The mount closed the newest file's chain and counted it.
    char repair[160];
    // The third cluster, fc_start + 2, is where the chain breaks off: its FAT entry is 0 where an
    // end mark should be, so the expected line carries its number and a next cluster of 0.
    std::snprintf(repair, sizeof repair,
                  "[INFO]construct_file_cluster_chain, meet free cluster before EOC, clus_no:0x%x, next_clus:0x0\n",
                  data.fc_start + 2);
    EXPECT_TRUE(log.has(repair)) << log.dump();
    EXPECT_TRUE(log.has("[INFO]setup_folder_fat_entry, file's FAT table has been update, have to rescan\n"))
        << log.dump();
    EXPECT_FALSE(log.starting_with("[INFO]").empty());
    // Accepts any [INFO] line with the file's name in it, so the wording of the report is left
    // open, unlike the exact lines checked above.
    bool named = false;
    for (const auto &l : log.starting_with("[INFO]"))
        named = named || l.find("power_was_lost.bin") != std::string::npos;
    EXPECT_TRUE(named) << "the uncommitted file is reported" << log.dump();
    EXPECT_EQ(card.fat(data.fc_start + 2), kEoc);
    EXPECT_EQ(decode_entry(card.read_entry(data, 0)).value().size, 0u) << "the mount commits nothing";
    // The three clusters count as used although the listing shows a size of 0, so free space can't
    // be derived from the listed sizes.
    EXPECT_EQ(dir_info(d(), "DATA").free, data.total_space() - 3 * kClusterBytes);

    // Opening it for reading commits it with a whole-cluster size.
    log.clear();
    // Three clusters make 3 * 131072 = 393216 bytes. The first 300000 are the data written; the
    // remaining 93216 are just the rest of the last cluster, so a recovered file can be longer
    // than what was saved.
    fd = CL_Marl_File_Open(d(), "/DATA/power_was_lost.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1) << log.dump();
    EXPECT_TRUE(log.has(
        "[INFO]CL_Marl_File_Open, recover not committed file, file_name:power_was_lost.bin, file_size:393216\n"))
        << log.dump();
    stFILE_INFO fi;
    ASSERT_EQ(CL_Marl_Get_FileInfo(d(), fd, &fi), 0);
    EXPECT_EQ(info_size(fi), 393216u);
    Bytes back(300000);
    ASSERT_EQ(CL_Marl_File_Read(d(), back.data(), 300000, fd), 300000);
    EXPECT_TRUE(back == content);
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);
    // Opening for reading has changed the card: the entry now holds the recovered size, with no
    // write made through this handle.
    EXPECT_EQ(decode_entry(card.read_entry(data, 0)).value().size, 393216u);

    remount();
    listed = list_files(d(), "DATA");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(info_size(listed[0]), 393216u);
    log.clear();
    fd = CL_Marl_File_Open(d(), "/DATA/power_was_lost.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    // The size was committed the first time, so after a remount the file opens like any other and
    // is not recovered again.
    EXPECT_TRUE(log.starting_with("[INFO]CL_Marl_File_Open, recover not committed file").empty());
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, NeverClosedTest,
                         ::testing::Values(Interruption::DeviceClose, Interruption::LibraryStop), [](const auto &info) {
                             // Turns the enum value into the test's name; without this, GoogleTest
                             // would number the cases.
                             return std::string(info.param == Interruption::DeviceClose ? "DeviceClose"
                                                                                        : "LibraryStop");
                         });

// The same loss, but with a newer file created and closed after the abandoned one, so the damaged
// chain belongs to an entry that is not the last in the folder.
TEST_F(FileIoTest, OlderUncommittedFileIsRepairedWhenOpened) {
    const auto &data = card.folder("DATA");
    const Bytes content = pattern(300000, 42);
    int fd = CL_Marl_File_Open(d(), "/DATA/left_open_older.bin", "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(CL_Marl_File_Write(d(), content.data(), int(content.size()), fd), 300000);
    ASSERT_NE(put_file(d(), "DATA", "closed_newer_file.bin", pattern(10, 43)), -1);
    remount();

    auto listed = list_files(d(), "DATA");
    ASSERT_EQ(listed.size(), 2u);
    // The repaired chain doesn't give the older file a size yet; that waits for the open below.
    EXPECT_EQ(info_size(listed[0]), 0u);
    EXPECT_EQ(info_size(listed[1]), 10u);
    // Not only the newest: left open, its last cluster would count as free
    // and could be handed to another file while its entry still reaches it.
    EXPECT_EQ(card.fat(data.fc_start + 2), kEoc) << "the mount closes every chain a power cut left open";

    fd = CL_Marl_File_Open(d(), "/DATA/left_open_older.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1) << log.dump();
    EXPECT_EQ(card.fat(data.fc_start + 2), kEoc);
    stFILE_INFO fi;
    ASSERT_EQ(CL_Marl_Get_FileInfo(d(), fd, &fi), 0);
    // Three whole clusters again, just as for the newest file.
    EXPECT_EQ(info_size(fi), 393216u);
    Bytes back(300000);
    ASSERT_EQ(CL_Marl_File_Read(d(), back.data(), 300000, fd), 300000);
    EXPECT_TRUE(back == content);
    EXPECT_EQ(CL_Marl_File_Close(d(), fd), 0);
}

TEST_F(FileIoTest, FolderWithoutAFreeClusterRefusesNewFiles) {
    // Every content cluster of PHOTO in use, though no file owns them.
    ASSERT_EQ(dev->close(), 0);
    const auto &photo = card.folder("PHOTO");
    Image img = card.image();
    // A FAT entry takes four bytes, so this covers exactly the entries of PHOTO's content clusters
    // and no other folder's.
    Bytes fat = img.read(card.fat_offset(photo.fc_start), size_t(photo.fc_clusters) * 4);
    // An end mark in each entry makes every cluster look like a complete one-cluster chain, so
    // none is free, although the folder has no files.
    for (uint32_t k = 0; k < photo.fc_clusters; ++k)
        put32(&fat[size_t(k) * 4], kEoc);
    img.write(card.fat_offset(photo.fc_start), fat.data(), fat.size());
    dev = std::make_unique<Device>(card.path);
    ASSERT_EQ(dev->open(), 0) << log.dump();

    log.clear();
    // The open itself fails, before any write: creating a file already needs a free cluster to
    // name as its first.
    EXPECT_EQ(CL_Marl_File_Open(d(), "/PHOTO/no_room_at_all.jpg", "w", 0, 0, 0), -1);
    EXPECT_TRUE(log.has("[ERROR]find_free_fcon_fat_entry, doesn't find free fat entry, folder:PHOTO\n")) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]create_file, find_free_fcon_fat_entry failed, fat is full, ret:37\n")) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_File_Open, create_file_entry failed\n")) << log.dump();
    // The failed creation must not leave an entry behind.
    EXPECT_TRUE(list_names(d(), "PHOTO").empty());
    // Other folders are not affected.
    EXPECT_NE(put_file(d(), "DATA", "still_room_here.bin", pattern(10, 1)), -1);
}

// Reads the info of a file opened for reading, including the bytes left to the caller, and then
// shows that the same handle is refused once it is closed.
TEST_F(FileIoTest, FileInfoNeedsAnOpenHandle) {
    ASSERT_NE(put_file(d(), "DATA", "info_target_file.bin", pattern(4321, 51)), -1);
    int fd = CL_Marl_File_Open(d(), "/DATA/info_target_file.bin", "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    stFILE_INFO fi;
    std::memset(&fi, 0x5C, sizeof fi);
    ASSERT_EQ(CL_Marl_Get_FileInfo(d(), fd, &fi), 0);
    EXPECT_EQ(info_name(fi), "info_target_file.bin");
    EXPECT_EQ(info_fd(fi), fd);
    // The committed size of 4321 is reported, not the whole cluster that the file takes up.
    EXPECT_EQ(info_size(fi), 4321u);
    for (size_t b = 106; b < 128; ++b)
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(&fi)[b], 0x5C) << "caller byte " << b;

    ASSERT_EQ(CL_Marl_File_Close(d(), fd), 0);
    log.clear();
    // The number was valid a moment ago; the close took it off the list of open files, so the
    // lookup fails and the call returns -1.
    EXPECT_EQ(CL_Marl_Get_FileInfo(d(), fd, &fi), -1);
    char line[96];
    std::snprintf(line, sizeof line, "[ERROR]get_file_open_file_list, find_open_file_list failed, fd:0x%x\n",
                  unsigned(fd));
    EXPECT_TRUE(log.has(line)) << log.dump();
    EXPECT_TRUE(log.has("[ERROR]CL_Marl_Get_FileInfo, get_file_open_file_list failed\n")) << log.dump();
}

} // namespace
} // namespace cardtest
