// The telemetry presenter: every change of what plays starts every view
// over, and positions reach the views only while something plays.
#include "telemetry_presenter.h"

#include "mp4_fixture.h"
#include "test_file_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dashview {
namespace {

// Writes down what it is told, in one log shared by the views.
class LoggingView : public TelemetryView {
public:
    LoggingView(std::string name, std::vector<std::string> &log) : name_(std::move(name)), log_(log) {}
    void ShowTelemetry(const CTextData *telemetry) override {
        log_.push_back(name_ + (telemetry ? " telemetry" : " none"));
    }
    void ShowPosition(int64_t positionMs) override { log_.push_back(name_ + " at " + std::to_string(positionMs)); }

private:
    std::string name_;
    std::vector<std::string> &log_;
};

class PresenterTest : public ::testing::Test {
protected:
    std::vector<std::string> log_;
    LoggingView car_{"car", log_}, map_{"map", log_};
    TelemetryPresenter presenter_{&car_, &map_};
};

TEST_F(PresenterTest, EachRecordingStartsEveryViewOver) {
    presenter_.Update(500); // nothing plays yet
    presenter_.Show(std::make_unique<CTextData>(), "a/20240517_083000_NF_C1.mp4");
    presenter_.Update(1000);
    presenter_.Show(std::make_unique<CTextData>(), "a/20240517_083004_NF_C1.mp4");
    presenter_.Update(0);
    EXPECT_EQ(log_, (std::vector<std::string>{"car telemetry", "map telemetry", "car at 1000", "map at 1000",
                                              "car telemetry", "map telemetry", "car at 0", "map at 0"}));
    EXPECT_NE(presenter_.Telemetry(), nullptr);
    EXPECT_EQ(presenter_.RecordingPath(), "a/20240517_083004_NF_C1.mp4");
}

TEST_F(PresenterTest, ForgettingEmptiesEveryViewAndLatePositionsGoNowhere) {
    presenter_.Show(std::make_unique<CTextData>(), "a.mp4");
    log_.clear();
    presenter_.Forget();
    presenter_.Update(2000); // a report queued before the stop
    EXPECT_EQ(log_, (std::vector<std::string>{"car none", "map none"}));
    EXPECT_EQ(presenter_.Telemetry(), nullptr);
    EXPECT_EQ(presenter_.RecordingPath(), "");
}

// The presenter reads what plays through the source it was listed from; a
// recording that cannot be read still starts the views over, with nothing.
TEST_F(PresenterTest, LoadReadsTheRecordingThroughItsSource) {
    testops::ResetMemory();
    testops::PutFile("card/DRIVING/20240517_083000_NF_C1.mp4", fixture::Typical(3).bytes);
    presenter_.Load(testops::MemoryOps(), "card/DRIVING/20240517_083000_NF_C1.mp4");
    ASSERT_NE(presenter_.Telemetry(), nullptr);
    EXPECT_EQ(presenter_.Telemetry()->accSamples.size(), 6u);
    EXPECT_EQ(presenter_.Telemetry()->gpsFixes.size(), 3u);
    EXPECT_EQ(testops::OpenMemoryHandles(), 0);

    presenter_.Load(testops::MemoryOps(), "card/DRIVING/missing_C1.mp4");
    ASSERT_NE(presenter_.Telemetry(), nullptr);
    EXPECT_TRUE(presenter_.Telemetry()->accSamples.empty());
    EXPECT_EQ(presenter_.RecordingPath(), "card/DRIVING/missing_C1.mp4");
    EXPECT_EQ(log_, (std::vector<std::string>{"car telemetry", "map telemetry", "car telemetry", "map telemetry"}));
}

// A trip: each recording read through the source and placed at its start on
// the trip's timeline; one that cannot be read leaves a gap, not a stop.
TEST_F(PresenterTest, LoadTripJoinsTheRecordingsOnTheTripsTimeline) {
    testops::ResetMemory();
    testops::PutFile("card/DRIVING/20240517_083000_NF_C1.mp4", fixture::Typical(3).bytes);
    testops::PutFile("card/DRIVING/20240517_083100_NF_C1.mp4", fixture::Typical(2).bytes);
    presenter_.LoadTrip(testops::MemoryOps(), {{0, "card/DRIVING/20240517_083000_NF_C1.mp4"},
                                               {60'000, "card/DRIVING/missing_C1.mp4"},
                                               {120'000, "card/DRIVING/20240517_083100_NF_C1.mp4"}});
    const CTextData *trip = presenter_.Telemetry();
    ASSERT_NE(trip, nullptr);
    EXPECT_EQ(trip->accSamples.size(), 6u + 4u);
    EXPECT_EQ(trip->accSamples.back().timeMs, 120'000 + 1500);
    // A fix for each second up to the last recording's second fix.
    ASSERT_EQ(trip->gpsFixes.size(), 122u);
    EXPECT_TRUE(trip->gpsFixes[121].IsValid());
    EXPECT_FALSE(trip->gpsFixes[60].IsValid());
    EXPECT_EQ(presenter_.RecordingPath(), "card/DRIVING/20240517_083000_NF_C1.mp4");
    EXPECT_EQ(testops::OpenMemoryHandles(), 0);
}

} // namespace
} // namespace dashview
