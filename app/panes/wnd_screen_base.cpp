/*
 * Keeps three frames and their panes laid out, paints the fixed picture and the note behind them,
 * and passes the panes' signals on. A double-click in a pane comes back as a new layout for the
 * whole area, and a resize repeats the current one. Geometry changes made while a layout runs are
 * held back and reported once at its end; those from zooming or panning are reported at once.
 */
#include "wnd_screen_base.h"

#include "native_window.h"
#include "pane_geometry.h"
#include "wheel_clock.h"
#include "wnd_screen.h"
#include "wnd_screen_frame.h"

#include <QPainter>
#include <QTimer>

namespace dashview {

namespace {
constexpr int kNoteShownMs = 6000;
} // namespace

CWndScreenBase::CWndScreenBase(QWidget *parent) : QWidget(parent), noteTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("WndScreenBase"));
    noteTimer_->setSingleShot(true);
    // An empty text takes the path that clears the note and stops the timer, so expiry and
    // explicit removal are the same step.
    connect(noteTimer_, &QTimer::timeout, this, [this] { ShowNote(QString()); });
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < 3; ++i) {
        auto *frame = new CWndScreenFrame(i, this);
        frames_[size_t(i)] = frame;
        CWndScreen *pane = frame->Pane();
        connect(pane, &CWndScreen::enlargementToggled, this, &CWndScreenBase::OnEnlargementToggled);
        connect(pane, &CWndScreen::geometryChanged, this, &CWndScreenBase::OnPaneGeometryChanged);
        connect(pane, &CWndScreen::exposed, this, &CWndScreenBase::paneExposed);
        connect(pane, &CWndScreen::zoomRefused, this, &CWndScreenBase::wheelInGrid);
    }
    SetPaneLayout(0, 0);
}

void CWndScreenBase::SetFixedPicture(const QPixmap &picture) {
    picture_ = picture;
    update();
}

void CWndScreenBase::ShowNote(const QString &text) {
    note_ = text;
    if (text.isEmpty())
        noteTimer_->stop();
    else
        noteTimer_->start(kNoteShownMs);
    update();
}

// The index is stored as given. Outside 0..2 LayoutPanes falls back to the grid, and the
// comparison below then marks no pane as enlarged, so the two agree.
void CWndScreenBase::SetPaneLayout(int enlarged, int index) {
    if (enlarged && !note_.isEmpty())
        ShowNote(QString()); // the user found the way
    enlarged_ = enlarged;
    index_ = index;
    const PaneRects r = LayoutPanes(width(), height(), enlarged, index);
    // Resizing a frame resizes its pane, whose geometryChanged arrives while this counter is above
    // zero and only sets geometryPending_.
    ++layoutDepth_;
    for (size_t i = 0; i < frames_.size(); ++i) {
        frames_[i]->setGeometry(r.frames[i]);
        frames_[i]->Pane()->SetEnlarged(enlarged && index == int(i));
    }
    --layoutDepth_;
    // Must come after the decrement, or the call would just mark the change pending again.
    if (geometryPending_)
        OnPaneGeometryChanged();
    update();
}

std::array<uintptr_t, 3> CWndScreenBase::PaneWindowIds() {
    std::array<uintptr_t, 3> ids{};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = uintptr_t(Pane(int(i))->winId());
    // The engine looks the windows up over its own connection.
    SyncWithXServer();
    return ids;
}

CWndScreen *CWndScreenBase::Pane(int i) const {
    return Frame(i)->Pane();
}

void CWndScreenBase::SetTickSource(std::function<qint64()> ms) {
    SetWheelTickSource(std::move(ms));
}

void CWndScreenBase::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Worked out from the same inputs as the frames, so the picture fills exactly the quarter they
    // leave free; it is empty while a pane is enlarged.
    const QRect target = LayoutPanes(width(), height(), enlarged_, index_).fixedPicture;
    if (!picture_.isNull() && !target.isEmpty())
        p.drawPixmap(target, picture_);
    if (note_.isEmpty() || target.isEmpty())
        return;
    // Over the picture's lower part, where the eye is while the panes play.
    const QRect box = target.adjusted(6, target.height() / 2, -6, -6);
    // For a 400 x 300 picture the box is 388 x 144 at (6, 150).
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x3f, 0xb8, 0xe0));
    p.setBrush(QColor(0, 0, 0, 210));
    // Half a pixel inwards, the outline runs through pixel centres and stays inside the box.
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(QColor(0xe8, 0xee, 0xf2));
    p.drawText(box.adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap, note_);
}

void CWndScreenBase::resizeEvent(QResizeEvent *) {
    SetPaneLayout(enlarged_, index_);
}

void CWndScreenBase::OnEnlargementToggled(int index, bool enlarged) {
    SetPaneLayout(enlarged ? 1 : 0, index);
    emit screenStateChanged();
}

void CWndScreenBase::OnPaneGeometryChanged() {
    if (layoutDepth_ > 0) {
        geometryPending_ = true;
        return;
    }
    geometryPending_ = false;
    // Before the signal, so that a listener reading window sizes over another connection finds the
    // new ones.
    SyncWithXServer();
    emit panesResized();
}

} // namespace dashview
