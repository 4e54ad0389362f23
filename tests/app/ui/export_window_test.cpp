// The window's export: a range marked with I and O on a trip playing, shown
// on the slider, exported by the dialog into a folder as a whole package
// while the window plays on; a cancel and a folder that cannot be written
// leave nothing and say so in words.
#include "trip_card.h"
#include "window_fixture.h"

#include "bitmap_slider.h"
#include "control_ids.h"
#include "package_verify.h"
#include "string_table.h"
#include "xvfb_server.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <semaphore>

namespace dashview::uitest {
namespace {

// Brings a window to a paused trip and drives its export dialog. Tests call PlayTripPausedAt
// first, move with SeekPaused, mark their points, then use OpenDialog and Press. The helpers use
// EXPECT, so a test runs on after a failure in them and has to check a returned dialog for null
// before pressing its buttons.
class ExportWindowTest : public WindowTest {
protected:
    // The trip of 08:30 (three recordings of a minute) paused at `atMs`.
    CDashviewDlg &PlayTripPausedAt(int64_t atMs) {
        CDashviewDlg &w = MakeWindow();
        const std::string card = CopyOfTripCard(dir_);
        EXPECT_FALSE(card.empty());
        OpenCard(card);
        QTreeWidgetItem *trip = nullptr;
        for (QTreeWidgetItem *item : TripItems())
            if (item->text(0).startsWith(QStringLiteral("2024-05-17 08:30:00")))
                trip = item;
        EXPECT_NE(trip, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing trip is left
        // by hand here.
        if (!trip)
            return w;
        DoubleClickItem(trip);
        // With recordings of a minute each, a range above 120000 ms means the third one is on the
        // slider too, so seeks across the whole trip are possible.
        EXPECT_TRUE(WaitFor([&] { return w.Slider(IDC_POSITION_SLIDER)->GetRangeMax() > 120000; }, 30000));
        Click(IDC_PAUSE);
        SeekPaused(w, atMs);
        return w;
    }
    void SeekPaused(CDashviewDlg &w, int64_t atMs) {
        // The slider counts in milliseconds of the trip, so the time goes in unscaled.
        w.OnSliderTrack(IDC_POSITION_SLIDER, int(atMs));
        // Two pictures a second: the nearest is at most half a second off.
        EXPECT_TRUE(WaitFor([&] { return std::abs(w.Engine().GetPosition() - atMs) <= 500; }, 30000))
            << w.Engine().GetPosition();
    }
    ExportDialog *OpenDialog(CDashviewDlg &w, bool around, const QString &folder) {
        w.OpenExport(around);
        ExportDialog *d = w.ExportWindow();
        EXPECT_NE(d, nullptr);
        if (d)
            d->findChild<QLineEdit *>(QStringLiteral("exportFolder"))->setText(folder);
        return d;
    }
    static void Press(ExportDialog *d, const char *button) {
        QTest::mouseClick(d->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    QString Folder(const QString &name) {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
};

TEST_F(ExportWindowTest, ARangeMarkedOnATripIsExportedAsAWholePackage) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = PlayTripPausedAt(55000);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.List()->setFocus();
    QTest::keyClick(window_->List(), Qt::Key_I);
    // The position is read back instead of taken as 55000, since a seek may land up to 500 ms
    // away; the span on the slider must match the picture really shown.
    const int64_t in = w.Engine().GetPosition();
    SeekPaused(w, 65000);
    QTest::keyClick(window_->List(), Qt::Key_O);
    const int64_t out = w.Engine().GetPosition();
    EXPECT_EQ(w.Slider(IDC_POSITION_SLIDER)->Span(), std::make_pair(int(in), int(out)));

    const QString exports = Folder(QStringLiteral("exports"));
    ExportDialog *d = OpenDialog(w, false, exports);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_FALSE(d->findChild<QCheckBox *>(QStringLiteral("exportMosaic"))->isChecked());
    const QString range = d->findChild<QLabel *>(QStringLiteral("exportRange"))->text();
    // The seconds are cut after their first digit on purpose: anything from 54.5 to 55.5 s still
    // reads as 08:30:5x.
    EXPECT_TRUE(range.startsWith(QStringLiteral("20240517_083000_NF: 2024-05-17 08:30:5"))) << range.toStdString();
    Press(d, "exportStart");
    ASSERT_TRUE(WaitFor([&] { return !d->Running(); }, 120000));
    const QString package = d->PackagePath();
    EXPECT_EQ(d->Message(), res::LoadString(res::IDS_EXPORT_DONE).arg(package));
    // Hidden entries are listed as well, so a working folder left beside the finished package
    // would fail this.
    EXPECT_EQ(QDir(exports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(package).fileName()});
    EXPECT_TRUE(QFile::exists(package + QStringLiteral("/report.pdf")));
    // The range runs on from the first recording into the second.
    const QStringList copies = QDir(package + QStringLiteral("/recordings")).entryList(QDir::Files);
    EXPECT_TRUE(copies.contains(QStringLiteral("20240517_083000_NF_C1.mp4"))) << copies.join(' ').toStdString();
    EXPECT_TRUE(copies.contains(QStringLiteral("20240517_083100_NF_C1.mp4"))) << copies.join(' ').toStdString();
    const evidence::VerifyReport verified = evidence::VerifyPackage(package.toStdString());
    EXPECT_TRUE(verified.ok()) << verified.error;

    // 20 s around the moment shown, without marking anything.
    SeekPaused(w, 30000);
    w.ClearExportRange();
    EXPECT_EQ(w.Slider(IDC_POSITION_SLIDER)->Span().second, 0);
    d = OpenDialog(w, true, exports);
    ASSERT_NE(d, nullptr);
    const QString around = d->findChild<QLabel *>(QStringLiteral("exportRange"))->text();
    EXPECT_TRUE(around.contains(QStringLiteral("(20.0 s)"))) << around.toStdString();
    // The moment at 30 s gives 20 to 40 s, and the name ends with the range's end. This needs the
    // seek to land on 30000 ms exactly; from 30500 the name would end in -40.5s.
    EXPECT_TRUE(d->findChild<QLineEdit *>(QStringLiteral("exportName"))->text().endsWith(QStringLiteral("-40s")));
    d->close();

    // One picture of every camera alone, over a second.
    w.MarkExportPoint(true);
    SeekPaused(w, 31000);
    w.MarkExportPoint(false);
    d = OpenDialog(w, false, Folder(QStringLiteral("mosaic")));
    ASSERT_NE(d, nullptr);
    // With the originals and the report switched off, the mosaic is the only one of these three
    // choices left on.
    d->findChild<QCheckBox *>(QStringLiteral("exportOriginal"))->setChecked(false);
    d->findChild<QCheckBox *>(QStringLiteral("exportReport"))->setChecked(false);
    d->findChild<QCheckBox *>(QStringLiteral("exportMosaic"))->setChecked(true);
    Press(d, "exportStart");
    ASSERT_TRUE(WaitFor([&] { return !d->Running(); }, 120000));
    EXPECT_EQ(d->Message(), res::LoadString(res::IDS_EXPORT_DONE).arg(d->PackagePath()));
    const QStringList clips = QDir(d->PackagePath() + QStringLiteral("/clips")).entryList(QDir::Files);
    // One clip in all, not one for each camera, shows that the cameras were put into a single
    // picture.
    ASSERT_EQ(clips.size(), 1) << clips.join(' ').toStdString();
    EXPECT_TRUE(clips[0].contains(QStringLiteral("_grid_"))) << clips[0].toStdString();
    EXPECT_TRUE(evidence::VerifyPackage(d->PackagePath().toStdString()).ok());
}

TEST_F(ExportWindowTest, ACancelledExportLeavesNothingAndTheWindowPlaysOnMeanwhile) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    // The export waits at its first step until the test has cancelled it.
    std::atomic<bool> held{false};
    std::binary_semaphore release{0};
    exportHooks_.onStep = [&](const std::string &) {
        // exchange() returns the old value, so only the first step finds false and waits; later
        // steps pass straight through. The flag is atomic because the hook blocks while the test's
        // own thread goes on.
        if (!held.exchange(true))
            release.try_acquire_for(std::chrono::minutes(2)); // a failed test must not hang
    };
    CDashviewDlg &w = PlayTripPausedAt(10000);
    w.MarkExportPoint(true);
    SeekPaused(w, 20000);
    w.MarkExportPoint(false);
    const QString exports = Folder(QStringLiteral("exports"));
    ExportDialog *d = OpenDialog(w, false, exports);
    ASSERT_NE(d, nullptr);
    Press(d, "exportStart");
    ASSERT_TRUE(WaitFor([&] { return held.load(); }, 60000));
    EXPECT_TRUE(d->Running());
    // The window is not held up by the export.
    Click(IDC_PLAY);
    const int64_t from = w.Engine().GetPosition();
    // The export is still waiting in its hook here, so the position can only move on by a second
    // if playback does not depend on it.
    EXPECT_TRUE(WaitForPosition(from + 1000, 30000)) << w.Engine().GetPosition();
    Press(d, "exportCancel");
    // Released only after the cancel was pressed: the other way round, the export could get
    // through further steps, or even finish, before the cancel reached it.
    release.release();
    ASSERT_TRUE(WaitFor([&] { return !d->Running(); }, 60000));
    EXPECT_EQ(d->Message(), res::LoadString(res::IDS_EXPORT_CANCELLED).arg(d->PackagePath()));
    // The listing includes hidden entries, so a half-written package under a dot name would count
    // as something left behind.
    EXPECT_TRUE(QDir(exports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ExportWindowTest, AFolderThatCannotBeWrittenIsToldInWordsAndLeavesNothing) {
    DISPLAYTEST_REQUIRE_DISPLAY();
    CDashviewDlg &w = PlayTripPausedAt(10000);
    w.MarkExportPoint(true);
    SeekPaused(w, 14000);
    w.MarkExportPoint(false);
    // Root writes into any folder; nobody writes into a file taken for one.
    const QString file = dir_.filePath(QStringLiteral("not-a-folder"));
    {
        // The inner block closes the file, so its four bytes are on disk before the export tries
        // to use the path as a folder.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    ExportDialog *d = OpenDialog(w, false, file);
    ASSERT_NE(d, nullptr);
    Press(d, "exportStart");
    ASSERT_TRUE(WaitFor([&] { return !d->Running(); }, 60000));
    const QString message = d->Message();
    EXPECT_TRUE(message.contains(QStringLiteral("cannot write in ") + file + QStringLiteral(": Not a directory")))
        << message.toStdString();
    // Only the part of the message before its first % placeholder is compared, as the rest is
    // filled in with the reason.
    EXPECT_TRUE(message.startsWith(res::LoadString(res::IDS_EXPORT_FAILED).section(QLatin1Char('%'), 0, 0)));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file standing in the folder's place must come through the failed export with its content
    // unchanged.
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    // Also looks next to the target, in its parent folder, for hidden entries that begin with the
    // target's name.
    EXPECT_EQ(
        QDir(dir_.path()).entryList(QStringList{QStringLiteral(".not-a-folder*")}, QDir::AllEntries | QDir::Hidden),
        QStringList{});
}

} // namespace
} // namespace dashview::uitest
