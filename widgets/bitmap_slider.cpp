/*
 * Draws a slider from pixmaps, with an optional highlighted span and clickable marks along its
 * bottom edge, and turns mouse and keyboard input into signals. Painting and hit testing share one
 * SliderGeometry, so what is drawn and what is clicked agree. A drag runs from press through
 * TrackTo to EndDrag. TrackTo only announces the wanted position with sliderTrack, and the thumb
 * moves when SetPos is called. Keys move the thumb directly and then report sliderDone.
 */
#include "bitmap_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "pixmap_part.h"

namespace dashview {

CBitmapSlider::CBitmapSlider(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

// A maximum below the minimum collapses the range to one value: (10, 5) becomes 10 to 10. This
// also keeps std::clamp valid, which needs its low bound not to exceed the high one. The position
// is pulled into the new range without a signal.
void CBitmapSlider::SetRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    SetPos(pos_);
    update();
}

// Emits nothing, so a handler of sliderTrack can call it without starting a loop.
void CBitmapSlider::SetPos(int pos) {
    pos_ = std::clamp(pos, min_, max_);
    update();
}

void CBitmapSlider::SetMargin(int left, int top, int right, int bottom) {
    marginLeft_ = left;
    marginTop_ = top;
    marginRight_ = right;
    marginBottom_ = bottom;
    update();
}

void CBitmapSlider::SetBitmapChannel(const QPixmap &normal, const QPixmap &active) {
    channel_ = normal;
    channelActive_ = active;
    // The size hint comes from the channel pixmap, so layouts must be told that it changed.
    updateGeometry();
    update();
}

void CBitmapSlider::SetBitmapThumb(const QPixmap &normal, const QPixmap &pressed) {
    thumb_ = normal;
    thumbPressed_ = pressed;
    update();
}

void CBitmapSlider::SetMarks(std::vector<SliderMark> marks) {
    marks_ = std::move(marks);
    update();
}

void CBitmapSlider::DrawFocusRect(bool on) {
    drawFocusRect_ = on;
    update();
}

void CBitmapSlider::Enable(bool on) {
    enabled_ = on;
    // Disabling in the middle of a drag finishes it, so listeners still get their sliderDone. The
    // later release then finds no drag to end.
    if (!on && dragging_)
        EndDrag();
    update();
}

QSize CBitmapSlider::sizeHint() const {
    return channel_.isNull() ? QSize() : LogicalSize(channel_);
}

int CBitmapSlider::ThumbWidth() const {
    return LogicalSize(thumb_).width();
}

SliderGeometry CBitmapSlider::Geometry() const {
    return {width(), marginLeft_, marginRight_, ThumbWidth(), min_, max_};
}

int CBitmapSlider::PositionUnder(int x) const {
    const SliderGeometry g = Geometry();
    // Truncation both ways can map the thumb's own centre to the position
    // below it; a press on the centre must not move the thumb.
    if (x == ThumbCentre(g, pos_))
        return pos_;
    return std::clamp(PositionAt(g, x), min_, max_);
}

// Works on the wanted thumb centre, kept where the whole thumb fits between the side margins. With
// width 200, no side margins and a 20 pixel thumb, the centre stays within 10 to 190, so a pointer
// at 3 gives 10.
void CBitmapSlider::TrackTo(int x) {
    const int half = ThumbWidth() / 2;
    const int low = marginLeft_ + half;
    // In a widget too narrow for the thumb the right limit would fall below the left one, which
    // std::clamp does not allow.
    const int high = std::max(low, width() - marginRight_ - half);
    const int position = PositionUnder(std::clamp(x - dragOffset_, low, high));
    // Pointer moves that stay on the current position send no signal.
    if (position != pos_)
        emit sliderTrack(position);
}

void CBitmapSlider::EndDrag() {
    // Cleared before the signal, so a handler already sees the drag as over.
    dragging_ = false;
    update();
    emit sliderDone(pos_);
}

void CBitmapSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !enabled_) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Rounded down and not towards zero, so -0.5 becomes -1 and stays outside the widget.
    const QPoint at(static_cast<int>(std::floor(event->position().x())),
                    static_cast<int>(std::floor(event->position().y())));
    // A click on a mark starts no drag, so neither sliderTrack nor sliderDone follows it.
    if (const auto mark = MarkUnder(at)) {
        emit markClicked(marks_[*mark].position);
        return;
    }
    dragging_ = true;
    const int x = at.x();
    const int fromCentre = x - ThumbCentre(Geometry(), pos_);
    // A press on the thumb keeps the grip point, so the thumb does not jump
    // to centre itself under the pointer.
    dragOffset_ = std::abs(fromCentre) <= ThumbWidth() / 2 ? fromCentre : 0;
    update();
    TrackTo(x);
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The pointer may leave the widget during a drag; TrackTo limits the result.
    TrackTo(static_cast<int>(std::floor(event->position().x())));
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    EndDrag();
}

