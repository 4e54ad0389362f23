#include "format_sequence.hpp"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "errors.hpp"
#include "fat_offset.hpp"
#include "fat_slot.hpp"
#include "jekt.h"
#include "mbr.hpp"

namespace jektcli {
namespace {

bool is_block_device(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

void reread_partition_table(const std::string &device) {
    int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::ioctl(fd, BLKRRPART); // a loop device without partition scanning refuses; that is fine
    ::close(fd);
}

// The /dev node of the partition that starts at `first_sector`, once the
// kernel shows it; empty when it has none.
std::string partition_node(const std::string &device, uint64_t first_sector) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return {};
    std::string link = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    std::error_code ec;
    std::filesystem::path disk = std::filesystem::canonical(link, ec);
    if (ec)
        return {};
    for (const auto &child : std::filesystem::directory_iterator(disk, ec)) {
        std::ifstream start(child.path() / "start");
        uint64_t first = 0;
        if (!std::ifstream(child.path() / "partition").good() || !(start >> first) || first != first_sector)
            continue;
        std::string node = "/dev/" + child.path().filename().string();
        // devtmpfs makes the node with the partition; udev may still be renaming it.
        for (int i = 0; i < 100 && !is_block_device(node); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return is_block_device(node) ? node : std::string();
    }
    return {};
}

std::optional<PartitionSlot> fat_slot_of(const std::string &device) {
    std::optional<uint32_t> first = fat_first_sector(device);
    for (const PartitionSlot &slot : read_partition_table(device).slots)
        if (first && slot.first_sector == *first)
            return slot;
    return std::nullopt;
}

// A refusal before any library call failed (code 0) is told by its cause.
std::string library_failure_text(int code, const CardLayout &layout, uint64_t fat_mib) {
    if (code != 0)
        return "library code " + std::to_string(code);
    if (layout.disk_sectors < 2)
        return "the card reports no size";
    return "the card is too small: " + std::to_string(layout.disk_sectors / 2048) +
           " MiB, and the format needs more than " + std::to_string(fat_mib) +
           " MiB for its FAT32 partition and room for the recordings beside it";
}

// The library keeps a disk it wrote to, and the lock with it, until it
// stops; closing a device mounted on it (or a failed mount) lets it go.
void release_card(const std::string &device) {
    stDEV_DESC dev{};
    if (CL_Marl_Device_Open(device.c_str(), device.c_str(), JEKT_OPEN_READONLY, &dev) == JEKT_OK)
        CL_Marl_Device_Close(&dev);
}

} // namespace

void make_fat_partition(const std::string &device, bool brix, const std::string &label) {
    std::optional<PartitionSlot> slot = fat_slot_of(device);
    if (!slot || slot->sectors == 0)
        throw Failure(device + " has no FAT32 partition entry to format");
    FatVolume volume{device, false, slot->first_sector, slot->sectors};
    if (is_block_device(device)) {
        reread_partition_table(device);
        // A user given the card's disk by the udev rule has no right to its
        // partitions' nodes: the volume is then reached through the disk.
        if (std::string node = partition_node(device, slot->first_sector);
            !node.empty() && ::access(node.c_str(), R_OK | W_OK) == 0) {
            volume.path = node;
            volume.own_node = true;
        }
    }
    make_fat_volume(volume, label, brix);
    if (brix)
        make_dashcam_folders(volume.path, volume.own_node ? 0 : slot->first_sector * 512);
}

namespace {

FormatOutcome run_format(const FormatRequest &request, const StepReport &report) {
    FormatOutcome outcome;
    bool library_done = false;
    auto forward = [&](int step, int detail) {
        if (step == kStepLibraryDone)
            library_done = true; // reported once the FAT32 part is done too
        else
            report(step, detail);
    };
    uint64_t fat_mib = kFatSlotMib;
    if (!request.brix) {
        // The whole card, in MiB, as the device reports it.
        stDEVICE_INFO info{};
        if (CL_Marl_Get_Master_Device_Info(request.device.c_str(), &info) == JEKT_OK)
            fat_mib = info.sectors / 2 / 1024;
    }
    outcome.failure =
        partition_and_format(request.device, fat_mib, request.brix, request.proportion, &outcome.layout, forward);
    if (outcome.failure || !library_done) {
        outcome.detail = library_failure_text(outcome.failure ? outcome.failure->code : 0, outcome.layout, fat_mib);
        return outcome;
    }
    try {
        make_fat_partition(request.device, request.brix, request.label);
    } catch (const std::exception &error) {
        outcome.failure = LibraryFailure{kStageFatFileSystem, 0};
        outcome.detail = error.what();
        report(kStepFailed, kStageFatFileSystem);
        return outcome;
    }
    report(kStepLibraryDone, request.brix ? 1 : 0);
    return outcome;
}

} // namespace

FormatOutcome format_whole_card(const FormatRequest &request, const StepReport &report) {
    // The last report waits until the card is let go: whoever hears it may
    // hand the card to another program at once.
    std::optional<std::pair<int, int>> last;
    FormatOutcome outcome = run_format(request, [&](int step, int detail) {
        if (step == kStepLibraryDone || step == kStepFailed)
            last = {step, detail};
        else
            report(step, detail);
    });
    release_card(request.device);
    if (last)
        report(last->first, last->second);
    return outcome;
}

} // namespace jektcli
