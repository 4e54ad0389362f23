// Opening a folder, a card image or a card device fills the list; filters;
// removal of the card; a card that cannot be opened.
#include "window_fixture.h"

#include "drive_monitor.h"

#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace dashview::uitest {
namespace {

using OpenTest = WindowTest;

// Drives the dialog through the fixture's helpers and compares its list with the demo recordings.
// Each test makes the window before it opens a folder, a card image or a device, then reads back
// the rows, the source and the state of the buttons. The two tables here hold the expected rows
// and channel counts of the demo folder, and the card tests build on them, as the card has one
// recording more. Tests that open a card image work on a copy of it.
const std::vector<std::string> kFolderKeys = {"20240517_093004_PK", "20240517_093000_PK", "20240517_083020_NF",
                                              "20240517_083018_EV", "20240517_083016_NF", "20240517_083012_NF",
                                              "20240517_083008_NF", "20240517_083004_NF", "20240517_083000_NF"};
// Runs parallel to kFolderKeys, row for row: the second entry, 20240517_093000_PK, has 2 channels.
// Change both tables together.
const std::vector<std::string> kFolderChannels = {"3", "2", "3", "3", "3", "1", "3", "2", "3"};

TEST_F(OpenTest, AFolderListsItsRecordingsNewestFirstWithChannelCounts) {
    CDashviewDlg &w = MakeWindow();
    OpenFolder(FlatDemoFolder(dir_));
    EXPECT_EQ(ListTexts(), kFolderKeys);
    EXPECT_EQ(ChannelTexts(), kFolderChannels);
    EXPECT_EQ(SelectedRow(), 0);
    // Kind 0 goes with a folder and 1 with a card. It is also 0 after the card is removed, so the
    // path is needed to tell an open folder from no source.
    EXPECT_EQ(w.SourceKind(), 0);
    EXPECT_EQ(w.SourcePath().toStdString(), FlatDemoFolder(dir_));
    for (int id : {IDC_PLAY, IDC_NEXT, IDC_FLIP, IDC_CAPTURE, IDC_SPEED05X})
        EXPECT_TRUE(IsEnabled(id)) << id;
}

TEST_F(OpenTest, ACopiedCardFolderListsTheRecordingsOfItsCardFolders) {
    CDashviewDlg &w = MakeWindow();
    OpenFolder(DemoDir() + "/recordings"); // DRIVING, EVENT and PARKED inside
    EXPECT_EQ(ListTexts(), kFolderKeys);
    EXPECT_EQ(ChannelTexts(), kFolderChannels);
    // The row counts follow from the endings in kFolderKeys: one EV, two PK and six NF, nine in
    // all.
    const struct {
        int id;
        size_t rows;
    } filters[] = {{IDC_EVENT, 1}, {IDC_PARKED, 2}, {IDC_DRIVING, 6}, {IDC_ALL, 9}};
    for (const auto &f : filters) {
        Click(f.id);
        EXPECT_EQ(ListTexts().size(), f.rows) << f.id;
    }
    // Card folders inside a plain folder do not make it a card, so there is no device behind the
    // catalog.
    EXPECT_EQ(w.Catalog().CardDevice(), nullptr);
}

TEST_F(OpenTest, AFolderOfLooseRecordingsEntersNoOtherSubfolder) {
    namespace fs = std::filesystem;
    MakeWindow();
    const fs::path top = dir_.filePath(QStringLiteral("videos")).toStdString();
    const fs::path driving = DemoDir() + "/recordings/DRIVING";
    // Three near misses: a name that is no card folder, a card folder's name in lower case, and a
    // card folder's name one level too deep. DRIVING itself holds no files here, only its EVENT
    // subfolder.
    for (const char *sub : {"Day1", "driving", "DRIVING/EVENT"}) {
        fs::create_directories(top / sub);
        for (const auto &e : fs::directory_iterator(driving))
            fs::copy_file(e.path(), top / sub / e.path().filename());
    }
    // One file of one channel lies loose at the top, so exactly one row is expected. Further rows
    // would mean that a subfolder was entered.
    fs::copy_file(driving / "20240517_083000_NF_C1.mp4", top / "20240517_083000_NF_C1.mp4");
    OpenFolder(top.string());
    // The loose one only: no other subfolder, nor one below a card folder.
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"20240517_083000_NF"}));
}

TEST_F(OpenTest, ACardImageListsTheCardsRecordings) {
    CDashviewDlg &w = MakeWindow();
    const std::string image = CopyOfDemoCard(dir_);
    OpenCard(image);
    std::vector<std::string> expected = kFolderKeys;
    // The recording a power cut interrupted is on the card only, marked.
    expected.insert(expected.begin() + 2, "20240517_083024_NF (cut)");
    EXPECT_EQ(ListTexts(), expected);
    EXPECT_EQ(ChannelTexts()[2], "1");
    EXPECT_EQ(w.SourceKind(), 1);
    EXPECT_NE(w.Catalog().CardDevice(), nullptr);
    EXPECT_TRUE(IsEnabled(IDC_PLAY));
}

