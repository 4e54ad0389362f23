// Where a file's bytes lie on the device: reading each run where it says,
// and the rest through the library, gives exactly what the library reads.
#include "card_image.h"
#include "device.h"
#include "library.h"

#include <cerrno>
#include <climits>
#include <functional>

namespace cardtest {
namespace {

// Asks CL_Marl_Get_FileExtents where a file's bytes lie on a card image and checks the answer in
// two ways. `extents` collects the runs; `plain` reduces them to values that are compared with an
// expected layout, while `assemble` rebuilds the file from them and compares it with known
// content. The fixture keeps the card, the cluster order, the reader and its handle for the tests.
// `place_fragmented` has to run before `open_read_only`, which opens the file it lays down, and
// before `at`, which looks up the order it fills in.
std::vector<stFILE_EXTENT> extents(stDEV_DESC *dev, int fd, uint64_t offset, uint64_t length, int max = 64) {
    // At least one element is allocated, so a max of 0 still passes a real array and tests the
    // missing room alone.
    std::vector<stFILE_EXTENT> runs(size_t(std::max(max, 1)));
    const int n = CL_Marl_Get_FileExtents(dev, fd, offset, length, runs.data(), max);
    EXPECT_GE(n, 0);
    // An error is reported above and then treated as no runs; a negative count cast to size_t
    // would ask for an enormous vector.
    runs.resize(size_t(std::max(n, 0)));
    return runs;
}

// What a reader that trusts the runs gets for the whole file: device bytes
// from the image where a run lies on it, the library's read elsewhere.
Bytes assemble(stDEV_DESC *dev, int fd, const Image &image, uint64_t size) {
    Bytes out;
    for (const stFILE_EXTENT &run : extents(dev, fd, 0, UINT64_MAX)) {
        // The bytes gathered so far are the offset at which the next run must start, so a gap or
        // an overlap fails here.
        EXPECT_EQ(run.file_offset, out.size()) << "runs follow each other";
        EXPECT_EQ(run.reserved, 0u);
        if (run.flags & JEKT_EXTENT_ON_DEVICE) {
            Bytes bytes = image.read(run.device_offset, size_t(run.length));
            out.insert(out.end(), bytes.begin(), bytes.end());
            continue;
        }
        Bytes bytes(run.length);
        // The seek moves the handle's position, so a test that checks the position must do so
        // before calling this. Only runs without the device flag get here, and their device_offset
        // is not used.
        EXPECT_EQ(CL_Marl_File_Seek(dev, fd, 0, int(run.file_offset)), int(run.file_offset));
        EXPECT_EQ(CL_Marl_File_Read(dev, bytes.data(), int(bytes.size()), fd), int(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(out.size(), size) << "the runs end at the file's size";
    return out;
}

// Every test starts with a new card image. The fragmented file and the read-only reader are set up
// on request, since some tests write their own files or replace the device opener first.
class FileExtentsTest : public CardFsTest {
protected:
    void SetUp() override {
        CardFsTest::SetUp();
        card = make_card(image_path(), data_card());
    }
    // A file of 7 clusters whose chain runs f, f+1, f+4, f+5, f+6, f+2, f+3,
    // ending 1000 bytes into its last cluster.
    void place_fragmented() {
        const auto &data = card.folder("DATA");
        first = data.fc_start;
        order = {first, first + 1, first + 4, first + 5, first + 6, first + 2, first + 3};
        place_files(card, data, {{0, kName, kSize, 1, first}});
        // Here i counts clusters in file order and order[i] says where each lies. For i = 2 the
        // third piece of the content goes to f+4, whose table entry points to f+5; for i = 6 the
        // entry of f+3 gets the end mark.
        for (size_t i = 0; i < order.size(); ++i) {
            card.set_fat(order[i], i + 1 < order.size() ? order[i + 1] : kEoc);
            // The last cluster takes only what is left of the content: kSize minus six clusters is
            // 1000 bytes.
            card.image().write(card.cluster_offset(order[i]), content.data() + i * kClusterBytes,
                               std::min<size_t>(kClusterBytes, content.size() - i * kClusterBytes));
        }
        fresh_session(); // formatting left the card open for writing
    }
    // The card read-only and the fragmented file open for reading.
    void open_read_only() {
        reader = std::make_unique<Device>(card.path);
        ASSERT_EQ(reader->open(JEKT_OPEN_READONLY), 0) << log.dump();
        fd = CL_Marl_File_Open(reader->desc(), ("/DATA/" + kName).c_str(), "r", 0, 0, 0);
        ASSERT_NE(fd, -1) << log.dump();
    }
    // The index is a position in the file, not on the card: at(2, 10) is byte 10 of cluster f+4.
    uint64_t at(size_t index, uint64_t in_cluster = 0) const { return card.cluster_offset(order[index]) + in_cluster; }

    static constexpr uint32_t kSize = 6 * kClusterBytes + 1000;
    const std::string kName = "fragmented_recording.mp4";
    const Bytes content = pattern(kSize, 5);
    Card card;
    uint32_t first = 0;
    std::vector<uint32_t> order;
    std::unique_ptr<Device> reader;
    int fd = -1;
};

// The fields of an extent that the tests compare, in the order the expected lists are written. The
// reserved field is left out here and checked in `assemble`. PrintTo lets a failed comparison show
// the numbers.
struct Stretch {
    uint64_t file_offset, length, device_offset;
    uint32_t flags;
    bool operator==(const Stretch &) const = default;
    friend void PrintTo(const Stretch &s, std::ostream *os) {
        *os << "{" << s.file_offset << ", " << s.length << ", " << s.device_offset << ", " << s.flags << "}";
    }
};

std::vector<Stretch> plain(const std::vector<stFILE_EXTENT> &runs) {
    std::vector<Stretch> out;
    for (const stFILE_EXTENT &r : runs)
        out.push_back({r.file_offset, r.length, r.device_offset, r.flags});
    return out;
}

TEST_F(FileExtentsTest, AFragmentedFileIsOneRunPerStretchOfClustersAndLeavesThePositionAlone) {
    place_fragmented();
    ASSERT_NO_FATAL_FAILURE(open_read_only());
    Device &dev = *reader;
    // Moves the position to 100, so that the read after the queries can tell whether any of them
    // disturbed it.
    Bytes head(100);
    ASSERT_EQ(CL_Marl_File_Read(dev.desc(), head.data(), 100, fd), 100);

    constexpr uint64_t C = kClusterBytes;
    constexpr uint32_t D = JEKT_EXTENT_ON_DEVICE;
    struct Case {
        const char *what;
        uint64_t offset, length;
        int max;
        std::vector<Stretch> runs;
    };
    // Neighbouring clusters merge only when they also follow each other in the file: f and f+1
    // make one run, f+4 to f+6 the next, f+2 and f+3 the last. Across the gap, C bytes from C + 7
    // take the C - 7 left in f+1 and then 7 from f+4. The tail from 6C + 10 stops at 6C + 1000,
    // which leaves 990.
    const Case cases[] = {
        {"whole file",
         0,
         UINT64_MAX,
         16,
         {{0, 2 * C, at(0), D}, {2 * C, 3 * C, at(2), D}, {5 * C, C + 1000, at(5), D}}},
        {"within a run", 100, 1000, 16, {{100, 1000, at(0, 100), D}}},
        {"across a gap", C + 7, C, 16, {{C + 7, C - 7, at(1, 7), D}, {2 * C, 7, at(2), D}}},
        {"fewer runs than asked for", 0, UINT64_MAX, 2, {{0, 2 * C, at(0), D}, {2 * C, 3 * C, at(2), D}}},
        {"the tail, cut at the size", 6 * C + 10, UINT64_MAX, 16, {{6 * C + 10, 990, at(6, 10), D}}},
        {"at the size", kSize, 10, 16, {}},
        {"past the size", kSize + C, 10, 16, {}},
        {"nothing asked for", 0, 0, 16, {}},
        {"no room", 0, UINT64_MAX, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plain(extents(dev.desc(), fd, c.offset, c.length, c.max)), c.runs);
    }
    Bytes next(100);
    ASSERT_EQ(CL_Marl_File_Read(dev.desc(), next.data(), 100, fd), 100) << "the position is where it was";
    EXPECT_TRUE(Bytes(content.begin() + 100, content.begin() + 200) == next);
    EXPECT_TRUE(assemble(dev.desc(), fd, card.image(), kSize) == content);
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
}

// A recording the power cut short: its entry has no size and its chain no
// end. Read-only, it is read at its recovered size, all of it on the device.
TEST_F(FileExtentsTest, ANeverClosedRecordingEndsAtItsRecoveredSize) {
    const Bytes written = pattern(300000, 41);
    {
        Device dev(card.path);
        ASSERT_EQ(dev.open(), 0) << log.dump();
        int fd = CL_Marl_File_Open(dev.desc(), "/DATA/power_was_lost.mp4", "w", 0, 0, 0);
        ASSERT_NE(fd, -1);
        ASSERT_EQ(CL_Marl_File_Write(dev.desc(), written.data(), int(written.size()), fd), int(written.size()));
        fresh_session(); // the power goes: nothing is closed
    }
    Device dev(card.path);
    ASSERT_EQ(dev.open(JEKT_OPEN_READONLY), 0) << log.dump();
    const int fd = CL_Marl_File_Open(dev.desc(), "/DATA/power_was_lost.mp4", "r", 0, 0, 0);
    ASSERT_NE(fd, -1) << log.dump();
    // With no size in the entry, the recovered size is whole clusters: the 300000 bytes written
    // round up to three, and the file reads on past the last byte written.
    const uint64_t recovered = 3 * kClusterBytes;
    const auto runs = extents(dev.desc(), fd, 0, UINT64_MAX);
    ASSERT_EQ(runs.size(), 1u);
    // The first recording in an empty folder starts at the folder's first cluster, and its
    // clusters follow one another, hence a single run.
    EXPECT_EQ(plain(runs)[0],
              (Stretch{0, recovered, card.cluster_offset(card.folder("DATA").fc_start), JEKT_EXTENT_ON_DEVICE}));
    auto library = get_file(dev.desc(), "DATA", "power_was_lost.mp4");
    ASSERT_TRUE(library.has_value());
    const int again = CL_Marl_File_Open(dev.desc(), "/DATA/power_was_lost.mp4", "r", 0, 0, 0);
    EXPECT_TRUE(assemble(dev.desc(), again, card.image(), recovered) == *library);
    // Only the written part has known content; what follows it in the third cluster is just
    // compared between the two ways of reading.
    EXPECT_TRUE(std::equal(written.begin(), written.end(), library->begin()));
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), again), 0);
}

// Bytes a read-only open holds in memory over the device (a repair kept
// there) differ from the device's, so those are left to the library's read.
TEST_F(FileExtentsTest, BytesKeptInMemoryOverTheDeviceAreLeftToTheLibrarysRead) {
    place_fragmented();
    ASSERT_NO_FATAL_FAILURE(open_read_only());
    Device &dev = *reader;
    // One sector in the middle of the file's fourth cluster (f+5).
    const Bytes kept(kSectorBytes, 0xA5);
    {
        auto disk = jekt::find_disk(card.path);
        ASSERT_TRUE(disk);
        // Direct access to the device goes under its io_lock, and the block ends before the
        // library is called again, so the lock is not held across those calls.
        std::lock_guard<std::mutex> io(disk->io_lock);
        ASSERT_EQ(disk->device->write_at(at(3, 4096), kept.data(), kept.size()), (long long)kept.size());
    }

    constexpr uint64_t C = kClusterBytes;
    constexpr uint32_t D = JEKT_EXTENT_ON_DEVICE;
    // One changed sector takes its whole cluster off the device list, so the middle run of three
    // clusters splits into three: f+4 on the device, f+5 with no flag and offset 0, f+6 on the
    // device again.
    EXPECT_EQ(plain(extents(dev.desc(), fd, 0, UINT64_MAX)), (std::vector<Stretch>{{0, 2 * C, at(0), D},
                                                                                   {2 * C, C, at(2), D},
                                                                                   {3 * C, C, 0, 0},
                                                                                   {4 * C, C, at(4), D},
                                                                                   {5 * C, C + 1000, at(5), D}}));
    // The image still holds the old bytes of that sector, so a run wrongly marked as on the device
    // would bring back the pattern instead of 0xA5.
    Bytes expected = content;
    std::copy(kept.begin(), kept.end(), expected.begin() + 3 * C + 4096);
    EXPECT_TRUE(assemble(dev.desc(), fd, card.image(), kSize) == expected);
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
}

// A device the library cannot hand out (here one of the test's own) has no
// offsets another open could use: every byte is read through the library.
TEST_F(FileExtentsTest, ADeviceOfAnotherKindIsReadThroughTheLibrary) {
    // Passes every call on unchanged, so reads work as before and only the type of the device
    // differs.
    class Relay final : public jekt::Device {
    public:
        explicit Relay(std::unique_ptr<jekt::Device> base) : base_(std::move(base)) {}
        long long read_at(uint64_t o, void *b, size_t n) override { return base_->read_at(o, b, n); }
        long long write_at(uint64_t o, const void *b, size_t n) override { return base_->write_at(o, b, n); }
        int geometry(uint64_t *s, uint32_t *z) override { return base_->geometry(s, z); }

    private:
        std::unique_ptr<jekt::Device> base_;
    };
    place_fragmented();
    // Puts the default opener back even when an ASSERT leaves the test early; otherwise later
    // tests would open their cards through Relay.
    struct Restore {
        ~Restore() { jekt::set_device_opener(nullptr); }
    } restore;
    jekt::set_device_opener([](const std::string &name, int *error) -> std::unique_ptr<jekt::Device> {
        auto base = jekt::open_system_device(name, error, true);
        return base ? std::make_unique<Relay>(std::move(base)) : nullptr;
    });
    ASSERT_NO_FATAL_FAILURE(open_read_only());
    Device &dev = *reader;
    // Without device offsets the breaks in the cluster chain do not matter, so the fragmented file
    // comes back as one run.
    EXPECT_EQ(plain(extents(dev.desc(), fd, 0, UINT64_MAX)), (std::vector<Stretch>{{0, kSize, 0, 0}}));
    EXPECT_TRUE(assemble(dev.desc(), fd, card.image(), kSize) == content);
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), fd), 0);
    // The reader belongs to the fixture and would outlive this body; resetting it closes the
    // device before the opener is put back.
    reader.reset();
}

