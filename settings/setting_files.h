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

// A file of any other size than the structure's is not read at all; the
// structure keeps what it held. A null store reads and writes nothing.
bool LoadRecordSetup(const SettingStore *store, RecordSetup *setup);
bool SaveRecordSetup(SettingStore *store, const RecordSetup &setup);
bool LoadNetworkSetup(const SettingStore *store, NetworkSetup *setup);
bool SaveNetworkSetup(SettingStore *store, const NetworkSetup &setup);

// The date and time of a readable, non-empty, well-formed time file.
std::optional<QDateTime> LoadTimeFile(const SettingStore *store);
bool SaveTimeFile(SettingStore *store, const QDate &date, const QTime &time);

} // namespace dashview
