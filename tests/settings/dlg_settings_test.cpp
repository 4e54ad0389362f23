// The settings dialog on a card folder, with its message boxes answered by
// the test: loading and its messages, the network tab rule, Initialize,
// Save's order and messages, clamped values and the Format hand-over.
#include "settings_dialog_fixture.h"

#include "dlg_settings.h"
#include "dlg_settings_network.h"
#include "dlg_settings_record.h"
#include "flat_combo_box.h"
#include "setting_files.h"
#include "string_table.h"
#include "x_tab_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QTimeEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <climits>
#include <cstring>

using namespace dashview;

namespace {

TEST_F(SettingsDialogTest, NetworkTabIsRefusedWhileOffAndSelectableAtOnceWhenOn) {
    PutSetup(kRecordSetupFile, DefaultRecord());
    PutSetup(kNetworkSetupFile, DefaultNetwork());
    auto dialog = Open();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    CXTabCtrl *tabs = dialog->Tabs();
    EXPECT_FALSE(tabs->IsTabEnabled(1));
    // tabRect is in the tab bar's own coordinates, so the click goes to the bar and not to the tab
    // control. Click and setCurrentIndex are tried separately because a tab can be changed either
    // way, and both must leave page 0 current.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 0) << "a click on the disabled tab";
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0) << "a selection in code";
    EXPECT_TRUE(dialog->RecordPage()->isVisible());

    // Only the button on the record page is clicked and nothing is saved: the tab must follow the
    // choice shown, not the stored file.
    dialog->RecordPage()->NetworkFunction().on->click();
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 1) << "selectable before any Save";
    EXPECT_TRUE(dialog->NetworkPage()->isVisible());
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsDialogTest, InitializeThenCloseWritesNothing) {
    RecordSetup record = DefaultRecord();
    // A stored 1 would show as row 0 while the default shows as row 2, so the check after
    // Initialize can tell the defaults from the loaded value.
    record.qualityDriving = 1;
    record.reservedRec72 = 5;
    PutSetup(kRecordSetupFile, record);
    NetworkSetup network = DefaultNetwork();
    std::strcpy(network.apn, "internet");
    PutSetup(kNetworkSetupFile, network);
    // Taken before the dialog opens, so a write at any point from opening to closing shows as a
    // difference.
    const QByteArray recBefore = Bytes(kRecordSetupFile), netBefore = Bytes(kNetworkSetupFile);
    auto dialog = Open();
    answer = QMessageBox::Yes;
    dialog->OnInitialize();
    EXPECT_EQ(dialog->RecordPage()->List(&RecordSetup::qualityDriving)->currentIndex(), 2) << "defaults shown";
    dialog->Button(3)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Bytes(kRecordSetupFile), recBefore);
    EXPECT_EQ(Bytes(kNetworkSetupFile), netBefore);
    EXPECT_EQ(Bytes(kTimeFile), QByteArray("<missing>"));
}

TEST_F(SettingsDialogTest, FormatHandsOverTheStoredNotTheShownProportion) {
    RecordSetup record = DefaultRecord();
    record.sdProportion = 2;
    PutSetup(kRecordSetupFile, record);
    auto dialog = Open();
    // Changed in the list but not saved, so the card still holds 2, and that is the number Format
    // must pass on.
    dialog->RecordPage()->List(&RecordSetup::sdProportion)->setCurrentIndex(2);
    dialog->Button(0)->click();
    EXPECT_EQ(handedProportion, 2);
}

TEST_F(SettingsDialogTest, ACardWithoutSettingFolderReportsBothLoadsInOneMessageAndFailsTheFirstSave) {
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("SETTING")));
    QTemporaryDir card;
    chosenFolder = card.path(); // asked because the folder holds no SETTING
    auto dialog = Open();
    ASSERT_TRUE(dialog->Store());
    // The store reports its path with symbolic links resolved, so the expected path is resolved
    // the same way; a temporary folder may be reached through a link.
    const QString where = QDir(card.path()).canonicalPath() + QStringLiteral("/SETTING");
    EXPECT_EQ(dialog->Store()->Where(), where);
    const QString unreadable = res::LoadString(res::IDS_M_LOAD_UNREADABLE);
    // One box for both files: the heading, an empty line, then one line per file with the record
    // file first.
    EXPECT_EQ(messages, std::vector<QString>{res::LoadString(res::IDS_M_LOAD_BOTH) + QStringLiteral("\n\n") +
                                             unreadable.arg(kRecordSetupFile, where) + QStringLiteral("\n") +
                                             unreadable.arg(kNetworkSetupFile, where)});
    messages.clear();
    // The record file is the first to be written, so its failure is the only message. Save does
    // not create the missing folder either.
    dialog->OnSave();
    EXPECT_EQ(messages, std::vector<QString>{res::LoadString(res::IDS_M_SAVE_RECORD)});
    EXPECT_FALSE(QFileInfo::exists(card.path() + QStringLiteral("/SETTING")));
}

