// A card reader that fails on command: each fault gives its code and leaves
// nothing half-built behind.
#include "card_check.h"
#include "dashcam_workload.h"
#include "jekt.h"
#include "memory_card.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace jekt::testing {
namespace {

// Puts a card held in memory behind the CL_Marl calls and arms faults in plan_ to see what a
// failing reader does to mounts, reads, writes and discards. SetUp formats the card in a session
// of its own, then starts the one under test with log capture on. A test sets a fault just before
// the call that should meet it and checks the return code, often the captured log too; some then
// clear the fault and try again. Where the state of the card itself matters, judge() reads the
// memory directly, not through the faulty device.
constexpr uint64_t kCardSectors = 40ull * 2048;
const char *const kName = "mem:card";
const char *const kPath = "/DATA/20261215_101500_NF_C1.mp4";

std::vector<std::string> g_lines;
void capture(const char *line, void *) {
    g_lines.emplace_back(line);
}

::testing::AssertionResult logged(const std::string &text) {
    // Matches any part of a line, so a caller can leave out an ending it cannot predict.
    for (auto &l : g_lines)
        if (l.find(text) != std::string::npos)
            return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "not logged: " << text << "; logged:\n";
    for (auto &l : g_lines)
        if (l.rfind("[ERROR]", 0) == 0)
            failure << l;
    return failure;
}

class DeviceFaults : public ::testing::Test {
protected:
    // The plan is shared with the registered device, so a field set on plan_ acts on the transfers
    // that follow. The format's log lines are not captured, and the stop after it means the test
    // begins with no device known to the library.
    void SetUp() override {
        card_ = std::make_shared<MemoryCard>(kCardSectors);
        plan_ = std::make_shared<FaultPlan>();
        devices_.add(kName, card_, plan_);
        CL_Marl_Start();
        ASSERT_EQ(format_workload_card(kName), 0);
        CL_Marl_Stop();
        g_lines.clear();
        jekt_set_log_handler(capture, nullptr);
        CL_Marl_Start();
    }
    void TearDown() override {
        CL_Marl_Stop();
        jekt_set_log_handler(nullptr, nullptr);
    }

    // One file of `size` bytes; closed unless `leave_open` (as after a power cut).
    void write_file(uint32_t size, bool leave_open = false) {
        stDEV_DESC dev{};
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), 0);
        int fd = CL_Marl_File_Open(&dev, kPath, "w", 0, 0, 0);
        ASSERT_NE(fd, -1);
        std::vector<uint8_t> data(size, 0x5A);
        ASSERT_EQ(CL_Marl_File_Write(&dev, data.data(), int(size), fd), int(size));
        if (!leave_open) {
            ASSERT_EQ(CL_Marl_File_Close(&dev, fd), 0);
            ASSERT_EQ(CL_Marl_Device_Close(&dev), 0);
        }
        CL_Marl_Stop(); // forgets the device, open file and all
        CL_Marl_Start();
    }

    // What the read-only check says of the card as it stands.
    check::Report judge() const {
        return check::check_card(
            [&](uint64_t s, uint32_t n, uint8_t *out) {
                card_->read(s, out, n);
                return s + n <= card_->sectors();
            },
            card_->sectors());
    }

    // The absolute sector of a file's first data byte.
    uint64_t first_data_sector() {
        uint8_t mbr[512];
        card_->read(0, mbr, 1);
        uint32_t first, sectors;
        // The 16-byte record at 430 is laid out like an MBR partition entry, with the start sector
        // at +8 and the sector count at +12, though it lies just below the standard table at 446.
        std::memcpy(&first, mbr + 430 + 8, 4);
        std::memcpy(&sectors, mbr + 430 + 12, 4);
        // Sectors in the allocation table, summed in 64 bits so that it cannot wrap. For 65536
        // sectors, (65536 + 32480) / 32770 = 2, and cluster 4 then starts at first + 32 + 2 + 512,
        // as clusters are 256 sectors long and numbered from 2.
        uint32_t fat = uint32_t((uint64_t(sectors) + 32480) / 32770);
        // The first folder's entry area is one cluster from cluster 3; its
        // first file starts at cluster 4.
        return uint64_t(first) + 32 + fat + (4 - 2) * 256ull;
    }

    TestDevices devices_;
    std::shared_ptr<MemoryCard> card_;
    std::shared_ptr<FaultPlan> plan_;
};

