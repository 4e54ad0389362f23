/*
 * Talks to Xlib directly about windows that may vanish at any moment. Size questions go over a
 * private connection opened on first use, while painting uses SDL's connection. Xlib's error
 * handler is one per process, so connection_mutex guards its swapping as well as the private
 * connection, and each swap puts the previous handler back.
 */
#include "host_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <mutex>

namespace dashview {
namespace {

std::mutex connection_mutex;
Display *connection = nullptr;

int ignore_error(Display *, XErrorEvent *) {
    return 0;
}

bool error_seen = false;
int note_error(Display *, XErrorEvent *) {
    error_seen = true;
    return 0;
}

} // namespace

bool host_client_size(uintptr_t window, int *width, int *height) {
    std::lock_guard lock(connection_mutex);
    if (!connection)
        connection = XOpenDisplay(nullptr);
    if (!connection || !window)
        return false;
    // A window destroyed meanwhile must not end the process through Xlib's
    // default error handler.
    auto previous = XSetErrorHandler(ignore_error);
    XWindowAttributes a{};
    // Waits for the server's reply, so an error for a vanished window arrives while ignore_error
    // is still installed.
    Status ok = XGetWindowAttributes(connection, Window(window), &a);
    XSetErrorHandler(previous);
    if (!ok)
        return false;
    *width = a.width;
    *height = a.height;
    return true;
}

bool paint_black(SDL_Window *window) {
    SDL_SysWMinfo info;
    // SDL reads the caller's version from this struct, so it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display *d = info.info.x11.display;
    const Window w = info.info.x11.window;
    bool ok = false;
    // A window gone meanwhile fails these calls without ending the process.
    x11_calls_succeed(d, [&] {
        XWindowAttributes a{};
        ok = XGetWindowAttributes(d, w, &a);
        if (ok) {
            GC gc = XCreateGC(d, w, 0, nullptr);
            XSetForeground(d, gc, BlackPixelOfScreen(a.screen));
            XFillRectangle(d, w, gc, 0, 0, unsigned(a.width), unsigned(a.height));
            XFreeGC(d, gc);
        }
    });
    return ok;
}

// The mutex is not recursive and is held while `calls` runs, so `calls` must not use
// host_client_size() or this function, or it would deadlock.
bool x11_calls_succeed(void *display, const std::function<void()> &calls) {
    Display *d = static_cast<Display *>(display);
    std::lock_guard lock(connection_mutex); // the error handler is the process's
    XSync(d, False);                        // earlier requests' errors are not this caller's
    error_seen = false;
    auto previous = XSetErrorHandler(note_error);
    calls();
    // Xlib buffers requests and reports their errors later; this brings them in while note_error
    // is still installed.
    XSync(d, False);
    XSetErrorHandler(previous);
    return !error_seen;
}

void close_host_window_connection() {
    std::lock_guard lock(connection_mutex);
    if (connection)
        XCloseDisplay(connection);
    // Set to null so that a later host_client_size() opens a new connection.
    connection = nullptr;
}

} // namespace dashview
