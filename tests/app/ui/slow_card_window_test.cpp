// A slow card is read off the window's thread: Open comes back at once with
// the window saying it reads the card, and the list fills when the card is
// read, as it would have from a fast one.
#include "window_fixture.h"

#include "slow_card_mount.h"
#include "user_noti.h"

#include <QTreeWidget>

namespace dashview::uitest {
namespace {

using SlowCardTest = WindowTest;

DriveEntry CardEntry(const std::string &path) {
    DriveEntry entry;
    entry.kind = kDriveCard;
    entry.devicePath = path;
    entry.rootPath = path;
    entry.displayName = path + "/Brix";
    return entry;
}

const CUserNoti *Note(const CDashviewDlg &w) {
    return w.findChild<CUserNoti *>();
}

TEST_F(SlowCardTest, OpenComesBackAtOnceAndTheListFillsWhenTheCardIsRead) {
    const std::string image = CopyOfDemoCard(dir_);
    test_support::SlowCardMount slow(image, 10, 20);
    if (!slow.ok())
        GTEST_SKIP() << slow.why();
    CDashviewDlg &w = MakeWindow();
    OpenCard(image);
    const std::vector<std::string> fast = ListTexts();
    ASSERT_FALSE(fast.empty());
    OpenFolder(FlatDemoFolder(dir_)); // another source in between

    w.OpenSource(CardEntry(slow.path()), 1);
    EXPECT_TRUE(w.ListLoading());
    EXPECT_TRUE(ListTexts().empty()) << "no rows of the folder stand for the card's";
    EXPECT_FALSE(IsEnabled(IDC_PLAY));
    ASSERT_NE(Note(w), nullptr);
    EXPECT_TRUE(Note(w)->isVisible());
    EXPECT_EQ(Note(w)->Text(), QStringLiteral("Reading the card..."));

    ASSERT_TRUE(WaitFor([&w] { return !w.ListLoading(); }, 120000));
    EXPECT_EQ(ListTexts(), fast);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_TRUE(IsEnabled(IDC_PLAY));
    EXPECT_FALSE(Note(w)->isVisible());
    EXPECT_NE(w.Catalog().CardDevice(), nullptr);
    EXPECT_EQ(w.SourceKind(), 1);
}

// Picked while the card is read, a folder is what the list shows.
TEST_F(SlowCardTest, ASourcePickedWhileACardIsReadIsTheOneListed) {
    const std::string image = CopyOfDemoCard(dir_);
    test_support::SlowCardMount slow(image, 10, 20);
    if (!slow.ok())
        GTEST_SKIP() << slow.why();
    CDashviewDlg &w = MakeWindow();
    OpenFolder(FlatDemoFolder(dir_));
    const std::vector<std::string> folder = ListTexts();

    w.OpenSource(CardEntry(slow.path()), 1);
    DriveEntry entry;
    entry.kind = kDriveFolder;
    entry.displayName = FlatDemoFolder(dir_);
    w.OpenSource(entry, 0);
    ASSERT_TRUE(WaitFor([&w] { return !w.ListLoading(); }, 120000));
    EXPECT_EQ(ListTexts(), folder);
    EXPECT_EQ(w.Catalog().CardDevice(), nullptr) << "the card read first was closed";
    EXPECT_EQ(w.SourceKind(), 0);
}

// Closing the window while a card is read neither hangs nor crashes.
TEST_F(SlowCardTest, TheWindowClosesWhileACardIsRead) {
    const std::string image = CopyOfDemoCard(dir_);
    test_support::SlowCardMount slow(image, 10, 20);
    if (!slow.ok())
        GTEST_SKIP() << slow.why();
    CDashviewDlg &w = MakeWindow();
    w.OpenSource(CardEntry(slow.path()), 1);
    EXPECT_TRUE(w.ListLoading());
    window_.reset();
    SUCCEED();
}

} // namespace
} // namespace dashview::uitest
