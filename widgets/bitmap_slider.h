// A horizontal slider drawn from bitmaps: a channel whose part left of the
// thumb (the played part) comes from an "active" bitmap, and a thumb with a
// pressed look while dragged.
//
// The slider never moves its own thumb on mouse input: it reports the
// position under the pointer with sliderTrack and the owner decides, through
// SetPos, where the thumb goes. Keyboard moves do move the thumb, but report
// only sliderDone, so owners that act on sliderTrack alone ignore them.
//
// Marks (event recordings, incidents) are drawn in the bottom rows under the
// track; a press there on a mark reports markClicked instead of tracking.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "slider_marks.h"
#include "slider_math.h"

#include <utility>
#include <vector>

namespace dashview {

class CBitmapSlider : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapSlider(QWidget *parent = nullptr);

    // Keeps the position inside the new range. A maximum below the minimum
    // is taken as the minimum.
    void SetRange(int min, int max);
    int GetRangeMin() const { return min_; }
    int GetRangeMax() const { return max_; }

    // Clamped into the range; repaints.
    void SetPos(int pos);
    int GetPos() const { return pos_; }

    // The step of Page Up / Page Down.
    void SetPageSize(int size) { pageSize_ = size; }
    int GetPageSize() const { return pageSize_; }

    // Left and right narrow the thumb's travel; top places the thumb's top
    // edge. Bottom is kept for the vertical layout, which is not built.
    void SetMargin(int left, int top, int right, int bottom);

    // Drawn unscaled from the control's top-left corner, so a control
    // narrower than the bitmaps shows their left part.
    void SetBitmapChannel(const QPixmap &normal, const QPixmap &active);
    // The thumb size is the normal thumb's size.
    void SetBitmapThumb(const QPixmap &normal, const QPixmap &pressed);

    // Dotted frame around the control while it has the focus (on by default).
    void DrawFocusRect(bool on);
    // A disabled slider ignores mouse and keys but looks the same; disabling
    // it during a drag ends the drag as a release would.
    void Enable(bool on);
    bool IsEnabled() const { return enabled_; }
    bool IsDragging() const { return dragging_; }

    // Replaces the marks; those outside the range are not drawn.
    void SetMarks(std::vector<SliderMark> marks);
    const std::vector<SliderMark> &Marks() const { return marks_; }
    // A range marked on the track (in and out points), drawn as a band in
    // the marks' rows under the marks; none when `to` is not after `from`.
    void SetSpan(int from, int to);
    std::pair<int, int> Span() const { return {spanFrom_, spanTo_}; }

    QSize sizeHint() const override;

signals:
    // The position under the pointer while pressed, when it differs from
    // the current position.
    void sliderTrack(int position);
    // The current position: emitted on release, queued after keyboard moves.
    void sliderDone(int position);
    // A mark was clicked: its position.
    void markClicked(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    SliderGeometry Geometry() const;
    int ThumbWidth() const;
    int PositionUnder(int x) const;
    void TrackTo(int x);
    void EndDrag();
    void DrawChannel(QPainter &painter, int centre) const;
    void DrawThumb(QPainter &painter, int centre) const;
    void DrawMarks(QPainter &painter) const;
    std::optional<size_t> MarkUnder(QPoint at) const;
    void DrawFocus(QPainter &painter) const;

    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    int pageSize_ = 20;
    int marginLeft_ = 0;
    int marginTop_ = 0;
    int marginRight_ = 0;
    int marginBottom_ = 0;
    QPixmap channel_;
    QPixmap channelActive_;
    QPixmap thumb_;
    QPixmap thumbPressed_;
    std::vector<SliderMark> marks_;
    int spanFrom_ = 0, spanTo_ = 0;
    bool enabled_ = true;
    bool drawFocusRect_ = true;
    bool dragging_ = false;
    int dragOffset_ = 0; // pointer x minus thumb centre, for a press on the thumb
};

} // namespace dashview
