// One video pane: a native X window the engine draws a channel into with
// SDL. Qt never paints it; the pane only handles the mouse (enlarging,
// zooming, panning) and tells its owners when it moved or needs a repaint.
#pragma once

#include <QPoint>
#include <QWidget>

namespace dashview {

class CWndScreenFrame;

class CWndScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 9;

    // A child of the frame's client area; `frame` gives the zoom and pan limits.
    CWndScreen(int index, CWndScreenFrame *frame, QWidget *clientArea);

    int Index() const { return index_; }
    int ZoomLevel() const { return zoom_; }
    bool IsEnlarged() const { return enlarged_; }
    // Kept in step by the area whenever it lays out the frames.
    void SetEnlarged(bool enlarged) { enlarged_ = enlarged; }

    // No paint engine: Qt must never draw over what SDL put there.
    QPaintEngine *paintEngine() const override { return nullptr; }

signals:
    // A double-click toggled this pane's enlargement to `enlarged`.
    void enlargementToggled(int index, bool enlarged);
    void geometryChanged();
    void exposed(int index);
    // The wheel turned over the pane while it is not enlarged: no zoom.
    void zoomRefused();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void Zoom(int step);
    void Pan(QPoint now);
    void Place(const QRect &r);

    const int index_;
    CWndScreenFrame *const frame_;
    int zoom_ = kMinZoom;
    bool enlarged_ = false;
    bool dragging_ = false;
    bool placing_ = false;
    QPoint lastPoint_;
};

} // namespace dashview
