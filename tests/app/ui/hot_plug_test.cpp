// A card taken out of its reader while the window uses it, and put back:
// the card image is served through FUSE by dashview-slowcard, whose "pull"
// fails every request as a reader without its card does; udev's word of it
// is handed to the window as its drive monitor would.
#include "window_fixture.h"

#include "drive_monitor.h"
#include "playback_note.h"
#include "slow_card_mount.h"
#include "string_table.h"
#include "xvfb_server.h"

#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace dashview::uitest {
namespace {

constexpr int kCardRows = 10;
constexpr int kThreeChannelsWithANewerOne = 5; // 083016_NF; 083018_EV is above it
// Generous: the machine may be busy, and nothing here is about speed.
constexpr int kLongMs = 40000;

class HotPlugTest : public WindowTest {
protected:
    QString Reason(int error) const { return QString::fromLocal8Bit(std::strerror(error)); }
    bool NoteHas(const QString &line) const { return window_->Note()->Lines().contains(line); }
};

TEST_F(HotPlugTest, APulledCardStopsPlaybackWithANoteAndPlaysOnceItIsBack) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    test_support::SlowCardMount card(CopyOfDemoCard(dir_), 0, 0);
    if (!card.ok())
        GTEST_SKIP() << card.why();
    CDashviewDlg &w = MakeWindow();
    OpenCard(card.path());
    ASSERT_EQ(ListTexts().size(), size_t(kCardRows));
    const int row = kThreeChannelsWithANewerOne;
    DoubleClickRow(row);
    ASSERT_TRUE(WaitForPosition(500, kLongMs)) << "the card does not play";

    card.Pull();
    ASSERT_TRUE(WaitFor([&] { return State() == STATE_STOPPED; }, kLongMs)) << "playback goes on without its card";
    const int failed = w.Engine().GetReadFailedChannel();
    ASSERT_TRUE(failed >= 0 && failed < 3) << failed;
    // The channel that found the card gone is the one named.
    const QString file = QString::fromStdString(w.Engine().GetPaths()[size_t(failed)]).section(QLatin1Char('/'), -1);
    ASSERT_TRUE(WaitFor([&] { return !w.Note()->Lines().isEmpty(); }, kLongMs));
    EXPECT_EQ(w.Note()->Lines(), QStringList{res::LoadString(res::IDS_READ_FAILED).arg(file, Reason(EIO))});
    EXPECT_TRUE(w.Note()->isVisible());
    EXPECT_TRUE(asked_.empty()) << "no question stops the window";
    // The card library may hold the rest of a small recording already (its
    // read-ahead), which then plays to its end; playing on stops at the
    // first recording that cannot be read, never further.
    EXPECT_TRUE(SelectedRow() == row || SelectedRow() == row - 1)
        << SelectedRow() << ": recordings were started on a card that is gone";
    EXPECT_TRUE(IsVisible(IDC_PLAY));
    SaveScreenshot(QStringLiteral("hot_plug_pulled.png"));

    card.PutBack();
    DoubleClickRow(row);
    EXPECT_TRUE(WaitForPosition(500, kLongMs)) << "the card put back does not play";
    EXPECT_TRUE(w.Note()->Lines().isEmpty()) << "played again: the note goes";
}

TEST_F(HotPlugTest, PlayingOnFromAPulledCardStopsAtTheFirstRecordingThatCannotBeRead) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    test_support::SlowCardMount card(CopyOfDemoCard(dir_), 0, 0);
    if (!card.ok())
        GTEST_SKIP() << card.why();
    CDashviewDlg &w = MakeWindow();
    OpenCard(card.path());
    const int row = kThreeChannelsWithANewerOne;
    SelectRow(row);
    card.Pull();
    // As at the end of the recording before it: the window plays on, unattended.
    w.OnPlayerPosition(PLAYER_END, 0);
    ASSERT_EQ(SelectedRow(), row - 1);
    EXPECT_EQ(State(), STATE_STOPPED);
    ASSERT_EQ(w.Note()->Lines().size(), 1) << w.Note()->Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(w.Note()->Lines()[0].startsWith(res::LoadString(res::IDS_READ_FAILED).section(QLatin1Char(':'), 0, 0)))
        << w.Note()->Lines()[0].toStdString();
    EXPECT_TRUE(asked_.empty());
}

