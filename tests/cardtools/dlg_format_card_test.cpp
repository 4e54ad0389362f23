// The card format dialog and `jekt format` on a card image and a loop
// device: the steps, the card afterwards (file system check, folder shares,
// FAT32 check, SETTING and UPGRADE), and the refusals that write nothing.
#include "dlg_format_card.h"
#include "format_drives.h"
#include "loop_device.h"
#include "card_lock_probe.h"
#include "string_table.h"

#include <jekt.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace dashview;
using cardtools_test::LoopDevice;

namespace {

using testsupport::NobodyHolds;

// Size of the test card in MiB. It gives 419430400 bytes or 819200 sectors of 512 bytes, the
// figures the tests below count with.
constexpr uint64_t kCardMib = 400;

// Reads the sector with the partition table, which the refusal tests compare before and after. The
// path must be readable, since the string starts as 512 zero bytes and keeps them where nothing is
// read.
std::string Sector0(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string sector(512, '\0');
    in.read(sector.data(), 512);
    return sector;
}

// Each test gets its own blank image and a started library. The dialog's questions are answered by
// the hooks, and messages and forgotten tell afterwards how far a format went before it ended or
// was refused.
class FormatCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        res::SetLanguage(res::LANG_ENGLISH);
        ASSERT_EQ(CL_Marl_Start(), JEKT_OK);
        image = dir.filePath(QStringLiteral("card.img")).toStdString();
        // Truncate makes a file of holes, so 400 MiB cost next to no disk space and read as zeros.
        // A new image therefore holds no card and no partition table.
        ASSERT_TRUE(cardtools_test::Run({"truncate", "-s", std::to_string(kCardMib) + "M", image}));
    }
    void TearDown() override { CL_Marl_Stop(); }

    // With an empty list the listDisks hook stays unset and the dialog scans the real drives.
    // Otherwise the lambda keeps its own copy of the disks, so every rescan finds the same ones.
    FormatHooks Hooks(std::vector<BlockDisk> disks) {
        FormatHooks hooks;
        if (!disks.empty())
            hooks.listDisks = [disks] { return disks; };
        // Answers Ok to everything, which also confirms the erase warning. A test that wants the
        // real question has to take this hook away.
        hooks.message = [this](QWidget *, const QString &text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            messages.push_back(text);
            return QMessageBox::Ok;
        };
        hooks.forgetSource = [this] { ++forgotten; };
        return hooks;
    }

    // Passes a plain file off as a removable disk. The size is always that of the 400 MiB card,
    // whatever the path holds, and there are no mounts, so the list shows the path.
    static BlockDisk ImageDisk(const std::string &path) {
        BlockDisk disk;
        disk.devnode = path;
        disk.removable = true;
        disk.sizeBytes = kCardMib << 20;
        return disk;
    }

    // Presses Format on `row` and waits for the end; checks the buttons
    // while the worker runs.
    bool FormatFromDialog(CDlgFormatCard &dialog, int row, bool fat) {
        dialog.DriveList()->setCurrentIndex(row);
        dialog.FatKind()->setChecked(fat);
        // The spy must exist before the click, or the signal of a format that ends quickly could
        // be missed.
        QSignalSpy finished(&dialog, &CDlgFormatCard::FormatFinished);
        dialog.FormatButton()->click();
        // No worker runs when the format was refused or cancelled, and no signal would come, so
        // waiting would only use up the time limit.
        if (!dialog.Formatting())
            return false;
        EXPECT_FALSE(dialog.FormatButton()->isEnabled());
        EXPECT_FALSE(dialog.CloseButton()->isEnabled());
        // The wait runs the event loop, through which the dialog hears of the worker's progress
        // and end. The limit is 240000 ms, four minutes.
        EXPECT_TRUE(finished.wait(240000));
        EXPECT_TRUE(dialog.CloseButton()->isEnabled());
        // True needs exactly one end signal, and that one has to report success.
        return finished.size() == 1 && finished[0][0].toBool();
    }

    // The card as the dashcam needs it after a Brix format with `proportion`.
    void ExpectDashcamCard(const std::string &device, const std::array<int, 4> &shares) {
        std::string out;
        EXPECT_TRUE(cardtools_test::Run({JEKT_CLI_PATH, "fsck", device}, &out)) << out;
        EXPECT_NE(out.find("clean"), std::string::npos) << out;
        stDEV_DESC dev{};
        ASSERT_EQ(CL_Marl_Device_Open(device.c_str(), device.c_str(), 0, &dev), JEKT_OK);
        const char *folders[4] = {"DRIVING", "EVENT", "PARKED", "PHOTO"};
        uint64_t totals[4] = {}, sum = 0;
        for (int i = 0; i < 4; ++i) {
            stDIR_INFO info{};
            uint64_t free_space = 0;
            ASSERT_EQ(CL_Marl_Get_Dir_Info(&dev, folders[i], &info, &totals[i], &free_space), JEKT_OK) << folders[i];
            sum += totals[i];
        }
        CL_Marl_Device_Close(&dev);
        // Compares each folder's part of the four totals together, not of the whole card. The
        // tolerance is 1.5 points, so a share of 40 passes from 38.5 to 41.5, which leaves room
        // for sizes rounded to whole units.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(100.0 * double(totals[i]) / double(sum), shares[i], 1.5) << folders[i];
        // The FAT32 partition (sector 32, 200 MiB) copied out for fsck.fat.
        const std::string fat = dir.filePath(QStringLiteral("fat.img")).toStdString();
        // 409600 sectors of 512 bytes are the 200 MiB, and skipping 32 puts the file system at the
        // start of the copy, where fsck.fat and mdir expect it.
        ASSERT_TRUE(cardtools_test::Run(
            {"dd", "if=" + device, "of=" + fat, "bs=512", "skip=32", "count=409600", "conv=sparse", "status=none"}));
        EXPECT_TRUE(cardtools_test::Run({"fsck.fat", "-n", fat}, &out)) << out;
        // The "::" stands for the image given with -i, so this lists its root directory. The
        // variable turns off the checks with which mtools would turn down a geometry it finds
        // unusual.
        EXPECT_TRUE(cardtools_test::Run({"env", "MTOOLS_SKIP_CHECK=1", "mdir", "-b", "-i", fat, "::"}, &out)) << out;
        EXPECT_NE(out.find("SETTING"), std::string::npos) << out;
        EXPECT_NE(out.find("UPGRADE"), std::string::npos) << out;
    }

    QTemporaryDir dir;
    std::string image;
    std::vector<QString> messages;
    // Counts how often the dialog asked for the open source to be let go. A format that is refused
    // early or cancelled must leave it at 0.
    int forgotten = 0;
};

