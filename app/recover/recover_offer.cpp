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

QString FileNameOf(const QString &path)
{
    int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(slash + 1);
}

// The cut file's own name keeps the recording in the catalogue of a PC
// folder; a file already there is never written over.
QString FreeName(const QString &folder, const QString &name)
{
    QDir dir(folder);
    QString candidate = dir.filePath(name);
    QFileInfo info(name);
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    return candidate;
}

} // namespace

RecoverOfferDialogs StandardRecoverDialogs(QWidget *parent)
{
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

QString OfferRecovery(const RecoverOfferDialogs &dialogs, const FileOps &ops, const QString &cutPath,
                      const QStringList &sourcePaths)
{
    const QString name = FileNameOf(cutPath);
    if (!dialogs.confirm(res::LoadString(res::IDS_RECOVER_ASK).arg(name)))
        return {};
    const QString folder = dialogs.chooseFolder();
    if (folder.isEmpty())
        return {};
    std::vector<std::string> candidates;
    for (const QString &p : sourcePaths)
        candidates.push_back(p.toStdString());
    const std::string reference = recovery::ChooseReference(ops, cutPath.toStdString(), candidates);
    if (reference.empty()) {
        dialogs.inform(res::LoadString(res::IDS_RECOVER_NO_REFERENCE));
        return {};
    }
    const QString out = FreeName(folder, name);
    try {
        recovery::Recover(ops, cutPath.toStdString(), reference, out.toStdString());
    } catch (const recovery::RecoveryError &e) {
        dialogs.inform(res::LoadString(res::IDS_RECOVER_FAILED).arg(QString::fromStdString(e.what())));
        return {};
    }
    return out;
}

} // namespace dashview
