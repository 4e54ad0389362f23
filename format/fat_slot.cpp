/*
 * Makes the FAT32 file system and its folders by running mkfs.fat and mmd. The file system must
 * exist before the folders can be created in it; make_fat_slot does both for an image and compares
 * sector 0 in between. A program that exits with an error becomes a Failure carrying its output.
 */
#include "fat_slot.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "errors.hpp"
#include "format_card.hpp"
#include "programs.hpp"

namespace jektcli {
namespace {

using Sector = std::array<unsigned char, 512>;

std::string require_program(std::string_view name, std::string_view package) {
    std::optional<std::string> path = find_program(name);
    if (!path)
        throw Failure(std::string(name) + " not found (install " + std::string(package) + ")");
    return *path;
}

// Owns the descriptor; copying is disabled because two owners would close it twice. When the
// constructor throws, the destructor does not run, so a failed open is never closed.
class ImageFd {
public:
    explicit ImageFd(const std::string &path) : path_(path), fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0)
            throw Failure(errno_message("cannot open " + path, errno));
    }
    ~ImageFd() { ::close(fd_); }
    ImageFd(const ImageFd &) = delete;
    ImageFd &operator=(const ImageFd &) = delete;

    Sector read_sector0() const {
        Sector sector{};
        if (::pread(fd_, sector.data(), sector.size(), 0) != ssize_t(sector.size()))
            throw Failure(errno_message("cannot read the partition table of " + path_, errno));
        return sector;
    }
    void write_sector0(const Sector &sector) const {
        if (::pwrite(fd_, sector.data(), sector.size(), 0) != ssize_t(sector.size()))
            throw Failure(errno_message("cannot restore the partition table of " + path_, errno));
    }

private:
    std::string path_;
    int fd_;
};

// Folds the program's output into one line, since a failure is reported as a single line. Trailing
// newlines are dropped first so that they do not turn into spaces.
void run_checked(const std::vector<std::string> &argv, const std::vector<std::string> &env = {}) {
    ProgramResult result = run_program(argv, env);
    if (result.exit_code == 0)
        return;
    std::string output = result.output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    for (char &c : output)
        if (c == '\n')
            c = ' ';
    throw Failure(argv[0] + " failed: " + output);
}

} // namespace

// Discards the paths it finds; the steps below look their program up again.
void check_fat_tools() {
    require_program("mkfs.fat", "dosfstools");
    require_program("mmd", "mtools");
}

void make_fat_volume(const FatVolume &volume, const std::string &label, bool one_sector_clusters) {
    std::string mkfs = require_program("mkfs.fat", "dosfstools");
    std::string first = std::to_string(volume.first_sector);
    // The hidden-sector count tells FAT readers where the partition starts.
    // No fake MBR: the card's table must stay as the library wrote it.
    std::vector<std::string> argv{mkfs, "-F", "32", "-h", first, "-n", label, "--mbr=n"};
    // A FAT32 volume needs at least 65525 clusters. The 200 MiB slot has 409600 sectors, so
    // clusters of 8 sectors would give only about 51200.
    if (one_sector_clusters)
        argv.insert(argv.end(), {"-s", "1"});
    if (volume.own_node) {
        argv.push_back(volume.path);
    } else {
        // -I: a stretch of a whole disk is what is meant here.
        argv.insert(argv.end(), {"-I", "--offset", first, volume.path, std::to_string(volume.sectors / 2)});
    }
    run_checked(argv);
}

void make_dashcam_folders(const std::string &path, uint64_t byte_offset) {
    std::string mmd = require_program("mmd", "mtools");
    // mtools reads the number after @@ as a byte offset, so the slot at sector 32 is reached with
    // 16384.
    std::string target = path + "@@" + std::to_string(byte_offset);
    run_checked({mmd, "-i", target, "::SETTING", "::UPGRADE"}, {"MTOOLS_SKIP_CHECK=1"});
}

void make_fat_slot(const std::string &image, const std::string &label) {
    ImageFd fd(image);
    Sector before = fd.read_sector0();
    make_fat_volume({image, false, kFatSlotFirstSector, kFatSlotMib * 2048}, label, true);
    // Even when the old sector is put back, the call fails and no folders are made.
    if (fd.read_sector0() != before) {
        fd.write_sector0(before);
        throw Failure("mkfs.fat changed the partition table of " + image);
    }
    make_dashcam_folders(image, uint64_t(kFatSlotFirstSector) * 512);
}

} // namespace jektcli
