/*
 * Runs the backup dialog, which copies the channels of the first group from the card to the PC,
 * one after another. OK leads to CopyNext, which checks names, destination and room and then
 * starts a worker thread; the worker posts its result back to OnCopyDone, which calls CopyNext
 * again until no channel is left. channel_ and copied_ carry the progress between these calls.
 * Widgets are touched on the GUI thread only, and the worker reports through queued calls.
 */
#include "dlg_backup.h"

#include "backup_slot.h"
#include "card_file_source.h"
#include "staged_file.h"
#include "string_table.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

namespace dashview {

namespace {

QString Text(int id) {
    return res::LoadString(id);
}

// Paths from a card can hold any bytes; shown escaped, never raw.
QString Shown(const std::string &path) {
    return QString::fromStdString(backup::PrintableName(path));
}

// 317 x 184 dialog units at the usual 8-point dialog font.
constexpr int kWidth = 476;
// Serves as the labels' minimum width and as the limit for shortening their text, so a shortened
// path fits its label.
constexpr int kPathWidth = 360;

} // namespace

// The catalog is kept as a plain pointer and used during the copies, so it must outlive the
// dialog. Labels and buttons are created without text, which OnInitDialog fills in.
CBackup::CBackup(QWidget *parent, std::vector<CGroupFile> groups, const CFileCatalog *catalog, BackupHooks hooks)
    : QDialog(parent), hooks_(std::move(hooks)), groups_(std::move(groups)), catalog_(catalog) {
    FillDefaults();
    setObjectName(QStringLiteral("DlgBackup"));
    setModal(true);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const auto addRow = [&](int row, const char *labelName, QWidget *value) {
        auto *label = new QLabel(this);
        // OnInitDialog finds the labels by these object names, so both places must change
        // together.
        label->setObjectName(QLatin1String(labelName));
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
    };
    sourceText_ = new QLabel(this);
    sourceText_->setObjectName(QStringLiteral("sourcePath"));
    destText_ = new QLabel(this);
    destText_->setObjectName(QStringLiteral("destPath"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    for (QLabel *path : {sourceText_, destText_}) {
        path->setMinimumWidth(kPathWidth);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    addRow(0, "originalLabel", sourceText_);
    addRow(1, "backupLabel", destText_);
    addRow(2, "progressLabel", progress_);

    auto *buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("okButton"));
    ok_->setDefault(true);
    cancel_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    connect(ok_, &QPushButton::clicked, this, &CBackup::OnOK);
    // Connected to the override of reject, so that Cancel during a copy waits for the worker
    // instead of closing at once.
    connect(cancel_, &QPushButton::clicked, this, &CBackup::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->addLayout(grid);
    layout->addSpacing(14);
    layout->addWidget(buttons);
    setMinimumWidth(kWidth);
}

// The worker uses this object, and destroying a std::thread that is still joinable ends the
// program. The request to cancel comes first to keep the wait in join short.
CBackup::~CBackup() {
    cancelRequested_ = true;
    if (worker_.joinable())
        worker_.join();
}

// Fills only the hooks the caller left empty. openSource is called on the GUI thread by
// RoomForTheRest and on the worker by StartCopy, so a replacement must work on both. showMessage
// may stay empty, since Message then opens a box itself.
void CBackup::FillDefaults() {
    if (!hooks_.chooseDestination)
        hooks_.chooseDestination = [](QWidget *parent, const QString &proposed) {
            return QFileDialog::getSaveFileName(parent, Text(res::IDS_BACKUP_CAPTION), proposed,
                                                Text(res::IDS_BACKUP_FILTER));
        };
    if (!hooks_.openSource)
        hooks_.openSource = [](stDEV_DESC *dev, const std::string &cardPath) -> std::unique_ptr<backup::ByteSource> {
            if (!dev)
                return nullptr;
            auto file = std::make_unique<backup::CardFileSource>(dev, cardPath);
            // Callers take a null source as unreadable, so a file that did not open must not be
            // handed out.
            if (!file->IsOpen())
                return nullptr;
            return file;
        };
}

int CBackup::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CBackup::OnInitDialog() {
    setWindowTitle(Text(res::IDS_BACKUP_CAPTION));
    findChild<QLabel *>(QStringLiteral("originalLabel"))->setText(Text(res::IDS_BACKUP_ORIGINAL));
    findChild<QLabel *>(QStringLiteral("backupLabel"))->setText(Text(res::IDS_BACKUP_COPY));
    findChild<QLabel *>(QStringLiteral("progressLabel"))->setText(Text(res::IDS_BACKUP_PROGRESS));
    ok_->setText(Text(res::IDS_BACKUP_OK));
    cancel_->setText(Text(res::IDS_BACKUP_CANCEL));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    destPath_.clear();
    SetCurrent(groups_.empty() ? -1 : backup::NextChannel(groups_[0], 0));
}

// A negative channel means there is nothing to copy and clears the names. backupName_ starts again
// as the source's name each time; ChooseDestination may replace it afterwards, while fileName_
// keeps the original.
void CBackup::SetCurrent(int channel) {
    channel_ = channel;
    if (channel < 0) {
        sourcePath_.clear();
        fileName_.clear();
    } else {
        sourcePath_ = groups_[0].strPath[size_t(channel)];
        fileName_ = backup::SourceName(sourcePath_, catalog_->Source()->CardPathOf(sourcePath_));
    }
    backupName_ = fileName_;
    ShowPaths();
}

void CBackup::ShowPaths() {
    const auto show = [](QLabel *label, const std::string &path) {
        const QString text = Shown(path);
        // Shortening in the middle keeps the start of the path and the file name visible; the
        // tooltip has the whole text.
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, kPathWidth));
        label->setToolTip(text);
    };
    show(sourceText_, sourcePath_);
    show(destText_, destPath_);
}

// With a showMessage hook the icon is dropped. Without one the call returns only after the user
// has closed the box.
void CBackup::Message(const QString &text, QMessageBox::Icon icon) {
    if (hooks_.showMessage) {
        hooks_.showMessage(this, text);
        return;
    }
    QMessageBox box(icon, Text(res::IDS_BACKUP_CAPTION), text, QMessageBox::Ok, this);
    box.exec();
}

void CBackup::Message(int id, QMessageBox::Icon icon) {
    Message(Text(id), icon);
}

// Also serves as the retry after a message that left the dialog open: a failed channel is not
// passed over, so CopyNext takes it up again.
void CBackup::OnOK() {
    if (IsCopying())
        return;
    CopyNext();
}

// One channel per call; a finished copy calls it again for the next one.
void CBackup::CopyNext() {
    // The search includes channel_ itself. With paths "a", "" and "c", channel 0 is copied and
    // channel_ becomes 1; the search then finds 2, and after that copy it starts at 3 and gives
    // -1, which means done.
    const int next = groups_.empty() ? -1 : backup::NextChannel(groups_[0], channel_);
    if (next < 0) {
        Message(res::IDS_BACKUP_DONE, QMessageBox::Information);
        accept();
        return;
    }
    SetCurrent(next);
    const std::optional<std::string> cardPath = catalog_->Source()->CardPathOf(sourcePath_);
    if (!cardPath) {
        Message(res::IDS_BACKUP_SOURCE_INVALID);
        QDialog::reject();
        return;
    }
    // The name comes from the card and is about to be joined to a PC folder, so it is checked
    // before it is proposed or used.
    if (backup::CheckFileName(fileName_) != backup::NameFault::kNone) {
        Message(Text(res::IDS_BACKUP_UNSAFE_NAME).arg(Shown(fileName_)));
        return;
    }
    // The user is asked for the first copy, and again for each later one as long as the proposed
    // name was changed. Otherwise later channels go to the same folder under their own names
    // without a question.
    if (copied_ == 0 || rename_) {
        if (!ChooseDestination()) {
            QDialog::reject();
            return;
        }
    }
    destPath_ = destFolder_.empty() || backupName_.empty() ? std::string() : destFolder_ + "/" + backupName_;
    ShowPaths();
    if (destPath_.empty()) {
        Message(res::IDS_BACKUP_DEST_INVALID);
        return;
    }
    if (DestinationTaken()) {
        Message(res::IDS_BACKUP_EXISTS);
        return;
    }
    // Measured once, for all channels together; later copies were already counted in that sum.
    if (copied_ == 0 && !RoomForTheRest())
        return;
    StartCopy(*cardPath);
}

// Before the first byte: the folder must take every channel left, or none
// is copied (half a recording is no backup of it).
bool CBackup::RoomForTheRest() {
    std::vector<uint64_t> sizes;
    // Starts with the current channel, which has not been copied yet.
    for (int c = channel_; c >= 0; c = backup::NextChannel(groups_[0], c + 1)) {
        const std::string &path = groups_[0].strPath[size_t(c)];
        const std::optional<std::string> cardPath = catalog_->Source()->CardPathOf(path);
        std::unique_ptr<backup::ByteSource> source =
            cardPath ? hooks_.openSource(catalog_->CardDevice(), *cardPath) : nullptr;
        // Size 0 still keeps its place in the list, so CheckRoom counts a block for its checksum
        // file.
        sizes.push_back(source ? source->Size() : 0); // an unreadable one fails on its own turn
    }
    const backup::Room room = backup::CheckRoom(destFolder_, sizes);
    if (room.error == 0)
        return true;
    const QString folder = Shown(destFolder_);
    if (room.error == ENOSPC)
        Message(Text(res::IDS_BACKUP_NO_ROOM)
                    .arg(folder, QLocale().formattedDataSize(room.freeBytes),
                         QLocale().formattedDataSize(qint64(room.neededBytes))));
    else
        Message(Text(res::IDS_BACKUP_FOLDER_REFUSED).arg(folder, QString::fromLocal8Bit(std::strerror(room.error))));
    return false;
}

// What failed and why, with what is on the PC now and what is not.
void CBackup::ReportFailure(const QString &name, const QString &cause) {
    QString text = Text(res::IDS_BACKUP_NOT_COPIED).arg(name, cause);
    QStringList copied, left;
    for (const std::string &done : copiedNames_)
        copied << Shown(done);
    for (int c = channel_; c >= 0 && !groups_.empty(); c = backup::NextChannel(groups_[0], c + 1))
        left << (c == channel_ ? Shown(backupName_) : Shown(backup::LeafOf(groups_[0].strPath[size_t(c)])));
    if (!copied.isEmpty())
        text += QStringLiteral("\n\n") + Text(res::IDS_BACKUP_COPIED_LIST).arg(copied.join(QStringLiteral(", ")));
    // A blank line sets the lists apart from the message, but only a single line break separates
    // the two lists.
    if (!left.isEmpty())
        text += (copied.isEmpty() ? QStringLiteral("\n\n") : QStringLiteral("\n")) +
                Text(res::IDS_BACKUP_LEFT_LIST).arg(left.join(QStringLiteral(", ")));
    Message(text);
}

// False when the user cancelled the save dialog.
bool CBackup::ChooseDestination() {
    const std::string proposed = destFolder_.empty() ? backupName_ : destFolder_ + "/" + backupName_;
    // Cleared before the question, so a cancelled dialog leaves no earlier rename in force.
    rename_ = false;
    const std::string chosen = hooks_.chooseDestination(this, QString::fromStdString(proposed)).toStdString();
    if (chosen.empty())
        return false;
    if (chosen.front() != '/') { // nothing to place it by
        // Empty parts with a result of true make CopyNext report an invalid destination and stay
        // open; false would close the dialog as a cancel does.
        destFolder_.clear();
        backupName_.clear();
        return true;
    }
    destFolder_ = backup::FolderOf(chosen);
    backupName_ = backup::LeafOf(chosen);
    // Only the last part is compared: picking another folder but keeping the name does not bring
    // the question back for the next channel.
    rename_ = backupName_ != backup::LeafOf(proposed);
    return true;
}

// The copy, its checksum file and, with the first copy, the slot's telemetry
// files are all new files.
bool CBackup::DestinationTaken() const {
    if (backup::PathTaken(destPath_) || backup::PathTaken(destPath_ + backup::kChecksumSuffix))
        return true;
    // Telemetry is written with the first copy alone, so later copies need only their own name and
    // checksum name free.
    if (copied_ > 0)
        return false;
    const backup::TelemetryFiles telemetry = backup::TelemetryFilesFor(destPath_);
    return backup::PathTaken(telemetry.gpx) || backup::PathTaken(telemetry.csv);
}

// Expects the previous worker to be joined already, as OnCopyDone does, because assigning to a
// joinable std::thread ends the program.
void CBackup::StartCopy(const std::string &cardPath) {
    progress_->setValue(0);
    ok_->setEnabled(false);
    cancelRequested_ = false;
    stDEV_DESC *dev = catalog_->CardDevice();
    const bool withTelemetry = copied_ == 0;
    // The paths are captured by value: cardPath belongs to CopyNext, which returns while the
    // thread runs, and destPath_ is a member the GUI thread can change.
    worker_ = std::thread([this, dev, cardPath, destination = destPath_, withTelemetry] {
        Outcome outcome;
        std::unique_ptr<backup::ByteSource> source = hooks_.openSource(dev, cardPath);
        if (!source) {
            outcome.copy.status = backup::CopyStatus::kReadFailed;
        } else {
            backup::CopyOptions options;
            // Posts an event only when the whole percentage changes, so many small steps do not
            // flood the GUI queue. With 1000 bytes in total, 500 and 509 done both give 50 and
            // post once. The start value -1 lets 0 percent through.
            options.progress = [this, shown = -1](uint64_t done, uint64_t total) mutable {
                const int percent = int(done * 100 / total);
                if (percent != shown)
                    QMetaObject::invokeMethod(
                        this, [this, percent] { OnProgress(percent); }, Qt::QueuedConnection);
                shown = percent;
            };
            options.cancelled = [this] { return cancelRequested_.load(); };
            outcome.copy = backup::CopyVerified(*source, destination, options);
            // The card file is released here because the telemetry is read from the copy on the
            // PC.
            source.reset();
            if (outcome.copy.status == backup::CopyStatus::kOk && withTelemetry)
                outcome.telemetryError =
                    backup::WriteSlotTelemetry(destination, backup::TelemetryFilesFor(destination));
        }
        // Posted as the thread's last act, so the join in OnCopyDone has next to nothing to wait
        // for.
        QMetaObject::invokeMethod(
            this, [this, outcome] { OnCopyDone(outcome); }, Qt::QueuedConnection);
    });
}

void CBackup::OnProgress(int percent) {
    progress_->setValue(percent);
}

void CBackup::OnCopyDone(const Outcome &outcome) {
    // Must come before CopyNext below can start another worker.
    worker_.join();
    ok_->setEnabled(true);
    // A requested close wins over any result, even over a copy that finished before it noticed the
    // request, and no message is shown.
    if (closeWhenStopped_) {
        QDialog::reject();
        return;
    }
    const auto systemText = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    switch (outcome.copy.status) {
    case backup::CopyStatus::kOk: {
        progress_->setValue(100);
        ++copied_;
        copiedNames_.push_back(backupName_);
        // May land on an empty channel or past the last one; NextChannel handles both.
        channel_ += 1;
        // copied_ was raised just above, so 1 here matches the 0 that StartCopy tested for the
        // same copy.
        const bool withTelemetry = copied_ == 1;
        if (withTelemetry && !outcome.telemetryError) {
            // On the PC as well: a failure later names them with the copies.
            const backup::TelemetryFiles files = backup::TelemetryFilesFor(destPath_);
            copiedNames_.push_back(backup::LeafOf(files.gpx));
            copiedNames_.push_back(backup::LeafOf(files.csv));
        }
        if (outcome.telemetryError) {
            // The copy stands; OK goes on with the next channel.
            const backup::TelemetryFiles files = backup::TelemetryFilesFor(destPath_);
            Message(Text(res::IDS_BACKUP_NOT_COPIED)
                        .arg(Shown(backup::LeafOf(files.gpx)) + QStringLiteral(", ") + Shown(backup::LeafOf(files.csv)),
                             systemText(outcome.telemetryError)));
            return;
        }
        CopyNext();
        return;
    }
    // Covers a file that appeared after DestinationTaken had looked. channel_ is unchanged, so OK
    // tries this channel again.
    case backup::CopyStatus::kExists:
        Message(res::IDS_BACKUP_EXISTS);
        return;
    case backup::CopyStatus::kCancelled:
        return;
    case backup::CopyStatus::kReadFailed:
        ReportFailure(Shown(backupName_), Text(res::IDS_BACKUP_CAUSE_READ));
        return;
    case backup::CopyStatus::kVerifyFailed:
        // An errno explains the failure if there is one; otherwise the general text for a failed
        // verification is used.
        ReportFailure(Shown(backupName_),
                      outcome.copy.error ? systemText(outcome.copy.error) : Text(res::IDS_BACKUP_CAUSE_VERIFY));
        return;
    default:
        // EIO gives the user a reason when the copy reported none.
        ReportFailure(Shown(backupName_), systemText(outcome.copy.error ? outcome.copy.error : EIO));
        return;
    }
}

// Qt also calls this for Escape and for closing the window. During a copy it only asks the worker
// to stop and disables Cancel; OnCopyDone closes the dialog once the worker has ended.
void CBackup::reject() {
    if (IsCopying()) {
        cancelRequested_ = true;
        closeWhenStopped_ = true;
        cancel_->setEnabled(false);
        return;
    }
    QDialog::reject();
}

} // namespace dashview
