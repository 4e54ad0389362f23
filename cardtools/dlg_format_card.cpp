/*
 * Formats a card chosen from a list of drives. OnFormat checks the target, asks the user, has the
 * main window drop its source, releases the mounts and only then starts the worker thread, so a
 * refusal or a Cancel comes before anything is erased. The worker posts its steps to OnProgress on
 * the dialog's thread, and the final or failed step goes on to EndFormat, which joins the worker
 * and enables the buttons again. While formatting_ is set, OnFormat starts no second run and
 * reject does not close the dialog.
 */
#include "dlg_format_card.h"

#include "card_mounts.hpp"
#include "device_access.h"
#include "format_sequence.hpp"
#include "string_table.h"
#include "udev_disks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace dashview {
namespace {

QString S(int id) {
    return res::LoadString(id);
}

QString StepText(int step) {
    switch (step) {
    case jektcli::kStepBegun:
        return S(res::IDS_F_STEP_BEGIN);
    case jektcli::kStepDeleted:
        return S(res::IDS_F_STEP_DELETED);
    case jektcli::kStepFatCreated:
        return S(res::IDS_F_STEP_FAT);
    case jektcli::kStepCardFsCreated:
        return S(res::IDS_F_STEP_CARDFS);
    case jektcli::kStepCardFsFormatted:
        return S(res::IDS_F_STEP_FORMATTED);
    default:
        return S(res::IDS_F_STEP_DONE);
    }
}

QString StageError(int stage) {
    switch (stage) {
    case jektcli::kStageDiskInfo:
        return S(res::IDS_F_ERR_DISK_INFO);
    case jektcli::kStageDelete:
        return S(res::IDS_F_ERR_DELETE);
    case jektcli::kStageCreateFat:
        return S(res::IDS_F_ERR_CREATE_FAT);
    case jektcli::kStageCreateCardFs:
        return S(res::IDS_F_ERR_CREATE_CARDFS);
    case jektcli::kStageFormat:
        return S(res::IDS_F_ERR_FORMAT);
    default:
        return S(res::IDS_F_ERR_UNKNOWN);
    }
}

// Percent shown for each step, indexed by the step number: step 2 shows 45.
constexpr int kStepProgress[] = {5, 25, 45, 65, 85, 100};

} // namespace

