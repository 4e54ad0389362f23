// The car-data view keeps the curves it drew for what plays: a new duration
// (a trip's, known later than its first recording's) or new telemetry must
// redraw them, never leave the last ones under a new position line.
#include "car_data_plot.h"
#include "wnd_car_data.h"

#include <gtest/gtest.h>

#include <QPixmap>

namespace dashview {
namespace {

// A jolt on X at `atMs`, flat elsewhere, over `lengthMs`.
CTextData Jolt(int32_t atMs, int32_t lengthMs) {
    CTextData data;
    for (int32_t t = 0; t <= lengthMs; t += 500) {
        CAccData s;
        s.timeMs = t;
        s.accX = t == atMs ? 1.0f : 0.0f;
        data.accSamples.push_back(s);
    }
    return data;
}

bool XCurveClimbsAt(const QImage &graph, int column) {
    return (graph.pixel(column, 15) & 0xffffff) == (kCurveColours[0] & 0xffffff);
}

TEST(CarDataView, CurvesFollowANewDurationAndNewTelemetry) {
    CWndCarData view(nullptr);
    QPixmap background(kGraphWidth, kGraphHeight);
    background.fill(QColor(8, 9, 11));
    view.LoadBitmaps(background, {});

    const CTextData first = Jolt(30'000, 120'000);
    view.ShowTelemetry(&first);
    view.SetDuration(60'000);
    view.UpdateGraph(10'000);
    EXPECT_TRUE(XCurveClimbsAt(view.Graph(), 295)); // 30 s of 60

    view.SetDuration(120'000); // the whole trip's length is known now
    view.UpdateGraph(10'000);
    EXPECT_TRUE(XCurveClimbsAt(view.Graph(), 147)); // 30 s of 120
    EXPECT_FALSE(XCurveClimbsAt(view.Graph(), 295));

    const CTextData second = Jolt(90'000, 120'000);
    view.ShowTelemetry(&second);
    view.SetDuration(120'000);
    view.UpdateGraph(10'000);
    EXPECT_TRUE(XCurveClimbsAt(view.Graph(), 443));
    EXPECT_FALSE(XCurveClimbsAt(view.Graph(), 147)) << "the last recording's jolt stayed";
}

} // namespace
} // namespace dashview
