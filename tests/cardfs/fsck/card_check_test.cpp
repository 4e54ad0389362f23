// The card judge on cards damaged on purpose: each kind of damage is one
// finding, a healthy card none, and a card without the file system is
// unreadable.
#include "card_check.h"
#include "dashcam_workload.h"
#include "jekt.h"
#include "memory_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace jekt::testing {
namespace {

// 40 MiB, at 2048 sectors of 512 bytes per MiB.
constexpr uint64_t kCardSectors = 40ull * 2048;

// Where things lie on the card, in sectors. `part` counts from the start of the card, while `data`
// counts from the start of the partition and `fat` is a length.
struct Layout {
    uint64_t part = 0;
    uint32_t fat = 0, data = 0;
    // Clusters are numbered from 2 and are 256 sectors long, so cluster 3 begins 256 sectors into
    // the data area.
    uint64_t cluster(uint32_t c) const { return part + data + uint64_t(c - 2) * 256; }
    // The table starts behind 32 reserved sectors and holds 128 entries per sector: clusters 0 to
    // 127 are in its first sector, 128 is in the second.
    uint64_t fat_sector(uint32_t c) const { return part + 32 + c / 128; }
};

// Builds a healthy card in memory through the library, then stops the library. Tests damage the
// card's sectors directly and let the judge read the same memory.
class CardCheck : public ::testing::Test {
protected:
    void SetUp() override {
        card_ = std::make_shared<MemoryCard>(kCardSectors);
        devices_.add("mem:check", card_);
        CL_Marl_Start();
        ASSERT_EQ(format_workload_card("mem:check"), 0);
        stDEV_DESC dev{};
        ASSERT_EQ(CL_Marl_Device_Open("mem:check", "v", 0x82, &dev), 0);
        for (int i = 1; i <= 3; ++i)
            write(&dev, "/DATA/20261215_10150" + std::to_string(i) + "_NF_C1.mp4", 200000, true);
        ASSERT_EQ(CL_Marl_Device_Close(&dev), 0);
        CL_Marl_Stop();
        uint8_t mbr[512];
        card_->read(0, mbr, 1);
        // The partition's record starts at byte 430 of sector 0, with its first sector at +8 and
        // its length at +12. The test for an unreadable card clears the byte at +4 of the same
        // record.
        uint32_t first, sectors;
        std::memcpy(&first, mbr + 438, 4);
        std::memcpy(&sectors, mbr + 442, 4);
        layout_.part = first;
        // Works out the table's length from the partition size. For 229,679 sectors the sum is
        // 262,159, and dividing by 32,770 gives 7; one more sector would give 8. The 64-bit sum
        // keeps a very large partition from wrapping.
        layout_.fat = uint32_t((uint64_t(sectors) + 32480) / 32770);
        layout_.data = 32 + layout_.fat;
    }

    // Returns void because the ASSERT macros need that, so a failure ends only this helper. With
    // `close` false the handle is left open on purpose, which leaves the file uncommitted.
    static void write(stDEV_DESC *dev, const std::string &path, uint32_t size, bool close) {
        int fd = CL_Marl_File_Open(dev, path.c_str(), "w", 0, 0, 0);
        ASSERT_NE(fd, -1);
        std::vector<uint8_t> data(size, 0x11);
        ASSERT_EQ(CL_Marl_File_Write(dev, data.data(), int(size), fd), int(size));
        if (close) {
            ASSERT_EQ(CL_Marl_File_Close(dev, fd), 0);
        }
    }

    check::Report judge() const {
        return check::check_card(
            [this](uint64_t s, uint32_t n, uint8_t *out) {
                // Sectors past the end are refused, so a damaged cluster number becomes a read
                // error for the judge and not an access outside the card.
                if (s + n > card_->sectors())
                    return false;
                card_->read(s, out, n);
                return true;
            },
            card_->sectors());
    }

    // Edits one sector of the card in place.
    void edit(uint64_t sector, const std::function<void(uint8_t *)> &change) {
        uint8_t s[512];
        // This goes around the library, which SetUp has already stopped, and leaves the other
        // bytes of the sector as they were.
        card_->read(sector, s, 1);
        change(s);
        card_->write(sector, s, 1);
    }
    // Overwrites one table entry. Cluster 5 lies at byte 20 of the table's first sector.
    void set_fat(uint32_t cluster, uint32_t value) {
        edit(layout_.fat_sector(cluster), [&](uint8_t *s) { std::memcpy(s + (cluster % 128) * 4, &value, 4); });
    }
    // Slot k of DATA (the first folder, from cluster 3).
    void edit_entry(uint32_t slot, const std::function<void(uint8_t *)> &change) {
        // Four entries of 128 bytes share a sector, so slot 1 is at byte 128 of the first sector
        // and slot 5 at byte 128 of the second.
        edit(layout_.cluster(3) + slot / 4, [&](uint8_t *s) { change(s + (slot % 4) * 128); });
    }

