// The drive selection dialog, with its disks, probes, choosers and message
// boxes replaced.
#include "dlg_drive_sel.h"

#include "file_catalog.h"
#include "loop_device.h"
#include "string_table.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

using namespace dashview;

namespace {

// Builds a removable USB disk whose node follows from its name: "sdb" becomes "/dev/sdb". Without
// mounts the dialog lists the disk by that node, otherwise by its mount point. The fixture's cards
// and openErrors are keyed by the node, so entries there need the "/dev/" part.
BlockDisk Disk(const std::string &sysname, std::vector<std::string> mounts = {}) {
    BlockDisk d;
    d.sysname = sysname;
    d.devnode = "/dev/" + sysname;
    d.removable = true;
    d.bus = "usb";
    d.partitionMounts = std::move(mounts);
    // 16 GiB in bytes. The ull suffix matters, as 16 << 30 is 2 to the power of 34 and would
    // overflow an int.
    d.sizeBytes = 16ull << 30;
    return d;
}

// The members play the machine and the user: a test fills them, and the hooks read them at the
// moment the dialog asks. Changing disks or cards after Start() therefore shows up at the next
// scan, not before. The hooks hold the fixture's this pointer, so no dialog may outlive the test.
class DriveSelTest : public ::testing::Test {
protected:
    // The tests compare with literal English texts, so the language has to be set before a dialog
    // loads its strings.
    void SetUp() override { res::SetLanguage(res::LANG_ENGLISH); }

    DriveSelHooks Hooks() {
        DriveSelHooks h;
        h.listDisks = [this] { return disks; };
        // Image files go through this probe as well: a test that puts an image path into cards
        // makes that file pass as a card.
        h.isCard = [this](const std::string &dev) { return cards.count(dev) ? 1 : 0; };
        // Count comes first because operator[] would add an entry for each device asked about.
        // Zero means that the device may be opened, any other value is the errno of the refused
        // open.
        h.accessError = [this](const std::string &dev) { return openErrors.count(dev) ? openErrors[dev] : 0; };
        // An empty answer is what a cancelled chooser gives. The titles are recorded so that a
        // test can tell which chooser came up, and how often.
        h.chooseFolder = [this](QWidget *, const QString &title) {
            chooserTitles.push_back(title);
            return folderAnswer;
        };
        h.chooseFile = [this](QWidget *, const QString &title, const QString &filter) {
            chooserTitles.push_back(title);
            fileFilter = filter;
            return fileAnswer;
        };
        // Recording the text instead of showing it keeps a modal box from blocking the test.
        h.showMessage = [this](QWidget *, const QString &text) { messages.push_back(text); };
        return h;
    }

    // The dialog as the main window shows it, without the modal loop.
    std::unique_ptr<CDlgDriveSel> Start() {
        // No parent is given, so the unique_ptr is the only owner. OnInitDialog() scans and fills
        // the list, so disks and cards must be set before Start() is called.
        auto dlg = std::make_unique<CDlgDriveSel>(nullptr, Hooks());
        dlg->OnInitDialog();
        dlg->show();
        return dlg;
    }
    // The tests find widgets by object name, so "driveList", "okButton", "closeButton" and
    // "prompt" must stay as the dialog sets them. With another name findChild gives null and the
    // helpers crash.
    static QComboBox *List(CDlgDriveSel &d) { return d.findChild<QComboBox *>("driveList"); }
    static QStringList Texts(CDlgDriveSel &d) {
        QStringList texts;
        for (int i = 0; i < List(d)->count(); ++i)
            texts << List(d)->itemText(i);
        return texts;
    }
    // The text must match a whole row. A failed ASSERT leaves only this helper, so the test would
    // go on with the former selection. Qt sends currentIndexChanged for setCurrentIndex(), but not
    // activated.
    static void Choose(CDlgDriveSel &d, const QString &text) {
        const int i = List(d)->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        List(d)->setCurrentIndex(i);
    }
    // Press and release are delivered before this returns, so callers can read result() and
    // messages on the next line.
    static void ClickOk(CDlgDriveSel &d) { QTest::mouseClick(d.findChild<QPushButton *>("okButton"), Qt::LeftButton); }

