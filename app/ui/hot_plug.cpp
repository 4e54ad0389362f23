// A card taken out while the window runs, and put back: the list follows the
// card, a recording that can no longer be read stops with a note saying so,
// and the Open list shows the drives as they are.
#include "dashview_dlg.h"

#include "card_presence.h"
#include "device_access.h"
#include "dlg_drive_sel.h"
#include "drive_monitor.h"
#include "playback_note.h"
#include "string_table.h"
#include "udev_disks.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <cerrno>
#include <cstring>

namespace dashview {

namespace {

// How often a returned card's listing looks again whether the dialog it
// waits for has closed.
constexpr int kReturnRetryMs = 500;

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error > 0 ? error : EIO));
}

} // namespace

void CDashviewDlg::OnDriveChange(int event, const QString &devnode) {
    if (driveSel_ && driveSel_->isVisible())
        driveSel_->Refresh();
    const std::string node = devnode.toStdString();
    if (event == DriveMonitor::DRIVE_REMOVED) {
        // Only the disk the list came from empties it; another drive's
        // removal leaves the list alone.
        if (sourceKind_ != 1 || node != catalog_.Selection().devicePath)
            return;
        pulledCard_ = catalog_.Selection();
        ForgetCardSource();
        note_->Add(res::LoadString(res::IDS_CARD_REMOVED).arg(devnode));
        return;
    }
    // The card the list came from, put back, is listed again by itself: the
    // user who pulled it (by mistake, say) expects to find the window as it
    // was. Any other card only appears in Open's list: nobody chose it yet.
    if (pulledCard_ && node == pulledCard_->devicePath)
        ListReturnedCard();
}

void CDashviewDlg::ListReturnedCard() {
    // A dialog over the window (the backup's, which reads through the card
    // the catalogue holds) must not have the card reopened under it: the
    // listing waits until it closes.
    if (QApplication::activeModalWidget()) {
        if (!returnWaiting_) {
            returnWaiting_ = true;
            QTimer::singleShot(kReturnRetryMs, this, [this] {
                returnWaiting_ = false;
                if (pulledCard_)
                    ListReturnedCard();
            });
        }
        return;
    }
    // The card opened before it was pulled is let go first: the library
    // would answer the check from what it read of it then.
    StopTripSurvey();
    catalog_.CloseCardDevice();
    const std::string &device = pulledCard_->devicePath;
    const std::optional<DriveEntry> entry =
        ReturnedCard(*pulledCard_, device, DescribeBlockDevice(device), CheckCardPartition, OpenForReadError);
    if (entry)
        OpenSource(*entry, 1); // an empty reader or another card: left alone
}

void CDashviewDlg::OnReadFailed(int error) {
    // Reported by a slot already stopped (the card's removal came first).
    const bool playing = engine_.GetState() != STATE_STOPPED;
    if (playing)
        OnStop();
    // The slot's own file: the list may be empty already.
    const std::array<std::string, 3> &paths = engine_.GetPaths();
    const int failed = engine_.GetReadFailedChannel();
    std::string path = failed >= 0 ? paths[size_t(failed)] : std::string();
    for (size_t ch = 0; ch < paths.size() && path.empty(); ++ch)
        path = paths[ch]; // found gone before any channel read
    const QString name = QString::fromStdString(path).section(QLatin1Char('/'), -1);
    const QString line = res::LoadString(res::IDS_READ_FAILED).arg(name, Reason(error));
    if (playing || !note_->Lines().contains(line))
        note_->Add(line);
}

int CDashviewDlg::CardGoneError() const {
    if (!catalog_.CardDevice())
        return 0;
    // The card library opens a file of a card it can no longer read as if
    // the file were missing; the device itself tells.
    return FirstSectorError(catalog_.Selection().devicePath);
}

void CDashviewDlg::ReportUnreadableCard(const DriveEntry &entry, int openCode) {
    // A device that no longer reads was pulled while it was listed; one that
    // reads but whose card would not open is damaged or busy. A card that is
    // not one of the dashcam's says nothing here, as before.
    const QString source = QString::fromStdString(entry.displayName);
    const int error = FirstSectorError(entry.devicePath);
    if (error != 0 && error != ENOENT) {
        note_->Add(res::LoadString(res::IDS_LIST_READ_FAILED).arg(source, Reason(error)));
    } else if (openCode != 0) {
        // An empty list would read as a card without recordings.
        const int why = openCode == JEKT_E_BUSY ? res::IDS_CARD_BUSY : res::IDS_CARD_DAMAGED;
        note_->Add(res::LoadString(res::IDS_CARD_NOT_OPENED).arg(source, res::LoadString(why)));
    }
}

} // namespace dashview
