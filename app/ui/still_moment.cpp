/*
 * Turns a recording's key and the time into it into what a still carries: a proposed file name and
 * tags. StillMomentOf comes first; the name and the tags are then formatted from the moment it
 * returns. A key without a readable stamp still gives a name and a description, only without the
 * time of day.
 */
#include "still_moment.h"

#include <algorithm>

namespace dashview {

namespace {

constexpr size_t kStampLength = 15; // "yyyyMMdd_HHmmss"

QString Padded(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

StillMoment StillMomentOf(const std::string &key, qint64 pictureMs) {
    StillMoment moment;
    // Never negative, so the divisions and remainders done on it later give no minus signs.
    moment.pictureMs = std::max<qint64>(pictureMs, 0);
    // The name's clock is the dashcam's; UTC here only keeps daylight saving
    // out of the arithmetic.
    const QDateTime start =
        QDateTime::fromString(QString::fromStdString(key.substr(0, kStampLength)), QStringLiteral("yyyyMMdd_HHmmss"));
    if (start.isValid())
        moment.timeOfDay = QDateTime(start.date(), start.time(), Qt::UTC).addMSecs(moment.pictureMs);
    return moment;
}

QString PictureTimeText(qint64 pictureMs) {
    return QStringLiteral("%1:%2.%3")
        .arg(pictureMs / 60000)
        .arg(Padded(pictureMs / 1000 % 60, 2), Padded(pictureMs % 1000, 3));
}

// Key 20240517_083000_NF at 83045 ms gives 20240517_083000_NF_083123_1m23.045s.jpg; at 5045 ms the
// last part is 5.045s, as seconds are padded to two digits only after minutes.
QString ProposedStillName(const std::string &key, const StillMoment &moment) {
    QString name = QString::fromStdString(key);
    if (moment.timeOfDay.isValid())
        name += QLatin1Char('_') + moment.timeOfDay.toString(QStringLiteral("HHmmss"));
    const qint64 ms = moment.pictureMs;
    const QString minutes = ms >= 60000 ? QStringLiteral("%1m").arg(ms / 60000) : QString();
    const QString seconds = Padded(ms / 1000 % 60, minutes.isEmpty() ? 1 : 2);
    return name + QLatin1Char('_') + minutes + seconds + QLatin1Char('.') + Padded(ms % 1000, 3) +
           QStringLiteral("s.jpg");
}

StillTags StillTagsOf(const std::string &key, int channel, const StillMoment &moment) {
    StillTags tags;
    if (moment.timeOfDay.isValid()) {
        tags.date_time_original = moment.timeOfDay.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
        tags.sub_sec_time_original = Padded(moment.timeOfDay.time().msec(), 3).toStdString();
    }
    // Channels count from 0, the cameras in the text from 1.
    tags.description = key + ", camera " + std::to_string(channel + 1) + ", picture time " +
                       PictureTimeText(moment.pictureMs).toStdString();
    return tags;
}

} // namespace dashview