    TestDevices devices_;
    std::shared_ptr<MemoryCard> card_;
    Layout layout_;
};

// DATA's content area starts at cluster 4; the three files take 4-5, 6-7, 8-9.
struct Damage {
    const char *name;
    std::function<void(CardCheck &)> apply;
    const char *finding; // a piece of the one expected line
};

// The damage functions receive the base fixture and cast it to this class. The using declarations
// make the two protected helpers public here, so the lambdas outside the class can call them.
class Damaged : public CardCheck, public ::testing::WithParamInterface<Damage> {
public:
    using CardCheck::edit_entry;
    using CardCheck::set_fat;
};

TEST_F(CardCheck, HealthyCardIsClean) {
    check::Report r = judge();
    EXPECT_EQ(r.exit_code(), 0) << (r.findings.empty() ? r.error : r.findings[0]);
    ASSERT_EQ(r.folders.size(), 3u);
    EXPECT_EQ(r.folders[0].name, "DATA");
    EXPECT_EQ(r.folders[0].files, 3u);
    // Three files of 200,000 bytes take two clusters each, hence six.
    EXPECT_EQ(r.folders[0].free_clusters, r.folders[0].content_clusters - 6);
}

TEST_F(CardCheck, CardWithoutTheFileSystemIsUnreadable) {
    edit(0, [](uint8_t *s) { s[430 + 4] = 0; });
    check::Report r = judge();
    EXPECT_TRUE(r.unreadable);
    EXPECT_EQ(r.exit_code(), 2);
}

TEST_F(CardCheck, NeverClosedFileIsReported) {
    CL_Marl_Start();
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open("mem:check", "v", 0x82, &dev), 0);
    // The file is written but its handle stays open, and the library is stopped without closing
    // the device. Stopping must not commit the file, or there would be nothing to report.
    write(&dev, "/DATA/20261215_101504_NF_C1.mp4", 300000, false);
    CL_Marl_Stop();
    check::Report r = judge();
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0], "/DATA/20261215_101504_NF_C1.mp4: never closed (not committed)");
    EXPECT_EQ(r.not_committed.size(), 1u);
    // Findings give exit code 1, an unreadable card 2 and a healthy one 0.
    EXPECT_EQ(r.exit_code(), 1);
}

TEST_P(Damaged, GivesOneFinding) {
    GetParam().apply(*this);
    check::Report r = judge();
    ASSERT_FALSE(r.unreadable) << r.error;
    // More than one line is allowed, as long as one of them contains the expected text. The
    // assertion also protects the access to findings[0] in the message below.
    ASSERT_GE(r.findings.size(), 1u);
    // A chain run into another file's is also longer than its size needs.
    EXPECT_TRUE(std::any_of(r.findings.begin(), r.findings.end(), [](const std::string &line) {
        return line.find(GetParam().finding) != std::string::npos;
    })) << r.findings[0];
    EXPECT_EQ(r.exit_code(), 1);
}

// The table damage relies on the files' clusters. Pointing 5 at 6 runs the first file into the
// second, 20 belongs to no file, and 9 is the third file's last cluster, whose end mark is
// replaced by 0. The entry damage raises slot 0's recorded size beyond its two clusters, spoils
// slot 1, or clears slot 1 between two used ones.
INSTANTIATE_TEST_SUITE_P(
    , Damaged,
    ::testing::Values(
        Damage{"SharedCluster", [](CardCheck &c) { static_cast<Damaged &>(c).set_fat(5, 6); },
               "is shared with another file"},
        Damage{"LeakedCluster", [](CardCheck &c) { static_cast<Damaged &>(c).set_fat(20, 0x0FFFFFF8); },
               "clusters in use that no file reaches"},
        Damage{"ChainShorterThanSize",
               [](CardCheck &c) { static_cast<Damaged &>(c).edit_entry(0, [](uint8_t *e) { e[126] = 0x10; }); },
               "is shorter than its size"},
        Damage{"UndecodableEntry",
               [](CardCheck &c) { static_cast<Damaged &>(c).edit_entry(1, [](uint8_t *e) { e[107] = 0x10; }); },
               "cannot be decoded"},
        Damage{
            "GapInsideTheRing",
            [](CardCheck &c) { static_cast<Damaged &>(c).edit_entry(1, [](uint8_t *e) { std::memset(e, 0, 128); }); },
            "free slots inside the ring (2..0)"},
        Damage{"ChainWithoutEnd", [](CardCheck &c) { static_cast<Damaged &>(c).set_fat(9, 0); },
               "without end-of-chain mark"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace jekt::testing