void CBitmapSlider::keyPressEvent(QKeyEvent *event) {
    if (!enabled_) {
        QWidget::keyPressEvent(event);
        return;
    }
    int next = pos_;
    switch (event->key()) {
    case Qt::Key_PageUp:
        next = pos_ - pageSize_;
        break;
    case Qt::Key_PageDown:
        next = pos_ + pageSize_;
        break;
    case Qt::Key_End:
        next = max_;
        break;
    case Qt::Key_Home:
        next = min_;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        next = pos_ + 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        next = pos_ - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // SetPos clamps, so steps past either end stop there.
    SetPos(next);
    const int done = pos_;
    // Queued, so listeners run after this key event has been handled. The value is captured now
    // because pos_ may change before then, and the call is dropped if the slider is destroyed
    // first. It is sent even when the position did not change.
    QMetaObject::invokeMethod(
        this, [this, done] { emit sliderDone(done); }, Qt::QueuedConnection);
}

void CBitmapSlider::focusInEvent(QFocusEvent *event) {
    // The focus frame depends on hasFocus(), so gaining or losing focus needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void CBitmapSlider::focusOutEvent(QFocusEvent *event) {
    update();
    QWidget::focusOutEvent(event);
}

void CBitmapSlider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Computed once, so the split in the channel lies exactly under the thumb. The thumb is
    // painted after the marks and covers them, which MarkUnder relies on.
    const int centre = ThumbCentre(Geometry(), pos_);
    DrawChannel(painter, centre);
    DrawMarks(painter);
    DrawThumb(painter, centre);
    if (drawFocusRect_ && hasFocus())
        DrawFocus(painter);
}

// The active artwork fills the part left of the thumb's centre and the normal artwork the rest: at
// width 200 and centre 80 they get 80 and 120 pixels.
void CBitmapSlider::DrawChannel(QPainter &painter, int centre) const {
    const QRect whole = rect();
    DrawPixmapPart(painter, QRect(0, 0, centre, whole.height()), channelActive_);
    DrawPixmapPart(painter, QRect(centre, 0, whole.width() - centre, whole.height()), channel_);
}

void CBitmapSlider::DrawThumb(QPainter &painter, int centre) const {
    // Without a pressed pixmap the normal thumb is also used while dragging.
    const QPixmap &thumb = dragging_ && !thumbPressed_.isNull() ? thumbPressed_ : thumb_;
    if (!thumb.isNull())
        painter.drawPixmap(QPoint(centre - ThumbWidth() / 2, marginTop_), thumb);
}

// An end before the start gives an empty span, and DrawMarks draws no span when both ends are
// equal.
void CBitmapSlider::SetSpan(int from, int to) {
    spanFrom_ = from;
    spanTo_ = std::max(from, to);
    update();
}

void CBitmapSlider::DrawMarks(QPainter &painter) const {
    const int top = height() - kMarkBandHeight;
    if (spanTo_ > spanFrom_) {
        const SliderGeometry g = Geometry();
        // The ends are clamped only for drawing, so the stored span survives a change of range.
        const int left = ThumbCentre(g, std::clamp(spanFrom_, min_, max_));
        const int right = ThumbCentre(g, std::clamp(spanTo_, min_, max_));
        // At least one pixel wide, so a very short span remains visible.
        painter.fillRect(QRect(left, top + 1, std::max(1, right - left), kMarkBandHeight - 2),
                         QColor(kSliderSpanColour));
        for (int x : {left, right})
            painter.fillRect(QRect(x - 1, top - 2, 2, kMarkBandHeight + 2), QColor(kSliderSpanColour));
    }
    // PlacedMark carries an index into marks_, which is needed to find the kind and so the colour.
    for (const PlacedMark &p : PlaceMarks(Geometry(), marks_)) {
        const bool incident = marks_[p.index].kind == SliderMarkKind::Incident;
        painter.fillRect(QRect(p.x - kMarkWidth / 2, top, kMarkWidth, kMarkBandHeight),
                         QColor(incident ? kSliderIncidentColour : kSliderEventRecordingColour));
    }
}

// Returns an index into marks_, or nothing when the point belongs to the thumb or lies above the
// band.
std::optional<size_t> CBitmapSlider::MarkUnder(QPoint at) const {
    // The band and a row above it, so a click just short of a mark still
    // meets it; but the thumb, drawn over the marks, is the thumb.
    if (marks_.empty() || at.y() < height() - kMarkBandHeight - 1)
        return std::nullopt;
    const QRect thumb(ThumbCentre(Geometry(), pos_) - ThumbWidth() / 2, marginTop_, ThumbWidth(),
                      LogicalSize(thumb_).height());
    if (thumb.contains(at))
        return std::nullopt;
    return MarkAt(Geometry(), marks_, at.x());
}

void CBitmapSlider::DrawFocus(QPainter &painter) const {
    // Inverting dots stay visible on any artwork, like a system focus frame.
    painter.save();
    // Difference with white gives 255 minus each colour channel, so dark artwork gets light dots
    // and light artwork dark ones.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one pixel outline is drawn one pixel beyond the rectangle's right and bottom edges, so it
    // is shrunk to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace dashview