// Each disk meets one outcome: sdb is a card that can be opened, sdc fails to open with EACCES,
// and sdd opens but gives no sector count. Only sdb is left, listed by its mount point with the
// card mark.
TEST_F(FormatCardTest, ScanListsOpenableDrivesWithCapacityAndMarksCards) {
    std::vector<BlockDisk> disks(3);
    for (size_t i = 0; i < disks.size(); ++i) {
        disks[i].devnode = "/dev/sd" + std::string(1, char('b' + i));
        disks[i].bus = "usb";
    }
    disks[0].partitionMounts = {"/media/card"};
    const auto drives = ScanFormatDrives(
        disks, [](const std::string &d) { return d == "/dev/sdb" ? 1 : 0; },
        [](const std::string &d) { return d == "/dev/sdc" ? EACCES : 0; },
        [](const std::string &d) { return d == "/dev/sdd" ? int64_t(-1) : int64_t(31116288); });
    ASSERT_EQ(drives.size(), 1u) << "unopenable and unreadable drives are not offered";
    EXPECT_EQ(drives[0].entry.displayName, "/media/card (Brix)");
    // 31116288 sectors of 512 bytes make 15558144 KB. Divided by 1024 that is 15193.5 MB, shown
    // without the half, and 14.84 GB after rounding.
    EXPECT_EQ(drives[0].capacityKB, 15558144u);
    EXPECT_EQ(CapacityText(drives[0].capacityKB), "15193 MB, 14.84 GB");
}

