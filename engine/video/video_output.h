// A channel's share of the screen: its SDL window made from the host window,
// its renderer and texture, and the drawing of the picture being shown. All
// of it runs on the engine thread.
#pragma once

#include "video_pane.h"

#include <cstdint>

struct AVCodecContext;
struct AVFrame;

namespace dashview {

// Makes (or resizes) the channel's SDL window and renderer for its host
// window. False when no renderer can be made: the channel then times its
// pictures without drawing them.
bool open_video_output(VideoPane &p);

// Frees the channel's renderer and texture; the display lock must be held.
void close_video_output(VideoPane &p);

// Re-reads the host window's client size.
void update_display_size(VideoPane &p);

// Gives the slot the video thread waits on a fresh frame.
void allocate_picture(VideoPane &p, int slot_index);

// Draws the picture at the read index (taking a pending capture first, with
// the picture's `decoder`) and presents it.
void show_picture(VideoPane &p, const AVCodecContext *decoder);
// The same in two halves: drawing (the costly upload included) leaves the
// picture ready, and presenting puts it on screen, so that the channels'
// pictures due together can all be drawn first and then presented in one
// quick run. draw_picture is false when nothing was drawn.
bool draw_picture(VideoPane &p, const AVCodecContext *decoder);
void present_picture(VideoPane &p);

// A picture to draw that is not the picture queue's: one kept from before.
struct PaneFrame {
    const AVFrame *frame;
    int width, height;
    int sar_num, sar_den;
    uint64_t serial; // the texture is uploaded again when it changes
};
// draw_picture for `f`.
bool draw_frame(VideoPane &p, const AVCodecContext *decoder, const PaneFrame &f);
// Returns once the pictures presented are on screen: a present may only
// hand its picture on (see shared_pane.h).
void finish_presents(VideoPane &p);
// Whether present_picture only hands the picture on, so that it is on
// screen after finish_presents rather than on return.
bool present_is_deferred(const VideoPane &p);

} // namespace dashview
