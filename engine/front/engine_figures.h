// Gathering the engine's figures (engine thread only).
#pragma once

namespace dashview {

struct ChannelPlayer;

// A picture of `p` has just been presented; `landed` when it ended a seek.
void note_shown(ChannelPlayer &p, bool landed);
// The refresh dropped a late picture of `p` with this media time.
void note_dropped(ChannelPlayer &p, double media_s);

} // namespace dashview
