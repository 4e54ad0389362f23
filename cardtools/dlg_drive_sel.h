// The drive selection dialog: the removable drives that can hold a card, a
// card image, and a folder search of the PC.
#pragma once

#include "disk_probe.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace dashview {

// What the dialog asks of the system and the user; empty members take the
// real thing (udev, the card library, QFileDialog, QMessageBox).
struct DriveSelHooks {
    std::function<std::vector<BlockDisk>()> listDisks;
    CardCheck isCard;
    AccessCheck accessError;
    // Both answer an empty string when the user cancels.
    std::function<QString(QWidget *parent, const QString &title)> chooseFolder;
    std::function<QString(QWidget *parent, const QString &title, const QString &filter)> chooseFile;
    std::function<void(QWidget *parent, const QString &text)> showMessage;
};

class CDlgDriveSel : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDriveSel(QWidget *parent = nullptr, DriveSelHooks hooks = {});

    // Rescans the drives each time, then runs modally.
    int exec() override;
    // The start-up alone: captions, scan, list, initial selection, and one
    // message per card beyond the first.
    void OnInitDialog();
    // Scans again while the dialog is shown (a drive arrived or went): the
    // row chosen stays chosen while it is still listed.
    void Refresh();

    // Valid after the dialog accepted, until it is shown again.
    const DriveEntry &Result() const { return result_; }
    int IsDrive() const { return isDrive_; }

private:
    enum class RowType { Drive, CardImage, Folder };
    struct Row {
        RowType type = RowType::Drive;
        ListedDrive drive;
    };

    void FillDefaults();
    // Lists the drives as they are now, with the default row chosen.
    DriveScan FillList();
    void AddRow(Row row, const QString &text);
    void OnOK();
    void ChooseFolder();
    bool ChooseCardImage();

    DriveSelHooks hooks_;
    QLabel *prompt_ = nullptr;
    QComboBox *list_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *close_ = nullptr;
    std::vector<Row> rows_;
    int defaultRow_ = -1; // the row the last scan chose
    DriveEntry result_;
    int isDrive_ = 0;
};

} // namespace dashview
