/*
 * Writes a repeatable set of recordings to a card and notes at which device write each file was
 * created, closed or picked for deletion. The plan is computed from the seed alone, and file
 * contents from plan index and offset, so a test can work out the expected bytes without keeping
 * them. The card is formatted first and opened by the caller; the run then takes the plan group by
 * group until it ends or the power is cut. The log and delete callbacks reach the current run
 * through one global pointer, so only one run may be active at a time.
 */
#include "dashcam_workload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace jekt::testing {
namespace {

constexpr uint32_t kChunk = 65536;

// Moments count minutes from ten o'clock: moment 7, channel 2 in DATA gives
// /DATA/20261215_100700_NF_C2.mp4. Moment and channel together keep names unique within a folder.
std::string recording(const char *folder, int moment, int channel) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s/20261215_%02d%02d00_NF_C%d.mp4", folder, 10 + moment / 60, moment % 60,
                  channel);
    return name;
}

struct Capture {
    std::shared_ptr<FaultPlan> plan;
    std::map<std::string, FileEvents> *events;
};
// Points at a local of run_dashcam_workload, hence is null outside a run; both callbacks check it.
Capture *g_capture = nullptr;

// Learns from the library's log line which file reclamation has picked. The path is rebuilt from
// the text between each label and the next comma, in the form the events are keyed by; a line
// lacking either part is ignored.
void on_log(const char *line, void *) {
    if (!g_capture || !g_capture->events || std::strncmp(line, "[JEKT]GarCol", 12) != 0)
        return;
    const char *folder = std::strstr(line, "Folder:");
    const char *folder_end = folder ? std::strchr(folder, ',') : nullptr;
    const char *file = std::strstr(line, "File:");
    const char *file_end = file ? std::strchr(file, ',') : nullptr;
    if (!folder_end || !file_end)
        return;
    std::string path = "/" + std::string(folder + 7, folder_end) + "/" + std::string(file + 5, file_end);
    // Looks the path up without inserting, so a file this run didn't create gets no entry here.
    auto it = g_capture->events->find(path);
    if (it != g_capture->events->end())
        it->second.delete_begun_at = g_capture->plan->writes;
}

void on_delete(int, int, const char *path) {
    if (g_capture && g_capture->events)
        (*g_capture->events)[path].deleted = true;
}

} // namespace

std::vector<PlannedFile> dashcam_workload_plan(const WorkloadShape &shape) {
    const uint32_t seed = shape.seed;
    // Gives 24 to 32 moments.
    const int moments = 24 + int(seed % 9);
    std::vector<PlannedFile> plan;
    int group = 0;
    for (int m = 0; m < moments; ++m) {
        // Sizes run from 150000 to 399999 bytes; with seed 0 the very first file has 151237. The
        // arithmetic is unsigned, so a large seed wraps and still gives the same plan each time.
        for (int c = 1; c <= 3; ++c)
            plan.push_back(
                {recording("DATA", m, c), uint32_t(150000 + (m * 7919 + c * 1237 + seed * 104729) % 250000), group});
        ++group;
        // With seed 0, moments 1, 5, 9 and so on add two EVENT files, and moments 2, 5, 8 and so
        // on a PHOTO. Moment 5 thus yields three groups. Files of a group must stay adjacent in
        // the plan, because the run finds a group's end by scanning forward.
        if ((m + int(seed)) % 4 == 1) {
            for (int c = 1; c <= 2; ++c)
                plan.push_back({recording("EVENT", m, c), uint32_t(131072 * c + m + seed * 331), group});
            ++group;
        }
        if ((m + int(seed)) % 3 == 2)
            plan.push_back({recording("PHOTO", m, 1), uint32_t(40000 + m + seed * 613), group++});
    }
    return plan;
}

// Four neighbouring offsets share one mixed word and take a byte of it each: offset 5 is the
// second byte of word 1. The result doesn't depend on the chunk size used for writing.
uint8_t workload_byte(size_t index, uint32_t offset) {
    uint32_t x = uint32_t(index) * 2654435761u ^ (offset / 4) * 2246822519u;
    x ^= x >> 15;
    return uint8_t(x >> (8 * (offset % 4)));
}