// Every disk here can be opened and sized, so only its type decides. A removable disk is offered
// with or without a card, a loop device only with one, and a fixed disk not even with a card on
// it.
TEST_F(FormatCardTest, ScanOffersLoopDevicesWithACardAndTheOpenImageButNoFixedDisk) {
    auto disk = [](const std::string &node, bool removable, const std::string &bus, bool loop) {
        BlockDisk d;
        d.devnode = node;
        d.removable = removable;
        d.bus = bus;
        d.loop = loop;
        return d;
    };
    std::vector<BlockDisk> disks = {disk("/dev/sda", false, "ata", false), disk("/dev/nvme0n1", false, "", false),
                                    disk("/dev/loop0", false, "", true), disk("/dev/loop1", false, "", true),
                                    disk("/dev/sdb", true, "usb", false)};
    BlockDisk systemLoop = disk("/dev/loop2", false, "", true);
    // This loop device has a card too, so only the system flag can keep it out of the list.
    systemLoop.holdsSystem = true;
    disks.push_back(systemLoop);
    // The two fixed disks are in the set on purpose: their absence from the result then comes from
    // being fixed, not from lacking a card.
    const std::set<std::string> cards = {"/dev/sda", "/dev/nvme0n1", "/dev/loop1", "/dev/loop2", image};
    const auto isCard = [&](const std::string &d) { return cards.count(d) ? 1 : 0; };
    const auto writable = [](const std::string &) { return 0; };
    const auto sectors = [](const std::string &) { return int64_t(819200); };
    struct Case {
        const char *what;
        std::string openImage;
        std::vector<std::string> offered;
    };
    // The open image is added after the scanned drives, and only if it is an existing file. Naming
    // "/dev/sda" as the open source must not bring the fixed disk in by that way.
    const Case cases[] = {
        {"no image open", "", {"/dev/loop1 (Brix)", "/dev/sdb"}},
        {"a card image open", image, {"/dev/loop1 (Brix)", "/dev/sdb", image + " (Brix)"}},
        {"a device open: listed by the scan only", "/dev/sda", {"/dev/loop1 (Brix)", "/dev/sdb"}},
        {"a missing image", image + ".gone", {"/dev/loop1 (Brix)", "/dev/sdb"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> offered;
        for (const FormatDrive &drive : ScanFormatDrives(disks, isCard, writable, sectors, c.openImage))
            offered.push_back(drive.entry.displayName);
        EXPECT_EQ(offered, c.offered);
    }
}

TEST_F(FormatCardTest, ImageFormattedFromTheDialogWithTheHandedProportion) {
    CDlgFormatCard dialog(Hooks({ImageDisk(image)}));
    // Set before OnInitDialog(), as a caller handing over its setting would do. Proportion 3
    // stands for shares of 40, 38, 20 and 2 percent, checked at the end.
    dialog.SetProportion(3);
    dialog.OnInitDialog();
    ASSERT_EQ(dialog.DriveList()->count(), 1);
    EXPECT_EQ(dialog.Capacity()->text(), QStringLiteral("400 MB, 0.39 GB"));
    ASSERT_TRUE(FormatFromDialog(dialog, 0, false));
    EXPECT_EQ(forgotten, 1);
    // The erase question and the completion notice, in this order. ASSERT stops the test here
    // before it would index a shorter list.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].startsWith(res::LoadString(res::IDS_F_CONFIRM)));
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(image)) && messages[0].contains(QStringLiteral("400 MB")));
    EXPECT_EQ(messages[1], res::LoadString(res::IDS_F_COMPLETED));
    EXPECT_EQ(dialog.Status()->text(), res::LoadString(res::IDS_F_STEP_DONE));
    EXPECT_EQ(dialog.Progress()->value(), 100);
    // The image was blank when the dialog opened, so the card mark can only come from a new scan
    // after the format.
    EXPECT_EQ(dialog.DriveList()->itemText(0), QString::fromStdString(image) + QStringLiteral(" (Brix)"))
        << "rescanned";
    ExpectDashcamCard(image, {40, 38, 20, 2});
}

