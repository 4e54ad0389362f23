// The card format dialog: the removable drives with their capacity, Brix
// or FAT format, and a worker thread that formats while the dialog shows
// its steps. Format and Close stay disabled while the worker runs.
#pragma once

#include "format_drives.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <string>
#include <thread>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace dashview {

// What the dialog asks of the system, the user and the main window; empty
// members take the real thing.
struct FormatHooks {
    std::function<std::vector<BlockDisk>()> listDisks;
    CardCheck isCard;
    AccessCheck accessError;
    DeviceSectors sectors;
    std::function<QMessageBox::StandardButton(QWidget *parent, const QString &text, QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons)>
        message;
    // Drops the main window's source when it is a card, before anything is written.
    std::function<void()> forgetSource;
    // The card image open in the main window, offered beside the drives.
    std::string openImage;
};

class CDlgFormatCard : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFormatCard(FormatHooks hooks = {}, QWidget *parent = nullptr);
    ~CDlgFormatCard() override;

    void SetProportion(int proportion) { proportion_ = proportion; }
    int Proportion() const { return proportion_; }

    void OnInitDialog();
    int exec() override;
    void OnFormat();

    // For tests and tools.
    QComboBox *DriveList() const { return list_; }
    QLabel *Capacity() const { return capacity_; }
    QLabel *Status() const { return status_; }
    QProgressBar *Progress() const { return progress_; }
    QPushButton *FormatButton() const { return format_; }
    QPushButton *CloseButton() const { return close_; }
    QRadioButton *FatKind() const { return fat_; }
    bool Formatting() const { return formatting_; }
    const std::vector<FormatDrive> &Drives() const { return drives_; }

signals:
    // Emitted when a format ends, after its message was answered.
    void FormatFinished(bool ok);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void Scan();
    void OnSelectionChanged();
    void OnProgress(int step, int detail);
    void EndFormat(bool ok, const QString &message);
    QMessageBox::StandardButton Message(const QString &text, QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    FormatHooks hooks_;
    std::vector<FormatDrive> drives_;
    int proportion_ = 1;
    bool formatting_ = false;
    bool closing_ = false;
    std::thread worker_;
    QLabel *prompt_ = nullptr;
    QComboBox *list_ = nullptr;
    QLabel *capacity_ = nullptr;
    QLabel *status_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QRadioButton *brix_ = nullptr;
    QRadioButton *fat_ = nullptr;
    QPushButton *format_ = nullptr;
    QPushButton *close_ = nullptr;
};

} // namespace dashview
