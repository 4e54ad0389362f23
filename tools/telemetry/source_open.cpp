/*
 * Turns a path into a dashview::RecordingSource, backed either by plain files or by an opened
 * card. OpenRecordingSource serves one recording and lets FindCardLocation decide between the two.
 * OpenWholeSource also fills the list of recordings, and takes a directory as a PC folder and
 * whatever else exists as a card. Both reach a card through OpenCard, whose shared handle closes
 * the card and stops the library when its last holder lets go.
 */
#include "source_open.h"

#include "access_hint.h"
#include "group_file.h"
#include "recording_name.h"
#include "source_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <jekt.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace telemetry_tool {
namespace {

// The deleter of the handle OpenCard returns. The device is closed before its descriptor is freed
// and before the library stops.
void CloseCard(stDEV_DESC *dev) {
    CL_Marl_Device_Close(dev);
    delete dev;
    CL_Marl_Stop();
}

// The card library started and the card open; both end with the last reference.
std::shared_ptr<stDEV_DESC> OpenCard(const std::string &device) {
    // A reader the user may not open would pass for one without a card.
    struct stat st;
    if (::stat(device.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && ::access(device.c_str(), R_OK) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (dashview::IsAccessRefused(error))
            throw std::runtime_error("cannot open card " + device + ": " + std::strerror(error) + "; " +
                                     dashview::kCardAccessHint);
    }
    if (CL_Marl_Start() != 0)
        throw std::runtime_error("cannot start the card library");
    if (CL_Marl_Check_Marl_partition(device.c_str()) != JEKT_PARTITION_PRESENT) {
        // No handle with CloseCard exists yet, so each failure after the start has to stop the
        // library itself.
        CL_Marl_Stop();
        throw std::runtime_error(device + " carries no card file system partition");
    }
    auto dev = std::make_unique<stDEV_DESC>();
    std::memset(dev.get(), 0, sizeof(stDEV_DESC));
    // Looking at a card never changes it.
    const int code = CL_Marl_Device_Open(device.c_str(), device.c_str(), JEKT_OPEN_READONLY, dev.get());
    if (code != 0) {
        CL_Marl_Stop();
        throw std::runtime_error("cannot open card " + device + " (code " + std::to_string(code) + ")");
    }
    // From here CloseCard does the whole clean-up, so release() hands over the descriptor without
    // freeing it.
    return std::shared_ptr<stDEV_DESC>(dev.release(), CloseCard);
}

} // namespace

std::shared_ptr<dashview::RecordingSource> OpenRecordingSource(const std::string &path) {
    const std::optional<dashview::CardLocation> card = dashview::FindCardLocation(path);
    if (!card)
        return std::make_shared<dashview::RecordingSource>();
    return std::make_shared<dashview::RecordingSource>(OpenCard(card->device), card->device + "/Brix");
}

std::shared_ptr<dashview::RecordingSource> OpenWholeSource(std::string source, std::vector<std::string> &paths) {
    static const std::vector<std::string> kFolders = {"DRIVING", "EVENT", "PARKED"};
    // The card's root folder names the same source as the card: "card.img/Brix" becomes
    // "card.img". The suffix is put back below for the card's paths.
    if (source.ends_with("/Brix"))
        source.erase(source.size() - 5);
    std::error_code ec;
    if (std::filesystem::is_directory(source, ec)) {
        dashview::ScanFolder(source, "mp4", true, paths);
        dashview::ScanCopiedCardFolders(source, kFolders, paths);
        // A folder searched twice (its card folders also as subfolders) lists
        // a file twice.
        dashview::SortPaths(paths);
        // std::unique drops only neighbouring duplicates, so it depends on the sort just before
        // it.
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        return std::make_shared<dashview::RecordingSource>();
    }
    // Tested before the card is tried, so that a mistyped path is reported as missing and not as
    // lacking a card partition.
    if (!std::filesystem::exists(source, ec))
        throw std::runtime_error("cannot open " + source + ": " + std::strerror(ENOENT));
    std::shared_ptr<stDEV_DESC> card = OpenCard(source);
    dashview::ScanCardFolders(card.get(), source + "/Brix", kFolders, paths);
    std::erase_if(paths, [](const std::string &p) { return !dashview::IsRecordingName(dashview::FileNameOf(p)); });
    dashview::SortPaths(paths);
    return std::make_shared<dashview::RecordingSource>(card, source + "/Brix");
}

} // namespace telemetry_tool