// With the next test this pins the limit at three tries: two refusals are absorbed, though still
// logged, and a third fails the call.
TEST_F(DeviceFaults, NotReadyTwiceThenTheTransferSucceeds) {
    plan_->not_ready = 2;
    stDEVICE_INFO info{};
    EXPECT_EQ(CL_Marl_Get_Master_Device_Info(kName, &info), 0);
    EXPECT_EQ(info.sectors, kCardSectors);
    EXPECT_TRUE(logged("[ERROR]read_sectors, ReadFile failed, sector:0, 123\n"));
}

TEST_F(DeviceFaults, NotReadyThreeTimesFailsTheTransfer) {
    plan_->not_ready = 3;
    stDEVICE_INFO info{};
    EXPECT_EQ(CL_Marl_Get_Master_Device_Info(kName, &info), JEKT_E_READ);
    // Nothing stays behind: the disk object was released, so a format finds no device.
    uint8_t table[1] = {0};
    EXPECT_EQ(CL_Marl_Format(kName, kName, 2, 2, table), JEKT_E_UNKNOWN_DEVICE);

    // The three refusals are used up, so the same call works without resetting the plan. It also
    // makes the device known again before the write fault.
    ASSERT_EQ(CL_Marl_Get_Master_Device_Info(kName, &info), 0);
    plan_->not_ready_writes = 3;
    EXPECT_EQ(CL_Marl_Delete_Partition(kName, 2), JEKT_E_WRITE);
    EXPECT_TRUE(logged("[ERROR]write_sectors, WriteFile failed, sector:0, 123\n"));
}

TEST_F(DeviceFaults, ShortTransfersFailWithBothCounts) {
    // One short transfer is enough to fail the call, unlike one not-ready answer. The log gives
    // the 512 bytes asked for and the 256 that came.
    plan_->short_transfers = 1;
    stDEVICE_INFO info{};
    EXPECT_EQ(CL_Marl_Get_Master_Device_Info(kName, &info), JEKT_E_READ);
    EXPECT_TRUE(logged("[ERROR]read_sectors, ReadFile bytes count failed, sector:0, 0, 512, 256\n"));
}

TEST_F(DeviceFaults, ShortWriteFailsTheFileWrite) {
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), 0);
    int fd = CL_Marl_File_Open(&dev, kPath, "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    std::vector<uint8_t> data(65536, 1);
    // Set after the open, whose own transfers could otherwise meet the fault first.
    plan_->short_transfers = 1;
    EXPECT_EQ(CL_Marl_File_Write(&dev, data.data(), int(data.size()), fd), -1);
    EXPECT_TRUE(logged("[ERROR]write_sectors, WriteFile bytes count failed"));
    EXPECT_TRUE(logged("[ERROR]CL_Marl_File_Write, write_file failed, ret:-1\n"));
    EXPECT_EQ(CL_Marl_File_Close(&dev, fd), 0);
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);
}

TEST_F(DeviceFaults, WriteProtectedCardMountsWithoutTheRepair) {
    // Left open, the file has data on the card but no committed size, so the mount has something
    // to repair. Protection comes on afterwards: the repair's write fails, yet the mount must
    // still return 0.
    write_file(300000, /*leave_open=*/true);
    plan_->write_protected = true;
    g_lines.clear();
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), 0);
    EXPECT_TRUE(logged("[ERROR]construct_file_cluster_chain, write_fat_entry EOC failed\n"));
    EXPECT_FALSE(logged("have to rescan"));

    // The buffer starts with a 4-byte count, set here to the number of records wanted; the
    // stFILE_INFO records follow at offset 4.
    std::vector<uint8_t> buf(4 + sizeof(stFILE_INFO));
    uint32_t start = 1, want = 1;
    std::memcpy(buf.data(), &want, 4);
    ASSERT_EQ(CL_Marl_Get_FileList(&dev, "DATA", &start, buf.data(), 0), 1);
    stFILE_INFO info;
    std::memcpy(&info, buf.data() + 4, sizeof info);
    const uint32_t listed_size = info.size;
    EXPECT_EQ(listed_size, 0u) << "listed as not committed";

    // The interrupted recording still opens and reads: on a protected card
    // its recovered size lives in memory only.
    int fd = CL_Marl_File_Open(&dev, kPath, "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    stFILE_INFO open_info;
    ASSERT_EQ(CL_Marl_Get_FileInfo(&dev, fd, &open_info), 0);
    const uint32_t open_size = open_info.size;
    // The size was never committed, so recovery counts whole clusters: 300000 bytes end in the
    // third, giving 3 * 131072 = 393216. The last 93216 bytes are not file data, so the test reads
    // just what it wrote.
    EXPECT_EQ(open_size, 3u * 131072);
    std::vector<uint8_t> data(300000);
    EXPECT_EQ(CL_Marl_File_Read(&dev, data.data(), int(data.size()), fd), 300000);
    EXPECT_EQ(data[299999], 0x5A);
    EXPECT_EQ(CL_Marl_File_Close(&dev, fd), 0);
    // Nothing can be written on it.
    EXPECT_EQ(CL_Marl_File_Open(&dev, "/DATA/20261215_101600_NF_C1.mp4", "w", 0, 0, 0), -1);
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);
}

