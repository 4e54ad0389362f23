// Showing a channel's pictures from its picture window while paused: a step
// back, a step forward back towards the picture queue's picture, or a paused
// jump near it, without decoding. Engine thread.
#pragma once

#include "picture_window.h"

namespace dashview {

class EngineCore;
struct ChannelPlayer;

// Every channel of the slot shows its picture at media time `t` from its
// window, presented together and reported as a landing; false, with
// nothing changed, when one of them cannot.
bool show_slot_from_windows(EngineCore &core, double t);
// Whether a channel of the slot shows a picture of its window.
bool slot_browsing(EngineCore &core);
void stop_slot_browsing(EngineCore &core);

// The media time of the picture `p` shows (seconds); NAN before any.
double shown_media_time(const ChannelPlayer &p);

// The picture `p` shows at media time `t`, when it can be shown at once:
// `p` is paused, on no way to a jump, and `t` lies in its window no later
// than the picture queue's picture. The caller gives `out` to
// draw_window_picture or frees its frame.
bool window_picture(ChannelPlayer &p, double t, PictureWindow::Picture *out);

// Draws `pic` (taken over) into the pane, to be presented by the caller,
// and sets the clock to it. Back on the queue's picture, the channel shows
// that one again from then on. False when nothing was drawn.
bool draw_window_picture(ChannelPlayer &p, PictureWindow::Picture pic);

// Draws the picture shown from the window again (an exposed pane, a flip,
// a still); false when the channel shows the queue's picture.
bool redraw_window_picture(ChannelPlayer &p);

// A jump or playing leaves the window's picture: the clock stays on it, so
// that the jump is measured from what was on screen.
void stop_browsing(ChannelPlayer &p);

} // namespace dashview
