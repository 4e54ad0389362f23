// Power cuts at every write of a dashcam workload: after each cut the card
// mounts, every recording closed before the cut is intact, and the judge
// finds nothing but the recording that was being written.
#include "card_check.h"
#include "dashcam_workload.h"
#include "jekt.h"
#include "memory_card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace jekt::testing {
namespace {

constexpr uint64_t kCardSectors = 40ull * 2048; // 40 MiB
const char *const kFolders[] = {"DATA", "PHOTO", "EVENT"};

struct Baseline {
    std::shared_ptr<MemoryCard> formatted;
    std::map<std::string, FileEvents> events;
    int64_t writes = 0;
};

check::Report judge(const MemoryCard &card) {
    return check::check_card(
        [&](uint64_t s, uint32_t n, uint8_t *out) {
            if (s + n > card.sectors())
                return false;
            card.read(s, out, n);
            return true;
        },
        card.sectors());
}

const Baseline &baseline() {
    static const Baseline b = [] {
        Baseline b;
        TestDevices devices;
        b.formatted = std::make_shared<MemoryCard>(kCardSectors);
        devices.add("mem:base", b.formatted);
        CL_Marl_Start();
        EXPECT_EQ(format_workload_card("mem:base"), 0);
        CL_Marl_Stop();
        auto plan = std::make_shared<FaultPlan>();
        devices.add("mem:reference", b.formatted->snapshot(), plan);
        CL_Marl_Start();
        stDEV_DESC dev{};
        EXPECT_EQ(CL_Marl_Device_Open("mem:reference", "ref", 0x82, &dev), 0);
        run_dashcam_workload(&dev, plan, &b.events);
        CL_Marl_Device_Close(&dev);
        CL_Marl_Stop();
        b.writes = plan->writes;
        return b;
    }();
    return b;
}

std::map<std::string, uint32_t> list_all(stDEV_DESC *dev) {
    std::map<std::string, uint32_t> listed;
    for (const char *folder : kFolders) {
        std::vector<uint8_t> buf(4 + 64 * sizeof(stFILE_INFO));
        uint32_t start = 1, want = 64;
        std::memcpy(buf.data(), &want, 4);
        int n = CL_Marl_Get_FileList(dev, folder, &start, buf.data(), 0);
        EXPECT_GE(n, 0) << folder;
        for (int i = 0; i < n; ++i) {
            stFILE_INFO info;
            std::memcpy(&info, &buf[4 + size_t(i) * sizeof info], sizeof info);
            listed[std::string("/") + folder + "/" + info.name] = info.size;
        }
    }
    return listed;
}

void expect_content(stDEV_DESC *dev, const PlannedFile &f, size_t index) {
    int fd = CL_Marl_File_Open(dev, f.path.c_str(), "r", 0, 0, 0);
    ASSERT_NE(fd, -1) << f.path;
    std::vector<uint8_t> data(f.size);
    ASSERT_EQ(CL_Marl_File_Read(dev, data.data(), int(f.size), fd), int(f.size)) << f.path;
    for (uint32_t k = 0; k < f.size; ++k)
        if (data[k] != workload_byte(index, k)) {
            ADD_FAILURE() << f.path << " differs at byte " << k;
            break;
        }
    CL_Marl_File_Close(dev, fd);
}

// The file that was open for writing when write `cut` was lost.
std::string in_flight_at(int64_t cut) {
    for (auto &[path, ev] : baseline().events)
        if (ev.created_at >= 0 && ev.created_at < cut && (ev.closed_at < 0 || ev.closed_at >= cut))
            return path;
    return {};
}

void expect_recovered(const std::shared_ptr<MemoryCard> &card, int64_t cut) {
    const Baseline &b = baseline();
    const auto files = dashcam_workload_plan();
    const std::string in_flight = in_flight_at(cut);
    TestDevices devices;
    devices.add("mem:after", card);
    CL_Marl_Start();
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open("mem:after", "after", 0x82, &dev), 0);
    auto listed = list_all(&dev);
    for (auto &[path, size] : listed) {
        if (size == 0) {
            EXPECT_EQ(path, in_flight) << "only the recording in flight may be uncommitted";
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        auto &ev = b.events.at(files[i].path);
        bool closed = ev.closed_at >= 0 && ev.closed_at < cut;
        bool deletion_begun = ev.delete_begun_at >= 0 && ev.delete_begun_at < cut;
        if (!closed || deletion_begun)
            continue;
        auto it = listed.find(files[i].path);
        if (it == listed.end()) {
            ADD_FAILURE() << files[i].path << " was closed before the cut and is gone";
            continue;
        }
        EXPECT_EQ(it->second, files[i].size) << files[i].path;
        expect_content(&dev, files[i], i);
    }
    check::Report report = judge(*card);
    ASSERT_FALSE(report.unreadable) << report.error;
    for (auto &line : report.findings)
        if (line != in_flight + ": never closed (not committed)")
            ADD_FAILURE() << "judge: " << line;
    for (auto &folder : report.folders) {
        uint64_t total = 0, free_space = 0;
        ASSERT_EQ(CL_Marl_Get_Dir_Info(&dev, folder.name.c_str(), nullptr, &total, &free_space), 0);
        EXPECT_EQ(free_space, uint64_t(folder.free_clusters) * 131072) << folder.name << " free space";
    }
    CL_Marl_Device_Close(&dev);
    CL_Marl_Stop();
}

// Runs the workload on a fresh copy of the formatted card until the cut.
std::shared_ptr<MemoryCard> cut_card(int64_t cut, bool torn) {
    auto card = baseline().formatted->snapshot();
    auto plan = std::make_shared<FaultPlan>();
    plan->cut_at_write = cut;
    plan->cut_tears_sector = torn;
    TestDevices devices;
    devices.add("mem:cut", card, plan);
    CL_Marl_Start();
    stDEV_DESC dev{};
    if (CL_Marl_Device_Open("mem:cut", "cut", 0x82, &dev) == 0) {
        run_dashcam_workload(&dev, plan, nullptr);
        CL_Marl_Device_Close(&dev);
    }
    CL_Marl_Stop(); // the power is gone: nothing more reaches the card
    return card;
}

TEST(PowerCut, WorkloadReclaimsAndRunsToTheEnd) {
    const Baseline &b = baseline();
    int deleted = 0, closed = 0;
    for (auto &[path, ev] : b.events) {
        deleted += ev.deleted;
        closed += ev.closed_at >= 0;
    }
    EXPECT_EQ(closed, int(dashcam_workload_plan().size()));
    EXPECT_GE(deleted, 10) << "the workload must make reclamation delete old groups";
    EXPECT_GT(b.writes, 500);
    expect_recovered(baseline().formatted->snapshot(), 0);
}

class PowerCutAt : public ::testing::TestWithParam<bool> {};

TEST_P(PowerCutAt, EveryWriteOfTheWorkload) {
    const bool torn = GetParam();
    const int64_t writes = baseline().writes;
    for (int64_t cut = 1; cut <= writes; ++cut) {
        SCOPED_TRACE("power cut at write " + std::to_string(cut) + " of " + std::to_string(writes));
        expect_recovered(cut_card(cut, torn), cut);
        if (HasFailure())
            break; // the first cut that breaks something says the most
    }
    RecordProperty("cut_points", std::to_string(writes));
}

INSTANTIATE_TEST_SUITE_P(, PowerCutAt, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "TornSector" : "WholeWrite"; });

} // namespace
} // namespace jekt::testing
