// Copies of card files through the card library, on a card reader that fails
// on command: a read error in the middle of a file leaves no file on the PC.
#include "backup_test_util.h"
#include "card_file_source.h"
#include "dashcam_workload.h"
#include "memory_card.h"

#include <gtest/gtest.h>

using namespace dashview::backup;
using namespace jekt::testing;

namespace {

constexpr uint64_t kCardSectors = 40ull * 2048;
const char *const kDevice = "mem:backup";
const char *const kFile = "/DATA/20261215_101500_NF_C1.mp4";
constexpr uint32_t kFileSize = (3u << 20) + 1234;

class CardCopy : public ::testing::Test {
protected:
    void SetUp() override {
        devices_.add(kDevice, std::make_shared<MemoryCard>(kCardSectors), plan_);
        ASSERT_EQ(CL_Marl_Start(), 0);
        ASSERT_EQ(format_workload_card(kDevice), 0);
        ASSERT_EQ(CL_Marl_Device_Open(kDevice, "v", 0x82, &dev_), 0);
        const int fd = CL_Marl_File_Open(&dev_, kFile, "w", 0, 0, 0);
        ASSERT_GT(fd, 0);
        ASSERT_EQ(CL_Marl_File_Write(&dev_, bytes_.data(), int(bytes_.size()), fd), int(bytes_.size()));
        ASSERT_EQ(CL_Marl_File_Close(&dev_, fd), 0);
    }
    void TearDown() override {
        CL_Marl_Device_Close(&dev_);
        CL_Marl_Stop();
    }

    TestDevices devices_;
    std::shared_ptr<FaultPlan> plan_ = std::make_shared<FaultPlan>();
    stDEV_DESC dev_{};
    std::vector<unsigned char> bytes_ = backuptest::Pattern(kFileSize, 77);
    backuptest::Folder out_;
};

TEST_F(CardCopy, ACardFileArrivesWholeWithItsChecksum) {
    CardFileSource source(&dev_, kFile);
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(source.Size(), kFileSize);
    const CopyResult r = CopyVerified(source, out_.Path("copy.mp4"), {});
    ASSERT_EQ(r.status, CopyStatus::kOk) << DescribeCopyStatus(r.status);
    EXPECT_TRUE(backuptest::ReadFile(out_.Path("copy.mp4")) == bytes_);
    EXPECT_EQ(backuptest::Sha256sumCheck(out_.path(), "copy.mp4.sha256"), "copy.mp4: OK\n");
}

TEST_F(CardCopy, AReadErrorInTheMiddleLeavesNoFile) {
    CardFileSource source(&dev_, kFile);
    ASSERT_TRUE(source.IsOpen());
    CopyOptions options;
    uint64_t reached = 0;
    // The reader fails the second MiB's read (which the copy makes while
    // the first is written) and every later one.
    plan_->fail_read_at = plan_->reads.load() + 2;
    options.progress = [&](uint64_t done, uint64_t) { reached = done; };
    const CopyResult r = CopyVerified(source, out_.Path("copy.mp4"), options);
    EXPECT_EQ(r.status, CopyStatus::kReadFailed);
    EXPECT_EQ(reached, 1u << 20);
    EXPECT_TRUE(out_.Names().empty()) << ::testing::PrintToString(out_.Names());
}

TEST_F(CardCopy, AMissingFileIsNotASource) {
    EXPECT_FALSE(CardFileSource(&dev_, "/NOSUCH/20261215_101500_NF_C1.mp4").IsOpen());
}

} // namespace
