// What the players of a slot tell whoever runs them (the front): declared
// here, below the front, so that the players never see it.
#pragma once

#include <cstdint>

namespace dashview {

struct ChannelPlayer;

// What players tell the front; implemented by CFFMpeg.
class PlayerReports {
public:
    virtual ~PlayerReports() = default;
    // The channel's input is open and its duration known.
    virtual void channel_opened(int channel, int64_t duration_ms) = 0;
    // A refresh has finished with the picture queue of `player`; `landed`
    // when it showed a jump's target, whose time is then told exactly.
    virtual void report_position(ChannelPlayer &player, bool landed) = 0;
    // A message for the user (a channel has nothing it can play).
    virtual void channel_message(const char *text) = 0;
    // Reading the channel's input failed (errno): the card was pulled out, say.
    // Not the end of the recording, which must not be played on from there.
    virtual void channel_read_failed(int channel, int error) = 0;
};

} // namespace dashview
