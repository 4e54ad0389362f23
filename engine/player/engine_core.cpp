#include "engine_core.h"

#include "channel_player.h"

namespace dashview {

ChannelPlayer &EngineCore::reference_player(ChannelPlayer &asking) {
    // A master closed after a failure no longer times anything: the asking
    // player then follows its own clock.
    int m = master_channel.load();
    if (m >= 0 && m < kChannels) {
        if (ChannelPlayer *p = channels[m].load())
            return *p;
    }
    return asking;
}

} // namespace dashview