    std::vector<BlockDisk> disks;
    std::set<std::string> cards;
    std::map<std::string, int> openErrors;
    QString folderAnswer, fileAnswer, fileFilter;
    QStringList chooserTitles, messages;
};

// The first card decides two things here: it alone gets "/Brix" after its mount point, and it is
// preselected although the stick sdb stands before it. The second card, sdd, keeps its plain mount
// point and causes the one message.
TEST_F(DriveSelTest, ListsDrivesThenCardImageThenFolderSearch) {
    disks = {Disk("sdb", {"/media/u/STICK"}), Disk("sdc", {"/media/u/E"}), Disk("sdd", {"/media/u/F"})};
    cards = {"/dev/sdc", "/dev/sdd"};
    auto dlg = Start();

    EXPECT_EQ(dlg->windowTitle(), "Drive");
    EXPECT_EQ(dlg->findChild<QLabel *>("prompt")->text(), "Select a drive");
    EXPECT_EQ(dlg->findChild<QPushButton *>("okButton")->text(), "Ok");
    EXPECT_EQ(dlg->findChild<QPushButton *>("closeButton")->text(), "Close");
    EXPECT_FALSE(List(*dlg)->isEditable());
    EXPECT_EQ(Texts(*dlg),
              (QStringList{"/media/u/STICK", "/media/u/E/Brix", "/media/u/F", "Card image...", "Search My Computer"}));
    EXPECT_EQ(List(*dlg)->currentText(), "/media/u/E/Brix");
    EXPECT_EQ(messages, QStringList{"Please insert only one SD card which video file saved."});
}

// The default without a card depends on the number of drives. With two drives row 0 is taken. With
// none the rows are "Card image..." and "Search My Computer", and the default is row 1, not row 0.
TEST_F(DriveSelTest, InitialSelectionWithoutACard) {
    struct Case {
        const char *name;
        std::vector<BlockDisk> disks;
        QString selected;
    };
    const std::vector<Case> cases = {
        {"a drive without the card fs: the first drive", {Disk("sdb", {"/media/u/A"}), Disk("sdc")}, "/media/u/A"},
        // "Card image..." is ours; with no drive the folder search is
        // preselected as it always was.
        {"no drive at all: the folder search", {}, "Search My Computer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        disks = c.disks;
        auto dlg = Start();
        EXPECT_EQ(List(*dlg)->currentText(), c.selected);
        // The messages are not cleared between the cases, so one from the first case would fail
        // the second too.
        EXPECT_TRUE(messages.isEmpty());
    }
}

// With four cards, sdb to sde, three messages come up and six rows are listed: the four cards and
// the two fixed entries. A single card gives no message and three rows.
TEST_F(DriveSelTest, OneMessagePerCardBeyondTheFirst) {
    for (int count : {1, 2, 4}) {
        SCOPED_TRACE(count);
        disks.clear();
        cards.clear();
        messages.clear();
        for (int i = 0; i < count; ++i) {
            disks.push_back(Disk("sd" + std::string(1, char('b' + i))));
            cards.insert(disks.back().devnode);
        }
        auto dlg = Start();
        EXPECT_EQ(messages.size(), count - 1);
        EXPECT_EQ(Texts(*dlg).size(), count + 2); // every card is still listed
    }
}

// OK on a drive has to hand over the whole entry. For the card the shown name and the root differ:
// "/media/u/E/Brix" is only the row's text, while rootPath stays "/media/u/E", the real mount
// point. The index is the row among the drives, 0 for the stick and 1 for the card.
TEST_F(DriveSelTest, OkOnADriveReturnsItsEntry) {
    disks = {Disk("sdb", {"/media/u/STICK"}), Disk("sdc", {"/media/u/E"})};
    cards = {"/dev/sdc"};
    struct Case {
        QString text;
        DriveEntry expected;
    };
    const std::vector<Case> cases = {
        {"/media/u/STICK", {0, "/media/u/STICK", "/media/u/STICK", "/dev/sdb", kDriveRemovable}},
        {"/media/u/E/Brix", {1, "/media/u/E/Brix", "/media/u/E", "/dev/sdc", kDriveCard}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto dlg = Start();
        Choose(*dlg, c.text);
        ClickOk(*dlg);
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->IsDrive(), 1);
        const DriveEntry &r = dlg->Result();
        EXPECT_EQ(r.driveIndex, c.expected.driveIndex);
        EXPECT_EQ(r.displayName, c.expected.displayName);
        EXPECT_EQ(r.rootPath, c.expected.rootPath);
        EXPECT_EQ(r.devicePath, c.expected.devicePath);
        EXPECT_EQ(r.kind, c.expected.kind);
    }
}

// A chosen folder is not a drive: IsDrive() is 0 and the device path stays empty. One trailing
// slash is cut, so "/home/u/Videos/" gives "/home/u/Videos", but "/" must stay as it is, since
// cutting it would leave no path.
TEST_F(DriveSelTest, FolderSearchReturnsTheChosenFolder) {
    disks = {Disk("sdb")};
    cards = {"/dev/sdb"};
    struct Case {
        QString answer;
        std::string displayName;
    };
    const std::vector<Case> cases = {
        {"/home/u/Videos", "/home/u/Videos"},
        {"/home/u/Videos/", "/home/u/Videos"},
        {"/", "/"},
        {"", "Search My Computer"}, // cancelled: the list text stays, the dialog still accepts
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        folderAnswer = c.answer;
        // Each case expects exactly one chooser title, so those of the case before have to go.
        chooserTitles.clear();
        auto dlg = Start();
        Choose(*dlg, "Search My Computer");
        ClickOk(*dlg);
        EXPECT_EQ(chooserTitles, QStringList{"Select Folder"});
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->IsDrive(), 0);
        EXPECT_EQ(dlg->Result().kind, kDriveFolder);
        EXPECT_EQ(dlg->Result().displayName, c.displayName);
        EXPECT_EQ(dlg->Result().devicePath, "");
    }
}

// Adds an image file that really exists on disk. Its content is no card, so whether it passes as
// one depends only on the faked probe, that is on whether the test puts its path into cards.
class DriveSelImageTest : public DriveSelTest {
protected:
    void SetUp() override {
        DriveSelTest::SetUp();
        // A fatal failure in SetUp() keeps the test body from running, so no test works with a
        // path in a missing directory.
        ASSERT_TRUE(dir.isValid());
        image = dir.filePath("card.img").toStdString();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a dialog looks at it.
        std::ofstream(image) << "stands for a card";
    }
    QTemporaryDir dir;
    std::string image;
};

// An image counts as a drive, so IsDrive() is 1 and the kind is that of a card. As it has no mount
// point, its own path serves as both device and root. The stick is in the list to show that the
// image, not the drive, is returned.
TEST_F(DriveSelImageTest, ChosenCardImageBecomesACardEntry) {
    disks = {Disk("sdb", {"/media/u/STICK"})};
    cards = {image};
    fileAnswer = QString::fromStdString(image);
    auto dlg = Start();
    Choose(*dlg, "Card image...");
    ClickOk(*dlg);
    EXPECT_EQ(chooserTitles, QStringList{"Select Card Image"});
    EXPECT_EQ(fileFilter, "Card images (*.img *.bin *.dd);;All files (*)");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->IsDrive(), 1);
    EXPECT_EQ(dlg->Result().kind, kDriveCard);
    EXPECT_EQ(dlg->Result().devicePath, image);
    EXPECT_EQ(dlg->Result().rootPath, image);
    EXPECT_EQ(dlg->Result().displayName, image + "/Brix");
}

