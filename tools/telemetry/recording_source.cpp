#include "recording_source.h"

#include "access_hint.h"
#include "card_bridge.h"
#include "group_file.h"
#include "recording_name.h"
#include "source_scan.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <jekt.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace telemetry_tool {
namespace {

int posix_open(const char *path, int flags, int mode) {
    return ::open(path, flags | O_CLOEXEC, mode);
}
int posix_read(int fd, void *buffer, unsigned size) {
    return int(::read(fd, buffer, size));
}
int posix_write(int fd, const void *buffer, unsigned size) {
    return int(::write(fd, buffer, size));
}
int64_t posix_seek(int fd, int64_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}
int posix_fstat(int fd, struct stat *status) {
    return ::fstat(fd, status);
}
int posix_close(int fd) {
    return ::close(fd);
}

const dashview::FileOps kPosixOps{posix_open, posix_read, posix_write, posix_seek, posix_fstat, posix_close};

class PcSource : public RecordingSource {
public:
    const dashview::FileOps &ops() const override { return kPosixOps; }
};

// The card library started, the card open and handed to the bridge.
class CardSource : public RecordingSource {
public:
    explicit CardSource(const std::string &device) {
        // A reader the user may not open would pass for one without a card.
        struct stat st;
        if (::stat(device.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && ::access(device.c_str(), R_OK) != 0) {
            const int error = errno;
            if (dashview::IsAccessRefused(error))
                throw std::runtime_error("cannot open card " + device + ": " + std::strerror(error) + "; " +
                                         dashview::kCardAccessHint);
        }
        if (CL_Marl_Start() != 0)
            throw std::runtime_error("cannot start the card library");
        if (CL_Marl_Check_Marl_partition(device.c_str()) != JEKT_PARTITION_PRESENT) {
            CL_Marl_Stop();
            throw std::runtime_error(device + " carries no card file system partition");
        }
        // Looking at a card never changes it.
        int code = CL_Marl_Device_Open(device.c_str(), device.c_str(), JEKT_OPEN_READONLY, &dev_);
        if (code != 0) {
            CL_Marl_Stop();
            throw std::runtime_error("cannot open card " + device + " (code " + std::to_string(code) + ")");
        }
        dashview::SetCardVolume(&dev_, device + "/Brix");
    }
    ~CardSource() override {
        dashview::SetCardVolume(nullptr, "");
        CL_Marl_Device_Close(&dev_);
        CL_Marl_Stop();
    }
    const dashview::FileOps &ops() const override { return dashview::card_bridge_ops(); }
    stDEV_DESC *device() { return &dev_; }

private:
    stDEV_DESC dev_{};
};

// The card image or device of a card path, or "" for a PC path. A PC folder
// that happens to be called Brix is not a card: the part before it must be a
// file or a block device.
std::string card_device_of(const std::string &path) {
    size_t at = path.find("/Brix/");
    if (at == std::string::npos || at == 0)
        return "";
    std::string device = path.substr(0, at);
    struct stat st;
    if (::stat(device.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
        return "";
    return device;
}

} // namespace

// The one spot where a path is given its file operations.
std::unique_ptr<RecordingSource> OpenRecordingSource(const std::string &path) {
    std::string device = card_device_of(path);
    if (device.empty())
        return std::make_unique<PcSource>();
    return std::make_unique<CardSource>(device);
}

} // namespace telemetry_tool

namespace telemetry_tool {

std::unique_ptr<RecordingSource> OpenWholeSource(std::string source, std::vector<std::string> &paths) {
    static const std::vector<std::string> kFolders = {"DRIVING", "EVENT", "PARKED"};
    if (source.ends_with("/Brix"))
        source.erase(source.size() - 5);
    std::error_code ec;
    if (std::filesystem::is_directory(source, ec)) {
        dashview::ScanFolder(source, "mp4", true, paths);
        dashview::ScanCopiedCardFolders(source, kFolders, paths);
    } else if (std::filesystem::exists(source, ec)) {
        auto card = std::make_unique<CardSource>(source);
        dashview::ScanCardFolders(card->device(), source + "/Brix", kFolders, paths);
        std::erase_if(paths, [](const std::string &p) { return !dashview::IsRecordingName(dashview::FileNameOf(p)); });
        dashview::SortPaths(paths);
        return card;
    } else {
        throw std::runtime_error("cannot open " + source + ": " + std::strerror(ENOENT));
    }
    // A folder searched twice (its card folders also as subfolders) lists
    // a file twice.
    dashview::SortPaths(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return std::make_unique<PcSource>();
}

} // namespace telemetry_tool