TEST_F(HotPlugTest, ACardPulledBeforeItsListIsReadSaysSoInsteadOfAnEmptyList) {
    test_support::SlowCardMount card(CopyOfDemoCard(dir_), 0, 0);
    if (!card.ok())
        GTEST_SKIP() << card.why();
    CDashviewDlg &w = MakeWindow();
    card.Pull();
    OpenCard(card.path());
    EXPECT_TRUE(ListTexts().empty());
    EXPECT_EQ(w.Note()->Lines(), QStringList{res::LoadString(res::IDS_LIST_READ_FAILED)
                                                 .arg(QString::fromStdString(card.path() + "/Brix"), Reason(EIO))});
    EXPECT_TRUE(asked_.empty());
}

// Zeroes the folder count of the card file system partition of `image`, as a
// damaged card carries it: the partition is there, its card does not open.
void ZeroFolderCount(const std::string &image) {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f) << image;
    unsigned char mbr[512];
    f.read(reinterpret_cast<char *>(mbr), sizeof mbr);
    // The card's own slot lies before the four of the PC's table.
    const unsigned char *e = mbr + 430;
    ASSERT_EQ(e[4], 0x52) << "no card file system partition in " << image;
    const uint32_t lba = uint32_t(e[8]) | uint32_t(e[9]) << 8 | uint32_t(e[10]) << 16 | uint32_t(e[11]) << 24;
    const char zero[4] = {};
    f.seekp(std::streamoff(lba + 1) * 512 + 4);
    f.write(zero, sizeof zero);
    ASSERT_TRUE(f.good());
}

// A card that reads but does not open says so: an empty list alone would
// read as a card without recordings.
TEST_F(HotPlugTest, ACardThatDoesNotOpenSaysWhyInsteadOfAnEmptyList) {
    CDashviewDlg &w = MakeWindow();
    const std::string image = CopyOfDemoCard(dir_);
    ASSERT_NO_FATAL_FAILURE(ZeroFolderCount(image));
    OpenCard(image);
    EXPECT_TRUE(ListTexts().empty());
    EXPECT_EQ(w.Note()->Lines(),
              QStringList{res::LoadString(res::IDS_CARD_NOT_OPENED)
                              .arg(QString::fromStdString(image + "/Brix"), res::LoadString(res::IDS_CARD_DAMAGED))});
}

TEST_F(HotPlugTest, TheCardTheListCameFromIsListedAgainWhenItIsBack) {
    namespace fs = std::filesystem;
    CDashviewDlg &w = MakeWindow();
    const std::string image = CopyOfDemoCard(dir_);
    const QString node = QString::fromStdString(image);
    const std::string away = image + ".away";
    OpenCard(image);
    ASSERT_EQ(ListTexts().size(), size_t(kCardRows));

    w.OnDriveChange(DriveMonitor::DRIVE_REMOVED, node);
    EXPECT_TRUE(ListTexts().empty());
    EXPECT_EQ(w.Note()->Lines(), QStringList{res::LoadString(res::IDS_CARD_REMOVED).arg(node)});
    fs::rename(image, away);

    // Another drive, and the same reader with something else in it, are not
    // the card.
    w.OnDriveChange(DriveMonitor::DRIVE_ADDED, QStringLiteral("/dev/sdz"));
    EXPECT_TRUE(ListTexts().empty());
    { std::ofstream(image) << std::string(1 << 20, '\0'); }
    w.OnDriveChange(DriveMonitor::DRIVE_ADDED, node);
    EXPECT_TRUE(ListTexts().empty());

    fs::rename(away, image);
    w.OnDriveChange(DriveMonitor::DRIVE_ADDED, node);
    ASSERT_TRUE(WaitFor([&] { return !w.ListLoading(); }, kLongMs)) << "the card is read off the window's thread";
    EXPECT_EQ(ListTexts().size(), size_t(kCardRows));
    EXPECT_EQ(w.SourceKind(), 1);
    EXPECT_TRUE(IsEnabled(IDC_PLAY));
    EXPECT_TRUE(w.Note()->Lines().isEmpty());

    // Once another source is opened, the card coming back leaves it alone.
    w.OnDriveChange(DriveMonitor::DRIVE_REMOVED, node);
    OpenFolder(FlatDemoFolder(dir_));
    const std::vector<std::string> folder = ListTexts();
    w.OnDriveChange(DriveMonitor::DRIVE_ADDED, node);
    EXPECT_FALSE(w.ListLoading()) << "the card is read again over the folder";
    EXPECT_EQ(w.SourceKind(), 0);
    EXPECT_EQ(ListTexts(), folder);
}

} // namespace
} // namespace dashview::uitest
