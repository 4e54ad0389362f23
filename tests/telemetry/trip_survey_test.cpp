// The trip survey on the generator's demo drive: six recordings of 4 s from
// 08:30:00 whose car brakes hard 20 s in.
#include "trip_survey.h"

#include "test_file_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace dashview {
namespace {

namespace fs = std::filesystem;

// Checks trip measuring on the demo recordings, read through the plain POSIX file operations. Two
// tests call MeasureTrip directly, on the intact drive and on drives with one path replaced, and
// compare durations, route and incidents. The other two hand three trips to a TripSurvey, whose
// callback runs on another thread while the test thread polls Done(), so what both sides touch is
// guarded by mutexes.
constexpr int64_t kDriveStartMs = 1715934600000; // 2024-05-17 08:30:00 as if UTC
// Start of each recording in seconds after kDriveStartMs, indexed by part. File names, start times
// and the check on an incident's part all come from this table.
constexpr int kSeconds[] = {0, 4, 8, 12, 16, 20};

std::string DrivingFile(int second) {
    char name[64];
    std::snprintf(name, sizeof name, "/DRIVING/20240517_0830%02d_NF_C1.mp4", second);
    return DASHVIEW_DEMO_RECORDINGS + std::string(name);
}

std::vector<SurveyPart> DemoDrive() {
    std::vector<SurveyPart> parts;
    for (int s : kSeconds)
        parts.push_back({DrivingFile(s), kDriveStartMs + s * 1000});
    return parts;
}

// Const and false throughout, so all direct MeasureTrip calls see the same unchanged flag.
const std::atomic<bool> kGoOn{false};

TEST(TripSurveyTest, MeasuresADriveByItsRecordingsLengthsAndTelemetry) {
    const TripFigures f = MeasureTrip(testops::PosixOps(), DemoDrive(), kGoOn);
    // The last recording starts at 20 s and lasts 4 s: 20000 + 4000 = 24000.
    EXPECT_EQ(f.durationMs, 24000) << "the real lengths, not the typical one";
    EXPECT_EQ(f.unread, 0);
    EXPECT_GT(f.route.metres, 0);
    EXPECT_GT(f.route.topKmh, 0);
    EXPECT_LT(f.route.topKmh, kMaxPlausibleKmh);
    EXPECT_GE(f.route.fixes, 20);
    // Has to be an ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(f.incidents.empty()) << "the hard braking";
    const Incident &braking = f.incidents.front();
    EXPECT_GE(braking.peakG, kDefaultIncidentG);
    EXPECT_GE(braking.timeMs, kDriveStartMs + 19000);
    EXPECT_LE(braking.timeMs, kDriveStartMs + 24000);
    // The part and its offset must lead back to the same moment as timeMs: part 5 with offset 300
    // would be 20 * 1000 + 300 = 20300 ms after the start.
    EXPECT_EQ(int64_t(kSeconds[braking.part]) * 1000 + braking.offsetMs, braking.timeMs - kDriveStartMs);
}

TEST(TripSurveyTest, ARecordingThatCannotBeReadKeepsItsPlace) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("trip_survey_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string noise = (dir / "20240517_083008_NF_C1.mp4").string();
    // The temporary stream closes at the end of this statement, so all 5000 bytes are in the file
    // before it is read.
    std::ofstream(noise, std::ios::binary) << std::string(5000, '\x5a');
    const TripFigures whole = MeasureTrip(testops::PosixOps(), DemoDrive(), kGoOn);
    struct Case {
        const char *what;
        size_t part;
        std::string path;
        int64_t durationMs; // an unreadable last one counts the typical length
    } cases[] = {
        {"missing in the middle", 2, (dir / "gone.mp4").string(), 24000},
        {"noise in the middle", 2, noise, 24000},
        {"missing at the end", 5, (dir / "gone.mp4").string(), 20000 + 60000},
    };
    for (const Case &c : cases) {
        std::vector<SurveyPart> parts = DemoDrive();
        // Only the path changes; the start time stays, so a hole in the middle still leaves the
        // end at 24000.
        parts[c.part].path = c.path;
        const TripFigures f = MeasureTrip(testops::PosixOps(), parts, kGoOn);
        EXPECT_EQ(f.unread, 1) << c.what;
        EXPECT_EQ(f.durationMs, c.durationMs) << c.what;
        EXPECT_GT(f.route.metres, 0) << c.what;
        EXPECT_LT(f.route.metres, whole.route.metres) << c.what;
    }
    fs::remove_all(dir);
}

struct Reports {
    std::mutex mutex;
    std::vector<size_t> trips;
    std::vector<int64_t> durations;
};

void WaitUntilDone(const TripSurvey &survey) {
    while (!survey.Done())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Trips of two, one and three recordings last 8, 4 and 12 s, so a report under the wrong trip
// shows in its duration.
std::vector<std::vector<SurveyPart>> ThreeTrips() {
    const std::vector<SurveyPart> drive = DemoDrive();
    return {{drive[0], drive[1]}, {drive[2]}, {drive[3], drive[4], drive[5]}};
}

TEST(TripSurveyTest, ReportsEveryTripInTheOrderGiven) {
    Reports reports;
    // The deleter does nothing, since PosixOps() hands out a reference to an object this test does
    // not own.
    TripSurvey survey(std::shared_ptr<const FileOps>(&testops::PosixOps(), [](const FileOps *) {}), ThreeTrips(),
                      [&](size_t trip, const TripFigures &f) {
                          std::lock_guard lock(reports.mutex);
                          reports.trips.push_back(trip);
                          reports.durations.push_back(f.durationMs);
                      });
    WaitUntilDone(survey);
    std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.trips, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(reports.durations, (std::vector<int64_t>{8000, 4000, 12000}));
}

TEST(TripSurveyTest, ACancelledSurveyReportsNothingMore) {
    Reports reports;
    std::unique_ptr<TripSurvey> survey;
    std::mutex made; // the survey may report before make_unique returns
    std::unique_lock hold(made);
    survey = std::make_unique<TripSurvey>(std::shared_ptr<const FileOps>(&testops::PosixOps(), [](const FileOps *) {}),
                                          ThreeTrips(), [&](size_t trip, const TripFigures &) {
                                              // Waits until the test thread has assigned survey;
                                              // before that the pointer used for Cancel() below is
                                              // still null.
                                              std::lock_guard wait(made);
                                              std::lock_guard lock(reports.mutex);
                                              reports.trips.push_back(trip);
                                              survey->Cancel();
                                          });
    // Must come before the wait: the callback blocks on this mutex, and the survey could not
    // finish.
    hold.unlock();
    WaitUntilDone(*survey);
    // Destroys the survey while the mutex its callback uses still exists; made is declared after
    // survey and would otherwise go first.
    survey.reset();
    std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.trips, std::vector<size_t>{0});
}

} // namespace
} // namespace dashview
