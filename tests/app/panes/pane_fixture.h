// A video area in a host window, with a hand-driven wheel clock and a
// mouse that stays where it was put on screen while the pane under it moves.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

#include "wnd_screen.h"
#include "wnd_screen_base.h"
#include "wnd_screen_frame.h"

namespace panestest {

// Processes events until `done` holds; false when it never did (a hang guard,
// not a speed limit).
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

class PaneAreaTest : public ::testing::Test {
protected:
    static constexpr QPoint kAreaAt{40, 40};
    static constexpr QSize kAreaSize{644, 355};

    void SetUp() override;
    void TearDown() override;

    // Shows the host and waits until X has it on screen.
    void ShowHost();
    dashview::CWndScreen *Pane(int i) const { return area_->Pane(i); }
    dashview::CWndScreenFrame *Frame(int i) const { return area_->Frame(i); }

    void DoubleClick(int pane);
    // One wheel notch on the pane, `laterMs` after the previous one.
    void Notch(int pane, int delta, qint64 laterMs = 1000);
    // A mouse move without buttons over the pane at `local`.
    void Hover(int pane, QPoint local);

    // Drag with the left button: press at a point of the pane, then move the
    // mouse by screen offsets from that point; each step reaches the pane in
    // its coordinates of the moment.
    void PressAt(int pane, QPoint local);
    void DragBy(QPoint offset);
    void Release();

    std::unique_ptr<QWidget> host_;
    dashview::CWndScreenBase *area_ = nullptr;
    QLineEdit *edit_ = nullptr;

private:
    static qint64 now_;
    int dragPane_ = -1;
    QPoint dragStart_, dragAt_; // screen coordinates
};

} // namespace panestest