TEST_F(SettingsDialogTest, OneFileMissingOrOfAnotherSizeIsNamedWithItsCause) {
    PutSetup(kRecordSetupFile, DefaultRecord());
    // One byte short of the 664 expected, so the size alone must get the file refused. The record
    // file loads, and the heading therefore names only the network file.
    Put(kNetworkSetupFile, QByteArray(663, '\0'));
    auto dialog = Open();
    EXPECT_EQ(messages, std::vector<QString>{res::LoadString(res::IDS_M_LOAD_NETWORK) + QStringLiteral("\n\n") +
                                             QStringLiteral("net_setup.cfg: 663 bytes instead of 664")});
}

TEST_F(SettingsDialogTest, WithoutAnyCardTheUserIsAskedAndCancellingWritesNowhere) {
    // An empty choice stands for a cancelled folder question. The image path does not exist
    // either, so the dialog is left without a store.
    chosenFolder.clear();
    auto dialog = Open({SettingSource::Card, "/nonexistent/card.img", {}});
    EXPECT_FALSE(dialog->Store());
    EXPECT_EQ(messages, std::vector<QString>{res::LoadString(res::IDS_M_LOAD_BOTH) + QStringLiteral("\n\n") +
                                             res::LoadString(res::IDS_M_LOAD_NO_CARD)});
    messages.clear();
    dialog->OnSave();
    EXPECT_EQ(messages, std::vector<QString>{res::LoadString(res::IDS_M_SAVE_RECORD)});
}

// A card without setting files: what could not be loaded is said once, in a
// box over the dialog already on screen, not at the screen's corner.
TEST_F(SettingsDialogTest, TheLoadMessageIsOneBoxOverTheShownDialog) {
    // Placed away from the screen's corner, so that being over the window and being at the corner
    // are different places.
    QWidget window;
    window.setGeometry(300, 200, 900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CDlgSettings dialog({SettingSource::Folder, {}, dir.path().toStdString()}, {}, &window);
    struct Box {
        QString text;
        QRect geometry;
        QRect dialog;
    };
    std::vector<Box> boxes;
    // Answers each box as the user would, then closes the dialog.
    QTimer answer;
    // exec() does not return until the dialog closes, so a timer plays the user; it fires in
    // whichever event loop is running, the dialog's or the box's. The active modal widget tells
    // whose turn it is: a visible box is noted and answered with OK, and the dialog is closed only
    // when it is itself the active one. The lambda holds boxes and dialog by reference; the timer
    // is declared after them and so is destroyed first.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible()) {
            boxes.push_back({box->text(), box->frameGeometry(), dialog.frameGeometry()});
            box->button(QMessageBox::Ok)->click();
        } else if (modal == &dialog && dialog.isVisible()) {
            dialog.reject();
        }
    });
    answer.start(20);
    dialog.exec();
    answer.stop();
    // Two unreadable files still make one box. ASSERT ends the test here on a mismatch, since
    // boxes[0] is read below.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(res::LoadString(res::IDS_M_LOAD_BOTH)));
    EXPECT_TRUE(boxes[0].dialog.contains(boxes[0].geometry.center()))
        << "box centre " << boxes[0].geometry.center().x() << "," << boxes[0].geometry.center().y();
    EXPECT_TRUE(window.frameGeometry().contains(boxes[0].dialog.center()));
}

TEST_F(SettingsDialogTest, QualityAndFrameRateListsAreCaptionedDrivingAndParked) {
    PutSetup(kRecordSetupFile, DefaultRecord());
    auto dialog = Open();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    CDlgSettingsRecord *page = dialog->RecordPage();
    // The caption straight above a list, in its column.
    auto captionOver = [page](QWidget *list) {
        const QRect box = list->geometry();
        QString above;
        int nearest = INT_MAX;
        for (QLabel *label : page->findChildren<QLabel *>()) {
            const QRect g = label->geometry();
            // A label qualifies if it ends above the list and spans the list's centre column; the
            // smallest gap wins. For a list whose top is at 100, labels ending at 60 and 90 leave
            // gaps of 40 and 10, and the second is taken. geometry() counts from a widget's
            // parent, so the comparison needs label and list to share one. With no such label the
            // caption stays empty and the check fails.
            if (g.bottom() < box.top() && g.left() <= box.center().x() && g.right() >= box.center().x() &&
                box.top() - g.bottom() < nearest) {
                nearest = box.top() - g.bottom();
                above = label->text();
            }
        }
        return above;
    };
    const QString driving = res::LoadString(res::IDS_R_DRIVING), parked = res::LoadString(res::IDS_R_PARKED);
    QWidget *qualityDriving = page->List(&RecordSetup::qualityDriving);
    QWidget *qualityParked = page->List(&RecordSetup::qualityParked);
    EXPECT_EQ(captionOver(qualityDriving), driving);
    EXPECT_EQ(captionOver(qualityParked), parked);
    // Frame rates sit under the quality lists, in the same columns.
    EXPECT_EQ(page->List(&RecordSetup::fpsDriving)->x(), qualityDriving->x());
    EXPECT_EQ(page->List(&RecordSetup::fpsParked)->x(), qualityParked->x());
}