// A refused choice must leave the dialog up so that the user can choose again. A cancelled file
// chooser does so without a message, unlike the cancelled folder search, which accepts. No path is
// in cards here, which is why the existing image is refused.
TEST_F(DriveSelImageTest, RefusedChoicesKeepTheDialogOpen) {
    struct Case {
        const char *name;
        QString fileAnswer;
        bool denyDrive;  // choose the drive whose open was refused instead
        QString message; // empty: none
    };
    const QString notCard = "The file " + QString::fromStdString(image) + " holds no dashcam card file system.";
    const std::vector<Case> cases = {
        {"image without the card fs", QString::fromStdString(image), false, notCard},
        {"file chooser cancelled", "", false, ""},
        {"drive without access", "", true, "Dashview may not open /dev/sdb: a card opens once"},
    };
    disks = {Disk("sdb")};
    // The refusal is set for all three cases but matters only in the last, where the drive is
    // chosen. The disk has no mounts, so its row reads "/dev/sdb".
    openErrors = {{"/dev/sdb", EACCES}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fileAnswer = c.fileAnswer;
        messages.clear();
        auto dlg = Start();
        // The signal finished comes after accept as well as after reject, so a count of zero rules
        // out both.
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        Choose(*dlg, c.denyDrive ? "/dev/sdb" : "Card image...");
        ClickOk(*dlg);
        EXPECT_EQ(finished.count(), 0);
        EXPECT_TRUE(dlg->isVisible());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty());
        } else {
            // ASSERT, because messages[0] must not be read from an empty list. Only the start of
            // the text is compared, so the advice after it can change freely.
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(c.message)) << messages[0].toStdString();
        }
    }
}

