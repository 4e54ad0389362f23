#include "host_window.h"

#include <X11/Xlib.h>

#include <mutex>

namespace dashview {
namespace {

std::mutex connection_mutex;
Display *connection = nullptr;

int ignore_error(Display *, XErrorEvent *) { return 0; }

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
  Status ok = XGetWindowAttributes(connection, Window(window), &a);
  XSetErrorHandler(previous);
  if (!ok)
    return false;
  *width = a.width;
  *height = a.height;
  return true;
}

void close_host_window_connection() {
  std::lock_guard lock(connection_mutex);
  if (connection)
    XCloseDisplay(connection);
  connection = nullptr;
}

} // namespace dashview
