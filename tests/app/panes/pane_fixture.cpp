/*
 * Builds the test window and plays the user's mouse and wheel on its panes with synthetic events.
 * SetUp creates the host, a line edit and the video area, and puts the wheel clock in the test's
 * hands; Notch moves that clock on. A drag is kept in screen coordinates from PressAt through
 * DragBy to Release, and each step is translated to the pane's position at that time.
 */
#include "pane_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

namespace panestest {

using dashview::CWndScreenBase;

qint64 PaneAreaTest::now_ = 0;

bool WaitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Looked at only after done() has failed, so the condition gets one more check after the
        // last events, even past the limit.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return true;
}

void PaneAreaTest::SetUp() {
    // Far above 500 ms, because a debounce that counts from time 0 would drop a first notch
    // earlier than that.
    now_ = 100000;
    CWndScreenBase::SetTickSource([] { return now_; });
    host_ = std::make_unique<QWidget>();
    host_->setWindowTitle(QStringLiteral("panes test"));
    host_->resize(kAreaSize.width() + 2 * kAreaAt.x(), kAreaSize.height() + 2 * kAreaAt.y());
    host_->setAutoFillBackground(true);
    QPalette pal = host_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    host_->setPalette(pal);
    edit_ = new QLineEdit(host_.get());
    edit_->setGeometry(0, 0, 100, 24);
    area_ = new CWndScreenBase(host_.get());
    area_->setGeometry(QRect(kAreaAt, kAreaSize));
}

void PaneAreaTest::TearDown() {
    // Release sends an event to the pane, so it must come before the host and its children are
    // destroyed.
    if (dragPane_ >= 0)
        Release();
    host_.reset();
    // The tick source belongs to the class, not to one area, and would otherwise carry this
    // stopped clock into later tests.
    CWndScreenBase::SetTickSource({});
}

void PaneAreaTest::ShowHost() {
    host_->move(0, 0);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
}

void PaneAreaTest::DoubleClick(int pane) {
    QTest::mouseDClick(Pane(pane), Qt::LeftButton);
    // QTest leaves the button down after a double-click; the user lets go.
    QTest::mouseRelease(Pane(pane), Qt::LeftButton);
}

void PaneAreaTest::Notch(int pane, int delta, qint64 laterMs) {
    now_ += laterMs;
    dashview::CWndScreen *p = Pane(pane);
    const QPointF local = p->rect().center();
    QWheelEvent e(local, p->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(p, &e);
}

namespace {

void SendMouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

void PaneAreaTest::Hover(int pane, QPoint local) {
    SendMouse(Pane(pane), QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton);
}

void PaneAreaTest::PressAt(int pane, QPoint local) {
    dragPane_ = pane;
    dragStart_ = dragAt_ = Pane(pane)->mapToGlobal(local);
    SendMouse(Pane(pane), QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
}

void PaneAreaTest::DragBy(QPoint offset) {
    // Offsets count from the press, not from the last step: 10 and then 20 to the right end 20
    // away, not 30.
    dragAt_ = dragStart_ + offset;
    dashview::CWndScreen *p = Pane(dragPane_);
    SendMouse(p, QEvent::MouseMove, p->mapFromGlobal(dragAt_), Qt::NoButton, Qt::LeftButton);
}

void PaneAreaTest::Release() {
    dashview::CWndScreen *p = Pane(dragPane_);
    SendMouse(p, QEvent::MouseButtonRelease, p->mapFromGlobal(dragAt_), Qt::LeftButton, Qt::NoButton);
    dragPane_ = -1;
}

} // namespace panestest