// The drive stays in the list and only gets a tooltip that names it. A row without a tooltip
// returns an invalid QVariant, which is how the second drive shows that it is not marked. EPERM is
// used here and EACCES in the test of the refused choice, so both errors are covered.
TEST_F(DriveSelTest, DeniedDriveIsMarkedInTheList) {
    disks = {Disk("sdb"), Disk("sdc")};
    openErrors = {{"/dev/sdb", EPERM}};
    auto dlg = Start();
    EXPECT_TRUE(List(*dlg)->itemData(0, Qt::ToolTipRole).toString().contains("/dev/sdb"));
    EXPECT_FALSE(List(*dlg)->itemData(1, Qt::ToolTipRole).isValid());
}

TEST_F(DriveSelTest, CloseRejectsAndKeepsTheLastResult) {
    disks = {Disk("sdb", {"/media/u/STICK"})};
    auto dlg = Start();
    ClickOk(*dlg);
    ASSERT_EQ(dlg->Result().devicePath, "/dev/sdb");

    // Opens the same object a second time, as a later Open would. The new scan and the Close after
    // it must both leave the result of the earlier OK alone.
    dlg->OnInitDialog();
    dlg->show();
    QTest::mouseClick(dlg->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->Result().devicePath, "/dev/sdb");
    EXPECT_EQ(dlg->IsDrive(), 1);
}

