// Reviewing a moment on the playback benchmark's camera-like slot: steps
// back paused, paused jumps against decoding from the key frame, the memory
// of the pictures kept, and fast playback; three mpv measured the same way
// in the same run.
#pragma once

namespace jektbench {

struct ReviewSlot {
    const char *const *files; // three
    int pane_width, pane_height;
    int seconds; // of media
};

void review_figures(const ReviewSlot &slot);

} // namespace jektbench
