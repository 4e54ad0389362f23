/*
 * Turns the source on show into a store for its setting files. A folder must hold SETTING and then
 * goes through the same root check as a folder the user picked. A card is tried first by its mount
 * points and then by the byte offset of its file system, and a null result leaves the choice to
 * the caller.
 */
#include "setting_root.h"

#include "card_mounts.hpp"
#include "fat_offset.hpp"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace dashview {

std::optional<uint64_t> FatOffset(const std::string &devicePath) {
    // Widened before multiplying: sector 2048 gives 1048576, but sector 8388608 would already
    // overflow 32 bits.
    const std::optional<uint32_t> first = jektcli::fat_first_sector(devicePath);
    return first ? std::optional<uint64_t>(uint64_t(*first) * 512) : std::nullopt;
}

std::unique_ptr<SettingStore> StoreForChosenFolder(const std::string &folder) {
    // The canonical path has its links resolved, so a link to the root is refused as well. It is
    // empty when the folder does not exist.
    const QString path = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
    if (path.isEmpty() || QDir(path).isRoot())
        return nullptr;
    return MakeFolderStore(path);
}

std::unique_ptr<SettingStore> StoreForSource(const SettingSource &source) {
    if (source.kind == SettingSource::Folder) {
        if (QFileInfo(QDir(QString::fromStdString(source.folder)).filePath(QStringLiteral("SETTING"))).isDir())
            return StoreForChosenFolder(source.folder);
        return nullptr;
    }
    if (source.kind != SettingSource::Card || source.devicePath.empty())
        return nullptr;
    // The desktop's mount is used as it is: writing under a mounted file
    // system with mtools would corrupt it.
    for (const jektcli::CardMount &mount : jektcli::card_mounts(source.devicePath))
        if (!mount.system)
            return MakeFolderStore(QString::fromStdString(mount.mount_point));
    const std::optional<uint64_t> offset = FatOffset(source.devicePath);
    if (!offset)
        return nullptr;
    return MakeMtoolsStore(QString::fromStdString(source.devicePath), *offset);
}

} // namespace dashview
