// The window of dashview-play: one X11 top-level window with three panes in
// a row, each a native window the engine draws a channel into.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace dashview::play {

class PlayWindow {
public:
    PlayWindow(int pane_width, int pane_height); // throws std::runtime_error without a display
    ~PlayWindow();
    PlayWindow(const PlayWindow &) = delete;
    PlayWindow &operator=(const PlayWindow &) = delete;

    std::array<uintptr_t, 3> panes() const { return panes_; }

    struct Handlers {
        std::function<void(const char *key)> key; // X keysym name ("space", "Left", "s")
        std::function<void()> resized;
        std::function<void(int pane)> exposed;
        std::function<void()> closed;
    };
    // Handles the window's pending events, waiting at most `timeout_ms`.
    void pump(const Handlers &h, int timeout_ms);

private:
    void layout(int width, int height);

    struct Impl;
    Impl *impl_;
    std::array<uintptr_t, 3> panes_{};
};

} // namespace dashview::play
