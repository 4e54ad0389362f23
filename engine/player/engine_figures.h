// Gathering the engine's figures (engine thread only).
#pragma once

namespace dashview {

struct ChannelPlayer;

// The picture of `p` with time `pts` (stretched by the speed factor) has
// just been presented; `landed` when it ended a seek.
void note_shown(ChannelPlayer &p, bool landed, double pts);
// The refresh dropped a late picture of `p` with this media time.
void note_dropped(ChannelPlayer &p, double media_s);

} // namespace dashview