TEST_F(SettingsDialogTest, SaveStopsAtTheFirstFailureInOrder) {
    PutSetup(kRecordSetupFile, DefaultRecord());
    // A folder where time.cfg should be makes the time file unwritable.
    ASSERT_TRUE(QDir(dir.path() + QStringLiteral("/SETTING")).mkdir(kTimeFile));
    auto dialog = Open();
    // The missing network file has already caused a message on opening; from here on only Save's
    // messages count.
    messages.clear();
    dialog->RecordPage()->List(&RecordSetup::qualityDriving)->setCurrentIndex(0);
    dialog->RecordPage()->SavingTimeFile()->setChecked(true);
    dialog->OnSave();
    EXPECT_EQ(messages, std::vector<QString>{res::LoadString(res::IDS_M_SAVE_TIME)});
    // Row 0 is stored as 1. What was written before the failure stays written: Save does not roll
    // the record file back.
    EXPECT_EQ(Stored<RecordSetup>(kRecordSetupFile).qualityDriving, 1) << "the record file comes first";
    EXPECT_EQ(Bytes(kNetworkSetupFile), QByteArray("<missing>")) << "the network file comes after the time file";

    // With the obstacle gone and the box unticked, the same dialog saves to the end and creates
    // the network file that was missing at the start.
    ASSERT_TRUE(QDir(dir.path() + QStringLiteral("/SETTING")).rmdir(kTimeFile));
    dialog->RecordPage()->SavingTimeFile()->setChecked(false);
    messages.clear();
    dialog->OnSave();
    EXPECT_EQ(messages, std::vector<QString>{res::LoadString(res::IDS_M_SAVED)});
    EXPECT_EQ(Bytes(kNetworkSetupFile).size(), 664);
    EXPECT_EQ(Bytes(kTimeFile), QByteArray("<missing>")) << "unchecked: no time file";
}

TEST_F(SettingsDialogTest, TimeFileFillsThePickersAndIsWrittenFromThem) {
    Put(kTimeFile, QByteArray("2020 12 31 23 59 58"));
    auto dialog = Open();
    EXPECT_EQ(dialog->RecordPage()->DatePicker()->date(), QDate(2020, 12, 31));
    EXPECT_EQ(dialog->RecordPage()->TimePicker()->time(), QTime(23, 59, 58));
    dialog->RecordPage()->SavingTimeFile()->setChecked(true);
    dialog->RecordPage()->SetPickers(QDateTime(QDate(2017, 3, 9), QTime(14, 5, 0)));
    dialog->OnSave();
    // Numbers are padded with zeros to their full width, so March 9 becomes "03 09". The 19
    // characters are followed by 31 zero bytes, 50 in all.
    EXPECT_EQ(Bytes(kTimeFile), QByteArray("2017 03 09 14 05 00") + QByteArray(31, '\0'));
}

TEST_F(SettingsDialogTest, OutOfRangeRecordValuesShowClampedAndSaveAsShown) {
    struct Case {
        int32_t RecordSetup::*field;
        int32_t stored;
        int shown;
        int32_t saved;
    };
    // The lists differ in their base. Quality and language store row + 1, so quality 0 shows row 0
    // and saves 1, and 7 shows the last row, 2, and saves 3. Cut-off time and time zone store the
    // row itself: 9 becomes 4 and 40 becomes 39. A negative quality goes to the last row, not the
    // first, so -1 ends as 3.
    const Case cases[] = {{&RecordSetup::qualityDriving, 0, 0, 1},  {&RecordSetup::qualityDriving, 7, 2, 3},
                          {&RecordSetup::qualityDriving, -1, 2, 3}, {&RecordSetup::cutOffTime, 9, 4, 4},
                          {&RecordSetup::timeZone, 40, 39, 39},     {&RecordSetup::language, 5, 3, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.stored));
        RecordSetup record = DefaultRecord();
        record.*c.field = c.stored;
        // Not one of the values under test: it must pass through loading and saving unchanged
        // while its neighbours are clamped.
        record.reservedRec72 = 5;
        PutSetup(kRecordSetupFile, record);
        auto dialog = Open();
        EXPECT_EQ(dialog->RecordPage()->List(c.field)->currentIndex(), c.shown);
        dialog->OnSave();
        const RecordSetup saved = Stored<RecordSetup>(kRecordSetupFile);
        EXPECT_EQ(saved.*c.field, c.saved);
        EXPECT_EQ(saved.reservedRec72, 5);
    }
}

