// The picture refresh of a channel (engine thread).
#pragma once

namespace dashview {

struct ChannelPlayer;

void refresh(ChannelPlayer &p);

} // namespace dashview
