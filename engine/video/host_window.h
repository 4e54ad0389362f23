// What SDL cannot do for a window another toolkit created: tell its current
// client size, and blank it.
#pragma once

#include <cstdint>
#include <functional>

struct SDL_Window;

namespace dashview {

// The client size of the native (X11) window; false when it cannot be read.
bool host_client_size(uintptr_t window, int *width, int *height);

// Paints the X window under an SDL window black. It goes over SDL's own
// connection, so it lands after every picture presented there: a request
// over another connection may overtake a picture still on its way.
bool paint_black(SDL_Window *window);

// Runs `calls` on an X display with its errors caught instead of ending the
// process, and waits for the server's answer; false when any of them failed.
bool x11_calls_succeed(void *display, const std::function<void()> &calls);

// Closes the connection used for the questions (at engine shut-down).
void close_host_window_connection();

} // namespace dashview