struct ReadFault {
    const char *where;
    int expected_open; // result of CL_Marl_Device_Open
};

class ReadErrors : public DeviceFaults, public ::testing::WithParamInterface<ReadFault> {};

// Each case breaks one sector that the mount needs. The second open runs in the same session, with
// no restart to tidy up, so anything left by the failed one would get in its way.
TEST_P(ReadErrors, MountFailsCleanlyAndTheCardOpensOnceTheFaultIsGone) {
    write_file(300000);
    uint8_t mbr[512];
    card_->read(0, mbr, 1);
    uint32_t first, sectors;
    std::memcpy(&first, mbr + 430 + 8, 4);
    std::memcpy(&sectors, mbr + 430 + 12, 4);
    uint32_t fat = uint32_t((uint64_t(sectors) + 32480) / 32770);
    const std::string where = GetParam().where;
    // Offsets from the partition start: the folder table at 1, the allocation table at 32, then
    // the clusters. Cluster 2 begins right behind the table, so cluster 3 is 256 sectors further
    // on.
    if (where == "table")
        plan_->bad_sector = first + 32;
    else if (where == "entries")
        plan_->bad_sector = first + 32 + fat + 256; // the first folder's entry area (cluster 3)
    else if (where == "folder table")
        plan_->bad_sector = first + 1;
    stDEV_DESC dev{};
    EXPECT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), GetParam().expected_open);
    EXPECT_EQ(dev.partition, 0u) << "a failed open fills nothing";
    uint8_t table[1] = {0};
    EXPECT_EQ(CL_Marl_Format(kName, kName, 2, 2, table), JEKT_E_UNKNOWN_DEVICE) << "the disk was released";
    plan_->bad_sector = -1;
    ASSERT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), 0);
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);
}

INSTANTIATE_TEST_SUITE_P(, ReadErrors,
                         ::testing::Values(ReadFault{"table", JEKT_E_OPEN}, ReadFault{"entries", JEKT_E_OPEN},
                                           ReadFault{"folder table", JEKT_E_OPEN}),
                         [](const auto &info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter name, so the space in "folder table" has to go.
                             std::string n = info.param.where;
                             for (auto &c : n)
                                 c = c == ' ' ? '_' : c;
                             return n;
                         });

TEST_F(DeviceFaults, DataReadErrorFailsTheReadOnly) {
    write_file(300000);
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), 0);
    int fd = CL_Marl_File_Open(&dev, kPath, "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    // Sector 100 of the 256 in cluster 4, which is byte 51200 of the file. Set once the file is
    // open, so the mount and the open do not meet it.
    plan_->bad_sector = int64_t(first_data_sector()) + 100; // in the file's first cluster
    std::vector<uint8_t> data(300000);
    EXPECT_EQ(CL_Marl_File_Read(&dev, data.data(), int(data.size()), fd), -1);
    EXPECT_TRUE(logged("[ERROR]read_file, read_cluster failed, cluster_no:4\n"));
    plan_->bad_sector = -1;
    // Whatever the failed read did to the position, going back to 0 makes the second read cover
    // the whole file.
    EXPECT_EQ(CL_Marl_File_Seek(&dev, fd, 0, 0), 0);
    EXPECT_EQ(CL_Marl_File_Read(&dev, data.data(), int(data.size()), fd), 300000);
    EXPECT_EQ(CL_Marl_File_Close(&dev, fd), 0);
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);
}

