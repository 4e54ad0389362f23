// The car-data view: the accelerometer strip of the playing recording with
// the playback position, and the speed readout on the main window's bottom
// band (painted by the window through PaintSpeed).
#pragma once

#include "car_data_plot.h"
#include "telemetry_presenter.h"
#include "text_data.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <optional>

namespace dashview {

class CWndCarData : public QWidget, public TelemetryView {
    Q_OBJECT
public:
    explicit CWndCarData(QWidget *parent);

    // The graph's background (592 x 60) and the digits 0..9 (51 x 74 each).
    void LoadBitmaps(const QPixmap &background, const std::array<QPixmap, 10> &digits);

    // A new recording (or none): its graph, duration and speed start empty.
    void ShowTelemetry(const CTextData *telemetry) override;
    void ShowPosition(int64_t positionMs) override {
        UpdateSpeed(positionMs);
        UpdateGraph(positionMs);
    }
    void SetDuration(int32_t durationMs);
    // The unit of the digits and the word beside them; the digits show the
    // new unit from the next position on.
    void SetSpeedUnit(SpeedUnit unit);
    SpeedUnit Unit() const { return unit_; }
    void UpdateSpeed(int64_t positionMs);
    void UpdateGraph(int64_t positionMs);

    // Where the readout sits on the main window, and its painting there:
    // while a recording plays, the digits of its last valid speed, or dashes
    // before its first; else nothing (the window's own artwork stays).
    QRect SpeedRect() const;
    // Moves the readout so its top-left corner lies at `at` (the maximised
    // window puts it elsewhere).
    void SetReadoutAt(QPoint at);
    void PaintSpeed(QPainter &painter) const;
    // The digits the readout shows now; none when it shows dashes or nothing.
    std::optional<int> ShownDigitsValue() const;
    // Whether it shows dashes: a recording plays without a speed to show.
    bool ShowsDashes() const;

    // The last graph drawn, as the view shows it (tests, screenshots).
    const QImage &Graph() const { return graph_; }
    int32_t Duration() const { return durationMs_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage background_;
    std::array<QPixmap, 10> digits_;
    const CTextData *telemetry_ = nullptr; // the engine's, not owned
    int32_t durationMs_ = 0;
    // The curves of what plays at this duration, drawn once; null until the
    // first position, and again after any change of them.
    QImage curves_;
    QImage graph_;
    // Of the playing recording only: an earlier one's speed is never shown.
    SpeedState speed_;
    std::optional<int> drawnSpeed_;
    QPoint readoutShift_;
    SpeedUnit unit_ = SpeedUnit::Kmh;
};

} // namespace dashview