// Empty hooks for disks, card check, access and sectors get their defaults here. message and
// forgetSource may stay empty and are tested where they are used.
CDlgFormatCard::CDlgFormatCard(FormatHooks hooks, QWidget *parent) : QDialog(parent), hooks_(std::move(hooks)) {
    if (!hooks_.listDisks)
        hooks_.listDisks = EnumerateDisks;
    if (!hooks_.isCard)
        hooks_.isCard = CheckCardPartition;
    // Formatting needs write access, so the default opens for writing, where the drive selection
    // dialog opens for reading.
    if (!hooks_.accessError)
        hooks_.accessError = OpenForWriteError;
    if (!hooks_.sectors)
        hooks_.sectors = LibraryDeviceSectors;
    // No close box: the dialog ends through Close only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

// Waits for a running format to end. The worker uses this object, and destroying a std::thread
// that is still joinable ends the program.
CDlgFormatCard::~CDlgFormatCard() {
    if (worker_.joinable())
        worker_.join();
}

// A message hook gets the text, icon and buttons but not the default button, which matters only to
// the real message box.
QMessageBox::StandardButton CDlgFormatCard::Message(const QString &text, QMessageBox::Icon icon,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
    if (hooks_.message)
        return hooks_.message(this, text, icon, buttons);
    QMessageBox box(icon, S(res::IDS_F_TITLE), text, buttons, this);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

int CDlgFormatCard::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlgFormatCard::OnInitDialog() {
    // The widgets are built once; a later call keeps them and the drives already listed.
    if (list_)
        return;
    setWindowTitle(S(res::IDS_F_TITLE));
    auto *layout = new QVBoxLayout(this);
    prompt_ = new QLabel(S(res::IDS_F_PROMPT), this);
    layout->addWidget(prompt_);
    auto *grid = new QGridLayout;
    list_ = new QComboBox(this);
    capacity_ = new QLabel(this);
    grid->addWidget(new QLabel(S(res::IDS_F_DRIVE), this), 0, 0);
    grid->addWidget(list_, 0, 1);
    grid->addWidget(new QLabel(S(res::IDS_F_CAPACITY), this), 1, 0);
    grid->addWidget(capacity_, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    brix_ = new QRadioButton(S(res::IDS_F_BRIX), this);
    fat_ = new QRadioButton(S(res::IDS_F_FAT), this);
    layout->addWidget(brix_);
    layout->addWidget(fat_);
    status_ = new QLabel(this);
    status_->setMinimumWidth(360);
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    layout->addWidget(progress_);
    auto *row = new QHBoxLayout;
    format_ = new QPushButton(S(res::IDS_BTN_FORMAT), this);
    close_ = new QPushButton(S(res::IDS_BTN_CLOSE), this);
    for (QPushButton *button : {format_, close_}) {
        // Otherwise QDialog could make one of these buttons the default, and Enter would press it.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    layout->addLayout(row);
    connect(format_, &QPushButton::clicked, this, &CDlgFormatCard::OnFormat);
    // Calls the base class directly, past the override of reject, which refuses until closing_ is
    // set. That is how closing from the window manager is kept out.
    connect(close_, &QPushButton::clicked, this, [this] {
        closing_ = true;
        QDialog::reject();
    });
    connect(list_, &QComboBox::currentIndexChanged, this, &CDlgFormatCard::OnSelectionChanged);
    Scan();
    progress_->setRange(0, 100);
    brix_->setChecked(true);
}

void CDlgFormatCard::Scan() {
    drives_ = ScanFormatDrives(hooks_.listDisks(), hooks_.isCard, hooks_.accessError, hooks_.sectors, hooks_.openImage);
    // clear and the first addItem change the current index. With the signals blocked,
    // OnSelectionChanged runs just once, below, when list and drives_ match again.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const FormatDrive &drive : drives_)
        list_->addItem(QString::fromStdString(drive.entry.displayName));
    list_->setCurrentIndex(drives_.empty() ? -1 : 0);
    OnSelectionChanged();
}

// An empty list has index -1, which blanks the capacity and disables Format. The list can still be
// changed during a format, so formatting_ is tested too, to keep the button disabled.
void CDlgFormatCard::OnSelectionChanged() {
    const int index = list_->currentIndex();
    const bool any = index >= 0 && size_t(index) < drives_.size();
    capacity_->setText(any ? QString::fromStdString(CapacityText(drives_[size_t(index)].capacityKB)) : QString());
    format_->setEnabled(any && !formatting_);
}

void CDlgFormatCard::keyPressEvent(QKeyEvent *event) {
    // Enter and Escape neither close the dialog nor start a format.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void CDlgFormatCard::reject() {
    if (closing_ && !formatting_)
        QDialog::reject();
}

void CDlgFormatCard::OnFormat() {
    const int index = list_->currentIndex();
    if (formatting_ || index < 0 || size_t(index) >= drives_.size())
        return;
    const DriveEntry entry = drives_[size_t(index)].entry;
    jektcli::CardIdentity id;
    try {
        // Refuses by throwing. Nothing has been changed at this point, so the dialog simply stays
        // usable.
        id = jektcli::check_format_target(entry.devicePath);
    } catch (const std::exception &error) {
        Message(S(res::IDS_F_REFUSED).arg(QString::fromUtf8(error.what())), QMessageBox::Critical);
        return;
    }
    const QString model = id.model.empty() ? S(res::IDS_F_UNKNOWN_MODEL) : QString::fromStdString(id.model);
    // Shifting by 20 divides by 1048576 and rounds down: 7999999999 bytes are shown as 7629 MB.
    const QString size = QStringLiteral("%1 MB").arg(qulonglong(id.size_bytes >> 20));
    const QString question = S(res::IDS_F_CONFIRM) + QStringLiteral("\n\n") +
                             S(res::IDS_F_CONFIRM_DEVICE).arg(QString::fromStdString(entry.devicePath), model, size);
    // Erasing a card takes a deliberate OK: Enter keeps it.
    if (Message(question, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    // Comes after the user's OK, so a Cancel leaves the main window's source open, and before the
    // mounts are released.
    if (hooks_.forgetSource)
        hooks_.forgetSource();
    try {
        jektcli::release_card_mounts(entry.devicePath);
    } catch (const std::exception &error) {
        Message(S(res::IDS_F_REFUSED).arg(QString::fromUtf8(error.what())), QMessageBox::Critical);
        return;
    }
    jektcli::FormatRequest request;
    request.device = entry.devicePath;
    // The two radio buttons share a parent and exclude each other, so testing one is enough.
    request.brix = !fat_->isChecked();
    request.proportion = proportion_;
    format_->setEnabled(false);
    close_->setEnabled(false);
    formatting_ = true;
    // Assigning to a std::thread that is still joinable would end the program.
    if (worker_.joinable())
        worker_.join();
    // request is captured by copy because OnFormat returns while the worker still runs.
    worker_ = std::thread([this, request] {
        // Only queued calls reach the dialog; all its state changes on its own thread.
        jektcli::format_whole_card(request, [this](int step, int detail) {
            QMetaObject::invokeMethod(
                this, [this, step, detail] { OnProgress(step, detail); }, Qt::QueuedConnection);
        });
    });
}

void CDlgFormatCard::OnProgress(int step, int detail) {
    // A failure carries the stage in detail. It is handled first, so its step number is never used
    // as an index into kStepProgress.
    if (step == jektcli::kStepFailed) {
        EndFormat(false, StageError(detail));
        return;
    }
    status_->setText(StepText(step));
    // The limit keeps the index inside the six entries; a step above 5 shows 100.
    progress_->setValue(kStepProgress[std::min(step, 5)]);
    if (step == jektcli::kStepLibraryDone)
        EndFormat(true, S(res::IDS_F_COMPLETED));
}

void CDlgFormatCard::EndFormat(bool ok, const QString &message) {
    if (worker_.joinable())
        worker_.join(); // its last report was this one
    if (!ok)
        status_->setText(message);
    // Must be cleared before Scan, since OnSelectionChanged enables Format only when no format is
    // running. Close stays disabled until the message is answered.
    formatting_ = false;
    Message(message, ok ? QMessageBox::Information : QMessageBox::Critical);
    close_->setEnabled(true);
    // A successful format can change what the card is listed as, so the drives are read again.
    // After a failure the list and the selection stay, ready for another try.
    if (ok) {
        Scan();
        progress_->setRange(0, 100);
    }
    format_->setEnabled(list_->currentIndex() >= 0);
    // Comes last, so that a slot finds the list and the buttons in their final state.
    emit FormatFinished(ok);
}

} // namespace dashview
