// time.cfg: a local date and time for the dashcam, "YYYY MM DD hh mm ss"
// followed by NUL bytes up to 50.
#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace dashview {

inline constexpr int kTimeFileSize = 50;

QByteArray FormatTimeFile(const QDate &date, const QTime &time);
// The date and time of a non-empty file whose six numbers form a valid
// date and time; nullopt otherwise.
std::optional<QDateTime> ParseTimeFile(const QByteArray &content);

} // namespace dashview
