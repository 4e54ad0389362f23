// The backup dialog under Xvfb, copying from the demo card image and from
// damaged cards, with only the save dialog and the message boxes answered
// by the test.
// The card library's headers come before Qt's, whose `slots` keyword would
// clash with a record field.
#include "recording_card.h"

#include "backup_slot.h"
#include "backup_test_util.h"
#include "card_file_source.h"
#include "dlg_backup.h"
#include "slow_card_mount.h"
#include "staged_file.h"
#include "string_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace dashview;

namespace {

// 1048576 bytes; the fake source changes its fill byte at this step, and the hold and fail offsets
// are given in it.
constexpr uint64_t kMiB = 1 << 20;

// Whole seconds only. EXPECT is used because ASSERT cannot return from a function with a result;
// if stat fails, the zeroed struct makes this return 0 and the test is already marked failed.
std::time_t ModifiedTime(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

// Loads the expected messages from the string table, so that a comparison with `messages` checks
// their number, order and wording at once.
std::vector<std::string> Texts(std::initializer_list<int> ids) {
    std::vector<std::string> texts;
    for (int id : ids)
        texts.push_back(res::LoadString(id).toStdString());
    return texts;
}

// A stand-in for a card file: `size` pattern bytes, read in the dialog's
// worker. It can fail past an offset, or stop at one until the test opens it.
class FakeSource : public backup::ByteSource {
public:
    // Shared by the test and each FakeSource it hands out. The offsets are set before the copy
    // starts; `held` and `open` change while it runs, so they are touched only under `lock`. An
    // offset of -1 switches that behaviour off.
    struct Control {
        std::mutex lock;
        std::condition_variable changed;
        int64_t holdAt = -1; // a read starting here waits for `open`
        int64_t failAt = -1; // reads reaching past this fail
        bool held = false;
        // Stays true once set, so a notify that comes before the wait is not lost: the waiting
        // side tests this flag first.
        bool open = false;
    };
    FakeSource(uint64_t size, std::shared_ptr<Control> control) : size_(size), control_(std::move(control)) {}
    uint64_t Size() const override { return size_; }
    // Fills the whole buffer or fails, with no short reads. It does not compare the position with
    // size_, so the reader has to stop at Size() by itself.
    int64_t Read(void *buffer, size_t size) override {
        {
            // The lock covers only the control fields and is released before the buffer is filled.
            std::unique_lock<std::mutex> lock(control_->lock);
            // An exact match: the hold works only if some read begins at this very offset, so it
            // must be a multiple of the reader's block size.
            if (int64_t(at_) == control_->holdAt) {
                control_->held = true;
                control_->changed.notify_all();
                // Waiting releases the mutex, which lets the test look at `held` and set `open`
                // while the worker stands here.
                control_->changed.wait(lock, [&] { return control_->open; });
            }
            // Judged by where the read would end. With failAt at 2 MiB + 1 and 1 MiB reads, the
            // one ending at 2 MiB passes and the one ending at 3 MiB fails.
            if (control_->failAt >= 0 && int64_t(at_ + size) > control_->failAt)
                return -1;
        }
        // One value for the whole read, taken from the MiB it starts in: 1 for the first, 2 for
        // the second, so the blocks of a copy can be told apart.
        std::memset(buffer, int(at_ / kMiB) + 1, size);
        at_ += size;
        return int64_t(size);
    }

private:
    uint64_t size_;
    uint64_t at_ = 0;
    std::shared_ptr<Control> control_;
};

// Shared ground for the dialog tests. A test opens a card into the catalog, starts the dialog on
// one slot, queues answers for the save dialog and clicks OK; the hooks collect the proposed paths
// and the messages, and the copies land in `out`.
class BackupDialogTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without a
    // successful CL_Marl_Start.
    void SetUp() override {
        res::SetLanguage(res::LANG_ENGLISH);
        ASSERT_EQ(CL_Marl_Start(), 0);
        out = work.Path("out");
        std::filesystem::create_directory(out);
    }
    void TearDown() override {
        // The dialog holds a pointer to the catalog and may use its card device, so it has to go
        // before the device is closed; CL_Marl_Stop comes last.
        dialog.reset();
        catalog.CloseCardDevice();
        CL_Marl_Stop();
    }

    // A private copy of the demo card image, kept sparse.
    std::string DemoCard() {
        const std::string copy = work.Path("card.img");
        EXPECT_EQ(
            backuptest::RunIn(work.path(), {"cp", "--sparse=always", DASHVIEW_DEMO_DIR "/card.img", copy}).exitCode, 0);
        return copy;
    }
    // Opens an image file in place of a device. The displayName ending in "/Brix" is what the
    // catalog's paths begin with, so a recording reads image + "/Brix/DRIVING/...", which the
    // tests later cut back to a card path.
    void OpenCard(const std::string &image) {
        DriveEntry e;
        e.kind = kDriveCard;
        e.devicePath = e.rootPath = image;
        e.displayName = image + "/Brix";
        catalog.BuildCatalog(e, 1);
        ASSERT_NE(catalog.CardDevice(), nullptr);
    }
    // Takes the first slot with exactly this many files. If there is none, the failure is recorded
    // and the first slot is returned, only because something must be.
    const CGroupFile &SlotOf(int files) {
        for (const CGroupFile &slot : catalog.Entries())
            if (slot.nFiles == files)
                return slot;
        ADD_FAILURE() << "no slot of " << files << " files";
        return catalog.GetAt(0);
    }

    // Builds the hooks from the fixture's present state: the fake source is installed only if
    // `control` is already set, so a test must set it before it calls Start.
    BackupHooks Hooks() {
        BackupHooks h;
        // Each call takes one queued answer. With the queue empty it returns an empty string at
        // once, so an unexpected question cannot block the test; `proposals` still records it.
        h.chooseDestination = [this](QWidget *, const QString &proposed) {
            proposals.push_back(proposed.toStdString());
            if (answers.empty())
                return QString();
            const std::string a = answers.front();
            answers.pop_front();
            // The kKeep marker keeps the proposed file name but moves it into `out`: "/x/a.mp4"
            // becomes out + "/a.mp4". Other answers are passed on as they are, even relative ones.
            return QString::fromStdString(a == kKeep ? out + "/" + backup::LeafOf(proposed.toStdString()) : a);
        };
        h.showMessage = [this](QWidget *, const QString &text) { messages.push_back(text.toStdString()); };
        if (control)
            h.openSource = [this](stDEV_DESC *, const std::string &) {
                return std::make_unique<FakeSource>(fakeSize, control);
            };
        return h;
    }
    // Opens a fresh dialog on one slot, and destroys the one before if a table test calls it
    // again. OnInitDialog is called by hand before the window is shown, and the test waits until
    // clicks can reach it.
    void Start(const CGroupFile &slot) {
        dialog = std::make_unique<CBackup>(nullptr, std::vector<CGroupFile>{slot}, &catalog, Hooks());
        dialog->OnInitDialog();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // Clicks OK and waits until the dialog has answered: a message, or closed.
    void ClickOk() {
        // Messages from an earlier click may still be in the list, so only a longer list counts as
        // an answer to this one.
        const size_t before = messages.size();
        QTest::mouseClick(dialog->findChild<QPushButton *>("okButton"), Qt::LeftButton);
        // A message alone is not enough: while IsCopying is true the folder may still change.
        // qWaitFor keeps the event loop running, so the dialog can react during the wait.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !dialog->isVisible() || (messages.size() > before && !dialog->IsCopying()); }, 60000));
    }
    // Returns without waiting for the dialog to close; during a copy it stays open until the
    // worker has stopped.
    void ClickCancel() { QTest::mouseClick(dialog->findChild<QPushButton *>("cancelButton"), Qt::LeftButton); }
    int Progress() const { return dialog->findChild<QProgressBar *>("progress")->value(); }

    // A marker that chooseDestination compares with, never a path handed to the dialog.
    static constexpr const char *kKeep = "<keep the proposed name>";
    // Members are destroyed in reverse order, so the folder with the card image and the copies
    // outlives the catalog and the dialog declared below it.
    backuptest::Folder work;
    std::string out;
    CFileCatalog catalog;
    std::unique_ptr<CBackup> dialog;
    std::deque<std::string> answers;
    std::vector<std::string> proposals;
    std::vector<std::string> messages;
    std::shared_ptr<FakeSource::Control> control; // set: the fake source instead of the card
    // Size of each fake channel, read when a source is opened, so a test can change it between
    // runs.
    uint64_t fakeSize = 3 * kMiB;
};

// Well-formed GPX 1.1 with at least one track point in range.
void ExpectGpx(const std::string &path) {
    const std::string text = backuptest::ReadText(path);
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    int points = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("gpx")) {
            EXPECT_TRUE(xml.attributes().value("version") == QLatin1String("1.1"));
        }
        if (xml.name() == QLatin1String("trkpt")) {
            const double lat = xml.attributes().value("lat").toDouble();
            const double lon = xml.attributes().value("lon").toDouble();
            EXPECT_TRUE(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180) << lat << " " << lon;
            ++points;
        }
    }
    // atEnd() also becomes true on a parse error, so the loop ends the same way for a broken or
    // cut-off file; only this check tells them apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // A file without track points would pass the range check above, since that check runs once per
    // point.
    EXPECT_GT(points, 0) << text;
}

