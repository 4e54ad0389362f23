// Questions about a host window that SDL cannot answer for a window another
// toolkit created: its current client size.
#pragma once

#include <cstdint>

namespace dashview {

// The client size of the native (X11) window; false when it cannot be read.
bool host_client_size(uintptr_t window, int *width, int *height);

// Closes the connection used for the questions (at engine shut-down).
void close_host_window_connection();

} // namespace dashview