TEST_F(DriveSelTest, EveryExecScansAgain) {
    // One dialog object lives as long as the main window: a card put in
    // between two Opens must show up.
    CDlgDriveSel dlg(nullptr, Hooks());
    QStringList seen;
    // exec() blocks, so the click has to be queued before it. A timer of 0 ms fires once the
    // dialog's own event loop runs, after the list was filled. With the dialog as context object
    // the timer cannot fire on a destroyed one.
    auto okSoon = [&] {
        QTimer::singleShot(0, &dlg, [&] {
            seen = Texts(dlg);
            ClickOk(dlg);
        });
    };
    disks = {Disk("sdb", {"/media/u/STICK"})};
    okSoon();
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(seen, (QStringList{"/media/u/STICK", "Card image...", "Search My Computer"}));
    EXPECT_EQ(dlg.Result().kind, kDriveRemovable);

    // Nothing but exec() runs between the change and the check, so exec() itself must scan. OK is
    // clicked without a choice, so the result also shows that the new card in row 1 was
    // preselected over the stick in row 0.
    disks.push_back(Disk("sdc", {"/media/u/E"}));
    cards = {"/dev/sdc"};
    okSoon();
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(seen, (QStringList{"/media/u/STICK", "/media/u/E/Brix", "Card image...", "Search My Computer"}));
    EXPECT_EQ(dlg.Result().displayName, "/media/u/E/Brix");
    EXPECT_EQ(dlg.Result().kind, kDriveCard);
}

// One dialog goes through all the steps, and each starts from the list and choice the step before
// left, so their order matters. A choice is kept by entry, not by row: "Card image..." moves from
// row 1 to row 2 when the stick is listed before the card, and stays selected.
TEST_F(DriveSelTest, ADriveThatComesOrGoesWhileItIsShownIsListedAtOnce) {
    auto dlg = Start();
    ASSERT_EQ(List(*dlg)->currentText(), "Search My Computer");
    const struct Step {
        const char *what;
        std::vector<BlockDisk> disks;
        QString choose; // the user's choice before the drives change; empty: none
        QStringList texts;
        QString current;
    } steps[] = {
        {"a card put in: chosen, as nobody chose anything else",
         {Disk("sdc", {"/media/u/E"})},
         "",
         {"/media/u/E/Brix", "Card image...", "Search My Computer"},
         "/media/u/E/Brix"},
        {"a stick put in: the user's choice stays",
         {Disk("sdb", {"/media/u/S"}), Disk("sdc", {"/media/u/E"})},
         "Card image...",
         {"/media/u/S", "/media/u/E/Brix", "Card image...", "Search My Computer"},
         "Card image..."},
        {"a second card: listed, told at the next Open",
         {Disk("sdb", {"/media/u/S"}), Disk("sdc", {"/media/u/E"}), Disk("sdd", {"/media/u/F"})},
         "/media/u/S",
         {"/media/u/S", "/media/u/E/Brix", "/media/u/F", "Card image...", "Search My Computer"},
         "/media/u/S"},
        {"the chosen drive taken out: back to the default",
         {Disk("sdc", {"/media/u/E"}), Disk("sdd", {"/media/u/F"})},
         "",
         {"/media/u/E/Brix", "/media/u/F", "Card image...", "Search My Computer"},
         "/media/u/E/Brix"},
        {"every drive taken out", {}, "", {"Card image...", "Search My Computer"}, "Search My Computer"},
    };
    cards = {"/dev/sdc", "/dev/sdd"};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // The choice is made before the disks change, because its text has to be in the list that
        // is still shown.
        if (!s.choose.isEmpty())
            Choose(*dlg, s.choose);
        disks = s.disks;
        dlg->Refresh();
        EXPECT_EQ(Texts(*dlg), s.texts);
        EXPECT_EQ(List(*dlg)->currentText(), s.current);
    }
    // Two cards were listed from the third step on, yet Refresh() gives no message about it; only
    // opening the dialog does.
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace

