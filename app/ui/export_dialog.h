// The window's export: where the evidence package goes, what it holds, and
// its progress with the step, the time left and Cancel. It is not modal, so
// the window plays on meanwhile; the package is made by an ExportJob.
#pragma once

#include "export_job.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace dashview {

// Where the dialog asks the user; tests answer instead.
struct ExportHooks {
    std::function<QString(const QString &current)> chooseFolder; // empty: keep the folder
    // Called on the export's thread at each progress report, before it is shown.
    std::function<void(const std::string &step)> onStep;
};

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    // `order` without its folder; `rangeText` says what is exported; the
    // package goes into `folder` under `name` unless the user changes them.
    ExportDialog(QWidget *parent, ExportOrder order, const QString &rangeText, const QString &folder,
                 const QString &name, ExportHooks hooks);
    ~ExportDialog() override;

    bool Running() const { return job_ != nullptr; }
    // The package's path as the fields give it.
    QString PackagePath() const;
    QString Message() const;

signals:
    // The export ended: made, cancelled or failed.
    void exportEnded(bool made);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void Build(const QString &rangeText, const QString &folder, const QString &name);
    void ChooseFolder();
    void Start();
    void Cancel();
    void ShowProgress(const ExportStatus &status);
    void Finish(const evidence::PackageOutcome &outcome);
    void SetRunning(bool running);

    ExportOrder order_;
    ExportHooks hooks_;
    std::unique_ptr<ExportJob> job_;
    QLineEdit *folder_ = nullptr;
    QLineEdit *name_ = nullptr;
    QPushButton *choose_ = nullptr;
    QCheckBox *original_ = nullptr;
    QCheckBox *report_ = nullptr;
    QCheckBox *mosaic_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QLabel *step_ = nullptr;
    QLabel *left_ = nullptr;
    QLabel *message_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

// The step as the user reads it, in the window's language.
QString ExportStepText(const std::string &step);

} // namespace dashview
