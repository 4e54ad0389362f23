// A channel's share of the screen: its SDL window made from the host window,
// its renderer and texture, and the drawing of the picture being shown. All
// of it runs on the engine thread.
#pragma once

namespace dashview {

struct ChannelPlayer;

// Makes (or resizes) the channel's SDL window and renderer for its host
// window. False when no renderer can be made: the channel then times its
// pictures without drawing them.
bool open_video_output(ChannelPlayer &p);

// Re-reads the host window's client size.
void update_display_size(ChannelPlayer &p);

// Gives the slot the video thread waits on a fresh frame.
void allocate_picture(ChannelPlayer &p, int slot_index);

// Draws the picture at the read index (taking a pending capture first).
void show_picture(ChannelPlayer &p);

} // namespace dashview
