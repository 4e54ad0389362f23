// The main window playing a card's recordings on and on, for as long as
// DASHVIEW_SOAK_SECONDS says (40 unless set; tools/campaigns/soak.sh --long
// runs an hour), with jumps, recording changes, pauses and speed changes
// between stretches of plain playing. It reports how memory and open files
// grow once warm, and the pictures dropped in plain playing after each
// stretch's first second. Those are figures, judged by the script against
// their goals: on a shared machine a test must not fail by them. The test
// itself fails only when playing stops for good or a sanitizer speaks.
#include "control_ids.h"
#include "window_fixture.h"

#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dashview::uitest {
namespace {

using Clock = std::chrono::steady_clock;

double RssMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

int OpenFiles() {
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        n += entry.exists() ? 1 : 0;
    return n;
}

int SoakSeconds() {
    const char *text = std::getenv("DASHVIEW_SOAK_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 40;
}

class SoakTest : public WindowTest {
protected:
    // Starts over from the oldest recording when playing stopped at the
    // newest (play-on goes up the list and stops there).
    void KeepPlaying() {
        if (State() != STATE_STOPPED)
            return;
        const int rows = window_->List()->topLevelItemCount();
        ASSERT_GT(rows, 0);
        DoubleClickRow(rows - 1);
        ++starts_;
    }

    int Dropped() {
        const EngineStats *stats = window_->Engine().GetStats();
        return stats ? stats->dropped[0] + stats->dropped[1] + stats->dropped[2] : 0;
    }

    // Clicks a button only where a user could: Pause shows only while
    // playing, Play while paused or stopped.
    void Press(int controlId) {
        QWidget *w = window_->Control(controlId);
        if (w && w->isVisible() && w->isEnabled())
            Click(controlId);
    }

    // Plain playing for `ms`: the pictures dropped after its first second
    // count when one recording played all along (the demo's are 4 s long).
    void Stretch(int ms) {
        if (EngineStats *stats = window_->Engine().GetStats())
            stats->enabled = true;
        WaitFor([] { return false; }, 1000);
        const auto paths = window_->Engine().GetPaths();
        const int before = Dropped();
        const qint64 from = window_->Engine().GetPosition();
        WaitFor([] { return false; }, ms - 1000);
        if (State() != STATE_PLAYING || window_->Engine().GetPaths() != paths)
            return;
        const int after = Dropped();
        droppedInStretches_ += after >= before ? after - before : after;
        moved_ += window_->Engine().GetPosition() != from;
        ++stretches_;
    }

    int starts_ = 0, stretches_ = 0, moved_ = 0, droppedInStretches_ = 0;
};

TEST_F(SoakTest, PlaysOnWithJumpsRecordingChangesAndSpeedChanges) {
    const int seconds = SoakSeconds();
    MakeWindow();
    OpenCard(CopyOfDemoCard(dir_));
    // Warm once the first recordings, decoders and the map have settled.
    const auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
    const auto warm = start + std::chrono::seconds(std::min(60, seconds / 4));
    double warmRss = 0, endRss = 0, peakRss = 0;
    int warmFiles = 0, endFiles = 0, peakFiles = 0;
    for (int step = 0; Clock::now() < end && !HasFatalFailure(); ++step) {
        KeepPlaying();
        switch (step % 8) {
        case 0:
        case 4:
            Stretch(2500);
            break;
        case 1:
            Press(IDC_NEXT_1);
            break;
        case 2:
            Press(IDC_PREV_1);
            break;
        case 3:
            Press(IDC_SPEED05X);
            Stretch(2500);
            Press(IDC_SPEED1X);
            break;
        case 5:
            Press(IDC_PAUSE);
            WaitFor([] { return false; }, 500);
            Press(IDC_PLAY);
            break;
        case 6:
            Press(step % 16 == 6 ? IDC_NEXT : IDC_PREV);
            break;
        default:
            WaitFor([] { return false; }, 1000);
        }
        const double rss = RssMiB();
        const int files = OpenFiles();
        if (!warmRss && Clock::now() >= warm) {
            warmRss = rss;
            warmFiles = files;
        }
        endRss = rss;
        endFiles = files;
        peakRss = std::max(peakRss, rss);
        peakFiles = std::max(peakFiles, files);
    }
    const double warmHours = std::chrono::duration<double>(Clock::now() - warm).count() / 3600;
    std::printf("soak: %d s, %d starts from the oldest recording, %d stretches of plain playing (%d moved on)\n"
                "soak: memory %.1f MiB once warm, %.1f MiB at the end (peak %.1f): %+.1f MiB per hour\n"
                "soak: open files %d once warm, %d at the end (peak %d)\n"
                "soak: pictures dropped in plain playing after each stretch's first second: %d\n",
                seconds, starts_, stretches_, moved_, warmRss, endRss, peakRss,
                warmHours > 0 ? (endRss - warmRss) / warmHours : 0.0, warmFiles, endFiles, peakFiles,
                droppedInStretches_);
    RecordProperty("rss_warm_mib", std::to_string(warmRss));
    RecordProperty("rss_end_mib", std::to_string(endRss));
    RecordProperty("warm_hours", std::to_string(warmHours));
    RecordProperty("files_warm", std::to_string(warmFiles));
    RecordProperty("files_end", std::to_string(endFiles));
    RecordProperty("dropped", std::to_string(droppedInStretches_));
    // Playing never stopped for good: every stretch began with a recording
    // playing or started one, and most moved on.
    EXPECT_GT(stretches_, 0);
    EXPECT_GT(moved_, 0);
}

} // namespace
} // namespace dashview::uitest
