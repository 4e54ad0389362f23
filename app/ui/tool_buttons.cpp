// The tool buttons: copy to the PC, settings and information (still images:
// still_capture.cpp).
#include "dashview_dlg.h"

#include "dlg_backup.h"
#include "dlg_format_card.h"
#include "dlg_settings.h"
#include "info_dialog.h"
#include "string_table.h"
#include "wnd_screen_base.h"

#include <QTreeWidget>

namespace dashview {

void CDashviewDlg::OnDown() {
    const int row = SelectedRow();
    if (rows_.empty() || row < 0)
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
