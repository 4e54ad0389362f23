// A main window under test: answers its questions, counts them, and opens
// sources without the drive selection.
#pragma once

#include "dashview_dlg.h"

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dashview::uitest {

// The demo recordings and card image the build makes.
std::string DemoDir();
// A private copy of the demo card image (opening a card may repair it).
std::string CopyOfDemoCard(const QTemporaryDir &dir);
// The demo recordings copied into one folder: a folder scan enters no
// subfolders (only folders whose names end in .mp4).
std::string FlatDemoFolder(const QTemporaryDir &dir);

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override;

    // A shown main window; `language` goes into its Player.ini (empty: no
    // file).
    CDashviewDlg &MakeWindow(const QString &language = QStringLiteral("English"));

    void OpenFolder(const std::string &path);
    void OpenCard(const std::string &deviceOrImage);
    // The list's recording rows, in order, whether alone or in a trip (the
    // window's own row numbers); a trip's items, top to bottom.
    std::vector<QTreeWidgetItem *> RowItems() const;
    std::vector<QTreeWidgetItem *> TripItems() const;
    std::vector<std::string> ListTexts() const;
    std::vector<std::string> ChannelTexts() const;
    int RowCount() const;
    int SelectedRow() const; // -1: none, or a trip
    void SelectRow(int row);
    void Click(int controlId);
    void DoubleClickRow(int row);
    void DoubleClickItem(QTreeWidgetItem *item);
    bool WaitForPosition(qint64 atLeast, int timeoutMs = 10000);
    int State() const { return window_->Engine().GetState(); }
    bool IsVisible(int controlId) const;
    bool IsEnabled(int controlId) const;
    bool IsChecked(int controlId) const;
    // Pumps events until `done` or the time is up; false on time-out.
    static bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000);
    // How many of the video pane's pixels the X server shows other than
    // black (the engine draws over a connection of its own).
    int LitPixels(int pane) const;
    // Saves the window as the X server shows it (engine pictures included).
    void SaveScreenshot(const QString &name);

    std::unique_ptr<CDashviewDlg> window_;
    QTemporaryDir dir_;
    std::deque<QMessageBox::StandardButton> answers_; // default: No / Ok
    std::vector<QString> asked_;
    std::deque<QString> captureNames_;
    std::vector<QString> captureProposals_; // the names Capture proposed
    QString backupFolder_;                  // the backup dialog's save answers go here (empty: cancel)
    std::vector<QString> backupProposals_;
    // Where the telemetry export saves (empty: the user cancels).
    QString gpxFile_, csvFile_;
    std::vector<QString> telemetryProposals_;
    QString recoverFolder_; // where a cut recording is recovered (empty: cancel)

    // The export dialog's, as set before MakeWindow.
    ExportHooks exportHooks_;
};

} // namespace dashview::uitest
