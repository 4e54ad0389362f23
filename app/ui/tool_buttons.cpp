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
    OnStop();
    // The video area stays hidden until playback starts again.
    videoArea_->hide();
    dialog.exec();
}

void CDashviewDlg::OpenFormatDialog(QWidget *parent, int proportion) {
    FormatHooks hooks;
    // A card source is dropped as when the card is removed; a folder stays.
    hooks.forgetSource = [this] { ForgetCardSource(); };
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
