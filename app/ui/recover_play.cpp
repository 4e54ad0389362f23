// Playing a recording a power loss cut: the offer to recover it, answered
// through the window's own message boxes so tests can answer them.
#include "dashview_dlg.h"

#include "cut_slots.h"
#include "playback_note.h"
#include "recover_offer.h"
#include "string_table.h"

#include <QApplication>
#include <QFileDialog>

namespace dashview {

bool CDashviewDlg::RecoverForPlay(CGroupFile &entry, const QStringList &cut) {
    // The wait cursor shows while files are recovered, never over a question.
    bool busy = false;
    RecoverOfferDialogs dialogs;
    dialogs.confirm = [this](const QString &question) {
        return Ask(question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.chooseFolder = [this, &busy] {
        const QString folder = options_.hooks.chooseRecoverFolder
                                   ? options_.hooks.chooseRecoverFolder()
                                   : QFileDialog::getExistingDirectory(this, res::LoadString(res::IDS_RECOVER_FOLDER));
        if (!folder.isEmpty()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            busy = true;
        }
        return folder;
    };
    dialogs.inform = [this, &busy](const QString &message) {
        if (busy)
            QApplication::restoreOverrideCursor();
        busy = false;
        Ask(message, QMessageBox::Ok);
    };
    // Said under the list while the recovered recording plays.
    dialogs.kept = [this](const QString &message) { note_->Add(message); };

    // The reference is chosen among the catalogue's finished recordings of
    // the same camera.
    const QStringList recovered =
        OfferRecoveries(dialogs, *catalog_.Source(), cut, AllChannelFiles(catalog_.Entries()));
    if (busy)
        QApplication::restoreOverrideCursor();
    if (recovered.isEmpty())
        return false;
    entry = WithRecovered(entry, cut, recovered);
    return true;
}

} // namespace dashview
