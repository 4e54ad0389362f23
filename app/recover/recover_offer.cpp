/*
 * Takes cut recordings from the question to the recovered files. OfferRecoveries asks once and
 * picks one folder, then RecoverOne handles each file in turn: it chooses a reference, finds a
 * free name, runs the recovery and reports the outcome. All contact with the user goes through the
 * RecoverOfferDialogs functions, of which only `kept` may be left empty.
 */
#include "recover_offer.h"

#include "recovery.h"
#include "reference_choice.h"
#include "string_table.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <string>
#include <vector>

namespace dashview {
namespace {

// Cuts after the last separator of either kind; with none, slash is -1 and the whole path is
// returned.
QString FileNameOf(const QString &path) {
    int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(slash + 1);
}

// The cut file's own name keeps the recording in the catalogue of a PC
// folder; a file already there is never written over.
QString FreeName(const QString &folder, const QString &name) {
    QDir dir(folder);
    QString candidate = dir.filePath(name);
    QFileInfo info(name);
    // Numbering starts at 2 and goes before the last suffix: a taken "a.b.mp4" becomes "a.b
    // (2).mp4", then "a.b (3).mp4".
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    return candidate;
}

} // namespace

// The functions hold the bare parent pointer, so they must not be called after the parent is gone.
// `kept` stays unset here, which leaves successful recoveries unannounced unless the caller fills
// it in.
RecoverOfferDialogs StandardRecoverDialogs(QWidget *parent) {
    RecoverOfferDialogs d;
    d.confirm = [parent](const QString &question) {
        return QMessageBox::question(parent, res::LoadString(res::IDS_APP_TITLE), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    d.chooseFolder = [parent] {
        return QFileDialog::getExistingDirectory(parent, res::LoadString(res::IDS_RECOVER_FOLDER));
    };
    d.inform = [parent](const QString &message) {
        QMessageBox::warning(parent, res::LoadString(res::IDS_APP_TITLE), message);
    };
    return d;
}

namespace {

// One file into `folder`; empty after telling why it failed.
QString RecoverOne(const RecoverOfferDialogs &dialogs, const FileOps &ops, const QString &cutPath,
                   const std::vector<std::string> &candidates, const QString &folder) {
    // Chosen anew for each cut file; without a reference nothing is written.
    const std::string reference = recovery::ChooseReference(ops, cutPath.toStdString(), candidates);
    if (reference.empty()) {
        dialogs.inform(res::LoadString(res::IDS_RECOVER_NO_REFERENCE));
        return {};
    }
    const QString out = FreeName(folder, FileNameOf(cutPath));
    try {
        // The times are shown with one decimal, so a missing part under 0.05 would read as 0.0;
        // such a recovery gets the shorter message.
        const recovery::KeptTime kept =
            recovery::KeptTimeOf(recovery::Recover(ops, cutPath.toStdString(), reference, out.toStdString()));
        // Below a twentieth of a second nothing worth naming is missing.
        if (dialogs.kept && kept.not_written < 0.05)
            dialogs.kept(res::LoadString(res::IDS_RECOVER_KEPT_ALL).arg(FileNameOf(cutPath)).arg(kept.kept, 0, 'f', 1));
        else if (dialogs.kept)
            dialogs.kept(res::LoadString(res::IDS_RECOVER_KEPT)
                             .arg(FileNameOf(cutPath))
                             .arg(kept.kept, 0, 'f', 1)
                             .arg(kept.written, 0, 'f', 1)
                             .arg(kept.not_written, 0, 'f', 1));
    } catch (const recovery::RecoveryError &e) {
        dialogs.inform(res::LoadString(res::IDS_RECOVER_FAILED).arg(QString::fromStdString(e.what())));
        return {};
    }
    return out;
}

} // namespace

QStringList OfferRecoveries(const RecoverOfferDialogs &dialogs, const FileOps &ops, const QStringList &cutPaths,
                            const QStringList &sourcePaths) {
    QStringList names;
    for (const QString &p : cutPaths)
        names << FileNameOf(p);
    // An empty list returns before any question is put.
    if (cutPaths.isEmpty() || !dialogs.confirm(res::LoadString(res::IDS_RECOVER_ASK).arg(names.join(", "))))
        return {};
    const QString folder = dialogs.chooseFolder();
    if (folder.isEmpty())
        return {};
    std::vector<std::string> candidates;
    for (const QString &p : sourcePaths)
        candidates.push_back(p.toStdString());
    QStringList out;
    bool any = false;
    // A failure doesn't end the loop: its empty string holds the place, so out[i] still belongs to
    // cutPaths[i]. Each name is looked for just before its recovery, so files written earlier in
    // the loop count as taken.
    for (const QString &cut : cutPaths) {
        out << RecoverOne(dialogs, ops, cut, candidates, folder);
        any = any || !out.back().isEmpty();
    }
    // If all failed, the list of empty strings is swapped for an empty one, so callers need only
    // test isEmpty().
    return any ? out : QStringList();
}

QString OfferRecovery(const RecoverOfferDialogs &dialogs, const FileOps &ops, const QString &cutPath,
                      const QStringList &sourcePaths) {
    // One path in gives either an empty list or one non-empty name, so front() is the recovered
    // file.
    const QStringList out = OfferRecoveries(dialogs, ops, {cutPath}, sourcePaths);
    return out.isEmpty() ? QString() : out.front();
}

} // namespace dashview
