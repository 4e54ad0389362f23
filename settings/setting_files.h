// Loading and saving the three setting files with the dashcam's rules:
// exact sizes, an existing file written over from its start.
#pragma once

#include "network_setup.h"
#include "record_setup.h"
#include "setting_store.h"

#include <QDateTime>

#include <optional>

namespace dashview {

inline const QString kRecordSetupFile = QStringLiteral("rec_setup.cfg");
inline const QString kNetworkSetupFile = QStringLiteral("net_setup.cfg");
inline const QString kTimeFile = QStringLiteral("time.cfg");

// Why a setting file was not read, for the user.
struct LoadFailure {
    enum Kind { None, NoCard, Unreadable, WrongSize } kind = None;
    qsizetype size = 0; // WrongSize: the file's
};

// A file of any other size than the structure's is not read at all; the
// structure keeps what it held. A null store reads and writes nothing.
bool LoadRecordSetup(const SettingStore *store, RecordSetup *setup, LoadFailure *why = nullptr);
bool SaveRecordSetup(SettingStore *store, const RecordSetup &setup);
bool LoadNetworkSetup(const SettingStore *store, NetworkSetup *setup, LoadFailure *why = nullptr);
bool SaveNetworkSetup(SettingStore *store, const NetworkSetup &setup);

// The date and time of a readable, non-empty, well-formed time file.
std::optional<QDateTime> LoadTimeFile(const SettingStore *store);
bool SaveTimeFile(SettingStore *store, const QDate &date, const QTime &time);

} // namespace dashview
