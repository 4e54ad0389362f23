/*
 * Writes a date and time as six numbers in a block of fixed size and reads them back. Reading is
 * more lenient than writing: spacing, leading zeros and fractions may vary, but the numbers must
 * form a real date and time.
 */
#include "time_file.h"

#include <QList>

#include <cmath>
#include <cstdio>

namespace dashview {

QByteArray FormatTimeFile(const QDate &date, const QTime &time) {
    // Filled with NUL first: a text such as "2024 05 06 07 08 09" takes 19 bytes and leaves 31 of
    // them.
    QByteArray bytes(kTimeFileSize, '\0');
    std::snprintf(bytes.data(), size_t(bytes.size()), "%04d %02d %02d %02d %02d %02d", date.year(), date.month(),
                  date.day(), time.hour(), time.minute(), time.second());
    return bytes;
}

std::optional<QDateTime> ParseTimeFile(const QByteArray &content) {
    if (content.isEmpty())
        return std::nullopt;
    QByteArray text = content.left(content.indexOf('\0') < 0 ? content.size() : content.indexOf('\0'));
    // simplified() joins runs of white space, line ends included, so split gives no empty tokens
    // between numbers. Tokens after the sixth are ignored.
    const QList<QByteArray> tokens = text.simplified().split(' ');
    if (tokens.size() < 6)
        return std::nullopt;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const double number = tokens[i].toDouble(&ok); // decimal, truncated to an integer
        // The limit keeps the conversion to int below in range.
        if (!ok || !std::isfinite(number) || std::fabs(number) > 1e6)
            return std::nullopt;
        v[i] = int(std::trunc(number));
    }
    const QDate date(v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5]);
    // Turns down values that are numbers but no date or time, such as month 13 or hour 24.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace dashview
