/*
 * Moves setting structures between memory and a store as raw bytes, and the time file as text. The
 * load and save functions for the two structures only choose a file name; the shared templates
 * test the size and copy the bytes. The structure's size is thus the file's size, and changing its
 * layout changes which files can be loaded.
 */
#include "setting_files.h"

#include "time_file.h"

#include <cstring>

namespace dashview {
namespace {

// T must be trivially copyable, since its bytes are copied straight from the file. `out` is
// written only after the size has matched.
template <typename T> bool LoadExact(const SettingStore *store, const QString &name, T *out, LoadFailure *why) {
    LoadFailure failure;
    const std::optional<QByteArray> bytes = store ? store->Read(name) : std::nullopt;
    if (!store)
        failure.kind = LoadFailure::NoCard;
    else if (!bytes)
        failure.kind = LoadFailure::Unreadable;
    else if (bytes->size() != qsizetype(sizeof(T)))
        failure = {LoadFailure::WrongSize, bytes->size()};
    else
        std::memcpy(out, bytes->constData(), sizeof(T));
    // Written on success too, with kind None, so a reason left from an earlier load does not
    // linger.
    if (why)
        *why = failure;
    return failure.kind == LoadFailure::None;
}

template <typename T> bool SaveExact(SettingStore *store, const QString &name, const T &value) {
    return store && store->WriteOver(name, QByteArray(reinterpret_cast<const char *>(&value), sizeof(T)));
}

} // namespace

bool LoadRecordSetup(const SettingStore *store, RecordSetup *setup, LoadFailure *why) {
    return LoadExact(store, kRecordSetupFile, setup, why);
}
bool SaveRecordSetup(SettingStore *store, const RecordSetup &setup) {
    return SaveExact(store, kRecordSetupFile, setup);
}
bool LoadNetworkSetup(const SettingStore *store, NetworkSetup *setup, LoadFailure *why) {
    return LoadExact(store, kNetworkSetupFile, setup, why);
}
bool SaveNetworkSetup(SettingStore *store, const NetworkSetup &setup) {
    return SaveExact(store, kNetworkSetupFile, setup);
}

std::optional<QDateTime> LoadTimeFile(const SettingStore *store) {
    if (!store)
        return std::nullopt;
    const std::optional<QByteArray> bytes = store->Read(kTimeFile);
    return bytes ? ParseTimeFile(*bytes) : std::nullopt;
}

bool SaveTimeFile(SettingStore *store, const QDate &date, const QTime &time) {
    // WriteNew, not WriteOver: the time file is replaced whole, so nothing of a longer old one
    // remains after the new text.
    return store && store->WriteNew(kTimeFile, FormatTimeFile(date, time));
}

} // namespace dashview