TEST_F(OpenTest, FiltersAreARadioGroupAndANewOpenListsAll) {
    CDashviewDlg &w = MakeWindow();
    const std::string image = CopyOfDemoCard(dir_);
    OpenCard(image); // card paths carry their folder
    const struct {
        int id;
        int filter;
        size_t rows;
    } cases[] = {{IDC_EVENT, 2, 1}, {IDC_PARKED, 3, 2}, {IDC_DRIVING, 1, 7}, {IDC_ALL, 0, 10}};
    for (const auto &c : cases) {
        Click(c.id);
        EXPECT_EQ(w.FolderFilter(), c.filter) << c.id;
        EXPECT_EQ(ListTexts().size(), c.rows) << c.id;
        // Checks all four buttons after each click, so a second one left checked is caught as
        // well.
        for (int other : {IDC_ALL, IDC_DRIVING, IDC_EVENT, IDC_PARKED})
            EXPECT_EQ(IsChecked(other), other == c.id) << c.id << " " << other;
    }
    Click(IDC_ALL); // a click on the checked one keeps it checked
    EXPECT_TRUE(IsChecked(IDC_ALL));

    Click(IDC_EVENT);
    ASSERT_EQ(ListTexts(), std::vector<std::string>{"20240517_083018_EV"});
    OpenCard(image);
    EXPECT_EQ(ListTexts().size(), 10u);
    // The filter value is kept apart from the checked button, so after an open only FolderFilter
    // tells what the list shows.
    EXPECT_EQ(w.FolderFilter(), 0);
    EXPECT_TRUE(IsChecked(IDC_EVENT)); // Open leaves the buttons as they are
}

TEST_F(OpenTest, RemovingTheCurrentCardEmptiesTheList) {
    CDashviewDlg &w = MakeWindow();
    const std::string image = CopyOfDemoCard(dir_);
    OpenCard(image);
    ASSERT_FALSE(ListTexts().empty());
    // The notices are handed straight to the dialog, with no drive involved. The two that must
    // change nothing come first, since the third empties the list: one has the wrong path, the
    // other the right path but the wrong event.
    w.OnDriveChange(DriveMonitor::DRIVE_REMOVED, QStringLiteral("/dev/sdz")); // another drive
    EXPECT_FALSE(ListTexts().empty());
    w.OnDriveChange(DriveMonitor::DRIVE_ADDED, QString::fromStdString(image));
    EXPECT_FALSE(ListTexts().empty());
    w.OnDriveChange(DriveMonitor::DRIVE_REMOVED, QString::fromStdString(image));
    EXPECT_TRUE(ListTexts().empty());
    EXPECT_EQ(w.SourceKind(), 0);
    EXPECT_TRUE(w.SourcePath().isEmpty());
    for (int id : {IDC_PLAY, IDC_NEXT, IDC_FRAME, IDC_CAPTURE})
        EXPECT_FALSE(IsEnabled(id)) << id;
    // Opening must stay possible, as it is the way back to a filled list.
    EXPECT_TRUE(IsEnabled(IDC_OPEN));
}

TEST_F(OpenTest, RemovalLeavesAFolderSourceAlone) {
    CDashviewDlg &w = MakeWindow();
    OpenFolder(FlatDemoFolder(dir_));
    // Called directly while a folder is the source, where it must leave the list and the buttons
    // as they are.
    w.ForgetCardSource();
    EXPECT_EQ(ListTexts().size(), 9u);
    EXPECT_TRUE(IsEnabled(IDC_PLAY));
}

TEST_F(OpenTest, ACardThatCannotBeOpenedGivesAnEmptyList) {
    CDashviewDlg &w = MakeWindow();
    const std::string junk = dir_.filePath(QStringLiteral("junk.img")).toStdString();
    FILE *f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // One MiB of zeros is a file that can be read but holds no file system. The loop below pairs
    // it with a path that does not exist, so both kinds of failure go through the same checks, one
    // after the other in one window.
    std::vector<char> zeros(1 << 20, 0);
    std::fwrite(zeros.data(), 1, zeros.size(), f);
    std::fclose(f);
    for (const std::string &device : {junk, std::string("/nonexistent/card.img")}) {
        OpenCard(device);
        EXPECT_TRUE(ListTexts().empty()) << device;
        EXPECT_EQ(w.Catalog().CardDevice(), nullptr) << device;
        EXPECT_TRUE(IsEnabled(IDC_PLAY)) << device; // the build reports success even then
        Click(IDC_PLAY);                            // nothing selected: nothing happens
        EXPECT_TRUE(asked_.empty());
    }
}

// A loop device stands for a card reader with the card in it.
class LoopDevice {
public:
    // Attaches the image to a free loop device. Without root, or when losetup cannot be started or
    // prints no name, path_ stays empty, and the caller has to check for that.
    explicit LoopDevice(const std::string &image) {
        if (geteuid() != 0)
            return;
        // With --show losetup prints the name of the device it chose, which is the only way to
        // learn it here. The quotes keep a path with spaces in one piece.
        std::string cmd = "losetup -f --show '" + image + "' 2>/dev/null";
        FILE *p = popen(cmd.c_str(), "r");
        if (!p)
            return;
        char buf[128] = {};
        // The newline is cut off because the name is used again as a path to open and in the
        // command that detaches the device.
        if (std::fgets(buf, sizeof buf, p))
            path_ = std::string(buf, strcspn(buf, "\n"));
        pclose(p);
    }
    // Detaches only what was attached; an empty path means there is nothing to undo.
    ~LoopDevice() {
        if (!path_.empty())
            std::system(("losetup -d " + path_).c_str());
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

TEST_F(OpenTest, ACardDeviceListsLikeItsImage) {
    const std::string image = CopyOfDemoCard(dir_);
    LoopDevice loop(image);
    if (loop.path().empty())
        GTEST_SKIP() << "needs root and a free loop device (losetup) to stand for a card reader";
    MakeWindow();
    OpenCard(loop.path());
    // Ten rows as from the image, the interrupted recording included.
    EXPECT_EQ(ListTexts().size(), 10u);
    EXPECT_EQ(ListTexts()[0], "20240517_093004_PK");
    // The loop object is local and detaches at the end of this body, while the window belongs to
    // the fixture and would outlive it.
    window_.reset(); // lets go of the device before it is detached
}

} // namespace
} // namespace dashview::uitest
