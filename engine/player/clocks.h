// The clocks a player times its pictures and its sound by. Values are double
// seconds; presentation times are already stretched by the speed factor.
#pragma once

#include "media_clock.h"

namespace dashview {

struct ChannelPlayer;

double get_video_clock(const ChannelPlayer &p);
double get_audio_clock(const ChannelPlayer &p);
// The reference clock: the master channel's video clock (its audio clock
// when it has no video), or the asking player's own while no master is known.
double get_master_clock(ChannelPlayer &p);
// The master clock in media milliseconds (speed factor taken out).
double master_clock_ms(ChannelPlayer &p);

void set_video_clock(ChannelPlayer &p, double pts, long long pos);
// A picture passed over unseen on the way to a seek's target still moves the
// clock, so that the position follows the way there.
void pass_video_clock(ChannelPlayer &p, double pts);
// Pauses a running player or resumes a paused one, moving the frame timer on
// by the time spent paused.
void toggle_pause(ChannelPlayer &p);

} // namespace dashview
