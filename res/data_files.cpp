/*
 * Builds the two places a run-time file may lie in and picks the first that exists, the program's
 * own folder before the installed one.
 */
#include "data_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace dashview {

QStringList RuntimeFileCandidates(const QString &appDir, const QString &name, RuntimeFileKind kind) {
    const QDir dir(appDir);
    const QString installed = kind == RuntimeFileKind::Data ? QStringLiteral(DASHVIEW_DATA_FROM_BIN)
                                                            : QStringLiteral(DASHVIEW_MODULES_FROM_BIN);
    // cleanPath folds the ".." by text alone: /usr/bin with ../share/dashview becomes
    // /usr/share/dashview.
    return {dir.filePath(name), QDir::cleanPath(dir.filePath(installed + QLatin1Char('/') + name))};
}

QString FindRuntimeFileIn(const QString &appDir, const QString &name, RuntimeFileKind kind) {
    const QStringList places = RuntimeFileCandidates(appDir, name, kind);
    for (const QString &place : places)
        if (QFileInfo::exists(place))
            return place;
    // The list has two entries, so first() is valid.
    return places.first();
}

QString FindRuntimeFile(const QString &name, RuntimeFileKind kind) {
    // applicationDirPath needs a QCoreApplication to exist already.
    return FindRuntimeFileIn(QCoreApplication::applicationDirPath(), name, kind);
}

} // namespace dashview