// The demo card's newest three-channel recording is H.265, the others
// H.264: a copy is the card's bytes, whatever the codec.
class BackupOfEachCodec : public BackupDialogTest, public ::testing::WithParamInterface<const char *> {};

// The parameter is a piece of the file name that picks the slot, and with it the codec. The copies
// are compared with those of the jekt command line tool for content and time, and the folder must
// hold nothing else.
TEST_P(BackupOfEachCodec, ThreeChannelsArriveAsJektGetsThemWithChecksumsAndTelemetry) {
    const std::string image = DemoCard();
    OpenCard(image);
    CGroupFile slot = SlotOf(3);
    for (const CGroupFile &entry : catalog.Entries())
        if (entry.nFiles == 3 && entry.strPath[0].find(GetParam()) != std::string::npos)
            slot = entry;
    // The slot starts as just the first one with three files; without this check a missing
    // recording would let the test run on the wrong codec.
    ASSERT_NE(slot.strPath[0].find(GetParam()), std::string::npos) << "no three channels of " << GetParam();
    Start(slot);
    EXPECT_EQ(dialog->windowTitle(), res::LoadString(res::IDS_BACKUP_CAPTION));
    EXPECT_EQ(dialog->findChild<QLabel *>("sourcePath")->toolTip().toStdString(), slot.strPath[0]);
    answers = {kKeep};
    ClickOk();
    EXPECT_EQ(messages, Texts({res::IDS_BACKUP_DONE}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Progress(), 100);
    ASSERT_EQ(proposals.size(), 1u) << "one save dialog for the slot";

    // When the card says each recording was written.
    std::map<std::string, std::time_t> written;
    // Must run while the card is open, because CardFileSource reads through the catalog's device,
    // which is closed below before jekt opens the image.
    for (const std::string &path : slot.strPath) {
        // The 5 is the length of "/Brix": image + "/Brix/DRIVING/a.mp4" becomes "/DRIVING/a.mp4",
        // the path as the card knows it.
        backup::CardFileSource file(catalog.CardDevice(), path.substr(image.size() + 5));
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.ModifiedTime()) << path;
        written[backup::LeafOf(path)] = *file.ModifiedTime();
    }
    // What jekt get copies from the same card, once the dialog let it go.
    catalog.CloseCardDevice();
    std::filesystem::create_directory(work.Path("jekt"));
    std::vector<std::string> expected;
    for (const std::string &path : slot.strPath) {
        const std::string cardPath = path.substr(image.size() + 5);
        const std::string name = backup::LeafOf(path);
        const auto got = backuptest::RunIn(work.path(), {JEKT_CLI_PATH, "get", image, cardPath, work.Path("jekt")});
        ASSERT_EQ(got.exitCode, 0) << cardPath;
        // Compared inside EXPECT_TRUE, so a mismatch prints the name and not both files' contents.
        EXPECT_TRUE(backuptest::ReadFile(out + "/" + name) == backuptest::ReadFile(work.Path("jekt/" + name))) << name;
        EXPECT_EQ(backuptest::Sha256sumCheck(out, name + ".sha256"), name + ": OK\n");
        EXPECT_EQ(ModifiedTime(out + "/" + name), ModifiedTime(work.Path("jekt/" + name))) << name;
        EXPECT_EQ(ModifiedTime(out + "/" + name), written[name]) << name << ": the recording's own time";
        expected.insert(expected.end(), {name, name + ".sha256"});
    }
    // The telemetry files are named after the first channel without its ending: the first 21
    // characters of "20990101_000000_NF_C1.mp4" are "20990101_000000_NF_C1". With three recordings
    // and three checksums that makes eight files.
    const std::string stem = backup::LeafOf(slot.strPath[0]).substr(0, 21);
    expected.insert(expected.end(), {stem + ".csv", stem + ".gpx"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(backuptest::Folder::NamesIn(out), expected);
    ExpectGpx(out + "/" + stem + ".gpx");
    EXPECT_NE(backuptest::ReadText(out + "/" + stem + ".csv").find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(DemoCard, BackupOfEachCodec, ::testing::Values("20240517_093004_PK", "20240517_083020_NF"),
                         [](const auto &info) {
                             // GoogleTest needs unique suffixes without special characters, so the
                             // codec serves as the name of each instance.
                             return std::string(info.param).find("_PK") != std::string::npos ? "H265" : "H264";
                         });

// A new name for the first channel makes the dialog ask for the second; accepting that proposal
// lets the third go through unasked, hence two proposals for three channels. The telemetry takes
// the new name as well.
TEST_F(BackupDialogTest, ARenamedFirstCopyAsksAgainAndKeepingANameAsksNoMore) {
    OpenCard(DemoCard());
    const CGroupFile slot = SlotOf(3);
    Start(slot);
    answers = {out + "/evidence.mp4", kKeep};
    ClickOk();
    EXPECT_EQ(messages, Texts({res::IDS_BACKUP_DONE}));
    ASSERT_EQ(proposals.size(), 2u);
    // The second proposal already points into the folder chosen for the first file.
    EXPECT_EQ(proposals[1], out + "/" + backup::LeafOf(slot.strPath[1]));
    const std::string third = backup::LeafOf(slot.strPath[2]);
    // The braced list needs a single element type, so the std::string is passed as const char *
    // like the literals.
    for (const std::string name : {"evidence.mp4", "evidence.gpx", "evidence.csv", third.c_str()})
        EXPECT_TRUE(backup::PathTaken(out + "/" + name)) << name;
    EXPECT_EQ(backuptest::Sha256sumCheck(out, "evidence.mp4.sha256"), "evidence.mp4: OK\n");
}

// Each refusal has to leave the folder as it was: only the file placed there beforehand, or
// nothing. A clash with the checksum or telemetry file stops the copy just as one with the
// recording does.
TEST_F(BackupDialogTest, AnExistingFileOrAnUnplaceableNameStopsWithTheDialogOpen) {
    OpenCard(DemoCard());
    const CGroupFile slot = SlotOf(3);
    const std::string first = backup::LeafOf(slot.strPath[0]);
    struct Case {
        const char *what;
        std::string taken; // made before OK
        std::string answer;
        int message;
    };
    const Case cases[] = {
        {"copy exists", first, kKeep, res::IDS_BACKUP_EXISTS},
        {"checksum exists", first + ".sha256", kKeep, res::IDS_BACKUP_EXISTS},
        {"telemetry exists", first.substr(0, 21) + ".gpx", kKeep, res::IDS_BACKUP_EXISTS},
        {"relative name", "", "relative.mp4", res::IDS_BACKUP_DEST_INVALID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        if (!c.taken.empty())
            backuptest::WriteText(out + "/" + c.taken, "older");
        messages.clear();
        Start(slot);
        answers = {c.answer};
        ClickOk();
        EXPECT_EQ(messages, Texts({c.message}));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(backuptest::Folder::NamesIn(out).size(), c.taken.empty() ? 0u : 1u);
        ClickCancel();
        EXPECT_FALSE(dialog->isVisible());
    }
}

// The source is refused before any save dialog, so the queued answer stays unused. Unlike a bad
// destination, this closes the dialog.
TEST_F(BackupDialogTest, ARecordingFromAPcFolderIsRefusedAndTheDialogCloses) {
    DriveEntry e;
    e.kind = kDriveFolder;
    e.displayName = DASHVIEW_DEMO_DIR "/recordings/DRIVING";
    catalog.BuildCatalog(e, 0);
    ASSERT_GT(catalog.GetCount(), 0);
    Start(catalog.GetAt(0));
    answers = {kKeep};
    ClickOk();
    EXPECT_EQ(messages, Texts({res::IDS_BACKUP_SOURCE_INVALID}));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(proposals.empty());
    EXPECT_TRUE(backuptest::Folder::NamesIn(out).empty());
}

// Names a damaged card can hold, placed straight into the file entries.
TEST_F(BackupDialogTest, DamagedCardNamesNeverBecomeFilesOnThePc) {
    struct Case {
        const char *what;
        std::string name;
        std::string shown;
    };
    // The escape \x1b ends at the dot, which is no hex digit, so the name holds one control byte.
    // The shown form spells it out as the four visible characters \x1B.
    const Case cases[] = {
        {"parent folder", "../20990101_000000_NF_C1.mp4", "../20990101_000000_NF_C1.mp4"},
        {"control character", "20990101_000000_NF_C1\x1b.mp4", "20990101_000000_NF_C1\\x1B.mp4"},
    };
    // The images live in a folder of their own, so that `work` holds nothing but "out" and a stray
    // file there is noticed below.
    backuptest::Folder cards;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = cards.Path(std::string(c.what) + ".img");
        const cardtest::Card card = dashview_test::make_recording_card(image);
        cardtest::place_files(card, card.folder("DRIVING"), {{0, c.name, 5000, 1}});
        OpenCard(image);
        ASSERT_EQ(catalog.GetCount(), 1);
        // Makes sure the name got through the catalog unchanged; otherwise the refusal below would
        // prove nothing.
        ASSERT_EQ(catalog.GetAt(0).strPath[0], image + "/Brix/DRIVING/" + c.name);
        messages.clear();
        proposals.clear();
        Start(catalog.GetAt(0));
        EXPECT_EQ(dialog->findChild<QLabel *>("sourcePath")->toolTip().toStdString(),
                  image + "/Brix/DRIVING/" + c.shown);
        // Would do harm if it were asked for: out + "/../20990101_000000_NF_C1.mp4" lands beside
        // `out` in `work`, which is why the names there are checked as well.
        answers = {out + "/" + c.name};
        ClickOk();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  res::LoadString(res::IDS_BACKUP_UNSAFE_NAME).arg(QString::fromStdString(c.shown)).toStdString());
        EXPECT_TRUE(proposals.empty()) << "the name was never offered";
        EXPECT_TRUE(backuptest::Folder::NamesIn(out).empty());
        EXPECT_EQ(work.Names(), std::vector<std::string>{"out"}) << "nothing beside the chosen folder";
        // The same order as in TearDown, done here because the next case opens another image in
        // the same catalog.
        dialog.reset();
        catalog.CloseCardDevice();
    }
}

TEST_F(BackupDialogTest, AReadErrorInTheMiddleSaysWhyAndLeavesNoFile) {
    OpenCard(DemoCard());
    control = std::make_shared<FakeSource::Control>();
    // Within the third MiB of a 3 MiB channel, so part of the file has been read when the copy
    // fails and there is something to clean up.
    control->failAt = 2 * kMiB + 1;
    const CGroupFile slot = SlotOf(3);
    Start(slot);
    answers = {kKeep};
    ClickOk();
    ASSERT_EQ(messages.size(), 1u);
    const auto name = [&](int c) { return QString::fromStdString(backup::LeafOf(slot.strPath[size_t(c)])); };
    // No list of copied files appears, as none was finished; the failed channel itself counts
    // among those left.
    EXPECT_EQ(messages[0],
              (res::LoadString(res::IDS_BACKUP_NOT_COPIED).arg(name(0), res::LoadString(res::IDS_BACKUP_CAUSE_READ)) +
               "\n\n" + res::LoadString(res::IDS_BACKUP_LEFT_LIST).arg(name(0) + ", " + name(1) + ", " + name(2)))
                  .toStdString());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->CurrentChannel(), 0) << "OK tries the same channel again";
    EXPECT_TRUE(backuptest::Folder::NamesIn(out).empty());
}

TEST_F(BackupDialogTest, AChannelThatFailsListsWhatWasCopiedAndWhatWasNot) {
    OpenCard(DemoCard());
    const CGroupFile slot = SlotOf(3);
    const auto name = [&](int c) { return backup::LeafOf(slot.strPath[size_t(c)]); };
    BackupHooks hooks = Hooks();
    // The second channel cannot be opened on the card; the others copy.
    hooks.openSource = [&](stDEV_DESC *dev, const std::string &cardPath) -> std::unique_ptr<backup::ByteSource> {
        if (backup::LeafOf(cardPath) == name(1))
            return nullptr;
        return std::make_unique<backup::CardFileSource>(dev, cardPath);
    };
    // Built by hand because Start always takes the plain Hooks(), without the changed openSource.
    dialog = std::make_unique<CBackup>(nullptr, std::vector<CGroupFile>{slot}, &catalog, hooks);
    dialog->OnInitDialog();
    dialog->show();
    answers = {kKeep};
    ClickOk();
    ASSERT_EQ(messages.size(), 1u);
    const QString text = QString::fromStdString(messages[0]);
    EXPECT_TRUE(text.startsWith(res::LoadString(res::IDS_BACKUP_NOT_COPIED)
                                    .arg(QString::fromStdString(name(1)), res::LoadString(res::IDS_BACKUP_CAUSE_READ))))
        << messages[0];
    EXPECT_TRUE(text.contains(res::LoadString(res::IDS_BACKUP_COPIED_LIST).arg(QString::fromStdString(name(0)))))
        << messages[0];
    // The third channel is listed as left too, though it could be opened: the copy stops at the
    // first failure.
    EXPECT_TRUE(
        text.contains(res::LoadString(res::IDS_BACKUP_LEFT_LIST).arg(QString::fromStdString(name(1) + ", " + name(2)))))
        << messages[0];
    EXPECT_TRUE(backup::PathTaken(out + "/" + name(0)));
    EXPECT_FALSE(backup::PathTaken(out + "/" + name(1)));
}

// The card image served through FUSE, pulled out of its "reader" as the
// second channel's copy starts, after the first is whole on the PC.
TEST_F(BackupDialogTest, ACardPulledOutMidwayKeepsWhatIsWholeSaysSoAndGoesOnWhenItIsBack) {
    test_support::SlowCardMount card(DemoCard(), 0, 0);
    if (!card.ok())
        GTEST_SKIP() << card.why();
    OpenCard(card.path());
    const CGroupFile slot = SlotOf(3);
    const auto name = [&](int c) { return backup::LeafOf(slot.strPath[size_t(c)]); };
    BackupHooks hooks = Hooks();
    // Atomic, so the count holds whichever thread opens the source.
    std::atomic<int> secondOpens{0};
    hooks.openSource = [&](stDEV_DESC *dev, const std::string &cardPath) -> std::unique_ptr<backup::ByteSource> {
        // The room check opens it first; the copy's own open is the second.
        if (backup::LeafOf(cardPath) == name(1) && ++secondOpens == 2)
            card.Pull();
        auto file = std::make_unique<backup::CardFileSource>(dev, cardPath);
        // An object exists even if the open failed, so the failure has to be turned into the null
        // pointer that stands for a source that cannot be opened.
        if (!file->IsOpen())
            return nullptr;
        return file;
    };
    dialog = std::make_unique<CBackup>(nullptr, std::vector<CGroupFile>{slot}, &catalog, hooks);
    dialog->OnInitDialog();
    dialog->show();
    answers = {kKeep};
    ClickOk();
    ASSERT_EQ(messages.size(), 1u);
    const backup::TelemetryFiles telemetry = backup::TelemetryFilesFor(out + "/" + name(0));
    // Kept in this order because the message picks entries 0, 2 and 3: it names the recording and
    // its telemetry but not the checksum. The folder is compared with a sorted copy.
    const std::vector<std::string> whole = {name(0), name(0) + ".sha256", backup::LeafOf(telemetry.gpx),
                                            backup::LeafOf(telemetry.csv)};
    const QString expected =
        res::LoadString(res::IDS_BACKUP_NOT_COPIED)
            .arg(QString::fromStdString(name(1)), res::LoadString(res::IDS_BACKUP_CAUSE_READ)) +
        "\n\n" +
        res::LoadString(res::IDS_BACKUP_COPIED_LIST)
            .arg(QString::fromStdString(whole[0] + ", " + whole[2] + ", " + whole[3])) +
        "\n" + res::LoadString(res::IDS_BACKUP_LEFT_LIST).arg(QString::fromStdString(name(1) + ", " + name(2)));
    EXPECT_EQ(messages[0], expected.toStdString());
    std::vector<std::string> sorted = whole;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(backuptest::Folder::NamesIn(out), sorted) << "nothing half-written beside the whole files";
    EXPECT_EQ(backuptest::Sha256sumCheck(out, name(0) + ".sha256"), name(0) + ": OK\n");
    EXPECT_TRUE(dialog->isVisible());

    // Put back, OK goes on with the channel that failed.
    card.PutBack();
    // The answer queue is empty and secondOpens is already at 2, so this run gets no new file name
    // and does not pull the card again.
    ClickOk();
    EXPECT_EQ(messages.back(), res::LoadString(res::IDS_BACKUP_DONE).toStdString());
    EXPECT_FALSE(dialog->isVisible());
    for (int c : {1, 2})
        EXPECT_EQ(backuptest::Sha256sumCheck(out, name(c) + ".sha256"), name(c) + ": OK\n");
}

TEST_F(BackupDialogTest, CancelDuringACopyStopsItAndLeavesNoFile) {
    OpenCard(DemoCard());
    control = std::make_shared<FakeSource::Control>();
    // One of three MiB is done when the read stops, which is the 33 percent awaited below; the bar
    // therefore counts the current channel, not all three.
    control->holdAt = int64_t(kMiB);
    Start(SlotOf(3));
    answers = {kKeep};
    // ClickOk would wait for a message or a closed dialog, and neither can come while the read is
    // held.
    QTest::mouseClick(dialog->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Progress() == 33; }, 60000)) << "the bar moves while copying";
    {
        std::lock_guard<std::mutex> lock(control->lock);
        EXPECT_TRUE(control->held);
    }
    EXPECT_TRUE(dialog->IsCopying());
    EXPECT_FALSE(dialog->findChild<QPushButton *>("okButton")->isEnabled());
    // The worker is blocked inside Read at this point, so the dialog can only note the wish to
    // cancel and has to stay open until the read returns.
    ClickCancel();
    EXPECT_TRUE(dialog->isVisible()) << "closes once the copy has stopped";
    {
        std::lock_guard<std::mutex> lock(control->lock);
        // Set under the lock and then notified; without the lock the worker could test the flag,
        // miss the change and sleep on.
        control->open = true;
    }
    control->changed.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 60000));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(backuptest::Folder::NamesIn(out).empty());
}

