// The picture refresh of a channel (engine thread).
#pragma once

namespace dashview {

struct ChannelPlayer;

class EngineCore;

// Refreshes one channel, showing its picture at once.
void refresh(ChannelPlayer &p);

// Refreshes every channel of the slot on the tick of `asking`, the master
// first, and presents the pictures due in one run at the end, so that the
// channels put the same moment on screen together.
void refresh_slot(EngineCore &core, ChannelPlayer &asking);

} // namespace dashview