// The partition starts at sector 32 and takes the other 819168, together the 819200 sectors of the
// 400 MiB image, so nothing is left over behind it.
TEST_F(FormatCardTest, FatFormatMakesOneFat32PartitionOverTheCard) {
    CDlgFormatCard dialog(Hooks({ImageDisk(image)}));
    dialog.OnInitDialog();
    ASSERT_TRUE(FormatFromDialog(dialog, 0, true));
    std::string out;
    ASSERT_TRUE(cardtools_test::Run({JEKT_CLI_PATH, "info", image}, &out));
    EXPECT_NE(out.find("first sector 32, 819168 sectors"), std::string::npos) << out;
    EXPECT_NE(out.find("absent"), std::string::npos) << out;
}

TEST_F(FormatCardTest, AFailedStageShowsItsErrorAndGivesTheButtonsBack) {
    // A card the library cannot size: a file too small for a partition table.
    const std::string tiny = dir.filePath(QStringLiteral("tiny.img")).toStdString();
    // The file is 100 MiB while ImageDisk() still reports 400, so the drive is listed as usual and
    // the trouble shows only once the format is started.
    ASSERT_TRUE(cardtools_test::Run({"truncate", "-s", "100M", tiny}));
    CDlgFormatCard dialog(Hooks({ImageDisk(tiny)}));
    dialog.OnInitDialog();
    const std::string before = Sector0(tiny);
    // False can mean that no worker started or that it ended without success, so the message and
    // status checked next tell which error it was. The message is the last one, as the erase
    // question may come before it.
    EXPECT_FALSE(FormatFromDialog(dialog, 0, false));
    EXPECT_EQ(messages.back(), res::LoadString(res::IDS_F_ERR_DISK_INFO));
    EXPECT_EQ(dialog.Status()->text(), res::LoadString(res::IDS_F_ERR_DISK_INFO));
    EXPECT_TRUE(dialog.FormatButton()->isEnabled());
    EXPECT_EQ(Sector0(tiny), before) << "nothing written";
}

// The dialog and the library both live on during the check, so the card must be released by the
// end of the format itself and not by a destructor. Both kinds are tried, the FAT32 one on the
// card that the first round made.
TEST_F(FormatCardTest, TheCardIsLetGoWhenTheFormatEnds) {
    for (const bool fat : {false, true}) {
        SCOPED_TRACE(fat ? "FAT32" : "Brix");
        messages.clear();
        CDlgFormatCard dialog(Hooks({ImageDisk(image)}));
        dialog.OnInitDialog();
        ASSERT_TRUE(FormatFromDialog(dialog, 0, fat));
        EXPECT_TRUE(NobodyHolds(image)) << "the dialog still open, the library still started";
        std::string out;
        // A second process then has to open the card as well, which shows that the release holds
        // outside this one.
        EXPECT_TRUE(cardtools_test::Run({"env", "JEKT_LOCK_WAIT_MS=0", JEKT_CLI_PATH, "info", image}, &out)) << out;
    }
}

TEST_F(FormatCardTest, TheEraseWarningKeepsCancelAsItsDefault) {
    FormatHooks hooks = Hooks({ImageDisk(image)});
    hooks.message = nullptr; // the real message box
    CDlgFormatCard dialog(hooks);
    dialog.OnInitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::string before = Sector0(image);
    QString asked;
    bool cancelIsDefault = false;
    QTimer answer;
    // The real box keeps click() below from returning, so the answer has to come from a timer that
    // runs in the box's own event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The timer may fire before the box is up or again after it was answered. The recorded
        // text serves as the mark that the one answer was given.
        if (!box || !box->isVisible() || !asked.isEmpty())
            return;
        asked = box->text();
        cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        // Return presses the default button, so if that were Ok, the format would start and the
        // checks below would fail.
        QTest::keyClick(box, Qt::Key_Return); // what a hurried user presses
    });
    answer.start(20);
    // Returns only after the box is closed, so asked and cancelIsDefault are set from here on.
    dialog.FormatButton()->click();
    answer.stop();
    EXPECT_TRUE(asked.startsWith(res::LoadString(res::IDS_F_CONFIRM))) << asked.toStdString();
    EXPECT_TRUE(cancelIsDefault);
    EXPECT_FALSE(dialog.Formatting());
    EXPECT_EQ(forgotten, 0);
    EXPECT_EQ(Sector0(image), before);
}

