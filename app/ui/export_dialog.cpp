/*
 * Lets the user choose a folder, a name and the contents of an evidence package, then runs the
 * export in the background and shows its progress. Start checks the input, locks the fields and
 * creates the job; the job's reports are queued to the window's thread, where ShowProgress and
 * finally Finish handle them. The job pointer doubles as the running flag: it is set from Start
 * until Finish, and Start, Cancel, closing and rejecting all branch on it. Cancelling therefore
 * only asks the job to stop, and the dialog stays open until Finish has reported the result.
 */
#include "export_dialog.h"

#include "export_progress.h"
#include "string_table.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dashview {

// Turns a job's step text into a translated one by matching its English prefix, so the prefixes
// must stay in step with what the job reports. The number given to mid is the prefix length with
// its space: "copying front.mp4" loses 8 characters and "front.mp4" goes into the translated text.
// An unknown step is shown unchanged.
QString ExportStepText(const std::string &step) {
    const QString s = QString::fromStdString(step);
    if (s.startsWith(QLatin1String("copying ")))
        return res::LoadString(res::IDS_EXPORT_STEP_COPY).arg(s.mid(8));
    if (s.startsWith(QLatin1String("cutting ")))
        return res::LoadString(res::IDS_EXPORT_STEP_CUT).arg(s.mid(8));
    if (s.startsWith(QLatin1String("composing ")))
        return res::LoadString(res::IDS_EXPORT_STEP_MOSAIC).arg(s.mid(10));
    if (s == QLatin1String("car data"))
        return res::LoadString(res::IDS_EXPORT_STEP_CAR_DATA);
    if (s == QLatin1String("report"))
        return res::LoadString(res::IDS_EXPORT_STEP_REPORT);
    return s;
}

ExportDialog::ExportDialog(QWidget *parent, ExportOrder order, const QString &rangeText, const QString &folder,
                           const QString &name, ExportHooks hooks)
    : QDialog(parent), order_(std::move(order)), hooks_(std::move(hooks)) {
    setWindowTitle(res::LoadString(res::IDS_EXPORT_TITLE));
    // Non-modal, so the main window stays usable during an export.
    setModal(false);
    Build(rangeText, folder, name);
}

ExportDialog::~ExportDialog() {
    job_.reset(); // its thread ends before anything it reports to goes
}

void ExportDialog::Build(const QString &rangeText, const QString &folder, const QString &name) {
    auto *layout = new QVBoxLayout(this);
    auto *range = new QLabel(rangeText, this);
    range->setObjectName(QStringLiteral("exportRange"));
    layout->addWidget(range);
    // Created without a parent; addLayout below hands it to the outer layout.
    auto *grid = new QGridLayout;
    folder_ = new QLineEdit(folder, this);
    folder_->setObjectName(QStringLiteral("exportFolder"));
    choose_ = new QPushButton(res::LoadString(res::IDS_EXPORT_CHOOSE), this);
    connect(choose_, &QPushButton::clicked, this, &ExportDialog::ChooseFolder);
    name_ = new QLineEdit(name, this);
    name_->setObjectName(QStringLiteral("exportName"));
    grid->addWidget(new QLabel(res::LoadString(res::IDS_EXPORT_FOLDER), this), 0, 0);
    grid->addWidget(folder_, 0, 1);
    grid->addWidget(choose_, 0, 2);
    grid->addWidget(new QLabel(res::LoadString(res::IDS_EXPORT_NAME), this), 1, 0);
    grid->addWidget(name_, 1, 1, 1, 2);
    layout->addLayout(grid);
    original_ = new QCheckBox(res::LoadString(res::IDS_EXPORT_ORIGINAL), this);
    original_->setObjectName(QStringLiteral("exportOriginal"));
    original_->setChecked(true);
    report_ = new QCheckBox(res::LoadString(res::IDS_EXPORT_REPORT), this);
    report_->setObjectName(QStringLiteral("exportReport"));
    report_->setChecked(true);
    mosaic_ = new QCheckBox(res::LoadString(res::IDS_EXPORT_MOSAIC), this);
    mosaic_->setObjectName(QStringLiteral("exportMosaic"));
    for (QCheckBox *box : {original_, report_, mosaic_})
        layout->addWidget(box);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("exportProgress"));
    // Progress is shown in thousandths, matching the factor of 1000 in ShowProgress.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    auto *status = new QHBoxLayout;
    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("exportStep"));
    left_ = new QLabel(this);
    left_->setObjectName(QStringLiteral("exportLeft"));
    status->addWidget(step_, 1);
    status->addWidget(left_);
    layout->addLayout(status);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("exportMessage"));
    message_->setWordWrap(true);
    // Lets the user copy the path or the error text out of the message.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    start_ = new QPushButton(res::LoadString(res::IDS_EXPORT_START), this);
    start_->setObjectName(QStringLiteral("exportStart"));
    start_->setDefault(true);
    cancel_ = new QPushButton(res::LoadString(res::IDS_BUTTON_CANCEL), this);
    cancel_->setObjectName(QStringLiteral("exportCancel"));
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, &ExportDialog::Start);
    connect(cancel_, &QPushButton::clicked, this, &ExportDialog::Cancel);
    setMinimumWidth(560);
}

