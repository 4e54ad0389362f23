// Where the setting files are read and written: the folder SETTING at the
// root of the card's FAT32 file system, reached through a mounted folder or
// with mtools on the partition of a card device or image.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace dashview {

class SettingStore {
public:
    virtual ~SettingStore() = default;
    // The whole file SETTING/name, or nullopt when it cannot be opened.
    virtual std::optional<QByteArray> Read(const QString &name) const = 0;
    // Writes `bytes` over the start of SETTING/name, creating the file when
    // it is missing but never the folder; a longer file keeps its tail.
    // True only when every byte was written.
    virtual bool WriteOver(const QString &name, const QByteArray &bytes) = 0;
    // Creates SETTING/name anew (an existing file is truncated) with `bytes`.
    virtual bool WriteNew(const QString &name, const QByteArray &bytes) = 0;
    // The place, for people: a folder or "image@@offset".
    virtual QString Where() const = 0;
};

// Files in root + "/SETTING".
std::unique_ptr<SettingStore> MakeFolderStore(const QString &root);
// Files in the FAT file system that starts `offset` bytes into the device or
// image, through mcopy (mtools), run with an argument vector.
std::unique_ptr<SettingStore> MakeMtoolsStore(const QString &device, quint64 offset);

} // namespace dashview
