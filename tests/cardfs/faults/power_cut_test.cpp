// Power cuts at every write of a dashcam workload: after each cut the card
// mounts, every recording closed before the cut is intact, and the judge
// finds nothing but the recordings that were being written.
//
// The campaign cuts the original day and days of other shapes, the channels
// written side by side as a camera records them. Its size is set from the
// environment (tools/campaigns/power_cuts.sh): JEKT_POWER_CUT_DAYS seeded days
// (1 unless set), every JEKT_POWER_CUT_STRIDE-th write of them (5 unless set).
#include "card_check.h"
#include "dashcam_workload.h"
#include "jekt.h"
#include "memory_card.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

Baseline make_baseline(const WorkloadShape &shape) {
    {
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
        run_dashcam_workload(&dev, plan, &b.events, shape);
        CL_Marl_Device_Close(&dev);
        CL_Marl_Stop();
        b.writes = plan->writes;
        return b;
    }
}

const Baseline &baseline(const WorkloadShape &shape = {}) {
    static std::map<std::pair<uint32_t, bool>, Baseline> made;
    const auto key = std::make_pair(shape.seed, shape.interleaved);
    auto it = made.find(key);
    if (it == made.end())
        it = made.emplace(key, make_baseline(shape)).first;
    return it->second;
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

// The files that were open for writing when write `cut` was lost.
std::set<std::string> in_flight_at(const Baseline &b, int64_t cut) {
    std::set<std::string> open;
    for (auto &[path, ev] : b.events)
        if (ev.created_at >= 0 && ev.created_at < cut && (ev.closed_at < 0 || ev.closed_at >= cut))
            open.insert(path);
    return open;
}

void expect_recovered(const std::shared_ptr<MemoryCard> &card, int64_t cut, const WorkloadShape &shape = {}) {
    const Baseline &b = baseline(shape);
    const auto files = dashcam_workload_plan(shape);
    const std::set<std::string> in_flight = in_flight_at(b, cut);
    TestDevices devices;
    devices.add("mem:after", card);
    CL_Marl_Start();
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open("mem:after", "after", 0x82, &dev), 0);
    auto listed = list_all(&dev);
    for (auto &[path, size] : listed) {
        if (size == 0) {
            EXPECT_TRUE(in_flight.count(path)) << path << ": only the recordings in flight may be uncommitted";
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
    for (auto &line : report.findings) {
        const std::string suffix = ": never closed (not committed)";
        const bool open_at_cut = line.ends_with(suffix) && in_flight.count(line.substr(0, line.size() - suffix.size()));
        if (!open_at_cut)
            ADD_FAILURE() << "judge: " << line;
    }
    for (auto &folder : report.folders) {
        uint64_t total = 0, free_space = 0;
        ASSERT_EQ(CL_Marl_Get_Dir_Info(&dev, folder.name.c_str(), nullptr, &total, &free_space), 0);
        EXPECT_EQ(free_space, uint64_t(folder.free_clusters) * 131072) << folder.name << " free space";
    }
    CL_Marl_Device_Close(&dev);
    CL_Marl_Stop();
}

// Runs the workload on a fresh copy of the formatted card until the cut.
std::shared_ptr<MemoryCard> cut_card(int64_t cut, bool torn, const WorkloadShape &shape = {}) {
    auto card = baseline(shape).formatted->snapshot();
    auto plan = std::make_shared<FaultPlan>();
    plan->cut_at_write = cut;
    plan->cut_tears_sector = torn;
    TestDevices devices;
    devices.add("mem:cut", card, plan);
    CL_Marl_Start();
    stDEV_DESC dev{};
    if (CL_Marl_Device_Open("mem:cut", "cut", 0x82, &dev) == 0) {
        run_dashcam_workload(&dev, plan, nullptr, shape);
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

// Three channels recorded side by side when the power went: each one's first
// cluster is in its entry before the allocation table marks it, and none may
// be handed to the next recording.
TEST(PowerCut, RecordingsLeftOpenSideBySideKeepTheirClusters) {
    auto card = baseline().formatted->snapshot();
    auto plan = std::make_shared<FaultPlan>();
    TestDevices devices;
    devices.add("mem:open3", card, plan);
    CL_Marl_Start();
    stDEV_DESC dev{};
    ASSERT_EQ(CL_Marl_Device_Open("mem:open3", "open3", 0x82, &dev), 0);
    std::vector<uint8_t> chunk(4096, 0x5A);
    for (int c = 1; c <= 3; ++c) {
        const std::string path = "/DATA/20261215_100000_NF_C" + std::to_string(c) + ".mp4";
        const int fd = CL_Marl_File_Open(&dev, path.c_str(), "w", 0, 0, 0);
        ASSERT_NE(fd, -1) << path;
    }
    plan->cut_at_write = plan->writes + 1; // the power goes before anything more reaches the card
    CL_Marl_Device_Close(&dev);
    CL_Marl_Stop();

    // The mount's free space is what allocation hands out: a cluster an entry
    // claims must not be in it.
    const check::Report report = judge(*card);
    ASSERT_FALSE(report.unreadable) << report.error;
    TestDevices after;
    after.add("mem:next", card);
    CL_Marl_Start();
    ASSERT_EQ(CL_Marl_Device_Open("mem:next", "next", 0x82, &dev), 0);
    for (const auto &folder : report.folders) {
        uint64_t total = 0, free_space = 0;
        ASSERT_EQ(CL_Marl_Get_Dir_Info(&dev, folder.name.c_str(), nullptr, &total, &free_space), 0);
        EXPECT_EQ(free_space, uint64_t(folder.free_clusters) * 131072) << folder.name << " free space";
    }
    CL_Marl_Device_Close(&dev);
    CL_Marl_Stop();
    EXPECT_EQ(report.not_committed.size(), 3u);
}

// With the channels written side by side, one allocation-table sector holds
// clusters of several recordings, and the reclaimed one's sit in both of its
// halves: a sector torn while they are freed must leave no cluster in use
// that no file reaches.
TEST(PowerCut, TornCutsWhileReclaimingInterleavedRecordings) {
    const WorkloadShape shape{2, true};
    const Baseline &b = baseline(shape);
    std::set<int64_t> cuts;
    for (const auto &[path, ev] : b.events)
        if (ev.deleted)
            for (int64_t w = ev.delete_begun_at + 1; w <= ev.delete_begun_at + 6 && w <= b.writes; ++w)
                cuts.insert(w);
    ASSERT_GE(cuts.size(), 20u) << "the day must reclaim recordings";
    for (int64_t cut : cuts) {
        SCOPED_TRACE("torn power cut at write " + std::to_string(cut) + " of " + std::to_string(b.writes));
        expect_recovered(cut_card(cut, true, shape), cut, shape);
        if (HasFailure())
            break;
    }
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

int64_t from_environment(const char *name, int64_t fallback) {
    const char *text = std::getenv(name);
    const int64_t value = text ? std::atoll(text) : 0;
    return value > 0 ? value : fallback;
}

TEST(PowerCutCampaign, DaysOfOtherShapesWithTheChannelsSideBySide) {
    const int64_t days = from_environment("JEKT_POWER_CUT_DAYS", 1);
    const int64_t stride = from_environment("JEKT_POWER_CUT_STRIDE", 5);
    int64_t cuts = 0;
    for (uint32_t seed = 1; seed <= uint32_t(days) && !HasFailure(); ++seed) {
        const WorkloadShape shape{seed, true};
        const Baseline &b = baseline(shape);
        ASSERT_GT(b.writes, 500) << "day " << seed;
        expect_recovered(b.formatted->snapshot(), 0, shape); // before any write
        // Offset by the seed, so that a stride still reaches every kind of write over the days.
        for (int64_t cut = 1 + int64_t(seed) % stride; cut <= b.writes && !HasFailure(); cut += stride)
            for (bool torn : {false, true}) {
                SCOPED_TRACE("day " + std::to_string(seed) + ", " + (torn ? "torn" : "whole") + " power cut at write " +
                             std::to_string(cut) + " of " + std::to_string(b.writes));
                expect_recovered(cut_card(cut, torn, shape), cut, shape);
                ++cuts;
            }
    }
    std::printf("power cuts: %lld over %lld day(s)\n", static_cast<long long>(cuts), static_cast<long long>(days));
    RecordProperty("cuts", std::to_string(cuts));
}

} // namespace
} // namespace jekt::testing
