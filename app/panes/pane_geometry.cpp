#include "pane_geometry.h"

#include <algorithm>

namespace dashview {
namespace {

// The division is done in floating point and the result truncated toward
// zero, so a zoomed picture lands on the same pixels it always has.
int CentredOffset(int frameLen, int newLen, int paneStart, int oldLen) {
    if (oldLen <= 0)
        return 0;
    const int half = frameLen / 2;
    const qint64 product = qint64(newLen) * (half - paneStart);
    const int offset = int(double(product) / oldLen - half);
    return std::clamp(offset, 0, std::max(0, newLen - frameLen));
}

// How far one axis may move. The result never points against the drag: a
// pane already past a limit stays put rather than jumping back.
int AllowedMove(int d, int paneStart, int paneEnd, int frameStart, int frameEnd) {
    if (d > 0)
        return std::clamp(std::min(paneStart + d, frameStart) - paneStart, 0, d);
    return std::clamp(std::max(paneEnd + d, frameEnd) - paneEnd, d, 0);
}

} // namespace

PaneRects LayoutPanes(int width, int height, int enlarged, int index) {
    const int w = std::max(width, 0);
    const int h = std::max(height, 0);
    PaneRects r;
    if (enlarged && index >= 0 && index < 3) {
        r.frames[size_t(index)] = QRect(0, 0, w, h);
        return r;
    }
    const int hw = w / 2;
    const int hh = h / 2;
    r.frames[0] = QRect(hw, 0, hw, hh);
    r.frames[1] = QRect(0, hh, hw, hh);
    r.frames[2] = QRect(hw, hh, hw, hh);
    r.fixedPicture = QRect(0, 0, hw, hh);
    return r;
}

QSize ZoomedSize(int level, QSize frame) {
    auto grow = [level](int len) { return std::max(len, int(level * len * 5 * 0.15)); };
    return QSize(grow(frame.width()), grow(frame.height()));
}

QPoint ZoomOffset(QSize frame, QSize newSize, QRect paneNow, int previousLevel) {
    const bool fromFrame = previousLevel == 1;
    const int oldW = fromFrame ? frame.width() : paneNow.width();
    const int oldH = fromFrame ? frame.height() : paneNow.height();
    return QPoint(CentredOffset(frame.width(), newSize.width(), paneNow.x(), oldW),
                  CentredOffset(frame.height(), newSize.height(), paneNow.y(), oldH));
}

PanResult PanStep(QRect frameLimits, QRect pane, QPoint remembered, QPoint now) {
    const int dx = AllowedMove(now.x() - remembered.x(), pane.x(), pane.x() + pane.width(), frameLimits.x(),
                               frameLimits.x() + frameLimits.width());
    const int dy = AllowedMove(now.y() - remembered.y(), pane.y(), pane.y() + pane.height(), frameLimits.y(),
                               frameLimits.y() + frameLimits.height());
    return {pane.translated(dx, dy), QPoint(now.x() - dx, now.y() - dy)};
}

bool WheelDebounce::Accept(qint64 nowMs) {
    if (nowMs - lastAccepted < kIntervalMs)
        return false;
    lastAccepted = nowMs;
    return true;
}

} // namespace dashview
