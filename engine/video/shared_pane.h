// A pane drawn by SDL's software renderer into memory shared with the X
// server, and put on screen without waiting. SDL's own window surface waits
// for the server after every present, so with a busy server the panes of one
// moment appeared milliseconds apart; the panes of a slot are now put one
// after the other and waited for once. All of it runs on the engine thread.
#pragma once

struct SDL_Renderer;
struct SDL_Window;

namespace dashview {

struct SharedPane;

// A software renderer drawing into shared memory of the given size for the
// window; null when the server offers no shared memory (a remote display,
// for example), and the caller then draws as before.
SharedPane *open_shared_pane(SDL_Window *window, int width, int height);
SDL_Renderer *shared_pane_renderer(SharedPane *pane);

// Asks the server to copy the pane's picture to its window; returns at once.
void put_shared_pane(SharedPane *pane);
// Waits until the server has copied every picture put so far (one round trip
// for all panes), so their memory may be drawn into again. Cheap when
// nothing is outstanding.
void wait_for_shared_panes(SharedPane *pane);

// Frees the pane, its renderer included.
void close_shared_pane(SharedPane *pane);

} // namespace dashview
