// A stand-in for the program that hosts the player: one native top-level X11
// window with child windows ("panes") the player is told to draw into, and
// a way to read back what each pane shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rgb_image.h"

typedef struct _XDisplay Display;

namespace displaytest {

class HostWindow {
public:
    // A black top-level window of width x height (at most kScreenWidth x
    // kScreenHeight) at the screen's top-left corner, with one black pane
    // per rectangle, all mapped when this returns. Throws std::runtime_error
    // when the display cannot be opened or the windows do not appear.
    // Two HostWindows alive at once overlap, and covered pixels do not read
    // back. Whatever draws into a pane (SDL) must let go of it first.
    HostWindow(int width, int height, const std::vector<PixelRect> &panes);
    ~HostWindow();
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    // This window's own connection, for drawing with Xlib in tests.
    Display *display() const { return display_; }
    uintptr_t window() const { return top_; }
    uintptr_t pane(size_t i) const;
    size_t pane_count() const { return panes_.size(); }

    // Where the pane is inside the top-level window, asked of the server.
    PixelRect pane_geometry(size_t i) const;
    void resize_pane(size_t i, int width, int height);
    void move_pane(size_t i, int x, int y);

    // What the pane, or the whole top-level window, shows now. The pane
    // must lie inside the host window (X cannot read pixels off-screen).
    RgbImage grab(size_t i) const;
    RgbImage grab_window() const;

    // Waits until the server has handled every request sent so far.
    void sync() const;

private:
    void release();
    RgbImage grab_drawable(uintptr_t window) const;

    Display *display_ = nullptr;
    uintptr_t top_ = 0;
    std::vector<uintptr_t> panes_;
};

} // namespace displaytest