// Joins the text only and does not check that the folder exists. QDir::filePath returns an
// absolute name as it is, ignoring the folder; Start's refusal of names with a slash keeps such a
// name out of an export.
QString ExportDialog::PackagePath() const {
    return QDir(folder_->text()).filePath(name_->text().trimmed());
}

QString ExportDialog::Message() const {
    return message_->text();
}

// A chooseFolder hook takes the place of the system dialog when one is set. An empty result, as
// from a cancelled dialog, keeps the folder already entered.
void ExportDialog::ChooseFolder() {
    QString chosen =
        hooks_.chooseFolder
            ? hooks_.chooseFolder(folder_->text())
            : QFileDialog::getExistingDirectory(this, res::LoadString(res::IDS_EXPORT_CHOOSE_TITLE), folder_->text());
    if (!chosen.isEmpty())
        folder_->setText(chosen);
}

// Locking the fields also keeps PackagePath constant during a run, so the path Finish shows is the
// one the job was given. The cancel button stays enabled and changes its label, as Cancel acts
// differently in the two states.
void ExportDialog::SetRunning(bool running) {
    for (QWidget *w : std::initializer_list<QWidget *>{folder_, name_, choose_, original_, report_, mosaic_, start_})
        w->setEnabled(!running);
    cancel_->setText(res::LoadString(running ? res::IDS_BUTTON_CANCEL : res::IDS_BUTTON_CLOSE));
}

void ExportDialog::Start() {
    if (job_)
        return;
    const QString name = name_->text().trimmed();
    // The name has to be a single folder name. "trips/one" would reach into a subfolder, while "."
    // and ".." would mean the chosen folder itself or its parent.
    if (folder_->text().isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        message_->setText(res::LoadString(res::IDS_EXPORT_NO_FOLDER));
        return;
    }
    // Works on a copy, so order_ stays intact for another export from the same dialog.
    ExportOrder order = order_;
    order.folder = PackagePath().toStdString();
    order.originalClips = original_->isChecked();
    order.report = report_->isChecked();
    order.mosaic = mosaic_->isChecked();
    message_->clear();
    step_->clear();
    left_->clear();
    bar_->setValue(0);
    SetRunning(true);
    // Reports cross to the window's thread; a dialog gone meanwhile drops them.
    job_ = std::make_unique<ExportJob>(
        std::move(order),
        [this](const ExportStatus &status) {
            // This hook runs directly in the job's callback, ahead of the queued call and outside
            // the window's thread, so it must not touch widgets. It gets the untranslated step.
            if (hooks_.onStep)
                hooks_.onStep(status.step);
            QMetaObject::invokeMethod(
                this, [this, status] { ShowProgress(status); }, Qt::QueuedConnection);
        },
        [this](const evidence::PackageOutcome &outcome) {
            // Finish destroys the job, so it must not run inside the job's own callback; queuing
            // lets the callback return first.
            QMetaObject::invokeMethod(
                this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
        });
}

// During a run this only requests the stop; job_ stays set until Finish arrives. With no job the
// button means close, and the dialog is hidden, not destroyed.
void ExportDialog::Cancel() {
    if (job_) {
        job_->Cancel();
        step_->setText(res::LoadString(res::IDS_EXPORT_CANCELLING));
        return;
    }
    hide();
}

// Queued reports can still arrive after Cancel or Finish. Dropping them keeps them from
// overwriting the cancelling text or the final message.
void ExportDialog::ShowProgress(const ExportStatus &status) {
    if (!job_ || job_->Cancelled())
        return;
    // The conversion cuts off decimals: 0.25 gives 250.
    bar_->setValue(int(status.fraction * 1000));
    step_->setText(ExportStepText(status.step));
    // A negative time means that there is no estimate, and the label stays empty.
    left_->setText(
        status.leftMs < 0
            ? QString()
            : res::LoadString(res::IDS_EXPORT_LEFT).arg(QString::fromStdString(MinutesSeconds(status.leftMs))));
}

// Clears job_ first, so the dialog is idle again before the outcome is shown. The signal goes out
// last, which lets a receiver start another export or close the dialog at once.
void ExportDialog::Finish(const evidence::PackageOutcome &outcome) {
    job_.reset();
    SetRunning(false);
    left_->clear();
    step_->clear();
    const QString path = PackagePath();
    if (outcome.ok()) {
        bar_->setValue(bar_->maximum());
        message_->setText(res::LoadString(res::IDS_EXPORT_DONE).arg(path));
    } else if (outcome.cancelled) {
        bar_->setValue(0);
        message_->setText(res::LoadString(res::IDS_EXPORT_CANCELLED).arg(path));
    } else {
        bar_->setValue(0);
        // The two-argument arg fills both places in one pass, so a percent sign with a digit
        // inside the error text is not taken for a placeholder.
        message_->setText(res::LoadString(res::IDS_EXPORT_FAILED).arg(QString::fromStdString(outcome.error), path));
    }
    emit exportEnded(outcome.ok());
}

void ExportDialog::closeEvent(QCloseEvent *event) {
    if (job_) {
        Cancel(); // it closes by Close once the package is gone
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a dialog through here without a close event, so the running case needs its own
// check. QDialog's closeEvent may call this as well, but only after the override above has found
// no job.
void ExportDialog::reject() {
    if (job_) {
        Cancel();
        return;
    }
    QDialog::reject();
}

} // namespace dashview
