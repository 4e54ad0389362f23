/*
 * Turns a path into the entry the catalogue opens, first asking stat what the path is. A folder is
 * accepted at once; a block device or regular file must open for reading and is then probed for
 * the card file system. Refusals go through Fail, which gives nullopt and, if the caller passed an
 * error string, a message naming the path.
 */
#include "source_from_path.h"

#include "access_hint.h"
#include "string_table.h"
#include "udev_disks.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace dashview {

namespace fs = std::filesystem;

namespace {

std::optional<SourceChoice> Fail(QString *error, int id, const std::string &path) {
    if (error)
        *error = res::LoadString(id).arg(QString::fromStdString(path));
    return std::nullopt;
}

std::string WithoutTrailingSlash(std::string path) {
    // The size test keeps the root folder: "/media/" becomes "/media", but "/" stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string AbsolutePath(const std::string &path) {
    std::error_code ec;
    // Normalising works on the text alone, so symbolic links in the path are kept, unlike in
    // RealNode.
    const fs::path abs = fs::absolute(path, ec);
    return WithoutTrailingSlash(ec ? path : abs.lexically_normal().string());
}

std::string RealNode(const std::string &path) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return ec ? path : real.string();
}

std::string UdevDeviceRoot(const std::string &devnode) {
    const std::optional<BlockDisk> disk = DescribeBlockDevice(devnode);
    return disk ? DiskRoot(*disk) : devnode;
}

} // namespace

std::optional<SourceChoice> SourceFromPath(const std::string &path, QString *error) {
    return SourceFromPath(path, error, SourceProbes{});
}

std::optional<SourceChoice> SourceFromPath(const std::string &path, QString *error, const SourceProbes &probes) {
    struct stat st;
    // stat follows links, so a by-id link is judged by the device it points to.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return Fail(error, res::IDS_SOURCE_MISSING, path);
    SourceChoice choice;
    if (S_ISDIR(st.st_mode)) {
        choice.entry.kind = kDriveFolder;
        choice.entry.displayName = AbsolutePath(path);
        return choice;
    }
    const bool device = S_ISBLK(st.st_mode);
    if (!device && !S_ISREG(st.st_mode))
        return Fail(error, res::IDS_NOT_A_CARD_IMAGE, path);
    const std::string name = device ? RealNode(path) : AbsolutePath(path);
    const int err = probes.readError(name);
    if (IsAccessRefused(err)) // a card reader opens by the udev rule; a file by its owner's leave
        return Fail(error, device ? res::IDS_NO_DEVICE_ACCESS : res::IDS_NO_FILE_ACCESS, name);
    if (err != 0) // a reader without a card, a device gone meanwhile
        return Fail(error, device ? res::IDS_SOURCE_MISSING : res::IDS_NOT_A_CARD_IMAGE, name);
    // A result other than 1 counts as no card: that ends the matter for an image, while a device
    // goes on as a removable drive.
    const bool card = probes.isCard(name) == 1;
    if (!card && !device)
        return Fail(error, res::IDS_NOT_A_CARD_IMAGE, name);
    choice.isDrive = 1;
    choice.entry.devicePath = name;
    // An image is its own root. The default probes leave deviceRoot empty, which sends a device to
    // the udev lookup.
    choice.entry.rootPath = !device ? name : probes.deviceRoot ? probes.deviceRoot(name) : UdevDeviceRoot(name);
    choice.entry.kind = card ? kDriveCard : kDriveRemovable;
    choice.entry.displayName = card ? choice.entry.rootPath + "/Brix" : choice.entry.rootPath;
    return choice;
}

} // namespace dashview