TEST_F(FileExtentsTest, RefusesBadArgumentsAndFilesOpenForWriting) {
    Device dev(card.path);
    ASSERT_EQ(dev.open(), 0) << log.dump();
    ASSERT_NE(put_file(dev.desc(), "DATA", "closed_recording.mp4", pattern(1000, 3)), -1);
    const int reading = CL_Marl_File_Open(dev.desc(), "/DATA/closed_recording.mp4", "r", 0, 0, 0);
    const int writing = CL_Marl_File_Open(dev.desc(), "/DATA/being_written.mp4", "w", 0, 0, 0);
    ASSERT_NE(reading, -1);
    ASSERT_NE(writing, -1);
    stDEV_DESC none{};
    stFILE_EXTENT runs[4];
    struct Case {
        const char *what;
        stDEV_DESC *dev;
        int fd;
        stFILE_EXTENT *out;
        int max;
        int result;
    };
    // The accepted calls come first, to show that the refusals are due to the one argument
    // changed. The 1000-byte file gives one run. A null array is accepted with a max of 0, where
    // nothing can be stored, and refused with a max of 4.
    const Case cases[] = {
        {"a file open for reading", dev.desc(), reading, runs, 4, 1},
        {"no room and no array", dev.desc(), reading, nullptr, 0, 0},
        {"no descriptor", nullptr, reading, runs, 4, -1},
        {"a descriptor with nothing mounted", &none, reading, runs, 4, -1},
        {"a handle nobody opened", dev.desc(), 0x7777, runs, 4, -1},
        {"a file open for writing", dev.desc(), writing, runs, 4, -1},
        {"no array", dev.desc(), reading, nullptr, 4, -1},
        {"a negative count", dev.desc(), reading, runs, -1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CL_Marl_Get_FileExtents(c.dev, c.fd, 0, UINT64_MAX, c.out, c.max), c.result) << c.what;
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), reading), 0);
    // The same handle gave a run in the table above, so the refusal here comes from the close.
    EXPECT_EQ(CL_Marl_Get_FileExtents(dev.desc(), reading, 0, UINT64_MAX, runs, 4), -1) << "a closed handle";
    EXPECT_EQ(CL_Marl_File_Close(dev.desc(), writing), 0);
}

} // namespace
} // namespace cardtest
