/*
 * Cuts a chosen path down to a file-name prefix.
 */
#include "capture_prefix.h"

#include <QFileInfo>

#include <algorithm>

namespace dashview {

QString CapturePrefix(const QString &chosenPath) {
    const QString suffix = QFileInfo(chosenPath).suffix();
    if (suffix.isEmpty())
        return chosenPath;
    // The 1 counts the dot: "ab" cuts 3, "jpeg" 4.
    const qsizetype cut = std::min<qsizetype>(4, suffix.size() + 1);
    return chosenPath.left(chosenPath.size() - cut);
}

} // namespace dashview
