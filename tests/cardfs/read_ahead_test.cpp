// Small reads of a card file go to the device as a few large requests, and
// still give exactly the bytes a read straight from the card gives: across
// the end of what was fetched, at the end of the file, after seeks, over
// clusters that do not follow each other, after a write, and not at all when
// the device fails.
#include "card_image.h"
#include "device.h"

#include <atomic>
#include <mutex>

namespace cardtest {
namespace {

constexpr uint32_t kAhead = 1u << 20; // the library's read-ahead

// The image file underneath, counting read requests and failing them all
// while pulled.
struct Probe {
    std::atomic<int> reads{0};
    std::atomic<bool> pulled{false};
};

class ProbeDevice final : public jekt::Device {
public:
    ProbeDevice(std::unique_ptr<jekt::Device> base, Probe *probe) : base_(std::move(base)), probe_(probe) {}
    long long read_at(uint64_t offset, void *buffer, size_t length) override {
        if (probe_->pulled)
            return -EIO;
        ++probe_->reads;
        return base_->read_at(offset, buffer, length);
    }
    long long write_at(uint64_t offset, const void *buffer, size_t length) override {
        return probe_->pulled ? -EIO : base_->write_at(offset, buffer, length);
    }
    int geometry(uint64_t *size_bytes, uint32_t *sector_size) override {
        return base_->geometry(size_bytes, sector_size);
    }

private:
    std::unique_ptr<jekt::Device> base_;
    Probe *probe_;
};

class ReadAheadTest : public CardFsTest {
protected:
    void SetUp() override {
        CardFsTest::SetUp();
        card = make_card(image_path(), data_card());
        const auto &data = card.folder("DATA");
        // 25 clusters in a row; then 7 clusters running f, f+1, f+4, f+5,
        // f+6, f+2, f+3 behind them. Each ends 1000 bytes into its last
        // cluster, whose other bytes (which a read past the size gives) are
        // patterned too.
        const uint32_t f = data.fc_start + 30;
        place_files(card, data, {{0, kStraight, kStraightSize, 25, data.fc_start}, {1, kBroken, kBrokenSize, 1, f}});
        std::vector<uint32_t> order = {f, f + 1, f + 4, f + 5, f + 6, f + 2, f + 3};
        for (size_t i = 0; i < order.size(); ++i)
            card.set_fat(order[i], i + 1 < order.size() ? order[i + 1] : kEoc);
        for (uint32_t i = 0; i < 25; ++i)
            card.image().write(card.cluster_offset(data.fc_start + i), straight.data() + size_t(i) * kClusterBytes,
                               kClusterBytes);
        for (size_t i = 0; i < order.size(); ++i)
            card.image().write(card.cluster_offset(order[i]), broken.data() + i * kClusterBytes, kClusterBytes);
        fresh_session(); // formatting left the card open for writing
        jekt::set_device_opener([this](const std::string &name, int *error) -> std::unique_ptr<jekt::Device> {
            auto base = jekt::open_system_device(name, error, false);
            return base ? std::make_unique<ProbeDevice>(std::move(base), &probe) : nullptr;
        });
    }
    void TearDown() override {
        dev.reset();
        jekt::set_device_opener(nullptr);
        CardFsTest::TearDown();
    }
    int open(const std::string &name, int flags = JEKT_OPEN_READONLY) {
        dev = std::make_unique<Device>(card.path);
        EXPECT_EQ(dev->open(flags), 0) << log.dump();
        return CL_Marl_File_Open(dev->desc(), ("/DATA/" + name).c_str(), "r", 0, 0, 0);
    }
    // What a read of `size` at `at` must give: up to the end of the chain.
    static Bytes expected(const Bytes &chain, uint64_t at, uint32_t size) {
        const uint64_t end = std::min<uint64_t>(chain.size(), at + size);
        return at >= end ? Bytes() : Bytes(chain.begin() + long(at), chain.begin() + long(end));
    }

