// The tool buttons: still images, copy to the PC, settings and information.
#include "dashview_dlg.h"

#include "capture_prefix.h"
#include "dlg_backup.h"
#include "dlg_format_card.h"
#include "dlg_settings.h"
#include "info_dialog.h"
#include "string_table.h"
#include "wnd_screen_base.h"

#include <QFileDialog>
#include <QTreeWidget>

namespace dashview {

void CDashviewDlg::OnCapture() {
    const int state = engine_.GetState();
    const int row = SelectedRow();
    if ((state != STATE_PLAYING && state != STATE_PAUSED) || row < 0)
        return;
    const QString proposed = QString::fromStdString(rows_[size_t(row)].entry.strKey) + QStringLiteral(".jpg");
    QString chosen;
    if (options_.hooks.chooseCaptureFile) {
        chosen = options_.hooks.chooseCaptureFile(proposed);
    } else {
        chosen = QFileDialog::getSaveFileName(this, res::LoadString(res::IDS_CAPTURE_TITLE), proposed,
                                              res::LoadString(res::IDS_CAPTURE_FILTER) + QStringLiteral(" (*.jpg)"));
    }
    if (chosen.isEmpty())
        return;
    engine_.Capture(CapturePrefix(chosen).toStdString());
}

void CDashviewDlg::OnDown() {
    const int row = SelectedRow();
    if (list_->topLevelItemCount() == 0 || row < 0)
        return;
    OnStop();
    // The dialog gets its own copy of the slot: the list may be refilled
    // (a card removed) while it is open.
    CBackup backup(this, {rows_[size_t(row)].entry}, &catalog_, options_.hooks.backup);
    backup.exec();
}

void CDashviewDlg::OnSetting() {
    SettingSource source;
    const DriveEntry &shown = catalog_.Selection();
    if (sourceKind_ == 1 && !shown.devicePath.empty())
        source = {SettingSource::Card, shown.devicePath, {}};
    else if (sourceKind_ == 0 && !sourcePath_.isEmpty())
        source = {SettingSource::Folder, {}, sourcePath_.toStdString()};
    SettingsHooks hooks;
    hooks.openFormat = [this](QWidget *parent, int proportion) { OpenFormatDialog(parent, proportion); };
    CDlgSettings dialog(source, std::move(hooks), this);
    // The dialog is modal: while it is open nothing in the window can be
    // watched or used, so a playing recording waits at its picture, with its
    // map and graph, rather than running on unseen into the next one; it
    // goes on when the dialog closes. A Format of its card stops it instead.
    const bool wasPlaying = engine_.GetState() == STATE_PLAYING;
    OnPause();
    dialog.exec();
    if (wasPlaying && engine_.GetState() == STATE_PAUSED)
        OnPlay();
}

void CDashviewDlg::OpenFormatDialog(QWidget *parent, int proportion) {
    FormatHooks hooks;
    if (sourceKind_ == 1)
        hooks.openImage = catalog_.Selection().devicePath;
    // A card source is dropped as when the card is removed; a folder stays.
    // The card device is closed too: a card still mounted here would keep
    // the format's lock after it ends.
    hooks.forgetSource = [this] {
        ForgetCardSource();
        catalog_.CloseCardDevice();
    };
    CDlgFormatCard dialog(std::move(hooks), parent);
    dialog.SetProportion(proportion);
    dialog.exec();
}

void CDashviewDlg::OnInfo() {
    if (!info_)
        info_ = std::make_unique<CInfo>(version_, this);
    info_->exec();
}

} // namespace dashview