// A plain QDialog closes on Escape and presses its default button on Return. Here neither may
// happen: the dialog stays visible, and no message means that not even the erase question came up.
TEST_F(FormatCardTest, EscapeAndEnterNeitherCloseNorFormat) {
    CDlgFormatCard dialog(Hooks({ImageDisk(image)}));
    dialog.OnInitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(messages.empty());
}

TEST_F(FormatCardTest, ANonRemovableDiskIsRefusedEvenWhenListedAndByJekt) {
    struct stat st {};
    // Needs a real fixed disk, as the refusal depends on what the system says about the device.
    // "/dev/vda" is taken if both exist, and it must be readable for the comparison of its first
    // sector.
    if (::stat("/dev/vda", &st) != 0 && ::stat("/dev/sda", &st) != 0)
        GTEST_SKIP() << "no fixed disk to try";
    const std::string fixed = ::stat("/dev/vda", &st) == 0 ? "/dev/vda" : "/dev/sda";
    if (::access(fixed.c_str(), R_OK) != 0)
        GTEST_SKIP() << "cannot read " << fixed;
    const std::string before = Sector0(fixed);
    // As if the scan had been fooled into listing it: the format itself must refuse.
    FormatHooks hooks = Hooks({ImageDisk(fixed)});
    // These two hooks let the disk pass the scan: it opens without error and has 2 to the power of
    // 30 sectors, or 512 GiB. From there on the refusal is all that keeps the real disk from being
    // formatted, so keep the check before anything that writes.
    hooks.accessError = [](const std::string &) { return 0; };
    hooks.sectors = [](const std::string &) { return int64_t(1) << 30; };
    CDlgFormatCard dialog(hooks);
    dialog.OnInitDialog();
    ASSERT_EQ(dialog.DriveList()->count(), 1);
    dialog.FormatButton()->click();
    EXPECT_FALSE(dialog.Formatting());
    // One message only: the refusal comes before the erase question, unlike for a busy card, where
    // the question comes first.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("not a removable card"))) << messages[0].toStdString();
    EXPECT_EQ(forgotten, 0) << "refused before the source is touched";
    std::string out;
    // The command has to refuse by the same rule, and --yes answers its question without lifting
    // that refusal.
    EXPECT_FALSE(cardtools_test::Run({JEKT_CLI_PATH, "format", fixed, "--yes"}, &out));
    EXPECT_NE(out.find("not a removable card"), std::string::npos) << out;
    EXPECT_EQ(Sector0(fixed), before);
}

TEST_F(FormatCardTest, LoopDeviceCarryingACardFormattedFromTheDialogAndByJekt) {
    std::string out;
    // The card has to be on the image before it is attached, because the scan offers a loop device
    // only when it carries one.
    ASSERT_TRUE(cardtools_test::Run(
        {JEKT_CLI_PATH, "mkcard", image, "--size", std::to_string(kCardMib) + "M", "--force"}, &out))
        << out;
    LoopDevice loop(image);
    if (loop.path().empty())
        GTEST_SKIP() << loop.why();
    // The real drive scan: an attached card image is offered as it is.
    CDlgFormatCard dialog(Hooks({}));
    dialog.SetProportion(2);
    dialog.OnInitDialog();
    // The row is looked up by name, since the real scan may list other drives of the machine too.
    // findText() gives -1 when the device is missing.
    const int row = dialog.DriveList()->findText(QString::fromStdString(loop.path()) + QStringLiteral(" (Brix)"));
    ASSERT_GE(row, 0) << "the loop device is offered";
    ASSERT_TRUE(FormatFromDialog(dialog, row, false));
    EXPECT_EQ(messages.back(), res::LoadString(res::IDS_F_COMPLETED));
    ExpectDashcamCard(loop.path(), {45, 33, 20, 2});

    // Each format takes another proportion than the one before, 2, then 1, then 3, so the shares
    // found afterwards cannot be left over from an earlier run.
    ASSERT_TRUE(cardtools_test::Run({JEKT_CLI_PATH, "format", loop.path(), "--proportion", "1", "--yes"}, &out)) << out;
    ExpectDashcamCard(loop.path(), {50, 28, 20, 2});
    ASSERT_TRUE(cardtools_test::Run({JEKT_CLI_PATH, "format", image, "--proportion", "3", "--yes"}, &out)) << out;
    // Detached first, so the last check reads the image file itself with no device on top of it.
    loop.Detach();
    ExpectDashcamCard(image, {40, 38, 20, 2});
}