// A write-protected card, opened with the real probes: a read-only loop
// device, and an image on a read-only mount (its write open fails with
// EROFS, as a card reader's does for a locked SD card).
class DriveSelProtectedCardTest : public DriveSelTest {
protected:
    void SetUp() override {
        DriveSelTest::SetUp();
        // GTEST_SKIP returns from SetUp() and the test body is not run, so neither the copy nor
        // the library start below is reached without root.
        if (::geteuid() != 0)
            GTEST_SKIP() << "a read-only loop device or mount needs root";
        ASSERT_TRUE(dir.isValid());
        image = dir.filePath("card.img").toStdString();
        // Works on a copy, so the demo card stays as it is for other tests. The sparse copy leaves
        // its empty stretches as holes, which saves space and time.
        ASSERT_TRUE(cardtools_test::Run({"cp", "--sparse=always", DASHVIEW_DEMO_DIR "/card.img", image}));
        ASSERT_EQ(CL_Marl_Start(), 0);
    }
    // The order counts: the catalog closes its device, then the library stops, and only then is
    // the mount removed, since an open file would keep it busy. The mount also has to go before
    // dir is destroyed, as a file that is a mount point cannot be deleted.
    void TearDown() override {
        catalog.CloseCardDevice();
        CL_Marl_Stop(); // lets go of the device before it is detached
        if (!boundOver.empty())
            cardtools_test::Run({"umount", boundOver});
    }
    // The image behind a read-only bind mount of itself.
    bool MountReadOnly(std::string *why) {
        if (!cardtools_test::Run({"mount", "--bind", image, image}, why))
            return false;
        // Noted between the two commands, so TearDown() unmounts even when the remount below
        // fails. The read-only flag needs that second command, because a first bind takes over the
        // flags of the mount it comes from.
        boundOver = image;
        return cardtools_test::Run({"mount", "-o", "remount,ro,bind", image}, why);
    }

    QTemporaryDir dir;
    std::string image, boundOver;
    CFileCatalog catalog;
};

TEST_F(DriveSelProtectedCardTest, IsListedAsTheCardAndOpensReadOnly) {
    for (const bool loopDevice : {true, false}) {
        SCOPED_TRACE(loopDevice ? "read-only loop device" : "image on a read-only mount");
        // Declared before the dialog and so destroyed after it at the end of each round. The image
        // is then free of the loop device before the second round mounts it.
        std::unique_ptr<cardtools_test::LoopDevice> loop;
        std::string device = image;
        if (loopDevice) {
            loop = std::make_unique<cardtools_test::LoopDevice>(image, false,
                                                                /*readOnly=*/true);
            // This skip leaves the whole test, not only the round, so without a loop device the
            // mount is not tried either.
            if (loop->path().empty())
                GTEST_SKIP() << loop->why();
            device = loop->path();
        } else {
            std::string why;
            if (!MountReadOnly(&why))
                GTEST_SKIP() << "cannot mount read-only here: " << why;
        }
        // The name only fills the struct, the node is replaced at once. As the disk has no mounts,
        // the expected row is the device path followed by "/Brix".
        BlockDisk disk = Disk("loop");
        disk.devnode = device;
        DriveSelHooks hooks = Hooks();
        hooks.isCard = nullptr; // the real probes
        hooks.accessError = nullptr;
        messages.clear();
        auto dlg = std::make_unique<CDlgDriveSel>(nullptr, hooks);
        disks = {disk};
        dlg->OnInitDialog();
        dlg->show();
        EXPECT_EQ(Texts(*dlg),
                  (QStringList{QString::fromStdString(device + "/Brix"), "Card image...", "Search My Computer"}));
        EXPECT_EQ(List(*dlg)->currentIndex(), 0);
        EXPECT_FALSE(List(*dlg)->itemData(0, Qt::ToolTipRole).isValid()) << "no access warning";
        ClickOk(*dlg);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        ASSERT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->Result().kind, kDriveCard);
        // The result of the dialog goes straight into the catalog, which shows that the entry of a
        // protected card can be used, not only listed.
        catalog.BuildCatalog(dlg->Result(), dlg->IsDrive());
        EXPECT_NE(catalog.CardDevice(), nullptr);
        EXPECT_GT(catalog.GetCount(), 0) << "its recordings are listed";
        // The catalog belongs to the fixture and outlives the round, so its device must be closed
        // here, before the loop device is detached.
        catalog.CloseCardDevice();
    }
}
