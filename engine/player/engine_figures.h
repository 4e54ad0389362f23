// Gathering the engine's figures (engine thread only, but for the decoder's note).
#pragma once

namespace dashview {

struct ChannelPlayer;

// The picture of `p` with time `pts` (stretched by the speed factor) has
// just been presented; `landed` when it ended a seek.
void note_shown(ChannelPlayer &p, bool landed, double pts);
// The refresh dropped a late picture of `p` with this media time.
void note_dropped(ChannelPlayer &p, double media_s);
// A picture the decoder has put in the picture queue (media seconds).
void note_decoded(ChannelPlayer &p, double media_s);

} // namespace dashview