TEST_F(FormatCardTest, ABusyMountedCardIsRefusedAndLeftAsItWas) {
    LoopDevice loop(image);
    if (loop.path().empty())
        GTEST_SKIP() << loop.why();
    const std::string mnt = dir.filePath(QStringLiteral("mnt")).toStdString();
    ASSERT_TRUE(cardtools_test::Run({"mkdir", "-p", mnt}));
    // The ext2 file system leaves no card on the device, which is why the loop devices have to be
    // offered through the environment variable below. The variable is set only while
    // OnInitDialog() scans.
    if (!cardtools_test::Run({"mkfs.ext2", "-q", loop.path()}) || !cardtools_test::Run({"mount", loop.path(), mnt}))
        GTEST_SKIP() << "cannot mount a file system on " << loop.path();
    // Unmounts on every way out, also after a failed ASSERT. It is declared after the loop device
    // and before the open file, so on leaving the file closes first, then the mount goes, then the
    // device.
    struct Unmount {
        std::string point;
        ~Unmount() { cardtools_test::Run({"umount", point}); }
    } unmount{mnt};
    std::ofstream busy(mnt + "/open-file"); // an open file keeps the mount busy
    busy << "x" << std::flush;
    const std::string before = Sector0(loop.path());

    ::setenv("DASHVIEW_OFFER_LOOP", "1", 1);
    CDlgFormatCard dialog(Hooks({}));
    dialog.OnInitDialog();
    ::unsetenv("DASHVIEW_OFFER_LOOP");
    // A mounted device is listed by its mount point, here without the card mark, as it holds no
    // card.
    const int row = dialog.DriveList()->findText(QString::fromStdString(mnt));
    ASSERT_GE(row, 0) << "the mounted loop device is offered by its mount point";
    dialog.DriveList()->setCurrentIndex(row);
    dialog.FormatButton()->click();
    EXPECT_FALSE(dialog.Formatting());
    // The device is removable enough to be asked about, so the user confirms first, and the busy
    // mount is found only when the format is about to begin.
    ASSERT_EQ(messages.size(), 2u) << "the confirmation, then the refusal";
    EXPECT_TRUE(messages[1].contains(QStringLiteral("is in use"))) << messages[1].toStdString();
    std::string out;
    EXPECT_FALSE(cardtools_test::Run({JEKT_CLI_PATH, "format", loop.path(), "--yes"}, &out));
    EXPECT_NE(out.find("is in use"), std::string::npos) << out;
    EXPECT_EQ(Sector0(loop.path()), before);
    // The file is looked for under the mount point, so it is found only while the file system is
    // still mounted there.
    EXPECT_TRUE(std::ifstream(mnt + "/open-file").good()) << "still mounted";
}

// Each language gets a new dialog, made after the switch, so that its texts are loaded in that
// language. The two pictures are saved as format_en.png and format_ko.png.
TEST_F(FormatCardTest, ScreenshotsInBothLanguages) {
    for (int language : {res::LANG_ENGLISH, res::LANG_KOREAN}) {
        res::SetLanguage(language);
        CDlgFormatCard dialog(Hooks({ImageDisk(image)}));
        dialog.OnInitDialog();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QString name = QStringLiteral(DASHVIEW_SCREENSHOT_DIR "/format_%1.png")
                                 .arg(language == res::LANG_KOREAN ? QStringLiteral("ko") : QStringLiteral("en"));
        EXPECT_TRUE(dialog.grab().save(name));
    }
    // The language is shared by the whole process and outlives this test, so it is set back for
    // whatever runs next.
    res::SetLanguage(res::LANG_ENGLISH);
}

} // namespace
