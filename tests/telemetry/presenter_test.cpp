// The telemetry presenter: every change of what plays starts every view
// over, and positions reach the views only while something plays.
#include "telemetry_presenter.h"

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

TEST_F(PresenterTest, EachRecordingStartsEveryViewOverEvenAtTheSameAddress) {
    CTextData first;
    presenter_.Update(500); // nothing plays yet
    presenter_.Show(&first, "a/20240517_083000_NF_C1.mp4");
    presenter_.Update(1000);
    // The engine may give the next recording the address of the last one.
    presenter_.Show(&first, "a/20240517_083004_NF_C1.mp4");
    presenter_.Update(0);
    EXPECT_EQ(log_, (std::vector<std::string>{"car telemetry", "map telemetry", "car at 1000", "map at 1000",
                                              "car telemetry", "map telemetry", "car at 0", "map at 0"}));
    EXPECT_EQ(presenter_.Telemetry(), &first);
    EXPECT_EQ(presenter_.RecordingPath(), "a/20240517_083004_NF_C1.mp4");
}

TEST_F(PresenterTest, ForgettingEmptiesEveryViewAndLatePositionsGoNowhere) {
    CTextData data;
    presenter_.Show(&data, "a.mp4");
    log_.clear();
    presenter_.Forget();
    presenter_.Update(2000); // a report queued before the stop
    EXPECT_EQ(log_, (std::vector<std::string>{"car none", "map none"}));
    EXPECT_EQ(presenter_.Telemetry(), nullptr);
    EXPECT_EQ(presenter_.RecordingPath(), "");
}

} // namespace
} // namespace dashview