TEST_F(SettingsDialogTest, NetworkPageWifiPairsReportLevelsAndAuth) {
    PutSetup(kRecordSetupFile, DefaultRecord());
    NetworkSetup network = DefaultNetwork();
    // Mode 2 shows stationSsid in the box; row 0 of the list is saved as mode 1 and shows apSsid.
    network.wifiMode = 2;
    std::strcpy(network.stationSsid, "home");
    std::strcpy(network.apSsid, "car");
    network.reportImpact = 2;
    network.reportMotion = 7;
    network.apnAuth = 9;
    network.reservedNet600 = 0;
    PutSetup(kNetworkSetupFile, network);
    auto dialog = Open();
    CDlgSettingsNetwork *page = dialog->NetworkPage();
    EXPECT_EQ(page->Ssid()->text(), QStringLiteral("home"));
    page->WifiMode()->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the test sends it.
    emit page->WifiMode()->activated(0);
    EXPECT_EQ(page->Ssid()->text(), QStringLiteral("car"));
    page->Ssid()->setText(QStringLiteral("car2"));
    const auto &impact = page->Reports()[0];
    // Level 2 ticks both boxes, and the image tick keeps the alert box disabled. Clearing the
    // image frees it, and the alert left on its own is saved as 1.
    EXPECT_TRUE(impact.alert->isChecked() && impact.image->isChecked());
    // isEnabledTo leaves the page's own state out. The network function is off here, so plain
    // isEnabled could be false for that reason alone.
    EXPECT_FALSE(impact.alert->isEnabledTo(page));
    impact.image->setChecked(false);
    EXPECT_TRUE(impact.alert->isEnabledTo(page));
    const auto &motion = page->Reports()[1];
    // Level 7 is out of range: it ticks neither box and is saved as 0.
    EXPECT_FALSE(motion.alert->isChecked() || motion.image->isChecked());
    dialog->OnSave();
    const NetworkSetup saved = Stored<NetworkSetup>(kNetworkSetupFile);
    // The new text belongs to the mode shown when it was entered; the other mode's name keeps what
    // was loaded.
    EXPECT_STREQ(saved.apSsid, "car2");
    EXPECT_STREQ(saved.stationSsid, "home");
    EXPECT_EQ(saved.wifiMode, 1);
    EXPECT_EQ(saved.reportImpact, 1);
    EXPECT_EQ(saved.reportMotion, 0);
    EXPECT_EQ(saved.apnAuth, 3);
    EXPECT_EQ(saved.reservedNet600, 0);
}

TEST_F(SettingsDialogTest, ScreenshotsOfBothPagesInBothLanguages) {
    RecordSetup record = DefaultRecord();
    // Without this the network tab could not be selected, and the second picture would show the
    // record page again.
    record.networkFunction = 1;
    PutSetup(kRecordSetupFile, record);
    PutSetup(kNetworkSetupFile, DefaultNetwork());
    for (int language : {res::LANG_ENGLISH, res::LANG_KOREAN}) {
        res::SetLanguage(language);
        auto dialog = Open();
        dialog->resize(dialog->sizeHint());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        const QString suffix = language == res::LANG_KOREAN ? QStringLiteral("ko") : QStringLiteral("en");
        for (int tab : {0, 1}) {
            dialog->Tabs()->setCurrentIndex(tab);
            // Lets the page switch be laid out before the picture is taken.
            QCoreApplication::processEvents();
            // Gives names such as settings_record_en.png. The macro has to be a string literal,
            // since it is joined to the rest at compile time, and its folder must exist because
            // save creates none.
            const QString name = QStringLiteral(DASHVIEW_SCREENSHOT_DIR "/settings_%1_%2.png")
                                     .arg(tab == 0 ? QStringLiteral("record") : QStringLiteral("network"), suffix);
            EXPECT_TRUE(dialog->grab().save(name)) << name.toStdString();
        }
    }
    res::SetLanguage(res::LANG_ENGLISH);
}

} // namespace