TEST_F(DeviceFaults, WriteErrorInTheTableFailsTheWriteAndTheCardStaysClean) {
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), 0);
    int fd = CL_Marl_File_Open(&dev, kPath, "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    std::vector<uint8_t> data(200000, 7);
    // 200000 bytes need two clusters, so the link is the second write from here. Only the write
    // with this number fails, which lets the close commit the first cluster.
    plan_->fail_write_at = plan_->writes + 2; // data of cluster 1, then the link to cluster 2
    EXPECT_EQ(CL_Marl_File_Write(&dev, data.data(), int(data.size()), fd), -1);
    EXPECT_TRUE(logged("[ERROR]get_next_free_cluster, write_sectors failed"));
    EXPECT_EQ(CL_Marl_File_Close(&dev, fd), 0);
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);
    // What was written before the failure is a whole, committed file.
    auto report = judge();
    EXPECT_EQ(report.exit_code(), 0) << (report.findings.empty() ? report.error : report.findings[0]);
}

// A write that fails part-way, then CL_Marl_File_Discard: the system's
// reason reaches the caller and nothing of the file stays on the card.
struct FailedWrite {
    const char *label;
    int64_t fail_at; // the n-th device write from the first data write on
    uint32_t size;
};

class FailedWrites : public DeviceFaults, public ::testing::WithParamInterface<FailedWrite> {};

TEST_P(FailedWrites, DiscardLeavesNoEntryAndNoCluster) {
    const FailedWrite &c = GetParam();
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), 0);
    // Taken before the open, so everything the open and the partial write take has to come back
    // for the counts to match.
    uint64_t free_before = 0;
    ASSERT_EQ(CL_Marl_Get_Dir_Info(&dev, "DATA", nullptr, nullptr, &free_before), 0);
    int fd = CL_Marl_File_Open(&dev, kPath, "w", 0, 0, 0);
    ASSERT_NE(fd, -1);
    std::vector<uint8_t> data(c.size, 7);
    plan_->fail_write_at = plan_->writes + c.fail_at;
    // Cleared first, so that a leftover EIO cannot pass for this write's.
    errno = 0;
    EXPECT_EQ(CL_Marl_File_Write(&dev, data.data(), int(data.size()), fd), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(CL_Marl_File_Discard(&dev, fd), 0);
    EXPECT_EQ(CL_Marl_File_Close(&dev, fd), -1) << "the handle is gone";
    uint64_t free_after = 0;
    ASSERT_EQ(CL_Marl_Get_Dir_Info(&dev, "DATA", nullptr, nullptr, &free_after), 0);
    EXPECT_EQ(free_after, free_before);
    EXPECT_EQ(CL_Marl_File_Open(&dev, kPath, "r", 0, 0, 0), -1);
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);

    auto report = judge();
    ASSERT_EQ(report.exit_code(), 0) << (report.findings.empty() ? report.error : report.findings[0]);
    for (const auto &folder : report.folders) {
        EXPECT_EQ(folder.files, 0u) << folder.name;
        EXPECT_EQ(folder.free_clusters, folder.content_clusters) << folder.name;
    }
}

// Data and link writes alternate: 1 is the first cluster's data, 2 the link to the second, 3 its
// data, 4 the link to the third. The sizes reach that far: 500000 bytes span four clusters of
// 131072.
INSTANTIATE_TEST_SUITE_P(, FailedWrites,
                         ::testing::Values(FailedWrite{"FirstWrite", 1, 1000}, FailedWrite{"SecondCluster", 2, 300000},
                                           FailedWrite{"ThirdCluster", 4, 500000}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(DeviceFaults, DiscardRefusesAFileOpenForReading) {
    write_file(5000);
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open(kName, "v", 0x82, &dev), 0);
    int fd = CL_Marl_File_Open(&dev, kPath, "r", 0, 0, 0);
    ASSERT_NE(fd, -1);
    // Refused for a read handle and, next, for a number that is no open handle. The read handle
    // stays valid, as its close shows.
    EXPECT_EQ(CL_Marl_File_Discard(&dev, fd), -1);
    EXPECT_EQ(CL_Marl_File_Discard(&dev, 12345), -1);
    EXPECT_EQ(CL_Marl_File_Close(&dev, fd), 0);
    EXPECT_NE(CL_Marl_File_Open(&dev, kPath, "r", 0, 0, 0), -1) << "still there";
    EXPECT_EQ(CL_Marl_Device_Close(&dev), 0);
}

} // namespace
} // namespace jekt::testing