    static constexpr uint32_t kStraightSize = 24 * kClusterBytes + 1000;
    static constexpr uint32_t kBrokenSize = 6 * kClusterBytes + 1000;
    const std::string kStraight = "20261215_101500_NF_C1.mp4";
    const std::string kBroken = "20261215_101600_NF_C1.mp4";
    const Bytes straight = pattern(25 * kClusterBytes, 3);
    const Bytes broken = pattern(7 * kClusterBytes, 4);
    Card card;
    Probe probe;
    std::unique_ptr<Device> dev;
};

struct Step {
    int64_t seek; // -1: carry on from the last read
    uint32_t size;
};

TEST_F(ReadAheadTest, ReadsGiveTheCardsBytesWhateverTheirOrder) {
    constexpr uint32_t C = kClusterBytes;
    struct Case {
        const char *what;
        bool broken; // the file whose clusters do not follow each other
        std::vector<Step> steps;
    };
    std::vector<Step> through, through_broken;
    for (int i = 0; i < 34; ++i)
        through.push_back({-1, 100000});
    for (int i = 0; i < 30; ++i)
        through_broken.push_back({-1, 30000});
    const Case cases[] = {
        {"small reads straight through", false, through},
        {"across the end of what was fetched", false, {{1000, 4096}, {-1, kAhead - 6000}, {-1, 8192}, {-1, 100}}},
        {"at the end of the file", false, {{kStraightSize - 5000, 4096}, {-1, 4096}, {-1, 200000}, {-1, 10}}},
        {"back after a seek", false, {{500000, 4096}, {-1, 4096}, {100, 4096}, {-1, 4096}, {499000, 9000}}},
        {"forward past what was fetched", false, {{0, 4096}, {-1, 4096}, {2 * kAhead + 17, 4096}, {-1, 4096}}},
        {"offsets off the sectors", false, {{777, 513}, {-1, 513}, {-1, 70000}, {-1, 513}}},
        {"a read as large as the read-ahead", false, {{0, 4096}, {-1, kAhead}, {-1, 4096}}},
        {"clusters out of order, straight through", true, through_broken},
        {"clusters out of order, across each gap",
         true,
         {{C + 7, 4096}, {-1, C}, {2 * C - 100, 200}, {-1, 3 * C}, {5 * C - 10, 4096}, {-1, 4096}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes &chain = c.broken ? broken : straight;
        const int fd = open(c.broken ? kBroken : kStraight);
        ASSERT_NE(fd, -1) << log.dump();
        int64_t at = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            if (s.seek >= 0) {
                ASSERT_EQ(CL_Marl_File_Seek(dev->desc(), fd, 0, int(s.seek)), int(s.seek));
                at = s.seek;
            }
            Bytes got(s.size);
            const int n = CL_Marl_File_Read(dev->desc(), got.data(), int(s.size), fd);
            ASSERT_GE(n, 0);
            got.resize(size_t(n));
            ASSERT_TRUE(got == expected(chain, uint64_t(at), s.size)) << "at " << at << ", " << n << " bytes";
            at += n;
            EXPECT_EQ(CL_Marl_File_Tell(dev->desc(), fd), int(at));
        }
        EXPECT_EQ(CL_Marl_File_Close(dev->desc(), fd), 0);
        ASSERT_EQ(dev->close(), 0);
    }
}

// A player reads 32 KiB at a time; a slow card answers each request only
// after a delay of its own, so they must reach it as few large ones.
TEST_F(ReadAheadTest, SmallReadsReachTheDeviceAsFewLargeRequests) {
    const int fd = open(kStraight);
    ASSERT_NE(fd, -1) << log.dump();
    const int before = probe.reads;
    Bytes piece(32768);
    int64_t done = 0;
    while (done < kStraightSize) {
        const int n = CL_Marl_File_Read(dev->desc(), piece.data(), int(piece.size()), fd);
        ASSERT_GT(n, 0);
        done += n;
    }
    const int stretches = int((kStraightSize + kAhead - 1) / kAhead);
    EXPECT_LE(probe.reads - before, stretches + 2) << "for " << done / 32768 << " reads";
}

TEST_F(ReadAheadTest, AWriteIsReadBackAfterTheBytesItReplaced) {
    dev = std::make_unique<Device>(card.path);
    ASSERT_EQ(dev->open(), 0) << log.dump();
    const int fd = CL_Marl_File_Open(dev->desc(), "/DATA/20261215_101700_NF_C1.mp4", "w", 0, 0, 0);
    ASSERT_NE(fd, -1) << log.dump();
    const Bytes first = pattern(300000, 7), second = pattern(8192, 8);
    ASSERT_EQ(CL_Marl_File_Write(dev->desc(), first.data(), int(first.size()), fd), int(first.size()));
    struct Read {
        int at;
        uint32_t size;
        Bytes want;
    };
    auto check = [&](const Read &r) {
        ASSERT_EQ(CL_Marl_File_Seek(dev->desc(), fd, 0, r.at), r.at);
        Bytes got(r.size);
        ASSERT_EQ(CL_Marl_File_Read(dev->desc(), got.data(), int(r.size), fd), int(r.size));
        EXPECT_TRUE(got == r.want) << "at " << r.at;
    };
    check({0, 4096, Bytes(first.begin(), first.begin() + 4096)});
    check({4096, 4096, Bytes(first.begin() + 4096, first.begin() + 8192)});
    ASSERT_EQ(CL_Marl_File_Seek(dev->desc(), fd, 0, 0), 0);
    ASSERT_EQ(CL_Marl_File_Write(dev->desc(), second.data(), int(second.size()), fd), int(second.size()));
    check({4096, 4096, Bytes(second.begin() + 4096, second.end())});
    check({0, 8192, second});
    check({8192, 4096, Bytes(first.begin() + 8192, first.begin() + 12288)});
    EXPECT_EQ(CL_Marl_File_Close(dev->desc(), fd), 0);
}

TEST_F(ReadAheadTest, AFailingDeviceGivesTheErrorAndNeverOldBytes) {
    const int fd = open(kStraight);
    ASSERT_NE(fd, -1) << log.dump();
    Bytes got(32768);
    ASSERT_EQ(CL_Marl_File_Read(dev->desc(), got.data(), 32768, fd), 32768);
    ASSERT_EQ(CL_Marl_File_Read(dev->desc(), got.data(), 32768, fd), 32768); // fetches 1 MiB from here
    probe.pulled = true;
    // Bytes fetched before the card went are the card's bytes still.
    ASSERT_EQ(CL_Marl_File_Read(dev->desc(), got.data(), 32768, fd), 32768);
    EXPECT_TRUE(got == expected(straight, 65536, 32768));
    struct Case {
        const char *what;
        int64_t at;
        uint32_t size;
    };
    const Case cases[] = {
        {"partly fetched", 32768 + kAhead - 1000, 4096},
        {"carrying on beyond it", 32768 + kAhead, 4096},
        {"after a jump", 3 * kAhead, 4096},
        {"larger than the read-ahead", 0, kAhead + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(CL_Marl_File_Seek(dev->desc(), fd, 0, int(c.at)), int(c.at));
        Bytes buffer(c.size, 0xEE);
        EXPECT_EQ(CL_Marl_File_Read(dev->desc(), buffer.data(), int(c.size), fd), -1);
        EXPECT_EQ(CL_Marl_File_Read(dev->desc(), buffer.data(), int(c.size), fd), -1) << "and again";
    }
    probe.pulled = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", the card back");
        ASSERT_EQ(CL_Marl_File_Seek(dev->desc(), fd, 0, int(c.at)), int(c.at));
        Bytes buffer(c.size);
        ASSERT_EQ(CL_Marl_File_Read(dev->desc(), buffer.data(), int(c.size), fd), int(c.size));
        EXPECT_TRUE(buffer == expected(straight, uint64_t(c.at), c.size));
    }
    EXPECT_EQ(CL_Marl_File_Close(dev->desc(), fd), 0);
}

} // namespace
} // namespace cardtest
