// What Dashview does with a recording cut by a power loss: offers to recover
// it into a folder the user chooses and hands back the file to play.
#pragma once

#include "file_ops.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace dashview {

// The dialogs of the offer; tests put their own answers in.
struct RecoverOfferDialogs {
    std::function<bool(const QString &question)> confirm;
    std::function<QString()> chooseFolder; // empty: the user cancelled
    std::function<void(const QString &message)> inform;
    // What a recovery kept, in seconds; optional, it asks nothing.
    std::function<void(const QString &message)> kept;
};

// Message boxes and the folder chooser, over `parent`.
RecoverOfferDialogs StandardRecoverDialogs(QWidget *parent);

// Asks, chooses the reference among `sourcePaths` (the recordings of the
// same source), recovers into the chosen folder under the cut file's name
// (another name when that is taken) and returns the new file's path; empty
// when the user declines or the recovery fails (after telling why).
QString OfferRecovery(const RecoverOfferDialogs &dialogs, const FileOps &ops, const QString &cutPath,
                      const QStringList &sourcePaths);

// The same for the cut files of one recording (its channels): asks once,
// chooses one folder, and returns the new files in the order of `cutPaths`,
// an empty string where that file could not be recovered (after telling
// why); an empty list when nothing was recovered.
QStringList OfferRecoveries(const RecoverOfferDialogs &dialogs, const FileOps &ops, const QStringList &cutPaths,
                            const QStringList &sourcePaths);

} // namespace dashview