int format_workload_card(const char *name) {
    stDEVICE_INFO info{};
    int slot = 0, sectors = 0;
    if (int rc = CL_Marl_Get_Master_Device_Info(name, &info))
        return rc;
    if (int rc = CL_Marl_Create_Partition(name, 1, 1, &slot, &sectors))
        return rc;
    // Half the count of 512-byte sectors is KiB; 1024 of them go to the first partition and the
    // rest is rounded down to whole MiB. For 131072 sectors that is 65536 - 1024 = 64512 KiB, or
    // 63 MiB.
    uint64_t rest_mib = (uint64_t(info.sectors) / 2 - 1024) / 1024;
    if (int rc = CL_Marl_Create_Partition(name, 2, rest_mib, &slot, &sectors))
        return rc;
    const struct {
        const char *name;
        uint64_t share;
    } folders[] = {{"DATA", 60}, {"PHOTO", 25}, {"EVENT", 15}};
    // One count byte, then the entries packed behind it. They start at an odd offset, so each is
    // built separately and copied in bytewise.
    std::vector<uint8_t> table(1 + 3 * sizeof(stDIR_INFO));
    table[0] = 3;
    for (int i = 0; i < 3; ++i) {
        stDIR_INFO d{};
        std::strcpy(d.name, folders[i].name);
        d.space = folders[i].share;
        d.max_files = 20;
        d.type = 5;
        std::memcpy(&table[1 + size_t(i) * sizeof d], &d, sizeof d);
    }
    return CL_Marl_Format(name, name, 2, 2, table.data());
}

namespace {

// Chunks a camera might write at a time; the last is no multiple of a sector.
uint32_t chunk_of(const WorkloadShape &shape) {
    static const uint32_t kChunks[] = {kChunk, 32768, 98304, 20000};
    return kChunks[shape.seed % 4];
}

// Writes the files [first, last) of the plan side by side (or one after
// another), a chunk each in turn, until the power is cut.
void write_group(stDEV_DESC *dev, const std::vector<PlannedFile> &files, size_t first, size_t last,
                 const WorkloadShape &shape, FaultPlan &plan, std::map<std::string, FileEvents> *events) {
    const uint32_t chunk_size = chunk_of(shape);
    std::vector<uint8_t> chunk(chunk_size);
    std::vector<int> fds(last - first, -1);
    for (size_t i = first; i < last && !plan.cut; ++i) {
        // Noted before the open, so that writes made by the open itself count as after the file's
        // creation.
        if (events)
            (*events)[files[i].path].created_at = plan.writes;
        fds[i - first] = CL_Marl_File_Open(dev, files[i].path.c_str(), "w", 0, 0, 0);
    }
    uint32_t longest = 0;
    for (size_t i = first; i < last; ++i)
        longest = std::max(longest, files[i].size);
    // All files of the group share one offset, and a shorter file drops out once it is complete.
    // With 65536-byte chunks, 151237 bytes go out as 65536, 65536 and 20165.
    for (uint32_t off = 0; off < longest && !plan.cut; off += chunk_size)
        for (size_t i = first; i < last && !plan.cut; ++i) {
            if (fds[i - first] == -1 || off >= files[i].size)
                continue;
            const uint32_t n = std::min(chunk_size, files[i].size - off);
            for (uint32_t k = 0; k < n; ++k)
                chunk[k] = workload_byte(i, off + k);
            CL_Marl_File_Write(dev, chunk.data(), int(n), fds[i - first]);
        }
    for (size_t i = first; i < last; ++i)
        if (fds[i - first] != -1 && CL_Marl_File_Close(dev, fds[i - first]) == 0 && events)
            (*events)[files[i].path].closed_at = plan.writes;
}

} // namespace

void run_dashcam_workload(stDEV_DESC *dev, const std::shared_ptr<FaultPlan> &plan,
                          std::map<std::string, FileEvents> *events, const WorkloadShape &shape) {
    const auto files = dashcam_workload_plan(shape);
    Capture capture{plan, events};
    g_capture = &capture;
    jekt_set_log_handler(on_log, nullptr);
    CL_Marl_File_Delete_Callback_Register(on_delete);
    for (size_t i = 0; i < files.size() && !plan->cut;) {
        size_t end = i + 1;
        // Without interleaving the range stays at a single file, so write_group finishes one
        // before the next begins.
        while (shape.interleaved && end < files.size() && files[end].group == files[i].group)
            ++end;
        write_group(dev, files, i, end, shape, *plan, events);
        i = end;
    }
    // A cut merely ends the loop, so this is reached then too. The callbacks must go before
    // g_capture is cleared and the local capture disappears.
    CL_Marl_File_Delete_Callback_Register(nullptr);
    jekt_set_log_handler(nullptr, nullptr);
    g_capture = nullptr;
}

} // namespace jekt::testing