// A 64 KiB tmpfs over `dir` for as long as it lives; mounting needs root.
struct SmallTmpfs {
    SmallTmpfs(const std::string &dir, unsigned long flags)
        : dir(dir), mounted(::mount("tmpfs", dir.c_str(), "tmpfs", flags, "size=64k") == 0), error(errno) {}
    ~SmallTmpfs() {
        // Only a mount that succeeded is undone. MNT_DETACH takes it off the tree even if
        // something in it is still open, as the dialog outlives this object until TearDown.
        if (mounted)
            ::umount2(dir.c_str(), MNT_DETACH);
    }
    // The order of these members matters: they are initialised as declared, so `error` takes errno
    // right after the mount call. It means something only when `mounted` is false.
    std::string dir;
    bool mounted;
    int error;
};

// A small tmpfs as the destination; mounting needs root.
TEST_F(BackupDialogTest, AFolderWithoutRoomForTheWholeRecordingGetsNoneOfIt) {
    SmallTmpfs tmpfs(out, 0);
    if (!tmpfs.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(tmpfs.error);
    OpenCard(DemoCard());
    const int64_t room = backup::FreeBytes(out);
    ASSERT_GT(room, 0);
    struct Case {
        const char *what;
        uint64_t size; // of each of the three channels
        bool fits;
    };
    // With 65536 bytes free the sizes are 131072, 32768 (98304 for three) and 21845 (65535 for
    // three). The third case fits by one byte until the checksum files are added, so it fails only
    // if those are counted too.
    const Case cases[] = {
        {"one channel is larger than the free space", uint64_t(room) * 2, false},
        {"one fits, the three do not", uint64_t(room) / 2, false},
        {"exactly the free space together", uint64_t(room) / 3, false}, // their checksum files find no room
        {"the three and their files fit", 1000, true},
    };
    control = std::make_shared<FakeSource::Control>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the folder but keeps it, because `out` is the mount point and cannot be removed
        // while mounted.
        for (const auto &entry : std::filesystem::directory_iterator(out))
            std::filesystem::remove_all(entry.path());
        fakeSize = c.size;
        messages.clear();
        Start(SlotOf(3));
        answers = {kKeep};
        ClickOk();
        ASSERT_EQ(messages.size(), 1u);
        if (c.fits) {
            EXPECT_EQ(messages, Texts({res::IDS_BACKUP_DONE}));
            // Three recordings and three checksums; the fake bytes yield no telemetry files.
            EXPECT_EQ(backuptest::Folder::NamesIn(out).size(), 6u);
            continue;
        }
        // Compares only the text before the first placeholder, as the values filled in differ from
        // case to case.
        EXPECT_TRUE(QString::fromStdString(messages[0])
                        .startsWith(res::LoadString(res::IDS_BACKUP_NO_ROOM).section(QLatin1Char('%'), 0, 0)))
            << messages[0];
        EXPECT_TRUE(QString::fromStdString(messages[0]).contains(QLocale().formattedDataSize(room))) << messages[0];
        EXPECT_TRUE(backuptest::Folder::NamesIn(out).empty()) << "not even the first channel";
        // Also catches space held by a leftover that the list of names would not show.
        EXPECT_EQ(backup::FreeBytes(out), room);
        EXPECT_TRUE(dialog->isVisible()) << "another folder can be chosen";
    }
}

// The real message box: a warning that names the system's reason.
TEST_F(BackupDialogTest, AReadOnlyFolderIsRefusedWithItsReason) {
    // A read-only mount refuses root as well, which permission bits on the folder would not do.
    SmallTmpfs tmpfs(out, MS_RDONLY);
    if (!tmpfs.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(tmpfs.error);
    OpenCard(DemoCard());
    BackupHooks hooks = Hooks();
    hooks.showMessage = nullptr;
    dialog = std::make_unique<CBackup>(nullptr, std::vector<CGroupFile>{SlotOf(3)}, &catalog, hooks);
    dialog->OnInitDialog();
    dialog->show();
    answers = {kKeep};
    QString said;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer user;
    // The message box runs its own event loop, in which this timer goes on firing. It polls until
    // the box is visible, then notes the text and icon before the click closes it.
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        said = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    user.start(20);
    // ClickOk cannot be used: with the real box nothing is added to `messages`, and the dialog
    // stays open.
    QTest::mouseClick(dialog->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 60000));
    user.stop();
    EXPECT_EQ(said, res::LoadString(res::IDS_BACKUP_FOLDER_REFUSED)
                        .arg(QString::fromStdString(out), QString::fromLocal8Bit(std::strerror(EROFS))));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
