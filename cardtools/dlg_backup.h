// The backup dialog: copies the channel files of one recording slot from the
// card to a folder of the PC, each verified by reading it back, with its
// NAME.sha256 beside it and the slot's telemetry as GPX and CSV.
#pragma once

#include "backup_copy.h"
#include "file_catalog.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace dashview {

// What the dialog asks of the user and of the card; empty members take the
// real thing (QFileDialog, QMessageBox, the card library).
struct BackupHooks {
    // The save dialog: the proposed path in, the chosen one out (empty: cancelled).
    std::function<QString(QWidget *parent, const QString &proposed)> chooseDestination;
    // A message to the user; without it a message box, a warning for what went wrong.
    std::function<void(QWidget *parent, const QString &text)> showMessage;
    // A card file opened for reading, or null.
    std::function<std::unique_ptr<backup::ByteSource>(stDEV_DESC *dev, const std::string &cardPath)> openSource;
};

class CBackup : public QDialog {
    Q_OBJECT
public:
    // The dialog copies the first of `groups`, reading the card the catalogue
    // holds open; both must outlive the dialog.
    CBackup(QWidget *parent, std::vector<CGroupFile> groups, const CFileCatalog *catalog, BackupHooks hooks = {});
    ~CBackup() override;

    int exec() override;
    // The start-up alone: texts, progress and the first channel.
    void OnInitDialog();
    // OK: copies the channels from the current one on.
    void OnOK();
    // Cancel or the window's close: a copy under way is stopped first and
    // leaves nothing behind.
    void reject() override;

    bool IsCopying() const { return worker_.joinable(); }
    int CurrentChannel() const { return channel_; }

private:
    struct Outcome {
        backup::CopyResult copy;
        int telemetryError = 0;
    };

    void FillDefaults();
    void SetCurrent(int channel);
    void CopyNext();
    bool ChooseDestination();
    bool DestinationTaken() const;
    void StartCopy(const std::string &cardPath);
    void OnProgress(int percent);
    void OnCopyDone(const Outcome &outcome);
    bool RoomForTheRest();
    void ReportFailure(const QString &name, const QString &cause);
    void Message(const QString &text, QMessageBox::Icon icon = QMessageBox::Warning);
    void Message(int id, QMessageBox::Icon icon = QMessageBox::Warning);
    void ShowPaths();

    BackupHooks hooks_;
    std::vector<CGroupFile> groups_;
    const CFileCatalog *catalog_;

    // As the dialog shows them: the source and the destination of the
    // current channel.
    std::string fileName_;   // the source's name
    std::string backupName_; // the destination's name
    std::string sourcePath_;
    std::string destPath_;
    std::string destFolder_;
    int channel_ = -1;
    bool rename_ = false;
    int copied_ = 0;                       // channels copied since the dialog opened
    std::vector<std::string> copiedNames_; // their names on the PC, with the first one's telemetry files

    QLabel *sourceText_ = nullptr;
    QLabel *destText_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *cancel_ = nullptr;

    std::thread worker_;
    std::atomic<bool> cancelRequested_{false};
    bool closeWhenStopped_ = false;
};

} // namespace dashview
